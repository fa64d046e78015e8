// Bulk runs stopped at any moment, as a process that dies or a machine that
// stops would leave them: a replacement (MENGE := MENGE + 1000, an indexed
// field), an import and a delete of the marked records on ARTIKEL (an
// identifier, a unique, a text and a descending index, memos). Each run is
// killed before each of its changes to a file in turn (a write that crosses
// a page torn there), and before a change picked at random; and the disk
// states a power loss at a random entry of its journal may leave are built
// and opened. After every stop the table must open, every index must agree
// with the records, and what a run promises must hold (zetcore.h, "Bulk
// runs"):
//   - replacement: each record holds its old or its new amount; after a
//     kill the changed records are a prefix of the record order. The run
//     over many records changes records that cross pages of the file, in
//     batches of a few records (a journal written and synced per batch);
//   - import: none of the run's records, or all of them, each whole;
//   - delete: the table holds, record by record, what the run held after
//     one of its deletes (or before the first): a prefix of its deletes is
//     kept, after a kill as after a power loss. The run marks records at
//     both ends, so that some deletes move a marked last record in, whose
//     delete later moves another into the same place. Worked out on the
//     record numbers before it is written (no progress to report), the
//     delete keeps all of its deletes or none, on ARTIKEL (its indexes
//     built anew from the records kept, as for a third of the records
//     gone; or its keys changed one by one, following at the run's flush)
//     as on a table of records alone (no index, no memo: LISTE, CODE and
//     NAME). With a progress to report it
//     goes one by one, in batches of a few (a journal of moves written and
//     synced per batch).
//
// An export into a new table, killed before each of its changes, leaves
// either no table file or one that opens whole, with none of the records or
// all of them.
//
// The number of random kills and of power-loss states per run is
// ZET_CRASH_KILLS (default kDefaultTrials, which CI runs); the kills at
// every change always run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "engine/interface/tests/interface_test_util.h"
#include "engine/storage/tests/editing_test_util.h"
#include "engine/storage/recordguard.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zettable_fields.h"
#include "engine/storage/tests/power_loss_util.h"
#include "engine/testsupport/crash_kills.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using interface_test::AddArticle;
using interface_test::InterfaceTest;

constexpr int kDefaultTrials = 6;
constexpr int kRecords = 24;
constexpr int kImported = 30;
constexpr int kMaxChanges = 4000;
// The run over many records: records enough to cross several pages of the
// file, written in batches of about this many bytes each.
constexpr int kManyRecords = 160;
constexpr size_t kSmallBatch = 1500;

// The delete's batches: a few moved records each (of ARTIKEL, of LISTE).
constexpr size_t kDeleteBatch = 200;
constexpr size_t kPlainDeleteBatch = 60;

// DeleteMarked: the deletes worked out first, the indexes built anew (a
// third of the records goes); DeleteMarkedKeyByKey: the same, their keys
// changed one by one.
enum class TRun {
  Replace,
  Import,
  DeleteMarked,
  ReplaceMany,
  DeleteMarkedPlain,
  DeleteMarkedInBatches,
  DeleteMarkedKeyByKey
};
bool Deletes(TRun run) {
  return run == TRun::DeleteMarked || run == TRun::DeleteMarkedPlain || run == TRun::DeleteMarkedInBatches ||
         run == TRun::DeleteMarkedKeyByKey;
}
// Whether the run's deletes are worked out first (all or none).
bool Planned(TRun run) {
  return run == TRun::DeleteMarked || run == TRun::DeleteMarkedPlain || run == TRun::DeleteMarkedKeyByKey;
}

// The codes marked for deletion: the first four and the last four, so that
// a delete moves a marked record into the place of the one it deletes.
constexpr const char* kMarks = "CODE <= 4 OR CODE >= 21";
constexpr int kMarked = 8;
bool Marked(int code) { return code <= 4 || code >= 21; }

// The codes in record order after each delete of the marked records, the
// first before any: the records go in the order they were marked (their
// marks follow them), each delete moving the last record into the deleted
// one's place.
std::vector<std::vector<int>> DeleteStates() {
  std::vector<int> codes;
  for (int code = 1; code <= kRecords; ++code) codes.push_back(code);
  std::vector<std::vector<int>> states{codes};
  for (int code = 1; code <= kRecords; ++code) {
    if (!Marked(code)) continue;
    *std::find(codes.begin(), codes.end(), code) = codes.back();
    codes.pop_back();
    states.push_back(codes);
  }
  return states;
}

