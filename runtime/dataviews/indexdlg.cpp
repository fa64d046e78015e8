// The index definition dialogs and the index manager (see indexdlg.h).
#include "runtime/dataviews/indexdlg.h"

#include <algorithm>
#include <cstring>

#include "engine/interface/include/zetcore.h"
#include "platform/collate.h"
#include "platform/controls/controls.h"
#include "platform/dialogs/provider.h"
#include "runtime/services/exprdlg.h"
#include "runtime/services/inputdlg.h"
#include "runtime/services/listboxes.h"
#include "runtime/services/zeterror.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxdlgs20.h"
#include "runtime/toolkit/kxnumedit.h"
#include "runtime/toolkit/kxprogress.h"

namespace dataviews {

namespace {

// The column index dialog.
constexpr int kColumns = 200, kStructure = 202, kAdd = 210, kRemove = 211, kRemoveAll = 212, kLength = 220,
              kAscending = 221, kDescending = 222, kUp = 230, kDown = 231, kUnique = 240;
// The direction texts appended to each level entry in the structure list.
constexpr uint32_t kAscendingText = 53630, kDescendingText = 53631;
// Column types left out of the columns offered to an index, passed to RelationColumns.
constexpr uint16_t kLeftOutTypes[] = {7, 11, 12};
// The range of the length edit; EvLengthChanged also accepts 0 (kLengthMin - 1), which means no
// length.
constexpr int16_t kLengthMin = 1, kLengthMax = 99;
// The computed index dialog.
constexpr int kExpression = 200, kAssistant = 210;
constexpr uint32_t kAssistantCaption = 53620, kNotAllowed = 51008;
// The manager.
constexpr int kIndexList = 200, kDeleteIndex = 210, kRebuildIndex = 211, kNewIndex = 212, kRebuildAll = 213,
              kNewComputed = 215;
// kMayChangeIndexes is tested as a bit of the table's open mode in SetupWindow.
constexpr uint16_t kListOptions = 0x403, kMayChangeIndexes = 8;
constexpr uint32_t kManagerCaption = 53934, kCreateCaption = 53623, kNotUnique = 53624, kNoFileName = 53632,
                   kFileNamePrompt = 53927, kNewCaption = 53634, kNewComputedCaption = 53635,
                   kDeleteCaption = 53928, kDeleteQuestion = 53929, kRebuildAllCaption = 53930,
                   kRebuildAllQuestion = 53931, kRebuildCaption = 53932;
// Limits: the index description, an index name taken from the list, and index file names of 40 or
// 8 characters depending on the relation's version.
constexpr size_t kDescriptionMax = 255, kIndexNameMax = 44, kLongFileName = 40, kShortFileName = 8;
// ZetRltnCreateIndex: asked unique, built over duplicates.
constexpr int32_t kBuiltNotUnique = 1;
constexpr uint16_t kOkCancelExclamation = 0x31, kOkCancelQuestion = 0x21, kInformation = 0x40;

// The constructor's sort and the upper_bound in Offer both use this one ordering (Collate with its
// third argument true), which keeps the offered list sorted as columns come and go.
bool ColumnBefore(const std::string& a, const std::string& b) { return platform::Collate(a, b, true) < 0; }

// A string of the program with its "%s" replaced by the value.
std::string WithName(uint32_t id, const std::string& value) {
  // Only the first "%s" is replaced; a text without one comes back unchanged.
  std::string text = kxapp::LoadText(id);
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

// Example: NAME descending without a length, then CITY with length 5, gives "-$NAME,$CITY:5". The
// result is cut to kDescriptionMax characters.
std::string IndexLevelsDescription(const std::vector<TIndexLevel>& levels) {
  std::string description;
  for (size_t i = 0; i < levels.size(); ++i) {
    if (i) description += ",";
    if (levels[i].descending) description += "-";
    description += "$" + levels[i].column;
    if (levels[i].length > 0) description += ":" + std::to_string(levels[i].length);
  }
  return description.substr(0, kDescriptionMax);
}

// Example: position 2, column CITY, length 5, ascending gives "2. CITY:5," followed by the
// ascending text; the entry is cut to 255 characters.
std::string LevelEntryText(int position, const TIndexLevel& level, const std::string& ascending,
                           const std::string& descending) {
  std::string text = std::to_string(position) + ". " + level.column;
  if (level.length > 0) text += ":" + std::to_string(level.length);
  text += "," + (level.descending ? descending : ascending);
  return text.substr(0, 255);
}

std::string EngineIndexDescription(const std::string& description) {
  // A description starting with "(" is a computed expression and passes unchanged.
  if (!description.empty() && description[0] == '(') return description;
  std::string engine;
  // Each comma-separated part loses the "$" that follows an optional "-" or "+": "-$NAME,$CITY:5"
  // becomes "-NAME,CITY:5". The condition start <= size runs the loop once past the last comma, so
  // "" stays "" and "A," stays "A,".
  for (size_t start = 0; start <= description.size();) {
    const size_t end = std::min(description.find(',', start), description.size());
    std::string part = description.substr(start, end - start);
    const size_t mark = !part.empty() && (part[0] == '-' || part[0] == '+') ? 1 : 0;
    if (part.size() > mark && part[mark] == '$') part.erase(mark, 1);
    // The comma goes back before every part except the first.
    engine += (start ? "," : "") + part;
    start = end + 1;
  }
  return engine;
}

size_t IndexFileNameLimit(int32_t relation) {
  // A cursor is made only to read the relation's version and is deleted at once; when no cursor
  // can be made, version 0 picks the 8-character limit.
  const int32_t cursor = ZetTableCreate(relation);
  const int32_t version = cursor > 0 ? ZetTableGetRltnVersion(cursor) : 0;
  if (cursor > 0) ZetTableDelete(cursor);
  return version < 2 ? kShortFileName : kLongFileName;
}

// --- the two lists ---

TIndexLevels::TIndexLevels(std::vector<std::string> offered) : columns(std::move(offered)) {
  // The offered columns are sorted once, and all_ keeps the full sorted list for RemoveAll; column
  // is -1 when nothing is offered.
  std::stable_sort(columns.begin(), columns.end(), ColumnBefore);
  all_ = columns;
  column = columns.empty() ? -1 : 0;
}

void TIndexLevels::Add() {
  // Nothing happens without a valid column selection or for an empty column name.
  if (column < 0 || column >= int(columns.size()) || columns[size_t(column)].empty()) return;
  // The level index is clamped, so the new level goes before the selected one, or at the end when
  // the selection lies past the last level.
  level = std::clamp(level, 0, int(levels.size()));
  // A new level starts with both of its other fields 0, that is ascending and without a length.
  levels.insert(levels.begin() + level, TIndexLevel{columns[size_t(column)], 0, 0});
  // Advancing the level makes the next Add insert after this one, so adding A and then B gives
  // A,B.
  ++level;
  columns.erase(columns.begin() + column);
  // The column selection stays at the same position, moves to the new last column when the last
  // one was taken, and becomes -1 when no columns remain.
  column = std::min(column, int(columns.size()) - 1);
}

void TIndexLevels::Offer(const std::string& name) {
  // Inserting after any equal names keeps the list sorted and selects the column just returned.
  const auto at = std::upper_bound(columns.begin(), columns.end(), name, ColumnBefore);
  column = int(columns.insert(at, name) - columns.begin());
}

void TIndexLevels::Remove() {
  if (level < 0 || level >= int(levels.size())) return;
  // The level's column goes back into the offer before the level is erased.
  Offer(levels[size_t(level)].column);
  levels.erase(levels.begin() + level);
  // Removing the last level selects the one before it; removing the only level leaves level 0.
  if (level == int(levels.size()) && level > 0) --level;
}

void TIndexLevels::RemoveAll() {
  levels.clear();
  // The offer returns to every column, in sorted order.
  columns = all_;
  column = columns.empty() ? -1 : 0;
  level = 0;
}

void TIndexLevels::MoveUp() {
  // Does nothing for the first level or for a selection past the end; the moved level stays
  // selected.
  if (level < 1 || level >= int(levels.size())) return;
  std::swap(levels[size_t(level)], levels[size_t(level - 1)]);
  --level;
}

void TIndexLevels::MoveDown() {
  // Does nothing for the last level or for a selection past the end; the moved level stays
  // selected.
  if (level < 0 || level + 1 >= int(levels.size())) return;
  std::swap(levels[size_t(level)], levels[size_t(level + 1)]);
  ++level;
}

// --- the column index dialog ---

TIndexDlg::TIndexDlg(fw::TWindow* parent, const char* caption, int32_t relation)
    : kxdlg::TCenteredDlg(parent, kResource, caption, kResource),
      Relation(relation),
      Levels(RelationColumns(relation, {std::begin(kLeftOutTypes), std::end(kLeftOutTypes)}).value_or(
          std::vector<std::string>{})) {
  // The structure list is given a function that builds the description from the current levels.
  new TTextListBox(this, kStructure, kDescriptionMax + 1, [this] { return IndexLevelsDescription(Levels.levels); });
  (new fw::TCheckBox(this, kUnique))->EnableTransfer();
  // The length edit takes 1-99 and stays out of the transfer; its value reaches the levels only
  // through EvLengthChanged.
  length_ = new kxnum::TIntEdit(this, kLength, kLengthMin, kLengthMax, true);
  length_->EnableTransfer(false);
  constexpr std::pair<int, int> kButtons[] = {
      {kAdd, kInsertBitmap}, {kRemove, kDeleteBitmap}, {kRemoveAll, kDeleteAllBitmap}, {kUp, kUpBitmap},
      {kDown, kDownBitmap}};
  for (const auto& [id, bitmap] : kButtons) new kxctl::TBitmapButton(this, id, bitmap);
}

void TIndexDlg::SetupWindow() {
  kxdlg::TCenteredDlg::SetupWindow();
  ShowLevels();
}

bool TIndexDlg::Find(fw::TEventInfo& e) {
  // A double click on a column adds it; a double click on a level moves it up.
  static const fw::TResponseTable table{
      fw::OnCommand<kAdd, &TIndexDlg::CmAdd>(),
      fw::OnNotify<kColumns, win::LBN_DBLCLK, &TIndexDlg::CmAdd>(),
      fw::OnCommand<kRemove, &TIndexDlg::CmRemove>(),
      fw::OnCommand<kRemoveAll, &TIndexDlg::CmRemoveAll>(),
      fw::OnCommand<kUp, &TIndexDlg::CmUp>(),
      fw::OnNotify<kStructure, win::LBN_DBLCLK, &TIndexDlg::CmUp>(),
      fw::OnCommand<kDown, &TIndexDlg::CmDown>(),
      fw::OnNotify<kStructure, win::LBN_SELCHANGE, &TIndexDlg::EvLevelChanged>(),
      fw::OnNotify<kLength, win::EN_CHANGE, &TIndexDlg::EvLengthChanged>(),
      fw::OnNotify<kAscending, win::BN_CLICKED, &TIndexDlg::EvDirectionChanged>(),
      fw::OnNotify<kDescending, win::BN_CLICKED, &TIndexDlg::EvDirectionChanged>()};
  return table.Search(e) || kxdlg::TCenteredDlg::Find(e);
}

void TIndexDlg::ReadSelections() {
  const win::HWND dialog = GetHandle();
  // column may be -1 (LB_ERR), which Add rejects. level is clamped at 0 only, so a level equal to
  // the count means no real level, which ShowSelectedLevel and the edit handlers test for.
  Levels.column = int(win::SendDlgItemMessage(dialog, kColumns, win::LB_GETCURSEL));
  Levels.level = std::max(0, int(win::SendDlgItemMessage(dialog, kStructure, win::LB_GETCURSEL)));
}

// Both lists are rebuilt from Levels each time, and then the controls for the selected level are
// set.
void TIndexDlg::ShowLevels() {
  const win::HWND dialog = GetHandle();
  const win::HWND columns = win::GetDlgItem(dialog, kColumns);
  win::SendMessage(columns, win::LB_RESETCONTENT);
  for (const std::string& c : Levels.columns)
    win::SendMessage(columns, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(c.c_str()));
  win::SendMessage(columns, win::LB_SETCURSEL, win::WPARAM(Levels.column));
  const std::string ascending = kxapp::LoadText(kAscendingText), descending = kxapp::LoadText(kDescendingText);
  std::vector<std::string> entries;
  for (size_t i = 0; i < Levels.levels.size(); ++i)
    entries.push_back(LevelEntryText(int(i + 1), Levels.levels[i], ascending, descending));
  TEntryList structure(win::GetDlgItem(dialog, kStructure));
  structure.Reset(entries);
  structure.Select(Levels.level);
  ShowSelectedLevel();
}

void TIndexDlg::ShowSelectedLevel() {
  const win::HWND dialog = GetHandle();
  // real is false when the selection lies past the last level; the length edit is then emptied and
  // the length and direction controls disabled.
  const bool real = Levels.level < int(Levels.levels.size());
  // showing_ keeps EvLengthChanged from writing back the text set here, which would otherwise
  // rebuild the lists from inside ShowLevels.
  showing_ = true;
  win::SetDlgItemText(dialog, kLength,
                      real && Levels.levels[size_t(Levels.level)].length > 0
                          ? std::to_string(Levels.levels[size_t(Levels.level)].length)
                          : std::string());
  showing_ = false;
  const bool descending = real && Levels.levels[size_t(Levels.level)].descending;
  win::CheckDlgButton(dialog, kAscending, real && !descending);
  win::CheckDlgButton(dialog, kDescending, descending);
  for (const int id : {kLength, kAscending, kDescending}) win::EnableWindow(win::GetDlgItem(dialog, id), real);
}

void TIndexDlg::Apply(void (TIndexLevels::*step)()) {
  // Each command works on the selections as the lists show them now, and both lists are rebuilt
  // after the step.
  ReadSelections();
  (Levels.*step)();
  ShowLevels();
}

void TIndexDlg::CmAdd() { Apply(&TIndexLevels::Add); }

void TIndexDlg::CmRemove() { Apply(&TIndexLevels::Remove); }

void TIndexDlg::CmRemoveAll() { Apply(&TIndexLevels::RemoveAll); }

void TIndexDlg::CmUp() { Apply(&TIndexLevels::MoveUp); }

void TIndexDlg::CmDown() { Apply(&TIndexLevels::MoveDown); }

void TIndexDlg::EvLevelChanged() {
  ReadSelections();
  ShowSelectedLevel();
}

void TIndexDlg::EvLengthChanged() {
  if (showing_) return;
  ReadSelections();
  if (Levels.level >= int(Levels.levels.size())) return;
  const int32_t value = length_->GetValue();
  // 0 is accepted as no length, while values outside 0-99 are ignored and the level keeps its
  // length. Example: typing 12 sets length 12, and the level's line shows ":12".
  if (value < kLengthMin - 1 || value > kLengthMax) return;
  Levels.levels[size_t(Levels.level)].length = int16_t(std::max(0, value));
  // The rebuild sets the edit's text under showing_, so it does not come back here.
  ShowLevels();
}

void TIndexDlg::EvDirectionChanged() {
  ReadSelections();
  if (Levels.level >= int(Levels.levels.size())) return;
  // The descending button alone decides; ascending is its absence.
  Levels.levels[size_t(Levels.level)].descending =
      win::IsDlgButtonChecked(GetHandle(), kDescending) == win::BST_CHECKED ? 1 : 0;
  ShowLevels();
}

// --- the computed index dialog ---

TCalculatedIndexDlg::TCalculatedIndexDlg(fw::TWindow* parent, const char* caption, int32_t relation)
    : kxdlg::TCenteredDlg(parent, kResource, caption, kResource), Relation(relation) {
  (new fw::TEdit(this, kExpression, 256))->EnableTransfer();
  (new fw::TCheckBox(this, kUnique))->EnableTransfer();
}

bool TCalculatedIndexDlg::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnCommand<kAssistant, &TCalculatedIndexDlg::CmAssistant>()};
  return table.Search(e) || kxdlg::TCenteredDlg::Find(e);
}

void TCalculatedIndexDlg::CmAssistant() {
  RunAssistant(*this, kExpression, kAssistantCaption, "", shell::kCheckExpression);
}

bool TCalculatedIndexDlg::CanClose() {
  // After the base check, the expression is checked wrapped in parentheses, the same form
  // CmNewComputed later passes to CreateIndex.
  if (!kxdlg::TCenteredDlg::CanClose()) return false;
  const std::string description = "(" + win::GetDlgItemText(GetHandle(), kExpression) + ")";
  if (ZetCheckIndexDescription(Relation, description.c_str()) == 0) return true;
  ShowRefusal(*this, TRefusal{0, kNotAllowed, kExpression});
  return false;
}

// --- the manager ---

TZetIndexWindow::TZetIndexWindow(fw::TWindow* parent, int resource, const TIndexedTable& table)
    : kxdlg::TCenteredDlg(parent, resource, kxapp::LoadText(kManagerCaption).c_str(), uint32_t(resource)),
      Table(table) {
  list_ = new shell::TSortOrderListbox(this, kIndexList, kListOptions, table.relation);
}

void TZetIndexWindow::SetupWindow() {
  kxdlg::TCenteredDlg::SetupWindow();
  // Without the open-mode bit, new, new computed and delete are disabled, and only the rebuild
  // commands stay usable.
  if (!(Table.openMode & kMayChangeIndexes))
    for (const int id : {kNewIndex, kNewComputed, kDeleteIndex}) win::EnableWindow(win::GetDlgItem(GetHandle(), id), false);
}

bool TZetIndexWindow::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnCommand<kNewIndex, &TZetIndexWindow::CmNew>(),
      fw::OnCommand<kNewComputed, &TZetIndexWindow::CmNewComputed>(),
      fw::OnCommand<kDeleteIndex, &TZetIndexWindow::CmDelete>(),
      fw::OnCommand<kRebuildIndex, &TZetIndexWindow::CmRebuild>(),
      fw::OnCommand<kRebuildAll, &TZetIndexWindow::CmRebuildAll>()};
  return table.Search(e) || kxdlg::TCenteredDlg::Find(e);
}

