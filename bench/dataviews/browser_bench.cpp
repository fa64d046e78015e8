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
//     pages (below). Both sides fold every record's NAME once, in record
//     order, into a checksum, which must be equal (a record the pages pass
//     over fails the run). Every page is painted into the window's pixels;
//     every 64th page the browser's pixels are compared with the same page
//     painted whole afresh, which must be equal (the comparison is not
//     timed). The sides take turns for 5 rounds and each keeps its best
//     time, both by the clock and by the thread's time on a CPU (which a
//     busy shared machine disturbs far less). SQLite outside a transaction,
//     a statement per page (its file lock taken and dropped each page), is
//     printed apart.
//   - reads: the data source reading the same rows a page at a time as the
//     browser reads them (a page by the fields' numbers inside a continuous
//     read, then a move by a page), beside the same SQLite pages; both read
//     NAME and MENGE as the texts the browser shows and fold both, which
//     must be equal.
//   - painting: for the same pages, each cell's change from one page's text
//     to the next found and painted at once on the browser's window
//     (DrawTextChangeOnFill, as paging does), beside Cairo painting each
//     page whole (libcairo, an ARGB32 image surface of the view's size, the
//     same face file at the same pixel size through cairo-ft, unhinted,
//     grey anti-aliased and with whole-pixel advances as ours: every cell
//     filled, its text clipped to it, aligned as the column aligns it,
//     UTF-8 being the same bytes for these ASCII texts). Before the times, page 0 is painted
//     whole on both sides, then every page's changes on ours, and every 64th
//     page and the last are compared with Cairo's pixels within the bounds
//     of PixelsApart. The changed boxes painted alone (DrawTextOnFill within
//     each box, the boxes found beforehand) are printed beside Cairo too:
//     the painting's floor.
//   - the window's own work: what a Page Down costs beyond the reads and
//     the painting of a page (the move, the rows compared, the marker, the
//     invalidation and the paint message); no peer does it, so it is
//     printed without a ratio, with its share of a Page Down.
// The goal of reads, painting and Page Down is a ratio of at most 1.0.
//
// Usage: browser_bench [records] [directory]
// The browser shows the form's real face (Liberation Sans for "Arial").
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include <sqlite3.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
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

// Cairo's side of the painting: an ARGB32 image surface of the view's size
// and the browser's face through cairo-ft, unhinted and grey anti-aliased as
// our glyphs are, each glyph's advance in whole pixels (hinted metrics), as
// our widths are. A cell is filled, then its text drawn clipped to it, left
// aligned or right aligned by Cairo's own measure of it, its line centred in
// the box as DrawText centres a single line (by the font's tmHeight).
class CairoPage {
 public:
  CairoPage(const win::LOGFONT& lf, win::HWND view, win::COLORREF fill)
      : font_(platform::fonts::Font::Create(lf)) {
    if (font_->IsTestFont() || !font_->FreeTypeFace()) bench::Fail("cairo needs the real face", 0);
    win::RECT client{};
    win::GetClientRect(view, &client);
    width_ = client.right, height_ = client.bottom;
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    cr_ = cairo_create(surface_);
    face_ = cairo_ft_font_face_create_for_ft_face(font_->FreeTypeFace(), FT_LOAD_NO_HINTING);
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, font_->Em(), font_->Em());
    cairo_matrix_init_identity(&identity);
    options_ = cairo_font_options_create();
    cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_antialias(options_, CAIRO_ANTIALIAS_GRAY);
    scaled_ = cairo_scaled_font_create(face_, &size, &identity, options_);
    if (cairo_scaled_font_status(scaled_) != CAIRO_STATUS_SUCCESS) bench::Fail("cairo_scaled_font_create", 0);
    cairo_set_scaled_font(cr_, scaled_);
    fill_ = cairo_pattern_create_rgb(win::GetRValue(fill) / 255.0, win::GetGValue(fill) / 255.0,
                                     win::GetBValue(fill) / 255.0);
    ink_ = cairo_pattern_create_rgb(0, 0, 0);
    cairo_set_source(cr_, fill_);
    cairo_paint(cr_);
    lineHeight_ = font_->Metrics().tmHeight, ascent_ = font_->Metrics().tmAscent;
  }
  ~CairoPage() {
    cairo_pattern_destroy(ink_);
    cairo_pattern_destroy(fill_);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    cairo_scaled_font_destroy(scaled_);
    cairo_font_options_destroy(options_);
    cairo_font_face_destroy(face_);
  }
  CairoPage(const CairoPage&) = delete;
  CairoPage& operator=(const CairoPage&) = delete;

  void PaintCell(const std::string& text, const win::RECT& box, bool right) {
    cairo_rectangle(cr_, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_set_source(cr_, fill_);
    cairo_fill_preserve(cr_);
    cairo_clip(cr_);
    double x = box.left;
    if (right) {
      cairo_text_extents_t extents;
      cairo_scaled_font_text_extents(scaled_, text.c_str(), &extents);
      x = box.right - extents.x_advance;
    }
    cairo_set_source(cr_, ink_);
    cairo_move_to(cr_, x, box.top + (box.bottom - box.top - lineHeight_) / 2 + ascent_);
    cairo_show_text(cr_, text.c_str());
    cairo_reset_clip(cr_);
  }
  void Flush() {
    cairo_surface_flush(surface_);
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) bench::Fail("cairo", cairo_status(cr_));
  }
  // The green channel of a pixel (the same byte of a COLORREF and of ARGB).
  uint8_t Green(int32_t x, int32_t y) const {
    const unsigned char* row = cairo_image_surface_get_data(surface_) + size_t(y) * size_t(cairo_image_surface_get_stride(surface_));
    return uint8_t(reinterpret_cast<const uint32_t*>(row)[x] >> 8);
  }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int Em() const { return font_->Em(); }
  const std::string& FaceFile() const { return font_->FilePath(); }

 private:
  std::shared_ptr<const platform::fonts::Font> font_;
  int32_t width_ = 0, height_ = 0, lineHeight_ = 0, ascent_ = 0;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_font_face_t* face_ = nullptr;
  cairo_font_options_t* options_ = nullptr;
  cairo_scaled_font_t* scaled_ = nullptr;
  cairo_pattern_t *fill_ = nullptr, *ink_ = nullptr;
};

