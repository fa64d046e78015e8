// Link fields through the exports: found by their plain name and by the
// name their description reports, which names the link target; replace and
// export decide a condition on a linked table with the records linked to
// each record, as the search does.
//
// KUNDEN: NR (identifier keyed by NAME), NAME S20, ORT S20. AUFTRAG: NR,
// KUNDE linking KUNDEN, BETRAG F. Anna has orders of 10 and 3, Bert of 2,
// Carl of 7, Dora none: "AUFTRAG.BETRAG > 5" selects Anna and Carl.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/common.h"
#include "engine/interface/tests/interface_test_util.h"
#include "engine/storage/zettable.h"
#include "platform/messages.h"

namespace {

using interface_test::Field;
using interface_test::kAllRights;
using interface_test::ReadFile;

class LinkedConditionTest : public interface_test::InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    customers_ = Make("KUNDEN.DAT", {{"NR", 9, 1, "NAME"}, {"NAME", 1, 20, ""}, {"ORT", 1, 20, ""}});
    orders_ = Make("AUFTRAG.DAT", {{"NR", 9, 1, "NR"}, {"KUNDE", 10, 0, "KUNDEN"}, {"BETRAG", 3, 2, ""}});
    const uint8_t noDefinitions[] = {0};
    ASSERT_EQ(ZetBuildRelations(noDefinitions), 0);
    kunden_ = ZetTableCreate(customers_);
    for (const char* name : {"Anna", "Bert", "Carl", "Dora"}) Add(kunden_, {{"NAME", name}, {"ORT", "Bonn"}});
    auftrag_ = ZetTableCreate(orders_);
    for (auto [kunde, betrag] : {std::pair{"1", "10"}, {"1", "3"}, {"2", "2"}, {"3", "7"}})
      Add(auftrag_, {{"KUNDE", kunde}, {"BETRAG", betrag}});
  }
  int32_t Make(const char* file, const std::vector<interface_test::FieldDef>& fields) {
    return interface_test::CreateAndOpen(TempPath(file), fields);
  }
  void Add(int32_t c, std::vector<std::pair<const char*, const char*>> values) { interface_test::AppendTexts(c, values); }
  std::vector<std::string> Orte() {
    std::vector<std::string> orte;
    for (int32_t r = 1; r <= 4; ++r) {
      EXPECT_EQ(ZetTableSetRecNo(kunden_, r), r);
      orte.push_back(Field(kunden_, "ORT"));
    }
    return orte;
  }
  // The orders' customers put back as SetUp made them (1, 1, 2, 3), each
  // order that a rule changed edited back.
  void RestoreOrdersCustomers() {
    for (int32_t r = 1; r <= 4; ++r) {
      ASSERT_EQ(ZetTableSetRecNo(auftrag_, r), r);
      const std::string kunde = std::to_string(r == 1 ? 1 : r - 1);
      if (Field(auftrag_, "KUNDE") == kunde) continue;
      ASSERT_EQ(ZetTableEdit(auftrag_), 0);
      ASSERT_EQ(ZetTableSetStr(auftrag_, "KUNDE", kunde.c_str()), 0);
      ASSERT_EQ(ZetTableEditConfirm(auftrag_), 0);
    }
  }
  int32_t customers_ = 0, orders_ = 0, kunden_ = 0, auftrag_ = 0;
};

// Whatever order the linked table's cursor last stood on (an amount above
// and one below the bound), the same customers are taken.
TEST_F(LinkedConditionTest, ReplaceAndExportReadEachRecordWithItsLinkedRecords) {
  ZetTableUnmark(kunden_);
  ASSERT_EQ(ZetTableMark(kunden_, "AUFTRAG.BETRAG > 5", 1, nullptr), 2) << "the search's answer";
  for (const int32_t lastOrder : {1, 3}) {
    SCOPED_TRACE(lastOrder);
    ASSERT_EQ(ZetTableSetRecNo(auftrag_, lastOrder), lastOrder);
    const std::string out = TempPath("TREFFER.TXT");
    ASSERT_EQ(ZetTableExport(kunden_, "AUFTRAG.BETRAG > 5", out.c_str(), 0, 1, 0, nullptr), 0);
    EXPECT_EQ(ReadFile(out), "Anna;Bonn\r\nCarl;Bonn\r\n");
    ASSERT_EQ(ZetTableSetRecNo(auftrag_, lastOrder), lastOrder);
    EXPECT_EQ(ZetTableReplace(kunden_, "AUFTRAG.BETRAG > 5", "ORT := 'Treffer'", nullptr, 0), 2);
    EXPECT_EQ(Orte(), (std::vector<std::string>{"Treffer", "Bonn", "Treffer", "Bonn"}));
    // Only the two it changes count.
    ASSERT_EQ(ZetTableReplace(kunden_, "", "ORT := 'Bonn'", nullptr, 0), 2);
  }
}

