// Search, find and marks through the exports, over seven articles whose
// names repeat (for equal keys) and whose amounts differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/interface/tests/interface_test_util.h"
#include "engine/storage/fulltext/tests/fulltext_test_util.h"
#include "engine/storage/tests/zet01_test_util.h"

namespace {

using interface_test::AddArticle;
using interface_test::InterfaceTest;
using Recnos = std::vector<int32_t>;

// NAMEN.IND order: Apfel 2, Apfel 4, Birne 3, Birne 5, Birne 6, Kiwi 1,
// Mango 7.
class Articles : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    relation_ = OpenArticles();
    c_ = ZetTableCreate(relation_);
    const struct {
      const char* name;
      int menge;
    } rows[] = {{"Kiwi", 5}, {"Apfel", 3}, {"Birne", 8}, {"Apfel", 6}, {"Birne", 2}, {"Birne", 9}, {"Mango", 1}};
    int code = 1;
    for (const auto& row : rows) ASSERT_EQ(AddArticle(c_, code++, row.name, row.menge), 0);
  }
  // The record numbers of the user marks in their order.
  Recnos Marks() {
    const int32_t other = ZetTableClone(c_);
    Recnos marks;
    for (int32_t r = ZetTableFirst(other); r >= 0; r = ZetTableMoveBy(other, 1))
      if (ZetTableIsMarked(c_, ZetTableGetRecNo(other))) marks.push_back(ZetTableGetRecNo(other));
    ZetTableDelete(other);
    return marks;
  }
  // The user marks in list order, read through marked order.
  Recnos MarkOrder() {
    EXPECT_EQ(ZetTableSetAccess(c_, "Markierung", 1), 0);
    Recnos order;
    for (int32_t r = ZetTableFirst(c_); r >= 0; r = ZetTableMoveBy(c_, 1)) order.push_back(ZetTableGetRecNo(c_));
    EXPECT_EQ(ZetTableSetAccess(c_, "Nummer", 1), 0);
    return order;
  }
  int32_t relation_ = 0;
  int32_t c_ = 0;
};

// Progress calls of the last walk, and an answer to give.
std::vector<std::pair<int32_t, int32_t>> g_calls;
int32_t g_answer = 0;
int32_t Record(int32_t done, int32_t total) {
  g_calls.emplace_back(done, total);
  return g_answer;
}

TEST_F(Articles, SearchAndContinueFollowTheCursorsOrder) {
  struct Case {
    const char* order;
    Recnos found;
  };
  for (const Case& k : {Case{"Nummer", {3, 4, 6}}, Case{"NAMEN.IND", {4, 3, 6}}, Case{"MENGE.IND", {6, 3, 4}}}) {
    SCOPED_TRACE(k.order);
    ASSERT_EQ(ZetTableSetAccess(c_, k.order, 0), 0);
    ASSERT_EQ(ZetTableSetRecNo(c_, 7), 7);
    Recnos found = {ZetTableSearch(c_, "MENGE > 5", nullptr)};
    EXPECT_EQ(ZetTableGetRecNo(c_), found[0]);
    for (int32_t r; (r = ZetTableSearchContinue(c_, nullptr)) > 0;) found.push_back(r);
    EXPECT_EQ(found, k.found);
    EXPECT_EQ(ZetTableSearchContinue(c_, nullptr), -11);
    EXPECT_EQ(ZetTableGetRecNo(c_), k.found.back()) << "the end keeps the last record found";
    EXPECT_EQ(interface_test::Field(c_, "MENGE"), ZetTableGetRecNo(c_) == 6 ? "9" : ZetTableGetRecNo(c_) == 3 ? "8" : "6");
  }
}

TEST_F(Articles, ASearchThatFindsNothingOrIsStoppedStaysWhereItWas) {
  ASSERT_EQ(ZetTableSetRecNo(c_, 5), 5);
  EXPECT_EQ(ZetTableSearch(c_, "MENGE > 100", nullptr), 0);
  EXPECT_EQ(ZetTableGetRecNo(c_), 5);
  EXPECT_EQ(interface_test::Field(c_, "MENGE"), "2");

  // A walk stopped by its progress procedure has found nothing, although
  // the first record matches.
  g_calls.clear();
  g_answer = 1;
  EXPECT_EQ(ZetTableSearch(c_, "MENGE > 0", Record), 0);
  EXPECT_EQ(ZetTableGetRecNo(c_), 5);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0], std::make_pair(0, 7));
  EXPECT_EQ(g_calls[1], std::make_pair(1, 7));
  g_answer = 0;
  g_calls.clear();
  EXPECT_EQ(ZetTableSearch(c_, "NAME = \"Mango\"", Record), 7);
  EXPECT_EQ(g_calls.size(), 8u) << "(0, total) and every record";
}

TEST_F(Articles, ConditionsThatDoNotCompileAreRefusedAndEndTheSearch) {
  ASSERT_EQ(ZetTableSetRecNo(c_, 2), 2);
  ASSERT_EQ(ZetTableSearch(c_, "MENGE > 5", nullptr), 3);
  const std::string tooLong = "MENGE > 0" + std::string(300, ' ');
  for (const char* bad : {"MENGE > ", "NOFIELD = 1", tooLong.c_str()}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ZetTableSearch(c_, bad, nullptr), -7);
    char text[256];
    EXPECT_LT(ZetGetLastError(text, sizeof text - 1), 0) << "the compile error is recorded";
    EXPECT_EQ(ZetTableSearchContinue(c_, nullptr), -19);
    EXPECT_EQ(ZetTableMark(c_, bad, 1, nullptr), -7);
    EXPECT_EQ(ZetTableGetRecNo(c_), 3);
  }
  const int32_t fresh = ZetTableCreate(relation_);
  EXPECT_EQ(ZetTableSearchContinue(fresh, nullptr), -19);
}

