// A condition search over a table of N records (default 1,000,000; NAME and
// MENGE, only the last record matching) through the data frame's command,
// with its progress window open over the disabled top-level window, against
// the same ZetTableSearch with a NULL call-back. Both must find the same
// record; the frame's search may take at most 3% longer (best of R rounds,
// default 7, taken in turns so that both see the same caches). Both sides
// are our own code, so the line ends in `against ours`, not in a ratio
// against a peer: what the progress window adds to the search.
//
// The table is filled by one delimited-text import of a file written first.
//
// Usage: search_progress_bench [records] [rounds] [directory]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "platform/display/headless/headless.h"
#include "platform/fonts/font.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/dataviews/datafram.h"
#include "runtime/dataviews/maskdlg.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/zetmask.h"
#include "runtime/toolkit/kxapp.h"

namespace {

constexpr double kBudgetPercent = 3.0;
constexpr int32_t kMatch = 5000;  // MENGE of the last record only
constexpr const char* kCondition = "$MENGE = 5000";

void Fields(int32_t field, ZetFieldDef* def, uint32_t) {
  const char* names[] = {"NAME", "MENGE"};
  std::strcpy(def->name, names[field - 1]);
  def->type = field == 1 ? 1 : 2;
  def->parameter = field == 1 ? 20 : 0;
}

// Records 1 to n as "name,amount" lines; only record n has the amount kMatch.
void WriteInput(const std::string& path, long records) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) bench::Fail("open input", 0);
  for (long i = 1; i <= records; ++i)
    std::fprintf(out, "Posten %07ld,%ld\r\n", i, i == records ? long(kMatch) : i % 1000);
  if (std::fclose(out) != 0) bench::Fail("write input", 0);
}

class TTopWindow : public fw::TWindow {
 public:
  TTopWindow() : fw::TWindow(nullptr, "QMK") {
    Attr.Style = win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE;
    Attr.W = 800;
    Attr.H = 600;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "[records] [rounds] [directory]", {}, {"#records", "#rounds", "directory"});
  const long records = std::max(args.Number("records", 1000000), 1L);
  const int rounds = int(std::max(args.Number("rounds", 7), 1L));
  bench::WorkDirectory dir(args.Text("directory"), "search_progress_bench");
  platform::fonts::SetTestFont(true);
  display::HeadlessBackend backend;
  backend.Install();

  const std::string path = dir.path() + "/POSTEN.DAT", input = dir.path() + "/posten.txt";
  WriteInput(input, records);
  if (const int32_t r = ZetRltnCreate(path.c_str(), "", 0, 2, 2, Fields, 0, 0)) bench::Fail("ZetRltnCreate", r);
  const int32_t relation = ZetRltnOpen(path.c_str(), "", 0, 15);
  if (relation <= 0) bench::Fail("ZetRltnOpen", relation);
  {
    const int32_t cursor = ZetTableCreate(relation);
    std::vector<int16_t> map(1000, 0);
    map[0] = 1, map[1] = 2;
    if (const int32_t r = ZetTableImport(cursor, "", input.c_str(), "", 0, 1, map.data(), 0, 1, nullptr, 0))
      bench::Fail("ZetTableImport", r);
    ZetTableDelete(cursor);
  }
  if (ZetRltnRecordCount(relation) != records) bench::Fail("record count", ZetRltnRecordCount(relation));

  kxapp::TKxApplication app("QMK");
  auto owned = std::make_unique<TTopWindow>();
  TTopWindow* top = owned.get();
  app.SetMainWindow(std::move(owned));
  if (!top->Create()) bench::Fail("top window", 0);
  auto* source = new dataviews::TZetDataSource(relation);
  auto* form = new forms::TZetMask(1, source);
  form->PageAt(0)->InsertElement(
      -1, new forms::TInputField(nullptr, 0, forms::dtText, kxobject::TRect{40, 40, 600, 100}, "NAME"));
  auto* view = new dataviews::TMaskDlg(nullptr, "MASK_TEMPLATE", "Posten", form, true);
  view->SetName("POSTEN");
  auto* frame = new dataviews::TDataFrame(top, view);
  frame->Attr.W = 600, frame->Attr.H = 400;
  if (!frame->Create()) bench::Fail("frame", 0);
  frame->Activate();
  const int32_t viewCursor = source->GetTableHandle();
  const int32_t bare = ZetTableCreate(relation);

  std::vector<double> framed, plain;
  for (int round = 0; round < rounds; ++round) {
    view->GotoRecord(dataviews::kGotoFirst);
    ZetTableFirst(bare);
    bench::Clock::time_point start = bench::Clock::now();
    // Silence 2: a search that finds nothing says nothing.
    const int32_t shown = frame->SearchByCondition(kCondition, 0, 2);
    framed.push_back(bench::SecondsSince(start) * 1000.0);
    start = bench::Clock::now();
    int32_t found = 0;
    {
      // The search alone is counted for its cost: the progress window's
      // share follows the clock (it repaints by time), the search's not.
      const bench::OurSide ours("search with a NULL call-back");
      found = ZetTableSearch(bare, kCondition, nullptr);
    }
    plain.push_back(bench::SecondsSince(start) * 1000.0);
    if (shown != 1 || found <= 0) bench::Fail("search", shown != 1 ? shown : found);
    if (ZetTableGetRecNo(viewCursor) != ZetTableGetRecNo(bare) || ZetTableGetRecNo(bare) != records)
      bench::Fail("same record", ZetTableGetRecNo(viewCursor));
  }
  ZetTableDelete(bare);

  const double ours = *std::min_element(framed.begin(), framed.end());
  const double peer = *std::min_element(plain.begin(), plain.end());
  const double slower = (ours / peer - 1.0) * 100.0;
  std::printf("condition search over %ld records, best of %d rounds\n", records, rounds);
  std::printf("  slower by %.2f%% with the progress window; both find the same record\n", slower);
  bench::PrintBeside("  with the progress window", ours, "NULL call-back", peer, bench::Beside::kOurs, "ms");
  bench::PrintBudget("  with the progress window", "at most 1.03 x the NULL call-back", slower <= kBudgetPercent);
  return 0;
}
