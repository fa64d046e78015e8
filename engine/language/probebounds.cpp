/*
 * Derives, for one comparison of a stored field with constants, key-range records that enclose
 * every value the comparison can select. ComparisonBounds picks the method from the field's type:
 * one-byte fields try every byte value, number fields round the constant inward and keep it only
 * if the field stores it unchanged, and text fields bound by the collating base letters of the
 * constant or pattern start. Each bound is a zeroed scratch record with only the field written,
 * built through the same put and get routines as real records. A TNullStateKept guard restores
 * Common's last-read null flags that these scratch writes and reads disturb.
 */
#include "engine/language/probebounds.h"

#include <cmath>
#include <string>

#include "engine/base/common.h"
#include "engine/base/uppercas.h"
#include "engine/language/bytecode.h"
#include "engine/language/interp.h"
#include "engine/language/selection.h"
#include "engine/storage/zet00_keys.h"

namespace Zet02 {

using namespace ByteCode;

namespace {

// Keeps the engine's last-read null state across the reads and writes of
// scratch records.
class TNullStateKept {
 public:
  // Captures the flags on construction and writes them back in the destructor, so every return
  // path restores them.
  TNullStateKept() : nullable_(Common::LastFieldNullable), isNull_(Common::LastValueIsNull) {}
  ~TNullStateKept() {
    Common::LastFieldNullable = nullable_;
    Common::LastValueIsNull = isNull_;
  }

