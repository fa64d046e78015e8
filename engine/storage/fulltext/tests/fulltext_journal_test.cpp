// The journal of index 2 of a full-text relation table:
//   - Its reader takes the records up to the first that is cut short, has a
//     bad checksum or makes no sense, and the keys to put in are those of
//     entries the table counts, each entry's from the last add that wrote
//     it (a table of cases over journals made by the writer).
//   - A settle killed before each of its changes to a file in turn (a
//     write that crosses a page boundary also torn there) leaves files that
//     open with every key of the settle in index 2, no journal and every
//     query answering, whether the kill came before the saved bytes, among
//     them, among the writes in place or after the header that counts the
//     keys; so does one whose page cache is small enough that it writes
//     pages back and reads them again while it goes on, and one whose
//     journal a program of the version before wrote (the older checksum).
//   - A machine that stops while adds run with syncs on leaves disk states
//     that open with the keys of exactly the entries counted, and every
//     add that returned counted.
//   - A process that may only read opens the pair with a journal waiting:
//     it leaves the journal and index 2 as they are and finds the keys of
//     the last settle; the next process that may write puts the keys in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/lowfiles.h"
#include "engine/storage/btrees.h"
#include "engine/storage/fulltext/fulltext.h"
#include "engine/storage/fulltext/fulltext_journal.h"
#include "engine/storage/fulltext/tests/fulltext_test_util.h"
#include "engine/storage/tests/fault_test_util.h"
#include "engine/storage/tests/power_loss_util.h"
#include "engine/storage/zet00_index.h"
#include "platform/files.h"

