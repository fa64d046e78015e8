// TWindow (see window.h).
#include "platform/framework/window.h"

#include <algorithm>

#include "platform/framework/application.h"
#include "platform/framework/dialog.h"
#include "platform/framework/frame.h"

namespace fw {

namespace {

// The object whose Create is running; the create hook binds it to the first window made while this
// is set, then clears it.
TWindow* creating = nullptr;

}  // namespace

// A top-level object gets the overlapped style; a child is appended to its parent's list, which
// keeps children in creation order.
TWindow::TWindow(TWindow* parent, const char* title) : parent_(parent), title_(title ? title : "") {
  if (!parent) Attr.Style = win::WS_OVERLAPPEDWINDOW;
  if (parent) parent->children_.push_back(this);
}

TWindow::TWindow(TWindow* parent, int resourceId) : TWindow(parent, nullptr) {
  resourceId_ = resourceId;
  // Attr.Id is what CreateChildren looks the control up by, through GetDlgItem in the parent's
  // window.
  Attr.Id = resourceId;
}

TWindow::~TWindow() {
  // Tells any message still being answered on this object's stack that the object is gone, so
  // StdWndProc stops touching it.
  if (deleted_) *deleted_ = true;
  if (handle_) {
    const HWND h = handle_;
    // Unbinding first hands the destroy messages to the window's earlier proc, not to this
    // half-destroyed object.
    Unbind();
    win::DestroyWindow(h);
  }
  // Each child leaves the list as it dies; one that deletes a sibling on
  // its way takes that one out of the list too, so none dies twice.
  while (!children_.empty()) delete children_.front();
  // Leaves the parent's list, so the parent's own destructor loop does not delete this object
  // again.
  if (parent_) std::erase(parent_->children_, this);
}

void TWindow::SetParent(TWindow* parent) {
  // Has no effect once a window exists, or when the parent is unchanged, so the child list is
  // never reordered needlessly.
  if (handle_ || parent == parent_) return;
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
}

TWindow* TWindow::FromHandle(HWND hwnd) { return static_cast<TWindow*>(win::GetWindowObject(hwnd)); }

TApplication* TWindow::GetApplication() const { return TApplication::Current(); }

void TWindow::GetWindowClass(win::WNDCLASS& wc) {
  wc.style = win::CS_DBLCLKS;
  wc.lpfnWndProc = win::DefWindowProc;
  wc.background = win::GetSysColor(win::COLOR_WINDOW);
}

void TWindow::BindNewWindow(HWND hwnd) {
  if (!creating) return;
  TWindow* w = creating;
  // Cleared before binding, so any window made later during the same creation is not bound to this
  // object.
  creating = nullptr;
  w->Bind(hwnd);
}

void TWindow::Bind(HWND hwnd) {
  handle_ = hwnd;
  win::SetWindowObject(hwnd, this);
  // The window's previous proc is kept so DefaultProcessing can pass messages on to it.
  oldProc_ = reinterpret_cast<win::WNDPROC>(
      win::SetWindowLongPtr(hwnd, win::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&TWindow::StdWndProc)));
}

void TWindow::Unbind() {
  if (!handle_) return;
  // When the window is already gone, only the object's side is forgotten.
  if (win::IsWindow(handle_)) {
    win::SetWindowLongPtr(handle_, win::GWLP_WNDPROC, reinterpret_cast<intptr_t>(oldProc_));
    win::SetWindowObject(handle_, nullptr);
  }
  handle_ = nullptr;
  // Reset so a later Create of this object runs SetupWindow again.
  setupDone_ = false;
}

bool TWindow::Create() {
  if (handle_) return true;
  const HWND parent = parent_ ? parent_->handle_ : HWND();
  win::SetCreateHook(&TWindow::BindNewWindow);
  creating = this;
  // A modal run passes true, so the window is made hidden and Execute shows it after disabling the
  // owner.
  const HWND h = DoCreate(parent, modal_);
  creating = nullptr;
  // True only when the window made is the one the hook bound to this object.
  return h && handle_ == h;
}

void TWindow::RegisterWindowClass() {
  const char* className = GetClassName();
  // A class that is already registered is kept as it is.
  if (win::GetClassInfo(className, nullptr)) return;
  win::WNDCLASS wc;
  GetWindowClass(wc);
  wc.lpszClassName = className;
  win::RegisterClass(wc);
}

HWND TWindow::DoCreate(HWND parent, bool hidden) {
  RegisterWindowClass();
  const char* className = GetClassName();
  const win::DWORD style = hidden ? Attr.Style & ~win::WS_VISIBLE : Attr.Style;
  return win::CreateWindowEx(Attr.ExStyle, className, title_, style, Attr.X, Attr.Y, Attr.W, Attr.H, parent,
                             win::UINT_PTR(Attr.Id), this);
}

void TWindow::RunSetup() {
  if (setupDone_) return;
  setupDone_ = true;
  SetupWindow();
}

