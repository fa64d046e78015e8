// The index files of a table: slots, names, opening, building, key
// operations and deleting.
//
// A table has 16 index slots. An ID table (one with an auto-number field)
// uses slots from 0, any other table from 1. The automatic slots come first,
// then the user's indexes up to slot 15:
//
//   | slot           | file               | key                              |
//   |----------------|--------------------|----------------------------------|
//   | 0 (ID table)   | <name>.INR         | the N field, 4 bytes, type N     |
//   | 1 (ID table)   | <name>.ID          | the ID key description of the    |
//   |                |                    | table file                       |
//   | next ones      | <name>.IN1, .IN2.. | one per stored L field without a |
//   |                |                    | null flag, in field order: that  |
//   |                |                    | field, 4 bytes, type L           |
//   | up to 15       | <index name>.IND   | the user's description           |
//   | (temporary)    | <name><nn>.$$$     | made for a link or a sort        |
//
// The digit of a link index is the slot (slot - 1 in an ID table); slots of
// 10 and above take the letters A-F. <name> is the table's name cut to 40
// characters (8 in version-1 tables), in the letter case the table's name
// was given in, as its memo and blob files take it.
//
// Every index file is one B-tree (btrees.h) whose user header is the 57-byte
// index header (zettable.h): the key description, the written flag, the
// table's record count when the header was last written, the key length.
//
// What always holds for an open table:
//   1. A slot is open only when its descriptor's B-tree is open; its header
//      bytes are the compare data of that tree and stay at the same address
//      while the slot lives (moving a slot moves the descriptor, not the
//      bytes).
//   2. When a slot goes away, the later slots move down by one and every
//      reference to a slot (current index, link index, key-text index, the
//      index bound to an L field) follows; a reference to the removed slot
//      is dropped (index order falls back to record order).
//   3. An index that failed to open stays marked and fails at once until it
//      is rebuilt; the file of a marked slot found missing removes the slot.
//   4. An alias (zettable.h, aliasOf) works on the indexes of the table it
//      aliases: every routine here that takes a handle and a slot goes to
//      the aliased table's slot of the same index file, with its tree, open
//      state and header count, so one tree writes each file and keys written
//      through either are seen by both. Only the temporary indexes an alias
//      made itself are its own. The alias's descriptors keep the key
//      descriptions the key routines read.
//   5. Pending key changes. A delete of records (zet01_edit.h) does not
//      change the trees key by key: its changes wait in a queue per open
//      index (the delete or insert of each key, in the order made), and
//      the header's count moves at once as the key operations would move
//      it. The queue is made on the tree in the order of the keys, so that
//      a page is read and written once for all its changes, before
//      anything else reads or changes that index: every routine here that
//      answers about the index or hands out its tree (IndexAvailable, and
//      through it every key operation, walk and fill; IndexTree), writing
//      its header (flush), closing it with its header, and when the queues
//      together reach their limit (MakeRoomForKeyChanges). Closing without
//      headers or rebuilding drops the queue: the file then still says
//      unsettled (a queue exists only after the edit marked it so), or the
//      keys come from the records. A failure met while the queue is made
//      (a damaged page, a key not where the changes expect it) is reported
//      and answered by the call that made it, and the index is rebuilt
//      from the records or, when that fails, left out of use. The queues'
//      memory comes out of the page cache's budget
//      (BTREES::ReserveCacheBytes), except a queue held apart (its caller
//      bounds it, MakeRoomForKeyChanges). An edit that would change most
//      keys may instead build the index anew in its own file from the
//      records (BuildUnsettledIndexes), which drops the queue: only while
//      the file says unsettled, so that a stop leaves the index to the
//      next open's rebuild.
//   6. An index with a journal of its own (IndexJournalHook, the full-text
//      relation index) is opened only after the journal was heard: it is
//      neither rebuilt nor checked against the count before. A change of
//      its tree that fails while its journal is kept (IndexJournaledHook)
//      closes the tree and opens the index again the same way, never
//      rebuilding it from the records.
//   7. A table opened only to read shares its index files with a writer
//      elsewhere that may change them at any moment: before each look-up
//      (first, last, next, prior, seek, walk) in one of them the tree's
//      header is read again and the pages kept from before are let go, so
//      that the look-up reads the pages as the file holds them now. Its own
//      temporary indexes are its alone.
//   8. Only an open that may write builds the table's indexes (a rebuild
//      asked of a reader answers 115). At the open a reader neither checks
//      an index's count against the table's nor builds one missing or
//      unreadable: it uses an index whose count differs as it is (its
//      walks check each key against its record), leaves one that does not
//      fit the table out of use, and opens without one it cannot read now
//      (the next use tries again: a writer may have been changing it).
//      What a reader cannot see in the keys, the count in the file's header
//      tells it (zet01_readers.h rule 10): an index that waits for its
//      rebuild says unsettled, and a writer that builds an index in place
//      (BuildUnsettledIndexes) or in a file of its own to take the old
//      one's place (RebuildIndexes) says kBuildingCount in the file in use
//      first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/base/shortstr.h"
#include "engine/storage/btree_bulk.h"
#include "engine/storage/btrees.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zettable.h"

