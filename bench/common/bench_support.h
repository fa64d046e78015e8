// What the benchmarks share: timing, failing loudly, the directory they work
// in (a temporary one removed at the end unless one is given), and the
// SQLite side's connection with the settings that match the engine's
// durability.
//
// What a benchmark prints and answers, the same in every one:
//   - a phase measured beside a peer is one line that ends in `ratio X`
//     (ours / peer), printed by PrintRatio; its budget, where it has one, is
//     a line of its own (PrintBudget);
//   - a phase measured beside what is no peer doing the same work ends in
//     what that is instead (PrintBeside): `against ours X` beside another
//     way of our own code, `budget X` beside a yardstick that does less
//     than ours (its budget, a multiple of the yardstick, on its own line);
//   - each side's time is the best of several runs (BestOf), never one;
//   - the results of both sides are compared (Same), and a difference ends
//     the benchmark with exit code 1, as every failure does; a budget missed
//     is printed, never answered as an exit code, so that a run at a tiny
//     size (the smoke run of CI) fails only where something is wrong;
//   - a benchmark reads its arguments through Arguments (arguments.h) and
//     refuses one it does not know; our side of each phase stands in an
//     OurSide (cost.h), which counts its instructions under callgrind.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "bench/common/arguments.h"
#include "bench/common/cost.h"
#include "platform/testing/temp_folder.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] inline void Fail(const char* what, long code) {
  std::fprintf(stderr, "%s: %s failed (%ld)\n", program_invocation_short_name, what, code);
  std::exit(1);
}

// The fewest seconds of runs calls of run(); at least one.
template <class F>
double BestOf(int runs, F&& run) {
  double best = 1e300;
  for (int i = 0; i < std::max(runs, 1); ++i) {
    const Clock::time_point start = Clock::now();
    run();
    best = std::min(best, SecondsSince(start));
  }
  return best;
}

// A phase's line: both times in the unit given and, after the label,
// ours / the other side's.
inline void PrintPhase(const std::string& phase, double ours, const std::string& otherName, double other,
                       const char* unit, const char* label) {
  std::printf("%-40s ours %12.6f %s  %s %12.6f %s  %s %.2f\n", phase.c_str(), ours, unit, otherName.c_str(), other,
              unit, label, ours / std::max(other, 1e-12));
  std::fflush(stdout);
}

// One phase beside its peer: both times in the unit given (seconds unless
// said) and the ratio ours / peer at the end of the line.
inline void PrintRatio(const std::string& phase, double ours, const std::string& peerName, double peer,
                       const char* unit = "s") {
  PrintPhase(phase, ours, peerName, peer, unit, "ratio");
}

// One phase beside what is no peer doing the same work: another way of our
// own code (kOurs, the line ends in `against ours X`) or a yardstick that
// does less than ours (kBudget, the line ends in `budget X`); X is ours /
// base.
enum class Beside { kOurs, kBudget };
inline void PrintBeside(const std::string& phase, double ours, const std::string& baseName, double base, Beside kind,
                        const char* unit = "s") {
  PrintPhase(phase, ours, baseName, base, unit, kind == Beside::kOurs ? "against ours" : "budget");
}

// The budget of the phase printed last, on a line of its own.
inline void PrintBudget(const std::string& phase, const std::string& budget, bool within) {
  std::printf("%-40s budget %s %s\n", phase.c_str(), budget.c_str(), within ? "ok" : "OVER BUDGET");
  std::fflush(stdout);
}

// Ends the benchmark when both sides' results differ.
inline void Same(bool equal, const char* what) {
  if (!equal) {
    std::fprintf(stderr, "%s: the results differ: %s\n", program_invocation_short_name, what);
    std::exit(1);
  }
}

// The directory a benchmark works in: the one given, or (given empty) a
// folder of its own (TempFolder, named after the benchmark), removed with
// everything in it when the benchmark ends. Two runs at once never share one.
class WorkDirectory {
 public:
  WorkDirectory(const std::string& given, const std::string& name) : path_(given) {
    if (!path_.empty()) return;
    own_.emplace(name);
    path_ = own_->path().string();
  }
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::optional<platform::testing::TempFolder> own_;
};

// A database in directory/bench.db with the given journal mode, no syncing
// (the engine does not sync) and a page cache of cacheKiB. A database a
// former run left in the directory is removed first: every run starts empty.
class SqliteDb {
 public:
  SqliteDb(const std::string& directory, const std::string& journal, size_t cacheKiB) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
      std::error_code ignored;
      std::filesystem::remove(directory + "/bench.db" + suffix, ignored);
    }
    if (sqlite3_open((directory + "/bench.db").c_str(), &db_) != SQLITE_OK) Fail("sqlite3_open", 0);
    Exec("PRAGMA journal_mode=" + journal);
    Exec("PRAGMA synchronous=OFF");
    Exec("PRAGMA cache_size=-" + std::to_string(cacheKiB));
  }
  ~SqliteDb() { sqlite3_close(db_); }
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  std::string Setting(const std::string& pragma) { return Text("PRAGMA " + pragma); }
  // Bytes the connection's page cache holds now.
  size_t CacheUsed() {
    int current = 0, highest = 0;
    sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0);
    return size_t(current);
  }

  void Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), message ? message : "");
      Fail("sqlite3_exec", 0);
    }
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db_));
      Fail("sqlite3_prepare", 0);
    }
    return s;
  }
  // Runs a statement that answers no rows and makes it ready for the next.
  void Step(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) Fail("sqlite3_step", sqlite3_errcode(db_));
    sqlite3_reset(s);
  }
  // The first column of the first row as text; "" when there is none.
  std::string Text(const std::string& sql) {
    sqlite3_stmt* s = Prepare(sql);
    std::string value;
    if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
      value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return value;
  }

 protected:
  sqlite3* db_ = nullptr;
};

// Makes table in db with the columns named ("nr, name, ...") and fills it,
// in one transaction, with rows of record x column texts of value.
inline void FillSqliteTable(SqliteDb& db, const std::string& table, const std::string& columns, int columnCount,
                            int records, const std::function<std::string(int, int)>& value) {
  db.Exec("CREATE TABLE " + table + "(" + columns + ")");
  db.Exec("BEGIN");
  std::string places = "?";
  for (int c = 1; c < columnCount; ++c) places += ", ?";
  sqlite3_stmt* insert = db.Prepare("INSERT INTO " + table + " VALUES(" + places + ")");
  for (int r = 0; r < records; ++r) {
    for (int c = 0; c < columnCount; ++c) {
      const std::string text = value(r, c);
      sqlite3_bind_text(insert, c + 1, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    }
    db.Step(insert);
  }
  sqlite3_finalize(insert);
  db.Exec("COMMIT");
}

}  // namespace bench
