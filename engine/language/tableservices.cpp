// Table and mark services of the system functions (see tableservices.h).
#include "engine/language/tableservices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/base/bitarray.h"
#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/base/uppercas.h"
#include "engine/language/interp.h"
#include "engine/language/variables.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/fulltext/fulltext_tables.h"
#include "engine/storage/linkfile.h"
#include "engine/storage/winblobs.h"
#include "engine/storage/winmemos.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet00_keytext.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zet01_relations.h"
#include "engine/storage/zet06_create.h"
#include "engine/storage/zettable.h"
#include "platform/files.h"

namespace Zet02 {
namespace {

using ZetTable::TZetTable;
using Key = std::array<uint8_t, ZetTable::kMaxKeySize>;

// The default progress routine: it ignores both arguments and answers 0. SetEngineProgress falls
// back to it for a null routine, so g_progress is never null when RebuildTableIndex hands it on.
int32_t NoProgress(int32_t, int32_t) { return 0; }
Zet00::TProgressProc g_progress = NoProgress;

// Relation tables: field 1 names the owning side, field 2 the linked side,
// an optional third field holds the flag word of the entry.
constexpr uint16_t kRelationFirstField = 1;
// Record layout of a relation table. LinkedRecords picks field 1 or 2 as the source's side by
// asking which table the field links to.
constexpr uint16_t kRelationSecondField = 2;
// FieldInteger answers 0 for a field that is not stored. So without a flag field, a non-zero mask
// selects no entry.
constexpr uint16_t kRelationFlagField = 3;

// The elements of a REAL array variable; empty for any other variable.
struct TRealArray {
  // Points into the variable's byte vector, and stays good only while that vector is not resized.
  double* data = nullptr;
  // Whole doubles only: a 20-byte vector gives count 2, and the last 4 bytes are never touched.
  size_t count = 0;
  // Tells a REAL array with no elements (valid, count 0) from a variable of another kind.
  bool valid = false;
};

// Checks run in this order: a bad variable, a non-REAL type or a missing byte vector each answer
// the empty, invalid array.
TRealArray RealArray(uint16_t variable) {
  TRealArray a;
  const ZetVars::TVarInfo info = ZetVars::GetVarInfo(variable);
  std::vector<uint8_t>* data = ZetVars::GetArrayData(variable);
  if (!info.valid || info.type != ZetVars::kTypeReal || !data) return a;
  a.valid = true;
  a.count = data->size() / sizeof(double);
  // The byte buffer's alignment is not relied on: ElementAt and SetElement copy through memcpy
  // instead of dereferencing.
  a.data = reinterpret_cast<double*>(data->data());
  return a;
}

// valid reports whether the variable is a TBITS array with data. On false, bits stays empty and
// must not be used.
Bitarray::TBitArray BitArrayOf(uint16_t variable, bool& valid) {
  Bitarray::TBitArray bits;
  const ZetVars::TVarInfo info = ZetVars::GetVarInfo(variable);
  std::vector<uint8_t>* data = ZetVars::GetArrayData(variable);
  valid = info.valid && info.type == ZetVars::kTypeBits && data;
  if (valid) {
    bits.buffer = data->data();
    // The bit count is eight times this byte count, taken straight from the vector.
    bits.byteCount = int32_t(data->size());
  }
  return bits;
}

double ElementAt(const TRealArray& a, size_t k) {
  double v = 0;
  std::memcpy(&v, a.data + k, sizeof v);
  return v;
}

void SetElement(const TRealArray& a, size_t k, double v) { std::memcpy(a.data + k, &v, sizeof v); }

// The whole number of an element (rounded half to even, as every number
// argument).
int64_t Rounded(double v) { return ValueToInteger(v); }

// The record numbers of an array up to its first 0 element.
template <typename F>
void ForEachArrayRecord(const TRealArray& a, F f) {
  // The loop stops only at an element that is exactly 0 before rounding. An element 0.4 is passed
  // on as 0, and marked-out elements as -1, so each caller filters r <= 0 itself.
  for (size_t k = 0; k < a.count; ++k) {
    const double v = ElementAt(a, k);
    if (v == 0) break;
    f(k, Rounded(v));
  }
}

// Replaces a table's marks by numbers in one pass.
void ReplaceMarks(TZetTable& t, const std::vector<uint32_t>& numbers) {
  // The list ends up holding exactly these numbers, in the order given.
  MarkLists::TMarkList& list = ZetTable::MarkList(t);
  MarkLists::MarkListClear(list);
  for (uint32_t n : numbers) MarkLists::MarkListAdd(list, n);
}

// The variable kinds a mark transfer accepts.
enum class TKind { Real, Bits, Marks, Other };

// MARKS is tested before array data because a marks variable needs no byte vector. REAL and TBITS
// count only when they have one.
TKind KindOf(uint16_t variable) {
  const ZetVars::TVarInfo info = ZetVars::GetVarInfo(variable);
  if (!info.valid) return TKind::Other;
  if (info.type == ZetVars::kTypeMarks) return TKind::Marks;
  if (!ZetVars::GetArrayData(variable)) return TKind::Other;
  if (info.type == ZetVars::kTypeReal) return TKind::Real;
  if (info.type == ZetVars::kTypeBits) return TKind::Bits;
  return TKind::Other;
}

// True when any bit of right is set in the table's open-mode word.
bool HasRight(const TZetTable& t, uint16_t right) { return (t.openModeWord & right) != 0; }

// Answers 0 for an invalid or unstored field. Otherwise the value is read as a number and rounded
// as every number argument.
int32_t FieldInteger(const TZetTable& t, uint16_t field, const uint8_t* record) {
  if (!t.ValidField(field) || !t.IsStored(field)) return 0;
  Common::FieldValue value;
  Common::GetFieldAsNumber(record, t.Place(field), t.version, value);
  return ValueToInteger(value.number);
}

}  // namespace

Zet00::TProgressProc EngineProgress() { return g_progress; }
void SetEngineProgress(Zet00::TProgressProc progress) { g_progress = progress ? progress : NoProgress; }

// Besides the range, the slot must hold a table, so a closed slot inside the count is refused too.
bool TableNumberInRange(int table) { return table >= 1 && table <= ZetTable::OpenCount() && ZetTable::Table(table); }

// --- Table services ----------------------------------------------------------

int32_t AutoNumberCounter(bool apply, int table, int32_t newValue) {
  // A closed or bad table answers 0 like a table without ID index; the apply switch is tested
  // first.
  if (!apply || !TableNumberInRange(table)) return 0;
  TZetTable& t = *ZetTable::Table(table);
  if (!t.hasAutoNumber) return 0;
  if (newValue != 0) {
    // The file is written before the in-memory counter, which changes only after the write
    // succeeds. A failed write answers 0.
    if (FullText::WriteNextAutoNumber(table, uint32_t(newValue)) != 0) return 0;
    t.nextAutoNumber = uint32_t(newValue);
  }
  // The answer is read back from the file, so it is the stored value, newValue when one was
  // written.
  return int32_t(FullText::ReadNextAutoNumber(table));
}

// The table number is not checked here; the caller must pass an open table.
int WriteBackRecord(int table) {
  TZetTable& t = *ZetTable::Table(table);
  if (!HasRight(t, ZetTable::kRightWrite)) return kErrNoAccess;
  std::vector<uint8_t> old(t.recordLength);
  // The on-disk version of the current record serves as the old record, so UpdateRecord can see
  // which keys the buffer changed.
  if (int e = Zet01::ReadRecordInto(table, t.currentRecord, old.data(), nullptr, 0, ZetTable::kOrderRecords)) return e;
  bool keysChanged = false;
  return Zet01::UpdateRecord(table, old.data(), keysChanged, 0, true, true);
}

int EmptyTable(int table) {
  if (!TableNumberInRange(table)) return kErrTableNumber;
  if (int e = FullText::EmptyTable(table)) return e;
  // Memo and blob files belong to the file owner, which differs from table when table is an alias.
  TZetTable& owner = *ZetTable::FileOwner(table);
  // Memo and blob files start again as new: header only, every block free.
  for (memofiles::TBlockFile* f : {static_cast<memofiles::TBlockFile*>(&owner.memoFile),
                                   static_cast<memofiles::TBlockFile*>(&owner.blobFile)}) {
    if (!f->open) continue;
    // Block 0 holds the header. With nextFree 1 and highest 0, truncating at one block size keeps
    // the header alone.
    f->nextFree = 1;
    f->highest = 0;
    if (memofiles::WriteHeader(*f) != 0 || LOWFILES::TruncateAt(f->file, f->blockSize) != 0) return 3;
  }
  // Pending frees name blocks of chains that no longer exist after the truncation.
  owner.pendingChainFrees.clear();
  ZetTable::ClearMarks(table);
  // Cursors are reset before the change notice, so listeners see the table with no positions left.
  EngineHooks::ResetCursorsOfTable(table);
  EngineHooks::NotifyTableChanged(table, 0);
  return 0;
}

int CreateTableCopy(int table, std::string_view fileName, uint32_t counter, uint16_t version) {
  if (!TableNumberInRange(table)) return kErrTableNumber;
  const TZetTable& source = *ZetTable::Table(table);
  // Only a table open on its file describes a table that can be copied; a
  // table object built in memory has no file to take the structure from.
  if (!ZetTable::FileOwner(table)->tableFile) return kErrNotOpenOnFile;
  // Only 1 and 2 are accepted as targets. For example, version 5 copies in the source's own
  // version.
  const uint16_t target = version == 1 || version == 2 ? version : source.version;
  std::unique_ptr<TZetTable> copy = TZetTable::CreateCopy(source, target);
  // Only the automatic indexes: the user slots are cleared.
  for (auto& d : copy->indexes) d.reset();
  // With every slot cleared, the highest slot is reset so later index walks stop at once.
  copy->highestIndexSlot = 0;
  copy->nextAutoNumber = counter;
  // The queue is cleared first so nothing pending from an earlier creation is made along with this
  // copy.
  Zet06::ClearCreateQueue();
  // A copy that cannot be made whole (a relation table of its name exists,
  // as beside the table copied) leaves no file behind.
  return Zet06::CreateWholeTable(*copy, fileName, Common::ScrambleString(""), 0, 0);
}

void SetKeyFilter(int table, std::string_view low, std::string_view high) {
  const ZetTable::TZetTable* t = ZetTable::Table(table);
  // An empty slot is ignored without an error, and its limits are left as they were.
  if (!t) return;
  // The limits are cleared in every order mode. Only index order with a non-empty low sets new
  // ones.
  ZetTable::ClearRangeLimits(table);
  if (t->orderMode != ZetTable::kOrderIndex || low.empty()) return;
  Zet00::SetRangeStart(table, low);
  // Without high, the end is low followed by the byte 0xFE. For example, "AB" limits the walk to
  // "AB" up to "AB\xFE".
  Zet00::SetRangeEnd(table, high.empty() ? std::string(low) + '\xFE' : std::string(high));
}

int ReblockTableBlobs(int table, int32_t blockSize) {
  if (!TableNumberInRange(table)) return kErrTableNumber;
  TZetTable& t = *ZetTable::FileOwner(table);
  // Records are read through the owner's own table number: the table itself, or the table it is an
  // alias of.
  const int slot = ZetTable::Table(table) == &t ? table : ZetTable::Table(table)->aliasOf;
  // A table without an open blob file has nothing to re-block and answers 0 without touching
  // anything.
  if (!t.hasBlobFile || !t.blobFile.open) return 0;
  std::vector<uint16_t> blobFields;
  for (uint16_t n = 1; n <= t.fieldCount; ++n)
    if (t.IsStored(n) && t.FieldType(n) == Common::kTypeBlob) blobFields.push_back(n);
  // A negative record count is treated as 0, so both record passes are skipped.
  const uint32_t count = uint32_t(std::max(t.recordCount, 0));
  std::vector<uint8_t> record(t.recordLength);
  std::vector<uint32_t> firsts;
  // First pass: the first block of every non-empty blob field. Field value 0 means no blob and is
  // not collected.
  for (uint32_t r = 1; r <= count; ++r) {
    if (int e = Zet01::ReadRecordInto(slot, r, record.data(), nullptr, 0, ZetTable::kOrderRecords)) return e;
    for (uint16_t n : blobFields)
      if (const uint32_t b = bytes::GetU32(record.data() + t.FieldOffset(n))) firsts.push_back(b);
  }
  // The new file is written beside the file it replaces: the end of the
  // blob file's chain of symbolic links, which stay links. A
  // write-protected one is refused before anything is written.
  const ShortStr path = Common::AppendStrCopy(
      Common::AppendStrCopy(t.directory, Common::SplitFileName(t.fileName).name), ".BLB");
  std::string place;
  // The path is resolved to the real file behind it. A failure records the no-write-right error
  // for the path and answers it.
  if (platform::PlaceOfFile(path.view(), place) != platform::kDosOk) {
    Common::SetFileError(Zet01::kErrNoWriteRight, path.view());
    return Zet01::kErrNoWriteRight;
  }
  const ShortStr placeDirectory = Common::SplitFileName(place).directory;
  std::map<uint32_t, uint32_t> moved;
  // moved maps each old first block to its first block in the new file.
  if (int e = WinBlobs::ReblockBlobFile(t.blobFile, placeDirectory.view(), blockSize, firsts, moved)) return e;
  // The new file takes the old one's place, then the records follow it.
  const ShortStr fresh = Common::MakeFileName(placeDirectory.view(), WinBlobs::kReblockName, ".BLB");
  // The old file is closed before the new one is put in its place. After a failed move, answer 3,
  // the blob file stays closed.
  WinBlobs::CloseBlobFile(t.blobFile);
  if (platform::PutInPlace(fresh.view(), place) != 0) return 3;
  if (int e = WinBlobs::OpenBlobFile(t.blobFile, path, t.fileOpenMode, t.tableKey)) return e;
  // The second pass reads every record into the record buffer, so the buffer and the current
  // record are saved for the end.
  const std::vector<uint8_t> saved = t.recordBuffer;
  const uint32_t current = t.currentRecord;
  for (uint32_t r = 1; r <= count && !blobFields.empty(); ++r) {
    t.recordBuffer.resize(t.recordLength);
    if (int e = Zet01::ReadRecordInto(slot, r, t.recordBuffer.data(), nullptr, 0, ZetTable::kOrderRecords)) return e;
    bool changed = false;
    for (uint16_t n : blobFields) {
      uint8_t* place = t.recordBuffer.data() + t.FieldOffset(n);
      auto it = moved.find(bytes::GetU32(place));
      // Fields whose blob did not move, or kept its block number, leave the record unchanged.
      if (it == moved.end() || it->second == it->first) continue;
      bytes::PutU32(place, it->second);
      changed = true;
    }
    if (changed)
      if (int e = Zet01::WriteRecord(slot, r)) return e;
  }
  t.recordBuffer = saved;
  t.currentRecord = current;
  // After the buffer is restored, the current record is read again, so the buffer matches the
  // file.
  Zet01::RereadCurrentRecord(slot);
  return 0;
}

int RebuildTableIndex(int table, int index, uint16_t /*weightField*/) {
  // The index number is checked before the table, so index 3 answers 58 even for a bad table.
  if (index != 1 && index != 2) return kErrIndexNumber;
  if (!TableNumberInRange(table)) return kErrTableNumber;
  const TZetTable& t = *ZetTable::Table(table);
  // The slot must lie within the table's used slots and hold a descriptor.
  if (index > t.highestIndexSlot || !t.indexes[size_t(index)]) return kErrIndexNumber;
  return Zet00::RebuildIndex(table, index, g_progress);
}

// The table number is not checked here. A function other than 7, 8 or 9 is never allowed, and
// answers 0 with error 0.
int32_t RecordByNumber(int function, int table, uint32_t recno, int32_t flag, int& error) {
  error = 0;
  TZetTable& t = *ZetTable::Table(table);
  // Compared as 64-bit so large record numbers cannot wrap. With 10 records, recno 11 is beyond: 8
  // then appends and 9 is refused.
  const bool beyond = int64_t(recno) > int64_t(t.recordCount);
  bool allowed = function == 7;
  if (function == 8) allowed = HasRight(t, beyond ? ZetTable::kRightAppend : ZetTable::kRightWrite);
  if (function == 9) allowed = HasRight(t, ZetTable::kRightDelete) && !beyond;
  if (!allowed) return 0;
  // Record 0 is an error only for writing and deleting; reading is passed on.
  if (recno == 0 && function != 7) {
    error = kErrRecordZero;
    return 0;
  }
  if (function == 7) {
    if (beyond) {
      error = ZetTable::kErrRecordNotFound;
      return 0;
    }
    t.currentRecord = recno;
    error = Zet01::RereadCurrentRecord(table);
  } else if (function == 9) {
    t.currentRecord = recno;
    error = Zet01::DeleteRecord(table, true, true, 0);
  } else if (beyond) {
    // A new record without an automatic number gets one before it is appended. A failure there
    // skips the append.
    if (t.hasAutoNumber && Zet01::AutoNumberOf(table) == 0) error = Zet01::AssignAutoNumber(table);
    if (error == 0) error = Zet01::AppendRecord(table, true, 0);
  } else {
    std::vector<uint8_t> old(t.recordLength);
    // The stored record is the old one for UpdateRecord's key comparison. flag is passed on as its
    // last argument.
    error = Zet01::ReadRecordInto(table, recno, old.data(), nullptr, 0, ZetTable::kOrderRecords);
    t.currentRecord = recno;
    bool keysChanged = false;
    if (error == 0) error = Zet01::UpdateRecord(table, old.data(), keysChanged, 0, true, flag != 0);
  }
  // On success the answer is the current record after the operation; on any error, 0.
  return error == 0 ? int32_t(t.currentRecord) : 0;
}

uint32_t FindByKey(int table, std::string_view key, std::string_view indexName, bool exact, int& error) {
  error = 0;
  TZetTable& t = *ZetTable::Table(table);
  int slot = -1;
  if (!indexName.empty()) {
    // An index matches by the name part of its file name or by the whole file name, compared in
    // collation order.
    for (int s = Zet00::FirstIndexSlot(t); s <= t.highestIndexSlot; ++s) {
      const auto& d = t.indexes[size_t(s)];
      if (!d) continue;
      const Common::FileNameParts parts = Common::SplitFileName(d->fileName.view());
      if (UPPERCAS::CollateCompare(parts.name.view(), indexName) == 0 ||
          UPPERCAS::CollateCompare(d->fileName.view(), indexName) == 0) {
        slot = s;
        break;
      }
    }
  } else if (t.orderMode == ZetTable::kOrderIndex) {
    // Without a name, only a table in index order has an index to search. In any other order, slot
    // stays -1 and the answer is 87.
    slot = t.currentIndex;
  }
  if (slot < 0 || !Zet00::IndexAvailable(table, slot, false)) {
    error = kErrNoIndex;
    return 0;
  }
  // The table is switched to this index before the key is converted, and stays switched when a
  // later step fails.
  t.orderMode = ZetTable::kOrderIndex;
  t.currentIndex = uint8_t(slot);
  Key search{};
  if ((error = Zet00::KeyFromText(table, slot, key, search.data(), 0)) != 0) return 0;
  // An empty table answers 0 with error 0.
  if (t.recordCount <= 0) return 0;
  // IndexSeek searches from currentKey, so the converted key is put there first.
  std::memcpy(t.currentKey.data(), search.data(), search.size());
  if (Zet00::IndexSeek(table, slot) != Zet00::kStatusFound) return 0;
  const uint32_t recno = Zet00::KeyRecordNumber(t.currentKey.data());
  t.currentRecord = recno;
  error = Zet01::ReadRecord(table, recno);
  if (error != 0) return 0;
  if (exact) {
    const BTREES::PTree tree = Zet00::IndexTree(table, slot);
    const size_t length = tree ? tree->header.keyLength : 0;
    // The seek finds the nearest key. For an exact search, the key bytes after the record-number
    // part must equal the converted text.
    if (length <= ZetTable::kKeyRecordNumber ||
        std::memcmp(search.data() + ZetTable::kKeyRecordNumber, t.currentKey.data() + ZetTable::kKeyRecordNumber,
                    length - ZetTable::kKeyRecordNumber) != 0)
      return 0;
  }
  return recno;
}

// --- Marks and variables ------------------------------------------------------

int MarksToVariable(bool apply, int table, uint16_t variable) {
  // The variable's kind is checked before the apply switch and before the table number.
  const TKind kind = KindOf(variable);
  if (kind == TKind::Other) return kErrVariableKind;
  if (!apply) return 0;
  if (!TableNumberInRange(table)) return kErrTableNumber;
  TZetTable& t = *ZetTable::Table(table);
  const MarkLists::TMarkOrder marks = ZetTable::MarkList(t).Items();
  if (kind == TKind::Real) {
    const TRealArray a = RealArray(variable);
    // At most count elements are written. Three marks into five elements set elements 0 to 2, and
    // 3 and 4 keep their old values.
    const size_t n = std::min(a.count, marks.size());
    for (size_t k = 0; k < n; ++k) SetElement(a, k, double(marks[k]));
  } else if (kind == TKind::Bits) {
    bool valid = false;
    Bitarray::TBitArray bits = BitArrayOf(variable, valid);
    // Bits of the marks are set without clearing the others, so the array gains the marks.
    for (uint32_t r : marks) Bitarray::SetBit(bits, int32_t(r));
  } else {
    MarkLists::MarkListCopy(ZetTable::MarkList(t), *ZetVars::GetMarkVariable(variable));
  }
  return 0;
}

int VariableToMarks(bool apply, int table, uint16_t variable) {
  const TKind kind = KindOf(variable);
  if (kind == TKind::Other) return kErrVariableKind;
  if (!apply) return 0;
  if (!TableNumberInRange(table)) return kErrTableNumber;
  TZetTable& t = *ZetTable::Table(table);
  MarkLists::TMarkList& list = ZetTable::MarkList(t);
  if (kind == TKind::Real) {
    // A list that already had marks is extended with MarkListAddNew; an empty one with plain adds.
    const bool hadMarks = !list.Empty();
    ForEachArrayRecord(RealArray(variable), [&](size_t, int64_t r) {
      if (r <= 0 || r > UINT32_MAX) return;
      if (hadMarks)
        MarkLists::MarkListAddNew(list, uint32_t(r));
      else
        MarkLists::MarkListAdd(list, uint32_t(r));
    });
  } else if (kind == TKind::Bits) {
    bool valid = false;
    const Bitarray::TBitArray bits = BitArrayOf(variable, valid);
    MarkLists::MarkListClear(list);
    // No bit beyond the record count or the array is read. With 100 records and 4 bytes, records 1
    // to 31 are tested; bit 0 never is.
    const int64_t last = std::min<int64_t>(std::max(t.recordCount, 0), int64_t(bits.byteCount) * 8 - 1);
    for (int64_t r = 1; r <= last; ++r)
      if (Bitarray::TestBit(bits, int32_t(r))) MarkLists::MarkListAdd(list, uint32_t(r));
  } else {
    MarkLists::MarkListCopy(*ZetVars::GetMarkVariable(variable), list);
  }
  return 0;
}

namespace {

// The record numbers a REAL array holds before its first 0.
std::unordered_set<uint32_t> ArrayRecordSet(const TRealArray& a) {
  std::unordered_set<uint32_t> set;
  ForEachArrayRecord(a, [&](size_t, int64_t r) {
    if (r > 0 && r <= UINT32_MAX) set.insert(uint32_t(r));
  });
  return set;
}

int FilterMarks(bool apply, int table, uint16_t variable, bool keepListed) {
  const TRealArray a = RealArray(variable);
  if (!a.valid) return kErrVariableKind;
  if (!apply) return 0;
  if (!TableNumberInRange(table)) return kErrTableNumber;
  TZetTable& t = *ZetTable::Table(table);
  const std::unordered_set<uint32_t> listed = ArrayRecordSet(a);
  std::vector<uint32_t> kept;
  for (uint32_t r : ZetTable::MarkList(t).Items())
    if (listed.contains(r) == keepListed) kept.push_back(r);
  ReplaceMarks(t, kept);
  return 0;
}

}  // namespace

int KeepMarksInArray(bool apply, int table, uint16_t variable) { return FilterMarks(apply, table, variable, true); }
int RemoveMarksInArray(bool apply, int table, uint16_t variable) { return FilterMarks(apply, table, variable, false); }

int InvertMarksWithArray(bool apply, int table, uint16_t variable) {
  const TRealArray a = RealArray(variable);
  if (!a.valid) return kErrVariableKind;
  if (!apply) return 0;
  if (!TableNumberInRange(table)) return kErrTableNumber;
  // Marked elements become -1, which VariableToMarks skips. Array [3,5,7,0] with marks {5,9}
  // becomes [3,-1,7,0], and then the marks are {3,7}.
  ForEachArrayRecord(a, [&](size_t k, int64_t r) {
    if (r > 0 && r <= UINT32_MAX && ZetTable::IsMarked(table, uint32_t(r))) SetElement(a, k, -1);
  });
  // Marks are cleared first, so VariableToMarks starts from an empty list.
  ZetTable::ClearMarks(table);
  return VariableToMarks(apply, table, variable);
}

int32_t RecordToVariable(bool apply, int table, uint16_t variable, bool toVariable, int& error) {
  error = 0;
  const TRealArray a = RealArray(variable);
  if (!a.valid) {
    error = kErrVariableKind;
    return 0;
  }
  if (!apply) return 0;
  if (!TableNumberInRange(table)) {
    error = kErrTableNumber;
    return 0;
  }
  TZetTable& t = *ZetTable::Table(table);
  // The buffer is sized to the record length before bytes are copied in either direction.
  t.recordBuffer.resize(t.recordLength);
  std::vector<uint8_t>& data = *ZetVars::GetArrayData(variable);
  // Only the shorter length is copied. An 8-element array is 64 bytes; against a 100-byte record,
  // 64 bytes move and the answer is -36.
  const size_t n = std::min<size_t>(data.size(), t.recordLength);
  if (toVariable) {
    std::memcpy(data.data(), t.recordBuffer.data(), n);
  } else {
    // A link the bytes change to no record of the open linked table is
    // refused as SetField refuses it (run error 44 naming the field and the
    // missing record); the buffer keeps what it held.
    std::vector<uint8_t> incoming = t.recordBuffer;
    // The incoming bytes are built in a copy, so a refused link leaves the record buffer as it
    // was.
    std::memcpy(incoming.data(), data.data(), n);
    if (const uint16_t field = LINKFILE::ChangedLinkToNoRecord(table, incoming.data(), t.recordBuffer.data())) {
      const int refused = LINKFILE::RefuseRecordLinkToNoRecord(table, field, incoming.data());
      FailRun(refused, Common::NameOf(t.StoredName(field)).view());
      return 0;
    }
    t.recordBuffer = std::move(incoming);
  }
  // 0 when the array covers the whole record, otherwise the negative shortfall.
  return int32_t(n) - int32_t(t.recordLength);
}

int32_t BitArrayOperation(bool apply, int function, uint16_t a, uint16_t b, int32_t n) {
  bool validA = false;
  bool validB = false;
  Bitarray::TBitArray bitsA = BitArrayOf(a, validA);
  // Only AND, AND NOT and OR read b; for every other function b is neither checked nor read.
  const bool twoArrays = function == 68 || function == 70 || function == 71;
  Bitarray::TBitArray bitsB = twoArrays ? BitArrayOf(b, validB) : Bitarray::TBitArray{};
  // -52 comes before the apply switch; without apply, a good call answers 0.
  if (!validA || (twoArrays && !validB)) return kNotBitArray;
  if (!apply) return 0;
  switch (function) {
    case 68: Bitarray::AndBits(bitsA, bitsB); break;
    case 70: Bitarray::AndNotBits(bitsA, bitsB); break;
    case 71: Bitarray::OrBits(bitsA, bitsB); break;
    case 76: Bitarray::SetBit(bitsA, n); break;
    case 77: Bitarray::ClearBit(bitsA, n); break;
    // 78 and any other number change nothing; the answer is still a's set bits.
    default: break;
  }
  return Bitarray::CountBits(bitsA);
}

bool NumberInArray(double x, uint16_t variable) {
  const TRealArray a = RealArray(variable);
  const int64_t wanted = Rounded(x);
  for (size_t k = 0; k < a.count; ++k) {
    const int64_t v = Rounded(ElementAt(a, k));
    // Equality is tested before the stop. x = 0.3 rounds to 0 and is found at the first element
    // that rounds to 0, so 0.4 stops this search but not ForEachArrayRecord.
    if (v == wanted) return true;
    if (v == 0) return false;
  }
  return false;
}

int SortTextArray(bool apply, uint16_t variable, int32_t n) {
  std::vector<std::string>* strings = ZetVars::GetArrayStrings(variable);
  if (!strings) return kErrVariableKind;
  // A negative n sorts nothing and answers 0.
  if (!apply || n < 0) return 0;
  // Elements 0 to n, clamped to the array: n = 3 on ten strings sorts the first four.
  const size_t count = std::min<size_t>(size_t(n) + 1, strings->size());
  // A stable sort keeps texts that collate as equal in their old order.
  std::stable_sort(strings->begin(), strings->begin() + ptrdiff_t(count),
                   [](const std::string& x, const std::string& y) { return UPPERCAS::CollateCompare(x, y) < 0; });
  return 0;
}

// --- Relation marking -----------------------------------------------------

namespace {

// The records of the linked table that the relation entries of the source's
// current record name, in index order; false without a usable index.
bool LinkedRecords(int source, int relation, uint16_t mask, std::vector<uint32_t>& records, int& linkedTable) {
  TZetTable& s = *ZetTable::Table(source);
  TZetTable& r = *ZetTable::Table(relation);
  // The side of the source table decides which field selects the entries.
  const bool sourceFirst = Zet01::LinkedTableOfField(relation, kRelationFirstField) == source;
  const uint16_t ownField = sourceFirst ? kRelationFirstField : kRelationSecondField;
  const uint16_t otherField = sourceFirst ? kRelationSecondField : kRelationFirstField;
  linkedTable = Zet01::LinkedTableOfField(relation, otherField);
  // The relation index must be keyed on the source's own field; slot 0 or less means there is
  // none.
  const int slot = Zet01::IndexOfFieldKey(relation, ownField);
  if (slot <= 0 || linkedTable <= 0 || !ZetTable::Table(linkedTable) || !Zet00::IndexAvailable(relation, slot, false))
    return false;
  const ZetTable::TIndexDescriptor& d = *r.indexes[size_t(slot)];
  // Only the first key part is compared, so entries with other values in later parts still match.
  const size_t partLength = bytes::GetU16(d.header.data() + ZetTable::kKeyPartLength);
  BTREES::PTree tree = Zet00::IndexTree(relation, slot);
  if (!tree) return false;
  // The key of an entry that names the source's current record.
  const int32_t own = s.autoNumberField ? FieldInteger(s, s.autoNumberField, s.recordBuffer.data()) : 0;
  std::vector<uint8_t> probeRecord(r.recordLength, 0);
  bytes::PutI32(probeRecord.data() + r.FieldOffset(ownField), own);
  Key wanted{};
  // The wanted key is built from a relation record that is zero except for the source's own field.
  if (Zet00::MakeKey(relation, slot, probeRecord.data(), wanted.data(), 0) != 0) return false;
  Key probe = wanted;
  // Bytes from the record-number offset on are compared, limited to the first part's length and
  // the key's length after that offset.
  const size_t compare = std::min<size_t>(partLength, tree->header.keyLength - ZetTable::kKeyRecordNumber);
  std::vector<uint8_t> entry(r.recordLength);
  // The walk starts at the nearest key and goes on with Next while the compared bytes equal the
  // wanted key's.
  int result = BTREES::FindNearest(tree, probe.data());
  while (result == BTREES::kResultOk &&
         std::memcmp(probe.data() + ZetTable::kKeyRecordNumber, wanted.data() + ZetTable::kKeyRecordNumber,
                     compare) == 0) {
    // A user break ends the walk early; the records collected so far are still used, and the
    // answer is true.
    if (Common::BreakRequested) break;
    const uint32_t entryRecord = Zet00::KeyRecordNumber(probe.data());
    // An entry that cannot be read is skipped and does not end the walk.
    if (Zet01::ReadRecordInto(relation, entryRecord, entry.data(), nullptr, 0, ZetTable::kOrderRecords) == 0) {
      const bool selected = mask == 0 || (FieldInteger(r, kRelationFlagField, entry.data()) & mask) != 0;
      const int32_t linkedNumber = FieldInteger(r, otherField, entry.data());
      // The linked side holds an automatic number. Entries that are not selected, or whose number
      // names no record, are dropped.
      const uint32_t linked = selected ? Zet00::RecordOfAutoNumber(linkedTable, linkedNumber) : 0;
      if (linked != 0) records.push_back(linked);
    }
    result = BTREES::Next(tree, probe.data());
  }
  return true;
}

}  // namespace

int32_t MarkRel(int source, int relation, int mode, uint16_t mask) {
  std::vector<uint32_t> records;
  int linked = 0;
  // Without a usable index nothing is changed, and the answer is minus 34.
  if (!LinkedRecords(source, relation, mask, records, linked)) return -int32_t(kErrNoRelationIndex);
  TZetTable& t = *ZetTable::Table(linked);
  MarkLists::TMarkList& list = ZetTable::MarkList(t);
  int32_t added = 0;
  if (mode == 0) {
    // The same record may be named by several entries; only marks that MarkListAddNew really adds
    // are counted.
    for (uint32_t r : records) added += MarkLists::MarkListAddNew(list, r) ? 1 : 0;
  } else if (mode == 1) {
    // Every old mark is kept in a buffer that grows with the list.
    const std::unordered_set<uint32_t> old(list.Items().begin(), list.Items().end());
    MarkLists::MarkListClear(list);
    // Marks not linked are dropped. The count is of the old marks re-added, in the order of the
    // relation walk.
    for (uint32_t r : records)
      if (old.contains(r)) added += MarkLists::MarkListAddNew(list, r) ? 1 : 0;
  } else if (mode == 2) {
    const std::unordered_set<uint32_t> linkedSet(records.begin(), records.end());
    std::vector<uint32_t> kept;
    for (uint32_t r : list.Items())
      if (!linkedSet.contains(r)) kept.push_back(r);
    // Unmarking adds nothing, so mode 2 answers 0; any other mode changes nothing and answers 0.
    ReplaceMarks(t, kept);
  }
  return added;
}

int32_t MarkLinkedRecords(int source, int relation, uint16_t mask, uint8_t* bits, int32_t byteCount) {
  std::vector<uint32_t> records;
  int linked = 0;
  if (!LinkedRecords(source, relation, mask, records, linked)) return -int32_t(kErrNoRelationIndex);
  // The caller's buffer is used in place, with byteCount bytes.
  Bitarray::TBitArray array{byteCount, bits};
  int32_t added = 0;
  for (uint32_t r : records)
    if (!Bitarray::TestBit(array, int32_t(r))) {
      Bitarray::SetBit(array, int32_t(r));
      ++added;
    }
  return added;
}

// Only the progress routine is reset; the marks and tables are not touched.
void TableServicesInit() { g_progress = NoProgress; }

}  // namespace Zet02
