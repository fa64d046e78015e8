/*
 * Keeps the process-wide slots of open table objects, indexed by handle, along with the open and
 * visible handle sets and the switches that shape field lookup. A table for handle h lives in slot
 * h - 1 and is owned there until RemoveTable hands it out. Field names resolve to field numbers in
 * two layers: a per-table hash of name keys, filled by BuildFieldNameHash and searched by
 * FindFieldByName, and in front of it a small round-robin memo of recent answers used by
 * FieldNoOfName. Choice lists, value ranges and marks are read from the table object, with mark
 * queries also setting the end-of-list word. Relation file names, path-length checks and finding
 * an open table by file name also use the slots, and UnitInit resets all of this state.
 */
#include "engine/storage/zettable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/engassert.h"
#include "engine/base/uppercas.h"
#include "platform/files.h"

namespace ZetTable {

// One counter for the whole process: it starts at 0 and is incremented before it is returned, so
// the first call answers 1.
uint64_t NewTableSerial() {
  static uint64_t next = 0;
  return ++next;
}

namespace slots {
// Slot h - 1 holds the table of handle h, so handle 0 never names a slot.
std::array<std::unique_ptr<TZetTable>, kTableSlots> g_tables;
int g_openCount = 0;
int g_current = 0;
}  // namespace slots

namespace {

using slots::g_current;
using slots::g_openCount;
auto& g_slots = slots::g_tables;
// Bit h - 1 stands for handle h, so the 64-bit word covers handles 1 to 64.
uint64_t g_openSet = 0;
uint64_t g_visibleSet = 0;
// When on, FindFieldByName blanks the hash entry it matched, so each stored name is found once.
// FieldNoOfName then neither reads nor fills its memo.
bool g_consumeNames = false;
// When on, FieldNoFromText falls back to a collating scan of the user fields. Memo entries record
// the setting they were made under and are reused only under the same one.
bool g_looseNames = false;
// Set to 1 when a mark query had no table or its mark list reports kNoMark; otherwise set to 0.
uint16_t g_endOfList = 0;

// The form in which field names are hashed and compared: at most 40
// characters, blanks as "_", upper-cased by the character rule.
ShortStr NameKey(std::string_view name) {
  // A link field is stored with its target in parentheses ("KUNDE: (KUNDEN)"):
  // its name is what stands before them.
  if (const size_t open = name.find('('); open != std::string_view::npos) name = name.substr(0, open);
  ShortStr key;
  // LabelName drops trailing blanks and one colon, and assign keeps at most kMaxFieldName
  // characters. Traced: "Kunde Nr: (KUNDEN)" becomes "Kunde Nr: ", then "Kunde Nr", then
  // "Kunde_Nr", then "KUNDE_NR".
  key.assign(LabelName(name), kMaxFieldName);
  Common::ReplaceChar(key, ' ', '_');
  UPPERCAS::UpperStr(key);
  return key;
}

// A plain byte sum, so "AB" and "BA" fall in the same bucket. FindFieldByName therefore compares
// the whole key after picking the bucket.
int HashOf(std::string_view key) {
  unsigned sum = 0;
  for (unsigned char c : key) sum += c;
  return int(sum % kHashBuckets);
}

// A choice entry as a name: blanks as "_", "^" removed, trailing "_" removed.
ShortStr ChoiceNameForm(std::string_view entry) {
  // Traced: "^Ja bitte " becomes "Ja_bitte_" and then "Ja_bitte". Underscores already at the end
  // of the entry are cut as well.
  ShortStr name;
  for (char c : entry) {
    if (c == '^') continue;
    name.append(c == ' ' ? '_' : c);
  }
  size_t n = name.size();
  while (n > 0 && name[n - 1] == '_') --n;
  name.truncate(n);
  return name;
}

// The first list carrying the field number wins; nullptr means the field has no choices.
const TChoiceList* ChoicesOf(const TZetTable& table, uint16_t field) {
  for (const TChoiceList& list : table.choiceLists)
    if (list.field == field) return &list;
  return nullptr;
}

// Sets the end-of-list word from the mark list's end flag and passes the
// answer through.
uint32_t MarkAnswer(uint32_t recno) {
  // A found record and the end-of-list word are set independently: the word is 1 only when the
  // list's end flag is kNoMark.
  g_endOfList = MarkLists::EndFlag() == MarkLists::kNoMark ? 1 : 0;
  return recno;
}

uint32_t NoMark() {
  g_endOfList = 1;
  return 0;
}

// Empty text answers false.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Two spellings of a path name the same file: the same file identity when
// both exist, otherwise the same expanded path without regard to case.
bool SamePath(std::string_view a, std::string_view b) {
  platform::FileIdentity ia, ib;
  // File identities are compared only when both files can be queried. Otherwise the expanded names
  // are compared.
  if (platform::GetFileIdentity(a, ia) && platform::GetFileIdentity(b, ib)) return ia == ib;
  // Whole paths: two long ones that differ only beyond 255 characters are
  // two files.
  const std::string ea = Common::ExpandName(a), eb = Common::ExpandName(b);
  // The four-iterator std::equal also requires equal lengths, so a longer path never equals its
  // own prefix.
  return std::equal(ea.begin(), ea.end(), eb.begin(), eb.end(), [](char x, char y) {
    return UPPERCAS::UpCaseChar(x) == UPPERCAS::UpCaseChar(y);
  });
}

bool SameName(std::string_view a, std::string_view b) {
  // Both names are upper-cased by the same rule before the whole strings are compared.
  ShortStr ua(a), ub(b);
  UPPERCAS::UpperStr(ua);
  UPPERCAS::UpperStr(ub);
  return ua.view() == ub.view();
}

std::unique_ptr<TIndexDescriptor> CopyIndexDefinition(const TIndexDescriptor& source) {
  // Only the definition is carried over: header, file name, id-index flag and table version. Every
  // other member keeps the value make_unique gave it.
  auto copy = std::make_unique<TIndexDescriptor>();
  copy->header = source.header;
  copy->fileName = source.fileName;
  copy->idIndex = source.idIndex;
  copy->tableVersion = source.tableVersion;
  return copy;
}

// Size code of an F field in a file of the given version.
uint8_t RealSizeCode(uint16_t version, uint8_t typeByte) {
  // Below kFirstVersionWithDoubles an F field takes the kSizeReal6 code, otherwise kSizeDouble. A
  // type byte with the null flag adds one to the code.
  uint8_t size = version < Common::kFirstVersionWithDoubles ? kSizeReal6 : kSizeDouble;
  return Common::HasNullFlag(typeByte) ? uint8_t(size + 1) : size;
}

}  // namespace

// ---------------------------------------------------------------------------
// TZetTable

TZetTable::~TZetTable() = default;

std::string_view TZetTable::StoredName(uint16_t n) const {
  const uint8_t* d = Descriptor(n);
  // Byte kDescName is a length prefix; capping it at kMaxFieldName keeps the view inside the
  // 40-character name. The view points into descriptors and lasts only while that vector is not
  // resized.
  size_t length = std::min<size_t>(d[kDescName], kMaxFieldName);
  return {reinterpret_cast<const char*>(d + kDescName + 1), length};
}

Common::FieldPlace TZetTable::Place(uint16_t n) const {
  const uint8_t* d = Descriptor(n);
  Common::FieldPlace place;
  place.typeByte = d[kDescType];
  place.sizeCode = d[kDescSizeCode];
  // The offset comes from offsets, so ComputeLayout must have run since the descriptors last
  // changed.
  place.stored = d[kDescShown] != 0;
  place.offset = offsets[n];
  return place;
}

// Each stored field takes size code + 1 bytes, and unstored fields take none but still get an
// offset. For example, a stored field with code 3, an unstored field with code 9 and a stored
// field with code 7 get offsets 0, 4 and 4, and 12 is returned. The result is not written to
// recordLength.
uint32_t TZetTable::ComputeLayout() {
  ForgetNames();
  // offsets and bindings get fieldCount + 1 entries, so field n indexes them directly and entry 0
  // is unused.
  offsets.assign(size_t(fieldCount) + 1, 0);
  bindings.resize(size_t(fieldCount) + 1);
  uint32_t offset = 0;
  userFieldCount = 0;
  for (uint16_t n = 1; n <= fieldCount; ++n) {
    offsets[n] = offset;
    if (IsStored(n)) offset += uint32_t(SizeCode(n)) + 1;
    if (IsUserField(n)) ++userFieldCount;
  }
  return offset;
}

void TZetTable::SetFieldCount(uint16_t count) {
  fieldCount = count;
  // resize keeps the existing descriptor bytes and zero-fills the new ones, before the layout is
  // recomputed.
  descriptors.resize(size_t(count) * kDescriptorSize, 0);
  ComputeLayout();
}

// Members not assigned below (record buffer, marks, range limits, name memo and hints) stay as a
// new object has them. Index descriptors are deep-copied definitions rather than shared.
std::unique_ptr<TZetTable> TZetTable::CreateCopy(const TZetTable& source, uint16_t targetVersion) {
  auto t = std::make_unique<TZetTable>();
  t->version = targetVersion;
  t->recordCount = source.recordCount;
  t->recordLength = source.recordLength;
  t->fieldCount = source.fieldCount;
  t->highestIndexSlot = source.highestIndexSlot;
  t->descriptors = source.descriptors;
  t->autoNumberField = source.autoNumberField;
  t->currentIndex = source.currentIndex;
  t->linkIndex = source.linkIndex;
  t->keyTextIndex = source.keyTextIndex;
  t->automaticIndexSlots = source.automaticIndexSlots;
  t->headerSize = source.headerSize;
  t->masterTable = source.masterTable;
  t->idKeyDescription = source.idKeyDescription;
  t->linkKeyDescription = source.linkKeyDescription;
  t->directory = source.directory;
  t->fileName = source.fileName;
  t->tableCode = source.tableCode;
  t->tableKey = source.tableKey;
  t->currentRecord = source.currentRecord;
  t->nextAutoNumber = source.nextAutoNumber;
  t->orderMode = source.orderMode;
  t->hasMemoFile = source.hasMemoFile;
  t->memoLinks32 = source.memoLinks32;
  t->hasBlobFile = source.hasBlobFile;
  t->idIndexFlag = source.idIndexFlag;
  t->hasAutoNumber = source.hasAutoNumber;
  t->openFlag = source.openFlag;
  for (int slot = 0; slot < kIndexSlots; ++slot)
    if (source.indexes[slot]) t->indexes[slot] = CopyIndexDefinition(*source.indexes[slot]);
  t->choiceLists = source.choiceLists;
  t->formulas = source.formulas;
  t->fieldSpecs = source.fieldSpecs;
  t->fileOpenMode = source.fileOpenMode;
  t->nameHash = source.nameHash;
  t->openModeWord = source.openModeWord;
  t->isRelationTable = source.isRelationTable;
  t->memoLinkSize = source.memoLinkSize;
  t->linkedTables = source.linkedTables;
  t->countUnknown = source.countUnknown;

  // Between version 1 and later versions F fields change their width; the
  // record length follows by the difference of each stored field, and a
  // nullable field keeps its flag byte.
  if (targetVersion != source.version) {
    for (uint16_t n = 1; n <= t->fieldCount; ++n) {
      if (t->FieldType(n) != Common::kTypeReal) continue;
      uint8_t* d = t->Descriptor(n);
      const uint8_t newSize = RealSizeCode(targetVersion, d[kDescType]);
      // Only stored fields occupy record bytes, so only they move recordLength, by the new code
      // minus the old one. The descriptor's size code changes either way.
      if (d[kDescShown] != 0) t->recordLength = uint16_t(t->recordLength + newSize - d[kDescSizeCode]);
      d[kDescSizeCode] = newSize;
    }
  }
  // Recomputes offsets from the changed size codes.
  t->ComputeLayout();
  return t;
}

// ---------------------------------------------------------------------------
// Slots and sets

TZetTable* FileOwner(int handle) {
  TZetTable* t = Table(handle);
  // Follows one aliasOf step to the table that owns the files.
  return t && t->aliasOf != 0 ? Table(t->aliasOf) : t;
}

void ShareRecordCount(int handle) {
  const TZetTable* t = Table(handle);
  if (!t) return;
  // Called from an alias or from the owner, the count reaches the owner and every alias of it, the
  // caller included.
  const int owner = t->aliasOf != 0 ? t->aliasOf : handle;
  for (int h = 1; h <= kTableSlots; ++h) {
    TZetTable* other = Table(h);
    if (other && (h == owner || other->aliasOf == owner)) other->recordCount = t->recordCount;
  }
}

int InstallTable(int handle, std::unique_ptr<TZetTable> table) {
  ZET_ASSERT(handle >= 1, "Table handle out of range");
  // The handle is refused with kErrTooManyTables set, and the table passed in is destroyed with
  // its parameter.
  if (handle > kMaxOpenTables) {
    Common::SetError(kErrTooManyTables, {});
    return kErrTooManyTables;
  }
  // Installing over a live table is an internal error, not a reported one.
  ZET_ASSERT(!g_slots[size_t(handle - 1)], "Table slot in use");
  g_slots[size_t(handle - 1)] = std::move(table);
  return 0;
}

std::unique_ptr<TZetTable> RemoveTable(int handle) {
  // Out-of-range handles give nullptr; otherwise the slot is left empty and its owner is returned.
  if (handle < 1 || handle > kTableSlots) return nullptr;
  return std::move(g_slots[size_t(handle - 1)]);
}

void SetOpenCount(int count) { g_openCount = count; }
void SetCurrentHandle(int handle) { g_current = handle; }
uint64_t OpenTableSet() { return g_openSet; }
void SetOpenTableSet(uint64_t set) { g_openSet = set; }
uint64_t VisibleTableSet() { return g_visibleSet; }
void SetVisibleTableSet(uint64_t set) { g_visibleSet = set; }

// Handle 1 is bit 0.
bool HandleInSet(uint64_t set, int handle) { return Common::BitIn64(set, handle - 1); }
void IncludeHandle(uint64_t& set, int handle) { Common::Include64(set, handle - 1); }
void ExcludeHandle(uint64_t& set, int handle) { Common::Exclude64(set, handle - 1); }

uint64_t LinkedTableSet(uint64_t set) {
  uint64_t result = set;
  for (int h = 1; h <= kTableSlots; ++h) {
    if (!HandleInSet(set, h) || !Table(h)) continue;
    // Up the chain of masters; a chain never needs more steps than there are
    // slots, which also ends a chain that runs in a circle.
    int master = Table(h)->masterTable;
    // Traced: with set {3}, where table 3 has master 5, 5 has master 2 and 2 has none, the result
    // is {3, 5, 2}. A master whose slot is empty is still included, and the walk stops there.
    for (int step = 0; master != 0 && step < kTableSlots; ++step) {
      IncludeHandle(result, master);
      const TZetTable* m = Table(master);
      master = m ? m->masterTable : 0;
    }
  }
  return result;
}

bool ConsumeNames() { return g_consumeNames; }
void SetConsumeNames(bool on) { g_consumeNames = on; }
bool LooseNames() { return g_looseNames; }
void SetLooseNames(bool on) { g_looseNames = on; }

// ---------------------------------------------------------------------------
// Fields

uint8_t FieldType(const TZetTable& table, uint16_t n) { return table.FieldType(n); }

ShortStr FieldName(int handle, uint16_t n, bool raw) {
  const TZetTable* t = Table(handle);
  if (!t || !t->ValidField(n)) return {};
  ShortStr name(t->StoredName(n));
  // Link fields keep their stored case only when raw is asked for; every other name is
  // upper-cased.
  if (!(raw && t->FieldType(n) == Common::kTypeLink)) UPPERCAS::UpperStr(name);
  return name;
}

uint16_t NthUserField(int handle, int32_t k) {
  const TZetTable* t = Table(handle);
  return t ? NthUserField(*t, k) : 0;
}

uint16_t NthUserField(const TZetTable& t, int32_t k) {
  // k counts user fields from 1. With descriptors user, system, user, k = 2 answers field 3, and a
  // k past the last user field answers 0.
  if (k < 1) return 0;
  // Along the descriptors, as many as are there (a table being read may
  // count its fields before their descriptors arrive).
  const uint16_t count = uint16_t(std::min<size_t>(t.fieldCount, t.descriptors.size() / kDescriptorSize));
  const uint8_t* d = t.descriptors.data();
  for (uint16_t n = 1; n <= count; ++n, d += kDescriptorSize)
    if (TZetTable::IsUserDescriptor(d) && --k == 0) return n;
  return 0;
}

uint16_t UserFieldIndex(int handle, uint16_t n) {
  const TZetTable* t = Table(handle);
  return t ? UserFieldIndex(*t, n) : 0;
}

uint16_t UserFieldIndex(const TZetTable& t, uint16_t n) {
  if (!t.ValidField(n) || !t.IsUserField(n)) return 0;
  uint16_t k = 0;
  // The inverse of NthUserField: counts the user fields up to and including n.
  for (uint16_t i = 1; i <= n; ++i)
    if (t.IsUserField(i)) ++k;
  return k;
}

void BuildFieldNameHash(int handle) {
  TZetTable* t = Table(handle);
  if (!t) return;
  t->ForgetNames();
  // Fields are appended in ascending order, so among fields with equal keys the lowest number is
  // found first.
  for (auto& bucket : t->nameHash) bucket.clear();
  for (uint16_t n = 1; n <= t->fieldCount; ++n) {
    if (!t->IsUserField(n)) continue;
    t->nameHash[size_t(HashOf(NameKey(t->StoredName(n))))].push_back(n);
  }
}

void FreeFieldNameHash(int handle) {
  TZetTable* t = Table(handle);
  if (!t) return;
  t->ForgetNames();
  // Swapping with an empty vector also releases each bucket's memory, which clear would keep.
  for (auto& bucket : t->nameHash) std::vector<uint16_t>().swap(bucket);
}

std::string_view LabelName(std::string_view stored) {
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  // Only one colon is removed, so "A:: " becomes "A:". "Kunde :  " becomes "Kunde".
  if (!stored.empty() && stored.back() == ':') stored.remove_suffix(1);
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  return stored.empty() ? std::string_view() : stored;
}

uint16_t FindFieldByName(int handle, std::string_view name) {
  TZetTable* t = Table(handle);
  if (!t) return 0;
  const ShortStr key = NameKey(name);
  // Without BuildFieldNameHash the buckets are empty and every search answers 0.
  for (uint16_t& node : t->nameHash[size_t(HashOf(key))]) {
    // Entry 0 marks a consumed name, and entries whose field is no longer valid are passed over.
    if (node == 0 || !t->ValidField(node) || NameKey(t->StoredName(node)).view() != key.view()) continue;
    const uint16_t found = node;
    // Blanking the entry lets a later search with the same key reach the next field holding it.
    if (g_consumeNames) node = 0, t->ForgetNames();
    return found;
  }
  return 0;
}

ShortStr FieldNameKey(std::string_view name) { return NameKey(name); }

uint16_t FieldNoFromText(int handle, std::string_view text) {
  const TZetTable* t = Table(handle);
  if (text.empty() || !t) return 0;
  if (AllDigits(text)) {
    int32_t k = 0;
    // The cap at kMaxFieldCount + 1 keeps long digit strings from overflowing. Text of nonzero
    // digits answers the k-th user field or 0 and never tries names; "0" goes on to the name
    // lookup.
    for (char c : text) k = std::min<int32_t>(k * 10 + (c - '0'), kMaxFieldCount + 1);
    if (k != 0) return NthUserField(handle, k);
  }
  if (uint16_t n = FindFieldByName(handle, text)) return n;
  if (!g_looseNames) return 0;
  for (uint16_t n = 1; n <= t->fieldCount; ++n)
    if (t->IsUserField(n) && UPPERCAS::CollateCompare(text, t->StoredName(n)) == 0) return n;
  return 0;
}

namespace {

// Whether the bytes at p are text's: the names callers pass are short, and
// a loop over them costs less than a call.
// The hint slot of a name: its length and its first and last bytes.
size_t NameHintOf(std::string_view text) {
  if (text.empty()) return 0;
  // For "AB": (2 * 31 + 65 * 7 + 66) = 583, taken modulo kNameHints. Empty text uses slot 0.
  return (text.size() * 31u + uint8_t(text.front()) * 7u + uint8_t(text.back())) % TZetTable::kNameHints;
}

bool SameBytes(const char* p, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (p[i] != text[i]) return false;
  return true;
}

}  // namespace

uint16_t FieldNoOfName(int handle, std::string_view text) {
  TZetTable* t = Table(handle);
  if (!t) return 0;
  // The memo holds at most kMaxFieldName bytes per entry, so text is cut to that before lookup and
  // storing.
  text = text.substr(0, kMaxFieldName);
  const auto remembers = [&text](const TZetTable::TNameMemo& m) {
    return m.field != 0 && m.length == text.size() && m.loose == g_looseNames && SameBytes(m.text.data(), text);
  };
  // A hint holds a memo index plus one, with 0 meaning none. Names sharing a hint slot overwrite
  // each other's hint, and the full scan below still finds them.
  uint8_t& hint = t->nameHint[NameHintOf(text)];
  if (!g_consumeNames) {
    if (hint != 0 && remembers(t->nameMemo[hint - 1u])) return t->nameMemo[hint - 1u].field;
    for (size_t k = 0; k < TZetTable::kNameMemos; ++k)
      if (remembers(t->nameMemo[k])) {
        hint = uint8_t(k + 1);
        return t->nameMemo[k].field;
      }
  }
  // Lookup uses the upper-cased text, but the memo stores the text as passed, so "kunde" and
  // "KUNDE" take separate entries.
  ShortStr name(text);
  UPPERCAS::UpperStr(name);
  const uint16_t n = FieldNoFromText(handle, name);
  // Only found fields are remembered. The memo is overwritten round-robin from nameMemoNext, and
  // the hint points at the entry about to be filled.
  if (n != 0 && !g_consumeNames) {
    hint = uint8_t(t->nameMemoNext + 1);
    TZetTable::TNameMemo& m = t->nameMemo[t->nameMemoNext];
    t->nameMemoNext = uint8_t((t->nameMemoNext + 1) % TZetTable::kNameMemos);
    m.length = uint8_t(text.size());
    m.loose = g_looseNames;
    m.field = n;
    std::memcpy(m.text.data(), text.data(), text.size());
  }
  return n;
}

ShortStr FieldTypeText(int handle, uint16_t n, size_t width) {
  const TZetTable* t = Table(handle);
  if (!t || !t->ValidField(n)) return {};
  const uint8_t type = t->FieldType(n);
  ShortStr text;
  // Types past the letter table show as '?'. A string field appends its size code as three digits,
  // so code 40 adds "040".
  text.append(type < kTypeCount ? kTypeLetters[type] : '?');
  if (type == Common::kTypeString) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03u", unsigned(t->SizeCode(n)));
    text.append(digits);
  }
  while (text.size() < std::min(width, ShortStr::kMax)) text.append(' ');
  return text;
}

