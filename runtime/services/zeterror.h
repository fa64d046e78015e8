// Showing the engine's last error, and the split of the engine's station text
// that the network monitor lists.
//
// What always holds:
//   1. The engine hands its last error out once: ZetErrorText reads and so
//      clears it. An error without text reads "Fehler <n>" with its number.
//   2. StationLines splits at line feeds, drops carriage returns, and cuts
//      each line to 99 bytes; it reads no more than the text it is given,
//      and an empty text gives no lines.
//
// Its folder, runtime/services, holds the shell's shared dialogs and services,
// below the forms and views that use them; it knows the data layer and the
// output contexts, never forms, reports, views or the shell.
#pragma once

#include <string>
#include <vector>

#include "platform/win/window.h"
#include "runtime/services/zetengine.h"

namespace shell {

std::string ZetErrorText(TZetEngine& engine);
// The text of an error taken from the engine already ("Fehler <n>" without
// one).
std::string EngineErrorText(const TEngineError& error);
// Shows the last engine error in a warning box owned by owner; the box's
// answer. A failure is noted before the box waits (win::NoteFailure).
int ShowZetError(win::HWND owner, const char* caption);
// The same for an error taken from the engine already.
int ShowEngineError(win::HWND owner, const TEngineError& error, const char* caption);

std::vector<std::string> StationLines(const std::string& text);

}  // namespace shell