// LISTE: records alone (CODE, NAME; no index, no memo), codes 1..records
// named "Alt<code>"; closed again.
void CreateList(const std::string& path, int records) {
  auto t = zettable_test::MakeTable(2, {{"CODE", Common::kTypeInteger, 1, 10}, {"NAME", Common::kTypeString, 20, 20}});
  ASSERT_EQ(Zet06::CreateTable(*t, path, Common::ScrambleString(""), false, 0, editing_test::kTableKey), 0);
  const int32_t relation = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
  ASSERT_GT(relation, 0);
  const int32_t cursor = ZetTableCreate(relation);
  for (int k = 1; k <= records; ++k) {
    ASSERT_EQ(ZetTableAppend(cursor), 0);
    ASSERT_EQ(ZetTableSetStr(cursor, "CODE", std::to_string(k).c_str()), 0);
    ASSERT_EQ(ZetTableSetStr(cursor, "NAME", ("Alt" + std::to_string(k)).c_str()), 0);
    ASSERT_EQ(ZetTableAppendConfirm(cursor), 0);
  }
  ASSERT_EQ(ZetRltnClose(relation), 0);
}

// The records of LISTE open as relation, in record order (code and name).
std::vector<editing_test::Article> ListRecords(int32_t relation) {
  std::vector<editing_test::Article> all;
  const ZetTable::TZetTable& t = *ZetTable::Table(relation);
  for (const auto& record : editing_test::ReadRecords(relation)) {
    editing_test::Article& a = all.emplace_back();
    a.code = int16_t(std::stoi(ZetTable::FieldText(t, 1, record.data()).str()));
    a.name = ZetTable::FieldText(t, 2, record.data()).str();
  }
  return all;
}

