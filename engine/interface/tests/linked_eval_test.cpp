// A field of a linked table evaluated for one record reads the records that
// this record links: upwards its parent, downwards one of its own children.
// What another cursor left in the linked table, and which table the host
// made primary, change nothing: every export that evaluates (a value, a
// selection, a form's condition and a field's rule, a browse column, a
// macro) and the report pass, which evaluates a selection for each record
// it walks, answer the same.
//
// KUNDEN: NR (identifier keyed by NAME), NAME, ORT. WAREN: NR (keyed by
// NAME), NAME. AUFTRAG: NR, KUNDE linking KUNDEN, WARE linking WAREN, MENGE.
// ARTIKEL (interface_test_util.h), which no link reaches, may be primary too.
//   customers 1 Anna Bremen, 2 Bert Hamburg, 3 Carl Hamburg
//   goods     1 Stift, 2 Heft
//   orders    1 Anna Stift 10, 2 Bert Heft 3, 3 Bert Stift 7, 4 Carl Heft 2,
//             5 Anna Heft 8
// Order 3 is Bert's, who lives in Hamburg, and of pencils; Bert's first
// order is order 2.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/interface/tests/interface_test_util.h"
#include "engine/storage/zettable.h"

namespace {

class LinkedEvaluation : public interface_test::InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    const int32_t customers = Make("KUNDEN.DAT", {{"NR", 9, 1, "NAME"}, {"NAME", 1, 20, ""}, {"ORT", 1, 20, ""}});
    const int32_t goods = Make("WAREN.DAT", {{"NR", 9, 1, "NAME"}, {"NAME", 1, 20, ""}});
    const int32_t orders = Make("AUFTRAG.DAT", {{"NR", 9, 1, "NR"},
                                                {"KUNDE", 10, 0, "KUNDEN"},
                                                {"WARE", 10, 0, "WAREN"},
                                                {"MENGE", 3, 0, ""}});
    // A table no link reaches.
    const int32_t articles = OpenArticles();
    const uint8_t noDefinitions[] = {0};
    ASSERT_EQ(ZetBuildRelations(noDefinitions), 0);
    artikel_ = ZetTableCreate(articles);
    kunden_ = ZetTableCreate(customers);
    for (auto [name, ort] : {std::pair{"Anna", "Bremen"}, {"Bert", "Hamburg"}, {"Carl", "Hamburg"}})
      Add(kunden_, {{"NAME", name}, {"ORT", ort}});
    waren_ = ZetTableCreate(goods);
    for (const char* name : {"Stift", "Heft"}) Add(waren_, {{"NAME", name}});
    auftrag_ = ZetTableCreate(orders);
    for (auto [kunde, ware, menge] : {std::tuple{"1", "1", "10"}, {"2", "2", "3"}, {"2", "1", "7"}, {"3", "2", "2"},
                                      {"1", "2", "8"}})
      Add(auftrag_, {{"KUNDE", kunde}, {"WARE", ware}, {"MENGE", menge}});
  }
  int32_t Make(const char* file, const std::vector<interface_test::FieldDef>& fields) {
    return interface_test::CreateAndOpen(TempPath(file), fields);
  }
  void Add(int32_t c, std::vector<std::pair<const char*, const char*>> values) { interface_test::AppendTexts(c, values); }
  // The cursor stands on record; other cursors then leave every other table
  // on a record that is not linked to it.
  void StandOn(int32_t cursor, int32_t record) {
    ASSERT_EQ(ZetTableSetRecNo(cursor, record), record);
    const int32_t others[][2] = {{kunden_, 1}, {waren_, 2}, {auftrag_, 4}};
    for (const auto& [other, elsewhere] : others) {
      if (other == cursor) continue;
      const int32_t c = ZetTableCreate(ZetTableGetRltnHdl(other));
      ASSERT_EQ(ZetTableSetRecNo(c, elsewhere), elsewhere);
      ASSERT_EQ(ZetTableDelete(c), 0);
    }
  }

 public:
  // The cursors of the tables, named in the tests' tables of cases.
  int32_t kunden_ = 0, waren_ = 0, auftrag_ = 0, artikel_ = 0;
};

std::string Solved(int32_t cursor, const char* text) {
  uint8_t code[256] = {};
  EXPECT_EQ(ZetTokenize(cursor, code, text), 0) << text;
  char result[256] = "";
  const int32_t e = ZetSolve(cursor, result, code, 255, 0);
  return e == 0 ? result : "error " + std::to_string(e);
}

