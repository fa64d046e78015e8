// The search, keyword search and replace dialogs (see searchdlg.h).
#include "runtime/dataviews/searchdlg.h"

#include <cstring>

#include "engine/interface/include/zetcore.h"
#include "platform/controls/controls.h"
#include "runtime/services/exprdlg.h"
#include "runtime/toolkit/kxapp.h"

namespace dataviews {

namespace {

// The search dialog.
constexpr int kCondition = 200, kConditionAssistant = 201, kFirstAction = 202, kDirectEntry = 106;
// Row 1 has no connector, so its entry is 0: SetupWindow fills connector combos only for rows 2
// and 3, and the CB_SETCURSEL loop skips the id 0.
constexpr int kConnectors[] = {0, 310, 320}, kFields[] = {301, 311, 321}, kComparisons[] = {302, 312, 322},
              kValues[] = {303, 313, 323};
// Find treats an edit or combo change from any control id in 301..323 as a row change, which takes
// in every row's field, comparison and value and the connectors 310 and 320.
constexpr int kFirstRowControl = 301, kLastRowControl = 323;
constexpr uint32_t kSearchCaption = 53933, kConditionError = 53905, kConditionCaption = 53906;
constexpr uint32_t kConnectorTexts[] = {53907, 53908};
// The comparison combo lists an empty entry, then these loaded texts, then the six signs below, in
// that order.
constexpr uint32_t kComparisonTexts[] = {53909, 53910, 53911, 53912, 53914, 53916, 53917};
constexpr const char* kComparisonSigns[] = {"<", "<=", "=", ">=", ">", "<>"};
// Names are read with size - 1, so each buffer keeps at least one terminating zero after up to 40
// characters.
constexpr size_t kRelationNameSize = 41;

// The keyword search.
constexpr int kKeywordTables = 101, kFirstKeyword = 103, kQuery = 107;
constexpr uint32_t kFulltextCaption = 53935;

// The replace dialog.
constexpr int kRuleField = 210, kFormulaAssistant = 211, kFormula = 212, kRuleList = 213, kInsertRule = 214,
              kChangeRule = 215, kDeleteRule = 216, kTransaction = 217;
constexpr uint32_t kReplaceCaption = 53919, kNoRule = 53918, kFormulaCaption = 53920, kNoField = 53921,
                   kRuleCaption = 53922, kNoFormula = 53923, kRuleError = 53924, kRulesTooLong = 53925;
// A rule is field + kAssign + formula, and SplitRule looks for exactly these four characters, so
// the two must stay in step.
constexpr const char* kAssign = " := ";

void EnableItems(win::HWND dialog, std::initializer_list<int> ids, bool enable) {
  for (const int id : ids) win::EnableWindow(win::GetDlgItem(dialog, id), enable);
}

// The text of a combo box's selected entry.
std::string ComboSelection(win::HWND dialog, int id) {
  const win::HWND combo = win::GetDlgItem(dialog, id);
  // Reads the combo's current selection index and takes that entry's text through ComboText.
  return ComboText(combo, int(win::SendMessage(combo, win::CB_GETCURSEL)));
}

// A row's value as it enters the condition (rule 1).
std::string ConditionValue(const TConditionRow& row) {
  // Only a non-empty value of a text field is quoted; a value that already begins with either
  // quote is used as it stands.
  const std::string& v = row.value;
  if (!row.text || v.empty() || v[0] == '"' || v[0] == '\'') return v;
  // Double quotes are preferred: Berlin becomes "Berlin", while a"b, which holds a double quote,
  // becomes 'a"b'.
  const char quote = v.find('"') == std::string::npos ? '"' : '\'';
  // A value holding both kinds of quote (a"b'c) cannot be wrapped in either and is returned
  // unquoted.
  if (quote == '\'' && v.find('\'') != std::string::npos) return v;
  return quote + v + quote;
}

}  // namespace

// Each non-empty part is followed by one space and the value comes last. With row 1 = Name, =,
// Berlin (text) and row 2 = connector X, Age, >, 30, the result is $Name = "Berlin" X $Age > 30.
std::string ComposeCondition(const std::array<TConditionRow, 3>& rows) {
  std::string condition;
  for (size_t i = 0; i < rows.size(); ++i) {
    const TConditionRow& row = rows[i];
    // Row 1's connector is ignored even if set, so a condition never begins with a connector.
    if (i > 0 && !row.connector.empty()) condition += " " + row.connector + " ";
    if (!row.field.empty()) condition += "$" + row.field + " ";
    if (!row.comparison.empty()) condition += row.comparison + " ";
    condition += ConditionValue(row);
  }
  // Cut to 255 characters, so the condition and its terminating zero fit the 256-byte condition
  // buffer.
  return condition.substr(0, kConditionSize - 1);
}

// Empty keywords are dropped and the rest are cut to 40 characters, so keywords a, empty, b give
// the query a+b.
std::string JoinKeywords(const std::vector<std::string>& keywords) {
  std::vector<std::string> given;
  for (const std::string& k : keywords)
    if (!k.empty()) given.push_back(k.substr(0, kKeywordSize));
  return JoinTexts(given, "+");
}

// This is the inverse of joining with ",". It scans once, keeping the open quote character and the
// parenthesis depth. A comma splits only when no quote is open and the depth is 0.
std::vector<std::string> SplitRules(const std::string& rules) {
  std::vector<std::string> split;
  const auto take = [&](size_t start, size_t end) {
    // Empty pieces, from ",," or a leading or trailing comma, are skipped rather than kept as
    // empty rules.
    if (end > start) split.push_back(rules.substr(start, end - start));
  };
  size_t start = 0;
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < rules.size(); ++i) {
    const char c = rules[i];
    if (quote) {
      // Only the quote that opened the span closes it, so a ' inside "..." and parentheses or
      // commas inside quotes are all plain text.
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (c == ',' && depth == 0) {
      take(start, i);
      start = i + 1;
    }
  }
  // The text after the last split comma is the final rule. Example: A := f(1,2),B := "x,y" gives A
  // := f(1,2) and B := "x,y".
  take(start, rules.size());
  return split;
}

std::optional<TRuleParts> SplitRule(const std::string& rule) {
  // Splits at the first " := " outside quotes: "A := B + 1" gives field A and formula B + 1. Text
  // without it gives nothing.
  const size_t at = FindOutsideQuotes(rule, kAssign);
  if (at == std::string::npos) return std::nullopt;
  return TRuleParts{rule.substr(0, at), rule.substr(at + std::strlen(kAssign))};
}

// The checks run from cheapest to engine: empty field, then empty formula, then length, then the
// engine. The first failure decides the refusal and its focus control.
TChecked CheckRule(int32_t cursor, const std::vector<std::string>& rules, int position, bool change,
                   const std::string& field, const std::string& formula) {
  if (field.empty()) return TChecked::Refused(kNoField, kRuleCaption, kRuleField);
  if (formula.empty()) return TChecked::Refused(kNoFormula, kRuleCaption, kFormula);
  const std::string rule = field + kAssign + formula;
  // The length is tested for the rule alone and for the whole list with the rule inserted or
  // changed at the position, joined by the 1-character ",". A list that would exceed 255
  // characters is refused, never cut.
  if (rule.size() > kRulesMax || JoinedLength(EntriesWith(rules, position, change, rule), 1) > kRulesMax)
    return TChecked::Refused(kRulesTooLong, kRuleCaption, kFormula);
  // The engine checks the rule against the cursor's table; any answer other than 0 is a refusal.
  if (ZetTableCheckReplacement(cursor, rule.c_str()) != 0) return TChecked::EngineRefused(kRuleError, kFormula);
  return {rule, std::nullopt};
}

TChecked CheckCondition(int32_t cursor, const std::string& condition) {
  // The engine compiles into this 256-byte buffer; only the result code is kept. The condition is
  // cut to 255 characters just as ComposeCondition cuts it.
  uint8_t code[kConditionSize] = {};
  if (ZetTokenizeSelection(cursor, code, condition.substr(0, kConditionSize - 1).c_str()) == 0)
    return {condition, std::nullopt};
  // The engine's last error is read with one byte to spare, so the text always ends in a zero.
  char text[256] = {};
  ZetGetLastError(text, sizeof text - 1);
  TChecked refused = TChecked::Refused(0, kConditionError, kCondition);
  // The engine's message is preferred; when it is empty, the loaded kConditionError text is shown.
  refused.refusal->text = text[0] ? text : kxapp::LoadText(kConditionError);
  return refused;
}

// --- the search dialog ---

TSeqSearchDlg::TSeqSearchDlg(fw::TWindow* parent, TDataSource* source, bool actions)
    : kxdlg::TCenteredDlg(parent, actions ? kActionsResource : kPlainResource,
                          kxapp::LoadText(kSearchCaption).c_str(), actions ? kActionsResource : kPlainResource),
      Source(source) {
  (new fw::TEdit(this, kCondition, int(kConditionSize)))->EnableTransfer();
  // The edit, then the four radio buttons 202..205, are created in the order of TSeqSearchRecord's
  // condition and actions.
  for (int i = 0; i < 4; ++i) (new fw::TRadioButton(this, kFirstAction + i))->EnableTransfer();
}

// The base setup runs first, then the combos are filled from the source.
void TSeqSearchDlg::SetupWindow() {
  kxdlg::TCenteredDlg::SetupWindow();
  const win::HWND dialog = GetHandle();
  // Each list begins with an empty entry, so selecting index 0 means "no part", and
  // ComposeCondition then leaves that part out.
  std::vector<std::string> connectors{""}, fields{""}, comparisons{""};
  for (const uint32_t id : kConnectorTexts) connectors.push_back(kxapp::LoadText(id));
  // Fields are numbered 1..count, and each name is read into a 41-byte buffer.
  for (int32_t n = 1, count = Source->GetNumFields(); n <= count; ++n) {
    char name[kRelationNameSize] = {};
    Source->GetFieldName(n, name, sizeof name - 1);
    fields.push_back(name);
  }
  for (const uint32_t id : kComparisonTexts) comparisons.push_back(kxapp::LoadText(id));
  comparisons.insert(comparisons.end(), std::begin(kComparisonSigns), std::end(kComparisonSigns));
  for (int row = 0; row < 3; ++row) {
    if (row > 0) SetComboEntries(win::GetDlgItem(dialog, kConnectors[row]), connectors);
    SetComboEntries(win::GetDlgItem(dialog, kFields[row]), fields);
    SetComboEntries(win::GetDlgItem(dialog, kComparisons[row]), comparisons);
    for (const int id : {kConnectors[row], kFields[row], kComparisons[row]})
      if (id) win::SendDlgItemMessage(dialog, id, win::CB_SETCURSEL, 0);
    // A value is limited to 255 characters, the most a whole condition can hold.
    win::SendDlgItemMessage(dialog, kValues[row], win::EM_LIMITTEXT, kConditionSize - 1);
  }
  // Sets the initial enable states and focus from the direct-entry box.
  ApplyDirectEntry();
}

bool TSeqSearchDlg::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnCommand<kConditionAssistant, &TSeqSearchDlg::CmAssistant>(),
      fw::OnNotify<kDirectEntry, win::BN_CLICKED, &TSeqSearchDlg::EvDirectEntry>()};
  // These are checked before the response table. The test answers true for every row notification
  // and calls EvRowChanged only when e.probe is not set.
  if (e.msg == win::WM_COMMAND && e.id >= kFirstRowControl && e.id <= kLastRowControl &&
      (e.code == win::EN_CHANGE || e.code == win::CBN_SELCHANGE || e.code == win::CBN_EDITCHANGE)) {
    if (!e.probe) EvRowChanged();
    return true;
  }
  return table.Search(e) || kxdlg::TCenteredDlg::Find(e);
}

