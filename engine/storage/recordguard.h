// Records written in place so that a process killed (or a machine stopped)
// in the middle of the write leaves the record old or new, never a mix.
//
// The system copies a write into the file page by page (4 KiB) and stops
// between two pages for a kill; a machine that stops may keep one page of a
// write and lose the other. A record that crosses a page boundary can so be
// left with its first part new and the rest old. Scrambled, such a record
// reads as noise throughout: a number, a text, a memo link nobody wrote,
// which the repair at open then takes into every index.
//
// A delete moves the last record into the deleted one's place and then
// writes the smaller count; a stop between the two leaves the moved record
// twice, whether or not it names a memo or blob chain that would tell.
//
// The guard file, beside the table file as "<name>.$$W" (never scrambled):
//
//   offset       size     field
//   0            4        kMagic (0 once retired, rule 4)
//   4            8        position of the record in the table file
//   12           2        length L of the record
//   14           4        for a delete's move: the record count the file
//                         holds while it is written (the moved record's
//                         number); 0 for any other write
//   18           L        the record's bytes as the file held them before
//   18 + L       L        the bytes written over them
//   18 + 2L      4        check sum of the bytes before it (FNV-1a)
//
// What always holds:
//   1. Outside a bulk run (a run's records: rules 7-12), before a record
//      that crosses a page boundary is written over bytes
//      the file holds whole (and that differ from it), the guard file names
//      both forms of it and is synced (when syncs are on) before the
//      record's write starts. A record that does not cross a boundary, or
//      that the file does not hold whole yet (an append), is written plainly:
//      it cannot be torn into a mix, or a mix lies beyond the count. A
//      delete's move is always written through the guard, with its count.
//   2. A guard file stays until the table is closed (or until the open after
//      a crash has used it); each guarded write replaces it, writing over
//      it in place while the file stays open from the write before.
//   3. Repair (at an open that may write the table): when the record the
//      guard names is, page part by page part, the old or the new form and
//      not wholly either, the old form is written back and synced; a record
//      wholly old or wholly new (whatever wrote it since) is left alone, so
//      a stale guard file changes nothing. The old form is the one kept: a
//      cut-short write had not returned, and a delete's move undone leaves
//      no record twice. A delete's move found wholly new is finished
//      instead when the file still counts the moved record and holds it
//      unchanged at its old place: the count goes down by one (the caller's
//      part). The guard file is then removed.
//   4. Once the smaller count of a delete is written, the guard of its move
//      is retired (the table file synced first, then the magic cleared), so
//      that a later record appended with the same bytes at the old place is
//      never taken for the moved one.
//   5. A delete's retire may wait (RetireLater): the table file is synced
//      as rule 4 says (the smaller count is on the disk before anything
//      written later), and only the clearing of the magic waits. While the
//      file's count stays below the count the move names, the guard cannot
//      be taken for a move not finished (repair finishes a move only at
//      that count), so deletes in a row write no retire. A waiting guard is
//      retired as rule 4 says (and the cleared magic synced) right before
//      the table's count is written at or above the count it names
//      (BeforeCountWrite); a new guard written over it, or closing, ends
//      the wait. Repair treats it as any guard: the file's count is below
//      its move's, so nothing is finished.
//   6. An open that may not write (another program may be writing the
//      table, or was stopped in a write) repairs nothing; it takes a
//      delete's move that Repair would finish as finished, counting one
//      record less in memory, so that it never reads the moved record
//      twice. A record left a mix of both forms, by a guarded write or a
//      run's batch (rule 8), is told to it (TTableSide::torn): it is noise
//      the next open with rights puts back, and a reader must not take it
//      for a record. A
//      journal of deletes (rules 12 and 13) that Repair would finish while
//      the file holds only some of its moved records in their places is
//      told to it (TTableSide::unfinished, with the count the repair
//      leaves): the file then holds some moved records twice and some
//      deleted ones still, and no read of it can tell which are which.
//      So is a plan (rule 13) whose old places the file no longer holds
//      whole: its writer finished and cut them after that open read the
//      count before the plan, and the open holds that count still.
//
// Bulk runs (BeginRun .. EndRun) write their records in place in batches,
// with one journal in the guard file's place instead of a guard per record:
//
//   offset       size     field
//   0            4        kRunMagic (0 once retired, rule 9)
//   4            4        generation, new each time the journal starts
//   8 ...                 entries, one after the other:
//     0          8          position of the record in the table file
//     8          2          length L of the record (never 0)
//     10         L          the record's bytes as the file held them before
//     10 + L     L          the bytes written over them
//     10 + 2L    4          check sum (FNV-1a, seeded with the sum of the
//                           generation) of the bytes of the entry before it
//   The entries end at the first one torn or not sealed by the generation.
//
//   7. While a run is on, every in-place write of the table file but a
//      delete's move (WriteRecord, WritePlain; a move: rule 12) is queued
//      in its order; the
//      same bytes written again take their newest form in the queued
//      write's place. Any access to the file that touches queued bytes
//      (lowfiles.h, rule 11), a write that overlaps one only in part, a
//      sync, size query or close of the file, a delete's move, and a queue
//      past a few MiB write the queue first (a batch).
//   8. A batch names, in the journal, the old and the new form of each of
//      its records that crosses a page boundary and changes on two sides of
//      one (a change within one page leaves the record whole old or whole
//      new whatever the write keeps), syncs the journal (and its directory
//      entry when the file is new) when it names any, and only then writes
//      its records, in the queue's order; writes that follow
//      each other up the file with short gaps go out as one block, the gaps
//      filled with the file's own bytes. So after a kill the records written
//      are a prefix of the run's in-place changes (records in the order of
//      their first change, each in its newest form), and a record cut in
//      its write is named in the journal; after a machine stops any of them
//      may be kept, and every record it kept in part is named there.
//   9. No record is named twice in a journal, nor named once it was written
//      since the last sync of the table file: before a batch whose records
//      overlap one the journal names, or whose record that crosses a page
//      was written since that sync, the table file is synced and the
//      journal starts again with a new generation (the entries of the old
//      one no longer seal). A journal whose records were synced since is
//      retired (its magic cleared and synced) before a batch that names
//      nothing writes over them. Each record so has one old form on the
//      disk to go back to: Repair judges every entry as rule 3 does a
//      record, the last entry first, and writes back the old form of each
//      mix; a delete's move never stands in a journal.
//  10. EndRun writes what is queued, syncs the table file when the run
//      wrote to it since the run's last sync of it (a batch's records, a
//      count of its deletes; a cut of the records behind the count, which
//      a table makes after its deletes, asks none: bytes behind the count
//      are no records, so a cut lost leaves nothing to undo) and retires
//      the journal: its magic cleared (not synced), the file kept in its place
//      for the next run over the table, which writes its own journal over
//      it (no new file, no new directory entry); a journal of deletes (rule
//      12) is removed instead (rule 14). A failure leaves either for the next open.
//      Until its clearing is synced, a kept journal counts as one whose
//      records were synced since (rule 9): the next run retires it before
//      a batch that names nothing writes over a record it names. A guard of
//      rules 1-6 written in its place (synced before its record is
//      written), or the table's close, ends the keeping. A journal starting
//      over a guard of rules 1-6 syncs the table file first. A queue that
//      cannot be written fails the access that wrote it (answer 3); its
//      records are lost as a kill would lose them (a write cut short may
//      leave one cut in two, which its journal names when the cut lies
//      between two page parts that changed), the run writes nothing more
//      in place, its journal stays as it is for the repair (rule 15), and
//      the run's end answers the error.
//
// A run's deletes (each moves the last record into the deleted one's place
// and lowers the count by one) wait in a batch of their own and go out
// with one journal per batch, in the guard file's place:
//
//   offset       size     field
//   0            4        kMoveMagic (0 once retired)
//   4            4        generation, new for each batch
//   8 ...                 entries, one per delete, in the run's order:
//     0          8          position of the moved record's new place
//     8          2          length L of the record (0: the delete moved
//                           nothing, the last record went)
//     10         4          the record count the file holds before it
//     14         L          the moved record's bytes (stored form)
//     14 + L     4          check sum, sealed as in a journal of rule 8
//
//  11. A queued write and a batch of deletes never wait side by side: each
//      writes the other first. The batch goes out when an access touches
//      one of its records or the count's bytes (lowfiles.h, rule 11), on a
//      sync, size query or close, before a count is written (rule 5's
//      BeforeCountWrite), and past a few MiB. A read of one record that a
//      move of the batch wrote whole takes it from the batch instead
//      (ReadWaitingMove: the table's reads of a record the cache lost, a
//      delete of a record moved earlier in the run), and a read-ahead stops
//      short of the bytes the run holds back (HeldBackAround): neither
//      writes the batch before its time.
//  12. A batch starts its journal with a new generation (the table file
//      synced first when it holds records a journal of rule 8 names, or a
//      count of the batch before that is not synced yet: that journal then
//      names nothing that counts), names every delete of the batch, syncs
//      the journal (and its directory entry when the file is new), then
//      writes the moved records (each place the batch's last record for
//      it, up the file, in blocks as rule 8 says), syncs the table file,
//      and only then writes the count after its last delete. So the file's count is
//      the count before the batch until its records are all on the disk.
//      Repair (and an open that may not write, rule 6, without writing)
//      finishes the batch when the file still holds the count before its
//      first entry: each moved record written again in order, the file
//      synced, and the count after the last entry it reads whole given to
//      the table side (TTableSide::setCount). A journal cut short in its
//      write came before any record of its batch: the entries it holds whole
//      are a prefix of the batch, and finishing them leaves a prefix of the
//      run's deletes. Any other count the file takes during the run first
//      retires the journal (the batch's count synced, the magic cleared and
//      synced), so a journal is never finished over records written since.
//      After a kill or a stop at any moment the deletes kept are so a
//      prefix of the run's; no record is there twice, and none is lost but
//      those deleted. A delete taken back (TakeBackMove, a delete that
//      failed before its count) leaves the batch as it was before it. A
//      batch whose writing fails keeps its journal (which may stand) for
//      the next open as a plan does (rule 13: EndRun answers the failure,
//      Remove and closing leave the file), and the file takes no count but
//      the one it held before the batch meanwhile (BeforeCountWrite answers
//      3 for any other, and no journal starts again), nor any write of the
//      run in place (answer 3): the table counted the batch's deletes
//      already, and its records in memory may hold the batch's moves (a
//      delete taken back would write one back), so the open decides.
//
// A run's deletes worked out on the record numbers before any is written
// (each place below the count after them takes the record from behind that
// count that the deletes leave there) go out at once with a journal of
// planned moves in the guard file's place, which names places, not deletes:
//
//   offset       size     field
//   0            4        kPlanMagic (0 once retired)
//   4            4        generation
//   8            4        the record count the file holds before the deletes
//   12           4        the record count after them
//   16           2        length L of a record
//   18           4        number P of places
//   22           16 * P   each place: its position (8), the position of the
//                         record it takes (8), up the file
//   22 + 16P     4        check sum of the bytes before it, sealed as in a
//                         journal of rule 8
//
//  13. WritePlannedMoves writes what waits first (rules 7-12), syncs the
//      table file (the records the places take are on the disk where the
//      journal says), writes the journal and syncs it (and its directory
//      entry when the file is new), writes the places (in blocks as rule 8
//      says), syncs the table file, writes the count after and syncs it
//      again (the records behind it go with the cut that follows). Repair
//      (and an open that may not write, rule 6, when every place already
//      holds its record) finishes the plan when the journal is whole and
//      the file holds the count before it: each place written from the
//      position it names, the file synced, the count after given to the
//      table side. A journal not whole (cut short in its write) came before
//      any place: nothing is finished, none of its deletes is kept. A count
//      the file takes later in the run retires it first, as rule 12 says.
//      A plan whose writing fails once its journal may stand keeps the
//      journal for the next open (EndRun answers the failure, Remove and
//      closing leave the file), and the table writes no count over the
//      file's meanwhile. So after a kill, a stop or a failed write the
//      run's deletes are all kept or none, no record is there twice and
//      none is lost but those deleted. The places and the count take a
//      sync each: with one sync for both, a stop could keep the count
//      after and lose places, and a repair finishing the plan at that
//      count would read the records it moves from behind the count, which
//      the cut that follows, appends (written and synced before their
//      count) and plain edits of the places may change once the run is
//      over, while the journal's removal is not synced (rule 14).
//  14. A journal of deletes (rules 12 and 13) that still counts when its
//      run ends (the count after it is the file's) is removed without a
//      sync of its directory; a power loss may undo that removal, and a
//      count taken later up to the journal's count before would have the
//      next open finish it over the records written since. So the
//      directory is synced once, before the table's count is written
//      above the count the journal left (BeforeCountWrite, as a waiting
//      retire of rule 5), or at the close (Remove), whichever comes first;
//      a new guard file made there syncs it anyway. An open whose repair
//      removes such a journal (finished or not) syncs the directory before
//      it writes any count.
//  15. A repair that fails (a write of it refused: a file size limit, a
//      full disk) leaves the guard file as it is, standing for the next
//      open as a journal of rules 12 and 13 that failed does: until then
//      the table file takes no write of a record (WriteRecord, WritePlain
//      and the table's own writes answer 3) and no count but the one it
//      holds, and Remove keeps the file and answers 3, so that the close
//      says the table could not be written. A put back (rules 3 and 9)
//      writes only the bytes from the first to the last that differ from
//      the old form: a write cut short left the bytes behind its cut old,
//      so the put back stays below the cut and succeeds where the write
//      that was cut short would fail again.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/lowfiles.h"

