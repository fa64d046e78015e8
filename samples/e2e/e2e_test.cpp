// A user's whole session with the sample project on a real X server, seen
// from outside the program: qmkrun32 runs on a copy of the sample under its
// own Xvfb with a German keyboard, every action is a real input event
// (xdotool on the one X window the program shows), and what the session
// left is checked after the program ended: the table file read through the
// engine's exported interface, the printed report's text (pdftotext), the
// report written as HTML (its text, and headless Chromium's picture of it;
// the page handed to the desktop's viewer, a script that notes the file it
// gets, leaves no child of the program behind; the file of the name chosen
// is not replaced unasked when it is only proposed again), the orders' job
// written to a text file (its lines name the orders' articles),
// the main window's picture against a golden, and the program's silence on
// standard error with exit code 0. Some steps are checked on the screen as
// they happen (the print preview scrolls by a page, and by the wheel, and
// zooms by its keys under a German and an English keymap). A
// second program (qmkdde) works with the same running program over DDE and
// answers what a record window shows; the bell the program rings is heard
// as the X server's notice of it. A word typed into a remark is found by
// the full-text search once the form's button "Volltext aktualisieren" (at
// its place in the main window's golden) added the customer. The NewUser
// cases each start a session of their own for one thing a new user met
// first (a box during a move, first and last record by key, shared
// mnemonics, the marked records' view, tool buttons that follow their
// commands, a table view's cell that refuses its text, field contents
// copied to the clipboard, a replace in the record shown, print buttons of
// a table without a report, a small clip in the player's own window, a
// full-text index whose rebuild a kill cut short, refused with its fix
// until "VolltextNeuAufbauen" builds it, typing kept when the edit switch
// goes off, careless DDE clients refused, a replacement over DDE by a
// condition on the linked table while the other table's window is active,
// a linked field asked over DDE read through the record's own link,
// a command over DDE refused while a cell holds a date that is none,
// and the commands sent on while its box shows answered busy, adding no
// box of their own),
// checked the same way. The
// OwnHelp cases run the program beside its own help and follow it: F1 on
// every menu item, a procedure and a job of the user's own written as the
// topics say, the dialogs, boxes and menus the topics name, a topic's
// source lines shown as its paragraphs and the import wizard's assignment
// page with its labels whole (both against goldens). Two users
// on one copy of the sample (SharedFolder) each run the program on an Xvfb
// of their own, with settings, runtime folder (and so DDE service) of their
// own: the tools follow the user at the keys.
//
// What always holds:
//   1. The test runs only under ctest's xvfb label (QMK_XVFB_TEST=1): there a
//      missing tool fails the test, it does not skip it.
//   2. No step sleeps a fixed time: every wait polls for a state (a file,
//      the screen settling into a new picture, a line of a child) and fails
//      the test when its limit passes. Every limit, and the time a picture
//      must hold to count as settled, is written for a quiet machine and
//      stretched by the machine's load (platform/testing/patience.h).
//   3. Every step that fails stops the session there (the program is then
//      killed with its server), so a later check never passes on what an
//      earlier step failed to do.
//   4. Nothing outside the test's temporary folder is written: the sample is
//      copied, the program's settings and runtime folders are fresh. Only
//      when QMK_E2E_PICTURES names a folder do pictures of steps go there.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "engine/interface/include/zetcore.h"
#include "engine/testsupport/cursor_rows.h"
#include "platform/gdi/png.h"
#include "platform/gdi/raster.h"
#include "platform/help/hlpfile.h"
#include "platform/help/hlpwriter.h"
#if E2E_VIDEO
#include "platform/media/tests/clip.h"
#endif
#include "platform/base/sanitizers.h"
#include "platform/testing/golden.h"
#include "platform/testing/patience.h"
#include "platform/testing/temp_folder.h"

extern char** environ;

#if E2E_VIDEO && ZET_ADDRESS_SANITIZER
// The media framework keeps a block of its library for the life of the
// process once it was initialised to make a clip (as the program does).
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
// Real fonts: a channel may differ by 48 on at most 0.5% of the pixels.
constexpr int kFontTolerance = 48;
constexpr double kFontFraction = 0.005;
// The screen counts as settled once it shows one picture this long on a
// quiet machine (the sanitizer build takes its time to open a form).
constexpr milliseconds kSettled(800);
// An open pop-up's picture, lit on an item, holds this long to count as
// settled: the keys that lit it were all sent, and the program presents
// what it drew before it waits, so a pop-up drawn while the program and the
// server wait is not drawn half way.
constexpr milliseconds kPopupSettled(200);
// The program's first stable picture after its start, on a quiet machine.
constexpr milliseconds kProgramStart(60000);
// A word that no remark of the sample holds, typed into one.
constexpr const char* kTypedWord = "Lastenrad";

bool OnPath(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program started beside the test: standard output and error go to files
// (or /dev/null), the environment is the test's with `env` added.
struct Process {
  pid_t pid = -1;
  int ended = -1;  // the exit code once Running saw the end

  static Process Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                       const std::string& out = "/dev/null", const std::string& err = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    Process p;
    if (posix_spawnp(&p.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) p.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return p;
  }
  // The exit code once it ended within the limit; -1 when it did not (it
  // is then killed), -2 when it died of a signal.
  int Wait(milliseconds limit) {
    if (pid <= 0) return ended;
    const Clock::time_point end = Clock::now() + zettest::Patient(limit);
    int status = 0;
    while (pid > 0) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      if (Clock::now() > end) {
        Kill();
        return -1;
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
    return -1;
  }
  // False once it ended; its exit code is then kept for Wait.
  bool Running() {
    int status = 0;
    if (pid <= 0) return false;
    if (waitpid(pid, &status, WNOHANG) != pid) return true;
    pid = -1;
    ended = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    return false;
  }
  void Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// Runs a tool to its end (30 s at most): its exit code and standard output.
struct ToolRun {
  int code;
  std::string out;
};
ToolRun RunTool(const std::vector<std::string>& args, const fs::path& scratch) {
  const std::string out = (scratch / "tool.out").string();
  Process p = Process::Start(args, {}, out);
  const int code = p.Wait(milliseconds(30000));
  return {code, ReadFile(out)};
}

// Polls until done() holds; false when the limit (stretched by the load)
// passed first.
bool WaitFor(const std::function<bool()>& done, milliseconds limit) {
  return zettest::WaitUntil(done, limit, milliseconds(50));
}

// The fields of every record of a table of the copied sample, read through
// the engine's exported interface after the program ended: one line per
// record in record order, the fields' texts joined by "|".
std::vector<std::string> TableRows(const fs::path& file, const std::vector<const char*>& fields) {
  std::vector<std::string> rows;
  const int32_t relation = ZetRltnOpen(file.string().c_str(), "", 0, 0);
  if (relation <= 0) return rows;
  const int32_t cursor = ZetTableCreate(relation);
  rows = zettest::CursorRows(cursor, fields);
  ZetTableDelete(cursor);
  ZetRltnClose(relation);
  return rows;
}

// The words the customers' remarks are told apart by.
const char* const kRemarkWords[] = {"stets",   "vormittags", "Rabatt", "Leipzig",     "Buchhaltung",
                                    "Abholung", "Katalog",    "Skonto", "nachmittags", "Sammelrechnung"};

// Each customer's number and remark, in record order.
std::vector<std::pair<std::string, std::string>> Remarks(const fs::path& file) {
  std::vector<std::pair<std::string, std::string>> remarks;
  const int32_t relation = ZetRltnOpen(file.string().c_str(), "", 0, 0);
  if (relation <= 0) return remarks;
  const int32_t cursor = ZetTableCreate(relation);
  for (int32_t r = ZetTableFirst(cursor); r > 0; r = ZetTableMoveBy(cursor, 1)) {
    char number[32] = {};
    ZetTableGetStr(cursor, "KundenNr", number, sizeof number - 1);
    const int32_t length = ZetTableInitGetMemo(cursor, "Bemerkung");
    std::string text(size_t(std::max(length, 0)), '\0');
    if (length > 0) ZetTableGetMemoBlock(text.data(), length);
    ZetTableDoneGetMemo();
    remarks.emplace_back(number, text);
  }
  ZetTableDelete(cursor);
  ZetRltnClose(relation);
  return remarks;
}

// Two words of the customers' remarks that only one customer's remark
// holds both of, and that customer's number; an empty number when no two
// words do.
struct RemarkWords {
  std::string first, second, number;
};
RemarkWords WordsOfOneRemark(const fs::path& file) {
  const auto remarks = Remarks(file);
  const size_t n = std::size(kRemarkWords);
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 1; b < n; ++b) {
      std::vector<std::string> holding;
      for (const auto& [number, text] : remarks)
        if (text.find(kRemarkWords[a]) != std::string::npos && text.find(kRemarkWords[b]) != std::string::npos)
          holding.push_back(number);
      if (holding.size() == 1) return {kRemarkWords[a], kRemarkWords[b], holding.front()};
    }
  return {};
}

// Whether a picture holds more than one colour in a tenth of its pixels or
// more (a page with text on it, not an empty one).
bool NotBlank(const win::Bitmap& picture) {
  const uint32_t ground = picture.Get(0, 0);
  int64_t other = 0;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) other += (picture.Get(x, y) & 0xFFFFFF) != (ground & 0xFFFFFF);
  return other * 1000 >= int64_t(picture.Width()) * picture.Height();
}

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
    // Under the xvfb label the tools belong to the test (scripts/test installs them).
    for (const char* tool : {"Xvfb", "xdotool", "setxkbmap", "pdftotext", "chromium"})
      ASSERT_TRUE(OnPath(tool)) << tool << " is missing (scripts/test installs it)";
    dir_ = platform::testing::MakeTempFolder("qmk-e2e");
    user_ = dir_;
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "run");
    fs::copy(ZET_SAMPLE_DIR, dir_ / "sample", fs::copy_options::recursive);
    StartServer();
  }

  void TearDown() override {
    program_.Kill();
    if (display_) XCloseDisplay(display_);
    server_.Kill();
    if (!HasFailure() && !dir_.empty()) fs::remove_all(dir_);
  }

  void StartServer() {
    // Xvfb picks a free display number and writes it to our pipe.
    int numberPipe[2];
    ASSERT_EQ(pipe(numberPipe), 0);
    server_ = Process::Start({"Xvfb", "-displayfd", std::to_string(numberPipe[1]), "-screen", "0",
                              std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24",
                              "-nolisten", "tcp", "-noreset"});
    close(numberPipe[1]);
    ASSERT_GT(server_.pid, 0);
    std::string number;
    char c;
    while (read(numberPipe[0], &c, 1) == 1 && c != '\n') number += c;
    close(numberPipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    displayName_ = ":" + number;
    setenv("DISPLAY", displayName_.c_str(), 1);
    ASSERT_EQ(RunTool({"setxkbmap", "-display", displayName_, "de"}, dir_).code, 0);
    display_ = XOpenDisplay(displayName_.c_str());
    ASSERT_TRUE(display_);
    // The server tells us of every bell a client rings.
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    ASSERT_TRUE(XkbQueryExtension(display_, &opcode, &xkbEvent_, &error, &major, &minor));
    ASSERT_TRUE(XkbSelectEvents(display_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask));
    XSync(display_, False);
  }

  // The bells rung on the server so far.
  int Bells() {
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == xkbEvent_ && reinterpret_cast<XkbEvent&>(event).any.xkb_type == XkbBellNotify) ++bells_;
    }
    return bells_;
  }

  // qmkrun32 on the copied project, with fresh settings and runtime folders
  // (the user's: user_ holds them); program names the program file (the
  // built one by default).
  void StartProgram(const std::string& program = QMKRUN32_PATH) {
    errors_ = (user_ / "qmkrun32.err").string();
    // The desktop's viewer is a script that notes the file it was given.
    const fs::path viewer = user_ / "viewer.sh";
    std::ofstream(viewer) << "#!/bin/sh\necho \"$1\" > " << Viewed().string() << ".part && mv "
                          << Viewed().string() << ".part " << Viewed().string() << "\n";
    fs::permissions(viewer, fs::perms::owner_all);
    program_ = Process::Start({program, Project()},
                              {"XDG_CONFIG_HOME=" + (user_ / "home").string(),
                               "XDG_RUNTIME_DIR=" + (user_ / "run").string(), "QMK_OPEN_COMMAND=" + viewer.string()},
                              "/dev/null", errors_);
    ASSERT_GT(program_.pid, 0);
  }

  std::string Project() const { return (dir_ / "sample" / "Bestellungen.QPJ").string(); }
  fs::path Viewed() const { return user_ / "viewed.txt"; }
  // The program's child processes, running or ended and not yet reaped.
  std::string Children() const {
    std::string all;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(program_.pid) + "/task"))
      all += ReadFile(task.path() / "children");
    return all;
  }

  // The root window's pixels as the program shows them.
  std::shared_ptr<win::Bitmap> Screen() {
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), 0, 0, kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
    if (!image) return nullptr;
    auto shot = win::Bitmap::Create(kScreenWidth, kScreenHeight, 32);
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) shot->Set(x, y, uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return shot;
  }
  static bool Same(const win::Bitmap& a, const win::Bitmap& b) {
    for (int y = 0; y < a.Height(); ++y)
      if (std::memcmp(a.Row(y), b.Row(y), size_t(a.Width()) * 4) != 0) return false;
    return true;
  }
  // Whether every thread of the process waits (none runs or is ready to):
  // a process with work left, even one the scheduler keeps waiting, is not.
  static bool Waiting(pid_t pid) {
    if (pid <= 0) return true;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      const std::string stat = ReadFile(task.path() / "stat");
      // The state follows the name, which ends with the last ')'.
      const size_t close = stat.rfind(')');
      if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'R') return false;
    }
    return true;
  }
  // Waits until the screen differs from `before` (null: any picture) and
  // then shows the same picture for kSettled, with the program and the
  // server waiting for events at its end; the picture it settled on. On a
  // busy machine a picture half way (a box gone, the dialog under it not
  // yet painted) may stand still for a while, but not with the program
  // still at work.
  // The picture must hold for `hold` (kSettled unless told).
  std::shared_ptr<win::Bitmap> Settle(const std::shared_ptr<win::Bitmap>& before, milliseconds limit = milliseconds(20000),
                                      milliseconds hold = kSettled) {
    std::shared_ptr<win::Bitmap> last, stable;
    Clock::time_point since = Clock::now();
    const milliseconds settled = zettest::Patient(hold);
    WaitFor(
        [&] {
          // Looked at before the picture is taken, which wakes the server.
          const bool waiting = Waiting(program_.pid) && Waiting(server_.pid);
          auto now = Screen();
          if (!now) return false;
          if (before && Same(*now, *before)) {
            since = Clock::now();
            return false;
          }
          if (!last || !Same(*now, *last)) {
            last = now;
            since = Clock::now();
            return false;
          }
          if (Clock::now() - since < settled || !waiting) return false;
          stable = now;
          return true;
        },
        limit);
    return stable;
  }

  // One user action: the keys (xdotool key names), then the screen settles
  // into a new picture.
  void Keys(const std::vector<std::string>& keys, const char* what) {
    const auto before = Screen();
    std::vector<std::string> args{"xdotool", "key", "--delay", "60"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_EQ(RunTool(args, dir_).code, 0) << what;
    ASSERT_TRUE(Settle(before)) << what << ": the screen did not change; it shows " << Keep("failed.png");
    ASSERT_TRUE(program_.Running()) << what << ": the program ended";
  }
  // The screen as a PNG in the test's folder (kept when the test fails).
  std::string Keep(const char* name) {
    const std::string path = (dir_ / name).string();
    const auto shot = Screen();
    return shot && win::WritePng(*shot, path) ? path : "nothing";
  }
  // The screen as a PNG in the folder QMK_E2E_PICTURES names, when it
  // names one: a picture of a step to look at, however the test ends.
  void Picture(const char* name) {
    const char* folder = std::getenv("QMK_E2E_PICTURES");
    if (!folder || !*folder) return;
    if (const auto shot = Screen()) win::WritePng(*shot, (fs::path(folder) / name).string());
  }
  // "Suchen > Volltext..." with the words: the one record found is marked
  // and shown alone, and it is the customer numbered number; then all
  // records again, without marks.
  void FindByFullText(const std::vector<std::string>& words, const std::string& number) {
    ASSERT_NO_FATAL_FAILURE(Keys({"alt+s", "v", "Tab"}, "Suchen, Volltext: to the first word"));
    for (size_t i = 0; i < words.size(); ++i) {
      if (i > 0) {
        ASSERT_NO_FATAL_FAILURE(Keys({"Tab"}, "to the next word"));
      }
      ASSERT_NO_FATAL_FAILURE(Type(words[i], "a word to look for"));
    }
    ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "search"));
    ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "Ja: only the record found"));
    EXPECT_EQ(Dde("Kunden", {"request", "KundenNr"}).out, "request KundenNr: " + number + "\n")
        << "the record found by " << ::testing::PrintToString(words);
    ASSERT_NO_FATAL_FAILURE(Keys({"alt+k", "l"}, "Markierung, Alle Datensätze"));
    ASSERT_NO_FATAL_FAILURE(Keys({"alt+k", "f", "Return"}, "Markierung, Alle Markierungen entfernen: OK"));
  }
  // A click of the left button at (x, y); the pointer goes back to the
  // corner.
  void Click(int x, int y, const char* what) {
    const auto before = Screen();
    ASSERT_EQ(RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1", "mousemove",
                       "1023", "767"},
                      dir_)
                  .code,
              0)
        << what;
    ASSERT_TRUE(Settle(before)) << what << ": the screen did not change; it shows " << Keep("failed.png");
    ASSERT_TRUE(program_.Running()) << what << ": the program ended";
  }
  void Type(const std::string& text, const char* what) {
    const auto before = Screen();
    ASSERT_EQ(RunTool({"xdotool", "type", "--delay", "60", text}, dir_).code, 0) << what;
    ASSERT_TRUE(Settle(before)) << what << ": the screen did not change; it shows " << Keep("failed.png");
  }

  // Whether `after` is `before` scrolled up by one to eight pixels: most
  // rows that show something (more than one colour) are a row of `before`
  // that many pixels lower.
  static bool NudgedDown(const win::Bitmap& before, const win::Bitmap& after) {
    const size_t bytes = size_t(after.Width()) * 4;
    const auto plain = [&](int y) {
      const uint32_t* row = after.Row(y);
      return std::all_of(row, row + after.Width(), [&](uint32_t p) { return p == row[0]; });
    };
    for (int shift = 1; shift <= 8; ++shift) {
      int shown = 0, moved = 0;
      for (int y = 0; y + shift < after.Height(); ++y) {
        if (plain(y)) continue;
        ++shown;
        if (std::memcmp(after.Row(y), before.Row(y + shift), bytes) == 0) ++moved;
      }
      if (shown > 0 && 2 * moved > shown) return true;
    }
    return false;
  }

  // qmkdde against the running program: its output lines.
  ToolRun Dde(const std::string& topic, const std::vector<std::string>& actions) {
    std::vector<std::string> args{QMKDDE_PATH, "QMKRUN32", topic};
    args.insert(args.end(), actions.begin(), actions.end());
    const std::string out = (dir_ / "qmkdde.out").string();
    Process p = Process::Start(args, {"XDG_RUNTIME_DIR=" + (user_ / "run").string()}, out);
    const int code = p.Wait(milliseconds(40000));
    return {code, ReadFile(out)};
  }

  fs::path dir_;
  // The folder of the user at the keys: the program's settings ("home"),
  // its runtime folder ("run", where its DDE service is found) and its
  // standard error. The test's folder unless a test seats a second user.
  fs::path user_;
  std::string displayName_, errors_;
  Display* display_ = nullptr;
  int xkbEvent_ = 0, bells_ = 0;
  Process server_, program_;
};

