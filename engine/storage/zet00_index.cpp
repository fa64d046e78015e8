#include "engine/storage/zet00_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/base/engassert.h"
#include "engine/base/lowfiles.h"
#include "engine/base/stacklib.h"
#include "engine/storage/zet00.h"
#include "engine/storage/zet00_keytext.h"
#include "platform/files.h"

namespace Zet00 {

using ZetTable::TIndexDescriptor;
using ZetTable::TZetTable;

TReadRecordProc ReadRecordHook = nullptr;
TSameExpressionProc SameExpressionHook = nullptr;
TCreateTableProc CreateTableHook = nullptr;
TCreateIndexProc CreateIndexHook = nullptr;
TIndexJournalProc IndexJournalHook = nullptr;
TIndexSettledProc IndexSettledHook = nullptr;
TIndexJournaledProc IndexJournaledHook = nullptr;

namespace {

// Above this setting 8-byte keys get pages of the setting / 8, else 512.
constexpr int32_t kSmallKeyPageThreshold = 4096;
constexpr int32_t kPageHeader = 4;  // first child and count of a page
// The header count of an index that must be rebuilt at its next open: no
// table ever holds this many records.
constexpr int32_t kCountForcingRebuild = -1;
// Longest name part of index files: version 2 and version 1.
constexpr size_t kMaxIndexBaseName = 40;
// A temporary index's name ends with the slot in two digits.
constexpr size_t kTemporarySlotDigits = 2;
constexpr int kFirstLetterDigit = 10;

int32_t g_pageSize = kDefaultIndexPageSize;
uint8_t g_status = kStatusFound;

// Key changes waiting for their tree (the header's essay, "Pending key
// changes"): per change one byte (kQueuedDelete or kQueuedInsert) and the
// key, in the order the changes were made. held is what the queue takes
// from the page cache's budget: its entries' capacity and, per entry, the
// place the apply sorts it in (TQueueOrder).
constexpr uint8_t kQueuedDelete = 0;
constexpr uint8_t kQueuedInsert = 1;

// The queue grows by this many entries at a time.
constexpr size_t kQueueGrowth = 256;

struct TKeyQueue {
  std::vector<uint8_t> entries;
  size_t held = 0;
  bool apart = false;  // bounded by its caller, outside the queues' limit
};

// The open trees of the index slots with their pending key changes. The
// table object's descriptor carries no tree of its own, so the index layer
// keeps them by descriptor; an entry counts only while its descriptor says
// it is open. Closing a tree drops its queue.
struct TOpenTree {
  BTREES::PTree tree = nullptr;
  TKeyQueue queue;
  // The file may say kConfirmedCount - g (this process wrote it, or the
  // tree was opened since): the next change looks (MarkChangeUnderWay).
  bool mayBeConfirmed = true;
};
std::unordered_map<const TIndexDescriptor*, TOpenTree> g_trees;

// Entries of g_trees found before, by bits of their descriptor's address:
// every edit of a record asks for the tree of each of its table's indexes,
// and this answers without hashing. An entry's address holds until it is
// erased (CloseTreeOf forgets it here; rehashing moves no entry), and an
// entry not found is never kept, so a hit is always what g_trees.find
// would answer, whichever descriptor now lives at that address.
struct TTreeHit {
  const TIndexDescriptor* d = nullptr;
  TOpenTree* open = nullptr;
};
std::array<TTreeHit, 64> g_treeHits{};

// The place of a descriptor's hit: its address's bits mixed (heap blocks
// share their low bits, a table's descriptors lie a few blocks apart).
TTreeHit& TreeHitOf(const TIndexDescriptor* d) {
  constexpr uint64_t kMix = 0x9E3779B97F4A7C15ULL;
  constexpr int kPlaceBits = 6;
  static_assert(std::tuple_size_v<decltype(g_treeHits)> == size_t(1) << kPlaceBits);
  return g_treeHits[size_t((uint64_t(reinterpret_cast<uintptr_t>(d)) * kMix) >> (64 - kPlaceBits))];
}

// The entry of g_trees for d, or null. (This, Resolve and TreeOf run in
// every step of a walk by an index: they are inlined where they are used.)
[[gnu::always_inline]] inline TOpenTree* FindOpenTree(const TIndexDescriptor* d) {
  TTreeHit& hit = TreeHitOf(d);
  if (hit.d == d) return hit.open;
  auto it = g_trees.find(d);
  if (it == g_trees.end()) return nullptr;
  hit = {d, &it->second};
  return hit.open;
}
// The bytes all queues hold (taken from the page cache's budget), and the
// most they may hold (kKeyQueueHalfCache: half the cache's budget; 0: no
// change waits).
size_t g_queuedBytes = 0;
size_t g_apartBytes = 0;  // the part of them that queues held apart hold
size_t g_queueLimit = kKeyQueueHalfCache;

using KeyBuffer = std::array<uint8_t, ZetTable::kMaxKeySize>;

TIndexDescriptor* SlotOf(TZetTable& t, int slot) {
  if (slot < 0 || slot >= ZetTable::kIndexSlots) return nullptr;
  return t.indexes[size_t(slot)].get();
}

// Where the index of a slot is kept. An alias shares the index files of the
// table it aliases, and with them that table's trees, open state and header
// counts (the slot of the same file there): keys written through either are
// seen by both, and only one tree ever writes a file. The temporary indexes
// an alias made itself are its own.
struct TSlotRef {
  int handle = 0;
  TZetTable* table = nullptr;
  int slot = 0;
  TIndexDescriptor* d = nullptr;
};

[[gnu::always_inline]] inline TSlotRef Resolve(int handle, int slot) {
  TZetTable* t = ZetTable::Table(handle);
  TIndexDescriptor* d = t ? SlotOf(*t, slot) : nullptr;
  if (!d || t->aliasOf == 0) return {handle, t, slot, d};
  if (TZetTable* owner = ZetTable::Table(t->aliasOf)) {
    for (int s = 0; s < ZetTable::kIndexSlots; ++s) {
      TIndexDescriptor* shared = SlotOf(*owner, s);
      if (shared && shared->fileName == d->fileName.view()) return {t->aliasOf, owner, s, shared};
    }
  }
  return {handle, t, slot, d};
}

[[gnu::always_inline]] inline BTREES::PTree TreeOf(const TIndexDescriptor* d) {
  if (!d || !d->isOpen) return nullptr;
  const TOpenTree* open = FindOpenTree(d);
  return open ? open->tree : nullptr;
}

// The queue's bytes go back to the page cache's budget.
void DropQueue(TKeyQueue& q) {
  g_queuedBytes -= q.held;
  if (q.apart) g_apartBytes -= q.held;
  q = TKeyQueue();
  BTREES::ReserveCacheBytes(g_queuedBytes - g_apartBytes);
}

void SetTree(TIndexDescriptor& d, BTREES::PTree tree) {
  TOpenTree& open = g_trees[&d];
  DropQueue(open.queue);
  open.tree = tree;
  open.mayBeConfirmed = true;
  d.isOpen = true;
  d.openFailed = false;
}

// Closes the tree of a slot; answers the B-tree's result word.
uint16_t CloseTreeOf(TIndexDescriptor& d, bool writeHeader) {
  auto it = g_trees.find(&d);
  uint16_t result = 0;
  if (d.isOpen && it != g_trees.end()) {
    BTREES::PTree tree = it->second.tree;
    result = BTREES::CloseTree(tree, d.header.data(), ZetTable::kIndexHeaderSize, writeHeader);
  }
  if (it != g_trees.end()) {
    DropQueue(it->second.queue);
    if (TTreeHit& hit = TreeHitOf(&d); hit.d == &d) hit = {};
    g_trees.erase(it);
  }
  d.isOpen = false;
  return result;
}

int32_t HeaderCount(const TIndexDescriptor& d) { return bytes::GetI32(d.header.data() + ZetTable::kIdxRecordCount); }
void SetHeaderCount(TIndexDescriptor& d, int32_t count) {
  bytes::PutI32(d.header.data() + ZetTable::kIdxRecordCount, count);
}

ShortStr TablePath(const TZetTable& t) { return Common::AppendStrCopy(t.directory, t.fileName); }

// The record count in the table file's header; false when it cannot be read.
bool ReadFileRecordCount(TZetTable& t, int32_t& count) {
  if (!t.tableFile) return false;
  uint8_t raw[4];
  if (LOWFILES::ReadBlock(*t.tableFile, RecordCountPosition(t.version), sizeof raw, 0, raw) != 0) return false;
  count = bytes::GetI32(raw);
  return true;
}

// The name part of the table's index files: the table's name as it was
// given, like its memo and blob files ("kunden.DAT" has "kunden.ID"). A
// table whose index files were named otherwise (in capitals, as earlier
// versions made them) still finds them: file names resolve without regard
// to case.
ShortStr IndexBaseName(const TZetTable& t, size_t reserve = 0) {
  ShortStr base = Common::SplitFileName(t.fileName).name;
  const size_t limit = IsVersion1(t.version) ? Common::kShortBaseName : kMaxIndexBaseName;
  base.truncate(limit - reserve);
  return base;
}

char SlotDigit(int n) { return n < kFirstLetterDigit ? char('0' + n) : char('A' + n - kFirstLetterDigit); }

void MarkFailed(TIndexDescriptor& d, uint16_t error, std::string_view path) {
  d.openFailed = true;
  d.isOpen = false;
  Common::SetFileError(error, path);
}

// Takes an index out of use after it was left inconsistent: its header
// forces a rebuild at the next open with the count check, and until then
// the slot fails at once.
void AbandonIndex(TIndexDescriptor& d) {
  SetHeaderCount(d, kCountForcingRebuild);
  CloseTreeOf(d, true);
  d.openFailed = true;
}

// The field type a part over field n must have.
uint8_t KeyTypeOfField(const TZetTable& t, uint16_t n) {
  const uint8_t type = t.FieldType(n);
  if (type == Common::kTypeBlob && t.SizeCode(n) > ZetTable::kMaxBlobSizeCode) return Common::kTypeString;
  return type;
}

// Every field part names a field of the table with the part's type (a
// type-25 part an L field).
bool DescriptionFitsTable(const TZetTable& t, const uint8_t* desc) {
  for (size_t i = 0, n = PartCount(desc); i < n; ++i) {
    const TKeyPart part = KeyPart(desc, i);
    if (part.IsExpression() || part.IsVariable()) continue;
    if (!t.ValidField(part.Number())) return false;
    const uint8_t fieldType = KeyTypeOfField(t, part.Number());
    const uint8_t wanted = part.type == ZetTable::kKeyTypeLinkedRecord ? uint8_t(Common::kTypeLink) : part.type;
    if (fieldType != wanted) return false;
  }
  return true;
}

// Two descriptions describe the same key; the ID mark does not count.
bool SameDescription(const uint8_t* a, const uint8_t* b) {
  std::array<uint8_t, ZetTable::kKeyDescriptionSize> plainA{}, plainB{};
  std::memcpy(plainA.data(), a, plainA.size());
  std::memcpy(plainB.data(), b, plainB.size());
  for (auto* d : {&plainA, &plainB})
    if (HasIdMark(d->data())) SetKeyPart(d->data(), kIdMarkPart, {});
  return plainA == plainB;
}

// The flag byte of an index file's header: 1, with the unique bit kept.
uint8_t WrittenFlag(const TIndexDescriptor& d) {
  return uint8_t(1 | (d.header[ZetTable::kIdxWrittenFlag] & ZetTable::kIdxUniqueBit));
}

bool IsAutomaticSlot(const TZetTable& t, int slot) {
  const int first = FirstIndexSlot(t);
  return slot >= first && slot < first + t.automaticIndexSlots;
}

uint8_t Finish(uint8_t status) {
  g_status = status;
  return status;
}

int RunTreeOp(BTREES::PTree tree, TIndexOp op, uint8_t* key) {
  switch (op) {
    case TIndexOp::First: return BTREES::First(tree, key);
    case TIndexOp::Last: return BTREES::Last(tree, key);
    case TIndexOp::Prior: return BTREES::Prior(tree, key);
    case TIndexOp::Next: return BTREES::Next(tree, key);
    case TIndexOp::Seek: return BTREES::FindNearest(tree, key);
    case TIndexOp::Delete: return BTREES::Delete(tree, key);
    case TIndexOp::Insert: return BTREES::Insert(tree, key);
  }
  return BTREES::kResultFailed;
}

// What a key operation's result gives: a failure takes a damaged file out
// of use and is reported, a success moves the header's count by the mode.
uint8_t FinishKeyOp(const TSlotRef& ref, int mode, int result) {
  TIndexDescriptor& d = *ref.d;
  if (result == BTREES::kResultFailed) {
    const ShortStr path = IndexPath(*ref.table, ref.slot);
    // A damaged file is taken out of use; a table that may write its index
    // headers has it rebuilt from the records at its next open.
    // A damaged page is told as such (95), whatever the operation.
    const bool damaged = BTREES::Error == BTREES::kErrDamaged;
    if (damaged && ref.table->Writable()) AbandonIndex(d);
    Common::SetFileError(damaged                  ? kErrIndexDamaged
                         : mode == kModeNavigate ? kErrIndexWrite
                                                 : kErrIndexRead,
                         path);
    if (damaged) BTREES::Error = BTREES::kErrDamaged;  // for the caller, whatever the close left
    return Finish(kStatusFailed);
  }
  if (result == BTREES::kResultOk) {
    if (mode == kModeInsert) SetHeaderCount(d, HeaderCount(d) + 1);
    if (mode == kModeDelete) SetHeaderCount(d, HeaderCount(d) - 1);
    return Finish(kStatusFound);
  }
  return Finish(kStatusNone);
}

// ---- Pending key changes --------------------------------------------------

bool OpenIndex(int handle, TZetTable& t, int slot, bool checkCount);

TOpenTree* OpenTreeOf(const TIndexDescriptor* d) {
  if (!d || !d->isOpen) return nullptr;
  return FindOpenTree(d);
}

// The sum of the changes of one key: the queue's entries that order equal
// to it, in the order they were made, must alternate between delete and
// insert (the key was there before a delete, not before an insert), as
// they would have to if each were made on the tree at once. The sum is the
// key as the last insert gives it in place of the one there (delete first,
// insert last), a delete, an insert, or only the key found absent (insert
// first, delete last).
enum class TKeySum { Replace, Delete, Insert, Absent, Invalid };

TKeySum SumOf(const uint8_t* ops, size_t count) {
  for (size_t k = 1; k < count; ++k)
    if (ops[k] == ops[k - 1]) return TKeySum::Invalid;
  if (ops[0] == kQueuedDelete) return ops[count - 1] == kQueuedInsert ? TKeySum::Replace : TKeySum::Delete;
  return ops[count - 1] == kQueuedInsert ? TKeySum::Insert : TKeySum::Absent;
}

// One key's sum as a change of its key: the key as the last insert gives
// it, or as the queue first names it.
BTREES::TKeyChange ChangeOf(TKeySum sum, const uint8_t* first, const uint8_t* last) {
  switch (sum) {
    case TKeySum::Replace: return {last, BTREES::TKeyChangeKind::Rewrite};
    case TKeySum::Delete: return {first, BTREES::TKeyChangeKind::Delete};
    case TKeySum::Insert: return {last, BTREES::TKeyChangeKind::Insert};
    case TKeySum::Absent:
    case TKeySum::Invalid: break;
  }
  return {first, BTREES::TKeyChangeKind::Absent};
}

// Makes one change on its own. False when the tree does not hold the key
// as the change expects, or the operation failed (BTREES::Error tells; 0
// for a key not where it was expected).
bool MakeChange(BTREES::PTree tree, const BTREES::TKeyChange& change) {
  switch (change.kind) {
    case BTREES::TKeyChangeKind::Rewrite: return BTREES::Replace(tree, change.key, change.key) == BTREES::kResultOk;
    case BTREES::TKeyChangeKind::Delete: return BTREES::Delete(tree, change.key) == BTREES::kResultOk;
    case BTREES::TKeyChangeKind::Insert: return BTREES::Insert(tree, change.key) == BTREES::kResultOk;
    case BTREES::TKeyChangeKind::Absent: break;
  }
  return BTREES::Find(tree, change.key) == BTREES::kResultNone;
}

// A queued change in the sort of its queue: the 8 bytes of its key's sort
// form (btree_bulk.h) from the end of the prefix all the queue's forms
// share, big-endian; its place in the queue; and how many of those 8 bytes
// decide (fewer where the form ends or decides no further).
struct TQueueOrder {
  uint64_t head;
  uint32_t index;
  uint32_t decisive;
};
constexpr size_t kHeadBytes = sizeof(uint64_t);

// Whether the heads of two changes tell their keys apart (they differ
// within the bytes both decide); they then order as their heads do.
bool HeadsDiffer(const TQueueOrder& a, const TQueueOrder& b) {
  const uint64_t differ = a.head ^ b.head;
  return differ != 0 && uint32_t(__builtin_clzll(differ)) / 8 < std::min(a.decisive, b.decisive);
}

// The order of the queue's changes: by key, and changes of equal keys in
// the order they were made. Heads decide where they differ within the
// bytes both decide (the forms' promise); elsewhere the compare procedure.
std::vector<TQueueOrder> QueueOrder(BTREES::PTree tree, const TKeyQueue& q) {
  const size_t stride = size_t(tree->header.keyLength) + 1;
  const size_t count = q.entries.size() / stride;
  const uint8_t* base = q.entries.data();
  const auto keyOf = [&](uint32_t i) { return base + size_t(i) * stride + 1; };
  std::vector<TQueueOrder> order(count);
  const BTREES::TSortForm form = BTREES::SortFormOf(tree->compare);
  const size_t width = form.width && form.form ? form.width(tree->compareData) : 0;
  size_t prefix = 0;
  // Every key's whole form decides and lies in its head: heads that
  // differ order their keys, equal heads belong to equal keys.
  bool whole = false;
  if (width != 0 && count != 0) {
    std::vector<uint8_t> first(width), other(width);
    size_t decisive = form.form(keyOf(0), tree->compareData, first.data());
    prefix = decisive == BTREES::kNoSortForm ? 0 : decisive;
    for (uint32_t i = 1; i < count && prefix != 0; ++i) {
      decisive = form.form(keyOf(i), tree->compareData, other.data());
      if (decisive == BTREES::kNoSortForm) decisive = 0;
      size_t same = 0;
      while (same < std::min(prefix, decisive) && first[same] == other[same]) ++same;
      prefix = same;
    }
    whole = width - prefix <= kHeadBytes;
    for (uint32_t i = 0; i < count; ++i) {
      decisive = form.form(keyOf(i), tree->compareData, other.data());
      if (decisive == BTREES::kNoSortForm) decisive = 0;
      whole = whole && decisive == width;
      uint64_t head = 0;
      for (size_t b = 0; b < kHeadBytes; ++b) head = head << 8 | (prefix + b < width ? other[prefix + b] : 0);
      order[i] = {head, i, uint32_t(std::min(kHeadBytes, decisive > prefix ? decisive - prefix : 0))};
    }
  } else {
    for (uint32_t i = 0; i < count; ++i) order[i] = {0, i, 0};
  }
  if (whole) {
    // Changes of equal keys keep the order they were made in.
    std::sort(order.begin(), order.end(), [](const TQueueOrder& a, const TQueueOrder& b) {
      return a.head != b.head ? a.head < b.head : a.index < b.index;
    });
    return order;
  }
  const auto before = [&](const TQueueOrder& a, const TQueueOrder& b) {
    if (HeadsDiffer(a, b)) return a.head < b.head;
    return tree->compare(keyOf(a.index), keyOf(b.index), tree->compareData);
  };
  std::stable_sort(order.begin(), order.end(), before);
  return order;
}

// Makes the queue's changes on the tree in the order of their keys, so
// that every page is visited once for all changes that fall into it: the
// changes of one leaf are merged into it at once (BTREES::ChangeLeaf), a
// change that would reshape the tree is made on its own. Answers true, or
// false at the first key whose changes failed (the tree is then as far as
// the changes before it brought it).
bool ApplyQueue(BTREES::PTree tree, const TKeyQueue& q) {
  BTREES::Error = 0;
  const size_t stride = size_t(tree->header.keyLength) + 1;
  const uint8_t* base = q.entries.data();
  const auto keyOf = [&](const TQueueOrder& o) { return base + size_t(o.index) * stride + 1; };
  const std::vector<TQueueOrder> order = QueueOrder(tree, q);
  const size_t count = order.size();
  std::vector<BTREES::TKeyChange> changes;
  changes.reserve(count);
  std::vector<uint8_t> ops;
  bool valid = true;
  for (size_t i = 0; i < count;) {
    ops.clear();
    size_t j = i;
    // In sorted order a later key is equal or after: heads that differ end
    // the run of equal keys without a compare.
    for (; j < count && (j == i || (!HeadsDiffer(order[i], order[j]) &&
                                    !tree->compare(keyOf(order[i]), keyOf(order[j]), tree->compareData)));
         ++j)
      ops.push_back(base[size_t(order[j].index) * stride]);
    const TKeySum sum = SumOf(ops.data(), ops.size());
    if (sum == TKeySum::Invalid) {
      valid = false;
      break;
    }
    changes.push_back(ChangeOf(sum, keyOf(order[i]), keyOf(order[j - 1])));
    i = j;
  }
  for (size_t i = 0; i < changes.size();) {
    size_t made = 0;
    if (BTREES::ChangeLeaf(tree, changes.data() + i, changes.size() - i, made) != BTREES::kResultOk) return false;
    if (made == 0 && !MakeChange(tree, changes[i])) return false;
    i += std::max<size_t>(made, 1);
  }
  return valid;
}

// True when a journal of its own keeps the slot's index (rule 6).
bool Journaled(const TSlotRef& ref) {
  return IndexJournaledHook && IndexJournaledHook(ref.handle, ref.slot, IndexPath(*ref.table, ref.slot).view());
}

// Puts an index whose tree failed half-way through changes back in use:
// with a journal of its own, the tree is let go and the index opened again
// through the journal (rule 6); else it is built again from the records. A
// slot that cannot be put back is out of use (reported). Answers 0 or the
// error.
int RecoverIndex(const TSlotRef& ref) {
  if (!Journaled(ref)) return RebuildIndex(ref.handle, ref.slot);
  CloseTreeOf(*ref.d, false);
  ref.d->openFailed = false;
  return OpenIndex(ref.handle, *ref.table, ref.slot, false) ? 0 : kErrIndexWrite;
}

// Makes the slot's pending key changes on its tree. A failure (a damaged
// page, a key not where the changes expect it, a write refused) is
// reported with the index's file (95 for damage, else 91) and answered,
// and the index is put back (RecoverIndex); one that cannot be put back is
// out of use. Answers 0 or the error.
int Settle(const TSlotRef& ref) {
  if (g_queuedBytes == 0) return 0;  // no queue holds anything
  TOpenTree* open = OpenTreeOf(ref.d);
  if (!open || open->queue.entries.empty()) return 0;
  BTREES::SetKeysInOrder(open->tree, true);
  const bool applied = ApplyQueue(open->tree, open->queue);
  BTREES::SetKeysInOrder(open->tree, false);
  DropQueue(open->queue);
  if (applied) return 0;
  const uint16_t error = BTREES::Error == BTREES::kErrDamaged || BTREES::Error == 0 ? kErrIndexDamaged : kErrIndexRead;
  const ShortStr path = IndexPath(*ref.table, ref.slot);
  RecoverIndex(ref);
  Common::SetFileError(error, path);
  return error;
}

// Opens the slot's index as IndexAvailable does, leaving its pending key
// changes waiting.
bool OpenSlot(const TSlotRef& ref, bool checkCount) {
  TIndexDescriptor* d = ref.d;
  if (!d) return false;
  if (d->isOpen) return TreeOf(d) != nullptr;
  if (d->openFailed) {
    if (!Common::FileExists(IndexPath(*ref.table, ref.slot))) RemoveIndexSlot(*ref.table, ref.slot);
    return false;
  }
  return OpenIndex(ref.handle, *ref.table, ref.slot, checkCount);
}

// Whether the slot's index file is one a writer elsewhere may change under
// this table: a table opened only to read, an index that is not its own
// temporary one, unless the reader trusts the pages it keeps (no writer
// found, zet01_readers.h).
bool SharedWithWriter(const TSlotRef& ref) {
  return ref.table && !ref.table->Writable() && !ref.table->trustedPages &&
         ref.d->fileName.view().find(kTemporaryMark) == std::string_view::npos;
}

// Before a look-up in an index a writer elsewhere may change (rule 7): the
// tree's header is read again and every page it kept is let go, so that the
// look-up reads the pages as the file holds them now.
void ReadTreeAfresh(const TSlotRef& ref) {
  if (!SharedWithWriter(ref)) return;
  if (BTREES::PTree tree = TreeOf(ref.d)) BTREES::ReadHeader(tree, nullptr, 0, 0);
}

// One operation on an open or openable slot with the key in key.
uint8_t KeyOp(int handle, int slot, int mode, TIndexOp op, uint8_t* key) {
  if (!IndexAvailable(handle, slot, false)) return Finish(kStatusFailed);
  const TSlotRef ref = Resolve(handle, slot);
  if (mode == kModeNavigate) ReadTreeAfresh(ref);
  return FinishKeyOp(ref, mode, RunTreeOp(TreeOf(ref.d), op, key));
}

bool BeginsWithParts(int handle, const uint8_t* slotDesc, const uint8_t* wanted) {
  const size_t n = PartCount(wanted);
  if (n == 0 || PartCount(slotDesc) < n || IsExpressionKey(wanted) != IsExpressionKey(slotDesc)) return false;
  if (IsExpressionKey(wanted)) {
    return KeyPart(wanted, 0).length == KeyPart(slotDesc, 0).length &&
           SameExpressionHook(handle, KeyExpressionText(slotDesc), KeyExpressionText(wanted));
  }
  for (size_t i = 0; i < n; ++i) {
    const TKeyPart a = KeyPart(slotDesc, i), b = KeyPart(wanted, i);
    if (a.field != b.field || a.length != b.length) return false;
  }
  return true;
}

// The stored description begins with the automatic one, part for part with
// the same field word, length and type, and may add parts after it: the
// full-text relation index keeps the word's link part first and adds the
// source record and the weight, which only its keys hold.
bool ExtendsAutomaticKey(int handle, const uint8_t* stored, const uint8_t* automatic) {
  if (IsExpressionKey(automatic) || !BeginsWithParts(handle, stored, automatic)) return false;
  for (size_t i = 0, n = PartCount(automatic); i < n; ++i)
    if (KeyPart(stored, i).type != KeyPart(automatic, i).type) return false;
  return true;
}

// The key description of an index file whose tree cannot be opened, when
// its user header can still be read and describes a key of the table; it
// becomes the slot's.
bool ReadStoredDescription(const TZetTable& t, std::string_view path, TIndexDescriptor& d) {
  LOWFILES::TLowFile file;
  std::array<uint8_t, ZetTable::kIndexHeaderSize> header{};
  if (LOWFILES::OpenLowFile(file, path, LOWFILES::kModeReadShared) != 0) return false;
  const bool read =
      LOWFILES::ReadBlock(file, BTREES::kUserHeaderOffset, uint16_t(header.size()), 0, header.data()) == 0;
  if (file.isRegistered) LOWFILES::CloseLowFile(file, false);
  if (!read || !SoundDescription(header.data()) || !DescriptionFitsTable(t, header.data())) return false;
  std::memcpy(d.header.data(), header.data(), ZetTable::kKeyDescriptionSize);
  d.header[ZetTable::kIdxWrittenFlag] = uint8_t(1 | (header[ZetTable::kIdxWrittenFlag] & ZetTable::kIdxUniqueBit));
  return true;
}

// A user index whose file is missing, or too short or damaged to hold the
// description of its key: it cannot be built again from the records.
bool UserIndexLost(const TZetTable& t, int slot) {
  if (!IsUserIndex(t, slot)) return false;
  const ShortStr path = IndexPath(t, slot);
  if (!Common::FileExists(path)) return true;
  TIndexDescriptor probe;
  return !ReadStoredDescription(t, path, probe);
}

// Opens an existing or missing index file of a slot (see IndexAvailable).
bool OpenIndex(int handle, TZetTable& t, int slot, bool checkCount) {
  TIndexDescriptor& d = *SlotOf(t, slot);
  const ShortStr path = IndexPath(t, slot);
  d.tableVersion = t.version;
  const bool automatic = IsAutomaticSlot(t, slot);
  std::array<uint8_t, ZetTable::kKeyDescriptionSize> expected{};
  std::memcpy(expected.data(), d.header.data(), expected.size());

  // A table opened only to read never builds an index (rule 8).
  const bool mayBuild = t.Writable() || d.fileName.view().find(kTemporaryMark) != std::string_view::npos;
  if (d.fileName.empty() || !Common::FileExists(path)) {
    if (d.fileName.empty() || IsUserIndex(t, slot) || PartCount(expected.data()) == 0 || !mayBuild) {
      MarkFailed(d, kErrIndexWrite, path);
      return false;
    }
    return RebuildIndex(handle, slot) == 0;
  }
  // A journal beside the file (IndexJournalHook) is heard first: it may put
  // the file back as it was last settled, and while it waits for another
  // time the index is neither rebuilt nor checked against the count.
  int journal = IndexJournalHook ? IndexJournalHook(handle, slot, path.view(), nullptr, nullptr) : kJournalNone;
  if (journal == kJournalFailed) {
    MarkFailed(d, kErrIndexWrite, path);
    return false;
  }
  BTREES::PTree tree = nullptr;
  if (BTREES::OpenTree(tree, path, KeyCompareProc(t.version), t.fileOpenMode, ZetTable::kIndexHeaderSize,
                       d.header.data()) != 0) {
    const uint16_t error = BTREES::Error;
    if (automatic) std::memcpy(d.header.data(), expected.data(), expected.size());
    // While a journal waits, the file is never built again from the records.
    if (journal != kJournalNone) {
      MarkFailed(d, error == BTREES::kErrDamaged ? kErrIndexDamaged : kErrIndexWrite, path);
      return false;
    }
    // A file cut short or that cannot be read (a machine that stopped while
    // it was written) is built again from the records, like an unsettled
    // one, when its key is known: the table's for an automatic index, else
    // the description the file still holds.
    const bool unreadable = error == BTREES::kErrDamaged || error == uint16_t(LOWFILES::kErrReadFailed);
    // A reader may have met the file while a writer changed its header:
    // the slot stays closed, not marked, and its next use tries again.
    if (!mayBuild) {
      Common::SetFileError(error == BTREES::kErrDamaged ? kErrIndexDamaged : kErrIndexWrite, path);
      return false;
    }
    if (unreadable && !t.countUnknown && (automatic || ReadStoredDescription(t, path, d))) {
      Common::SetFileError(kErrIndexNotFit, path);
      return RebuildIndex(handle, slot) == 0;
    }
    MarkFailed(d, error == BTREES::kErrDamaged ? kErrIndexDamaged : kErrIndexWrite, path);
    return false;
  }
  SetTree(d, tree);
  if (journal == kJournalRestored) {
    journal = IndexJournalHook(handle, slot, path.view(), tree, d.header.data());
    if (journal == kJournalFailed) {
      CloseTreeOf(d, false);
      MarkFailed(d, kErrIndexWrite, path);
      return false;
    }
  }
  bool fits = true;
  const bool marked = HasIdMark(d.header.data());
  if (automatic && !SameDescription(expected.data(), d.header.data()) &&
      (marked || !ExtendsAutomaticKey(handle, d.header.data(), expected.data()))) {
    // The table decides what its automatic indexes hold; the file keeps
    // whether the index is the unique ID index, whose key stays exactly the
    // table's. Another index keeps a key that only adds parts to the
    // table's.
    std::memcpy(d.header.data(), expected.data(), expected.size());
    if (marked) SetIdMark(d.header.data());
    fits = false;
  }
  if (!SoundDescription(d.header.data())) {
    CloseTreeOf(d, false);
    MarkFailed(d, kErrIndexDamaged, path);
    return false;
  }
  fits = fits && DescriptionFitsTable(t, d.header.data()) && tree->header.keyLength == KeyLength(d.header.data());
  const bool countDiffers = checkCount && journal != kJournalKept && !t.countUnknown && HeaderCount(d) != t.recordCount;
  // A reader uses an index whose count differs as it is (a writer is
  // changing it, or was stopped in a change): its walks check every key
  // against its record (zet01_navigation.h). One that does not fit the
  // table is out of use.
  if (fits && (!countDiffers || !mayBuild)) return true;
  if (!mayBuild) {
    CloseTreeOf(d, false);
    MarkFailed(d, kErrIndexNotFit, path);
    return false;
  }
  Common::SetFileError(kErrIndexNotFit, path);
  return RebuildIndex(handle, slot) == 0;
}

// The file a rebuild builds the new tree in: the name of the file it
// replaces with the extension ".$$R", in the same directory.
std::string RebuildPath(std::string_view indexPath) {
  const size_t dot = indexPath.find_last_of('.');
  const size_t separator = indexPath.find_last_of("\\/");
  const size_t end = dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator)
                         ? dot
                         : indexPath.size();
  return std::string(indexPath.substr(0, end)) + ".$$R";
}

// After a rebuild: every page and the tree's header go to the file, and
// only then the true count over the unsettled one.
bool SettleRebuiltIndex(BTREES::PTree tree, TIndexDescriptor& d, int32_t count) {
  if (BTREES::WriteHeaders(tree, d.header.data(), ZetTable::kIndexHeaderSize, 0) != 0) return false;
  SetHeaderCount(d, count);
  return BTREES::WriteHeaders(tree, d.header.data(), ZetTable::kIndexHeaderSize, 0) == 0;
}

// Follows the removal of slot in a reference to a slot; false when the
// reference named the removed slot.
bool RemapSlot(uint8_t& ref, int slot) {
  if (ref == slot) {
    ref = 0;
    return false;
  }
  if (ref > slot) --ref;
  return true;
}

int DefaultReadRecord(int handle, uint32_t recno, uint8_t* buffer) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t || !t->tableFile || recno == 0) return LOWFILES::kErrReadFailed;
  const uint64_t position = t->headerSize + uint64_t(recno - 1) * t->recordLength;
  return LOWFILES::ReadBlock(*t->tableFile, position, t->recordLength, t->tableKey, buffer);
}

