// Adding the current record of a table to its full-text index.
//
// Unlike the build, the add works through the ordinary record operations.
// Every word occurrence counts in the word table (so a word twice in the
// record counts twice), and one relation entry per distinct word is
// appended. The work goes in three steps, so that each word costs one
// look-up and each word record one change, however often the word occurs:
//   1. The record's words are collected: each distinct word as field 1
//      stores it, with its occurrences. Each spelling met is stored once
//      (a spelling met again finds its word by a hash of the spelling), and
//      where field 1 keeps a word as it is (an S field without a null flag
//      in a table of the Windows code page) storing it is cutting it to the
//      field's length, without a record.
//   2. Each distinct word is looked up once, in the order first met; a word
//      not known is appended with its occurrences as its hit count (so new
//      words get their numbers in the order met). Words that collate equal
//      (stored apart, as "Haus" and "HAUS") find the same record and add up.
//      A proper word table answers from the key found (its word and
//      number); another one reads the record.
//   3. The hit counts of the known words are written, each word record once
//      in record order. Where no index of the word table reads the hit
//      count, only the changed bytes are written: word records near each
//      other in the file are read with one read and their changed bytes
//      written with one write (Zet01::ChangeRecords; the bytes between them
//      are the file's own, and the write lands whole or not at all within
//      each page of the file).
//      Else each record goes through Zet01::UpdateRecord. Then the relation
//      entries are appended: in one block write behind the last relation
//      record, with the keys of index 1 made from each record and those of
//      index 2 put together from the entry (AppendOwnEntries; they wait in
//      a journal, see below). A relation
//      table that is not the pair's plain own (an alias or aliased, another
//      or a unique index) takes each entry through Zet01::AppendRecord
//      instead, its index 2 key put right afterwards.
// The buffers of the steps live from add to add (an add made while another
// runs gets its own). The test switch SetPlainAdd takes the plain way at
// every step: each occurrence stored through a record and hashed, each word
// read through its record, each count written by a write of its own
// (Zet01::WriteRecordChange); the files come out the same byte for byte.
// Each index is marked unsettled on disk at its first change (zet01_edit.h),
// so a crash half-way leaves indexes that are rebuilt at the next open. A
// kill during the hit-count writes leaves some words counted and others
// not (those of the pages written first), as a kill between two updates did
// before; each count is old or new, never a mix of both.
//
// What reaches the files at the end of an add. A kill may lose nothing an
// add that returned did, and that takes the records: the hit counts are
// written in place, the new words and the relation entries appended, and
// then the record count of each table that grew is written (a record beyond
// the file's count is lost at a kill). Index 2 of the relation table cannot
// be built again from the relation records (fulltext.h): its keys go to its
// journal before the relation records (fulltext_journal.h) and wait in the
// index layer's queue, index 2 on disk staying as last settled, until a
// sync point puts them in in key order, leaf by leaf, and settles it (or
// they pass the build's default memory limit). The other indexes, those of
// the word table and index 1 of the relation table, are built again from
// the records at an open that finds them unsettled: their changed pages
// stay in the page cache (written when they are evicted), their indexes
// unsettled on disk, until a sync point settles them (SettleIndexes):
//   - a query (MarkRecords, CountRecords) and a build, for their tables;
//   - a flush or close of the table, and so a delete of a source record or
//     the entries of a copied record (the relation table).
// Every other reader in the process goes through the same page cache and
// the index layer, which makes the waiting keys first, and finds the keys as
// they are. A kill between adds thus costs the rebuild of those indexes and
// putting in the journal's keys at the next open, loses no add that
// returned, and leaves every query answering. Each add still ends with the
// flushes that settle both tables whole (its waiting keys too, through the
// journal, so a kill inside that settle loses none either) while syncs are
// on (the user asked for durability against a machine stop), with a compact
// index or a word table of unknown count (their counts live in index
// headers, which only a flush writes), and under the test switch
// SetSettleEachAdd, which puts index 2's keys straight into the tree.
// An add that fails after its relation entries went in (the count or a
// flush not written) takes them back in memory (TakeBackOwnEntries), so
// that a caller who makes it again gets each entry once; the deletes of
// their keys reach the files only as a kill leaves nothing wrong: index 1
// says unsettled on disk first, and index 2's wait in a journal (one begins
// for them where the failure settled the index, the keys in: a kill then
// puts the index back and takes them out again). An add that fails and
// leaves no entries writes the hit counts of the word records it changed
// back as they were before it (TakeBackHitCounts), so that the add made
// again counts each occurrence once; a word it appended stays, with no
// hits.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/base/lowfiles.h"
#include "engine/base/uppercas.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/fulltext/fulltext.h"
#include "engine/storage/fulltext/fulltext_internal.h"
#include "engine/storage/fulltext/fulltext_journal.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zettable_fields.h"

