// The journal of a full-text index: adds that leave index 2 of the relation
// table alone on disk until a sync point, and settles that a kill cannot
// leave half made.
//
// Index 2 (fulltext.h) holds the only copy of the weights and source
// records, so it cannot be built again from the relation records. An add
// (AppendOwnEntries, the pair's plain own relation table) does not put its
// keys into the tree: they wait in the index layer's queue of
// key changes (zet00_index.h, "Pending key changes"), which makes them on
// the tree in key order, leaf by leaf, before anything else reads or
// changes the index. So that no add that returned is lost, each add first
// writes its keys to the journal, a file beside the index file with the
// extension ".FTJ" (the index file's name with its extension replaced),
// before its relation records and counts. While syncs are on each add
// settles them before it returns (the journal synced before the records,
// and before each write of the pages and the header).
//
// Format (little-endian). The file is a run of records, each
//   | bytes       | content                                              |
//   |-------------|------------------------------------------------------|
//   | 1           | kind: 'S', 'K' or 'P'                                |
//   | 4           | n, the payload's length                              |
//   | n           | payload                                              |
//   | 4           | checksum of the kind, length and payload (Checksum:  |
//   |             | the start's version decides which, 1 or 2)           |
// and the payloads are:
//   'S' start, always the first record, once:
//     "ZFTJ", version (2 bytes, 2; 1 is still read), key length (4, 14), device and inode
//     of the index file (8 + 8), its length (8), and its first
//     kSettledHeaderBytes bytes (the tree's header and the index header)
//     as they were when the index was last settled.
//   'K' the index 2 keys of one add: its first entry number (4), then the
//     keys, kRelationKeyLength bytes each.
//   'P' bytes of the index file as they were when the index was last
//     settled: their position (8), then 1 .. kSavedBlock bytes, all behind
//     the headers and within the settled length. No byte is saved twice;
//     the records need not come in the order of their positions.
// A reader stops at the first record that is cut short, has a bad checksum
// or makes no sense (a start that is not first or a second one, bytes
// outside the settled file, keys that are not whole): the records before
// it are the journal.
//
// What always holds for a relation table with a journal (an epoch: from the
// first add after the index was settled to the next settle):
//   1. Between settles the index file holds the bytes it held when it was
//      last settled, except bytes a 'P' record saved before they changed,
//      the headers (the start record holds them), and bytes behind the
//      settled length (which the settled header does not reach). Proof:
//      BTREES::BeforeWrite (btrees.h rule 11) hears of every write to the
//      file before it is made, whatever makes it (an apply of the queue, a
//      page evicted from the page cache while keys are applied, a flush);
//      it appends 'P' records of every byte of the write within the
//      settled length behind the headers that none saved yet, and only
//      then lets the write go. Such a byte is taken from the copy of its
//      page made when the tree read the page during the epoch
//      (BTREES::AfterRead), else read from the file: the file held it as
//      settled at that read and holds it so still, as nothing wrote it
//      without saving it first. A write inside one page is part of a
//      write-back of that page, which writes the page's first
//      BTREES::kPageEntries bytes as well (btrees.h rule 10): their records
//      go with the write's, and all the records one write needs reach the
//      journal in one write of it, before the write is let go. With syncs
//      on the journal is synced first (once for all the writes of a
//      write-back of the dirty pages, which BeforeWrite hears of before the
//      first is made). The index layer's count in memory says unsettled
//      during the epoch, so no edit writes an unsettled mark into the
//      header. Writes reach the file in the order they were made, so a kill
//      leaves no changed byte without its settled value in the journal.
//   2. The 'K' records hold every key added since the start, each add's
//      record before its relation records: entries whose records a kill
//      left behind the table's count are not counted, and an add that
//      failed leaves its entries to the next add, whose record then begins
//      at an entry at or below them and replaces them: an add that fails
//      behind its relation records (an index 1 key, the count, a flush)
//      takes its entries back in memory, the count in front of them and
//      their keys out of both indexes (an index 1 key that went in before
//      a write behind it failed too), so that an add made again writes the
//      same entries in their place and no key names an entry behind the
//      count. Where the failure settled the index with their keys in (rule
//      7), an epoch begins before the keys come out, with them as its first
//      add (BeforeTakeBack): the index as last settled then holds keys that
//      the journal's records name. So an open puts back the index as last
//      settled, takes out every key of an add whose entry a later add wrote
//      again or that the table does not count (where it holds the key: in
//      any other epoch it holds none of them), and then puts in the keys
//      of the entries counted, each entry's from the last add that wrote it.
//   3. A settle writes every page and then the index header counting the
//      table's records (Zet00::WriteIndexHeader or a close); only then is
//      the journal deleted (Zet00::IndexSettledHook), with syncs on once
//      the index file and the relation table's file are synced: the table
//      writes its count before its indexes' headers but makes it durable
//      only at its next sync, and a header durable ahead of the count with
//      no journal left would have the index built again from the records
//      after a machine stop. A kill before the delete leaves a journal
//      that describes the same keys.
//   4. Opening the index with a journal (Zet00::IndexJournalHook) by a
//      process that may write the table (it holds the table file with
//      others only reading, so no other process adds): the saved pages and
//      headers are written back in place (as often as needed: the same
//      bytes each time) and the file is cut to its settled length, which
//      gives the index as last settled; then the keys of the 'K' records
//      that rule 2 takes out come out and those whose entries the table
//      counts are put in (in key order), the pages and the header with the
//      new count written, and the journal deleted.
//      A kill during that leaves the journal, and the next open begins
//      again (the bytes it writes are saved first, as in 1). Before that,
//      nothing checks the index's count, so it is never built again from
//      the records. A journal without its start record is dropped (nothing
//      was written in place yet), and so is one whose start names another
//      file (the index was built anew since).
//   5. An open that may not write (read only, or another process holds the
//      table for writing and is adding) leaves the journal as it is and
//      uses the index as the file holds it, without the count check: it
//      finds the keys of the last settle, never rebuilds the index and
//      never loses weights.
//   6. Everything else that changes index 2 (a build, a delete of a source
//      record, entries of a copied record, a compact index) settles first
//      (EndEpoch), so an epoch holds adds only.
//   7. A write or sync of a settle or an add that fails in a process that
//      goes on leaves the journal as a kill would (1-3 hold: every byte is
//      saved before its write is let go). The index layer then lets the
//      tree go and opens index 2 again through the journal as in 4
//      (Zet00::IndexJournaledHook): never built again from the records.
//      Until that succeeds the slot answers the failure's error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/btrees.h"
#include "engine/storage/fulltext/fulltext.h"
#include "engine/storage/zettable.h"

