/*
 * Turns texts into index keys and back. KeyFromText splits comma-separated values and writes them
 * into a scratch record, lets MakeKey build the key, and then overwrites omitted or out-of-range
 * parts with an end of their order; the range limits are built this way. KeyToRecord,
 * KeyFieldValue and RecordKeyText read part values back as record fields, single values or a
 * display text, and GetIndexDesc writes a key description as text. g_rangeTexts keeps, per table,
 * the texts that made its limits so that AddRange*Part can extend them; SetRangeLimitPart empties
 * a kept text and ClearRangeTexts forgets them all.
 */
#include "engine/storage/zet00_keytext.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/datum.h"
#include "engine/base/uppercas.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zettable.h"
#include "engine/storage/zettable_fields.h"
#include "platform/codepage.h"

namespace Zet00 {

using ZetTable::TZetTable;

namespace {

// The character an upper limit fills its open text parts with: it collates
// after every letter and sign (255 would collate as "y").
constexpr char kTextAboveAll = char(0xFE);
// The ends of the unsigned byte, i16 and i32 orders used by PutPartBeyondAll; the low ends are 0
// and the types' minimums.
constexpr uint8_t kByteAboveAll = 0xFF;
constexpr int16_t kI16AboveAll = 0x7FFF;
constexpr int32_t kI32AboveAll = 0x7FFFFFFF;
// GetIndexDesc never writes a length above this, so a length is at most three digits.
constexpr int kMaxLengthDigits = 999;
constexpr char kDescendingMark = '-';
constexpr char kFieldNumberMark = '$';
constexpr char kLengthMark = ':';

using KeyBuffer = std::array<uint8_t, ZetTable::kMaxKeySize>;

// Keyed by table pointer, so an entry stays valid only while that table object lives;
// ClearRangeTexts empties the map.
struct TRangeTexts {
  ShortStr low;
  ShortStr high;
};
// The texts that made the range limits of each table, for adding parts.
std::unordered_map<const TZetTable*, TRangeTexts> g_rangeTexts;

// The values of a key text: split at "," outside parentheses; a value in
// parentheses is taken without them.
std::vector<ShortStr> SplitKeyText(std::string_view text) {
  // Example "Meier, (a,b) ,3" gives "Meier", "a,b" and "3": leading blanks are skipped, anything
  // between ")" and the next "," is dropped, and trailing blanks of a plain value are kept.
  std::vector<ShortStr> values;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    ShortStr value;
    if (pos < text.size() && text[pos] == '(') {
      // Nested brackets are counted, so "((x))" yields "(x)"; an unclosed "(" takes the rest of
      // the text as its value.
      int depth = 0;
      const size_t start = pos + 1;
      for (; pos < text.size(); ++pos) {
        if (text[pos] == '(') ++depth;
        if (text[pos] == ')' && --depth == 0) break;
      }
      value = text.substr(start, std::min(pos, text.size()) - start);
      pos = std::min(text.find(',', pos), text.size());
    } else {
      const size_t end = std::min(text.find(',', pos), text.size());
      value = text.substr(pos, end - pos);
      pos = end;
    }
    values.push_back(value);
    // A trailing "," ends the loop with no further value, while ",," yields an empty value between
    // them, which KeyFromText treats as omitted.
    if (pos < text.size()) ++pos;  // the ","
  }
  return values;
}

// Only an optional sign followed by digits counts: "12.5" and "1e3" do not, so a link field's
// value of that kind is looked up as an ID text.
bool IsNumberText(std::string_view text) {
  ShortStr trimmed(text);
  Common::TrimBlanks(trimmed);
  if (trimmed.empty()) return false;
  size_t i = (trimmed[0] == '-' || trimmed[0] == '+') ? 1 : 0;
  if (i == trimmed.size()) return false;
  for (; i < trimmed.size(); ++i)
    if (!Common::IsDigit(trimmed[i])) return false;
  return true;
}

double NumberOf(std::string_view text) {
  std::string s(text);
  // A decimal comma is accepted: "12,7" becomes 12.7. Text strtod cannot read gives 0.
  std::replace(s.begin(), s.end(), ',', '.');
  return std::strtod(s.c_str(), nullptr);
}

// A part's value from a text, for parts that are no field.
TKeyValue ValueOfText(const TKeyPart& part, std::string_view text) {
  TKeyValue value;
  // Only string parts take the text itself; every other type takes its number, which PutPartValue
  // narrows to the part's width.
  value.isText = part.type == Common::kTypeString;
  if (value.isText)
    value.text = text;
  else
    value.number = NumberOf(text);
  return value;
}

// The value above (or, not above, below) every value of the part's type:
// an end of its order.
void PutPartBeyondAll(const TKeyPart& part, bool real6, bool above, uint8_t* out) {
  // Zero-filling first means a below-end text part is the empty text (length byte 0), and any
  // bytes past the 8-byte number buffer stay 0.
  std::memset(out, 0, part.length);
  if (part.length == 0) return;
  uint8_t number[8] = {};
  switch (part.type) {
    case Common::kTypeString: {
      if (!above) return;  // the empty text
      // Keys of version-1 tables (those with 6-byte reals) hold their texts
      // in the OEM code page and are compared after converting them back,
      // so the filler goes in as the OEM character that converts to it.
      const char filler = real6 ? char(platform::AnsiToOemChar(uint8_t(kTextAboveAll))) : kTextAboveAll;
      // Example: a part of length 21 gets length byte 20 followed by 20 filler characters.
      out[0] = uint8_t(part.length - 1);
      std::memset(out + 1, filler, size_t(part.length) - 1);
      return;
    }
    case Common::kTypeChar:
    case Common::kTypeByte:
    case Common::kTypeBool:
    case Common::kTypeChoice: number[0] = above ? kByteAboveAll : 0; break;
    case Common::kTypeInteger:
    case Common::kTypeTime: bytes::PutI16(number, above ? kI16AboveAll : std::numeric_limits<int16_t>::min()); break;
    case Common::kTypeReal: {
      const double end = above ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
      // A part shorter than 8 bytes holds the 6-byte real, the same test PartValueText and
      // KeyFieldValue use when reading it back.
      if (real6 || part.length < sizeof(double))
        Common::DoubleToReal6(end, number);
      else
        bytes::PutF64(number, end);
      break;
    }
    // D, N, L, 25 and any other type get the i32 ends.
    default: bytes::PutI32(number, above ? kI32AboveAll : std::numeric_limits<int32_t>::min()); break;
  }
  std::memcpy(out, number, std::min<size_t>(part.length, sizeof number));
}

// The auto number of the record of the linked table whose ID text is text;
// false when there is none.
bool AutoNumberOfIdText(int linked, std::string_view text, int32_t& number) {
  TZetTable* lt = ZetTable::Table(linked);
  // Only slot 1 of the linked table is searched, and only tables with an auto number field take
  // part.
  if (!lt || !lt->hasAutoNumber || !IndexAvailable(linked, 1, false)) return false;
  KeyBuffer probe{}, wanted{};
  // Record number 0 is not the high limit, so ID parts the text omits are filled with their low
  // ends and the nearest key is the first one whose given parts match.
  if (KeyFromText(linked, 1, text, wanted.data(), 0) != 0) return false;
  probe = wanted;
  const uint8_t* desc = lt->indexes[1]->header.data();
  if (BTREES::FindNearest(IndexTree(linked, 1), probe.data()) != BTREES::kResultOk ||
      !SameKey(probe.data(), wanted.data(), desc, lt->version))
    return false;
  std::vector<uint8_t> record(lt->recordLength);
  if (ReadRecordHook(linked, KeyRecordNumber(probe.data()), record.data()) != 0) return false;
  number = bytes::GetI32(record.data() + lt->FieldOffset(lt->autoNumberField));
  return true;
}

// Where each part's value lies in a key.
std::vector<size_t> PartOffsets(const uint8_t* desc) {
  // Example: parts of lengths 21 and 2 give offsets 4 and 25, after the 4-byte record number.
  std::vector<size_t> offsets;
  size_t offset = ZetTable::kKeyRecordNumber;
  for (size_t i = 0, n = PartCount(desc); i < n; ++i) {
    offsets.push_back(offset);
    offset += KeyPart(desc, i).length;
  }
  return offsets;
}

bool IsFieldPart(const TKeyPart& part) { return !part.IsExpression() && !part.IsVariable(); }

ShortStr PartValueText(const TKeyPart& part, const uint8_t* p) {
  if (part.type == Common::kTypeString) {
    // The length byte is capped at part length - 1, so a damaged byte never reads past the part.
    const size_t n = part.length == 0 ? 0 : std::min<size_t>(p[0], part.length - 1);
    return RotateAtCaret(std::string_view(reinterpret_cast<const char*>(p + 1), n));
  }
  uint8_t number[8] = {};
  std::memcpy(number, p, std::min<size_t>(part.length, sizeof number));
  // Every non-text part is read as a real here: 6-byte form below 8 bytes, f64 otherwise.
  const double value =
      part.length < sizeof(double) ? Common::Real6ToDouble(number) : bytes::GetF64(number);
  return Common::FormatReal(0, kKeyTextDecimals, 0, Common::GetDecimalChar(), ' ', value);
}

bool SameName(std::string_view a, std::string_view b) {
  ShortStr ua(a), ub(b);
  UPPERCAS::UpperStr(ua);
  UPPERCAS::UpperStr(ub);
  return ua == ub;
}

// A number text whose first character after blanks is "-".
bool NegativeText(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  return first != std::string_view::npos && text[first] == '-';
}

uint32_t RecordNumberOf(std::string_view text) {
  const double n = NumberOf(text);
  // Example: "12,7" reads as 12.7 and gives record 12; values below 1 give 0 and large ones stop
  // at 0x7FFFFFFF.
  return n < 1 ? 0 : uint32_t(std::min<double>(n, kI32AboveAll));
}

}  // namespace

