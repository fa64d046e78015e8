// Scroll information of a window's own scroll bars (SB_HORZ, SB_VERT): the
// range, page and position a scroller keeps there.
//
// What always holds:
//   1. Each window carries one record per bar, all zero when it is made;
//      only a live window's record is read or written.
//   2. After every write the position lies in min .. max - page + 1 (at
//      least min), and the page in 0 .. max - min + 1, as a real bar
//      keeps them; a write names by its mask (SIF_*) the fields it sets.
//   3. A write with redraw asks for the window's frame to be painted
//      again (the bars belong to the non-client area).
//   4. A bar shows while the window has its style bit (WS_HSCROLL,
//      WS_VSCROLL) and its range leaves something to scroll (max above min,
//      the page shorter than the range); a write that shows or hides it
//      changes the frame: the client rectangle shrinks or grows by the
//      bar's thickness and the window gets WM_SIZE.
//   5. A shown bar lies in the non-client area: the vertical one right of
//      the client, the horizontal one below it, the corner between them
//      filled. DefWindowProc paints it, hit-tests it (HTVSCROLL,
//      HTHSCROLL) and turns a press into WM_VSCROLL/WM_HSCROLL (lParam 0):
//      an arrow SB_LINEUP/SB_LINEDOWN, the track beside the thumb
//      SB_PAGEUP/SB_PAGEDOWN, each followed by SB_ENDSCROLL; a drag of the
//      thumb SB_THUMBTRACK with each move and SB_THUMBPOSITION at the
//      release, then SB_ENDSCROLL. A bar disabled by EnableScrollBar takes
//      no press; one too short for its thumb takes presses on its arrows.
//   6. A held arrow repeats: the press sends its request at once, the
//      first repeat follows kScrollRepeatDelay later, the next ones every
//      kScrollRepeatRate, all on the window system's clock (a virtual one
//      in tests). The arrow holds the mouse captured; a repeat is sent only
//      while the cursor is on the arrow, and the release (or the loss of
//      the capture) ends the hold with SB_ENDSCROLL. The scroll bar control
//      holds its arrows the same way.
#pragma once

#include "platform/win/winuser.h"

namespace win {

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;

constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// Scroll request codes of WM_HSCROLL and WM_VSCROLL (low word of wParam).
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_ENDSCROLL = 8;

struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};

// Fill the fields the mask names; false for a dead window or another bar.
bool GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
// Answers the new position (rule 2); 0 for a dead window or another bar.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO& info, bool redraw);
int GetScrollPos(HWND hwnd, int bar);
// Answers the former position.
int SetScrollPos(HWND hwnd, int bar, int pos, bool redraw);

constexpr int SB_BOTH = 3;
constexpr UINT ESB_ENABLE_BOTH = 0;
constexpr UINT ESB_DISABLE_BOTH = 3;
// Enables or disables the bar (SB_HORZ, SB_VERT or SB_BOTH); false when
// nothing changed.
bool EnableScrollBar(HWND hwnd, int bars, UINT arrows);

// Auto-repeat of a held arrow (rule 6).
constexpr UINT kScrollRepeatDelay = 400;
constexpr UINT kScrollRepeatRate = 50;
// The timer id a held arrow runs on (its own procedure takes it, the window
// never sees it).
constexpr UINT_PTR kScrollRepeatTimer = 0xFFF5;
// Holds an arrow of a bar of `hwnd` (arrow: its rectangle on the screen):
// sends msg (WM_HSCROLL, WM_VSCROLL) with MAKEWPARAM(code, 0) and lParam to
// target now and again while held, and SB_ENDSCROLL when it ends.
void HoldScrollArrow(HWND hwnd, const RECT& arrow, HWND target, UINT msg, UINT code, LPARAM lParam);
// Ends the hold of an arrow of hwnd (the button went up); false when hwnd
// holds none.
bool ReleaseScrollArrow(HWND hwnd);

// A raised or sunken box edge of two lines, as buttons and bars draw them.
void DrawEdge3D(Dc& dc, const RECT& r, bool raised);
// One arrow box of a scroll bar: face, raised edge and a triangle pointing
// along the bar (forward: down or right).
void DrawScrollArrow(Dc& dc, const RECT& box, bool vertical, bool forward, bool enabled);

}  // namespace win
