// Fuzzes BlendPixels against BlendPixel: the input is an offset byte (the
// span's start within its buffer, 0 .. 3), the ink (r, g, b), then per pixel
// its colour (r, g, b) and its coverage. Every pixel of the span must come
// out as blending it alone gives. The seeds are spans of the raster test
// (GDI_WRITE_FUZZ_SEEDS).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gdi/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t offset = data[0] % 4;
  const uint32_t ink = win::kBlack | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
  const size_t count = (size - 4) / 4;
  std::vector<uint32_t> pixels(offset + count, win::kBlack);
  std::vector<uint8_t> cover(offset + count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = data + 4 + 4 * i;
    pixels[offset + i] = win::kBlack | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    cover[offset + i] = p[3];
  }
  std::vector<uint32_t> expected = pixels;
  for (size_t i = offset; i < expected.size(); ++i) expected[i] = win::BlendPixel(ink, expected[i], cover[i]);
  win::BlendPixels(pixels.data() + offset, cover.data() + offset, count, ink);
  if (pixels != expected) std::abort();
  return 0;
}
