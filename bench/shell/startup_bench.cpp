// qmkrun32's cold start against its budgets: the program is started headless
// with fresh settings folders and runs until its frame's first idle, where it
// closes (--quit-when-idle). The close writes the settings file at once, so
// the moment that file is first written ends the start: the time from the
// spawn to it is the cold start to the first idle (plus the close's few
// steps before the write, so it bounds the start from above, never below).
// The best of five runs must stay under 300 ms (a third of the second a user
// notices) and the peak resident size of the whole run under 40 MB. The whole
// run, shutdown included, is printed beside them.
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common/arguments.h"
#include "platform/testing/temp_folder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;
constexpr double kBudgetMs = 300.0, kBudgetMb = 40.0;
constexpr const char* kSettingsFile = "qmkrun32.ini";

struct Run {
  double idleMs = 0, totalMs = 0, mb = 0;
};

double MsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// True when an event of the watch names the settings file.
bool SettingsWritten(int watch) {
  alignas(inotify_event) char buffer[4096];
  const ssize_t n = read(watch, buffer, sizeof buffer);
  for (ssize_t at = 0; at < n;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    if (event->len && strcasecmp(event->name, kSettingsFile) == 0) return true;
    at += ssize_t(sizeof(inotify_event) + event->len);
  }
  return false;
}

// One run; false when it failed or never wrote its settings.
bool RunOnce(const std::string& home, Run& run) {
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home + "/run");
  std::filesystem::create_directories(home + "/qmkrun32");
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
  unsetenv("DISPLAY");
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, (home + "/qmkrun32").c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) return false;
  char program[] = QMKRUN32_PATH;
  char headless[] = "--headless", quit[] = "--quit-when-idle";
  char* argv[] = {program, headless, quit, nullptr};
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  bool idle = false;
  while (!idle) {
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, 10) > 0 && SettingsWritten(watch)) {
      run.idleMs = MsSince(start);
      idle = true;
    } else if (siginfo_t ended{}; waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                                  ended.si_pid == pid) {
      idle = SettingsWritten(watch);  // written just before it ended
      run.idleMs = MsSince(start);
      break;
    }
  }
  close(watch);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  run.totalMs = MsSince(start);
  run.mb = double(usage.ru_maxrss) / 1024.0;
  return idle && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "", {}, {});
  const platform::testing::TempFolder folder("startup_bench");
  const std::string home = folder.Path("home");
  Run best{1e9, 1e9, 0};
  bool ok = true;
  for (int i = 0; i < kRuns && ok; ++i) {
    Run run;
    ok = RunOnce(home, run);
    best.idleMs = std::min(best.idleMs, run.idleMs);
    best.totalMs = std::min(best.totalMs, run.totalMs);
    best.mb = std::max(best.mb, run.mb);
  }
  if (!ok) {
    std::printf("qmkrun32 cold start: the program failed or wrote no settings\n");
    return 1;
  }
  const bool within = best.idleMs < kBudgetMs && best.mb < kBudgetMb;
  std::printf("qmkrun32 cold start to first idle: %.1f ms (budget %.0f ms), peak RSS %.1f MB (budget %.0f MB) %s; "
              "whole run with shutdown %.1f ms\n",
              best.idleMs, kBudgetMs, best.mb, kBudgetMb, within ? "ok" : "OVER BUDGET", best.totalMs);
  return 0;
}
