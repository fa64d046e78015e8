// Wizard pages and the wizard frame (see kxwizard.h).
#include "runtime/toolkit/kxwizard.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/controls/dialog.h"
#include "platform/resources/resources.h"
#include "runtime/toolkit/kxdialogs.h"

namespace kxdlg {

namespace {

constexpr win::COLORREF kGray = win::RGB(128, 128, 128);
constexpr size_t kCaptionBound = 255;

struct ButtonSize {
  int w, h, gap;
};
// Sizes derive from the dialog base units: width is ten horizontal units, height is one and a half
// vertical units, and the gap is a tenth of the width. Base units of 8 by 16 give 80 × 24 buttons
// 8 pixels apart.
ButtonSize WizardButtonSize() {
  const auto units = uintptr_t(win::GetDialogBaseUnits());
  const int w = 10 * int(win::LOWORD(units));
  return {w, 3 * int(win::HIWORD(units)) / 2, w / 10};
}

std::unique_ptr<kxobject::TKxBitmap> LoadPicture(const platform::ResId& picture) {
  const kxobject::TKxDib dib(kxobject::TKxDib::FromResource{}, picture);
  return std::make_unique<kxobject::TKxBitmap>(dib, nullptr);
}

std::string LoadText(uint32_t id) {
  char text[256];
  // A string that fails to load, or loads empty, gives "".
  return platform::LoadStringResource(id, text, sizeof text) > 0 ? text : "";
}

}  // namespace

// This is called for each child by EnumChildWindows. The screen rectangle is converted into the
// parent's client coordinates before moving. The low word of distance is read as a signed 16-bit
// value, so a negative shift moves left. Returning true keeps the enumeration going.
bool MoveRight(win::HWND child, win::LPARAM distance) {
  win::RECT r;
  win::GetWindowRect(child, &r);
  win::POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  win::MapWindowPoints(nullptr, win::GetParent(child), corners, 2);
  const int dx = int16_t(uint16_t(distance));
  win::MoveWindow(child, corners[0].x + dx, corners[0].y, corners[1].x - corners[0].x, corners[1].y - corners[0].y,
                  true);
  return true;
}

// --- TAssistentDlg ---

TAssistentDlg::TAssistentDlg(fw::TWindow* parent, const platform::ResId& resource, const platform::ResId& picture,
                             uint16_t helpId)
    : TPageDlg(parent, resource, nullptr, helpId),
      BackBtn(new kxctl::TBitmapButton(this, kBackId, "< &Zurueck", 0, 0, 5, 5, 8001, false)),
      NextBtn(new kxctl::TBitmapButton(this, kNextId, "&Weiter >", 0, 0, 5, 5, 8000, true)),
      CancelBtn(new kxctl::TWinButton(this, kCancelId, "&Abbrechen", 0, 0, 5, 5)),
      HelpBtn(new kxctl::TWinButton(this, kHelpId, "&Hilfe", 0, 0, 5, 5)),
      SideBitmap(new kxctl::TBitmapCtl(this, kPictureId, 0, 0, 100, 100, LoadPicture(picture))),
      FaceBrush(win::SolidBrush(win::GetSysColor(win::COLOR_BTNFACE))) {}

bool TAssistentDlg::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnCommand<kBackId, &TAssistentDlg::CmBack>(),      fw::OnCommand<kNextId, &TAssistentDlg::CmNext>(),
      fw::OnCommand<kCancelId, &TAssistentDlg::CmCancel>(),  fw::OnCommand<kHelpId, &TAssistentDlg::CmHelp>(),
      fw::OnCommand<win::IDOK, &TAssistentDlg::CmNext>(),    fw::OnWm<win::WM_SIZE, &TAssistentDlg::EvSize>(),
      fw::OnWm<win::WM_CTLCOLORSTATIC, &TAssistentDlg::EvCtlColor>(),
      fw::OnWm<win::WM_CTLCOLORBTN, &TAssistentDlg::EvCtlColor>(),
      fw::OnWm<win::WM_CTLCOLORDLG, &TAssistentDlg::EvCtlColor>()};
  return table.Search(e) || TPageDlg::Find(e);
}