// The key for the slot's index from a value text; recno kHighLimitRecord makes an upper limit, any
// other recno fills omitted parts with their low ends.
int KeyFromText(int handle, int slot, std::string_view text, uint8_t* key, uint32_t recno) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t || !IndexAvailable(handle, slot, false)) return kErrIndexWrite;
  const uint8_t* desc = t->indexes[size_t(slot)]->header.data();
  const std::vector<ShortStr> values = SplitKeyText(text);
  const bool upper = recno == kHighLimitRecord;
  const bool real6 = t->version < Common::kFirstVersionWithDoubles;
  std::vector<uint8_t> scratch(t->recordLength, 0);
  const size_t parts = PartCount(desc);
  // A number its field cannot hold lies beyond every value of the part, on
  // the side of its sign: +1 above, -1 below, 0 a value the field holds.
  std::vector<int> beyond(parts, 0);
  for (size_t i = 0; i < parts && i < values.size(); ++i) {
    const TKeyPart part = KeyPart(desc, i);
    // Expression and variable parts, unknown fields and omitted values leave the scratch record's
    // zeros in place; their bytes are set in the second pass.
    if (!IsFieldPart(part) || !t->ValidField(part.Number()) || values[i].empty()) continue;
    ShortStr value = values[i];
    const uint16_t field = part.Number();
    int32_t number = 0;
    // A link field given as non-numeric text is looked up as the linked record's ID text and
    // replaced by its auto number; failing that, the text goes to SetFieldText unchanged.
    if (t->FieldType(field) == Common::kTypeLink && !IsNumberText(value) && field < t->bindings.size() &&
        AutoNumberOfIdText(t->bindings[field].linkedTable, value, number))
      value = Common::IntToStrLeft(number, 0);
    // Example: "70000" for an i16 field is out of range and non-negative, so the part becomes its
    // upper end rather than a wrapped value.
    if (ZetTable::SetFieldText(*t, field, scratch.data(), value) == ZetTable::kTextOutOfRange)
      beyond[i] = NegativeText(value.view()) ? -1 : 1;
  }
  int error = 0;
  if (IsExpressionKey(desc)) {
    // An expression key is not built by MakeKey here; its only part is written by the loop below
    // from the text or as an end.
    SetKeyRecordNumber(key, recno);
  } else if ((error = MakeKey(handle, slot, scratch.data(), key, recno)) != 0) {
    return error;
  }
  const std::vector<size_t> offsets = PartOffsets(desc);
  for (size_t i = 0; i < parts; ++i) {
    const TKeyPart part = KeyPart(desc, i);
    const bool given = i < values.size() && !values[i].empty();
    uint8_t* out = key + offsets[i];
    // A descending part reverses the order, so an upper limit puts the raw low end there and a
    // lower limit the raw high end.
    if (!given)
      PutPartBeyondAll(part, real6, upper != part.IsDescending(), out);
    else if (beyond[i] != 0)
      PutPartBeyondAll(part, real6, beyond[i] > 0, out);
    else if (!IsFieldPart(part))
      PutPartValue(part, ValueOfText(part, values[i]), real6, out);
  }
  return 0;
}

