// The runtime's spine driven headless on the engine fake and the virtual
// clock: the start with its engine check, the network clock, closing with
// and without a print preview, the order of the shutdown, the main frame's
// commands and hints, its tool bar's pictures and tool tips, and the
// application object's boxes.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/tooltip.h"
#include "platform/dialogs/provider.h"
#include "platform/dialogs/realprovider.h"
#include "platform/help/helpwnd.h"
#include "platform/help/hlpwriter.h"
#include "platform/help/tests/hlpsample.h"
#include "platform/serial.h"
#include "platform/settings/profile.h"
#include "platform/testing/ui.h"
#include "platform/win/input.h"
#include "runtime/dataviews/datamdi.h"
#include "runtime/services/dialdlg.h"
#include "runtime/services/inputdlg.h"
#include "runtime/shell/basewnd.h"
#include "runtime/shell/tests/fake_engine.h"
#include "runtime/shell/userframe.h"
#include "runtime/shell/zetapp.h"
#include "runtime/toolkit/kxdib.h"
#include "runtime/toolkit/kxdibctl.h"
#include "runtime/toolkit/kxmdiframe.h"
#include "runtime/toolkit/kxmemoed.h"
#include "runtime/toolkit/kxstream.h"
#include "runtime/toolkit/kxstring.h"
#include "runtime/toolkit/kxtexted.h"
#include "runtime/toolkit/kxutil.h"

using namespace shell;

namespace {

// Codes the spine hands to the exit hook instead of ending the process. SetUp clears them, and the
// tests compare them, for example {1} for a refused engine version.
std::vector<int> exits;
void RecordExit(int code) { exits.push_back(code); }

// A project controller that notes what the spine asks of it in the engine's
// log, so that one log holds the whole order.
class TestController : public TProjectController {
 public:
  // The controller writes to the engine fake's log, so controller calls and engine calls land in a
  // single list in the order they happened.
  TestController(std::vector<std::string>& log, bool opens) : log_(log), opens_(opens) {}
  bool OpenProject(const std::string& path) override {
    // Only the file name is logged, so the temporary folder's path never reaches the expected
    // logs.
    log_.push_back("OpenProject " + std::filesystem::path(path).filename().string());
    // The answer set by the parts becomes both the result and the open state that IsOpen reports
    // afterwards.
    return open_ = opens_;
  }
  bool IsOpen() const override { return open_; }
  // The frame takes this title as its caption, as the stored-project test checks.
  std::string Title() const override { return "Kunden_Verwaltung"; }
  void CloseProject() override {
    log_.push_back("CloseProject");
    open_ = false;
  }
  void FireProjectEvent(const char* name) override { log_.push_back(std::string("Fire ") + name); }
  void OpenAutoStartElements() override { log_.push_back("OpenAutoStartElements"); }
  // Only command 50083 names an element, group 1 element 0, which the command test expects as
  // "ActivateElement 1 0".
  bool ElementOfCommand(int32_t id, int& group, int& element) const override {
    if (id != 50083) return false;
    group = 1, element = 0;
    return true;
  }
  void ActivateElement(int group, int element) override {
    log_.push_back("ActivateElement " + std::to_string(group) + " " + std::to_string(element));
  }
  // The titles feed the hints: underscores become spaces, so "Kunden_Liste" turns into "Kunden
  // Liste ausführen". An id without a title gives an empty hint.
  std::string CommandTitle(int32_t id) const override {
    switch (id) {
      case 50000: return "Kunden";
      case 50003: return "Artikel";
      case 50083: return "Kunden_Liste";
      case 55001: return "Neu_anlegen";
      default: return "";
    }
  }
  // Logs the macro text, empty for null, and remembers the asking window so the form test can
  // check who asked. It answers macroCode.
  int32_t RunMacro(fw::TWindow* window, const char* text, bool) override {
    log_.push_back(std::string("RunMacro ") + (text ? text : ""));
    macroWindow = window;
    return macroCode;
  }
  int32_t macroCode = 0;
  fw::TWindow* macroWindow = nullptr;

 private:
  std::vector<std::string>& log_;
  bool opens_;
  bool open_ = false;
};

// The DDE service notes its deletion, and whether timer 1 was stopped then.
class TestDde : public TDdeService {
 public:
  TestDde(std::vector<std::string>& log, win::HWND client) : TDdeService("SPINETEST"), log_(log), client_(client) {}
  // KillTimer succeeds only on a timer that still runs, so "KillTimer" in the log shows the spine
  // stopped the network clock before deleting the DDE service. The shutdown tests expect exactly
  // that order.
  ~TestDde() override {
    log_.push_back(win::KillTimer(client_, kNetworkTimer) ? "timer still running" : "KillTimer");
    log_.push_back("DDE delete");
  }

 private:
  std::vector<std::string>& log_;
  win::HWND client_;
};

class TestParts : public TShellParts {
 public:
  explicit TestParts(std::vector<std::string>& log) : log_(log) {}
  // projectOpens is read when the controller is made, so a test sets it before Start.
  std::unique_ptr<TProjectController> CreateProjectController() override {
    return std::make_unique<TestController>(log_, projectOpens);
  }
  // The service gets the base window's handle, the window whose network timer the destructor
  // checks.
  std::unique_ptr<TDdeService> CreateDdeService(win::HWND frame) override {
    return std::make_unique<TestDde>(log_, BaseWindowOf(fw::TWindow::FromHandle(frame))->GetHandle());
  }
  bool projectOpens = true;

 private:
  std::vector<std::string>& log_;
};

// A document window of a kind; it may refuse to close, and it notes the
// refreshes of the network clock and the commands it gets.
class TestChild : public kxmdi::TKxMdiChild, public dataviews::TDataWindowChild {
 public:
  TestChild(kxmdi::TKxMdiClient* client, const char* name, int16_t kind, bool refresh = false)
      : TKxMdiChild(client, name, name, kind), refresh_(refresh) {}
  // Counts each refresh the network clock asks for and answers as constructed. In the clock test
  // the child after the first child that answers true is never asked.
  bool ResetView() override {
    ++resets;
    return refresh_;
  }
  // A refusal set by the test wins; otherwise the window's own check decides.
  bool CanClose() override { return !refuses && TKxMdiChild::CanClose(); }
  // Only data windows are asked this, as the test with a memo editor that may not close shows.
  bool MayClose() const override { return mayClose; }
  // F1 in a data window asks for this context, 50083 in the help tests.
  uint16_t GetHelpContext() override { return help; }
  uint16_t help = 0;
  // Records project commands the frame forwards to the active window, such as 55001.
  void FormCommand(int32_t id) override { commands.push_back(id); }
  int resets = 0;
  bool refuses = false, mayClose = true;
  std::vector<int32_t> commands;
  // The names that came with the editor's command 10416.
  std::vector<std::string> named;
  // The record steps (2042) an editor asked for, and the table structures
  // shown.
  std::vector<win::LPARAM> steps;
  int structures = 0;
  void ShowTableStructure() override { ++structures; }

 protected:
  // Takes the editor command with the name its lParam points to, and the record steps an editor
  // sends, returning 1 for a step. Every other message goes to the MDI child.
  win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override {
    if (msg == win::WM_COMMAND && win::LOWORD(wParam) == kCmChildCommand) {
      // The text is copied at once into the list, so the checks later do not depend on the
      // sender's buffer.
      named.push_back(reinterpret_cast<const char*>(lParam));
      return 0;
    }
    if (msg == kxmemoed::WM_NAVIGATERECORD) {
      steps.push_back(lParam);
      return 1;
    }
    return TKxMdiChild::WindowProc(msg, wParam, lParam);
  }

