#include "engine/storage/memofiles.h"

#include <algorithm>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/common_errors.h"
#include "engine/base/crypt.h"
#include "engine/base/engassert.h"

namespace memofiles {

namespace {

// Blob headers: 0 stands for 256; anything outside this range is impossible.
constexpr uint32_t kBlockSizeForZero = 256;
constexpr uint32_t kMinBlobBlockSize = 16;

uint16_t OpenError(Kind kind) { return kind == Kind::Memo ? kErrMemoOpen : kErrBlobOpen; }

size_t HeaderBytes(const TBlockFile& f) {
  return f.kind == Kind::Blob ? kBlobHeaderBytes : size_t(2) * f.linkSize;
}

uint32_t GetWord(const uint8_t* p, uint8_t width) { return width == 2 ? bytes::GetU16(p) : bytes::GetU32(p); }

void PutWord(uint8_t* p, uint8_t width, uint32_t v) {
  if (width == 2)
    bytes::PutU16(p, uint16_t(v));
  else
    bytes::PutU32(p, v);
}

uint64_t BlockPosition(const TBlockFile& f, uint32_t n) { return uint64_t(n) * f.blockSize; }

uint16_t DamagedError(const TBlockFile& f) { return f.kind == Kind::Memo ? kErrMemoDamaged : kErrBlobDamaged; }

void PutLink(const TBlockFile& f, uint8_t* block, uint32_t link) { PutWord(block, f.linkSize, link); }

// The first block number a file of this geometry can no longer hold.
uint32_t BlockLimit(const TBlockFile& f) {
  if (f.blockSize == 0) return 0;
  uint64_t limit = kMaxFileBytes / f.blockSize;
  // With 16-bit links the file stops growing while highest + 1, the next
  // free block of a full file, still fits a link.
  if (f.linkSize == 2) limit = std::min<uint64_t>(limit, kMaxLink16);
  return uint32_t(limit);
}

int WriteDataBlock(TBlockFile& f, uint32_t n, const uint8_t* block) {
  if (LOWFILES::WriteBlock(f.file, BlockPosition(f, n), uint16_t(f.blockSize), f.key, block) != 0) {
    Common::SetFileError(Common::kErrWrite, f.file.name);
    return Common::kErrWrite;
  }
  return 0;
}

// Checks the header values just read against rule 1 and the file's size.
bool HeaderIsSound(TBlockFile& f) {
  if (f.blockSize == 0) return false;
  if (f.highest >= BlockLimit(f)) return false;
  if (f.nextFree < 1 || f.nextFree > f.highest + uint64_t(1)) return false;
  // A file that lacks its highest block is damaged (size div block size equal
  // to highest already lacks it).
  return LOWFILES::LowFileSize(f.file) >= (uint64_t(f.highest) + 1) * f.blockSize;
}

// Takes the header values out of an unscrambled header record.
void TakeHeader(TBlockFile& f, const uint8_t* header) {
  f.nextFree = GetWord(header, f.linkSize);
  f.highest = GetWord(header + f.linkSize, f.linkSize);
  if (f.kind == Kind::Blob) {
    uint32_t size = bytes::GetU32(header + kHeaderBlockSizeAt);
    if (size == 0) size = kBlockSizeForZero;
    f.blockSize = (size >= kMinBlobBlockSize && size <= kMaxBlockSize) ? size : 0;
  }
}

// Block 0 scrambled as one whole block: a memo file's block size is known,
// a blob file's is tried at every size that its header could name. Answers
// true with the header taken when one size gives a sound header.
bool TakeWholeBlockHeader(TBlockFile& f) {
  const uint64_t fileSize = LOWFILES::LowFileSize(f.file);
  const uint32_t fixedSize = f.blockSize;
  const uint32_t first = f.kind == Kind::Blob ? kMinBlobBlockSize : fixedSize;
  const uint32_t last = f.kind == Kind::Blob ? kMaxBlockSize : fixedSize;
  if (first == 0 || fileSize < first) return false;
  uint8_t raw[kMaxBlockSize];
  const uint32_t available = uint32_t(std::min<uint64_t>(fileSize, last));
  if (LOWFILES::ReadBlock(f.file, 0, uint16_t(available), 0, raw) != 0) return false;
  uint8_t block[kMaxBlockSize];
  for (uint32_t size = first; size <= available; ++size) {
    std::memcpy(block, raw, size);
    Crypt::UnscrambleBlock(block, size, f.key);
    f.blockSize = fixedSize;
    TakeHeader(f, block);
    if (f.blockSize == size && HeaderIsSound(f)) return true;
  }
  f.blockSize = fixedSize;
  return false;
}

// Reads the header record in the form f holds. Answers false when it
// cannot be read.
bool ReadHeaderRecord(TBlockFile& f, uint8_t* header) {
  if (!f.wholeHeaderBlock) return LOWFILES::ReadBlock(f.file, 0, uint16_t(HeaderBytes(f)), f.key, header) == 0;
  uint8_t block[kMaxBlockSize];
  if (LOWFILES::ReadBlock(f.file, 0, uint16_t(f.blockSize), f.key, block) != 0) return false;
  std::memcpy(header, block, HeaderBytes(f));
  return true;
}

// Writes the header record in the form the file holds; with held, it waits
// in the file behind the blocks held before it (LOWFILES::HoldLast).
int PutHeader(TBlockFile& f, bool held) {
  uint8_t header[kBlobHeaderBytes] = {};
  PutWord(header, f.linkSize, f.nextFree);
  PutWord(header + f.linkSize, f.linkSize, f.highest);
  if (f.kind == Kind::Blob) bytes::PutU32(header + kHeaderBlockSizeAt, f.blockSize);
  uint8_t block[kMaxBlockSize] = {};
  const uint8_t* bytes = header;
  uint16_t count = uint16_t(HeaderBytes(f));
  if (f.wholeHeaderBlock) {
    std::memcpy(block, header, HeaderBytes(f));
    bytes = block;
    count = uint16_t(f.blockSize);
  }
  const bool written = (held ? LOWFILES::HoldLast(f.file, 0, count, f.key, bytes)
                             : LOWFILES::WriteBlock(f.file, 0, count, f.key, bytes)) == 0;
  if (!written) {
    Common::SetFileError(Common::kErrWrite, f.file.name);
    return Common::kErrWrite;
  }
  return 0;
}

// Chains are made among the bytes the file holds back, their header held
// behind them (SetChainsHeldBack).
bool g_chainsHeld = true;

}  // namespace

uint32_t GetLink(const TBlockFile& f, const uint8_t* block) { return GetWord(block, f.linkSize); }

int Create(Kind kind, std::string_view name, uint32_t key, uint32_t blockSize, uint8_t linkSize) {
  ZET_ASSERT(blockSize >= kMinBlobBlockSize && blockSize <= kMaxBlockSize, "Illegal block size");
  TBlockFile f(kind, blockSize, linkSize);
  f.key = key;
  if (LOWFILES::CreateLowFile(f.file, name, LOWFILES::kModeReadWriteShared) != 0) {
    Common::SetFileError(OpenError(kind), name);
    return OpenError(kind);
  }
  // Zero padding first, then the scrambled header record over its start.
  uint8_t block[kMaxBlockSize] = {};
  bool ok = LOWFILES::WriteBlock(f.file, 0, uint16_t(blockSize), 0, block) == 0;
  ok = ok && WriteHeader(f) == 0;
  LOWFILES::CloseLowFile(f.file, false);
  if (!ok) {
    Common::SetFileError(OpenError(kind), name);
    return OpenError(kind);
  }
  return 0;
}

int Open(TBlockFile& f, std::string_view name, uint8_t mode, uint32_t key) {
  Close(f);
  f.key = key;
  f.damaged = false;
  if (LOWFILES::OpenLowFile(f.file, name, mode) != 0) {
    Common::SetFileError(OpenError(f.kind), name);
    return OpenError(f.kind);
  }
  f.open = true;
  f.wholeHeaderBlock = false;
  const uint32_t givenBlockSize = f.blockSize;
  uint8_t header[kBlobHeaderBytes] = {};
  if (LOWFILES::ReadBlock(f.file, 0, uint16_t(HeaderBytes(f)), f.key, header) != 0) {
    // Nothing can be trusted: no chain is readable and nothing is written.
    f.nextFree = 1;
    f.highest = 0;
    f.damaged = true;
    return 0;
  }
  TakeHeader(f, header);
  if (HeaderIsSound(f)) return 0;
  // With key 0 both forms are the same bytes.
  f.blockSize = givenBlockSize;
  if (f.key != 0 && TakeWholeBlockHeader(f)) {
    f.wholeHeaderBlock = true;
    return 0;
  }
  // Neither form holds together: the record form stays, marked damaged.
  TakeHeader(f, header);
  f.damaged = true;
  return 0;
}

void Close(TBlockFile& f) {
  if (!f.open) return;
  LOWFILES::CloseLowFile(f.file, false);
  f.open = false;
}

int ReadHeader(TBlockFile& f) {
  uint8_t header[kBlobHeaderBytes] = {};
  if (!ReadHeaderRecord(f, header)) {
    Common::SetFileError(Common::kErrRead, f.file.name);
    return Common::kErrRead;
  }
  f.nextFree = GetWord(header, f.linkSize);
  f.highest = GetWord(header + f.linkSize, f.linkSize);
  if (!HeaderIsSound(f)) f.damaged = true;
  return 0;
}

int WriteHeader(TBlockFile& f) { return PutHeader(f, false); }

int ReportDamage(TBlockFile& f, bool markFile) {
  if (markFile) f.damaged = true;
  Common::SetFileError(DamagedError(f), f.file.name);
  return kStatusDamaged;
}

int ReadDataBlock(TBlockFile& f, uint32_t n, uint8_t* block) {
  ZET_ASSERT(n >= 1 && n <= f.highest && f.blockSize != 0, "Block outside the file");
  if (LOWFILES::ReadBlock(f.file, BlockPosition(f, n), uint16_t(f.blockSize), f.key, block) != 0) {
    Common::SetFileError(Common::kErrRead, f.file.name);
    return Common::kErrRead;
  }
  return 0;
}

// The access part of a file's open mode, and its value for reading only.
constexpr uint8_t kAccessBits = 0x07;
constexpr uint8_t kReadAccess = 0;

int ChainGuard::Enter(TBlockFile& f, uint32_t n) {
  const bool inside = !rising_.empty() || !seen_.empty();
  // A file opened only to read may have grown since its header was read:
  // another program appended blocks (rule 6).
  if (f.blockSize != 0 && n > f.highest && (f.file.openMode & kAccessBits) == kReadAccess) {
    const uint32_t nextFree = f.nextFree, highest = f.highest;
    const bool damaged = f.damaged;
    uint8_t header[kBlobHeaderBytes] = {};
    if (ReadHeaderRecord(f, header) && GetWord(header + f.linkSize, f.linkSize) > highest) {
      f.nextFree = GetWord(header, f.linkSize);
      f.highest = GetWord(header + f.linkSize, f.linkSize);
      if (!HeaderIsSound(f)) {
        f.nextFree = nextFree;
        f.highest = highest;
        f.damaged = damaged;
      }
    }
  }
  if (f.blockSize == 0 || n < 1 || n > f.highest) return ReportDamage(f, inside);
  if (seen_.empty() && (rising_.empty() || n > rising_.back())) {
    rising_.push_back(n);
    return 0;
  }
  if (seen_.empty()) seen_.insert(rising_.begin(), rising_.end());
  if (!seen_.insert(n).second) return ReportDamage(f, inside);
  return 0;
}

uint32_t ReadDataBlocks(TBlockFile& f, uint32_t n, uint32_t ahead, uint8_t* buffer) {
  ZET_ASSERT(n >= 1 && n <= f.highest && f.blockSize != 0 && ahead >= 1, "Block outside the file");
  // At most the blocks a read of 16-bit length holds.
  const uint64_t most = std::min<uint64_t>(ahead, UINT16_MAX / f.blockSize);
  const uint32_t count = uint32_t(std::min<uint64_t>(std::max<uint64_t>(most, 1), uint64_t(f.highest) - n + 1));
  if (count == 1) return ReadDataBlock(f, n, buffer) == 0 ? 1 : 0;
  // Each block is scrambled on its own, so the blocks are read plain and
  // then unscrambled one by one, as ReadBlock does with one block. A file
  // cut short gives the whole blocks it still has.
  uint16_t got = 0;
  if (LOWFILES::ReadUpTo(f.file, BlockPosition(f, n), uint16_t(count * f.blockSize), buffer, got) != 0 ||
      got < f.blockSize) {
    Common::SetFileError(Common::kErrRead, f.file.name);
    return 0;
  }
  const uint32_t whole = got / f.blockSize;
  for (uint32_t i = 0; i < whole; ++i) Crypt::UnscrambleBlock(buffer + size_t(i) * f.blockSize, f.blockSize, f.key);
  return whole;
}

int WriteChain(TBlockFile& f, size_t count, const FillBlock& fill, uint32_t& first) {
  first = 0;
  ZET_ASSERT(!f.damaged && f.blockSize != 0, "Write to a damaged block file");
  const uint32_t oldNextFree = f.nextFree;
  const uint32_t oldHighest = f.highest;
  auto fail = [&](int status) {
    f.nextFree = oldNextFree;
    f.highest = oldHighest;
    first = 0;
    return status;
  };
  // The blocks are written after the chain is laid out: first those the
  // file grows by, then the header that takes them in, then the returned
  // blocks. A process that dies in between leaves blocks the header does not
  // cover, or blocks out of the free list that nobody names, but never a
  // block inside the file that leads beyond it.
  //
  // The returned blocks come first in the chain: the free list ends in
  // highest + 1, and from there on every block grows the file.
  std::unordered_set<uint32_t> taken;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> returned;
  uint8_t block[kMaxBlockSize];
  size_t i = 0;
  for (; i < count && f.nextFree <= f.highest; ++i) {
    const uint32_t n = f.nextFree;
    // A returned block: its link is the rest of the free list. A list that
    // runs back into this chain or out of the file is broken.
    if (!taken.insert(n).second) return fail(ReportDamage(f, true));
    int rc = ReadDataBlock(f, n, block);
    if (rc != 0) return fail(rc);
    uint32_t link = GetLink(f, block);
    if (link < 1 || link > f.highest + uint64_t(1) || link == n) return fail(ReportDamage(f, true));
    f.nextFree = link;
    std::memset(block, 0, f.blockSize);
    fill(i, block);
    PutLink(f, block, f.nextFree);
    returned.emplace_back(n, std::vector<uint8_t>(block, block + f.blockSize));
    if (i == 0) first = n;
  }
  if (i < count) {
    // The grown blocks follow one another in the file. They are made in
    // place among the bytes the file holds back (lowfiles.h, rules 6-8),
    // which go out before the header; at most the whole blocks a write of
    // 16-bit length holds are asked for at a time.
    const uint32_t from = f.nextFree;
    const size_t grown = count - i;
    if (uint64_t(from) + grown > BlockLimit(f)) {
      Common::SetFileError(f.kind == Kind::Memo ? kErrMemoWrite : Common::kErrWrite, f.file.name);
      return fail(kStatusFileFull);
    }
    if (i == 0) first = from;
    const size_t most = size_t(UINT16_MAX) / f.blockSize;
    for (uint32_t n = from; i < count && !g_chainsHeld; ++i, ++n) {
      // The plain way: each block written on its own as it is made.
      std::memset(block, 0, f.blockSize);
      fill(i, block);
      PutLink(f, block, n + 1);
      if (int rc = WriteDataBlock(f, n, block)) return fail(rc);
    }
    for (uint32_t n = from; i < count;) {
      const size_t blocks = std::min(most, count - i);
      uint8_t* into = LOWFILES::HoldBehind(f.file, BlockPosition(f, n), uint16_t(blocks * f.blockSize));
      if (into == nullptr) {
        Common::SetFileError(Common::kErrWrite, f.file.name);
        return fail(Common::kErrWrite);
      }
      for (size_t b = 0; b < blocks; ++b, ++i, ++n, into += f.blockSize) {
        std::memset(into, 0, f.blockSize);
        fill(i, into);
        PutLink(f, into, n + 1);
        Crypt::ScrambleBlock(into, f.blockSize, f.key);
      }
    }
    f.highest = from + uint32_t(grown) - 1;
    f.nextFree = f.highest + 1;
  }
  // Without syncs (bulk work) the header waits behind the grown blocks it
  // takes in; a write of a returned block, or any other access, writes both
  // first. With syncs every chain is written at once, as its record's
  // write syncs it anyway.
  if (int rc = PutHeader(f, g_chainsHeld && !LOWFILES::SyncWrites())) return fail(rc);
  for (const auto& [n, bytes] : returned)
    if (int rc = WriteDataBlock(f, n, bytes.data())) return fail(rc);
  return 0;
}

int FreeChains(TBlockFile& f, const std::vector<std::vector<uint32_t>>& chains) {
  std::vector<const std::vector<uint32_t>*> freed;
  for (const std::vector<uint32_t>& chain : chains)
    if (!chain.empty()) freed.push_back(&chain);
  if (freed.empty()) return 0;
  const uint32_t oldNextFree = f.nextFree;
  uint8_t block[kMaxBlockSize];
  for (size_t k = 0; k < freed.size(); ++k) {
    int rc = ReadDataBlock(f, freed[k]->back(), block);
    if (rc != 0) return rc;
    PutLink(f, block, k + 1 < freed.size() ? freed[k + 1]->front() : f.nextFree);
    rc = WriteDataBlock(f, freed[k]->back(), block);
    if (rc != 0) return rc;
  }
  // The links are on the disk before the header that takes the chains into
  // the list: a header without them would lead the list into blocks in use.
  if (LOWFILES::SyncFile(f.file) != 0) {
    Common::SetFileError(Common::kErrWrite, f.file.name);
    return Common::kErrWrite;
  }
  f.nextFree = freed.front()->front();
  const int rc = WriteHeader(f);
  if (rc != 0) f.nextFree = oldNextFree;
  return rc;
}

int FreeChain(TBlockFile& f, const std::vector<uint32_t>& chain) { return FreeChains(f, {chain}); }

void SetChainsHeldBack(bool on) { g_chainsHeld = on; }

bool LacksBlocks(TBlockFile& f) {
  if (!f.open || !f.damaged || f.blockSize == 0 || f.highest >= BlockLimit(f)) return false;
  if (f.nextFree < 1 || f.nextFree > f.highest + uint64_t(1)) return false;
  return LOWFILES::LowFileSize(f.file) < (uint64_t(f.highest) + 1) * f.blockSize;
}

int TakeInBlocksPresent(TBlockFile& f) {
  const uint64_t blocks = LOWFILES::LowFileSize(f.file) / f.blockSize;
  if (blocks == 0) return ReportDamage(f, true);
  f.highest = uint32_t(blocks - 1);
  f.nextFree = f.highest + 1;
  f.damaged = false;
  if (int rc = WriteHeader(f)) return rc;
  if (LOWFILES::SyncFile(f.file) != 0) {
    Common::SetFileError(Common::kErrWrite, f.file.name);
    return Common::kErrWrite;
  }
  return 0;
}

}  // namespace memofiles
