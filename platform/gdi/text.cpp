// Text on a device context: the selected font, text alignment, metrics and
// extents in logical units, TextOut, ExtTextOut and DrawText.
//
// Every call realises the selected LOGFONT for the device (fonts are cached
// by the fonts module, so this is a look-up), works in device pixels and
// converts its answers back to logical units. Glyphs and underline or
// strike-out bands are coverage masks; PaintMask is the only code that puts
// text pixels on the surface, and it touches only visible pixels (within the
// rectangle it is given, when it is given one); a solid mask it fills as the
// rectangle it covers, which sets the same pixels.
//
// DrawTextChange answers where two texts drawn alike differ in pixels. It
// lists what DrawText paints for each (opaque cells, glyphs, bands, prefix
// underlines) where it lies and leaves out what both paint at the same place
// with the same mask; a pixel outside the rest is covered by the same items
// in the same order in both, so it keeps its value. A plain line of an
// upright font without bands or opaque cells is compared glyph by glyph
// without laying it out, to the same box; DrawText paints such a line the
// same way, each glyph the font's whole mask at its pen position, which are
// the pixels of the layout's one run.
//
// DrawTextOnFill is a fill and DrawText over it. Such a plain line on a
// colour surface, whose glyphs each show only within their advance, is put
// together instead from glyph cells: a glyph's cell is made once by
// painting its mask with PaintMask onto a surface of the fill colour (so
// its pixels are those the fill and the glyph give on the window) and then
// copied; the cells never overlap, and the fill goes only where no cell lies.
// The cells of a font, text colour, fill, height and baseline make one set;
// the sets are dropped as a whole when there are too many.
//
// DrawTextChangeOnFill is DrawTextChange and DrawTextOnFill within its box
// in one pass: a plain line's font is realised and the origins of both
// texts found once, for the box and for the cells.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/fonts/drawtext.h"
#include "platform/fonts/fontmatch.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/wmf/records.h"

