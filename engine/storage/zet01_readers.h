// Reading beside a writer: what a table opened with no rights is given while
// another program may change its files, and the judgement every reader's
// walk makes.
//
// A table opened with no rights (ReadsBesideWriters) shares its files with
// a program that may change them at any moment: each program opens its own
// copy of the table object, and nothing tells one of the other's writes. A
// reader never writes.
//
// The judgement, in the order a step of a walk applies it (the numbered
// rules below say each part whole):
//   a. Journals: a journal of deletes left unfinished, or a record torn in
//      its write, refuses every read of a record until an open with
//      rights finishes or mends it (rule 11).
//   b. Trust: with no writer found within the last few steps and moments,
//      the step is taken once over the pages kept; else it is taken with
//      care (rule 7).
//   c. The index file (a careful step): replaced, left in doubt (a stopped
//      run, a stop of the machine, a writer still taking a stopped run's
//      table over) or whole (rule 10).
//   d. The step itself: taken again until two tries agree, or cut short
//      (rule 5); damage is an error, never the end.
//   e. The key: passed over when its record no longer holds it, lies past
//      the count or is a moved record's old place (rule 2); the record
//      that holds it is the one the read after the step gets (rules 3, 4).
//   f. The record read in record order: never one past the count the file
//      holds now, or leaves once the deletes under way are done (rule 12).
// Each part costs a reread only where it can change the answer; a walk
// with nobody writing reads no more than a writer's walk does but for one
// look at each journal and index file at its start.
//
// The rules:
//   1. It takes no record from its record cache: every read reads the file,
//      so a record read again shows the change another program confirmed.
//      (Rule 8 alone lets a walk read ahead.)
//   2. A walk by an index (an order, a link index) judges each key it
//      reaches against the record the key names, read from the file as it
//      is now (SteppedKeyHoldsItsRecord): a key past its count (a record a
//      writer added since this process counted), a key whose record no
//      longer holds it (a record the writer changed or moved; its new key
//      lies elsewhere) and the key of a record's old place that a delete
//      moved and has not yet cut away (PendingMoveFrom; the record stands at
//      its new place too) are passed over, always on in the walk's
//      direction: the walk never goes back, gives no record twice and ends.
//      The old place is asked before the record is read, never after: the
//      delete's cut could fall between, and the record read at its old
//      place would pass as its own. A step taken with care (rule 7) then
//      asks the count the file holds: once a delete's smaller count is
//      written its move is no longer pending, yet this process's count, and
//      the file until the writer cuts it, still take in the old place.
//   3. In index order a record read whose number the key its walk reached
//      names leaves the key where it is (zet01_open.cpp, BuildOrderKey):
//      the record holds it (rule 2), or no longer does, and the walk goes
//      on from its place in the index, never from the record's new key.
//   4. The first read after a step is given the very record the step found
//      holding its key (KeepSteppedRecord), not what the file holds there
//      by then (a delete moves its last record into the deleted one's
//      place): every caller that steps and then reads (the cursors, the
//      macro language, the jobs, the exports and searches) gets the record
//      at its own key, never the moved one twice and out of order. A search
//      keeps the record its condition judged for the read that gives it to
//      the cursor in the same way.
//   5. Every step of a walk by an index is taken again from the same key
//      over the pages as the file holds them now until two in a row agree
//      (the same key, or both none), at most kReaderStepRetries times
//      (ConfirmStep): a step over pages a writer changed while they were
//      read (an old page above a split one) may miss keys, which the next
//      step over pages that belong together does not. A step from the key
//      reached that finds a key not beyond it read pages that do not agree
//      either. A step that finds no agreement cuts the walk short
//      (WalkCutShort): error 2 with kChangedElsewhereText, which is not its
//      end. So does one whose last try failed (a failed page read, or pages
//      that do not agree) when another program wrote the table since the
//      walk's judgement (rule 7; a linked walk takes one at its seek,
//      StartLinkedWalk): a writer found then or holding it now, or files
//      whose change stamps moved since. A writer that wrote the pages and
//      closed the table before the step ended has gone, but not unseen.
//      Only pages that do not agree while nobody wrote are damage (95): the
//      walk is cut short with it, never ended as if whole.
//   6. Whatever a record names (a memo) is read and then the record is
//      confirmed unchanged in the file (ConfirmRecordUnchanged): another
//      program frees a memo only after the record stopped naming it, so a
//      record that still reads the same named its own memo; one that
//      changed is refused with error 2 (ReadForRecord).
//   7. Rules 2 and 5 cost a reread of the tree and a second step per key.
//      They are needed only while another program holds the table open to
//      write, which its share lock tells (platform::FileOpenForWriting),
//      or while the table's files changed since the judgement before (a
//      writer that opened, wrote and closed in between; their change
//      stamps, platform::FileChangeStamp).
//      A walk judges that when it starts (its first step is always
//      confirmed, over the tree read afresh) and again after at most
//      kTrustedSteps steps, or a while: between, with no writer found, its
//      steps are taken once over the pages kept from the steps before
//      (TReaderTrust), and the guard's pending move is the one judged
//      then. The stamps miss a write that falls in the file system's clock
//      tick of the change before them; they are settled when that tick has
//      passed (platform::FileChangeStamp), and then any later write moves
//      them. When the judgement before found stamps that were not settled,
//      a step after kTrustedMicroseconds is a pause, whatever kept the walk
//      from going on (its caller, or the scheduler giving the processor to
//      another program): a writer may have come and gone unseen, so the
//      pause is judged as a walk's start is (the pending move asked afresh,
//      what rule 9 kept let go of) and its step is confirmed. After settled
//      stamps nothing can pass unseen: stamps that stayed the same at the
//      next judgement tell that nobody wrote, and steps trusted meanwhile
//      stand or fall with it. The walk is then judged again after
//      kTrustedSteps steps or a caller's pause (kSettledTrustMicroseconds,
//      longer than the time slices a busy machine takes from a walk), so
//      that its work does not grow with the scheduler's gaps.
//      A judgement that finds a writer (also the one taken when such a walk
//      finds its end) makes every later step careful, and cuts the walk
//      short when steps were trusted since the judgement before: they may
//      have read pages the writer changed.
//   8. With no writer found, a read of the record after the one read last
//      (a walk by record order) reads a run of records from it on in one
//      read, and the reads that follow in order are given the run's
//      records; any other read drops the run. A step's judgement of its
//      record (rule 2) is never given it, and drops it: the run may be
//      older than the judgement that found a writer or a pause. Each run is judged; with a
//      writer found, a run's worth of reads in order read one by one
//      before the next judgement.
//   9. A trusted step (rule 7) judges the record its key names from a run
//      of records kept since the judgement before: a run read whole in one
//      read is served to the trusted steps that follow, as long as no
//      judgement found a writer, the walk did not pause and no new walk
//      began (each of these lets go of all runs kept: a new epoch). What
//      those steps read stands or falls with the pages they trusted: a
//      writer found after them cuts the walk short. The runs are kept
//      among those of every table (TakeCachedRecord), for all of them at
//      most a fixed number of bytes and the room that the index trees'
//      pages leave of their budget and lend them.
//  10. A step of a walk by an index taken with care (rule 5's
//      ConfirmStep, also every step of a linked walk) first judges the
//      index file itself (JudgeIndex): a file that is no longer the one at
//      its name (a writer rebuilt the index in a file of its own and put it
//      in the old one's place) is let go, to be opened anew by the next
//      walk, and this walk is cut short: what it read before may be the old
//      file's stale keys. A file whose count says that its pages hold every
//      confirmed change (kConfirmedCount - g, zet00_index.h: a writer
//      killed between confirmed changes left it) is read whole. One whose
//      count is in doubt (a run or an edit stopped before it settled the
//      index, a build in place cut short: kBuildingCount, an index taken
//      out of use), or that says confirmed while it was last written
//      before this machine started (a stop of the machine may have lost
//      pages and records that were not synced; ConfirmedBeforeBoot), while
//      no writer holds the table is an index that the
//      next open with rights rebuilds: the walk is refused with
//      kIndexToRebuildText and the index file (a reader never rebuilds).
//      The mark is read again once no writer was found: a writer that
//      settled it and let go in between left nothing to rebuild.
//      With a writer holding the table such an index is one it changes key
//      by key, judged as the rules above say; a writer that found it left
//      by a stopped run rebuilds it at its open, and says so in the file
//      before (kBuildingCount). Between the writer's taking the table and
//      that mark the file looks like a change under way over stale keys:
//      an index this reader last judged in doubt with no writer is refused
//      beside a writer too (cut short) until its file says otherwise (a
//      settled or confirmed count, or a new file at its name). So is one
//      in doubt while the writer still opens the table, which it tells by
//      the table file's opening byte (platform::HoldOpening), held from
//      before its share byte until its open judged every index (the old
//      file of one it rebuilds says kBuildingCount from then on): a reader
//      whose first look falls in that moment is cut short too. (A writer
//      that knows nothing of the byte leaves that moment open: such a
//      reader judges the keys one by one as beside any change.)
//      Each try of the step then stands only when
//      the count read after it is of the same build as the one read before
//      (the same count, or counts of one generation, IndexGeneration) and
//      neither is kBuildingCount: every build in place leaves the file a
//      generation it did not hold before, so no try that read the tree
//      while it was cleared or part-built stands. A walk by index never
//      ends as if whole short of a counted record that nobody changed.
//  11. A journal of deletes that a writer left with only some of its moved
//      records in their places (recordguard.h rules 6, 12 and 13: killed, or
//      still at work) leaves records twice and deleted ones still in the
//      file, and no read can tell which. The guard file is looked at when
//      the table opens and when a read begins a walk (any read but that of
//      the record after the one read last: a walk by record order looks
//      once, a read by number each time); a journal so found refuses every
//      read of a record (RefuseReadOfDeletesLeft), the walks by record
//      order and by marks and the reads by number and by index steps
//      alike, each looking again, and the table counts the records the
//      next open with rights leaves. The refusal is error 2 with
//      kDeletesToFinishText and the table file, or, while a writer holds
//      the table (it may finish the journal any moment), with
//      kChangedElsewhereText; where no open with rights can finish it (the
//      table file or its folder is read-only) with kDeletesToCopyText,
//      which tells the user to open a writable copy. Once the journal is gone (finished by its
//      writer or by an open with rights) the reads go on, and the table
//      takes the count the file holds then. A record that a guard or a
//      run's journal names and the file holds as a mix of its two forms
//      (a stop in its write, recordguard.h rule 6) refuses the reads alike,
//      with kRecordToRepairText: the open with rights puts the old form
//      back.
//  12. A read in record order (the record after the one read last) judges
//      what it read against the deletes another program has under way,
//      asked first (CountAfterDeletesUnderWay: a delete's move written, a
//      journal of a run's deletes over the count before it), and then the
//      count the file holds: a delete moves a record from behind the count
//      it leaves into the deleted one's place (a delete of marked records
//      many, one after the other) and only then lowers the count, so a
//      record past either count is a moved record's old place, which the
//      walk may have met at its new one. Deletes whose moves came before
//      the read show after it as under way or in the smaller count; a count
//      read before the look at them might be one they lowered in between.
//      A run read with no writer found asks only when it reaches the count
//      (behind it lies no old place); beside a writer every read asks. A
//      record past the count is refused with kChangedElsewhereText, as a
//      read of a record cut away (RecordsStillCounted).
// A table open to write keeps nothing of this: nobody else changes it. Its
// record reads that miss its record cache are served from runs kept of its
// file under the file's change number (lowfiles.h rule 13): its own
// writes, from any table object over the file, give the file a new one.
// While a bulk run holds records queued, none is served; a miss right after
// a change of the file reads its record alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/base/common_errors.h"
#include "engine/storage/winmemos.h"
#include "engine/storage/zettable.h"

