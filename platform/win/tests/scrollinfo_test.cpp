// Scroll information on windows: writes by mask, and the page and position
// kept within what the range allows; the bars of the non-client area: when
// they show, what they take from the client, how they look, and what a press
// on them sends.
#include "platform/win/scrollinfo.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/ui.h"
#include "platform/win/window.h"

namespace {

using namespace win;

class scrollinfo : public zettest::UiTest {};

TEST_F(scrollinfo, WritesAreKeptWithinTheRange) {
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "ScrollInfoTest";
  if (!GetClassInfo(wc.lpszClassName, nullptr)) { ASSERT_TRUE(RegisterClass(wc)); }
  const HWND h = CreateWindowEx(0, "ScrollInfoTest", "", WS_OVERLAPPED | WS_VSCROLL, 0, 0, 100, 100, HWND(), 0);
  ASSERT_TRUE(IsWindow(h));
  const struct {
    UINT mask;
    int min, max;
    UINT page;
    int pos;
    int wantMax, wantPos;
    UINT wantPage;
  } cases[] = {
      {SIF_RANGE | SIF_PAGE, 0, 111, 12, 0, 111, 0, 12},
      {SIF_POS, 0, 0, 0, 500, 111, 100, 12},      // the thumb stops at max - page + 1
      {SIF_PAGE, 0, 0, 500, 0, 111, 0, 112},      // a page beyond the range is cut to it
      {SIF_RANGE, 10, 5, 0, 0, 10, 10, 1},        // max below min: an empty range at min
      {SIF_POS, 0, 0, 0, -4, 10, 10, 1},
  };
  for (const auto& c : cases) {
    SCROLLINFO in;
    in.fMask = c.mask, in.nMin = c.min, in.nMax = c.max, in.nPage = c.page, in.nPos = c.pos;
    SetScrollInfo(h, SB_VERT, in, false);
    SCROLLINFO out;
    out.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(h, SB_VERT, &out));
    EXPECT_EQ(out.nMax, c.wantMax) << c.mask;
    EXPECT_EQ(out.nPos, c.wantPos) << c.mask;
    EXPECT_EQ(out.nPage, c.wantPage) << c.mask;
  }
  EXPECT_EQ(GetScrollPos(h, SB_HORZ), 0);
  SCROLLINFO none;
  EXPECT_FALSE(GetScrollInfo(h, 2, &none));
  DestroyWindow(h);
  EXPECT_FALSE(GetScrollInfo(h, SB_VERT, &none));
}

// A window that keeps its scroll requests and sizes; all else is default.
struct Request {
  UINT msg;
  UINT code;
  int pos;
  friend bool operator==(const Request&, const Request&) = default;
};
std::vector<Request> requests;
std::vector<SIZE> sizes;
LRESULT ScrolledProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
    requests.push_back({msg, LOWORD(wParam), int16_t(HIWORD(wParam))});
    return 0;
  }
  if (msg == WM_SIZE) sizes.push_back({LOWORD(lParam), HIWORD(lParam)});
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class scrollbars : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    requests.clear(), sizes.clear();
    WNDCLASS wc;
    wc.lpfnWndProc = ScrolledProc;
    wc.lpszClassName = "ScrolledTest";
    wc.background = RGB(255, 255, 255);
    if (!GetClassInfo(wc.lpszClassName, nullptr)) { ASSERT_TRUE(RegisterClass(wc)); }
  }
  HWND Make(DWORD bars) {
    const HWND h = CreateWindowEx(0, "ScrolledTest", "Rollen", WS_OVERLAPPED | WS_CAPTION | WS_BORDER | WS_VISIBLE | bars,
                                  20, 20, 200, 150, HWND(), 0);
    Settle();
    return h;
  }
  static void Range(HWND h, int bar, int max, UINT page, int pos = 0) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = max, info.nPage = page, info.nPos = pos;
    SetScrollInfo(h, bar, info, true);
  }
  static RECT Client(HWND h) {
    RECT r{};
    GetClientRect(h, &r);
    return r;
  }
};

