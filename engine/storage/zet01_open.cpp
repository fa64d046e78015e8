#include "engine/storage/zet01_open.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/base/crypt.h"
#include "engine/base/lowfiles.h"
#include "engine/base/uppercas.h"
#include "engine/storage/btrees.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/memofiles.h"
#include "engine/storage/recordguard.h"
#include "engine/storage/winblobs.h"
#include "engine/storage/winmemos.h"
#include "engine/storage/zet00.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet00_keytext.h"
#include "engine/storage/zet01.h"
#include "engine/storage/zet01_filereads.h"
#include "engine/storage/zet01_readers.h"
#include "engine/storage/zet06_create.h"
#include "platform/files.h"

namespace Zet01 {

namespace {

using ZetTable::TZetTable;

constexpr std::string_view kRelationExtension = ".REL";
constexpr std::string_view kMemoExtension = ".MMO";
constexpr std::string_view kBlobExtension = ".BLB";
// Low-level word of an open refused for lack of rights.
constexpr int16_t kAccessDenied = 5;

// ChangeRecords reads and writes the records between two changed ones with
// them up to this many bytes apart: copying them costs less than a system
// call more.
constexpr size_t kChangeGapBytes = 16384;
// Bytes of record slots all caches took beyond their fixed rings (rule 6),
// and how many they may take.
size_t g_grownBytes = 0;
size_t g_growBudget = 0;
// Test switch: WriteRecords stores its records in the cache one by one.
bool g_plainRecordRuns = false;
// Steps of confirmed appends (steps in the header): the zeros written
// behind a record end on a page boundary at most kGrowAheadBytes past it,
// at least a page less; one block of 16-bit length, joined to the record's
// held bytes. About 64 KiB takes in a thousand small records a size change
// and leaves no more than that behind a table a kill stopped.
constexpr uint64_t kGrowAheadBytes = 65535;
constexpr uint64_t kGrowAlign = 4096;
bool g_growInSteps = true;

// One table's ring of cached records (rules 1-6 of the header). Beside the
// ring an open-addressing index (linear probing, at most half full) finds a
// record's slot without a scan. The ring grows only when the slot filled
// last is its last one and the shared budget lets it (rule 6).
class TRecordCache {
 public:
  explicit TRecordCache(uint16_t recordLength)
      : length_(recordLength),
        slots_(uint16_t(std::min<uint32_t>(kCacheBytes / recordLength, kMaxCacheSlots))),
        capacity_(slots_),
        numbers_(slots_, 0),
        bytes_(size_t(slots_) * recordLength) {
    Reindex();
  }
  ~TRecordCache() { g_grownBytes -= GrownBytes(); }
  TRecordCache(const TRecordCache&) = delete;
  TRecordCache& operator=(const TRecordCache&) = delete;

  uint16_t Slots() const { return slots_; }
  uint16_t RecordLength() const { return length_; }
  // Bytes of records the ring may hold now.
  size_t CapacityBytes() const { return size_t(capacity_) * length_; }
  // Records a sequential miss fetches at once (rule 5); below 2: none.
  uint32_t ReadAheadRecords() const {
    return std::min<uint32_t>(slots_ / 2, kReadAheadBytes / length_);
  }
  // The record after the last one fetched from the file on a miss.
  uint32_t sequel = 0;

  bool Contains(uint32_t recno) const { return Find(recno) != 0; }

  bool Lookup(uint32_t recno, uint8_t* out) const {
    const uint32_t slot = Find(recno);
    if (slot == 0) return false;
    std::memcpy(out, Bytes(slot), length_);
    return true;
  }

  void Store(uint32_t recno, const uint8_t* record) {
    if (const uint32_t slot = Find(recno))
      std::memcpy(Bytes(slot), record, length_);
    else
      StoreAbsent(recno, record);
  }

  // Store for a record the cache does not hold (Contains answered false).
  void StoreAbsent(uint32_t recno, const uint8_t* record) {
    if (last_ == capacity_) Grow();
    const uint32_t slot = last_ = last_ % capacity_ + 1;
    if (numbers_[slot - 1] != 0) Unindex(numbers_[slot - 1]);
    numbers_[slot - 1] = recno;
    size_t i = Home(recno);
    while (index_[i] != 0) i = Following(i);
    index_[i] = slot;
    std::memcpy(Bytes(slot), record, length_);
  }

  // Stores the records first .. first + count - 1 (length bytes apart)
  // with the result of as many Stores in a row. A run longer than the ring,
  // of records none of which it holds, into a ring that cannot grow, takes
  // over every slot: only its last records are copied, each into the slot
  // its Store would have given it, and the index is built afresh.
  void StoreRun(uint32_t first, const uint8_t* records, uint32_t count) {
    if (g_plainRecordRuns || count <= capacity_ || GrowthSlots() != 0 || HoldsAnyOf(first, count)) {
      for (uint32_t i = 0; i < count; ++i) Store(first + i, records + size_t(i) * length_);
      return;
    }
    const uint32_t before = last_;
    for (uint32_t i = count - capacity_; i < count; ++i) {
      const uint32_t slot = uint32_t((uint64_t(before) + i) % capacity_) + 1;
      numbers_[slot - 1] = first + i;
      std::memcpy(Bytes(slot), records + size_t(i) * length_, length_);
    }
    last_ = uint32_t((uint64_t(before) + count - 1) % capacity_) + 1;
    Reindex();
  }

  void Forget(uint32_t recno) {
    const uint32_t slot = Find(recno);
    if (slot == 0) return;
    Unindex(recno);
    numbers_[slot - 1] = 0;
  }

  void Clear() {
    std::fill(numbers_.begin(), numbers_.end(), 0);
    std::fill(index_.begin(), index_.end(), 0);
  }

 private:
  // Fetched at once on a sequential miss, at most (a block read is u16).
  static constexpr uint32_t kReadAheadBytes = 16384;
  // Fibonacci hashing spreads record numbers over the index.
  static constexpr uint32_t kHashMultiplier = 2654435769u;
  // Slot numbers are u32; a ring never grows beyond this many slots.
  static constexpr uint32_t kMaxSlots = 1u << 30;

  // Bytes a slot takes: the record, its number and its share of the index.
  size_t SlotBytes() const { return size_t(length_) + sizeof(uint32_t) * 3; }
  size_t GrownBytes() const { return size_t(capacity_ - slots_) * SlotBytes(); }

  // The slots the ring would grow by now: at least its fixed size, within
  // what the shared budget has left.
  uint32_t GrowthSlots() const {
    const size_t room = g_growBudget > g_grownBytes ? (g_growBudget - g_grownBytes) / SlotBytes() : 0;
    return uint32_t(std::min<size_t>({room, std::max<size_t>(capacity_, slots_), kMaxSlots - capacity_}));
  }

  // Whether a slot holds one of the records first .. first + count - 1.
  bool HoldsAnyOf(uint32_t first, uint32_t count) const {
    for (const uint32_t recno : numbers_)
      if (recno != 0 && recno - first < count) return true;
    return false;
  }

  // Doubles the ring (at least by its fixed size) within what the shared
  // budget has left; the new slots come after the last one.
  void Grow() {
    const uint32_t more = GrowthSlots();
    if (more == 0) return;
    g_grownBytes -= GrownBytes();
    capacity_ += more;
    g_grownBytes += GrownBytes();
    numbers_.resize(capacity_, 0);
    bytes_.resize(size_t(capacity_) * length_);
    Reindex();
  }

  // Builds the index afresh for the ring's size from the slots' numbers.
  void Reindex() {
    indexBits_ = 1;
    while ((size_t(1) << indexBits_) < 2 * size_t(capacity_)) ++indexBits_;
    index_.assign(size_t(1) << indexBits_, 0);
    for (uint32_t slot = 1; slot <= capacity_; ++slot) {
      if (numbers_[slot - 1] == 0) continue;
      size_t i = Home(numbers_[slot - 1]);
      while (index_[i] != 0) i = Following(i);
      index_[i] = slot;
    }
  }

  uint8_t* Bytes(uint32_t slot) { return bytes_.data() + size_t(slot - 1) * length_; }
  const uint8_t* Bytes(uint32_t slot) const { return bytes_.data() + size_t(slot - 1) * length_; }

  size_t Home(uint32_t recno) const { return size_t(uint32_t(recno * kHashMultiplier) >> (32 - indexBits_)); }
  size_t Following(size_t i) const { return (i + 1) & (index_.size() - 1); }

  // The slot holding recno; 0 when none.
  uint32_t Find(uint32_t recno) const {
    for (size_t i = Home(recno); index_[i] != 0; i = Following(i))
      if (numbers_[index_[i] - 1] == recno) return index_[i];
    return 0;
  }

  // Takes a cached record number out of the index; the entries after it in
  // its run move back where their probe would otherwise miss them.
  void Unindex(uint32_t recno) {
    size_t hole = Home(recno);
    while (numbers_[index_[hole] - 1] != recno) hole = Following(hole);
    index_[hole] = 0;
    for (size_t i = Following(hole); index_[i] != 0; i = Following(i)) {
      const size_t home = Home(numbers_[index_[i] - 1]);
      // The entry stays when its home lies cyclically in (hole, i].
      const bool stays = hole < i ? (home > hole && home <= i) : (home > hole || home <= i);
      if (stays) continue;
      index_[hole] = index_[i];
      index_[i] = 0;
      hole = i;
    }
  }

