/*
 * Checks the toolkit's streams byte for byte: memory streams over growable memory blocks, named
 * file streams, streams opened with fopen-style mode strings, and clipboard streams. All of them
 * report through Status and ErrorInfo, and a static hook on TKxStream sees each error. Typed
 * writes put out little-endian 16-bit words, and strings carry a 16-bit length before their bytes.
 * A read past the end answers zero and sets kStreamReadError. The Streams fixture switches forced
 * allocation failures off after every test, FileStreams adds a temporary folder, and
 * ClipboardStreams empties the clipboard before each test.
 */
#include "runtime/toolkit/kxstream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/clipboard.h"
#include "platform/testing/temp_folder.h"

using namespace kxobject;
namespace fs = std::filesystem;

namespace {

// Only the first Size bytes of the block belong to the stream, because the block grows in whole
// steps and is usually larger.
std::string Bytes(TMemStream& s) { return std::string(reinterpret_cast<char*>(s.Block->Data), size_t(s.Size)); }

struct Streams : ::testing::Test {
  // SetGlobalAllocFailure(0) makes the next allocation fail and -1 turns that off, so a test that
  // stops early cannot leave allocations failing for the tests after it.
  void TearDown() override { platform::SetGlobalAllocFailure(-1); }
};

// Every typed operation: the bytes it writes, and what reading them answers.
TEST_F(Streams, TypedOperationsRoundTripByteExact) {
  TMemStream out(0, 16);
  out.WriteBool(true);
  out.WriteBool(false);
  out.WriteInt(-1);
  // 70000 is 0x11170, so only 0x1170 is stored, as the bytes 70 11. Reading it back gives 4464,
  // which is 70000 - 65536.
  out.WriteInt(70000);  // the low 16 bits
  out.WriteInt(-32768);
  out.WritePoint({3, -2});
  out.WriteSize({640, 480});
  out.WriteRect({1, 2, 3, 4});
  // A null text and an empty one both write only a zero length word, and both read back as
  // nullptr.
  out.WriteString(nullptr);
  out.WriteString("");
  out.WriteString("Gr\xfc\xdf");
  ASSERT_EQ(out.Status, 0);
  // 36 bytes in all: the two flags, three ints, point and size make 18, the rect adds 8, the two
  // empty strings add 4, and the last string adds a length word of 4 plus its 4 bytes.
  EXPECT_EQ(Bytes(out), std::string("\x01\x00\x00\x00\xff\xff\x70\x11\x00\x80"
                                    "\x03\x00\xfe\xff\x80\x02\xe0\x01\x01\x00\x02\x00\x03\x00\x04\x00"
                                    "\x00\x00\x00\x00\x04\x00Gr\xfc\xdf",
                                    36));
  out.Seek(0);
  EXPECT_TRUE(out.ReadBool());
  EXPECT_FALSE(out.ReadBool());
  EXPECT_EQ(out.ReadInt(), -1);
  EXPECT_EQ(out.ReadInt(), 70000 - 65536);
  EXPECT_EQ(out.ReadInt(), -32768);
  EXPECT_EQ(out.ReadPoint(), (TPoint{3, -2}));
  EXPECT_EQ(out.ReadSize(), (TSize{640, 480}));
  EXPECT_EQ(out.ReadRect(), (TRect{1, 2, 3, 4}));  // left, top, right, bottom
  EXPECT_EQ(out.ReadString(), nullptr);
  EXPECT_EQ(out.ReadString(), nullptr);
  std::unique_ptr<char[]> text(out.ReadString());
  EXPECT_STREQ(text.get(), "Gr\xfc\xdf");
  EXPECT_EQ(out.Status, 0);
  // Reading at the end copies nothing, answers 0 and records the read error.
  EXPECT_EQ(out.ReadInt(), 0);  // past the end
  EXPECT_EQ(out.Status, kStreamReadError);
}

TEST_F(Streams, MemoryBlocksCopyOnlyInsideTheBlock) {
  TMemoryBlock block(6, 0, true);
  EXPECT_EQ(block.Size, 6u);
  // Writing at offset 4 of a 6-byte block has room for only 2 of the 4 bytes. Offset 6 is already
  // the end, so nothing is written there.
  EXPECT_EQ(block.Put(4, "abcd", 4), 2u);  // cut at the end of the block
  EXPECT_EQ(block.Put(6, "x", 1), 0u);
  char out[8] = {};
  // Asking for 8 bytes from offset 3 gets 3 of them. Byte 3 was never written and reads as zero.
  EXPECT_EQ(block.Get(3, out, 8), 3u);
  EXPECT_EQ(std::string(out, 3), std::string("\0ab", 3));
  EXPECT_EQ(block.Get(100, out, 1), 0u);

  TMemoryBlock copy(1, kMemShareable, false);
  // Assign gives the copy its own memory (Owns) holding all 6 bytes. Its earlier size and
  // ownership flag do not matter.
  ASSERT_TRUE(copy.Assign(block));
  EXPECT_EQ(copy.Size, 6u);
  EXPECT_TRUE(copy.Owns);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.Data) + 4, 2), "ab");
  TMemoryBlock other(2, kMemShareable, true);
  // Swap exchanges the size and the mode as well as the data.
  copy.Swap(other);
  EXPECT_EQ(copy.Size, 2u);
  EXPECT_EQ(copy.Mode, kMemShareable);
  EXPECT_EQ(other.Size, 6u);

  // A failed resize keeps the old block whole.
  platform::SetGlobalAllocFailure(0);
  // With the allocation failing, Resize answers the unchanged size of 6 and the data stays
  // readable.
  EXPECT_EQ(block.Resize(100, 0), 6u);
  platform::SetGlobalAllocFailure(-1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block.Data) + 4, 2), "ab");
}

