// Delimited text import and export of N records through the engine's
// exports against SQLite doing the same in the same process.
//
//   transfer_bench [records (200000)] [directory]
//   transfer_bench [--records=N] [""|directory]
//
// An argument it does not know (another option, a record count that is no
// positive number, a word after the directory) is refused with the usage
// line.
//
// The input is a comma-separated file of N records (name, amount, price,
// place), written first; some names hold a comma or a quote, so they are
// quoted. Import: the engine's ZetTableImport into an empty table without
// indexes, against the same file read by the same reader and fed row by row
// into a prepared INSERT of an SQLite table without indexes, in one
// transaction. Export: the engine's ZetTableExport of the whole table,
// against an SQLite SELECT of the same table written out as CSV with the
// same quoting and buffer. Both exports must be equal byte for byte. The
// program prints both sides' settings and one line per phase ending in its
// ratio engine / SQLite (goal at or below 1.0), each side's best of kRuns
// runs on a fresh table. The engine's syncs are off, as SQLite's
// synchronous=OFF. Then, at most 20,000 records, with syncs on against
// SQLite's synchronous=FULL with WAL: the import, and a replacement over
// every record against one UPDATE (SyncedPhases), and a delete of the
// marked records against one DELETE ... WHERE (DeleteMarkedPhase), on a
// table without indexes and on one with two.
// After each synced phase's ratios, a line prints the syncs each side made
// in one run (ours counted by the engine, SQLite's xSync calls through a
// counting VFS: bench/common/sync_count.h). At 20,000 records: the import
// 1 against 1, the replacement 3 (journal, its directory entry, table
// file) and the next one 2, against 1 each; the delete of the marked
// records 5 on the table without indexes (the import's count, journal,
// its directory entry, the places, the count; the cut behind the count
// asks none since a run's end syncs only what the run wrote) against 1.
//
// On the development machine (Release, 200,000 records, a heavily loaded
// machine): import ratio 0.40-0.76 (it was 2.0-2.7 while table storage wrote
// every appended record with a system call of its own; appends now reach the
// file in blocks through the table file's write-behind buffer), export
// 0.7-1.1 (reals without snprintf, no 264-byte scratch cleared per field).
// The replacement with syncs on (20,000 records, pinned to one core):
// 1.06-1.16, from 1.51 in the same minutes while every record ran its list
// through the interpreter and walked the index and chain steps of a table
// without indexes or side files (about 2,000 instructions a record, from
// 3,400). Its syncs: the run's journal (a few records change on both sides
// of a page), its directory entry (the first run over the table makes the
// journal file; the next run writes over the one kept, without), the
// table file; SQLite's WAL one.
// The first replacement of an open took 4-6 ms more than the next one
// (0.83-1.91 against 0.88-0.99) while each run's room for its queued
// records was new to the process: its pages were touched the first time
// (some 500 page faults in the process's first run, about 180 in the next
// table's, at 20-60 us each on the loaded machine), and the time went
// between the reads of records. The queue's room is kept from run to run
// as the bytes' room is, and the bytes' room is taken for a whole batch at
// the run's start instead of grown by copying: the process's first
// replacement touches some 310 new pages, the later ones none. From the
// second table on, what the first replacement does more is making the
// journal: its first sync commits a new file, and its directory entry is
// synced, one sync more than the next replacement's two. That is 0.7-1 ms
// while a sync takes well under 1 ms (5.0-6.9 ms against 4.3-4.9), 4-6 ms
// while the disk is loaded and a sync takes 2-6 ms (the directory's alone
// 0.3-5.2 ms; 12-16 ms against 8-10, ratio 1.67-2.03 against 1.00-1.40).
// The line after the ratios prints the pages each replacement touched the
// first time.
// The delete of the marked records (20,000
// records, about half marked, pinned) on the table with two indexes: 0.013-
// 0.027 s, ratio 0.42-0.72 (three runs each before and after, a loaded
// machine; without indexes 0.006-0.011 s, ratio 0.65-0.97), from 0.11-0.15
// s, ratio 2.5-3.5, while the keys followed through the index queues (30,000
// changes per index, whose sort and key compares were most of its
// instructions), and 0.10-0.36 s while it went one by one in batches of
// moves. The deletes are worked out on the record numbers first; a plan that
// changes one key for every five records kept or more (here three for
// every record) builds each index anew in its own file from the records
// kept, while it stands unsettled. At 1-5 % of the records deleted the
// queues stay: 0.012-0.022 s against a build's 0.05-0.06 s.
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/common/sync_count.h"
#include "engine/interface/include/zetcore.h"
#include "engine/base/lowfiles.h"
#include "engine/interface/textparser.h"
#include "engine/storage/tests/zettable_test_util.h"
#include "engine/storage/zet06_create.h"
#include "engine/units.h"

