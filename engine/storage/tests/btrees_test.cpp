#include "engine/storage/btrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/testsupport/engine_fixture.h"
#include "platform/files.h"

namespace {

using BTREES::PTree;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kMode = LOWFILES::kModeReadWriteShared;
constexpr int kOk = BTREES::kResultOk;
constexpr int kNone = BTREES::kResultNone;
constexpr int kFailed = BTREES::kResultFailed;

// Keys are unsigned numbers stored big-endian, so byte order is key order.
template <size_t N>
bool Ascending(const uint8_t* a, const uint8_t* b, const uint8_t*) {
  return std::memcmp(a, b, N) < 0;
}

// Byte 0 of the caller's header asks for descending order.
bool ByHeaderFlag(const uint8_t* a, const uint8_t* b, const uint8_t* header) {
  return header[0] == 1 ? std::memcmp(b, a, 4) < 0 : std::memcmp(a, b, 4) < 0;
}

Bytes KeyBytes(uint64_t value, size_t length) {
  Bytes key(length);
  for (size_t i = 0; i < length && i < sizeof value; ++i) key[length - 1 - i] = uint8_t(value >> (8 * i));
  return key;
}

uint64_t KeyValue(const Bytes& key) {
  uint64_t value = 0;
  for (uint8_t b : key) value = (value << 8) | b;
  return value;
}

class BtreesTest : public zettest::EngineTest {
 protected:
  PTree Create(const std::string& name, uint16_t pageSize, uint16_t keyLength,
               BTREES::TCompareProc compare, uint16_t userLength = 0,
               const uint8_t* userHeader = nullptr) {
    PTree tree = nullptr;
    EXPECT_EQ(BTREES::CreateTree(tree, TempPath(name), pageSize, kMode, userLength, userHeader,
                                 compare, keyLength),
              0);
    return tree;
  }

  PTree Open(const std::string& name, BTREES::TCompareProc compare, uint16_t userLength = 0,
             uint8_t* userHeader = nullptr) {
    PTree tree = nullptr;
    EXPECT_EQ(BTREES::OpenTree(tree, TempPath(name), compare, kMode, userLength, userHeader), 0);
    return tree;
  }

  uint16_t Close(PTree& tree) { return BTREES::CloseTree(tree, nullptr, 0, true); }

  // Inserts each value as a key of the tree's key length.
  void InsertAll(PTree tree, const std::vector<uint64_t>& values) {
    for (uint64_t v : values) {
      ASSERT_EQ(BTREES::Insert(tree, KeyBytes(v, Length(tree)).data()), kOk) << v;
    }
  }

  static std::vector<uint64_t> Range(uint64_t from, uint64_t to) {
    std::vector<uint64_t> values;
    for (uint64_t v = from; v <= to; ++v) values.push_back(v);
    return values;
  }

  static size_t Length(PTree tree) { return tree->header.keyLength; }

  // All keys by First/Next, or by Last/Prior.
  static std::vector<uint64_t> Walk(PTree tree, bool forward) {
    std::vector<uint64_t> values;
    Bytes key(Length(tree));
    int r = forward ? BTREES::First(tree, key.data()) : BTREES::Last(tree, key.data());
    while (r == kOk) {
      values.push_back(KeyValue(key));
      r = forward ? BTREES::Next(tree, key.data()) : BTREES::Prior(tree, key.data());
    }
    EXPECT_EQ(r, kNone);
    return values;
  }

  // How many keys WalkFrom visits from the smallest key on.
  static size_t WalkFromStart(PTree tree) {
    size_t visited = 0;
    Bytes key = KeyBytes(0, Length(tree));
    EXPECT_EQ(BTREES::WalkFrom(
                  tree, key.data(),
                  [](const uint8_t*, void* context) {
                    ++*static_cast<size_t*>(context);
                    return true;
                  },
                  &visited),
              kNone);
    return visited;
  }

  Bytes Disk(const std::string& name) const {
    std::ifstream in(TempPath(name), std::ios::binary | std::ios::ate);
    Bytes bytes(size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
  }

  uint16_t DiskU16(const std::string& name, size_t offset) const {
    std::ifstream in(TempPath(name), std::ios::binary);
    uint8_t raw[2] = {};
    in.seekg(std::streamoff(offset));
    in.read(reinterpret_cast<char*>(raw), 2);
    return bytes::GetU16(raw);
  }

  void PatchBytes(const std::string& name, size_t offset, const Bytes& patch) const {
    std::fstream file(TempPath(name), std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(std::streamoff(offset));
    file.write(reinterpret_cast<const char*>(patch.data()), std::streamsize(patch.size()));
  }

  void PatchU16(const std::string& name, size_t offset, uint16_t value) const {
    Bytes raw(2);
    bytes::PutU16(raw.data(), value);
    PatchBytes(name, offset, raw);
  }

  uint64_t DiskSize(const std::string& name) const {
    return std::filesystem::file_size(TempPath(name));
  }
};

// ---- Geometry and file layout ------------------------------------------

TEST_F(BtreesTest, GeometryFollowsPageSizeAndKeyLength) {
  struct Case {
    uint16_t pageSize, keyLength, userLength;
    uint16_t error, entrySize = 0, order = 0, capacity = 0;
  };
  const Case cases[] = {
      {512, 8, 0, 0, 10, 25, 50},
      {4096, 8, 57, 0, 10, 204, 408},
      {16, 4, 0, 0, 6, 1, 2},
      {15, 4, 0, BTREES::kErrPageTooSmall},     // one entry fits, not two
      {3, 4, 0, BTREES::kErrPageTooSmall},      // not even the page fields
      {512, 300, 0, BTREES::kErrPageTooSmall},  // one 302-byte entry
      {64, 8, 57, BTREES::kErrPageTooSmall},    // the user header would reach page 1
      {65535, 65534, 0, BTREES::kErrPageTooSmall},
  };
  uint8_t user[57];
  for (size_t i = 0; i < sizeof user; ++i) user[i] = uint8_t(i + 1);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pageSize << "/" << c.keyLength << "/" << c.userLength);
    const std::string name = "G" + std::to_string(n++) + ".IND";
    PTree tree = nullptr;
    const uint16_t error = BTREES::CreateTree(tree, TempPath(name), c.pageSize, kMode, c.userLength,
                                              user, Ascending<8>, c.keyLength);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(BTREES::Error, c.error);
    if (c.error != 0) {
      EXPECT_EQ(tree, nullptr);
      EXPECT_FALSE(std::filesystem::exists(TempPath(name)));
      continue;
    }
    ASSERT_EQ(Close(tree), 0);
    const Bytes disk = Disk(name);
    ASSERT_EQ(disk.size(), BTREES::kHeaderSize + c.userLength);
    const uint16_t expected[] = {c.pageSize, c.keyLength, c.entrySize, 0, 0, c.order, c.capacity};
    for (size_t f = 0; f < 7; ++f) EXPECT_EQ(bytes::GetU16(disk.data() + 2 * f), expected[f]) << f;
    EXPECT_TRUE(std::equal(user, user + c.userLength, disk.begin() + BTREES::kUserHeaderOffset));
    // A tree that never held a key opens again from its headers alone.
    tree = Open(name, Ascending<8>);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->header.order, c.order);
    EXPECT_EQ(Close(tree), 0);
  }
}

TEST_F(BtreesTest, AscendingInsertsSplitTheRootIntoThreePages) {
  PTree tree = Create("S.IND", 512, 8, Ascending<8>);
  InsertAll(tree, Range(1, 50));
  EXPECT_EQ(tree->header.height, 1);
  EXPECT_EQ(tree->header.pageCount, 1);
  InsertAll(tree, {51});
  EXPECT_EQ(tree->counts.rootSplits, 1u);
  ASSERT_EQ(Close(tree), 0);

  const Bytes disk = Disk("S.IND");
  ASSERT_EQ(disk.size(), 4u * 512);
  EXPECT_EQ(bytes::GetU16(disk.data() + BTREES::kHeaderHeight), 2);
  EXPECT_EQ(bytes::GetU16(disk.data() + BTREES::kHeaderPageCount), 3);
  // Page 1: the middle key 26 between the moved left half (page 3) and the
  // right half (page 2).
  const uint8_t* root = disk.data() + 512;
  EXPECT_EQ(bytes::GetU16(root + BTREES::kPageCount), 1);
  EXPECT_EQ(bytes::GetU16(root + BTREES::kPageFirstChild), 3);
  EXPECT_EQ(bytes::GetU16(root + BTREES::kPageEntries + BTREES::kEntryChild), 2);
  EXPECT_EQ(KeyValue(Bytes(root + 6, root + 14)), 26u);
  const struct {
    int page;
    uint64_t first;
  } halves[] = {{3, 1}, {2, 27}};
  for (const auto& half : halves) {
    const uint8_t* page = disk.data() + half.page * 512;
    ASSERT_EQ(bytes::GetU16(page + BTREES::kPageCount), 25) << half.page;
    EXPECT_EQ(bytes::GetU16(page + BTREES::kPageFirstChild), 0);
    for (int i = 0; i < 25; ++i) {
      const uint8_t* entry = page + BTREES::kPageEntries + i * 10;
      EXPECT_EQ(bytes::GetU16(entry), 0);
      EXPECT_EQ(KeyValue(Bytes(entry + 2, entry + 10)), half.first + i);
    }
  }
}

TEST_F(BtreesTest, DuplicateInsertIsRefusedAndChangesNothing) {
  PTree tree = Create("D.IND", 512, 8, Ascending<8>);
  InsertAll(tree, Range(1, 120));
  ASSERT_EQ(BTREES::FlushTree(tree), 0);
  const Bytes before = Disk("D.IND");
  for (uint64_t v : {1, 26, 60, 120}) EXPECT_EQ(BTREES::Insert(tree, KeyBytes(v, 8).data()), kNone);
  ASSERT_EQ(BTREES::FlushTree(tree), 0);
  EXPECT_EQ(Disk("D.IND"), before);
  EXPECT_EQ(Walk(tree, true), Range(1, 120));
}

TEST_F(BtreesTest, EndsOfTheTreeAndTheEmptyTree) {
  PTree tree = Create("E.IND", 512, 8, Ascending<8>);
  Bytes key = KeyBytes(5, 8);
  EXPECT_EQ(BTREES::First(tree, key.data()), kNone);
  EXPECT_EQ(BTREES::Last(tree, key.data()), kNone);
  EXPECT_EQ(BTREES::Next(tree, key.data()), kNone);
  EXPECT_EQ(BTREES::Prior(tree, key.data()), kNone);
  EXPECT_EQ(BTREES::FindNearest(tree, key.data()), kNone);
  EXPECT_EQ(BTREES::Find(tree, key.data()), kNone);
  EXPECT_EQ(BTREES::Delete(tree, key.data()), kNone);

  InsertAll(tree, Range(10, 200));
  key = KeyBytes(200, 8);
  EXPECT_EQ(BTREES::Next(tree, key.data()), kNone);
  key = KeyBytes(10, 8);
  EXPECT_EQ(BTREES::Prior(tree, key.data()), kNone);
  key = KeyBytes(201, 8);
  EXPECT_EQ(BTREES::FindNearest(tree, key.data()), kNone);
  key = KeyBytes(3, 8);
  EXPECT_EQ(BTREES::FindNearest(tree, key.data()), kOk);
  EXPECT_EQ(KeyValue(key), 10u);
  EXPECT_EQ(BTREES::Error, 0);
}

TEST_F(BtreesTest, DeletingEverythingLeavesAnEmptyRootUntilCleared) {
  PTree tree = Create("C.IND", 512, 8, Ascending<8>);
  InsertAll(tree, Range(1, 300));
  const uint16_t pages = tree->header.pageCount;
  for (uint64_t v = 1; v <= 300; ++v) ASSERT_EQ(BTREES::Delete(tree, KeyBytes(v, 8).data()), kOk);
  EXPECT_EQ(BTREES::Delete(tree, KeyBytes(7, 8).data()), kNone);
  EXPECT_EQ(tree->header.height, 1);
  EXPECT_EQ(tree->header.pageCount, pages);
  EXPECT_TRUE(Walk(tree, true).empty());

  ASSERT_EQ(BTREES::ClearTree(tree), 0);
  EXPECT_EQ(DiskU16("C.IND", BTREES::kHeaderHeight), 0);
  EXPECT_EQ(DiskU16("C.IND", BTREES::kHeaderPageCount), 0);
  ASSERT_EQ(Close(tree), 0);
  EXPECT_EQ(DiskSize("C.IND"), 512u);

  tree = Open("C.IND", Ascending<8>);
  ASSERT_NE(tree, nullptr);
  InsertAll(tree, {42});
  EXPECT_EQ(tree->header.pageCount, 1);
  EXPECT_EQ(Walk(tree, true), std::vector<uint64_t>{42});
}

// ---- Headers ------------------------------------------------------------

