// Record editing: append, update and delete with their indexes, marks,
// memo and blob chains and auto numbers; failures half-way; field values,
// link and relation fields; deleting table files; the engine hooks.
#include "engine/storage/zet01_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/base/bytes.h"
#include "engine/base/common_errors.h"
#include "engine/base/lowfiles.h"
#include "engine/storage/btrees.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/marklist.h"
#include "engine/storage/tests/editing_test_util.h"
#include "engine/storage/tests/fault_test_util.h"
#include "engine/storage/tests/zet01_test_util.h"
#include "engine/storage/winblobs.h"
#include "engine/storage/winmemos.h"
#include "engine/storage/zet00.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet01_navigation.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zet01_readers.h"
#include "engine/testsupport/engine_fixture.h"
#include "platform/files.h"

namespace {

using namespace editing_test;

std::string RandomName(std::mt19937& rng);

class Zet01EditTest : public zettest::EngineTest {
 protected:
  void TearDown() override {
    platform::ResetFileFaults();
    Zet01::ReaderClock = nullptr;
    Zet01::AfterChangeStamp = nullptr;
    Zet01::BeforeTableFileOpen = nullptr;
    zettest::EngineTest::TearDown();
  }
  TZetTable& T(int h) { return *ZetTable::Table(h); }
  uint64_t FileSize(const std::string& path) const { return std::filesystem::file_size(path); }
  uint64_t RecordsEnd(int h) {
    return T(h).headerSize + uint64_t(T(h).recordCount) * T(h).recordLength;
  }
  // A fresh article table holding the given articles in record order.
  int OpenWith(const std::string& name, const std::vector<Article>& articles) {
    const int h = OpenArticles(CreateArticles(TempPath(name)));
    EXPECT_GT(h, 0);
    for (const Article& a : articles) EXPECT_EQ(Append(h, a), 0);
    return h;
  }
  // Six numbered articles in a fresh table at path (its folder made), the
  // table closed again: its record length and header size.
  void MakeSixClosed(const std::string& path, uint32_t& length, uint64_t& header) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int h = OpenArticles(CreateArticles(path));
    ASSERT_GT(h, 0);
    for (const Article& a : Numbered(6)) ASSERT_EQ(Append(h, a), 0);
    length = T(h).recordLength;
    header = T(h).headerSize;
    Zet01::CloseTable(h);
    ZetTable::SetOpenCount(0);
  }
  // A reader's clock and the change stamps its judgements find, in the
  // test's hand (zet01_readers.h rule 7): the clock reads readerNow, every
  // judgement finds the same stamps, settled as stampsSettled says, and
  // counts itself in judgements.
  static inline int64_t readerNow = 0;
  static inline bool stampsSettled = false;
  static inline int judgements = 0;
  static void HoldReaderClockAndStamps() {
    Zet01::ReaderClock = [] { return readerNow; };
    Zet01::AfterChangeStamp = [](uint64_t& stamp, bool& settled) {
      stamp = 0x5EED;
      settled = stampsSettled;
      ++judgements;
    };
  }
  // The names a reader's walk of the table at path by the name index gives
  // (opened with no rights, each record read; the walk not cut short);
  // afterRead(names given so far) runs after each read.
  std::vector<std::string> ReaderWalkByName(const std::string& path,
                                            const std::function<void(size_t)>& afterRead) {
    std::vector<std::string> given;
    EXPECT_EQ(Zet01::OpenTable(1, 0, path, 0, kTableKey, ""), 0) << Common::LastErrorText().view();
    ZetTable::SetOpenCount(1);
    T(1).orderMode = ZetTable::kOrderIndex;
    T(1).currentIndex = kNameIndex;
    uint16_t end = 0;
    for (uint32_t recno = Zet01::FirstOrLastRecNo(1, true, end); end == 0 && given.size() < 12;
         recno = Zet01::NextOrPriorRecNo(1, true, end)) {
      EXPECT_EQ(Zet01::ReadRecord(1, recno), 0);
      T(1).currentRecord = recno;
      given.push_back(ArticleOf(T(1), T(1).recordBuffer.data()).name);
      afterRead(given.size());
    }
    EXPECT_FALSE(Zet01::WalkCutShort());
    EXPECT_EQ(Zet01::CloseTable(1), 0);
    ZetTable::SetOpenCount(0);
    return given;
  }
  int Append(int h, const Article& a, bool flush = true) {
    T(h).recordBuffer.assign(T(h).recordLength, 0);
    PutArticle(h, a);
    EXPECT_EQ(Zet01::AssignAutoNumber(h), 0);
    return Zet01::AppendRecord(h, flush, 0);
  }
  int Update(int h, uint32_t recno, const Article& a, bool flush = true) {
    T(h).currentRecord = recno;
    EXPECT_EQ(Zet01::ReadRecord(h, recno), 0);
    const std::vector<uint8_t> old = T(h).recordBuffer;
    PutArticle(h, a);
    bool changed = false;
    return Zet01::UpdateRecord(h, old.data(), changed, 0, flush, false);
  }
  int Delete(int h, uint32_t recno, bool flush = true, bool notify = true) {
    T(h).currentRecord = recno;
    return Zet01::DeleteRecord(h, flush, notify, 0);
  }
  // A table (path) of before numbered articles whose name index (index),
  // on pages of the least size, held old; 26 appends since, whose keys
  // split its leaves, left it holding grown.
  struct TGrownIndex {
    std::string path, index, old, grown;
  };
  void GrowNameIndex(int before, TGrownIndex& g) {
    const int32_t pageSize = Zet00::IndexPageSize();
    ASSERT_TRUE(Zet00::SetIndexPageSize(Zet00::kMinIndexPageSize));
    const std::string name = "S/ARTIKEL.DAT";
    std::filesystem::create_directories(std::filesystem::path(TempPath(name)).parent_path());
    int h = OpenWith(name, Numbered(before));
    ASSERT_TRUE(Zet00::SetIndexPageSize(pageSize));
    ASSERT_GT(h, 0);
    g.path = TempPath(name);
    g.index = std::filesystem::path(g.path).parent_path().string() + "/NAMEN.IND";
    Zet01::CloseTable(h);
    ZetTable::SetOpenCount(0);
    const auto readFile = [](const std::string& file) {
      std::ifstream in(file, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    g.old = readFile(g.index);
    h = OpenArticles(g.path);
    ASSERT_GT(h, 0);
    for (char c = 'A'; c <= 'Z'; ++c) ASSERT_EQ(Append(h, {0, int16_t(1000 + c), std::string("N1") + c, 1}), 0);
    Zet01::CloseTable(h);
    ZetTable::SetOpenCount(0);
    g.grown = readFile(g.index);
  }
  // A fresh article table in dir (made) holding count articles of random
  // names, every flushEvery-th append confirmed; code numbers them on.
  int RandomArticlesIn(const std::string& dir, std::mt19937& rng, int16_t& code, int count, int flushEvery) {
    std::filesystem::create_directories(dir);
    const int h = OpenArticles(CreateArticles(dir + "/ARTIKEL.DAT"));
    EXPECT_GT(h, 0);
    for (int i = 0; i < count && h > 0; ++i)
      EXPECT_EQ(Append(h, {0, code++, RandomName(rng), int16_t(rng() % 5)}, i % flushEvery == 0), 0);
    return h;
  }
  // One random change (names of mixed case, umlauts, empty ones), with
  // flush or not: an append, an update, a delete, or a bulk run of a few
  // deletes and updates (with appendsInRuns, also appends).
  void RandomChange(int h, std::mt19937& rng, int16_t& code, bool appendsInRuns) {
    const uint32_t count = uint32_t(T(h).recordCount);
    const unsigned what = rng() % 20;
    const bool flush = rng() % 4 != 0;
    if (what == 0) {
      // A bulk run of a few changes, flushed at its end.
      Zet01::TBulkRun bulk(h);
      for (int k = 0, n = 1 + int(rng() % 6); k < n; ++k) {
        const uint32_t now = uint32_t(T(h).recordCount);
        if (rng() % 2 == 0 && now > 1)
          ASSERT_EQ(Delete(h, 1 + rng() % now, true), 0);
        else if (appendsInRuns && rng() % 2 == 0)
          ASSERT_EQ(Append(h, {0, code++, RandomName(rng), int16_t(rng() % 5)}, true), 0);
        else
          ASSERT_EQ(Update(h, 1 + rng() % now, {0, code++, RandomName(rng), int16_t(rng() % 5)}, true), 0);
      }
      ASSERT_EQ(bulk.End(), 0);
    } else if (what < 5 && count > 1) {
      ASSERT_EQ(Delete(h, 1 + rng() % count, flush), 0);
    } else if (what < 14 || count <= 1) {
      ASSERT_EQ(Append(h, {0, code++, rng() % 6 == 0 ? "" : RandomName(rng), int16_t(rng() % 5)}, flush), 0);
    } else {
      ASSERT_EQ(Update(h, 1 + rng() % count, {0, code++, RandomName(rng), int16_t(rng() % 5)}, flush), 0);
    }
  }
  // Every file of folder a equals its namesake in folder b byte for byte;
  // a holds at least `least` files.
  void ExpectSameFiles(const std::string& a, const std::string& b, size_t least) {
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(a)) {
      SCOPED_TRACE(entry.path().filename().string());
      std::ifstream x(entry.path(), std::ios::binary);
      std::ifstream y(b + "/" + entry.path().filename().string(), std::ios::binary);
      ASSERT_TRUE(y.good());
      EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(x), {}, std::istreambuf_iterator<char>(y), {}));
      ++files;
    }
    EXPECT_GE(files, least);
  }
  // Random appends, updates, deletes and marks, with and without flush,
  // against a model, in every order; reopen closes and opens the table
  // between the phases.
  void RunRandomEdits(bool reopen, int opsPerPhase);
  // Tables of one test share their index names: each starts afresh.
  void ClearTempDir() {
    for (const auto& e : std::filesystem::directory_iterator(TempDir())) std::filesystem::remove_all(e.path());
  }
  static std::vector<Article> Numbered(int n) {
    std::vector<Article> all;
    for (int i = 1; i <= n; ++i) all.push_back({0, int16_t(i * 10), "N" + std::to_string(i), int16_t(i % 4)});
    return all;
  }
};

// A record-number-ordered model of the table: what append, update and
// delete must leave behind.
struct Model {
  std::vector<Article> rows;
  std::vector<uint32_t> marks;
  std::map<int16_t, int> codes;  // code -> records holding it

  // Another record than row `except` holds the code.
  bool CodeTaken(int16_t code, size_t except) const {
    auto it = codes.find(code);
    const int holders = it == codes.end() ? 0 : it->second;
    return holders > (except < rows.size() && rows[except].code == code ? 1 : 0);
  }
  void Put(size_t row, const Article& a) {
    if (row == rows.size()) {
      rows.push_back(a);
    } else {
      --codes[rows[row].code];
      rows[row] = a;
    }
    ++codes[a.code];
  }
  void Delete(uint32_t n) {
    const uint32_t last = uint32_t(rows.size());
    --codes[rows[n - 1].code];
    rows[n - 1] = rows[last - 1];
    rows.pop_back();
    marks.erase(std::remove(marks.begin(), marks.end(), n), marks.end());
    std::replace(marks.begin(), marks.end(), last, n);
  }
};

std::string RandomName(std::mt19937& rng) {
  static const std::string letters = "abcMNZ\xE4\xF6\xDF ";
  std::string name;
  for (size_t k = 1 + rng() % 12; k > 0; --k) name += letters[rng() % letters.size()];
  return name;
}

// The record count the table file's header holds.
int32_t CountInFile(const std::string& path, uint16_t version) {
  std::ifstream f(path, std::ios::binary);
  f.seekg(std::streamoff(Zet00::RecordCountPosition(version)));
  uint8_t raw[4] = {};
  f.read(reinterpret_cast<char*>(raw), sizeof raw);
  return bytes::GetI32(raw);
}

TEST_F(Zet01EditTest, RandomEditsKeepEveryIndexExact) { RunRandomEdits(false, 10000); }

TEST_F(Zet01EditTest, RandomEditsReadTheSameThroughAGrownRecordCache) {
  for (const size_t budget : {size_t(3000), size_t(1) << 20}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    ClearTempDir();
    Zet01::SetRecordCacheBudget(budget);
    RunRandomEdits(true, 4000);
    if (HasFatalFailure()) return;
    // Every cache ended with its table: the budget is whole again.
    EXPECT_EQ(Zet01::RecordCacheGrownBytes(), 0u);
  }
}

void Zet01EditTest::RunRandomEdits(bool reopen, int opsPerPhase) {
  // Plain records keep the many reads cheap; scrambling is no concern here.
  const std::string path = CreateArticles(TempPath("ARTIKEL.DAT"), 0);
  int h = OpenArticles(path, 0);
  ASSERT_GT(h, 0);
  std::mt19937 rng(20240611);
  // A second table (in a folder of its own: the index names are the same),
  // whose cache takes from the same budget.
  std::filesystem::create_directories(TempPath("zwei"));
  const int other = OpenArticles(CreateArticles(TempPath("zwei/ARTIKEL.DAT"), 0), 0);
  ASSERT_GT(other, 0);
  for (const Article& a : Numbered(300)) ASSERT_EQ(Append(other, a, false), 0);
  ASSERT_EQ(Zet01::FlushTable(other, true), 0);
  const std::vector<Article> otherRows = ScanArticles(other);
  Model model;
  int32_t nextNr = 1;
  constexpr int kPhases = 5;
  const int kOpsPerPhase = opsPerPhase;
  // Each phase walks the table in another order, which decides where a
  // delete leaves the table and how appends set the current key.
  const uint8_t orders[kPhases][2] = {{ZetTable::kOrderRecords, 0},
                                      {ZetTable::kOrderIndex, kNameIndex},
                                      {ZetTable::kOrderIndex, kMengeIndex},
                                      {ZetTable::kOrderMarks, 0},
                                      {ZetTable::kOrderRecords, 0}};
  int duplicates = 0;
  for (int phase = 0; phase < kPhases; ++phase) {
    SCOPED_TRACE("phase " + std::to_string(phase));
    T(h).orderMode = orders[phase][0];
    T(h).currentIndex = orders[phase][1];
    for (int op = 0; op < kOpsPerPhase; ++op) {
      const bool flush = rng() % 100 == 0;
      const uint32_t count = uint32_t(model.rows.size());
      const uint32_t kind = rng() % 100;
      Article a{0, int16_t(rng() % 20000), RandomName(rng), int16_t(int(rng() % 101) - 50)};
      if (kind < 40 || count == 0) {
        const bool taken = model.CodeTaken(a.code, SIZE_MAX);
        const int result = Append(h, a, flush);
        a.nr = nextNr++;
        ASSERT_EQ(result, taken ? Zet01::kErrDuplicateKey : 0) << "append " << op;
        if (taken) {
          ++duplicates;
        } else {
          model.Put(model.rows.size(), a);
        }
      } else if (kind < 65) {
        const uint32_t r = 1 + rng() % count;
        a.nr = model.rows[r - 1].nr;
        if (rng() % 4 == 0) a.code = model.rows[r - 1].code;  // its own key is no duplicate
        const bool taken = model.CodeTaken(a.code, r - 1);
        ASSERT_EQ(Update(h, r, a, flush), taken ? Zet01::kErrDuplicateKey : 0) << "update " << op;
        if (!taken) model.Put(r - 1, a);
      } else if (kind < 95) {
        const uint32_t r = 1 + rng() % count;
        ASSERT_EQ(Delete(h, r, flush), 0) << "delete " << op;
        model.Delete(r);
        // The file's count never takes in the old last record; a flush
        // cuts the file behind the records; what lies behind them is no
        // record.
        ASSERT_LE(CountInFile(path, T(h).version), T(h).recordCount);
        if (flush) {
          ASSERT_EQ(FileSize(path), RecordsEnd(h));
        }
        ASSERT_NE(Zet01::ReadRecord(h, uint32_t(T(h).recordCount) + 1), 0);
      } else {
        const uint32_t r = 1 + rng() % count;
        if (std::find(model.marks.begin(), model.marks.end(), r) == model.marks.end()) {
          ASSERT_EQ(ZetTable::AddMark(h, r), 0);
          model.marks.push_back(r);
        }
      }
    }
    ASSERT_EQ(T(h).recordCount, int32_t(model.rows.size()));
    ASSERT_EQ(ScanArticles(h), model.rows);
    ASSERT_EQ(ZetTable::MarkList(T(h)).Items(), model.marks);
    ExpectIndexesAgree(h);
    ASSERT_EQ(ScanArticles(other), otherRows);
    if (Zet01::RecordCacheBudget() != 0) {
      EXPECT_GT(Zet01::RecordCacheBytes(h), size_t(Zet01::RecordCacheSlots(h)) * T(h).recordLength);
    }
    if (HasFatalFailure()) return;
    if (reopen) {
      // A close writes the count and cuts the file behind the records; the
      // marks go with the table object.
      const uint64_t end = RecordsEnd(h);
      CloseArticles(h);
      EXPECT_EQ(FileSize(path), end);
      h = OpenArticles(path, 0);
      ASSERT_GT(h, 0);
      model.marks.clear();
      ASSERT_EQ(ScanArticles(h), model.rows);
    }
  }
  CloseArticles(other);
  EXPECT_GT(duplicates, opsPerPhase / 100);
  // The files themselves, read afresh: no index is rebuilt at the open.
  ASSERT_EQ(Zet01::FlushTable(h, true), 0);
  CloseArticles(h);
  Common::ResetLastError();
  const int again = OpenArticles(path, 0);
  ASSERT_GT(again, 0);
  EXPECT_EQ(Common::LastError(), 0);
  EXPECT_EQ(ScanArticles(again), model.rows);
  ExpectIndexesAgree(again);
  CloseArticles(again);
}