// A condition that compiles but fails as it runs decides no record: the
// search, the marking, the replacement and the export stop with the run
// error, answered and recorded; the cursor, the marks and the records stay
// as they were. (The failure comes on the first record walked.)
TEST_F(Articles, ARunErrorInTheConditionStopsTheWalkWithTheError) {
  ASSERT_EQ(ZetTableSetRecNo(c_, 2), 2);
  ASSERT_EQ(ZetTableMark(c_, "CODE = 5", 1, nullptr), 1);
  char text[256] = {};
  auto lastError = [&text] { return ZetGetLastError(text, sizeof text - 1); };
  const std::string out = TempPath("AUSWAHL.TXT");
  // A division by 0 fails on every record; Kiwi, the first, would match
  // the other side.
  for (const char* failing : {"MENGE / 0 > 1 or NAME = \"Kiwi\"", "NAME = \"Kiwi\" and MENGE / 0 > 1"}) {
    SCOPED_TRACE(failing);
    lastError();
    const int32_t searched = ZetTableSearch(c_, failing, nullptr);
    EXPECT_EQ(searched, -43);
    EXPECT_EQ(lastError(), searched) << text;
    EXPECT_EQ(ZetTableGetRecNo(c_), 2);
    EXPECT_EQ(ZetTableSearchContinue(c_, nullptr), -19);
    for (const bool progress : {false, true}) {
      SCOPED_TRACE(progress ? "visit" : "selection walk");
      const int32_t marked = ZetTableMark(c_, failing, 1, progress ? Record : nullptr);
      EXPECT_EQ(marked, searched);
      EXPECT_EQ(lastError(), marked) << text;
      EXPECT_EQ(Marks(), Recnos{5});
    }
    EXPECT_EQ(ZetTableReplace(c_, failing, "MENGE := 100", nullptr, 0), searched);
    EXPECT_EQ(lastError(), searched) << text;
    EXPECT_EQ(ZetTableMark(c_, "MENGE = 100", 0, nullptr), 0) << "no record replaced";
    EXPECT_EQ(ZetTableExport(c_, failing, out.c_str(), 0, 1, 0, nullptr), -203);
    EXPECT_EQ(lastError(), searched) << text;
  }
}

TEST_F(Articles, FindTakesTheFirstKeyNotBelowAndContinuesFromTheCursor) {
  struct Case {
    const char* key;
    int32_t recno;
    uint8_t exact;
  };
  for (const Case& k : {Case{"Birne", 3, 1}, Case{"birne", 3, 1}, Case{"Bz", 1, 0}, Case{"A", 2, 0},
                        Case{"Zz", -11, 0}}) {
    SCOPED_TRACE(k.key);
    uint8_t exact = 7;
    EXPECT_EQ(ZetTableFindRec(c_, "namen.ind", k.key, &exact), k.recno);
    EXPECT_EQ(exact, k.exact);
  }
  uint8_t exact = 0;
  EXPECT_EQ(ZetTableFindRec(c_, "NOPE.IND", "Birne", &exact), -16);
  EXPECT_EQ(ZetTableSearchContinue(c_, nullptr), -19) << "a failed find ends the search";

  // The cursor stays; the host moves it, and continuing steps on by the
  // index from the cursor's record.
  ASSERT_EQ(ZetTableSetRecNo(c_, 7), 7);
  ASSERT_EQ(ZetTableFindRec(c_, "NAMEN.IND", "Birne", &exact), 3);
  EXPECT_EQ(ZetTableGetRecNo(c_), 7);
  ASSERT_EQ(ZetTableSetRecNo(c_, 3), 3);
  Recnos next;
  for (int32_t r; (r = ZetTableSearchContinue(c_, nullptr)) > 0;) next.push_back(r);
  EXPECT_EQ(next, (Recnos{5, 6, 1, 7}));
  EXPECT_EQ(ZetTableGetRecNo(c_), 7);
  EXPECT_EQ(interface_test::Field(c_, "NAME"), "Mango");
  EXPECT_EQ(ZetTableSearchContinue(c_, nullptr), -11) << "the end of the index keeps the find";
}

TEST_F(Articles, MarkingModesMarkToggleUnmarkAndCount) {
  ASSERT_EQ(ZetTableSetAccess(c_, "NAMEN.IND", 0), 0);
  ASSERT_EQ(ZetTableSetRecNo(c_, 5), 5);
  struct Step {
    const char* condition;
    int32_t mode;
    int32_t matches;
    Recnos marks;
  };
  const Step steps[] = {
      {"MENGE > 5", 1, 3, {3, 4, 6}},
      {"MENGE > 5", 1, 3, {3, 4, 6}},          // no doubles
      {"MENGE < 4", 3, 3, {3, 4, 6}},          // unmarking unmarked records changes nothing
      {"NAME = \"Birne\"", 2, 3, {4, 5}},      // toggles 3, 5, 6
      {"NAME = \"Apfel\"", 0, 2, {4, 5}},      // only counts
      {"MENGE < 3", 3, 2, {4}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.condition) + " mode " + std::to_string(s.mode));
    EXPECT_EQ(ZetTableMark(c_, s.condition, s.mode, nullptr), s.matches);
    EXPECT_EQ(Marks(), s.marks);
    EXPECT_EQ(ZetTableGetNumMarks(c_), int32_t(s.marks.size()));
    EXPECT_EQ(ZetTableGetRecNo(c_), 5) << "marking never moves the cursor";
  }
  EXPECT_EQ(ZetTableIsMarked(c_, 4), 1);
  EXPECT_EQ(ZetTableIsMarked(c_, -1), 0);
  EXPECT_EQ(ZetTableToggleMark(c_), 0);
  EXPECT_EQ(ZetTableIsMarked(c_, -1), 1);
  EXPECT_EQ(ZetTableIsMarked(c_, 0), 0);
  EXPECT_EQ(ZetTableToggleMark(c_), 0);
  EXPECT_EQ(ZetTableIsMarked(c_, 5), 0);
  EXPECT_EQ(ZetTableUnmark(c_), 0);
  EXPECT_EQ(ZetTableGetNumMarks(c_), 0);

  g_calls.clear();
  EXPECT_EQ(ZetTableMark(c_, "MENGE > 0", 1, Record), 7);
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls.front(), std::make_pair(0, 7));
  EXPECT_EQ(g_calls.back(), std::make_pair(7, 7));
}