TEST_F(Session, AUsersSessionWithTheSampleProject) {
  const fs::path sample = dir_ / "sample";
  const std::vector<const char*> fields{"Name", "Kundenart"};
  const std::vector<std::string> before = TableRows(sample / "KUNDEN.DAT", fields);
  ASSERT_GE(before.size(), 3u);
  const RemarkWords remark = WordsOfOneRemark(sample / "KUNDEN.DAT");
  ASSERT_FALSE(remark.number.empty()) << "no two words of the remarks name one customer";

  const auto blank = Screen();
  ASSERT_TRUE(blank);
  StartProgram();
  ASSERT_TRUE(Settle(blank, kProgramStart)) << "no stable picture of the program";
  // The pointer rests in the corner, where it hides nothing and the keys
  // go to the program's window.
  ASSERT_EQ(RunTool({"xdotool", "mousemove", "1023", "767"}, dir_).code, 0);
  const auto main = Settle(nullptr);
  ASSERT_TRUE(main);
  EXPECT_TRUE(zettest::MatchesGolden(*main, std::string(ZET_E2E_DIR) + "/goldens/main_window.png", kFontTolerance,
                                     kFontFraction))
      << "the main window with its menu and tool bar";

  // The customers' record form opened by itself at start, filling the
  // frame. A letter typed while it only shows its record rings the bell and
  // changes nothing.
  {
    const int rung = Bells();
    ASSERT_EQ(RunTool({"xdotool", "type", "--delay", "60", "x"}, dir_).code, 0);
    EXPECT_TRUE(WaitFor([&] { return Bells() > rung; }, milliseconds(10000))) << "no bell for a typed letter";
    const auto after = Settle(nullptr);
    ASSERT_TRUE(after);
    EXPECT_TRUE(Same(*after, *main)) << "the typed letter changed the screen: " << Keep("typed.png");
  }
  // The next record; a new name and kind, saved by going back a record.
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next"}, "Gehe zu, Nächster Datensatz"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+adiaeresis", "Tab"}, "Ansicht, Datensätze ändern; to the name"));
  ASSERT_NO_FATAL_FAILURE(Type("Testmann", "a new name"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab"}, "to the kind"));
  // The list opens on the kind shown ("Privat"); the next entry is "Firma".
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+Down", "Down", "Return"}, "the kind Firma from the list"));
  // A word typed into the remark, which the full-text index does not know
  // until the form's button "Volltext aktualisieren" adds the customer.
  ASSERT_NO_FATAL_FAILURE(Click(600, 300, "below the remark's text: its end"));
  ASSERT_NO_FATAL_FAILURE(Type(std::string(" ") + kTypedWord, "a new word in the remark"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Prior"}, "Gehe zu, Vorheriger Datensatz"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next"}, "back to the customer changed"));
  ASSERT_NO_FATAL_FAILURE(Click(358, 583, "the button Volltext aktualisieren"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Prior"}, "Gehe zu, Vorheriger Datensatz"));

  // The table view of the form, back to the form; a customer found by the
  // name index; two records marked.
  ASSERT_NO_FATAL_FAILURE(Keys({"F11"}, "Ansicht, Weiterblättern: the table view"));
  ASSERT_NO_FATAL_FAILURE(Keys({"shift+F11"}, "Ansicht, Zurückblättern: the form"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+s", "Down", "Down", "Return"}, "Suchen, Nach NAME"));
  ASSERT_NO_FATAL_FAILURE(Type("Weber", "the name to look for"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "search"));
  EXPECT_EQ(Dde("Kunden", {"request", "Name"}).out, "request Name: Weber\n") << "the record found";

  // The customer whose remark took the new word is found by it; a customer
  // found by two words of the remark through the full-text index.
  ASSERT_NO_FATAL_FAILURE(FindByFullText({kTypedWord}, "2"));
  ASSERT_NO_FATAL_FAILURE(FindByFullText({remark.first, remark.second}, remark.number));

  ASSERT_NO_FATAL_FAILURE(Keys({"F8"}, "Markierung setzen"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next", "F8"}, "the next record marked"));

  // The report in the preview: Page Down shows the next part of the page
  // (not the same part moved by a pixel or two), a wheel notch over the
  // page scrolls it back up, Esc ends the preview.
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+r", "Return"}, "Drucken, Kundenliste"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "Vorschau: the first page"));
  {
    const auto top = Screen();
    ASSERT_NO_FATAL_FAILURE(Keys({"Next"}, "Page Down in the preview"));
    EXPECT_FALSE(NudgedDown(*top, *Screen())) << "Page Down moved the page by a pixel or two: " << Keep("pgdn.png");
    const auto before = Screen();
    ASSERT_EQ(RunTool({"xdotool", "mousemove", "512", "400", "click", "4", "mousemove", "1023", "767"}, dir_).code, 0);
    ASSERT_TRUE(Settle(before)) << "the wheel did not scroll the preview; it shows " << Keep("failed.png");
  }
  // The zoom keys go one step each, "+" back to the picture before "-".
  // With an English keymap on the server (what a server that reset after
  // the German keymap was set gives the program) "+" is Shift and the =
  // key; pressed or typed, it zooms all the same.
  {
    ASSERT_NO_FATAL_FAILURE(Keys({"minus"}, "Ansicht, Kleiner"));
    ASSERT_NO_FATAL_FAILURE(Keys({"plus"}, "Ansicht, Größer"));
    const auto fitted = Screen();
    ASSERT_EQ(RunTool({"setxkbmap", "-display", displayName_, "us"}, dir_).code, 0);
    ASSERT_NO_FATAL_FAILURE(Keys({"minus"}, "Kleiner, English keymap"));
    ASSERT_NO_FATAL_FAILURE(Keys({"plus"}, "Größer, English keymap"));
    EXPECT_TRUE(Same(*Screen(), *fitted)) << "+ did not go back one step: " << Keep("plus.png");
    ASSERT_NO_FATAL_FAILURE(Keys({"minus"}, "Kleiner again, English keymap"));
    ASSERT_NO_FATAL_FAILURE(Type("+", "Größer typed, English keymap"));
    EXPECT_TRUE(Same(*Screen(), *fitted)) << "a typed + did not go back one step: " << Keep("typed-plus.png");
    ASSERT_EQ(RunTool({"setxkbmap", "-display", displayName_, "de"}, dir_).code, 0);
  }
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "Vorschau beenden"));

  // The report to a PDF file (the PDF printer's data), then as web pages.
  const fs::path pdf = dir_ / "Kundenliste.pdf", html = dir_ / "Kundenliste.htm";
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+r", "Return"}, "Drucken, Kundenliste"));
  // "D&atei" shares its letter with "&Abbrechen": Alt+A only takes the
  // keyboard to it, Space chooses it.
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+a", "space", "Tab"}, "Datei: to its name"));
  ASSERT_NO_FATAL_FAILURE(Type(pdf.string(), "the PDF file's name"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+k", "Return"}, "Druckerdaten: print"));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(pdf) && fs::file_size(pdf) > 0; }, milliseconds(30000))) << pdf;
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+r", "Return"}, "Drucken, Kundenliste again"));
  // Datei is still the choice, and the keyboard is on it.
  ASSERT_NO_FATAL_FAILURE(Keys({"Tab", "ctrl+a"}, "Datei: its name chosen"));
  ASSERT_NO_FATAL_FAILURE(Type(html.string(), "the web page's name"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+f", "Return"}, "WWW-Format: print"));
  const fs::path page = dir_ / "Kundenliste1.htm";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(page) && fs::file_size(page) > 0; }, milliseconds(30000))) << page;
  // Ja: the viewer gets the first page, and once it is done the program
  // has no child left (none ended and unreaped). The name chosen holds the
  // first page as well.
  ASSERT_NO_FATAL_FAILURE(Keys({"j"}, "the page is shown now"));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(Viewed()); }, milliseconds(20000))) << "the viewer was not started";
  EXPECT_EQ(ReadFile(Viewed()), page.string() + "\n");
  EXPECT_TRUE(WaitFor([&] { return Children().empty(); }, milliseconds(5000))) << "children: " << Children();
  EXPECT_TRUE(fs::exists(html) && ReadFile(html) == ReadFile(page)) << html << " does not hold the first page";
  // The same report again on the name proposed: OK asks before the file is
  // replaced, and No leaves it as it was.
  const auto written = fs::last_write_time(page);
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+r", "Return"}, "Drucken, Kundenliste once more"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "OK on the proposed name: the question"));
  ASSERT_NO_FATAL_FAILURE(Keys({"n"}, "Nein: back in the dialog"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the dialog cancelled"));
  EXPECT_EQ(fs::last_write_time(page), written);

  // The orders' job, through the orders' form, to a text file.
  const fs::path job = dir_ / "Bestellliste.txt";
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+d", "Down", "Down", "Return"}, "Datei, Bestellungen"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+r", "Down", "Return"}, "Drucken, Bestellliste"));
  // Datei is still the choice, and the keyboard is on it.
  ASSERT_NO_FATAL_FAILURE(Keys({"Tab", "ctrl+a"}, "Datei: its name chosen"));
  ASSERT_NO_FATAL_FAILURE(Type(job.string(), "the job's file"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+w", "Return"}, "Windows-Text: run"));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(job) && fs::file_size(job) > 0; }, milliseconds(30000))) << job;
  // Its lines name each order's article as the forms do, in the 30 places
  // after number, date and customer (not the number its link field holds).
  {
    const std::vector<std::string> names = TableRows(sample / "ARTIKEL.DAT", {"Bezeichnung"});
    const auto articlesNamed = [&] {
      std::istringstream lines(ReadFile(job));
      std::string line;
      std::getline(lines, line);  // the heading
      int named = 0;
      for (; named < 5 && std::getline(lines, line); ++named) {
        std::string article = line.substr(std::min<size_t>(25, line.size()), 30);
        article.erase(article.find_last_not_of(' ') + 1);
        if (std::find(names.begin(), names.end(), article) == names.end()) return false;
      }
      return named == 5;
    };
    EXPECT_TRUE(WaitFor(articlesNamed, milliseconds(30000))) << ReadFile(job).substr(0, 400);
  }

  // Another program drives the same session over DDE: a macro executed in
  // the customers' window opens the articles' form, whose window answers a
  // field of its record and advises when the record changes.
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+d", "Return"}, "Datei, Kunden"));
  {
    // A bracketed command, as DDE clients send them.
    const ToolRun opened = Dde("Kunden", {"execute", "[ActivateForm(\"ARTIKEL.Artikel\")]"});
    EXPECT_EQ(opened.code, 0);
    EXPECT_EQ(opened.out, "execute: ack\n");
  }
  const std::vector<std::string> articles = TableRows(sample / "ARTIKEL.DAT", {"Bezeichnung"});
  ASSERT_GE(articles.size(), 2u);
  {
    const ToolRun asked = Dde("Artikel", {"request", "Bezeichnung"});
    EXPECT_EQ(asked.out, "request Bezeichnung: " + articles[0] + "\n");
  }
  {
    const std::string out = (dir_ / "advise.out").string();
    Process advise = Process::Start({QMKDDE_PATH, "QMKRUN32", "Artikel", "advise", "Bezeichnung", "wait", "1"},
                                    {"XDG_RUNTIME_DIR=" + (dir_ / "run").string()}, out);
    ASSERT_TRUE(WaitFor([&] { return ReadFile(out).find("advise Bezeichnung: ack") != std::string::npos; },
                        milliseconds(20000)))
        << ReadFile(out);
    ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next"}, "the next article"));
    EXPECT_EQ(advise.Wait(milliseconds(20000)), 0);
    EXPECT_EQ(ReadFile(out), "advise Bezeichnung: ack\ndata Bezeichnung: " + articles[1] + "\nwait: 1\n");
  }

  // Datei, Beenden: the program ends.
  ASSERT_EQ(RunTool({"xdotool", "key", "--delay", "60", "alt+d", "Up", "Return"}, dir_).code, 0);
  ASSERT_TRUE(WaitFor([&] { return !program_.Running(); }, milliseconds(20000)))
      << "the program did not end; it shows " << Keep("quit.png");
  EXPECT_EQ(program_.Wait(milliseconds(1000)), 0);
  EXPECT_EQ(ReadFile(errors_), "") << "the session wrote to standard error (an error box?)";

  // The report: its group headings and its totals (counts, so without
  // decimals).
  const ToolRun text = RunTool({"pdftotext", "-layout", pdf.string(), "-"}, dir_);
  ASSERT_EQ(text.code, 0);
  for (const char* line : {"Kundenliste", "Ort:\\s+Berlin", "Ort:\\s+M\xC3\xBCnchen", "Kunden im Ort:\\s+14(?![,\\d])",
                           "Kunden insgesamt:\\s+150(?![,\\d])"})
    EXPECT_TRUE(std::regex_search(text.out, std::regex(line))) << line << " in\n" << text.out.substr(0, 600);

  // The web page: the customers' names, and Chromium draws it.
  std::string web;
  for (int n = 1; fs::exists(dir_ / ("Kundenliste" + std::to_string(n) + ".htm")); ++n)
    web += ReadFile(dir_ / ("Kundenliste" + std::to_string(n) + ".htm"));
  for (const char* name : {"Testmann", "Schmidt", "Fischer"}) EXPECT_NE(web.find(name), std::string::npos) << name;
  const fs::path drawn = dir_ / "page.png";
  const ToolRun chromium = RunTool({"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                    "--user-data-dir=" + (dir_ / "chromium").string(), "--window-size=1024,768",
                                    "--screenshot=" + drawn.string(), "file://" + page.string()},
                                   dir_);
  EXPECT_EQ(chromium.code, 0);
  const auto picture = win::ReadPng(drawn.string());
  ASSERT_TRUE(picture) << "no picture of the page";
  EXPECT_TRUE(NotBlank(*picture)) << "Chromium drew an empty page";

  // The job's list of orders.
  const std::string orders = ReadFile(job);
  EXPECT_NE(orders.find("Bestellungen"), std::string::npos) << orders.substr(0, 500);
  EXPECT_GE(std::count(orders.begin(), orders.end(), '\n'), 800) << "a line per order";

  std::vector<std::string> after = TableRows(sample / "KUNDEN.DAT", fields);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[1], "Testmann|Firma") << "was " << before[1];
  after[1] = before[1];
  EXPECT_EQ(after, before) << "only the second customer changed";
}

// Help in the real program: the program file linked into the test's folder
// with a help file of our own writer beside it, as a program finds its
// "<name>.HLP". F1 in the expression editor (its help context 21001) shows
// that topic in the help window; a click on a jump shows the jump's topic
// and Alt+Z ("Zurück") the one before; the editor's "?" finds the selected
// function by its keyword; at the program's end the window closes.
TEST_F(Session, HelpFromTheExpressionEditor) {
  using R = help::writer::WriteRun;
  std::vector<help::writer::WriteTopic> topics(4);
  topics[0] = {"INHALT", "Inhalt", {{R::Text("Inhalt der Hilfe", 1)}}, {}, 0};
  topics[1] = {"FORMEL", "Formel-Assistent",
               {{R::Text("Der Formel-Assistent", 1)}, {R::Jump("Funktionen", "FUNKTIONEN"), R::Text(" der Formeln.")}},
               {},
               21001};
  topics[2] = {"FUNKTIONEN", "Funktionen", {{R::Text("Die Funktionen der Formeln.")}}, {"Funktionen"}, 0};
  topics[3] = {"ABS", "Abs", {{R::Text("Abs", 1)}, {R::Text("Der Betrag einer Zahl.")}}, {"Abs"}, 0};
  help::writer::WriteOptions options;
  options.phrases = {"Formel", "Funktionen"};
  const auto bytes = help::writer::WriteHelpFile(topics, options);
  const fs::path program = dir_ / "qmkrun32";
  fs::create_hard_link(QMKRUN32_PATH, program);
  std::ofstream(dir_ / "qmkrun32.HLP", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

  const auto blank = Screen();
  StartProgram(program.string());
  ASSERT_TRUE(Settle(blank, kProgramStart)) << "no stable picture of the program";
  ASSERT_EQ(RunTool({"xdotool", "mousemove", "1023", "767"}, dir_).code, 0);
  // The help window with its caption, once it shows.
  const auto helpWindow = [&](const std::string& topic) {
    std::string id;
    WaitFor(
        [&] {
          const ToolRun found = RunTool({"xdotool", "search", "--name", "^Testhilfe - " + topic + "$"}, dir_);
          if (found.code == 0) id = found.out.substr(0, found.out.find('\n'));
          return !id.empty();
        },
        milliseconds(20000));
    return id;
  };
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+s", "e"}, "Suchen, Suchen und Ersetzen"));
  // "F&ormel" shares its letter with "&Ok": Alt+O takes the keyboard to it.
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+o", "space"}, "Formel: the expression editor"));
  ASSERT_NO_FATAL_FAILURE(Keys({"F1"}, "F1 in the expression editor"));
  const std::string window = helpWindow("Formel-Assistent");
  ASSERT_FALSE(window.empty()) << "no help window on the editor's topic; the screen shows " << Keep("f1.png");
  const auto shot = Settle(nullptr);
  ASSERT_TRUE(shot);
  if (const char* keep = std::getenv("QMK_HELP_SHOT")) win::WritePng(*shot, keep);

  // The jump, drawn in green inside the help window.
  std::map<std::string, int> geometry;
  for (std::istringstream lines(RunTool({"xdotool", "getwindowgeometry", "--shell", window}, dir_).out);;) {
    std::string line;
    if (!std::getline(lines, line)) break;
    if (const size_t eq = line.find('='); eq != std::string::npos)
      geometry[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  }
  int jumpX = -1, jumpY = -1;
  for (int y = geometry["Y"]; y < geometry["Y"] + geometry["HEIGHT"] && jumpX < 0; ++y)
    for (int x = geometry["X"]; x < geometry["X"] + geometry["WIDTH"] && y < kScreenHeight && x < kScreenWidth; ++x)
      if ((shot->Get(x, y) & 0xFFFFFF) == 0x008000) {
        jumpX = x + 2;
        jumpY = y + 2;
        break;
      }
  ASSERT_GE(jumpX, 0) << "no jump drawn in the help window: " << Keep("nojump.png");
  ASSERT_NO_FATAL_FAILURE(Click(jumpX, jumpY, "the jump to the functions"));
  EXPECT_FALSE(helpWindow("Funktionen").empty()) << "the jump; the screen shows " << Keep("jump.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+z"}, "Zur\xC3\xBC" "ck"));
  EXPECT_FALSE(helpWindow("Formel-Assistent").empty()) << "back; the screen shows " << Keep("back.png");

  // Esc closes the help window and the editor is active again: the
  // functions' list, then "?" behind "<< Funktion einfügen".
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the help window closed"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+f", "Home", "Tab", "Tab", "space"}, "? on the first function"));
  EXPECT_FALSE(helpWindow("Abs").empty()) << "the keyword search; the screen shows " << Keep("key.png");
  if (const char* keep = std::getenv("QMK_HELP_SHOT")) win::WritePng(*Screen(), std::string(keep) + ".abs.png");

  // A click on the editor's caption, which shows left of the help window's
  // (a strip of it, lower by the editor's offset), gives the editor the keys;
  // the help window stays open.
  const auto now = Screen();
  ASSERT_TRUE(now);
  int captionX = -1, captionY = -1;
  for (int y = 0; y < kScreenHeight && captionX < 0; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if ((now->Get(x, y) & 0xFFFFFF) == 0x000080) {
        captionX = x;
        captionY = y;
        break;
      }
  ASSERT_GE(captionX, 0) << "no active caption: " << Keep("caption.png");
  ASSERT_NO_FATAL_FAILURE(Click(captionX - 8, captionY + 26, "the editor's caption"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the editor cancelled"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "Suchen und Ersetzen cancelled"));
  // The main window has the keys again (the help window, open, behind it);
  // Datei, Beenden: the program closes the help window and ends.
  ASSERT_EQ(RunTool({"xdotool", "search", "--name", "^Bestellungen - \\[Kunden\\]$"}, dir_).code, 0)
      << "the main window is not active: " << Keep("main.png");
  ASSERT_EQ(RunTool({"xdotool", "key", "--delay", "60", "alt+d", "Up", "Return"}, dir_).code, 0);
  ASSERT_TRUE(WaitFor([&] { return !program_.Running(); }, milliseconds(20000)))
      << "the program did not end; it shows " << Keep("quit.png");
  EXPECT_EQ(program_.Wait(milliseconds(1000)), 0);
  EXPECT_EQ(ReadFile(errors_), "");
}

// What a new user meets first, each on a fresh session: the defects a
// whole session of the sample found, shown with real keys and clicks.
class NewUser : public Session {
 protected:
  // The program started and settled, the pointer in the corner.
  void Start() {
    const auto blank = Screen();
    ASSERT_TRUE(blank);
    StartProgram();
    ASSERT_TRUE(Settle(blank, kProgramStart)) << "no stable picture of the program";
    ASSERT_EQ(RunTool({"xdotool", "mousemove", "1023", "767"}, dir_).code, 0);
    ASSERT_TRUE(Settle(nullptr));
  }
  // Whether a window of the program is named `caption` (the X window takes
  // the caption of the active window).
  bool Shows(const std::string& caption) {
    return WaitFor([&] { return RunTool({"xdotool", "search", "--name", "^" + caption + "$"}, dir_).code == 0; },
                   milliseconds(10000));
  }
  std::string CustomerShown() { return Dde("Kunden", {"request", "KundenNr"}).out; }
  // The program started; then, on the customer shown (qmkdde's answer for
  // its number into customer), "Bearbeiten > Neue verknüpfte Datensätze
  // eingeben" runs the orders' linked entry, and the new order's quantity
  // is 7.
  void StartALinkedOrder(std::string& customer) {
    ASSERT_NO_FATAL_FAILURE(Start());
    customer = CustomerShown();
    ASSERT_EQ(customer.rfind("request KundenNr: ", 0), 0u) << customer;
    ASSERT_NO_FATAL_FAILURE(Keys({"alt+b", "g"}, "Bearbeiten, Neue verkn\xC3\xBCpfte Datens\xC3\xA4tze eingeben"));
    ASSERT_TRUE(Shows("Bestellungen - \\[Bestellungen\\]")) << Keep("no-entry.png");
    ASSERT_NO_FATAL_FAILURE(Keys({"Tab", "Tab", "Tab"}, "to the new order's Menge"));
    ASSERT_NO_FATAL_FAILURE(Type("7", "the quantity"));
    Picture("linked-entry.png");
  }
  // The screen's box of the window with the caption (x, y, width, height);
  // the whole screen when its geometry cannot be had.
  std::array<int, 4> WindowBox(const std::string& caption) {
    const ToolRun found = RunTool({"xdotool", "search", "--name", "^" + caption + "$"}, dir_);
    std::map<std::string, int> g;
    std::istringstream lines(
        RunTool({"xdotool", "getwindowgeometry", "--shell", found.out.substr(0, found.out.find('\n'))}, dir_).out);
    for (std::string line; std::getline(lines, line);)
      if (const size_t eq = line.find('='); eq != std::string::npos) g[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    if (!g.count("WIDTH") || g["WIDTH"] <= 0) return {0, 0, kScreenWidth, kScreenHeight};
    return {g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]};
  }
  // A strip of the active box, width by height, from (left, top) off the
  // corner of its caption (the first pixel on the screen in the active
  // caption's colour), cut at the screen's edges; null without an active
  // caption.
  static std::shared_ptr<win::Bitmap> BoxStrip(const win::Bitmap& shot, int left, int top, int width, int height) {
    for (int cy = 0; cy < kScreenHeight; ++cy)
      for (int cx = 0; cx < kScreenWidth; ++cx) {
        if ((shot.Get(cx, cy) & 0xFFFFFF) != 0x000080) continue;
        auto strip = std::make_shared<win::Bitmap>(width, height, false);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x)
            strip->Set(x, y, shot.Get(std::min(cx + left + x, kScreenWidth - 1), std::min(cy + top + y, kScreenHeight - 1)));
        return strip;
      }
    return nullptr;
  }
  // Whether the glyph of the tool button centred at (x, 54) is drawn in
  // black, as an enabled one is (a grey one has only shadow and face).
  bool ToolGlyphBlack(int x) {
    const auto shot = Screen();
    for (int y = 46; shot && y < 62; ++y)
      for (int dx = -8; dx < 8; ++dx)
        if ((shot->Get(x + dx, y) & 0xFFFFFF) == 0) return true;
    return false;
  }
};

// The sample's full-text index rebuilt through the exported interface by a
// process that is killed (SIGKILL) part-way, once the build has read its
// first records.
void KillFullTextRebuildPartWay(const fs::path& sample) {
  // Rights to append, write, delete and keep the indexes.
  constexpr uint32_t kAllRights = 15;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int32_t customers = ZetRltnOpen((sample / "KUNDEN.DAT").string().c_str(), "", 0, kAllRights);
    const int32_t words = ZetRltnOpen((sample / "WORTE.DAT").string().c_str(), "", 0, kAllRights);
    if (customers <= 0 || words <= 0) _exit(3);
    ZetFullTextIndexRequest request{};
    request.relationField = "Volltext";
    request.indexRelation = "WORTE";
    request.fieldNames = "Bemerkung\0";
    ZetRltnCreateFullTextIndex(customers, &request, [](int32_t done, int32_t) -> int32_t {
      if (done > 0) raise(SIGKILL);
      return 0;
    });
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the build was not killed: " << status;
}

// A full-text index whose rebuild was killed part-way: "Suchen > Volltext..."
// is refused with a box that names the fix, never "nothing found"; "Module
// > VolltextNeuAufbauen" builds the index, and the search finds the
// customer again.
TEST_F(NewUser, AFullTextIndexCutShortIsRefusedWithItsFixUntilItIsBuilt) {
  const fs::path sample = dir_ / "sample";
  const RemarkWords remark = WordsOfOneRemark(sample / "KUNDEN.DAT");
  ASSERT_FALSE(remark.number.empty()) << "no two words of the remarks name one customer";
  ASSERT_NO_FATAL_FAILURE(KillFullTextRebuildPartWay(sample));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+s", "v", "Tab"}, "Suchen, Volltext: to the first word"));
  ASSERT_NO_FATAL_FAILURE(Type(remark.first, "a word to look for"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "search"));
  ASSERT_TRUE(Shows("Suchen")) << Keep("no-box.png");
  const auto shot = Settle(nullptr);
  ASSERT_TRUE(shot);
  // The box's second line, which names the fix (the first names the
  // relation table in the test's folder), with the foot of the warning
  // sign.
  const auto line = BoxStrip(*shot, 0, 46, 405, 24);
  ASSERT_TRUE(line) << "no box: " << Keep("no-box.png");
  EXPECT_TRUE(zettest::MatchesGolden(*line, std::string(ZET_E2E_DIR) + "/goldens/fulltext_to_build.png",
                                     kFontTolerance, kFontFraction))
      << "the box that names the fix \"Volltextindex neu aufbauen\": " << Keep("box.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "OK in the box"));
  // The build changes nothing on the screen: the menu is seen open first.
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+m", "Down", "Down", "Down", "Down"}, "Module, to VolltextNeuAufbauen"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "VolltextNeuAufbauen"));
  ASSERT_NO_FATAL_FAILURE(FindByFullText({remark.first, remark.second}, remark.number));
  EXPECT_EQ(ReadFile(errors_), "");
}

// A wrong value in an embedded row: the box that says so is drawn, with its
// caption, whether a move (Ctrl+Bild unten) or Tab found it; once it is
// answered the value can be mended and the form moves on.
TEST_F(NewUser, AWrongValueInAnEmbeddedRowShowsItsBoxAndTheFormGoesOn) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+adiaeresis", "Tab"}, "Ansicht, Datensätze ändern"));
  const struct {
    const char* key;
    const char* what;
  } finders[] = {{"ctrl+Next", "Gehe zu, Nächster Datensatz"}, {"Tab", "Tab to the next cell"}};
  for (const auto& finder : finders) {
    SCOPED_TRACE(finder.what);
    ASSERT_NO_FATAL_FAILURE(Click(150, 381, "the Datum cell of the first order"));
    ASSERT_NO_FATAL_FAILURE(Type("abc", "a wrong date"));
    ASSERT_NO_FATAL_FAILURE(Keys({finder.key}, finder.what));
    EXPECT_TRUE(Shows("Eingabefehler")) << "no box with its caption: " << Keep("nobox.png");
    ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "OK in the box"));
    EXPECT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << Keep("after-box.png");
    EXPECT_EQ(CustomerShown(), "request KundenNr: 1\n") << "the record was left with a wrong value";
  }
  // The wrong text is still in its cell: mended, the move writes it.
  ASSERT_NO_FATAL_FAILURE(Click(150, 381, "the Datum cell again"));
  ASSERT_NO_FATAL_FAILURE(Keys({"End", "shift+Home"}, "its text chosen"));
  ASSERT_NO_FATAL_FAILURE(Type("01.12.2025", "a right date"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next"}, "Gehe zu, Nächster Datensatz"));
  EXPECT_EQ(CustomerShown(), "request KundenNr: 2\n");
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Prior"}, "Gehe zu, Vorheriger Datensatz"));
  EXPECT_EQ(CustomerShown(), "request KundenNr: 1\n");
}

// Strg+Ende and Strg+Pos1 go to the last and the first record, in the form
// (its first field, a right-aligned number, has the keyboard) and in its
// table view (a cell has it). The table view hidden behind the form moves
// along unseen: none of its rows shows through the form.
TEST_F(NewUser, CtrlEndAndCtrlHomeGoToTheLastAndFirstRecord) {
  // The form's empty stretch between the label "Foto" and the picture,
  // where the hidden table view has its street column: one colour.
  const auto plain = [&] {
    const auto shot = Screen();
    if (!shot) return false;
    const uint32_t ground = shot->Get(410, 100) & 0xFFFFFF;
    for (int y = 100; y < 200; ++y)
      for (int x = 410; x < 500; ++x)
        if ((shot->Get(x, y) & 0xFFFFFF) != ground) return false;
    return true;
  };
  ASSERT_NO_FATAL_FAILURE(Start());
  for (const char* view : {"the form", "the table view"}) {
    SCOPED_TRACE(view);
    const bool form = std::string(view) == "the form";
    if (!form) {
      ASSERT_NO_FATAL_FAILURE(Keys({"F11"}, "Ansicht, Weiterblättern: the table view"));
    }
    ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+End"}, "Gehe zu, Ende der Tabelle"));
    EXPECT_EQ(CustomerShown(), "request KundenNr: 150\n");
    if (form) { EXPECT_TRUE(plain()) << "the table view shows through: " << Keep("last.png"); }
    ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Home"}, "Gehe zu, Anfang der Tabelle"));
    EXPECT_EQ(CustomerShown(), "request KundenNr: 1\n");
    if (form) { EXPECT_TRUE(plain()) << "the table view shows through: " << Keep("first.png"); }
  }
}

// The view changed through the menu that Alt opens while a field of the
// form has the keyboard: the field's control goes away in answer to the
// command chosen in the menu its own key opened. The table view shows and
// takes the keys, and the form comes back the same way; the program crashed
// on the control that was gone.
TEST_F(NewUser, TheViewChosenInTheMenuOpenedFromAFieldShowsAndTakesTheKeys) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+a", "Return"}, "Ansicht, Formularsicht off: the table view"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Down"}, "the next record"));
  EXPECT_EQ(CustomerShown(), "request KundenNr: 2\n") << Keep("table.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+a", "Return"}, "Ansicht, Formularsicht on: the form"));
  EXPECT_EQ(CustomerShown(), "request KundenNr: 2\n") << Keep("form.png");
  EXPECT_EQ(ReadFile(errors_), "");
}

