// The sort order dialog (see sortdlg.h).
#include "runtime/dataviews/sortdlg.h"

#include <cstring>

#include "engine/interface/include/zetcore.h"
#include "platform/controls/controls.h"
#include "platform/win/backend.h"
#include "runtime/services/exprdlg.h"
#include "runtime/toolkit/kxutil.h"

namespace dataviews {

namespace {

// The control ids of the sort order editor. kFileName may be missing from a resource and is looked
// up before use.
constexpr int kFileName = 200, kList = 201, kInsert = 203, kDelete = 204, kReplace = 205, kColumn = 206,
              kLength = 207, kAssistant = 208;
constexpr uint32_t kCreateCaption = 51000, kAddCaption = 51001, kNoColumn = 51002, kComputedAlone = 51003,
                   kEmptyList = 51004, kBadLength = 51006, kTooLong = 51007, kNotAllowed = 51008,
                   kAssistantCaption = 53621;
// The text limits are these values - 1: 8 characters for the file name and 3 for the length.
constexpr int kFileNameLimit = 9, kLengthLimit = 4;
constexpr size_t kColumnMax = 256, kLengthMax = 3;

}  // namespace

// Splits at the first colon outside quotes: "Name:10" gives Name and 10; text without a colon
// gives the whole text and an empty length.
TComponentParts SplitComponent(const std::string& component) {
  const size_t colon = FindOutsideQuotes(component, ":");
  if (colon == std::string::npos) return {component, ""};
  return {component.substr(0, colon), component.substr(colon + 1)};
}

TChecked CheckComponent(int32_t relation, const TComponentList& list, bool replace, const std::string& column,
                        const std::string& length, bool& computed) {
  if (column.empty()) return TChecked::Refused(kNoColumn, kAddCaption, kColumn);
  uint16_t kind = 0;
  uint32_t low = 0, high = 0;
  // Analysed against the table itself, not whatever table is current.
  const int32_t cursor = ZetTableCreate(relation);
  const int32_t analysed = ZetAnalizeExpression(cursor > 0 ? cursor : 0, column.c_str(), &kind, &low, &high);
  if (cursor > 0) ZetTableDelete(cursor);
  if (analysed != 0) return TChecked::EngineRefused(kAddCaption, kColumn);
  // An expression kind of 2 or more counts as computed.
  computed = kind >= 2;
  const int real = int(list.entries.size());
  const bool replacing = replace && list.selected < real;
  const bool alone = replacing && real == 1;
  // A computed component must stand alone. A computed one is refused when any other real entry
  // would remain, and a plain one is refused while the list is computed, unless it replaces the
  // only entry.
  if ((!computed && list.computed && !alone) || (computed && real > (replacing ? 1 : 0)))
    return TChecked::Refused(kComputedAlone, kAddCaption, kColumn);
  std::string component = column;
  if (!length.empty()) {
    int32_t value = 0;
    int error = 0;
    // Only the first three characters are parsed. The value must be 1..255, so Name with 10
    // becomes Name:10.
    kxutil::StrToInt(length.substr(0, kLengthMax).c_str(), &value, &error);
    if (error != 0 || value < 1 || value > 255) return TChecked::Refused(kBadLength, kAddCaption, kLength);
    component += ":" + length.substr(0, kLengthMax);
  }
  // A column typed as Name: with no length becomes Name.
  if (!component.empty() && component.back() == ':') component.pop_back();
  // The component alone, and the list joined by the 2-character ", " with the component put in,
  // must both stay within kDescriptionMax.
  if (component.size() > kDescriptionMax ||
      JoinedLength(EntriesWith(list.entries, list.selected, replacing, component), 2) > kDescriptionMax)
    return TChecked::Refused(kTooLong, kAddCaption, kColumn);
  // The engine then checks the component on its own as an index description for the relation.
  if (ZetCheckIndexDescription(relation, component.c_str()) != 0) return TChecked::EngineRefused(kNotAllowed, kColumn);
  return {component, std::nullopt};
}

// The components are joined by ", ". Empty lists, joined text over kDescriptionMax and anything
// the engine refuses are all rejected, in that order.
TChecked BuildSortDescription(int32_t relation, const std::vector<std::string>& components) {
  if (components.empty()) return TChecked::Refused(kEmptyList, kCreateCaption, kColumn);
  const std::string description = JoinTexts(components, ", ");
  if (description.size() > kDescriptionMax) return TChecked::Refused(kTooLong, kCreateCaption, kList);
  if (ZetCheckIndexDescription(relation, description.c_str()) != 0)
    return TChecked::EngineRefused(kCreateCaption, kList);
  return {description, std::nullopt};
}

// --- the editor ---

TIndexDescriptionDlg::TIndexDescriptionDlg(fw::TWindow* parent, const char* caption, int resource,
                                           int32_t relation)
    : kxdlg::TCenteredDlg(parent, resource, caption, uint32_t(resource)), Relation(relation) {}

// Each call makes a fresh view over the component list box.
TEntryList TIndexDescriptionDlg::Components() const { return TEntryList(win::GetDlgItem(GetHandle(), kList)); }

void TIndexDescriptionDlg::SetupWindow() {
  kxdlg::TCenteredDlg::SetupWindow();
  const win::HWND dialog = GetHandle();
  if (const win::HWND file = win::GetDlgItem(dialog, kFileName))
    win::SendMessage(file, win::EM_LIMITTEXT, kFileNameLimit - 1);
  // The columns are read from a temporary cursor that is made the primary table and moved to its
  // first record, then deleted. If it cannot be created, the column combo stays empty.
  const int32_t cursor = ZetTableCreate(Relation);
  if (cursor > 0) {
    ZetSetPrimaryTable(cursor);
    ZetTableFirst(cursor);
    SetComboEntries(win::GetDlgItem(dialog, kColumn), CursorColumns(cursor));
    ZetTableDelete(cursor);
  }
  win::SendDlgItemMessage(dialog, kLength, win::EM_LIMITTEXT, kLengthLimit - 1);
  // The list is emptied before the editing fields are shown from it.
  Components().Reset({});
  ShowComponent();
}

bool TIndexDescriptionDlg::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnCommand<win::IDOK, &TIndexDescriptionDlg::CmOk>(),
      fw::OnCommand<kAssistant, &TIndexDescriptionDlg::CmAssistant>(),
      fw::OnCommand<kInsert, &TIndexDescriptionDlg::CmInsert>(),
      fw::OnCommand<kReplace, &TIndexDescriptionDlg::CmReplace>(),
      fw::OnCommand<kDelete, &TIndexDescriptionDlg::CmDelete>(),
      fw::OnNotify<kList, win::LBN_SELCHANGE, &TIndexDescriptionDlg::EvComponentChanged>()};
  return table.Search(e) || kxdlg::TCenteredDlg::Find(e);
}

