#include "engine/storage/zet01_readers.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/common.h"
#include "engine/base/crypt.h"
#include "engine/base/lowfiles.h"
#include "engine/storage/btrees.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet01_filereads.h"
#include "platform/files.h"

namespace Zet01 {
namespace {

using ZetTable::TZetTable;
using Clock = std::chrono::steady_clock;

// Records a run read ahead holds at most (rule 8): as many as a sequential
// miss of a writer's cache fetches.
constexpr uint32_t kRunBytes = 16384;

// Rule 9: runs of records, record-aligned (run k of a file holds records
// k * perRun + 1 ..), each as the file held it under a generation: for a
// reader its epoch (the file's bytes as trusted since its last judgement
// that let go of what it kept), for a table open to write the file's change
// number (lowfiles.h rule 13). A run is read whole in one read on its first
// use and kept as the file holds it: a record is unscrambled when it is
// served (a walk by an index serves few of a run's records). A run of
// another generation is never served. The runs of all tables share
// kRunCacheBytes, and room that the index trees' pages leave of their
// shared budget (BTREES::Lend): a new run takes a free share, else room
// lent, else the place of the least recently used run. Lent room goes back
// run by run, the least recently used first, when a page needs it and that
// run was used before the least recently used page; so pages and runs
// beyond kRunCacheBytes stay within the trees' budget together, and a walk
// whose pages it passes are not needed again keeps runs in their room.
constexpr uint32_t kCachedRunBytes = 4096;
class TRunCache {
 public:
  // Record recno of t from the run of file under generation, read
  // now when it is not kept, into buffer. false (nothing served) when the
  // run could not be read as far as recno: the read is then the caller's.
  bool Read(const TZetTable& t, const LOWFILES::TLowFile* file, uint64_t generation, uint32_t recno,
            uint8_t* buffer) {
    const size_t length = t.recordLength;
    if (length == 0 || length > kCachedRunBytes || recno == 0) return false;
    const uint32_t perRun = uint32_t(kCachedRunBytes / length);
    const TKey key{file, generation, (recno - 1) / perRun, uint32_t(length)};
    auto found = index_.find(key);
    if (found == index_.end()) {
      const uint32_t at = TakeRoom();
      if (at == kNone) return false;
      TRun& run = runs_[at];
      uint32_t got = 0;
      if (ReadStoredRun(t, key.run * perRun + 1, perRun, run.bytes.get(), got) != 0 || got == 0) {
        Drop(at);
        return false;
      }
      run.key = key;
      run.count = got;
      found = index_.emplace(key, at).first;
    }
    const uint32_t at = found->second;
    Use(at);
    const uint32_t offset = (recno - 1) % perRun;
    if (offset >= runs_[at].count) return false;
    std::memcpy(buffer, runs_[at].bytes.get() + offset * length, length);
    Crypt::UnscrambleBlock(buffer, length, t.tableKey);
    return true;
  }

  // Lets go of every run and of the room lent; the runs' own share is then
  // bytes (rounded down to whole runs).
  void Reset(size_t bytes) {
    Clear();
    share_ = uint32_t(bytes / kCachedRunBytes);
  }
  void Clear() {
    while (oldest_ != kNone) Drop(oldest_);
    BTREES::ReturnLent(size_t(lent_) * kCachedRunBytes);
    lent_ = 0;
  }

