#include "engine/storage/zet01_navigation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/storage/btrees.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zet01_readers.h"
#include "engine/storage/zettable.h"
#include "platform/files.h"

namespace Zet01 {
namespace {

using ZetTable::TZetTable;
using KeyBuffer = std::array<uint8_t, ZetTable::kMaxKeySize>;

constexpr uint16_t kFound = 0;
constexpr uint16_t kNone = 1;
// The index a table of unknown count keeps its records in.
constexpr uint8_t kCountUnknownIndex = 1;

void WalkCountUnknownByIndex(TZetTable& t) {
  if (!t.countUnknown) return;
  t.orderMode = ZetTable::kOrderIndex;
  t.currentIndex = kCountUnknownIndex;
}

uint32_t RecordCount(const TZetTable& t) { return uint32_t(std::max(t.recordCount, 0)); }

// A limit as a whole key: a limit shorter than a key is zero-filled, so no
// comparison reads past it.
KeyBuffer LimitKey(const std::vector<uint8_t>& limit) {
  KeyBuffer key{};
  std::memcpy(key.data(), limit.data(), std::min(limit.size(), key.size()));
  return key;
}

uint32_t LimitRecord(const std::vector<uint8_t>& limit) { return Zet00::KeyRecordNumber(LimitKey(limit).data()); }

// a sorts before b in the order's index.
bool KeyBefore(const TZetTable& t, const uint8_t* a, const uint8_t* b) {
  return Zet00::KeyCompareProc(t.version)(a, b, t.indexes[t.currentIndex]->header.data());
}

void ReportOutOfMemory(const TZetTable& t) {
  if (!BTREES::OutOfMemory) return;
  BTREES::OutOfMemory = false;
  Common::SetFileError(Common::kErrOutOfMemory, Common::AppendStrCopy(t.directory, t.fileName));
}

uint32_t FirstOrLastKey(int slot, TZetTable& t, bool first, uint16_t& end) {
  const int index = t.currentIndex;
  uint8_t status;
  if (first && !t.lowLimit.empty()) {
    t.currentKey = LimitKey(t.lowLimit);
    status = Zet00::IndexSeek(slot, index);
  } else if (first) {
    status = Zet00::IndexFirst(slot, index);
  } else if (!t.highLimit.empty()) {
    t.currentKey = LimitKey(t.highLimit);
    status = Zet00::IndexSeek(slot, index);
    // Nothing at or above the limit: the last key lies below it.
    if (status == Zet00::kStatusNone)
      status = Zet00::IndexLast(slot, index);
    else if (status == Zet00::kStatusFound && KeyOutsideRange(slot))
      status = Zet00::IndexPrior(slot, index);
  } else {
    status = Zet00::IndexLast(slot, index);
  }
  end = status != Zet00::kStatusFound || KeyOutsideRange(slot) ? kNone : kFound;
  return end == kFound ? Zet00::KeyRecordNumber(t.currentKey.data()) : t.currentRecord;
}

uint32_t NextOrPriorKey(int slot, TZetTable& t, bool forward, uint16_t& end) {
  const KeyBuffer saved = t.currentKey;
  bool beyond;
  if (forward) {
    beyond = Zet00::IndexNext(slot, t.currentIndex) != Zet00::kStatusFound ||
             (!t.highLimit.empty() && KeyBefore(t, LimitKey(t.highLimit).data(), t.currentKey.data()));
  } else {
    beyond = Zet00::IndexPrior(slot, t.currentIndex) != Zet00::kStatusFound ||
             (!t.lowLimit.empty() && KeyBefore(t, t.currentKey.data(), LimitKey(t.lowLimit).data()));
  }
  if (!beyond) return Zet00::KeyRecordNumber(t.currentKey.data());
  end = kNone;
  t.currentKey = saved;
  return t.currentRecord;
}

// Whether the key just found names a record past the table's count, which
// no key of a table that knows its count does: the index is damaged.
bool KeyPastCount(const TZetTable& t) {
  return !t.countUnknown && t.recordCount >= 0 && Zet00::KeyRecordNumber(t.currentKey.data()) > RecordCount(t);
}

// Whether the step just taken failed on a damaged page of the index (a
// garbled count, a child out of the file), which the key operation has
// reported as 95 with the index's file.
bool StepMetDamage() {
  return Zet00::IndexStatus() == Zet00::kStatusFailed && BTREES::Error == BTREES::kErrDamaged;
}

// Whether the step just taken failed: damage, or a page the file did not
// hold whole when it was read.
bool StepFailed() { return Zet00::IndexStatus() == Zet00::kStatusFailed; }

// Whether a writer's step needs the index built again: a damaged page, or
// a key past the count.
bool StepNeedsRepair(const TZetTable& t, uint16_t end) { return end == kFound ? KeyPastCount(t) : StepMetDamage(); }

// Reports the damaged index of the order as 95 with its file and builds it
// again from the records; the table's position stays.
void RepairIndex(int slot, const TZetTable& t) {
  const int index = t.currentIndex;
  const ShortStr path = Zet00::IndexPath(t, index);
  Zet00::PushTablePosition(slot);
  Zet00::RebuildIndex(slot, index);
  Zet00::PopTablePosition(slot);
  Common::SetFileError(Zet00::kErrIndexDamaged, path);
}

// Whether the key just found names a record that holds it: read from the
// file as it is now, a record another program changed or moved since the
// key was written holds another key; a key past the count or at the old
// place of a moved record holds none (SteppedKeyHoldsItsRecord). The
// record that holds it is kept for the caller's read that follows the step
// (KeepSteppedRecord).
bool KeyNamesItsRecord(int slot, const TZetTable& t) {
  return SteppedKeyHoldsItsRecord(slot, t.currentIndex, t.currentKey.data());
}

// Whether the current key lies beyond key from in the walk's direction
// (record numbers included).
bool KeyBeyond(const TZetTable& t, const KeyBuffer& from, bool forward) {
  const uint8_t* header = t.indexes[t.currentIndex]->header.data();
  const BTREES::TCompareProc before = Zet00::KeyCompareProc(t.version);
  return forward ? before(from.data(), t.currentKey.data(), header) : before(t.currentKey.data(), from.data(), header);
}


// A reader's step (zet01_readers.h rules 2, 4, 5 and 7): keys whose record
// does not hold them are passed over in the walk's direction; a step is
// taken once while the reader trusts its pages, else confirmed (taken again
// until two in a row agree) or the walk is cut short. The index is left
// alone: a reader never writes. step is taken by its own type: a step
// wrapped in a std::function would cost an allocation per step.
template <typename Step>
uint32_t ReaderStep(int slot, TZetTable& t, bool forward, bool relative, uint16_t& end, Step& step) {
  // Nothing kept from an earlier step stays for a step that finds nothing.
  KeepSteppedRecord(slot, 0, nullptr);
  const int32_t errorBefore = Common::LastError();
  // The step asked for first, then steps over the keys passed.
  bool asked = true;
  const auto take = [&] { return asked ? step() : NextOrPriorKey(slot, t, forward, end); };
  for (;;) {
    const KeyBuffer from = t.currentKey;
    // What a try saw; a step from the key reached that found a key not
    // beyond it read pages that do not agree.
    const auto seen = [&] {
      if (end != kFound) return StepFailed() ? TStepSeen::kFailed : TStepSeen::kNone;
      return (relative || !asked) && !KeyBeyond(t, from, forward) ? TStepSeen::kBack : TStepSeen::kKey;
    };
    const auto takeFrom = [&] {
      t.currentKey = from;
      end = kFound;
      return take();
    };
    const auto cutShort = [&](uint32_t recno) {
      t.currentKey = from;
      end = kNone;
      return recno;
    };
    bool cut = false;
    std::optional<TReaderTrust> trust;
    if (TrustNextStep(slot, cut)) trust.emplace(t);
    if (cut) return cutShort(t.currentRecord);
    uint32_t recno = take();
    if (trust && seen() != TStepSeen::kKey) {
      // The end, or pages that do not agree, met by a trusted step: judged
      // once more; with no writer found, the step is confirmed over the
      // pages read afresh as any other.
      trust.reset();
      if (WriterCameDuringTrustedSteps(slot)) return cutShort(recno);
      if (seen() != TStepSeen::kNone) recno = takeFrom();
    }
    if (!trust && !ConfirmStep(slot, t.currentKey.data(), t.currentKey.size(), seen(), [&] {
          recno = takeFrom();
          return seen();
        }))
      return cutShort(recno);
    // A step that went on (taken again over the pages as they are now, or
    // past a page it read while the writer changed the file's header):
    // what a failed read of it reported (the damage it took the pages
    // for) is not so.
    ForgetStepError(errorBefore);
    if (end != kFound || KeyNamesItsRecord(slot, t)) return recno;
    asked = false;
  }
}

// A writer's step that failed on an index it cannot use (out of use since
// a rebuild of it failed, or one that the rebuild below did not mend) is
// not the order's end: the walk is cut short (WalkCutShort) with the
// index's error, 91 naming its file.
uint32_t CutShortOnIndex(const TZetTable& t, uint16_t& end) {
  end = kNone;
  Common::SetFileError(Zet00::kErrIndexRead, Zet00::IndexPath(t, t.currentIndex));
  CutWalkShortReported();
  return t.currentRecord;
}

// A writer holds the table alone, so for it a key past the count is damage
// as a damaged page is: the step repairs the index and is taken once more
// over the rebuilt one; an index that the rebuild does not mend ends the
// walk there. A reader never writes the index: a damaged page ends its walk.
// step takes the step from the current key (setting end when it finds
// nothing); keepKey puts the key the step started from back before the
// rebuild, before the second step and when the walk ends, so that a walk
// that ends stays on its record.
template <typename Step>
uint32_t StepRepairingIndex(int slot, TZetTable& t, bool forward, bool keepKey, uint16_t& end, Step step) {
  const KeyBuffer saved = t.currentKey;
  auto restoreKey = [&] {
    if (keepKey) t.currentKey = saved;
  };
  if (ReadsBesideWriters(slot)) return ReaderStep(slot, t, forward, keepKey, end, step);
  uint32_t recno = step();
  if (!StepNeedsRepair(t, end)) {
    if (end == kFound || !StepFailed()) return recno;
    restoreKey();
    return CutShortOnIndex(t, end);
  }
  restoreKey();
  RepairIndex(slot, t);
  restoreKey();
  // A step that failed on a damaged page ended the walk; over the rebuilt
  // index it is taken afresh.
  end = kFound;
  recno = step();
  if (end != kFound && StepFailed()) {
    restoreKey();
    return CutShortOnIndex(t, end);
  }
  if (end != kFound || !KeyPastCount(t)) return recno;
  end = kNone;
  restoreKey();
  return t.currentRecord;
}

// The first or last key of the order starts from no key: nothing to keep.
uint32_t FirstOrLastInIndex(int slot, TZetTable& t, bool first, uint16_t& end) {
  return StepRepairingIndex(slot, t, first, false, end, [&] { return FirstOrLastKey(slot, t, first, end); });
}

uint32_t NextOrPriorInIndex(int slot, TZetTable& t, bool forward, uint16_t& end) {
  return StepRepairingIndex(slot, t, forward, true, end, [&] { return NextOrPriorKey(slot, t, forward, end); });
}

// The table a walk starts on, with end set for a walk that finds a record;
// nullptr (end = none) when the slot holds no table.
TZetTable* StartWalk(int slot, uint16_t& end) {
  TZetTable* t = ZetTable::Table(slot);
  end = t ? kFound : kNone;
  if (t) WalkCountUnknownByIndex(*t);
  return t;
}

}  // namespace

uint32_t FirstOrLastRecNo(int slot, bool first, uint16_t& end) {
  StartWalkStep();
  TZetTable* t = StartWalk(slot, end);
  if (!t) return 0;
  if (t->recordCount == 0) {
    end = kNone;
    return 0;
  }
  switch (t->orderMode) {
    case ZetTable::kOrderRecords: {
      // The lower limit is taken only as far as records exist.
      const uint32_t recno = !first ? RecordCount(*t) : t->lowLimit.empty() ? 1 : std::max(LimitRecord(t->lowLimit), 1u);
      if (recno <= RecordCount(*t)) return recno;
      end = kNone;
      return 0;
    }
    case ZetTable::kOrderMarks: {
      const uint32_t recno = first ? ZetTable::FirstMark(slot) : ZetTable::LastMark(slot);
      end = ZetTable::EndOfList();
      return recno;
    }
    case ZetTable::kOrderIndex: {
      BTREES::OutOfMemory = false;
      StartReaderWalk(slot);
      const uint32_t recno = FirstOrLastInIndex(slot, *t, first, end);
      ReportOutOfMemory(*t);
      return recno;
    }
    default:
      end = kNone;
      return 0;
  }
}

uint32_t StepInIndex(int slot, int index, bool seek, uint16_t& end) {
  StartWalkStep();
  TZetTable* t = StartWalk(slot, end);
  if (!t) return 0;
  const auto step = [&, t] {
    const uint8_t status = seek ? Zet00::IndexSeek(slot, index) : Zet00::IndexNext(slot, index);
    end = status == Zet00::kStatusFound ? kFound : kNone;
    return end == kFound ? Zet00::KeyRecordNumber(t->currentKey.data()) : t->currentRecord;
  };
  if (!ReadsBesideWriters(slot)) return step();
  // The step is the walk's own for once: its index, no limits.
  const uint8_t order = t->currentIndex;
  std::vector<uint8_t> low, high;
  std::swap(low, t->lowLimit);
  std::swap(high, t->highLimit);
  t->currentIndex = uint8_t(index);
  if (seek) StartReaderWalk(slot);
  auto taken = step;
  const uint32_t recno = ReaderStep(slot, *t, true, !seek, end, taken);
  t->currentIndex = order;
  std::swap(low, t->lowLimit);
  std::swap(high, t->highLimit);
  return recno;
}

uint32_t NextOrPriorRecNo(int slot, bool forward, uint16_t& end) {
  StartWalkStep();
  TZetTable* t = StartWalk(slot, end);
  if (!t) return 0;
  const uint32_t current = t->currentRecord;
  switch (t->orderMode) {
    case ZetTable::kOrderRecords: {
      // Bounded by the record count as well as by the upper limit, so the
      // walk never reaches past the last record.
      const bool more = forward ? current < RecordCount(*t) &&
                                      (t->highLimit.empty() || current < LimitRecord(t->highLimit))
                                : current > 1 && current - 1 <= RecordCount(*t);
      if (more) return forward ? current + 1 : current - 1;
      end = kNone;
      return current;
    }
    case ZetTable::kOrderMarks: {
      const uint32_t recno = forward ? ZetTable::NextMark(slot) : ZetTable::PriorMark(slot);
      end = ZetTable::EndOfList();
      return end == kFound ? recno : current;
    }
    case ZetTable::kOrderIndex: {
      BTREES::OutOfMemory = false;
      const uint32_t recno = NextOrPriorInIndex(slot, *t, forward, end);
      ReportOutOfMemory(*t);
      return recno;
    }
    default:
      end = kNone;
      return current;
  }
}

bool KeyOutsideRange(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t || t->highLimit.empty() || !Zet00::IndexAvailable(slot, t->currentIndex, false)) return false;
  if (KeyBefore(*t, LimitKey(t->highLimit).data(), t->currentKey.data())) return true;
  return !t->lowLimit.empty() && KeyBefore(*t, t->currentKey.data(), LimitKey(t->lowLimit).data());
}

}  // namespace Zet01
