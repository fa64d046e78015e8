#include "engine/storage/zet01_edit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/common_errors.h"
#include "engine/base/crypt.h"
#include "engine/base/engassert.h"
#include "engine/base/lowfiles.h"
#include "engine/base/uppercas.h"
#include "engine/storage/btrees.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/fulltext/fulltext.h"
#include "engine/storage/recordguard.h"
#include "engine/storage/winblobs.h"
#include "engine/storage/winmemos.h"
#include "engine/storage/zet00.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet00_keytext.h"
#include "engine/storage/zet01_navigation.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zettable.h"

namespace Zet01 {

TFormulaProc FormulaHook = nullptr;

namespace {

using ZetTable::TZetTable;
using KeyBuffer = std::array<uint8_t, ZetTable::kMaxKeySize>;
using Record = std::vector<uint8_t>;

// Open mode word of the open that deletes a table: every right.
constexpr uint16_t kAllRights = 65535;
// Index that keeps the entries of a table whose count is unknown.
constexpr int kCountUnknownIndex = 1;
constexpr int kCountUnknownRelationIndex = 2;
// Index of a relation table that keys the pair of auto numbers.
constexpr int kRelationPairIndex = 3;
// RelationEntriesFromText: parts are separated by this and cut to this.
constexpr char kRelationSeparator = '/';
constexpr size_t kMaxRelationPart = 60;
// Fields of a relation table entry.
constexpr uint16_t kRelationOwnField = 1;
constexpr uint16_t kRelationLinkedField = 2;
// Mode of GetFieldValue that always reads the record buffer.
constexpr int kModeFromRecord = 3;

uint16_t g_duplicateIndex = 0;
uint8_t g_afterDeleteEnd = 0;
bool g_notifySwitch = true;
TBlockFieldRead g_lastBlockRead;

ShortStr TablePath(const TZetTable& t) { return Common::AppendStrCopy(t.directory, t.fileName); }

uint32_t RecordCount(const TZetTable& t) { return uint32_t(std::max(t.recordCount, 0)); }

// Reports an error with a file name and answers it.
int Report(uint16_t error, std::string_view path) {
  Common::SetFileError(error, path);
  return error;
}

// A record buffer with a text longer than its field, a choice number no
// choice list holds or a negative link is not written (44, with the field's
// name): as record 1 it would make the table look opened with a wrong key.
// Relation tables are not checked at open either.
int RefuseImplausible(const TZetTable& t) {
  if (t.isRelationTable) return 0;
  const uint16_t n = ImplausibleField(t, t.recordBuffer.data());
  return n == 0 ? 0 : RefuseFieldValue(t, n);
}

// The file the records live in: the table's own, or that of the table an
// alias shares.
LOWFILES::TLowFile* RecordFile(const TZetTable& t) {
  if (t.tableFile) return t.tableFile.get();
  const TZetTable* owner = t.aliasOf != 0 ? ZetTable::Table(t.aliasOf) : nullptr;
  return owner ? owner->tableFile.get() : nullptr;
}


// Cuts the table file behind its last record, zeros written ahead included
// (zet01_open.h, steps).
int CutBehindLastRecord(TZetTable& t) {
  LOWFILES::TLowFile* file = RecordFile(t);
  if (!file || LOWFILES::TruncateAt(*file, t.CountedRecordsEnd()) != 0) return Report(Common::kErrWrite, TablePath(t));
  FileOwnerOf(t).grownTo = 0;
  return 0;
}

// The index slots a table uses, in order (held in place: every edit walks
// them several times).
class TIndexSlots {
 public:
  TIndexSlots() = default;  // none
  explicit TIndexSlots(const TZetTable& t) {
    size_t count = 0;  // counted apart from the member: every edit builds one
    for (int s = Zet00::FirstIndexSlot(t); s <= t.highestIndexSlot && s < ZetTable::kIndexSlots; ++s)
      if (t.indexes[size_t(s)]) slots_[count++] = s;
    count_ = count;
  }
  const int* begin() const { return slots_.data(); }
  const int* end() const { return slots_.data() + count_; }

