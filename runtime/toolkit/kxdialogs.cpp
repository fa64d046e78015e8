// The dialog base and the simple dialogs (see kxdialogs.h).
#include "runtime/toolkit/kxdialogs.h"

#include <algorithm>
#include <cstring>

#include "platform/dialogs/provider.h"

namespace kxdlg {

// Walks GetParent up to the outermost window. A window with no parent answers itself, and a null
// handle answers null.
win::HWND TopLevelAbove(win::HWND hwnd) {
  win::HWND top = hwnd;
  for (win::HWND up = win::GetParent(hwnd); up; up = win::GetParent(up)) top = up;
  return top;
}

// Disables the top-level window only if it was enabled, and remembers that it did. The destructor
// therefore re-enables only what this object disabled, and a window that was already disabled
// stays so.
DisabledTop::DisabledTop(win::HWND start) : top_(start ? TopLevelAbove(start) : win::HWND()) {
  if (top_ && win::IsWindowEnabled(top_)) {
    win::EnableWindow(top_, false);
    disabled_ = true;
  }
}

DisabledTop::~DisabledTop() {
  if (disabled_) win::EnableWindow(top_, true);
}

// Centres on the primary screen's size, keeping the window's size and z order and not activating
// it. Example: a 400-pixel window on a 1024-pixel screen gets left (1024 - 400) / 2 = 312.
void CenterOnScreen(win::HWND hwnd) {
  win::RECT r;
  if (!win::GetWindowRect(hwnd, &r)) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int left = (win::GetSystemMetrics(win::SM_CXSCREEN) - w) / 2;
  const int top = (win::GetSystemMetrics(win::SM_CYSCREEN) - h) / 2;
  win::SetWindowPos(hwnd, nullptr, left, top, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

TCenteredDlg::TCenteredDlg(fw::TWindow* parent, const platform::ResId& resource, const char* caption,
                           uint32_t helpId)
    : fw::TDialog(parent, resource), HelpId(helpId) {
  // Font height is the high word of the dialog base units, the vertical unit.
  DialogFont.lfHeight = win::HIWORD(uintptr_t(win::GetDialogBaseUnits()));
  DialogFont.lfWeight = 400;
  DialogFont.lfCharSet = 1;
  std::strcpy(DialogFont.lfFaceName, "Arial");
  if (caption) caption_ = caption;
}

// The caption is set before the base setup. Centring comes after, once the window exists with its
// final size.
void TCenteredDlg::SetupWindow() {
  if (caption_) SetCaption(caption_->c_str());
  fw::TDialog::SetupWindow();
  CenterOnScreen(GetHandle());
}

bool TCenteredDlg::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnWm<win::WM_HELP, &TCenteredDlg::EvHelp>(),
                                        fw::OnCommand<win::IDHELP, &TCenteredDlg::CmHelp>()};
  return table.Search(e) || fw::TDialog::Find(e);
}

// A help request without a context id gets HelpId plus 10000. Requests that already carry an id
// pass through unchanged to the default processing.
win::LRESULT TCenteredDlg::EvHelp(win::WPARAM, win::LPARAM lParam) {
  if (auto* info = reinterpret_cast<win::HELPINFO*>(lParam); info && info->dwContextId == 0)
    info->dwContextId = uintptr_t(HelpId) + 10000;
  return DefaultProcessing();
}

// The Help button sends WM_HELP with context 0 to this dialog, so EvHelp gives it the dialog's id.
// SendMessage is synchronous, which keeps the local HELPINFO valid while it is used.
void TCenteredDlg::CmHelp() {
  win::HELPINFO info;
  info.iCtrlId = 0;
  info.hItemHandle = GetHandle();
  info.dwContextId = 0;
  info.MousePos = {0, 0};
  SendMessage(win::WM_HELP, 0, reinterpret_cast<win::LPARAM>(&info));
}

// The parent's top-level window stays disabled for the whole modal run. It is re-enabled when top
// goes out of scope after Execute returns.
int TCenteredDlg::ExecuteDisablingTop() {
  DisabledTop top(GetParent() ? GetParent()->GetHandle() : win::HWND());
  return Execute();
}

// The list box is control 200 of resource 11701; the help id is 0.
TListDlg::TListDlg(fw::TWindow* parent, const char* caption)
    : TCenteredDlg(parent, 11701, caption, 0), ListBox(new fw::TListBox(this, 200)) {}

bool TListDlg::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnNotify<200, win::LBN_DBLCLK, &TListDlg::EvListDblClk>()};
  return table.Search(e) || TCenteredDlg::Find(e);
}

// Posting IDOK rather than sending it closes the dialog as if OK were pressed, but only after the
// double-click notification has been handled.
void TListDlg::EvListDblClk() { win::PostMessage(GetHandle(), win::WM_COMMAND, win::IDOK, 0); }

TInputStringDlg::TInputStringDlg(fw::TWindow* parent, const char* caption, const char* prompt, char* buffer,
                                 int16_t limit, int16_t passwordMode)
    : TCenteredDlg(parent, kResource, caption, kResource), Prompt(prompt ? prompt : ""), PasswordMode(passwordMode) {
  // One more than the limit leaves room for the terminator, and a negative limit gives size 1. The
  // caller's buffer must hold size bytes, since it is the edit's transfer buffer.
  const int size = std::max<int>(limit, 0) + 1;
  new fw::TEdit(this, 201, size);
  SetTransferBuffer(buffer, size_t(size));
}

void TInputStringDlg::SetupWindow() {
  TCenteredDlg::SetupWindow();
  // Only PasswordMode 1 masks the input with '*'. Control 200 shows the prompt.
  if (PasswordMode == 1) win::SendDlgItemMessage(GetHandle(), 201, win::EM_SETPASSWORDCHAR, '*');
  win::SetDlgItemText(GetHandle(), 200, Prompt);
}

// destination must hold maxLength + 1 bytes, because the chosen path is cut to maxLength and then
// terminated. For example, a 10-character path with maxLength 5 copies 5 bytes and writes 0 at
// index 5. With maxLength 0 the request keeps its default length and only the terminator is
// written. A negative maxLength still asks, then answers false.
bool BrowseForFolder(win::HWND owner, const char* title, char* destination, int maxLength) {
  dialogs::BrowseFolderRequest request;
  request.owner = owner;
  request.title = title ? title : "";
  if (maxLength > 0) request.maxLength = size_t(maxLength);
  if (!dialogs::AskBrowseFolder(request) || !destination || maxLength < 0) return false;
  const size_t n = std::min(request.chosen.size(), size_t(maxLength));
  std::memcpy(destination, request.chosen.data(), n);
  destination[n] = 0;
  return true;
}

}  // namespace kxdlg
