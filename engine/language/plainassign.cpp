#include "engine/language/plainassign.h"

#include <cmath>

#include "engine/base/common.h"
#include "engine/language/bytecode.h"
#include "engine/language/interp.h"
#include "engine/storage/zettable.h"

namespace Formeln {

namespace {

using namespace ByteCode;

// Field types whose value the interpreter reads as a plain number and
// stores through NumberToField (memo, blob, link and relation fields have
// ways of their own).
bool PlainNumberType(uint8_t type) {
  switch (type) {
    case Common::kTypeInteger:
    case Common::kTypeReal:
    case Common::kTypeByte:
    case Common::kTypeBool:
    case Common::kTypeDate:
    case Common::kTypeChoice:
    case Common::kTypeAutoNumber:
    case Common::kTypeTime: return true;
    default: return false;
  }
}

bool PlainTextType(uint8_t type) { return type == Common::kTypeString || type == Common::kTypeChar; }

// A field operand of the table in slot: its field number.
bool ReadField(CodeReader& r, uint8_t slot, uint16_t& field) {
  uint8_t token = 0, s = 0;
  return r.byte(token) && token == tkField && r.byte(s) && s == slot && r.word(field) && field != 0;
}

}  // namespace

TPlainAssignment::TPlainAssignment(std::string_view list) {
  if (list.size() < 2 || uint8_t(list[0]) != tkField) return;
  slot_ = uint8_t(list[1]);
  CodeReader r(list);
  std::vector<TItem> items;
  for (;;) {
    TItem item;
    uint8_t token = 0;
    if (!ReadField(r, slot_, item.field) || !r.byte(token) || token != tkAssign || r.atEnd()) return;
    if (uint8_t(list[r.position()]) == tkField) {
      if (!ReadField(r, slot_, item.source) || !r.byte(token) || (token != tkPlus && token != tkMinus)) return;
      item.minus = token == tkMinus;
    }
    if (!r.byte(token)) return;
    switch (token) {
      case tkByteConst: {
        uint8_t b = 0;
        if (!r.byte(b)) return;
        item.number = b;
        break;
      }
      case tkWordConst: {
        uint16_t w = 0;
        if (!r.word(w)) return;
        item.number = w;
        break;
      }
      case tkRealConst:
        if (!r.real(item.number)) return;
        break;
      case tkStringConst: {
        std::string_view text;
        // A text is only added to a text: "-" takes numbers alone.
        if (!r.text(text) || item.minus) return;
        item.text = true;
        item.constant.assign(text);
        break;
      }
      default: return;
    }
    items.push_back(item);
    if (r.atEnd()) break;
    if (!r.byte(token) || token != tkAnd) return;
  }
  items_ = std::move(items);
}

bool TPlainAssignment::ApplyItem(const TItem& item, uint32_t& cut) const {
  ZetTable::TZetTable* t = ZetTable::Table(slot_);
  if (!t || !t->ValidField(item.field) || t->recordBuffer.size() != t->recordLength || !t->Writable() ||
      t->orderMode == ZetTable::kOrderIndex)
    return false;
  const uint8_t typeByte = t->TypeByte(item.field);
  const Common::FieldPlace target = t->Place(item.field);
  // A formula field and the identifier take no value from a rule: the
  // interpreter refuses them.
  if ((typeByte & ZetTable::kTypeHasFormula) != 0 || target.type() == Common::kTypeAutoNumber ||
      !(item.text ? PlainTextType(target.type()) : PlainNumberType(target.type())))
    return false;
  uint8_t* record = t->recordBuffer.data();
  // As a run starts: no value read yet.
  Common::LastFieldNullable = false;
  Common::LastValueIsNull = false;
  Zet02::TRunValue value;
  value.type = item.text ? Zet02::kValString : Zet02::kValReal;
  if (item.source == 0) {
    if (item.text)
      value.text = item.constant;
    else
      value.number = item.number;
  } else {
    if (!t->ValidField(item.source)) return false;
    const Common::FieldPlace source = t->Place(item.source);
    if (!(item.text ? PlainTextType(source.type()) : PlainNumberType(source.type()))) return false;
    Common::FieldValue read;
    Common::GetFieldAsNumber(record, source, t->version, read);
    if (item.text) {
      value.text = read.text;
      value.text.append(item.constant.view());
    } else {
      value.number = item.minus ? read.number - item.number : read.number + item.number;
      // A sum beyond the largest real is the interpreter's error.
      if (!std::isfinite(value.number)) return false;
    }
  }
  // A number the field cannot hold leaves the record as it was.
  if (!Common::PutFieldFromValue(record, target, t->version, Zet02::StoredFieldValue(value))) return false;
  const size_t width = target.type() == Common::kTypeString ? target.sizeCode : 1;
  if (item.text && value.text.size() > width) ++cut;
  return true;
}

bool TPlainAssignment::Apply(uint32_t* cut) const {
  ZetTable::TZetTable* t = ZetTable::Table(slot_);
  if (!t || items_.empty()) return false;
  // A later item that must take the interpreter undoes the earlier ones.
  std::vector<uint8_t> before;
  if (items_.size() > 1) before = t->recordBuffer;
  uint32_t texts = 0;
  for (const TItem& item : items_) {
    if (ApplyItem(item, texts)) continue;
    if (items_.size() > 1) t->recordBuffer = before;
    return false;
  }
  if (cut) *cut += texts;
  return true;
}

}  // namespace Formeln
