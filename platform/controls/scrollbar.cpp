// The scroll bar control (see scrollbar.h).
#include "platform/controls/scrollbar.h"

#include "platform/controls/control_base.h"
#include "platform/gdi/dc.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace win {

namespace {

// Reads SBS_VERT from the style on every call, so a style changed after creation takes effect at
// the next press or paint.
bool Vertical(HWND hwnd) { return (StyleOf(hwnd) & SBS_VERT) != 0; }

// Splits the client rectangle at its middle along the bar's axis and treats each half as one
// arrow, both for presses and for painting.
LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN: {
      const RECT r = ClientRectOf(hwnd);
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const bool vertical = Vertical(hwnd);
      // A point on the midpoint belongs to the second half: on a vertical bar 40 high, y 20 gives
      // SB_LINEDOWN and y 19 gives SB_LINEUP.
      const bool second = vertical ? p.y >= r.bottom / 2 : p.x >= r.right / 2;
      RECT arrow = r;
      if (vertical) (second ? arrow.top : arrow.bottom) = r.bottom / 2;
      else (second ? arrow.left : arrow.right) = r.right / 2;
      // The pressed half goes to HoldScrollArrow in screen coordinates, with the parent as
      // receiver and the control's id as lParam.
      POINT corners[2] = {{arrow.left, arrow.top}, {arrow.right, arrow.bottom}};
      ClientToScreen(hwnd, &corners[0]);
      ClientToScreen(hwnd, &corners[1]);
      HoldScrollArrow(hwnd, {corners[0].x, corners[0].y, corners[1].x, corners[1].y}, GetParent(hwnd),
                      vertical ? WM_VSCROLL : WM_HSCROLL, second ? SB_LINEDOWN : SB_LINEUP, LPARAM(hwnd.id));
      return 0;
    }
    case WM_LBUTTONUP: ReleaseScrollArrow(hwnd); return 0;
    // Answers 1 without erasing, because the two arrows drawn in WM_PAINT cover the whole client
    // area.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (Dc* dc = BeginPaint(hwnd, &ps)) {
        const RECT r = ClientRectOf(hwnd);
        const bool vertical = Vertical(hwnd), enabled = IsWindowEnabled(hwnd);
        RECT first = r, second = r;
        if (vertical) first.bottom = second.top = r.bottom / 2;
        else first.right = second.left = r.right / 2;
        DrawScrollArrow(*dc, first, vertical, false, enabled);
        DrawScrollArrow(*dc, second, vertical, true, enabled);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterScrollBarClass() {
  // A second call finds the class already there and returns, so repeated calls register it once.
  if (GetClassInfo(kScrollBarClass, nullptr)) return;
  WNDCLASS wc;
  wc.lpfnWndProc = ScrollBarProc;
  wc.lpszClassName = kScrollBarClass;
  RegisterClass(wc);
}

}  // namespace win
