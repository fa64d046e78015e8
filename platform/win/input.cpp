// Raw input in, routed messages out, and the key table (see input.h).
#include "platform/win/input.h"

#include <cstdlib>

#include "platform/win/mdi.h"
#include "platform/win/message.h"
#include "platform/win/system_internal.h"

namespace win {

using detail::Find;
using detail::Sys;
using detail::Window;

namespace {

// Whether the target lies in a document window (WS_EX_MDICHILD) below a
// sibling: the active document is always the top one, so a press there
// asks an inactive document to become active.
bool InBackDocument(HWND target) {
  // Walks up from the target until the first window with WS_EX_MDICHILD. Reaching a top-level
  // window or an unknown handle first means the target is not inside a document.
  for (HWND h = target; h;) {
    const detail::Window* w = Find(h);
    if (!w || !w->IsChild()) return false;
    if (w->exStyle & WS_EX_MDICHILD) {
      const std::vector<HWND> siblings = GetChildren(w->parent);
      // GetChildren lists the parent's children topmost first, so any sibling other than the front
      // one is a back document.
      return !siblings.empty() && siblings.front() != h;
    }
    h = w->parent;
  }
  return false;
}

constexpr DWORD kDoubleClickMs = 500;

UINT ButtonMessage(MouseButton button, bool down) {
  switch (button) {
    case MouseButton::kLeft: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case MouseButton::kRight: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case MouseButton::kMiddle: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    case MouseButton::kNone: break;
  }
  // kNone, a plain pointer move, maps to WM_MOUSEMOVE.
  return WM_MOUSEMOVE;
}

UINT ButtonKey(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: return VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return VK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: return VK_MBUTTON;
  }
  // Moves and wheel turns have no button key, so SetKey is skipped for them.
  return 0;
}

bool IsButtonDown(UINT msg) { return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN; }

// A window takes input only while it and every ancestor are enabled and visible.
bool TakesInput(HWND hwnd) {
  // Climbs through parents only. The walk stops at the first window that is not a child.
  for (const Window* w = Find(hwnd); w; w = w->IsChild() ? Find(w->parent) : nullptr)
    if ((w->style & WS_DISABLED) || !(w->style & WS_VISIBLE)) return false;
  // The loop accepts an unknown handle without checking it, so this line rejects handles that name
  // no window.
  return Find(hwnd) != nullptr;
}

WPARAM MouseKeys() {
  const auto& k = Sys().keys;
  WPARAM w = 0;
  // Bit 0x80 of a key-table entry means the key is down.
  if (k[VK_LBUTTON] & 0x80) w |= MK_LBUTTON;
  if (k[VK_RBUTTON] & 0x80) w |= MK_RBUTTON;
  if (k[VK_MBUTTON] & 0x80) w |= MK_MBUTTON;
  if (k[VK_SHIFT] & 0x80) w |= MK_SHIFT;
  if (k[VK_CONTROL] & 0x80) w |= MK_CONTROL;
  return w;
}

void SetKey(UINT vk, bool down) {
  // Bit 0x80 marks the key as down and bit 0 as toggled. A press while up flips the toggle and
  // sets down: 0x00 becomes 0x81, and a later press from 0x01 becomes 0x80. A repeated press while
  // down changes nothing. A release keeps only the toggle bit.
  uint8_t& k = Sys().keys[vk & 0xFF];
  if (down) k = uint8_t((k & 0x80) ? k : ((k ^ 1) | 0x80));
  else k = uint8_t(k & 1);
}

void Push(const detail::RawInput& in) { Sys().input.push_back(in); }

bool RouteKey(const detail::RawInput& in, MSG& out, bool remove) {
  auto& s = Sys();
  // Keys go to the focus window, else the active window. With neither, the input is not routed.
  const HWND target = s.focus ? s.focus : s.active;
  if (!target || !TakesInput(target)) return false;
  out.hwnd = target;
  // With Alt held (and not Ctrl), or for Alt itself, a key is a system key.
  const bool alt = UINT(in.wParam) == VK_MENU || (GetKeyState(VK_MENU) < 0 && GetKeyState(VK_CONTROL) >= 0);
  // Turning WM_KEYDOWN or WM_KEYUP into its WM_SYS* form by offset relies on both pairs being
  // spaced the same way.
  out.message = alt ? in.kind - WM_KEYDOWN + WM_SYSKEYDOWN : in.kind;
  out.wParam = in.wParam;
  // The repeat count is 1 in the low word. A release sets the previous-state and transition bits
  // (30 and 31), and a system key sets the context bit (29).
  out.lParam = (in.kind == WM_KEYUP ? LPARAM(0xC0000001u) : 1) | (alt ? LPARAM(0x20000000) : 0);
  out.character = in.character;
  // The key table and altAlone change only when the message is removed. A peek leaves all state as
  // it was.
  if (remove) SetKey(UINT(in.wParam), in.kind == WM_KEYDOWN);
  // altAlone becomes true on an Alt press and false on any other key press, so it stays set only
  // while Alt was the last key pressed.
  if (remove && in.kind == WM_KEYDOWN) s.altAlone = UINT(in.wParam) == VK_MENU;
  return true;
}

bool RouteMouse(const detail::RawInput& in, MSG& out, bool remove) {
  auto& s = Sys();
  HWND target = s.capture ? s.capture : WindowFromPoint(in.pt);
  // Leaving the tracked window (or hitting no window) clears the request. TrackMouseLeave then
  // posts WM_MOUSELEAVE to the window that asked.
  if (remove && s.leaveTracked && s.leaveTracked != target) TrackMouseLeave(HWND());
  if (!target || !TakesInput(target)) return false;
  UINT msg = in.kind;
  POINT pt = in.pt;
  LRESULT hit = HTCLIENT;
  // While a window holds the capture, the hit test is skipped and the input counts as client
  // input.
  if (!s.capture) hit = SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(uint16_t(pt.x), uint16_t(pt.y)));
  if (remove && !s.capture && msg != WM_MOUSEWHEEL && Find(target))
    SendMessage(target, WM_SETCURSOR, WPARAM(target.id), MAKELPARAM(uint16_t(hit), uint16_t(msg)));
  // A WM_NCHITTEST or WM_SETCURSOR handler may have destroyed the target, so it is looked up again
  // before use.
  if (!Find(target)) return false;
  if (remove) {
    if (const UINT key = ButtonKey(msg)) SetKey(key, IsButtonDown(msg));
    if (IsButtonDown(msg)) {
      const HWND top = GetTopLevel(target);
      if (top != s.active || InBackDocument(target)) {
        const LRESULT answer = SendMessage(target, WM_MOUSEACTIVATE, WPARAM(top.id), MAKELPARAM(uint16_t(hit), uint16_t(msg)));
        // The WM_MOUSEACTIVATE handler may destroy the window, so top and target are both checked
        // again afterwards.
        if (answer != MA_NOACTIVATE && Find(top)) SetActiveWindow(top);
        if (!Find(target)) return false;
      }
      Window* w = Find(target);
      // A double click needs the same window, button and message, at most 500 ms between presses,
      // at most 4 px in each direction, and CS_DBLCLKS on the class. lastWasDouble stops a third
      // quick press from becoming another double click.
      const bool dbl = !s.lastWasDouble && s.lastClickWindow == target && s.lastClickKind == msg &&
                       in.time - s.lastClickTime <= kDoubleClickMs && std::abs(pt.x - s.lastClickPt.x) <= 4 &&
                       std::abs(pt.y - s.lastClickPt.y) <= 4 && (w->classStyle & CS_DBLCLKS);
      s.lastWasDouble = dbl;
      s.lastClickWindow = target, s.lastClickKind = msg, s.lastClickTime = in.time, s.lastClickPt = pt;
      if (dbl) msg += 2;  // *BUTTONDOWN -> *BUTTONDBLCLK
    }
    // The cursor position moves only on removal, which is why InjectKey can stamp key events with
    // it.
    s.cursor = in.pt;
  }
  out.hwnd = target;
  out.pt = in.pt;
  out.time = in.time;
  if (msg == WM_MOUSEWHEEL) {
    out.message = msg;
    // The wheel keeps screen coordinates. The signed delta goes in the high word and the MK_*
    // flags in the low word.
    out.wParam = MAKEWPARAM(uint16_t(MouseKeys()), uint16_t(int16_t(in.wParam)));
    out.lParam = MAKELPARAM(uint16_t(pt.x), uint16_t(pt.y));
    return true;
  }
  if (hit != HTCLIENT) {
    // The WM_NC* form is found by offset. This relies on the client and non-client mouse messages
    // being laid out alike.
    out.message = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    out.wParam = WPARAM(hit);
    out.lParam = MAKELPARAM(uint16_t(pt.x), uint16_t(pt.y));
    return true;
  }
  ScreenToClient(target, &pt);
  out.message = msg;
  out.wParam = MouseKeys();
  out.lParam = MAKELPARAM(uint16_t(pt.x), uint16_t(pt.y));
  return true;
}

}  // namespace