namespace {

using namespace fulltext_test;
namespace fs = std::filesystem;
namespace J = FullText::Journal;
using TFiles = std::map<std::string, std::string>;

J::TKey Key(uint32_t entry, int32_t word, uint32_t record = 1, uint16_t weight = 0) {
  J::TKey k{};
  bytes::PutU32(k.data(), entry);
  bytes::PutI32(k.data() + FullText::kRelKeyWord, word);
  bytes::PutU32(k.data() + FullText::kRelKeySource, record);
  bytes::PutU16(k.data() + FullText::kRelKeyWeight, weight);
  return k;
}

std::vector<uint8_t> Record(uint8_t kind, const std::vector<uint8_t>& payload, uint16_t version = J::kVersion) {
  return J::EncodeRecord(kind, payload, version);
}

// The journal's sound records sealed again in version 1, as the program
// before version 2 wrote them.
std::string AsVersion1(const std::string& journal) {
  const auto* data = reinterpret_cast<const uint8_t*>(journal.data());
  const uint64_t end = J::Parse({data, journal.size()}).soundEnd;
  std::string older;
  for (uint64_t at = 0; at < end;) {
    const uint32_t length = bytes::GetU32(data + at + 1);
    std::vector<uint8_t> payload(data + at + 5, data + at + 5 + length);
    if (data[at] == J::kStartRecord) bytes::PutU16(payload.data() + 4, 1);
    const std::vector<uint8_t> record = Record(data[at], payload, 1);
    older.append(record.begin(), record.end());
    at += J::kRecordOverhead + length;
  }
  return older;
}

void Put(std::vector<uint8_t>& to, const std::vector<uint8_t>& record) { to.insert(to.end(), record.begin(), record.end()); }

TEST(FullTextJournal, RecordsAreReadUpToTheFirstUnsoundOne) {
  // Version 1 (one chain of the checksum) is read as version 2 is; a
  // journal's records all carry its start's version.
  for (const uint16_t version : {uint16_t(1), J::kVersion}) {
    SCOPED_TRACE("version " + std::to_string(version));
    const auto Record = [&](uint8_t kind, const std::vector<uint8_t>& payload) { return ::Record(kind, payload, version); };
    J::TStart start;
    start.fileLength = 3 * 4096;
    const std::vector<uint8_t> old(100, 0xAB);
    std::vector<uint8_t> journal;
    std::vector<size_t> ends;  // where each record ends
    const std::vector<std::vector<uint8_t>> records = {
        Record(J::kStartRecord, J::EncodeStart(start, version)),
        Record(J::kKeysRecord, J::EncodeKeys(1, std::vector<J::TKey>{Key(1, 7), Key(2, 9), Key(3, 4)})),
        Record(J::kPageRecord, J::EncodePage(4096 + 40, old)),
        Record(J::kKeysRecord, J::EncodeKeys(4, std::vector<J::TKey>{Key(4, 5), Key(5, 6)})),
        // The add of entries 4 and 5 failed: the next one wrote entry 4 anew.
        Record(J::kKeysRecord, J::EncodeKeys(4, std::vector<J::TKey>{Key(4, 8)})),
    };
    for (const auto& r : records) {
      Put(journal, r);
      ends.push_back(journal.size());
    }
    struct TCase {
      const char* what;
      std::vector<uint8_t> bytes;
      size_t adds;
      size_t saved;
      uint64_t soundEnd;
    };
    std::vector<TCase> cases;
    cases.push_back({"whole", journal, 3, 1, ends[4]});
    for (size_t cut = ends[3] + 1; cut < ends[4]; cut += 3)
      cases.push_back({"torn tail", std::vector<uint8_t>(journal.begin(), journal.begin() + long(cut)), 2, 1, ends[3]});
    for (size_t at : {ends[1] + 2, ends[1] + 60, ends[2] - 1}) {
      std::vector<uint8_t> bad = journal;
      bad[at] ^= 0x10;
      cases.push_back({"bad checksum", bad, 1, 0, ends[1]});
    }
    {
      std::vector<uint8_t> noStart(journal.begin() + long(ends[0]), journal.end());
      cases.push_back({"no start", noStart, 0, 0, 0});
      std::vector<uint8_t> twoStarts(journal.begin(), journal.begin() + long(ends[1]));
      Put(twoStarts, records[0]);
      cases.push_back({"a second start", twoStarts, 1, 0, ends[1]});
      std::vector<uint8_t> outside(journal.begin(), journal.begin() + long(ends[1]));
      Put(outside, Record(J::kPageRecord, J::EncodePage(start.fileLength - 10, old)));
      cases.push_back({"bytes behind the settled file", outside, 1, 0, ends[1]});
      std::vector<uint8_t> header(journal.begin(), journal.begin() + long(ends[1]));
      Put(header, Record(J::kPageRecord, J::EncodePage(4, old)));
      cases.push_back({"bytes of the headers", header, 1, 0, ends[1]});
      std::vector<uint8_t> partKey(journal.begin(), journal.begin() + long(ends[1]));
      std::vector<uint8_t> payload = J::EncodeKeys(6, std::vector<J::TKey>{Key(6, 1)});
      payload.pop_back();
      Put(partKey, Record(J::kKeysRecord, payload));
      cases.push_back({"a key cut short", partKey, 1, 0, ends[1]});
      std::vector<uint8_t> otherVersion(journal.begin(), journal.begin() + long(ends[1]));
      // (Long enough that the versions' checksums differ: from 32 bytes on.)
      Put(otherVersion, ::Record(J::kKeysRecord, J::EncodeKeys(6, std::vector<J::TKey>{Key(6, 1), Key(7, 2), Key(8, 3)}),
                                 3 - version));
      cases.push_back({"a record of the other version", otherVersion, 1, 0, ends[1]});
      std::vector<uint8_t> unknown = Record(J::kStartRecord, J::EncodeStart(start, 3));
      cases.push_back({"a start of an unknown version", unknown, 0, 0, 0});
    }
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.what);
      const J::TContents read = J::Parse(c.bytes);
      EXPECT_EQ(read.started, c.soundEnd != 0);
      EXPECT_EQ(read.adds.size(), c.adds);
      EXPECT_EQ(read.saved.size(), c.saved);
      EXPECT_EQ(read.soundEnd, c.soundEnd);
      if (read.started) { EXPECT_EQ(read.start.fileLength, start.fileLength); }
      if (c.saved) { EXPECT_EQ(read.saved[0].bytes, old); }
    }

