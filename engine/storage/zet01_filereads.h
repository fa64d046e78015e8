// Reads of a table's file straight from the disk, past the record cache and
// everything a reader keeps: what the open unit (zet01_open.h) and the
// readers' judgement (zet01_readers.h) both take, so that neither calls the
// other for them. The open unit serves the table's record reads through its
// cache and asks the readers' unit for what a reader kept (Take...); the
// readers' unit judges the file as it is now through these reads alone.
//
// What always holds:
//   1. Nothing here keeps or changes anything of a table: every call reads
//      the file as another program may have left it a moment before.
//   2. An alias reads the file of the table it aliases (FileOwnerOf,
//      RecordFile): one table object keeps the facts of each table file.
//   3. Records are read as the file stores them (scrambled with the table
//      key) or plain, as each call says; a read never runs past one block
//      read (kMaxRunBytes) or past the count the table holds in memory.
//   4. While reading is disabled (SetReadingEnabled, an engine switch),
//      the open unit's reads give zero-filled records and ReadStoredRun
//      reads none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/base/lowfiles.h"
#include "engine/storage/zettable.h"

namespace Zet01 {

// The most bytes one read of a run of records takes (a read's length is 16
// bits).
inline constexpr size_t kMaxRunBytes = 65535;

// The table whose object keeps the facts of the table file: its own, or for
// an alias the table it reads through.
ZetTable::TZetTable& FileOwnerOf(ZetTable::TZetTable& t);
// The file the table's records live in (an alias's: its owner's); nullptr
// when there is none.
LOWFILES::TLowFile* RecordFile(const ZetTable::TZetTable& t);
// Where record recno starts in the table file.
uint64_t RecordPosition(const ZetTable::TZetTable& t, uint32_t recno);
// The guard file of the table file the records live in (recordguard.h).
// The name of the table asked for last is kept: each delete of a run asks
// for it twice. Valid until the next call.
const std::string& GuardPathOf(const ZetTable::TZetTable& t);
// Whether the guard file of t exists (in any case of its name, as every
// file of the engine is found). A reader beside a writer asks at every
// read, and the look for a name that is missing lists its folder: a guard
// found missing stays missing, without a look, while its folder keeps the
// change stamp it had before that look and that stamp was settled then
// (platform::FileChangeStamp: a file made there since changes it).
bool GuardFileExists(const ZetTable::TZetTable& t);
// Whether record recno in file holds the bytes stored (raw, as the file
// keeps them; a record cut short holds nothing). Answers the read's error.
int StoredRecordHolds(LOWFILES::TLowFile& file, const ZetTable::TZetTable& t, uint32_t recno,
                      std::span<const uint8_t> stored, bool& holds);
// Record recno read straight from the file (plain); answers the low-level
// error word.
int16_t ReadRecordFromFile(const ZetTable::TZetTable& t, uint32_t recno, uint8_t* buffer);
// The record count the table file holds now (it may be negative) into
// count; false when it cannot be read. The table's own count is left as it
// is.
bool CountInFileNow(const ZetTable::TZetTable& t, int32_t& count);
// The record number a delete of another program moved whose old place the
// file still holds it at, as the guard file names it (0: none;
// recordguard.h rule 3).
uint32_t MoveStandingAtOldPlace(ZetTable::TZetTable& t);
// The count the file holds once the deletes of another program under way
// are done, as the guard file names them: a delete's move written whose old
// place the file still holds (its number less one), or a journal of a run's
// deletes over the count before it, finished or not (recordguard.h rules 12
// and 13: the count after it). UINT32_MAX when none is under way.
uint32_t CountAfterDeletesUnderWay(const ZetTable::TZetTable& t);
// The count the file holds now, and with deletes the less of it and what
// CountAfterDeletesUnderWay answers (asked first); UINT32_MAX when neither
// is known. Both change only with a write of the table file (a delete's move
// and its lowered count; a guard written before its move leaves the
// records where they were): while the file keeps the change stamp it had
// before the last look, and that stamp was settled then
// (platform::FileChangeStamp), the last look's answer stands without a
// read. A reader beside a writer asks at every read of a record.
uint32_t CountLeftNow(const ZetTable::TZetTable& t, bool deletes);
// Whether the guard file holds what leaves the records unreadable until the
// next open with rights: a journal of deletes that open finishes while the
// file holds only some of its moved records in their places (recordguard.h
// rules 6, 12 and 13; countAfter is then the count that open leaves), or a
// record torn in its write that it puts back (torn set, countAfter the
// file's count). No guard file: false, after one look for it.
bool DeletesLeftUnfinished(const ZetTable::TZetTable& t, uint32_t& countAfter, bool& torn);
// Reads the records first .. first + count - 1 as the file stores them,
// cut at the table's count and at one block read, into records; got: the
// records read whole. Answers 0 or the read error; a table whose records
// live only in its index, or while reading is disabled, reads none.
int ReadStoredRun(const ZetTable::TZetTable& t, uint32_t first, uint32_t count, uint8_t* records, uint32_t& got);

// Engine switch: while false, every record read yields a zero-filled record
// (starts true).
bool ReadingEnabled();
void SetReadingEnabled(bool on);

}  // namespace Zet01
