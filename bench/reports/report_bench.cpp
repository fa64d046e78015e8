// Runs a report over a table of N records (default 10,000) of 5 fields with a
// group break every 100 records, best of several runs:
//   - text: the report written as plain text by the stream spooler;
//   - HTML: the report written as HTML pages (one page context each, as the
//     HTML print-out writes them);
//   - PDF: the report printed on "QMK PDF" into a file, beside our own print
//     path: the same texts in the same fonts at the same places, page by
//     page, drawn by TextOut on a "QMK PDF" printer DC, recorded and played
//     into the PDF by the same Cairo sink. The print path's texts are the
//     ones the report's own pages draw (taken once from a printer that keeps
//     the pages), so both sides put out the same glyph runs.
// Text and HTML have no peer: no library lays out this report, and rows
// written plainly are less work, so a division by them says nothing; each
// prints its time, a page and a record. PDF has no peer either: the print
// path is our own code, so its line ends in `against ours X` (the report /
// the print path: what the report's own work adds), not in a ratio, and its
// budget is on a line of its own. The outputs
// are checked, and a fault fails the benchmark: every record's name once in
// text and HTML; for PDF the same pages and texts on both sides, and with
// pdftotext (when it is installed) the page header on every page but the
// first, as often as the text output has it, and the first and last column
// of the details on every page.
//
// Usage: report_bench [records] [work directory]
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common/bench_support.h"
#include "engine/interface/include/zetcore.h"
#include "platform/gdi/wmf/metafile.h"
#include "platform/print/job.h"
#include "platform/print/printers.h"
#include "runtime/data/reportsrc.h"
#include "runtime/forms/maskelems.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/zetmask.h"
#include "runtime/output/htmlctx.h"
#include "runtime/reports/report.h"
#include "runtime/reports/spooler.h"
#include "runtime/toolkit/kxprint.h"

namespace {

constexpr int kFields = 5, kGroupSize = 100, kFieldWidth = 400, kRowHeight = 50, kRuns = 5;
const char* const kNames[kFields] = {"NR", "NAME", "ORT", "MENGE", "GRUPPE"};
// The budget of the PDF against the print path: the report's own work (layout, fields read,
// group values) on top of the print path.
constexpr double kPdfBudget = 1.5;
// The page header's label, and the name that every record shows once ("Kunde
// <n>"; no label holds the prefix with its blank).
constexpr std::string_view kPageHeader = "Seite", kNamePrefix = "Kunde ";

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

// Page header, report header, a group on GRUPPE, the detail of five fields
// (printed bare, without a field frame), group footer, report footer, page
// footer.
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
        field->SetFrameStyle(0);
        field->SetBounds(f * kFieldWidth, 0, (f + 1) * kFieldWidth, 40);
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

// Every page an HTML document in memory; counts the bytes and the names.
class HtmlSpooler : public reports::TSpooler {
 public:
  HtmlSpooler(kxobject::TKxPrinter* printer, std::string file) : TSpooler(printer), file_(std::move(file)) {}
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
    return std::make_unique<reports::THTMLContext>("Kunden", page_.get(), file_.c_str(), 1);
  }

 private:
  std::unique_ptr<kxobject::TMemStream> page_;
  std::string file_;  // the document's name (its pictures are named after it)
};

long PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// The least seconds of kRuns runs of run.
double Best(const std::function<void()>& run) {
  double best = 1e30;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = bench::Clock::now();
    run();
    best = std::min(best, bench::SecondsSince(start));
  }
  return best;
}

// A phase without a peer: its time, a page and a record.
void PerPage(const char* phase, double seconds, int pages, int records) {
  std::printf("%-40s ours %12.6f s  %.3f ms a page (%d pages), %.2f us a record\n", phase, seconds,
              1000 * seconds / std::max(pages, 1), pages, 1e6 * seconds / std::max(records, 1));
}