  uint16_t length_;
  uint16_t slots_;     // the fixed ring (rule 3)
  uint32_t capacity_;  // slots now, the grown ones included (rule 6)
  uint32_t last_ = 0;  // the slot filled last (1-based; 0 before the first)
  unsigned indexBits_ = 1;
  std::vector<uint32_t> numbers_;
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> index_;  // slot numbers, 0 = empty
};

// A slot's share of a cache and the table object it was started for.
struct TCacheShare {
  const TZetTable* table = nullptr;
  std::shared_ptr<TRecordCache> cache;
};

std::array<TCacheShare, ZetTable::kTableSlots> g_caches;
bool g_skipNameCheck = false;
// Whether an open that may write holds the opening byte (SetOpeningByte).
bool g_openingByte = true;
int g_headerOnlyDepth = 0;
// The block a sequential miss reads into (rule 5); kept between reads.
std::vector<uint8_t> g_readAhead;
// A miss on the last record fetches the records before it (rule 5).
bool g_fetchBeforeLast = true;
// A write over a record (a delete's move, an edit that crosses a page)
// gives its guard the record it replaces from the cache.
bool g_guardFromCache = true;
// A flush reads the file's count even where countInFile tells it differs
// (ChangedSinceFlush; the plain way).
bool g_plainCountCheck = false;

ShortStr TablePath(const TZetTable& t) { return Common::AppendStrCopy(t.directory, t.fileName); }

ShortStr SidePath(const TZetTable& t, std::string_view extension) {
  return Common::AppendStrCopy(Common::AppendStrCopy(t.directory, Common::SplitFileName(t.fileName).name),
                               extension);
}

TRecordCache* CacheOf(int slot) {
  if (slot < 1 || slot > ZetTable::kTableSlots) return nullptr;
  const TCacheShare& share = g_caches[size_t(slot - 1)];
  const TZetTable* t = ZetTable::Table(slot);
  return t && share.table == t ? share.cache.get() : nullptr;
}

// The cache a read of the table may take records from: none for a table
// opened only to read, whose file another program may change at any time
// (its cache keeps its size, but every read goes to the file).
TRecordCache* ServingCacheOf(int slot, TZetTable& t) {
  return FileOwnerOf(t).Writable() ? CacheOf(slot) : nullptr;
}


// Every record write forgets the texts kept under a number (most writes
// find the slots untouched since the last one: zettable.h).
void ClearNamedTexts(TZetTable& t) { t.namedSlots.Clear(); }

// Whether a journal stands over the table's file for the next open's
// repair (its records then take no write in place).
bool JournalStandsOver(const TZetTable& t) {
  return RecordGuard::AnyJournalStands() && RecordGuard::JournalStands(GuardPathOf(t));
}

// Writes a plain record as record recno; a record that crosses a page
// boundary goes through the guard file, so that a kill in the middle of its
// write cannot leave a mix of old and new bytes, and so does a delete's move
// of the last record (movedFrom, its number while the file counts it).
// heldPlain, when given, is the record the file holds there (plain), so the
// guard need not read it.
int16_t WriteRecordAt(const TZetTable& t, LOWFILES::TLowFile& file, uint32_t recno, const uint8_t* plain,
                      uint32_t movedFrom = 0, const uint8_t* heldPlain = nullptr) {
  const uint64_t position = RecordPosition(t, recno);
  if (movedFrom == 0 && !RecordGuard::CrossesPage(position, t.recordLength)) {
    // The records wait for the repair of a journal that stands.
    if (JournalStandsOver(t)) return LOWFILES::Error = LOWFILES::kErrWriteFailed;
    return RecordGuard::WritePlain(file, position, t.recordLength, t.tableKey, plain);
  }
  thread_local std::vector<uint8_t> stored, held;
  stored.assign(plain, plain + t.recordLength);
  Crypt::ScrambleBlock(stored.data(), stored.size(), t.tableKey);
  if (heldPlain) {
    held.assign(heldPlain, heldPlain + t.recordLength);
    Crypt::ScrambleBlock(held.data(), held.size(), t.tableKey);
  }
  return RecordGuard::WriteRecord(file, GuardPathOf(t), position, stored.data(), t.recordLength, movedFrom,
                                  heldPlain ? held.data() : nullptr);
}

// The record recno the file holds, as the cache holds it (rule 1: the bytes
// of its last read or write, which are the file's), in held: a write over it
// that goes through the guard (one that crosses a page, or always) spares
// the guard its read. Null when the cache does not hold it.
const uint8_t* HeldForGuard(int slot, const TZetTable& t, uint32_t recno, std::vector<uint8_t>& held,
                            bool always = false) {
  if (!g_guardFromCache || (!always && !RecordGuard::CrossesPage(RecordPosition(t, recno), t.recordLength)))
    return nullptr;
  const TRecordCache* cache = CacheOf(slot);
  held.resize(t.recordLength);
  return cache && cache->Lookup(recno, held.data()) ? held.data() : nullptr;
}

// The cache after a write of record recno: the record as written, or none
// when the write failed.
void CacheWritten(int slot, uint32_t recno, const uint8_t* record, int16_t error) {
  TRecordCache* cache = CacheOf(slot);
  if (!cache) return;
  if (error == 0)
    cache->Store(recno, record);
  else
    cache->Forget(recno);
}

// The run of records a miss on recno fetches (rule 5): on a sequential miss
// as many as the cache reads ahead from recno on, on a miss on the last
// record as many ending at it, within the record count; else recno alone. A
// table whose records live in its index has none in the file to fetch.
struct TFetch {
  uint32_t first = 0;
  uint32_t count = 1;
};
TFetch RecordsToFetch(const TZetTable& t, const TRecordCache* cache, uint32_t recno) {
  if (!cache || t.countUnknown || t.recordCount <= 0 || recno > uint32_t(t.recordCount)) return {recno, 1};
  const uint32_t count = uint32_t(t.recordCount);
  const uint32_t ahead = cache->ReadAheadRecords();
  if (recno == cache->sequel && recno < count) return {recno, std::max<uint32_t>(1, std::min(ahead, count - recno + 1))};
  if (recno == count && recno > 1 && ahead > 1 && g_fetchBeforeLast) {
    const uint32_t n = std::min(ahead, recno);
    return {recno - n + 1, n};
  }
  return {recno, 1};
}

// Reads record recno into buffer through the cache. A miss that fetches a
// run (rule 5) reads it in one read; when the file ends before record recno
// is whole, the record is read alone, so that it fails as before.
int16_t ReadThroughCache(int slot, TZetTable& t, uint32_t recno, uint8_t* buffer) {
  // A table opened only to read: the reader's judgement serves or refuses
  // the read, or leaves it to the file (this runs for every record a walk
  // reads).
  TZetTable& owner = FileOwnerOf(t);
  const bool reader = !owner.Writable();
  if (reader && ReadAsReader(slot, t, recno, buffer)) return LOWFILES::Error;
  if (recno == 0 || !ReadingEnabled()) {
    LOWFILES::Error = 0;
    std::memset(buffer, 0, t.recordLength);
    return 0;
  }
  // Bytes that deletes left behind the last record (tailToCut), and zeros
  // written ahead (S1), are no record, as the cut file holds none there.
  // (Behind the count of a file without such bytes, another process may
  // have appended one.)
  if (int64_t(recno) > int64_t(t.recordCount) && !t.countUnknown && (owner.tailToCut || owner.grownTo != 0))
    return LOWFILES::Error = LOWFILES::kErrReadFailed;
  // The cache serves a table open to write (ServingCacheOf).
  TRecordCache* cache = reader ? nullptr : CacheOf(slot);
  if (cache && cache->Lookup(recno, buffer)) {
    LOWFILES::Error = 0;
    return 0;
  }
  LOWFILES::TLowFile* file = RecordFile(t);
  if (!file) return LOWFILES::Error = LOWFILES::kErrReadFailed;
  // A record a delete's move of a bulk run holds back is taken from the
  // run's batch, and the records read with recno stop short of the bytes
  // the run holds back: reading them would write the batch before its time
  // (recordguard.h, rule 11). recno itself is read in any case.
  const uint64_t at = RecordPosition(t, recno), size = t.recordLength;
  if (RecordGuard::ReadWaitingMove(*file, at, uint16_t(size), buffer)) {
    Crypt::UnscrambleBlock(buffer, size, t.tableKey);
    if (cache) cache->Store(recno, buffer);
    return LOWFILES::Error = 0;
  }
  TFetch fetch = RecordsToFetch(t, cache, recno);
  if (fetch.count > 1) {
    uint64_t before = 0, after = UINT64_MAX;
    RecordGuard::HeldBackAround(*file, at + size, at, before, after);
    uint32_t first = fetch.first, last = fetch.first + fetch.count - 1;
    if (before > RecordPosition(t, first) && before <= at) first = recno - uint32_t((at - before) / size);
    if (after < RecordPosition(t, last) + size && after >= at + size)
      last = recno + uint32_t((after - at - size) / size);
    fetch = {first, last - first + 1};
  }
  if (cache && fetch.count == 1 && TakeCachedRecord(slot, t, recno, buffer)) {
    LOWFILES::Error = 0;
    cache->Store(recno, buffer);
    cache->sequel = recno + 1;
    return 0;
  }
  if (fetch.count > 1) {
    const size_t length = t.recordLength;
    g_readAhead.resize(fetch.count * length);
    uint16_t got = 0;
    if (int16_t e = LOWFILES::ReadUpTo(*file, RecordPosition(t, fetch.first), uint16_t(fetch.count * length),
                                       g_readAhead.data(), got))
      return e;
    const uint32_t fetched = got / length;
    for (uint32_t i = 0; i < fetched; ++i) {
      const uint32_t number = fetch.first + i;
      // A record the cache holds is at least as new as the file's (recno
      // itself missed above).
      if (number != recno && cache->Contains(number)) continue;
      uint8_t* record = g_readAhead.data() + i * length;
      Crypt::UnscrambleBlock(record, length, t.tableKey);
      if (number == recno) std::memcpy(buffer, record, length);
      cache->StoreAbsent(number, record);
    }
    if (recno - fetch.first < fetched) {
      cache->sequel = fetch.first + fetched;
      return 0;
    }
  }
  const int16_t e = LOWFILES::ReadBlock(*file, RecordPosition(t, recno), t.recordLength, t.tableKey, buffer);
  if (e == 0 && cache) {
    cache->Store(recno, buffer);
    cache->sequel = recno + 1;
  }
  return e;
}

// What a look-up of a record's key passes over (FindKeyOfRecord): the
// keys it stops at until the one of its record, and whether it found it.
// With a prefix (the probe and a description of the told parts) it stops
// at the first key that leaves the prefix.
struct TRecordKeyLookUp {
  uint32_t recno = 0;
  const uint8_t* probe = nullptr;
  const uint8_t* prefix = nullptr;
  uint16_t version = 0;
  bool found = false;
};
bool g_plainKeyLookUp = false;
uint64_t g_keysLookedAt = 0;

bool PassOverKey(const uint8_t* k, void* context) {
  auto& look = *static_cast<TRecordKeyLookUp*>(context);
  ++g_keysLookedAt;
  if (Zet00::KeyRecordNumber(k) == look.recno) {
    look.found = true;
    return false;
  }
  return !look.prefix || Zet00::SameKey(k, look.probe, look.prefix, look.version);
}

// The first field of a relation table names a record of its owner (the
// table whose relation field opens it) by its auto number.
constexpr uint16_t kOwnerField = 1;

// Whether field of owner is a relation field whose relation table has the
// file name of t (told without the file system).
bool NamesRelationTable(const TZetTable& owner, uint16_t field, const TZetTable& t) {
  if (owner.isRelationTable || !owner.ValidField(field) || owner.FieldType(field) != Common::kTypeRelation)
    return false;
  ShortStr name = t.fileName;
  UPPERCAS::UpperStr(name);
  return ZetTable::RelationFileName(owner, Common::NameOf(owner.StoredName(field)).view()).view() == name.view();
}

// The open table whose relation field opens the relation table of slot, 0
// when none is open. The last one found is kept for the next look-up of the
// same table while both stay in their slots and the field names it.
int OwnerOfRelationTable(int slot, const TZetTable& t) {
  static struct {
    const TZetTable* relation = nullptr;
    const TZetTable* owner = nullptr;
    int ownerSlot = 0;
    uint16_t field = 0;
  } last;
  if (last.relation == &t && last.owner && ZetTable::Table(last.ownerSlot) == last.owner &&
      NamesRelationTable(*last.owner, last.field, t))
    return last.ownerSlot;
  for (int h = 1; h <= ZetTable::OpenCount(); ++h) {
    const TZetTable* owner = ZetTable::Table(h);
    if (!owner || h == slot) continue;
    for (uint16_t n = 1; n <= owner->fieldCount; ++n)
      if (NamesRelationTable(*owner, n, t) && ZetTable::OpenRelationTable(*owner, n) == slot) {
        last = {&t, owner, h, n};
        return h;
      }
  }
  return 0;
}

// While it lives, field 1 of a relation table whose link is not bound reads
// as a record of the owner (when open), as the keys of its full-text index
// hold it: a record then tells that part of its key.
class TOwnerBinding {
 public:
  TOwnerBinding(int slot, TZetTable& t) : t_(t) {
    if (!t.isRelationTable || t.bindings.size() <= kOwnerField || t.bindings[kOwnerField].linkedTable != 0) return;
    const int owner = OwnerOfRelationTable(slot, t);
    if (owner == 0) return;
    bound_ = true;
    t.bindings[kOwnerField].linkedTable = uint8_t(owner);
  }
  ~TOwnerBinding() {
    if (bound_) t_.bindings[kOwnerField].linkedTable = 0;
  }
  TOwnerBinding(const TOwnerBinding&) = delete;
  TOwnerBinding& operator=(const TOwnerBinding&) = delete;

