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
#include <unistd.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/interface/tests/interface_test_util.h"
#include "engine/storage/zettable.h"
#include "engine/testsupport/child_process.h"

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

// What an evaluation answers, worked out in a child process that the alarm
// ends if it does not come back (a run that never ends, a job's output
// growing for ever): "does not return" then.
std::string AnsweredInTime(const std::function<std::string()>& evaluate) {
  int pipeEnds[2] = {-1, -1};
  if (pipe(pipeEnds) != 0) return "no pipe";
  const int status = zettest::InChild([&] {
    close(pipeEnds[0]);
    alarm(30);
    const std::string answer = evaluate();
    if (write(pipeEnds[1], answer.data(), answer.size()) < 0) _exit(2);
    _exit(0);
  });
  close(pipeEnds[1]);
  std::string answer;
  char buffer[256];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, size_t(n));
  close(pipeEnds[0]);
  if (WIFSIGNALED(status)) return "does not return";
  return answer;
}

// The primary tables a case runs under, by their cursors.
const std::pair<const char*, int32_t LinkedEvaluation::*> kPrimaries[] = {
    {"KUNDEN", &LinkedEvaluation::kunden_},
    {"WAREN", &LinkedEvaluation::waren_},
    {"AUFTRAG", &LinkedEvaluation::auftrag_},
    {"ARTIKEL", &LinkedEvaluation::artikel_},
};

// The functions that move a table make the record they answer the current
// one: its fields then read its values, also in a linked table, for the rest
// of the run (an expression list, a job, a module's procedure). Carl (3)
// has order 4 alone, Anna (1) orders 1 and 5; the orders are 1 (10), 2 (3),
// 3 (7), 4 (2) and 5 (8). A run that moves its current table reads the
// linked tables through the new record's links again, and a run that ends
// leaves no mark: the next evaluation reads the record's own links.
TEST_F(LinkedEvaluation, ATableTheRunMovedKeepsTheRecordItPutItOn) {
  struct TCase {
    const char* what;
    int32_t LinkedEvaluation::*cursor;
    int32_t record;
    const char* text;
    const char* expected;
  };
  const TCase cases[] = {
      {"FirstRec, NextRec", &LinkedEvaluation::kunden_, 3,
       "Str(FirstRec(AUFTRAG)) + '/' + Str(AUFTRAG.MENGE) + '/' + Str(NextRec(AUFTRAG)) + '/' + "
       "Str(AUFTRAG.MENGE) + '/' + Str(NextRec(AUFTRAG)) + '/' + Str(AUFTRAG.MENGE)",
       "1/10/2/3/3/7"},
      {"LastRec, PrevRec", &LinkedEvaluation::kunden_, 3,
       "Str(LastRec(AUFTRAG)) + '/' + Str(AUFTRAG.MENGE) + '/' + Str(PrevRec(AUFTRAG)) + '/' + Str(AUFTRAG.MENGE)",
       "5/8/4/2"},
      {"ReadRec", &LinkedEvaluation::kunden_, 3, "Str(ReadRec(AUFTRAG, 3)) + '/' + Str(AUFTRAG.MENGE)", "3/7"},
      {"ReadRec, then the statements after it", &LinkedEvaluation::kunden_, 1,
       "ReadRec(AUFTRAG, 2); ReadRec(WAREN, 1); Str(AUFTRAG.MENGE) + WAREN.NAME", "3Stift"},
      {"SetField", &LinkedEvaluation::kunden_, 1, "SetField(AUFTRAG, 4, '99'); Str(AUFTRAG.MENGE)", "99"},
      {"upwards, and below a table the run moved", &LinkedEvaluation::auftrag_, 1,
       "KUNDEN.NAME + Str(ReadRec(KUNDEN, 3)) + KUNDEN.NAME + WAREN.NAME", "Anna3CarlStift"},
      {"the current table moved", &LinkedEvaluation::auftrag_, 1,
       "KUNDEN.NAME + Str(ReadRec(KUNDEN, 3)) + KUNDEN.NAME + Str(ReadRec(AUFTRAG, 2)) + KUNDEN.NAME", "Anna3Carl2Bert"},
  };
  for (const auto& [primary, primaryCursor] : kPrimaries) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + primary + " primary");
      ASSERT_EQ(ZetSetPrimaryTable(this->*primaryCursor), 0);
      const int32_t cursor = this->*c.cursor;
      StandOn(cursor, c.record);
      uint8_t code[256] = {};
      ASSERT_EQ(ZetTokenize(cursor, code, c.text), 0) << c.text;
      char result[256] = "";
      ASSERT_EQ(ZetSolve(cursor, result, code, 255, 0), 0);
      EXPECT_STREQ(result, c.expected);
      // The run is over: the record's own links again.
      StandOn(cursor, c.record);
      EXPECT_EQ(Solved(cursor, "KUNDEN.NAME + '/' + Str(AUFTRAG.MENGE)"),
                c.cursor == &LinkedEvaluation::kunden_ ? (c.record == 3 ? "Carl/2" : "Anna/10") : "Anna/10");
    }
  }
}