namespace FullText::Journal {

inline constexpr std::string_view kExtension = ".FTJ";
inline constexpr uint8_t kStartRecord = 'S';
inline constexpr uint8_t kKeysRecord = 'K';
inline constexpr uint8_t kPageRecord = 'P';
// The version written, and the oldest one read (a journal a kill left
// behind is put back by a program of a later version; one it goes on with
// keeps its version).
inline constexpr uint16_t kVersion = 2;
inline constexpr uint16_t kFirstVersion = 1;
inline constexpr size_t kSettledHeaderBytes = BTREES::kUserHeaderOffset + ZetTable::kIndexHeaderSize;
// kind + length before the payload, checksum behind it.
inline constexpr size_t kRecordOverhead = 1 + 4 + 4;
// Most bytes one 'P' record saves.
inline constexpr size_t kSavedBlock = 32768;

using TKey = std::array<uint8_t, kRelationKeyLength>;

struct TStart {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t fileLength = 0;
  std::array<uint8_t, kSettledHeaderBytes> header{};
};

struct TKeysRecord {
  uint32_t first = 0;
  std::vector<TKey> keys;
};

struct TSavedBytes {
  uint64_t position = 0;
  std::vector<uint8_t> bytes;
};

// What a journal holds: its records up to the first that is not sound.
struct TContents {
  bool started = false;
  uint16_t version = kVersion;  // the start's
  TStart start;
  std::vector<TKeysRecord> adds;
  std::vector<TSavedBytes> saved;
  uint64_t soundEnd = 0;  // where the sound records end
};

// One record as the journal holds it, and the payloads of its kinds.
std::vector<uint8_t> EncodeRecord(uint8_t kind, std::span<const uint8_t> payload, uint16_t version = kVersion);
std::vector<uint8_t> EncodeStart(const TStart& start, uint16_t version = kVersion);
std::vector<uint8_t> EncodeKeys(uint32_t first, std::span<const TKey> keys);
std::vector<uint8_t> EncodePage(uint64_t position, std::span<const uint8_t> bytes);
// Reads a journal's bytes (any bytes: the reader of outside input).
TContents Parse(std::span<const uint8_t> bytes);
// The keys to put in for a table of recordCount records: those of entries
// 1..recordCount, each entry's from the last add that wrote it (rule 2).
std::vector<TKey> KeysToReplay(const TContents& contents, uint32_t recordCount);
// The keys to take out of the index as last settled before those are put
// in, where it holds them: every key of an add whose entry a later add
// wrote again or that the table does not count (rule 2).
std::vector<TKey> KeysToTakeOut(const TContents& contents, uint32_t recordCount);

// The journal's file beside an index file.
std::string JournalPath(std::string_view indexPath);

// Before an add's keys: the keys go to the journal; when no epoch runs,
// one begins (the index settled, the journal made with the start record
// and these keys, the count in memory unsettled). Answers 0 or an engine
// error (reported).
int WriteAddKeys(int rel, uint32_t first, std::span<const TKey> keys);
// Before a failed add takes the keys of its entries (first, keys) out of
// index 2 (rule 2): when no epoch runs (the failure put the index back
// through the journal and settled it, the keys in), one begins with the
// index as it is and these keys as its first add. Answers 0 or an engine
// error (reported).
int BeforeTakeBack(int rel, uint32_t first, std::span<const TKey> keys);
// Whether an epoch of rel runs in this process, and how many keys it holds.
bool InEpoch(int rel);
size_t EpochKeys(int rel);
// Settles index 2 of rel when an epoch runs (rule 3). Answers 0 or an
// engine error.
int EndEpoch(int rel);

// Sets the hooks of the index layer and the trees.
void Install();
void Reset();

}  // namespace FullText::Journal
