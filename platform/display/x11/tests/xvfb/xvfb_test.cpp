// The X11 display on a real X server: each test starts its own Xvfb (a free
// display number, 1024 x 768 x 24, German keyboard; -noreset keeps the
// keyboard when the last client leaves) and drives it with the
// X tools a user's actions come from (xdotool, xclip). Every wait has a
// limit; nothing sleeps a fixed time.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"
#include "platform/controls/controls.h"
#include "platform/display/headless/headless.h"
#include "platform/display/x11/x11.h"
#include "platform/testing/patience.h"
#include "platform/fonts/font.h"
#include "platform/testing/temp_folder.h"
#include "platform/win/cursor.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#if XVFB_TEST_VIDEO
#include <filesystem>

#include "platform/gdi/png.h"
#include "platform/gdi/raster.h"
#include "platform/media/mci.h"
#include "platform/media/tests/clip.h"
#endif

extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;

bool OnPath(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// A started program; its standard input gets `input`, its standard output
// is read by Output().
struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child Spawn(const std::vector<std::string>& args, const std::string& input = {}, bool readOutput = false) {
  int in[2], out[2] = {-1, -1};
  if (pipe(in) != 0 || (readOutput && pipe(out) != 0)) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  if (readOutput) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Child child;
  if (posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  if (write(in[1], input.data(), input.size()) != ssize_t(input.size())) child.pid = -1;
  close(in[1]);
  if (readOutput) {
    close(out[1]);
    child.out = out[0];
  }
  return child;
}

int Reap(Child& child) {
  if (child.out >= 0) close(child.out);
  int status = -1;
  if (child.pid > 0) waitpid(child.pid, &status, 0);
  child = {};
  return status;
}

class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "setxkbmap", "xclip"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (apt-get install xvfb xdotool x11-xkb-utils xclip)";
    // Xvfb picks a free display number and writes it to our pipe.
    int numberPipe[2];
    ASSERT_EQ(pipe(numberPipe), 0);
    const std::string fd = std::to_string(numberPipe[1]);
    server_ = Spawn({"Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
    close(numberPipe[1]);
    ASSERT_GT(server_.pid, 0);
    std::string number;
    pollfd p{numberPipe[0], POLLIN, 0};
    char c;
    // Servers starting side by side try the same numbers first: a busy
    // machine takes its time.
    const int limit = int(zettest::Patient(std::chrono::seconds(30)).count());
    while (poll(&p, 1, limit) > 0 && read(numberPipe[0], &c, 1) == 1 && c != '\n') number += c;
    close(numberPipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    Child keyboard = Spawn({"setxkbmap", "-display", display, "de"});
    ASSERT_EQ(Reap(keyboard), 0);

    platform::fonts::SetTestFont(true);
    win::ResetWindowSystem();
    win::RegisterControlClasses();
    backend_ = display::X11Backend::Open(display.c_str());
    ASSERT_TRUE(backend_);
    backend_->Install();
    win::SetMessageObserver(&XvfbTest::Observe, this);
    // A timer bounds every blocking wait of the loop.
    win::SetTimer(nullptr, 0, 20);
    win::RegisterClass({.style = win::CS_DBLCLKS, .lpfnWndProc = win::DefWindowProc, .background = win::RGB(0, 128, 128),
                        .lpszClassName = "XvfbTestWindow"});
    window_ = win::CreateWindowEx(0, "XvfbTestWindow", "Test", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 100, 80,
                                  400, 300, nullptr, 0);
    win::SetFocus(window_);
    XSetInputFocus(backend_->XDisplay(), backend_->XWindow(), RevertToParent, CurrentTime);
    XSync(backend_->XDisplay(), False);
    RunUntil([&] { return FillsTheScreen(window_); });
  }

  static bool FillsTheScreen(win::HWND window) {
    win::RECT shown{};
    win::GetWindowRect(window, &shown);
    return shown.left == 0 && shown.top == 0 && shown.right == win::GetSystemMetrics(win::SM_CXSCREEN) &&
           shown.bottom == win::GetSystemMetrics(win::SM_CYSCREEN);
  }

  void TearDown() override {
    win::SetMessageObserver(nullptr, nullptr);
    win::ResetWindowSystem();
    win::UnregisterClass("XvfbTestWindow");
    backend_.reset();
    if (server_.pid > 0) {
      kill(server_.pid, SIGTERM);
      Reap(server_);
    }
  }

  static void Observe(win::HWND, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam, bool, void* self) {
    static_cast<XvfbTest*>(self)->seen_.push_back({msg, wParam, lParam});
  }

  // Runs the message loop as a program does until done() holds, at most 4 s
  // on a quiet machine.
  bool RunUntil(const std::function<bool()>& done) {
    const Steady::time_point deadline = Steady::now() + zettest::Patient(std::chrono::seconds(4));
    while (!done()) {
      if (Steady::now() > deadline) return false;
      win::PumpWaiting();
      win::WaitForWork();
    }
    return true;
  }

  // The messages seen among `kinds`, as (message, wParam).
  std::vector<std::pair<win::UINT, win::WPARAM>> Seen(std::initializer_list<win::UINT> kinds) const {
    std::vector<std::pair<win::UINT, win::WPARAM>> list;
    for (const auto& m : seen_)
      for (win::UINT k : kinds)
        if (m.msg == k) list.emplace_back(m.msg, m.wParam);
    return list;
  }

  // The pixels of the X server's screen that differ from the composed
  // screen; -1 when the screen could not be read.
  int PixelsNotAsComposed() const {
    const std::shared_ptr<win::Bitmap> shot = display::SnapshotScreen();
    Display* dpy = backend_->XDisplay();
    XImage* root = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, 1024, 768, AllPlanes, ZPixmap);
    if (!root) return -1;
    int differing = 0;
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) differing += (XGetPixel(root, x, y) & 0xFFFFFF) != (shot->Get(x, y) & 0xFFFFFF);
    XDestroyImage(root);
    return differing;
  }

  // Runs a tool to its end while the loop keeps answering the X server.
  void RunTool(const std::vector<std::string>& args) {
    Child tool = Spawn(args);
    int status = 0;
    ASSERT_TRUE(RunUntil([&] { return waitpid(tool.pid, &status, WNOHANG) == tool.pid; })) << args[0];
    EXPECT_EQ(status, 0) << args[0];
  }

  struct Seen_ {
    win::UINT msg;
    win::WPARAM wParam;
    win::LPARAM lParam;
  };
  Child server_;
  std::unique_ptr<display::X11Backend> backend_;
  win::HWND window_;
  std::vector<Seen_> seen_;
};

TEST_F(XvfbTest, GermanKeysGiveTheirKeysAndCharacters) {
  using win::WM_CHAR, win::WM_KEYDOWN, win::WM_SYSKEYDOWN, win::WM_SYSCHAR;
  const struct {
    std::vector<std::string> keys;
    std::vector<std::pair<win::UINT, win::WPARAM>> expected;
  } cases[] = {
      {{"adiaeresis"}, {{WM_KEYDOWN, 0xDE}, {WM_CHAR, 0xE4}}},
      {{"shift+odiaeresis"}, {{WM_KEYDOWN, 0x10}, {WM_KEYDOWN, 0xC0}, {WM_CHAR, 0xD6}}},
      {{"dead_acute", "e"}, {{WM_KEYDOWN, 0xDD}, {WM_KEYDOWN, 'E'}, {WM_CHAR, 0xE9}}},
      {{"ssharp", "numbersign", "less"},
       {{WM_KEYDOWN, 0xDB}, {WM_CHAR, 0xDF}, {WM_KEYDOWN, 0xBF}, {WM_CHAR, '#'}, {WM_KEYDOWN, 0xE2}, {WM_CHAR, '<'}}},
      {{"alt+d"}, {{WM_SYSKEYDOWN, 0x12}, {WM_SYSKEYDOWN, 'D'}, {WM_SYSCHAR, 'd'}}},
      {{"plus", "minus"}, {{WM_KEYDOWN, 0xBB}, {WM_CHAR, '+'}, {WM_KEYDOWN, 0xBD}, {WM_CHAR, '-'}}},
  };
  for (const auto& c : cases) {
    seen_.clear();
    std::vector<std::string> args{"xdotool", "key"};
    args.insert(args.end(), c.keys.begin(), c.keys.end());
    RunTool(args);
    const auto kinds = {WM_KEYDOWN, WM_CHAR, WM_SYSKEYDOWN, WM_SYSCHAR};
    RunUntil([&] { return Seen(kinds).size() >= c.expected.size(); });
    EXPECT_EQ(Seen(kinds), c.expected) << c.keys.front();
  }
}

TEST_F(XvfbTest, ClickReachesTheButtonUnderIt) {
  const win::HWND button = win::CreateWindowEx(0, win::kButtonClass, "OK", win::WS_CHILD | win::WS_VISIBLE, 20, 20,
                                               100, 30, window_, 7);
  ASSERT_TRUE(button);
  win::POINT pt{70, 35};
  win::ClientToScreen(window_, &pt);
  RunTool({"xdotool", "mousemove", std::to_string(pt.x), std::to_string(pt.y), "click", "1"});
  const auto clicked = [&] {
    for (const auto& m : seen_)
      if (m.msg == win::WM_COMMAND && m.wParam == win::MAKEWPARAM(7, win::BN_CLICKED) && m.lParam == win::LPARAM(button.id))
        return true;
    return false;
  };
  EXPECT_TRUE(RunUntil(clicked));
}

TEST_F(XvfbTest, ButtonsAndTheWheelBecomeMouseMessages) {
  win::POINT pt{200, 150};
  win::ClientToScreen(window_, &pt);
  const std::string x = std::to_string(pt.x), y = std::to_string(pt.y);
  const win::LPARAM at = win::MAKELPARAM(uint16_t(pt.x), uint16_t(pt.y));
  const win::LPARAM client = win::MAKELPARAM(200, 150);
  const struct {
    std::vector<std::string> action;
    win::UINT message;
    win::LPARAM lParam;
    win::WPARAM wParam;  // 0: not compared
  } cases[] = {
      {{"click", "3"}, win::WM_RBUTTONUP, client, 0},
      {{"click", "2"}, win::WM_MBUTTONUP, client, 0},
      {{"click", "--repeat", "2", "--delay", "40", "1"}, win::WM_LBUTTONDBLCLK, client, 0},
      {{"click", "4"}, win::WM_MOUSEWHEEL, at, win::MAKEWPARAM(0, 120)},
      {{"click", "5"}, win::WM_MOUSEWHEEL, at, win::MAKEWPARAM(0, uint16_t(-120))},
  };
  for (const auto& c : cases) {
    seen_.clear();
    std::vector<std::string> args{"xdotool", "mousemove", x, y};
    args.insert(args.end(), c.action.begin(), c.action.end());
    RunTool(args);
    const auto arrived = [&] {
      for (const auto& m : seen_)
        if (m.msg == c.message && m.lParam == c.lParam && (!c.wParam || m.wParam == c.wParam)) return true;
      return false;
    };
    EXPECT_TRUE(RunUntil(arrived)) << c.action.back();
  }
}

TEST_F(XvfbTest, TheRootWindowShowsTheComposedScreen) {
  win::CreateWindowEx(0, win::kButtonClass, "Weiter", win::WS_CHILD | win::WS_VISIBLE, 10, 10, 120, 40, window_, 1);
  // Two passes of the loop: the second presents what the first painted.
  int passes = 0;
  RunUntil([&] { return ++passes > 2; });
  const int differing = PixelsNotAsComposed();
  EXPECT_EQ(differing, 0);
  EXPECT_TRUE(backend_->SharedMemory());  // a local server takes the pixels through shared memory
}

// A long operation never waits for work: between its steps what it painted
// reaches the X server and a key pressed meanwhile (Esc, to cancel) reaches
// the queue, so that its progress shows and takes the cancel.
TEST_F(XvfbTest, BetweenTheStepsOfALongOperationThePaintingShowsAndKeysArrive) {
  int passes = 0;
  RunUntil([&] { return ++passes > 2; });
  // From here on the loop never waits, as while an operation runs.
  win::CreateWindowEx(0, win::kButtonClass, "Weiter", win::WS_CHILD | win::WS_VISIBLE, 10, 10, 120, 40, window_, 1);
  win::UpdateWindow(window_);
  Child tool = Spawn({"xdotool", "key", "Escape"});
  int status = 0;
  ASSERT_EQ(waitpid(tool.pid, &status, 0), tool.pid);
  win::ShowAndTakeInput();
  const int differing = PixelsNotAsComposed();
  EXPECT_EQ(differing, 0) << "the button painted since the last wait";
  // The key is on its way through the server; the operation takes input
  // between its steps, never waiting for it, until the key has come.
  bool escape = false;
  const Steady::time_point deadline = Steady::now() + zettest::Patient(std::chrono::seconds(10));
  for (;;) {
    win::MSG msg;
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
      escape |= msg.message == win::WM_KEYDOWN && msg.wParam == win::VK_ESCAPE;
    if (escape || Steady::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    win::ShowAndTakeInput();
  }
  EXPECT_TRUE(escape);
}

// The X window sized from outside (as a window manager does): the screen
// follows, the frame (an overlapped window with a sizing frame) fills it
// again and hears of its new size, a box keeps its place.
TEST_F(XvfbTest, ClosingAndResizingTheXWindow) {
  // The frame shown at 400 x 300 filled the screen once the loop waited
  // (SetUp waits for that); a pop-up keeps its place.
  EXPECT_TRUE(FillsTheScreen(window_));
  // A second client plays the window manager.
  Display* manager = XOpenDisplay(nullptr);
  ASSERT_TRUE(manager);
  const win::HWND box = win::CreateWindowEx(0, "XvfbTestWindow", "Box", win::WS_POPUP | win::WS_CAPTION | win::WS_VISIBLE,
                                            50, 40, 200, 100, window_, 0);
  for (const win::SIZE size : {win::SIZE{800, 600}, win::SIZE{1024, 768}, win::SIZE{1100, 700}}) {
    seen_.clear();
    XResizeWindow(manager, backend_->XWindow(), unsigned(size.cx), unsigned(size.cy));
    XFlush(manager);
    EXPECT_TRUE(RunUntil([&] { return !Seen({win::WM_DISPLAYCHANGE}).empty(); }));
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSCREEN), size.cx);
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CYSCREEN), size.cy);
    for (const auto& m : seen_) {
      if (m.msg == win::WM_DISPLAYCHANGE) {
        EXPECT_EQ(m.lParam, win::MAKELPARAM(uint16_t(size.cx), uint16_t(size.cy)));
      }
    }
    win::RECT frame{}, client{}, boxRect{};
    win::GetWindowRect(window_, &frame);
    win::GetClientRect(window_, &client);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(frame.right, size.cx);
    EXPECT_EQ(frame.bottom, size.cy);
    bool sized = false;
    for (const auto& m : seen_)
      sized = sized || (m.msg == win::WM_SIZE && m.lParam == win::MAKELPARAM(uint16_t(client.right), uint16_t(client.bottom)));
    EXPECT_TRUE(sized) << size.cx << " x " << size.cy << ": WM_SIZE with the new client size";
    win::GetWindowRect(box, &boxRect);
    EXPECT_EQ(boxRect.left, 50);
    EXPECT_EQ(boxRect.right, 250);
    EXPECT_EQ(boxRect.bottom, 140);
  }
  win::DestroyWindow(box);

  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = backend_->XWindow();
  close.xclient.message_type = XInternAtom(manager, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = long(XInternAtom(manager, "WM_DELETE_WINDOW", False));
  XSendEvent(manager, backend_->XWindow(), False, NoEventMask, &close);
  XFlush(manager);
  EXPECT_TRUE(RunUntil([&] { return !Seen({win::WM_CLOSE}).empty(); }));
  EXPECT_FALSE(win::IsWindow(window_));  // the default answer to WM_CLOSE destroys it
  XCloseDisplay(manager);
}

