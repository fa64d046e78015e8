// Writes cut short: a process's file size limit or a full disk lets a
// write put down only its first bytes and refuses the rest (and every write
// past the cut). A table whose run met that is never left with a record half
// new and half old, a record twice or a marked record kept:
//   - a replacement cut short inside a record shows each record whole while
//     the table is still open (the run's journal puts the old form back with
//     a write below the cut), and so after the next open;
//   - a delete of the marked records worked out first, whose places are cut
//     short and whose repair is refused by the same limit, keeps its journal
//     for the next open: the close says the table could not be written, an
//     open under the limit refuses the table, and the first open without it
//     finishes the deletes;
//   - a journal of planned deletes written in the place of a longer one is
//     judged by its own length and check sum, not by the file's size;
//   - a walk by an index whose rebuild failed after such a run is cut short
//     with the index's error, never taken for an empty order.
// The limit is the platform layer's test limit (platform::InjectFileSizeLimit),
// which cuts a write as the system does at RLIMIT_FSIZE.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "engine/interface/tests/interface_test_util.h"
#include "engine/storage/recordguard.h"
#include "engine/storage/tests/editing_test_util.h"
#include "engine/storage/tests/power_loss_util.h"
#include "engine/storage/zet01_filereads.h"
#include "engine/storage/zettable.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using interface_test::InterfaceTest;

std::string MemoText(int code) { return "Notiz " + std::to_string(code); }

class ShortWrites : public InterfaceTest {
 protected:
  void TearDown() override {
    platform::ResetFileFaults();
    InterfaceTest::TearDown();
  }

  // Fills ARTIKEL with codes 1..records (name "Alt<code>", amount code, a
  // memo "Notiz <code>") in one import; closed again.
  void Fill(int records) {
    std::string lines;
    for (int k = 1; k <= records; ++k)
      lines += std::to_string(k) + ";Alt" + std::to_string(k) + ";" + std::to_string(k) + ";" + MemoText(k) + "\r\n";
    const std::string source = WriteTemp("in.txt", lines);
    const int32_t relation = OpenArticles();
    const int32_t cursor = ZetTableCreate(relation);
    std::vector<int16_t> map(1000, 0);
    for (int16_t k = 1; k <= 4; ++k) map[size_t(k)] = k;  // CODE, NAME, MENGE, NOTIZ
    ASSERT_EQ(ZetTableImport(cursor, "", source.c_str(), "", 0, 0, map.data(), 0, 1, nullptr, 0), 0);
    ASSERT_EQ(ZetRltnRecordCount(relation), records);
    ASSERT_EQ(ZetRltnClose(relation), 0);
  }

  // Where record recno of the table open as relation starts in its file.
  static uint64_t PositionOf(int32_t relation, uint32_t recno) {
    return Zet01::RecordPosition(*ZetTable::Table(relation), recno);
  }

  // Each record of the table open as relation is whole (its name and amount
  // those of its code, old or raised by raise); no code twice.
  static void ExpectWholeRecords(int32_t relation, int raise, const char* when) {
    SCOPED_TRACE(when);
    std::set<int> codes;
    for (const editing_test::Article& a : editing_test::ScanArticles(relation)) {
      EXPECT_EQ(a.name, "Alt" + std::to_string(a.code)) << "record " << ::testing::PrintToString(a);
      EXPECT_TRUE(a.menge == a.code || a.menge == a.code + raise) << "record " << ::testing::PrintToString(a);
      EXPECT_TRUE(codes.insert(a.code).second) << "code " << a.code << " twice";
    }
  }

  // The memo of the cursor's record.
  static std::string Memo(int32_t cursor) {
    const int32_t length = ZetTableInitGetMemo(cursor, "NOTIZ");
    std::string memo(size_t(std::max(length, 0)), '\0');
    if (length > 0) memo.resize(size_t(std::max(ZetTableGetMemoBlock(memo.data(), length), 0)));
    ZetTableDoneGetMemo();
    return memo;
  }

  // The table at path holds exactly the codes 1..records but the deleted
  // ones, each once with its own memo.
  static void ExpectDeletesKept(const std::string& path, int records, const std::function<bool(int)>& deleted) {
    const int32_t relation = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
    ASSERT_GT(relation, 0);
    const int32_t cursor = ZetTableCreate(relation);
    std::map<int, int> seen;
    int kept = 0;
    for (int k = 1; k <= records; ++k) kept += !deleted(k);
    EXPECT_EQ(ZetRltnRecordCount(relation), kept);
    for (int32_t r = ZetTableFirst(cursor); r >= 0; r = ZetTableMoveBy(cursor, 1)) {
      const int code = std::stoi(interface_test::Field(cursor, "CODE"));
      ++seen[code];
      EXPECT_FALSE(deleted(code)) << "deleted code " << code << " kept";
      EXPECT_EQ(Memo(cursor), MemoText(code)) << "code " << code;
    }
    for (int k = 1; k <= records; ++k) {
      if (!deleted(k)) {
        EXPECT_EQ(seen[k], 1) << "code " << k;
      }
    }
    ZetTableDelete(cursor);
    EXPECT_EQ(ZetRltnClose(relation), 0);
  }
};