void KeyToRecord(int handle, const uint8_t* key, uint8_t* record) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t) return;
  std::memset(record, 0, t->recordLength);
  // Uses the table's key text index, or slot 1 when none is set.
  const int slot = t->keyTextIndex != 0 ? t->keyTextIndex : 1;
  const auto& d = t->indexes[size_t(slot)];
  if (!d) return;
  const uint8_t* desc = d->header.data();
  const std::vector<size_t> offsets = PartOffsets(desc);
  for (size_t i = 0; i < offsets.size(); ++i) {
    const TKeyPart part = KeyPart(desc, i);
    const uint16_t n = part.Number();
    // Only stored fields that a plain field part keys are filled; all other fields stay zero.
    if (!IsFieldPart(part) || part.type == ZetTable::kKeyTypeLinkedRecord || !t->ValidField(n) || !t->IsStored(n))
      continue;
    uint8_t* field = record + t->FieldOffset(n);
    const size_t width = size_t(t->SizeCode(n)) + 1;
    if (part.type == Common::kTypeString && t->FieldType(n) == Common::kTypeString) {
      // PartValueText undoes the rotation at "^" that storing the text applied.
      ShortStr text = PartValueText(part, key + offsets[i]);
      // A string field holds SizeCode characters after its length byte, so the text is cut to
      // that.
      text.truncate(t->SizeCode(n));
      field[0] = uint8_t(text.size());
      std::memcpy(field + 1, text.data(), text.size());
    } else {
      std::memcpy(field, key + offsets[i], std::min<size_t>(part.length, width));
    }
  }
}