// A letter that several controls of a dialog share takes the keyboard from
// one to the next and presses none of them: in the print dialog Alt+A,
// with "Datei" chosen, goes to "Abbrechen" and back instead of cancelling.
// A letter shared by items of a menu highlights them in turn.
TEST_F(NewUser, ASharedLetterMovesTheKeyboardAndPressesNothing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+r", "Return"}, "Drucken, Kundenliste"));
  ASSERT_TRUE(Shows("Drucken"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+a"}, "to Datei"));
  ASSERT_NO_FATAL_FAILURE(Keys({"space"}, "Datei chosen"));
  for (const char* to : {"to Abbrechen", "back to Datei", "to Abbrechen again"}) {
    ASSERT_NO_FATAL_FAILURE(Keys({"alt+a"}, to));
    EXPECT_TRUE(Shows("Drucken")) << to << ": the dialog closed";
  }
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "Abbrechen, which has the keyboard"));
  EXPECT_TRUE(Shows("Bestellungen - \\[Kunden\\]"));
  // Datei: "&Bestellungen" and "&Beenden" share the B.
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+d", "b"}, "Datei, to Bestellungen"));
  ASSERT_NO_FATAL_FAILURE(Keys({"b"}, "to Beenden"));
  ASSERT_NO_FATAL_FAILURE(Keys({"b", "Return"}, "Bestellungen"));
  EXPECT_TRUE(Shows("Bestellungen - \\[Bestellungen\\]")) << Keep("orders.png");
  EXPECT_TRUE(program_.Running());
}

// The marked records alone ("Markierung, Nur markierte Datensätze"): each
// carries its "*" in the status bar, the view's menu item has its check
// mark, and F8 takes the record out of the marks (and the view) instead of
// marking it again.
TEST_F(NewUser, TheMarkedRecordsViewShowsItsMarksAndF8Unmarks) {
  // Whether something darker than `limit` in every channel is drawn inside
  // the rectangle (x0, y0)-(x1, y1) (a grey check mark of a disabled item
  // counts).
  const auto drawn = [&](int x0, int y0, int x1, int y1, uint32_t limit = 0x40) {
    const auto shot = Screen();
    for (int y = y0; shot && y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t p = shot->Get(x, y);
        if ((p & 0xFF) < limit && ((p >> 8) & 0xFF) < limit && ((p >> 16) & 0xFF) < limit) return true;
      }
    return false;
  };
  const auto star = [&] { return drawn(690, 746, 702, 762); };  // the status bar's first part
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_FALSE(star()) << Keep("star.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"F8"}, "Markierung setzen"));
  EXPECT_TRUE(star()) << Keep("star.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next", "F8"}, "the next record marked"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+k", "Down", "Down", "Down", "Down", "Return"}, "Nur markierte Datensätze"));
  EXPECT_EQ(CustomerShown(), "request KundenNr: 2\n");
  EXPECT_TRUE(star()) << "a marked record shown without its *: " << Keep("star.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+k"}, "the Markierung menu"));
  EXPECT_TRUE(drawn(338, 130, 350, 142, 0xA0)) << "Nur markierte Datensätze has no check mark: " << Keep("menu.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape", "Escape"}, "the menu closed"));
  ASSERT_NO_FATAL_FAILURE(Keys({"F8"}, "the mark taken away"));
  EXPECT_EQ(CustomerShown(), "request KundenNr: 1\n") << "the unmarked record stayed in the view";
  EXPECT_TRUE(star()) << Keep("star.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+k", "Up", "Return"}, "Alle Datensätze"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next"}, "the second record"));
  EXPECT_EQ(CustomerShown(), "request KundenNr: 2\n");
  EXPECT_FALSE(star()) << "F8 in the marked view left its mark: " << Keep("star.png");
}