// The same in a job over the orders that walks the customers (the help's
// example of NextRec), in one that copies a record with GetRec and puts it
// back with PutRec, in a job whose record body moves a linked table (each
// order reads its own customer first), and in a module's procedure that
// walks the orders.
TEST_F(LinkedEvaluation, AJobAndAModulesProcedureKeepTheRecordsTheyMoved) {
  const std::string out = TempPath("LISTE.TXT");
  struct TJob {
    const char* what;
    const char* text;
    const char* expected;
  };
  const TJob jobs[] = {
      {"FirstRec, NextRec",
       ".REPORT\r\n.PROLOG\r\n.LET n = FirstRec(KUNDEN)\r\n.WHILE n > 0\r\n$(n): $(KUNDEN.NAME)\r\n"
       ".LET n = NextRec(KUNDEN)\r\n.END\r\n",
       "1: Anna\r\n2: Bert\r\n3: Carl\r\n"},
      {"GetRec, ReadRec, PutRec",
       ".REPORT\r\n.PROLOG\r\n.VARDEF puffer: REAL[99]\r\n.LET x = ReadRec(KUNDEN, 2)\r\n"
       ".LET n = GetRec(KUNDEN, puffer)\r\n.LET x = ReadRec(KUNDEN, 3)\r\n.LET m = PutRec(KUNDEN, puffer)\r\n"
       "$(n) $(m) $(KUNDEN.NAME)\r\n",
       "0 0 Bert\r\n"},
      {"each record reads its own links first",
       ".REPORT\r\n.DATA\r\n$(KUNDEN.NAME) $(ReadRec(KUNDEN, 3)) $(KUNDEN.NAME)\r\n",
       "Anna 3 Carl\r\nBert 3 Carl\r\nBert 3 Carl\r\nCarl 3 Carl\r\nAnna 3 Carl\r\n"},
  };
  const std::string module = WriteTemp("WALK.MOD",
                                       "PROCEDURE Mengen(): STRING\r\n"
                                       "  VARDEF s: STRING\r\n"
                                       "  VARDEF n: REAL\r\n"
                                       "  s := ''\r\n"
                                       "  n := FirstRec(AUFTRAG)\r\n"
                                       "  WHILE n > 0\r\n"
                                       "    s := s + Str(n) + ':' + Str(AUFTRAG.KUNDE) + ' '\r\n"
                                       "    n := NextRec(AUFTRAG)\r\n"
                                       "  END\r\n"
                                       "  RETURN s\r\n"
                                       "ENDPROC\r\n");
  ASSERT_EQ(ZetRltnCompileProgram(ZetTableGetRltnHdl(kunden_), module.c_str()), 0);
  ASSERT_EQ(ZetLoadProgram(TempPath("WALK.PRG").c_str()), 0);
  for (const auto& [primary, primaryCursor] : kPrimaries) {
    for (const TJob& j : jobs) {
      SCOPED_TRACE(std::string(j.what) + ", " + primary + " primary");
      ASSERT_EQ(ZetSetPrimaryTable(this->*primaryCursor), 0);
      StandOn(auftrag_, 4);
      const std::string file = WriteTemp("LISTE.JOB", j.text);
      EXPECT_EQ(AnsweredInTime([&] {
                  const int32_t e = ZetExecuteJob(auftrag_, file.c_str(), 0, out.c_str(), 0);
                  return e == 0 ? interface_test::ReadFile(out) : "error " + std::to_string(e);
                }),
                j.expected);
    }
    SCOPED_TRACE(std::string("a module's procedure, ") + primary + " primary");
    ASSERT_EQ(ZetSetPrimaryTable(this->*primaryCursor), 0);
    StandOn(kunden_, 3);
    uint8_t code[256] = {};
    ASSERT_EQ(ZetTokenize(kunden_, code, "Mengen()"), 0);
    EXPECT_EQ(AnsweredInTime([&] {
                char result[256] = "";
                const int32_t e = ZetExecMacro(kunden_, result, code, 255, 0);
                return e == 0 ? std::string(result) : "error " + std::to_string(e);
              }),
              "1:1 2:2 3:2 4:3 5:1 ");
  }
  ZetUnloadProgram();
}

