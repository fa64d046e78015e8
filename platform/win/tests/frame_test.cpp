// Window frames, driven headless: icons loaded from the resources and shown
// in captions (also of a minimized document window), and the sizing loop
// that drags a frame's edges within the track sizes the window answers, or
// moves them and the frame by the arrow keys from the system menu, or the
// whole frame by its caption.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/ui.h"
#include "platform/win/icon.h"
#include "platform/win/input.h"
#include "platform/win/mdi.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

namespace {

using namespace win;

// The least size the test windows answer to WM_GETMINMAXINFO; their
// largest is 500 x 400.
POINT least{200, 150};
// The MDI client that FrameProc hands to DefFrameProc; it stays null except in the test that
// creates one, and TearDown clears it again.
HWND theClient;

// Answers WM_GETMINMAXINFO with the shared least size and a largest size of 500 x 400, so the
// sizing loop has bounds to clamp against; every other message takes the default handling.
LRESULT SizedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_GETMINMAXINFO) {
    reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = least;
    reinterpret_cast<MINMAXINFO*>(l)->ptMaxTrackSize = {500, 400};
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}
// DefFrameProc is given theClient as it is when the message arrives, so a frame created before
// CreateMdiClient sees a null client for its first messages.
LRESULT FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefFrameProc(h, theClient, m, w, l); }
LRESULT ChildProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefMDIChildProc(h, m, w, l); }

class win_frame : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // GetClassInfo skips a class that is already known, so a class still registered from an
    // earlier test is not registered a second time.
    for (auto [name, proc] : {std::pair{"SizedWindow", &SizedProc}, std::pair{"IconFrame", &FrameProc},
                              std::pair{"IconDocument", &ChildProc}}) {
      WNDCLASS wc;
      wc.lpfnWndProc = proc;
      wc.background = RGB(255, 255, 255);
      wc.lpszClassName = name;
      if (!GetClassInfo(name, nullptr)) { ASSERT_TRUE(RegisterClass(wc)); }
    }
    // least is a global that a test may change (one sets it to zero), so each test starts again
    // from 200 x 150.
    least = {200, 150};
  }
  void TearDown() override {
    // Cleared so a frame in a later test does not forward to the handle of a client that is
    // already gone.
    theClient = nullptr;
    UiTest::TearDown();
  }
  // A press at the screen point, moves to each point after, the release at
  // the last; then every message is handled.
  void Drag(POINT from, std::vector<POINT> path, bool escape = false) {
    // The pointer first moves to the press point without a button, so the press is hit-tested at
    // the grip rather than at wherever the pointer last was.
    InjectMouse(from, MouseButton::kNone, false);
    InjectMouse(from, MouseButton::kLeft, true);
    for (POINT p : path) InjectMouse(p, MouseButton::kNone, false);
    // Escape arrives while the button is still down, so the loop cancels before the release would
    // commit the new frame.
    if (escape) {
      InjectKey(VK_ESCAPE, true);
      InjectKey(VK_ESCAPE, false);
    }
    InjectMouse(path.back(), MouseButton::kLeft, false);
    Settle();
  }
  static RECT Rect(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return r;
  }
};