namespace win {

namespace fonts = platform::fonts;

static_assert(BlendPixel(0xFF0000FFu, 0xFFFFFFFFu, 128) == 0xFF7F7FFFu);
static_assert(BlendPixel(0xFF102030u, 0xFFF0E0D0u, 255) == 0xFF102030u);
static_assert(BlendPixel(0xFF102030u, 0xFFF0E0D0u, 0) == 0xFFF0E0D0u);

LOGFONT SystemFont() {
  LOGFONT lf;
  lf.lfHeight = 16;
  lf.lfWeight = FW_BOLD;
  SetFaceName(lf, "System");
  return lf;
}

LOGFONT Dc::SelectFont(const LOGFONT& font) {
  if (out_) out_->FontSelected(font);
  LOGFONT old = s_.font;
  s_.font = font;
  return old;
}

const std::shared_ptr<const fonts::Font>& Dc::DeviceFont() const {
  const bool test = fonts::TestFontOn();
  if (realised_ && realisedTest_ == test && realisedWindowExt_ == s_.windowExt &&
      realisedViewportExt_ == s_.viewportExt && std::memcmp(&realisedFor_, &s_.font, sizeof s_.font) == 0)
    return realised_;
  LOGFONT lf = s_.font;
  // A size that was asked for stays at least one pixel.
  const auto scale = [](int32_t v, int32_t scaled) { return v != 0 && scaled == 0 ? (v < 0 ? -1 : 1) : scaled; };
  lf.lfHeight = scale(lf.lfHeight, DeviceLengthY(lf.lfHeight));
  lf.lfWidth = scale(lf.lfWidth, std::abs(DeviceLengthX(lf.lfWidth)));
  realised_ = fonts::Font::Create(lf);
  realisedFor_ = s_.font;
  realisedWindowExt_ = s_.windowExt;
  realisedViewportExt_ = s_.viewportExt;
  realisedTest_ = test;
  return realised_;
}

UINT Dc::SetTextAlign(UINT align) {
  const UINT old = s_.textAlign;
  s_.textAlign = align & TA_MASK;
  if (out_) out_->State(wmf::kSetTextAlign, {int32_t(s_.textAlign)});
  return old;
}

bool Dc::GetTextMetrics(TEXTMETRIC* metrics) const {
  if (!metrics) return false;
  const auto font = DeviceFont();
  TEXTMETRIC tm = font->Metrics();
  const auto y = [&](int32_t& v) { v = std::abs(LogicalLengthY(v)); };
  const auto x = [&](int32_t& v) { v = std::abs(LogicalLengthX(v)); };
  y(tm.tmHeight), y(tm.tmAscent), y(tm.tmDescent), y(tm.tmInternalLeading), y(tm.tmExternalLeading);
  x(tm.tmAveCharWidth), x(tm.tmMaxCharWidth), x(tm.tmOverhang);
  *metrics = tm;
  return true;
}

std::string Dc::GetTextFace() const { return DeviceFont()->FaceName(); }

std::vector<std::string> FontFaces(const Dc*) { return fonts::FaceNames(); }

bool Dc::GetTextExtentPoint32(std::string_view text, SIZE* size) const {
  if (!size) return false;
  const auto font = DeviceFont();
  const fonts::Point extent = font->TextExtent(text);
  *size = SIZE{std::abs(LogicalLengthX(extent.x)), std::abs(LogicalLengthY(extent.y))};
  return true;
}

void Dc::PaintMask(const fonts::CoverageMask& mask, POINT anchor, const RECT* bound) {
  if (mask.Empty()) return;
  Bitmap& surface = Surface();
  const int64_t x0 = int64_t(anchor.x) + mask.left, y0 = int64_t(anchor.y) + mask.top;
  const int64_t x1 = x0 + mask.width, y1 = y0 + mask.height;
  RECT area{Clamp32(x0), Clamp32(y0), Clamp32(x1), Clamp32(y1)};
  if (bound) area = Intersection(area, *bound);
  const uint32_t ink = ToPixel(s_.textColor);
  if (mask.solid && mask.rows.size() == size_t(mask.height)) {
    const fonts::CoverageMask::RowExtent& box = mask.rows.front();
    const RECT columns{Clamp32(x0 + box.first), area.top, Clamp32(x0 + box.last), area.bottom};
    PaintRect(Intersection(columns, area), Ink::Solid(ink), R2_COPYPEN);
    return;
  }
  const uint32_t monoInk = surface.Fit(ink);
  const bool mono = surface.Mono();
  const bool summarised = mask.rows.size() == size_t(mask.height);
  const fonts::CoverageMask::RowExtent whole{0, mask.width, false};
  const size_t stride = size_t(surface.Width()), maskWidth = size_t(mask.width);
  ForVisiblePieces(area, [&](const RECT& piece) {
    // The piece in the mask's columns and rows (it lies inside the mask).
    const int32_t pieceLeft = int32_t(piece.left - x0), pieceRight = int32_t(piece.right - x0);
    const int32_t firstRow = int32_t(piece.top - y0), lastRow = int32_t(piece.bottom - y0);
    const uint8_t* alpha = mask.alpha.data() + size_t(firstRow) * maskWidth;
    uint32_t* pixels = surface.Row(piece.top) + piece.left;
    for (int32_t j = firstRow; j < lastRow; ++j, alpha += maskWidth, pixels += stride) {
      // The row's covered columns: all of them when the mask does not say.
      const fonts::CoverageMask::RowExtent& extent = summarised ? mask.rows[size_t(j)] : whole;
      const int32_t left = std::max(pieceLeft, extent.first), right = std::min(pieceRight, extent.last);
      if (left >= right) continue;
      // The mask's coverage and the surface's pixels of the span, side by side.
      const uint8_t* a = alpha + left;
      uint32_t* d = pixels + (left - pieceLeft);
      const size_t n = size_t(right - left);
      if (extent.full) {
        FillPixels(d, n, mono ? monoInk : ink);
        continue;
      }
      if (!mono) {
        BlendPixels(d, a, n, ink);
        continue;
      }
      for (size_t i = 0; i < n; ++i)
        if (a[i] >= 128) d[i] = monoInk;
    }
  });
}

int64_t Dc::Advance(const fonts::Font& font, std::string_view text, const int* dx) {
  if (!dx) return font.TextWidth(text);
  int64_t advance = 0;
  for (size_t i = 0; i < text.size(); ++i) advance += dx[i];
  return advance;
}

std::array<POINT, 4> Dc::TextCell(const fonts::Font& font, POINT ref, int64_t advance) {
  // The cell's corners, turned with the text: from the top of the ascent
  // to the bottom of the descent along the whole advance.
  const TEXTMETRIC& tm = font.Metrics();
  const auto corner = [&](int64_t along, int64_t down) {
    const fonts::Point p = font.Offset(along, down);
    return POINT{Clamp32(int64_t(ref.x) + p.x), Clamp32(int64_t(ref.y) + p.y)};
  };
  const int64_t length = std::min<int64_t>(advance, INT32_MAX);
  return {corner(0, -tm.tmAscent), corner(length, -tm.tmAscent), corner(length, tm.tmDescent), corner(0, tm.tmDescent)};
}

namespace {

// Where a mask anchored at (x, y) lies.
RECT MaskPlace(const fonts::CoverageMask& mask, int64_t x, int64_t y) {
  const int64_t left = x + mask.left, top = y + mask.top;
  return RECT{Clamp32(left), Clamp32(top), Clamp32(left + mask.width), Clamp32(top + mask.height)};
}

// Whether a mask anchored at (x, y) reaches into box: a glyph that does not
// is passed over.
bool MaskMeets(const fonts::CoverageMask& mask, int64_t x, int64_t y, const RECT& box) {
  const int64_t left = x + mask.left, top = y + mask.top;
  return left < box.right && top < box.bottom && left + mask.width > box.left && top + mask.height > box.top;
}

}  // namespace

void Dc::PaintText(const fonts::Font& font, POINT ref, std::string_view text, const int* dx, const RECT* bound) {
  // Where pixels can show, from the reference point: a huge font renders no
  // more of its glyphs than that.
  const RECT box = VisibleBox(bound);
  if (box.left >= box.right) return;
  const fonts::Rect window{Clamp32(int64_t(box.left) - ref.x), Clamp32(int64_t(box.top) - ref.y),
                           Clamp32(int64_t(box.right) - ref.x), Clamp32(int64_t(box.bottom) - ref.y)};
  const fonts::TextRun run = font.Layout(text, dx, &window);
  const int64_t advance = s_.bkMode == OPAQUE ? Advance(font, text, dx) : 0;
  if (advance > 0) {
    const std::array<POINT, 4> cell = TextCell(font, ref, advance);
    const Ink back = Ink::Solid(ToPixel(s_.bkColor));
    Region area = PolygonRegion(cell, ALTERNATE);
    if (bound) area.Combine(area, Region(*bound), RGN_AND);
    PaintRegion(area, back, R2_COPYPEN);
  }
  for (const fonts::PlacedMask& glyph : run.glyphs) {
    if (!MaskMeets(*glyph.mask, int64_t(ref.x) + glyph.anchor.x, int64_t(ref.y) + glyph.anchor.y, box)) continue;
    PaintMask(*glyph.mask, POINT{Clamp32(int64_t(ref.x) + glyph.anchor.x), Clamp32(int64_t(ref.y) + glyph.anchor.y)},
              bound);
  }
  for (const fonts::CoverageMask& line : run.lines) PaintMask(line, ref, bound);
}

bool Dc::TextOut(int x, int y, std::string_view text) { return ExtTextOut(x, y, 0, nullptr, text, nullptr); }

Dc::TextPlacement Dc::PlaceText(int x, int y, std::string_view text, const int* dx) const {
  TextPlacement t;
  t.font = DeviceFont();
  const TEXTMETRIC& tm = t.font->Metrics();
  const bool updateCp = (s_.textAlign & TA_UPDATECP) != 0;
  const POINT start = updateCp ? s_.pos : POINT{x, y};

  // Spacing: the logical positions of the characters, converted as a whole
  // so that rounding does not add up along the text.
  if (dx) {
    t.advances.resize(text.size());
    int64_t sum = 0;
    int32_t previous = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      sum += dx[i];
      const int32_t at = DeviceLengthX(sum);
      t.advances[i] = at - previous;
      previous = at;
    }
    for (const int d : t.advances) t.width += d;
  } else {
    t.width = t.font->TextWidth(text);
  }