 private:
  TZetTable& t_;
  bool bound_ = false;
};

// The first key of an index whose record number is recno into key; false
// when the index holds none (or cannot be walked). The keys agreeing with
// the record's (its bytes: record) in the parts it tells (RecordToldParts;
// a relation table's owner bound for it, TOwnerBinding) stand together:
// the look-up searches for the first of them and steps over them only.
// When it meets no key of recno there (the told parts are none, or the
// index holds the record's key with other values in them: a retired
// full-text key, a key not yet changed with its record), it walks from the
// index's first key over all keys, as it does under the test switch. In an
// index holding one key per record both find that key. The table's
// position stays.
bool FindKeyOfRecord(int slot, TZetTable& t, int indexSlot, const uint8_t* record, uint32_t recno,
                     uint8_t* key) {
  const uint8_t* description = t.indexes[size_t(indexSlot)]->header.data();
  std::array<uint8_t, ZetTable::kMaxKeySize> probe{}, found{};
  size_t told = 0;
  if (!g_plainKeyLookUp) {
    const TOwnerBinding owner(slot, t);
    told = Zet00::RecordToldParts(t, indexSlot);
    if (told > 0 && Zet00::MakeKey(slot, indexSlot, record, probe.data(), 0) != 0) told = 0;
  }
  if (told > 0) {
    std::array<uint8_t, ZetTable::kKeyDescriptionSize> prefix{};
    std::memcpy(prefix.data(), description, prefix.size());
    if (told < ZetTable::kKeyParts) Zet00::SetKeyPart(prefix.data(), told, Zet00::TKeyPart{});
    Zet00::PutPartsAtEnd(t, description, told, false, probe.data());
    TRecordKeyLookUp look{recno, probe.data(), prefix.data(), t.version};
    found = probe;
    if (Zet00::IndexWalk(slot, indexSlot, found.data(), PassOverKey, &look) == Zet00::kStatusFound && look.found) {
      std::memcpy(key, found.data(), found.size());
      return true;
    }
  }
  Zet00::PushTablePosition(slot);
  const bool any = Zet00::IndexFirst(slot, indexSlot) == Zet00::kStatusFound;
  found = t.currentKey;
  Zet00::PopTablePosition(slot);
  if (!any) return false;
  TRecordKeyLookUp look{recno};
  if (!PassOverKey(found.data(), &look)) {
    std::memcpy(key, found.data(), found.size());
    return true;
  }
  if (Zet00::IndexWalk(slot, indexSlot, found.data(), PassOverKey, &look) != Zet00::kStatusFound) return false;
  std::memcpy(key, found.data(), found.size());
  return true;
}

// The key of index indexSlot for a record read into record, for navigation
// in index order to go on from it (RecordKeyInIndex). A reader whose key
// names this record keeps it as it is (zet01_readers.h rule 3): the record
// holds that key, or no longer does and the walk goes on from its place in
// the index.
int BuildOrderKey(int slot, TZetTable& t, uint8_t indexSlot, const uint8_t* record, uint32_t recno,
                  uint8_t* key) {
  if (indexSlot >= ZetTable::kIndexSlots || !t.indexes[indexSlot]) return 0;
  if (!FileOwnerOf(t).Writable() && !t.countUnknown && Zet00::KeyRecordNumber(key) == recno) return 0;
  return RecordKeyInIndex(slot, indexSlot, record, recno, key);
}

int ReadIntoTableBuffer(int slot, uint32_t recno) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return LOWFILES::Error = LOWFILES::kErrReadFailed;
  t->recordBuffer.resize(t->recordLength);
  const bool realRead = recno != 0 && ReadingEnabled();
  if (int16_t e = ReadThroughCache(slot, *t, recno, t->recordBuffer.data())) return e;
  if (!realRead || t->orderMode != ZetTable::kOrderIndex) return 0;
  return BuildOrderKey(slot, *t, t->currentIndex, t->recordBuffer.data(), recno, t->currentKey.data());
}

// The record reader the index layer uses to build indexes.
int ReadRecordForIndex(int slot, uint32_t recno, uint8_t* buffer) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return LOWFILES::kErrReadFailed;
  return ReadThroughCache(slot, *t, recno, buffer);
}

int16_t PutRecordCount(TZetTable& t, bool onlyWhenChanged) {
  LOWFILES::TLowFile* file = RecordFile(t);
  if (!file) return LOWFILES::kErrWriteFailed;
  // A delete's move guard whose retire waits is retired before the count
  // reaches its move's (recordguard.h, rule 5).
  if (RecordGuard::RetireWaits())
    if (int16_t e = RecordGuard::BeforeCountWrite(*file, GuardPathOf(t), t.recordCount)) return e;
  // Behind zeros written ahead the open cannot tell a count ahead of its
  // records: a count that may take in more records than the file's goes
  // out after them (S2; no sync when the flush synced just before).
  const int32_t known = FileOwnerOf(t).countInFile;
  if (FileOwnerOf(t).grownTo != 0 && (known < 0 || known < t.recordCount))
    if (int16_t e = LOWFILES::SyncFile(*file)) return e;
  uint8_t count[4];
  bytes::PutI32(count, t.recordCount);
  const uint64_t position = Zet00::RecordCountPosition(t.version);
  // A count that differs from the one this process knows the file to hold
  // is written without reading the file's first: at worst the same bytes
  // go out again.
  const bool compare = onlyWhenChanged && (known < 0 || known == t.recordCount);
  const int16_t e = compare ? LOWFILES::WriteBlockIfChanged(*file, position, sizeof count, count)
                            : LOWFILES::WriteBlock(*file, position, sizeof count, 0, count);
  FileOwnerOf(t).countInFile = e == 0 ? t.recordCount : -1;
  return e;
}


int Fail(int error, std::string_view path) {
  Common::SetFileError(uint16_t(error), path);
  return error;
}

