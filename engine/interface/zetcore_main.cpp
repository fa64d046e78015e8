// Entry and exit of libzetcore.so: the units start when the library is loaded
// and stop when it is unloaded or the process ends.
//
// What always holds:
//   1. The units stop while their static objects still live. The library's
//      static objects are destroyed by the process's exit handlers, which run
//      before the libraries' own exit routines; so the start registers the
//      stop as an exit handler of the library itself. Registered after every
//      static object of the units was built (the archive links ahead of this
//      file), it runs before any of them is destroyed: at exit, and at the
//      library's unloading alike.
//   2. Stopping is done once: the unload routine finds the units stopped
//      already and does nothing (it stops them only when the handler could
//      not be registered).
//   3. The message queue the engine's long loops look at for the user's
//      Ctrl+U is the program's: when the program exports the two queue
//      procedures that zetcore.h names (ZET_HOST_PEEK_KEY, ZET_HOST_PUMP),
//      they stand behind the engine's key and pump hooks from the load on;
//      a program without them leaves the engine its own empty queue. Each is
//      taken on its own: a pump without a key procedure still pumps. A
//      program that exports the break look (ZET_HOST_TAKE_BREAK_KEY) has it
//      stand behind the engine's break-key hook, so that the look takes a
//      Ctrl+U alone, wherever it waits in the queue.
#include <dlfcn.h>

#include <cstdlib>

#include "engine/units.h"
#include "platform/messages.h"
#include "zetcore.h"

namespace {
void StopAtExit() { Units::StopEngine(); }

ZetPeekKeyProc hostPeekKey = nullptr;
ZetPumpProc hostPump = nullptr;

bool HostPeekKey(bool remove, platform::KeyMessage& message) {
  uint32_t number = 0, key = 0;
  uint8_t ctrlDown = 0;
  if (hostPeekKey(remove ? 1 : 0, &number, &key, &ctrlDown) == 0) return false;
  message = {number, key, ctrlDown != 0};
  return true;
}

void HostPump() { hostPump(); }

ZetTakeBreakKeyProc hostTakeBreakKey = nullptr;
bool HostTakeBreakKey() { return hostTakeBreakKey() != 0; }

// The program's queue procedures, where it exports them.
void TakeHostQueue() {
  hostPeekKey = reinterpret_cast<ZetPeekKeyProc>(dlsym(RTLD_DEFAULT, ZET_HOST_PEEK_KEY));
  hostPump = reinterpret_cast<ZetPumpProc>(dlsym(RTLD_DEFAULT, ZET_HOST_PUMP));
  if (hostPeekKey) platform::SetPeekKeyHook(HostPeekKey);
  if (hostPump) platform::SetPumpHook(HostPump);
  hostTakeBreakKey = reinterpret_cast<ZetTakeBreakKeyProc>(dlsym(RTLD_DEFAULT, ZET_HOST_TAKE_BREAK_KEY));
  if (hostTakeBreakKey) platform::SetBreakKeyHook(HostTakeBreakKey);
}

__attribute__((constructor)) void ZetcoreLoad() {
  Units::StartEngine();
  TakeHostQueue();
  std::atexit(&StopAtExit);
}
__attribute__((destructor)) void ZetcoreUnload() { Units::StopEngine(); }
}  // namespace