 private:
  bool refresh_;
};

// A memo control in a data window: the owner of a memo editor.
class MemoOwner : public fw::TWindow, public kxmemoed::TKxEditorOwner {
 public:
  // A child of the data window captioned "Bemerkung". WindowClosed marks it, which the memo test
  // checks after "Zurück ins Datenfenster".
  explicit MemoOwner(fw::TWindow* data) : fw::TWindow(data, "Bemerkung") {}
  void ActivateOwner() override {}
  void WindowClosed() override { closed = true; }
  bool closed = false;
};

class spine_test : public zettest::UiTest {
 protected:
  // The exit hook and the shell parts are installed before any application exists, because the
  // start already creates the controller and the DDE service from them.
  void SetUp() override {
    UiTest::SetUp();
    exits.clear();
    SetExitHook(&RecordExit);
    SetShellParts(&parts_);
    server_ = std::make_unique<TAutomationServer>();
  }
  void TearDown() override {
    // The application goes first so its shutdown still sees the parts and the exit hook; the hooks
    // are then removed in reverse order of installation.
    app_.reset();
    server_.reset();
    SetShellParts(nullptr);
    SetExitHook(nullptr);
    UiTest::TearDown();
  }
  // The runtime's start, as the program runs it up to its loop.
  void Start(const std::string& storedProject = "") {
    // Each call makes a new application, so a test that starts twice resets app_ in between.
    app_ = std::make_unique<TQmkRuntimeApp>();
    app_->InitMainWindow();
    frame_ = static_cast<TUserFrame*>(app_->GetMainWindow());
    base_ = frame_->GetBaseWindow();
    ASSERT_NE(base_, nullptr);
    // Set before Create: the start log shows the project opening while the frame is created.
    base_->StoredProjectPath = storedProject;
    ASSERT_TRUE(frame_->Create());
    // CmdShow comes from the stored placement, 3 for an entry ending in 2 and 1 for one ending in
    // 0, as the placement test traces.
    frame_->Show(app_->CmdShow);
    Settle();
  }
  TestChild* AddChild(const char* name, int16_t kind, bool refresh = false) {
    // Made with new and handed to the base window; no test here deletes a child itself.
    auto* child = new TestChild(base_, name, kind, refresh);
    EXPECT_TRUE(base_->AddChild(child));
    return child;
  }
  void Close() {
    // Settle lets the steps the close posts run before the test checks the result.
    win::SendMessage(frame_->GetHandle(), win::WM_CLOSE, 0, 0);
    Settle();
  }
  // The handle's id as the engine fake logs it in ZetLogin and ZetLogout.
  std::string FrameId() const { return std::to_string(frame_->GetHandle().id); }
  // The picture window over the frame, null when none shows.
  kxmdi::TStartLogo* ShownLogo() const {
    // A logo object whose window is already gone does not count, so only a picture still on screen
    // is returned.
    for (fw::TWindow* child : frame_->Children())
      if (auto* found = dynamic_cast<kxmdi::TStartLogo*>(child); found && found->GetHandle()) return found;
    return nullptr;
  }
  // The picture window's size, {0, 0} when none shows.
  std::pair<int, int> ShownLogoSize() const {
    const kxmdi::TStartLogo* logo = ShownLogo();
    if (!logo) return {0, 0};
    win::RECT r;
    win::GetWindowRect(logo->GetHandle(), &r);
    return {r.right - r.left, r.bottom - r.top};
  }
  // The settings count as written once the profile file exists; tests that need a fresh answer
  // remove the file first.
  bool SettingsWritten() const { return std::filesystem::exists(platform::ProfilePath(base_->IniFile())); }

