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
//
// Crash safety of building the index, tried the same two ways: a build (the
// first one, a rebuild over a whole index, a rebuild over an index whose
// adds still wait in the journal, a compact rebuild, a rewrite of the word
// table alone from the words it holds, with syncs off and on) killed right
// before each of its changes to a file in turn, and a writer
// that adds records and rebuilds the index over and over, killed at random
// moments. After each kill every query for a word either finds exactly the
// records a build over the source finds (those whose adds returned, and
// perhaps one whose add was cut short), or is refused ("Index defekt"
// naming the relation table) until a build is whole; it never finds fewer
// without an error, whether the tables are opened alone or as a program
// opens them, the relation table bound to the source (which builds again
// an index the open built from the relation records, then with the source
// records). A first build killed before it changed a table's file
// may leave the tables as they were (no word found). The indexes of the
// word table and index 1 of the relation table agree with their records.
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
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/common_errors.h"
#include "engine/base/lowfiles.h"
#include "engine/base/uppercas.h"
#include "engine/storage/btrees.h"
#include "engine/storage/fulltext/tests/fulltext_test_util.h"
#include "engine/storage/zet01_relations.h"
#include "engine/testsupport/crash_kills.h"
#include "platform/files.h"
#include "platform/codepage.h"

namespace {

using namespace fulltext_test;
constexpr int kDefaultKills = 8;
constexpr int kMaxKillDelayUs = 30000;
constexpr int kMaxReopens = 400;
constexpr int32_t kCrowded = 150;
constexpr int kMaxWriterAdds = 100000;
constexpr int kPauseUs = 300;
// A build's hits memory: 300 hits a run.
constexpr int32_t kBuildMemory = 300 * FullText::kHitMemory;
// Source records of the builds killed at every change; the last kJournalAdds
// of them are added one by one where the index has a journal to settle.
constexpr int32_t kBuildRecords = 120;
constexpr int32_t kJournalAdds = 6;
constexpr int kMaxBuildChanges = 5000;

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
    RemoveFiles();
    Layout layout;
    layout.wordTableKey = 0x0BADC0DE;
    CreateTables(layout);
    Build();
    CloseTables();
  }

  static void CloseTables() {
    for (int slot : {kRel, kWords, kSource}) Zet01::CloseTable(slot);
  }

  // A writer's next source record, appended and added to the index: "a n"
  // goes out before the append of number n, "A n" once its add returned.
  void AppendAndAdd(int fd) {
    const int32_t n = T(kSource).recordCount + 1;
    Report(fd, 'a', n);
    PutRow(RowFor(n));
    if (Zet01::AppendRecord(kSource, true, 0) != 0) _exit(4);
    if (FullText::WriteNextAutoNumber(kSource, uint32_t(n) + 1) != 0) _exit(5);
    if (FullText::AddRecord(Request()) != 0) _exit(6);
    Report(fd, 'A', n);
  }

  // The writer: appends source records and adds each to the index until it
  // is killed. A kill keeps every write the process made: no syncs.
  [[noreturn]] void RunWriter(int fd, unsigned seed) {
    LOWFILES::SetSyncWrites(false);
    if (seed % 2 == 1) BTREES::SetCacheBudget(3 * 1024);
    if (!TablesOpen()) _exit(3);
    std::mt19937 rng(seed);
    const std::vector<std::string> vocabulary = Vocabulary();
    for (int i = 0; i < kMaxWriterAdds; ++i) {
      AppendAndAdd(fd);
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

  // The rebuilding writer: adds a few records (their keys wait in the
  // journal), then builds the index over all of them, over and over until
  // it is killed; "b" goes out before each build, "B" once it returned.
  [[noreturn]] void RunRebuilder(int fd, unsigned seed) {
    LOWFILES::SetSyncWrites(seed % 3 == 0);
    if (!TablesOpen()) _exit(3);
    std::mt19937 rng(seed);
    for (int i = 0; i < kMaxWriterAdds; ++i) {
      for (int k = int(rng() % 3); k > 0; --k) AppendAndAdd(fd);
      Report(fd, 'b', T(kSource).recordCount);
      if (FullText::BuildIndex(BuildRequest(), nullptr) < 0) _exit(7);
      Report(fd, 'B', T(kSource).recordCount);
    }
    _exit(0);
  }

  // A build that writes its hits in several runs.
  FullText::TIndexRequest BuildRequest(uint16_t options = FullText::kOptHtml) const {
    FullText::TIndexRequest r = Request(options);
    r.memoryLimit = kBuildMemory;
    return r;
  }

  // Every word finds the records it must and none it must not, or every
  // query is refused as an index that needs a build (only when refusing is
  // allowed). Answers whether they were refused. With nothingFound, a word
  // may also find nothing at all (the tables as before a first build).
  bool ExpectQueriesWholeOrRefused(bool mayRefuse, bool nothingFound = false) {
    std::map<std::string, std::set<uint32_t>> holders;
    for (int32_t n = 1; n <= T(kSource).recordCount; ++n)
      for (const auto& [word, count] : Occurrences(RowFor(n))) holders[word].insert(uint32_t(n));
    int refusals = 0, answers = 0;
    for (const std::string& word : Vocabulary()) {
      Common::ResetLastError();
      const int16_t answer = FullText::MarkRecords(kSource, kWords, word, "", "", Relations(), 0);
      if (answer == FullText::kErrRelationKeysLost) {
        ++refusals;
        EXPECT_EQ(Common::LastError(), -int32_t(Zet00::kErrIndexDamaged)) << word;
        EXPECT_NE(Common::LastErrorText().str().find("VOLLTEXT.REL"), std::string::npos)
            << Common::LastErrorText().str();
        continue;
      }
      // Before a first build the relation table has no full-text keys.
      if (nothingFound && answer == FullText::kErrBadRelationTable) continue;
      ++answers;
      EXPECT_EQ(answer, 0) << word;
      const std::vector<uint32_t> marks = ZetTable::MarkList(T(kSource)).Items();
      if (nothingFound && marks.empty()) continue;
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
    EXPECT_TRUE(refusals == 0 || answers == 0) << refusals << " words refused, " << answers << " answered";
    if (refusals > 0) {
      EXPECT_TRUE(mayRefuse) << "the queries are refused";
    }
    return refusals > 0;
  }

  void ExpectIndexesAgree() {
    // A compact word table keeps its words only as keys (count unknown).
    if (!T(kWords).countUnknown)
      for (int s = Zet00::FirstIndexSlot(T(kWords)); s <= T(kWords).highestIndexSlot; ++s)
        if (T(kWords).indexes[size_t(s)]) ExpectIndexAgrees(kWords, s);
    ExpectIndexAgrees(kRel, FullText::kEntryIndex);
  }

  // Records 1..n indexed by a build, the others not (yet).
  void IndexedUpTo(int32_t n) {
    indexed_.clear();
    cutShort_.clear();
    for (int32_t i = 1; i <= n; ++i) indexed_.insert(i);
  }

  // Writers killed at random moments, kills times over: writer(fd, kill)
  // runs in a child until a random moment after it reported marker; the
  // next open is killed before each of its changes in turn; then the tables
  // are opened (with bindOddKills, after every odd kill as a program opens
  // them, the relation table bound to the source) and check(reports) looks
  // at them. The tables start afresh once the source holds more than
  // kCrowded records.
  template <class Writer, class Check>
  void KillAtRandomMoments(int kills, unsigned seed, const std::string& marker, bool bindOddKills, Writer writer,
                           Check check, int& reopenKills) {
    std::mt19937 rng(seed);
    for (int kill = 0; kill < kills; ++kill) {
      SCOPED_TRACE("kill " + std::to_string(kill));
      const std::string reports = zettest::RunWriterAndKill([&](int fd) { writer(fd, unsigned(kill)); }, marker,
                                                            kMaxKillDelayUs, rng);
      if (HasFailure()) return;
      const bool bound = bindOddKills && kill % 2 == 1;
      const auto open = [&] {
        if (!TablesOpen()) return false;
        if (bound) Zet01::BuildRelations(1);
        return true;
      };
      zettest::ReopenKilledAtEachChange(
          [&] {
            LOWFILES::SetSyncWrites(false);
            return open();
          },
          kMaxReopens, reopenKills);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(open()) << Common::LastErrorText().str();
      check(reports);
      const bool crowded = T(kSource).recordCount > kCrowded;
      CloseTables();
      if (HasFailure()) return;
      if (crowded) StartAfresh();
    }
  }

  std::set<int32_t> indexed_;   // adds that returned (or records a build took)
  std::set<int32_t> cutShort_;  // adds that began and were killed
  std::map<std::string, int> hitsLow_, hitsHigh_;
};

TEST_F(FullTextCrashTest, KilledAddsLeaveTablesThatOpenWithCountsAndQueriesWhole) {
  const int kills = zettest::CrashKillCount(kDefaultKills);
  int reopenKills = 0, refused = 0, added = 0;
  // Once the writer has added a record, it dies a random moment later.
  KillAtRandomMoments(
      kills, 11, "A ", false, [&](int fd, unsigned kill) { RunWriter(fd, kill); },
      [&](const std::string& reports) {
        bool addCutShort = false;
        TakeReports(reports, addCutShort);
        added += int(std::count(reports.begin(), reports.end(), 'A'));
        ExpectIndexesAgree();
        ExpectHitCounts();
        if (ExpectQueriesWholeOrRefused(false)) {
          ADD_FAILURE() << "index 2 was built again from its records"
                        << (addCutShort ? " (an add was cut short)" : "");
          ++refused;
        }
      },
      reopenKills);
  EXPECT_GE(added, kills);
  RecordProperty("reopenKills", reopenKills);
  RecordProperty("refused", refused);
  std::printf("%d kills, %d records added, %d reopens killed, %d indexes refused until built\n", kills, added,
              reopenKills, refused);
}

// A build killed right before each of its changes to a file in turn, a
// write that crosses a page boundary torn there.
TEST_F(FullTextCrashTest, BuildsKilledAtEveryChangeAnswerWholeOrRefuse) {
  struct Case {
    const char* name;
    bool builtBefore;       // a whole index over the records not added
    int32_t adds;           // records the killed process adds first
    uint16_t options;       // of the killed build
    bool syncs;
  };
  // The word table rewritten alone from the words it holds: the index
  // answers as before once it is through.
  constexpr uint16_t kWordTableAlone = FullText::kOptReadExisting | FullText::kOptWordTableOnly;
  const Case cases[] = {
      {"first build", false, 0, FullText::kOptHtml, false},
      {"rebuild over a whole index", true, 0, FullText::kOptHtml, false},
      {"rebuild over an index with a journal to settle", true, kJournalAdds, FullText::kOptHtml, false},
      {"compact rebuild", true, 0, FullText::kOptHtml | FullText::kOptCompact, false},
      {"rebuild with syncs on", true, kJournalAdds, FullText::kOptHtml, true},
      {"word table rewritten alone", true, 0, FullText::kOptHtml | kWordTableAlone, false},
      {"word table rewritten alone after adds, syncs on", true, kJournalAdds, FullText::kOptHtml | kWordTableAlone,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index built before and the adds take the options but those of
    // the word table alone.
    const uint16_t indexOptions = c.options & ~kWordTableAlone;
    const bool wordTableOnly = (c.options & FullText::kOptWordTableOnly) != 0;
    RemoveFiles();
    std::filesystem::remove_all(Folder() / "saved");
    Layout layout;
    layout.wordTableKey = 0x0BADC0DE;
    CreateTables(layout);
    std::vector<Row> rows;
    for (int32_t n = 1; n <= kBuildRecords - c.adds; ++n) rows.push_back(RowFor(n));
    AppendMany(rows);
    if (c.builtBefore) {
      ASSERT_GT(FullText::BuildIndex(BuildRequest(indexOptions), nullptr), 0);
    }
    for (int32_t n = kBuildRecords - c.adds + 1; n <= kBuildRecords; ++n) Append(RowFor(n));
    CloseTables();
    SaveFiles();
    const TFiles before = ReadFiles();

    int kills = 0, refused = 0;
    zettest::KilledAtEachChange(
        kMaxBuildChanges, [&] { RestoreFiles(); },
        [&] {
          LOWFILES::SetSyncWrites(c.syncs);
          if (!TablesOpen()) return false;
          for (int32_t n = kBuildRecords - c.adds + 1; n <= kBuildRecords; ++n) {
            T(kSource).currentRecord = uint32_t(n);
            if (Zet01::ReadRecord(kSource, uint32_t(n)) != 0 || FullText::AddRecord(Request(indexOptions)) != 0)
              return false;
          }
          return true;
        },
        [&] {
          const int32_t built = FullText::BuildIndex(BuildRequest(c.options), nullptr);
          return wordTableOnly ? built == 0 : built > 0;
        },
        [&](bool finished) {
          // Nothing but a build's file made beside an index changed.
          TFiles now = ReadFiles();
          std::erase_if(now, [](const auto& f) { return f.first.ends_with(".$$R"); });
          const bool unchanged = now == before;
          // The tables as the kill left them, opened alone and then as a
          // program opens them, the relation table bound to the source (its
          // index 2 built again at the binding when the open built it from
          // the records): both answer alike.
          const TFiles killed = ReadFiles();
          std::optional<bool> refusedAlone;
          for (const bool bound : {false, true}) {
            SCOPED_TRACE(bound ? "opened bound to the source" : "opened alone");
            WriteFiles(killed);
            ASSERT_TRUE(TablesOpen()) << Common::LastErrorText().str();
            if (bound) Zet01::BuildRelations(1);
            IndexedUpTo(kBuildRecords);
            ExpectIndexesAgree();
            const bool refusedNow = ExpectQueriesWholeOrRefused(!finished, !c.builtBefore && unchanged);
            CloseTables();
            if (refusedAlone) {
              EXPECT_EQ(refusedNow, *refusedAlone);
            } else {
              refusedAlone = refusedNow;
            }
          }
          refused += *refusedAlone;
        },
        kills);
    if (HasFatalFailure()) return;
    EXPECT_GT(kills, 10);
    EXPECT_GT(refused, 0) << "no kill came while the build had the index";
    RecordProperty(std::string(c.name) + " kills", kills);
    std::printf("%s: %d kills, %d left the index refused until built\n", c.name, kills, refused);
  }
}

// A writer that adds records and rebuilds the index, killed at random
// moments; the next open killed before each of its changes in turn, every
// other time as a program opens the tables (the relation table bound to the
// source). An index a killed build left refused is built again before the
// next round, as the user would.
TEST_F(FullTextCrashTest, RebuildsKilledAtRandomMomentsAnswerWholeOrRefuse) {
  const int kills = zettest::CrashKillCount(kDefaultKills);
  int reopenKills = 0, refused = 0, builds = 0;
  KillAtRandomMoments(
      kills, 23, "B ", true, [&](int fd, unsigned kill) { RunRebuilder(fd, kill); },
      [&](const std::string& reports) {
        // The adds' reports; a build only ever begins with every record
        // before it indexed, so a build cut short leaves them so or the
        // index refused.
        std::string adds;
        bool buildCutShort = false;
        std::istringstream lines(reports);
        char what;
        int32_t n;
        while (lines >> what >> n) {
          if (what == 'a' || what == 'A') adds += std::string(1, what) + " " + std::to_string(n) + "\n";
          if (what == 'b') buildCutShort = true;
          if (what == 'B') {
            buildCutShort = false;
            ++builds;
          }
        }
        bool addCutShort = false;
        TakeReports(adds, addCutShort);
        ExpectIndexesAgree();
        if (ExpectQueriesWholeOrRefused(buildCutShort)) {
          ++refused;
          Build();
          ExpectQueriesWholeOrRefused(false);
        }
      },
      reopenKills);
  EXPECT_GE(builds, kills);
  RecordProperty("reopenKills", reopenKills);
  RecordProperty("refused", refused);
  std::printf("%d kills, %d builds, %d reopens killed, %d indexes refused until built\n", kills, builds,
              reopenKills, refused);
}

}  // namespace