namespace FullText {
namespace {

using ZetTable::TZetTable;

// Slots of the word groups' table at first.
constexpr size_t kFirstGroupSlots = 64;

// Drops every number met before, keeping the order of the others. Numbers
// repeat only where words stored apart collate equal, so a sorted copy
// shows first whether there is anything to drop.
void KeepFirstOfEach(std::vector<int32_t>& numbers, std::vector<int32_t>& sorted) {
  sorted.assign(numbers.begin(), numbers.end());
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return;
  std::vector<uint32_t> byNumber(numbers.size());
  for (uint32_t i = 0; i < byNumber.size(); ++i) byNumber[i] = i;
  std::stable_sort(byNumber.begin(), byNumber.end(), [&](uint32_t a, uint32_t b) { return numbers[a] < numbers[b]; });
  std::vector<bool> repeated(numbers.size());
  for (size_t k = 1; k < byNumber.size(); ++k)
    repeated[byNumber[k]] = numbers[byNumber[k]] == numbers[byNumber[k - 1]];
  size_t kept = 0;
  for (size_t i = 0; i < numbers.size(); ++i)
    if (!repeated[i]) numbers[kept++] = numbers[i];
  numbers.resize(kept);
}

// How many characters of a word field 1 stores when it keeps them as they
// are: an S field without a null flag in a table of the Windows code page
// (PutStoredWord then cuts the word to the field's length and no more);
// else 0.
size_t PlainStoredLength(const TZetTable& words) {
  if (!words.ValidField(kWordField) || !words.IsStored(kWordField)) return 0;
  const Common::FieldPlace place = words.Place(kWordField);
  if (place.type() != Common::kTypeString || Common::HasNullFlag(place.typeByte) ||
      words.version < Common::kFirstVersionWithDoubles)
    return 0;
  return place.sizeCode;
}

// The record operations tell the cursors of a change; none made these.
constexpr int kNoCursor = 0;

bool g_settleEachAdd = false;
bool g_plainAdd = false;

// The bytes a key waiting for index 2 takes in the index layer's queue; up
// to the build's default memory limit of them wait (a test may set less).
constexpr size_t kWaitingKeyBytes = kRelationKeyLength + 1;
size_t g_waitingKeysLimit = size_t(kDefaultMemoryLimit);
std::vector<Journal::TKey> g_journalKeys;

// The adds of a plain own relation table put index 2's keys in its journal
// (fulltext_journal.h), except under the test switch; while syncs are on
// each add settles them before it returns.
bool DefersIndexTwo() { return !g_settleEachAdd; }

// Texts found by hashing, open addressing: each slot holds an entry number
// + 1 (0: free); a power of two of slots, at least twice the entries.
class TTextSlots {
 public:
  void Clear() { std::fill(slots_.begin(), slots_.end(), 0u); }
  // The slot of text's entry, or the free slot where it goes. `entries`
  // entries exist; textOf(i) is the text of entry i. Room for one more is
  // made first.
  template <class TTextOf>
  uint32_t* Find(std::string_view text, size_t entries, const TTextOf& textOf) {
    if (2 * (entries + 1) > slots_.size()) {
      slots_.assign(std::max<size_t>(kFirstGroupSlots, 2 * slots_.size()), 0);
      for (uint32_t e = 0; e < entries; ++e) *Lookup(textOf(e), textOf) = e + 1;
    }
    return Lookup(text, textOf);
  }

 private:
  template <class TTextOf>
  uint32_t* Lookup(std::string_view text, const TTextOf& textOf) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = std::hash<std::string_view>{}(text) & mask;; i = (i + 1) & mask)
      if (slots_[i] == 0 || textOf(slots_[i] - 1) == text) return &slots_[i];
  }

  std::vector<uint32_t> slots_;
};

// A distinct word of the record as field 1 stores it, with its
// occurrences.
struct TWordGroup {
  ShortStr stored;
  int32_t hits = 0;
};

// A spelling of a word as the record holds it and the group it is stored
// in: a spelling met again skips storing it.
struct TSpelling {
  uint32_t offset = 0;  // in TAddWork::spellingText
  uint16_t length = 0;
  uint32_t group = 0;
};

// What an add collects, kept from add to add so that its buffers are
// allocated once.
struct TAddWork {
  std::vector<uint8_t> probe;  // a word record to store words in
  std::vector<uint8_t> old;    // a counted word record as it was
  std::vector<TWordGroup> groups;  // in the order first met
  TTextSlots groupSlots;           // the groups by their stored words
  std::vector<TSpelling> spellings;
  std::string spellingText;
  TTextSlots spellingSlots;        // the spellings by their text
  std::vector<std::pair<uint32_t, int32_t>> counted;  // word record, hits to add
  std::vector<uint32_t> recnos;  // the records whose hit counts are written
  // The word records the add changed with their hit counts before it (0
  // for a word it appended), in the order changed; and the counts that a
  // failed add writes back (TakeBackHitCounts), by record.
  std::vector<std::pair<uint32_t, int32_t>> before;
  std::vector<int32_t> restored;
  std::vector<int32_t> numbers;  // distinct, in the order met
  std::vector<int32_t> sortedNumbers;
  std::vector<TEntry> entries;

  void Clear(size_t recordLength) {
    probe.assign(recordLength, 0);
    groups.clear();
    groupSlots.Clear();
    spellings.clear();
    spellingText.clear();
    spellingSlots.Clear();
    counted.clear();
    before.clear();
    numbers.clear();
    entries.clear();
  }
};

// The work of the add under way; an add made while another one runs (from
// a notification) gets its own.
TAddWork g_work;
bool g_workInUse = false;

