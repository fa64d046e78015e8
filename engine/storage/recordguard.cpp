#include "engine/storage/recordguard.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/crypt.h"
#include "platform/files.h"

namespace RecordGuard {
namespace {

constexpr size_t kPositionAt = 4;
constexpr size_t kLengthAt = 12;
constexpr size_t kMovedFromAt = 14;
constexpr size_t kBytesAt = 18;
constexpr size_t kSumSize = 4;
// The longest record a guard file of one block write holds.
constexpr size_t kMaxLength = (UINT16_MAX - kBytesAt - kSumSize) / 2;

size_t GuardSize(size_t length) { return kBytesAt + 2 * length + kSumSize; }

uint32_t CheckSum(const uint8_t* data, size_t size, uint32_t sum = 2166136261u) {
  for (size_t i = 0; i < size; ++i) sum = (sum ^ data[i]) * 16777619u;
  return sum;
}

// Test switch: retire every move guard at once (the plain path).
bool g_retireAtOnce = false;

// The guard file written last, kept open with the size it was written at:
// the next guarded write of the same table writes over it in place (a
// write torn there leaves a guard whose check sum fails, and the record it
// would guard untouched). Remove closes it.
struct TKeptGuard {
  LOWFILES::TLowFile file;
  size_t size = 0;
  bool move = false;  // it guards a delete's move (rule 4)
  uint32_t movedFrom = 0;  // that move's count
};

TKeptGuard& Kept() {
  static TKeptGuard kept;
  return kept;
}

void CloseKept() {
  TKeptGuard& kept = Kept();
  if (kept.file.isRegistered || kept.file.isOpen) LOWFILES::CloseLowFile(kept.file, false);
  kept.size = 0;
  kept.move = false;
  kept.movedFrom = 0;
}

// Move guards whose retire waits (rule 5): the guard file and the count its
// move names. A table has at most one; few tables delete side by side.
// removed: the guard file was a journal of deletes that still counted,
// removed at its run's end without its directory synced (rule 14); what
// waits is that sync, before the count reaches movedFrom or at the close.
struct TUnretired {
  std::string guardPath;
  uint32_t movedFrom = 0;
  bool removed = false;
};
std::vector<TUnretired>& Unretired() {
  static std::vector<TUnretired> unretired;
  return unretired;
}

std::vector<TUnretired>::iterator FindUnretired(std::string_view guardPath) {
  std::vector<TUnretired>& all = Unretired();
  return std::find_if(all.begin(), all.end(), [guardPath](const TUnretired& u) { return u.guardPath == guardPath; });
}

// Forgets the waiting retire of the guard file at guardPath; true when there
// was one.
bool DropUnretired(std::string_view guardPath) {
  const auto it = FindUnretired(guardPath);
  if (it == Unretired().end()) return false;
  Unretired().erase(it);
  return true;
}

// Syncs the directory that holds the guard file at guardPath (its entry
// made or removed). Answers 0 or the low-level error word.
int16_t SyncGuardDirectory(std::string_view guardPath) {
  const size_t slash = guardPath.find_last_of("\\/");
  return LOWFILES::Error = LOWFILES::SyncDirectory(slash == std::string_view::npos ? "" : guardPath.substr(0, slash + 1)) == 0
                               ? 0
                               : LOWFILES::kErrWriteFailed;
}

void DropKeptJournal(std::string_view guardPath);

// Writes the guard file whole and makes it durable, its directory entry too
// when the file is new.
int16_t WriteGuard(std::string_view guardPath, const std::vector<uint8_t>& guard) {
  TKeptGuard& kept = Kept();
  bool existed = true;
  if (!kept.file.isRegistered || kept.file.name != guardPath || kept.size != guard.size()) {
    CloseKept();
    // The guard replaces a run's journal kept there (synced below, before
    // the record it guards is written).
    DropKeptJournal(guardPath);
    existed = platform::FileExists(guardPath);
    if (LOWFILES::CreateLowFile(kept.file, guardPath, LOWFILES::kModeReadWriteShared) != 0)
      return LOWFILES::Error = LOWFILES::kErrWriteFailed;
    kept.size = guard.size();
  }
  const bool written = LOWFILES::WriteBlock(kept.file, 0, uint16_t(guard.size()), 0, guard.data()) == 0 &&
                       LOWFILES::SyncFile(kept.file) == 0;
  if (!written) {
    CloseKept();
    return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  }
  if (existed) return LOWFILES::Error = 0;
  // A journal of deletes removed here before is gone for good now.
  if (const auto it = FindUnretired(guardPath); it != Unretired().end() && it->removed) Unretired().erase(it);
  return SyncGuardDirectory(guardPath);
}

// Reads a guard file that is whole and sound; false otherwise.
bool ReadGuard(std::string_view guardPath, std::vector<uint8_t>& guard) {
  LOWFILES::TLowFile file;
  if (LOWFILES::OpenLowFile(file, guardPath, LOWFILES::kModeReadShared) != 0) return false;
  const uint64_t size = LOWFILES::LowFileSize(file);
  bool sound = size >= GuardSize(1) && size <= GuardSize(kMaxLength);
  if (sound) {
    guard.resize(size_t(size));
    uint16_t got = 0;
    sound = LOWFILES::ReadUpTo(file, 0, uint16_t(size), guard.data(), got) == 0 && got == size;
  }
  if (file.isRegistered) LOWFILES::CloseLowFile(file, false);
  return sound && bytes::GetU32(guard.data()) == kMagic &&
         GuardSize(bytes::GetU16(guard.data() + kLengthAt)) == guard.size() &&
         CheckSum(guard.data(), guard.size() - kSumSize) == bytes::GetU32(guard.data() + guard.size() - kSumSize);
}


// ---------------------------------------------------------------------------
// Bulk runs (rules 7-10).

constexpr size_t kRunHeaderSize = 8;  // kRunMagic, generation
constexpr size_t kEntryHeadSize = 10;  // position (8), length (2)
constexpr size_t kMoveHeadSize = 14;  // position (8), length (2), count (4)
// A journal of planned moves (rule 13): magic, generation, count before,
// count after, record length, places; each place 16 bytes; one check sum.
constexpr size_t kPlanHeadSize = 22;
constexpr size_t kPlanEntrySize = 16;  // position (8), position moved from (8)
constexpr size_t kDefaultRunBatch = size_t(4) << 20;
// Past these the table file is synced at the next batch and the journal
// starts again, so that neither the journal nor the ranges written grow
// without end.
constexpr uint64_t kMaxJournalBytes = uint64_t(16) << 20;
constexpr size_t kMaxWrittenRanges = size_t(1) << 16;
// The largest block one low-level write takes, for the journal's writes.
constexpr size_t kJournalChunk = 32768;
// Queued writes at most kSpanGap bytes apart go out as one block of at most
// kMaxSpan bytes.
constexpr uint64_t kSpanGap = 1024;
constexpr uint64_t kMaxSpan = 65024;
// The longest journal Repair reads (the last batch may pass kMaxJournalBytes).
constexpr uint64_t kMaxJournalRead = uint64_t(256) << 20;
size_t g_runBatch = kDefaultRunBatch;
// A batch's pool holds past g_runBatch at most the last write it took (its
// new and old bytes).
constexpr size_t kPoolSlack = size_t(2) * UINT16_MAX;

// Over ranges [start, end) of a file that do not overlap, sorted by their
// start (begin .. end; bounds(range) gives its start and end): before, the
// end of the last range that starts below `to` (0: none); after, the start
// of the first range that ends past `from` (`from` itself when one holds
// it; UINT64_MAX: none). atOrPastTo is the first range that starts at or
// past `to`, pastFrom the first that starts past `from`, as the caller's
// container finds them.
template <typename It, typename Bounds>
void AroundRanges(It begin, It end, It atOrPastTo, It pastFrom, uint64_t from, Bounds bounds, uint64_t& before,
                  uint64_t& after) {
  before = atOrPastTo == begin ? 0 : bounds(*std::prev(atOrPastTo)).second;
  if (pastFrom != begin && bounds(*std::prev(pastFrom)).second > from)
    after = from;
  else
    after = pastFrom == end ? UINT64_MAX : bounds(*pastFrom).first;
}

// Byte ranges [from, to) of a file, merged where they meet.
class TRanges {
 public:
  bool Overlaps(uint64_t from, uint64_t to) const {
    auto it = ranges_.lower_bound(to);
    if (it == ranges_.begin()) return false;
    return std::prev(it)->second > from;
  }
  void Add(uint64_t from, uint64_t to) {
    auto it = ranges_.upper_bound(from);
    if (it != ranges_.begin() && std::prev(it)->second >= from) {
      // The range before grows in place (records written up the file).
      const auto grown = std::prev(it);
      grown->second = std::max(to, grown->second);
      while (it != ranges_.end() && it->first <= grown->second) {
        grown->second = std::max(grown->second, it->second);
        it = ranges_.erase(it);
      }
      return;
    }
    while (it != ranges_.end() && it->first <= to) {
      to = std::max(to, it->second);
      it = ranges_.erase(it);
    }
    ranges_.emplace(from, to);
  }
  void Clear() { ranges_.clear(); }
  void Add(const TRanges& other) {
    for (const auto& [from, to] : other.ranges_) Add(from, to);
  }
  size_t Size() const { return ranges_.size(); }
  // HeldBackAround's answer over these ranges (AroundRanges).
  void Around(uint64_t from, uint64_t to, uint64_t& before, uint64_t& after) const {
    AroundRanges(ranges_.begin(), ranges_.end(), ranges_.lower_bound(to), ranges_.upper_bound(from), from,
                 [](const auto& r) { return std::make_pair(r.first, r.second); }, before, after);
  }