// Windows with no bound object get plain default handling.
LRESULT TWindow::StdWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWindow* w = FromHandle(hwnd);
  if (!w) return win::DefWindowProc(hwnd, msg, wParam, lParam);
  Current current{msg, wParam, lParam};
  Current* saved = w->current_;
  // The outer message is saved and restored, so a message sent while another is answered does not
  // leave DefaultProcessing with the wrong one.
  w->current_ = &current;
  // A message may end the object that answers it (a command chosen in the
  // menu that a control's key opened, which rebuilds the controls): its
  // destructor says so through the flag of the innermost message, and each
  // message on the stack hands it outwards without touching the object.
  bool deleted = false;
  bool* outerDeleted = w->deleted_;
  w->deleted_ = &deleted;
  const LRESULT r = w->WindowProc(msg, wParam, lParam);
  if (deleted) {
    if (outerDeleted) *outerDeleted = true;
    return r;
  }
  w->deleted_ = outerDeleted;
  w->current_ = saved;
  // Unbound only after the last message was answered; the object can then be created again or
  // deleted.
  if (msg == win::WM_NCDESTROY) w->Unbind();
  return r;
}

LRESULT TWindow::DefaultProcessing() {
  // Answers 0 when no message is being handled or no window exists.
  if (!current_ || !handle_) return 0;
  return win::CallWindowProc(oldProc_ ? oldProc_ : win::DefWindowProc, handle_, current_->msg, current_->wParam,
                             current_->lParam);
}

bool TWindow::Find(TEventInfo&) { return false; }

LRESULT TWindow::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  TEventInfo e;
  e.msg = msg, e.wParam = wParam, e.lParam = lParam;
  // Commands skip this window's table here; EvCommand sends them to the control or along the
  // command route.
  if (msg == win::WM_COMMAND) {
    EvCommand(e);
    return e.result;
  }
  if (Dispatch(e)) return e.result;
  switch (msg) {
    case win::WM_CREATE: {
      const LRESULT r = DefaultProcessing();
      // -1 means creation failed, so no set-up runs for a window that will not exist.
      if (r != -1) RunSetup();
      return r;
    }
    case win::WM_DESTROY:
      CleanupWindow();
      EvDestroy();
      return DefaultProcessing();
    case win::WM_CLOSE: EvClose(); return 0;
    case win::WM_INITMENUPOPUP:
      EnableMenuItems(*this, win::HMENU(uint32_t(wParam)));
      return 0;
    case win::WM_MEASUREITEM:
      if (auto* item = reinterpret_cast<win::MEASUREITEMSTRUCT*>(lParam);
          auto* c = dynamic_cast<TControl*>(FromHandle(win::GetDlgItem(handle_, int(item->CtlID))))) {
        c->MeasureItem(*item);
        return 1;
      }
      break;
    case win::WM_DRAWITEM:
      if (auto* item = reinterpret_cast<win::DRAWITEMSTRUCT*>(lParam);
          auto* c = dynamic_cast<TControl*>(FromHandle(item->hwndItem))) {
        c->DrawItem(*item);
        return 1;
      }
      break;
    case win::WM_PAINT:
      if (resourceId_) return DefaultProcessing();  // an alias keeps its control's painting
      EvPaint();
      return 0;
  }
  return DefaultProcessing();
}

bool TWindow::PreProcessMsg(win::MSG&) { return false; }

bool TWindow::ModalPreProcess(HWND, win::MSG& msg) {
  return !TApplication::Current() && TApplication::ProcessAppMsg(msg);
}

void TWindow::CreateChildren() {
  // By index: a child's set-up may add children to this window.
  for (size_t i = 0; i < children_.size(); ++i) {
    TWindow* child = children_[i];
    // Children that already have a window are skipped.
    if (child->handle_) continue;
    if (child->resourceId_) {
      const HWND h = win::GetDlgItem(handle_, child->resourceId_);
      // When the template has no such control, the alias stays unbound.
      if (!h) continue;
      child->Bind(h);
      // Marked done by hand because an alias of an existing control never gets WM_CREATE.
      child->setupDone_ = true;
      child->SetupWindow();
    } else if (child->autoCreate_) {
      child->Create();
    }
  }
}

void TWindow::SetupWindow() {
  CreateChildren();
  TransferData(TTransferDirection::SetData);
}

void TWindow::CleanupWindow() {}

void TWindow::Paint(win::Dc&, bool, win::RECT&) {}

void TWindow::EvPaint() {
  win::PAINTSTRUCT ps;
  // EndPaint is called even when BeginPaint gave no DC.
  if (win::Dc* dc = win::BeginPaint(handle_, &ps)) Paint(*dc, ps.fErase, ps.rcPaint);
  win::EndPaint(handle_, &ps);
}

void TWindow::EvClose() { CloseWindow(); }

void TWindow::EvDestroy() {
  // Destroying the application's main window ends its message loop.
  if (TApplication* app = GetApplication(); app && app->GetMainWindow() == this) win::PostQuitMessage(0);
}

