// The journal of a full-text index; its rules and format are in
// fulltext_journal.h.
//
// An epoch lives in memory as a TEpoch, found by the index file's name:
// the journal's open file, where the next record goes, which settled bytes
// it saved, and copies of the pages the tree read during the epoch, from
// which those bytes are saved without reading the file again. BeforeWrite
// and AfterRead compare the name of the tree's file with the epochs' (no
// epoch: one test of an empty list), so a tree opened again for the same
// file is served by the same epoch, and a tree of another file never is. A
// repair at an open runs as an epoch too, so the pages it writes are saved
// like an add's. The records of one call go out in one write of the
// journal (a batch; a write that fails cuts the journal back to where it
// began, so no half batch stays behind later records).
#include "engine/storage/fulltext/fulltext_journal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <memory>

#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/base/lowfiles.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet01_open.h"
#include "platform/files.h"

namespace FullText::Journal {
namespace {

constexpr char kMagic[4] = {'Z', 'F', 'T', 'J'};
// Magic, version, key length, device, inode, file length.
constexpr size_t kStartFixed = 4 + 2 + 4 + 8 + 8 + 8;
constexpr size_t kStartPayload = kStartFixed + kSettledHeaderBytes;
// The journal is read in blocks of this many bytes, and settled bytes saved.
constexpr size_t kReadBlock = kSavedBlock;

// The checksum of a record: a multiply-xor hash over 8-byte words, cut to
// 32 bits. It costs little beside the write of the bytes, and a record torn
// or overwritten anywhere fails it. Version 1 runs one chain over the words
// (the tail bytes one by one); version 2 runs four chains over 32-byte
// blocks, which the processor works on side by side, folds them into one
// and goes on with the rest as version 1 does. A journal's records all
// carry the checksum of its start's version.
uint32_t Checksum(uint16_t version, const uint8_t* data, size_t size) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  const auto mix = [](uint64_t h, uint64_t word) {
    h = (h ^ word) * kMultiplier;
    return h ^ (h >> 29);
  };
  uint64_t h = 0x243F6A8885A308D3ull ^ size;
  size_t i = 0;
  if (version >= 2 && size >= 32) {
    uint64_t lanes[4] = {h, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
    for (; i + 32 <= size; i += 32)
      for (size_t k = 0; k < 4; ++k) lanes[k] = mix(lanes[k], bytes::GetU64(data + i + 8 * k));
    h = lanes[0];
    for (size_t k = 1; k < 4; ++k) h = mix(h, lanes[k]);
  }
  for (; i + 8 <= size; i += 8) h = mix(h, bytes::GetU64(data + i));
  for (; i < size; ++i) h = mix(h, data[i]);
  h ^= h >> 32;
  return uint32_t(h);
}

struct TEpoch {
  // The journal's version: its records' checksum (a repair goes on in the
  // version of the journal it found).
  uint16_t version = kVersion;
  std::string indexPath;
  std::string journalPath;
  LOWFILES::TLowFile file;
  uint64_t end = 0;
  uint64_t settledLength = 0;  // the index file's length when settled
  // The settled bytes saved so far: start -> end, disjoint, not touching.
  std::map<uint64_t, uint64_t> saved;
  bool unsynced = false;  // saved bytes the journal's last sync missed
  size_t keys = 0;
  // Records made but not yet written (Flush), and the spans their saved
  // bytes cover, which count as saved once they are written.
  std::vector<uint8_t> batch;
  std::vector<std::pair<uint64_t, uint64_t>> batchSpans;
  // Pages of the index read during the epoch, as read, by position. Every
  // byte of such a copy that no record saved yet is settled (rule 1: the
  // file held it as settled when it was read, and nothing wrote it since
  // without saving it first), so it is saved from here instead of being
  // read back. A page's copy goes when a write of
  // its first bytes is told of (every write-back of a page writes them,
  // btrees.h rule 10), and all go when they pass kCopyBudget bytes; a byte
  // without a copy is read from the file.
  std::unordered_map<uint64_t, std::vector<uint8_t>> copies;
  size_t copyBytes = 0;
  std::vector<std::vector<uint8_t>> spareCopies;
  // The relation table's file, synced before the journal goes (rule 3).
  std::string tablePath;
};

std::string TableFileOf(const ZetTable::TZetTable& t) { return t.tableFile ? t.tableFile->name : std::string(); }

// Most bytes the copies of read pages of one epoch hold.
constexpr size_t kCopyBudget = size_t(16) << 20;

std::vector<std::unique_ptr<TEpoch>> g_epochs;

// Whether a journal lies on disk beside an index file, as this process
// knows it: set by each open of the index (Restore looks), and by this
// process's own journals since (a journal made, let go with its file left,
// or deleted). A process that may write the table holds it with others only
// reading (rule 4), so no other process makes or deletes its journal while
// it holds it: its knowledge stands in for a look at the directory, which
// every flush of the table would otherwise make. A name it has not heard
// of is looked up once.
std::unordered_map<std::string, bool> g_onDisk;

void KnowOnDisk(std::string_view journal, bool present) { g_onDisk.insert_or_assign(std::string(journal), present); }

TEpoch* EpochOf(std::string_view indexPath) {
  for (auto& e : g_epochs)
    if (e->indexPath == indexPath) return e.get();
  return nullptr;
}

// Lets go of an epoch's memory and file; the journal stays on disk.
void Forget(TEpoch* epoch) {
  if (epoch->file.isRegistered) LOWFILES::CloseLowFile(epoch->file, false);
  KnowOnDisk(epoch->journalPath, true);
  g_epochs.erase(std::find_if(g_epochs.begin(), g_epochs.end(), [&](const auto& e) { return e.get() == epoch; }));
}

std::string_view DirectoryOf(std::string_view path) { return path.substr(0, path.find_last_of("\\/") + 1); }

int Failed(std::string_view path) {
  Common::SetFileError(Common::kErrWrite, path);
  return Common::kErrWrite;
}

// Frames a record of kind with a payload of size bytes at record (room for
// kRecordOverhead + size bytes); answers where the payload goes. EndRecord
// seals it with the checksum of the version once the payload is in.
uint8_t* FrameRecord(uint8_t* record, uint8_t kind, size_t size) {
  record[0] = kind;
  bytes::PutU32(record + 1, uint32_t(size));
  return record + 5;
}

// Begins a record of kind with a payload of size bytes in the batch;
// answers where the payload goes.
uint8_t* BeginRecord(TEpoch& epoch, uint8_t kind, size_t size) {
  const size_t at = epoch.batch.size();
  epoch.batch.resize(at + kRecordOverhead + size);
  return FrameRecord(epoch.batch.data() + at, kind, size);
}

void EndRecord(uint16_t version, uint8_t* payload) {
  uint8_t* record = payload - 5;
  const size_t size = bytes::GetU32(record + 1);
  bytes::PutU32(payload + size, Checksum(version, record, 5 + size));
}

void AddSaved(TEpoch& epoch, uint64_t from, uint64_t to) {
  auto next = epoch.saved.lower_bound(from);
  uint64_t end = to;
  if (next != epoch.saved.end() && next->first == to) {
    end = next->second;
    next = epoch.saved.erase(next);
  }
  if (next != epoch.saved.begin() && std::prev(next)->second == from) {
    std::prev(next)->second = end;
  } else {
    epoch.saved.emplace(from, end);
  }
}

// The payload of a 'K' record at p.
void PutKeys(uint8_t* p, uint32_t first, std::span<const TKey> keys) {
  bytes::PutU32(p, first);
  for (size_t i = 0; i < keys.size(); ++i) std::copy(keys[i].begin(), keys[i].end(), p + 4 + i * kRelationKeyLength);
}

// Writes the batch behind the journal's records. A write that fails leaves
// the journal as it was before the batch (cut back to its end), and the
// batch's bytes count as not saved.
bool Flush(TEpoch& epoch) {
  bool ok = true;
  size_t done = 0;
  while (ok && done < epoch.batch.size()) {
    const size_t n = std::min<size_t>(epoch.batch.size() - done, UINT16_MAX);
    ok = LOWFILES::WriteBlock(epoch.file, epoch.end + done, uint16_t(n), 0, epoch.batch.data() + done) == 0;
    done += n;
  }
  if (ok) {
    epoch.end += epoch.batch.size();
    for (const auto& [from, to] : epoch.batchSpans) AddSaved(epoch, from, to);
  } else if (done > 0) {
    LOWFILES::TruncateAt(epoch.file, epoch.end);
  }
  epoch.batch.clear();
  epoch.batchSpans.clear();
  return ok;
}

// The settled bytes at from .. to - 1 (none saved yet) go into the batch in
// one or more records of at most kReadBlock bytes, taken from the copies of
// their pages where these hold them, else read from the file.
bool SaveRange(TEpoch& epoch, LOWFILES::TLowFile& index, uint64_t pageSize, uint64_t from, uint64_t to) {
  for (uint64_t at = from; at < to;) {
    const size_t size = size_t(std::min<uint64_t>(kReadBlock, to - at));
    uint8_t* payload = BeginRecord(epoch, kPageRecord, 8 + size);
    bytes::PutU64(payload, at);
    uint8_t* out = payload + 8;
    for (const uint64_t recordEnd = at + size; at < recordEnd;) {
      const uint64_t page = at - at % pageSize;
      const uint64_t pieceEnd = std::min(recordEnd, page + pageSize);
      const auto copy = epoch.copies.find(page);
      const uint64_t held = copy == epoch.copies.end() ? page : page + copy->second.size();
      if (at < held) {
        const uint64_t n = std::min(pieceEnd, held) - at;
        std::memcpy(out, copy->second.data() + (at - page), size_t(n));
        out += n, at += n;
      } else {
        const uint64_t n = pieceEnd - at;
        if (LOWFILES::ReadBlock(index, at, uint16_t(n), 0, out) != 0) return false;
        out += n, at += n;
      }
    }
    EndRecord(epoch.version, payload);
  }
  epoch.batchSpans.emplace_back(from, to);
  return true;
}

// The settled bytes of from .. to - 1 within the settled file behind the
// headers that no record holds yet go into the batch.
bool SaveSpan(TEpoch& epoch, LOWFILES::TLowFile& index, uint64_t pageSize, uint64_t from, uint64_t to) {
  from = std::max<uint64_t>(from, kSettledHeaderBytes);
  to = std::min<uint64_t>(to, epoch.settledLength);
  while (from < to) {
    // The first saved span that ends after from.
    auto it = epoch.saved.upper_bound(from);
    if (it != epoch.saved.begin() && std::prev(it)->second > from) {
      from = std::prev(it)->second;
      continue;
    }
    const uint64_t gapEnd = it == epoch.saved.end() ? to : std::min(to, it->first);
    if (!SaveRange(epoch, index, pageSize, from, gapEnd)) return false;
    from = gapEnd;
  }
  return true;
}

// Rule 1: the settled bytes about to be written first: those of the
// written span within the settled file behind the headers that no record
// holds yet, all in one write of the journal. A write inside a page is one
// of its write-back, which writes its first kPageEntries bytes too (btrees.h
// rule 10): they are saved with it, in the same write.
bool SaveBytes(BTREES::PTree tree, uint64_t position, size_t count, bool more) {
  if (g_epochs.empty()) return true;
  TEpoch* epoch = EpochOf(tree->file.name);
  if (!epoch) return true;
  const uint64_t pageSize = tree->header.pageSize;
  const uint64_t page = position - position % pageSize;
  const uint64_t to = position + count;
  bool ok = SaveSpan(*epoch, tree->file, pageSize, position, to);
  if (ok && page != 0 && position >= page + BTREES::kPageEntries && to <= page + pageSize)
    ok = SaveSpan(*epoch, tree->file, pageSize, page, page + BTREES::kPageEntries);
  if (!epoch->batch.empty()) {
    if (!ok) {
      epoch->batch.clear();
      epoch->batchSpans.clear();
      return false;
    }
    if (!Flush(*epoch)) return false;
    epoch->unsynced = true;
  }
  if (!ok) return false;
  // The pages whose first bytes this write writes are done with their copies.
  if (!epoch->copies.empty()) {
    for (uint64_t p = position == page ? page : page + pageSize; p < to; p += pageSize) {
      const auto copy = epoch->copies.find(p);
      if (copy == epoch->copies.end()) continue;
      epoch->copyBytes -= copy->second.size();
      epoch->spareCopies.push_back(std::move(copy->second));
      epoch->copies.erase(copy);
    }
  }
  // Synced once before the first of the writes told of.
  if (more || !epoch->unsynced) return true;
  epoch->unsynced = false;
  return LOWFILES::SyncFile(epoch->file) == 0;
}

// A page read during an epoch: its bytes as read are kept (see TEpoch).
void KeepRead(BTREES::PTree tree, uint64_t position, const uint8_t* bytes, size_t count) {
  if (g_epochs.empty()) return;
  TEpoch* epoch = EpochOf(tree->file.name);
  if (!epoch || position >= epoch->settledLength) return;
  if (epoch->copyBytes + count > kCopyBudget) {
    for (auto& [page, copy] : epoch->copies) epoch->spareCopies.push_back(std::move(copy));
    epoch->copies.clear();
    epoch->copyBytes = 0;
  }
  std::vector<uint8_t>& copy = epoch->copies[position];
  epoch->copyBytes -= copy.size();
  if (copy.empty() && !epoch->spareCopies.empty()) {
    // A buffer of a copy gone, for its room.
    copy = std::move(epoch->spareCopies.back());
    epoch->spareCopies.pop_back();
  }
  copy.assign(bytes, bytes + count);
  epoch->copyBytes += count;
}

// Rule 3: the journal goes once the index is settled.
int Settled(std::string_view path, BTREES::PTree tree) {
  if (g_epochs.empty()) return 0;
  TEpoch* epoch = EpochOf(path);
  if (!epoch) return 0;
  const std::string journal = epoch->journalPath;
  if (LOWFILES::SyncWrites()) {
    const auto syncByName = [](std::string_view name) {
      LOWFILES::TLowFile file;
      int16_t synced = LOWFILES::OpenLowFile(file, name, LOWFILES::kModeReadShared);
      if (synced == 0) synced = LOWFILES::SyncFile(file);
      if (file.isRegistered) LOWFILES::CloseLowFile(file, false);
      return synced;
    };
    const int16_t synced = tree ? LOWFILES::SyncFile(tree->file) : syncByName(path);
    // The header counts the table's records as written; a count not yet
    // durable would meet a header ahead of it, and no journal, after a
    // machine stop.
    const int16_t counted = synced == 0 && !epoch->tablePath.empty() ? syncByName(epoch->tablePath) : 0;
    if (synced != 0 || counted != 0) {
      const std::string failed = synced != 0 ? std::string(path) : epoch->tablePath;
      Forget(epoch);
      return Failed(failed);
    }
  }
  Forget(epoch);
  if (platform::DeleteFile(journal) != 0) return Failed(journal);
  KnowOnDisk(journal, false);
  LOWFILES::SyncDirectory(DirectoryOf(journal));
  return 0;
}

// Puts a 'K' record of the keys into the batch.
void AddKeysRecord(TEpoch& epoch, uint32_t first, std::span<const TKey> keys) {
  uint8_t* payload = BeginRecord(epoch, kKeysRecord, 4 + keys.size() * kRelationKeyLength);
  PutKeys(payload, first, keys);
  EndRecord(epoch.version, payload);
}

// Begins an epoch for the index file at path whose settled state the file
// holds now, its journal made with the start record and the first add's
// keys (first, keys); with contents (a repair) the journal holds them
// already and goes on behind them.
TEpoch* BeginEpoch(std::string_view path, BTREES::PTree tree, const TContents* contents, uint32_t first = 0,
                   std::span<const TKey> keys = {}) {
  auto epoch = std::make_unique<TEpoch>();
  epoch->indexPath = std::string(path);
  epoch->journalPath = JournalPath(path);
  if (contents) {
    epoch->version = contents->version;
    epoch->settledLength = contents->start.fileLength;
    for (const TSavedBytes& b : contents->saved) epoch->saved.emplace(b.position, b.position + b.bytes.size());
    if (LOWFILES::OpenLowFile(epoch->file, epoch->journalPath, LOWFILES::kModeReadWriteShared) != 0 ||
        LOWFILES::TruncateAt(epoch->file, contents->soundEnd) != 0)
      return nullptr;
    epoch->end = contents->soundEnd;
  } else {
    TStart start;
    platform::FileIdentity id;
    if (!platform::GetFileIdentity(path, id)) return nullptr;
    start.device = id.device;
    start.inode = id.inode;
    start.fileLength = LOWFILES::LowFileSize(tree->file);
    if (LOWFILES::Error != 0 ||
        LOWFILES::ReadBlock(tree->file, 0, uint16_t(kSettledHeaderBytes), 0, start.header.data()) != 0)
      return nullptr;
    epoch->settledLength = start.fileLength;
    // With syncs on, the journal's name and both records are durable
    // before anything they cover (one sync of the file for both).
    bool made = LOWFILES::CreateLowFile(epoch->file, epoch->journalPath, LOWFILES::kModeReadWriteShared) == 0;
    if (made) {
      const std::vector<uint8_t> payload = EncodeStart(start);
      uint8_t* p = BeginRecord(*epoch, kStartRecord, payload.size());
      std::copy(payload.begin(), payload.end(), p);
      EndRecord(epoch->version, p);
      AddKeysRecord(*epoch, first, keys);
    }
    if (!made || !Flush(*epoch) || LOWFILES::SyncFile(epoch->file) != 0 ||
        LOWFILES::SyncDirectory(DirectoryOf(epoch->journalPath)) != 0) {
      if (epoch->file.isRegistered) LOWFILES::CloseLowFile(epoch->file, false);
      // A journal the delete leaves is taken for one (a look at the next
      // open decides).
      KnowOnDisk(epoch->journalPath, platform::DeleteFile(epoch->journalPath) != 0);
      return nullptr;
    }
  }
  g_epochs.push_back(std::move(epoch));
  return g_epochs.back().get();
}

bool ReadWhole(std::string_view path, std::vector<uint8_t>& bytes) {
  LOWFILES::TLowFile file;
  if (LOWFILES::OpenLowFile(file, path, LOWFILES::kModeReadShared) != 0) return false;
  const uint64_t size = LOWFILES::LowFileSize(file);
  bool ok = LOWFILES::Error == 0;
  bytes.assign(ok ? size : 0, 0);
  for (uint64_t at = 0; ok && at < size; at += kReadBlock)
    ok = LOWFILES::ReadBlock(file, at, uint16_t(std::min<uint64_t>(kReadBlock, size - at)), 0, bytes.data() + at) == 0;
  if (file.isRegistered) LOWFILES::CloseLowFile(file, false);
  return ok;
}

// The repair of rule 4 waiting for its tree: the journal read before the
// file was put back.
struct TRepair {
  std::string indexPath;
  TContents contents;
};
std::unique_ptr<TRepair> g_repair;

// Rule 4, before the tree is opened: the file as last settled.
int Restore(const ZetTable::TZetTable& t, std::string_view path) {
  const std::string journal = JournalPath(path);
  if (TEpoch* stale = EpochOf(path)) Forget(stale);
  g_repair.reset();
  const bool present = Common::FileExists(journal);
  KnowOnDisk(journal, present);
  if (!present) return Zet00::kJournalNone;
  if (!t.Writable()) return Zet00::kJournalKept;
  auto repair = std::make_unique<TRepair>();
  repair->indexPath = std::string(path);
  std::vector<uint8_t> bytes;
  if (!ReadWhole(journal, bytes)) return Zet00::kJournalFailed;
  repair->contents = Parse(bytes);
  const TContents& c = repair->contents;
  platform::FileIdentity id;
  if (!c.started || !platform::GetFileIdentity(path, id) || id.device != c.start.device ||
      id.inode != c.start.inode) {
    // Nothing was written in place under this journal.
    if (platform::DeleteFile(journal) != 0) return Zet00::kJournalFailed;
    KnowOnDisk(journal, false);
    return Zet00::kJournalNone;
  }
  LOWFILES::TLowFile file;
  bool ok = LOWFILES::OpenLowFile(file, path, LOWFILES::kModeReadWriteShared) == 0;
  // The first record of a byte wins: the records are written back last first.
  for (auto b = c.saved.rbegin(); ok && b != c.saved.rend(); ++b)
    ok = LOWFILES::WriteBlock(file, b->position, uint16_t(b->bytes.size()), 0, b->bytes.data()) == 0;
  ok = ok && LOWFILES::WriteBlock(file, 0, uint16_t(c.start.header.size()), 0, c.start.header.data()) == 0 &&
       LOWFILES::TruncateAt(file, c.start.fileLength) == 0 && LOWFILES::SyncFile(file) == 0;
  if (file.isRegistered) LOWFILES::CloseLowFile(file, false);
  if (!ok) return Zet00::kJournalFailed;
  g_repair = std::move(repair);
  return Zet00::kJournalRestored;
}

// Rule 4 with the tree open: the keys put in, the index settled.
int Replay(const ZetTable::TZetTable& t, std::string_view path, BTREES::PTree tree, uint8_t* header) {
  std::unique_ptr<TRepair> repair = std::move(g_repair);
  if (!repair || repair->indexPath != path) return Zet00::kJournalFailed;
  const uint32_t recordCount = uint32_t(std::max(t.recordCount, 0));
  std::vector<TKey> keys = KeysToReplay(repair->contents, recordCount);
  std::vector<TKey> out = KeysToTakeOut(repair->contents, recordCount);
  TEpoch* epoch = BeginEpoch(path, tree, &repair->contents);
  if (!epoch) return Zet00::kJournalFailed;
  epoch->tablePath = TableFileOf(t);
  const auto inOrder = [&](const TKey& a, const TKey& b) { return tree->compare(a.data(), b.data(), tree->compareData); };
  std::sort(keys.begin(), keys.end(), inOrder);
  std::sort(out.begin(), out.end(), inOrder);
  // The keys taken out first: one that comes out and goes in again is in.
  int32_t added = 0;
  bool ok = true;
  for (const TKey& key : out) {
    const int result = BTREES::Delete(tree, key.data());
    if (result == BTREES::kResultFailed) {
      ok = false;
      break;
    }
    added -= result == BTREES::kResultOk;
  }
  BTREES::SetKeysInOrder(tree, true);
  for (size_t i = 0; ok && i < keys.size(); ++i) {
    const int result = BTREES::Insert(tree, keys[i].data());
    if (result == BTREES::kResultFailed) {
      ok = false;
      break;
    }
    added += result == BTREES::kResultOk;
  }
  BTREES::SetKeysInOrder(tree, false);
  uint8_t* count = header + ZetTable::kIdxRecordCount;
  ok = ok && BTREES::WritePages(tree) == 0 && LOWFILES::SyncFile(tree->file) == 0;
  if (ok) bytes::PutI32(count, bytes::GetI32(count) + added);
  ok = ok && BTREES::WriteHeaders(tree, header, ZetTable::kIndexHeaderSize, 0) == 0;
  if (!ok) {
    Forget(epoch);
    return Zet00::kJournalFailed;
  }
  return Settled(path, tree) == 0 ? Zet00::kJournalNone : Zet00::kJournalFailed;
}

// Asked at each flush of a table with an index 2: answered from memory
// where the table is this process's to write (g_onDisk), so a flush looks
// at no directory; only a table opened to read, beside a writer that may
// make or delete the journal at any time, looks on disk.
bool Journaled(int handle, int slot, std::string_view path) {
  const ZetTable::TZetTable* t = ZetTable::Table(handle);
  if (slot != kRelationIndex || !t) return false;
  if (EpochOf(path)) return true;
  const std::string journal = JournalPath(path);
  if (t->Writable()) {
    const auto known = g_onDisk.find(journal);
    if (known != g_onDisk.end()) return known->second;
  }
  const bool present = Common::FileExists(journal);
  if (t->Writable()) KnowOnDisk(journal, present);
  return present;
}

int OnIndexOpen(int handle, int slot, std::string_view path, BTREES::PTree tree, uint8_t* header) {
  const ZetTable::TZetTable* t = ZetTable::Table(handle);
  if (slot != kRelationIndex || !t) return Zet00::kJournalNone;
  return tree ? Replay(*t, path, tree, header) : Restore(*t, path);
}

}  // namespace

std::vector<uint8_t> EncodeRecord(uint8_t kind, std::span<const uint8_t> payload, uint16_t version) {
  std::vector<uint8_t> record(kRecordOverhead + payload.size());
  uint8_t* p = FrameRecord(record.data(), kind, payload.size());
  std::copy(payload.begin(), payload.end(), p);
  EndRecord(version, p);
  return record;
}

std::vector<uint8_t> EncodeStart(const TStart& start, uint16_t version) {
  std::vector<uint8_t> p(kStartPayload);
  std::copy(std::begin(kMagic), std::end(kMagic), p.begin());
  bytes::PutU16(p.data() + 4, version);
  bytes::PutU32(p.data() + 6, uint32_t(kRelationKeyLength));
  bytes::PutU64(p.data() + 10, start.device);
  bytes::PutU64(p.data() + 18, start.inode);
  bytes::PutU64(p.data() + 26, start.fileLength);
  std::copy(start.header.begin(), start.header.end(), p.begin() + kStartFixed);
  return p;
}

std::vector<uint8_t> EncodeKeys(uint32_t first, std::span<const TKey> keys) {
  std::vector<uint8_t> p(4 + keys.size() * kRelationKeyLength);
  PutKeys(p.data(), first, keys);
  return p;
}

std::vector<uint8_t> EncodePage(uint64_t position, std::span<const uint8_t> old) {
  std::vector<uint8_t> p(8 + old.size());
  bytes::PutU64(p.data(), position);
  std::copy(old.begin(), old.end(), p.begin() + 8);
  return p;
}

TContents Parse(std::span<const uint8_t> data) {
  TContents c;
  size_t at = 0;
  while (data.size() - at >= kRecordOverhead) {
    const uint8_t kind = data[at];
    const uint32_t length = bytes::GetU32(data.data() + at + 1);
    if (length > data.size() - at - kRecordOverhead) break;
    const uint8_t* p = data.data() + at + 5;
    const uint32_t checksum = bytes::GetU32(p + length);
    if (at == 0 && kind == kStartRecord && length == kStartPayload) {
      // The start's version says which checksum the journal's records carry.
      c.version = bytes::GetU16(p + 4);
      if (c.version < kFirstVersion || c.version > kVersion) break;
    }
    if (checksum != Checksum(c.version, data.data() + at, 5 + size_t(length))) break;
    if (kind == kStartRecord) {
      if (c.started || at != 0 || length != kStartPayload || !std::equal(std::begin(kMagic), std::end(kMagic), p) ||
          bytes::GetU32(p + 6) != kRelationKeyLength)
        break;
      c.start.device = bytes::GetU64(p + 10);
      c.start.inode = bytes::GetU64(p + 18);
      c.start.fileLength = bytes::GetU64(p + 26);
      std::copy_n(p + kStartFixed, kSettledHeaderBytes, c.start.header.begin());
      if (c.start.fileLength < kSettledHeaderBytes) break;
      c.started = true;
    } else if (kind == kKeysRecord) {
      if (!c.started || length < 4 || (length - 4) % kRelationKeyLength != 0) break;
      TKeysRecord add;
      add.first = bytes::GetU32(p);
      add.keys.resize((length - 4) / kRelationKeyLength);
      for (size_t i = 0; i < add.keys.size(); ++i) std::copy_n(p + 4 + i * kRelationKeyLength, kRelationKeyLength, add.keys[i].begin());
      c.adds.push_back(std::move(add));
    } else if (kind == kPageRecord) {
      if (!c.started || length <= 8 || length - 8 > kReadBlock) break;
      const uint64_t position = bytes::GetU64(p);
      if (position < kSettledHeaderBytes || position > c.start.fileLength || length - 8 > c.start.fileLength - position)
        break;
      c.saved.push_back({position, std::vector<uint8_t>(p + 8, p + length)});
    } else {
      break;
    }
    at += kRecordOverhead + length;
    c.soundEnd = at;
  }
  return c;
}

std::vector<TKey> KeysToReplay(const TContents& contents, uint32_t recordCount) {
  std::vector<TKey> keys;
  const auto entryOf = [](const TKey& k) { return bytes::GetU32(k.data()); };
  for (const TKeysRecord& add : contents.adds) {
    // An add that failed left its entries to the next one (rule 2).
    std::erase_if(keys, [&](const TKey& k) { return entryOf(k) >= add.first; });
    for (const TKey& k : add.keys)
      if (entryOf(k) >= add.first && entryOf(k) <= recordCount) keys.push_back(k);
  }
  return keys;
}

std::vector<TKey> KeysToTakeOut(const TContents& contents, uint32_t recordCount) {
  std::vector<TKey> keys;
  uint32_t later = UINT32_MAX;  // the least first entry of the adds after this one
  for (auto add = contents.adds.rbegin(); add != contents.adds.rend(); ++add) {
    for (const TKey& k : add->keys)
      if (const uint32_t entry = bytes::GetU32(k.data()); entry >= later || entry > recordCount) keys.push_back(k);
    later = std::min(later, add->first);
  }
  return keys;
}

std::string JournalPath(std::string_view indexPath) {
  const size_t dot = indexPath.find_last_of('.');
  const size_t separator = indexPath.find_last_of("\\/");
  const size_t end = dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator)
                         ? dot
                         : indexPath.size();
  return std::string(indexPath.substr(0, end)) + std::string(kExtension);
}

