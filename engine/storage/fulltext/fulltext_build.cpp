// Building the full-text index of a whole table.
//
// The build keeps every word it meets in a word tree, ordered by the
// collating comparison (without regard to case). A word's node holds its
// word number and its id; its hit count (the records it occurs in) and the
// other counters each hit moves sit in a dense list by id. Each spelling
// met is remembered with its id, so a word is looked up by its bytes and
// goes through the collating comparison only the first time a spelling
// comes. The hits not yet written, {word, source record number, source auto
// number, weight}, are counted 16 bytes each; when they exceed the memory
// limit after a record, they are written as one run and the lists are
// emptied, while the words stay. They are kept in two lists: the records of
// the run, each with its number, auto number, weight and first hit, and the
// word ids of the hits in the order they came (a record's hits together),
// so that the passes of a run over its hits read 4 bytes a hit. The words
// then replace the word table, in tree order.
//
// A run writes the hits word by word in tree order, each word's latest
// first, as relation records (unless compact) in blocks of consecutive
// records. The keys of index 2 and index 1 for them go to a temporary file
// already in each index's order (fulltext_runs.h): index 2 word number by
// word number (ascending source records, entries counting down), index 1 by
// source auto number and entry. After the last run the runs are merged into
// the (emptied) indexes, each written bottom-up at once. Merging index 2
// this way needs distinct word numbers; when the word table read first
// could break that (two words of one number, or a number not below the next
// one), both indexes take the general way instead: their keys through
// sorters that keep within the memory limit.
//
// A build cut short (an error, a kill) never leaves an index that answers
// with fewer records. Before anything else changes, index 2 of the relation
// table is replaced by one with the description of a build under way
// (BuildingIndexDescription) that holds only the build mark (BuildMarkKey),
// its header counting the records the table's file counts; queries and
// adds refuse it from then on. The description stays in the index file's
// header through every rebuild of the index from the relation records
// (one the open makes because the count differs or the file cannot be
// read, or one the binding of the relations makes), so whatever opens the
// tables after a kill, and in whatever order, the index is refused. The
// file's count stays that count while the relation records are written
// from the first place on; the other indexes of the table say unsettled
// (an open builds them from the records as they are). Then the word table
// is rewritten (its index 1 and index 0 each a new file that replaces the
// old one whole before the table's count is written, so that no open meets
// keys of records the count leaves out) and flushed, and only then does the
// relation table take its new state (CommitRelation): index 1, the count,
// and last index 2 with the full-text keys' description, each index file
// replaced whole (Zet00::ReplaceIndex).
//
// A rewrite of the word table alone (kOptWordTableOnly) leaves the relation
// table's records and keys as they are, but not the words their numbers
// lead to: until the word table is whole and flushed, index 2's header
// (only its description) says a build is under way, so that a kill in
// between leaves the index refused rather than finding no records for the
// words not yet written again (HoldRelationIndex).
//
// What always holds while records are read:
//   1. Every word of the tree has a number below the next word number (on
//      the fast way; on the general way nothing depends on it).
//   2. A word's hits are for distinct records, in ascending records in the
//      list (written latest first); a word whose count has gone above the
//      maximum takes no more hits, and none of its hits is written again.
//   3. The relation table holds the hits written so far as its first
//      records (unless compact), entry numbers running on from one run to
//      the next, and its index 2 holds the build mark alone, under the
//      description of a build under way;
//      the keys of index 2 and index 1 for them wait in the runs (or the
//      sorters) and go into the indexes after the last record.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/base/lowfiles.h"
#include "engine/base/uppercas.h"
#include "engine/storage/btree_bulk.h"
#include "engine/storage/btrees.h"
#include "engine/storage/winmemos.h"
#include "engine/storage/fulltext/fulltext.h"
#include "engine/storage/fulltext/fulltext_internal.h"
#include "engine/storage/fulltext/fulltext_journal.h"
#include "engine/storage/fulltext/fulltext_runs.h"
#include "engine/storage/fulltext/fulltext_tables.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zettable_fields.h"

namespace FullText {
namespace {

using ZetTable::TZetTable;

constexpr int32_t kProgressSteps = 100;
constexpr int32_t kCountUnknown = -1;

struct TCollateLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return UPPERCAS::CollateCompare(a, b) < 0; }
};

// A source record with hits in the run being gathered; its hits are those
// of the hit list from firstHit on, up to the next record's.
struct TRunRecord {
  uint32_t record;
  int32_t autoNumber;
  uint16_t weight;
  uint32_t firstHit;
};

struct TWordNode {
  int32_t number = 0;
  uint32_t id = 0;    // place in the node list (and in the counters)
  uint32_t rank = 0;  // place in tree order (as of the last run)
  // The run being written: place of its first hit in tree order.
  uint32_t runFirst = 0;
  bool inRuns = false;  // a segment of it went to the runs
};

// The counters every hit of a word reads and moves, kept apart from the
// tree in one dense list by word id, so that taking a word touches one
// small entry instead of its tree node.
struct TWordCounts {
  int32_t hitCount = 0;     // the records it occurs in
  uint32_t lastRecord = 0;  // the record of its latest hit
  uint32_t runHits = 0;     // its hits in the list of the run being written
};

constexpr uint32_t kNoWord = UINT32_MAX;

using TWordTree = std::map<std::string, TWordNode, TCollateLess>;

