// DefWindowProc: what a window does with a message its own proc passes on
// (see window.h).
#include <algorithm>
#include <cstring>

#include "platform/win/cursor.h"
#include "platform/win/input.h"
#include "platform/win/menuloop.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/system_internal.h"
#include "platform/win/window.h"

namespace win {

using detail::Find;
using detail::Window;

namespace {

LRESULT SizingEdge(const Window& w, POINT p);

LRESULT HitTest(HWND hwnd, POINT screen) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return HTNOWHERE;
  if (screen.x < r.left || screen.y < r.top || screen.x >= r.right || screen.y >= r.bottom) return HTNOWHERE;
  const Window* w = Find(hwnd);
  const POINT p{screen.x - r.left, screen.y - r.top};
  if (p.x >= w->client.left && p.y >= w->client.top && p.x < w->client.right && p.y < w->client.bottom)
    return HTCLIENT;
  if (const LRESULT bar = detail::ScrollBarHitTest(*w, p); bar != HTNOWHERE) return bar;
  const RECT insets = NonClientInsets(w->style, w->exStyle);
  if (const LRESULT edge = SizingEdge(*w, p); edge != HTNOWHERE) return edge;
  if (const RECT box = CloseBoxRect(hwnd); p.x >= box.left && p.x < box.right && p.y >= box.top && p.y < box.bottom)
    return HTCLOSE;
  if ((w->style & WS_CAPTION) == WS_CAPTION && p.y < insets.top && p.y >= insets.left) return HTCAPTION;
  if (detail::MenuBarItemAt(hwnd, p) >= 0) return HTMENU;
  return HTBORDER;
}

// The edge or corner of a sizing frame at p (window coordinates), or
// HTNOWHERE: the frame's width from each side, and along the sides a
// caption's height from each corner counts as the corner. A minimized or
// maximized window has no sizing frame.
LRESULT SizingEdge(const Window& w, POINT p) {
  if (!(w.style & WS_THICKFRAME) || (w.style & (WS_MINIMIZE | WS_MAXIMIZE))) return HTNOWHERE;
  const int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  const int frame = GetSystemMetrics(SM_CXFRAME), corner = GetSystemMetrics(SM_CYCAPTION);
  const bool left = p.x < frame, right = p.x >= width - frame, top = p.y < frame, bottom = p.y >= height - frame;
  if (!left && !right && !top && !bottom) return HTNOWHERE;
  const bool nearLeft = p.x < corner, nearRight = p.x >= width - corner;
  const bool nearTop = p.y < corner, nearBottom = p.y >= height - corner;
  if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
  if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
  if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
  if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
  return left ? HTLEFT : right ? HTRIGHT : top ? HTTOP : HTBOTTOM;
}

// The track sizes of rule 7 of window.h before the window's own answer.
MINMAXINFO DefaultMinMaxInfo(const Window& w) {
  const RECT in = NonClientInsets(w.style, w.exStyle);
  const int cx = GetSystemMetrics(SM_CXSCREEN) + in.left + in.right;
  const int cy = GetSystemMetrics(SM_CYSCREEN) + in.top + in.bottom;
  MINMAXINFO info{};
  info.ptMaxSize = {cx, cy};
  info.ptMaxPosition = {-in.left, -in.top};
  info.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  info.ptMaxTrackSize = {cx, cy};
  return info;
}

// How far one arrow key moves an edge or the window in the keyboard loops.
constexpr int kKeyStep = 8;

// The loops of the frame keep the pointer's and the keys' input to
// themselves; the rest (paint, timers, posted messages) goes on as usual.
void DispatchUnlessInput(const MSG& msg) {
  if ((msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) &&
      (msg.message < WM_MOUSEFIRST || msg.message > WM_MOUSELAST) &&
      (msg.message < WM_NCMOUSEMOVE || msg.message > WM_NCLBUTTONDBLCLK))
    DispatchMessage(&msg);
}

// A loop of the frame that holds the pointer for the window (capture):
// every message goes to step until it answers true, the capture is taken
// away or the window goes. A quit ends the loop and is posted again for the
// loops outside.
template <class Step>
void CaptureLoop(HWND hwnd, const char* name, Step step) {
  SetCapture(hwnd);
  {
    LoopScope scope(name);
    bool done = false;
    while (!done && IsWindow(hwnd) && GetCapture() == hwnd) {
      MSG msg;
      bool quit = false;
      if (NextLoopMessage(msg, quit)) done = step(msg);
      else if (quit) break;
    }
  }
  if (GetCapture() == hwnd) ReleaseCapture();
}

// The sizing loop of rule 7 of window.h: the edges that hit names follow
// the pointer until the button goes up (Return keeps, Escape puts back the
// rectangle the loop began with). start: where the pointer was pressed, on
// the screen.
//
// From the system menu (keyboard: true) the loop follows the arrow keys
// instead: hit HTCAPTION moves the whole window, HTNOWHERE sizes it, and
// the first arrow on each axis picks the edge on that side, the later ones
// move it; Return or a button press keeps, Escape puts back.
void SizeLoop(HWND hwnd, LRESULT hit, POINT start, bool keyboard) {
  RECT origin;
  if (!GetWindowRect(hwnd, &origin)) return;
  bool left = hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT;
  bool right = hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT;
  bool top = hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT;
  bool bottom = hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT;
  const bool move = hit == HTCAPTION;
  const auto place = [&](RECT r) {
    const HWND parent = (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : HWND();
    POINT at{r.left, r.top};
    if (parent) ScreenToClient(parent, &at);
    MoveWindow(hwnd, at.x, at.y, r.right - r.left, r.bottom - r.top);
  };
  const auto track = [&](POINT pt) {
    const int dx = pt.x - start.x, dy = pt.y - start.y;
    if (move) {
      place({origin.left + dx, origin.top + dy, origin.right + dx, origin.bottom + dy});
      return;
    }
    MINMAXINFO info;
    GetMinMaxInfo(hwnd, &info);
    const auto fit = [](int size, int low, int high) { return std::max(low, std::min(size, std::max(low, high))); };
    const int cx = fit(origin.right - origin.left + (right ? dx : left ? -dx : 0), info.ptMinTrackSize.x,
                       info.ptMaxTrackSize.x);
    const int cy = fit(origin.bottom - origin.top + (bottom ? dy : top ? -dy : 0), info.ptMinTrackSize.y,
                       info.ptMaxTrackSize.y);
    // The edge that does not move stays where it was.
    const int x = left ? origin.right - cx : origin.left, y = top ? origin.bottom - cy : origin.top;
    place({x, y, x + cx, y + cy});
  };
  // The keyboard loops keep where the arrows have led as a pointer of their own.
  POINT keyPt = start;
  const auto arrow = [&](WPARAM key) {
    const bool horizontal = key == VK_LEFT || key == VK_RIGHT;
    const int sign = key == VK_LEFT || key == VK_UP ? -1 : 1;
    if (!move) {
      bool& low = horizontal ? left : top;
      bool& high = horizontal ? right : bottom;
      if (!low && !high) {
        (sign < 0 ? low : high) = true;
        return;
      }
    }
    // A step against the least or largest size leaves the pointer where the frame stops.
    (horizontal ? keyPt.x : keyPt.y) += sign * kKeyStep;
    track(keyPt);
    RECT now;
    if (!move && GetWindowRect(hwnd, &now)) {
      if (horizontal) keyPt.x = start.x + (right ? now.right - origin.right : now.left - origin.left);
      else keyPt.y = start.y + (bottom ? now.bottom - origin.bottom : now.top - origin.top);
    }
  };
  // The pointer shows the directions the grip moves in while the loop runs.
  const uint32_t shape = move || (keyboard && hit == HTNOWHERE) ? IDC_SIZEALL
                         : (left && top) || (right && bottom)   ? IDC_SIZENWSE
                         : (right && top) || (left && bottom)   ? IDC_SIZENESW
                         : left || right                        ? IDC_SIZEWE
                                                                : IDC_SIZENS;
  const HCURSOR oldCursor = SetCursor(LoadCursor(nullptr, shape));
  SendMessage(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  CaptureLoop(hwnd, move ? "move loop" : "size loop", [&](const MSG& msg) {
    switch (msg.message) {
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE:
        if (!keyboard) track(msg.pt);
        return false;
      case WM_LBUTTONUP:
      case WM_NCLBUTTONUP:
        if (!keyboard) track(msg.pt);
        return !keyboard;
      case WM_LBUTTONDOWN:
      case WM_NCLBUTTONDOWN:
      case WM_RBUTTONDOWN: return keyboard;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (keyboard && (msg.wParam == VK_LEFT || msg.wParam == VK_RIGHT || msg.wParam == VK_UP ||
                         msg.wParam == VK_DOWN))
          arrow(msg.wParam);
        if (msg.wParam == VK_ESCAPE) place(origin);
        return msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN;
      default: DispatchUnlessInput(msg); return false;
    }
  });
  SetCursor(oldCursor);
  if (IsWindow(hwnd)) SendMessage(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

// A press on the close box closes the window only when the button goes up
// over the box again, as a button's click does: let go anywhere else (or
// Escape), and the window stays.
bool CloseBoxClicked(HWND hwnd) {
  bool clicked = false;
  CaptureLoop(hwnd, "close box", [&](const MSG& msg) {
    switch (msg.message) {
      case WM_LBUTTONUP:
      case WM_NCLBUTTONUP: clicked = HitTest(hwnd, msg.pt) == HTCLOSE; return true;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: return msg.wParam == VK_ESCAPE;
      default: DispatchUnlessInput(msg); return false;
    }
  });
  return clicked && IsWindow(hwnd);
}

}  // namespace

void GetMinMaxInfo(HWND hwnd, MINMAXINFO* info) {
  const Window* w = Find(hwnd);
  if (!w || !info) return;
  *info = DefaultMinMaxInfo(*w);
  SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(info));
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = detail::Resolve(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: return 1;
    case WM_NCCALCSIZE: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      const RECT in = NonClientInsets(w->style, w->exStyle);
      r->left += in.left, r->top += in.top + detail::MenuBarHeight(*w), r->right -= in.right, r->bottom -= in.bottom;
      if (detail::ScrollBarShown(*w, SB_VERT)) r->right -= GetSystemMetrics(SM_CXVSCROLL);
      if (detail::ScrollBarShown(*w, SB_HORZ)) r->bottom -= GetSystemMetrics(SM_CYHSCROLL);
      return 0;
    }
    case WM_NCHITTEST: return HitTest(hwnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_SETCURSOR: {
      // The parent may choose for its children; else the client area shows
      // the class cursor of the window under the pointer (wParam), and
      // everything else, or a class without one, shows the arrow.
      const Window* self = Find(hwnd);
      if (self && self->IsChild() && SendMessage(self->parent, WM_SETCURSOR, wParam, lParam)) return 1;
      const Window* under = Find(HWND(uint32_t(wParam)));
      const HCURSOR own = under && LOWORD(lParam) == HTCLIENT ? under->classCursor : HCURSOR();
      SetCursor(own ? own : LoadCursor(nullptr, IDC_ARROW));
      return 1;
    }
    case WM_NCPAINT: {
      if (Dc* dc = GetWindowDC(hwnd)) {
        DrawDefaultFrame(hwnd, *dc, GetActiveWindow() == GetTopLevel(hwnd));
        ReleaseDC(hwnd, dc);
      }
      return 0;
    }
    case WM_NCLBUTTONDOWN:
      if (LRESULT(wParam) >= HTLEFT && LRESULT(wParam) <= HTBOTTOMRIGHT) {
        SendMessage(hwnd, WM_SYSCOMMAND, SC_SIZE + WPARAM(LRESULT(wParam) - HTLEFT + 1), lParam);
        return 0;
      }
      if (wParam == WPARAM(HTCLOSE)) {
        if (CloseBoxClicked(hwnd)) SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
        return 0;
      }
      // A press on the caption moves the window with the pointer.
      if (wParam == WPARAM(HTCAPTION)) {
        SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE + WPARAM(HTCAPTION), lParam);
        return 0;
      }
      if (wParam == WPARAM(HTMENU)) {
        RECT r;
        GetWindowRect(hwnd, &r);
        const int item = detail::MenuBarItemAt(hwnd, {GET_X_LPARAM(lParam) - r.left, GET_Y_LPARAM(lParam) - r.top});
        if (item >= 0) detail::OpenMenuBarItem(hwnd, item);
      } else if (wParam == WPARAM(HTVSCROLL) || wParam == WPARAM(HTHSCROLL)) {
        detail::ScrollBarPress(hwnd, wParam == WPARAM(HTVSCROLL) ? SB_VERT : SB_HORZ,
                               {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      }
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: detail::ScrollBarDrag(hwnd, msg, lParam); return 0;
    case WM_SYSCHAR: {
      // Alt and a letter: the bar item of the top-level window with that mnemonic.
      const HWND top = GetTopLevel(hwnd);
      if (const int item = detail::MenuBarMnemonic(top, uint8_t(wParam)); item >= 0) detail::OpenMenuBarItem(top, item);
      return 0;
    }
    case WM_SYSKEYUP:
      // Alt pressed and released alone: menu mode on the top-level window's bar.
      if (wParam == VK_MENU && detail::Sys().altAlone) {
        detail::Sys().altAlone = false;
        EnterMenuBarMode(GetTopLevel(hwnd));
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the top-level window, as its close box does.
      if (wParam == VK_F4 && GetKeyState(VK_MENU) < 0)
        PostMessage(GetTopLevel(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        return 0;
      }
      // A size command from the frame names its edge in the low bits.
      if ((wParam & 0xFFF0) == SC_SIZE && (wParam & 0xF) >= 1 && (wParam & 0xF) <= 8)
        SizeLoop(hwnd, HTLEFT + LRESULT(wParam & 0xF) - 1, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, false);
      // Size and Move of the system menu: by keyboard, as the frame allows.
      else if (wParam == SC_SIZE && (w->style & WS_THICKFRAME) && !(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
        SizeLoop(hwnd, HTNOWHERE, GetCursorPos(), true);
      else if (wParam == SC_MOVE && !(w->style & WS_MAXIMIZE))
        SizeLoop(hwnd, HTCAPTION, GetCursorPos(), true);
      // A move command from the caption: the pointer drags the window.
      else if (wParam == SC_MOVE + WPARAM(HTCAPTION) && !(w->style & WS_MAXIMIZE))
        SizeLoop(hwnd, HTCAPTION, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, false);
      return 0;
    case WM_GETMINMAXINFO: return 0;
    case WM_SETICON: {
      if (wParam != ICON_SMALL && wParam != ICON_BIG) return 0;
      const HICON old = w->icons[wParam];
      w->icons[wParam] = HICON(uint32_t(lParam));
      if ((w->style & WS_CAPTION) == WS_CAPTION) RedrawWindow(hwnd, nullptr, RDW_FRAME);
      return LRESULT(old.id);
    }
    case WM_GETICON: return wParam == ICON_SMALL || wParam == ICON_BIG ? LRESULT(w->icons[wParam].id) : 0;
    case WM_NCACTIVATE:
      RedrawWindow(hwnd, nullptr, RDW_FRAME);
      return 1;
    case WM_ERASEBKGND: {
      if (w->background == CLR_INVALID) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      reinterpret_cast<Dc*>(wParam)->FillRect(r, CreateSolidBrush(w->background));
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      w->text = text ? text : "";
      if ((w->style & WS_CAPTION) == WS_CAPTION) RedrawWindow(hwnd, nullptr, RDW_FRAME);
      return 1;
    }
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      const size_t n = std::min(w->text.size(), size_t(wParam) - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), n);
      reinterpret_cast<char*>(lParam)[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_KEYDOWN:
      // F1 asks for help on the window that has the keys.
      if (wParam == VK_F1) {
        HELPINFO info;
        info.iCtrlId = int(w->ctrlId);
        info.hItemHandle = hwnd;
        info.MousePos = GetCursorPos();
        SendMessage(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      }
      return 0;
    case WM_HELP:
      // Help goes up to the parent, or to the owner of a top-level window.
      if (const HWND up = GetParent(hwnd)) return SendMessage(up, WM_HELP, wParam, lParam);
      return 0;
    case WM_MOUSEWHEEL:
      // A wheel turn goes up the tree to a window that scrolls; a top-level
      // window ends it.
      if (w->IsChild()) return SendMessage(w->parent, WM_MOUSEWHEEL, wParam, lParam);
      return 0;
    case WM_MOUSEACTIVATE:
      if (w->IsChild()) {
        if (const LRESULT r = SendMessage(w->parent, WM_MOUSEACTIVATE, wParam, lParam)) return r;
      }
      return MA_ACTIVATE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (!focus || GetTopLevel(focus) != hwnd) SetFocus(FocusToRestore(hwnd));
      }
      return 0;
  }
  return 0;
}

}  // namespace win