int WriteAddKeys(int rel, uint32_t first, std::span<const TKey> keys) {
  ZetTable::TZetTable& t = *ZetTable::Table(rel);
  const ShortStr path = Zet00::IndexPath(t, kRelationIndex);
  TEpoch* epoch = EpochOf(path.view());
  if (!epoch) {
    // The index as the file holds it is the settled one the epoch starts
    // from: pages and header written, nothing waiting.
    if (const int e = Zet00::WriteIndexHeader(rel, kRelationIndex)) return e;
    BTREES::PTree tree = Zet00::IndexTree(rel, kRelationIndex);
    ZetTable::TIndexDescriptor* d = Zet00::IndexDescriptor(rel, kRelationIndex);
    if (!tree || !d) return Failed(path.view());
    // The journal begins with these keys.
    epoch = BeginEpoch(path.view(), tree, nullptr, first, keys);
    if (!epoch) return Failed(JournalPath(path.view()));
    epoch->tablePath = TableFileOf(t);
    bytes::PutI32(d->header.data() + ZetTable::kIdxRecordCount, Zet00::kUnsettledCount);
  } else {
    // With syncs on the keys are durable before the records they name.
    AddKeysRecord(*epoch, first, keys);
    if (!Flush(*epoch) || LOWFILES::SyncFile(epoch->file) != 0) return Failed(epoch->journalPath);
  }
  epoch->keys += keys.size();
  return 0;
}