// Five customers marked by a condition typed into "Suchen mit Bedingung"
// (the view keeps all records), the first record marked with F8 as well,
// then "Nur markierte Datensätze": the keys walk the marks in the list's
// own order (the five, then the first record, marked last) from the record
// shown, in the form and in the table view (F7), which shows them all.
TEST_F(NewUser, TheMarkedRecordsViewReachesEveryMarkFromTheRecordMarkedLast) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+F3"}, "Suchen mit Bedingung"));
  ASSERT_TRUE(Shows("Suchen mit Bedingung")) << Keep("search.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"},
                               "Suchbedingung direkt eingeben"));
  ASSERT_NO_FATAL_FAILURE(Type("Ort = \"Berlin\" und KundenNr > 100", "the condition"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+m", "alt+o"}, "Alle passenden Datensätze markieren, OK"));
  ASSERT_TRUE(Shows("Suchen")) << Keep("question.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"n"}, "Nein: all records stay"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << Keep("after-search.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+End"}, "to the last record"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Home"}, "to record 1"));
  ASSERT_NO_FATAL_FAILURE(Keys({"F8"}, "record 1 marked"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+k", "Down", "Down", "Down", "Down", "Return"}, "Nur markierte Datensätze"));
  EXPECT_EQ(CustomerShown(), "request KundenNr: 1\n");
  const auto shown = [&](const char* number) { return "request KundenNr: " + std::string(number) + "\n"; };
  for (const char* view : {"the form", "the table view"}) {
    SCOPED_TRACE(view);
    const bool table = std::string(view) == "the table view";
    if (table) {
      ASSERT_NO_FATAL_FAILURE(Keys({"F7"}, "Formularsicht off: the table view, on record 1"));
    }
    const char* prior = table ? "Up" : "ctrl+Prior";
    const char* next = table ? "Down" : "ctrl+Next";
    for (const char* number : {"124", "118", "117", "113", "106"}) {
      ASSERT_NO_FATAL_FAILURE(Keys({prior}, "the mark before"));
      EXPECT_EQ(CustomerShown(), shown(number)) << Keep("prior.png");
    }
    for (const char* number : {"113", "117", "118", "124", "1"}) {
      ASSERT_NO_FATAL_FAILURE(Keys({next}, "the next mark"));
      EXPECT_EQ(CustomerShown(), shown(number)) << Keep("next.png");
    }
    ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Home"}, "the first mark"));
    EXPECT_EQ(CustomerShown(), shown("106"));
    ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+End"}, "the last mark"));
    EXPECT_EQ(CustomerShown(), shown("1"));
  }
  ASSERT_NO_FATAL_FAILURE(Keys({"Prior"}, "a page up in the table view"));
  EXPECT_EQ(CustomerShown(), shown("106"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Next"}, "a page down"));
  EXPECT_EQ(CustomerShown(), shown("1"));
  EXPECT_EQ(ReadFile(errors_), "");
}

// "Drucken" opened by its key has its first item lit, however the keys
// come (Alt let go before R, Alt alone first) and wherever the pointer
// rests; and when another program brings another data window forward while
// the menu is open, the menu shows that window's "Drucken" with its first
// item lit, and Enter runs it.
TEST_F(NewUser, TheDruckenMenuOpenedByItsKeyHasItsFirstItemLit) {
  // The first row of the pop-up under "Drucken" drawn highlighted; rows
  // tells how many rows it has (its left edge reaches that far down).
  const auto lit = [&](int rows) {
    const auto shot = Screen();
    for (int y = 46; shot && y < 58; ++y)
      for (int x = 48; x < 60; ++x)
        if ((shot->Get(x, y) & 0xFFFFFF) != 0x000080) return false;
    return shot && (shot->Get(45, 43 + 19 * rows - 6) & 0xFFFFFF) == 0;
  };
  ASSERT_NO_FATAL_FAILURE(Start());
  const struct {
    const char* what;
    std::vector<std::string> xdotool;
  } openings[] = {
      {"Alt+R", {"key", "alt+r"}},
      {"Alt let go before R", {"keydown", "alt", "keydown", "r", "keyup", "alt", "keyup", "r"}},
      {"Alt alone, then R", {"key", "--delay", "200", "alt", "r"}},
      {"the pointer resting on the pop-up's place", {"mousemove", "120", "52", "sleep", "1", "key", "alt+r"}},
  };
  for (const auto& opening : openings) {
    SCOPED_TRACE(opening.what);
    const auto before = Screen();
    std::vector<std::string> args{"xdotool"};
    args.insert(args.end(), opening.xdotool.begin(), opening.xdotool.end());
    ASSERT_EQ(RunTool(args, dir_).code, 0);
    ASSERT_TRUE(Settle(before));
    EXPECT_TRUE(lit(1)) << Keep("drucken.png");
    ASSERT_NO_FATAL_FAILURE(Keys({"Escape", "Escape"}, "the menu closed"));
    ASSERT_EQ(RunTool({"xdotool", "mousemove", "1023", "767"}, dir_).code, 0);
  }
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+r"}, "Drucken of Kunden"));
  const auto before = Screen();
  EXPECT_EQ(Dde("Kunden", {"execute", "[ActivateForm(\"BESTELLUNGEN.Bestellungen\")]"}).out, "execute: ack\n");
  ASSERT_TRUE(Settle(before));
  EXPECT_TRUE(Shows("Bestellungen - \\[Bestellungen\\]"));
  EXPECT_TRUE(lit(2)) << "not the orders' Drucken with its first item lit: " << Keep("orders-drucken.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "Bestellungen je Kunde"));
  EXPECT_TRUE(Shows("Drucken")) << "Enter ran nothing: " << Keep("no-dialog.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the print dialog cancelled"));
  EXPECT_TRUE(program_.Running());
}

// F7 shows the table view with the keyboard on the grid's current cell, in
// either record mode: Down goes to the next record at once.
TEST_F(NewUser, TheTableViewTakesTheKeyboardInEitherMode) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys({"F7"}, "Ansicht, Formularsicht off: the table view"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Down"}, "the next record"));
  EXPECT_EQ(CustomerShown(), "request KundenNr: 2\n") << "browsing: " << Keep("browse.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"F7"}, "back to the form"));
  ASSERT_EQ(RunTool({"xdotool", "key", "ctrl+adiaeresis"}, dir_).code, 0);
  ASSERT_TRUE(Settle(nullptr));
  ASSERT_NO_FATAL_FAILURE(Keys({"F7"}, "the table view while editing"));
  ASSERT_EQ(RunTool({"xdotool", "key", "Down"}, dir_).code, 0);
  ASSERT_TRUE(Settle(nullptr));
  EXPECT_EQ(CustomerShown(), "request KundenNr: 3\n") << "editing: " << Keep("edit.png");
}

// The tool bar's buttons follow their commands as the menus do: without a
// mark "Nur markierte Datensätze" is grey there too and a click on it
// leaves every record in view; once a record is marked the button shows
// the marked record alone. In the print preview the steps back are grey on
// the first page, the steps on are not.
TEST_F(NewUser, AToolButtonIsGreyWhileItsCommandCannotRun) {
  const auto black = [&](int x) { return ToolGlyphBlack(x); };
  constexpr int kMarkedOnlyX = 324, kFirstPageX = 15, kNextPageX = 56;
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_FALSE(black(kMarkedOnlyX)) << "no mark, yet the button is not grey: " << Keep("no-marks.png");
  ASSERT_EQ(RunTool({"xdotool", "mousemove", std::to_string(kMarkedOnlyX), "54", "click", "1", "mousemove", "1023",
                     "767"},
                    dir_)
                .code,
            0);
  ASSERT_TRUE(Settle(nullptr));
  EXPECT_EQ(CustomerShown(), "request KundenNr: 1\n") << "the grey button ran: " << Keep("empty-view.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next", "F8", "ctrl+Home"}, "the second record marked, back to the first"));
  EXPECT_TRUE(black(kMarkedOnlyX)) << "a record is marked, yet the button is grey: " << Keep("marks.png");
  ASSERT_NO_FATAL_FAILURE(Click(kMarkedOnlyX, 54, "Nur markierte Datensätze"));
  EXPECT_EQ(CustomerShown(), "request KundenNr: 2\n") << Keep("marked-view.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+k", "l"}, "Markierung, Alle Datensätze"));

  ASSERT_NO_FATAL_FAILURE(Keys({"alt+r", "Return"}, "Drucken, Kundenliste"));
  ASSERT_TRUE(Shows("Drucken"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "OK: the print preview"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Vorschau - Kundenliste\\]")) << Keep("no-preview.png");
  EXPECT_FALSE(black(kFirstPageX)) << "the first page, yet Erste Seite is not grey: " << Keep("first-page.png");
  EXPECT_TRUE(black(kNextPageX)) << Keep("first-page.png");
}

// The data window's print and preview buttons print the table's first
// report: the customers have one, and the buttons are black; the articles
// have none, and there both are grey, and a click on either starts nothing.
TEST_F(NewUser, PrintAndPreviewButtonsAreGreyForATableWithoutAReport) {
  constexpr int kPrintX = 15, kPreviewX = 36;
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_TRUE(ToolGlyphBlack(kPrintX)) << Keep("customers.png");
  EXPECT_TRUE(ToolGlyphBlack(kPreviewX)) << Keep("customers.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+d", "a"}, "Datei, Artikel"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Artikel\\]"));
  EXPECT_FALSE(ToolGlyphBlack(kPrintX)) << "no report, yet Drucken is not grey: " << Keep("articles.png");
  EXPECT_FALSE(ToolGlyphBlack(kPreviewX)) << "no report, yet Vorschau is not grey: " << Keep("articles.png");
  for (const int x : {kPrintX, kPreviewX}) {
    ASSERT_EQ(RunTool({"xdotool", "mousemove", std::to_string(x), "54", "click", "1", "mousemove", "1023", "767"},
                      dir_)
                  .code,
              0);
    ASSERT_TRUE(Settle(nullptr));
    EXPECT_TRUE(Shows("Bestellungen - \\[Artikel\\]")) << "the grey button started a print: " << Keep("click.png");
  }
}

// "KundeSuchen" from the menu "Module" on the third customer: the dialog
// "Kunde suchen" starts on that customer, its button "Nächster Kunde" goes
// on to the fourth, and OK shows the fourth in the customers' window; after
// a step there Abbrechen leaves the window's customer as it was.
TEST_F(NewUser, TheSearchDialogStartsOnTheCustomerShownAndOkShowsTheOneFound) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next", "ctrl+Next"}, "to the third customer"));
  ASSERT_EQ(CustomerShown(), "request KundenNr: 3\n");
  const struct {
    std::vector<std::string> keys;  // after "Nächster Kunde"
    const char* what;
    const char* shown;
  } cases[] = {{{"Tab", "space"}, "OK", "request KundenNr: 4\n"}, {{"Escape"}, "Abbrechen", "request KundenNr: 4\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Keys({"alt+m", "Down", "Return"}, "Module, KundeSuchen"));
    ASSERT_TRUE(Shows("Kunde suchen")) << Keep("no-dialog.png");
    ASSERT_NO_FATAL_FAILURE(Keys({"Tab", "Tab", "space"}, "Nächster Kunde"));
    ASSERT_NO_FATAL_FAILURE(Keys(c.keys, c.what));
    ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << Keep("after-dialog.png");
    EXPECT_EQ(CustomerShown(), c.shown) << Keep("customer.png");
  }
}

// "Kunde suchen" over the Kunden window in change mode, six times on: the
// dialog opens on the customer the window edits without a box, and
// "Nächster Kunde" shows the next customer's town, the pixels of the field
// as the dialog opened on that customer draws them (Abbrechen, and the
// window steps on by Strg+Bild unten). At the end "Nächster Kunde" and OK
// move the window to the customer the dialog showed.
TEST_F(NewUser, TheSearchDialogOverAWindowThatEditsShowsEachCustomerItComesTo) {
  // The town's field in the dialog's client area of 480 x 192 pixels (its
  // form of 1200 x 480 units): the rows around it, the whole width.
  constexpr int kClientWidth = 480, kClientHeight = 192, kTownTop = 36, kTownBottom = 64;
  // The screen's point of the dialog's client point.
  const auto at = [&](int x, int y) {
    const std::array<int, 4> box = WindowBox("Kunde suchen");
    const int frame = (box[2] - kClientWidth) / 2;
    return std::pair{box[0] + frame + x, box[1] + box[3] - frame - kClientHeight + y};
  };
  const auto town = [&] {
    const auto [left, top] = at(0, kTownTop);
    std::vector<uint32_t> pixels;
    const auto shot = Screen();
    for (int y = top; shot && y < top + kTownBottom - kTownTop; ++y)
      for (int x = left; x < left + kClientWidth; ++x)
        pixels.push_back(y >= 0 && y < kScreenHeight && x >= 0 && x < kScreenWidth ? shot->Get(x, y) : 0);
    return pixels;
  };
  // A click on the middle of a button of the form (its box in units).
  const auto press = [&](int left, int top, int right, int bottom, const char* what) {
    const auto [x, y] = at((left + right) * 2 / 10, (top + bottom) * 2 / 10);
    Click(x, y, what);
  };
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+adiaeresis"}, "Ansicht, Datensätze ändern"));
  std::map<int, std::vector<uint32_t>> shownAfterNext;
  for (int customer = 1; customer <= 6; ++customer) {
    SCOPED_TRACE(customer);
    ASSERT_EQ(CustomerShown(), "request KundenNr: " + std::to_string(customer) + "\n");
    ASSERT_NO_FATAL_FAILURE(Keys({"alt+m", "Down", "Return"}, "Module, KundeSuchen"));
    ASSERT_TRUE(Shows("Kunde suchen")) << Keep("no-dialog.png");
    ASSERT_NE(RunTool({"xdotool", "search", "--name", "^Editieren nicht m\xC3\xB6glich$"}, dir_).code, 0)
        << "a box over the dialog: " << Keep("box.png");
    if (shownAfterNext.count(customer)) {
      EXPECT_EQ(town(), shownAfterNext[customer]) << "the town after Nächster Kunde: " << Keep("opened.png");
    }
    ASSERT_NO_FATAL_FAILURE(press(30, 200, 400, 280, "Nächster Kunde"));
    shownAfterNext[customer + 1] = town();
    ASSERT_NO_FATAL_FAILURE(press(360, 360, 660, 430, "Abbrechen"));
    ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << Keep("after-dialog.png");
    ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next"}, "Gehe zu, Nächster Datensatz"));
  }
  // OK after "Nächster Kunde" moves the window to the customer the dialog
  // shows.
  ASSERT_EQ(CustomerShown(), "request KundenNr: 7\n");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+m", "Down", "Return"}, "Module, KundeSuchen"));
  ASSERT_TRUE(Shows("Kunde suchen")) << Keep("no-dialog.png");
  ASSERT_NO_FATAL_FAILURE(press(30, 200, 400, 280, "Nächster Kunde"));
  ASSERT_NO_FATAL_FAILURE(press(30, 360, 330, 430, "OK"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << Keep("after-ok.png");
  EXPECT_EQ(CustomerShown(), "request KundenNr: 8\n") << Keep("after-ok.png");
}

#if E2E_VIDEO
// A clip of 160 x 120 played over DDE without a window of the program's
// shows in the player's own window of the clip's size (the display does not
// stretch it over the program), inside the screen.
TEST_F(NewUser, ASmallVideoShowsInAWindowOfItsOwnSize) {
  const fs::path clip = dir_ / "clip.avi";
  ASSERT_TRUE(mediatest::WriteClip(clip.string(), "green", 30, 160, 120));
  ASSERT_NO_FATAL_FAILURE(Start());
  const ToolRun played = Dde("Kunden", {"execute", "[PlayMedia(\"" + clip.string() + "\")]"});
  EXPECT_EQ(played.code, 0) << played.out;
  // The box of the clip's green pixels on the screen.
  int left = 0, top = 0, right = -1, bottom = -1;
  const auto green = [&] {
    const auto shot = Screen();
    if (!shot) return false;
    left = kScreenWidth, top = kScreenHeight, right = -1, bottom = -1;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) {
        const uint32_t p = shot->Get(x, y);
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        if (g > 200 && r < 60 && b < 60) {
          left = std::min(left, x), top = std::min(top, y);
          right = std::max(right, x), bottom = std::max(bottom, y);
        }
      }
    return right >= 0;
  };
  ASSERT_TRUE(WaitFor(green, milliseconds(30000))) << "no green clip: " << Keep("no-clip.png");
  EXPECT_EQ(right - left + 1, 160) << Keep("clip.png");
  EXPECT_EQ(bottom - top + 1, 120) << Keep("clip.png");
  EXPECT_GE(left, 0);
  EXPECT_LT(right, kScreenWidth);
  EXPECT_LT(bottom, kScreenHeight);
}
#endif

// Commands over DDE while an order's row holds a date that is none ("abc"):
// the first is refused and its box says why; the 199 sent after it in the
// same run, while that box shows, are answered busy and add no box of
// their own. One OK closes the one box, no second comes, the customer
// shown is still the first, and once the date is mended a command runs.
TEST_F(NewUser, CommandsOverDdeWhileAWrongValueIsRefusedShowOneBox) {
  constexpr int kCommands = 200;
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+adiaeresis", "Tab"}, "Ansicht, Datensätze ändern"));
  ASSERT_NO_FATAL_FAILURE(Click(150, 381, "the Datum cell of the first order"));
  ASSERT_NO_FATAL_FAILURE(Type("abc", "a wrong date"));
  std::vector<std::string> args{QMKDDE_PATH, "QMKRUN32", "Kunden"};
  for (int i = 0; i < kCommands; ++i) args.insert(args.end(), {"execute", "[NextRecord]"});
  const std::string out = (dir_ / "commands.out").string();
  Process sent = Process::Start(args, {"XDG_RUNTIME_DIR=" + (user_ / "run").string()}, out);
  ASSERT_TRUE(Shows("Eingabefehler")) << "no box: " << Keep("no-box.png");
  // Each busy answer is tried again for a while before qmkdde prints it;
  // the box stays until every command was answered.
  EXPECT_EQ(sent.Wait(milliseconds(20000 + kCommands * 2000)), 3);
  std::string expected = "execute: nack 0x4009\n";
  for (int i = 1; i < kCommands; ++i) expected += "execute: nack 0x4001\n";
  EXPECT_EQ(ReadFile(out), expected);
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "OK in the box"));
  EXPECT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << "a second box: " << Keep("second.png");
  EXPECT_EQ(CustomerShown(), "request KundenNr: 1\n") << "the record moved";
  EXPECT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << "a second box: " << Keep("second.png");
  ASSERT_NO_FATAL_FAILURE(Click(150, 381, "the Datum cell again"));
  ASSERT_NO_FATAL_FAILURE(Keys({"End", "shift+Home"}, "its text chosen"));
  ASSERT_NO_FATAL_FAILURE(Type("01.12.2025", "a right date"));
  EXPECT_EQ(Dde("Kunden", {"execute", "[NextRecord]", "request", "KundenNr"}).out,
            "execute: ack\nrequest KundenNr: 2\n");
  EXPECT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << Keep("after.png");
  EXPECT_EQ(ReadFile(errors_), "");
}