// A run over a cursor's records reads each record with its own linked
// records whichever table the caller made primary (none since the relations
// were built, the other table, the cursor's own), from the orders to their
// customer and from the customers to their orders; the caller's primary
// table is primary again afterwards. Anna and Bert live in Hamburg: three
// orders are theirs.
TEST_F(LinkedConditionTest, EveryRunReadsEachRecordsOwnLinksWhicheverTableIsPrimary) {
  for (const int32_t customer : {1, 2}) {
    ASSERT_EQ(ZetTableSetRecNo(kunden_, customer), customer);
    ASSERT_EQ(ZetTableEdit(kunden_), 0);
    ASSERT_EQ(ZetTableSetStr(kunden_, "ORT", "Hamburg"), 0);
    ASSERT_EQ(ZetTableEditConfirm(kunden_), 0);
  }
  struct Direction {
    const char* name;
    int32_t cursor;
    int32_t other;
    const char* condition;
    const char* assignment;
    int32_t expected;
  };
  const Direction directions[] = {
      {"orders of Hamburg", auftrag_, kunden_, "KUNDEN.ORT = 'Hamburg'", "BETRAG := BETRAG + 0.01", 3},
      {"customers with an order above 5", kunden_, auftrag_, "AUFTRAG.BETRAG > 5", "NAME := NAME + '.'", 2},
  };
  int copies = 0;
  // Each run answers how many records it took.
  using Run = std::function<int32_t(int32_t cursor, const Direction& d)>;
  const std::pair<const char*, Run> runs[] = {
      {"mark",
       [](int32_t cursor, const Direction& d) {
         ZetTableUnmark(cursor);
         return ZetTableMark(cursor, d.condition, 1, nullptr);
       }},
      {"replace",
       [](int32_t cursor, const Direction& d) { return ZetTableReplace(cursor, d.condition, d.assignment, nullptr, 0); }},
      {"export",
       [this](int32_t cursor, const Direction& d) {
         const std::string out = TempPath("TREFFER.TXT");
         EXPECT_EQ(ZetTableExport(cursor, d.condition, out.c_str(), 0, 1, 0, nullptr), 0);
         const std::string text = ReadFile(out);
         return int32_t(std::count(text.begin(), text.end(), '\n'));
       }},
      {"search",
       [](int32_t cursor, const Direction& d) {
         int32_t found = 0;
         for (int32_t r = ZetTableSearch(cursor, d.condition, nullptr); r > 0 && found < 10;
              r = ZetTableSearchContinue(cursor, nullptr))
           ++found;
         return found;
       }},
      {"copy",
       [&](int32_t cursor, const Direction& d) {
         const std::string copy = TempPath("KOPIE" + std::to_string(++copies) + ".DAT");
         EXPECT_EQ(ZetTableExport(cursor, d.condition, copy.c_str(), 4, 0, 0, nullptr), 0);
         const int32_t relation = ZetRltnOpen(copy.c_str(), "", 0, kAllRights);
         EXPECT_GT(relation, 0);
         const int32_t count = ZetRltnRecordCount(relation);
         EXPECT_EQ(ZetRltnClose(relation), 0);
         return count;
       }},
  };
  for (const std::string primary : {"none", "other", "own"}) {
    for (const Direction& d : directions) {
      const int32_t cursor = d.cursor;
      if (primary == "other") {
        ASSERT_EQ(ZetSetPrimaryTable(d.other), 0);
      }
      if (primary == "own") {
        ASSERT_EQ(ZetSetPrimaryTable(cursor), 0);
      }
      const int before = ZetTable::CurrentHandle();
      for (const auto& [what, run] : runs) {
        SCOPED_TRACE(std::string(what) + ", " + d.name + ", primary " + primary);
        EXPECT_EQ(run(cursor, d), d.expected);
        EXPECT_EQ(ZetTable::CurrentHandle(), before);
      }
    }
  }
}