bool KeyFieldValue(int handle, uint16_t field, Common::FieldValue& value, int& valueClass, bool& isNull) {
  TZetTable* t = ZetTable::Table(handle);
  // Only the current table in index order has a current key whose parts reflect the record's
  // fields.
  if (!t || handle != ZetTable::CurrentHandle() || t->orderMode != ZetTable::kOrderIndex || !t->ValidField(field))
    return false;
  const auto& d = t->indexes[t->currentIndex];
  if (!d) return false;
  const uint8_t* desc = d->header.data();
  const std::vector<size_t> offsets = PartOffsets(desc);
  // The first plain field part naming the field answers; a field keyed only through an expression
  // or linked record yields false.
  for (size_t i = 0; i < offsets.size(); ++i) {
    const TKeyPart part = KeyPart(desc, i);
    if (!IsFieldPart(part) || part.type == ZetTable::kKeyTypeLinkedRecord || part.Number() != field) continue;
    const uint8_t* p = t->currentKey.data() + offsets[i];
    uint8_t raw[8] = {};
    std::memcpy(raw, p, std::min<size_t>(part.length, sizeof raw));
    value = Common::FieldValue();
    valueClass = Common::kClassNumber;
    switch (part.type) {
      case Common::kTypeChar:
        valueClass = Common::kClassText;
        if (raw[0] != 0) value.text = std::string_view(reinterpret_cast<const char*>(raw), 1);
        break;
      case Common::kTypeString:
        valueClass = Common::kClassText;
        value.text = PartValueText(part, p);
        break;
      case Common::kTypeInteger:
      case Common::kTypeTime: value.number = bytes::GetI16(raw); break;
      case Common::kTypeReal:
        value.number = part.length < sizeof(double) ? Common::Real6ToDouble(raw) : bytes::GetF64(raw);
        break;
      case Common::kTypeByte:
      case Common::kTypeChoice: value.number = raw[0]; break;
      // Bool is read signed, so a stored 255 comes out as -1.
      case Common::kTypeBool: value.number = int8_t(raw[0]); break;
      case Common::kTypeDate: value.number = DATUM::PackedToDayNumber(bytes::GetI32(raw)); break;
      case Common::kTypeAutoNumber:
      case Common::kTypeLink: value.number = bytes::GetI32(raw); break;
      default: return false;
    }
    const uint8_t flagAt = t->SizeCode(field);
    // A nullable field's flag byte sits at offset SizeCode within the part; it counts only if the
    // part is long enough to include it, and 0 there means null.
    isNull = Common::HasNullFlag(t->TypeByte(field)) && part.length > flagAt && p[flagAt] == 0;
    return true;
  }
  return false;
}