namespace {

using bench::Fail;
using bench::SecondsSince;

constexpr int kRuns = 3;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Name(int i) {
  switch (i % 10) {
    case 3: return "Meier, Hans " + std::to_string(i);
    case 7: return "Firma \"Sonne\" " + std::to_string(i);
    default: return "Kunde " + std::to_string(i);
  }
}

void WriteInput(const std::string& path, int records) {
  TextTransfer::TTextFileWriter out;
  if (out.Create(path) != 0) Fail("create input", 0);
  std::string line;
  char number[64];
  for (int i = 0; i < records; ++i) {
    line.clear();
    TextTransfer::AppendValue(line, Name(i), ',', false);
    std::snprintf(number, sizeof number, ",%d,%d.%02d,", i % 30000, i % 9973, i % 100);
    line += number;
    TextTransfer::AppendValue(line, "Ort " + std::to_string(i % 500), ',', false);
    line += "\r\n";
    out.Write(line);
  }
  if (out.Close() != 0) Fail("write input", 0);
}

// A fresh table of the input's four fields at `table`, opened: answers a
// cursor on it and its relation in `relation`.
int32_t CreateCustomers(const std::string& table, int32_t& relation) {
  auto t = zettable_test::MakeTable(2, {{"NAME", Common::kTypeString, 30, 30},
                                        {"MENGE", Common::kTypeInteger, 1, 6},
                                        {"PREIS", Common::kTypeReal, 7, 2},
                                        {"ORT", Common::kTypeString, 20, 20}});
  if (int e = Zet06::CreateTable(*t, table, Common::ScrambleString(""), false, 0, 0)) Fail("create table", e);
  relation = ZetRltnOpen(table.c_str(), "", 0, 15);
  if (relation <= 0) Fail("ZetRltnOpen", relation);
  return ZetTableCreate(relation);
}

// The engine's import of the input into the table of `cursor`, as one
// bulk call (our side of the phase named): answers its start, for the
// caller's best time.
bench::Clock::time_point Import(const std::string& phase, int32_t cursor, const std::string& input,
                                const std::vector<int16_t>& map) {
  const auto start = bench::Clock::now();
  const bench::OurSide ours(phase);
  if (int32_t e = ZetTableImport(cursor, "", input.c_str(), "", 0, 1, map.data(), 0, 1, nullptr, 0))
    Fail("import", e);
  return start;
}

// SQLite's side of an import: the input's rows in one transaction of
// prepared INSERTs into kunden(name, menge, preis, ort).
void SqliteImport(bench::SqliteDb& db, const std::string& input) {
  db.Exec("BEGIN");
  sqlite3_stmt* insert = db.Prepare("INSERT INTO kunden VALUES(?, ?, ?, ?)");
  TextTransfer::TTextFileParser parser(input, TextTransfer::kQuote, ',');
  if (parser.Open() != 0) Fail("open input", 0);
  std::vector<std::string> row;
  while (parser.ReadLine(row) == 0) {
    sqlite3_bind_text(insert, 1, row[0].data(), int(row[0].size()), SQLITE_STATIC);
    sqlite3_bind_int(insert, 2, std::atoi(row[1].c_str()));
    sqlite3_bind_double(insert, 3, std::strtod(row[2].c_str(), nullptr));
    sqlite3_bind_text(insert, 4, row[3].data(), int(row[3].size()), SQLITE_STATIC);
    db.Step(insert);
  }
  sqlite3_finalize(insert);
  db.Exec("COMMIT");
}

// The minor page faults of this process so far (pages touched the first
// time).
long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The sum of MENGE over the table of `cursor`, walked record by record.
long SumOfAmounts(int32_t cursor) {
  long sum = 0;
  for (int32_t r = ZetTableFirst(cursor); r >= 0; r = ZetTableMoveBy(cursor, 1)) {
    char text[32];
    ZetTableGetStr(cursor, "MENGE", text, sizeof text - 1);
    sum += std::atol(text);
  }
  return sum;
}

// With syncs on, as a user's program runs, against SQLite at its defaults
// with WAL (synchronous=FULL), on a table of the first `records` lines of
// the input: the import (one bulk run against one transaction of INSERTs)
// and a replacement MENGE := MENGE + 1000 over every record (one bulk run
// against one UPDATE), then the next one, MENGE := MENGE - 999, on the table
// as it stays open (its run writes its journal over the one the first run
// kept). Best of kRuns runs on fresh tables; both sides' amounts must
// agree.
void SyncedPhases(const std::string& directory, const std::string& input, int records,
                  const std::vector<int16_t>& map) {
  double import[2] = {1e300, 1e300}, replace[2] = {1e300, 1e300}, again[2] = {1e300, 1e300};
  const auto best = [](double& kept, bench::Clock::time_point start) { kept = std::min(kept, SecondsSince(start)); };
  std::string settings, faults;
  bench::SyncCount syncs[3];  // import, replacement, next replacement
  LOWFILES::SetSyncWrites(true);
  for (int run = 0; run < kRuns; ++run) {
    int32_t relation = 0;
    const int32_t cursor = CreateCustomers(directory + "/SYNCED" + std::to_string(run) + ".DAT", relation);
    syncs[0].StartOurs();
    best(import[0], Import("import, syncs on", cursor, input, map));
    syncs[0].StopOurs();
    long faulted = MinorFaults();
    syncs[1].StartOurs();
    auto start = bench::Clock::now();
    {
      const bench::OurSide ours("replacement MENGE + 1000, syncs on");
      if (ZetTableReplace(cursor, "", "MENGE := MENGE + 1000", nullptr, 0) != records) Fail("replace", 0);
    }
    best(replace[0], start);
    syncs[1].StopOurs();
    if (run > 0) faults += ", ";
    faults += std::to_string(MinorFaults() - faulted);
    faulted = MinorFaults();
    syncs[2].StartOurs();
    start = bench::Clock::now();
    {
      const bench::OurSide ours("next replacement MENGE - 999, syncs on");
      if (ZetTableReplace(cursor, "", "MENGE := MENGE - 999", nullptr, 0) != records) Fail("replace again", 0);
    }
    best(again[0], start);
    syncs[2].StopOurs();
    faults += '/';
    faults += std::to_string(MinorFaults() - faulted);
    const long ours = SumOfAmounts(cursor);
    ZetTableDelete(cursor);
    ZetRltnCloseAll();

    bench::SqliteDb db(directory, "WAL", 64 * 1024);
    db.Exec("PRAGMA synchronous=FULL");
    db.Exec("CREATE TABLE kunden(name TEXT, menge INTEGER, preis REAL, ort TEXT)");
    syncs[0].StartPeer();
    start = bench::Clock::now();
    SqliteImport(db, input);
    best(import[1], start);
    syncs[0].StopPeer();
    syncs[1].StartPeer();
    start = bench::Clock::now();
    db.Exec("UPDATE kunden SET menge = menge + 1000");
    best(replace[1], start);
    syncs[1].StopPeer();
    syncs[2].StartPeer();
    start = bench::Clock::now();
    db.Exec("UPDATE kunden SET menge = menge - 999");
    best(again[1], start);
    syncs[2].StopPeer();
    bench::Same(ours == std::atol(db.Text("SELECT sum(menge) FROM kunden").c_str()), "the amounts after the replacement");
    settings = "journal_mode=" + db.Setting("journal_mode") + " synchronous=" + db.Setting("synchronous");
  }
  LOWFILES::SetSyncWrites(false);
  std::printf("with syncs on: %d records, table without indexes; engine syncs on, sqlite %s\n", records,
              settings.c_str());
  bench::PrintRatio("import (ours syncs on, one run; sqlite " + settings + ", one transaction)", import[0], "sqlite",
                    import[1]);
  bench::PrintRatio("replacement MENGE + 1000 (ours syncs on, one run; sqlite " + settings + ", one UPDATE)",
                    replace[0], "sqlite", replace[1]);
  bench::PrintRatio("next replacement MENGE - 999 (ours syncs on, one run in the same open; sqlite " + settings +
                        ", one UPDATE)",
                    again[0], "sqlite", again[1]);
  std::printf("  pages touched the first time (ours, replacement/next replacement, run by run): %s\n",
              faults.c_str());
  bench::PrintSyncs("import", syncs[0]);
  bench::PrintSyncs("replacement", syncs[1]);
  bench::PrintSyncs("next replacement", syncs[2]);
}

// The indexes of the indexed delete phase: name (the index files lie in the
// table's directory: each run's table adds its number) and key description.
const std::pair<std::string, const char*> kIndexes[] = {{"NAMEN", "NAME"}, {"ORTE", "ORT"}};

// With syncs on, against SQLite at its defaults with WAL (synchronous=FULL),
// on a table of the first `records` lines of the input: a delete of the
// marked records (about half of them, in blocks through the table, marked
// before the clock starts; one bulk run) against one DELETE ... WHERE of
// the same condition. Best of kRuns runs on fresh tables; both sides' counts
// and amounts must agree. indexed: both tables have two indexes (on NAME and
// on ORT), made before the marks; a walk of the engine's table by each index
// must then meet the same amounts as the walk by record number.
void DeleteMarkedPhase(const std::string& directory, const std::string& input, int records,
                       const std::vector<int16_t>& map, bool indexed) {
  // The prices run 0 .. 9972 over and over: half of the first turn.
  const std::string condition = "PREIS < " + std::to_string(std::min(records, 9973) / 2);
  const char* const kCondition = condition.c_str();
  double times[2] = {1e300, 1e300};
  const auto best = [](double& kept, bench::Clock::time_point start) { kept = std::min(kept, SecondsSince(start)); };
  std::string settings;
  bench::SyncCount syncs;
  LOWFILES::SetSyncWrites(true);
  for (int run = 0; run < kRuns; ++run) {
    int32_t relation = 0;
    int32_t cursor =
        CreateCustomers(directory + (indexed ? "/MARKEDI" : "/MARKED") + std::to_string(run) + ".DAT", relation);
    Import("", cursor, input, map);
    if (indexed) {
      // An index is made while no cursor is on its table.
      ZetTableDelete(cursor);
      // (A fresh table: an index file an earlier bench left goes first.)
      for (const auto& [name, key] : kIndexes) {
        std::remove((directory + "/" + name + std::to_string(run) + ".IND").c_str());
        if (int32_t e = ZetRltnCreateIndex(relation, (name + std::to_string(run)).c_str(), key, 0, nullptr))
          Fail("create index", e);
      }
      cursor = ZetTableCreate(relation);
    }
    const int32_t marked = ZetTableMark(cursor, kCondition, 1, nullptr);
    if (marked <= 0 || marked >= records) Fail("mark", marked);
    syncs.StartOurs();
    auto start = bench::Clock::now();
    {
      const bench::OurSide ours(indexed ? "delete of the marked records, two indexes"
                                        : "delete of the marked records, no index");
      if (int32_t e = ZetTableDeleteMarkedRecs(cursor, nullptr, 0)) Fail("delete marked", e);
    }
    best(times[0], start);
    syncs.StopOurs();
    const long count = ZetRltnRecordCount(relation);
    const long ours = SumOfAmounts(cursor);
    // Walked by each index, the same records.
    for (const auto& [name, key] : kIndexes)
      if (indexed && (ZetTableSetAccess(cursor, (name + std::to_string(run) + ".IND").c_str(), 0) != 0 ||
                      SumOfAmounts(cursor) != ours))
        Fail("walk by index after the delete", 0);
    ZetTableDelete(cursor);
    ZetRltnCloseAll();

    bench::SqliteDb db(directory, "WAL", 64 * 1024);
    db.Exec("PRAGMA synchronous=FULL");
    db.Exec("CREATE TABLE kunden(name TEXT, menge INTEGER, preis REAL, ort TEXT)");
    SqliteImport(db, input);
    if (indexed) {
      db.Exec("CREATE INDEX namen ON kunden(name)");
      db.Exec("CREATE INDEX orte ON kunden(ort)");
    }
    syncs.StartPeer();
    start = bench::Clock::now();
    db.Exec(std::string("DELETE FROM kunden WHERE ") + kCondition);
    best(times[1], start);
    syncs.StopPeer();
    bench::Same(count == std::atol(db.Text("SELECT count(*) FROM kunden").c_str()), "the counts after the delete");
    bench::Same(ours == std::atol(db.Text("SELECT sum(menge) FROM kunden").c_str()), "the amounts after the delete");
    settings = "journal_mode=" + db.Setting("journal_mode") + " synchronous=" + db.Setting("synchronous");
  }
  LOWFILES::SetSyncWrites(false);
  bench::PrintRatio(std::string("delete of the marked records ") + kCondition +
                        (indexed ? ", table with two indexes" : ", table without indexes") +
                        " (ours syncs on, one run; sqlite " + settings + ", one DELETE)",
                    times[0], "sqlite", times[1]);
  bench::PrintSyncs(std::string("delete of the marked records, table ") + (indexed ? "with two indexes" : "without indexes"),
                    syncs);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "[records] [directory]", {"--records="}, {"#records", "directory"});
  if (args.Has("--records=") && args.Has("records")) args.Refuse("records given twice");
  const long count = args.Number("--records=", args.Number("records", 200000));
  if (count <= 0 || count > 100000000) args.Refuse("the record count must be 1 to 100,000,000");
  const int records = int(count);
  const bench::WorkDirectory work(args.Text("directory"), "transfer_bench");
  const std::string& directory = work.path();
  const std::string input = directory + "/input.csv";
  WriteInput(input, records);

