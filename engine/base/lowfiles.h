// Low-level files and the handle queue.
//
// Every file of a table (table file, memo and blob files, index files,
// full-text files) is a TLowFile: a registered file that may or may not hold
// an operating-system handle at a given moment. The engine keeps far more
// files registered than it holds handles: the files that hold one sit in a
// queue ordered by last use, the least recently used one is closed when a
// handle is needed, and every block access reopens its file transparently.
//
// Rules that always hold (checked by the tests):
//   1. A file is in the queue exactly while it holds a handle (isOpen).
//   2. HandleBudget + (files in the queue) stays at the allowance of 20, except
//      that an "open files" refusal of the system lowers the budget for good:
//      the engine then lives with the handles it managed to get.
//   3. The queue is circular through next/prev; head is the most recently
//      used file, head->next the least recently used one.
//   4. isRegistered runs from a successful open or create to the close; a
//      failed block access closes and unregisters the file, and the next
//      access reopens it from its stored name and mode.
//   5. A file opened with a mode that denies other opens something (deny
//      write, deny read, deny all) keeps its handle while it is registered:
//      its share locks live on that handle, and another process could open
//      the file between a close and the reopen. The queue closes only other
//      files; when none is left, the handle is taken beyond the budget
//      (HandleBudget goes below 0).
//
// Write-behind. WriteBehind holds consecutive blocks written one after the
// other (record appends) in the file's own buffer of kWriteBehindBytes and
// writes them with one system call (HoldBehind does the same for a block
// its caller makes in place among the held bytes, saving a copy of it):
//   6. Held bytes reach the file before any other access to that file: every
//      read, write, sync, size query, truncation and close of it first writes
//      them. So the file's own order of writes is kept: records appended
//      behind the buffer go out before a header or count written after them,
//      and a sync covers them.
//   7. A block that continues the held bytes joins them while they fit; one
//      that lies inside them overwrites them there; any other block first
//      writes what is held. A failed write of held bytes fails the access
//      that caused it (answer 3) and closes the file like any failed block.
//   8. A process that dies loses what is held, as it would lose the writes it
//      had not yet made: whatever counts the held records (a table's count,
//      a settled index header) is written only later, by an access that
//      writes them first.
//   9. HoldLast holds one short block more (a side file's header that takes
//      in the blocks held before it); it goes out right after the held
//      bytes, with them, by rule 6. A held block that a later WriteBehind
//      would overlap, or a HoldLast at another place, first writes all that
//      is held.
//  10. WriteBefore(first, then) binds then to first: before any byte of
//      then reaches its file (held bytes, or any write), what first holds
//      is written. The binding ends once first holds nothing any more; each
//      file takes part in at most one binding as first and one as then
//      (another binding asked for writes first's bytes at once instead).
//      When first's held bytes are let go unwritten (a close after a failed
//      write), then refuses to write held bytes from that moment on (answer
//      3) until it is closed, which lets them go as well: what they name
//      never reached the disk.
//  11. A file may carry a hook (beforeAccess) that holds writes of its own
//      (a table's in-place records queued in a bulk run, recordguard.h): it
//      is called before every access, with the bytes a read or write
//      touches (a sync, size query, truncation or close: every byte), and
//      writes what it holds there before the access goes on. The hook
//      clears itself while it writes.
//
// Syncs. SyncFile makes durable what was written: the bytes and the size
// that reading them needs (fdatasync), not the file's times.
//  12. A file that nothing was written to or cut through since its last
//      sync is not synced again: its bytes are durable already, so a sync
//      asked for order's sake costs nothing there. This is known per file
//      (its device and inode), not per TLowFile: a sync through any
//      registered file on it covers what every one of them wrote, and a
//      write, held bytes written, a cut or a create through any of them
//      makes it wait for a sync again; a failed sync leaves it waiting. A
//      file no registered file held before (its first open here, or its
//      name taken up again after the last one on it closed) counts as
//      written, as another program may have written it meanwhile; so does
//      one whose identity cannot be asked.
//
// Changes. A file's change number tells a copy of its bytes kept elsewhere
// (a cache of its records) whether it may still be served:
//  13. Every write, held block, truncation, create and (re)open of a file
//      gives it a change number that no file had before (NewChangeNumber),
//      before its bytes change: a copy taken from the file under one
//      number is the file's as long as the number stays. (Bytes that the
//      owner's hook holds, rule 11, are not the file's yet: a copy is
//      served only while the file carries no such hook.)
//
// Every routine leaves its result in LOWFILES::Error (0, the system's DOS
// error code, or 2/3/5 as named below) and also answers it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace LOWFILES {