class BulkCrash : public InterfaceTest, public ::testing::WithParamInterface<TRun> {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    records_ = GetParam() == TRun::ReplaceMany ? kManyRecords : kRecords;
    RecordGuard::SetRunBatchBytes(GetParam() == TRun::ReplaceMany         ? kSmallBatch
                                  : GetParam() == TRun::DeleteMarkedInBatches ? kDeleteBatch
                                  : GetParam() == TRun::DeleteMarkedPlain     ? kPlainDeleteBatch
                                                                              : 0);
    Zet01::SetPlannedKeyFollow(GetParam() == TRun::DeleteMarkedKeyByKey ? Zet01::TKeyFollow::ByChanges
                                                                         : Zet01::TKeyFollow::ByCost);
    table_ = Path();
    if (GetParam() == TRun::DeleteMarkedPlain) {
      table_ = TempPath("LISTE.DAT");
      ASSERT_NO_FATAL_FAILURE(CreateList(table_, records_));
    } else {
      const int32_t relation = OpenArticles();
      const int32_t cursor = ZetTableCreate(relation);
      for (int k = 1; k <= records_; ++k) ASSERT_EQ(AddArticle(cursor, k, "Alt" + std::to_string(k), k), 0);
      ASSERT_EQ(ZetRltnClose(relation), 0);
    }
    source_ = WriteTemp("in.txt", ImportLines());
    pristine_ = TempDir() / "pristine";
    CopyFiles(TempDir(), pristine_);
  }
  void TearDown() override {
    RecordGuard::SetRunBatchBytes(0);
    Zet01::SetPlannedKeyFollow(Zet01::TKeyFollow::ByCost);
    InterfaceTest::TearDown();
  }

  static std::string ImportLines() {
    std::string text;
    for (int k = 100; k < 100 + kImported; ++k)
      text += std::to_string(k) + ";N" + std::to_string(k) + ";" + std::to_string(k) + ";Notiz " + std::to_string(k) +
              "\r\n";
    return text;
  }
  static void CopyFiles(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from))
      if (e.is_regular_file()) fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing);
  }
  // The table's files as before the run.
  void Restore() {
    for (const auto& e : fs::directory_iterator(TempDir()))
      if (e.is_regular_file() && e.path().filename() != "in.txt") fs::remove(e.path());
    CopyFiles(pristine_, TempDir());
  }

  // Opens the table and prepares the run (the marks of a delete).
  bool Prepare() {
    relation_ = ZetRltnOpen(table_.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
    if (relation_ <= 0) return false;
    cursor_ = ZetTableCreate(relation_);
    if (Deletes(GetParam())) return ZetTableMark(cursor_, kMarks, 1, nullptr) == kMarked;
    return cursor_ > 0;
  }
  bool Work() {
    switch (GetParam()) {
      case TRun::Replace:
      case TRun::ReplaceMany: return ZetTableReplace(cursor_, "", "MENGE := MENGE + 1000", nullptr, 0) == records_;
      case TRun::Import: {
        std::vector<int16_t> map(1000, 0);
        for (int16_t k = 1; k <= 4; ++k) map[size_t(k)] = k;
        return ZetTableImport(cursor_, "", source_.c_str(), "", 0, 0, map.data(), 0, 1, nullptr, 0) == 0;
      }
      case TRun::DeleteMarked:
      case TRun::DeleteMarkedKeyByKey:
      case TRun::DeleteMarkedPlain: return ZetTableDeleteMarkedRecs(cursor_, nullptr, 0) == 0;
      case TRun::DeleteMarkedInBatches: {
        const ZetProgressProc progress = [](int32_t, int32_t) { return int32_t(0); };
        return ZetTableDeleteMarkedRecs(cursor_, progress, 0) == 0;
      }
    }
    return false;
  }

  // Opens the table in dir (repairing what the stop left) and checks what
  // the run promises; finished: the run returned.
  void Check(const fs::path& dir, bool finished, bool killed) {
    const std::string path = (dir / fs::path(table_).filename()).string();
    const int32_t relation = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
    ASSERT_GT(relation, 0) << "the table opens";
    std::vector<editing_test::Article> all;
    if (GetParam() != TRun::DeleteMarkedPlain) {
      editing_test::ExpectIndexesAgree(relation);
      all = editing_test::ScanArticles(relation);
    } else {
      all = ListRecords(relation);
    }
    std::map<int, int> seen;
    for (const editing_test::Article& a : all) ++seen[a.code];
    for (const auto& [code, times] : seen) EXPECT_EQ(times, 1) << "code " << code << " there once";
    switch (GetParam()) {
      case TRun::Replace:
      case TRun::ReplaceMany: {
        EXPECT_EQ(all.size(), size_t(records_));
        bool unchangedSeen = false;
        for (const editing_test::Article& a : all) {
          const bool changed = a.menge == a.code + 1000;
          EXPECT_TRUE(changed || a.menge == a.code) << "code " << a.code << " amount " << a.menge;
          if (killed && changed) {
            EXPECT_FALSE(unchangedSeen) << "a prefix is changed: code " << a.code;
          }
          unchangedSeen = unchangedSeen || !changed;
          if (finished) {
            EXPECT_TRUE(changed);
          }
        }
        break;
      }
      case TRun::Import: {
        const size_t count = all.size();
        EXPECT_TRUE(count == size_t(kRecords) || count == size_t(kRecords + kImported)) << count << " records";
        if (finished) {
          EXPECT_EQ(count, size_t(kRecords + kImported));
        }
        for (const editing_test::Article& a : all)
          if (a.code >= 100) {
            EXPECT_EQ(a.name, "N" + std::to_string(a.code));
            EXPECT_EQ(a.menge, a.code);
          }
        break;
      }
      case TRun::DeleteMarked:
      case TRun::DeleteMarkedPlain:
      case TRun::DeleteMarkedInBatches:
      case TRun::DeleteMarkedKeyByKey: {
        static const std::vector<std::vector<int>> states = DeleteStates();
        std::vector<int> codes;
        for (const editing_test::Article& a : all) codes.push_back(a.code);
        const auto kept = std::find(states.begin(), states.end(), codes);
        EXPECT_NE(kept, states.end()) << "a prefix of the deletes is kept: " << ::testing::PrintToString(codes);
        if (Planned(GetParam())) {
          EXPECT_TRUE(kept == states.begin() || kept == states.end() - 1) << "all of the deletes or none";
        }
        if (finished) {
          EXPECT_EQ(codes, states.back());
        }
        for (const editing_test::Article& a : all) EXPECT_EQ(a.name, "Alt" + std::to_string(a.code));
        break;
      }
    }
    EXPECT_EQ(ZetRltnClose(relation), 0);
  }

  int records_ = kRecords;
  std::string table_;  // the table's path
  int32_t relation_ = 0, cursor_ = 0;
  std::string source_;
  fs::path pristine_;
};

