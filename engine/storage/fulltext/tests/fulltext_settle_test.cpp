// Adds without syncs: each add writes the keys of index 2 of the relation
// table (which cannot be built again from the records) to its journal, its
// records and the record counts, and leaves the index pages to the page
// cache until a sync point (a query, a build, a flush or close) settles
// them.
//   - After adds, the pages of every index are as the build left them, and
//     a process that dies then loses no add: the journal, records, hit
//     counts and counts are in the files, the open puts the journal's keys
//     into index 2 and rebuilds the other unsettled indexes, and every
//     query answers. After a query the same death costs no rebuild and
//     leaves no journal.
//   - The same random run of adds, deletes of source records, queries,
//     flushes, reopens and deaths of the process, once with an add that
//     settles every time (the plain path) and once without, gives the same
//     answers at every step and the same keys in index 2 and bytes in every
//     other file after every flush, with the page cache large and small
//     (pages then written when evicted). (Index 2's bytes differ: waiting
//     keys go in in key order, which splits pages elsewhere than one add
//     after the other.) The plain runs also write every index page whole,
//     the others only its changed bytes. So does the run when the waiting
//     keys pass their memory limit, which settles them at the next add.
//   - The same run once with the add's plain path (SetPlainAdd: each word
//     stored and hashed, looked up through its record, counted with a write
//     of its own) and once with its fast paths gives the same answers and
//     files, for word tables of every kind the add treats apart: proper and
//     not, scrambled, of the old code page, without hit counts.
//   - An add that settles writes of each page of index 2 it changed only
//     the bytes from its first new entry on and its count, far fewer than
//     the whole pages; one that does not writes none of index 2's bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/lowfiles.h"
#include "engine/storage/btrees.h"
#include "engine/storage/fulltext/fulltext.h"
#include "engine/storage/fulltext/fulltext_journal.h"
#include "engine/storage/fulltext/tests/fulltext_test_util.h"
#include "engine/storage/zet00.h"
#include "engine/storage/zet00_index.h"
#include "platform/files.h"

namespace {

using namespace fulltext_test;
namespace fs = std::filesystem;

// Every file of the tables' folder, by name.
using TFiles = std::map<std::string, std::string>;

// Words in Windows-1252, in mixed case, with umlauts and "ß"; spellings that
// differ only in case are one word of the index.
const std::vector<std::string>& Vocabulary() {
  static const std::vector<std::string> words = {
      "Haus", "HAUS", "haus", "Gr\xF6\xDF" "e", "GR\xD6\xDF" "E", "Stra\xDF" "e", "Strasse", "M\xFCller", "m\xFCller",
      "\xC4pfel", "\xD6l", "\xDC" "bung", "\xFC" "ber", "da\xDF", "Flu\xDF", "Garten", "Baum", "Wald", "T\xFCr",
      "Schl\xFCssel", "K\xF6nig", "Br\xFC" "cke", "B\xE4" "cker", "Zeitung", "W\xE4rme", "K\xE4lte", "Gl\xFC" "ck",
      "F\xFC\xDF" "e", "Ma\xDF", "Spa\xDF", "Sonnenschein", "Mondlicht", "Wasserkraft", "Feuerwerk"};
  return words;
}

// The vocabulary and words longer than the word field's 30 characters or
// exactly as long (the first three are stored as the same word).
const std::vector<std::string>& LongerVocabulary() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> all = Vocabulary();
    for (const char* w : {"Kraftfahrzeughaftpflichtversicherung", "KRAFTFAHRZEUGHAFTPFLICHTVERSICHERUNG",
                          "Kraftfahrzeughaftpflichtversic", "Donaudampfschifffahrtsgesellschaft"})
      all.push_back(w);
    return all;
  }();
  return words;
}

// Spellings that only a text holds: words of the vocabulary written with
// HTML entities and tags.
const std::vector<std::string>& HtmlSpellings() {
  static const std::vector<std::string> words = {
      "M&uuml;ller", "Stra&szlig;e", "<b>Haus</b>", "&Auml;pfel", "Gr&ouml;&szlig;e", "K&ouml;nig&nbsp;Baum",
      "da&szlig;", "GR&Ouml;&SZLIG;E", "T&uuml;r<br>Wald", "&amp; Garten"};
  return words;
}

class FullTextSettle : public FullTextTableTest {
 protected:
  void SetUp() override {
    FullTextTableTest::SetUp();
    LOWFILES::SetSyncWrites(false);
  }
  void TearDown() override {
    FullText::SetWaitingKeysLimit(0);
    FullText::SetSettleEachAdd(false);
    FullText::SetPlainAdd(false);
    BTREES::SetWholePageWrites(false);
    BTREES::SetCacheBudget(BTREES::kDefaultCacheBudget);
    LOWFILES::SetSyncWrites(true);
    FullTextTableTest::TearDown();
  }