// In direct entry only the condition edit is usable; otherwise only the row controls are. Focus
// moves to whichever is in use.
void TSeqSearchDlg::ApplyDirectEntry() {
  const win::HWND dialog = GetHandle();
  const bool direct = win::IsDlgButtonChecked(dialog, kDirectEntry) == win::BST_CHECKED;
  win::EnableWindow(win::GetDlgItem(dialog, kCondition), direct);
  for (int row = 0; row < 3; ++row)
    EnableItems(dialog, {kFields[row], kComparisons[row], kValues[row]}, !direct);
  EnableItems(dialog, {kConnectors[1], kConnectors[2]}, !direct);
  win::SetFocus(win::GetDlgItem(dialog, direct ? kCondition : kFields[0]));
}

void TSeqSearchDlg::EvDirectEntry() { ApplyDirectEntry(); }

// The whole condition is rebuilt from all three rows on every change, replacing any text typed
// into the condition edit.
void TSeqSearchDlg::EvRowChanged() {
  const win::HWND dialog = GetHandle();
  std::array<TConditionRow, 3> rows;
  for (int row = 0; row < 3; ++row) {
    if (row > 0) rows[size_t(row)].connector = ComboSelection(dialog, kConnectors[row]);
    rows[size_t(row)].field = ComboSelection(dialog, kFields[row]);
    rows[size_t(row)].comparison = ComboSelection(dialog, kComparisons[row]);
    rows[size_t(row)].value = win::GetDlgItemText(dialog, kValues[row]);
    // A field whose number is not above 0, or an empty field, keeps text false, so its value stays
    // unquoted.
    if (const int32_t no = rows[size_t(row)].field.empty() ? 0 : Source->GetFieldNo(rows[size_t(row)].field.c_str());
        no > 0) {
      const int32_t type = Source->GetFieldType(no);
      rows[size_t(row)].text = type == kFieldChars || type == kFieldText || type == kFieldMemo;
    }
  }
  win::SetDlgItemText(dialog, kCondition, ComposeCondition(rows));
}

