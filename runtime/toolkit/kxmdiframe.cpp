// The main frame, the about box and the start logo (see kxmdiframe.h).
#include "runtime/toolkit/kxmdiframe.h"

#include "platform/framework/dialog.h"
#include "platform/qmkhook/qmkhook.h"
#include "platform/win/accel.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxstring.h"
#include "runtime/toolkit/kxutil.h"

namespace kxmdi {

// ---------------------------------------------------------------- frame

TKxMdiFrame::TKxMdiFrame(const char* title, const platform::ResId& menu) : fw::TDecoratedMDIFrame(title, true) {
  // Zero means no menu item is highlighted, so GetHelpContext skips the menu step and goes on to
  // the active child.
  MenuItemId = 0;
  // An empty resource id (number 0 and no name) assigns nothing, so the frame has no menu bar
  // until the client's kind-0 template supplies one in SetupWindow.
  if (menu.number || !menu.name.empty()) AssignMenu(menu);
}

void TKxMdiFrame::SetAccTable(std::unique_ptr<TAccTable> table) {
  // HAccel is cleared before the old table is deleted by the move, so the frame never holds the
  // handle of a deleted table; a null table leaves HAccel null.
  HAccel = win::HACCEL();
  AccTable = std::move(table);
  if (AccTable) HAccel = AccTable->GetHandle();
}

void TKxMdiFrame::SetupWindow() {
  // The kind-0 template (no active child) sets the menu and accelerators before the base setup
  // runs; without a client or such a template, the constructor's menu stays.
  if (const TKxMdiClient* client = GetKxClient())
    if (const TWndTemplate* first = client->FindTemplate(0)) {
      AssignMenu(first->MenuId);
      SetAccTable(std::make_unique<TAccTable>(win::LoadAcceleratorsA(first->AccelId), true));
    }
  fw::TDecoratedMDIFrame::SetupWindow();
}

void TKxMdiFrame::CleanupWindow() {
  // Removes qmkhook's mouse hook for this window before the base cleanup (rule 4).
  InstallMouseHook(GetHandle().id, WM_MOUSEHOOK, 0);
  fw::TDecoratedMDIFrame::CleanupWindow();
}

uint16_t TKxMdiFrame::GetHelpContext() {
  // An application context of 0 counts as none and falls through to the menu item.
  if (const kxapp::TKxApplication* app = kxapp::CurrentKxApplication(); app && app->HelpContext)
    return app->HelpContext;
  // The cast keeps only the low 16 bits of MenuHelpContext's answer: 0x10005 becomes 5.
  if (MenuItemId) return uint16_t(MenuHelpContext(uint32_t(MenuItemId)));
  if (const TKxMdiClient* client = GetKxClient())
    if (TKxMdiChild* child = client->GetActiveChild()) return child->GetHelpContext();
  return 0;
}

bool TKxMdiFrame::Find(fw::TEventInfo& e) {
  // The table is built once and shared by every frame; events it does not list go on to the
  // decorated frame.
  static const fw::TResponseTable table{fw::OnWm<win::WM_HELP, &TKxMdiFrame::EvHelp>(),
                                        fw::OnWm<win::WM_WININICHANGE, &TKxMdiFrame::EvWinIniChange>()};
  return table.Search(e) || fw::TDecoratedMDIFrame::Find(e);
}

win::LRESULT TKxMdiFrame::EvHelp(win::WPARAM, win::LPARAM lParam) {
  const auto* info = reinterpret_cast<const win::HELPINFO*>(lParam);
  TKxMdiClient* client = GetKxClient();
  // Answers 0 (not handled) when there is no HELPINFO or no client to show help.
  if (!info || !client) return 0;
  // A menu item gives MenuHelpContext of its id (base: item 120 gives 120); otherwise a non-zero
  // dwContextId is used, and 0 falls back to GetHelpContext.
  const uintptr_t context = info->iContextType == win::HELPINFO_MENUITEM ? uintptr_t(MenuHelpContext(uint32_t(info->iCtrlId)))
                            : info->dwContextId                          ? info->dwContextId
                                                                         : uintptr_t(GetHelpContext());
  // ShowHelp's answer is ignored; the message counts as handled even when the help file was not
  // found.
  client->ShowHelp(kxapp::HELP_CONTEXT, context);
  return 1;
}

// The section name is ignored, so any change re-reads the separator.
void TKxMdiFrame::EvWinIniChange(const char*) { kxutil::ReadDecimalSeparator(); }

// ---------------------------------------------------------------- about box

TInfoDlg::TInfoDlg(fw::TWindow* parent, const platform::ResId& resource, std::unique_ptr<kxobject::TKxDib> picture)
    : kxdlg::TCenteredDlg(parent, resource, nullptr, 0),
      Picture(new kxobject::TDibControl(this, 99, "", 0, 0, 0, 0)) {
  // The picture control has no border and takes no part in the transfer, so the buffer holds only
  // the six texts.
  Picture->Attr.Style &= ~win::WS_BORDER;
  Picture->EnableTransfer(false);
  if (picture) Picture->SetDib(std::move(picture));
  static constexpr struct {
    int id, limit;
  } kFields[] = {{210, 41}, {212, 41}, {214, 41}, {211, 41}, {213, 81}, {215, 256}};
  for (const auto& field : kFields) (new fw::TStatic(this, field.id, field.limit))->EnableTransfer();
  // SetTexts must fill Buffer before the dialog transfers it to the statics.
  SetTransferBuffer(&Buffer, sizeof Buffer);
}

void TInfoDlg::SetTexts(const std::string& name, const std::string& edition, const std::string& version,
                        const std::string& legal, const std::string& authors, const std::string& description) {
  kxstring::CopyToField(Buffer.Name, name);
  kxstring::CopyToField(Buffer.Edition, edition);
  kxstring::CopyToField(Buffer.Version, version);
  kxstring::CopyToField(Buffer.Legal, legal);
  kxstring::CopyToField(Buffer.Authors, authors);
  kxstring::CopyToField(Buffer.Description, description);
}

void TInfoDlg::SetupWindow() {
  kxdlg::TCenteredDlg::SetupWindow();
  // Without item 200 or a created picture window, the picture keeps the zero size it was made
  // with, so its place shows nothing.
  const win::HWND place = win::GetDlgItem(GetHandle(), 200);
  if (!place || !Picture->GetHandle()) return;
  win::RECT r;
  win::GetWindowRect(place, &r);
  win::POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  // Converts the place's screen rectangle to dialog coordinates; a place 100 pixels wide gives a
  // picture 94 wide, starting 3 pixels in.
  win::MapWindowPoints(win::HWND(), GetHandle(), corners, 2);
  win::SetWindowPos(Picture->GetHandle(), win::HWND(), corners[0].x + 3, corners[0].y + 3,
                    corners[1].x - corners[0].x - 6, corners[1].y - corners[0].y - 6,
                    win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

// ---------------------------------------------------------------- start logo

TStartLogo::TStartLogo(fw::TWindow* parent, std::unique_ptr<kxobject::TKxDib> picture, unsigned ms)
    : kxobject::TDibControl(parent, 0, "", 0, 0, picture && picture->IsOK() ? int(picture->Width()) : 0,
                            picture && picture->IsOK() ? int(std::abs(picture->Height())) : 0),
      ms_(ms), shows_(picture && picture->IsOK()) {
  // The pop-up is visible only when there is a picture; otherwise it is created hidden and closed
  // in SetupWindow.
  Attr.Style = win::WS_POPUP | (shows_ ? win::WS_VISIBLE : 0);
  Attr.ExStyle = win::WS_EX_TOPMOST;
  EnableTransfer(false);
  if (shows_) SetDib(std::move(picture));
}

TStartLogo::~TStartLogo() {
  if (GetHandle()) win::KillTimer(GetHandle(), kCloseTimer);
}

void TStartLogo::SetupWindow() {
  kxobject::TDibControl::SetupWindow();
  if (!shows_) {
    // The close is posted, so it happens after setup has returned.
    win::PostMessage(GetHandle(), win::WM_CLOSE, 0, 0);
    return;
  }
  // For a 1024-pixel screen and a 300-pixel picture, x is (1024 - 300) / 2 = 362.
  const int x = (win::GetSystemMetrics(win::SM_CXSCREEN) - Attr.W) / 2;
  const int y = (win::GetSystemMetrics(win::SM_CYSCREEN) - Attr.H) / 2;
  // SWP_NOSIZE keeps the picture size set by the constructor.
  win::SetWindowPos(GetHandle(), win::HWND(), x, y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  Show(win::SW_SHOWNA);
  win::SetTimer(GetHandle(), kCloseTimer, ms_);
}

bool TStartLogo::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnWm<win::WM_TIMER, &TStartLogo::EvTimer>()};
  return table.Search(e) || kxobject::TDibControl::Find(e);
}

void TStartLogo::EvTimer(win::UINT id) {
  // Timers other than kCloseTimer get the default handling.
  if (id != kCloseTimer) {
    DefaultProcessing();
    return;
  }
  // The timer is killed before the close is posted, so it fires only once.
  win::KillTimer(GetHandle(), kCloseTimer);
  win::PostMessage(GetHandle(), win::WM_CLOSE, 0, 0);
}

}  // namespace kxmdi
