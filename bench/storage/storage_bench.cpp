// Table storage against SQLite 3 on one workload, best of --runs runs (3
// unless given), each on fresh files.
//
// Both sides hold the same records (200,000 unless --records says
// otherwise: a 20-character key, a 16-bit amount, a 40-character text) with
// an index on the key and one on the amount, and run the same phases: bulk
// append, point look-ups by key, a full scan, a rebuild of both indexes
// (REINDEX), updates of the indexed amount, deletes of random records. Each
// phase is one transaction on SQLite; on the engine its operations run
// without flush and the phase ends with one flush. Neither side syncs to
// disk: SQLite runs with synchronous=OFF. The engine's caches share
// --cache=KiB (2048 unless given): the record caches may grow beyond their
// fixed rings by --record-cache=KiB of it (unless given: a quarter from
// 8 MB on, none below, where so few records fit that the index pages need
// the memory more), the index trees' shared page cache has the rest. SQLite's page cache is as
// large as all the engine's caches together (--cache, the fixed record ring
// and the trees' path slots). Both files live in the same directory. The
// program prints each phase's time for both sides and the ratio
// engine / SQLite. After each phase, untimed, both sides must agree on a
// count or a sum; after the rebuild the engine's indexes are walked key by
// key (each key the one its record makes, ascending, one per record) and
// SQLite runs its integrity check; a difference ends the benchmark.
// Then, as a user's program runs, with syncs on against SQLite at its
// defaults with WAL (synchronous=FULL): a bulk run raising every amount
// against one UPDATE (and back again with neither side syncing), and
// confirmed appends one by one against autocommit
// INSERTs, the two sides taking turns record by record (SyncedPhases).
// A confirmed append makes one sync, as an autocommit INSERT does; ours
// grows the table file by a record (its size is header + count * record
// length, which other programs rely on), so its sync also commits the
// file's new size in the file system's journal, while SQLite's WAL
// overwrites frames of a file that no longer grows. Timed one side after
// the other, the ratio followed the disk's load between the two (0.47-1.41
// in two runs of the same minutes); taking turns, both see the same load.
// After their ratios, a line per synced phase prints the syncs each side
// made in one run (ours counted by the engine, SQLite's xSync calls
// through a counting VFS: bench/common/sync_count.h): on the development
// machine the bulk run 2 against 1 (the run's journal and the table
// file), 200 confirmed appends 201 against 201.
// Last, reading: every record walked by record order and by the key index,
// every field read, by a program that opened the table with no rights and
// by one with every right, against SQLite reading the same rows in the
// same order, its cache larger by the runs of records the engine keeps for
// reads (ReaderPhases; those runs may also hold room the index pages leave
// of their budget, which then counts in that budget), timed and, on lines
// of their own, measured in the processor time each walk used. The walks
// with no rights run once more beside a writer: another program (a child
// process) holds the table open with every right and changes nothing
// meanwhile, so the rows are the same; a reader that finds a writer reads
// record by record and asks what the writer may have under way.
//
//   storage_bench [directory] [--records=N] [--runs=N] [--cache=KiB] [--record-cache=KiB]
//                 [--journal=OFF|WAL] [--engine-only] [--readers-only]
//
// --engine-only runs the engine's phases alone, for a profiler;
// --readers-only runs the reading phases alone.
#include <sqlite3.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/common/sync_count.h"
#include "engine/base/common.h"
#include "engine/base/lowfiles.h"
#include "engine/storage/btrees.h"
#include "engine/storage/tests/zettable_test_util.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet00_keytext.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zet01_navigation.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zet01_readers.h"
#include "engine/storage/zet06_create.h"
#include "engine/storage/zettable.h"
#include "engine/units.h"
#include "platform/files.h"

namespace {

// The workload scales with the record count (--records=N): half as many
// look-ups, a quarter as many updates, a tenth as many deletes.
int kRecords = 200000;
int kLookups = 100000;
int kUpdates = 50000;
int kDeletes = 20000;
constexpr uint8_t kKeyLength = 20;
constexpr uint8_t kTextLength = 40;
constexpr uint16_t kKeyField = 1, kAmountField = 2, kTextField = 3;
constexpr unsigned kSeed = 4711;

enum Phase { kAppend, kLookup, kScan, kRebuild, kUpdate, kDelete, kPhaseCount };
std::string PhaseName(int phase) {
  switch (phase) {
    case kAppend: return "bulk append " + std::to_string(kRecords);
    case kLookup: return "point look-ups " + std::to_string(kLookups);
    case kScan: return "full scan";
    case kRebuild: return "rebuild both indexes";
    case kUpdate: return "updates " + std::to_string(kUpdates) + " (indexed field)";
    default: return "deletes " + std::to_string(kDeletes);
  }
}

using bench::Clock;
using bench::Fail;
using bench::SecondsSince;

struct Row {
  std::string key;
  int16_t amount;
  std::string text;
};

// The records, and the random choices every phase makes, drawn once so
// that both sides do exactly the same.
struct Workload {
  std::vector<Row> rows;
  std::vector<int> lookups;             // row indexes
  std::vector<std::pair<int, int16_t>> updates;  // (record 1..count, new amount)
  std::vector<double> deletes;          // fraction of the current count
};

Workload MakeWorkload() {
  std::mt19937 rng(kSeed);
  Workload w;
  std::vector<int> ids(kRecords);
  std::iota(ids.begin(), ids.end(), 0);
  std::shuffle(ids.begin(), ids.end(), rng);
  for (int id : ids) {
    char key[32];
    std::snprintf(key, sizeof key, "K%019d", id);
    std::string text(kTextLength, ' ');
    for (char& c : text) c = char('a' + rng() % 26);
    w.rows.push_back({key, int16_t(rng() % 30000), text});
  }
  for (int i = 0; i < kLookups; ++i) w.lookups.push_back(int(rng() % kRecords));
  for (int i = 0; i < kUpdates; ++i) w.updates.push_back({int(1 + rng() % kRecords), int16_t(rng() % 30000)});
  std::uniform_real_distribution<double> fraction(0.0, 1.0);
  for (int i = 0; i < kDeletes; ++i) w.deletes.push_back(fraction(rng));
  return w;
}



// ---------------------------------------------------------------------------
// The engine

class EngineSide {
 public:
  explicit EngineSide(const std::string& directory) : path_(directory + "/BENCH.DAT") {}