// Replace stops at a user break, the break flag (here set while the second
// record is due) or Ctrl+U at the keyboard, with error 114, and leaves the
// flag cleared.
bool g_ctrlU = false;
bool CtrlU(bool, platform::KeyMessage& message) {
  if (!g_ctrlU) return false;
  message.message = Common::kFirstKeyMessage;
  message.key = Common::kBreakKey;
  message.ctrlDown = true;
  return true;
}
int32_t BreakAtSecond(int32_t done, int32_t) {
  if (done == 2) Common::BreakRequested = true;
  return 0;
}

TEST_F(LinkedConditionTest, ReplaceStopsAtAUserBreakAndClearsTheFlag) {
  char text[256];
  ZetGetLastError(text, sizeof text - 1);
  EXPECT_EQ(ZetTableReplace(kunden_, "", "ORT := 'Koeln'", BreakAtSecond, 0), 1);
  EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -114);
  EXPECT_FALSE(Common::BreakRequested);
  EXPECT_EQ(Orte(), (std::vector<std::string>{"Koeln", "Bonn", "Bonn", "Bonn"}));
  g_ctrlU = true;
  platform::SetPeekKeyHook(CtrlU);
  EXPECT_EQ(ZetTableReplace(kunden_, "", "ORT := 'Ulm'", nullptr, 0), 0);
  platform::SetPeekKeyHook(nullptr);
  g_ctrlU = false;
  EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -114);
  EXPECT_FALSE(Common::BreakRequested);
  EXPECT_EQ(ZetTableReplace(kunden_, "", "ORT := 'Ulm'", nullptr, 0), 4) << "nothing left to break the next run";
}

// Every entry point finds a link field by the one name look-up: the name
// it was defined with, and the stored form ZetTableGetFieldSpec reports,
// whose extra text is the link target.
TEST_F(LinkedConditionTest, ALinkFieldIsFoundByItsPlainNameEverywhere) {
  ZetFieldSpec described;
  ASSERT_EQ(ZetTableGetFieldSpec(auftrag_, 2, &described), 0);
  EXPECT_EQ(described.type, 10);
  EXPECT_STREQ(described.extra, "KUNDEN");
  ASSERT_EQ(ZetTableSetRecNo(auftrag_, 4), 4);
  for (const char* name : {"KUNDE", "kunde", static_cast<const char*>(described.name)}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ZetTableGetFieldNo(auftrag_, name), 2);
    char text[256];
    ASSERT_EQ(ZetTableGetLinkInfo(auftrag_, name, text, sizeof text - 1), 0);
    EXPECT_STREQ(text, "Carl");
    ASSERT_EQ(ZetTableEdit(auftrag_), 0);
    EXPECT_EQ(ZetTableSetStr(auftrag_, name, "2"), 0);
    ASSERT_EQ(ZetTableEditConfirm(auftrag_), 0);
    EXPECT_EQ(Field(auftrag_, name), "2");
    ASSERT_EQ(ZetTableEdit(auftrag_), 0);
    ASSERT_EQ(ZetTableSetStr(auftrag_, name, "3"), 0);
    ASSERT_EQ(ZetTableEditConfirm(auftrag_), 0);
  }
  EXPECT_EQ(ZetRltnCreateIndex(orders_, "KUNDIX", "KUNDE, BETRAG", 0, nullptr), 0);
  uint8_t code[256];
  EXPECT_EQ(ZetTokenize(auftrag_, code, "KUNDE = 3"), 0);
}

