// Record editing: appending, updating and deleting records of an open table
// with its indexes kept in step, automatic numbers, field values (link and
// relation fields included) and deleting a table with its side files.
//
// Records are dense: an append writes record count + 1, an update rewrites
// a record in place, and a delete moves the former last record into the
// deleted record's number. Every operation that changed the table may flush
// it (the record count and the index headers go to the files) and tells the
// engine interface through EngineHooks, so that the cursors follow.
// No record is written with a text longer than its field, a choice number
// above 15 or a negative link, which the table's open takes for the sign of
// a wrong key in record 1 (Zet01::ImplausibleField, the open's own test):
// append and update refuse it with 44, naming the field, before anything is
// written. Relation tables (".REL"), which the open does not test, take any
// link value.
//
// What always holds after an operation returns, whether it succeeded or not:
//   1. Every index holds exactly one key per record 1..count, built from the
//      record as the table file holds it; or the index is out of use and its
//      file header makes the next open rebuild it. A failed operation puts
//      the records back where it can and rebuilds the indexes it touched
//      from the records; a rebuild that fails too leaves its index out of
//      use that way.
//   2. The table file ends behind record count, and the memo and blob chains
//      of a deleted record are free (they are freed only once the record is
//      gone from every index).
//
// A delete's key changes (the deleted record's keys, the moved record's
// renumbered) wait in the index layer's queues (zet00_index.h, rule 5)
// and reach the trees in key order before anything else uses an index, at
// the latest at the flush or close. A key that is not there, or a damaged
// page, is then met by the call that makes the queue: that call answers
// the failure, and the index is rebuilt from the records as rule 1 says.
// Deletes worked out first (DeletePlanned) that would change many keys
// build each index anew in its own file from the records kept instead,
// after the mark below made it say unsettled: the build writes no header
// that settles it, so a stop in it leaves the index to the next open.
//
// Crash safety. A process may die between any two writes; its page writes
// that were made stay. Before an operation first changes an index after
// the index's header was written (open, flush, rebuild), the header's record
// count in the file is set to Zet00::kUnsettledCount, which never equals a
// table's count, and the same count stands in memory, where the key
// operations (and the queued changes) move it by one per key. A kill with
// changes still queued leaves the file saying unsettled, as a kill with
// changed pages not yet written does. A flush that settles the indexes
// syncs the records and every changed page and then writes the true count
// over the mark (a flush that fails marks them unsettled again). An index
// whose file still says unsettled when the table is opened is therefore
// rebuilt from the records, and an index whose header is settled holds
// every change made before that flush. A record whose append (or update)
// with flush has returned is in the file and counted. A delete moves the
// last record before it writes the smaller count: dying between the two
// leaves the moved record twice, never lost. A record written in place is
// old or new after a crash, never a mix of both, also when it crosses a
// page boundary of the file (recordguard.h).
//
// Confirmed changes. A single append, update or delete with flush outside
// a bulk run flushes the records and the count, and leaves the indexes it
// changed unsettled: their changed pages go to the file (unsynced), their
// headers go on saying unsettled until the table's flush at close, or any
// other FlushTable that settles, settles them; a bulk run's end leaves them
// so too (R1). So the first confirmed change after an index was settled
// marks it (a sync of its file), and further confirmed changes sync no
// index file at all; a change writes only the indexes whose keys it
// changes. What a confirmed change syncs:
// the memo and blob files that took new chains, before the record that
// names them; an append its record before the count that takes it in; a
// delete its moved record before the smaller count; an update in
// place nothing more (the record guard's own syncs aside). A machine that
// stops keeps a confirmed record once a later sync covers its count (the
// next change's, or the settling flush); a kill keeps it at once. A stop
// before the settling flush leaves the indexes that confirmed changes
// touched unsettled on the disk: the next open rebuilds them from the
// records (and, as after any change cut short, finishes a delete that was
// cut short). A program that reads the table beside this one uses an
// unsettled index as it is and checks each key against its record
// (zet00_index.h, rule 8), as it does while any change is under way; the
// file holds the pages of every confirmed change.
//
// Bulk runs (TBulkRun). A run over a table (a replacement, an import, an
// export into a table, a restructure, a delete of the marked records, a
// job, the full-text build) changes many records and flushes once, at its
// end: while it lasts, the flushes that its appends, updates and deletes
// (and FlushTable) would make wait, so that its syncs do not grow with its
// records. What a stop in the middle of a run leaves (a kill, or a machine
// that stops):
//   R1. The table opens whole, and every index agrees with the records: an
//       index the run changed says unsettled on the disk from before its
//       first changed page until a flush that settles (the table's close;
//       the run's own end writes its pages, unsynced, as a confirmed
//       change's flush does), and is rebuilt from the records at the next
//       open.
//   R2. Every record the run wrote in place holds its old or its new form,
//       never a mix (recordguard.h, rules 7-10): the run's in-place writes
//       are queued and go out in batches of a few MiB, each batch's records
//       that cross a page named in the run's journal (the guard file),
//       synced once before the batch's records are written. After a kill
//       the records written are a prefix of the run's in-place changes
//       (in the order of each record's first change, each in its newest
//       form); a machine that stops may keep any of them.
//   R3. Records the run appended count only once the run's flush wrote the
//       record count: before it, the table holds its records as before the
//       run (the appended bytes lie behind the count, their memo chains
//       unnamed); after it, all of them.
//   R4. The run's deletes (each moving the last record into the deleted
//       one's place and lowering the count) wait in batches of their own
//       and go out with one journal per batch (recordguard.h, rule 12):
//       the journal names each moved record and the count before it and is
//       synced, then the moved records are written and synced, and only
//       then does the file take the count after the batch; the next open
//       finishes a batch whose count the file does not hold yet. After a
//       kill or a stop at any moment the table holds what the run held
//       after one of its deletes (or before the first): the deletes kept
//       are a prefix of the run's, none half done, no record twice, none
//       lost but the deleted ones. Deletes worked out before (DeletePlanned)
//       go out at once instead, with one journal of places: all of them are
//       kept or none.
//   R5. A run whose end fails (a write or sync of its flush) leaves the
//       table showing what its file holds: every slot over the file
//       forgets the records it keeps in memory and reads them from the
//       file again, records appended that the file's count does not take
//       in are no longer counted, and the indexes are built again from the
//       records; the memo and blob chains the run's records gave up stay
//       taken (the file's records may still name them). The run's end
//       answers the failure. A batch whose write failed earlier (the access
//       that wrote it answered 3; a write cut short by a file size limit or
//       a full disk may have left a record cut in two) fails the end too,
//       and the run writes nothing in place after it: its journal stays
//       for the repair that settles the failure, which puts a record cut in
//       two back with a write below the cut. A repair that cannot be
//       written keeps the journal for the next open (recordguard.h, rule
//       15): no record is written meanwhile, and the close answers 3.
// A run's syncs: one per index file at its first key change (none for an
// index that confirmed changes or an earlier run left unsettled), one per
// memo, blob and table file that was written at its end; per
// batch of in-place writes that holds records crossing a page, one of the
// journal (and its directory once, when the journal is new), and a sync of
// the table file before a batch that writes again bytes the journal names
// or a record crossing a page that an earlier batch wrote; per batch of
// deletes (a few MiB of moved records), one of the journal and one of the
// table file (and one more where an in-place write or another count
// follows it). The memo and blob chains the run's deletes and changes
// freed go back to the free list together at its end, one sync per file.
// A file that nothing was written to since its last sync is never synced
// again (lowfiles.h, rule 12).
//
// Aliases (linkfile.h). An edit through an alias is an edit of the table it
// aliases: the record goes to that table's file and record cache, the keys
// to its indexes (zet00_index.h, rule 4), freed chains to its memo and blob
// files, the new count to the table and all its aliases at once
// (ZetTable::ShareRecordCount), and a flush writes that table's count and
// index headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "engine/base/common.h"
#include "engine/base/shortstr.h"
#include "engine/storage/zettable.h"