  void Create() {
    auto t = zettable_test::MakeTable(2, {{"KEY", Common::kTypeString, kKeyLength, kKeyLength},
                                          {"AMOUNT", Common::kTypeInteger, 1, 10},
                                          {"TEXT", Common::kTypeString, kTextLength, kTextLength}});
    t->indexes[1] = Index("KEYS.IND", kKeyField, kKeyLength + 1, Common::kTypeString);
    t->indexes[2] = Index("AMOUNTS.IND", kAmountField, 2, Common::kTypeInteger);
    if (int e = Zet06::CreateTable(*t, path_, Common::ScrambleString(""), false, 0, 0)) Fail("create", e);
    if (int e = Zet01::OpenTable(kSlot, ZetTable::kRightsMask, path_, 0, 0, "")) Fail("open", e);
  }

  // Bytes of the fixed record ring and index path slots the table may hold
  // (the budgets of the page cache and of grown record caches come on top).
  size_t RecordCacheBytes() const {
    return size_t(Zet01::RecordCacheSlots(kSlot)) * Table().recordLength;
  }
  size_t PathSlotBytes() const {
    size_t bytes = 0;
    for (int s = 1; s <= Table().highestIndexSlot; ++s)
      bytes += size_t(BTREES::kPageSlots) * Zet00::IndexTree(kSlot, s)->header.pageSize;
    return bytes;
  }

  // Bytes of record cache and index pages in memory now.
  size_t HeldBytes() const {
    size_t bytes = Zet01::RecordCacheBytes(kSlot) + BTREES::CachedBytes();
    for (int s = 1; s <= Table().highestIndexSlot; ++s) {
      const BTREES::TTree& tree = *Zet00::IndexTree(kSlot, s);
      for (const BTREES::TPageSlot& slot : tree.slots) bytes += slot.buffer ? tree.header.pageSize : 0;
    }
    return bytes;
  }

  void Append(const std::vector<Row>& rows) {
    AppendRows(rows, false);
    Flush();
  }

  long Lookup(const Workload& w) {
    long sum = 0;
    ZetTable::TZetTable& t = Table();
    const uint8_t* description = t.indexes[kKeyIndex]->header.data();
    std::array<uint8_t, ZetTable::kMaxKeySize> wanted{};
    for (int i : w.lookups) {
      if (int e = Zet00::KeyFromText(kSlot, kKeyIndex, w.rows[size_t(i)].key, wanted.data(), 0)) Fail("key", e);
      t.currentKey = wanted;
      if (Zet00::IndexSeek(kSlot, kKeyIndex) != Zet00::kStatusFound ||
          !Zet00::SameKey(t.currentKey.data(), wanted.data(), description))
        Fail("look-up", i);
      if (int e = Zet01::ReadRecord(kSlot, Zet00::KeyRecordNumber(t.currentKey.data()))) Fail("read", e);
      sum += Amount();
    }
    return sum;
  }

  long Scan() {
    long sum = 0;
    for (uint32_t r = 1; r <= uint32_t(Table().recordCount); ++r) {
      if (int e = Zet01::ReadRecord(kSlot, r)) Fail("read", e);
      sum += Amount();
    }
    return sum;
  }

  // Walks every index from its first key: each key is the key its record
  // makes, the keys ascend and there is one per record. Fails otherwise;
  // answers the scan sum.
  long CheckIndexes() {
    ZetTable::TZetTable& t = Table();
    std::vector<uint8_t> record(t.recordLength);
    for (int s = 1; s <= t.highestIndexSlot; ++s) {
      const uint8_t* description = t.indexes[size_t(s)]->header.data();
      const BTREES::TCompareProc before = Zet00::KeyCompareProc(t.version);
      std::array<uint8_t, ZetTable::kMaxKeySize> prior{}, made{};
      long keys = 0;
      for (uint8_t status = Zet00::IndexFirst(kSlot, s); status == Zet00::kStatusFound;
           status = Zet00::IndexNext(kSlot, s)) {
        const uint32_t recno = Zet00::KeyRecordNumber(t.currentKey.data());
        if (int e = Zet00::ReadRecordHook(kSlot, recno, record.data())) Fail("read", e);
        if (int e = Zet00::MakeKey(kSlot, s, record.data(), made.data(), recno)) Fail("key", e);
        if (!Zet00::SameKey(made.data(), t.currentKey.data(), description, t.version)) Fail("index key", s);
        if (keys > 0 && !before(prior.data(), t.currentKey.data(), description)) Fail("index order", s);
        prior = t.currentKey;
        ++keys;
      }
      if (keys != t.recordCount) Fail("index key count", s);
    }
    return Scan();
  }

