// qmkrun32, the runtime program: one instance per program name, the engine
// probed and checked, the main frame with the base window, its bars and
// settings, the project named on the command line opened in it, the message
// loop until the frame closes.
//
// Command line: qmkrun32 [options] [PROJECT]. The project is opened as the
// program's own project (asking for password and key when it is
// protected); without one the frame shows no project. The command line is
// UTF-8, as the system's file names are; the project's path goes to the
// program in Windows-1252 like every name it keeps (a folder "Büro" opens
// as written). An unknown option,
// a second project or a project file that does not exist end the program
// before any window with one line on standard error (the usage line, or
// the text of the box that opening the project would show, "Datei <name>
// im Verzeichnis <folder> kann nicht geöffnet werden.") and the exit code
// 2. A project that is there but does not open (its message box, then the
// frame closes) ends the program with the exit code 1.
//
// Options:
//   --help            prints the usage line on standard output and ends.
//   --settings        prints the settings read from the INI file and ends
//                     (no window, no lock).
//   --headless        runs on the headless screen when there is no display.
//   --quit-when-idle  closes the frame as soon as the loop first has nothing
//                     to do (a start that can be timed and checked).
// Without a display and without --headless the program says in one line
// that it needs one and ends with 1. The system's questions are asked in
// its own dialogs where someone can answer them: always on a display, on
// the headless screen when QMK_INTERACTIVE is 1 (input fed in by a
// harness). Otherwise message boxes are written to standard error as
// "caption: text" and take their first button ("--settings" shows which
// with "Dialoge="). With its own dialogs, help shows in the help engine's
// window on the help file beside the program ("qmkrun32.HLP"). The engine
// finds the program's message queue by the procedures below, exported
// by name, so that a Ctrl+U typed while it runs a long job breaks it, and
// the third, so that the look for it leaves every other key to its window.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/codepage.h"
#include "platform/dialogs/consoleprovider.h"
#include "platform/dialogs/provider.h"
#include "platform/dialogs/realprovider.h"
#include "platform/help/helpwnd.h"
#include "platform/display/headless/headless.h"
#include "platform/ipc/ddeml.h"
#include "platform/media/audio.h"
#include "platform/process.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "runtime/reports/wui.h"
#include "runtime/services/inisettings.h"
#include "runtime/services/zetdde.h"
#include "runtime/shell/basecmds.h"
#include "runtime/shell/basewnd.h"
#include "runtime/shell/dispatch.h"
#include "runtime/shell/zetapp.h"
#ifdef QMK_WITH_X11
#include "platform/display/x11/x11.h"
#endif

// While the engine waits, the screen shows what was painted and the input
// that has arrived is taken in; no message is taken. The DDE clients'
// transactions wait there for their turn after the run, and are answered
// busy once it has run long (ddeml.h, rule 11): a request is never cut
// short, and no transaction is served inside another.
extern "C" __attribute__((visibility("default"))) void ZetHostPump() {
  win::ShowAndTakeInput();
  win::DdeServeAtBreak();
}

// The program's queue as the engine's long loops look at it for the user's
// Ctrl+U (zetcore.h names these two; qmkrun32 exports them): first what a
// wait does (ZetHostPump, as a long operation does between its steps), then
// the next key message is looked at and, asked to, taken without being
// dispatched.
extern "C" __attribute__((visibility("default"))) int32_t ZetHostPeekKey(int32_t remove, uint32_t* message,
                                                                         uint32_t* key, uint8_t* ctrlDown) {
  ZetHostPump();
  win::MSG msg;
  if (!win::PeekMessage(&msg, nullptr, win::WM_KEYFIRST, win::WM_KEYLAST, remove ? win::PM_REMOVE : win::PM_NOREMOVE))
    return 0;
  *message = msg.message;
  *key = uint32_t(msg.wParam);
  *ctrlDown = win::GetKeyState(int(win::VK_CONTROL)) < 0 ? 1 : 0;
  return 1;
}

// The engine's look for the user's break: after what a wait does, a Ctrl+U
// press is taken out of the input however many keys were typed before it;
// those keys, and everything typed after, stay queued in their order for
// the windows they were typed into.
extern "C" __attribute__((visibility("default"))) int32_t ZetHostTakeBreakKey() {
  ZetHostPump();
  return win::TakeKeyPress('U', win::VK_CONTROL) ? 1 : 0;
}

namespace {

constexpr int kBadCommandLine = 2;
constexpr const char* kUsage = "usage: qmkrun32 [--headless] [--quit-when-idle] [--settings] [--help] [PROJECT]";

struct Options {
  bool settings = false, headless = false, quitWhenIdle = false, help = false;
  std::string project;
};

// The options and the project of the command line; false, with the line
// to show in error, when the command line is not one the program takes.
bool ParseCommandLine(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--settings") options.settings = true;
    else if (arg == "--headless") options.headless = true;
    else if (arg == "--quit-when-idle") options.quitWhenIdle = true;
    else if (arg == "--help") options.help = true;
    else if (arg.empty() || arg[0] == '-' || !options.project.empty()) return error = kUsage, false;
    else options.project = arg;
  }
  if (!options.project.empty() && !std::filesystem::is_regular_file(options.project)) {
    // The text of the box the opening would show, on one line.
    std::string text = shell::ProjectFileErrorText(
        shell::kReadCannotOpen,
        platform::Utf8ToCp1252(std::filesystem::absolute(options.project).lexically_normal().string()));
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " ");
    error = platform::Cp1252ToUtf8(text);
    return false;
  }
  return true;
}

