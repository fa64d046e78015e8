// Execute of a dialog template with 100 controls (statics, edits, check
// boxes and push buttons in ten rows), measured from the call to the dialog's
// first idle wait, where the headless display runs its script and ends the
// dialog. Budget: 20 ms per run (a 60 Hz frame is 16.7 ms).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "bench/common/arguments.h"
#include "bench/common/cost.h"
#include "platform/controls/dialog.h"
#include "platform/display/headless/headless.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 30;
constexpr double kBudgetMs = 20.0;

platform::DialogTemplate HundredControls() {
  platform::DialogTemplate t;
  t.style = win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | win::DS_MODALFRAME;
  t.caption = "Hundert Felder";
  t.font = "Helv";
  t.pointSize = 8;
  t.cx = 420, t.cy = 200;
  const win::DWORD child = win::WS_CHILD | win::WS_VISIBLE;
  for (int row = 0; row < 10; ++row) {
    const int16_t y = int16_t(5 + row * 18);
    for (int col = 0; col < 10; ++col) {
      const int16_t x = int16_t(5 + col * 41);
      const uint16_t id = uint16_t(100 + row * 10 + col);
      switch (col % 4) {
        case 0: t.items.push_back({"Static", id, "Feld &" + std::to_string(id), x, y, 38, 8, child}); break;
        case 1: t.items.push_back({"Edit", id, "Wert", x, y, 38, 12, child | win::WS_BORDER | win::WS_TABSTOP}); break;
        case 2: t.items.push_back({"Button", id, "Ja", x, y, 38, 10, child | win::BS_AUTOCHECKBOX | win::WS_TABSTOP}); break;
        default: t.items.push_back({"Button", id, "Los", x, y, 38, 14, child | win::WS_TABSTOP}); break;
      }
    }
  }
  t.items[3].style |= win::BS_DEFPUSHBUTTON;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "", {}, {});
  display::HeadlessBackend backend;
  backend.Install();
  const platform::DialogTemplate t = HundredControls();
  Clock::time_point start, idle;
  std::optional<bench::OurSide> ours;  // up to the first idle
  backend.SetScript([&] {
    idle = Clock::now();
    ours.reset();
    win::EndDialog(win::ModalWindows().back(), win::IDOK);
    return true;
  });
  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    start = Clock::now();
    ours.emplace("dialog to its first idle");
    if (win::DialogBoxIndirectParam(t, nullptr, nullptr, 0) != win::IDOK) return 1;
    ours.reset();
    ms.push_back(std::chrono::duration<double, std::milli>(idle - start).count());
  }
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  std::printf("dialog of %zu controls to its first idle: median %.2f ms, worst %.2f ms (budget %.1f ms) %s\n",
              t.items.size(), median, ms.back(), kBudgetMs, median < kBudgetMs ? "ok" : "OVER BUDGET");
  return 0;
}
