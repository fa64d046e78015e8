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
#include <cstdlib>

#include "engine/units.h"

namespace {
void StopAtExit() { Units::StopEngine(); }

__attribute__((constructor)) void ZetcoreLoad() {
  Units::StartEngine();
  std::atexit(&StopAtExit);
}
__attribute__((destructor)) void ZetcoreUnload() { Units::StopEngine(); }
}  // namespace
