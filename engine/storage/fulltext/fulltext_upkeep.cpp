// Keeping the full-text keys of a source table in step with its records.
//
// A key of a relation table's index 2 (fulltext.h) names its source record
// by record number, and the queries mark that number. Record numbers move:
// deleting record n moves the last record into n. The keys follow at once,
// in every full-text relation table of the source's R fields that is open:
//   1. The keys of the deleted record are retired: their source becomes
//      kRetiredSource, a number no record has and every query passes over
//      (it marks only numbers from 0 on), so the deleted record's words never
//      find the record that takes its place. Its relation records stay until
//      the next build, which drops them: they name an identifier no record
//      holds any more, and the counts of the relation table and its indexes
//      stay equal (a key is replaced, never taken out).
//   2. The keys of the moved record name n from then on.
// Only the source part of a key changes; entry numbers and weights stay, so
// a compact index (keys only) is kept the same way. Keys are replaced
// (Zet00::IndexReplaceKey), so no key count changes. The indexes are marked
// unsettled before the first change and the relation table is flushed after
// the last, so a crash half-way leaves an index that the next open rebuilds
// (and that queries then refuse until a build).
//
// A record made as a copy of another (a duplicate) holds the same words in
// the same fields, whichever fields the index was built from: it takes the
// other record's entries (word numbers and weights), written as an add
// writes its entries. The word table's hit counts are left as they are: an
// add raises a word's count once per occurrence in the fields it was given,
// and the entries tell only which words the record holds, not how often nor
// in which fields (no table of the pair keeps the field list).
//
// A relation table whose index 2 must be built (KeysNeedBuild: a build of
// it under way or cut short, or rebuilt from its records, which hold no
// record numbers) is left for the build to mend.
// The keys of a record are found through its relation records (index 1 by
// auto number, then index 2 by word and source record); a compact index,
// which has no relation records, is walked whole.
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/storage/fulltext/fulltext.h"
#include "engine/storage/fulltext/fulltext_internal.h"
#include "engine/storage/fulltext/fulltext_journal.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zettable.h"