// A replacement counts only the records it changed; an assignment the
// engine will not carry out is refused before the run, by the exported
// replace and by a job's: the identifier (the engine hands it out) and a
// link to no customer (a form lets none be typed), whose refusal names the
// missing record. 0 in a link field is no link. The orders link Anna, Anna,
// Bert and Carl.
TEST_F(LinkedConditionTest, AReplacementCountsOnlyWhatItChangedAndRefusesWhatItWillNotChange) {
  const auto orders = [&] {
    std::vector<std::string> all;
    for (int32_t r = 1; r <= 4; ++r) {
      EXPECT_EQ(ZetTableSetRecNo(auftrag_, r), r);
      all.push_back(Field(auftrag_, "NR") + "|" + Field(auftrag_, "KUNDE") + "|" + Field(auftrag_, "BETRAG"));
    }
    return all;
  };
  const auto lastError = [] {
    char text[256] = {};
    ZetGetLastError(text, sizeof text - 1);
    return std::string(text);
  };
  const std::vector<std::string> before = orders();
  struct Case {
    const char* rule;
    int32_t changed;    // the exported replace's answer: records changed, or -7 refused
    const char* refusal;  // the last error of a refused rule
  };
  for (const Case& c : {Case{"NR := 5", -7, "Typen stimmen nicht \xFC" "berein: NR"},
                        Case{"KUNDE := 99999", -7, "Kein angekoppelter Datensatz: KUNDE 99999"},
                        Case{"KUNDE := -1", -7, "Kein angekoppelter Datensatz: KUNDE -1"},
                        Case{"KUNDE := 1.5", -7, "Kein angekoppelter Datensatz: KUNDE 1.5"}, Case{"BETRAG := BETRAG", 0, ""},
                        Case{"KUNDE := KUNDE, BETRAG := BETRAG * 1", 0, ""}, Case{"KUNDE := 1", 2, ""},
                        Case{"KUNDE := 0", 4, ""}}) {
    SCOPED_TRACE(c.rule);
    // Each rule on the orders as they were.
    ASSERT_NO_FATAL_FAILURE(RestoreOrdersCustomers());
    ASSERT_EQ(orders(), before);
    if (c.changed < 0) {
      EXPECT_EQ(ZetTableCheckReplacement(auftrag_, c.rule), -44);
      EXPECT_EQ(lastError(), c.refusal);
    }
    EXPECT_EQ(ZetTableReplace(auftrag_, "", c.rule, nullptr, 0), c.changed);
    if (c.changed < 0) {
      EXPECT_EQ(lastError(), c.refusal);
      EXPECT_EQ(orders(), before) << "nothing changed";
      // A job's replacement is refused before its run as well.
      const std::string job = WriteTemp("ERSETZE.JOB", std::string(".REPORT\r\n.DATA\r\n.REPLACE ") + c.rule +
                                                           "\r\n$(BETRAG)\r\n");
      EXPECT_EQ(ZetExecuteJob(auftrag_, job.c_str(), 0, TempPath("ERSETZE.TXT").c_str(), 0), -44);
      EXPECT_EQ(orders(), before) << "nothing changed by the job";
    }
  }
}

// A rule that only some records refuse (the fourth order's customer plus two
// is no customer) is refused mid-run, by the exported replace after the
// three orders it changed and by a job's replacement: the last error names
// the field and the missing record, as the refusal before a run does.
TEST_F(LinkedConditionTest, AReplacementRefusedMidRunNamesTheField) {
  const std::string refused = "Kein angekoppelter Datensatz: KUNDE 5";
  const std::string job = WriteTemp("PLUS.JOB", ".REPORT\r\n.DATA\r\n.REPLACE KUNDE := KUNDE + 2\r\n$(KUNDE)\r\n");
  struct Case {
    const char* name;
    std::function<int32_t()> run;
    int32_t answer;
  };
  const Case cases[] = {
      {"ZetTableReplace", [&] { return ZetTableReplace(auftrag_, "", "KUNDE := KUNDE + 2", nullptr, 0); }, 3},
      {"the job", [&] { return ZetExecuteJob(auftrag_, job.c_str(), 0, TempPath("PLUS.TXT").c_str(), 0); }, -44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(RestoreOrdersCustomers());
    ASSERT_EQ(ZetTableSetRecNo(auftrag_, 1), 1);
    EXPECT_EQ(c.run(), c.answer);
    char text[256] = {};
    EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -44);
    EXPECT_EQ(std::string(text), refused);
    std::vector<std::string> kunden;
    for (int32_t r = 1; r <= 4; ++r) {
      EXPECT_EQ(ZetTableSetRecNo(auftrag_, r), r);
      kunden.push_back(Field(auftrag_, "KUNDE"));
    }
    EXPECT_EQ(kunden, (std::vector<std::string>{"3", "3", "4", "3"}));
  }
}

