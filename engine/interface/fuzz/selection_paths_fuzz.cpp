// Every way a host selects records with a condition selects the same records
// (selection_agree.h): the input's bytes choose a table of mixed-case texts
// with umlauts and "ß", C and number fields, the indexes on them, and
// conditions over every relation, Like, von .. bis, Has, Similar, AND, OR and
// NOT. A disagreement aborts with the condition and what each way selected.
//
// Input: the choices, one byte each (two for a choice among more than 256);
// choices past the input's end are 0. At most eight conditions an input.
#include <stdio.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/interface/fuzz/fuzz_tables.h"
#include "engine/interface/fuzz/selection_agree.h"
#include "engine/units.h"

namespace {

fuzz_tables::TFolders g_dirs;

// Choices read from the input.
struct TBytePick {
  const uint8_t* data;
  size_t size;
  size_t used = 0;
  int operator()(int n) {
    if (n <= 1) return 0;
    uint32_t v = 0;
    for (int bytes = n > 256 ? 2 : 1; bytes > 0; --bytes) v = v << 8 | (used < size ? data[used++] : 0);
    return int(v % uint32_t(n));
  }
  bool Left() const { return used < size; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dirs.Make();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::error_code ignored;
  std::filesystem::remove_all(g_dirs.work, ignored);
  std::filesystem::create_directories(g_dirs.work);
  Units::StartEngine();
  TBytePick pick{data, size};
  selection_agree::TMaker<TBytePick> maker(pick);
  const std::vector<selection_agree::TRow> rows = maker.Rows();
  const int32_t c = selection_agree::MakeTable(g_dirs.work, rows, maker.IndexMask());
  if (c <= 0) abort();
  for (int k = 0; k < 8 && pick.Left(); ++k) {
    const std::string condition = maker.Condition();
    const std::string report = selection_agree::Disagreement(c, condition, g_dirs.work);
    if (!report.empty()) {
      fprintf(stderr, "%s\n", report.c_str());
      abort();
    }
  }
  ZetRltnCloseAll();
  Units::StopEngine();
  return 0;
}