namespace detail {

bool RouteInput(const RawInput& in, MSG& out, bool remove) {
  // Clearing out first leaves every field that a route does not set at zero.
  out = MSG();
  out.time = in.time;
  out.pt = in.pt;
  if (in.kind == WM_KEYDOWN || in.kind == WM_KEYUP) return RouteKey(in, out, remove);
  // Anything that is not a key event, including WM_MOUSEWHEEL, is routed as mouse input.
  return RouteMouse(in, out, remove);
}

}  // namespace detail

void InjectMouse(POINT screen, MouseButton button, bool down) {
  detail::RawInput in;
  in.kind = ButtonMessage(button, down);
  in.pt = screen;
  in.time = DWORD(detail::NowMs());
  Push(in);
}

void InjectWheel(POINT screen, int delta) {
  detail::RawInput in;
  in.kind = WM_MOUSEWHEEL;
  in.pt = screen;
  in.wParam = WPARAM(delta);
  in.time = DWORD(detail::NowMs());
  Push(in);
}

void InjectKey(UINT vk, bool down, uint8_t character) {
  detail::RawInput in;
  in.kind = down ? WM_KEYDOWN : WM_KEYUP;
  in.wParam = vk;
  // A release never carries a character, so TranslateMessage makes WM_CHAR only from presses.
  in.character = down ? character : 0;
  // Key events have no position of their own, so they take the last position that mouse input
  // left.
  in.pt = Sys().cursor;
  in.time = DWORD(detail::NowMs());
  Push(in);
}

