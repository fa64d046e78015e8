// Crash safety of adding records to the full-text index one by one, tried as
// a process that dies would: a writer appends source records and adds each
// to the index (word table with hit counts, scrambled; relation table) and
// is killed (SIGKILL) at a random moment; the next open of the three tables
// is itself killed right before each of its changes to a file in turn (a
// write that crosses a page boundary torn there). All kills work on the same
// files. After each kill the tables must open and:
//   - every index of the word table and index 1 of the relation table agree
//     with their records;
//   - every word's hit count lies between the occurrences of the adds that
//     returned and those plus the occurrences of the adds that were cut
//     short (a count is old or new, never torn);
//   - a query for a word finds every record whose add returned and holds
//     the word, and no record that does not hold it or whose add never
//     began; it is never refused as an index built again from its records
//     (index 2's keys wait in its journal, and an open puts them in).
// The writer queries now and then, which settles the waiting keys, so kills
// land inside settles too, and every other writer runs with a page cache of
// 3 KiB, which evicts index pages while the keys are put in.
// The records' words come from a small vocabulary in mixed case with
// umlauts and "ß", some records have no memo, some have an empty title.
//
// The number of writer kills is ZET_CRASH_KILLS (default kDefaultKills, as CI
// runs it under the ctest label "crash"); the full run is 1000. The tables
// start afresh once the source holds more than kCrowded records, so that
// every kill checks tables of about the same size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/lowfiles.h"
#include "engine/base/uppercas.h"
#include "engine/storage/btrees.h"
#include "engine/storage/fulltext/tests/fulltext_test_util.h"
#include "engine/testsupport/crash_kills.h"
#include "platform/codepage.h"

namespace {

using namespace fulltext_test;
constexpr int kDefaultKills = 8;
constexpr int kMaxKillDelayUs = 30000;
constexpr int kMaxReopens = 400;
constexpr int32_t kCrowded = 150;
constexpr int kMaxWriterAdds = 100000;
constexpr int kPauseUs = 300;

// The vocabulary, in Windows-1252; spellings that differ only in case are
// one word of the index.
std::vector<std::string> Vocabulary() {
  std::vector<std::string> words;
  for (const char* w : {"Haus", "HAUS", "haus", "Größe", "GRÖßE", "Straße", "Strasse", "Müller", "müller", "Äpfel",
                        "Öl", "Übung", "über", "daß", "Fluß", "Garten", "Baum", "Wald", "Tür", "Schlüssel",
                        "König", "Brücke", "Bäcker", "Zeitung", "Wärme", "Kälte", "Glück", "Füße", "Maß", "Spaß"})
    words.push_back(platform::Utf8ToCp1252(w));
  return words;
}

std::string Key(const std::string& word) {
  ShortStr w(word);
  UPPERCAS::UpperStr(w);
  return w.str();
}

// The row of source number n, the same every time it is asked for.
Row RowFor(int32_t n) {
  static const std::vector<std::string> vocabulary = Vocabulary();
  std::mt19937 rng(uint32_t(n) * 2654435761u);
  auto words = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? " " : "") + vocabulary[rng() % vocabulary.size()];
    return text;
  };
  Row row;
  row.title = rng() % 8 == 0 ? std::string() : words(1 + int(rng() % 4));
  if (rng() % 3 != 0) row.memo = words(3 + int(rng() % 40));
  row.weight = int16_t(rng() % 5);
  return row;
}

// The occurrences of each word (by Key) in the row.
std::map<std::string, int> Occurrences(const Row& row) {
  std::map<std::string, int> counted;
  for (const std::string* text : {&row.title, &row.memo}) {
    std::istringstream in(*text);
    for (std::string w; in >> w;) ++counted[Key(w)];
  }
  return counted;
}

void Report(int fd, char what, int32_t n) { zettest::ReportLine(fd, std::string(1, what) + " " + std::to_string(n)); }

class FullTextCrashTest : public FullTextTableTest {
 protected:
  void SetUp() override {
    FullTextTableTest::SetUp();
    StartAfresh();
  }

