// Clipboard formats and ownership (the text shortcut is tested with the hooks).
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace win;

namespace {

// Allocates a moveable block sized for the bytes plus their terminating zero and copies them in
// through a lock; the caller owns the handle until SetClipboardData takes it.
HGLOBAL Block(const char* bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, std::strlen(bytes) + 1);
  std::memcpy(GlobalLock(h), bytes, std::strlen(bytes) + 1);
  GlobalUnlock(h);
  return h;
}

// Each (format, object) pair the deleter hook receives, in call order; SetUp clears it so each
// test sees only its own.
std::vector<std::pair<uint32_t, uint32_t>> deleted;

// Installs the recording deleter, then empties the clipboard as opener 0, so every test starts
// with no formats and owner 0.
struct Clipboard : ::testing::Test {
  void SetUp() override {
    deleted.clear();
    platform::SetClipboardObjectDeleter([](uint32_t f, uint32_t o) { deleted.push_back({f, o}); });
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    CloseClipboard();
  }
  void TearDown() override { platform::SetClipboardObjectDeleter(nullptr); }
};

TEST_F(Clipboard, OneOpenerAtATimeAndTheEmptierOwns) {
  ASSERT_TRUE(OpenClipboard(7));
  EXPECT_FALSE(OpenClipboard(8));
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardOwner(), 7u);
  EXPECT_TRUE(CloseClipboard());
  // Fails because the clipboard is already closed.
  EXPECT_FALSE(CloseClipboard());
  // Closed: nothing can be set or fetched, availability is still known.
  HGLOBAL h = Block("x");
  // A closed clipboard refuses the block and returns 0 without taking it, so the test frees it
  // itself.
  EXPECT_EQ(SetClipboardData(CF_TEXT, h), 0u);
  GlobalFree(h);
  EXPECT_FALSE(EmptyClipboard());
}

TEST_F(Clipboard, FormatsKeepTheirOrderAndTheClipboardFreesItsData) {
  // Baseline of live blocks; matching it after the final empty shows every block the clipboard
  // took was freed.
  size_t before = platform::GlobalBlocksAlive();
  uint32_t mine = RegisterClipboardFormatA("WZETObject");
  EXPECT_GE(mine, kFirstRegisteredFormat);
  // Names match regardless of case, so a different spelling returns the same id.
  EXPECT_EQ(RegisterClipboardFormatA("wzetobject"), mine);
  EXPECT_NE(RegisterClipboardFormatA("WZETTable"), mine);

  ASSERT_TRUE(OpenClipboard(1));
  EmptyClipboard();
  HGLOBAL dib = Block("dib");
  HGLOBAL pict = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(METAFILEPICT));
  METAFILEPICT mf{8, 2540, 1270, 77};
  std::memcpy(GlobalLock(pict), &mf, sizeof mf);
  GlobalUnlock(pict);
  SetClipboardData(CF_DIB, dib);
  // Bitmap and palette are plain numbers rather than blocks; the empty at 207 hands them to the
  // deleter instead of freeing them.
  SetClipboardData(CF_BITMAP, 55);
  SetClipboardData(CF_PALETTE, 56);
  SetClipboardData(CF_METAFILEPICT, pict);
  SetClipboardData(mine, Block("own"));
  HGLOBAL text = Block("first");
  SetClipboardData(CF_TEXT, text);
  SetClipboardData(CF_TEXT, Block("second"));  // replaces and frees "first"
  // A size of 0 shows the replaced block was freed at once.
  EXPECT_EQ(GlobalSize(text), 0u);

  std::vector<uint32_t> order;
  for (uint32_t f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) order.push_back(f);
  // Enumeration follows first-set order; replacing CF_TEXT keeps its single slot, so six formats
  // remain.
  EXPECT_EQ(order, (std::vector<uint32_t>{CF_DIB, CF_BITMAP, CF_PALETTE, CF_METAFILEPICT, mine, CF_TEXT}));
  EXPECT_EQ(CountClipboardFormats(), 6);
  EXPECT_EQ(GetClipboardData(CF_DIB), dib.id);
  EXPECT_EQ(GetClipboardData(CF_BITMAP), 55u);
  EXPECT_EQ(GetClipboardData(99), 0u);
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));

  std::string got;
  // The shortcut opens and closes the clipboard itself, so it works after CloseClipboard.
  ASSERT_TRUE(platform::ClipboardGetText(got));
  EXPECT_EQ(got, "second");

  ASSERT_TRUE(OpenClipboard(2));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(GetClipboardOwner(), 2u);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_EQ(platform::GlobalBlocksAlive(), before);
  // The metafile's object is its last field, 77, and the objects arrive in the order their formats
  // were set.
  EXPECT_EQ(deleted, (std::vector<std::pair<uint32_t, uint32_t>>{
                         {CF_BITMAP, 55}, {CF_PALETTE, 56}, {CF_METAFILEPICT, 77}}));
}

TEST_F(Clipboard, TextShortcutFailsWhileSomeoneHoldsTheClipboard) {
  ASSERT_TRUE(platform::ClipboardSetText("abc"));
  ASSERT_TRUE(OpenClipboard(3));
  std::string got;
  // Both shortcuts fail while opener 3 holds the clipboard.
  EXPECT_FALSE(platform::ClipboardGetText(got));
  EXPECT_FALSE(platform::ClipboardSetText("x"));
  CloseClipboard();
  ASSERT_TRUE(platform::ClipboardGetText(got));
  EXPECT_EQ(got, "abc");
}

// With the desktop's clipboard connected, a text put into the store by a
// window (CF_TEXT) reaches it once the clipboard closes; other formats and
// a session that sets no text leave it alone.
std::vector<std::string> desktop;
TEST_F(Clipboard, TextSetIntoTheStoreReachesTheDesktopWhenTheClipboardCloses) {
  desktop.clear();
  platform::SetClipboardHooks([](std::string&) { return false; },
                              [](std::string_view text) {
                                desktop.emplace_back(text);
                                return true;
                              });
  ASSERT_TRUE(OpenClipboard(4));
  EmptyClipboard();
  SetClipboardData(CF_DIB, Block("dib"));
  // Windows-1252 bytes with CRLF reach the hook unchanged.
  SetClipboardData(CF_TEXT, Block("M\xFCller\r\n"));
  EXPECT_TRUE(desktop.empty()) << "handed over before the clipboard closed";
  CloseClipboard();
  // This session sets no text, so no second hand-over occurs.
  ASSERT_TRUE(OpenClipboard(4));
  SetClipboardData(CF_DIB, Block("other"));
  CloseClipboard();
  platform::SetClipboardHooks(nullptr, nullptr);
  EXPECT_EQ(desktop, std::vector<std::string>{"M\xFCller\r\n"});
}

}  // namespace
