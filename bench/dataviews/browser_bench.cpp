// The table browser over a table of N records (default 1,000,000; NAME and
// MENGE) in an 800 x 600 frame, each move painted before the clock stops.
// The table is filled by an import of a text file (one run, one flush at
// its end): a confirmed append flushes and syncs its record, which at a
// million records would take the better part of an hour.
//   - a one-row step below the last visible row (scroll and one record read),
//     median of 200, against 2 ms;
//   - Page Down and Ctrl+End, medians of 50 and 20, against 16 ms (a frame at
//     60 Hz);
//   - Page Down while paging from the first record towards the last (up to
//     200,000 rows, the last full page at most): each Page Down reads a page
//     and paints it, so its peer is SQLite stepping a keyset cursor ("rowid
//     > ? LIMIT page") over the same rows in pages of the same size, all in
//     one read transaction (the engine holds its table's share lock from
//     open to close and takes no lock a page), plus Cairo painting as many
//     pages' changed boxes (below: the painting's equal work). Both sides
//     fold every record's NAME once, in record order, into a checksum,
//     which must be equal (a record the pages pass over fails the run).
//     Every page is painted into the window's pixels; every 64th page the
//     browser's pixels are compared with the same page painted whole
//     afresh, which must be equal (the comparison is not timed). The sides
//     take turns for 5 rounds and each keeps its best time, both by the
//     clock and by the thread's time on a CPU (which a busy shared machine
//     disturbs far less). SQLite outside a transaction, a statement per
//     page (its file lock taken and dropped each page), is printed apart.
//   - reads: the data source reading the same rows a page at a time as the
//     browser reads them (a page by the fields' numbers inside a continuous
//     read, then a move by a page), beside the same SQLite pages; both read
//     NAME and MENGE as the texts the browser shows and fold both, which
//     must be equal.
//   - painting: for the same pages, in the browser's font, fill and cell
//     boxes, beside Cairo (libcairo, ARGB32 image surfaces of the view's
//     size, the same face file at the same pixel size through cairo-ft,
//     unhinted, grey anti-aliased and with whole-pixel advances as ours;
//     UTF-8 being the same bytes for these ASCII texts; see
//     bench/dataviews/cell_pixels.h), two pairs of equal work:
//       - changed cells: each cell's change from one page's text to the next
//         found and painted at once on the browser's window
//         (DrawTextChangeOnFill, as paging does), beside Cairo filling the
//         same boxes (as ours finds them, beforehand) and drawing the same
//         texts clipped to them; our boxes painted alone (DrawTextOnFill
//         within each box) are printed beside it too: the painting's floor;
//       - whole cells: every cell of every page painted whole on both sides
//         (DrawTextOnFill, Cairo's fill and text clipped to the cell).
//     Before the times, page 0 is painted whole on the window and on Cairo,
//     then every page's changes on both; page 0, every 64th page and the
//     last are compared cell by cell (CellPixels: one wrong glyph fails the
//     run) with Cairo's same boxes and with Cairo's page painted whole, and
//     so is the last page after the timed runs.
//   - the window's own work: what a Page Down costs beyond the reads and
//     the painting of a page (the move, the rows compared, the marker, the
//     invalidation and the paint message); no peer does it, so it is
//     printed without a ratio, with its share of a Page Down.
// The goal of reads, painting and Page Down is a ratio of at most 1.0.
//
// Usage: browser_bench [records] [directory]
// The browser shows the form's real face (Liberation Sans for "Arial").
#include <cairo.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/dataviews/cell_pixels.h"
#include "platform/display/headless/headless.h"
#include "platform/fonts/font.h"
#include "platform/win/paint.h"
#include "runtime/data/browfmt.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/dataviews/browsedl.h"
#include "runtime/forms/zetmask.h"

