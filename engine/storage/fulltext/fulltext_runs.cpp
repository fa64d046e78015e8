/*
 * Spills full-text keys to an unnamed temporary file as runs of 7-bit variable-length numbers,
 * then merges them back into whole keys for a sink. The caller writes relation runs (segments of
 * word, count and top entry, then each hit) and entry runs (sorted pairs of auto number and
 * entry), and each run's byte range is kept. Readers reads the runs back through per-run buffers
 * by pread, after flushing what is still buffered. The merges rebuild keys in word order or pair
 * order. The first failure is kept in failure_, shared with every reader, and is what the merges
 * answer.
 */
#include "engine/storage/fulltext/fulltext_runs.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <queue>

#include "engine/base/bytes.h"
#include "engine/base/lowfiles.h"
#include "engine/storage/fulltext/fulltext.h"
#include "engine/storage/zettable.h"

namespace FullText {
namespace {

constexpr size_t kOutBytes = 65536;  // bytes gathered before a write
constexpr size_t kMinReadBuffer = 4096;
constexpr size_t kMaxReadBuffer = 65536;
constexpr uint8_t kLowBits = 0x7F, kMoreBit = 0x80;
constexpr size_t kMostBytes = 5;  // the bytes of a 32-bit number
constexpr unsigned kBitsPerByte = 7;
// XOR with the sign bit maps int32 order onto unsigned order: -1 becomes 0x7FFFFFFF and 0 becomes
// 0x80000000, so biased numbers compare as the signed ones do.
constexpr uint32_t kSignBias = 0x80000000u;
constexpr unsigned kHalf = 32;

// The biased auto number goes in the high half and the entry in the low half, so the numbers order
// by auto number, then entry.
uint64_t PairKey(uint32_t biasedAuto, uint32_t entry) { return (uint64_t(biasedAuto) << kHalf) | entry; }

}  // namespace

// Reads one run's byte range through its own buffer.
class TKeyRuns::TReader {
 public:
  TReader(std::FILE* file, TRange range, size_t bufferBytes, uint16_t& failure)
      : file_(file), pos_(range.begin), end_(range.end), buffer_(bufferBytes), failure_(&failure) {}

  // The run is through only once the buffer is used up and nothing of the range is left to read.
  bool AtEnd() const { return at_ == held_ && pos_ == end_; }
  // A number of at most kMostBytes bytes; one that lies whole in the buffer
  // is read from it without a look at the buffer's end for every byte.
  uint32_t Number() {
    uint32_t value = 0;
    // With five bytes in hand no refill is needed; the loop stops at the fifth byte (shift 28)
    // even if its more bit is set.
    if (held_ - at_ >= kMostBytes) {
      const uint8_t* p = buffer_.data() + at_;
      for (unsigned shift = 0;; shift += kBitsPerByte) {
        const uint8_t b = *p++;
        value |= uint32_t(b & kLowBits) << shift;
        if (!(b & kMoreBit) || shift >= 4 * kBitsPerByte) break;
      }
      at_ = size_t(p - buffer_.data());
      return value;
    }
    for (unsigned shift = 0;; shift += kBitsPerByte) {
      const uint8_t b = Byte();
      value |= uint32_t(b & kLowBits) << shift;
      if (!(b & kMoreBit) || shift >= 4 * kBitsPerByte) return value;
    }
  }

 private:
  uint8_t Byte() {
    // A failed fill answers 0, whose clear more bit ends the number being read; the error stays in
    // the shared failure.
    if (at_ == held_ && !Fill()) return 0;
    return buffer_[at_++];
  }
  bool Fill() {
    // A read wanted past the run's end (n is 0) counts as a read failure too.
    const size_t n = size_t(std::min<uint64_t>(buffer_.size(), end_ - pos_));
    if (n == 0 || pread(fileno(file_), buffer_.data(), n, off_t(pos_)) != ssize_t(n)) {
      if (*failure_ == 0) *failure_ = LOWFILES::kErrReadFailed;
      return false;
    }
    pos_ += n;
    at_ = 0;
    held_ = n;
    return true;
  }