std::string TZetIndexWindow::SelectedIndex() const {
  std::string key;
  // Empty when nothing is selected; a selected key is cut to kIndexNameMax characters.
  if (!list_->GetSelection(key)) return {};
  return key.substr(0, kIndexNameMax);
}

void TZetIndexWindow::Refill() {
  list_->ClearList();
  list_->Fill();
  // After any change the list is refilled and its first entry selected.
  list_->SetSelIndex(0);
}

void TZetIndexWindow::CmNew() {
  TIndexRecord record;
  TIndexDlg dialog(this, kxapp::LoadText(kNewCaption).c_str(), Table.relation);
  dialog.SetTransferBuffer(&record, sizeof record);
  // The dialog transfers into record, and CreateIndex gets its description text and unique check.
  if (dialog.Execute() == win::IDOK) CreateIndex(record.text, record.unique != 0);
}

void TZetIndexWindow::CmNewComputed() {
  TIndexRecord record;
  TCalculatedIndexDlg dialog(this, kxapp::LoadText(kNewComputedCaption).c_str(), Table.relation);
  dialog.SetTransferBuffer(&record, sizeof record);
  // The expression is wrapped in parentheses, which EngineIndexDescription passes unchanged.
  if (dialog.Execute() == win::IDOK) CreateIndex("(" + std::string(record.text) + ")", record.unique != 0);
}

