// Cursors: the system's own pointer shapes, named by their IDC_* numbers,
// the program's cursor resources, and the one cursor shown over the screen.
//
// What always holds:
//   1. LoadCursor(nullptr, id) answers a handle for a system cursor id and
//      null for any other id; the handle's id is the IDC_* number, so two
//      loads of one shape are equal and need no freeing.
//   1a. LoadCursor(resource id) answers the same handle for the same cursor
//      resource for the life of the process (a picture with its hot spot,
//      platform/resources); its handle id lies below every IDC_* number, so
//      a backend tells a picture from a system shape by the id alone. A
//      missing resource or one whose picture does not decode answers null.
//      Such a cursor is never freed and outlives a reset of the window
//      system, as icons do.
//   2. SetCursor shows the cursor at once on the installed display backend
//      (Backend::ShowCursor with the handle's id) and answers the cursor
//      shown before (null before the first). A null or unknown cursor is
//      remembered as none; the display then shows the arrow.
//   3. Resetting the window system brings back "no cursor set".
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi/raster.h"
#include "platform/resources/resources.h"
#include "platform/win/winuser.h"

namespace win {

constexpr uint32_t IDC_ARROW = 32512;
constexpr uint32_t IDC_IBEAM = 32513;
constexpr uint32_t IDC_WAIT = 32514;
constexpr uint32_t IDC_CROSS = 32515;
constexpr uint32_t IDC_UPARROW = 32516;
constexpr uint32_t IDC_SIZENWSE = 32642;
constexpr uint32_t IDC_SIZENESW = 32643;
constexpr uint32_t IDC_SIZEWE = 32644;
constexpr uint32_t IDC_SIZENS = 32645;
constexpr uint32_t IDC_SIZEALL = 32646;
constexpr uint32_t IDC_NO = 32648;
constexpr uint32_t IDC_HAND = 32649;
constexpr uint32_t IDC_APPSTARTING = 32650;

HCURSOR LoadCursor(std::nullptr_t, uint32_t id);
HCURSOR LoadCursor(const platform::ResId& id);
// The picture (with alpha) and hot spot of a cursor loaded from a resource;
// null for a system cursor or an unknown handle.
const Bitmap* CursorPicture(HCURSOR cursor, POINT* hotSpot);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

}  // namespace win