bool TrackMouseLeave(HWND hwnd) {
  auto& s = Sys();
  // A null handle is allowed: it cancels tracking. A handle that names no window is refused and
  // changes nothing.
  if (hwnd && !detail::Resolve(hwnd)) return false;
  const HWND left = s.leaveTracked;
  s.leaveTracked = hwnd;
  // Asking again from the same window posts nothing. Only the window being replaced gets
  // WM_MOUSELEAVE.
  if (left && left != hwnd) PostMessage(left, WM_MOUSELEAVE, 0, 0);
  return true;
}

bool TakeKeyPress(UINT vk, UINT modifier) {
  auto& input = Sys().input;
  // The modifier's state starts from the key table and then follows each queued press and release
  // of the modifier. For example, with Ctrl up and the queue [Ctrl down, S down], S is taken.
  bool held = GetKeyState(int(modifier)) < 0;
  for (auto it = input.begin(); it != input.end(); ++it) {
    if (it->kind != WM_KEYDOWN && it->kind != WM_KEYUP) continue;
    if (UINT(it->wParam) == modifier) held = it->kind == WM_KEYDOWN;
    else if (held && it->kind == WM_KEYDOWN && UINT(it->wParam) == vk) {
      // Only the matching press leaves the queue. Its release and all other events keep their
      // order.
      input.erase(it);
      return true;
    }
  }
  return false;
}

int16_t GetKeyState(int vk) {
  const uint8_t k = Sys().keys[vk & 0xFF];
  // Bit 15 set makes the result negative, which callers test with < 0. Bit 0 carries the toggle.
  return int16_t(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

POINT GetCursorPos() { return Sys().cursor; }

}  // namespace win