bool DefaultSameExpression(int, std::string_view a, std::string_view b) { return a == b; }

template <typename T>
void PushValue(T value) {
  STACKLIB::Push(&value, sizeof value);
}

template <typename T>
void PopValue(T& value) {
  STACKLIB::Pop(&value, sizeof value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings and names

int32_t IndexPageSize() { return g_pageSize; }

bool SetIndexPageSize(int32_t size) {
  if (size < kMinIndexPageSize || size > kMaxIndexPageSize) return false;
  g_pageSize = size;
  return true;
}

uint16_t PageSizeFor(uint16_t keyLength) {
  int32_t size = g_pageSize;
  if (keyLength == kSmallKeyLength)
    size = size > kSmallKeyPageThreshold ? size / kSmallKeyPageDivisor : kMinIndexPageSize;
  const int32_t entry = int32_t(keyLength) + BTREES::kEntryOverhead;
  while ((size - kPageHeader) / entry / 2 == 0 ||
         size < int32_t(BTREES::kUserHeaderOffset + ZetTable::kIndexHeaderSize))
    size += kMinIndexPageSize;
  return uint16_t(size);
}

uint8_t IndexStatus() { return g_status; }

int FirstIndexSlot(const TZetTable& table) { return table.hasAutoNumber ? 0 : 1; }

ShortStr IndexPath(const TZetTable& table, int slot) {
  const auto& d = table.indexes[size_t(slot)];
  return Common::AppendStrCopy(table.directory, d ? d->fileName.view() : std::string_view());
}

bool IsUserIndex(const TZetTable& table, int slot) {
  const auto& d = table.indexes[size_t(slot)];
  return d && Common::HasExtension(d->fileName, kUserIndexExtension);
}

bool IsUniqueIndex(const TZetTable& table, int slot) {
  if (slot < 0 || slot >= ZetTable::kIndexSlots) return false;
  const auto& d = table.indexes[size_t(slot)];
  return d && (d->idIndex || HasIdMark(d->header.data()) ||
               (d->header[ZetTable::kIdxWrittenFlag] & ZetTable::kIdxUniqueBit) != 0);
}

void SetUniqueIndex(ZetTable::TIndexDescriptor& d, bool unique) {
  d.idIndex = unique;
  uint8_t& flag = d.header[ZetTable::kIdxWrittenFlag];
  flag = uint8_t(flag & ~ZetTable::kIdxUniqueBit);
  if (HasIdMark(d.header.data())) SetKeyPart(d.header.data(), kIdMarkPart, {});
  if (!unique) return;
  if (IsExpressionKey(d.header.data()))
    flag = uint8_t(flag | ZetTable::kIdxUniqueBit);
  else
    SetIdMark(d.header.data());
}

int AssignIndexFileNames(TZetTable& table) {
  struct TAutomatic {
    ShortStr name;
    std::array<uint8_t, ZetTable::kKeyDescriptionSize> description{};
  };
  std::vector<TAutomatic> automatic;
  const ShortStr base = IndexBaseName(table);
  const int first = FirstIndexSlot(table);
  if (table.hasAutoNumber) {
    TAutomatic number{Common::AppendStrCopy(base, kNumberIndexExtension)};
    SetKeyPart(number.description.data(), 0,
               {table.autoNumberField, ZetTable::kKeyRecordNumber, Common::kTypeAutoNumber});
    automatic.push_back(number);
    TAutomatic id{Common::AppendStrCopy(base, kIdIndexExtension)};
    id.description = table.idKeyDescription;
    automatic.push_back(id);
  }
  for (uint16_t n = 1; n <= table.fieldCount; ++n) {
    if (table.FieldType(n) != Common::kTypeLink || !table.IsStored(n) ||
        (table.TypeByte(n) & ZetTable::kTypeNullable))
      continue;
    const int slot = first + int(automatic.size());
    ShortStr name = Common::AppendStrCopy(base, kLinkIndexExtension);
    name[name.size() - 1] = SlotDigit(table.hasAutoNumber ? slot - 1 : slot);
    TAutomatic link{name};
    SetKeyPart(link.description.data(), 0, {n, ZetTable::kKeyRecordNumber, Common::kTypeLink});
    automatic.push_back(link);
  }
  const int last = first + int(automatic.size()) - 1;
  if (last > ZetTable::kMaxIndexSlot) {
    Common::SetFileError(kErrTooManyIndexes, TablePath(table));
    return kErrTooManyIndexes;
  }
  for (size_t i = 0; i < automatic.size(); ++i) {
    auto& slot = table.indexes[size_t(first) + i];
    if (slot) CloseTreeOf(*slot, false);
    slot = std::make_unique<TIndexDescriptor>();
    slot->fileName = automatic[i].name;
    slot->tableVersion = table.version;
    std::memcpy(slot->header.data(), automatic[i].description.data(), ZetTable::kKeyDescriptionSize);
  }
  table.automaticIndexSlots = uint8_t(automatic.size());
  table.highestIndexSlot = uint16_t(std::max<int>(table.highestIndexSlot, last));
  return 0;
}

// ---------------------------------------------------------------------------
// Creating and opening

int CreateIndexFile(TZetTable& table, int slot) {
  TIndexDescriptor* d = SlotOf(table, slot);
  ZET_ASSERT(d != nullptr, "No index to create");
  const ShortStr path = IndexPath(table, slot);
  const uint32_t keyLength = KeyLength(d->header.data());
  if (!SoundDescription(d->header.data())) {
    Common::SetFileError(kErrIndexCreate, path);
    return kErrIndexCreate;
  }
  d->header[ZetTable::kIdxWrittenFlag] = WrittenFlag(*d);
  SetHeaderCount(*d, 0);
  bytes::PutU16(d->header.data() + ZetTable::kIdxKeyLength, uint16_t(keyLength));
  BTREES::PTree tree = nullptr;
  if (BTREES::CreateTree(tree, path, PageSizeFor(uint16_t(keyLength)), LOWFILES::kModeReadWriteShared,
                         ZetTable::kIndexHeaderSize, d->header.data(), KeyCompareProc(table.version),
                         uint16_t(keyLength)) != 0 ||
      BTREES::CloseTree(tree, d->header.data(), ZetTable::kIndexHeaderSize, true) != 0) {
    Common::SetFileError(kErrIndexCreate, path);
    return kErrIndexCreate;
  }
  return 0;
}

bool IndexAvailable(int handle, int slot, bool checkCount) {
  const TSlotRef ref = Resolve(handle, slot);
  return OpenSlot(ref, checkCount) && (g_queuedBytes == 0 || (Settle(ref) == 0 && TreeOf(ref.d) != nullptr));
}

bool IndexOpenForChanges(int handle, int slot) { return OpenSlot(Resolve(handle, slot), false); }

int MakeRoomForKeyChanges(int handle, int slot, size_t changes, bool apart) {
  const TSlotRef ref = Resolve(handle, slot);
  TOpenTree* open = OpenTreeOf(ref.d);
  if (g_queueLimit == 0 || !open) return 0;
  TKeyQueue& q = open->queue;
  const size_t stride = size_t(open->tree->header.keyLength) + 1;
  const size_t wanted = q.entries.size() + changes * stride;
  if (wanted <= q.entries.capacity()) return 0;
  // The queue grows by steps, each paid for before it is taken, as far as
  // the limit leaves room beside the other queues.
  const size_t perEntry = stride + sizeof(TQueueOrder);
  const size_t limit = g_queueLimit == kKeyQueueHalfCache ? BTREES::CacheBudget() / 2 : g_queueLimit;
  if (q.entries.empty()) q.apart = apart;
  const size_t others = g_queuedBytes - q.held;
  const size_t shared = others - (g_apartBytes - (q.apart ? q.held : 0));
  const size_t room = q.apart ? SIZE_MAX : limit > shared ? (limit - shared) / perEntry : 0;
  // It grows by half of what it holds at least, so that a long run of edits
  // copies each change a few times, not once for every step.
  const size_t steps = (wanted / stride + kQueueGrowth - 1) / kQueueGrowth * kQueueGrowth;
  const size_t entries = std::min(std::max(steps, q.entries.capacity() / stride * 3 / 2), room);
  if (entries * stride < wanted) {
    // The queue is made now and begins anew; changes that find no room even
    // then go to the tree at once (QueueKeyChange).
    if (q.entries.empty()) return 0;
    if (int e = Settle(ref)) return e;
    return MakeRoomForKeyChanges(handle, slot, changes, apart);
  }
  try {
    q.entries.reserve(entries * stride);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (q.apart) g_apartBytes += entries * perEntry - q.held;
  g_queuedBytes = others + entries * perEntry;
  q.held = entries * perEntry;
  BTREES::ReserveCacheBytes(g_queuedBytes - g_apartBytes);
  return 0;
}

uint8_t QueueKeyChange(int handle, int slot, const uint8_t* oldKey, const uint8_t* newKey) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t) return Finish(kStatusFailed);
  const TSlotRef ref = Resolve(handle, slot);
  if (!ref.d) return Finish(kStatusFailed);
  TOpenTree* open = OpenTreeOf(ref.d);
  const size_t needed = (oldKey ? 1 : 0) + (newKey ? 1 : 0);
  if (g_queueLimit == 0 || !open ||
      open->queue.entries.size() + needed * (open->tree->header.keyLength + 1) > open->queue.entries.capacity()) {
    // No room made: at once, after the changes queued before (the key
    // operations make them first).
    if (oldKey && newKey) return IndexReplaceKey(handle, slot, oldKey, newKey);
    uint8_t* key = t->currentKey.data();
    const size_t length = KeyLength(ref.d->header.data());
    std::memcpy(key, oldKey ? oldKey : newKey, length);
    return oldKey ? KeyOp(handle, slot, kModeDelete, TIndexOp::Delete, key)
                  : KeyOp(handle, slot, kModeInsert, TIndexOp::Insert, key);
  }
  const size_t length = open->tree->header.keyLength;
  std::vector<uint8_t>& entries = open->queue.entries;
  for (const auto& [op, key] : {std::pair{kQueuedDelete, oldKey}, std::pair{kQueuedInsert, newKey}}) {
    if (!key) continue;
    entries.push_back(op);
    entries.insert(entries.end(), key, key + length);
    SetHeaderCount(*ref.d, HeaderCount(*ref.d) + (op == kQueuedInsert ? 1 : -1));
  }
  std::memcpy(t->currentKey.data(), newKey ? newKey : oldKey, length);
  return Finish(kStatusFound);
}

void SetKeyQueueLimit(size_t bytes) { g_queueLimit = bytes; }

size_t QueuedKeyBytes() { return g_queuedBytes; }

int OpenIndexes(int handle) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t) return kErrIndexWrite;
  for (int slot = FirstIndexSlot(*t); slot <= t->highestIndexSlot; ++slot) {
    if (!t->indexes[size_t(slot)] || IndexAvailable(handle, slot, true)) continue;
    // A reader opens without an index it cannot use now (rule 8).
    if (!t->Writable()) continue;
    if (!UserIndexLost(*t, slot)) return kErrIndexWrite;
    // Nothing tells the lost index's key any more: the table opens without
    // it, and the open's error names its file. Its slot is taken by the next
    // index, which is looked at in turn.
    const ShortStr path = IndexPath(*t, slot);
    RemoveIndexSlot(*t, slot--);
    Common::SetFileError(kErrIndexWrite, path);
  }
  return 0;
}

