// Lumo selections against SQLite count(*) with the same WHERE, in one run,
// and marking the selected records against SQLite listing their rowids.
//
// Both sides hold the same records (a city of 20 characters, an age from 0
// to 99, drawn once with a fixed seed) and count the records of a selection:
// the engine compiles the selection and Count(NR) as Lumo, runs its record
// loop with index probing (AccumulateSelected, the path a job or a search
// takes) and reads the accumulator; SQLite runs SELECT count(*) ... WHERE
// with the same condition. Two tables per side: one without an index, one
// with an index on the city and one on the age. SQLite does not sync and its
// page cache is 2 MiB. Each selection runs nine times on each side; the
// program prints the settings it sets, both counts, which must agree in
// every run, and the best time of both sides per selection on a line that
// ends in the ratio engine / SQLite (lower is better).
//
// Marking: the exported ZetTableMark on a cursor of the table (its marks
// cleared first) against SELECT rowid ... WHERE collected into a vector;
// the counts must agree and every rowid SQLite lists must be marked. The
// engine marks through the same selection walk (an index the condition can
// use, keys decided without reading records, the record numbers listed
// inside the index's pages), then treats the records in record order.
//
//   selection_bench [records] [directory]      (default 1000000, a temp dir)
//
// Where the engine's time goes (perf, 10^6 records): a selection whose
// fields the chosen index's key restores is counted inside the index's
// pages (a step along a leaf, the range's upper limit and the condition
// compared on the key's bytes; keys whose parts repeat the last key's bytes
// are decided alike); a plain comparison of fields with constants is
// decided without the interpreter on the bytes where they lie (the walk's
// window of records, or the key), and a record not selected is never
// copied; a scan reads runs of records into the walk's own window (not the
// record cache). "city only, indexes" walks about 1,100 leaves of the
// city index, half full (its keys take 25 bytes against SQLite's 10); while
// a walk cached whole pages, the 2 MiB page cache held 512 of them, and it
// kept the pages the loading had left in it, so every run read some 1,100
// pages from the file (0.85-1.37). A walk now caches only the entries of
// the pages it leaves and makes room from pages not used since it began,
// so the next run finds all but about 80 (0.47-0.54). Measured on a shared
// machine (load 23-30 on 8 cores), the other selections 0.3-0.75. Marking measured
// 0.41-0.90, "city only, indexes" 0.56-0.61 (1.15-1.25 while the mark
// list counted its numbers in a node-based map that grew one mark at a
// time; the count table is now open-addressed and sized for the records
// the walk selected before they are added). Before marking used the walk,
// it read and decided every record through the evaluator: 3.0-3.4 without
// an index, 1.3-31 with them ("city only").
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/interface/include/zetcore.h"
#include "engine/language/compiler.h"
#include "engine/language/interp.h"
#include "engine/language/selection.h"
#include "engine/storage/tests/zettable_test_util.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zet06_create.h"
#include "engine/storage/zettable.h"
#include "engine/units.h"

namespace {

using bench::Clock;
using bench::Fail;
using bench::SecondsSince;

constexpr uint8_t kCityLength = 20;
constexpr int kRuns = 9;
constexpr uint16_t kCityField = 1, kAgeField = 2;
const char* const kCities[] = {"Berlin", "Hamburg", "M\xFCnchen", "K\xF6ln", "Frankfurt", "Stuttgart",
                               "D\xFCsseldorf", "Leipzig", "Dortmund", "Essen", "Bremen", "Dresden"};

struct Row {
  std::string city;
  int age;
};

std::vector<Row> MakeRows(long count) {
  std::mt19937 rng(4711);
  std::vector<Row> rows;
  rows.reserve(size_t(count));
  for (long i = 0; i < count; ++i) rows.push_back({kCities[rng() % std::size(kCities)], int(rng() % 100)});
  return rows;
}

struct Query {
  const char* name;
  const char* lumo;
  const char* sql;
};
const Query kQueries[] = {
    {"city or age", "CITY = 'K\xF6ln' \\ AGE >= 18", "city = 'K\xF6ln' OR age >= 18"},
    {"city and age", "CITY = 'K\xF6ln' & AGE >= 18", "city = 'K\xF6ln' AND age >= 18"},
    {"city only", "CITY = 'K\xF6ln'", "city = 'K\xF6ln'"},
};

class EngineTable {
 public:
  EngineTable(int slot, const std::string& path, bool indexed) : slot_(slot) {
    auto t = zettable_test::MakeTable(2, {{"CITY", Common::kTypeString, kCityLength, kCityLength},
                                          {"AGE", Common::kTypeInteger, 1, 3}});
    if (indexed) {
      t->indexes[1] = Index("CITIES.IND", kCityField, kCityLength + 1, Common::kTypeString);
      t->indexes[2] = Index("AGES.IND", kAgeField, 2, Common::kTypeInteger);
    }
    if (int e = Zet06::CreateTable(*t, path, Common::ScrambleString(""), false, 0, 0)) Fail("create", e);
    if (int e = Zet01::OpenTable(slot_, ZetTable::kRightsMask, path, 0, 0, "")) Fail("open", e);
  }
  ~EngineTable() {
    if (cursor_ > 0) ZetTableDelete(cursor_);
    Zet01::CloseTable(slot_);
  }