TEST_F(Zet01EditTest, UniqueKeyIsRefusedWhateverTheRecordNumberOfTheDuplicate) {
  const std::string path = TempPath("ARTIKEL.DAT");
  const int h = OpenWith("ARTIKEL.DAT", Numbered(5));
  const uint64_t size = FileSize(path);

  // Code 10 belongs to record 1, below the number a new record gets.
  EXPECT_EQ(Append(h, {0, 10, "X", 1}), Zet01::kErrDuplicateKey);
  EXPECT_EQ(Zet01::DuplicateIndex(), kCodeIndex);
  EXPECT_EQ(Common::LastError(), -Zet01::kErrDuplicateKey);
  EXPECT_NE(Common::LastErrorText().view().find("ARTIKEL.ID"), std::string_view::npos);
  EXPECT_EQ(T(h).recordCount, 5);
  EXPECT_EQ(FileSize(path), size);

  // Record 4 may not take record 2's code (below it) nor record 5's (above);
  // keeping its own code while its name changes is no duplicate.
  EXPECT_EQ(Update(h, 4, {0, 20, "X", 1}), Zet01::kErrDuplicateKey);
  EXPECT_EQ(Update(h, 4, {0, 50, "X", 1}), Zet01::kErrDuplicateKey);
  EXPECT_EQ(ReadArticle(h, 4).name, "N4");
  EXPECT_EQ(Update(h, 4, {0, 40, "Y", 1}), 0);
  EXPECT_EQ(ReadArticle(h, 4).name, "Y");
  ExpectIndexesAgree(h);
}

// A record whose text is longer than its field reads as one unscrambled
// with a wrong key: as record 1 it would keep the table from opening. Append
// and update refuse it (44, naming the field) and write nothing; a text
// that fills its field exactly is taken.
TEST_F(Zet01EditTest, RecordsThatWouldLookScrambledAreNotWritten) {
  const std::string path = TempPath("ARTIKEL.DAT");
  int h = OpenWith("ARTIKEL.DAT", Numbered(3));
  const uint64_t size = FileSize(path);
  const auto withNameLength = [&](int16_t code, uint8_t length) {
    PutArticle(h, {0, code, std::string(kNameLength, 'x'), 1});
    T(h).recordBuffer[T(h).FieldOffset(kName)] = length;
  };
  struct Case {
    uint8_t length;
    int result;
  } const cases[] = {{kNameLength + 1, 44}, {255, 44}, {kNameLength, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.length));
    T(h).recordBuffer.assign(T(h).recordLength, 0);
    withNameLength(77, c.length);
    ASSERT_EQ(Zet01::AssignAutoNumber(h), 0);
    EXPECT_EQ(Zet01::AppendRecord(h, true, 0), c.result);
    if (c.result != 0) {
      EXPECT_EQ(Common::LastError(), -c.result);
      EXPECT_NE(Common::LastErrorText().view().find("NAME"), std::string_view::npos);
      EXPECT_EQ(T(h).recordCount, 3);
      EXPECT_EQ(FileSize(path), size);
    }
    const std::vector<uint8_t> before = ReadRecords(h).front();
    ASSERT_EQ(Zet01::ReadRecord(h, 1), 0);
    T(h).currentRecord = 1;
    withNameLength(ReadArticle(h, 1).code, c.length);
    bool keysChanged = false;
    EXPECT_EQ(Zet01::UpdateRecord(h, before.data(), keysChanged, 0, true, false), c.result);
    if (c.result != 0) { EXPECT_EQ(ReadRecords(h).front(), before); }
  }
  ExpectIndexesAgree(h);
  CloseArticles(h);
  h = OpenArticles(path);
  ASSERT_GT(h, 0) << Common::LastErrorText().view();
  EXPECT_EQ(ReadArticle(h, 1).name, std::string(kNameLength, 'x'));
  EXPECT_EQ(T(h).recordCount, 4);
}

// A flush of the index headers alone (without the count) after an append
// without flush: the headers count the records their keys belong to, not
// the count the table file still holds. When the process dies right after
// it, the next open finds the counts apart and rebuilds; no key of the lost
// record stays behind to refuse it when it comes again.
TEST_F(Zet01EditTest, IndexHeadersFlushedWithoutTheCountNeverClaimTheOldCount) {
  const std::string path = TempPath("ARTIKEL.DAT");
  int h = OpenWith("ARTIKEL.DAT", Numbered(5));
  const Article sixth{0, 60, "N6", 2};
  ASSERT_EQ(Append(h, sixth, false), 0);
  {
    fault_test::TFaultReset reset;
    ASSERT_EQ(Zet01::FlushTable(h, false), 0);
    fault_test::DieAfterWrites();
    Zet01::CloseTable(h);
    ZetTable::SetOpenCount(0);
  }
  h = OpenArticles(path);
  ASSERT_GT(h, 0);
  EXPECT_EQ(T(h).recordCount, 5);
  ExpectIndexesAgree(h);
  ASSERT_EQ(Append(h, sixth), 0);
  EXPECT_EQ(ReadArticle(h, 6).name, "N6");
  ExpectIndexesAgree(h);
}

// An open with no rights shares the table's files with programs that may
// write them at any moment: it builds no index and writes no byte, whatever
// state of an index it meets (missing, cut short as a writer stopped in a
// write leaves it, counting another record count than the table); the table
// opens and every record reads.
TEST_F(Zet01EditTest, AnOpenWithNoRightsBuildsAndWritesNoIndex) {
  struct Case {
    const char* what;
    std::function<void(const std::string& index)> spoil;
  };
  const Case cases[] = {
      {"a missing index", [](const std::string& index) { std::filesystem::remove(index); }},
      {"an index cut short", [](const std::string& index) { std::filesystem::resize_file(index, 100); }},
      {"an index that counts another record count", [](const std::string&) {}},  // seven of eight
  };
  const auto readFile = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  int round = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string name = "T" + std::to_string(++round) + "/ARTIKEL.DAT";
    std::filesystem::create_directories(std::filesystem::path(TempPath(name)).parent_path());
    int h = OpenWith(name, Numbered(7));
    ASSERT_GT(h, 0);
    const std::string path = TempPath(name);
    const std::string directory = std::filesystem::path(path).parent_path().string();
    const std::string index = directory + "/NAMEN.IND";
    Zet01::CloseTable(h);
    ZetTable::SetOpenCount(0);
    // The index as it counted seven records, put back beside the eighth.
    const std::string seven = readFile(index);
    h = OpenArticles(path);
    ASSERT_GT(h, 0);
    ASSERT_EQ(Append(h, Numbered(8).back()), 0);
    Zet01::CloseTable(h);
    ZetTable::SetOpenCount(0);
    std::ofstream(index, std::ios::binary | std::ios::trunc) << seven;
    k.spoil(index);
    std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> before;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
      before[entry.path().filename().string()] = {readFile(entry.path().string()),
                                                  std::filesystem::last_write_time(entry.path())};
    ASSERT_EQ(Zet01::OpenTable(1, 0, path, 0, kTableKey, ""), 0) << Common::LastErrorText().view();
    ZetTable::SetOpenCount(1);
    for (uint32_t recno = 1; recno <= 8; ++recno) EXPECT_EQ(Zet01::ReadRecord(1, recno), 0) << recno;
    EXPECT_EQ(Zet00::RebuildIndex(1, kNameIndex), Zet01::kErrNoWriteRight);
    EXPECT_EQ(Zet01::CloseTable(1), 0);
    ZetTable::SetOpenCount(0);
    std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> after;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
      after[entry.path().filename().string()] = {readFile(entry.path().string()),
                                                 std::filesystem::last_write_time(entry.path())};
    EXPECT_TRUE(after == before) << "the open with no rights changed the table's files";
  }
}

// Writes record from's bytes over record to of the table file at path (a
// header of header bytes, records of length bytes), as another program's
// delete moves its last record; nothing else of the file changes.
void MoveRecordInFile(const std::string& path, uint64_t header, uint32_t length, uint32_t from, uint32_t to) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes(length, '\0');
  file.seekg(std::streamoff(header + (from - 1) * uint64_t(length)));
  file.read(bytes.data(), std::streamsize(length));
  file.seekp(std::streamoff(header + (to - 1) * uint64_t(length)));
  file.write(bytes.data(), std::streamsize(length));
}

// A reader's step by an index keeps the record it found holding the key it
// reached (Zet01::KeepSteppedRecord), and the read right after the step
// gets exactly that record: another program's delete that moves its last
// record into that place between the step and the read (here the file is
// written as that move writes it) leaves the walk giving the record at its
// own key, never the moved one twice and out of order.
TEST_F(Zet01EditTest, AReaderReadsTheRecordItsStepFoundEvenWhenAnotherProgramMovedOneIntoItsPlace) {
  const std::string path = TempPath("K/ARTIKEL.DAT");
  uint32_t length = 0;
  uint64_t header = 0;
  ASSERT_NO_FATAL_FAILURE(MakeSixClosed(path, length, header));
  ASSERT_EQ(Zet01::OpenTable(1, 0, path, 0, kTableKey, ""), 0) << Common::LastErrorText().view();
  ZetTable::SetOpenCount(1);
  T(1).orderMode = ZetTable::kOrderIndex;
  T(1).currentIndex = kNameIndex;
  uint16_t end = 1;
  ASSERT_EQ(Zet01::FirstOrLastRecNo(1, true, end), 1u);
  ASSERT_EQ(end, 0);
  T(1).currentRecord = 1;
  const uint32_t recno = Zet01::NextOrPriorRecNo(1, true, end);
  ASSERT_EQ(end, 0);
  ASSERT_EQ(recno, 2u);
  // The last record's bytes over record 2, as a delete's move writes them.
  MoveRecordInFile(path, header, length, 6, 2);
  ASSERT_EQ(Zet01::ReadRecord(1, recno), 0);
  EXPECT_EQ(ArticleOf(T(1), T(1).recordBuffer.data()).name, "N2");
  // The next read of that place reads the file as it is now.
  ASSERT_EQ(Zet01::ReadRecord(1, recno), 0);
  EXPECT_EQ(ArticleOf(T(1), T(1).recordBuffer.data()).name, "N6");
  EXPECT_EQ(Zet01::CloseTable(1), 0);
  ZetTable::SetOpenCount(0);
}

