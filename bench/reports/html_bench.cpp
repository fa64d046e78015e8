// Writes N records of 5 fields (default 10,000) as HTML pages through the
// HTML context, the way a report writes them: pages of 40 records, every
// field a positioned text, each page one grid table (layout mode). Prints
// the time (best of several runs), the time a page and a record, the bytes
// written and the peak memory, against the budget (2 s and 150 MB for
// 10,000 records). No ratio: no library writes this layout, and rows written
// plainly (as `sqlite3 -html` writes them) are less work, so a division by
// them says nothing. The pages must hold every record, in order.
//
// Usage: html_bench [records] [work directory]
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/common/bench_support.h"
#include "runtime/output/formtext.h"
#include "runtime/output/htmlctx.h"
#include "runtime/toolkit/kxfont.h"

namespace {

constexpr int kFields = 5, kPerPage = 40, kFieldWidth = 400, kRowHeight = 50, kRuns = 3;

std::string Field(int record, int field) {
  static const char* const names[] = {"M\xFCller", "Schmidt & S\xF6hne", "Becker", "Gro\xDF", "Wagner"};
  switch (field) {
    case 0: return std::to_string(record + 1);
    case 1: return names[record % 5];
    case 2: return std::to_string(10000 + record * 7 % 90000);
    case 3: return "Stra\xDF" "e " + std::to_string(record % 200 + 1);
    default: return std::to_string(record * 13 % 100000) + ",50";
  }
}

// Writes the records as pages; answers the bytes written. With a text, the
// pages are kept in it.
long WriteHtml(int records, const std::string& file, std::string* pages = nullptr) {
  long bytes = 0;
  for (int first = 0; first < records; first += kPerPage) {
    kxobject::TMemStream page(0, 65536);
    reports::THTMLContext context("Kunden", &page, file.c_str(), 1);
    context.AddFormat(std::make_unique<kxfont::TKxFormat>(0, "Standard", kxfont::TKxFont("Arial", -36, 0)));
    context.BeginDocument();
    context.BeginLayout({0, 0});
    for (int r = first; r < records && r < first + kPerPage; ++r) {
      const int top = (r - first) * kRowHeight;
      for (int f = 0; f < kFields; ++f) {
        const std::string text = Field(r, f);
        context.DrawFormattedText({f * kFieldWidth, top, (f + 1) * kFieldWidth, top + kRowHeight}, top + kRowHeight, 0,
                                  reports::kAlignLeft, kxfont::kTransparentColor,
                                  std::make_unique<reports::TFormattedText>(text.c_str(), 80), nullptr);
      }
    }
    context.EndLayout();
    context.EndDocument();
    bytes += page.GetSize();
    if (pages) {
      const size_t at = pages->size();
      pages->resize(at + size_t(page.GetSize()));
      page.Seek(0);
      page.ReadHuge(pages->data() + at, uint32_t(page.GetSize()));
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "[records] [work directory]", {}, {"#records", "directory"});
  const int records = int(args.Number("records", 10000));
  bench::WorkDirectory work(args.Text("directory"), "html_bench");

  // The document's name: the context names its pictures' files after it.
  const std::string file = work.path() + "/KUNDEN1.HTM";
  long bytes = 0;
  const double ours = bench::BestOf(kRuns, [&] {
    const bench::OurSide side("report to HTML");
    bytes = WriteHtml(records, file);
  });
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);

  // The pages hold every record: each record's number, postcode and amount
  // (texts that need no escape), in record order.
  std::string pages;
  WriteHtml(records, file, &pages);
  size_t inOurs = 0;
  bool found = true;
  for (int r = 0; r < records && found; ++r)
    for (int f : {0, 2, 4}) {
      inOurs = pages.find(Field(r, f), inOurs);
      if (!(found = inOurs != std::string::npos)) break;
    }
  bench::Same(found, "every record in the pages");

  const int pageCount = (records + kPerPage - 1) / kPerPage;
  std::printf("%d records x %d fields as HTML in %d pages of %d records, %ld bytes, best of %d runs; every record in "
              "order; no peer writes this layout: no ratio\n",
              records, kFields, pageCount, kPerPage, bytes, kRuns);
  std::printf("%-40s ours %12.6f s  %.1f us a page, %.2f us a record, peak RSS %ld MB\n", "records as HTML", ours,
              ours * 1e6 / std::max(pageCount, 1), ours * 1e6 / std::max(records, 1), usage.ru_maxrss / 1024);
  bench::PrintBudget("records as HTML", "2 s a 10,000 records, 150 MB",
                     ours <= 2.0 * records / 10000 && usage.ru_maxrss / 1024 <= 150);
  return 0;
}