// A cell of the orders' table view is a field of the order being typed: a
// value it refuses (a date that does not exist, a customer typed but not
// chosen) keeps the order where it is, as the form's own field does. The
// move and the window's closing stop after the box or the chooser, the text
// typed stays in its cell, and once mended the move writes it.
TEST_F(NewUser, AValueATableViewCellRefusesKeepsTheOrderAndItsText) {
  // The first row's cells in the table view of "Bestellungen".
  constexpr int kRowY = 110, kCustomerX = 108, kDateX = 426;
  const auto order = [&] { return Dde("Bestellungen", {"request", "BestellNr"}).out; };
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+d", "b", "Return"}, "Datei, Bestellungen"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Bestellungen\\]"));
  ASSERT_NO_FATAL_FAILURE(Keys({"F7"}, "the table view"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+adiaeresis"}, "Ansicht, Datensätze ändern"));
  ASSERT_EQ(order(), "request BestellNr: 1\n");

  ASSERT_NO_FATAL_FAILURE(Click(kDateX, kRowY, "the first order's date"));
  ASSERT_NO_FATAL_FAILURE(Keys({"End", "shift+Home"}, "its text chosen"));
  ASSERT_NO_FATAL_FAILURE(Type("31.02.2026", "a date that does not exist"));
  const struct {
    std::vector<std::string> keys;
    const char* what;
  } leavings[] = {{{"ctrl+Next"}, "Gehe zu, Nächster Datensatz"}, {{"ctrl+F4"}, "the window closed"}};
  for (const auto& leaving : leavings) {
    SCOPED_TRACE(leaving.what);
    ASSERT_NO_FATAL_FAILURE(Keys(leaving.keys, leaving.what));
    ASSERT_TRUE(Shows("Eingabefehler")) << Keep("no-box.png");
    ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "OK in the box"));
    EXPECT_TRUE(Shows("Bestellungen - \\[Bestellungen\\]")) << Keep("window.png");
    EXPECT_EQ(order(), "request BestellNr: 1\n") << "the order was left and its date lost: " << Keep("left.png");
  }
  ASSERT_NO_FATAL_FAILURE(Keys({"End", "shift+Home"}, "the date typed chosen"));
  ASSERT_NO_FATAL_FAILURE(Type("28.02.2026", "a right date"));

  ASSERT_NO_FATAL_FAILURE(Click(kCustomerX, kRowY, "the first order's customer"));
  ASSERT_NO_FATAL_FAILURE(Keys({"End", "shift+Home"}, "its text chosen"));
  ASSERT_NO_FATAL_FAILURE(Type("Zzz", "a customer that no number names"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next"}, "Gehe zu, Nächster Datensatz"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << "no chooser: " << Keep("no-chooser.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+c"}, "Abbrechen in the chooser"));
  EXPECT_TRUE(Shows("Bestellungen - \\[Bestellungen\\]"));
  EXPECT_EQ(order(), "request BestellNr: 1\n") << "the order was left and its customer lost: " << Keep("left.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"End", "shift+Home"}, "the customer typed chosen"));
  ASSERT_NO_FATAL_FAILURE(Type("7", "a customer's number"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next"}, "Gehe zu, Nächster Datensatz"));
  EXPECT_NE(order(), "request BestellNr: 1\n") << Keep("stays.png");

  ASSERT_EQ(RunTool({"xdotool", "key", "--delay", "60", "alt+d", "Up", "Return"}, dir_).code, 0);
  ASSERT_TRUE(WaitFor([&] { return !program_.Running(); }, milliseconds(20000))) << Keep("quit.png");
  EXPECT_EQ(program_.Wait(milliseconds(1000)), 0);
  const std::vector<std::string> rows = TableRows(dir_ / "sample" / "BESTELLUNGEN.DAT", {"BestellNr", "Kunde", "Datum"});
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), "1|7|28.02.2026");
}

// "Bearbeiten, Feldinhalte kopieren" puts the chosen fields of the record
// on the clipboard that a field's Strg+V takes from: pasted into the next
// article's description, the first article's stands there.
TEST_F(NewUser, CopiedFieldContentsArePastedIntoAField) {
  constexpr int kDescriptionX = 220, kDescriptionY = 114;
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+d", "a"}, "Datei, Artikel"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Artikel\\]"));
  const std::string first = Dde("Artikel", {"request", "Bezeichnung"}).out;
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+b", "f"}, "Bearbeiten, Feldinhalte kopieren"));
  ASSERT_TRUE(Shows("Feldinhalte kopieren"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "OK: the first field, Bezeichnung"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next", "ctrl+adiaeresis"}, "the next article, Datensätze ändern"));
  ASSERT_NE(Dde("Artikel", {"request", "Bezeichnung"}).out, first);
  ASSERT_NO_FATAL_FAILURE(Click(kDescriptionX, kDescriptionY, "the article's description"));
  ASSERT_NO_FATAL_FAILURE(Keys({"End", "shift+Home", "ctrl+v", "Tab"}, "the description pasted over"));
  EXPECT_EQ(Dde("Artikel", {"request", "Bezeichnung"}).out, first) << Keep("pasted.png");
}

// "Suchen & Ersetzen" over the record shown: the form shows the value the
// replace wrote at once, as it does once the record is left and come back
// to.
TEST_F(NewUser, AReplaceShowsTheNewValueInTheRecordShown) {
  // The customer's "Telefon" field, and the replace dialog's insert button,
  // condition and OK.
  constexpr int kPhoneX0 = 118, kPhoneY0 = 244, kPhoneX1 = 280, kPhoneY1 = 266;
  constexpr int kInsertX = 313, kInsertY = 370, kConditionX = 470, kConditionY = 430, kOkX = 550, kOkY = 498;
  const auto phone = [&] {
    std::vector<uint32_t> pixels;
    if (const auto shot = Screen())
      for (int y = kPhoneY0; y < kPhoneY1; ++y)
        for (int x = kPhoneX0; x < kPhoneX1; ++x) pixels.push_back(shot->Get(x, y));
    return pixels;
  };
  ASSERT_NO_FATAL_FAILURE(Start());
  const auto before = phone();
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+s", "e"}, "Suchen, Suchen & Ersetzen"));
  ASSERT_TRUE(Shows("Suchen und Ersetzen"));
  ASSERT_NO_FATAL_FAILURE(Type("Telefon", "the field"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Tab"}, "to its new content"));
  ASSERT_NO_FATAL_FAILURE(Type("'0000'", "the new content"));
  ASSERT_NO_FATAL_FAILURE(Click(kInsertX, kInsertY, "the rule into the list"));
  ASSERT_NO_FATAL_FAILURE(Click(kConditionX, kConditionY, "the condition"));
  ASSERT_NO_FATAL_FAILURE(Type("$KundenNr = 1", "the customer shown"));
  ASSERT_NO_FATAL_FAILURE(Click(kOkX, kOkY, "OK"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "OK in the box that counts the records"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]"));
  ASSERT_EQ(CustomerShown(), "request KundenNr: 1\n");
  EXPECT_EQ(Dde("Kunden", {"request", "Telefon"}).out, "request Telefon: 0000\n");
  const auto replaced = phone();
  EXPECT_TRUE(replaced != before) << "the form shows the former value: " << Keep("replaced.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next"}, "the next record"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Prior"}, "back to the customer replaced"));
  EXPECT_TRUE(phone() == replaced) << Keep("again.png");
}


// The program's own help, built beside it (qmkrun32.HLP), in the real
// program on the sample: F1 in the data window shows its topic; in "Suchen
// mit Bedingung" F1 and the "Hilfe" button show that dialog's topic; in the
// help window "Inhalt", a jump, "Zurück", "Suchen" with a keyword and the
// keys that scroll work; "Hilfe > Inhalt" shows the contents, and so does
// F1 in the main window once no data window is open.
class OwnHelp : public NewUser {
 protected:
  // Whether the help window shows the topic (its caption names it).
  bool HelpShows(const std::string& topic) {
    return WaitFor(
        [&] { return RunTool({"xdotool", "search", "--name", "^Hilfe zu QMK - " + topic + "$"}, dir_).code == 0; },
        milliseconds(30000));
  }
  // The screen's box of the help window showing the topic (x, y, width,
  // height); the whole screen when its geometry cannot be had.
  std::array<int, 4> HelpWindowBox(const std::string& topic) { return WindowBox("Hilfe zu QMK - " + topic); }
  // The first pixel of the colour in the box, row by row; (-1, -1) when
  // none has it.
  static std::pair<int, int> FirstOf(const win::Bitmap& shot, uint32_t colour, const std::array<int, 4>& box) {
    for (int y = std::max(0, box[1]); y < std::min(kScreenHeight, box[1] + box[3]); ++y)
      for (int x = std::max(0, box[0]); x < std::min(kScreenWidth, box[0] + box[2]); ++x)
        if ((shot.Get(x, y) & 0xFFFFFF) == colour) return {x, y};
    return {-1, -1};
  }
};

TEST_F(OwnHelp, TheProgramsHelpAnswersF1TheHelpButtonContentsSearchJumpAndBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys({"F1"}, "F1 in the data window"));
  EXPECT_TRUE(HelpShows("Das Datenfenster")) << Keep("f1-data.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the help window closed"));

  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+F3"}, "Suchen mit Bedingung"));
  ASSERT_TRUE(Shows("Suchen mit Bedingung")) << Keep("search.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"F1"}, "F1 in the dialog"));
  EXPECT_TRUE(HelpShows("Suchen mit Bedingung")) << Keep("f1-dialog.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the help window closed"));
  ASSERT_TRUE(Shows("Suchen mit Bedingung")) << "the dialog is active again: " << Keep("dialog-again.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+h"}, "the dialog's Hilfe button"));
  EXPECT_TRUE(HelpShows("Suchen mit Bedingung")) << Keep("help-button.png");

  // In the help window: the contents, a jump (the first green text), back.
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+i"}, "Inhalt"));
  ASSERT_TRUE(HelpShows("Inhalt")) << Keep("contents.png");
  const auto shot = Settle(nullptr);
  ASSERT_TRUE(shot);
  const auto [jumpX, jumpY] = FirstOf(*shot, 0x008000, HelpWindowBox("Inhalt"));
  ASSERT_GE(jumpX, 0) << "no jump drawn: " << Keep("nojump.png");
  ASSERT_NO_FATAL_FAILURE(Click(jumpX + 2, jumpY + 2, "the first jump of the contents"));
  EXPECT_TRUE(HelpShows("Hilfe benutzen")) << Keep("jump.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+z"}, "Zur\xC3\xBC" "ck"));
  EXPECT_TRUE(HelpShows("Inhalt")) << Keep("back.png");
  // The contents are longer than the window: Bild ab and Strg+Ende move it.
  ASSERT_NO_FATAL_FAILURE(Keys({"Next"}, "Bild ab"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+End"}, "Strg+Ende"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Home"}, "Strg+Pos1"));

  // "Suchen" with a keyword.
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+s"}, "Suchen"));
  ASSERT_NO_FATAL_FAILURE(Type("Markierungen", "the keyword"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "Anzeigen"));
  EXPECT_TRUE(HelpShows("Markierungen")) << Keep("keyword.png");
  // A topic of three plain lines in its source shows them as three
  // paragraphs, each from the left margin.
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+s"}, "Suchen"));
  ASSERT_NO_FATAL_FAILURE(Type("Sortierung", "the keyword"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "Anzeigen"));
  ASSERT_TRUE(Shows("Themen gefunden")) << Keep("topics.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "Anzeigen: the first topic, Sortierungen"));
  ASSERT_TRUE(HelpShows("Sortierungen")) << Keep("sort-topic.png");
  {
    const auto shot = Settle(nullptr);
    ASSERT_TRUE(shot);
    Picture("help-paragraphs.png");
    // The topic's text, below the help window's buttons.
    const auto text = BoxStrip(*shot, 6, 51, 452, 316);
    ASSERT_TRUE(text) << "no help window: " << Keep("no-help.png");
    EXPECT_TRUE(zettest::MatchesGolden(*text, std::string(ZET_E2E_DIR) + "/goldens/help_paragraphs.png",
                                       kFontTolerance, kFontFraction))
        << Keep("paragraphs.png");
  }
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the help window closed"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "Suchen mit Bedingung cancelled"));

  // Hilfe > Inhalt; then, with the data window closed, F1 in the main window.
  // The pop-up opens with "&Inhalt" lit: Return chooses it.
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+h", "Return"}, "Hilfe, Inhalt"));
  EXPECT_TRUE(HelpShows("Inhalt")) << Keep("menu-contents.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the help window closed"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+f", "a"}, "Fenster, Alle schlie\xC3\x9F" "en"));
  ASSERT_NO_FATAL_FAILURE(Keys({"F1"}, "F1 in the main window"));
  EXPECT_TRUE(HelpShows("Inhalt")) << Keep("f1-main.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the help window closed"));
  ASSERT_EQ(RunTool({"xdotool", "key", "--delay", "60", "alt+d", "Up", "Return"}, dir_).code, 0);
  ASSERT_TRUE(WaitFor([&] { return !program_.Running(); }, milliseconds(20000))) << Keep("quit.png");
  EXPECT_EQ(ReadFile(errors_), "");
}

// F1 where the help names its own topic for it: the statistics (Alt+F7),
// the question of an index item ("Suchen, Nach ..."), the print preview
// with no menu open, the help window itself and its keyword list, which
// both show "Hilfe benutzen", the help on the help.
TEST_F(OwnHelp, F1ShowsTheTopicOfTheStatisticsTheIndexSearchThePreviewAndTheHelp) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+F7"}, "Ansicht, Statistik"));
  ASSERT_TRUE(Shows("Statistik")) << Keep("statistics.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"F1"}, "F1 in the statistics"));
  EXPECT_TRUE(HelpShows("Statistik")) << Keep("f1-statistics.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the help window closed"));
  ASSERT_TRUE(Shows("Statistik")) << Keep("statistics-again.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the statistics closed"));

  // The pop-up opens on its first item, the first index item.
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+s", "Return"}, "Suchen, the first Nach ..."));
  ASSERT_TRUE(Shows("Suchen")) << Keep("index-search.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"F1"}, "F1 in the index search"));
  EXPECT_TRUE(HelpShows("Datens.*tze suchen")) << Keep("f1-index-search.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the help window closed"));
  ASSERT_TRUE(Shows("Suchen")) << Keep("index-search-again.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the index search cancelled"));

  ASSERT_NO_FATAL_FAILURE(Keys({"alt+r", "Return"}, "Drucken, Kundenliste"));
  ASSERT_TRUE(Shows("Drucken")) << Keep("print.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "OK: the print preview"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Vorschau - Kundenliste\\]")) << Keep("no-preview.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"F1"}, "F1 in the preview"));
  EXPECT_TRUE(HelpShows("Die Druckvorschau")) << Keep("f1-preview.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the help window closed"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "Vorschau beenden"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << Keep("preview-ended.png");

  ASSERT_NO_FATAL_FAILURE(Keys({"alt+h", "Return"}, "Hilfe, Inhalt"));
  ASSERT_TRUE(HelpShows("Inhalt")) << Keep("contents.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"F1"}, "F1 in the help window"));
  EXPECT_TRUE(HelpShows("Hilfe benutzen")) << Keep("f1-help.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+i"}, "Inhalt"));
  ASSERT_TRUE(HelpShows("Inhalt")) << Keep("contents-again.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+s"}, "Suchen: the keyword list"));
  ASSERT_TRUE(Shows("Suchen")) << Keep("keywords.png");
  // The topic shows behind the list, which keeps the keyboard until Esc.
  ASSERT_NO_FATAL_FAILURE(Keys({"F1"}, "F1 in the keyword list"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the keyword list closed"));
  EXPECT_TRUE(HelpShows("Hilfe benutzen")) << Keep("f1-keywords.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the help window closed"));
  ASSERT_EQ(RunTool({"xdotool", "key", "--delay", "60", "alt+d", "Up", "Return"}, dir_).code, 0);
  ASSERT_TRUE(WaitFor([&] { return !program_.Running(); }, milliseconds(20000))) << Keep("quit.png");
  EXPECT_EQ(ReadFile(errors_), "");
}

