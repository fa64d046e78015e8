// The parts every standard control shares (see control_base.h).
#include "platform/controls/control_base.h"

#include "platform/controls/controls.h"
#include "platform/win/message.h"
#include "platform/win/scrollinfo.h"
#include "platform/win/window.h"

namespace win {

DWORD StyleOf(HWND hwnd) { return DWORD(GetWindowLongPtr(hwnd, GWL_STYLE)); }

RECT ClientRectOf(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  return r;
}

// The control's id goes in the low word and the code in the high word, and lParam carries the
// control's handle; a null `to` sends the notification to the parent.
void Notify(HWND hwnd, UINT code, HWND to) {
  SendMessage(to ? to : GetParent(hwnd), WM_COMMAND, MAKEWPARAM(uint16_t(GetDlgCtrlID(hwnd)), uint16_t(code)),
              LPARAM(hwnd.id));
}

std::shared_ptr<const platform::fonts::Font> FontOf(const ControlState& c) {
  return platform::fonts::Font::Create(c.font);
}

// WM_SETFONT with a null wParam keeps the stored font but still repaints when lParam is nonzero.
// WM_GETFONT answers a pointer into this record, so it stays valid only while the record lives,
// and it is 0 until a font was set, even though `font` already holds the system font.
bool CommonMessage(HWND hwnd, ControlState& c, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_SETFONT:
      if (wParam) {
        c.font = *reinterpret_cast<const LOGFONT*>(wParam);
        c.hasFont = true;
      }
      if (lParam) InvalidateRect(hwnd, nullptr, true);
      result = 0;
      return true;
    case WM_GETFONT: result = c.hasFont ? reinterpret_cast<LRESULT>(&c.font) : 0; return true;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, true); result = 0; return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Both focus messages share this branch; the flag follows the one that came, and the repaint
      // shows or hides the focus mark.
      c.focused = msg == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, true);
      result = 0;
      return true;
  }
  return false;
}

void Line(Dc& dc, int x0, int y0, int x1, int y1, int color) {
  dc.FillRect({x0, y0, x1, y1}, CreateSolidBrush(GetSysColor(color)));
}

void Edge(Dc& dc, const RECT& r, bool raised) { DrawEdge3D(dc, r, raised); }

void Background(HWND hwnd, Dc& dc, UINT ctlColor, int defaultColor) {
  RECT r;
  GetClientRect(hwnd, &r);
  // The text colour and transparent mode are set before the parent is asked, so a parent answering
  // WM_CTLCOLOR* can still change the text colour.
  dc.SetTextColor(GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  dc.SetBkMode(TRANSPARENT);
  const LRESULT answer = SendMessage(GetParent(hwnd), ctlColor, reinterpret_cast<WPARAM>(&dc), LPARAM(hwnd.id));
  // With a negative defaultColor the parent is still asked, so its colours reach the DC, but
  // nothing is filled; a nonzero answer is read as a `const Brush*`.
  if (defaultColor < 0) return;
  if (answer) dc.FillRect(r, *reinterpret_cast<const Brush*>(answer));
  else dc.FillRect(r, CreateSolidBrush(GetSysColor(defaultColor)));
}

}  // namespace win
