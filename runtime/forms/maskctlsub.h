// TMaskSubWnd: the base of the form controls that are a frame around a
// hosted child window doing the real work (the embedded browser, the memo
// edit, the picture control).
//
// What always holds:
//   1. The hosted window (GetChildWindow, null while there is none) is a
//      child of the control and fills its client area: every WM_SIZE of the
//      control moves it to (0, 0) with the new client size.
//   2. The focus never stays on the frame: WM_SETFOCUS of the control hands
//      it on to the hosted window.
//   3. F6 pressed anywhere inside the control (the hosted window or its
//      children) is taken before dispatch and never reaches the hosted
//      window: it becomes one WM_MASKNAVIGATE to the host, step 1, or -1
//      with Ctrl held, so the user can leave a hosted window that wants
//      every key. Every other message goes on as usual.
//   4. The hosted window gets the element's font (the host's scaled font of
//      the element's font index; no font without an element) and paints its
//      background in the element's colour: the control answers the hosted
//      window's colour questions (WM_CTLCOLOR...) with a brush of that
//      colour, or leaves them to the default while the element has none.
//   5. Tab (Shift+Tab back; not with Ctrl) pressed on the hosted window
//      itself, when its WM_GETDLGCODE answer wants neither tabs nor all
//      keys, is taken before dispatch as one WM_MASKNAVIGATE to the host,
//      so the focus goes on through the host's order and never through the
//      dialog manager's, which knows nothing of the form's elements. A
//      hosted window that wants tabs, and the windows inside it, keep Tab.
#pragma once

#include "platform/gdi/objects.h"
#include "runtime/forms/maskctl.h"

namespace forms {

class TMaskSubWnd : public TMaskCtl {
 public:
  TMaskSubWnd(fw::TWindow* parent, int id, const char* title, int left, int top, int right, int bottom,
              TMaskElement* element);

  bool Find(fw::TEventInfo& e) override;
  void UpdateFont() override;
  // The base's look, then the hosted window's background (rule 4).
  void UpdateLook() override;
  // The hosted window, or null.
  virtual fw::TWindow* GetChildWindow() { return nullptr; }
  // Rules 3 and 5.
  bool PreProcessMsg(win::MSG& msg) override;

 protected:
  // The hosted window's handle (null without one or before it is made).
  win::HWND ChildHandle();
  // The hosted window's background for now (kxfont::kTransparentColor: its
  // own); the next UpdateLook gives it the element's colour again.
  void SetChildBackground(kxfont::COLORREF color);

  void EvSetFocus(win::HWND other);
  void EvSize(win::UINT kind, win::SIZE size);
  fw::LRESULT EvCtlColor(fw::WPARAM dc, fw::LPARAM from);

 private:
  win::Brush Background;
  kxfont::COLORREF ChildBack = kxfont::kTransparentColor;
};

}  // namespace forms