 private:
  std::map<uint64_t, uint64_t> ranges_;
};

// A write of the run waiting in its queue: its new bytes (stored form) at
// `at` of the pool, and for a record that crosses a page the bytes it
// replaces right behind them (known: given by the caller, else read when
// the queue is written).
struct TQueued {
  uint64_t position = 0;
  uint16_t length = 0;
  bool guarded = false;
  bool oldKnown = false;
  size_t at = 0;
};

// A delete of the run waiting in its batch (rule 12): the record moved
// (length 0: none, the last record went) and the count the file holds
// before it.
struct TMove {
  uint64_t position = 0;
  uint16_t length = 0;
  uint32_t count = 0;
  size_t at = 0;
};

// The last move of a batch of deletes to each place: position -> index in
// the batch. A list up the file while the places come in that order (most
// batches fill the places from the front), a map from the first that
// does not: a batch that fills places out of order pays no shift of the
// list per delete.
class TPlaces {
 public:
  void Note(uint64_t position, size_t index) {
    if (!indexed_) {
      if (list_.empty() || list_.back().first < position) {
        list_.emplace_back(position, index);
        return;
      }
      const auto it = Find(position);
      if (it != list_.end() && it->first == position) {
        it->second = index;
        return;
      }
      map_.insert(list_.begin(), list_.end());
      list_.clear();
      indexed_ = true;
    }
    map_[position] = index;
  }
  // The index of the last move to position; SIZE_MAX when none went there.
  size_t LastAt(uint64_t position) const {
    if (indexed_) {
      const auto it = map_.find(position);
      return it == map_.end() ? SIZE_MAX : it->second;
    }
    const auto it = Find(position);
    return it != list_.end() && it->first == position ? it->second : SIZE_MAX;
  }
  size_t Size() const { return indexed_ ? map_.size() : list_.size(); }
  // Calls visit(index) for each place, up the file.
  template <typename Visit>
  void ForEach(Visit visit) const {
    if (indexed_)
      for (const auto& [position, index] : map_) visit(index);
    else
      for (const auto& [position, index] : list_) visit(index);
  }
  void Clear() {
    list_.clear();
    map_.clear();
    indexed_ = false;
  }

 private:
  using TList = std::vector<std::pair<uint64_t, size_t>>;
  TList::iterator Find(uint64_t position) { return std::lower_bound(list_.begin(), list_.end(), std::make_pair(position, size_t(0))); }
  TList::const_iterator Find(uint64_t position) const {
    return std::lower_bound(list_.begin(), list_.end(), std::make_pair(position, size_t(0)));
  }
  TList list_;
  std::map<uint64_t, size_t> map_;
  bool indexed_ = false;
};

struct TRun {
  LOWFILES::TLowFile* table = nullptr;
  std::string guardPath;
  std::vector<TQueued> queue;
  std::vector<uint8_t> pool;
  // Where the queue's writes stand (they never overlap): while they came up
  // the file in order (ascending), the queue itself, searched; else these.
  bool ascending = true;
  std::map<uint64_t, size_t> queuedAt;  // position -> queue index
  TRanges queued;
  TRanges written;     // bytes written since the table file was last synced
  TRanges journaled;   // the records the journal on the disk names
  LOWFILES::TLowFile journal;
  uint64_t journalSize = 0;  // 0: the journal names nothing that counts
  // The records it names that were synced since (none: it is not stale):
  // retire it before a batch that names nothing writes over them.
  TRanges staleRanges;
  // The magic of the journal's current generation (0: none started).
  uint32_t journalMagic = 0;
  uint32_t generation = 0;
  // The run's deletes waiting for their batch (rule 12), each moved
  // record's bytes (stored) at `at` of movePool; where they go (and the
  // count's bytes) while they wait.
  std::vector<TMove> moves;
  std::vector<uint8_t> movePool;
  TRanges moved;
  // The last move to each place.
  TPlaces lastMoveAt;
  uint64_t countPosition = 0;
  // The journal names a batch of deletes, finished up to its count, which
  // went to the file after the batch's records were synced; countUnsynced:
  // that count is not synced yet.
  bool movesJournaled = false;
  bool countUnsynced = false;
  uint32_t movedCount = 0;
  // A batch of deletes (rule 12) or a plan of them (rule 13) failed once
  // its journal may stand: the journal stays for the next open, which
  // finishes the deletes or not, and the file takes no count but the one it
  // held before them (standingCount) and no other journal meanwhile.
  bool journalStands = false;
  uint32_t standingCount = 0;
  // A batch's write failed (the access that wrote it answered 3): the
  // records it left on the disk may be cut short, so the run writes nothing
  // more in place, its journal stays as it is for the repair, and its end
  // answers the failure.
  bool failed = false;
};

// The pool and the queue a run ended with, kept for the next run: their
// pages are not faulted in again for every run (a replacement over 20,000
// records queues some 700 KiB of entries besides its 1.2 MiB of bytes).
struct TSpareRoom {
  std::vector<uint8_t> pool;
  std::vector<TQueued> queue;
};
TSpareRoom& SpareRoom() {
  static TSpareRoom spare;
  return spare;
}
// Empties a run's room and keeps it as the spare when it is the larger.
template <typename T>
void KeepLarger(std::vector<T>& spare, std::vector<T>& kept) {
  kept.clear();
  if (kept.capacity() > spare.capacity()) spare.swap(kept);
}

std::vector<std::unique_ptr<TRun>>& Runs() {
  static std::vector<std::unique_ptr<TRun>> runs;
  return runs;
}

// Journals of runs that ended, kept in their place for the next run over
// the same table (rule 10): their magic cleared but not synced, and the
// records they name, which a later batch that names nothing writes over
// only once the clearing is synced.
struct TKeptJournal {
  std::string guardPath;
  TRanges named;
};
std::vector<TKeptJournal>& KeptJournals() {
  static std::vector<TKeptJournal> kept;
  return kept;
}
// Forgets the kept journal at guardPath (the file stays as it is).
void DropKeptJournal(std::string_view guardPath) {
  auto& kept = KeptJournals();
  kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const TKeptJournal& k) { return k.guardPath == guardPath; }),
             kept.end());
}

TRun* RunOf(const LOWFILES::TLowFile& table) {
  for (const auto& run : Runs())
    if (run->table == &table) return run.get();
  return nullptr;
}

uint32_t NextGeneration() {
  static uint32_t generation =
      uint32_t(std::chrono::steady_clock::now().time_since_epoch().count() & 0xFFFFFFFFu);
  return ++generation;
}

int16_t RunFailed() { return LOWFILES::Error = LOWFILES::kErrWriteFailed; }

// A batch or a plan of deletes failed once its journal may stand: the
// journal stays for the next open and the file keeps count, the count it
// held before them (TRun::journalStands). Answers the failure.
int16_t JournalStands(TRun& run, uint32_t count) {
  run.journalStands = true;
  run.standingCount = count;
  return RunFailed();
}

// Retires the guard file: its magic cleared (every magic is four bytes),
// synced when sync. Answers 0 or the low-level error word.
int16_t ClearMagic(LOWFILES::TLowFile& file, bool sync) {
  static constexpr uint8_t kRetired[sizeof kMagic] = {};
  if (LOWFILES::WriteBlock(file, 0, sizeof kRetired, 0, kRetired) != 0 || (sync && LOWFILES::SyncFile(file) != 0))
    return RunFailed();
  return LOWFILES::Error = 0;
}

// Writes bytes at position of the journal, in blocks one write takes.
int16_t WriteJournalBytes(TRun& run, uint64_t position, const std::vector<uint8_t>& bytes) {
  for (size_t from = 0; from < bytes.size(); from += kJournalChunk) {
    const size_t n = std::min(kJournalChunk, bytes.size() - from);
    if (LOWFILES::WriteBlock(run.journal, position + from, uint16_t(n), 0, bytes.data() + from) != 0)
      return RunFailed();
  }
  return LOWFILES::Error = 0;
}

