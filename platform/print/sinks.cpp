// The page sinks: PDF through Cairo, PNG through the raster, and the text
// collector of PageTexts. The PDF sink plays each page's metafile onto a DC
// whose output paints with Cairo (dc.h invariant 10): the DC keeps mapping,
// objects and clip, the painter turns each call into Cairo paths in device
// pixels of the page, and text goes out as the font's own glyphs at the
// positions our metrics give (cairo_show_glyphs), so the PDF matches what was
// measured. Cairo subsets each font once per file.
//
// On PDF the raster operations of blits become blend operators (SRCAND
// multiply, SRCPAINT lighten, SRCINVERT and DSTINVERT difference), exact for
// black and white; ROP2 modes of lines are drawn as plain copies.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>

#include "platform/base/system.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/png.h"
#include "platform/gdi/wmf/metafile.h"
#include "platform/gdi/wmf/records.h"
#include "platform/print/job.h"

namespace platform::print {

namespace {

using win::Dc;
using win::POINT;
using win::RECT;

// Scales each 0–255 channel of the COLORREF to Cairo's 0.0–1.0 range, so RGB(0, 0, 160) gives blue
// 160/255, about 0.627. Setting a colour replaces any hatch pattern an earlier Brush call
// installed as the source.
void SetColour(cairo_t* cr, win::COLORREF c) {
  cairo_set_source_rgb(cr, win::GetRValue(c) / 255.0, win::GetGValue(c) / 255.0, win::GetBValue(c) / 255.0);
}

// Fonts whose FreeType faces Cairo has been given stay alive with the
// process: Cairo may keep its font faces beyond a file.
std::map<const fonts::Font*, std::pair<std::shared_ptr<const fonts::Font>, cairo_font_face_t*>>& CairoFaces() {
  // Keyed by the font's address. The shared_ptr held in each value keeps that Font, and the
  // FreeType face Cairo was built on, alive for as long as the entry exists. No entry is ever
  // erased, so an address cannot be reused by another font while its face is cached.
  static std::map<const fonts::Font*, std::pair<std::shared_ptr<const fonts::Font>, cairo_font_face_t*>> faces;
  return faces;
}

// Returns one Cairo face per font and builds it on first use. Later pages and later files reuse
// the same face, which lets Cairo subset each font only once per file.
cairo_font_face_t* FaceOf(const std::shared_ptr<const fonts::Font>& font) {
  auto& faces = CairoFaces();
  auto it = faces.find(font.get());
  if (it == faces.end())
    it = faces.emplace(font.get(), std::pair{font, cairo_ft_font_face_create_for_ft_face(font->FreeTypeFace(), 0)}).first;
  return it->second.second;
}

// A DcOutput that turns each call the DC forwards into Cairo paths on the context it is given.
// Every coordinate is mapped by dc.ToDevice into device pixels of the page, and PdfSink::Page has
// already scaled those pixels to PDF points. Each method first opens a Scope, so clip, operator,
// source and transform changes last only for that call.
class CairoPainter final : public win::DcOutput {
 public:
  // The context is not owned here; PdfSink::Page destroys it once the metafile has played.
  explicit CairoPainter(cairo_t* cr) : cr_(cr) {}

