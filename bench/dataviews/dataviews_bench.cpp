// Steps through a table of N records (default 1,000,000) once on the
// engine's exports (ZetTableMoveBy and five ZetTableGetStr per record) and
// once through the data source (MoveBy(1) and five GetFieldText), each the
// best of three runs taken in turns, and prints both times and the heap
// allocations per field read through the source (budget: none). Both sides
// are our own code, so the line ends in `against ours`, not in a ratio
// against a peer: what the data source adds to the exports it stands on
// (budget 1.5 of them). Both read the same fields (their checksums equal).
//
// Usage: dataviews_bench [records] [directory] (a folder of its own, removed
// at the end, unless one is given)
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/common/bench_support.h"
#include "engine/interface/include/zetcore.h"
#include "runtime/data/zetdatasrc.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

// Counts every allocation of the process (the engine's included).
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* malloc(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}

namespace {

using Clock = std::chrono::steady_clock;
const char* const kFields[5] = {"NAME", "MENGE", "PREIS", "ORT", "PLZ"};

void Fields(int32_t field, ZetFieldDef* def, uint32_t) {
  struct {
    const char* name;
    uint16_t type, parameter;
  } const defs[] = {{"NAME", 1, 20}, {"MENGE", 2, 0}, {"PREIS", 3, 2}, {"ORT", 1, 20}, {"PLZ", 2, 0}};
  std::strcpy(def->name, defs[field - 1].name);
  def->type = defs[field - 1].type;
  def->parameter = defs[field - 1].parameter;
}

[[noreturn]] void Fail(const char* what, long code) {
  std::fprintf(stderr, "dataviews_bench: %s failed (%ld)\n", what, code);
  std::exit(1);
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "[records] [directory]", {}, {"#records", "directory"});
  const long records = args.Number("records", 1000000);
  bench::WorkDirectory work(args.Text("directory"), "dataviews_bench");
  const std::string path = work.path() + "/BENCH.DAT";
  if (int r = ZetRltnCreate(path.c_str(), "", 0, 2, 5, Fields, 0, 0); r != 0) Fail("ZetRltnCreate", r);
  const int32_t relation = ZetRltnOpen(path.c_str(), "", 0, 15);
  if (relation <= 0) Fail("ZetRltnOpen", relation);
  {
    const int32_t c = ZetTableCreate(relation);
    char text[32];
    for (long i = 0; i < records; ++i) {
      ZetTableAppend(c);
      std::snprintf(text, sizeof text, "Name %ld", i);
      ZetTableSetStr(c, "NAME", text);
      ZetTableSetStr(c, "MENGE", std::to_string(i % 1000).c_str());
      ZetTableSetStr(c, "PREIS", "12,50");
      ZetTableSetStr(c, "ORT", "Berlin");
      ZetTableSetStr(c, "PLZ", "10115");
      if (int r = ZetTableAppendConfirm(c); r != 0) Fail("ZetTableAppendConfirm", r);
    }
    ZetTableDelete(c);
  }
  char buffer[256];
  constexpr int kRuns = 3;
  dataviews::TZetDataSource source(relation);
  double rawSeconds = 1e300, sourceSeconds = 1e300;
  long steps = 0, sourceSteps = 0;
  size_t rawSum = 0, sourceSum = 0;
  uint64_t allocations = 0;
  for (int run = 0; run < kRuns; ++run) {
    const int32_t raw = ZetTableCreate(relation);
    auto start = Clock::now();
    steps = 0, rawSum = 0;
    for (int32_t r = ZetTableFirst(raw); r >= 0; r = ZetTableMoveBy(raw, 1), ++steps)
      for (const char* f : kFields) {
        ZetTableGetStr(raw, f, buffer, sizeof buffer - 1);
        rawSum = rawSum * 31 + size_t(uint8_t(buffer[0]));
      }
    rawSeconds = std::min(rawSeconds, Seconds(start));
    ZetTableDelete(raw);

    source.MoveTo(-1);
    const uint64_t before = g_allocations.load();
    start = Clock::now();
    sourceSteps = 0, sourceSum = 0;
    {
      const bench::OurSide ours("stepping through the data source");
      for (int32_t r = 0; r >= 0; r = source.MoveBy(1), ++sourceSteps)
        for (const char* f : kFields) {
          source.GetFieldText(f, buffer, sizeof buffer - 1);
          sourceSum = sourceSum * 31 + size_t(uint8_t(buffer[0]));
        }
    }
    sourceSeconds = std::min(sourceSeconds, Seconds(start));
    allocations = g_allocations.load() - before;
  }
  bench::Same(steps == sourceSteps && rawSum == sourceSum, "the fields read through the exports and the source");

  std::printf("records                 %ld (stepped %ld / %ld), best of %d runs each\n", records, steps, sourceSteps,
              kRuns);
  std::printf("raw exports             %.3f s  (%.0f records/s)\n", rawSeconds, steps / rawSeconds);
  std::printf("data source             %.3f s  (%.0f records/s)\n", sourceSeconds, sourceSteps / sourceSeconds);
  bench::PrintBeside("stepping through the data source", sourceSeconds, "raw exports", rawSeconds, bench::Beside::kOurs);
  bench::PrintBudget("stepping through the data source", "at most 1.50 x the raw exports",
                     sourceSeconds <= 1.5 * rawSeconds);
  std::printf("allocations per field   %.4f (%llu in the last run; budget 0)\n",
              double(allocations) / double(5 * std::max(sourceSteps, 1L)), (unsigned long long)allocations);
  std::printf("checksum                %zu\n", sourceSum);
  ZetRltnCloseAll();
  return 0;
}