namespace Zet01 {

// Engine errors of editing.
inline constexpr uint16_t kErrIndexDelete = 5;   // "Fehler bei Indexlöschung"
inline constexpr uint16_t kErrDuplicateKey = 30; // "Doppelter Eintrag"
inline constexpr uint16_t kErrValueType = 44;     // "Typen stimmen nicht überein: %s"

// The index slot whose unique key an append or update violated last.
uint16_t DuplicateIndex();
// 1 when the record that a delete made current is the one before the
// deleted record (nothing followed it) or the table became empty, else 0.
uint8_t AfterDeleteEnd();
// While off, append, update and delete do not call the table-changed hook
// (starts on).
bool NotifySwitch();
void SetNotifySwitch(bool on);

// The last memo or blob field whose value GetFieldValue read.
struct TBlockFieldRead {
  int slot = 0;
  uint16_t field = 0;
  uint32_t block = 0;
};
const TBlockFieldRead& LastBlockFieldRead();

// Computes the formula fields of a table's record buffer; answers 0 or an
// engine error (left reported). The formula unit installs it; until then no
// formula is computed.
using TFormulaProc = int (*)(int slot);
extern TFormulaProc FormulaHook;

// Appends the record buffer as record count + 1 (with flush the count is
// written to the file afterwards; a record that ends past the file's end
// then takes zeros up to the next step with it, zet01_open.h). Answers 0 (the
// record is current, and in index order its key the current key), 44 for a
// value the field cannot hold (nothing written), 30 for a
// unique key that exists under any record number (nothing written), 3 when
// an index cannot be opened, the write error, or the index error (the
// record is taken back, no key stays behind).
int AppendRecord(int slot, bool flush, int cursor);
// Writes the record buffer over the current record, whose former contents
// are oldRecord. Answers 0 (written, or nothing to write when both agree:
// then no flush and no hook), 44 for a value the field cannot hold (nothing
// written), 30 for a unique key that another record has, 3
// when the current record is 0 or beyond the count, an index cannot be
// opened or the write failed, or the index error (the record is put back).
// keysChanged tells whether any index key changed. With evaluateFormulas
// the formula hook computes the buffer first.
int UpdateRecord(int slot, const uint8_t* oldRecord, bool& keysChanged, int cursor, bool flush,
                 bool evaluateFormulas);
// Marks the table's indexes unsettled on disk before a change made with the
// key operations directly (see the crash rules above); the next flush of the
// table settles them. Answers 0 or 3.
int BeginIndexChange(int slot);
// Deletes the current record n: its keys go, the former last record moves
// into n, its memo and blob chains are freed (a chain that cannot be freed
// stays allocated and its error is the answer; the record is deleted all
// the same), the count drops and the file is cut behind the last record. With notify the record-moved hook is
// called and the table's marks follow (n unmarked, the former last renamed
// n). The keys of the open full-text relation tables of the table's R
// fields follow too (FullText::SourceRecordDeleted). Then the record after n in the table's order is current, or the one
// before it when none follows (AfterDeleteEnd). Answers the error word of
// reading the new current record, or 2, 3, 4, 5 for a delete that failed
// (the record stays, the indexes agree with the records), or the error of
// making an index's queued changes to make room for its own (reported,
// that index rebuilt; the record stays).
int DeleteRecord(int slot, bool flush, bool notify, int cursor);
// DeletePlanned's answer when it took nothing (the caller deletes record by
// record instead).
inline constexpr int kNotPlanned = -1;
// Deletes the records `order` names, in its order, in one bulk run, as
// DeleteRecord (notify, without flush) does one after the other: each
// delete moves the last record into the deleted one's place, and a number
// of order that names the moved record names its new place from then on.
// The deletes are worked out first on the record numbers; then each place
// that stays takes its last record at once, with one journal that names
// places, not deletes (recordguard.h, rule 13): the same records in the
// same places, without a read, cache or key step per delete; after a kill
// or a stop all of the deletes are kept or none. The indexes, marked
// unsettled before any record is written, then take the net key changes:
// each place loses the keys of the record it held and the record it took is
// renumbered there, each record left behind the count loses its keys; they
// wait in the indexes' queues and reach the trees leaf by leaf at the run's
// flush, as a delete's one by one do; or, when they are many against the
// records kept (SetPlannedKeyFollow), each index is built anew in its own
// file from the records kept, still unsettled (a stop leaves it to the next
// open's rebuild). Either way the indexes hold the same keys as after the
// deletes one by one. The memo and blob chains of the
// records gone are freed but those the record taken in their place names.
// Only for a table whose records live in its file: no R field (full-text
// keys follow the records), no table marks, no other slot on its file,
// writable, the file holding the count known, no bulk run on; and for an
// order of distinct numbers 1..count, not empty. Else, before any change,
// it answers kNotPlanned (as it does when an index cannot be opened or
// marked: the deletes one by one meet that failure and answer it; but when
// the end of the run begun for them fails, its error, reported).
// moved(deleted, formerLast) follows each delete, in order, once all are
// written (the table's count was formerLast - 1 after it). Answers 0, 3 (a
// write failed: reported; the next open finishes the deletes or none), the
// error of a key change (reported; the records stay deleted, the indexes
// are rebuilt from them), or kNotPlanned.
int DeletePlanned(int slot, std::span<const uint32_t> order,
                  const std::function<void(uint32_t deleted, uint32_t formerLast)>& moved);
// How DeletePlanned's keys follow the records: by its cost model (a plan
// that changes at least one key of an index for every kKeptPerKeyChange
// records kept builds the indexes anew, else it changes their keys), or
// always one way (the tests compare both with the deletes one by one).
enum class TKeyFollow { ByCost, ByChanges, ByBuild };
inline constexpr size_t kKeptPerKeyChange = 5;
void SetPlannedKeyFollow(TKeyFollow follow);

// A bulk run over the table in slot (the table that owns its file, for an
// alias), from construction to End; runs nest, the outermost one's end
// flushes the table with its count (see R1-R5 above). End answers that
// flush's error (0 for an inner run or a closed table), which its caller
// answers in turn: a call never answers success over a run whose end
// failed. Every path that leaves a run ends it, an early return with an
// error too (that error stays the answer; a failed end after success
// becomes it). A run that goes out of scope unended (only an exception
// passing through may leave it so) fails a debug build's assertion; a
// release build then ends it as End does, its failure left as the engine's
// last error (reported).
class TBulkRun {
 public:
  explicit TBulkRun(int slot);
  ~TBulkRun();
  TBulkRun(const TBulkRun&) = delete;
  TBulkRun& operator=(const TBulkRun&) = delete;
  [[nodiscard]] int End();