  int64_t along = 0, down = 0;
  switch (s_.textAlign & TA_CENTER) {
    case TA_RIGHT: along = -t.width; break;
    case TA_CENTER: along = -t.width / 2; break;
    default: break;
  }
  switch (s_.textAlign & TA_BASELINE) {
    case TA_BASELINE: break;
    case TA_BOTTOM: down = -tm.tmDescent; break;
    default: down = tm.tmAscent; break;
  }
  t.origin = ToDevice(start);
  const fonts::Point shift = t.font->Offset(along, down);
  t.ref = POINT{Clamp32(int64_t(t.origin.x) + shift.x), Clamp32(int64_t(t.origin.y) + shift.y)};
  return t;
}

bool Dc::ExtTextOut(int x, int y, UINT options, const RECT* rect, std::string_view text, const int* dx) {
  if (out_) {
    out_->Text(*this, x, y, options, rect, text, dx);
    // Only the current position still needs the placement below.
    if (!(s_.textAlign & TA_UPDATECP)) return true;
  }
  const bool updateCp = (s_.textAlign & TA_UPDATECP) != 0;
  const TextPlacement t = PlaceText(x, y, text, dx);

  std::optional<RECT> box;
  if (rect) box = ToDevice(*rect);
  if (box && (options & ETO_OPAQUE) && !out_) {
    const Ink back = Ink::Solid(ToPixel(s_.bkColor));
    PaintRect(*box, back, R2_COPYPEN);
  }
  const RECT* bound = box && (options & ETO_CLIPPED) ? &*box : nullptr;
  if (!text.empty() && !out_) PaintText(*t.font, t.ref, text, dx ? t.advances.data() : nullptr, bound);

  if (updateCp) {
    // Left-aligned text leaves the position after it, right-aligned text
    // before it; centred text leaves it where it was.
    const UINT h = s_.textAlign & TA_CENTER;
    if (h != TA_CENTER) {
      const fonts::Point step = t.font->Offset(h == TA_RIGHT ? -t.width : t.width, 0);
      POINT p{Clamp32(int64_t(t.origin.x) + step.x), Clamp32(int64_t(t.origin.y) + step.y)};
      DPtoLP(std::span<POINT>(&p, 1));
      s_.pos = p;
    }
  }
  return true;
}