namespace FullText {
namespace {

using ZetTable::TZetTable;
using TKey = std::array<uint8_t, kRelationKeyLength>;

// A source record whose keys are sought: its number and its auto number
// (0 when the source has none).
struct TSource {
  int32_t record = 0;
  int32_t autoNumber = 0;
};

int32_t AutoNumberIn(const TZetTable& t, const uint8_t* record) {
  return t.hasAutoNumber ? FieldIntegerIn(t, t.autoNumberField, record) : 0;
}

// Walks index slot of the relation table from key on while visit answers true.
template <typename F>
int WalkKeys(int rel, int slot, uint8_t* key, F visit) {
  const uint8_t status = Zet00::IndexWalk(
      rel, slot, key, [](const uint8_t* k, void* context) { return (*static_cast<F*>(context))(k); }, &visit);
  return status == Zet00::kStatusFailed ? Zet00::kErrIndexRead : 0;
}

// Appends to keys the index 2 keys of the source record in key order of its
// words. With relation records and an auto number, they are found through
// them: index 1 gives the record's entries, each entry's record its word,
// and the key is sought by word and source record. Otherwise (a compact
// index, a source without auto numbers) index 2 is walked whole.
int CollectSourceKeys(int rel, const TSource& source, std::vector<TKey>& keys) {
  TZetTable& relation = *ZetTable::Table(rel);
  std::array<uint8_t, ZetTable::kMaxKeySize> key{};
  auto take = [&](const uint8_t* k) {
    TKey& copy = keys.emplace_back();
    std::memcpy(copy.data(), k, kRelationKeyLength);
  };
  if (relation.recordCount <= 0 || source.autoNumber == 0 || !Zet00::IndexAvailable(rel, kEntryIndex, false)) {
    bytes::PutI32(key.data() + kRelKeyWord, std::numeric_limits<int32_t>::min());
    bytes::PutI32(key.data() + kRelKeySource, std::numeric_limits<int32_t>::min());
    bytes::PutI16(key.data() + kRelKeyWeight, std::numeric_limits<int16_t>::min());
    return WalkKeys(rel, kRelationIndex, key.data(), [&](const uint8_t* k) {
      if (bytes::GetI32(k + kRelKeySource) == source.record) take(k);
      return true;
    });
  }
  std::vector<uint32_t> entries;
  bytes::PutI32(key.data() + ZetTable::kKeyRecordNumber, source.autoNumber);
  if (const int error = WalkKeys(rel, kEntryIndex, key.data(), [&](const uint8_t* k) {
        if (bytes::GetI32(k + ZetTable::kKeyRecordNumber) != source.autoNumber) return false;
        entries.push_back(Zet00::KeyRecordNumber(k));
        return true;
      }))
    return error;
  std::vector<uint8_t> entry(relation.recordLength);
  for (const uint32_t e : entries) {
    if (Zet01::ReadRecordInto(rel, e, entry.data(), nullptr, 0, ZetTable::kOrderRecords) != 0)
      return Common::kErrRead;
    const int32_t word = FieldIntegerIn(relation, kWordNumberField, entry.data());
    key.fill(0);
    bytes::PutI32(key.data() + kRelKeyWord, word);
    bytes::PutI32(key.data() + kRelKeySource, source.record);
    bytes::PutI16(key.data() + kRelKeyWeight, std::numeric_limits<int16_t>::min());
    if (const int error = WalkKeys(rel, kRelationIndex, key.data(), [&](const uint8_t* k) {
          if (bytes::GetI32(k + kRelKeyWord) != word || bytes::GetI32(k + kRelKeySource) != source.record)
            return false;
          if (Zet00::KeyRecordNumber(k) != e) return true;
          take(k);
          return false;
        }))
      return error;
  }
  return 0;
}

// A relation table whose index 2 holds sound full-text keys.
bool HoldsSoundKeys(int rel) {
  const TZetTable* relation = ZetTable::Table(rel);
  return relation && relation->isRelationTable && HasFullTextKeys(*relation) &&
         Zet00::IndexAvailable(rel, kRelationIndex, false) && !KeysNeedBuild(rel);
}

// Calls f(relation table) for the open full-text relation tables of the
// source's R fields; the first error f answers is the answer, the others
// are still called.
template <typename F>
int ForEachRelation(int source, F f) {
  const TZetTable* t = ZetTable::Table(source);
  if (!t || t->isRelationTable) return 0;
  int result = 0;
  for (uint16_t n = 1; n <= t->fieldCount; ++n) {
    const int rel = ZetTable::OpenRelationTable(*t, n);
    if (rel == 0 || rel == source || !HoldsSoundKeys(rel)) continue;
    if (const int error = f(rel); result == 0) result = error;
  }
  return result;
}

int FollowDelete(int rel, const TSource& deleted, const TSource& moved) {
  TZetTable& relation = *ZetTable::Table(rel);
  // The waiting keys of the adds are settled first: the journal holds adds
  // only.
  if (const int error = Journal::EndEpoch(rel)) return error;
  std::vector<TKey> retired, renumbered;
  if (const int error = CollectSourceKeys(rel, deleted, retired)) return error;
  if (moved.record != deleted.record)
    if (const int error = CollectSourceKeys(rel, moved, renumbered)) return error;
  if (retired.empty() && renumbered.empty()) return 0;
  if (const int error = Zet01::BeginIndexChange(rel)) return error;
  const auto savedKey = relation.currentKey;
  const uint32_t savedRecord = relation.currentRecord;
  int error = 0;
  // The deleted record's keys first: afterwards the moved one's take its number.
  auto replace = [&](const std::vector<TKey>& keys, int32_t source) {
    for (const TKey& old : keys) {
      if (error != 0) return;
      TKey now = old;
      bytes::PutI32(now.data() + kRelKeySource, source);
      if (Zet00::IndexReplaceKey(rel, kRelationIndex, old.data(), now.data()) == Zet00::kStatusFailed)
        error = Zet00::kErrIndexRead;
    }
  };
  replace(retired, kRetiredSource);
  replace(renumbered, deleted.record);
  relation.currentKey = savedKey;
  relation.currentRecord = savedRecord;
  const int flushed = Zet01::FlushTable(rel, true);
  return error != 0 ? error : flushed;
}

}  // namespace

int SourceRecordDeleted(int source, uint32_t deleted, const uint8_t* deletedRecord, uint32_t moved,
                        const uint8_t* movedRecord) {
  const TZetTable* t = ZetTable::Table(source);
  if (!t || deleted == 0) return 0;
  const TSource gone{int32_t(deleted), AutoNumberIn(*t, deletedRecord)};
  const TSource kept{int32_t(moved), moved != deleted ? AutoNumberIn(*t, movedRecord) : gone.autoNumber};
  return ForEachRelation(source, [&](int rel) { return FollowDelete(rel, gone, kept); });
}

std::vector<TRecordEntries> RecordEntries(int source, uint32_t record) {
  std::vector<TRecordEntries> out;
  const TZetTable* t = ZetTable::Table(source);
  if (!t || record == 0) return out;
  std::vector<uint8_t> buffer(t->recordLength);
  if (Zet01::ReadRecordInto(source, record, buffer.data(), nullptr, 0, ZetTable::kOrderRecords) != 0) return out;
  const TSource from{int32_t(record), AutoNumberIn(*t, buffer.data())};
  ForEachRelation(source, [&](int rel) {
    std::vector<TKey> keys;
    const int error = CollectSourceKeys(rel, from, keys);
    if (error != 0 || keys.empty()) return error;
    TRecordEntries& e = out.emplace_back();
    e.relation = rel;
    for (const TKey& k : keys)
      e.entries.push_back({bytes::GetI32(k.data() + kRelKeyWord), bytes::GetU16(k.data() + kRelKeyWeight)});
    return 0;
  });
  return out;
}

int AddRecordEntries(int source, const std::vector<TRecordEntries>& entries) {
  TZetTable* t = ZetTable::Table(source);
  if (!t || t->currentRecord == 0) return 0;
  const int32_t sourceAuto = Zet01::AutoNumberOf(source);
  const uint32_t sourceRecord = t->currentRecord;
  int result = 0;
  for (const TRecordEntries& e : entries) {
    // Only where the record's own table still has the relation table open.
    const int rel = e.relation;
    if (ForEachRelation(source, [&](int r) { return r == rel ? 1 : 0; }) != 1) continue;
    TZetTable& relation = *ZetTable::Table(rel);
    const auto savedKey = relation.currentKey;
    const uint32_t savedRecord = relation.currentRecord;
    const bool compact = relation.recordCount == 0;
    // Written as an add writes its entries (which marks what it changes).
    const int error = WriteEntries(rel, source, compact, sourceAuto, sourceRecord, e.entries);
    relation.currentKey = savedKey;
    relation.currentRecord = savedRecord;
    const int flushed = Zet01::FlushTable(rel, true);
    if (result == 0) result = error != 0 ? error : flushed;
  }
  return result;
}

}  // namespace FullText