TEST_F(Articles, MarkingInMarkedOrderVisitsOnlyTheAccessMarks) {
  ASSERT_EQ(ZetTableMark(c_, "NAME = \"Birne\"", 1, nullptr), 3);
  ASSERT_EQ(ZetTableSetAccess(c_, "Markierung", 1), 0);
  EXPECT_EQ(ZetTableMark(c_, "MENGE > 5", 1, nullptr), 2) << "records 3 and 6 of 3, 5, 6";
  EXPECT_EQ(ZetTableSearch(c_, "MENGE < 5", nullptr), 5);
  EXPECT_EQ(ZetTableSearchContinue(c_, nullptr), -11);
  uint8_t exact = 0;
  EXPECT_EQ(ZetTableFindRec(c_, "NAMEN.IND", "A", &exact), 3) << "keys of unmarked records are passed over";
}

TEST_F(Articles, MarkingByTheSelectionWalkAgreesWithAVisitOfEveryRecord) {
  // Without a progress procedure a condition on the table is decided by the
  // selection walk (through NAMEN.IND or MENGE.IND where the condition lets
  // it, from the keys); with one every record is visited. Both ways count
  // the same matches and leave the same marks in the same order, from the
  // same marks before, whatever order the cursor reads in; a condition that
  // fails on a record (a division by 0 on MENGE 5) passes that record over.
  const char* conditions[] = {
      "NAME = \"Birne\"", "NAME >= \"B\" AND NAME < \"L\"", "NAME = \"Apfel\" OR MENGE = 9", "MENGE > 5",
      "MENGE = 2 OR MENGE = 8", "NOT NAME = \"Kiwi\"", "NAME = \"Pflaume\"", "1 / (MENGE - 5) > 0",
  };
  for (const char* condition : conditions) {
    for (const int32_t mode : {0, 1, 2, 3}) {
      SCOPED_TRACE(std::string(condition) + " mode " + std::to_string(mode));
      Recnos order[2];
      int32_t matches[2] = {};
      for (int way = 0; way < 2; ++way) {
        ASSERT_EQ(ZetTableUnmark(c_), 0);
        for (const int32_t recno : {6, 2, 3}) {
          ASSERT_EQ(ZetTableSetRecNo(c_, recno), recno);
          ASSERT_EQ(ZetTableToggleMark(c_), 0);
        }
        ASSERT_EQ(ZetTableSetAccess(c_, way == 0 ? "NAMEN.IND" : "MENGE.IND", 0), 0);
        ASSERT_EQ(ZetTableSetRecNo(c_, 5), 5);
        matches[way] = ZetTableMark(c_, condition, mode, way == 0 ? nullptr : Record);
        EXPECT_EQ(ZetTableGetRecNo(c_), 5);
        order[way] = MarkOrder();
      }
      EXPECT_EQ(matches[0], matches[1]);
      EXPECT_EQ(order[0], order[1]);
    }
  }
}

TEST_F(Articles, SortMarksByAKeyDescription) {
  ASSERT_EQ(ZetTableMark(c_, "MENGE > 0", 1, nullptr), 7);
  EXPECT_EQ(ZetTableSortMarkedRecs(c_, "MENGE"), 0);
  EXPECT_EQ(MarkOrder(), (Recnos{7, 5, 2, 1, 4, 3, 6}));
  // Equal keys keep the order they had.
  EXPECT_EQ(ZetTableSortMarkedRecs(c_, "NAME"), 0);
  EXPECT_EQ(MarkOrder(), (Recnos{2, 4, 5, 3, 6, 1, 7}));

  EXPECT_EQ(ZetTableSortMarkedRecs(c_, "NOFIELD"), 98);
  char text[256];
  EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -98);
  EXPECT_EQ(MarkOrder(), (Recnos{2, 4, 5, 3, 6, 1, 7})) << "a refused sort keeps the marks";
}

TEST_F(Articles, MarkDoublesMarksEveryKeyEqualToTheOneBefore) {
  ASSERT_EQ(ZetTableMark(c_, "MENGE > 0", 1, nullptr), 7);
  EXPECT_EQ(ZetTableMarkDoubles(c_, nullptr), 0) << "record order";
  EXPECT_EQ(ZetTableGetNumMarks(c_), 7);
  ASSERT_EQ(ZetTableSetAccess(c_, "NAMEN.IND", 0), 0);
  ASSERT_EQ(ZetTableSetRecNo(c_, 1), 1);
  g_calls.clear();
  EXPECT_EQ(ZetTableMarkDoubles(c_, Record), 3);
  EXPECT_EQ(Marks(), (Recnos{4, 5, 6}));
  EXPECT_EQ(g_calls.back(), std::make_pair(7, 7));
  EXPECT_EQ(ZetTableGetRecNo(c_), 1);

  // A unique index has no doubles to mark.
  char names[256];
  ASSERT_EQ(ZetRltnGetIndexNames(relation_, names, sizeof names - 1), 0);
  const std::string first = std::string(names).substr(0, std::string(names).find(','));
  ASSERT_EQ(ZetTableSetAccess(c_, first.c_str(), 0), 0);
  EXPECT_EQ(ZetTableMarkDoubles(c_, nullptr), 0);
}

