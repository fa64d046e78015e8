// Record reads and walks by an index under any script of appends, edits,
// deletes, bulk runs and readers (cached_runs_agree.h): with the runs of
// records kept (zet01_readers.h rule 9) they give what reads of the file
// give, also when most of the runs' room is lent by the index pages.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "engine/storage/btrees.h"
#include "engine/storage/fuzz/cached_runs_agree.h"
#include "engine/storage/zet01_readers.h"
#include "engine/testsupport/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> script(data, size);
  const std::string& folder = zetfuzz::TempDir::Path();
  const auto plain = cachedruns::RunScript(folder + "/plain", false, script);
  const auto cached = cachedruns::RunScript(folder + "/cached", true, script);
  // Runs whose own share is two runs, the rest room the index pages lend.
  Zet01::SetRunCacheShare(2 * 4096);
  BTREES::SetCacheBudget(6 * 4096);
  const auto lent = cachedruns::RunScript(folder + "/lent", true, script);
  Zet01::SetRunCacheShare(Zet01::kRunCacheBytes);
  BTREES::SetCacheBudget(BTREES::kDefaultCacheBudget);
  std::filesystem::remove_all(folder + "/plain");
  std::filesystem::remove_all(folder + "/cached");
  std::filesystem::remove_all(folder + "/lent");
  zetfuzz::Require(plain == cached && plain == lent);
  return 0;
}