// A replacement whose batched write is cut short inside a record that
// crosses a page (the limit at a page boundary, as a limit of whole
// kilobytes sets it).
TEST_F(ShortWrites, AReplacementCutShortLeavesNoRecordHalfNew) {
  constexpr int kRecords = 2000;
  ASSERT_NO_FATAL_FAILURE(Fill(kRecords));
  int32_t relation = OpenArticles();
  const int32_t cursor = ZetTableCreate(relation);
  constexpr uint64_t kLimit = 4 * platform::kTearPage;
  // The limit cuts a record in two.
  const uint32_t length = ZetTable::Table(relation)->recordLength;
  const uint64_t first = PositionOf(relation, 1);
  ASSERT_NE((kLimit - first) % length, 0u);
  ExpectWholeRecords(relation, 0, "before");
  platform::InjectFileSizeLimit(kLimit);
  EXPECT_LT(ZetTableReplace(cursor, "", "MENGE := MENGE + 1000", nullptr, 0), 0);
  ExpectWholeRecords(relation, 1000, "still open, under the limit");
  platform::ResetFileFaults();
  ZetTableDelete(cursor);
  // The journal was settled while the table was open: nothing waits for the
  // next open, and the close writes the table.
  EXPECT_EQ(ZetRltnClose(relation), 0);
  EXPECT_FALSE(fs::exists(RecordGuard::GuardPath(Path())));
  relation = OpenArticles();
  ASSERT_GT(relation, 0);
  ExpectWholeRecords(relation, 1000, "opened again");
  EXPECT_EQ(ZetRltnRecordCount(relation), kRecords);
  ZetRltnCloseAll();
}

