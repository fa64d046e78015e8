// Scroll information on windows and the bars of the non-client area: see
// scrollinfo.h.
#include "platform/win/scrollinfo.h"

#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/system_internal.h"

namespace win {
namespace {

constexpr int kMinThumb = 8;

// Answers the record of SB_HORZ or SB_VERT of a window Resolve finds, and null for any other bar
// value or a dead window; every read and write of scroll information goes through it (rule 1).
SCROLLINFO* Bar(HWND hwnd, int bar) {
  detail::Window* w = detail::Resolve(hwnd);
  if (!w || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
  return &w->bars[bar];
}

// Rule 2: page within the range's length, position within what the page leaves.
void Clamp(SCROLLINFO& s) {
  // Computed in 64 bits so a range of INT_MIN .. INT_MAX cannot overflow. Example: min 0, max 99,
  // page 150 gives length 100, so the page is cut to 100 and the last position is max(0, 99 - 100
  // + 1) = 0. A range with max below min cuts the page to 0.
  const int64_t length = int64_t(s.nMax) - s.nMin + 1;
  if (int64_t(s.nPage) > std::max<int64_t>(length, 0)) s.nPage = UINT(std::max<int64_t>(length, 0));
  // A page of 0 counts as 1 here, so with min 0, max 99 and no page the position may reach 99.
  const int64_t last = std::max<int64_t>(s.nMin, int64_t(s.nMax) - int64_t(s.nPage ? s.nPage : 1) + 1);
  s.nPos = int(std::clamp<int64_t>(s.nPos, s.nMin, last));
}

// The highest position the page leaves (rule 2).
int64_t LastPos(const SCROLLINFO& s) {
  // The same bound Clamp uses, for turning positions into thumb offsets and back.
  return std::max<int64_t>(s.nMin, int64_t(s.nMax) - int64_t(s.nPage ? s.nPage : 1) + 1);
}

// The parts of a bar along its length, in window coordinates of that axis.
struct Parts {
  int start = 0, end = 0;            // the whole bar
  int trackStart = 0, trackEnd = 0;  // between the arrows
  int thumbStart = 0, thumbEnd = 0;  // empty without a thumb
  bool HasThumb() const { return thumbEnd > thumbStart; }
};

// Example: a vertical bar 16 wide spanning 0 .. 100 has arrows of 16, so the track is 16 .. 84
// (68). With range 0 .. 99 and page 10 the thumb is max(8, 68 * 10 / 100) = 8, positions = 90 - 0
// = 90, and position 45 gives offset 45 * 60 / 90 = 30, so the thumb spans 46 .. 54.
Parts PartsOf(const detail::Window& w, int bar) {
  const RECT r = detail::ScrollBarRect(w, bar);
  const bool vertical = bar == SB_VERT;
  Parts p;
  p.start = vertical ? r.top : r.left;
  p.end = vertical ? r.bottom : r.right;
  const int thickness = vertical ? r.right - r.left : r.bottom - r.top;
  // Each arrow is as long as the bar is thick, but never more than half the bar, so a short bar
  // holds two arrows and an empty track.
  const int arrow = std::min(thickness, (p.end - p.start) / 2);
  p.trackStart = p.start + arrow;
  p.trackEnd = p.end - arrow;
  const SCROLLINFO& s = w.bars[bar];
  const int64_t span = int64_t(s.nMax) - s.nMin + 1, track = p.trackEnd - p.trackStart;
  // A disabled bar, a range of one value or a track of no length leaves the thumb empty.
  if (w.barDisabled[bar] || span <= 1 || track <= 0) return p;
  // Without a page the thumb is square, as long as the bar is thick.
  int64_t thumb = s.nPage ? std::max<int64_t>(kMinThumb, track * s.nPage / span) : thickness;
  // A thumb that would fill the track is not drawn; the bar then keeps only its arrows (rule 5).
  if (thumb >= track) return p;
  const int64_t positions = LastPos(s) - s.nMin;
  const int64_t offset = positions > 0 ? (int64_t(s.nPos) - s.nMin) * (track - thumb) / positions : 0;
  p.thumbStart = p.trackStart + int(offset);
  p.thumbEnd = p.thumbStart + int(thumb);
  return p;
}

// The thumb being dragged: its window and bar, where on the thumb the mouse
// took it, and the position it shows.
struct Drag {
  // Null while no thumb is dragged; GetScrollInfo and ScrollBarDrag test it.
  HWND hwnd;
  int bar = SB_VERT;
  // Distance from the thumb's start to the mouse at the press, so the thumb stays under the same
  // point while it moves.
  int grab = 0;
  // The position sent with SB_THUMBTRACK and SB_THUMBPOSITION, and answered for SIF_TRACKPOS.
  int pos = 0;
};
Drag& TheDrag() {
  // One drag for the whole process: a new press on any window's thumb replaces it.
  static Drag drag;
  return drag;
}

// The arrow being held (rule 6): the window that holds the mouse, the
// arrow's place on the screen and the request it repeats.
struct Hold {
  // Null while no arrow is held; HoldScrollArrow and ReleaseScrollArrow test it.
  HWND hwnd;
  RECT arrow{};
  HWND target;
  UINT msg = 0;
  UINT code = 0;
  LPARAM lParam = 0;
};
Hold& TheHold() {
  static Hold hold;
  return hold;
}

void SendHeld(const Hold& h, UINT code) { SendMessage(h.target, h.msg, MAKEWPARAM(uint16_t(code), 0), h.lParam); }

// The repeat timer's procedure. It ends the hold when the capture left, the button is up or the
// hold belongs to another window; otherwise it re-arms and sends the request only while the cursor
// lies on the arrow (right and bottom edges excluded).
void RepeatHeld(HWND hwnd, UINT, UINT_PTR, DWORD) {
  const Hold h = TheHold();
  if (h.hwnd != hwnd || GetCapture() != hwnd || !(GetKeyState(VK_LBUTTON) & 0x8000)) {
    // The capture went elsewhere, or the button is up without a release
    // that reached the window: the hold ends here.
    if (h.hwnd == hwnd) ReleaseScrollArrow(hwnd);
    else KillTimer(hwnd, kScrollRepeatTimer);
    return;
  }
  // The first tick came kScrollRepeatDelay after the press; re-arming with kScrollRepeatRate makes
  // every later tick come at the faster rate.
  SetTimer(hwnd, kScrollRepeatTimer, kScrollRepeatRate, RepeatHeld);
  const POINT p = GetCursorPos();
  if (p.x >= h.arrow.left && p.x < h.arrow.right && p.y >= h.arrow.top && p.y < h.arrow.bottom) SendHeld(h, h.code);
}

// The position goes in the high word, cut to 16 bits; lParam is 0 as rule 5 states.
void SendScroll(HWND hwnd, int bar, UINT code, int pos = 0) {
  SendMessage(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(uint16_t(code), uint16_t(pos)), 0);
}

// Draws a line as the filled rectangle x0, y0 .. x1, y1; callers pass rectangles one pixel thick.
void Line(Dc& dc, int x0, int y0, int x1, int y1, int color) {
  dc.FillRect({x0, y0, x1, y1}, CreateSolidBrush(GetSysColor(color)));
}

}  // namespace

void HoldScrollArrow(HWND hwnd, const RECT& arrow, HWND target, UINT msg, UINT code, LPARAM lParam) {
  // Only one arrow is held at a time: an earlier hold ends first, with its SB_ENDSCROLL.
  if (TheHold().hwnd) ReleaseScrollArrow(TheHold().hwnd);
  const Hold h{hwnd, arrow, target, msg, code, lParam};
  SendHeld(h, code);
  // The first request may destroy the window or its target; then no hold, capture or timer is set
  // up.
  if (!IsWindow(hwnd) || !IsWindow(target)) return;
  TheHold() = h;
  SetCapture(hwnd);
  SetTimer(hwnd, kScrollRepeatTimer, kScrollRepeatDelay, RepeatHeld);
}

bool ReleaseScrollArrow(HWND hwnd) {
  const Hold h = TheHold();
  if (!hwnd || h.hwnd != hwnd) return false;
  // The hold is cleared before SB_ENDSCROLL goes out, so a handler that holds another arrow or
  // releases again finds no stale hold.
  TheHold() = Hold();
  KillTimer(hwnd, kScrollRepeatTimer);
  if (GetCapture() == hwnd) ReleaseCapture();
  if (IsWindow(h.target)) SendHeld(h, SB_ENDSCROLL);
  return true;
}

bool GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  const SCROLLINFO* s = Bar(hwnd, bar);
  if (!s || !info) return false;
  if (info->fMask & SIF_RANGE) info->nMin = s->nMin, info->nMax = s->nMax;
  if (info->fMask & SIF_PAGE) info->nPage = s->nPage;
  if (info->fMask & SIF_POS) info->nPos = s->nPos;
  if (info->fMask & SIF_TRACKPOS) {
    const Drag& d = TheDrag();
    // While this window's bar is dragged the track position is the dragged one; otherwise it
    // equals nPos.
    info->nTrackPos = d.hwnd == hwnd && d.bar == bar ? d.pos : s->nPos;
  }
  return true;
}

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO& info, bool redraw) {
  SCROLLINFO* s = Bar(hwnd, bar);
  if (!s) return 0;
  detail::Window* w = detail::Resolve(hwnd);
  // Whether the bar showed before the write, to tell afterwards whether rule 4's frame change is
  // due.
  const bool shown = detail::ScrollBarShown(*w, bar);
  // A max below min is raised to min, e.g. min 10, max 5 stores 10 .. 10.
  if (info.fMask & SIF_RANGE) s->nMin = info.nMin, s->nMax = std::max(info.nMin, info.nMax);
  if (info.fMask & SIF_PAGE) s->nPage = info.nPage;
  if (info.fMask & SIF_POS) s->nPos = info.nPos;
  Clamp(*s);
  const int pos = s->nPos;
  // The frame change repaints the frame itself, so redraw is only asked for when the bar's
  // visibility stayed the same.
  if (detail::ScrollBarShown(*w, bar) != shown) detail::FrameChanged(hwnd);  // rule 4
  else if (redraw) RedrawWindow(hwnd, nullptr, RDW_FRAME);
  return pos;
}

