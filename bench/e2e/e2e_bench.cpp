// The runtime end to end on the sample project "Bestellungen", each step
// printed with its time and the peak resident memory beside its budget:
//   1. cold start: qmkrun32 --headless --quit-when-idle on a copy of the
//      sample, with fresh settings folders, until its frame's first idle and
//      its end; best of five, wall time and the child's peak RSS (wait4),
//      against 1 s;
//   2. opening the record form: in this process the program's frame with the
//      sample open as qmkrun32 opens it, the KUNDEN form opened as its
//      command opens it until its first page is painted, then closed again;
//      median of 20, against 100 ms. The embedded order rows must be the
//      shown customer's orders as the engine counts them;
//   3. the report "Bestellungen je Kunde" printed to PDF on the sample;
//   4. BESTELLUNGEN grown to N records (default 100,000) by the engine's
//      table import (one flush per run, not one per record), timed;
//   5. paging the table browser of BESTELLUNGEN (the form's column set, an
//      800 x 600 frame) from the first record to the last, each Page Down
//      painted, up to the last full page (a Page Down past the end jumps to
//      the last record, passing over rows): the 99th percentile of the
//      pages against one 60 Hz frame (16.7 ms), median and worst beside,
//      beside SQLite stepping a keyset cursor over the same rows in pages of
//      the same size; both fold every record's number and order number once,
//      in record order, into a checksum that must be equal (the times stand
//      beside each other without a ratio: the peer only reads);
//   6. the report to PDF again over the N records.
// Beside them, on a copy of the sample with the engine's syncs on, one
// replacement "Menge := Menge + 1000" over the 810 orders against SQLite
// at its defaults (synchronous=FULL, WAL) doing the same with one UPDATE on
// a table of the same rows and indexes
// (ReplaceOrders, budget 0.5 s).
// The peak memory of steps 2 to 6 is this process's peak so far. Everything
// is made in a temporary folder that is removed at the end.
//
// Usage: e2e_bench [records] [sample folder]
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "engine/interface/include/zetcore.h"
#include "platform/dialogs/provider.h"
#include "platform/display/headless/headless.h"
#include "platform/fonts/font.h"
#include "platform/framework/printer.h"
#include "platform/win/paint.h"
#include "runtime/data/browfmt.h"
#include "runtime/data/reportsrc.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/dataviews/browsedl.h"
#include "runtime/dataviews/datafram.h"
#include "runtime/dataviews/datamdi.h"
#include "runtime/forms/maskconn.h"
#include "runtime/forms/zetmask.h"
#include "runtime/reports/report.h"
#include "runtime/reports/reportrun.h"
#include "runtime/reports/spooler.h"
#include "runtime/reports/wui.h"
#include "runtime/shell/basecmds.h"
#include "runtime/shell/basewnd.h"
#include "runtime/shell/dispatch.h"
#include "runtime/shell/userframe.h"
#include "runtime/shell/zetapp.h"
#include "runtime/toolkit/kxprint.h"
#include "runtime/toolkit/kxstream.h"
#include "runtime/toolkit/kxstring.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kStartRuns = 5, kFormRounds = 20;
constexpr double kStartBudgetMs = 1000.0, kFormBudgetMs = 100.0, kPageBudgetMs = 1000.0 / 60.0;
constexpr const char* kProject = "Bestellungen.QPJ";

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

template <class F>
double TimedMs(F f) {
  const bench::Clock::time_point start = bench::Clock::now();
  f();
  return bench::SecondsSince(start) * 1000.0;
}

const char* Verdict(bool within) { return within ? "ok" : "OVER BUDGET"; }

uint64_t Fold(uint64_t sum, int32_t recNo, const char* text) {
  sum = sum * 1099511628211ull + uint32_t(recNo);
  for (; *text; ++text) sum = sum * 1099511628211ull + uint8_t(*text);
  return sum;
}

// ---- 1. cold start ----

