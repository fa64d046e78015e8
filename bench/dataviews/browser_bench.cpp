// The table browser over a table of N records (default 1,000,000; NAME and
// MENGE) in an 800 x 600 frame, each move painted before the clock stops.
// The table is filled by an import of a text file (one run, one flush at
// its end): a confirmed append flushes and syncs its record, which at a
// million records would take the better part of an hour.
//   - a one-row step below the last visible row (scroll and one record read),
//     median of 200, against 2 ms;
//   - Page Down and Ctrl+End, medians of 50 and 20, against 16 ms (a frame at
//     60 Hz);
//   - rows per second while paging from the first record towards the last
//     (up to 200,000 rows, the last full page at most), beside SQLite
//     stepping a keyset cursor ("rowid > ? LIMIT page") over the same rows
//     in pages of the same size, all in one read transaction (the engine
//     holds its table's share lock from open to close and takes no lock a
//     page; SQLite outside a transaction takes and drops its file lock and
//     checks the file for other writers every statement, which is printed
//     apart, as "a statement per page"); both sides fold every record's NAME once,
//     in record order, into a checksum, which must be equal (a record the
//     pages pass over fails the run), and the browser must stay within 1.5
//     times SQLite's time. Every page is painted into the window's pixels;
//     every 64th page the browser's pixels are compared with the same page
//     painted whole afresh, which must be equal (the comparison is not
//     timed). The sides take turns for 5 rounds and each keeps
//     its best time, both by the clock and by the thread's time on a CPU
//     (which a busy shared machine disturbs far less).
//   - the page reads alone: the data source reading the same rows a page
//     at a time as the browser reads them (a page by the fields' numbers
//     inside a continuous read, then a move by a page), beside the same
//     SQLite pages; both fold the names, which must be equal.
//   - the changed cells alone, without reading: for the same pages, each
//     cell's change from one page's text to the next found and painted at
//     once on the browser's window (DrawTextChangeOnFill, as paging does),
//     and the changed boxes painted alone (DrawTextOnFill within each box,
//     the boxes found beforehand), beside the same SQLite pages: what the
//     painting costs a page, and its floor.
//
// Usage: browser_bench [records] [directory] [real]
// ("real": the form's real face instead of the test font, whose characters
// are all the same box).
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "platform/display/headless/headless.h"
#include "platform/fonts/font.h"
#include "platform/win/paint.h"
#include "runtime/data/browfmt.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/dataviews/browsedl.h"
#include "runtime/forms/zetmask.h"

namespace {

constexpr double kStepBudgetMs = 2.0, kFrameBudgetMs = 16.0, kPeerFactor = 1.5;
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
// the keyset statement page, each name folded into sum; answers how many.
// Held: the pages run in one read transaction, so SQLite takes its file lock
// once, as the engine's table stays open under its share lock and reads
// with no lock of its own. Otherwise each page is a statement of its own,
// which takes and drops the lock and checks the file for another process's
// changes (system calls that cost more or less by machine).
long KeysetPages(bench::SqliteDb& db, sqlite3_stmt* page, int32_t pageRows, long rows, uint64_t& sum, bool held) {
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
      ++seen, ++got;
    }
    sqlite3_reset(page);
    if (got == 0) break;
  }
  if (held) db.Exec("COMMIT");
  return seen;
}