  // Every index built afresh from the records.
  void Rebuild() {
    std::vector<int> slots;
    for (int slot = 1; slot <= Table().highestIndexSlot; ++slot) slots.push_back(slot);
    if (int e = Zet00::RebuildIndexes(kSlot, slots)) Fail("rebuild", e);
    Flush();
  }

  void Update(const Workload& w) {
    std::vector<uint8_t> old;
    for (const auto& [recno, amount] : w.updates) {
      Table().currentRecord = uint32_t(recno);
      if (int e = Zet01::ReadRecord(kSlot, uint32_t(recno))) Fail("read", e);
      old = Buffer();
      Put(kAmountField, amount);
      bool changed = false;
      if (int e = Zet01::UpdateRecord(kSlot, old.data(), changed, 0, false, false)) Fail("update", e);
    }
    Flush();
  }

  void Delete(const Workload& w) {
    for (double f : w.deletes) {
      Table().currentRecord = 1 + uint32_t(f * Table().recordCount);
      if (int e = Zet01::DeleteRecord(kSlot, false, false, 0)) Fail("delete", e);
    }
    Flush();
  }

  // One bulk run over every record (as a replacement does): the amount
  // goes up by delta, each record updated with flush, the run flushing once.
  void AddToAmounts(int16_t delta) {
    Zet01::TBulkRun run(kSlot);
    std::vector<uint8_t> old;
    for (uint32_t r = 1; r <= uint32_t(Table().recordCount); ++r) {
      Table().currentRecord = r;
      if (int e = Zet01::ReadRecord(kSlot, r)) Fail("read", e);
      old = Buffer();
      Put(kAmountField, int16_t(Amount() + delta));
      bool changed = false;
      if (int e = Zet01::UpdateRecord(kSlot, old.data(), changed, 0, true, false)) Fail("update", e);
    }
    if (int e = run.End()) Fail("flush", e);
  }

  // Each record appended on its own and confirmed (flushed).
  void AppendConfirmed(const Row& r) { AppendRow(r, true); }

  // Appends the rows, each flushed by its append when `confirmed`.
  void AppendRows(const std::vector<Row>& rows, bool confirmed) {
    for (const Row& r : rows) AppendRow(r, confirmed);
  }
  void AppendRow(const Row& r, bool confirmed) {
    Buffer().assign(Table().recordLength, 0);
    Put(kKeyField, r.key);
    Put(kAmountField, r.amount);
    Put(kTextField, r.text);
    if (int e = Zet01::AppendRecord(kSlot, confirmed, 0)) Fail("append", e);
  }

  long Count() { return Table().recordCount; }
  void Close() { Zet01::CloseTable(kSlot); }

 private:
  static constexpr int kSlot = 1;
  static constexpr int kKeyIndex = 1;

  static std::unique_ptr<ZetTable::TIndexDescriptor> Index(const char* name, uint16_t field, uint16_t length,
                                                            uint8_t type) {
    auto d = std::make_unique<ZetTable::TIndexDescriptor>();
    d->fileName = name;
    Zet00::SetKeyPart(d->header.data(), 0, {field, length, type});
    return d;
  }
  ZetTable::TZetTable& Table() const { return *ZetTable::Table(kSlot); }
  std::vector<uint8_t>& Buffer() { return Table().recordBuffer; }
  void Put(uint16_t field, const std::string& text) {
    Common::FieldValue v;
    v.text = text;
    Zet01::SetFieldValue(kSlot, field, v, Zet01::kValueIsText);
  }
  void Put(uint16_t field, int16_t number) {
    Common::FieldValue v;
    v.number = number;
    Zet01::SetFieldValue(kSlot, field, v, 0);
  }
  long Amount() {
    int valueClass = 0;
    Common::FieldValue v;
    Zet01::GetFieldValue(3, kSlot, kAmountField, valueClass, v);
    return long(v.number);
  }
  void Flush() {
    if (int e = Zet01::FlushTable(kSlot, true)) Fail("flush", e);
  }

  std::string path_;
};

// ---------------------------------------------------------------------------
// SQLite

class SqliteSide : public bench::SqliteDb {
 public:
  SqliteSide(const std::string& directory, const std::string& journal, size_t cacheKiB)
      : SqliteDb(directory, journal, cacheKiB) {
    Exec("CREATE TABLE t(key TEXT, amount INTEGER, text TEXT)");
    Exec("CREATE INDEX t_key ON t(key)");
    Exec("CREATE INDEX t_amount ON t(amount)");
  }

  void Append(const std::vector<Row>& rows) {
    Exec("BEGIN");
    AppendEach(rows);
    Exec("COMMIT");
  }