// The spellings met, each with its word id (kNoWord for a word that is not
// taken): open addressing over a power of two of slots, each with the low
// half of a spelling's hash, its word id and the place of its bytes (which lie one after the other
// in one text), so that a lookup reads one slot and, on an equal hash, the
// bytes; the slots stay in the processor's caches.
class TSpellings {
 public:
  // The place of the word id of a spelling; null when it is not known.
  // Valid until the next Add.
  const uint32_t* Find(std::string_view word) const {
    if (slots_.empty()) return nullptr;
    const uint32_t hash = SpellingHash(word);
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const TSlot& s = slots_[i];
      if (s.sizePlusOne == 0) return nullptr;
      if (s.hash == hash && s.sizePlusOne == word.size() + 1 && SameBytes(bytes_.data() + s.at, word))
        return &s.id;
    }
  }
  void Add(std::string_view word, uint32_t id) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Place({SpellingHash(word), id, uint32_t(bytes_.size()), uint32_t(word.size() + 1)});
    bytes_ += word;
    ++count_;
  }

 private:
  // Words are short: eight bytes at a time, multiplied in, then mixed so
  // that the low bits (the slot) depend on all of them. The bytes after the
  // last whole eight are read as the last eight of the word (or, in a word
  // of fewer, as two overlapping halves), never beyond it.
  static uint32_t SpellingHash(std::string_view word) {
    constexpr uint64_t kMul = 0xbf58476d1ce4e5b9ULL;
    uint64_t h = word.size() * 0x9e3779b97f4a7c15ULL;
    const char* p = word.data();
    const size_t size = word.size();
    size_t n = size;
    for (; n >= 8; p += 8, n -= 8) {
      uint64_t v;
      std::memcpy(&v, p, 8);
      h = (h ^ v) * kMul;
      h ^= h >> 31;
    }
    if (n > 0) {
      uint64_t v = 0;
      if (size >= 8) {
        std::memcpy(&v, word.data() + size - 8, 8);
      } else if (n >= 4) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        v = (uint64_t(hi) << 32) | lo;
      } else {
        v = uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n / 2])) << 8 | uint64_t(uint8_t(p[n - 1])) << 16;
      }
      h = (h ^ v) * kMul;
    }
    h ^= h >> 29;
    h *= 0x94d049bb133111ebULL;
    return uint32_t(h ^ (h >> 32));
  }
  struct TSlot {
    uint32_t hash = 0;
    uint32_t id = kNoWord;
    uint32_t at = 0;           // in bytes_
    uint32_t sizePlusOne = 0;  // 0: a free slot
  };
  // Whether n bytes (sizeof(T) to 2 * sizeof(T)) are the same: their first
  // and their last sizeof(T), read within both.
  template <class T>
  static bool SameEnds(const char* a, const char* c, size_t n) {
    T x[4];
    std::memcpy(&x[0], a, sizeof(T));
    std::memcpy(&x[1], c, sizeof(T));
    std::memcpy(&x[2], a + n - sizeof(T), sizeof(T));
    std::memcpy(&x[3], c + n - sizeof(T), sizeof(T));
    return ((x[0] ^ x[1]) | (x[2] ^ x[3])) == 0;
  }
  // Spellings of 4 to 16 bytes are compared as two overlapping pieces.
  static bool SameBytes(const char* a, std::string_view b) {
    const size_t n = b.size();
    if (n >= 8 && n <= 16) return SameEnds<uint64_t>(a, b.data(), n);
    if (n >= 4 && n < 8) return SameEnds<uint32_t>(a, b.data(), n);
    return std::memcmp(a, b.data(), n) == 0;
  }
  void Place(const TSlot& slot) {
    const size_t mask = slots_.size() - 1;
    size_t i = slot.hash & mask;
    while (slots_[i].sizePlusOne != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
  void Grow() {
    constexpr size_t kFirstSlots = 1024;
    std::vector<TSlot> old(std::max(slots_.size() * 2, kFirstSlots));
    old.swap(slots_);
    for (const TSlot& s : old)
      if (s.sizePlusOne != 0) Place(s);
  }

  std::vector<TSlot> slots_;
  size_t count_ = 0;
  std::string bytes_;
};

struct TLoadedWord {
  std::string word;
  int32_t number;
  int32_t hitCount;
};

class TBuild {
 public:
  TBuild(const TIndexRequest& request, Zet00::TProgressProc progress, std::vector<TFieldItem> items,
         std::vector<TFieldItem> exclusions)
      : r_(request),
        progress_(progress),
        items_(std::move(items)),
        exclusionItems_(std::move(exclusions)),
        words_(*ZetTable::Table(request.wordTable)),
        extractor_((request.options & kOptHtml) != 0, request.extraChars, &stopWords_,
                   [this](std::string_view word) { TakeWord(word); }) {}

  int32_t Run();

 private:
  bool Option(uint16_t bit) const { return (r_.options & bit) != 0; }
  bool Progress(int32_t position, int32_t total) const { return progress_ && progress_(position, total) == 1; }
  TWordCounts& Counts(const TWordNode& node) { return counts_[node.id]; }
  const TWordCounts& Counts(const TWordNode& node) const { return counts_[node.id]; }
  bool Written(const TWordNode& node) const { return Counts(node).hitCount < maxHits_; }
  // Calls f(word, node) for every word the index keeps (fewer hits than the
  // maximum), in tree order, until f answers an error.
  template <class F>
  int ForEachWrittenWord(F f) const;

  TWordNode& AddWord(std::string_view word, int32_t number, int32_t hitCount);
  uint32_t Lookup(std::string_view word);
  bool DistinctWordNumbers() const;
  bool EntryKeysInPairOrder() const;
  void LoadExistingWords();
  void LoadRange(const std::vector<TLoadedWord>& list, ptrdiff_t lo, ptrdiff_t hi);
  void LoadRecords(uint32_t lo, uint32_t hi);
  void TakeWord(std::string_view word);
  int IndexRecords(int32_t& result);
  int WriteHits();
  void RankWords();
  void SortEntryPairs();
  void AddRunKeys(int32_t start);
  int MarkBuildUnderWay();
  int WriteIndexKeys(int slot, int32_t headerCount);
  void PutWordRecord(const std::string& word, const TWordNode& node);
  int RewriteWordTable();
  int SyncWordTable();
  int CommitRelation();
  int HoldRelationIndex();
  int ReleaseRelationIndex();
  void AfterFailure();
  int Finish();

  const TIndexRequest& r_;
  Zet00::TProgressProc progress_;
  std::vector<TFieldItem> items_;
  std::vector<TFieldItem> exclusionItems_;
  TZetTable& words_;
  TStopWords stopWords_;
  TWordExtractor extractor_;
  TWordTree tree_;
  std::vector<TWordNode*> nodes_;     // by id
  std::vector<TWordCounts> counts_;  // by id
  TSpellings spellings_;              // spelling met -> its word id
  bool ranked_ = true;             // every node's rank is its tree place
  std::vector<TRunRecord> runRecords_;  // with hits not yet written, ascending
  std::vector<uint32_t> hits_;          // their word ids, as they came
  std::vector<TWordNode*> runWords_;  // words with hits in the list
  std::set<std::string, TCollateLess> excluded_;
  bool collectingExclusions_ = false;

  int32_t maxHits_ = kNoHitLimit;
  int32_t memoryLimit_ = kDefaultMemoryLimit;
  int32_t hitMemory_ = 0;
  int32_t nextWord_ = 1;
  // The relation table's entries written so far (records unless compact),
  // and its count when the build began, which its file keeps saying until
  // the build is whole; marked: index 2 holds the build mark.
  int32_t entries_ = 0;
  int32_t countBefore_ = 0;
  bool marked_ = false;
  // A rewrite of the word table alone holds index 2 (its header says a
  // build is under way, its keys stay).
  bool held_ = false;
  bool wordsAdded_ = false;
  bool compactWords_ = false;
  // The keys of the relation table's two indexes, gathered over all runs
  // and put into the indexes at the end, bottom-up: in runs of keys in
  // index order, or (the general way) in sorters.
  bool fastKeys_ = true;
  std::optional<TKeyRuns> runs_;
  std::optional<BTREES::TKeySorter> relationKeys_, entryKeys_;
  // The hits of the run in tree order (word by word, ascending records),
  // each its record's place in runRecords_.
  std::vector<uint32_t> placed_;
  // The run's pairs {auto number, entry} of index 1 (unless compact), by
  // source record, and the place of each record's next one.
  std::vector<std::pair<int32_t, uint32_t>> pairs_;
  std::vector<uint32_t> pairNext_;
  bool hasHitCount_ = false;
  bool readFailed_ = false;
  bool stopped_ = false;
  int32_t step_ = 1;
  int32_t total_ = 0;
  // Memo blocks read ahead: the build writes no memo file (the progress
  // procedure might: the window is emptied after each call).
  WINMEMOS::TReadWindow memoWindow_;
  // The record being indexed.
  uint32_t record_ = 0;
  int32_t autoNumber_ = 0;
  uint16_t weight_ = 0;
};

int WriteFailed(const TZetTable& t) {
  Common::SetFileError(Common::kErrWrite, Common::AppendStrCopy(t.directory, t.fileName));
  return Common::kErrWrite;
}

template <class F>
int TBuild::ForEachWrittenWord(F f) const {
  for (const auto& [word, node] : tree_)
    if (Written(node))
      if (const int error = f(word, node)) return error;
  return 0;
}


// ---------------------------------------------------------------------------
// Words of the word table

TWordNode& TBuild::AddWord(std::string_view word, int32_t number, int32_t hitCount) {
  const auto [it, added] = tree_.try_emplace(std::string(word));
  if (added) {
    it->second.number = number;
    it->second.id = uint32_t(nodes_.size());
    nodes_.push_back(&it->second);
    counts_.push_back({hitCount, 0, 0});
    ranked_ = false;
  }
  return it->second;
}

uint32_t TBuild::Lookup(std::string_view word) {
  if (const uint32_t* known = spellings_.Find(word)) return *known;
  uint32_t id = kNoWord;
  if (const auto it = tree_.find(word); it != tree_.end()) {
    id = it->second.id;
  } else if (!Option(kOptNoNewWords)) {
    id = AddWord(word, nextWord_++, 0).id;
    wordsAdded_ = true;
  }
  spellings_.Add(word, id);
  return id;
}

// Every word has its own number, below the next word number: the words
// added later cannot share one either.
bool TBuild::DistinctWordNumbers() const {
  std::vector<int32_t> numbers;
  numbers.reserve(nodes_.size());
  for (const TWordNode* node : nodes_) {
    if (node->number >= nextWord_) return false;
    numbers.push_back(node->number);
  }
  std::sort(numbers.begin(), numbers.end());
  return std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end();
}

// Index 1 of the relation table orders its keys by one ascending 4-byte
// number (the source auto number) and then by the entry number.
bool TBuild::EntryKeysInPairOrder() const {
  const uint8_t* description = ZetTable::Table(r_.relationTable)->indexes[kEntryIndex]->header.data();
  if (Zet00::IsExpressionKey(description) || Zet00::PartCount(description) != 1) return false;
  const Zet00::TKeyPart part = Zet00::KeyPart(description, 0);
  const bool whole = part.type == Common::kTypeLink || part.type == Common::kTypeAutoNumber ||
                     part.type == Common::kTypeDate || part.type == ZetTable::kKeyTypeLinkedRecord;
  return whole && part.length == sizeof(int32_t) && !part.IsDescending();
}

void TBuild::LoadRange(const std::vector<TLoadedWord>& list, ptrdiff_t lo, ptrdiff_t hi) {
  if (lo > hi) return;
  const ptrdiff_t mid = lo + (hi - lo) / 2;
  const TLoadedWord& w = list[size_t(mid)];
  AddWord(w.word, w.number, w.hitCount);
  LoadRange(list, lo, mid - 1);
  LoadRange(list, mid + 1, hi);
}

void TBuild::LoadRecords(uint32_t lo, uint32_t hi) {
  if (lo > hi) return;
  const uint32_t mid = lo + (hi - lo) / 2;
  std::vector<uint8_t> record(words_.recordLength);
  if (Zet01::ReadRecordInto(r_.wordTable, mid, record.data(), nullptr, 0, ZetTable::kOrderRecords) == 0) {
    const ShortStr word = ZetTable::FieldText(words_, kWordField, record.data());
    int32_t number = 0;
    if (words_.hasAutoNumber) number = bytes::GetI32(record.data() + words_.FieldOffset(words_.autoNumberField));
    AddWord(word.view(), number, 0);
  }
  if (mid > lo) LoadRecords(lo, mid - 1);
  LoadRecords(mid + 1, hi);
}

void TBuild::LoadExistingWords() {
  const int w = r_.wordTable;
  if (IsProperWordTable(words_)) {
    std::vector<TLoadedWord> list;
    std::vector<uint8_t> record(words_.recordLength);
    const bool readHits = hasHitCount_ && !words_.countUnknown;
    words_.currentKey.fill(0);
    for (uint8_t status = Zet00::IndexFirst(w, kWordIndex); status == Zet00::kStatusFound;
         status = Zet00::IndexNext(w, kWordIndex)) {
      const uint8_t* key = words_.currentKey.data();
      int32_t hits = 0;
      if (readHits && Zet01::ReadRecordInto(w, Zet00::KeyRecordNumber(key), record.data(), nullptr, 0,
                                            ZetTable::kOrderRecords) == 0) {
        Common::FieldValue value;
        Common::GetFieldAsNumber(record.data(), words_.Place(kHitCountField), words_.version, value);
        hits = Common::RealToLongInt(value.number);
      }
      list.push_back({KeyWord(words_, key).str(), KeyWordNumber(words_, key), hits});
    }
    LoadRange(list, 0, ptrdiff_t(list.size()) - 1);
  } else {
    words_.orderMode = ZetTable::kOrderRecords;
    if (words_.recordCount > 0) LoadRecords(1, uint32_t(words_.recordCount));
  }
  nextWord_ = int32_t(std::max<uint32_t>(ReadNextAutoNumber(w), 1));
}

// ---------------------------------------------------------------------------
// Records

void TBuild::TakeWord(std::string_view word) {
  if (collectingExclusions_) {
    excluded_.emplace(word);
    return;
  }
  if (!excluded_.empty() && excluded_.count(word)) return;
  const uint32_t id = Lookup(word);
  if (id == kNoWord) return;
  TWordCounts& counts = counts_[id];
  // A word above the maximum is never written again: its hits stay in the
  // list until the run, which leaves them out.
  if (counts.hitCount > maxHits_) return;
  if (hasHitCount_) wordsAdded_ = true;
  if (counts.lastRecord == record_) return;
  counts.lastRecord = record_;
  if (counts.runHits++ == 0) runWords_.push_back(nodes_[id]);
  if (runRecords_.empty() || runRecords_.back().record != record_)
    runRecords_.push_back({record_, autoNumber_, weight_, uint32_t(hits_.size())});
  hits_.push_back(id);
  ++counts.hitCount;
  hitMemory_ += kHitMemory;
}

int TBuild::IndexRecords(int32_t& result) {
  const int rel = r_.relationTable;
  TZetTable& source = *ZetTable::Table(r_.source);
  TZetTable& relation = *ZetTable::Table(rel);
  source.orderMode = ZetTable::kOrderRecords;
  const uint16_t weightField = WeightFieldOf(r_.source, r_.weightField);

  if (const int error = MarkBuildUnderWay()) return error;
  fastKeys_ = DistinctWordNumbers() && EntryKeysInPairOrder();
  if (fastKeys_) {
    runs_.emplace(weightField != 0);
  } else {
    // The general way: sorters of half the memory limit each.
    const size_t sortBytes = size_t(memoryLimit_) / 2;
    relationKeys_.emplace(kRelationKeyLength, Zet00::KeyCompareProc(relation.version),
                          relation.indexes[kRelationIndex]->header.data(), sortBytes);
    entryKeys_.emplace(kEntryKeyLength, Zet00::KeyCompareProc(relation.version),
                       relation.indexes[kEntryIndex]->header.data(), sortBytes);
  }
  hits_.reserve(std::min<size_t>(size_t(memoryLimit_) / kHitMemory + 1, size_t(1) << 20));

  const int32_t count = std::max(source.recordCount, 0);
  step_ = std::max(count / kProgressSteps, 1);
  total_ = count + 2 * step_;
  Progress(0, total_);
  for (int32_t i = 1; i <= count; ++i) {
    if (i % step_ == 0) {
      // The progress procedure may write memos.
      memoWindow_ = {};
      if (Progress(i, total_)) {
        stopped_ = true;
        break;
      }
    }
    // A record that cannot be read gives no words, rather than those that
    // the record buffer still holds from the record before.
    if (Zet01::ReadRecord(r_.source, uint32_t(i)) != 0) {
      readFailed_ = true;
      continue;
    }
    source.currentRecord = uint32_t(i);
    record_ = uint32_t(i);
    autoNumber_ = Zet01::AutoNumberOf(r_.source);
    weight_ = uint16_t(FieldInteger(source, weightField));
    collectingExclusions_ = true;
    ExtractFieldWords(exclusionItems_, extractor_, &memoWindow_);
    collectingExclusions_ = false;
    ExtractFieldWords(items_, extractor_, &memoWindow_);
    excluded_.clear();
    if (hitMemory_ > memoryLimit_) {
      if (const int error = WriteHits()) return error;
      hitMemory_ = 0;
    }
  }
  Progress(count, total_);
  if (const int error = WriteHits()) return error;
  result = entries_;
  Progress(total_ - step_, total_);
  return 0;
}

// The relation table is taken over by the build: index 2 gets the
// description of a build under way (BuildingIndexDescription) and holds
// only the build mark (a query or an add refuses the index from then on,
// and so after any rebuild of it from the records), its count saying the records
// the table counts now, which the table's file keeps counting until the
// build is whole; every other index of the table is emptied and says
// unsettled, so that an open before then builds it from the records as
// they are. Each index file is replaced whole (ReplaceIndex): a kill leaves
// the old index or the new one. Nothing else of the table changes yet.
int TBuild::MarkBuildUnderWay() {
  const int rel = r_.relationTable;
  TZetTable& relation = *ZetTable::Table(rel);
  Zet01::ClearRecordCache(rel);
  relation.currentRecord = 0;
  ZetTable::ClearRecordBuffer(rel);
  if (relation.countUnknown || relation.recordCount < 0) {
    relation.recordCount = 0;
    relation.countUnknown = false;
  }
  // The file counts what the table counts in memory (appends not yet
  // flushed included), the count the mark's header names.
  if (const int error = Zet01::WriteRecordCount(rel)) return error;
  countBefore_ = relation.recordCount;
  const auto description = BuildingIndexDescription();
  std::copy(description.begin(), description.end(), relation.indexes[kRelationIndex]->header.begin());
  const TRelationKey mark = BuildMarkKey();
  if (const int error = Zet00::ReplaceIndex(rel, kRelationIndex, countBefore_, 1,
                                            [&](const Zet00::TKeySink& sink) { return sink(mark.data()) ? 0 : 1; }))
    return error;
  marked_ = true;
  for (int slot = Zet00::FirstIndexSlot(relation); slot <= relation.highestIndexSlot; ++slot)
    if (slot != kRelationIndex && relation.indexes[size_t(slot)])
      if (const int error = Zet00::ReplaceIndex(rel, slot, Zet00::kUnsettledCount, 0,
                                                [](const Zet00::TKeySink&) { return uint16_t(0); }))
        return error;
  entries_ = 0;
  return 0;
}

// The nodes' ranks become their places in tree order.
void TBuild::RankWords() {
  if (ranked_) return;
  uint32_t rank = 0;
  for (auto& entry : tree_) entry.second.rank = rank++;
  ranked_ = true;
}

int TBuild::WriteHits() {
  const int rel = r_.relationTable;
  TZetTable& relation = *ZetTable::Table(rel);
  const int32_t start = entries_;
  const bool compact = Option(kOptCompact);

  // The words written, in tree order, and the place of each one's hits.
  RankWords();
  std::erase_if(runWords_, [this](TWordNode* node) {
    const bool written = Written(*node);
    if (!written) Counts(*node).runHits = 0;
    return !written;
  });
  std::sort(runWords_.begin(), runWords_.end(),
            [](const TWordNode* a, const TWordNode* b) { return a->rank < b->rank; });
  // The place of each word's next hit, by id.
  std::vector<uint32_t> next(nodes_.size());
  uint32_t placed = 0;
  for (TWordNode* node : runWords_) {
    node->runFirst = next[node->id] = placed;
    placed += Counts(*node).runHits;
  }
  placed_.resize(placed);
  // The place of each record's first pair {auto number, entry} of index 1
  // (by place in runRecords_, the order of the records): the entries,
  // taken in ascending order, are dealt out to their records.
  pairNext_.assign(runRecords_.size() + 1, 0);
  for (size_t r = 0; r < runRecords_.size(); ++r) {
    const size_t end = r + 1 < runRecords_.size() ? runRecords_[r + 1].firstHit : hits_.size();
    for (size_t h = runRecords_[r].firstHit; h < end; ++h) {
      if (counts_[hits_[h]].runHits == 0) continue;
      placed_[next[hits_[h]]++] = uint32_t(r);
      ++pairNext_[r + 1];
    }
  }
  for (size_t r = 1; r < pairNext_.size(); ++r) pairNext_[r] += pairNext_[r - 1];
  pairs_.resize(placed);

  if (!compact) {
    // The records go out in blocks of consecutive records: each word's hits
    // latest first. Every record of the block starts as the empty record;
    // a record put into it sets its two fields. They take the places of the
    // table's records from the first on; the file's count stays the one the
    // build began with (the table counts in memory at least the records
    // written) until the build is whole.
    constexpr size_t kRecordsPerWrite = 4096;
    const size_t length = relation.recordLength;
    ZetTable::ClearRecordBuffer(rel);
    const size_t autoAt = relation.FieldOffset(kSourceAutoField), wordAt = relation.FieldOffset(kWordNumberField);
    std::vector<uint8_t> block(kRecordsPerWrite * length);
    for (size_t at = 0; at < block.size(); at += length)
      std::copy_n(relation.recordBuffer.begin(), length, block.begin() + ptrdiff_t(at));
    int32_t count = start;
    size_t inBlock = 0;
    auto writeBlock = [&]() {
      if (inBlock == 0) return 0;
      if (Zet01::WriteRecords(rel, uint32_t(count) + 1, block.data(), uint32_t(inBlock)) != 0)
        return WriteFailed(relation);
      count += int32_t(inBlock);
      relation.recordCount = std::max(relation.recordCount, count);
      inBlock = 0;
      return 0;
    };
    for (const TWordNode* node : runWords_) {
      for (uint32_t k = Counts(*node).runHits; k-- > 0;) {
        uint8_t* record = block.data() + inBlock * length;
        const uint32_t r = placed_[node->runFirst + k];
        const int32_t autoNumber = runRecords_[r].autoNumber;
        bytes::PutI32(record + autoAt, autoNumber);
        bytes::PutI32(record + wordAt, node->number);
        // The record's entry is its record number.
        pairs_[pairNext_[r]++] = {autoNumber, uint32_t(count) + uint32_t(inBlock) + 1};
        if (++inBlock == kRecordsPerWrite)
          if (const int error = writeBlock()) return error;
      }
    }
    if (const int error = writeBlock()) return error;
  }

  AddRunKeys(start);
  entries_ = start + int32_t(placed);
  for (TWordNode* node : runWords_) Counts(*node).runHits = 0;
  runWords_.clear();
  runRecords_.clear();
  hits_.clear();
  return 0;
}

// A run's pairs {auto number, entry} in key order. The records written
// dealt them out to their source records (a counting sort), so each
// record's come in entry order; records whose auto numbers rise with the
// record numbers are then in key order, others are sorted.
void TBuild::SortEntryPairs() {
  for (size_t i = 1; i < pairs_.size(); ++i) {
    if (pairs_[i] < pairs_[i - 1]) {
      std::sort(pairs_.begin(), pairs_.end());
      return;
    }
  }
}

void TBuild::AddRunKeys(int32_t start) {
  const bool compact = Option(kOptCompact);
  // Hit k of a word (ascending records) has the entry after the word's
  // first, counted down from its last.
  auto entryOf = [this, start](const TWordNode& node, uint32_t k) {
    return uint32_t(start) + node.runFirst + (Counts(node).runHits - k);
  };
  if (!fastKeys_) {
    for (const TWordNode* node : runWords_) {
      for (uint32_t k = 0; k < Counts(*node).runHits; ++k) {
        const TRunRecord& hit = runRecords_[placed_[node->runFirst + k]];
        std::array<uint8_t, kRelationKeyLength> key{};
        bytes::PutU32(key.data(), entryOf(*node, k));
        bytes::PutI32(key.data() + kRelKeyWord, node->number);
        bytes::PutU32(key.data() + kRelKeySource, hit.record);
        bytes::PutU16(key.data() + kRelKeyWeight, hit.weight);
        relationKeys_->Add(key.data());
        if (compact) continue;
        std::array<uint8_t, kEntryKeyLength> entry{};
        bytes::PutU32(entry.data(), entryOf(*node, k));
        bytes::PutI32(entry.data() + ZetTable::kKeyRecordNumber, hit.autoNumber);
        entryKeys_->Add(entry.data());
      }
    }
    return;
  }
  // Index 2: word number by word number.
  std::vector<TWordNode*> byNumber = runWords_;
  std::sort(byNumber.begin(), byNumber.end(),
            [](const TWordNode* a, const TWordNode* b) { return a->number < b->number; });
  runs_->BeginRelationRun();
  for (TWordNode* node : byNumber) {
    node->inRuns = true;
    runs_->AddSegment(node->number, entryOf(*node, 0), Counts(*node).runHits);
    for (uint32_t k = 0; k < Counts(*node).runHits; ++k) {
      const TRunRecord& hit = runRecords_[placed_[node->runFirst + k]];
      runs_->AddSegmentHit(hit.record, hit.weight);
    }
  }
  runs_->EndRelationRun();
  if (compact) return;
  SortEntryPairs();
  runs_->AddEntryRun(pairs_);
}

// Sorts keys by the order of an index and puts them into a new file of the
// index that replaces the old one whole, its header counting headerCount
// records; frees them.
int SortIntoNewIndex(int handle, int slot, int32_t headerCount, BTREES::TKeySorter& keys) {
  TZetTable& t = *ZetTable::Table(handle);
  if (keys.Sort(Zet00::KeyCompareProc(t.version), t.indexes[size_t(slot)]->header.data()) != 0) {
    keys.Clear();
    return Zet00::kErrIndexRead;
  }
  const int error = Zet00::ReplaceIndex(handle, slot, headerCount, uint32_t(keys.Size()),
                                        [&](const Zet00::TKeySink& sink) {
                                          keys.Rewind();
                                          for (const uint8_t* key; (key = keys.Next()) != nullptr;)
                                            if (!sink(key)) return uint16_t(Zet00::kErrIndexRead);
                                          return uint16_t(0);
                                        });
  keys.Clear();
  return error;
}

// Index 2 or index 1 of the relation table, from the keys the runs (or the
// sorters) gathered, into a new file that replaces the old one whole.
int TBuild::WriteIndexKeys(int slot, int32_t headerCount) {
  const int rel = r_.relationTable;
  if (!fastKeys_)
    return SortIntoNewIndex(rel, slot, headerCount, slot == kRelationIndex ? *relationKeys_ : *entryKeys_);
  const uint32_t count = uint32_t(entries_);
  const size_t readBytes = size_t(memoryLimit_);
  if (slot == kEntryIndex)
    return Zet00::ReplaceIndex(rel, kEntryIndex, headerCount, count, [&](const Zet00::TKeySink& sink) {
      return runs_->MergeEntryKeys(readBytes, sink);
    });
  std::vector<int32_t> numbers;
  for (const TWordNode* node : nodes_)
    if (node->inRuns) numbers.push_back(node->number);
  std::sort(numbers.begin(), numbers.end());
  return Zet00::ReplaceIndex(rel, kRelationIndex, headerCount, count, [&](const Zet00::TKeySink& sink) {
    return runs_->MergeRelationKeys(numbers, readBytes, sink);
  });
}

// ---------------------------------------------------------------------------
// The word table

void TBuild::PutWordRecord(const std::string& word, const TWordNode& node) {
  const int w = r_.wordTable;
  ZetTable::ClearRecordBuffer(w);
  PutWord(w, word);
  if (hasHitCount_) PutHitCount(words_, Counts(node).hitCount);
  if (words_.hasAutoNumber) PutInteger(words_, words_.autoNumberField, node.number);
}

int TBuild::RewriteWordTable() {
  const int w = r_.wordTable;
  if (const int error = EmptyTable(w)) return error;
  if (const int error = WriteNextAutoNumber(w, uint32_t(nextWord_))) return error;
  int32_t count = 0;
  int error = ForEachWrittenWord([&](const std::string& word, const TWordNode& node) {
    PutWordRecord(word, node);
    ++count;
    if (compactWords_) return 0;
    if (Zet01::WriteRecord(w, uint32_t(count)) != 0) return WriteFailed(words_);
    words_.recordCount = count;
    return 0;
  });
  if (error != 0) return error;
  const int32_t written = count;

  BTREES::TKeySorter wordKeys(uint16_t(Zet00::KeyLength(words_.indexes[kWordIndex]->header.data())),
                              Zet00::KeyCompareProc(words_.version), words_.indexes[kWordIndex]->header.data(),
                              size_t(memoryLimit_));
  count = 0;
  error = ForEachWrittenWord([&](const std::string& word, const TWordNode& node) {
    std::array<uint8_t, ZetTable::kMaxKeySize> key{};
    PutWordRecord(word, node);
    if (const int e = Zet00::MakeKey(w, kWordIndex, words_.recordBuffer.data(), key.data(), uint32_t(++count)))
      return e;
    wordKeys.Add(key.data());
    return 0;
  });
  if (error != 0 || (error = SortIntoNewIndex(w, kWordIndex, written, wordKeys)) != 0) return error;
  words_.recordCount = written;
  if ((error = Zet01::WriteRecordCount(w)) != 0) return error;

  if (Option(kOptCompact)) return 0;
  if (words_.hasAutoNumber && words_.indexes[0]) {
    BTREES::TKeySorter numberKeys(ZetTable::kKeyRecordNumber + sizeof(int32_t), Zet00::KeyCompareProc(words_.version),
                                  words_.indexes[0]->header.data(), size_t(memoryLimit_));
    count = 0;
    ForEachWrittenWord([&](const std::string&, const TWordNode& node) {
      std::array<uint8_t, ZetTable::kKeyRecordNumber + sizeof(int32_t)> key{};
      bytes::PutU32(key.data(), uint32_t(++count));
      bytes::PutI32(key.data() + ZetTable::kKeyRecordNumber, node.number);
      numberKeys.Add(key.data());
      return 0;
    });
    if ((error = SortIntoNewIndex(w, 0, written, numberKeys)) != 0) return error;
  }
  for (int slot = kWordIndex + 1; slot <= words_.highestIndexSlot; ++slot)
    if (words_.indexes[size_t(slot)])
      if (const int error = Zet00::RebuildIndex(w, slot)) return error;
  return 0;
}

// The word table's files reach the disk (while syncs are on) before the
// relation index that its words lead to.
int TBuild::SyncWordTable() {
  if (!LOWFILES::SyncWrites()) return 0;
  if (words_.tableFile && LOWFILES::SyncFile(*words_.tableFile) != 0) return WriteFailed(words_);
  for (int slot = Zet00::FirstIndexSlot(words_); slot <= words_.highestIndexSlot; ++slot)
    if (const BTREES::PTree tree = words_.indexes[size_t(slot)] ? Zet00::IndexTree(r_.wordTable, slot) : nullptr)
      if (LOWFILES::SyncFile(tree->file) != 0) return WriteFailed(words_);
  return 0;
}

// The relation table becomes the new index, once the word table is whole:
// index 1 first, then the count of the records written (0 when compact),
// then index 2 with the full-text keys' description, which ends the
// build's. Until index 2 is in place it keeps the description of a build
// under way, which every rebuild of it from the records at an open keeps:
// an open before then refuses the index, whatever records the count names.
// Then the other indexes from the records, and the bytes behind the last
// record are cut.
int TBuild::CommitRelation() {
  const int rel = r_.relationTable;
  TZetTable& relation = *ZetTable::Table(rel);
  const bool compact = Option(kOptCompact);
  const int32_t count = compact ? 0 : entries_;
  if (compact) {
    if (const int error = Zet00::ReplaceIndex(rel, kEntryIndex, count, 0,
                                              [](const Zet00::TKeySink&) { return uint16_t(0); }))
      return error;
  } else if (const int error = WriteIndexKeys(kEntryIndex, count)) {
    return error;
  }
  relation.recordCount = count;
  if (relation.tableFile && LOWFILES::SyncFile(*relation.tableFile) != 0) return WriteFailed(relation);
  if (const int error = Zet01::WriteRecordCount(rel)) return error;
  if (relation.tableFile && LOWFILES::SyncFile(*relation.tableFile) != 0) return WriteFailed(relation);
  const auto description = RelationIndexDescription();
  std::copy(description.begin(), description.end(), relation.indexes[kRelationIndex]->header.begin());
  if (const int error = WriteIndexKeys(kRelationIndex, count)) return error;
  marked_ = false;
  for (int slot = Zet00::FirstIndexSlot(relation); slot <= relation.highestIndexSlot; ++slot)
    if (slot != kRelationIndex && slot != kEntryIndex && relation.indexes[size_t(slot)])
      if (const int error = Zet00::RebuildIndex(rel, slot)) return error;
  Zet01::ClearRecordCache(rel);
  if (relation.tableFile &&
      LOWFILES::TruncateAt(*relation.tableFile, relation.CountedRecordsEnd()) != 0)
    return WriteFailed(relation);
  return Zet01::FlushTable(rel, true);
}

// Writes the description index 2 has in the slot (the first bytes of the
// index header) to its file, and syncs it while syncs are on; its keys and
// count stay as they are.
int WriteRelationIndexDescription(int rel) {
  TZetTable& relation = *ZetTable::Table(rel);
  const BTREES::PTree tree =
      Zet00::IndexAvailable(rel, kRelationIndex, false) ? Zet00::IndexTree(rel, kRelationIndex) : nullptr;
  const uint8_t* description = relation.indexes[kRelationIndex]->header.data();
  if (!tree || BTREES::WriteHeaders(tree, description, ZetTable::kKeyDescriptionSize, 0) != 0 ||
      (LOWFILES::SyncWrites() && LOWFILES::SyncFile(tree->file) != 0)) {
    Common::SetFileError(Common::kErrWrite, Zet00::IndexPath(relation, kRelationIndex));
    return Common::kErrWrite;
  }
  return 0;
}

// A rewrite of the word table alone leaves the relation table's records
// and keys as they are; yet a query finds the records of a word through its
// number in the word table. While the word table is rewritten, index 2's
// header says a build is under way (its keys stay), so that a kill or a
// failure before the word table is whole leaves the index refused; once
// the word table is flushed (and synced), the header says the full-text
// keys again. An index refused already stays so: the words read first may
// be those a cut-short build left. Nothing is held without an open
// relation table of full-text keys; one that may not be written refuses
// the rewrite (error 115 with its name) before the word table changes,
// since a kill in between would leave its index answering no records for
// the words not yet written again, without a refusal.
int TBuild::HoldRelationIndex() {
  const int rel = r_.relationTable;
  TZetTable* relation = ZetTable::Table(rel);
  if (!relation || !relation->isRelationTable || !HasFullTextKeys(*relation) || BuildUnderWay(*relation)) return 0;
  if (!relation->Writable()) {
    Common::SetFileError(Zet01::kErrNoWriteRight, Common::AppendStrCopy(relation->directory, relation->fileName));
    return Zet01::kErrNoWriteRight;
  }
  const auto description = BuildingIndexDescription();
  std::copy(description.begin(), description.end(), relation->indexes[kRelationIndex]->header.begin());
  held_ = true;
  return WriteRelationIndexDescription(rel);
}

int TBuild::ReleaseRelationIndex() {
  if (!held_) return 0;
  const int rel = r_.relationTable;
  const auto description = RelationIndexDescription();
  std::copy(description.begin(), description.end(),
            ZetTable::Table(rel)->indexes[kRelationIndex]->header.begin());
  if (const int error = WriteRelationIndexDescription(rel)) {
    // Whether the file says so or not, this process refuses the index too.
    const auto building = BuildingIndexDescription();
    std::copy(building.begin(), building.end(), ZetTable::Table(rel)->indexes[kRelationIndex]->header.begin());
    return error;
  }
  held_ = false;
  return 0;
}

// A build that failed after it took the relation table over leaves index
// 2 marked (refused until a build succeeds): its file has the description
// of a build under way, and so has the slot again, for a rebuild of the
// index in this process. The table's other indexes are built from the
// records it counts now, so that they agree with them.
void TBuild::AfterFailure() {
  if (!marked_) return;
  const int rel = r_.relationTable;
  TZetTable& relation = *ZetTable::Table(rel);
  const auto description = BuildingIndexDescription();
  std::copy(description.begin(), description.end(), relation.indexes[kRelationIndex]->header.begin());
  Zet01::ClearRecordCache(rel);
  for (int slot = Zet00::FirstIndexSlot(relation); slot <= relation.highestIndexSlot; ++slot)
    if (slot != kRelationIndex && relation.indexes[size_t(slot)]) Zet00::RebuildIndex(rel, slot);
}

int TBuild::Finish() {
  const int w = r_.wordTable;
  if (Option(kOptWordTableOnly)) {
    if (const int error = Zet01::FlushTable(w, true)) return error;
    if (const int error = SyncWordTable()) return error;
    return ReleaseRelationIndex();
  }
  if (compactWords_) {
    words_.recordCount = kCountUnknown;
    words_.countUnknown = true;
    if (const int error = Zet01::WriteRecordCount(w)) return error;
  }
  if (const int error = Zet01::FlushTable(w, true)) return error;
  if (const int error = SyncWordTable()) return error;
  // The words' numbers order the runs' keys of index 2.
  const int error = CommitRelation();
  tree_.clear();
  nodes_.clear();
  return error;
}

int32_t TBuild::Run() {
  compactWords_ = Option(kOptCompact) && IsProperWordTable(words_) && !Option(kOptWordTableOnly);
  stopWords_.Load(r_.stopWordFile);
  if (r_.maxHits > 0) maxHits_ = r_.maxHits;
  if (r_.memoryLimit > 0) memoryLimit_ = r_.memoryLimit;
  hasHitCount_ = HasHitCountField(words_);
  if (Option(kOptReadExisting)) LoadExistingWords();

  int32_t result = 0;
  int error = 0;
  if (!Option(kOptWordTableOnly)) {
    error = IndexRecords(result);
  } else {
    error = HoldRelationIndex();
  }
  if (error == 0 && (wordsAdded_ || Option(kOptWordTableOnly))) error = RewriteWordTable();
  if (error == 0 && !Option(kOptWordTableOnly)) Progress(total_, total_);
  if (error == 0) error = Finish();
  if (error != 0) AfterFailure();
  if (error == 0 && readFailed_) {
    error = Common::kErrRead;
    Common::SetFileError(error, Common::AppendStrCopy(ZetTable::Table(r_.source)->directory,
                                                      ZetTable::Table(r_.source)->fileName));
  }
  if (error == 0 && stopped_) {
    error = Zet00::kErrBreak;
    Common::SetFileError(error, {});
  }
  if (error != 0) return -error;
  return Option(kOptWordTableOnly) ? 0 : result;
}

}  // namespace

int32_t BuildIndex(const TIndexRequest& request, Zet00::TProgressProc progress) {
  std::vector<TFieldItem> items, exclusions;
  if (const int error = CheckRequest(request, (request.options & kOptWordTableOnly) == 0, items, exclusions))
    return -error;
  // A build is a sync point of the adds (fulltext_add.cpp): what they left
  // unsettled is settled before the build reads or empties the tables.
  for (const int slot : {request.wordTable, request.relationTable})
    if (const int error = SettleIndexes(slot)) return -error;
  if (const int error = Journal::EndEpoch(request.relationTable)) return -error;
  return TBuild(request, progress, std::move(items), std::move(exclusions)).Run();
}

}  // namespace FullText