  // For the trees' page cache (BTREES::TBorrower): the use of the run
  // whose room goes back next (room lent that holds no run: 0), and giving
  // it back.
  bool NextToGive(uint64_t& used) const {
    if (lent_ == 0) return false;
    used = held_ < share_ + lent_ ? 0 : runs_[oldest_].used;
    return true;
  }
  size_t GiveBack() {
    if (lent_ == 0) return 0;
    if (held_ >= share_ + lent_) Drop(oldest_);
    --lent_;
    return kCachedRunBytes;
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct TKey {
    const LOWFILES::TLowFile* file = nullptr;
    uint64_t generation = 0;
    uint32_t run = 0;
    uint32_t length = 0;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    size_t operator()(const TKey& k) const {
      return std::hash<uint64_t>()((k.generation * 0x9E3779B97F4A7C15ull) ^ (uint64_t(k.run) << 16) ^ k.length ^
                                   uint64_t(reinterpret_cast<uintptr_t>(k.file)));
    }
  };
  // A run kept (on the recency list) or a free place (bytes none).
  struct TRun {
    TKey key;
    uint32_t count = 0;
    uint64_t used = 0;
    uint32_t newer = kNone;
    uint32_t older = kNone;
    std::unique_ptr<uint8_t[]> bytes;
  };

  // The place for a new run, on the recency list with its bytes: a free
  // share, room lent, else the least recently used run's place.
  uint32_t TakeRoom() {
    // Room the trees took back while they were set up afresh is no longer
    // lent.
    if (lent_ > BTREES::LentBytes() / kCachedRunBytes) lent_ = uint32_t(BTREES::LentBytes() / kCachedRunBytes);
    while (held_ > share_ + lent_) Drop(oldest_);
    if (held_ == share_ + lent_) {
      // With no run kept (no share), only room the pages leave free.
      const uint64_t before = oldest_ != kNone ? runs_[oldest_].used : 0;
      if (!BTREES::Lend(kCachedRunBytes, before, kBorrower)) {
        if (oldest_ == kNone) return kNone;
        const uint32_t at = oldest_;
        index_.erase(runs_[at].key);
        runs_[at].key = TKey();
        runs_[at].count = 0;
        return at;
      }
      ++lent_;
    }
    uint32_t at;
    if (free_.empty()) {
      at = uint32_t(runs_.size());
      runs_.emplace_back();
    } else {
      at = free_.back();
      free_.pop_back();
    }
    runs_[at].bytes.reset(new uint8_t[kCachedRunBytes]);
    ++held_;
    LinkNewest(at);
    return at;
  }

  // Takes run at off the recency list and frees its bytes.
  void Drop(uint32_t at) {
    TRun& run = runs_[at];
    if (run.key.file) index_.erase(run.key);
    Unlink(at);
    run = TRun();
    free_.push_back(at);
    --held_;
  }

  void Use(uint32_t at) {
    runs_[at].used = BTREES::UseClock();
    if (newest_ == at) return;
    Unlink(at);
    LinkNewest(at);
  }
  void LinkNewest(uint32_t at) {
    TRun& run = runs_[at];
    run.used = BTREES::UseClock();
    run.newer = kNone;
    run.older = newest_;
    (newest_ != kNone ? runs_[newest_].newer : oldest_) = at;
    newest_ = at;
  }
  void Unlink(uint32_t at) {
    TRun& run = runs_[at];
    (run.newer != kNone ? runs_[run.newer].older : newest_) = run.older;
    (run.older != kNone ? runs_[run.older].newer : oldest_) = run.newer;
  }

  static const BTREES::TBorrower kBorrower;
  std::vector<TRun> runs_;
  std::vector<uint32_t> free_;
  std::unordered_map<TKey, uint32_t, THash> index_;
  uint32_t newest_ = kNone;
  uint32_t oldest_ = kNone;
  // Runs kept, and the places of kCachedRunBytes lent by the trees.
  uint32_t held_ = 0;
  uint32_t lent_ = 0;
  uint32_t share_ = uint32_t(kRunCacheBytes / kCachedRunBytes);
};
TRunCache g_runs;
const BTREES::TBorrower TRunCache::kBorrower = {
    [](uint64_t& used) { return g_runs.NextToGive(used); },
    [] { return g_runs.GiveBack(); },
};
bool g_cachedRuns = true;

// What a reader keeps between its reads, for the table object it was made
// for.
struct TReaderState {
  const TZetTable* table = nullptr;
  // Rule 4: the record a step judged against the key it reached.
  uint32_t steppedRecno = 0;
  std::vector<uint8_t> stepped;
  // Room for the record a step judges (SteppedKeyHoldsItsRecord).
  std::vector<uint8_t> judged;
  // Rule 7: the walk's first step is still to come (confirmed); a writer
  // was found by the last judgement; steps trusted since; when it was
  // taken; the guard's pending move then.
  bool firstStep = false;
  bool writerFound = true;
  int trusted = 0;
  int64_t judgedAt = 0;
  uint32_t pendingMove = 0;
  // The files' change stamp at the last judgement (0: none taken yet), and
  // whether it was settled then: no write since can have left it the same.
  uint64_t stamp = 0;
  bool settled = false;
  // Rule 5: a linked walk's judgement, taken at its seek: the files' change
  // stamp then (0: none taken yet) and whether a writer held the table.
  uint64_t linkStamp = 0;
  bool linkWriterFound = true;
  // Rule 8: the record read last and the run read ahead (plain records
  // runFirst .. runFirst + runCount - 1).
  uint32_t lastRead = 0;
  uint32_t runFirst = 0;
  uint32_t runCount = 0;
  std::vector<uint8_t> run;
  uint32_t readsOneByOne = 0;
  // Rule 9: the epoch of what the reader trusts now.
  uint64_t epoch = 0;
  // Rule 10: the indexes (a bit per slot) last judged in doubt with no
  // writer holding the table: a stopped run's leftover, refused beside a
  // writer too until the file says otherwise.
  uint16_t leftInDoubt = 0;
};
std::array<TReaderState, ZetTable::kTableSlots> g_readers;

bool g_walkCutShort = false;

// The state of the reader of slot; a state made for another table object
// starts afresh.
TReaderState* StateOf(int slot, const TZetTable& t) {
  if (slot < 1 || slot > ZetTable::kTableSlots) return nullptr;
  TReaderState& s = g_readers[size_t(slot - 1)];
  if (s.table != &t) {
    s = TReaderState();
    s.table = &t;
  }
  return &s;
}

ShortStr TablePath(const TZetTable& t) { return Common::AppendStrCopy(t.directory, t.fileName); }

// Whether another program holds the table file open to write now (its
// share lock).
bool WriterHolds(TZetTable& t) {
  const TZetTable& owner = FileOwnerOf(t);
  return platform::FileOpenForWriting(TablePath(owner).view());
}

// Whether a writer that holds the table still opens it (rule 10): asked
// after WriterHolds.
bool WriterOpening(TZetTable& t) { return platform::FileBeingOpened(TablePath(FileOwnerOf(t)).view()); }

// The change stamps of the table file and of its open index files, mixed
// (rule 7), and, when settled is given, whether every one of them is
// settled (platform::FileChangeStamp; only then are the clock and the file
// systems asked).
uint64_t ChangeStamp(TZetTable& t, bool* settled = nullptr) {
  const TZetTable& owner = FileOwnerOf(t);
  const auto stampOf = [settled](std::string_view path, bool& fileSettled) {
    return settled ? platform::FileChangeStamp(path, fileSettled) : platform::FileChangeStamp(path);
  };
  bool allSettled = false;
  uint64_t stamp = stampOf(TablePath(owner).view(), allSettled);
  for (int index = Zet00::FirstIndexSlot(t); index <= t.highestIndexSlot; ++index) {
    if (!t.indexes[size_t(index)]) continue;
    bool indexSettled = false;
    stamp = (stamp ^ stampOf(Zet00::IndexPath(t, index).view(), indexSettled)) * 31;
    allSettled = allSettled && indexSettled;
  }
  if (AfterChangeStamp) AfterChangeStamp(stamp, allSettled);
  if (settled) *settled = allSettled;
  return stamp;
}

int64_t NowMicroseconds() {
  if (ReaderClock) return ReaderClock();
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Rule 7's judgement, taken now: a writer holds the table, or one came and
// went since the judgement before (the files' stamps changed).
// The guard's pending move is looked for afresh at a walk's first
// judgement and after a pause (walkStarts); else, with no writer found and
// the stamps unchanged, it is the one found before: no writer came since,
// so the guard is as it was. What a trusted reader kept (rule 9) goes then
// too, and whenever a writer is found.
void Judge(int slot, TZetTable& t, TReaderState& s, bool walkStarts) {
  bool settled = false;
  const uint64_t stamp = ChangeStamp(t, &settled);
  const bool changed = s.stamp != 0 && stamp != s.stamp;
  s.writerFound = WriterHolds(t) || changed;
  s.stamp = stamp;
  s.settled = settled;
  s.pendingMove = s.writerFound ? 0 : walkStarts ? PendingMoveFrom(slot) : s.pendingMove;
  if (s.writerFound || walkStarts) s.epoch = LOWFILES::NewChangeNumber();
  s.judgedAt = NowMicroseconds();
  s.trusted = 0;
}

// The record a step judges (rule 2): while the step is trusted (rule 7),
// from the runs kept (rule 9); else, and when the run could not be read,
// from the file as it is now, never from a run read ahead for a walk by
// record order (rule 8): that run may have been read before the judgement
// that found a writer or a pause. As any read out of record order, it
// drops that run.
bool ReadJudgedRecord(int slot, TZetTable& t, TReaderState& s, uint32_t recno, uint8_t* record) {
  const LOWFILES::TLowFile* file = FileOwnerOf(t).tableFile.get();
  KeepSteppedRecord(slot, 0, nullptr);
  if (!ReadingEnabled()) {
    // As every record read while reading is disabled (zet01_filereads.h).
    LOWFILES::Error = 0;
    std::memset(record, 0, t.recordLength);
    return true;
  }
  s.lastRead = recno;
  s.runCount = 0;
  if (g_cachedRuns && t.trustedPages && !s.writerFound && s.epoch != 0 && file &&
      g_runs.Read(t, file, s.epoch, recno, record))
    return true;
  return ReadRecordFromFile(t, recno, record) == 0;
}

// What the header of the index file a reader walks says now (rule 10):
// its count (a count, or one of the unsettled values of zet00_index.h),
// known when it could be read.
struct TIndexMark {
  bool known = false;
  int32_t count = 0;
  // Whether a change or a build of the index may be under way or was cut
  // short: a negative count that is not kConfirmedCount - g.
  bool InDoubt() const { return known && count < 0 && !Zet00::IsConfirmedCount(count); }
  bool Building() const { return known && count == Zet00::kBuildingCount; }
  // Whether no build in place fell between this mark and later, read after
  // it: the same count, or unsettled counts of one generation (a change
  // under way and its pages written, in turn), neither of them a build's.
  bool SameBuild(const TIndexMark& later) const {
    if (known != later.known || Building() || later.Building()) return false;
    if (!known || count == later.count) return true;
    return Zet00::IsUnsettledCount(count) && Zet00::IsUnsettledCount(later.count) &&
           Zet00::IndexGeneration(count) == Zet00::IndexGeneration(later.count);
  }
};

// Whether index of t is one a writer elsewhere may change (not the
// reader's own temporary index) and the table is read beside writers: the
// index rule 10 judges.
bool JudgedIndex(TZetTable& t, int index) {
  return !FileOwnerOf(t).Writable() && !t.countUnknown && index >= 0 && index < ZetTable::kIndexSlots &&
         t.indexes[size_t(index)] &&
         t.indexes[size_t(index)]->fileName.view().find(Zet00::kTemporaryMark) == std::string_view::npos;
}

// Reads mark as the index file's header holds it now; false when the read
// failed (a step taken then does not stand). An index rule 10 does not
// judge has a mark that never changes.
bool ReadIndexMark(int slot, TZetTable& t, int index, TIndexMark& mark) {
  mark = TIndexMark();
  if (!JudgedIndex(t, index)) return true;
  if (!Zet00::ReadFileHeaderCount(slot, index, mark.count)) return false;
  mark.known = true;
  return true;
}

// Whether mark says that the index file's pages hold every confirmed
// change while the file was last written before this machine started
// (rule 10): the writer's pages and records since their last sync may have
// been lost to the stop, and the mark stands over what is left.
bool ConfirmedBeforeBoot(const TZetTable& t, int index, const TIndexMark& mark) {
  if (!mark.known || !Zet00::IsConfirmedCount(mark.count)) return false;
  const ShortStr path = Zet00::IndexPath(t, index);
  return ChangedBeforeBoot ? ChangedBeforeBoot(path.view()) : platform::FileChangedBeforeBoot(path.view());
}

// Refuses the walk by index with the text that names the fix (rule 10);
// answers 2.
int RefuseIndexToRebuild(const TZetTable& t, int index) {
  Common::SetFileErrorText(Common::kErrRead, kIndexToRebuildText, Zet00::IndexPath(t, index));
  g_walkCutShort = true;
  return Common::kErrRead;
}

// What one look at an index file finds (rule 10), in the order JudgeIndex
// asks: the file replaced; its mark unreadable (the step's tries judge
// that); the mark whole (settled, or confirmed since this machine
// started); in doubt beside a writer that changes it key by key; in doubt
// beside a writer that may be a stopped run's heir (this reader found the
// index so with no writer before, or the writer still opens the table); in
// doubt with nobody holding the table.
enum class TIndexLook { kReplaced, kUnread, kWhole, kChangedByWriter, kLeftToWriter, kLeftInDoubt };

TIndexLook LookAtIndex(int slot, TZetTable& t, int index, const TReaderState* s, TIndexMark& mark) {
  if (Zet00::LetReplacedIndexGo(slot, index)) return TIndexLook::kReplaced;
  if (!ReadIndexMark(slot, t, index, mark)) return TIndexLook::kUnread;
  if (StepMomentHook) StepMomentHook(TStepMoment::kMarkRead);
  if (!mark.InDoubt() && !ConfirmedBeforeBoot(t, index, mark)) return TIndexLook::kWhole;
  // Asked after the mark: a writer takes its opening byte before its share
  // byte, and lets it go only once its open judged every index (the old
  // file of one it rebuilds says kBuildingCount from then on).
  if (!WriterHolds(t)) return TIndexLook::kLeftInDoubt;
  const bool leftBefore = s && (s->leftInDoubt & (1u << index)) != 0;
  return leftBefore || WriterOpening(t) ? TIndexLook::kLeftToWriter : TIndexLook::kChangedByWriter;
}

// Rule 10 before a confirmed step by index of t: false (the walk cut
// short, the error reported) when the index file is no longer the one at
// its name, or when a change or build of it was cut short, stopped before
// a power loss or is left to a writer still taking it over; mark then says
// what the file's header holds. The reader remembers an index it found in
// doubt with no writer (leftInDoubt) until a look finds it whole or
// replaced: a writer that takes the table over from a stopped run has not
// yet marked its stale keys as being rebuilt, and nothing in the file
// tells that from a change under way.
bool JudgeIndex(int slot, TZetTable& t, int index, TIndexMark& mark) {
  if (!JudgedIndex(t, index)) return true;
  TReaderState* s = StateOf(slot, t);
  const uint16_t bit = uint16_t(1u << index);
  const auto remember = [&](bool inDoubt) {
    if (s) s->leftInDoubt = uint16_t(inDoubt ? s->leftInDoubt | bit : s->leftInDoubt & ~bit);
  };
  // A writer may settle the index, or put a rebuilt file in its place, and
  // let the table go between the look at the mark and the look for a
  // writer: an index is left in doubt only when a second look says so too.
  TIndexLook look = LookAtIndex(slot, t, index, s, mark);
  if (look == TIndexLook::kLeftInDoubt) look = LookAtIndex(slot, t, index, s, mark);
  switch (look) {
    case TIndexLook::kReplaced:
      // What the walk read before may be the old file's stale keys.
      remember(false);
      CutWalkShort(slot);
      return false;
    case TIndexLook::kUnread:
    case TIndexLook::kChangedByWriter:
      return true;
    case TIndexLook::kWhole:
      remember(false);
      return true;
    case TIndexLook::kLeftToWriter:
      CutWalkShort(slot);
      return false;
    case TIndexLook::kLeftInDoubt:
      break;
  }
  // An index with a journal of its own settles through it.
  const ShortStr path = Zet00::IndexPath(t, index);
  if (Zet00::IndexJournaledHook && Zet00::IndexJournaledHook(slot, index, path.view())) return true;
  remember(true);
  RefuseIndexToRebuild(t, index);
  return false;
}

}  // namespace

bool ReadsBesideWriters(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  return t && !FileOwnerOf(*t).Writable();
}

namespace {

// Rule 11 with the reader's state s of t (null: none kept) already looked
// up: the look at the guard file, made where a walk begins, by number, or
// while the reads are refused.
int LookForDeletesLeft(int slot, TZetTable& t, TReaderState* s) {
  TZetTable& owner = FileOwnerOf(t);
  const bool before = owner.deletesLeft;
  uint32_t countAfter = 0;
  bool torn = false;
  owner.deletesLeft = DeletesLeftUnfinished(owner, countAfter, torn);
  owner.tornLeft = torn;
  if (!owner.deletesLeft) {
    // The journal went: the file's count is the one its end left.
    if (int32_t count = 0; before && CountInFileNow(owner, count)) t.recordCount = owner.countInFile = count;
    return 0;
  }
  t.recordCount = int32_t(countAfter);
  if (s) s->runCount = 0;
  g_walkCutShort = true;
  return ReportDeletesLeft(slot);
}

// Whether a read of record recno must look at the guard file (rule 11): a
// walk by record order looks once, at its first read; a read that takes
// what a step kept only while the reads are refused.
bool LooksForDeletes(const TZetTable& owner, const TReaderState* s, uint32_t recno, bool stepped) {
  return owner.deletesLeft || !(stepped || (s && recno == s->lastRead + 1 && recno != 1));
}

}  // namespace

int RefuseReadOfDeletesLeft(int slot, TZetTable& t, uint32_t recno, bool stepped) {
  TZetTable& owner = FileOwnerOf(t);
  if (owner.Writable() || t.countUnknown) return 0;
  TReaderState* s = StateOf(slot, t);
  return LooksForDeletes(owner, s, recno, stepped) ? LookForDeletesLeft(slot, t, s) : 0;
}

bool DeletesLeft(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  return t && FileOwnerOf(*t).deletesLeft;
}

namespace {

// Whether no open with rights can finish what the table file's journal
// left (rule 11): the file carries the read-only attribute, which refuses
// every open to write, or its folder takes no change (the guard file's
// removal).
bool NoWriterCanFinish(const TZetTable& owner) {
  uint32_t attributes = 0;
  if (platform::GetAttributes(TablePath(owner).view(), attributes) == platform::kDosOk &&
      (attributes & platform::kAttrReadOnly) != 0)
    return true;
  const std::string folder = platform::ResolvePath(owner.directory.empty() ? "." : owner.directory.view());
  return ::access(folder.c_str(), W_OK) != 0;
}

}  // namespace

int ReportDeletesLeft(int slot) {
  TZetTable *t = ZetTable::Table(slot);
  if (!t || WriterHolds(*t))
    return ReportChangedElsewhere(slot);
  const TZetTable &owner = FileOwnerOf(*t);
  Common::SetFileErrorText(Common::kErrRead,
                           owner.tornLeft             ? kRecordToRepairText
                           : NoWriterCanFinish(owner) ? kDeletesToCopyText
                                                      : kDeletesToFinishText,
                           TablePath(owner));
  return Common::kErrRead;
}

void KeepSteppedRecord(int slot, uint32_t recno, const uint8_t *record) {
  TZetTable* t = ZetTable::Table(slot);
  TReaderState* s = t ? StateOf(slot, *t) : nullptr;
  if (!s) return;
  s->steppedRecno = 0;
  if (recno == 0 || FileOwnerOf(*t).Writable()) return;
  s->steppedRecno = recno;
  s->stepped.assign(record, record + t->recordLength);
}

// Rule 12, after records first .. first + got - 1 were read from the file:
// how many of them are still the table's by the count the file holds now,
// read after them, and the count that deletes under way then leave. A
// delete moves the file's last record into the deleted one's place and then
// lowers the count (a delete of marked records moves many, each from behind
// the count it leaves, before it lowers the count once): what the records
// read hold of such an old place is a record the walk may have met at its
// new one. The deletes under way are asked first and the count after them:
// deletes whose moves were written before the records were read show then
// either still under way or their smaller count, where a count read before
// them may be one they lowered (and whose journal they retired or wrote
// over) in between. A run read with nobody writing asks only when it
// reaches the count: behind it lies no old place. Beside a writer every
// read asks (the reads are then one by one).
static uint32_t RecordsStillCounted(TZetTable& t, uint32_t first, uint32_t got, bool besideWriter) {
  const TZetTable& owner = FileOwnerOf(t);
  int32_t now = 0;
  if (got == 0) return 0;
  uint32_t last = UINT32_MAX;
  if (!besideWriter) {
    if (!CountInFileNow(owner, now) || now < 0) return got;
    last = uint32_t(now);
    if (first + got - 1 < last) return got;
  }
  // (Asked again only when the table file changed: CountLeftNow.)
  last = std::min(last, CountLeftNow(t, !owner.Writable() && !t.countUnknown));
  return first > last ? 0 : std::min(got, last - first + 1);
}

bool StillCounted(int slot, uint32_t recno) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t || FileOwnerOf(*t).Writable() || t->countUnknown) return true;
  return RecordsStillCounted(*t, recno, 1, true) == 1;
}

bool ReadAsReader(int slot, TZetTable& t, uint32_t recno, uint8_t* buffer) {
  TReaderState* s = StateOf(slot, t);
  // Rule 4: what a step kept serves this read alone, when it is of that
  // record; any read drops it.
  bool stepped = false;
  if (s && s->steppedRecno != 0) {
    stepped = s->steppedRecno == recno && recno != 0 && ReadingEnabled() && s->stepped.size() == t.recordLength;
    if (stepped) std::memcpy(buffer, s->stepped.data(), t.recordLength);
    s->steppedRecno = 0;
  }
  if (recno == 0 || !ReadingEnabled()) {
    LOWFILES::Error = 0;
    std::memset(buffer, 0, t.recordLength);
    return true;
  }
  // (A table whose count is unknown has no reader's judgement.)
  if (!t.countUnknown && LooksForDeletes(FileOwnerOf(t), s, recno, stepped) && LookForDeletesLeft(slot, t, s) != 0) {
    LOWFILES::Error = LOWFILES::kErrReadFailed;
    return true;
  }
  if (stepped) {
    LOWFILES::Error = 0;
    return true;
  }
  if (!s || t.countUnknown) return false;
  // Rule 8: the run read ahead.
  const bool sequential = recno == s->lastRead + 1;
  s->lastRead = recno;
  const size_t length = t.recordLength;
  if (sequential && recno >= s->runFirst && recno - s->runFirst < s->runCount) {
    std::memcpy(buffer, s->run.data() + (recno - s->runFirst) * length, length);
    LOWFILES::Error = 0;
    return true;
  }
  s->runCount = 0;
  if (!sequential) return false;
  // With a writer found, the next run's worth of reads read one by one
  // before it is judged again.
  uint32_t count = std::max<uint32_t>(1, uint32_t(kRunBytes / length));
  if (s->readsOneByOne > 0) {
    --s->readsOneByOne;
    count = 1;
  } else if (WriterHolds(t)) {
    s->readsOneByOne = count - 1;
    count = 1;
  }
  s->run.resize(count * length);
  uint32_t got = 0;
  if (ReadStoredRun(t, recno, count, s->run.data(), got) != 0) return false;
  const uint32_t read = got;
  got = RecordsStillCounted(t, recno, got, count == 1);
  if (got == 0) {
    // Rule 12: a record another program's delete took out of the count
    // since this walk counted (its moved record already met in its new
    // place): the walk cannot go on, as at a record cut away.
    if (read == 0) return false;
    ReportChangedElsewhere(slot);
    LOWFILES::Error = LOWFILES::kErrReadFailed;
    return true;
  }
  for (uint32_t i = 0; i < got; ++i) Crypt::UnscrambleBlock(s->run.data() + i * length, length, t.tableKey);
  s->runFirst = recno;
  // A record read alone beside a writer serves no read after it.
  s->runCount = count == 1 ? 0 : got;
  std::memcpy(buffer, s->run.data(), length);
  LOWFILES::Error = 0;
  return true;
}

bool TakeCachedRecord(int, TZetTable& t, uint32_t recno, uint8_t* buffer) {
  const LOWFILES::TLowFile* file = FileOwnerOf(t).tableFile.get();
  if (!g_cachedRuns || !FileOwnerOf(t).Writable() || t.countUnknown || !file || file->beforeAccess ||
      !ReadingEnabled())
    return false;
  // Runs are read only while the file stays as it was at the miss before:
  // between writes, a run would be read for one record.
  static const LOWFILES::TLowFile* lastFile = nullptr;
  static uint64_t lastChanges = 0;
  if (file != lastFile || file->changes != lastChanges) {
    lastFile = file;
    lastChanges = file->changes;
    return false;
  }
  return g_runs.Read(t, file, file->changes, recno, buffer);
}

void SetCachedRuns(bool on) {
  g_cachedRuns = on;
  if (!on) g_runs.Clear();
}

void SetRunCacheShare(size_t bytes) { g_runs.Reset(bytes); }

void ForgetReader(int slot) {
  if (slot >= 1 && slot <= ZetTable::kTableSlots) g_readers[size_t(slot - 1)] = TReaderState();
}

bool SteppedKeyHoldsItsRecord(int slot, uint8_t indexSlot, const uint8_t* key) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return false;
  if (FileOwnerOf(*t).Writable() || t->countUnknown) return true;
  const uint32_t recno = Zet00::KeyRecordNumber(key);
  // A trusted step (rule 7) takes the pending move of its judgement.
  TReaderState* s = StateOf(slot, *t);
  const bool trusted = t->trustedPages && s;
  const uint32_t moved = trusted ? s->pendingMove : PendingMoveFrom(slot);
  if ((t->recordCount >= 0 && recno > uint32_t(t->recordCount)) || recno == moved) return false;
  // A careful step asks the count the file holds now, after the old place
  // (rule 2): a delete whose smaller count was written since leaves no
  // pending move, and its moved record's old place lies past that count,
  // while this process's count (and the file, until the writer cuts it)
  // still takes it in.
  if (!trusted) {
    int32_t now = 0;
    if (CountInFileNow(FileOwnerOf(*t), now) && now >= 0 && recno > uint32_t(now)) return false;
  }
  if (!s) return false;
  std::vector<uint8_t>& record = s->judged;
  record.resize(t->recordLength);
  // A record within the count that cannot be read tells nothing of its key:
  // it is read again (rule 5's tries), and a step that still cannot read it
  // is a failed step (cut short beside a writer), never a key passed over,
  // which would leave the record out of a walk that ends as if whole.
  const int32_t errorBefore = Common::LastError();
  bool read = false;
  for (int again = 0; again < kReaderStepRetries && !read; ++again)
    read = ReadJudgedRecord(slot, *t, *s, recno, record.data());
  if (!read) {
    CutWalkShortAfterFailedStep(slot, indexSlot == t->linkIndex);
    return false;
  }
  ForgetStepError(errorBefore);
  const bool holds = RecordHoldsKey(slot, indexSlot, record.data(), key);
  if (holds) {
    std::swap(s->stepped, record);
    s->steppedRecno = recno;
  }
  return holds;
}