BTREES::PTree IndexTree(int handle, int slot) {
  const TSlotRef ref = Resolve(handle, slot);
  Settle(ref);
  return TreeOf(ref.d);
}

namespace {

// The tree of an available index whose first key was read into key;
// nullptr when the index is not available, holds no key or cannot be read.
BTREES::PTree ReadFirstKey(int handle, int slot, std::array<uint8_t, ZetTable::kMaxKeySize>& key) {
  if (!IndexAvailable(handle, slot, false)) return nullptr;
  BTREES::PTree tree = IndexTree(handle, slot);
  return tree && BTREES::First(tree, key.data()) == BTREES::kResultOk ? tree : nullptr;
}

}  // namespace

bool FirstKeyHoldsZeroAt(int handle, int slot, size_t offset) {
  std::array<uint8_t, ZetTable::kMaxKeySize> key{};
  const BTREES::PTree tree = ReadFirstKey(handle, slot, key);
  return tree && offset + 4 <= tree->header.keyLength && bytes::GetI32(key.data() + offset) == 0;
}

bool IndexHoldsKeys(int handle, int slot) {
  std::array<uint8_t, ZetTable::kMaxKeySize> key{};
  return ReadFirstKey(handle, slot, key) != nullptr;
}

ZetTable::TIndexDescriptor* IndexDescriptor(int handle, int slot) { return Resolve(handle, slot).d; }