// A reader's trusted steps judge records from runs kept since the last
// judgement; a step after a long while (here on the walk's own clock) is
// judged again. The files' change stamps miss a write within the file
// system's clock tick of the change before them: when they were not
// settled at the judgement before, a writer may have come and gone unseen
// during the pause, and the walk lets go of what it kept and reads the
// file. Here such a writer (the stamps stay as they were) moves record 6
// over record 3 during the pause: the walk passes over record 3, which no
// longer holds its key. When the stamps were settled, stamps that stayed
// the same tell that nobody wrote, and the runs kept are served on (the
// hidden write shows that: record 3 comes from the run read before). The
// careful step after the pause reads the file itself, also when the
// records before were read in record order and brought a run read ahead
// (zet01_readers.h rule 8) from before the pause.
TEST_F(Zet01EditTest, AfterAPauseAReaderLetsGoOfItsRunsUnlessTheStampsWereSettled) {
  const std::string path = TempPath("P/ARTIKEL.DAT");
  uint32_t length = 0;
  uint64_t header = 0;
  ASSERT_NO_FATAL_FAILURE(MakeSixClosed(path, length, header));
  std::string before;
  {
    std::ifstream file(path, std::ios::binary);
    before.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  HoldReaderClockAndStamps();
  // Without runs kept (rule 9) the trusted steps read the file, and the
  // records read in record order bring a run read ahead (rule 8): the
  // careful step after the pause still reads the file as it is now.
  struct TCase {
    bool settled;
    bool cachedRuns;
    std::vector<std::string> given;
  };
  for (const TCase& c : {TCase{false, true, {"N1", "N2", "N4", "N5", "N6"}},
                         TCase{true, true, {"N1", "N2", "N3", "N4", "N5", "N6"}},
                         TCase{false, false, {"N1", "N2", "N4", "N5", "N6"}}}) {
    SCOPED_TRACE(std::string(c.settled ? "settled stamps" : "stamps not settled") +
                 (c.cachedRuns ? "" : ", no runs kept"));
    stampsSettled = c.settled;
    Zet01::SetRunCacheShare(Zet01::kRunCacheBytes);
    Zet01::SetCachedRuns(c.cachedRuns);
    readerNow = 1000000;
    const std::vector<std::string> given = ReaderWalkByName(path, [&](size_t count) {
      if (count != 2) return;
      MoveRecordInFile(path, header, length, 6, 3);
      readerNow += 2 * Zet01::kSettledTrustMicroseconds;
    });
    EXPECT_EQ(given, c.given);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << before;
  }
  Zet01::SetCachedRuns(true);
}

// How often a reader's walk by an index judges (rule 7 of zet01_readers.h;
// counted at its change stamps, on the walk's own clock) while the
// scheduler takes a time slice from it before every step. After stamps
// that were not settled each such gap is a pause, judged as a walk's start
// is: a writer may have come and gone unseen. After settled stamps the
// gaps add no judgement: the walk is judged at its start and at its end,
// and the steps between are trusted; only a caller's pause is judged
// before its step.
TEST_F(Zet01EditTest, AReadersWalkIsJudgedForItsPausesNotForTheSchedulersTimeSlices) {
  const std::string path = TempPath("S/ARTIKEL.DAT");
  uint32_t length = 0;
  uint64_t header = 0;
  ASSERT_NO_FATAL_FAILURE(MakeSixClosed(path, length, header));
  HoldReaderClockAndStamps();
  constexpr int64_t kTimeSlice = 3 * Zet01::kTrustedMicroseconds;
  struct TCase {
    bool settled;
    int64_t gap;  // before each step
    int judged;
  };
  // Six records: the first step, five steps on, one that finds the end.
  for (const TCase& c : {TCase{true, kTimeSlice, 2}, TCase{true, 0, 2}, TCase{false, kTimeSlice, 7},
                         TCase{true, 2 * Zet01::kSettledTrustMicroseconds, 8}}) {
    SCOPED_TRACE(std::string(c.settled ? "settled stamps" : "stamps not settled") + ", " +
                 std::to_string(c.gap) + " us before each step");
    stampsSettled = c.settled;
    readerNow = 1000000;
    judgements = 0;
    EXPECT_EQ(ReaderWalkByName(path, [&](size_t) { readerNow += c.gap; }),
              (std::vector<std::string>{"N1", "N2", "N3", "N4", "N5", "N6"}));
    EXPECT_EQ(judgements, c.judged);
  }
}

// Another program's delete of record 2 moves the last record (6) into its
// place and then writes the smaller count; until its index pages and the
// cut follow, the index still names the moved record at both places, the
// file still holds it at the old one, and no move is pending any more. A
// reader that opened before (its count still 6) walks an index whose keys
// the deleted and the moved record share (all amounts alike: the key is
// the record number), taking care since the writer holds the table: it
// gives the moved record at its new place, and passes over its old place,
// past the count the file holds now.
TEST_F(Zet01EditTest, AReadersWalkPassesOverAMovedRecordsOldPlaceOnceTheSmallerCountIsWritten) {
  const std::string name = "C/ARTIKEL.DAT";
  std::filesystem::create_directories(std::filesystem::path(TempPath(name)).parent_path());
  std::vector<Article> articles;
  for (int16_t i = 1; i <= 6; ++i) articles.push_back({0, i, "N" + std::to_string(i), 7});
  const int h = OpenWith(name, articles);
  ASSERT_GT(h, 0);
  const uint32_t length = T(h).recordLength;
  const uint64_t header = T(h).headerSize;
  const uint16_t version = T(h).version;
  Zet01::CloseTable(h);
  ZetTable::SetOpenCount(0);
  const std::string path = TempPath(name);
  platform::FileHandle writer = platform::kNoFile;
  ASSERT_EQ(platform::OpenFile(path, LOWFILES::kModeReadWriteDenyWrite, writer), 0);
  ASSERT_EQ(Zet01::OpenTable(1, 0, path, 0, kTableKey, ""), 0) << Common::LastErrorText().view();
  ZetTable::SetOpenCount(1);
  T(1).orderMode = ZetTable::kOrderIndex;
  T(1).currentIndex = kMengeIndex;
  uint16_t end = 1;
  std::vector<std::string> given;
  const auto give = [&](uint32_t recno) {
    ASSERT_EQ(Zet01::ReadRecord(1, recno), 0);
    T(1).currentRecord = recno;
    given.push_back(ArticleOf(T(1), T(1).recordBuffer.data()).name);
  };
  uint32_t recno = Zet01::FirstOrLastRecNo(1, true, end);
  ASSERT_EQ(end, 0);
  ASSERT_EQ(recno, 1u);
  give(recno);
  {
    // The delete as far as its smaller count: the last record's bytes over
    // record 2, then the count 5; the index and the file's length as they were.
    MoveRecordInFile(path, header, length, 6, 2);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    uint8_t count[4];
    bytes::PutI32(count, 5);
    file.seekp(std::streamoff(Zet00::RecordCountPosition(version)));
    file.write(reinterpret_cast<const char*>(count), sizeof count);
  }
  for (recno = Zet01::NextOrPriorRecNo(1, true, end); end == 0 && given.size() < 12;
       recno = Zet01::NextOrPriorRecNo(1, true, end))
    give(recno);
  EXPECT_EQ(given, (std::vector<std::string>{"N1", "N6", "N3", "N4", "N5"}));
  EXPECT_EQ(Zet01::CloseTable(1), 0);
  ZetTable::SetOpenCount(0);
  platform::CloseFile(writer);
}

// A reader's walk by record order beside another program's delete of
// record 4, which moves the last record (6) into its place and writes the
// smaller count (its cut of the file follows later): the walk meets the
// moved record at its new place and never again at its old one, past the
// count the file holds now. The writer holds the table all along (the
// reader reads record by record) and the delete falls between two reads,
// or nobody holds it when the walk begins and the delete came before its
// first read (the reader reads a run of records ahead).
TEST_F(Zet01EditTest, AReadersWalkByRecordOrderMeetsARecordADeleteMovedOnce) {
  for (const bool writerHolds : {true, false}) {
    SCOPED_TRACE(writerHolds ? "a writer holds the table" : "nobody holds the table");
    const std::string path = TempPath(writerHolds ? "RW/ARTIKEL.DAT" : "RN/ARTIKEL.DAT");
    uint32_t length = 0;
    uint64_t header = 0;
    ASSERT_NO_FATAL_FAILURE(MakeSixClosed(path, length, header));
    platform::FileHandle writer = platform::kNoFile;
    if (writerHolds) {
      ASSERT_EQ(platform::OpenFile(path, LOWFILES::kModeReadWriteDenyWrite, writer), 0);
    }
    ASSERT_EQ(Zet01::OpenTable(1, 0, path, 0, kTableKey, ""), 0) << Common::LastErrorText().view();
    ZetTable::SetOpenCount(1);
    const auto deleteFourth = [&] {
      MoveRecordInFile(path, header, length, 6, 4);
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      uint8_t count[4];
      bytes::PutI32(count, 5);
      file.seekp(std::streamoff(Zet00::RecordCountPosition(T(1).version)));
      file.write(reinterpret_cast<const char*>(count), sizeof count);
    };
    if (!writerHolds) deleteFourth();
    std::vector<std::string> given;
    uint16_t end = 0;
    for (uint32_t recno = Zet01::FirstOrLastRecNo(1, true, end); end == 0 && given.size() < 12;
         recno = Zet01::NextOrPriorRecNo(1, true, end)) {
      if (Zet01::ReadRecord(1, recno) != 0) break;
      T(1).currentRecord = recno;
      given.push_back(ArticleOf(T(1), T(1).recordBuffer.data()).name);
      if (writerHolds && given.size() == 3) deleteFourth();
    }
    EXPECT_EQ(given, (std::vector<std::string>{"N1", "N2", "N3", "N6", "N5"}));
    EXPECT_EQ(Zet01::CloseTable(1), 0);
    ZetTable::SetOpenCount(0);
    if (writer != platform::kNoFile) platform::CloseFile(writer);
  }
}

// A machine that stops while a bulk run writes its records in place may
// keep one page's part of a record and lose the other's: the run's journal
// names both forms, and the next open with rights puts the old one back.
// Until then a reader (no rights) must not take the mix for a record: its
// reads are refused with the text that says so, and after that open they
// read the record as it was.
TEST_F(Zet01EditTest, AReaderRefusesARecordTornInARunsWriteUntilAnOpenWithRightsPutsItBack) {
  namespace fs = std::filesystem;
  const fs::path dir = TempPath("T");
  fs::create_directories(dir);
  const std::string path = (dir / "ARTIKEL.DAT").string();
  int h = OpenArticles(CreateArticles(path));
  ASSERT_GT(h, 0);
  for (const Article& a : Numbered(400)) ASSERT_EQ(Append(h, a, false), 0);
  ASSERT_EQ(Zet01::FlushTable(h, true), 0);
  // A record that the page boundary cuts within its name or amount: the
  // run below changes both parts of it.
  const uint32_t length = T(h).recordLength;
  const uint64_t headerSize = T(h).headerSize;
  const uint64_t from = T(h).FieldOffset(kName) + 1, to = T(h).FieldOffset(kMenge) + 2;
  uint32_t torn = 0;
  uint64_t boundary = 0;
  for (uint32_t r = 1; r <= 400 && torn == 0; ++r) {
    const uint64_t at = headerSize + uint64_t(r - 1) * length;
    const uint64_t page = (at / platform::kTearPage + 1) * platform::kTearPage;
    if (page > at + from && page < at + to) {
      torn = r;
      boundary = page;
    }
  }
  ASSERT_NE(torn, 0u);
  CloseArticles(h);
  const fs::path base = TempPath("TB");
  fs::create_directories(base);
  for (const auto& e : fs::directory_iterator(dir)) fs::copy_file(e.path(), base / e.path().filename());

  platform::StartJournal();
  h = OpenArticles(path);
  ASSERT_GT(h, 0);
  {
    Zet01::TBulkRun run(h);
    for (uint32_t r = 1; r <= 400; ++r)
      ASSERT_EQ(Update(h, r, {0, int16_t(r * 10), "Ersetzt" + std::string(12, char('a' + r % 26)), 7}, false), 0);
    ASSERT_EQ(run.End(), 0);
  }
  const std::vector<platform::JournalEntry> journal = platform::StopJournal();
  CloseArticles(h);
  // The state the stop leaves: every change up to the write that takes in
  // the torn record, and of that write the part before the boundary.
  const std::string table = fs::canonical(dir / "ARTIKEL.DAT").string();
  const fs::path into = TempPath("TL");
  fs::create_directories(into);
  for (const auto& e : fs::directory_iterator(base)) fs::copy_file(e.path(), into / e.path().filename());
  const auto local = [&](const std::string& p) { return into / fs::path(p).lexically_relative(fs::canonical(dir)); };
  bool cut = false;
  for (const platform::JournalEntry& e : journal) {
    using Kind = platform::JournalEntry::Kind;
    if (e.kind == Kind::Truncate) {
      std::ofstream(local(e.path), std::ios::binary | std::ios::app).close();
      fs::resize_file(local(e.path), e.position);
    } else if (e.kind == Kind::Rename) {
      fs::rename(local(e.path), local(e.target));
    } else if (e.kind == Kind::Delete) {
      fs::remove(local(e.path));
    } else if (e.kind == Kind::Write) {
      size_t size = e.data.size();
      cut = e.path == table && e.position < boundary && e.position + size > boundary;
      if (cut) size = size_t(boundary - e.position);
      if (!fs::exists(local(e.path))) std::ofstream(local(e.path), std::ios::binary).close();
      std::fstream f(local(e.path), std::ios::binary | std::ios::in | std::ios::out);
      f.seekp(std::streamoff(e.position));
      f.write(reinterpret_cast<const char*>(e.data.data()), std::streamsize(size));
      if (cut) break;
    }
  }
  ASSERT_TRUE(cut) << "no write of the run took in the torn record";

  const std::string lossPath = (into / "ARTIKEL.DAT").string();
  ASSERT_EQ(Zet01::OpenTable(1, 0, lossPath, 0, kTableKey, ""), 0) << Common::LastErrorText().view();
  ZetTable::SetOpenCount(1);
  for (const uint32_t recno : {1u, torn}) {
    EXPECT_NE(Zet01::ReadRecord(1, recno), 0) << recno;
    EXPECT_NE(Common::LastErrorText().view().find(Zet01::kRecordToRepairText), std::string_view::npos)
        << Common::LastErrorText().view();
  }
  EXPECT_EQ(Zet01::CloseTable(1), 0);
  ZetTable::SetOpenCount(0);
  // The open with rights puts the old form back; the reader reads it.
  h = OpenArticles(lossPath);
  ASSERT_GT(h, 0);
  CloseArticles(h);
  ASSERT_EQ(Zet01::OpenTable(1, 0, lossPath, 0, kTableKey, ""), 0) << Common::LastErrorText().view();
  ZetTable::SetOpenCount(1);
  ASSERT_EQ(Zet01::ReadRecord(1, torn), 0);
  EXPECT_EQ(ArticleOf(T(1), T(1).recordBuffer.data()).name, "N" + std::to_string(torn));
  EXPECT_EQ(Zet01::CloseTable(1), 0);
  ZetTable::SetOpenCount(0);
}

// A reader remembers an index it found in doubt with nobody holding the
// table (a stopped run's leftover): a writer that takes the table over has
// not yet marked the stale keys as being rebuilt, and its index looks like
// one it changes key by key. So, beside a writer, the walk is cut short
// until the file says otherwise; once the index reads whole the memory
// goes, and a walk beside the writer goes on. The writer here takes no
// opening byte (as a program that knows nothing of it).
TEST_F(Zet01EditTest, AReaderRemembersAnIndexItFoundInDoubtUntilItsFileSaysOtherwise) {
  const std::string path = TempPath("D/ARTIKEL.DAT");
  uint32_t length = 0;
  uint64_t header = 0;
  ASSERT_NO_FATAL_FAILURE(MakeSixClosed(path, length, header));
  const std::string index = TempPath("D/NAMEN.IND");
  const auto putMark = [&](int32_t count) {
    std::fstream file(index, std::ios::in | std::ios::out | std::ios::binary);
    uint8_t raw[4];
    bytes::PutI32(raw, count);
    file.seekp(std::streamoff(BTREES::kUserHeaderOffset + ZetTable::kIdxRecordCount));
    file.write(reinterpret_cast<const char*>(raw), sizeof raw);
  };
  ASSERT_EQ(Zet01::OpenTable(1, 0, path, 0, kTableKey, ""), 0) << Common::LastErrorText().view();
  ZetTable::SetOpenCount(1);
  T(1).orderMode = ZetTable::kOrderIndex;
  T(1).currentIndex = kNameIndex;
  const auto walk = [&](std::string& why) {
    size_t given = 0;
    uint16_t end = 0;
    for (Zet01::FirstOrLastRecNo(1, true, end); end == 0 && given < 12; Zet01::NextOrPriorRecNo(1, true, end))
      ++given;
    why = Zet01::WalkCutShort() ? std::string(Common::LastErrorText().view()) : std::string();
    return given;
  };
  platform::FileHandle writer = platform::kNoFile;
  std::string why;
  putMark(Zet00::kUnsettledCount);
  EXPECT_EQ(walk(why), 0u);
  EXPECT_NE(why.find(Zet01::kIndexToRebuildText), std::string::npos) << why;
  // A writer takes the table; the file still says what the stopped run left.
  ASSERT_EQ(platform::OpenFile(path, LOWFILES::kModeReadWriteDenyWrite, writer), 0);
  EXPECT_EQ(walk(why), 0u);
  EXPECT_NE(why.find(Zet01::kChangedElsewhereText), std::string::npos) << why;
  // The index reads whole (its count) while nobody holds the table: the
  // memory goes, and a change under way beside the writer is walked.
  platform::CloseFile(writer);
  putMark(6);
  EXPECT_EQ(walk(why), 6u) << why;
  ASSERT_EQ(platform::OpenFile(path, LOWFILES::kModeReadWriteDenyWrite, writer), 0);
  putMark(Zet00::kUnsettledCount);
  EXPECT_EQ(walk(why), 6u) << why;
  platform::CloseFile(writer);
  EXPECT_EQ(Zet01::CloseTable(1), 0);
  ZetTable::SetOpenCount(0);
}

// A would-be writer whose open another program's writing refuses takes no
// opening byte on its way (zet01_readers.h rule 10): readers beside the
// writer would take it for the writer's, still opening, and refuse their
// walks over an index it changes. An open nobody refuses holds the byte
// from before it takes the table file.
TEST_F(Zet01EditTest, AnOpenThatAWriterRefusesTakesNoOpeningByte) {
  const std::string path = TempPath("O/ARTIKEL.DAT");
  uint32_t length = 0;
  uint64_t header = 0;
  ASSERT_NO_FATAL_FAILURE(MakeSixClosed(path, length, header));
  static bool s_opening;
  Zet01::BeforeTableFileOpen = [](std::string_view at) { s_opening = platform::FileBeingOpened(at); };
  for (const bool writerHolds : {true, false}) {
    SCOPED_TRACE(writerHolds ? "a writer holds the table" : "nobody holds the table");
    platform::FileHandle writer = platform::kNoFile;
    if (writerHolds) {
      ASSERT_EQ(platform::OpenFile(path, LOWFILES::kModeReadWriteDenyWrite, writer), 0);
    }
    s_opening = !writerHolds;
    const int opened = Zet01::OpenTable(1, ZetTable::kRightsMask, path, 0, kTableKey, "");
    EXPECT_EQ(s_opening, !writerHolds);
    if (writerHolds) {
      EXPECT_NE(opened, 0);
      platform::CloseFile(writer);
    } else {
      ASSERT_EQ(opened, 0) << Common::LastErrorText().view();
      ZetTable::SetOpenCount(1);
      EXPECT_EQ(Zet01::CloseTable(1), 0);
      ZetTable::SetOpenCount(0);
    }
  }
  Zet01::BeforeTableFileOpen = nullptr;
}

// A reader's step by an index reads the index's pages one after another
// while another program may write them: a page above read before the
// writer split a page below, and that page read after it, show a tree
// without the keys the split moved to the new page. Here the file takes
// the writer's new pages (appends whose keys split a leaf in the middle)
// at each page read of the reader's walk in turn, from a writer that holds
// the table open all along, that opens it just then, or that opens, writes
// and closes it just then, after the walk found no writer at its start and
// trusts the pages it keeps. Every walk
// gives every record that was there before, once, or is cut short with
// the text that another program changes the table; never fewer records
// with the end.
TEST_F(Zet01EditTest, AReadersWalkByAnIndexMissesNoKeyWhenPagesChangeBetweenItsReads) {
  constexpr int kBefore = 60;
  TGrownIndex grown;
  ASSERT_NO_FATAL_FAILURE(GrowNameIndex(kBefore, grown));
  const std::string &path = grown.path, &index = grown.index, &old = grown.old;
  static std::string s_new;
  static std::string s_index;
  static int s_readsLeft;
  s_new = grown.grown;
  s_index = index;
  static std::string s_table;
  static platform::FileHandle s_writer;
  static bool s_writerGoes;
  s_table = path;
  int cut = 0, walks = 0;
  // The writer holds the table open to write all along, as a program that
  // changes it does, or opens it as its pages arrive (and, in the third
  // round, closes it again at once), in the middle of a walk that found no
  // writer at its start and trusts the pages it keeps.
  enum TWriter { kAllAlong, kComes, kComesAndGoes };
  for (const TWriter writer : {kAllAlong, kComes, kComesAndGoes}) {
    const bool writerAllAlong = writer == kAllAlong;
    s_writerGoes = writer == kComesAndGoes;
    s_writer = platform::kNoFile;
    if (writerAllAlong) {
      ASSERT_EQ(platform::OpenFile(path, LOWFILES::kModeReadWriteDenyWrite, s_writer), 0);
    }
    for (int k = 1; k <= 400; k += 3) {
      SCOPED_TRACE(std::string(writerAllAlong ? "writer all along, "
                               : s_writerGoes ? "writer comes and goes with its pages, "
                                              : "writer comes with its pages, ") +
                   "the writer's pages arrive before page read " + std::to_string(k));
      std::ofstream(index, std::ios::binary | std::ios::trunc) << old;
      ASSERT_EQ(Zet01::OpenTable(1, 0, path, 0, kTableKey, ""), 0) << Common::LastErrorText().view();
      ZetTable::SetOpenCount(1);
      T(1).orderMode = ZetTable::kOrderIndex;
      T(1).currentIndex = kNameIndex;
      s_readsLeft = k;
      BTREES::AfterRead = [](BTREES::PTree, uint64_t, const uint8_t*, size_t) {
        if (--s_readsLeft != 0) return;
        if (s_writer == platform::kNoFile) {
          EXPECT_EQ(platform::OpenFile(s_table, LOWFILES::kModeReadWriteDenyWrite, s_writer), 0);
        }
        std::ofstream(s_index, std::ios::binary | std::ios::trunc) << s_new;
        if (s_writerGoes) {
          platform::CloseFile(s_writer);
          s_writer = platform::kNoFile;
        }
      };
      std::map<std::string, int> given;
      uint16_t end = 0;
      int steps = 0;
      for (uint32_t recno = Zet01::FirstOrLastRecNo(1, true, end); end == 0 && ++steps < 4 * kBefore;
           recno = Zet01::NextOrPriorRecNo(1, true, end)) {
        ASSERT_EQ(Zet01::ReadRecord(1, recno), 0);
        T(1).currentRecord = recno;
        ++given[ArticleOf(T(1), T(1).recordBuffer.data()).name];
      }
      BTREES::AfterRead = nullptr;
      const bool cutShort = Zet01::WalkCutShort();
      ++walks;
      if (cutShort) {
        ++cut;
        EXPECT_NE(std::string(Common::LastErrorText().view()).find("anderes Programm"), std::string::npos);
      }
      for (const auto& [n, times] : given) EXPECT_EQ(times, 1) << n;
      int missing = 0;
      for (const Article& a : Numbered(kBefore))
        if (!given.count(a.name)) ++missing;
      if (!cutShort) {
        EXPECT_EQ(missing, 0) << "records left out by a walk that ended normally";
      }
      EXPECT_EQ(Zet01::CloseTable(1), 0);
      ZetTable::SetOpenCount(0);
      if (!writerAllAlong && s_writer != platform::kNoFile) {
        platform::CloseFile(s_writer);
        s_writer = platform::kNoFile;
      }
      if (s_readsLeft > 0) break;  // the walk ended before the pages changed
    }
    if (s_writer != platform::kNoFile) platform::CloseFile(s_writer);
  }
  std::printf("%d walks, %d cut short\n", walks, cut);
}

// A reader's walk by an index with each read of it failing once in turn,
// as a read that meets a writer's write in flight: it gives every record
// once, or is cut short with the text that another program changes the
// table. A record whose read failed while the step judged its key is never
// passed over as one whose key was left behind by a walk that then ends as
// if whole.
TEST_F(Zet01EditTest, AReadersWalkByAnIndexWhoseReadFailsOnceLeavesOutNoRecord) {
  constexpr int kBefore = 30;
  const int h = OpenWith("ARTIKEL.DAT", Numbered(kBefore));
  ASSERT_GT(h, 0);
  Zet01::CloseTable(h);
  ZetTable::SetOpenCount(0);
  for (int nth = 1; nth <= 3 * kBefore; ++nth) {
    SCOPED_TRACE("read " + std::to_string(nth) + " of the walk fails");
    ASSERT_EQ(Zet01::OpenTable(1, 0, TempPath("ARTIKEL.DAT"), 0, kTableKey, ""), 0) << Common::LastErrorText().view();
    ZetTable::SetOpenCount(1);
    T(1).orderMode = ZetTable::kOrderIndex;
    T(1).currentIndex = kNameIndex;
    Common::ResetLastError();
    platform::InjectFileFault(platform::FileOp::Read, nth, 5);
    std::map<std::string, int> given;
    uint16_t end = 0;
    int steps = 0;
    bool unread = false;
    for (uint32_t recno = Zet01::FirstOrLastRecNo(1, true, end); end == 0 && ++steps < 4 * kBefore;
         recno = Zet01::NextOrPriorRecNo(1, true, end)) {
      unread = Zet01::ReadRecord(1, recno) != 0;
      if (unread) break;
      T(1).currentRecord = recno;
      ++given[ArticleOf(T(1), T(1).recordBuffer.data()).name];
    }
    platform::ResetFileFaults();
    for (const auto& [n, times] : given) EXPECT_EQ(times, 1) << n;
    if (Zet01::WalkCutShort()) {
      EXPECT_NE(std::string(Common::LastErrorText().view()).find("anderes Programm"), std::string::npos);
    } else if (!unread) {
      EXPECT_EQ(given.size(), size_t(kBefore)) << "records left out by a walk that ended normally";
    }
    EXPECT_EQ(Zet01::CloseTable(1), 0);
    ZetTable::SetOpenCount(0);
  }
}

// A reader's step whose tries never agree and whose last try failed read
// pages a writer was changing, or pages that are damaged. Which it was
// tells the files' change stamps and the writer found since the walk's
// judgement, not whether a writer holds the table at the end of the step:
// a writer that wrote the pages and closed the table has gone by then. Its
// pages cut the walk short with the text that another program changes the
// table; damaged pages that nobody changed cut it short with the damage
// (95 with the index file), never ending it as if whole.
// The writer here writes the index as a step reads it: after each page
// read, every other page is one it is still writing.
TEST_F(Zet01EditTest, AReadersFailedStepIsTheOtherProgramsWhenItsWriterLeftAndDamageOnlyWhenNothingChanged) {
  constexpr int kBefore = 60;
  TGrownIndex grown;
  ASSERT_NO_FATAL_FAILURE(GrowNameIndex(kBefore, grown));
  const std::string &path = grown.path, &index = grown.index, &old = grown.old;
  static std::string s_new, s_index, s_table;
  static platform::FileHandle s_writer;
  static bool s_armed;
  s_new = grown.grown;
  s_index = index;
  s_table = path;
  // The pages as the writer leaves them after the reader read the page at
  // read (of size bytes): every page but the header and that one unwritten.
  BTREES::TAfterReadProc writeBesideTheReader = [](BTREES::PTree, uint64_t read, const uint8_t*, size_t size) {
    if (!s_armed) return;
    if (s_writer == platform::kNoFile) {
      EXPECT_EQ(platform::OpenFile(s_table, LOWFILES::kModeReadWriteDenyWrite, s_writer), 0);
    }
    std::string pages = s_new;
    for (size_t at = size; at + size <= pages.size(); at += size)
      if (at != read) std::fill_n(pages.begin() + std::ptrdiff_t(at), size, '\xFF');
    std::ofstream(s_index, std::ios::binary | std::ios::trunc) << pages;
    platform::CloseFile(s_writer);
    s_writer = platform::kNoFile;
  };
  enum TCase { kWriterComesAndGoes, kWriterFoundAtTheStartLeaves, kDamagedNobodyWrites };
  for (const TCase c : {kWriterComesAndGoes, kWriterFoundAtTheStartLeaves, kDamagedNobodyWrites}) {
    SCOPED_TRACE(c == kWriterComesAndGoes            ? "a writer comes, writes and goes during the first step"
                 : c == kWriterFoundAtTheStartLeaves ? "a writer found at the walk's start writes and goes"
                                                     : "a damaged page, no writer");
    std::string start = old;
    if (c == kDamagedNobodyWrites) {
      const size_t page = size_t(Zet00::kMinIndexPageSize);
      for (size_t at = 2 * page; at + page <= start.size(); at += page)
        std::fill_n(start.begin() + std::ptrdiff_t(at), page, '\xFF');
    }
    std::ofstream(index, std::ios::binary | std::ios::trunc) << start;
    s_writer = platform::kNoFile;
    if (c == kWriterFoundAtTheStartLeaves) {
      ASSERT_EQ(platform::OpenFile(path, LOWFILES::kModeReadWriteDenyWrite, s_writer), 0);
    }
    ASSERT_EQ(Zet01::OpenTable(1, 0, path, 0, kTableKey, ""), 0) << Common::LastErrorText().view();
    ZetTable::SetOpenCount(1);
    T(1).orderMode = ZetTable::kOrderIndex;
    T(1).currentIndex = kNameIndex;
    ShortStr dropped;
    Common::ReadLastError(dropped);
    // The writer writes from the walk's first step on, or (found at the
    // start) from its eleventh.
    s_armed = c == kWriterComesAndGoes;
    BTREES::AfterRead = writeBesideTheReader;
    int given = 0;
    uint16_t end = 0;
    for (uint32_t recno = Zet01::FirstOrLastRecNo(1, true, end); end == 0 && given < 4 * kBefore;
         recno = Zet01::NextOrPriorRecNo(1, true, end)) {
      ASSERT_EQ(Zet01::ReadRecord(1, recno), 0);
      T(1).currentRecord = recno;
      if (++given == 10 && c == kWriterFoundAtTheStartLeaves) s_armed = true;
    }
    BTREES::AfterRead = nullptr;
    s_armed = false;
    if (s_writer != platform::kNoFile) platform::CloseFile(s_writer);
    EXPECT_NE(end, 0);
    EXPECT_LT(given, kBefore);
    if (c == kDamagedNobodyWrites) {
      // Damage is an error, not the end: the walk is cut short with it.
      EXPECT_TRUE(Zet01::WalkCutShort());
      EXPECT_EQ(Common::LastError(), -int32_t(Zet00::kErrIndexDamaged)) << Common::LastErrorText().view();
    } else {
      EXPECT_TRUE(Zet01::WalkCutShort());
      EXPECT_EQ(Common::LastError(), -int32_t(Common::kErrRead));
      EXPECT_NE(Common::LastErrorText().view().find(Zet01::kChangedElsewhereText), std::string_view::npos)
          << Common::LastErrorText().view();
    }
    EXPECT_EQ(Zet01::CloseTable(1), 0);
    ZetTable::SetOpenCount(0);
  }
}

// Confirmed appends, updates and deletes of a table with several indexes,
// syncs on, search no directory: whether an index keeps a journal of its
// own is known from the open on, not looked up at each flush.
TEST_F(Zet01EditTest, ConfirmedChangesSearchNoDirectory) {
  const int h = OpenWith("ARTIKEL.DAT", Numbered(20));
  ASSERT_TRUE(LOWFILES::SyncWrites());
  ASSERT_NE(Zet00::IndexDescriptor(h, kNameIndex), nullptr);
  const uint64_t before = platform::SearchesBegun();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Append(h, {0, int16_t(500 + i), "neu" + std::to_string(i), 1}), 0);
  ASSERT_EQ(Update(h, 3, {0, 777, "anders", 2}), 0);
  ASSERT_EQ(Delete(h, 5), 0);
  EXPECT_EQ(platform::SearchesBegun() - before, 0u);
  CloseArticles(h);
}

