// The deadline rule of patience.h: the environment's factor times the load
// per processor, never below 1.
#include "platform/testing/patience.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace zettest {
namespace {

// ZET_TEST_PATIENCE, at least 1.
double Asked() {
  const char* text = std::getenv("ZET_TEST_PATIENCE");
  if (!text || !*text) return 1.0;
  char* end = nullptr;
  const double factor = std::strtod(text, &end);
  return end != text && std::isfinite(factor) && factor > 1.0 ? factor : 1.0;
}

// The load average of the last minute per online processor, at least 1.
double Load() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  if (!(in >> load)) return 1.0;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  const double perCore = load / double(cores > 0 ? cores : 1);
  return perCore > 1.0 ? perCore : 1.0;
}

}  // namespace

double Patience() { return Asked() * Load(); }

std::chrono::milliseconds Patient(std::chrono::milliseconds quiet) {
  return std::chrono::milliseconds(std::llround(double(quiet.count()) * Patience()));
}

int ShellPatience() { return int(std::ceil(Patience())); }

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds quiet, std::chrono::milliseconds pause) {
  const auto deadline = std::chrono::steady_clock::now() + Patient(quiet);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(pause);
  }
  return true;
}

}  // namespace zettest