class TWorkLease {
 public:
  TWorkLease() : shared_(!g_workInUse) {
    if (shared_)
      g_workInUse = true;
    else
      own_ = std::make_unique<TAddWork>();
  }
  ~TWorkLease() {
    if (shared_) g_workInUse = false;
  }
  TWorkLease(const TWorkLease&) = delete;
  TWorkLease& operator=(const TWorkLease&) = delete;
  TAddWork& Work() { return shared_ ? g_work : *own_; }

 private:
  bool shared_;
  std::unique_ptr<TAddWork> own_;
};

class TAdd {
 public:
  TAdd(const TIndexRequest& request, TAddWork& work)
      : r_(request),
        words_(*ZetTable::Table(request.wordTable)),
        relation_(*ZetTable::Table(request.relationTable)),
        source_(*ZetTable::Table(request.source)),
        w_(work) {}

  int Run(const std::vector<TFieldItem>& items);

 private:
  bool Option(uint16_t bit) const { return (r_.options & bit) != 0; }
  void TakeWord(std::string_view word);
  uint32_t GroupOf(std::string_view word);
  int LookUpWords();
  bool SeekWord(const ShortStr& stored, uint32_t& recno, int32_t& number);
  int AppendNewWord(const ShortStr& stored, int32_t hits, int32_t& number);
  bool HitCountInKeys() const;
  int WriteHitCounts();
  int PutHitCounts(const std::function<int32_t(size_t i, int32_t hits)>& newHits);
  void TakeBackHitCounts(bool tell);
  int Finish();

  const TIndexRequest& r_;
  TZetTable& words_;
  TZetTable& relation_;
  TZetTable& source_;
  TAddWork& w_;
  TStopWords stopWords_;
  bool properWords_ = false;  // the word table's index 1 holds word and number
  // Field 1 stores a word as its first plainStore_ characters (an S field
  // without a null flag in a table of the Windows code page); 0: it takes
  // the way through the record.
  size_t plainStore_ = 0;
  int32_t sourceAuto_ = 0;
  uint32_t sourceRecord_ = 0;
  uint16_t weight_ = 0;
  bool wordsChanged_ = false;
  int32_t wordCount_ = 0;   // the tables' record counts before the add
  int32_t entryCount_ = 0;
};

void TAdd::TakeWord(std::string_view word) {
  if (g_plainAdd) {
    ++w_.groups[GroupOf(word)].hits;
    return;
  }
  // The spelling as met first: storing it (cut, in the table's code page)
  // is the same every time.
  const auto spellingOf = [this](size_t i) {
    const TSpelling& sp = w_.spellings[i];
    return std::string_view(w_.spellingText).substr(sp.offset, sp.length);
  };
  uint32_t* slot = w_.spellingSlots.Find(word, w_.spellings.size(), spellingOf);
  if (*slot == 0) {
    const uint32_t group = GroupOf(word);
    w_.spellings.push_back({uint32_t(w_.spellingText.size()), uint16_t(word.size()), group});
    w_.spellingText.append(word);
    *slot = uint32_t(w_.spellings.size());
  }
  ++w_.groups[w_.spellings[*slot - 1].group].hits;
}

// The group of the word as field 1 stores it, a new one (no hits yet) when
// none stores it so.
uint32_t TAdd::GroupOf(std::string_view word) {
  ShortStr stored;
  if (plainStore_ && !g_plainAdd) {
    stored.assign(word, plainStore_);
  } else {
    std::fill(w_.probe.begin(), w_.probe.end(), uint8_t(0));
    stored = PutStoredWord(words_, w_.probe.data(), word);
  }
  uint32_t* slot = w_.groupSlots.Find(stored.view(), w_.groups.size(),
                                      [this](size_t g) { return w_.groups[g].stored.view(); });
  if (*slot == 0) {
    w_.groups.push_back({stored, 0});
    *slot = uint32_t(w_.groups.size());
  }
  return *slot - 1;
}

// Seeks a stored word in index 1: its record and word number. A proper
// word table answers from the key found; another one reads the record,
// which is then the current one.
bool TAdd::SeekWord(const ShortStr& stored, uint32_t& recno, int32_t& number) {
  const int w = r_.wordTable;
  std::fill(w_.probe.begin(), w_.probe.end(), uint8_t(0));
  ZetTable::SetFieldText(words_, kWordField, w_.probe.data(), stored.view());
  Zet00::MakeKey(w, kWordIndex, w_.probe.data(), words_.currentKey.data(), 0);
  if (Zet00::IndexSeek(w, kWordIndex) != Zet00::kStatusFound) return false;
  const uint8_t* key = words_.currentKey.data();
  recno = Zet00::KeyRecordNumber(key);
  if (properWords_ && !g_plainAdd) {
    number = KeyWordNumber(words_, key);
    return UPPERCAS::CollateCompare(KeyWord(words_, key), stored) == 0;
  }
  words_.currentRecord = recno;
  if (Zet01::RereadCurrentRecord(w) != 0 ||
      UPPERCAS::CollateCompare(ZetTable::FieldText(words_, kWordField, words_.recordBuffer.data()), stored) != 0)
    return false;
  number = Zet01::AutoNumberOf(w);
  return true;
}