// The aggregates over a record's linked records walk that record's own
// links whichever table is primary: Anna's orders hold 10 and 8, Bert's 3
// and 7, Carl's 2. A report pass over the customers selects by the sum.
TEST_F(LinkedEvaluation, TheAggregatesOverARecordsLinkedRecordsAnswerTheSameUnderEveryPrimaryTable) {
  struct TCase {
    int32_t record;
    const char* text;
    const char* expected;
  };
  const TCase cases[] = {
      {1, "LinkSum(AUFTRAG.MENGE)", "18"},       {2, "LinkSum(AUFTRAG.MENGE)", "10"},
      {1, "LinkCount(AUFTRAG.MENGE > 5)", "2"},  {3, "LinkCount(AUFTRAG.MENGE > 5)", "0"},
      {1, "Exists(AUFTRAG.MENGE > 9)", "1"},     {2, "Exists(AUFTRAG.MENGE > 9)", "0"},
      {2, "Str(LinkSum(AUFTRAG.MENGE)) + '/' + Str(LinkCount(AUFTRAG.MENGE > 5)) + '/' + KUNDEN.NAME", "10/1/Bert"},
  };
  for (const auto& [primary, primaryCursor] : kPrimaries) {
    ASSERT_EQ(ZetSetPrimaryTable(this->*primaryCursor), 0);
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " for customer " + std::to_string(c.record) + ", " + primary + " primary");
      EXPECT_EQ(AnsweredInTime([&] {
                  StandOn(kunden_, c.record);
                  return Solved(kunden_, c.text);
                }),
                c.expected);
    }
    SCOPED_TRACE(std::string("a report pass, ") + primary + " primary");
    EXPECT_EQ(AnsweredInTime([&] {
                std::string selected;
                uint8_t code[256] = {};
                EXPECT_EQ(ZetTokenizeSelection(kunden_, code, "LinkSum(AUFTRAG.MENGE) > 9"), 0);
                const uint64_t set = uint64_t(1) << (ZetTableGetRltnHdl(kunden_) - 1);
                EXPECT_EQ(ZetTableStartReport(kunden_, uint32_t(set), uint32_t(set >> 32)), 0);
                for (int32_t r = ZetTableFirst(kunden_); r >= 0; r = ZetTableMoveBy(kunden_, 1))
                  if (ZetEvalSelection(kunden_, code) == 0) selected += Solved(kunden_, "NAME") + " ";
                EXPECT_EQ(ZetTableEndReport(kunden_), 0);
                return selected;
              }),
              "Anna Bert ");
  }
}


