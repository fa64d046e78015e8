// Runs a report over a table of N records (default 10,000) of 5 fields with a
// group break every 100 records: once to plain text through the stream
// spooler, once to HTML pages (one page context each, as the HTML print-out
// writes them) and once on the PDF printer into a file. Prints the time of
// each and the peak memory after each beside the budget (PDF below 10 s,
// HTML below 2 s, peak RSS below 150 MB), and `sqlite3 -html` printing the
// same rows from a table beside the HTML run (the order-of-magnitude
// reference: within 10 times). Both sides must write every record's name
// once, or the benchmark fails.
//
// Usage: report_bench [records] [work directory]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "bench/common/bench_support.h"
#include "engine/interface/include/zetcore.h"
#include "runtime/data/reportsrc.h"
#include "runtime/forms/maskelems.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/zetmask.h"
#include "runtime/output/htmlctx.h"
#include "runtime/reports/report.h"
#include "runtime/reports/spooler.h"
#include "runtime/toolkit/kxprint.h"

namespace {

constexpr int kFields = 5, kGroupSize = 100, kFieldWidth = 400, kRowHeight = 50;
const char* const kNames[kFields] = {"NR", "NAME", "ORT", "MENGE", "GRUPPE"};

void Fields(int32_t field, ZetFieldDef* def, uint32_t) {
  std::memset(def, 0, sizeof *def);
  std::strcpy(def->name, kNames[field - 1]);
  const bool text = field == 2 || field == 3;
  def->type = text ? 1 : 2;
  def->parameter = text ? 30 : 0;
}

// The value of field f (0-based) of record r, the same in both tables.
std::string Value(int r, int f) {
  switch (f) {
    case 0: return std::to_string(r + 1);
    case 1: return "Kunde " + std::to_string(r % 997);
    case 2: return "Ort " + std::to_string(r % 31);
    case 3: return std::to_string(r * 7 % 1000);
    default: return std::to_string(r / kGroupSize);
  }
}

int32_t MakeTable(const std::string& directory, int records) {
  const std::string path = directory + "/POSTEN.DAT";
  if (int32_t rc = ZetRltnCreate(path.c_str(), "", 0, 2, kFields, Fields, 0, 0)) bench::Fail("ZetRltnCreate", rc);
  const int32_t relation = ZetRltnOpen(path.c_str(), "", 0, 15);
  if (relation <= 0) bench::Fail("ZetRltnOpen", relation);
  const int32_t cursor = ZetTableCreate(relation);
  for (int r = 0; r < records; ++r) {
    ZetTableAppend(cursor);
    for (int f = 0; f < kFields; ++f) ZetTableSetStr(cursor, kNames[f], Value(r, f).c_str());
    if (int32_t rc = ZetTableAppendConfirm(cursor)) bench::Fail("ZetTableAppendConfirm", rc);
  }
  ZetTableDelete(cursor);
  return relation;
}

// Page header, report header, a group on GRUPPE, the detail of five fields,
// group footer, report footer, page footer.
std::unique_ptr<reports::TKxReport> MakeReport() {
  auto* model = new forms::TZetMask(0, nullptr);
  const struct {
    uint16_t kind;
    const char* label;
  } sections[] = {{4, "Seite"}, {3, "Kundenliste"}, {1, "Gruppe"}, {0, nullptr},
                  {1, "Summe"}, {2, "Ende"},        {5, "Fuss"}};
  for (const auto& s : sections) {
    forms::TMaskPage* page = model->CreatePage(s.kind, false);
    page->SetKind(s.kind);
    page->SetSize(kFields * kFieldWidth, kRowHeight);
    if (s.kind == forms::kPageGroup && std::strcmp(s.label, "Gruppe") == 0)
      static_cast<forms::TGroupPage*>(page)->SetGroupExpression("GRUPPE");
    if (s.label) {
      page->InsertElement(-1, new forms::TLabelElement(nullptr, 0, kxobject::TRect{0, 0, 1000, 40}, s.label));
    } else {
      for (int f = 0; f < kFields; ++f) {
        auto* field = new forms::TInputField(nullptr, 0, forms::dtText,
                                             kxobject::TRect{f * kFieldWidth, 0, (f + 1) * kFieldWidth, 40}, kNames[f]);
        field->SetStaticOutput(1);
        page->InsertElement(-1, field);
      }
    }
    model->Insert(page);
  }
  return std::make_unique<reports::TKxReport>(model);
}

// How often what stands in text.
long Occurrences(std::string_view text, std::string_view what) {
  long n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The customer names written: every record shows one ("Kunde <n>"), and no
// label holds the prefix with its blank.
constexpr std::string_view kNamePrefix = "Kunde ";

// Every page an HTML document in memory; counts the bytes and the names.
class HtmlSpooler : public reports::TSpooler {
 public:
  explicit HtmlSpooler(kxobject::TKxPrinter* printer) : TSpooler(printer) {}
  int16_t EndPage(int16_t code) override {
    const int16_t result = TSpooler::EndPage(code);
    if (page_) {
      Bytes += page_->GetSize();
      Names += Occurrences({reinterpret_cast<const char*>(page_->Block->Data), size_t(page_->Size)}, kNamePrefix);
    }
    page_.reset();
    return result;
  }
  long Bytes = 0, Names = 0;

 protected:
  std::unique_ptr<reports::TSgmlContext> CreatePageContext() override {
    page_ = std::make_unique<kxobject::TMemStream>(0, 65536);
    return std::make_unique<reports::THTMLContext>("Kunden", page_.get(), "/tmp/KUNDEN1.HTM", 1);
  }

 private:
  std::unique_ptr<kxobject::TMemStream> page_;
};

long PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Runs the report into the spooler; the seconds it took.
double Run(reports::TKxReport& report, int32_t relation, reports::TSpooler& spooler, const char* what) {
  const auto start = bench::Clock::now();
  dataviews::TZetReportSource source(relation);
  if (int32_t result = report.Print(&source, nullptr, spooler)) bench::Fail(what, result);
  return bench::SecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 10000;
  bench::WorkDirectory work(argc > 2 ? argv[2] : "", "report_bench");
  setenv("XDG_CONFIG_HOME", work.path().c_str(), 1);
  const int32_t relation = MakeTable(work.path(), records);
  auto report = MakeReport();
  kxobject::TKxPrinter printer;  // "QMK PDF", A4

  const std::string textFile = work.path() + "/KUNDEN.TXT";
  reports::TStreamSpooler text("Kunden", textFile.c_str(), reports::kStreamWindowsText, &printer);
  const double textSeconds = Run(*report, relation, text, "Print (text)");
  std::printf("report to text: %d records, %d pages in %.3f s; peak RSS %ld MB\n", records, text.PageCount,
              textSeconds, PeakMegabytes());

  HtmlSpooler html(&printer);
  const double htmlSeconds = Run(*report, relation, html, "Print (HTML)");
  std::printf("report to HTML: %d records, %d pages, %ld bytes in %.3f s (budget 2 s); peak RSS %ld MB\n", records,
              html.PageCount, html.Bytes, htmlSeconds, PeakMegabytes());
  const double sqliteSeconds =
      bench::SqliteHtmlSeconds(work.path(), "posten", "nr, name, ort, menge, gruppe", kFields, records, Value);
  if (sqliteSeconds >= 0) {
    std::ifstream file(work.path() + "/sqlite.html", std::ios::binary);
    const std::string rows((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const long sqliteNames = Occurrences(rows, kNamePrefix);
    std::printf("sqlite3 -html:  %d records in %.3f s; report to HTML / sqlite3 = %.1f (budget 10)\n", records,
                sqliteSeconds, htmlSeconds / sqliteSeconds);
    std::printf("same rows:      %d records x %d fields on both sides; names written: report %ld, sqlite3 %ld\n",
                records, kFields, html.Names, sqliteNames);
    if (html.Names != records || sqliteNames != records) bench::Fail("rows written differ", 0);
  } else {
    std::printf("sqlite3 -html:  not available\n");
  }

  const std::string pdfFile = work.path() + "/KUNDEN.pdf";
  double pdfSeconds = 0;
  int pdfPages = 0;
  {
    reports::TPrtSpooler pdf("Kunden", pdfFile.c_str(), &printer);
    if (!pdf.Ready()) bench::Fail("TPrtSpooler", 0);
    pdfSeconds = Run(*report, relation, pdf, "Print (PDF)");
    pdfPages = pdf.PageCount;
  }
  std::error_code ignored;
  std::printf("report to PDF:  %d records, %d pages, %ld bytes in %.3f s (budget 10 s); peak RSS %ld MB\n", records,
              pdfPages, long(std::filesystem::file_size(pdfFile, ignored)), pdfSeconds, PeakMegabytes());
  std::printf("peak RSS %ld MB (budget 150 MB)\n", PeakMegabytes());
  ZetRltnCloseAll();
  return 0;
}