// A confirmed append of a table with indexes, syncs on, syncs the table
// file once and reads nothing: the count the file holds is known from the
// flush before (no other program writes the table), and the index pages
// stay in memory across flushes.
TEST_F(Zet01EditTest, ConfirmedAppendsSyncOnceEachAndReadNothing) {
  const int h = OpenWith("ARTIKEL.DAT", Numbered(20));
  ASSERT_TRUE(LOWFILES::SyncWrites());
  uint64_t reads = 0, syncs = 0;
  for (int i = 0; i < 10; ++i) {
    T(h).recordBuffer.assign(T(h).recordLength, 0);
    PutArticle(h, {0, int16_t(500 + i), "Neu\xE4" + std::to_string(i), 1});
    ASSERT_EQ(Zet01::AssignAutoNumber(h), 0);
    const uint64_t readsBefore = LOWFILES::ReadsMade(), syncsBefore = LOWFILES::SyncsMade();
    ASSERT_EQ(Zet01::AppendRecord(h, true, 0), 0);
    reads += LOWFILES::ReadsMade() - readsBefore;
    syncs += LOWFILES::SyncsMade() - syncsBefore;
  }
  EXPECT_EQ(reads, 0u);
  EXPECT_EQ(syncs, 10u);
  ExpectIndexesAgree(h);
  CloseArticles(h);
  const int again = OpenArticles(TempPath("ARTIKEL.DAT"));
  ASSERT_GT(again, 0);
  EXPECT_EQ(ScanArticles(again).size(), 30u);
  ExpectIndexesAgree(again);
  CloseArticles(again);
}

// Confirmed appends, syncs on, grow the table file in steps of zeros: the
// appends within a step leave its size alone (their syncs write data only),
// no record is read behind the count, and the close leaves the exact size;
// with the steps off, or while another open reads the file (its count may
// lie above the writer's after deletes), each append grows the file by its
// record.
TEST_F(Zet01EditTest, ConfirmedAppendsGrowTheFileInStepsAndTheCloseLeavesItsExactSize) {
  enum TCase { kSteps, kRecordByRecord, kBesideAReader };
  for (const TCase c : {kSteps, kRecordByRecord, kBesideAReader}) {
    SCOPED_TRACE(c == kSteps ? "steps" : c == kRecordByRecord ? "record by record" : "beside a reader");
    const bool steps = c == kSteps;
    ClearTempDir();
    Zet01::SetGrowInSteps(c != kRecordByRecord);
    const std::string path = TempPath("ARTIKEL.DAT");
    CloseArticles(OpenWith("ARTIKEL.DAT", Numbered(20)));
    const int h = OpenArticles(path);
    ASSERT_GT(h, 0);
    platform::FileHandle reader = platform::kNoFile;
    if (c == kBesideAReader) {
      ASSERT_EQ(platform::OpenFile(path, LOWFILES::kModeReadShared, reader), 0);
    }
    ASSERT_TRUE(LOWFILES::SyncWrites());
    EXPECT_EQ(FileSize(path), RecordsEnd(h));
    ASSERT_EQ(Append(h, {0, 500, "Erst\xE4", 1}), 0);
    const uint64_t grown = FileSize(path);
    if (steps) {
      EXPECT_GE(grown, RecordsEnd(h) + 61440);
      EXPECT_LE(grown, RecordsEnd(h) + 65535);
      EXPECT_EQ(grown % 4096, 0u);
    } else {
      EXPECT_EQ(grown, RecordsEnd(h));
    }
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(Append(h, {0, int16_t(501 + i), i % 3 == 0 ? "" : "neu" + std::to_string(i), 2}), 0);
      EXPECT_EQ(FileSize(path), steps ? grown : RecordsEnd(h)) << "append " << i;
    }
    // Behind the count there is no record, zeros or not.
    EXPECT_NE(Zet01::ReadRecord(h, uint32_t(T(h).recordCount) + 1), 0);
    EXPECT_EQ(ScanArticles(h).size(), 31u);
    const uint64_t exact = RecordsEnd(h);
    CloseArticles(h);
    if (reader != platform::kNoFile) platform::CloseFile(reader);
    EXPECT_EQ(FileSize(path), exact);
    const int again = OpenArticles(path);
    ASSERT_GT(again, 0);
    const std::vector<Article> records = ScanArticles(again);
    ASSERT_EQ(records.size(), 31u);
    EXPECT_EQ(records.back().code, 510);
    ExpectIndexesAgree(again);
    CloseArticles(again);
  }
  Zet01::SetGrowInSteps(true);
}

// Behind zeros the open cannot tell a count ahead of its records: a count
// written straight after appends without flush (as a full-text add does)
// goes out only after a sync that covers their records.
TEST_F(Zet01EditTest, ACountWrittenBesideZerosFollowsASyncOfItsRecords) {
  const int h = OpenWith("ARTIKEL.DAT", Numbered(20));
  ASSERT_GT(T(h).grownTo, RecordsEnd(h));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Append(h, {0, int16_t(600 + i), "ohne", 1}, false), 0);
  const std::string file = std::filesystem::canonical(TempPath("ARTIKEL.DAT")).string();
  const uint64_t countAt = Zet00::RecordCountPosition(T(h).version);
  platform::StartJournal();
  ASSERT_EQ(Zet01::WriteRecordCount(h), 0);
  const std::vector<platform::JournalEntry> journal = platform::StopJournal();
  bool records = false, synced = false, count = false;
  for (const platform::JournalEntry& e : journal) {
    if (e.path != file) continue;
    if (e.kind == platform::JournalEntry::Kind::Write && e.position == countAt) {
      count = true;
      EXPECT_TRUE(records && synced) << "the count went out before its records were synced";
    } else if (e.kind == platform::JournalEntry::Kind::Write) {
      records = true;
    } else if (e.kind == platform::JournalEntry::Kind::Sync) {
      synced = records;
    }
  }
  EXPECT_TRUE(count);
  CloseArticles(h);
}