TEST_F(BtreesTest, HeaderOnDiskFollowsTheHeaderOption) {
  PTree tree = Create("H.IND", 512, 8, Ascending<8>);
  InsertAll(tree, Range(1, 50));
  BTREES::HeaderOption = false;
  InsertAll(tree, {51});  // splits the root
  EXPECT_EQ(DiskU16("H.IND", BTREES::kHeaderHeight), 1);
  BTREES::HeaderOption = true;
  InsertAll(tree, Range(52, 80));  // another split: page count changes
  EXPECT_EQ(DiskU16("H.IND", BTREES::kHeaderHeight), 2);
  EXPECT_EQ(DiskU16("H.IND", BTREES::kHeaderPageCount), 4);

  // Clearing leaves the pages in the file until a close with headers.
  ASSERT_EQ(BTREES::ClearTree(tree), 0);
  InsertAll(tree, {7});
  const uint64_t longSize = DiskSize("H.IND");
  ASSERT_EQ(BTREES::CloseTree(tree, nullptr, 0, false), 0);
  EXPECT_EQ(DiskSize("H.IND"), longSize);
  tree = Open("H.IND", Ascending<8>);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(Close(tree), 0);
  EXPECT_EQ(DiskSize("H.IND"), 2u * 512);
}

TEST_F(BtreesTest, UserHeaderIsReadWrittenAndHandedToTheCompareProcedure) {
  uint8_t header[57] = {};
  header[0] = 1;  // descending
  PTree tree = Create("U.IND", 512, 4, ByHeaderFlag, sizeof header, header);
  InsertAll(tree, Range(1, 100));
  EXPECT_EQ(Walk(tree, true).front(), 100u);

  // Bytes 50..56 only, where they differ.
  const uint8_t tail[7] = {1, 0x11, 0x22, 0x33, 0x44, 8, 0};
  ASSERT_EQ(BTREES::WriteHeaders(tree, tail, sizeof tail, 50), 0);
  ASSERT_EQ(BTREES::CloseTree(tree, nullptr, 0, false), 0);
  const Bytes disk = Disk("U.IND");
  EXPECT_EQ(disk[14], 1);
  EXPECT_TRUE(std::equal(tail, tail + 7, disk.begin() + 14 + 50));

  uint8_t reread[57] = {};
  tree = Open("U.IND", ByHeaderFlag, sizeof reread, reread);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(reread[0], 1);
  EXPECT_EQ(reread[51], 0x11);
  uint8_t part[3] = {};
  ASSERT_EQ(BTREES::ReadHeader(tree, part, sizeof part, 51), 0);
  EXPECT_EQ(part[2], 0x33);
  const std::vector<uint64_t> walked = Walk(tree, false);
  ASSERT_EQ(walked.size(), 100u);
  EXPECT_EQ(walked.front(), 1u);
  EXPECT_EQ(walked.back(), 100u);
}

// Keys appended in order read nothing back: a split's new page stays at
// hand, and the headers are written from what the tree knows the file
// holds, not compared with the file's bytes first. Any read in between
// fails the insert or the header write.
TEST_F(BtreesTest, AppendsAndHeaderWritesReadNothingFromTheFile) {
  BTREES::HeaderOption = true;
  uint8_t user[7] = {};
  PTree tree = Create("R.IND", 512, 8, Ascending<8>, sizeof user, user);
  InsertAll(tree, Range(1, 60));  // the root has split: its pages are read once more
  InsertAll(tree, {61});
  // Whether op read nothing: a read planned to fail is still waiting after it.
  const auto readsNothing = [&](const std::function<int()>& op) {
    platform::InjectFileFault(platform::FileOp::Read, 1, platform::kDosReadFault);
    EXPECT_EQ(op(), 0);
    uint8_t probe = 0;
    size_t got = 0;
    EXPECT_TRUE(tree->file.isOpen);
    const bool waiting = platform::ReadAt(tree->file.handle, 0, &probe, 1, got) == platform::kDosReadFault;
    platform::ResetFileFaults();
    return waiting;
  };
  for (uint64_t v = 62; v <= 1000 && !HasFailure(); ++v) {
    EXPECT_TRUE(readsNothing([&] { return BTREES::Insert(tree, KeyBytes(v, 8).data()); })) << v;
    if (v % 7 == 0) {
      bytes::PutU32(user + 3, uint32_t(v / 21));  // every third time the same bytes again
      EXPECT_TRUE(readsNothing([&] { return int(BTREES::WriteHeaders(tree, user, sizeof user, 0)); })) << v;
    }
  }
  EXPECT_GT(tree->counts.splits, 30u);
  EXPECT_EQ(tree->counts.rootSplits, 1u);
  ASSERT_EQ(BTREES::CloseTree(tree, user, sizeof user, true), 0);

  uint8_t reread[7] = {};
  tree = Open("R.IND", Ascending<8>, sizeof reread, reread);
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(std::equal(user, user + 7, reread));
  EXPECT_EQ(Walk(tree, true), Range(1, 1000));
  ASSERT_EQ(Close(tree), 0);
}

// ---- Damaged files ------------------------------------------------------

TEST_F(BtreesTest, ShortOrInconsistentHeaderIsRefusedAtOpen) {
  struct Case {
    const char* what;
    size_t offset;  // of a u16 to patch; 0 with value 0: cut the file instead
    uint16_t value;
  };
  const Case cases[] = {
      {"file one byte short of its pages", 0, 0},
      {"order", BTREES::kHeaderOrder, 24},
      {"capacity", BTREES::kHeaderCapacity, 48},
      {"entry size", BTREES::kHeaderEntrySize, 11},
      {"height above page count", BTREES::kHeaderHeight, 4},
      {"height above the page slots", BTREES::kHeaderHeight, 21},
      {"page size", BTREES::kHeaderPageSize, 0},
      {"page too small for the user header", BTREES::kHeaderPageSize, 40},
  };
  uint8_t user[57] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PTree tree = Create("B.IND", 512, 8, Ascending<8>, sizeof user, user);
    InsertAll(tree, Range(1, 51));
    ASSERT_EQ(BTREES::CloseTree(tree, user, sizeof user, true), 0);
    if (c.offset == 0 && c.value == 0) {
      std::filesystem::resize_file(TempPath("B.IND"), 4 * 512 - 1);
    } else {
      PatchU16("B.IND", c.offset, c.value);
    }
    EXPECT_EQ(BTREES::OpenTree(tree, TempPath("B.IND"), Ascending<8>, kMode, sizeof user, user),
              BTREES::kErrDamaged);
    EXPECT_EQ(tree, nullptr);
  }
}