// The assistant works on the source's relation name and checks its result as a selection. Focus
// returns to the condition whatever the assistant answers.
void TSeqSearchDlg::CmAssistant() {
  char table[kRelationNameSize] = {};
  Source->GetRelationName(table, sizeof table - 1, 0);
  RunAssistant(*this, kCondition, kConditionCaption, table, shell::kCheckSelection);
  win::SetFocus(win::GetDlgItem(GetHandle(), kCondition));
}

// The base check runs first; then the condition text is compiled against the source's table handle
// (rule 2), and a refusal keeps the dialog open.
bool TSeqSearchDlg::CanClose() {
  if (!kxdlg::TCenteredDlg::CanClose()) return false;
  const TChecked checked = CheckCondition(Source->GetTableHandle(), win::GetDlgItemText(GetHandle(), kCondition));
  if (!checked.refusal) return true;
  ShowRefusal(*this, *checked.refusal);
  return false;
}

// --- the keyword search ---

TFulltextSearchDlg::TFulltextSearchDlg(fw::TWindow* parent)
    : kxdlg::TCenteredDlg(parent, kResource, kxapp::LoadText(kFulltextCaption).c_str(), kResource) {
  new TComboBox(this, kKeywordTables, 0);
  // The three keyword edits 103..105 are each limited to kKeywordSize, matching keywords[3][40] in
  // TFulltextRecord.
  for (int i = 0; i < 3; ++i) (new fw::TEdit(this, kFirstKeyword + i, int(kKeywordSize)))->EnableTransfer();
  (new fw::TEdit(this, kQuery, int(kConditionSize)))->EnableTransfer();
}