// A writer killed after confirmed appends leaves zeros behind its records:
// a reader opened meanwhile in another program sees each confirmed append
// and no record more, the table opens after the kill with exactly the
// confirmed records, and its close leaves the exact size.
TEST_F(Zet01EditTest, ConfirmedAppendsBesideAReaderAndAKillLeaveExactlyTheConfirmedRecords) {
  for (const int appends : {1, 7, 40}) {
    SCOPED_TRACE(std::to_string(appends) + " appends");
    ClearTempDir();
    const std::string path = TempPath("ARTIKEL.DAT");
    {
      const int h = OpenWith("ARTIKEL.DAT", Numbered(20));
      CloseArticles(h);
    }
    const uint64_t before = FileSize(path);
    int toWriter[2], fromWriter[2];
    ASSERT_EQ(pipe(toWriter), 0);
    ASSERT_EQ(pipe(fromWriter), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      close(toWriter[1]);
      close(fromWriter[0]);
      const int h = OpenArticles(path);
      if (h == 0) _exit(3);
      char go = 0;
      for (int i = 0; i < appends; ++i) {
        if (Append(h, {0, int16_t(700 + i), "Neu\xF6" + std::to_string(i), 3}) != 0) _exit(4);
        if (write(fromWriter[1], &go, 1) != 1 || read(toWriter[0], &go, 1) != 1) _exit(5);
      }
      raise(SIGKILL);
    }
    close(toWriter[0]);
    close(fromWriter[1]);
    uint64_t grown = 0;
    for (int i = 0; i < appends; ++i) {
      char go = 0;
      ASSERT_EQ(read(fromWriter[0], &go, 1), 1);
      // One step takes in every append of the writer.
      if (i == 0) grown = FileSize(path);
      EXPECT_GT(grown, before + 61440);
      EXPECT_EQ(FileSize(path), grown) << "append " << i;
      ASSERT_EQ(Zet01::OpenTable(1, 0, path, 0, kTableKey, ""), 0) << Common::LastErrorText().view();
      ZetTable::SetOpenCount(1);
      const std::vector<Article> seen = ScanArticles(1);
      ASSERT_EQ(seen.size(), size_t(21 + i));
      EXPECT_EQ(seen.back().code, 700 + i);
      EXPECT_EQ(seen.back().name, "Neu\xF6" + std::to_string(i));
      EXPECT_EQ(Zet01::CloseTable(1), 0);
      ZetTable::SetOpenCount(0);
      ASSERT_EQ(write(toWriter[1], &go, 1), 1);
    }
    close(toWriter[1]);
    close(fromWriter[0]);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped with " << WEXITSTATUS(status);
    const int h = OpenArticles(path);
    ASSERT_GT(h, 0) << Common::LastErrorText().view();
    EXPECT_GT(FileSize(path), RecordsEnd(h)) << "the kill left the step's zeros";
    const std::vector<Article> records = ScanArticles(h);
    ASSERT_EQ(records.size(), size_t(20 + appends));
    for (int i = 0; i < appends; ++i) EXPECT_EQ(records[size_t(20 + i)].code, 700 + i);
    EXPECT_NE(Zet01::ReadRecord(h, uint32_t(T(h).recordCount) + 1), 0);
    ExpectIndexesAgree(h);
    const uint64_t exact = RecordsEnd(h);
    CloseArticles(h);
    EXPECT_EQ(FileSize(path), exact);
  }
}

// Random appends, updates and deletes (names of mixed case, umlauts, empty
// ones), confirmed or not, some in bulk runs, under a page cache of a few
// pages (dirty index pages move into it and out again) and a large one:
// the file's count taken from what this process knows, and the index pages
// written back without a look through clean cached pages, make the same
// writes and syncs in the same order as the plain path, and leave the same
// files and reads.
TEST_F(Zet01EditTest, ConfirmedChangesWriteAndSyncAsThePlainPath) {
  for (const size_t budget : {size_t(3) * Zet00::IndexPageSize(), BTREES::kDefaultCacheBudget}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    using TWrite = std::tuple<int, std::string, uint64_t, std::vector<uint8_t>>;
    auto run = [&](bool plain, std::vector<TWrite>& journal, std::vector<std::vector<Article>>& reads) {
      Zet01::SetPlainCountCheck(plain);
      BTREES::SetPlainCacheWriteBack(plain);
      ASSERT_EQ(BTREES::SetCacheBudget(budget), 0);
      const std::string dir = TempPath((plain ? "plain" : "fast") + std::to_string(budget));
      std::mt19937 rng(4711);
      int16_t code = 1;
      int h = RandomArticlesIn(dir, rng, code, 120, 9);
      ASSERT_FALSE(HasFailure());
      platform::StartJournal();
      for (int step = 0; step < 500; ++step) {
        ASSERT_NO_FATAL_FAILURE(RandomChange(h, rng, code, false));
        if (step % 50 == 0) reads.push_back(ScanArticles(h));
      }
      // Names within the table's folder; a guard's bytes name its table
      // file's identity, which differs between the two folders: their
      // length is compared.
      for (const platform::JournalEntry& e : platform::StopJournal()) {
        const std::string name = e.path == dir ? "." : std::filesystem::path(e.path).filename().string();
        const bool guard = name.ends_with(".$$W");
        journal.emplace_back(int(e.kind), name, e.position, guard ? std::vector<uint8_t>(e.data.size()) : e.data);
      }
      ExpectIndexesAgree(h);
      reads.push_back(ScanArticles(h));
      CloseArticles(h);
      h = OpenArticles(dir + "/ARTIKEL.DAT");
      ASSERT_GT(h, 0);
      ExpectIndexesAgree(h);
      reads.push_back(ScanArticles(h));
      CloseArticles(h);
    };
    std::vector<TWrite> plainJournal, fastJournal;
    std::vector<std::vector<Article>> plainReads, fastReads;
    run(true, plainJournal, plainReads);
    run(false, fastJournal, fastReads);
    Zet01::SetPlainCountCheck(false);
    BTREES::SetPlainCacheWriteBack(false);
    ASSERT_EQ(BTREES::SetCacheBudget(BTREES::kDefaultCacheBudget), 0);
    if (HasFatalFailure()) return;
    EXPECT_GT(plainJournal.size(), 1000u);
    const auto differ = std::mismatch(plainJournal.begin(), plainJournal.end(), fastJournal.begin(), fastJournal.end());
    EXPECT_TRUE(differ.first == plainJournal.end() && differ.second == fastJournal.end())
        << "the writes differ from entry " << (differ.first - plainJournal.begin()) << " of " << plainJournal.size()
        << " (" << fastJournal.size() << ")";
    EXPECT_TRUE(plainReads == fastReads);
    ExpectSameFiles(TempPath("plain" + std::to_string(budget)), TempPath("fast" + std::to_string(budget)), 4);
  }
}

// Random appends, updates and deletes (names of mixed case, umlauts, empty
// ones), confirmed or not, some in bulk runs: with the steps of confirmed
// appends the records read at each point are those of the file grown
// record by record, and after the close every file is the same byte for
// byte.
TEST_F(Zet01EditTest, AppendsInStepsLeaveTheRecordsAndFilesOfAppendsRecordByRecord) {
  std::vector<std::vector<Article>> reads[2];
  for (const bool steps : {false, true}) {
    SCOPED_TRACE(steps ? "steps" : "record by record");
    Zet01::SetGrowInSteps(steps);
    const std::string dir = TempPath(steps ? "steps" : "plain");
    std::mt19937 rng(815);
    int16_t code = 1;
    int h = RandomArticlesIn(dir, rng, code, 60, 5);
    ASSERT_FALSE(HasFailure());
    for (int step = 0; step < 400; ++step) {
      ASSERT_NO_FATAL_FAILURE(RandomChange(h, rng, code, true));
      if (step % 25 == 0) {
        reads[steps].push_back(ScanArticles(h));
        ExpectIndexesAgree(h);
      }
    }
    CloseArticles(h);
    h = OpenArticles(dir + "/ARTIKEL.DAT");
    ASSERT_GT(h, 0);
    ExpectIndexesAgree(h);
    reads[steps].push_back(ScanArticles(h));
    CloseArticles(h);
  }
  Zet01::SetGrowInSteps(true);
  EXPECT_TRUE(reads[0] == reads[1]);
  ExpectSameFiles(TempPath("plain"), TempPath("steps"), 4);
}