// Step 2: the word numbers of the record's words, new words appended and
// the hits of known ones collected for WriteHitCounts.
int TAdd::LookUpWords() {
  const bool counting = !Option(kOptNoNewWords) && HasHitCountField(words_);
  for (const TWordGroup& g : w_.groups) {
    int32_t number = 0;
    uint32_t recno = 0;
    if (SeekWord(g.stored, recno, number)) {
      if (counting) w_.counted.push_back({recno, g.hits});
    } else {
      number = 0;
      if (!Option(kOptNoNewWords))
        if (const int error = AppendNewWord(g.stored, g.hits, number)) return error;
    }
    if (number != 0) w_.numbers.push_back(number);
  }
  KeepFirstOfEach(w_.numbers, w_.sortedNumbers);
  return 0;
}

int TAdd::AppendNewWord(const ShortStr& stored, int32_t hits, int32_t& number) {
  const int w = r_.wordTable;
  if (const int error = Zet01::ReadRecord(w, 0)) return error;
  PutWord(w, stored.view());
  if (HasHitCountField(words_)) PutHitCount(words_, hits);
  if (const int error = Zet01::AssignAutoNumber(w)) return error;
  wordsChanged_ = true;
  if (const int error = Zet01::AppendRecord(w, false, kNoCursor)) return error;
  if (HasHitCountField(words_)) w_.before.push_back({words_.currentRecord, 0});
  number = Zet01::AutoNumberOf(w);
  return 0;
}

// Some index key of the word table reads the hit count (or may: an
// expression key reads any field).
bool TAdd::HitCountInKeys() const {
  for (int s = Zet00::FirstIndexSlot(words_); s <= words_.highestIndexSlot; ++s) {
    const auto& index = words_.indexes[size_t(s)];
    if (!index) continue;
    const uint8_t* description = index->header.data();
    if (Zet00::IsExpressionKey(description)) return true;
    for (size_t i = 0, n = Zet00::PartCount(description); i < n; ++i) {
      const Zet00::TKeyPart part = Zet00::KeyPart(description, i);
      if (!part.IsVariable() && part.Number() == kHitCountField) return true;
    }
  }
  return false;
}

// Step 3 for the word table: each counted word record once, in record order.
int TAdd::WriteHitCounts() {
  if (w_.counted.empty()) return 0;
  std::sort(w_.counted.begin(), w_.counted.end());
  // The hits of each record together.
  size_t records = 0;
  for (size_t i = 0; i < w_.counted.size(); ++i) {
    if (records > 0 && w_.counted[records - 1].first == w_.counted[i].first)
      w_.counted[records - 1].second += w_.counted[i].second;
    else
      w_.counted[records++] = w_.counted[i];
  }
  w_.counted.resize(records);
  wordsChanged_ = true;
  w_.recnos.clear();
  for (const auto& [recno, hits] : w_.counted) w_.recnos.push_back(recno);
  return PutHitCounts([this](size_t i, int32_t hits) {
    w_.before.push_back({w_.recnos[i], hits});
    return hits + w_.counted[i].second;
  });
}

// Writes the hit counts of the word records w_.recnos (ascending, each
// once): record i gets newHits(i, its count as read). Where no index of the
// word table reads the hit count, only the changed bytes are written (the
// records of one page of the file read and written at once); else each
// record goes through Zet01::UpdateRecord.
int TAdd::PutHitCounts(const std::function<int32_t(size_t i, int32_t hits)>& newHits) {
  const int w = r_.wordTable;
  const bool plainWrite = !words_.countUnknown && !HitCountInKeys();
  if (plainWrite && !g_plainAdd) {
    size_t next = 0;
    const int error = Zet01::ChangeRecords(w, w_.recnos, [&](uint32_t, uint8_t* record) {
      const size_t i = next++;
      PutHitCountIn(words_, record, newHits(i, FieldIntegerIn(words_, kHitCountField, record)));
    });
    if (error != 0)
      Common::SetFileError(Common::kErrWrite, Common::AppendStrCopy(words_.directory, words_.fileName));
    return error == 0 ? 0 : Common::kErrWrite;
  }
  for (size_t i = 0; i < w_.recnos.size(); ++i) {
    const uint32_t recno = w_.recnos[i];
    words_.currentRecord = recno;
    if (const int error = Zet01::RereadCurrentRecord(w)) return error;
    w_.old.assign(words_.recordBuffer.begin(), words_.recordBuffer.end());
    const std::vector<uint8_t>& old = w_.old;
    PutHitCount(words_, newHits(i, FieldInteger(words_, kHitCountField)));
    if (plainWrite) {
      if (Zet01::WriteRecordChange(w, recno, old.data()) != 0) {
        Common::SetFileError(Common::kErrWrite, Common::AppendStrCopy(words_.directory, words_.fileName));
        return Common::kErrWrite;
      }
      continue;
    }
    bool keysChanged = false;
    if (const int error = Zet01::UpdateRecord(w, old.data(), keysChanged, kNoCursor, false, false)) return error;
  }
  return 0;
}