// One start of the program on the project: wall time in ms and the child's
// peak RSS in MB; false when it did not end with 0.
bool StartOnce(const std::string& home, const std::string& project, double& ms, double& mb) {
  fs::remove_all(home);
  fs::create_directories(home + "/run");
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
  unsetenv("DISPLAY");
  char program[] = QMKRUN32_PATH;
  char headless[] = "--headless", quit[] = "--quit-when-idle";
  std::string path = project;
  char* argv[] = {program, headless, quit, path.data(), nullptr};
  const bench::Clock::time_point start = bench::Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  ms = bench::SecondsSince(start) * 1000.0;
  mb = usage.ru_maxrss / 1024.0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ColdStart(const std::string& work, const std::string& project) {
  double best = 1e9, peak = 0;
  for (int i = 0; i < kStartRuns; ++i) {
    double ms = 0, mb = 0;
    if (!StartOnce(work + "/home", project, ms, mb)) bench::Fail("qmkrun32 on the sample", i);
    best = std::min(best, ms);
    peak = std::max(peak, mb);
  }
  fs::remove_all(work + "/home");
  std::printf("cold start to first idle and end:   %8.1f ms (budget %.0f ms) %s; child peak RSS %.1f MB\n", best,
              kStartBudgetMs, Verdict(best < kStartBudgetMs), peak);
}

// ---- the program in this process ----

// Message boxes would stop the run: each is printed and answered with its
// first button, and counted.
class TCountedAnswers final : public dialogs::InteractionProvider {
 public:
  void MessageBox(dialogs::MessageBoxRequest& request) override {
    std::fprintf(stderr, "box: %s: %s\n", request.caption.c_str(), request.text.c_str());
    request.answer = win::IDOK;
    ++Boxes;
  }
  int Boxes = 0;
};

// Takes messages until none waits.
void Pump() {
  win::MSG msg{};
  while (fw::PumpWaitingMessages() && win::PeekMessage(&msg, win::HWND(), 0, 0, win::PM_NOREMOVE)) {
  }
}

// The sample open in the program's frame, as qmkrun32 opens it.
class TProgram {
 public:
  explicit TProgram(const std::string& project) {
    dialogs::SetInteractionProvider(&answers_);
    shell::InstallRuntimeParts();
    app_ = std::make_unique<shell::TQmkRuntimeApp>();
    app_->InitMainWindow();
    frame_ = app_->GetMainWindow();
    base_ = shell::BaseWindowOf(frame_);
    if (!base_) bench::Fail("base window", 0);
    base_->StoredProjectPath = project;
    if (!frame_->Create()) bench::Fail("frame", 0);
    frame_->Show(win::SW_SHOWNORMAL);
    Pump();
    if (!Controller().IsOpen()) bench::Fail("opening the sample", answers_.Boxes);
  }
  ~TProgram() {
    app_.reset();
    shell::UninstallRuntimeParts();
    dialogs::SetInteractionProvider(nullptr);
  }
  shell::TRuntimeController& Controller() const { return static_cast<shell::TRuntimeController&>(base_->Controller()); }
  shell::TBaseCommands& Commands() const { return *Controller().Commands(); }
  shell::TZetProject& Project() const { return *Controller().Project(); }
  win::HWND Frame() const { return frame_->GetHandle(); }
  int Boxes() const { return answers_.Boxes; }

 private:
  TCountedAnswers answers_;
  std::unique_ptr<shell::TQmkRuntimeApp> app_;
  fw::TWindow* frame_ = nullptr;
  shell::TZetBaseWindow* base_ = nullptr;
};

// The number of orders that link the customer number, read through the engine.
int32_t OrdersOf(int32_t orders, int32_t customer) {
  const int32_t cursor = ZetTableCreate(orders);
  int32_t count = 0;
  char text[32];
  for (int32_t r = ZetTableFirst(cursor); r > 0; r = ZetTableMoveBy(cursor, 1))
    if (ZetTableGetStr(cursor, "Kunde", text, sizeof text - 1) == 0 && std::atoi(text) == customer) ++count;
  ZetTableDelete(cursor);
  return count;
}

// ---- 2. the record form ----

void OpenRecordForm(TProgram& program) {
  shell::TZetProject& project = program.Project();
  shell::TZetFamily* customers = project.FindTable("KUNDEN");
  const int group = project.FindTableIndex(customers);
  const int element = customers->IndexOf(customers->FindByKind(shell::kKindForm, nullptr));
  // A form that opened with the project goes first: each round opens it anew.
  if (dataviews::TDataMdiFrame* shown = program.Commands().FindDataWindow("KUNDEN"))
    win::SendMessage(shown->GetHandle(), win::WM_CLOSE, 0, 0), Pump();
  std::vector<double> ms;
  for (int round = 0; round < kFormRounds; ++round) {
    dataviews::TDataMdiFrame* window = nullptr;
    ms.push_back(TimedMs([&] {
      if (!program.Commands().OpenElement(group, element)) bench::Fail("opening the form", round);
      window = program.Commands().FindDataWindow("KUNDEN");
      win::UpdateWindow(program.Frame());
    }));
    if (!window) bench::Fail("the form's window", round);
    if (round == 0) {
      // The embedded rows (the browser over BESTELLUNGEN) are the first
      // customer's orders.
      forms::TConnectionField* rows = nullptr;
      dataviews::TDataDlg* view = window->GetDataFrame()->GetDataDlg();
      static_cast<forms::TZetMask*>(view->GetMask())
          ->ForEachElement(
              [](forms::TMaskElement* e, void* found) {
                if (auto* c = dynamic_cast<forms::TConnectionField*>(e);
                    c && c->GetLinkName() && std::strcmp(c->GetLinkName(), "BESTELLUNGEN") == 0)
                  *static_cast<forms::TConnectionField**>(found) = c;
              },
              &rows);
      char number[32] = {};
      ZetTableGetStr(view->GetDataSource()->GetTableHandle(), "KundenNr", number, sizeof number - 1);
      const int32_t expected = OrdersOf(project.FindTable("BESTELLUNGEN")->GetRelation(), std::atoi(number));
      const int32_t shown = rows ? ZetTableRecordCount(rows->GetTableHandle()) : -1;
      if (shown != expected) bench::Fail("the customer's orders in the form", shown);
    }
    win::SendMessage(window->GetHandle(), win::WM_CLOSE, 0, 0);
    Pump();
    if (program.Commands().FindDataWindow("KUNDEN")) bench::Fail("closing the form", round);
  }
  if (program.Boxes() != 0) bench::Fail("the form without a box", program.Boxes());
  const double median = Median(ms);
  std::printf("opening the record form (painted):  %8.2f ms median of %d (budget %.0f ms) %s; peak RSS %.1f MB\n",
              median, kFormRounds, kFormBudgetMs, Verdict(median < kFormBudgetMs), PeakMegabytes());
}

// ---- 3. and 6. the report ----

void ReportToPdf(TProgram& program, const std::string& work) {
  shell::TZetFamily* orders = program.Project().FindTable("BESTELLUNGEN");
  const shell::TZetObject* element = orders->FindByKind(shell::kKindReport, nullptr);
  reports::TKxReport report;
  {
    kxobject::TKxFileStream file(element->GetFileName().c_str(), kxobject::kFileRead);
    if (const int32_t read = report.Read(file)) bench::Fail("reading the report", read);
  }
  kxobject::TKxPrinter printer;  // "QMK PDF", A4
  const std::string pdf = work + "/BESTSUM.pdf";
  int pages = 0;
  const double ms = TimedMs([&] {
    reports::TPrtSpooler spooler(element->GetName().c_str(), pdf.c_str(), &printer);
    if (!spooler.Ready()) bench::Fail("TPrtSpooler", 0);
    dataviews::TZetReportSource source(int32_t(orders->GetRelation()));
    reports::TReportListener totals;
    if (const int32_t printed = report.Print(&source, &totals, spooler)) bench::Fail("printing the report", printed);
    pages = spooler.PageCount;
  });
  std::error_code ignored;
  std::printf("report to PDF: %7d records, %4d pages, %8ld bytes in %.3f s; peak RSS %.1f MB\n",
              ZetRltnRecordCount(orders->GetRelation()), pages, long(fs::file_size(pdf, ignored)), ms / 1000.0,
              PeakMegabytes());
  fs::remove(pdf, ignored);
}

// ---- 4. the grown table ----

// Appends copies of the sample's orders until the table holds records:
// whole runs of the engine's import from a copy of the table, and one run
// from a copy of its first orders for the rest.
void GrowOrders(int32_t relation, const std::string& work, int32_t records) {
  const int32_t cursor = ZetTableCreate(relation);
  const int32_t batch = ZetRltnRecordCount(relation);
  const int32_t runs = std::max(records - batch, 0) / batch, rest = std::max(records - batch, 0) % batch;
  const std::string all = work + "/ALLE.DAT", first = work + "/ERSTE.DAT";
  if (const int32_t r = ZetTableExport(cursor, "", all.c_str(), 4, 0, 0, nullptr)) bench::Fail("ZetTableExport", r);
  const std::string selection = "BestellNr <= " + std::to_string(rest);
  if (rest > 0)
    if (const int32_t r = ZetTableExport(cursor, selection.c_str(), first.c_str(), 4, 0, 0, nullptr))
      bench::Fail("ZetTableExport (selection)", r);
  const int16_t map[] = {1, 2, 3, 4, 5};
  const auto import = [&](const std::string& file) {
    if (const int32_t r = ZetTableImport(cursor, "", file.c_str(), "", 0, 4, map, 0, 0, nullptr, 0))
      bench::Fail("ZetTableImport", r);
  };
  const double ms = TimedMs([&] {
    for (int32_t run = 0; run < runs; ++run) import(all);
    if (rest > 0) import(first);
  });
  ZetTableDelete(cursor);
  const int32_t made = ZetRltnRecordCount(relation);
  if (made != std::max(records, batch)) bench::Fail("growing the orders", made);
  std::printf("BESTELLUNGEN grown to %d records by %d table imports in %.2f s\n", made, runs + (rest > 0),
              ms / 1000.0);
}

// ---- the replacement over the orders ----

// On a copy of the sample: one replacement "Menge := Menge + 1000" over its
// orders with the engine's syncs on (as the program runs), against SQLite
// at its defaults (synchronous=FULL, WAL) raising the same amounts with one
// UPDATE; both sums of the amounts must agree. Budget 0.5 s. Each side's
// time is the best of kReplaceRuns runs over the same records.
constexpr int kReplaceRuns = 5;
void ReplaceOrders(const std::string& sample, const std::string& work) {
  const std::string folder = work + "/Ersetzen";
  fs::copy(sample, folder, fs::copy_options::recursive);
  const std::string path = folder + "/BESTELLUNGEN.DAT";
  const int32_t relation = ZetRltnOpen(path.c_str(), "", 0, 15);
  if (relation <= 0) bench::Fail("ZetRltnOpen", relation);
  const int32_t cursor = ZetTableCreate(relation), orders = ZetRltnRecordCount(relation);
  // Each order as SQLite's table holds it: its number, links, amount, date.
  struct TOrderRow {
    int32_t nr = 0, customer = 0, article = 0, amount = 0;
    std::string date;
  };
  std::vector<TOrderRow> rows;
  const auto readAmounts = [&] {
    long sum = 0;
    for (int32_t r = ZetTableFirst(cursor); r >= 0; r = ZetTableMoveBy(cursor, 1)) {
      const auto field = [&](const char* name) {
        char text[32];
        ZetTableGetStr(cursor, name, text, sizeof text - 1);
        return std::string(text);
      };
      TOrderRow& row = rows.emplace_back();
      row.nr = std::atoi(field("BestellNr").c_str());
      row.customer = std::atoi(field("Kunde").c_str());
      row.article = std::atoi(field("Artikel").c_str());
      row.amount = std::atoi(field("Menge").c_str());
      row.date = field("Datum");
      sum += row.amount;
    }
    return sum;
  };
  readAmounts();
  // Each run raises every amount by 1000 again: the same work each time.
  const double ms = 1000.0 * bench::BestOf(kReplaceRuns, [&] {
    if (ZetTableReplace(cursor, "", "Menge := Menge + 1000", nullptr, 0) != orders) bench::Fail("ZetTableReplace", 0);
  });
  const std::vector<TOrderRow> before = std::move(rows);
  rows.clear();
  const long ours = readAmounts();
  ZetTableDelete(cursor);
  ZetRltnClose(relation);

  bench::SqliteDb db(folder, "WAL", 2048);
  db.Exec("PRAGMA synchronous=FULL");
  // The same rows and the same indexes as the orders: the number as the
  // key, the customer and article links, the date (the amount is in none).
  db.Exec("CREATE TABLE bestellungen(nr INTEGER PRIMARY KEY, kunde INTEGER, artikel INTEGER, menge INTEGER, "
          "datum TEXT)");
  db.Exec("CREATE INDEX bestellungen_kunde ON bestellungen(kunde)");
  db.Exec("CREATE INDEX bestellungen_artikel ON bestellungen(artikel)");
  db.Exec("CREATE INDEX bestellungen_datum ON bestellungen(datum)");
  db.Exec("BEGIN");
  sqlite3_stmt* insert = db.Prepare("INSERT INTO bestellungen VALUES (?, ?, ?, ?, ?)");
  for (const TOrderRow& row : before) {
    sqlite3_bind_int(insert, 1, row.nr);
    sqlite3_bind_int(insert, 2, row.customer);
    sqlite3_bind_int(insert, 3, row.article);
    sqlite3_bind_int(insert, 4, row.amount);
    sqlite3_bind_text(insert, 5, row.date.c_str(), int(row.date.size()), SQLITE_TRANSIENT);
    db.Step(insert);
  }
  sqlite3_finalize(insert);
  db.Exec("COMMIT");
  const double peerMs =
      1000.0 * bench::BestOf(kReplaceRuns, [&] { db.Exec("UPDATE bestellungen SET menge = menge + 1000"); });
  bench::Same(ours == std::atol(db.Text("SELECT sum(menge) FROM bestellungen").c_str()), "the amounts replaced");
  const std::string settings = "synchronous=" + db.Setting("synchronous") + " journal_mode=" + db.Setting("journal_mode");
  bench::PrintRatio("replacement of " + std::to_string(orders) + " orders, Menge + 1000 (ours syncs on; sqlite " +
                        settings + ", one UPDATE; best of " + std::to_string(kReplaceRuns) + ")",
                    ms / 1000.0, "sqlite", peerMs / 1000.0);
  bench::PrintBudget("replacement of the orders", "0.5 s", ms < 500.0);
}

// ---- 5. paging ----

class TBrowserFrame : public fw::TWindow {
 public:
  TBrowserFrame() : fw::TWindow(nullptr, "Bestellungen") {
    Attr.Style = win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE;
    Attr.W = 800;
    Attr.H = 600;
  }
};

void PageTheBrowser(TProgram& program, const std::string& work) {
  shell::TZetFamily* family = program.Project().FindTable("BESTELLUNGEN");
  const int32_t relation = family->GetRelation(), records = ZetRltnRecordCount(relation);
  const auto* element = static_cast<const shell::TFormObject*>(family->FindByKind(shell::kKindForm, nullptr));
  const dataviews::TBrowserFormat& columns = element->GetColumns();

  // The peer: the same rows in SQLite, the order number as the engine reads it.
  bench::SqliteDb db(work, "OFF", 64 * 1024);
  db.Exec("CREATE TABLE bestellungen(nr TEXT)");
  db.Exec("BEGIN");
  sqlite3_stmt* insert = db.Prepare("INSERT INTO bestellungen(rowid, nr) VALUES(?, ?)");
  const int32_t cursor = ZetTableCreate(relation);
  char number[64];
  for (int32_t r = ZetTableFirst(cursor); r > 0; r = ZetTableMoveBy(cursor, 1)) {
    if (ZetTableGetStr(cursor, "BestellNr", number, sizeof number - 1) != 0) bench::Fail("BestellNr", r);
    sqlite3_bind_int64(insert, 1, ZetTableGetRecNo(cursor));
    sqlite3_bind_text(insert, 2, number, -1, SQLITE_TRANSIENT);
    db.Step(insert);
  }
  ZetTableDelete(cursor);
  sqlite3_finalize(insert);
  db.Exec("COMMIT");

  dataviews::TZetDataSource source(relation);
  TBrowserFrame frame;
  auto* browser = new dataviews::TBrowseDlg(&frame, "MASK_TEMPLATE", "", new forms::TMultiMask(columns, &source), true);
  if (!frame.Create()) bench::Fail("browser frame", 0);
  win::RECT client{};
  win::GetClientRect(frame.GetHandle(), &client);
  win::SetWindowPos(browser->GetHandle(), win::HWND(), 0, 0, client.right, client.bottom, win::SWP_NOZORDER);
  browser->Activate();
  browser->GotoRecord(dataviews::kGotoFirst);
  win::UpdateWindow(frame.GetHandle());
  const int32_t visible = browser->VisibleRows();
  // The column of the order number.
  int32_t numberColumn = -1;
  for (int32_t c = 0; c < columns.Count() && numberColumn < 0; ++c)
    if (kxstring::StrEqualNoCase(columns.At(c)->Expression.c_str(), "BestellNr")) numberColumn = c;
  if (numberColumn < 0) bench::Fail("the order number column", 0);

  // Each record is folded once, in order: the first Page Down from the top
  // row scrolls by one row only, so a page may show rows already folded.
  uint64_t ours = 0;
  int32_t folded = 0;
  std::vector<double> pages;
  const double ourMs = TimedMs([&] {
    for (;;) {
      for (const auto& line : browser->Lines()) {
        if (line->RecNo <= folded) continue;
        if (line->RecNo != folded + 1) bench::Fail("paging skipped the record", folded + 1);
        folded = line->RecNo;
        ours = Fold(ours, folded, line->Texts[size_t(numberColumn)].c_str());
      }
      // A Page Down past the end jumps to the last record and centres it,
      // passing over rows: paging ends with the last full page.
      if (folded + visible >= records) break;
      const int32_t top = browser->Lines().front()->RecNo;
      pages.push_back(TimedMs([&] {
        browser->MoveBy(visible);
        win::UpdateWindow(frame.GetHandle());
      }));
      if (browser->Lines().front()->RecNo == top) bench::Fail("paging stopped at", top);
    }
  });
  frame.Destroy();

  sqlite3_stmt* page = db.Prepare("SELECT rowid, nr FROM bestellungen WHERE rowid > ? ORDER BY rowid LIMIT ?");
  uint64_t theirs = 0;
  int32_t theirRows = 0;
  std::vector<double> theirPages;
  const double theirMs = TimedMs([&] {
    for (sqlite3_int64 last = 0; theirRows < folded;) {
      int got = 0;
      theirPages.push_back(TimedMs([&] {
        sqlite3_bind_int64(page, 1, last);
        sqlite3_bind_int(page, 2, visible);
        while (theirRows + got < folded && sqlite3_step(page) == SQLITE_ROW) {
          last = sqlite3_column_int64(page, 0);
          theirs = Fold(theirs, int32_t(last), reinterpret_cast<const char*>(sqlite3_column_text(page, 1)));
          ++got;
        }
        sqlite3_reset(page);
      }));
      theirRows += got;
      if (got == 0) break;
    }
  });
  sqlite3_finalize(page);
  if (ours != theirs || folded != theirRows) bench::Fail("equal rows beside SQLite", folded - theirRows);
  std::sort(pages.begin(), pages.end());
  const double median = Median(pages), worst = pages.empty() ? 0 : pages.back();
  const double p99 = pages.empty() ? 0 : pages[pages.size() * 99 / 100];
  std::printf("paging the browser over %d records (%d of them folded), %d rows a page, %zu pages:\n", records,
              folded, int(visible), pages.size());
  std::printf("  Page Down painted: %.3f ms median, %.3f ms at the 99th percentile (budget %.1f ms) %s, %.3f ms worst;"
              " peak RSS %.1f MB\n",
              median, p99, kPageBudgetMs, Verdict(p99 < kPageBudgetMs), worst, PeakMegabytes());
  std::printf("  SQLite keyset pages %.3f ms median; equal rows\n", Median(theirPages));
  // The pages read and painted against the peer's reads alone are not equal
  // work, so no ratio: the browser's benchmark sets its reads against the
  // keyset and its painting against Cairo's, each half on its own.
  std::printf("  all pages: ours %.1f ms read and painted, SQLite keyset %.1f ms read only (unequal work: no ratio)\n",
              ourMs, theirMs);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "[records] [sample folder]", {}, {"#records", "sample"});
  const int32_t records = int32_t(args.Number("records", 100000));
  const std::string sample = args.Text("sample", SAMPLE_DIR);
  // Static, so that a step that fails (and exits) still removes it.
  static bench::WorkDirectory work("", "e2e_bench");
  const std::string folder = work.path() + "/Bestellungen", project = folder + "/" + kProject;
  fs::copy(sample, folder, fs::copy_options::recursive);

  ColdStart(work.path(), project);
  ReplaceOrders(sample, work.path());

  // The program's parts as qmkrun32 installs them, on the headless screen.
  setenv("XDG_CONFIG_HOME", work.path().c_str(), 1);
  reports::InstallWuiCallbacks();
  platform::fonts::SetTestFont(true);
  display::HeadlessBackend screen;
  screen.Install();
  shell::TZetAutomationServer automation;
  {
    TProgram program(project);
    OpenRecordForm(program);
    ReportToPdf(program, work.path());
    GrowOrders(program.Project().FindTable("BESTELLUNGEN")->GetRelation(), work.path(), records);
    PageTheBrowser(program, work.path());
    ReportToPdf(program, work.path());
  }
  ZetRltnCloseAll();
  return 0;
}