bool Dc::PaintsPlainGlyphs(const fonts::Font& font) const {
  const LOGFONT& lf = font.LogFont();
  return s_.bkMode != OPAQUE && !lf.lfUnderline && !lf.lfStrikeOut && lf.lfEscapement % 3600 == 0 &&
         int64_t(font.Em()) * font.Em() * 4 <= fonts::kMaxWholeMask;
}

int Dc::DrawPlainLine(const fonts::Font& font, std::string_view text, const RECT& box, UINT format) {
  fonts::Point origin;
  if (!glyphByGlyphLines || out_ || text.empty() || !PaintsPlainGlyphs(font) ||
      !fonts::PlainLineOrigin(font, text, fonts::Rect{box.left, box.top, box.right, box.bottom}, format, &origin))
    return -1;
  const RECT* bound = (format & DT_NOCLIP) ? nullptr : &box;
  const TEXTMETRIC& tm = font.Metrics();
  const RECT visible = VisibleBox(bound);
  const int64_t baseline = int64_t(origin.y) + tm.tmAscent;
  int64_t pen = origin.x;
  for (const char ch : text) {
    const auto c = uint8_t(ch);
    const fonts::CoverageMask& mask = font.Glyph(c);
    if (!mask.Empty() && visible.left < visible.right && MaskMeets(mask, pen, baseline, visible))
      PaintMask(mask, POINT{Clamp32(pen), Clamp32(baseline)}, bound);
    pen += font.CharWidth(c);
  }
  // One line, as high as the layout makes it.
  const int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  return origin.y + lineHeight - box.top;
}

namespace {

// The glyphs of a font painted over a fill in one text colour, each as many
// pixels as its cell holds (its advance wide, height high, the baseline at
// a given row), row by row; a cell is made when first asked for by painting
// the glyph's mask onto a surface of the fill colour, the way DrawText
// paints it on the window.
struct GlyphCellKey {
  const fonts::Font* font;
  uint32_t ink, fill;
  int32_t height, baseline;
  bool operator==(const GlyphCellKey&) const = default;
};
struct GlyphCellHash {
  size_t operator()(const GlyphCellKey& k) const {
    uint64_t h = reinterpret_cast<uintptr_t>(k.font);
    for (const uint64_t v : {uint64_t(k.ink), uint64_t(k.fill), uint64_t(uint32_t(k.height)), uint64_t(uint32_t(k.baseline))})
      h = (h ^ v) * 0x100000001B3ull;
    return size_t(h ^ (h >> 29));
  }
};
struct GlyphCellSet {
  std::shared_ptr<const fonts::Font> font;  // keeps the key's font from being reused
  std::array<std::shared_ptr<const Bitmap>, 256> cells;
  // Whether a character's mask lies within its advance: 0 not known yet, 1 yes, 2 no.
  std::array<uint8_t, 256> fits;
};
constexpr size_t kMaxGlyphCellSets = 16;
// The sets made so far, dropped as a whole when they grow past a bound, and
// the one asked for last (lines in a row mostly ask for the same set).
class GlyphCellSets {
 public:
  GlyphCellSet& Find(const GlyphCellKey& key, const std::shared_ptr<const fonts::Font>& realised) {
    if (last_ && lastKey_ == key) return *last_;
    auto found = sets_.find(key);
    if (found == sets_.end()) {
      if (sets_.size() >= kMaxGlyphCellSets) sets_.clear();
      found = sets_.emplace(key, GlyphCellSet{realised, {}, {}}).first;
    }
    lastKey_ = key;
    last_ = &found->second;
    return *last_;
  }
  static GlyphCellSets& OfThread() {
    thread_local GlyphCellSets sets;
    return sets;
  }

 private:
  std::unordered_map<GlyphCellKey, GlyphCellSet, GlyphCellHash> sets_;
  GlyphCellKey lastKey_{};
  GlyphCellSet* last_ = nullptr;  // an element of sets_ (whose elements never move)
};
// The longest line put together from cells.
constexpr size_t kMaxCellLine = 512;

}  // namespace

bool Dc::PaintsGlyphCells(UINT format) const {
  return glyphCells && !out_ && !(format & (DT_CALCRECT | DT_NOCLIP)) && !Surface().Mono();
}