// ---------------------------------------------------------------------------
// Choice lists and value ranges

ShortStr GetChoiceText(const TZetTable& table, uint16_t field, uint32_t k) {
  const TChoiceList* list = ChoicesOf(table, field);
  // k is 1-based; 0 or a k past the last entry gives the empty text.
  if (!list || k < 1 || k > list->entries.size()) return {};
  return ChoiceNameForm(list->entries[k - 1]);
}

ShortStr GetChoiceText(int handle, uint16_t field, uint32_t k) {
  const TZetTable* t = Table(handle);
  return t ? GetChoiceText(*t, field, k) : ShortStr();
}

uint8_t FindChoice(const TZetTable& table, uint16_t field, std::string_view text) {
  const TChoiceList* list = ChoicesOf(table, field);
  if (!list) return 0;
  // Both sides are brought to name form before the collating compare. The answer is the 1-based
  // position, with 0 meaning not found.
  const ShortStr wanted = ChoiceNameForm(text);
  for (size_t i = 0; i < list->entries.size(); ++i)
    if (UPPERCAS::CollateCompare(ChoiceNameForm(list->entries[i]), wanted) == 0) return uint8_t(i + 1);
  return 0;
}

uint8_t FindChoice(int handle, uint16_t field, std::string_view text) {
  const TZetTable* t = Table(handle);
  return t ? FindChoice(*t, field, text) : 0;
}