// Cuts the table file behind its counted records once the count written
// before it is on the disk: a machine that stops in between never finds a
// count above the records the file holds, which the open cannot tell
// behind zeros a later append writes ahead (S2). The sync costs nothing
// when nothing was written since the last one. Answers the low-level
// error word.
int16_t CutAtCount(TZetTable& t) {
  LOWFILES::TLowFile* file = RecordFile(t);
  if (!file) return LOWFILES::kErrWriteFailed;
  if (const int16_t e = LOWFILES::SyncFile(*file)) return e;
  return LOWFILES::TruncateAt(*file, t.CountedRecordsEnd());
}

// Cuts the bytes that deletes left behind the last record, once the file's
// header holds the count that ends the records. Answers 0 or 3 (reported).
// The close (closing) cuts the zeros written ahead as well (S4).
int CutTail(TZetTable& t, bool closing = false) {
  TZetTable& owner = FileOwnerOf(t);
  if (!(owner.tailToCut || (closing && owner.grownTo != 0)) || t.countUnknown ||
      owner.countInFile != t.recordCount || t.recordCount < 0)
    return 0;
  if (CutAtCount(t) != 0) return Fail(Common::kErrWrite, TablePath(t));
  owner.tailToCut = false;
  owner.grownTo = 0;
  return 0;
}

// Writes the record count where the file's differs; 3 (reported) on failure.
// The index headers take their count from the file afterwards, so after a
// failure none may be written: an index changed since its header was last
// written then still says unsettled on disk and is rebuilt at the next open,
// instead of claiming the old count over keys of records that count leaves
// out.
int WriteCountIfChanged(TZetTable& t) {
  return PutRecordCount(t, true) == 0 ? 0 : Fail(Common::kErrWrite, TablePath(t));
}

// Whether a flush of the table has something to order: an index whose
// header does not count the table's records yet and is to be settled now
// (one that stays unsettled asks nothing of the records), chains to free,
// or a count the file does not hold. When the count this process last
// wrote or read (countInFile) differs from the table's, the answer is yes
// without a read of the file (one a confirmed change would make every
// time): no other program writes a table this one may write (it is opened
// deny-write), so should the file hold the table's count all the same,
// the cost is a sync that a read would have spared, never a sync too few.
// A count known to equal the table's is read from the file as before: a
// count that a run's batch queued may not have reached it yet.
bool ChangedSinceFlush(int slot, TZetTable& t, bool settleIndexes = true) {
  if (!t.pendingChainFrees.empty()) return true;
  const int32_t known = FileOwnerOf(t).countInFile;
  if (known >= 0 && known != t.recordCount && !g_plainCountCheck) return true;
  for (int index = 0; index < ZetTable::kIndexSlots; ++index) {
    const ZetTable::TIndexDescriptor* d = Zet00::IndexDescriptor(slot, index);
    if (d && d->isOpen && bytes::GetI32(d->header.data() + ZetTable::kIdxRecordCount) != t.recordCount &&
        (settleIndexes || !Zet00::StaysUnsettled(slot, index)))
      return true;
  }
  LOWFILES::TLowFile* file = RecordFile(t);
  uint8_t raw[4];
  return !file || LOWFILES::ReadBlock(*file, Zet00::RecordCountPosition(t.version), sizeof raw, 0, raw) != 0 ||
         bytes::GetI32(raw) != t.recordCount;
}

// Syncs the memo, blob and table files, in that order. Answers 0 or 3
// (reported).
int SyncTableFiles(TZetTable& t) {
  if (t.hasMemoFile && t.memoFile.file.isRegistered && LOWFILES::SyncFile(t.memoFile.file) != 0)
    return Fail(Common::kErrWrite, t.memoFile.file.name);
  if (t.hasBlobFile && t.blobFile.file.isRegistered && LOWFILES::SyncFile(t.blobFile.file) != 0)
    return Fail(Common::kErrWrite, t.blobFile.file.name);
  LOWFILES::TLowFile* file = RecordFile(t);
  if (file && LOWFILES::SyncFile(*file) != 0) return Fail(Common::kErrWrite, TablePath(t));
  return 0;
}

// Frees the chains that records of the table stopped naming (see
// pendingChainFrees), once the record count that goes with the change is
// written: all memos at once, then all blobs, each file synced once (a
// chain named twice is freed once). Every chain is tried; answers 0 or the
// first failure as an engine error (reported).
int FreePendingChains(TZetTable& t) {
  std::vector<uint32_t> memos, blobs;
  for (const TZetTable::TPendingChain& c : t.pendingChainFrees) (c.blob ? blobs : memos).push_back(c.first);
  t.pendingChainFrees.clear();
  int error = 0;
  for (std::vector<uint32_t>* firsts : {&memos, &blobs}) {
    if (firsts->empty()) continue;
    std::sort(firsts->begin(), firsts->end());
    firsts->erase(std::unique(firsts->begin(), firsts->end()), firsts->end());
    const int status = firsts == &blobs ? WinBlobs::DeleteBlobs(t.blobFile, *firsts)
                                        : WINMEMOS::DeleteMemos(t.memoFile, *firsts);
    // The memo and blob units report what failed; their status 1 stands for
    // a bad block number as well as for a damaged file, so the number is
    // taken from the report.
    if (status != 0 && error == 0) error = -Common::LastError();
  }
  return error;
}

// ---------------------------------------------------------------------------
// Opening

// Two spellings name one file when both name existing files of the same
// identity; a name that names no existing file matches only itself.
bool SameTableFile(std::string_view path, const platform::FileIdentity* identity, const TZetTable& other) {
  const ShortStr otherPath = TablePath(other);
  platform::FileIdentity otherIdentity;
  if (identity && platform::GetFileIdentity(otherPath, otherIdentity)) return *identity == otherIdentity;
  return otherPath.view() == path;
}

// The first slot other than except whose table file is path; 0 when none.
int SlotOfFile(std::string_view path, int except) {
  platform::FileIdentity identity;
  const bool exists = platform::GetFileIdentity(path, identity);
  for (int h = 1; h <= ZetTable::kTableSlots; ++h) {
    const TZetTable* other = ZetTable::Table(h);
    if (h != except && other && SameTableFile(path, exists ? &identity : nullptr, *other)) return h;
  }
  return 0;
}

// Record 1 of a table read with a wrong key unscrambles to noise: a text
// longer than its field, a choice beyond 15, a negative link.
bool RecordOnePlausible(int slot, TZetTable& t) {
  if (t.recordCount <= 0) return true;
  // Deletes left unfinished keep the records from being read (zet01_readers.h
  // rule 11); record 1 tells the code whichever record of the table it holds.
  // Opened with no rights, record 1 may be read while another program
  // writes it (part of each form) or moves a record into its place: it is
  // read again a few times before the code is taken for a wrong one.
  const int tries = ReadsBesideWriters(slot) ? kReaderStepRetries : 1;
  for (int i = 0; i < tries; ++i) {
    if ((t.deletesLeft ? ReadRecordFromFile(t, 1, t.recordBuffer.data()) : ReadRecord(slot, 1)) != 0) continue;
    t.currentRecord = 1;
    if (ImplausibleField(t, t.recordBuffer.data()) == 0) return true;
  }
  return false;
}

void CloseSideFiles(TZetTable& t) {
  WINMEMOS::CloseMemoFile(t.memoFile);
  WinBlobs::CloseBlobFile(t.blobFile);
}

// Undoes a failed open: indexes, side files, the table file, the cache and
// the slot.
void DiscardSlot(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return;
  Zet00::CloseIndexes(slot, true);
  CloseSideFiles(*t);
  if (t->tableFile) LOWFILES::CloseLowFile(*t->tableFile, false);
  EndRecordCache(slot);
  ZetTable::RemoveTable(slot);
}


// Whether a change of the table was cut short: an index file whose header
// does not count the table's records (it says unsettled), or that cannot
// be read. The marks stay on the disk until the indexes are rebuilt, so a
// repair cut short is found again. A table without indexes cannot tell.
bool ChangeCutShort(const TZetTable& t) {
  bool anyIndex = false;
  for (int index = 0; index < ZetTable::kIndexSlots; ++index) {
    if (!t.indexes[size_t(index)]) continue;
    anyIndex = true;
    LOWFILES::TLowFile file;
    uint8_t raw[4];
    if (LOWFILES::OpenLowFile(file, Zet00::IndexPath(t, index), LOWFILES::kModeReadShared) != 0) return true;
    const bool read = LOWFILES::ReadBlock(file, BTREES::kUserHeaderOffset + ZetTable::kIdxRecordCount, sizeof raw,
                                          0, raw) == 0;
    if (file.isRegistered) LOWFILES::CloseLowFile(file, false);
    if (!read || bytes::GetI32(raw) != t.recordCount) return true;
  }
  return !anyIndex;
}

// A memo or blob file whose header a stopped machine left ahead of its
// blocks (memofiles::LacksBlocks) is taken back to the blocks present, when
// the table may be written. Answers 0 or the error (reported).
int TakeInSideFileBlocks(TZetTable& t) {
  if (!t.Writable()) return 0;
  for (memofiles::TBlockFile* f : {static_cast<memofiles::TBlockFile*>(&t.memoFile),
                                   static_cast<memofiles::TBlockFile*>(&t.blobFile)})
    if (memofiles::LacksBlocks(*f))
      if (int e = memofiles::TakeInBlocksPresent(*f)) return e == memofiles::kStatusDamaged ? 0 : e;
  return 0;
}