int Dc::DrawTextOnFill(std::string_view text, RECT* rect, UINT format, COLORREF fill, const RECT* within) {
  if (!rect) return 0;
  if (PaintsGlyphCells(format)) {
    const auto& font = DeviceFont();
    const RECT limit = within ? ToDevice(*within) : RECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    if (const int height = PaintGlyphCells(font, text, ToDevice(*rect), format, ToPixel(fill), limit); height >= 0)
      return std::abs(LogicalLengthY(height));
  }
  if (within) {
    SaveDC();
    IntersectClipRect(within->left, within->top, within->right, within->bottom);
  }
  FillRect(*rect, CreateSolidBrush(fill));
  const int height = DrawText(text, rect, format);
  if (within) RestoreDC(-1);
  return height;
}

int Dc::PaintGlyphCells(const std::shared_ptr<const fonts::Font>& realised, std::string_view text, const RECT& box,
                        UINT format, uint32_t fill, const RECT& limit, const fonts::Point* knownOrigin) {
  const fonts::Font& font = *realised;
  fonts::Point origin;
  if (!glyphByGlyphLines || text.empty() || text.size() > kMaxCellLine || box.left >= box.right ||
      box.top >= box.bottom || !PaintsPlainGlyphs(font))
    return -1;
  if (knownOrigin)
    origin = *knownOrigin;
  else if (!fonts::PlainLineOrigin(font, text, fonts::Rect{box.left, box.top, box.right, box.bottom}, format, &origin))
    return -1;
  const TEXTMETRIC& tm = font.Metrics();
  const int64_t baseline = int64_t(origin.y) + tm.tmAscent;
  Bitmap& surface = Surface();
  const int32_t height = box.bottom - box.top;
  const GlyphCellKey key{&font, ToPixel(s_.textColor), surface.Fit(fill), height, Clamp32(baseline - box.top)};
  GlyphCellSet& set = GlyphCellSets::OfThread().Find(key, realised);
  // The pen before each glyph; every glyph's visible columns lie within its
  // advance, so the cells never overlap and each pixel of the rectangle is
  // the fill or one cell's.
  std::array<int64_t, kMaxCellLine + 1> pens;
  int64_t pen = origin.x;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = uint8_t(text[i]);
    const int advance = font.CharWidth(c);
    if (advance < 0) return -1;
    if (set.fits[c] == 0) {
      const fonts::CoverageMask& mask = font.Glyph(c);
      set.fits[c] = mask.Empty() || (mask.left >= 0 && int64_t(mask.left) + mask.width <= advance) ? 1 : 2;
    }
    if (set.fits[c] == 2) {
      // A glyph reaching past its advance may still show only within it.
      const fonts::CoverageMask& mask = font.Glyph(c);
      const int64_t left = std::max<int64_t>(pen + mask.left, box.left);
      const int64_t right = std::min<int64_t>(pen + mask.left + mask.width, box.right);
      if (left < right && (left < pen || right > pen + advance)) return -1;
    }
    pens[i] = pen;
    pen += advance;
  }
  pens[text.size()] = pen;
  const int32_t textLeft = Clamp32(std::clamp<int64_t>(origin.x, box.left, box.right));
  const int32_t textRight = Clamp32(std::clamp<int64_t>(pen, textLeft, box.right));
  const Ink back = Ink::Solid(fill);
  for (const RECT& side : {RECT{box.left, box.top, textLeft, box.bottom}, RECT{textRight, box.top, box.right, box.bottom}})
    if (const RECT part = Intersection(side, limit); part.left < part.right) PaintRect(part, back, R2_COPYPEN);
  const auto cellOf = [&](uint8_t c, int advance) -> const Bitmap& {
    if (!set.cells[c]) {
      // The glyph painted over the fill on a surface of the cell's size.
      Dc scratch(Bitmap::Create(advance, height, 32));
      scratch.s_.textColor = s_.textColor;
      const RECT whole{0, 0, advance, height};
      scratch.PaintRect(whole, back, R2_COPYPEN);
      const fonts::CoverageMask& mask = font.Glyph(c);
      if (!mask.Empty()) scratch.PaintMask(mask, POINT{0, key.baseline}, &whole);
      set.cells[c] = scratch.s_.surface;
    }
    return *set.cells[c];
  };
  const size_t stride = size_t(surface.Width());
  ForVisiblePieces(Intersection(RECT{textLeft, box.top, textRight, box.bottom}, limit), [&](const RECT& piece) {
    // The glyphs whose cells meet the piece, from the first one that ends after its left edge.
    size_t i = size_t(std::upper_bound(pens.begin() + 1, pens.begin() + text.size() + 1, int64_t(piece.left)) -
                      (pens.begin() + 1));
    for (; i < text.size() && pens[i] < piece.right; ++i) {
      if (pens[i + 1] == pens[i]) continue;
      const auto c = uint8_t(text[i]);
      const Bitmap& cell = cellOf(c, int(pens[i + 1] - pens[i]));
      const int32_t left = Clamp32(std::max<int64_t>(pens[i], piece.left));
      const int32_t right = Clamp32(std::min<int64_t>(pens[i + 1], piece.right));
      const size_t width = size_t(right - left);
      const uint32_t* from = cell.Row(piece.top - box.top) + (left - pens[i]);
      uint32_t* to = surface.Row(piece.top) + left;
      CopyPixelRows(to, stride, from, size_t(cell.Width()), width, size_t(piece.bottom - piece.top));
    }
  });
  ++glyphCellLines;
  const int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  return origin.y + lineHeight - box.top;
}

