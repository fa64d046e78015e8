// Text measuring and drawing against Cairo on the same FreeType face, in one
// run.
//
// 100,000 short Windows-1252 strings (German words and numbers, 3 to 40
// characters, umlauts and ß among them) are measured and drawn by both sides:
//
//   | phase   | ours                                  | Cairo                                   |
//   |---------|---------------------------------------|-----------------------------------------|
//   | measure | Font::TextExtent (cp1252 bytes), and  | cairo_scaled_font_text_extents (UTF-8)  |
//   |         | GetTextExtentPoint32 of a device      |                                         |
//   |         | context                               |                                         |
//   | draw    | TextOut of a device context           | cairo_move_to + cairo_show_text on an   |
//   |         | (TA_BASELINE, TRANSPARENT) onto a     | ARGB32 image surface, black source      |
//   |         | raster bitmap                         |                                         |
//
// Both sides use the one FT_Face of our font (Liberation Sans for "Arial" at
// em 13 unless --em says otherwise): unhinted outlines (FT_LOAD_NO_HINTING /
// CAIRO_HINT_STYLE_NONE), grey anti-aliasing, unhinted metrics
// (CAIRO_HINT_METRICS_OFF). Cairo gets the strings already in UTF-8 (the
// conversion is not timed). Each phase runs once to warm the glyph caches,
// then --rounds times; the best round counts. The program prints the
// settings and one line per phase ending in the ratio ours / Cairo. Ours
// rounds each character's advance, Cairo sums exact advances: each string's
// widths must agree within half a pixel a character. The pixels are
// compared on strings drawn one a line by both sides: their ink within 5%,
// the pixels' differences (glyphs placed by rounded against exact advances)
// at most 60% of the ink. A difference beyond these ends the benchmark.
//
//   text_bench [--strings=N] [--rounds=N] [--em=N]
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "platform/codepage.h"
#include "platform/fonts/font.h"
#include "platform/gdi/dc.h"

namespace {

constexpr int kSurfaceWidth = 1024, kSurfaceHeight = 768;

std::vector<std::string> MakeStrings(int count) {
  static const char* const kWords[] = {
      "Müller", "Straße", "Größe", "Übersicht", "Kunde", "Rechnung", "Datum", "Betrag", "Änderung", "Öffnen",
      "Schließen", "Drucken", "Vorschau", "Seite", "Zeile", "Spalte", "Summe", "Name", "Ort", "Telefon",
      "Bestellung", "Lieferant", "Artikel", "Menge", "Preis", "€", "Nr.", "und", "für", "über"};
  std::mt19937 random(1234);
  std::vector<std::string> strings;
  strings.reserve(count);
  for (int i = 0; i < count; ++i) {
    std::string text;
    const int words = 1 + static_cast<int>(random() % 4);
    for (int w = 0; w < words; ++w) {
      if (w) text += ' ';
      if (random() % 5 == 0) text += std::to_string(random() % 100000);
      else text += kWords[random() % (sizeof kWords / sizeof kWords[0])];
    }
    strings.push_back(platform::Utf8ToCp1252(text.substr(0, 40)));
  }
  return strings;
}

platform::fonts::Point Origin(size_t i) {
  return {static_cast<int>((i * 37) % 800), static_cast<int>(16 + (i * 13) % 740)};
}

// The best of rounds runs after one to warm up; the runs are our side of
// the phase named (none where the name is empty: the peer's).
template <typename Body>
double BestOf(int rounds, const std::string& phase, Body body) {
  body();  // warm-up
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto start = bench::Clock::now();
    const bench::OurSide ours(phase);
    body();
    best = std::min(best, bench::SecondsSince(start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "", {"--strings=", "--rounds=", "--em="}, {});
  const int count = int(args.Number("--strings=", 100000));
  const int rounds = int(args.Number("--rounds=", 5));
  const int em = int(args.Number("--em=", 13));

  const std::vector<std::string> strings = MakeStrings(count);
  std::vector<std::string> utf8;
  utf8.reserve(strings.size());
  size_t characters = 0;
  for (const std::string& s : strings) {
    utf8.push_back(platform::Cp1252ToUtf8(s));
    characters += s.size();
  }

  platform::fonts::SetTestFont(false);
  win::LOGFONT lf;
  lf.lfHeight = -em;
  win::SetFaceName(lf, "Arial");
  const auto font = platform::fonts::Font::Create(lf);
  FT_Face face = font->FreeTypeFace();
  if (!face) bench::Fail("Font::Create (no FreeType face)", 0);

  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  cairo_matrix_t fontMatrix, identity;
  cairo_matrix_init_scale(&fontMatrix, font->Em(), font->Em());
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(cairoFace, &fontMatrix, &identity, options);
  if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) bench::Fail("cairo_scaled_font_create", 0);

  // Measuring: ours rounds each character's unhinted advance to whole
  // pixels, Cairo sums the exact advances; each string's two widths must
  // agree within half a pixel a character.
  long long oursTotal = 0;
  double cairoTotal = 0;
  const double measureOurs = BestOf(rounds, "measure (Font::TextExtent)", [&] {
    oursTotal = 0;
    for (const std::string& s : strings) oursTotal += font->TextExtent(s).x;
  });
  const double measureCairo = BestOf(rounds, "", [&] {
    cairoTotal = 0;
    cairo_text_extents_t extents;
    for (const std::string& s : utf8) {
      cairo_scaled_font_text_extents(scaled, s.c_str(), &extents);
      cairoTotal += extents.x_advance;
    }
  });
  double widestApart = 0;
  for (size_t i = 0; i < strings.size(); ++i) {
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(scaled, utf8[i].c_str(), &extents);
    const double apart = std::fabs(font->TextExtent(strings[i]).x - extents.x_advance);
    widestApart = std::max(widestApart, apart / double(strings[i].size()));
    bench::Same(apart <= 0.5 * double(strings[i].size()) + 1e-9, "a string's width beyond its rounding");
  }

  // Drawing, ours through a device context (the product's text output:
  // the font realised from the DC's selection on every call, glyphs blended
  // through the clip region) onto a raster bitmap; Cairo onto an image
  // surface.
  const auto bitmap = win::Bitmap::Create(kSurfaceWidth, kSurfaceHeight, 32);
  bitmap->Fill(win::kWhite);
  win::Dc dc(bitmap);
  dc.SelectFont(lf);
  dc.SetBkMode(win::TRANSPARENT);
  dc.SetTextAlign(win::TA_BASELINE);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSurfaceWidth, kSurfaceHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_scaled_font(cr, scaled);
  const auto whiteCairo = [&] {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
  };

  // The pixels first: the first strings one a line, apart, on white, drawn
  // by both sides, must darken the same pixels about as much.
  const int lines = std::min<int>(count, (kSurfaceHeight - 16) / 18);
  whiteCairo();
  for (int k = 0; k < lines; ++k) {
    dc.TextOut(4, 16 + 18 * k, strings[size_t(k)]);
    cairo_move_to(cr, 4, 16 + 18 * k);
    cairo_show_text(cr, utf8[size_t(k)].c_str());
  }
  cairo_surface_flush(surface);
  double inkOurs = 0, inkCairo = 0, apartSum = 0;
  const unsigned char* cairoPixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kSurfaceHeight; ++y)
    for (int x = 0; x < kSurfaceWidth; ++x) {
      const double ours = 255 - (bitmap->Get(x, y) & 0xFF);
      const double theirs = 255 - cairoPixels[size_t(y) * size_t(stride) + size_t(x) * 4];
      inkOurs += ours;
      inkCairo += theirs;
      apartSum += std::fabs(ours - theirs);
    }
  const double inkApart = std::fabs(inkOurs - inkCairo) / std::max(inkCairo, 1.0);
  const double pixelsApart = apartSum / std::max(inkCairo, 1.0);
  bench::Same(inkApart <= 0.05, "the ink of the drawn strings (more than 5% apart)");
  bench::Same(pixelsApart <= 0.6, "the drawn pixels (their difference above 60% of the ink)");

