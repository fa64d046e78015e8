// A machine that stops: the engine's writes since each file's last sync may
// reach the disk in any part and order. From a journal of every change and
// sync of a run of edits, disk states a power loss may leave are built; each
// must open, agree with its indexes (rebuilt where marked), hold no record
// twice (every third number has no memo, so a second copy of it names no
// chain that would tell), keep its automatic-number counter above every
// number a record holds, and keep what a synced flush wrote: a record
// appended by a flush whose count a later sync covered is there with its
// values and memo.
//
// The number of disk states tried is ZET_POWER_LOSS_TRIALS (default
// kDefaultTrials); runs by hand take thousands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/lowfiles.h"
#include "engine/storage/tests/editing_test_util.h"
#include "engine/storage/tests/memo_test_util.h"
#include "engine/storage/tests/power_loss_util.h"
#include "engine/storage/winmemos.h"
#include "engine/storage/zet00.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zet01_memocheck.h"
#include "engine/storage/zet01_navigation.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zet01_readers.h"
#include "engine/testsupport/engine_fixture.h"
#include "platform/files.h"

namespace {

using namespace editing_test;
namespace fs = std::filesystem;
using platform::JournalEntry;
using memo_test::ReadMemo;
using memo_test::WriteMemo;
using power_loss_test::BuildLossState;

constexpr int kDefaultTrials = 60;

int TrialCount() {
  const char* text = std::getenv("ZET_POWER_LOSS_TRIALS");
  const int trials = text ? std::atoi(text) : 0;
  return trials > 0 ? trials : kDefaultTrials;
}

bool HasMemo(int32_t nr) { return nr % 3 != 0; }

std::string MemoFor(int32_t nr, int16_t menge) {
  return HasMemo(nr) ? memo_test::MemoFor(nr, menge, 300 + size_t(nr % 5) * 150) : std::string();
}

// The memo of a record made in the run; 0 for a number without one.
uint32_t MemoOf(WINMEMOS::TMemoFile& f, int32_t nr, int16_t menge) {
  return HasMemo(nr) ? WriteMemo(f, MemoFor(nr, menge)) : 0;
}

class PowerLossTest : public zettest::EngineTest {
 protected:
  // Runs 60 random edits under the journal, then opens disk states a power
  // loss may leave. With bulkAppends, some appends come in runs of records
  // without flush (held back by the table file's write-behind buffer) and
  // one flush after the run.
  void RunEditsAndCheckLossStates(bool bulkAppends);
};

// A machine that stops right after a table with user indexes was created
// loses every write no later sync of its file covers, and every file made
// whose directory no later sync covers. The creation returned, so the table
// must open with every index in use (a user index knows its key only from
// its own file, so a lost one could not be rebuilt).
TEST_F(PowerLossTest, ATableCreatedBeforeAPowerLossOpensWithEveryIndex) {
  const fs::path dir = TempDir() / "run";
  fs::create_directory(dir);
  const std::string from = fs::canonical(dir).string();
  platform::StartJournal();
  CreateArticles((dir / "ARTIKEL.DAT").string());
  const std::vector<JournalEntry> journal = platform::StopJournal();
  ASSERT_FALSE(HasFailure());

  std::map<std::string, std::vector<size_t>> unsynced;
  std::set<std::string> unnamed;  // made, their directory not synced since
  for (size_t i = 0; i < journal.size(); ++i) {
    const JournalEntry& e = journal[i];
    if (e.kind == JournalEntry::Kind::Write) unsynced[e.path].push_back(i);
    if (e.kind == JournalEntry::Kind::Truncate && e.position == 0) unnamed.insert(e.path);
    if (e.kind != JournalEntry::Kind::Sync) continue;
    unsynced.erase(e.path);
    std::erase_if(unnamed, [&](const std::string& p) { return fs::path(p).parent_path() == fs::path(e.path); });
  }
  std::set<size_t> lost;
  for (const auto& [path, writes] : unsynced) lost.insert(writes.begin(), writes.end());
  const fs::path into = TempDir() / "loss";
  fs::create_directory(into);
  const auto local = [&](const std::string& path) { return into / fs::path(path).lexically_relative(from); };
  for (size_t i = 0; i < journal.size(); ++i) {
    const JournalEntry& e = journal[i];
    if (e.kind == JournalEntry::Kind::Truncate) {
      std::ofstream(local(e.path), std::ios::binary | std::ios::app).close();
      fs::resize_file(local(e.path), e.position);
    } else if (e.kind == JournalEntry::Kind::Write && !lost.count(i)) {
      std::fstream f(local(e.path), std::ios::binary | std::ios::in | std::ios::out);
      f.seekp(std::streamoff(e.position));
      f.write(reinterpret_cast<const char*>(e.data.data()), std::streamsize(e.data.size()));
    } else if (e.kind == JournalEntry::Kind::Rename) {
      fs::rename(local(e.path), local(e.target));
    } else if (e.kind == JournalEntry::Kind::Delete) {
      fs::remove(local(e.path));
    }
  }
  for (const std::string& path : unnamed) fs::remove(local(path));

  const int h = OpenArticles((into / "ARTIKEL.DAT").string());
  ASSERT_GT(h, 0) << Common::LastErrorText().str();
  const TZetTable& t = *ZetTable::Table(h);
  ASSERT_EQ(t.highestIndexSlot, kMengeIndex) << "a user index was lost";
  EXPECT_EQ(t.indexes[kNameIndex]->fileName, ShortStr("NAMEN.IND"));
  EXPECT_EQ(t.indexes[kMengeIndex]->fileName, ShortStr("MENGE.IND"));
  for (int s = kNrIndex; s <= kMengeIndex; ++s) EXPECT_TRUE(Zet00::IndexAvailable(h, s, true)) << s;
  ExpectIndexesAgree(h);
  CloseArticles(h);
}

// A confirmed delete writes the smaller count and cuts the file behind the
// last record. Whatever a power loss keeps of it, the count on the disk
// never takes in more records than the file holds: the open could not tell
// a record cut off from zeros a later append writes ahead into its place,
// and would take those in. Each kind of delete is run under the journal
// and every cut of it tried, each several times: of the last record and of
// a middle one (the last moves into its place), with and without a memo
// (freeing a memo syncs the file after the count, a delete without one
// must as well), then an append that writes zeros ahead.
TEST_F(PowerLossTest, ADeleteLeavesNoCountOnTheDiskAboveTheRecordsThere) {
  const struct {
    const char* name;
    uint32_t recno;  // 0: the last record
    int32_t nr;      // its number: every third has no memo
  } cases[] = {
      {"the last record, without a memo", 0, 12},
      {"a middle record, without a memo", 3, 3},
      {"the last record, with a memo", 0, 11},
      {"a middle record, with a memo", 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = TempDir() / "run";
    fs::remove_all(dir);
    fs::create_directory(dir);
    const std::string path = CreateArticles((dir / "ARTIKEL.DAT").string());
    int h = OpenArticles(path);
    ASSERT_GT(h, 0);
    TZetTable* t = ZetTable::Table(h);
    const uint32_t records = c.recno == 0 ? uint32_t(c.nr) : 12;
    while (uint32_t(t->recordCount) < records) {
      t->recordBuffer.assign(t->recordLength, 0);
      ASSERT_EQ(Zet01::AssignAutoNumber(h), 0);
      Article a{Zet01::AutoNumberOf(h), 0, "B", int16_t(t->recordCount % 100)};
      a.code = int16_t(a.nr);
      a.notiz = MemoOf(t->memoFile, a.nr, a.menge);
      PutArticle(h, a);
      ASSERT_EQ(Zet01::AppendRecord(h, true, 0), 0);
    }
    const uint64_t headerSize = t->headerSize, recordLength = t->recordLength;
    const size_t countAt = Zet00::RecordCountPosition(t->version);
    CloseArticles(h);
    const fs::path base = TempDir() / "base";
    fs::remove_all(base);
    fs::create_directory(base);
    for (const auto& e : fs::directory_iterator(dir)) fs::copy_file(e.path(), base / e.path().filename());
    const std::string from = fs::canonical(dir).string();

    h = OpenArticles(path);
    ASSERT_GT(h, 0);
    t = ZetTable::Table(h);
    platform::StartJournal();
    t->currentRecord = c.recno == 0 ? uint32_t(t->recordCount) : c.recno;
    ASSERT_EQ(Zet01::ReadRecord(h, t->currentRecord), 0);
    ASSERT_EQ(ArticleOf(*t, t->recordBuffer.data()).nr, c.nr);
    ASSERT_EQ(Zet01::DeleteRecord(h, true, false, 0), 0);
    t->recordBuffer.assign(t->recordLength, 0);
    ASSERT_EQ(Zet01::AssignAutoNumber(h), 0);
    Article a{Zet01::AutoNumberOf(h), 0, "N", 7};
    a.code = int16_t(a.nr);
    a.notiz = MemoOf(t->memoFile, a.nr, a.menge);
    PutArticle(h, a);
    ASSERT_EQ(Zet01::AppendRecord(h, true, 0), 0);
    CloseArticles(h);
    const std::vector<JournalEntry> journal = platform::StopJournal();

    std::mt19937 rng(3);
    for (size_t cut = 0; cut <= journal.size(); ++cut) {
      for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(journal.size()));
        const fs::path into = TempDir() / "loss";
        fs::remove_all(into);
        BuildLossState(journal, cut, from, base, into, rng, trial % 2 == 1);
        std::ifstream file(into / "ARTIKEL.DAT", std::ios::binary);
        uint8_t raw[4] = {};
        file.seekg(std::streamoff(countAt));
        ASSERT_TRUE(file.read(reinterpret_cast<char*>(raw), sizeof raw));
        const uint64_t counted = headerSize + uint64_t(bytes::GetI32(raw)) * recordLength;
        ASSERT_LE(counted, fs::file_size(into / "ARTIKEL.DAT")) << "the count takes in records the file does not hold";
      }
    }
  }
}