TEST_F(BtreesTest, DamagedPagesAreReportedNotFollowed) {
  // Pages of the 51-key tree: 1 root, 2 right leaf, 3 left leaf.
  struct Case {
    const char* what;
    int page;
    size_t offset;
    uint16_t value;
  };
  const Case cases[] = {
      {"count beyond capacity", 2, BTREES::kPageCount, 51},
      {"first child beyond page count", 1, BTREES::kPageFirstChild, 4},
      {"child pointing at the root", 1, BTREES::kPageEntries + BTREES::kEntryChild, 1},
      {"empty page below the root", 3, BTREES::kPageCount, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PTree tree = Create("P.IND", 512, 8, Ascending<8>);
    InsertAll(tree, Range(1, 51));
    ASSERT_EQ(Close(tree), 0);
    PatchU16("P.IND", size_t(c.page) * 512 + c.offset, c.value);
    tree = Open("P.IND", Ascending<8>);
    ASSERT_NE(tree, nullptr);
    // A walk over every key reaches the damaged page and stops there.
    Bytes from = KeyBytes(0, 8);
    EXPECT_EQ(BTREES::WalkFrom(tree, from.data(), [](const uint8_t*, void*) { return true; }, nullptr), kFailed);
    // A key whose path runs through the damaged page.
    const Bytes key = KeyBytes(c.page == 2 ? 40 : 3, 8);
    EXPECT_EQ(BTREES::Find(tree, key.data()), kFailed);
    EXPECT_EQ(BTREES::Error, BTREES::kErrDamaged);
    EXPECT_EQ(BTREES::Insert(tree, KeyBytes(c.page == 2 ? 60 : 0, 8).data()), kFailed);
    EXPECT_EQ(BTREES::Delete(tree, key.data()), kFailed);
    EXPECT_TRUE(BTREES::HasError());
    ASSERT_EQ(BTREES::CloseTree(tree, nullptr, 0, false), 0);
  }
}

// Damage that names a page at a place it does not belong: a page reached
// twice, on two levels, pointing at itself, a child 0 reached through a
// page found in the cache, a leaf used as an inner page. Every operation
// must end (walks stop with Error 1, never go round) and stay within its
// buffers, whatever was read and cached before; the damage is reported.
TEST_F(BtreesTest, PagesUsedAtTheWrongPlaceAreDamageWhetherReadOrCached) {
  // Keys of 100 bytes in 512-byte pages: at most 4 per page, so 24 keys
  // make a tree of three levels.
  constexpr uint16_t kKey = 100;
  constexpr size_t kEntry = kKey + 2;
  const auto childOffset = [](uint16_t page, int i) {
    return size_t(page) * 512 + (i == 0 ? BTREES::kPageFirstChild : BTREES::kPageEntries + (i - 1) * kEntry);
  };
  struct Case {
    const char* what;
    int target;     // 0: root's entry-1 child (level 2); 1: its first child (level 3)
    int source;     // the page whose child is patched: 1 root, 2 the level-2 page
    int childIndex;
    uint16_t value; // 0xFFFE: the level-2 page itself; 0xFFFD: a leaf
  };
  const Case cases[] = {
      {"inner page pointing at itself", 0, 2, 1, 0xFFFE},
      {"root child pointing at a leaf", 0, 1, 1, 0xFFFD},
      {"two root children naming one page", 0, 1, 0, 0xFFFE},
      {"inner child 0", 0, 2, 0, 0},
      {"page count of a leaf 65535", 1, 0, 0, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PTree tree = Create("L.IND", 512, kKey, Ascending<kKey>);
    InsertAll(tree, Range(1, 24));
    ASSERT_EQ(tree->header.height, 3);
    ASSERT_EQ(Close(tree), 0);
    const uint16_t inner = DiskU16("L.IND", childOffset(1, 1));
    const uint16_t leaf = DiskU16("L.IND", childOffset(inner, 0));
    if (c.target == 1) {
      PatchU16("L.IND", size_t(leaf) * 512 + BTREES::kPageCount, c.value);
    } else {
      const uint16_t value = c.value == 0xFFFE ? inner : c.value == 0xFFFD ? leaf : c.value;
      PatchU16("L.IND", childOffset(c.source == 1 ? 1 : inner, c.childIndex), value);
    }
    tree = Open("L.IND", Ascending<kKey>);
    ASSERT_NE(tree, nullptr);
    bool reported = false;
    // Each round starts with what the earlier ones left in slots and cache.
    for (int round = 0; round < 3; ++round) {
      for (bool forward : {true, false}) {
        Bytes key(kKey);
        std::vector<uint64_t> seen;
        int r = forward ? BTREES::First(tree, key.data()) : BTREES::Last(tree, key.data());
        while (r == kOk && seen.size() < 1000) {
          seen.push_back(KeyValue(key));
          r = forward ? BTREES::Next(tree, key.data()) : BTREES::Prior(tree, key.data());
        }
        ASSERT_NE(r, kOk) << "the walk goes round";
        reported = reported || (r == kFailed && BTREES::Error == BTREES::kErrDamaged);
        for (size_t i = 1; i < seen.size(); ++i) ASSERT_EQ(seen[i - 1] < seen[i], forward);
      }
      for (uint64_t v = 0; v <= 25; v += 3) {
        const Bytes key = KeyBytes(v, kKey);
        if (BTREES::Find(tree, key.data()) == kFailed) reported = true;
        Bytes nearest = key;
        BTREES::FindNearest(tree, nearest.data());
        if (v % 2 == 0) BTREES::Delete(tree, key.data());
        else BTREES::Insert(tree, KeyBytes(v + 100, kKey).data());
      }
    }
    EXPECT_TRUE(reported);
    BTREES::CloseTree(tree, nullptr, 0, false);
  }
}

// A root without entries above a leaf (what a failed root shrink leaves):
// searches follow its only child, a delete that would need a sibling under
// it is refused.
TEST_F(BtreesTest, EmptyInnerRootIsReadButNotRebalanced) {
  PTree tree = Create("Z.IND", 512, 8, Ascending<8>);
  InsertAll(tree, Range(1, 51));
  ASSERT_EQ(Close(tree), 0);
  PatchU16("Z.IND", 512 + BTREES::kPageCount, 0);
  tree = Open("Z.IND", Ascending<8>);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(Walk(tree, true), Range(1, 25));
  EXPECT_EQ(BTREES::Delete(tree, KeyBytes(3, 8).data()), kFailed);
  EXPECT_EQ(BTREES::Error, BTREES::kErrDamaged);
  // The leaf had lost the key before the refusal; that change stays.
  std::vector<uint64_t> expected = Range(1, 25);
  expected.erase(expected.begin() + 2);
  EXPECT_EQ(Walk(tree, true), expected);
}

TEST_F(BtreesTest, FailedWriteIsReportedAndTheTreeStaysUsable) {
  PTree tree = Create("W.IND", 512, 8, Ascending<8>);
  InsertAll(tree, Range(1, 50));
  platform::InjectFileFault(platform::FileOp::Write, 1, platform::kDosDiskFull);
  EXPECT_EQ(BTREES::Insert(tree, KeyBytes(51, 8).data()), kFailed);  // the split writes at once
  EXPECT_EQ(BTREES::Error, uint16_t(LOWFILES::kErrWriteFailed));
  platform::ResetFileFaults();
  // What was written stays: the keys left are still in order and readable.
  const std::vector<uint64_t> keys = Walk(tree, true);
  EXPECT_EQ(BTREES::Error, 0);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_LE(keys.back(), 50u);
  EXPECT_EQ(BTREES::Insert(tree, KeyBytes(100, 8).data()), kOk);
  EXPECT_EQ(BTREES::Find(tree, KeyBytes(100, 8).data()), kOk);
}

// A crafted file of 20 levels in which every page is full (all children
// name page 2; pages 3..20 only make the page count plausible): the root
// split an insert asks for would need a 21st level.
TEST_F(BtreesTest, TreeAtTheLevelLimitRefusesARootSplit) {
  PTree tree = Create("L.IND", 16, 4, Ascending<4>);
  ASSERT_EQ(Close(tree), 0);
  std::filesystem::resize_file(TempPath("L.IND"), 21 * 16);
  PatchU16("L.IND", BTREES::kHeaderHeight, 20);
  PatchU16("L.IND", BTREES::kHeaderPageCount, 20);
  Bytes page(16);
  bytes::PutU16(page.data() + BTREES::kPageFirstChild, 2);
  bytes::PutU16(page.data() + BTREES::kPageCount, 2);
  for (int i = 0; i < 2; ++i) {
    uint8_t* entry = page.data() + BTREES::kPageEntries + i * 6;
    bytes::PutU16(entry + BTREES::kEntryChild, 2);
    const Bytes key = KeyBytes(10 * (i + 1), 4);
    std::copy(key.begin(), key.end(), entry + BTREES::kEntryKey);
  }
  PatchBytes("L.IND", 16, page);
  PatchBytes("L.IND", 32, page);
  tree = Open("L.IND", Ascending<4>);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(BTREES::Find(tree, KeyBytes(20, 4).data()), kOk);
  EXPECT_EQ(BTREES::Insert(tree, KeyBytes(15, 4).data()), kFailed);
  EXPECT_EQ(BTREES::Error, BTREES::kErrDamaged);
  EXPECT_EQ(tree->header.height, 20);
}

// ---- Page-number limit ---------------------------------------------------

// Page size 16 and key length 4 give pages of at most two keys; the header's
// page count is set close to the limit and the file made long enough.
TEST_F(BtreesTest, InsertNeedingPage65536IsRefused) {
  PTree tree = Create("M.IND", 16, 4, Ascending<4>);
  InsertAll(tree, {10, 20});
  ASSERT_EQ(Close(tree), 0);
  std::filesystem::resize_file(TempPath("M.IND"), uint64_t(65535 + 1) * 16);

  // A root split needs two pages: 65535 and 65536.
  PatchU16("M.IND", BTREES::kHeaderPageCount, 65534);
  tree = Open("M.IND", Ascending<4>);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(BTREES::Insert(tree, KeyBytes(15, 4).data()), kFailed);
  EXPECT_EQ(BTREES::Error, BTREES::kErrDamaged);
  EXPECT_EQ(tree->header.pageCount, 65534);
  EXPECT_EQ(Walk(tree, true), (std::vector<uint64_t>{10, 20}));
  ASSERT_EQ(BTREES::CloseTree(tree, nullptr, 0, false), 0);
  EXPECT_EQ(DiskU16("M.IND", BTREES::kHeaderPageCount), 65534);

  // One page less: the root split fits and uses page 65535 ...
  PatchU16("M.IND", BTREES::kHeaderPageCount, 65533);
  tree = Open("M.IND", Ascending<4>);
  ASSERT_NE(tree, nullptr);
  InsertAll(tree, {15, 25});  // 25 fills the right leaf {20}
  EXPECT_EQ(tree->header.pageCount, 65535);
  EXPECT_EQ(tree->header.height, 2);
  // ... and the next leaf split would need page 65536.
  EXPECT_EQ(BTREES::Insert(tree, KeyBytes(30, 4).data()), kFailed);
  EXPECT_EQ(BTREES::Error, BTREES::kErrDamaged);
  EXPECT_EQ(Walk(tree, true), (std::vector<uint64_t>{10, 15, 20, 25}));
  // Deleting needs no page and still works.
  EXPECT_EQ(BTREES::Delete(tree, KeyBytes(10, 4).data()), kOk);
  EXPECT_EQ(Walk(tree, false), (std::vector<uint64_t>{25, 20, 15}));
  ASSERT_EQ(Close(tree), 0);
  EXPECT_EQ(DiskU16("M.IND", BTREES::kHeaderPageCount), 65535);
  EXPECT_EQ(DiskSize("M.IND"), uint64_t(65536) * 16);
}

// The same limit reached by plain growth: ascending keys leave half-full
// pages behind, so the page count runs up to the limit and stops there.
TEST_F(BtreesTest, GrowthStopsAtTheLastPageNumber) {
  PTree tree = Create("G.IND", 16, 4, Ascending<4>);
  BTREES::HeaderOption = false;  // the header is written once, at the close
  uint64_t next = 0;
  int r = kOk;
  while ((r = BTREES::Insert(tree, KeyBytes(next, 4).data())) == kOk) ++next;
  EXPECT_EQ(r, kFailed);
  EXPECT_EQ(BTREES::Error, BTREES::kErrDamaged);
  const uint16_t pages = tree->header.pageCount;
  EXPECT_GE(pages, 65534);
  ASSERT_EQ(Close(tree), 0);
  EXPECT_EQ(DiskU16("G.IND", BTREES::kHeaderPageCount), pages);
  EXPECT_EQ(DiskSize("G.IND"), (pages + 1u) * 16);
  tree = Open("G.IND", Ascending<4>);
  ASSERT_NE(tree, nullptr);
  const std::vector<uint64_t> walked = Walk(tree, true);
  ASSERT_EQ(walked.size(), next);
  for (uint64_t i = 0; i < next; ++i) ASSERT_EQ(walked[i], i);
}

// ---- Memory pressure -----------------------------------------------------

TEST_F(BtreesTest, OutOfMemoryFreesOtherTreesAndRetriesOnce) {
  PTree other = Create("A.IND", 512, 8, Ascending<8>);
  InsertAll(other, Range(1, 200));
  ASSERT_TRUE(other->slots[2].dirty);
  PTree tree = Create("B.IND", 512, 8, Ascending<8>);
  InsertAll(tree, {1});
  ASSERT_EQ(BTREES::FlushTree(tree), 0);

  // The first allocation fails, the retry after freeing the other tree works.
  BTREES::InjectAllocFailures(0, 1);
  EXPECT_EQ(BTREES::Insert(tree, KeyBytes(2, 8).data()), kOk);
  EXPECT_EQ(BTREES::Error, 0);
  EXPECT_FALSE(BTREES::OutOfMemory);
  for (const BTREES::TPageSlot& s : other->slots) {
    EXPECT_EQ(s.buffer, nullptr);
    EXPECT_FALSE(s.dirty);
  }
  EXPECT_EQ(other->cachedPages, 0u);
  EXPECT_EQ(Walk(other, true), Range(1, 200));  // read back from the file

  // Both attempts fail.
  ASSERT_EQ(BTREES::FlushTree(tree), 0);
  BTREES::InjectAllocFailures(0, 2);
  EXPECT_EQ(BTREES::Insert(tree, KeyBytes(3, 8).data()), kFailed);
  EXPECT_EQ(BTREES::Error, BTREES::kErrOutOfMemory);
  EXPECT_TRUE(BTREES::OutOfMemory);
  EXPECT_EQ(Walk(tree, true), Range(1, 2));

  InsertAll(other, {500});
  ASSERT_EQ(BTREES::FlushAllTrees(), 0);
  for (PTree t : {tree, other}) {
    for (const BTREES::TPageSlot& s : t->slots) EXPECT_EQ(s.buffer, nullptr);
  }
  EXPECT_EQ(Walk(other, false).front(), 500u);
}

// ---- Stepping along the path --------------------------------------------

// A walk steps from the path of the key it stands on; whatever happens to the
// tree between two steps (keys inserted or deleted around it, even the key
// itself, searches for other keys, headers written, pages flushed) must not
// change what the next step answers.
TEST_F(BtreesTest, StepsAgreeWithAnOrderedSetWhateverHappensBetweenThem) {
  PTree tree = Create("W.IND", 512, 8, Ascending<8>);
  std::mt19937 rng(99);
  std::set<uint64_t> model;
  for (int i = 0; i < 3000; ++i) {
    const uint64_t v = rng() % 20000;
    if (model.insert(v).second) {
      ASSERT_EQ(BTREES::Insert(tree, KeyBytes(v, 8).data()), kOk);
    }
  }
  Bytes key(8);
  ASSERT_EQ(BTREES::First(tree, key.data()), kOk);
  bool forward = true;
  for (int step = 0; step < 6000; ++step) {
    const uint64_t current = KeyValue(key);
    switch (rng() % 8) {
      case 0: {  // a key near the current one comes or goes
        const uint64_t v = current + rng() % 41 - 20;
        if (model.insert(v).second) {
          ASSERT_EQ(BTREES::Insert(tree, KeyBytes(v, 8).data()), kOk);
        } else {
          ASSERT_EQ(BTREES::Delete(tree, KeyBytes(v, 8).data()), kOk);
          model.erase(v);
        }
        break;
      }
      case 1: {  // a search elsewhere moves the path away
        Bytes other = KeyBytes(rng() % 20000, 8);
        BTREES::FindNearest(tree, other.data());
        break;
      }
      case 2:
        ASSERT_EQ(BTREES::WriteHeaders(tree, nullptr, 0, 0), 0);
        break;
      case 3:
        if (rng() % 8 == 0) {
          ASSERT_EQ(BTREES::FlushTree(tree), 0);
        }
        break;
      case 4:
        forward = !forward;
        break;
      default:
        break;
    }
    const auto after = model.upper_bound(current);
    const auto atOrAfter = model.lower_bound(current);
    const bool expectKey = forward ? after != model.end() : atOrAfter != model.begin();
    const int result = forward ? BTREES::Next(tree, key.data()) : BTREES::Prior(tree, key.data());
    ASSERT_EQ(result, expectKey ? kOk : kNone) << "step " << step << " from " << current;
    if (!expectKey) {
      // At an end: turn around there.
      forward = !forward;
      continue;
    }
    ASSERT_EQ(KeyValue(key), forward ? *after : *std::prev(atOrAfter)) << "step " << step;
  }
  EXPECT_EQ(BTREES::Error, 0);
}

// A walk visits the keys a FindNearest and Next calls give, from any key,
// stopped after any number of keys (the path then leads to the last one, so
// Next goes on from there) or run to the end of a tree of four levels.
TEST_F(BtreesTest, WalkFromVisitsWhatNextWouldAndStopsWhereAsked) {
  PTree tree = Create("V.IND", 512, 8, Ascending<8>);
  std::mt19937 rng(5);
  std::set<uint64_t> model;
  for (int i = 0; i < 6000; ++i) {
    const uint64_t v = rng() % 50000;
    if (model.insert(v).second) {
      ASSERT_EQ(BTREES::Insert(tree, KeyBytes(v, 8).data()), kOk);
    }
  }
  ASSERT_GE(tree->header.height, 3);
  struct TVisits {
    std::vector<uint64_t> keys;
    size_t stopAfter;
  };
  for (int round = 0; round < 300; ++round) {
    const uint64_t start = rng() % 52000;
    TVisits visits{{}, round % 10 == 0 ? model.size() + 1 : size_t(rng() % 700)};
    Bytes key = KeyBytes(start, 8);
    const int result = BTREES::WalkFrom(
        tree, key.data(),
        [](const uint8_t* k, void* context) {
          auto& v = *static_cast<TVisits*>(context);
          v.keys.push_back(KeyValue(Bytes(k, k + 8)));
          return v.keys.size() < v.stopAfter;
        },
        &visits);
    std::vector<uint64_t> expected;
    for (auto it = model.lower_bound(start); it != model.end() && expected.size() < visits.stopAfter; ++it)
      expected.push_back(*it);
    ASSERT_EQ(visits.keys, expected) << "from " << start;
    if (expected.size() < visits.stopAfter) {
      EXPECT_EQ(result, kNone);
      continue;
    }
    ASSERT_EQ(result, kOk);
    ASSERT_EQ(KeyValue(key), expected.back());
    const auto next = model.upper_bound(expected.back());
    ASSERT_EQ(BTREES::Next(tree, key.data()), next == model.end() ? kNone : kOk);
    if (next != model.end()) { EXPECT_EQ(KeyValue(key), *next); }
  }
  EXPECT_EQ(BTREES::Error, 0);
}

// A walk over more leaves than the cache holds leaves the pages it cached
// first where they are, instead of pushing every page out for one it will
// not come back to: the first leaf is still cached after walking the whole
// tree, and the cache keeps to its budget.
TEST_F(BtreesTest, AWalkLongerThanTheCacheKeepsWhatItCachedFirst) {
  ASSERT_EQ(BTREES::SetCacheBudget(8 * 512), 0);
  PTree tree = Create("W.IND", 512, 8, Ascending<8>);
  InsertAll(tree, Range(1, 4000));
  ASSERT_EQ(BTREES::Find(tree, KeyBytes(1, 8).data()), kOk);
  const uint16_t firstLeaf = tree->slots[tree->header.height].page;
  ASSERT_EQ(BTREES::FlushTree(tree), 0);
  EXPECT_EQ(WalkFromStart(tree), 4000u);
  EXPECT_TRUE(BTREES::PageCached(tree, firstLeaf));
  EXPECT_LE(BTREES::CachedBytes(), BTREES::CacheBudget());
  Close(tree);
}

// A walk caches only the entries of the pages it leaves, so a cache that
// holds fewer whole pages than the walk visits keeps more of them (leaves
// filled by ascending inserts are about half full), and a second walk
// finds them where the first left them even though the cache was full of
// other pages before. Outside a walk such a page is read whole again: a
// search that ends on it holds the file's bytes, past its entries too.
TEST_F(BtreesTest, AWalkCachesTheEntriesOfItsPagesAndOtherOperationsReadThemWhole) {
  constexpr uint16_t kPage = 512;
  ASSERT_EQ(BTREES::SetCacheBudget(16 * kPage), 0);
  PTree tree = Create("H.IND", kPage, 8, Ascending<8>);
  InsertAll(tree, Range(1, 3000));
  ASSERT_EQ(BTREES::FlushTree(tree), 0);
  // The cache full of another tree's pages, used before the walks.
  PTree other = Create("O.IND", kPage, 8, Ascending<8>);
  InsertAll(other, Range(1, 3000));
  ASSERT_EQ(BTREES::FlushTree(other), 0);
  EXPECT_EQ(Walk(other, true).size(), 3000u);
  const auto walkAll = [&] { EXPECT_EQ(WalkFromStart(tree), 3000u); };
  walkAll();
  const uint32_t cached = tree->cachedPages;
  EXPECT_GT(cached, 16u);
  EXPECT_LE(BTREES::CachedBytes(), BTREES::CacheBudget());
  walkAll();
  EXPECT_GE(tree->cachedPages, cached - 1);
  ASSERT_EQ(BTREES::Find(tree, KeyBytes(1, 8).data()), kOk);
  const BTREES::TPageSlot& leaf = tree->slots[tree->header.height];
  EXPECT_FALSE(leaf.partial);
  const Bytes disk = Disk("H.IND");
  ASSERT_GE(disk.size(), (leaf.page + 1u) * size_t(kPage));
  EXPECT_TRUE(std::equal(leaf.buffer, leaf.buffer + kPage, disk.begin() + leaf.page * kPage));
  // A change after the walks writes the pages as they were, with the key.
  ASSERT_EQ(BTREES::Insert(tree, KeyBytes(3001, 8).data()), kOk);
  ASSERT_EQ(BTREES::FlushTree(tree), 0);
  EXPECT_EQ(Walk(tree, true), Range(1, 3001));
  Close(other);
  Close(tree);
}

// Writing the headers writes dirty pages back and keeps them: the next
// search reads nothing, and what it finds is what the file holds.
TEST_F(BtreesTest, WritingTheHeadersKeepsThePagesItWroteBack) {
  PTree tree = Create("K.IND", 512, 8, Ascending<8>);
  InsertAll(tree, Range(1, 400));
  const int height = tree->header.height;
  ASSERT_GE(height, 2);
  ASSERT_EQ(BTREES::WriteHeaders(tree, nullptr, 0, 0), 0);
  const Bytes disk = Disk("K.IND");
  for (int level = 1; level <= height; ++level) {
    const BTREES::TPageSlot& s = tree->slots[level];
    ASSERT_NE(s.buffer, nullptr);
    ASSERT_NE(s.page, 0);
    EXPECT_FALSE(s.dirty);
    ASSERT_GE(disk.size(), (s.page + 1u) * 512u);
    EXPECT_TRUE(std::equal(s.buffer, s.buffer + 512, disk.begin() + s.page * 512)) << level;
  }
  // The leaf of key 400 is in its slot: finding it reads no page, so a file
  // that can no longer be read does not matter.
  const uint16_t leaf = tree->slots[height].page;
  PatchU16("K.IND", size_t(leaf) * 512 + BTREES::kPageCount, 0xFFFF);
  EXPECT_EQ(BTREES::Find(tree, KeyBytes(400, 8).data()), kOk);
  EXPECT_EQ(tree->slots[height].page, leaf);
  // Flushing forgets the pages: the damaged page is read and refused.
  ASSERT_EQ(BTREES::FlushTree(tree), 0);
  EXPECT_EQ(BTREES::Find(tree, KeyBytes(400, 8).data()), kFailed);
  EXPECT_EQ(BTREES::Error, BTREES::kErrDamaged);
}

// A leaf left dirty stays cached until other pages pushed it out of the
// cache's budget (here 64 pages): it is then on disk. While cached it is not
// read again; a flush writes every cached page and drops them.
TEST_F(BtreesTest, CachedPagesAreWrittenWhenEvictedAndWhenFlushed) {
  const std::string name = "C.IND";
  ASSERT_EQ(BTREES::SetCacheBudget(64 * 512), 0);
  PTree tree = Create(name, 512, 8, Ascending<8>);
  std::vector<uint64_t> keys;
  for (uint64_t v = 2; v <= 8000; v += 2) keys.push_back(v);
  InsertAll(tree, keys);
  ASSERT_EQ(BTREES::FlushTree(tree), 0);
  const int height = tree->header.height;
  ASSERT_GE(height, 2);
  const auto pageOnDisk = [&](uint16_t page) {
    const Bytes disk = Disk(name);
    EXPECT_GE(disk.size(), (page + 1u) * 512u);
    return Bytes(disk.begin() + page * 512, disk.begin() + (page + 1) * 512);
  };
  const auto isCached = [&](uint16_t page) { return BTREES::PageCached(tree, page); };

  ASSERT_EQ(BTREES::Insert(tree, KeyBytes(3, 8).data()), kOk);
  const uint16_t leaf = tree->slots[height].page;
  ASSERT_TRUE(tree->slots[height].dirty);
  const Bytes changed(tree->slots[height].buffer, tree->slots[height].buffer + 512);
  // Leaving the leaf keeps it cached and dirty, unwritten.
  ASSERT_EQ(BTREES::Find(tree, KeyBytes(4000, 8).data()), kOk);
  ASSERT_TRUE(isCached(leaf));
  const Bytes onDisk = pageOnDisk(leaf);
  EXPECT_NE(onDisk, changed);
  // Coming back finds it in the cache: the file is not read.
  PatchU16(name, size_t(leaf) * 512 + BTREES::kPageCount, 0xFFFF);
  EXPECT_EQ(BTREES::Find(tree, KeyBytes(3, 8).data()), kOk);
  EXPECT_EQ(tree->slots[height].page, leaf);
  PatchBytes(name, size_t(leaf) * 512, onDisk);

  // Visiting every other leaf evicts it: its change is then in the file.
  for (uint64_t v = 100; v <= 8000; v += 50) {
    ASSERT_EQ(BTREES::Find(tree, KeyBytes(v, 8).data()), kOk) << v;
  }
  EXPECT_NE(tree->slots[height].page, leaf);
  EXPECT_FALSE(isCached(leaf));
  EXPECT_EQ(pageOnDisk(leaf), changed);

  // Changes spread over many leaves leave dirty cached pages; a flush writes
  // and frees them all, and the file holds every key.
  std::vector<uint64_t> expected = keys;
  expected.push_back(3);
  for (uint64_t v = 1001; v <= 7001; v += 300) {
    ASSERT_EQ(BTREES::Insert(tree, KeyBytes(v, 8).data()), kOk);
    expected.push_back(v);
  }
  bool anyDirty = false;
  for (uint16_t page = 1; page <= tree->header.pageCount; ++page) {
    bool dirty = false;
    anyDirty = anyDirty || (BTREES::PageCached(tree, page, &dirty) && dirty);
  }
  ASSERT_TRUE(anyDirty);
  ASSERT_EQ(BTREES::FlushTree(tree), 0);
  EXPECT_EQ(tree->cachedPages, 0u);
  EXPECT_EQ(BTREES::CachedBytes(), 0u);
  for (const BTREES::TPageSlot& s : tree->slots) EXPECT_EQ(s.buffer, nullptr);
  ASSERT_EQ(BTREES::CloseTree(tree, nullptr, 0, false), 0);
  tree = Open(name, Ascending<8>);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Walk(tree, true), expected);
  Close(tree);
}

// A caller that keeps a file's old bytes (BeforeWrite) may take them from
// what AfterRead handed over: each page read from the file, whole, with the
// bytes the file held, heard before any change, whether the page is read
// for the first time or again after it was evicted and written.
struct TReadsHeard {
  std::string path;
  size_t reads = 0;
  size_t differing = 0;
  std::map<uint64_t, int> readsOfPage;
};
TReadsHeard* g_readsHeard = nullptr;

TEST_F(BtreesTest, AfterReadHearsEachPageReadWithTheBytesTheFileHeld) {
  const std::string name = "R.IND";
  ASSERT_EQ(BTREES::SetCacheBudget(4 * 512), 0);
  PTree tree = Create(name, 512, 8, Ascending<8>);
  InsertAll(tree, Range(1, 3000));
  ASSERT_EQ(BTREES::FlushTree(tree), 0);
  TReadsHeard heard{TempPath(name), 0, 0, {}};
  g_readsHeard = &heard;
  BTREES::AfterRead = [](PTree t, uint64_t position, const uint8_t* bytes, size_t count) {
    TReadsHeard& h = *g_readsHeard;
    ++h.reads;
    ++h.readsOfPage[position];
    std::ifstream in(h.path, std::ios::binary);
    Bytes disk(count);
    in.seekg(std::streamoff(position));
    in.read(reinterpret_cast<char*>(disk.data()), std::streamsize(count));
    h.differing += count != t->header.pageSize || position % t->header.pageSize != 0 ||
                   !std::equal(disk.begin(), disk.end(), bytes);
  };
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    const uint64_t v = 1 + rng() % 6000;
    if (rng() % 3 == 0)
      BTREES::Delete(tree, KeyBytes(v, 8).data());
    else
      BTREES::Insert(tree, KeyBytes(v, 8).data());
  }
  ASSERT_EQ(BTREES::FlushTree(tree), 0);
  BTREES::AfterRead = nullptr;
  g_readsHeard = nullptr;
  EXPECT_GT(heard.reads, 100u);
  EXPECT_TRUE(std::any_of(heard.readsOfPage.begin(), heard.readsOfPage.end(), [](const auto& r) { return r.second > 2; }))
      << "no page was read again after it left the cache";
  EXPECT_EQ(heard.differing, 0u);
  BTREES::SetCacheBudget(BTREES::kDefaultCacheBudget);
  Close(tree);
}

