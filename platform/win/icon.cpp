// Icons (see icon.h).
#include "platform/win/icon.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/png.h"
#include "platform/win/message.h"
#include "platform/win/system_internal.h"
#include "platform/win/window.h"

namespace win {

namespace {

// One loaded icon resource. A numbered resource is keyed by its number with an empty name, and a
// named one by number 0 and its folded name, so the pair identifies the resource in LoadIcon's
// search.
struct Icon {
  uint32_t number;
  std::string name;  // folded; used when number is 0
  std::shared_ptr<Bitmap> picture;  // pixels keep their alpha
};

// Rule 1: every icon loaded, its handle one more than its index.
std::vector<Icon>& Icons() {
  // Entries are only ever appended, never erased or reordered, so an index, and the handle derived
  // from it, stays valid for the life of the process.
  static std::vector<Icon> icons;
  return icons;
}

const Icon* Lookup(HICON icon) {
  // Handles are one-based: id 0 (null) and any id past the end give nullptr, and id 3 reads
  // Icons()[2].
  return icon.id >= 1 && icon.id <= Icons().size() ? &Icons()[icon.id - 1] : nullptr;
}

std::string Folded(const std::string& name) {
  std::string folded = name;
  // Each byte goes through FoldChar, so two names that differ only in what FoldChar folds find the
  // same cached entry.
  for (char& c : folded) c = char(FoldChar(uint8_t(c)));
  return folded;
}

}  // namespace

HICON LoadIcon(const platform::ResId& id) {
  // A numbered resource ignores its name, so any name passed with a non-zero number still matches
  // the cached entry.
  const std::string name = id.number ? std::string() : Folded(id.name);
  std::vector<Icon>& icons = Icons();
  // A repeated load returns the existing handle without touching the resources again.
  for (size_t i = 0; i < icons.size(); ++i)
    if (icons[i].number == id.number && icons[i].name == name) return HICON(uint32_t(i + 1));
  std::string_view bytes;
  if (!platform::FindResource(platform::RT_ICON, id, bytes)) return nullptr;
  std::shared_ptr<Bitmap> picture = DecodePng(bytes, true);
  if (!picture) return nullptr;
  icons.push_back({id.number, name, std::move(picture)});
  // The new entry sits at index size - 1, so its handle is the new size.
  return HICON(uint32_t(icons.size()));
}

bool GetIconSize(HICON icon, SIZE* size) {
  const Icon* found = Lookup(icon);
  if (!found || !size) return false;
  *size = {found->picture->Width(), found->picture->Height()};
  return true;
}

bool DrawIconEx(Dc& dc, int x, int y, HICON icon, int cx, int cy) {
  const Icon* found = Lookup(icon);
  if (!found || cx < 1 || cy < 1) return false;
  const Bitmap& picture = *found->picture;
  for (int row = 0; row < cy; ++row) {
    // Nearest-pixel scaling: drawing a 32-pixel-wide picture at cx 16 makes column 5 read source
    // column 5 * 32 / 16 = 10. The 64-bit product cannot overflow for large sizes.
    const uint32_t* source = picture.Row(int32_t(int64_t(row) * picture.Height() / cy));
    for (int column = 0; column < cx; ++column) {
      const uint32_t pixel = source[int64_t(column) * picture.Width() / cx];
      // The top byte is alpha. Pixels below 0x80 leave the destination as it was.
      if ((pixel >> 24) < 0x80) continue;
      // The low three bytes are red, green and blue, from high to low.
      dc.SetPixel(x + column, y + row, RGB(uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)));
    }
  }
  return true;
}

bool SetWindowIcons(HWND hwnd, const platform::ResId& id) {
  const HICON icon = LoadIcon(id);
  if (!icon || !IsWindow(hwnd)) return false;
  // Both slots get the same handle. lParam carries the handle's numeric id.
  SendMessage(hwnd, WM_SETICON, ICON_BIG, LPARAM(icon.id));
  SendMessage(hwnd, WM_SETICON, ICON_SMALL, LPARAM(icon.id));
  return true;
}

HICON CaptionIcon(HWND hwnd) {
  const detail::Window* w = detail::Find(hwnd);
  if (!w) return nullptr;
  return w->icons[ICON_SMALL] ? w->icons[ICON_SMALL] : w->icons[ICON_BIG];
}

}  // namespace win
