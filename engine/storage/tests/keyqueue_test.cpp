// The pending key changes of deletes (zet00_index.h, rule 5): a table whose
// deletes queue their key changes against a twin that makes every change at
// once, edited in step; and the failures that making a queue meets (a
// damaged page, a key not there), which the call that made it answers and
// which rebuild the index from the records. Also the appends whose keys go
// behind an index's last key without a search, against a twin whose
// inserts all search from the root.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/storage/btrees.h"
#include "engine/storage/tests/editing_test_util.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet00_keytext.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zet01_open.h"
#include "engine/testsupport/engine_fixture.h"

namespace {

using namespace editing_test;
namespace fs = std::filesystem;

class KeyQueueTest : public zettest::EngineTest {
 protected:
  void TearDown() override {
    Zet00::SetKeyQueueLimit(Zet00::kKeyQueueHalfCache);
    BTREES::SetCacheBudget(BTREES::kDefaultCacheBudget);
    zettest::EngineTest::TearDown();
  }
  static TZetTable& T(int h) { return *ZetTable::Table(h); }
  // The two sides a test compares: a fresh article table in each folder,
  // opened.
  static void OpenBoth(const std::string (&dirs)[2], int (&h)[2]) {
    for (int side = 0; side < 2; ++side) {
      fs::create_directories(dirs[side]);
      h[side] = OpenArticles(CreateArticles(dirs[side] + "/ARTIKEL.DAT"));
      ASSERT_GT(h[side], 0);
    }
  }
  static int Append(int h, const Article& a, bool flush) {
    T(h).recordBuffer.assign(T(h).recordLength, 0);
    PutArticle(h, a);
    EXPECT_EQ(Zet01::AssignAutoNumber(h), 0);
    return Zet01::AppendRecord(h, flush, 0);
  }
  static int Update(int h, uint32_t recno, const Article& a, bool flush) {
    T(h).currentRecord = recno;
    EXPECT_EQ(Zet01::ReadRecord(h, recno), 0);
    const std::vector<uint8_t> old = T(h).recordBuffer;
    Article edited = a;
    edited.nr = ArticleOf(T(h), old.data()).nr;
    PutArticle(h, edited);
    bool changed = false;
    return Zet01::UpdateRecord(h, old.data(), changed, 0, flush, false);
  }
  // Deletes record n in the given order (0: record order, else that index's
  // order with n's key current).
  static int Delete(int h, uint32_t n, int order, bool flush) {
    TZetTable& t = T(h);
    t.orderMode = order == 0 ? ZetTable::kOrderRecords : ZetTable::kOrderIndex;
    t.currentIndex = uint8_t(order);
    t.currentRecord = n;
    EXPECT_EQ(Zet01::ReadRecord(h, n), 0);
    if (order != 0) {
      EXPECT_EQ(Zet00::MakeKey(h, order, t.recordBuffer.data(), t.currentKey.data(), n), 0);
    }
    const int error = Zet01::DeleteRecord(h, flush, true, 0);
    t.orderMode = ZetTable::kOrderRecords;
    return error;
  }
  // Seeks name in the name index: the status and the record found.
  static std::string SeekName(int t, const std::string& name) {
    Key wanted{};
    EXPECT_EQ(Zet00::KeyFromText(t, kNameIndex, name, wanted.data(), 0), 0);
    T(t).currentKey = wanted;
    const uint8_t status = Zet00::IndexSeek(t, kNameIndex);
    return std::to_string(status) + "/" + std::to_string(Zet00::KeyRecordNumber(T(t).currentKey.data()));
  }
  // The records of the first (last) six keys of index s and the status after.
  static std::string WalkKeys(int t, int s, bool forward) {
    std::string keys;
    uint8_t st = forward ? Zet00::IndexFirst(t, s) : Zet00::IndexLast(t, s);
    for (int k = 0; k < 6 && st == Zet00::kStatusFound; ++k) {
      keys += std::to_string(Zet00::KeyRecordNumber(T(t).currentKey.data())) + ",";
      st = forward ? Zet00::IndexNext(t, s) : Zet00::IndexPrior(t, s);
    }
    return keys + std::to_string(st);
  }
  static std::string FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Every key of every index in order, with the index's own header as its
  // file holds it (the tree's shape is the queue's own: the order of its
  // changes differs from the plain path's).
  static std::string IndexContents(int h) {
    TZetTable& t = T(h);
    std::string all;
    for (int s = 0; s <= t.highestIndexSlot; ++s) {
      if (!t.indexes[size_t(s)]) continue;
      const size_t length = Zet00::KeyLength(t.indexes[size_t(s)]->header.data());
      for (uint8_t st = Zet00::IndexFirst(h, s); st == Zet00::kStatusFound; st = Zet00::IndexNext(h, s))
        all.append(reinterpret_cast<const char*>(t.currentKey.data()), length);
      all += "|" + std::to_string(Zet00::IndexStatus()) + "|";
      const std::string file = FileBytes(Zet00::IndexPath(t, s).str());
      all += file.substr(BTREES::kUserHeaderOffset, ZetTable::kIndexHeaderSize);
    }
    return all;
  }
};

std::string RandomName(std::mt19937& rng) {
  static const std::string letters = "abcMNZ\xE4\xF6\xDF\xC4 ";
  static const std::vector<std::string> repeated = {"", "Maier", "MAIER", "stra\xDF" "e", "STRASSE", "\xC4pfel"};
  if (rng() % 3 == 0) return repeated[rng() % repeated.size()];
  std::string name;
  for (size_t k = 1 + rng() % 12; k > 0; --k) name += letters[rng() % letters.size()];
  return name;
}

// Two tables edited in step by the same random choices, one with the queue
// (a small limit, so that room is made by making it, or the default one),
// one without: deletes (in record order and in the order of each index,
// whose next record must stay the same), appends, updates, searches by
// name, walks, flushes and reopens, over names in mixed case with umlauts,
// "ß", empty and repeated values, amounts repeated, codes under the unique
// ID index. What each step reads is the same; after each flush the table
// files are byte-equal and every index holds the same keys under the same
// header.
TEST_F(KeyQueueTest, QueuedDeletesLeaveTheSameTablesAndReadsAsThePlainPath) {
  struct Setting {
    size_t limit;
    size_t cacheBudget;
  };
  const Setting settings[] = {{3000, BTREES::kDefaultCacheBudget},
                              {Zet00::kKeyQueueHalfCache, BTREES::kDefaultCacheBudget},
                              {Zet00::kKeyQueueHalfCache, 3 * 1024}};
  for (size_t r = 0; r < std::size(settings); ++r) {
    const size_t limit = settings[r].limit;
    SCOPED_TRACE("setting " + std::to_string(r));
    BTREES::SetCacheBudget(settings[r].cacheBudget);
    const std::string dirs[2] = {TempPath("plain" + std::to_string(r)), TempPath("queued" + std::to_string(r))};
    int h[2] = {};
    ASSERT_NO_FATAL_FAILURE(OpenBoth(dirs, h));
    // Runs one step on both tables (the queue off for the first) and
    // answers what each read.
    auto both = [&](const auto& step) {
      std::string read[2];
      for (int side = 0; side < 2; ++side) {
        Zet00::SetKeyQueueLimit(side == 0 ? 0 : limit);
        read[side] = step(h[side]);
      }
      EXPECT_EQ(read[0], read[1]);
      return read[0] == read[1];
    };
    std::mt19937 rng(67);
    int16_t code = 1;
    for (int i = 0; i < 400; ++i) {
      const Article a{0, code++, RandomName(rng), int16_t(rng() % 9)};
      both([&](int t) { return std::to_string(Append(t, a, false)); });
    }
    int flushes = 0;
    for (int step = 0; step < 1500 && !HasFailure(); ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const uint32_t count = uint32_t(T(h[0]).recordCount);
      const unsigned what = rng() % 100;
      const bool flush = rng() % 8 == 0;
      if (what < 55 && count > 1) {
        const uint32_t n = 1 + rng() % count;
        const int order = rng() % 4 == 0 ? int(1 + rng() % 3) : 0;
        both([&](int t) {
          const int error = Delete(t, n, order, flush);
          return std::to_string(error) + "/" + std::to_string(T(t).currentRecord) + "/" +
                 std::to_string(Zet01::AfterDeleteEnd()) + "/" + ArticleOf(T(t), T(t).recordBuffer.data()).name;
        });
      } else if (what < 70 || count <= 1) {
        const Article a{0, code++, RandomName(rng), int16_t(rng() % 9)};
        both([&](int t) { return std::to_string(Append(t, a, flush)); });
      } else if (what < 80) {
        const uint32_t n = 1 + rng() % count;
        const Article a{0, rng() % 2 == 0 ? code++ : ReadArticle(h[0], n).code, RandomName(rng), int16_t(rng() % 9)};
        both([&](int t) { return std::to_string(Update(t, n, a, flush)); });
      } else if (what < 88) {
        const std::string name = RandomName(rng);
        both([&](int t) { return SeekName(t, name); });
      } else if (what < 95) {
        const int s = int(rng() % 4);
        const bool forward = rng() % 2 == 0;
        both([&](int t) { return WalkKeys(t, s, forward); });
      } else if (what < 98) {
        ++flushes;
        both([&](int t) { return std::to_string(Zet01::FlushTable(t, true)); });
        EXPECT_EQ(FileBytes(dirs[0] + "/ARTIKEL.DAT"), FileBytes(dirs[1] + "/ARTIKEL.DAT"));
        both([&](int t) { return IndexContents(t); });
      } else {
        for (int side = 1; side >= 0; --side) {
          Zet00::SetKeyQueueLimit(side == 0 ? 0 : limit);
          CloseArticles(h[side]);
        }
        for (int side = 0; side < 2; ++side) {
          h[side] = OpenArticles(dirs[side] + "/ARTIKEL.DAT");
          ASSERT_GT(h[side], 0);
        }
        EXPECT_EQ(FileBytes(dirs[0] + "/ARTIKEL.DAT"), FileBytes(dirs[1] + "/ARTIKEL.DAT"));
        both([&](int t) { return IndexContents(t); });
      }
    }
    EXPECT_GE(flushes, 20);
    both([&](int t) { return std::to_string(Zet01::FlushTable(t, true)); });
    ExpectIndexesAgree(h[1]);
    for (int side = 1; side >= 0; --side) CloseArticles(h[side]);
    EXPECT_EQ(FileBytes(dirs[0] + "/ARTIKEL.DAT"), FileBytes(dirs[1] + "/ARTIKEL.DAT"));
    EXPECT_EQ(Zet00::QueuedKeyBytes(), 0u);
  }
  BTREES::SetCacheBudget(BTREES::kDefaultCacheBudget);
}

// The updates of a bulk run leave their key changes in the queues (the
// run's end, a search or a walk makes them). Two tables edited in step by
// the same random choices, one updating in runs, one updating each record
// at once outside runs: updates of names, amounts and codes (some the code
// of another record, which the unique ID index refuses on both), searches
// by name and walks in between, each run ended by its flush. What each step
// reads is the same; after each run the table files are byte-equal, every
// index holds the same keys under the same header (unsettled, as the run's
// end leaves it, and again once both sides are settled), and no queue is
// left.
TEST_F(KeyQueueTest, UpdatesOfARunLeaveTheSameTablesAndReadsAsUpdatesAtOnce) {
  const std::string dirs[2] = {TempPath("atonce"), TempPath("inruns")};
  int h[2] = {};
  ASSERT_NO_FATAL_FAILURE(OpenBoth(dirs, h));
  auto both = [&](const auto& step) {
    const std::string read[2] = {step(h[0]), step(h[1])};
    EXPECT_EQ(read[0], read[1]);
  };
  std::mt19937 rng(68);
  int16_t code = 1;
  for (int i = 0; i < 300; ++i) {
    const Article a{0, code++, RandomName(rng), int16_t(rng() % 9)};
    both([&](int t) { return std::to_string(Append(t, a, false)); });
  }
  both([&](int t) { return std::to_string(Zet01::FlushTable(t, true)); });
  bool queued = false;
  for (int round = 0; round < 12 && !HasFailure(); ++round) {
    SCOPED_TRACE("run " + std::to_string(round));
    std::optional<Zet01::TBulkRun> run(std::in_place, h[1]);
    for (int step = 0; step < 120; ++step) {
      const uint32_t count = uint32_t(T(h[0]).recordCount);
      const unsigned what = rng() % 100;
      if (what < 80) {
        const uint32_t n = 1 + rng() % count;
        const int16_t newCode = rng() % 10 == 0 ? ReadArticle(h[0], 1 + rng() % count).code
                                : rng() % 2 == 0 ? code++
                                                 : ReadArticle(h[0], n).code;
        const Article a{0, newCode, rng() % 3 == 0 ? ReadArticle(h[0], n).name : RandomName(rng),
                        int16_t(rng() % 9)};
        both([&](int t) { return std::to_string(Update(t, n, a, true)); });
        queued = queued || Zet00::QueuedKeyBytes() > 0;
      } else if (what < 90) {
        const std::string name = RandomName(rng);
        both([&](int t) { return SeekName(t, name); });
      } else {
        const int s = int(rng() % 4);
        const bool forward = rng() % 2 == 0;
        both([&](int t) { return WalkKeys(t, s, forward); });
      }
    }
    EXPECT_EQ(run->End(), 0);
    run.reset();
    // The run's end flushes as a flush that leaves the indexes unsettled;
    // then both are settled.
    EXPECT_EQ(Zet01::FlushTable(h[0], true, false), 0);
    EXPECT_EQ(FileBytes(dirs[0] + "/ARTIKEL.DAT"), FileBytes(dirs[1] + "/ARTIKEL.DAT"));
    both([&](int t) { return IndexContents(t); });
    EXPECT_EQ(Zet00::QueuedKeyBytes(), 0u);
    both([&](int t) { return std::to_string(Zet01::FlushTable(t, true)); });
    both([&](int t) { return IndexContents(t); });
  }
  EXPECT_TRUE(queued);
  ExpectIndexesAgree(h[1]);
  for (int side = 1; side >= 0; --side) CloseArticles(h[side]);
  EXPECT_EQ(FileBytes(dirs[0] + "/ARTIKEL.DAT"), FileBytes(dirs[1] + "/ARTIKEL.DAT"));
}

// Appends put the keys of ascending indexes (the record number, the codes)
// behind the last key without a search. Two tables on index pages of 512
// bytes, so that pages split often, edited in step by the same random
// choices, one with that path and one whose inserts all search from the
// root: appends (with and without flush), deletes, updates, searches by
// name, walks, flushes and reopens, over names in mixed case with umlauts,
// "ss", empty and repeated values and repeated amounts. What each step reads
// is the same, and after every flush and reopen the table and every index
// file are equal byte for byte.
TEST_F(KeyQueueTest, AppendsBehindTheLastKeyLeaveTheSameFilesAsSearchingInserts) {
  const int32_t pageSize = Zet00::IndexPageSize();
  ASSERT_TRUE(Zet00::SetIndexPageSize(Zet00::kMinIndexPageSize));
  const std::string dirs[2] = {TempPath("search"), TempPath("append")};
  int h[2] = {};
  ASSERT_NO_FATAL_FAILURE(OpenBoth(dirs, h));
  auto both = [&](const auto& step) {
    std::string read[2];
    for (int side = 0; side < 2; ++side) {
      BTREES::SetPlainAppend(side == 0);
      read[side] = step(h[side]);
    }
    BTREES::SetPlainAppend(false);
    EXPECT_EQ(read[0], read[1]);
  };
  auto sameFiles = [&] {
    const TZetTable& t = T(h[0]);
    EXPECT_EQ(FileBytes(dirs[0] + "/ARTIKEL.DAT"), FileBytes(dirs[1] + "/ARTIKEL.DAT"));
    for (int s = 0; s <= t.highestIndexSlot; ++s) {
      if (!t.indexes[size_t(s)]) continue;
      SCOPED_TRACE("index " + std::to_string(s));
      const std::string plain = FileBytes(Zet00::IndexPath(T(h[0]), s).str());
      EXPECT_GT(plain.size(), 0u);
      EXPECT_TRUE(plain == FileBytes(Zet00::IndexPath(T(h[1]), s).str()));
    }
  };
  std::mt19937 rng(69);
  int16_t code = 1;
  int flushes = 0;
  for (int step = 0; step < 3000 && !HasFailure(); ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const uint32_t count = uint32_t(T(h[0]).recordCount);
    const unsigned what = rng() % 100;
    const bool flush = rng() % 10 == 0;
    if (what < 60 || count <= 1) {
      const Article a{0, rng() % 8 == 0 ? int16_t(rng() % 50) : code++, RandomName(rng), int16_t(rng() % 9)};
      both([&](int t) { return std::to_string(Append(t, a, flush)); });
    } else if (what < 72) {
      const uint32_t n = 1 + rng() % count;
      const int order = rng() % 4 == 0 ? int(1 + rng() % 3) : 0;
      both([&](int t) {
        const int error = Delete(t, n, order, flush);
        return std::to_string(error) + "/" + std::to_string(T(t).currentRecord);
      });
    } else if (what < 80) {
      const uint32_t n = 1 + rng() % count;
      const Article a{0, rng() % 2 == 0 ? code++ : ReadArticle(h[0], n).code, RandomName(rng), int16_t(rng() % 9)};
      both([&](int t) { return std::to_string(Update(t, n, a, flush)); });
    } else if (what < 88) {
      const std::string name = RandomName(rng);
      both([&](int t) { return SeekName(t, name); });
    } else if (what < 95) {
      const int s = int(rng() % 4);
      const bool forward = rng() % 2 == 0;
      both([&](int t) { return WalkKeys(t, s, forward); });
    } else if (what < 98) {
      ++flushes;
      both([&](int t) { return std::to_string(Zet01::FlushTable(t, true)); });
      sameFiles();
    } else {
      for (int side = 1; side >= 0; --side) {
        BTREES::SetPlainAppend(side == 0);
        CloseArticles(h[side]);
      }
      BTREES::SetPlainAppend(false);
      for (int side = 0; side < 2; ++side) {
        h[side] = OpenArticles(dirs[side] + "/ARTIKEL.DAT");
        ASSERT_GT(h[side], 0);
      }
      sameFiles();
    }
  }
  EXPECT_GE(flushes, 30);
  both([&](int t) { return std::to_string(Zet01::FlushTable(t, true)); });
  sameFiles();
  ExpectIndexesAgree(h[1]);
  for (int side = 1; side >= 0; --side) CloseArticles(h[side]);
  Zet00::SetIndexPageSize(pageSize);
}

// A failure met while a queue is made: the deletes that queued the changes
// succeeded, the call that makes the queue (a flush, a search in that
// index, closing the table) answers the failure, and the index is built
// again from the records, so that it agrees with them and the next open
// finds it settled.
TEST_F(KeyQueueTest, AFailureMakingTheQueueIsAnsweredAndTheIndexRebuilt) {
  enum class Fault { DamagedPages, KeyNotThere };
  enum class Trigger { Flush, Search, Close };
  struct Case {
    const char* what;
    Fault fault;
    Trigger trigger;
  };
  const std::vector<Case> cases = {
      {"damaged pages, flush", Fault::DamagedPages, Trigger::Flush},
      {"damaged pages, search", Fault::DamagedPages, Trigger::Search},
      {"damaged pages, close", Fault::DamagedPages, Trigger::Close},
      {"key not there, flush", Fault::KeyNotThere, Trigger::Flush},
      {"key not there, search", Fault::KeyNotThere, Trigger::Search},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(TempDir())) fs::remove_all(e.path());
    const std::string path = CreateArticles(TempPath("ARTIKEL.DAT"));
    int h = OpenArticles(path);
    ASSERT_GT(h, 0);
    std::mt19937 rng(5);
    for (int16_t i = 1; i <= 600; ++i) ASSERT_EQ(Append(h, {0, i, RandomName(rng), int16_t(i % 7)}, false), 0);
    CloseArticles(h);
    h = OpenArticles(path);
    ASSERT_GT(h, 0);
    if (c.fault == Fault::KeyNotThere) {
      // Record 5's name key leaves the index behind the table's back.
      ASSERT_EQ(Zet01::BeginIndexChange(h), 0);
      ASSERT_EQ(Zet01::ReadRecord(h, 5), 0);
      ASSERT_EQ(Zet00::MakeKey(h, kNameIndex, T(h).recordBuffer.data(), T(h).currentKey.data(), 5), 0);
      ASSERT_EQ(Zet00::IndexDeleteKey(h, kNameIndex), Zet00::kStatusFound);
    }
    for (uint32_t n : {5u, 17u, 300u, 2u}) ASSERT_EQ(Delete(h, n, 0, false), 0);
    ASSERT_GT(Zet00::QueuedKeyBytes(), 0u);
    if (c.fault == Fault::DamagedPages) {
      // Every page below the root claims more entries than a page holds.
      const std::string index = TempPath("NAMEN.IND");
      std::fstream f(index, std::ios::binary | std::ios::in | std::ios::out);
      uint8_t header[BTREES::kHeaderSize];
      f.read(reinterpret_cast<char*>(header), sizeof header);
      const uint16_t pageSize = bytes::GetU16(header + BTREES::kHeaderPageSize);
      const uint16_t pages = bytes::GetU16(header + BTREES::kHeaderPageCount);
      ASSERT_GE(bytes::GetU16(header + BTREES::kHeaderHeight), 2);
      for (uint16_t p = 2; p <= pages; ++p) {
        f.seekp(std::streamoff(size_t(p) * pageSize + BTREES::kPageCount));
        f.write("\xFF\xFF", 2);
      }
    }
    const int expected = Zet00::kErrIndexDamaged;
    switch (c.trigger) {
      case Trigger::Flush:
        EXPECT_EQ(Zet01::FlushTable(h, true), expected);
        break;
      case Trigger::Search:
        T(h).currentKey = {};
        EXPECT_EQ(Zet00::IndexSeek(h, kNameIndex), Zet00::kStatusFailed);
        EXPECT_EQ(Common::LastError(), -expected);
        EXPECT_EQ(Zet00::IndexSeek(h, kNameIndex), Zet00::kStatusFound);
        break;
      case Trigger::Close:
        EXPECT_EQ(Zet01::CloseTable(h), expected);
        if (ZetTable::OpenCount() == h) ZetTable::SetOpenCount(h - 1);
        h = OpenArticles(path);
        ASSERT_GT(h, 0);
        break;
    }
    // The other indexes' queues wait for their own next use.
    if (c.trigger != Trigger::Search) {
      EXPECT_EQ(Zet00::QueuedKeyBytes(), 0u);
    }
    EXPECT_EQ(T(h).recordCount, 596);
    ExpectIndexesAgree(h);
    EXPECT_EQ(Zet01::FlushTable(h, true), 0);
    CloseArticles(h);
    // The rebuilt index is settled: the next open takes it as it is.
    h = OpenArticles(path);
    ASSERT_GT(h, 0);
    ExpectIndexesAgree(h);
    CloseArticles(h);
  }
}

}  // namespace
