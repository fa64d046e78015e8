// A database job against SQLite on the same report, in one run: 100,000
// records in 1,000 groups; the job prints a group header and a group footer
// with the sum of the group's amounts into a text file; the SQLite side runs
// GROUP BY with SUM and writes the same lines with the engine's own number
// formatting. Both files must be equal in every run, byte for byte. Each
// side runs five times by turns on the same table; the program prints the
// best time of each side and the ratio job / SQLite (budget: at most 1.0).
// The time is the processor time of the thread both sides run in: on a
// shared machine the time on the clock swung by a factor of two and more
// between runs, with the turns other programs took.
//
//   jobs_bench [directory [records]]   (records: 100000 unless given; 100 a group)
//
// Two group phases: both sides read a table that is already in group order, then
// one whose records are scattered (a fixed permutation), where the job sorts
// by the group (SORTBY) and SQLite groups as it likes. The job compiles its
// text once and then runs it (compiling is part of its time). SQLite's page
// cache is 64 MiB; the program prints the setting SQLite reports. A
// temporary directory (no directory given) is removed at the end.
//
// Measured on a shared machine under a load of 8-32 on 8 cores, processor
// time, best of five, 5 to 9 runs each: 100,000 records 0.65-0.78 in group
// order and 0.82-1.02 out of it (most runs 0.89-0.98); 300,000 records
// 0.60-0.70 and 0.56-0.73. Since the collecting pass reads runs of records
// past the record cache and a text's base letters come from one table
// lookup a byte (load 22-27, 11 runs): 100,000 records 0.63-0.85 in group
// order and 0.75-0.93 out of it (most runs 0.75-0.87); 300,000 records
// 0.68-0.69 and 0.59-0.63.
// Per record the job reads the record, reads the group value and the sum's
// argument (each a code of one field) where they stand in the record,
// without a run of the interpreter, adds to the sum in place and runs the
// body. Out of group order it also reads the records a run at a time past
// the record cache, collects each record's key (written straight from the
// record's bytes) into the key sorter and its number and bytes into one
// pool, sorts the keys by their forms, and runs the bodies
// in key order, fetching a batch of pooled entries ahead (a held key's
// place comes from where the sorter holds it, so each record costs one read
// far away, not three). Against the start of this round the job's own
// processor time went from 17 to 11 ms in group order and from 28 to 19 ms
// out of it (100,000 records).
//
// A third phase sums linked records: a table of customers (one per group)
// and the orders (the records above, each naming its customer through a
// link field, scattered), and for every customer in turn the expression
// LinkSum(ORDERS.AMOUNT) is solved (each customer's orders found through
// the link), its sum printed beside the customer's name; SQLite sums the
// orders of each customer by a join (an index on the customer column) and
// prints the same lines. Both files must be equal byte for byte.
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "engine/base/common.h"
#include "engine/language/jobcompile.h"
#include "engine/language/compiler.h"
#include "engine/language/interp.h"
#include "engine/language/jobrun.h"
#include "engine/language/printcalls.h"
#include "engine/language/variables.h"
#include "engine/storage/tests/zettable_test_util.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/linkfile.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zet01_relations.h"
#include "engine/storage/zet06_create.h"
#include "engine/storage/zettable.h"
#include "engine/storage/zettable_fields.h"
#include "engine/units.h"

namespace {

using bench::Fail;

// The processor time this thread has used. Both sides run in this thread
// and wait for nothing (the files stay in the system's cache), so on a
// shared machine their processor time measures their work, where the time
// on the clock also counts the turns other programs take.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
double SecondsSince(double start) { return ThreadSeconds() - start; }

constexpr int kPerGroup = 100;
int g_records = 100000;
constexpr int kSlot = 1;
constexpr int kRuns = 5;

std::string GroupName(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "G%05d", i / kPerGroup);
  return b;
}
std::string Amount(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "%d.%02d", i % 977, i % 100);
  return b;
}