// A pass over the records reads them in its own order, whatever the run it
// makes for a record (a condition, a job's lines) does to the positions of
// tables: every walk goes on from its own record and combination, once per
// record, while the run's moves hold for the run's own reads. Each pass runs
// in a child the alarm ends: a pass that steps on from where the run left
// the table goes round for ever (FirstRec puts it back at the start).
TEST_F(LinkedEvaluation, AWalkGoesOnFromItsOwnRecordWhateverTheRunForARecordMoved) {
  // A report pass as the data layer makes it: the next combination of the
  // linked records, else the next record; "record:order" for each one the
  // selection takes.
  const auto reportPass = [this](int32_t cursor, int32_t linkedCursor, const char* selection) {
    std::string selected;
    uint8_t code[256] = {};
    EXPECT_EQ(ZetTokenizeSelection(cursor, code, selection), 0) << selection;
    const uint64_t set = uint64_t(1) << (ZetTableGetRltnHdl(linkedCursor) - 1);
    EXPECT_EQ(ZetTableStartReport(cursor, uint32_t(set), uint32_t(set >> 32)), 0);
    const std::string shown = cursor == kunden_ ? "Str(AUFTRAG.NR)" : "Str(KUNDEN.NR)";
    int32_t last = 0;
    for (int32_t found = ZetTableFirst(cursor); found >= 0;) {
      last = ZetEvalSelection(cursor, code);
      if (last == 0)
        selected += std::to_string(ZetTableGetRecNo(cursor)) + ":" + Solved(cursor, shown.c_str()) + " ";
      if (ZetTableReadNextLinked(cursor, last > 0 ? last : 0) >= 1) continue;
      do found = ZetTableMoveBy(cursor, 1);
      while (found == 0);
    }
    EXPECT_EQ(ZetTableEndReport(cursor), 0);
    return selected;
  };
  const std::string out = TempPath("LISTE.TXT");
  struct TCase {
    const char* what;
    std::function<std::string()> pass;
    const char* expected;
  };
  const TCase cases[] = {
      // Each customer's orders in the link's order: Anna 1 and 5, Bert 2
      // and 3, Carl 4; the first order by that order is Anna's order 1.
      {"a report pass over the customers whose condition moves the orders",
       [&] { return reportPass(kunden_, auftrag_, "FirstRec(AUFTRAG) = 1 AND AUFTRAG.MENGE = 10"); },
       "1:1 1:5 2:2 2:3 3:4 "},
      {"the same with NextRec",
       [&] { return reportPass(kunden_, auftrag_, "NextRec(AUFTRAG) >= 0 AND AUFTRAG.MENGE > 0"); },
       "1:1 1:5 2:2 2:3 3:4 "},
      {"a report pass over the orders whose condition moves the customers",
       [&] { return reportPass(auftrag_, kunden_, "FirstRec(KUNDEN) = 1 AND KUNDEN.NAME = 'Anna'"); },
       "1:1 2:2 3:2 4:3 5:1 "},
      {"a job over the customers whose lines move the customers",
       [&] {
         const std::string job = WriteTemp("LISTE.JOB", ".REPORT\r\n.DATA\r\n$(NAME) $(FirstRec(KUNDEN)) $(NAME)\r\n");
         const int32_t e = ZetExecuteJob(kunden_, job.c_str(), 0, out.c_str(), 0);
         return e == 0 ? interface_test::ReadFile(out) : "error " + std::to_string(e);
       },
       "Anna 1 Anna\r\nBert 1 Anna\r\nCarl 1 Anna\r\n"},
      {"a job over the customers and their orders whose lines move the orders",
       [&] {
         const std::string job = WriteTemp("LISTE.JOB", ".REPORT\r\n.PROLOG\r\n.RELATION KUNDEN, AUFTRAG\r\n.DATA\r\n"
                                                        "$(NAME) $(AUFTRAG.NR) $(FirstRec(AUFTRAG))\r\n");
         const int32_t e = ZetExecuteJob(kunden_, job.c_str(), 0, out.c_str(), 0);
         return e == 0 ? interface_test::ReadFile(out) : "error " + std::to_string(e);
       },
       "Anna 1 1\r\nAnna 5 1\r\nBert 2 1\r\nBert 3 1\r\nCarl 4 1\r\n"},
      {"a linked count whose condition moves the linked table",
       [&] {
         StandOn(kunden_, 2);
         return Solved(kunden_, "Str(LinkCount(FirstRec(AUFTRAG) > 0)) + '/' + Str(LinkSum(AUFTRAG.MENGE + NextRec(AUFTRAG) * 0))");
       },
       "2/10"},
  };
  for (const auto& [primary, primaryCursor] : kPrimaries) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + primary + " primary");
      ASSERT_EQ(ZetSetPrimaryTable(this->*primaryCursor), 0);
      StandOn(kunden_, 1);
      StandOn(auftrag_, 1);
      EXPECT_EQ(AnsweredInTime(c.pass), c.expected);
    }
  }
}