int GetScrollPos(HWND hwnd, int bar) {
  const SCROLLINFO* s = Bar(hwnd, bar);
  return s ? s->nPos : 0;
}

int SetScrollPos(HWND hwnd, int bar, int pos, bool redraw) {
  // Read before the write; a dead window or another bar answers 0 and writes nothing.
  const int old = GetScrollPos(hwnd, bar);
  SCROLLINFO info;
  info.fMask = SIF_POS;
  info.nPos = pos;
  SetScrollInfo(hwnd, bar, info, redraw);
  return old;
}

bool EnableScrollBar(HWND hwnd, int bars, UINT arrows) {
  detail::Window* w = detail::Resolve(hwnd);
  if (!w) return false;
  bool changed = false;
  for (int bar : {SB_HORZ, SB_VERT}) {
    if (bars != SB_BOTH && bars != bar) continue;
    // Any value other than ESB_DISABLE_BOTH enables the bar; a bars value other than SB_HORZ,
    // SB_VERT or SB_BOTH changes nothing.
    const bool off = arrows == ESB_DISABLE_BOTH;
    changed |= w->barDisabled[bar] != off;
    w->barDisabled[bar] = off;
  }
  if (changed) RedrawWindow(hwnd, nullptr, RDW_FRAME);
  return changed;
}