bool GetFieldSpec(int handle, uint16_t field, double& lower, double& upper) {
  // Both bounds read 0 when the field has no spec; otherwise the first spec for the field wins.
  lower = upper = 0;
  const TZetTable* t = Table(handle);
  if (!t) return false;
  for (const TFieldSpec& fieldSpec : t->fieldSpecs) {
    if (fieldSpec.field != field) continue;
    lower = fieldSpec.lower;
    upper = fieldSpec.upper;
    return true;
  }
  return false;
}

void FreeChoiceLists(TZetTable& table) { std::vector<TChoiceList>().swap(table.choiceLists); }
void FreeFormulaList(TZetTable& table) { std::vector<TFormula>().swap(table.formulas); }
void FreeFieldSpecList(TZetTable& table) { std::vector<TFieldSpec>().swap(table.fieldSpecs); }

// ---------------------------------------------------------------------------
// Marks

MarkLists::TMarkList& MarkList(TZetTable& table) { return table.marks; }
uint16_t EndOfList() { return g_endOfList; }

bool IsMarked(int handle, uint32_t recno) {
  const TZetTable* t = Table(handle);
  return t && MarkLists::MarkListContains(t->marks, recno);
}

int AddMark(int handle, uint32_t recno) {
  TZetTable* t = Table(handle);
  // A record number of 0 is reported as not found, as is a missing table.
  if (!t || recno == 0) {
    Common::SetError(kErrRecordNotFound, {});
    return kErrRecordNotFound;
  }
  return MarkLists::MarkListAdd(t->marks, recno);
}

