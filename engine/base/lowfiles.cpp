#include "engine/base/lowfiles.h"

#include <cstring>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "engine/base/crypt.h"

namespace LOWFILES {

int16_t Error = 0;
int16_t AttrResult = 0;
int16_t HandleBudget = kInitialHandleBudget;
int32_t RegisteredCount = 0;

namespace {

// WritePending without the owner's hook (rules 6-10).
int16_t WriteHeld(TLowFile& file);
int16_t HeldByOwner(TLowFile& file, uint64_t position, uint64_t count);


bool syncWrites = true;
uint64_t syncsMade = 0;  // SyncsMade
uint64_t readsMade = 0;  // ReadsMade
// Room a file's held bytes get at first.
constexpr size_t kFirstHeldBytes = 65536;

// Most recently used file; head->next is the least recently used one.
TLowFile* queueHead = nullptr;
// Handles held by queued files.
int openHandles = 0;
// Scratch block for scrambled writes and compared reads; grows as needed.
std::vector<uint8_t> scratch;

bool WantsWrite(uint8_t mode) { return (mode & kAccessMask) != platform::kAccessRead; }
constexpr uint8_t kShareMask = 0x70;

// Puts a file that is not queued at the head (most recently used).
void Enqueue(TLowFile& file) {
  if (queueHead == nullptr) {
    file.next = file.prev = &file;
  } else {
    file.prev = queueHead;
    file.next = queueHead->next;
    queueHead->next->prev = &file;
    queueHead->next = &file;
  }
  queueHead = &file;
}

void Dequeue(TLowFile& file) {
  if (file.next == &file) {
    queueHead = nullptr;
  } else {
    file.prev->next = file.next;
    file.next->prev = file.prev;
    if (queueHead == &file) queueHead = file.prev;
  }
  file.next = file.prev = nullptr;
}

// Gives the file's handle back to the system; the caller fixes budget and
// queue.
int CloseHandle(TLowFile& file) {
  int result = platform::CloseFile(file.handle);
  file.handle = platform::kNoFile;
  file.isOpen = false;
  --openHandles;
  return result;
}

// A file whose mode denies other opens something holds its share locks on
// its handle: closing the handle would let another process in.
bool HoldsShareLock(const TLowFile& file) {
  const int share = file.openMode & kShareMask;
  return share != platform::kShareCompat && share != platform::kShareDenyNone;
}

// The least recently used queued file that may give up its handle; nullptr
// when every queued file holds share locks.
TLowFile* RecyclableFile() {
  if (queueHead == nullptr) return nullptr;
  TLowFile* file = queueHead->next;
  for (;;) {
    if (!HoldsShareLock(*file)) return file;
    if (file == queueHead) return nullptr;
    file = file->next;
  }
}

// Closes the least recently used file that may give up its handle; it stays
// registered. False when there is none.
bool CloseLeastRecentlyUsed() {
  TLowFile* lru = RecyclableFile();
  if (lru == nullptr) return false;
  Dequeue(*lru);
  Error = int16_t(CloseHandle(*lru));
  return true;
}

uint64_t g_changeNumbers = 0;

// Rule 12: whether each file (by device and inode) that registered files
// hold may have bytes no sync covered yet, whichever of them wrote them.
// The entry goes with the last file that holds it: a file taken up again
// counts as written, as another program may have written it meanwhile.
}  // namespace

struct TSyncState {
  platform::FileIdentity id;
  bool unsynced = true;
  int holders = 0;
};

namespace {

// Never destroyed: files that static objects hold (a table kept open until
// the process ends) leave their entries after any static here is gone.
std::map<std::pair<uint64_t, uint64_t>, TSyncState>& SyncStates() {
  static auto* const states = new std::map<std::pair<uint64_t, uint64_t>, TSyncState>;
  return *states;
}

// The file's own flag stands for its file while it holds no entry.
bool& UnsyncedFlag(TLowFile& file) { return file.syncState ? file.syncState->unsynced : file.unsynced; }

// The file gives up its entry (a close, a failed access, a handle opened
// on another file under its name); its flag keeps what the entry said.
void LeaveSyncState(TLowFile& file) {
  TSyncState* state = file.syncState;
  if (!state) return;
  file.syncState = nullptr;
  file.unsynced = state->unsynced;
  if (--state->holders <= 0) SyncStates().erase({state->id.device, state->id.inode});
}

// After a (re)open: the file takes the entry of the file its handle is on,
// bringing what its own flag says (a create's bytes). An entry new here
// counts as written.
void JoinSyncState(TLowFile& file) {
  platform::FileIdentity id;
  const bool known = platform::GetFileIdentity(file.name, id);
  if (file.syncState && known && file.syncState->id == id) return;
  LeaveSyncState(file);
  if (!known) {
    file.unsynced = true;
    return;
  }
  TSyncState& state = SyncStates()[{id.device, id.inode}];
  if (state.holders++ == 0) state = TSyncState{id, true, 1};
  state.unsynced = state.unsynced || file.unsynced;
  file.syncState = &state;
}

// Rule 13: the file's bytes change (or may, as another file under its name).
void MarkChanged(TLowFile& file) {
  UnsyncedFlag(file) = true;
  file.changes = NewChangeNumber();
}

// Opens the file's handle from its name and mode. Only modes with write
// access clear a read-only attribute first; reading never changes the file's
// protection.
int16_t Reopen(TLowFile& file) {
  Error = 0;
  if (WantsWrite(file.openMode) && SetReadOnly(file, false) != 0) {
    file.isOpen = false;
    return Error;
  }
  file.changes = NewChangeNumber();
  Error = int16_t(platform::OpenFile(file.name, file.openMode, file.handle));
  file.isOpen = Error == 0;
  if (file.isOpen) {
    ++openHandles;
    JoinSyncState(file);
  }
  return Error;
}

// Runs an open or create; when the system refuses for too many open files
// while the budget still looked positive, the budget drops to 0, up to six
// queued files are closed and the step is tried once more.
template <typename Step>
int16_t WithRefusalRetry(Step step) {
  int16_t result = step();
  if (result == platform::kDosTooManyOpenFiles && HandleBudget > 0) {
    HandleBudget = 0;
    FreeHandles(kHandlesFreedOnRefusal);
    result = step();
    HandleBudget = 0;
  }
  return result;
}

// Makes sure the file holds a handle and is the most recently used one.
int16_t EnsureOpen(TLowFile& file) {
  if (file.isOpen) {
    Error = 0;
    Dequeue(file);
    Enqueue(file);
    return 0;
  }
  for (;;) {
    if (HandleBudget <= 0 && RecyclableFile() != nullptr) {
      // Trade the least recently used file's handle for this one.
      CloseLeastRecentlyUsed();
      if (Reopen(file) == 0) {
        Enqueue(file);
      } else {
        ++HandleBudget;  // the freed handle went unused
      }
      return Error;
    }
    --HandleBudget;
    if (Reopen(file) == 0) {
      Enqueue(file);
      return 0;
    }
    if (Error == platform::kDosTooManyOpenFiles && RecyclableFile() != nullptr) {
      HandleBudget = 0;  // close queued files from now on
      continue;
    }
    ++HandleBudget;
    return Error;
  }
}

// Closes and unregisters the file; held bytes stay held.
int16_t CloseKeepingPending(TLowFile& file, bool setReadOnly) {
  LeaveSyncState(file);
  if (file.isRegistered) {
    --RegisteredCount;
    file.isRegistered = false;
  }
  if (file.isOpen) {
    Dequeue(file);
    Error = int16_t(CloseHandle(file));
    ++HandleBudget;
  } else {
    Error = 0;
  }
  if (setReadOnly && Error == 0) {
    SetReadOnly(file, true);
    Error = 0;
  }
  return Error;
}

// A failed block access closes and unregisters the file.
int16_t FailBlock(TLowFile& file, int16_t code) {
  CloseKeepingPending(file, false);
  Error = code;
  return Error;
}

uint8_t* Scratch(size_t size) {
  if (scratch.size() < size) scratch.resize(size);
  return scratch.data();
}

// Shared start of open and create: a file that is still open or registered
// is closed first, so it never sits in the queue twice.
void PrepareOpen(TLowFile& file, std::string_view name, uint8_t mode) {
  if (file.isOpen || file.isRegistered) CloseLowFile(file, false);
  FreeHandles(1);
  AssignFileName(file, name);
  file.openMode = mode;
  // An open alone writes nothing: the file's entry, or its being new here,
  // tells whether it waits for a sync (a create marks it, rule 12).
  file.unsynced = false;
  file.changes = NewChangeNumber();
}

// A name longer than a TLowFile keeps is refused as the system refuses a
// path that is too long; cut, it would name another file.
int16_t RefuseName(TLowFile& file) {
  if (file.isOpen || file.isRegistered) CloseLowFile(file, false);
  Error = int16_t(platform::kDosPathNotFound);
  return Error;
}

int16_t FinishOpen(TLowFile& file) {
  Error = WithRefusalRetry([&] { return Reopen(file); });
  if (Error != 0) return Error;
  --HandleBudget;
  Enqueue(file);
  ++RegisteredCount;
  file.isRegistered = true;
  return 0;
}

// Ends the bindings of rule 10 the file takes part in. With lost set, its
// held bytes are let go unwritten: the file bound to wait for them refuses
// its own from now on.
void ReleaseBindings(TLowFile& file, bool lost) {
  if (TLowFile* then = file.writtenAfter) {
    if (lost) then->heldRefused = true;
    then->writtenFirst = nullptr;
    file.writtenAfter = nullptr;
  }
  if (TLowFile* first = file.writtenFirst) {
    first->writtenAfter = nullptr;
    file.writtenFirst = nullptr;
  }
}

}  // namespace

TLowFile::~TLowFile() {
  if (isOpen || isRegistered) {
    int16_t saved = Error;
    CloseLowFile(*this, false);
    Error = saved;
  } else {
    ReleaseBindings(*this, HoldsBytes(*this));
  }
}

uint64_t NewChangeNumber() { return ++g_changeNumbers; }

int16_t OpenLowFile(TLowFile& file, std::string_view name, uint8_t mode) {
  if (name.size() > kMaxFileName) return RefuseName(file);
  PrepareOpen(file, name, mode);
  return FinishOpen(file);
}

int16_t CreateLowFile(TLowFile& file, std::string_view name, uint8_t mode) {
  if (name.size() > kMaxFileName) return RefuseName(file);
  PrepareOpen(file, name, mode);
  Error = WithRefusalRetry([&] {
    platform::FileHandle created = platform::kNoFile;
    int16_t result = int16_t(platform::CreateFile(file.name, kModeReadWriteShared, created));
    if (result == 0) result = int16_t(platform::CloseFile(created));
    return result;
  });
  if (Error != 0) return Error;
  file.unsynced = true;
  return FinishOpen(file);
}

int16_t CloseLowFile(TLowFile& file, bool setReadOnly) {
  // Held bytes that cannot be written are let go with the file: whatever
  // would have counted them was to be written after them and is not.
  const int16_t pendingError = WritePending(file);
  std::vector<uint8_t>().swap(file.pending);
  std::vector<uint8_t>().swap(file.heldLast);
  ReleaseBindings(file, pendingError != 0);
  file.heldRefused = false;
  if (pendingError != 0) {
    CloseKeepingPending(file, false);
    Error = pendingError;
    return Error;
  }
  return CloseKeepingPending(file, setReadOnly);
}

int16_t ReadBlock(TLowFile& file, uint64_t position, uint16_t count, uint32_t key, void* buffer) {
  uint16_t got = 0;
  if (ReadUpTo(file, position, count, buffer, got) != 0) return Error;
  if (got != count) return FailBlock(file, kErrReadFailed);
  Crypt::UnscrambleBlock(static_cast<uint8_t*>(buffer), count, key);
  return 0;
}

int16_t ReadUpTo(TLowFile& file, uint64_t position, uint16_t count, void* buffer, uint16_t& got) {
  got = 0;
  if (HeldByOwner(file, position, count) != 0 || WriteHeld(file) != 0) return Error;
  if (EnsureOpen(file) != 0) return FailBlock(file, kErrReadFailed);
  size_t n = 0;
  ++readsMade;
  if (platform::ReadAt(file.handle, position, buffer, count, n) != 0) {
    return FailBlock(file, kErrReadFailed);
  }
  got = uint16_t(n);
  return 0;
}

int16_t WriteBlock(TLowFile& file, uint64_t position, uint16_t count, uint32_t key,
                   const void* buffer) {
  if (HeldByOwner(file, position, count) != 0 || WriteHeld(file) != 0) return Error;
  if (EnsureOpen(file) != 0) return FailBlock(file, kErrWriteFailed);
  const void* data = buffer;
  if (key != 0 && count != 0) {
    uint8_t* copy = Scratch(count);
    std::memcpy(copy, buffer, count);
    Crypt::Scramble(copy, count, key);
    data = copy;
  }
  MarkChanged(file);
  if (platform::WriteAt(file.handle, position, data, count) != 0) {
    return FailBlock(file, kErrWriteFailed);
  }
  return 0;
}

int16_t WriteBlockIfChanged(TLowFile& file, uint64_t position, uint16_t count, const void* buffer) {
  if (count > kMaxCompareBlock) {
    Error = kErrWriteFailed;
    return Error;
  }
  if (WritePending(file) != 0) return Error;
  if (EnsureOpen(file) != 0) return FailBlock(file, kErrWriteFailed);
  // A read that comes back short finds the file shorter than the block.
  uint8_t* onDisk = Scratch(count);
  size_t got = 0;
  if (platform::ReadAt(file.handle, position, onDisk, count, got) == 0 && got == count &&
      std::memcmp(onDisk, buffer, count) == 0) {
    return 0;
  }
  return WriteBlock(file, position, count, 0, buffer);
}

uint8_t* HoldBehind(TLowFile& file, uint64_t position, uint16_t count) {
  Error = 0;
  file.changes = NewChangeNumber();
  std::vector<uint8_t>& held = file.pending;
  const uint64_t end = file.pendingAt + held.size();
  // The block held last goes after the held bytes: one it would land on is
  // written first, so the later write stays the later one.
  if (!file.heldLast.empty() && position < file.heldLastAt + file.heldLast.size() &&
      file.heldLastAt < position + count && WritePending(file) != 0)
    return nullptr;
  if (!held.empty() && position >= file.pendingAt && position + count <= end)
    return held.data() + (position - file.pendingAt);
  if (!held.empty() && position == end && held.size() + count <= kWriteBehindBytes) {
    held.resize(held.size() + count);
    return held.data() + (position - file.pendingAt);
  }
  // Held bytes go out before new ones are held. Holding is no write: with
  // nothing held, a file bound to wait (rule 10) need not send what it
  // waits for yet.
  if ((HoldsBytes(file) || file.heldRefused) && WritePending(file) != 0) return nullptr;
  // The buffer grows from a first size as far as the blocks ask for.
  if (held.capacity() < kFirstHeldBytes) held.reserve(kFirstHeldBytes);
  file.pendingAt = position;
  held.resize(count);
  return held.data();
}

int16_t WriteBehind(TLowFile& file, uint64_t position, uint16_t count, uint32_t key, const void* buffer) {
  uint8_t* into = HoldBehind(file, position, count);
  if (into == nullptr) return Error;
  if (count == 0) return 0;
  std::memcpy(into, buffer, count);
  if (key != 0) Crypt::Scramble(into, count, key);
  return 0;
}

int16_t HoldLast(TLowFile& file, uint64_t position, uint16_t count, uint32_t key, const void* buffer) {
  Error = 0;
  if (count > kMaxCompareBlock) {
    Error = kErrWriteFailed;
    return Error;
  }
  if (!file.heldLast.empty() && (position != file.heldLastAt || count != file.heldLast.size()) &&
      WritePending(file) != 0)
    return Error;
  file.heldLastAt = position;
  file.changes = NewChangeNumber();
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  file.heldLast.assign(bytes, bytes + count);
  if (key != 0 && count != 0) Crypt::Scramble(file.heldLast.data(), count, key);
  return 0;
}

namespace {

// Rule 11 for bytes position .. position + count of the file.
int16_t HeldByOwner(TLowFile& file, uint64_t position, uint64_t count) {
  Error = 0;
  return file.beforeAccess ? file.beforeAccess(file, position, count) : 0;
}

}  // namespace

int16_t WritePending(TLowFile& file) {
  if (HeldByOwner(file, 0, UINT64_MAX) != 0) return Error;
  return WriteHeld(file);
}

namespace {

int16_t WriteHeld(TLowFile& file) {
  Error = 0;
  // What the file waits for goes first (rule 10); once written, the
  // binding is gone.
  if (file.writtenFirst && WritePending(*file.writtenFirst) != 0) return Error;
  if (file.heldRefused) {
    Error = kErrWriteFailed;
    return Error;
  }
  // Bytes that could not be written stay held, so that nothing written to
  // the file later (a count naming them) overtakes them; the next access
  // tries them again.
  // Each buffer is kept (emptied) for the next blocks.
  for (auto [at, held] : {std::pair{file.pendingAt, &file.pending}, std::pair{file.heldLastAt, &file.heldLast}}) {
    if (held->empty()) continue;
    MarkChanged(file);
    if (EnsureOpen(file) != 0 || platform::WriteAt(file.handle, at, held->data(), held->size()) != 0)
      return FailBlock(file, kErrWriteFailed);
    held->clear();
  }
  ReleaseBindings(file, false);
  return 0;
}

}  // namespace

bool HoldsBytes(const TLowFile& file) { return !file.pending.empty() || !file.heldLast.empty(); }

int16_t WriteBefore(TLowFile& first, TLowFile& then) {
  Error = 0;
  if (&first == &then || !HoldsBytes(first) || then.writtenFirst == &first) return 0;
  bool cycle = false;
  for (const TLowFile* f = first.writtenFirst; f && !cycle; f = f->writtenFirst) cycle = f == &then;
  if (then.writtenFirst || first.writtenAfter || cycle) return WritePending(first);
  then.writtenFirst = &first;
  first.writtenAfter = &then;
  return 0;
}

bool SyncWrites() { return syncWrites; }
uint64_t SyncsMade() { return syncsMade; }
uint64_t ReadsMade() { return readsMade; }
void SetSyncWrites(bool on) { syncWrites = on; }

int16_t SyncFile(TLowFile& file) {
  if (WritePending(file) != 0) return Error;
  if (!syncWrites || !UnsyncedFlag(file)) return 0;
  if (EnsureOpen(file) != 0) return FailBlock(file, kErrWriteFailed);
  // Opened again, the file may have joined one that another file synced.
  if (!UnsyncedFlag(file)) return 0;
  if (platform::FlushFileData(file.handle) != 0) return FailBlock(file, kErrWriteFailed);
  ++syncsMade;
  UnsyncedFlag(file) = false;
  return 0;
}

int16_t SyncDirectory(std::string_view directory) {
  Error = 0;
  if (!syncWrites) return Error;
  if (platform::FlushDirectory(directory) != 0)
    Error = kErrWriteFailed;
  else
    ++syncsMade;
  return Error;
}

bool OthersRead(TLowFile& file) {
  if (EnsureOpen(file) != 0) return true;
  return platform::OthersOpenToRead(file.handle);
}

uint64_t LowFileSize(TLowFile& file) {
  if (WritePending(file) != 0 || EnsureOpen(file) != 0) return 0;
  uint64_t size = 0;
  Error = int16_t(platform::FileSize(file.handle, size));
  return Error == 0 ? size : 0;
}

int16_t TruncateAt(TLowFile& file, uint64_t position) {
  uint64_t size = LowFileSize(file);
  if (Error != 0) return Error;
  if (size > position) {
    MarkChanged(file);
    Error = int16_t(platform::TruncateFile(file.handle, position));
  }
  return Error;
}

void FreeHandles(int16_t n) {
  while (HandleBudget < n && CloseLeastRecentlyUsed()) ++HandleBudget;
}

int16_t SetReadOnly(TLowFile& file, bool readOnly) {
  uint32_t attributes = 0;
  GetFileAttr(file, attributes);
  if (AttrResult != 0) return Error;
  if (((attributes & platform::kAttrReadOnly) != 0) == readOnly) return Error;
  SetFileAttr(file, (attributes & platform::kAttrArchive) | (readOnly ? platform::kAttrReadOnly : 0));
  if (AttrResult != 0 && Error == 0) Error = kErrAttributes;
  return Error;
}

void GetFileAttr(const TLowFile& file, uint32_t& attributes) {
  AttrResult = platform::GetAttributes(file.name, attributes) == 0 ? 0 : -1;
}

void SetFileAttr(const TLowFile& file, uint32_t attributes) {
  AttrResult = platform::SetAttributes(file.name, attributes) == 0 ? 0 : -1;
}

void AssignFileName(TLowFile& file, std::string_view name) {
  file.name.assign(name.substr(0, kMaxFileName));
}

int CopyDiskFile(std::string_view source, std::string_view target) {
  return platform::CopyFile(source, target, true);
}

int OpenHandleCount() { return openHandles; }

void UnitInit() {
  UnitDone();
  Error = 0;
  AttrResult = 0;
  HandleBudget = kInitialHandleBudget;
  RegisteredCount = 0;
  syncWrites = true;
}

void UnitDone() {
  while (queueHead != nullptr) {
    TLowFile& file = *queueHead;
    Dequeue(file);
    CloseHandle(file);
    LeaveSyncState(file);
    file.isRegistered = false;
  }
  openHandles = 0;
  std::vector<uint8_t>().swap(scratch);
}

}  // namespace LOWFILES
