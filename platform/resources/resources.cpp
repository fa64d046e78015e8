/*
 * Looks up compiled resources by type and id and converts between their stored bytes and objects.
 * Tables registered at startup go into one process-wide list that FindResource scans in
 * registration order, answering with the first match. FindModuleResource searches the table a
 * loaded library exports instead. Encode functions append little-endian fields to a string; Decode
 * functions read them back through Reader, which checks the bytes left before each read. Load
 * functions pair a lookup with a decoder through FindAndDecode.
 */
#include "platform/resources/resources.h"

#include <dlfcn.h>

#include <cstring>

#include "platform/files_internal.h"

namespace platform {

namespace {

// A function-local static is built on first use, so a registration object's constructor in another
// translation unit can call RegisterResourceTable before this file's namespace-scope objects would
// exist.
std::vector<std::pair<const ResourceEntry*, size_t>>& Tables() {
  static std::vector<std::pair<const ResourceEntry*, size_t>> tables;
  return tables;
}

// Linear scan that tests type before id. On a match, bytes views the table's own data, so it lives
// only as long as that table. On a miss, bytes is left untouched.
bool FindInTable(const ResourceEntry* entries, size_t count, const ResId& type, const ResId& id,
                 std::string_view& bytes) {
  for (size_t i = 0; i < count; ++i) {
    const ResourceEntry& e = entries[i];
    if (type.Matches(e.typeNumber, e.typeName) && id.Matches(e.idNumber, e.idName)) {
      bytes = std::string_view(reinterpret_cast<const char*>(e.data), e.size);
      return true;
    }
  }
  return false;
}

// ---- little-endian writing and bounded reading ----

void PutU16(std::string& out, uint32_t v) {
  // Low byte first: 24001 (0x5DC1) becomes C1 5D, as the accelerator bytes in the tests show.
  out.push_back(char(v & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
}

// Low half, then high half, so all four bytes come out little-endian.
void PutU32(std::string& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// A u16 length followed by the raw bytes, with no terminating NUL.
void PutStr(std::string& out, const std::string& s) {
  PutU16(out, uint32_t(s.size()));
  out += s;
}

// Cursor over a view of a resource. Each read fails instead of reading past the end, and decoders
// give up at the first false.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool U8(uint8_t& v) {
    if (pos_ + 1 > bytes_.size()) return false;
    v = uint8_t(bytes_[pos_++]);
    return true;
  }
  bool U16(uint16_t& v) {
    uint8_t lo, hi;
    // The size is checked before either byte is read, so one leftover byte is not half-consumed.
    if (pos_ + 2 > bytes_.size() || !U8(lo) || !U8(hi)) return false;
    v = uint16_t(lo | hi << 8);
    return true;
  }
  bool I16(int16_t& v) {
    uint16_t u;
    if (!U16(u)) return false;
    v = int16_t(u);
    return true;
  }
  bool U32(uint32_t& v) {
    uint16_t lo, hi;
    if (pos_ + 4 > bytes_.size() || !U16(lo) || !U16(hi)) return false;
    v = uint32_t(lo) | uint32_t(hi) << 16;
    return true;
  }
  bool Str(std::string& s) {
    uint16_t n;
    // The length is weighed against what remains. With 3 bytes left after the length, n = 5 is
    // refused.
    if (!U16(n) || pos_ + n > bytes_.size()) return false;
    s.assign(bytes_.substr(pos_, n));
    pos_ += n;
    return true;
  }
  // A NUL-terminated text; false when the end comes first.
  bool CStr(std::string& s) {
    // Searches from the current position; no NUL before the end means the text is cut off.
    size_t end = bytes_.find('\0', pos_);
    if (end == std::string_view::npos) return false;
    s.assign(bytes_.substr(pos_, end - pos_));
    pos_ = end + 1;
    return true;
  }
  // Peek does no bounds check, so callers test AtEnd first, as DecodeObjectMenu does.
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  char Peek() const { return bytes_[pos_]; }
  size_t Left() const { return bytes_.size() - pos_; }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// Bounds the recursion of DecodeMenuItems so deeply nested pop-ups in bad bytes cannot exhaust the
// stack.
constexpr int kMaxMenuDepth = 16;

// A pop-up's own list follows right after its text, the same order EncodeMenuItems writes. Lists
// at depths 0 through 16 are read; one deeper fails.
bool DecodeMenuItems(Reader& r, std::vector<MenuItem>& items, int depth) {
  uint16_t count;
  if (depth > kMaxMenuDepth || !r.U16(count)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    MenuItem item;
    if (!r.U16(item.flags) || !r.U16(item.id) || !r.Str(item.text)) return false;
    if ((item.flags & MF_POPUP) && !DecodeMenuItems(r, item.items, depth + 1)) return false;
    items.push_back(std::move(item));
  }
  return true;
}

// Children are written only for MF_POPUP items, so items under a non-pop-up entry are not stored.
void EncodeMenuItems(std::string& out, const std::vector<MenuItem>& items) {
  PutU16(out, uint32_t(items.size()));
  for (const MenuItem& item : items) {
    PutU16(out, item.flags);
    PutU16(out, item.id);
    PutStr(out, item.text);
    if (item.flags & MF_POPUP) EncodeMenuItems(out, item.items);
  }
}

// decode runs only when the lookup succeeds. A missing resource and undecodable bytes both answer
// false.
bool FindAndDecode(const ResId& type, const ResId& id, auto decode) {
  std::string_view bytes;
  return FindResource(type, id, bytes) && decode(bytes);
}

}  // namespace

// Numbered ids match only entries with a null name, and named ids only entries with a name,
// compared ignoring case.
bool ResId::Matches(uint32_t n, const char* text) const {
  if (number != 0) return text == nullptr && n == number;
  return text != nullptr && detail::SameNameIgnoringCase(name, text);
}

// Only the pointer is kept, so the entries must stay valid for the rest of the program.
void RegisterResourceTable(const ResourceEntry* entries, size_t count) { Tables().push_back({entries, count}); }

bool FindResource(const ResId& type, const ResId& id, std::string_view& bytes) {
  for (const auto& [entries, count] : Tables())
    if (FindInTable(entries, count, type, id, bytes)) return true;
  return false;
}

bool FindModuleResource(const char* module, const ResId& type, const ResId& id, std::string& bytes) {
  if (!module || !*module) return false;
  // RTLD_NOLOAD answers only a library that is there already, and holds it
  // until the bytes are copied.
  void* library = dlopen(module, RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return false;
  // A library without the symbol gives null, and the lookup answers false.
  const auto* table = static_cast<const ModuleResources*>(dlsym(library, kModuleResourcesSymbol));
  std::string_view found;
  const bool ok = table && FindInTable(table->entries, table->count, type, id, found);
  // Copied before dlclose, because found points into the library's memory.
  if (ok) bytes.assign(found);
  dlclose(library);
  return ok;
}

int32_t LoadStringResource(uint32_t id, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  std::string_view text;
  if (!FindResource(RT_STRING, id, text)) text = {};
  // At most size - 1 bytes are copied so the NUL always fits. An 8-byte buffer holding "Texteditor
  // - " gets "Textedi" and the call answers 7. A missing string writes only the NUL and answers 0.
  size_t n = text.size() < size_t(size - 1) ? text.size() : size_t(size - 1);
  if (n) std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return int32_t(n);
}

// The field order must match DecodeDialog exactly. Signed coordinates are written as their 16-bit
// pattern, so -1 becomes FF FF and I16 restores it.
std::string EncodeDialog(const DialogTemplate& d) {
  std::string out;
  PutU32(out, d.style);
  for (int16_t v : {d.x, d.y, d.cx, d.cy}) PutU16(out, uint16_t(v));
  PutU16(out, d.pointSize);
  PutStr(out, d.font);
  PutStr(out, d.caption);
  PutU16(out, uint32_t(d.items.size()));
  for (const DialogItem& item : d.items) {
    PutU32(out, item.style);
    for (int16_t v : {item.x, item.y, item.cx, item.cy}) PutU16(out, uint16_t(v));
    PutU16(out, item.id);
    PutStr(out, item.className);
    PutStr(out, item.text);
  }
  return out;
}

// d is reset first so no earlier items remain. Requiring AtEnd makes trailing bytes a failure.
bool DecodeDialog(std::string_view bytes, DialogTemplate& d) {
  Reader r(bytes);
  d = DialogTemplate{};
  uint16_t count;
  if (!r.U32(d.style) || !r.I16(d.x) || !r.I16(d.y) || !r.I16(d.cx) || !r.I16(d.cy) || !r.U16(d.pointSize) ||
      !r.Str(d.font) || !r.Str(d.caption) || !r.U16(count))
    return false;
  for (uint16_t i = 0; i < count; ++i) {
    DialogItem item;
    if (!r.U32(item.style) || !r.I16(item.x) || !r.I16(item.y) || !r.I16(item.cx) || !r.I16(item.cy) ||
        !r.U16(item.id) || !r.Str(item.className) || !r.Str(item.text))
      return false;
    d.items.push_back(std::move(item));
  }
  return r.AtEnd();
}

std::string EncodeMenu(const std::vector<MenuItem>& items) {
  std::string out;
  EncodeMenuItems(out, items);
  return out;
}

// Trailing bytes after the top-level list make the decode fail.
bool DecodeMenu(std::string_view bytes, std::vector<MenuItem>& items) {
  Reader r(bytes);
  items.clear();
  return DecodeMenuItems(r, items, 0) && r.AtEnd();
}

bool LoadDialogTemplate(const ResId& id, DialogTemplate& dialog) {
  return FindAndDecode(RT_DIALOG, id, [&](std::string_view b) { return DecodeDialog(b, dialog); });
}

bool LoadMenuTemplate(const ResId& id, std::vector<MenuItem>& items) {
  return FindAndDecode(RT_MENU, id, [&](std::string_view b) { return DecodeMenu(b, items); });
}

std::string EncodeAccelerators(const std::vector<Accel>& table) {
  std::string out;
  for (size_t i = 0; i < table.size(); ++i) {
    // Only the final entry carries kAccelLast. FVIRTKEY|FSHIFT (0x05) on the last entry becomes
    // 0x85. An empty table encodes to nothing, which DecodeAccelerators refuses.
    out.push_back(char(table[i].flags | (i + 1 == table.size() ? kAccelLast : 0)));
    out.push_back(0);
    PutU16(out, table[i].key);
    PutU16(out, table[i].command);
  }
  return out;
}

// The end mark is stripped from each entry's flags. The first marked entry must be the last bytes,
// and entries that run to the end without a mark fail.
bool DecodeAccelerators(std::string_view bytes, std::vector<Accel>& table) {
  Reader r(bytes);
  table.clear();
  while (!r.AtEnd()) {
    Accel a;
    uint8_t pad;
    if (!r.U8(a.flags) || !r.U8(pad) || !r.U16(a.key) || !r.U16(a.command)) return false;
    bool last = a.flags & kAccelLast;
    a.flags &= uint8_t(~kAccelLast);
    table.push_back(a);
    if (last) return r.AtEnd();
  }
  return false;  // no entry carried the end mark
}

// Each hot spot coordinate is stored as a u16, followed by the PNG bytes unchanged.
std::string EncodeCursor(uint16_t hotX, uint16_t hotY, std::string_view png) {
  std::string out;
  PutU16(out, hotX);
  PutU16(out, hotY);
  out += png;
  return out;
}

bool DecodeCursor(std::string_view bytes, CursorResource& cursor) {
  Reader r(bytes);
  uint16_t x, y;
  if (!r.U16(x) || !r.U16(y)) return false;
  cursor.hotX = x;
  cursor.hotY = y;
  // png views the caller's bytes, which must outlive cursor. substr(4) is in range because both
  // reads succeeded.
  cursor.png = bytes.substr(4);
  return true;
}

// Six bytes per entry after the count.
std::string EncodeToolbar(const std::vector<ToolbarEntry>& entries) {
  std::string out;
  PutU16(out, uint32_t(entries.size()));
  for (const ToolbarEntry& e : entries) {
    PutU16(out, e.bitmap);
    PutU16(out, e.command);
    PutU16(out, e.flags);
  }
  return out;
}

bool DecodeToolbar(std::string_view bytes, std::vector<ToolbarEntry>& entries) {
  Reader r(bytes);
  entries.clear();
  uint16_t count;
  // Equality refuses both short and surplus bytes up front, so the unchecked reads in the loop
  // cannot fail. Count 1 with 7 bytes left fails.
  if (!r.U16(count) || r.Left() != size_t(count) * 6) return false;
  for (uint16_t i = 0; i < count; ++i) {
    ToolbarEntry e;
    r.U16(e.bitmap);
    r.U16(e.command);
    r.U16(e.flags);
    entries.push_back(e);
  }
  return true;
}

// A separator is "-" NUL with no command. The closing zero byte is the end mark.
std::string EncodeObjectMenu(const std::vector<ObjectMenuEntry>& entries) {
  std::string out;
  for (const ObjectMenuEntry& e : entries) {
    if (e.separator) {
      out += '-';
      out += '\0';
      continue;
    }
    out += e.text;
    out += '\0';
    PutU16(out, e.command);
  }
  out += '\0';
  return out;
}

bool DecodeObjectMenu(std::string_view bytes, std::vector<ObjectMenuEntry>& entries) {
  Reader r(bytes);
  entries.clear();
  while (!r.AtEnd()) {
    // A zero byte where an entry would begin ends the list; bytes after it are not examined.
    if (r.Peek() == '\0') return true;
    ObjectMenuEntry e;
    if (!r.CStr(e.text)) return false;
    if (e.text == "-") {
      e.separator = true;
      e.text.clear();
    } else if (!r.U16(e.command)) {
      return false;
    }
    entries.push_back(std::move(e));
  }
  return false;  // no end mark
}

// Accelerators are stored under the numbered type RT_ACCELERATOR.
bool LoadAccelerators(const ResId& id, std::vector<Accel>& table) {
  return FindAndDecode(RT_ACCELERATOR, id, [&](std::string_view b) { return DecodeAccelerators(b, table); });
}

// Tool bars are stored under the named type kToolbarType.
bool LoadToolbar(const ResId& id, std::vector<ToolbarEntry>& entries) {
  return FindAndDecode(kToolbarType, id, [&](std::string_view b) { return DecodeToolbar(b, entries); });
}

// Object menus are stored under the named type kObjectMenuType.
bool LoadObjectMenu(const ResId& id, std::vector<ObjectMenuEntry>& entries) {
  return FindAndDecode(kObjectMenuType, id, [&](std::string_view b) { return DecodeObjectMenu(b, entries); });
}

}  // namespace platform
