// Plain assignment lists: the forms a replacement over many records most
// often runs, applied to the record buffer without the interpreter.
//
// An assignment list is plain when each of its items is, on a field of the
// list's target table, one of
//
//   FIELD := constant                 a number or a text constant
//   FIELD := SOURCE + constant        SOURCE a field of the same table;
//   FIELD := SOURCE - constant        a number field, or (only "+") a text
//                                     field with a text constant
//
// with no rounding suffix, index suffix or anything else behind it. Every
// other list is not plain and always takes the interpreter.
//
// What holds:
//   1. A plain list applied (Apply answers true) leaves the record buffer,
//      the count of texts cut to their fields' widths and the null state of
//      the last value read (Common::LastFieldNullable, LastValueIsNull)
//      exactly as the interpreter's run of the same list does: the values
//      are read and stored by the same routines (Common::GetFieldAsNumber,
//      Zet02::StoreFieldValue), the arithmetic is the sum level's, and a
//      text is held as the sum level holds it (ShortStr).
//   2. Whatever the interpreter would answer with an error, or treat in a
//      way of its own, the plain path does not try: a target that is a
//      formula field or the identifier (N), in the current index's key, or of a table that may
//      not be written; a field whose type is not a plain number (I F B J D
//      A N Z) or text (S C); a sum that is no finite number; a value its
//      field cannot hold. Apply then answers false with the record buffer
//      as it was before the list, and the caller runs the interpreter.
//   3. Recognising a list reads its code only; the tables and fields it
//      names are looked at again for every record (they may change between
//      two records).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/base/shortstr.h"

namespace Formeln {

class TPlainAssignment {
 public:
  // Recognises the compiled list; usable() says whether it is plain.
  explicit TPlainAssignment(std::string_view list);
  bool usable() const { return !items_.empty(); }
  // Applies the list to the record buffer of its table (rule 1), counting
  // texts stored cut in cut (when given); false, with the buffer as it was,
  // when the record must take the interpreter (rule 2).
  bool Apply(uint32_t* cut) const;

 private:
  struct TItem {
    uint16_t field = 0;
    uint16_t source = 0;  // 0: the constant alone
    bool minus = false;
    bool text = false;  // the constant is a text
    double number = 0;
    ShortStr constant;
  };
  bool ApplyItem(const TItem& item, uint32_t& cut) const;

  uint8_t slot_ = 0;
  std::vector<TItem> items_;
};

}  // namespace Formeln
