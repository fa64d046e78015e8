// A 100-page document of 60 text lines a page printed to "QMK PDF": each
// page recorded as a metafile on the printer DC and played into the PDF by
// the Cairo sink, against a Cairo program that draws the same glyph runs
// (same face, same glyphs, same positions) straight into a PDF. Prints the
// best of several runs per side, the file sizes and the ratio ours / theirs
// (budget: under 2 s and 1 MB, within 1.3 of the direct program).
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "platform/fonts/font.h"
#include "platform/print/job.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPages = 100, kLines = 60, kRuns = 5;
constexpr int kLeft = 600, kTop = 600, kStep = 100;  // 600 dpi pixels

std::string Line(int page, int line) {
  return "Seite " + std::to_string(page + 1) + ", Zeile " + std::to_string(line + 1) +
         ": Kundennummer 4711, Betrag 1.234,56 EUR, Lieferung frei Haus";
}

win::LOGFONT Font() {
  win::LOGFONT lf;
  lf.lfHeight = -83;  // 10 points at 600 dpi
  win::SetFaceName(lf, "Arial");
  return lf;
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "print_bench: %s failed\n", what);
  std::exit(1);
}

void Ours(const std::string& path) {
  auto dc = win::CreateDC("qmkpdf", "QMK PDF", "PDF:", nullptr);
  if (!dc || win::StartDoc(*dc, {"Bench", path}) <= 0) Fail("StartDoc");
  dc->SelectFont(Font());
  dc->SetBkMode(win::TRANSPARENT);
  for (int page = 0; page < kPages; ++page) {
    win::StartPage(*dc);
    for (int line = 0; line < kLines; ++line) dc->TextOut(kLeft, kTop + line * kStep, Line(page, line));
    if (win::EndPage(*dc) <= 0) Fail("EndPage");
  }
  if (win::EndDoc(*dc) <= 0) Fail("EndDoc");
}

void Direct(const std::string& path) {
  const auto font = platform::fonts::Font::Create(Font());
  const double scale = 72.0 / 600;
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 4961 * scale, 7016 * scale);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(font->FreeTypeFace(), 0);
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, font->Em());
  cairo_set_source_rgb(cr, 0, 0, 0);
  const int ascent = font->Metrics().tmAscent;
  std::vector<cairo_glyph_t> glyphs;
  for (int page = 0; page < kPages; ++page) {
    for (int line = 0; line < kLines; ++line) {
      const std::string text = Line(page, line);
      glyphs.clear();
      double x = kLeft;
      for (const char c : text) {
        glyphs.push_back({font->GlyphIndex(uint8_t(c)), x, double(kTop + line * kStep + ascent)});
        x += font->CharWidth(uint8_t(c));
      }
      cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) Fail("cairo");
  cairo_surface_destroy(surface);
  cairo_font_face_destroy(face);
}

// The best time of kRuns runs; they are our side of the phase named (none
// where the name is empty: the peer's).
double Best(const std::string& phase, void (*run)(const std::string&), const std::string& path) {
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    const bench::OurSide ours(phase);
    run(path);
    best = std::min(best, Seconds(start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "", {}, {});
  platform::fonts::SetTestFont(false);
  const platform::testing::TempFolder folder("print_bench");
  const std::string dir = folder.path().string();
  const std::string ours = dir + "/print_bench_ours.pdf", direct = dir + "/print_bench_direct.pdf";
  const double a = Best("100 pages to PDF", Ours, ours), b = Best("", Direct, direct);
  const auto sa = std::filesystem::file_size(ours), sb = std::filesystem::file_size(direct);
  std::printf("%d pages x %d lines to PDF\n", kPages, kLines);
  std::printf("  recorded, played by the sink  %.3f s  %8ju bytes  (budget 2 s, 1 MB)\n", a, uintmax_t(sa));
  std::printf("  Cairo drawing directly        %.3f s  %8ju bytes\n", b, uintmax_t(sb));
  bench::PrintRatio("  100 pages to PDF", a, "cairo directly", b);
  bench::PrintBudget("  100 pages to PDF", "ratio at most 1.3", a <= 1.3 * b);
  return 0;
}