// A link to no customer is refused on every path that stores one value into
// the link field while the customers are open, with 44 naming the field and
// the missing record, nothing written: an assignment in an expression and in a job, SetField
// before WriteRec, the exported text store. A link to a customer and 0 (no
// link) are taken.
TEST_F(LinkedConditionTest, ALinkToNoRecordIsRefusedOnEveryPathThatStoresOneValue) {
  const auto kunden = [&] {
    std::string all;
    for (int32_t r = 1; r <= 4; ++r) {
      EXPECT_EQ(ZetTableSetRecNo(auftrag_, r), r);
      all += Field(auftrag_, "KUNDE") + " ";
    }
    return all;
  };
  const auto lastError = [] {
    char text[256] = {};
    ZetGetLastError(text, sizeof text - 1);
    return std::string(text);
  };
  const auto macro = [&](const std::string& text) {
    uint8_t code[256] = {};
    EXPECT_EQ(ZetTokenize(auftrag_, code, text.c_str()), 0) << text;
    char result[256] = "";
    return ZetExecMacro(auftrag_, result, code, 255, 0);
  };
  const auto job = [&](const std::string& statements) {
    const std::string file = WriteTemp("LINK.JOB", ".REPORT\r\n.PROLOG\r\n" + statements);
    return ZetExecuteJob(auftrag_, file.c_str(), 0, TempPath("LINK.TXT").c_str(), 0);
  };
  struct TPath {
    const char* what;
    std::function<int32_t(const std::string& kunde)> store;  // stores the link into order 2
    int32_t refused;                                          // its answer for a link to no customer
  };
  const TPath paths[] = {
      {"an assignment", [&](const std::string& k) { return macro("ReadRec(AUFTRAG, 2); KUNDE := " + k + "; WriteRec(AUFTRAG, 2)"); },
       -44},
      {"SetField and WriteRec",
       [&](const std::string& k) { return macro("ReadRec(AUFTRAG, 2); SetField(AUFTRAG, 2, '" + k + "'); WriteRec(AUFTRAG, 2)"); },
       -44},
      {"a job's SetField and WriteRec",
       [&](const std::string& k) {
         return job(".LET x = ReadRec(AUFTRAG, 2)\r\n.LET x = SetField(AUFTRAG, 2, '" + k +
                    "')\r\n.LET x = WriteRec(AUFTRAG, 2)\r\n");
       },
       -44},
      {"a job's assignment",
       [&](const std::string& k) {
         return job(".LET x = ReadRec(AUFTRAG, 2)\r\n.SOLVE KUNDE := " + k + "\r\n.LET x = WriteRec(AUFTRAG, 2)\r\n");
       },
       -44},
      {"the exported text store",
       [&](const std::string& k) {
         EXPECT_EQ(ZetTableSetRecNo(auftrag_, 2), 2);
         EXPECT_EQ(ZetTableEdit(auftrag_), 0);
         const int32_t e = ZetTableSetStr(auftrag_, "KUNDE", k.c_str());
         EXPECT_EQ(e == 0 ? ZetTableEditConfirm(auftrag_) : ZetTableEditCancel(auftrag_), 0);
         return e;
       },
       -7},
  };
  const std::string before = kunden();
  ASSERT_EQ(before, "1 1 2 3 ");
  for (const TPath& p : paths) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(p.store("99999"), p.refused);
    EXPECT_EQ(lastError(), "Kein angekoppelter Datensatz: KUNDE 99999");
    EXPECT_EQ(kunden(), before) << "nothing written";
    EXPECT_EQ(p.store("4"), 0);
    EXPECT_EQ(kunden(), "1 4 2 3 ");
    EXPECT_EQ(p.store("0"), 0);
    EXPECT_EQ(kunden(), "1 0 2 3 ");
    EXPECT_EQ(p.store("1"), 0);
    EXPECT_EQ(kunden(), before);
  }
}