TEST_F(Streams, FlagReadsAnyNonZeroWordAsTrue) {
  TMemStream s(0, 8);
  // 0x100 has a zero low byte. ReadBool still answers true because it tests the whole word.
  s.WriteInt(0x100);
  s.Seek(0);
  EXPECT_TRUE(s.ReadBool());
}

TEST_F(Streams, OverlongStringsAreRefusedWhole) {
  TMemStream s(0, 1000);
  s.WriteInt(7);
  // 65535 is the longest text whose length fits the 16-bit prefix. The stream then holds 2 bytes
  // of int, 2 of length and 65535 of text.
  std::string longest(65535, 'x');
  s.WriteString(longest.c_str());
  EXPECT_EQ(s.Status, 0);
  EXPECT_EQ(s.Size, 2 + 2 + 65535);
  std::string tooLong(65536, 'y');
  s.WriteString(tooLong.c_str());
  EXPECT_EQ(s.Status, kStreamWriteError);
  EXPECT_EQ(s.Size, 2 + 2 + 65535);  // nothing written, not even the length
  s.ResetError();
  // Position 2 skips the int, so the read starts at the length word.
  s.Seek(2);
  std::unique_ptr<char[]> back(s.ReadString());
  EXPECT_EQ(std::string(back.get()), longest);
}

