// The framework's frame, client and document window objects (see mdi.h).
#include "platform/framework/mdi.h"

#include <algorithm>
#include <iterator>

namespace fw {

namespace {

// The frame's client window: its child of the client class.
HWND ClientOf(HWND frame) {
  // Takes the first child window whose class is the client class; a frame without one yields a
  // null handle, and that null handle is what FrameDefProc then passes to DefFrameProc.
  for (HWND h : win::GetChildren(frame))
    if (win::GetClassName(h) == win::kMdiClientClass) return h;
  return HWND();
}

// The frame class's window procedure (set in TMDIFrame::GetWindowClass) looks the client up again
// on every message, so no client handle has to be stored or kept current.
LRESULT FrameDefProc(HWND hwnd, UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  return win::DefFrameProc(hwnd, ClientOf(hwnd), msg, wParam, lParam);
}

}  // namespace

// windowMenu_ reaches the client window only through the CLIENTCREATESTRUCT built in DoCreate.
TMDIClient::TMDIClient(TWindow* frame, win::HMENU windowMenu) : TWindow(frame), windowMenu_(windowMenu) {
  // WS_CLIPCHILDREN keeps the client's own painting off its document windows.
  Attr.Style = win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPCHILDREN;
}

// Registers the client class before use and sizes the client to the parent's whole client area
// (rule 2): for a 640 x 480 client area the client is made at 0, 0 with 640 x 480.
HWND TMDIClient::DoCreate(HWND parent, bool) {
  win::RegisterMdiClientClass();
  win::RECT r{};
  win::GetClientRect(parent, &r);
  win::CLIENTCREATESTRUCT ccs;
  ccs.hWindowMenu = windowMenu_;
  // &ccs is the creation parameter through which the client class receives its window menu.
  return win::CreateWindowEx(Attr.ExStyle, win::kMdiClientClass, "", Attr.Style, 0, 0, r.right, r.bottom, parent,
                             win::UINT_PTR(Attr.Id), &ccs);
}

// WM_MDIGETACTIVE answers the active child's handle; FromHandle and the cast give null when that
// window has no framework object or it is no TMDIChild (rule 4).
TMDIChild* TMDIClient::GetActiveMDIChild() const {
  const HWND active{uint32_t(win::SendMessage(GetHandle(), win::WM_MDIGETACTIVE, 0, 0))};
  return dynamic_cast<TMDIChild*>(FromHandle(active));
}

// Keeps only TMDIChild objects that currently have a window, so objects not yet created or already
// destroyed are left out.
std::vector<TMDIChild*> TMDIClient::GetMDIChildren() const {
  std::vector<TMDIChild*> list;
  for (TWindow* child : Children())
    if (auto* mdi = dynamic_cast<TMDIChild*>(child); mdi && mdi->GetHandle()) list.push_back(mdi);
  return list;
}

// A null child, or one whose Create fails, gives a null handle.
HWND TMDIClient::CreateChild(TMDIChild* child) { return child && child->Create() ? child->GetHandle() : HWND(); }

// Walks a list taken before any child is destroyed, so destroying one does not disturb the walk; a
// child whose CanClose answers false stays open, and the answer is still true.
bool TMDIClient::CloseChildren() {
  for (TMDIChild* child : GetMDIChildren())
    if (child->CanClose()) child->Destroy(0);
  return true;
}

// Style 0 and CW_USEDEFAULT leave the child's place and size to the client, which applies them on
// WM_MDICREATE (rule 1).
TMDIChild::TMDIChild(TMDIClient* parent, const char* title) : TWindow(parent, title) {
  Attr.Style = 0;
  Attr.X = Attr.Y = Attr.W = Attr.H = win::CW_USEDEFAULT;
}

// Messages the child's tables leave must reach DefMDIChildProc rather than the plain default
// procedure.
void TMDIChild::GetWindowClass(win::WNDCLASS& wc) {
  TWindow::GetWindowClass(wc);
  wc.lpfnWndProc = win::DefMDIChildProc;
}

// The client makes the child on WM_MDICREATE and answers the new handle; title lives in a local so
// its c_str stays valid during the send.
HWND TMDIChild::DoCreate(HWND parent, bool) {
  RegisterWindowClass();
  const std::string title = GetCaption();
  win::MDICREATESTRUCT mcs;
  mcs.szClass = GetClassName();
  mcs.szTitle = title.c_str();
  mcs.x = Attr.X, mcs.y = Attr.Y, mcs.cx = Attr.W, mcs.cy = Attr.H;
  mcs.style = Attr.Style;
  return HWND{uint32_t(win::SendMessage(parent, win::WM_MDICREATE, 0, reinterpret_cast<win::LPARAM>(&mcs)))};
}

TMDIFrame::TMDIFrame(const char* title) : TFrameWindow(nullptr, title) {
  Attr.Style = win::WS_OVERLAPPEDWINDOW | win::WS_CLIPCHILDREN;
}

// Searches the child objects on every call; null while no TMDIClient has been made for this frame.
TMDIClient* TMDIFrame::GetClientWindow() const {
  for (TWindow* child : Children())
    if (auto* client = dynamic_cast<TMDIClient*>(child)) return client;
  return nullptr;
}

void TMDIFrame::GetWindowClass(win::WNDCLASS& wc) {
  TWindow::GetWindowClass(wc);
  wc.lpfnWndProc = FrameDefProc;
}

// Without a client window the base's target applies unchanged.
TEventHandler* TMDIFrame::GetCommandTarget() {
  TMDIClient* client = GetClientWindow();
  if (!client || !client->GetHandle()) return TFrameWindow::GetCommandTarget();
  // The active document is the one the user works in (rule 7), whether or
  // not the focus is in it.
  if (TMDIChild* active = client->GetActiveMDIChild()) return active->GetCommandTarget();
  // With no active child, a base answer of the frame itself is replaced by the client so the
  // client's commands are reached; any other object below the frame is kept.
  TEventHandler* target = TFrameWindow::GetCommandTarget();
  return target == this ? client : target;
}

// The base gets the message first; only if it declines does TranslateMDISysAccel turn Ctrl+F4 and
// Ctrl+F6 into the client's commands (rule 3).
bool TMDIFrame::PreProcessMsg(win::MSG& msg) {
  const TMDIClient* client = GetClientWindow();
  return TFrameWindow::PreProcessMsg(msg) || (client && win::TranslateMDISysAccel(client->GetHandle(), msg));
}

namespace {

// The pop-up holding any of these four is taken as the window menu.
constexpr int kWindowCommands[] = {CM_CASCADECHILDREN, CM_TILECHILDREN, CM_ARRANGEICONS, CM_CLOSECHILDREN};

bool IsWindowCommand(int id) { return std::find(std::begin(kWindowCommands), std::end(kWindowCommands), id) != std::end(kWindowCommands); }

// The pop-up of menu (or of its pop-ups) that holds a window command (rule 5).
win::HMENU WindowMenuOf(win::HMENU menu) {
  // Depth first: each pop-up's own items are checked before its nested pop-ups, and the first hit
  // wins; for a bar File, Edit, Window where only Window holds CM_TILECHILDREN, File, Edit and
  // their nested pop-ups are searched, then Window is returned.
  for (int i = 0; i < win::GetMenuItemCount(menu); ++i) {
    const win::HMENU sub = win::GetSubMenu(menu, i);
    if (!sub) continue;
    for (int j = 0; j < win::GetMenuItemCount(sub); ++j)
      if (IsWindowCommand(int(win::GetMenuItemID(sub, j)))) return sub;
    if (const win::HMENU deeper = WindowMenuOf(sub)) return deeper;
  }
  return win::HMENU();
}

}  // namespace

bool TMDIFrame::Find(TEventInfo& e) {
  TMDIClient* client = GetClientWindow();
  if (!client || !client->GetHandle()) return TFrameWindow::Find(e);
  // Rule 6: the children's items are the client's to run (DefFrameProc).
  const bool listed = win::IsMdiWindowListCommand(client->GetHandle(), win::UINT(e.id));
  // A child's entry is always enabled; a window command only while at least one bound child
  // exists, so with 0 children Cascade is grey.
  if (e.msg == kCommandEnableMsg && (listed || IsWindowCommand(e.id))) {
    static_cast<TCommandEnabler*>(e.enabler)->Enable(listed || !client->GetMDIChildren().empty());
    return true;
  }
  if (e.msg == win::WM_COMMAND && IsWindowCommand(e.id)) {
    // A probe only asks whether the command is handled, so it is answered without running it.
    if (e.probe) return true;
    switch (e.id) {
      case CM_CASCADECHILDREN: client->CascadeChildren(); break;
      case CM_TILECHILDREN: client->TileChildren(); break;
      case CM_ARRANGEICONS: client->ArrangeIcons(); break;
      case CM_CLOSECHILDREN: client->CloseChildren(); break;
    }
    return true;
  }
  // Everything else, a chosen child entry included, goes to the base and so on to DefFrameProc
  // (rule 6).
  return TFrameWindow::Find(e);
}

// The window menu sent is null when no pop-up holds a window command, which leaves the client's
// window menu as it was (rule 5).
bool TMDIFrame::SetMenu(win::HMENU menu) {
  const TMDIClient* client = GetClientWindow();
  if (!GetHandle() || !client || !client->GetHandle() || !win::IsMenu(menu)) return false;
  win::SendMessage(client->GetHandle(), win::WM_MDISETMENU, win::WPARAM(menu.id),
                   win::LPARAM(WindowMenuOf(menu).id));
  // Success is judged by whether the frame's bar now is menu.
  return win::GetMenu(GetHandle()) == menu;
}

}  // namespace fw
