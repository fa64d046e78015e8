// The system cursors (see cursor.h).
#include "platform/win/cursor.h"

#include <algorithm>
#include <iterator>

#include "platform/win/backend.h"
#include "platform/win/system_internal.h"

namespace win {

namespace {

constexpr uint32_t kSystemCursors[] = {IDC_ARROW,    IDC_IBEAM,    IDC_WAIT,   IDC_CROSS,   IDC_UPARROW,
                                       IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS,  IDC_SIZEALL,
                                       IDC_NO,       IDC_HAND,     IDC_APPSTARTING};

}  // namespace

HCURSOR LoadCursor(std::nullptr_t, uint32_t id) {
  return std::find(std::begin(kSystemCursors), std::end(kSystemCursors), id) != std::end(kSystemCursors) ? HCURSOR(id)
                                                                                                          : HCURSOR();
}

HCURSOR SetCursor(HCURSOR cursor) {
  uint32_t& shown = detail::Sys().shownCursor;
  const HCURSOR previous(shown);
  shown = LoadCursor(nullptr, cursor.id).id;
  if (Backend* backend = CurrentBackend()) backend->ShowCursor(shown ? shown : IDC_ARROW);
  return previous;
}

HCURSOR GetCursor() { return HCURSOR(detail::Sys().shownCursor); }

}  // namespace win
