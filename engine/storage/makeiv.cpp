/*
 * Compiles the text of an index description into the fixed-size key description buffer, and
 * creates user indexes from it. Compile zeroes the buffer and reads the text in one of two ways. A
 * leading bracket sends it to CompileExpression. Otherwise CompileFieldList reads comma-separated
 * parts, and NamePart or FieldPart turns each into a TKeyPart stored by its position. Expression
 * checks and variable lookups go through the two hooks, which UnitInit resets; UnitInit also
 * installs CreateUserIndex as Zet00's index-creation hook. CreateUserIndex compiles the
 * description, takes the next index slot, rebuilds the index and writes the index directory, and
 * undoes the slot when either step fails.
 */
#include "engine/storage/makeiv.h"

#include <array>
#include <cstring>
#include <string>

#include "engine/base/common.h"
#include "engine/base/uppercas.h"
#include "engine/storage/zet00.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet00_keytext.h"
#include "engine/storage/zettable.h"

namespace MakeIV {

using Zet00::TKeyPart;
using ZetTable::TZetTable;

// CompileExpression calls CheckExpressionHook without a null test, so UnitInit must run first.
// While FindVariableHook is null, names resolve to fields only.
TCheckExpressionProc CheckExpressionHook = nullptr;
TFindVariableProc FindVariableHook = nullptr;

namespace {

// The description syntax: an optional sign per part, parts split by commas, a field given by name
// or by "$" and a number, an optional colon and length, and table.field qualification.
constexpr char kDescending = '-';
constexpr char kAscending = '+';
constexpr char kSeparator = ',';
constexpr char kLengthMark = ':';
constexpr char kFieldNumberMark = '$';
constexpr char kTableMark = '.';
constexpr uint16_t kNoLength = 0;
// A given S length below this is ignored.
constexpr uint16_t kMinTextLength = 2;
// Length digits saturate at this value, so a long run of digits cannot overflow the 16-bit result.
constexpr uint16_t kMaxLengthValue = 999;

// The default expression checker. Every bracketed description fails with a syntax error until
// another unit installs its own checker.
int RefuseExpression(int, std::string_view, uint8_t&) { return kErrSyntax; }

// A scanner over the description text.
class TScanner {
 public:
  explicit TScanner(std::string_view text) : text_(text) {}
  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ >= text_.size();
  }
  bool Take(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // A run of name characters, with "." inside for table.field.
  std::string_view Name() {
    SkipBlanks();
    const size_t start = pos_;
    while (pos_ < text_.size() && (Common::IsFieldNameChar(text_[pos_]) || text_[pos_] == kTableMark)) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  // Digits as a number (capped); false without a digit.
  bool Number(uint16_t& value) {
    SkipBlanks();
    const size_t start = pos_;
    uint32_t n = 0;
    while (pos_ < text_.size() && Common::IsDigit(text_[pos_])) {
      // The cap is applied after each digit. For "12345", n runs 1, 12, 123, 999, 999, so value is
      // 999.
      n = std::min<uint32_t>(n * 10 + uint32_t(text_[pos_] - '0'), kMaxLengthValue);
      ++pos_;
    }
    value = uint16_t(n);
    return pos_ > start;
  }
  // An optional ":" length; 41 for ":" without digits.
  int Length(uint16_t& length) {
    length = kNoLength;
    if (!Take(kLengthMark)) return 0;
    return Number(length) ? 0 : kErrIncomplete;
  }
  size_t Position() const { return pos_; }
  void SetPosition(size_t pos) { pos_ = pos; }
  std::string_view Text() const { return text_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

bool SameName(std::string_view a, std::string_view b) {
  ShortStr ua(a), ub(b);
  UPPERCAS::UpperStr(ua);
  UPPERCAS::UpperStr(ub);
  return ua == ub;
}

// The field of the table that a name names: its name (blanks as "_"), its
// name as descriptions write it, or with loose names any spelling.
uint16_t FieldOfName(int handle, std::string_view name) {
  // The exact text lookup goes first. The loop then compares each user field's key name without
  // regard to case and answers the first match, or 0 when none matches.
  if (uint16_t n = ZetTable::FieldNoFromText(handle, name)) return n;
  const TZetTable* t = ZetTable::Table(handle);
  for (uint16_t n = 1; n <= t->fieldCount; ++n)
    if (t->IsUserField(n) && SameName(Zet00::KeyFieldName(handle, n), name)) return n;
  return 0;
}

// Whether a visible table other than this one has a field of that name.
bool OtherTableHasField(int handle, std::string_view name) {
  // This only chooses between kErrOtherTable and kErrNotAField. It walks handles 1 to the open
  // count and skips this table.
  const uint64_t visible = ZetTable::VisibleTableSet();
  for (int h = 1; h <= ZetTable::OpenCount(); ++h)
    if (h != handle && ZetTable::HandleInSet(visible, h) && ZetTable::Table(h) && FieldOfName(h, name) != 0)
      return true;
  return false;
}

// The part of a field of the table; answers 0 or 44.
int FieldPart(const TZetTable& t, uint16_t field, uint16_t given, TKeyPart& part) {
  const uint8_t type = t.FieldType(field);
  if (type == Common::kTypeRelation || type == Common::kTypeMemo || type == Common::kTypeBlob)
    return kErrTypeNotInKey;
  // The width is the size code plus one. For example, size code 29 gives width 30. A given length
  // of 10 yields min(11, 30) = 11, a given of 1 is under the minimum and keeps 30, and a given of
  // 50 is cut to 30.
  const uint16_t width = uint16_t(t.SizeCode(field) + 1);
  uint16_t length = width;
  if (type == Common::kTypeString && given >= kMinTextLength) length = std::min<uint16_t>(given + 1, width);
  part = {field, length, type};
  return 0;
}

// Resolves a name into a field or variable part; answers 0 or the error.
int NamePart(int handle, std::string_view name, uint16_t given, TKeyPart& part) {
  const TZetTable* t = ZetTable::Table(handle);
  uint16_t field = 0;
  if (const size_t dot = name.find(kTableMark); dot != std::string_view::npos) {
    const std::string_view table = name.substr(0, dot);
    // A qualified name must name this table by base name, compared without regard to case. Naming
    // another open table answers kErrOtherTable; naming an unknown table answers kErrNotAField.
    if (!SameName(table, Common::BaseName(t->fileName)))
      return ZetTable::FindOpenTable(table) != 0 ? kErrOtherTable : kErrNotAField;
    field = FieldOfName(handle, name.substr(dot + 1));
  } else {
    field = FieldOfName(handle, name);
  }
  if (field != 0) return FieldPart(*t, field, given, part);
  uint16_t variable = 0;
  uint8_t type = 0;
  // A field wins over a variable of the same name. A variable part carries its number with the
  // kKeyVariable bit set, which keeps it apart from field numbers.
  if (FindVariableHook && FindVariableHook(name, variable, type)) {
    const uint16_t word = uint16_t(variable | ZetTable::kKeyVariable);
    // A string variable takes the given length plus one, or kTextVariableLength when the given
    // length is under the minimum. Any other variable type is keyed as a real, with a length that
    // depends on the table version.
    if (type == Common::kTypeString)
      part = {word, given >= kMinTextLength ? uint16_t(given + 1) : kTextVariableLength, type};
    else
      part = {word, t->version < Common::kFirstVersionWithDoubles ? kNumberPartLengthV1 : kNumberPartLength,
              Common::kTypeReal};
    return 0;
  }
  return OtherTableHasField(handle, name) ? kErrOtherTable : kErrNotAField;
}

int CompileFieldList(int handle, TScanner& s, uint8_t* description) {
  const TZetTable* t = ZetTable::Table(handle);
  size_t count = 0;
  do {
    // This is checked at the top of each pass, so a trailing comma answers kErrIncomplete.
    if (s.AtEnd()) return kErrIncomplete;
    // The limit is tested before a part is read, so a list of exactly kMaxDescriptionParts parts
    // still compiles.
    if (count == kMaxDescriptionParts) return kErrTooComplex;
    uint16_t descending = 0;
    if (s.Take(kDescending))
      descending = ZetTable::kKeyDescending;
    else
      s.Take(kAscending);
    uint16_t userField = 0;
    const bool byNumber = s.Take(kFieldNumberMark);
    // "$" must be followed by digits. The number goes through NthUserField, and a 0 result answers
    // kErrNotAField.
    if (byNumber && !s.Number(userField)) return kErrNotAField;
    const std::string_view name = byNumber ? std::string_view() : s.Name();
    // With no name and nothing left, the description is incomplete. With other text there, as in
    // "-,", the answer is kErrNotAField.
    if (!byNumber && name.empty()) return s.AtEnd() ? kErrIncomplete : kErrNotAField;
    uint16_t given = kNoLength;
    if (int e = s.Length(given)) return e;
    TKeyPart part;
    if (byNumber) {
      const uint16_t field = ZetTable::NthUserField(handle, userField);
      if (field == 0) return kErrNotAField;
      if (int e = FieldPart(*t, field, given, part)) return e;
    } else if (int e = NamePart(handle, name, given, part)) {
      return e;
    }
    // The descending bit is merged in after the part is resolved, so it applies to variable parts
    // too.
    part.field = uint16_t(part.field | descending);
    Zet00::SetKeyPart(description, count++, part);
  } while (s.Take(kSeparator));
  // Text left after the last part answers kErrNotAField. For "a b", "a" is read, no comma follows,
  // and "b" remains.
  return s.AtEnd() ? 0 : kErrNotAField;
}

int CompileExpression(int handle, TScanner& s, uint8_t* description) {
  // MatchBrackets counts from 1 and stops behind the closing bracket.
  const size_t open = s.Position();
  size_t behind = open + 1;
  if (Common::MatchBrackets(s.Text(), behind) != 0) return kErrIncomplete;
  // For "(a):5", open is 0 and behind comes back as 4, so close is 2, the index of the closing
  // bracket. The expression is then the single character at index 1.
  const size_t close = behind - 2;
  ShortStr expression(s.Text().substr(open + 1, close - open - 1));
  Common::TrimBlanks(expression);
  if (expression.empty()) return kErrIncomplete;
  if (expression.size() > ZetTable::kMaxKeyExpression) return kErrTooComplex;
  // Scanning resumes after the closing bracket, where only an optional length may follow. Any
  // other text answers kErrIncomplete.
  s.SetPosition(close + 1);
  uint16_t given = kNoLength;
  if (int e = s.Length(given)) return e;
  if (!s.AtEnd()) return kErrIncomplete;
  uint8_t type = 0;
  const int e = CheckExpressionHook(handle, expression, type);
  // A real overflow reported by the checker is accepted. Any other error is returned unchanged.
  if (e != 0 && e != Zet00::kErrRealOverflow) return e;
  const TZetTable* t = ZetTable::Table(handle);
  uint16_t length = 0;
  // A string expression takes the given length as it stands, or kTextExpressionLength when none is
  // given. Any other result type is keyed as a real with the version's number length.
  if (type == Common::kTypeString) {
    length = given != kNoLength ? given : kTextExpressionLength;
  } else {
    type = Common::kTypeReal;
    length = t->version < Common::kFirstVersionWithDoubles ? kNumberPartLengthV1 : kNumberPartLength;
  }
  // An expression description holds one part, in slot 0, plus the expression text.
  Zet00::SetKeyPart(description, 0, {ZetTable::kKeyExpression, length, type});
  Zet00::SetKeyExpressionText(description, expression);
  return 0;
}

int Compile(int handle, std::string_view text, uint8_t* description) {
  // The buffer is zeroed first, so parts that are never written stay zero, on error too.
  std::memset(description, 0, ZetTable::kKeyDescriptionSize);
  if (!ZetTable::Table(handle)) return kErrNotAField;
  if (text.size() > kMaxDescription) return kErrTooComplex;
  TScanner s(text);
  if (s.AtEnd()) return kErrIncomplete;
  s.SkipBlanks();
  // Indexing here stays in range because AtEnd has just reported text left.
  const int e = s.Text()[s.Position()] == '(' ? CompileExpression(handle, s, description)
                                              : CompileFieldList(handle, s, description);
  if (e != 0) return e;
  // The summed length of all parts must fit kMaxKeySize, or the answer is kErrKeyTooLong.
  if (Zet00::KeyLength(description) > ZetTable::kMaxKeySize) return Zet00::kErrKeyTooLong;
  return 0;
}

}  // namespace

int CompileIndexDescription(int handle, std::string_view text, uint8_t* description, bool report) {
  const int e = Compile(handle, text, description);
  // With report set, the error is also recorded against the table's directory and file name. For
  // an unknown handle it is recorded with an empty name.
  if (e != 0 && report) {
    const TZetTable* t = ZetTable::Table(handle);
    Common::SetFileError(uint16_t(e), t ? Common::AppendStrCopy(t->directory, t->fileName) : ShortStr());
  }
  return e;
}

int CreateUserIndex(bool apply, int handle, std::string_view description, std::string_view indexName,
                    bool idIndex, Zet00::TProgressProc progress) {
  TZetTable* t = ZetTable::Table(handle);
  // The call answers 0 without recording an error when apply is false, the handle has no table, or
  // the open mode lacks the index right. Otherwise it answers 0 or the new slot.
  if (!apply || !t || !(t->openModeWord & ZetTable::kRightIndex)) return 0;
  ShortStr name = Common::SplitFileName(indexName).name;
  // The name is cut to the version's length limit, uppercased and given the user index extension,
  // all before the path checks.
  name.truncate(t->version < Common::kFirstVersionWithDoubles ? Common::kShortBaseName : Common::kMaxNameLength);
  UPPERCAS::UpperStr(name);
  name.append(Zet00::kUserIndexExtension);
  if (const std::string full = std::string(t->directory.view()) + std::string(name.view()); !Common::PathFits(full)) {
    Common::RefuseLongPath(full);
    return 0;
  }
  const ShortStr path = Common::AppendStrCopy(t->directory, name);
  if (Common::FileExists(path)) {
    Common::SetFileError(kErrIndexExists, path);
    return 0;
  }
  std::array<uint8_t, ZetTable::kKeyDescriptionSize> compiled{};
  if (CompileIndexDescription(handle, description, compiled.data()) != 0) return 0;
  // Slots run up to kMaxIndexSlot, and the new index takes the one after the highest slot in use.
  if (t->highestIndexSlot >= ZetTable::kMaxIndexSlot) {
    Common::SetFileError(Zet00::kErrTooManyIndexes, Common::AppendStrCopy(t->directory, t->fileName));
    return 0;
  }
  const int slot = t->highestIndexSlot + 1;
  auto d = std::make_unique<ZetTable::TIndexDescriptor>();
  std::memcpy(d->header.data(), compiled.data(), compiled.size());
  // Uniqueness travels in the header the index file keeps, so the index
  // stays unique when the table is opened again.
  Zet00::SetUniqueIndex(*d, idIndex);
  d->fileName = name;
  d->tableVersion = t->version;
  // The table owns the descriptor from here. It is registered before RebuildIndex, which receives
  // only the handle and the slot number.
  t->indexes[size_t(slot)] = std::move(d);
  t->highestIndexSlot = uint16_t(slot);
  if (Zet00::RebuildIndex(handle, slot, progress) != 0 || Zet00::WriteIndexDirectory(handle) < 0) {
    // The file goes once the directory no longer names it. When that write
    // fails too, the directory on disk may still name the index, so its file
    // stays (the next open takes it in, or rebuilds it when it is unsettled).
    Zet00::RemoveIndexSlot(*t, slot);
    if (Zet00::WriteIndexDirectory(handle) >= 0) Common::EraseFile(path);
    return 0;
  }
  return slot;
}

void UnitInit() {
  // The refusal hook gives the unguarded call in CompileExpression a target.
  CheckExpressionHook = RefuseExpression;
  FindVariableHook = nullptr;
  Zet00::CreateIndexHook = CreateUserIndex;
}

void UnitDone() {
  CheckExpressionHook = RefuseExpression;
  FindVariableHook = nullptr;
  // The hooks are reset as in UnitInit, but Zet00 loses its index-creation hook.
  Zet00::CreateIndexHook = nullptr;
}

}  // namespace MakeIV