  // New tables, the index built over no records (closed afterwards).
  void StartAfresh() {
    for (const auto& f : std::filesystem::directory_iterator(TempDir()))
      if (f.is_regular_file()) std::filesystem::remove(f.path());
    Layout layout;
    layout.wordTableKey = 0x0BADC0DE;
    CreateTables(layout);
    Build();
    CloseTables();
  }

  static void CloseTables() {
    for (int slot : {kRel, kWords, kSource}) Zet01::CloseTable(slot);
  }

  bool OpenAll() {
    return Zet01::OpenTable(kSource, ZetTable::kRightsMask, TempPath("QUELLE.DAT"), 0, sourceKey_, "") == 0 &&
           Zet01::OpenTable(kWords, ZetTable::kRightsMask, TempPath("WORTE.DAT"), 0, wordTableKey_, "") == 0 &&
           Zet01::OpenTable(kRel, ZetTable::kRightsMask, TempPath("VOLLTEXT.REL"), 0, 0, "") == 0;
  }

  // The writer: appends source records and adds each to the index until it
  // is killed. "a n" goes out before the append of number n, "A n" once its
  // add returned. A kill keeps every write the process made: no syncs.
  [[noreturn]] void RunWriter(int fd, unsigned seed) {
    LOWFILES::SetSyncWrites(false);
    if (seed % 2 == 1) BTREES::SetCacheBudget(3 * 1024);
    if (!OpenAll()) _exit(3);
    std::mt19937 rng(seed);
    const std::vector<std::string> vocabulary = Vocabulary();
    for (int i = 0; i < kMaxWriterAdds; ++i) {
      const int32_t n = T(kSource).recordCount + 1;
      Report(fd, 'a', n);
      PutRow(RowFor(n));
      if (Zet01::AppendRecord(kSource, true, 0) != 0) _exit(4);
      if (FullText::WriteNextAutoNumber(kSource, uint32_t(n) + 1) != 0) _exit(5);
      if (FullText::AddRecord(Request()) != 0) _exit(6);
      Report(fd, 'A', n);
      // Now and then a query, which settles the keys the adds left waiting.
      if (rng() % 4 == 0)
        FullText::MarkRecords(kSource, kWords, vocabulary[rng() % vocabulary.size()], "", "", Relations(), 0);
      // Now and then a pause, so that kills land between adds too.
      if (rng() % 2 == 0) std::this_thread::sleep_for(std::chrono::microseconds(kPauseUs));
    }
    _exit(0);
  }


  // Takes in what the writer reported.
  void TakeReports(const std::string& reports, bool& addCutShort) {
    std::istringstream lines(reports);
    char what;
    int32_t n;
    std::set<int32_t> begun;
    while (lines >> what >> n) {
      if (what == 'a') {
        begun.insert(n);
        continue;
      }
      begun.erase(n);
      indexed_.insert(n);
      for (const auto& [word, count] : Occurrences(RowFor(n))) {
        hitsLow_[word] += count;
        hitsHigh_[word] += count;
      }
    }
    addCutShort = false;
    for (int32_t n : begun) {
      // Its append returned when the source holds it: its add then began.
      if (n > T(kSource).recordCount) continue;
      addCutShort = true;
      cutShort_.insert(n);
      for (const auto& [word, count] : Occurrences(RowFor(n))) hitsHigh_[word] += count;
    }
  }

  // The word table's hit counts within what the adds may have left.
  void ExpectHitCounts() {
    std::set<std::string> keys;
    for (const WordRecord& w : WordRecords()) {
      const std::string key = Key(w.word);
      EXPECT_TRUE(keys.insert(key).second) << w.word << " is there twice";
      EXPECT_GE(w.hits, hitsLow_[key]) << w.word;
      EXPECT_LE(w.hits, hitsHigh_[key]) << w.word;
    }
    for (const auto& [key, low] : hitsLow_)
      if (low > 0) { EXPECT_TRUE(keys.count(key)) << key << " is missing"; }
  }