// Rules 8 and 12: a journal starts (header, new generation) in the guard
// file's place. A guard another write left there (a record, a delete's
// move), or a count of the run's deletes not synced yet, is given up only
// once the table file holds what it stands for. fresh: the file is new.
int16_t StartJournal(TRun& run, uint32_t magic, std::vector<uint8_t>& block, bool& fresh) {
  if (run.journalStands) return RunFailed();
  TKeptGuard& kept = Kept();
  const bool keptHere = kept.file.isRegistered && kept.file.name == run.guardPath;
  // Asked once: a name not there is looked for in every case in its folder.
  const bool there = !run.journal.isRegistered && platform::FileExists(run.guardPath);
  if (keptHere || run.countUnsynced || there) {
    if (LOWFILES::SyncFile(*run.table) != 0) return RunFailed();
    run.written.Clear();
    run.countUnsynced = false;
  }
  if (keptHere) CloseKept();
  DropUnretired(run.guardPath);
  run.movesJournaled = false;
  fresh = false;
  if (!run.journal.isRegistered) {
    fresh = !there;
    if (LOWFILES::CreateLowFile(run.journal, run.guardPath, LOWFILES::kModeReadWriteShared) != 0) return RunFailed();
  }
  run.generation = NextGeneration();
  run.journalMagic = magic;
  block.resize(kRunHeaderSize);
  bytes::PutU32(block.data(), magic);
  bytes::PutU32(block.data() + 4, run.generation);
  return LOWFILES::Error = 0;
}

// Writes block at the journal's end and syncs it (its directory entry too
// when the file is new).
int16_t WriteJournalSynced(TRun& run, const std::vector<uint8_t>& block, bool fresh) {
  if (WriteJournalBytes(run, run.journalSize, block) != 0 || LOWFILES::SyncFile(run.journal) != 0) return RunFailed();
  if (fresh && SyncGuardDirectory(run.guardPath) != 0) return RunFailed();
  return LOWFILES::Error = 0;
}

// Seals the entries of a journal of the generation, each headSize bytes,
// then its record copies times, then the check sum.
uint32_t SealOf(uint32_t generation) {
  uint8_t seed[4];
  bytes::PutU32(seed, generation);
  return CheckSum(seed, sizeof seed);
}
size_t EntrySize(size_t headSize, int copies, uint16_t length) {
  return headSize + size_t(copies) * length + kSumSize;
}
void SealEntries(std::vector<uint8_t>& entries, size_t from, size_t headSize, int copies, uint32_t generation) {
  const uint32_t seal = SealOf(generation);
  for (size_t at = from; at < entries.size();) {
    const size_t size = EntrySize(headSize, copies, bytes::GetU16(entries.data() + at + 8));
    bytes::PutU32(entries.data() + at + size - kSumSize, CheckSum(entries.data() + at, size - kSumSize, seal));
    at += size;
  }
}

// Rule 8: the batch's entries go to the journal (started with a new
// generation when it names nothing that counts), sealed, and the journal
// is synced.
int16_t AppendJournal(TRun& run, std::vector<uint8_t>& entries) {
  std::vector<uint8_t> block;
  bool fresh = false;
  if (run.journalSize == 0 && StartJournal(run, kRunMagic, block, fresh) != 0) return LOWFILES::Error;
  SealEntries(entries, 0, kEntryHeadSize, 2, run.generation);
  block.insert(block.end(), entries.begin(), entries.end());
  if (WriteJournalSynced(run, block, fresh) != 0) return LOWFILES::Error;
  run.journalSize += block.size();
  run.staleRanges.Clear();
  return LOWFILES::Error = 0;
}

// The table file is synced: what the run wrote is durable, the journal
// names nothing that counts any more.
int16_t SyncRunTable(TRun& run) {
  if (LOWFILES::SyncFile(*run.table) != 0) return RunFailed();
  run.written.Clear();
  run.countUnsynced = false;
  run.staleRanges.Add(run.journaled);
  run.journaled.Clear();
  run.journalSize = 0;
  return LOWFILES::Error = 0;
}

// Whether a record written at position over old can be left a mix of both
// forms: its forms differ in two of the page parts it spans. A record whose
// change lies within one page reads whole old or whole new whatever part of
// the write the file keeps.
bool TornIntoMix(uint64_t position, const uint8_t* old, const uint8_t* written, uint16_t length) {
  int differing = 0;
  for (size_t from = 0; from < length && differing < 2;) {
    const size_t to = std::min<size_t>(length, from + platform::kTearPage - (position + from) % platform::kTearPage);
    if (std::memcmp(old + from, written + from, to - from) != 0) ++differing;
    from = to;
  }
  return differing >= 2;
}

// A batch taken out of the run to be written: what waited (entries and
// their bytes), the file's hook off meanwhile. Its room serves the run's
// next batch once it is written (or given up).
template <typename Entry>
struct TTakenBatch {
  TTakenBatch(LOWFILES::TLowFile& table, std::vector<Entry>& waiting, std::vector<uint8_t>& waitingPool)
      : runEntries(waiting), runPool(waitingPool) {
    table.beforeAccess = nullptr;
    entries.swap(waiting);
    pool.swap(waitingPool);
  }
  ~TTakenBatch() {
    pool.clear();
    if (runPool.empty()) runPool.swap(pool);
    entries.clear();
    if (runEntries.empty()) runEntries.swap(entries);
  }
  TTakenBatch(const TTakenBatch&) = delete;
  TTakenBatch& operator=(const TTakenBatch&) = delete;
  std::vector<Entry> entries;
  std::vector<uint8_t> pool;
  std::vector<Entry>& runEntries;
  std::vector<uint8_t>& runPool;
};

// Writes pieces of the run (position, length, bytes at `at` of pool) to
// the table file in their order; pieces that follow each other up the file
// with short gaps go out as one block, the gaps filled with the file's own
// bytes. Answers 0 or the low-level error word.
template <typename Piece>
int16_t WritePieces(TRun& run, const std::vector<Piece>& pieces, const std::vector<uint8_t>& pool) {
  LOWFILES::TLowFile& table = *run.table;
  std::vector<uint8_t> span;
  for (size_t i = 0; i < pieces.size();) {
    const uint64_t from = pieces[i].position;
    uint64_t to = from + pieces[i].length;
    size_t end = i + 1;
    bool gaps = false;
    while (end < pieces.size() && pieces[end].position >= to && pieces[end].position - to <= kSpanGap &&
           pieces[end].position + pieces[end].length - from <= kMaxSpan) {
      gaps = gaps || pieces[end].position > to;
      to = pieces[end].position + pieces[end].length;
      ++end;
    }
    // Pieces that follow each other without a gap make the block whole:
    // the file's bytes are read only to fill gaps.
    uint16_t got = 0;
    if (end > i + 1) {
      span.resize(size_t(to - from));
      if (!gaps)
        got = uint16_t(span.size());
      else if (LOWFILES::ReadUpTo(table, from, uint16_t(span.size()), span.data(), got) != 0)
        return RunFailed();
    }
    if (end > i + 1 && got == span.size()) {
      for (size_t k = i; k < end; ++k)
        std::memcpy(span.data() + (pieces[k].position - from), pool.data() + pieces[k].at, pieces[k].length);
      if (LOWFILES::WriteBlock(table, from, uint16_t(span.size()), 0, span.data()) != 0) return RunFailed();
    } else {
      // One by one where the file ends inside the gaps.
      for (size_t k = i; k < end; ++k)
        if (LOWFILES::WriteBlock(table, pieces[k].position, pieces[k].length, 0, pool.data() + pieces[k].at) != 0)
          return RunFailed();
    }
    run.written.Add(from, to);
    i = end;
  }
  return LOWFILES::Error = 0;
}

// Rule 8: writes the run's queue (journal first, then the records in
// their order). Answers 0 or the low-level error word; the queue is empty
// either way.
int16_t DrainQueue(TRun& run) {
  LOWFILES::TLowFile& table = *run.table;
  TTakenBatch<TQueued> taken(table, run.queue, run.pool);
  std::vector<TQueued>& queue = taken.entries;
  std::vector<uint8_t>& pool = taken.pool;
  run.queuedAt.clear();
  run.queued.Clear();
  run.ascending = true;
  // A record written again since the last sync of the table file, or one
  // the journal names, may be found on the disk as neither of the forms a
  // new entry would name: the table file is synced first.
  // So is a count of the run's deletes not synced yet: the journal of their
  // batch no longer counts once it is (rule 12).
  bool syncFirst = run.countUnsynced || run.written.Size() > kMaxWrittenRanges || run.journalSize > kMaxJournalBytes;
  for (const TQueued& q : queue)
    syncFirst = syncFirst || run.journaled.Overlaps(q.position, q.position + q.length) ||
                (q.guarded && run.written.Overlaps(q.position, q.position + q.length));
  if (syncFirst && SyncRunTable(run) != 0) return LOWFILES::Error;
  std::vector<uint8_t> entries;
  bool overStale = false;
  for (TQueued& q : queue) {
    overStale = overStale || run.staleRanges.Overlaps(q.position, q.position + q.length);
    if (!q.guarded) continue;
    uint8_t* old = pool.data() + q.at + q.length;
    if (!q.oldKnown) {
      uint16_t got = 0;
      if (LOWFILES::ReadUpTo(table, q.position, q.length, old, got) != 0) return RunFailed();
      // Bytes the file does not hold whole yet (an append) need no guard.
      q.guarded = got == q.length;
    }
    if (!q.guarded || !TornIntoMix(q.position, old, pool.data() + q.at, q.length)) {
      q.guarded = false;
      continue;
    }
    const size_t start = entries.size();
    entries.resize(start + kEntryHeadSize + 2 * size_t(q.length) + kSumSize);
    uint8_t* entry = entries.data() + start;
    bytes::PutU64(entry, q.position);
    bytes::PutU16(entry + 8, q.length);
    std::memcpy(entry + kEntryHeadSize, old, q.length);
    std::memcpy(entry + kEntryHeadSize + q.length, pool.data() + q.at, q.length);
  }
  if (!entries.empty()) {
    if (AppendJournal(run, entries) != 0) return LOWFILES::Error;
    for (const TQueued& q : queue)
      if (q.guarded) run.journaled.Add(q.position, q.position + q.length);
  } else if (overStale) {
    // Rule 9: a journal that names records synced since is retired before
    // anything is written over them.
    if (ClearMagic(run.journal, true) != 0) return LOWFILES::Error;
    run.staleRanges.Clear();
  }
  // Still in the queue's order: a block stopped at a page boundary leaves
  // a prefix of them.
  return WritePieces(run, queue, pool);
}

