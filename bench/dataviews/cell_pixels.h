// A page of text cells painted by Cairo beside ours, and the check that
// both show the same page, cell by cell.
//
// CairoPage paints cells on an ARGB32 image surface as the browser paints
// them on its window: the same face file at the same pixel size through
// cairo-ft, unhinted and grey anti-aliased as our glyphs are, each glyph's
// advance in whole pixels (hinted metrics) as our widths are. A cell is
// filled, then its text drawn clipped to it, left or right aligned by
// Cairo's own measure of it, its line centred in the box as DrawText
// centres a single line (by the font's tmHeight). Given a box within the
// cell, only that box is filled and drawn, the text placed as in the whole
// cell: what a window repainting a changed box shows.
//
// CellPixels compares each cell on its own, never a sum over a page, so a
// fault in one cell cannot hide among the others' agreement. Both sides
// render the same outline at the same whole-pixel places, so the pixels
// come out alike up to a rasteriser's rounding at a glyph's edge, which
// moves a pixel by a few levels. A cell fails when one of its pixels lies
// more than kLevels from Cairo's (a glyph's stroke where the other has
// paper: a wrong or missing glyph, a glyph out of place, another face), or
// when its pixels' differences together exceed kDifferences of the ink of
// Cairo's cell (many small differences: a glyph slightly off its place).
// The first cell that fails is kept, with its place and texts, to say
// which one it was.
#pragma once

#include <cairo-ft.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/fonts/font.h"
#include "platform/win/paint.h"

namespace bench {

class CairoPage {
 public:
  // A surface of width x height filled with fill, and the face of lf: a
  // real face (the test font has no outlines); ok() says whether Cairo made
  // both.
  CairoPage(const win::LOGFONT& lf, int32_t width, int32_t height, win::COLORREF fill)
      : font_(platform::fonts::Font::Create(lf)), width_(width), height_(height) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    cr_ = cairo_create(surface_);
    fill_ = cairo_pattern_create_rgb(win::GetRValue(fill) / 255.0, win::GetGValue(fill) / 255.0,
                                     win::GetBValue(fill) / 255.0);
    ink_ = cairo_pattern_create_rgb(0, 0, 0);
    options_ = cairo_font_options_create();
    if (font_->IsTestFont() || !font_->FreeTypeFace()) return;
    face_ = cairo_ft_font_face_create_for_ft_face(font_->FreeTypeFace(), FT_LOAD_NO_HINTING);
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, font_->Em(), font_->Em());
    cairo_matrix_init_identity(&identity);
    cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_antialias(options_, CAIRO_ANTIALIAS_GRAY);
    scaled_ = cairo_scaled_font_create(face_, &size, &identity, options_);
    if (cairo_scaled_font_status(scaled_) != CAIRO_STATUS_SUCCESS) return;
    cairo_set_scaled_font(cr_, scaled_);
    cairo_set_source(cr_, fill_);
    cairo_paint(cr_);
    lineHeight_ = font_->Metrics().tmHeight, ascent_ = font_->Metrics().tmAscent;
    ok_ = cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
  }
  ~CairoPage() {
    cairo_pattern_destroy(ink_);
    cairo_pattern_destroy(fill_);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    if (scaled_) cairo_scaled_font_destroy(scaled_);
    cairo_font_options_destroy(options_);
    if (face_) cairo_font_face_destroy(face_);
  }
  CairoPage(const CairoPage&) = delete;
  CairoPage& operator=(const CairoPage&) = delete;

  bool ok() const { return ok_; }

  // The cell painted whole: filled, its text drawn clipped to it.
  void PaintCell(const std::string& text, const win::RECT& cell, bool right) { PaintCell(text, cell, right, cell); }
  // Only box (within the cell) filled and drawn, the text placed as in the
  // whole cell.
  void PaintCell(const std::string& text, const win::RECT& cell, bool right, const win::RECT& box) {
    cairo_rectangle(cr_, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_set_source(cr_, fill_);
    cairo_fill_preserve(cr_);
    cairo_clip(cr_);
    double x = cell.left;
    if (right) {
      cairo_text_extents_t extents;
      cairo_scaled_font_text_extents(scaled_, text.c_str(), &extents);
      x = cell.right - extents.x_advance;
    }
    cairo_set_source(cr_, ink_);
    cairo_move_to(cr_, x, cell.top + (cell.bottom - cell.top - lineHeight_) / 2 + ascent_);
    cairo_show_text(cr_, text.c_str());
    cairo_reset_clip(cr_);
  }
  // The surface's pixels as painted; false when Cairo met an error.
  bool Flush() {
    cairo_surface_flush(surface_);
    return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
  }
  // The green channel of a pixel (the same byte of a COLORREF and of ARGB).
  uint8_t Green(int32_t x, int32_t y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + size_t(y) * size_t(cairo_image_surface_get_stride(surface_));
    return uint8_t(reinterpret_cast<const uint32_t*>(row)[x] >> 8);
  }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int Em() const { return font_->Em(); }
  const std::string& FaceFile() const { return font_->FilePath(); }

 private:
  std::shared_ptr<const platform::fonts::Font> font_;
  int32_t width_ = 0, height_ = 0, lineHeight_ = 0, ascent_ = 0;
  bool ok_ = false;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_font_face_t* face_ = nullptr;
  cairo_font_options_t* options_ = nullptr;
  cairo_scaled_font_t* scaled_ = nullptr;
  cairo_pattern_t *fill_ = nullptr, *ink_ = nullptr;
};