// A delete moves the last record into the gap and then writes the smaller
// count; cut short between the two it leaves the last record twice, both
// copies naming the same memo and blob chains. When the last record names a
// non-empty chain that another record names too, that delete is finished:
// the count goes down by one (the indexes, opened afterwards, are rebuilt
// for the new count). Only after a change cut short (ChangeCutShort) is the
// table scanned for it. Answers 0 or the error (reported).
int FinishInterruptedDelete(int slot, TZetTable& t) {
  if (!t.Writable() || t.countUnknown || t.recordCount < 2 || !(t.hasMemoFile || t.hasBlobFile) ||
      !ChangeCutShort(t))
    return 0;
  const uint32_t last = uint32_t(t.recordCount);
  std::vector<uint8_t> record(t.recordLength);
  if (ReadThroughCache(slot, t, last, record.data()) != 0) return Fail(Common::kErrRead, TablePath(t));
  std::vector<TChainRef> lastChains = ChainsNamed(t, record.data());
  if (lastChains.empty()) return 0;
  std::sort(lastChains.begin(), lastChains.end());
  bool copy = false;
  for (uint32_t recno = 1; recno < last && !copy; ++recno) {
    if (ReadThroughCache(slot, t, recno, record.data()) != 0) return Fail(Common::kErrRead, TablePath(t));
    for (const TChainRef& c : ChainsNamed(t, record.data()))
      copy = copy || std::binary_search(lastChains.begin(), lastChains.end(), c);
  }
  if (!copy) return 0;
  --t.recordCount;
  if (int e = WriteCountIfChanged(t)) return e;
  if (CutAtCount(t) != 0) return Fail(Common::kErrWrite, TablePath(t));
  EndRecordCache(slot);
  StartRecordCache(slot);
  return 0;
}

// A delete whose move of the last record (count, as stored) the guard file
// found whole: when the file still counts that record and holds it at its
// place, it is there twice and the count goes down by one (the indexes,
// unsettled since before the move, are rebuilt at the open). Answers the
// low-level error word.
// An open that may not write (write false) only counts one record less.
int16_t FinishGuardedMove(TZetTable& t, uint32_t count, std::span<const uint8_t> stored, bool write) {
  if (t.countUnknown || count < 2 || int64_t(count) != int64_t(t.recordCount)) return 0;
  bool holds = false;
  if (StoredRecordHolds(*t.tableFile, t, count, stored, holds) != 0) return LOWFILES::kErrReadFailed;
  if (!holds) return 0;
  --t.recordCount;
  if (!write) return 0;
  if (PutRecordCount(t, true) != 0 || CutAtCount(t) != 0) return LOWFILES::kErrWriteFailed;
  return 0;
}

// The table's side of the guard's repair at its open (recordguard.h): a
// delete's move, or a batch of a run's deletes, finished (write false: in
// memory only).
RecordGuard::TTableSide RepairSide(TZetTable& t, bool write) {
  RecordGuard::TTableSide side;
  side.count = t.countUnknown ? -1 : t.recordCount;
  side.finishMove = [&t, write](uint32_t count, std::span<const uint8_t> stored) {
    return FinishGuardedMove(t, count, stored, write);
  };
  side.setCount = [&t, write](uint32_t count) -> int16_t {
    t.recordCount = int32_t(count);
    if (!write) return 0;
    if (PutRecordCount(t, false) != 0 || CutAtCount(t) != 0) return LOWFILES::kErrWriteFailed;
    return 0;
  };
  return side;
}

// The automatic-number counter that ends the header, read again.
int RereadAutoNumberCounter(TZetTable& t) {
  if (!t.hasAutoNumber) return 0;
  uint8_t raw[Zet00::kAutoNumberSize];
  if (LOWFILES::ReadBlock(*t.tableFile, t.headerSize - sizeof raw, sizeof raw, 0, raw) != 0)
    return Fail(Common::kErrRead, TablePath(t));
  t.nextAutoNumber = bytes::GetU32(raw);
  return 0;
}

// The steps after the table object is in its slot; the caller discards the
// slot when one fails. Steps that report their own error pass it through.
int OpenInSlot(int slot, TZetTable& t, std::string_view path, std::string_view code) {
  if (LOWFILES::OpenLowFile(*t.tableFile, path, t.fileOpenMode) != 0) {
    // A write-protected file leaves no write right. Another program whose
    // open keeps this one out (it has the table open for changes, and this
    // open asks to write) is a sharing conflict: the file is there, and the
    // text says who has it. The table can still be opened for reading.
    if (LOWFILES::Error == platform::kDosSharingViolation) {
      Common::SetFileErrorText(kErrFileNotFound, kInUseElsewhereText, path);
      return kErrFileNotFound;
    }
    return Fail(LOWFILES::Error == kAccessDenied ? kErrNoWriteRight : kErrFileNotFound, path);
  }
  if (int e = ReadTableHeader(t)) return e;
  if (int e = ZetTable::CheckPathLengths(t)) return e;
  if (!t.Writable() && StepMomentHook) StepMomentHook(TStepMoment::kOpenCounted);
  // A record a crash left half written is put back before anything reads it.
  const std::string guard = GuardPathOf(t);
  if (t.Writable() && platform::FileExists(guard)) {
    if (RecordGuard::Repair(*t.tableFile, guard, RepairSide(t, true)) != 0)
      return Fail(Common::kErrWrite, path);
    // The automatic-number counter, read with the header, may have been put back.
    if (int e = RereadAutoNumberCounter(t)) return e;
  } else if (!t.Writable() && platform::FileExists(guard)) {
    // A reader repairs nothing, but a delete's move that the next open that
    // may write finishes counts as finished (it would read the moved record
    // twice).
    // Deletes it cannot finish so leave their records unread (zet01_readers.h
    // rule 11), counted as that open leaves them.
    RecordGuard::TTableSide side = RepairSide(t, false);
    side.unfinished = [&t](uint32_t count) {
      t.deletesLeft = true;
      t.recordCount = int32_t(count);
    };
    side.torn = [&t] { t.deletesLeft = t.tornLeft = true; };
    if (RecordGuard::MoveToFinish(*t.tableFile, guard, side) != 0) return Fail(Common::kErrRead, path);
  }
  StartRecordCache(slot);
  t.recordBuffer.assign(t.recordLength, 0);
  if (!HeaderOnly()) {
    t.orderMode = ZetTable::kOrderRecords;
    ZetTable::BuildFieldNameHash(slot);
  }
  if (int e = CheckTableCode(t, code)) return e;
  if (!t.isRelationTable && !RecordOnePlausible(slot, t)) return Fail(kErrWrongCode, path);
  if (HeaderOnly()) return 0;

  if (int e = Zet00::AssignIndexFileNames(t)) return e;
  const bool oemText = Zet00::IsVersion1(t.version);
  if (t.hasMemoFile && WINMEMOS::OpenMemoFile(t.memoFile, SidePath(t, kMemoExtension), t.fileOpenMode,
                                              t.tableKey, uint8_t(t.memoLinkSize), oemText) != 0)
    return memofiles::kErrMemoOpen;
  if (t.hasBlobFile &&
      WinBlobs::OpenBlobFile(t.blobFile, SidePath(t, kBlobExtension), t.fileOpenMode, t.tableKey) != 0) {
    CloseSideFiles(t);
    return memofiles::kErrBlobOpen;
  }
  if (int e = TakeInSideFileBlocks(t)) {
    CloseSideFiles(t);
    return e;
  }
  if (int e = FinishInterruptedDelete(slot, t)) {
    CloseSideFiles(t);
    return e;
  }
  if (Zet00::OpenIndexes(slot) != 0) {
    CloseSideFiles(t);
    return Fail(kErrIndexOpen, path);
  }
  return 0;
}

// Takes the temporary indexes out of the table's slots and deletes their
// files; true when there was one.
bool DropTemporaryIndexes(TZetTable& t) {
  bool dropped = false;
  for (int slot = ZetTable::kMaxIndexSlot; slot >= 0; --slot) {
    const auto& d = t.indexes[size_t(slot)];
    if (!d || d->fileName.view().find(Zet00::kTemporaryMark) == std::string_view::npos) continue;
    const ShortStr path = Zet00::IndexPath(t, slot);
    Zet00::RemoveIndexSlot(t, slot);
    Common::EraseFile(path);
    dropped = true;
  }
  return dropped;
}

}  // namespace

int RecordKeyInIndex(int slot, int indexSlot, const uint8_t* record, uint32_t recno, uint8_t* key) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t || indexSlot < 0 || indexSlot >= ZetTable::kIndexSlots || !t->indexes[size_t(indexSlot)]) return 0;
  if (Zet00::RecordTellsKey(t->indexes[size_t(indexSlot)]->header.data()))
    return Zet00::MakeKey(slot, indexSlot, record, key, recno);
  // A key that names the record and stands in the index: a step reached
  // it, or a read before this one kept it (not a key of another order).
  const BTREES::PTree tree = Zet00::KeyRecordNumber(key) == recno ? Zet00::IndexTree(slot, indexSlot) : nullptr;
  if (tree && BTREES::Find(tree, key) == 0) return 0;
  // The look-up moves the table and puts it back, its record buffer (which
  // record may be) included.
  const std::vector<uint8_t> copy(record, record + t->recordLength);
  if (FindKeyOfRecord(slot, *t, indexSlot, copy.data(), recno, key)) return 0;
  return Zet00::MakeKey(slot, indexSlot, copy.data(), key, recno);
}


// ---------------------------------------------------------------------------

uint16_t ImplausibleField(const TZetTable& t, const uint8_t* record) {
  // Every record write asks: the descriptors are walked in place.
  const uint8_t* d = t.descriptors.data();
  for (uint16_t n = 1; n <= t.fieldCount; ++n, d += ZetTable::kDescriptorSize) {
    if (d[ZetTable::kDescShown] == 0) continue;
    const uint8_t* value = record + t.offsets[n];
    switch (d[ZetTable::kDescType] & ZetTable::kTypeCodeMask) {
      case Common::kTypeString:
        if (value[0] > d[ZetTable::kDescSizeCode]) return n;
        break;
      case Common::kTypeChoice:
        if (value[0] > Common::kMaxChoiceNumber) return n;
        break;
      case Common::kTypeLink:
        if (bytes::GetI32(value) < 0) return n;
        break;
      default: break;
    }
  }
  return 0;
}

