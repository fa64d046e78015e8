// B-tree index files: one B-tree of fixed-length, unique keys per file.
//
// The unit knows nothing of fields. Its caller builds the keys (unique, for
// instance by appending a record number), passes the procedure that orders
// them and keeps a header of its own ("user header") right behind the tree's
// header in the same file.
//
// File layout (little-endian, never scrambled):
//
//   offset          size       field
//   0               2          page size in bytes
//   2               2          key length in bytes
//   4               2          entry size = key length + 2
//   6               2          height: levels of the tree, 0 = empty
//   8               2          page count: highest page number in use
//   10              2          order = ((page size - 4) div entry size) div 2
//   12              2          capacity = 2 x order: most entries of a page
//   14              user len   the caller's header
//   p x page size   page size  page p, 1 <= p <= page count; the root is page 1
//
// Page:
//
//   offset                    size         field
//   0                         2            first child: page of the keys
//                                          before entry 1 (0 in a leaf)
//   2                         2            count of entries
//   4 + (i-1) x entry size    2            entry i: right child, page of the
//                                          keys after it and before entry i+1
//   6 + (i-1) x entry size    key length   entry i: key
//
// What always holds between operations:
//   1. Entries of a page ascend; every key of a child lies between the two
//      entries that surround its page number. All leaves are at level height.
//   2. Every page but the root holds order .. capacity entries; the root holds
//      at least one entry when height > 1.
//   3. Page numbers only grow: pages that fall out of the tree (merge, root
//      shrink) are not reused until the tree is cleared. A page number never
//      exceeds kMaxPage: an insert that would need a further page (or a 21st
//      level) is refused before anything changes.
//   4. Page slot k (1..20) holds nothing or a page of level k. A page that
//      leaves a path slot moves to the page cache (written back only when it
//      is evicted from there; while its tree changes only in key order, in
//      one write with the dirty whole pages of its tree cached right behind
//      it in the file, which stay cached clean),
//      and a page read into a slot is taken out of
//      the cache first, so a page is in at most one slot or cache entry.
//      When the height changes all slots and the tree's cached pages are
//      written back and forgotten. Slot 0 is scratch: read afresh (or taken
//      from the cache), written at once, never put into the cache; so its
//      page equals the file's, and a path slot that loads that page takes
//      it from there (a split's new page is not read back) and leaves the
//      scratch slot empty. While a
//      walk (WalkFrom) runs, a clean page that leaves its slot is cached as
//      a copy of its entries only (a page half full takes half the budget);
//      to make room for it the walk evicts only clean pages not used since
//      it began that are not pages of the same tree cached by a walk, and
//      when there are none the page is dropped instead: a walk longer than
//      the cache would otherwise replace every cached page with pages it
//      does not come back to, its own first pages too, and find none of
//      them the next time. Such a copy (and a slot page made from it, marked
//      partial) serves walks only: any other operation reads the page whole
//      from the file again, so a page changed and written never loses the
//      bytes after its entries.
//   5. After a failed insert or delete the slots and the cache are written
//      back as far as possible and emptied (the pages written so far stay
//      written), so the next operation reads and checks every page again.
//   6. While atKey is set, slots 1 .. pathLevel hold the path to the entry
//      that the key in the cursor work entry names (pathPos: per level the
//      child taken, at pathLevel that entry), and the tree has not changed
//      since. Every search that ends at a key sets it; every other operation
//      and every page that leaves its slot clears it. Next and Prior from
//      that key step along the path instead of searching from the root.
//   7. Writing the headers writes dirty pages (slots and cache) back but
//      keeps them: the next search finds them without reading. A page
//      enters the cache dirty only from a slot (moved there, or trading
//      places with a cached page), which marks the tree's entries as maybe
//      dirty (cacheMayBeDirty); a write-back looks through them only while
//      that mark is set, and clears it once all are written, so a change
//      that dirtied path pages alone costs no look at the cache. Flushing,
//      closing, clearing and reading the headers write back and forget them;
//      so does the out-of-memory retry of a page buffer. The tree keeps
//      the 14 header bytes its file holds (read, or last written): its
//      header goes out only when it differs from them, and is not read
//      back from the file to see whether it does; so do the user header
//      bytes it last read or wrote at the same place.
//   8. While the caller says keys come in order (SetKeysInOrder), a search
//      begins at the deepest page of the path the slots hold that it would
//      reach from the root, skipping the pages above: the path slots chain
//      from the root down to it (each page the child its parent's pathPos
//      names in the parent as it is now, of the level it was checked for,
//      whole) and at every level above it the key lies strictly between
//      the entries around that child: the binary searches would take the
//      same children. A key in the next leaf thus goes up only to the
//      page both leaves hang from. The search of that first page then
//      steps ahead from the entry the search before it ended at (1, 2, 4,
//      .. entries) while those entries sort before the key, and halves only
//      the span it stepped over last: on a page whose entries ascend it
//      ends where the binary search ends. Keys changed in their order (the
//      index layer's pending changes) are thus found with a few compares
//      each.
//   9. An insert whose key sorts after the tree's last key (an append of
//      ascending keys) takes no search when the path slots hold the
//      rightmost path: the root in slot 1, each lower slot the last child
//      of its parent as the parent is now (pathPos the parent's count), of
//      the level it was checked for, whole. One compare with the last key
//      of that leaf shows that the search from the root would end behind
//      it, and the insert (and any split) then goes on as after that
//      search, so the pages are the same byte for byte. A split leaves the
//      path off the tree's end; the next insert searches and finds it again.
//  10. A page written back on its own is written from the first byte an
//      operation changed in it (an insert or delete in a leaf: the entry's
//      place) to the end of the most entries it held since it was read or
//      last written, and its first kPageEntries bytes (first child and
//      count) apart when that span begins far enough behind them; a page
//      built (not read) is written whole, and so is every page of a run
//      (rule 4). Every other byte of the buffer is the file's (a page is
//      read whole, and the bytes after its entries are never changed), so
//      the file holds the same bytes as after a write of the whole page.
//      A page's two writes happen where its one write happened: while its
//      index is unsettled, or in the write-back that settles it.
//  11. No byte of a tree's file is written without BeforeWrite (when set)
//      hearing first where (the bytes of each write) and agreeing: a
//      refused write is not made and fails as a failed write does (rule
//      5). So a caller can put the file's old bytes in a safe place before
//      they change, whichever operation, eviction or flush writes them.
//      While syncs are on, writing the dirty pages back first tells it of
//      every write it will make, with more to follow, so that it can make
//      what it keeps durable once before the first of them.
//      Cutting the file at a close only drops pages behind the page count,
//      which a tree never lowers (rule 3).
//      AfterRead (when set) hears of every page read from the file, with
//      its bytes as the file held them, before anything changes them: a
//      caller that keeps old bytes can take them from there instead of
//      reading the file again before a write.
//  12. Another program may read the file between any two writes of a
//      change. Keys that move between pages are written to the page that
//      takes them before the page that gives them up, so such a reader
//      finds a key that the change leaves twice at most, never nowhere: a
//      borrow writes the page filled and its parent before the sibling (the
//      scratch page, written at once), a merge into a path page writes that
//      page before its parent, a delete of an inner key writes the inner
//      page that takes the successor up before the leaf that gives it up,
//      a split's new page is written at once and the parent (its slot
//      above) before the page split, and a root split writes the new height
//      before the pages (the old root then fits no inner page, and the
//      reader reads again).
//  13. Room the pages leave of the shared budget may be lent to one
//      borrower (Lend): pages, reserved bytes and lent bytes stay within
//      the budget together. A page that needs room takes a lent part back
//      while that part was used before the least recently used page, and
//      evicts pages otherwise; a smaller budget or a larger reservation
//      takes lent bytes back before it evicts pages. Lending evicts only
//      clean pages used before the part that the borrower would drop.
//  14. ChangeLeaf changes the leaf its first key's search ends in (for an
//      inner page's key, the first leaf right of it, whose first key then
//      moves up in its place, written as Delete writes a successor moved
//      up): every entry it merges in sorts strictly between the separators
//      around that leaf on the path, and it stops where the leaf would hold
//      more than capacity or (below the root) fewer than order - 1 entries
//      (after the move up). So
//      rule 1 holds, no split is needed, and every key nobody changed stays
//      in its page (rule 12); a leaf left with order - 1 entries is
//      rebalanced as Delete rebalances it (a borrow or a merge, written in
//      rule 12's order), so rule 2 holds too. The page's entries equal what
//      Delete and Insert one by one would leave before that; the bytes
//      behind its last entry are the leaf's former entries there (rule 10
//      writes them as it finds them). The next search in order steps on
//      from the last change.
//
// Pages read from the file are checked before use (count within capacity,
// child page numbers within the page count, pages below the root not
// empty); a page or header that fails is reported as Error 1 and never
// followed. A root without entries above other levels (left by a root
// shrink that failed half-way) is still read: its first child holds all.
// A damaged file may name one page at two places of the tree, so every
// page is also checked for the place it is used at, whether it is read or
// found in a slot or the cache: page 0 is never a page of the tree, page 1
// only the root, and a page keeps the level it was checked for (a page
// number found in a path slot or cache entry of another level, or twice on
// one path, is damage). Next and Prior answer only keys strictly after
// (before) the one given, so a walk through pages that lead back to
// themselves ends with Error 1 instead of going round. A page that failed
// its check leaves nothing behind: its buffer is cleared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/base/lowfiles.h"

