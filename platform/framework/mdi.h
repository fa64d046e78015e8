// TMDIFrame, TMDIClient and TMDIChild: the framework's objects over a frame
// with document windows (platform/win/mdi.h).
//
// What always holds:
//   1. A TMDIChild is made by its client: Create sends WM_MDICREATE to the
//      client's window, so the child gets its place, its id and the
//      maximized look from the client, and the object is bound to the new
//      window before its first message. What the child's tables leave goes
//      to DefMDIChildProc.
//   2. A TMDIClient is a child object of its frame and fills the frame's
//      client area; the frame owns it like any child object. What the
//      client's tables leave goes to the client class of the window system.
//   3. A TMDIFrame's unhandled messages go to DefFrameProc with its client,
//      and its message pre-translation tries the document keys (Ctrl+F4,
//      Ctrl+F6) before the base's.
//   4. The client answers its children as objects only for windows bound to
//      a framework object; the window system's active child is the one
//      truth about activation.
//   5. A frame's menu bar changes only through the client (SetMenu sends
//      WM_MDISETMENU): the window menu is the bar's pop-up that holds one of
//      the window commands (cascade, tile, arrange icons, close all), so the
//      list of children follows the bar. A bar without such a pop-up leaves
//      the client's window menu as it was.
//   6. The frame answers the window commands through its client's virtual
//      operations, and enables them only while the client has a child; the
//      children's items of the window menu are always enabled, and choosing
//      one activates that child (DefFrameProc). Close all closes each child
//      that agrees (CanClose) and keeps the others.
//   7. A frame's commands, and their enablers, are the active child's: they
//      start at its command target (the focus window inside it, else the
//      child itself) wherever the focus is, also when another child kept
//      it (a child that takes no input cannot take the focus when it is
//      made active) or it went away. Only without an active child do they
//      start at the focus window's object below the frame, else at the
//      client, whose commands stay enabled without a child.
#pragma once

#include <vector>

#include "platform/framework/frame.h"
#include "platform/framework/window.h"
#include "platform/win/mdi.h"

namespace fw {

class TMDIChild;

class TMDIClient : public TWindow {
 public:
  // windowMenu: the pop-up that lists the children, or null.
  explicit TMDIClient(TWindow* frame, win::HMENU windowMenu = win::HMENU());

  // The active child's object, or null.
  TMDIChild* GetActiveMDIChild() const;
  // The child windows bound to objects, in the client's creation order.
  std::vector<TMDIChild*> GetMDIChildren() const;
  // Makes the child (its parent must be this client); null on refusal.
  virtual HWND CreateChild(TMDIChild* child);
  virtual void CascadeChildren() { SendMessage(win::WM_MDICASCADE); }
  virtual void TileChildren(int how = win::MDITILE_VERTICAL) { SendMessage(win::WM_MDITILE, win::WPARAM(how)); }
  virtual void ArrangeIcons() { SendMessage(win::WM_MDIICONARRANGE); }
  // Closes each child that agrees (rule 6); true.
  virtual bool CloseChildren();

 protected:
  const char* GetClassName() override { return win::kMdiClientClass; }
  HWND DoCreate(HWND parent, bool hidden) override;

 private:
  win::HMENU windowMenu_;
};

class TMDIChild : public TWindow {
 public:
  TMDIChild(TMDIClient* parent, const char* title);

 protected:
  const char* GetClassName() override { return "QmkMDIChild"; }
  void GetWindowClass(win::WNDCLASS& wc) override;
  HWND DoCreate(HWND parent, bool hidden) override;
};

// The window commands; the pop-up that holds one of them is the window menu.
constexpr int CM_CASCADECHILDREN = 24361;
constexpr int CM_TILECHILDREN = 24362;
constexpr int CM_ARRANGEICONS = 24364;
constexpr int CM_CLOSECHILDREN = 24365;

class TMDIFrame : public TFrameWindow {
 public:
  // The client is the TMDIClient made with this frame as its parent.
  explicit TMDIFrame(const char* title);
  TMDIClient* GetClientWindow() const;
  bool PreProcessMsg(win::MSG& msg) override;
  // Rule 7.
  TEventHandler* GetCommandTarget() override;
  // Shows menu as the bar through the client (rule 5); false without a
  // window, a client or a menu. The replaced bar stays the caller's.
  virtual bool SetMenu(win::HMENU menu);
  bool Find(TEventInfo& e) override;

 protected:
  const char* GetClassName() override { return "QmkMDIFrame"; }
  void GetWindowClass(win::WNDCLASS& wc) override;
};

}  // namespace fw
