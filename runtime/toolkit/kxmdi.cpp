// Document windows, their client and the client's print jobs (see kxmdi.h).
#include "runtime/toolkit/kxmdi.h"

#include <cstdio>
#include <cstring>

#include "engine/base/engassert.h"
#include "platform/dialogs/provider.h"
#include "platform/win/accel.h"
#include "platform/win/menubar.h"
#include "runtime/toolkit/kxmdiframe.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxstring.h"

namespace kxmdi {

namespace {

// Set by SetSpoolerMaker; while it is null, CreateSpooler makes no spooler.
TSpoolerMaker* spoolerMaker = nullptr;

// A null or empty name both become "no name", so FindChild with a null name finds children that
// were given either.
std::optional<std::string> NameOf(const char* name) {
  return name && *name ? std::optional<std::string>(name) : std::nullopt;
}

}  // namespace

void SetSpoolerMaker(TSpoolerMaker* maker) { spoolerMaker = maker; }

TKxMdiChild::TKxMdiChild(fw::TMDIClient* parent, const char* title, const char* name, int16_t kind)
    : fw::TMDIChild(parent, title), Kind(kind), name_(NameOf(name)) {}

// The buffer must hold maxLength characters plus the terminator: the name "Report" with maxLength
// 3 gives "Rep", and maxLength 0 gives an empty string.
void TKxMdiChild::GetName(char* buffer, int maxLength) const {
  if (!buffer || maxLength < 0) return;
  const std::string& name = name_ ? *name_ : std::string();
  const size_t n = std::min(name.size(), size_t(maxLength));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
}

void TKxMdiChild::SetName(const char* name) { name_ = NameOf(name); }

// Calls nest: the window is disabled when the count goes from 0 to 1 and enabled again only when
// it comes back to 0, so two disables and one enable leave it disabled.
void TKxMdiChild::EnableWindowCounted(bool enable) {
  if (enable) {
    if (--DisableCount == 0) win::EnableWindow(GetHandle(), true);
  } else if (DisableCount++ == 0) {
    win::EnableWindow(GetHandle(), false);
  }
}

// The client can veto closing by answering WM_CHILDMAYCLOSE with a nonzero value; a child without
// a parent may always close.
bool TKxMdiChild::CanClose() {
  if (!fw::TMDIChild::CanClose()) return false;
  const fw::TWindow* client = GetParent();
  return !client || win::SendMessage(client->GetHandle(), WM_CHILDMAYCLOSE, win::WPARAM(intptr_t(Kind)),
                                     reinterpret_cast<win::LPARAM>(this)) == 0;
}

// The default just shows message 52800 under caption and prints nothing.
void TKxMdiChild::Print(int32_t, const char* caption) {
  kxapp::AppMessageBox(GetHandle(), 52800, caption, win::MB_ICONEXCLAMATION, 0);
}

// StatusBar is set by the client's SwitchTemplate only while this child is active, so an inactive
// child's text goes nowhere.
void TKxMdiChild::SetStatusText(int index, const char* text) {
  if (StatusBar) StatusBar->SetText(index, text);
}

void TKxMdiChild::NotifyActivated() {
  if (const fw::TWindow* client = GetParent())
    win::SendMessage(client->GetHandle(), WM_CHILDACTIVATED, win::WPARAM(intptr_t(Kind)),
                     win::LPARAM(GetHandle().id));
}

win::LRESULT TKxMdiChild::WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  switch (msg) {
    // Deleting is posted rather than done here, so the object is deleted after this window's own
    // destroy handling has finished; the pointer is posted as fw::TWindow* because EvDeleteChild
    // compares it with the client's TWindow children.
    case win::WM_DESTROY:
      if (const fw::TWindow* client = GetParent()) {
        win::SendMessage(client->GetHandle(), WM_CHILDDESTROYED, win::WPARAM(intptr_t(Kind)),
                         reinterpret_cast<win::LPARAM>(this));
        if (DeleteWhenDestroyed)
          win::PostMessage(client->GetHandle(), WM_DELETECHILD, 0,
                           reinterpret_cast<win::LPARAM>(static_cast<fw::TWindow*>(this)));
      }
      break;
    case win::WM_MDIACTIVATE: {
      const win::LRESULT r = fw::TMDIChild::WindowProc(msg, wParam, lParam);
      // WM_MDIACTIVATE goes to both windows involved; only the one whose handle arrives in lParam,
      // the window being activated, notifies the client.
      if (GetHandle() && win::LPARAM(GetHandle().id) == lParam) NotifyActivated();
      return r;
    }
    case win::WM_MOUSEACTIVATE: NotifyActivated(); break;
    // After the base handling the inner client window is stretched over the whole client area of
    // this child.
    case win::WM_SIZE:
      if (ClientWnd && ClientWnd->GetHandle()) {
        const win::LRESULT r = fw::TMDIChild::WindowProc(msg, wParam, lParam);
        win::RECT client;
        win::GetClientRect(GetHandle(), &client);
        win::MoveWindow(ClientWnd->GetHandle(), 0, 0, client.right, client.bottom);
        return r;
      }
      break;
    case win::WM_SETFOCUS:
      if (ClientWnd && ClientWnd->GetHandle()) {
        const win::LRESULT r = fw::TMDIChild::WindowProc(msg, wParam, lParam);
        win::SetFocus(ClientWnd->GetHandle());
        return r;
      }
      break;
  }
  return fw::TMDIChild::WindowProc(msg, wParam, lParam);
}