 private:
  std::array<int, ZetTable::kIndexSlots> slots_{};
  size_t count_ = 0;
};

// Whether any index slot of the table is in use (through an alias, its
// own slots: the temporary ones and those of the table it aliases).
bool AnyIndex(const TZetTable& t) {
  return std::any_of(t.indexes.begin(), t.indexes.end(), [](const auto& d) { return d != nullptr; });
}

int32_t HeaderCount(const ZetTable::TIndexDescriptor& d) {
  return bytes::GetI32(d.header.data() + ZetTable::kIdxRecordCount);
}

// Whether the key of the current record in index s differs between
// oldRecord and the record buffer (a key that cannot be made counts as
// changed: the update's own key change then fails on it). fieldSlots is
// Zet00::SlotsWithKeyFieldChanges of the two, asked once per update: an
// index whose bit it lacks keeps its key.
bool KeyChanges(int slot, const TZetTable& t, int s, const uint8_t* oldRecord, uint32_t fieldSlots) {
  if ((fieldSlots >> s & 1) == 0) return false;
  KeyBuffer oldKey{}, newKey{};
  if (Zet00::MakeKey(slot, s, oldRecord, oldKey.data(), t.currentRecord) != 0 ||
      Zet00::MakeKey(slot, s, t.recordBuffer.data(), newKey.data(), t.currentRecord) != 0)
    return true;
  return oldKey != newKey;
}

// The first change of an index after its header was written: the file's
// header is made to say unsettled before any page changes (see the crash
// rules in the header). A table whose records live only in its index counts
// them in the index's header; it is left alone. Through an alias the
// indexes are those of the table it aliases (and the alias's own temporary
// ones).
// With oldRecord, the change is an update of the current record from it
// to the record buffer: only the indexes whose key of the record changes
// are marked (the others are not written at all), among those fieldSlots
// names (KeyChanges); with changedSlots, those whose bits it holds (the
// caller made their keys).
int MarkIndexesUnsettled(int slot, TZetTable& t, const uint8_t* oldRecord = nullptr, uint32_t fieldSlots = 0,
                         const uint32_t* changedSlots = nullptr) {
  // An update that changes no key (most of a replacement's) marks nothing.
  if (t.countUnknown || (changedSlots && *changedSlots == 0) || (oldRecord && !changedSlots && fieldSlots == 0))
    return 0;
  uint8_t raw[sizeof(int32_t)];
  bytes::PutI32(raw, Zet00::kUnsettledCount);
  for (int s = 0; s < ZetTable::kIndexSlots; ++s) {
    // A slot the table does not use has no index to look up (every append
    // comes here).
    ZetTable::TIndexDescriptor* d = t.indexes[size_t(s)] ? Zet00::IndexDescriptor(slot, s) : nullptr;
    if (!d) continue;
    const bool marked = Zet00::IsUnsettled(*d);
    // An update of a marked index that keeps its key asks nothing.
    if (changedSlots ? (*changedSlots >> s & 1) == 0
                     : oldRecord && (marked ? (fieldSlots >> s & 1) == 0 : !KeyChanges(slot, t, s, oldRecord, fieldSlots)))
      continue;
    // A marked index whose file says that its pages hold every confirmed
    // change says again that a change is under way.
    if (marked) {
      if (int e = Zet00::MarkChangeUnderWay(slot, s)) return e;
      continue;
    }
    BTREES::PTree tree = Zet00::IndexTree(slot, s);
    if (!tree) continue;
    // The mark is on the disk before any page it covers.
    const bool written = LOWFILES::WriteBlock(tree->file, BTREES::kUserHeaderOffset + ZetTable::kIdxRecordCount,
                                              sizeof raw, 0, raw) == 0;
    BTREES::UserHeaderWritten(tree, ZetTable::kIdxRecordCount, raw, sizeof raw, written);
    if (!written || LOWFILES::SyncFile(tree->file) != 0) return Report(Common::kErrWrite, Zet00::IndexPath(t, s));
    bytes::PutI32(d->header.data() + ZetTable::kIdxRecordCount, Zet00::kUnsettledCount);
  }
  return 0;
}

// The key changes of an update of record n from oldRecord to the record
// buffer in a bulk run. KeyChangesOf makes the keys of every index
// fieldSlots names (KeyChanges) and answers in changedSlots the slots whose
// key of the record changes (before
// the record is written, the indexes they name are marked unsettled);
// QueueKeyChanges then gives each of them its change in the index's queue
// (zet00_index.h, rule 5), made on the tree in the order of the keys when
// the run flushes or something reads the index, so that a run of updates
// reads and writes each page once. Each answers 0 or an error (reported).
struct TKeyChange {
  int slot = 0;
  KeyBuffer oldKey{}, newKey{};
};
std::vector<TKeyChange>& RunKeyChanges() {
  static std::vector<TKeyChange> changes;
  return changes;
}

int KeyChangesOf(int slot, const TZetTable& t, const uint8_t* oldRecord, uint32_t n, uint32_t fieldSlots,
                 uint32_t& changedSlots) {
  std::vector<TKeyChange>& changes = RunKeyChanges();
  changes.clear();
  changedSlots = 0;
  // An update that left every index's fields alone changes no key.
  for (int s : fieldSlots != 0 ? TIndexSlots(t) : TIndexSlots()) {
    // An index whose fields the update left alone keeps its key.
    if ((fieldSlots >> s & 1) == 0) continue;
    TKeyChange& c = changes.emplace_back();
    c.slot = s;
    if (int e = Zet00::MakeKey(slot, s, oldRecord, c.oldKey.data(), n)) return e;
    if (int e = Zet00::MakeKey(slot, s, t.recordBuffer.data(), c.newKey.data(), n)) return e;
    if (c.oldKey == c.newKey)
      changes.pop_back();
    else
      changedSlots |= uint32_t(1) << s;
  }
  return 0;
}

int QueueKeyChanges(int slot, const TZetTable& t) {
  for (const TKeyChange& c : RunKeyChanges()) {
    if (int e = Zet00::MakeRoomForKeyChanges(slot, c.slot, 2)) return e;
    if (Zet00::QueueKeyChange(slot, c.slot, c.oldKey.data(), c.newKey.data()) != Zet00::kStatusFound)
      return Report(Zet00::kErrIndexWrite, Zet00::IndexPath(t, c.slot));
  }
  return 0;
}

// Opens every index of the table for a delete's key changes, which wait in
// the index layer's queues (zet00_index.h, rule 5), and makes room there
// for `changes` more per index. Answers 0, kErrIndexDelete (reported) when
// an index cannot be opened, or the error of making an index's pending
// changes to make room (reported, that index rebuilt).
int PrepareKeyChanges(int slot, const TZetTable& t, size_t changes, const ShortStr& path) {
  for (int s : TIndexSlots(t))
    if (!Zet00::IndexOpenForChanges(slot, s)) return Report(kErrIndexDelete, path);
  for (int s : TIndexSlots(t))
    if (int e = Zet00::MakeRoomForKeyChanges(slot, s, changes)) return e;
  return 0;
}

// The key of a record deleted from index s (oldNumber), or moved there to
// newNumber: queued (zet00_index.h, rule 5), so that a key not there is found
// when the queue is made; with the queue off a key not there fails here.
int DeleteOrRenumberKey(int slot, TZetTable& t, int s, const uint8_t* record, uint32_t oldNumber,
                        uint32_t newNumber) {
  KeyBuffer oldKey{}, newKey{};
  if (int e = Zet00::MakeKey(slot, s, record, oldKey.data(), oldNumber)) return e;
  if (newNumber != 0)
    if (int e = Zet00::MakeKey(slot, s, record, newKey.data(), newNumber)) return e;
  if (Zet00::QueueKeyChange(slot, s, oldKey.data(), newNumber != 0 ? newKey.data() : nullptr) ==
      Zet00::kStatusFound)
    return 0;
  return Report(kErrIndexDelete, Zet00::IndexPath(t, s));
}

// One key of a record deleted from or inserted into index s. A key that is
// not there to delete, or there already, means the index did not agree
// with the records: that fails too.
int ChangeKey(int slot, TZetTable& t, int s, const uint8_t* record, uint32_t recno, bool insert) {
  KeyBuffer key{};
  if (int e = Zet00::MakeKey(slot, s, record, key.data(), recno)) return e;
  t.currentKey = key;
  const uint8_t status = insert ? Zet00::IndexInsertKey(slot, s) : Zet00::IndexDeleteKey(slot, s);
  if (status == Zet00::kStatusFound) return 0;
  const uint16_t error = insert ? Zet00::kErrIndexCreate : kErrIndexDelete;
  return Report(error, Zet00::IndexPath(t, s));
}

// Flushes a table after a change; a change made through an alias is
// flushed from the table it aliases, whose files took it. A single change
// (not settleIndexes) leaves the indexes it marked unsettled, their pages
// written (see "Confirmed changes" in the header). A flush that failed may
// have left index headers that claim the count of the file while the keys
// name the records in memory: they are marked unsettled again.
int FlushAfterChange(int slot, TZetTable& t, bool settleIndexes = false) {
  const int error = FlushTable(t.aliasOf != 0 ? t.aliasOf : slot, true, settleIndexes);
  if (error != 0) MarkIndexesUnsettled(slot, t);
  return error;
}

// After a delete the records end at the new count; the bytes of the old
// last record stay behind them until a flush that writes the count cuts
// the file (tailToCut). A delete with flush writes the count and cuts now;
// when that flush is deferred or fails, the file is cut at once as before.
// Without flush, a count in the file that still takes in the old last
// record is lowered at once, after a sync of the moved record: a stop
// before the next flush then never finds that record twice, nor loses it (a count that the file holds lower, with appends not
// yet flushed, stays: the records it takes in are all still there). When
// the file's count is not known the file is cut at once. Answers 0 or the
// error (reported).
int EndRecordsAtCount(int slot, TZetTable& t, bool flush) {
  TZetTable* owner = ZetTable::FileOwner(slot);
  if (!owner) return 0;
  // In a bulk run each delete ends its records as one without flush does
  // (R4 in the header); the run's end flushes.
  flush = flush && owner->runDepth == 0;
  owner->tailToCut = true;
  const int flushed = flush ? FlushAfterChange(slot, t) : 0;
  int error = 0;
  if (flush && owner->tailToCut) {
    // The flush was deferred or failed before its cut: the file is cut
    // now, as the count would end it.
    if ((error = CutBehindLastRecord(t)) == 0) owner->tailToCut = false;
  } else if (owner->countInFile >= 0 && owner->countInFile <= t.recordCount) {
    error = 0;
  } else if (LOWFILES::TLowFile* file = RecordFile(t); file && RecordGuard::InRun(*file)) {
    // The smaller count of a delete that moved nothing goes with the run's
    // batch of deletes (R4); a move took its own with it.
    error = RecordGuard::QueueCount(*file, uint32_t(t.recordCount)) == 0 ? 0 : Report(Common::kErrWrite, TablePath(t));
    owner->countInFile = error == 0 ? t.recordCount : -1;
  } else if (!file || LOWFILES::SyncFile(*file) != 0) {
    // The moved record reaches the disk before the count (or the cut) that
    // leaves its old place out: a machine that stops in between keeps it.
    error = Report(Common::kErrWrite, TablePath(t));
  } else if (owner->countInFile > t.recordCount) {
    error = WriteRecordCount(slot);
  } else if ((error = CutBehindLastRecord(t)) == 0) {
    owner->tailToCut = false;
  }
  return flushed != 0 ? flushed : error;
}

// Rebuilds every index of the table from its records after an operation
// failed half-way. An index whose rebuild fails stays out of use, its file
// saying unsettled, and is rebuilt when the table is opened next. Every
// index is tried; answers 0 or the first rebuild's error (reported).
int RebuildAfterFailure(int slot, const TZetTable& t) {
  int first = 0;
  for (int s : TIndexSlots(t))
    if (int e = Zet00::RebuildIndex(slot, s); e != 0 && first == 0) first = e;
  return first;
}

// The temporary indexes of the other slots on the same file (an alias and
// the table it aliases; zet00_index.h, rule 4) are their own trees, which a
// change through this slot does not reach key by key: they are built again
// from the records, so that a search through them never finds a stale key (a
// temporary index holds at most kMaxRecordsForTemporaryIndex records). One
// whose rebuild fails stays out of use and fails at its next use; the change
// itself stands.
void RefreshOtherTemporaryIndexes(int slot) {
  const TZetTable* owner = ZetTable::FileOwner(slot);
  for (int other = 1; owner && other <= ZetTable::OpenCount(); ++other) {
    const TZetTable* o = other == slot ? nullptr : ZetTable::Table(other);
    if (!o || ZetTable::FileOwner(other) != owner) continue;
    for (int s : TIndexSlots(*o))
      if (o->indexes[size_t(s)]->fileName.view().find(Zet00::kTemporaryMark) != std::string_view::npos)
        Zet00::RebuildIndex(other, s);
  }
}

// The error that a failed operation answers after its rollback: a step of
// the rollback that failed tells more about the table's state than the
// failure that started it, so its report stands.
int AfterRollback(int failure, int rollback) { return rollback != 0 ? rollback : failure; }

// Writes record bytes as record recno (the record buffer is used and keeps
// them). Answers the write's error word.
int WriteRecordBytes(int slot, TZetTable& t, const Record& record, uint32_t recno) {
  t.recordBuffer = record;
  return WriteRecord(slot, recno);
}

int SlotOfCountUnknown(const TZetTable& t) {
  return t.isRelationTable ? kCountUnknownRelationIndex : kCountUnknownIndex;
}

// A table whose count is unknown keeps its records as keys of one index.
int AppendIndexOnlyRecord(int slot, TZetTable& t) {
  const int s = SlotOfCountUnknown(t);
  if (!Zet00::IndexAvailable(slot, s, false)) return Common::kErrWrite;
  t.currentRecord = t.isRelationTable ? uint32_t(HeaderCount(*Zet00::IndexDescriptor(slot, s)) + 1) : t.nextAutoNumber;
  if (int e = ChangeKey(slot, t, s, t.recordBuffer.data(), t.currentRecord, true)) return e;
  CacheCurrentRecord(slot);
  return 0;
}

int UpdateIndexOnlyRecord(int slot, TZetTable& t, const uint8_t* oldRecord) {
  const int s = SlotOfCountUnknown(t);
  if (!Zet00::IndexAvailable(slot, s, false)) return Common::kErrWrite;
  if (int e = ChangeKey(slot, t, s, oldRecord, t.currentRecord, false)) return e;
  if (int e = ChangeKey(slot, t, s, t.recordBuffer.data(), t.currentRecord, true)) return e;
  CacheCurrentRecord(slot);
  return 0;
}

// The current key's entry goes; the entry now at its place (or the last
// one when none follows) becomes current.
int DeleteIndexOnlyRecord(int slot, TZetTable& t, bool flush) {
  const int s = SlotOfCountUnknown(t);
  if (Zet00::IndexDeleteKey(slot, s) != Zet00::kStatusFound)
    return Report(kErrIndexDelete, Zet00::IndexPath(t, s));
  uint8_t status = Zet00::IndexSeek(slot, s);
  g_afterDeleteEnd = status == Zet00::kStatusFound ? 0 : 1;
  if (status != Zet00::kStatusFound) status = Zet00::IndexLast(slot, s);
  t.currentRecord = status == Zet00::kStatusFound ? Zet00::KeyRecordNumber(t.currentKey.data()) : 0;
  if (flush)
    if (int e = Zet00::WriteIndexHeader(slot, s)) return e;
  RereadCurrentRecord(slot);
  return 0;
}

// The slot of the index whose keys name records by text.
int KeyTextSlot(const TZetTable& t) { return t.keyTextIndex != 0 ? t.keyTextIndex : 1; }

// The record of the linked table whose key text is text, appended when it
// has none; autoNumber gets its auto number. The linked table's position is
// kept.
int FindOrAppendLinked(int linked, std::string_view text, int32_t& autoNumber) {
  TZetTable* lt = ZetTable::Table(linked);
  autoNumber = 0;
  if (!lt) return 0;
  const int s = KeyTextSlot(*lt);
  KeyBuffer wanted{};
  if (int e = Zet00::KeyFromText(linked, s, text, wanted.data(), 0)) return e;
  Zet00::PushTablePosition(linked);
  int error = 0;
  lt->currentKey = wanted;
  const uint8_t status = Zet00::IndexSeek(linked, s);
  if (status == Zet00::kStatusFailed) {
    error = Zet00::kErrIndexWrite;
  } else if (status == Zet00::kStatusFound &&
             Zet00::SameKey(lt->currentKey.data(), wanted.data(), lt->indexes[size_t(s)]->header.data(),
                            lt->version)) {
    lt->currentRecord = Zet00::KeyRecordNumber(lt->currentKey.data());
    if (ReadRecord(linked, lt->currentRecord) != 0) error = Report(Common::kErrRead, TablePath(*lt));
  } else {
    lt->recordBuffer.resize(lt->recordLength);
    Zet00::KeyToRecord(linked, wanted.data(), lt->recordBuffer.data());
    error = AssignAutoNumber(linked);
    if (error == 0) error = AppendRecord(linked, true, 0);
  }
  if (error == 0) autoNumber = AutoNumberOf(linked);
  Zet00::PopTablePosition(linked);
  return error;
}

const ZetTable::TFieldBinding* BindingOf(const TZetTable& t, uint16_t n) {
  return n < t.bindings.size() ? &t.bindings[n] : nullptr;
}

// Stores a 32-bit number into a field of a record.
void PutNumber(const TZetTable& t, uint16_t n, uint8_t* record, int32_t value) {
  uint8_t raw[sizeof(int32_t)];
  bytes::PutI32(raw, value);
  Common::PutFieldValue(record, t.Place(n), t.version, raw, false);
}


// Before a record that names a chain the old record (when given) did not
// name is written, the side files that hold the new chains are synced: a
// stopped machine may then lose the record, never the chain it names.
// Without syncs, or in a bulk run (whose appends count only from its final
// flush, which syncs the side files before the count), an appended record
// only has to reach the table file after the chains: the table file is bound to write what a side file holds first
// (LOWFILES::WriteBefore), so that the chains of many appends go out
// together. A record written in place (old given) may be put back in its
// new form by the record guard, so its chains are written at once.
// Answers 0 or 3 (reported).
int SyncNewChains(int slot, const TZetTable& t, const uint8_t* record, const uint8_t* old) {
  // Without a memo or blob file no record names a chain (ChainsNamed).
  if (!t.hasMemoFile && !t.hasBlobFile) return 0;
  TZetTable* files = ZetTable::FileOwner(slot);
  if (!files) return 0;
  // Every append asks: the lists keep their room from one call to the next.
  static std::vector<TChainRef> before, named;
  before.clear();
  if (old) ChainsNamed(t, old, before);
  ChainsNamed(t, record, named);
  bool memo = false, blob = false;
  for (const TChainRef& c : named) {
    if (std::find(before.begin(), before.end(), c) != before.end()) continue;
    (c.blob ? blob : memo) = true;
  }
  LOWFILES::TLowFile* records = old || (LOWFILES::SyncWrites() && !InBulkRun(slot)) ? nullptr : RecordFile(t);
  for (memofiles::TBlockFile* f : {memo ? static_cast<memofiles::TBlockFile*>(&files->memoFile) : nullptr,
                                   blob ? static_cast<memofiles::TBlockFile*>(&files->blobFile) : nullptr})
    if (f && f->open && (records ? LOWFILES::WriteBefore(f->file, *records) : LOWFILES::SyncFile(f->file)) != 0)
      return Report(Common::kErrWrite, f->file.name);
  return 0;
}

// Gives up the memo and blob chains a record of the table in slot holds,
// except those that keep (when given) names as well: they are freed in the
// memo and blob files that serve the slot (an alias has none of its own) by
// the next flush that writes the count, after the record change.
void ReleaseChains(int slot, const TZetTable& t, const uint8_t* record, const uint8_t* keep) {
  if (!t.hasMemoFile && !t.hasBlobFile) return;
  TZetTable* files = ZetTable::FileOwner(slot);
  const std::vector<TChainRef> kept = keep ? ChainsNamed(t, keep) : std::vector<TChainRef>();
  for (const TChainRef& c : ChainsNamed(t, record)) {
    const bool stillNamed = std::find(kept.begin(), kept.end(), c) != kept.end();
    if (!stillNamed) files->pendingChainFrees.push_back({c.blob, c.first});
  }
}

// After a delete: the record that now follows the one before the deleted
// record in the table's order, or that one when nothing follows; without a
// record before it, the first of the order.
uint32_t RecordAfterDelete(int slot, TZetTable& t, uint32_t n, bool hasPrior, uint32_t prior, bool notify) {
  uint16_t end = 0;
  if (!hasPrior) {
    const uint32_t first = FirstOrLastRecNo(slot, true, end);
    g_afterDeleteEnd = end != 0 ? 1 : 0;
    return end != 0 ? 0 : first;
  }
  if (t.orderMode == ZetTable::kOrderMarks && !notify) {
    // The marks still hold n: the one after it, or else the one before.
    t.currentRecord = n;
    const uint32_t after = ZetTable::NextMark(slot);
    g_afterDeleteEnd = ZetTable::EndOfList() != 0 ? 1 : 0;
    const uint32_t chosen = g_afterDeleteEnd ? prior : after;
    return chosen > RecordCount(t) ? n : chosen;
  }
  t.currentRecord = prior;
  if (t.orderMode == ZetTable::kOrderIndex) ReadRecord(slot, prior);  // its key becomes the current key
  const uint32_t following = NextOrPriorRecNo(slot, true, end);
  g_afterDeleteEnd = end != 0 ? 1 : 0;
  return end != 0 ? prior : following;
}

}  // namespace

// ---------------------------------------------------------------------------

uint16_t DuplicateIndex() { return g_duplicateIndex; }
uint8_t AfterDeleteEnd() { return g_afterDeleteEnd; }
bool NotifySwitch() { return g_notifySwitch; }
void SetNotifySwitch(bool on) { g_notifySwitch = on; }
const TBlockFieldRead& LastBlockFieldRead() { return g_lastBlockRead; }

int AppendRecord(int slot, bool flush, int cursor) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return Common::kErrWrite;
  const ShortStr path = TablePath(*t);
  t->recordBuffer.resize(t->recordLength);
  if (FormulaHook) FormulaHook(slot);
  if (int e = RefuseImplausible(*t)) return e;
  if (t->countUnknown) return AppendIndexOnlyRecord(slot, *t);
  // The count is the one in memory, never read back from the file: the file
  // may still hold the count before changes made without flush, and no other
  // program appends to a table this one may write (it is opened deny-write).