namespace BTREES {

// Results of the key operations.
inline constexpr int kResultOk = 0;      // done / found
inline constexpr int kResultNone = 1;    // not found, no further key, already present
inline constexpr int kResultFailed = 2;  // see Error

// Error words besides the codes of LOWFILES.
inline constexpr uint16_t kErrDamaged = 1;  // bad page or header, short file, page limit
inline constexpr uint16_t kErrOutOfMemory = 65534;
inline constexpr uint16_t kErrPageTooSmall = 65535;  // fewer than two entries fit

// Header fields.
inline constexpr size_t kHeaderSize = 14;
inline constexpr size_t kHeaderPageSize = 0;
inline constexpr size_t kHeaderKeyLength = 2;
inline constexpr size_t kHeaderEntrySize = 4;
inline constexpr size_t kHeaderHeight = 6;
inline constexpr size_t kHeaderPageCount = 8;
inline constexpr size_t kHeaderOrder = 10;
inline constexpr size_t kHeaderCapacity = 12;
inline constexpr size_t kUserHeaderOffset = kHeaderSize;

// Page fields.
inline constexpr size_t kPageFirstChild = 0;
inline constexpr size_t kPageCount = 2;
inline constexpr size_t kPageEntries = 4;
inline constexpr size_t kEntryChild = 0;
inline constexpr size_t kEntryKey = 2;
inline constexpr size_t kEntryOverhead = 2;

// The root's page number, the highest page number, the page slots of a tree
// (slot 0 plus one per level) and so the highest tree.
inline constexpr uint16_t kRootPage = 1;
inline constexpr uint32_t kMaxPage = 65535;
inline constexpr int kPageSlots = 21;
inline constexpr int kMaxLevels = kPageSlots - 1;
inline constexpr int kScratchSlot = 0;

// Orders two keys: true when a sorts before b. compareData is the address of
// the caller's header as given to CreateTree or OpenTree.
using TCompareProc = bool (*)(const uint8_t* a, const uint8_t* b, const uint8_t* compareData);

// The 14-byte header, held in memory.
struct TTreeHeader {
  uint16_t pageSize = 0;
  uint16_t keyLength = 0;
  uint16_t entrySize = 0;
  uint16_t height = 0;
  uint16_t pageCount = 0;
  uint16_t order = 0;
  uint16_t capacity = 0;
};

struct TPageSlot {
  uint16_t page = 0;  // 0: the slot holds no page
  uint8_t* buffer = nullptr;
  bool dirty = false;
  uint8_t level = 0;  // the level the page was checked for
  // Holds only the page's entries (a walk's copy from the cache): the bytes
  // after them are not the file's, so only a walk reads it.
  bool partial = false;
  // Rule 10: the bytes of the buffer that may differ from the file's page
  // lie in its first kPageEntries bytes and in changedFrom .. changedTo - 1;
  // changedTo is the end of the most entries the page held since it last
  // equalled the file's page, and changedFrom equals it while it does. A
  // page built, not read, spans the whole page.
  uint32_t changedFrom = 0;
  uint32_t changedTo = 0;
};

// The shared page cache's default budget in bytes.
inline constexpr size_t kDefaultCacheBudget = size_t(2) << 20;

// How often the tree was reshaped since it was opened (the tests read these
// to see every path of insert and delete taken).
struct TReshapeCounts {
  uint32_t splits = 0;
  uint32_t rootSplits = 0;
  uint32_t borrowsFromLeft = 0;
  uint32_t borrowsFromRight = 0;
  uint32_t merges = 0;
  uint32_t rootShrinks = 0;
};

// One open tree. Made by CreateTree or OpenTree, freed by CloseTree.
struct TTree {
  TTreeHeader header;
  LOWFILES::TLowFile file;
  // Work entries of entry size bytes: the entry being inserted, the entry
  // moving up or down, and the key the path leads to (rule 6).
  uint8_t* work[3] = {nullptr, nullptr, nullptr};
  TCompareProc compare = nullptr;
  const uint8_t* compareData = nullptr;
  TPageSlot slots[kPageSlots];
  // The tree's entries in the shared page cache (a list through them; the
  // cache's own index, UINT32_MAX when none) and their number.
  uint32_t firstCached = UINT32_MAX;
  uint32_t cachedPages = 0;
  // Some of those entries may hold a dirty page (rule 7).
  bool cacheMayBeDirty = false;
  // The last path search: per level the position in the page (the entry
  // found, or the last entry before the key: the child taken), where it
  // ended and whether the key was found there.
  uint16_t pathPos[kPageSlots] = {};
  int pathLevel = 0;
  bool pathFound = false;
  bool atKey = false;  // rule 6
  bool walking = false;  // a WalkFrom runs (rule 4)
  bool keysInOrder = false;  // searches try the path first (rule 8)
  // Every change since keys last came in order came in order: an evicted
  // dirty page takes the dirty pages behind it along (rule 4).
  bool changedInOrder = false;
  TReshapeCounts counts;
  // The 14 header bytes the file holds, when known: read at the open or
  // by ReadHeader, or last written (a failed write forgets them).
  uint8_t fileHeader[kHeaderSize] = {};
  bool fileHeaderKnown = false;
  // Likewise the user header bytes at 14 + fileUserSkip.
  std::vector<uint8_t> fileUser;
  uint16_t fileUserSkip = 0;
  bool fileUserKnown = false;
};
using PTree = TTree*;

// Rule 11: told of the count bytes at position in tree's file before they
// are written; false refuses the write (Error then says a write failed).
// more: only told, further writes to be told of follow before any is made.
// Null: every write is made.
using TBeforeWriteProc = bool (*)(PTree tree, uint64_t position, size_t count, bool more);
extern TBeforeWriteProc BeforeWrite;
// Rule 11: the count bytes of a page at position (the whole page), as
// they were read from tree's file.
using TAfterReadProc = void (*)(PTree tree, uint64_t position, const uint8_t* bytes, size_t count);
extern TAfterReadProc AfterRead;

// Result word of the last operation: 0, kErrDamaged, kErrOutOfMemory,
// kErrPageTooSmall or the LOWFILES code.
extern uint16_t Error;
// Set when an allocation failed; cleared only by the caller.
extern bool OutOfMemory;
// Rewrite the 14-byte header after every change of height or page count.
extern bool HeaderOption;

// Creates the file with the mode and writes both headers. An order of 0 or a
// user header that reaches into page 1 gives kErrPageTooSmall and creates
// nothing. Answers Error; tree is nullptr on failure.
uint16_t CreateTree(PTree& tree, std::string_view name, uint16_t pageSize, uint8_t mode,
                    uint16_t userLength, const uint8_t* userHeader, TCompareProc compare,
                    uint16_t keyLength);
// Opens the file, reads and checks both headers and refuses a file too short
// for its page count (kErrDamaged). userHeader must live as long as the tree:
// it is the compare data. Answers Error; tree is nullptr on failure.
uint16_t OpenTree(PTree& tree, std::string_view name, TCompareProc compare, uint8_t mode,
                  uint16_t userLength, uint8_t* userHeader);
// With writeHeader: writes both headers where they differ and cuts the file
// to (page count + 1) x page size; otherwise only dirty pages are written.
// Closes the file and frees the tree (also after a failure); nullptr is
// accepted. Answers Error.
uint16_t CloseTree(PTree& tree, const uint8_t* userHeader, uint16_t userLength, bool writeHeader);
// Forgets every key: height and page count 0, header rewritten.
uint16_t ClearTree(PTree tree);
// Read or write the 14-byte header and userLength bytes of the user header
// from byte 14 + skip on (writing only where bytes differ). Both first write
// back the dirty pages; reading also forgets every page, writing keeps them.
uint16_t ReadHeader(PTree tree, uint8_t* userHeader, uint16_t userLength, uint16_t skip);
uint16_t WriteHeaders(PTree tree, const uint8_t* userHeader, uint16_t userLength, uint16_t skip);
// The caller wrote count bytes of the user header from byte 14 + at on
// itself (written: the write succeeded), so that the tree knows what the
// file holds there.
void UserHeaderWritten(PTree tree, uint16_t at, const uint8_t* bytes, uint16_t count, bool written);
// Copies count bytes of the user header from byte 14 + at as the file holds
// them, from the tree's copy (read or written by this process); false when
// the tree does not know them, and the caller reads the file.
bool KnownUserHeader(PTree tree, uint16_t at, uint8_t* bytes, uint16_t count);

// Key operations; key is key length bytes.
int Insert(PTree tree, const uint8_t* key);  // 1: already present
int Delete(PTree tree, const uint8_t* key);  // 1: not found
int Find(PTree tree, const uint8_t* key);    // 0: present, 1: absent
// Puts newKey in the place of oldKey: in place (one leaf entry rewritten)
// when newKey sorts between oldKey's neighbours and oldKey is in a leaf,
// else as Delete and Insert. When both would change only oldKey's leaf (it
// keeps enough entries without it, or is the root, and newKey belongs in
// it), the entry moves within the leaf, leaving the page byte for byte as
// they would, without their searches. 1: oldKey absent, or newKey already
// present (oldKey is then gone).
int Replace(PTree tree, const uint8_t* oldKey, const uint8_t* newKey);
// One change of a key for ChangeLeaf: the key goes, comes, takes the place
// of the key there that orders equal to it (its bytes may differ), or is
// only looked for (it must be absent).
enum class TKeyChangeKind : uint8_t { Delete, Insert, Rewrite, Absent };
struct TKeyChange {
  const uint8_t* key;
  TKeyChangeKind kind;
};
// Makes the first changes of a list (keys strictly ascending) on one leaf
// at once, as Delete and Insert (and Find answering 1) would one by one
// (Replace for a rewrite) where those reshape nothing: the changes whose keys fall in the leaf the
// first one's search ends in, as long as each finds its key as it expects
// and the longest such prefix that leaves the leaf within its bounds (rule
// 2). The leaf's entries are merged with the keys in one pass and the page
// changes once; other pages change only where a leaf left one entry short
// is rebalanced (rule 14). A first key found in an inner page is rewritten
// there, or deleted with the changes of the first leaf right of it, whose
// first key after them takes its place. made: how many changes were made,
// 0 when the first one would make the leaf too full or too empty, or is
// not as expected (the caller then
// makes it alone, which answers or reshapes as it must). Answers kResultOk
// or kResultFailed (a page could not be read, Error tells).
int ChangeLeaf(PTree tree, const TKeyChange* changes, size_t count, size_t& made);
// Test switch: ChangeLeaf makes no change (the plain path the tests compare
// with).
void SetPlainChanges(bool plain);
// The caller's operations come in the order of their keys, mostly several
// within one leaf, until it says otherwise: searches try the path the slots
// hold first (rule 8). The answers are the same either way.
void SetKeysInOrder(PTree tree, bool inOrder);
// Test switch: Replace takes Delete and Insert whenever newKey does not fit
// in place (the plain path the tests compare with).
void SetPlainReplace(bool plain);
// Test switch: Insert searches from the root even for a key after the last
// (the plain path the tests compare with).
void SetPlainAppend(bool plain);
// Test switch: every page is written whole (rule 10; the plain path the
// tests compare with).
void SetWholePageWrites(bool whole);
// Test switch: writing the dirty pages back looks through all of the tree's
// cached pages every time (rule 7; the plain path the tests compare with).
void SetPlainCacheWriteBack(bool plain);
// The key itself when present (as the tree holds it: a key that orders
// equal may differ in its bytes), else the smallest key after it.
int FindNearest(PTree tree, uint8_t* key);
int First(PTree tree, uint8_t* key);
int Last(PTree tree, uint8_t* key);
// The key after (before) the one given; 1 at the end. A key that is not in
// the tree gives the nearest key after (before) it.
int Next(PTree tree, uint8_t* key);
int Prior(PTree tree, uint8_t* key);
// Walks forward from the key FindNearest(key) answers, calling
// visit(key, context) for each key in order while it answers true; key
// holds the key visited. As FindNearest and a run of Next calls, without
// the search each Next makes to see that the path still leads to its key
// (visit must leave the tree alone): from one entry of a leaf to the next
// the walk only steps, and it checks the order where it leaves a page.
// kResultOk when visit stopped the walk (the path then leads to that key,
// as after Next), kResultNone at the end, kResultFailed on an error.
using TVisitProc = bool (*)(const uint8_t* key, void* context);
int WalkFrom(PTree tree, uint8_t* key, TVisitProc visit, void* context);

// Writes every dirty page (slots and cache) back and keeps it.
uint16_t WritePages(PTree tree);
// Writes every dirty page (slots and cache) and frees all page buffers (of
// every open tree).
uint16_t FlushTree(PTree tree);
uint16_t FlushAllTrees();

// The shared page cache: its budget in bytes (a smaller budget evicts at
// once, writing dirty pages back; a write that fails is answered in Error),
// and the bytes of the pages it holds now.
uint16_t SetCacheBudget(size_t bytes);
size_t CacheBudget();
size_t CachedBytes();
// Memory that a caller holds for the trees outside their pages (the index
// layer's pending key changes) comes out of the same budget: the pages may
// then take only the budget less these bytes. Setting more evicts at once,
// as a smaller budget does.
uint16_t ReserveCacheBytes(size_t bytes);
size_t ReservedCacheBytes();
// Room the pages leave free may be lent to one borrower (the runs of
// records kept for record reads, zet01_readers.h): lent bytes count in the
// budget as pages do, so pages and what the borrower holds stay within it
// together. A page that needs room takes lent bytes back, one part at a
// time, while the borrower's least recently used part was used before the
// least recently used page (each part's use stamped by UseClock); a
// smaller budget or a larger reservation takes them back first.
struct TBorrower {
  // The use (UseClock) of the part it would give back next; false when
  // it holds nothing lent. A lent part it holds no run in is used at 0.
  bool (*nextToGive)(uint64_t& used);
  // Gives that part back; answers its bytes (0: nothing to give).
  size_t (*giveBack)();
};
// Lends bytes to borrower: free room, else room of the least recently used
// clean pages used before `before`. False (nothing lent) when there is no
// such room.
bool Lend(size_t bytes, uint64_t before, const TBorrower& borrower);
// The borrower gives bytes back of its own accord.
void ReturnLent(size_t bytes);
// Bytes lent now (none after UnitInit and UnitDone).
size_t LentBytes();
// The cache's clock, advanced: the time of a use.
uint64_t UseClock();
// Whether page of tree is in the shared cache, and dirty there.
bool PageCached(PTree tree, uint16_t page, bool* dirty = nullptr);

// Allocation for page, key and record buffers: on failure sets OutOfMemory
// and Error := kErrOutOfMemory and answers false. FreeBuffer accepts nullptr
// and leaves nullptr behind.
bool AllocBuffer(uint8_t*& pointer, size_t size);
void FreeBuffer(uint8_t*& pointer);
bool HasError();

// Test hook: after `after` more successful allocations, the next `count`
// ones fail.
void InjectAllocFailures(int after, int count);

void UnitInit();
void UnitDone();

}  // namespace BTREES
