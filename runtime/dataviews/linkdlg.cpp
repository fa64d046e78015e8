// The static link dialog (see linkdlg.h).
#include "runtime/dataviews/linkdlg.h"

#include "engine/interface/include/zetcore.h"
#include "platform/controls/controls.h"
#include "runtime/services/exprdlg.h"
#include "runtime/services/listboxes.h"
#include "runtime/services/zetdde.h"
#include "runtime/toolkit/kxapp.h"

namespace dataviews {

namespace {

// Control identifiers of the dialog resource; CmOk relies on the order table 1, column 1, table 2,
// column 2 for the Enter chain.
constexpr int kTable1 = 201, kColumn1 = 202, kTable2 = 203, kColumn2 = 204, kLinks = 205, kAssistant1 = 210,
              kAssistant2 = 211, kDelete = 212, kInsert = 220, kReplace = 221;
constexpr uint32_t kCaption = 53618, kTooLong = 53619, kAssistantCaption = 53620;
constexpr int kTableLimit = 9;
// The parser's buffers hold this many characters plus the ending zero, which is where rule 3's cut
// to 40 and 255 comes from.
constexpr size_t kTableMax = 40, kColumnMax = 255;

}  // namespace

std::optional<TFieldLink> ParseFieldLink(const std::string& text) {
  // The DDE service reads field links the same way; one parser serves both.
  char table1[kTableMax + 1], table2[kTableMax + 1], column1[kColumnMax + 1], column2[kColumnMax + 1];
  // The buffer sizes go along so the shared parser cuts instead of overrunning; any nonzero answer
  // means the text is no link.
  if (shell::ParseFieldLink(text.c_str(), table1, table2, int32_t(sizeof table1), column1, column2,
                            int32_t(sizeof column1)) != 0)
    return std::nullopt;
  return TFieldLink{table1, column1, table2, column2};
}

std::string StaticLinkText(const TFieldLink& link) {
  // For table1 "A", column1 "id", table2 "B" and column2 "aid" this gives "$A[id] = $B[aid]".
  return "$" + link.table1 + "[" + link.column1 + "] = $" + link.table2 + "[" + link.column2 + "]";
}

TChecked CheckStaticLink(const TFieldLink& link) {
  const std::string text = StaticLinkText(link);
  // The length is judged before the engine is asked, so an overlong link is refused and never cut.
  if (text.size() > kLinkMax) return TChecked::Refused(kTooLong, kCaption, kColumn1);
  // The same link without the "$" marks, here "A[id] = B[aid]", because that is the form the
  // engine reads.
  const std::string engineText = link.table1 + "[" + link.column1 + "] = " + link.table2 + "[" + link.column2 + "]";
  if (ZetCheckStaticLink(engineText.c_str()) != 0) return TChecked::EngineRefused(kCaption, kColumn1);
  // Accepted: the text with the marks is what goes into the list.
  return {text, std::nullopt};
}

TStaticLinkDlg::TStaticLinkDlg(fw::TWindow* parent)
    : kxdlg::TCenteredDlg(parent, kResource, kxapp::LoadText(kCaption).c_str(), kResource) {
  // The list's capacity equals the links part of the transfer record.
  new shell::TStrListListbox(this, kLinks, uint16_t(kLinkListSize));
  new TComboBox(this, kTable1, kTableLimit);
  new TComboBox(this, kTable2, kTableLimit);
  new kxctl::TBitmapButton(this, kInsert, kInsertBitmap);
  new kxctl::TBitmapButton(this, kDelete, kDeleteBitmap);
  new kxctl::TBitmapButton(this, kReplace, kReplaceBitmap);
}

TEntryList TStaticLinkDlg::Links() const { return TEntryList(win::GetDlgItem(GetHandle(), kLinks)); }

void TStaticLinkDlg::SetupWindow() {
  kxdlg::TCenteredDlg::SetupWindow();
  TEntryList list = Links();
  // The transfer has put the caller's links in; the empty entry follows them.
  win::SendDlgItemMessage(GetHandle(), kLinks, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(""));
  // Count covers only the real links, so this index is the empty entry, and EvLinkChanged below
  // leaves the boxes untouched.
  list.Select(list.Count());
  EvLinkChanged();
  // The transfer already set the table texts; keepText keeps the column text it set while the
  // column lists are filled.
  FillColumns(kTable1, kColumn1, true);
  FillColumns(kTable2, kColumn2, true);
}

bool TStaticLinkDlg::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnCommand<win::IDOK, &TStaticLinkDlg::CmOk>(),
      fw::OnCommand<kAssistant1, &TStaticLinkDlg::CmAssistant1>(),
      fw::OnCommand<kAssistant2, &TStaticLinkDlg::CmAssistant2>(),
      fw::OnCommand<kInsert, &TStaticLinkDlg::CmInsert>(),
      fw::OnCommand<kReplace, &TStaticLinkDlg::CmReplace>(),
      fw::OnCommand<kDelete, &TStaticLinkDlg::CmDelete>(),
      fw::OnNotify<kLinks, win::LBN_SELCHANGE, &TStaticLinkDlg::EvLinkChanged>(),
      fw::OnNotify<kTable1, win::CBN_SELCHANGE, &TStaticLinkDlg::EvTable1Changed>(),
      fw::OnNotify<kTable2, win::CBN_SELCHANGE, &TStaticLinkDlg::EvTable2Changed>()};
  return table.Search(e) || kxdlg::TCenteredDlg::Find(e);
}

