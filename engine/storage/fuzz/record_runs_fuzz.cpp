// WriteRecords' runs into the record cache under any script of runs, reads,
// cleared caches and growth budgets (record_runs_agree.h): the fast way
// leaves the cache as the plain way does, as every read afterwards tells.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "engine/storage/fuzz/record_runs_agree.h"
#include "engine/testsupport/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> script(data, size);
  const std::string& folder = zetfuzz::TempDir::Path();
  const auto plain = recordruns::RunReads(folder + "/PLAIN.DAT", true, script);
  const auto fast = recordruns::RunReads(folder + "/FAST.DAT", false, script);
  // The tables and whatever their opens made beside them.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("PLAIN.") || name.starts_with("FAST.")) std::filesystem::remove(entry.path());
  }
  zetfuzz::Require(plain == fast);
  return 0;
}
