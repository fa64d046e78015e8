// Icons: the pictures of windows, loaded from the program's icon resources
// (PNG files with alpha) and drawn on a device context.
//
// What always holds:
//   1. LoadIcon answers the same handle for the same resource for the life
//      of the process (icons are shared, as the resources they come from);
//      a missing resource or one that is not a PNG answers null. An icon is
//      never freed.
//   2. A window holds two icons, the big and the small (WM_SETICON with
//      ICON_BIG or ICON_SMALL answers the one it replaces, WM_GETICON the
//      one set, null for none). Setting either redraws the window's frame.
//   3. The frame shows the small icon at the left of the caption, or the
//      big one scaled down when only that one is set; a window without
//      either shows none. A minimized document window is its caption, so it
//      shows its icon there too.
//   4. Drawing scales the picture to the size asked for (nearest pixel) and
//      leaves the pixels where the picture's alpha is below one half as they
//      were; the others take the picture's colour.
#pragma once

#include "platform/gdi/dc.h"
#include "platform/resources/resources.h"
#include "platform/win/winuser.h"

namespace win {

HICON LoadIcon(const platform::ResId& id);
// The picture's size; false for a null or unknown handle.
bool GetIconSize(HICON icon, SIZE* size);
// Draws the icon into (x, y, x + cx, y + cy) in logical units of dc (rule 4).
bool DrawIconEx(Dc& dc, int x, int y, HICON icon, int cx, int cy);

// Gives the window the icon of the resource as its big and its small icon;
// false (and nothing changes) when there is no such icon.
bool SetWindowIcons(HWND hwnd, const platform::ResId& id);

// The icon a window's caption shows: the small one, else the big one (rule 3).
HICON CaptionIcon(HWND hwnd);

}  // namespace win