// Draws four outer one-pixel lines and four inner ones inset by one; raised lights the top and
// left and darkens the bottom and right, sunken swaps them. The bottom and right lines come after
// the top and left ones, so they take the corners.
void DrawEdge3D(Dc& dc, const RECT& r, bool raised) {
  const int outerLight = raised ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW;
  const int outerDark = raised ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT;
  const int innerLight = raised ? COLOR_BTNFACE : COLOR_3DDKSHADOW;
  const int innerDark = raised ? COLOR_BTNSHADOW : COLOR_BTNFACE;
  Line(dc, r.left, r.top, r.right - 1, r.top + 1, outerLight);
  Line(dc, r.left, r.top, r.left + 1, r.bottom - 1, outerLight);
  Line(dc, r.left, r.bottom - 1, r.right, r.bottom, outerDark);
  Line(dc, r.right - 1, r.top, r.right, r.bottom, outerDark);
  Line(dc, r.left + 1, r.top + 1, r.right - 2, r.top + 2, innerLight);
  Line(dc, r.left + 1, r.top + 1, r.left + 2, r.bottom - 2, innerLight);
  Line(dc, r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1, innerDark);
  Line(dc, r.right - 2, r.top + 1, r.right - 1, r.bottom - 1, innerDark);
}

void DrawScrollArrow(Dc& dc, const RECT& box, bool vertical, bool forward, bool enabled) {
  dc.FillRect(box, SolidBrush(GetSysColor(COLOR_BTNFACE)));
  DrawEdge3D(dc, box, true);
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  // d turns the triangle round. Example: vertical forward, centre (8, 8): tip (8, 10), base (5, 7)
  // .. (11, 7); backward, d * s / 2 truncates to -1, giving tip (8, 6) and base at y 9, the mirror
  // image.
  const int s = 3, d = forward ? 1 : -1;
  POINT tip, a, b;
  if (vertical) {
    tip = {cx, cy + d * s / 2 + d}, a = {cx - s, cy - d * s / 2}, b = {cx + s, cy - d * s / 2};
  } else {
    tip = {cx + d * s / 2 + d, cy}, a = {cx - d * s / 2, cy - s}, b = {cx - d * s / 2, cy + s};
  }
  const COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  const Pen oldPen = dc.SelectPen(Pen{PS_SOLID, 1, ink});
  const Brush oldBrush = dc.SelectBrush(SolidBrush(ink));
  const POINT points[] = {tip, a, b};
  dc.Polygon(points);
  // The former brush and pen go back, so the caller's selections survive the arrow.
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
}