TEST_F(win_frame, TheFrameAnswersItsEdgesAndCornersToTheHitTest) {
  // The window sits at (100, 100) and is 300 x 200, so its screen rectangle is (100, 100, 400,
  // 300); every case below adds 100 to window coordinates to get the screen point.
  const HWND w = CreateWindowEx(0, "SizedWindow", "Fenster", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                                nullptr, 0);
  const struct {
    POINT at;  // window coordinates
    LRESULT hit;
  } cases[] = {{{1, 100}, HTLEFT},         {{298, 100}, HTRIGHT},       {{150, 1}, HTTOP},
               {{150, 198}, HTBOTTOM},     {{1, 1}, HTTOPLEFT},         {{10, 2}, HTTOPLEFT},
               {{2, 10}, HTTOPLEFT},       {{298, 1}, HTTOPRIGHT},      {{1, 198}, HTBOTTOMLEFT},
               {{298, 198}, HTBOTTOMRIGHT}, {{150, 10}, HTCAPTION},     {{150, 100}, HTCLIENT}};
  for (const auto& c : cases)
    EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(uint16_t(100 + c.at.x), uint16_t(100 + c.at.y))), c.hit)
        << c.at.x << "," << c.at.y;
  // A frame that cannot be sized has no edges.
  const HWND fixed = CreateWindowEx(0, "SizedWindow", "Fest", WS_POPUP | WS_CAPTION | WS_VISIBLE, 500, 100, 100, 80,
                                    nullptr, 0);
  // The window sits at (500, 100), so screen (500, 150) is window point (0, 50), on its left edge;
  // without WS_THICKFRAME that edge answers HTBORDER, not HTLEFT.
  EXPECT_EQ(SendMessage(fixed, WM_NCHITTEST, 0, MAKELPARAM(500, 150)), HTBORDER);
  DestroyWindow(fixed);
  DestroyWindow(w);
}

TEST_F(win_frame, TheSizingLoopDragsTheEdgesWithinTheTrackSizes) {
  const struct {
    const char* name;
    POINT grip;      // window coordinates of the press
    POINT by;        // how far the pointer goes
    RECT expected;   // screen
  } cases[] = {
      {"right wider", {298, 100}, {50, 0}, {100, 100, 450, 300}},
      {"bottom right taller and narrower", {298, 198}, {-40, 30}, {100, 100, 360, 330}},
      {"left keeps the right edge", {1, 100}, {-30, 0}, {70, 100, 400, 300}},
      {"top left shrinks to the least size", {1, 1}, {250, 250}, {200, 150, 400, 300}},
      {"bottom never below the least height", {150, 198}, {0, -500}, {100, 100, 400, 250}},
      {"right never beyond the largest width", {298, 100}, {400, 0}, {100, 100, 600, 300}},
      {"the caption moves the whole frame", {150, 10}, {40, -30}, {140, 70, 440, 270}},
  };
  for (const auto& c : cases) {
    const HWND w = CreateWindowEx(0, "SizedWindow", "Fenster", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                                  nullptr, 0);
    zettest::MessageSpy& spy = Spy(w);
    const POINT from{100 + c.grip.x, 100 + c.grip.y};
    // The pointer stops once halfway and then at the full distance, so the loop sees at least one
    // move before the release; the halves use integer division.
    Drag(from, {{from.x + c.by.x / 2, from.y + c.by.y / 2}, {from.x + c.by.x, from.y + c.by.y}});
    const RECT r = Rect(w);
    EXPECT_EQ(r.left, c.expected.left) << c.name;
    EXPECT_EQ(r.top, c.expected.top) << c.name;
    EXPECT_EQ(r.right, c.expected.right) << c.name;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
    // WM_GETMINMAXINFO may come any number of times, so only the first two entries and the last
    // are checked; the size assertion makes frame[1] readable.
    const std::vector<UINT> frame =
        spy.Messages({WM_SYSCOMMAND, WM_ENTERSIZEMOVE, WM_GETMINMAXINFO, WM_EXITSIZEMOVE});
    ASSERT_GE(frame.size(), 3u) << c.name;
    EXPECT_EQ(frame.front(), WM_SYSCOMMAND) << c.name;
    EXPECT_EQ(frame[1], WM_ENTERSIZEMOVE) << c.name;
    EXPECT_EQ(frame.back(), WM_EXITSIZEMOVE) << c.name;
    // The loop holds the mouse capture while the drag lasts and must give it back when it ends.
    EXPECT_EQ(GetCapture(), HWND()) << c.name;
    DestroyWindow(w);
  }
}

