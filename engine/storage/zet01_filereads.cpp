/*
 * Reads a table's file straight from the disk, without the record cache and without changing the
 * table object. An alias is resolved to the table that owns the file, and every read goes through
 * that owner's open handle. The guard-file checks hand callbacks to RecordGuard::MoveToFinish
 * through a TTableSide and collect what it reports in local variables. GuardPathOf,
 * GuardFileExists and CountLeftNow keep per-thread state, so a repeated question can be answered
 * without touching the disk while a change stamp shows nothing has changed.
 */
#include "engine/storage/zet01_filereads.h"

#include <algorithm>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/storage/recordguard.h"
#include "engine/storage/zet00.h"
#include "platform/files.h"

namespace Zet01 {
namespace {

using ZetTable::TZetTable;

// Engine switch, true at start; while it is false, ReadStoredRun reads nothing.
bool g_readingEnabled = true;

}  // namespace

TZetTable& FileOwnerOf(TZetTable& t) {
  // A table with its own file, or one that is not an alias, owns itself; otherwise the owner is
  // the aliased table, and t itself is used when that lookup gives nullptr.
  TZetTable* owner = t.tableFile || t.aliasOf == 0 ? &t : ZetTable::Table(t.aliasOf);
  return owner ? *owner : t;
}

LOWFILES::TLowFile* RecordFile(const TZetTable& t) {
  if (t.tableFile) return t.tableFile.get();
  const TZetTable* owner = t.aliasOf != 0 ? ZetTable::Table(t.aliasOf) : nullptr;
  return owner ? owner->tableFile.get() : nullptr;
}

uint64_t RecordPosition(const TZetTable& t, uint32_t recno) {
  // Record numbers start at 1, and the sum is done in 64 bits. Example: headerSize 100,
  // recordLength 50, recno 3 gives 100 + 2*50 = 200.
  return t.headerSize + uint64_t(recno - 1) * t.recordLength;
}

const std::string& GuardPathOf(const TZetTable& t) {
  thread_local std::string tablePath, guardPath;
  const TZetTable* owner = t.tableFile || t.aliasOf == 0 ? &t : ZetTable::Table(t.aliasOf);
  const TZetTable& of = owner ? *owner : t;
  const ShortStr path = Common::AppendStrCopy(of.directory, of.fileName);
  // The guard path is computed again only when the table path differs from the last one asked on
  // this thread, or on the first call. The returned reference changes on the next call.
  if (path.view() != tablePath || guardPath.empty()) {
    tablePath.assign(path.view());
    guardPath = RecordGuard::GuardPath(path.view());
  }
  return guardPath;
}

bool GuardFileExists(const TZetTable& t) {
  // The guard found missing last, and its folder's change stamp then.
  thread_local std::string missing;
  thread_local uint64_t folderStamp = 0;
  const std::string& guard = GuardPathOf(t);
  const Common::FileNameParts parts = Common::SplitFileName(guard);
  // The folder's stamp is taken before the guard is looked for: a guard
  // made after it changes it.
  bool settled = false;
  // An empty directory is taken as ".". The stamp is read before the existence check, so a guard
  // created between the two changes the stamp and is not cached as missing.
  const uint64_t stamp = platform::FileChangeStamp(parts.directory.empty() ? "." : parts.directory.view(), settled);
  // If the same guard was missing last time and the folder stamp is unchanged and nonzero, it
  // answers false without looking.
  if (stamp != 0 && stamp == folderStamp && guard == missing) return false;
  const bool exists = platform::FileExists(guard);
  // A missing guard is remembered only under a settled, nonzero stamp. Any other result clears the
  // memory, so the next call looks again.
  if (!exists && settled && stamp != 0) {
    missing = guard;
    folderStamp = stamp;
  } else {
    missing.clear();
    folderStamp = 0;
  }
  return exists;
}

int StoredRecordHolds(LOWFILES::TLowFile& file, const TZetTable& t, uint32_t recno, std::span<const uint8_t> stored,
                      bool& holds) {
  std::vector<uint8_t> read(stored.size());
  uint16_t got = 0;
  holds = false;
  if (const int e = LOWFILES::ReadUpTo(file, RecordPosition(t, recno), uint16_t(read.size()), read.data(), got)) return e;
  // A short read leaves holds false but still answers 0, because it is not an error.
  holds = got == read.size() && std::equal(read.begin(), read.end(), stored.begin());
  return 0;
}

int16_t ReadRecordFromFile(const TZetTable& t, uint32_t recno, uint8_t* buffer) {
  LOWFILES::TLowFile* file = RecordFile(t);
  if (!file) return LOWFILES::kErrReadFailed;
  return LOWFILES::ReadBlock(*file, RecordPosition(t, recno), t.recordLength, t.tableKey, buffer);
}

bool CountInFileNow(const TZetTable& t, int32_t& count) {
  LOWFILES::TLowFile* file = RecordFile(t);
  uint8_t stored[4];
  if (!file || LOWFILES::ReadBlock(*file, Zet00::RecordCountPosition(t.version), sizeof stored, 0, stored) != 0)
    return false;
  // The count sits at a position that depends on the version; it is read as signed and may be
  // negative.
  count = bytes::GetI32(stored);
  return true;
}

uint32_t MoveStandingAtOldPlace(TZetTable& t) {
  LOWFILES::TLowFile* file = RecordFile(t);
  const std::string guard = GuardPathOf(t);
  if (!file || !GuardFileExists(t)) return 0;
  uint32_t from = 0;
  RecordGuard::TTableSide side;
  side.finishMove = [&](uint32_t count, std::span<const uint8_t> stored) {
    // from ends as the last count reported whose record still holds the stored bytes; it stays 0
    // after a read error or a mismatch.
    if (bool holds = false; StoredRecordHolds(*file, t, count, stored, holds) == 0 && holds) from = count;
    return int16_t(0);
  };
  RecordGuard::MoveToFinish(*file, guard, side);
  return from;
}

uint32_t CountAfterDeletesUnderWay(const TZetTable& t) {
  LOWFILES::TLowFile* file = RecordFile(t);
  const std::string& guard = GuardPathOf(t);
  int32_t count = 0;
  // UINT32_MAX means no delete is under way. Each callback overwrites after, so the last one
  // MoveToFinish calls decides the answer. Example: a move from record 10 still standing at its
  // old place gives 9.
  uint32_t after = UINT32_MAX;
  if (!file || !GuardFileExists(t) || !CountInFileNow(t, count)) return after;
  RecordGuard::TTableSide side;
  side.count = count;
  side.setCount = [&](uint32_t left) {
    after = left;
    return int16_t(0);
  };
  side.unfinished = [&](uint32_t left) { after = left; };
  side.finishMove = [&](uint32_t from, std::span<const uint8_t> stored) {
    if (bool holds = false; StoredRecordHolds(*file, t, from, stored, holds) == 0 && holds) after = from - 1;
    return int16_t(0);
  };
  RecordGuard::MoveToFinish(*file, guard, side);
  return after;
}

uint32_t CountLeftNow(const TZetTable& t, bool deletes) {
  // The last look's table file, its change stamp when it was settled then,
  // and what it answered.
  thread_local const TZetTable* table = nullptr;
  thread_local uint64_t tableStamp = 0;
  thread_local bool deletesAsked = false;
  thread_local uint32_t left = 0;
  const TZetTable* owner = t.tableFile || t.aliasOf == 0 ? &t : ZetTable::Table(t.aliasOf);
  const TZetTable& of = owner ? *owner : t;
  // The stamp of the file the reads go to (the open handle's). A stamp
  // kept was settled when it was taken: the same stamp now is enough. A
  // look takes it (settled or not) before it looks: a write after that
  // changes it.
  const LOWFILES::TLowFile* file = RecordFile(t);
  if (!file) return UINT32_MAX;
  // The cached answer is reused only for the same owner, the same deletes flag and an unchanged
  // nonzero stamp.
  if (table == &of && deletesAsked == deletes && tableStamp != 0 &&
      platform::FileChangeStamp(file->handle) == tableStamp)
    return left;
  bool settled = false;
  const uint64_t stamp = platform::FileChangeStamp(file->handle, settled);
  uint32_t last = deletes ? CountAfterDeletesUnderWay(t) : UINT32_MAX;
  // The result is the smaller of the delete answer and a non-negative file count. Example: deletes
  // give 9 and the file count is 10, so the answer is 9.
  if (int32_t count = 0; CountInFileNow(of, count) && count >= 0) last = std::min(last, uint32_t(count));
  // An unsettled or zero stamp clears the cache, which forces a fresh read on the next call.
  const bool keep = stamp != 0 && settled;
  table = keep ? &of : nullptr;
  tableStamp = keep ? stamp : 0;
  deletesAsked = deletes;
  left = last;
  return last;
}

bool DeletesLeftUnfinished(const TZetTable& t, uint32_t& countAfter, bool& torn) {
  torn = false;
  LOWFILES::TLowFile* file = RecordFile(t);
  const std::string& guard = GuardPathOf(t);
  int32_t count = 0;
  if (!file || !GuardFileExists(t) || !CountInFileNow(t, count)) return false;
  bool left = false;
  RecordGuard::TTableSide side;
  side.count = count;
  // What the journal would finish in memory is not taken: the caller asks
  // only whether it is left unfinished.
  side.setCount = [](uint32_t) { return int16_t(0); };
  side.unfinished = [&](uint32_t after) {
    left = true;
    countAfter = after;
  };
  side.torn = [&] {
    left = torn = true;
    // A negative file count is clamped to 0.
    countAfter = uint32_t(std::max(count, 0));
  };
  RecordGuard::MoveToFinish(*file, guard, side);
  return left;
}

int ReadStoredRun(const TZetTable& t, uint32_t first, uint32_t count, uint8_t* records, uint32_t& got) {
  got = 0;
  // Each of these cases answers 0 with got 0, without treating it as an error.
  if (!g_readingEnabled || t.countUnknown || first == 0 || int64_t(first) > int64_t(t.recordCount)) return 0;
  LOWFILES::TLowFile* file = RecordFile(t);
  if (!file) return LOWFILES::Error = LOWFILES::kErrReadFailed;
  const size_t length = t.recordLength;
  // Example: recordLength 100, recordCount 50, first 45, count 20 gives min(20, 6, 655) = 6
  // records, or 600 bytes. The last bound keeps count*length within 16 bits.
  count = std::min({count, uint32_t(t.recordCount) - first + 1, uint32_t(kMaxRunBytes / length)});
  uint16_t bytes = 0;
  if (int16_t e = LOWFILES::ReadUpTo(*file, RecordPosition(t, first), uint16_t(count * length), records, bytes))
    return e;
  // A partly read trailing record is not counted: 550 bytes at length 100 gives 5.
  got = uint32_t(bytes / length);
  return 0;
}

bool ReadingEnabled() { return g_readingEnabled; }
void SetReadingEnabled(bool on) { g_readingEnabled = on; }

}  // namespace Zet01