void TZetIndexWindow::CreateIndex(const std::string& description, bool unique) {
  // An empty description creates nothing and asks for no file name.
  if (description.empty()) return;
  const size_t limit = IndexFileNameLimit(Table.relation);
  const std::string caption = kxapp::LoadText(kCreateCaption);
  const std::string prompt = kxapp::LoadText(kFileNamePrompt);
  std::vector<char> name(limit + 1);
  for (;;) {
    // The buffer is cleared before every ask, so a refused name is not offered again.
    std::fill(name.begin(), name.end(), 0);
    kxdlg::TInputStringDlg ask(this, caption.c_str(), prompt.c_str(), name.data(), int16_t(limit), 0);
    if (ask.Execute() != win::IDOK) return;
    if (name[0] == 0) {
      // Cancel under the warning ends the command; OK asks again.
      if (kxapp::AppMessageBox(GetHandle(), kNoFileName, kCreateCaption, kOkCancelExclamation, 0) != win::IDOK)
        return;
      continue;
    }
    // The loop ends only with a name that ConfirmValidFileName accepts; otherwise the name is
    // asked for again.
    if (shell::ConfirmValidFileName(GetHandle(), name.data(), caption.c_str())) break;
  }
  int32_t result = 0;
  {
    // The progress dialog lives only inside this block, so it is destroyed before any message
    // about the result.
    kxdlg::TProgressDlg progress(this, caption.c_str(), true, false);
    progress.Create();
    progress.UpdateWindow();
    result = ZetRltnCreateIndex(Table.relation, name.data(), EngineIndexDescription(description).c_str(), unique ? 1 : 0,
                                kxprogress::ProgressCallback);
  }
  if (result == 0) return Refill();
  // With kBuiltNotUnique, the file built under the name plus ".IND" is deleted; with -26, nothing
  // is deleted. Both results show the not-unique notice and leave the list as it was.
  if (result == kBuiltNotUnique || result == -26) {
    // Unique entries were asked for: an index the engine built without them
    // is not the one asked for and goes again.
    if (result == kBuiltNotUnique) ZetRltnDeleteIndex(Table.relation, (std::string(name.data()) + ".IND").c_str());
    kxapp::AppMessageBox(GetHandle(), kNotUnique, kCreateCaption, kInformation, 0);
    return;
  }
  // Any other failure is shown in the engine's expression error dialog.
  shell::TZetExprErrDlg(this, caption.c_str()).Execute();
}

