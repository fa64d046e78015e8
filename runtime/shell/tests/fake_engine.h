// A scripted engine for the shell's tests: answers what the test put in and
// records nothing else.
//
// What always holds:
//   1. GetLastError hands the scripted error out once, then an empty one,
//      as the real engine does.
//   2. An index not scripted answers -16 and no description.
//   3. While a test's FakeEngineScope lives, the shell's ZetEngine() is the
//      fake; afterwards it is the real engine again.
#pragma once

#include <map>
#include <string>

#include "runtime/shell/zetengine.h"

namespace shelltest {

class FakeEngine : public shell::TZetEngine {
 public:
  shell::TEngineError GetLastError() override {
    shell::TEngineError error = lastError;
    lastError = {};
    return error;
  }
  std::string RltnGetIndexNames(int32_t) override { return indexNames; }
  shell::TIndexDescription RltnGetIndexDesc(int32_t, const std::string& name) override {
    const auto found = indexes.find(name);
    return found == indexes.end() ? shell::TIndexDescription{-16, ""} : found->second;
  }
  shell::TNetMonitorInfo GetNetMonitorInfo(int32_t) override { return monitor; }

  shell::TEngineError lastError;
  std::string indexNames;
  std::map<std::string, shell::TIndexDescription> indexes;
  shell::TNetMonitorInfo monitor;
};

struct FakeEngineScope {
  explicit FakeEngineScope(FakeEngine& engine) { shell::SetZetEngine(&engine); }
  ~FakeEngineScope() { shell::SetZetEngine(nullptr); }
};

}  // namespace shelltest