std::string Selected(int32_t cursor, const char* text) {
  uint8_t code[256] = {};
  EXPECT_EQ(ZetTokenizeSelection(cursor, code, text), 0) << text;
  const int32_t e = ZetEvalSelection(cursor, code);
  return e == 0 ? "selected" : e > 0 ? "not selected" : "error " + std::to_string(e);
}

// The entry points, each given the cursor and a text: what it answers.
using TEntry = std::string (*)(int32_t cursor, const char* text);
const std::pair<const char*, TEntry> kValues[] = {
    {"ZetSolve", Solved},
    {"ZetExecMacro",
     [](int32_t cursor, const char* text) {
       uint8_t code[256] = {};
       EXPECT_EQ(ZetTokenize(cursor, code, text), 0) << text;
       char result[256] = "";
       const int32_t e = ZetExecMacro(cursor, result, code, 255, 0);
       return e == 0 ? std::string(result) : "error " + std::to_string(e);
     }},
    {"browse column",
     [](int32_t cursor, const char* text) {
       // Composed as a browse composes its columns: a lone field as it is,
       // an expression in brackets.
       uint16_t kind = 0;
       EXPECT_EQ(ZetAnalizeExpression(cursor, text, &kind, nullptr, nullptr), 0) << text;
       const std::string column = kind == 3 ? "(" + std::string(text) + ")" : std::string(text) + " ";
       uint8_t code[256] = {};
       EXPECT_EQ(ZetTokenize(cursor, code, column.c_str()), 0) << column;
       char result[256] = "";
       EXPECT_EQ(ZetTableGetBrowserCol(cursor, reinterpret_cast<const char*>(code), result, 255), 0);
       return std::string(result);
     }},
};
const std::pair<const char*, TEntry> kSelections[] = {
    {"ZetEvalSelection (a form's condition, a page's selection)", Selected},
    {"a field's rule",
     [](int32_t cursor, const char* text) {
       // The range check of a field: the table takes the cursor's state
       // first.
       EXPECT_EQ(ZetTableRestore(cursor), 0);
       return Selected(cursor, ("(" + std::string(text) + ") AND (0 = 0)").c_str());
     }},
};

// Upwards from order 3 to its customer and its goods, downwards from Bert to
// his first order; whichever table is primary.
TEST_F(LinkedEvaluation, EveryEvaluationReadsTheRecordsOwnLinksWhicheverTableIsPrimary) {
  struct TCase {
    const char* what;
    int32_t LinkedEvaluation::*cursor;
    int32_t record;
    const char* value;
    const char* expected;
    const char* selection;
  };
  const TCase cases[] = {
      {"order 3 to its customer", &LinkedEvaluation::auftrag_, 3, "KUNDEN.ORT", "Hamburg", "KUNDEN.ORT = 'Hamburg'"},
      {"order 3 to its goods", &LinkedEvaluation::auftrag_, 3, "WAREN.NAME", "Stift", "WAREN.NAME = 'Stift'"},
      {"order 3 to both", &LinkedEvaluation::auftrag_, 3, "KUNDEN.NAME + '/' + WAREN.NAME", "Bert/Stift",
       "KUNDEN.NAME = 'Bert' AND WAREN.NAME = 'Stift'"},
      {"Bert to his orders", &LinkedEvaluation::kunden_, 2, "Str(AUFTRAG.MENGE)", "3", "AUFTRAG.KUNDE = 2"},
      {"Carl to his order's goods", &LinkedEvaluation::kunden_, 3, "WAREN.NAME", "Heft", "WAREN.NAME = 'Heft'"},
  };
  for (const char* primary : {"KUNDEN", "WAREN", "AUFTRAG", "ARTIKEL"}) {
    const int32_t primaryCursor = std::string(primary) == "KUNDEN"    ? kunden_
                                  : std::string(primary) == "WAREN"   ? waren_
                                  : std::string(primary) == "AUFTRAG" ? auftrag_
                                                                      : artikel_;
    for (const TCase& c : cases) {
      ASSERT_EQ(ZetSetPrimaryTable(primaryCursor), 0);
      const int32_t cursor = this->*c.cursor;
      const int current = ZetTable::CurrentHandle();
      for (const auto& [entry, evaluate] : kValues) {
        SCOPED_TRACE(std::string(c.what) + ", " + entry + ", " + primary + " primary");
        StandOn(cursor, c.record);
        EXPECT_EQ(evaluate(cursor, c.value), c.expected);
        EXPECT_EQ(ZetTable::CurrentHandle(), current);
      }
      for (const auto& [entry, evaluate] : kSelections) {
        SCOPED_TRACE(std::string(c.what) + ", " + entry + ", " + primary + " primary");
        StandOn(cursor, c.record);
        EXPECT_EQ(evaluate(cursor, c.selection), "selected");
        EXPECT_EQ(ZetTable::CurrentHandle(), current);
      }
    }
  }
}