  const uint32_t recno = RecordCount(*t) + 1;
  for (int s : TIndexSlots(*t)) {
    if (!Zet00::IndexAvailable(slot, s, false)) return Common::kErrWrite;
    if (!Zet00::IsUniqueIndex(*t, s)) continue;
    KeyBuffer key{};
    if (int e = Zet00::MakeKey(slot, s, t->recordBuffer.data(), key.data(), recno)) return e;
    if (Zet00::KeyExists(slot, s, key.data())) {
      g_duplicateIndex = uint16_t(s);
      return Report(kErrDuplicateKey, t->indexes[size_t(s)]->fileName);
    }
    if (Zet00::IndexStatus() == Zet00::kStatusFailed) return Zet00::kErrIndexWrite;
  }
  if (int e = SyncNewChains(slot, *t, t->recordBuffer.data(), nullptr)) return e;
  if (int e = MarkIndexesUnsettled(slot, *t)) return e;
  if (int e = WriteRecord(slot, recno)) {
    Common::SetFileError(Common::kErrWrite, path);
    return e;
  }
  ++t->recordCount;
  if (int e = Zet00::InsertRecordKeys(slot, recno)) {
    // The keys are out again; the record goes too. Should the cut fail, the
    // record's bytes stay behind the count, which on disk never took them
    // in, and the next append overwrites them.
    --t->recordCount;
    return AfterRollback(e, CutBehindLastRecord(*t));
  }
  ZetTable::ShareRecordCount(slot);
  RefreshOtherTemporaryIndexes(slot);
  t->currentRecord = recno;
  if (t->orderMode == ZetTable::kOrderIndex)
    Zet00::MakeKey(slot, t->currentIndex, t->recordBuffer.data(), t->currentKey.data(), recno);
  if (!flush) return 0;
  // A record that ends past the zeros written ahead takes the next step's
  // with it (zet01_open.h, steps): the appends after it write within the
  // file. A failed write is a failed flush.
  if (GrowAheadOfAppend(slot) != 0) {
    MarkIndexesUnsettled(slot, *t);
    return Report(Common::kErrWrite, path);
  }
  const int flushed = FlushAfterChange(slot, *t);
  if (g_notifySwitch) EngineHooks::NotifyTableChanged(slot, cursor);
  return flushed;
}