ShortStr RecordKeyText(int handle, int slot) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t) return {};
  if (slot == 0) {
    // Slot 0 stands for slot 1 when the table has any index.
    if (t->highestIndexSlot < 1) return {};
    slot = 1;
  }
  if (!IndexAvailable(handle, slot, false)) return {};
  const uint8_t* desc = t->indexes[size_t(slot)]->header.data();
  t->recordBuffer.resize(t->recordLength);
  const std::vector<size_t> offsets = PartOffsets(desc);
  KeyBuffer key{};
  bool computed = false;
  // MakeKey runs only when an expression or variable part exists; plain field parts are taken
  // straight from the record buffer.
  for (size_t i = 0; i < offsets.size(); ++i) computed = computed || !IsFieldPart(KeyPart(desc, i));
  if (computed && MakeKey(handle, slot, t->recordBuffer.data(), key.data(), t->currentRecord) != 0) return {};
  ShortStr text;
  for (size_t i = 0; i < offsets.size(); ++i) {
    const TKeyPart part = KeyPart(desc, i);
    ShortStr partText;
    if (!IsFieldPart(part)) {
      partText = PartValueText(part, key.data() + offsets[i]);
    } else if (t->ValidField(part.Number())) {
      partText = ZetTable::FieldText(*t, part.Number(), t->recordBuffer.data());
      Common::TrimRight(partText);
      // A string part keeps at most length - 1 characters, so the text shows what the index
      // compares.
      if (part.type == Common::kTypeString && part.length > 0) partText.truncate(size_t(part.length) - 1);
    }
    // The separator is only added while the text is still short enough, which keeps the result
    // within its limit.
    if (i > 0 && text.size() <= kMaxKeyTextBeforeSeparator) text.append(kKeyTextSeparator);
    text.append(partText);
  }
  return text;
}

