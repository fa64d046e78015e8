/*
 * Shared helpers of the full-text units: the two key descriptions of relation index 2 (finished,
 * and while a build runs), the checks that refuse an index 2 rebuilt from its records, word-table
 * field and key access, and the checking of a request. Adds mark their tables in g_leftUnsettled
 * through LeftUnsettled, and a later sync point calls SettleIndexes, which clears the mark and
 * flushes the table when an open index is still unsettled. UnitInit resets the query operators and
 * these marks and installs the journal.
 */
#include "engine/storage/fulltext/fulltext.h"

#include <algorithm>
#include <array>
#include <climits>

#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/base/uppercas.h"
#include "engine/storage/fulltext/fulltext_internal.h"
#include "engine/storage/fulltext/fulltext_journal.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zettable_fields.h"

namespace FullText {
namespace {

using ZetTable::TZetTable;

// Byte lengths of the auto-number and weight parts of index 2 keys; the hit-count limit is the
// largest int16, the width PutHitCountIn writes.
constexpr uint16_t kAutoNumberLength = 4;
constexpr uint16_t kWeightLength = 2;
constexpr int32_t kLargestHitCount = 32767;

TOperators g_operators;
// The table slots whose indexes an add may have left unsettled since
// SettleIndexes last looked at them.
std::array<bool, 256> g_leftUnsettled{};

// Directory plus file name for error reports; empty when the slot holds no table.
ShortStr TableName(int handle) {
  const TZetTable* t = ZetTable::Table(handle);
  return t ? Common::AppendStrCopy(t->directory, t->fileName) : ShortStr();
}

// Records the error with the name and returns the code, so callers can return it directly
// (AddRecord negates it).
int Refuse(uint16_t error, std::string_view name) {
  Common::SetFileError(error, name);
  return error;
}

}  // namespace

// Parts 0 to 2 follow the entry number: word number as a link, source auto number read as a linked
// record, and the weight as a variable part.
std::array<uint8_t, ZetTable::kKeyDescriptionSize> RelationIndexDescription() {
  std::array<uint8_t, ZetTable::kKeyDescriptionSize> d{};
  Zet00::SetKeyPart(d.data(), 0, {kWordNumberField, kAutoNumberLength, Common::kTypeLink});
  Zet00::SetKeyPart(d.data(), 1, {kSourceAutoField, kAutoNumberLength, ZetTable::kKeyTypeLinkedRecord});
  Zet00::SetKeyPart(d.data(), 2, {kWeightVariable, kWeightLength, Common::kTypeInteger});
  return d;
}

// Differs from the finished description only in part 1, a plain link; IndexDescribedAs tells the
// two states apart by this.
std::array<uint8_t, ZetTable::kKeyDescriptionSize> BuildingIndexDescription() {
  std::array<uint8_t, ZetTable::kKeyDescriptionSize> d = RelationIndexDescription();
  Zet00::SetKeyPart(d.data(), 1, {kSourceAutoField, kAutoNumberLength, Common::kTypeLink});
  return d;
}

// The word part is INT32_MIN and every other part zero, so the key's source part reads 0.
TRelationKey BuildMarkKey() {
  TRelationKey key{};
  bytes::PutI32(key.data() + kRelKeyWord, INT32_MIN);
  return key;
}

namespace {

// Compares the whole description against the start of index 2's header; an absent index never
// matches.
bool IndexDescribedAs(const TZetTable& relation, const std::array<uint8_t, ZetTable::kKeyDescriptionSize>& wanted) {
  const auto& d = relation.indexes[kRelationIndex];
  return d && std::equal(wanted.begin(), wanted.end(), d->header.begin());
}

}  // namespace

bool HasFullTextKeys(const TZetTable& relation) {
  return IndexDescribedAs(relation, RelationIndexDescription()) || BuildUnderWay(relation);
}

bool BuildUnderWay(const TZetTable& relation) { return IndexDescribedAs(relation, BuildingIndexDescription()); }

// Needs a build while one is under way, or when index 2's first key holds source record 0, the
// mark of keys rebuilt from relation records.
bool KeysNeedBuild(int relation) {
  const TZetTable* t = ZetTable::Table(relation);
  if (!t || !HasFullTextKeys(*t)) return false;
  return BuildUnderWay(*t) || Zet00::FirstKeyHoldsZeroAt(relation, kRelationIndex, kRelKeySource);
}

namespace {

// Whether a word of the word table counts hits (a record that cannot be
// read counts none).
bool WordsCountHits(int wordTable) {
  TZetTable* words = ZetTable::Table(wordTable);
  if (!words || !HasHitCountField(*words) || words->countUnknown || words->recordCount <= 0) return false;
  Zet00::PushTablePosition(wordTable);
  bool hits = false;
  for (uint32_t recno = 1; !hits && recno <= uint32_t(words->recordCount); ++recno) {
    if (Zet01::ReadRecord(wordTable, recno) != 0) continue;
    Common::FieldValue value;
    Common::GetFieldAsNumber(words->recordBuffer.data(), words->Place(kHitCountField), words->version, value);
    hits = value.number > 0;
  }
  Zet00::PopTablePosition(wordTable);
  return hits;
}

}  // namespace

// An empty relation table with an empty index 2, while words still count hits, means the entries
// were lost. Checking IndexHoldsKeys keeps a compact index, which has keys but no records, from
// counting as lost.
bool RelationsLost(int relation, int wordTable) {
  const TZetTable* t = ZetTable::Table(relation);
  return t && !t->countUnknown && t->recordCount == 0 && !Zet00::IndexHoldsKeys(relation, kRelationIndex) &&
         WordsCountHits(wordTable);
}

// Returns the positive kErrIndexDamaged with the relation table's name, or 0.
int CheckRelationKeys(int relation, int wordTable) {
  return KeysNeedBuild(relation) || RelationsLost(relation, wordTable)
             ? Refuse(Zet00::kErrIndexDamaged, TableName(relation))
             : 0;
}

// Slots outside 1..255 are ignored.
void LeftUnsettled(int slot) {
  if (slot > 0 && size_t(slot) < g_leftUnsettled.size()) g_leftUnsettled[size_t(slot)] = true;
}

int SettleIndexes(int slot) {
  // The mark is cleared before the flush; a failed flush sets it again so the next sync point
  // retries. A table that is not writable just loses its mark.
  if (slot <= 0 || size_t(slot) >= g_leftUnsettled.size() || !g_leftUnsettled[size_t(slot)]) return 0;
  g_leftUnsettled[size_t(slot)] = false;
  const TZetTable* t = ZetTable::Table(slot);
  if (!t || !t->Writable()) return 0;
  for (int s = 0; s < ZetTable::kIndexSlots; ++s) {
    const ZetTable::TIndexDescriptor* d = Zet00::IndexDescriptor(slot, s);
    if (d && d->isOpen && Zet00::IsUnsettled(*d)) {
      // The first open unsettled index triggers one flush of the whole table (of the table it
      // aliases, if any), which settles all its indexes.
      const int error = Zet01::FlushTable(t->aliasOf != 0 ? t->aliasOf : slot, true);
      if (error != 0) LeftUnsettled(slot);
      return error;
    }
  }
  return 0;
}

bool HasHitCountField(const TZetTable& words) {
  return words.fieldCount > kHitCountField && words.FieldType(kHitCountField) == Common::kTypeInteger;
}

bool IsProperWordTable(const TZetTable& words) {
  const auto& d = words.indexes[kWordIndex];
  if (!d || !words.ValidField(kWordField) || words.FieldType(kWordField) != Common::kTypeString) return false;
  const uint8_t* desc = d->header.data();
  if (Zet00::IsExpressionKey(desc) || Zet00::PartCount(desc) != kProperWordParts) return false;
  const Zet00::TKeyPart word = Zet00::KeyPart(desc, 0), number = Zet00::KeyPart(desc, 1);
  // Part 0 must span field 1 whole: its length is the field's size code plus one length byte. Part
  // 1 must be a fixed auto-number part, so the key alone gives word and number.
  return word.field == kWordField && word.type == Common::kTypeString &&
         word.length == words.SizeCode(kWordField) + 1 && number.type == Common::kTypeAutoNumber &&
         !number.IsVariable();
}

ShortStr KeyWord(const TZetTable& words, const uint8_t* key) {
  const uint8_t* part = key + ZetTable::kKeyRecordNumber;
  // The part is a length byte followed by characters; the length is capped at the field size, and
  // old versions are converted from OEM to ANSI.
  const size_t length = std::min<size_t>(part[0], words.SizeCode(kWordField));
  ShortStr word(std::string_view(reinterpret_cast<const char*>(part + 1), length));
  if (words.version < Common::kFirstVersionWithDoubles) UPPERCAS::OemToAnsiStr(word);
  return word;
}

int32_t KeyWordNumber(const TZetTable& words, const uint8_t* key) {
  // The word number follows the word part: record-number bytes, then size code plus one byte of
  // word.
  return bytes::GetI32(key + ZetTable::kKeyRecordNumber + words.SizeCode(kWordField) + 1);
}

void PutWord(int words, std::string_view word) {
  // Precondition: the word table is open; the pointer is not checked.
  TZetTable* t = ZetTable::Table(words);
  ZetTable::SetFieldText(*t, kWordField, t->recordBuffer.data(), word);
}

ShortStr PutStoredWord(const TZetTable& words, uint8_t* record, std::string_view word) {
  // Returns the text as field 1 stored it (cut and converted), which is how an add groups
  // spellings.
  ZetTable::SetFieldText(words, kWordField, record, word);
  return ZetTable::FieldText(words, kWordField, record);
}

void PutHitCount(TZetTable& words, int32_t hits) { PutHitCountIn(words, words.recordBuffer.data(), hits); }

void PutHitCountIn(const TZetTable& words, uint8_t* record, int32_t hits) {
  uint8_t value[sizeof(int16_t)];
  // Example: 40000 hits are written as 32767, and -5 as 0.
  bytes::PutI16(value, int16_t(std::clamp(hits, 0, kLargestHitCount)));
  Common::PutFieldValue(record, words.Place(kHitCountField), words.version, value, false);
}

uint16_t WeightFieldOf(int source, uint16_t n) {
  const TZetTable* t = ZetTable::Table(source);
  // n is a user-field number; 0, a missing field or a non-I field give 0, which FieldIntegerIn
  // reads as weight 0.
  if (!t || n == 0) return 0;
  const uint16_t field = ZetTable::NthUserField(source, n);
  return field != 0 && t->ValidField(field) && t->FieldType(field) == Common::kTypeInteger ? field : 0;
}

int32_t FieldInteger(const TZetTable& t, uint16_t field) { return FieldIntegerIn(t, field, t.recordBuffer.data()); }

int32_t FieldIntegerIn(const TZetTable& t, uint16_t field, const uint8_t* record) {
  if (field == 0) return 0;
  Common::FieldValue value;
  Common::GetFieldAsNumber(record, t.Place(field), t.version, value);
  return Common::RealToLongInt(value.number);
}

void PutInteger(TZetTable& t, uint16_t field, int32_t value) {
  // Writes four raw bytes at the field's offset, so the field must be four bytes wide, as the
  // relation table's L fields are.
  bytes::PutI32(t.recordBuffer.data() + t.FieldOffset(field), value);
}

int CheckRequest(const TIndexRequest& request, bool withRecords, std::vector<TFieldItem>& items,
                 std::vector<TFieldItem>& exclusions) {
  // Checks run in order and stop at the first failure, each before anything is written; the field
  // lists are parsed last.
  if (!ZetTable::Table(request.wordTable)) return Refuse(kErrNotOpen, {});
  if (withRecords) {
    const TZetTable* rel = ZetTable::Table(request.relationTable);
    if (!ZetTable::Table(request.source) || !rel) return Refuse(kErrNotOpen, {});
    if (!rel->isRelationTable || rel->fieldCount < kWordNumberField) return Refuse(kErrNoRelationTable, {});
    const auto& entries = rel->indexes[kEntryIndex];
    if (!entries || Zet00::KeyLength(entries->header.data()) != kEntryKeyLength || !rel->indexes[kRelationIndex])
      return Refuse(kErrBadIndex, TableName(request.relationTable));
  }
  if (!ParseFieldList(request.fieldList, items) || !ParseFieldList(request.exclusionList, exclusions))
    return Refuse(kErrSyntax, {});
  return 0;
}

TOperators& QueryOperators() { return g_operators; }

void UnitInit() {
  g_operators = TOperators();
  g_leftUnsettled.fill(false);
  Journal::Install();
}

void UnitDone() {
  UnitInit();
  Journal::Reset();
}

}  // namespace FullText
