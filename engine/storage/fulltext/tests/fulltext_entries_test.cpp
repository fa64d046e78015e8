// How an add writes the relation entries of a record. The pair's own
// relation table takes them in one block with keys made by hand; one that
// holds a further index takes each through the record operations. Both give
// the same records and keys; and an insert of a key that fails half-way
// takes back every entry of the add, leaving records and indexes as before.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/base/lowfiles.h"
#include "engine/storage/btrees.h"
#include "engine/storage/fulltext/fulltext.h"
#include "engine/storage/fulltext/tests/fulltext_test_util.h"
#include "engine/storage/tests/fault_test_util.h"
#include "platform/files.h"

namespace {

using namespace fulltext_test;

// A row of words numbered from a small vocabulary, some in upper case.
Row RowOf(std::mt19937& rng) {
  Row row;
  for (int i = 0, n = 1 + int(rng() % 12); i < n; ++i) {
    std::string word = "Wort" + std::string(1, char('a' + rng() % 26)) + std::string(1, char('a' + rng() % 8));
    if (rng() % 5 == 0) word = "WORT" + word.substr(4);
    (i < 3 ? row.title : row.memo) += word + " ";
  }
  row.weight = int16_t(rng() % 7);
  return row;
}

class FullTextEntries : public FullTextTableTest {
 protected:
  void TearDown() override {
    BTREES::SetCacheBudget(BTREES::kDefaultCacheBudget);
    LOWFILES::SetSyncWrites(true);
    FullTextTableTest::TearDown();
  }

  // Fresh tables with rows built, then added ones; with a further index of
  // the relation table (by word number) made before the adds.
  void BuildAndAdd(bool furtherIndex, int built, int added) {
    RemoveFiles();
    CreateTables();
    std::mt19937 rng(17);
    std::vector<Row> rows;
    for (int i = 0; i < built; ++i) rows.push_back(RowOf(rng));
    AppendMany(rows);
    ASSERT_GT(FullText::BuildIndex(Request(), nullptr), 0);
    if (furtherIndex) {
      uint8_t bySource[ZetTable::kKeyDescriptionSize] = {};
      Zet00::SetKeyPart(bySource, 0, {FullText::kSourceAutoField, 4, Common::kTypeLink});
      Zet00::SetKeyPart(bySource, 1, {FullText::kWordNumberField, 4, Common::kTypeLink});
      further_ = Zet00::FindOrCreateIndex(kRel, bySource, true);
      ASSERT_GT(further_, FullText::kRelationIndex);
    }
    for (int i = 0; i < added; ++i) {
      Append(RowOf(rng));
      ASSERT_EQ(FullText::AddRecord(Request()), 0);
    }
  }

  static void CloseTables() {
    for (int slot : {kRel, kWords, kSource}) Zet01::CloseTable(slot);
  }

  int further_ = 0;
};

TEST_F(FullTextEntries, OwnRelationTableAndOneWithAFurtherIndexGetTheSameEntries) {
  BuildAndAdd(false, 40, 30);
  if (HasFatalFailure()) return;
  const auto records = RelationRecords();
  const auto keys = RelationKeys();
  const auto found = Marks("worta*+WORTB?");
  ExpectIndexAgrees(kRel, FullText::kEntryIndex);
  CloseTables();

  BuildAndAdd(true, 40, 30);
  if (HasFatalFailure()) return;
  EXPECT_EQ(RelationRecords(), records);
  EXPECT_TRUE(RelationKeys() == keys);
  EXPECT_EQ(Marks("worta*+WORTB?"), found);
  ExpectIndexAgrees(kRel, FullText::kEntryIndex);
  ExpectIndexAgrees(kRel, further_);
  CloseTables();
}

// Every read of the add failing in turn (a small page cache makes the key
// inserts read pages): where an insert of the entries' keys failed, the add
// answers the index error and the relation table is as before it.
TEST_F(FullTextEntries, AFailedKeyInsertTakesTheAddsEntriesBack) {
  LOWFILES::SetSyncWrites(false);
  BuildAndAdd(false, 300, 0);
  if (HasFatalFailure()) return;
  CloseTables();
  SaveFiles();
  BTREES::SetCacheBudget(3 * 1024);
  int takenBack = 0;
  std::mt19937 rng(3);
  const Row row = RowOf(rng);
  // The add reads fewer pages than this.
  for (int read = 1; read <= 60; ++read) {
    SCOPED_TRACE("read " + std::to_string(read) + " failed");
    RestoreFiles();
    OpenTables();
    Append(row);
    const int32_t entries = T(kRel).recordCount;
    const auto keys = RelationKeys();
    int32_t answer = 0;
    {
      fault_test::TFaultReset reset;
      platform::InjectFileFault(platform::FileOp::Read, read, platform::kDosReadFault);
      answer = FullText::AddRecord(Request());
    }
    if (answer == -int32_t(Zet00::kErrIndexCreate)) {
      ++takenBack;
      EXPECT_EQ(T(kRel).recordCount, entries);
      EXPECT_TRUE(RelationKeys() == keys);
      ExpectIndexAgrees(kRel, FullText::kEntryIndex);
    }
    CloseTables();
    if (HasFailure()) break;
  }
  EXPECT_GT(takenBack, 0) << "no read failed an insert of the entries' keys";
}

}  // namespace
