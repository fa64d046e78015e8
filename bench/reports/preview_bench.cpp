// The print preview's page switch against its budget: a run of 100 pages of
// 50 elements each (25 texts, 25 lines) through the window spooler into the
// preview, each page recorded, shown, painted and answered "next page", in
// under 16 ms a page; printed with the time a page beside the budget.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/common/arguments.h"
#include "bench/common/cost.h"
#include "platform/display/headless/headless.h"
#include "platform/framework/mdi.h"
#include "runtime/reports/spoolwnd.h"
#include "runtime/toolkit/kxprndest.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPages = 100;
constexpr int kTexts = 25, kLines = 25;
constexpr double kBudgetMs = 16.0;

// The user's "next page", once the shown page has painted: a due timer is
// taken only after every paint.
void AnswerNext(win::HWND hwnd, win::UINT, win::UINT_PTR id, win::DWORD) {
  win::KillTimer(hwnd, id);
  win::SendMessage(hwnd, win::WM_COMMAND, reports::kCmNextPage, 0);
}

void DrawPage(reports::TSgmlContext& context, int page) {
  context.AddFormat(std::make_unique<kxfont::TKxFormat>(reports::kFormatStandard, "Text",
                                                        kxfont::TKxFont("Arial", -42, 0)));
  context.BeginDocument();
  for (int i = 0; i < kTexts; ++i)
    context.DrawText({200, 200 + i * 100, 1900, 290 + i * 100}, 0, reports::kAlignLeft, kxfont::kTransparentColor,
                     ("Kunde " + std::to_string(page * 1000 + i) + ", Musterstra\xDF" "e 12").c_str());
  for (int i = 0; i < kLines; ++i) {
    context.MoveTo(200, 295 + i * 100);
    context.LineTo(1900, 295 + i * 100);
  }
  context.EndDocument();
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "", {}, {});
  display::HeadlessBackend backend;
  backend.Install();
  auto* frame = new fw::TMDIFrame("Bench");
  frame->Attr.W = 800, frame->Attr.H = 600;
  frame->Attr.Style |= win::WS_VISIBLE;
  auto* client = new kxmdi::TKxMdiClient(frame);
  if (!frame->Create()) return 1;
  reports::TReportSpoolerMaker maker(reports::MakeSpoolWnd);
  kxmdi::SetSpoolerMaker(&maker);
  auto* spooler =
      dynamic_cast<reports::TWndSpooler*>(client->CreateSpooler(kxprndest::kToPreview, "Bench", "", 0));
  auto* preview = dynamic_cast<reports::TSpoolWnd*>(client->SpoolWnd);
  if (!spooler || !preview) return 1;
  spooler->SetUnits(reports::kUnitsTenthMillimetre);
  spooler->BeginDoc();
  int shown = 0;
  const Clock::time_point start = Clock::now();
  {
    const bench::OurSide ours("pages shown in the preview");
    for (int page = 1; page <= kPages; ++page) {
      if (!spooler->BeginPage()) return 1;
      DrawPage(*spooler->GetPageContext(), page);
      win::SetTimer(preview->GetHandle(), 1, 0, AnswerNext);
      if (spooler->EndPage(0) == 0 && preview->Page->PageNumber == page) ++shown;
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  spooler->EndDoc();
  client->DeleteSpooler();
  kxmdi::SetSpoolerMaker(nullptr);
  delete frame;
  const double perPage = ms / kPages;
  const bool ok = shown == kPages && perPage < kBudgetMs;
  std::printf("preview page switch: %d pages of %d elements, %.2f ms a page (budget %.0f ms) %s\n", kPages,
              kTexts + kLines, perPage, kBudgetMs, ok ? "ok" : shown == kPages ? "OVER BUDGET" : "PAGES MISSING");
  return shown == kPages ? 0 : 1;
}