// Rule 12: writes the run's waiting deletes. Answers 0 or the low-level
// error word; the batch is empty either way.
int16_t DrainBatchOfMoves(TRun& run) {
  LOWFILES::TLowFile& table = *run.table;
  TTakenBatch<TMove> taken(table, run.moves, run.movePool);
  const std::vector<TMove>& moves = taken.entries;
  const std::vector<uint8_t>& pool = taken.pool;
  run.moved.Clear();
  TPlaces lastMoveAt;
  std::swap(lastMoveAt, run.lastMoveAt);
  if (moves.empty()) return LOWFILES::Error = 0;
  // A batch that fails leaves the file its count from before the batch
  // (the table counts its deletes already): none other is written, and a
  // journal of it that may stand stays for the next open.
  const auto stands = [&] { return JournalStands(run, moves.front().count); };
  // Records a journal of rules 7-9 names are on the disk before it goes.
  if (run.journalSize > 0 && SyncRunTable(run) != 0) return stands();
  std::vector<uint8_t> block;
  bool fresh = false;
  if (StartJournal(run, kMoveMagic, block, fresh) != 0) return stands();
  run.staleRanges.Clear();
  block.reserve(block.size() + moves.size() * EntrySize(kMoveHeadSize, 1, 0) + pool.size());
  for (const TMove& m : moves) {
    const size_t start = block.size();
    block.resize(start + EntrySize(kMoveHeadSize, 1, m.length));
    uint8_t* entry = block.data() + start;
    bytes::PutU64(entry, m.position);
    bytes::PutU16(entry + 8, m.length);
    bytes::PutU32(entry + 10, m.count);
    if (m.length > 0) std::memcpy(entry + kMoveHeadSize, pool.data() + m.at, m.length);
  }
  SealEntries(block, kRunHeaderSize, kMoveHeadSize, 1, run.generation);
  if (WriteJournalSynced(run, block, fresh) != 0) return stands();
  run.movesJournaled = true;
  // Until the count goes, any part of the batch on the disk is finished at
  // the next open: each place takes the batch's last record for it, up the
  // file.
  std::vector<TMove> places;
  places.reserve(lastMoveAt.Size());
  lastMoveAt.ForEach([&](size_t index) { places.push_back(moves[index]); });
  if (WritePieces(run, places, pool) != 0 || LOWFILES::SyncFile(table) != 0) return stands();
  run.written.Clear();
  run.movedCount = moves.back().count - 1;
  uint8_t count[4];
  bytes::PutU32(count, run.movedCount);
  if (LOWFILES::WriteBlock(table, run.countPosition, sizeof count, 0, count) != 0) return stands();
  run.written.Add(run.countPosition, run.countPosition + sizeof count);
  run.countUnsynced = true;
  return LOWFILES::Error = 0;
}

// Writes the run's queue (rule 8) or its batch of deletes (rule 12); a run
// whose write failed once writes neither again (TRun::failed). Answers 0 or
// the low-level error word.
int16_t Drain(TRun& run) {
  if (run.failed) return RunFailed();
  const int16_t e = DrainQueue(run);
  run.failed = e != 0;
  return e;
}
int16_t DrainMoves(TRun& run) {
  if (run.failed) return RunFailed();
  const int16_t e = DrainBatchOfMoves(run);
  run.failed = e != 0;
  return e;
}

// The queued write at position (index into the queue), or the size of the
// queue; whether bytes from .. to overlap a queued write.
size_t QueuedAt(const TRun& run, uint64_t position) {
  if (!run.ascending) {
    const auto it = run.queuedAt.find(position);
    return it == run.queuedAt.end() ? run.queue.size() : it->second;
  }
  const auto it = std::lower_bound(run.queue.begin(), run.queue.end(), position,
                                   [](const TQueued& q, uint64_t p) { return q.position < p; });
  return it != run.queue.end() && it->position == position ? size_t(it - run.queue.begin()) : run.queue.size();
}
bool QueuedOverlaps(const TRun& run, uint64_t from, uint64_t to) {
  if (!run.ascending) return run.queued.Overlaps(from, to);
  const auto it = std::lower_bound(run.queue.begin(), run.queue.end(), to,
                                   [](const TQueued& q, uint64_t p) { return q.position < p; });
  return it != run.queue.begin() && std::prev(it)->position + std::prev(it)->length > from;
}

// Rule 7: an access to the table file that touches queued bytes writes the
// queue first.
int16_t RunBeforeAccess(LOWFILES::TLowFile& file, uint64_t position, uint64_t count) {
  TRun* run = RunOf(file);
  const uint64_t end = count > UINT64_MAX - position ? UINT64_MAX : position + count;
  if (run && !run->moves.empty()) {
    // Rule 12: the waiting deletes' records, or their count.
    const bool touches = run->moved.Overlaps(position, end) ||
                         (position < run->countPosition + 4 && end > run->countPosition);
    return touches ? DrainMoves(*run) : (LOWFILES::Error = 0);
  }
  if (!run || run->queue.empty()) {
    file.beforeAccess = nullptr;
    return LOWFILES::Error = 0;
  }
  if (!QueuedOverlaps(*run, position, end)) return LOWFILES::Error = 0;
  return Drain(*run);
}

// Rule 7: queues a write of the run (data plain, scrambled with key; or
// stored with key 0). held: the stored bytes the file holds there, when
// known.
int16_t Queue(TRun& run, uint64_t position, const uint8_t* data, uint16_t length, uint32_t key, const uint8_t* held) {
  // The file stays as a journal of deletes that stands leaves it (the
  // table's records in memory may count on the batch that failed), or as a
  // batch that failed left it.
  if (run.journalStands || run.failed) return RunFailed();
  const auto place = [&](size_t at) {
    std::memcpy(run.pool.data() + at, data, length);
    if (key != 0) Crypt::Scramble(run.pool.data() + at, length, key);
  };
  // A batch of deletes goes first (rule 12): the queue and the batch never
  // wait side by side.
  if (!run.moves.empty() && DrainMoves(run) != 0) return LOWFILES::Error;
  const uint64_t end = position + length;
  // Most runs write up the file: behind the last queued write nothing is
  // queued.
  const bool behind = run.queue.empty() || (run.ascending && position >= run.queue.back().position +
                                                                            run.queue.back().length);
  if (!behind) {
    // The same bytes written again before the queue is: the newest form
    // replaces the queued one in its place, the old form stays.
    if (const size_t at = QueuedAt(run, position); at < run.queue.size() && run.queue[at].length == length) {
      place(run.queue[at].at);
      return LOWFILES::Error = 0;
    }
    if (QueuedOverlaps(run, position, end) && Drain(run) != 0) return LOWFILES::Error;
  }
  if (run.ascending && !run.queue.empty() && position < run.queue.back().position) {
    // Out of order: the queue is indexed from now on.
    run.ascending = false;
    for (size_t k = 0; k < run.queue.size(); ++k) {
      run.queuedAt[run.queue[k].position] = k;
      run.queued.Add(run.queue[k].position, run.queue[k].position + run.queue[k].length);
    }
  }
  TQueued q;
  q.position = position;
  q.length = length;
  q.guarded = CrossesPage(position, length);
  q.oldKnown = q.guarded && held != nullptr;
  q.at = run.pool.size();
  // The bytes are appended as they come (no zeros written first), then
  // scrambled in place; a guarded write's old form follows them.
  run.pool.insert(run.pool.end(), data, data + length);
  if (key != 0) Crypt::Scramble(run.pool.data() + q.at, length, key);
  if (q.oldKnown) run.pool.insert(run.pool.end(), held, held + length);
  else if (q.guarded) run.pool.resize(run.pool.size() + length);
  if (!run.ascending) {
    run.queuedAt[position] = run.queue.size();
    run.queued.Add(position, end);
  }
  run.queue.push_back(q);
  run.table->beforeAccess = RunBeforeAccess;
  if (run.pool.size() >= g_runBatch) return Drain(run);
  return LOWFILES::Error = 0;
}

