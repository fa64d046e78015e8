// Writes N records of 5 fields (default 10,000) as HTML pages through the
// HTML context, the way a report writes them: pages of 40 records, every
// field a positioned text, each page one grid table (layout mode). Prints the
// time, the bytes written and the peak memory beside `sqlite3 -html` printing
// the same rows from a table (the order-of-magnitude reference), and the
// ratio.
//
// Usage: html_bench [records] [work directory]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/common/bench_support.h"
#include "runtime/output/formtext.h"
#include "runtime/output/htmlctx.h"
#include "runtime/toolkit/kxfont.h"

namespace {

constexpr int kFields = 5, kPerPage = 40, kFieldWidth = 400, kRowHeight = 50;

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

// Writes the records as pages; answers the bytes written.
long WriteHtml(int records) {
  long bytes = 0;
  for (int first = 0; first < records; first += kPerPage) {
    kxobject::TMemStream page(0, 65536);
    reports::THTMLContext context("Kunden", &page, "/tmp/KUNDEN1.HTM", 1);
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
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 10000;
  bench::WorkDirectory work(argc > 2 ? argv[2] : "", "html_bench");

  const auto start = bench::Clock::now();
  const long bytes = WriteHtml(records);
  const double ours = bench::SecondsSince(start);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);

  const double theirs =
      bench::SqliteHtmlSeconds(work.path(), "kunden", "nr, name, plz, strasse, betrag", kFields, records, Field);

  std::printf("HTML context:  %d records x %d fields in %.3f s, %ld bytes, peak RSS %ld MB (budget 2 s, 150 MB)\n",
              records, kFields, ours, bytes, usage.ru_maxrss / 1024);
  if (theirs >= 0) {
    std::printf("sqlite3 -html: %d records x %d fields in %.3f s; ratio %.1f (budget 10)\n", records, kFields, theirs,
                ours / theirs);
  } else {
    std::printf("sqlite3 -html: not available\n");
  }
  return 0;
}
