// The macro request that forms, data windows and the DDE service send to the
// main frame (message 2044): one record for every sender and the receiver.
//
// What always holds:
//   1. Window is the record view that asks (its window), or none, when the
//      active data window is meant; the receiver finds the view by it.
//   2. Text is a new[] copy that the receiver frees when the flags of the
//      message hold kMacroFreeText, whatever happens; otherwise the sender
//      keeps it.
//   3. A failed run is shown in the expression-error dialog, which notes
//      the failure before it waits (win::NoteFailure): a sender that must
//      answer somebody else (a DDE client waiting on an execute) learns of
//      it as the dialog shows and never waits for the user.
//   4. With kMacroWindowCommands the run's host commands that the main
//      frame does not serve itself go to the data window of the asking view,
//      not to the active one, and to no other window once that one is gone:
//      a DDE client's commands belong to its topic's window.
//
// Its folder, runtime/services, holds the shell's shared dialogs and services,
// below the forms and views that use them; it knows the data layer and the
// output contexts, never forms, reports, views or the shell.
#pragma once

#include "platform/win/winuser.h"

namespace shell {

constexpr win::UINT WM_RUNMACRO = win::WM_USER + 1020;  // 2044
constexpr win::UINT kMacroLoadModule = 1, kMacroFreeText = 2, kMacroWindowCommands = 8;

struct TMacroRequest {
  win::HWND Window;
  const char* Text;
};

}  // namespace shell