  void LineTo(const Dc& dc, POINT from, POINT to) override {
    Scope scope(*this, dc);
    if (!Pen(dc)) return;
    const POINT a = dc.ToDevice(from), b = dc.ToDevice(to);
    // The half-pixel shift puts a one-pixel line on pixel centres, so a line along y = 10 covers
    // row 10 and does not spread half over rows 9 and 10.
    cairo_move_to(cr_, a.x + 0.5, a.y + 0.5);
    cairo_line_to(cr_, b.x + 0.5, b.y + 0.5);
    cairo_stroke(cr_);
  }
  // The fill is painted before the outline so the pen lies over the brush. The fill path is
  // unshifted so it reaches the pixel edges, while the stroke path is shifted by 0.5 as in LineTo.
  // An open polyline is never filled.
  void Poly(const Dc& dc, bool closed, std::span<const POINT> points) override {
    Scope scope(*this, dc);
    const auto path = [&](double shift) {
      cairo_new_path(cr_);
      for (const POINT& p : points) {
        const POINT d = dc.ToDevice(p);
        cairo_line_to(cr_, d.x + shift, d.y + shift);
      }
      if (closed) cairo_close_path(cr_);
    };
    // Brush returns false for a null brush, and then only the outline is drawn.
    if (closed && Brush(dc, dc.Current().brush)) {
      path(0);
      // WINDING maps to Cairo's nonzero winding rule; any other mode is drawn even-odd, as
      // ALTERNATE.
      cairo_set_fill_rule(cr_, dc.Current().polyFillMode == win::WINDING ? CAIRO_FILL_RULE_WINDING
                                                                         : CAIRO_FILL_RULE_EVEN_ODD);
      cairo_fill(cr_);
    }
    if (Pen(dc)) {
      path(0.5);
      cairo_stroke(cr_);
    }
  }
  // The kind chooses rectangle, ellipse or rounded rectangle. For a rounded rectangle, w x h is
  // the corner ellipse in logical units: both (0,0) and (w,h) are mapped and the absolute
  // differences are halved, so flipped axes still give positive radii. With a 1:1 mapping, w = 40
  // and h = 20 give rx = 20 and ry = 10. An ellipse uses half the device box for each radius.
  void Box(const Dc& dc, uint16_t kind, const RECT& r, int w, int h) override {
    Scope scope(*this, dc);
    const RECT d = dc.ToDevice(r);
    const POINT o = dc.ToDevice(POINT{0, 0}), c = dc.ToDevice(POINT{w, h});
    const double rx = kind == win::wmf::kEllipse ? (d.right - d.left) / 2.0 : std::abs(c.x - o.x) / 2.0;
    const double ry = kind == win::wmf::kEllipse ? (d.bottom - d.top) / 2.0 : std::abs(c.y - o.y) / 2.0;
    const auto path = [&](double inset) {
      cairo_new_path(cr_);
      // For the stroke, inset 0.5 pulls the outline half a pixel inside the box so the pen stays
      // within the shape's bounds.
      const double l = d.left + inset, t = d.top + inset, rr = d.right - inset, b = d.bottom - inset;
      // Radii of zero or less fall back to a plain rectangle, so a RoundRect with zero corners or
      // a flat ellipse never builds degenerate arcs.
      if (kind == win::wmf::kRectangle || rx <= 0 || ry <= 0) {
        cairo_rectangle(cr_, l, t, rr - l, b - t);
        return;
      }
      // Rounded corners (an ellipse is all corner): quarter arcs of radii rx, ry.
      const double x0 = l + rx, x1 = std::max(x0, rr - rx), y0 = t + ry, y1 = std::max(y0, b - ry);
      // Each corner is a unit-circle arc drawn under a scale, which makes it elliptical. Cairo
      // stores path points in device space as they are added, so the restore undoes the transform
      // but keeps the arc. The 0.01 floor keeps the stroke inset from scaling to zero or below,
      // which Cairo rejects as an invalid matrix.
      const auto arc = [&](double cx, double cy, double a0) {
        cairo_save(cr_);
        cairo_translate(cr_, cx, cy);
        cairo_scale(cr_, std::max(rx - inset, 0.01), std::max(ry - inset, 0.01));
        cairo_arc(cr_, 0, 0, 1, a0, a0 + M_PI / 2);
        cairo_restore(cr_);
      };
      // The corners run bottom-right, bottom-left, top-left, top-right, with the angle growing
      // clockwise on a y-down page. Each arc joins the last with a straight edge, and close_path
      // adds the final edge.
      arc(x1, y1, 0);
      arc(x0, y1, M_PI / 2);
      arc(x0, y0, M_PI);
      arc(x1, y0, 3 * M_PI / 2);
      cairo_close_path(cr_);
    };
    if (Brush(dc, dc.Current().brush)) {
      path(0);
      cairo_fill(cr_);
    }
    if (Pen(dc)) {
      path(0.5);
      cairo_stroke(cr_);
    }
  }
  // Fills one device pixel at the mapped point with the given colour; pen and brush play no part.
  void SetPixel(const Dc& dc, int x, int y, win::COLORREF c) override {
    Scope scope(*this, dc);
    const POINT d = dc.ToDevice(POINT{x, y});
    SetColour(cr_, c);
    cairo_rectangle(cr_, d.x, d.y, 1, 1);
    cairo_fill(cr_);
  }
  // Handles three cases. Invert draws difference against white. Frame outlines each span
  // rectangle. Any other kind fills with the given brush, or with the DC's current brush when none
  // is given.
  void FillRegion(const Dc& dc, uint16_t kind, const win::Region& region, const win::Brush* brush, int w,
                  int h) override {
    Scope scope(*this, dc);
    // Difference against white turns white to black and black to white, as DSTINVERT does.
    if (kind == win::wmf::kInvertRegion) {
      cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
      SetColour(cr_, win::RGB(255, 255, 255));
    } else if (!Brush(dc, brush ? *brush : dc.Current().brush)) {
      return;
    }
    const POINT o = dc.ToDevice(POINT{0, 0}), c = dc.ToDevice(POINT{w, h});
    // The frame thickness in device pixels is at least 1, even when w or h maps to nothing.
    const double fw = std::max(1, std::abs(c.x - o.x)), fh = std::max(1, std::abs(c.y - o.y));
    for (const win::Region::Band& band : region.Bands()) {
      for (const win::Region::Span& s : band.spans) {
        const RECT d = dc.ToDevice(RECT{s.left, band.top, s.right, band.bottom});
        // Under the even-odd rule, an outer and an inner rectangle fill only the ring between
        // them. A 10x10 span with fw = fh = 2 fills everything but its inner 6x6. When the span is
        // no more than twice the frame in either direction, the inner rectangle is left out and
        // the whole span is filled.
        if (kind == win::wmf::kFrameRegion) {
          // Each rectangle framed w x h wide inside its edge.
          cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
          cairo_rectangle(cr_, d.left, d.top, d.right - d.left, d.bottom - d.top);
          if (d.right - d.left > 2 * fw && d.bottom - d.top > 2 * fh)
            cairo_rectangle(cr_, d.left + fw, d.top + fh, d.right - d.left - 2 * fw, d.bottom - d.top - 2 * fh);
          // Each ring is filled on its own, so one span's rectangles do not cancel a neighbour's
          // under the even-odd rule.
          cairo_fill(cr_);
        } else {
          // Other kinds gather every span into one path, which is filled once after the loops.
          cairo_rectangle(cr_, d.left, d.top, d.right - d.left, d.bottom - d.top);
        }
      }
    }
    if (kind != win::wmf::kFrameRegion) cairo_fill(cr_);
  }
  // The right and bottom edges are summed in 64 bits and clamped, so x + width cannot overflow.
  // BLACKNESS, WHITENESS and DSTINVERT ignore the brush. PATINVERT draws the brush with
  // difference, and every other code draws the current brush as a plain copy.
  void PatBlt(const Dc& dc, int x, int y, int width, int height, win::DWORD rop) override {
    Scope scope(*this, dc);
    const RECT d = dc.ToDevice(RECT{x, y, win::Clamp32(int64_t(x) + width), win::Clamp32(int64_t(y) + height)});
    switch (rop) {
      case win::BLACKNESS: SetColour(cr_, 0); break;
      case win::WHITENESS: SetColour(cr_, win::RGB(255, 255, 255)); break;
      case win::DSTINVERT:
        cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
        SetColour(cr_, win::RGB(255, 255, 255));
        break;
      default:
        if (rop == win::PATINVERT) cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
        // With a null brush nothing is drawn, even for PATINVERT.
        if (!Brush(dc, dc.Current().brush)) return;
        break;
    }
    cairo_rectangle(cr_, d.left, d.top, d.right - d.left, d.bottom - d.top);
    cairo_fill(cr_);
  }
  // PlaceText supplies the reference point, font, total width and per-character advances. The
  // drawing order is: opaque rectangle, clip rectangle, background box, glyphs, then underline and
  // strike-out. Everything after the clip is cut to it.
  void Text(const Dc& dc, int x, int y, win::UINT options, const RECT* rect, std::string_view text,
            const int* dx) override {
    Scope scope(*this, dc);
    const Dc::TextPlacement t = dc.PlaceText(x, y, text, dx);
    if (rect) {
      const RECT r = dc.ToDevice(*rect);
      if (options & win::ETO_OPAQUE) {
        SetColour(cr_, dc.Current().bkColor);
        cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_fill(cr_);
      }
      if (options & win::ETO_CLIPPED) {
        cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_clip(cr_);
      }
    }
    const fonts::Font& font = *t.font;
    const win::TEXTMETRIC& tm = font.Metrics();
    // Maps a distance along the baseline and down from it to device coordinates through
    // font.Offset. This applies the font's escapement to boxes and glyph origins alike.
    const auto at = [&](int64_t along, int64_t down) {
      const fonts::Point p = font.Offset(along, down);
      return std::pair{double(t.ref.x) + p.x, double(t.ref.y) + p.y};
    };
    const auto quad = [&](int64_t a0, int64_t d0, int64_t a1, int64_t d1) {
      cairo_new_path(cr_);
      for (const auto& [a, d] : {std::pair{a0, d0}, {a1, d0}, {a1, d1}, {a0, d1}}) {
        const auto [px, py] = at(a, d);
        cairo_line_to(cr_, px, py);
      }
      cairo_close_path(cr_);
      cairo_fill(cr_);
    };
    // The background box runs from the ascent above the baseline to the descent below it, across
    // the whole placed width. It is drawn only in OPAQUE mode and for a positive width.
    if (dc.Current().bkMode == win::OPAQUE && t.width > 0) {
      SetColour(cr_, dc.Current().bkColor);
      quad(0, -tm.tmAscent, t.width, tm.tmDescent);
    }
    SetColour(cr_, dc.Current().textColor);
    std::vector<cairo_glyph_t> glyphs;
    int64_t along = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const uint8_t c = uint8_t(text[i]);
      // With dx, the advances are those PlaceText worked out from it; otherwise they are the
      // font's width for each byte. The text is taken one byte per character.
      const int advance = dx ? t.advances[i] : font.CharWidth(c);
      // The test font has no glyphs: each non-space character becomes a filled box from the ascent
      // down to the baseline, as wide as its advance.
      if (font.IsTestFont()) {
        if (c != ' ') quad(along, -tm.tmAscent, along + advance, 0);  // the test font's box
      } else {
        const auto [gx, gy] = at(along, 0);
        glyphs.push_back({font.GlyphIndex(c), gx, gy});
      }
      along += advance;
    }
    if (!glyphs.empty()) {
      cairo_set_font_face(cr_, FaceOf(t.font));
      cairo_matrix_t m;
      // The font matrix sizes glyphs to the em in device pixels and rotates them by the
      // escapement, given in tenths of a degree. The angle is negated because Cairo's y axis
      // points down, so 900 gives -π/2 and the text runs upward.
      cairo_matrix_init_scale(&m, font.Em(), font.Em());
      cairo_matrix_rotate(&m, -font.LogFont().lfEscapement * M_PI / 1800.0);
      cairo_set_font_matrix(cr_, &m);
      cairo_show_glyphs(cr_, glyphs.data(), int(glyphs.size()));
    }
    // Underline and strike-out span the whole placed width, at the font's offsets from the
    // baseline.
    if (font.LogFont().lfUnderline) quad(0, font.UnderlineTop(), t.width, font.UnderlineTop() + font.UnderlineSize());
    if (font.LogFont().lfStrikeOut) quad(0, font.StrikeOutTop(), t.width, font.StrikeOutTop() + font.StrikeOutSize());
  }
  // Decodes the DIB into 32-bit rows, copies them into an RGB24 surface, and maps the source
  // rectangle onto the destination with scaling. It returns without drawing when the header does
  // not parse, the rows do not decode, or the source is empty; the empty check also keeps the
  // scale below from dividing by zero.
  void Dib(const Dc& dc, const RECT& dst, const RECT& src, std::span<const uint8_t> info,
           std::span<const uint8_t> bits, win::UINT usage, win::DWORD rop) override {
    const auto format = win::ParseDibInfo(info, usage, dc.Current().palette.get());
    if (!format) return;
    const auto picture = win::DecodeDibRows(*format, bits, format->height);
    if (!picture || src.right == src.left || src.bottom == src.top) return;
    Scope scope(*this, dc);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture->Width(), picture->Height());
    // Cairo needs a flush before its pixels are written directly and mark_dirty after.
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int32_t row = 0; row < picture->Height(); ++row)
      std::memcpy(data + size_t(row) * size_t(stride), picture->Row(row), size_t(picture->Width()) * 4);
    cairo_surface_mark_dirty(image);
    // The decoded picture is used top row first. For a bottom-up DIB 100 rows high, a source
    // rectangle ending at y 30 starts at picture row 70.
    const int srcTop = format->topDown ? src.top : format->height - src.bottom;
    const POINT a = dc.ToDevice(POINT{dst.left, dst.top}), b = dc.ToDevice(POINT{dst.right, dst.bottom});
    // The clip rectangle is normalised with min and abs, so a mirrored destination still clips to
    // its own area while the negative scale below flips the image.
    cairo_rectangle(cr_, std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
    cairo_clip(cr_);
    cairo_translate(cr_, a.x, a.y);
    // A 100-pixel source drawn into 200 device pixels gives an x scale of 2.
    cairo_scale(cr_, double(b.x - a.x) / (src.right - src.left), double(b.y - a.y) / (src.bottom - src.top));
    cairo_set_source_surface(cr_, image, -src.left, -srcTop);
    // Nearest filtering keeps scaled pixels as hard-edged blocks.
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    // SRCCOPY and any other code not listed paint over the page.
    switch (rop) {
      case win::SRCAND: cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY); break;
      case win::SRCPAINT: cairo_set_operator(cr_, CAIRO_OPERATOR_LIGHTEN); break;
      case win::SRCINVERT: cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE); break;
      default: break;
    }
    cairo_paint(cr_);
    cairo_surface_destroy(image);
  }

 private:
  // Each call draws inside the DC's clip region, and leaves Cairo's state.
  class Scope {
   public:
    // Saves the Cairo state, then narrows the clip to the union of the DC's clip spans, taken as
    // device pixels. A DC without a clip draws unclipped. The destructor's restore undoes whatever
    // the call set.
    Scope(CairoPainter& p, const Dc& dc) : cr_(p.cr_) {
      cairo_save(cr_);
      if (const auto& clip = dc.Current().clip) {
        for (const win::Region::Band& band : clip->Bands())
          for (const win::Region::Span& s : band.spans)
            cairo_rectangle(cr_, s.left, band.top, double(s.right) - s.left, double(band.bottom) - band.top);
        cairo_clip(cr_);
      }
    }
    ~Scope() { cairo_restore(cr_); }

   private:
    cairo_t* cr_;
  };

  // Returns false for PS_NULL. The pen width is mapped along x and kept at least one device pixel,
  // so width 0 draws 1 pixel wide.
  bool Pen(const Dc& dc) {
    const win::Pen& pen = dc.Current().pen;
    if (pen.style == win::PS_NULL) return false;
    const POINT o = dc.ToDevice(POINT{0, 0}), w = dc.ToDevice(POINT{pen.width, 0});
    const int width = std::max(1, std::abs(w.x - o.x));
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    // The dash lengths are in device pixels: at 600 dpi a dash of 18 is 0.03 inch. Patterns apply
    // only to one-pixel pens; wider pens and other styles draw solid.
    static const double dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6}, dashDotDot[] = {9, 3, 3, 3, 3, 3};
    if (width == 1) {
      switch (pen.style) {
        case win::PS_DASH: cairo_set_dash(cr_, dash, 2, 0); break;
        case win::PS_DOT: cairo_set_dash(cr_, dot, 2, 0); break;
        case win::PS_DASHDOT: cairo_set_dash(cr_, dashDot, 4, 0); break;
        case win::PS_DASHDOTDOT: cairo_set_dash(cr_, dashDotDot, 6, 0); break;
        default: break;
      }
    }
    SetColour(cr_, pen.color);
    return true;
  }
  // A hatched brush becomes an 8-pixel repeating pattern of its lines.
  bool Brush(const Dc& dc, const win::Brush& brush) {
    // A null brush returns false. Any style other than hatched sets its colour. A hatch becomes an
    // 8x8 tile, repeated every 8 units of the user space in effect when it is set: lines one pixel
    // wide, over the background colour in OPAQUE mode and over transparency otherwise.
    if (brush.style == win::BS_NULL) return false;
    if (brush.style != win::BS_HATCHED) {
      SetColour(cr_, brush.color);
      return true;
    }
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* t = cairo_create(tile);
    if (dc.Current().bkMode == win::OPAQUE) {
      SetColour(t, dc.Current().bkColor);
      cairo_paint(t);
    }
    SetColour(t, brush.color);
    // HS_DIAGCROSS sets both (i, i) and (7 - i, i), which draws an X in each tile.
    const int h = brush.hatch;
    for (int i = 0; i < 8; ++i) {
      if (h == win::HS_HORIZONTAL || h == win::HS_CROSS) cairo_rectangle(t, i, 4, 1, 1);
      if (h == win::HS_VERTICAL || h == win::HS_CROSS) cairo_rectangle(t, 4, i, 1, 1);
      if (h == win::HS_FDIAGONAL || h == win::HS_DIAGCROSS) cairo_rectangle(t, i, i, 1, 1);
      if (h == win::HS_BDIAGONAL || h == win::HS_DIAGCROSS) cairo_rectangle(t, 7 - i, i, 1, 1);
    }
    // One fill paints all the 1x1 rectangles gathered in the loop.
    cairo_fill(t);
    cairo_destroy(t);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr_, pattern);
    // The source keeps its own reference to the pattern and the pattern to the tile, so both can
    // be released here.
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(tile);
    return true;
  }

  cairo_t* cr_;
};