int OpenTable(int slot, uint16_t openModeWord, std::string_view fileName, uint8_t openFlag, uint32_t tableKey,
              std::string_view code) {
  if (slot < 1 || slot > ZetTable::kMaxOpenTables) return Fail(ZetTable::kErrTooManyTables, fileName);
  const std::string fullPath = Common::ExpandName(fileName);
  if (!Common::PathFits(fullPath)) return Common::RefuseLongPath(fullPath);
  const ShortStr path(fullPath);
  if (!g_skipNameCheck && SlotOfFile(path, slot) != 0) return Fail(kErrAlreadyOpen, path);
  if (EngineHooks::BeforeTableOpen) EngineHooks::BeforeTableOpen(path.view());

  auto table = std::make_unique<TZetTable>();
  const Common::FileNameParts parts = Common::SplitFileName(path);
  table->directory = parts.directory;
  table->fileName = Common::AppendStrCopy(parts.name, parts.extension);
  table->isRelationTable = Common::HasExtension(path, kRelationExtension);
  table->tableFile = std::make_unique<LOWFILES::TLowFile>();
  table->memoLinks32 = false;
  table->memoLinkSize = WINMEMOS::kLinkSize16;
  table->tableKey = tableKey;
  table->openModeWord = openModeWord;
  table->openFlag = openFlag;
  table->fileOpenMode =
      (openModeWord & ZetTable::kRightsMask) ? LOWFILES::kModeReadWriteDenyWrite : LOWFILES::kModeReadShared;
  TZetTable& t = *table;
  if (int e = ZetTable::InstallTable(slot, std::move(table))) return e;

  // An open that may write holds the table's opening byte from before it
  // takes the table until its indexes are judged (one a stopped run left
  // is rebuilt, its old file marked as being built first; zet01_readers.h
  // rule 10): a reader elsewhere then tells such a leftover this open has
  // yet to mark from a change under way. An open that another program's
  // writing will refuse takes no opening byte: the readers beside that
  // writer would take it for the writer's and refuse their walks over an
  // index it changes. (A writer that lets the table go between the look
  // and this open leaves its indexes settled: this open then judges them
  // without the byte, as a program that knows nothing of it does.)
  struct TOpeningHeld {
    platform::FileHandle handle = -1;
    ~TOpeningHeld() { platform::ReleaseOpening(handle); }
  } opening;
  if (g_openingByte && (openModeWord & ZetTable::kRightsMask) && !HeaderOnly())
    opening.handle = platform::HoldOpening(path.view());
  if (BeforeTableFileOpen) BeforeTableFileOpen(path.view());
  int error;
  try {
    error = OpenInSlot(slot, t, path, code);
  } catch (...) {
    DiscardSlot(slot);
    throw;
  }
  if (error != 0) {
    DiscardSlot(slot);
    return error;
  }
  if (slot > ZetTable::OpenCount()) ZetTable::SetOpenCount(slot);
  // The table is open, yet records its header counted are gone: the caller
  // learns of the damage from the last error.
  if (t.recordsLostAtOpen > 0) Common::SetFileError(ZetTable::kErrBadStructure, path);
  return 0;
}

int OpenSlotOfFile(std::string_view fileName) {
  const std::string path = Common::ExpandName(fileName);
  // No open table has a path that does not fit; a cut one may name another.
  if (!Common::PathFits(path)) return 0;
  return SlotOfFile(ShortStr(path), 0);
}

int OpenSlotOfFileReported(std::string_view fileName) {
  const int slot = OpenSlotOfFile(fileName);
  if (slot != 0) Fail(kErrAlreadyOpen, Common::ExpandName(fileName));
  return slot;
}

int CloseTable(int slot) {
  LOWFILES::Error = 0;
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return 0;
  int error = 0;
  if (!HeaderOnly()) {
    // A table of its own writes what it keeps in memory, as a flush does:
    // the count, then the index headers (which close with their pages). An
    // alias's count and index headers are those of the table it aliases,
    // which writes them.
    const bool ownsFile = t->aliasOf == 0;
    // In the order of a flush (FlushTable).
    if (ownsFile && t->Writable()) {
      if (ChangedSinceFlush(slot, *t)) error = SyncTableFiles(*t);
      if (error == 0) error = WriteCountIfChanged(*t);
    }
    const bool countWritten = error == 0;
    if (countWritten && ownsFile && !t->pendingChainFrees.empty()) {
      error = LOWFILES::SyncFile(*t->tableFile) != 0 ? Fail(Common::kErrWrite, TablePath(*t)) : FreePendingChains(*t);
    }
    if (countWritten && ownsFile && t->Writable())
      if (int e = CutTail(*t, true); e != 0 && error == 0) error = e;
    // A removed journal of deletes that a power loss may bring back (its
    // directory's sync failed) fails the close (recordguard.h, rule 14).
    if (ownsFile && t->Writable() && RecordGuard::Remove(*t->tableFile, GuardPathOf(*t)) != 0 && error == 0)
      error = Fail(Common::kErrWrite, TablePath(*t));
    // An alias's own temporary indexes go with it; the directory it would
    // rewrite belongs to the table it aliases.
    if (DropTemporaryIndexes(*t) && t->Writable() && ownsFile && Zet00::WriteIndexDirectory(slot) < 0 && error == 0)
      error = Common::kErrWrite;
    CloseSideFiles(*t);
    if (int e = Zet00::CloseIndexes(slot, !ownsFile || !countWritten); e != 0 && error == 0) error = e;
  }
  if (t->tableFile) LOWFILES::CloseLowFile(*t->tableFile, false);
  EndRecordCache(slot);
  ZetTable::RemoveTable(slot);
  return error;
}

int ReadRecord(int slot, uint32_t recno) { return ReadIntoTableBuffer(slot, recno); }

int ReadRecordRun(int slot, uint32_t first, uint32_t count, uint8_t* records, uint32_t& got, bool asStored) {
  got = 0;
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return LOWFILES::Error = LOWFILES::kErrReadFailed;
  if (RefuseReadOfDeletesLeft(slot, *t, first, false) != 0) return LOWFILES::Error = LOWFILES::kErrReadFailed;
  if (const int e = ReadStoredRun(*t, first, count, records, got); e != 0 || asStored) return e;
  const size_t length = t->recordLength;
  const TRecordCache* cache = ServingCacheOf(slot, *t);
  for (uint32_t i = 0; i < got; ++i) {
    uint8_t* record = records + i * length;
    if (!cache || !cache->Lookup(first + i, record)) Crypt::UnscrambleBlock(record, length, t->tableKey);
  }
  return 0;
}

int ReadRecordInto(int slot, uint32_t recno, uint8_t* buffer, uint8_t* keyBuffer, uint8_t indexSlot,
                   uint8_t orderMode) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return LOWFILES::Error = LOWFILES::kErrReadFailed;
  const bool realRead = recno != 0 && ReadingEnabled();
  if (int16_t e = ReadThroughCache(slot, *t, recno, buffer)) return e;
  if (!realRead || orderMode != ZetTable::kOrderIndex) return 0;
  return BuildOrderKey(slot, *t, indexSlot, buffer, recno, keyBuffer);
}

int RereadCurrentRecord(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return LOWFILES::Error = LOWFILES::kErrReadFailed;
  if (!t->countUnknown || t->currentRecord == 0) return ReadRecord(slot, t->currentRecord);
  t->recordBuffer.resize(t->recordLength);
  TRecordCache* cache = ServingCacheOf(slot, *t);
  if (cache && cache->Lookup(t->currentRecord, t->recordBuffer.data())) {
    if (t->orderMode != ZetTable::kOrderIndex) return 0;
    return BuildOrderKey(slot, *t, t->currentIndex, t->recordBuffer.data(), t->currentRecord,
                         t->currentKey.data());
  }
  Zet00::KeyToRecord(slot, t->currentKey.data(), t->recordBuffer.data());
  if (cache) cache->Store(t->currentRecord, t->recordBuffer.data());
  return 0;
}

int WriteRecord(int slot, uint32_t recno) {
  static std::vector<uint8_t> held;
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  ClearNamedTexts(*t);
  if (recno < 1 || int64_t(recno) > int64_t(t->recordCount) + 1) return LOWFILES::Error = kErrRecordRange;
  t->recordBuffer.resize(t->recordLength);
  LOWFILES::TLowFile* file = RecordFile(*t);
  // An appended record may wait in the file's write-behind buffer with the
  // records appended before it: it reaches the file before any other access
  // to the file, the count that takes it in included (lowfiles.h, rules 6-8).
  // A record written over an old one goes through the guard when it crosses
  // a page (WriteRecordAt); an append has no old bytes to keep.
  const bool append = int64_t(recno) == int64_t(t->recordCount) + 1;
  const int16_t e = !file  ? (LOWFILES::Error = LOWFILES::kErrWriteFailed)
                    : append ? LOWFILES::WriteBehind(*file, RecordPosition(*t, recno), t->recordLength,
                                                     t->tableKey, t->recordBuffer.data())
                             : WriteRecordAt(*t, *file, recno, t->recordBuffer.data(), 0,
                                             HeldForGuard(slot, *t, recno, held));
  CacheWritten(slot, recno, t->recordBuffer.data(), e);
  return e;
}

