// The key range that index probing may set for one comparison of a field
// with constants: values that enclose, in the order of the field's key part,
// every value of the field that the comparison selects.
//
// The comparisons and the keys do not share one order: texts compare by the
// exact collating order (case significant) while a text key part orders
// case-folded; Like and Similar fold case while a C key part orders bytes;
// a number compares as the field's value while its key part holds the
// field's bytes. So the bounds are made for each kind of part on its own:
//
//   - A C, B, J or A part holds one byte: each of the 256 values is put to
//     the comparison itself, and the smallest and largest that it selects
//     are the bounds (none when it selects none).
//   - A number part holds a value that orders as the number the comparison
//     sees; the bound is the constant, rounded inward to the field's whole
//     numbers, and only where the field holds it unchanged.
//   - A text part: "=" selects texts that are equal case-folded as well, so
//     the constant itself bounds both sides while no key can cut such a
//     text; Like and Similar, and an "=" whose texts a key may cut, select
//     texts whose base letters begin with those of the literal start of the
//     pattern (or of the constant), which UPPERCAS::CollateBaseBounds
//     encloses. The other relations of texts order case first and bound
//     nothing in a case-folded order; nor do Has and <>.
//
// What holds:
//   1. Every record the comparison selects has, in the part, a value between
//      the bounds that are set (inclusive), in the part's ascending order.
//   2. point is set only where both bounds hold the same value and every
//      selected record holds exactly that value in the part, so that a
//      further key part may narrow the range behind it.
//   3. The engine's last-read null state (Common::LastValueIsNull) is as it
//      was before.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/language/compiler.h"
#include "engine/storage/zettable.h"

namespace Zet02 {

struct TPartBounds {
  bool low = false;
  bool high = false;
  bool point = false;
  // Records whose field holds the bounds (the rest zero).
  std::vector<uint8_t> lowRecord;
  std::vector<uint8_t> highRecord;
};

// The bounds of comparison op (127 von with upper, 128-133, Has, Like,
// Similar) of field against the constants right and upper, for a key part
// of the field's own type and partLength bytes.
TPartBounds ComparisonBounds(const ZetTable::TZetTable& t, uint16_t field, uint16_t partLength, uint8_t op,
                             const TRunValue& right, const TRunValue& upper);

}  // namespace Zet02
