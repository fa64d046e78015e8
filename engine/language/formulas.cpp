/*
 * Connects the storage layer to the Lumo compiler and interpreter for formula fields, key
 * expressions, assignment lists and browser columns. InstallStorageHooks hands storage the
 * functions it calls back: the formula pass, key-expression evaluation and checks, key-variable
 * lookup and the table-list error report. ApplyFormulas recomputes a table's formula fields in
 * repeated rounds until none changes. ApplyAssignments and AppendAssignedRecord walk compiled
 * assignment lists through Assign, which writes each value into the target record or into a record
 * reached along a field path. The module state is the global override switch and a bit set of the
 * tables whose formula pass is running.
 */
#include "engine/language/formulas.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/base/common_errors.h"
#include "engine/language/bytecode.h"
#include "engine/language/interp.h"
#include "engine/language/listing.h"
#include "engine/language/plainassign.h"
#include "engine/language/variables.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/linkfile.h"
#include "engine/storage/makeiv.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zet01_relations.h"
#include "engine/storage/zettable.h"
#include "engine/storage/zettable_fields.h"

namespace Formeln {

using namespace ByteCode;

namespace {

// When set, ApplyAssignments writes to any target table, whatever allowed set it is given.
bool g_globalOverride = false;
// Bit slot-1 is set while ApplyFormulas runs for that slot, so a store that starts the formula
// pass again returns at once instead of recursing.
uint64_t g_inPass = 0;  // tables whose formula pass runs

// Makes a table current for a scope.
class TCurrentTable {
 public:
  // Restores the previous current table on every return path, including the early returns of
  // ApplyFormulas and EvaluateFormulaText.
  explicit TCurrentTable(int slot) : saved_(ZetTable::CurrentHandle()) { ZetTable::SetCurrentHandle(slot); }
  ~TCurrentTable() { ZetTable::SetCurrentHandle(saved_); }
  TCurrentTable(const TCurrentTable&) = delete;
  TCurrentTable& operator=(const TCurrentTable&) = delete;