// Our cells' pixels against Cairo's, summed over the cells compared: the
// ink (how far a pixel lies from the fill) of both within kInk of Cairo's,
// and the pixels' differences at most kDifferences of Cairo's ink. Both
// place each glyph at whole-pixel advances and render the same unhinted
// outline with grey anti-aliasing, so the pixels come out alike; the bounds
// leave room for a rasteriser's rounding at a glyph's edge, never for a
// wrong text, a missing cell, a glyph out of place or another face.
struct PixelsApart {
  static constexpr double kInk = 0.01, kDifferences = 0.02;
  double inkOurs = 0, inkCairo = 0, differences = 0;
  long cells = 0;

  // The cell box of the browser's snapshot (the window's pixels, its client
  // area at offset) against the same box of Cairo's page.
  void Add(const win::Bitmap& shot, win::POINT offset, const CairoPage& cairo, const win::RECT& box,
           win::COLORREF fill) {
    const double paper = win::GetGValue(fill);
    for (int32_t y = box.top; y < box.bottom; ++y)
      for (int32_t x = box.left; x < box.right; ++x) {
        const int32_t sx = x + offset.x, sy = y + offset.y;
        if (sx < 0 || sy < 0 || sx >= shot.Width() || sy >= shot.Height()) bench::Fail("cell outside the snapshot", x);
        const double ours = std::fabs(paper - double(uint8_t(shot.Get(sx, sy) >> 8)));
        const double theirs = std::fabs(paper - double(cairo.Green(x, y)));
        inkOurs += ours, inkCairo += theirs, differences += std::fabs(ours - theirs);
      }
    ++cells;
  }
  double InkApart() const { return std::fabs(inkOurs - inkCairo) / std::max(inkCairo, 1.0); }
  double DifferencesApart() const { return differences / std::max(inkCairo, 1.0); }
  void Check() const {
    bench::Same(inkCairo > 0, "cairo's cells (no ink)");
    bench::Same(InkApart() <= kInk, "the ink of the painted cells against cairo's (more than 1% apart)");
    bench::Same(DifferencesApart() <= kDifferences, "the painted cells against cairo's (differences above 2% of the ink)");
  }
};

}  // namespace