// Commands the base would route to this child go to the inner client window's target instead.
fw::TEventHandler* TKxMdiChild::GetCommandTarget() {
  fw::TEventHandler* target = fw::TMDIChild::GetCommandTarget();
  return target == this && ClientWnd && ClientWnd->GetHandle() ? ClientWnd->GetCommandTarget() : target;
}

// Version 305 with revision 7 gives "Version 3.05   Revision 7".
std::string VersionLine(int version, int revision) {
  char line[64];
  std::snprintf(line, sizeof line, "Version %d.%02d   Revision %d", version / 100, version % 100, revision);
  return line;
}

TKxMdiClient::TKxMdiClient(fw::TWindow* frame, win::HMENU windowMenu) : fw::TMDIClient(frame, windowMenu) {}

TKxMdiClient::~TKxMdiClient() = default;

TWndTemplate* TKxMdiClient::FindTemplate(int kind) const {
  for (int32_t i = 0; i < Templates.Count; ++i)
    if (auto* entry = static_cast<TWndTemplate*>(Templates.At(i)); entry->Kind == kind) return entry;
  return nullptr;
}

void TKxMdiClient::SetStatusText(int index, const char* text) {
  if (StatusBar) StatusBar->SetText(index, text);
}

// Templates are set up before the base setup; status bar and toolbar are only made when the frame
// is a decorated one. The final message installs the template of kind 0 for the client itself.
void TKxMdiClient::SetupWindow() {
  InitWindowTemplates();
  fw::TMDIClient::SetupWindow();
  if (auto* frame = dynamic_cast<fw::TDecoratedMDIFrame*>(GetParent())) {
    StatusBar = new TKxStatusBar(frame, "Test|Test|");
    frame->Insert(*StatusBar, fw::TDecoratedMDIFrame::kBottom);
    Toolbar = new TToolbar(frame);
    Toolbar->Attr.H = 0;
    frame->Insert(*Toolbar, fw::TDecoratedMDIFrame::kTop);
  }
  SendMessage(WM_CHILDACTIVATED, 0, 0);
}

void TKxMdiClient::CleanupWindow() {
  if (HelpUsed) ShowHelp(kxapp::HELP_QUIT, 0);
  fw::TMDIClient::CleanupWindow();
}

bool TKxMdiClient::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnWm<WM_CHILDACTIVATED, &TKxMdiClient::EvChildActivated>(),
                                        fw::OnWm<WM_CHILDDESTROYED, &TKxMdiClient::EvChildDestroyed>(),
                                        fw::OnWm<WM_REFRESHMENU, &TKxMdiClient::EvRefreshMenu>(),
                                        fw::OnWm<WM_DELETECHILD, &TKxMdiClient::EvDeleteChild>(),
                                        fw::OnWm<WM_CREATEMDICHILD, &TKxMdiClient::EvCreateChild>()};
  return table.Search(e) || fw::TMDIClient::Find(e);
}

// Switching only when the handle differs from ActiveWindow keeps repeated activations of the same
// window from reloading menu and accelerators.
win::LRESULT TKxMdiClient::EvChildActivated(win::WPARAM kind, win::LPARAM window) {
  const win::HWND handle = window ? win::HWND{uint32_t(window)} : GetHandle();  // 0: the client itself
  if (const TWndTemplate* entry = FindTemplate(int16_t(kind)); entry && handle != ActiveWindow)
    SwitchTemplate(*entry, handle);
  return 1;
}

// When no child other than the dying one is left, the client switches back to its own template of
// kind 0.
win::LRESULT TKxMdiClient::EvChildDestroyed(win::WPARAM, win::LPARAM child) {
  // The dying child is still listed; it does not count.
  const auto* dying = reinterpret_cast<const TKxMdiChild*>(child);
  bool others = false;
  for (fw::TMDIChild* c : GetMDIChildren()) others = others || c != dying;
  if (!others) SendMessage(WM_CHILDACTIVATED, 0, 0);
  return 1;
}