// A bar shows only with its style bit and something to scroll, and takes its
// thickness from the client, telling the window its new size.
TEST_F(scrollbars, ABarShowsWithItsStyleAndARangeAndTakesItsPlaceFromTheClient) {
  const HWND h = Make(WS_VSCROLL | WS_HSCROLL);
  const RECT whole = Client(h);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  const struct {
    int bar, max;
    UINT page;
    long width, height;
  } steps[] = {
      {SB_VERT, 99, 100, whole.right, whole.bottom},              // the page shows the whole range
      {SB_VERT, 99, 40, whole.right - bar, whole.bottom},         // something to scroll
      {SB_HORZ, 300, 0, whole.right - bar, whole.bottom - bar},  // no page: any range scrolls
      {SB_VERT, 0, 0, whole.right, whole.bottom - bar},          // an empty range hides the bar
      {SB_HORZ, 10, 11, whole.right, whole.bottom},
  };
  for (const auto& s : steps) {
    sizes.clear();
    Range(h, s.bar, s.max, s.page);
    const RECT c = Client(h);
    EXPECT_EQ(c.right, s.width) << s.bar << " " << s.max;
    EXPECT_EQ(c.bottom, s.height) << s.bar << " " << s.max;
    if (c.right != whole.right || c.bottom != whole.bottom || !sizes.empty()) {
      EXPECT_EQ(sizes.size(), 1u) << "one WM_SIZE per change";
    }
  }
  // Without the style bit a range shows nothing.
  const HWND plain = Make(0);
  const RECT before = Client(plain);
  Range(plain, SB_VERT, 500, 10);
  EXPECT_EQ(Client(plain).right, before.right);
}

// Arrows step by lines, the track beside the thumb by pages, the thumb drags;
// each press ends with SB_ENDSCROLL; a disabled bar takes nothing.
TEST_F(scrollbars, APressOnTheBarSendsTheRequestOfItsPart) {
  const HWND h = Make(WS_VSCROLL | WS_HSCROLL);
  Range(h, SB_VERT, 99, 25, 0);
  Range(h, SB_HORZ, 99, 25, 50);
  const RECT c = Client(h);
  const int half = GetSystemMetrics(SM_CXVSCROLL) / 2;
  const int x = c.right + half;  // on the vertical bar
  const UINT V = WM_VSCROLL, H = WM_HSCROLL;
  const struct {
    int x, y;
    std::vector<Request> want;
  } presses[] = {
      {x, 3, {{V, SB_LINEUP, 0}, {V, SB_ENDSCROLL, 0}}},
      {x, c.bottom - 3, {{V, SB_LINEDOWN, 0}, {V, SB_ENDSCROLL, 0}}},
      {x, c.bottom - 2 * half - 4, {{V, SB_PAGEDOWN, 0}, {V, SB_ENDSCROLL, 0}}},  // below the thumb at the top
      {c.left + 2 * half + 2, c.bottom + half, {{H, SB_PAGEUP, 0}, {H, SB_ENDSCROLL, 0}}},  // left of a thumb midway
      {c.right + half, c.bottom + half, {}},  // the corner belongs to neither
  };
  for (const auto& p : presses) {
    requests.clear();
    Click(h, p.x, p.y);
    EXPECT_EQ(requests, p.want) << p.x << "," << p.y;
  }
  // A drag of the thumb from the top to the end of the track.
  requests.clear();
  POINT grab{x, 2 * half + 4}, end{x, c.bottom};
  ClientToScreen(h, &grab);
  ClientToScreen(h, &end);
  InjectMouse(grab, MouseButton::kNone, false);
  InjectMouse(grab, MouseButton::kLeft, true);
  InjectMouse(end, MouseButton::kNone, false);
  InjectMouse(end, MouseButton::kLeft, false);
  Settle();
  EXPECT_EQ(requests, (std::vector<Request>{{V, SB_THUMBTRACK, 75}, {V, SB_THUMBPOSITION, 75}, {V, SB_ENDSCROLL, 0}}));
  EXPECT_FALSE(GetCapture());

  EXPECT_TRUE(EnableScrollBar(h, SB_BOTH, ESB_DISABLE_BOTH));
  requests.clear();
  Click(h, x, 3);
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(EnableScrollBar(h, SB_VERT, ESB_ENABLE_BOTH));
  EXPECT_FALSE(EnableScrollBar(h, SB_VERT, ESB_ENABLE_BOTH));
  Click(h, x, 3);
  EXPECT_EQ(requests.size(), 2u);
}

TEST_F(scrollbars, BarsArePaintedInTheFrame) {
  const HWND h = Make(WS_VSCROLL | WS_HSCROLL);
  Range(h, SB_VERT, 99, 25, 30);
  Range(h, SB_HORZ, 399, 100, 0);
  UpdateWindow(h);
  EXPECT_TRUE(MatchesWindowGolden(h, ZET_WIN_TESTS_DIR, "scroll_bars"));
}

}  // namespace