namespace Zet01 {

// The texts of a table another program changes: a read whose parts no
// longer agree (error 2), an open refused by that program's share mode
// (error 37).
inline constexpr std::string_view kChangedElsewhereText = "Lesefehler, ein anderes Programm \xE4ndert die Tabelle";
inline constexpr std::string_view kInUseElsewhereText = "Zugriff verweigert, ein anderes Programm \xE4ndert die Tabelle";
// The text of a walk refused by an index that waits for its rebuild
// (rule 10; error 2, with the index file).
inline constexpr std::string_view kIndexToRebuildText =
    "Index defekt, wird beim \xD6""ffnen mit Schreibrecht neu aufgebaut";

// The text of a read refused by deletes another program left unfinished
// (rule 11; error 2, with the table file).
inline constexpr std::string_view kDeletesToFinishText =
    "L\xF6schen abgebrochen, wird beim \xD6""ffnen mit Schreibrecht beendet";
// The same where no open with rights can finish them: the table file or its
// folder is read-only, so only a copy in a writable folder, opened with
// rights, finishes them.
inline constexpr std::string_view kDeletesToCopyText = "L\xF6schen abgebrochen, wird nur in beschreibbarer Kopie beendet";

// A refusal's text names its file after ": "; the last error keeps 80
// characters, so each text leaves room for a whole name of the table's
// folder (up to 16 characters, "BESTELLUNGEN.DAT").
inline constexpr size_t kLongestShownName = 16;
static_assert(kIndexToRebuildText.size() + 2 + kLongestShownName <= Common::kMaxErrorText);
// The text of a read refused by a record another program left torn in its
// write (rule 11; error 2, with the table file).
inline constexpr std::string_view kRecordToRepairText =
    "Satz defekt, wird beim \xD6""ffnen mit Schreibrecht repariert";
static_assert(kDeletesToFinishText.size() + 2 + kLongestShownName <= Common::kMaxErrorText);
static_assert(kDeletesToCopyText.size() + 2 + kLongestShownName <= Common::kMaxErrorText);
static_assert(kRecordToRepairText.size() + 2 + kLongestShownName <= Common::kMaxErrorText);
static_assert(kChangedElsewhereText.size() + 2 + kLongestShownName <= Common::kMaxErrorText);

// Whether the table of slot is read beside a writer: opened with no rights.
bool ReadsBesideWriters(int slot);

// Rule 11, for the record reads of zet01_open.cpp: 0, or 2 (reported, the
// walk cut short) when the read of record recno of t is refused for a
// journal of deletes left unfinished. stepped: the read takes what a step
// kept (rule 4), which looks at the guard file only while the reads are
// refused. A table open to write answers 0.
int RefuseReadOfDeletesLeft(int slot, ZetTable::TZetTable& t, uint32_t recno, bool stepped);
// Whether the last look of rule 11 refused the reads of the table of slot.
bool DeletesLeft(int slot);
// Reports that refusal (error 2 with its text, rule 11) again, for a caller
// whose own steps went on after a refused read; answers 2.
int ReportDeletesLeft(int slot);

// Rule 4: keeps record recno, as a step just read it from the file and found
// it holding the key it reached, for the table's next record read. That
// read, when it is of record recno, is given exactly these bytes; any read
// drops them (recno 0 drops them at once). What a later memo read needs,
// the record as the file holds it, is still checked there (rule 6). A
// table open to write keeps nothing.
void KeepSteppedRecord(int slot, uint32_t recno, const uint8_t* record);
// For the record reads of zet01_open.cpp, a table opened only to read: the
// reader's part of the read of record recno of t, its state looked up once.
// In the order applied: what a step kept (rule 4) is taken when this read is
// of that record, and dropped by any read; a read of record 0 or while
// reading is disabled gives zeros; the look for deletes left unfinished
// (rule 11, only where a walk begins or the reads are refused); the record
// a step kept; the run read ahead (rule 8), read when recno follows the
// record read last (with a writer found, recno alone), judged by rule 12.
// Answers true when the read is done (LOWFILES::Error says how: a refusal
// or a record past the count is reported as a failed read), false when it
// is the file's to do.
bool ReadAsReader(int slot, ZetTable::TZetTable& t, uint32_t recno, uint8_t* buffer);
// For the record reads of zet01_open.cpp, a table open to write: serves
// record recno of t into buffer from the runs kept of its file (rule 9),
// reading the run when none is kept; false when the read is the file's to
// do (a table opened only to read, records queued by a bulk run).
bool TakeCachedRecord(int slot, ZetTable::TZetTable& t, uint32_t recno, uint8_t* buffer);
// Bytes of the runs of records kept (rule 9), for all tables together,
// beyond the room the index trees' page cache lends them
// (BTREES::Lend).
inline constexpr size_t kRunCacheBytes = size_t(2) << 20;
// Test switch: lets go of every run kept and of the room lent; the runs'
// own share is then bytes (kRunCacheBytes at the start).
void SetRunCacheShare(size_t bytes);
// Test switch: with on false no run of records is kept or served (rule 9),
// every such read reads the file.
void SetCachedRuns(bool on);
// Lets go of all a reader keeps for slot (its cache ends).
void ForgetReader(int slot);

// Rule 2 for a step of a walk by index indexSlot that reached key: whether
// the record the key names, read from the file as it is now, holds the key;
// when it does it is kept for the read that follows (rule 4). A record that
// cannot be read after rule 5's tries answers false and fails the step
// (CutWalkShortAfterFailedStep). A table open to write, or whose records
// live in its index, answers true without reading.
bool SteppedKeyHoldsItsRecord(int slot, uint8_t indexSlot, const uint8_t* key);
// For a table opened only to read: the record number a delete of another
// program moved into a deleted record's place while the file still holds
// it at its old place (recordguard.h rule 3): its old place is none of the
// table's. 0 when there is none.
uint32_t PendingMoveFrom(int slot);
// For a table opened only to read, rule 12: the count the table file holds
// once the deletes another program has under way are done (a delete's move
// written, a journal of a run's deletes standing over the count before
// it), as the guard file names them; UINT32_MAX when none is under way.
uint32_t CountAfterDeletesUnderWay(int slot);
// Rule 12 for a read by number that goes on from one record to another (a
// walk of marks): whether record recno, read just before, is still the
// table's by the deletes under way and then the count the file holds, both
// asked now; a record past them is a moved record's old place. A table
// open to write answers true.
bool StillCounted(int slot, uint32_t recno);
// Whether record (record number from key) holds key in index indexSlot.
bool RecordHoldsKey(int slot, uint8_t indexSlot, const uint8_t* record, const uint8_t* key);

// Rule 6: 0 when the table is open to write, or record recno in the file
// still equals record; else 2, reported (ReportChangedElsewhere).
int ConfirmRecordUnchanged(int slot, uint32_t recno, const uint8_t* record);
// Reports 2 with the table's file and kChangedElsewhereText; answers 2.
int ReportChangedElsewhere(int slot);
// The one way every reader of a record's memo goes (the interface's memo
// transfer, the report lines, the macro language, the exports): read gets
// the memo file of the table's files (an alias reads its owner's) and reads
// there what record recno, read into record, names (block, the memo's first
// block); then the record is confirmed (rule 6). Answers 0, or 2 (reported)
// when the record changed meanwhile: what read gave then may belong to
// another record and the caller lets it go. A record that names no memo
// (block 0) has the empty memo whatever another program did since: read
// reads it, nothing is confirmed. A slot without a table answers 2 (a read
// error, reported) without reading.
int ReadForRecord(int slot, uint32_t recno, const uint8_t* record, uint32_t block,
                  const std::function<void(WINMEMOS::TMemoFile& memos)>& read);
// The same for the table's current record (its number and buffer).
int ReadForCurrentRecord(int slot, uint32_t block, const std::function<void(WINMEMOS::TMemoFile& memos)>& read);

// A walk cut short (rules 5 and 7) is not its end: end says none, and
// WalkCutShort tells it until the next step of a walk (the first, last,
// next and prior record of zet01_navigation.h, a linked read's step in
// zet01_links.h) begins (StartWalkStep). Callers that walk to the end pass
// a walk cut short on as a read error.
bool WalkCutShort();
void StartWalkStep();
// Reports the table changed elsewhere and cuts the walk short.
void CutWalkShort(int slot);
// Cuts the walk short with the error already reported (an index out of use).
void CutWalkShortReported();
// A linked walk of the table of slot (a reader's) begins at its seek: the
// judgement its failed steps are held against (rule 5) is taken now.
void StartLinkedWalk(int slot);
// After a step that failed on pages that did not agree: cuts the walk
// short, with kChangedElsewhereText when another program wrote the table
// since the walk's judgement (linked: the linked walk's, else the one of
// rule 7) or writes it now, else with the damage the step reported (95, or
// the failed read).
void CutWalkShortAfterFailedStep(int slot, bool linked);
// A step of a reader that failed and, taken again, went on: what the
// failed one reported (the damage, 95, or a failed read of the index) is
// dropped when no error stood before it (before: the last error word then).
void ForgetStepError(int32_t before);

// How often a reader takes a step again over pages read afresh when the
// pages it read did not agree (rule 5).
inline constexpr int kReaderStepRetries = 8;
// What one try of a step saw: a key, none, or pages that do not agree: a
// failed read, or a key not beyond the one the step started from (back).
enum class TStepSeen { kKey, kNone, kFailed, kBack };
// Rule 5: take(retry) takes the step once more from the key it started
// from (the caller puts it back; retry false for the first try, which the
// caller may have taken already: seen is then what it saw) and answers
// what it saw; key is where a try leaves the key it found. Answers true
// when two tries in a row agreed (the last try's key stands); else the
// walk is cut short (CutWalkShortAfterFailedStep when the last try failed,
// else CutWalkShort) and the caller puts its key back. linked: the step is
// a linked walk's.
bool ConfirmStep(int slot, const uint8_t* key, size_t keySize, TStepSeen seen,
                 const std::function<TStepSeen()>& take, bool linked = false);

// Rule 7. A step may be trusted without confirming while no writer was
// found at most this many steps before, and at most this long before:
// kTrustedMicroseconds when the stamps judged then were not settled,
// kSettledTrustMicroseconds when they were.
inline constexpr int kTrustedSteps = 256;
inline constexpr int64_t kTrustedMicroseconds = 2000;
inline constexpr int64_t kSettledTrustMicroseconds = 100000;
// Test hooks: the clock of rule 7's pauses in microseconds (the steady
// clock when none), and what a judgement found of the files' change stamps
// (their mix and whether all were settled), which the hook may change: a
// writer the stamps miss, files changed just before or long ago.
inline int64_t (*ReaderClock)() = nullptr;
inline void (*AfterChangeStamp)(uint64_t& stamp, bool& settled) = nullptr;
// Test hook: the moments of a careful step (ConfirmStep) where another
// program's change may fall: right after a look at the index file read its
// mark (JudgeIndex, kMarkRead), and right before and after each try of the
// step (kBeforeTry, kAfterTry; the mark after the try is read after
// kAfterTry); and the moment an open with no rights has read the table's
// header (its count), before it looks at the guard file (kOpenCounted). A
// test that holds a writer elsewhere lets it go on there.
enum class TStepMoment { kMarkRead, kBeforeTry, kAfterTry, kOpenCounted };
inline void (*StepMomentHook)(TStepMoment moment) = nullptr;
// Test hook: whether the index file at path was last written before this
// machine started (platform::FileChangedBeforeBoot when none): a power
// loss the test's disk states stand for.
inline bool (*ChangedBeforeBoot)(std::string_view path) = nullptr;
// A walk of the table of slot (a reader's) begins: its first step judges
// whether another program holds the table open to write and is confirmed
// over the tree read afresh; the steps after it may be trusted.
void StartReaderWalk(int slot);
// Whether the step about to be taken may be trusted: no writer found at the
// walk's start or since, within kTrustedSteps and the while of rule 7 (a
// judgement taken when they ran out), and no pause. False also when the judgement found a
// writer after trusted steps: the walk is then cut short (cutShort set).
bool TrustNextStep(int slot, bool& cutShort);
// After a trusted step that found the walk's end or pages that do not
// agree: judged once more; a writer found cuts the walk short (answer
// true).
bool WriterCameDuringTrustedSteps(int slot);
// While a TReaderTrust lives over a table, its index trees keep their pages
// from one look-up to the next (zet00_index.h reads them afresh only for a
// table whose trustedPages is false).
class TReaderTrust {
 public:
  explicit TReaderTrust(ZetTable::TZetTable& t) : t_(t) { t_.trustedPages = true; }
  ~TReaderTrust() { t_.trustedPages = false; }
  TReaderTrust(const TReaderTrust&) = delete;
  TReaderTrust& operator=(const TReaderTrust&) = delete;

 private:
  ZetTable::TZetTable& t_;
};

}  // namespace Zet01