  void Load(const std::vector<Row>& rows) {
    ZetTable::TZetTable& t = *ZetTable::Table(slot_);
    for (const Row& r : rows) {
      t.recordBuffer.assign(t.recordLength, 0);
      Common::FieldValue city;
      city.text = r.city;
      Zet01::SetFieldValue(slot_, kCityField, city, Zet01::kValueIsText);
      Common::FieldValue age;
      age.number = r.age;
      Zet01::SetFieldValue(slot_, kAgeField, age, 0);
      if (int e = Zet01::AppendRecord(slot_, false, 0)) Fail("append", e);
    }
    if (int e = Zet01::FlushTable(slot_, true)) Fail("flush", e);
    cursor_ = ZetTableCreate(slot_);
    if (cursor_ <= 0) Fail("cursor", cursor_);
  }

  // Marks the records of the selection through the exported interface (the
  // marks of a cursor, cleared first); answers the number marked.
  long Mark(const char* selection) {
    ZetTableUnmark(cursor_);
    const int32_t n = ZetTableMark(cursor_, selection, 1, nullptr);
    if (n < 0) Fail("mark", n);
    if (ZetTableGetNumMarks(cursor_) != n) Fail("marks made", ZetTableGetNumMarks(cursor_));
    return n;
  }
  bool Marked(int64_t recno) const { return ZetTableIsMarked(cursor_, int32_t(recno)) == 1; }

  // Counts the records of the selection the way the language does: the
  // accumulator of Count(AGE) over the selected records.
  long Count(const char* selection) {
    ZetTable::SetCurrentHandle(slot_);
    ShortStr code(selection);
    ShortStr count("Count(AGE)");
    uint64_t set = 0;
    if (int e = Zet02::CompileExpression(code, set)) Fail("compile selection", e);
    if (int e = Zet02::CompileExpression(count, set)) Fail("compile count", e);
    double hit = 0;
    const int status = Zet02::AccumulateSelected(code, hit);
    if (status > 0 && status != 1 && status != 2 && status != 3) Fail("selection", status);
    Zet02::TRunValue value;
    if (int e = Zet02::SolveExpression(count.view(), value)) Fail("count", e);
    return long(value.number);
  }

