// The drawn buttons of a form: TMaskButton (reports a click to the host),
// TComboButton (the drop button beside an edit) and TWindowButton (opens a
// window of its own as an MDI child and keeps track of it).
//
// What always holds:
//   1. A click is a press and a release on the button: with the mouse, the
//      release must fall inside the client area (leaving before the release
//      clicks nothing); with the keyboard, Space down then Space up. The click
//      is WM_COMMAND (the control id, the button's window) to the host.
//   2. The pressed flag is what the button shows; BM_SETSTATE sets it and
//      redraws, BM_GETSTATE answers it.
//   3. The look is 3-D (white and black edges, a grey inner shade, the
//      content shifted by 2 while pressed) unless the element's style flag 4
//      asks for the flat look (filled with the element's colour, no frame).
//      Either look fills its whole face on every paint, so a repaint without
//      an erase (press, release, focus) shows exactly what a first paint
//      shows: no caption or focus rectangle of the previous state remains.
//   4. A button's picture (GetImage) is drawn at its natural size, cut to
//      the face: centred when the caption is empty, else at the left in at
//      most half the face with the caption in the rest; centred vertically
//      when it is not taller than the face.
//   5. A drop button acts on its press; its double click is ignored.
//   6. A window button owns at most one open window; when that window closes
//      it reports WindowClosed, and the button keeps the window's rectangle
//      for the next window it opens (the first one opens where the system
//      places it).
//   7. The pointer over any of them shows the program's hand (cursor
//      resource kCursorResource), as the class cursor of the button family.
#pragma once

#include <cstdint>

#include "platform/gdi/dc.h"
#include "runtime/forms/maskctl.h"
#include "runtime/toolkit/kxdib.h"

namespace forms {

class TMaskButton : public TMaskCtl {
 public:
  static constexpr uint16_t kFlatStyle = 4;
  static constexpr uint32_t kCursorResource = 11600;

  // The caption is the element's text.
  TMaskButton(fw::TWindow* parent, int id, int x, int y, int w, int h, TMaskElement* element);
  // No caption.
  TMaskButton(fw::TWindow* parent, int id, int left, int top, int right, int bottom, TMaskElement* element,
              bool noCaption);

  bool Find(fw::TEventInfo& e) override;
  void UpdateLook() override;
  bool IsPressed() const { return Pressed; }

 protected:
  const char* GetClassName() override { return "kxButton"; }
  void GetWindowClass(win::WNDCLASS& wc) override;
  // The picture the button shows beside (or without) its caption; none here.
  virtual const kxobject::TKxDib* GetImage() const { return nullptr; }
  // Draws the button into rect (the client rectangle).
  virtual void PaintButton(win::Dc& dc, const win::RECT& rect);
  void SetPressed(bool pressed);
  bool IsFlat() const;
  // The click: WM_COMMAND to the host.
  virtual void Click();

  void EvLButtonDown(win::UINT modifiers, win::POINT point);
  void EvMouseMove(win::UINT modifiers, win::POINT point);
  void EvLButtonUp(win::UINT modifiers, win::POINT point);
  void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
  void EvKeyUp(win::UINT key, win::UINT repeat, win::UINT flags);
  void EvSetFocus(win::HWND other);
  void EvKillFocus(win::HWND other);
  void EvMove(win::POINT origin);
  void EvPaint();
  fw::LRESULT EvGetState(fw::WPARAM wParam, fw::LPARAM lParam);
  fw::LRESULT EvSetState(fw::WPARAM wParam, fw::LPARAM lParam);

  bool Pressed = false;

 private:
  void ApplyBackground();
};

class TComboButton : public TMaskButton {
 public:
  TComboButton(fw::TWindow* parent, int id, TMaskElement* element, const char* caption);

  bool Find(fw::TEventInfo& e) override;
  void UpdateReadOnly(int32_t mode) override;
  // The element's drop-button rectangle in window pixels.
  void UpdatePosition() override;
  void UpdateLook() override {}

 private:
  void EvPress(win::UINT modifiers, win::POINT point);
  void EvDoubleClick(win::UINT modifiers, win::POINT point);
};

class TWindowButton : public TMaskButton {
 public:
  TWindowButton(fw::TWindow* parent, int id, int x, int y, int w, int h, TMaskElement* element);
  ~TWindowButton() override;

  bool Find(fw::TEventInfo& e) override;
  // Hands window (owned from now on) to the MDI client as a child at the
  // saved rectangle; false (and window deleted) without an MDI client.
  bool OpenWindow(fw::TWindow* window);
  // The opened window reports its closing: its rectangle is kept.
  virtual void WindowClosed();
  // The opened window was activated: the button becomes current.
  virtual void ActivateOwner();
  // Closes the opened window, when there is one.
  virtual void CloseOpenedWindow();
  fw::TWindow* GetWindow() const { return Window; }
  const win::RECT& GetSavedRect() const { return Saved; }

 private:
  void CmActivate();
  void CmReload();

  fw::TWindow* Window = nullptr;
  win::RECT Saved{win::CW_USEDEFAULT, 0, 0, 0};
};

}  // namespace forms