  // Declared in this order on purpose: the scope installs engine_ and the parts log into
  // engine_.log, so both need the engine already built.
  shelltest::FakeEngine engine_;
  shelltest::FakeEngineScope scope_{engine_};
  TestParts parts_{engine_.log};
  std::unique_ptr<TAutomationServer> server_;
  std::unique_ptr<TQmkRuntimeApp> app_;
  TUserFrame* frame_ = nullptr;
  TZetBaseWindow* base_ = nullptr;
};

// Versions below 4002 stop the start with a box and exit code 1 before any login. 4002 and 4003
// log in with the frame's id.
TEST_F(spine_test, TheEnginesVersionDecidesTheStart) {
  struct Case {
    int32_t version;
    std::vector<int> exits;
    bool loggedIn;
  };
  for (const Case& c : {Case{4001, {1}, false}, Case{4002, {}, true}, Case{4003, {}, true}}) {
    SCOPED_TRACE(c.version);
    engine_.version = c.version;
    engine_.log.clear();
    exits.clear();
    // A box is answered only for the version that shows one; an unanswered box would fail the run.
    if (!c.loggedIn) Answers().MessageBox(win::IDOK);
    Start();
    EXPECT_EQ(exits, c.exits);
    std::vector<std::string> expected = {"ZetGetVersion"};
    if (c.loggedIn) expected.push_back("ZetLogin " + FrameId());
    EXPECT_EQ(engine_.log, expected);
    app_.reset();
  }
  // Across all three starts only the refused version left a box.
  EXPECT_EQ(Answers().Log(), (std::vector<std::string>{
                                 "QMK Runtime Kernel: Zetra Database Engine is not a current version. Application "
                                 "will shut down."}));
}

TEST_F(spine_test, TheStoredProjectOpensAndClosesAroundTheRunAndTheShutdownKeepsItsOrder) {
  Start(TempDir() + "/KUNDEN.QPJ");
  // The frame registers first, so it holds the first object handle.
  EXPECT_EQ(frame_->GetObjectHandle(), kFirstObjectHandle);
  EXPECT_EQ(win::GetWindowText(frame_->GetHandle()), "Kunden_Verwaltung");
  const std::vector<std::string> started = {"ZetGetVersion", "ZetLogin " + FrameId(), "OpenProject KUNDEN.QPJ",
                                            "OpenAutoStartElements", "Fire OnOpenProject"};
  EXPECT_EQ(engine_.log, started);
  engine_.log.clear();
  // Taken before closing, because the frame has no handle afterwards.
  const std::string frameId = FrameId();
  Close();
  // The project's close event fires while the project is still open, the network timer stops
  // before the DDE service goes, and logging out comes last.
  EXPECT_EQ(engine_.log, (std::vector<std::string>{"Fire OnCloseProject", "CloseProject", "KillTimer", "DDE delete",
                                                   "ExitCommands", "ZetLogout " + frameId}));
  EXPECT_TRUE(SettingsWritten());
}

TEST_F(spine_test, TheStartLogoShowsForThreeSecondsWhenTheProjectsFolderHasOne) {
  const auto logo = [this] { return ShownLogo(); };
  Start(TempDir() + "/KUNDEN.QPJ");
  // Without LOGO.BMP nothing shows, and no box complains.
  EXPECT_EQ(logo(), nullptr);  // no LOGO.BMP: nothing, and no box
  // The first run must end before the picture is written, so the next start finds it.
  app_.reset();
  {
    // The block closes the file before the next start reads it.
    const kxobject::TKxDib picture(kxobject::TKxDib::FromResource{}, platform::ResId(23036));
    kxobject::TKxFileStream file((TempDir() + "/LOGO.BMP").c_str(), kxobject::kFileCreate);
    picture.WriteBmp(file);
  }

  Start(TempDir() + "/KUNDEN.QPJ");
  ASSERT_NE(logo(), nullptr);
  // One millisecond short of kStartLogoMs the logo still shows; it vanishes exactly at the limit.
  Clock().Advance(kStartLogoMs - 1);
  Settle();
  EXPECT_NE(logo(), nullptr);
  Clock().Advance(1);
  Settle();
  EXPECT_EQ(logo(), nullptr);
  EXPECT_TRUE(Answers().Log().empty());
}

TEST_F(spine_test, TheHookLibraryIsNamedAfterTheProjectsFile) {
  Start();
  struct Case {
    const char* project;
    const char* module;
  };
  // The stem keeps at most seven characters and "hooks" fills it up to eight: KUNDEN plus "ho",
  // ABC plus "hooks", VERWALT plus "h". Only the last extension is dropped, so "v1.2" keeps its
  // dot. A backslash path works as well, and no project gives "hooks.dll".
  for (const Case& c : {Case{"/daten/KUNDEN.QPJ", "KUNDENho.dll"}, Case{"C:\\QMK\\ABC.QPJ", "ABChooks.dll"},
                        Case{"/daten/VERWALTUNG.QPJ", "VERWALTh.dll"}, Case{"/daten/v1.2.QPJ", "v1.2hook.dll"},
                        Case{"QMKTEST.QPJ", "QMKTESTh.dll"}, Case{"", "hooks.dll"}}) {
    base_->StoredProjectPath = c.project;
    EXPECT_EQ(base_->GetHookModule(), c.module) << c.project;
  }
}

// Hilfe > System shows the picture of the system information for ten
// seconds: the hook library's while something has loaded it, else the
// program's own; looking it up leaves the library as it found it.
TEST_F(spine_test, TheSystemInformationShowsTheHookLibrarysPictureElseTheProgramsForTenSeconds) {
  // With QMKTEST.QPJ the hook module is named QMKTESTh.dll, so the picture depends on whether that
  // library is loaded.
  Start(TempDir() + "/QMKTEST.QPJ");
  const kxobject::TKxDib own(kxobject::TKxDib::FromResource{}, platform::ResId("QMKINFO"));
  const kxobject::TKxDib hooks(kxobject::TKxDib::FromResource{}, platform::ResId(23036));
  ASSERT_TRUE(own.IsOK() && hooks.IsOK());
  // The shown window's size tells which picture was used; only the first run is also compared with
  // a golden image. The ASSERT leaves the lambda only, not the test.
  const auto showFor10Seconds = [&](const kxobject::TKxDib& picture, const char* golden) {
    EXPECT_TRUE(Menu(frame_->GetHandle(), {"&Hilfe", "&System..."}));
    Settle();
    ASSERT_EQ(ShownLogoSize(), std::make_pair(picture.Width(), picture.Height()));
    if (golden) {
      EXPECT_TRUE(MatchesWindowGolden(ShownLogo()->GetHandle(), ZET_SHELL_TESTS_DIR, golden));
    }
    // Ten seconds traced to the millisecond: the picture still shows at kSystemInfoMs - 1 and is
    // gone at kSystemInfoMs.
    Clock().Advance(kSystemInfoMs - 1);
    Settle();
    EXPECT_NE(ShownLogo(), nullptr);
    Clock().Advance(1);
    Settle();
    EXPECT_EQ(ShownLogo(), nullptr);
  };
  showFor10Seconds(own, "system_info");
  void* library = dlopen(SHELL_TEST_HOOKS_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  showFor10Seconds(hooks, nullptr);
  // With KUNDEN.QPJ the lookup asks for KUNDENho.dll, which is not loaded, so the program's own
  // picture shows even though the hooks library is open.
  base_->StoredProjectPath = TempDir() + "/KUNDEN.QPJ";  // another project's library: not loaded
  showFor10Seconds(own, nullptr);
  dlclose(library);
  // Once the test drops its handle the library is no longer loaded, so the lookups took no lasting
  // reference of their own.
  EXPECT_EQ(dlopen("QMKTESTh.dll", RTLD_LAZY | RTLD_NOLOAD), nullptr);  // nothing kept it loaded
  base_->StoredProjectPath = TempDir() + "/QMKTEST.QPJ";
  showFor10Seconds(own, nullptr);
  EXPECT_TRUE(Answers().Log().empty());
}

// Hilfe > Info shows "INFO.BMP" from the project's folder, else the
// program's own picture, never an empty frame.
TEST_F(spine_test, TheAboutBoxShowsThePictureBesideTheProjectElseTheProgramsOwn) {
  // Then acts on the modal box once it shows: it reads the picture of control 99, optionally
  // compares a golden image, and confirms with OK so that Menu returns. A box without a picture
  // leaves the size at {0, 0}.
  const auto aboutPicture = [this](const char* golden) {
    std::pair<int, int> size;
    Then([&] {
      const win::HWND d = win::ModalWindows().back();
      auto* control = dynamic_cast<kxobject::TDibControl*>(fw::TWindow::FromHandle(win::GetDlgItem(d, 99)));
      const kxobject::TKxDib* dib = control ? control->GetDib() : nullptr;
      if (dib) size = {dib->Width(), dib->Height()};
      if (golden) {
        EXPECT_TRUE(MatchesWindowGolden(d, ZET_SHELL_TESTS_DIR, golden));
      }
      win::SendMessage(d, win::WM_COMMAND, win::IDOK, 0);
    });
    EXPECT_TRUE(Menu(frame_->GetHandle(), {"&Hilfe", "I&nfo..."}));
    return size;
  };
  const kxobject::TKxDib own(kxobject::TKxDib::FromResource{}, platform::ResId("INFO"));
  ASSERT_TRUE(own.IsOK());
  Start(TempDir() + "/KUNDEN.QPJ");
  EXPECT_EQ(aboutPicture("about_11302"), std::make_pair(own.Width(), own.Height()));
  {
    const kxobject::TKxDib picture(kxobject::TKxDib::FromResource{}, platform::ResId(23036));
    kxobject::TKxFileStream file((TempDir() + "/INFO.BMP").c_str(), kxobject::kFileCreate);
    picture.WriteBmp(file);
  }
  // INFO.BMP beside the project wins; the picture written from resource 23036 measures 16 by 16.
  EXPECT_EQ(aboutPicture(nullptr), std::make_pair(16, 16));
}

TEST_F(spine_test, AProjectThatDoesNotOpenEndsTheProgram) {
  parts_.projectOpens = false;
  Start(TempDir() + "/FEHLT.QPJ");
  // A project that fails to open leaves no frame window, logs out last and never fires the open
  // event.
  EXPECT_FALSE(frame_->GetHandle());
  EXPECT_EQ(engine_.log.back().rfind("ZetLogout ", 0), 0u);
  EXPECT_EQ(std::count(engine_.log.begin(), engine_.log.end(), "Fire OnOpenProject"), 0);
}

// RunInstance builds its own main window, so the path is set inside InitMainWindow. When the
// project opens, a WM_CLOSE posted from the loop ends the run with 0; otherwise the run answers
// kProjectNotOpened.
TEST_F(spine_test, TheRunOfAProjectThatDoesNotOpenAnswersFailureAnOrdinaryRunSuccess) {
  class Run : public TQmkRuntimeApp {
   public:
    explicit Run(std::string path) : path_(std::move(path)) {}
    void InitMainWindow() override {
      TQmkRuntimeApp::InitMainWindow();
      BaseWindowOf(GetMainWindow())->StoredProjectPath = path_;
    }
    std::string path_;
  };
  for (const bool opens : {false, true}) {
    parts_.projectOpens = opens;
    Run run(TempDir() + "/KUNDEN.QPJ");
    if (opens) Then([&] { win::PostMessage(run.GetMainWindow()->GetHandle(), win::WM_CLOSE, 0, 0); }, "Beenden");
    EXPECT_EQ(run.RunInstance(), opens ? 0 : kProjectNotOpened) << opens;
  }
}

TEST_F(spine_test, ClosingAsksEveryChildFirst) {
  struct Case {
    const char* name;
    int16_t activeKind;
    bool refuses;
    const char* box;  // null: none
  };
  // While a print preview is active, closing shows a box; a child that refuses ends the close
  // silently. In both cases every window survives, nothing is written and the base window is no
  // longer closing.
  const Case cases[] = {
      {"a print preview is active", kPreviewKind, false,
       "Anwendung beenden: Anwendung kann nicht beendet werden, solange die Druckvorschau aktiv ist."},
      {"a child refuses", kDataWindowKind, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    TestChild* other = AddChild("Kunden", kDataWindowKind);
    TestChild* active = AddChild("Aktiv", c.activeKind);
    active->refuses = c.refuses;
    // Boxes already logged, so only this close's box is counted.
    const size_t boxes = Answers().Log().size();
    if (c.box) Answers().MessageBox(win::IDOK);
    Close();
    EXPECT_TRUE(frame_->GetHandle());
    EXPECT_TRUE(other->GetHandle() && active->GetHandle());
    EXPECT_EQ(Answers().Log().size(), boxes + (c.box ? 1 : 0));
    if (c.box) {
      EXPECT_EQ(Answers().Log().back(), c.box);
    }
    EXPECT_FALSE(SettingsWritten());
    EXPECT_FALSE(base_->Closing());
    // Lifted so the application can close its windows when it is reset.
    active->refuses = false;
    app_.reset();
  }
}

TEST_F(spine_test, TheNetworkClockAsksTheEngineEveryTaktSecondsAndRefreshesUntilAChildAnswers) {
  for (int takt : {5, 1}) {
    SCOPED_TRACE(takt);
    // The interval is read at start, so it is written before Start.
    win::WritePrivateProfileStringA("Netzwerk", "Takt", std::to_string(takt).c_str(), "shell_tests.ini");
    Start();
    TestChild* first = AddChild("Eins", kDataWindowKind, false);
    TestChild* second = AddChild("Zwei", kDataWindowKind, true);
    TestChild* third = AddChild("Drei", kDataWindowKind, false);
    engine_.log.clear();
    std::vector<int> seconds, expected;
    for (int s = 1; s <= 15; ++s) {
      // Each advance of kNetworkTimerMs counts as one second. The engine is asked in the seconds
      // that are multiples of the interval, so an interval of 5 gives 5, 10 and 15, which is three
      // rounds.
      Clock().Advance(kNetworkTimerMs);
      Settle();
      // A count of calls higher than the seconds recorded so far means this step asked the engine.
      if (std::count(engine_.log.begin(), engine_.log.end(), "ZetRegisterModifications") > int(seconds.size()))
        seconds.push_back(s);
      if (s % takt == 0) expected.push_back(s);
    }
    EXPECT_EQ(seconds, expected);
    const int rounds = int(expected.size());
    EXPECT_EQ(first->resets, rounds);
    EXPECT_EQ(second->resets, rounds);
    // "Zwei" answers true in each round, so "Drei" behind it is never refreshed, while "Eins" and
    // "Zwei" are refreshed every round.
    EXPECT_EQ(third->resets, 0);
    app_.reset();
  }
}

TEST_F(spine_test, TheStoredPlacementPlacesTheFrameAndClosingKeepsIt) {
  struct Case {
    const char* stored;
    int cmdShow;
    win::RECT rect;
    const char* written;
  };
  // The fields are left, top, width and height plus a show flag: 10, 20, 800, 600 places the frame
  // at 10, 20 to 810, 620. Flag 2 opens the frame over the whole 1024 by 768 screen. An entry the
  // start does not take falls back to 0, 0, 1024, 691. Closing writes back the placement the frame
  // has.
  for (const Case& c : {Case{"10, 20, 800, 600, 2", 3, {0, 0, 1024, 768}, "0, 0, 1024, 768, 2"},
                        Case{"10, 20, 800, 600, 0", 1, {10, 20, 810, 620}, "10, 20, 800, 600, 0"},
                        Case{"-5, 20, 800", 1, {0, 0, 1024, 691}, "0, 0, 1024, 691, 0"}}) {
    SCOPED_TRACE(c.stored);
    win::WritePrivateProfileStringA("Start", "Position", c.stored, "shell_tests.ini");
    Start();
    EXPECT_EQ(app_->CmdShow, c.cmdShow);
    win::RECT r;
    win::GetWindowRect(frame_->GetHandle(), &r);
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
              std::vector<int>({c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}));
    Close();
    char written[64] = "";
    win::GetPrivateProfileStringA("Start", "Position", "", written, sizeof written, "shell_tests.ini");
    EXPECT_STREQ(written, c.written);
    app_.reset();
  }
}

TEST_F(spine_test, AMacroRequestNeedsStackLeftAndItsCopyIsFreedWhatever) {
  Start();
  Answers().MessageBox(win::IDOK);
  struct Run {
    TUserFrame* frame;
    TMacroRequest request;
    int32_t code = -1;
    // Spends the stack down to less than the reserve, then asks. Each frame
    // reads its block after the deeper call returns and the address escapes
    // into an asm operand, so no optimizer can turn the recursion into a loop
    // or drop the block.
    static void Deep(Run& run) {
      volatile char spent[1024];
      spent[0] = 0;
      asm volatile("" : : "r"(spent) : "memory");
      if (kxutil::StackAvail() >= kMacroStackReserve)
        Deep(run);
      else
        run.code = run.frame->RunMacro(kMacroFreeText, &run.request);
      run.code += spent[0];
    }
    static void* Thread(void* self) {
      Deep(*static_cast<Run*>(self));
      return nullptr;
    }
  } run{frame_, {win::HWND(), new char[8]{"Beep()"}}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // A small stack keeps the recursion to a few hundred one-kilobyte frames before the reserve is
  // reached.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, &Run::Thread, &run), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // The refusal answers 0 and shows a warning box instead of an error code.
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.request.Text, nullptr);
  EXPECT_EQ(Answers().Log().back(), "Makro ausf\xfchren: QMK kann kein verschachteltes LUMO-Makro mehr aufrufen");

  // With stack enough the project's data window runs it; there is none here.
  TMacroRequest kept{win::HWND(), nullptr};
  EXPECT_EQ(frame_->RunMacro(kMacroLoadModule, &kept), 0);
}

TEST_F(spine_test, ProjectCommandsAndTheirHints) {
  Start();
  struct Hint {
    int32_t id;
    int kind;
    std::string text;
  };
  // 50000 and 50003 are also messages of the string table; 50001 is an
  // element without a title.
  for (const Hint& h : {Hint{50083, kHintStatusLine, "Kunden Liste ausf\xfchren"},
                        Hint{50000, kHintStatusLine, "Kunden ausf\xfchren"},
                        Hint{50003, kHintToolTip, "Artikel ausf\xfchren"},
                        Hint{50001, kHintStatusLine, ""},
                        Hint{55001, kHintStatusLine, "Neu anlegen"},
                        Hint{12001, kHintToolTip, "Anwender-Optionen einstellen"},
                        Hint{12014, kHintStatusLine, ""}})
    EXPECT_EQ(frame_->GetHintText(h.id, h.kind), h.text) << h.id;

  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 50083, 0);
  // With no active child there is nothing to send the form command to, and nothing is logged.
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 55001, 0);  // no active child: nowhere
  TestChild* child = AddChild("Kunden", kDataWindowKind);
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 55001, 0);
  // 55001 adds nothing to the engine log, so its last line is still 50083's activation; the data
  // window received 55001 as a form command.
  EXPECT_EQ(engine_.log.back(), "ActivateElement 1 0");
  EXPECT_EQ(child->commands, (std::vector<int32_t>{55001}));
}