// ---- Randomized model test ----------------------------------------------

// Keys: 4-byte value (many repeats) + 4-byte sequence number, so the tree's
// keys are unique as the index layer makes them.
class BtreesModelTest : public BtreesTest, public testing::WithParamInterface<uint16_t> {
 protected:
  static constexpr uint32_t kValues = 5000;

  uint64_t RandomKey() {
    return (uint64_t(rng_() % kValues) << 32) | uint32_t(rng_() % (seq_ + 2));
  }

  void InsertNew() {
    const uint64_t k = (uint64_t(rng_() % kValues) << 32) | ++seq_;
    ASSERT_EQ(BTREES::Insert(tree_, KeyBytes(k, 8).data()), kOk);
    model_.insert(k);
  }

  void DeleteSome() {
    if (model_.empty()) return;
    auto it = model_.lower_bound(RandomKey());
    if (it == model_.end()) it = model_.begin();
    ASSERT_EQ(BTREES::Delete(tree_, KeyBytes(*it, 8).data()), kOk);
    model_.erase(it);
  }

  void Churn(int ops, int insertPercent) {
    for (int i = 0; i < ops; ++i) {
      if (int(rng_() % 100) < insertPercent) {
        InsertNew();
      } else {
        DeleteSome();
      }
      if (i % 64 == 0 && !model_.empty()) {
        // Refusals: a present key again, an absent key deleted.
        auto present = model_.lower_bound(RandomKey());
        if (present == model_.end()) present = model_.begin();
        EXPECT_EQ(BTREES::Insert(tree_, KeyBytes(*present, 8).data()), kNone);
        EXPECT_EQ(BTREES::Delete(tree_, KeyBytes((uint64_t(kValues) << 32) + i, 8).data()), kNone);
      }
      if (testing::Test::HasFatalFailure()) return;
    }
  }

  // Walks both ways and probes searches at random keys, present or not.
  void CheckAgainstModel() {
    const std::vector<uint64_t> expected(model_.begin(), model_.end());
    ASSERT_EQ(Walk(tree_, true), expected);
    std::vector<uint64_t> backward = Walk(tree_, false);
    std::reverse(backward.begin(), backward.end());
    ASSERT_EQ(backward, expected);
    for (int i = 0; i < 1500; ++i) {
      const uint64_t probe =
          i % 3 == 0 && !model_.empty() ? *model_.lower_bound(RandomKey()) : RandomKey();
      Bytes key = KeyBytes(probe, 8);
      const auto after = model_.upper_bound(probe);
      const auto atOrAfter = model_.lower_bound(probe);
      EXPECT_EQ(BTREES::Find(tree_, key.data()), model_.count(probe) ? kOk : kNone);
      ASSERT_EQ(BTREES::FindNearest(tree_, key.data()), atOrAfter == model_.end() ? kNone : kOk);
      if (atOrAfter != model_.end()) {
        ASSERT_EQ(KeyValue(key), *atOrAfter);
      }
      key = KeyBytes(probe, 8);
      ASSERT_EQ(BTREES::Next(tree_, key.data()), after == model_.end() ? kNone : kOk);
      if (after != model_.end()) {
        ASSERT_EQ(KeyValue(key), *after);
      }
      key = KeyBytes(probe, 8);
      const bool hasBefore = atOrAfter != model_.begin();
      ASSERT_EQ(BTREES::Prior(tree_, key.data()), hasBefore ? kOk : kNone);
      if (hasBefore) {
        ASSERT_EQ(KeyValue(key), *std::prev(atOrAfter));
      }
    }
    EXPECT_EQ(BTREES::Error, 0);
  }

