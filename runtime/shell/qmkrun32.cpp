// qmkrun32, the runtime program: one instance per program name, the engine
// probed and checked, the main frame with the base window, its bars and
// settings, the message loop until the frame closes.
//
// Options:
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
// with "Dialoge=").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/codepage.h"
#include "platform/dialogs/provider.h"
#include "platform/dialogs/realprovider.h"
#include "platform/display/headless/headless.h"
#include "platform/media/audio.h"
#include "platform/process.h"
#include "runtime/reports/wui.h"
#include "runtime/shell/dispatch.h"
#include "runtime/shell/inisettings.h"
#include "runtime/shell/zetapp.h"
#ifdef QMK_WITH_X11
#include "platform/display/x11/x11.h"
#endif

namespace {

struct Options {
  bool settings = false, headless = false, quitWhenIdle = false;
};

// Whether input is fed in on the headless screen (QMK_INTERACTIVE=1), so
// that someone answers questions there.
bool InputFedIn() {
  const char* fed = std::getenv("QMK_INTERACTIVE");
  return fed && std::strcmp(fed, "1") == 0;
}

// The screen the windows appear on: the X11 display when DISPLAY names one
// that answers (and the program was built with it), else the headless one
// when it was asked for; null when there is none. interactive tells whether
// someone can answer questions there.
std::unique_ptr<win::Backend> OpenScreen(bool headlessAllowed, bool& interactive) {
  interactive = InputFedIn();
#ifdef QMK_WITH_X11
  if (const char* display = std::getenv("DISPLAY"); display && *display)
    if (auto x11 = display::X11Backend::Open()) {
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

// Boxes on standard error, answered by their first button.
class TConsoleAnswers final : public dialogs::InteractionProvider {
 public:
  void MessageBox(dialogs::MessageBoxRequest& request) override {
    std::fprintf(stderr, "%s: %s\n", platform::Cp1252ToUtf8(request.caption).c_str(),
                 platform::Cp1252ToUtf8(request.text).c_str());
    const win::UINT buttons = request.type & 0x0F;
    request.answer = buttons == win::MB_YESNO || buttons == win::MB_YESNOCANCEL ? win::IDYES : win::IDOK;
  }
};

// The runtime's application that closes its frame at the first idle.
class TQuittingApp final : public shell::TQmkRuntimeApp {
 public:
  bool IdleAction(long idleCount) override {
    if (fw::TWindow* main = GetMainWindow(); main && !posted_) {
      posted_ = true;
      win::PostMessage(main->GetHandle(), win::WM_CLOSE, 0, 0);
    }
    return shell::TQmkRuntimeApp::IdleAction(idleCount);
  }

 private:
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
  bool interactive = false;
  const std::unique_ptr<win::Backend> screen = OpenScreen(options.headless, interactive);
  if (!screen) {
    std::fprintf(stderr, "qmkrun32 needs a display: set DISPLAY, or start it with --headless\n");
    return 1;
  }
  TConsoleAnswers answers;
  dialogs::RealProvider realDialogs;
  if (interactive)
    dialogs::SetInteractionProvider(&realDialogs);
  else
    dialogs::SetInteractionProvider(&answers);
  std::unique_ptr<shell::TZetApp> app = options.quitWhenIdle ? std::make_unique<TQuittingApp>()
                                                             : std::make_unique<shell::TQmkRuntimeApp>();
  const int result = app->InitInstance() ? app->RunInstance() : shell::kRefusedStart;
  app.reset();
  dialogs::SetInteractionProvider(nullptr);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--settings")) options.settings = true;
    else if (!std::strcmp(argv[i], "--headless")) options.headless = true;
    else if (!std::strcmp(argv[i], "--quit-when-idle")) options.quitWhenIdle = true;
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
  const int result = Run(options);
  media::SetAudioSink(nullptr);
  return result;
}