int BeforeTakeBack(int rel, uint32_t first, std::span<const TKey> keys) {
  return InEpoch(rel) ? 0 : WriteAddKeys(rel, first, keys);
}

bool InEpoch(int rel) {
  const ZetTable::TZetTable* t = ZetTable::Table(rel);
  return t && t->indexes[kRelationIndex] && EpochOf(Zet00::IndexPath(*t, kRelationIndex).view()) != nullptr;
}

size_t EpochKeys(int rel) {
  const ZetTable::TZetTable* t = ZetTable::Table(rel);
  const TEpoch* e = t && t->indexes[kRelationIndex] ? EpochOf(Zet00::IndexPath(*t, kRelationIndex).view()) : nullptr;
  return e ? e->keys : 0;
}

int EndEpoch(int rel) {
  if (g_epochs.empty() || !InEpoch(rel)) return 0;
  if (const int e = Zet00::WriteIndexHeader(rel, kRelationIndex)) return e;
  // The relation table's count in the file may lag behind the one in memory
  // only by records not yet written; then the header waits for the flush.
  return InEpoch(rel) ? Zet01::FlushTable(rel, true) : 0;
}

void Install() {
  Reset();
  BTREES::BeforeWrite = SaveBytes;
  BTREES::AfterRead = KeepRead;
  Zet00::IndexJournalHook = OnIndexOpen;
  Zet00::IndexSettledHook = Settled;
  Zet00::IndexJournaledHook = Journaled;
}

void Reset() {
  while (!g_epochs.empty()) Forget(g_epochs.back().get());
  g_repair.reset();
  g_onDisk.clear();
}

}  // namespace FullText::Journal