  void AddCounts() {
    total_.splits += tree_->counts.splits;
    total_.rootSplits += tree_->counts.rootSplits;
    total_.borrowsFromLeft += tree_->counts.borrowsFromLeft;
    total_.borrowsFromRight += tree_->counts.borrowsFromRight;
    total_.merges += tree_->counts.merges;
    total_.rootShrinks += tree_->counts.rootShrinks;
  }

  std::mt19937_64 rng_{GetParam()};
  uint32_t seq_ = 0;
  std::set<uint64_t> model_;
  PTree tree_ = nullptr;
  BTREES::TReshapeCounts total_;
};

TEST_P(BtreesModelTest, AgreesWithAnOrderedSet) {
  const uint16_t pageSize = GetParam();
  tree_ = Create("R.IND", pageSize, 8, Ascending<8>);
  ASSERT_NE(tree_, nullptr);
  {
    SCOPED_TRACE("grow");
    Churn(40000, 100);
    CheckAgainstModel();
  }
  {
    SCOPED_TRACE("shrink");
    Churn(30000, 5);
    CheckAgainstModel();
  }
  {
    SCOPED_TRACE("mixed");
    Churn(20000, 50);
    CheckAgainstModel();
  }
  {
    SCOPED_TRACE("reopen");
    AddCounts();
    ASSERT_EQ(Close(tree_), 0);
    EXPECT_EQ(DiskSize("R.IND"),
              uint64_t(DiskU16("R.IND", BTREES::kHeaderPageCount) + 1) * pageSize);
    tree_ = Open("R.IND", Ascending<8>);
    ASSERT_NE(tree_, nullptr);
    CheckAgainstModel();
    Churn(10000, 50);
    CheckAgainstModel();
  }
  {
    SCOPED_TRACE("drain");
    while (!model_.empty() && !HasFatalFailure()) DeleteSome();
    CheckAgainstModel();
    EXPECT_EQ(tree_->header.height, 1);
    AddCounts();
  }
  EXPECT_GT(total_.splits, 0u);
  EXPECT_GT(total_.rootSplits, 0u);
  EXPECT_GT(total_.borrowsFromLeft, 0u);
  EXPECT_GT(total_.borrowsFromRight, 0u);
  EXPECT_GT(total_.merges, 0u);
  EXPECT_GT(total_.rootShrinks, 0u);
}

// Compares counted, for the cost of an operation.
int g_compares = 0;
bool CountedAscending(const uint8_t* a, const uint8_t* b, const uint8_t*) {
  ++g_compares;
  return std::memcmp(a, b, 8) < 0;
}

// A key renumbered within its leaf (keys between its old and new place)
// costs one search, not the three of a delete and an insert.
TEST_F(BtreesTest, ReplaceWithinALeafSearchesOnce) {
  PTree tree = Create("C.IND", 512, 8, CountedAscending);
  InsertAll(tree, Range(1, 3000));
  ASSERT_EQ(tree->header.height, 3);
  g_compares = 0;
  ASSERT_EQ(BTREES::Find(tree, KeyBytes(1500, 8).data()), kOk);
  const int search = g_compares;
  // 1497 moves behind 1498 and 1499 into the gap 1501 leaves; 1497 then
  // moves onto 1502, which is there: it is gone, as after a delete.
  ASSERT_EQ(BTREES::Delete(tree, KeyBytes(1501, 8).data()), kOk);
  g_compares = 0;
  ASSERT_EQ(BTREES::Replace(tree, KeyBytes(1497, 8).data(), KeyBytes(1501, 8).data()), kOk);
  EXPECT_LT(g_compares, search + 16);
  ASSERT_EQ(BTREES::Replace(tree, KeyBytes(1496, 8).data(), KeyBytes(1502, 8).data()), kNone);
  std::vector<uint64_t> keys = Range(1, 3000);
  keys.erase(std::find(keys.begin(), keys.end(), 1496));
  keys.erase(std::find(keys.begin(), keys.end(), 1497));
  EXPECT_EQ(Walk(tree, true), keys);
  EXPECT_EQ(Close(tree), 0);
}

// Replace moves a key within its leaf when Delete and Insert would change
// that leaf alone; else it takes them. The same random replaces (a key's
// low half renumbered, as a moved record's keys are: neighbours, same leaf,
// other leaves, a key present already, an absent one) with inserts and
// deletes between them, with the move and without it: the same answers, the
// same walks, and files equal byte for byte.
TEST_F(BtreesTest, ReplaceWithinALeafLeavesTheFileAsDeleteAndInsertDo) {
  auto run = [&](bool plain, std::vector<int>& answers) {
    BTREES::SetPlainReplace(plain);
    const std::string name = plain ? "PLAIN.IND" : "MOVE.IND";
    PTree tree = Create(name, 512, 8, Ascending<8>);
    std::set<uint64_t> model;
    std::mt19937_64 rng(66);
    auto random = [&] { return (uint64_t(rng() % 300) << 32) | uint32_t(rng() % 5000); };
    for (int i = 0; i < 3000; ++i) {
      const uint64_t v = random();
      answers.push_back(BTREES::Insert(tree, KeyBytes(v, 8).data()));
      model.insert(v);
    }
    for (int op = 0; op < 20000 && !HasFailure(); ++op) {
      const unsigned what = unsigned(rng() % 10);
      auto it = model.lower_bound(random());
      if (it == model.end()) it = model.begin();
      const uint64_t old = what == 9 ? random() : *it;
      const uint64_t high = old >> 32;
      // Mostly the same high half (the same leaf or near), sometimes far off.
      const uint64_t renumbered =
          what == 8 ? random() : (what == 7 && it != model.begin() ? *std::prev(it) : (high << 32) | uint32_t(rng() % 5000));
      const int r = BTREES::Replace(tree, KeyBytes(old, 8).data(), KeyBytes(renumbered, 8).data());
      answers.push_back(r);
      const bool had = model.erase(old) > 0;
      EXPECT_EQ(r, had && model.insert(renumbered).second ? kOk : kNone);
      if (op % 5 == 0) {
        const uint64_t v = random();
        answers.push_back(op % 10 == 0 ? BTREES::Insert(tree, KeyBytes(v, 8).data())
                                       : BTREES::Delete(tree, KeyBytes(v, 8).data()));
        if (op % 10 == 0) model.insert(v); else model.erase(v);
      }
      EXPECT_EQ(BTREES::Error, 0);
    }
    EXPECT_EQ(Walk(tree, true), std::vector<uint64_t>(model.begin(), model.end()));
    EXPECT_EQ(Close(tree), 0);
    return Disk(name);
  };
  std::vector<int> plainAnswers, moveAnswers;
  const Bytes plain = run(true, plainAnswers);
  const Bytes moved = run(false, moveAnswers);
  BTREES::SetPlainReplace(false);
  EXPECT_EQ(plainAnswers, moveAnswers);
  EXPECT_TRUE(plain == moved);
  EXPECT_GT(plain.size(), 100u * 512u);
}

// Operations whose keys come in order, several in one leaf (the index
// layer's queued changes): while the tree is told so, a search begins at
// the leaf the path still leads to. The same sorted runs of inserts,
// deletes and replaces give the same answers and files byte for byte with
// it and without, with fewer compares; in a large leaf the search steps
// ahead from the key before instead of halving the whole leaf, with far
// fewer.
TEST_F(BtreesTest, KeysInOrderAreSearchedFromTheirLeafWithTheSameAnswersAndFile) {
  struct TCase {
    uint16_t pageSize;
    int percentOfCompares;  // at most this share of the compares from the root
  };
  for (const TCase c : {TCase{512, 75}, TCase{8192, 65}}) {
    SCOPED_TRACE("page size " + std::to_string(c.pageSize));
    auto run = [&](bool inOrder, std::vector<int>& answers) {
      const std::string name = (inOrder ? "ORDER" : "ROOT") + std::to_string(c.pageSize) + ".IND";
      PTree tree = Create(name, c.pageSize, 8, CountedAscending);
      std::mt19937_64 rng(68);
      std::set<uint64_t> model;
      for (int i = 0; i < 4000; ++i) model.insert(rng() % 100000);
      for (uint64_t v : model) answers.push_back(BTREES::Insert(tree, KeyBytes(v, 8).data()));
      g_compares = 0;
      for (int batch = 0; batch < 40 && !HasFailure(); ++batch) {
        // Several keys a leaf: 150 within a tenth of the tree.
        std::vector<uint64_t> keys;
        const uint64_t from = rng() % 90000;
        for (int i = 0; i < 150; ++i) keys.push_back(from + rng() % 10000);
        std::sort(keys.begin(), keys.end());
        BTREES::SetKeysInOrder(tree, inOrder);
        for (uint64_t v : keys) {
          switch (v % 4) {
            case 0: answers.push_back(BTREES::Insert(tree, KeyBytes(v, 8).data())); break;
            case 1: answers.push_back(BTREES::Delete(tree, KeyBytes(v - 1, 8).data())); break;
            case 2: answers.push_back(BTREES::Replace(tree, KeyBytes(v - 2, 8).data(), KeyBytes(v + 1, 8).data())); break;
            default: answers.push_back(BTREES::Find(tree, KeyBytes(v, 8).data()));
          }
        }
        BTREES::SetKeysInOrder(tree, false);
        EXPECT_EQ(BTREES::Error, 0);
      }
      const int compares = g_compares;
      EXPECT_EQ(Close(tree), 0);
      return std::pair(Disk(name), compares);
    };
    std::vector<int> rootAnswers, orderAnswers;
    const auto [fromRoot, rootCompares] = run(false, rootAnswers);
    const auto [inOrder, orderCompares] = run(true, orderAnswers);
    EXPECT_EQ(rootAnswers, orderAnswers);
    EXPECT_TRUE(fromRoot == inOrder);
    EXPECT_LT(orderCompares, rootCompares * c.percentOfCompares / 100);
  }
}

// Writes counted (BeforeWrite), for what an operation costs the file.
int g_writes = 0;
bool CountWrite(PTree, uint64_t, size_t, bool more) {
  g_writes += more ? 0 : 1;
  return true;
}

// Keys of 8 bytes ordered by their first 4 (a value, big-endian): the last
// 4 are a tag that a rewrite changes, as a key that orders equal to the one
// in the tree but differs in its bytes.
bool ByValue(const uint8_t* a, const uint8_t* b, const uint8_t*) {
  ++g_compares;
  return std::memcmp(a, b, 4) < 0;
}

// Reads a tree's file and checks every page against rules 1 and 2: each
// page's entries ascend and lie between the separators around it, every
// page below the root holds order .. capacity entries, all leaves lie at
// the height. Answers the keys in order, as 8-byte values.
std::vector<uint64_t> CheckedKeys(const Bytes& file) {
  std::vector<uint64_t> keys;
  const uint16_t pageSize = bytes::GetU16(file.data() + BTREES::kHeaderPageSize);
  const uint16_t entrySize = bytes::GetU16(file.data() + BTREES::kHeaderEntrySize);
  const uint16_t height = bytes::GetU16(file.data() + BTREES::kHeaderHeight);
  const uint16_t order = bytes::GetU16(file.data() + BTREES::kHeaderOrder);
  const uint16_t capacity = bytes::GetU16(file.data() + BTREES::kHeaderCapacity);
  const auto value = [](const uint8_t* key) { return KeyValue(Bytes(key, key + 8)); };
  std::function<void(uint16_t, int, const uint8_t*, const uint8_t*)> visit =
      [&](uint16_t page, int level, const uint8_t* low, const uint8_t* high) {
        ASSERT_LE(size_t(page + 1) * pageSize, file.size());
        const uint8_t* p = file.data() + size_t(page) * pageSize;
        const int count = bytes::GetU16(p + BTREES::kPageCount);
        ASSERT_LE(count, capacity) << "page " << page;
        if (level > 1) {
          ASSERT_GE(count, order) << "page " << page;
        }
        const auto key = [&](int i) { return p + BTREES::kPageEntries + size_t(i - 1) * entrySize + BTREES::kEntryKey; };
        const auto child = [&](int i) {
          return bytes::GetU16(i == 0 ? p + BTREES::kPageFirstChild
                                      : p + BTREES::kPageEntries + size_t(i - 1) * entrySize + BTREES::kEntryChild);
        };
        for (int i = 0; i <= count; ++i) {
          const uint8_t* before = i == 0 ? low : key(i);
          const uint8_t* after = i == count ? high : key(i + 1);
          if (i >= 1 && low) {
            ASSERT_LT(std::memcmp(low, key(i), 4), 0) << "page " << page;
          }
          if (i >= 1 && high) {
            ASSERT_LT(std::memcmp(key(i), high, 4), 0) << "page " << page;
          }
          if (level < height) {
            ASSERT_NE(child(i), 0) << "page " << page;
            visit(child(i), level + 1, before, after);
          }
          if (i < count) {
            if (i >= 1) {
              ASSERT_LT(std::memcmp(key(i), key(i + 1), 4), 0) << "page " << page;
            }
            keys.push_back(value(key(i + 1)));
          }
        }
      };
  if (height > 0) visit(BTREES::kRootPage, 1, nullptr, nullptr);
  return keys;
}