void RemoveMark(int handle, uint32_t recno) {
  if (TZetTable* t = Table(handle)) MarkLists::MarkListRemove(t->marks, recno);
}

void ClearMarks(int handle) {
  if (TZetTable* t = Table(handle)) MarkLists::MarkListClear(t->marks);
}

uint32_t FirstMark(int handle) {
  const TZetTable* t = Table(handle);
  return t ? MarkAnswer(MarkLists::MarkListFirst(t->marks)) : NoMark();
}

uint32_t LastMark(int handle) {
  const TZetTable* t = Table(handle);
  return t ? MarkAnswer(MarkLists::MarkListLast(t->marks)) : NoMark();
}

uint32_t NextMark(int handle) {
  const TZetTable* t = Table(handle);
  // Steps from the table's currentRecord; NextMark and PriorMark take no record number of their
  // own.
  return t ? MarkAnswer(MarkLists::MarkListNext(t->marks, t->currentRecord)) : NoMark();
}

uint32_t PriorMark(int handle) {
  const TZetTable* t = Table(handle);
  return t ? MarkAnswer(MarkLists::MarkListPrior(t->marks, t->currentRecord)) : NoMark();
}

void ReplaceMark(int handle, uint32_t oldRecno, uint32_t newRecno) {
  if (TZetTable* t = Table(handle)) MarkLists::MarkListReplace(t->marks, oldRecno, newRecno);
}