int WriteIndexHeader(int handle, int slot) {
  const TSlotRef ref = Resolve(handle, slot);
  if (int e = Settle(ref)) return e;
  BTREES::PTree tree = TreeOf(ref.d);
  if (!tree) return 0;
  // The keys name records 1..count as the table holds them in memory; the
  // file's count may still be the one before appends made without flush.
  // A count that settles the index goes to the disk only after every page
  // it covers.
  // A write that fails leaves pages the file may hold in part: an index
  // with a journal is put back from it, so that no later header settles
  // them (rule 6).
  const auto failed = [&] {
    if (Journaled(ref)) RecoverIndex(ref);
    Common::SetFileError(Common::kErrWrite, IndexPath(*ref.table, ref.slot));
    return Common::kErrWrite;
  };
  if (ref.table->recordCount >= 0 && HeaderCount(*ref.d) != ref.table->recordCount) {
    if (BTREES::WritePages(tree) != 0 || LOWFILES::SyncFile(tree->file) != 0) return failed();
    SetHeaderCount(*ref.d, ref.table->recordCount);
  }
  if (BTREES::WriteHeaders(tree, ref.d->header.data() + ZetTable::kIdxWrittenFlag,
                           ZetTable::kIndexHeaderSize - ZetTable::kIdxWrittenFlag, ZetTable::kIdxWrittenFlag) != 0)
    return failed();
  if (IndexSettledHook && HeaderCount(*ref.d) == ref.table->recordCount)
    return IndexSettledHook(IndexPath(*ref.table, ref.slot).view(), tree);
  return 0;
}