// Writes every page into path + ".part". Finish renames that file onto path only when each write
// succeeded, and with a queue hands the PDF to lp and then deletes it. The surface is created by
// the first Page, at that page's size, or by Finish when there are no pages. The destructor
// aborts, so an unfinished job leaves no part file.
class PdfSink final : public PageSink {
 public:
  PdfSink(std::string path, std::string queue, int copies, std::string media)
      : path_(std::move(path)), temp_(path_ + ".part"), queue_(std::move(queue)), copies_(copies),
        media_(std::move(media)) {}
  ~PdfSink() override { Abort(); }

  bool Page(const std::vector<uint8_t>& metafile, const win::DeviceCaps& caps) override {
    // Converts device pixels to points: at 600 dpi the scale is 0.12, so a 4961-pixel A4 sheet is
    // 595.32 pt wide.
    const double scale = 72.0 / caps.dpiX;
    // Uses the physical sheet when the caps give one, else the printable area.
    const int width = caps.physicalWidth ? caps.physicalWidth : caps.width;
    const int height = caps.physicalHeight ? caps.physicalHeight : caps.height;
    if (!surface_)
      surface_ = CreateSurface(width * scale, height * scale);
    else
      cairo_pdf_surface_set_size(surface_, width * scale, height * scale);
    // Draws nothing and fails when the part file did not open, a write has already failed, or the
    // surface is in error.
    if (!file_ || writeFailed_ || cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return false;
    cairo_t* cr = cairo_create(surface_);
    // x and y are scaled from their own dpi. The translation comes after the scale, so it is in
    // device pixels: at 600 dpi the printable area's origin lands 94 pixels, 4 mm, into the sheet.
    cairo_scale(cr, scale, 72.0 / caps.dpiY);
    cairo_translate(cr, caps.offsetX, caps.offsetY);
    // The DC's drawing reaches the CairoPainter set next; the 1x1 bitmap is not read here.
    Dc dc(win::Bitmap::Create(1, 1, 32), caps);
    dc.SetOutput(std::make_unique<CairoPainter>(cr));
    win::wmf::PlayMetaFile(dc, metafile);
    cairo_show_page(cr);
    // A page counts only when the context reports no error and no write failed while it was drawn.
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS && !writeFailed_;
    cairo_destroy(cr);
    return ok;
  }
  bool Finish() override {
    // A job without pages still yields a one-page PDF of 595 x 842 pt.
    if (!surface_) surface_ = CreateSurface(595, 842);
    cairo_surface_finish(surface_);
    bool ok = cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    // CloseFile is evaluated first, so the part file is closed even when Cairo has already failed.
    ok = CloseFile() && ok;
    std::error_code error;
    if (!ok) {
      std::filesystem::remove(temp_, error);
      return false;
    }
    // The new file keeps who may read and write the one it replaces.
    const std::filesystem::file_status old = std::filesystem::status(path_, error);
    if (!error && std::filesystem::exists(old)) std::filesystem::permissions(temp_, old.permissions(), error);
    error.clear();
    std::filesystem::rename(temp_, path_, error);
    if (error) return false;
    // Without a queue the PDF stays at path.
    if (queue_.empty()) return true;
    // Succeeds only when lp starts and exits 0. The PDF at path is removed in either case, so with
    // a queue no copy remains.
    std::string command = "lp -d " + queue_ + " -n " + std::to_string(copies_);
    if (!media_.empty()) command += " -o media=" + media_;
    const int pid = platform::SpawnProgram(command + " \"" + path_ + "\"");
    const bool sent = pid > 0 && platform::WaitForProcess(pid) == 0;
    std::filesystem::remove(path_, error);
    return sent;
  }
  // Does nothing when there is no surface, that is before the first page or after Finish.
  // Otherwise it ends the surface so Cairo stops writing, closes the part file and deletes it;
  // path is left untouched.
  void Abort() override {
    if (!surface_) return;
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    CloseFile();
    std::error_code ignored;
    std::filesystem::remove(temp_, ignored);
  }

 private:
  // The PDF goes into the part file through our own writer, so that a
  // write the disk refuses (full, or over the file size limit) is seen
  // whatever Cairo makes of it, and the file is never taken as whole.
  cairo_surface_t* CreateSurface(double width, double height) {
    // Opening truncates any old part file. If fopen fails, file_ stays null, Write then fails
    // every chunk, and Page returns false.
    file_ = std::fopen(temp_.c_str(), "wb");
    writeFailed_ = false;
    return cairo_pdf_surface_create_for_stream(&PdfSink::Write, this, width, height);
  }
  // Cairo's stream callback, with this sink as the closure. A short or refused write sets
  // writeFailed_, which stays set until the next CreateSurface.
  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<PdfSink*>(closure);
    if (!sink->file_ || std::fwrite(data, 1, length, sink->file_) != length) {
      sink->writeFailed_ = true;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
  }
  // Closes the part file; true when every byte reached it.
  bool CloseFile() {
    // Success needs an open file, no failed write, a successful flush and no stream error; a
    // failing fclose also counts as failure.
    bool ok = file_ && !writeFailed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    if (file_ && std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    return ok;
  }

  std::string path_, temp_, queue_;
  int copies_;
  std::string media_;
  cairo_surface_t* surface_ = nullptr;
  FILE* file_ = nullptr;
  bool writeFailed_ = false;
};

// Each page is drawn onto a white 32-bit bitmap the size of the sheet and written as base-N.png,
// numbered from 1. Finish forgets the list so the files stay. Abort, which the destructor also
// calls, deletes every file written so far.
class PngSink final : public PageSink {
 public:
  explicit PngSink(std::string base) : base_(std::move(base)) {}
  ~PngSink() override { Abort(); }
  bool Page(const std::vector<uint8_t>& metafile, const win::DeviceCaps& caps) override {
    const int width = caps.physicalWidth ? caps.physicalWidth : caps.width;
    const int height = caps.physicalHeight ? caps.physicalHeight : caps.height;
    auto page = win::Bitmap::Create(width, height, 32);
    if (!page) return false;
    page->Fill(win::kWhite);
    Dc dc(page, caps);
    // Moves the logical origin to the printable area's corner, as the PDF sink's translation does.
    dc.SetViewportOrgEx(caps.offsetX, caps.offsetY);
    win::wmf::PlayMetaFile(dc, metafile);
    // With base "seite", the first page is "seite-1.png".
    const std::string name = base_ + "-" + std::to_string(written_.size() + 1) + ".png";
    // Only files that were written are recorded, so only those are deleted on Abort.
    if (!win::WritePng(*page, name)) return false;
    written_.push_back(name);
    return true;
  }
  bool Finish() override {
    written_.clear();
    return true;
  }
  void Abort() override {
    std::error_code ignored;
    for (const std::string& name : written_) std::filesystem::remove(name, ignored);
    written_.clear();
  }

 private:
  std::string base_;
  std::vector<std::string> written_;
};

// Ignores every call except text. Each text call appends its string and the top-left corner of its
// first cell, in the order the metafile plays.
class TextCollector final : public win::DcOutput {
 public:
  explicit TextCollector(std::vector<PageText>& texts) : texts_(texts) {}
  void LineTo(const Dc&, POINT, POINT) override {}
  void Poly(const Dc&, bool, std::span<const POINT>) override {}
  void Box(const Dc&, uint16_t, const RECT&, int, int) override {}
  void SetPixel(const Dc&, int, int, win::COLORREF) override {}
  void FillRegion(const Dc&, uint16_t, const win::Region&, const win::Brush*, int, int) override {}
  void PatBlt(const Dc&, int, int, int, int, win::DWORD) override {}
  void Text(const Dc& dc, int x, int y, win::UINT, const RECT*, std::string_view text, const int* dx) override {
    const Dc::TextPlacement t = dc.PlaceText(x, y, text, dx);
    // The point one ascent above the reference point, at the start of the text. For unrotated text
    // placed by its top-left, this is the point given to TextOut, as the (10, 20) in the tests
    // shows.
    const fonts::Point top = t.font->Offset(0, -t.font->Metrics().tmAscent);
    texts_.push_back({POINT{t.ref.x + top.x, t.ref.y + top.y}, std::string(text)});
  }
  void Dib(const Dc&, const RECT&, const RECT&, std::span<const uint8_t>, std::span<const uint8_t>, win::UINT,
           win::DWORD) override {}

 private:
  std::vector<PageText>& texts_;
};

}  // namespace

// An empty queue keeps the PDF at path.
std::unique_ptr<PageSink> CreatePdfSink(const std::string& path, std::string queue, int copies, std::string media) {
  return std::make_unique<PdfSink>(path, std::move(queue), copies, std::move(media));
}

std::unique_ptr<PageSink> CreatePngSink(const std::string& path) { return std::make_unique<PngSink>(path); }

// Plays one page's metafile on a throwaway DC with the page's caps and returns its texts in
// drawing order; nothing is rendered.
std::vector<PageText> PageTexts(const std::vector<uint8_t>& metafile, const win::DeviceCaps& caps) {
  std::vector<PageText> texts;
  Dc dc(win::Bitmap::Create(1, 1, 32), caps);
  dc.SetOutput(std::make_unique<TextCollector>(texts));
  win::wmf::PlayMetaFile(dc, metafile);
  return texts;
}

}  // namespace platform::print