  // Words of the vocabulary; rich: also long words and HTML spellings.
  static std::string Words(std::mt19937& rng, int count, bool rich) {
    const std::vector<std::string>& words = rich ? LongerVocabulary() : Vocabulary();
    std::string text;
    for (int i = 0; i < count; ++i) {
      const bool html = rich && rng() % 8 == 0;
      text += (i ? " " : "") + (html ? HtmlSpellings()[rng() % HtmlSpellings().size()] : words[rng() % words.size()]);
    }
    return text;
  }
  // A row of a few words in the title (or none) and a memo of many (or
  // none, or an empty one).
  static Row RandomRow(std::mt19937& rng, bool rich = false) {
    Row row;
    if (rng() % 6 != 0) row.title = Words(rng, 1 + int(rng() % 5), rich);
    if (rng() % 3 != 0) row.memo = Words(rng, int(rng() % 40), rich);
    row.weight = int16_t(rng() % 6);
    return row;
  }


  // The pages of an index as its file holds them (the header left out).
  std::string IndexPages(int slot, int s) const {
    const TZetTable& t = T(slot);
    EXPECT_TRUE(t.indexes[size_t(s)] && Zet00::IndexAvailable(slot, s, false));
    std::ifstream in(Zet00::IndexPath(t, s).str(), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    return bytes.substr(std::min<size_t>(Zet00::IndexTree(slot, s)->header.pageSize, bytes.size()));
  }
  // The pages of the indexes the adds leave to the sync points: those of
  // the word table and index 1 of the relation table.
  std::vector<std::string> DeferredPages() const {
    std::vector<std::string> pages;
    for (int s = Zet00::FirstIndexSlot(T(kWords)); s <= T(kWords).highestIndexSlot; ++s)
      if (T(kWords).indexes[size_t(s)]) pages.push_back(IndexPages(kWords, s));
    pages.push_back(IndexPages(kRel, FullText::kEntryIndex));
    return pages;
  }

  // The record count in a table file's header, as the file holds it.
  int32_t CountInFile(int slot) const {
    const TFiles files = ReadFiles();
    const std::string& bytes = files.at(T(slot).fileName.str());
    const uint64_t at = Zet00::RecordCountPosition(T(slot).version);
    return at + 4 <= bytes.size() ? bytes::GetI32(reinterpret_cast<const uint8_t*>(bytes.data() + at)) : -1;
  }

  static void CloseTables() {
    for (int slot : {kRel, kWords, kSource}) ASSERT_EQ(Zet01::CloseTable(slot), 0);
  }

  // The journal of index 2 of the relation table.
  fs::path JournalFile() const {
    return FullText::Journal::JournalPath(Zet00::IndexPath(T(kRel), FullText::kRelationIndex).view());
  }

  // What a process that dies now leaves: the files as they are.
  void DieAndOpenAgain() {
    const TFiles left = ReadFiles();
    CloseTables();
    WriteFiles(left);
    Common::ResetLastError();
    OpenTables();
  }
};

TEST_F(FullTextSettle, AddsWriteTheRecordsAndTheJournalAndLeaveTheIndexesToTheSyncPoints) {
  CreateTables();
  std::mt19937 rng(5);
  // Few records: every index is one page, which an add changes in place.
  std::vector<Row> rows;
  for (int i = 0; i < 8; ++i) rows.push_back(RandomRow(rng));
  AppendMany(rows);
  ASSERT_GT(FullText::BuildIndex(Request(), nullptr), 0);
  const auto built = DeferredPages();
  const std::string builtKeys = IndexPages(kRel, FullText::kRelationIndex);
  Append({"Neuwort Haus", "Gr\xF6\xDF" "e und Stra\xDF" "e", 3});
  ASSERT_EQ(FullText::AddRecord(Request()), 0);
  Append({"HAUS neuwort zweitwort", "", 1});
  ASSERT_EQ(FullText::AddRecord(Request()), 0);
  EXPECT_TRUE(DeferredPages() == built) << "an add wrote pages of an index it may leave to a sync point";
  EXPECT_EQ(IndexPages(kRel, FullText::kRelationIndex), builtKeys) << "an add wrote pages of index 2";
  EXPECT_TRUE(fs::exists(JournalFile())) << "the adds' keys are not in the journal";
  for (int slot : {kWords, kRel}) EXPECT_EQ(CountInFile(slot), T(slot).recordCount) << "table " << slot;
  const auto words = WordRecords();
  const auto relations = RelationRecords();
  const auto keys = RelationKeys();

  // Dying now loses no add, and queries answer.
  DieAndOpenAgain();
  EXPECT_EQ(T(kSource).recordCount, 10);
  EXPECT_EQ(WordRecords(), words);
  EXPECT_EQ(RelationRecords(), relations);
  EXPECT_TRUE(RelationKeys() == keys);
  for (int s = Zet00::FirstIndexSlot(T(kWords)); s <= T(kWords).highestIndexSlot; ++s)
    if (T(kWords).indexes[size_t(s)]) ExpectIndexAgrees(kWords, s);
  ExpectIndexAgrees(kRel, FullText::kEntryIndex);
  EXPECT_EQ(Marks("neuwort"), (std::vector<uint32_t>{9, 10}));
  EXPECT_EQ(Marks("zweitwort,haus"), std::vector<uint32_t>{10});

  // A query settles what the adds left: dying after it costs no rebuild.
  Append({"Drittwort", "", 2});
  ASSERT_EQ(FullText::AddRecord(Request()), 0);
  EXPECT_EQ(Marks("drittwort"), std::vector<uint32_t>{11});
  EXPECT_FALSE(fs::exists(JournalFile())) << "the query left the journal";
  // The source's own indexes, which its confirmed appends leave unsettled
  // until a flush of the source table settles them (zet01_edit.h), are
  // settled as that flush would.
  ASSERT_EQ(Zet01::FlushTable(kSource, true), 0);
  DieAndOpenAgain();
  EXPECT_EQ(Common::LastError(), 0) << "an index was rebuilt at the open";
  EXPECT_EQ(Marks("drittwort,-neuwort"), std::vector<uint32_t>{11});
  EXPECT_EQ(Marks("zweitwort"), std::vector<uint32_t>{10});
}

// With large index pages, an add that settles writes of each page of index
// 2 it changed its count and its entries from the first new one on: never a
// whole page, and far fewer bytes than the pages hold; one that does not
// settle writes nothing of index 2. The queries find the record.
TEST_F(FullTextSettle, AnAddWritesOnlyTheChangedBytesOfIndexTwo) {
  const int32_t pageSize = Zet00::IndexPageSize();
  ASSERT_TRUE(Zet00::SetIndexPageSize(Zet00::kMaxIndexPageSize));
  CreateTables();
  std::mt19937 rng(8);
  std::vector<Row> rows;
  for (int i = 0; i < 400; ++i) rows.push_back(RandomRow(rng));
  AppendMany(rows);
  ASSERT_GT(FullText::BuildIndex(Request(), nullptr), 0);
  Zet00::SetIndexPageSize(pageSize);
  const std::string index2 = fs::path(Zet00::IndexPath(T(kRel), FullText::kRelationIndex).str()).filename().string();
  ASSERT_GT(Zet00::IndexTree(kRel, FullText::kRelationIndex)->header.pageCount, 2);
  for (const Row& row : {Row{"Feuerwerk", "", 1}, Row{"Haus Wald", "", 2}, Row{"Neuwort", "", 3}}) {
    SCOPED_TRACE(row.title);
    Append(row);
    platform::StartJournal();
    ASSERT_EQ(FullText::AddRecord(Request()), 0);
    for (const platform::JournalEntry& e : platform::StopJournal())
      EXPECT_FALSE(e.kind == platform::JournalEntry::Kind::Write && fs::path(e.path).filename().string() == index2)
          << "an add without a settle wrote index 2 at " << e.position;
    EXPECT_EQ(Marks(row.title.substr(0, row.title.find(' '))).back(), uint32_t(T(kSource).recordCount));
  }
  FullText::SetSettleEachAdd(true);
  for (const Row& row : {Row{"Feuerwerk", "", 1}, Row{"Haus Wald", "", 2}, Row{"Neuwort", "", 3}}) {
    SCOPED_TRACE(row.title);
    Append(row);
    platform::StartJournal();
    ASSERT_EQ(FullText::AddRecord(Request()), 0);
    size_t pageWrites = 0, bytes = 0;
    for (const platform::JournalEntry& e : platform::StopJournal()) {
      if (e.kind != platform::JournalEntry::Kind::Write || fs::path(e.path).filename().string() != index2 ||
          e.position < uint64_t(Zet00::kMaxIndexPageSize))
        continue;
      EXPECT_LT(e.data.size(), size_t(Zet00::kMaxIndexPageSize)) << "at " << e.position;
      pageWrites += e.data.size() > 4;
      bytes += e.data.size();
    }
    EXPECT_GE(pageWrites, 1u);
    EXPECT_LT(bytes, pageWrites * size_t(Zet00::kMaxIndexPageSize) / 2);
    EXPECT_EQ(Marks(row.title.substr(0, row.title.find(' '))).back(), uint32_t(T(kSource).recordCount));
  }
}

// A random script of adds, deletes, queries, flushes and reopens, run once
// with a plain path switched on and once without.
class FullTextScript : public FullTextSettle {
 protected:
  // Runs the script of the seed from fresh tables; answers what each step
  // answered, and the files after each flush or reopen.
  // What a run switches to the plain path: the settle of every add or the
  // add's own work.
  enum class TPlain { SettleEachAdd, Add, None };
  std::string index2_;  // the file name of index 2
  // Some reopens are deaths of the process instead: the indexes the open
  // rebuilds then differ in their bytes from those that were settled, so
  // only the answers and index 2's keys are compared.
  bool dies_ = false;
  size_t journalsSeen_ = 0;  // adds after which a journal waited
  size_t limitSettles_ = 0;  // adds that settled the keys waiting before them
  uintmax_t journalSize_ = 0;