// A writer's confirmed single changes leave each changed index marked as
// holding every confirmed change between them, so that a reader (an open
// with no rights) beside a writer killed there walks it whole. After a
// power loss that mark may stand only over pages on the disk: each disk
// state a run of appends, key edits and deletes may leave is opened with
// no rights and walked by every index, which gives every record once or
// is refused (an error, never the end short of a record).
TEST_F(PowerLossTest, AReaderAfterAPowerLossWalksEveryIndexWholeOrIsRefused) {
  const fs::path dir = TempDir() / "run";
  fs::create_directory(dir);
  const std::string path = CreateArticles((dir / "ARTIKEL.DAT").string());
  const auto put = [](int h, int i, int16_t menge) {
    TZetTable& t = *ZetTable::Table(h);
    Article a{0, int16_t(i), "K" + std::to_string(i * 7919 % 1000), menge};
    if (t.recordBuffer.size() != t.recordLength) t.recordBuffer.assign(t.recordLength, 0);
    PutArticle(h, a);
  };
  {
    const int h = OpenArticles(path);
    ASSERT_GT(h, 0);
    for (int i = 1; i <= 60; ++i) {
      ZetTable::Table(h)->recordBuffer.assign(ZetTable::Table(h)->recordLength, 0);
      ASSERT_EQ(Zet01::AssignAutoNumber(h), 0);
      put(h, i, int16_t(i % 9));
      ASSERT_EQ(Zet01::AppendRecord(h, true, 0), 0);
    }
    CloseArticles(h);
  }
  const fs::path base = TempDir() / "base";
  fs::create_directory(base);
  for (const auto& e : fs::directory_iterator(dir)) fs::copy_file(e.path(), base / e.path().filename());
  const std::string from = fs::canonical(dir).string();
  platform::StartJournal();
  const int h = OpenArticles(path);
  ASSERT_GT(h, 0);
  {
    TZetTable& t = *ZetTable::Table(h);
    std::mt19937 rng(17);
    for (int i = 61; i < 150; ++i) {
      const uint32_t count = uint32_t(t.recordCount);
      switch (rng() % 3) {
        case 0:
          t.recordBuffer.assign(t.recordLength, 0);
          ASSERT_EQ(Zet01::AssignAutoNumber(h), 0);
          put(h, i, int16_t(rng() % 9));
          ASSERT_EQ(Zet01::AppendRecord(h, true, 0), 0);
          break;
        case 1: {
          // A new name: the record's key moves within the name index.
          t.currentRecord = 1 + rng() % count;
          ASSERT_EQ(Zet01::ReadRecord(h, t.currentRecord), 0);
          const std::vector<uint8_t> old = t.recordBuffer;
          Article a = ArticleOf(t, old.data());
          a.name = "E" + std::to_string(i);
          a.menge = int16_t(rng() % 9);
          PutArticle(h, a);
          bool changed = false;
          ASSERT_EQ(Zet01::UpdateRecord(h, old.data(), changed, 0, true, false), 0);
          break;
        }
        default:
          t.currentRecord = 1 + rng() % count;
          ASSERT_EQ(Zet01::DeleteRecord(h, true, false, 0), 0);
      }
    }
  }
  // The writer stops here, its table still open: what the disk holds is
  // what the journal kept.
  const std::vector<JournalEntry> journal = platform::StopJournal();
  CloseArticles(h);

  // Every state stands for a machine started again since its files were
  // written.
  struct TRestarted {
    TRestarted() { Zet01::ChangedBeforeBoot = [](std::string_view) { return true; }; }
    ~TRestarted() { Zet01::ChangedBeforeBoot = nullptr; }
  } restarted;
  std::mt19937 rng(23);
  int whole = 0;
  const int trialCount = TrialCount();
  for (int trial = 0; trial < trialCount && !HasFailure(); ++trial) {
    const size_t cut = trial == 0 ? 0 : rng() % (journal.size() + 1);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", cut at " + std::to_string(cut));
    const fs::path into = TempDir() / ("loss" + std::to_string(trial));
    BuildLossState(journal, cut, from, base, into, rng, trial % 2 == 1);
    const int reader = ZetTable::OpenCount() + 1;
    ASSERT_EQ(Zet01::OpenTable(reader, 0, (into / "ARTIKEL.DAT").string(), 0, kTableKey, ""), 0)
        << Common::LastErrorText().str();
    ZetTable::SetOpenCount(reader);
    TZetTable& t = *ZetTable::Table(reader);
    const uint32_t count = uint32_t(std::max(t.recordCount, 0));
    for (int s = 0; s <= t.highestIndexSlot; ++s) {
      if (!t.indexes[size_t(s)]) continue;
      SCOPED_TRACE("index slot " + std::to_string(s));
      t.orderMode = ZetTable::kOrderIndex;
      t.currentIndex = uint8_t(s);
      std::set<uint32_t> given;
      uint16_t end = 0;
      for (uint32_t recno = Zet01::FirstOrLastRecNo(reader, true, end); end == 0 && given.size() <= count;
           recno = Zet01::NextOrPriorRecNo(reader, true, end)) {
        EXPECT_TRUE(given.insert(recno).second) << recno << " given twice";
        t.currentRecord = recno;
      }
      if (Zet01::WalkCutShort()) {
        EXPECT_NE(Common::LastErrorText().view().find(Zet01::kIndexToRebuildText), std::string_view::npos)
            << Common::LastErrorText().view();
        continue;
      }
      std::string missing;
      for (uint32_t r = 1; r <= count; ++r)
        if (!given.count(r)) missing += " " + std::to_string(r);
      EXPECT_EQ(given.size(), count) << "the walk ended with no error, records left out:" << missing;
      ++whole;
    }
    t.orderMode = ZetTable::kOrderRecords;
    EXPECT_EQ(Zet01::CloseTable(reader), 0);
    ZetTable::SetOpenCount(reader - 1);
    fs::remove_all(into);
  }
  // The state before the run (the first) walks whole by every index.
  EXPECT_GE(whole, 4);
}

