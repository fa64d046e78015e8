// An add to the full-text index killed (SIGKILL) right before each of its
// changes to a file in turn, a write that crosses a page boundary torn there
// as a kill leaves it. After each kill the three tables must open (the open
// repairs what the add left), the word table's records must be the words
// that were there, each with its old or its new hit count and never a mix,
// plus new words with their full counts, and the indexes of the word table
// and index 1 of the relation table must agree with the records, and every
// query must answer, finding the added record exactly when the relation
// table counts its entries (index 2 is never built again). The word
// table is scrambled and large enough that some of the counted word records
// cross a page boundary of its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/common_errors.h"
#include "engine/base/lowfiles.h"
#include "engine/base/uppercas.h"
#include "engine/storage/fulltext/fulltext.h"
#include "engine/storage/fulltext/tests/fulltext_test_util.h"
#include "engine/storage/recordguard.h"
#include "engine/storage/zet01_relations.h"
#include "engine/testsupport/crash_kills.h"
#include "platform/files.h"

namespace {

using namespace fulltext_test;

// Most kills before the add gets through.
constexpr int kMaxChanges = 3000;

// A word of letters only, one for each i.
std::string WordNamed(int i) {
  std::string word = "Wort";
  for (int k = 0; k < 3; ++k, i /= 26) word += char('a' + i % 26);
  return word;
}

std::string Upper(const std::string& word) {
  ShortStr w(word);
  UPPERCAS::UpperStr(w);
  return w.str();
}

class FullTextAddCrash : public FullTextTableTest {
 protected:
  void SetUp() override {
    FullTextTableTest::SetUp();
    Layout layout;
    layout.wordTableKey = 0x0BADC0DE;
    CreateTables(layout);
  }