bool IsUnsettled(const TIndexDescriptor& d) { return IsUnsettledCount(HeaderCount(d)); }

bool IsUnsettledCount(int32_t count) { return count < kUnsettledCount / 2; }

bool IsConfirmedCount(int32_t count) { return count <= kConfirmedCount && count > kConfirmedCount - kGenerations; }

int32_t IndexGeneration(int32_t count) {
  return IsConfirmedCount(count) ? kConfirmedCount - count : kUnsettledCount - count;
}

bool ReadFileHeaderCount(int handle, int slot, int32_t& count) {
  const TSlotRef ref = Resolve(handle, slot);
  BTREES::PTree tree = ref.d && ref.d->isOpen ? TreeOf(ref.d) : nullptr;
  uint8_t raw[sizeof(int32_t)];
  if (!tree ||
      LOWFILES::ReadBlock(tree->file, BTREES::kUserHeaderOffset + ZetTable::kIdxRecordCount, sizeof raw, 0, raw) != 0)
    return false;
  count = bytes::GetI32(raw);
  return true;
}

bool LetReplacedIndexGo(int handle, int slot) {
  const TSlotRef ref = Resolve(handle, slot);
  BTREES::PTree tree = ref.d && ref.d->isOpen && !ref.table->Writable() ? TreeOf(ref.d) : nullptr;
  // A handle the engine closed meanwhile opens the file at its name again.
  if (!tree || !tree->file.isOpen) return false;
  platform::FileIdentity open, named;
  if (!platform::GetFileIdentity(tree->file.handle, open) ||
      !platform::GetFileIdentity(IndexPath(*ref.table, ref.slot).view(), named) || open == named)
    return false;
  CloseTreeOf(*ref.d, false);
  return true;
}

bool StaysUnsettled(int handle, int slot) {
  const TSlotRef ref = Resolve(handle, slot);
  return ref.d && ref.d->isOpen && ref.table->recordCount >= 0 && IsUnsettled(*ref.d) && !Journaled(ref);
}

namespace {

// Writes count over the count in the header of tree's file, not synced;
// false when the write failed.
bool WriteFileCount(BTREES::PTree tree, int32_t count) {
  uint8_t raw[sizeof(int32_t)];
  bytes::PutI32(raw, count);
  const bool written =
      LOWFILES::WriteBlock(tree->file, BTREES::kUserHeaderOffset + ZetTable::kIdxRecordCount, sizeof raw, 0, raw) == 0;
  BTREES::UserHeaderWritten(tree, ZetTable::kIdxRecordCount, raw, sizeof raw, written);
  return written;
}

// The count of the slot's index file turned from one value of an unsettled
// index to the other (kConfirmedCount - g or kUnsettledCount - g) when the
// file says the other one now; 0 or 3 (reported).
int TurnUnsettledCount(const TSlotRef& ref, bool confirmed) {
  BTREES::PTree tree = TreeOf(ref.d);
  if (!tree) return 0;
  // The count this process last read or wrote there serves without a read:
  // a confirmed change's flush reads nothing.
  uint8_t raw[sizeof(int32_t)];
  int32_t now = 0;
  if (BTREES::KnownUserHeader(tree, ZetTable::kIdxRecordCount, raw, sizeof raw))
    now = bytes::GetI32(raw);
  else if (!ReadFileHeaderCount(ref.handle, ref.slot, now))
    return 0;
  if (!IsUnsettledCount(now) || now == kBuildingCount) return 0;
  if (confirmed)
    if (TOpenTree* open = OpenTreeOf(ref.d)) open->mayBeConfirmed = true;
  if (IsConfirmedCount(now) == confirmed) return 0;
  const int32_t generation = std::clamp(IndexGeneration(now), 0, kGenerations - 1);
  if (WriteFileCount(tree, (confirmed ? kConfirmedCount : kUnsettledCount) - generation)) return 0;
  Common::SetFileError(Common::kErrWrite, IndexPath(*ref.table, ref.slot));
  return Common::kErrWrite;
}

}  // namespace

int WriteIndexPages(int handle, int slot) {
  if (!StaysUnsettled(handle, slot)) return WriteIndexHeader(handle, slot);
  const TSlotRef ref = Resolve(handle, slot);
  if (int e = Settle(ref)) return e;
  // The file says unsettled: pages that a failed write leaves in part are
  // rebuilt from the records at the next open.
  BTREES::PTree tree = TreeOf(ref.d);
  if (tree && BTREES::WritePages(tree) != 0) {
    Common::SetFileError(Common::kErrWrite, IndexPath(*ref.table, ref.slot));
    return Common::kErrWrite;
  }
  // Every change's pages are in the file, after the records and the count
  // the flush wrote: a reader elsewhere may walk the index whole.
  return TurnUnsettledCount(ref, true);
}

int MarkChangeUnderWay(int handle, int slot) {
  const TSlotRef ref = Resolve(handle, slot);
  TOpenTree* open = OpenTreeOf(ref.d);
  if (!open || !open->mayBeConfirmed || Journaled(ref)) return 0;
  open->mayBeConfirmed = false;
  return TurnUnsettledCount(ref, false);
}

