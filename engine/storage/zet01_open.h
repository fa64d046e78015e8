// Opening and closing tables, reading and writing records through the
// per-table record cache, the record count and flushing.
//
// A table lives in a slot (zettable.h). OpenTable fills a slot from a table
// file with every check of its header (zet01.h reads it), opens its memo,
// blob and index files and leaves the table in record order without a
// current record; CloseTable undoes that. An alias slot (aliasOf set) is a
// second view of a table open in an earlier slot: it has no table file of
// its own, every record access goes through the file of the table it
// aliases, and it shares that table's record cache.
//
// Record n (1-based) lies at header size + (n - 1) x record length and is
// record length bytes long, scrambled with the table key (0: stored plain).
// An append (record count + 1) goes through the table file's write-behind
// buffer (lowfiles.h, rules 6-8): appends in a row reach the file in blocks,
// and always before the count or anything else written to the file later.
//
// Steps. A confirmed append outside a bulk run, with syncs on, that ends
// its record past the zeros written ahead (grownTo, zettable.h) writes
// zero bytes behind it up to a step (GrowAheadOfAppend), with the record
// in one write: the appends that follow write within the file, and their
// syncs write data only, not the file's size (one size change a step).
// Zeros are written, not reserved: a reserved block changes the file's
// metadata again at its first write.
//   S1. Bytes behind the record count are no records: a read behind the
//       count of a table whose file holds them fails as on a file that
//       ends at its count. A reader in another program reads up to the
//       count it took from the file, which deletes since may have left
//       above the writer's: no zeros are written while another open reads
//       the file (its reads there find the file's end, or records, as
//       without steps), and a reader that opens later takes a count whose
//       records are all written.
//   S2. No count that takes in a record reaches the file before the
//       record is on the disk: a flush syncs before it writes the count,
//       and PutRecordCount syncs first while the file holds zeros ahead
//       (free after the flush's sync). So the open's check that lowers a
//       count the file is too short for, blind behind zeros, is never
//       needed there.
//   S3. The zeros go only behind the records the count in memory takes
//       in, which no count in the file exceeds outside a run (a delete
//       lowers the file's count at once, or cuts), and never while bytes
//       that deletes left wait for their cut (tailToCut).
//   S4. The file at rest has its exact size: the close cuts what stands
//       behind the last record once the count is written and synced (no
//       cut reaches the disk before the smaller count it follows: a stop
//       in between would leave a count above the file's records, which
//       zeros written ahead later would hide from the open); a cut of the
//       tail by a flush after deletes takes the zeros too. A writable open
//       that finds bytes behind its count (a kill left them) leaves them to
//       its close.
//
// The record cache of a table is a fixed ring of min(32767 div record
// length, 2000) slots, each {record number (0 = empty), record bytes}:
//   1. A record number is in at most one slot; a lookup hit hands out the
//      bytes of the last successful read or write of that record.
//   2. Only reads that succeeded and writes that succeeded are stored; a
//      failed write drops the record from the cache.
//   3. A record not yet cached goes into the slot after the one filled last
//      (after the last slot: slot 1), whatever that slot held; a record
//      already cached is overwritten in its slot. There is no recency.
//   4. A cache belongs to the table object it was started for; a slot whose
//      table was replaced without CloseTable reads and writes the file
//      directly until its cache is started again.
//   5. A miss on the record after the last one fetched from the file (a
//      sequential read) fetches up to min(slots / 2, 16384 div record length)
//      records from it on, within the record count, in one read; a miss on
//      the last record fetches as many ending at it (deletes, which each
//      move the last record, and walks back from the end find the records
//      before it cached). Each is unscrambled on its own and stored by rule
//      3 in ascending order, except those the cache holds already (a cached
//      record is never older than the file's).
//   6. Beyond its fixed ring a cache may grow, from one budget all caches
//      share (SetRecordCacheBudget; 0 at the start, so none grows): when a
//      record not yet cached would go into slot 1 after the last slot, the
//      ring first doubles as far as the budget has room, and the record
//      takes the first new slot. A cache gives its grown slots back to
//      the budget when it ends; a smaller budget stops growth only. With room for
//      every record of a table, look-ups, updates and deletes read each
//      record from the file once.
// Every read and write of this unit goes through the cache, so a record once
// written is read back from it; only ReadRecordRun and ChangeRecords leave
// out the records the cache does not hold (read from the file, which then
// holds them as written). A writer holds its table alone (others may only
// read), so its cache is never behind the file; a table opened only to read
// takes nothing from its cache (zet01_readers.h).
//
// Results: the record routines answer the low-level error word (0, 2 read
// error, 3 write error, 99 record number out of range) and leave reporting
// to their callers; every other routine answers 0 or an engine error number
// and reports it with the table's file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/base/common.h"
#include "engine/storage/zet01_filereads.h"
#include "engine/storage/zet01_readers.h"
#include "engine/storage/zettable.h"