  // Then the times, over all strings.
  bitmap->Fill(win::kWhite);
  whiteCairo();
  long long dcTotal = 0;
  const double measureDc = BestOf(rounds, "measure (GetTextExtentPoint32)", [&] {
    dcTotal = 0;
    win::SIZE size;
    for (const std::string& s : strings) {
      dc.GetTextExtentPoint32(s, &size);
      dcTotal += size.cx;
    }
  });
  bench::Same(dcTotal == oursTotal, "GetTextExtentPoint32 against the font's own widths");
  const double drawDc = BestOf(rounds, "draw (TextOut)", [&] {
    for (size_t i = 0; i < strings.size(); ++i) {
      const platform::fonts::Point at = Origin(i);
      dc.TextOut(at.x, at.y, strings[i]);
    }
  });
  const double drawCairo = BestOf(rounds, "", [&] {
    for (size_t i = 0; i < utf8.size(); ++i) {
      const platform::fonts::Point at = Origin(i);
      cairo_move_to(cr, at.x, at.y);
      cairo_show_text(cr, utf8[i].c_str());
    }
    cairo_surface_flush(surface);
  });
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) bench::Fail("cairo_show_text", cairo_status(cr));

  const int major = FREETYPE_MAJOR, minor = FREETYPE_MINOR, patch = FREETYPE_PATCH;
  std::printf("Text measuring and drawing vs Cairo %s, %d strings (%zu characters), best of %d rounds\n",
              cairo_version_string(), count, characters, rounds);
  std::printf("face: %s (%s), em %d px, FreeType %d.%d.%d, one FT_Face for both sides\n", font->FaceName().c_str(),
              font->FilePath().c_str(), font->Em(), major, minor, patch);
  std::printf("ours: cp1252 width table, advances unhinted and rounded per character; glyphs FT_LOAD_NO_HINTING, "
              "8-bit coverage cached per character, drawn by TextOut onto a %dx%d raster bitmap\n",
              kSurfaceWidth, kSurfaceHeight);
  std::printf("cairo: UTF-8 text, exact advances summed, CAIRO_HINT_STYLE_NONE, CAIRO_HINT_METRICS_OFF, "
              "CAIRO_ANTIALIAS_GRAY, load flags FT_LOAD_NO_HINTING, ARGB32 image surface %dx%d\n",
              kSurfaceWidth, kSurfaceHeight);
  std::printf("widths: ours %lld px, cairo %.1f px in all; every string within half a pixel a character (at most "
              "%.3f px a character apart)\n",
              oursTotal, cairoTotal, widestApart);
  std::printf("pixels of %d strings drawn apart: ink %.1f%% apart, pixel differences %.1f%% of the ink\n", lines,
              inkApart * 100, pixelsApart * 100);
  bench::PrintRatio("measure (Font::TextExtent)", measureOurs * 1e3, "cairo", measureCairo * 1e3, "ms");
  bench::PrintRatio("measure (GetTextExtentPoint32)", measureDc * 1e3, "cairo", measureCairo * 1e3, "ms");
  bench::PrintRatio("draw (TextOut)", drawDc * 1e3, "cairo", drawCairo * 1e3, "ms");

  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  cairo_scaled_font_destroy(scaled);
  cairo_font_options_destroy(options);
  cairo_font_face_destroy(cairoFace);
  return 0;
}