  long Lookup(const Workload& w) {
    long sum = 0;
    Exec("BEGIN");
    sqlite3_stmt* s = Prepare("SELECT amount, text FROM t WHERE key = ?");
    for (int i : w.lookups) {
      const std::string& key = w.rows[size_t(i)].key;
      sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_STATIC);
      if (sqlite3_step(s) != SQLITE_ROW) Fail("sqlite look-up", i);
      sum += sqlite3_column_int(s, 0);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    Exec("COMMIT");
    return sum;
  }

  long Scan() {
    long sum = 0;
    sqlite3_stmt* s = Prepare("SELECT key, amount, text FROM t");
    while (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_int(s, 1);
    sqlite3_finalize(s);
    return sum;
  }

  void Rebuild() { Exec("REINDEX"); }

  // Each row inserted by a statement of its own: outside a transaction,
  // each is an autocommit of its own.
  void AppendEach(const std::vector<Row>& rows) {
    sqlite3_stmt* s = PrepareInsert();
    for (const Row& r : rows) Insert(s, r);
    sqlite3_finalize(s);
  }
  sqlite3_stmt* PrepareInsert() { return Prepare("INSERT INTO t(key, amount, text) VALUES (?, ?, ?)"); }
  void Insert(sqlite3_stmt* s, const Row& r) {
    sqlite3_bind_text(s, 1, r.key.data(), int(r.key.size()), SQLITE_STATIC);
    sqlite3_bind_int(s, 2, r.amount);
    sqlite3_bind_text(s, 3, r.text.data(), int(r.text.size()), SQLITE_STATIC);
    Step(s);
  }

  // Records are numbered by rowid; the engine's record n is SQLite's n-th
  // row while nothing was deleted.
  void Update(const Workload& w) {
    Exec("BEGIN");
    sqlite3_stmt* s = Prepare("UPDATE t SET amount = ? WHERE rowid = ?");
    for (const auto& [recno, amount] : w.updates) {
      sqlite3_bind_int(s, 1, amount);
      sqlite3_bind_int(s, 2, recno);
      Step(s);
    }
    sqlite3_finalize(s);
    Exec("COMMIT");
  }

  // The same share of the current rows as the engine deletes: the row at
  // that position of the rowids still present.
  void Delete(const Workload& w) {
    std::vector<int64_t> rowids;
    sqlite3_stmt* all = Prepare("SELECT rowid FROM t");
    while (sqlite3_step(all) == SQLITE_ROW) rowids.push_back(sqlite3_column_int64(all, 0));
    sqlite3_finalize(all);
    std::vector<int64_t> victims;
    for (double f : w.deletes) {
      const size_t at = size_t(f * double(rowids.size()));
      victims.push_back(rowids[at]);
      rowids[at] = rowids.back();
      rowids.pop_back();
    }
    const Clock::time_point start = Clock::now();
    Exec("BEGIN");
    sqlite3_stmt* s = Prepare("DELETE FROM t WHERE rowid = ?");
    for (int64_t id : victims) {
      sqlite3_bind_int64(s, 1, id);
      Step(s);
    }
    sqlite3_finalize(s);
    Exec("COMMIT");
    deleteSeconds_ = SecondsSince(start);
  }
  double DeleteSeconds() const { return deleteSeconds_; }

  long Count() {
    sqlite3_stmt* s = Prepare("SELECT count(*) FROM t");
    const long n = sqlite3_step(s) == SQLITE_ROW ? long(sqlite3_column_int64(s, 0)) : -1;
    sqlite3_finalize(s);
    return n;
  }

 private:
  double deleteSeconds_ = 0;
};

}  // namespace

// The work as a user's program does it, with syncs on: the engine syncing
// at its ordering points, SQLite at its defaults with WAL
// (synchronous=FULL). A bulk run (every record's amount raised, as a
// replacement) against one UPDATE statement, and the same run back with
// neither side syncing (the engine's syncs off, synchronous=OFF); confirmed appends one by one
// against autocommit INSERTs (the close settles the indexes the appends
// left unsettled, untimed: a sync per index file, once per table).
// Best of runs, fresh files each.
static void SyncedPhases(const std::string& directory, const Workload& w, int runs, size_t cacheKiB) {
  const size_t tableRows = std::min<size_t>(size_t(kRecords) * 9 / 10, 20000);
  const size_t confirmed = std::min<size_t>(size_t(kRecords) - tableRows, 200);
  const std::vector<Row> base(w.rows.begin(), w.rows.begin() + long(tableRows));
  const std::vector<Row> more(w.rows.begin() + long(tableRows), w.rows.begin() + long(tableRows + confirmed));
  double bulk[2] = {1e300, 1e300}, unsynced[2] = {1e300, 1e300}, each[2] = {1e300, 1e300};
  std::string settings, unsyncedSettings;
  bench::SyncCount bulkSyncs, eachSyncs;  // the synced bulk run; all confirmed appends of a round
  LOWFILES::SetSyncWrites(true);
  for (int round = 0; round < runs; ++round) {
    const std::string folder = directory + "/synced" + std::to_string(round);
    std::filesystem::create_directories(folder);
    EngineSide engine(folder);
    engine.Create();
    engine.Append(base);
    SqliteSide sqlite(folder, "WAL", cacheKiB);
    sqlite.Exec("PRAGMA synchronous=FULL");
    sqlite.Append(base);
    bulkSyncs.StartOurs();
    Clock::time_point start = Clock::now();
    {
      const bench::OurSide ours("bulk run, amount +1000, syncs on");
      engine.AddToAmounts(1000);
    }
    bulk[0] = std::min(bulk[0], SecondsSince(start));
    bulkSyncs.StopOurs();
    bulkSyncs.StartPeer();
    start = Clock::now();
    sqlite.Exec("UPDATE t SET amount = amount + 1000");
    bulk[1] = std::min(bulk[1], SecondsSince(start));
    bulkSyncs.StopPeer();
    bench::Same(engine.Scan() == sqlite.Scan(), "synced bulk run");
    // The same run back with neither side syncing: the work itself.
    LOWFILES::SetSyncWrites(false);
    sqlite.Exec("PRAGMA synchronous=OFF");
    start = Clock::now();
    {
      const bench::OurSide ours("bulk run, amount -1000, syncs off");
      engine.AddToAmounts(-1000);
    }
    unsynced[0] = std::min(unsynced[0], SecondsSince(start));
    start = Clock::now();
    sqlite.Exec("UPDATE t SET amount = amount - 1000");
    unsynced[1] = std::min(unsynced[1], SecondsSince(start));
    bench::Same(engine.Scan() == sqlite.Scan(), "bulk run without syncs");
    unsyncedSettings = "synchronous=" + sqlite.Setting("synchronous") + " journal_mode=" + sqlite.Setting("journal_mode");
    LOWFILES::SetSyncWrites(true);
    sqlite.Exec("PRAGMA synchronous=FULL");
    // Turn about, one record each: a sync's time follows the disk's load
    // from moment to moment, and both sides see the same moments.
    double sums[2] = {0, 0};
    sqlite3_stmt* insert = sqlite.PrepareInsert();
    // Each side counts only its own calls (the engine makes no SQLite
    // call, SQLite none of the engine's).
    eachSyncs.StartOurs();
    eachSyncs.StartPeer();
    for (const Row& r : more) {
      start = Clock::now();
      {
        const bench::OurSide ours("confirmed appends", round == 0);
        engine.AppendConfirmed(r);
      }
      sums[0] += SecondsSince(start);
      start = Clock::now();
      sqlite.Insert(insert, r);
      sums[1] += SecondsSince(start);
    }
    eachSyncs.StopOurs();
    eachSyncs.StopPeer();
    sqlite3_finalize(insert);
    each[0] = std::min(each[0], sums[0]);
    each[1] = std::min(each[1], sums[1]);
    bench::Same(engine.Count() == sqlite.Count(), "synced confirmed appends");
    settings = "synchronous=" + sqlite.Setting("synchronous") + " journal_mode=" + sqlite.Setting("journal_mode");
    engine.Close();
    std::filesystem::remove_all(folder);
  }
  LOWFILES::SetSyncWrites(false);
  std::printf("with syncs on: engine syncs on, sqlite %s; %zu records, %zu confirmed appends\n", settings.c_str(),
              tableRows, confirmed);
  bench::PrintRatio("bulk run, amount +1000 (ours syncs on, sqlite " + settings + ", one UPDATE)", bulk[0],
                    "sqlite", bulk[1]);
  bench::PrintRatio("bulk run, amount -1000 (ours syncs off, sqlite " + unsyncedSettings + ", one UPDATE)",
                    unsynced[0], "sqlite", unsynced[1]);
  bench::PrintRatio("confirmed appends (ours syncs on, sqlite " + settings + ", autocommit INSERTs)", each[0],
                    "sqlite", each[1]);
  bench::PrintSyncs("bulk run, amount +1000", bulkSyncs);
  bench::PrintSyncs(std::to_string(confirmed) + " confirmed appends", eachSyncs);
}

// The processor time this thread has used, in seconds: what a walk costs
// whatever else the machine runs meanwhile.
static double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A walk's best time, and its best processor time.
struct WalkTimes {
  double seconds = 1e300;
  double processor = 1e300;
  void Take(double wall, double cpu) {
    seconds = std::min(seconds, wall);
    processor = std::min(processor, cpu);
  }
};

// A table read by a program that opened it with no rights (as a reader
// beside a writer does) against one that holds every right, and against
// SQLite reading the same rows: every record walked by record order and by
// the key index, each field read. No other program holds the table. Both
// walks of the engine and SQLite's must give the same rows in the same
// order (a hash over them). Best of runs, on one table built once. Each
// walk is also timed on the processor time it used: on a busy machine the
// time slices taken from a walk make its time swing by more than the walks
// differ, and its processor time shows what it costs.
static void ReaderPhases(const std::string& directory, const Workload& w, int runs, size_t cacheKiB) {
  const std::string folder = directory + "/readers";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/BENCH.DAT";
  {
    EngineSide engine(folder);
    engine.Create();
    engine.Append(w.rows);
    engine.Close();
  }
  // SQLite's cache also holds as much as the engine's runs of records kept
  // for reads (zet01_readers.h rule 9).
  SqliteSide sqlite(folder, "OFF", cacheKiB + Zet01::kRunCacheBytes / 1024);
  sqlite.Append(w.rows);
  constexpr int kSlot = 1;
  constexpr uint8_t kKeyIndex = 1;
  // Folds a value into a walk's hash (FNV-1a).
  const auto fold = [](uint64_t& h, std::string_view bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001B3ull;
  };
  // The engine's walk of the table open with rights in order (index
  // order: by the key index), every field of every record read.
  const auto engineWalk = [&](uint16_t rights, bool byIndex, uint64_t& hash, WalkTimes& times,
                              bool besideWriter = false) {
    if (int e = Zet01::OpenTable(kSlot, rights, path, 0, 0, "")) Fail("open", e);
    ZetTable::SetOpenCount(kSlot);
    ZetTable::TZetTable& t = *ZetTable::Table(kSlot);
    t.orderMode = byIndex ? ZetTable::kOrderIndex : ZetTable::kOrderRecords;
    t.currentIndex = byIndex ? kKeyIndex : 0;
    hash = 0xCBF29CE484222325ull;
    long rows = 0;
    const bench::OurSide ours(std::string(byIndex ? "walk by the key index" : "walk by record order") +
                              (rights == 0 ? ", no rights" : ", every right") +
                              (besideWriter ? ", beside a writer" : ""));
    const Clock::time_point start = Clock::now();
    const double processorAtStart = ThreadSeconds();
    uint16_t end = 0;
    for (uint32_t recno = Zet01::FirstOrLastRecNo(kSlot, true, end); end == 0;
         recno = Zet01::NextOrPriorRecNo(kSlot, true, end)) {
      if (int e = Zet01::ReadRecord(kSlot, recno)) Fail("read", e);
      t.currentRecord = recno;
      for (uint16_t field : {kKeyField, kAmountField, kTextField}) {
        int valueClass = 0;
        Common::FieldValue v;
        Zet01::GetFieldValue(3, kSlot, field, valueClass, v);
        if (valueClass == 1)
          fold(hash, v.text.view());
        else
          fold(hash, std::to_string(long(v.number)));
      }
      ++rows;
    }
    times.Take(SecondsSince(start), ThreadSeconds() - processorAtStart);
    bench::Same(rows == kRecords && !Zet01::WalkCutShort(), "walk of every record");
    Zet01::CloseTable(kSlot);
    ZetTable::SetOpenCount(0);
  };
  const auto sqliteWalk = [&](bool byIndex, uint64_t& hash, WalkTimes& times) {
    hash = 0xCBF29CE484222325ull;
    const Clock::time_point start = Clock::now();
    const double processorAtStart = ThreadSeconds();
    sqlite3_stmt* s = sqlite.Prepare(byIndex ? "SELECT key, amount, text FROM t ORDER BY key"
                                             : "SELECT key, amount, text FROM t ORDER BY rowid");
    while (sqlite3_step(s) == SQLITE_ROW) {
      fold(hash, reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
      fold(hash, std::to_string(sqlite3_column_int(s, 1)));
      fold(hash, reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
    }
    sqlite3_finalize(s);
    times.Take(SecondsSince(start), ThreadSeconds() - processorAtStart);
  };
  // A writer beside the reader: this program started again with
  // --hold-writer (another process, which callgrind does not follow), which
  // opens the table with every right, says so on its output and holds it
  // until its input gets a byte. The walk starts once the folder's last
  // change has settled (platform::FileChangeStamp), as a folder nobody
  // changed for a while (a reader beside a writer that has held the table
  // for long): it meets the same in every run, whatever the files the
  // phases before made there just now.
  const auto besideWriter = [&](auto&& walk) {
    int ready[2], done[2];
    if (pipe(ready) != 0 || pipe(done) != 0) Fail("pipe", errno);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, done[0], 0);
    posix_spawn_file_actions_adddup2(&files, ready[1], 1);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string option = "--hold-writer=" + path;
    char* const arguments[] = {const_cast<char*>(self.c_str()), const_cast<char*>(option.c_str()), nullptr};
    pid_t writer = 0;
    if (const int e = posix_spawn(&writer, self.c_str(), &files, nullptr, arguments, environ)) Fail("spawn", e);
    posix_spawn_file_actions_destroy(&files);
    close(done[0]);
    close(ready[1]);
    char c = 0;
    if (read(ready[0], &c, 1) != 1 || c != 'w') Fail("writer open", c);
    for (bool settled = false; platform::FileChangeStamp(folder, settled) != 0 && !settled;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    walk();
    int status = 0;
    if (write(done[1], &c, 1) != 1 || waitpid(writer, &status, 0) != writer || status != 0) Fail("writer", status);
    close(ready[0]);
    close(done[1]);
  };
  for (bool byIndex : {false, true}) {
    WalkTimes best[4];
    for (int round = 0; round < runs; ++round) {
      uint64_t hashes[4] = {};
      engineWalk(0, byIndex, hashes[0], best[0]);
      engineWalk(ZetTable::kRightsMask, byIndex, hashes[1], best[1]);
      sqliteWalk(byIndex, hashes[2], best[2]);
      besideWriter([&] { engineWalk(0, byIndex, hashes[3], best[3], true); });
      bench::Same(hashes[0] == hashes[1] && hashes[1] == hashes[2], "rows of a reader's walk");
      bench::Same(hashes[3] == hashes[2], "rows of a reader's walk beside a writer");
    }
    const std::string order = byIndex ? "by the key index" : "by record order";
    const std::string sqliteOrder = byIndex ? "ORDER BY key" : "ORDER BY rowid";
    for (const bool processor : {false, true}) {
      const auto time = [&](const WalkTimes& t) { return processor ? t.processor : t.seconds; };
      const std::string walk = "walk " + order + (processor ? ", processor time" : "");
      bench::PrintRatio(walk + " (ours no rights, sqlite " + sqliteOrder + ")", time(best[0]), "sqlite",
                        time(best[2]));
      bench::PrintRatio(walk + " (ours every right, sqlite " + sqliteOrder + ")", time(best[1]), "sqlite",
                        time(best[2]));
      bench::PrintBeside(walk + " (no rights against every right)", time(best[0]), "every right", time(best[1]),
                         bench::Beside::kOurs);
      bench::PrintRatio(walk + " (ours no rights beside a writer, sqlite " + sqliteOrder + ")", time(best[3]),
                        "sqlite", time(best[2]));
    }
  }
  std::printf("reading: %d records, every field; ours caches as above (%zu KiB) and runs of records kept for reads "
              "%zu KiB (beyond: room the index pages leave of their budget), no other program holds the table; sqlite "
              "synchronous=%s journal_mode=%s cache_size=%s\n",
              kRecords, cacheKiB, Zet01::kRunCacheBytes / 1024, sqlite.Setting("synchronous").c_str(),
              sqlite.Setting("journal_mode").c_str(), sqlite.Setting("cache_size").c_str());
  std::filesystem::remove_all(folder);
}

// --hold-writer=PATH: the writer beside a reader's walk (ReaderPhases).
int HoldWriter(const std::string& path) {
  Units::StartEngine();
  char c = Zet01::OpenTable(1, ZetTable::kRightsMask, path, 0, 0, "") == 0 ? 'w' : 'e';
  if (write(1, &c, 1) != 1 || read(0, &c, 1) != 1) return 2;
  Zet01::CloseTable(1);
  Units::StopEngine();
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]).starts_with("--hold-writer="))
    return HoldWriter(std::string(argv[1] + std::strlen("--hold-writer=")));
  std::string directory, journal = "OFF";
  bool engineOnly = false, readersOnly = false;
  int runs = 3;
  size_t pageCacheKiB = 2048;
  long recordBudgetKiB = -1;  // see the top unless given
  const bench::Arguments args(argc, argv, "[directory]",
                              {"--journal=", "--engine-only", "--readers-only", "--record-cache=", "--cache=",
                               "--records=", "--runs="},
                              {"directory"});
  directory = args.Text("directory");
  journal = args.Text("--journal=", journal);
  engineOnly = args.Has("--engine-only");
  readersOnly = args.Has("--readers-only");
  if (args.Has("--record-cache=")) recordBudgetKiB = std::max(0L, args.Number("--record-cache=", 0));
  pageCacheKiB = size_t(std::max(0L, args.Number("--cache=", long(pageCacheKiB))));
  kRecords = int(std::clamp(args.Number("--records=", kRecords), 10L, 100000000L));
  runs = int(std::clamp(args.Number("--runs=", runs), 1L, 1000L));
  kLookups = kRecords / 2;
  kUpdates = kRecords / 4;
  kDeletes = kRecords / 10;
  const bench::WorkDirectory work(directory, "storage_bench");
  directory = work.path();
  const Workload w = MakeWorkload();
  bench::CountSqliteSyncs();
  Units::StartEngine();
  // Bulk work, matched with SQLite's synchronous=OFF: the engine's syncs
  // at its ordering points are off.
  LOWFILES::SetSyncWrites(false);
  const size_t totalKiB = pageCacheKiB;
  constexpr size_t kRecordShareFromKiB = 8192;
  const size_t defaultRecordKiB = totalKiB >= kRecordShareFromKiB ? totalKiB / 4 : 0;
  const size_t recordGrowKiB = std::min(totalKiB, recordBudgetKiB < 0 ? defaultRecordKiB : size_t(recordBudgetKiB));
  pageCacheKiB = totalKiB - recordGrowKiB;
  BTREES::SetCacheBudget(pageCacheKiB * 1024);
  Zet01::SetRecordCacheBudget(recordGrowKiB * 1024);
  if (readersOnly) {
    // SQLite's cache as the whole benchmark gives it: the engine's fixed
    // caches of the made table added.
    const std::string folder = directory + "/sizes";
    std::filesystem::create_directories(folder);
    EngineSide engine(folder);
    engine.Create();
    const size_t fixedKiB = (engine.RecordCacheBytes() + 1023) / 1024 + (engine.PathSlotBytes() + 1023) / 1024;
    engine.Close();
    std::filesystem::remove_all(folder);
    ReaderPhases(directory, w, runs, totalKiB + fixedKiB);
    Units::StopEngine();
    return 0;
  }
  // Each phase is timed alone; its check (a count or a sum that both sides
  // must agree on) is taken afterwards. Each side keeps its best time of
  // the runs.
  double times[2][kPhaseCount];
  std::fill(&times[0][0], &times[0][0] + 2 * kPhaseCount, 1e300);
  long checks[2][kPhaseCount] = {};
  std::string settings;
  size_t recordCacheKiB = 0, slotKiB = 0, cacheKiB = 0, heldKiB[2] = {};
  for (int round = 0; round < runs; ++round) {
    const std::string folder = directory + "/run" + std::to_string(round);
    std::filesystem::create_directories(folder);
    EngineSide engine(folder);
    engine.Create();
    recordCacheKiB = (engine.RecordCacheBytes() + 1023) / 1024;
    slotKiB = (engine.PathSlotBytes() + 1023) / 1024;
    cacheKiB = pageCacheKiB + recordGrowKiB + recordCacheKiB + slotKiB;
    SqliteSide sqlite(folder, journal, cacheKiB);
    auto run = [&](int side, Phase phase, auto&& work, auto&& check) {
      if (side == 1 && engineOnly) return;
      const std::string name = side == 0 ? PhaseName(phase) : std::string();
      const Clock::time_point start = Clock::now();
      if (side == 0) {
        const bench::OurSide ours(name);
        work();
      } else {
        work();
      }
      times[side][phase] = std::min(times[side][phase], SecondsSince(start));
      checks[side][phase] = check();
    };
    run(0, kAppend, [&] { engine.Append(w.rows); }, [&] { return engine.Count(); });
    run(1, kAppend, [&] { sqlite.Append(w.rows); }, [&] { return sqlite.Count(); });
    long sums[2] = {};
    run(0, kLookup, [&] { sums[0] = engine.Lookup(w); }, [&] { return sums[0]; });
    run(1, kLookup, [&] { sums[1] = sqlite.Lookup(w); }, [&] { return sums[1]; });
    run(0, kScan, [&] { sums[0] = engine.Scan(); }, [&] { return sums[0]; });
    run(1, kScan, [&] { sums[1] = sqlite.Scan(); }, [&] { return sums[1]; });
    // Rebuilt indexes are walked (the engine's) or checked by SQLite itself.
    run(0, kRebuild, [&] { engine.Rebuild(); }, [&] { return engine.CheckIndexes(); });
    run(1, kRebuild, [&] { sqlite.Rebuild(); }, [&] {
      if (sqlite.Setting("integrity_check") != "ok") Fail("integrity_check", 0);
      return sqlite.Scan();
    });
    run(0, kUpdate, [&] { engine.Update(w); }, [&] { return engine.Scan(); });
    run(1, kUpdate, [&] { sqlite.Update(w); }, [&] { return sqlite.Scan(); });
    run(0, kDelete, [&] { engine.Delete(w); }, [&] { return engine.Count(); });
    if (!engineOnly) {
      sqlite.Delete(w);
      times[1][kDelete] = std::min(times[1][kDelete], sqlite.DeleteSeconds());
      checks[1][kDelete] = sqlite.Count();
    }
    for (int p = 0; p < kPhaseCount && !engineOnly; ++p) bench::Same(checks[0][p] == checks[1][p], PhaseName(p).c_str());
    settings = "sqlite: synchronous=" + sqlite.Setting("synchronous") +
               " journal_mode=" + sqlite.Setting("journal_mode") + " cache_size=" + sqlite.Setting("cache_size") +
               " page_size=" + sqlite.Setting("page_size") + ", one transaction per phase";
    heldKiB[0] = (engine.HeldBytes() + 1023) / 1024;
    heldKiB[1] = engineOnly ? size_t(0) : (sqlite.CacheUsed() + 1023) / 1024;
    engine.Close();
    std::filesystem::remove_all(folder);
  }

