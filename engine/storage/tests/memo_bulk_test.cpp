// Bulk appends with memos and blobs, as imports and loads make them with
// syncs off: the chains of many appends are made in place among the bytes
// the side files hold back (their headers held behind their blocks) and
// reach the files before the records that name them, and a memo put takes
// each run between breaks at once.
//
// The plain way is kept as the reference: a put character by character
// (WINMEMOS::SetPlainMemoPut) and every block of a chain written on its own
// as it is made, its header at once (memofiles::SetChainsHeldBack). Random
// runs of appends, updates and deletes made both ways must leave the same
// bytes in every file and read back the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/base/lowfiles.h"
#include "engine/storage/memofiles.h"
#include "engine/storage/tests/blockfile_test_util.h"
#include "engine/storage/tests/editing_test_util.h"
#include "engine/storage/tests/memo_test_util.h"
#include "engine/storage/winblobs.h"
#include "engine/storage/winmemos.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zet01_open.h"
#include "engine/testsupport/engine_fixture.h"
#include "platform/files.h"

namespace {

using namespace editing_test;
namespace fs = std::filesystem;

// Text of 32-bit memo blocks.
constexpr size_t kRoom = WINMEMOS::kMemoBlockSize - WINMEMOS::kLinkSize32;

// A memo text of a size that lands on the edges (empty, one byte, a block
// exactly and around it, many blocks, more blocks than one write of 16-bit
// length takes) or anywhere up to 3000 bytes: words in
// mixed case with umlauts and "ß", blanks, CR LF and lone CR or LF, words
// longer than a line (cut without a blank) and now and then a 0 byte, which
// ends what a put takes.
std::string MemoText(std::mt19937& rng) {
  constexpr size_t kBlocksPerWrite = UINT16_MAX / WINMEMOS::kMemoBlockSize;
  const size_t sizes[] = {0, 1, kRoom - 1, kRoom, kRoom + 1, 2 * kRoom, 5 * kRoom + 3,
                          kBlocksPerWrite * kRoom - 1, kBlocksPerWrite * kRoom, kBlocksPerWrite * kRoom + 1};
  const size_t length = rng() % 3 == 0 ? sizes[rng() % std::size(sizes)] : rng() % 3000;
  static const std::string pieces[] = {"Stra\xDF" "e", "GR\xD6\xDF" "E", "\xFC" "ber", "M\xFCller", "\xC4pfel",
                                       "und",          "ABC",          "xyz",         "\xDF",       "\xE4\xF6\xFC"};
  std::string text;
  while (text.size() < length) {
    const unsigned r = rng() % 40;
    if (r < 8)
      text += ' ';
    else if (r == 8)
      text += "\r\n";
    else if (r == 9)
      text += rng() % 2 ? '\r' : '\n';
    else if (r == 10)
      text += std::string(60 + rng() % 90, char('a' + rng() % 26));
    else if (r == 11 && rng() % 20 == 0)
      text += '\0';
    else
      text += pieces[rng() % std::size(pieces)];
  }
  text.resize(length);
  return text;
}

// Bytes of a blob; empty for none.
std::vector<uint8_t> BlobBytes(std::mt19937& rng) {
  if (rng() % 3 != 0) return {};
  std::vector<uint8_t> data(1 + rng() % 1500);
  for (uint8_t& b : data) b = uint8_t(rng());
  data[0] &= 0xFE;  // an even first word: data, not a file link
  return data;
}

// Puts text in pieces of random sizes, as a caller that reads it in blocks.
uint32_t PutMemo(WINMEMOS::TMemoFile& f, const std::string& text, std::mt19937& rng) {
  if (text.empty()) return 0;
  EXPECT_EQ(WINMEMOS::InitPutMemo(f), 0);
  for (size_t at = 0; at < text.size();) {
    const size_t n = std::min(text.size() - at, size_t(1 + rng() % 200));
    WINMEMOS::PutMemoBlock(int32_t(n), text.data() + at);
    at += n;
  }
  return WINMEMOS::DonePutMemo(f, 0);
}

uint32_t PutBlob(WinBlobs::TBlobFile& f, const std::vector<uint8_t>& data) {
  if (data.empty()) return 0;
  EXPECT_EQ(WinBlobs::InitPutBlob(f, 0), 0);
  EXPECT_EQ(WinBlobs::PutBlobBlock(int32_t(data.size()), data.data()), int32_t(data.size()));
  return WinBlobs::DonePutBlob();
}

std::vector<uint8_t> ReadBlob(WinBlobs::TBlobFile& f, uint32_t first) {
  const int32_t length = WinBlobs::InitGetBlob(f, first);
  std::vector<uint8_t> data(size_t(std::max(length, 0)));
  if (length > 0) {
    EXPECT_EQ(WinBlobs::GetBlobBlock(length, data.data()), length);
  }
  WinBlobs::DoneGetBlob();
  return data;
}

// What a run leaves: every file's bytes, and each record with its memo and
// blob as read back.
struct Outcome {
  std::map<std::string, blockfile_test::Bytes> files;
  std::vector<Article> records;
  std::vector<std::string> memos;
  std::vector<std::vector<uint8_t>> blobs;
};

class MemoBulkTest : public zettest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    LOWFILES::SetSyncWrites(false);
  }
  void TearDown() override {
    WINMEMOS::SetPlainMemoPut(false);
    memofiles::SetChainsHeldBack(true);
    LOWFILES::SetSyncWrites(true);
    EngineTest::TearDown();
  }

  // A run of operations of seed on a new table in folder, the plain way or
  // the bulk way.
  Outcome Play(const std::string& folder, unsigned seed, bool plain) {
    WINMEMOS::SetPlainMemoPut(plain);
    memofiles::SetChainsHeldBack(!plain);
    const fs::path dir = TempDir() / folder;
    fs::create_directory(dir);
    const int h = OpenArticles(CreateArticles((dir / "ARTIKEL.DAT").string()));
    EXPECT_NE(h, 0);
    TZetTable& t = *ZetTable::Table(h);
    std::mt19937 rng(seed);
    for (int16_t op = 1; op <= 150; ++op) {
      const unsigned kind = rng() % 10;
      const bool flush = rng() % 4 == 0;
      Article a;
      a.code = op;
      a.name = "N" + std::to_string(op);
      a.menge = int16_t(rng() % 1000);
      if (t.recordCount < 3 || kind < 6) {
        a.notiz = PutMemo(t.memoFile, MemoText(rng), rng);
        a.bild = PutBlob(t.blobFile, BlobBytes(rng));
        // Numbered by hand (an auto number handed out writes the table
        // file's header), so that appends run on without other writes.
        t.recordBuffer.assign(t.recordLength, 0);
        bytes::PutI32(t.recordBuffer.data() + t.FieldOffset(kNr), op);
        PutArticle(h, a);
        EXPECT_EQ(Zet01::AppendRecord(h, flush, 0), 0) << op;
        continue;
      }
      t.currentRecord = 1 + rng() % uint32_t(t.recordCount);
      EXPECT_EQ(Zet01::ReadRecord(h, t.currentRecord), 0);
      if (kind < 8) {
        const std::vector<uint8_t> old = t.recordBuffer;
        a.notiz = PutMemo(t.memoFile, MemoText(rng), rng);
        a.bild = PutBlob(t.blobFile, BlobBytes(rng));
        PutArticle(h, a);
        bool changed = false;
        EXPECT_EQ(Zet01::UpdateRecord(h, old.data(), changed, 0, flush, false), 0) << op;
      } else {
        EXPECT_EQ(Zet01::DeleteRecord(h, flush, false, 0), 0) << op;
      }
    }
    EXPECT_EQ(Zet01::FlushTable(h, true), 0);
    Outcome out;
    out.records = ScanArticles(h);
    for (const Article& r : out.records) {
      out.memos.push_back(memo_test::ReadMemo(t.memoFile, r.notiz));
      out.blobs.push_back(ReadBlob(t.blobFile, r.bild));
    }
    ExpectIndexesAgree(h);
    CloseArticles(h);
    for (const auto& entry : fs::directory_iterator(dir))
      out.files[entry.path().filename().string()] = blockfile_test::ReadAll(entry.path().string());
    return out;
  }
};

