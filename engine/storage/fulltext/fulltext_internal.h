// What the parts of the full-text unit share: facts about the word and
// relation tables, and the checks of a request.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/base/shortstr.h"
#include "engine/storage/fulltext/fulltext.h"
#include "engine/storage/fulltext/fulltext_fields.h"
#include "engine/storage/zettable.h"

namespace FullText {

// The word table's field 1 (the word) and field 2 (the hit count).
inline constexpr uint16_t kWordField = 1;
inline constexpr uint16_t kHitCountField = 2;
// Entries of index 2 of a proper word table: the word, then the word number.
inline constexpr size_t kProperWordParts = 2;

// Field 2 counts hits: the table has more than two fields and field 2 is an
// I field.
bool HasHitCountField(const ZetTable::TZetTable& words);
// Index 1 is keyed by field 1 over its full length followed by an N part.
bool IsProperWordTable(const ZetTable::TZetTable& words);
// The word and the word number of a key of index 1 of a proper word table.
ShortStr KeyWord(const ZetTable::TZetTable& words, const uint8_t* key);
int32_t KeyWordNumber(const ZetTable::TZetTable& words, const uint8_t* key);
// Field 1 of the record buffer set to word, cut to the field's length (and
// stored in the table's code page).
void PutWord(int words, std::string_view word);
// Puts word into field 1 of record (cut to the field's length, in the
// table's code page, as the build and the add store every word) and answers
// the word as the field now holds it.
ShortStr PutStoredWord(const ZetTable::TZetTable& words, uint8_t* record, std::string_view word);
// Field 2 of the record buffer set to a hit count; counts an I field cannot
// hold stay at its largest value.
void PutHitCount(ZetTable::TZetTable& words, int32_t hits);
// The same in another record of the table.
void PutHitCountIn(const ZetTable::TZetTable& words, uint8_t* record, int32_t hits);

// Index 2 of the relation table is a full-text index: it has the
// description of the full-text keys, or that of a build under way.
bool HasFullTextKeys(const ZetTable::TZetTable& relation);
// The description index 2 has from the moment a build takes the relation
// table over until the build puts the whole index in place
// (fulltext_build.cpp): the full-text keys' parts, the source part a plain
// link (the source's auto number) instead of the source record. It lives in
// the index file's header, which every rebuild of the index from the
// relation records keeps (the index layer keeps a description that only
// adds parts to the automatic one of field 2), whether the open makes it
// (a count that differs, a file that cannot be read) or the binding of the
// relations does; only a build that finishes writes the full-text keys'
// description again. So a build cut short, by an error or a kill, leaves
// the index refused whatever opens the tables afterwards.
std::array<uint8_t, ZetTable::kKeyDescriptionSize> BuildingIndexDescription();
// Index 2 of the relation table has the description of a build under way.
bool BuildUnderWay(const ZetTable::TZetTable& relation);
// The relation table's index 2 must be built before it answers: a build of
// it is under way or was cut short (BuildUnderWay), or it was built again
// from the relation records. Such a rebuild (the open makes one of an index
// a crash left unsettled) cannot know the source record numbers and
// weights, which live only in the keys: the source part reads field 1
// through a binding to the source table that a plain open does not have, so
// every key of such an index holds source record 0. A sound key never does
// (records count from 1), so the first key tells. False also for a
// relation table without full-text keys or whose index 2 cannot be used
// (the callers refuse those themselves).
bool KeysNeedBuild(int relation);
// The relation table holds no record and its index 2 no key while a word of
// the word table counts hits: a build cut short before it wrote the relation
// records and without the build mark (an earlier version made none), whose
// index would answer no record for every word. A compact index holds no
// relation record by design, its entries only keys of index 2: the keys
// tell it from a lost one. (A table whose count is unknown is not asked.)
bool RelationsLost(int relation, int wordTable);
// KeysNeedBuild or RelationsLost, the answer kErrIndexDamaged reported with
// the relation table's name (a build makes the index sound again), else 0.
int CheckRelationKeys(int relation, int wordTable);
// The key a build puts into index 2 alone while it runs (fulltext_build.cpp):
// entry 0, the lowest word number, source record 0, weight 0. It comes
// before every other key; a reader that does not know the description of
// a build under way still refuses the index by its source record 0.
using TRelationKey = std::array<uint8_t, kRelationKeyLength>;
TRelationKey BuildMarkKey();
// An add left the indexes of the table unsettled on disk (fulltext_add.cpp).
void LeftUnsettled(int slot);
// Settles the indexes that adds left unsettled: when an add did so since
// the last look at the table and one of its indexes is unsettled, the table
// is flushed. Answers 0 or the flush's error.
int SettleIndexes(int slot);

// The source table's weight field: its n-th user field when that is an I
// field, else 0.
uint16_t WeightFieldOf(int source, uint16_t n);
// A whole-number field of the record buffer (0 for field 0).
int32_t FieldInteger(const ZetTable::TZetTable& t, uint16_t field);
// The same field of another record of the table.
int32_t FieldIntegerIn(const ZetTable::TZetTable& t, uint16_t field, const uint8_t* record);
// Sets a 4-byte field of the record buffer.
void PutInteger(ZetTable::TZetTable& t, uint16_t field, int32_t value);

// Engine errors of the checks.
inline constexpr uint16_t kErrNotOpen = 88;         // "Tabelle nicht geöffnet"
inline constexpr uint16_t kErrNoRelationTable = 58; // "Tabellenname erwartet"
inline constexpr uint16_t kErrBadIndex = 98;        // "Fehlerhafte Indexdefinition"

// The checks of a build or add, made before anything changes: the word
// table is open, and withRecords the source table too and the relation table
// is an open ".REL" table with an index 1 of {entry, source auto number}
// keys and an index 2 (88, 58, 98); both field lists are field lists (25).
// Fills the items of both lists; answers 0 or the error, reported.
int CheckRequest(const TIndexRequest& request, bool withRecords, std::vector<TFieldItem>& items,
                 std::vector<TFieldItem>& exclusions);

// Writes full-text entries of the source record {sourceAuto, sourceRecord}
// into the relation table: appended as relation records whose index 2 keys
// carry the source record and each entry's weight, or, compact, as keys of
// index 2 alone, numbered on from the count in its header. Nothing is
// flushed. Answers 0 or the error of a table operation.
int WriteEntries(int rel, int source, bool compact, int32_t sourceAuto, uint32_t sourceRecord,
                 const std::vector<TEntry>& entries);

// The operator characters in force for queries.
TOperators& QueryOperators();

}  // namespace FullText