  void Run(TPlain plain, unsigned seed, std::vector<std::string>& answers, std::vector<TFiles>& flushed,
           const Layout& layout = Layout()) {
    RemoveFiles();
    CreateTables(layout);
    std::mt19937 rng(seed);
    std::vector<Row> rows;
    for (int i = 0; i < 30; ++i) rows.push_back(RandomRow(rng, true));
    AppendMany(rows);
    ASSERT_GT(FullText::BuildIndex(Request(), nullptr), 0);
    FullText::SetSettleEachAdd(plain == TPlain::SettleEachAdd);
    FullText::SetPlainAdd(plain == TPlain::Add);
    BTREES::SetWholePageWrites(plain != TPlain::None);
    index2_ = fs::path(Zet00::IndexPath(T(kRel), FullText::kRelationIndex).str()).filename().string();
    // The files, and index 2's keys among the answers.
    const auto keep = [&] {
      flushed.push_back(ReadFiles());
      std::string keys = "index 2:";
      for (const EntryKey& k : RelationKeys())
        keys += " " + std::to_string(k.entry) + "/" + std::to_string(k.word) + "/" + std::to_string(k.record) + "/" +
                std::to_string(k.weight);
      answers.push_back(keys);
    };
    const auto snapshot = [&] {
      for (int slot : {kSource, kWords, kRel}) ASSERT_EQ(Zet01::FlushTable(slot, true), 0);
      keep();
    };
    for (int step = 0; step < 300; ++step) {
      const std::string at = std::to_string(step) + ": ";
      const unsigned what = rng() % 100;
      if (what < 55 || T(kSource).recordCount == 0) {
        Append(RandomRow(rng, true));
        const bool waiting = fs::exists(JournalFile());
        answers.push_back(at + "add " + std::to_string(FullText::AddRecord(Request())));
        journalsSeen_ += fs::exists(JournalFile());
        // The journal began anew: the add settled the keys that waited.
        limitSettles_ += waiting && fs::exists(JournalFile()) && fs::file_size(JournalFile()) < journalSize_;
        journalSize_ = fs::exists(JournalFile()) ? fs::file_size(JournalFile()) : 0;
      } else if (what < 67) {
        const uint32_t n = 1 + rng() % uint32_t(T(kSource).recordCount);
        T(kSource).currentRecord = n;
        ASSERT_EQ(Zet01::ReadRecord(kSource, n), 0);
        answers.push_back(at + "delete " + std::to_string(Zet01::DeleteRecord(kSource, true, true, 0)));
      } else if (what < 88) {
        const std::vector<std::string>& words = LongerVocabulary();
        std::string query = words[rng() % words.size()];
        if (rng() % 3 == 0) query = query.substr(0, 1 + rng() % 3) + "*";
        if (rng() % 3 == 0) query += (rng() % 2 ? ",-" : "+") + words[rng() % words.size()];
        std::string found;
        for (uint32_t m : Marks(query, int32_t(rng() % 4))) found += " " + std::to_string(m);
        answers.push_back(at + query + ":" + found);
      } else if (what < 96) {
        snapshot();
      } else if (what < 98 || !dies_) {
        CloseTables();
        OpenTables();
        keep();
      } else {
        DieAndOpenAgain();
        keep();
      }
      if (HasFatalFailure()) return;
    }
    snapshot();
    CloseTables();
    flushed.push_back(ReadFiles());
    FullText::SetSettleEachAdd(false);
    FullText::SetPlainAdd(false);
    BTREES::SetWholePageWrites(false);
  }

