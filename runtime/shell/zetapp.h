// The runtime's application object and the boxes that many of its windows
// share: the start guard, the run with its last-resort error box, the box
// about a failure that may end the program, and the questions about a
// doubtful character in a file name.
//
// What always holds:
//   1. One instance per program name: the lock "<NAME>(QMK)" (the program's
//      file name without directory and extension, upper-cased) is held from
//      the guard to the end of the process; the kernel drops it when the
//      process ends, however it ends. The same name in another directory is
//      the same program; another name is another program.
//   2. A start is refused, before any window exists, when the lock is held
//      elsewhere or the engine refuses the probe login (ZetLogin 0): box
//      50044 without an owner, then the process ends with -106.
//   3. Ending the process goes through ExitProgram, which tests replace
//      (SetExitHook); a hook that returns lets the caller go on as if the
//      process had ended there, so callers return at once after it.
//   4. A TKxString that escapes the run ends it after a box with its text;
//      the box's answer (1 OK, 2 Cancel) is the run's result.
//   5. ShowAppError ends the process with the code when the user answers No.
//   6. A run that could not do its work (the project of the start did not
//      open) answers FailedRunCode, not the 0 of an ordinary end, though
//      its frame closed the ordinary way.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/system.h"
#include "runtime/toolkit/kxapp.h"

namespace shell {

constexpr int kRefusedStart = -106;
constexpr int kProjectNotOpened = 1;
constexpr const char* kApplicationName = "QMK Runtime Kernel";

// "<NAME>(QMK)" of a program path (rule 1).
std::string InstanceLockName(const std::string& programPath);

using TExitHook = void (*)(int code);
void SetExitHook(TExitHook hook);  // null: end the process
void ExitProgram(int code);

class TZetApp : public kxapp::TKxApplication {
 public:
  explicit TZetApp(const char* name);

  // The guard's test alone (rule 2), made once: true when the start is
  // refused. A program asks it before it opens its screen, to show the box
  // alone when it is.
  bool StartRefused();
  // The guard (rule 2): true when this process may run.
  bool InitInstance();
  // InitMainWindow, the main window shown with CmdShow, the message loop
  // (rule 4). Answers the loop's result (-1 without a main window).
  int RunInstance();
  virtual void ShowAppError(int16_t errorCode);

  // How the main window is shown (1 normal, 3 maximized, 10 default).
  int CmdShow = 1;
  // What RunInstance answers when the loop ends with 0 (rule 6).
  int FailedRunCode = 0;

 private:
  platform::InstanceLock lock_;
  bool guarded_ = false, refused_ = false;
};

class TQmkRuntimeApp : public TZetApp {
 public:
  TQmkRuntimeApp() : TZetApp(kApplicationName) {}
  // The frame with the base window as its client becomes the main window.
  void InitMainWindow() override;
};

// The current application when it is a TZetApp, else null.
TZetApp* CurrentZetApp();

}  // namespace shell