// A table opened with no rights marks the doubles of a user index as every
// reader walks it: each key judged against the record it names as the file
// holds it now. Here the name index is one another program's change left
// behind (record 4 is "Zitrone" since; its old key "Apfel" still stands):
// a walk that took the stale key would mark record 4 as a double.
TEST_F(Articles, MarkDoublesWithNoRightsPassesOverKeysTheirRecordsNoLongerHold) {
  const auto readFile = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_EQ(ZetTableDelete(c_), 0);
  ASSERT_EQ(ZetRltnClose(relation_), 0);
  const std::string index = (std::filesystem::path(Path()).parent_path() / "NAMEN.IND").string();
  const std::string before = readFile(index);
  relation_ = OpenArticles();
  c_ = ZetTableCreate(relation_);
  ASSERT_EQ(ZetTableSetRecNo(c_, 4), 4);
  ASSERT_EQ(ZetTableEdit(c_), 0);
  ASSERT_EQ(ZetTableSetStr(c_, "NAME", "Zitrone"), 0);
  ASSERT_EQ(ZetTableEditConfirm(c_), 0);
  ASSERT_EQ(ZetTableDelete(c_), 0);
  ASSERT_EQ(ZetRltnClose(relation_), 0);
  std::ofstream(index, std::ios::binary | std::ios::trunc) << before;
  relation_ = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
  ASSERT_GT(relation_, 0);
  c_ = ZetTableCreate(relation_);
  ASSERT_EQ(ZetTableSetAccess(c_, "NAMEN.IND", 0), 0);
  EXPECT_EQ(ZetTableMarkDoubles(c_, nullptr), 2);
  EXPECT_EQ(Marks(), (Recnos{5, 6}));
}

// The full-text index of the storage tests, queried through a cursor.
class FullTextMarks : public fulltext_test::FullTextTableTest {
 protected:
  // Three source records whose words repeat, and the request that indexes
  // their TITEL and TEXT through the interface.
  ZetFullTextIndexRequest ThreeRecords() {
    CreateTables();
    Append({"Roter Apfel", "", 0});
    Append({"Gruene Birne", "", 0});
    Append({"Apfel und Birne", "", 0});
    ZetFullTextIndexRequest request{};
    request.relationField = "VOLLTEXT";
    request.indexRelation = "WORTE";
    request.fieldNames = "TITEL\0TEXT\0";
    return request;
  }
};

TEST_F(FullTextMarks, QueryMarksTheRecordsFound) {
  CreateTables();
  Append({"Roter Apfel", "", 0});
  Append({"Gruene Birne", "", 0});
  Append({"Apfel und Birne", "", 0});
  ASSERT_GE(FullText::BuildIndex(Request(), nullptr), 0);
  const int32_t c = ZetTableCreate(fulltext_test::kSource);
  ASSERT_GT(c, 0);
  ASSERT_EQ(ZetTableUnmark(c), 0);

  const char relations[] = "VOLLTEXT.REL\0";
  ZetFullTextQuery q{"WORTE", relations, "Apfel", "", "", 0};
  EXPECT_EQ(ZetTableMarkFullText(c, &q), 2);
  EXPECT_EQ(ZetTableIsMarked(c, 1), 1);
  EXPECT_EQ(ZetTableIsMarked(c, 2), 0);
  EXPECT_EQ(ZetTableIsMarked(c, 3), 1);
  EXPECT_EQ(ZetTable::MarkList(T(fulltext_test::kSource)).Count(), 0u) << "the table's own list is cleared";

  q.query = "Birne";
  EXPECT_EQ(ZetTableMarkFullText(c, &q), 2);
  EXPECT_EQ(ZetTableIsMarked(c, 1), 0);

  q.query = "(Apfel";
  EXPECT_EQ(ZetTableMarkFullText(c, &q), -7);
  char line[256];
  ZetGetLastErrorPos(line, sizeof line - 1);
  EXPECT_STREQ(line, "(Apfel");

  q.query = "Apfel";
  q.indexRelation = "NOPE";
  EXPECT_EQ(ZetTableMarkFullText(c, &q), -17);
  q.indexRelation = "WORTE";
  const char ten[] = "VOLLTEXT.REL\0VOLLTEXT.REL\0VOLLTEXT.REL\0VOLLTEXT.REL\0VOLLTEXT.REL\0"
                     "VOLLTEXT.REL\0VOLLTEXT.REL\0VOLLTEXT.REL\0VOLLTEXT.REL\0VOLLTEXT.REL\0";
  q.relationNames = ten;
  EXPECT_EQ(ZetTableMarkFullText(c, &q), -7) << "at most nine relations";
  EXPECT_EQ(ZetTableMarkFullText(c, nullptr), -7);
}