 private:
  int slot_;
  uint64_t serial_ = 0;  // of the table the run is over (0: none, or ended)
  int unwinding_ = 0;    // exceptions under way at its start
};
// Whether a bulk run is on over the table in slot (its file's owner).
bool InBulkRun(int slot);

// Gives the record buffer its automatic number: the counter in the table
// file's header, or the buffer's own number when that is not below it; the
// counter then stands one above the number given. A counter past the
// largest signed 32-bit number has no number left to give (it would wrap to
// a negative one): 44 naming the field, the buffer and counter untouched.
// Answers 0, or 2 / 3 / 44.
int AssignAutoNumber(int slot);
// The auto-number field's value in the record buffer (0 without one).
int32_t AutoNumberOf(int slot);
// Takes back the record buffer's automatic number when no later one was
// handed out (the header counter stands one above it): the counter goes down
// by one. Answers 0, or 2 / 3.
int GiveBackAutoNumber(int slot);

// Refuses a value that field n cannot take or no record may hold: error 44
// is recorded naming the field, whose name is also left as the error
// argument (a run error of the language that follows names it too).
// Answers 44.
int RefuseFieldValue(const ZetTable::TZetTable& t, uint16_t n);

// Reads field n of the table: unless mode is 3, a field of the current
// table walked in index order whose value the current key holds comes from
// the key (answer 0); otherwise from the record buffer (answer 0 in mode 3,
// else -1). valueClass: 1 text, 3 number, 7 memo, 11 blob. Memo and blob
// fields are remembered as the last read (LastBlockFieldRead).
int GetFieldValue(int mode, int slot, uint16_t n, int& valueClass, Common::FieldValue& value);
// Mode of SetFieldValue whose value is a text to look up in a linked table.
inline constexpr int kValueIsText = 1;
// Stores a value into field n of the record buffer: an R field takes the
// text as relation entries, an L field given a text (kValueIsText) takes the
// auto number of the linked record that the text names. Answers 0 or the
// error of finding or appending the linked record, or 44 for a number the
// field cannot hold (Common::NumberToField; the error argument is the
// field's name); the field is then kept.
int SetFieldValue(int slot, uint16_t n, Common::FieldValue& value, int mode);
// L field n: the record of the linked table whose ID key the text is, made
// by appending it when there is none; value.number takes its auto number
// (0 for an empty text or a field without linked table). The linked
// table's position is kept. Answers 0 or the error.
int LinkFieldFromText(int slot, uint16_t n, Common::FieldValue& value);
// R field n: for each part of text between "/" (blanks trimmed, at most 60
// characters), the linked record as for an L field, and a relation entry
// {own auto number, linked auto number} unless the relation table's index 3
// holds the pair. Answers 0 or the first error.
int RelationEntriesFromText(int slot, uint16_t n, std::string_view text);

// Deletes a table file with its index, companion, memo and blob files, and
// with recurse the relation tables of its R fields whose numbers skip does
// not list (those without recursing further). The file's name is taken
// upper-cased, its directory as given. False when the file does not exist
// or cannot be opened (its error in code) or a relation table could not be
// deleted.
bool DeleteTableFiles(std::string_view fileName, std::string_view tableCode, uint32_t tableKey, int& code,
                      std::span<const uint16_t> skip, bool recurse);
// An R field of the table has this relation table (name with ".REL").
bool UsesRelationTable(int slot, std::string_view relationName);
bool SameBytes(const void* a, const void* b, size_t count);

}  // namespace Zet01

// The editing state of unit Zet01 (started after the rest of the unit).
namespace Zet01::Edit {
void UnitInit();
void UnitDone();
}  // namespace Zet01::Edit
