// qmkrun32's cold start against its budgets: the program is started headless
// with fresh settings folders, runs until its frame's first idle, closes
// there and ends; the best of five runs must stay under 300 ms (a third of
// the second a user notices) and its peak resident size under 40 MB. The
// time counts the whole run, shutdown included, so it bounds the start from
// above. Printed beside the budgets.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;
constexpr double kBudgetMs = 300.0, kBudgetMb = 40.0;

// One run: its time in ms and peak resident size in MB; false when it failed.
bool RunOnce(const std::string& home, double& ms, double& mb) {
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home + "/run");
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
  unsetenv("DISPLAY");
  char program[] = QMKRUN32_PATH;
  char headless[] = "--headless", quit[] = "--quit-when-idle";
  char* argv[] = {program, headless, quit, nullptr};
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  mb = usage.ru_maxrss / 1024.0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
  const std::string home = std::filesystem::temp_directory_path().string() + "/qmk_startup_bench_" +
                           std::to_string(getpid());
  double best = 1e9, peak = 0;
  bool ok = true;
  for (int i = 0; i < kRuns && ok; ++i) {
    double ms = 0, mb = 0;
    ok = RunOnce(home, ms, mb);
    best = std::min(best, ms);
    peak = std::max(peak, mb);
  }
  std::filesystem::remove_all(home);
  if (!ok) {
    std::printf("qmkrun32 cold start: the program failed\n");
    return 1;
  }
  const bool within = best < kBudgetMs && peak < kBudgetMb;
  std::printf("qmkrun32 cold start to first idle and end: %.1f ms (budget %.0f ms), peak RSS %.1f MB (budget %.0f MB) %s\n",
              best, kBudgetMs, peak, kBudgetMb, within ? "ok" : "OVER BUDGET");
  return within ? 0 : 1;
}