TEST_F(Streams, MemoryStreamReadsAndGrowth) {
  TMemStream s(0, 1000);
  // The first byte grows the block by one Delta of 1000. The next 1000 bytes need 1001 in all, so
  // the block grows to 2000.
  s.WriteHuge("x", 1);
  EXPECT_EQ(s.Block->Size, 1000u);  // one step of Delta
  s.WriteHuge(std::string(1000, 'y').data(), 1000);
  EXPECT_EQ(s.Block->Size, 2000u);
  EXPECT_EQ(s.Size, 1001);

  // A short read answers what there was and records -3.
  TMemStream r(0, 10);
  r.WriteHuge("abcdefgh", 8);
  r.Seek(4);
  char buf[10] = {};
  // 8 bytes from position 4 leaves 4 to read. A memory stream leaves ErrorInfo at 0 on a short
  // read, where the file stream below sets it.
  EXPECT_EQ(r.ReadHuge(buf, 10), 4u);
  EXPECT_EQ(std::string(buf, 4), "efgh");
  EXPECT_EQ(r.Status, kStreamReadError);
  EXPECT_EQ(r.ErrorInfo, 0);

  // Past the end (or before the start) nothing is copied.
  for (int32_t pos : {9, 100000, -5}) {
    r.ResetError();
    r.Seek(pos);
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(r.ReadHuge(buf, 4), 0u) << pos;
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(r.Status, kStreamReadError);
  }

  // Truncate cuts the block and the data at the position.
  r.ResetError();
  r.Seek(3);
  r.Truncate();
  EXPECT_EQ(r.Size, 3);
  EXPECT_EQ(r.Block->Size, 3u);
  EXPECT_EQ(Bytes(r), "abc");
}

TEST_F(Streams, FailedGrowthKeepsContentPositionAndSize) {
  TMemStream s(0, 4);
  s.WriteHuge("abcd", 4);
  platform::SetGlobalAllocFailure(0);
  // Growing from 4 to 8 bytes needs an allocation, which fails here, so none of the 4 bytes is
  // written.
  EXPECT_EQ(s.WriteHuge("efgh", 4), 0u);
  platform::SetGlobalAllocFailure(-1);
  EXPECT_EQ(s.Status, kStreamWriteError);
  EXPECT_EQ(s.ErrorInfo, 0);
  EXPECT_EQ(s.Position, 4);
  EXPECT_EQ(s.Size, 4);
  EXPECT_EQ(s.Block->Size, 4u);
  EXPECT_EQ(Bytes(s), "abcd");
  // A stream that cannot grow at all (Delta 0) refuses too.
  TMemStream fixed(2, 0);
  fixed.WriteHuge("ab", 2);
  fixed.WriteHuge("c", 1);
  EXPECT_EQ(fixed.Status, kStreamWriteError);
  EXPECT_EQ(fixed.Size, 2);
}

TEST_F(Streams, CopyFromMovesPiecesAcrossBlocks) {
  TMemStream src(0, 1000);
  std::string data;
  for (int i = 0; i < 2500; ++i) data += char('a' + i % 26);
  src.WriteHuge(data.data(), uint32_t(data.size()));
  src.Seek(0);
  TMemStream dst(0, 100);
  // The source block holds 3000 bytes and the destination grows 100 at a time. The copy still has
  // to match byte for byte.
  dst.CopyFrom(src, 2500);
  EXPECT_EQ(Bytes(dst), data);
  EXPECT_EQ(src.Status | dst.Status, 0);
  // The source is at its end after 2500 bytes. The read error appears on the source, not on the
  // destination.
  dst.CopyFrom(src, 10);  // the source is used up
  EXPECT_EQ(src.Status, kStreamReadError);
}

struct FileStreams : Streams {
  fs::path dir;
  void SetUp() override {
    dir = platform::testing::MakeTempFolder("qmk_streams");
  }
  void TearDown() override {
    Streams::TearDown();
    fs::remove_all(dir);
  }
  std::string Path(const char* name) { return (dir / name).string(); }
};