// The record order of a phase: record i holds row Row(i) of the data. In
// group order rows follow one another; scattered, a fixed permutation puts
// neighbours of a group far apart.
bool g_scattered = false;
int Row(int i) {
  if (!g_scattered) return i;
  // A step prime to the count visits every row once; else the rows go
  // backwards.
  constexpr long long kStep = 7919;
  if (std::gcd(kStep, (long long)g_records) != 1) return g_records - 1 - i;
  return int(kStep * i % g_records);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void CreateEngineTable(const std::string& path) {
  if (ZetTable::Table(kSlot)) Zet01::CloseTable(kSlot);
  auto t = zettable_test::MakeTable(2, {{"GRP", Common::kTypeString, 8, 8},
                                        {"AMOUNT", Common::kTypeReal, 7, 2}});
  if (int e = Zet06::CreateTable(*t, path, Common::ScrambleString(""), false, 0, 0)) Fail("create", e);
  if (int e = Zet01::OpenTable(kSlot, ZetTable::kRightsMask, path, 0, 0, "")) Fail("open", e);
  ZetTable::TZetTable& table = *ZetTable::Table(kSlot);
  for (int i = 0; i < g_records; ++i) {
    table.recordBuffer.assign(table.recordLength, 0);
    ZetTable::SetFieldText(kSlot, 1, table.recordBuffer.data(), GroupName(Row(i)));
    ZetTable::SetFieldText(kSlot, 2, table.recordBuffer.data(), Amount(Row(i)));
    if (int e = Zet01::AppendRecord(kSlot, false, 0)) Fail("append", e);
  }
  if (int e = Zet01::FlushTable(kSlot, true)) Fail("flush", e);
  ZetTable::SetCurrentHandle(kSlot);
  uint64_t open = 0;
  ZetTable::IncludeHandle(open, kSlot);
  ZetTable::SetOpenTableSet(open);
}

double RunJob(const std::string& output) {
  std::vector<std::string> lines = {".REPORT", ".GROUP GRP", "== $(GRP)", ".GROUPFOOTER",
                                    "sum $(Sum(AMOUNT):12:2)", ".DATA"};
  // Out of group order the job sorts its records by the group.
  if (g_scattered) lines.insert(lines.begin() + 1, {".PROLOG", ".SORTBY GRP"});
  const double start = ThreadSeconds();
  const bench::OurSide side(g_scattered ? "group report, out of group order" : "group report, in group order");
  ZetVars::PushVarScope();
  PrintCalls::ClearFonts();
  PrintCalls::DefineStandardFonts();
  JobCompile::TJob job;
  if (int e = JobCompile::Compile(lines, false, "BENCH.JOB", job)) Fail("compile", e);
  if (int e = JobRun::RunJob(job, output)) Fail("run", e);
  ZetVars::PopVarScope();
  return SecondsSince(start);
}

// SQLite's table of the phase, loaded in the same record order as the
// engine's.
void LoadSqlite(bench::SqliteDb& db) {
  db.Exec("CREATE TABLE t (grp TEXT, amount REAL)");
  db.Exec("BEGIN");
  sqlite3_stmt* insert = db.Prepare("INSERT INTO t VALUES (?, ?)");
  for (int i = 0; i < g_records; ++i) {
    const std::string g = GroupName(Row(i));
    sqlite3_bind_text(insert, 1, g.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 2, std::atof(Amount(Row(i)).c_str()));
    db.Step(insert);
  }
  sqlite3_finalize(insert);
  db.Exec("COMMIT");
}

double RunSqlite(bench::SqliteDb& db, const std::string& output) {
  const double start = ThreadSeconds();
  std::FILE* f = std::fopen(output.c_str(), "wb");
  if (!f) Fail("fopen", errno);
  sqlite3_stmt* s = db.Prepare("SELECT grp, SUM(amount) FROM t GROUP BY grp ORDER BY grp");
  while (sqlite3_step(s) == SQLITE_ROW) {
    const std::string group = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    const ShortStr sum = Common::FormatReal(1, 2, 0, ',', ' ', sqlite3_column_double(s, 1));
    const std::string padded = std::string(sum.size() < 12 ? 12 - sum.size() : 0, ' ') + sum.str();
    std::fprintf(f, "== %s\r\nsum %s\r\n", group.c_str(), padded.c_str());
  }
  sqlite3_finalize(s);
  std::fclose(f);
  return SecondsSince(start);
}

// The linked phase: customers (one per group) and their orders.
constexpr int kCustomerSlot = 1;
constexpr int kOrderSlot = 2;
int Customers() { return (g_records + kPerGroup - 1) / kPerGroup; }
std::string CustomerName(int c) {
  char b[16];
  std::snprintf(b, sizeof b, "K%05d", c);
  return b;
}
// The customer (1 .. Customers()) of order i, scattered over the customers.
int CustomerOf(int i) { return int(7919LL * i % Customers()) + 1; }

void CreateLinkedTables(const std::string& directory) {
  Zet01::CloseTable(kOrderSlot);
  Zet01::CloseTable(kCustomerSlot);
  ZetTable::SetOpenCount(0);
  const auto create = [&](const std::string& name, const std::vector<zettable_test::FieldDef>& fields,
                          uint16_t idField) {
    auto t = zettable_test::MakeTable(2, fields);
    t->nextAutoNumber = 1;
    if (idField != 0)
      Zet00::SetKeyPart(t->idKeyDescription.data(), 0,
                        {idField, uint16_t(t->SizeCode(idField) + 1), t->FieldType(idField)});
    if (int e = Zet06::CreateTable(*t, directory + "/" + name + ".DAT", Common::ScrambleString(""), false, 0, 0))
      Fail("create", e);
  };
  create("KUNDEN", {{"NR", Common::kTypeAutoNumber, 3, 10}, {"NAME", Common::kTypeString, 8, 8}}, 2);
  create("ORDERS", {{"NR", Common::kTypeAutoNumber, 3, 10}, {"KUNDE(KUNDEN)", Common::kTypeLink, 3, 10},
                    {"AMOUNT", Common::kTypeReal, 7, 2}}, 0);
  const auto open = [&](int slot, const std::string& name) {
    if (int e = Zet01::OpenTable(slot, ZetTable::kRightsMask, directory + "/" + name + ".DAT", 0, 0, ""))
      Fail("open", e);
    ZetTable::SetOpenCount(slot);
  };
  const auto add = [](int slot, const std::vector<std::string>& texts) {
    ZetTable::TZetTable& t = *ZetTable::Table(slot);
    t.recordBuffer.assign(t.recordLength, 0);
    for (size_t i = 0; i < texts.size(); ++i)
      ZetTable::SetFieldText(slot, uint16_t(i + 2), t.recordBuffer.data(), texts[i]);
    if (int e = Zet01::AssignAutoNumber(slot)) Fail("number", e);
    if (int e = Zet01::AppendRecord(slot, true, 0)) Fail("append", e);
  };
  open(kCustomerSlot, "KUNDEN");
  open(kOrderSlot, "ORDERS");
  for (int c = 1; c <= Customers(); ++c) add(kCustomerSlot, {CustomerName(c)});
  for (int i = 0; i < g_records; ++i) add(kOrderSlot, {std::to_string(CustomerOf(i)), Amount(i)});
  for (int slot : {kCustomerSlot, kOrderSlot})
    if (int e = Zet01::FlushTable(slot, true)) Fail("flush", e);
  Zet01::BuildRelations(kCustomerSlot);
  if (int e = LINKFILE::SelectPrimaryTable(kCustomerSlot)) Fail("primary", e);
  ZetTable::SetCurrentHandle(kCustomerSlot);
}

std::string SumLine(std::string_view name, double sum) {
  const ShortStr text = Common::FormatReal(1, 2, 0, ',', ' ', sum);
  return std::string(name) + " " + std::string(text.size() < 12 ? 12 - text.size() : 0, ' ') + text.str() + "\r\n";
}

// Every customer in turn: LinkSum of its orders' amounts, solved as a
// program solves it with the customer current.
double RunLinkSum(const std::string& output) {
  const double start = ThreadSeconds();
  const bench::OurSide side("LinkSum per customer");
  ShortStr code("LinkSum(ORDERS.AMOUNT)");
  uint64_t set = 0;
  if (int e = Zet02::CompileExpression(code, set)) Fail("compile", e);
  std::string text;
  ZetTable::TZetTable& t = *ZetTable::Table(kCustomerSlot);
  for (int c = 1; c <= Customers(); ++c) {
    t.currentRecord = uint32_t(c);
    if (int e = Zet01::ReadRecord(kCustomerSlot, uint32_t(c))) Fail("read", e);
    Zet02::TRunValue value;
    if (int e = Zet02::SolveExpression(code.view(), value)) Fail("LinkSum", e);
    ShortStr name = ZetTable::FieldText(t, 2, t.recordBuffer.data());
    Common::TrimRight(name);
    text += SumLine(name.view(), value.number);
  }
  std::FILE* f = std::fopen(output.c_str(), "wb");
  if (!f) Fail("fopen", errno);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return SecondsSince(start);
}

void LoadLinkedSqlite(bench::SqliteDb& db) {
  db.Exec("CREATE TABLE kunden (nr INTEGER PRIMARY KEY, name TEXT)");
  db.Exec("CREATE TABLE orders (nr INTEGER PRIMARY KEY, kunde INTEGER, amount REAL)");
  db.Exec("BEGIN");
  sqlite3_stmt* k = db.Prepare("INSERT INTO kunden VALUES (?, ?)");
  for (int c = 1; c <= Customers(); ++c) {
    const std::string name = CustomerName(c);
    sqlite3_bind_int(k, 1, c);
    sqlite3_bind_text(k, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    db.Step(k);
  }
  sqlite3_finalize(k);
  sqlite3_stmt* o = db.Prepare("INSERT INTO orders VALUES (?, ?, ?)");
  for (int i = 0; i < g_records; ++i) {
    sqlite3_bind_int(o, 1, i + 1);
    sqlite3_bind_int(o, 2, CustomerOf(i));
    sqlite3_bind_double(o, 3, std::atof(Amount(i).c_str()));
    db.Step(o);
  }
  sqlite3_finalize(o);
  db.Exec("CREATE INDEX orders_kunde ON orders (kunde)");
  db.Exec("COMMIT");
}

double RunLinkedSqlite(bench::SqliteDb& db, const std::string& output) {
  const double start = ThreadSeconds();
  std::string text;
  sqlite3_stmt* s = db.Prepare(
      "SELECT k.name, (SELECT TOTAL(o.amount) FROM orders o WHERE o.kunde = k.nr) FROM kunden k ORDER BY k.nr");
  while (sqlite3_step(s) == SQLITE_ROW)
    text += SumLine(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_double(s, 1));
  sqlite3_finalize(s);
  std::FILE* f = std::fopen(output.c_str(), "wb");
  if (!f) Fail("fopen", errno);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return SecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "[directory [records]]", {}, {"directory", "#records"});
  g_records = int(std::max<long>(kPerGroup, std::min<long>(args.Number("records", g_records), 100000000)));
  const bench::WorkDirectory work(args.Text("directory"), "jobs_bench");
  const std::string& directory = work.path();
  Units::StartEngine();
  bool equal = true;
  std::printf("records %d, groups %d\n", g_records, (g_records + kPerGroup - 1) / kPerGroup);
  for (const bool scattered : {false, true}) {
    g_scattered = scattered;
    CreateEngineTable(directory + (scattered ? "/SCATTER.DAT" : "/BENCH.DAT"));
    bench::SqliteDb db(directory, "OFF", 64 * 1024);
    const std::string cache = db.Setting("cache_size");
    LoadSqlite(db);
    // Each side runs kRuns times, by turns; the best time of each counts,
    // and every run's two reports must be equal.
    double job = 1e9, sqlite = 1e9;
    bool same = true;
    size_t jobBytes = 0, sqliteBytes = 0;
    for (int run = 0; run < kRuns; ++run) {
      job = std::min(job, RunJob(directory + "/JOB.TXT"));
      sqlite = std::min(sqlite, RunSqlite(db, directory + "/SQLITE.TXT"));
      const std::string a = ReadFile(directory + "/JOB.TXT"), b = ReadFile(directory + "/SQLITE.TXT");
      same = same && a == b;
      jobBytes = a.size();
      sqliteBytes = b.size();
    }
    equal = equal && same;
    const long cacheKiB = std::labs(std::atol(cache.c_str()));
    std::printf("\n%s\n", scattered ? "table out of group order" : "table in group order");
    std::printf("job:    text-file output, compile included%s\n"
                "sqlite: journal_mode OFF, synchronous OFF, cache_size %s (%ld KiB), GROUP BY ... ORDER BY, "
                "same formatting\n",
                scattered ? ", SORTBY GRP (sorted in memory)" : "", cache.c_str(), cacheKiB);
    std::printf("report  %zu and %zu bytes, %s\n", jobBytes, sqliteBytes,
                same ? "equal byte for byte in every run" : "DIFFERENT");
    std::printf("best of %d runs, processor time of the thread\n", kRuns);
    bench::PrintRatio(scattered ? "group report, out of group order" : "group report, in group order", job, "sqlite",
                      sqlite);
    bench::PrintBudget(scattered ? "group report, out of group order" : "group report, in group order",
                       "ratio at most 1.0", job <= sqlite);
  }
  {
    // LinkSum per customer.
    CreateLinkedTables(directory);
    bench::SqliteDb db(directory, "OFF", 64 * 1024);
    LoadLinkedSqlite(db);
    double ours = 1e9, sqlite = 1e9;
    bool same = true;
    for (int run = 0; run < kRuns; ++run) {
      ours = std::min(ours, RunLinkSum(directory + "/LINKSUM.TXT"));
      sqlite = std::min(sqlite, RunLinkedSqlite(db, directory + "/SQLITESUM.TXT"));
      same = same && ReadFile(directory + "/LINKSUM.TXT") == ReadFile(directory + "/SQLITESUM.TXT");
    }
    equal = equal && same;
    std::printf("\nLinkSum per customer: %d customers, %d orders linked to them\n", Customers(), g_records);
    std::printf("sqlite: a subquery's TOTAL over an index on the customer column\n");
    std::printf("sums %s\n", same ? "equal byte for byte in every run" : "DIFFERENT");
    bench::PrintRatio("LinkSum per customer", ours, "sqlite", sqlite);
  }
  Units::StopEngine();
  if (!equal) {
    std::fprintf(stderr, "jobs_bench: the two reports differ\n");
    return 1;
  }
  return 0;
}