  static void CloseTables() {
    for (int slot : {kRel, kWords, kSource}) ASSERT_EQ(Zet01::CloseTable(slot), 0);
  }

};

// An index 2 that the open built again from the relation records lost the
// source records and weights of its keys: queries and adds refuse it, naming
// the relation table, until a build mends it.
TEST_F(FullTextAddCrash, RelationIndexRebuiltAtOpenIsRefusedUntilBuilt) {
  std::vector<Row> rows;
  for (int i = 0; i < 20; ++i) rows.push_back({WordNamed(i) + " Haus", "", int16_t(i % 7)});
  AppendMany(rows);
  ASSERT_GT(FullText::BuildIndex(Request(), nullptr), 0);
  std::vector<uint32_t> all;
  for (uint32_t r = 1; r <= rows.size(); ++r) all.push_back(r);
  ASSERT_EQ(Marks("Haus"), all);
  ReopenWithRelationIndexUnsettled();
  // Bound to the source as a program opens it, the relation table keeps the
  // index the open built: a build from the records would still lack the
  // weights.
  Zet01::BuildRelations(1);
  const std::vector<EntryKey> keys = RelationKeys();
  ASSERT_FALSE(keys.empty());
  EXPECT_TRUE(std::all_of(keys.begin(), keys.end(), [](const EntryKey& k) { return k.record == 0; }))
      << "the rebuild is expected to lose the source records";

  const auto expectRefused = [&](int32_t answer) {
    EXPECT_EQ(answer, FullText::kErrRelationKeysLost);
    EXPECT_EQ(Common::LastError(), -int32_t(Zet00::kErrIndexDamaged));
    EXPECT_NE(Common::LastErrorText().str().find("VOLLTEXT.REL"), std::string::npos) << Common::LastErrorText().str();
  };
  ZetTable::ClearMarks(kSource);
  ZetTable::AddMark(kSource, 3);
  Common::ResetLastError();
  expectRefused(FullText::MarkRecords(kSource, kWords, "Haus", "", "", Relations(), 0));
  EXPECT_EQ(ZetTable::MarkList(T(kSource)).Items(), std::vector<uint32_t>{3}) << "the marks stay";
  std::vector<uint8_t> buffer(8, 0xFF);
  Bitarray::TBitArray bits{int32_t(buffer.size()), buffer.data()};
  Common::ResetLastError();
  expectRefused(FullText::CountRecords(kSource, kWords, "Haus", "", "", Relations(), 0, bits));
  const int32_t relationRecords = T(kRel).recordCount;
  ASSERT_EQ(Zet01::ReadRecord(kSource, 1), 0);
  T(kSource).currentRecord = 1;
  Common::ResetLastError();
  expectRefused(FullText::AddRecord(Request()));
  EXPECT_EQ(T(kRel).recordCount, relationRecords) << "the add changed nothing";

  ASSERT_GT(FullText::BuildIndex(Request(), nullptr), 0);
  EXPECT_EQ(Marks("Haus"), all);
  EXPECT_EQ(Marks(WordNamed(4)), std::vector<uint32_t>{5});
  EXPECT_EQ(Marks("Haus", 4), (std::vector<uint32_t>{5, 6, 7, 12, 13, 14, 19, 20}));  // weights 4, 5, 6
  EXPECT_EQ(FullText::AddRecord(Request()), 0);
}

TEST_F(FullTextAddCrash, KilledAtEachChangeLeavesCountsOldOrNewAndIndexesWhole) {
  std::vector<Row> rows;
  for (int i = 0; i < 200; ++i) rows.push_back({WordNamed(i) + " Haus", "", int16_t(i % 7)});
  AppendMany(rows);
  ASSERT_GT(FullText::BuildIndex(Request(), nullptr), 0);
  const std::vector<WordRecord> before = WordRecords();

  // The added record: every word whose record crosses a page boundary, and
  // words it holds more than once, in several spellings, new ones too.
  std::map<std::string, int> occurrences;
  std::string memo;
  const TZetTable& w = T(kWords);
  for (size_t r = 0; r < before.size(); ++r) {
    if (!RecordGuard::CrossesPage(w.headerSize + uint64_t(r) * w.recordLength, w.recordLength)) continue;
    memo += before[r].word + " ";
    ++occurrences[Upper(before[r].word)];
  }
  ASSERT_FALSE(occurrences.empty()) << "no word record crosses a page boundary ";
  memo += "Haus HAUS Neuwort neuwort";
  const Row row{"Haus Garten " + WordNamed(1), memo, 3};
  for (const std::string& word : {std::string("HAUS"), std::string("HAUS"), std::string("HAUS"), std::string("GARTEN"),
                                  Upper(WordNamed(1)), std::string("NEUWORT"), std::string("NEUWORT")})
    ++occurrences[word];
  Append(row);
  const uint32_t added = uint32_t(T(kSource).recordCount);
  const int32_t relationsBefore = T(kRel).recordCount;
  CloseTables();

  SaveFiles();

  // Without syncs the add leaves its index 2 keys waiting; with syncs it
  // settles them before it returns, so kills land inside that settle too.
  for (const bool syncs : {false, true}) {
    SCOPED_TRACE(syncs ? "syncs on" : "syncs off");
    int kills = 0, refused = 0;
    zettest::KilledAtEachChange(
        kMaxChanges, [&] { RestoreFiles(); },
        [&] {
          LOWFILES::SetSyncWrites(syncs);
          if (!TablesOpen()) return false;
          T(kSource).currentRecord = added;
          return Zet01::ReadRecord(kSource, added) == 0;
        },
        [&] { return FullText::AddRecord(Request()) == 0; },
        [&](bool finished) {
          OpenTables();
          ASSERT_EQ(T(kSource).recordCount, int32_t(added));
          const std::vector<WordRecord> now = WordRecords();
          ASSERT_GE(now.size(), before.size());
          for (size_t r = 0; r < now.size(); ++r) {
            const auto counted = occurrences.find(Upper(now[r].word));
            const int more = counted == occurrences.end() ? 0 : counted->second;
            if (r < before.size()) {
              EXPECT_EQ(now[r].word, before[r].word) << r;
              EXPECT_EQ(now[r].number, before[r].number) << r;
              EXPECT_TRUE(now[r].hits == before[r].hits || now[r].hits == before[r].hits + more)
                  << now[r].word << " holds " << now[r].hits << ", was " << before[r].hits;
            } else {
              EXPECT_TRUE(now[r].word == "Neuwort" || now[r].word == "Garten") << now[r].word;
              EXPECT_EQ(now[r].hits, more) << now[r].word;
            }
            if (finished) {
              EXPECT_EQ(now[r].hits, (r < before.size() ? before[r].hits : 0) + more) << now[r].word;
            }
          }
          for (int s = Zet00::FirstIndexSlot(T(kWords)); s <= T(kWords).highestIndexSlot; ++s)
            if (T(kWords).indexes[size_t(s)]) ExpectIndexAgrees(kWords, s);
          ExpectIndexAgrees(kRel, FullText::kEntryIndex);
          // Index 2 is never built again from the records (its keys wait in the
          // journal until a settle): every query answers, and finds the added
          // record exactly when the relation table counts its entries.
          if (!finished) {
            const bool counted = T(kRel).recordCount > relationsBefore;
            const int16_t answer = FullText::MarkRecords(kSource, kWords, "Haus", "", "", Relations(), 0);
            refused += answer != 0;
            EXPECT_EQ(answer, 0);
            EXPECT_EQ(ZetTable::MarkList(T(kSource)).Count(), rows.size() + (counted ? 1 : 0)) << "Haus";
            EXPECT_EQ(Marks("Neuwort"), counted ? std::vector<uint32_t>{added} : std::vector<uint32_t>{});
          }
          if (finished) {
            EXPECT_EQ(now.size(), before.size() + 2);
            EXPECT_EQ(Marks("Neuwort," + WordNamed(1)), std::vector<uint32_t>{added});
          }
          CloseTables();
        },
        kills);
    if (HasFatalFailure()) return;
    EXPECT_GT(kills, 10);
    EXPECT_EQ(refused, 0) << "a kill left a relation index built again";
  }
}

}  // namespace