 private:
  static std::unique_ptr<ZetTable::TIndexDescriptor> Index(const char* name, uint16_t field, uint16_t length,
                                                            uint8_t type) {
    auto d = std::make_unique<ZetTable::TIndexDescriptor>();
    d->fileName = name;
    Zet00::SetKeyPart(d->header.data(), 0, {field, length, type});
    return d;
  }
  int slot_;
  int32_t cursor_ = 0;
};

class SqliteTables : public bench::SqliteDb {
 public:
  explicit SqliteTables(const std::string& directory) : SqliteDb(directory, "OFF", 2048) {
    Exec("CREATE TABLE plain(city TEXT, age INTEGER)");
    Exec("CREATE TABLE indexed(city TEXT, age INTEGER)");
    Exec("CREATE INDEX indexed_city ON indexed(city)");
    Exec("CREATE INDEX indexed_age ON indexed(age)");
  }
  void Load(const char* table, const std::vector<Row>& rows) {
    Exec("BEGIN");
    sqlite3_stmt* s = Prepare(std::string("INSERT INTO ") + table + " VALUES (?, ?)");
    for (const Row& r : rows) {
      sqlite3_bind_text(s, 1, r.city.data(), int(r.city.size()), SQLITE_STATIC);
      sqlite3_bind_int(s, 2, r.age);
      Step(s);
    }
    sqlite3_finalize(s);
    Exec("COMMIT");
    Exec(std::string("ANALYZE ") + table);
  }
  long Count(const char* table, const char* where) {
    sqlite3_stmt* s = Prepare(std::string("SELECT count(*) FROM ") + table + " WHERE " + where);
    const long n = sqlite3_step(s) == SQLITE_ROW ? long(sqlite3_column_int64(s, 0)) : -1;
    sqlite3_finalize(s);
    return n;
  }
  // The rowids of the selected rows (rowid n is the n-th row loaded, as
  // record n is on the engine's side).
  std::vector<int64_t> Rowids(const char* table, const char* where) {
    sqlite3_stmt* s = Prepare(std::string("SELECT rowid FROM ") + table + " WHERE " + where);
    std::vector<int64_t> rowids;
    while (sqlite3_step(s) == SQLITE_ROW) rowids.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    return rowids;
  }
};

// The best time of kRuns runs of each side; every run's answer must agree
// with the first. Prints a line of both times, their ratio and both answers.
template <class Engine, class Sqlite>
bool Compare(const std::string& name, Engine engine, Sqlite sqlite) {
  double engineSeconds = 1e9, sqliteSeconds = 1e9;
  long a = -1, b = -1;
  bool agree = true;
  for (int run = 0; run < kRuns; ++run) {
    Clock::time_point start = Clock::now();
    long n = 0;
    {
      const bench::OurSide ours(name);
      n = engine();
    }
    engineSeconds = std::min(engineSeconds, SecondsSince(start));
    start = Clock::now();
    const long m = sqlite();
    sqliteSeconds = std::min(sqliteSeconds, SecondsSince(start));
    agree = agree && (run == 0 || (n == a && m == b));
    a = n;
    b = m;
  }
  std::printf("%s: %ld records, sqlite %ld\n", name.c_str(), a, b);
  bench::PrintRatio("  " + name, engineSeconds, "sqlite", sqliteSeconds);
  return agree && a == b;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "[records] [directory]", {}, {"#records", "directory"});
  const long records = args.Number("records", 1000000);
  if (records <= 0) args.Refuse("the record count must be at least 1");
  const bench::WorkDirectory work(args.Text("directory"), "selection_bench");
  const std::string& directory = work.path();
  Units::StartEngine();
  Zet02::SetWriteEnable(true);
  const std::vector<Row> rows = MakeRows(records);
  SqliteTables sqlite(directory);
  // The settings this program sets, as SQLite reports them.
  std::printf("records %ld; sqlite: synchronous=%s journal_mode=%s cache_size=%s, ANALYZE after loading; "
              "best of %d runs each\n",
              records, sqlite.Setting("synchronous").c_str(), sqlite.Setting("journal_mode").c_str(),
              sqlite.Setting("cache_size").c_str(), kRuns);
  bool agree = true;
  int slot = 1;
  for (bool indexed : {false, true}) {
    const char* table = indexed ? "indexed" : "plain";
    EngineTable engine(slot++, directory + "/" + (indexed ? "INDEXED.DAT" : "PLAIN.DAT"), indexed);
    engine.Load(rows);
    sqlite.Load(table, rows);
    for (const Query& q : kQueries) {
      const std::string name = std::string(q.name) + (indexed ? ", indexes" : ", no index");
      agree = Compare(name, [&] { return engine.Count(q.lumo); }, [&] { return sqlite.Count(table, q.sql); }) &&
              agree;
    }
    // Marking the selected records against SQLite listing their rowids; the
    // marks are then checked against SQLite's rows one by one.
    for (const Query& q : kQueries) {
      const std::string name = "mark " + std::string(q.name) + (indexed ? ", indexes" : ", no index");
      std::vector<int64_t> rowids;
      agree = Compare(name, [&] { return engine.Mark(q.lumo); },
                      [&] {
                        rowids = sqlite.Rowids(table, q.sql);
                        return long(rowids.size());
                      }) &&
              std::all_of(rowids.begin(), rowids.end(), [&](int64_t r) { return engine.Marked(r); }) && agree;
    }
  }
  Units::StopEngine();
  if (!agree) {
    std::fprintf(stderr, "selection_bench: the counts or the marks differ\n");
    return 1;
  }
  return 0;
}
