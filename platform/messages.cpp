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

bool NoBreak() { return false; }

PeekKeyHook peekKeyHook = NoKey;
PumpHook pumpHook = NoPump;
BreakKeyHook breakKeyHook = FirstKeyBreaks;
// What TakeBreakKey runs: the break hook, or nothing at all while the
// default look has no keys to look at (no key hook set). Long runs look
// for the break at every record.
BreakKeyHook breakLook = NoBreak;

void ChooseBreakLook() {
  breakLook = breakKeyHook == FirstKeyBreaks && peekKeyHook == NoKey ? NoBreak : breakKeyHook;
}

}  // namespace

bool PeekKey(bool remove, KeyMessage& message) { return peekKeyHook(remove, message); }

void PumpMessages() { pumpHook(); }

void SetPeekKeyHook(PeekKeyHook hook) {
  peekKeyHook = hook ? hook : NoKey;
  ChooseBreakLook();
}

void SetPumpHook(PumpHook hook) { pumpHook = hook ? hook : NoPump; }

bool TakeBreakKey() { return breakLook(); }

void SetBreakKeyHook(BreakKeyHook hook) {
  breakKeyHook = hook ? hook : FirstKeyBreaks;
  ChooseBreakLook();
}

}  // namespace platform