int UpdateRecord(int slot, const uint8_t* oldRecord, bool& keysChanged, int cursor, bool flush,
                 bool evaluateFormulas) {
  keysChanged = false;
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return Common::kErrWrite;
  t->recordBuffer.resize(t->recordLength);
  // A table without formula fields has nothing to compute.
  if (evaluateFormulas && FormulaHook && !t->formulas.empty()) FormulaHook(slot);
  if (SameBytes(t->recordBuffer.data(), oldRecord, t->recordLength)) return 0;
  if (int e = RefuseImplausible(*t)) return e;
  if (t->countUnknown) return UpdateIndexOnlyRecord(slot, *t, oldRecord);

  const uint32_t n = t->currentRecord;
  if (n == 0 || n > RecordCount(*t)) return Common::kErrWrite;
  int result = 0;
  // A table without indexes (most bulk replacements) has no key to check,
  // mark or change.
  const bool indexed = AnyIndex(*t);
  // In a bulk run the key changes wait in the indexes' queues (QueueKeyChanges):
  // only a unique index, whose keys are looked up here, makes its queue now.
  const bool queued = indexed && InBulkRun(slot);
  // Which indexes may see their key change, asked once for every step below.
  const uint32_t fieldSlots = indexed ? Zet00::SlotsWithKeyFieldChanges(*t, oldRecord, t->recordBuffer.data()) : 0;
  for (int s : indexed ? TIndexSlots(*t) : TIndexSlots()) {
    const bool unique = Zet00::IsUniqueIndex(*t, s);
    if (!(queued && !unique ? Zet00::IndexOpenForChanges(slot, s) : Zet00::IndexAvailable(slot, s, false)))
      return Common::kErrWrite;
    // A unique key the update leaves as it was is the record's own: no
    // other record can hold it, and nothing is looked up.
    if (!unique || !KeyChanges(slot, *t, s, oldRecord, fieldSlots)) continue;
    KeyBuffer key{};
    if (int e = Zet00::MakeKey(slot, s, t->recordBuffer.data(), key.data(), n)) return e;
    if (Zet00::KeyExists(slot, s, key.data(), n)) {
      g_duplicateIndex = uint16_t(s);
      result = Report(kErrDuplicateKey, t->indexes[size_t(s)]->fileName);
      break;
    }
    if (Zet00::IndexStatus() == Zet00::kStatusFailed) return Zet00::kErrIndexWrite;
  }
  if (result == 0) {
    if (int e = SyncNewChains(slot, *t, t->recordBuffer.data(), oldRecord)) return e;
    uint32_t changedSlots = 0;
    if (int e = queued ? KeyChangesOf(slot, *t, oldRecord, n, fieldSlots, changedSlots) : 0) return e;
    if (int e = indexed ? MarkIndexesUnsettled(slot, *t, oldRecord, fieldSlots, queued ? &changedSlots : nullptr) : 0)
      return e;
    if (WriteRecord(slot, n) != 0) return Report(Common::kErrWrite, TablePath(*t));
    bool changed = changedSlots != 0;
    if (int e = !indexed ? 0 : queued ? QueueKeyChanges(slot, *t)
                                   : Zet00::UpdateRecordKeys(slot, oldRecord, n, fieldSlots, changed)) {
      // Back to the record as it was, and indexes that agree with it. When
      // the old record cannot be written back, the edited one stays in the
      // file and the indexes are built for it.
      const Record edited = t->recordBuffer;
      const ShortStr path = TablePath(*t);
      const bool restored = WriteRecordBytes(slot, *t, Record(oldRecord, oldRecord + t->recordLength), n) == 0;
      int rollback = RebuildAfterFailure(slot, *t);
      if (!restored) rollback = Report(Common::kErrWrite, path);
      t->recordBuffer = edited;
      return AfterRollback(e, rollback);
    }
    keysChanged = changed;
    // Chains the record named before and names no more (a replaced memo)
    // are freed once the record is on disk.
    ReleaseChains(slot, *t, oldRecord, t->recordBuffer.data());
    RefreshOtherTemporaryIndexes(slot);
    if (t->orderMode == ZetTable::kOrderIndex)
      Zet00::MakeKey(slot, t->currentIndex, t->recordBuffer.data(), t->currentKey.data(), n);
  }
  if (!flush) return result;
  // With the count, so that index headers never claim fewer records than
  // their keys name (records appended without flush).
  const int flushed = FlushAfterChange(slot, *t);
  if (g_notifySwitch) EngineHooks::NotifyTableChanged(slot, cursor);
  return result != 0 ? result : flushed;
}