// Sets the initial enable states and focus from the direct-entry box.
void TFulltextSearchDlg::SetupWindow() {
  kxdlg::TCenteredDlg::SetupWindow();
  EvDirectEntry();
}

bool TFulltextSearchDlg::Find(fw::TEventInfo& e) {
  // All three keyword edits share one handler, which rebuilds the query from every keyword.
  static const fw::TResponseTable table{
      fw::OnNotify<kDirectEntry, win::BN_CLICKED, &TFulltextSearchDlg::EvDirectEntry>(),
      fw::OnNotify<kFirstKeyword, win::EN_CHANGE, &TFulltextSearchDlg::EvKeywordChanged>(),
      fw::OnNotify<kFirstKeyword + 1, win::EN_CHANGE, &TFulltextSearchDlg::EvKeywordChanged>(),
      fw::OnNotify<kFirstKeyword + 2, win::EN_CHANGE, &TFulltextSearchDlg::EvKeywordChanged>()};
  return table.Search(e) || kxdlg::TCenteredDlg::Find(e);
}

// In direct entry only the query edit is usable; otherwise only the keyword edits are.
void TFulltextSearchDlg::EvDirectEntry() {
  const win::HWND dialog = GetHandle();
  const bool direct = win::IsDlgButtonChecked(dialog, kDirectEntry) == win::BST_CHECKED;
  win::EnableWindow(win::GetDlgItem(dialog, kQuery), direct);
  EnableItems(dialog, {kFirstKeyword, kFirstKeyword + 1, kFirstKeyword + 2}, !direct);
  win::SetFocus(win::GetDlgItem(dialog, direct ? kQuery : kFirstKeyword));
}

