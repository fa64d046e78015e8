#include "platform/gdi/raster.h"

#include <algorithm>
#include <cwchar>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace win {

Bitmap::Bitmap(int32_t width, int32_t height, bool mono)
    : width_(width), height_(height), mono_(mono), pixels_(size_t(width) * size_t(height), kBlack) {}

std::shared_ptr<Bitmap> Bitmap::Create(int32_t width, int32_t height, int bitsPixel) {
  if (width < 1 || height < 1 || int64_t(width) * height > kMaxPixels) return nullptr;
  if (bitsPixel != 1 && bitsPixel != 32) return nullptr;
  return std::make_shared<Bitmap>(width, height, bitsPixel == 1);
}

// The C library's wide-character fill stores 32-bit values with the widest
// stores the machine has; std::fill's loop stays at the compiler's baseline.
static_assert(sizeof(wchar_t) == sizeof(uint32_t));
void FillLongPixels(uint32_t* p, size_t count, uint32_t pixel) {
  std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(pixel), count);
}

void BlendPixels(uint32_t* p, const uint8_t* a, size_t count, uint32_t ink) {
  size_t i = 0;
#if defined(__SSE2__)
  // Four pixels at a time in 16-bit lanes, a channel a lane: ink * a + d *
  // (255 - a) is at most 65025, and the rounding's sums stay below 65536, so
  // every lane computes what BlendPixel computes for its channel.
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
  const __m128i inks = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(ink)), zero);
  const __m128i alpha = _mm_set1_epi32(int32_t(kBlack));
  for (; i + 4 <= count; i += 4) {
    int32_t four;
    std::memcpy(&four, a + i, 4);
    if (four == 0) continue;  // nothing covered: the pixels stay
    __m128i cover = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);
    cover = _mm_unpacklo_epi16(cover, cover);
    const __m128i coverLow = _mm_unpacklo_epi32(cover, cover), coverHigh = _mm_unpackhi_epi32(cover, cover);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto blend = [&](__m128i pixels, __m128i c) {
      __m128i x = _mm_add_epi16(_mm_mullo_epi16(inks, c), _mm_mullo_epi16(pixels, _mm_sub_epi16(full, c)));
      x = _mm_add_epi16(x, half);
      return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    const __m128i out = _mm_packus_epi16(blend(_mm_unpacklo_epi8(d, zero), coverLow),
                                         blend(_mm_unpackhi_epi8(d, zero), coverHigh));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_or_si128(out, alpha));
  }
#endif
  for (; i < count; ++i)
    if (a[i] != 0) p[i] = BlendPixel(ink, p[i], a[i]);
}

void Bitmap::Fill(uint32_t pixel) { FillPixels(pixels_.data(), pixels_.size(), Fit(pixel)); }

uint32_t ApplyRop2(int rop2, uint32_t p, uint32_t d) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return d;
  // The table over (P*2 + D) is rop2 - 1; as a ROP3 table with S ignored its
  // bit (P*4 + S*2 + D) repeats the two D bits for both values of S.
  const unsigned t = unsigned(rop2 - 1);
  const uint8_t table = uint8_t((t & 3) | ((t & 3) << 2) | ((t & 12) << 2) | ((t & 12) << 4));
  return ApplyRop3(table, p, 0, d);
}

uint32_t ApplyRop3(uint8_t table, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(table & (1u << i))) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r | kBlack;
}

}  // namespace win