// Changes merged into their leaves (ChangeLeaf, the made ones; each
// change it leaves made alone, as the index layer does) against every
// change made alone: the same changes refused, the same keys byte for
// byte (a rewrite's tag too), and a file that keeps rules 1 and 2, over
// changes that fill leaves past their capacity, empty them, hit keys in
// inner pages and the tree's ends, and ask for what is not there; where
// most keys of a stretch change, with fewer compares and fewer writes.
TEST_F(BtreesTest, ChangesMergedIntoTheirLeavesAgreeWithChangesMadeOneByOne) {
  struct TCase {
    uint16_t pageSize;
    int keys;  // in the tree before the changes
    int density;  // percent of a stretch's values that change
    bool cheaper;  // dense enough that merging must take fewer compares and writes
  };
  for (const TCase c : {TCase{512, 3000, 40, false}, TCase{512, 20, 90, true}, TCase{1024, 6000, 15, false},
                        TCase{512, 8000, 100, true}}) {
    SCOPED_TRACE("page size " + std::to_string(c.pageSize) + ", keys " + std::to_string(c.keys));
    const auto key = [](uint32_t value, uint32_t tag) {
      Bytes k = KeyBytes(value, 4);
      const Bytes t = KeyBytes(tag, 4);
      k.insert(k.end(), t.begin(), t.end());
      return k;
    };
    auto run = [&](bool merged, std::vector<int>& answers) {
      const std::string name = (merged ? "MERGED" : "ALONE") + std::to_string(c.pageSize) + ".IND";
      PTree tree = Create(name, c.pageSize, 8, ByValue);
      std::mt19937 rng(105);
      std::map<uint32_t, uint32_t> model;  // value -> tag
      while (int(model.size()) < c.keys) model.emplace(rng() % 40000, rng());
      std::vector<uint32_t> shuffled;
      for (const auto& [v, tag] : model) shuffled.push_back(v);
      std::shuffle(shuffled.begin(), shuffled.end(), rng);
      for (uint32_t v : shuffled) answers.push_back(BTREES::Insert(tree, key(v, model[v]).data()));
      BTREES::SetPlainChanges(!merged);
      g_compares = 0;
      g_writes = 0;
      BTREES::BeforeWrite = CountWrite;
      for (int batch = 0; batch < 30 && !HasFatalFailure(); ++batch) {
        // A stretch of values, a share of them changed: present keys go or
        // are rewritten, absent ones come or are looked for; now and then
        // a change that does not fit (a present key inserted, an absent
        // one deleted). Some stretches only delete or only insert.
        const uint32_t from = rng() % 40000, width = 50 + rng() % 3000;
        const int only = batch % 5;  // 1: deletes only, 2: inserts only
        std::vector<Bytes> keys;
        std::vector<BTREES::TKeyChange> changes;
        for (uint32_t v = from; v < from + width; ++v) {
          if (int(rng() % 100) >= c.density) continue;
          const bool present = model.count(v) != 0;
          const bool odd = rng() % 40 == 0;
          BTREES::TKeyChangeKind kind;
          if (only == 1 || only == 2) {
            kind = only == 1 ? BTREES::TKeyChangeKind::Delete : BTREES::TKeyChangeKind::Insert;
          } else if (present != odd) {
            kind = rng() % 3 == 0 ? BTREES::TKeyChangeKind::Rewrite : BTREES::TKeyChangeKind::Delete;
          } else {
            kind = rng() % 4 == 0 ? BTREES::TKeyChangeKind::Absent : BTREES::TKeyChangeKind::Insert;
          }
          keys.push_back(key(v, uint32_t(rng())));
          changes.push_back({nullptr, kind});
        }
        for (size_t i = 0; i < keys.size(); ++i) changes[i].key = keys[i].data();
        BTREES::SetKeysInOrder(tree, true);
        for (size_t i = 0; i < changes.size() && !HasFatalFailure();) {
          size_t made = 0;
          EXPECT_EQ(BTREES::ChangeLeaf(tree, changes.data() + i, changes.size() - i, made), kOk);
          for (size_t k = i; k < i + made; ++k) answers.push_back(kOk);
          if (made > 0) {
            i += made;
            continue;
          }
          const BTREES::TKeyChange& change = changes[i++];
          switch (change.kind) {
            case BTREES::TKeyChangeKind::Delete: answers.push_back(BTREES::Delete(tree, change.key)); break;
            case BTREES::TKeyChangeKind::Insert: answers.push_back(BTREES::Insert(tree, change.key)); break;
            case BTREES::TKeyChangeKind::Rewrite:
              answers.push_back(BTREES::Replace(tree, change.key, change.key));
              break;
            case BTREES::TKeyChangeKind::Absent:
              answers.push_back(BTREES::Find(tree, change.key) == kNone ? kOk : kNone);
              break;
          }
        }
        BTREES::SetKeysInOrder(tree, false);
        EXPECT_EQ(BTREES::Error, 0);
        const int compares = g_compares;
        model.clear();
        for (uint64_t k : Walk(tree, true)) model[uint32_t(k >> 32)] = uint32_t(k);
        g_compares = compares;
      }
      const int compares = g_compares;
      BTREES::SetPlainChanges(false);
      std::vector<uint64_t> walked = Walk(tree, true);
      EXPECT_EQ(Close(tree), 0);
      BTREES::BeforeWrite = nullptr;
      const std::vector<uint64_t> checked = CheckedKeys(Disk(name));
      EXPECT_EQ(walked, checked);
      return std::tuple(checked, compares, g_writes);
    };
    std::vector<int> aloneAnswers, mergedAnswers;
    const auto [alone, aloneCompares, aloneWrites] = run(false, aloneAnswers);
    const auto [merged, mergedCompares, mergedWrites] = run(true, mergedAnswers);
    EXPECT_EQ(aloneAnswers, mergedAnswers);
    EXPECT_EQ(alone, merged);
    if (c.cheaper) {
      EXPECT_LT(mergedCompares, aloneCompares);
      EXPECT_LT(mergedWrites, aloneWrites);
    }
  }
}

// A dirty page evicted from the cache of a tree changed in key order takes
// the dirty pages cached right behind it in the file into the same write:
// after the first of three leaves changed in order (consecutive pages, as
// ascending inserts leave them) goes, the other two are clean, still
// cached, and their change is on the disk. Changed in no order, the pages
// stay dirty (they would be changed again and written once more).
TEST_F(BtreesTest, AnEvictedDirtyPageOfKeysInOrderWritesTheDirtyPagesBehindItWithIt) {
  constexpr uint16_t kPage = 512;
  for (const bool inOrder : {true, false}) {
    SCOPED_TRACE(inOrder ? "in order" : "in no order");
    ASSERT_EQ(BTREES::SetCacheBudget(12 * kPage), 0);
    const std::string name = inOrder ? "R.IND" : "N.IND";
    PTree tree = Create(name, kPage, 8, Ascending<8>);
    std::vector<uint64_t> tens;
    for (uint64_t v = 1; v <= 3000; ++v) tens.push_back(10 * v);
    InsertAll(tree, tens);
    // The leaf of each key; three leaves in key order on pages p, p + 1,
    // p + 2 and a key of each.
    std::vector<std::pair<uint16_t, uint64_t>> leaves;
    for (uint64_t v : tens) {
      ASSERT_EQ(BTREES::Find(tree, KeyBytes(v, 8).data()), kOk);
      const uint16_t page = tree->slots[tree->header.height].page;
      if (leaves.empty() || leaves.back().first != page) leaves.push_back({page, v});
    }
    size_t first = 0;
    while (first + 2 < leaves.size() &&
           !(leaves[first + 1].first == leaves[first].first + 1 && leaves[first + 2].first == leaves[first].first + 2))
      ++first;
    ASSERT_LT(first + 3, leaves.size());
    const uint16_t p = leaves[first].first;
    ASSERT_EQ(BTREES::FlushTree(tree), 0);
    // Each key of the three leaves and one of the next leaf moves up by 5,
    // in place: the three leaves go to the cache dirty.
    BTREES::SetKeysInOrder(tree, inOrder);
    for (size_t i = first; i < first + 4; ++i) {
      const uint64_t v = leaves[i].second + 10;
      ASSERT_EQ(BTREES::Replace(tree, KeyBytes(v, 8).data(), KeyBytes(v + 5, 8).data()), kOk);
    }
    BTREES::SetKeysInOrder(tree, false);
    bool dirty = false;
    for (uint16_t page = p; page < p + 3; ++page) {
      ASSERT_TRUE(BTREES::PageCached(tree, page, &dirty));
      ASSERT_TRUE(dirty);
    }
    // Far keys push the oldest page, p, out.
    for (size_t i = leaves.size() - 1; BTREES::PageCached(tree, p) && i > first + 4; --i)
      ASSERT_EQ(BTREES::Find(tree, KeyBytes(leaves[i].second, 8).data()), kOk);
    ASSERT_FALSE(BTREES::PageCached(tree, p));
    const Bytes disk = Disk(name);
    for (uint16_t page = p + 1; page < p + 3; ++page) {
      SCOPED_TRACE("page " + std::to_string(page));
      EXPECT_TRUE(BTREES::PageCached(tree, page, &dirty));
      EXPECT_EQ(dirty, !inOrder);
      const Bytes moved = KeyBytes(leaves[first + page - p].second + 15, 8);
      const auto end = disk.begin() + (page + 1) * kPage;
      EXPECT_EQ(std::search(disk.begin() + page * kPage, end, moved.begin(), moved.end()) != end, inOrder);
    }
    EXPECT_EQ(Close(tree), 0);
  }
}

// An insert of a key after the tree's last key goes behind it without a
// search while the path slots hold the rightmost leaf. Two trees take the
// same random operations in step, one with that path and one searching
// from the root: runs of ascending appends (past the end, sometimes equal
// to the last key), inserts anywhere, deletes (the last key too), replaces,
// finds and steps, flushes and reopens, on small pages so that splits come
// often. Every answer is the same, the files are equal byte for byte after
// every flush and reopen, and the appends cost fewer compares.
TEST_F(BtreesTest, AppendsBehindTheLastKeyLeaveTheFileAsTheSearchingInsertDoes) {
  for (const uint16_t pageSize : {uint16_t(64), uint16_t(512)}) {
    SCOPED_TRACE("page size " + std::to_string(pageSize));
    const std::string names[2] = {"SEARCH" + std::to_string(pageSize) + ".IND",
                                  "APPEND" + std::to_string(pageSize) + ".IND"};
    PTree trees[2] = {Create(names[0], pageSize, 8, CountedAscending), Create(names[1], pageSize, 8, CountedAscending)};
    int compares[2] = {};
    // Runs one operation on both trees (the first without the append path)
    // and answers whether they agree.
    auto both = [&](const auto& op) {
      std::string answer[2];
      for (int side = 0; side < 2; ++side) {
        BTREES::SetPlainAppend(side == 0);
        g_compares = 0;
        answer[side] = op(trees[side]) + "/" + std::to_string(BTREES::Error);
        compares[side] += g_compares;
      }
      BTREES::SetPlainAppend(false);
      EXPECT_EQ(answer[0], answer[1]);
    };
    auto keyOf = [](PTree t, uint8_t* key) { return std::to_string(KeyValue(Bytes(key, key + Length(t)))); };
    std::mt19937_64 rng(67);
    std::set<uint64_t> model;
    uint64_t last = 1000000;
    for (int step = 0; step < 5000 && !HasFailure(); ++step) {
      const unsigned what = unsigned(rng() % 100);
      if (what < 55) {
        // A run of appends: mostly past the end, now and then the last key
        // again or one just before it.
        for (int k = int(rng() % 40); k >= 0; --k) {
          const unsigned kind = unsigned(rng() % 20);
          const uint64_t v = kind == 0 ? last : kind == 1 ? last - 1 - rng() % 3 : (last += 1 + rng() % 3);
          model.insert(v);
          both([&](PTree t) { return std::to_string(BTREES::Insert(t, KeyBytes(v, 8).data())); });
        }
      } else if (what < 65) {
        const uint64_t v = rng() % (last + 10);
        model.insert(v);
        both([&](PTree t) { return std::to_string(BTREES::Insert(t, KeyBytes(v, 8).data())); });
      } else if (what < 78) {
        // Deletes, at the end of the tree as often as anywhere.
        const uint64_t v = model.empty() || rng() % 2 == 0 ? rng() % (last + 1) : *model.rbegin();
        if (v == last && !model.empty()) last = *model.rbegin() + 1;
        model.erase(v);
        both([&](PTree t) { return std::to_string(BTREES::Delete(t, KeyBytes(v, 8).data())); });
      } else if (what < 84) {
        const uint64_t from = rng() % (last + 1);
        const uint64_t to = rng() % 4 == 0 ? (last += 1) : rng() % (last + 1);
        if (model.erase(from) > 0) model.insert(to);
        both([&](PTree t) {
          return std::to_string(BTREES::Replace(t, KeyBytes(from, 8).data(), KeyBytes(to, 8).data()));
        });
      } else if (what < 92) {
        const uint64_t v = rng() % (last + 2);
        const int how = int(rng() % 3);
        both([&](PTree t) {
          Bytes key = KeyBytes(v, 8);
          const int r = how == 0 ? BTREES::Find(t, key.data()) : how == 1 ? BTREES::Next(t, key.data())
                                                                          : BTREES::Last(t, key.data());
          return std::to_string(r) + ":" + keyOf(t, key.data());
        });
      } else if (what < 97) {
        both([&](PTree t) { return std::to_string(BTREES::FlushTree(t)); });
        EXPECT_TRUE(Disk(names[0]) == Disk(names[1]));
      } else {
        for (int side = 0; side < 2; ++side) {
          EXPECT_EQ(Close(trees[side]), 0);
          trees[side] = Open(names[side], CountedAscending);
          ASSERT_NE(trees[side], nullptr);
        }
        EXPECT_TRUE(Disk(names[0]) == Disk(names[1]));
      }
    }
    EXPECT_EQ(Walk(trees[1], true), std::vector<uint64_t>(model.begin(), model.end()));
    EXPECT_GE(trees[1]->header.height, 3);
    for (int side = 0; side < 2; ++side) EXPECT_EQ(Close(trees[side]), 0);
    EXPECT_TRUE(Disk(names[0]) == Disk(names[1]));
    EXPECT_LT(compares[1], compares[0] * 3 / 4);
  }
}