TEST_F(PowerLossTest, StatesAPowerLossLeavesOpenWholeAndKeepWhatWasSynced) { RunEditsAndCheckLossStates(false); }

TEST_F(PowerLossTest, StatesLeftDuringBulkAppendsOpenWholeAndKeepWhatWasSynced) { RunEditsAndCheckLossStates(true); }

void PowerLossTest::RunEditsAndCheckLossStates(bool bulkAppends) {
  const fs::path dir = TempDir() / "run";
  fs::create_directory(dir);
  const std::string path = CreateArticles((dir / "ARTIKEL.DAT").string());
  // Records made before the run, up to the first one that crosses a page
  // boundary of the file (and a few more): the run updates that one often.
  std::set<int32_t> made;
  uint32_t crossing = 0;
  {
    const int h = OpenArticles(path);
    ASSERT_GT(h, 0);
    TZetTable& t = *ZetTable::Table(h);
    for (int i = 0; crossing == 0 || uint32_t(t.recordCount) < crossing + 3; ++i) {
      ASSERT_LT(i, 2000);
      t.recordBuffer.assign(t.recordLength, 0);
      ASSERT_EQ(Zet01::AssignAutoNumber(h), 0);
      Article a{Zet01::AutoNumberOf(h), 0, "B" + std::to_string(i % 50), int16_t(i % 100)};
      a.code = int16_t(a.nr);
      a.notiz = MemoOf(t.memoFile, a.nr, a.menge);
      PutArticle(h, a);
      ASSERT_EQ(Zet01::AppendRecord(h, true, 0), 0);
      made.insert(a.nr);
      if (crossing == 0 && LastRecordCrossesPage(t)) crossing = uint32_t(t.recordCount);
    }
    CloseArticles(h);
  }
  const fs::path base = TempDir() / "base";
  fs::create_directory(base);
  for (const auto& e : fs::directory_iterator(dir)) fs::copy_file(e.path(), base / e.path().filename());
  const std::string from = fs::canonical(dir).string();

  // Per operation: the journal position where it began, the number it
  // touched; appends also their amount; the run of appends it belongs to
  // (0: none), which one flush ends.
  struct Op {
    size_t begin;
    int32_t nr;
    bool append;
    int16_t menge;
    int run = 0;
  };
  std::vector<Op> ops;
  platform::StartJournal();
  {
    const int h = OpenArticles(path);
    ASSERT_GT(h, 0);
    TZetTable& t = *ZetTable::Table(h);
    std::mt19937 rng(5);
    int runs = 0;
    for (int i = 0; i < 60; ++i) {
      const uint32_t count = uint32_t(t.recordCount);
      const uint32_t kind = rng() % 10;
      if (kind < 6 || count < 4) {
        const bool bulk = bulkAppends && kind < 3;
        const int records = bulk ? 2 + int(rng() % 40) : 1;
        if (bulk) ++runs;
        for (int r = 0; r < records; ++r) {
          t.recordBuffer.assign(t.recordLength, 0);
          ASSERT_EQ(Zet01::AssignAutoNumber(h), 0);
          Article a{Zet01::AutoNumberOf(h), 0, "P" + std::to_string(rng() % 50), int16_t(rng() % 100)};
          a.code = int16_t(a.nr);
          a.notiz = MemoOf(t.memoFile, a.nr, a.menge);
          PutArticle(h, a);
          made.insert(a.nr);
          ops.push_back({platform::JournalLength(), a.nr, true, a.menge, bulk ? runs : 0});
          ASSERT_EQ(Zet01::AppendRecord(h, !bulk, 0), 0);
        }
        if (bulk) {
          ASSERT_EQ(Zet01::FlushTable(h, true), 0);
        }
        continue;
      }
      t.currentRecord = kind % 2 == 0 && crossing <= count ? crossing : 1 + rng() % count;
      ASSERT_EQ(Zet01::ReadRecord(h, t.currentRecord), 0);
      Article a = ArticleOf(t, t.recordBuffer.data());
      ops.push_back({platform::JournalLength(), a.nr, false, 0});
      if (kind < 8) {
        const std::vector<uint8_t> old = t.recordBuffer;
        a.menge = int16_t(rng() % 100);
        a.notiz = MemoOf(t.memoFile, a.nr, a.menge);
        PutArticle(h, a);
        bool changed = false;
        ASSERT_EQ(Zet01::UpdateRecord(h, old.data(), changed, 0, true, false), 0);
      } else {
        // In the bulk run, some deletes without flush: they lower the
        // file's count themselves.
        const bool flush = !bulkAppends || rng() % 2 == 0;
        ASSERT_EQ(Zet01::DeleteRecord(h, flush, false, 0), 0);
      }
    }
    CloseArticles(h);
  }
  const std::vector<JournalEntry> journal = platform::StopJournal();
  ASSERT_GT(journal.size(), 100u);
  ops.push_back({journal.size(), 0, false, 0});  // the end
  // Where the table file is synced after each position.
  const std::string tableFile = (fs::path(from) / "ARTIKEL.DAT").string();
  const auto syncAfter = [&](size_t position) {
    for (size_t i = position; i < journal.size(); ++i)
      if (journal[i].kind == JournalEntry::Kind::Sync && journal[i].path == tableFile) return i;
    return journal.size();
  };

  std::mt19937 rng(11);
  const int trialCount = TrialCount();
  int trials = 0;
  for (int trial = 0; trial < trialCount; ++trial) {
    const size_t cut = rng() % (journal.size() + 1);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", cut at " + std::to_string(cut));
    const fs::path into = TempDir() / ("loss" + std::to_string(trial));
    BuildLossState(journal, cut, from, base, into, rng, trial % 2 == 1);
    const std::string lossPath = (into / "ARTIKEL.DAT").string();
    const int h = OpenArticles(lossPath);
    ASSERT_GT(h, 0) << Common::LastErrorText().str();
    ExpectIndexesAgree(h);
    EXPECT_EQ(Zet01::CheckMemoFile(h), Zet01::kMemoSound);
    std::map<int32_t, Article> present;
    for (const Article& a : ScanArticles(h)) {
      EXPECT_TRUE(present.emplace(a.nr, a).second) << a.nr << " is there twice";
      // Every record is one the run made, with its own memo.
      ASSERT_TRUE(made.count(a.nr)) << "a record holds an unknown number " << a.nr;
      EXPECT_EQ(a.code, int16_t(a.nr));
      EXPECT_EQ(ReadMemo(ZetTable::Table(h)->memoFile, a.notiz), MemoFor(a.nr, a.menge)) << "memo of " << a.nr;
    }
    if (!present.empty()) {
      EXPECT_GT(int64_t(ZetTable::Table(h)->nextAutoNumber), int64_t(present.rbegin()->first))
          << "the automatic-number counter would hand out a number again";
    }
    for (size_t i = 0; i + 1 < ops.size(); ++i) {
      // The operation after the flush that ended op i's run.
      size_t next = i + 1;
      while (ops[i].run != 0 && next + 1 < ops.size() && ops[next].run == ops[i].run) ++next;
      if (!ops[i].append || syncAfter(ops[next].begin) >= cut) continue;
      bool touchedLater = false;
      for (size_t j = i + 1; j + 1 < ops.size(); ++j) touchedLater |= ops[j].nr == ops[i].nr && ops[j].begin < cut;
      if (touchedLater) continue;
      ASSERT_TRUE(present.count(ops[i].nr)) << ops[i].nr << " was appended and synced";
      const Article& a = present[ops[i].nr];
      EXPECT_EQ(a.menge, ops[i].menge);
      EXPECT_EQ(ReadMemo(ZetTable::Table(h)->memoFile, a.notiz), MemoFor(a.nr, a.menge));
    }
    CloseArticles(h);
    fs::remove_all(into);
    ++trials;
    if (HasFailure()) break;
  }
  EXPECT_EQ(trials, trialCount);
}

}  // namespace