 private:
  int saved_;
};

bool Compile(std::string_view text, ShortStr& code) {
  // The code is compiled in place over a copy of the text, and the table set it reads is dropped.
  code = ShortStr(text);
  uint64_t set = 0;
  return Zet02::CompileExpression(code, set) == 0;
}

// Whether a value of a run fits a field, and the mode SetFieldValue takes
// it in.
bool Fits(const ZetTable::TZetTable& t, uint16_t field, const Zet02::TRunValue& v, int& mode) {
  return Zet02::FieldTakesValue(t.FieldType(field), v.type, mode);
}

int Store(int slot, uint16_t field, const Zet02::TRunValue& v, int mode, bool linkAsked) {
  return Zet02::StoreFieldValue(slot, field, v, mode, linkAsked);
}

// Whether a text stored into the field loses characters: a text field
// holds its length, a choice field one character.
bool CutByField(const ZetTable::TZetTable& t, uint16_t field, const Zet02::TRunValue& v) {
  if (v.type != Zet02::kValString) return false;
  switch (t.FieldType(field)) {
    // The text field's limit is its sizeCode, so a text longer than that counts as cut.
    case Common::kTypeString: return v.text.size() > t.Place(field).sizeCode;
    case Common::kTypeChar: return v.text.size() > 1;
    default: return false;
  }
}

int KeyExpressionValue(int handle, std::string_view expression, Zet00::TKeyValue& value) {
  Zet02::TRunValue result;
  const int e = EvaluateFormulaText(handle, expression, result, true);
  value.isText = result.type == Zet02::kValString;
  // A text result leaves the number at 0, so a key part never mixes text and number.
  value.number = result.type == Zet02::kValString ? 0 : result.number;
  value.text = result.text;
  return e;
}

int CheckKeyExpression(int handle, std::string_view expression, uint8_t& resultType) {
  Zet02::TRunValue result;
  // The expression is only checked (mode 0), so the result type comes from a check run and not
  // from a real evaluation.
  const int e = EvaluateFormulaText(handle, expression, result, false);
  resultType = result.type == Zet02::kValString ? Common::kTypeString : Common::kTypeReal;
  return e;
}

bool FindKeyVariable(std::string_view name, uint16_t& number, uint8_t& type) {
  const uint16_t index = ZetVars::FindVariable(name);
  // Only indexes 1 to kMaxProgramVars qualify, so a variable beyond that range is not usable in a
  // key.
  if (index == 0 || index > ZetVars::kMaxProgramVars) return false;
  number = index;
  type = Zet02::GetVariableType(index) == Zet02::kValString ? Common::kTypeString : Common::kTypeReal;
  return true;
}

int FormulaPass(int slot) { return ApplyFormulas(slot, false); }

void TableListError(uint16_t error, size_t position) { ZetVars::SetCompilerError(error, position, "", true); }

bool InCurrentKey(int slot, uint16_t field) {
  ZetTable::TZetTable* t = ZetTable::Table(slot);
  // Only an index-ordered table with a current record has key fields that a write could disturb.
  if (!t || t->orderMode != ZetTable::kOrderIndex || t->currentRecord == 0) return false;
  const ZetTable::TIndexDescriptor* d = Zet00::IndexDescriptor(slot, t->currentIndex);
  if (!d) return false;
  for (size_t i = 0, n = Zet00::PartCount(d->header.data()); i < n; ++i) {
    const Zet00::TKeyPart p = Zet00::KeyPart(d->header.data(), i);
    // Expression and variable key parts are skipped, because only a plain field part names a
    // stored field.
    if (!p.IsExpression() && !p.IsVariable() && p.Number() == field) return true;
  }
  return false;
}

// The shared core of the assignment lists.
int Assign(std::string_view list, bool checkOnly, bool testTargets, int target, uint32_t* cut) {
  size_t pos = 0;
  while (pos < list.size()) {
    const uint8_t b = uint8_t(list[pos]);
    int slot = 0;
    uint16_t field = 0;
    bool linked = false;
    uint32_t linkedRecord = 0;
    CodeReader r(list, pos + 1);
    if (b == tkField) {
      uint8_t s = 0;
      if (!r.byte(s) || !r.word(field) || s != target) return kErrTarget;
      slot = s;
    } else if (b == tkFieldChain) {
      uint8_t n = 0;
      if (!r.byte(n) || n >= Zet02::kMaxPathSteps) return kErrTarget;
      Zet01::ClearFieldPath();
      // n counts the steps after the first, so a chain with n=1 reads two entries.
      for (int i = 0; i <= n; ++i) {
        uint8_t s = 0;
        uint16_t f = 0;
        if (!r.byte(s) || !r.word(f)) return kErrTarget;
        Zet01::SetFieldPathEntry(i, s, f);
      }
      if (!Zet01::FieldPathValid(n)) return kErrTarget;
      int error = 0;
      linkedRecord = Zet01::FollowFieldPath(n, slot, field, error);
      // Whenever the path ends in a table, its position is popped here, before any error return.
      if (slot != 0) Zet00::PopTablePosition(slot);
      // A check can pass with no linked record, but a real write needs one.
      if (slot == 0 || (!checkOnly && linkedRecord == 0)) return kErrTarget;
      linked = true;
    } else {
      return kErrTarget;
    }
    pos = r.position();
    if (pos >= list.size() || uint8_t(list[pos]) != tkAssign) return kErrAssignMissing;
    ++pos;
    Zet02::TRunValue value;
    int dependency = 0;
    // ExecuteCode advances pos past the value code, so pos then points at the separator or at the
    // end of the list.
    const int e = Zet02::ExecuteCode(list, pos, 3, value, dependency);
    // Only a positive answer stops the list; zero and negative answers go on to the store.
    if (e > 0) return e;
    ZetTable::TZetTable* t = ZetTable::Table(slot);
    if (!t || !t->ValidField(field)) return kErrTarget;
    if (!t->Writable()) return kErrNoTable;
    int mode = 0;
    if (!Fits(*t, field, value, mode)) {
      Common::SetErrorArgument(Zet02::FieldMismatch(t->FieldType(field), value.type));
      return kErrTypes;
    }
    // A formula field computes its own value, and the identifier is the
    // engine's own: neither takes one from a rule.
    if (testTargets &&
        ((t->TypeByte(field) & ZetTable::kTypeHasFormula) || t->FieldType(field) == Common::kTypeAutoNumber)) {
      Common::SetErrorArgument(Common::NameOf(t->StoredName(field)).view());
      return kErrTypes;
    }
    // A rule's link to no record is refused before the key's refusal below;
    // the store then takes the answer and does not ask the linked table's
    // identifier index again. Without testTargets the store asks (after the
    // key's refusal).
    if (testTargets && value.type != Zet02::kValString && LINKFILE::LinksToNoRecord(slot, field, value.number))
      return LINKFILE::RefuseLinkToNoRecord(slot, field, value.number);
    const bool linkAsked = testTargets;
    if (!checkOnly) {
      // Writing a field of the current index key would move the current record within its order,
      // so such a write is refused. A linked record is not the current record, so this check does
      // not apply to it.
      if (!linked && InCurrentKey(slot, field)) return kErrNotAllowed;
      if (cut && CutByField(*t, field, value)) ++*cut;
      if (linked) {
        Zet00::PushTablePosition(slot);
        // The linked record is read into the table's buffer and its old image is kept, so
        // UpdateRecord can compare the new record with the old one and write it back. The position
        // is then popped whatever the outcome.
        int err = Zet00::ReadRecordHook(slot, linkedRecord, t->recordBuffer.data());
        if (err == 0) {
          const std::vector<uint8_t> old = t->recordBuffer;
          t->currentRecord = linkedRecord;
          err = Store(slot, field, value, mode, linkAsked);
          bool keysChanged = false;
          if (err == 0) err = Zet01::UpdateRecord(slot, old.data(), keysChanged, 0, true, true);
        }
        Zet00::PopTablePosition(slot);
        if (err > 0) return err;
      } else if (const int err = Store(slot, field, value, mode, linkAsked)) {
        return err;
      }
    }
    // A list may end right after a value; anything else there must be the tkAnd separator.
    if (pos >= list.size()) break;
    if (uint8_t(list[pos]) != tkAnd) {
      Common::SetErrorArgument(",");
      return kErrSeparator;
    }
    ++pos;
  }
  return 0;
}

int TargetOf(std::string_view list) {
  // A field target names its table in the byte after the token; a chain's table is only known when
  // it is followed, so the current table stands in.
  if (list.size() >= 2 && uint8_t(list[0]) == tkField) return uint8_t(list[1]);
  if (!list.empty() && uint8_t(list[0]) == tkFieldChain) return ZetTable::CurrentHandle();
  return 0;
}

}  // namespace

int ApplyFormulas(int slot, bool skipFlagged) {
  ZetTable::TZetTable* t = ZetTable::Table(slot);
  if (!t || t->formulas.empty()) return 0;
  // Tables are tracked in a 64-bit set, so slots outside 1 to 64 and a pass already running for
  // this slot both do nothing.
  if (slot < 1 || slot > 64 || Common::BitIn64(g_inPass, slot - 1)) return 0;
  Common::Include64(g_inPass, slot - 1);
  TCurrentTable current(slot);
  int result = 0;
  // The record as it was before the round, so the round can tell whether any formula field moved.
  std::vector<uint8_t> copy = t->recordBuffer;
  for (ZetTable::TFormula& f : t->formulas) {
    // Every formula is compiled again before the rounds, with this table current. The first
    // formula that fails leaves its code empty and stops the pass with a syntax error naming the
    // table file.
    if (!Compile(f.text, f.work)) {
      f.work.clear();
      Common::SetError(kErrSyntax, t->fileName.view());
      result = kErrSyntax;
      break;
    }
  }
  // Formulas may depend on each other in any order, so rounds repeat until a round changes no
  // formula field, up to fieldCount rounds and at least one. Example: A = B+1 listed before B = 2,
  // with B holding 5. Round 1 gives A=6 and B=2. Round 2 gives A=3. Round 3 changes nothing and
  // the loop stops.
  for (int round = 0; result == 0 && round < std::max<int>(1, t->fieldCount); ++round) {
    for (const ZetTable::TFormula& f : t->formulas) {
      if (!t->ValidField(f.field)) continue;
      if (skipFlagged && (t->TypeByte(f.field) & ZetTable::kTypeSkipFormulaPass)) continue;
      Zet02::TRunValue value;
      const int e = Zet02::SolveExpression(f.work, value);
      if (e > 0 && e != Zet02::kErrRealOverflow) {
        result = e;
        break;
      }
      // A real overflow is not an error here; the field receives 0 or an empty text instead.
      if (e == Zet02::kErrRealOverflow) {
        value.number = 0;
        value.text.clear();
      }
      int mode = 0;
      if (!Fits(*t, f.field, value, mode)) {
        Common::SetError(kErrTypes, f.text.view());
        result = kErrTypes;
        break;
      }
      if (const int se = Store(slot, f.field, value, mode, false)) {
        result = se;
        break;
      }
    }
    if (result != 0) break;
    bool changed = false;
    for (const ZetTable::TFormula& f : t->formulas) {
      if (!t->ValidField(f.field)) continue;
      // Changes are judged by the fields' text form against the copy taken before the round.
      if (ZetTable::FieldText(*t, f.field, t->recordBuffer.data()).view() !=
          ZetTable::FieldText(*t, f.field, copy.data()).view()) {
        changed = true;
        break;
      }
    }
    if (!changed) break;
    copy = t->recordBuffer;
  }
  // The slot's bit is cleared on every path past its setting, the error paths included, since
  // those paths only break out of the loops.
  Common::Exclude64(g_inPass, slot - 1);
  return result;
}

int EvaluateFormulaText(int slot, std::string_view text, Zet02::TRunValue& result, bool evaluate) {
  result = Zet02::TRunValue();
  ZetTable::TZetTable* t = ZetTable::Table(slot);
  if (!t) return kErrNoTable;
  TCurrentTable current(slot);
  ShortStr code;
  code = ShortStr(text);
  uint64_t set = 0;
  if (const uint16_t e = Zet02::CompileExpression(code, set)) return e;
  size_t pos = 0;
  int dependency = 0;
  const uint8_t order = t->orderMode;
  // During an evaluating run (mode 3) the table is switched to record order, and its own order is
  // put back right after the run.
  if (evaluate) t->orderMode = ZetTable::kOrderRecords;
  const int e = Zet02::ExecuteCode(code, pos, evaluate ? 3 : 0, result, dependency);
  t->orderMode = order;
  // A real overflow counts as success; the result holds whatever the run left.
  if (e > 0 && e != Zet02::kErrRealOverflow) return e;
  return 0;
}

int AssignmentTarget(std::string_view list) { return TargetOf(list); }

int ApplyAssignments(std::string_view list, bool checkOnly, uint64_t allowedSet, uint32_t* cut,
                     const TPlainAssignment* plain, bool* changed) {
  if (changed) *changed = false;
  const int target = TargetOf(list);
  if (target == 0) return 0;
  // The target's bit (slot-1) must be in allowedSet for a real write, unless the global override
  // is on. A check passes without it.
  if (!checkOnly && !g_globalOverride && !Common::BitIn64(allowedSet, target - 1)) return kErrNotAllowed;
  ZetTable::TZetTable* t = ZetTable::Table(target);
  if (!t) return kErrNoTable;
  // The record as it was, for the update to compare with and undo from:
  // held on the stack when it fits, so that a replacement over many records
  // asks for no memory per record (a nested call holds its own).
  constexpr size_t kHeldOnStack = 1024;
  // The buffer on the stack is used for records up to 1024 bytes; a longer record is held in
  // onHeap.
  uint8_t onStack[kHeldOnStack];
  std::vector<uint8_t> onHeap;
  const size_t length = t->recordBuffer.size();
  uint8_t* old = onStack;
  if (length > kHeldOnStack) {
    onHeap.resize(length);
    old = onHeap.data();
  }
  if (!checkOnly) std::copy(t->recordBuffer.begin(), t->recordBuffer.end(), old);
  const uint32_t before = cut ? *cut : 0;
  // When a plain assignment is given and reports that it applied, the list itself is not run.
  // Otherwise Assign runs the list with testTargets on.
  int e = !checkOnly && plain && plain->Apply(cut) ? 0 : Assign(list, checkOnly, true, target, cut);
  if (e == 0 && !checkOnly) {
    bool keysChanged = false;
    // The rewrite runs the table's own update, which may compute formulas, so changed compares the
    // record after that update.
    e = Zet01::UpdateRecord(target, old, keysChanged, 0, true, true);
    // The record as written (its formulas computed) against the old one.
    if (e == 0 && changed) *changed = !std::equal(t->recordBuffer.begin(), t->recordBuffer.end(), old);
  }
  // A record that is not written back keeps none of its cut values.
  if (cut && e != 0) *cut = before;
  return e;
}

int AppendAssignedRecord(std::string_view list, bool checkOnly) {
  const int target = TargetOf(list);
  ZetTable::TZetTable* t = ZetTable::Table(target);
  if (target == 0 || !t) return kErrNoTable;
  // The target stays current after this call, and its buffer starts cleared, so the new record
  // holds only what the list and formulas write.
  ZetTable::SetCurrentHandle(target);
  ZetTable::ClearRecordBuffer(target);
  if (!checkOnly) {
    if (const int e = Zet01::AssignAutoNumber(target)) return e;
  }
  // testTargets is off here, so an appended record may set formula and auto-number fields, and a
  // link's check is left to the store.
  if (const int e = Assign(list, checkOnly, false, target, nullptr)) return e;
  if (const int e = ApplyFormulas(target, false)) return e;
  if (checkOnly) return 0;
  return Zet01::AppendRecord(target, true, 0);
}

void RecordRefusal(int e) {
  // An error already recorded as the negated code is left as it is.
  if (Common::LastError() == -int32_t(e)) return;
  if (e == kErrTypes)
    Common::SetError(kErrTypes, Common::ErrorArgument().view());
  else
    Common::SetError(uint16_t(e), "");
}

void SetGlobalOverride(bool on) { g_globalOverride = on; }

ShortStr BrowserColumnText(std::string_view column, size_t size) {
  ShortStr text;
  if (column.empty()) return text;
  uint16_t error = 0;
  // Width and decimals follow the column's code as small constants, read in that order from p.
  auto width = [&](size_t& p) { return int(Zet02::ReadSmallConst(column, p, error)); };
  auto fieldText = [&](int slot, uint16_t field, int decimals) {
    ZetTable::TZetTable* t = ZetTable::Table(slot);
    // The slot must be among the open tables and the field must be within 1 to fieldCount, or the
    // text is empty.
    if (slot < 1 || slot > ZetTable::OpenCount() || !t || field < 1 || field > t->fieldCount) return ShortStr();
    LINKFILE::ReadRecordLinkedToCurrent(slot);
    const uint8_t ft = t->FieldType(field);
    if (ft == Common::kTypeLink) {
      Common::FieldValue v;
      int cls = 0;
      Zet01::GetFieldValue(3, slot, field, cls, v);
      ShortStr id;
      const int linkedTable = field < t->bindings.size() ? t->bindings[field].linkedTable : 0;
      // A link field shows the linked record's identifier text rather than its stored number.
      EngineHooks::LinkIdText(linkedTable, int32_t(v.number), id);
      return id;
    }
    if (ft == Common::kTypeReal && decimals > 0) {
      Common::FieldValue v;
      int cls = 0;
      Zet01::GetFieldValue(3, slot, field, cls, v);
      // decimals carries one more than the digits shown, so 3 gives 2 decimal places and 0 leaves
      // the field's own text.
      return Common::FormatReal(0, decimals - 1, 0, Common::GetDecimalChar(), ' ', v.number);
    }
    return ZetTable::FieldText(*t, field, t->recordBuffer.data());
  };
  const uint8_t b = uint8_t(column[0]);
  if (b == tkOpen) {
    size_t pos = 1;
    Zet02::TRunValue v;
    int dependency = 0;
    // The expression runs between tkOpen and an optional tkClose; its error is ignored, and a
    // failed run shows whatever value it left.
    Zet02::ExecuteCode(column, pos, 3, v, dependency);
    if (pos < column.size() && uint8_t(column[pos]) == tkClose) ++pos;
    const int w = width(pos);
    const int d = width(pos);
    if (v.type == Zet02::kValString) text = v.text;
    else text = Common::FormatReal(w, std::max(0, d - 1), 0, Common::GetDecimalChar(), ' ', v.number);
  } else if (b == tkField && column.size() >= 4) {
    size_t pos = 4;
    const int slot = uint8_t(column[1]);
    const uint16_t field = bytes::GetU16(reinterpret_cast<const uint8_t*>(column.data()) + 2);
    // A field column's width is read only to step past it; only the decimals shape the text.
    width(pos);
    const int d = width(pos);
    text = fieldText(slot, field, d);
  } else if (b == tkFieldChain && column.size() >= 2) {
    const uint8_t n = uint8_t(column[1]);
    // The column must hold n+1 three-byte steps behind its two header bytes; for n=1 that is at
    // least 8 bytes.
    if (n < Zet02::kMaxPathSteps && column.size() >= 2 + size_t(n + 1) * 3) {
      Zet01::ClearFieldPath();
      for (int i = 0; i <= n; ++i) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(column.data()) + 2 + i * 3;
        Zet01::SetFieldPathEntry(i, p[0], bytes::GetU16(p + 1));
      }
      int slot = 0;
      uint16_t field = 0;
      int e = 0;
      if (Zet01::FieldPathValid(n)) Zet01::FollowFieldPath(n, slot, field, e);
      if (slot != 0) {
        text = fieldText(slot, field, 0);
        Zet00::PopTablePosition(slot);
      }
    }
  }
  // The text is cut to the size the caller asks for.
  if (text.size() > size) text.truncate(size);
  return text;
}

void InstallStorageHooks() {
  // The override and the pass set are reset, so a new engine start begins with neither.
  g_globalOverride = false;
  g_inPass = 0;
  Zet01::FormulaHook = FormulaPass;
  Zet00::ExpressionValueHook = KeyExpressionValue;
  MakeIV::CheckExpressionHook = CheckKeyExpression;
  MakeIV::FindVariableHook = FindKeyVariable;
  LINKFILE::CompileErrorHook = TableListError;
}

void RemoveStorageHooks() {
  Zet01::FormulaHook = nullptr;
  Zet00::ExpressionValueHook = nullptr;
  MakeIV::FindVariableHook = nullptr;
  LINKFILE::CompileErrorHook = nullptr;
}

}  // namespace Formeln
