// The search, keyword search and replace dialogs: each edits and checks the
// texts of one command of the data frame and hands them back through its
// transfer buffer; none of them changes table data.
//
// What always holds:
//   1. The composed condition is built from the three rows alone, in row
//      order: a connector of rows 2 and 3 as " und "/" oder ", "$" and the
//      field, the comparison, the value, each only when not empty; it is
//      at most 255 characters. The value of a text field (characters,
//      string, memo) is put in quotes unless it begins with one, so that a
//      value typed as it is written in the table (Berlin, M*) compares as
//      text rather than naming a variable the engine does not know; a value
//      holding a double quote is put in single quotes. The keyword query is the non-empty keywords
//      (each at most 40 characters) joined by "+".
//   2. A condition closes the search dialog only when the engine compiles
//      it as a selection for the data source's table: any answer but 0 of
//      the check is a refusal that names the engine's error.
//   3. The rule string of the replace dialog is the rules joined by ",".
//      It splits at the commas that stand outside quotes and outside every
//      pair of parentheses, however deeply nested, so splitting a joined
//      string gives back the rules that were joined.
//   4. A rule is field " := " formula and passed the engine's check for the
//      table. No rule is taken whose addition would make the joined rules
//      longer than 255 characters, so the rule string is never cut (a cut
//      formula would be applied to every selected record). A refused rule
//      leaves the list as it was.
//   5. The rule list ends with one empty entry; insert places a rule before
//      the selected entry, change replaces the selected rule. Enter in the
//      formula field inserts the rule instead of closing; OK with no rule is
//      refused.
//   6. The transaction-mode box of the replace dialog shows the state handed
//      in and cannot be changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/data/datasrc.h"
#include "runtime/dataviews/dlgparts.h"
#include "runtime/toolkit/kxdialogs.h"

namespace dataviews {

constexpr size_t kConditionSize = 256, kKeywordSize = 40, kRulesMax = 255;

struct TConditionRow {
  std::string connector, field, comparison, value;
  bool text = false;  // the field holds text: a bare value is quoted
};
std::string ComposeCondition(const std::array<TConditionRow, 3>& rows);
std::string JoinKeywords(const std::vector<std::string>& keywords);
std::vector<std::string> SplitRules(const std::string& rules);

struct TRuleParts {
  std::string field, formula;
  bool operator==(const TRuleParts&) const = default;
};
// Splits a rule at its first " := " outside quotes; nothing without one.
std::optional<TRuleParts> SplitRule(const std::string& rule);
// Checks a rule for an insert at the position or a change of the rule there.
TChecked CheckRule(int32_t cursor, const std::vector<std::string>& rules, int position, bool change,
                   const std::string& field, const std::string& formula);
// The engine's compile of a search condition (rule 2).
TChecked CheckCondition(int32_t cursor, const std::string& condition);

// The search dialog's transfer record.
struct TSeqSearchRecord {
  char condition[kConditionSize] = {};
  uint16_t actions[4] = {};  // check states of 202 to 205
};
// The controls' parts follow each other without gaps.
static_assert(offsetof(TSeqSearchRecord, actions) == kConditionSize);

class TSeqSearchDlg : public kxdlg::TCenteredDlg {
 public:
  static constexpr int kActionsResource = 10504, kPlainResource = 10499;
  TSeqSearchDlg(fw::TWindow* parent, TDataSource* source, bool actions);

  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;
  bool CanClose() override;

  void CmAssistant();
  void EvDirectEntry();
  void EvRowChanged();

  TDataSource* Source;

 private:
  void ApplyDirectEntry();
};

// The keyword search's transfer record.
struct TFulltextRecord {
  TComboData table;
  char keywords[3][kKeywordSize] = {};
  char query[kConditionSize] = {};
};
static_assert(offsetof(TFulltextRecord, keywords) == sizeof(TComboData));
static_assert(offsetof(TFulltextRecord, query) == sizeof(TComboData) + 3 * kKeywordSize);

class TFulltextSearchDlg : public kxdlg::TCenteredDlg {
 public:
  static constexpr int kResource = 10512;
  explicit TFulltextSearchDlg(fw::TWindow* parent);

  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;
  void EvDirectEntry();
  void EvKeywordChanged();
};

// The replace dialog's transfer record.
struct TReplaceRecord {
  char condition[kConditionSize] = {};
  char rules[kRulesMax + 1] = {};
  uint16_t transaction = 0;
};
static_assert(offsetof(TReplaceRecord, transaction) == kConditionSize + kRulesMax + 1);

class TReplaceDlg : public kxdlg::TCenteredDlg {
 public:
  static constexpr int kResource = 10509;
  TReplaceDlg(fw::TWindow* parent, int32_t cursor);

  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;
  bool CanClose() override;

  void CmFormulaAssistant();
  void CmConditionAssistant();
  void CmInsert();
  void CmChange();
  void CmDelete();
  void CmOk();
  void EvRuleChanged();

  int32_t Cursor;

 private:
  TEntryList Rules() const;
  void Put(bool change);
  std::string TableName() const;
};

}  // namespace dataviews