// A table the run moved keeps its record only while the current table stays
// on the record it stood on then: once the run moves the current table away,
// the mark is gone for good, and coming back to that record reads the
// record's own links again (Anna's first order is order 1; order 3 is
// Bert's). ZetSolve and a job's prolog answer the same.
TEST_F(LinkedEvaluation, AMarkEndsForGoodWhenTheCurrentTableLeavesItsRecord) {
  const std::string out = TempPath("LISTE.TXT");
  const auto job = [&](const char* prolog) {
    const std::string file = WriteTemp("LISTE.JOB", std::string(".REPORT\r\n.PROLOG\r\n") + prolog);
    const int32_t e = ZetExecuteJob(kunden_, file.c_str(), 0, out.c_str(), 0);
    return e == 0 ? interface_test::ReadFile(out) : "error " + std::to_string(e);
  };
  struct TCase {
    const char* what;
    std::function<std::string()> run;
    const char* expected;
  };
  const TCase cases[] = {
      {"ZetSolve",
       [&] {
         return Solved(kunden_, "Str(ReadRec(AUFTRAG, 3)) + '/' + Str(ReadRec(KUNDEN, 2)) + '/' + "
                                "Str(ReadRec(KUNDEN, 1)) + '/' + Str(AUFTRAG.KUNDE) + '/' + Str(AUFTRAG.NR)");
       },
       "3/2/1/1/1"},
      {"a job's prolog",
       [&] {
         return job(".LET a = ReadRec(AUFTRAG, 3)\r\n.LET b = ReadRec(KUNDEN, 2)\r\n.LET c = ReadRec(KUNDEN, 1)\r\n"
                    "$(a)/$(b)/$(c)/$(AUFTRAG.KUNDE)/$(AUFTRAG.NR)\r\n");
       },
       "3/2/1/1/1\r\n"},
      {"a second pass over the customers",
       [&] {
         return job(".LET n = FirstRec(KUNDEN)\r\n.LET x = ReadRec(AUFTRAG, 2)\r\n$(n) $(AUFTRAG.NR)\r\n"
                    ".WHILE n > 0\r\n.LET n = NextRec(KUNDEN)\r\n.END\r\n"
                    ".LET n = FirstRec(KUNDEN)\r\n$(n) $(AUFTRAG.NR)\r\n");
       },
       "1 2\r\n1 1\r\n"},
  };
  for (const auto& [primary, primaryCursor] : kPrimaries) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + primary + " primary");
      ASSERT_EQ(ZetSetPrimaryTable(this->*primaryCursor), 0);
      StandOn(kunden_, 1);
      EXPECT_EQ(c.run(), c.expected);
    }
  }
}

// A job over the orders whose lines move the orders themselves, and then read
// a linked field, still prints each order once: its pass goes on from its
// own record and from the customer that record links, however far the lines
// moved both (a move to the last order reads the last order's customer,
// Anna; a walk to the third order Bert; a line shows the items of a sum
// side by side).
TEST_F(LinkedEvaluation, AJobWhoseLinesMoveItsOwnTableStillPrintsEachRecordOnce) {
  const std::string out = TempPath("LISTE.TXT");
  struct TCase {
    const char* move;
    const char* answers;
  };
  // What the move answers, and whose the record it moved to is.
  const TCase cases[] = {
      {"LastRec(AUFTRAG)", "5 Anna"},   {"FirstRec(AUFTRAG)", "1 Anna"}, {"PrevRec(AUFTRAG)", ""},
      {"ReadRec(AUFTRAG, 4)", "4 Carl"},
      {"FirstRec(AUFTRAG) + NextRec(AUFTRAG) + NextRec(AUFTRAG)", "123 Bert"},
  };
  const char* const owners[] = {"Anna", "Bert", "Bert", "Carl", "Anna"};
  for (const auto& [primary, primaryCursor] : kPrimaries) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.move) + ", " + primary + " primary");
      ASSERT_EQ(ZetSetPrimaryTable(this->*primaryCursor), 0);
      StandOn(auftrag_, 1);
      const std::string file = WriteTemp("LISTE.JOB", std::string(".REPORT\r\n.PROLOG\r\n.RELATION AUFTRAG, KUNDEN\r\n"
                                                                   ".DATA\r\n$(NR) $(") +
                                                           c.move + ") $(KUNDEN.NAME)\r\n");
      std::string expected;
      for (int order = 1; order <= 5; ++order) {
        // PrevRec from the first order finds none and leaves the table
        // where it was: order 1, Anna's.
        const std::string moved = *c.answers ? c.answers : order == 1 ? "0 Anna" : std::to_string(order - 1) + " " + owners[order - 2];
        expected += std::to_string(order) + " " + moved + "\r\n";
      }
      EXPECT_EQ(AnsweredInTime([&] {
                  const int32_t e = ZetExecuteJob(auftrag_, file.c_str(), 0, out.c_str(), 0);
                  return e == 0 ? interface_test::ReadFile(out) : "error " + std::to_string(e);
                }),
                expected);
    }
  }
}