TEST_F(FileStreams, StatusCodesOfFileStreams) {
  // A missing file gives the open error with ErrorInfo -1.
  TKxFileStream missing(Path("MISSING.DAT").c_str(), kFileRead);
  EXPECT_EQ(missing.Status, kStreamOpenError);
  EXPECT_EQ(missing.ErrorInfo, -1);

  {
    TKxFileStream w(Path("DOC.DAT").c_str(), kFileCreate);
    ASSERT_EQ(w.Status, 0);
    w.WriteString("hello");
    w.WriteRect({-1, 0, 1, 2});
    // 15 bytes: the string's length word and 5 characters, then the rect's four words.
    EXPECT_EQ(w.GetSize(), 15);
    // The high 16 bits hold the date part, which is nonzero for a file that was just written.
    EXPECT_NE(w.GetDosDateTime() >> 16, 0u);
  }
  // Found without regard to case, read back, then a short read.
  TKxFileStream r(Path("doc.dat").c_str(), 0x1234);  // any other mode reads
  ASSERT_EQ(r.Status, 0);
  std::unique_ptr<char[]> s(r.ReadString());
  EXPECT_STREQ(s.get(), "hello");
  EXPECT_EQ(r.ReadRect(), (TRect{-1, 0, 1, 2}));
  char buf[8];
  r.Seek(12);
  // From position 12 only 3 of the 15 bytes are left. This stream puts 3 in ErrorInfo where the
  // memory stream put 0.
  EXPECT_EQ(r.ReadHuge(buf, 8), 3u);
  EXPECT_EQ(r.Status, kStreamReadError);
  EXPECT_EQ(r.ErrorInfo, 3);
  // A read-only stream refuses writes.
  r.ResetError();
  // A write on a stream opened for reading fails with ErrorInfo -4.
  r.WriteInt(1);
  EXPECT_EQ(r.Status, kStreamWriteError);
  EXPECT_EQ(r.ErrorInfo, -4);

  char text[64];
  // The length counts characters without the terminator. 63 leaves room for the whole text, and 6
  // keeps exactly the first six characters.
  StreamErrorText(-3, text, 63);
  EXPECT_STREQ(text, "Fehler beim Lesen/Schreiben der Datei (-3)");
  StreamErrorText(-3, text, 6);
  EXPECT_STREQ(text, "Fehler");
}