  std::FILE* file_;
  uint64_t pos_, end_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0, held_ = 0;
  uint16_t* failure_;
};

TKeyRuns::TKeyRuns(bool withWeights) : withWeights_(withWeights), out_(kOutBytes) {}

TKeyRuns::~TKeyRuns() {
  if (file_) std::fclose(file_);
}

void TKeyRuns::Put(uint32_t value) {
  // Room for five bytes is made first, so a number never straddles a flush; 300, for instance, is
  // written as 0xAC 0x02.
  if (used_ + kMostBytes > out_.size()) Flush();
  uint8_t* p = out_.data() + used_;
  while (value > kLowBits) {
    *p++ = uint8_t((value & kLowBits) | kMoreBit);
    value >>= kBitsPerByte;
  }
  *p++ = uint8_t(value);
  const size_t n = size_t(p - (out_.data() + used_));
  used_ += n;
  // written_ counts every byte put, so it is the file offset that run ranges are taken from.
  written_ += n;
}

void TKeyRuns::Flush() {
  if (used_ == 0) return;
  // The temporary file is made at the first flush. After a failure bytes are dropped but used_
  // still resets, so later offsets go on counting.
  if (failure_ == 0 && !file_ && !(file_ = std::tmpfile())) failure_ = LOWFILES::kErrWriteFailed;
  if (failure_ == 0 && std::fwrite(out_.data(), 1, used_, file_) != used_) failure_ = LOWFILES::kErrWriteFailed;
  used_ = 0;
}

void TKeyRuns::BeginRelationRun() { runBegin_ = written_; }

void TKeyRuns::AddSegment(int32_t word, uint32_t topEntry, uint32_t count) {
  Put(uint32_t(word));
  Put(count);
  Put(topEntry);
  // Record numbers are kept as differences from the previous hit, starting again from zero in each
  // segment.
  lastRecord_ = 0;
}

void TKeyRuns::AddSegmentHit(uint32_t record, uint16_t weight) {
  Put(record - lastRecord_);
  lastRecord_ = record;
  if (withWeights_) Put(weight);
}

void TKeyRuns::EndRelationRun() {
  // A relation run that put nothing is not kept.
  if (written_ != runBegin_) relationRuns_.push_back({runBegin_, written_});
}

void TKeyRuns::AddEntryRun(const std::vector<std::pair<int32_t, uint32_t>>& pairs) {
  if (pairs.empty()) return;
  const uint64_t begin = written_;
  uint32_t lastAuto = 0, lastEntry = 0;
  bool first = true;
  for (const auto& [autoNumber, entry] : pairs) {
    const uint32_t biased = uint32_t(autoNumber) ^ kSignBias;
    // Pairs (5,10), (5,12), (7,3) are written as biased 5, 10, then 0, 2 (entry as a difference
    // when the auto number repeats), then 2, 3.
    const uint32_t rise = first ? biased : biased - lastAuto;
    Put(rise);
    Put(first || rise != 0 ? entry : entry - lastEntry);
    lastAuto = biased;
    lastEntry = entry;
    first = false;
  }
  entryRuns_.push_back({begin, written_});
  // The first and last pair of each run let MergeEntryKeys see whether the runs already follow one
  // another.
  entryBounds_.emplace_back(PairKey(uint32_t(pairs.front().first) ^ kSignBias, pairs.front().second),
                            PairKey(uint32_t(pairs.back().first) ^ kSignBias, pairs.back().second));
}

std::vector<TKeyRuns::TReader> TKeyRuns::Readers(const std::vector<TRange>& runs, size_t readBytes) {
  Flush();
  // fflush makes what stdio still buffers visible to pread on the descriptor.
  if (failure_ == 0 && file_ && std::fflush(file_) != 0) failure_ = LOWFILES::kErrWriteFailed;
  // The read budget is shared among the runs: 1 MiB over 100 runs gives 10485 bytes each, and a
  // single run gets at most 65536.
  const size_t each = std::clamp(readBytes / std::max<size_t>(runs.size(), 1), kMinReadBuffer, kMaxReadBuffer);
  std::vector<TReader> readers;
  readers.reserve(runs.size());
  for (const TRange& r : runs) readers.emplace_back(file_, r, each, failure_);
  return readers;
}

uint16_t TKeyRuns::MergeRelationKeys(const std::vector<int32_t>& wordNumbers, size_t readBytes,
                                     const TKeySink& sink) {
  std::vector<TReader> readers = Readers(relationRuns_, readBytes);
  if (failure_ != 0) return failure_;
  // The header of each reader's next segment.
  struct TNext {
    bool any = false;
    int32_t word = 0;
  };
  std::vector<TNext> next(readers.size());
  auto advance = [&](size_t r) {
    next[r].any = !readers[r].AtEnd();
    if (next[r].any) next[r].word = int32_t(readers[r].Number());
  };
  for (size_t r = 0; r < readers.size(); ++r) advance(r);
  std::array<uint8_t, kRelationKeyLength> key{};
  // A reader's next segment is taken only when its word comes up here, so segments are found only
  // in the order of wordNumbers.
  for (const int32_t word : wordNumbers) {
    bytes::PutI32(key.data() + kRelKeyWord, word);
    for (size_t r = 0; r < readers.size(); ++r) {
      if (!next[r].any || next[r].word != word) continue;
      TReader& reader = readers[r];
      const uint32_t count = reader.Number();
      uint32_t entry = reader.Number();
      uint32_t record = 0;
      // Entry numbers count down from the segment's top entry, one for each hit.
      for (uint32_t i = 0; i < count; ++i, --entry) {
        record += reader.Number();
        bytes::PutU32(key.data(), entry);
        bytes::PutU32(key.data() + kRelKeySource, record);
        bytes::PutU16(key.data() + kRelKeyWeight, withWeights_ ? uint16_t(reader.Number()) : 0);
        if (failure_ != 0) return failure_;
        // A sink that answers false ends the merge without an error.
        if (!sink(key.data())) return 0;
      }
      advance(r);
    }
  }
  return failure_;
}

uint16_t TKeyRuns::MergeEntryKeys(size_t readBytes, const TKeySink& sink) {
  std::vector<TReader> readers = Readers(entryRuns_, readBytes);
  if (failure_ != 0) return failure_;
  // Each reader's next pair as one number in key order.
  std::vector<uint64_t> current(readers.size());
  auto fetch = [&](size_t r, uint64_t before, bool first) {
    TReader& reader = readers[r];
    if (reader.AtEnd()) return false;
    const uint32_t rise = reader.Number();
    const uint32_t entry = reader.Number();
    // This undoes AddEntryRun's coding: the rise is added to the previous biased auto number, and
    // when it is 0 the entry is added to the previous entry.
    const uint32_t biased = first ? rise : uint32_t(before >> kHalf) + rise;
    current[r] = PairKey(biased, first || rise != 0 ? entry : uint32_t(before) + entry);
    return failure_ == 0;
  };
  std::array<uint8_t, kEntryKeyLength> key{};
  auto put = [&](uint64_t pair) {
    bytes::PutU32(key.data(), uint32_t(pair));
    bytes::PutI32(key.data() + ZetTable::kKeyRecordNumber, int32_t(uint32_t(pair >> kHalf) ^ kSignBias));
    return sink(key.data());
  };
  bool inOrder = true;
  // Each run's last pair must lie strictly below the next run's first pair.
  for (size_t r = 1; r < entryBounds_.size(); ++r) inOrder = inOrder && entryBounds_[r - 1].second < entryBounds_[r].first;
  if (inOrder) {
    // The runs follow one another: read one after the other.
    for (size_t r = 0; r < readers.size(); ++r)
      for (bool first = true; fetch(r, current[r], first); first = false)
        if (!put(current[r])) return 0;
    return failure_;
  }
  // With a greater-than comparison the priority queue's top is the reader whose current pair is
  // smallest.
  auto later = [&](size_t a, size_t b) { return current[a] > current[b]; };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heap(later);
  for (size_t r = 0; r < readers.size(); ++r)
    if (fetch(r, 0, true)) heap.push(r);
  while (!heap.empty()) {
    const size_t r = heap.top();
    heap.pop();
    if (!put(current[r])) return 0;
    if (fetch(r, current[r], false)) heap.push(r);
  }
  return failure_;
}

}  // namespace FullText
