// Opening a form window over a form of N elements (default 200: input fields
// and their labels on one page, over a table of 50 records): the window made
// with its controls, the first page shown and painted, R times (default 50);
// prints the median time of one opening beside the budget of 100 ms (the
// limit of an instant response). A second phase opens a page of 1000 x 700
// with six elements in the installed faces at sizes up to the largest font,
// upright and turned, underlined and struck out: whatever its fonts, a form
// opens within the same budget.
//
// Usage: form_window_bench [elements] [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/arguments.h"
#include "bench/common/cost.h"
#include "platform/display/headless/headless.h"
#include "platform/fonts/font.h"
#include "platform/testing/temp_folder.h"
#include "platform/win/paint.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/dataviews/maskdlg.h"
#include "runtime/forms/maskelems.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/zetmask.h"
#include "runtime/toolkit/kxfont.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBudgetMs = 100.0;

[[noreturn]] void Fail(const char* what, long code) {
  std::fprintf(stderr, "form_window_bench: %s failed (%ld)\n", what, code);
  std::exit(1);
}

void Fields(int32_t field, ZetFieldDef* def, uint32_t) {
  const char* names[] = {"NAME", "MENGE"};
  std::strcpy(def->name, names[field - 1]);
  def->type = field == 1 ? 1 : 2;
  def->parameter = field == 1 ? 40 : 0;
}

class TFrame : public fw::TWindow {
 public:
  TFrame() : fw::TWindow(nullptr, "Formular") {
    Attr.Style = win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE;
    Attr.W = 800;
    Attr.H = 600;
  }
};

// A form of elements / 2 rows, each a label and an input field.
forms::TZetMask* MakeForm(dataviews::TDataSource* source, int elements) {
  auto* form = new forms::TZetMask(1, source);
  forms::TMaskPage* page = form->PageAt(0);
  page->SetSize(2000, 40 + 70 * (elements / 2));
  for (int i = 0; i < elements / 2; ++i) {
    const int32_t top = 40 + 70 * i;
    page->InsertElement(-1, new forms::TLabelElement(nullptr, 0, kxobject::TRect{40, top, 400, top + 50}, "Menge"));
    page->InsertElement(-1, new forms::TInputField(nullptr, 0, forms::dtInteger,
                                                   kxobject::TRect{440, top, 900, top + 50}, "MENGE"));
  }
  return form;
}

// A page of 1000 x 700 with three labels and three input fields in one font.
forms::TZetMask* MakeFontForm(dataviews::TDataSource* source, const kxfont::TKxFont& font) {
  auto* form = new forms::TZetMask(1, source);
  const int16_t format = static_cast<int16_t>(form->InsertFont(new kxfont::TKxFormat(9, "Gross", font)));
  forms::TMaskPage* page = form->PageAt(0);
  page->SetSize(1000, 700);
  for (int i = 0; i < 3; ++i) {
    const int32_t top = 20 + 220 * i;
    auto* label = new forms::TLabelElement(nullptr, 0, kxobject::TRect{20, top, 480, top + 200}, "Menge");
    auto* field =
        new forms::TInputField(nullptr, 0, forms::dtInteger, kxobject::TRect{500, top, 980, top + 200}, "MENGE");
    label->SetFormatIndex(format);
    field->SetFormatIndex(format);
    page->InsertElement(-1, label);
    page->InsertElement(-1, field);
  }
  return form;
}

// The median time of opening a form window over the form make gives, of rounds openings.
template <typename Make>
double MedianOpening(const std::string& phase, int rounds, Make make) {
  std::vector<double> ms;
  for (int round = 0; round < rounds; ++round) {
    TFrame frame;
    if (!frame.Create()) Fail("frame", 0);
    const Clock::time_point start = Clock::now();
    const bench::OurSide ours(phase);
    auto* view = new dataviews::TMaskDlg(&frame, "MASK_TEMPLATE", "Posten", make(), true);
    if (!view->Create()) Fail("form window", 0);
    win::UpdateWindow(frame.GetHandle());
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    frame.Destroy();
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "[elements] [rounds]", {}, {"#elements", "#rounds"});
  const int elements = int(args.Number("elements", 200));
  const int rounds = int(args.Number("rounds", 50));
  platform::fonts::SetTestFont(true);
  display::HeadlessBackend backend;
  backend.Install();
  const platform::testing::TempFolder folder("form_window_bench");
  const std::filesystem::path& dir = folder.path();
  const std::string path = (dir / "POSTEN.DAT").string();
  if (const int32_t r = ZetRltnCreate(path.c_str(), "", 0, 2, 2, Fields, 0, 0)) Fail("ZetRltnCreate", r);
  const int32_t relation = ZetRltnOpen(path.c_str(), "", 0, 15);
  if (relation <= 0) Fail("ZetRltnOpen", relation);
  const int32_t cursor = ZetTableCreate(relation);
  for (int i = 0; i < 50; ++i) {
    ZetTableAppend(cursor);
    ZetTableSetStr(cursor, "NAME", ("Posten " + std::to_string(i)).c_str());
    ZetTableSetStr(cursor, "MENGE", std::to_string(i).c_str());
    if (const int32_t r = ZetTableAppendConfirm(cursor)) Fail("ZetTableAppendConfirm", r);
  }
  ZetTableDelete(cursor);

  {
    dataviews::TZetDataSource source(relation);
    std::printf("opening a form window of %d elements (first page painted): %.2f ms median, budget %.0f ms\n",
                elements, MedianOpening("opening a form window", rounds, [&] { return MakeForm(&source, elements); }), kBudgetMs);
    platform::fonts::SetTestFont(false);
    // Heights in tenths of a millimetre: 72 points, and one beyond the largest font.
    for (const int height : {-254, -20000})
      for (const int escapement : {0, 450})
        for (const bool lines : {false, true}) {
          kxfont::TKxFont font("Arial", height, 0);
          font.LogFont.lfEscapement = font.LogFont.lfOrientation = escapement;
          font.LogFont.lfUnderline = font.LogFont.lfStrikeOut = lines;
          const std::string phase = "opening a page in Arial " + std::to_string(height) + ", turned " +
                                    std::to_string(escapement) + (lines ? ", lines" : "");
          const double median =
              MedianOpening(phase, std::max(3, rounds / 10), [&] { return MakeFontForm(&source, font); });
          std::printf("opening a page of 1000 x 700 in Arial %d, turned %d%s: %.2f ms median, budget %.0f ms\n",
                      height, escapement, lines ? ", underlined and struck out" : "", median, kBudgetMs);
        }
  }
  ZetRltnCloseAll();
  return 0;
}