int WriteIndexHeaderRestructure(int handle, int slot) {
  const TSlotRef ref = Resolve(handle, slot);
  if (int e = Settle(ref)) return e;
  BTREES::PTree tree = TreeOf(ref.d);
  if (!tree) return 0;
  int32_t count = 0;
  if (ReadFileRecordCount(*ref.table, count)) SetHeaderCount(*ref.d, count);
  if (BTREES::WriteHeaders(tree, ref.d->header.data(), ZetTable::kIndexHeaderSize, 0) != 0) {
    Common::SetFileError(Common::kErrWrite, IndexPath(*ref.table, ref.slot));
    return Common::kErrWrite;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Key operations

uint8_t IndexOperation(int handle, int slot, int mode, TIndexOp op) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t) return Finish(kStatusFailed);
  return KeyOp(handle, slot, mode, op, t->currentKey.data());
}

uint8_t IndexFirst(int handle, int slot) { return IndexOperation(handle, slot, kModeNavigate, TIndexOp::First); }
uint8_t IndexLast(int handle, int slot) { return IndexOperation(handle, slot, kModeNavigate, TIndexOp::Last); }
uint8_t IndexPrior(int handle, int slot) { return IndexOperation(handle, slot, kModeNavigate, TIndexOp::Prior); }
uint8_t IndexNext(int handle, int slot) { return IndexOperation(handle, slot, kModeNavigate, TIndexOp::Next); }
uint8_t IndexSeek(int handle, int slot) { return IndexOperation(handle, slot, kModeNavigate, TIndexOp::Seek); }
uint8_t IndexDeleteKey(int handle, int slot) { return IndexOperation(handle, slot, kModeDelete, TIndexOp::Delete); }
uint8_t IndexInsertKey(int handle, int slot) { return IndexOperation(handle, slot, kModeInsert, TIndexOp::Insert); }

uint8_t IndexWalk(int handle, int slot, uint8_t* key, BTREES::TVisitProc visit, void* context) {
  if (!IndexAvailable(handle, slot, false)) return Finish(kStatusFailed);
  const TSlotRef ref = Resolve(handle, slot);
  ReadTreeAfresh(ref);
  return FinishKeyOp(ref, kModeNavigate, BTREES::WalkFrom(TreeOf(ref.d), key, visit, context));
}

uint8_t IndexReplaceKey(int handle, int slot, const uint8_t* oldKey, const uint8_t* newKey) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t || !IndexAvailable(handle, slot, false)) return Finish(kStatusFailed);
  const TSlotRef ref = Resolve(handle, slot);
  std::memcpy(t->currentKey.data(), newKey, KeyLength(ref.d->header.data()));
  return FinishKeyOp(ref, kModeReplace, BTREES::Replace(TreeOf(ref.d), oldKey, newKey));
}

int InsertRecordKeys(int handle, uint32_t recno) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t) return Common::kErrWrite;
  std::vector<int> inserted;
  int error = 0;
  KeyBuffer key{};
  for (int slot = FirstIndexSlot(*t); slot <= t->highestIndexSlot && error == 0; ++slot) {
    if (!t->indexes[size_t(slot)]) continue;
    if (!IndexAvailable(handle, slot, false)) {
      error = Common::kErrWrite;
    } else if ((error = MakeKey(handle, slot, t->recordBuffer.data(), key.data(), recno)) == 0) {
      if (KeyOp(handle, slot, kModeInsert, TIndexOp::Insert, key.data()) == kStatusFailed)
        error = kErrIndexRead;
      else
        inserted.push_back(slot);
    }
  }
  if (error == 0) return 0;
  // Take the keys out again, so that no index names a record that was not
  // appended.
  for (int slot : inserted) {
    if (MakeKey(handle, slot, t->recordBuffer.data(), key.data(), recno) != 0 ||
        KeyOp(handle, slot, kModeDelete, TIndexOp::Delete, key.data()) != kStatusFound)
      AbandonIndex(*Resolve(handle, slot).d);
  }
  return error;
}

int UpdateRecordKeys(int handle, const uint8_t* oldRecord, uint32_t recno, uint32_t fieldSlots, bool& changed) {
  changed = false;
  TZetTable* t = ZetTable::Table(handle);
  if (!t) return Common::kErrWrite;
  KeyBuffer oldKey{}, newKey{};
  for (int slot = FirstIndexSlot(*t); slot <= t->highestIndexSlot; ++slot) {
    if (!t->indexes[size_t(slot)]) continue;
    if (!IndexAvailable(handle, slot, false)) return Common::kErrWrite;
    if ((fieldSlots >> slot & 1) == 0) continue;
    if (int e = MakeKey(handle, slot, oldRecord, oldKey.data(), recno)) return e;
    if (int e = MakeKey(handle, slot, t->recordBuffer.data(), newKey.data(), recno)) return e;
    if (std::memcmp(oldKey.data(), newKey.data(), KeyLength(t->indexes[size_t(slot)]->header.data())) == 0)
      continue;
    changed = true;
    if (KeyOp(handle, slot, kModeDelete, TIndexOp::Delete, oldKey.data()) == kStatusFailed ||
        KeyOp(handle, slot, kModeInsert, TIndexOp::Insert, newKey.data()) == kStatusFailed) {
      AbandonIndex(*Resolve(handle, slot).d);
      return kErrIndexRead;
    }
  }
  return 0;
}

bool KeyExists(int handle, int slot, const uint8_t* key, uint32_t ownRecord, uint32_t* found) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t || !IndexAvailable(handle, slot, false)) {
    Finish(kStatusFailed);
    return false;
  }
  const TSlotRef ref = Resolve(handle, slot);
  const TIndexDescriptor& d = *ref.d;
  BTREES::PTree tree = TreeOf(&d);
  KeyBuffer probe{};
  std::memcpy(probe.data(), key, tree->header.keyLength);
  SetKeyRecordNumber(probe.data(), 0);
  int result = BTREES::FindNearest(tree, probe.data());
  while (result == BTREES::kResultOk && SameKey(probe.data(), key, d.header.data(), t->version)) {
    if (KeyRecordNumber(probe.data()) != ownRecord) {
      if (found) *found = KeyRecordNumber(probe.data());
      Finish(kStatusFound);
      return true;
    }
    result = BTREES::Next(tree, probe.data());
  }
  if (result == BTREES::kResultFailed) {
    Common::SetFileError(kErrIndexWrite, IndexPath(*ref.table, ref.slot));
    Finish(kStatusFailed);
  } else {
    Finish(kStatusNone);
  }
  return false;
}

uint32_t RecordOfAutoNumber(int handle, int32_t number) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t || !t->hasAutoNumber || !IndexAvailable(handle, 0, false)) return 0;
  KeyBuffer key{};
  bytes::PutI32(key.data() + ZetTable::kKeyRecordNumber, number);
  if (BTREES::FindNearest(IndexTree(handle, 0), key.data()) != BTREES::kResultOk) return 0;
  return bytes::GetI32(key.data() + ZetTable::kKeyRecordNumber) == number ? KeyRecordNumber(key.data()) : 0;
}

uint32_t LinkedRecordNumber(int linkedHandle, int32_t number) {
  const TZetTable* t = ZetTable::Table(linkedHandle);
  if (!t) return 0;
  if (uint32_t recno = RecordOfAutoNumber(linkedHandle, number)) return recno;
  return uint32_t(std::max(t->recordCount, 0)) + 1;
}

int CloseIndexes(int handle, bool withoutHeaders) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t) return 0;
  const bool writeHeaders = !withoutHeaders && t->Writable();
  // As WriteIndexHeader: the count the keys belong to is the one in memory.
  const bool countKnown = writeHeaders && t->recordCount >= 0;
  int error = 0;
  for (int slot = 0; slot < ZetTable::kIndexSlots; ++slot) {
    TIndexDescriptor* d = SlotOf(*t, slot);
    if (!d) continue;
    // Pending key changes are made before the headers are written; without
    // headers the file still says unsettled and the next open rebuilds it.
    if (writeHeaders)
      if (int e = Settle({handle, t, slot, d}); e != 0 && error == 0) error = e;
    if (d->isOpen) {
      // As WriteIndexHeader: the pages reach the disk before the count that
      // settles them.
      if (countKnown && HeaderCount(*d) != t->recordCount) {
        BTREES::PTree tree = TreeOf(d);
        if (tree && (BTREES::WritePages(tree) != 0 || LOWFILES::SyncFile(tree->file) != 0)) {
          CloseTreeOf(*d, false);
          if (error == 0) error = Common::kErrWrite;
          Common::SetFileError(Common::kErrWrite, IndexPath(*t, slot));
          t->indexes[size_t(slot)].reset();
          continue;
        }
        SetHeaderCount(*d, t->recordCount);
      }
      const bool settled = countKnown && HeaderCount(*d) == t->recordCount;
      if (CloseTreeOf(*d, writeHeaders) != 0) {
        if (error == 0) {
          error = Common::kErrWrite;
          Common::SetFileError(error, IndexPath(*t, slot));
        }
      } else if (settled && IndexSettledHook) {
        if (int e = IndexSettledHook(IndexPath(*t, slot).view(), nullptr); e != 0 && error == 0) error = e;
      }
    }
    t->indexes[size_t(slot)].reset();
  }
  return error;
}

// ---------------------------------------------------------------------------
// Building and removing

int FindOrCreateIndex(int handle, const uint8_t* description, bool mayCreate) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t) return -1;
  for (int slot = FirstIndexSlot(*t); slot <= t->highestIndexSlot; ++slot) {
    if (t->indexes[size_t(slot)] && IndexAvailable(handle, slot, false) &&
        BeginsWithParts(handle, t->indexes[size_t(slot)]->header.data(), description))
      return slot;
  }
  if (!mayCreate || t->countUnknown || t->recordCount > kMaxRecordsForTemporaryIndex ||
      t->highestIndexSlot >= ZetTable::kMaxIndexSlot)
    return -1;
  const int slot = t->highestIndexSlot + 1;
  auto d = std::make_unique<TIndexDescriptor>();
  std::memcpy(d->header.data(), description, ZetTable::kKeyDescriptionSize);
  d->tableVersion = t->version;
  // Each temporary index of a table gets a file of its own.
  d->fileName = IndexBaseName(*t, kTemporarySlotDigits);
  d->fileName.append(char('0' + slot / 10));
  d->fileName.append(char('0' + slot % 10));
  d->fileName.append(kTemporaryIndexExtension);
  t->indexes[size_t(slot)] = std::move(d);
  t->highestIndexSlot = uint16_t(slot);
  if (RebuildIndex(handle, slot) != 0) {
    const ShortStr path = IndexPath(*t, slot);
    RemoveIndexSlot(*t, slot);
    Common::EraseFile(path);
    return -1;
  }
  return slot;
}