TEST_F(spine_test, TheUsersSettingsChangeOnlyWithOkAndAreWrittenAtOnce) {
  // The stored port preselects the list: COM3 stands at index 3 of five, so index 2, chosen below,
  // reads back as COM2.
  win::WritePrivateProfileStringA("Modem", "Anschlu\xdf", "COM3", "shell_tests.ini");
  Start();
  const auto dialog = [] { return win::ModalWindows().back(); };
  // Cancel runs first, so the OK pass opens the dialog on the same stored values.
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    Then([&] {
      const win::HWND d = dialog();
      const win::HWND ports = win::GetDlgItem(d, 204);
      EXPECT_EQ(win::SendMessage(ports, win::CB_GETCOUNT), 5);
      EXPECT_EQ(win::SendMessage(ports, win::CB_GETCURSEL), 3);  // COM3
      EXPECT_EQ(win::SendMessage(win::GetDlgItem(d, 200), win::BM_GETCHECK), 1);
      EXPECT_EQ(win::SendMessage(win::GetDlgItem(d, 205), win::BM_GETCHECK), 1);  // tone dialling is off
      if (!ok) {
        EXPECT_TRUE(MatchesWindowGolden(d, ZET_SHELL_TESTS_DIR, "user_settings_12004"));
      }
      win::SendMessage(ports, win::CB_SETCURSEL, 2);
      win::SendMessage(win::GetDlgItem(d, 200), win::BM_SETCHECK, 0);
      // Clearing check 205 turns tone dialling on and clearing 200 turns tips off, as the checks
      // after OK show.
      win::SendMessage(win::GetDlgItem(d, 205), win::BM_SETCHECK, 0);  // tone dialling
      win::SetWindowText(win::GetDlgItem(d, 206), "C:\\SETUP");
      win::SendMessage(d, win::WM_COMMAND, ok ? win::IDOK : win::IDCANCEL, 0);
    });
    EXPECT_TRUE(Menu(frame_->GetHandle(), {"&Optionen", "&Anwender..."}));
    const TShellSettings& s = base_->Settings();
    EXPECT_EQ(s.modemPort, ok ? "COM2" : "COM3");
    // The dialler dials through the port chosen from now on.
    EXPECT_EQ(dataviews::Modem().PortName, ok ? "COM2" : "COM3");
    EXPECT_EQ(dataviews::Modem().ToneDialling, ok ? 1 : 0);
    EXPECT_EQ(s.showTips, !ok);
    // The setup folder gains a trailing backslash and goes to the profile at once, before the
    // program closes.
    EXPECT_EQ(s.setupDirectory, ok ? "C:\\SETUP\\" : "");
    EXPECT_EQ(base_->Controller().PictureDirectory, "");
    char written[32] = "";
    win::GetPrivateProfileStringA("Start", "Setup-Verzeichnis", "-", written, sizeof written, "shell_tests.ini");
    EXPECT_STREQ(written, ok ? "C:\\SETUP\\" : "-");
  }
}

