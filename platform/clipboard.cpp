/*
 * Keeps the clipboard as process-wide state: a list of data in setting order, an open flag, the
 * opener, the owner and the registered names. The win functions read and change that list under
 * the open and close rules, and Release frees a datum according to its format. Text exchange goes
 * through replaceable hooks, which by default read and write the store as CF_TEXT. When a desktop
 * hook is installed, a CF_TEXT set while the clipboard was open is handed to it on close.
 */
#include "platform/clipboard.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/files_internal.h"

namespace {

struct Datum {
  uint32_t format;
  uint32_t data;
};

// Holds at most one datum per format, because SetClipboardData replaces the datum of a format that
// is already present; the store owns every handle in it.
std::vector<Datum> data;  // in setting order
bool isOpen = false;
bool textSet = false;  // a CF_TEXT datum was set since the clipboard opened
uint32_t opener = 0;
uint32_t owner = 0;
std::vector<std::string> registered;  // format 0xC000 + i
platform::ClipboardObjectDeleter objectDeleter = nullptr;

// These two formats carry drawing-object ids rather than global blocks, so they go to the deleter
// and never to GlobalFree.
bool IsObjectFormat(uint32_t format) { return format == win::CF_BITMAP || format == win::CF_PALETTE; }

void Release(const Datum& d) {
  if (IsObjectFormat(d.format)) {
    if (objectDeleter) objectDeleter(d.format, d.data);
    return;
  }
  win::HGLOBAL block{d.data};
  // The size check keeps a block smaller than a METAFILEPICT from being read; the metafile it
  // names is given to the deleter before its block is freed.
  if (d.format == win::CF_METAFILEPICT && win::GlobalSize(block) >= sizeof(win::METAFILEPICT)) {
    win::METAFILEPICT pict;
    std::memcpy(&pict, win::GlobalLock(block), sizeof pict);
    win::GlobalUnlock(block);
    if (pict.hMF && objectDeleter) objectDeleter(win::CF_METAFILEPICT, pict.hMF);
  }
  win::GlobalFree(block);
}

// The text of a CF_TEXT block: its bytes up to the NUL.
std::string BlockText(win::HGLOBAL block) {
  const char* p = static_cast<const char*>(win::GlobalLock(block));
  // strnlen is bounded by the block size, so a block that has no NUL ends at its last byte.
  std::string text(p, strnlen(p, win::GlobalSize(block)));
  win::GlobalUnlock(block);
  return text;
}

// The desktop's clipboard takes the text the store was given (see Close).
void HandTextToDesktop();

}  // namespace

namespace win {

bool OpenClipboard(uint32_t window) {
  if (isOpen) return false;
  isOpen = true;
  textSet = false;
  opener = window;
  return true;
}

bool CloseClipboard() {
  if (!isOpen) return false;
  isOpen = false;
  // The flag is cleared before the handoff, and isOpen is already false at that point, so a set
  // hook may open the clipboard again.
  if (std::exchange(textSet, false)) HandTextToDesktop();
  return true;
}

bool EmptyClipboard() {
  if (!isOpen) return false;
  for (const Datum& d : data) Release(d);
  data.clear();
  // The owner becomes whoever opened the clipboard, which is 0 when the text shortcut opened it.
  owner = opener;
  return true;
}

uint32_t GetClipboardOwner() { return owner; }

uint32_t SetClipboardData(uint32_t format, uint32_t handle) {
  if (!isOpen || format == 0 || handle == 0) return 0;
  if (format == CF_TEXT) textSet = true;
  for (Datum& d : data) {
    if (d.format == format) {
      // Setting the same handle again must not free it, or the entry would point at a freed block.
      if (d.data != handle) Release(d);
      d.data = handle;
      return handle;
    }
  }
  data.push_back({format, handle});
  return handle;
}

uint32_t GetClipboardData(uint32_t format) {
  if (!isOpen) return 0;
  for (const Datum& d : data)
    if (d.format == format) return d.data;
  return 0;
}

bool IsClipboardFormatAvailable(uint32_t format) {
  for (const Datum& d : data)
    if (d.format == format) return true;
  return false;
}

// With formats set in the order 1, 8, 0xC000: Enum(0) gives 1, Enum(1) gives 8, Enum(0xC000) gives
// 0, and a format that is absent also gives 0.
uint32_t EnumClipboardFormats(uint32_t format) {
  if (!isOpen) return 0;
  size_t i = 0;
  if (format != 0) {
    while (i < data.size() && data[i].format != format) ++i;
    if (i == data.size()) return 0;
    ++i;
  }
  return i < data.size() ? data[i].format : 0;
}

int32_t CountClipboardFormats() { return int32_t(data.size()); }

uint32_t RegisterClipboardFormatA(const char* name) {
  if (!name || !*name) return 0;
  for (size_t i = 0; i < registered.size(); ++i)
    if (platform::detail::SameNameIgnoringCase(registered[i], name)) return kFirstRegisteredFormat + uint32_t(i);
  registered.emplace_back(name);
  return kFirstRegisteredFormat + uint32_t(registered.size() - 1);
}

}  // namespace win

namespace platform {

namespace {

// The default text exchange goes through the format store as CF_TEXT.
bool StoreGet(std::string& text) {
  if (!win::OpenClipboard(0)) return false;
  win::HGLOBAL block{win::GetClipboardData(win::CF_TEXT)};
  bool ok = bool(block);
  if (ok) text = BlockText(block);
  win::CloseClipboard();
  return ok;
}

bool StoreSet(std::string_view text) {
  // One extra byte holds the NUL, so empty text becomes a one-byte block.
  win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_DDESHARE, text.size() + 1);
  if (!block) return false;
  char* p = static_cast<char*>(win::GlobalLock(block));
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = 0;
  win::GlobalUnlock(block);
  if (!win::OpenClipboard(0)) {
    // The store has not taken the block yet, so freeing it here is this function's job.
    win::GlobalFree(block);
    return false;
  }
  win::EmptyClipboard();
  win::SetClipboardData(win::CF_TEXT, block);
  win::CloseClipboard();
  return true;
}

ClipboardGetHook getHook = StoreGet;
ClipboardSetHook setHook = StoreSet;
bool textLacking = false;

}  // namespace

void SetClipboardObjectDeleter(ClipboardObjectDeleter deleter) { objectDeleter = deleter; }

bool ClipboardGetText(std::string& text) {
  // Cleared before the hook runs, so only the hook's own SetClipboardTextLacking call can set it.
  textLacking = false;
  return getHook(text);
}

bool ClipboardTextLacking() { return textLacking; }

void SetClipboardTextLacking(bool lacking) { textLacking = lacking; }

bool ClipboardSetText(std::string_view text) { return setHook(text); }

void SetClipboardHooks(ClipboardGetHook get, ClipboardSetHook set) {
  getHook = get ? get : StoreGet;
  setHook = set ? set : StoreSet;
}

}  // namespace platform

namespace {

void HandTextToDesktop() {
  // Without a desktop the store is the clipboard already.
  if (platform::setHook == platform::StoreSet) return;
  for (const Datum& d : data)
    if (d.format == win::CF_TEXT) {
      platform::setHook(BlockText(win::HGLOBAL{d.data}));
      return;
    }
}

}  // namespace
