// Page switches of a six-page wizard whose pages hold 40 controls each:
// Next through every page and Back again, each switch measured until the
// frame is painted. Budget: 10 ms a switch (inside one 60 Hz frame).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/arguments.h"
#include "bench/common/cost.h"
#include "platform/controls/dialog.h"
#include "platform/display/headless/headless.h"
#include "runtime/toolkit/kxwizard.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPages = 6;
constexpr int kRounds = 10;
constexpr double kBudgetMs = 10.0;
// The one dialog template every page loads. All six pages share this resource id.
constexpr uint32_t kPageResource = 31000;

// A child page of 40 controls: statics, edits, check boxes and buttons in
// ten rows.
std::string FortyControls() {
  platform::DialogTemplate t;
  t.style = win::WS_CHILD;
  t.font = "Helv";
  t.pointSize = 8;
  t.cx = 200, t.cy = 200;
  const win::DWORD child = win::WS_CHILD | win::WS_VISIBLE;
  // Ten rows of four columns make the 40 controls. Ids run from 100 to 139; row 2, column 3 gets
  // 100 + 8 + 3 = 111. Rows sit 18 units apart and columns 45.
  for (int row = 0; row < 10; ++row) {
    const int16_t y = int16_t(5 + row * 18);
    for (int col = 0; col < 4; ++col) {
      const int16_t x = int16_t(5 + col * 45);
      const uint16_t id = uint16_t(100 + row * 4 + col);
      switch (col) {
        case 0: t.items.push_back({"Static", id, "Feld " + std::to_string(id), x, y, 40, 8, child}); break;
        case 1: t.items.push_back({"Edit", id, "Wert", x, y, 40, 12, child | win::WS_BORDER | win::WS_TABSTOP}); break;
        case 2: t.items.push_back({"Button", id, "Ja", x, y, 40, 10, child | win::BS_AUTOCHECKBOX | win::WS_TABSTOP}); break;
        default: t.items.push_back({"Button", id, "Los", x, y, 40, 14, child | win::WS_TABSTOP}); break;
      }
    }
  }
  return platform::EncodeDialog(t);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "", {}, {});
  display::HeadlessBackend backend;
  backend.Install();
  // Static storage keeps the encoded template alive for the whole program, since the resource
  // entry points into page.data().
  static const std::string page = FortyControls();
  static const platform::ResourceEntry entries[] = {{platform::RT_DIALOG, nullptr, kPageResource, nullptr,
                                                     reinterpret_cast<const uint8_t*>(page.data()),
                                                     uint32_t(page.size())}};
  platform::RegisterResourceTable(entries, 1);

  kxdlg::TAssistentWnd wizard(nullptr, "Bench");
  for (int i = 0; i < kPages; ++i)
    wizard.AddPage(new kxdlg::TAssistentDlg(&wizard, kPageResource, "MIKRO_BMP", 0), ("Seite " + std::to_string(i + 1)).c_str());
  std::vector<double> ms;
  backend.SetScript([&] {
    for (int round = 0; round < kRounds; ++round) {
      // 2 * (6 - 1) = 10 switches a round. Steps 0 to 4 go Next from page 1 to 6, and steps 5 to 9
      // go Back to page 1. Ten rounds give 100 samples.
      for (int step = 0; step < 2 * (kPages - 1); ++step) {
        const Clock::time_point start = Clock::now();
        const bench::OurSide ours("wizard page switch", round == 0);
        step < kPages - 1 ? wizard.NextPage() : wizard.PrevPage();
        // Painting the pending frame now puts the repaint inside the measured time, not after it.
        win::UpdateWindow(wizard.GetHandle());
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    }
    // Cancelling ends the script's work so that Execute can return IDCANCEL.
    wizard.CmCancel();
    return true;
  });
  // Any other result, or no sample at all, means the switches did not run as scripted.
  if (wizard.Execute() != win::IDCANCEL || ms.empty()) return 1;
  std::sort(ms.begin(), ms.end());
  // Of 100 sorted samples this is ms[50]. Only the median is judged against the budget; the worst
  // is printed alone.
  const double median = ms[ms.size() / 2];
  std::printf("wizard page switch (%d pages of 40 controls): median %.3f ms, worst %.3f ms (budget %.1f ms) %s\n",
              kPages, median, ms.back(), kBudgetMs, median < kBudgetMs ? "ok" : "OVER BUDGET");
  return 0;
}