  // Each word finds the records it must and none it must not; answers false
  // when the queries are refused.
  bool ExpectQueriesAnswer() {
    std::map<std::string, std::set<uint32_t>> holders;
    for (int32_t n = 1; n <= T(kSource).recordCount; ++n)
      for (const auto& [word, count] : Occurrences(RowFor(n))) holders[word].insert(uint32_t(n));
    for (const std::string& word : Vocabulary()) {
      const int16_t answer = FullText::MarkRecords(kSource, kWords, word, "", "", Relations(), 0);
      if (answer == FullText::kErrRelationKeysLost) return false;
      EXPECT_EQ(answer, 0) << word;
      const std::vector<uint32_t> marks = ZetTable::MarkList(T(kSource)).Items();
      const std::set<uint32_t>& holding = holders[Key(word)];
      for (uint32_t m : marks)
        EXPECT_TRUE(holding.count(m) && (indexed_.count(int32_t(m)) || cutShort_.count(int32_t(m))))
            << word << " finds " << m;
      for (uint32_t h : holding)
        if (indexed_.count(int32_t(h))) {
          EXPECT_TRUE(std::find(marks.begin(), marks.end(), h) != marks.end()) << word << " misses " << h;
        }
      if (HasFailure()) break;
    }
    return true;
  }

  // A build over every source record: from then on each is indexed, and the
  // hit counts are the records holding each word.
  void Build() {
    ASSERT_GE(FullText::BuildIndex(Request(), nullptr), 0);
    indexed_.clear();
    cutShort_.clear();
    hitsLow_.clear();
    for (int32_t n = 1; n <= T(kSource).recordCount; ++n) {
      indexed_.insert(n);
      for (const auto& [word, count] : Occurrences(RowFor(n))) ++hitsLow_[word];
    }
    hitsHigh_ = hitsLow_;
  }

  std::set<int32_t> indexed_;   // adds that returned (or records a build took)
  std::set<int32_t> cutShort_;  // adds that began and were killed
  std::map<std::string, int> hitsLow_, hitsHigh_;
};

TEST_F(FullTextCrashTest, KilledAddsLeaveTablesThatOpenWithCountsAndQueriesWhole) {
  const int kills = zettest::CrashKillCount(kDefaultKills);
  std::mt19937 rng(11);
  int reopenKills = 0, refused = 0, added = 0;
  for (int kill = 0; kill < kills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    // Once the writer has added a record, it dies a random moment later.
    const std::string reports =
        zettest::RunWriterAndKill([&](int fd) { RunWriter(fd, unsigned(kill)); }, "A ", kMaxKillDelayUs, rng);
    if (HasFailure()) return;
    zettest::ReopenKilledAtEachChange(
        [&] {
          LOWFILES::SetSyncWrites(false);
          return OpenAll();
        },
        kMaxReopens, reopenKills);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(OpenAll()) << Common::LastErrorText().str();
    bool addCutShort = false;
    TakeReports(reports, addCutShort);
    added += int(std::count(reports.begin(), reports.end(), 'A'));
    for (int s = Zet00::FirstIndexSlot(T(kWords)); s <= T(kWords).highestIndexSlot; ++s)
      if (T(kWords).indexes[size_t(s)]) ExpectIndexAgrees(kWords, s);
    ExpectIndexAgrees(kRel, FullText::kEntryIndex);
    ExpectHitCounts();
    if (!ExpectQueriesAnswer()) {
      ADD_FAILURE() << "index 2 was built again from its records" << (addCutShort ? " (an add was cut short)" : "");
      ++refused;
    }
    const bool crowded = T(kSource).recordCount > kCrowded;
    CloseTables();
    if (HasFailure()) return;
    if (crowded) StartAfresh();
  }
  EXPECT_GE(added, kills);
  RecordProperty("reopenKills", reopenKills);
  RecordProperty("refused", refused);
  std::printf("%d kills, %d records added, %d reopens killed, %d indexes refused until built\n", kills, added,
              reopenKills, refused);
}

}  // namespace