// The place of moves[index] in the run's places of its batch of deletes.
void NoteMove(TRun& run, size_t index) {
  const TMove& m = run.moves[index];
  run.moved.Add(m.position, m.position + m.length);
  run.lastMoveAt.Note(m.position, index);
}

// Rule 12: queues a delete of the run (its moved record as stored, length
// 0 for none) with the count the file holds before it.
int16_t QueueMove(TRun& run, uint64_t position, const uint8_t* stored, uint16_t length, uint32_t count) {
  if (run.journalStands || run.failed) return RunFailed();
  if (!run.queue.empty() && Drain(run) != 0) return LOWFILES::Error;
  TMove m;
  m.position = position;
  m.length = length;
  m.count = count;
  m.at = run.movePool.size();
  run.movePool.insert(run.movePool.end(), stored, stored + length);
  run.moves.push_back(m);
  if (length > 0) NoteMove(run, run.moves.size() - 1);
  run.table->beforeAccess = RunBeforeAccess;
  if (run.movePool.size() >= g_runBatch) return DrainMoves(run);
  return LOWFILES::Error = 0;
}

// The guard files holding the journal of a batch or a plan of deletes that
// failed (rules 12 and 13), with the count the table file held before
// them: they stay until the next open's repair, whatever closes, and the
// file takes no other count meanwhile.
struct TStandingJournal {
  std::string guardPath;
  uint32_t count = 0;
};
// (At namespace scope, constant-initialized: every record write asks
// whether any stands, and a local static would be asked for its guard.)
std::vector<TStandingJournal> g_standingJournals;
std::vector<TStandingJournal>& StandingJournals() { return g_standingJournals; }
const TStandingJournal* StandingJournal(std::string_view guardPath) {
  const auto& journals = StandingJournals();
  const auto it = std::find_if(journals.begin(), journals.end(),
                               [&](const TStandingJournal& j) { return j.guardPath == guardPath; });
  return it == journals.end() ? nullptr : &*it;
}
void DropStandingJournal(std::string_view guardPath) {
  std::erase_if(StandingJournals(), [&](const TStandingJournal& j) { return j.guardPath == guardPath; });
}

// Forgets the run over the table file (its journal closed, not removed).
void DropRun(LOWFILES::TLowFile& table) {
  auto& runs = Runs();
  const auto it = std::find_if(runs.begin(), runs.end(), [&](const auto& r) { return r->table == &table; });
  if (it == runs.end()) return;
  if (table.beforeAccess == RunBeforeAccess) table.beforeAccess = nullptr;
  if ((*it)->journal.isRegistered) LOWFILES::CloseLowFile((*it)->journal, false);
  KeepLarger(SpareRoom().pool, (*it)->pool);
  KeepLarger(SpareRoom().queue, (*it)->queue);
  runs.erase(it);
}

// A journal that is whole as far as it goes: its entries up to the first
// one torn or not sealed by its generation. A journal of rules 7-9
// (kRunMagic) names each record's position, old and new form; one of a
// run's deletes (kMoveMagic, rule 12) each moved record's position and
// bytes (written; none for a delete that moved nothing) and the count the
// file holds before it.
struct TJournalEntry {
  uint64_t position = 0;
  uint32_t count = 0;
  std::span<const uint8_t> old, written;
};
// The guard file's bytes when it holds a journal of the magic, whole as far
// as the file goes.
bool ReadJournalBytes(std::string_view guardPath, uint32_t magic, std::vector<uint8_t>& bytes) {
  LOWFILES::TLowFile file;
  if (LOWFILES::OpenLowFile(file, guardPath, LOWFILES::kModeReadShared) != 0) return false;
  const uint64_t size = LOWFILES::LowFileSize(file);
  bool sound = size >= kRunHeaderSize && size <= kMaxJournalRead;
  if (sound) {
    bytes.resize(size_t(size));
    // A journal of another kind (or a retired one) is told by its first
    // chunk: the rest is not read.
    for (size_t from = 0; from < bytes.size() && sound; from += kJournalChunk) {
      const uint16_t n = uint16_t(std::min(kJournalChunk, bytes.size() - from));
      uint16_t got = 0;
      sound = LOWFILES::ReadUpTo(file, from, n, bytes.data() + from, got) == 0 && got == n &&
              bytes::GetU32(bytes.data()) == magic;
    }
  }
  if (file.isRegistered) LOWFILES::CloseLowFile(file, false);
  return sound && bytes::GetU32(bytes.data()) == magic;
}
bool ReadJournal(std::string_view guardPath, uint32_t magic, std::vector<uint8_t>& bytes,
                 std::vector<TJournalEntry>& entries) {
  if (!ReadJournalBytes(guardPath, magic, bytes)) return false;
  const bool moves = magic == kMoveMagic;
  const size_t headSize = moves ? kMoveHeadSize : kEntryHeadSize;
  const int copies = moves ? 1 : 2;
  const uint32_t seal = SealOf(bytes::GetU32(bytes.data() + 4));
  for (size_t at = kRunHeaderSize; at + headSize <= bytes.size();) {
    const uint16_t length = bytes::GetU16(bytes.data() + at + 8);
    const size_t entrySize = EntrySize(headSize, copies, length);
    if ((length == 0 && !moves) || at + entrySize > bytes.size() ||
        CheckSum(bytes.data() + at, entrySize - kSumSize, seal) != bytes::GetU32(bytes.data() + at + entrySize - kSumSize))
      break;
    TJournalEntry e;
    e.position = bytes::GetU64(bytes.data() + at);
    if (moves) e.count = bytes::GetU32(bytes.data() + at + 10);
    e.old = std::span<const uint8_t>(bytes.data() + at + headSize, size_t(copies - 1) * length);
    e.written = std::span<const uint8_t>(bytes.data() + at + headSize + size_t(copies - 1) * length, length);
    entries.push_back(e);
    at += entrySize;
  }
  return true;
}
}  // namespace

std::string GuardPath(std::string_view tablePath) {
  const size_t dot = tablePath.find_last_of('.');
  const size_t separator = tablePath.find_last_of("\\/");
  const bool hasExtension = dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator);
  return std::string(tablePath.substr(0, hasExtension ? dot : tablePath.size())) + std::string(kExtension);
}

bool CrossesPage(uint64_t position, size_t length) {
  return length > 0 && position / platform::kTearPage != (position + length - 1) / platform::kTearPage;
}

int16_t WriteRecord(LOWFILES::TLowFile& table, std::string_view guardPath, uint64_t position, const uint8_t* stored,
                    uint16_t length, uint32_t movedFrom, const uint8_t* held) {
  // The records wait for the journal's repair at the next open (rule 15).
  if (!StandingJournals().empty() && StandingJournal(guardPath)) return RunFailed();
  if (TRun* run = RunOf(table)) {
    // A delete's move waits in the run's batch of deletes (rule 12).
    if (movedFrom != 0) return QueueMove(*run, position, stored, length, movedFrom);
    return Queue(*run, position, stored, length, 0, held);
  }
  if ((movedFrom != 0 || CrossesPage(position, length)) && length <= kMaxLength) {
    std::vector<uint8_t> guard(GuardSize(length));
    uint8_t* old = guard.data() + kBytesAt;
    uint16_t got = length;
    if (held)
      std::memcpy(old, held, length);
    else if (LOWFILES::ReadUpTo(table, position, length, old, got) != 0)
      return LOWFILES::Error = LOWFILES::kErrWriteFailed;
    if (got == length && std::memcmp(old, stored, length) != 0) {
      bytes::PutU32(guard.data(), kMagic);
      bytes::PutU64(guard.data() + kPositionAt, position);
      bytes::PutU16(guard.data() + kLengthAt, length);
      bytes::PutU32(guard.data() + kMovedFromAt, movedFrom);
      std::memcpy(old + length, stored, length);
      bytes::PutU32(guard.data() + guard.size() - kSumSize, CheckSum(guard.data(), guard.size() - kSumSize));
      // A move guard whose retire waits is written over: nothing waits any
      // more (its smaller count was synced when the retire began to wait).
      if (!Unretired().empty()) DropUnretired(guardPath);
      if (int16_t e = WriteGuard(guardPath, guard)) return e;
      Kept().move = movedFrom != 0;
      Kept().movedFrom = movedFrom;
    }
  }
  return LOWFILES::WriteBlock(table, position, length, 0, stored);
}