 private:
  bool nullable_;
  bool isNull_;
};

// A scratch record whose field holds value.
std::vector<uint8_t> RecordWith(const ZetTable::TZetTable& t, const Common::FieldPlace& place,
                                const Common::FieldValue& value) {
  std::vector<uint8_t> record(t.recordLength, 0);
  // Cleared so the value is written as a non-null value.
  Common::LastValueIsNull = false;
  Common::PutFieldFromValue(record.data(), place, t.version, value);
  return record;
}

// One byte: the values the comparison selects among all 256.
void ByteBounds(const ZetTable::TZetTable& t, const Common::FieldPlace& place, uint8_t op, const TRunValue& right,
                const TRunValue& upper, TPartBounds& b) {
  const bool text = place.type() == Common::kTypeChar;
  // A C field only takes text constants and the other byte types only numbers; a von range also
  // needs an upper constant of the same kind.
  if (text != (right.type == kValString) || (op == tkVon && upper.type != right.type)) return;
  const ShortStr r = Zet00::RotateAtCaret(right.text.view());
  const ShortStr u = Zet00::RotateAtCaret(upper.text.view());
  std::vector<uint8_t> record(t.recordLength, 0);
  int first = -1;
  int last = -1;
  // Each candidate byte goes through the field's own reader and the comparison itself. For a Byte
  // field and "> 250", bytes 251 to 255 hold, so the bounds are 251 and 255, not a point.
  for (int v = 0; v < 256; ++v) {
    record[place.offset] = uint8_t(v);
    Common::FieldValue value;
    const int valueClass = Common::GetFieldAsNumber(record.data(), place, t.version, value);
    bool holds;
    if (valueClass == Common::kClassText)
      holds = text && TextComparisonHolds(op, Zet00::RotateAtCaret(value.text.view()).view(), r.view(), u.view());
    else
      holds = !text && op <= tkGreater && NumberComparisonHolds(op, value.number, right.number, upper.number);
    if (!holds) continue;
    if (first < 0) first = v;
    last = v;
  }
  if (first < 0) return;
  record[place.offset] = uint8_t(first);
  b.lowRecord = record;
  record[place.offset] = uint8_t(last);
  b.highRecord = record;
  b.low = b.high = true;
  b.point = first == last;
}

// A number as the field holds it: false unless the field gives it back
// unchanged (out of the type's range, not a whole number where the type
// needs one, not a number).
bool HeldExactly(const ZetTable::TZetTable& t, const Common::FieldPlace& place, double number,
                 std::vector<uint8_t>& record) {
  // NaN never equals itself, so it is refused before the read-back comparison.
  if (std::isnan(number)) return false;
  Common::FieldValue value;
  value.number = number;
  record = RecordWith(t, place, value);
  Common::FieldValue back;
  Common::GetFieldAsNumber(record.data(), place, t.version, back);
  // A value out of the type's range or with a fraction a whole-number type drops comes back
  // different, and the bound is then left unset.
  return back.number == number;
}

void NumberBounds(const ZetTable::TZetTable& t, const Common::FieldPlace& place, uint16_t partLength, uint8_t op,
                  const TRunValue& right, const TRunValue& upper, TPartBounds& b) {
  if (right.type != kValReal || (op == tkVon && upper.type != kValReal) || op > tkGreater) return;
  const bool real = place.type() == Common::kTypeReal;
  // 6-byte reals round the bound itself.
  if (real && (partLength < sizeof(double) || t.version < Common::kFirstVersionWithDoubles)) return;
  const bool lower = op == tkVon || op == tkEqual || op == tkGreaterEqual || op == tkGreater;
  const bool higher = op == tkVon || op == tkEqual || op == tkLess || op == tkLessEqual;
  // Rounding inward: ">= 2.5" on a whole-number field bounds low at 3 and "< 7.9" bounds high at
  // 7. "= 2.5" gives low 3 above high 2, an empty range and no point.
  const double low = real ? right.number : std::ceil(right.number);
  const double high = real ? (op == tkVon ? upper.number : right.number)
                           : std::floor(op == tkVon ? upper.number : right.number);
  if (lower) b.low = HeldExactly(t, place, low, b.lowRecord);
  if (higher) b.high = HeldExactly(t, place, high, b.highRecord);
  b.point = op == tkEqual && b.low && b.high && low == high;
}

// A text part: see the header.
void TextBounds(const ZetTable::TZetTable& t, const Common::FieldPlace& place, uint16_t partLength, uint8_t op,
                const TRunValue& right, TPartBounds& b) {
  if (right.type != kValString || (op != tkEqual && op != tkLike && op != tkSimilar)) return;
  // Keys of version-1 tables hold their texts in the OEM code page.
  if (t.version < Common::kFirstVersionWithDoubles || partLength < 1) return;
  // The most characters of a text that both the field and the key keep.
  const size_t kept = std::min<size_t>(size_t(partLength) - 1, place.sizeCode);
  const ShortStr rotated = Zet00::RotateAtCaret(right.text.view());
  std::string start;
  if (op == tkEqual) {
    start = rotated.view();
  } else {
    const std::string_view r = rotated.view();
    // Like keeps the characters before the first "*", "?" or "^"; Similar keeps at most the first
    // character. The loop below stops at the first character whose base letter a match does not
    // keep.
    const size_t literal = op == tkLike ? std::min(r.find_first_of("*?^"), r.size()) : std::min<size_t>(1, r.size());
    for (size_t i = 0; i < literal && UPPERCAS::MatchKeepsBaseLetter(r[i]); ++i) start.push_back(r[i]);
  }
  uint8_t letters[2 * ShortStr::kMax] = {};
  bool plain = false;
  const size_t count = UPPERCAS::CollateBaseLetters(start, letters, sizeof letters, plain);
  Common::FieldValue value;
  // When the whole constant fits what both field and key keep, the unrotated constant itself is an
  // exact point on both sides.
  if (op == tkEqual && count <= kept) {
    // Neither the texts it selects nor the constant are cut.
    value.text = right.text;
    b.lowRecord = b.highRecord = RecordWith(t, place, value);
    b.low = b.high = b.point = true;
    return;
  }
  const size_t used = std::min(count, kept);
  // No literal start gives no bound at all.
  if (used == 0) return;
  std::string low;
  std::string high;
  UPPERCAS::CollateBaseBounds(std::string_view(reinterpret_cast<const char*>(letters), used), low, high);
  value.text = ShortStr(low);
  b.lowRecord = RecordWith(t, place, value);
  b.low = true;
  // An empty high leaves only the lower bound set.
  if (!high.empty()) {
    value.text = ShortStr(high);
    b.highRecord = RecordWith(t, place, value);
    b.high = true;
  }
}

}  // namespace

TPartBounds ComparisonBounds(const ZetTable::TZetTable& t, uint16_t field, uint16_t partLength, uint8_t op,
                             const TRunValue& right, const TRunValue& upper) {
  TPartBounds b;
  const Common::FieldPlace place = t.Place(field);
  // A field that is not stored has no key part, so the bounds stay unset.
  if (!place.stored) return b;
  const TNullStateKept kept;
  switch (place.type()) {
    case Common::kTypeString: TextBounds(t, place, partLength, op, right, b); break;
    case Common::kTypeChar:
    case Common::kTypeByte:
    case Common::kTypeBool:
    case Common::kTypeChoice: ByteBounds(t, place, op, right, upper, b); break;
    case Common::kTypeInteger:
    case Common::kTypeTime:
    case Common::kTypeAutoNumber:
    case Common::kTypeLink:
    case Common::kTypeDate:
    case Common::kTypeReal: NumberBounds(t, place, partLength, op, right, upper, b); break;
    // Every other field type sets no bound.
    default: break;
  }
  return b;
}

}  // namespace Zet02