namespace detail {

bool ScrollBarShown(const Window& w, int bar) {
  if (!(w.style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) return false;
  const SCROLLINFO& s = w.bars[bar];
  // Example: range 0 .. 99 with page 100 hides the bar (100 > 99); page 99 shows it.
  return s.nMax > s.nMin && int64_t(s.nPage) <= int64_t(s.nMax) - s.nMin;
}

RECT ScrollBarRect(const Window& w, int bar) {
  const RECT& c = w.client;
  // Rectangles in the window's coordinates, just outside the client rectangle: right of it for the
  // vertical bar, below it for the horizontal one.
  if (bar == SB_VERT) return {c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
  return {c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
}

void PaintScrollBars(const Window& w, Dc& dc) {
  const bool both = ScrollBarShown(w, SB_VERT) && ScrollBarShown(w, SB_HORZ);
  for (int bar : {SB_HORZ, SB_VERT}) {
    if (!ScrollBarShown(w, bar)) continue;
    const bool vertical = bar == SB_VERT, enabled = !w.barDisabled[bar];
    const RECT r = ScrollBarRect(w, bar);
    const Parts p = PartsOf(w, bar);
    const auto along = [&](int from, int to) {
      return vertical ? RECT{r.left, from, r.right, to} : RECT{from, r.top, to, r.bottom};
    };
    dc.FillRect(r, CreateSolidBrush(RGB(224, 224, 224)));
    DrawScrollArrow(dc, along(p.start, p.trackStart), vertical, false, enabled);
    DrawScrollArrow(dc, along(p.trackEnd, p.end), vertical, true, enabled);
    if (p.HasThumb()) {
      const RECT thumb = along(p.thumbStart, p.thumbEnd);
      dc.FillRect(thumb, CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
      DrawEdge3D(dc, thumb, true);
    }
  }
  // With both bars the square where they meet belongs to neither; it is filled separately.
  if (both) {
    const RECT v = ScrollBarRect(w, SB_VERT), h = ScrollBarRect(w, SB_HORZ);
    dc.FillRect({v.left, h.top, v.right, h.bottom}, CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
  }
}

// p must be in the same window coordinates as ScrollBarRect; the vertical bar is tested first.
LRESULT ScrollBarHitTest(const Window& w, POINT p) {
  for (int bar : {SB_VERT, SB_HORZ}) {
    if (!ScrollBarShown(w, bar)) continue;
    const RECT r = ScrollBarRect(w, bar);
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return bar == SB_VERT ? HTVSCROLL : HTHSCROLL;
  }
  return HTNOWHERE;
}

void ScrollBarPress(HWND hwnd, int bar, POINT screen) {
  const Window* w = Resolve(hwnd);
  if (!w || !ScrollBarShown(*w, bar) || w->barDisabled[bar]) return;
  RECT window;
  GetWindowRect(hwnd, &window);
  // The press along the bar's axis in window coordinates, matching PartsOf.
  const int at = bar == SB_VERT ? screen.y - window.top : screen.x - window.left;
  const Parts p = PartsOf(*w, bar);
  UINT code;
  if (at < p.trackStart || at >= p.trackEnd) {
    const bool first = at < p.trackStart;
    const RECT r = ScrollBarRect(*w, bar);
    const int from = first ? p.start : p.trackEnd, to = first ? p.trackStart : p.end;
    RECT arrow = bar == SB_VERT ? RECT{r.left, from, r.right, to} : RECT{from, r.top, to, r.bottom};
    // The arrow goes to screen coordinates, since RepeatHeld compares it with GetCursorPos.
    arrow = {arrow.left + window.left, arrow.top + window.top, arrow.right + window.left, arrow.bottom + window.top};
    HoldScrollArrow(hwnd, arrow, hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, first ? SB_LINEUP : SB_LINEDOWN, 0);
    return;
  }
  if (!p.HasThumb()) return;  // a bar too short for its thumb keeps only its arrows
  else if (at < p.thumbStart) code = SB_PAGEUP;
  else if (at >= p.thumbEnd) code = SB_PAGEDOWN;
  else {
    // The thumb is taken: capture sends later moves and the release to this window, and
    // ScrollBarDrag handles them.
    TheDrag() = {hwnd, bar, at - p.thumbStart, w->bars[bar].nPos};
    SetCapture(hwnd);
    return;
  }
  SendScroll(hwnd, bar, code);
  // The page request may destroy the window, so SB_ENDSCROLL follows only if it still lives.
  if (IsWindow(hwnd)) SendScroll(hwnd, bar, SB_ENDSCROLL);
}

bool ScrollBarDrag(HWND hwnd, UINT msg, LPARAM lParam) {
  // A release ends an arrow hold first and is consumed by it.
  if (msg == WM_LBUTTONUP && ReleaseScrollArrow(hwnd)) return true;
  Drag& d = TheDrag();
  if (!d.hwnd || d.hwnd != hwnd || (msg != WM_MOUSEMOVE && msg != WM_LBUTTONUP)) return false;
  const Window* w = Resolve(hwnd);
  if (!w) {
    d = Drag();
    return false;
  }
  // The mouse in client coordinates; the parts in window coordinates.
  const int at = d.bar == SB_VERT ? GET_Y_LPARAM(lParam) + w->client.top : GET_X_LPARAM(lParam) + w->client.left;
  const Parts p = PartsOf(*w, d.bar);
  const SCROLLINFO& s = w->bars[d.bar];
  const int64_t room = (p.trackEnd - p.trackStart) - (p.thumbEnd - p.thumbStart), positions = LastPos(s) - s.nMin;
  if (room > 0) {
    const int64_t offset = std::clamp<int64_t>(at - d.grab - p.trackStart, 0, room);
    // The inverse of PartsOf, rounded to the nearest position. Example: room 60, positions 90,
    // offset 30 gives (2700 + 30) / 60 = 45.
    d.pos = int(s.nMin + (offset * positions + room / 2) / room);
  }
  // A copy, since d is reset at the release before the messages are sent.
  const Drag now = d;
  if (msg == WM_LBUTTONUP) {
    d = Drag();
    ReleaseCapture();
    SendScroll(hwnd, now.bar, SB_THUMBPOSITION, now.pos);
    if (IsWindow(hwnd)) SendScroll(hwnd, now.bar, SB_ENDSCROLL);
  } else {
    SendScroll(hwnd, now.bar, SB_THUMBTRACK, now.pos);
  }
  return true;
}

}  // namespace detail

}  // namespace win
