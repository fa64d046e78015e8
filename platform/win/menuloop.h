// The menu loop: how a user works a menu bar and its pop-ups with the
// keyboard and the mouse. Pop-ups are windows of our own ("#32768") that
// draw their items and the highlighted one, so the loop looks and behaves
// the same on every display.
//
// What always holds:
//   1. While the loop runs it takes every key and mouse button message
//      itself; everything else (painting, timers, posted messages) is
//      dispatched as usual, so the windows behind stay alive.
//   2. Only an enabled command item can be chosen; separators and grayed
//      or disabled items are skipped by the arrow keys (and Home and End,
//      which go to the first and the last item) and never highlighted. A
//      letter chooses the one item whose mnemonic it is; when several items
//      share it, each press highlights the next of them and Enter chooses.
//   3. The owner hears of the loop, unless TPM_NONOTIFY: WM_ENTERMENULOOP
//      first, WM_INITMENUPOPUP before each pop-up the loop opens (its
//      enablers run), WM_MENUSELECT on each highlight (the command id, or
//      the position of a pop-up item, with the item's state and MF_HILITE;
//      the menu in lParam) and with 0xFFFF / 0 when the menu closes, then
//      WM_EXITMENULOOP. A chosen command reaches the owner after the loop
//      has ended and every pop-up window is gone.
//   4. Esc closes one level: a sub-menu, then the bar's pop-up (back to the
//      highlighted bar item), then the loop. Alt pressed and released again
//      alone, or a click outside every pop-up and the bar, ends the loop at
//      once; Alt with a letter opens that bar item's pop-up and the loop
//      goes on.
//   5. A pop-up that hangs in the owner's menu bar is that bar item's: Left
//      and Right move to the neighbouring bar items and open theirs. The bar
//      item the loop is on is drawn highlighted, also in keyboard mode with
//      no pop-up open (after Alt alone, or Esc from its pop-up), where Left
//      and Right move the highlight and Down or Enter open the pop-up.
//   6. Each time the loop has handled everything queued and waits, the
//      owner gets WM_ENTERIDLE (MSGF_MENU, the innermost pop-up's window),
//      unless TPM_NONOTIFY.
//   7. A pop-up without items (after its WM_INITMENUPOPUP) never opens: no
//      empty box shows, and on the bar the item only stays highlighted.
//   8. An open pop-up with an item that can be chosen always has one
//      highlighted: its first one when it opens (by a key, a click or a
//      sub-menu's item), and again its first one when what the loop
//      dispatched took the highlighted item away or grayed it. The pointer
//      takes the highlight only by moving onto an item, never by resting
//      where a pop-up appears.
//   9. What the windows show follows the menus they show: a pop-up changed
//      while open is drawn anew in its new size, one destroyed or emptied
//      closes, and when the owner gets a new bar the loop goes on on that
//      bar, at the same item, with its pop-up open again if one was open.
//  10. F1 asks for help on what is highlighted: the loop ends as Esc ends
//      it and then the owner gets WM_HELP with a HELPINFO of the menu item
//      (HELPINFO_MENUITEM, the command's id in iCtrlId); for a highlighted
//      sub-menu or a bar item whose pop-up is not open, the first command
//      of that menu stands for it. Nothing is chosen.
#pragma once

#include "platform/win/menu.h"
#include "platform/win/winuser.h"

namespace win {

constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
constexpr UINT MF_HILITE = 0x0080;

// The class name of the pop-up windows.
constexpr const char* kPopupMenuClass = "#32768";

// Runs the loop over a pop-up already announced to its owner (its
// WM_INITMENUPOPUP was sent), shown with its top-left corner at screen.
// Answers the chosen command, 0 for none; sends no WM_COMMAND itself.
UINT RunPopupMenuLoop(HMENU menu, UINT flags, POINT screen, HWND owner);

// Menu mode on a top-level window's bar, as Alt pressed and released alone
// starts it: the first item is highlighted, nothing is open. A command
// chosen is sent to the window. False when the window has no bar.
bool EnterMenuBarMode(HWND top);

}  // namespace win