// Killed before each change of the run in turn, then before changes picked
// at random.
TEST_P(BulkCrash, KilledAtEveryChangeKeepsThePromise) {
  int kills = 0, changes = 0;
  zettest::KilledAtEachChange(
      kMaxChanges, [&] { Restore(); }, [&] { return Prepare(); }, [&] { return Work(); },
      [&](bool finished) {
        ++changes;
        Check(TempDir(), finished, true);
      },
      kills);
  ASSERT_FALSE(HasFailure());
  // At least the index's mark, the records and the index's pages (the
  // replacement over 24 records: one change each).
  EXPECT_GE(kills, 3);
  std::mt19937 rng(uint32_t(GetParam()) * 7919u + 1u);
  for (int trial = 0; trial < zettest::CrashKillCount(kDefaultTrials) && !HasFailure(); ++trial) {
    const int change = 1 + int(rng() % unsigned(changes));
    SCOPED_TRACE("killed at random before change " + std::to_string(change));
    Restore();
    bool finished = false;
    ASSERT_NO_FATAL_FAILURE(zettest::KilledAtChange(change, [&] { return Prepare(); }, [&] { return Work(); },
                                                    finished, kills));
    Check(TempDir(), finished, true);
  }
}

// The disk states a machine that stops at a random moment of the run may
// leave (unsynced writes partly lost, page by page); after a replacement
// that returned, none of its changes is lost.
TEST_P(BulkCrash, PowerLossStatesKeepThePromise) {
  Restore();
  ASSERT_TRUE(Prepare());
  platform::StartJournal();
  ASSERT_TRUE(Work());
  const std::vector<platform::JournalEntry> journal = platform::StopJournal();
  ASSERT_EQ(ZetRltnClose(relation_), 0);
  if (Deletes(GetParam())) {
    const auto batches = std::count_if(journal.begin(), journal.end(), [](const platform::JournalEntry& e) {
      return e.kind == platform::JournalEntry::Kind::Sync && e.path.ends_with(RecordGuard::kExtension);
    });
    // Worked out first, the deletes go out at once.
    if (Planned(GetParam())) {
      EXPECT_EQ(batches, 1) << "the deletes went out at once";
    } else {
      EXPECT_GE(batches, 2) << "the deletes went out in several batches";
    }
  }
  std::mt19937 rng(uint32_t(GetParam()) * 104729u + 3u);
  const int trials = zettest::CrashKillCount(kDefaultTrials) * 2;
  for (int trial = 0; trial < trials && !HasFailure(); ++trial) {
    const size_t cut = trial == 0 ? journal.size() : rng() % (journal.size() + 1);
    SCOPED_TRACE("power lost after journal entry " + std::to_string(cut) + " of " + std::to_string(journal.size()));
    const fs::path state = TempDir() / ("state" + std::to_string(trial));
    power_loss_test::BuildLossState(journal, cut, TempDir(), pristine_, state, rng, trial % 2 == 0);
    // A replacement that returned is on the disk whole: every record changed.
    const bool replaced = GetParam() == TRun::Replace || GetParam() == TRun::ReplaceMany;
    Check(state, replaced && cut == journal.size(), false);
    fs::remove_all(state);
  }
}