// An add that failed and leaves no entries writes back the hit counts of
// the word records it changed as they were before it (a word it appended
// keeps its record, with no hits), whichever of its writes reached the
// file: a caller who makes the add again counts each occurrence once. A
// record changed twice (a word appended, then a spelling stored apart
// counted on it) gets its first count. The add answers its own error; a
// write back that fails (reported too) leaves the counts as it finds them.
// With tell the cursors over the word table hear of the change.
void TAdd::TakeBackHitCounts(bool tell) {
  if (w_.before.empty()) return;
  std::stable_sort(w_.before.begin(), w_.before.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  w_.recnos.clear();
  w_.restored.clear();
  for (const auto& [recno, hits] : w_.before) {
    if (!w_.recnos.empty() && w_.recnos.back() == recno) continue;
    w_.recnos.push_back(recno);
    w_.restored.push_back(hits);
  }
  w_.before.clear();
  const auto savedKey = words_.currentKey;
  const uint32_t savedRecord = words_.currentRecord;
  PutHitCounts([this](size_t i, int32_t) { return w_.restored[i]; });
  words_.currentKey = savedKey;
  words_.currentRecord = savedRecord;
  if (tell && Zet01::NotifySwitch()) EngineHooks::NotifyTableChanged(r_.wordTable, kNoCursor);
}

// The full-text key of an entry (fulltext.h): the source record and the
// weight are the entry's, whatever the key parts would read from the
// relation record.
void PutRelationKey(uint8_t* key, uint32_t entry, uint32_t sourceRecord, const TEntry& e) {
  bytes::PutU32(key, entry);
  bytes::PutI32(key + kRelKeyWord, e.word);
  bytes::PutU32(key + kRelKeySource, sourceRecord);
  bytes::PutU16(key + kRelKeyWeight, e.weight);
}

// While it lives, field 1 of the relation table reads as a record of the
// source table, as the full-text key's part says: the appends then make the
// key with the source record themselves (an auto number the source does not
// hold, or a weight that differs, still gets its key put right afterwards).
class TSourceBinding {
 public:
  TSourceBinding(TZetTable& relation, int source) : relation_(relation) {
    if (relation_.bindings.size() <= kSourceAutoField || source <= 0 || source > ZetTable::kTableSlots) return;
    bound_ = true;
    saved_ = relation_.bindings[kSourceAutoField].linkedTable;
    relation_.bindings[kSourceAutoField].linkedTable = uint8_t(source);
  }
  ~TSourceBinding() {
    if (bound_) relation_.bindings[kSourceAutoField].linkedTable = saved_;
  }
  TSourceBinding(const TSourceBinding&) = delete;
  TSourceBinding& operator=(const TSourceBinding&) = delete;

 private:
  TZetTable& relation_;
  bool bound_ = false;
  uint8_t saved_ = 0;
};

// The relation table is the pair's own as a build makes it, so that its
// entries may be written by hand (AppendOwnEntries): its count is known, it
// is no alias and none is open of it, and its indexes are index 1 and the
// full-text index 2, neither unique.
bool PlainOwnRelation(int rel, const TZetTable& relation) {
  if (relation.aliasOf != 0 || relation.countUnknown || relation.recordCount < 0 || !HasFullTextKeys(relation))
    return false;
  for (int s = 0; s <= relation.highestIndexSlot; ++s) {
    if (!relation.indexes[size_t(s)]) continue;
    if ((s != kEntryIndex && s != kRelationIndex) || Zet00::IsUniqueIndex(relation, s)) return false;
  }
  for (int slot = 1; slot <= ZetTable::OpenCount(); ++slot)
    if (const TZetTable* t = ZetTable::Table(slot); slot != rel && t && t->aliasOf == rel) return false;
  return true;
}

// The entries as relation records behind the last one, in one block write,
// and their keys: index 1's made from each record, index 2's from the entry
// (the source record and the weight are no field of the record). What
// Zet01::AppendRecord does for each, for a plain own relation table: the
// indexes are marked unsettled first; an insert that fails takes the keys
// inserted before it out again (an index whose key cannot be taken out is
// built again from the records) and the count back, the records' bytes
// behind it left to the next append; the cursors hear of the change once.
// Deferred (DefersIndexTwo), index 2's keys go to the journal first and
// join the index layer's queue once index 1 holds its keys; the index's
// count in memory says unsettled meanwhile, so the edit marks only index 1
// unsettled on disk.
// The relation records of the entries, one behind the other.
std::vector<uint8_t> EntryRecords(int rel, int32_t sourceAuto, const std::vector<TEntry>& entries) {
  TZetTable& relation = *ZetTable::Table(rel);
  const size_t length = relation.recordLength;
  ZetTable::ClearRecordBuffer(rel);
  std::vector<uint8_t> records(entries.size() * length);
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* record = records.data() + i * length;
    std::copy_n(relation.recordBuffer.begin(), length, record);
    bytes::PutI32(record + relation.FieldOffset(kSourceAutoField), sourceAuto);
    bytes::PutI32(record + relation.FieldOffset(kWordNumberField), entries[i].word);
  }
  return records;
}