TAssistentWnd* TAssistentDlg::Wizard() const { return dynamic_cast<TAssistentWnd*>(GetParent()); }

// Returns the flag's previous value.
bool TAssistentDlg::SetWithHelp(bool flag) { return std::exchange(WithHelp, flag); }

void TAssistentDlg::DisableBack(bool flag) { win::EnableWindow(BackBtn->GetHandle(), !flag); }

void TAssistentDlg::DisableNext(bool flag) {
  // Next losing the focus (or disabled while nothing has it) hands it to
  // Back (Cancel on the first page), so that the keys still reach the page:
  // Esc cancels, Enter goes back.
  const win::HWND focus = win::GetFocus();
  // No focus at all counts like Next having it, so disabling Next never leaves the page without a
  // focused control.
  const bool focused = focus == NextBtn->GetHandle() || !focus;
  win::EnableWindow(NextBtn->GetHandle(), !flag);
  if (flag && focused)
    win::SetFocus(win::IsWindowEnabled(BackBtn->GetHandle()) ? BackBtn->GetHandle() : CancelBtn->GetHandle());
}

void TAssistentDlg::FocusNextOffTheRow() {
  const win::HWND focus = win::GetFocus();
  // Focus on Back, Cancel or Help, on nothing, or on a disabled window counts as "on the button
  // row". Focus on one of the page's own controls is left where it is.
  const bool onRow = focus == BackBtn->GetHandle() || focus == CancelBtn->GetHandle() ||
                     focus == HelpBtn->GetHandle() || !focus || !win::IsWindowEnabled(focus);
  if (onRow && win::IsWindowEnabled(NextBtn->GetHandle())) win::SetFocus(NextBtn->GetHandle());
}