// A click on the close box and Alt+F4 close the window through its close
// command; a press on the box let go elsewhere, or cancelled with Escape,
// closes nothing, as a button's click.
TEST_F(win_frame, TheCloseBoxAndAltF4CloseTheTopLevelWindowAsItsCloseCommand) {
  enum Way { kAltF4, kClick, kDraggedAway, kEscaped };
  const struct {
    const char* what;
    Way way;
    bool closes;
  } cases[] = {{"Alt+F4", kAltF4, true},
               {"close box", kClick, true},
               {"close box pressed, let go beside it", kDraggedAway, false},
               {"close box pressed, Escape", kEscaped, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HWND w = CreateWindowEx(0, "SizedWindow", "Fenster", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                                  nullptr, 0);
    // The focus lies in a child, so Alt+F4 must still close the top-level window rather than act
    // on the focused window.
    const HWND edit = CreateWindowEx(0, "SizedWindow", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, w, 1);
    SetFocus(edit);
    zettest::MessageSpy& spy = Spy(w);
    if (c.way == kAltF4) {
      InjectKey(VK_MENU, true);
      InjectKey(VK_F4, true);
      InjectKey(VK_F4, false);
      InjectKey(VK_MENU, false);
    } else {
      // CloseBoxRect is in window coordinates, and the window sits at (100, 100), hence the offset
      // when the press point is made.
      const RECT box = CloseBoxRect(w);
      ASSERT_LT(box.left, box.right);
      const POINT at{100 + (box.left + box.right) / 2, 100 + (box.top + box.bottom) / 2};
      InjectMouse(at, MouseButton::kLeft, true);
      if (c.way == kEscaped) {
        InjectKey(VK_ESCAPE, true);
        InjectKey(VK_ESCAPE, false);
      }
      // A point 60 to the left of the box and 40 below it lies outside the box, so a release there
      // must close nothing, as with a button.
      const POINT away{at.x - 60, at.y + 40};
      if (c.way == kDraggedAway) InjectMouse(away, MouseButton::kNone, false);
      InjectMouse(c.way == kDraggedAway ? away : at, MouseButton::kLeft, false);
    }
    Settle();
    // A close goes through WM_SYSCOMMAND and then WM_CLOSE; a cancelled press must send neither of
    // them.
    EXPECT_EQ(spy.Messages({WM_SYSCOMMAND, WM_CLOSE}),
              c.closes ? (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE}) : std::vector<UINT>{});
    EXPECT_EQ(IsWindow(w), !c.closes);
    EXPECT_EQ(GetCapture(), HWND());
    if (IsWindow(w)) DestroyWindow(w);
  }
}

TEST_F(win_frame, EscapePutsTheFrameBackAndMoveWindowPlacesWhatItIsGiven) {
  const HWND w = CreateWindowEx(0, "SizedWindow", "Fenster", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                                nullptr, 0);
  // (398, 200) is window point (298, 100), the right edge; Escape before the release puts the
  // frame back to 300 x 200.
  Drag({398, 200}, {{450, 260}}, true);
  RECT r = Rect(w);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 200);
  // The least size binds the user's sizing only: a program may place less.
  MoveWindow(w, 100, 100, 50, 40);
  r = Rect(w);
  EXPECT_EQ(r.right - r.left, 50);
  EXPECT_EQ(r.bottom - r.top, 40);
  // Without an answer of its own a window keeps the default least size.
  MINMAXINFO info;
  // With least at {0, 0} the window's own answer is still taken, so the least width reads 0 rather
  // than the system default.
  least = {0, 0};
  GetMinMaxInfo(w, &info);
  EXPECT_EQ(info.ptMinTrackSize.x, 0);
  DestroyWindow(w);
  // IconFrame does not answer WM_GETMINMAXINFO, so it shows the defaults: the least track size
  // from the system metrics and a largest width of the screen plus both frame borders.
  const HWND plain = CreateWindowEx(0, "IconFrame", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0);
  GetMinMaxInfo(plain, &info);
  EXPECT_EQ(info.ptMinTrackSize.x, GetSystemMetrics(SM_CXMINTRACK));
  EXPECT_EQ(info.ptMinTrackSize.y, GetSystemMetrics(SM_CYMINTRACK));
  EXPECT_EQ(info.ptMaxTrackSize.x, GetSystemMetrics(SM_CXSCREEN) + 2 * GetSystemMetrics(SM_CXFRAME));
  DestroyWindow(plain);
}

