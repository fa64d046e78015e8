// A scripted engine for the shell's tests: answers what the test put in and
// notes the calls of a run's start and end.
//
// What always holds:
//   1. GetLastError hands the scripted error out once, then an empty one,
//      as the real engine does.
//   2. An index not scripted answers -16 and no description.
//   3. While a test's FakeEngineScope lives, the shell's ZetEngine() is the
//      fake; afterwards it is the real engine again.
//   4. The calls of a run's start and end (version, login, logout, the
//      end of the host commands, the look for changes) are noted in log
//      in the order they come; the version answers 4003 unless scripted.
#pragma once

#include <map>
#include <string>
#include <vector>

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
  int32_t GetVersion() override { return Logged("ZetGetVersion", version); }
  int32_t Login(uint32_t client) override { return Logged("ZetLogin " + std::to_string(client), loginResult); }
  int32_t Logout(uint32_t client) override { return Logged("ZetLogout " + std::to_string(client), 0); }
  int32_t ExitCommands() override { return Logged("ExitCommands", 0); }
  int32_t RegisterModifications() override { return Logged("ZetRegisterModifications", 0); }

  // Notes a call in the log (tests add their own steps to it) and answers.
  int32_t Logged(const std::string& call, int32_t answer) {
    log.push_back(call);
    return answer;
  }

  shell::TEngineError lastError;
  std::string indexNames;
  std::map<std::string, shell::TIndexDescription> indexes;
  shell::TNetMonitorInfo monitor;
  int32_t version = 4003;
  int32_t loginResult = 0;
  std::vector<std::string> log;  // the calls of the start and the end of a run, in order
};

struct FakeEngineScope {
  explicit FakeEngineScope(FakeEngine& engine) { shell::SetZetEngine(&engine); }
  ~FakeEngineScope() { shell::SetZetEngine(nullptr); }
};

}  // namespace shelltest