void TAssistentDlg::SetupWindow() {
  TPageDlg::SetupWindow();
  // The buttons are made here, not by the page's resource: they take the
  // page's font like the controls of the resource.
  if (const win::LRESULT font = SendMessage(win::WM_GETFONT))
    for (fw::TWindow* button : {static_cast<fw::TWindow*>(BackBtn), static_cast<fw::TWindow*>(NextBtn),
                                static_cast<fw::TWindow*>(CancelBtn), static_cast<fw::TWindow*>(HelpBtn)})
      button->SendMessage(win::WM_SETFONT, win::WPARAM(font), 0);
  // Every child, including the new buttons and the picture, moves right by kShift to clear the
  // strip for the picture. The picture is placed absolutely afterwards, and the buttons are placed
  // by EvSize, so this order matters.
  win::EnumChildWindows(GetHandle(), &MoveRight, kShift);
  win::RECT client;
  win::GetClientRect(GetHandle(), &client);
  // The picture is centred vertically. With a client height of 300 and a picture 200 high it
  // starts at y = 50.
  win::SetWindowPos(SideBitmap->GetHandle(), nullptr, kMargin, (client.bottom - kPictureHeight) / 2, kPictureWidth,
                    kPictureHeight, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  // The flag is read only here, so a WithHelp change after setup does not show or hide Help.
  if (!WithHelp) HelpBtn->Show(win::SW_HIDE);
}

void TAssistentDlg::EvSize(win::UINT, win::SIZE size) {
  const ButtonSize b = WizardButtonSize();
  const int y = size.cy - (7 + b.h);
  // Help sits at the left margin. Back, Next and Cancel are right-aligned, each slot being w + gap
  // wide. For cx = 500, w = 80 and gap = 8, they start at 236, 324 and 412, and Cancel ends 8
  // pixels from the edge.
  const std::pair<fw::TWindow*, int> row[] = {{HelpBtn, kMargin},
                                              {BackBtn, size.cx - 3 * (b.w + b.gap)},
                                              {NextBtn, size.cx - 2 * (b.w + b.gap)},
                                              {CancelBtn, size.cx - (b.w + b.gap)}};
  for (const auto& [button, x] : row)
    win::SetWindowPos(button->GetHandle(), nullptr, x, y, b.w, b.h, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  // Repainting everything redraws the separator that Paint places relative to the new height.
  Invalidate(true);
}

void TAssistentDlg::Paint(win::Dc& dc, bool, win::RECT&) {
  win::RECT client;
  win::GetClientRect(GetHandle(), &client);
  // The separator lies two button heights above the bottom, above the row. A gray line over a
  // white one gives it an etched look.
  const int y = client.bottom - 2 * WizardButtonSize().h;
  const win::Pen old = dc.SelectPen(win::Pen{win::PS_SOLID, 1, kGray});
  dc.MoveToEx(client.left, y);
  dc.LineTo(client.right, y);
  dc.SelectPen(win::Pen{win::PS_SOLID, 1, win::RGB(255, 255, 255)});
  dc.MoveToEx(client.left, y + 1);
  dc.LineTo(client.right, y + 1);
  dc.SelectPen(old);
}

win::LRESULT TAssistentDlg::EvCtlColor(win::WPARAM dc, win::LPARAM) {
  // Statics, buttons and the dialog itself are drawn on the button-face color. The brush's address
  // is what the framework receives as the brush to paint with.
  reinterpret_cast<win::Dc*>(dc)->SetBkColor(FaceBrush.color);
  return reinterpret_cast<win::LRESULT>(&FaceBrush);
}

void TAssistentDlg::CmBack() {
  // The page only forwards to its wizard. Outside a TAssistentWnd, Back, Next and Cancel do
  // nothing.
  if (TAssistentWnd* w = Wizard()) w->PrevPage();
}

void TAssistentDlg::CmNext() {
  if (TAssistentWnd* w = Wizard()) w->NextPage();
}

void TAssistentDlg::CmCancel() {
  if (TAssistentWnd* w = Wizard()) w->CmCancel();
}

void TAssistentDlg::CmHelp() {
  win::HELPINFO info;
  info.iCtrlId = Attr.Id;
  info.hItemHandle = GetHandle();
  // The help context is the page's help id offset by 10000.
  info.dwContextId = uintptr_t(HelpId) + 10000;
  info.MousePos = {0, 0};
  SendMessage(win::WM_HELP, 0, reinterpret_cast<win::LPARAM>(&info));
}

// --- TAssistentWnd ---

bool TAssistentWnd::Find(fw::TEventInfo& e) {
  // The frame answers the same command ids, so the buttons also work when the command reaches the
  // wizard rather than the page.
  static const fw::TResponseTable table{fw::OnCommand<TAssistentDlg::kBackId, &TAssistentWnd::PrevPage>(),
                                        fw::OnCommand<TAssistentDlg::kNextId, &TAssistentWnd::NextPage>(),
                                        fw::OnCommand<TAssistentDlg::kCancelId, &TAssistentWnd::CmCancel>()};
  return table.Search(e) || TMultiDlg::Find(e);
}

void TAssistentWnd::SetPagesFlag(bool flag) {
  for (TPageDlg* page : Pages)
    if (auto* p = dynamic_cast<TAssistentDlg*>(page)) p->SetWithHelp(flag);
}

void TAssistentWnd::SetupWindow() {
  TMultiDlg::SetupWindow();
  win::RECT r;
  win::GetWindowRect(GetHandle(), &r);
  // The frame grows by kShift for the picture strip and by a button height plus 30 for the button
  // row, and is centred on the screen.
  const int w = r.right - r.left + TAssistentDlg::kShift;
  const int h = r.bottom - r.top + WizardButtonSize().h + 30;
  win::SetWindowPos(GetHandle(), nullptr, (win::GetSystemMetrics(win::SM_CXSCREEN) - w) / 2,
                    (win::GetSystemMetrics(win::SM_CYSCREEN) - h) / 2, w, h, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  // Clears WithHelp on every page that is a wizard page. Other page kinds are skipped by the cast.
  SetPagesFlag(false);
}

void TAssistentWnd::NextPage() {
  TPageDlg* page = GetClientPage();
  // A page that refuses to close keeps the wizard where it is. Its data is read back only once it
  // agrees.
  if (!page || !page->CanClose()) return;
  page->TransferData(fw::TTransferDirection::GetData);
  if (auto* p = dynamic_cast<TAssistentDlg*>(page)) p->LeavePage();
  const int next = GetNextPage();
  // A next page out of range means the last page was left. The wizard closes with IDOK only if
  // CanFinish allows it, and otherwise stays.
  if (next < 0 || next >= GetPageCount()) {
    if (CanFinish()) Destroy(win::IDOK);
    return;
  }
  // Each forward step pushes the page it left, so Back retraces the path actually taken, even when
  // pages were skipped.
  History.push_back(CurrentPage);
  SelectPage(next);
}

void TAssistentWnd::PrevPage() {
  // With an empty history there is nowhere to go back to. Going back asks no page for permission,
  // but it still reads the data.
  if (History.empty()) return;
  TransferData(fw::TTransferDirection::GetData);
  const int back = History.back();
  History.pop_back();
  SelectPage(back);
}

void TAssistentWnd::SelectPage(int index) {
  TMultiDlg::SelectPage(index);
  TPageDlg* page = GetClientPage();
  if (!page) return;
  auto* assistent = dynamic_cast<TAssistentDlg*>(page);
  // Back is disabled only on page index 0.
  if (assistent) assistent->DisableBack(CurrentPage == 0);
  TransferData(fw::TTransferDirection::SetData);
  PageSelected(CurrentPage);
  if (assistent) assistent->FocusNextOffTheRow();
  // Whatever follows the caption's last colon is dropped, so repeated page changes never stack
  // titles. A page without a title shows its position: page 2 of 5 gives the before-text, 2, the
  // between-text, then 5.
  std::string caption = GetCaption().substr(0, kCaptionBound);
  if (const size_t colon = caption.rfind(':'); colon != std::string::npos) caption.resize(colon);
  caption += ": ";
  const std::string title = page->GetCaption();
  caption += !title.empty() ? title
                            : LoadText(kUntitledBefore) + std::to_string(CurrentPage + 1) + LoadText(kUntitledBetween) +
                                  std::to_string(GetPageCount());
  SetCaption(caption.substr(0, kCaptionBound).c_str());
}

void TAssistentWnd::CmCancel() { Destroy(win::IDCANCEL); }

// --- TInsertColumnsDlg ---

TInsertColumnsDlg::TInsertColumnsDlg(fw::TWindow* parent, const platform::ResId& resource,
                                     const platform::ResId& picture)
    : TAssistentDlg(parent, resource, picture, 0),
      SourceList(new fw::TListBox(this, 101)),
      TargetList(new fw::TListBox(this, 102)),
      InsertBtn(new kxctl::TInsertButton(this, 103, 8000)),
      DeleteBtn(new kxctl::TDeleteButton(this, 104, 8001)) {
  // All four buttons move entries between the same two lists. Only Insert and Delete are kept as
  // members, since double-clicks trigger them.
  kxctl::TListBoxButton* buttons[] = {InsertBtn, DeleteBtn, new kxctl::TInsertAllButton(this, 105, 8004),
                                      new kxctl::TDeleteAllButton(this, 106, 8005)};
  for (kxctl::TListBoxButton* b : buttons) b->TargetList = TargetList, b->SourceList = SourceList;
}

bool TInsertColumnsDlg::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnNotify<101, win::LBN_DBLCLK, &TInsertColumnsDlg::EvSourceDblClk>(),
                                        fw::OnNotify<102, win::LBN_DBLCLK, &TInsertColumnsDlg::EvTargetDblClk>()};
  return table.Search(e) || TAssistentDlg::Find(e);
}

void TInsertColumnsDlg::SetupWindow() {
  TAssistentDlg::SetupWindow();
  // Index 0 is selected in each list, so the buttons have an entry to act on at once.
  SourceList->SetSelIndex(0);
  TargetList->SetSelIndex(0);
}

// A double-click in the source list acts as a click on Insert, and one in the target list (below)
// acts as a click on Delete.
void TInsertColumnsDlg::EvSourceDblClk() { InsertBtn->BNClicked(); }

void TInsertColumnsDlg::EvTargetDblClk() { DeleteBtn->BNClicked(); }

}  // namespace kxdlg