TEST_F(win_frame, SizeAndMoveOfTheSystemMenuFollowTheArrowKeys) {
  // Each arrow moves 8 pixels; the first arrow on an axis of Size picks the edge.
  std::vector<UINT> widest(30, VK_RIGHT);
  widest.insert(widest.end(), {VK_LEFT, VK_RETURN});
  const struct {
    const char* name;
    WPARAM command;
    std::vector<UINT> keys;  // the last one ends the loop
    RECT expected;           // screen
  } cases[] = {
      {"the first right picks the right edge, two more widen", SC_SIZE, {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_RETURN},
       {100, 100, 416, 300}},
      {"left then up make the top left corner", SC_SIZE, {VK_LEFT, VK_LEFT, VK_UP, VK_UP, VK_UP, VK_RETURN},
       {92, 84, 400, 300}},
      {"the bottom stops at the least height and turns back at once", SC_SIZE,
       {VK_DOWN, VK_UP, VK_UP, VK_UP, VK_UP, VK_UP, VK_UP, VK_UP, VK_UP, VK_DOWN, VK_RETURN}, {100, 100, 400, 258}},
      {"the right edge stops at the largest width and turns back at once", SC_SIZE, widest, {100, 100, 592, 300}},
      {"escape puts the frame back", SC_SIZE, {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_DOWN, VK_ESCAPE},
       {100, 100, 400, 300}},
      {"move takes the whole frame", SC_MOVE, {VK_RIGHT, VK_DOWN, VK_DOWN, VK_LEFT, VK_LEFT, VK_RETURN},
       {92, 116, 392, 316}},
      {"escape puts a moved frame back", SC_MOVE, {VK_UP, VK_UP, VK_ESCAPE}, {100, 100, 400, 300}},
  };
  for (const auto& c : cases) {
    const HWND w = CreateWindowEx(0, "SizedWindow", "Fenster", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                                  nullptr, 0);
    zettest::MessageSpy& spy = Spy(w);
    // The keys are queued before the command is sent; the keyboard loop runs inside SendMessage
    // and reads them from the input queue.
    for (UINT key : c.keys) {
      InjectKey(key, true);
      InjectKey(key, false);
    }
    SendMessage(w, WM_SYSCOMMAND, c.command, 0);
    Settle();
    const RECT r = Rect(w);
    EXPECT_EQ(r.left, c.expected.left) << c.name;
    EXPECT_EQ(r.top, c.expected.top) << c.name;
    EXPECT_EQ(r.right, c.expected.right) << c.name;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
    const std::vector<UINT> frame = spy.Messages({WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE});
    EXPECT_EQ(frame, (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE})) << c.name;
    EXPECT_EQ(GetCapture(), HWND()) << c.name;
    DestroyWindow(w);
  }
  // A frame that can not be sized ignores Size; a press ends the keyboard loop.
  const HWND fixed = CreateWindowEx(0, "SizedWindow", "Fest", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 300, 200,
                                    nullptr, 0);
  zettest::MessageSpy& spy = Spy(fixed);
  SendMessage(fixed, WM_SYSCOMMAND, SC_SIZE, 0);
  EXPECT_TRUE(spy.Messages({WM_ENTERSIZEMOVE}).empty());
  // Size was ignored, so this left arrow stays queued for the Move loop below; it moves the frame
  // to 92, and the queued press then ends that loop.
  InjectKey(VK_LEFT, true);
  InjectKey(VK_LEFT, false);
  InjectMouse({250, 200}, MouseButton::kLeft, true);
  InjectMouse({250, 200}, MouseButton::kLeft, false);
  SendMessage(fixed, WM_SYSCOMMAND, SC_MOVE, 0);
  Settle();
  EXPECT_EQ(Rect(fixed).left, 92);
  EXPECT_EQ(GetCapture(), HWND());
  DestroyWindow(fixed);
}