void TStaticLinkDlg::FillColumns(int tableBox, int columnBox, bool keepText) {
  const win::HWND dialog = GetHandle();
  const win::HWND tables = win::GetDlgItem(dialog, tableBox);
  const int selected = int(win::SendMessage(tables, win::CB_GETCURSEL));
  // Without a selected entry the typed table name is used.
  const std::string table = selected >= 0 ? ComboText(tables, selected) : win::GetWindowText(tables);
  const auto columns = TableColumns(table);
  // A table that is not open, or whose cursor cannot be made, leaves the column box as it was.
  if (!columns) return;
  // The column text is read before the refill so it can be put back.
  const std::string kept = win::GetDlgItemText(dialog, columnBox);
  SetComboEntries(win::GetDlgItem(dialog, columnBox), *columns);
  // After the user picks another table, the old column may not belong to it, so the box is
  // emptied.
  win::SetDlgItemText(dialog, columnBox, keepText ? kept : "");
}

void TStaticLinkDlg::EvTable1Changed() { FillColumns(kTable1, kColumn1, false); }

void TStaticLinkDlg::EvTable2Changed() { FillColumns(kTable2, kColumn2, false); }

void TStaticLinkDlg::EvLinkChanged() {
  const win::HWND dialog = GetHandle();
  const TEntryList list = Links();
  // The empty entry, or no selection at all, leaves the four boxes as they were.
  if (!list.RealSelected()) return;
  const auto link = ParseFieldLink(ListText(win::GetDlgItem(dialog, kLinks), list.Selected()));
  if (!link) return;
  win::SetDlgItemText(dialog, kTable1, link->table1);
  win::SetDlgItemText(dialog, kColumn1, link->column1);
  win::SetDlgItemText(dialog, kTable2, link->table2);
  win::SetDlgItemText(dialog, kColumn2, link->column2);
}

void TStaticLinkDlg::Put(bool replace) {
  const win::HWND dialog = GetHandle();
  const TFieldLink link{win::GetDlgItemText(dialog, kTable1), win::GetDlgItemText(dialog, kColumn1),
                        win::GetDlgItemText(dialog, kTable2), win::GetDlgItemText(dialog, kColumn2)};
  const TChecked checked = CheckStaticLink(link);
  // A refused link shows its message and leaves the list unchanged.
  if (checked.refusal) return ShowRefusal(*this, *checked.refusal);
  TEntryList list = Links();
  list.Put(list.Selected(), replace, checked.text);
  win::SetFocus(win::GetDlgItem(dialog, kLinks));
}

void TStaticLinkDlg::CmInsert() { Put(false); }

void TStaticLinkDlg::CmReplace() { Put(true); }

void TStaticLinkDlg::CmDelete() {
  // A negative answer means nothing was deleted, so the boxes and the focus stay.
  if (Links().DeleteSelected() < 0) return;
  EvLinkChanged();
  win::SetFocus(win::GetDlgItem(GetHandle(), kLinks));
}

// The assistant writes into the column box and checks the result as an expression, so a side may
// be an expression.
void TStaticLinkDlg::CmAssistant1() { RunAssistant(*this, kColumn1, kAssistantCaption, "", shell::kCheckExpression); }

void TStaticLinkDlg::CmAssistant2() { RunAssistant(*this, kColumn2, kAssistantCaption, "", shell::kCheckExpression); }

void TStaticLinkDlg::CmOk() {
  const win::HWND dialog = GetHandle();
  const win::HWND focus = win::GetFocus();
  const auto within = [&](int id) {
    const win::HWND item = win::GetDlgItem(dialog, id);
    // The focus can sit in a child of a combo box, such as its edit field, which still counts as
    // that box.
    return focus == item || win::IsChild(item, focus);
  };
  constexpr int kChain[][2] = {{kTable1, kColumn1}, {kColumn1, kTable2}, {kTable2, kColumn2}};
  // Enter only moves the focus on along the chain.
  for (const auto& [from, to] : kChain)
    if (within(from)) return (void)win::SetFocus(win::GetDlgItem(dialog, to));
  if (within(kColumn2)) return CmInsert();
  const win::HWND links = win::GetDlgItem(dialog, kLinks);
  const int empty = Links().Count();
  // The empty entry is removed before the transfer so that the caller receives only real links.
  win::SendMessage(links, win::LB_DELETESTRING, win::WPARAM(empty));
  TDialog::CmOk();
  // A refusal keeps the dialog open: the empty entry is put back.
  if (win::IsWindow(dialog) && !win::DialogEnded(dialog))
    win::SendMessage(links, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(""));
}

}  // namespace dataviews
