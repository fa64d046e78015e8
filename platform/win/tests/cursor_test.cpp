// System cursors: which ids load, what SetCursor answers and what the
// display is asked to show, and a reset forgetting the cursor. Cursor
// resources, and the cursor a mouse move chooses through WM_SETCURSOR.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/png.h"
#include "platform/resources/resources.h"
#include "platform/win/backend.h"
#include "platform/win/cursor.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

namespace {

using namespace win;

class CursorDisplay final : public Backend {
 public:
  int ScreenWidth() const override { return 1024; }
  int ScreenHeight() const override { return 768; }
  void Present(const Bitmap&, const RECT&) override {}
  bool Wait(int64_t) override { return false; }
  void ShowCursor(uint32_t id) override { shown.push_back(id); }
  std::vector<uint32_t> shown;
};

TEST(Cursor, OnlySystemIdsLoad) {
  const struct {
    uint32_t id;
    bool loads;
  } cases[] = {{IDC_ARROW, true}, {IDC_WAIT, true}, {IDC_SIZEWE, true}, {IDC_APPSTARTING, true},
               {0, false},        {32517, false},   {32647, false},     {1, false}};
  for (const auto& c : cases) {
    const HCURSOR cursor = LoadCursor(nullptr, c.id);
    EXPECT_EQ(bool(cursor), c.loads) << c.id;
    if (c.loads) { EXPECT_EQ(cursor, LoadCursor(nullptr, c.id)); }
  }
}

TEST(Cursor, SetCursorShowsItAndAnswersThePreviousOne) {
  ResetWindowSystem();
  CursorDisplay display;
  SetBackend(&display);
  EXPECT_FALSE(SetCursor(LoadCursor(nullptr, IDC_WAIT)));
  EXPECT_EQ(SetCursor(LoadCursor(nullptr, IDC_IBEAM)), LoadCursor(nullptr, IDC_WAIT));
  EXPECT_EQ(SetCursor(nullptr), LoadCursor(nullptr, IDC_IBEAM));
  EXPECT_FALSE(GetCursor());
  EXPECT_EQ(display.shown, (std::vector<uint32_t>{IDC_WAIT, IDC_IBEAM, IDC_ARROW}));
  SetCursor(LoadCursor(nullptr, IDC_HAND));
  ResetWindowSystem();
  EXPECT_FALSE(GetCursor());
  SetBackend(nullptr);
}

// A 4 x 6 picture, black, as a cursor resource 9300 with its hot spot at
// (1, 2); 9301 has a hot spot outside its picture, 9302 no PNG.
void RegisterCursors() {
  static std::string hand, outside, broken = platform::EncodeCursor(0, 0, "not a png");
  static bool done = false;
  if (done) return;
  done = true;
  // Each test runs in a process of its own, several at once: the file is
  // this process's alone.
  const std::string path = ::testing::TempDir() + "cursor_9300_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(WritePng(*Bitmap::Create(4, 6, 32), path));
  std::ifstream in(path, std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  hand = platform::EncodeCursor(1, 2, png);
  outside = platform::EncodeCursor(4, 0, png);
  static const platform::ResourceEntry entries[] = {
      {platform::RT_CURSOR, nullptr, 9300, nullptr, reinterpret_cast<const uint8_t*>(hand.data()),
       uint32_t(hand.size())},
      {platform::RT_CURSOR, nullptr, 9301, nullptr, reinterpret_cast<const uint8_t*>(outside.data()),
       uint32_t(outside.size())},
      {platform::RT_CURSOR, nullptr, 9302, nullptr, reinterpret_cast<const uint8_t*>(broken.data()),
       uint32_t(broken.size())},
  };
  platform::RegisterResourceTable(entries, std::size(entries));
}

TEST(Cursor, AResourceCursorLoadsOnceWithItsPictureAndShowsByItsHandle) {
  RegisterCursors();
  const HCURSOR hand = LoadCursor(platform::ResId(9300));
  ASSERT_TRUE(hand);
  EXPECT_EQ(LoadCursor(platform::ResId(9300)), hand);
  EXPECT_LT(hand.id, IDC_ARROW);
  EXPECT_FALSE(LoadCursor(platform::ResId(9301)));  // hot spot outside the picture
  EXPECT_FALSE(LoadCursor(platform::ResId(9302)));  // no PNG
  EXPECT_FALSE(LoadCursor(platform::ResId(9303)));  // no resource
  POINT hotSpot{};
  const Bitmap* picture = CursorPicture(hand, &hotSpot);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 4);
  EXPECT_EQ(picture->Height(), 6);
  EXPECT_EQ(hotSpot.x, 1);
  EXPECT_EQ(hotSpot.y, 2);
  EXPECT_EQ(CursorPicture(LoadCursor(nullptr, IDC_ARROW), &hotSpot), nullptr);

  ResetWindowSystem();
  CursorDisplay display;
  SetBackend(&display);
  SetCursor(hand);
  EXPECT_EQ(GetCursor(), hand);
  SetCursor(HCURSOR(hand.id + 100));  // no such cursor: none, the arrow shown
  EXPECT_FALSE(GetCursor());
  EXPECT_EQ(display.shown, (std::vector<uint32_t>{hand.id, IDC_ARROW}));
  SetBackend(nullptr);
}

// A mouse move shows the class cursor of the window under the pointer, the
// arrow for a class without one and outside client areas, unless a parent
// answers WM_SETCURSOR for its child.
LRESULT ChoosingParent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SETCURSOR && GetDlgCtrlID(HWND(uint32_t(wParam))) == 3) {
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    return 1;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST(Cursor, AMouseMoveShowsTheClassCursorOfTheWindowUnderThePointer) {
  RegisterCursors();
  ResetWindowSystem();
  CursorDisplay display;
  SetBackend(&display);
  WNDCLASS plain;
  plain.lpfnWndProc = DefWindowProc;
  plain.lpszClassName = "plainCursorTest";
  ASSERT_TRUE(RegisterClass(plain));
  WNDCLASS parent = plain;
  parent.lpfnWndProc = ChoosingParent;
  parent.lpszClassName = "parentCursorTest";
  ASSERT_TRUE(RegisterClass(parent));
  WNDCLASS handed = plain;
  handed.lpszClassName = "handCursorTest";
  handed.hCursor = LoadCursor(platform::ResId(9300));
  ASSERT_TRUE(RegisterClass(handed));

  const HWND top = CreateWindowEx(0, "parentCursorTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, 0);
  CreateWindowEx(0, "handCursorTest", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, 1);
  CreateWindowEx(0, "plainCursorTest", "", WS_CHILD | WS_VISIBLE, 100, 0, 50, 50, top, 2);
  CreateWindowEx(0, "handCursorTest", "", WS_CHILD | WS_VISIBLE, 200, 0, 50, 50, top, 3);
  const struct {
    POINT at;
    HCURSOR shows;
  } cases[] = {{{10, 10}, handed.hCursor},
               {{110, 10}, LoadCursor(nullptr, IDC_ARROW)},
               {{20, 20}, handed.hCursor},
               {{210, 10}, LoadCursor(nullptr, IDC_WAIT)},
               {{60, 70}, LoadCursor(nullptr, IDC_ARROW)}};
  for (const auto& c : cases) {
    InjectMouse(c.at, MouseButton::kNone, false);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_EQ(GetCursor(), c.shows) << c.at.x;
    EXPECT_EQ(display.shown.empty() ? 0u : display.shown.back(), c.shows.id) << c.at.x;
  }
  ResetWindowSystem();
  SetBackend(nullptr);
}

}  // namespace