// A run's deletes of the marked records against the same deletes written
// one by one (every delete's batch out at once) and worked out first: a
// batch that waits serves the reads of records it moved, and read-aheads
// stop short of it, and a plan's keys follow at the run's flush, which must
// leave the same records in the same order and indexes that agree with
// them. Both against the deletes worked out on the codes: the marks in the
// order they were set, each delete moving the last record into the deleted
// one's place and renaming its mark. Random amounts pick the marks; the
// names mix case, umlauts and empty ones.
TEST_F(InterfaceTest, DeletingMarkedRecordsInBatchesAgreesWithDeletesOneByOne) {
  const int records = 1400;
  const char* const names[] = {"", "Müller", "MÜLLER", "müller", "Straße", "Zoë", "ärger", "Ärger", "a", "Z"};
  for (const uint32_t seed : {1u, 2u}) {
    std::mt19937 random(seed);
    std::vector<int> amounts;
    for (int k = 1; k <= records; ++k) amounts.push_back(int(random() % 1000));
    const int threshold = seed == 1 ? 500 : 850;
    std::vector<std::vector<editing_test::Article>> results;
    for (const int way : {0, 1, 2}) {
      const char* const ways[] = {", deletes one by one", ", deletes in batches", ", deletes worked out first"};
      SCOPED_TRACE("seed " + std::to_string(seed) + ways[way]);
      const size_t batch = way == 0 ? 1 : 0;
      const fs::path dir = TempDir() / ("run" + std::to_string(seed) + "_" + std::to_string(way));
      fs::create_directories(dir);
      const std::string path = (dir / fs::path(Path()).filename()).string();
      for (const auto& e : fs::directory_iterator(TempDir()))
        if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
      int32_t relation = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
      ASSERT_GT(relation, 0);
      int32_t cursor = ZetTableCreate(relation);
      for (int k = 1; k <= records; ++k)
        ASSERT_EQ(AddArticle(cursor, k, names[size_t(k) % std::size(names)] + std::string(k % 3 ? "" : " x"),
                             amounts[size_t(k - 1)]),
                  0);
      ASSERT_EQ(ZetRltnClose(relation), 0);
      relation = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
      cursor = ZetTableCreate(relation);
      const std::string condition = "MENGE < " + std::to_string(threshold);
      const int32_t marked = ZetTableMark(cursor, condition.c_str(), 1, nullptr);
      ASSERT_GT(marked, 0);
      RecordGuard::SetRunBatchBytes(batch);
      // A progress to report takes the deletes one by one.
      const ZetProgressProc progress = [](int32_t, int32_t) { return int32_t(0); };
      EXPECT_EQ(ZetTableDeleteMarkedRecs(cursor, way < 2 ? progress : nullptr, 0), 0);
      RecordGuard::SetRunBatchBytes(0);
      ASSERT_EQ(ZetRltnClose(relation), 0);
      relation = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
      ASSERT_GT(relation, 0);
      editing_test::ExpectIndexesAgree(relation);
      results.push_back(editing_test::ScanArticles(relation));
      EXPECT_EQ(ZetRltnClose(relation), 0);

      // The deletes on the codes.
      std::vector<int> codes(1, 0), marks;
      for (int k = 1; k <= records; ++k) {
        codes.push_back(k);
        if (amounts[size_t(k - 1)] < threshold) marks.push_back(k);
      }
      ASSERT_EQ(size_t(marked), marks.size());
      while (!marks.empty()) {
        const int n = marks.front(), last = int(codes.size()) - 1;
        marks.erase(marks.begin());
        codes[size_t(n)] = codes[size_t(last)];
        codes.pop_back();
        if (const auto at = std::find(marks.begin(), marks.end(), last); at != marks.end() && last != n) *at = n;
      }
      std::vector<int> got;
      for (const editing_test::Article& a : results.back()) got.push_back(a.code);
      EXPECT_EQ(got, std::vector<int>(codes.begin() + 1, codes.end()));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
  }
}

// The deletes worked out on the record numbers before they are written,
// against the same deletes one by one (a progress to report, or another
// cursor on the table, takes them so): on a table of records alone (LISTE,
// the cursor in record order) and on ARTIKEL (indexes, the cursor walking
// by the name index, which repeats names). Both leave the same records in
// the same places, the cursor on the same record (one it stood on deleted,
// moved, or left alone) with the same next one in its order, and no marks,
// whatever order the marks were set in.
TEST_F(InterfaceTest, DeletingMarkedRecordsWorkedOutFirstAgreesWithDeletesOneByOne) {
  const int records = 120;
  std::mt19937 random(11);
  std::vector<int32_t> order;
  for (int k = 1; k <= records; ++k)
    if (random() % 3 == 0 || k > records - 6) order.push_back(k);
  std::shuffle(order.begin(), order.end(), random);
  const int32_t marked = int32_t(order.size());
  // The cursor stands on a record the run deletes, on the last one (moved
  // first), or on one the run leaves alone.
  const int32_t unmarked = [&] {
    for (int32_t k = 1;; ++k)
      if (std::find(order.begin(), order.end(), k) == order.end()) return k;
  }();
  for (const bool indexed : {false, true}) {
    for (const int32_t standing : {order[3], int32_t(records), unmarked}) {
      std::vector<editing_test::Article> results[2];
      int32_t at[2] = {}, next[2] = {};
      for (int oneByOne = 0; oneByOne < 2; ++oneByOne) {
        SCOPED_TRACE(std::string(indexed ? "ARTIKEL" : "LISTE") + ", standing on " + std::to_string(standing) +
                     (oneByOne ? ", one by one" : ", worked out first"));
        const std::string name = std::to_string(standing) + std::to_string(oneByOne);
        std::string path;
        if (indexed) {
          fs::create_directories(TempDir() / ("A" + name));
          path = editing_test::CreateArticles((TempDir() / ("A" + name) / "ARTIKEL.DAT").string());
          const int32_t relation = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
          const int32_t cursor = ZetTableCreate(relation);
          for (int k = 1; k <= records; ++k) ASSERT_EQ(AddArticle(cursor, k, "N" + std::to_string(k % 17), k % 5), 0);
          ASSERT_EQ(ZetRltnClose(relation), 0);
        } else {
          path = TempPath("LISTE" + name + ".DAT");
          ASSERT_NO_FATAL_FAILURE(CreateList(path, records));
        }
        const int32_t relation = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
        const int32_t cursor = ZetTableCreate(relation);
        for (int32_t n : order) {
          ASSERT_EQ(ZetTableSetRecNo(cursor, n), n);
          ZetTableToggleMark(cursor);
          ASSERT_EQ(ZetTableIsMarked(cursor, n), 1);
        }
        ASSERT_EQ(ZetTableGetNumMarks(cursor), marked);
        if (indexed) {
          ASSERT_EQ(ZetTableSetAccess(cursor, "NAMEN.IND", 0), 0);
        }
        ASSERT_EQ(ZetTableSetRecNo(cursor, standing), standing);
        const ZetProgressProc progress = [](int32_t, int32_t) { return int32_t(0); };
        EXPECT_EQ(ZetTableDeleteMarkedRecs(cursor, oneByOne ? progress : nullptr, 0), 0);
        EXPECT_EQ(ZetTableGetNumMarks(cursor), 0);
        at[oneByOne] = ZetTableGetRecNo(cursor);
        if (ZetTableMoveBy(cursor, 1) >= 0) next[oneByOne] = ZetTableGetRecNo(cursor);
        ASSERT_EQ(ZetRltnClose(relation), 0);
        const int32_t reopened = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
        ASSERT_GT(reopened, 0);
        if (indexed) editing_test::ExpectIndexesAgree(reopened);
        results[oneByOne] = indexed ? editing_test::ScanArticles(reopened) : ListRecords(reopened);
        EXPECT_EQ(results[oneByOne].size(), size_t(records - marked));
        ASSERT_EQ(ZetRltnClose(reopened), 0);
      }
      EXPECT_EQ(results[0], results[1]);
      EXPECT_EQ(at[0], at[1]) << "standing on " << standing;
      EXPECT_EQ(next[0], next[1]) << "standing on " << standing;
    }
  }
}

// A delete of the marked records one by one (a progress to report) whose
// n-th sync or write fails, for every n, with the deletes in batches of a
// few: once the table is closed and opened again it holds what the run held
// after one of its deletes (a batch that failed leaves the file its count
// and records from before it, and its journal, which may stand, stays for
// that open, which finishes the batch or not), each record once, indexes
// that agree with the records.
TEST_F(InterfaceTest, DeletingMarkedRecordsInBatchesThatFailKeepAPrefix) {
  const std::string path = Path();
  {
    const int32_t relation = OpenArticles();
    const int32_t cursor = ZetTableCreate(relation);
    for (int k = 1; k <= kRecords; ++k) ASSERT_EQ(AddArticle(cursor, k, "Alt" + std::to_string(k), k), 0);
    ASSERT_EQ(ZetRltnClose(relation), 0);
  }
  const fs::path pristine = TempDir() / "pristine";
  fs::create_directories(pristine);
  for (const auto& e : fs::directory_iterator(TempDir()))
    if (e.is_regular_file()) fs::copy_file(e.path(), pristine / e.path().filename());
  const std::vector<std::vector<int>> states = DeleteStates();
  RecordGuard::SetRunBatchBytes(kDeleteBatch);
  for (platform::FileOp kind : {platform::FileOp::Sync, platform::FileOp::Write}) {
    for (int nth = 1; nth <= 40; ++nth) {
      SCOPED_TRACE(std::string(kind == platform::FileOp::Sync ? "sync " : "write ") + std::to_string(nth));
      for (const auto& e : fs::directory_iterator(TempDir()))
        if (e.is_regular_file()) fs::remove(e.path());
      for (const auto& e : fs::directory_iterator(pristine)) fs::copy_file(e.path(), TempDir() / e.path().filename());
      int32_t relation = OpenArticles();
      const int32_t cursor = ZetTableCreate(relation);
      ASSERT_EQ(ZetTableMark(cursor, kMarks, 1, nullptr), kMarked);
      const ZetProgressProc progress = [](int32_t, int32_t) { return int32_t(0); };
      platform::InjectFileFault(kind, nth, platform::kDosWriteFault);
      ZetTableDeleteMarkedRecs(cursor, progress, 0);
      ZetTableDelete(cursor);
      ZetRltnClose(relation);
      platform::ResetFileFaults();
      relation = OpenArticles();
      ASSERT_GT(relation, 0);
      editing_test::ExpectIndexesAgree(relation);
      std::vector<int> codes;
      for (const editing_test::Article& a : editing_test::ScanArticles(relation)) {
        codes.push_back(a.code);
        EXPECT_EQ(a.name, "Alt" + std::to_string(a.code));
      }
      EXPECT_NE(std::find(states.begin(), states.end(), codes), states.end())
          << "a prefix of the deletes is kept: " << ::testing::PrintToString(codes);
      ASSERT_EQ(ZetRltnClose(relation), 0);
    }
  }
  RecordGuard::SetRunBatchBytes(0);
}

// An export into a new table killed before each of its changes in turn
// (the files of the new table made one by one, then its records): a table
// file there always opens whole, its indexes agreeing, with none of the
// records or all of them; after a kill before the set is made there is no
// table file at all.
TEST_F(InterfaceTest, AnExportIntoANewTableKilledAtEveryChangeLeavesATableThatOpensOrNone) {
  const int32_t relation = OpenArticles();
  const int32_t cursor = ZetTableCreate(relation);
  for (int k = 1; k <= kRecords; ++k) ASSERT_EQ(AddArticle(cursor, k, "Alt" + std::to_string(k), k), 0);
  const std::string copy = TempPath("KOPIE.DAT");
  const auto removeCopy = [&] {
    for (const auto& e : fs::directory_iterator(TempDir()))
      if (e.path().stem() == "KOPIE") fs::remove(e.path());
  };
  int kills = 0, absent = 0;
  zettest::KilledAtEachChange(
      kMaxChanges, removeCopy, [] { return true; },
      [&] { return ZetTableExport(cursor, "", copy.c_str(), 4, 0, 0, nullptr) == 0; },
      [&](bool finished) {
        if (!fs::exists(copy)) {
          EXPECT_FALSE(finished);
          ++absent;
          return;
        }
        const int32_t r = ZetRltnOpen(copy.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
        ASSERT_GT(r, 0) << "the table file there opens";
        editing_test::ExpectIndexesAgree(r);
        const int32_t count = ZetRltnRecordCount(r);
        EXPECT_TRUE(count == 0 || count == kRecords) << count << " records";
        if (finished) {
          EXPECT_EQ(count, kRecords);
        }
        EXPECT_EQ(ZetRltnClose(r), 0);
      },
      kills);
  // Kills land while the set is made (no table file yet) and after.
  EXPECT_GE(absent, 2);
  EXPECT_GT(kills, absent);
}

INSTANTIATE_TEST_SUITE_P(Runs, BulkCrash,
                         ::testing::Values(TRun::Replace, TRun::Import, TRun::DeleteMarked, TRun::ReplaceMany,
                                           TRun::DeleteMarkedPlain, TRun::DeleteMarkedInBatches,
                                           TRun::DeleteMarkedKeyByKey),
                         [](const ::testing::TestParamInfo<TRun>& info) {
                           switch (info.param) {
                             case TRun::Replace: return "Replace";
                             case TRun::Import: return "Import";
                             case TRun::DeleteMarked: return "DeleteMarked";
                             case TRun::ReplaceMany: return "ReplaceMany";
                             case TRun::DeleteMarkedPlain: return "DeleteMarkedPlain";
                             case TRun::DeleteMarkedInBatches: return "DeleteMarkedInBatches";
                             case TRun::DeleteMarkedKeyByKey: return "DeleteMarkedKeyByKey";
                           }
                           return "";
                         });

}  // namespace