// A report pass as a report's data source walks it: the cursor's records
// with the linked records of the pass's tables, the selection evaluated for
// each combination, the next combination taken at the level where the
// selection failed. The orders of Hamburg are orders 2, 3 and 4 whichever
// table is primary, before the pass and while it goes on; the customers with an order above 5 are Anna twice
// (orders 1 and 5) and Bert once (order 3).
TEST_F(LinkedEvaluation, AReportPassSelectsByEachRecordsOwnLinksWhicheverTableIsPrimary) {
  struct TPass {
    const char* what;
    int32_t LinkedEvaluation::*cursor;
    std::vector<int32_t LinkedEvaluation::*> tables;
    const char* selection;
    std::vector<std::string> expected;
  };
  const TPass passes[] = {
      {"orders of Hamburg",
       &LinkedEvaluation::auftrag_,
       {&LinkedEvaluation::kunden_},
       "KUNDEN.ORT = 'Hamburg'",
       {"2 Bert", "3 Bert", "4 Carl"}},
      {"orders of Hamburg with their goods",
       &LinkedEvaluation::auftrag_,
       {&LinkedEvaluation::kunden_, &LinkedEvaluation::waren_},
       "KUNDEN.ORT = 'Hamburg' AND WAREN.NAME = 'Heft'",
       {"2 Bert", "4 Carl"}},
      {"customers' orders above 5",
       &LinkedEvaluation::kunden_,
       {&LinkedEvaluation::auftrag_},
       "AUFTRAG.MENGE > 5",
       {"1 Anna", "1 Anna", "2 Bert"}},
  };
  // meanwhile: the host makes its table primary again before every step, as
  // a window activated while a report's preview shows its pages does.
  for (const bool meanwhile : {false, true}) {
    for (const int32_t primary : {kunden_, waren_, auftrag_, artikel_}) {
      for (const TPass& p : passes) {
        SCOPED_TRACE(std::string(p.what) + ", primary cursor " + std::to_string(primary) +
                     (meanwhile ? ", made primary again before every step" : ""));
        ASSERT_EQ(ZetSetPrimaryTable(primary), 0);
        const int current = ZetTable::CurrentHandle();
        const int32_t cursor = this->*p.cursor;
        StandOn(cursor, 1);
        uint64_t set = uint64_t(1) << (ZetTableGetRltnHdl(cursor) - 1);
        for (auto table : p.tables) set |= uint64_t(1) << (ZetTableGetRltnHdl(this->*table) - 1);
        uint8_t code[256] = {};
        ASSERT_EQ(ZetTokenizeSelection(cursor, code, p.selection), 0);
        ASSERT_EQ(ZetTableStartReport(cursor, uint32_t(set), uint32_t(set >> 32)), 0);
        int32_t last = 0;
        // The next combination the selection takes; false at the end, and
        // after more steps than the tables have combinations.
        int steps = 0;
        const auto next = [&] {
          do {
            if (++steps > 100) {
              ADD_FAILURE() << "the pass does not end";
              return false;
            }
            if (meanwhile) {
              EXPECT_EQ(ZetSetPrimaryTable(primary), 0);
            }
            const int32_t linked = ZetTableReadNextLinked(cursor, last > 0 ? last : 0);
            if (linked < 0) return false;
            if (linked < 1) {
              int32_t moved = 0;
              do {
                moved = ZetTableMoveBy(cursor, 1);
                if (moved < 0) return false;
              } while (moved < 1);
            }
            last = ZetEvalSelection(cursor, code);
          } while (last != 0);
          return true;
        };
        std::vector<std::string> selected;
        const int32_t first = ZetTableFirst(cursor);
        bool on = first > 0 && (last = ZetEvalSelection(cursor, code)) == 0;
        if (first >= 0 && !on) on = next();
        for (; on && selected.size() < 20; on = next())
          selected.push_back(std::to_string(ZetTableGetRecNo(cursor)) + " " + Solved(cursor, "KUNDEN.NAME"));
        EXPECT_EQ(ZetTableEndReport(cursor), 0);
        EXPECT_EQ(selected, p.expected);
        EXPECT_EQ(ZetTable::CurrentHandle(), current);
      }
    }
  }
}

}  // namespace