bool RecordHoldsKey(int slot, uint8_t indexSlot, const uint8_t* record, const uint8_t* key) {
  const TZetTable* t = ZetTable::Table(slot);
  if (!t || indexSlot >= ZetTable::kIndexSlots || !t->indexes[indexSlot]) return false;
  std::array<uint8_t, ZetTable::kMaxKeySize> built{};
  return Zet00::MakeKey(slot, indexSlot, record, built.data(), Zet00::KeyRecordNumber(key)) == 0 &&
         std::memcmp(built.data(), key, Zet00::KeyLength(t->indexes[indexSlot]->header.data())) == 0;
}

uint32_t CountAfterDeletesUnderWay(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t || FileOwnerOf(*t).Writable() || t->countUnknown) return UINT32_MAX;
  return CountAfterDeletesUnderWay(*t);
}

uint32_t PendingMoveFrom(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t || FileOwnerOf(*t).Writable() || t->countUnknown) return 0;
  return MoveStandingAtOldPlace(*t);
}

int ReportChangedElsewhere(int slot) {
  const TZetTable* t = ZetTable::Table(slot);
  const ShortStr path = t ? TablePath(*t) : ShortStr();
  Common::SetFileErrorText(Common::kErrRead, kChangedElsewhereText, path);
  return Common::kErrRead;
}