// Where the X window stands on the display, and its size.
win::RECT XPlace(Display* dpy, ::Window window) {
  XWindowAttributes a{};
  XGetWindowAttributes(dpy, window, &a);
  return a.map_state == IsViewable ? win::RECT{a.x, a.y, a.x + a.width, a.y + a.height} : win::RECT{};
}

// Boxes before the frame: each shows in an X window of its own size at its
// own place, so the rest of the display stays visible; with the frame the
// X window becomes the whole screen.
TEST_F(XvfbTest, BoxesBeforeTheFrameShowAtTheirOwnSize) {
  win::DestroyWindow(window_);
  backend_.reset();
  backend_ = display::X11Backend::Open(std::getenv("DISPLAY"));
  ASSERT_TRUE(backend_);
  backend_->FitFirstWindow();
  backend_->Install();
  Display* dpy = backend_->XDisplay();
  const auto placed = [&](const win::RECT& want) {
    return RunUntil([&] {
      const win::RECT at = XPlace(dpy, backend_->XWindow());
      return at.left == want.left && at.top == want.top && at.right == want.right && at.bottom == want.bottom;
    });
  };
  for (const win::RECT box : {win::RECT{362, 309, 662, 459}, win::RECT{312, 334, 712, 434}}) {
    const win::HWND shown = win::CreateWindowEx(0, "XvfbTestWindow", "Box", win::WS_POPUP | win::WS_CAPTION | win::WS_VISIBLE,
                                                box.left, box.top, box.right - box.left, box.bottom - box.top, nullptr, 0);
    EXPECT_TRUE(placed(box)) << box.left << "," << box.top;
    win::DestroyWindow(shown);
  }
  const win::HWND frame = win::CreateWindowEx(0, "XvfbTestWindow", "Frame", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE,
                                              100, 80, 400, 300, nullptr, 0);
  EXPECT_TRUE(placed(win::RECT{0, 0, 1024, 768}));
  EXPECT_TRUE(RunUntil([&] { return FillsTheScreen(frame); }));
  // The screen kept its size through the boxes' sizes.
  EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSCREEN), 1024);
  EXPECT_EQ(win::GetSystemMetrics(win::SM_CYSCREEN), 768);
}