// A relation index the open built again from its records (after a crash)
// answers no records but the index error with the relation table's name.
TEST_F(FullTextMarks, ARelationIndexBuiltAgainAtOpenIsReportedDamaged) {
  CreateTables();
  Append({"Roter Apfel", "", 0});
  ASSERT_GE(FullText::BuildIndex(Request(), nullptr), 0);
  ReopenWithRelationIndexUnsettled();
  const int32_t c = ZetTableCreate(fulltext_test::kSource);
  ASSERT_GT(c, 0);
  const char relations[] = "VOLLTEXT.REL\0";
  ZetFullTextQuery q{"WORTE", relations, "Apfel", "", "", 0};
  EXPECT_EQ(ZetTableMarkFullText(c, &q), -7);
  EXPECT_EQ(Common::LastError(), -95);
  EXPECT_NE(Common::LastErrorText().str().find("VOLLTEXT.REL"), std::string::npos) << Common::LastErrorText().str();
  ASSERT_GE(FullText::BuildIndex(Request(), nullptr), 0);
  EXPECT_EQ(ZetTableMarkFullText(c, &q), 1);
}

// The records a full-text query finds through a cursor, in record order.
std::vector<int32_t> FullTextFinds(int32_t c, const char* words) {
  const char relations[] = "VOLLTEXT.REL\0";
  ZetFullTextQuery q{"WORTE", relations, words, "", "", 0};
  std::vector<int32_t> found;
  const int32_t count = ZetTableMarkFullText(c, &q);
  EXPECT_GE(count, 0) << words;
  for (int32_t r = 1; r <= ZetRltnRecordCount(fulltext_test::kSource); ++r)
    if (ZetTableIsMarked(c, r) == 1) found.push_back(r);
  EXPECT_EQ(int32_t(found.size()), count) << words;
  return found;
}

// A duplicate holds the original's words: once confirmed, the original's
// words find it too (a cancelled one leaves nothing), in a plain and in a
// compact index; a delete through the cursor leaves the words of the
// deleted record finding nothing and the moved copy found under its number.
TEST_F(FullTextMarks, DuplicatedAndDeletedRecordsAreFoundExactly) {
  using Finds = std::vector<int32_t>;
  CreateTables();
  for (const uint16_t options : {FullText::kOptHtml, uint16_t(FullText::kOptHtml | FullText::kOptCompact)}) {
    SCOPED_TRACE(options);
    while (T(fulltext_test::kSource).recordCount > 0) {
      T(fulltext_test::kSource).currentRecord = 1;
      ASSERT_EQ(Zet01::DeleteRecord(fulltext_test::kSource, true, false, 0), 0);
    }
    Common::ResetLastError();
    Append({"Roter Apfel", "Lieferung nur vormittags", 3});
    Append({"Gruene Birne", "", 0});
    Append({"Apfel und Birne", "", 0});
    ASSERT_GE(FullText::BuildIndex(Request(options), nullptr), 0);
    const int32_t c = ZetTableCreate(fulltext_test::kSource);
    ASSERT_GT(c, 0);

    ASSERT_EQ(ZetTableSetRecNo(c, 2), 2);
    ASSERT_EQ(ZetTableAppendDuplicate(c), 0);
    ASSERT_EQ(ZetTableAppendCancel(c), 0);
    ASSERT_EQ(ZetTableSetRecNo(c, 1), 1);
    ASSERT_EQ(ZetTableAppendDuplicate(c), 0);
    ASSERT_EQ(ZetTableAppendConfirm(c), 0);
    EXPECT_EQ(Common::LastError(), 0);
    EXPECT_EQ(FullTextFinds(c, "Lieferung"), (Finds{1, 4}));
    EXPECT_EQ(FullTextFinds(c, "Apfel,-Birne"), (Finds{1, 4}));
    EXPECT_EQ(FullTextFinds(c, "Gruene"), (Finds{2}));

    // Record 2 goes; the copy (4) moves into its number.
    ASSERT_EQ(ZetTableSetRecNo(c, 2), 2);
    ASSERT_EQ(ZetTableDeleteRecord(c), 0);
    EXPECT_EQ(FullTextFinds(c, "Gruene"), (Finds{}));
    EXPECT_EQ(FullTextFinds(c, "Lieferung"), (Finds{1, 2}));
    EXPECT_EQ(FullTextFinds(c, "Birne"), (Finds{3}));
    ZetTableDelete(c);
  }
}

// A name list of zetcore.h read back: the names before the empty one.
std::vector<std::string> Names(const char* list) {
  std::vector<std::string> names;
  for (const char* p = list; *p != 0; p += std::strlen(p) + 1) names.emplace_back(p);
  return names;
}