TEST_F(spine_test, TheStartHandsTheModemAndThePortsToTheDialler) {
  win::WritePrivateProfileStringA("Modem", "Anschlu\xdf", "COM2", "shell_tests.ini");
  win::WritePrivateProfileStringA("Modem", "Tonwahl", "Nein", "shell_tests.ini");
  win::WritePrivateProfileStringA("Ports", "COM2", "/dev/ttyUSB0", "shell_tests.ini");
  // Device entries map port names to devices; "com5" is matched as COM5. An unmapped port such as
  // COM3 falls back to /dev/ttyS2.
  win::WritePrivateProfileStringA("Ports", "com5", "/dev/ttyACM1", "shell_tests.ini");
  Start();
  EXPECT_EQ(dataviews::Modem().PortName, "COM2");
  EXPECT_EQ(dataviews::Modem().ToneDialling, 0);
  EXPECT_EQ(platform::SerialDevice("COM2"), "/dev/ttyUSB0");
  EXPECT_EQ(platform::SerialDevice("COM5"), "/dev/ttyACM1");
  EXPECT_EQ(platform::SerialDevice("COM3"), "/dev/ttyS2");
  // The port map and the dialler's settings are shared by the whole program, so they are reset for
  // the tests that follow.
  for (const char* port : {"COM2", "COM5"}) platform::MapSerialDevice(port, "");
  dataviews::SetModemParams("COM1", true);
}

TEST_F(spine_test, F1AsksForContextHelp) {
  Start();
  // Without a data window F1 asks only for the contents, so one help answer is enough.
  Answers().Help(true);
  win::SetFocus(frame_->GetHandle());
  Key(win::VK_F1);
  Settle();
  ASSERT_FALSE(Answers().Log().empty());
  EXPECT_EQ(Answers().Log().back().substr(0, 6), "help: ");
  EXPECT_NE(Answers().Log().back().find(".HLP contents"), std::string::npos) << Answers().Log().back();
  // In a data window F1 (12014) asks for the help of the window's element.
  AddChild("Kunden", kDataWindowKind)->help = 50083;
  Answers().Help(true).Help(true);  // the contents, then the jump to the element's topic
  win::SetFocus(frame_->GetHandle());
  Key(win::VK_F1);
  Settle();
  EXPECT_NE(Answers().Log().back().find(".HLP macro JC(\"\", 50083)"), std::string::npos) << Answers().Log().back();
}

// F1 on a highlighted command of the program's menus closes the menu and
// asks for the command's help (its id as the help context); a highlighted
// sub-menu asks for its first command's. Every item the keys reach counts.
TEST_F(spine_test, F1OnAHighlightedMenuCommandAsksForItsHelp) {
  Start();
  const win::HWND frame = frame_->GetHandle();
  const win::HMENU bar = win::GetMenu(frame);
  ASSERT_GT(win::GetMenuItemCount(bar), 3);
  // Returns the first item with a real command id: 0 marks none, and -1 is what GetMenuItemID
  // gives for a pop-up. Pop-ups are searched depth first.
  const std::function<win::UINT(win::HMENU)> firstCommand = [&](win::HMENU menu) -> win::UINT {
    for (int i = 0; i < win::GetMenuItemCount(menu); ++i) {
      if (const win::HMENU sub = win::GetSubMenu(menu, i)) {
        if (const win::UINT id = firstCommand(sub)) return id;
      } else if (const win::UINT id = win::GetMenuItemID(menu, i); id && id != win::UINT(-1)) {
        return id;
      }
    }
    return 0;
  };
  int asked = 0;
  for (int k = 0; k < win::GetMenuItemCount(bar); ++k) {
    const win::HMENU popup = win::GetSubMenu(bar, k);
    if (!popup) continue;
    // reach walks the reachable items one by one; the loop ends after the last one, so every item
    // is tried once.
    for (int reach = 0;; ++reach) {
      SCOPED_TRACE(::testing::Message() << "bar item " << k << ", item " << reach);
      win::SetFocus(frame);
      Answers().Help(true).Help(true);  // the contents, then the jump to the command's topic
      // Every key queued before the loop runs, as a quick typist's.
      const auto stroke = [](win::UINT vk) {
        win::InjectKey(vk, true);
        win::InjectKey(vk, false);
      };
      stroke(win::VK_MENU);
      for (int i = 0; i < k; ++i) stroke(win::VK_RIGHT);
      // The first Down opens the pop-up on its first reachable item, so reach further Downs land
      // on reachable[reach].
      stroke(win::VK_DOWN);  // opens the pop-up on its first item
      for (int i = 0; i < reach; ++i) stroke(win::VK_DOWN);
      stroke(win::VK_F1);
      Settle();
      // The items the keys reach, in order (the enablers ran on opening).
      std::vector<int> reachable;
      for (int i = 0; i < win::GetMenuItemCount(popup); ++i)
        if (!(win::GetMenuState(popup, win::UINT(i), win::MF_BYPOSITION) &
              (win::MF_SEPARATOR | win::MF_GRAYED | win::MF_DISABLED)))
          reachable.push_back(i);
      // A pop-up with nothing to reach stands for its first command.
      const int at = reachable.empty() ? -1 : reachable[size_t(reach) % reachable.size()];
      const win::HMENU sub = at < 0 ? popup : win::GetSubMenu(popup, at);
      const win::UINT expected = sub ? firstCommand(sub) : win::GetMenuItemID(popup, at);
      ASSERT_FALSE(Answers().Log().empty());
      const std::string& last = Answers().Log().back();
      EXPECT_NE(last.find(".HLP macro JC(\"\", " + std::to_string(expected) + ")"), std::string::npos) << last;
      // The open menu held the mouse capture, so no capture means the menu closed before help was
      // asked.
      EXPECT_EQ(win::GetCapture(), win::HWND()) << "the menu closed";
      ++asked;
      if (reach + 1 >= int(reachable.size())) break;
    }
  }
  EXPECT_GT(asked, 5);
}

// The real provider's help with the help engine as its viewer; boxes are
// noted and answered OK, so that a box where help should show fails the
// test at once.
class RealHelp final : public dialogs::InteractionProvider {
 public:
  // Every box is noted and confirmed with OK, so a box shown where help should appear surfaces in
  // boxes without blocking the run.
  void MessageBox(dialogs::MessageBoxRequest& request) override {
    boxes.push_back(request.text);
    request.answer = win::IDOK;
  }
  void Help(dialogs::HelpRequest& request) override { real_.Help(request); }
  std::vector<std::string> boxes;

 private:
  dialogs::RealProvider real_;
};