int ConfirmRecordUnchanged(int slot, uint32_t recno, const uint8_t* record) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t || FileOwnerOf(*t).Writable() || recno == 0 || t->countUnknown || !ReadingEnabled()) return 0;
  std::vector<uint8_t> now(t->recordLength);
  if (ReadRecordFromFile(*t, recno, now.data()) == 0 && std::memcmp(now.data(), record, now.size()) == 0) return 0;
  return ReportChangedElsewhere(slot);
}

int ReadForRecord(int slot, uint32_t recno, const uint8_t* record, uint32_t block,
                  const std::function<void(WINMEMOS::TMemoFile& memos)>& read) {
  TZetTable* owner = ZetTable::FileOwner(slot);
  if (!owner) {
    Common::SetFileError(Common::kErrRead, {});
    return Common::kErrRead;
  }
  read(owner->memoFile);
  return block == 0 ? 0 : ConfirmRecordUnchanged(slot, recno, record);
}

int ReadForCurrentRecord(int slot, uint32_t block, const std::function<void(WINMEMOS::TMemoFile& memos)>& read) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return ReadForRecord(slot, 0, nullptr, block, read);
  // A buffer shorter than a record holds none read from the file.
  const bool whole = t->recordBuffer.size() >= t->recordLength;
  return ReadForRecord(slot, whole ? t->currentRecord : 0, t->recordBuffer.data(), block, read);
}