// F1 on every item of the menus, as the running program builds them with
// the sample open: the data window's bar over the customers (its forms,
// its report, its module's procedures, the index items, the window list),
// the menus the orders' window builds of its own (its forms, its report and
// its job, its window list), and the main window's bar once no data window
// is open. Each pop-up is walked by its key and Down, item after item, and
// F1 pressed on each; the walk of a pop-up ends where the highlight has
// come round to its first item again.
// The program runs beside a help file that answers each context its own
// help maps with a topic titled by the number, so the walk learns the
// context each item sends from the name of the program's X window (the
// active window's caption, here the help window's); the program's own help
// must then show for it the topic of the item's menu, or the item's own
// topic where it has one. A context no topic answers (the help then shows
// its contents, "keiner"), or one that the contents answer, fails.
// The walk waits for events, not for a still screen: the keys of one item
// (the pop-up's key, Down to the item, F1) go at once, as the program takes
// them in order; then the window's name shows the context, and Esc gives
// the name back to the frame. Only where an item sends the context of the
// pop-up's first item (a second form, report or procedure of the project,
// or the first item again) do settled pictures of the open pop-up, lit on
// the first item and on this one, tell whether the highlight came round.
TEST_F(OwnHelp, F1OnEveryMenuItemShowsTheTopicOfThatItem) {
  const fs::path ownHelp = fs::path(QMKRUN32_PATH).parent_path() / "qmkrun32.HLP";
  const std::string ownBytes = ReadFile(ownHelp);
  const auto own = help::HelpFile::Parse(std::span(reinterpret_cast<const uint8_t*>(ownBytes.data()), ownBytes.size()));
  ASSERT_TRUE(own) << ownHelp;
  // The help of numbers: each context number the program's own help maps
  // answers with that number; any other shows the contents ("keiner").
  using R = help::writer::WriteRun;
  std::vector<help::writer::WriteTopic> numbered{{"KEINER", "keiner", {{R::Text("keiner", 1)}}, {}, 0}};
  for (const auto& [n, offset] : own->numbers)
    if (n > 0) numbered.push_back({"K" + std::to_string(n), std::to_string(n), {{R::Text(std::to_string(n), 1)}}, {}, n});
  help::writer::WriteOptions options;
  options.title = "Kontexte";
  options.lz77 = false;
  const auto bytes = help::writer::WriteHelpFile(numbered, options);
  const fs::path program = dir_ / "qmkrun32";
  fs::create_hard_link(QMKRUN32_PATH, program);
  std::ofstream(dir_ / "qmkrun32.HLP", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const auto blank = Screen();
  ASSERT_TRUE(blank);
  StartProgram(program.string());
  ASSERT_TRUE(Settle(blank, kProgramStart)) << "no stable picture of the program";
  ASSERT_EQ(RunTool({"xdotool", "mousemove", "1023", "767"}, dir_).code, 0);
  ASSERT_TRUE(Settle(nullptr));
  ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << Keep("start.png");
  const ToolRun found = RunTool({"xdotool", "search", "--name", "^Bestellungen - "}, dir_);
  ASSERT_EQ(found.code, 0);
  const ::Window window = ::Window(std::stoul(found.out));
  // The X window's name now.
  const auto name = [&] {
    char* text = nullptr;
    std::string now;
    if (XFetchName(display_, window, &text) && text) now = text;
    if (text) XFree(text);
    return now;
  };
  const std::string shown = "Kontexte - ";
  // The context the help window names once it shows; -1 when it shows no
  // number in time.
  const auto shownNumber = [&] {
    if (!WaitFor([&] { return name().starts_with(shown); }, milliseconds(30000))) return -1;
    std::smatch m;
    std::string now;
    WaitFor(
        [&] {
          now = name();
          return std::regex_match(now, m, std::regex("Kontexte - (\\d+)"));
        },
        milliseconds(2000));
    return m.empty() ? -1 : std::stoi(m[1]);
  };
  const auto send = [&](const std::vector<std::string>& keys) {
    std::vector<std::string> args{"xdotool", "key", "--delay", "20"};
    args.insert(args.end(), keys.begin(), keys.end());
    return RunTool(args, dir_).code == 0;
  };
  // The keys that light item k of the pop-up.
  const auto toItem = [](const char* key, int k) {
    std::vector<std::string> keys{std::string("alt+") + key};
    keys.insert(keys.end(), size_t(k), "Down");
    return keys;
  };
  // Item k's pop-up lit on it, settled; the menu closes again.
  const auto lit = [&](const char* key, int k) {
    std::shared_ptr<win::Bitmap> shot;
    if (send(toItem(key, k))) shot = Settle(nullptr, milliseconds(20000), kPopupSettled);
    return send({"Escape", "Escape"}) ? shot : nullptr;
  };
  // Items with a topic of their own: the context and that topic's title.
  const std::map<int, std::string> ownTopics = {{10502, "Der Import-Pfadfinder"},
                                                {10503, "Datens\xE4tze exportieren"}};
  struct Menu {
    const char* key;
    const char* name;
  };
  size_t items = 0;
  std::map<std::string, size_t> counted;  // "state, menu": its items
  const auto walk = [&](const std::string& state, const std::vector<Menu>& menus) {
    for (const Menu& menu : menus) {
      const std::string where = state + ", " + menu.name;
      std::shared_ptr<win::Bitmap> first;  // the pop-up lit on its first item, once needed
      int firstNumber = -1;
      for (int k = 0;; ++k) {
        ASSERT_LT(k, 40) << where << ": the highlight never came round";
        std::vector<std::string> keys = toItem(menu.key, k);
        keys.push_back("F1");
        ASSERT_TRUE(send(keys)) << where;
        const int number = shownNumber();
        const std::string item = where + ", item " + std::to_string(k + 1) + " (context " + std::to_string(number) + ")";
        ASSERT_GE(number, 0) << item << ": no topic of the program's help answers it (the help shows \""
                             << name() << "\"); " << Keep("f1.png");
        ASSERT_TRUE(send({"Escape"})) << item;
        ASSERT_TRUE(WaitFor([&] { return !name().starts_with(shown); }, milliseconds(20000)))
            << item << ": the help window stays; " << Keep("help-stays.png");
        if (k == 0) firstNumber = number;
        else if (number == firstNumber) {
          if (!first) first = lit(menu.key, 0);
          ASSERT_TRUE(first) << where << ": the pop-up does not settle";
          const auto shot = lit(menu.key, k);
          ASSERT_TRUE(shot) << item << ": the pop-up does not settle";
          if (Same(*shot, *first)) break;
        }
        ++items;
        ++counted[where];
        const int topic = own->TopicOfNumber(number);
        ASSERT_GE(topic, 0) << item;
        EXPECT_NE(topic, own->ContentsTopic()) << item << ": the contents answer it";
        const auto mine = ownTopics.find(number);
        EXPECT_EQ(own->topics[size_t(topic)].title,
                  mine != ownTopics.end() ? mine->second : "Das Men\xFC " + std::string(menu.name))
            << item;
      }
    }
  };
  ASSERT_NO_FATAL_FAILURE(walk("Kunden", {{"d", "Datei"},
                                          {"r", "Drucken"},
                                          {"m", "Module"},
                                          {"b", "Bearbeiten"},
                                          {"s", "Suchen"},
                                          {"g", "Gehe zu"},
                                          {"k", "Markierung"},
                                          {"a", "Ansicht"},
                                          {"f", "Fenster"},
                                          {"h", "Hilfe"}}));
  // The project's items are there: the forms before the import, the
  // customers' report and their module's procedures.
  EXPECT_GT(counted["Kunden, Datei"], 3u);
  EXPECT_GE(counted["Kunden, Drucken"], 1u);
  EXPECT_GE(counted["Kunden, Module"], 1u);
  EXPECT_EQ(Dde("Kunden", {"execute", "[ActivateForm(\"BESTELLUNGEN.Bestellungen\")]"}).out, "execute: ack\n");
  ASSERT_TRUE(Shows("Bestellungen - \\[Bestellungen\\]")) << Keep("orders.png");
  ASSERT_TRUE(Settle(nullptr));
  ASSERT_NO_FATAL_FAILURE(walk("Bestellungen", {{"d", "Datei"}, {"r", "Drucken"}, {"f", "Fenster"}}));
  EXPECT_GE(counted["Bestellungen, Drucken"], 2u) << "the orders' report and job";
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+f", "a"}, "Fenster, Alle schlie\xC3\x9F" "en"));
  ASSERT_NO_FATAL_FAILURE(walk("ohne Datenfenster", {{"d", "Datei"}, {"o", "Optionen"}, {"f", "Fenster"}, {"h", "Hilfe"}}));
  EXPECT_GT(items, 60u);
  EXPECT_EQ(ReadFile(errors_), "");
}

// A user follows "Eigene Programme und Datenbankjobs ausführen", found in
// the help window by its keyword. A procedure added to the sample's
// KUNDEN.MOD while the program runs is in the menu "Module" once the
// program has been ended and started again, and runs (it shows the seventh
// customer). The orders' job, edited while the program runs, prints its new
// text at the next print: what "Aufbau eines Datenbankjobs" says a text
// line takes (a sum through a variable, inside Str's brackets, and "+"
// between two texts: 3, 3 and 12), and that $(1 + 2) stops the job with the
// box "Fehler im Ausdruck" ("Illegales Zeichen"). A fault written into the
// module is named in that box at the next start, and the procedures
// compiled before still run.
TEST_F(OwnHelp, AProcedureAndAJobOfOnesOwnRunAsTheHelpSays) {
  const fs::path sample = dir_ / "sample";
  const std::vector<std::string> numbers = TableRows(sample / "KUNDEN.DAT", {"KundenNr"});
  ASSERT_GE(numbers.size(), 7u);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+h", "Return"}, "Hilfe, Inhalt"));
  ASSERT_TRUE(HelpShows("Inhalt")) << Keep("contents.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+s"}, "Suchen"));
  ASSERT_NO_FATAL_FAILURE(Type("Eigene Programme", "the keyword"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "Anzeigen"));
  EXPECT_TRUE(HelpShows("Eigene Programme und Datenbankjobs ausf.*hren")) << Keep("topic.png");
  Picture("own-lumo-topic.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the help window closed"));

  // Datei, Beenden (its last item), the program ends cleanly, and starts
  // again over the changed files.
  const auto restart = [&] {
    ASSERT_EQ(RunTool({"xdotool", "key", "--delay", "60", "alt+d", "Up", "Return"}, dir_).code, 0);
    ASSERT_TRUE(WaitFor([&] { return !program_.Running(); }, milliseconds(20000))) << Keep("quit.png");
    EXPECT_EQ(program_.Wait(milliseconds(1000)), 0);
    EXPECT_EQ(ReadFile(errors_), "");
    ASSERT_NO_FATAL_FAILURE(Start());
  };

  // The procedure added with an editor, the program ended (Datei, Beenden)
  // and started again.
  std::ofstream(sample / "KUNDEN.MOD", std::ios::binary | std::ios::app)
      << "PROCEDURE ZumSiebtenKunden;\r\n  DatensatzAnzeigen(7)\r\nENDPROC;\r\n";
  ASSERT_NO_FATAL_FAILURE(restart());
  // The menu names the procedures in the order of their names: the new one
  // is the sixth, after the sample's five.
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+m", "Down", "Down", "Down", "Down", "Down"}, "Module, to ZumSiebtenKunden"));
  Picture("own-lumo-module-menu.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "ZumSiebtenKunden"));
  EXPECT_EQ(CustomerShown(), "request KundenNr: " + numbers[6] + "\n") << Keep("procedure.png");

  // The orders' job, printed as Windows text into a file.
  const fs::path job = sample / "BESTLIST.JOB";
  const auto writeJob = [&](const std::string& line) {
    std::ofstream(job, std::ios::binary | std::ios::trunc) << ".REPORT\r\n.PROLOG\r\n.LET summe = 1 + 2\r\n"
                                                           << line << "\r\n";
  };
  writeJob("$(summe) = $(Str(1 + 2)) = $('1' + '2')");
  const fs::path printed = dir_ / "Rechnung.txt";
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+d", "Down", "Down", "Return"}, "Datei, Bestellungen"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+r", "Down", "Return"}, "Drucken, Bestellliste"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+a", "space", "Tab"}, "Datei: to its name"));
  ASSERT_NO_FATAL_FAILURE(Type(printed.string(), "the job's file"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+w", "Return"}, "Windows-Text: run"));
  EXPECT_TRUE(WaitFor([&] { return ReadFile(printed).find("3 = 3 = 12") != std::string::npos; }, milliseconds(30000)))
      << ReadFile(printed);
  // The job changed while the program runs: the next print runs it.
  writeJob("Zahl: $(1 + 2)");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+r", "Down", "Return"}, "Drucken, Bestellliste again"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Tab", "ctrl+a"}, "Datei: its name chosen"));
  ASSERT_NO_FATAL_FAILURE(Type((dir_ / "Zahl.txt").string(), "the job's file"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+w", "Return"}, "Windows-Text: run"));
  EXPECT_TRUE(Shows("Fehler im Ausdruck")) << Keep("no-box.png");
  Picture("own-lumo-job-error.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "OK in the box"));

  // A module with a fault: the next start names it in "Fehler im Ausdruck",
  // and the program file compiled before stays, its procedures with it.
  std::ofstream(sample / "KUNDEN.MOD", std::ios::binary | std::ios::app)
      << "PROCEDURE Fehlerhaft;\r\n  DatensatzAnzeigen(7\r\nENDPROC;\r\n";
  ASSERT_NO_FATAL_FAILURE(restart());
  EXPECT_TRUE(Shows("Fehler im Ausdruck")) << Keep("no-module-box.png");
  Picture("own-lumo-module-error.png");
  // The box shows before the main window: the keys go to it under the
  // pointer.
  {
    const std::array<int, 4> box = WindowBox("Fehler im Ausdruck");
    ASSERT_EQ(RunTool({"xdotool", "mousemove", std::to_string(box[0] + box[2] / 2), std::to_string(box[1] + box[3] / 2)},
                      dir_)
                  .code,
              0);
    ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "OK in the box"));
    ASSERT_EQ(RunTool({"xdotool", "mousemove", "1023", "767"}, dir_).code, 0);
    ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << Keep("after-box.png");
  }
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+m", "Down", "Down", "Down", "Down", "Down"}, "Module, to ZumSiebtenKunden"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "ZumSiebtenKunden"));
  EXPECT_EQ(CustomerShown(), "request KundenNr: " + numbers[6] + "\n") << Keep("old-procedure.png");
  ASSERT_EQ(RunTool({"xdotool", "key", "--delay", "60", "alt+d", "Up", "Return"}, dir_).code, 0);
  ASSERT_TRUE(WaitFor([&] { return !program_.Running(); }, milliseconds(20000))) << Keep("quit.png");
  EXPECT_EQ(program_.Wait(milliseconds(1000)), 0);
  EXPECT_EQ(ReadFile(errors_), "");
}

