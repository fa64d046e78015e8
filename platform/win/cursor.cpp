// The system cursors and the program's cursor resources (see cursor.h).
#include "platform/win/cursor.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/png.h"
#include "platform/win/backend.h"
#include "platform/win/system_internal.h"
#include "platform/win/window.h"

namespace win {

namespace {

// The only ids that LoadCursor(nullptr, id) accepts and that SetCursor keeps as system shapes.
constexpr uint32_t kSystemCursors[] = {IDC_ARROW,    IDC_IBEAM,    IDC_WAIT,   IDC_CROSS,   IDC_UPARROW,
                                       IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS,  IDC_SIZEALL,
                                       IDC_NO,       IDC_HAND,     IDC_APPSTARTING};

struct PictureCursor {
  uint32_t number;
  std::string name;  // folded; used when number is 0
  std::shared_ptr<Bitmap> picture;
  POINT hotSpot;
};

// Rule 1a: every cursor loaded from a resource, its handle one more than its index.
std::vector<PictureCursor>& PictureCursors() {
  // Entries are never removed, so a handle stays valid for the life of the process.
  static std::vector<PictureCursor> cursors;
  return cursors;
}

const PictureCursor* LookupPicture(HCURSOR cursor) {
  const std::vector<PictureCursor>& cursors = PictureCursors();
  // Handle 1 maps to index 0. Handle 0, or one past the end of the list, gives null.
  return cursor.id >= 1 && cursor.id <= cursors.size() ? &cursors[cursor.id - 1] : nullptr;
}

bool IsSystemCursor(uint32_t id) {
  return std::find(std::begin(kSystemCursors), std::end(kSystemCursors), id) != std::end(kSystemCursors);
}

}  // namespace

HCURSOR LoadCursor(std::nullptr_t, uint32_t id) { return IsSystemCursor(id) ? HCURSOR(id) : HCURSOR(); }

HCURSOR LoadCursor(const platform::ResId& id) {
  // The name is kept only when number is 0, and it is folded so that lookups compare folded names.
  std::string name = id.number ? std::string() : id.name;
  for (char& c : name) c = char(FoldChar(uint8_t(c)));
  std::vector<PictureCursor>& cursors = PictureCursors();
  for (size_t i = 0; i < cursors.size(); ++i)
    if (cursors[i].number == id.number && cursors[i].name == name) return HCURSOR(uint32_t(i + 1));
  std::string_view bytes;
  platform::CursorResource resource;
  if (!platform::FindResource(platform::RT_CURSOR, id, bytes) || !platform::DecodeCursor(bytes, resource))
    return nullptr;
  std::shared_ptr<Bitmap> picture = DecodePng(resource.png, true);
  // The hot spot must lie inside the picture: a 32×32 picture rejects hotX 32.
  if (!picture || resource.hotX >= picture->Width() || resource.hotY >= picture->Height()) return nullptr;
  cursors.push_back({id.number, std::move(name), std::move(picture), {resource.hotX, resource.hotY}});
  // After push_back the list's size is the new entry's index plus 1, which is its handle.
  return HCURSOR(uint32_t(cursors.size()));
}

const Bitmap* CursorPicture(HCURSOR cursor, POINT* hotSpot) {
  const PictureCursor* found = LookupPicture(cursor);
  if (!found) return nullptr;
  if (hotSpot) *hotSpot = found->hotSpot;
  return found->picture.get();
}

HCURSOR SetCursor(HCURSOR cursor) {
  uint32_t& shown = detail::Sys().shownCursor;
  const HCURSOR previous(shown);
  // An id that is neither a system shape nor a loaded picture is stored as 0, and the backend is
  // then told to show the arrow.
  shown = IsSystemCursor(cursor.id) || LookupPicture(cursor) ? cursor.id : 0;
  if (Backend* backend = CurrentBackend()) backend->ShowCursor(shown ? shown : IDC_ARROW);
  // This is the id shown before the call, which is 0 when no cursor was set.
  return previous;
}

HCURSOR GetCursor() { return HCURSOR(detail::Sys().shownCursor); }

}  // namespace win
