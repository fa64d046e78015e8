// The hosted-window base of the form controls: size, focus, font, colour and
// the F6 and Tab steps out of the hosted window.
#include "runtime/forms/maskctlsub.h"

#include "platform/controls/controls.h"
#include "platform/win/input.h"
#include "platform/win/mdi.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace forms {

TMaskSubWnd::TMaskSubWnd(fw::TWindow* parent, int id, const char* title, int left, int top, int right, int bottom,
                         TMaskElement* element)
    : TMaskCtl(parent, id, title, left, top, right, bottom, element) {}

bool TMaskSubWnd::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnWm<win::WM_SETFOCUS, &TMaskSubWnd::EvSetFocus>(),
      fw::OnWm<win::WM_SIZE, &TMaskSubWnd::EvSize>(),
      fw::OnWm<win::WM_CTLCOLOREDIT, &TMaskSubWnd::EvCtlColor>(),
      fw::OnWm<win::WM_CTLCOLORSTATIC, &TMaskSubWnd::EvCtlColor>(),
      fw::OnWm<win::WM_CTLCOLORLISTBOX, &TMaskSubWnd::EvCtlColor>(),
      fw::OnWm<win::WM_CTLCOLORDLG, &TMaskSubWnd::EvCtlColor>(),
  };
  return table.Search(e) || TMaskCtl::Find(e);
}

win::HWND TMaskSubWnd::ChildHandle() {
  fw::TWindow* child = GetChildWindow();
  return child ? child->GetHandle() : win::HWND();
}

void TMaskSubWnd::UpdateFont() {
  if (const win::HWND child = ChildHandle()) win::SendMessage(child, win::WM_SETFONT, win::WPARAM(ElementFont()), 1);
}

void TMaskSubWnd::UpdateLook() {
  TMaskCtl::UpdateLook();
  SetChildBackground(BkColor);
}

void TMaskSubWnd::SetChildBackground(kxfont::COLORREF color) {
  ChildBack = color;
  Background = win::SolidBrush(color);
  if (const win::HWND child = ChildHandle()) win::InvalidateRect(child, nullptr, true);
}

bool TMaskSubWnd::PreProcessMsg(win::MSG& msg) {
  if (msg.message != win::WM_KEYDOWN) return TMaskCtl::PreProcessMsg(msg);
  const bool ctrl = win::GetKeyState(int(win::VK_CONTROL)) < 0;
  if (msg.wParam == win::VK_F6) {
    Navigate(ctrl ? kStepPrevious : kStepNext);
    return true;
  }
  // Tab on a hosted window that leaves tabs to others (rule 5).
  const win::HWND child = ChildHandle();
  if (msg.wParam == win::VK_TAB && !ctrl && child && msg.hwnd == child &&
      !(win::SendMessage(child, win::WM_GETDLGCODE, 0, 0) & (win::DLGC_WANTTAB | win::DLGC_WANTALLKEYS))) {
    Navigate(win::GetKeyState(int(win::VK_SHIFT)) < 0 ? kStepPrevious : kStepNext);
    return true;
  }
  return TMaskCtl::PreProcessMsg(msg);
}

void TMaskSubWnd::EvSetFocus(win::HWND) {
  DefaultProcessing();
  if (const win::HWND child = ChildHandle()) win::SetFocus(child);
}

void TMaskSubWnd::EvSize(win::UINT, win::SIZE size) {
  DefaultProcessing();
  if (const win::HWND child = ChildHandle())
    win::SetWindowPos(child, win::HWND(), 0, 0, size.cx, size.cy,
                      win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_NOOWNERZORDER);
}

fw::LRESULT TMaskSubWnd::EvCtlColor(fw::WPARAM dc, fw::LPARAM from) {
  const win::HWND child = ChildHandle();
  if (ChildBack == kxfont::kTransparentColor || !child || win::HWND(uint32_t(from)) != child)
    return DefaultProcessing();
  reinterpret_cast<win::Dc*>(dc)->SetBkColor(ChildBack);
  return reinterpret_cast<fw::LRESULT>(&Background);
}

}  // namespace forms