namespace {

constexpr double kStepBudgetMs = 2.0, kFrameBudgetMs = 16.0;
constexpr long kPagedRows = 200000;
constexpr int kRounds = 5, kCheckEvery = 64;

void Fields(int32_t field, ZetFieldDef* def, uint32_t) {
  const char* names[] = {"NAME", "MENGE"};
  std::strcpy(def->name, names[field - 1]);
  def->type = field == 1 ? 1 : 2;
  def->parameter = field == 1 ? 20 : 0;
}

std::string NameOf(long i) {
  char name[32];
  std::snprintf(name, sizeof name, "Posten %07ld", i);
  return name;
}

class TFrame : public fw::TWindow {
 public:
  TFrame() : fw::TWindow(nullptr, "Tabelle") {
    Attr.Style = win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE;
    Attr.W = 800;
    Attr.H = 600;
  }
};

uint64_t Fold(uint64_t sum, const char* text) {
  for (; *text; ++text) sum = sum * 1099511628211ull + uint8_t(*text);
  return sum;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The time this thread has spent on a CPU: on a shared machine it leaves out
// the time another process had the core.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A hash of the window's pixels as they stand.
uint64_t PixelHash(win::HWND window) {
  const auto shot = win::Snapshot(window);
  uint64_t hash = 14695981039346656037ull;
  for (int32_t y = 0; shot && y < shot->Height(); ++y)
    for (int32_t x = 0; x < shot->Width(); ++x) hash = (hash ^ shot->Get(x, y)) * 1099511628211ull;
  return hash;
}

// Whether the browser's pixels, as paging left them, are those of the same
// page painted whole afresh.
bool PaintedAsAWhole(win::HWND browser) {
  const uint64_t paged = PixelHash(browser);
  win::InvalidateRect(browser, nullptr, true);
  return PixelHash(browser) == paged;
}

// SQLite's side of the paging: up to rows records in pages of pageRows by
// the keyset statement page, each name folded into sum (with amounts, each
// MENGE too, read as text as the browser shows it); answers how many.
// Held: the pages run in one read transaction, so SQLite takes its file lock
// once, as the engine's table stays open under its share lock and reads
// with no lock of its own. Otherwise each page is a statement of its own,
// which takes and drops the lock and checks the file for another process's
// changes (system calls that cost more or less by machine).
long KeysetPages(bench::SqliteDb& db, sqlite3_stmt* page, int32_t pageRows, long rows, uint64_t& sum, bool held,
                 bool amounts = false) {
  if (held) db.Exec("BEGIN");
  long seen = 0;
  sqlite3_int64 last = 0;
  while (seen < rows) {
    sqlite3_bind_int64(page, 1, last);
    sqlite3_bind_int(page, 2, pageRows);
    int got = 0;
    while (sqlite3_step(page) == SQLITE_ROW && seen < rows) {
      last = sqlite3_column_int64(page, 0);
      sum = Fold(sum, reinterpret_cast<const char*>(sqlite3_column_text(page, 1)));
      if (amounts) sum = Fold(sum, reinterpret_cast<const char*>(sqlite3_column_text(page, 2)));
      ++seen, ++got;
    }
    sqlite3_reset(page);
    if (got == 0) break;
  }
  if (held) db.Exec("COMMIT");
  return seen;
}

// The data source's side of the reads: up to rows records from the first,
// a page of pageRows at a time as the browser reads them (a page by the
// fields' numbers inside a continuous read, then a move by a page), each
// name and MENGE folded into sum; answers the pages read, read the records. A
// function of its own, so that a profiler can take the reads alone.
[[gnu::noinline]] long ReadPages(dataviews::TZetDataSource& reader, const int32_t* fields, int32_t pageRows, long rows,
                                 uint64_t& sum, long& read) {
  long pages = 0;
  while (read < rows) {
    reader.BeginContinuousRead();
    const int32_t got = reader.ReadRecords(pageRows, fields, 2, [&](int32_t, bool, const std::string* texts) {
      if (read < rows) sum = Fold(Fold(sum, texts[0].c_str()), texts[1].c_str()), ++read;
    });
    reader.EndContinuousRead();
    ++pages;
    if (got < pageRows || reader.MoveBy(pageRows) < 0) break;
  }
  return pages;
}

template <class F>
double TimedMs(F f) {
  const bench::Clock::time_point start = bench::Clock::now();
  f();
  return bench::SecondsSince(start) * 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "[records] [directory]", {}, {"#records", "directory"});
  const long records = args.Number("records", 1000000);
  bench::WorkDirectory dir(args.Text("directory"), "browser_bench");
  // The form's real face: the test font draws every character as the same
  // box, so only a real face lets the comparison of pages see a wrong glyph,
  // and Cairo draws the same face.
  platform::fonts::SetTestFont(false);
  display::HeadlessBackend backend;
  backend.Install();

  const std::string path = dir.path() + "/POSTEN.DAT";
  if (const int32_t r = ZetRltnCreate(path.c_str(), "", 0, 2, 2, Fields, 0, 0)) bench::Fail("ZetRltnCreate", r);
  const int32_t relation = ZetRltnOpen(path.c_str(), "", 0, 15);
  if (relation <= 0) bench::Fail("ZetRltnOpen", relation);
  bench::SqliteDb db(dir.path(), "OFF", 64 * 1024);
  db.Exec("CREATE TABLE posten(name TEXT, menge INTEGER)");
  db.Exec("BEGIN");
  sqlite3_stmt* insert = db.Prepare("INSERT INTO posten VALUES(?, ?)");
  // The same rows go to SQLite and, as ";" lines, to the text the engine imports.
  const std::string text = dir.path() + "/POSTEN.TXT";
  {
    std::FILE* out = std::fopen(text.c_str(), "wb");
    if (!out) bench::Fail("fopen", errno);
    for (long i = 1; i <= records; ++i) {
      const std::string name = NameOf(i);
      std::fprintf(out, "%s;%ld\r\n", name.c_str(), i % 1000);
      sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 2, i % 1000);
      db.Step(insert);
    }
    std::fclose(out);
  }
  sqlite3_finalize(insert);
  db.Exec("COMMIT");
  const int32_t cursor = ZetTableCreate(relation);
  const int16_t columns[] = {1, 2};
  const bench::Clock::time_point filling = bench::Clock::now();
  if (const int32_t r = ZetTableImport(cursor, "", text.c_str(), "", 0, 0, columns, 0, 1, nullptr, 0))
    bench::Fail("ZetTableImport", r);
  const double fillSeconds = bench::SecondsSince(filling);
  ZetTableDelete(cursor);
  if (ZetRltnRecordCount(relation) != records) bench::Fail("record count", ZetRltnRecordCount(relation));