bool TWindow::CanClose() {
  // Children without a window count as agreeing; with no children the answer is true.
  return std::all_of(children_.begin(), children_.end(),
                     [](TWindow* c) { return !c->handle_ || c->CanClose(); });
}

void TWindow::CloseWindow(int retVal) {
  if (CanClose()) Destroy(retVal);
}

void TWindow::Destroy(int retVal) {
  if (!handle_) return;
  if (modal_) win::EndModal(retVal, handle_);
  else win::DestroyWindow(handle_);
}

int TWindow::Execute() {
  // Set before Create so DoCreate makes the window hidden; a failed creation answers -1.
  modal_ = true;
  if (!handle_ && !Create()) {
    modal_ = false;
    return -1;
  }
  const HWND self = handle_;
  const HWND owner = win::GetOwner(self);
  const bool ownerWasEnabled = owner && win::IsWindowEnabled(owner);
  // The owner is re-enabled afterwards only when this call disabled it.
  if (ownerWasEnabled) win::EnableWindow(owner, false);
  win::ShowWindow(self, win::SW_SHOW);
  const int result = win::RunModal(self, &TWindow::ModalPreProcess);
  if (ownerWasEnabled) {
    win::EnableWindow(owner, true);
    win::SetActiveWindow(owner);
  }
  modal_ = false;
  // When the loop ended without destroying the window, it is destroyed here.
  if (win::IsWindow(self)) win::DestroyWindow(self);
  return result;
}

void TWindow::SetCaption(const char* title) {
  title_ = title ? title : "";
  if (handle_) win::SetWindowText(handle_, title_);
}

TEventHandler* TWindow::GetCommandTarget() {
  // Walks up from the focus; an unbound window inside this one is passed over, one outside stops
  // the walk, and this object is the fallback.
  for (HWND h = win::GetFocus(); h; h = win::GetParent(h)) {
    TWindow* w = FromHandle(h);
    if (w && (w == this || win::IsChild(handle_, h))) return w;
    if (!w && !win::IsChild(handle_, h)) break;
  }
  return this;
}

std::vector<TEventHandler*> TWindow::CommandRoute() {
  std::vector<TEventHandler*> route;
  for (TWindow* w = static_cast<TWindow*>(GetCommandTarget()); w; w = w->parent_) route.push_back(w);
  if (TApplication* app = GetApplication()) route.push_back(app);
  return route;
}

bool TWindow::RouteCommand(int id) {
  TEventInfo e;
  e.msg = win::WM_COMMAND;
  e.id = id;
  for (TEventHandler* h : CommandRoute())
    if (h->Dispatch(e)) return true;
  return false;
}

// Each handler on the route is first asked through the enable message; one that answers has set
// the enabler itself. Otherwise a probing WM_COMMAND records whether anyone handles the command,
// and once one does, later handlers are no longer probed.
void TWindow::RouteCommandEnable(TCommandEnabler& enabler) {
  TEventInfo ask;
  ask.msg = kCommandEnableMsg;
  ask.id = enabler.GetId();
  ask.enabler = &enabler;
  TEventInfo probe;
  probe.msg = win::WM_COMMAND;
  probe.id = enabler.GetId();
  probe.probe = true;
  bool handled = false;
  for (TEventHandler* h : CommandRoute()) {
    if (h->Dispatch(ask)) return;
    handled = handled || h->Dispatch(probe);
  }
  enabler.Enable(handled);
}

void TWindow::EvCommand(TEventInfo& e) {
  // The low word of wParam is the id and the high word the notification code; a zero lParam means
  // a menu or accelerator command.
  e.id = int(win::LOWORD(e.wParam));
  e.code = win::HIWORD(e.wParam);
  const HWND control(uint32_t(e.lParam));
  if (control) {
    // A notification: the control's own table first, then the parent's.
    if (TWindow* c = FromHandle(control); c && c != this && c->Dispatch(e)) return;
    if (Dispatch(e)) return;
  } else if (RouteCommand(e.id)) {
    return;
  }
  // When no table took it, the window's earlier proc gets the command.
  e.result = DefaultProcessing();
}

void TWindow::SetTransferBuffer(void* buffer, size_t size) {
  transferBuffer_ = buffer;
  transferSize_ = size;
}

bool TWindow::TransferData(TTransferDirection direction) {
  // With no buffer there is nothing to move, which counts as success.
  if (!transferBuffer_) return true;
  size_t needed = 0;
  for (TWindow* c : children_)
    if (c->transfer_ && c->handle_) needed += c->Transfer(nullptr, TTransferDirection::SizeData);
  // For example, children sized 4 and 8 need 12 bytes; a 10-byte buffer is refused before any
  // child reads or writes.
  if (needed > transferSize_) return false;
  auto* at = static_cast<uint8_t*>(transferBuffer_);
  for (TWindow* c : children_)
    if (c->transfer_ && c->handle_) at += c->Transfer(at, direction);
  return true;
}

// The base window takes no part in the buffer.
size_t TWindow::Transfer(void*, TTransferDirection) { return 0; }

}  // namespace fw