namespace Zet00 {

// Page size of new index files: the engine-wide setting and its range.
inline constexpr int32_t kDefaultIndexPageSize = 4096;
inline constexpr int32_t kMinIndexPageSize = 512;
inline constexpr int32_t kMaxIndexPageSize = 32768;
// Keys of 8 bytes (record number + one 4-byte part) get small pages.
inline constexpr uint16_t kSmallKeyLength = 8;
inline constexpr int32_t kSmallKeyPageDivisor = 8;

// A temporary index is made only for tables of at most this many records.
inline constexpr int32_t kMaxRecordsForTemporaryIndex = 1000;

// Extensions of the index files.
inline constexpr std::string_view kUserIndexExtension = ".IND";
inline constexpr std::string_view kLinkIndexExtension = ".INX";
inline constexpr std::string_view kNumberIndexExtension = ".INR";
inline constexpr std::string_view kIdIndexExtension = ".ID";
inline constexpr std::string_view kTemporaryIndexExtension = ".$$$";
// A file name that holds this is temporary.
inline constexpr std::string_view kTemporaryMark = ".$$";

// Record count an index header holds while its keys may differ from what its
// file held when the header was last written (an edit or a rebuild is under
// way). It never equals a table's count, so an index whose file still says
// so when its table is opened is rebuilt; the key operations move it by one
// per key, and it stays far below every count.
inline constexpr int32_t kUnsettledCount = INT32_MIN / 2;
// Whether an index header's count says unsettled (kUnsettledCount, moved
// by the key operations since).
bool IsUnsettled(const ZetTable::TIndexDescriptor& d);
// What the count in an index file's header may say besides a count, for
// a reader elsewhere (zet01_readers.h): kUnsettledCount, or after builds
// in place kUnsettledCount - n, while keys may differ from the records;
// kBuildingCount while BuildUnsettledIndexes builds the tree in place
// (keys are missing then). Each build in place leaves the file a value
// it did not hold before the build began, so a reader that finds the
// same value before and after a look-up knows that no build fell
// between. All of them are unsettled counts: an open that may write
// rebuilds the index.
inline constexpr int32_t kBuildingCount = kUnsettledCount - (int32_t(1) << 28);
bool IsUnsettledCount(int32_t count);
// The other value of an index that stays unsettled (WriteIndexPages): its
// file holds the pages of every change of the records the table file holds
// (a confirmed change's flush, a run's end, wrote them all after the
// change began, not synced). A change that goes on from there says
// unsettled again before its first record or page changes
// (MarkChangeUnderWay). So a reader elsewhere with no writer beside it
// (a writer killed between confirmed changes) walks such an index whole,
// and refuses only one whose change was under way. A power loss may keep
// the value over pages (and records) it lost: an open that may write
// rebuilds it as any unsettled index, and a reader takes the value for one
// in doubt when the file was last written before the machine started
// (zet01_readers.h rule 10), so that the writer's confirmed changes cost
// no sync of the index files. Each build in place has a generation of its own
// (IndexGeneration), which both values carry: kUnsettledCount - g while a
// change is under way, kConfirmedCount - g once its pages are written.
inline constexpr int32_t kConfirmedCount = kBuildingCount - (int32_t(1) << 28);
inline constexpr int32_t kGenerations = int32_t(1) << 27;
// Whether count says confirmed (kConfirmedCount - g).
bool IsConfirmedCount(int32_t count);
// The generation of the builds in place an unsettled count carries; two
// counts of one index that carry the same one and are not kBuildingCount
// had no build in place fall between them.
int32_t IndexGeneration(int32_t count);
// The count the header of the slot's open index file holds now (read from
// the file, not the descriptor's); false when the slot has no open tree or
// the read fails.
bool ReadFileHeaderCount(int handle, int slot, int32_t& count);
// For a table opened only to read: whether the slot's open index file is
// no longer the file at its name (a writer elsewhere rebuilt the index and
// put the new file in its place). The tree is then let go, so that the
// next use opens the index file anew.
bool LetReplacedIndexGo(int handle, int slot);

// Status of the last key operation.
inline constexpr uint8_t kStatusFound = 0;
inline constexpr uint8_t kStatusNone = 1;
inline constexpr uint8_t kStatusFailed = 2;

// Modes of IndexOperation: what the key operation does to the header's
// record count, and which error a B-tree failure gives; a damaged page
// (BTREES::kErrDamaged, which BTREES::Error still tells after the answer)
// gives 95 in every mode, and a table that may write takes the index out of
// use until it is built again.
inline constexpr int kModeNavigate = 0;  // count kept; failure 90
inline constexpr int kModeInsert = 1;    // count + 1; failure 91
inline constexpr int kModeDelete = 2;    // count - 1; failure 91
inline constexpr int kModeReplace = 3;   // count kept; failure 91

enum class TIndexOp { First, Last, Prior, Next, Seek, Delete, Insert };

// Progress of a long operation: (done, total); an answer of 1 stops it.
using TProgressProc = int32_t (*)(int32_t done, int32_t total);

// The engine-wide page size of new index files; a size outside 512..32768 is
// refused (false) and the current one kept.
int32_t IndexPageSize();
bool SetIndexPageSize(int32_t size);
// The page size a new index file with this key length gets: the setting,
// for 8-byte keys the setting / 8 when it is above 4096, else 512; always
// large enough for two entries.
uint16_t PageSizeFor(uint16_t keyLength);

// Status of the last key operation (kStatusFound, kStatusNone, kStatusFailed).
uint8_t IndexStatus();

// 0 for a table with an auto-number field, else 1.
int FirstIndexSlot(const ZetTable::TZetTable& table);
// The index file of a slot: the table's directory + the slot's file name.
ShortStr IndexPath(const ZetTable::TZetTable& table, int slot);
// The slot is a user index (its file name has the extension ".IND").
bool IsUserIndex(const ZetTable::TZetTable& table, int slot);
// The slot is unique: the ID index (flag or mark), or an index whose header
// carries the unique bit.
bool IsUniqueIndex(const ZetTable::TZetTable& table, int slot);
// Makes the index unique or not, in memory and in the header its file keeps:
// the ID mark in the key description, or for an expression key (whose text
// fills the description) the unique bit of the header's flag byte.
void SetUniqueIndex(ZetTable::TIndexDescriptor& d, bool unique);

// Sets up the automatic slots (descriptor, file name, key description) and
// raises the highest slot to the last of them. A table with more automatic
// indexes than slots is refused with 67 (reported with the table's name);
// the table is then unchanged.
int AssignIndexFileNames(ZetTable::TZetTable& table);

// Creates the index file of a slot with an empty tree (header byte 50 set,
// key length stored) and closes it. Answers 0 or 4 reported with the file.
int CreateIndexFile(ZetTable::TZetTable& table, int slot);

// Opens the slot's index on demand and tells whether it is open. A missing
// index that is not a user index is created and built; an index whose key
// description does not fit the table, or (with checkCount) whose header
// counts other records than the table, is rebuilt (13 reported). An
// automatic index whose file holds another key gets the table's key and is
// rebuilt, unless the file's key begins with the table's parts and only adds
// parts after them (the full-text relation index): that key is kept. The
// unique ID index always keeps exactly the table's key. A failure is
// reported (90, 95 for a damaged file) and marks the slot.
// The slot's pending key changes are made first (see "Pending key
// changes" above): a failure there is reported, rebuilds the index and
// answers false.
bool IndexAvailable(int handle, int slot, bool checkCount);
// As IndexAvailable without the count check, leaving the slot's pending
// key changes waiting: for an edit that queues changes of its own.
bool IndexOpenForChanges(int handle, int slot);
// Makes room in the slot's queue for `changes` more key changes: when the
// queues would pass their limit, this slot's changes are made first (a
// failure is then reported, rebuilds the index and is answered). Answers 0
// or that error. Without room made (or with the queue off) QueueKeyChange
// changes the tree at once. A queue begun apart is bounded by its caller
// and held beside the page cache: it takes no room from the limit of the
// others nor from the page cache's budget, so they work as without it.
int MakeRoomForKeyChanges(int handle, int slot, size_t changes, bool apart = false);
// Changes a key of the slot: oldKey goes (nullptr: none), newKey comes
// (nullptr: none); the current key becomes newKey, or oldKey without one.
// The header's count moves as the key operations move it. With room made
// the change waits in the queue and the answer is kStatusFound; else it is
// made at once as IndexDeleteKey, IndexInsertKey or IndexReplaceKey would.
uint8_t QueueKeyChange(int handle, int slot, const uint8_t* oldKey, const uint8_t* newKey);
// The most bytes the queues of all indexes may hold together: by default
// half the page cache's budget; 0 makes every change at once (the plain
// path the tests compare with).
inline constexpr size_t kKeyQueueHalfCache = SIZE_MAX;
void SetKeyQueueLimit(size_t bytes);
size_t QueuedKeyBytes();
// Opens every slot with the count check; answers 0 or the first error. A
// user index whose file is missing or no longer holds the description of its
// key cannot be rebuilt: it is taken out of the slots for this open (its
// entry in the table's index directory stays) and reported (90, its file),
// and the open goes on.
int OpenIndexes(int handle);
// The open B-tree of a slot (nullptr when the slot is not open), its
// pending key changes made (a failure is reported and rebuilds the index:
// the tree is then the rebuilt one, or nullptr).
BTREES::PTree IndexTree(int handle, int slot);
// True when the slot's index is available (no count check) and its first key
// holds 0 in the 4 bytes at offset. A linked-record part built from the
// records while its link was unbound reads 0 in every key, where a bound link
// never gives 0: this one look tells such an index from a sound one.
bool FirstKeyHoldsZeroAt(int handle, int slot, size_t offset);
// True when the slot's index is available (no count check) and a first key
// of it can be read: the index holds keys, whatever its table's records.
bool IndexHoldsKeys(int handle, int slot);
// The descriptor whose tree, open state and header count serve the slot:
// the slot's own, or for an alias the descriptor of the same index file in
// the table it aliases (rule 4). nullptr when the slot is empty.
ZetTable::TIndexDescriptor* IndexDescriptor(int handle, int slot);

// Writes header bytes 50..56 of an open index with the table's record count
// in memory, the count its keys belong to (the index's own count is kept
// when the table's is negative). Answers 0 or 3.
int WriteIndexHeader(int handle, int slot);
// Writes all 57 bytes with the table file's record count, whatever it is.
int WriteIndexHeaderRestructure(int handle, int slot);
// Whether a flush that leaves changed indexes unsettled (a single confirmed
// change, zet01_edit.h) leaves the slot's index so: it is open, a change
// marked it unsettled (its file says so since), the table's count is known
// and no journal of its own keeps it (rule 6: such an index settles at
// every flush).
bool StaysUnsettled(int handle, int slot);
// For such a flush: an index that StaysUnsettled has its pending key
// changes made and its changed pages written to the file, not synced, so
// that a reader elsewhere finds in the file the keys of the records as
// they are; its header goes on saying unsettled until WriteIndexHeader
// settles it (the table's flush at close, any flush that settles). Any
// other index is written as WriteIndexHeader writes it.
// Answers 0 or 3 (reported).
int WriteIndexPages(int handle, int slot);
// Before a change of records or keys that the slot's index takes, on an
// index that a change marked unsettled since its header was written: a
// file that says kConfirmedCount - g is made to say kUnsettledCount - g
// (not synced: the disk says unsettled either way since the first mark's
// sync). Answers 0 or 3 (reported).
int MarkChangeUnderWay(int handle, int slot);

// One B-tree operation on the table's current key (opened on demand). Leaves
// the status and answers it; a B-tree failure is reported with the file name.
uint8_t IndexOperation(int handle, int slot, int mode, TIndexOp op);
uint8_t IndexFirst(int handle, int slot);
uint8_t IndexLast(int handle, int slot);
uint8_t IndexPrior(int handle, int slot);
uint8_t IndexNext(int handle, int slot);
// The first key not below the current key.
uint8_t IndexSeek(int handle, int slot);
uint8_t IndexDeleteKey(int handle, int slot);
uint8_t IndexInsertKey(int handle, int slot);
// Walks the keys of the slot forward from key (not the current key) as
// BTREES::WalkFrom does, visit leaving the index alone; found when visit
// stopped the walk (key then holds that key), none at the end, a failure
// reported as IndexNext reports it.
uint8_t IndexWalk(int handle, int slot, uint8_t* key, BTREES::TVisitProc visit, void* context);
// The key oldKey becomes newKey (the current key afterwards); the count
// is kept. Found when oldKey was there and newKey was not.
uint8_t IndexReplaceKey(int handle, int slot, const uint8_t* oldKey, const uint8_t* newKey);

// Inserts the keys of the table's record buffer under recno into every
// index. When one insert fails, the keys inserted before it are taken out
// again. Answers 0, 3 (an index cannot be opened) or the index error.
int InsertRecordKeys(int handle, uint32_t recno);
// For every index whose key differs between oldRecord and the record buffer
// (record recno): deletes the old key, inserts the new one. fieldSlots is
// SlotsWithKeyFieldChanges of the two (zet00_keys.h): only the indexes it
// names are made keys for. changed tells whether any key changed. An index
// left half-updated by a failure is marked so that its next open with the
// count check rebuilds it. Answers 0, 3 or the index error.
int UpdateRecordKeys(int handle, const uint8_t* oldRecord, uint32_t recno, uint32_t fieldSlots, bool& changed);
// Whether the index holds a key whose parts agree with key's, other than the
// key of record ownRecord (0: any record). The search starts before every
// record number, so duplicates of any number are found; found (when given)
// gets the record number of the duplicate. The current key is kept.
bool KeyExists(int handle, int slot, const uint8_t* key, uint32_t ownRecord = 0,
               uint32_t* found = nullptr);
// The record whose auto number is number, found through slot 0 of the
// table; 0 when none.
uint32_t RecordOfAutoNumber(int handle, int32_t number);
// The value of a type-25 key part: the record of the linked table that the
// link names, or that table's record count + 1 when it has none; 0 without a
// linked table.
uint32_t LinkedRecordNumber(int linkedHandle, int32_t number);

// Writes every open index's header with the table's record count in memory
// (unless withoutHeaders, or the table is read-only), closes the trees and
// frees all 16 descriptors. Answers 0 or the first error.
int CloseIndexes(int handle, bool withoutHeaders);

// A slot whose key begins with the parts of description (field word and
// length; expression parts whose texts the language takes for the same
// code), searched from the first slot. Without one and with mayCreate, a
// table of known count up to 1000 records with fewer than 15 slots in use
// gets a temporary index in the next slot. Answers the slot or -1.
int FindOrCreateIndex(int handle, const uint8_t* description, bool mayCreate);

// Builds the index of a slot afresh from the records (keys sorted in memory,
// then the new tree written bottom-up, btree_bulk.h), with progress every
// count / 100 records. The file's header says kUnsettledCount until the
// last key and every page are written; only then does it count the table's
// records, so a rebuild cut short is done again at the next open. Answers
// 0, or 4 (file), 2 (record read), 114 (stopped by the progress procedure),
// 34 (a table whose records live only in its index). An index that was in
// use and whose rebuild the progress procedure stopped stays in use as it
// was, its old file untouched.
int RebuildIndex(int handle, int slot, TProgressProc progress = nullptr);
// Rebuilds the indexes of several slots as RebuildIndex does each, reading
// the records once for all of them (progress once a pass); indexes whose
// files differ only in their extension share the temporary build file and
// take a pass each. Every index is tried; a slot that cannot begin (34, 4)
// ends the list there. Answers 0 or the first error.
int RebuildIndexes(int handle, std::span<const int> slots, TProgressProc progress = nullptr);
// Takes keys one by one; answers false once a key could not be put in.
using TKeySink = std::function<bool(const uint8_t* key)>;
// Builds the index of a slot anew from count keys in key order (no
// repeats) that produce hands to the sink one by one (produce answers 0 or
// a failure of its own, which fails the build too), beside the index file, as RebuildIndex does: the old file stays whole until the
// new one, its header counting headerCount records (kUnsettledCount: the
// next open with the count check rebuilds it from the records), is on the
// disk and takes its place. The slot is then open on the new tree. Answers
// 0, or 4 (reported; the slot is out of use until a rebuild succeeds, at
// the latest at the next open, and the old file stays).
int ReplaceIndex(int handle, int slot, int32_t headerCount, uint32_t count,
                 const std::function<uint16_t(const TKeySink&)>& produce);
// Whether BuildUnsettledIndexes may take the slot: its index is open and
// no journal of its own keeps it (rule 6: such an index is never built
// from the records while its journal holds changes).
bool BuildsInPlace(int handle, int slot);
// Reads up to count records from first on into records, plain, as the
// table holds them now; got: how many. Answers 0 or the read error.
using TRecordRunProc = std::function<int(uint32_t first, uint32_t count, uint8_t* records, uint32_t& got)>;
// Builds the indexes of several slots anew from the table's records 1 ..
// records (read once for all, in runs), each in its own file: the tree
// there is cleared (its 14-byte header first says empty) and the new one
// written over it bottom-up (btree_bulk.h), without a file beside it, a
// rename or a sync of its own. For an edit that changes most keys of a
// table in one run (a delete of many records): each index must be open
// for it (BuildsInPlace) and its file must already say unsettled, on the
// disk before the first record changed, so that a stop anywhere in the
// build, or before the run's flush settles the header, leaves an index
// that the next open builds again from the records. While the tree is
// cleared and built the file's count says kBuildingCount, and afterwards
// an unsettled count it did not hold before (neither synced: they are for
// readers elsewhere, who may find the tree empty or part-built). The slot's pending
// key changes are dropped (the records hold them), and the header's count
// moves by countMoved, as the key changes it stands for would move it.
// Answers 0, or the error (a record read, a page written; reported): the
// caller then builds the indexes again from the records (RebuildIndex).
int BuildUnsettledIndexes(int handle, std::span<const int> slots, uint32_t records, int32_t countMoved,
                          const TRecordRunProc& readRun);
// Rebuilds every index when the table may maintain its indexes (open mode
// bit 3), as RebuildIndexes does. Answers 0 or the first error.
int RefreshIndexes(int handle, TProgressProc progress = nullptr);
// Deletes a user index of a table that may maintain its indexes (else 34,
// also for an index an alias shares with its table): closes it (3 on
// failure), deletes the file, removes the slot and rewrites the index
// directory.
int DeleteIndex(int handle, int slot);
// Removes a slot: closes its tree, frees the descriptor, moves the later
// slots down and remaps the references to slots (rule 2).
void RemoveIndexSlot(ZetTable::TZetTable& table, int slot);

// The position of a table: current record, record buffer, order mode,
// current index, master table, current key. Saved and put back on the engine
// state stack (Push/Pop, in pairs), or kept by value (Save/Restore) where
// the save happens out of step with the stack's other users. A handle of 0
// or above the open count does nothing.
struct TTablePosition {
  uint32_t record = 0;
  std::vector<uint8_t> buffer;
  uint8_t orderMode = 0;
  uint8_t index = 0;
  uint8_t parent = 0;
  std::array<uint8_t, ZetTable::kMaxKeySize> key{};
};
void PushTablePosition(int handle);
void PopTablePosition(int handle);
void SaveTablePosition(int handle, TTablePosition& position);
void RestoreTablePosition(int handle, TTablePosition& position);

// ---------------------------------------------------------------------------
// Slots filled by units linked later

// Reads record recno of a table into buffer (record length bytes); answers
// 0 or the low-level error. The record layer installs its cached read; until
// then the record is read from the table file.
using TReadRecordProc = int (*)(int handle, uint32_t recno, uint8_t* buffer);
extern TReadRecordProc ReadRecordHook;
// Whether two expression texts compile to the same code for the table. Until
// the language installs its comparison, equal texts are the same.
using TSameExpressionProc = bool (*)(int handle, std::string_view a, std::string_view b);
extern TSameExpressionProc SameExpressionHook;
// The engine's table creator and user-index creator, for the storage units
// linked before them; filled when those units start (empty until then).
using TCreateTableProc = int (*)(ZetTable::TZetTable& table, std::string_view fileName,
                                 std::string_view code, bool withRelations, int parentHandle,
                                 uint32_t tableKey);
using TCreateIndexProc = int (*)(bool apply, int handle, std::string_view description,
                                 std::string_view indexName, bool idIndex, TProgressProc progress);
extern TCreateTableProc CreateTableHook;
extern TCreateIndexProc CreateIndexHook;
// An index whose changes a unit keeps in a journal of its own (the
// full-text relation index) is opened with it: called before the tree is
// opened (tree null), the journal may put the file back as it was last
// settled (kJournalRestored), and is called again once the tree is open
// (header: its user header) to make the changes it still holds, and then
// answers kJournalNone. kJournalKept: the journal waits for another time
// (another process writes the table, or this one may not): the index is
// used as the file holds it, never rebuilt for its count. kJournalFailed:
// the index is not used in this open and the journal stays. Null, or
// kJournalNone at first: no journal, the open goes on as without one.
inline constexpr int kJournalNone = 0;
inline constexpr int kJournalRestored = 1;
inline constexpr int kJournalKept = 2;
inline constexpr int kJournalFailed = 3;
using TIndexJournalProc = int (*)(int handle, int slot, std::string_view path, BTREES::PTree tree, uint8_t* header);
extern TIndexJournalProc IndexJournalHook;
// After the header of an index went to its file counting the table's
// records (WriteIndexHeader, or CloseIndexes with tree null): every key is
// in its pages. Answers 0 or an engine error (reported).
using TIndexSettledProc = int (*)(std::string_view path, BTREES::PTree tree);
extern TIndexSettledProc IndexSettledHook;
// True when such a journal keeps the index as it was last settled and the
// changes made since: a change of the tree that fails half-way (a write or
// read refused) then puts the index back from the journal, as an open
// does, instead of building it again from the records, which do not hold
// its keys. Null: no index has a journal.
using TIndexJournaledProc = bool (*)(int handle, int slot, std::string_view path);
extern TIndexJournaledProc IndexJournaledHook;

// Test hook: the moments of a build that a reader elsewhere may meet, each
// with the path of the index file built: a build in place (BuildUnsettled-
// Indexes) whose file says kBuildingCount and whose tree was cleared
// (kCleared), then whose file took the count that ends it (kBuilt); a
// rebuild in a file of its own (RebuildIndexes) whose new file is whole,
// with the old one marked as being built, right before it takes the old
// one's place (kBeforeRename). A test that holds the writer there runs a
// reader in between.
enum class TBuildMoment { kCleared, kBuilt, kBeforeRename };
inline void (*BuildMomentHook)(TBuildMoment moment, std::string_view path) = nullptr;

void UnitInit();
void UnitDone();

}  // namespace Zet00
