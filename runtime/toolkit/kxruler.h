// Rulers: a horizontal one along the top of a page view and a vertical one
// along its side. Each shows a tick every Scale pixels, a number at every
// tenth tick, one tracking line and one marked span; the line and the span
// are drawn by inversion (R2_NOTXORPEN), so they move without the ruler
// being painted again.
//
// What always holds:
//   1. Scale is at least 1: a scale below 1 is refused by SetScale (the
//      ruler keeps its scale) and taken as 1 by the constructors, so no
//      division by the scale can fail.
//   2. TickUnit is a twelfth of the ruler's thickness (its height for the
//      horizontal ruler, its width for the vertical one), fixed at
//      construction; every tick length and label position derives from it.
//   3. The pixels always show the painted ticks with the tracking line at
//      TrackPos and the span Range inverted once each: every change inverts
//      the old picture first, Paint inverts both again after the ticks, and
//      SetOrigin moves the painted pixels, the span and the origin together
//      (the tracking line stays where it is on the screen).
//   4. SetRange inverts only the pieces in which the old and the new span
//      differ (SortSpans), never the part they share.
//   5. The ruler never takes input: it is disabled once set up.
#pragma once

#include <cstdint>

#include "platform/framework/window.h"
#include "platform/gdi/objects.h"

namespace kxctl {

// Orders four span ends so that [a, b) and [c, d) are the pieces in which
// the spans [a, b) and [c, d) differ when they overlap; disjoint spans stay
// as they are.
void SortSpans(int16_t& a, int16_t& b, int16_t& c, int16_t& d);

class TRuler : public fw::TWindow {
 public:
  TRuler(fw::TWindow* parent, int x, int y, int w, int h, int scale, bool rawLabels);

  void SetupWindow() override;

  // Inverts (left - 1, top - 1, right, bottom) with the range brush; an
  // empty rectangle draws nothing. The raster operation stays set.
  virtual void DrawRange(win::Dc& dc, const win::RECT& rect);
  // Tenths of a tick step to pixels and back.
  virtual int UnitsToPixels(int units) const;
  virtual int PixelsToUnits(int pixels) const;
  virtual void SetTrackPos(int /*pos*/) {}
  virtual void SetOrigin(int origin) = 0;
  virtual void SetRange(int from, int to) = 0;

  // A vertical line x = pos (vertical) or a horizontal line y = pos across
  // the ruler, inverted with the tracking pen.
  void DrawTrackLine(win::Dc& dc, int pos, bool vertical);
  int GetOrigin() const { return Origin; }
  int GetScale() const { return Scale; }
  int GetTickUnit() const { return TickUnit; }
  int GetTrackPos() const { return TrackPos; }
  const win::RECT& GetRange() const { return Range; }
  // False, changing nothing, for a scale below 1 (rule 1).
  bool SetScale(int scale, bool rawLabels);

 protected:
  const char* GetClassName() override { return "kxRuler"; }
  void GetWindowClass(win::WNDCLASS& wc) override;

  // The work of both rulers along their own axis: horizontal runs along x.
  void PaintAlong(win::Dc& dc, bool horizontal);
  void MoveTrackLine(int pos, bool horizontal);
  void ScrollAlong(int origin, bool horizontal);
  void MarkAlong(int from, int to, bool horizontal);

  int16_t TickUnit = 0;
  int16_t Scale;
  uint8_t RawLabels;
  int16_t Origin = 0;
  int16_t TrackPos = -1;
  win::RECT Range;
  win::Pen TrackPen;
  win::Brush RangeBrush;
};

class THRuler : public TRuler {
 public:
  THRuler(fw::TWindow* parent, int x, int y, int w, int h, int scale, bool rawLabels);
  void Paint(win::Dc& dc, bool erase, win::RECT& rect) override;
  void SetTrackPos(int pos) override;
  void SetOrigin(int origin) override;
  void SetRange(int from, int to) override;
};

class TVRuler : public TRuler {
 public:
  TVRuler(fw::TWindow* parent, int x, int y, int w, int h, int scale, bool rawLabels);
  void Paint(win::Dc& dc, bool erase, win::RECT& rect) override;
  void SetTrackPos(int pos) override;
  void SetOrigin(int origin) override;
  void SetRange(int from, int to) override;
};

}  // namespace kxctl