// Open mode bytes (DOS form: access in bits 0-2, sharing in bits 4-6).
inline constexpr uint8_t kModeReadShared = 64;        // read, deny none
inline constexpr uint8_t kModeReadWriteShared = 66;   // read/write, deny none
inline constexpr uint8_t kModeReadWriteDenyWrite = 34;
inline constexpr uint8_t kModeReadOnlyKeepAttr = 160;  // read; attributes never touched
// Access part of a mode byte.
inline constexpr uint8_t kAccessMask = 0x07;

// Result codes of the block routines.
inline constexpr int16_t kErrReadFailed = 2;
inline constexpr int16_t kErrWriteFailed = 3;
inline constexpr int16_t kErrAttributes = 5;

// Handles the engine may hold at once: a fixed allowance less those kept for
// the host and the runtime.
inline constexpr int16_t kHandleAllowance = 35;
inline constexpr int16_t kHandlesKeptForOthers = 15;
inline constexpr int16_t kInitialHandleBudget = kHandleAllowance - kHandlesKeptForOthers;
inline constexpr int16_t kMinimumHandleBudget = 5;
static_assert(kInitialHandleBudget >= kMinimumHandleBudget, "Not enough file handles.");

// Files queued ones are closed for when the system refuses an open.
inline constexpr int16_t kHandlesFreedOnRefusal = 6;
// Longest block that WriteBlockIfChanged compares.
inline constexpr size_t kMaxCompareBlock = 1024;
// Longest file name a TLowFile keeps; open and create refuse longer ones.
inline constexpr size_t kMaxFileName = 259;

struct TSyncState;

// A registered file. It is embedded in the objects that own files and must
// not be copied (it is linked into the queue); destroying it closes it.
struct TLowFile {
  TLowFile* next = nullptr;  // queue: towards the less recently used
  TLowFile* prev = nullptr;  // queue: towards the more recently used
  bool isOpen = false;
  bool isRegistered = false;
  uint8_t openMode = kModeReadWriteShared;  // used for every (re)open
  platform::FileHandle handle = platform::kNoFile;
  std::string name;  // Windows-1252, at most kMaxFileName characters
  // Bytes held by WriteBehind for positions pendingAt .. (rules 6-8).
  std::vector<uint8_t> pending;
  uint64_t pendingAt = 0;
  // The block held by HoldLast for positions heldLastAt .. (rule 9).
  std::vector<uint8_t> heldLast;
  uint64_t heldLastAt = 0;
  // Rule 10: the file whose held bytes go out before this one's, the file
  // that waits for this one's, and whether this one's are refused.
  TLowFile* writtenFirst = nullptr;
  TLowFile* writtenAfter = nullptr;
  bool heldRefused = false;
  // Rule 11: writes held by the owner of the file for bytes position ..
  // position + count go out; answers 0 or the error word.
  int16_t (*beforeAccess)(TLowFile& file, uint64_t position, uint64_t count) = nullptr;
  // Rule 12: the state of the file its handle is on, shared by every
  // registered file on it; while there is none (no open yet, or the file's
  // identity unknown), whether bytes may wait for a sync.
  TSyncState* syncState = nullptr;
  bool unsynced = true;
  // Rule 13.
  uint64_t changes = 0;

  TLowFile() = default;
  TLowFile(const TLowFile&) = delete;
  TLowFile& operator=(const TLowFile&) = delete;
  ~TLowFile();
};

// Result word of the last operation.
extern int16_t Error;
// Result of the last attribute call: 0 or -1.
extern int16_t AttrResult;
// Handles the engine may still open (may drop below 0 after a refusal).
extern int16_t HandleBudget;
extern int32_t RegisteredCount;

// A number no change of any file (rule 13) had, nor any number answered
// before.
uint64_t NewChangeNumber();

// Registers and opens an existing file.
int16_t OpenLowFile(TLowFile& file, std::string_view name, uint8_t mode);
// Creates the file empty (truncating an existing one), then opens it.
int16_t CreateLowFile(TLowFile& file, std::string_view name, uint8_t mode);
// Closes and unregisters; with setReadOnly the file is then made read-only
// (a failure of that step is ignored).
int16_t CloseLowFile(TLowFile& file, bool setReadOnly);