// Deletes only when the pointer is still among the children and its window is already gone.
win::LRESULT TKxMdiClient::EvDeleteChild(win::WPARAM, win::LPARAM child) {
  // Only the pointer is compared: a child deleted meanwhile is not listed.
  const auto* dying = reinterpret_cast<const fw::TWindow*>(child);
  for (fw::TWindow* c : Children())
    if (c == dying && !c->GetHandle()) {
      delete c;
      break;
    }
  return 0;
}

win::LRESULT TKxMdiClient::EvRefreshMenu(win::WPARAM, win::LPARAM) {
  SendMessage(win::WM_MDIREFRESHMENU);
  return 0;
}

win::LRESULT TKxMdiClient::EvCreateChild(win::WPARAM, win::LPARAM window) {
  auto* child = dynamic_cast<TKxMdiChild*>(reinterpret_cast<fw::TWindow*>(window));
  return child && AddChild(child) ? 1 : 0;
}

void TKxMdiClient::SwitchTemplate(const TWndTemplate& entry, win::HWND window) {
  // The previous active child loses the status bar, so it cannot write into the fields of the new
  // template.
  if (auto* old = dynamic_cast<TKxMdiChild*>(fw::TWindow::FromHandle(ActiveWindow))) old->StatusBar = nullptr;
  win::HMENU menu = win::LoadMenuA(entry.MenuId);
  // Every load makes a new table here, so the wrapper owns it.
  auto accel = std::make_unique<TAccTable>(win::LoadAcceleratorsA(entry.AccelId), true);
  if (Toolbar && entry.ToolbarId) Toolbar->SetResource(entry.ToolbarId);
  if (StatusBar) {
    StatusBar->SetLayout(entry.StatusLayout ? entry.StatusLayout->c_str() : "");
    for (int field = 1; field <= StatusBar->FieldCount(); ++field) StatusBar->SetText(field, "");
  }
  auto* child = dynamic_cast<TKxMdiChild*>(fw::TWindow::FromHandle(window));
  if (child) {
    child->StatusBar = StatusBar;
    child->CustomizeFrame(menu, accel.get(), Toolbar, StatusBar);
    child->UpdateStatusText(-1);
  }
  ChildActivated(child, menu, accel.get(), Toolbar);
  auto* frame = dynamic_cast<TKxMdiFrame*>(GetParent());
  if (frame) {
    frame->Layout();
    const win::HMENU previous = win::GetMenu(frame->GetHandle());
    // When the frame takes the new menu, the old bar is destroyed unless it is the same one, and
    // menu is cleared so the DestroyMenu below does nothing.
    if (frame->SetMenu(menu)) {
      if (previous != menu) win::DestroyMenu(previous);
      menu = win::HMENU();
      win::DrawMenuBar(frame->GetHandle());
      frame->Layout();
    }
    // The frame takes over the accelerator table; without a frame it is freed when accel goes out
    // of scope.
    frame->SetAccTable(std::move(accel));
  }
  win::DestroyMenu(menu);  // a bar no frame took
  ActiveWindow = window;
}

// The help file name is HelpFile plus ".HLP", at most 260 characters in all. HelpUsed stays true
// once any request has succeeded, so later failures neither show the message box nor answer false.
bool TKxMdiClient::ShowHelp(uint32_t command, uintptr_t data) {
  std::string file = (HelpFile ? HelpFile->substr(0, 260) : std::string()) + ".HLP";
  file.resize(std::min<size_t>(file.size(), 260));
  const auto ask = [&](uint32_t what, uintptr_t with, std::string macro = {}) {
    dialogs::HelpRequest request{GetHandle(), file, what, with, std::move(macro)};
    request.helpOnHelp = HelpOnHelp;
    return dialogs::AskHelp(request);
  };
  // A context request opens the contents first and then jumps there with a macro: data 120 gives
  // JC("", 120); other commands go to the help system as they are.
  if (command == kxapp::HELP_CONTEXT) {
    if (ask(kHelpContents, 0)) {
      HelpUsed = true;
      if (int32_t(data) > 0) {
        char macro[32];
        std::snprintf(macro, sizeof macro, "JC(\"\", %d)", int(int32_t(data)));
        ask(kHelpCommand, 0, macro);
      }
    }
  } else if (ask(command, data)) {
    HelpUsed = true;
  }
  if (!HelpUsed) kxapp::AppMessageBox(GetHandle(), 51300, 51301, win::MB_ICONEXCLAMATION, 0);
  return HelpUsed;
}

void TKxMdiClient::GetAboutInfo(TAboutInfo& info) { info = TAboutInfo(); }

std::unique_ptr<kxobject::TKxDib> TKxMdiClient::LoadInfoDib() {
  auto dib = std::make_unique<kxobject::TKxDib>(kxobject::TKxDib::FromResource{}, platform::ResId("INFO"));
  return dib->IsOK() ? std::move(dib) : nullptr;
}