// The dialogs and boxes the help sends a user to, met where it says:
// - while a data window is open there is no menu "Optionen";
// - "Einrichten" in the dialog "Drucken" opens the printer's set-up (the way
//   to another page format or the PDF printer while a data window is open);
// - Strg+W on the settings a first start leaves says in its box that no
//   modem port is set, and names where to set it;
// - "Durchsuchen" of "Datensätze exportieren..." asks for the file to write;
// - F1 in "Suchen mit Suchbedingung" ("Suchen, Volltext...") shows the topic
//   "Volltextsuche", and a condition typed there as it says ("+" joins two
//   words) finds the one customer whose remark holds both;
// - a condition with a field the table has not stops "Suchen mit Bedingung"
//   with the box "Fehler in Bedingung"; after "Ok" the keys go into the
//   condition, and the help's example over the sample marks its customers;
// - those marked records, sorted by "Markierte Datensätze sortieren..." and
//   then shown alone by "Nur markierte Datensätze", walk by their names, and
//   the status bar names the order.
TEST_F(OwnHelp, TheDialogsAndBoxesTheHelpNamesAreWhereItSendsTheUser) {
  const fs::path sample = dir_ / "sample";
  // The help's example: the customers in Berlin numbered above 100, by name.
  std::vector<std::string> berlin;
  for (const std::string& row : TableRows(sample / "KUNDEN.DAT", {"Ort", "KundenNr", "Name"})) {
    std::istringstream fields(row);
    std::string town, number, name;
    std::getline(fields, town, '|');
    std::getline(fields, number, '|');
    std::getline(fields, name);
    // The names hold Windows-1252 letters of Latin-1; qmkdde answers UTF-8.
    std::string utf8;
    for (const char c : name)
      if (uint8_t(c) < 0x80) utf8 += c;
      else utf8 += {char(0xC0 | uint8_t(c) >> 6), char(0x80 | (uint8_t(c) & 0x3F))};
    if (town == "Berlin" && std::stoi(number) > 100) berlin.push_back(utf8);
  }
  std::sort(berlin.begin(), berlin.end());
  ASSERT_GE(berlin.size(), 2u);
  const RemarkWords remark = WordsOfOneRemark(sample / "KUNDEN.DAT");
  ASSERT_FALSE(remark.number.empty()) << "no two words of the remarks name one customer";
  const fs::path importFile = sample / "NEU.TXT";
  std::ofstream(importFile, std::ios::binary) << "Name;Ort\r\nNeumann;Bonn\r\n";
  ASSERT_NO_FATAL_FAILURE(Start());

  // While a data window is open the bar has no "Optionen": Alt+O opens no
  // menu, and F1 then shows the data window's topic, not the menu's.
  ASSERT_EQ(RunTool({"xdotool", "key", "--delay", "60", "alt+o", "F1"}, dir_).code, 0);
  EXPECT_TRUE(HelpShows("Das Datenfenster")) << Keep("alt-o.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the help window closed"));

  ASSERT_NO_FATAL_FAILURE(Keys({"alt+r", "Return"}, "Drucken, Kundenliste"));
  ASSERT_TRUE(Shows("Drucken")) << Keep("print.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+e"}, "Einrichten"));
  EXPECT_TRUE(Shows("Druckereinrichtung")) << Keep("setup.png");
  Picture("names-print-setup.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the set-up cancelled"));
  ASSERT_TRUE(Shows("Drucken")) << Keep("print-again.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "Drucken cancelled"));

  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+w"}, "Gehe zu, Wählen"));
  EXPECT_TRUE(Shows("Nummer w.*hlen")) << Keep("dial.png");
  Picture("names-dial-box.png");
  {
    const auto shot = Settle(nullptr);
    ASSERT_TRUE(shot);
    // The box's two lines of text.
    const auto text = BoxStrip(*shot, 50, 28, 600, 32);
    ASSERT_TRUE(text) << "no box: " << Keep("no-box.png");
    EXPECT_TRUE(zettest::MatchesGolden(*text, std::string(ZET_E2E_DIR) + "/goldens/modem_no_port.png",
                                       kFontTolerance, kFontFraction))
        << "the box says that no modem port is set: " << Keep("dial-box.png");
  }
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "OK in the box"));
  Picture("names-dial.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "Nummer wählen cancelled"));

  ASSERT_NO_FATAL_FAILURE(Keys({"alt+d", "x"}, "Datei, Datensätze exportieren"));
  Picture("names-export.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+d"}, "Durchsuchen"));
  EXPECT_TRUE(Shows("Speichern unter")) << Keep("browse.png");
  Picture("names-export-browse.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the file not chosen"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the export cancelled"));

  // The import wizard's page of the assignment shows its labels whole.
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+d", "m"}, "Datei, Datensätze importieren"));
  ASSERT_TRUE(Shows("Import-Pfadfinder: Datenquelle bestimmen")) << Keep("import.png");
  // The page starts in its list of source kinds; Tab goes on to the file name.
  ASSERT_NO_FATAL_FAILURE(Keys({"Tab"}, "the file name's field"));
  ASSERT_NO_FATAL_FAILURE(Keys({"End", "shift+Home"}, "the file name selected"));
  ASSERT_NO_FATAL_FAILURE(Type(importFile.string(), "the text file"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+w"}, "Weiter"));
  ASSERT_TRUE(Shows("Import-Pfadfinder: Format der Textdatei")) << Keep("import-format.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+w"}, "Weiter"));
  ASSERT_TRUE(Shows("Import-Pfadfinder: Spalten zuweisen")) << Keep("import-assign.png");
  {
    const auto shot = Settle(nullptr);
    ASSERT_TRUE(shot);
    Picture("names-import-assign.png");
    // The page: its text, the two lists under their labels, its buttons.
    const auto page = BoxStrip(*shot, 135, 20, 320, 250);
    ASSERT_TRUE(page) << "no wizard: " << Keep("no-wizard.png");
    EXPECT_TRUE(zettest::MatchesGolden(*page, std::string(ZET_E2E_DIR) + "/goldens/import_assignment.png",
                                       kFontTolerance, kFontFraction))
        << Keep("assignment.png");
  }
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the import cancelled"));

  ASSERT_NO_FATAL_FAILURE(Keys({"alt+s", "v"}, "Suchen, Volltext"));
  ASSERT_TRUE(Shows("Suchen mit Suchbedingung")) << Keep("fulltext.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"F1"}, "F1 in the dialog"));
  EXPECT_TRUE(HelpShows("Volltextsuche")) << Keep("f1-fulltext.png");
  Picture("names-fulltext-help.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the help window closed"));
  ASSERT_TRUE(Shows("Suchen mit Suchbedingung")) << Keep("fulltext-again.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the full-text search cancelled"));
  // The condition typed: two words joined by "+".
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+s", "v"}, "Suchen, Volltext again"));
  // The keyboard starts in the first word's field; checked, the box hands it
  // to the condition.
  ASSERT_NO_FATAL_FAILURE(Keys({"Tab", "Tab", "Tab", "space"}, "Suchbedingung direkt eingeben"));
  ASSERT_NO_FATAL_FAILURE(Type(remark.first + "+" + remark.second, "the condition"));
  Picture("names-fulltext-condition.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+o"}, "OK"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "Ja: only the record found"));
  EXPECT_EQ(CustomerShown(), "request KundenNr: " + remark.number + "\n")
      << remark.first << "+" << remark.second;
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+k", "l"}, "Markierung, Alle Datensätze"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+k", "f", "Return"}, "Markierung, Alle Markierungen entfernen: OK"));

  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+F3"}, "Suchen mit Bedingung"));
  ASSERT_TRUE(Shows("Suchen mit Bedingung")) << Keep("search.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"},
                               "Suchbedingung direkt eingeben"));
  ASSERT_NO_FATAL_FAILURE(Type("UMSATZ > 1000", "a condition with a field the table has not"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+m", "alt+o"}, "Alle passenden Datensätze markieren, OK"));
  EXPECT_TRUE(Shows("Fehler in Bedingung")) << Keep("no-box.png");
  Picture("names-condition-box.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "OK in the box"));
  ASSERT_TRUE(Shows("Suchen mit Bedingung")) << Keep("search-again.png");
  // The keys go into the condition: its text is taken back.
  const std::vector<std::string> back(std::strlen("UMSATZ > 1000"), "BackSpace");
  ASSERT_NO_FATAL_FAILURE(Keys(back, "the condition taken back"));
  ASSERT_NO_FATAL_FAILURE(Type("Ort = \"Berlin\" und KundenNr > 100", "the help's condition"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+o"}, "OK"));
  ASSERT_TRUE(Shows("Suchen")) << Keep("question.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"n"}, "Nein: all records stay"));

  // As the topic "Sortierungen" says: shown alone, then sorted; the status
  // bar's last part names the order.
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+k", "Down", "Down", "Down", "Down", "Return"}, "Nur markierte Datensätze"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+k", "s"}, "Markierung, Markierte Datensätze sortieren"));
  ASSERT_TRUE(Shows("Markierte Datens.*tze sortieren")) << Keep("sort.png");
  ASSERT_NO_FATAL_FAILURE(Type("Name", "the field"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+f"}, "Einfügen: the part taken"));
  Picture("names-sort.png");
  // While the column has the keyboard, "Ok" takes the part once more: the
  // keyboard goes back over "Hilfe" and "Abbrechen" to "Ok" first.
  ASSERT_NO_FATAL_FAILURE(Keys({"shift+Tab", "shift+Tab", "shift+Tab"}, "to Ok"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "Ok"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << Keep("sorted.png");
  Picture("names-sorted-marks.png");
  {
    const auto shot = Settle(nullptr);
    ASSERT_TRUE(shot);
    constexpr int kLeft = 824, kTop = 746, kWidth = 120, kHeight = 17;
    win::Bitmap order(kWidth, kHeight, false);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) order.Set(x, y, shot->Get(kLeft + x, kTop + y));
    EXPECT_TRUE(zettest::MatchesGolden(order, std::string(ZET_E2E_DIR) + "/goldens/marks_sorted_order.png",
                                       kFontTolerance, kFontFraction))
        << "the status bar names the order \"Name\": " << Keep("status.png");
  }
  // The keys, then a settled picture (the first record may be the one shown).
  const auto press = [&](const char* key) {
    ASSERT_EQ(RunTool({"xdotool", "key", key}, dir_).code, 0);
    ASSERT_TRUE(Settle(nullptr));
  };
  ASSERT_NO_FATAL_FAILURE(press("ctrl+Home"));
  std::vector<std::string> walked;
  for (size_t i = 0; i < berlin.size(); ++i) {
    if (i > 0) {
      ASSERT_NO_FATAL_FAILURE(press("ctrl+Next"));
    }
    std::string name = Dde("Kunden", {"request", "Name"}).out;
    walked.push_back(name.substr(std::min(name.size(), std::strlen("request Name: "))));
    if (!walked.back().empty()) walked.back().pop_back();
  }
  EXPECT_EQ(walked, berlin);
  EXPECT_EQ(ReadFile(errors_), "");
}

}  // namespace

// The keys, tool bar and settings of the data windows, each by real input:
// the tool bar's record step, Alt+F7's table structure, Ctrl+K's link
// chooser ended by Alt+C and by Alt+O, and the sort order a window keeps
// from one session to the next.
TEST_F(Session, TheDataWindowsKeysToolBarAndKeptOrder) {
  const auto frameNamed = [&](const std::string& window) {
    return WaitFor([&] { return RunTool({"xdotool", "search", "--name", "\\[" + window + "\\]$"}, dir_).code == 0; },
                   milliseconds(20000));
  };
  const auto blank = Screen();
  ASSERT_TRUE(blank);
  StartProgram();
  ASSERT_TRUE(Settle(blank, kProgramStart)) << "no stable picture of the program";
  ASSERT_EQ(RunTool({"xdotool", "mousemove", "1023", "767"}, dir_).code, 0);
  ASSERT_TRUE(Settle(nullptr));
  ASSERT_TRUE(frameNamed("Kunden"));
  EXPECT_EQ(Dde("Kunden", {"request", "KundenNr"}).out, "request KundenNr: 1\n");

  // The tool bar's "next record" button (the thirteenth, after the print,
  // edit and search groups).
  ASSERT_NO_FATAL_FAILURE(Click(261, 54, "the tool bar's next record"));
  EXPECT_EQ(Dde("Kunden", {"request", "KundenNr"}).out, "request KundenNr: 2\n");

  // Alt+F7: the table's structure in its statistics box; Esc closes it.
  const auto before = Screen();
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+F7"}, "Alt+F7: the table's structure"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}, "the statistics closed"));
  {
    const auto after = Settle(nullptr);
    ASSERT_TRUE(after);
    EXPECT_TRUE(Same(*after, *before)) << "the statistics left something behind: " << Keep("statistics.png");
  }

  // The orders' window; in edit mode Ctrl+K on its customer link opens the
  // customers to choose from, in a modal run Alt+C cancels and Alt+O ends
  // with the customer shown.
  {
    const ToolRun opened = Dde("Kunden", {"execute", "[ActivateForm(\"BESTELLUNGEN.Bestellungen\")]"});
    EXPECT_EQ(opened.out, "execute: ack\n");
  }
  ASSERT_TRUE(frameNamed("Bestellungen"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+adiaeresis", "Tab"}, "Datensätze ändern; to the customer"));
  const std::string customer = Dde("Bestellungen", {"request", "Kunde"}).out;
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+k"}, "Ctrl+K: the customers to choose from"));
  ASSERT_TRUE(frameNamed("Kunden")) << Keep("chooser.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+c"}, "Alt+C: cancelled"));
  ASSERT_TRUE(frameNamed("Bestellungen")) << Keep("cancelled.png");
  EXPECT_EQ(Dde("Bestellungen", {"request", "Kunde"}).out, customer);
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+k"}, "Ctrl+K again"));
  ASSERT_TRUE(frameNamed("Kunden"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next", "alt+o"}, "the next customer, Alt+O: chosen"));
  ASSERT_TRUE(frameNamed("Bestellungen")) << Keep("chosen.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next", "ctrl+Prior"}, "the order written by a move and back"));
  EXPECT_NE(Dde("Bestellungen", {"request", "Kunde"}).out, customer) << "the customer chosen";

  ASSERT_NO_FATAL_FAILURE(Keys({"alt+f", "Down", "Return"}, "Fenster: the customers' window"));
  ASSERT_TRUE(frameNamed("Kunden"));

  // The customers in another order ("Sortierung...", the second index),
  // which the status bar's order field names; then the program ends.
  // Started again, the window shows them in that order.
  const auto orderField = [&] {
    const auto shot = Settle(nullptr);
    std::vector<uint32_t> pixels;
    for (int y = 746; shot && y < 762; ++y)
      for (int x = 824; x < 942; ++x) pixels.push_back(shot->Get(x, y) & 0xFFFFFF);
    return pixels;
  };
  const std::vector<uint32_t> byNumber = orderField();
  ASSERT_NO_FATAL_FAILURE(Keys({"shift+F7"}, "Sortierung"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Down", "Down", "Return"}, "the second index"));
  const std::vector<uint32_t> byIndex = orderField();
  EXPECT_NE(byIndex, byNumber) << "the status bar names no other order: " << Keep("order.png");
  ASSERT_EQ(RunTool({"xdotool", "key", "--delay", "60", "alt+d", "Up", "Return"}, dir_).code, 0);
  ASSERT_TRUE(WaitFor([&] { return !program_.Running(); }, milliseconds(20000))) << Keep("quit.png");
  EXPECT_EQ(program_.Wait(milliseconds(1000)), 0);
  const auto ended = Screen();
  StartProgram();
  ASSERT_TRUE(Settle(ended));
  ASSERT_TRUE(frameNamed("Kunden"));
  ASSERT_EQ(RunTool({"xdotool", "mousemove", "1023", "767"}, dir_).code, 0);
  EXPECT_EQ(orderField(), byIndex) << "the window forgot its order: " << Keep("reopened.png");
  ASSERT_EQ(RunTool({"xdotool", "key", "--delay", "60", "alt+d", "Up", "Return"}, dir_).code, 0);
  ASSERT_TRUE(WaitFor([&] { return !program_.Running(); }, milliseconds(20000)));
  EXPECT_EQ(ReadFile(errors_), "");
}

// Two users of one project in a shared folder, each on a display of their
// own with settings and a runtime folder of their own: the first user's
// program opens the tables with their rights, the second's finds them
// changed by another program and opens them for reading.
class SharedFolder : public NewUser {
 protected:
  // What one user's session holds; the fixture's members hold the user at
  // the keys, the seat the other one.
  struct Seat {
    fs::path user;
    std::string displayName, errors;
    Display* display = nullptr;
    int xkbEvent = 0, bells = 0;
    Process server, program;
  };
  void SetUp() override {
    NewUser::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    other_.user = dir_ / "second";
    fs::create_directories(other_.user / "home");
    fs::create_directories(other_.user / "run");
    SwitchUser();
    StartServer();
    SwitchUser();
  }
  void TearDown() override {
    SwitchUser();
    program_.Kill();
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    server_.Kill();
    SwitchUser();
    NewUser::TearDown();
  }
  // The other user comes to the keys (and the tools to that user's display).
  void SwitchUser() {
    std::swap(user_, other_.user);
    std::swap(displayName_, other_.displayName);
    std::swap(errors_, other_.errors);
    std::swap(display_, other_.display);
    std::swap(xkbEvent_, other_.xkbEvent);
    std::swap(bells_, other_.bells);
    std::swap(server_, other_.server);
    std::swap(program_, other_.program);
    if (!displayName_.empty()) setenv("DISPLAY", displayName_.c_str(), 1);
  }
  // The remark the window of the user at the keys shows.
  std::string RemarkShown() { return Dde("Kunden", {"request", "Bemerkung"}).out; }

  Seat other_;
};

// Customer number, name and remark of every record of a customers' table
// (the sample's, or one exported from it), in record order.
std::vector<std::string> CustomersWithRemarks(const fs::path& file) {
  std::vector<std::string> rows;
  const int32_t relation = ZetRltnOpen(file.string().c_str(), "", 0, 0);
  if (relation <= 0) return rows;
  const int32_t cursor = ZetTableCreate(relation);
  for (int32_t r = ZetTableFirst(cursor); r > 0; r = ZetTableMoveBy(cursor, 1)) {
    char number[32] = {}, name[64] = {};
    ZetTableGetStr(cursor, "KundenNr", number, sizeof number - 1);
    ZetTableGetStr(cursor, "Name", name, sizeof name - 1);
    const int32_t length = ZetTableInitGetMemo(cursor, "Bemerkung");
    std::string text(size_t(std::max(length, 0)), '\0');
    if (length > 0) ZetTableGetMemoBlock(text.data(), length);
    ZetTableDoneGetMemo();
    rows.push_back(std::string(number) + "|" + name + "|" + (length < 0 ? "(" + std::to_string(length) + ")" : text));
  }
  ZetTableDelete(cursor);
  ZetRltnClose(relation);
  return rows;
}

// The files of a folder with the time each was last written.
std::map<std::string, fs::file_time_type> WriteTimes(const fs::path& folder) {
  std::map<std::string, fs::file_time_type> times;
  for (const auto& file : fs::directory_iterator(folder)) times[file.path().filename().string()] = file.last_write_time();
  return times;
}

// Two users on one copy of the sample. The second program finds the tables
// in use by the first and opens them for reading, writing nothing: its
// commands that change records are grey. The first user writes a new word
// into the second customer's remark through the form, twice; the second
// user's window on that customer shows each new remark after its refresh
// (the network clock, no key pressed), never another customer's; the
// second user's export of the customers, run while the first edits, ends,
// and every record it wrote is the record as last confirmed, with its own
// remark.
TEST_F(SharedFolder, TheSecondProgramReadsWhatTheFirstWritesRefreshedAndWhole) {
  // The edit switch and the new-records switch on the tool bar.
  constexpr int kEditSwitchX = 368, kNewRecordsX = 388;
  // The remark of the form, where the form shows it.
  constexpr int kRemarkX0 = 506, kRemarkY0 = 208, kRemarkX1 = 800, kRemarkY1 = 280;
  const auto remarkPixels = [&] {
    std::vector<uint32_t> pixels;
    if (const auto shot = Screen())
      for (int y = kRemarkY0; y < kRemarkY1; ++y)
        for (int x = kRemarkX0; x < kRemarkX1; ++x) pixels.push_back(shot->Get(x, y));
    return pixels;
  };
  const fs::path sample = dir_ / "sample";
  const std::vector<std::string> before = CustomersWithRemarks(sample / "KUNDEN.DAT");
  ASSERT_EQ(before.size(), 150u);
  const std::string remark = before[1].substr(before[1].rfind('|') + 1);
  ASSERT_EQ(remark.find('\r'), std::string::npos) << "the second customer's remark has one line: " << remark;
  // The customers as each confirmed write leaves them.
  std::vector<std::string> confirmed = before;
  const std::vector<std::string> words{kTypedWord, "Frachtrad"};

  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << Keep("first.png");
  EXPECT_TRUE(ToolGlyphBlack(kEditSwitchX)) << Keep("first.png");
  const auto written = WriteTimes(sample);

  SwitchUser();
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << "a box at the open: " << Keep("second.png");
  EXPECT_EQ(WriteTimes(sample), written) << "the second program's open wrote to the project's files";
  EXPECT_FALSE(ToolGlyphBlack(kEditSwitchX)) << "the second may edit: " << Keep("second.png");
  EXPECT_FALSE(ToolGlyphBlack(kNewRecordsX)) << "the second may append: " << Keep("second.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next"}, "second: to the second customer"));
  ASSERT_EQ(RemarkShown(), "request Bemerkung: " + remark + "\n");

  for (size_t round = 0; round < words.size(); ++round) {
    SCOPED_TRACE(words[round]);
    const std::string typed = remark + " " + words[0] + (round == 1 ? " " + words[1] : "");
    // The first user types the word into the remark: the record is held,
    // not yet written.
    SwitchUser();
    if (round == 0) {
      ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next"}, "first: to the second customer"));
      ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+adiaeresis"}, "first: Datensätze ändern"));
    } else {
      ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next"}, "first: back to the second customer"));
    }
    ASSERT_NO_FATAL_FAILURE(Click(750, 300, "first: below the remark's text at its right, its end"));
    ASSERT_NO_FATAL_FAILURE(Type(" " + words[round], "first: a new word in the remark"));

    // Meanwhile the second user exports the customers to a table file.
    SwitchUser();
    const fs::path exported = dir_ / ("Export" + std::to_string(round) + ".DAT");
    ASSERT_NO_FATAL_FAILURE(Keys({"alt+d", "x"}, "second: Datei, Datensätze exportieren"));
    ASSERT_TRUE(Shows("Export aus Tabelle KUNDEN\\.DAT")) << Keep("no-export.png");
    ASSERT_NO_FATAL_FAILURE(Keys({"alt+n"}, "second: to the file's name"));
    ASSERT_NO_FATAL_FAILURE(Type(exported.string(), "second: the file's name"));
    ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "second: OK, export"));
    ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << "the export did not end: " << Keep("export.png");
    ASSERT_TRUE(Settle(nullptr));
    EXPECT_EQ(CustomersWithRemarks(exported), confirmed) << "the export is not the table as last confirmed";

    // The first user's move writes the remark; the second user's window
    // shows it once it refreshed, without a key pressed.
    const auto shownBefore = remarkPixels();
    SwitchUser();
    ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Prior"}, "first: the remark written by the move"));
    ASSERT_EQ(Dde("Kunden", {"request", "KundenNr"}).out, "request KundenNr: 1\n");
    confirmed[1] = before[1].substr(0, before[1].rfind('|') + 1) + typed;
    SwitchUser();
    EXPECT_TRUE(WaitFor([&] { return RemarkShown() == "request Bemerkung: " + typed + "\n"; }, milliseconds(20000)))
        << "the second shows " << RemarkShown() << Keep("not-refreshed.png");
    EXPECT_EQ(Dde("Kunden", {"request", "KundenNr"}).out, "request KundenNr: 2\n");
    const auto refreshed = Settle(nullptr);
    ASSERT_TRUE(refreshed);
    EXPECT_TRUE(remarkPixels() != shownBefore) << "the form shows the former remark: " << Keep("refreshed.png");
    if (const char* keep = std::getenv("QMK_SHARED_SHOT"))
      win::WritePng(*refreshed, std::string(keep) + "." + std::to_string(round) + ".png");
  }

  // Both programs end; the table holds what the first user confirmed.
  for (const char* who : {"second", "first"}) {
    SCOPED_TRACE(who);
    ASSERT_EQ(RunTool({"xdotool", "key", "--delay", "60", "alt+d", "Up", "Return"}, dir_).code, 0);
    ASSERT_TRUE(WaitFor([&] { return !program_.Running(); }, milliseconds(20000))) << Keep("quit.png");
    EXPECT_EQ(program_.Wait(milliseconds(1000)), 0);
    EXPECT_EQ(ReadFile(errors_), "");
    SwitchUser();
  }
  EXPECT_EQ(CustomersWithRemarks(sample / "KUNDEN.DAT"), confirmed);
}

// What the user typed stays when the edit switch goes off, whether the user
// turns it off (Ansicht, Datensätze ändern: Ctrl+Ä) or another program does
// (DDE "ModifyRecords"): the record is written as a move would write it,
// though the customers' form embeds the orders' rows, which share its
// table and learn the switch too. Pokes, refused, change nothing meanwhile.
TEST_F(NewUser, TheEditSwitchTurnedOffKeepsWhatWasTyped) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+adiaeresis", "Tab"}, "Ansicht, Datensätze ändern; to the name"));
  ASSERT_NO_FATAL_FAILURE(Type("Erstmann", "a new name"));
  EXPECT_EQ(Dde("Kunden", {"poke", "Name", "Poker"}).out, "poke Name: nack 0x4009\n");
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+adiaeresis"}, "Ansicht, Datensätze ändern: off"));
  EXPECT_EQ(Dde("Kunden", {"request", "Name"}).out, "request Name: Erstmann\n") << Keep("first.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+adiaeresis", "Tab"}, "Ansicht, Datensätze ändern; to the first name"));
  ASSERT_NO_FATAL_FAILURE(Type("Erstfrau", "a new first name"));
  const auto before = Screen();
  EXPECT_EQ(Dde("Kunden", {"execute", "[ModifyRecords]", "request", "Vorname"}).out,
            "execute: ack\nrequest Vorname: Erstfrau\n");
  ASSERT_TRUE(Settle(before)) << "the switch went off on the screen: " << Keep("second.png");
  const std::vector<std::string> rows = TableRows(dir_ / "sample" / "KUNDEN.DAT", {"Name", "Vorname"});
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "Erstmann|Erstfrau");
  EXPECT_EQ(ReadFile(errors_), "");
}

