// Record reads and walks by an index under any script of appends, edits,
// deletes, bulk runs and readers (cached_runs_agree.h): with the runs of
// records kept (zet01_readers.h rule 9) they give what reads of the file
// give.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "engine/storage/fuzz/cached_runs_agree.h"
#include "engine/testsupport/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> script(data, size);
  const std::string& folder = zetfuzz::TempDir::Path();
  const auto plain = cachedruns::RunScript(folder + "/plain", false, script);
  const auto cached = cachedruns::RunScript(folder + "/cached", true, script);
  std::filesystem::remove_all(folder + "/plain");
  std::filesystem::remove_all(folder + "/cached");
  zetfuzz::Require(plain == cached);
  return 0;
}