namespace {

// One index of a rebuild: its slot, the new tree being built beside the
// old file, the keys gathered for it, and its outcome.
// The sorter of a build's keys from the records, one key a record, each
// with its number: `shares` builds at once share the sort memory limit
// (beyond it the keys go in runs merged from a temporary file), with room
// reserved for `records` keys.
std::unique_ptr<BTREES::TKeySorter> KeysOfRecords(const TZetTable& t, const TIndexDescriptor& d, BTREES::PTree tree,
                                                  size_t shares, size_t records) {
  auto keys = std::make_unique<BTREES::TKeySorter>(tree->header.keyLength, KeyCompareProc(t.version),
                                                   d.header.data(), BTREES::SortMemoryLimit() / shares);
  keys->Reserve(records);
  keys->KeysDistinct();
  return keys;
}

struct TRebuild {
  int slot = 0;
  TIndexDescriptor* d = nullptr;
  ShortStr path;
  // The file the new tree replaces: the end of the index file's chain of
  // symbolic links (platform::PlaceOfFile), which stay links; the new tree
  // is built beside it.
  std::string place;
  std::string building;
  BTREES::PTree tree = nullptr;
  std::unique_ptr<BTREES::TKeySorter> keys;
  int error = 0;
  // The slot as it was before the rebuild: in use, with this header. A
  // rebuild the user breaks off takes it back.
  bool wasOpen = false;
  std::array<uint8_t, ZetTable::kIndexHeaderSize> oldHeader{};
};

// Checks the slot and creates the new tree's file. Answers 0 or the error
// (reported; the slot is then out of use as before).
int BeginRebuild(TZetTable& t, TRebuild& r) {
  TIndexDescriptor& d = *r.d;
  r.path = IndexPath(t, r.slot);
  if (t.countUnknown) {
    // Such a table keeps its records only as keys of its index.
    Common::SetFileError(kErrIllegalOp, r.path);
    return kErrIllegalOp;
  }
  r.wasOpen = d.isOpen && !d.openFailed;
  // A write-protected index file is refused as an open for writing
  // refuses it: an index in use stays so.
  if (platform::PlaceOfFile(r.path.view(), r.place) != platform::kDosOk) {
    Common::SetFileError(kErrIndexCreate, r.path);
    if (!r.wasOpen) d.openFailed = true;
    return kErrIndexCreate;
  }
  r.oldHeader = d.header;
  CloseTreeOf(d, false);
  d.tableVersion = t.version;
  if (!SoundDescription(d.header.data())) {
    MarkFailed(d, kErrIndexCreate, r.path);
    return kErrIndexCreate;
  }
  const uint16_t keyLength = uint16_t(KeyLength(d.header.data()));
  d.header[ZetTable::kIdxWrittenFlag] = WrittenFlag(d);
  bytes::PutU16(d.header.data() + ZetTable::kIdxKeyLength, keyLength);
  // The new tree is built in a file of its own that takes the index file's
  // place only when it is whole: a rebuild cut short (even by the process
  // dying) leaves the old file, which is then rebuilt again at the next
  // open. Until the last key is in, the new file says unsettled too.
  r.building = RebuildPath(r.place);
  SetHeaderCount(d, kUnsettledCount);
  if (BTREES::CreateTree(r.tree, r.building, PageSizeFor(keyLength), LOWFILES::kModeReadWriteShared,
                         ZetTable::kIndexHeaderSize, d.header.data(), KeyCompareProc(t.version), keyLength) != 0) {
    MarkFailed(d, kErrIndexCreate, r.path);
    return kErrIndexCreate;
  }
  return 0;
}

int PutRebuiltInPlace(TZetTable& t, TRebuild& r, int32_t count, int error);

// Writes the sorted keys as the new tree and puts its file in the old
// one's place. Answers 0 or the error (reported).
int FinishRebuild(TZetTable& t, TRebuild& r, int32_t count) {
  int error = r.error;
  if (error == 0) {
    if (r.keys->Sort(KeyCompareProc(t.version), r.d->header.data()) != 0 || BTREES::BuildTree(r.tree, *r.keys) != 0) {
      error = kErrIndexCreate;
      Common::SetFileError(error, r.path);
    }
  }
  r.keys.reset();
  return PutRebuiltInPlace(t, r, count, error);
}

// The new tree, whole when error is 0, gets the header counting count
// records and takes the old file's place; otherwise it is dropped. Answers
// 0 or the error (reported).
int PutRebuiltInPlace(TZetTable& t, TRebuild& r, int32_t count, int error) {
  TIndexDescriptor& d = *r.d;
  // The new file is on the disk before it takes the old one's place.
  if (error == 0 && (!SettleRebuiltIndex(r.tree, d, count) || LOWFILES::SyncFile(r.tree->file) != 0)) {
    error = kErrIndexCreate;
    Common::SetFileError(error, r.path);
  }
  if (BTREES::CloseTree(r.tree, d.header.data(), ZetTable::kIndexHeaderSize, error == 0) != 0 && error == 0) {
    error = kErrIndexCreate;
    Common::SetFileError(error, r.path);
  }
  if (error == 0 && BuildMomentHook) BuildMomentHook(TBuildMoment::kBeforeRename, r.path.view());
  // The new name is durable before the index counts as rebuilt.
  if (error == 0 && (platform::PutInPlace(r.building, r.place) != 0 ||
                     LOWFILES::SyncDirectory(Common::SplitFileName(r.place).directory.view()) != 0)) {
    error = kErrIndexCreate;
    Common::SetFileError(error, r.path);
  }
  // The new file holds every key: a journal of the old one has no more to
  // say (and would not be heard: it names the old file).
  if (error == 0 && IndexSettledHook) IndexSettledHook(r.path, nullptr);
  if (error != 0) {
    Common::EraseFile(r.building);
    // A rebuild the user broke off leaves the index as it was: its old file
    // is in use again.
    BTREES::PTree old = nullptr;
    if (error == kErrBreak && r.wasOpen) {
      d.header = r.oldHeader;
      if (BTREES::OpenTree(old, r.path, KeyCompareProc(t.version), t.fileOpenMode, ZetTable::kIndexHeaderSize,
                           d.header.data()) == 0) {
        SetTree(d, old);
        return error;
      }
    }
    // Otherwise the old file (or none) stays; the slot is out of use until
    // a rebuild succeeds, at the latest at the next open.
    d.openFailed = true;
    return error;
  }
  BTREES::PTree tree = nullptr;
  if (BTREES::OpenTree(tree, r.path, KeyCompareProc(t.version), t.fileOpenMode, ZetTable::kIndexHeaderSize,
                       d.header.data()) != 0) {
    MarkFailed(d, kErrIndexCreate, r.path);
    return kErrIndexCreate;
  }
  SetTree(d, tree);
  return 0;
}

// Reads the records once for the keys of every index begun, then finishes
// each. Answers 0 or the first error.
int RebuildInOnePass(int handle, TZetTable& t, std::vector<TRebuild>& rebuilds, TProgressProc progress) {
  const int32_t count = std::max(t.recordCount, 0);
  std::vector<uint8_t> record(t.recordLength);
  KeyBuffer key{};
  const int32_t step = std::max(count / 100, 1);
  int passError = 0;
  for (int32_t recno = 1; recno <= count && passError == 0 && !rebuilds.empty(); ++recno) {
    if (ReadRecordHook(handle, uint32_t(recno), record.data()) != 0) {
      passError = Common::kErrRead;
      Common::SetFileError(passError, TablePath(t));
      break;
    }
    bool anyLeft = false;
    for (TRebuild& r : rebuilds) {
      if (r.error != 0) continue;
      if ((r.error = MakeKey(handle, r.slot, record.data(), key.data(), uint32_t(recno))) == 0) {
        r.keys->Add(key.data());
        anyLeft = true;
      }
    }
    if (!anyLeft) break;
    if (progress && recno % step == 0 && progress(recno, count) == 1) {
      passError = kErrBreak;
      Common::SetFileError(passError, rebuilds.front().path);
    }
  }
  int firstError = 0;
  for (TRebuild& r : rebuilds) {
    if (r.error == 0) r.error = passError;
    if (const int e = FinishRebuild(t, r, count); e != 0 && firstError == 0) firstError = e;
  }
  return firstError;
}

}  // namespace

namespace {

// The count a file that held before says once a build in place is over:
// unsettled still, under way, and of the next generation.
int32_t CountAfterBuild(int32_t before) {
  if (!IsUnsettledCount(before) || before == kBuildingCount) return kUnsettledCount - 1;
  const int32_t generation = IndexGeneration(before) + 1;
  return generation < kGenerations ? kUnsettledCount - generation : kUnsettledCount - 1;
}

}  // namespace

int RebuildIndexes(int handle, std::span<const int> slots, TProgressProc progress) {
  if (slots.empty()) return 0;
  // The slots an alias shares resolve to its table's; one pass over the
  // records serves slots of one table only.
  const TSlotRef first = Resolve(handle, slots.front());
  for (const int slot : slots) {
    const TSlotRef ref = Resolve(handle, slot);
    if (!ref.d) return kErrIllegalOp;
    if (ref.handle != first.handle) {
      int error = 0;
      for (const int s : slots)
        if (const int e = RebuildIndexes(handle, std::span<const int>(&s, 1), progress); e != 0 && error == 0)
          error = e;
      return error;
    }
  }
  handle = first.handle;
  TZetTable& t = *first.table;
  // Only an open that may write builds the table's indexes (rule 8); a
  // reader builds only its own temporary ones.
  if (!t.Writable())
    for (const int slot : slots)
      if (const TSlotRef ref = Resolve(handle, slot); ref.d->fileName.view().find(kTemporaryMark) == std::string_view::npos) {
        Common::SetFileError(kErrNoWriteRight, IndexPath(t, ref.slot));
        return kErrNoWriteRight;
      }
  // Slots are begun in order; one that cannot begin ends the list there,
  // as rebuilding them one after the other would. Indexes whose files
  // differ only in their extension build in the same temporary file: they
  // go in passes of their own.
  int error = 0, beginError = 0;
  for (size_t next = 0; next < slots.size() && beginError == 0;) {
    std::vector<TRebuild> rebuilds;
    for (; next < slots.size(); ++next) {
      const TSlotRef ref = Resolve(handle, slots[next]);
      std::string place;
      platform::PlaceOfFile(IndexPath(t, ref.slot).view(), place);
      const std::string building = RebuildPath(place);
      if (std::any_of(rebuilds.begin(), rebuilds.end(), [&](const TRebuild& r) { return r.building == building; }))
        break;
      TRebuild r;
      r.slot = ref.slot;
      r.d = ref.d;
      // The file in use tells readers elsewhere that its keys are not to be
      // trusted until the new file takes its place (not synced: an open that
      // may write rebuilds it anyway when this one is cut short).
      if (BTREES::PTree old = t.Writable() && !Journaled(ref) ? TreeOf(ref.d) : nullptr)
        WriteFileCount(old, kBuildingCount);
      if ((beginError = BeginRebuild(t, r)) != 0) break;
      // The keys are sorted and each tree is written bottom-up.
      r.keys = KeysOfRecords(t, *r.d, r.tree, slots.size(), size_t(std::max(t.recordCount, 0)));
      rebuilds.push_back(std::move(r));
    }
    if (const int e = RebuildInOnePass(handle, t, rebuilds, progress); e != 0 && error == 0) error = e;
  }
  return error != 0 ? error : beginError;
}