namespace Zet01 {

// Engine errors of opening.
inline constexpr uint16_t kErrAlreadyOpen = 35;     // "Tabelle bereits geöffnet"
inline constexpr uint16_t kErrFileNotFound = 37;    // "Datei nicht gefunden oder Zugriff verweigert"
inline constexpr uint16_t kErrWrongCode = 38;       // "Falscher Code"
inline constexpr uint16_t kErrIndexOpen = 90;       // "Fehler beim Schreiben des Index"
inline constexpr uint16_t kErrNoWriteRight = 115;   // "Kein Schreibrecht auf Datei"
// The record routines' word for a record number outside 1..count + 1.
inline constexpr int16_t kErrRecordRange = 99;

// Bytes of records one cache holds at most, and its most slots.
inline constexpr uint32_t kCacheBytes = 32767;
inline constexpr uint16_t kMaxCacheSlots = 2000;
// Highest choice number an A field may hold in a plausible record.

// The first stored field of record (the table's layout) whose value no
// record read with the right key holds: a text longer than its field, a
// choice above Common::kMaxChoiceNumber, a negative link. 0 when there is none. Open
// takes such a record 1 for the sign of a wrong key; the record writers
// refuse such a record through this same test (zet01_edit.h), as any record
// may become record 1 when records are deleted.
uint16_t ImplausibleField(const ZetTable::TZetTable& t, const uint8_t* record);

// Opens the table file fileName into slot (1..62; above: 94): expands the
// name, refuses a file already open in another slot under any spelling (35,
// unless SkipNameCheck), opens the file for reading and writing with others
// only reading when a rights bit (low four bits of openModeWord) is set, else
// for reading (115 when the file is write-protected; 37 when it cannot be
// found, or when another program has it open for changes and this open asks
// to write, then with kInUseElsewhereText), reads and checks the
// header (117, 2; a record count the file cannot hold is cut to the records
// present and written back, and the open, though it answers 0, then leaves
// 117 with the file name as the last error: records are gone),
// compares the code (38), checks that record 1 unscrambles to a plausible
// record unless the table is a relation table (38), and then, unless
// HeaderOnly, opens memo (31), blob (111) and index files (90). On success
// the slot holds the table in record order, the open-table count is at least
// slot, and the answer is 0. On failure the slot is empty, every file opened
// is closed, and the error is reported with the expanded file name.
int OpenTable(int slot, uint16_t openModeWord, std::string_view fileName, uint8_t openFlag,
              uint32_t tableKey, std::string_view code);
// An open that may write holds the table file's opening byte
// (platform::HoldOpening) from before it takes the table until its indexes
// are judged (zet01_readers.h rule 10). Test switch: off, an open takes no
// opening byte, as a program that knows nothing of it (on from the start).
void SetOpeningByte(bool on);
// Test hook: runs right before an open takes the table file at path (the
// opening byte taken when it is to be).
inline void (*BeforeTableFileOpen)(std::string_view path) = nullptr;
// The slot whose table file is fileName (expanded) under any spelling, as
// OpenTable compares names; 0 when no open table holds that file.
int OpenSlotOfFile(std::string_view fileName);
// As OpenSlotOfFile, for the callers that leave an open table's files alone:
// a table found open is recorded as error 35 ("Tabelle bereits geöffnet")
// with its path, as opening it once more would be.
int OpenSlotOfFileReported(std::string_view fileName);
// Closes the table of slot and empties the slot (the caller lowers the
// open-table count). A writable table first writes back what it keeps in
// memory, as FlushTable does: its record count (where the file's differs; 3
// on failure), then its index headers as its indexes close; after a failed
// count write the index headers are left as the file holds them. Temporary
// indexes (file name holding ".$$") are closed, deleted and taken out of the
// slots; the index directory is rewritten when one was dropped and the table
// is writable. An alias only lets go of its own buffers, indexes and share
// of the cache: the file it shares stays open, and its count and index
// headers are left to the table it aliases. In header-only mode only memory
// and the table file are released. Answers 0 or the first error met
// (reported).
int CloseTable(int slot);

// Reads record recno into the table's record buffer. Record 0, or any record
// while reading is disabled, gives a zero-filled buffer and 0. In index order
// a record read builds the current key for it (RecordKeyInIndex), so that
// navigation can go on from there.
int ReadRecord(int slot, uint32_t recno);
// The key of record recno (its bytes: record) in the index of indexSlot, for
// a walk in that order to go on from, into key (260 bytes; it comes in with
// the key the walk stands on). Made from the record, as its index holds it;
// for an index whose keys the records do not tell (Zet00::RecordTellsKey:
// the full-text relation index) the key that comes in when it names recno
// and the index holds it (the key a step reached), else the record's key
// looked up in the index (after a change of order, or of the record's key:
// a search for the leading parts the record tells, Zet00::RecordToldParts,
// then steps over the keys sharing them; a walk over all its keys when the
// record tells none, or its key is not among those), or made from the
// record when the index holds none.
// Answers 0 or the error of making the key (key then undefined).
int RecordKeyInIndex(int slot, int indexSlot, const uint8_t* record, uint32_t recno, uint8_t* key);
// The same into a caller's buffer (record length bytes); with orderMode 2 the
// key of index indexSlot is built into keyBuffer (260 bytes, as
// RecordKeyInIndex).
int ReadRecordInto(int slot, uint32_t recno, uint8_t* buffer, uint8_t* keyBuffer, uint8_t indexSlot,
                   uint8_t orderMode);
// Reads the run of records first .. first + count - 1, cut at the record
// count and at one block read (64 KB), into records, straight from the table
// file: nothing read enters the record cache, so a walk that reads ahead
// leaves the cache to the records its caller keeps. A record the cache holds
// is taken from there (it is at least as new). got: the records read.
// Answers 0 or the read error; a table whose records live only in its
// index, or while reading is disabled, reads none. With asStored the
// records are left as the file holds them (scrambled with the table key,
// none taken from the cache): for a copy kept under the file's change
// number, which unscrambles only the records it serves.
int ReadRecordRun(int slot, uint32_t first, uint32_t count, uint8_t* records, uint32_t& got,
                  bool asStored = false);
// A table opened with no rights is read beside a writer: what it is given
// and how its walks judge the file is zet01_readers.h's. The reads straight
// from the file that both units take are zet01_filereads.h's.

// Reads the current record again. A table whose records live only in its
// index (count unknown) takes the cached record, or rebuilds it from the
// current key and caches it; the answer is then 0.
int RereadCurrentRecord(int slot);
// Writes the record buffer as record recno, 1..count + 1 (count + 1 appends;
// the count itself is left to the caller), and caches it; any other number
// answers 99. Either way the table's named slots are cleared. A record that
// crosses a page boundary is written through the table's guard file
// (recordguard.h); the open of a table that may be written repairs what it
// names, closing removes it.
int WriteRecord(int slot, uint32_t recno);
// Writes zero bytes behind the last record up to the next step when the
// records end past the zeros written ahead (steps, S1-S4): for a confirmed
// append, before its flush. Nothing in a bulk run, with syncs off, or
// with the steps off. Answers the low-level error word.
int GrowAheadOfAppend(int slot);
// Test switch: confirmed appends grow the file by their records only.
void SetGrowInSteps(bool on);
// Writes the record buffer, the former record `from` (the last one), over
// record recno < from for a delete, as WriteRecord does, but always through
// the guard file while the file's count takes in `from`: an open after a
// stop before the smaller count is written finishes the delete (an open
// with no rights only counts it finished, recordguard.h rule 6), so the
// record is never there twice. The guard takes the record it replaces from
// the cache when the cache holds it (rule 1: those are the file's bytes). RetireMoveGuard, once the smaller count is
// written, lets the guard go (recordguard.h, rule 4), with later when the
// retire may wait for the next count written at or above the move's (rule
// 5: deletes in a row then write no retire); it answers 0 or 3 (reported).
int WriteMovedRecord(int slot, uint32_t recno, uint32_t from);
// Writes a bulk run's deletes of a table whose file holds the count it
// knows, worked out before (Zet01::DeletePlanned), at once (recordguard.h,
// rule 13): holds[p] is the record place p holds after them by its number
// before them (0: its own), for the places 1..kept that stay; tail holds
// the records behind kept as stored (each record a place takes comes from
// there). The table's count is kept afterwards (the file's too), its cache
// emptied. On a failure the count stays and no count is written over the
// file's (the journal stays: the next open finishes the deletes or none).
// Answers the low-level error word.
int WritePlannedDeletes(int slot, uint32_t kept, std::span<const uint32_t> holds, const std::vector<uint8_t>& tail);
// A delete that failed after WriteMovedRecord(slot, recno, from) writes the
// record buffer (the deleted record) back as record recno, and the file
// keeps the count from: in a bulk run the move leaves the run's batch of
// deletes when it still waits there (recordguard.h, rule 12); when the
// batch went out, the record written back is synced before the count.
// Answers the low-level error word.
int TakeBackMovedRecord(int slot, uint32_t recno, uint32_t from);
// Writes length bytes as stored at position of the table's file (a header
// field), through the guard file when they cross a page boundary, so that
// a stop in the write leaves them old or new. Answers the low-level error
// word.
int16_t WriteGuardedBytes(int slot, uint64_t position, const uint8_t* stored, uint16_t length);
int RetireMoveGuard(int slot, bool later = false);
// Writes the record buffer over record recno (1..count), whose contents are
// now oldRecord, as WriteRecord does, but only the bytes that differ in the
// file when they lie within one page of it: one write there lands whole or
// not at all, so the record is old or new after a crash without the guard
// file. Answers as WriteRecord (0 with nothing written when both agree). The
// keys are the caller's affair: for changes no index key reads.
int WriteRecordChange(int slot, uint32_t recno, const uint8_t* oldRecord);
// Changes the records recnos (ascending, each once) in place, as
// WriteRecordChange would one after the other: change(recno, record) edits
// each record (bytes no index key reads). Records near each other (a few
// pages apart at most, within one block) are read with one read and their
// changed bytes written with one write: the bytes between them are the
// file's own, and the write lands whole or not at all within each page of
// the file, so a kill leaves each record old or new as before (some
// changed, others not, as after a kill between writes). Changed bytes that
// cross a page go through the guard file. The
// cache takes the records written that it holds. Answers 0 or the error of
// the first read or write that failed (the records after it are left as
// they were).
int ChangeRecords(int slot, const std::vector<uint32_t>& recnos,
                  const std::function<void(uint32_t recno, uint8_t* record)>& change);
// Writes count records (record length bytes each, plain) as the records
// first .. first + count - 1, first in 1..count + 1, with few block writes
// (each record scrambled on its own, as WriteRecord does), and caches them.
// Answers as WriteRecord; the count is left to the caller.
int WriteRecords(int slot, uint32_t first, const uint8_t* records, uint32_t count);
// Puts the record buffer into the cache as the current record.
void CacheCurrentRecord(int slot);
// Drops one record from the table's cache (a record a delete took away).
void ForgetCachedRecord(int slot, uint32_t recno);
// Empties every slot of the table's cache.
void ClearRecordCache(int slot);
// Starts the table's record cache (OpenTable does it). For an alias slot the
// cache of the aliased table is shared instead.
void StartRecordCache(int slot);
// Lets go of the slot's share of its cache.
void EndRecordCache(int slot);
// Slots of the table's fixed ring; 0 when it has none.
uint16_t RecordCacheSlots(int slot);
// Bytes of records the table's cache holds room for now (rule 6 included).
size_t RecordCacheBytes(int slot);
// The shared budget of rule 6 in bytes (0, the start: no ring grows), and
// the bytes the grown slots of all caches take now.
void SetRecordCacheBudget(size_t bytes);
// Test switch: whether a miss on the last record fetches the records before
// it (rule 5; on from the start). Off, it fetches that record alone.
void SetFetchBeforeLast(bool on);
// Test switch: off (the start), WriteRecords caches a run longer than a ring
// that cannot grow, of records it does not hold, by copying only the records
// that stay; on, it stores every record one by one (the plain way).
void SetPlainRecordRuns(bool on);
// Test switch: whether a delete's move, and an edit of a record that crosses
// a page, take the record they replace from the cache for the guard (on
// from the start). Off, the guard reads the file.
void SetGuardFromCache(bool on);
// Test switch: off (the start), RecordKeyInIndex looks a record's key up
// in its index by a search for the parts the record tells, stepping over
// the keys that share them; on, it walks from the index's first key (the
// plain way).
void SetPlainKeyLookUp(bool on);
// The keys those look-ups stepped to since the start.
uint64_t KeysLookedAt();
// Test switch: whether a flush reads the record count the file holds even
// when the count this process last wrote or read tells it differs (off
// from the start; on is the plain way).
void SetPlainCountCheck(bool on);
size_t RecordCacheBudget();
size_t RecordCacheGrownBytes();

// The record count at its header position, plain: read into the table
// object (2 on failure), or written from it (3 on failure).
int ReadRecordCount(int slot);
int WriteRecordCount(int slot);
// After a bulk run whose end failed, on the table that owns the file: the
// count the file holds is the table's again, and what the run's journal
// leaves for the next open (a batch of deletes finished or not, a record
// half written put back) is settled now as that open would settle it.
// Answers 0 or the error (reported).
int SettleAfterFailedRun(ZetTable::TZetTable& owner);

// Writes back what a writable table keeps in memory: the record count (when
// writeCount; only where the file's bytes differ; 3 on failure) and, unless
// that failed, the headers of the open indexes (which take the count from
// the file); then lets the file layer release queued handles. Without
// settleIndexes (a single confirmed change, zet01_edit.h) an index that a
// change left unsettled stays so, only its pages written
// (Zet00::WriteIndexPages), and the records need not reach the disk before
// it. Does nothing while a bulk run is on over the table (its end flushes,
// zet01_edit.h).
int FlushTable(int slot, bool writeCount, bool settleIndexes = true);

// 1 <= slot <= open-table count and the table has field n.
bool IsValidField(int slot, uint16_t n);

// A memo or blob chain that a record names: its first block and which file.
struct TChainRef {
  bool blob = false;
  uint32_t first = 0;
  auto operator<=>(const TChainRef&) const = default;
};
// The chains a record of t names; empty fields and memos still held in
// memory name none.
std::vector<TChainRef> ChainsNamed(const ZetTable::TZetTable& t, const uint8_t* record);
// The same into chains (emptied first), whose room is used again.
void ChainsNamed(const ZetTable::TZetTable& t, const uint8_t* record, std::vector<TChainRef>& chains);
// Makes slot the current table; 0 leaves it unchanged.
void SetCurrentTable(int slot);

// Engine switches.
// Reading enabled or not (every record read zero-filled): zet01_filereads.h.
// While set, OpenTable does not compare the name with the open tables (the
// reopen of a rebuilt file while the old one is still open).
bool SkipNameCheck();
void SetSkipNameCheck(bool on);
// Nested: while entered, OpenTable reads only the header (and checks code
// and record 1) and CloseTable releases only memory and the table file.
void EnterHeaderOnly();
void LeaveHeaderOnly();
bool HeaderOnly();

void UnitInit();
void UnitDone();

}  // namespace Zet01