// The X window's names (WM_NAME as Latin-1, _NET_WM_NAME as UTF-8).
std::pair<std::string, std::string> XNames(Display* dpy, ::Window window) {
  std::pair<std::string, std::string> names;
  if (char* name = nullptr; XFetchName(dpy, window, &name) && name) {
    names.first = name;
    XFree(name);
  }
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(dpy, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data) {
    names.second.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return names;
}

TEST_F(XvfbTest, TheXWindowIsNamedAfterTheActiveWindowsCaption) {
  Display* watcher = XOpenDisplay(nullptr);
  ASSERT_TRUE(watcher);
  const ::Window x = backend_->XWindow();
  auto namedAs = [&](const std::string& latin, const std::string& utf8) {
    return RunUntil([&] { return XNames(watcher, x) == std::make_pair(latin, utf8); });
  };
  win::SetActiveWindow(window_);
  EXPECT_TRUE(namedAs("Test", "Test"));
  win::SetWindowText(window_, "Kunden M\xfcller");
  EXPECT_TRUE(namedAs("Kunden M\xfcller", "Kunden M\xc3\xbcller")) << XNames(watcher, x).first;
  // Another window that becomes active names it; an empty caption gives the program's name.
  const win::HWND other = win::CreateWindowEx(0, "XvfbTestWindow", "", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE,
                                              200, 200, 200, 100, nullptr, 0);
  win::SetActiveWindow(other);
  EXPECT_TRUE(namedAs("qmkrun32", "qmkrun32"));
  win::DestroyWindow(other);
  win::SetActiveWindow(window_);
  EXPECT_TRUE(namedAs("Kunden M\xfcller", "Kunden M\xc3\xbcller"));
  XCloseDisplay(watcher);
}

int xErrors = 0;
int CountError(Display*, XErrorEvent*) {
  ++xErrors;
  return 0;
}

TEST_F(XvfbTest, CursorsAndTheBellReachTheServer) {
  XErrorHandler previous = XSetErrorHandler(CountError);
  xErrors = 0;
  for (const uint32_t id : {win::IDC_ARROW, win::IDC_IBEAM, win::IDC_WAIT, win::IDC_CROSS, win::IDC_UPARROW,
                            win::IDC_SIZENWSE, win::IDC_SIZENESW, win::IDC_SIZEWE, win::IDC_SIZENS, win::IDC_SIZEALL,
                            win::IDC_NO, win::IDC_HAND, win::IDC_APPSTARTING})
    win::SetCursor(win::LoadCursor(nullptr, id));
  win::SetCursor(win::LoadCursor(nullptr, win::IDC_WAIT));  // made once, shown again
  win::MessageBeep(0);
  XSync(backend_->XDisplay(), False);
  XSetErrorHandler(previous);
  EXPECT_EQ(xErrors, 0);
}

TEST_F(XvfbTest, ClipboardTextTravelsAsUtf8) {
  ASSERT_TRUE(platform::ClipboardSetText("M\xfcller"));
  Child paste = Spawn({"xclip", "-selection", "clipboard", "-o"}, {}, true);
  std::string pasted;
  const auto ended = [&] {
    pollfd p{paste.out, POLLIN, 0};
    char buffer[256];
    if (poll(&p, 1, 0) <= 0) return false;
    const ssize_t n = read(paste.out, buffer, sizeof buffer);
    if (n > 0) pasted.append(buffer, size_t(n));
    return n <= 0;
  };
  EXPECT_TRUE(RunUntil(ended));
  Reap(paste);
  EXPECT_EQ(pasted, "M\xc3\xbcller");

  Child copy = Spawn({"xclip", "-selection", "clipboard", "-i", "-loops", "1"}, "Gr\xc3\xbc\xc3\x9f" "e\nM\xc3\xbcller");
  std::string text;
  EXPECT_TRUE(RunUntil([&] { return platform::ClipboardGetText(text) && text != "M\xfcller"; }));
  EXPECT_EQ(text, "Gr\xfc\xdf" "e\r\nM\xfcller");
  Reap(copy);
}

#if XVFB_TEST_VIDEO
// A clip made here (a red test pattern, 64 x 48, as motion JPEG) plays into
// the test window: the X server shows its frames in the video window's
// place. MEDIA_WRITE_FRAME names a folder for a picture of what it showed.
TEST_F(XvfbTest, VideoPlaysIntoAnXWindow) {
  ::setenv("QMK_MEDIA_AUDIO_SINK", "fakesink sync=true", 1);
  const platform::testing::TempFolder folder("xvfb_video");
  const std::string clip = folder.Path("video.avi");
  ASSERT_TRUE(mediatest::WriteClip(clip, "red", 40));

  uint32_t id = 0;
  ASSERT_EQ(media::MciOpen(clip, id), 0u);
  ASSERT_EQ(media::MciWindow(id, window_.id), 0u);
  ASSERT_EQ(media::MciPlay(id, false), 0u);
  const auto status = [&](uint32_t (*ask)(uint32_t, uint32_t&)) {
    uint32_t value = 0;
    ask(id, value);
    return value;
  };
  // The clip plays past half a second. The player's clock runs in real
  // time: on a busy machine a look may come only after the clip's end, when
  // it has stopped by itself, so the mode is taken at the same look.
  uint32_t mode = 0;
  EXPECT_TRUE(RunUntil([&] {
    mode = status(media::MciStatusMode);
    return status(media::MciStatusPosition) > 500;
  }));
  EXPECT_TRUE(mode == media::kMciModePlay || (mode == media::kMciModeStop && status(media::MciStatusPosition) >= 3900))
      << mode;
  int passes = 0;
  RunUntil([&] { return ++passes > 2; });
  win::RECT box;
  win::GetWindowRect(win::GetChildren(window_).at(0), &box);
  Display* dpy = backend_->XDisplay();
  XImage* shown = XGetImage(dpy, DefaultRootWindow(dpy), box.left, box.top, unsigned(box.right - box.left),
                            unsigned(box.bottom - box.top), AllPlanes, ZPixmap);
  ASSERT_TRUE(shown);
  const int width = shown->width, height = shown->height;
  const std::shared_ptr<win::Bitmap> picture = win::Bitmap::Create(width, height, 32);
  int red = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = uint32_t(XGetPixel(shown, x, y)) & 0xFFFFFF;
      picture->Row(y)[x] = 0xFF000000 | pixel;
      red += (pixel >> 16) > 200 && ((pixel >> 8) & 0xFF) < 60 && (pixel & 0xFF) < 60;
    }
  XDestroyImage(shown);
  EXPECT_GT(red, width * height * 9 / 10) << "the frames are red on the X server";
  if (const char* folder = std::getenv("MEDIA_WRITE_FRAME")) win::WritePng(*picture, std::string(folder) + "/video-frame-x11.png");
  EXPECT_TRUE(RunUntil([&] { return status(media::MciStatusMode) == media::kMciModeStop; }));
  EXPECT_EQ(media::MciClose(id), 0u);
  std::filesystem::remove(clip);
  ::unsetenv("QMK_MEDIA_AUDIO_SINK");
}
#endif

}  // namespace