    // The keys to put in: entries the table counts, the last add's for each.
    const J::TContents whole = J::Parse(journal);
    EXPECT_EQ(J::KeysToReplay(whole, 5), (std::vector<J::TKey>{Key(1, 7), Key(2, 9), Key(3, 4), Key(4, 8)}));
    EXPECT_EQ(J::KeysToReplay(whole, 2), (std::vector<J::TKey>{Key(1, 7), Key(2, 9)}));
    EXPECT_EQ(J::KeysToReplay(J::Parse(cases[1].bytes), 5),
              (std::vector<J::TKey>{Key(1, 7), Key(2, 9), Key(3, 4), Key(4, 5), Key(5, 6)}));
    // The keys to take out of the index as last settled before: those of
    // entries a later add wrote again or that the table does not count.
    const auto sorted = [](std::vector<J::TKey> keys) {
      std::sort(keys.begin(), keys.end());
      return keys;
    };
    EXPECT_EQ(sorted(J::KeysToTakeOut(whole, 5)), sorted({Key(4, 5), Key(5, 6)}));
    EXPECT_EQ(sorted(J::KeysToTakeOut(whole, 2)), sorted({Key(3, 4), Key(4, 5), Key(5, 6), Key(4, 8)}));
    EXPECT_TRUE(J::KeysToTakeOut(J::Parse(cases[1].bytes), 5).empty());
    EXPECT_EQ(whole.version, version);
  }
}

class FullTextJournalFiles : public FullTextTableTest {
 protected:
  void SetUp() override {
    FullTextTableTest::SetUp();
    LOWFILES::SetSyncWrites(false);
  }
  void TearDown() override {
    LOWFILES::SetSyncWrites(true);
    FullTextTableTest::TearDown();
  }

  static void CloseTables() {
    for (int slot : {kRel, kWords, kSource}) ASSERT_EQ(Zet01::CloseTable(slot), 0);
  }
  std::string JournalName() const {
    return fs::path(J::JournalPath(Zet00::IndexPath(T(kRel), FullText::kRelationIndex).view())).filename().string();
  }

  // Index 2 holds the keys of exactly the entries the relation table
  // counts, as all holds them; answers the count.
  static int32_t ExpectKeysOfTheEntriesCounted(const std::vector<EntryKey>& all) {
    const int32_t counted = T(kRel).recordCount;
    std::vector<EntryKey> expected;
    std::copy_if(all.begin(), all.end(), std::back_inserter(expected),
                 [&](const EntryKey& k) { return int64_t(k.entry) <= int64_t(counted); });
    EXPECT_TRUE(RelationKeys() == expected) << counted << " entries counted";
    return counted;
  }

  // Word i of the vocabulary: letters only.
  static std::string Word(int i) {
    std::string word = "Wort";
    for (int k = 0; k < 2; ++k, i /= 26) word += char('a' + i % 26);
    return word;
  }
  // Rows of words from a vocabulary of 300, several per row.
  static std::vector<Row> Rows(std::mt19937& rng, int count) {
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
      Row row;
      for (int w = 0; w < 12; ++w) {
        // One draw a statement, the separator's first: the rows must not
        // depend on a compiler's order of evaluating operands.
        const bool plain = rng() % 5 != 0;
        const int word = int(rng() % 300);
        row.memo += Word(word) + (plain ? " " : " Stra\xDF" "e ");
      }
      row.title = i % 4 ? "M\xFCller" : "";
      row.weight = int16_t(rng() % 6);
      rows.push_back(row);
    }
    return rows;
  }

  // Builds the index of 150 rows and adds 25 more one by one: their keys
  // wait in the journal. With keysHalfway the keys of the first 12 are put
  // into the tree before the others come (the tree handed out), in the
  // same epoch.
  void BuildAndAdd(bool keysHalfway = false) {
    ASSERT_TRUE(Zet00::SetIndexPageSize(512));
    CreateTables();
    std::mt19937 rng(11);
    AppendMany(Rows(rng, 150));
    ASSERT_GT(FullText::BuildIndex(Request(), nullptr), 0);
    int added = 0;
    for (const Row& row : Rows(rng, 25)) {
      Append(row);
      ASSERT_EQ(FullText::AddRecord(Request()), 0);
      if (keysHalfway && ++added == 12) {
        ASSERT_NE(Zet00::IndexTree(kRel, FullText::kRelationIndex), nullptr);
      }
    }
    Zet00::SetIndexPageSize(Zet00::kDefaultIndexPageSize);
  }
};