int RebuildIndex(int handle, int slot, TProgressProc progress) {
  return RebuildIndexes(handle, std::span<const int>(&slot, 1), progress);
}

int ReplaceIndex(int handle, int slot, int32_t headerCount, uint32_t count,
                 const std::function<uint16_t(const TKeySink&)>& produce) {
  const TSlotRef ref = Resolve(handle, slot);
  if (!ref.d) return kErrIllegalOp;
  TRebuild r;
  r.slot = ref.slot;
  r.d = ref.d;
  if (const int error = BeginRebuild(*ref.table, r)) return error;
  BTREES::TBulkBuilder builder;
  uint16_t error = builder.Begin(r.tree, count);
  if (error == 0) {
    const uint16_t produced = produce([&](const uint8_t* key) { return (error = builder.Add(key)) == 0; });
    if (error == 0) error = produced != 0 ? produced : builder.Finish();
  }
  if (error != 0) Common::SetFileError(kErrIndexCreate, r.path);
  return PutRebuiltInPlace(*ref.table, r, headerCount, error != 0 ? kErrIndexCreate : 0);
}

bool BuildsInPlace(int handle, int slot) {
  const TSlotRef ref = Resolve(handle, slot);
  return TreeOf(ref.d) != nullptr && !Journaled(ref);
}

int BuildUnsettledIndexes(int handle, std::span<const int> slots, uint32_t records, int32_t countMoved,
                          const TRecordRunProc& readRun) {
  struct TBuild {
    TSlotRef ref;
    BTREES::PTree tree = nullptr;
    std::unique_ptr<BTREES::TKeySorter> keys;
  };
  std::vector<TBuild> builds;
  for (const int slot : slots) {
    TBuild& b = builds.emplace_back();
    b.ref = Resolve(handle, slot);
    TOpenTree* open = OpenTreeOf(b.ref.d);
    if (!open || !IsUnsettled(*b.ref.d) || Journaled(b.ref)) {
      const ShortStr path = b.ref.table ? IndexPath(*b.ref.table, b.ref.slot) : ShortStr();
      Common::SetFileError(kErrIndexWrite, path);
      return kErrIndexWrite;
    }
    DropQueue(open->queue);
    b.tree = open->tree;
    const TZetTable& t = *b.ref.table;
    b.keys = KeysOfRecords(t, *b.ref.d, b.tree, slots.size(), records);
    SetHeaderCount(*b.ref.d, HeaderCount(*b.ref.d) + countMoved);
  }
  if (builds.empty()) return 0;
  const TZetTable& t = *builds.front().ref.table;
  const size_t length = t.recordLength;
  // Runs of records as one read brings them (a read's length is 16 bits).
  const uint32_t perRun = uint32_t(std::max<size_t>(1, UINT16_MAX / std::max<size_t>(length, 1)));
  std::vector<uint8_t> run(size_t(perRun) * length);
  KeyBuffer key{};
  for (uint32_t first = 1; first <= records;) {
    uint32_t got = 0;
    if (readRun(first, std::min(perRun, records - first + 1), run.data(), got) != 0 || got == 0) {
      Common::SetFileError(Common::kErrRead, TablePath(t));
      return Common::kErrRead;
    }
    for (uint32_t i = 0; i < got; ++i)
      for (TBuild& b : builds) {
        if (const int e = MakeKey(b.ref.handle, b.ref.slot, run.data() + size_t(i) * length, key.data(), first + i))
          return e;
        b.keys->Add(key.data());
      }
    first += got;
  }
  for (TBuild& b : builds) {
    // The tree's header says empty before any new page goes over an old one,
    // and the file's count says so to a reader elsewhere from before the
    // tree is cleared until it is whole again.
    int32_t before = kUnsettledCount;
    const ShortStr path = IndexPath(*b.ref.table, b.ref.slot);
    if (!ReadFileHeaderCount(b.ref.handle, b.ref.slot, before) || !WriteFileCount(b.tree, kBuildingCount)) {
      Common::SetFileError(kErrIndexWrite, path);
      return kErrIndexWrite;
    }
    const auto failed = [&] {
      const uint16_t error = BTREES::Error == BTREES::kErrDamaged ? kErrIndexDamaged : kErrIndexWrite;
      Common::SetFileError(error, path);
      return error;
    };
    if (b.keys->Sort(KeyCompareProc(t.version), b.ref.d->header.data()) != 0 || BTREES::ClearTree(b.tree) != 0)
      return failed();
    if (BuildMomentHook) BuildMomentHook(TBuildMoment::kCleared, path.view());
    if (BTREES::BuildTree(b.tree, *b.keys) != 0) return failed();
    if (!WriteFileCount(b.tree, CountAfterBuild(before))) {
      Common::SetFileError(kErrIndexWrite, path);
      return kErrIndexWrite;
    }
    if (BuildMomentHook) BuildMomentHook(TBuildMoment::kBuilt, path.view());
    b.keys.reset();
  }
  return 0;
}

int RefreshIndexes(int handle, TProgressProc progress) {
  TZetTable* t = ZetTable::Table(handle);
  if (!t || !(t->openModeWord & ZetTable::kRightIndex)) return 0;
  std::vector<int> slots;
  for (int slot = FirstIndexSlot(*t); slot <= t->highestIndexSlot; ++slot)
    if (t->indexes[size_t(slot)]) slots.push_back(slot);
  return RebuildIndexes(handle, slots, progress);
}

int DeleteIndex(int handle, int slot) {
  TZetTable* t = ZetTable::Table(handle);
  TIndexDescriptor* d = t ? SlotOf(*t, slot) : nullptr;
  // The index files an alias shares belong to the table it aliases.
  const bool shared = d && Resolve(handle, slot).d != d;
  if (!d || shared || !IsUserIndex(*t, slot) || !(t->openModeWord & ZetTable::kRightIndex)) {
    Common::SetFileError(kErrIllegalOp, t && d ? IndexPath(*t, slot) : ShortStr());
    return kErrIllegalOp;
  }
  const ShortStr path = IndexPath(*t, slot);
  if (CloseTreeOf(*d, false) != 0) {
    Common::SetFileError(Common::kErrWrite, path);
    return Common::kErrWrite;
  }
  Common::EraseFile(path);
  RemoveIndexSlot(*t, slot);
  if (WriteIndexDirectory(handle) < 0) return Common::kErrWrite;
  return 0;
}

void RemoveIndexSlot(TZetTable& table, int slot) {
  TIndexDescriptor* d = SlotOf(table, slot);
  if (!d) return;
  if (IsAutomaticSlot(table, slot)) --table.automaticIndexSlots;
  CloseTreeOf(*d, false);
  for (int s = slot; s < ZetTable::kMaxIndexSlot; ++s) table.indexes[size_t(s)] = std::move(table.indexes[size_t(s) + 1]);
  table.indexes[ZetTable::kMaxIndexSlot].reset();
  if (table.highestIndexSlot > 0 && table.highestIndexSlot >= slot) --table.highestIndexSlot;
  if (!RemapSlot(table.currentIndex, slot) && table.orderMode == ZetTable::kOrderIndex)
    table.orderMode = ZetTable::kOrderRecords;
  RemapSlot(table.linkIndex, slot);
  RemapSlot(table.keyTextIndex, slot);
  for (ZetTable::TFieldBinding& b : table.bindings) RemapSlot(b.indexSlot, slot);
}

// ---------------------------------------------------------------------------
// Positions

void PushTablePosition(int handle) {
  TZetTable* t = ZetTable::Table(handle);
  if (handle < 1 || handle > ZetTable::OpenCount() || !t) return;
  t->recordBuffer.resize(t->recordLength);
  PushValue(t->currentRecord);
  STACKLIB::Push(t->recordBuffer.data(), t->recordBuffer.size());
  PushValue(t->orderMode);
  PushValue(t->currentIndex);
  PushValue(t->masterTable);
  STACKLIB::Push(t->currentKey.data(), t->currentKey.size());
}

void PopTablePosition(int handle) {
  TZetTable* t = ZetTable::Table(handle);
  if (handle < 1 || handle > ZetTable::OpenCount() || !t) return;
  t->recordBuffer.resize(t->recordLength);
  STACKLIB::Pop(t->currentKey.data(), t->currentKey.size());
  PopValue(t->masterTable);
  PopValue(t->currentIndex);
  PopValue(t->orderMode);
  STACKLIB::Pop(t->recordBuffer.data(), t->recordBuffer.size());
  PopValue(t->currentRecord);
}

void SaveTablePosition(int handle, TTablePosition& position) {
  const TZetTable* t = ZetTable::Table(handle);
  if (handle < 1 || handle > ZetTable::OpenCount() || !t) return;
  position.record = t->currentRecord;
  position.buffer.assign(t->recordBuffer.begin(), t->recordBuffer.end());
  position.buffer.resize(t->recordLength);
  position.orderMode = t->orderMode;
  position.index = t->currentIndex;
  position.parent = t->masterTable;
  position.key = t->currentKey;
}

void RestoreTablePosition(int handle, TTablePosition& position) {
  TZetTable* t = ZetTable::Table(handle);
  if (handle < 1 || handle > ZetTable::OpenCount() || !t) return;
  t->currentRecord = position.record;
  t->recordBuffer.swap(position.buffer);
  t->recordBuffer.resize(t->recordLength);
  t->orderMode = position.orderMode;
  t->currentIndex = position.index;
  t->masterTable = position.parent;
  t->currentKey = position.key;
}

// ---------------------------------------------------------------------------

void UnitInit() {
  g_trees.clear();
  g_treeHits = {};
  g_queuedBytes = 0;
  g_apartBytes = 0;
  g_queueLimit = kKeyQueueHalfCache;
  ResetPreparedKeys();
  ClearRangeTexts();
  g_pageSize = kDefaultIndexPageSize;
  g_status = kStatusFound;
  ReadRecordHook = DefaultReadRecord;
  SameExpressionHook = DefaultSameExpression;
  IndexJournalHook = nullptr;
  IndexSettledHook = nullptr;
  IndexJournaledHook = nullptr;
  ExpressionValueHook = nullptr;
  VariableValueHook = nullptr;
  VariableNameHook = nullptr;
  CreateTableHook = nullptr;
  CreateIndexHook = nullptr;
}

void UnitDone() {
  for (auto& [descriptor, open] : g_trees) BTREES::CloseTree(open.tree, nullptr, 0, false);
  UnitInit();
}

}  // namespace Zet00