int AppendOwnEntries(int rel, int32_t sourceAuto, uint32_t sourceRecord, const std::vector<TEntry>& entries) {
  TZetTable& relation = *ZetTable::Table(rel);
  if (entries.empty()) return 0;
  const bool defer = DefersIndexTwo();
  // Keys put straight into the tree leave no waiting keys before them.
  if (!defer)
    if (const int error = Journal::EndEpoch(rel)) return error;
  // Index 2's waiting keys stay waiting: the index is only opened.
  if (!Zet00::IndexAvailable(rel, kEntryIndex, false) ||
      !(defer ? Zet00::IndexOpenForChanges(rel, kRelationIndex) : Zet00::IndexAvailable(rel, kRelationIndex, false)))
    return Common::kErrWrite;
  const uint32_t first = uint32_t(relation.recordCount) + 1;
  std::vector<Journal::TKey>& journalKeys = g_journalKeys;
  if (defer) {
    // The keys wait in memory up to the limit, then the index is settled.
    if ((Journal::EpochKeys(rel) + entries.size()) * kWaitingKeyBytes > g_waitingKeysLimit)
      if (const int error = Journal::EndEpoch(rel)) return error;
    journalKeys.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
      PutRelationKey(journalKeys[i].data(), first + uint32_t(i), sourceRecord, entries[i]);
    // The keys are in the journal before the records they name.
    if (const int error = Journal::WriteAddKeys(rel, first, journalKeys)) return error;
  }
  if (const int error = Zet01::BeginIndexChange(rel)) return error;
  const size_t length = relation.recordLength;
  const std::vector<uint8_t> records = EntryRecords(rel, sourceAuto, entries);
  if (Zet01::WriteRecords(rel, first, records.data(), uint32_t(entries.size())) != 0) {
    Common::SetFileError(Common::kErrWrite, Common::AppendStrCopy(relation.directory, relation.fileName));
    return Common::kErrWrite;
  }
  relation.recordCount += int32_t(entries.size());
  ZetTable::ShareRecordCount(rel);

  // The keys go in two per entry, index 1's first; key k is that of entry
  // k / 2 in index kEntryIndex + k % 2.
  static_assert(kRelationIndex == kEntryIndex + 1);
  const auto makeKey = [&](size_t k, uint8_t* key) {
    const size_t i = k / 2;
    const uint32_t entry = first + uint32_t(i);
    if (k % 2 == 1) {
      PutRelationKey(key, entry, sourceRecord, entries[i]);
      return 0;
    }
    return Zet00::MakeKey(rel, kEntryIndex, records.data() + i * length, key, entry);
  };
  const size_t keys = 2 * entries.size();
  size_t inserted = 0;
  // An insert that failed may have put its key in all the same: a write
  // behind the key's page (the tree's header, a page of a split) failed,
  // and the tree wrote back what it could (btrees.h rule 5).
  bool insertFailed = false;
  // Deferred, index 2's keys join its queue once index 1 holds all of its
  // own; a queued key that fails comes back out of the queue with them.
  for (; inserted < keys; inserted += defer ? 2 : 1) {
    if (makeKey(inserted, relation.currentKey.data()) != 0) break;
    if (Zet00::IndexInsertKey(rel, kEntryIndex + int(inserted % 2)) != Zet00::kStatusFound) {
      insertFailed = true;
      break;
    }
  }
  if (defer && inserted >= keys) {
    inserted = 0;
    if (Zet00::MakeRoomForKeyChanges(rel, kRelationIndex, entries.size(), true) == 0)
      for (; inserted < keys; inserted += 2)
        if (Zet00::QueueKeyChange(rel, kRelationIndex, nullptr, journalKeys[inserted / 2].data()) !=
            Zet00::kStatusFound)
          break;
    if (inserted < keys) {
      // The keys queued come back out; index 1's keys are taken out below,
      // as after a key of index 2 that failed behind them all.
      for (size_t k = 0; k < inserted; k += 2)
        Zet00::QueueKeyChange(rel, kRelationIndex, journalKeys[k / 2].data(), nullptr);
      inserted = keys - 1;
    } else {
      inserted = keys;
    }
  }
  if (inserted < keys) {
    const int failed = kEntryIndex + int(inserted % 2);
    std::set<int> lost;
    // The failed key comes out too where it went in; its index holds none
    // of the entries' keys afterwards, or is built again from the records.
    const size_t failedKey = inserted;
    for (size_t k = inserted + (insertFailed ? 1 : 0); k-- > 0;) {
      const int s = kEntryIndex + int(k % 2);
      if (defer && s == kRelationIndex) continue;
      if (lost.count(s)) continue;
      if (makeKey(k, relation.currentKey.data()) != 0) {
        lost.insert(s);
        continue;
      }
      const uint8_t status = Zet00::IndexDeleteKey(rel, s);
      if (status != Zet00::kStatusFound && !(k == failedKey && status == Zet00::kStatusNone)) lost.insert(s);
    }
    relation.recordCount = int32_t(first) - 1;
    ZetTable::ShareRecordCount(rel);
    for (int s : lost) Zet00::RebuildIndex(rel, s);
    Common::SetFileError(Zet00::kErrIndexCreate, Zet00::IndexPath(relation, failed));
    return Zet00::kErrIndexCreate;
  }
  relation.currentRecord = first + uint32_t(entries.size()) - 1;
  if (Zet01::NotifySwitch()) EngineHooks::NotifyTableChanged(rel, kNoCursor);
  return 0;
}