namespace {

// What the guard file says of the record it names (rule 3): nothing to do,
// the old form to put back (a mix of both), or a delete's move found whole
// (its count and the moved record as stored).
struct TVerdict {
  enum { kNothing, kPutBack, kFinishMove } what = kNothing;
  uint64_t position = 0;
  uint32_t movedFrom = 0;
  std::span<const uint8_t> old, written;
};

// Puts the old form of a record the file holds as a mix back: only the
// bytes from the first to the last that differ from it are written, so
// that a write cut short (a file size limit, a full disk), which left the
// bytes behind its cut old, is put back by a write below that cut. Synced
// when sync. Answers 0 or the low-level error word.
int16_t PutBackOld(LOWFILES::TLowFile& table, uint64_t position, std::span<const uint8_t> old, bool sync = true) {
  std::vector<uint8_t> now(old.size());
  uint16_t got = 0;
  if (LOWFILES::ReadUpTo(table, position, uint16_t(now.size()), now.data(), got) != 0 || got != now.size())
    return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  size_t from = 0, to = old.size();
  while (from < to && now[from] == old[from]) ++from;
  while (to > from && now[to - 1] == old[to - 1]) --to;
  if (from < to && LOWFILES::WriteBlock(table, position + from, uint16_t(to - from), 0, old.data() + from) != 0)
    return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  if (sync && LOWFILES::SyncFile(table) != 0) return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  return LOWFILES::Error = 0;
}

// What the table file holds of a record whose old and new forms a guard
// names, page part by page part.
enum class TForm { kOther, kMix, kNew };
int16_t JudgeRecord(LOWFILES::TLowFile& table, uint64_t position, std::span<const uint8_t> old,
                    std::span<const uint8_t> written, TForm& form) {
  form = TForm::kOther;
  const size_t length = old.size();
  std::vector<uint8_t> now(length);
  uint16_t got = 0;
  if (LOWFILES::ReadUpTo(table, position, uint16_t(length), now.data(), got) != 0) return LOWFILES::Error;
  // Page part by page part: old, new, or neither.
  bool someOld = false, someNew = false, neither = got != length;
  for (size_t from = 0; from < length && !neither;) {
    const size_t to = std::min<size_t>(length, (position + from) / platform::kTearPage * platform::kTearPage +
                                                   platform::kTearPage - position);
    const bool isOld = std::memcmp(now.data() + from, old.data() + from, to - from) == 0;
    const bool isNew = std::memcmp(now.data() + from, written.data() + from, to - from) == 0;
    someOld = someOld || (isOld && !isNew);
    someNew = someNew || (isNew && !isOld);
    neither = !isOld && !isNew;
    from = to;
  }
  if (someOld && someNew && !neither) form = TForm::kMix;
  else if (someNew && !someOld && !neither) form = TForm::kNew;
  return 0;
}

// Reads the guard file into guard and judges the record it names, reading
// it from the table file; writes nothing. Answers 0 or the low-level error
// word of the table's read.
int16_t Judge(LOWFILES::TLowFile& table, std::string_view guardPath, std::vector<uint8_t>& guard, TVerdict& v) {
  v = TVerdict();
  if (!platform::FileExists(guardPath) || !ReadGuard(guardPath, guard)) return 0;
  v.position = bytes::GetU64(guard.data() + kPositionAt);
  const uint16_t length = bytes::GetU16(guard.data() + kLengthAt);
  v.old = std::span<const uint8_t>(guard.data() + kBytesAt, length);
  v.written = std::span<const uint8_t>(guard.data() + kBytesAt + length, length);
  TForm form = TForm::kOther;
  if (JudgeRecord(table, v.position, v.old, v.written, form) != 0) return LOWFILES::Error;
  v.movedFrom = bytes::GetU32(guard.data() + kMovedFromAt);
  if (form == TForm::kMix) v.what = TVerdict::kPutBack;
  else if (v.movedFrom != 0 && form == TForm::kNew) v.what = TVerdict::kFinishMove;
  return 0;
}

// Rule 9: puts back, last entry first, the old form of every record of a
// run's journal that the file holds as a mix of both. false: the guard
// file is no journal.
bool RepairJournal(LOWFILES::TLowFile& table, std::string_view guardPath, int16_t& error) {
  std::vector<uint8_t> bytes;
  std::vector<TJournalEntry> entries;
  error = 0;
  if (!ReadJournal(guardPath, kRunMagic, bytes, entries)) return false;
  bool putBack = false;
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    TForm form = TForm::kOther;
    if ((error = JudgeRecord(table, e->position, e->old, e->written, form)) != 0) return true;
    if (form != TForm::kMix) continue;
    if (PutBackOld(table, e->position, e->old, false) != 0) {
      error = LOWFILES::kErrWriteFailed;
      return true;
    }
    putBack = true;
  }
  if (putBack && LOWFILES::SyncFile(table) != 0) error = LOWFILES::kErrWriteFailed;
  return true;
}

// Rule 12: finishes the deletes a journal of a run's deletes names when
// the file still holds the count before the first of them: each moved
// record is written (in the journal's order), the file synced, and the
// count after the last given to the table side. With write false nothing
// is written, and the deletes count as finished only when the file holds
// each moved record as the last of them left it. false: the guard file is
// no such journal.
bool RepairMoves(LOWFILES::TLowFile& table, std::string_view guardPath, const TTableSide& side, bool write,
                 int16_t& error) {
  std::vector<uint8_t> bytes;
  std::vector<TJournalEntry> entries;
  error = 0;
  if (!side.setCount || !ReadJournal(guardPath, kMoveMagic, bytes, entries)) return false;
  // Each delete lowers the count by one; an entry that does not is no part
  // of the batch.
  for (size_t k = 1; k < entries.size(); ++k)
    if (entries[k].count + 1 != entries[k - 1].count) {
      entries.resize(k);
      break;
    }
  if (entries.empty() || entries.front().count == 0 || side.count != int64_t(entries.front().count)) return true;
  if (write) {
    for (const TJournalEntry& e : entries)
      if (!e.written.empty() && LOWFILES::WriteBlock(table, e.position, uint16_t(e.written.size()), 0, e.written.data()) != 0) {
        error = LOWFILES::kErrWriteFailed;
        return true;
      }
    if (LOWFILES::SyncFile(table) != 0) {
      error = LOWFILES::kErrWriteFailed;
      return true;
    }
  } else {
    std::map<uint64_t, size_t> last;  // position -> the last entry that writes it
    for (size_t k = 0; k < entries.size(); ++k)
      if (!entries[k].written.empty()) last[entries[k].position] = k;
    std::vector<uint8_t> now;
    for (const auto& [position, k] : last) {
      now.resize(entries[k].written.size());
      uint16_t got = 0;
      if ((error = LOWFILES::ReadUpTo(table, position, uint16_t(now.size()), now.data(), got)) != 0) return true;
      if (got != now.size() || !std::equal(now.begin(), now.end(), entries[k].written.begin())) {
        if (side.unfinished) side.unfinished(entries.back().count - 1);
        return true;
      }
    }
  }
  error = side.setCount(entries.back().count - 1);
  return true;
}

// Rule 13: a journal of planned moves, whole, over a file that still holds
// the count before it: each place takes the record from its old place
// (written, or with write false only found there), and the table side
// the count after. Answers false when the guard file holds no such journal.
bool RepairPlan(LOWFILES::TLowFile& table, std::string_view guardPath, const TTableSide& side, bool write,
                int16_t& error) {
  std::vector<uint8_t> bytes;
  error = 0;
  if (!side.setCount || !ReadJournalBytes(guardPath, kPlanMagic, bytes)) return false;
  const uint8_t* head = bytes.data();
  if (bytes.size() < kPlanHeadSize + kSumSize) return true;
  const uint64_t places = bytes::GetU32(head + 18);
  const uint16_t length = bytes::GetU16(head + 16);
  const size_t size = kPlanHeadSize + size_t(places) * kPlanEntrySize + kSumSize;
  // A journal cut short in its write came before any record of its plan.
  // It is judged by what it holds (its own length and check sum), never by
  // the file's size: a plan written over a longer journal in its place
  // leaves that journal's tail behind it.
  if (bytes.size() < size || length == 0 ||
      CheckSum(head, size - kSumSize, SealOf(bytes::GetU32(head + 4))) != bytes::GetU32(head + size - kSumSize) ||
      side.count != int64_t(bytes::GetU32(head + 8)))
    return true;
  std::vector<uint8_t> record(length), now(length);
  for (size_t k = 0; k < places; ++k) {
    const uint8_t* entry = head + kPlanHeadSize + k * kPlanEntrySize;
    const uint64_t position = bytes::GetU64(entry), from = bytes::GetU64(entry + 8);
    uint16_t got = 0;
    if ((error = LOWFILES::ReadUpTo(table, from, length, record.data(), got)) != 0) return true;
    if (write) {
      if (got != length) {
        error = LOWFILES::kErrReadFailed;
        return true;
      }
      if (LOWFILES::WriteBlock(table, position, length, 0, record.data()) != 0) {
        error = LOWFILES::kErrWriteFailed;
        return true;
      }
      continue;
    }
    // An old place the file no longer holds whole was cut away by the
    // plan's writer after an open with no rights read the count before the
    // plan: the plan is at work or done, which the reads tell once its
    // journal is gone.
    if (got == length && (error = LOWFILES::ReadUpTo(table, position, length, now.data(), got)) != 0) return true;
    if (got != length || now != record) {
      if (side.unfinished) side.unfinished(bytes::GetU32(head + 12));
      return true;
    }
  }
  if (write && LOWFILES::SyncFile(table) != 0) {
    error = LOWFILES::kErrWriteFailed;
    return true;
  }
  error = side.setCount(bytes::GetU32(head + 12));
  return true;
}

}  // namespace

