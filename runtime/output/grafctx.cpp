/*
 * Draws a document onto a device-context pair held in dc_. Fonts are prepared once per document,
 * one per format, and are selected lazily by SelectFormat. Sizes and metrics are taken from the
 * attribute DC, while drawing, lines and clipping go to the output DC. DrawText and
 * DrawFormattedText follow the same order of calls: select the format, position, clip, set the
 * colour, draw, reset the clip and release the format. The current position is kept in CurrentX
 * and CurrentY. TextOut draws there, and MoveTo, LineTo and Rectangle move it.
 */
#include "runtime/output/grafctx.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/gdi/region.h"
#include "platform/gdi/wingdi.h"
#include "runtime/output/formtext.h"
#include "runtime/toolkit/kxfont.h"
#include "runtime/toolkit/kxpicture.h"

namespace reports {

namespace {

// A null text gives an empty view. A negative length measures up to the terminator, so
// TextOf("ab", -1) has size 2.
std::string_view TextOf(const char* text, int length) {
  if (!text) return {};
  return length < 0 ? std::string_view(text) : std::string_view(text, size_t(length));
}

// A line as it is drawn: every tab a blank, as a formatted text draws its
// lines (a font has no glyph for a tab).
std::string Drawn(std::string_view text) {
  // Works on a copy, so the caller's text is left as given.
  std::string shown(text);
  std::replace(shown.begin(), shown.end(), '\t', ' ');
  return shown;
}

}  // namespace

TGraphicalContext::TGraphicalContext(const char* name, std::unique_ptr<kxobject::TKxDC> dc)
    : TSgmlContext(name), dc_(std::move(dc)) {
  // Transparent mode keeps text from painting a box behind its glyphs.
  dc_->SetBkMode(win::TRANSPARENT);
}

TGraphicalContext::TGraphicalContext(const char* name, win::Dc& dc)
    : TGraphicalContext(name, std::make_unique<kxobject::TKxDC>(&dc, &dc)) {}

TGraphicalContext::~TGraphicalContext() = default;

void TGraphicalContext::SetDC(std::unique_ptr<kxobject::TKxDC> dc) { dc_ = std::move(dc); }

void TGraphicalContext::BeginDocument() {
  // Scales 1:1, and runs before the base class starts the document, so formats are ready when the
  // first text is drawn.
  PrepareFonts(1, 1, 1, 1);
  TSgmlContext::BeginDocument();
}

void TGraphicalContext::EndDocument() {
  dc_->RestoreFont();
  // Resetting SelectedFormat after the fonts are dropped keeps the equality check in SelectFormat
  // from skipping the first selection of the next document.
  Fonts.clear();
  SelectedFormat = -1;
  TSgmlContext::EndDocument();
}

// The four values scale horizontally (a / b) and vertically (c / d); a
// font's size is its height, so the vertical pair converts it.
void TGraphicalContext::PrepareFonts(int16_t, int16_t, int16_t c, int16_t d) {
  // With no attribute DC the list stays empty, so every later SelectFormat only restores the DC's
  // own font.
  Fonts.clear();
  win::Dc* attribute = dc_->GetAttributeDC();
  if (!attribute) return;
  // A zero d goes in as 1. For example, c = 3 and d = 0 build each font with the pair 3 and 1.
  for (int i = 0; i < GetFormatCount(); ++i) Fonts.push_back(GetFormat(i)->Font.CreateFont(*attribute, c, d ? d : 1));
}

void TGraphicalContext::SelectFormat(int index) {
  // An out-of-range index is recorded like any other. A second call with -1 therefore changes
  // nothing on the DC.
  if (index == SelectedFormat) return;
  if (index < 0 || index >= int(Fonts.size())) {
    dc_->RestoreFont();
  } else {
    dc_->SelectFont(Fonts[size_t(index)]);
    const int colors = dc_->GetDeviceCaps(win::NUMCOLORS);
    if (colors > 2 || colors == -1) dc_->SetTextColor(GetFormat(index)->Font.Color);
  }
  SelectedFormat = index;
}

void TGraphicalContext::UseFormatColor(int format) {
  if (const kxfont::TKxFormat* f = GetFormat(format)) dc_->SetTextColor(f->Font.Color);
  dc_->SetBkMode(win::TRANSPARENT);
}

void TGraphicalContext::DrawFormattedText(const TRect& rect, int bottom, int format, int align, TColor,
                                          std::unique_ptr<TFormattedText> text, int* nextLine) {
  const TRect area = LayOutFormattedText(*text, rect, bottom, format);
  // Only a right-aligned text gets the extra unit on the right.
  IntersectClip(area.left, area.top, area.right + (align == kAlignRight ? 1 : 0), area.bottom);
  UseFormatColor(format);
  const int next = text->Print(*this, area, nextLine ? *nextLine : 0, align);
  if (nextLine) *nextLine = next;
  ResetClip();
  ReleaseFormat();
}

void TGraphicalContext::DrawText(const TRect& rect, int format, int align, TColor, const char* given) {
  const std::string shown = Drawn(TextOf(given, -1));
  const char* text = shown.c_str();
  UseFormat(format);
  // The clip reaches at least one text line below the top: a rectangle lower
  // than the font's cell keeps the descenders of the line drawn in it. A
  // text that lies inside its clip anyway is drawn without one.
  win::TEXTMETRIC tm;
  // When no metrics are available the rectangle's own bottom is used. For example, top 10, bottom
  // 20 and tmHeight 16 clip at 26.
  const int bottom = GetTextMetrics(tm) ? std::max(rect.bottom, rect.top + tm.tmHeight) : rect.bottom;
  const int right = align == kAlignRight ? rect.right + 1 : rect.right;
  const int width = GetTextExtent(text, -1).cx;
  // A centred text must fit one unit inside the rectangle. With left 0 and right 100, a centred
  // width of 100 gets a clip, while a left-aligned width of 100 does not.
  const bool fits = align == kAlignCenter ? width <= rect.right - rect.left - 1 : width <= right - rect.left;
  if (align == kAlignCenter) {
    dc_->SetTextAlign(win::TA_CENTER);
    MoveTo((rect.left + rect.right) / 2, rect.top);
  } else if (align == kAlignRight) {
    dc_->SetTextAlign(win::TA_RIGHT);
    MoveTo(rect.right, rect.top);
  } else {
    dc_->SetTextAlign(win::TA_LEFT);
    MoveTo(rect.left, rect.top);
  }
  if (!fits) IntersectClip(rect.left, rect.top, right, bottom);
  UseFormatColor(format);
  TextOut(text, -1);
  if (!fits) ResetClip();
  ReleaseFormat();
}

void TGraphicalContext::DrawPicture(const TRect& rect, bool stretch, kxobject::TKxGraphic& graphic) {
  win::Dc* attribute = dc_->GetAttributeDC();
  win::Dc* output = dc_->GetOutputDC();
  // Nothing is drawn unless both DCs exist. stretch goes in as 0 or 1.
  if (attribute && output) graphic.Draw(*attribute, *output, rect, uint16_t(stretch));
}

void TGraphicalContext::DrawPictureFile(const TRect& rect, bool stretch, const char* fileName, const char*) {
  if (!fileName) return;
  // A file that does not load draws nothing.
  if (auto graphic = kxobject::LoadGraphicFile(fileName)) DrawPicture(rect, stretch, *graphic);
}

void TGraphicalContext::DrawPictureData(const TRect& rect, bool stretch, int pictureType,
                                        kxobject::TKxStream& stream, const char*) {
  if (auto graphic = kxobject::CreateGraphic(stream, pictureType)) DrawPicture(rect, stretch, *graphic);
}

void TGraphicalContext::DrawGraphic(const TRect& rect, bool stretch, kxobject::TKxGraphic* graphic, const char*) {
  if (graphic) DrawPicture(rect, stretch, *graphic);
}

int TGraphicalContext::TextOut(const char* text, int length) {
  const std::string_view s = TextOf(text, length);
  // Returns 1 and draws nothing for a null or empty text; otherwise returns 0.
  if (s.empty()) return 1;
  SelectFormat(TextFormat);
  const std::string shown = Drawn(s);
  // Draws at the position left by MoveTo, LineTo or Rectangle.
  dc_->TextOut(CurrentX, CurrentY, shown.data(), int(shown.size()));
  return 0;
}

bool TGraphicalContext::MoveTo(int x, int y) {
  // The base class records the position, and the output DC moves its own pen.
  TSgmlContext::MoveTo(x, y);
  win::Dc* output = dc_->GetOutputDC();
  if (output) output->MoveToEx(x, y);
  return true;
}

bool TGraphicalContext::LineTo(int x, int y) {
  CurrentX = x;
  CurrentY = y;
  win::Dc* output = dc_->GetOutputDC();
  if (output) output->LineTo(x, y);
  return true;
}

bool TGraphicalContext::Rectangle(int left, int top, int right, int bottom) {
  // Leaves the current position at the bottom-right corner.
  CurrentX = right;
  CurrentY = bottom;
  win::Dc* output = dc_->GetOutputDC();
  if (output) output->Rectangle(left, top, right, bottom);
  return true;
}

TSize TGraphicalContext::GetTextExtent(const char* text, int length) {
  SelectFormat(TextFormat);
  win::SIZE size{0, 0};
  // Measures the text as given, tabs included. DrawText measures after tabs have become blanks.
  if (win::Dc* attribute = dc_->GetAttributeDC()) attribute->GetTextExtentPoint32(TextOf(text, length), &size);
  return {size.cx, size.cy};
}

// Tabs advance to the next stop: no stops put one every 8 average
// characters, one stop one every that many units, several are the stops
// themselves, with the default spacing beyond the last.
TSize TGraphicalContext::GetTabbedTextExtent(const char* text, int length, int tabCount, const int* tabStops) {
  SelectFormat(TextFormat);
  win::Dc* attribute = dc_->GetAttributeDC();
  const std::string_view s = TextOf(text, length);
  win::TEXTMETRIC tm;
  if (!attribute || !attribute->GetTextMetrics(&tm)) return {0, 0};
  const std::span<const int> stops(tabStops, tabStops && tabCount > 0 ? size_t(tabCount) : 0);
  // With no stops and tmAveCharWidth 7 the step is 56. With the single stop {30} the step is 30.
  // With several stops the step stays eight average widths.
  const int step = stops.size() == 1 && stops[0] > 0 ? stops[0] : 8 * (tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 1);
  int x = 0;
  size_t from = 0;
  for (;;) {
    const size_t tab = s.find('\t', from);
    win::SIZE piece{0, 0};
    attribute->GetTextExtentPoint32(s.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from),
                                    &piece);
    x += piece.cx;
    if (tab == std::string_view::npos) break;
    int next = 0;
    if (stops.size() > 1) {
      for (const int stop : stops)
        if (stop > x) {
          next = stop;
          break;
        }
    }
    if (!next) {
      const int base = stops.size() > 1 ? stops.back() : 0;
      // With no stops and x = 14, next is (14 / 56 + 1) * 56 = 56. With stops {40, 100}, x = 14
      // reaches 40 in the loop above. x = 120 finds no stop, so next is 100 + (20 / 56 + 1) * 56 =
      // 156.
      next = x < base ? base : base + ((x - base) / step + 1) * step;
    }
    x = next;
    from = tab + 1;
  }
  // An empty text is zero wide but still as tall as an "H".
  if (s.empty()) {
    win::SIZE h{0, 0};
    attribute->GetTextExtentPoint32("H", &h);
    return {0, h.cy};
  }
  return {x, tm.tmHeight};
}