// The files after the first `count` changes of the journal, the last one
// torn at its first page boundary when asked.
void Apply(const std::vector<platform::JournalEntry>& changes, size_t count, bool tearLast, TFiles& files) {
  for (size_t i = 0; i < count; ++i) {
    const platform::JournalEntry& e = changes[i];
    const std::string name = fs::path(e.path).filename().string();
    switch (e.kind) {
      case platform::JournalEntry::Kind::Write: {
        std::string& f = files[name];
        size_t size = e.data.size();
        if (tearLast && i + 1 == count) size = std::min<size_t>(size, platform::kTearPage - e.position % platform::kTearPage);
        if (f.size() < e.position + size) f.resize(e.position + size);
        std::copy_n(e.data.begin(), size, f.begin() + long(e.position));
        break;
      }
      case platform::JournalEntry::Kind::Truncate: files[name].resize(e.position); break;
      case platform::JournalEntry::Kind::Delete: files.erase(name); break;
      case platform::JournalEntry::Kind::Rename: {
        const auto from = files.find(name);
        if (from == files.end()) break;
        std::string moved = std::move(from->second);
        files.erase(from);
        files[fs::path(e.target).filename().string()] = std::move(moved);
        break;
      }
      default: break;
    }
  }
}

TEST_F(FullTextJournalFiles, ASettleKilledAtEachChangeLosesNoKey) {
  // With room for every page the settle reads each page once and saves its
  // settled bytes from the copy made at that read. With room for a few
  // pages and the first adds' keys put in before the others come, pages
  // were written back in the epoch before the settle, which reads them
  // again: their further bytes are saved from a copy made after the first
  // write-back, which holds settled bytes only where none were saved.
  for (const bool halfway : {false, true}) {
    SCOPED_TRACE(halfway ? "keys put in halfway, small page cache" : "keys put in by the settle");
    const size_t budget = halfway ? 4 * 512 : BTREES::kDefaultCacheBudget;
    ASSERT_EQ(BTREES::SetCacheBudget(budget), 0);
    BuildAndAdd(halfway);
    const TFiles before = ReadFiles();
    const std::string journal = JournalName();
    ASSERT_TRUE(before.count(journal)) << "the adds' keys do not wait in a journal";
    const std::string index2 = fs::path(Zet00::IndexPath(T(kRel), FullText::kRelationIndex).str()).filename().string();
    platform::StartJournal();
    const int flushed = Zet01::FlushTable(kRel, true);
    const std::vector<platform::JournalEntry> changes = platform::StopJournal();
    BTREES::SetCacheBudget(BTREES::kDefaultCacheBudget);
    ASSERT_EQ(flushed, 0);
    const std::vector<EntryKey> keys = RelationKeys();
    const std::vector<uint32_t> found = Marks("Stra\xDF" "e,-M\xFC" "ller");
    const std::vector<uint32_t> weighted = Marks("Wortha", 3);
    ASSERT_FALSE(ReadFiles().count(journal)) << "the settle left the journal";
    CloseTables();
    // Pages the settle writes that the epoch wrote back before it.
    const std::string& held = before.at(journal);
    const J::TContents contents = J::Parse({reinterpret_cast<const uint8_t*>(held.data()), held.size()});
    std::set<uint64_t> writtenBefore, writtenAgain;
    for (const J::TSavedBytes& b : contents.saved) writtenBefore.insert(b.position / 512);
    for (const platform::JournalEntry& e : changes)
      if (e.kind == platform::JournalEntry::Kind::Write && fs::path(e.path).filename() == index2 &&
          writtenBefore.count(e.position / 512))
        writtenAgain.insert(e.position / 512);
    EXPECT_EQ(!writtenAgain.empty(), halfway) << "pages written back before the settle: " << writtenBefore.size();

    // A kill among the writes in place leaves the journal to the next
    // open, which may be a program of a later version: each such state is
    // also tried with the journal as version 1 wrote it.
    int amongWrites = 0, afterHeader = 0;
    for (size_t count = 0; count <= changes.size(); ++count) {
      for (int variant = 0; variant < 3; ++variant) {
        const bool tear = variant == 1, version1 = variant == 2;
        if (tear && (count == 0 || changes[count - 1].kind != platform::JournalEntry::Kind::Write)) continue;
        SCOPED_TRACE("killed after change " + std::to_string(count) + (tear ? ", torn" : "") +
                     (version1 ? ", journal of version 1" : ""));
        TFiles files = before;
        Apply(changes, count, tear, files);
        const bool changedInPlace = files.count(journal) && files.at(index2) != before.at(index2);
        if (version1) {
          if (!changedInPlace) continue;
          files[journal] = AsVersion1(files.at(journal));
        } else if (changedInPlace) {
          ++amongWrites;
          const uint8_t* header = reinterpret_cast<const uint8_t*>(files.at(index2).data());
          afterHeader += bytes::GetI32(header + BTREES::kUserHeaderOffset + ZetTable::kIdxRecordCount) ==
                         int32_t(keys.size());
        }
        WriteFiles(files);
        OpenTables();
        EXPECT_FALSE(fs::exists(Folder() / journal)) << "the open left the journal";
        EXPECT_TRUE(RelationKeys() == keys);
        EXPECT_EQ(Marks("Stra\xDF" "e,-M\xFC" "ller"), found);
        EXPECT_EQ(Marks("Wortha", 3), weighted);
        CloseTables();
        if (HasFailure()) return;
      }
    }
    EXPECT_GT(amongWrites, 3) << "no kill came while index 2 was written in place";
    EXPECT_GT(afterHeader, 0) << "no kill came after the header counted the keys";
    RemoveFiles();
  }
}

