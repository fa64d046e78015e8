// Writes N records of 5 fields (default 10,000) as HTML pages through the
// HTML context, the way a report writes them: pages of 40 records, every
// field a positioned text, each page one grid table (layout mode). Prints the
// time, the bytes written and the peak memory beside SQLite in this process
// reading the same rows from a table and writing them as `sqlite3 -html`
// does (the order-of-magnitude reference), on a line ending in the ratio;
// both outputs must hold every record. Best of several runs each.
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
long WriteHtml(int records, std::string* pages = nullptr) {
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
    if (pages) {
      const size_t at = pages->size();
      pages->resize(at + size_t(page.GetSize()));
      page.Seek(0);
      page.ReadHuge(pages->data() + at, uint32_t(page.GetSize()));
    }
  }
  return bytes;
}

// The peer, in this process: the rows read from an SQLite table by
// SELECT * and written as HTML table rows the way `sqlite3 -html` writes
// them (<TR>, a <TD> a value with <, >, &, " and ' escaped), into memory.
class SqliteHtml : public bench::SqliteDb {
 public:
  SqliteHtml(const std::string& directory, int records) : SqliteDb(directory, "OFF", 2048) {
    bench::FillSqliteTable(*this, "kunden", "nr, name, plz, strasse, betrag", kFields, records, Field);
  }
  // Answers the rows written.
  long Write(std::string& out) {
    out.clear();
    sqlite3_stmt* select = Prepare("SELECT * FROM kunden");
    long rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      out += "<TR>";
      for (int c = 0; c < kFields; ++c) {
        out += "<TD>";
        for (const char* v = reinterpret_cast<const char*>(sqlite3_column_text(select, c)); v && *v; ++v) {
          switch (*v) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += *v;
          }
        }
        out += "</TD>\n";
      }
      out += "</TR>\n";
      ++rows;
    }
    sqlite3_finalize(select);
    return rows;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 10000;
  bench::WorkDirectory work(argc > 2 ? argv[2] : "", "html_bench");

  long bytes = 0;
  const double ours = bench::BestOf(kRuns, [&] { bytes = WriteHtml(records); });
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);

  SqliteHtml sqlite(work.path(), records);
  std::string theirs;
  long rows = 0;
  const double theirSeconds = bench::BestOf(kRuns, [&] { rows = sqlite.Write(theirs); });

  // Both outputs hold every record: each record's number, postcode and
  // amount (texts that need no escape) stand in both, in record order.
  std::string pages;
  WriteHtml(records, &pages);
  size_t inOurs = 0, inTheirs = 0;
  bool found = rows == records;
  for (int r = 0; r < records && found; ++r)
    for (int f : {0, 2, 4}) {
      const std::string text = Field(r, f);
      inOurs = pages.find(text, inOurs);
      inTheirs = theirs.find("<TD>" + text + "</TD>", inTheirs);
      found = found && inOurs != std::string::npos && inTheirs != std::string::npos;
      if (!found) break;
    }
  bench::Same(found, "the records written by both sides");

  std::printf("%d records x %d fields as HTML, best of %d runs each; both outputs hold every record in order\n",
              records, kFields, kRuns);
  std::printf("HTML context: %ld bytes in pages of %d records, peak RSS %ld MB (budget 2 s, 150 MB: %s); SQLite rows "
              "as sqlite3 -html writes them, %zu bytes\n",
              bytes, kPerPage, usage.ru_maxrss / 1024,
              ours <= 2.0 * records / 10000 && usage.ru_maxrss / 1024 <= 150 ? "ok" : "OVER BUDGET", theirs.size());
  bench::PrintRatio("records as HTML", ours, "sqlite", theirSeconds);
  bench::PrintBudget("records as HTML", "ratio at most 10", ours <= 10 * theirSeconds);
  return 0;
}