int main(int argc, char** argv) {
  const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
  bench::WorkDirectory dir(argc > 2 ? argv[2] : "", "browser_bench");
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
        readPages = ReadPages(reader, fields, visible, rows, ours, read);
        const double oursNow = bench::SecondsSince(start);
        const bench::Clock::time_point peerStart = bench::Clock::now();
        theirRead = KeysetPages(db, page, visible, rows, theirs, true, true);
        const double peerNow = bench::SecondsSince(peerStart);
        if (ours != theirs || read != theirRead) bench::Fail("equal rows read", read - theirRead);
        readSeconds = round == 0 ? oursNow : std::min(readSeconds, oursNow);
        readPeerSeconds = round == 0 ? peerNow : std::min(readPeerSeconds, peerNow);
      }
    }
    // The painting alone, without reading: the texts of the rows paged,
    // each page's cells changed into the next page's on the window's pixels
    // (DrawTextChangeOnFill, as paging does), in the browser's font, fill
    // and cell boxes; beside Cairo painting every cell of the same pages
    // whole on an image surface of the view's size.
    double cellSeconds = 0, boxSeconds = 0, cellCpu = 0, cairoSeconds = 0, cairoCpu = 0;
    long boxes = 0, paintedPages = 0;
    PixelsApart apart;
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
            for (int c = 0; c < 2; ++c)
              f(textOf(p - 1, r, c), textOf(p, r, c), cellBox(r, c),
                formats[c] | win::DT_SINGLELINE | win::DT_NOPREFIX | win::DT_VCENTER, within);
          }
      };
      const auto paintChanges = [&](long first, long last) {
        forEachChange(first, last, [&](const std::string& before, const std::string& after, const win::RECT& cell,
                                       win::UINT format, const win::RECT& within) {
          dc->DrawTextChangeOnFill(before, after, cell, format, fill, within, true, {});
        });
      };
      std::vector<win::RECT> changed;
      forEachChange(1, paintedPages - 1, [&](const std::string& before, const std::string& after, const win::RECT& cell,
                                      win::UINT format, const win::RECT& within) {
        changed.push_back(dc->DrawTextChangeOnFill(before, after, cell, format, fill, within, false, {}).box);
      });

      CairoPage cairo(*browser->GetScaledFont(0), browser->GetHandle(), fill);
      // Where the client area lies in the window's snapshot.
      win::POINT clientAt{0, 0};
      win::RECT windowBox{};
      win::ClientToScreen(browser->GetHandle(), &clientAt);
      win::GetWindowRect(browser->GetHandle(), &windowBox);
      clientAt.x -= windowBox.left, clientAt.y -= windowBox.top;
      const auto cairoPages = [&](long first, long last) {
        for (long p = first; p <= last; ++p)
          for (int32_t r = 0; r < visible; ++r)
            for (int c = 0; c < 2; ++c) cairo.PaintCell(textOf(p, r, c), cellBox(r, c), c == 1);
        cairo.Flush();
      };
      // Page 0 painted whole on the window, every cell filled.
      const auto paintFirstPage = [&] {
        for (int32_t r = 0; r < visible; ++r)
          for (int c = 0; c < 2; ++c) {
            win::RECT box = cellBox(r, c);
            dc->DrawTextOnFill(textOf(0, r, c), &box,
                               formats[c] | win::DT_SINGLELINE | win::DT_NOPREFIX | win::DT_VCENTER, fill);
          }
      };
      // The pixels first, untimed: page 0 painted whole on both sides, then
      // every page's changes on ours; every kCheckEvery-th page and the last
      // are compared with Cairo's page.
      paintFirstPage();
      const auto compare = [&](long p) {
        cairoPages(p, p);
        const auto shot = win::Snapshot(browser->GetHandle());
        if (!shot) bench::Fail("snapshot", p);
        for (int32_t r = 0; r < visible; ++r)
          for (int c = 0; c < 2; ++c) apart.Add(*shot, clientAt, cairo, cellBox(r, c), fill);
      };
      compare(0);
      for (long p = 1; p < paintedPages; ++p) {
        paintChanges(p, p);
        if (p % kCheckEvery == 0 || p == paintedPages - 1) compare(p);
      }
      apart.Check();

      for (int round = 0; round < kRounds; ++round) {
        // Each round starts from page 0 on the window, as the check left it
        // on the last page.
        paintFirstPage();
        const double cpuStart = CpuSeconds();
        const double once = TimedMs([&] { paintChanges(1, paintedPages - 1); }) / 1000.0;
        const double onceCpu = CpuSeconds() - cpuStart;
        size_t k = 0;
        boxes = 0;
        const double alone = TimedMs([&] {
          forEachChange(1, paintedPages - 1, [&](const std::string&, const std::string& after, const win::RECT& cell,
                                          win::UINT format, const win::RECT&) {
            win::RECT box = changed[k++], r = cell;
            if (box.left < box.right) dc->DrawTextOnFill(after, &r, format, fill, &box), ++boxes;
          });
        }) / 1000.0;
        const double cairoCpuStart = CpuSeconds();
        const double peer = TimedMs([&] { cairoPages(1, paintedPages - 1); }) / 1000.0;
        const double peerCpu = CpuSeconds() - cairoCpuStart;
        cellSeconds = round == 0 ? once : std::min(cellSeconds, once);
        cellCpu = round == 0 ? onceCpu : std::min(cellCpu, onceCpu);
        boxSeconds = round == 0 ? alone : std::min(boxSeconds, alone);
        cairoSeconds = round == 0 ? peer : std::min(cairoSeconds, peer);
        cairoCpu = round == 0 ? peerCpu : std::min(cairoCpu, peerCpu);
      }
      win::ReleaseDC(browser->GetHandle(), dc);
      win::InvalidateRect(browser->GetHandle(), nullptr, true);
      win::UpdateWindow(frame.GetHandle());
      std::printf("  cairo %s: an ARGB32 image surface of the view's size (%dx%d), the same face (%s, %d px, load "
                  "flags FT_LOAD_NO_HINTING, CAIRO_HINT_STYLE_NONE, CAIRO_HINT_METRICS_ON (advances in whole pixels, as ours), CAIRO_ANTIALIAS_GRAY); "
                  "each cell filled, its text clipped to it, left or right aligned by its own measure and centred "
                  "as DrawText centres it (the texts are ASCII, so the same bytes are its UTF-8)\n",
                  cairo_version_string(), cairo.Width(), cairo.Height(), cairo.FaceFile().c_str(), cairo.Em());
      std::printf("  pixels of %ld pages (every %dth and the last) in %d cells a page against cairo's: ink %.1f%% apart "
                  "(at most %.0f%%), differences %.1f%% of the ink (at most %.0f%%)\n",
                  apart.cells / (2 * long(visible)), kCheckEvery, 2 * int(visible), apart.InkApart() * 100,
                  PixelsApart::kInk * 100, apart.DifferencesApart() * 100, PixelsApart::kDifferences * 100);
      std::printf("  painting alone: %ld pages, %ld changed boxes (%.0f a page); cairo paints every cell whole\n",
                  paintedPages - 1, boxes, double(boxes) / double(std::max(paintedPages - 1, 1L)));
    }
    sqlite3_finalize(page);
    const double perPage = 1e6 / double(std::max(pageCount, 1L));
    const double cairoPerPage = cairoSeconds / double(std::max(paintedPages - 1, 1L));
    const double cairoCpuPerPage = cairoCpu / double(std::max(paintedPages - 1, 1L));
    std::printf("  paging %ld rows in %ld Page Downs, %d rows a page, every page painted (every %dth compared with a "
                "whole paint), best of %d rounds: %.0f rows/s, SQLite keyset %.0f rows/s; equal rows\n",
                seen, pageCount, int(visible), kCheckEvery, kRounds, double(seen) / ourSeconds,
                double(seen) / peerSeconds);
    const auto goal = [](const char* phase, double ours, double peer) {
      bench::PrintBudget(phase, "ratio at most 1.0", ours <= peer);
    };
    bench::PrintRatio("  reads (page reads alone)", readSeconds, "sqlite keyset", readPeerSeconds);
    goal("  reads (page reads alone)", readSeconds, readPeerSeconds);
    bench::PrintRatio("  painting (changed cells)", cellSeconds * 1e6 / double(std::max(paintedPages - 1, 1L)), "cairo page",
                      cairoPerPage * 1e6, "us/page");
    goal("  painting (changed cells)", cellSeconds, cairoSeconds);
    bench::PrintRatio("  painting, changed boxes alone", boxSeconds * 1e6 / double(std::max(paintedPages - 1, 1L)),
                      "cairo page", cairoPerPage * 1e6, "us/page");
    const double peerPageDown = peerSeconds + cairoPerPage * double(pageCount);
    bench::PrintRatio("  Page Down (paging)", ourSeconds * perPage, "sqlite+cairo", peerPageDown * perPage, "us/page");
    goal("  Page Down (paging)", ourSeconds, peerPageDown);
    bench::PrintRatio("  Page Down, thread time", ourCpu * perPage, "sqlite+cairo",
                      (peerCpu + cairoCpuPerPage * double(pageCount)) * perPage, "us/page");
    bench::PrintRatio("  Page Down, sqlite a statement per page", ourSeconds * perPage, "sqlite+cairo",
                      (statementSeconds + cairoPerPage * double(pageCount)) * perPage, "us/page");
    // What no peer does: the window's own part of a Page Down (the move,
    // the rows compared, the marker, the invalidation and the paint
    // message), the rest when the reads and the painting of as many pages
    // are taken from it. No peer does this work, so it has no ratio.
    const double readsPerPage = readSeconds / double(std::max(readPages, 1L));
    const double paintPerPage = cellSeconds / double(std::max(paintedPages - 1, 1L));
    const double windowPerPage = ourSeconds / double(std::max(pageCount, 1L)) - readsPerPage - paintPerPage;
    std::printf("%-40s ours %12.6f us/page  %.0f%% of a Page Down (no peer does this part: no ratio)\n",
                "  window's own work", windowPerPage * 1e6, 100.0 * windowPerPage * double(pageCount) / ourSeconds);
    frame.Destroy();
  }
  ZetRltnCloseAll();
  return 0;
}
