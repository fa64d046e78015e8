// qmkrun32, the runtime program. For now it starts (the engine library is
// loaded with it and starts its units), reads its settings and ends cleanly;
// the windows, the project and the rest of the shell come with later work.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/dialogs/realprovider.h"
#include "platform/display/headless/headless.h"
#include "platform/media/audio.h"
#include "runtime/reports/wui.h"
#include "runtime/shell/startsettings.h"
#ifdef QMK_WITH_X11
#include "platform/display/x11/x11.h"
#endif

namespace {

// The screen the windows appear on: the X11 display when DISPLAY names one
// that answers (and the program was built with it), else the headless one.
// interactive tells whether someone can answer questions there: always on
// X11, on the headless screen when QMK_INTERACTIVE is 1 (input fed in by a
// harness); a batch run leaves them unanswered.
std::unique_ptr<win::Backend> OpenScreen(bool& interactive) {
  const char* fed = std::getenv("QMK_INTERACTIVE");
  interactive = fed && std::strcmp(fed, "1") == 0;
#ifdef QMK_WITH_X11
  if (std::getenv("DISPLAY"))
    if (auto x11 = display::X11Backend::Open()) {
      x11->Install();
      interactive = true;
      return x11;
    }
#endif
  auto headless = std::make_unique<display::HeadlessBackend>();
  headless->Install();
  return headless;
}

}  // namespace

int main(int argc, char** argv) {
  // The engine prints, draws and plays through the runtime from now on.
  reports::InstallWuiCallbacks();
  // Sounds and media go to the sound card for the whole run.
  const std::unique_ptr<media::AudioSink> soundCard = media::CreateSoundCardSink();
  media::SetAudioSink(soundCard.get());
  bool interactive = false;
  const std::unique_ptr<win::Backend> screen = OpenScreen(interactive);
  // The system's questions are asked in its own dialogs.
  dialogs::RealProvider realDialogs;
  if (interactive) dialogs::SetInteractionProvider(&realDialogs);
  shell::StartSettings settings = shell::ReadStartSettings();
  // "--settings" shows what was read, so that a start can be checked.
  if (argc > 1 && std::strcmp(argv[1], "--settings") == 0) {
    std::printf("BeimStart=%d\nSetup-Verzeichnis=%s\nIndex-Seite=%d\nBild-Block=%d\nStatNr=%d\nTakt=%d\n",
                settings.showTips ? 1 : 0, settings.setupDirectory.c_str(), int(settings.indexPageSize),
                int(settings.pictureBlockSize), int(settings.stationNumber), int(settings.clockInterval));
    std::printf("Dialoge=%d\n", dialogs::CurrentProvider() == &realDialogs ? 1 : 0);
  }
  dialogs::SetInteractionProvider(nullptr);
  media::SetAudioSink(nullptr);
  return 0;
}