TBulkRun::TBulkRun(int slot) : slot_(slot), unwinding_(std::uncaught_exceptions()) {
  if (TZetTable* owner = ZetTable::FileOwner(slot)) {
    // The run's in-place writes go out in batches (R2).
    if (++owner->runDepth == 1 && owner->tableFile && owner->Writable())
      RecordGuard::BeginRun(*owner->tableFile, RecordGuard::GuardPath(TablePath(*owner).view()),
                            Zet00::RecordCountPosition(owner->version));
    serial_ = owner->serial;
  }
}

namespace {

// After a run whose end failed (R5): the table takes the count its file
// holds, settling what the run's journal leaves as the next open would;
// every slot over the file forgets the records it keeps in memory and
// reads them from the file again; the indexes are built again from the
// records. The memo and blob chains the run's records gave up are not
// freed: the records the file holds may still name them (a chain no
// record names any more stays taken, which loses only its room).
void ShowWhatTheFileHolds(int slot, TZetTable& owner) {
  owner.pendingChainFrees.clear();
  SettleAfterFailedRun(owner);
  for (int s = 1; s <= ZetTable::OpenCount(); ++s) {
    TZetTable* t = ZetTable::Table(s);
    if (!t || ZetTable::FileOwner(s) != &owner) continue;
    ClearRecordCache(s);
    if (!owner.countUnknown) t->recordCount = owner.recordCount;
  }
  if (TZetTable* t = ZetTable::Table(slot)) RebuildAfterFailure(slot, *t);
}

}  // namespace

TBulkRun::~TBulkRun() {
  if (serial_ == 0) return;
  // Every path that leaves a run ends it and passes its end's answer on;
  // only an exception passing through may leave it unended (the exception
  // is the answer).
  ZET_FATAL_ASSERT(std::uncaught_exceptions() > unwinding_, "Bulk run left without End");
  // What the run changed goes out as its end writes it (R1-R4), or the
  // table shows what its file holds (R5): dropping the queued writes
  // instead would leave the table showing records its file never takes.
  // A failed end's error stays the engine's last error (reported).
  (void)End();
}

int TBulkRun::End() {
  TZetTable* owner = ZetTable::FileOwner(slot_);
  const bool same = serial_ != 0 && owner && owner->serial == serial_;
  serial_ = 0;
  if (!same || --owner->runDepth > 0) return 0;
  TZetTable* t = ZetTable::Table(slot_);
  // As a confirmed change's flush: the indexes the run marked stay
  // unsettled, their pages written, until a flush that settles (R1).
  const int flushed = t ? FlushAfterChange(slot_, *t) : 0;
  const int ended = !owner->tableFile || RecordGuard::EndRun(*owner->tableFile) == 0
                        ? 0
                        : Report(Common::kErrWrite, TablePath(*owner));
  const int answer = flushed != 0 ? flushed : ended;
  if (answer != 0) ShowWhatTheFileHolds(slot_, *owner);
  return answer;
}

bool InBulkRun(int slot) {
  const TZetTable* owner = ZetTable::FileOwner(slot);
  return owner && owner->runDepth > 0;
}

int BeginIndexChange(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  return t ? MarkIndexesUnsettled(slot, *t) : 0;
}