TEST_F(FullTextMarks, AnIndexBuiltThroughTheInterfaceIsListedAndQueried) {
  ZetFullTextIndexRequest request = ThreeRecords();
  const int32_t source = fulltext_test::kSource;
  struct Refusal {
    const char *field, *index, *names;
    int32_t result;
  } const refusals[] = {
      {"TITEL", "WORTE", "TITEL\0", -10},
      {"NICHTDA", "WORTE", "TITEL\0", -10},
      {"VOLLTEXT", "NICHTDA", "TITEL\0", -17},
      {"VOLLTEXT", "VOLLTEXT.REL", "TITEL\0", -17},
      {"VOLLTEXT", "WORTE", "NICHTDA\0", -7},
      {"VOLLTEXT", "WORTE", "", -7},
  };
  for (const Refusal& r : refusals) {
    ZetFullTextIndexRequest bad = request;
    bad.relationField = r.field;
    bad.indexRelation = r.index;
    bad.fieldNames = r.names;
    EXPECT_EQ(ZetRltnCreateFullTextIndex(source, &bad, nullptr), r.result) << r.field << " " << r.index;
  }
  EXPECT_EQ(ZetRltnCreateFullTextIndex(source, nullptr, nullptr), -7);

  ASSERT_EQ(ZetRltnCreateFullTextIndex(source, &request, nullptr), 0);
  EXPECT_EQ(request.sourceRecords, 3);
  EXPECT_EQ(request.indexRecords, ZetRltnRecordCount(fulltext_test::kRel));
  EXPECT_GT(request.indexRecords, 0);
  const int32_t c = ZetTableCreate(source);
  const char relations[] = "VOLLTEXT.REL\0";
  ZetFullTextQuery q{"WORTE", relations, "Birne", "", "", 0};
  EXPECT_EQ(ZetTableMarkFullText(c, &q), 2);

  char list[64];
  std::memset(list, 'x', sizeof list);
  ASSERT_EQ(ZetRltnFullTextIndexGetIndexNames(source, list, sizeof list - 1), 0);
  EXPECT_EQ(Names(list), std::vector<std::string>{"VOLLTEXT"});
  ASSERT_EQ(ZetRltnFullTextIndexGetRelationNames(source, fulltext_test::kRel, list, sizeof list - 1), 0);
  EXPECT_EQ(Names(list), std::vector<std::string>{"VOLLTEXT"});
  ASSERT_EQ(ZetRltnFullTextIndexGetRelationNames(source, fulltext_test::kWords, list, sizeof list - 1), 0);
  EXPECT_TRUE(Names(list).empty());
  ASSERT_EQ(ZetRltnFullTextIndexGetIndexNames(fulltext_test::kWords, list, sizeof list - 1), 0);
  EXPECT_TRUE(Names(list).empty());
  // Only whole names fit, and the end marker always does.
  for (int32_t capacity : {0, 1, 8}) {
    std::memset(list, 'x', sizeof list);
    ASSERT_EQ(ZetRltnFullTextIndexGetIndexNames(source, list, capacity), 0);
    EXPECT_TRUE(Names(list).empty()) << capacity;
    EXPECT_EQ(list[capacity + 1], 'x') << "nothing beyond the capacity";
  }
  ASSERT_EQ(ZetRltnFullTextIndexGetIndexNames(source, list, 9), 0);
  EXPECT_EQ(Names(list), std::vector<std::string>{"VOLLTEXT"});
}

// A compact index (option 4: its entries only keys of the relation
// table's index 2, the relation table holds no record) built whole answers
// every word, whichever way it was built (the exported build, the
// language's ScanRecs) and whichever word table it has: one keyed by word
// and number (its words only keys too, its count unknown) or one keyed by
// number alone (its records counting hits). So it does after the tables
// were opened again, through the exported query and the language's
// MarkTable, and an add (ScanRec) of known words goes in. Beside it, the state a build cut
// short leaves (the relation table and its index 2 empty while the words
// count hits) is still refused, naming the relation table.
TEST_F(FullTextMarks, ACompactIndexBuiltWholeAnswersEveryWord) {
  using Finds = std::vector<int32_t>;
  const int32_t source = fulltext_test::kSource;
  // Runs a statement of the language for the source table; its answer.
  const auto run = [&](const std::string& text) {
    const int32_t c = ZetTableCreate(source);
    uint8_t code[256];
    EXPECT_EQ(ZetTokenize(c, code, text.c_str()), 0) << text;
    char result[256] = "";
    const int32_t answer = ZetExecMacro(c, result, code, sizeof result - 1, 0);
    ZetTableDelete(c);
    return std::make_pair(answer, std::string(result));
  };
  struct Build {
    const char* name;
    std::function<int32_t(uint16_t options)> run;
  } const builds[] = {
      {"ZetRltnCreateFullTextIndex",
       [&](uint16_t options) {
         ZetFullTextIndexRequest request{};
         request.relationField = "VOLLTEXT";
         request.indexRelation = "WORTE";
         request.fieldNames = "TITEL\0TEXT\0";
         request.options = options;
         return ZetRltnCreateFullTextIndex(source, &request, nullptr);
       }},
      {"ScanRecs",
       [&](uint16_t options) {
         const auto [answer, result] =
             run("ScanRecs(1, 2, 3, Fields(TITEL, TEXT), '', 0, '', " + std::to_string(options) + ")");
         return answer != 0 ? answer : std::stoi(result) >= 0 ? 0 : std::stoi(result);
       }},
  };
  const std::vector<std::pair<std::string, Finds>> words = {
      {"Roter", {1}}, {"Apfel", {1, 3}}, {"Gruene", {2}}, {"Birne", {2, 3}}, {"und", {3}}, {"Wein", {}}};
  const auto answersEveryWord = [&](const std::vector<std::pair<std::string, Finds>>& expected) {
    const int32_t c = ZetTableCreate(source);
    for (const auto& [word, finds] : expected) {
      EXPECT_EQ(FullTextFinds(c, word.c_str()), finds);
      EXPECT_EQ(run("MarkTable(1, 2, '" + word + "', '', '', 0, 3)"), std::make_pair(0, std::string("0"))) << word;
      EXPECT_EQ(int32_t(ZetTable::MarkList(T(source)).Count()), int32_t(finds.size())) << word;
    }
    ZetTableDelete(c);
  };
  // Fresh tables of the layout with the three records.
  const auto fresh = [&](bool wordKey) {
    ZetRltnCloseAll();
    RemoveFiles();
    fulltext_test::Layout layout;
    layout.wordKey = wordKey;
    CreateTables(layout);
    Append({"Roter Apfel", "", 0});
    Append({"Gruene Birne", "", 0});
    Append({"Apfel und Birne", "", 0});
  };
  for (const bool wordKey : {true, false}) {
    for (const Build& build : builds) {
      SCOPED_TRACE(std::string(build.name) + (wordKey ? ", words keyed by word and number" : ", words by number"));
      fresh(wordKey);
      Common::ResetLastError();
      ASSERT_EQ(build.run(FullText::kOptCompact), 0) << Common::LastErrorText().str();
      ASSERT_EQ(T(fulltext_test::kRel).recordCount, 0);
      answersEveryWord(words);
      ZetRltnCloseAll();
      OpenTables();
      answersEveryWord(words);
      // A compact add of known words (option 2: the words' hits stay).
      Append({"Roter Wein", "", 0});
      T(source).currentRecord = 4;
      ASSERT_EQ(Zet01::ReadRecord(source, 4), 0);
      Common::ResetLastError();
      EXPECT_EQ(run("ScanRec(1, 2, 3, Fields(TITEL, TEXT), '', 0, '', 6)"), std::make_pair(0, std::string("0")));
      EXPECT_EQ(Common::LastError(), 0) << Common::LastErrorText().str();
      answersEveryWord({{"Roter", {1, 4}}, {"Wein", {}}, {"Apfel", {1, 3}}});
    }
  }

  // A build that knew no words emptied the relation table and its index 2
  // while the words (keyed by number) still count hits: refused.
  fresh(false);
  ASSERT_EQ(builds[0].run(FullText::kOptCompact), 0);
  ASSERT_EQ(builds[0].run(FullText::kOptCompact | FullText::kOptNoNewWords), 0);
  const int32_t c = ZetTableCreate(source);
  const char relations[] = "VOLLTEXT.REL\0";
  ZetFullTextQuery q{"WORTE", relations, "Apfel", "", "", 0};
  Common::ResetLastError();
  EXPECT_EQ(ZetTableMarkFullText(c, &q), -7);
  EXPECT_EQ(Common::LastError(), -int32_t(Zet00::kErrIndexDamaged));
  EXPECT_NE(Common::LastErrorText().str().find("VOLLTEXT.REL"), std::string::npos) << Common::LastErrorText().str();
  ZetTableDelete(c);
}