  std::printf("Table storage vs SQLite %s, %d records of %d bytes, 2 indexes (key, amount)\n", sqlite3_libversion(),
              kRecords, int(kKeyLength + 1 + 2 + kTextLength + 1));
  std::printf("engine: syncs off (LOWFILES::SetSyncWrites, as synchronous=OFF), no journal ("
              "the guard file holds one record's old and new bytes), flush at the end of each phase, caches %zu KiB = "
              "shared index page cache %zu + record caches' growth budget %zu + fixed record ring %zu + index "
              "path slots %zu\n",
              cacheKiB, pageCacheKiB, recordGrowKiB, recordCacheKiB, slotKiB);
  std::printf("%s\nbest of %d runs each, fresh files each run\n", settings.c_str(), runs);
  for (int p = 0; p < kPhaseCount; ++p) {
    if (engineOnly) {
      std::printf("%-40s ours %10.4f s\n", PhaseName(p).c_str(), times[0][p]);
      continue;
    }
    bench::PrintRatio(PhaseName(p), times[0][p], "sqlite", times[1][p]);
  }
  std::printf("memory held in caches at the end: engine %zu KiB (record cache + index pages), sqlite %zu KiB (page cache)\n",
              heldKiB[0], heldKiB[1]);
  if (!engineOnly) SyncedPhases(directory, w, runs, cacheKiB);
  if (!engineOnly) ReaderPhases(directory, w, runs, cacheKiB);
  Units::StopEngine();
  return 0;
}