int DeleteRecord(int slot, bool flush, bool notify, int cursor) {
  g_afterDeleteEnd = 1;
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return 0;
  if (t->countUnknown) return DeleteIndexOnlyRecord(slot, *t, flush);
  const uint32_t n = t->currentRecord;
  const uint32_t last = RecordCount(*t);
  if (n == 0 || n > last) return 0;
  const ShortStr path = TablePath(*t);
  const KeyBuffer savedKey = t->currentKey;

  if (ReadRecord(slot, n) != 0) return Report(Common::kErrRead, path);
  const Record deleted = t->recordBuffer;
  // The record before n in the table's order; when that is the last record,
  // it is about to become record n.
  uint16_t end = 0;
  uint32_t prior = NextOrPriorRecNo(slot, false, end);
  const bool hasPrior = end == 0;
  if (hasPrior && prior == last) prior = n;
  t->currentKey = savedKey;

  // Everything that can fail before a change is done first.
  Record moved(t->recordLength);
  int error = 0;
  if (n != last && ReadRecordInto(slot, last, moved.data(), nullptr, 0, ZetTable::kOrderRecords) != 0)
    error = Report(Common::kErrRead, path);
  else if ((error = PrepareKeyChanges(slot, *t, n != last ? 3 : 1, path)) == 0)
    error = MarkIndexesUnsettled(slot, *t);
  if (error != 0) return error;

  bool recordTouched = false, movedInPlace = false;
  for (int s : TIndexSlots(*t))
    if ((error = DeleteOrRenumberKey(slot, *t, s, deleted.data(), n, 0)) != 0) break;
  if (error == 0 && n != last) {
    recordTouched = true;
    t->recordBuffer = moved;
    if (WriteMovedRecord(slot, n, last) != 0) {
      error = Report(Common::kErrWrite, path);
    } else {
      movedInPlace = true;
      for (int s : TIndexSlots(*t))
        if ((error = DeleteOrRenumberKey(slot, *t, s, moved.data(), last, n)) != 0) break;
    }
  }
  int result = 0;
  if (error != 0) {
    t->recordBuffer = deleted;
    const bool restored = !recordTouched || TakeBackMovedRecord(slot, n, last) == 0;
    if (restored || !movedInPlace) {
      // The record stays: its bytes go back in place (or were never
      // replaced: the write of the moved record failed) and the indexes are
      // built again from the records.
      int rollback = RebuildAfterFailure(slot, *t);
      if (!restored) rollback = Report(Common::kErrWrite, path);
      else if (recordTouched && rollback == 0) rollback = RetireMoveGuard(slot);
      t->recordBuffer = deleted;
      t->currentRecord = n;
      t->currentKey = savedKey;
      return AfterRollback(error, rollback);
    }
    // Record n cannot be put back, but it holds the last record whole: the
    // delete is finished instead, so that no record is doubled and none but
    // the deleted one is lost, and the indexes are built for the table
    // without it. The failed write is answered (an index whose rebuild
    // failed as well waits, unsettled, for the next open).
    --t->recordCount;
    ZetTable::ShareRecordCount(slot);
    const int rebuilt = RebuildAfterFailure(slot, *t);
    result = AfterRollback(rebuilt, Report(Common::kErrWrite, path));
  } else {
    --t->recordCount;
    ZetTable::ShareRecordCount(slot);
  }
  // The full-text keys name records by number: they follow the move.
  if (const int e = FullText::SourceRecordDeleted(slot, n, deleted.data(), last, moved.data()); e != 0 && result == 0) result = e;
  ForgetCachedRecord(slot, last);
  // The moved record may name the deleted one's chains: a copy left by a
  // delete that was cut short names the same ones.
  ReleaseChains(slot, *t, deleted.data(), n != last ? moved.data() : nullptr);
  if (int e = EndRecordsAtCount(slot, *t, flush); e != 0 && result == 0)
    result = e;
  else if (int r = n != last ? RetireMoveGuard(slot, true) : 0; r != 0 && result == 0)
    result = r;
  RefreshOtherTemporaryIndexes(slot);
  if (notify && EngineHooks::NotifyRecordMoved(slot, n, last) != slot) {
    ZetTable::RemoveMark(slot, n);
    if (n != last && ZetTable::IsMarked(slot, last)) ZetTable::ReplaceMark(slot, last, n);
  }
  if (flush && notify && g_notifySwitch) EngineHooks::NotifyTableChanged(slot, cursor);

  t->currentRecord = RecordAfterDelete(slot, *t, n, hasPrior, prior, notify);
  const int reread = RereadCurrentRecord(slot);
  return result != 0 ? result : reread;
}

namespace {

// Whether DeletePlanned may take the table's deletes (zet01_edit.h).
bool DeletesPlannable(int slot, const TZetTable& t) {
  if (t.aliasOf != 0 || t.countUnknown || !t.Writable() || !t.tableFile || t.runDepth != 0 || t.recordCount < 0 ||
      t.countInFile != t.recordCount || t.isRelationTable || !t.marks.Empty())
    return false;
  for (uint16_t n = 1; n <= t.fieldCount; ++n)
    if (t.FieldType(n) == Common::kTypeRelation) return false;
  for (int other = 1; other <= ZetTable::OpenCount(); ++other)
    if (other != slot && ZetTable::FileOwner(other) == &t) return false;
  return true;
}

// The bytes of the records a plan leaves behind the count, read whole at
// most: beyond them the deletes go record by record.
constexpr size_t kMaxPlannedTail = size_t(64) << 20;

TKeyFollow g_keyFollow = TKeyFollow::ByCost;

// Whether a plan's indexes are built anew from the records that stay
// rather than changed key by key. Per index the plan makes `changes` key
// changes (two for each record renumbered, one for each record gone
// without); each is a key made, sorted and merged into the leaf it falls
// in, read and written. A build reads every record kept, makes, sorts and
// writes one key for each, and writes every page. On a table of 20,000
// records with two indexes the two ways cost the same near one change for
// every 5-6 records kept (10 % of the records deleted); at 5 % the changes
// take half the time of a build, at 50 % a build takes a fifth of theirs.
// An index with a journal of its own is never built anew (zet00_index.h,
// rule 6): then all go key by key.
bool BuildsIndexesAnew(int slot, const TZetTable& t, size_t changes, uint32_t kept) {
  if (g_keyFollow == TKeyFollow::ByChanges) return false;
  for (int s : TIndexSlots(t))
    if (!Zet00::BuildsInPlace(slot, s)) return false;
  return g_keyFollow == TKeyFollow::ByBuild || changes * kKeptPerKeyChange >= kept;
}

// Once a plan's records are written (DeletePlanned): the keys and chains
// follow them. Each place p that took a record (holds[p], as stored in tail
// behind kept) loses the keys of the record it held (lost, plain, in place
// order), and the record taken is renumbered from holds[p] to p; a record
// behind kept that no place took loses its keys. The changes wait in the
// indexes' queues and reach each leaf together when the run's flush makes
// them (zet00_index.h, rule 5), as a delete one by one queues them; or,
// with anew, every index is built again in its own file from the records
// kept (Zet00::BuildUnsettledIndexes: the indexes were marked unsettled
// before the records changed, so a stop in the build leaves them to the
// next open's rebuild). The same keys either way. The
// chains of the records gone are freed but those the record taken in their
// place names too (ReleaseChains). A key change that fails (an index that did
// not agree with the records) rebuilds the indexes from the records, which
// stay; answers 0 or that error (reported).
int FollowPlannedDeletes(int slot, TZetTable& t, uint32_t kept, uint32_t count, std::span<const uint32_t> holds,
                         const std::vector<uint8_t>& tail, const std::vector<uint8_t>& lost, bool anew) {
  const size_t length = t.recordLength;
  std::vector<uint8_t> plain(tail);
  for (size_t at = 0; at < plain.size(); at += length) Crypt::UnscrambleBlock(plain.data() + at, length, t.tableKey);
  const auto behind = [&](uint32_t from) { return plain.data() + size_t(from - kept - 1) * length; };
  std::vector<bool> taken(size_t(count - kept), false);
  int error = 0;
  size_t at = 0;
  for (uint32_t p = 1; p <= kept; ++p) {
    if (holds[p] == 0) continue;
    const uint8_t* gone = lost.data() + at;
    at += length;
    taken[holds[p] - kept - 1] = true;
    ReleaseChains(slot, t, gone, behind(holds[p]));
    for (int s : anew ? TIndexSlots() : TIndexSlots(t)) {
      if (error == 0) error = DeleteOrRenumberKey(slot, t, s, gone, p, 0);
      if (error == 0) error = DeleteOrRenumberKey(slot, t, s, behind(holds[p]), holds[p], p);
    }
  }
  for (uint32_t m = kept + 1; m <= count; ++m) {
    if (taken[m - kept - 1]) continue;
    ReleaseChains(slot, t, behind(m), nullptr);
    for (int s : anew ? TIndexSlots() : TIndexSlots(t))
      if (error == 0) error = DeleteOrRenumberKey(slot, t, s, behind(m), m, 0);
  }
  if (anew) {
    const TIndexSlots slots(t);
    error = Zet00::BuildUnsettledIndexes(
        slot, std::span<const int>(slots.begin(), slots.end()), kept, -int32_t(count - kept),
        [&](uint32_t first, uint32_t n, uint8_t* records, uint32_t& got) {
          return ReadRecordRun(slot, first, n, records, got, false);
        });
  }
  if (error == 0) return 0;
  return AfterRollback(error, RebuildAfterFailure(slot, t));
}

}  // namespace

