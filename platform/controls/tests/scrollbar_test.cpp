// Held scroll arrows: the arrows of a window's own bars and of the scroll bar
// control repeat their request on the window system's clock while held.
#include "platform/controls/scrollbar.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/controls/controls.h"
#include "platform/testing/ui.h"
#include "platform/win/input.h"
#include "platform/win/window.h"

namespace {

using namespace win;

std::vector<UINT> requests;  // the codes of WM_VSCROLL, in order

LRESULT ScrolledProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_VSCROLL) {
    requests.push_back(LOWORD(wParam));
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class scrollbar : public zettest::UiTest {};

// A held arrow, of a window's own bar or of the scroll bar control, repeats
// its request after the delay at the rate on the (virtual) clock, sends
// nothing while the mouse is off the arrow, goes on when it is back, and
// ends with SB_ENDSCROLL at the release.
TEST_F(scrollbar, AHeldArrowRepeatsUntilTheMouseLeavesItOrIsReleased) {
  RegisterControlClasses();
  WNDCLASS wc;
  wc.lpfnWndProc = ScrolledProc;
  wc.lpszClassName = "HeldArrowTest";
  wc.background = RGB(255, 255, 255);
  if (!GetClassInfo(wc.lpszClassName, nullptr)) {
    ASSERT_TRUE(RegisterClass(wc));
  }
  const HWND h = CreateWindowEx(0, wc.lpszClassName, "Rollen", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE | WS_VSCROLL,
                                20, 20, 200, 150, HWND(), 0);
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMax = 99, info.nPage = 25;
  SetScrollInfo(h, SB_VERT, info, true);
  const HWND control = CreateWindowEx(0, kScrollBarClass, "", WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 16, 80, h, 7);
  Settle();
  RECT c{};
  GetClientRect(h, &c);
  const int half = GetSystemMetrics(SM_CXVSCROLL) / 2;
  const struct {
    const char* name;
    HWND window;  // the arrow's coordinates are client coordinates of this window
    POINT arrow, away;
  } holders[] = {
      {"the window's own bar", h, {c.right + half, c.bottom - 3}, {c.right + half, c.bottom / 2}},
      {"the control", control, {8, 75}, {8, 20}},
  };
  for (const auto& holder : holders) {
    SCOPED_TRACE(holder.name);
    POINT arrow = holder.arrow, away = holder.away;
    ClientToScreen(holder.window, &arrow);
    ClientToScreen(holder.window, &away);
    requests.clear();
    InjectMouse(arrow, MouseButton::kNone, false);
    InjectMouse(arrow, MouseButton::kLeft, true);
    Settle();
    ASSERT_EQ(requests.size(), 1u);
    auto after = [this](UINT ms) {
      Clock().Advance(ms);
      Settle();
      return requests.size();
    };
    EXPECT_EQ(after(kScrollRepeatDelay - 1), 1u) << "no repeat before the delay";
    EXPECT_EQ(after(1), 2u);
    EXPECT_EQ(after(kScrollRepeatRate - 1), 2u);
    EXPECT_EQ(after(1), 3u);
    EXPECT_EQ(after(kScrollRepeatRate), 4u);
    InjectMouse(away, MouseButton::kNone, false);
    EXPECT_EQ(after(kScrollRepeatRate), 4u) << "nothing while the mouse is off the arrow";
    EXPECT_EQ(after(kScrollRepeatRate), 4u);
    InjectMouse(arrow, MouseButton::kNone, false);
    EXPECT_EQ(after(kScrollRepeatRate), 5u);
    InjectMouse(arrow, MouseButton::kLeft, false);
    Settle();
    EXPECT_FALSE(GetCapture());
    EXPECT_EQ(after(10 * kScrollRepeatRate), 6u) << "the release ends the repeat";
    std::vector<UINT> want(5, SB_LINEDOWN);
    want.push_back(SB_ENDSCROLL);
    EXPECT_EQ(requests, want);
  }
}

}  // namespace
