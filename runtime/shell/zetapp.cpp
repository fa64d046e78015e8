// The runtime's application object and its shared boxes (see zetapp.h).
#include "runtime/shell/zetapp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dialogs/provider.h"
#include "platform/process.h"
#include "runtime/services/inisettings.h"
#include "runtime/services/zetengine.h"
#include "runtime/shell/basewnd.h"
#include "runtime/shell/userframe.h"
#include "runtime/toolkit/kxstring.h"

namespace shell {

namespace {

// String resources of the boxes below; 50044 is also the text of the box that refuses a start
// (rule 2).
constexpr uint32_t kTableAccessText = 50037, kSingleInstanceText = 50044, kResourcesText = 50045,
                   kExceptionCaption = 54006;
// The run's answer when its main window could not be made.
constexpr int kNoMainWindow = -1;
constexpr const char* kUnhandledCaption = "Unbehandelter Fehler in Zetra Datenbank";

// Null until SetExitHook installs one; while null, ExitProgram ends the process itself.
TExitHook exitHook = nullptr;

}  // namespace

// ProgramNameOf drops the directory and the extension, so "C:\A\Kasse.exe" and "D:\Kasse.exe" both
// give "KASSE(QMK)" and share one lock.
std::string InstanceLockName(const std::string& programPath) {
  std::string name = ProgramNameOf(programPath);
  kxstring::StrUpperGerman(name.data());
  return name + "(QMK)";
}

void SetExitHook(TExitHook hook) { exitHook = hook; }

void ExitProgram(int code) {
  // A hook that returns skips the flush and _Exit, so control goes back to the caller (rule 3).
  if (exitHook) return exitHook(code);
  // _Exit runs no atexit handlers or static destructors, so open C streams are flushed first.
  std::fflush(nullptr);
  std::_Exit(code);
}

TZetApp::TZetApp(const char* name) : kxapp::TKxApplication(name) {}

TZetApp* CurrentZetApp() { return dynamic_cast<TZetApp*>(fw::TApplication::Current()); }

bool TZetApp::StartRefused() {
  if (!guarded_) {
    guarded_ = true;
    // Made only on the first call; later calls answer that first result. Because of the
    // short-circuit, the probe login runs only when the lock was taken.
    refused_ = !lock_.Acquire(InstanceLockName(platform::ProgramPath())) || ZetEngine().Login(0) != 0;
  }
  return refused_;
}

bool TZetApp::InitInstance() {
  if (!StartRefused()) return true;
  kxapp::AppMessageBox(win::HWND(), kSingleInstanceText, kExceptionCaption, win::MB_ICONINFORMATION, 0);
  // ExitProgram normally does not return; the false below is reached only under a hook that
  // returns.
  ExitProgram(kRefusedStart);
  return false;
}

int TZetApp::RunInstance() {
  try {
    InitMainWindow();
    fw::TWindow* main = GetMainWindow();
    // Answers -1 both when no main window was made and when its Create failed.
    if (!main || !main->Create()) return kNoMainWindow;
    main->Show(CmdShow);
    const int result = MessageLoop();
    // A loop result of 0 becomes FailedRunCode, which is 0 unless something has set it (rule 6).
    return result ? result : FailedRunCode;
  } catch (const kxstring::TKxString& error) {
    const fw::TWindow* main = GetMainWindow();
    return kxapp::AppMessageBox(main ? main->GetHandle() : win::HWND(), error.CStr(), kUnhandledCaption,
                                win::MB_OKCANCEL, 0);
  }
}

void TZetApp::ShowAppError(int16_t errorCode) {
  // -107 and -106 get fixed texts. Any other code is put into text 50045 as its one argument, so
  // -3 shows that text with -3 filled in.
  const std::string text =
      errorCode == -107   ? kxapp::LoadText(kTableAccessText)
      : errorCode == -106 ? kxapp::LoadText(kSingleInstanceText)
                          : kxapp::FormatOneArgument(kxapp::LoadText(kResourcesText), errorCode);
  const fw::TWindow* main = GetMainWindow();
  // Yes lets the caller go on; only No ends the process, with the error code as its exit code.
  if (kxapp::AppMessageBox(main ? main->GetHandle() : win::HWND(), text.c_str(), kExceptionCaption,
                           win::MB_YESNO | win::MB_ICONSTOP, 0) == win::IDNO)
    ExitProgram(errorCode);
}

void TQmkRuntimeApp::InitMainWindow() {
  auto frame = std::make_unique<TUserFrame>(GetName().c_str());
  // The base window is built on the frame before the frame becomes the main window, and this code
  // keeps no pointer to it.
  new TZetBaseWindow(frame.get());
  SetMainWindow(std::move(frame));
}

}  // namespace shell