TEST_F(MemoBulkTest, BulkWritesLeaveTheFilesThePlainWayLeaves) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    const Outcome plain = Play("plain" + std::to_string(seed), seed, true);
    const Outcome bulk = Play("bulk" + std::to_string(seed), seed, false);
    ASSERT_FALSE(plain.records.empty());
    EXPECT_EQ(bulk.records, plain.records);
    EXPECT_EQ(bulk.memos, plain.memos);
    EXPECT_EQ(bulk.blobs, plain.blobs);
    ASSERT_EQ(bulk.files.size(), plain.files.size());
    for (const auto& [name, bytes] : plain.files) {
      SCOPED_TRACE(name);
      ASSERT_EQ(bulk.files.count(name), 1u);
      EXPECT_TRUE(bulk.files.at(name) == bytes);
    }
  }
}

// Appends without flush (numbered by the caller, as a load does): the memo
// file takes the chains of all of them in few writes (not one or two per
// memo), each of up to a write-behind buffer's bytes with its header behind
// it: 40 short memos in one, 400 memos of three blocks each (300 KB) in
// two. All of it reaches the memo file before any of the records that name
// the chains reach the table file.
TEST_F(MemoBulkTest, AppendsWriteTheirMemosTogetherAndBeforeTheirRecords) {
  struct Case {
    int appends;
    size_t memoLength;
    int mostWrites;  // blocks and headers
  };
  for (const Case& c : {Case{40, 300, 2}, Case{400, 700, 4}}) {
    SCOPED_TRACE(c.appends);
    const std::string path = CreateArticles(TempPath("ARTIKEL" + std::to_string(c.appends) + ".DAT"));
    const int h = OpenArticles(path);
    ASSERT_NE(h, 0);
    TZetTable& t = *ZetTable::Table(h);
    platform::StartJournal();
    for (int16_t i = 1; i <= c.appends; ++i) {
      // The number is put by hand: an auto number handed out writes the
      // table file's header each time.
      t.recordBuffer.assign(t.recordLength, 0);
      bytes::PutI32(t.recordBuffer.data() + t.FieldOffset(kNr), i);
      Article a;
      a.code = i;
      a.notiz = memo_test::WriteMemo(t.memoFile, memo_test::MemoFor(i, 0, c.memoLength));
      PutArticle(h, a);
      ASSERT_EQ(Zet01::AppendRecord(h, false, 0), 0);
    }
    ASSERT_EQ(Zet01::FlushTable(h, true), 0);
    const std::vector<platform::JournalEntry> journal = platform::StopJournal();
    int memoWrites = 0;
    size_t lastMemoWrite = 0, firstTableWrite = journal.size();
    for (size_t i = 0; i < journal.size(); ++i) {
      const platform::JournalEntry& e = journal[i];
      if (e.kind != platform::JournalEntry::Kind::Write) continue;
      if (e.path.ends_with(".MMO")) {
        ++memoWrites;
        lastMemoWrite = i;
      } else if (e.path.ends_with(".DAT")) {
        firstTableWrite = std::min(firstTableWrite, i);
      }
    }
    EXPECT_LE(memoWrites, c.mostWrites);
    EXPECT_LT(lastMemoWrite, firstTableWrite);
    for (int16_t i = 1; i <= c.appends; ++i)
      EXPECT_EQ(memo_test::ReadMemo(t.memoFile, ReadArticle(h, uint32_t(i)).notiz),
                memo_test::MemoFor(i, 0, c.memoLength));
    CloseArticles(h);
  }
}

}  // namespace