ShortStr KeyFieldName(int handle, uint16_t n) {
  ShortStr name = ZetTable::FieldName(handle, n);
  Common::TrimRight(name);
  // A trailing ":" is dropped and blanks become "_", so the name can appear in a description
  // without being read as a length mark or separator.
  if (!name.empty() && name[name.size() - 1] == ':') name.truncate(name.size() - 1);
  Common::TrimRight(name);
  Common::ReplaceChar(name, ' ', '_');
  return name;
}

namespace {

// Whether a field name in a description reads back as that name: a link
// field's name ("KUNDE: (KUNDEN)") holds the length mark and brackets, which
// a reader would take for a length and an expression.
bool ReadsBackAsName(std::string_view name) {
  // Example: "KUNDE: (KUNDEN)" fails on ":" and so is written as "$" plus the field number.
  return !name.empty() && name.find_first_of(":,()[] ") == std::string_view::npos;
}

}  // namespace

ShortStr GetIndexDesc(int handle, int slot, bool withLengths, bool withNumbers) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t || slot < 0 || slot >= ZetTable::kIndexSlots || !t->indexes[size_t(slot)]) return {};
  // A user index's description is in its file; a slot whose file is gone
  // goes away.
  IndexAvailable(handle, slot, false);
  if (!t->indexes[size_t(slot)]) return {};
  const uint8_t* desc = t->indexes[size_t(slot)]->header.data();
  auto length = [](int n) { return Common::IntToStrLeft(std::min(n, kMaxLengthDigits), 0); };
  ShortStr text;
  if (IsExpressionKey(desc)) {
    text = "(";
    text.append(KeyExpressionText(desc));
    text.append(')');
    if (withLengths) {
      text.append(kLengthMark);
      text.append(length(KeyPart(desc, 0).length));
    }
    return text;
  }
  for (size_t i = 0, n = PartCount(desc); i < n; ++i) {
    const TKeyPart part = KeyPart(desc, i);
    if (i > 0) text.append(kKeyTextSeparator);
    if (part.IsDescending()) text.append(kDescendingMark);
    if (part.IsVariable()) {
      if (VariableNameHook) text.append(VariableNameHook(part.Number()));
    } else if (withNumbers || (withLengths && !ReadsBackAsName(KeyFieldName(handle, part.Number()).view()))) {
      text.append(kFieldNumberMark);
      text.append(Common::IntToStrLeft(ZetTable::UserFieldIndex(handle, part.Number()), 0));
    } else {
      text.append(KeyFieldName(handle, part.Number()));
    }
    if (withLengths) {
      text.append(kLengthMark);
      // A string part's stored length includes its length byte, so a text of 20 characters appears
      // as ":20" for part length 21; "-NAME:20" is a descending one.
      text.append(length(part.type == Common::kTypeString ? part.length - 1 : part.length));
    }
  }
  return text;
}

bool SetOrderByName(int handle, std::string_view name) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t) return false;
  // Limits are cleared before the name is checked, so an unknown name leaves the order unchanged
  // but the limits gone.
  ZetTable::ClearRangeLimits(handle);
  if (SameName(name, kOrderNameMarks)) {
    t->orderMode = ZetTable::kOrderMarks;
    return true;
  }
  if (SameName(name, kOrderNameRecords)) {
    t->orderMode = ZetTable::kOrderRecords;
    return true;
  }
  // Index file names are matched case-insensitively; the lowest matching slot wins.
  for (int slot = FirstIndexSlot(*t); slot <= t->highestIndexSlot; ++slot) {
    const auto& d = t->indexes[size_t(slot)];
    if (!d || !SameName(d->fileName, name)) continue;
    t->orderMode = ZetTable::kOrderIndex;
    t->currentIndex = uint8_t(slot);
    return true;
  }
  return false;
}