// A machine that stops while adds run with syncs on may leave any disk
// state of power_loss_util.h. Each opens with index 2 holding exactly the
// keys of the entries the relation table counts, counts every entry of an
// add that returned before the stop, and answers queries. The number of
// states tried is ZET_POWER_LOSS_TRIALS (default 40).
TEST_F(FullTextJournalFiles, PowerLossStatesDuringAddsKeepEveryAddThatReturned) {
  const char* trialsText = std::getenv("ZET_POWER_LOSS_TRIALS");
  const int trials = trialsText && std::atoi(trialsText) > 0 ? std::atoi(trialsText) : 40;
  ASSERT_TRUE(Zet00::SetIndexPageSize(512));
  CreateTables();
  std::mt19937 rng(11);
  AppendMany(Rows(rng, 150));
  ASSERT_GT(FullText::BuildIndex(Request(), nullptr), 0);
  Zet00::SetIndexPageSize(Zet00::kDefaultIndexPageSize);
  CloseTables();
  const fs::path base = Folder() / "base";
  fs::create_directory(base);
  for (const auto& f : fs::directory_iterator(Folder()))
    if (f.is_regular_file()) fs::copy_file(f.path(), base / f.path().filename());
  LOWFILES::SetSyncWrites(true);
  platform::StartJournal();
  OpenTables();
  // Where each add returned in the journal, and the entries counted then.
  std::vector<std::pair<size_t, int32_t>> returned;
  for (const Row& row : Rows(rng, 8)) {
    Append(row);
    ASSERT_EQ(FullText::AddRecord(Request()), 0);
    returned.push_back({platform::JournalLength(), T(kRel).recordCount});
  }
  const std::vector<platform::JournalEntry> changes = platform::StopJournal();
  LOWFILES::SetSyncWrites(false);
  const std::vector<EntryKey> all = RelationKeys();
  CloseTables();
  ASSERT_EQ(all.size(), size_t(returned.back().second));

  for (int trial = 0; trial < trials; ++trial) {
    const size_t cut = rng() % (changes.size() + 1);
    SCOPED_TRACE("power lost after change " + std::to_string(cut) + " of " + std::to_string(changes.size()));
    const fs::path state = Folder() / "state";
    fs::remove_all(state);
    power_loss_test::BuildLossState(changes, cut, Folder(), base, state, rng, trial % 2 == 1);
    // Written over the files in place: each keeps its identity, which the
    // journal's start record names.
    TFiles files;
    for (const auto& f : fs::directory_iterator(state)) {
      std::ifstream in(f.path(), std::ios::binary);
      files[f.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
    }
    WriteFiles(files);
    OpenTables();
    const int32_t counted = ExpectKeysOfTheEntriesCounted(all);
    int32_t kept = 0;
    for (const auto& [at, count] : returned)
      if (at <= cut) kept = count;
    EXPECT_GE(counted, kept) << "an add that returned was lost";
    Marks("Stra\xDF" "e,-M\xFC" "ller");
    CloseTables();
    if (HasFailure()) return;
  }
}

TEST_F(FullTextJournalFiles, AReaderLeavesTheJournalAndFindsTheLastSettle) {
  BuildAndAdd();
  const TFiles left = ReadFiles();
  const std::string journal = JournalName();
  ASSERT_TRUE(left.count(journal));
  const std::vector<uint32_t> all = Marks("Wortha");
  const std::vector<EntryKey> keys = RelationKeys();
  CloseTables();
  // The state a process that died after the adds leaves, opened to read.
  WriteFiles(left);
  Common::ResetLastError();
  ASSERT_EQ(Zet01::OpenTable(kSource, 0, TempPath("QUELLE.DAT"), 0, sourceKey_, ""), 0);
  ASSERT_EQ(Zet01::OpenTable(kWords, 0, TempPath("WORTE.DAT"), 0, wordTableKey_, ""), 0);
  ASSERT_EQ(Zet01::OpenTable(kRel, 0, TempPath("VOLLTEXT.REL"), 0, 0, ""), 0);
  const std::vector<uint32_t> settled = Marks("Wortha");
  EXPECT_LT(settled.size(), all.size()) << "the added records' keys are not in the settled index";
  EXPECT_TRUE(std::includes(all.begin(), all.end(), settled.begin(), settled.end()));
  for (uint32_t r : settled) EXPECT_LE(r, 150u);
  const std::string index2 = fs::path(Zet00::IndexPath(T(kRel), FullText::kRelationIndex).str()).filename().string();
  CloseTables();
  // (The other indexes the adds left unsettled are built again.)
  const TFiles read = ReadFiles();
  EXPECT_TRUE(read.count(journal) && read.at(journal) == left.at(journal)) << "a reader changed the journal";
  EXPECT_TRUE(read.at(index2) == left.at(index2)) << "a reader changed index 2";
  // The next process that may write puts the keys in.
  OpenTables();
  EXPECT_FALSE(fs::exists(Folder() / journal));
  EXPECT_TRUE(RelationKeys() == keys);
  EXPECT_EQ(Marks("Wortha"), all);
}

// The writes and syncs of a settle of adds, and of one more add (with
// syncs off and on), fail one at a time in a process that goes on: the
// step answers 0 or an error, and an add that failed is made again. Then
// every query answers as after the step without the failure, or with an
// error that is not the lost keys' 95, the next settle and a reopen find
// the same, index 2 holds every key of the adds and none twice, index 1
// agrees with the records and the word table's hit counts are those of the
// add made once, whatever the failure left (an insert of index 1 that
// failed on the tree's header behind the key's page, the count not written
// behind the entries, hit counts written). A kill after any change from
// the failed add's return to the end of the add made again (the entries'
// keys deleted, where the failure settled index 2 with them in too) opens
// with index 2 holding the keys of exactly the entries counted and index 1
// one key for each.
// Each step and kind of failure is a test of its own, and the many writes
// of a step are shared out over several (every shards-th failure from the
// shard's own on), so that none runs long on a busy machine.
struct THealStep {
  const char* name;
  bool syncs;
  bool add;  // an add of one more record, which the caller makes again if it failed; else the settle of the adds
  platform::FileOp op;  // what fails: each write in turn, or each sync
  int shard = 0, shards = 1;
};

class FullTextJournalHealing : public FullTextJournalFiles, public ::testing::WithParamInterface<THealStep> {};

INSTANTIATE_TEST_SUITE_P(Steps, FullTextJournalHealing,
                         ::testing::Values(THealStep{"SettleSyncsOffWrites1", false, false, platform::FileOp::Write, 0, 2},
                                           THealStep{"SettleSyncsOffWrites2", false, false, platform::FileOp::Write, 1, 2},
                                           THealStep{"SettleSyncsOnWrites1", true, false, platform::FileOp::Write, 0, 2},
                                           THealStep{"SettleSyncsOnWrites2", true, false, platform::FileOp::Write, 1, 2},
                                           THealStep{"SettleSyncsOnSyncs", true, false, platform::FileOp::Sync},
                                           THealStep{"AddSyncsOffWrites", false, true, platform::FileOp::Write},
                                           THealStep{"AddSyncsOnWrites1", true, true, platform::FileOp::Write, 0, 4},
                                           THealStep{"AddSyncsOnWrites2", true, true, platform::FileOp::Write, 1, 4},
                                           THealStep{"AddSyncsOnWrites3", true, true, platform::FileOp::Write, 2, 4},
                                           THealStep{"AddSyncsOnWrites4", true, true, platform::FileOp::Write, 3, 4},
                                           THealStep{"AddSyncsOnSyncs1", true, true, platform::FileOp::Sync, 0, 2},
                                           THealStep{"AddSyncsOnSyncs2", true, true, platform::FileOp::Sync, 1, 2}),
                         [](const ::testing::TestParamInfo<THealStep>& info) { return std::string(info.param.name); });

TEST_P(FullTextJournalHealing, AFailedWriteOrSyncHealsWhileTheProcessGoesOn) {
  const THealStep& step = GetParam();
  const std::string query = "Stra\xDF" "e,-M\xFC" "ller";
  ASSERT_TRUE(Zet00::SetIndexPageSize(512));
  CreateTables();
  std::mt19937 rng(29);
  AppendMany(Rows(rng, 150));
  ASSERT_GT(FullText::BuildIndex(Request(), nullptr), 0);
  Zet00::SetIndexPageSize(Zet00::kDefaultIndexPageSize);
  CloseTables();
  const TFiles built = ReadFiles();
  const std::vector<Row> adds = Rows(rng, 25);
  const Row extra = Rows(rng, 1).front();
  // The built pair with the adds' keys waiting in the journal, and the step
  // under way.
  const auto begin = [&] {
    WriteFiles(built);
    OpenTables();
    for (const Row& row : adds) {
      Append(row);
      ASSERT_EQ(FullText::AddRecord(Request()), 0);
    }
    ASSERT_TRUE(ReadFiles().count(JournalName()));
    if (step.add) Append(extra);
    LOWFILES::SetSyncWrites(step.syncs);
  };
  const auto settle = [] { return Zet01::FlushTable(kRel, true); };
  const auto run = [&] { return step.add ? FullText::AddRecord(Request()) : settle(); };
  fault_test::TFaultReset reset;
  {
    // The step without failures: what it leaves, and how many writes and
    // syncs it makes.
    begin();
    platform::StartJournal();
    ASSERT_EQ(run(), 0);
    const std::vector<platform::JournalEntry> changes = platform::StopJournal();
    LOWFILES::SetSyncWrites(false);
    const std::vector<EntryKey> keys = RelationKeys();
    const std::vector<uint32_t> found = Marks(query), weighted = Marks("Wortha", 3);
    const std::vector<WordRecord> words = WordRecords();
    CloseTables();
    const auto count = [&](platform::JournalEntry::Kind kind) {
      return int(std::count_if(changes.begin(), changes.end(), [&](const auto& e) { return e.kind == kind; }));
    };
    const int writes = count(platform::JournalEntry::Kind::Write), syncs = count(platform::JournalEntry::Kind::Sync);
    EXPECT_GT(writes, 3);
    EXPECT_EQ(syncs > 0, step.syncs);
    const std::pair<platform::FileOp, int> failures[] = {
        {step.op, step.op == platform::FileOp::Write ? writes : syncs}};
    std::set<std::map<std::string, int>> afterwards;  // the writes behind failures tried with kills
    for (const auto& [op, made] : failures) {
      for (int nth = 1 + step.shard; nth <= made; nth += step.shards) {
        SCOPED_TRACE(std::string(op == platform::FileOp::Write ? "write " : "sync ") + std::to_string(nth) + " of " +
                     std::to_string(made) + " failed");
        begin();
        // An add's changes to the files from here on, to be cut short by a
        // kill anywhere up to the end of the add made again.
        const TFiles before = step.add ? ReadFiles() : TFiles();
        if (step.add) platform::StartJournal();
        platform::InjectFileFault(op, nth, platform::kDosWriteFault);
        const int32_t result = run();
        platform::ResetFileFaults();
        const size_t tookBack = step.add ? platform::JournalLength() : 0;
        if (step.add && result != 0) {
          EXPECT_EQ(run(), 0) << "failed with " << result;
        }
        const std::vector<platform::JournalEntry> changed =
            step.add ? platform::StopJournal() : std::vector<platform::JournalEntry>();
        LOWFILES::SetSyncWrites(false);
        for (int next = 0; next < 2; ++next) {
          SCOPED_TRACE(next ? "after the next settle" : "before the next settle");
          const int16_t answer = FullText::MarkRecords(kSource, kWords, query, "", "", Relations(), 0);
          EXPECT_NE(answer, FullText::kErrRelationKeysLost);
          if (answer == 0) {
            EXPECT_EQ(Marks(query), found);
          }
          if (next == 0) {
            EXPECT_EQ(settle(), 0);
          }
        }
        EXPECT_EQ(Marks(query), found);
        EXPECT_EQ(Marks("Wortha", 3), weighted);
        CloseTables();
        OpenTables();
        EXPECT_TRUE(RelationKeys() == keys);
        EXPECT_EQ(Marks(query), found);
        EXPECT_EQ(Marks("Wortha", 3), weighted);
        EXPECT_TRUE(WordRecords() == words) << "a hit count is not that of the add made once";
        for (int s = Zet00::FirstIndexSlot(T(kWords)); s <= T(kWords).highestIndexSlot; ++s)
          if (T(kWords).indexes[size_t(s)]) ExpectIndexAgrees(kWords, s);
        ExpectIndexAgrees(kRel, FullText::kEntryIndex);
        CloseTables();
        if (HasFailure()) return;
        // A kill after any change from the failed add's return on (its
        // entries taken back, their keys deleted, the add made again) opens
        // with index 2 holding the keys of exactly the entries counted.
        // Failures of the same file that leave the same writes to each file
        // behind them are tried once: those among the pages of one settle
        // are alike.
        if (!step.add || result == 0) continue;
        std::map<std::string, int> writes;
        const auto kind = op == platform::FileOp::Write ? platform::JournalEntry::Kind::Write
                                                         : platform::JournalEntry::Kind::Sync;
        for (int seen = 0; const platform::JournalEntry& e : changes)
          if (e.kind == kind && ++seen == nth) writes["failed " + fs::path(e.path).filename().string()] = 1;
        for (size_t k = tookBack; k < changed.size(); ++k)
          if (changed[k].kind != platform::JournalEntry::Kind::Sync)
            ++writes[fs::path(changed[k].path).filename().string() + char('0' + int(changed[k].kind))];
        if (!afterwards.insert(writes).second) continue;
        for (size_t kill = tookBack; kill <= changed.size(); ++kill) {
          if (kill > tookBack && changed[kill - 1].kind == platform::JournalEntry::Kind::Sync) continue;
          SCOPED_TRACE("killed after change " + std::to_string(kill) + " of " + std::to_string(changed.size()));
          TFiles files = before;
          Apply(changed, kill, false, files);
          WriteFiles(files);
          OpenTables();
          ExpectKeysOfTheEntriesCounted(keys);
          ExpectIndexAgrees(kRel, FullText::kEntryIndex, false);
          CloseTables();
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Writes the seed corpus of the journal's fuzz target: journals the engine
// wrote, of adds alone, with settled bytes saved, and cut short. Disabled in
// normal runs; run with
//   ZET_CORPUS_DIR=<engine/storage/fulltext/fuzz/corpus> fulltext_tests
//     --gtest_also_run_disabled_tests --gtest_filter='*JournalSeedCorpus*'
TEST_F(FullTextJournalFiles, DISABLED_JournalSeedCorpus) {
  const char* root = std::getenv("ZET_CORPUS_DIR");
  ASSERT_NE(root, nullptr);
  const fs::path dir = fs::path(root) / "fulltext_journal_fuzz";
  fs::create_directories(dir);
  const auto save = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  BuildAndAdd();
  const TFiles before = ReadFiles();
  const std::string journal = JournalName();
  save("adds", before.at(journal));
  save("adds_torn", before.at(journal).substr(0, before.at(journal).size() - 7));
  platform::StartJournal();
  ASSERT_EQ(Zet01::FlushTable(kRel, true), 0);
  const std::vector<platform::JournalEntry> changes = platform::StopJournal();
  // The journal just before the settle deleted it: every saved byte.
  std::string settling = before.at(journal);
  for (size_t count = 1; count <= changes.size(); ++count) {
    TFiles files = before;
    Apply(changes, count, false, files);
    if (!files.count(journal)) break;
    settling = files.at(journal);
  }
  ASSERT_GT(settling.size(), before.at(journal).size());
  save("settling", settling);
}

}  // namespace