template <class F>
double TimedMs(F f) {
  const bench::Clock::time_point start = bench::Clock::now();
  f();
  return bench::SecondsSince(start) * 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
  bench::WorkDirectory dir(argc > 2 ? argv[2] : "", "browser_bench");
  // The test font draws every character as the same box, so only a real
  // face lets the comparison of pages see a wrong glyph.
  const bool realFace = argc > 3 && std::strcmp(argv[3], "real") == 0;
  platform::fonts::SetTestFont(!realFace);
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
                int(visible), realFace ? "real face" : "test font");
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
    long seen = 0;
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
        browser->MoveBy(visible);
        win::UpdateWindow(frame.GetHandle());
        if (++pageNo % kCheckEvery == 0) {
          const bench::Clock::time_point checkStart = bench::Clock::now();
          const double checkCpu = CpuSeconds();
          if (!PaintedAsAWhole(browser->GetHandle())) bench::Fail("the painted page differs from a whole paint", pageNo);
          checking += bench::SecondsSince(checkStart), checkingCpu += CpuSeconds() - checkCpu;
        }
        if (browser->Lines().front()->RecNo == top) break;
      }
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
    {
      dataviews::TZetDataSource reader(relation);
      const int32_t fields[] = {reader.GetFieldNo("NAME"), reader.GetFieldNo("MENGE")};
      for (int round = 0; round < kRounds; ++round) {
        uint64_t ours = 0, theirs = 0;
        long read = 0, theirRead = 0;
        reader.MoveTo(dataviews::kGotoFirst);
        const bench::Clock::time_point start = bench::Clock::now();
        while (read < rows) {
          reader.BeginContinuousRead();
          const int32_t got = reader.ReadRecords(visible, fields, 2, [&](int32_t, bool, const std::string* texts) {
            if (read < rows) ours = Fold(ours, texts[0].c_str()), ++read;
          });
          reader.EndContinuousRead();
          if (got < visible || reader.MoveBy(visible) < 0) break;
        }
        const double oursNow = bench::SecondsSince(start);
        const bench::Clock::time_point peerStart = bench::Clock::now();
        theirRead = KeysetPages(db, page, visible, rows, theirs, true);
        const double peerNow = bench::SecondsSince(peerStart);
        if (ours != theirs || read != theirRead) bench::Fail("equal rows read", read - theirRead);
        readSeconds = round == 0 ? oursNow : std::min(readSeconds, oursNow);
        readPeerSeconds = round == 0 ? peerNow : std::min(readPeerSeconds, peerNow);
      }
    }
    // The changed cells alone: the texts of the rows paged, each page's
    // cells changed into the next page's on the window's pixels, in the
    // browser's font, fill and cell boxes.
    double cellSeconds = 0, boxSeconds = 0, cellPeerSeconds = 0;
    long boxes = 0;
    {
      std::vector<std::string> names, amounts;
      for (long i = 1; i <= rows; ++i) names.push_back(NameOf(i)), amounts.push_back(std::to_string(i % 1000));
      const std::vector<std::string>* texts[] = {&names, &amounts};
      const win::UINT formats[] = {win::DT_LEFT, win::DT_RIGHT};
      win::HDC dc = win::GetDC(browser->GetHandle());
      dc->SelectFont(*browser->GetScaledFont(0));
      dc->SetBkMode(win::TRANSPARENT);
      const win::COLORREF fill = win::GetSysColor(win::COLOR_WINDOW);
      const int32_t header = browser->HeaderHeight(), rowHeight = browser->RowHeight();
      const win::RECT columns{browser->MarkerWidth(), 0, browser->ColumnRect(browser->ColumnCount()).left, 0};
      const win::RECT cells[] = {browser->CellRect(0), browser->CellRect(1)};
      const long pages = rows / visible;
      // Calls f(before, after, cell box, format, within) for every cell of
      // every page after the first.
      const auto forEachChange = [&](auto f) {
        for (long p = 1; p < pages; ++p)
          for (int32_t r = 0; r < visible; ++r) {
            const int32_t top = header + r * rowHeight;
            const win::RECT within{columns.left, top, columns.right, top + rowHeight};
            for (int c = 0; c < 2; ++c) {
              const size_t at = size_t(p * visible + r);
              f((*texts[c])[at - size_t(visible)], (*texts[c])[at],
                win::RECT{cells[c].left, top + 1, cells[c].right, top + rowHeight - 1},
                formats[c] | win::DT_SINGLELINE | win::DT_NOPREFIX | win::DT_VCENTER, within);
            }
          }
      };
      std::vector<win::RECT> changed;
      forEachChange([&](const std::string& before, const std::string& after, const win::RECT& cell, win::UINT format,
                        const win::RECT& within) {
        changed.push_back(dc->DrawTextChangeOnFill(before, after, cell, format, fill, within, false, {}).box);
      });
      for (int round = 0; round < kRounds; ++round) {
        const double once = TimedMs([&] {
          forEachChange([&](const std::string& before, const std::string& after, const win::RECT& cell,
                            win::UINT format, const win::RECT& within) {
            dc->DrawTextChangeOnFill(before, after, cell, format, fill, within, true, {});
          });
        }) / 1000.0;
        size_t k = 0;
        boxes = 0;
        const double alone = TimedMs([&] {
          forEachChange([&](const std::string&, const std::string& after, const win::RECT& cell, win::UINT format,
                            const win::RECT&) {
            win::RECT box = changed[k++], r = cell;
            if (box.left < box.right) dc->DrawTextOnFill(after, &r, format, fill, &box), ++boxes;
          });
        }) / 1000.0;
        uint64_t theirs = 0;
        const double peer = TimedMs([&] { KeysetPages(db, page, visible, (pages - 1) * visible, theirs, true); }) / 1000.0;
        cellSeconds = round == 0 ? once : std::min(cellSeconds, once);
        boxSeconds = round == 0 ? alone : std::min(boxSeconds, alone);
        cellPeerSeconds = round == 0 ? peer : std::min(cellPeerSeconds, peer);
      }
      win::ReleaseDC(browser->GetHandle(), dc);
      win::InvalidateRect(browser->GetHandle(), nullptr, true);
      win::UpdateWindow(frame.GetHandle());
      std::printf("  changed cells alone: %ld pages, %ld changed boxes (%.0f a page)\n", pages - 1, boxes,
                  double(boxes) / double(std::max(pages - 1, 1L)));
    }
    sqlite3_finalize(page);
    std::printf("  paging %ld rows, %d rows a page, every page painted (every %dth compared with a whole paint), "
                "best of %d rounds: %.0f rows/s, SQLite keyset %.0f rows/s; equal rows\n",
                seen, int(visible), kCheckEvery, kRounds, double(seen) / ourSeconds, double(seen) / peerSeconds);
    bench::PrintRatio("  paging", ourSeconds, "sqlite keyset", peerSeconds);
    char budget[32];
    std::snprintf(budget, sizeof budget, "ratio at most %.1f", kPeerFactor);
    bench::PrintBudget("  paging", budget, ourSeconds <= kPeerFactor * peerSeconds);
    bench::PrintRatio("  paging, thread time", ourCpu, "sqlite keyset", peerCpu);
    bench::PrintRatio("  paging, sqlite a statement per page", ourSeconds, "sqlite keyset", statementSeconds);
    bench::PrintRatio("  page reads alone", readSeconds, "sqlite keyset", readPeerSeconds);
    bench::PrintRatio("  changed cells found and painted", cellSeconds, "sqlite keyset", cellPeerSeconds);
    bench::PrintRatio("  changed boxes painted alone", boxSeconds, "sqlite keyset", cellPeerSeconds);
    frame.Destroy();
  }
  ZetRltnCloseAll();
  return 0;
}