int GrowAheadOfAppend(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  LOWFILES::TLowFile* file = t ? RecordFile(*t) : nullptr;
  if (!t || !file || t->countUnknown || t->recordCount < 1) return LOWFILES::Error = 0;
  TZetTable& owner = FileOwnerOf(*t);
  const uint64_t end = t->CountedRecordsEnd();
  // S3: only behind the counted records, outside runs, with no tail of
  // deletes waiting; with syncs off no sync writes the size.
  if (!g_growInSteps || !LOWFILES::SyncWrites() || owner.runDepth > 0 || RecordGuard::InRun(*file) ||
      owner.tailToCut || end <= owner.grownTo)
    return LOWFILES::Error = 0;
  // S1: not while another open reads the file.
  if (LOWFILES::OthersRead(*file)) return LOWFILES::Error = 0;
  static const std::vector<uint8_t> zeros(kGrowAheadBytes, 0);
  const uint64_t to = (end + kGrowAheadBytes) / kGrowAlign * kGrowAlign;
  if (const int16_t e = LOWFILES::WriteBehind(*file, end, uint16_t(to - end), 0, zeros.data())) return e;
  owner.grownTo = to;
  return LOWFILES::Error = 0;
}

void SetGrowInSteps(bool on) { g_growInSteps = on; }

void SetOpeningByte(bool on) { g_openingByte = on; }

int WriteMovedRecord(int slot, uint32_t recno, uint32_t from) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  ClearNamedTexts(*t);
  if (recno < 1 || recno >= from || int64_t(from) > int64_t(t->recordCount)) return LOWFILES::Error = kErrRecordRange;
  t->recordBuffer.resize(t->recordLength);
  LOWFILES::TLowFile* file = RecordFile(*t);
  // Only a count in the file that takes in the moved record can leave it
  // twice (appends not yet flushed stand beyond the file's count).
  const int32_t inFile = FileOwnerOf(*t).countInFile;
  const uint32_t movedFrom = inFile >= 0 && int64_t(inFile) < int64_t(from) ? 0 : from;
  // The record written over, as the cache holds it (rule 1: the bytes of its
  // last read or write, which are the file's), spares the guard its read.
  // In a bulk run the move waits in the run's batch of deletes with the
  // smaller count, which the file takes with the batch (recordguard.h,
  // rule 12): no guard of its own, no record written over to name.
  const bool inRun = file && RecordGuard::InRun(*file);
  std::vector<uint8_t> held;
  const int16_t e = file ? WriteRecordAt(*t, *file, recno, t->recordBuffer.data(), movedFrom,
                                         inRun ? nullptr : HeldForGuard(slot, *t, recno, held, true))
                         : (LOWFILES::Error = LOWFILES::kErrWriteFailed);
  if (e == 0 && movedFrom != 0 && inRun) FileOwnerOf(*t).countInFile = int32_t(from - 1);
  CacheWritten(slot, recno, t->recordBuffer.data(), e);
  return e;
}

int WritePlannedDeletes(int slot, uint32_t kept, std::span<const uint32_t> holds, const std::vector<uint8_t>& tail) {
  TZetTable* t = ZetTable::Table(slot);
  LOWFILES::TLowFile* file = t ? RecordFile(*t) : nullptr;
  if (!file || !RecordGuard::InRun(*file) || t->recordCount < int32_t(kept) || holds.size() <= size_t(t->recordCount))
    return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  ClearNamedTexts(*t);
  ClearRecordCache(slot);
  const uint16_t length = uint16_t(t->recordLength);
  std::vector<RecordGuard::TPlannedMove> moves;
  for (uint32_t p = 1; p <= kept; ++p)
    if (holds[p] != 0)
      moves.push_back({RecordPosition(*t, p), RecordPosition(*t, holds[p]), length, size_t(holds[p] - kept - 1) * length});
  const int16_t e = RecordGuard::WritePlannedMoves(*file, moves, uint32_t(t->recordCount), kept, tail);
  if (e == 0) {
    t->recordCount = int32_t(kept);
    FileOwnerOf(*t).tailToCut = true;
    ZetTable::ShareRecordCount(slot);
  }
  // A failed plan leaves the count to its journal (the next open finishes
  // the plan or not): none is written over it meanwhile.
  FileOwnerOf(*t).countInFile = t->recordCount;
  return LOWFILES::Error = e;
}

int TakeBackMovedRecord(int slot, uint32_t recno, uint32_t from) {
  TZetTable* t = ZetTable::Table(slot);
  LOWFILES::TLowFile* file = t ? RecordFile(*t) : nullptr;
  if (!file) return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  const bool run = RecordGuard::InRun(*file);
  const bool waited = run && RecordGuard::TakeBackMove(*file, RecordPosition(*t, recno));
  if (const int e = WriteRecord(slot, recno)) return e;
  TZetTable& owner = FileOwnerOf(*t);
  if (!run || owner.countInFile != int32_t(from) - 1) return LOWFILES::Error = 0;
  if (waited) {
    // The file never saw the move nor its count.
    owner.countInFile = -1;
    return LOWFILES::Error = 0;
  }
  // The batch went out with the smaller count: the record written back
  // reaches the disk before the count that takes the last record in again.
  if (LOWFILES::SyncFile(*file) != 0 || PutRecordCount(*t, false) != 0) return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  return LOWFILES::Error = 0;
}

int16_t WriteGuardedBytes(int slot, uint64_t position, const uint8_t* stored, uint16_t length) {
  TZetTable* t = ZetTable::Table(slot);
  LOWFILES::TLowFile* file = t ? RecordFile(*t) : nullptr;
  if (!file) return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  return RecordGuard::WriteRecord(*file, GuardPathOf(*t), position, stored, length);
}

int RetireMoveGuard(int slot, bool later) {
  TZetTable* t = ZetTable::Table(slot);
  LOWFILES::TLowFile* file = t ? RecordFile(*t) : nullptr;
  if (!file) return Fail(Common::kErrWrite, t ? TablePath(*t) : "");
  const std::string& guard = GuardPathOf(*t);
  if ((later ? RecordGuard::RetireLater(*file, guard) : RecordGuard::Retire(*file, guard)) != 0)
    return Fail(Common::kErrWrite, TablePath(*t));
  return 0;
}

namespace {

// Writes the run of records first .. first + count - 1 of the file, now
// oldRecords, as newRecords (plain, record length bytes each): of each
// record only the bytes that differ in the file, the changed bytes of
// records next to each other in one write (the bytes between them the
// file's own), changed bytes that cross a page through the guard file; in
// record order. A write over several pages may stop at a page boundary
// (a kill, a power loss), never inside a page: each record whose changed
// bytes lie in one page is old or new, as after one write per page.
// The cache takes each record written, or with refreshOnly only those it
// holds. Answers as WriteRecord.
int WriteChangedRun(int slot, TZetTable& t, uint32_t first, uint32_t count, const uint8_t* oldRecords,
                    const uint8_t* newRecords, bool refreshOnly) {
  LOWFILES::TLowFile* file = RecordFile(t);
  if (!file || JournalStandsOver(t)) return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  const size_t length = t.recordLength;
  // The stored forms of both: a scrambled record may differ in more bytes
  // than its plain form does.
  std::vector<uint8_t> scrambled;
  const uint8_t* before = oldRecords;
  const uint8_t* after = newRecords;
  if (t.tableKey != 0) {
    scrambled.assign(oldRecords, oldRecords + count * length);
    scrambled.insert(scrambled.end(), newRecords, newRecords + count * length);
    for (size_t at = 0; at < scrambled.size(); at += length)
      Crypt::ScrambleBlock(scrambled.data() + at, length, t.tableKey);
    before = scrambled.data();
    after = scrambled.data() + count * length;
  }
  const uint64_t base = RecordPosition(t, first);
  TRecordCache* cache = CacheOf(slot);
  const auto cacheWritten = [&](uint32_t i, int16_t e) {
    if (!refreshOnly || (cache && cache->Contains(first + i))) CacheWritten(slot, first + i, newRecords + i * length, e);
  };
  // The write being gathered: bytes [from, to) of the run, within one page,
  // and its records.
  size_t from = 0, to = 0;
  uint32_t firstHeld = 0, endHeld = 0;
  bool written = false;  // the named slots are cleared at the first write
  const auto writeHeld = [&]() -> int16_t {
    if (from == to) return 0;
    const int16_t e = RecordGuard::WritePlain(*file, base + from, uint16_t(to - from), 0, after + from);
    for (uint32_t i = firstHeld; i < endHeld; ++i) cacheWritten(i, e);
    from = to = 0;
    return e;
  };
  for (uint32_t i = 0; i < count; ++i) {
    size_t lo = i * length, hi = lo + length;
    if (std::memcmp(oldRecords + lo, newRecords + lo, length) == 0) continue;
    while (lo < hi && before[lo] == after[lo]) ++lo;
    while (hi > lo && before[hi - 1] == after[hi - 1]) --hi;
    if (lo == hi) continue;
    if (!written) {
      ClearNamedTexts(t);
      written = true;
    }
    if (RecordGuard::CrossesPage(base + lo, hi - lo)) {
      if (const int16_t e = writeHeld()) return e;
      const int16_t e = WriteRecordAt(t, *file, first + i, newRecords + i * length);
      cacheWritten(i, e);
      if (e != 0) return e;
      continue;
    }
    if (from == to) {
      from = lo;
      firstHeld = i;
    }
    to = hi;
    endHeld = i + 1;
  }
  return writeHeld();
}

}  // namespace

int WriteRecordChange(int slot, uint32_t recno, const uint8_t* oldRecord) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  if (recno < 1 || int64_t(recno) > int64_t(t->recordCount)) return LOWFILES::Error = kErrRecordRange;
  t->recordBuffer.resize(t->recordLength);
  return WriteChangedRun(slot, *t, recno, 1, oldRecord, t->recordBuffer.data(), false);
}