// Block I/O by byte position. With key != 0 the block is unscrambled after
// the read; a write scrambles a copy, so the caller's buffer stays plain. A
// failure closes and unregisters the file and answers 2 (read) or 3 (write).
int16_t ReadBlock(TLowFile& file, uint64_t position, uint16_t count, uint32_t key, void* buffer);
// Reads up to count plain bytes at position; got tells how many came (fewer
// where the file ends). Only a failed read closes the file and answers 2.
int16_t ReadUpTo(TLowFile& file, uint64_t position, uint16_t count, void* buffer, uint16_t& got);
int16_t WriteBlock(TLowFile& file, uint64_t position, uint16_t count, uint32_t key,
                   const void* buffer);
// Most bytes a file holds back for WriteBehind: blocks of many appends (a
// block of 16-bit length always fits).
inline constexpr size_t kWriteBehindBytes = 262144;
static_assert(kWriteBehindBytes >= UINT16_MAX, "A block of 16-bit length is held whole.");
// As WriteBlock, but the block may be held back (rules 6-8): answers 0, or 3
// when held bytes had to be written and that failed.
int16_t WriteBehind(TLowFile& file, uint64_t position, uint16_t count, uint32_t key, const void* buffer);
// The same with the block made in place: answers where its count bytes
// stand among the held bytes, for the caller to fill (stored form,
// scrambled) before any other access to the file; nullptr, with Error 3,
// when held bytes had to be written and that failed.
uint8_t* HoldBehind(TLowFile& file, uint64_t position, uint16_t count);
// Holds a plain block of at most kMaxCompareBlock bytes (scrambled with key
// when key != 0) to be written right after the held bytes (rule 9). Answers
// 0, or 3 when held bytes had to be written and that failed.
int16_t HoldLast(TLowFile& file, uint64_t position, uint16_t count, uint32_t key, const void* buffer);
// Writes what the file holds back now (after what a file it is bound to by
// WriteBefore holds). Answers 0 or 3.
int16_t WritePending(TLowFile& file);
// Whether the file holds bytes back (WriteBehind or HoldLast).
bool HoldsBytes(const TLowFile& file);
// Rule 10: nothing of then reaches its file before what first holds now.
// Answers 0, or 3 when first's bytes had to be written at once and that
// failed.
int16_t WriteBefore(TLowFile& first, TLowFile& then);
// Writes a plain block of at most 1024 bytes only when the file is shorter or
// a byte there differs (headers are rewritten this way). More than 1024 bytes
// answers 3 and writes nothing.
int16_t WriteBlockIfChanged(TLowFile& file, uint64_t position, uint16_t count, const void* buffer);

// Crash safety rests on the order in which writes reach the disk, and the
// system keeps that order only up to a sync. The storage units sync at the
// few points where order matters (once per flush, not per record); bulk
// work that rebuilds its files anyway may turn the syncs off.
bool SyncWrites();
void SetSyncWrites(bool on);
// Syncs that reached the system so far, of files and directories (what a
// benchmark reports per run).
uint64_t SyncsMade();
// Block reads that reached the system so far (what a test of a path that
// should read nothing counts).
uint64_t ReadsMade();
// Makes everything written to the file so far durable (rule 12); nothing
// when syncs are off. Answers 0 or 3.
int16_t SyncFile(TLowFile& file);
// Makes the entries of the files made or renamed in a directory durable;
// nothing when syncs are off. Answers 0 or 3.
int16_t SyncDirectory(std::string_view directory);

// Whether another open of the file, here or in another program, reads it
// (true when that cannot be asked).
bool OthersRead(TLowFile& file);
// Size in bytes (0 on failure).
uint64_t LowFileSize(TLowFile& file);
// Cuts the file at position when it is longer.
int16_t TruncateAt(TLowFile& file, uint64_t position);

// Closes least recently used files until n handles are free in the budget or
// the queue is empty. The files stay registered.
void FreeHandles(int16_t n);
// Sets or clears the read-only attribute; the archive bit is kept and every
// other attribute cleared. A failure to write answers 5.
int16_t SetReadOnly(TLowFile& file, bool readOnly);
// The system's attribute calls on the file's name; AttrResult says 0 or -1.
void GetFileAttr(const TLowFile& file, uint32_t& attributes);
void SetFileAttr(const TLowFile& file, uint32_t attributes);
// Binds a name to a file that is not open (cut to kMaxFileName characters).
void AssignFileName(TLowFile& file, std::string_view name);

// Copies a whole file; the target gets the source's modification time.
// Answers the DOS result (0 = success).
int CopyDiskFile(std::string_view source, std::string_view target);

// Number of system handles the queue holds right now (for tests).
int OpenHandleCount();

void UnitInit();
void UnitDone();

}  // namespace LOWFILES
