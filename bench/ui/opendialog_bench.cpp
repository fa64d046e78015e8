// The open dialog on a folder of N files (default 10,000; names of mixed
// case in no order): from the question until the dialog waits for the user
// with its list filled and sorted, best of 5 runs, against its 200 ms
// budget (at 10,000 files; it scales with N) and beside the folder read and
// its names sorted in this process, best of as many runs; the names listed
// must be the folder's. The folder read and sorted is no peer doing the
// same work (no dialog, no list box, no filter): a yardstick, so the line
// ends in `budget`, not in a ratio (within 10 times of it).
//
// Usage: opendialog_bench [files] (at most 100,000)
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/dialogs/realprovider.h"
#include "platform/display/headless/headless.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 10000;  // the files the time budget is for
constexpr int kRuns = 5;
constexpr double kBudgetMs = 200.0;
constexpr double kRatio = 10.0;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void MakeFolder(const std::string& dir, int files) {
  std::filesystem::create_directories(dir);
  std::vector<int> order(size_t(files), 0);
  for (int i = 0; i < files; ++i) order[size_t(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  for (int i : order) {
    const std::string name = (i % 3 ? "bericht" : "BERICHT") + std::to_string(i * 7919 % 100000) + (i % 2 ? ".txt" : ".TXT");
    std::ofstream(dir + "/" + name);
  }
}

std::string Lower(const char* text) {
  std::string lower(text);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

double Best(const std::vector<double>& ms) { return *std::min_element(ms.begin(), ms.end()); }

}  // namespace

int main(int argc, char** argv) {
  // Up to 100,000 files: the names' numbers repeat beyond.
  const bench::Arguments args(argc, argv, "[files]", {}, {"#files"});
  const int files = int(std::clamp(args.Number("files", kFiles), 1L, 100000L));
  const platform::testing::TempFolder folder("opendialog_bench");
  const std::string dir = folder.path().string();
  MakeFolder(dir, files);

  display::HeadlessBackend backend;
  backend.Install();
  Clock::time_point start;
  double shown = 0;
  long listed = 0;
  std::vector<std::string> shownNames, peerNames;
  std::optional<bench::OurSide> ours;  // up to the list shown
  // When the dialog first waits for the user: note the time and cancel.
  backend.SetScript([&] {
    const win::HWND dialog = win::GetActiveWindow();
    if (!dialog || shown > 0) return false;
    shown = MsSince(start);
    ours.reset();
    listed = long(win::SendDlgItemMessage(dialog, 1120, win::LB_GETCOUNT));
    shownNames.clear();
    for (long i = 0; i < listed; ++i) {
      std::string text(size_t(win::SendDlgItemMessage(dialog, 1120, win::LB_GETTEXTLEN, win::WPARAM(i))), '\0');
      win::SendDlgItemMessage(dialog, 1120, win::LB_GETTEXT, win::WPARAM(i), reinterpret_cast<win::LPARAM>(text.data()));
      shownNames.push_back(Lower(text.c_str()));
    }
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
    ours.emplace("listed and sorted");
    dialogs::RunFileDialog(request, false);
    ours.reset();
    if (listed != files) {
      std::fprintf(stderr, "listed %ld of %d files\n", listed, files);
      return 1;
    }
    dialogMs.push_back(shown);
    // The peer: the folder read and its names sorted, in this process.
    const Clock::time_point lsStart = Clock::now();
    peerNames.clear();
    for (const auto& entry : std::filesystem::directory_iterator(dir)) peerNames.push_back(entry.path().filename());
    std::sort(peerNames.begin(), peerNames.end());
    lsMs.push_back(MsSince(lsStart));
    for (std::string& name : peerNames) name = Lower(name.c_str());
    std::sort(peerNames.begin(), peerNames.end());
    std::sort(shownNames.begin(), shownNames.end());
    if (shownNames != peerNames) {
      std::fprintf(stderr, "opendialog_bench: the results differ: the dialog lists other names than the folder holds\n");
      return 1;
    }
  }
  const double dialog = Best(dialogMs), ls = Best(lsMs), budget = kBudgetMs * files / kFiles;
  std::printf("open dialog on %d files, best of %d runs each; the names listed are the folder's\n", files, kRuns);
  bench::PrintBeside("listed and sorted", dialog, "readdir + sort", ls, bench::Beside::kBudget, "ms");
  char within[96];
  std::snprintf(within, sizeof within, "at most %.0f x readdir + sort and %.1f ms", kRatio, budget);
  bench::PrintBudget("listed and sorted", within, dialog < budget && dialog < kRatio * ls);
  return 0;
}
