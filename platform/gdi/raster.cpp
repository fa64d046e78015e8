#include "platform/gdi/raster.h"

#include <algorithm>
#include <cwchar>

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