// Our cells against Cairo's, one cell at a time (see the top of the file).
class CellPixels {
 public:
  static constexpr int kLevels = 64;
  static constexpr double kDifferences = 0.02;

  // The cell box of our pixels (a bitmap whose pixel (0, 0) is at -offset
  // of the cell's coordinates: a window's snapshot with its client area at
  // offset) against the same box of Cairo's page; where names the cell in a
  // failure. Answers whether the cell passes.
  bool Add(const win::Bitmap& ours, win::POINT offset, const CairoPage& cairo, const win::RECT& box,
           win::COLORREF fill, const std::string& where) {
    const double paper = win::GetGValue(fill);
    double inkCairo = 0, differences = 0;
    int worst = 0;
    for (int32_t y = box.top; y < box.bottom; ++y)
      for (int32_t x = box.left; x < box.right; ++x) {
        const int32_t sx = x + offset.x, sy = y + offset.y;
        if (sx < 0 || sy < 0 || sx >= ours.Width() || sy >= ours.Height() || x < 0 || y < 0 ||
            x >= cairo.Width() || y >= cairo.Height())
          return Failed(where + ": the cell lies outside the pixels");
        const double mine = std::fabs(paper - double(uint8_t(ours.Get(sx, sy) >> 8)));
        const double theirs = std::fabs(paper - double(cairo.Green(x, y)));
        inkCairo += theirs, differences += std::fabs(mine - theirs);
        worst = std::max(worst, int(std::lround(std::fabs(mine - theirs))));
      }
    ++cells_, inkedCells_ += inkCairo > 0;
    const double share = differences / std::max(inkCairo, 255.0);
    worstLevels_ = std::max(worstLevels_, worst), worstShare_ = std::max(worstShare_, share);
    if (worst > kLevels) return Failed(where + ": a pixel " + std::to_string(worst) + " levels from cairo's");
    if (share > kDifferences) {
      char percent[32];
      std::snprintf(percent, sizeof percent, "%.0f%%", share * 100);
      return Failed(where + ": differences " + percent + " of cairo's ink");
    }
    return true;
  }

  bool ok() const { return failure_.empty(); }
  // The first cell that failed and why; empty when none did.
  const std::string& failure() const { return failure_; }
  long cells() const { return cells_; }
  // The cells compared where Cairo's side holds ink: a check of cells that
  // all lie on paper alone proves nothing.
  long inkedCells() const { return inkedCells_; }
  // The largest difference of a pixel, and of a cell's differences against
  // its ink, over the cells compared.
  int worstLevels() const { return worstLevels_; }
  double worstShare() const { return worstShare_; }

 private:
  bool Failed(const std::string& why) {
    if (failure_.empty()) failure_ = why;
    return false;
  }

  long cells_ = 0, inkedCells_ = 0;
  int worstLevels_ = 0;
  double worstShare_ = 0;
  std::string failure_;
};

}  // namespace bench