// A whole record stored at once (PutRec in a job, the exported record store)
// is refused when it changes a link to name no customer, with 44 naming the
// field and the missing record, nothing written; a link to a customer and 0 (no link) are taken.
// A link the record keeps is not asked: an order whose customer has gone
// still takes a change of its amount. Each record is made while its customer
// is there (the customer appended for the case, then deleted where it is to
// be gone before the store).
TEST_F(LinkedConditionTest, AWholeRecordThatChangesALinkToNoRecordIsRefused) {
  const auto orders = [&] {
    std::string all;
    for (int32_t r = 1; r <= 4; ++r) {
      EXPECT_EQ(ZetTableSetRecNo(auftrag_, r), r);
      all += Field(auftrag_, "KUNDE") + "/" + Field(auftrag_, "BETRAG") + " ";
    }
    return all;
  };
  const auto lastError = [] {
    char text[256] = {};
    ZetGetLastError(text, sizeof text - 1);
    return std::string(text);
  };
  // A new customer (the last record): its identifier.
  const auto newCustomer = [&] {
    Add(kunden_, {{"NAME", "Emil"}, {"ORT", "Kiel"}});
    EXPECT_GT(ZetTableLast(kunden_), 0);
    return Field(kunden_, "NR");
  };
  const auto deleteLastCustomer = [&] {
    ASSERT_GT(ZetTableLast(kunden_), 0);
    ASSERT_GE(ZetTableDeleteRecord(kunden_), 0);
  };
  const auto setOrder = [&](int32_t order, const char* field, const std::string& value) {
    ASSERT_EQ(ZetTableSetRecNo(auftrag_, order), order);
    ASSERT_EQ(ZetTableEdit(auftrag_), 0);
    ASSERT_EQ(ZetTableSetStr(auftrag_, field, value.c_str()), 0);
    ASSERT_EQ(ZetTableEditConfirm(auftrag_), 0);
  };
  // Stores into order `order` its record with user field `field` (2 KUNDE,
  // 3 BETRAG) set to `value`; with `gone` the last customer is deleted
  // after the record is made.
  struct TStore {
    int32_t order;
    int32_t field;
    std::string value;
    bool gone;
  };
  struct TPath {
    const char* what;
    std::function<int32_t(const TStore&)> store;
    int32_t refused;
  };
  const TPath paths[] = {
      {"PutRec and WriteRec in a job",
       [&](const TStore& s) {
         const std::string order = std::to_string(s.order);
         const std::string last = std::to_string(ZetRltnRecordCount(customers_));
         const std::string job = WriteTemp(
             "PUTREC.JOB", ".REPORT\r\n.PROLOG\r\n.VARDEF puffer: REAL[99]\r\n.LET x = ReadRec(AUFTRAG, " + order +
                               ")\r\n.LET x = SetField(AUFTRAG, " + std::to_string(s.field) + ", '" + s.value +
                               "')\r\n.LET x = GetRec(AUFTRAG, puffer)\r\n.LET x = ReadRec(AUFTRAG, " + order +
                               ")\r\n" + (s.gone ? ".LET x = DelRec(KUNDEN, " + last + ")\r\n" : "") +
                               ".LET x = PutRec(AUFTRAG, puffer)\r\n.LET x = WriteRec(AUFTRAG, " + order + ")\r\n");
         return ZetExecuteJob(auftrag_, job.c_str(), 0, TempPath("PUTREC.TXT").c_str(), 0);
       },
       -44},
      {"the exported record store",
       [&](const TStore& s) {
         EXPECT_EQ(ZetTableSetRecNo(auftrag_, s.order), s.order);
         std::vector<uint8_t> record(size_t(ZetTableGetRecordSize(auftrag_)));
         EXPECT_EQ(ZetTableEdit(auftrag_), 0);
         EXPECT_EQ(ZetTableSetStr(auftrag_, std::to_string(s.field).c_str(), s.value.c_str()), 0);
         ZetTableGetRecord(auftrag_, record.data());
         EXPECT_EQ(ZetTableEditCancel(auftrag_), 0);
         if (s.gone) deleteLastCustomer();
         EXPECT_EQ(ZetTableSetRecNo(auftrag_, s.order), s.order);
         EXPECT_EQ(ZetTableEdit(auftrag_), 0);
         const int32_t e = ZetTableSetRecord(auftrag_, record.data());
         EXPECT_EQ(e == 0 ? ZetTableEditConfirm(auftrag_) : ZetTableEditCancel(auftrag_), 0);
         return e;
       },
       -7},
  };
  for (const TPath& p : paths) {
    SCOPED_TRACE(p.what);
    ASSERT_NO_FATAL_FAILURE(RestoreOrdersCustomers());
    const std::string before = orders();
    ASSERT_EQ(before, "1/10.00 1/3.00 2/2.00 3/7.00 ");
    const std::string gone = newCustomer();
    EXPECT_EQ(p.store({2, 2, gone, true}), p.refused);
    EXPECT_EQ(lastError(), "Kein angekoppelter Datensatz: KUNDE " + gone);
    EXPECT_EQ(orders(), before) << "nothing written";
    const std::string there = newCustomer();
    EXPECT_EQ(p.store({2, 2, there, false}), 0);
    EXPECT_EQ(orders(), "1/10.00 " + there + "/3.00 2/2.00 3/7.00 ");
    EXPECT_EQ(p.store({2, 2, "0", false}), 0);
    EXPECT_EQ(orders(), "1/10.00 0/3.00 2/2.00 3/7.00 ");
    // Order 4 links the customer just made, who then goes: its amount is
    // still written, and its link stays as it was.
    ASSERT_NO_FATAL_FAILURE(setOrder(4, "KUNDE", there));
    ASSERT_NO_FATAL_FAILURE(deleteLastCustomer());
    EXPECT_EQ(p.store({4, 3, "8", false}), 0);
    EXPECT_EQ(orders(), "1/10.00 0/3.00 2/2.00 " + there + "/8.00 ");
    ASSERT_NO_FATAL_FAILURE(setOrder(4, "BETRAG", "7"));
  }
}

