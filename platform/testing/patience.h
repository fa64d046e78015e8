// How long a test waits for an event: one rule for every deadline of the
// tests, so that a busy machine (a user's, or a build server's beside other
// work) stretches them all alike.
//
// What always holds:
//   1. A test never sleeps a fixed time to let something happen; it waits
//      for the event itself (a window mapped, a picture that stops changing,
//      a file written, a line of a child) and gives up only at a deadline.
//   2. A deadline is written as what a quiet machine needs, generously, and
//      passed through Patient: the factor is ZET_TEST_PATIENCE (a number of
//      at least 1; 1 when unset or unreadable) times the machine's load per
//      processor over the last minute when that is above 1. The load is read
//      at each call, so a wait begun on a quiet machine that then gets busy
//      is measured by the load of its own start.
//   3. The factor is never below 1: a quiet machine keeps the written
//      deadlines, and nothing waits shorter than written.
//   4. Waits that only pace polling (a tenth of a second between looks) are
//      not deadlines and stay as they are.
#pragma once

#include <chrono>
#include <functional>

namespace zettest {

// The factor described above (at least 1).
double Patience();

// A deadline written for a quiet machine, stretched by Patience().
std::chrono::milliseconds Patient(std::chrono::milliseconds quiet);

// The factor rounded up to a whole number, for shell scripts that count
// their polls (a loop of n looks becomes one of n * ShellPatience()).
int ShellPatience();

// Asks done() every pause until it holds (true) or the deadline, quiet
// stretched by Patience(), has passed (false; done() is asked once more at
// the deadline).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds quiet,
               std::chrono::milliseconds pause = std::chrono::milliseconds(10));

}  // namespace zettest