  // Runs the script of each seed the plain way and the other, and compares
  // the answers and the files.
  void ExpectSameAsPlain(TPlain plain, const Layout& layout = Layout()) {
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      std::vector<std::string> plainAnswers, answers;
      std::vector<TFiles> plainFiles, files;
      Run(plain, seed, plainAnswers, plainFiles, layout);
      if (HasFatalFailure()) return;
      Run(TPlain::None, seed, answers, files, layout);
      if (HasFatalFailure()) return;
      ASSERT_GT(journalsSeen_, 0u) << "no add left its keys in a journal";
      ASSERT_EQ(answers.size(), plainAnswers.size());
      for (size_t i = 0; i < answers.size(); ++i) ASSERT_EQ(answers[i], plainAnswers[i]);
      ASSERT_EQ(files.size(), plainFiles.size());
      for (size_t i = 0; i < files.size() && !dies_; ++i) {
        ASSERT_EQ(files[i].size(), plainFiles[i].size()) << "flush " << i;
        for (const auto& [name, bytes] : plainFiles[i]) {
          const auto f = files[i].find(name);
          ASSERT_NE(f, files[i].end()) << "flush " << i << ": " << name;
          // Index 2 is compared by its keys (among the answers).
          if (plain == TPlain::SettleEachAdd && name == index2_) continue;
          EXPECT_TRUE(f->second == bytes) << "flush " << i << ": " << name << " differs";
        }
      }
    }
  }
};