// An import stops at a record whose link names no customer, as every other
// store refuses it: 44 naming the field and the missing record, the records before it
// kept, the refused one and those after it not appended; from a text file
// and from another table file alike. A link to a customer and 0 are taken.
TEST_F(LinkedConditionTest, AnImportStopsAtALinkToNoRecordNamingTheField) {
  const auto lastError = [] {
    char text[256] = {};
    ZetGetLastError(text, sizeof text - 1);
    return std::string(text);
  };
  const auto orders = [&] {
    std::string all;
    for (int32_t r = 1; r <= ZetTableRecordCount(auftrag_); ++r) {
      EXPECT_EQ(ZetTableSetRecNo(auftrag_, r), r);
      all += Field(auftrag_, "KUNDE") + "/" + Field(auftrag_, "BETRAG") + " ";
    }
    return all;
  };
  // The orders' KUNDE and BETRAG from the first and second column.
  std::vector<int16_t> map(1000, 0);
  map[1] = 1, map[2] = 2;
  const int32_t quelle = Make("QUELLE.DAT", {{"KUNDE", 3, 0, ""}, {"BETRAG", 3, 2, ""}});
  const int32_t quelleCursor = ZetTableCreate(quelle);
  for (auto [kunde, betrag] : {std::pair{"4", "6"}, {"99999", "2"}, {"0", "1"}})
    Add(quelleCursor, {{"KUNDE", kunde}, {"BETRAG", betrag}});
  const std::string text = WriteTemp("AUFTRAG.TXT", "4;6\r\n99999;2\r\n0;1\r\n");
  struct Case {
    const char* what;
    std::string file;
    uint8_t format;
  };
  for (const Case& c : {Case{"a text file", text, 0}, Case{"a table file", TempPath("QUELLE.DAT"), 4}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(orders(), "1/10.00 1/3.00 2/2.00 3/7.00 ");
    EXPECT_EQ(ZetTableImport(auftrag_, "", c.file.c_str(), "", 0, c.format, map.data(), 0, 1, nullptr, 0), -203);
    EXPECT_EQ(lastError(), "Erfolgreich importiert: 1, Feld: KUNDE, Kein angekoppelter Datensatz: 99999");
    EXPECT_EQ(orders(), "1/10.00 1/3.00 2/2.00 3/7.00 4/6.00 ");
    ASSERT_EQ(ZetTableSetRecNo(auftrag_, 5), 5);
    ASSERT_GE(ZetTableDeleteRecord(auftrag_), 0);
  }
  // Without the bad line every record is taken.
  const std::string good = WriteTemp("GUT.TXT", "4;6\r\n0;1\r\n");
  EXPECT_EQ(ZetTableImport(auftrag_, "", good.c_str(), "", 0, 0, map.data(), 0, 1, nullptr, 0), 0);
  EXPECT_EQ(orders(), "1/10.00 1/3.00 2/2.00 3/7.00 4/6.00 0/1.00 ");
}

}  // namespace