void SetPlannedKeyFollow(TKeyFollow follow) { g_keyFollow = follow; }

int DeletePlanned(int slot, std::span<const uint32_t> order,
                  const std::function<void(uint32_t deleted, uint32_t formerLast)>& moved) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t || order.empty() || !DeletesPlannable(slot, *t) || order.size() > size_t(t->recordCount)) return kNotPlanned;
  const uint32_t count = RecordCount(*t), kept = count - uint32_t(order.size());
  const size_t length = t->recordLength;
  if (length == 0 || size_t(count - kept) * length > kMaxPlannedTail) return kNotPlanned;
  // The plan on the numbers: where each number still to go stands in
  // `numbers` (kNone: nowhere), and the record each place holds by its
  // number before the run (0: its own).
  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> numbers(order.begin(), order.end());
  std::vector<uint32_t> at(size_t(count) + 1, kNone), holds(size_t(count) + 1, 0);
  for (size_t i = 0; i < numbers.size(); ++i) {
    const uint32_t n = numbers[i];
    if (n == 0 || n > count || at[n] != kNone) return kNotPlanned;
    at[n] = uint32_t(i);
  }
  std::vector<uint32_t> places(numbers.size());
  uint32_t last = count;
  for (size_t i = 0; i < numbers.size(); ++i, --last) {
    const uint32_t n = numbers[i];
    at[n] = kNone;
    places[i] = n;
    if (n == last) continue;
    holds[n] = holds[last] != 0 ? holds[last] : last;
    // The moved record's number, still to go, names its new place.
    if (const uint32_t k = at[last]; k != kNone) {
      numbers[k] = n;
      at[n] = k;
      at[last] = kNone;
    }
  }
  // Every moved record comes from behind the count the deletes leave: a
  // place below it is never the last one, and one above it never takes a
  // record once it was.
  std::vector<uint8_t> tail(size_t(count - kept) * length);
  for (uint32_t first = kept + 1; first <= count;) {
    uint32_t got = 0;
    if (ReadRecordRun(slot, first, count - first + 1, tail.data() + size_t(first - kept - 1) * length, got, true) !=
            0 ||
        got == 0)
      return kNotPlanned;
    first += got;
  }
  // The records the places lose (plain), in place order, for their keys and
  // chains.
  const bool keyed = AnyIndex(*t), chained = t->hasMemoFile || t->hasBlobFile;
  std::vector<uint8_t> lost;
  for (uint32_t p = 1; (keyed || chained) && p <= kept; ++p) {
    if (holds[p] == 0) continue;
    lost.resize(lost.size() + length);
    if (ReadRecordInto(slot, p, lost.data() + lost.size() - length, nullptr, 0, ZetTable::kOrderRecords) != 0)
      return kNotPlanned;
  }
  TBulkRun run(slot);
  // Every index opened, with room for its changes, and marked unsettled
  // before any record changes; an index that cannot be leaves the deletes
  // to the way one by one, which meets the same failure and answers it.
  // The keys change one by one through the queues, or every index is built
  // anew from the records kept, as the cost model says.
  const ShortStr path = TablePath(*t);
  const size_t changes = 2 * (lost.size() / length) + (count - kept - lost.size() / length);
  const bool anew = keyed && BuildsIndexesAnew(slot, *t, changes, kept);
  // The run ends either way; a failed end (an index marked unsettled
  // whose write failed) answers its error, not kNotPlanned.
  if (keyed && (PrepareKeyChanges(slot, *t, anew ? 0 : changes, path) != 0 || MarkIndexesUnsettled(slot, *t) != 0)) {
    const int ended = run.End();
    return ended != 0 ? ended : kNotPlanned;
  }
  const int written = WritePlannedDeletes(slot, kept, holds, tail);
  int keys = 0;
  if (written == 0) {
    if (keyed || chained) keys = FollowPlannedDeletes(slot, *t, kept, count, holds, tail, lost, anew);
    for (size_t i = 0; i < places.size(); ++i) moved(places[i], count - uint32_t(i));
  }
  const int ended = run.End();
  if (written != 0) return Report(Common::kErrWrite, path);
  return keys != 0 ? keys : ended;
}

namespace {

// The automatic-number counter in the table file's header: read into raw
// (0, or 2 reported), and written from it (0, or 3 reported).
int ReadAutoNumberCounter(TZetTable& t, uint8_t (&raw)[Zet00::kAutoNumberSize]) {
  LOWFILES::TLowFile* file = RecordFile(t);
  if (!file || LOWFILES::ReadBlock(*file, t.headerSize - Zet00::kAutoNumberSize, sizeof raw, 0, raw) != 0)
    return Report(Common::kErrRead, TablePath(t));
  return 0;
}

// A counter torn by a stop in its write (it may cross a page boundary of the
// file) would hand out numbers again or skip ahead: it goes through the
// table's guard file, which puts the old counter back at the next open.
int WriteAutoNumberCounter(int slot, TZetTable& t, const uint8_t (&raw)[Zet00::kAutoNumberSize]) {
  if (WriteGuardedBytes(slot, t.headerSize - Zet00::kAutoNumberSize, raw, sizeof raw) != 0)
    return Report(Common::kErrWrite, TablePath(t));
  return 0;
}

}  // namespace

int AssignAutoNumber(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t || !t->hasAutoNumber) return 0;
  uint8_t raw[Zet00::kAutoNumberSize];
  if (int e = ReadAutoNumberCounter(*t, raw)) return e;
  int64_t next = bytes::GetU32(raw);
  next = std::max<int64_t>(next, AutoNumberOf(slot));
  if (next > INT32_MAX) return RefuseFieldValue(*t, t->autoNumberField);
  t->recordBuffer.resize(t->recordLength);
  PutNumber(*t, t->autoNumberField, t->recordBuffer.data(), int32_t(next));
  t->nextAutoNumber = uint32_t(next + 1);
  bytes::PutU32(raw, t->nextAutoNumber);
  return WriteAutoNumberCounter(slot, *t, raw);
}

int32_t AutoNumberOf(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t || !t->hasAutoNumber) return 0;
  t->recordBuffer.resize(t->recordLength);
  uint8_t raw[sizeof(int32_t)] = {};
  bool isNull = false;
  Common::GetFieldValue(t->recordBuffer.data(), t->Place(t->autoNumberField), t->version, raw, isNull);
  return bytes::GetI32(raw);
}

int GiveBackAutoNumber(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t || !t->hasAutoNumber) return 0;
  uint8_t raw[Zet00::kAutoNumberSize];
  if (int e = ReadAutoNumberCounter(*t, raw)) return e;
  const int64_t number = AutoNumberOf(slot);
  if (number < 1 || int64_t(bytes::GetU32(raw)) != number + 1) return 0;
  bytes::PutU32(raw, uint32_t(number));
  if (int e = WriteAutoNumberCounter(slot, *t, raw)) return e;
  t->nextAutoNumber = uint32_t(number);
  return 0;
}