// A condition with a table function is run, not checked, on every path
// that decides records by it: FirstRec(KUNDEN) answers 1 over every order,
// FirstRec(AUFTRAG) 1 over every customer, whether a mark, a search, a
// replacement, a report pass or a form's condition asks (a check would
// answer the neutral 0 and select the opposite records). The condition over
// the customers moves the very table the walk goes through.
TEST_F(LinkedEvaluation, AConditionWithATableFunctionAnswersTheSameOnEveryPath) {
  struct TCase {
    int32_t LinkedEvaluation::*cursor;
    const char* condition;
    int32_t selected;  // of 5 orders, of 3 customers
  };
  const TCase cases[] = {
      {&LinkedEvaluation::auftrag_, "FirstRec(KUNDEN) = 1", 5},
      {&LinkedEvaluation::auftrag_, "FirstRec(KUNDEN) = 0", 0},
      {&LinkedEvaluation::auftrag_, "FirstRec(KUNDEN) = 1 AND KUNDEN.NAME = 'Anna'", 5},
      {&LinkedEvaluation::kunden_, "FirstRec(KUNDEN) = 1", 3},
      {&LinkedEvaluation::kunden_, "FirstRec(KUNDEN) = 0", 0},
      {&LinkedEvaluation::kunden_, "FirstRec(AUFTRAG) = 1 AND NAME <> ''", 3},
  };
  const auto reportPass = [](int32_t cursor, const char* condition) {
    uint8_t code[256] = {};
    EXPECT_EQ(ZetTokenizeSelection(cursor, code, condition), 0) << condition;
    const uint64_t set = uint64_t(1) << (ZetTableGetRltnHdl(cursor) - 1);
    EXPECT_EQ(ZetTableStartReport(cursor, uint32_t(set), uint32_t(set >> 32)), 0);
    int32_t selected = 0;
    for (int32_t r = ZetTableFirst(cursor); r >= 0; r = ZetTableMoveBy(cursor, 1))
      if (ZetEvalSelection(cursor, code) == 0) ++selected;
    EXPECT_EQ(ZetTableEndReport(cursor), 0);
    return selected;
  };
  for (const auto& [primary, primaryCursor] : kPrimaries) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.condition) + " over cursor " + std::to_string(this->*c.cursor) + ", " + primary +
                   " primary");
      ASSERT_EQ(ZetSetPrimaryTable(this->*primaryCursor), 0);
      const int32_t cursor = this->*c.cursor;
      const int32_t records = cursor == auftrag_ ? 5 : 3;
      EXPECT_EQ(AnsweredInTime([&] { return std::to_string(ZetTableMark(cursor, c.condition, 0, nullptr)); }),
                std::to_string(c.selected));
      EXPECT_EQ(AnsweredInTime([&] {
                  StandOn(cursor, 1);
                  const int32_t found = ZetTableSearch(cursor, c.condition, nullptr);
                  return std::string(found > 0 ? "found" : "none");
                }),
                c.selected > 0 ? "found" : "none");
      EXPECT_EQ(AnsweredInTime([&] {
                  // Nothing in this test reads the field the replacement
                  // changes.
                  const char* change = cursor == auftrag_ ? "MENGE := MENGE + 1" : "ORT := ORT + 'x'";
                  return std::to_string(ZetTableReplace(cursor, c.condition, change, nullptr, 0)) + "/" +
                         std::to_string(reportPass(cursor, c.condition));
                }),
                std::to_string(c.selected) + "/" + std::to_string(c.selected));
      int32_t evaluated = 0;
      for (int32_t r = 1; r <= records; ++r) {
        StandOn(cursor, r);
        evaluated += Selected(cursor, c.condition) == "selected" ? 1 : 0;
      }
      EXPECT_EQ(evaluated, c.selected);
    }
  }
}

}  // namespace