// Takes back the entries of an add that failed behind AppendOwnEntries (the
// count or a flush not written): the count goes back in front of them and
// their keys come out of both indexes, so that the next add writes its
// entries in their place, as after an add that failed before them (its
// journal record replaces theirs, and entries behind the count are never
// put back from the journal). An index 1 whose key cannot be taken out is
// built again from the records; index 2 put back from its journal (the
// index layer, on the failure) holds no key behind the count.
void TakeBackOwnEntries(int rel, int32_t sourceAuto, uint32_t sourceRecord, const std::vector<TEntry>& entries) {
  TZetTable& relation = *ZetTable::Table(rel);
  const uint32_t first = uint32_t(relation.recordCount) - uint32_t(entries.size()) + 1;
  const std::vector<uint8_t> records = EntryRecords(rel, sourceAuto, entries);
  if (DefersIndexTwo()) {
    // A failure that put index 2 back through its journal settled it with
    // the keys in: their deletes wait in a journal too, which gives them
    // back to an open after a kill and takes them out again.
    std::vector<Journal::TKey>& keys = g_journalKeys;
    keys.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
      PutRelationKey(keys[i].data(), first + uint32_t(i), sourceRecord, entries[i]);
    Journal::BeforeTakeBack(rel, first, keys);
  }
  // Index 1 (and an index 2 that no journal keeps) says unsettled on disk
  // before any delete reaches its pages; one that cannot is built again.
  bool lost = Zet01::BeginIndexChange(rel) != 0;
  relation.recordCount = int32_t(first) - 1;
  ZetTable::ShareRecordCount(rel);
  for (size_t i = entries.size(); i-- > 0;) {
    const uint32_t entry = first + uint32_t(i);
    if (!lost && (Zet00::MakeKey(rel, kEntryIndex, records.data() + i * relation.recordLength,
                                 relation.currentKey.data(), entry) != 0 ||
                  Zet00::IndexDeleteKey(rel, kEntryIndex) == Zet00::kStatusFailed))
      lost = true;
    PutRelationKey(relation.currentKey.data(), entry, sourceRecord, entries[i]);
    Zet00::IndexDeleteKey(rel, kRelationIndex);
  }
  if (lost) Zet00::RebuildIndex(rel, kEntryIndex);
  if (relation.currentRecord >= first) relation.currentRecord = first - 1;
  if (Zet01::NotifySwitch()) EngineHooks::NotifyTableChanged(rel, kNoCursor);
}

int AppendEntries(int rel, int source, int32_t sourceAuto, uint32_t sourceRecord, const std::vector<TEntry>& entries) {
  TZetTable& relation = *ZetTable::Table(rel);
  if (PlainOwnRelation(rel, relation)) return AppendOwnEntries(rel, sourceAuto, sourceRecord, entries);
  const bool fullText = HasFullTextKeys(relation);
  const TSourceBinding binding(relation, fullText ? source : 0);
  std::array<uint8_t, ZetTable::kMaxKeySize> made{};
  std::array<uint8_t, ZetTable::kMaxKeySize> wanted{};
  for (const TEntry& e : entries) {
    ZetTable::ClearRecordBuffer(rel);
    PutInteger(relation, kSourceAutoField, sourceAuto);
    PutInteger(relation, kWordNumberField, e.word);
    // Flushed by the caller, after the keys are put right: until then the
    // index headers say the indexes are changing.
    if (const int error = Zet01::AppendRecord(rel, false, kNoCursor)) return error;
    if (!fullText) continue;
    // The append made the index 2 key from the record; put the key with the
    // source record and weight in its place.
    const uint32_t entry = relation.currentRecord;
    if (const int error = Zet00::MakeKey(rel, kRelationIndex, relation.recordBuffer.data(), made.data(), entry))
      return error;
    PutRelationKey(wanted.data(), entry, sourceRecord, e);
    if (std::memcmp(made.data(), wanted.data(), kRelationKeyLength) == 0) continue;
    std::memcpy(relation.currentKey.data(), made.data(), kRelationKeyLength);
    if (Zet00::IndexDeleteKey(rel, kRelationIndex) == Zet00::kStatusFailed) return Zet00::kErrIndexRead;
    std::memcpy(relation.currentKey.data(), wanted.data(), kRelationKeyLength);
    if (Zet00::IndexInsertKey(rel, kRelationIndex) == Zet00::kStatusFailed) return Zet00::kErrIndexRead;
  }
  return 0;
}

// A compact index keeps its entries as keys of index 2 only, numbered by the
// count in the index's header.
int InsertCompactEntries(int rel, uint32_t sourceRecord, const std::vector<TEntry>& entries) {
  TZetTable& relation = *ZetTable::Table(rel);
  if (!HasFullTextKeys(relation) || !Zet00::IndexAvailable(rel, kRelationIndex, false)) return 0;
  const uint8_t* header = relation.indexes[kRelationIndex]->header.data();
  for (const TEntry& e : entries) {
    const uint32_t entry = uint32_t(std::max(bytes::GetI32(header + ZetTable::kIdxRecordCount), 0)) + 1;
    PutRelationKey(relation.currentKey.data(), entry, sourceRecord, e);
    if (Zet00::IndexInsertKey(rel, kRelationIndex) == Zet00::kStatusFailed) return Zet00::kErrIndexRead;
  }
  return Zet00::WriteIndexHeader(rel, kRelationIndex);
}

}  // namespace