// The query is rebuilt on each keyword change, replacing any text typed into the query edit.
void TFulltextSearchDlg::EvKeywordChanged() {
  const win::HWND dialog = GetHandle();
  std::vector<std::string> keywords;
  for (int i = 0; i < 3; ++i) keywords.push_back(win::GetDlgItemText(dialog, kFirstKeyword + i));
  win::SetDlgItemText(dialog, kQuery, JoinKeywords(keywords));
}

// --- the replace dialog ---

TReplaceDlg::TReplaceDlg(fw::TWindow* parent, int32_t cursor)
    : kxdlg::TCenteredDlg(parent, kResource, kxapp::LoadText(kReplaceCaption).c_str(), kResource), Cursor(cursor) {
  (new fw::TEdit(this, kCondition, int(kConditionSize)))->EnableTransfer();
  // Bridges the list and the 256-byte rules buffer. Transfer out joins the entries with ",";
  // transfer in splits with SplitRules, replaces the entries and selects the first.
  new TTextListBox(
      this, kRuleList, kRulesMax + 1, [this] { return JoinTexts(Rules().Entries(), ","); },
      [this](const std::string& rules) {
        TEntryList list = Rules();
        list.Reset(SplitRules(rules));
        list.Select(0);
      });
  (new fw::TCheckBox(this, kTransaction))->EnableTransfer();
  new kxctl::TBitmapButton(this, kInsertRule, kInsertBitmap);
  new kxctl::TBitmapButton(this, kDeleteRule, kDeleteBitmap);
  new kxctl::TBitmapButton(this, kChangeRule, kReplaceBitmap);
}

// Each call makes a fresh view over the list box, so the dialog keeps no rule state of its own.
TEntryList TReplaceDlg::Rules() const { return TEntryList(win::GetDlgItem(GetHandle(), kRuleList)); }

std::string TReplaceDlg::TableName() const {
  char name[kRelationNameSize] = {};
  ZetTableGetRltnName(Cursor, name, sizeof name - 1, 0);
  return name;
}

// The rule list is reset before the base setup runs.
void TReplaceDlg::SetupWindow() {
  const win::HWND dialog = GetHandle();
  Rules().Reset({});
  kxdlg::TCenteredDlg::SetupWindow();
  SetComboEntries(win::GetDlgItem(dialog, kRuleField), CursorColumns(Cursor));
  // The transaction box is disabled, so it only shows the state handed in (rule 6).
  win::EnableWindow(win::GetDlgItem(dialog, kTransaction), false);
  // Shows the selected rule in the field and formula controls.
  EvRuleChanged();
}

