// qmkhook: the hook library the runtime's main frame links against. Its one
// function, InstallMouseHook, would install (install != 0) or remove
// (install == 0) a mouse hook that reports to a window with a message; the
// runtime only ever removes it, when the frame's window goes.
//
// What always holds:
//   1. The library hooks nothing: InstallMouseHook answers 0 and changes no
//      state, so removing a hook that was never installed is harmless.
//   2. The window is named by its handle's number, so the library depends on
//      no window system.
#pragma once

#include <cstdint>

extern "C" int InstallMouseHook(uint32_t window, uint32_t message, int install);