int Dc::DrawText(std::string_view text, RECT* rect, UINT format) {
  if (!rect) return 0;
  const auto font = DeviceFont();
  const RECT box = ToDevice(*rect);
  if (const int height = DrawPlainLine(*font, text, box, format); height >= 0)
    return std::abs(LogicalLengthY(height));
  const fonts::DrawTextLayout layout =
      fonts::LayoutDrawText(*font, text, fonts::Rect{box.left, box.top, box.right, box.bottom}, format);
  const int height = std::abs(LogicalLengthY(layout.height));
  if (format & DT_CALCRECT) {
    POINT corner{layout.rect.right, layout.rect.bottom};
    DPtoLP(std::span<POINT>(&corner, 1));
    rect->right = corner.x;
    rect->bottom = corner.y;
    return height;
  }
  const RECT clipBox{layout.rect.left, layout.rect.top, layout.rect.right, layout.rect.bottom};
  if (out_) {
    OutputDrawText(layout, layout.clip ? &clipBox : nullptr);
    return height;
  }
  const RECT* bound = layout.clip ? &clipBox : nullptr;
  const int ascent = font->Metrics().tmAscent;
  for (const fonts::DrawTextRun& run : layout.runs) {
    PaintText(*font, POINT{run.origin.x, Clamp32(int64_t(run.origin.y) + ascent)}, run.text, nullptr, bound);
  }
  Ink ink = Ink::Solid(ToPixel(s_.textColor));
  for (const fonts::Rect& u : layout.underlines) {
    const RECT line{u.left, u.top, u.right, u.bottom};
    PaintRect(bound ? Intersection(line, *bound) : line, ink, R2_COPYPEN);
  }
  return height;
}

// One thing DrawText puts on the surface, in painting order: a run's opaque
// cell, a glyph, an underline or strike-out band, a prefix underline; where
// it lies (place) and the part of that which can show (box). Two items of
// the same kind and place paint the same pixels when their glyph is the
// same mask (a font keeps one per character) or their band holds the same
// coverage; a glyph cut for one run (own) matches nothing.
struct Dc::TextItem {
  enum Kind : uint8_t { kCell, kGlyph, kBand, kFill } kind;
  RECT place, box;
  const fonts::CoverageMask* mask = nullptr;
  bool own = false;

  auto Key() const { return std::tuple(kind, place.top, place.left, place.bottom, place.right); }
  bool Same(const TextItem& o) const {
    if (Key() != o.Key() || own || o.own) return false;
    if (kind == kGlyph) return mask == o.mask;
    if (kind == kBand) return mask->alpha == o.mask->alpha;
    return true;
  }
};

namespace {

RECT Bounds(std::span<const POINT> points) {
  RECT r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const POINT& p : points)
    r = {std::min(r.left, p.x), std::min(r.top, p.y), std::max(r.right, p.x), std::max(r.bottom, p.y)};
  return r;
}