TEST_F(FileStreams, CStreamsAndTheirFailedOpen) {
  {
    TStreamStream w(Path("c.txt").c_str(), "wb");
    ASSERT_EQ(w.Status, 0);
    // 0x4241 is written as the bytes 41 42, which leaves the position at 2.
    w.WriteInt(0x4241);
    EXPECT_EQ(w.GetPos(), 2);
  }
  TStreamStream r(Path("c.txt").c_str(), "rb");
  EXPECT_EQ(r.GetSize(), 2);
  EXPECT_EQ(r.ReadInt(), 0x4241);
  // The second read finds no bytes left. This stream sets ErrorInfo to -3 on that, unlike the
  // memory stream.
  EXPECT_EQ(r.ReadInt(), 0);
  EXPECT_EQ(r.Status, kStreamReadError);
  EXPECT_EQ(r.ErrorInfo, -3);

  TStreamStream none(Path("no/such/dir/x").c_str(), "rb");
  EXPECT_EQ(none.Status, kStreamOpenError);
  EXPECT_EQ(none.ErrorInfo, -1);
  none.ResetError();
  // ResetError clears only the status. The stream is still unopened, so each operation fails
  // again.
  EXPECT_EQ(none.ReadInt(), 0);  // touches nothing, reports the failure
  EXPECT_EQ(none.Status, kStreamReadError);
  none.WriteInt(1);
  EXPECT_EQ(none.Status, kStreamWriteError);
  EXPECT_EQ(none.GetSize(), 0);

  // A read-only file refuses a writer, also one the system would let write.
  std::filesystem::permissions(Path("c.txt"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  // Each mode that writes is refused while the owner's write permission is removed, and the file
  // still holds its 2 bytes afterwards. The permission is restored afterwards so that TearDown can
  // delete the folder.
  for (const char* mode : {"wb", "ab", "r+b"}) {
    SCOPED_TRACE(mode);
    TStreamStream w(Path("c.txt").c_str(), mode);
    EXPECT_EQ(w.Status, kStreamOpenError);
  }
  EXPECT_EQ(TStreamStream(Path("c.txt").c_str(), "rb").GetSize(), 2);
  std::filesystem::permissions(Path("c.txt"), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

struct ClipboardStreams : Streams {
  void SetUp() override {
    // Each test starts with an empty clipboard whose owner is 0.
    win::OpenClipboard(0);
    win::EmptyClipboard();
    win::CloseClipboard();
  }
};

TEST_F(ClipboardStreams, WrittenBytesComeBackPaddedToTheBlock) {
  uint32_t format = win::RegisterClipboardFormatA("kxMaskElement");
  size_t blocks = platform::GlobalBlocksAlive();
  {
    // Closing the writer hands its block to the clipboard under owner 5. The live block count
    // rises by one and stays that way.
    TClipboardStream w(format, 5, kClipboardWrite);
    ASSERT_EQ(w.Status, 0);
    w.WriteString("element");
  }
  EXPECT_EQ(win::GetClipboardOwner(), 5u);
  EXPECT_EQ(platform::GlobalBlocksAlive(), blocks + 1);  // now the clipboard's
  {
    TClipboardStream r(format, 6, kClipboardRead);
    ASSERT_EQ(r.Status, 0);
    // The 9 bytes written (length word plus 7 characters) come back in a block of 1000, zero after
    // the written part.
    EXPECT_EQ(r.Size, 1000);
    std::unique_ptr<char[]> s(r.ReadString());
    EXPECT_STREQ(s.get(), "element");
    EXPECT_EQ(r.ReadInt(), 0);  // zero after the written part
  }
  // A longer text grows the block past 1000 bytes.
  {
    TClipboardStream w(format, 5, kClipboardWrite);
    std::string big(1500, 'z');
    w.WriteString(big.c_str());
  }
  TClipboardStream r(format, 6, kClipboardRead);
  // A length word plus 1500 characters is 1502 bytes, which needs a second step of 1000, so the
  // block is 2000.
  EXPECT_EQ(r.Size, 2000);
  // Replacing the clipboard data frees the first block, so the count is still only one above the
  // start.
  EXPECT_EQ(platform::GlobalBlocksAlive(), blocks + 1);  // the first block was freed
}

TEST_F(ClipboardStreams, MissingFormatAndBusyClipboard) {
  {
    // An absent format gives the read error with ErrorInfo 1.
    TClipboardStream r(win::CF_DIB, 1, kClipboardRead);
    EXPECT_EQ(r.Status, kStreamReadError);
    EXPECT_EQ(r.ErrorInfo, 1);
  }
  size_t blocks = platform::GlobalBlocksAlive();
  // Owner 9 keeps the clipboard open, so neither stream can open it.
  ASSERT_TRUE(win::OpenClipboard(9));  // someone else holds it
  {
    TClipboardStream w(win::CF_TEXT, 1, kClipboardWrite);
    EXPECT_EQ(w.Status, kStreamOpenError);
    EXPECT_EQ(w.ErrorInfo, 0);
    w.WriteHuge("abc", 3);
    TClipboardStream r(win::CF_TEXT, 1, kClipboardRead);
    // The reader keeps the open error instead of the read error a missing format would have given.
    EXPECT_EQ(r.Status, kStreamOpenError);  // not overwritten by a fetch
  }
  // CloseClipboard succeeding shows that the open from owner 9 is still in effect.
  EXPECT_TRUE(win::CloseClipboard());  // the failed streams did not close it
  EXPECT_FALSE(win::IsClipboardFormatAvailable(win::CF_TEXT));
  EXPECT_EQ(platform::GlobalBlocksAlive(), blocks);  // nothing leaked
}

TEST_F(Streams, StreamErrorHookSeesEveryError) {
  // The counter is static because a lambda without captures is needed to fit the hook. The hook is
  // cleared again so later streams do not call it.
  static int calls = 0;
  TKxStream::StreamErrorHook = [](TKxStream& s) { calls += s.Status; };
  TMemStream s(0, 10);
  s.ReadInt();
  TKxStream::StreamErrorHook = nullptr;
  EXPECT_EQ(calls, kStreamReadError);
}

}  // namespace