// Whether input is fed in on the headless screen (QMK_INTERACTIVE=1), so
// that someone answers questions there.
bool InputFedIn() {
  const char* fed = std::getenv("QMK_INTERACTIVE");
  return fed && std::strcmp(fed, "1") == 0;
}

// The screen the windows appear on: the X11 display when DISPLAY names one
// that answers (and the program was built with it), else the headless one
// when it was asked for; null when there is none. interactive tells whether
// someone can answer questions there. Boxes shown before the frame (a
// refused start's, a project's that cannot open) show on the display at
// their own size and place, beside whatever else it shows.
std::unique_ptr<win::Backend> OpenScreen(bool headlessAllowed, bool& interactive) {
  interactive = InputFedIn();
#ifdef QMK_WITH_X11
  if (const char* display = std::getenv("DISPLAY"); display && *display)
    if (auto x11 = display::X11Backend::Open()) {
      x11->FitFirstWindow();
      x11->Install();
      interactive = true;
      return x11;
    }
#endif
  if (!headlessAllowed) return nullptr;
  auto headless = std::make_unique<display::HeadlessBackend>();
  headless->Install();
  return headless;
}

// The runtime's application with the project of the command line; asked
// to, it closes its frame at the first idle.
class TRunApp final : public shell::TQmkRuntimeApp {
 public:
  TRunApp(std::string project, bool quitWhenIdle) : project_(std::move(project)), quitWhenIdle_(quitWhenIdle) {}
  void InitMainWindow() override {
    shell::TQmkRuntimeApp::InitMainWindow();
    if (shell::TZetBaseWindow* base = shell::BaseWindowOf(GetMainWindow()); base && !project_.empty())
      base->StoredProjectPath = platform::Utf8ToCp1252(std::filesystem::absolute(project_).string());
  }
  bool IdleAction(long idleCount) override {
    if (fw::TWindow* main = GetMainWindow(); main && quitWhenIdle_ && !posted_) {
      posted_ = true;
      win::PostMessage(main->GetHandle(), win::WM_CLOSE, 0, 0);
    }
    return shell::TQmkRuntimeApp::IdleAction(idleCount);
  }

 private:
  std::string project_;
  bool quitWhenIdle_;
  bool posted_ = false;
};

void PrintSettings() {
  const std::string ini = shell::IniFileNameOf(platform::ProgramPath());
  const shell::TShellSettings s = shell::ReadShellSettings(ini.c_str(), 0, 0);
  std::printf("BeimStart=%d\nSetup-Verzeichnis=%s\nIndex-Seite=%d\nBild-Block=%d\nStatNr=%d\nTakt=%d\n",
              s.showTips ? 1 : 0, s.setupDirectory.c_str(), int(s.indexPageSize), int(s.pictureBlockSize),
              int(s.stationNumber), int(s.clockInterval));
  // Whether a start would ask in the real dialogs (a display named, or input fed in).
  const char* display = std::getenv("DISPLAY");
  std::printf("Dialoge=%d\n", InputFedIn() || (display && *display) ? 1 : 0);
}

int Run(const Options& options) {
  auto app = std::make_unique<TRunApp>(options.project, options.quitWhenIdle);
  bool interactive = false;
  const std::unique_ptr<win::Backend> screen = OpenScreen(options.headless, interactive);
  if (!screen) {
    std::fprintf(stderr, "qmkrun32 needs a display: set DISPLAY, or start it with --headless\n");
    return 1;
  }
  dialogs::ConsoleProvider answers;
  dialogs::RealProvider realDialogs;
  dialogs::SetHelpViewer(&help::Answer);
  if (interactive)
    dialogs::SetInteractionProvider(&realDialogs);
  else
    dialogs::SetInteractionProvider(&answers);
  const int result = app->InitInstance() ? app->RunInstance() : shell::kRefusedStart;
  app.reset();
  help::CloseAll();
  dialogs::SetHelpViewer(nullptr);
  dialogs::SetInteractionProvider(nullptr);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseCommandLine(argc, argv, options, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kBadCommandLine;
  }
  if (options.help) {
    std::printf("%s\n", kUsage);
    return 0;
  }
  if (options.settings) {
    PrintSettings();
    return 0;
  }
  // The engine prints, draws and plays through the runtime from now on.
  reports::InstallWuiCallbacks();
  // Sounds and media go to the sound card for the whole run.
  const std::unique_ptr<media::AudioSink> soundCard = media::CreateSoundCardSink();
  media::SetAudioSink(soundCard.get());
  // The one automation server outlives every automated object of the run.
  shell::TZetAutomationServer automation;
  // The project's controller, documents and spoolers.
  shell::InstallRuntimeParts();
  const int result = Run(options);
  shell::UninstallRuntimeParts();
  media::SetAudioSink(nullptr);
  return result;
}