int SetRangeLimit(int handle, bool upper, std::string_view text) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t) return kErrIllegalOp;
  std::vector<uint8_t> key(ZetTable::kMaxKeySize, 0);
  if (t->orderMode == ZetTable::kOrderIndex) {
    if (int e = KeyFromText(handle, t->currentIndex, text, key.data(), upper ? kHighLimitRecord : kLowLimitRecord))
      return e;
  } else {
    // Outside index order a limit is just a record number: only its first 4 bytes are set.
    SetKeyRecordNumber(key.data(), RecordNumberOf(text));
  }
  // The text is kept so a later AddRange*Part can append values to it.
  TRangeTexts& texts = g_rangeTexts[t];
  (upper ? texts.high : texts.low) = text;
  (upper ? t->highLimit : t->lowLimit) = std::move(key);
  return 0;
}

int SetRangeStart(int handle, std::string_view text) { return SetRangeLimit(handle, false, text); }
int SetRangeEnd(int handle, std::string_view text) { return SetRangeLimit(handle, true, text); }

namespace {
int AddRangePart(int handle, bool upper, std::string_view part) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t) return kErrIllegalOp;
  const bool present = !(upper ? t->highLimit : t->lowLimit).empty();
  auto it = g_rangeTexts.find(t);
  ShortStr text;
  // An existing limit with a kept text is extended as "old,part"; otherwise the part alone starts
  // a new limit.
  if (present && it != g_rangeTexts.end()) {
    text = upper ? it->second.high : it->second.low;
    text.append(',');
  }
  text.append(part);
  return SetRangeLimit(handle, upper, text);
}
}  // namespace

int AddRangeStartPart(int handle, std::string_view part) { return AddRangePart(handle, false, part); }
int AddRangeEndPart(int handle, std::string_view part) { return AddRangePart(handle, true, part); }

void PutPartsAtEnd(const TZetTable& table, const uint8_t* description, size_t from, bool upper, uint8_t* key) {
  const bool real6 = table.version < Common::kFirstVersionWithDoubles;
  const std::vector<size_t> offsets = PartOffsets(description);
  for (size_t i = from; i < offsets.size(); ++i) {
    const TKeyPart p = KeyPart(description, i);
    // Each later part takes the end that places the limit beyond every key sharing its earlier
    // parts.
    PutPartBeyondAll(p, real6, upper != p.IsDescending(), key + offsets[i]);
  }
}

int SetRangeLimitPart(int handle, bool upper, size_t part, const uint8_t* record) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t || t->orderMode != ZetTable::kOrderIndex || !IndexAvailable(handle, t->currentIndex, false)) return kErrIllegalOp;
  const uint8_t* desc = t->indexes[t->currentIndex]->header.data();
  std::vector<uint8_t>& limit = upper ? t->highLimit : t->lowLimit;
  const size_t parts = PartCount(desc);
  // A part after the first needs a full-length limit already set, because the earlier parts are
  // copied from it.
  if (part >= parts || IsExpressionKey(desc) || (part > 0 && limit.size() < KeyLength(desc))) return kErrIllegalOp;
  std::vector<uint8_t> key(ZetTable::kMaxKeySize, 0);
  if (const int e = MakeKey(handle, t->currentIndex, record, key.data(), upper ? kHighLimitRecord : kLowLimitRecord))
    return e;
  const std::vector<size_t> offsets = PartOffsets(desc);
  // Example with parts at offsets 4, 25, 27 and part 1: bytes 4..24 come from the old limit, part
  // 1 from the record's key, and part 2 becomes an end of its order.
  if (part > 0) std::memcpy(key.data() + offsets[0], limit.data() + offsets[0], offsets[part] - offsets[0]);
  PutPartsAtEnd(*t, desc, part + 1, upper, key.data());
  // The limit no longer comes from a text that a part could be added to.
  if (auto it = g_rangeTexts.find(t); it != g_rangeTexts.end()) (upper ? it->second.high : it->second.low) = ShortStr();
  limit = std::move(key);
  return 0;
}

// Forgets all kept range texts; the limits themselves remain as they are.
void ClearRangeTexts() { g_rangeTexts.clear(); }

}  // namespace Zet00