  bench::CountSqliteSyncs();
  Units::StartEngine();
  // Bulk work, matched with SQLite's synchronous=OFF: the engine's syncs at
  // its ordering points are off.
  LOWFILES::SetSyncWrites(false);
  std::vector<int16_t> map(1000, 0);
  for (int16_t k = 0; k < 4; ++k) map[size_t(k)] = int16_t(k + 1);
  double engineImport = 1e300, engineExport = 1e300, sqliteImport = 1e300, sqliteExport = 1e300;
  const auto best = [](double& kept, bench::Clock::time_point start) { kept = std::min(kept, SecondsSince(start)); };
  std::string settings;
  size_t bytes = 0;
  for (int run = 0; run < kRuns; ++run) {
    // The engine: a fresh table each run.
    int32_t relation = 0;
    const int32_t cursor = CreateCustomers(directory + "/KUNDEN" + std::to_string(run) + ".DAT", relation);
    best(engineImport, Import("import", cursor, input, map));
    bench::Clock::time_point start;
    if (ZetRltnRecordCount(relation) != records) Fail("import count", ZetRltnRecordCount(relation));
    const std::string engineOut = directory + "/engine.csv";
    start = bench::Clock::now();
    {
      const bench::OurSide ours("export");
      if (int32_t e = ZetTableExport(cursor, "", engineOut.c_str(), 1, 1, 0, nullptr)) Fail("export", e);
    }
    best(engineExport, start);
    ZetTableDelete(cursor);
    ZetRltnCloseAll();

    // SQLite: a fresh database each run.
    bench::SqliteDb db(directory, "OFF", 64 * 1024);
    db.Exec("CREATE TABLE kunden(name TEXT, menge INTEGER, preis REAL, ort TEXT)");
    start = bench::Clock::now();
    SqliteImport(db, input);
    best(sqliteImport, start);
    const std::string sqliteOut = directory + "/sqlite.csv";
    start = bench::Clock::now();
    {
      sqlite3_stmt* select = db.Prepare("SELECT name, menge, preis, ort FROM kunden ORDER BY rowid");
      TextTransfer::TTextFileWriter out;
      if (out.Create(sqliteOut) != 0) Fail("create output", 0);
      std::string line;
      char number[64];
      while (sqlite3_step(select) == SQLITE_ROW) {
        line.clear();
        TextTransfer::AppendValue(line, reinterpret_cast<const char*>(sqlite3_column_text(select, 0)), ',', false);
        std::snprintf(number, sizeof number, ",%d,%.2f,", sqlite3_column_int(select, 1),
                      sqlite3_column_double(select, 2));
        line += number;
        TextTransfer::AppendValue(line, reinterpret_cast<const char*>(sqlite3_column_text(select, 3)), ',', false);
        line += "\r\n";
        out.Write(line);
      }
      sqlite3_finalize(select);
      if (out.Close() != 0) Fail("write output", 0);
    }
    best(sqliteExport, start);
    const std::string a = ReadFile(engineOut), b = ReadFile(sqliteOut);
    bench::Same(a == b, "the two exports");
    bytes = a.size();
    settings = "sqlite: journal_mode=" + db.Setting("journal_mode") + " synchronous=" + db.Setting("synchronous") +
               " cache_size=" + db.Setting("cache_size");
  }
  std::printf("records %d, file %zu bytes, directory %s\n", records, bytes, directory.c_str());
  std::printf("engine: syncs off (LOWFILES::SetSyncWrites), table without indexes, no selection, format 1 (\",\"), "
              "ANSI, 8 KiB file buffers\n");
  std::printf("%s, one transaction, table without indexes,\n"
              "        the same reader and writer (8 KiB buffers, same quoting)\n",
              settings.c_str());
  std::printf("best of %d runs each, a fresh table each run; the exports equal byte for byte in every run\n", kRuns);
  bench::PrintRatio("import", engineImport, "sqlite", sqliteImport);
  bench::PrintRatio("export", engineExport, "sqlite", sqliteExport);
  const int synced = std::min(records, 20000);
  const std::string syncedInput = directory + "/synced.csv";
  WriteInput(syncedInput, synced);
  SyncedPhases(directory, syncedInput, synced, map);
  DeleteMarkedPhase(directory, syncedInput, synced, map, false);
  DeleteMarkedPhase(directory, syncedInput, synced, map, true);
  Units::StopEngine();
  return 0;
}