int WriteEntries(int rel, int source, bool compact, int32_t sourceAuto, uint32_t sourceRecord,
                 const std::vector<TEntry>& entries) {
  // Only the plain own relation table's adds wait in a journal; any other
  // change of index 2 finds it settled.
  if (compact || !PlainOwnRelation(rel, *ZetTable::Table(rel)))
    if (const int error = Journal::EndEpoch(rel)) return error;
  return compact ? InsertCompactEntries(rel, sourceRecord, entries)
                 : AppendEntries(rel, source, sourceAuto, sourceRecord, entries);
}

namespace {

int TAdd::Run(const std::vector<TFieldItem>& items) {
  stopWords_.Load(r_.stopWordFile);
  source_.recordBuffer.resize(source_.recordLength);
  weight_ = uint16_t(FieldInteger(source_, WeightFieldOf(r_.source, r_.weightField)));
  sourceAuto_ = Zet01::AutoNumberOf(r_.source);
  sourceRecord_ = source_.currentRecord;
  w_.Clear(words_.recordLength);
  properWords_ = IsProperWordTable(words_);
  plainStore_ = PlainStoredLength(words_);
  wordCount_ = words_.recordCount;
  entryCount_ = relation_.recordCount;
  // Whatever the add changes, the next sync point looks at both tables.
  LeftUnsettled(r_.wordTable);
  LeftUnsettled(r_.relationTable);
  TWordExtractor extractor(Option(kOptHtml), r_.extraChars, &stopWords_,
                           [this](std::string_view word) { TakeWord(word); });
  ExtractFieldWords(items, extractor);
  const auto savedKey = words_.currentKey;
  const uint32_t savedRecord = words_.currentRecord;
  int error = LookUpWords();
  if (error == 0) error = WriteHitCounts();
  // A caller may make a failed add again: what it counted comes out.
  if (error != 0) TakeBackHitCounts(false);
  words_.currentKey = savedKey;
  words_.currentRecord = savedRecord;
  // The cursors over the word table hear once of the words counted and
  // added (the record operations were told not to flush, so they did not).
  if (wordsChanged_ && Zet01::NotifySwitch()) EngineHooks::NotifyTableChanged(r_.wordTable, kNoCursor);
  if (error != 0) return error;
  std::vector<TEntry>& entries = w_.entries;
  for (int32_t number : w_.numbers) entries.push_back({number, weight_});
  error = WriteEntries(r_.relationTable, r_.source, Option(kOptCompact), sourceAuto_, sourceRecord_, entries);
  if (error == 0) {
    error = Finish();
    // The entries counted in memory come out.
    if (error != 0 && relation_.recordCount == entryCount_ + int32_t(entries.size()) && !entries.empty() &&
        !Option(kOptCompact) && PlainOwnRelation(r_.relationTable, relation_))
      TakeBackOwnEntries(r_.relationTable, sourceAuto_, sourceRecord_, entries);
  }
  // The hit counts come out with the entries (a compact index may keep
  // some of its keys: its counts stay with them).
  if (error != 0 && !Option(kOptCompact) && relation_.recordCount == entryCount_) TakeBackHitCounts(true);
  return error;
}

// The end of an add (see the essay): the counts of the tables that grew, or
// the flushes that settle both.
int TAdd::Finish() {
  if (g_settleEachAdd || LOWFILES::SyncWrites() || Option(kOptCompact) || words_.countUnknown ||
      relation_.countUnknown) {
    if (const int e = Zet01::FlushTable(r_.wordTable, true)) return e;
    return Zet01::FlushTable(r_.relationTable, true);
  }
  if (words_.recordCount != wordCount_)
    if (const int e = Zet01::WriteRecordCount(r_.wordTable)) return e;
  if (relation_.recordCount == entryCount_) return 0;
  if (const int e = Zet01::WriteRecordCount(r_.relationTable)) return e;
  // Index 2 is settled behind the count (its pages, then its header), or
  // its keys wait in the journal.
  if (!HasFullTextKeys(relation_) || Journal::InEpoch(r_.relationTable)) return 0;
  return Zet00::WriteIndexHeader(r_.relationTable, kRelationIndex);
}

}  // namespace

void SetSettleEachAdd(bool on) { g_settleEachAdd = on; }
void SetPlainAdd(bool on) { g_plainAdd = on; }
void SetWaitingKeysLimit(size_t bytes) { g_waitingKeysLimit = bytes != 0 ? bytes : size_t(kDefaultMemoryLimit); }

int32_t AddRecord(const TIndexRequest& request) {
  TIndexRequest checked = request;
  checked.exclusionList.clear();  // not used by an add
  std::vector<TFieldItem> items, exclusions;
  if (const int error = CheckRequest(checked, true, items, exclusions)) return -error;
  // Keys added to an index built again from the records would sit among
  // keys without their source records: the build that mends it comes first.
  // While keys wait in the journal the index was checked before the first
  // of them and not built again since (that would have ended the wait);
  // looking again would make the waiting keys first.
  if (!Journal::InEpoch(request.relationTable))
    if (const int error = CheckRelationKeys(request.relationTable, request.wordTable)) return -error;
  TWorkLease lease;
  const int error = TAdd(request, lease.Work()).Run(items);
  return error == 0 ? 0 : -error;
}

}  // namespace FullText