void CutWalkShort(int slot) {
  ReportChangedElsewhere(slot);
  g_walkCutShort = true;
}

void CutWalkShortReported() { g_walkCutShort = true; }

void StartLinkedWalk(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  TReaderState* s = t && !FileOwnerOf(*t).Writable() ? StateOf(slot, *t) : nullptr;
  if (!s) return;
  s->linkStamp = ChangeStamp(*t);
  s->linkWriterFound = WriterHolds(*t);
}

void CutWalkShortAfterFailedStep(int slot, bool linked) {
  TZetTable* t = ZetTable::Table(slot);
  TReaderState* s = t ? StateOf(slot, *t) : nullptr;
  if (!s) return;
  // Without a judgement nothing tells that the pages stood still.
  const uint64_t judged = linked ? s->linkStamp : s->stamp;
  const bool writerFound = linked ? s->linkWriterFound : s->writerFound;
  if (judged == 0 || writerFound || ChangeStamp(*t) != judged || WriterHolds(*t)) {
    CutWalkShort(slot);
    return;
  }
  // Pages that do not agree while nobody wrote are damage: the walk is cut
  // short with it (95 and the index file, as the step reported it), never
  // ended as if whole.
  if (Common::LastError() == 0)
    Common::SetFileError(Zet00::kErrIndexDamaged, Zet00::IndexPath(*t, linked ? t->linkIndex : t->currentIndex));
  g_walkCutShort = true;
}