// Every help entry point reaches the help engine through the real provider:
// the help window shows the topic the entry point asks for (each case
// starts from another topic), and the base window's end closes it.
TEST_F(spine_test, EveryHelpEntryPointShowsItsTopicInTheHelpWindow) {
  RealHelp provider;
  struct Installed {
    // The real provider and the help engine are installed only for this test; the destructor
    // closes every help window and restores the scripted answers even when a check fails.
    Installed(RealHelp& p, zettest::ScriptedAnswers& answers) : answers_(answers) {
      dialogs::SetInteractionProvider(&p);
      dialogs::SetHelpViewer(&help::Answer);
    }
    ~Installed() {
      help::CloseAll();
      dialogs::SetHelpViewer(nullptr);
      dialogs::SetInteractionProvider(&answers_);
    }
    zettest::ScriptedAnswers& answers_;
  } installed(provider, Answers());
  auto topics = help::fixture::SampleTopics();
  // Each entry point has its own topic: 50083 for the data window's element, 10000 for the
  // settings dialog and 12010 for "Hilfe benutzen".
  topics[1].number = 50083;  // "Suchen": the data window's element
  topics.push_back({"ANWENDER", "Anwender", {{help::writer::WriteRun::Text("Anwender-Einstellungen")}}, {}, 10000});
  topics.push_back({"BENUTZEN", "Hilfe benutzen", {{help::writer::WriteRun::Text("Hilfe benutzen")}}, {}, 12010});
  const std::string stem = TempDir() + "/PROGRAMM", file = stem + ".HLP";
  const auto bytes = help::writer::WriteHelpFile(topics, {});
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  Start();
  // Set without an extension after the start; the help requests must reach PROGRAMM.HLP from it,
  // or ShownTopic would differ.
  base_->HelpFile = stem;
  // Each case starts from a different topic, so a request that never arrives cannot pass because
  // of the previous case.
  const auto away = [&] {  // the help window on "Fenster", when it is open
    dialogs::HelpRequest r{win::HWND(), file, help::kHelpCommand, 0, "JI(\"\", \"IDH_10005\")"};
    if (help::WindowOf(file)) help::Answer(r);
  };
  const auto key = [&](win::UINT vk, bool shift) {
    win::SetFocus(frame_->GetHandle());
    if (shift) win::InjectKey(win::VK_SHIFT, true);
    Key(vk);
    if (shift) win::InjectKey(win::VK_SHIFT, false);
  };
  // "Optionen > Anwender...": act on the dialog, then it is cancelled.
  const auto inSettings = [&](std::function<void(win::HWND)> act) {
    // The dialog is cancelled after the action, so the Menu call below returns once the help has
    // been asked.
    When([] { return bool(ShownDialog("Anwender-Einstellungen")); },
         [&, act] {
           const win::HWND d = ShownDialog("Anwender-Einstellungen");
           act(d);
           win::PostMessage(d, win::WM_COMMAND, win::IDCANCEL, 0);
         });
    EXPECT_TRUE(Menu(frame_->GetHandle(), {"&Optionen", "&Anwender..."}));
  };
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* topic;
  };
  const Case cases[] = {
      {"F1 without a window: the contents", [&] { key(win::VK_F1, false); }, "Inhalt"},
      {"Shift+F1", [&] { key(win::VK_F1, true); }, "Inhalt"},
      {"Hilfe > Inhalt", [&] { EXPECT_TRUE(Menu(frame_->GetHandle(), {"&Hilfe", "&Inhalt"})); }, "Inhalt"},
      {"the tool bar's help button",
       [&] {
         kxtoolbar::TToolbar* bar = base_->Toolbar;
         // The help button is found by its command 12013 and clicked at the middle of its bounds.
         for (int i = 0; i < bar->GadgetCount(); ++i)
           if (fw::TGadget* g = bar->GadgetAt(i); g->GetId() == 12013)
             Click(bar->GetHandle(), (g->Bounds.left + g->Bounds.right) / 2, (g->Bounds.top + g->Bounds.bottom) / 2);
       },
       "Inhalt"},
      {"F1 in a dialog: its help context", [&] { inSettings([&](win::HWND) { Key(win::VK_F1); }); }, "Anwender"},
      {"a dialog's help button: its help context",
       [&] { inSettings([&](win::HWND d) { ClickItem(d, win::IDHELP); }); },
       "Anwender"},
      {"the command \"Hilfe benutzen\"",
       [&] {
         win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 12010, 0);
         Settle();
       },
       "Hilfe benutzen"},
      {"F1 in a data window: its element's topic",
       [&] {
         AddChild("Kunden", kDataWindowKind)->help = 50083;
         key(win::VK_F1, false);
       },
       "Suchen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    away();
    c.act();
    EXPECT_EQ(help::ShownTopic(file), c.topic);
  }
  const win::HWND window = help::WindowOf(file);
  ASSERT_TRUE(window);
  // Closing the base window must also close the open help window.
  Close();
  EXPECT_FALSE(win::IsWindow(window)) << "the end of the base window closes the help";
  // No entry point fell back to a box.
  EXPECT_EQ(provider.boxes, std::vector<std::string>());
}

TEST_F(spine_test, TheMainFrameAtItsStart) {
  Start();
  EXPECT_TRUE(MatchesWindowGolden(frame_->GetHandle(), ZET_SHELL_TESTS_DIR, "main_frame"));
}

// The tool bar's buttons show what they do: an exit door for ending the
// program, a question mark for the help; resting the mouse on one shows the
// hint of its command as a tool tip, leaving the bar takes the tip away.
TEST_F(spine_test, TheToolBarsButtonsShowTheirPicturesAndHints) {
  Start();
  kxtoolbar::TToolbar* bar = base_->Toolbar;
  ASSERT_TRUE(bar && bar->GetHandle());
  // At the start the bar holds three gadgets; the per-kind test expects it back at three after
  // every window is gone.
  ASSERT_EQ(bar->GadgetCount(), 3);
  EXPECT_TRUE(MatchesWindowGolden(bar->GetHandle(), ZET_SHELL_TESTS_DIR, "tool_bar"));
  const win::HWND tip = bar->GetTooltip();
  ASSERT_TRUE(tip);
  const auto moveTo = [&](win::HWND window, win::POINT p) {
    win::ClientToScreen(window, &p);
    win::InjectMouse(p, win::MouseButton::kNone, false);
    Settle();
  };
  struct Case {
    int gadget;
    const char* hint;
  } cases[] = {{0, "Anwendung schlie\xdf" "en"}, {2, "Windows-Hilfe beim Inhaltsverzeichnis \xf6" "ffnen"}};
  for (const Case& c : cases) {
    const win::RECT button = bar->GadgetAt(c.gadget)->Bounds;
    // A point four pixels inside the button: the tip stays hidden until win::kToolTipInitialDelay
    // has passed.
    moveTo(bar->GetHandle(), {button.left + 4, button.top + 4});
    EXPECT_FALSE(win::IsWindowVisible(tip)) << c.hint;
    Clock().Advance(win::kToolTipInitialDelay);
    Settle();
    EXPECT_TRUE(win::IsWindowVisible(tip)) << c.hint;
    EXPECT_EQ(win::GetWindowText(tip), c.hint);
  }
  // Moving onto the base window leaves the bar, and the tip goes away.
  moveTo(base_->GetHandle(), {200, 200});
  EXPECT_FALSE(win::IsWindowVisible(tip));
}

TEST_F(spine_test, HostCommandBoxesAndTheBeep) {
  Start();
  struct Case {
    int32_t buttons;
    int answer;  // 0: no box
    win::UINT style;
  };
  for (const Case& c : {Case{0, win::IDOK, 64}, Case{3, win::IDYES, 36}, Case{4, 2, 35}, Case{5, 0, 0}}) {
    SCOPED_TRACE(c.buttons);
    if (c.answer) Answers().MessageBox(c.answer);
    int32_t result = 99;
    // Message answers 0 in every case and writes the chosen button into result. Buttons code 5
    // shows no box and writes -1 over the 99.
    EXPECT_EQ(frame_->Message("Text", "Titel", c.buttons, &result), 0);
    EXPECT_EQ(result, c.answer ? c.answer : -1);
    if (c.answer) {
      // The box's style is checked through its low byte.
      EXPECT_EQ(Answers().LastMessageBox().type & 0xFF, c.style);
    }
  }
  const int beeps = Display().Beeps();
  // The beep is counted by the display and shows no box.
  frame_->Beep(0);
  EXPECT_EQ(Display().Beeps(), beeps + 1);
}