void Run(reports::TKxReport& report, int32_t relation, reports::TSpooler& spooler, const char* what) {
  dataviews::TZetReportSource source(relation);
  if (int32_t result = report.Print(&source, nullptr, spooler)) bench::Fail(what, result);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// --- the print path (our own, beside the report) ---

// A text a page draws: its reference point (device pixels), font and
// characters.
struct DrawnText {
  win::POINT at;
  win::LOGFONT font;
  std::string text;
};
using DrawnPage = std::vector<DrawnText>;

// Collects the texts of a played page.
class TextTaker final : public win::DcOutput {
 public:
  explicit TextTaker(DrawnPage& page) : page_(page) {}
  void LineTo(const win::Dc&, win::POINT, win::POINT) override {}
  void Poly(const win::Dc&, bool, std::span<const win::POINT>) override {}
  void Box(const win::Dc&, uint16_t, const win::RECT&, int, int) override {}
  void SetPixel(const win::Dc&, int, int, win::COLORREF) override {}
  void FillRegion(const win::Dc&, uint16_t, const win::Region&, const win::Brush*, int, int) override {}
  void PatBlt(const win::Dc&, int, int, int, int, win::DWORD) override {}
  void Text(const win::Dc& dc, int x, int y, win::UINT, const win::RECT*, std::string_view text,
            const int* dx) override {
    const win::Dc::TextPlacement t = dc.PlaceText(x, y, text, dx);
    page_.push_back({t.ref, t.font->LogFont(), std::string(text)});
  }
  void Dib(const win::Dc&, const win::RECT&, const win::RECT&, std::span<const uint8_t>, std::span<const uint8_t>,
           win::UINT, win::DWORD) override {}

 private:
  DrawnPage& page_;
};

// The texts of every page the report prints on a printer like "QMK PDF"
// that keeps its pages.
std::vector<DrawnPage> ReportTexts(reports::TKxReport& report, int32_t relation) {
  auto pdf = platform::print::FindPrinter("QMK PDF");
  if (!pdf) bench::Fail("QMK PDF", 0);
  platform::print::Printer keeper = *pdf;
  keeper.name = "Bench Seiten";
  keeper.driver = "qmktest";
  keeper.kind = platform::print::PrinterKind::kTestMetafiles;
  platform::print::AddTestPrinter(keeper);
  kxobject::TKxPrinter printer;
  if (printer.SelectPrinter("Bench Seiten") != 0) bench::Fail("SelectPrinter", 0);
  platform::print::ClearTestJobs();
  {
    reports::TPrtSpooler spooler("Kunden", "", &printer);
    Run(report, relation, spooler, "Print (pages kept)");
  }
  const win::DeviceCaps caps = platform::print::PrinterCaps(keeper, nullptr);
  std::vector<DrawnPage> pages;
  for (const std::vector<uint8_t>& metafile : platform::print::TestJobs().back().pages) {
    pages.emplace_back();
    win::Dc dc(win::Bitmap::Create(1, 1, 32), caps);
    dc.SetOutput(std::make_unique<TextTaker>(pages.back()));
    win::wmf::PlayMetaFile(dc, metafile);
  }
  platform::print::ClearTestJobs();
  platform::print::RemoveTestPrinters();
  return pages;
}

// The print path: the pages' texts drawn on a "QMK PDF" DC into path.
void PrintPath(const std::vector<DrawnPage>& pages, const std::string& path) {
  auto dc = win::CreateDC("qmkpdf", "QMK PDF", "PDF:", nullptr);
  if (!dc || win::StartDoc(*dc, {"Kunden", path}) <= 0) bench::Fail("StartDoc", 0);
  dc->SetBkMode(win::TRANSPARENT);
  dc->SetTextAlign(win::TA_BASELINE);
  for (const DrawnPage& page : pages) {
    win::StartPage(*dc);
    for (const DrawnText& text : page) {
      dc->SelectFont(text.font);
      dc->TextOut(text.at.x, text.at.y, text.text);
    }
    if (win::EndPage(*dc) <= 0) bench::Fail("EndPage", 0);
  }
  if (win::EndDoc(*dc) <= 0) bench::Fail("EndDoc", 0);
}

// The text pdftotext reads from a PDF, one string a page; empty without
// pdftotext.
std::vector<std::string> PdfPages(const std::string& pdf) {
  if (std::system("command -v pdftotext >/dev/null") != 0) return {};
  const std::string text = pdf + ".txt";
  if (std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()) != 0) bench::Fail("pdftotext", 0);
  std::vector<std::string> pages;
  const std::string all = ReadFile(text);
  for (size_t at = 0; at < all.size();) {
    const size_t end = std::min(all.find('\f', at), all.size());
    pages.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  if (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos) pages.pop_back();
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "[records] [work directory]", {}, {"#records", "directory"});
  const int records = int(args.Number("records", 10000));
  bench::WorkDirectory work(args.Text("directory"), "report_bench");
  setenv("XDG_CONFIG_HOME", work.path().c_str(), 1);
  const int32_t relation = MakeTable(work.path(), records);
  auto report = MakeReport();
  kxobject::TKxPrinter printer;  // "QMK PDF", A4
  std::printf("%d records of %d fields, a group every %d; best of %d runs a side\n", records, kFields, kGroupSize,
              kRuns);

  // Text.
  const std::string textFile = work.path() + "/KUNDEN.TXT";
  int textPages = 0;
  const double textOurs = Best([&] {
    const bench::OurSide ours("report to text");
    reports::TStreamSpooler text("Kunden", textFile.c_str(), reports::kStreamWindowsText, &printer);
    Run(*report, relation, text, "Print (text)");
    textPages = text.PageCount;
  });
  const std::string text = ReadFile(textFile);
  const long textNames = Occurrences(text, kNamePrefix);
  if (textNames != records) bench::Fail("names written as text", textNames);
  PerPage("report to text (no peer: no ratio)", textOurs, textPages, records);

  // HTML.
  long htmlBytes = 0, htmlNames = 0;
  int htmlPages = 0;
  const double htmlOurs = Best([&] {
    const bench::OurSide ours("report to HTML");
    HtmlSpooler html(&printer, work.path() + "/KUNDEN1.HTM");
    Run(*report, relation, html, "Print (HTML)");
    htmlBytes = html.Bytes;
    htmlNames = html.Names;
    htmlPages = html.PageCount;
  });
  if (htmlNames != records) bench::Fail("names written as HTML", htmlNames);
  std::printf("report to HTML: %d pages, %ld bytes, every name once\n", htmlPages, htmlBytes);
  PerPage("report to HTML (no peer: no ratio)", htmlOurs, htmlPages, records);

  // PDF.
  const std::vector<DrawnPage> drawn = ReportTexts(*report, relation);
  const std::string pdfFile = work.path() + "/KUNDEN.pdf", peerFile = work.path() + "/print_path.pdf";
  int pdfPages = 0;
  const double pdfOurs = Best([&] {
    const bench::OurSide ours("report to PDF");
    reports::TPrtSpooler pdf("Kunden", pdfFile.c_str(), &printer);
    if (!pdf.Ready()) bench::Fail("TPrtSpooler", 0);
    Run(*report, relation, pdf, "Print (PDF)");
    pdfPages = pdf.PageCount;
  });
  const double pdfPeer = Best([&] { PrintPath(drawn, peerFile); });
  if (pdfPages != int(drawn.size()) || pdfPages != textPages) bench::Fail("pages of PDF and text differ", pdfPages);
  size_t texts = 0;
  for (const DrawnPage& page : drawn) texts += page.size();
  // What pdftotext reads of the report: the page headers as the text output
  // has them, on every page but the first, and both outer columns of the
  // details (the record numbers and the groups) on every page.
  const std::vector<std::string> read = PdfPages(pdfFile);
  if (!read.empty()) {
    if (int(read.size()) != pdfPages) bench::Fail("pdftotext pages", long(read.size()));
    long headers = 0;
    for (int p = 0; p < pdfPages; ++p) {
      const std::string& page = read[size_t(p)];
      const long found = Occurrences(page, kPageHeader);
      headers += found;
      if (found != (p == 0 ? 0 : 1)) bench::Fail("page header on the PDF page", p + 1);
      const size_t detail = page.find(kNamePrefix);
      if (detail == std::string::npos) continue;  // a page of footers only
      const size_t lineStart = page.rfind('\n', detail) + 1, lineEnd = page.find('\n', detail);
      const std::string line = page.substr(lineStart, lineEnd - lineStart);
      // The record's number first, its group last.
      const size_t first = line.find_first_not_of(' '), last = line.find_last_not_of(' ');
      if (first == std::string::npos || !std::isdigit(uint8_t(line[first])) || !std::isdigit(uint8_t(line[last])))
        bench::Fail("a detail line of the PDF lacks its first or last column", p + 1);
    }
    const long textHeaders = Occurrences(text, kPageHeader);
    if (headers != textHeaders) bench::Fail("page headers of PDF and text differ", headers);
    std::printf("PDF read back:  %d pages, page headers %ld = %ld in the text output, outer columns on every page\n",
                pdfPages, headers, textHeaders);
  }
  std::error_code ignored;
  std::printf("report to PDF:  %d pages, %ld bytes (%.2f ms a page); print path, the same %zu texts: %ld bytes "
              "(%.2f ms a page)\n",
              pdfPages, long(std::filesystem::file_size(pdfFile, ignored)), 1000 * pdfOurs / pdfPages, texts,
              long(std::filesystem::file_size(peerFile, ignored)), 1000 * pdfPeer / pdfPages);
  bench::PrintBeside("report to PDF", pdfOurs, "our print path", pdfPeer, bench::Beside::kOurs);
  char budget[48];
  std::snprintf(budget, sizeof budget, "at most %.1f x the print path", kPdfBudget);
  bench::PrintBudget("report to PDF", budget, pdfOurs <= kPdfBudget * pdfPeer);
  const long peak = PeakMegabytes();
  bench::PrintBudget("peak RSS " + std::to_string(peak) + " MB", "150 MB", peak <= 150);
  ZetRltnCloseAll();
  return 0;
}