// The writes of the tree's file while run() runs: where and how many bytes.
std::vector<std::pair<uint64_t, size_t>> PageWrites(const std::function<void()>& run) {
  platform::StartJournal();
  run();
  std::vector<std::pair<uint64_t, size_t>> writes;
  for (const platform::JournalEntry& e : platform::StopJournal())
    if (e.kind == platform::JournalEntry::Kind::Write) writes.emplace_back(e.position, e.data.size());
  return writes;
}

// A leaf changed by an insert or delete is written from its first changed
// entry to the end of its entries (the entries behind it moved), with its
// count apart when that span begins more than 4 KiB into the page; never
// the page's bytes before the change or after the entries.
TEST_F(BtreesTest, AChangedLeafIsWrittenFromItsFirstChangedEntryToItsEnd) {
  struct TCase {
    uint16_t pageSize;
    uint64_t key;  // inserted among the even keys 0 .. 2 x (count - 1)
    bool remove;   // the key deleted again after a write-back
  };
  for (const TCase c : {TCase{32768, 2001, false}, TCase{32768, 2001, true}, TCase{32768, 101, false},
                        TCase{4096, 201, false}, TCase{4096, 201, true}}) {
    SCOPED_TRACE("page " + std::to_string(c.pageSize) + ", key " + std::to_string(c.key));
    const std::string name = "SPAN" + std::to_string(c.pageSize) + ".IND";
    PTree tree = Create(name, c.pageSize, 14, Ascending<14>);
    const size_t entry = 16;
    const int count = int((c.pageSize - 4) / entry) * 3 / 4;  // one leaf, the root
    for (int i = 0; i < count; ++i) ASSERT_EQ(BTREES::Insert(tree, KeyBytes(uint64_t(2 * i), 14).data()), kOk);
    ASSERT_EQ(BTREES::WritePages(tree), 0);
    ASSERT_EQ(tree->header.height, 1);
    const Bytes key = KeyBytes(c.key, 14);
    const size_t at = 4 + size_t(c.key / 2 + 1) * entry;  // the new entry's place
    size_t end = 4 + size_t(count + 1) * entry;
    auto writes = PageWrites([&] {
      ASSERT_EQ(BTREES::Insert(tree, key.data()), kOk);
      ASSERT_EQ(BTREES::WritePages(tree), 0);
    });
    if (c.remove) {
      writes = PageWrites([&] {
        ASSERT_EQ(BTREES::Delete(tree, key.data()), kOk);
        ASSERT_EQ(BTREES::WritePages(tree), 0);
      });
    }
    const uint64_t page = c.pageSize;  // page 1
    using W = std::pair<uint64_t, size_t>;
    if (at >= 4 + 4096) {
      EXPECT_EQ(writes, (std::vector<W>{{page + at, end - at}, {page, 4}}));
    } else
      EXPECT_EQ(writes, (std::vector<W>{{page, end}}));
    EXPECT_EQ(Walk(tree, true).size(), size_t(count + (c.remove ? 0 : 1)));
    EXPECT_EQ(Close(tree), 0);
  }
}

// The same random operations (inserts and deletes anywhere, replaces,
// write-backs, flushes and reopens) on trees of small and large pages, under
// a large page cache and one of three pages (pages written when evicted),
// once with every page written whole and once with the changed bytes only,
// and once more with every write-back looking through all cached pages of
// the tree for dirty ones (the plain path): the same answers, and the file
// the same byte for byte after every write-back.
TEST_F(BtreesTest, WritingTheChangedBytesLeavesTheFileAsWholePageWritesDo) {
  struct TCase {
    uint16_t pageSize;
    uint16_t keyLength;
    size_t budget;
  };
  for (const TCase c : {TCase{512, 8, BTREES::kDefaultCacheBudget}, TCase{512, 8, 3 * 512},
                        TCase{8192, 14, BTREES::kDefaultCacheBudget}, TCase{32768, 14, size_t(64) << 20},
                        TCase{32768, 14, 3 * 32768}}) {
    SCOPED_TRACE("page " + std::to_string(c.pageSize) + ", budget " + std::to_string(c.budget));
    const std::string name = "WRITES.IND";
    const int operations = c.pageSize >= 8192 ? 30000 : 6000;
    // Answers what each operation answered and the file after each
    // write-back.
    const auto run = [&](bool whole, bool plainWriteBack, std::vector<std::string>& answers,
                         std::vector<Bytes>& files) {
      BTREES::SetWholePageWrites(whole);
      BTREES::SetPlainCacheWriteBack(plainWriteBack);
      EXPECT_EQ(BTREES::SetCacheBudget(c.budget), 0);
      std::filesystem::remove(TempPath(name));
      PTree tree = Create(name, c.pageSize, c.keyLength, c.keyLength == 8 ? Ascending<8> : Ascending<14>);
      std::mt19937_64 rng(c.pageSize + c.budget);
      const uint64_t range = uint64_t(operations) * 2;
      for (int op = 0; op < operations && !HasFailure(); ++op) {
        const unsigned what = unsigned(rng() % 1000);
        const Bytes key = KeyBytes(rng() % range, c.keyLength);
        if (what < 600) {
          answers.push_back("i" + std::to_string(BTREES::Insert(tree, key.data())));
        } else if (what < 900) {
          answers.push_back("d" + std::to_string(BTREES::Delete(tree, key.data())));
        } else if (what < 980) {
          answers.push_back(
              "r" + std::to_string(BTREES::Replace(tree, key.data(), KeyBytes(rng() % range, c.keyLength).data())));
        } else if (what < 996) {
          EXPECT_EQ(BTREES::WritePages(tree), 0);
          files.push_back(Disk(name));
        } else if (what < 998) {
          EXPECT_EQ(BTREES::FlushTree(tree), 0);
          files.push_back(Disk(name));
        } else {
          EXPECT_EQ(Close(tree), 0);
          files.push_back(Disk(name));
          tree = Open(name, c.keyLength == 8 ? Ascending<8> : Ascending<14>);
          ASSERT_NE(tree, nullptr);
        }
        EXPECT_EQ(BTREES::Error, 0);
      }
      answers.push_back(std::to_string(Walk(tree, true).size()) + " keys, height " +
                        std::to_string(tree->header.height));
      EXPECT_EQ(Close(tree), 0);
      files.push_back(Disk(name));
      BTREES::SetWholePageWrites(false);
      BTREES::SetPlainCacheWriteBack(false);
      EXPECT_EQ(BTREES::SetCacheBudget(BTREES::kDefaultCacheBudget), 0);
    };
    std::vector<std::string> wholeAnswers, answers, plainAnswers;
    std::vector<Bytes> wholeFiles, files, plainFiles;
    run(true, true, wholeAnswers, wholeFiles);
    run(false, false, answers, files);
    run(false, true, plainAnswers, plainFiles);
    EXPECT_EQ(answers, wholeAnswers);
    EXPECT_EQ(plainAnswers, wholeAnswers);
    ASSERT_EQ(files.size(), wholeFiles.size());
    ASSERT_EQ(plainFiles.size(), wholeFiles.size());
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_TRUE(files[i] == wholeFiles[i]) << "write-back " << i;
      EXPECT_TRUE(plainFiles[i] == wholeFiles[i]) << "write-back " << i << ", cache looked through";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Btrees, BtreesModelTest, testing::Values(uint16_t(512), uint16_t(4096)),
                         testing::PrintToStringParamName());

}  // namespace

namespace {

// ---- The shared page cache -----------------------------------------------

// Six trees of three page sizes share one cache. The same random run of
// inserts, deletes, searches and steps spread over all of them is made
// under a budget of a few pages (dirty pages of one tree evicted by
// another's work, pages of other sizes in the way, the budget changed
// half-way) and under a large one: every answer agrees with an ordered set
// per tree, the cache never holds more than its budget, and the files both
// runs leave hold the same tree byte for byte (pages that fell out of the
// tree may differ: they are written or not depending on when they left).
class SharedCacheTest : public BtreesTest {
 protected:
  static constexpr int kTrees = 6;

  std::string Name(int i) const { return "S" + std::to_string(i) + ".IND"; }

  // The header and every page reachable from the root, level by level.
  Bytes LiveTree(const std::string& name) const {
    const Bytes disk = Disk(name);
    const size_t pageSize = bytes::GetU16(disk.data() + BTREES::kHeaderPageSize);
    const size_t entrySize = bytes::GetU16(disk.data() + BTREES::kHeaderEntrySize);
    const int height = bytes::GetU16(disk.data() + BTREES::kHeaderHeight);
    Bytes live(disk.begin(), disk.begin() + BTREES::kHeaderSize);
    std::vector<uint16_t> level = {BTREES::kRootPage};
    for (int l = 1; l <= height; ++l) {
      std::vector<uint16_t> below;
      for (uint16_t page : level) {
        const uint8_t* p = disk.data() + page * pageSize;
        live.insert(live.end(), p, p + pageSize);
        const int count = bytes::GetU16(p + BTREES::kPageCount);
        for (int i = 0; l < height && i <= count; ++i) {
          below.push_back(bytes::GetU16(i == 0 ? p : p + BTREES::kPageEntries + (i - 1) * entrySize));
        }
      }
      level = below;
    }
    return live;
  }