TEST_F(spine_test, TheApplicationsBoxes) {
  Start();
  struct AppError {
    int16_t code;
    int answer;
    std::string text;
    std::vector<int> exits;
  };
  // Each error asks yes or no with a stop icon. In these cases Yes goes on and No ends the program
  // with the error code as exit code; -5 also shows its code in the text.
  for (const AppError& e : {AppError{-107, win::IDYES, "Zugriff auf Tabelle nicht m\xf6glich.", {}},
                            AppError{-106, win::IDNO, "Diese Applikation kann nur einmal gestartet werden.", {-106}},
                            AppError{-5, win::IDNO, "System-Ressourcen reichen nicht aus. (-5).", {-5}}}) {
    exits.clear();
    Answers().MessageBox(e.answer);
    app_->ShowAppError(e.code);
    EXPECT_EQ(Answers().LastMessageBox().text.substr(0, e.text.size()), e.text);
    EXPECT_EQ(Answers().LastMessageBox().type & 0xFF, win::MB_YESNO | win::MB_ICONSTOP);
    EXPECT_EQ(exits, e.exits);
  }
  struct Name {
    const char* name;
    int answer;  // 0: no question
    bool goesOn;
  };
  // A usual path, umlaut included, passes without a question. A blank or a '*' asks, and the
  // answer decides whether the import goes on. The box names the offending character.
  for (const Name& n : {Name{"C:\\DATEN\\M\xfcller_1.DAT", 0, true}, Name{"a b", win::IDNO, false},
                        Name{"a*b", win::IDYES, true}}) {
    if (n.answer) Answers().MessageBox(n.answer);
    EXPECT_EQ(ConfirmValidFileName(frame_->GetHandle(), n.name, "Import"), n.goesOn) << n.name;
  }
  EXPECT_NE(Answers().LastMessageBox().text.find("das Zeichen '*'."), std::string::npos);
}

TEST_F(spine_test, AStringExceptionEndsTheRunWithTheAnswerOfItsBox) {
  class Failing : public TZetApp {
   public:
    Failing() : TZetApp(kApplicationName) {}
    // The thrown string reaches RunInstance, which shows it in an OK/Cancel box and answers with
    // the button pressed, 2 here.
    void InitMainWindow() override { throw kxstring::TKxString("Speicher voll"); }
  } failing;
  Answers().MessageBox(2);
  EXPECT_EQ(failing.RunInstance(), 2);
  EXPECT_EQ(Answers().Log().back(), "Unbehandelter Fehler in Zetra Datenbank: Speicher voll");
  EXPECT_EQ(Answers().LastMessageBox().type & 0xFF, win::MB_OKCANCEL);
}

TEST_F(spine_test, TheEndOfTheSessionClosesTheProjectWritesTheSettingsAndShutsDownOnce) {
  for (const bool ending : {false, true}) {
    SCOPED_TRACE(ending);
    Start(TempDir() + "/KUNDEN.QPJ");
    // The profile is removed so SettingsWritten reflects only this message.
    std::filesystem::remove(platform::ProfilePath(base_->IniFile()));
    engine_.log.clear();
    const std::string frameId = FrameId();
    win::SendMessage(frame_->GetHandle(), WM_ENDSESSION, ending, 0);
    const std::vector<std::string> shutdown = {"Fire OnCloseProject", "CloseProject", "KillTimer", "DDE delete",
                                               "ExitCommands",        "ZetLogout " + frameId};
    // WM_ENDSESSION with false changes nothing. With true it runs the whole shutdown in the order
    // of a close and writes the default placement.
    EXPECT_EQ(engine_.log, ending ? shutdown : std::vector<std::string>{});
    EXPECT_EQ(SettingsWritten(), ending);
    if (ending) {
      char written[64] = "";
      win::GetPrivateProfileStringA("Start", "Position", "", written, sizeof written, "shell_tests.ini");
      EXPECT_STREQ(written, "0, 0, 1024, 691, 0");
    }
    // Closing the frame after that logs out no second time.
    engine_.log.clear();
    Close();
    EXPECT_FALSE(frame_->GetHandle());
    // After the session has ended, the close that follows logs out no second time.
    EXPECT_EQ(std::count(engine_.log.begin(), engine_.log.end(), "ZetLogout " + frameId), ending ? 0 : 1);
    app_.reset();
  }
}

TEST_F(spine_test, TheEditorCommandReachesTheActiveEditorWithItsName) {
  Start();
  TestChild* data = AddChild("Kunden", kDataWindowKind);
  // kCmChildCommand reaches only the active window, and only when that window is an editor; a data
  // window gets nothing.
  const auto command = [this] { win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kCmChildCommand, 0); };
  command();
  EXPECT_TRUE(data->named.empty());
  const std::string longName(90, 'M');
  TestChild* memo = AddChild(longName.c_str(), kMemoEditorKind);
  command();
  // The name passed along is cut to 80 characters, so the 90-character title arrives as 80.
  EXPECT_EQ(memo->named, (std::vector<std::string>{longName.substr(0, 80)}));
  TestChild* editor = AddChild("Notizen", 8);
  command();
  EXPECT_EQ(editor->named, (std::vector<std::string>{"Notizen"}));
  // Once another editor is active, the earlier one gets no more commands.
  EXPECT_EQ(memo->named.size(), 1u);
  EXPECT_TRUE(data->named.empty());
}

TEST_F(spine_test, ADataWindowThatMayNotCloseStaysUntilAllWindowsClose) {
  Start();
  TestChild* kept = AddChild("Kunden", kDataWindowKind);
  // The data window's own view keeps it open against WM_CLOSE; the memo editor closes even with
  // mayClose false.
  kept->mayClose = false;
  TestChild* other = AddChild("Artikel", kDataWindowKind);
  TestChild* memo = AddChild("Notiz", kMemoEditorKind);
  memo->mayClose = false;  // only data windows ask their view
  const win::HWND keptWindow = kept->GetHandle(), otherWindow = other->GetHandle(), memoWindow = memo->GetHandle();
  for (const win::HWND window : {keptWindow, otherWindow, memoWindow}) {
    win::SendMessage(window, win::WM_CLOSE, 0, 0);
    Settle();
  }
  EXPECT_TRUE(win::IsWindow(keptWindow));
  EXPECT_FALSE(win::IsWindow(otherWindow));
  EXPECT_FALSE(win::IsWindow(memoWindow));
  EXPECT_TRUE(Answers().Log().empty());
  // Closing the program closes the kept window too, and the settings are written.
  Close();
  EXPECT_FALSE(win::IsWindow(keptWindow));
  EXPECT_TRUE(SettingsWritten());
}

TEST_F(spine_test, AFailedMacroOfAFormShowsTheExpressionErrorOnceADirectRunTheEngineErrorBox) {
  Start();
  auto& controller = static_cast<TestController&>(base_->Controller());
  // The macro answers -7 while the engine reports error -7 with its text, and the failing
  // expression.
  controller.macroCode = -7;
  engine_.lastError = {-7, "Unbekannter Name"};
  engine_.errorPosition = {6, "Summe(Prise)"};
  std::string text, expression;
  Then([&] {
    const win::HWND d = win::ModalWindows().back();
    text = win::GetDlgItemText(d, 200);
    expression = win::GetDlgItemText(d, 202);
    win::SendMessage(d, win::WM_COMMAND, win::IDOK, 0);
  });
  // The request names the asking view by its window, as forms send it.
  TestChild* form = AddChild("Kunden", kDataWindowKind);
  // The form's window names the asking view, and the frame hands that view to the controller. The
  // text is a heap copy that the frame frees, so Text comes back null.
  TMacroRequest request{form->GetHandle(), new char[13]{"Summe(Prise)"}};
  EXPECT_EQ(int32_t(win::SendMessage(frame_->GetHandle(), WM_RUNMACRO, kMacroFreeText, win::LPARAM(&request))), -7);
  EXPECT_EQ(controller.macroWindow, form);
  // The form's run shows the engine's text and the expression in their own dialog, without a
  // message box.
  EXPECT_EQ(text, "Unbekannter Name");
  EXPECT_EQ(expression, "Summe(Prise)");
  EXPECT_EQ(request.Text, nullptr);
  EXPECT_TRUE(Answers().Log().empty());

  // Called directly, the run shows the engine's error in the warning box:
  // "Fehler <n>" when the engine has no text for it.
  engine_.lastError = {17, ""};
  Answers().MessageBox(win::IDOK);
  TMacroRequest direct{win::HWND(), "Summe(Prise)"};
  EXPECT_EQ(frame_->RunMacro(0, &direct), -7);
  EXPECT_EQ(Answers().Log(), (std::vector<std::string>{"Makro ausf\xfchren: Fehler 17"}));
  EXPECT_EQ(Answers().LastMessageBox().type & 0xFF, win::MB_OK | win::MB_ICONEXCLAMATION);
  EXPECT_EQ(engine_.log.back(), "RunMacro Summe(Prise)");
}