TEST_F(win_frame, IconsAreSharedAndAWindowKeepsItsTwo) {
  const HICON icon = LoadIcon("testicon");
  ASSERT_TRUE(icon);
  // Names are matched without regard to case and the handle is shared, so both loads answer the
  // same icon.
  EXPECT_EQ(LoadIcon("TESTICON"), icon);
  EXPECT_FALSE(LoadIcon("NO_SUCH_ICON"));
  EXPECT_FALSE(LoadIcon(100));  // a menu, not an icon
  SIZE size;
  ASSERT_TRUE(GetIconSize(icon, &size));
  EXPECT_EQ(size, (SIZE{8, 8}));
  EXPECT_FALSE(GetIconSize(HICON(9999), &size));

  const HWND w = CreateWindowEx(0, "SizedWindow", "Fenster", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0);
  EXPECT_EQ(SendMessage(w, WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_EQ(CaptionIcon(w), HICON());
  // WM_SETICON answers the icon it replaces; that is 0 here, and the old big icon on the next
  // call, which clears it.
  EXPECT_EQ(SendMessage(w, WM_SETICON, ICON_BIG, LPARAM(icon.id)), 0);
  EXPECT_EQ(CaptionIcon(w), icon);  // the big one stands in for the small one
  EXPECT_EQ(SendMessage(w, WM_SETICON, ICON_BIG, 0), LPARAM(icon.id));
  EXPECT_EQ(SendMessage(w, WM_SETICON, ICON_SMALL, LPARAM(icon.id)), 0);
  EXPECT_EQ(SendMessage(w, WM_GETICON, ICON_SMALL, 0), LPARAM(icon.id));
  EXPECT_EQ(SendMessage(w, WM_GETICON, ICON_BIG, 0), 0);
  DestroyWindow(w);

  // Drawn scaled: the square's middle takes its red, the transparent field
  // leaves what was there.
  auto surface = Bitmap::Create(20, 20, 32);
  surface->Fill(RGB(0, 255, 0));
  Dc dc(surface);
  // The 8 x 8 icon is scaled to 16 x 16 at (2, 2), so it covers pixels 2 through 17 on each axis;
  // (1, 1) lies outside and keeps the green fill.
  ASSERT_TRUE(DrawIconEx(dc, 2, 2, icon, 16, 16));
  EXPECT_EQ(dc.GetPixel(10, 10), RGB(255, 0, 0));
  EXPECT_EQ(dc.GetPixel(3, 12), RGB(0, 255, 0));
  EXPECT_EQ(dc.GetPixel(3, 2), RGB(0, 0, 255));
  EXPECT_EQ(dc.GetPixel(1, 1), RGB(0, 255, 0));
  EXPECT_FALSE(DrawIconEx(dc, 0, 0, HICON(), 16, 16));
}

TEST_F(win_frame, AMinimizedDocumentShowsItsIconInItsCaption) {
  const HWND frame =
      CreateWindowEx(0, "IconFrame", "Rahmen", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 400, 300, nullptr, 0);
  // theClient must be set before any document is created, since the frame's proc forwards MDI
  // messages through it.
  theClient = CreateMdiClient(frame, HMENU());
  ASSERT_TRUE(theClient);
  const HICON icon = LoadIcon("TESTICON");
  HWND docs[2];
  for (int i = 0; i < 2; ++i) {
    MDICREATESTRUCT mcs;
    mcs.szClass = "IconDocument";
    mcs.szTitle = i ? "Artikel" : "Kunden";
    // WM_MDICREATE answers the new child's handle as its result.
    docs[i] = HWND(uint32_t(SendMessage(theClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs))));
    SendMessage(docs[i], WM_SETICON, ICON_SMALL, LPARAM(icon.id));
  }
  SendMessage(docs[0], WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Settle();
  EXPECT_TRUE(MatchesWindowGolden(frame, ZET_WIN_TESTS_DIR, "frame_icons"));
  DestroyWindow(frame);
}

}  // namespace
