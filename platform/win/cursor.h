// Cursors: the system's own pointer shapes, named by their IDC_* numbers,
// and the one cursor shown over the screen.
//
// What always holds:
//   1. LoadCursor(nullptr, id) answers a handle for a system cursor id and
//      null for any other id; the handle's id is the IDC_* number, so two
//      loads of one shape are equal and need no freeing.
//   2. SetCursor shows the cursor at once on the installed display backend
//      and answers the cursor shown before (null before the first). A null
//      cursor is remembered as none; the display then shows the arrow.
//   3. Resetting the window system brings back "no cursor set".
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/winuser.h"

namespace win {

struct CursorTag;
using HCURSOR = Handle<CursorTag>;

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
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

}  // namespace win