int16_t Repair(LOWFILES::TLowFile& table, std::string_view guardPath, const TTableSide& side) {
  DropUnretired(guardPath);
  DropStandingJournal(guardPath);
  if (!platform::FileExists(guardPath)) return 0;
  // A repair that fails leaves the guard file as it found it, standing for
  // the next open (rule 15).
  const auto failed = [&](int16_t e) {
    StandingJournals().push_back({std::string(guardPath), side.count < 0 ? UINT32_MAX : uint32_t(side.count)});
    return LOWFILES::Error = e;
  };
  int16_t e = 0;
  const bool deletes = RepairMoves(table, guardPath, side, true, e) || RepairPlan(table, guardPath, side, true, e);
  if (deletes || RepairJournal(table, guardPath, e)) {
    if (e != 0) return failed(e);
    Remove(table, guardPath);
    // A journal of deletes stays removed before the open writes a count
    // (rule 14).
    return deletes ? SyncGuardDirectory(guardPath) : (LOWFILES::Error = 0);
  }
  std::vector<uint8_t> guard;
  TVerdict v;
  if ((e = Judge(table, guardPath, guard, v)) != 0) return failed(e);
  if (v.what == TVerdict::kPutBack) {
    if (PutBackOld(table, v.position, v.old) != 0) return failed(LOWFILES::kErrWriteFailed);
  } else if (v.what == TVerdict::kFinishMove && side.finishMove) {
    if ((e = side.finishMove(v.movedFrom, v.written)) != 0) return failed(e);
  }
  Remove(table, guardPath);
  return LOWFILES::Error = 0;
}

bool JournalStands(std::string_view guardPath) { return StandingJournal(guardPath) != nullptr; }

bool AnyJournalStands() { return !StandingJournals().empty(); }

int16_t MoveToFinish(LOWFILES::TLowFile& table, std::string_view guardPath, const TTableSide& side) {
  if (int16_t e = 0; RepairMoves(table, guardPath, side, false, e) || RepairPlan(table, guardPath, side, false, e))
    return e;
  // A run's journal: any record the file holds as a mix of its two forms
  // is one Repair puts back (rule 9).
  std::vector<uint8_t> bytes;
  std::vector<TJournalEntry> entries;
  if (ReadJournal(guardPath, kRunMagic, bytes, entries)) {
    for (const TJournalEntry& e : entries) {
      TForm form = TForm::kOther;
      if (JudgeRecord(table, e.position, e.old, e.written, form) != 0) return LOWFILES::Error;
      if (form == TForm::kMix) {
        if (side.torn) side.torn();
        break;
      }
    }
    return 0;
  }
  std::vector<uint8_t> guard;
  TVerdict v;
  if (int16_t e = Judge(table, guardPath, guard, v)) return e;
  if (v.what == TVerdict::kPutBack && side.torn) side.torn();
  return v.what == TVerdict::kFinishMove && side.finishMove ? side.finishMove(v.movedFrom, v.written) : 0;
}

int16_t Retire(LOWFILES::TLowFile& table, std::string_view guardPath) {
  DropUnretired(guardPath);
  TKeptGuard& kept = Kept();
  if (!kept.move || kept.file.name != guardPath) return 0;
  if (LOWFILES::SyncFile(table) != 0 || ClearMagic(kept.file, false) != 0) {
    CloseKept();
    return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  }
  kept.move = false;
  return 0;
}

int16_t RetireLater(LOWFILES::TLowFile& table, std::string_view guardPath) {
  // A run's delete wrote no guard of its own: its count goes with its batch
  // (rule 12).
  if (RunOf(table)) return LOWFILES::Error = 0;
  if (g_retireAtOnce) return Retire(table, guardPath);
  TKeptGuard& kept = Kept();
  if (!kept.move || kept.file.name != guardPath) return LOWFILES::Error = 0;
  // The smaller count reaches the disk now, as with a retire at once: what
  // is written later never finds the move's count standing on the disk.
  if (LOWFILES::SyncFile(table) != 0) return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  if (const auto it = FindUnretired(guardPath); it != Unretired().end())
    it->movedFrom = kept.movedFrom;
  else
    Unretired().push_back({std::string(guardPath), kept.movedFrom});
  return LOWFILES::Error = 0;
}

int16_t BeforeCountWrite(LOWFILES::TLowFile& table, std::string_view guardPath, int32_t count) {
  // A journal of deletes that stands decides the count at the next open.
  const TRun* failed = RunOf(table);
  const uint32_t* standing = failed && failed->journalStands ? &failed->standingCount : nullptr;
  if (const TStandingJournal* j = standing ? nullptr : StandingJournal(guardPath)) standing = &j->count;
  if (standing) return LOWFILES::Error = count >= 0 && uint32_t(count) == *standing ? 0 : LOWFILES::kErrWriteFailed;
  if (TRun* run = RunOf(table)) {
    // Rule 12: the waiting deletes go first; a journal of deletes is
    // retired before any other count reaches the file (their batch's
    // count synced first).
    if (!run->moves.empty() && DrainMoves(*run) != 0) return LOWFILES::Error;
    if (run->movesJournaled && (count < 0 || uint32_t(count) != run->movedCount)) {
      if (run->countUnsynced && SyncRunTable(*run) != 0) return LOWFILES::Error;
      if (ClearMagic(run->journal, true) != 0) return LOWFILES::Error;
      run->movesJournaled = false;
    }
  }
  if (Unretired().empty()) return LOWFILES::Error = 0;
  const auto it = FindUnretired(guardPath);
  if (it == Unretired().end() || count < 0 || uint32_t(count) < it->movedFrom) return 0;
  if (it->removed) {
    if (SyncGuardDirectory(guardPath) == 0) Unretired().erase(it);
    return LOWFILES::Error;
  }
  Unretired().erase(it);
  // The retire reaches the disk before the count that follows it, so that a
  // machine stopping in between never finds the move's count with its guard.
  TKeptGuard& kept = Kept();
  if (kept.file.name == guardPath && kept.move) {
    if (int16_t e = Retire(table, guardPath)) return e;
    return LOWFILES::Error = LOWFILES::SyncFile(kept.file) == 0 ? 0 : LOWFILES::kErrWriteFailed;
  }
  // The guard file is no longer held open (another table's guard took its
  // place): it is opened for the retire.
  if (LOWFILES::SyncFile(table) != 0) return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  if (!platform::FileExists(guardPath)) return LOWFILES::Error = 0;
  LOWFILES::TLowFile file;
  if (LOWFILES::OpenLowFile(file, guardPath, LOWFILES::kModeReadWriteShared) != 0)
    return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  const bool retired = ClearMagic(file, true) == 0;
  if (file.isRegistered) LOWFILES::CloseLowFile(file, false);
  return LOWFILES::Error = retired ? 0 : LOWFILES::kErrWriteFailed;
}

bool RetireWaits() {
  return !Unretired().empty() || !StandingJournals().empty() ||
         std::any_of(Runs().begin(), Runs().end(),
                     [](const auto& run) { return !run->moves.empty() || run->movesJournaled || run->journalStands; });
}

void SetRetireAtOnce(bool atOnce) { g_retireAtOnce = atOnce; }

int16_t Remove(LOWFILES::TLowFile& table, std::string_view guardPath) {
  if (TRun* run = RunOf(table)) {
    if (!run->queue.empty()) Drain(*run);
    if (!run->moves.empty()) DrainMoves(*run);
    DropRun(table);
  }
  const auto waiting = FindUnretired(guardPath);
  const bool removalWaits = waiting != Unretired().end() && waiting->removed;
  DropUnretired(guardPath);
  DropKeptJournal(guardPath);
  if (Kept().file.name == guardPath) CloseKept();
  // A journal that stands for the next open's repair stays: the table file
  // does not hold what it should, which the caller reports (rule 15).
  if (StandingJournal(guardPath)) return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  if (platform::FileExists(guardPath) && LOWFILES::SyncFile(table) == 0) platform::DeleteFile(guardPath);
  // Another process may take the count up to the journal's (rule 14): a
  // removal that may still be undone is the caller's failure to report.
  return removalWaits ? SyncGuardDirectory(guardPath) : int16_t(0);
}