// The add's plain path against its fast paths, for each layout of the word
// table (a test each, so that none runs long on a busy machine).
struct TAddLayout {
  const char* kind;
  Layout layout;
};

TAddLayout AddLayout(const char* kind, void (*change)(Layout&)) {
  TAddLayout c{kind, {}};
  change(c.layout);
  return c;
}

class FullTextAddLayouts : public FullTextScript, public ::testing::WithParamInterface<TAddLayout> {};

INSTANTIATE_TEST_SUITE_P(
    Layouts, FullTextAddLayouts,
    ::testing::Values(AddLayout("ProperWordTable", [](Layout&) {}),
                      AddLayout("Scrambled", [](Layout& l) { l.wordTableKey = 0x0BADC0DE; }),
                      AddLayout("KeyedByNumberAlone", [](Layout& l) { l.wordKey = false; }),
                      AddLayout("OldCodePage", [](Layout& l) { l.wordVersion = 1; }),
                      AddLayout("NoHitCounts", [](Layout& l) { l.hitCounts = false; })),
    [](const ::testing::TestParamInfo<TAddLayout>& info) { return std::string(info.param.kind); });

TEST_P(FullTextAddLayouts, SameAnswersAndSameFilesAsThePlainAdd) {
  ExpectSameAsPlain(TPlain::Add, GetParam().layout);
}

// The plain path against adds that leave their pages to the sync points.
class FullTextSettleDifferential : public FullTextScript, public ::testing::WithParamInterface<size_t> {};

TEST_P(FullTextSettleDifferential, SameAnswersAndSameFilesAsAddsThatSettle) {
  if (GetParam() != 0) BTREES::SetCacheBudget(GetParam());
  ExpectSameAsPlain(TPlain::SettleEachAdd);
}

// Keys that pass their memory limit are settled by the next add first.
TEST_P(FullTextSettleDifferential, SameAnswersAndSameFilesWhenTheWaitingKeysPassTheirLimit) {
  if (GetParam() != 0) BTREES::SetCacheBudget(GetParam());
  FullText::SetWaitingKeysLimit(40 * FullText::kRelationKeyLength);
  ExpectSameAsPlain(TPlain::SettleEachAdd);
  FullText::SetWaitingKeysLimit(0);
  EXPECT_GT(limitSettles_, 10u) << "the limit never settled the waiting keys";
}

TEST_P(FullTextSettleDifferential, SameAnswersAsAddsThatSettleWhenTheProcessDies) {
  if (GetParam() != 0) BTREES::SetCacheBudget(GetParam());
  dies_ = true;
  ExpectSameAsPlain(TPlain::SettleEachAdd);
}

// 0: the default page cache; 3 KiB: every page is written when evicted.
INSTANTIATE_TEST_SUITE_P(PageCaches, FullTextSettleDifferential, ::testing::Values(size_t(0), size_t(3 * 1024)));

}  // namespace