bool TReplaceDlg::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnCommand<win::IDOK, &TReplaceDlg::CmOk>(),
      fw::OnCommand<kFormulaAssistant, &TReplaceDlg::CmFormulaAssistant>(),
      fw::OnCommand<kConditionAssistant, &TReplaceDlg::CmConditionAssistant>(),
      fw::OnCommand<kInsertRule, &TReplaceDlg::CmInsert>(),
      fw::OnCommand<kChangeRule, &TReplaceDlg::CmChange>(),
      fw::OnCommand<kDeleteRule, &TReplaceDlg::CmDelete>(),
      fw::OnNotify<kRuleList, win::LBN_SELCHANGE, &TReplaceDlg::EvRuleChanged>()};
  return table.Search(e) || kxdlg::TCenteredDlg::Find(e);
}

void TReplaceDlg::EvRuleChanged() {
  const win::HWND dialog = GetHandle();
  const TEntryList list = Rules();
  // With only the trailing empty entry selected, the field and formula are left as they are. A
  // rule without " := " leaves them unchanged too.
  if (!list.RealSelected()) return;
  if (const auto parts = SplitRule(ListText(win::GetDlgItem(dialog, kRuleList), list.Selected()))) {
    win::SetDlgItemText(dialog, kRuleField, parts->field);
    win::SetDlgItemText(dialog, kFormula, parts->formula);
  }
}

void TReplaceDlg::Put(bool change) {
  const win::HWND dialog = GetHandle();
  TEntryList list = Rules();
  const int at = list.Selected();
  // Change acts as an insert when the empty entry is selected.
  const bool changing = change && list.RealSelected();
  const TChecked checked = CheckRule(Cursor, list.Entries(), at, changing, ItemText(dialog, kRuleField, 256),
                                     ItemText(dialog, kFormula, 256));
  // A refused rule shows its message and leaves the list untouched.
  if (checked.refusal) return ShowRefusal(*this, *checked.refusal);
  list.Put(at, changing, checked.text);
  win::SetFocus(win::GetDlgItem(dialog, kRuleList));
}

void TReplaceDlg::CmInsert() { Put(false); }

void TReplaceDlg::CmChange() { Put(true); }

void TReplaceDlg::CmDelete() {
  TEntryList list = Rules();
  // A negative answer means nothing was deleted.
  const int at = list.DeleteSelected();
  if (at < 0) return;
  // When the deleted index is at or past the new count, the selection moves to the last entry and
  // focus goes to the field combo.
  const bool last = at >= list.Count();
  if (last) list.Select(list.Count() - 1);
  EvRuleChanged();
  win::SetFocus(win::GetDlgItem(GetHandle(), last ? kRuleField : kRuleList));
}

void TReplaceDlg::CmFormulaAssistant() {
  // Focus moves to the formula only when the assistant answers true.
  if (RunAssistant(*this, kFormula, kFormulaCaption, TableName(), shell::kCheckExpression))
    win::SetFocus(win::GetDlgItem(GetHandle(), kFormula));
}

void TReplaceDlg::CmConditionAssistant() {
  RunAssistant(*this, kCondition, kConditionCaption, TableName(), shell::kCheckSelection);
  win::SetFocus(win::GetDlgItem(GetHandle(), kCondition));
}

void TReplaceDlg::CmOk() {
  // Enter in the formula edit inserts the rule instead of closing the dialog.
  if (win::GetFocus() == win::GetDlgItem(GetHandle(), kFormula)) return CmInsert();
  TDialog::CmOk();
}

bool TReplaceDlg::CanClose() {
  if (!kxdlg::TCenteredDlg::CanClose()) return false;
  // Closing is refused while the list's Count() is 0.
  if (Rules().Count() > 0) return true;
  ShowRefusal(*this, TRefusal{kNoRule, kReplaceCaption, kRuleField});
  return false;
}

}  // namespace dataviews