  std::vector<Bytes> Run(size_t budget) {
    EXPECT_EQ(BTREES::SetCacheBudget(budget), 0);
    const uint16_t pageSizes[] = {64, 512, 1024};
    PTree trees[kTrees] = {};
    std::set<uint64_t> models[kTrees];
    for (int i = 0; i < kTrees; ++i) trees[i] = Create(Name(i), pageSizes[i % 3], 8, Ascending<8>);
    std::mt19937_64 rng(2024);
    for (int op = 0; op < 60000 && !HasFailure(); ++op) {
      if (op == 30000) { EXPECT_EQ(BTREES::SetCacheBudget(budget / 2), 0); }
      const int i = int(rng() % kTrees);
      PTree tree = trees[i];
      std::set<uint64_t>& model = models[i];
      const uint64_t v = rng() % 4000;
      Bytes key = KeyBytes(v, 8);
      switch (rng() % 6) {
        case 0:
        case 1:
          EXPECT_EQ(BTREES::Insert(tree, key.data()), model.insert(v).second ? kOk : kNone);
          break;
        case 2:
          EXPECT_EQ(BTREES::Delete(tree, key.data()), model.erase(v) ? kOk : kNone);
          break;
        case 3:
          EXPECT_EQ(BTREES::Find(tree, key.data()), model.count(v) ? kOk : kNone);
          break;
        default: {
          // A few steps forward from the nearest key.
          auto it = model.lower_bound(v);
          EXPECT_EQ(BTREES::FindNearest(tree, key.data()), it == model.end() ? kNone : kOk);
          for (int s = 0; s < 5 && it != model.end(); ++s) {
            EXPECT_EQ(KeyValue(key), *it);
            ++it;
            EXPECT_EQ(BTREES::Next(tree, key.data()), it == model.end() ? kNone : kOk);
          }
        }
      }
      EXPECT_EQ(BTREES::Error, 0);
      EXPECT_LE(BTREES::CachedBytes(), BTREES::CacheBudget());
    }
    std::vector<Bytes> files;
    for (int i = 0; i < kTrees; ++i) {
      EXPECT_EQ(Walk(trees[i], true), std::vector<uint64_t>(models[i].begin(), models[i].end())) << i;
      EXPECT_EQ(Close(trees[i]), 0);
      files.push_back(LiveTree(Name(i)));
    }
    EXPECT_EQ(BTREES::CachedBytes(), 0u);
    return files;
  }
};

TEST_F(SharedCacheTest, TinyBudgetGivesTheSameTreesAsALargeOne) {
  const std::vector<Bytes> large = Run(BTREES::kDefaultCacheBudget);
  ASSERT_FALSE(HasFailure());
  for (size_t budget : {size_t(0), size_t(1500), size_t(3000)}) {
    SCOPED_TRACE(budget);
    const std::vector<Bytes> tiny = Run(budget);
    ASSERT_EQ(tiny.size(), large.size());
    for (size_t i = 0; i < tiny.size(); ++i) EXPECT_TRUE(tiny[i] == large[i]) << "file " << i;
  }
}

// A dirty page evicted for another tree's page is written to its own file
// at once. A write that fails there leaves it cached and dirty (written at a
// later eviction), and the other tree's operation goes on undisturbed.
TEST_F(SharedCacheTest, DirtyPagesOfOneTreeAreWrittenWhenAnotherNeedsTheRoom) {
  ASSERT_EQ(BTREES::SetCacheBudget(4 * 512), 0);
  PTree a = Create("A.IND", 512, 8, Ascending<8>);
  PTree b = Create("B.IND", 512, 8, Ascending<8>);
  InsertAll(a, Range(1, 2000));
  InsertAll(b, Range(1, 2000));
  // A leaf with room for two keys: a change that moves no key between
  // pages stays dirty in its slot (one that does is written at once).
  std::vector<uint64_t> expected = Range(1, 2000);
  for (uint64_t gone : {5, 6}) {
    ASSERT_EQ(BTREES::Delete(a, KeyBytes(gone, 8).data()), kOk);
    expected.erase(std::find(expected.begin(), expected.end(), gone));
  }
  ASSERT_EQ(BTREES::FlushAllTrees(), 0);
  for (uint64_t back : {5, 6}) {
    const bool failing = back == 6;
    SCOPED_TRACE(failing ? "write refused once" : "write works");
    // One change in a leaf of a, which then leaves its path slot for the
    // cache.
    ASSERT_EQ(BTREES::Insert(a, KeyBytes(back, 8).data()), kOk);
    expected.insert(std::lower_bound(expected.begin(), expected.end(), back), back);
    const BTREES::TPageSlot& leafSlot = a->slots[a->header.height];
    const uint16_t leaf = leafSlot.page;
    const Bytes changed(leafSlot.buffer, leafSlot.buffer + 512);
    ASSERT_EQ(BTREES::Find(a, KeyBytes(1990, 8).data()), kOk);
    bool dirty = false;
    ASSERT_TRUE(BTREES::PageCached(a, leaf, &dirty));
    ASSERT_TRUE(dirty);
    // b's walk fills the cache: a's leaf goes to its file.
    if (failing) platform::InjectFileFault(platform::FileOp::Write, 1, platform::kDosDiskFull);
    EXPECT_EQ(Walk(b, true), Range(1, 2000));
    EXPECT_EQ(BTREES::Error, 0);
    platform::ResetFileFaults();
    EXPECT_FALSE(BTREES::PageCached(a, leaf));
    const Bytes disk = Disk("A.IND");
    EXPECT_TRUE(std::equal(changed.begin(), changed.end(), disk.begin() + leaf * 512));
    EXPECT_LE(BTREES::CachedBytes(), BTREES::CacheBudget());
  }
  ASSERT_EQ(BTREES::FlushAllTrees(), 0);
  EXPECT_EQ(Walk(a, true), expected);
}

// Room the pages leave free is lent to a borrower (the runs of records kept
// for reads) and goes back part by part, the least recently used first,
// when a page needs it and that part was used before the least recently
// used page; a page used before the borrower's parts makes room for them
// instead. Pages and lent bytes stay within the budget together, and a
// smaller budget takes lent bytes back first.
namespace lending {
// The borrower's parts, oldest first, each stamped with its last use.
std::vector<uint64_t> parts;
bool NextToGive(uint64_t& used) {
  if (parts.empty()) return false;
  used = parts.front();
  return true;
}
size_t GiveBack() {
  if (parts.empty()) return 0;
  parts.erase(parts.begin());
  return 512;
}
const BTREES::TBorrower kBorrower = {NextToGive, GiveBack};
}  // namespace lending

TEST_F(SharedCacheTest, LentRoomGoesBackToPagesByRecency) {
  using lending::parts;
  constexpr size_t kBudget = 8 * 512;
  const auto lend = [](uint64_t before) {
    if (!BTREES::Lend(512, before, lending::kBorrower)) return false;
    parts.push_back(BTREES::UseClock());
    return true;
  };
  const auto withinBudget = [&] {
    EXPECT_EQ(BTREES::LentBytes(), parts.size() * 512);
    EXPECT_LE(BTREES::CachedBytes() + BTREES::LentBytes(), kBudget);
  };
  parts.clear();
  ASSERT_EQ(BTREES::SetCacheBudget(kBudget), 0);
  PTree a = Create("A.IND", 512, 8, Ascending<8>);
  InsertAll(a, Range(1, 3000));
  ASSERT_EQ(BTREES::FlushAllTrees(), 0);

  // Free room only: eight parts, no ninth.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(lend(BTREES::UseClock())) << i;
  EXPECT_FALSE(lend(BTREES::UseClock()));
  withinBudget();
  // The parts are older than every page the walk uses: they go back.
  EXPECT_EQ(Walk(a, true), Range(1, 3000));
  withinBudget();
  EXPECT_TRUE(parts.empty());
  EXPECT_GT(BTREES::CachedBytes(), kBudget / 2);

  // Room of clean pages used before the borrower's oldest part: taken for
  // it; pages used since are not.
  const uint64_t beforeAll = BTREES::UseClock();
  ASSERT_TRUE(lend(beforeAll));
  ASSERT_TRUE(lend(beforeAll));
  withinBudget();
  const size_t pagesBefore = BTREES::CachedBytes();
  EXPECT_FALSE(lend(0));
  EXPECT_EQ(BTREES::CachedBytes(), pagesBefore);
  // A page that needs room takes that of older pages first, then the
  // parts once they are the oldest.
  EXPECT_EQ(BTREES::Find(a, KeyBytes(1500, 8).data()), kOk);
  withinBudget();
  EXPECT_EQ(parts.size(), 2u);
  EXPECT_EQ(Walk(a, true), Range(1, 3000));
  withinBudget();
  EXPECT_TRUE(parts.empty());

  // A smaller budget takes lent bytes back before pages.
  ASSERT_EQ(BTREES::SetCacheBudget(kBudget + 2 * 512), 0);
  ASSERT_TRUE(lend(BTREES::UseClock()));
  ASSERT_TRUE(lend(BTREES::UseClock()));
  const size_t pages = BTREES::CachedBytes();
  ASSERT_EQ(BTREES::SetCacheBudget(kBudget), 0);
  EXPECT_TRUE(parts.empty());
  EXPECT_EQ(BTREES::LentBytes(), 0u);
  EXPECT_EQ(BTREES::CachedBytes(), pages);
  EXPECT_EQ(Close(a), 0);
}

}  // namespace

// ---- What another program reads between two writes -----------------------

// Another program reads the file as it stands while this one writes its
// pages back, one write after the other, and finds each next key as a
// reader's step does: a search from the root for the least key after the
// one it holds. What it reads between any two writes holds every key that
// the operation being written leaves where it was: a page that gains keys
// (a split's new page and its parent, the page a merge or a borrow fills)
// is written before the pages that give them up. A state whose pages do
// not fit together (a child not yet in the file, a count out of range) is
// one the reader reads again, not a short walk.
struct TBetweenWrites {
  std::string path;
  std::set<uint64_t> kept;  // the keys the operation leaves alone
  size_t states = 0;
  size_t shortStates = 0;
  std::string first;  // the first key a state left out, and where
  Bytes file;         // the file as the reader reads it
};
TBetweenWrites* g_between = nullptr;

// The least key above after in the tree that bytes holds (a search from the
// root, as a reader's step takes it); false for a state that does not fit
// together.
bool NextKeyInFile(const Bytes& file, const uint64_t* after, uint64_t& found, bool& any) {
  const uint8_t* bytes = file.data();
  const auto u16 = [&](size_t at) { return uint16_t(bytes[at] | (bytes[at + 1] << 8)); };
  any = false;
  if (file.size() < BTREES::kHeaderSize) return false;
  const size_t pageSize = u16(0), keyLength = u16(2), entry = u16(4), height = u16(6);
  if (height == 0) return true;
  // The least key above after in each page of the search's path: the
  // lowest level's that has one is the answer (found may be *after).
  const bool from = after != nullptr;
  const uint64_t above = from ? *after : 0;
  uint16_t page = 1;
  for (size_t level = 1; level <= height; ++level) {
    const size_t at = size_t(page) * pageSize;
    if (page == 0 || at + pageSize > file.size()) return false;
    const size_t count = u16(at + 2);
    if (4 + count * entry > pageSize) return false;
    const auto keyAt = [&](size_t i) {
      uint64_t value = 0;
      for (size_t b = 0, from = at + 4 + (i - 1) * entry + 2; b < keyLength; ++b) value = (value << 8) | bytes[from + b];
      return value;
    };
    // A page's entries are in order in every state the file passes
    // through: the first above is found by halving.
    size_t i = 1;
    for (size_t last = count; from && i <= last;) {
      const size_t middle = (i + last) / 2;
      if (keyAt(middle) <= above)
        i = middle + 1;
      else
        last = middle - 1;
    }
    if (i <= count) {
      found = keyAt(i);
      any = true;
    }
    page = i == 1 ? u16(at) : u16(at + 4 + (i - 2) * entry);
  }
  return true;
}

bool ReadBetweenWrites(PTree, uint64_t, size_t, bool more) {
  TBetweenWrites& b = *g_between;
  if (more) return true;
  std::ifstream in(b.path, std::ios::binary | std::ios::ate);
  Bytes& bytes = b.file;
  bytes.resize(size_t(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  // Each key given lies above the one before: the walk is in order.
  std::vector<uint64_t> given;
  uint64_t key = 0;
  bool any = true, started = false;
  while (any) {
    if (!NextKeyInFile(bytes, started ? &key : nullptr, key, any)) return true;
    if (any) given.push_back(key);
    started = true;
  }
  ++b.states;
  auto at = given.begin();
  for (uint64_t k : b.kept)
    if ((at = std::lower_bound(at, given.end(), k)) == given.end() || *at != k) {
      ++b.shortStates;
      if (b.first.empty()) b.first = std::to_string(k >> 32) + "/" + std::to_string(k & 0xFFFFFFFFu);
      break;
    }
  return true;
}

TEST_F(BtreesTest, AReaderBetweenTwoPageWritesFindsEveryKeyTheOperationLeaves) {
  // Long keys make pages of a dozen entries: a few hundred keys grow the
  // tree to several levels, and every kind of change comes often.
  constexpr uint16_t kKeyLength = 40;
  for (const bool evicting : {false, true}) {
    SCOPED_TRACE(evicting ? "pages evicted within operations" : "pages written after each operation");
    ASSERT_EQ(BTREES::SetCacheBudget(evicting ? 6 * 512 : BTREES::kDefaultCacheBudget), 0);
    const std::string name = evicting ? "E.IND" : "W.IND";
    PTree tree = Create(name, 512, kKeyLength, Ascending<kKeyLength>);
    TBetweenWrites between{TempPath(name), {}, 0, 0, {}, {}};
    std::set<uint64_t> model;
    std::mt19937 rng(11);
    uint32_t seq = 0;
    g_between = &between;
    BTREES::BeforeWrite = ReadBetweenWrites;
    // Grows to four levels, then shrinks: splits, borrows from either side,
    // merges and the root's growth and shrinking, each written back after
    // its operation.
    const bool failedBefore = HasFailure();
    for (int i = 0; i < 800 && HasFailure() == failedBefore; ++i) {
      const bool grow = i < 500 ? rng() % 4 != 0 : rng() % 4 == 0;
      between.kept = model;
      uint64_t k;
      if (grow || model.empty()) {
        k = (uint64_t(rng() % 2000) << 32) | ++seq;
        ASSERT_EQ(BTREES::Insert(tree, KeyBytes(k, kKeyLength).data()), kOk);
        model.insert(k);
      } else {
        auto it = model.lower_bound(uint64_t(rng() % 2000) << 32);
        if (it == model.end()) it = model.begin();
        k = *it;
        between.kept.erase(k);
        ASSERT_EQ(BTREES::Delete(tree, KeyBytes(k, kKeyLength).data()), kOk);
        model.erase(it);
      }
      ASSERT_EQ(BTREES::WritePages(tree), 0);
    }
    BTREES::BeforeWrite = nullptr;
    g_between = nullptr;
    // Each change whose writes are ordered for the reader happened.
    const BTREES::TReshapeCounts& counts = tree->counts;
    EXPECT_GT(counts.borrowsFromLeft, 0u);
    EXPECT_GT(counts.borrowsFromRight, 0u);
    EXPECT_GT(counts.merges, 0u);
    EXPECT_GT(counts.rootSplits, 1u);
    std::printf("%zu states, %zu left keys out; %u splits, %u root splits, %u+%u borrows, %u merges\n",
                between.states, between.shortStates, counts.splits, counts.rootSplits, counts.borrowsFromLeft,
                counts.borrowsFromRight, counts.merges);
    EXPECT_GT(between.states, 300u);
    EXPECT_EQ(between.shortStates, 0u) << "of " << between.states << ", first left out: " << between.first;
    ASSERT_EQ(BTREES::SetCacheBudget(BTREES::kDefaultCacheBudget), 0);
    Close(tree);
  }
}