int TGraphicalContext::GetLineHeight() {
  win::TEXTMETRIC tm;
  if (!GetTextMetrics(tm)) return 0;
  // Height plus both leadings. For example, 16 + 3 + 1 gives 20. Returns 0 when no metrics are
  // available.
  return tm.tmHeight + tm.tmInternalLeading + tm.tmExternalLeading;
}

bool TGraphicalContext::GetTextMetrics(win::TEXTMETRIC& metrics) {
  SelectFormat(TextFormat);
  win::Dc* attribute = dc_->GetAttributeDC();
  return attribute && attribute->GetTextMetrics(&metrics);
}

int TGraphicalContext::IntersectClip(int left, int top, int right, int bottom) {
  win::Dc* output = dc_->GetOutputDC();
  return output ? output->IntersectClipRect(left, top, right, bottom) : 0;
}

void TGraphicalContext::ResetClip() {
  const win::Region page(win::RECT{0, 0, kResetClipExtent, kResetClipExtent});
  dc_->SelectClipRgn(&page);
}

int TGraphicalContext::SelectClipRgn(const win::Region* region) { return dc_->SelectClipRgn(region); }

bool TGraphicalContext::DPtoLP(win::POINT* points, int count) {
  win::Dc* attribute = dc_->GetAttributeDC();
  // Fails for a missing attribute DC, a null array or a count of zero or less. Otherwise the
  // points are converted in place.
  if (!attribute || !points || count <= 0) return false;
  attribute->DPtoLP(std::span<win::POINT>(points, size_t(count)));
  return true;
}

bool TGraphicalContext::LPtoDP(win::POINT* points, int count) {
  win::Dc* attribute = dc_->GetAttributeDC();
  if (!attribute || !points || count <= 0) return false;
  attribute->LPtoDP(std::span<win::POINT>(points, size_t(count)));
  return true;
}

int TGraphicalContext::DrawTextInRect(const char* text, int count, const TRect& rect, uint32_t flags) {
  // The pair's call gets a win::RECT built from rect.
  win::RECT r{rect.left, rect.top, rect.right, rect.bottom};
  return dc_->DrawText(text, count, r, flags);
}

}  // namespace reports
