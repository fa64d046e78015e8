// The open dialog on a folder of 10,000 files (names of mixed case in no
// order): from the question until the dialog waits for the user with its
// list filled and sorted, median of 5 runs, against its 200 ms budget and
// beside `ls -f | sort` on the same folder (within 10 times of it).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/dialogs/realprovider.h"
#include "platform/display/headless/headless.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 10000;
constexpr int kRuns = 5;
constexpr double kBudgetMs = 200.0;
constexpr double kRatio = 10.0;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void MakeFolder(const std::string& dir) {
  std::filesystem::create_directories(dir);
  std::vector<int> order(kFiles);
  for (int i = 0; i < kFiles; ++i) order[size_t(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  for (int i : order) {
    const std::string name = (i % 3 ? "bericht" : "BERICHT") + std::to_string(i * 7919 % 100000) + (i % 2 ? ".txt" : ".TXT");
    std::ofstream(dir + "/" + name);
  }
}

double Median(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main() {
  char pattern[] = "/tmp/qmkopenbench.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  MakeFolder(dir);

  display::HeadlessBackend backend;
  backend.Install();
  Clock::time_point start;
  double shown = 0;
  long listed = 0;
  // When the dialog first waits for the user: note the time and cancel.
  backend.SetScript([&] {
    const win::HWND dialog = win::GetActiveWindow();
    if (!dialog || shown > 0) return false;
    shown = MsSince(start);
    listed = long(win::SendDlgItemMessage(dialog, 1120, win::LB_GETCOUNT));
    win::PostMessage(dialog, win::WM_COMMAND, win::IDCANCEL, 0);
    return true;
  });
  std::vector<double> dialogMs, lsMs;
  for (int run = 0; run < kRuns; ++run) {
    dialogs::OpenFileRequest request;
    request.filter = "Text-Dateien (*.TXT)";
    request.initialDir = dir;
    shown = 0;
    start = Clock::now();
    dialogs::RunFileDialog(request, false);
    if (listed != kFiles) {
      std::fprintf(stderr, "listed %ld of %d files\n", listed, kFiles);
      return 1;
    }
    dialogMs.push_back(shown);
    const std::string command = "ls -f '" + dir + "' | sort > /dev/null";
    const Clock::time_point lsStart = Clock::now();
    if (std::system(command.c_str()) != 0) return 1;
    lsMs.push_back(MsSince(lsStart));
  }
  std::filesystem::remove_all(dir);
  const double dialog = Median(dialogMs), ls = Median(lsMs);
  const bool ok = dialog < kBudgetMs && dialog < kRatio * ls;
  std::printf("open dialog on %d files, listed and sorted: %.1f ms (budget %.0f ms); ls -f | sort: %.1f ms; "
              "ratio %.1f (at most %.0f) %s\n",
              kFiles, dialog, kBudgetMs, ls, dialog / ls, kRatio, ok ? "ok" : "OVER BUDGET");
  return ok ? 0 : 1;
}