// ---------------------------------------------------------------------------
// Files and buffers

ShortStr RelationFileName(const TZetTable& table, std::string_view fieldName) {
  ShortStr name(LabelName(fieldName));
  // Before kFirstVersionWithDoubles the base name is cut to kShortBaseName. For example, "Artikel:
  // " becomes "ARTIKEL.REL".
  if (table.version < Common::kFirstVersionWithDoubles) name.truncate(Common::kShortBaseName);
  name.append(".REL");
  UPPERCAS::UpperStr(name);
  return name;
}

int OpenRelationTable(const TZetTable& table, uint16_t field) {
  if (!table.ValidField(field) || table.FieldType(field) != Common::kTypeRelation) return 0;
  const ShortStr file = RelationFileName(table, Common::NameOf(table.StoredName(field)).view());
  // Looked for under the owner's directory first, then by bare file name among all open tables. A
  // field that is invalid or not R answers 0.
  if (const int h = FindOpenTable(Common::AppendStrCopy(table.directory, file).view())) return h;
  return FindOpenTable(file.view());
}

int CheckPathLengths(const TZetTable& table) {
  // ".MMO", ".BLB", ".INR", ".IN1", ".$$$", ".CIN": the longest extension of
  // the files named after the table.
  constexpr size_t kLongestOwnExtension = 4;
  // The longest name is taken over the table file, its base name plus a four-character extension,
  // every index file and every relation file. Only the directory plus that longest one is checked
  // against ShortStr::kMax.
  size_t longest = std::max(table.fileName.size(),
                            Common::SplitFileName(table.fileName).name.size() + kLongestOwnExtension);
  for (const auto& d : table.indexes)
    if (d) longest = std::max(longest, d->fileName.size());
  for (uint16_t n = 1; n <= table.fieldCount; ++n)
    if (table.FieldType(n) == Common::kTypeRelation)
      longest = std::max(longest, RelationFileName(table, table.StoredName(n)).size());
  if (table.directory.size() + longest <= ShortStr::kMax) return 0;
  return Common::RefuseLongPath(std::string(table.directory.view()) + std::string(table.fileName.view()));
}

