// The raster: bitmaps of 32-bit pixels, and the bitwise raster operations
// applied to them.
//
// A pixel is 0xFFRRGGBB. The alpha byte is always 0xFF: the raster
// operations work on the 24 colour bits and set it again, so a pixel never
// carries transparency and PNG output is plain RGB.
//
// A bitmap is either colour (BitsPixel 32) or monochrome (BitsPixel 1). A
// monochrome bitmap keeps one 32-bit pixel per dot too, but every pixel is
// exactly kBlack (bit 0) or kWhite (bit 1); because the raster operations are
// bitwise, operands that are all black or white give black or white again, so
// drawing on a monochrome bitmap only has to turn its colour operands into
// black or white first (ToMono, or the blit conversions of blit.cpp).
//
// Sizes: a bitmap holds at least one pixel and at most kMaxPixels; Create
// answers null beyond that, so a damaged size can not exhaust memory.
//
// Text is blended by coverage (BlendPixel); BlendPixels blends a span
// several pixels at a time and gives every pixel exactly what BlendPixel
// gives it, which the always opaque alpha byte allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/gdi/wingdi.h"

namespace win {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

constexpr uint32_t ToPixel(COLORREF c) {
  return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
constexpr COLORREF ToColor(uint32_t pixel) {
  return RGB(uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel));
}
// The nearer of black and white, by the sum of the channels.
constexpr uint32_t ToMono(uint32_t pixel) {
  const uint32_t sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
  return sum >= 383 ? kWhite : kBlack;
}

// Sets count pixels from p to pixel, as fast as memset sets bytes: a short
// run (a glyph's row) with a few 16-byte stores in line, the last one
// overlapping the one before it; a longer one by the C library.
void FillLongPixels(uint32_t* p, size_t count, uint32_t pixel);
inline void FillPixels(uint32_t* p, size_t count, uint32_t pixel) {
  if (count >= 64) return FillLongPixels(p, count, pixel);
  if (count < 4) {
    for (size_t i = 0; i < count; ++i) p[i] = pixel;
    return;
  }
  const uint32_t four[4] = {pixel, pixel, pixel, pixel};
  for (size_t i = 0; i + 4 < count; i += 4) std::memcpy(p + i, four, sizeof four);
  std::memcpy(p + count - 4, four, sizeof four);
}

// Copies count pixels from `from` to `to` (which do not overlap): a short run
// (a glyph cell's row) with 16-byte moves in line, the last one overlapping
// the one before it; a longer one by the C library.
inline void CopyPixels(uint32_t* to, const uint32_t* from, size_t count) {
  if (count >= 32) {
    std::memcpy(to, from, count * sizeof(uint32_t));
    return;
  }
  if (count < 4) {
    for (size_t i = 0; i < count; ++i) to[i] = from[i];
    return;
  }
  uint32_t four[4];
  for (size_t i = 0; i + 4 < count; i += 4) {
    std::memcpy(four, from + i, sizeof four);
    std::memcpy(to + i, four, sizeof four);
  }
  std::memcpy(four, from + count - 4, sizeof four);
  std::memcpy(to + count - 4, four, sizeof four);
}

// Copies a block of rows, each count pixels from `from` to `to` (rows
// fromStride and toStride pixels apart; the blocks do not overlap), as
// CopyPixels copies each row, with the moves chosen once for the block: a
// row of 4 to 16 pixels (a glyph cell's) is two moves of up to 32 bytes,
// the second ending at the row's end and overlapping the first.
inline void CopyPixelRows(uint32_t* to, size_t toStride, const uint32_t* from, size_t fromStride, size_t count,
                          size_t rows) {
  const auto twoMoves = [&](auto width) {
    constexpr size_t kWidth = decltype(width)::value;
    const size_t tail = count - kWidth;
    uint32_t head[kWidth], end[kWidth];
    for (; rows > 0; --rows, to += toStride, from += fromStride) {
      std::memcpy(head, from, sizeof head);
      std::memcpy(end, from + tail, sizeof end);
      std::memcpy(to, head, sizeof head);
      std::memcpy(to + tail, end, sizeof end);
    }
  };
  if (count >= 4 && count <= 8) return twoMoves(std::integral_constant<size_t, 4>{});
  if (count > 8 && count <= 16) return twoMoves(std::integral_constant<size_t, 8>{});
  for (; rows > 0; --rows, to += toStride, from += fromStride) CopyPixels(to, from, count);
}

// x / 255 rounded, for each 16-bit lane of x (each lane at most 255 * 255).
constexpr uint32_t DivideLanes255(uint32_t x) {
  x += 0x00800080u;
  return ((x + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// ink over pixel d with coverage a (0 .. 255), each channel rounded: a = 0
// gives d, 255 gives ink.
constexpr uint32_t BlendPixel(uint32_t ink, uint32_t d, uint32_t a) {
  const uint32_t keep = 255 - a;
  const uint32_t rb = DivideLanes255((ink & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * keep);
  const uint32_t g = DivideLanes255(((ink >> 8) & 0xFFu) * a + ((d >> 8) & 0xFFu) * keep);
  return kBlack | rb | (g << 8);
}

// BlendPixel over count pixels from p with the coverages from a, with the
// same result for each pixel; several at a time where the machine can.
void BlendPixels(uint32_t* p, const uint8_t* a, size_t count, uint32_t ink);

class Bitmap {
 public:
  static constexpr int64_t kMaxPixels = int64_t(1) << 25;

  // Null when a side is below 1, the size is above kMaxPixels or bitsPixel
  // is neither 1 nor 32. A new bitmap is black.
  static std::shared_ptr<Bitmap> Create(int32_t width, int32_t height, int bitsPixel);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int BitsPixel() const { return mono_ ? 1 : 32; }
  bool Mono() const { return mono_; }

  uint32_t* Row(int32_t y) { return pixels_.data() + size_t(y) * size_t(width_); }
  const uint32_t* Row(int32_t y) const { return pixels_.data() + size_t(y) * size_t(width_); }
  uint32_t Get(int32_t x, int32_t y) const { return Row(y)[x]; }
  void Set(int32_t x, int32_t y, uint32_t pixel) { Row(y)[x] = mono_ ? ToMono(pixel) : pixel | kBlack; }
  void Fill(uint32_t pixel);
  // The pixel as this bitmap stores it: monochrome bitmaps store black or white.
  uint32_t Fit(uint32_t pixel) const { return mono_ ? ToMono(pixel) : pixel | kBlack; }

  Bitmap(int32_t width, int32_t height, bool mono);

 private:
  int32_t width_, height_;
  bool mono_;
  std::vector<uint32_t> pixels_;
};

// ROP2 code 1..16 of pen p over destination d; other codes leave d.
uint32_t ApplyRop2(int rop2, uint32_t p, uint32_t d);
// The ROP3 truth table (bits 16..23 of the code) over pattern, source, destination.
uint32_t ApplyRop3(uint8_t table, uint32_t p, uint32_t s, uint32_t d);
constexpr uint8_t Rop3Table(DWORD rop) { return uint8_t(rop >> 16); }
// Whether the result depends on the source (S) or the pattern (P).
constexpr bool RopUsesSource(DWORD rop) {
  const uint8_t t = Rop3Table(rop);
  return ((t >> 2) & 0x33) != (t & 0x33);
}
constexpr bool RopUsesPattern(DWORD rop) {
  const uint8_t t = Rop3Table(rop);
  return (t >> 4) != (t & 0x0F);
}

}  // namespace win