void BeginRun(LOWFILES::TLowFile& table, std::string_view guardPath, uint64_t countPosition) {
  if (RunOf(table)) return;
  auto run = std::make_unique<TRun>();
  run->table = &table;
  run->guardPath = std::string(guardPath);
  run->countPosition = countPosition;
  run->pool.swap(SpareRoom().pool);
  run->pool.clear();
  // Room for a whole batch at once: its pages are touched only as records
  // come, and none is copied (and touched again) as the pool would grow.
  run->pool.reserve(g_runBatch + kPoolSlack);
  run->queue.swap(SpareRoom().queue);
  run->queue.clear();
  // The journal the last run left here is written over in place: no new
  // file, no new directory entry. Its records are synced; its clearing
  // may not be yet (rule 9).
  auto& kept = KeptJournals();
  const auto it = std::find_if(kept.begin(), kept.end(), [&](const TKeptJournal& k) { return k.guardPath == guardPath; });
  if (it != kept.end()) {
    if (LOWFILES::OpenLowFile(run->journal, guardPath, LOWFILES::kModeReadWriteShared) == 0)
      run->staleRanges.Add(it->named);
    kept.erase(it);
  }
  Runs().push_back(std::move(run));
}

int16_t EndRun(LOWFILES::TLowFile& table) {
  TRun* run = RunOf(table);
  if (!run) return LOWFILES::Error = 0;
  int16_t error = run->queue.empty() ? 0 : Drain(*run);
  if (error == 0 && !run->moves.empty()) error = DrainMoves(*run);
  // A batch that failed before (its access answered it) fails the end too;
  // its journal stays as it is for the repair.
  if (run->failed) error = LOWFILES::kErrWriteFailed;
  if (run->journalStands) {
    error = LOWFILES::kErrWriteFailed;
    if (!StandingJournal(run->guardPath)) StandingJournals().push_back({run->guardPath, run->standingCount});
  }
  const bool journal = run->journal.isRegistered;
  const std::string guardPath = run->guardPath;
  // A journal of deletes that still counts (its magic not cleared), whose
  // removal a power loss may undo (rule 14).
  const bool deletesCount = run->movesJournaled;
  const uint32_t countAfter = run->movedCount;
  // What the run wrote in place is durable when it ends, whether or not a
  // journal named any of it: whatever it wrote since the table file's last
  // sync (a batch's records, a count of its deletes) is synced now. The
  // cut of the records behind the count of its deletes needs no sync (a
  // lost cut leaves bytes behind the count, which are no records).
  if (error == 0 && (run->written.Size() > 0 || run->countUnsynced) && LOWFILES::SyncFile(table) != 0)
    error = LOWFILES::kErrWriteFailed;
  // The records are durable: the journal of in-place writes is retired
  // (its magic cleared, not synced) and kept for the next run, as is one
  // kept from the run before that this run did not start again; one of
  // deletes goes (a count the file takes later might match its own). Both
  // stay for the repair at the next open when the records may not be
  // durable.
  bool keep = false;
  if (error == 0 && journal && run->journalMagic != kMoveMagic && !run->movesJournaled) {
    keep = ClearMagic(run->journal, false) == 0;
    if (keep) {
      TKeptJournal kept{guardPath, {}};
      kept.named.Add(run->journaled);
      kept.named.Add(run->staleRanges);
      KeptJournals().push_back(std::move(kept));
    }
  }
  DropRun(table);
  if (error == 0 && journal && !keep) {
    platform::DeleteFile(guardPath);
    if (deletesCount) {
      DropUnretired(guardPath);
      Unretired().push_back({guardPath, countAfter + 1, true});
    }
  }
  return LOWFILES::Error = error;
}

int16_t WritePlain(LOWFILES::TLowFile& table, uint64_t position, uint16_t length, uint32_t key, const void* data) {
  if (TRun* run = RunOf(table))
    return Queue(*run, position, static_cast<const uint8_t*>(data), length, key, nullptr);
  return LOWFILES::WriteBlock(table, position, length, key, data);
}

bool InRun(const LOWFILES::TLowFile& table) { return RunOf(table) != nullptr; }

void HeldBackAround(const LOWFILES::TLowFile& table, uint64_t from, uint64_t to, uint64_t& before,
                    uint64_t& after) {
  before = 0;
  after = UINT64_MAX;
  const TRun* run = RunOf(table);
  if (run && !run->moves.empty()) {
    const uint64_t count = run->countPosition, countEnd = count + 4;
    run->moved.Around(from, to, before, after);
    before = std::max(before, count < to ? countEnd : 0);
    after = std::min(after, countEnd > from ? std::max(count, from) : UINT64_MAX);
  } else if (run && !run->queue.empty() && !run->ascending) {
    run->queued.Around(from, to, before, after);
  } else if (run && !run->queue.empty()) {
    const auto below = [](const TQueued& q, uint64_t p) { return q.position < p; };
    const auto above = [](uint64_t p, const TQueued& q) { return p < q.position; };
    AroundRanges(run->queue.begin(), run->queue.end(),
                 std::lower_bound(run->queue.begin(), run->queue.end(), to, below),
                 std::upper_bound(run->queue.begin(), run->queue.end(), from, above), from,
                 [](const TQueued& q) { return std::make_pair(q.position, q.position + q.length); }, before, after);
  }
}

bool ReadWaitingMove(const LOWFILES::TLowFile& table, uint64_t position, uint16_t length, uint8_t* stored) {
  const TRun* run = RunOf(table);
  if (!run || run->moves.empty()) return false;
  const size_t index = run->lastMoveAt.LastAt(position);
  if (index == SIZE_MAX || run->moves[index].length != length) return false;
  std::memcpy(stored, run->movePool.data() + run->moves[index].at, length);
  return true;
}

int16_t QueueCount(LOWFILES::TLowFile& table, uint32_t count) {
  TRun* run = RunOf(table);
  return run ? QueueMove(*run, 0, nullptr, 0, count + 1) : (LOWFILES::Error = 0);
}

bool TakeBackMove(LOWFILES::TLowFile& table, uint64_t position) {
  TRun* run = RunOf(table);
  if (!run || run->moves.empty() || run->moves.back().length == 0 || run->moves.back().position != position)
    return false;
  run->movePool.resize(run->moves.back().at);
  run->moves.pop_back();
  run->moved.Clear();
  run->lastMoveAt.Clear();
  for (size_t i = 0; i < run->moves.size(); ++i)
    if (run->moves[i].length > 0) NoteMove(*run, i);
  return true;
}

int16_t WritePlannedMoves(LOWFILES::TLowFile& table, const std::vector<TPlannedMove>& moves, uint32_t countBefore,
                          uint32_t countAfter, const std::vector<uint8_t>& records) {
  TRun* run = RunOf(table);
  if (!run) return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  // What waits goes first (rule 11); the records the plan moves are read
  // from their old places at a repair: they are on the disk before the
  // journal names them (so is what a journal of rules 7-9 names).
  if (!run->queue.empty() && Drain(*run) != 0) return LOWFILES::Error;
  if (!run->moves.empty() && DrainMoves(*run) != 0) return LOWFILES::Error;
  if (SyncRunTable(*run) != 0) return LOWFILES::Error;
  std::vector<uint8_t> block;
  bool fresh = false;
  if (StartJournal(*run, kPlanMagic, block, fresh) != 0) return LOWFILES::Error;
  run->staleRanges.Clear();
  block.resize(kPlanHeadSize + moves.size() * kPlanEntrySize + kSumSize);
  bytes::PutU32(block.data() + 8, countBefore);
  bytes::PutU32(block.data() + 12, countAfter);
  bytes::PutU16(block.data() + 16, moves.empty() ? 0 : moves.front().length);
  bytes::PutU32(block.data() + 18, uint32_t(moves.size()));
  for (size_t k = 0; k < moves.size(); ++k) {
    bytes::PutU64(block.data() + kPlanHeadSize + k * kPlanEntrySize, moves[k].position);
    bytes::PutU64(block.data() + kPlanHeadSize + k * kPlanEntrySize + 8, moves[k].from);
  }
  const size_t sumAt = block.size() - kSumSize;
  bytes::PutU32(block.data() + sumAt, CheckSum(block.data(), sumAt, SealOf(run->generation)));
  if (WriteJournalSynced(*run, block, fresh) != 0) return JournalStands(*run, countBefore);
  // Until the count after is on the disk, the plan is finished at the next
  // open; that count is synced at once, as the records behind it, which a
  // repair would read, go with the cut that follows.
  uint8_t count[4];
  bytes::PutU32(count, countAfter);
  if (WritePieces(*run, moves, records) != 0 || LOWFILES::SyncFile(table) != 0 ||
      LOWFILES::WriteBlock(table, run->countPosition, sizeof count, 0, count) != 0 || LOWFILES::SyncFile(table) != 0)
    return JournalStands(*run, countBefore);
  // Any other count the file takes in the run retires the journal first.
  run->movesJournaled = true;
  run->movedCount = countAfter;
  run->written.Clear();
  run->countUnsynced = false;
  return LOWFILES::Error = 0;
}

void SetRunBatchBytes(size_t bytes) { g_runBatch = bytes == 0 ? kDefaultRunBatch : bytes; }

}  // namespace RecordGuard
