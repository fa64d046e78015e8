// The message queue as the engine sees it: it only ever looks for key messages
// (the Ctrl+U break test, TestKeys) and lets the host pump its queue while it
// waits. The host installs its own hooks; the default queue is empty.
//
// The break look never costs the user a key: TakeBreakKey takes a Ctrl+U
// press out of the queue and leaves every other message where it was, to be
// served in its order once the program serves its queue again. A host that
// can look through its whole queue installs a break-key hook (a Ctrl+U
// behind keys typed before it is found); without one the look sees the
// first key message alone and takes it only when it is the break. With no
// hook of either kind installed there is no key to look at, and the look
// answers false at once.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t kMsgKeyDown = 0x0100;
constexpr uint32_t kMsgKeyUp = 0x0101;
constexpr uint32_t kMsgChar = 0x0102;

struct KeyMessage {
  uint32_t message = 0;  // kMsgKeyDown, kMsgChar, ...
  uint32_t key = 0;      // virtual key code, or the character for kMsgChar
  bool ctrlDown = false;
};

// Looks at the next key message; with remove it is taken from the queue.
// Answers false when there is none.
using PeekKeyHook = bool (*)(bool remove, KeyMessage& message);
// Lets the host dispatch pending messages without taking any.
using PumpHook = void (*)();

bool PeekKey(bool remove, KeyMessage& message);
void PumpMessages();
void SetPeekKeyHook(PeekKeyHook hook);  // nullptr restores the default
void SetPumpHook(PumpHook hook);

// Takes the first Ctrl+U press out of the queue, every other message left in
// its place; answers whether there was one.
using BreakKeyHook = bool (*)();
bool TakeBreakKey();
void SetBreakKeyHook(BreakKeyHook hook);  // nullptr restores the default

// The key that breaks with Ctrl held, and whether a key message is its press.
constexpr uint32_t kBreakKey = 'U';
inline bool IsBreakPress(const KeyMessage& m) { return m.message == kMsgKeyDown && m.key == kBreakKey && m.ctrlDown; }

}  // namespace platform