void TKxMdiClient::ShowAboutBox() {
  TAboutInfo info;
  GetAboutInfo(info);
  TInfoDlg dialog(this, 11302, LoadInfoDib());
  dialog.SetTexts(info.Name, info.Edition, VersionLine(info.Version, info.Revision), info.Legal, info.Authors,
                  info.Description);
  dialog.Execute();
}

// Only children of the given kind count; a null name matches children without a name, any other
// name is compared without regard to case.
TKxMdiChild* TKxMdiClient::FindChild(int16_t kind, const char* name) const {
  for (fw::TMDIChild* c : GetMDIChildren()) {
    auto* child = dynamic_cast<TKxMdiChild*>(c);
    if (!child || child->Kind != kind) continue;
    const auto& own = child->Name();
    if (!name ? !own : own && kxstring::StrEqualNoCase(own->c_str(), name)) return child;
  }
  return nullptr;
}

// WM_MDIGETACTIVE fills maximized with the active child's state, so a new child opens maximized
// when the active one is.
win::HWND TKxMdiClient::AddChild(TKxMdiChild* child) {
  win::BOOL maximized = false;
  win::SendMessage(GetHandle(), win::WM_MDIGETACTIVE, 0, reinterpret_cast<win::LPARAM>(&maximized));
  if (maximized) child->Attr.Style |= win::WS_MAXIMIZE;
  return CreateChild(child);
}

void TKxMdiClient::EnableChildren(bool enable) {
  for (fw::TMDIChild* c : GetMDIChildren())
    if (auto* child = dynamic_cast<TKxMdiChild*>(c)) child->EnableWindowCounted(enable);
}

bool TKxMdiClient::RunPrintDestinationDlg(const char* docName, const char* caption) {
  kxprndest::TPrintPreviewDlg dialog(GetParent(), &Printer, docName, caption, &PrintDestination);
  return dialog.Execute() == win::IDOK;
}

// A file destination with an unknown format falls back to Windows text, and without a file name
// becomes a preview. For a preview the other children are disabled before the preview window is
// added, so the preview itself stays enabled. A spooler that is not ready is dropped and any
// preview undone; the client keeps ownership of the answer.
TSpooler* TKxMdiClient::CreateSpooler(int16_t destination, const char* name, const char* fileName, int16_t format) {
  if (destination == kxprndest::kToFile) {
    if (format < kxprndest::kPrinterData || format > kxprndest::kWmlDeck) format = kxprndest::kWindowsText;
    if (!fileName || !*fileName) destination = kxprndest::kToPreview;
  }
  if (!spoolerMaker) return nullptr;
  if (destination == kxprndest::kToPrinter) {
    Spooler = spoolerMaker->MakePrinterSpooler(name, "", Printer);
  } else if (destination == kxprndest::kToPreview) {
    win::BOOL maximized = false;
    win::SendMessage(GetHandle(), win::WM_MDIGETACTIVE, 0, reinterpret_cast<win::LPARAM>(&maximized));
    ActiveWasZoomed = maximized;
    SpoolWnd = spoolerMaker->MakePreviewWindow(*this, name);
    SpoolWnd->Attr.Style |= win::WS_MAXIMIZE;
    Spooler = spoolerMaker->MakeWindowSpooler(name, *SpoolWnd, Printer);
    EnableChildren(false);
    AddChild(SpoolWnd);
  } else if (destination == kxprndest::kToFile) {
    // Format 3, for example, gives kStreamType[1], stream type 0.
    static constexpr int kStreamType[] = {1, 0, 2, 3};  // formats 2-5
    if (format == kxprndest::kPrinterData) Spooler = spoolerMaker->MakePrinterSpooler(name, fileName, Printer);
    else Spooler = spoolerMaker->MakeStreamSpooler(name, fileName, kStreamType[format - 2], Printer);
  }
  if (Spooler && !Spooler->Ready()) Spooler.reset();
  if (!Spooler && SpoolWnd) EndPreview();
  return Spooler.get();
}

// The preview was forced maximized, so the active child is restored unless it was already
// maximized when the preview began.
void TKxMdiClient::EndPreview() {
  EnableChildren(true);
  delete SpoolWnd;
  SpoolWnd = nullptr;
  win::BOOL maximized = false;
  const win::HWND active{uint32_t(
      win::SendMessage(GetHandle(), win::WM_MDIGETACTIVE, 0, reinterpret_cast<win::LPARAM>(&maximized)))};
  if (active && !ActiveWasZoomed) win::SendMessage(GetHandle(), win::WM_MDIRESTORE, win::WPARAM(active.id), 0);
}

void TKxMdiClient::DeleteSpooler() {
  ZET_ASSERT(Spooler, "Spooler != NULL");
  // The preview window is removed before the spooler that draws into it is released.
  if (SpoolWnd) EndPreview();
  Spooler.reset();
}

}  // namespace kxmdi
