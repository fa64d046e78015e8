// The host's switch over breaking long operations with Ctrl+U.
//
// Common::UserBreakRequested (common.h) answers true when the engine itself
// asked for a break (BreakRequested), and otherwise looks at the keyboard
// only while BreakEnabled is set: with the switch off the queue is not looked
// at, and a Ctrl+U typed by the user reaches its window like any other key.
// The look takes a Ctrl+U alone and leaves every other key queued. The
// switch starts on and is set back on by Common::UnitInit; the engine
// interface sets it for its host.
#pragma once

namespace Common {

extern bool BreakEnabled;

}  // namespace Common