// A careless client meets the running program: requests of an empty item,
// of another table's expression, pokes of a long, an empty and a nameless
// value and to another table's field, commands that are no command lists,
// an empty or unknown topic. Each is answered and refused as DDE refuses
// it, and the sample's files keep every byte. Two clients advise the same
// item (spelled in two cases) while a third is killed in the middle of its
// advise loop: the record moves three times, each of the two hears every
// move once, and the program goes on answering, also a run of fifty short
// conversations one after the other.
TEST_F(NewUser, CarelessDdeClientsAreRefusedAndTheProgramGoesOn) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const fs::path sample = dir_ / "sample";
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(sample)) files[entry.path().filename().string()] = ReadFile(entry.path());
  const ToolRun refused = Dde("Kunden", {"request", "", "request", "ARTIKEL(Bezeichnung)", "poke", "Name",
                                         std::string(200, 'x'), "poke", "Name", "", "poke", "", "x", "poke",
                                         "Bezeichnung", "x", "execute", "[", "execute", "[A][ ]", "request", "KundenNr"});
  EXPECT_EQ(refused.code, 3);
  EXPECT_EQ(refused.out,
            "request : nack 0x4006\nrequest ARTIKEL(Bezeichnung): nack 0x4009\npoke Name: nack 0x4009\n"
            "poke Name: nack 0x4009\npoke : nack 0x4006\npoke Bezeichnung: nack 0x4009\nexecute: nack 0x4009\n"
            "execute: nack 0x4009\nrequest KundenNr: 1\n");
  EXPECT_EQ(Dde("", {"request", "Name"}).out, "connect: nack 0x4006\n");
  EXPECT_EQ(Dde("Artikel", {"request", "Name"}).out, "connect: nack 0x400A\n");
  for (const auto& [name, bytes] : files) EXPECT_EQ(ReadFile(sample / name), bytes) << name << " changed";

  const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + (user_ / "run").string()};
  const std::string out1 = (dir_ / "a1.out").string(), out2 = (dir_ / "a2.out").string(),
                    out3 = (dir_ / "a3.out").string();
  Process a1 = Process::Start({QMKDDE_PATH, "QMKRUN32", "Kunden", "advise", "Name", "wait", "3"}, env, out1);
  Process a2 = Process::Start({QMKDDE_PATH, "QMKRUN32", "KUNDEN", "advise", "name", "wait", "3"}, env, out2);
  Process a3 = Process::Start({QMKDDE_PATH, "QMKRUN32", "Kunden", "advise", "Name", "wait", "50"}, env, out3);
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string* out : {&out1, &out2, &out3})
      if (ReadFile(*out).find(": ack\n") == std::string::npos) return false;
    return true;
  }, milliseconds(20000)));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next"}, "the next customer"));
  ASSERT_TRUE(WaitFor([&] { return ReadFile(out3).find("data ") != std::string::npos; }, milliseconds(20000)));
  a3.Kill();
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next"}, "the next customer"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next"}, "the next customer"));
  EXPECT_EQ(a1.Wait(milliseconds(20000)), 0);
  EXPECT_EQ(a2.Wait(milliseconds(20000)), 0);
  for (const std::string* out : {&out1, &out2}) {
    const std::string text = ReadFile(*out);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
    EXPECT_NE(text.find("wait: 3\n"), std::string::npos) << text;
  }
  int answered = 0;
  for (int i = 0; i < 50; ++i) answered += Dde("Kunden", {"request", "KundenNr"}).out == "request KundenNr: 4\n";
  EXPECT_EQ(answered, 50);
  EXPECT_EQ(ReadFile(errors_), "");
}

// A replacement over DDE whose selection is a condition on the linked
// table, sent while the other table's window is the active one: it changes
// exactly the records the condition picks through each record's own links,
// whichever window is active, and its box counts them. The records are
// counted beforehand from the sample's tables as they lie (an order names
// its customer's number; a customer's orders are those that name it). The
// box's count is checked against the box of the same selection with its
// own table's window active and another assignment that changes every
// record it picks (a replacement counts the records it changed): the two
// boxes show the same text, so the same picture.
TEST_F(NewUser, ALinkedConditionReplacedOverDdeChangesItsRecordsWhicheverWindowIsActive) {
  const fs::path sample = dir_ / "sample";
  const std::vector<std::string> customersBefore = TableRows(sample / "KUNDEN.DAT", {"KundenNr", "Ort", "Telefon"});
  const std::vector<std::string> ordersBefore = TableRows(sample / "BESTELLUNGEN.DAT", {"Kunde: (KUNDEN)", "Menge"});
  ASSERT_FALSE(customersBefore.empty());
  ASSERT_FALSE(ordersBefore.empty());
  const auto column = [](const std::string& row, int n) {
    size_t start = 0;
    for (int i = 0; i < n; ++i) start = row.find('|', start) + 1;
    return row.substr(start, row.find('|', start) - start);
  };
  // The orders of the customers in Hamburg, and the customers with an
  // order of more than 19.
  std::set<std::string> hamburg, bigBuyers;
  for (const std::string& row : customersBefore)
    if (column(row, 1) == "Hamburg") hamburg.insert(column(row, 0));
  std::vector<bool> hamburgOrders;
  for (const std::string& row : ordersBefore) {
    hamburgOrders.push_back(hamburg.count(column(row, 0)) > 0);
    if (std::atoi(column(row, 1).c_str()) > 19) bigBuyers.insert(column(row, 0));
  }
  const size_t hamburgCount = size_t(std::count(hamburgOrders.begin(), hamburgOrders.end(), true));
  ASSERT_GT(hamburgCount, 0u);
  ASSERT_LT(hamburgCount, ordersBefore.size());
  ASSERT_GT(bigBuyers.size(), 0u);
  ASSERT_LT(bigBuyers.size(), customersBefore.size());

  const std::string quote = " + Chr(39) + ";
  const std::string inHamburg = "'KUNDEN.Ort = '" + quote + "'Hamburg'" + quote + "''";
  const std::string bigOrder = "'BESTELLUNGEN.Menge > 19'";
  // A replacement over DDE on the topic: its box shows; the picture of the
  // box's first lines (its icon and the count), then OK; the command is
  // answered by its outcome once the box has closed (the client waits
  // meanwhile), and acknowledged.
  const auto replace = [&](const std::string& topic, const std::string& selection, const std::string& rule,
                           std::shared_ptr<win::Bitmap>& box) {
    const std::string out = (dir_ / "replace.out").string();
    Process sent = Process::Start({QMKDDE_PATH, "QMKRUN32", topic, "execute",
                                   "[ReplaceFields(" + selection + ", '" + rule + "')]"},
                                  {"XDG_RUNTIME_DIR=" + (user_ / "run").string()}, out);
    ASSERT_TRUE(Shows("Suchen und Ersetzen")) << Keep("no-box.png");
    const auto shot = Settle(nullptr);
    ASSERT_TRUE(shot);
    box = BoxStrip(*shot, 0, 20, 240, 48);
    ASSERT_TRUE(box) << "no box: " << Keep("no-box.png");
    ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "OK in the box that counts the records"));
    EXPECT_EQ(sent.Wait(milliseconds(20000)), 0);
    EXPECT_EQ(ReadFile(out), "execute: ack\n") << topic << ": " << selection;
  };
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]"));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+d", "b", "Return"}, "Datei, Bestellungen"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Bestellungen\\]"));
  // The customers' side, while the orders' window is active.
  std::shared_ptr<win::Bitmap> customersBox, customersCount, ordersBox, ordersCount;
  ASSERT_NO_FATAL_FAILURE(replace("Kunden", bigOrder, "Telefon := Telefon + ' + Chr(39) + '#' + Chr(39) + '",
                                  customersBox));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+d", "Return"}, "Datei, Kunden"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]"));
  ASSERT_NO_FATAL_FAILURE(replace("Kunden", bigOrder, "Stammkunde := 1 - Stammkunde", customersCount));
  // The orders' side, while the customers' window is active.
  ASSERT_NO_FATAL_FAILURE(replace("Bestellungen", inHamburg, "Menge := Menge + 2000", ordersBox));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+d", "b", "Return"}, "Datei, Bestellungen"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Bestellungen\\]"));
  ASSERT_NO_FATAL_FAILURE(replace("Bestellungen", inHamburg, "Menge := Menge - 1000", ordersCount));
  EXPECT_TRUE(Same(*customersBox, *customersCount))
      << "the box does not count " << bigBuyers.size() << " customers: " << Keep("customers.png");
  EXPECT_TRUE(Same(*ordersBox, *ordersCount))
      << "the box does not count " << hamburgCount << " orders: " << Keep("orders.png");
  ASSERT_EQ(RunTool({"xdotool", "key", "--delay", "60", "alt+d", "Up", "Return"}, dir_).code, 0);
  EXPECT_EQ(program_.Wait(milliseconds(30000)), 0);
  EXPECT_EQ(ReadFile(errors_), "");

  const std::vector<std::string> customersAfter = TableRows(sample / "KUNDEN.DAT", {"KundenNr", "Ort", "Telefon"});
  const std::vector<std::string> ordersAfter = TableRows(sample / "BESTELLUNGEN.DAT", {"Kunde: (KUNDEN)", "Menge"});
  ASSERT_EQ(customersAfter.size(), customersBefore.size());
  ASSERT_EQ(ordersAfter.size(), ordersBefore.size());
  // The records that are not as they should be, each with what it should
  // hold; and how many changed.
  std::vector<std::string> wrong;
  size_t customersChanged = 0, ordersChanged = 0;
  for (size_t i = 0; i < customersBefore.size(); ++i) {
    const std::string& before = customersBefore[i];
    customersChanged += customersAfter[i] != before;
    const std::string expected = bigBuyers.count(column(before, 0)) ? before + "#" : before;
    if (customersAfter[i] != expected) wrong.push_back("customer " + customersAfter[i] + " not " + expected);
  }
  for (size_t i = 0; i < ordersBefore.size(); ++i) {
    const std::string& before = ordersBefore[i];
    ordersChanged += ordersAfter[i] != before;
    const std::string expected =
        column(before, 0) + "|" + std::to_string(std::atoi(column(before, 1).c_str()) + (hamburgOrders[i] ? 1000 : 0));
    if (ordersAfter[i] != expected)
      wrong.push_back("order " + std::to_string(i + 1) + " " + ordersAfter[i] + " not " + expected);
  }
  EXPECT_EQ(customersChanged, bigBuyers.size());
  EXPECT_EQ(ordersChanged, hamburgCount);
  if (wrong.size() > 5) wrong.resize(5);
  EXPECT_EQ(wrong, std::vector<std::string>{});
}

// A linked field asked over DDE is read through the record's own link,
// whatever record the other table's window shows: order 53 names customer
// 32, who lives in Hamburg, while the customers' window shows the first
// customer, who does not; and a field of the orders asked on that customer
// is one of his own orders, not the order the orders' window shows. The
// records are taken from the sample's tables as they lie.
TEST_F(NewUser, ALinkedFieldAskedOverDdeIsTheOneTheRecordLinks) {
  const fs::path sample = dir_ / "sample";
  const std::vector<std::string> customers = TableRows(sample / "KUNDEN.DAT", {"KundenNr", "Ort"});
  const std::vector<std::string> orders = TableRows(sample / "BESTELLUNGEN.DAT", {"Kunde: (KUNDEN)", "Menge"});
  ASSERT_GE(orders.size(), 53u);
  ASSERT_GE(customers.size(), 32u);
  const auto field = [](const std::string& row, int n) {
    size_t start = 0;
    for (int i = 0; i < n; ++i) start = row.find('|', start) + 1;
    return row.substr(start, row.find('|', start) - start);
  };
  ASSERT_EQ(field(orders[52], 0), "32");
  ASSERT_EQ(customers[31], "32|Hamburg");
  ASSERT_NE(field(customers[0], 1), "Hamburg");
  // The first customer's first order (his orders are found by the link, in
  // the order of their record numbers).
  std::string firstOrdersMenge;
  for (const std::string& row : orders)
    if (field(row, 0) == "1") {
      firstOrdersMenge = field(row, 1);
      break;
    }
  ASSERT_FALSE(firstOrdersMenge.empty()) << "the first customer has no order";
  ASSERT_NE(firstOrdersMenge, field(orders[52], 1)) << "order 53 would give the same answer";

  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]"));
  ASSERT_EQ(CustomerShown(), "request KundenNr: 1\n");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+d", "b", "Return"}, "Datei, Bestellungen"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Bestellungen\\]"));
  EXPECT_EQ(Dde("Bestellungen", {"execute", "[ShowRec(53)]", "request", "KUNDEN.Ort"}).out,
            "execute: ack\nrequest KUNDEN.Ort: Hamburg\n");
  EXPECT_EQ(CustomerShown(), "request KundenNr: 1\n") << "the customers' window moved";
  EXPECT_EQ(Dde("Kunden", {"request", "BESTELLUNGEN.Menge"}).out, "request BESTELLUNGEN.Menge: " + firstOrdersMenge + "\n");
  EXPECT_EQ(Dde("Bestellungen", {"request", "KUNDEN.Ort"}).out, "request KUNDEN.Ort: Hamburg\n");
  EXPECT_EQ(ReadFile(errors_), "");
}

// A command over DDE that must write the record while a cell of the table
// view holds a date that is none ("abc"): the command is refused, and the
// box that says why shows once; once it is answered the order is still the
// one shown, its text still typed, and the program serves again.
TEST_F(NewUser, ACommandOverDdeThatCannotWriteTheTypedRecordIsRefusedAndItsBoxShowsOnce) {
  // The first row's date cell in the table view of "Bestellungen".
  constexpr int kRowY = 110, kDateX = 426;
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+d", "b", "Return"}, "Datei, Bestellungen"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Bestellungen\\]"));
  ASSERT_NO_FATAL_FAILURE(Keys({"F7"}, "the table view"));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+adiaeresis"}, "Ansicht, Datensätze ändern"));
  ASSERT_NO_FATAL_FAILURE(Click(kDateX, kRowY, "the first order's date"));
  ASSERT_NO_FATAL_FAILURE(Keys({"End", "shift+Home"}, "its text chosen"));
  ASSERT_NO_FATAL_FAILURE(Type("abc", "a date that is none"));
  EXPECT_EQ(Dde("Bestellungen", {"execute", "[ModifyRecords]"}).out, "execute: nack 0x4009\n");
  ASSERT_TRUE(Shows("Eingabefehler")) << Keep("no-box.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}, "OK in the box"));
  EXPECT_TRUE(Shows("Bestellungen - \\[Bestellungen\\]")) << "a second box: " << Keep("second.png");
  EXPECT_EQ(Dde("Bestellungen", {"request", "BestellNr"}).out, "request BestellNr: 1\n");
  EXPECT_TRUE(Shows("Bestellungen - \\[Bestellungen\\]")) << "a second box: " << Keep("second.png");
  EXPECT_EQ(ReadFile(errors_), "");
}

// "Bearbeiten > Neue verknüpfte Datensätze eingeben..." on the customer
// shown, then "Fenster > Alle schließen" while the orders' window waits for
// the new order: the windows refuse, each with its box, and stay; the
// order typed and confirmed with the strip's "Ok" is the one order added,
// linked to that customer, and the program goes on with the customers'
// window, which takes its keys again.
TEST_F(NewUser, CloseAllWhileALinkedEntryRunsKeepsTheEntryAndItsCustomer) {
  const fs::path orders = dir_ / "sample" / "BESTELLUNGEN.DAT";
  const std::vector<std::string> before = TableRows(orders, {"Kunde: (KUNDEN)", "Menge"});
  std::string customer;
  ASSERT_NO_FATAL_FAILURE(StartALinkedOrder(customer));
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+f", "a"}, "Fenster, Alle schlie\xC3\x9F" "en"));
  Picture("close-all-box.png");
  // The customers' window and the orders' window each refuse with the box
  // (the same box in the same place): each is answered OK.
  int boxes = 0;
  for (; boxes < 3 && Shows("QMK Runtime Kernel"); ++boxes) {
    ASSERT_EQ(RunTool({"xdotool", "key", "Return"}, dir_).code, 0) << "OK in box " << boxes + 1;
    ASSERT_TRUE(Settle(nullptr)) << "box " << boxes + 1;
  }
  EXPECT_EQ(boxes, 2) << "the customers' window and the orders' window each refuse";
  ASSERT_TRUE(Shows("Bestellungen - \\[Bestellungen\\]")) << Keep("entry-gone.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+o"}, "the strip's Ok"));
  Picture("after-ok.png");
  ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << Keep("no-customers.png");
  EXPECT_EQ(CustomerShown(), customer);
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+Next"}, "the next customer: the window takes its keys again"));
  EXPECT_NE(CustomerShown(), customer);
  std::vector<std::string> expected = before;
  expected.push_back(customer.substr(std::strlen("request KundenNr: "), customer.size() - 19) + "|7");
  EXPECT_EQ(TableRows(orders, {"Kunde: (KUNDEN)", "Menge"}), expected);
  EXPECT_EQ(ReadFile(errors_), "");
}

// While the orders' linked entry runs, commands sent over DDE to the
// customers' window that started it (a move, a delete without asking, a
// close) are refused as its own close is, with the same text, in the run
// error's box: the client is told so (its transaction refused), and the
// customer stays, shown and on file. The strip's Ok then adds the order,
// linked to that customer.
TEST_F(NewUser, CommandsToTheWindowWhoseLinkedEntryRunsAreRefused) {
  const fs::path sample = dir_ / "sample";
  const std::vector<std::string> customers = TableRows(sample / "KUNDEN.DAT", {"KundenNr", "Name"});
  const std::vector<std::string> orders = TableRows(sample / "BESTELLUNGEN.DAT", {"Kunde: (KUNDEN)", "Menge"});
  std::string customer;
  ASSERT_NO_FATAL_FAILURE(StartALinkedOrder(customer));
  // The window's own commands, and a program's in the entry's window that
  // reaches the customers' window as an object.
  const struct {
    const char *topic, *command;
  } commands[] = {{"Kunden", "[NextRecord]"},
                  {"Kunden", "[DeleteRecord(1)]"},
                  {"Kunden", "[CloseWnd]"},
                  {"Bestellungen", "[FindDataWnd(\"KUNDEN\", \"\").DeleteRecord(1)]"}};
  for (const auto& [topic, command] : commands) {
    SCOPED_TRACE(command);
    const ToolRun sent = Dde(topic, {"execute", command});
    EXPECT_EQ(sent.code, 3) << sent.out;
    ASSERT_TRUE(Shows("Fehler im Ausdruck")) << Keep("no-refusal.png");
    Picture("refused.png");
    ASSERT_EQ(RunTool({"xdotool", "key", "Return"}, dir_).code, 0);
    ASSERT_TRUE(Settle(nullptr));
    ASSERT_TRUE(program_.Running());
    EXPECT_EQ(CustomerShown(), customer);
  }
  ASSERT_TRUE(Shows("Bestellungen - \\[Bestellungen\\]")) << Keep("entry-gone.png");
  ASSERT_NO_FATAL_FAILURE(Keys({"alt+o"}, "the strip's Ok"));
  ASSERT_TRUE(Shows("Bestellungen - \\[Kunden\\]")) << Keep("no-customers.png");
  EXPECT_EQ(CustomerShown(), customer);
  EXPECT_EQ(TableRows(sample / "KUNDEN.DAT", {"KundenNr", "Name"}), customers);
  std::vector<std::string> expected = orders;
  expected.push_back(customer.substr(std::strlen("request KundenNr: "), customer.size() - 19) + "|7");
  EXPECT_EQ(TableRows(sample / "BESTELLUNGEN.DAT", {"Kunde: (KUNDEN)", "Menge"}), expected);
  // Once the entry is over the window takes commands again, the program's
  // way to it too (so the refusal above was not the command's own fault).
  EXPECT_EQ(Dde("Kunden", {"execute", "[FindDataWnd(\"KUNDEN\", \"\").NextRecord]"}).code, 0);
  EXPECT_NE(CustomerShown(), customer);
  EXPECT_EQ(ReadFile(errors_), "");
}
