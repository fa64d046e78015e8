// Fuzzes the import engine's reading of a text file's start: the separator
// guess and the first-line parse in every separator mode, with and without
// names. Every entry holds at most 79 characters; an entry of a file with
// names stands in the sample as it is (or as its first 79 characters), the
// entries follow each other in the sample, and there are never more entries
// than the sample has bytes plus one. Seeds are the engine's own text exports
// (importer_test.cpp writes them with DATAVIEWS_WRITE_FUZZ_SEEDS=<folder>).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/dataviews/importer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string sample(reinterpret_cast<const char*>(data), size);
  const int32_t guess = dataviews::GuessSeparator(sample);
  if (guess < dataviews::kSeparatorSemicolon || guess > dataviews::kSeparatorLineBreak) std::abort();
  for (int32_t separator = 0; separator < 3; ++separator)
    for (const bool names : {true, false}) {
      const auto entries = dataviews::ParseFirstLine(sample, separator, names);
      if (entries.size() > size + 1) std::abort();
      size_t from = 0;
      for (const std::string& entry : entries) {
        if (entry.size() > dataviews::kSourceEntryChars) std::abort();
        if (!names) continue;
        const size_t at = sample.find(entry, from);
        if (at == std::string::npos) std::abort();
        from = at + entry.size();
      }
    }
  return 0;
}