  {
    dataviews::TZetDataSource source(relation);
    dataviews::TBrowserFormat columns;
    columns.InsertColumn(-1, "NAME", 16, -1, "Name");
    columns.InsertColumn(-1, "MENGE", 6, -1, "Menge");
    TFrame frame;
    auto* browser =
        new dataviews::TBrowseDlg(&frame, "MASK_TEMPLATE", "", new forms::TMultiMask(columns, &source), true);
    if (!frame.Create()) bench::Fail("frame", 0);
    win::RECT client{};
    win::GetClientRect(frame.GetHandle(), &client);
    win::SetWindowPos(browser->GetHandle(), win::HWND(), 0, 0, client.right, client.bottom, win::SWP_NOZORDER);
    browser->Activate();
    win::UpdateWindow(frame.GetHandle());
    const int32_t visible = browser->VisibleRows();
    auto painted = [&](auto move) { return TimedMs([&] { move(), win::UpdateWindow(frame.GetHandle()); }); };

    std::vector<double> steps;
    browser->GotoRecord(dataviews::kGotoFirst);
    for (int32_t i = 0; i + 1 < visible; ++i) browser->GotoRecord(dataviews::kGotoNext);
    for (int i = 0; i < 200; ++i) steps.push_back(painted([&] { browser->GotoRecord(dataviews::kGotoNext); }));
    std::vector<double> pages, ends;
    for (int i = 0; i < 50; ++i) pages.push_back(painted([&] { browser->MoveBy(visible); }));
    for (int i = 0; i < 20; ++i) {
      browser->GotoRecord(dataviews::kGotoFirst);
      ends.push_back(painted([&] { browser->GotoRecord(dataviews::kGotoLast); }));
    }
    if (browser->Lines()[size_t(browser->GetCurrentRow())]->RecNo != records) bench::Fail("Ctrl+End", 0);
    std::printf("browser over %ld records (imported in %.1f s), %d rows visible, %s\n", records, fillSeconds,
                int(visible), "real face");
    std::printf("  sqlite: synchronous=%s journal_mode=%s cache_size=%s; its pages in one read transaction, as the\n"
                "  engine's table stays open under one share lock; apart, a statement per page (a lock each page)\n",
                db.Setting("synchronous").c_str(), db.Setting("journal_mode").c_str(),
                db.Setting("cache_size").c_str());
    std::printf("  one-row step:  %.3f ms median, budget %.0f ms\n", Median(steps), kStepBudgetMs);
    std::printf("  Page Down:     %.3f ms median, budget %.0f ms\n", Median(pages), kFrameBudgetMs);
    std::printf("  Ctrl+End:      %.3f ms median, budget %.0f ms\n", Median(ends), kFrameBudgetMs);

    // Paging: the browser's rows against SQLite's keyset pages, up to the
    // last full page: a Page Down that runs past the end jumps to the last
    // record and centres it, passing over the rows before it. The two sides
    // take turns for several rounds and each keeps its best time, so that a
    // burst of load on a shared machine falls on neither side's result.
    const long rows = std::min(records - visible - 1, kPagedRows);
    sqlite3_stmt* page = db.Prepare("SELECT rowid, name, menge FROM posten WHERE rowid > ? ORDER BY rowid LIMIT ?");
    double ourSeconds = 0, peerSeconds = 0, ourCpu = 0, peerCpu = 0, statementSeconds = 0;
    long seen = 0, pageCount = 0;
    for (int round = 0; round < kRounds; ++round) {
      browser->GotoRecord(dataviews::kGotoFirst);
      win::UpdateWindow(frame.GetHandle());
      uint64_t ours = 0;
      seen = 0;
      int32_t folded = 0;  // the last record folded in
      const bench::Clock::time_point start = bench::Clock::now();
      const double cpuStart = CpuSeconds();
      double checking = 0, checkingCpu = 0;  // the pages compared, left out of the time
      long pageNo = 0;
      while (seen < rows) {
        const auto& lines = browser->Lines();
        const int32_t top = lines.front()->RecNo;
        // The first Page Down from the top row scrolls by one row only (the
        // new row becomes the last visible one), so a page may show rows
        // already folded: each record counts once, in order.
        for (int32_t r = 0; r < visible && r < int32_t(lines.size()) && seen < rows; ++r) {
          if (lines[size_t(r)]->RecNo <= folded) continue;
          // A record the pages passed over.
          if (lines[size_t(r)]->RecNo != folded + 1) bench::Fail("paging skipped the record", folded + 1);
          folded = lines[size_t(r)]->RecNo;
          ours = Fold(ours, lines[size_t(r)]->Texts[0].c_str());
          ++seen;
        }
        {
          // The first round's pages, each counted apart from the checks.
          const bench::OurSide paging("Page Down (paging)", round == 0);
          browser->MoveBy(visible);
          win::UpdateWindow(frame.GetHandle());
        }
        if (++pageNo % kCheckEvery == 0) {
          const bench::Clock::time_point checkStart = bench::Clock::now();
          const double checkCpu = CpuSeconds();
          if (!PaintedAsAWhole(browser->GetHandle())) bench::Fail("the painted page differs from a whole paint", pageNo);
          checking += bench::SecondsSince(checkStart), checkingCpu += CpuSeconds() - checkCpu;
        }
        if (browser->Lines().front()->RecNo == top) break;
      }
      pageCount = pageNo;
      if (seen < rows) std::printf("  paging stopped after record %d of %ld\n", int(folded), rows);
      const double oursNow = bench::SecondsSince(start) - checking, oursCpuNow = CpuSeconds() - cpuStart - checkingCpu;

      uint64_t theirs = 0;
      const bench::Clock::time_point peerStart = bench::Clock::now();
      const double peerCpuStart = CpuSeconds();
      const long theirSeen = KeysetPages(db, page, visible, rows, theirs, true);
      const double peerNow = bench::SecondsSince(peerStart), peerCpuNow = CpuSeconds() - peerCpuStart;
      if (ours != theirs || seen != theirSeen) bench::Fail("equal rows", seen - theirSeen);
      uint64_t perStatement = 0;
      const bench::Clock::time_point statementStart = bench::Clock::now();
      const long statementSeen = KeysetPages(db, page, visible, rows, perStatement, false);
      const double statementNow = bench::SecondsSince(statementStart);
      if (ours != perStatement || seen != statementSeen) bench::Fail("equal rows", seen - statementSeen);
      statementSeconds = round == 0 ? statementNow : std::min(statementSeconds, statementNow);
      ourSeconds = round == 0 ? oursNow : std::min(ourSeconds, oursNow);
      peerSeconds = round == 0 ? peerNow : std::min(peerSeconds, peerNow);
      ourCpu = round == 0 ? oursCpuNow : std::min(ourCpu, oursCpuNow);
      peerCpu = round == 0 ? peerCpuNow : std::min(peerCpu, peerCpuNow);
    }
    // The reads alone, without a window: what the data source costs a page.
    double readSeconds = 0, readPeerSeconds = 0;
    long readPages = 0;
    {
      dataviews::TZetDataSource reader(relation);
      const int32_t fields[] = {reader.GetFieldNo("NAME"), reader.GetFieldNo("MENGE")};
      for (int round = 0; round < kRounds; ++round) {
        uint64_t ours = 0, theirs = 0;
        long read = 0, theirRead = 0;
        reader.MoveTo(dataviews::kGotoFirst);
        const bench::Clock::time_point start = bench::Clock::now();
        {
          const bench::OurSide reads("reads (page reads alone)");
          readPages = ReadPages(reader, fields, visible, rows, ours, read);
        }
        const double oursNow = bench::SecondsSince(start);
        const bench::Clock::time_point peerStart = bench::Clock::now();
        theirRead = KeysetPages(db, page, visible, rows, theirs, true, true);
        const double peerNow = bench::SecondsSince(peerStart);
        if (ours != theirs || read != theirRead) bench::Fail("equal rows read", read - theirRead);
        readSeconds = round == 0 ? oursNow : std::min(readSeconds, oursNow);
        readPeerSeconds = round == 0 ? peerNow : std::min(readPeerSeconds, peerNow);
      }
    }
    // The painting alone, without reading: the texts of the rows paged, in
    // the browser's font, fill and cell boxes, two ways beside Cairo (see
    // bench/dataviews/cell_pixels.h):
    //   - changed cells: each page's cells changed into the next page's on
    //     the window's pixels (DrawTextChangeOnFill, as paging does), beside
    //     Cairo filling the same changed boxes and drawing the same texts
    //     clipped to them; our boxes painted alone (DrawTextOnFill within
    //     each box, the boxes found beforehand) are printed beside it too;
    //   - whole cells: every cell of every page painted whole on both sides.
    double cellSeconds = 0, boxSeconds = 0, wholeSeconds = 0;
    double cairoBoxSeconds = 0, cairoBoxCpu = 0, cairoWholeSeconds = 0;
    long boxes = 0, paintedPages = 0, checkedPages = 0;
    bench::CellPixels apart;
    {
      std::vector<std::string> names, amounts;
      for (long i = 1; i <= rows; ++i) names.push_back(NameOf(i)), amounts.push_back(std::to_string(i % 1000));
      const std::vector<std::string>* texts[] = {&names, &amounts};
      const win::UINT formats[] = {win::DT_LEFT | win::DT_SINGLELINE | win::DT_NOPREFIX | win::DT_VCENTER,
                                   win::DT_RIGHT | win::DT_SINGLELINE | win::DT_NOPREFIX | win::DT_VCENTER};
      win::HDC dc = win::GetDC(browser->GetHandle());
      dc->SelectFont(*browser->GetScaledFont(0));
      dc->SetBkMode(win::TRANSPARENT);
      const win::COLORREF fill = win::GetSysColor(win::COLOR_WINDOW);
      const int32_t header = browser->HeaderHeight(), rowHeight = browser->RowHeight();
      const win::RECT columns{browser->MarkerWidth(), 0, browser->ColumnRect(browser->ColumnCount()).left, 0};
      const win::RECT cells[] = {browser->CellRect(0), browser->CellRect(1)};
      paintedPages = rows / visible;
      const auto cellBox = [&](int32_t r, int c) {
        const int32_t top = header + r * rowHeight;
        return win::RECT{cells[c].left, top + 1, cells[c].right, top + rowHeight - 1};
      };
      const auto textOf = [&](long p, int32_t r, int c) -> const std::string& {
        return (*texts[c])[size_t(p * visible + r)];
      };
      // Calls f(before, after, cell box, format, within) for every cell of
      // pages from first to last.
      const auto forEachChange = [&](long first, long last, auto f) {
        for (long p = first; p <= last; ++p)
          for (int32_t r = 0; r < visible; ++r) {
            const int32_t top = header + r * rowHeight;
            const win::RECT within{columns.left, top, columns.right, top + rowHeight};
            for (int c = 0; c < 2; ++c) f(textOf(p - 1, r, c), textOf(p, r, c), cellBox(r, c), formats[c], within);
          }
      };
      const auto paintChanges = [&](long first, long last) {
        forEachChange(first, last, [&](const std::string& before, const std::string& after, const win::RECT& cell,
                                       win::UINT format, const win::RECT& within) {
          dc->DrawTextChangeOnFill(before, after, cell, format, fill, within, true, {});
        });
      };
      // Every cell of pages first to last painted whole on the window.
      const auto paintWhole = [&](long first, long last) {
        for (long p = first; p <= last; ++p)
          for (int32_t r = 0; r < visible; ++r)
            for (int c = 0; c < 2; ++c) {
              win::RECT box = cellBox(r, c);
              dc->DrawTextOnFill(textOf(p, r, c), &box, formats[c], fill);
            }
      };
      // The changed box of each cell of pages 1 on, in the order of
      // forEachChange, cut to its cell: empty where nothing changes.
      std::vector<win::RECT> changed;
      forEachChange(1, paintedPages - 1, [&](const std::string& before, const std::string& after, const win::RECT& cell,
                                             win::UINT format, const win::RECT& within) {
        const win::RECT box = dc->DrawTextChangeOnFill(before, after, cell, format, fill, within, false, {}).box;
        changed.push_back(win::RECT{std::max(box.left, cell.left), std::max(box.top, cell.top),
                                    std::min(box.right, cell.right), std::min(box.bottom, cell.bottom)});
      });
      const auto changedAt = [&](long p, int32_t r, int c) -> const win::RECT& {
        return changed[(size_t(p - 1) * size_t(visible) + size_t(r)) * 2 + size_t(c)];
      };
      const auto empty = [](const win::RECT& box) { return box.left >= box.right || box.top >= box.bottom; };

      win::RECT client{};
      win::GetClientRect(browser->GetHandle(), &client);
      const win::LOGFONT& face = *browser->GetScaledFont(0);
      bench::CairoPage cairoBoxes(face, client.right, client.bottom, fill);
      bench::CairoPage cairoWhole(face, client.right, client.bottom, fill);
      if (!cairoBoxes.ok() || !cairoWhole.ok()) bench::Fail("cairo on the real face", 0);
      // Cairo painting every cell of pages first to last whole.
      const auto cairoPages = [&](bench::CairoPage& cairo, long first, long last) {
        for (long p = first; p <= last; ++p)
          for (int32_t r = 0; r < visible; ++r)
            for (int c = 0; c < 2; ++c) cairo.PaintCell(textOf(p, r, c), cellBox(r, c), c == 1);
        if (!cairo.Flush()) bench::Fail("cairo", first);
      };
      // Cairo painting the changed boxes of pages first to last, each with
      // its cell's text clipped to it.
      const auto cairoChanges = [&](long first, long last) {
        for (long p = first; p <= last; ++p)
          for (int32_t r = 0; r < visible; ++r)
            for (int c = 0; c < 2; ++c)
              if (const win::RECT& box = changedAt(p, r, c); !empty(box))
                cairoBoxes.PaintCell(textOf(p, r, c), cellBox(r, c), c == 1, box);
        if (!cairoBoxes.Flush()) bench::Fail("cairo", first);
      };
      // Where the client area lies in the window's snapshot.
      win::POINT clientAt{0, 0};
      win::RECT windowBox{};
      win::ClientToScreen(browser->GetHandle(), &clientAt);
      win::GetWindowRect(browser->GetHandle(), &windowBox);
      clientAt.x -= windowBox.left, clientAt.y -= windowBox.top;
      // Page p on the window against a Cairo surface, cell by cell.
      const auto compare = [&](const char* side, const bench::CairoPage& cairo, long p) {
        const auto shot = win::Snapshot(browser->GetHandle());
        if (!shot) bench::Fail("snapshot", p);
        for (int32_t r = 0; r < visible; ++r)
          for (int c = 0; c < 2; ++c)
            apart.Add(*shot, clientAt, cairo, cellBox(r, c), fill,
                      "page " + std::to_string(p) + ", row " + std::to_string(r) + ", column " + std::to_string(c) +
                          " (\"" + textOf(p, r, c) + "\") against " + side);
      };
      const auto compared = [&] {
        bench::Same(apart.ok(), ("our painted cells against cairo's, each cell on its own: " + apart.failure()).c_str());
        bench::Same(apart.inkedCells() == apart.cells(), "cairo's cells (one without ink)");
      };
      // The pixels first, untimed: page 0 painted whole on the window and
      // on both Cairo surfaces, then every page's changes on the window and
      // on Cairo's boxes; page 0, every kCheckEvery-th page and the last are
      // compared cell by cell with Cairo's boxes and with Cairo's page
      // painted whole.
      paintWhole(0, 0);
      cairoPages(cairoBoxes, 0, 0);
      for (long p = 0; p < paintedPages; ++p) {
        if (p > 0) paintChanges(p, p), cairoChanges(p, p);
        if (p % kCheckEvery == 0 || p == paintedPages - 1) {
          cairoPages(cairoWhole, p, p);
          compare("cairo same boxes", cairoBoxes, p);
          compare("cairo whole cells", cairoWhole, p);
          ++checkedPages;
        }
      }
      compared();

      for (int round = 0; round < kRounds; ++round) {
        // Each round starts from page 0 on the window, as the check left it
        // on the last page.
        paintWhole(0, 0);
        const double once = TimedMs([&] { paintChanges(1, paintedPages - 1); }) / 1000.0;
        boxes = 0;
        const double alone = TimedMs([&] {
          size_t k = 0;
          forEachChange(1, paintedPages - 1, [&](const std::string&, const std::string& after, const win::RECT& cell,
                                                 win::UINT format, const win::RECT&) {
            win::RECT box = changed[k++], r = cell;
            if (!empty(box)) dc->DrawTextOnFill(after, &r, format, fill, &box), ++boxes;
          });
        }) / 1000.0;
        const double whole = TimedMs([&] { paintWhole(1, paintedPages - 1); }) / 1000.0;
        cairoPages(cairoBoxes, 0, 0);
        const double cairoCpuStart = CpuSeconds();
        const double peerBoxes = TimedMs([&] { cairoChanges(1, paintedPages - 1); }) / 1000.0;
        const double peerBoxesCpu = CpuSeconds() - cairoCpuStart;
        const double peerWhole = TimedMs([&] { cairoPages(cairoWhole, 1, paintedPages - 1); }) / 1000.0;
        cellSeconds = round == 0 ? once : std::min(cellSeconds, once);
        boxSeconds = round == 0 ? alone : std::min(boxSeconds, alone);
        wholeSeconds = round == 0 ? whole : std::min(wholeSeconds, whole);
        cairoBoxSeconds = round == 0 ? peerBoxes : std::min(cairoBoxSeconds, peerBoxes);
        cairoBoxCpu = round == 0 ? peerBoxesCpu : std::min(cairoBoxCpu, peerBoxesCpu);
        cairoWholeSeconds = round == 0 ? peerWhole : std::min(cairoWholeSeconds, peerWhole);
      }
      // The timed runs' results: the last page, painted whole on the window
      // last, against both Cairo surfaces.
      compare("cairo same boxes", cairoBoxes, paintedPages - 1);
      compare("cairo whole cells", cairoWhole, paintedPages - 1);
      compared();
      win::ReleaseDC(browser->GetHandle(), dc);
      win::InvalidateRect(browser->GetHandle(), nullptr, true);
      win::UpdateWindow(frame.GetHandle());
      std::printf("  cairo %s: ARGB32 image surfaces of the view's size (%dx%d), the same face (%s, %d px, load "
                  "flags FT_LOAD_NO_HINTING, CAIRO_HINT_STYLE_NONE, CAIRO_HINT_METRICS_ON (advances in whole pixels, "
                  "as ours), CAIRO_ANTIALIAS_GRAY); a cell filled, its text clipped to it, left or right aligned by "
                  "its own measure and centred as DrawText centres it (the texts are ASCII, so the same bytes are "
                  "its UTF-8); same boxes: only the box of each cell that ours repaints (found beforehand) filled "
                  "and drawn; whole cells: every cell\n",
                  cairo_version_string(), cairoWhole.Width(), cairoWhole.Height(), cairoWhole.FaceFile().c_str(),
                  cairoWhole.Em());
      std::printf("  pixels of %ld pages (page 0, every %dth and the last) in %d cells a page, each cell against "
                  "cairo's same boxes and whole cells on its own: the worst pixel %d levels apart (at most %d), the "
                  "worst cell's differences %.1f%% of its ink (at most %.0f%%)\n",
                  checkedPages, kCheckEvery, 2 * int(visible), apart.worstLevels(), bench::CellPixels::kLevels,
                  apart.worstShare() * 100, bench::CellPixels::kDifferences * 100);
      std::printf("  painting: %ld pages after the first, %ld changed boxes (%.0f a page)\n", paintedPages - 1, boxes,
                  double(boxes) / double(std::max(paintedPages - 1, 1L)));
    }
    sqlite3_finalize(page);
    const double perPage = 1e6 / double(std::max(pageCount, 1L));
    const double pagesPainted = double(std::max(paintedPages - 1, 1L));
    const double cairoBoxPerPage = cairoBoxSeconds / pagesPainted, cairoBoxCpuPerPage = cairoBoxCpu / pagesPainted;
    std::printf("  paging %ld rows in %ld Page Downs, %d rows a page, every page painted (every %dth compared with a "
                "whole paint), best of %d rounds: %.0f rows/s, SQLite keyset %.0f rows/s; equal rows\n",
                seen, pageCount, int(visible), kCheckEvery, kRounds, double(seen) / ourSeconds,
                double(seen) / peerSeconds);
    const auto goal = [](const char* phase, double ours, double peer) {
      bench::PrintBudget(phase, "ratio at most 1.0", ours <= peer);
    };
    bench::PrintRatio("  reads (page reads alone)", readSeconds, "sqlite keyset", readPeerSeconds);
    goal("  reads (page reads alone)", readSeconds, readPeerSeconds);
    bench::PrintRatio("  painting (changed cells)", cellSeconds * 1e6 / pagesPainted, "cairo same boxes",
                      cairoBoxPerPage * 1e6, "us/page");
    goal("  painting (changed cells)", cellSeconds, cairoBoxSeconds);
    bench::PrintRatio("  painting, changed boxes alone", boxSeconds * 1e6 / pagesPainted, "cairo same boxes",
                      cairoBoxPerPage * 1e6, "us/page");
    bench::PrintRatio("  painting (whole cells)", wholeSeconds * 1e6 / pagesPainted, "cairo whole cells",
                      cairoWholeSeconds * 1e6 / pagesPainted, "us/page");
    goal("  painting (whole cells)", wholeSeconds, cairoWholeSeconds);
    // Page Down paints the changed cells: its peer paints the same boxes.
    const double peerPageDown = peerSeconds + cairoBoxPerPage * double(pageCount);
    bench::PrintRatio("  Page Down (paging)", ourSeconds * perPage, "sqlite+cairo same boxes", peerPageDown * perPage,
                      "us/page");
    goal("  Page Down (paging)", ourSeconds, peerPageDown);
    bench::PrintRatio("  Page Down, thread time", ourCpu * perPage, "sqlite+cairo same boxes",
                      (peerCpu + cairoBoxCpuPerPage * double(pageCount)) * perPage, "us/page");
    bench::PrintRatio("  Page Down, sqlite a statement per page", ourSeconds * perPage, "sqlite+cairo same boxes",
                      (statementSeconds + cairoBoxPerPage * double(pageCount)) * perPage, "us/page");
    // What no peer does: the window's own part of a Page Down (the move,
    // the rows compared, the marker, the invalidation and the paint
    // message), the rest when the reads and the painting of as many pages
    // are taken from it. No peer does this work, so it has no ratio.
    const double readsPerPage = readSeconds / double(std::max(readPages, 1L));
    const double paintPerPage = cellSeconds / pagesPainted;
    const double windowPerPage = ourSeconds / double(std::max(pageCount, 1L)) - readsPerPage - paintPerPage;
    std::printf("%-40s ours %12.6f us/page  %.0f%% of a Page Down (no peer does this part: no ratio)\n",
                "  window's own work", windowPerPage * 1e6, 100.0 * windowPerPage * double(pageCount) / ourSeconds);
    frame.Destroy();
  }
  ZetRltnCloseAll();
  return 0;
}