void TIndexDescriptionDlg::CmAssistant() {
  // The relation name is read into a 41-byte buffer with size - 1.
  char table[41] = {};
  ZetRltnGetName(Relation, table, sizeof table - 1, 0);
  if (RunAssistant(*this, kColumn, kAssistantCaption, table, shell::kCheckExpression))
    win::SetFocus(win::GetDlgItem(GetHandle(), kColumn));
}

void TIndexDescriptionDlg::Put(bool replace) {
  const win::HWND dialog = GetHandle();
  TEntryList list = Components();
  // Entries, selection and the current Computed flag are snapshotted together before the check.
  const TComponentList state{list.Entries(), list.Selected(), Computed};
  const bool replacing = replace && list.RealSelected();
  bool computed = false;
  const TChecked checked = CheckComponent(Relation, state, replacing, ItemText(dialog, kColumn, kColumnMax),
                                          win::GetDlgItemText(dialog, kLength), computed);
  // A refusal leaves both the list and Computed as they were.
  if (checked.refusal) return ShowRefusal(*this, *checked.refusal);
  // After an insert the entry behind it is selected, so inserts append.
  list.Put(state.selected, replacing, checked.text);
  if (!replacing) list.Select(state.selected + 1);
  win::SetFocus(win::GetDlgItem(dialog, replacing ? kList : kColumn));
  // Computed follows the component just put, so replacing the only computed entry with a plain one
  // clears it.
  Computed = computed;
  ShowComponent();
}

void TIndexDescriptionDlg::CmInsert() { Put(false); }

void TIndexDescriptionDlg::CmReplace() { Put(true); }

void TIndexDescriptionDlg::CmDelete() {
  TEntryList list = Components();
  if (list.DeleteSelected() < 0) return;
  // Computed is cleared once Count() reaches 0.
  if (list.Count() == 0) Computed = false;
  ShowComponent();
}

void TIndexDescriptionDlg::EvComponentChanged() {
  // Beeps on every selection change before showing the component.
  win::MessageBeep(0);
  ShowComponent();
}

void TIndexDescriptionDlg::ShowComponent() {
  const win::HWND dialog = GetHandle();
  const TEntryList list = Components();
  // Only a real entry fills the column and length; the Delete button is enabled for it alone.
  if (list.RealSelected()) {
    const TComponentParts parts = SplitComponent(ListText(win::GetDlgItem(dialog, kList), list.Selected()));
    win::SetDlgItemText(dialog, kColumn, parts.column);
    win::SetDlgItemText(dialog, kLength, parts.length);
  }
  win::EnableWindow(win::GetDlgItem(dialog, kDelete), list.RealSelected());
}

void TIndexDescriptionDlg::CmOk() {
  const win::HWND dialog = GetHandle();
  const win::HWND focus = win::GetFocus();
  const win::HWND column = win::GetDlgItem(dialog, kColumn);
  // Enter in the column combo, any child of it, or the length edit inserts the component and keeps
  // focus on the column instead of closing.
  if (focus == column || win::IsChild(column, focus) || focus == win::GetDlgItem(dialog, kLength)) {
    CmInsert();
    win::SetFocus(column);
    return;
  }
  TDialog::CmOk();
}

// --- the dialog on 11006 ---

TSortOrderDlg::TSortOrderDlg(fw::TWindow* parent, const char* caption, int32_t relation)
    : TIndexDescriptionDlg(parent, caption, kResource, relation) {
  // Transfer out hands over the text that BuildSortDescription builds from the entries; no
  // transfer-in function is given.
  new TTextListBox(this, kList, kDescriptionMax + 1,
                   [this] { return BuildSortDescription(Relation, Components().Entries()).text; });
  new kxctl::TBitmapButton(this, kInsert, kInsertBitmap);
  new kxctl::TBitmapButton(this, kDelete, kDeleteBitmap);
  new kxctl::TBitmapButton(this, kReplace, kReplaceBitmap);
}

bool TSortOrderDlg::CanClose() {
  if (!TIndexDescriptionDlg::CanClose()) return false;
  // The whole description is built and checked again before closing, and a refusal keeps the
  // dialog open.
  const TChecked checked = BuildSortDescription(Relation, Components().Entries());
  if (!checked.refusal) return true;
  ShowRefusal(*this, *checked.refusal);
  return false;
}

}  // namespace dataviews
