// Consistency checks of the engine's own invariants. A failed check raises
// EAssertion with the text that names the condition; the exported functions
// turn it into an error code, tests can expect it.
// Where nothing may be raised (a destructor), ZET_FATAL_ASSERT checks in a
// debug build only: a failed check writes the text that names the condition
// to stderr and aborts; a release build does not check, and the code after
// it does what is safe for the data.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

class EAssertion : public std::logic_error {
 public:
  explicit EAssertion(const std::string& what) : std::logic_error(what) {}
};

#define ZET_ASSERT(cond, text)                 \
  do {                                         \
    if (!(cond)) throw EAssertion(text);       \
  } while (0)

#ifdef NDEBUG
#define ZET_FATAL_ASSERT(cond, text) \
  do {                               \
  } while (0)
#else
#define ZET_FATAL_ASSERT(cond, text)                                  \
  do {                                                                \
    if (!(cond)) {                                                    \
      std::fprintf(stderr, "Engine assertion failed: %s\n", text); \
      std::abort();                                                   \
    }                                                                 \
  } while (0)
#endif