// The records a cursor meets from where it stands, steps of `step` at a
// time up to the end of its order, at most `most` + 1 of them.
Recnos WalkOn(int32_t c, int32_t step, size_t most) {
  Recnos met = {ZetTableGetRecNo(c)};
  while (met.size() <= most && ZetTableMoveBy(c, step) >= 0) met.push_back(ZetTableGetRecNo(c));
  return met;
}

// A cursor walks the relation table of a built full-text index in each of
// its orders, both ways, by several steps and from any record it is set
// on: every entry once, then the end; also after the source records
// changed, and on from where it stood while they did. The second index
// keys the word, the source record and a weight, which no entry holds.
TEST_F(FullTextMarks, ACursorWalksTheRelationTableInEachOfItsOrders) {
  ZetFullTextIndexRequest request = ThreeRecords();
  ASSERT_EQ(ZetRltnCreateFullTextIndex(fulltext_test::kSource, &request, nullptr), 0);
  const int32_t c = ZetTableCreate(fulltext_test::kRel);
  const int32_t source = ZetTableCreate(fulltext_test::kSource);
  const auto walks = [&](const char* order) {
    SCOPED_TRACE(order);
    const size_t entries = size_t(ZetRltnRecordCount(fulltext_test::kRel));
    ASSERT_GT(entries, 2u);
    // The record a walk in another order stood on keeps its place in this
    // (a cursor on none goes to the first).
    const int32_t standing = ZetTableGetRecNo(c);
    ASSERT_EQ(ZetTableSetAccess(c, order, 0), 0);
    const Recnos from = WalkOn(c, 1, entries);
    ASSERT_GE(ZetTableFirst(c), 0);
    const Recnos ahead = WalkOn(c, 1, entries);
    const auto place = standing == 0 ? ahead.begin() : std::find(ahead.begin(), ahead.end(), standing);
    EXPECT_EQ(from, place == ahead.end() ? Recnos{standing} : Recnos(place, ahead.end())) << standing;
    EXPECT_EQ(ahead.size(), entries);
    EXPECT_EQ(std::set<int32_t>(ahead.begin(), ahead.end()).size(), entries);
    EXPECT_EQ(ZetTableGetRecNo(c), ahead.back()) << "the end keeps the last record";
    ASSERT_GE(ZetTableLast(c), 0);
    Recnos back = WalkOn(c, -1, entries);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, ahead);
    ASSERT_GE(ZetTableFirst(c), 0);
    ASSERT_GE(ZetTableMoveBy(c, 2), 0);
    EXPECT_EQ(ZetTableGetRecNo(c), ahead[2]);
    ASSERT_GE(ZetTableMoveBy(c, -2), 0);
    EXPECT_EQ(ZetTableGetRecNo(c), ahead[0]);
    // Set on a record, the cursor goes on from its place in the order.
    for (size_t i = 0; i < ahead.size(); ++i) {
      ASSERT_EQ(ZetTableSetRecNo(c, ahead[i]), ahead[i]);
      EXPECT_EQ(WalkOn(c, 1, entries), Recnos(ahead.begin() + std::ptrdiff_t(i), ahead.end())) << i;
      ASSERT_EQ(ZetTableSetRecNo(c, ahead[i]), ahead[i]);
      EXPECT_EQ(ZetTableMoveBy(c, -1) >= 0, i > 0) << i;
      EXPECT_EQ(ZetTableGetRecNo(c), ahead[i > 0 ? i - 1 : 0]) << i;
    }
  };
  // A walk stands on its third record while the source changes: it goes on
  // to its end, never meeting a record twice.
  const auto change = [&](const std::function<void()>& make) {
    ASSERT_EQ(ZetTableSetAccess(c, "VOLLTEXT.IN2", 0), 0);
    ASSERT_GE(ZetTableFirst(c), 0);
    ASSERT_GE(ZetTableMoveBy(c, 2), 0);
    make();
    const size_t entries = size_t(ZetRltnRecordCount(fulltext_test::kRel));
    const Recnos rest = WalkOn(c, 1, entries);
    EXPECT_LE(rest.size(), entries);
    EXPECT_EQ(std::set<int32_t>(rest.begin(), rest.end()).size(), rest.size());
    for (const char* order : {"Nummer", "VOLLTEXT.IN1", "VOLLTEXT.IN2"}) walks(order);
  };
  for (const char* order : {"Nummer", "VOLLTEXT.IN1", "VOLLTEXT.IN2"}) walks(order);
  change([&] {
    ASSERT_EQ(ZetTableSetRecNo(source, 3), 3);
    ASSERT_EQ(ZetTableAppendDuplicate(source), 0);
    ASSERT_EQ(ZetTableAppendConfirm(source), 0);
  });
  change([&] {
    ASSERT_EQ(ZetTableSetRecNo(source, 1), 1);
    ASSERT_EQ(ZetTableDeleteRecord(source), 0);
  });
}