void TZetIndexWindow::CmDelete() {
  const std::string index = SelectedIndex();
  if (index.empty()) return;
  // The question names the index through its "%s"; anything but OK leaves the index in place.
  if (kxapp::AppMessageBox(GetHandle(), WithName(kDeleteQuestion, index).c_str(), kDeleteCaption,
                           kOkCancelQuestion, 0) != win::IDOK)
    return;
  // Only a successful delete refills the list; a failure shows the engine's error under the delete
  // caption.
  if (ZetRltnDeleteIndex(Table.relation, index.c_str()) == 0) return Refill();
  shell::ShowZetError(GetHandle(), kxapp::LoadText(kDeleteCaption).c_str());
}

void TZetIndexWindow::Rebuild(const char* index, uint32_t caption) {
  // A null index rebuilds every index, as CmRebuildAll asks. The window is disabled only while the
  // engine runs.
  const std::string text = kxapp::LoadText(caption);
  int32_t result = 0;
  {
    kxdlg::TProgressDlg progress(this, text.c_str(), true, false);
    progress.Create();
    win::EnableWindow(GetHandle(), false);
    result = ZetRltnRefreshIndex(Table.relation, index, kxprogress::ProgressCallback);
    win::EnableWindow(GetHandle(), true);
  }
  // Only negative results are reported as errors; any other result ends silently.
  if (result < 0) shell::ShowZetError(GetHandle(), text.c_str());
}

void TZetIndexWindow::CmRebuild() {
  const std::string index = SelectedIndex();
  if (!index.empty()) Rebuild(index.c_str(), kRebuildCaption);
}

void TZetIndexWindow::CmRebuildAll() {
  // The question names the table through its "%s"; on OK every index of the relation is rebuilt.
  if (kxapp::AppMessageBox(GetHandle(), WithName(kRebuildAllQuestion, Table.name).c_str(), kRebuildAllCaption,
                           kOkCancelQuestion, 0) == win::IDOK)
    Rebuild(nullptr, kRebuildAllCaption);
}

}  // namespace dataviews