int RefuseFieldValue(const TZetTable& t, uint16_t n) {
  const ShortStr name = Common::NameOf(t.StoredName(n));
  Common::SetErrorArgument(name.view());
  Common::SetError(kErrValueType, name.view());
  return kErrValueType;
}

int GetFieldValue(int mode, int slot, uint16_t n, int& valueClass, Common::FieldValue& value) {
  TZetTable* t = ZetTable::Table(slot);
  ZET_ASSERT(t && t->ValidField(n), "Field of GetFieldValue does not exist.");
  bool isNull = false;
  if (mode != kModeFromRecord && Zet00::KeyFieldValue(slot, n, value, valueClass, isNull)) {
    Common::LastFieldNullable = Common::HasNullFlag(t->TypeByte(n));
    Common::LastValueIsNull = isNull;
    return 0;
  }
  t->recordBuffer.resize(t->recordLength);
  value = Common::FieldValue();
  valueClass = Common::GetFieldAsNumber(t->recordBuffer.data(), t->Place(n), t->version, value);
  if (valueClass == Common::kTypeMemo || valueClass == Common::kTypeBlob) g_lastBlockRead = {slot, n, value.block};
  return mode == kModeFromRecord ? 0 : -1;
}

int SetFieldValue(int slot, uint16_t n, Common::FieldValue& value, int mode) {
  TZetTable* t = ZetTable::Table(slot);
  ZET_ASSERT(t && t->ValidField(n), "Field of SetFieldValue does not exist.");
  const uint8_t type = t->FieldType(n);
  if (type == Common::kTypeRelation) return RelationEntriesFromText(slot, n, value.text);
  if (type == Common::kTypeLink && mode == kValueIsText)
    if (int e = LinkFieldFromText(slot, n, value)) return e;
  t->recordBuffer.resize(t->recordLength);
  if (!Common::PutFieldFromValue(t->recordBuffer.data(), t->Place(n), t->version, value))
    return RefuseFieldValue(*t, n);
  return 0;
}

int LinkFieldFromText(int slot, uint16_t n, Common::FieldValue& value) {
  const TZetTable* t = ZetTable::Table(slot);
  const ZetTable::TFieldBinding* binding = t ? BindingOf(*t, n) : nullptr;
  value.number = 0;
  if (value.text.empty() || !binding || binding->linkedTable == 0) return 0;
  int32_t number = 0;
  const int error = FindOrAppendLinked(binding->linkedTable, value.text, number);
  value.number = number;
  return error;
}

int RelationEntriesFromText(int slot, uint16_t n, std::string_view text) {
  const TZetTable* t = ZetTable::Table(slot);
  const ZetTable::TFieldBinding* binding = t ? BindingOf(*t, n) : nullptr;
  if (!binding || binding->linkedTable == 0 || binding->relatedTable == 0) return 0;
  const int relation = binding->linkedTable;
  TZetTable* rt = ZetTable::Table(relation);
  if (!rt) return 0;
  const int32_t own = AutoNumberOf(slot);
  ShortStr rest(text);
  Common::DeleteLeading(rest, ' ');
  std::string_view remaining = rest.view();
  while (!remaining.empty()) {
    const size_t cut = std::min(remaining.find(kRelationSeparator), remaining.size());
    ShortStr part(remaining.substr(0, std::min(cut, kMaxRelationPart)));
    remaining.remove_prefix(std::min(cut + 1, remaining.size()));
    Common::TrimBlanks(part);
    if (part.empty()) continue;
    int32_t linkedNumber = 0;
    if (int e = FindOrAppendLinked(binding->relatedTable, part, linkedNumber)) return e;
    rt->recordBuffer.assign(rt->recordLength, 0);
    PutNumber(*rt, kRelationOwnField, rt->recordBuffer.data(), own);
    PutNumber(*rt, kRelationLinkedField, rt->recordBuffer.data(), linkedNumber);
    if (rt->indexes[kRelationPairIndex] && Zet00::IndexAvailable(relation, kRelationPairIndex, false)) {
      KeyBuffer pair{};
      if (int e = Zet00::MakeKey(relation, kRelationPairIndex, rt->recordBuffer.data(), pair.data(), 0)) return e;
      if (Zet00::KeyExists(relation, kRelationPairIndex, pair.data())) continue;
    }
    if (int e = AppendRecord(relation, true, 0)) return e;
  }
  return 0;
}

bool DeleteTableFiles(std::string_view fileName, std::string_view tableCode, uint32_t tableKey, int& code,
                      std::span<const uint16_t> skip, bool recurse) {
  code = 0;
  // A cut path would name another table's files.
  if (!Common::PathFits(fileName)) {
    code = Common::RefuseLongPath(fileName);
    return false;
  }
  const Common::FileNameParts parts = Common::SplitFileName(fileName);
  const ShortStr name = Common::MakeFileName(parts.directory, parts.name, parts.extension);
  if (!Common::FileExists(name)) return false;
  EnterHeaderOnly();
  const int slot = ZetTable::OpenCount() + 1;
  code = OpenTable(slot, kAllRights, name, 0, tableKey, tableCode);
  if (code != 0) {
    LeaveHeaderOnly();
    return false;
  }
  TZetTable& t = *ZetTable::Table(slot);
  // The directory names the indexes of the slots; the automatic ones (with
  // the ".INR" and ".ID" files of an ID table) are named as the table does.
  Zet00::AssignIndexFileNames(t);
  for (int s = 0; s < ZetTable::kIndexSlots; ++s)
    if (t.indexes[size_t(s)]) Common::EraseFile(Zet00::IndexPath(t, s));
  Common::EraseFile(Zet00::CompanionFileName(t));
  const ShortStr stem = Common::AppendStrCopy(t.directory, Common::SplitFileName(t.fileName).name);
  if (t.hasMemoFile) Common::EraseFile(Common::AppendStrCopy(stem, ".MMO"));
  if (t.hasBlobFile) Common::EraseFile(Common::AppendStrCopy(stem, WinBlobs::kBlobExtension));

  bool all = true;
  for (uint16_t n = 1; recurse && n <= t.fieldCount; ++n) {
    if (t.FieldType(n) != Common::kTypeRelation || std::find(skip.begin(), skip.end(), n) != skip.end())
      continue;
    const ShortStr relation = Common::AppendStrCopy(t.directory, ZetTable::RelationFileName(t, t.StoredName(n)));
    int relationCode = 0;
    if (!DeleteTableFiles(relation, {}, 0, relationCode, {}, false)) all = false;
  }
  CloseTable(slot);
  if (ZetTable::OpenCount() == slot) ZetTable::SetOpenCount(slot - 1);
  Common::EraseFile(name);
  LeaveHeaderOnly();
  return all;
}

bool UsesRelationTable(int slot, std::string_view relationName) {
  const TZetTable* t = ZetTable::Table(slot);
  if (!t) return false;
  const Common::FileNameParts wanted = Common::SplitFileName(relationName);
  ShortStr name = Common::AppendStrCopy(wanted.name, wanted.extension);
  UPPERCAS::UpperStr(name);
  for (uint16_t n = 1; n <= t->fieldCount; ++n)
    if (t->FieldType(n) == Common::kTypeRelation && ZetTable::RelationFileName(*t, t->StoredName(n)) == name)
      return true;
  return false;
}

bool SameBytes(const void* a, const void* b, size_t count) { return std::memcmp(a, b, count) == 0; }

}  // namespace Zet01

namespace Zet01::Edit {

void UnitInit() {
  g_duplicateIndex = 0;
  g_afterDeleteEnd = 0;
  g_notifySwitch = true;
  g_lastBlockRead = {};
  FormulaHook = nullptr;
}

void UnitDone() { UnitInit(); }

}  // namespace Zet01::Edit