int FindOpenTable(std::string_view name) {
  const Common::FileNameParts parts = Common::SplitFileName(name);
  std::vector<ShortStr> candidates;
  // A name without extension tries ".DAT" before ".REL" across all slots, so a table file is
  // preferred; within one candidate the lowest handle wins.
  if (!parts.extension.empty()) {
    candidates.emplace_back(name);
  } else {
    candidates.push_back(Common::AppendStrCopy(name, ".DAT"));
    candidates.push_back(Common::AppendStrCopy(name, ".REL"));
  }
  // The candidate keeps its case: both comparisons ignore it, and a path
  // spelled as it stands on the disk is found without searching its folders.
  for (const ShortStr& candidate : candidates) {
    for (int h = 1; h <= kTableSlots; ++h) {
      const TZetTable* t = Table(h);
      if (!t) continue;
      // A name without directory is matched by file name alone, case-insensitively; one with a
      // directory is matched as a whole path.
      const bool same = parts.directory.empty()
                            ? SameName(candidate, t->fileName)
                            : SamePath(candidate, Common::AppendStrCopy(t->directory, t->fileName));
      if (same) return h;
    }
  }
  return 0;
}

void ClearRecordBuffer(int handle) {
  // The buffer becomes recordLength zero bytes.
  if (TZetTable* t = Table(handle)) t->recordBuffer.assign(t->recordLength, 0);
}

void ClearRangeLimits(int handle) {
  TZetTable* t = Table(handle);
  if (!t) return;
  // Swapping with empty vectors releases the limits' memory.
  std::vector<uint8_t>().swap(t->lowLimit);
  std::vector<uint8_t>().swap(t->highLimit);
}

// ---------------------------------------------------------------------------

void UnitInit() {
  // Resetting the slots destroys every table object still held.
  for (auto& slot : g_slots) slot.reset();
  g_openCount = 0;
  g_current = 0;
  g_openSet = 0;
  g_visibleSet = 0;
  g_consumeNames = false;
  g_looseNames = false;
  g_endOfList = 0;
}

// Shutdown leaves the same empty state as start-up.
void UnitDone() { UnitInit(); }

}  // namespace ZetTable
