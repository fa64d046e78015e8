#include "platform/messages.h"

namespace platform {

namespace {

bool NoKey(bool, KeyMessage&) { return false; }
void NoPump() {}

// The first key message alone: taken when it is the break, else left.
bool FirstKeyBreaks() {
  KeyMessage message;
  return PeekKey(false, message) && IsBreakPress(message) && PeekKey(true, message);
}

PeekKeyHook peekKeyHook = NoKey;
PumpHook pumpHook = NoPump;
BreakKeyHook breakKeyHook = FirstKeyBreaks;

}  // namespace

bool PeekKey(bool remove, KeyMessage& message) { return peekKeyHook(remove, message); }

void PumpMessages() { pumpHook(); }

void SetPeekKeyHook(PeekKeyHook hook) { peekKeyHook = hook ? hook : NoKey; }

void SetPumpHook(PumpHook hook) { pumpHook = hook ? hook : NoPump; }

bool TakeBreakKey() { return breakKeyHook(); }

void SetBreakKeyHook(BreakKeyHook hook) { breakKeyHook = hook ? hook : FirstKeyBreaks; }

}  // namespace platform
