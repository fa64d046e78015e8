// TDecoratedMDIFrame: a frame with document windows whose client shares the
// frame with decorations, bars docked at the top (tool bars) and at the
// bottom (status bars), and whose status bar shows a hint for the menu item
// under the highlight.
//
// What always holds:
//   1. Decorations are child objects of the frame (owned by it). Top ones
//      stack downward from the frame's top in insertion order, bottom ones
//      upward from its bottom; the client fills what is left. Layout runs on
//      every WM_SIZE and on demand, and never gives anything a negative
//      height.
//   2. A decoration's height is what it asks for: a gadget window without
//      gadgets asks for nothing (an empty tool bar takes no room), any other
//      gadget window its desired height, a plain window its Attr.H.
//   3. With tracking on, the tracked item is the command item the menu loop
//      last highlighted (WM_MENUSELECT); a pop-up, a separator or the
//      system menu tracks nothing, and the menu's closing (flags 0xFFFF, no
//      menu) clears it and the hint. The hint, the string resource of the
//      tracked id ("" without one), goes into the first bottom message bar
//      when the menu loop idles (WM_ENTERIDLE, MSGF_MENU).
//   4. GetHintText answers the hints of both kinds (status line, tool tip)
//      for the frame's menus and for the tool tips of its gadget windows;
//      the frame's own answer is the string resource of the id, whatever
//      the kind.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/gadgets.h"
#include "platform/framework/mdi.h"

namespace fw {

// WM_MENUSELECT's flag for an item of the system menu.
constexpr UINT kMenuSelectSysMenu = 0x2000;

class TDecoratedMDIFrame : public TMDIFrame {
 public:
  enum TLocation { kTop, kBottom };

  TDecoratedMDIFrame(const char* title, bool trackMenuSelection = false);

  // Docks decoration (a child object of this frame) at the location; it is
  // created when the frame already has a window. Inserting one that is
  // docked already moves it to the end of the location's stack.
  void Insert(TWindow& decoration, TLocation location);
  void Layout();

  void SetupWindow() override;
  bool Find(TEventInfo& e) override;
  // Rule 4; kind is kHintStatusLine or kHintToolTip.
  virtual std::string GetHintText(int id, int kind) const;

  bool TrackMenuSelection;
  // The tracked item id (rule 3); 0 for none.
  int MenuItemId = 0;

 protected:
  void EvSize(UINT kind, win::SIZE size);
  LRESULT EvMenuSelect(WPARAM wParam, LPARAM lParam);
  LRESULT EvEnterIdle(WPARAM wParam, LPARAM lParam);

 private:
  // The bottom message bar the hints go to, or null.
  TMessageBar* HintBar() const;
  void ShowHint(const char* text);
  struct Docked {
    TWindow* window;
    TLocation location;
  };
  std::vector<Docked> decorations_;
  int hintShown_ = 0;  // the id whose hint the bar shows
};

}  // namespace fw