void ForgetStepError(int32_t before) {
  if (before != 0 || (Common::LastError() == 0 && Common::LastErrorText().empty())) return;
  ShortStr dropped;
  Common::ReadLastError(dropped);
}

bool WalkCutShort() { return g_walkCutShort; }

void StartWalkStep() { g_walkCutShort = false; }

bool ConfirmStep(int slot, const uint8_t* key, size_t keySize, TStepSeen seen,
                 const std::function<TStepSeen()>& take, bool linked) {
  TZetTable* t = ZetTable::Table(slot);
  const int index = !t ? -1 : linked ? t->linkIndex : t->currentIndex;
  TIndexMark mark;
  if (t && !JudgeIndex(slot, *t, index, mark)) return false;
  const auto failed = [](TStepSeen s) { return s == TStepSeen::kFailed || s == TStepSeen::kBack; };
  std::array<uint8_t, ZetTable::kMaxKeySize> found{};
  keySize = std::min(keySize, found.size());
  bool agreed = false;
  for (int again = 0; again < kReaderStepRetries && !agreed; ++again) {
    const TStepSeen before = seen;
    std::memcpy(found.data(), key, keySize);
    const TIndexMark markBefore = mark;
    if (StepMomentHook) StepMomentHook(TStepMoment::kBeforeTry);
    seen = take();
    if (StepMomentHook) StepMomentHook(TStepMoment::kAfterTry);
    // A try stands only over a whole tree: no build in place began before
    // it and went on into it, or fell within it.
    const bool whole = !t || (ReadIndexMark(slot, *t, index, mark) && markBefore.SameBuild(mark));
    agreed = whole && !failed(before) && !failed(seen) && seen == before &&
             (seen != TStepSeen::kKey || std::memcmp(found.data(), key, keySize) == 0);
  }
  if (agreed) return true;
  if (seen == TStepSeen::kFailed)
    CutWalkShortAfterFailedStep(slot, linked);
  else
    CutWalkShort(slot);
  return false;
}

