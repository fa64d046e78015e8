// System cursors: which ids load, what SetCursor answers and what the
// display is asked to show, and a reset forgetting the cursor.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win/backend.h"
#include "platform/win/cursor.h"
#include "platform/win/message.h"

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
    if (c.loads) EXPECT_EQ(cursor, LoadCursor(nullptr, c.id));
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

}  // namespace