namespace RecordGuard {

inline constexpr uint32_t kMagic = 0x57475A52;  // "RZGW"
inline constexpr uint32_t kRunMagic = 0x4A475A52;  // "RZGJ", a run's journal
inline constexpr uint32_t kMoveMagic = 0x4D475A52;  // "RZGM", a run's deletes
inline constexpr uint32_t kPlanMagic = 0x50475A52;  // "RZGP", a run's planned deletes
inline constexpr std::string_view kExtension = ".$$W";

// The guard file of the table file at tablePath.
std::string GuardPath(std::string_view tablePath);
// Whether length bytes at position cross a page boundary of the file.
bool CrossesPage(uint64_t position, size_t length);

// Writes a record's bytes as stored (scrambled already) at position of the
// table file, through the guard file when rule 1 asks for it; movedFrom is
// the count of a delete's move (rule 1), else 0. held, when given, is what
// the file holds there whole (as stored), which is then not read. Answers
// the low-level error word (0, 2, 3).
int16_t WriteRecord(LOWFILES::TLowFile& table, std::string_view guardPath, uint64_t position,
                    const uint8_t* stored, uint16_t length, uint32_t movedFrom = 0, const uint8_t* held = nullptr);
// The table's side of a repair. count: the record count the file holds
// (-1: none kept). finishMove finishes a delete whose move the guard found
// whole (rule 3): given the count the file held and the moved record as
// stored, it lowers the count when the file still holds that count with
// the record at its old place. setCount gives the file a new count after a
// batch of a run's deletes (rule 12; an open that may not write only in
// memory). Each answers the low-level error word; either may be empty.
struct TTableSide {
  int64_t count = -1;
  std::function<int16_t(uint32_t count, std::span<const uint8_t> stored)> finishMove;
  std::function<int16_t(uint32_t count)> setCount;
  // For an open that may not write (MoveToFinish, rule 6): a journal of
  // deletes that Repair would finish, whose moved records the file does not
  // all hold in their places yet; count is the count the repair leaves.
  std::function<void(uint32_t count)> unfinished;
  // For an open that may not write (MoveToFinish, rule 6): a record the
  // file holds as a mix of the two forms a guard or a run's journal names
  // (a stop in its write), which Repair puts back.
  std::function<void()> torn;
};
// Rules 3, 9, 12, 13 and 15. Answers 0 or the low-level error word of a
// failed repair (the guard file then stands for the next open, rule 15).
int16_t Repair(LOWFILES::TLowFile& table, std::string_view guardPath, const TTableSide& side);
// Whether the guard file at guardPath stands for the next open's repair
// (rules 12, 13 and 15): the table file takes no write in place meanwhile.
bool JournalStands(std::string_view guardPath);
// Whether any journal stands at all: the common answer, no, is had without
// naming a table's guard file (a record write asks on every record).
bool AnyJournalStands();
// For an open that may not write (rule 6): finishes in memory what Repair
// would finish, writing nothing; puts nothing back; tells side.unfinished
// of a journal of deletes it cannot finish so, and side.torn of a record
// Repair would put back. Answers 0 or the low-level
// error word.
int16_t MoveToFinish(LOWFILES::TLowFile& table, std::string_view guardPath, const TTableSide& side);
// Rule 4, for the table's guard file when the last guarded write was a
// delete's move. Answers 0 or the low-level error word.
int16_t Retire(LOWFILES::TLowFile& table, std::string_view guardPath);
// Rule 5: syncs the table file; the clearing of rule 4 waits (is done at
// once while SetRetireAtOnce holds). Answers 0 or the low-level error word.
int16_t RetireLater(LOWFILES::TLowFile& table, std::string_view guardPath);
// Rule 5, before the count `count` is written into the table file: retires
// the table's waiting move guard when count reaches the count it names
// (syncs the removal of a journal of deletes, rule 14, when count is above
// the count that journal left).
// Answers 0 or the low-level error word (3 for a count other than the one
// a journal of deletes that stands, rules 12 and 13, leaves the file).
// RetireWaits: whether any waits (or such a journal stands).
int16_t BeforeCountWrite(LOWFILES::TLowFile& table, std::string_view guardPath, int32_t count);
bool RetireWaits();
// Test switch: every delete retires its move guard at once, as before the
// retire could wait (the plain path the tests compare with).
void SetRetireAtOnce(bool atOnce);
// Rules 7-12: from BeginRun to EndRun (or Remove) the in-place writes of
// the table file (WriteRecord, WritePlain) are queued and written in
// batches, a delete's move (WriteRecord with movedFrom) in the batch of
// deletes; countPosition: where the table file keeps its record count (a
// 32-bit number, plain). EndRun writes what waits, syncs the table file
// when the run wrote anything in place since its last sync of it, retires and keeps the journal (one
// of deletes: removes it) as rule 10 says; answers 0 or the low-level error
// word (the journal then stays for the repair).
void BeginRun(LOWFILES::TLowFile& table, std::string_view guardPath, uint64_t countPosition);
int16_t EndRun(LOWFILES::TLowFile& table);
// Whether a run is on over the table file.
bool InRun(const LOWFILES::TLowFile& table);
// The bytes a run over the table file holds back (queued writes, a batch
// of deletes' records or its count), which an access that touches them
// writes first (rules 7 and 11): before, the end of the last range of them
// that starts below `to` (0: none); after, the start of the first that
// ends past `from` (`from` when one holds it; UINT64_MAX: none). A read
// that may choose how far it reaches (a read-ahead) keeps between them.
void HeldBackAround(const LOWFILES::TLowFile& table, uint64_t from, uint64_t to, uint64_t& before,
                    uint64_t& after);
// Rule 11: the record of length bytes at position as a delete's move waiting
// in the run's batch put it there (its last move there, as stored), into
// stored, writing nothing; false when no move of the batch wrote exactly
// those bytes.
bool ReadWaitingMove(const LOWFILES::TLowFile& table, uint64_t position, uint16_t length, uint8_t* stored);
// Rule 13: a run's deletes worked out before: each place (position) takes
// the record of length bytes at `from`, whose stored bytes stand at `at` of
// records; the file holds countBefore records before, countAfter after.
// Answers 0 or the low-level error word.
struct TPlannedMove {
  uint64_t position = 0;
  uint64_t from = 0;
  uint16_t length = 0;
  size_t at = 0;
};
int16_t WritePlannedMoves(LOWFILES::TLowFile& table, const std::vector<TPlannedMove>& moves, uint32_t countBefore,
                          uint32_t countAfter, const std::vector<uint8_t>& records);
// Rule 12, for a delete of a run that moved nothing (the last record went):
// the file holds count records once the batch is written.
int16_t QueueCount(LOWFILES::TLowFile& table, uint32_t count);
// Takes the run's last delete out of its batch when it still waits there
// and moved a record to position: true; the file then never sees it.
bool TakeBackMove(LOWFILES::TLowFile& table, uint64_t position);
// Writes count bytes at position of the table file as WriteBlock does (data
// plain, scrambled with key), queued while a run is on (rule 7).
int16_t WritePlain(LOWFILES::TLowFile& table, uint64_t position, uint16_t length, uint32_t key, const void* data);
// Test switch: the bytes a run queues before it writes a batch (0: the
// default of a few MiB).
void SetRunBatchBytes(size_t bytes);
// Removes the guard file when there is one, once the table file is synced
// (the record it guards is then durable); syncs the directory when the
// removal of a journal of deletes waits for that (rule 14). Answers 0 or
// the low-level error word of that sync: the removal may then be undone by
// a power loss, which the close reports; or 3 for a journal that stands
// (rule 15), which stays.
int16_t Remove(LOWFILES::TLowFile& table, std::string_view guardPath);

}  // namespace RecordGuard
