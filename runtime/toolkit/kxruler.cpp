// Rulers (see kxruler.h).
#include "runtime/toolkit/kxruler.h"

#include <cstdio>
#include <utility>

#include "platform/fonts/logfont.h"
#include "platform/win/paint.h"

namespace kxctl {

namespace {

constexpr win::COLORREF kGray = win::RGB(128, 128, 128);
constexpr win::COLORREF kBlack = win::RGB(0, 0, 0);

// Builds the label font for PaintAlong anew on each call; a positive lfHeight of 12 asks for a
// 12-unit character cell.
win::LOGFONT LabelFont() {
  win::LOGFONT lf;
  lf.lfHeight = 12;
  lf.lfWeight = win::FW_NORMAL;
  lf.lfCharSet = win::DEFAULT_CHARSET;
  win::SetFaceName(lf, "Arial");
  return lf;
}

// The span along the ruler inside Range: left and right, or top and bottom.
std::pair<int32_t&, int32_t&> Along(win::RECT& r, bool horizontal) {
  return horizontal ? std::pair<int32_t&, int32_t&>{r.left, r.right} : std::pair<int32_t&, int32_t&>{r.top, r.bottom};
}

}  // namespace

// Assumes a <= b and c <= d. When the second span starts at or after the first one's end, nothing
// moves. Otherwise swapping b and c and three compare-swaps sort the four ends. Old [10,30) and
// new [20,40) become [10,20) and [30,40). Old [10,40) and new [20,30) also become [10,20) and
// [30,40), the only pixels whose inversion changes.
void SortSpans(int16_t& a, int16_t& b, int16_t& c, int16_t& d) {
  if (c >= b) return;
  std::swap(b, c);
  if (b < a) std::swap(a, b);
  if (d < c) std::swap(c, d);
  if (c < b) std::swap(b, c);
}

// A scale below 1 is taken as 1. TickUnit and Range are left to the derived constructors, which
// know the ruler's thickness.
TRuler::TRuler(fw::TWindow* parent, int x, int y, int w, int h, int scale, bool rawLabels)
    : fw::TWindow(parent, nullptr),
      Scale(int16_t(scale < 1 ? 1 : scale)),
      RawLabels(rawLabels ? 1 : 0),
      TrackPen(win::CreatePen(win::PS_SOLID, 1, win::RGB(0, 128, 0))),
      RangeBrush(win::CreateSolidBrush(win::RGB(0, 128, 128))) {
  Attr.Style = win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS;
  Attr.X = x, Attr.Y = y, Attr.W = w, Attr.H = h;
  SetAutoCreate(true);
}

void TRuler::GetWindowClass(win::WNDCLASS& wc) {
  fw::TWindow::GetWindowClass(wc);
  wc.background = win::CLR_INVALID;  // Paint covers every pixel itself
}

void TRuler::SetupWindow() {
  fw::TWindow::SetupWindow();
  win::EnableWindow(GetHandle(), false);
}

// Rounds to the nearest pixel: 25 units at Scale 8 give (200 + 5) / 10 = 20 pixels, and
// PixelsToUnits turns 20 back into (200 + 4) / 8 = 25.
int TRuler::UnitsToPixels(int units) const { return (units * Scale + 5) / 10; }

int TRuler::PixelsToUnits(int pixels) const { return (pixels * 10 + Scale / 2) / Scale; }

// A new scale invalidates the whole window so ticks and labels are repainted; Origin, TrackPos and
// Range keep their pixel values.
bool TRuler::SetScale(int scale, bool rawLabels) {
  if (scale < 1) return false;
  Scale = int16_t(scale);
  RawLabels = rawLabels ? 1 : 0;
  if (GetHandle()) Invalidate(true);
  return true;
}

void TRuler::DrawRange(win::Dc& dc, const win::RECT& r) {
  if (r.top >= r.bottom || r.left >= r.right) return;
  const win::Pen pen = dc.SelectPen(win::NullPen());
  const win::Brush brush = dc.SelectBrush(RangeBrush);
  // Because of this raster operation, drawing the same rectangle twice restores the pixels, which
  // MarkAlong and PaintAlong rely on.
  dc.SetROP2(win::R2_NOTXORPEN);
  dc.Rectangle(r.left - 1, r.top - 1, r.right, r.bottom);
  dc.SelectBrush(brush);
  dc.SelectPen(pen);
}

void TRuler::DrawTrackLine(win::Dc& dc, int pos, bool vertical) {
  // Unlike DrawRange, this restores the previous raster operation. A line at -1 falls just outside
  // the client area, so a TrackPos of -1 shows no line.
  const int rop = dc.SetROP2(win::R2_NOTXORPEN);
  const win::Pen pen = dc.SelectPen(TrackPen);
  if (vertical) {
    dc.MoveToEx(pos, 0);
    dc.LineTo(pos, Attr.H);
  } else {
    dc.MoveToEx(0, pos);
    dc.LineTo(Attr.W, pos);
  }
  dc.SelectPen(pen);
  dc.SetROP2(rop);
}

void TRuler::PaintAlong(win::Dc& dc, bool horizontal) {
  win::RECT c{};
  win::GetClientRect(GetHandle(), &c);
  const win::LOGFONT oldFont = dc.SelectFont(LabelFont());
  dc.SetBkColor(win::GetSysColor(win::COLOR_BTNFACE));
  // ExtTextOut with ETO_OPAQUE and no text fills the client rectangle with the button face colour,
  // since the window class paints no background.
  dc.ExtTextOut(0, 0, win::ETO_OPAQUE, &c, "");

  // A point by its position along the ruler and its distance from the
  // ruler's far edge (the bottom of the horizontal, the right of the
  // vertical one), where the ticks stand.
  const auto at = [&](int along, int fromEdge) {
    return horizontal ? win::POINT{along, c.bottom - fromEdge} : win::POINT{c.right - fromEdge, along};
  };
  const auto line = [&](win::POINT a, win::POINT b) {
    dc.MoveToEx(a.x, a.y);
    dc.LineTo(b.x, b.y);
  };
  const int start = horizontal ? c.left : c.top, end = horizontal ? c.right : c.bottom;
  const int thickness = horizontal ? c.bottom - c.top : c.right - c.left;

  // A gray line at distance 2 and a black one at distance 1 from the far edge draw the ruler's
  // border.
  const win::Pen oldPen = dc.SelectPen(win::CreatePen(win::PS_SOLID, 1, kGray));
  line(at(start, 2), at(end, 2));
  dc.SelectPen(win::CreatePen(win::PS_SOLID, 0, kBlack));
  line(at(start, 1), at(end, 1));

  dc.SetTextAlign(win::TA_RIGHT | win::TA_BASELINE);
  dc.SetBkMode(win::TRANSPARENT);
  // Ticks run ten steps past both ends so labels near the edges are drawn too; tick i stands at
  // pixel i * Scale + Origin - 1. With Origin 0, Scale 8 and a 200-pixel ruler, i goes from -10 to
  // 35.
  const int16_t first = int16_t((start - Origin) / Scale - 10), last = int16_t((end - Origin) / Scale + 10);
  for (int16_t i = first; i <= last; ++i) {
    const int16_t p = int16_t(i * Scale + Origin - 1);
    // Every tick reaches from distance 2 to 4 * TickUnit. LineTo below continues from that end: to
    // 6 * TickUnit at every fifth tick, and to 10 pixels short of the near side at every tenth.
    line(at(p, 2), at(p, 4 * TickUnit));
    if (i % 10 == 0) {
      dc.LineTo(at(p, thickness - 10).x, at(p, thickness - 10).y);
      char label[8];
      // Labels count tenth ticks (20 for i = 200) unless RawLabels shows the tick index itself.
      std::snprintf(label, sizeof label, "%d", RawLabels ? i : i / 10);
      const win::POINT where = horizontal ? at(p - 1, 6 * TickUnit) : at(p - 1, 4 * TickUnit);
      dc.TextOut(where.x, where.y, label);
    } else if (i % 5 == 0) {
      dc.LineTo(at(p, 6 * TickUnit).x, at(p, 6 * TickUnit).y);
    }
    // Stops before ++i would wrap the 16-bit counter when last is INT16_MAX.
    if (i == INT16_MAX) break;
  }
  dc.SelectFont(oldFont);
  dc.SelectPen(oldPen);
  // The track line and span are inverted after the ticks, matching how MoveTrackLine and MarkAlong
  // later invert them away.
  DrawTrackLine(dc, TrackPos, horizontal);
  DrawRange(dc, Range);
}

// The old line is inverted away before the new one is inverted in; without a window only TrackPos
// changes.
void TRuler::MoveTrackLine(int pos, bool horizontal) {
  if (GetHandle()) {
    if (win::Dc* dc = win::GetDC(GetHandle())) {
      DrawTrackLine(*dc, TrackPos, horizontal);
      DrawTrackLine(*dc, pos, horizontal);
      win::ReleaseDC(GetHandle(), dc);
    }
  }
  TrackPos = int16_t(pos);
}

// Hides the track line first so the scroll does not drag it along, then puts it back at the same
// screen position. d = origin - Origin shifts pixels and span alike: going from origin 0 to 50
// moves both 50 pixels toward higher coordinates. UpdateWindow repaints the uncovered strip while
// the line is still hidden.
void TRuler::ScrollAlong(int origin, bool horizontal) {
  const int track = TrackPos;
  SetTrackPos(-1);
  const int d = origin - Origin;
  if (GetHandle())
    win::ScrollWindowEx(GetHandle(), horizontal ? d : 0, horizontal ? 0 : d, nullptr, nullptr, nullptr, nullptr,
                        win::SW_INVALIDATE);
  auto [low, high] = Along(Range, horizontal);
  low += d, high += d;
  Origin = int16_t(origin);
  if (GetHandle()) UpdateWindow();
  SetTrackPos(track);
}

// from and to are taken relative to Origin. Only the two pieces SortSpans yields are inverted;
// their other coordinates come from Range, so the span's band across the ruler stays put. Starting
// from the empty span [0,0) and marking [20,40) at Origin 0, the first piece is empty and
// DrawRange skips it.
void TRuler::MarkAlong(int from, int to, bool horizontal) {
  auto [low, high] = Along(Range, horizontal);
  const int16_t newStart = int16_t(Origin + from), newEnd = int16_t(Origin + to);
  int16_t s[4] = {int16_t(low), int16_t(high), newStart, newEnd};
  SortSpans(s[0], s[1], s[2], s[3]);
  if (GetHandle()) {
    if (win::Dc* dc = win::GetDC(GetHandle())) {
      for (int k = 0; k < 4; k += 2) {
        win::RECT piece = Range;
        auto [pieceLow, pieceHigh] = Along(piece, horizontal);
        pieceLow = s[k], pieceHigh = s[k + 1];
        DrawRange(*dc, piece);
      }
      win::ReleaseDC(GetHandle(), dc);
    }
  }
  low = newStart, high = newEnd;
}

THRuler::THRuler(fw::TWindow* parent, int x, int y, int w, int h, int scale, bool rawLabels)
    : TRuler(parent, x, y, w, h, scale, rawLabels) {
  // With h = 24, TickUnit is 2 and the span band runs from y = 16 to y = 20, over the short ticks;
  // the span starts empty at x = 0.
  TickUnit = int16_t(h / 12);
  Range = {0, h - 4 * TickUnit, 0, h - 2 * TickUnit};
}

void THRuler::Paint(win::Dc& dc, bool, win::RECT&) { PaintAlong(dc, true); }
void THRuler::SetTrackPos(int pos) { MoveTrackLine(pos, true); }
void THRuler::SetOrigin(int origin) { ScrollAlong(origin, true); }
void THRuler::SetRange(int from, int to) { MarkAlong(from, to, true); }

TVRuler::TVRuler(fw::TWindow* parent, int x, int y, int w, int h, int scale, bool rawLabels)
    : TRuler(parent, x, y, w, h, scale, rawLabels) {
  // The same band turned on its side: columns w - 4 * TickUnit to w - 2 * TickUnit, empty along y.
  TickUnit = int16_t(w / 12);
  Range = {w - 4 * TickUnit, 0, w - 2 * TickUnit, 0};
}

void TVRuler::Paint(win::Dc& dc, bool, win::RECT&) { PaintAlong(dc, false); }
void TVRuler::SetTrackPos(int pos) { MoveTrackLine(pos, false); }
void TVRuler::SetOrigin(int origin) { ScrollAlong(origin, false); }
void TVRuler::SetRange(int from, int to) { MarkAlong(from, to, false); }

}  // namespace kxctl