RECT Union(const RECT& a, const RECT& b) {
  if (a.left >= a.right || a.top >= a.bottom) return b;
  if (b.left >= b.right || b.top >= b.bottom) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

RECT Dc::TextSurfaceBox(const fonts::Rect& rect, bool clip) const {
  // A clip region only takes pixels away, so every box within this one
  // covers what DrawText paints through any clip region.
  const RECT surface{0, 0, Surface().Width(), Surface().Height()};
  return clip ? Intersection(surface, RECT{rect.left, rect.top, rect.right, rect.bottom}) : surface;
}

void Dc::CollectTextItems(const fonts::Font& font, const fonts::DrawTextLayout& layout, std::vector<TextItem>& items,
                          std::vector<fonts::TextRun>& runs) const {
  const RECT visible = TextSurfaceBox(layout.rect, layout.clip);
  const auto add = [&](TextItem::Kind kind, const RECT& place, const fonts::CoverageMask* mask, bool own) {
    const RECT shown = Intersection(place, visible);
    if (shown.left < shown.right) items.push_back({kind, place, shown, mask, own});
  };
  const int ascent = font.Metrics().tmAscent;
  runs.reserve(layout.runs.size());
  for (const fonts::DrawTextRun& text : layout.runs) {
    const POINT ref{text.origin.x, Clamp32(int64_t(text.origin.y) + ascent)};
    if (s_.bkMode == OPAQUE) {
      if (const int64_t advance = Advance(font, text.text, nullptr); advance > 0) {
        const std::array<POINT, 4> cell = TextCell(font, ref, advance);
        add(TextItem::kCell, Bounds(cell), nullptr, false);
      }
    }
    const fonts::Rect window{Clamp32(int64_t(visible.left) - ref.x), Clamp32(int64_t(visible.top) - ref.y),
                             Clamp32(int64_t(visible.right) - ref.x), Clamp32(int64_t(visible.bottom) - ref.y)};
    const fonts::TextRun& run = runs.emplace_back(font.Layout(text.text, nullptr, &window));
    for (const fonts::PlacedMask& glyph : run.glyphs) {
      const bool own = std::any_of(run.cut.begin(), run.cut.end(), [&](const auto& m) { return m.get() == glyph.mask; });
      add(TextItem::kGlyph, MaskPlace(*glyph.mask, int64_t(ref.x) + glyph.anchor.x, int64_t(ref.y) + glyph.anchor.y),
          glyph.mask, own);
    }
    for (const fonts::CoverageMask& line : run.lines) add(TextItem::kBand, MaskPlace(line, ref.x, ref.y), &line, false);
  }
  for (const fonts::Rect& u : layout.underlines) add(TextItem::kFill, RECT{u.left, u.top, u.right, u.bottom}, nullptr, false);
}

RECT Dc::ChangedBoxInFull(const fonts::Font& font, std::string_view before, std::string_view after,
                          const fonts::Rect& area, UINT format) const {
  const fonts::DrawTextLayout layouts[2] = {fonts::LayoutDrawText(font, before, area, format),
                                            fonts::LayoutDrawText(font, after, area, format)};
  std::vector<TextItem> items[2];
  std::vector<fonts::TextRun> runs[2];
  for (int i = 0; i < 2; ++i) {
    CollectTextItems(font, layouts[i], items[i], runs[i]);
    std::stable_sort(items[i].begin(), items[i].end(), [](const TextItem& a, const TextItem& b) { return a.Key() < b.Key(); });
  }
  // The items of one text that the other paints alike leave their pixels as
  // they are: every pixel outside the others' boxes is covered by the same
  // items in the same order (the order follows their places) in both.
  RECT changed{};
  size_t a = 0, b = 0;
  const std::vector<TextItem>&x = items[0], &y = items[1];
  while (a < x.size() || b < y.size()) {
    if (a < x.size() && b < y.size() && x[a].Key() == y[b].Key()) {
      if (!x[a].Same(y[b])) changed = Union(Union(changed, x[a].box), y[b].box);
      ++a, ++b;
    } else if (b == y.size() || (a < x.size() && x[a].Key() < y[b].Key())) {
      changed = Union(changed, x[a++].box);
    } else {
      changed = Union(changed, y[b++].box);
    }
  }
  return changed;
}

RECT Dc::ChangedBoxOfLine(const fonts::Font& font, std::string_view before, std::string_view after,
                          const fonts::Rect& area, UINT format) const {
  if (!PaintsPlainGlyphs(font)) return kFullLayout;
  fonts::Point origins[2];
  int widths[2];
  if (!fonts::PlainLineOrigin(font, before, area, format, &origins[0], &widths[0]) ||
      !fonts::PlainLineOrigin(font, after, area, format, &origins[1], &widths[1]))
    return kFullLayout;
  return ChangedBoxOfLines(font, before, after, origins, widths, TextSurfaceBox(area, !(format & DT_NOCLIP)));
}

RECT Dc::ChangedBoxOfLines(const fonts::Font& font, std::string_view before, std::string_view after,
                           const fonts::Point (&origins)[2], const int (&widths)[2], const RECT& visible) {
  // The same glyph at the same pen position paints the same pixels; the
  // others paint their masks' boxes. Both lines have the same top.
  const int64_t baseline = int64_t(origins[0].y) + font.Metrics().tmAscent;
  RECT changed{};
  const auto change = [&](uint8_t c, int64_t pen) {
    const fonts::CoverageMask& mask = font.Glyph(c);
    if (!mask.Empty()) changed = Union(changed, Intersection(MaskPlace(mask, pen, baseline), visible));
  };
  size_t i = 0, j = 0, endI = before.size(), endJ = after.size();
  int64_t x = origins[0].x, y = origins[1].x;
  // Lines that start at the same pen keep their common first characters
  // there; lines that end at the same pen their common last ones.
  if (x == y) {
    i = j = size_t(std::mismatch(before.begin(), before.end(), after.begin(), after.end()).first - before.begin());
    for (size_t k = 0; k < i; ++k) x += font.CharWidth(uint8_t(before[k]));
    y = x;
  }
  if (int64_t(origins[0].x) + widths[0] == int64_t(origins[1].x) + widths[1])
    while (endI > i && endJ > j && before[endI - 1] == after[endJ - 1]) --endI, --endJ;
  while (i < endI || j < endJ) {
    const auto a = uint8_t(i < endI ? before[i] : 0), b = uint8_t(j < endJ ? after[j] : 0);
    if (i < endI && j < endJ && x == y) {
      if (a != b) change(a, x), change(b, y);
      x += font.CharWidth(a), y += font.CharWidth(b), ++i, ++j;
    } else if (j == endJ || (i < endI && x < y)) {
      change(a, x), x += font.CharWidth(a), ++i;
    } else {
      change(b, y), y += font.CharWidth(b), ++j;
    }
  }
  return changed;
}

RECT Dc::DrawTextChange(std::string_view before, std::string_view after, const RECT& rect, UINT format,
                        bool inFull) const {
  if (format & DT_CALCRECT) return RECT{};
  if (out_) return rect;
  const auto font = DeviceFont();
  const RECT box = ToDevice(rect);
  const fonts::Rect area{box.left, box.top, box.right, box.bottom};
  RECT changed = inFull ? kFullLayout : ChangedBoxOfLine(*font, before, after, area, format);
  if (changed == kFullLayout) changed = ChangedBoxInFull(*font, before, after, area, format);
  return LogicalChangeBox(changed);
}

RECT Dc::LogicalChangeBox(const RECT& changed) const {
  if (changed.left >= changed.right) return RECT{};
  const POINT corners[2] = {ToLogical(POINT{changed.left, changed.top}), ToLogical(POINT{changed.right, changed.bottom})};
  RECT logical{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
               std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
  // A mapping that scales rounds each corner by up to half a unit.
  if (s_.mapMode != MM_TEXT) logical = {logical.left - 1, logical.top - 1, logical.right + 1, logical.bottom + 1};
  return logical;
}

Dc::TextChange Dc::DrawTextChangeOnFill(std::string_view before, std::string_view after, const RECT& rect,
                                        UINT format, COLORREF fill, const RECT& within, bool paint,
                                        std::span<const RECT> keepOff) {
  const auto clear = [&](const RECT& box) {
    return std::none_of(keepOff.begin(), keepOff.end(), [&](const RECT& r) { return Intersection(r, box) != RECT{}; });
  };
  // A plain line on a colour surface: the font realised and both origins
  // found once, for the box and for after's cells.
  const auto& font = DeviceFont();
  const RECT box = ToDevice(rect);
  const fonts::Rect area{box.left, box.top, box.right, box.bottom};
  fonts::Point origins[2];
  int widths[2];
  const bool plainLines = PaintsGlyphCells(format) && !after.empty() && after.size() <= kMaxCellLine &&
                          PaintsPlainGlyphs(*font) &&
                          fonts::PlainLineOrigin(*font, before, area, format, &origins[0], &widths[0]) &&
                          fonts::PlainLineOrigin(*font, after, area, format, &origins[1], &widths[1]);
  const RECT change = Intersection(
      plainLines
          ? LogicalChangeBox(ChangedBoxOfLines(*font, before, after, origins, widths, TextSurfaceBox(area, true)))
          : DrawTextChange(before, after, rect, format),
      within);
  if (change.left >= change.right) return {};
  if (!paint || !clear(change)) return {change, false};
  if (!plainLines || PaintGlyphCells(font, after, box, format, ToPixel(fill), ToDevice(change), &origins[1]) < 0) {
    RECT r = rect;
    DrawTextOnFill(after, &r, format, fill, &change);
  }
  return {change, true};
}

void Dc::OutputDrawText(const fonts::DrawTextLayout& layout, const RECT* deviceClip) {
  // The lines go out as ExtTextOut calls from their top left corner, and
  // the prefix underlines as fills, all within a saved state.
  const auto logical = [&](RECT r) {
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    DPtoLP(corners);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  };
  std::optional<RECT> clip;
  if (deviceClip) clip = logical(*deviceClip);
  SaveDC();
  SetTextAlign(TA_TOP | TA_LEFT | TA_NOUPDATECP);
  for (const fonts::DrawTextRun& run : layout.runs) {
    POINT at{run.origin.x, run.origin.y};
    DPtoLP(std::span<POINT>(&at, 1));
    ExtTextOut(at.x, at.y, clip ? ETO_CLIPPED : 0, clip ? &*clip : nullptr, run.text);
  }
  if (!layout.underlines.empty()) {
    if (clip) IntersectClipRect(clip->left, clip->top, clip->right, clip->bottom);
    const Brush ink = CreateSolidBrush(s_.textColor);
    for (const fonts::Rect& u : layout.underlines) FillRect(logical(RECT{u.left, u.top, u.right, u.bottom}), ink);
  }
  RestoreDC(-1);
}

}  // namespace win