TEST_F(spine_test, ACreatedMemoEditorWritesInTheMemoFontOfTheSettings) {
  // "Memoschrift, 20" names the face and the size. A memo editor gets a height of -20; an editor
  // of kind 8 gets no font from the settings.
  win::WritePrivateProfileStringA("Memos", "Schriftart", "Memoschrift, 20", "shell_tests.ini");
  Start();
  struct Case {
    const char* name;
    int16_t kind;
    int32_t height;  // of the editor's font, 0 for none set
  };
  for (const Case& c : {Case{"Memo", kMemoEditorKind, -20}, Case{"Text", 8, 0}}) {
    auto* editor = new kxtexted::TKxMdiTextEditor(base_, c.name, c.kind);
    // WM_CHILDCREATED returns 1 once the base window has taken up the new editor.
    EXPECT_EQ(win::SendMessage(base_->GetHandle(), WM_CHILDCREATED, 0, win::LPARAM(static_cast<fw::TWindow*>(editor))), 1);
    const auto* font = reinterpret_cast<const win::LOGFONT*>(editor->Editor->SendMessage(win::WM_GETFONT));
    EXPECT_EQ(font && font->lfFaceName == std::string("Memoschrift") ? font->lfHeight : 0, c.height) << c.name;
  }
}

TEST(spine, InstanceLockNames) {
  // The lock name is the program's file name, upper-cased, without directory or ".exe", followed
  // by "(QMK)". The umlaut byte is upper-cased as well.
  for (const auto& [path, name] : std::vector<std::pair<std::string, std::string>>{
           {"/opt/qmk/qmkrun32", "QMKRUN32(QMK)"},
           {"/anders/qmkrun32.exe", "QMKRUN32(QMK)"},
           {"/opt/qmk/kunden\xe4", "KUNDEN\xc4(QMK)"}})
    EXPECT_EQ(InstanceLockName(path), name) << path;
}

}  // namespace

// The memo editor's menu steps its data window through the records and
// goes back to it; Alt+F7 in a data window shows its table's structure.
TEST_F(spine_test, TheMemoEditorsMenuStepsTheRecordsAndAltF7ShowsTheTablesStructure) {
  Start();
  TestChild* data = AddChild("Kunden", kDataWindowKind);
  auto* owner = new MemoOwner(data);
  ASSERT_TRUE(owner->Create());
  // Alt+F7 reaches the active data window.
  win::InjectKey(win::VK_MENU, true);
  // Key code 0x76 is F7, pressed while Alt is held.
  win::InjectKey(win::UINT(0x76), true);
  win::InjectKey(win::UINT(0x76), false);
  win::InjectKey(win::VK_MENU, false);
  Settle();
  EXPECT_EQ(data->structures, 1);
  // The owner sits inside the data window, and the record steps arrive there, recorded by
  // TestChild.
  auto* editor = new kxmemoed::TMemoEditor(base_, owner, "Bemerkung", kMemoEditorKind);
  ASSERT_TRUE(base_->AddChild(editor));
  Settle();
  const struct {
    const char* item;
    win::LPARAM step;
  } steps[] = {{"&Erster Datensatz", -1},    {"&Vorheriger Datensatz", -2}, {"&Nächster Datensatz", -3},
               {"&Letzter Datensatz", -4},   {"Vorherige &Markierung", -5}, {"Nächste Mar&kierung", -6}};
  std::vector<win::LPARAM> expected;
  for (const auto& step : steps) {
    // Each item sends its own step, -1 for the first record through -6 for the next mark, in menu
    // order.
    EXPECT_TRUE(Menu(frame_->GetHandle(), {"Daten&satz", step.item})) << step.item;
    expected.push_back(step.step);
  }
  EXPECT_EQ(data->steps, expected);
  const win::HWND hwnd = editor->GetHandle();
  // Going back to the data window closes the editor and tells its owner through WindowClosed.
  EXPECT_TRUE(Menu(frame_->GetHandle(), {"Daten&satz", "&Zurück ins Datenfenster"}));
  EXPECT_FALSE(win::IsWindow(hwnd));
  EXPECT_TRUE(owner->closed);
}

// A memo editor takes the tab width of the settings when it opens and
// whenever the user changes it: stop i lies (i + 1) widths of 150 twips
// from a line's left.
TEST_F(spine_test, EveryMemoEditorShowsItsTabsAtTheTabWidthOfTheSettings) {
  Start();
  // A width of 10 is 1500 twips, which is 100 pixels, so the first stop lies at 100.
  base_->Settings().memoFont.tabWidth = 10;  // 1500 twips, 100 pixels
  TestChild* data = AddChild("Kunden", kDataWindowKind);
  auto* owner = new MemoOwner(data);
  ASSERT_TRUE(owner->Create());
  auto* editor = new kxmemoed::TMemoEditor(base_, owner, "Bemerkung", kMemoEditorKind);
  // The editor takes the tab width when it is created, so the width is set before this message.
  EXPECT_EQ(win::SendMessage(base_->GetHandle(), WM_CHILDCREATED, 0, reinterpret_cast<win::LPARAM>(static_cast<fw::TWindow*>(editor))), 1);
  Settle();
  editor->SetText("a\tb");
  // Where a click at x on the first line puts the caret.
  const auto clickAt = [&](int x) {
    const win::HWND edit = editor->Editor->GetHandle();
    win::SendMessage(edit, win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(uint16_t(x), 2));
    win::SendMessage(edit, win::WM_LBUTTONUP, 0, win::MAKELPARAM(uint16_t(x), 2));
    win::CHARRANGE sel;
    win::SendMessage(edit, win::EM_EXGETSEL, 0, reinterpret_cast<win::LPARAM>(&sel));
    return sel.cpMin;
  };
  // At 100 pixels the tab runs up to x = 100, so a click at 102 lands before "b", at position 2.
  EXPECT_EQ(clickAt(102), 2);  // before "b"
  // The tab-width dialog: 5, 50 pixels.
  When([] { return ShownDialog("Tabulator") != win::HWND(); },
       [this] {
         const win::HWND d = ShownDialog("Tabulator");
         TypeInto(d, 201, "5");
         ClickItem(d, win::IDOK);
       },
       "width 5");
  // With width 5 the stop lies at 50: a click at 52 lands before "b", and 102 lies past the end of
  // the line, at position 3.
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kCmMemoTabWidth, 0);
  EXPECT_EQ(clickAt(52), 2);
  EXPECT_EQ(clickAt(102), 3);
}

// Each kind of window brings its tool bar: the sizes of the program's five
// bars, every button with a picture and its command's hint as tool tip.
TEST_F(spine_test, EachKindOfWindowShowsItsToolBar) {
  Start();
  kxtoolbar::TToolbar* bar = base_->Toolbar;
  ASSERT_TRUE(bar && bar->GetHandle());
  const struct {
    int16_t kind;
    int gadgets;
    const char* golden;
  } cases[] = {{kDataWindowKind, 27, "tool_bar_24016"},
               {8, 14, "tool_bar_24014"},
               {kMemoEditorKind, 16, "tool_bar_24009"},
               {kPreviewKind, 14, "tool_bar_22006"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    TestChild* child = AddChild("Fenster", c.kind);
    Settle();
    ASSERT_EQ(bar->GadgetCount(), c.gadgets);
    for (int i = 0; i < bar->GadgetCount(); ++i)
      if (const int id = bar->GadgetAt(i)->GetId()) { EXPECT_FALSE(frame_->GetHintText(id, kHintToolTip).empty()) << id; }
    EXPECT_TRUE(MatchesWindowGolden(bar->GetHandle(), ZET_SHELL_TESTS_DIR, c.golden));
    child->refuses = false;
    // Destroying the window through the MDI client must give the bar back its three start gadgets.
    win::SendMessage(base_->GetHandle(), win::WM_MDIDESTROY, win::WPARAM(child->GetHandle().id), 0);
    Settle();
  }
  EXPECT_EQ(bar->GadgetCount(), 3);
}
