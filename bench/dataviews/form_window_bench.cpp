// Opening a form window over a form of N elements (default 200: input fields
// and their labels on one page, over a table of 50 records): the window made
// with its controls, the first page shown and painted, R times (default 50);
// prints the median time of one opening beside the budget of 100 ms (the
// limit of an instant response).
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

#include "platform/display/headless/headless.h"
#include "platform/fonts/font.h"
#include "platform/testing/temp_folder.h"
#include "platform/win/paint.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/dataviews/maskdlg.h"
#include "runtime/forms/maskelems.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/zetmask.h"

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

}  // namespace

int main(int argc, char** argv) {
  const int elements = argc > 1 ? std::atoi(argv[1]) : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 50;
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

  std::vector<double> ms;
  {
    dataviews::TZetDataSource source(relation);
    for (int round = 0; round < rounds; ++round) {
      TFrame frame;
      if (!frame.Create()) Fail("frame", 0);
      const Clock::time_point start = Clock::now();
      auto* view = new dataviews::TMaskDlg(&frame, "MASK_TEMPLATE", "Posten", MakeForm(&source, elements), true);
      if (!view->Create()) Fail("form window", 0);
      win::UpdateWindow(frame.GetHandle());
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      frame.Destroy();
    }
  }
  ZetRltnCloseAll();
  std::sort(ms.begin(), ms.end());
  std::printf("opening a form window of %d elements (first page painted): %.2f ms median, budget %.0f ms\n",
              elements, ms[ms.size() / 2], kBudgetMs);
  return 0;
}