TEST_F(Zet01EditTest, UpdateWithoutChangeWritesNothingAndCallsNoHook) {
  static int calls;
  calls = 0;
  EngineHooks::NotifyTableChanged = [](int, int) { ++calls; };
  const int h = OpenWith("ARTIKEL.DAT", Numbered(3));
  calls = 0;
  T(h).currentRecord = 2;
  ASSERT_EQ(Zet01::ReadRecord(h, 2), 0);
  const std::vector<uint8_t> old = T(h).recordBuffer;
  // Any write would fail now.
  platform::InjectFileFault(platform::FileOp::Write, 1, platform::kDosWriteFault);
  bool changed = true;
  EXPECT_EQ(Zet01::UpdateRecord(h, old.data(), changed, 0, true, false), 0);
  EXPECT_FALSE(changed);
  EXPECT_EQ(calls, 0);
  platform::ResetFileFaults();

  // A change of a key field is written and told; with the notify switch
  // off it is written only.
  T(h).recordBuffer = old;
  PutArticle(h, {0, 20, "Anders", 7});
  EXPECT_EQ(Zet01::UpdateRecord(h, old.data(), changed, 0, true, false), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(calls, 1);
  Zet01::SetNotifySwitch(false);
  EXPECT_EQ(Update(h, 2, {0, 20, "Wieder", 7}), 0);
  EXPECT_EQ(calls, 1);
  Zet01::SetNotifySwitch(true);
  ExpectIndexesAgree(h);
}

TEST_F(Zet01EditTest, DeleteMovesTheLastRecordIntoTheGapWithItsMarks) {
  static std::vector<uint32_t> moved;
  moved.clear();
  EngineHooks::NotifyRecordMoved = [](int, uint32_t deleted, uint32_t last) -> uint8_t {
    moved = {deleted, last};
    return 0;
  };
  const std::string path = TempPath("ARTIKEL.DAT");
  const std::vector<Article> ten = Numbered(10);
  const int h = OpenWith("ARTIKEL.DAT", ten);
  ASSERT_EQ(ZetTable::AddMark(h, 10), 0);
  ASSERT_EQ(ZetTable::AddMark(h, 3), 0);
  ASSERT_EQ(ZetTable::AddMark(h, 5), 0);
  const Article tenth = ReadArticle(h, 10);
  // Where the records end (the confirmed appends grew the file a step
  // further): a confirmed delete cuts it there.
  const uint64_t size = RecordsEnd(h);

  EXPECT_EQ(Delete(h, 3), 0);
  EXPECT_EQ(moved, (std::vector<uint32_t>{3, 10}));
  EXPECT_EQ(T(h).recordCount, 9);
  EXPECT_EQ(ReadArticle(h, 3), tenth);
  EXPECT_EQ(ZetTable::MarkList(T(h)).Items(), (std::vector<uint32_t>{3, 5}));
  EXPECT_EQ(FileSize(path), size - T(h).recordLength);
  // The record after 2 in record order is now the moved one.
  EXPECT_EQ(T(h).currentRecord, 3u);
  EXPECT_EQ(Zet01::AfterDeleteEnd(), 0);

  // The first record has none before it, the only record none at all: the
  // file shrinks all the same.
  EXPECT_EQ(Delete(h, 1), 0);
  EXPECT_EQ(T(h).currentRecord, 1u);
  EXPECT_EQ(FileSize(path), RecordsEnd(h));
  while (T(h).recordCount > 0) ASSERT_EQ(Delete(h, 1), 0);
  EXPECT_EQ(T(h).currentRecord, 0u);
  EXPECT_EQ(Zet01::AfterDeleteEnd(), 1);
  EXPECT_EQ(FileSize(path), T(h).headerSize);
  EXPECT_TRUE(ZetTable::MarkList(T(h)).Empty());
  ExpectIndexesAgree(h);
}

// Deletes without flush leave the moved records' bytes behind the last
// record; the file's count follows at once where it took them in, and the
// next flush or close cuts the file.
TEST_F(Zet01EditTest, DeleteWithoutFlushLowersTheFileCountAndTheFlushCuts) {
  const std::string path = TempPath("ARTIKEL.DAT");
  std::vector<Article> rows = Numbered(10);
  const int h = OpenWith("ARTIKEL.DAT", rows);
  for (size_t i = 0; i < rows.size(); ++i) rows[i].nr = int32_t(i + 1);
  const uint64_t size = FileSize(path);
  const auto remove = [&](uint32_t r) {
    rows[r - 1] = rows.back();
    rows.pop_back();
  };

  ASSERT_EQ(Delete(h, 3, false), 0);
  remove(3);
  EXPECT_EQ(CountInFile(path, T(h).version), 9);
  EXPECT_EQ(FileSize(path), size);
  // The old last record lies behind the count: no record, cached or not.
  EXPECT_EQ(Zet01::ReadRecord(h, 10), LOWFILES::kErrReadFailed);
  Zet01::ClearRecordCache(h);
  EXPECT_EQ(Zet01::ReadRecord(h, 10), LOWFILES::kErrReadFailed);
  EXPECT_EQ(ScanArticles(h), rows);
  ASSERT_EQ(Zet01::FlushTable(h, true), 0);
  EXPECT_EQ(FileSize(path), RecordsEnd(h));

  // Appends not yet flushed: the file's count takes in neither them nor
  // what a delete leaves behind them, and stays.
  for (int16_t code : {501, 502}) {
    ASSERT_EQ(Append(h, {0, code, "X", 1}, false), 0);
    rows.push_back({int32_t(10 + code - 500), code, "X", 1});  // numbers are not given back
  }
  ASSERT_EQ(Delete(h, 2, false), 0);
  remove(2);
  EXPECT_EQ(CountInFile(path, T(h).version), 9);
  EXPECT_EQ(T(h).recordCount, 10);
  const uint64_t end = RecordsEnd(h);
  const uint16_t version = T(h).version;
  CloseArticles(h);
  EXPECT_EQ(CountInFile(path, version), 10);
  EXPECT_EQ(FileSize(path), end);
  const int again = OpenArticles(path);
  ASSERT_GT(again, 0);
  EXPECT_EQ(ScanArticles(again), rows);
  ExpectIndexesAgree(again);
}

// The guard file's first word: the magic while it guards, 0 once retired.
uint32_t GuardWord(const std::string& tablePath) {
  std::ifstream f(RecordGuard::GuardPath(tablePath), std::ios::binary);
  uint8_t raw[4] = {};
  f.read(reinterpret_cast<char*>(raw), sizeof raw);
  return f ? bytes::GetU32(raw) : 0xFFFFFFFFu;
}

// Deletes in a row write per delete the guard of its move, the moved record
// and the smaller count, and no retire: the guard of the last move waits
// until the count comes back to that move's count (appends), and is retired
// right before that count is written.
TEST_F(Zet01EditTest, DeletesInARowRetireTheirGuardOnlyBeforeTheCountComesBack) {
  const std::string path = TempPath("ARTIKEL.DAT");
  const int h = OpenWith("ARTIKEL.DAT", Numbered(60));
  platform::StartJournal();
  for (uint32_t r : {3u, 17u, 40u, 5u, 22u, 1u, 30u, 9u}) ASSERT_EQ(Delete(h, r, false), 0);
  std::map<std::string, int> writes;
  for (const platform::JournalEntry& e : platform::StopJournal())
    if (e.kind == platform::JournalEntry::Kind::Write)
      ++writes[std::filesystem::path(e.path).extension().string()];
  EXPECT_EQ(writes[".$$W"], 8);  // one guard per move, no retire
  EXPECT_EQ(writes[".DAT"], 16);  // the moved record and the count
  EXPECT_EQ(CountInFile(path, T(h).version), 52);
  EXPECT_EQ(GuardWord(path), RecordGuard::kMagic);
  // The count comes back to 53, the last move's: the guard is retired first.
  ASSERT_EQ(Append(h, {0, 901, "neu", 1}, false), 0);
  EXPECT_EQ(GuardWord(path), RecordGuard::kMagic);
  ASSERT_EQ(Zet01::FlushTable(h, true), 0);
  EXPECT_EQ(CountInFile(path, T(h).version), 53);
  EXPECT_EQ(GuardWord(path), 0u);
  CloseArticles(h);
  EXPECT_FALSE(std::filesystem::exists(RecordGuard::GuardPath(path)));
}

// A delete without flush has its smaller count on the disk before anything
// written after it (the next append's counter and record): a machine that
// stops later never finds the old count taking in a record appended where
// the moved one stood, while the counter that numbered it is lost.
TEST_F(Zet01EditTest, ADeletesSmallerCountIsSyncedBeforeWhatFollowsIt) {
  const int h = OpenWith("ARTIKEL.DAT", Numbered(30));
  const uint64_t countAt = Zet00::RecordCountPosition(T(h).version);
  platform::StartJournal();
  ASSERT_EQ(Delete(h, 7, false), 0);
  ASSERT_EQ(Append(h, {0, 901, "neu", 1}, false), 0);
  const std::vector<platform::JournalEntry> journal = platform::StopJournal();
  const auto isTable = [](const platform::JournalEntry& e) {
    return std::filesystem::path(e.path).extension() == ".DAT";
  };
  size_t count = journal.size();
  for (size_t i = 0; i < journal.size() && count == journal.size(); ++i)
    if (journal[i].kind == platform::JournalEntry::Kind::Write && isTable(journal[i]) && journal[i].position == countAt)
      count = i;
  ASSERT_LT(count, journal.size()) << "the delete wrote no count";
  bool synced = false;
  for (size_t i = count + 1; i < journal.size(); ++i) {
    const platform::JournalEntry& e = journal[i];
    if (e.kind == platform::JournalEntry::Kind::Sync && isTable(e)) synced = true;
    if (e.kind == platform::JournalEntry::Kind::Write && isTable(e)) {
      EXPECT_TRUE(synced) << "a write at " << e.position << " before the count was synced";
      break;
    }
  }
  CloseArticles(h);
}

// The waiting guard of one table is retired before its count comes back
// even when another table's guard was written since.
TEST_F(Zet01EditTest, AWaitingGuardIsRetiredAfterAnotherTablesGuardTookItsPlace) {
  const std::string first = TempPath("ARTIKEL.DAT");
  const int a = OpenWith("ARTIKEL.DAT", Numbered(20));
  std::filesystem::create_directories(TempPath("zwei"));
  const std::string second = TempPath("zwei/ARTIKEL.DAT");
  const int b = OpenArticles(CreateArticles(second));
  ASSERT_GT(b, 0);
  for (const Article& x : Numbered(20)) ASSERT_EQ(Append(b, x), 0);
  ASSERT_EQ(Delete(a, 4, false), 0);
  ASSERT_EQ(Delete(b, 6, false), 0);
  EXPECT_EQ(GuardWord(first), RecordGuard::kMagic);
  EXPECT_EQ(GuardWord(second), RecordGuard::kMagic);
  ASSERT_EQ(Append(a, {0, 901, "neu", 1}), 0);
  EXPECT_EQ(GuardWord(first), 0u);
  EXPECT_EQ(GuardWord(second), RecordGuard::kMagic);
  CloseArticles(b);
  CloseArticles(a);
  EXPECT_FALSE(std::filesystem::exists(RecordGuard::GuardPath(first)));
  EXPECT_FALSE(std::filesystem::exists(RecordGuard::GuardPath(second)));
}

// A miss on the last record fetches the records before it with it: the
// deletes that each move the last record read them from the cache.
TEST_F(Zet01EditTest, AMissOnTheLastRecordFetchesTheRecordsBeforeIt) {
  const int h = OpenWith("ARTIKEL.DAT", Numbered(40));
  Zet01::ClearRecordCache(h);
  ASSERT_EQ(Zet01::ReadRecord(h, 40), 0);
  platform::InjectFileFault(platform::FileOp::Read, 1, platform::kDosReadFault);
  for (uint32_t r = 39; r >= 30; --r) {
    ASSERT_EQ(Zet01::ReadRecord(h, r), 0) << r;
    EXPECT_EQ(ArticleOf(T(h), T(h).recordBuffer.data()).name, "N" + std::to_string(r));
  }
  platform::ResetFileFaults();
  CloseArticles(h);
}

// The ways of writing and reading that deletes take (the retire of a move's
// guard waiting, the records before the last one fetched with it, the guard
// given the replaced record from the cache) against the plain ones: the
// same random edits, mostly deletes, with and without flush, on names in
// mixed case with umlauts, "ß" and empty ones, leave byte-equal files and
// guards (but for the retired magic) and read the same after every step.
TEST_F(Zet01EditTest, DeletesLeaveTheSameFilesAndReadsAsThePlainPath) {
  auto run = [&](bool plain, std::vector<std::vector<Article>>& reads, std::vector<std::string>& guards) {
    RecordGuard::SetRetireAtOnce(plain);
    Zet01::SetFetchBeforeLast(!plain);
    Zet01::SetGuardFromCache(!plain);
    const std::string dir = TempPath(plain ? "plain" : "fast");
    std::mt19937 rng(66);
    int16_t code = 1;
    int h = RandomArticlesIn(dir, rng, code, 150, 7);
    ASSERT_FALSE(HasFailure());
    for (int step = 0; step < 400; ++step) {
      const uint32_t count = uint32_t(T(h).recordCount);
      const unsigned what = rng() % 10;
      const bool flush = rng() % 5 == 0;
      if (what < 7 && count > 1) {
        ASSERT_EQ(Delete(h, 1 + rng() % count, flush, rng() % 2 == 0), 0);
        std::ifstream guard(RecordGuard::GuardPath(dir + "/ARTIKEL.DAT"), std::ios::binary);
        guards.emplace_back(std::istreambuf_iterator<char>(guard), std::istreambuf_iterator<char>{});
        if (guards.back().size() >= 4) guards.back().erase(0, 4);
      } else if (what < 9 || count <= 1) {
        ASSERT_EQ(Append(h, {0, code++, rng() % 6 == 0 ? "" : RandomName(rng), int16_t(rng() % 5)}, flush), 0);
      } else {
        ASSERT_EQ(Update(h, 1 + rng() % count, {0, code++, RandomName(rng), int16_t(rng() % 5)}, flush), 0);
      }
      if (step % 25 == 0) reads.push_back(ScanArticles(h));
    }
    ExpectIndexesAgree(h);
    reads.push_back(ScanArticles(h));
    CloseArticles(h);
    h = OpenArticles(dir + "/ARTIKEL.DAT");
    ASSERT_GT(h, 0);
    reads.push_back(ScanArticles(h));
    CloseArticles(h);
  };
  std::vector<std::vector<Article>> plainReads, fastReads;
  std::vector<std::string> plainGuards, fastGuards;
  run(true, plainReads, plainGuards);
  run(false, fastReads, fastGuards);
  RecordGuard::SetRetireAtOnce(false);
  Zet01::SetFetchBeforeLast(true);
  Zet01::SetGuardFromCache(true);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(plainReads == fastReads);
  EXPECT_TRUE(plainGuards == fastGuards);
  ExpectSameFiles(TempPath("plain"), TempPath("fast"), 4);
}

TEST_F(Zet01EditTest, DeleteLeavesTheNextRecordOfTheOrderCurrent) {
  // Names sort B < D < F < H; amounts sort 4 > 3 > 2 > 1 (descending).
  const std::vector<Article> four = {{0, 1, "D", 3}, {0, 2, "H", 1}, {0, 3, "B", 2}, {0, 4, "F", 4}};
  struct Case {
    const char* what;
    uint8_t order;
    uint8_t index;
    uint32_t deleted;
    std::string current;  // name of the record current afterwards
    uint8_t end;
  };
  const std::vector<Case> cases = {
      {"record order, middle", ZetTable::kOrderRecords, 0, 2, "F", 0},  // record 4 moved into 2
      {"record order, last", ZetTable::kOrderRecords, 0, 4, "B", 1},
      {"by name, middle", ZetTable::kOrderIndex, kNameIndex, 1, "F", 0},
      {"by name, last", ZetTable::kOrderIndex, kNameIndex, 2, "F", 1},
      {"by name, first", ZetTable::kOrderIndex, kNameIndex, 3, "D", 0},
      {"by amount, prior was the last record", ZetTable::kOrderIndex, kMengeIndex, 1, "B", 0},
      {"marks without notify", ZetTable::kOrderMarks, 0, 1, "F", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearTempDir();
    const int h = OpenWith("ARTIKEL.DAT", four);
    T(h).orderMode = c.order;
    T(h).currentIndex = c.index;
    for (uint32_t r : {3u, 1u, 4u}) ASSERT_EQ(ZetTable::AddMark(h, r), 0);
    T(h).currentRecord = c.deleted;
    ASSERT_EQ(Zet01::DeleteRecord(h, true, c.order != ZetTable::kOrderMarks, 0), 0);
    EXPECT_EQ(ArticleOf(T(h), T(h).recordBuffer.data()).name, c.current);
    EXPECT_EQ(Zet01::AfterDeleteEnd(), c.end);
    if (c.order == ZetTable::kOrderIndex) {
      EXPECT_EQ(Zet00::KeyRecordNumber(T(h).currentKey.data()), T(h).currentRecord);
    }
    ExpectIndexesAgree(h);
    CloseArticles(h);
  }
}

// The counter gives its number unless the buffer's own is larger; the last
// number a signed 32-bit field holds is given, and a counter past it has
// none left (44 naming the field, counter and buffer kept): it never wraps
// to a negative identifier.
TEST_F(Zet01EditTest, AutoNumberKeepsALargerOwnNumber) {
  struct Case {
    int32_t own;
    uint32_t counter;
    int32_t given;
    uint32_t after;
    int answer = 0;
  };
  for (const Case& c : {Case{500, 17, 500, 501}, Case{0, 17, 17, 18}, Case{17, 17, 17, 18},
                        Case{0, 0x7FFFFFFF, INT32_MAX, 0x80000000u},
                        Case{0, 0x80000000u, 0, 0x80000000u, Zet01::kErrValueType},
                        Case{0, 0xFFFFFF9Cu, 0, 0xFFFFFF9Cu, Zet01::kErrValueType}}) {
    SCOPED_TRACE(c.own);
    ClearTempDir();
    const std::string path = CreateArticles(TempPath("ARTIKEL.DAT"));
    const int h = OpenArticles(path);
    TZetTable& t = T(h);
    const uint64_t counterAt = t.headerSize - Zet00::kAutoNumberSize;
    uint8_t raw[4];
    bytes::PutU32(raw, c.counter);
    ASSERT_EQ(LOWFILES::WriteBlock(*t.tableFile, counterAt, 4, 0, raw), 0);
    t.recordBuffer.assign(t.recordLength, 0);
    bytes::PutI32(t.recordBuffer.data() + t.FieldOffset(kNr), c.own);
    ASSERT_EQ(Zet01::AssignAutoNumber(h), c.answer);
    if (c.answer != 0) { EXPECT_EQ(Common::LastErrorText().view(), "Typen stimmen nicht \xFC" "berein: NR"); }
    EXPECT_EQ(Zet01::AutoNumberOf(h), c.given);
    ASSERT_EQ(LOWFILES::ReadBlock(*t.tableFile, counterAt, 4, 0, raw), 0);
    EXPECT_EQ(bytes::GetU32(raw), c.after);
    CloseArticles(h);
  }
}

// Memo text of a block, and a new memo with a text.
std::string MemoText(WINMEMOS::TMemoFile& f, uint32_t first) { return WINMEMOS::MemoAsString(f, first).str(); }
uint32_t PutMemo(WINMEMOS::TMemoFile& f, const std::string& text) {
  EXPECT_EQ(WINMEMOS::InitPutMemo(f), 0);
  EXPECT_EQ(WINMEMOS::PutMemoBlock(int32_t(text.size()), text.data()), int32_t(text.size()));
  return WINMEMOS::DonePutMemo(f, 0);
}
uint32_t PutBlob(WinBlobs::TBlobFile& f, const std::string& bytes) {
  EXPECT_EQ(WinBlobs::InitPutBlob(f, 0), 0);
  EXPECT_EQ(WinBlobs::PutBlobBlock(int32_t(bytes.size()), bytes.data()), int32_t(bytes.size()));
  return WinBlobs::DonePutBlob();
}

TEST_F(Zet01EditTest, DeleteFreesTheChainsOfTheDeletedRecordOnly) {
  const int h = OpenWith("ARTIKEL.DAT", {});
  TZetTable& t = T(h);
  const std::string longText(700, 'm');  // three memo blocks
  for (int i = 1; i <= 3; ++i) {
    Article a{0, int16_t(i), "N" + std::to_string(i), 0};
    a.notiz = PutMemo(t.memoFile, longText + std::to_string(i));
    a.bild = PutBlob(t.blobFile, std::string(1500, char('a' + i)));
    ASSERT_EQ(Append(h, a), 0);
  }
  const uint32_t memoHighest = t.memoFile.highest, blobHighest = t.blobFile.highest;
  const Article third = ReadArticle(h, 3);

  ASSERT_EQ(Delete(h, 1), 0);
  // Record 3 moved into 1 with its chains.
  EXPECT_EQ(ReadArticle(h, 1), third);
  EXPECT_EQ(MemoText(t.memoFile, third.notiz).substr(0, 5), "mmmmm");
  EXPECT_EQ(WINMEMOS::MemoLength(t.memoFile, third.notiz), int32_t(longText.size() + 1));
  ASSERT_EQ(WinBlobs::InitGetBlob(t.blobFile, third.bild), 1500);
  char first = 0;
  EXPECT_EQ(WinBlobs::GetBlobBlock(1, &first), 1);
  WinBlobs::DoneGetBlob();
  EXPECT_EQ(first, 'd');
  // Record 1's chains are free: new ones fit without the files growing.
  PutMemo(t.memoFile, longText);
  PutBlob(t.blobFile, std::string(1500, 'x'));
  EXPECT_EQ(t.memoFile.highest, memoHighest);
  EXPECT_EQ(t.blobFile.highest, blobHighest);
  ExpectIndexesAgree(h);
}

// A table of articles with indexes (names and amounts repeat, so that a
// record taken into a place often has the key the place lost) and memos,
// in a fresh folder, made and closed: its path.
// name(i, rng), when given, names article i.
std::string MakeDeleteTable(const std::string& folder, uint32_t records,
                            const std::function<std::string(uint32_t, std::mt19937&)>& name = nullptr) {
  std::filesystem::create_directories(folder);
  const int h = OpenArticles(CreateArticles(folder + "/ARTIKEL.DAT"));
  EXPECT_GT(h, 0);
  TZetTable& t = *ZetTable::Table(h);
  std::mt19937 rng(31);
  for (uint32_t i = 1; i <= records; ++i) {
    Article a{0, int16_t(i), name ? name(i, rng) : "N" + std::to_string(rng() % 30), int16_t(rng() % 5)};
    if (i % 3 == 0) a.notiz = PutMemo(t.memoFile, std::string(300 + i, char('a' + i % 26)));
    t.recordBuffer.assign(t.recordLength, 0);
    PutArticle(h, a);
    EXPECT_EQ(Zet01::AssignAutoNumber(h), 0);
    EXPECT_EQ(Zet01::AppendRecord(h, false, 0), 0);
  }
  CloseArticles(h);
  return folder + "/ARTIKEL.DAT";
}

// The deletes of `order` one by one in a bulk run, the table's marks giving
// the order and following the moves (as the engine interface deletes the
// marked records).
void DeleteOneByOne(int h, const std::vector<uint32_t>& order) {
  for (uint32_t n : order) ASSERT_EQ(ZetTable::AddMark(h, n), 0);
  Zet01::TBulkRun run(h);
  while (!ZetTable::Table(h)->marks.Empty()) {
    ZetTable::Table(h)->currentRecord = MarkLists::MarkListFirst(ZetTable::Table(h)->marks);
    ASSERT_EQ(Zet01::DeleteRecord(h, false, true, 0), 0);
  }
  ASSERT_EQ(run.End(), 0);
}

// Deletes worked out first (DeletePlanned) on a table with indexes and memos
// against the same deletes one by one: the same table file byte for byte,
// the same records, indexes that hold exactly the records' keys (during
// the run's open and after the next), the same memo chains freed (new memos
// then take the same blocks), the same moves reported; in every order, with
// the keys following by the cost model, key by key and by indexes built
// anew.
TEST_F(Zet01EditTest, PlannedDeletesOfAnIndexedTableLeaveWhatDeletesOneByOneLeave) {
  const uint32_t records = 200;
  const std::vector<DeleteOrder> orders = DeleteOrders(records, 5, 90, 40);
  static std::vector<std::pair<uint32_t, uint32_t>> moves;
  EngineHooks::NotifyRecordMoved = [](int, uint32_t deleted, uint32_t formerLast) -> uint8_t {
    moves.emplace_back(deleted, formerLast);
    return 0;
  };
  const std::pair<const char*, Zet01::TKeyFollow> follows[] = {{"by cost", Zet01::TKeyFollow::ByCost},
                                                               {"key by key", Zet01::TKeyFollow::ByChanges},
                                                               {"built anew", Zet01::TKeyFollow::ByBuild}};
  for (const auto& [followName, follow] : follows)
  for (const DeleteOrder& c : orders) {
    SCOPED_TRACE(std::string(c.name) + ", " + followName);
    Zet01::SetPlannedKeyFollow(follow);
    std::string table[2];
    std::vector<Article> kept[2], reopened[2];
    std::vector<std::pair<uint32_t, uint32_t>> reported[2];
    uint32_t memoAfter[2] = {};
    for (int planned = 0; planned < 2; ++planned) {
      ClearTempDir();
      const std::string path = MakeDeleteTable(TempPath(planned ? "planned" : "plain"), records);
      const int h = OpenArticles(path);
      ASSERT_GT(h, 0);
      moves.clear();
      if (planned == 1) {
        ASSERT_EQ(Zet01::DeletePlanned(h, c.order, [&](uint32_t d, uint32_t l) { moves.emplace_back(d, l); }), 0);
      } else {
        ASSERT_NO_FATAL_FAILURE(DeleteOneByOne(h, c.order));
      }
      EXPECT_EQ(T(h).recordCount, int32_t(records - c.order.size()));
      ExpectIndexesAgree(h);
      kept[planned] = ScanArticles(h);
      reported[planned] = moves;
      // A memo written now takes the first block freed.
      memoAfter[planned] = PutMemo(T(h).memoFile, std::string(700, 'z'));
      CloseArticles(h);
      EXPECT_FALSE(std::filesystem::exists(RecordGuard::GuardPath(path)));
      std::ifstream in(path, std::ios::binary);
      table[planned].assign(std::istreambuf_iterator<char>(in), {});
      const int again = OpenArticles(path);
      ASSERT_GT(again, 0);
      ExpectIndexesAgree(again);
      reopened[planned] = ScanArticles(again);
      CloseArticles(again);
    }
    EXPECT_TRUE(table[0] == table[1]);
    EXPECT_EQ(kept[0], kept[1]);
    EXPECT_EQ(reopened[1], kept[1]);
    EXPECT_EQ(reported[0], reported[1]);
    EXPECT_EQ(reported[1].size(), c.order.size());
    EXPECT_EQ(memoAfter[0], memoAfter[1]);
  }
  Zet01::SetPlannedKeyFollow(Zet01::TKeyFollow::ByCost);
  EngineHooks::UnitInit();
}

// The record numbers a walk by index slot s meets, in its order.
std::vector<uint32_t> WalkByIndex(int h, int s) {
  std::vector<uint32_t> walked;
  for (uint8_t st = Zet00::IndexFirst(h, s); st == Zet00::kStatusFound; st = Zet00::IndexNext(h, s))
    walked.push_back(Zet00::KeyRecordNumber(ZetTable::Table(h)->currentKey.data()));
  return walked;
}

// Planned deletes by the cost model against the same deletes one by one on
// random names (letter case mixed, umlauts, empty names, many equal), with
// shares of deletes from one record to all but one, so that the keys follow
// key by key (few deletes) and by indexes built anew (many): the same table
// file, records, and walks by each index, whose keys are exactly the
// records' (in this open and the next).
TEST_F(Zet01EditTest, PlannedDeletesOnRandomNamesWalkAsDeletesOneByOne) {
  const uint32_t records = 300;
  const std::vector<std::string> names = {"", "M\xFCller", "m\xFCller", "MUELLER", "Mueller", "\xC4pfel", "apfel",
                                          "Stra\xDF" "e", "STRASSE", "\xD6l", "ol", "Zebra", "zebra", " a"};
  const auto name = [&](uint32_t, std::mt19937& rng) {
    std::string n = names[rng() % names.size()];
    if (rng() % 3 == 0) n += char('a' + rng() % 3);
    return n;
  };
  std::mt19937 random(77);
  for (const uint32_t deletes : {1u, 4u, 30u, 90u, 150u, 240u, 299u}) {
    SCOPED_TRACE(std::to_string(deletes) + " deletes");
    std::vector<uint32_t> order(records);
    std::iota(order.begin(), order.end(), 1u);
    std::shuffle(order.begin(), order.end(), random);
    // Numbers that name records moved by earlier deletes are taken as
    // the marks would give them: any distinct numbers up to the count.
    order.resize(deletes);
    std::string table[2];
    std::vector<Article> kept[2];
    std::vector<uint32_t> walks[2][2];
    for (int planned = 0; planned < 2; ++planned) {
      ClearTempDir();
      const std::string path = MakeDeleteTable(TempPath(planned ? "planned" : "plain"), records, name);
      int h = OpenArticles(path);
      ASSERT_GT(h, 0);
      if (planned == 1) {
        ASSERT_EQ(Zet01::DeletePlanned(h, order, [](uint32_t, uint32_t) {}), 0);
      } else {
        ASSERT_NO_FATAL_FAILURE(DeleteOneByOne(h, order));
      }
      ExpectIndexesAgree(h);
      kept[planned] = ScanArticles(h);
      for (int i = 0; i < 2; ++i) walks[planned][i] = WalkByIndex(h, kNameIndex + i);
      CloseArticles(h);
      std::ifstream in(path, std::ios::binary);
      table[planned].assign(std::istreambuf_iterator<char>(in), {});
      h = OpenArticles(path);
      ASSERT_GT(h, 0);
      ExpectIndexesAgree(h);
      for (int i = 0; i < 2; ++i) EXPECT_EQ(WalkByIndex(h, kNameIndex + i), walks[planned][i]);
      CloseArticles(h);
    }
    EXPECT_TRUE(table[0] == table[1]);
    EXPECT_EQ(kept[0], kept[1]);
    EXPECT_EQ(walks[0][0], walks[1][0]);
    EXPECT_EQ(walks[0][1], walks[1][1]);
    EXPECT_EQ(walks[1][0].size(), records - deletes);
  }
}

// Planned deletes on a table with indexes whose n-th write or sync fails,
// for every n: the records opened again are those before the deletes or
// after all of them (a failed write answered), and the indexes, rebuilt
// where the run left them unsettled, hold exactly the records' keys.
TEST_F(Zet01EditTest, PlannedDeletesOfAnIndexedTableThatFailKeepAllOrNone) {
  const std::vector<uint32_t> order = {1, 2, 40, 7, 39, 20};
  std::vector<Article> before, after;
  for (int pass = 0; pass < 2; ++pass) {
    ClearTempDir();
    const int h = OpenArticles(MakeDeleteTable(TempPath("T"), 40));
    ASSERT_GT(h, 0);
    if (pass == 1) {
      ASSERT_EQ(Zet01::DeletePlanned(h, order, [](uint32_t, uint32_t) {}), 0);
    }
    (pass == 0 ? before : after) = ScanArticles(h);
    CloseArticles(h);
  }
  ASSERT_EQ(after.size(), before.size() - order.size());
  for (const Zet01::TKeyFollow follow : {Zet01::TKeyFollow::ByChanges, Zet01::TKeyFollow::ByBuild})
  for (platform::FileOp kind : {platform::FileOp::Sync, platform::FileOp::Write}) {
    for (int nth = 1; nth <= 16; ++nth) {
      SCOPED_TRACE(std::string(kind == platform::FileOp::Sync ? "sync " : "write ") + std::to_string(nth) +
                   (follow == Zet01::TKeyFollow::ByBuild ? ", built anew" : ", key by key"));
      Zet01::SetPlannedKeyFollow(follow);
      ClearTempDir();
      const std::string path = MakeDeleteTable(TempPath("T"), 40);
      int h = OpenArticles(path);
      ASSERT_GT(h, 0);
      Common::ResetLastError();
      platform::InjectFileFault(kind, nth, platform::kDosWriteFault);
      const int answer = Zet01::DeletePlanned(h, order, [](uint32_t, uint32_t) {});
      platform::ResetFileFaults();
      // Done, or a failure answered (the next open keeps all or none).
      if (answer == 0) {
        EXPECT_EQ(ScanArticles(h), after);
      } else {
        EXPECT_NE(Common::LastError(), 0) << "answer " << answer;
      }
      Zet01::CloseTable(h);
      ZetTable::SetOpenCount(h - 1);
      h = OpenArticles(path);
      ASSERT_GT(h, 0);
      const std::vector<Article> opened = ScanArticles(h);
      EXPECT_TRUE(opened == before || opened == after) << "answer " << answer;
      if (answer == 0) {
        EXPECT_EQ(opened, after);
      }
      ExpectIndexesAgree(h);
      CloseArticles(h);
    }
  }
  Zet01::SetPlannedKeyFollow(Zet01::TKeyFollow::ByCost);
}

// Fault injection: for every n, the n-th write (or read) of the operation
// fails. Whatever the operation then answers, the table must hold either
// the state before it or the state after it, with indexes that agree with
// the records (an index out of use counts when the next open rebuilds it).
class Zet01EditFaultTest : public Zet01EditTest {
 protected:
  enum class Op { Append, Update, Delete };
  void RunWithFault(Op op, platform::FileOp kind, int nth) {
    SCOPED_TRACE(std::string(kind == platform::FileOp::Write ? "write " : "read ") + std::to_string(nth));
    ClearTempDir();
    const std::string path = TempPath("ARTIKEL.DAT");
    const std::vector<Article> before = Numbered(40);
    int h = OpenWith("ARTIKEL.DAT", before);
    // The operation starts from the files: no page is held in memory.
    CloseArticles(h);
    h = OpenArticles(path);
    ASSERT_GT(h, 0);
    std::vector<Article> after = before;
    for (size_t i = 0; i < after.size(); ++i) after[i].nr = int32_t(i + 1);
    std::vector<Article> unchanged = after;
    // The record buffer is made ready before the fault is planned.
    TZetTable& t = T(h);
    const Article fresh{41, 5, "Neu", 9};
    std::vector<uint8_t> old;
    switch (op) {
      case Op::Append:
        t.recordBuffer.assign(t.recordLength, 0);
        PutArticle(h, fresh);
        ASSERT_EQ(Zet01::AssignAutoNumber(h), 0);
        after.push_back(fresh);
        break;
      case Op::Update:
        t.currentRecord = 7;
        ASSERT_EQ(Zet01::ReadRecord(h, 7), 0);
        old = t.recordBuffer;
        PutArticle(h, {7, 5, "Neu", 9});
        after[6] = {7, 5, "Neu", 9};
        break;
      case Op::Delete:
        t.currentRecord = 7;
        after[6] = after.back();
        after.pop_back();
        break;
    }
    Common::ResetLastError();
    platform::InjectFileFault(kind, nth, kind == platform::FileOp::Write ? platform::kDosWriteFault
                                                                        : platform::kDosReadFault);
    bool changed = false;
    const int result = op == Op::Append   ? Zet01::AppendRecord(h, true, 0)
                       : op == Op::Update ? Zet01::UpdateRecord(h, old.data(), changed, 0, true, false)
                                          : Zet01::DeleteRecord(h, true, true, 0);
    platform::ResetFileFaults();
    // A failure is reported; success means the whole change is there (a
    // failed flush after a complete change answers its error too).
    const std::vector<Article> now = ScanArticles(h);
    EXPECT_TRUE(now == after || now == unchanged) << "result " << result;
    if (result == 0) {
      EXPECT_EQ(now, after);
    } else {
      EXPECT_NE(Common::LastError(), 0);
    }
    // Behind the records the file holds nothing but the zeros of a
    // confirmed append's step.
    EXPECT_TRUE(OnlyZerosBehind(path, RecordsEnd(h)));
    ExpectIndexesAgree(h, true);
    // What the table holds now goes to the file as it is.
    EXPECT_EQ(Zet01::FlushTable(h, true), 0);
    const uint64_t end = RecordsEnd(h);
    CloseArticles(h);
    EXPECT_EQ(FileSize(path), end);
    h = OpenArticles(path);
    ASSERT_GT(h, 0);
    EXPECT_EQ(ScanArticles(h), now);
    ExpectIndexesAgree(h);
    CloseArticles(h);
  }
  static bool OnlyZerosBehind(const std::string& path, uint64_t end) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(std::streamoff(end));
    return std::all_of(std::istreambuf_iterator<char>(file), {}, [](char c) { return c == 0; });
  }
  void RunEveryFault(Op op) {
    for (platform::FileOp kind : {platform::FileOp::Write, platform::FileOp::Read})
      for (int nth = 1; nth <= 24; ++nth) {
        RunWithFault(op, kind, nth);
        if (HasFatalFailure()) return;
      }
  }
};

TEST_F(Zet01EditFaultTest, FailedAppendLeavesNoKeyBehind) { RunEveryFault(Op::Append); }
TEST_F(Zet01EditFaultTest, FailedUpdatePutsTheRecordBack) { RunEveryFault(Op::Update); }
TEST_F(Zet01EditFaultTest, FailedDeleteKeepsTheRecordAndIndexesAgree) { RunEveryFault(Op::Delete); }

// A table whose one index keys the expression NAME, which fails for the
// name "BAD": the keys of such a record cannot be made.
class Zet01EditExpressionTest : public Zet01EditFaultTest {
 protected:
  static constexpr int kFailedExpression = 44;
  void SetUp() override {
    Zet01EditFaultTest::SetUp();
    Zet00::ExpressionValueHook = [](int handle, std::string_view, Zet00::TKeyValue& value) {
      value.isText = true;
      value.text = zet01_test::FieldOf(handle, 1);
      return value.text.view() == "BAD" ? kFailedExpression : 0;
    };
  }
  void TearDown() override {
    Zet00::ExpressionValueHook = nullptr;
    Zet01EditFaultTest::TearDown();
  }
  // AUSDRUCK.DAT afresh with the records "eins", "zwei", "drei".
  int OpenNames() {
    ClearTempDir();
    const std::string path = TempPath("AUSDRUCK.DAT");
    zet01_test::CreateTableFile(path, {{"NAME", Common::kTypeString, 10, 10}}, 0, "", 0, [](TZetTable& t) {
      auto d = std::make_unique<ZetTable::TIndexDescriptor>();
      d->fileName = "NAME.IND";
      Zet00::SetKeyPart(d->header.data(), 0, {ZetTable::kKeyExpression, 11, Common::kTypeString});
      Zet00::SetKeyExpressionText(d->header.data(), "NAME");
      t.indexes[1] = std::move(d);
    });
    const int h = ZetTable::OpenCount() + 1;
    EXPECT_EQ(Zet01::OpenTable(h, ZetTable::kRightsMask, path, 0, 0, ""), 0);
    for (const char* name : {"eins", "zwei", "drei"}) {
      ZetTable::ClearRecordBuffer(h);
      zet01_test::SetField(h, 1, name);
      EXPECT_EQ(Zet01::AppendRecord(h, true, 0), 0);
    }
    return h;
  }
  void CloseNames(int h) {
    EXPECT_EQ(Zet01::CloseTable(h), 0);
    if (ZetTable::OpenCount() == h) ZetTable::SetOpenCount(h - 1);
  }
};

// An update whose keys cannot be made for the new record writes the old
// record back. When that write fails as well, the edited record stays, the
// indexes are built for it, and the failed write is what the update
// answers. Each write of the update fails in turn; one of them is the write
// that puts the record back.
TEST_F(Zet01EditExpressionTest, UpdateThatCannotBePutBackAnswersTheWriteFailure) {
  bool keptEdited = false;
  for (int nth = 1; nth <= 6; ++nth) {
    SCOPED_TRACE("write " + std::to_string(nth));
    const int h = OpenNames();
    T(h).currentRecord = 2;
    ASSERT_EQ(Zet01::ReadRecord(h, 2), 0);
    const std::vector<uint8_t> old = T(h).recordBuffer;
    zet01_test::SetField(h, 1, "BAD");
    Common::ResetLastError();
    platform::InjectFileFault(platform::FileOp::Write, nth, platform::kDosWriteFault);
    bool changed = false;
    const int result = Zet01::UpdateRecord(h, old.data(), changed, 0, true, false);
    platform::ResetFileFaults();
    EXPECT_NE(result, 0);
    ASSERT_EQ(Zet01::ReadRecord(h, 2), 0);
    if (zet01_test::FieldOf(h, 1) == "BAD") {
      keptEdited = true;
      EXPECT_EQ(result, Common::kErrWrite);
      EXPECT_EQ(Common::LastError(), -Common::kErrWrite);
    } else {
      EXPECT_EQ(zet01_test::FieldOf(h, 1), "zwei");
    }
    CloseNames(h);
  }
  EXPECT_TRUE(keptEdited);
}

// An append whose keys cannot be made cuts its record off again; when the
// cut fails, that is answered, and the record stays behind the count, where
// nothing reads it and the next append takes its place.
TEST_F(Zet01EditExpressionTest, AppendWhoseCutFailsAnswersIt) {
  int h = OpenNames();
  ZetTable::ClearRecordBuffer(h);
  zet01_test::SetField(h, 1, "BAD");
  platform::InjectFileFault(platform::FileOp::Truncate, 1, platform::kDosWriteFault);
  EXPECT_EQ(Zet01::AppendRecord(h, true, 0), Common::kErrWrite);
  platform::ResetFileFaults();
  EXPECT_EQ(Common::LastError(), -Common::kErrWrite);
  EXPECT_EQ(T(h).recordCount, 3);
  ZetTable::ClearRecordBuffer(h);
  zet01_test::SetField(h, 1, "vier");
  ASSERT_EQ(Zet01::AppendRecord(h, true, 0), 0);
  CloseNames(h);
  h = ZetTable::OpenCount() + 1;
  ASSERT_EQ(Zet01::OpenTable(h, ZetTable::kRightsMask, TempPath("AUSDRUCK.DAT"), 0, 0, ""), 0);
  ASSERT_EQ(T(h).recordCount, 4);
  ASSERT_EQ(Zet01::ReadRecord(h, 4), 0);
  EXPECT_EQ(zet01_test::FieldOf(h, 1), "vier");
  CloseNames(h);
}

// A delete whose key changes fail after the last record has moved into the
// deleted record's place (here the index lacks the moved record's key), and
// whose write putting the record back fails as well: the delete is finished
// instead of leaving the moved record in the table twice. Each write of the
// delete fails in turn; one of them is the write that puts the record back.
TEST_F(Zet01EditFaultTest, DeleteThatCannotBePutBackIsFinished) {
  constexpr int kNamesIndex = 2;
  const std::vector<Article> before = Numbered(10);
  std::vector<Article> unchanged = before;
  for (size_t i = 0; i < unchanged.size(); ++i) unchanged[i].nr = int32_t(i + 1);
  std::vector<Article> after = unchanged;
  after[2] = after.back();
  after.pop_back();
  bool finished = false;
  for (int nth = 1; nth <= 12; ++nth) {
    SCOPED_TRACE("write " + std::to_string(nth));
    ClearTempDir();
    const std::string path = TempPath("ARTIKEL.DAT");
    int h = OpenWith("ARTIKEL.DAT", before);
    TZetTable& t = T(h);
    ASSERT_EQ(Zet01::ReadRecord(h, 10), 0);
    ASSERT_EQ(Zet00::MakeKey(h, kNamesIndex, t.recordBuffer.data(), t.currentKey.data(), 10), 0);
    ASSERT_EQ(Zet00::IndexDeleteKey(h, kNamesIndex), Zet00::kStatusFound);
    t.currentRecord = 3;
    Common::ResetLastError();
    platform::InjectFileFault(platform::FileOp::Write, nth, platform::kDosWriteFault);
    const int result = Zet01::DeleteRecord(h, true, true, 0);
    platform::ResetFileFaults();
    EXPECT_NE(result, 0);
    EXPECT_NE(Common::LastError(), 0);
    const std::vector<Article> now = ScanArticles(h);
    EXPECT_TRUE(now == unchanged || now == after);
    // A finished delete has built its indexes from the records.
    if (now == after) {
      finished = true;
      ExpectIndexesAgree(h, true);
    }
    bool outOfUse = false;
    for (const auto& d : t.indexes) outOfUse = outOfUse || (d && d->openFailed);
    EXPECT_EQ(Zet01::FlushTable(h, true), 0);
    CloseArticles(h);
    // The records read the same when the table is opened again; an index
    // whose rebuild failed makes that open fail with an index error instead.
    h = OpenArticles(path);
    if (h == 0) {
      EXPECT_TRUE(outOfUse) << Common::LastErrorText().view();
      continue;
    }
    EXPECT_EQ(ScanArticles(h), now);
    CloseArticles(h);
  }
  EXPECT_TRUE(finished);
}

TEST_F(Zet01EditTest, FieldValuesComeFromTheKeyInIndexOrder) {
  const int h = OpenWith("ARTIKEL.DAT", Numbered(3));
  TZetTable& t = T(h);
  ZetTable::SetCurrentHandle(h);
  t.orderMode = ZetTable::kOrderIndex;
  t.currentIndex = kNameIndex;
  ASSERT_EQ(Zet01::ReadRecord(h, 2), 0);
  // The buffer says otherwise than the key: the key wins outside mode 3.
  PutArticle(h, {0, 20, "Puffer", 2});
  int valueClass = 0;
  Common::FieldValue value;
  EXPECT_EQ(Zet01::GetFieldValue(1, h, kName, valueClass, value), 0);
  EXPECT_EQ(valueClass, Common::kClassText);
  EXPECT_EQ(value.text, "N2");
  EXPECT_EQ(Zet01::GetFieldValue(3, h, kName, valueClass, value), 0);
  EXPECT_EQ(value.text, "Puffer");
  // A field outside the key comes from the buffer, answered -1.
  EXPECT_EQ(Zet01::GetFieldValue(1, h, kCode, valueClass, value), -1);
  EXPECT_EQ(valueClass, Common::kClassNumber);
  EXPECT_EQ(value.number, 20);
  // Memo fields are remembered.
  bytes::PutU32(t.recordBuffer.data() + t.FieldOffset(kNotiz), 9);
  EXPECT_EQ(Zet01::GetFieldValue(3, h, kNotiz, valueClass, value), 0);
  EXPECT_EQ(valueClass, Common::kTypeMemo);
  EXPECT_EQ(Zet01::LastBlockFieldRead().field, kNotiz);
  EXPECT_EQ(Zet01::LastBlockFieldRead().block, 9u);

  value = {};
  value.number = 77;
  EXPECT_EQ(Zet01::SetFieldValue(h, kMenge, value, 3), 0);
  EXPECT_EQ(ArticleOf(t, t.recordBuffer.data()).menge, 77);
}

TEST_F(Zet01EditTest, LinkAndRelationFieldsFindOrCreateTheLinkedRecords) {
  const int articles = OpenWith("ARTIKEL.DAT", Numbered(3));
  // KUNDE: NR, ARTIKEL (L into ARTIKEL), POSTEN (R with POSTEN.REL).
  auto k = zettable_test::MakeTable(2, {{"NR", Common::kTypeAutoNumber, 3, 10},
                                        {"ARTIKEL", Common::kTypeLink, 3, 10, ZetTable::kTypeNullable},
                                        {"POSTEN", Common::kTypeRelation, 0, 0}});
  Zet00::SetKeyPart(k->idKeyDescription.data(), 0, {1, 4, Common::kTypeAutoNumber});
  k->nextAutoNumber = 1;
  ASSERT_TRUE(Zet06::AddToCreateQueue(3, TempPath("ARTIKEL")));
  ASSERT_EQ(Zet06::CreateTable(*k, TempPath("KUNDE.DAT"), Common::ScrambleString(""), true, 0, 0), 0);
  int slot = ZetTable::OpenCount() + 1;
  ASSERT_EQ(Zet01::OpenTable(slot, ZetTable::kRightsMask, TempPath("KUNDE.DAT"), 0, 0, ""), 0);
  const int customers = slot++;
  ASSERT_EQ(Zet01::OpenTable(slot, ZetTable::kRightsMask, TempPath("POSTEN.REL"), 0, 0, ""), 0);
  const int relation = slot;
  TZetTable& c = T(customers);
  c.bindings.resize(c.fieldCount + 1);
  c.bindings[2].linkedTable = uint8_t(articles);
  c.bindings[3] = {uint8_t(relation), uint8_t(articles), 0, true};

  c.recordBuffer.assign(c.recordLength, 0);
  ASSERT_EQ(Zet01::AssignAutoNumber(customers), 0);
  // Code 20 exists (NR 2); code 77 does not and is appended.
  Common::FieldValue value;
  value.text = "20";
  ASSERT_EQ(Zet01::SetFieldValue(customers, 2, value, Zet01::kValueIsText), 0);
  EXPECT_EQ(bytes::GetI32(c.recordBuffer.data() + c.FieldOffset(2)), 2);
  value.text = "77";
  ASSERT_EQ(Zet01::SetFieldValue(customers, 2, value, Zet01::kValueIsText), 0);
  EXPECT_EQ(bytes::GetI32(c.recordBuffer.data() + c.FieldOffset(2)), 4);
  EXPECT_EQ(T(articles).recordCount, 4);
  EXPECT_EQ(ReadArticle(articles, 4).code, 77);

  value.text = "  30 / 88/";
  ASSERT_EQ(Zet01::SetFieldValue(customers, 3, value, Zet01::kValueIsText), 0);
  EXPECT_EQ(T(articles).recordCount, 5);
  ASSERT_EQ(T(relation).recordCount, 2);
  std::vector<uint8_t> entry(T(relation).recordLength);
  const int32_t expected[2][2] = {{1, 3}, {1, 5}};
  for (uint32_t r = 1; r <= 2; ++r) {
    ASSERT_EQ(Zet01::ReadRecordInto(relation, r, entry.data(), nullptr, 0, 0), 0);
    EXPECT_EQ(bytes::GetI32(entry.data()), expected[r - 1][0]);
    EXPECT_EQ(bytes::GetI32(entry.data() + 4), expected[r - 1][1]);
  }
  EXPECT_TRUE(Zet01::UsesRelationTable(customers, "posten.rel"));
  EXPECT_FALSE(Zet01::UsesRelationTable(customers, "ARTIKEL.REL"));
  ExpectIndexesAgree(articles);
}

TEST_F(Zet01EditTest, DeleteTableFilesRemovesTheWholeSetButSkippedRelations) {
  auto make = [&](const std::string& name) {
    auto k = zettable_test::MakeTable(2, {{"NR", Common::kTypeAutoNumber, 3, 10},
                                          {"NOTIZ", Common::kTypeMemo, 3, 4},
                                          {"BILD", Common::kTypeBlob, 3, 4},
                                          {"KUNDE", Common::kTypeLink, 3, 10},
                                          {"POSTEN", Common::kTypeRelation, 0, 0}});
    Zet00::SetKeyPart(k->idKeyDescription.data(), 0, {1, 4, Common::kTypeAutoNumber});
    k->indexes[3] = UserIndex("EIGEN.IND", 1, 4, Common::kTypeAutoNumber);
    Zet06::ClearCreateQueue();
    ASSERT_TRUE(Zet06::AddToCreateQueue(5, Zet06::kOwnTableLabel));
    ASSERT_EQ(Zet06::CreateTable(*k, TempPath(name), Common::ScrambleString("ABC"), true, 0, 9), 0);
  };
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(TempDir())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  make("lager.dat");
  // The index files bear the table's name as given, as its memo and blob files do.
  EXPECT_EQ(files(), (std::vector<std::string>{"EIGEN.IND", "POSTEN.IN1", "POSTEN.IN2", "POSTEN.REL", "lager.BLB",
                                              "lager.ID", "lager.IN1", "lager.INR", "lager.MMO", "lager.dat"}));
  int code = -1;
  const uint16_t skip[] = {5};
  EXPECT_TRUE(Zet01::DeleteTableFiles(TempPath("lager.dat"), "ABC", 9, code, skip, true));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(files(), (std::vector<std::string>{"POSTEN.IN1", "POSTEN.IN2", "POSTEN.REL"}));
  EXPECT_EQ(ZetTable::OpenCount(), 0);

  std::filesystem::remove_all(TempDir());
  std::filesystem::create_directories(TempDir());
  make("LAGER.DAT");
  EXPECT_FALSE(Zet01::DeleteTableFiles(TempPath("LAGER.DAT"), "FALSCH", 9, code, {}, true));
  EXPECT_EQ(code, Zet01::kErrWrongCode);
  EXPECT_TRUE(Zet01::DeleteTableFiles(TempPath("LAGER.DAT"), "ABC", 9, code, {}, true));
  EXPECT_TRUE(files().empty());
  EXPECT_FALSE(Zet01::DeleteTableFiles(TempPath("LAGER.DAT"), "ABC", 9, code, {}, true));
}

TEST_F(Zet01EditTest, TableWithoutCountKeepsItsRecordsAsKeys) {
  const std::string path = TempPath("ARTIKEL.DAT");
  int h = OpenWith("ARTIKEL.DAT", {});
  CloseArticles(h);
  // A negative count in the header: the records live only in the ID index.
  std::vector<uint8_t> raw(4);
  bytes::PutI32(raw.data(), -1);
  {
    LOWFILES::TLowFile f;
    ASSERT_EQ(LOWFILES::OpenLowFile(f, path, LOWFILES::kModeReadWriteShared), 0);
    ASSERT_EQ(LOWFILES::WriteBlock(f, Zet00::kV2RecordCount, 4, 0, raw.data()), 0);
    LOWFILES::CloseLowFile(f, false);
  }
  h = OpenArticles(path);
  ASSERT_GT(h, 0);
  ASSERT_TRUE(T(h).countUnknown);
  for (int16_t code : {30, 10, 20}) ASSERT_EQ(Append(h, {0, code, "X", 0}), 0);
  auto codes = [&] {
    std::vector<int16_t> all;
    for (uint8_t s = Zet00::IndexFirst(h, kCodeIndex); s == Zet00::kStatusFound;
         s = Zet00::IndexNext(h, kCodeIndex))
      all.push_back(bytes::GetI16(T(h).currentKey.data() + ZetTable::kKeyRecordNumber));
    return all;
  };
  EXPECT_EQ(codes(), (std::vector<int16_t>{10, 20, 30}));
  // The current record is the one appended last: code 20 becomes 25.
  const std::vector<uint8_t> old = T(h).recordBuffer;
  PutArticle(h, {0, 25, "X", 0});
  bool changed = false;
  ASSERT_EQ(Zet01::UpdateRecord(h, old.data(), changed, 0, true, false), 0);
  EXPECT_EQ(codes(), (std::vector<int16_t>{10, 25, 30}));
  // Deleting the entry of 10 leaves the one after it current.
  ASSERT_EQ(Zet00::IndexFirst(h, kCodeIndex), Zet00::kStatusFound);
  T(h).currentRecord = Zet00::KeyRecordNumber(T(h).currentKey.data());
  ASSERT_EQ(Zet01::DeleteRecord(h, true, true, 0), 0);
  EXPECT_EQ(codes(), (std::vector<int16_t>{25, 30}));
  EXPECT_EQ(Zet01::AfterDeleteEnd(), 0);
}

TEST_F(Zet01EditTest, LinkIdTextNamesTheRecordOfAnAutoNumber) {
  const int h = OpenWith("ARTIKEL.DAT", Numbered(4));
  TZetTable& t = T(h);
  t.currentRecord = 1;
  ASSERT_EQ(Zet01::ReadRecord(h, 1), 0);
  const std::vector<uint8_t> buffer = t.recordBuffer;
  ShortStr text("alt");
  EngineHooks::LinkIdText(h, 3, text);
  EXPECT_EQ(text, "30");
  EngineHooks::LinkIdText(h, 0, text);
  EXPECT_EQ(text, "");
  EngineHooks::LinkIdText(h, 99, text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(t.currentRecord, 1u);
  EXPECT_EQ(t.recordBuffer, buffer);

  // A table without an auto number cannot name records by it.
  auto plain = zettable_test::MakeTable(2, {{"A", Common::kTypeInteger, 1, 10}});
  ASSERT_EQ(Zet06::CreateTable(*plain, TempPath("PLAIN.DAT"), Common::ScrambleString(""), false, 0, 0), 0);
  const int p = ZetTable::OpenCount() + 1;
  ASSERT_EQ(Zet01::OpenTable(p, ZetTable::kRightsMask, TempPath("PLAIN.DAT"), 0, 0, ""), 0);
  text = "alt";
  EngineHooks::LinkIdText(p, 5, text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(Common::LastError(), -EngineHooks::kErrBadIndexDefinition);
}

}  // namespace
