// Fuzzes the reading of PNG bytes (icon resources): the whole input is the
// file, read with and without its alpha. The seeds are the program's own
// icons and a picture from the bitmap writer (see png_test.cpp).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/gdi/png.h"

namespace {
// A result the optimizer must compute: the reads above stay in the program.
volatile uint32_t kept;
void Keep(uint32_t value) { kept = value; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const bool keepAlpha : {false, true})
    if (const auto bitmap = win::DecodePng(bytes, keepAlpha)) {
      // Every pixel the reader claims is there can be read.
      uint32_t sum = 0;
      for (int32_t y = 0; y < bitmap->Height(); ++y) sum += bitmap->Row(y)[bitmap->Width() - 1];
      Keep(sum);
    }
  return 0;
}