int ChangeRecords(int slot, const std::vector<uint32_t>& recnos,
                  const std::function<void(uint32_t recno, uint8_t* record)>& change) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  const size_t length = t->recordLength;
  std::vector<uint8_t> before, after;
  for (size_t i = 0; i < recnos.size();) {
    // The records from recnos[i] on, each at most kChangeGapBytes behind
    // the one before it, within one block.
    const uint32_t first = recnos[i];
    if (first < 1 || int64_t(first) > int64_t(t->recordCount)) return LOWFILES::Error = kErrRecordRange;
    size_t end = i + 1;
    while (end < recnos.size() && (recnos[end] - recnos[end - 1]) * length <= kChangeGapBytes &&
           (recnos[end] - first + 1) * length <= kMaxRunBytes)
      ++end;
    const uint32_t count = recnos[end - 1] - first + 1;
    before.resize(count * length);
    uint32_t got = 0;
    if (const int e = ReadRecordRun(slot, first, count, before.data(), got)) return e;
    if (got != count) return LOWFILES::Error = LOWFILES::kErrReadFailed;
    after = before;
    for (size_t k = i; k < end; ++k) change(recnos[k], after.data() + (recnos[k] - first) * length);
    if (const int e = WriteChangedRun(slot, *t, first, count, before.data(), after.data(), true)) return e;
    i = end;
  }
  return 0;
}

int WriteRecords(int slot, uint32_t first, const uint8_t* records, uint32_t count) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  ClearNamedTexts(*t);
  if (first < 1 || int64_t(first) > int64_t(t->recordCount) + 1) return LOWFILES::Error = kErrRecordRange;
  LOWFILES::TLowFile* file = RecordFile(*t);
  if (!file) return LOWFILES::Error = LOWFILES::kErrWriteFailed;
  const size_t length = t->recordLength;
  const uint32_t perBlock = std::max<uint32_t>(1, uint32_t(kMaxRunBytes / length));
  std::vector<uint8_t> block;
  TRecordCache* cache = CacheOf(slot);
  // The cache takes the records written, in order, at the end or before a
  // failed block (whose records it drops).
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(perBlock, count - done);
    const uint8_t* from = records + done * length;
    if (t->tableKey != 0) {
      block.assign(from, from + n * length);
      for (uint32_t i = 0; i < n; ++i) Crypt::ScrambleBlock(block.data() + i * length, length, t->tableKey);
      from = block.data();
    }
    const int16_t e = LOWFILES::WriteBlock(*file, RecordPosition(*t, first + done), uint16_t(n * length), 0, from);
    if (e != 0) {
      if (cache) {
        cache->StoreRun(first, records, done);
        for (uint32_t i = 0; i < n; ++i) cache->Forget(first + done + i);
      }
      return e;
    }
    done += n;
  }
  if (cache) cache->StoreRun(first, records, count);
  return 0;
}

void CacheCurrentRecord(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  TRecordCache* cache = CacheOf(slot);
  if (!t || !cache || t->currentRecord == 0) return;
  t->recordBuffer.resize(t->recordLength);
  cache->Store(t->currentRecord, t->recordBuffer.data());
}

void ForgetCachedRecord(int slot, uint32_t recno) {
  if (TRecordCache* cache = CacheOf(slot)) cache->Forget(recno);
}

void ClearRecordCache(int slot) {
  if (TRecordCache* cache = CacheOf(slot)) cache->Clear();
}

void StartRecordCache(int slot) {
  const TZetTable* t = ZetTable::Table(slot);
  if (!t) return;
  TCacheShare& share = g_caches[size_t(slot - 1)];
  share.table = t;
  TRecordCache* owner = t->aliasOf != 0 ? CacheOf(t->aliasOf) : nullptr;
  if (owner && owner->RecordLength() == t->recordLength)
    share.cache = g_caches[size_t(t->aliasOf - 1)].cache;
  else
    share.cache = std::make_shared<TRecordCache>(t->recordLength);
}

void EndRecordCache(int slot) {
  if (slot < 1 || slot > ZetTable::kTableSlots) return;
  g_caches[size_t(slot - 1)] = {};
  ForgetReader(slot);
}

uint16_t RecordCacheSlots(int slot) {
  const TRecordCache* cache = CacheOf(slot);
  return cache ? cache->Slots() : 0;
}

size_t RecordCacheBytes(int slot) {
  const TRecordCache* cache = CacheOf(slot);
  return cache ? cache->CapacityBytes() : 0;
}

void SetRecordCacheBudget(size_t bytes) { g_growBudget = bytes; }
void SetFetchBeforeLast(bool on) { g_fetchBeforeLast = on; }
void SetPlainRecordRuns(bool on) { g_plainRecordRuns = on; }
void SetGuardFromCache(bool on) { g_guardFromCache = on; }
void SetPlainKeyLookUp(bool on) { g_plainKeyLookUp = on; }
uint64_t KeysLookedAt() { return g_keysLookedAt; }
void SetPlainCountCheck(bool on) { g_plainCountCheck = on; }
size_t RecordCacheBudget() { return g_growBudget; }
size_t RecordCacheGrownBytes() { return g_grownBytes; }

int ReadRecordCount(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return Common::kErrRead;
  int32_t count = 0;
  if (!CountInFileNow(*t, count)) return Fail(Common::kErrRead, TablePath(*t));
  t->recordCount = count;
  FileOwnerOf(*t).countInFile = t->recordCount;
  return 0;
}

int SettleAfterFailedRun(TZetTable& owner) {
  if (owner.countUnknown || !owner.tableFile) return 0;
  int32_t count = 0;
  if (!CountInFileNow(owner, count)) return Fail(Common::kErrRead, TablePath(owner));
  owner.recordCount = count;
  owner.countInFile = count;
  const std::string& guard = GuardPathOf(owner);
  if (!owner.Writable() || !platform::FileExists(guard)) return 0;
  if (RecordGuard::Repair(*owner.tableFile, guard, RepairSide(owner, true)) != 0)
    return Fail(Common::kErrWrite, TablePath(owner));
  owner.countInFile = owner.recordCount;
  return RereadAutoNumberCounter(owner);
}

int WriteRecordCount(int slot) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return Common::kErrWrite;
  if (PutRecordCount(*t, false) != 0) return Fail(Common::kErrWrite, TablePath(*t));
  return 0;
}

int FlushTable(int slot, bool writeCount, bool settleIndexes) {
  TZetTable* t = ZetTable::Table(slot);
  if (!t) return 0;
  // A bulk run over the table flushes once, at its end (zet01_edit.h).
  if (const TZetTable* owner = ZetTable::FileOwner(slot); owner && owner->runDepth > 0) return 0;
  int error = 0;
  if (t->Writable()) {
    // What reaches the disk first: memo and blob chains, then the records
    // that name them, then the count that counts them; an index's pages
    // before the count that settles it (WriteIndexHeader); and the count
    // before the freeing of chains the records stopped naming.
    if (writeCount && ChangedSinceFlush(slot, *t, settleIndexes)) error = SyncTableFiles(*t);
    if (writeCount && error == 0) error = WriteCountIfChanged(*t);
    if (error == 0)
      for (int index = Zet00::FirstIndexSlot(*t); index <= t->highestIndexSlot; ++index)
        if (int e = settleIndexes ? Zet00::WriteIndexHeader(slot, index) : Zet00::WriteIndexPages(slot, index);
            e != 0 && error == 0)
          error = e;
    if (writeCount && error == 0 && !t->pendingChainFrees.empty()) {
      if (LOWFILES::SyncFile(*t->tableFile) != 0) error = Fail(Common::kErrWrite, TablePath(*t));
      if (error == 0) error = FreePendingChains(*t);
    }
    if (writeCount && error == 0) error = CutTail(*t);
  }
  LOWFILES::FreeHandles(0);
  return error;
}

std::vector<TChainRef> ChainsNamed(const TZetTable& t, const uint8_t* record) {
  std::vector<TChainRef> chains;
  ChainsNamed(t, record, chains);
  return chains;
}

void ChainsNamed(const TZetTable& t, const uint8_t* record, std::vector<TChainRef>& chains) {
  chains.clear();
  // Without a memo or blob file no field names a chain: every record
  // write asks, so such a table answers before a look at its fields.
  if (!t.hasMemoFile && !t.hasBlobFile) return;
  for (uint16_t n = 1; n <= t.fieldCount; ++n) {
    const uint8_t type = t.FieldType(n);
    const bool memo = type == Common::kTypeMemo && t.hasMemoFile;
    const bool blob = type == Common::kTypeBlob && t.hasBlobFile;
    if (!t.IsStored(n) || !(memo || blob)) continue;
    Common::FieldValue value;
    Common::GetFieldAsNumber(record, t.Place(n), t.version, value);
    if (value.block != 0 && value.block != WINMEMOS::kInMemoryMemo) chains.push_back({blob, value.block});
  }
}

bool IsValidField(int slot, uint16_t n) {
  const TZetTable* t = ZetTable::Table(slot);
  return slot >= 1 && slot <= ZetTable::OpenCount() && t && t->ValidField(n);
}

void SetCurrentTable(int slot) {
  if (slot != 0) ZetTable::SetCurrentHandle(slot);
}

bool SkipNameCheck() { return g_skipNameCheck; }
void SetSkipNameCheck(bool on) { g_skipNameCheck = on; }
void EnterHeaderOnly() { ++g_headerOnlyDepth; }
void LeaveHeaderOnly() {
  if (g_headerOnlyDepth > 0) --g_headerOnlyDepth;
}
bool HeaderOnly() { return g_headerOnlyDepth > 0; }

void UnitInit() {
  for (TCacheShare& share : g_caches) share = {};
  g_growBudget = 0;
  std::vector<uint8_t>().swap(g_readAhead);
  SetReadingEnabled(true);
  g_skipNameCheck = false;
  g_headerOnlyDepth = 0;
  g_growInSteps = true;
  Zet00::ReadRecordHook = ReadRecordForIndex;
  Zet06::CloseTableHook = [](int slot) { CloseTable(slot); };
}

void UnitDone() {
  for (TCacheShare& share : g_caches) share = {};
  std::vector<uint8_t>().swap(g_readAhead);
}

}  // namespace Zet01