// A delete of the marked records worked out first: its journal of places is
// written whole, then the places are cut short by the limit, and the repair
// of the failed run meets the limit too.
TEST_F(ShortWrites, APlannedDeleteCutShortKeepsItsJournalUntilAnOpenFinishesIt) {
  constexpr int kRecords = 2000;
  ASSERT_NO_FATAL_FAILURE(Fill(kRecords));
  const auto deleted = [](int code) { return code >= 300 && code < 1000; };
  int32_t relation = OpenArticles();
  int32_t cursor = ZetTableCreate(relation);
  ASSERT_EQ(ZetTableMark(cursor, "CODE >= 300 AND CODE < 1000", 1, nullptr), 700);
  // The places run from record 300 up; the limit cuts them at record 600.
  const std::string guard = RecordGuard::GuardPath(Path());
  // The table file alone is held to the limit: the indexes are built again.
  const uint64_t limit = PositionOf(relation, 600) + 7;
  platform::InjectFileSizeLimit(limit, platform::kDosDiskFull, ".DAT");
  EXPECT_LT(ZetTableDeleteMarkedRecs(cursor, nullptr, 0), 0);
  // Room again (the limit gone) while the table is open: no record is
  // written before the next open settled the journal, neither one that
  // crosses a page, whose guard would take the journal's place, nor one
  // within a page, nor a new one, nor a run's; the table file stays as the
  // failed run left it.
  platform::ResetFileFaults();
  ASSERT_TRUE(RecordGuard::JournalStands(guard));
  const uint32_t length = ZetTable::Table(relation)->recordLength;
  const auto crosses = [&](uint32_t recno) {
    return PositionOf(relation, recno) / platform::kTearPage !=
           (PositionOf(relation, recno) + length - 1) / platform::kTearPage;
  };
  uint32_t crossing = 1;
  while (!crosses(crossing)) ++crossing;
  const uint32_t within = crosses(crossing + 1) ? crossing + 2 : crossing + 1;
  ASSERT_FALSE(crosses(within));
  const auto edit = [&](uint32_t recno) {
    EXPECT_EQ(ZetTableSetRecNo(cursor, int32_t(recno)), int32_t(recno));
    EXPECT_EQ(ZetTableEdit(cursor), 0);
    EXPECT_EQ(ZetTableSetStr(cursor, "NAME", "Neu"), 0);
    const int32_t confirmed = ZetTableEditConfirm(cursor);
    ZetTableEditCancel(cursor);
    return confirmed;
  };
  const std::string held = interface_test::ReadFile(Path());
  struct Write {
    const char* what;
    std::function<int32_t()> write;
  };
  for (const Write& w : {Write{"a record that crosses a page", [&] { return edit(crossing); }},
                         Write{"a record within a page", [&] { return edit(within); }},
                         Write{"a new record",
                               [&] {
                                 const int32_t started = ZetTableAppend(cursor);
                                 return started != 0 ? started : ZetTableAppendConfirm(cursor);
                               }},
                         Write{"a run's records", [&] { return ZetTableReplace(cursor, "", "MENGE := MENGE + 1", nullptr, 0); }}}) {
    SCOPED_TRACE(w.what);
    // Refused with the write error (a replacement answers the none it
    // changed).
    EXPECT_LE(w.write(), 0);
    char why[256] = {};
    EXPECT_EQ(ZetGetLastError(why, sizeof why - 1), -3) << why;
    EXPECT_TRUE(interface_test::ReadFile(Path()) == held) << "the table file was written";
  }
  ZetTableAppendCancel(cursor);
  ZetTableDelete(cursor);
  // The close says the table could not be written; the journal stays.
  EXPECT_NE(ZetRltnClose(relation), 0);
  char text[256] = {};
  EXPECT_NE(ZetGetLastError(text, sizeof text - 1), 0);
  EXPECT_NE(std::string(text).find("ARTIKEL"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(guard));
  // Under the limit the repair cannot be written: the table does not open
  // for changes, and the journal still stands.
  platform::InjectFileSizeLimit(limit, platform::kDosDiskFull, ".DAT");
  relation = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
  EXPECT_LE(relation, 0);
  ZetRltnCloseAll();
  EXPECT_TRUE(fs::exists(guard));
  platform::ResetFileFaults();
  ASSERT_NO_FATAL_FAILURE(ExpectDeletesKept(Path(), kRecords, deleted));
  EXPECT_FALSE(fs::exists(guard));
}

// The same delete cut short amid its places, read by a program with no
// rights before any open with rights finished it: the file holds moved
// records twice and deleted ones still, so no record is read (the walks by
// record order, the reads by number and a count of matches are refused
// with the text that names the fix), and the table counts the records the
// next open with rights leaves.
TEST_F(ShortWrites, ARecordOrderReaderRefusesAPlannedDeleteCutShortAmidItsPlaces) {
  constexpr int kRecords = 2000;
  ASSERT_NO_FATAL_FAILURE(Fill(kRecords));
  const auto deleted = [](int code) { return code >= 300 && code < 1000; };
  int32_t relation = OpenArticles();
  int32_t cursor = ZetTableCreate(relation);
  ASSERT_EQ(ZetTableMark(cursor, "CODE >= 300 AND CODE < 1000", 1, nullptr), 700);
  platform::InjectFileSizeLimit(PositionOf(relation, 600) + 7, platform::kDosDiskFull, ".DAT");
  EXPECT_LT(ZetTableDeleteMarkedRecs(cursor, nullptr, 0), 0);
  platform::ResetFileFaults();
  ZetTableDelete(cursor);
  EXPECT_NE(ZetRltnClose(relation), 0);
  ASSERT_TRUE(fs::exists(RecordGuard::GuardPath(Path())));

  const auto lastError = [] {
    char text[256] = {};
    ZetGetLastError(text, sizeof text - 1);
    return std::string(text);
  };
  relation = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
  ASSERT_GT(relation, 0) << lastError();
  EXPECT_EQ(ZetRltnRecordCount(relation), kRecords - 700);
  cursor = ZetTableCreate(relation);
  const auto expectRefused = [&](const char* what, int32_t answer) {
    SCOPED_TRACE(what);
    EXPECT_EQ(answer, -2);
    const std::string text = lastError();
    EXPECT_NE(text.find("Schreibrecht beendet"), std::string::npos) << "[" << text << "]";
  };
  for (int pass = 0; pass < 2; ++pass) {
    expectRefused("first by record order", ZetTableFirst(cursor));
    expectRefused("last by record order", ZetTableLast(cursor));
    expectRefused("record 1 by number", ZetTableSetRecNo(cursor, 1));
    expectRefused("a place by number", ZetTableSetRecNo(cursor, 400));
    expectRefused("a count of matches", ZetTableMark(cursor, "CODE >= 300", 0, nullptr));
  }
  ZetTableDelete(cursor);
  EXPECT_EQ(ZetRltnClose(relation), 0);
  // The open with rights finishes the deletes; a reader then reads them whole.
  ASSERT_NO_FATAL_FAILURE(ExpectDeletesKept(Path(), kRecords, deleted));
  relation = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
  ASSERT_GT(relation, 0);
  cursor = ZetTableCreate(relation);
  std::set<int> codes;
  int32_t r = ZetTableFirst(cursor);
  for (; r >= 0; r = ZetTableMoveBy(cursor, 1))
    EXPECT_TRUE(codes.insert(std::stoi(interface_test::Field(cursor, "CODE"))).second);
  EXPECT_EQ(r, -11);
  EXPECT_EQ(codes.size(), size_t(kRecords - 700));
  ZetTableDelete(cursor);
  EXPECT_EQ(ZetRltnClose(relation), 0);
}

// A delete of 2 marked records worked out first, the power lost once both
// places reached the disk (before the count after them): the guard file
// holds the plan followed by bytes of an earlier, longer journal in its
// place. The next open finishes the plan.
TEST_F(ShortWrites, APlanFollowedByAnOlderJournalsBytesIsFinished) {
  constexpr int kRecords = 200;
  ASSERT_NO_FATAL_FAILURE(Fill(kRecords));
  const auto deleted = [](int code) { return code == 5 || code == 9; };
  const fs::path from = fs::canonical(TempDir());
  const fs::path base = from / "base";
  fs::create_directories(base);
  for (const auto& e : fs::directory_iterator(from))
    if (e.is_regular_file()) fs::copy_file(e.path(), base / e.path().filename());
  const int32_t relation = OpenArticles();
  const int32_t cursor = ZetTableCreate(relation);
  ASSERT_EQ(ZetTableMark(cursor, "CODE = 5 OR CODE = 9", 1, nullptr), 2);
  platform::StartJournal();
  ASSERT_EQ(ZetTableDeleteMarkedRecs(cursor, nullptr, 0), 0);
  const std::vector<platform::JournalEntry> journal = platform::StopJournal();
  ZetRltnCloseAll();
  // The cut: the sync of the table file after its places, which follow
  // the journal of the plan.
  const std::string table = (from / fs::path(Path()).filename()).string();
  const std::string guardName = fs::path(RecordGuard::GuardPath(Path())).filename().string();
  size_t cut = 0;
  bool planned = false, placed = false;
  for (size_t i = 0; i < journal.size() && cut == 0; ++i) {
    const platform::JournalEntry& e = journal[i];
    if (e.kind == platform::JournalEntry::Kind::Write && fs::path(e.path).filename() == guardName &&
        e.data.size() >= 4 && e.data[3] == 0x50 && e.data[0] == 0x52)
      planned = true;
    else if (planned && e.kind == platform::JournalEntry::Kind::Write && e.path == table)
      placed = true;
    else if (placed && e.kind == platform::JournalEntry::Kind::Sync && e.path == table)
      cut = i + 1;
  }
  ASSERT_GT(cut, 0u) << "no plan's places synced";
  const fs::path into = from / "lost";
  std::mt19937 rng(7);
  power_loss_test::BuildLossState(journal, cut, from, base, into, rng, false);
  // Bytes an earlier journal left behind the plan.
  {
    std::ofstream tail(into / guardName, std::ios::binary | std::ios::app);
    ASSERT_TRUE(tail);
    for (int k = 0; k < 110; ++k) tail.put(char(0x4A + k));
  }
  ASSERT_NO_FATAL_FAILURE(ExpectDeletesKept((into / fs::path(Path()).filename()).string(), kRecords, deleted));
}

// A run whose end fails and whose rebuild of the indexes fails too: a walk
// by an index is cut short (-2) with the index's error, not the empty
// order's -201, while the table holds its records.
TEST_F(ShortWrites, AWalkByAnIndexWhoseRebuildFailedIsCutShort) {
  constexpr int kRecords = 2000;
  ASSERT_NO_FATAL_FAILURE(Fill(kRecords));
  const int32_t relation = OpenArticles();
  const int32_t cursor = ZetTableCreate(relation);
  ASSERT_EQ(ZetTableSetAccess(cursor, "NAMEN.IND", 0), 0);
  ASSERT_GT(ZetTableFirst(cursor), -1);
  // The index files hold more than the limit: no rebuild of them passes it.
  platform::InjectFileSizeLimit(4 * platform::kTearPage);
  EXPECT_LT(ZetTableReplace(cursor, "", "MENGE := MENGE + 1000", nullptr, 0), 0);
  EXPECT_EQ(ZetRltnRecordCount(relation), kRecords);
  EXPECT_EQ(ZetTableFirst(cursor), -2);
  char text[256] = {};
  EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -91) << text;
  EXPECT_NE(std::string(text).find("NAMEN"), std::string::npos) << text;
  EXPECT_EQ(ZetTableLast(cursor), -2);
  platform::ResetFileFaults();
  ZetTableDelete(cursor);
  ZetRltnCloseAll();
}

}  // namespace
