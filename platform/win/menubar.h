// Menu bars: the menu a top-level window shows in its non-client area, under
// the caption, and menus made from menu resources.
//
// What always holds:
//   1. Only a top-level window has a bar. SetMenu replaces the bar (the old
//      menu stays alive for the caller) and recomputes the client area: the
//      bar takes rows of SM_CYMENU pixels, as many as its items need. Items
//      run left to right; one that would cross the right edge starts the
//      next row (one alone wider than the bar stays alone in its row and is
//      cut). Every resize lays the rows out again and the client area takes
//      what they leave; DrawMenuBar does so too when the items changed.
//   2. DestroyWindow destroys the window's bar menu with it.
//   3. The default WM_NCPAINT draws the bar's items left to right, each its
//      text (the "&" mnemonic underlined) with 8 pixels on either side; a
//      grayed item is drawn in the gray text colour.
//   4. The bar is used through the pop-up path (TrackPopupMenu's asker): a
//      click on a bar item (WM_NCLBUTTONDOWN on HTMENU) or Alt and the item's
//      mnemonic letter opens its pop-up below the item; a command item on the
//      bar itself sends its command. A grayed item opens nothing.
#pragma once

#include <string>

#include "platform/fonts/logfont.h"
#include "platform/resources/resources.h"
#include "platform/win/menu.h"
#include "platform/win/winuser.h"

namespace win {


bool SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
// The window's system menu (Restore, Move, Size, Minimize, Maximize, a
// separator and Close, by their SC_ commands), made on the first call and
// destroyed with the window; revert puts the items back as they were made.
// The null handle for a window that does not exist.
HMENU GetSystemMenu(HWND hwnd, bool revert);
// Draws the bar again after its items changed.
bool DrawMenuBar(HWND hwnd);
// A new menu from a menu resource; the null handle when there is none or it
// does not decode.
HMENU LoadMenuA(const platform::ResId& id);

namespace detail {
// The font of menu bars and pop-ups, and an item's text as stored (its "&"
// marks kept), shared by the bar and the menu loop.
LOGFONT MenuFont();
std::string MenuItemText(HMENU menu, int position);
}  // namespace detail

}  // namespace win