void StartReaderWalk(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  TReaderState* s = t && !FileOwnerOf(*t).Writable() ? StateOf(slot, *t) : nullptr;
  if (!s) return;
  s->firstStep = true;
}

bool TrustNextStep(int slot, bool& cutShort) {
  cutShort = false;
  TZetTable* t = ZetTable::Table(slot);
  TReaderState* s = t && !FileOwnerOf(*t).Writable() ? StateOf(slot, *t) : nullptr;
  if (!s) return false;
  if (s->firstStep) {
    s->firstStep = false;
    Judge(slot, *t, *s, true);
    return false;
  }
  if (s->writerFound) return false;
  // The first step after a pause reads the tree afresh: what was kept from
  // before it may be a writer's since gone, unseen when the stamps were not
  // settled at the judgement before. Settled stamps that stayed the same
  // tell that nobody wrote since: what was kept stays, and only a caller's
  // pause is judged before the step, not the time slices the scheduler
  // takes from a busy walk.
  const int64_t waited = NowMicroseconds() - s->judgedAt;
  const bool paused = !s->settled && waited > kTrustedMicroseconds;
  const bool late = paused || waited > kSettledTrustMicroseconds;
  if (late || s->trusted >= kTrustedSteps) {
    const bool trustedBefore = s->trusted > 0;
    Judge(slot, *t, *s, paused);
    if (s->writerFound && trustedBefore) {
      CutWalkShort(slot);
      cutShort = true;
    }
    if (s->writerFound || paused) return false;
  }
  ++s->trusted;
  return true;
}

bool WriterCameDuringTrustedSteps(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  TReaderState* s = t ? StateOf(slot, *t) : nullptr;
  if (!s || s->writerFound) return false;
  Judge(slot, *t, *s, false);
  if (!s->writerFound) return false;
  CutWalkShort(slot);
  return true;
}

}  // namespace Zet01