// A cursor set on each entry of the relation table in the order of the
// full-text index finds the entry's key by a search for its word and source
// record, which the entry tells, stepping over the keys sharing them only
// (the weight is not in the entry): the key the walk from the index's first
// key finds, over texts of repeated words in mixed case, with umlauts, and
// empty ones; a few steps an entry where the walk takes about half the
// index. The cursor is set on every other entry in index order (standing
// on the one before it) and steps on to the next.
TEST_F(FullTextMarks, ACursorSetOnEachEntryFindsItsKeyAsTheWalkDoesInAFewSteps) {
  CreateTables();
  const std::vector<std::string> words = {"apfel", "\xE4pfel", "birne", "m\xFCller", "mueller", "stra\xDF" "e",
                                          "kiwi", "zo\xEB", "gr\xFCne", "rot", "und", "oder", "x"};
  std::mt19937 random(1217);
  for (int r = 0; r < 120; ++r) {
    std::string text;
    for (uint32_t n = random() % 7; n > 0; --n) {
      std::string word = words[random() % words.size()];
      for (char& ch : word)
        if (random() % 2) ch = char(uint8_t(ch) >= 0xE0 ? uint8_t(ch) - 0x20 : std::toupper(uint8_t(ch)));
      text += (text.empty() ? "" : " ") + word;
    }
    Append({text.substr(0, fulltext_test::kTitleSize), "", int16_t(random() % 5)});
  }
  ZetFullTextIndexRequest request{};
  request.relationField = "VOLLTEXT";
  request.indexRelation = "WORTE";
  request.fieldNames = "TITEL\0";
  request.weightField = fulltext_test::kWeight;
  ASSERT_EQ(ZetRltnCreateFullTextIndex(fulltext_test::kSource, &request, nullptr), 0);
  const int slot = fulltext_test::kRel;
  const uint64_t entries = uint64_t(ZetRltnRecordCount(slot));
  ASSERT_GT(entries, 200u);

  const zet01_test::LookedUpKeys searched = zet01_test::LookUpEveryKey(slot, FullText::kRelationIndex, false);
  const zet01_test::LookedUpKeys walked = zet01_test::LookUpEveryKey(slot, FullText::kRelationIndex, true);
  EXPECT_EQ(searched.keys, walked.keys);
  EXPECT_LE(searched.steps, 2 * entries);
  EXPECT_GE(walked.steps, entries * entries / 4);

  const int32_t c = ZetTableCreate(slot);
  ASSERT_EQ(ZetTableSetAccess(c, "VOLLTEXT.IN2", 0), 0);
  ASSERT_GE(ZetTableFirst(c), 0);
  const Recnos order = WalkOn(c, 1, entries);
  ASSERT_EQ(order.size(), entries);
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "walked" : "searched");
    Zet01::SetPlainKeyLookUp(plain);
    const uint64_t before = Zet01::KeysLookedAt();
    for (size_t i = 0; i + 1 < order.size(); i += 2) {
      ASSERT_EQ(ZetTableSetRecNo(c, order[i]), order[i]);
      ASSERT_GE(ZetTableMoveBy(c, 1), 0) << i;
      ASSERT_EQ(ZetTableGetRecNo(c), order[i + 1]) << i;
    }
    const uint64_t steps = Zet01::KeysLookedAt() - before;
    if (plain)
      EXPECT_GE(steps, entries * entries / 8);
    else
      EXPECT_LE(steps, entries);
  }
  Zet01::SetPlainKeyLookUp(false);
  ZetTableDelete(c);

  // A source record deleted retires its entries' keys (a source part no
  // entry tells) and renumbers the last record's: the walk finds those the
  // search misses, and each way every entry's key is the same.
  const int32_t source = ZetTableCreate(fulltext_test::kSource);
  ASSERT_EQ(ZetTableSetRecNo(source, 7), 7);
  ASSERT_EQ(ZetTableDeleteRecord(source), 0);
  const std::vector<zet01_test::Bytes> after = zet01_test::LookUpEveryKey(slot, FullText::kRelationIndex, false).keys;
  EXPECT_EQ(after, zet01_test::LookUpEveryKey(slot, FullText::kRelationIndex, true).keys);
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const zet01_test::Bytes& key) {
    return bytes::GetI32(key.data() + FullText::kRelKeySource) == FullText::kRetiredSource;
  }));
  ZetTableDelete(source);
}

}  // namespace
