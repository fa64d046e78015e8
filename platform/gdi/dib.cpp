/*
 * Parses packed DIB info headers into a DibFormat, turns DIB bits into 32-bit pixels for
 * StretchDIBits, SetDIBitsToDevice and CreateDIBitmap, and writes bitmap rows back out as DIB bits
 * in GetDIBits. Each reading call runs ParseDibInfo first. The resulting width, absolute height,
 * row order, stride, masks and colour table then drive one of two paths: a band decode through
 * DecodeDibRows, or, in StretchDIBits, a DibRows source that decodes only the rows the blit asks
 * for. When the context has an Output, the raw info and bits go to it with logical rectangles
 * instead of being decoded. Bottom-up DIBs store their last picture row first, so each path maps
 * picture row y to stored row height - 1 - y.
 */
#include "platform/gdi/dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace win {
namespace {

// Offsets of the 40-byte info header.
constexpr size_t kSize = 0, kWidth = 4, kHeight = 8, kPlanes = 12, kBitCount = 14, kCompression = 16,
                 kSizeImage = 20, kClrUsed = 32;

// Little-endian read of four bytes; callers check the span's size before reading.
uint32_t Get32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Get16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
void Put32(std::span<uint8_t> b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void Put16(std::span<uint8_t> b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// Bytes per stored row, rounded up to a multiple of four and computed in 64 bits: width 3 at 24
// bits gives (72 + 31) / 32 * 4 = 12, and width 10 at 1 bit gives 4.
size_t Stride(int64_t width, int bitCount) { return size_t((width * bitCount + 31) / 32 * 4); }

// A channel under mask, scaled to 0..255.
uint32_t Channel(uint32_t value, uint32_t mask) {
  // A zero mask returns 0 before __builtin_ctz, which is undefined for zero.
  if (!mask) return 0;
  // The lowest set bit gives the shift and the shifted mask is the channel's maximum. With red
  // mask 0x7C00, the shift is 10 and the maximum 31, so a stored 16 gives 16 * 255 / 31 = 131.
  const int shift = __builtin_ctz(mask);
  const uint64_t max = mask >> shift;
  return uint32_t(((value & mask) >> shift) * 255 / max);
}

uint32_t Entry(const std::vector<uint32_t>& colors, uint32_t index) {
  // An index past the table, which biClrUsed may have shortened, gives black instead of reading
  // out of range.
  return index < colors.size() ? colors[index] : kBlack;
}

}  // namespace

// Returns nullopt for a short header, width at or below 0, zero height, planes other than 1, more
// than Bitmap::kMaxPixels pixels, depths outside 1/4/8/16/24/32, or compression other than BI_RGB
// or BI_BITFIELDS at 16 or 32 bits. palette may be null and is read only for DIB_PAL_COLORS.
std::optional<DibFormat> ParseDibInfo(std::span<const uint8_t> info, UINT usage, const Palette* palette) {
  if (info.size() < kBitmapInfoHeaderSize) return std::nullopt;
  const uint32_t headerSize = Get32(info, kSize);
  if (headerSize < kBitmapInfoHeaderSize || headerSize > info.size()) return std::nullopt;
  const int32_t width = int32_t(Get32(info, kWidth)), height = int32_t(Get32(info, kHeight));
  const int bitCount = Get16(info, kBitCount);
  const uint32_t compression = Get32(info, kCompression);
  // INT32_MIN is refused because its absolute value does not fit the int32_t height.
  if (width <= 0 || height == 0 || height == INT32_MIN || Get16(info, kPlanes) != 1) return std::nullopt;
  // The product is taken in 64 bits so it cannot wrap before the limit check.
  if (int64_t(width) * std::abs(int64_t(height)) > Bitmap::kMaxPixels) return std::nullopt;
  switch (bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return std::nullopt;
  }
  const bool bitfields = compression == BI_BITFIELDS;
  if (compression != BI_RGB && !(bitfields && (bitCount == 16 || bitCount == 32))) return std::nullopt;

  DibFormat f;
  f.width = width;
  f.height = std::abs(height);
  // A negative height marks a top-down DIB, whose stored row 0 is the picture's top.
  f.topDown = height < 0;
  f.bitCount = bitCount;
  f.stride = Stride(width, bitCount);
  if (bitfields) {
    // A header of 52 bytes or more holds the three masks at offset 40 itself; a shorter one has
    // them right after it, so headerSize 40 also reads at 40.
    const size_t at = headerSize >= kBitmapInfoHeaderSize + 12 ? kBitmapInfoHeaderSize : headerSize;
    if (info.size() < at + 12) return std::nullopt;
    for (int i = 0; i < 3; ++i) f.masks[i] = Get32(info, at + 4 * size_t(i));
  } else if (bitCount == 16) {
    // Without BI_BITFIELDS, 16 bits is read as 5-5-5 and 32 bits as 8-8-8, leaving the top bit or
    // byte unused.
    f.masks[0] = 0x7C00, f.masks[1] = 0x03E0, f.masks[2] = 0x001F;
  } else if (bitCount == 32) {
    f.masks[0] = 0xFF0000, f.masks[1] = 0xFF00, f.masks[2] = 0xFF;
  }
  if (bitCount <= 8) {
    // The table has biClrUsed entries when that is nonzero and below 2^bitCount, else 2^bitCount:
    // at 8 bits, biClrUsed 16 gives 16, while 0 or 300 gives 256.
    const uint32_t all = 1u << bitCount, used = Get32(info, kClrUsed);
    const size_t count = used && used < all ? used : all;
    // DIB_PAL_COLORS entries are 16-bit indices into the context's palette; otherwise each is a
    // 4-byte blue, green, red, reserved quad.
    const size_t entrySize = usage == DIB_PAL_COLORS ? 2 : 4;
    // Dividing keeps count * entrySize from overflowing, and headerSize <= info.size() was checked
    // above, so the subtraction cannot wrap.
    if ((info.size() - headerSize) / entrySize < count) return std::nullopt;
    f.colors.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const size_t at = headerSize + i * entrySize;
      if (usage == DIB_PAL_COLORS) {
        const uint16_t index = Get16(info, at);
        // An index beyond the palette, or no palette at all, gives black.
        f.colors[i] = palette && index < palette->entries.size() ? ToPixel(palette->entries[index]) : kBlack;
      } else {
        f.colors[i] = kBlack | Get32(info, at);
      }
    }
  }
  return f;
}

namespace {

// Pixel x of one stored row of a DIB as a 32-bit pixel.
uint32_t DibPixel(const DibFormat& f, const uint8_t* in, int32_t x) {
  switch (f.bitCount) {
    // Bit 7 of each byte is the leftmost pixel: x = 10 reads byte 1 shifted by 7 - 2 = 5. At 4
    // bits the high nibble is the even column.
    case 1: return Entry(f.colors, (in[x >> 3] >> (7 - (x & 7))) & 1);
    case 4: return Entry(f.colors, (in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
    case 8: return Entry(f.colors, in[x]);
    // Stored bytes are blue, green, red, and they are placed as red at bits 16..23, green at 8..15
    // and blue at 0..7.
    case 24: return kBlack | uint32_t(in[3 * x + 2]) << 16 | uint32_t(in[3 * x + 1]) << 8 | in[3 * x];
    default: {
      // At 16 and 32 bits a pixel is bitCount / 8 bytes, and each channel is scaled through its
      // mask.
      const std::span<const uint8_t> pixel(in + size_t(x) * size_t(f.bitCount / 8), size_t(f.bitCount / 8));
      const uint32_t v = f.bitCount == 16 ? Get16(pixel, 0) : Get32(pixel, 0);
      return kBlack | Channel(v, f.masks[0]) << 16 | Channel(v, f.masks[1]) << 8 | Channel(v, f.masks[2]);
    }
  }
}

// The pixels of one stored row at the columns xs (a column below 0 leaves
// its output pixel as it is); the 24-bit rows photographs come in are read
// without the general decoder.
void SampleDibRow(const DibFormat& f, const uint8_t* in, const int32_t* xs, size_t count, uint32_t* out) {
  if (f.bitCount == 24) {
    // Blue, green, red: a little-endian word read from there holds the
    // pixel in its low three bytes; the last column's word would reach past
    // the row, so it is read by bytes.
    for (size_t i = 0; i < count; ++i) {
      const int32_t x = xs[i];
      if (x < 0) continue;
      const uint8_t* p = in + 3 * size_t(x);
      // When another stored pixel follows, the fourth byte of the 4-byte read still lies inside
      // the row.
      if (x + 1 < f.width) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        out[i] = kBlack | (v & 0xFFFFFF);
      } else {
        out[i] = kBlack | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
    }
    return;
  }
  for (size_t i = 0; i < count; ++i)
    if (xs[i] >= 0) out[i] = DibPixel(f, in, xs[i]);
}

// One stored row of a DIB as 32-bit pixels.
void DecodeDibRow(const DibFormat& f, const uint8_t* in, uint32_t* row) {
  if (f.bitCount == 24) {
    // 24 bits skips DibPixel's per-pixel switch.
    for (int32_t x = 0; x < f.width; ++x, in += 3) row[x] = kBlack | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
    return;
  }
  for (int32_t x = 0; x < f.width; ++x) row[x] = DibPixel(f, in, x);
}

// The rows of a whole DIB, each decoded only when the blit engine is about
// to read it; only the rows of one source box are held at a time.
class DibRows final : public PixelRows {
 public:
  // f_ is held by reference, so the DibFormat must outlive this object; in StretchDIBits both live
  // in the same scope.
  DibRows(const DibFormat& f, std::span<const uint8_t> bits) : f_(f), bits_(bits) {}
  int32_t Width() const override { return f_.width; }
  int32_t Height() const override { return f_.height; }
  bool Mono() const override { return false; }
  // Decodes picture rows first up to last (exclusive) into pixels_, and the same range asked again
  // reuses them. Row(y) is valid only inside the last prepared range.
  void Prepare(int32_t first, int32_t last) override {
    if (first == first_ && last == last_) return;
    first_ = first, last_ = last;
    pixels_.resize(size_t(last - first) * size_t(f_.width));
    for (int32_t y = first; y < last; ++y) {
      // Height 4 and bottom-up: picture row 0 reads stored row 3.
      const int32_t stored = f_.topDown ? y : f_.height - 1 - y;
      DecodeDibRow(f_, bits_.data() + size_t(stored) * f_.stride, pixels_.data() + size_t(y - first) * size_t(f_.width));
    }
  }
  const uint32_t* Row(int32_t y) const override { return pixels_.data() + size_t(y - first_) * size_t(f_.width); }
  // Reads straight from the stored bits and ignores the prepared rows, so any y in 0..height-1
  // works.
  void Sample(int32_t y, const int32_t* xs, size_t count, uint32_t* out) override {
    const int32_t stored = f_.topDown ? y : f_.height - 1 - y;
    SampleDibRow(f_, bits_.data() + size_t(stored) * f_.stride, xs, count, out);
  }

 private:
  const DibFormat& f_;
  std::span<const uint8_t> bits_;
  int32_t first_ = 0, last_ = 0;
  std::vector<uint32_t> pixels_;
};

}  // namespace

std::shared_ptr<Bitmap> DecodeDibRows(const DibFormat& f, std::span<const uint8_t> bits, int32_t lines) {
  // The bits must hold lines full strides; f.stride is nonzero because the width is positive.
  if (lines < 1 || bits.size() / f.stride < size_t(lines)) return nullptr;
  auto out = Bitmap::Create(f.width, lines, 32);
  if (!out) return nullptr;
  for (int32_t r = 0; r < lines; ++r)
    DecodeDibRow(f, bits.data() + size_t(r) * f.stride, out->Row(f.topDown ? r : lines - 1 - r));
  return out;
}

namespace {

SourceColors DibColors(const Dc& dc) {
  // A monochrome surface asks the blit for the nearest mono colour; otherwise colours pass
  // through.
  return dc.Surface().Mono() ? SourceColors::kNearestMono : SourceColors::kSame;
}

}  // namespace

int StretchDIBits(Dc& dc, int xDst, int yDst, int widthDst, int heightDst, int xSrc, int ySrc, int widthSrc,
                  int heightSrc, std::span<const uint8_t> bits, std::span<const uint8_t> info, UINT usage,
                  DWORD rop) {
  // Returns 0 for a bad header, else the picture height rather than the rows drawn.
  const auto format = ParseDibInfo(info, usage, dc.Current().palette.get());
  if (!format) return 0;
  // An Output gets the logical rectangles and raw data; ends are summed in 64 bits and clamped to
  // 32.
  if (dc.Output()) {
    dc.Output()->Dib(dc, RECT{xDst, yDst, Clamp32(int64_t(xDst) + widthDst), Clamp32(int64_t(yDst) + heightDst)},
                     RECT{xSrc, ySrc, Clamp32(int64_t(xSrc) + widthSrc), Clamp32(int64_t(ySrc) + heightSrc)}, info,
                     bits, usage, rop);
    return format->height;
  }
  // The rows are decoded as the blit reads them, never the whole picture.
  if (bits.size() / format->stride < size_t(format->height)) return 0;
  DibRows picture(*format, bits);
  const int64_t h = format->height;
  // Source rows of a bottom-up DIB count from its bottom, so they are flipped: height 100, ySrc
  // 10, heightSrc 20 gives picture rows 70..90.
  const RECT src = format->topDown
                       ? RECT{xSrc, ySrc, Clamp32(int64_t(xSrc) + widthSrc), Clamp32(int64_t(ySrc) + heightSrc)}
                       : RECT{xSrc, Clamp32(h - ySrc - heightSrc), Clamp32(int64_t(xSrc) + widthSrc),
                              Clamp32(h - ySrc)};
  // Only the destination goes through the context's mapping; the source stays in DIB pixels.
  const POINT a = dc.ToDevice(POINT{xDst, yDst});
  const POINT b = dc.ToDevice(POINT{Clamp32(int64_t(xDst) + widthDst), Clamp32(int64_t(yDst) + heightDst)});
  StretchPixels(dc, RECT{a.x, a.y, b.x, b.y}, &picture, src, DibColors(dc), 0, rop);
  return format->height;
}

int SetDIBitsToDevice(Dc& dc, int xDst, int yDst, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, std::span<const uint8_t> bits, std::span<const uint8_t> info,
                      UINT usage) {
  const auto format = ParseDibInfo(info, usage, dc.Current().palette.get());
  // A startScan at or past the height, or zero lines, draws nothing and returns 0.
  if (!format || startScan >= UINT(format->height) || lines == 0) return 0;
  if (dc.Output()) {
    // On an output the whole picture goes at once, as a DIB stretched to
    // the device extent's logical size (source rows count as StretchDIBits
    // counts them); bands are refused.
    if (startScan != 0 || lines < UINT(format->height)) return 0;
    // The device extent is added at the mapped origin and mapped back by DPtoLP, so the Output
    // gets the logical rectangle covering width by height device pixels.
    POINT corners[2] = {dc.ToDevice(POINT{xDst, yDst}), {}};
    corners[1] = {Clamp32(int64_t(corners[0].x) + std::min<int64_t>(width, INT32_MAX)),
                  Clamp32(int64_t(corners[0].y) + std::min<int64_t>(height, INT32_MAX))};
    dc.DPtoLP(corners);
    const int32_t h = int32_t(std::min<int64_t>(height, INT32_MAX)), w = int32_t(std::min<int64_t>(width, INT32_MAX));
    dc.Output()->Dib(dc, RECT{xDst, yDst, corners[1].x, corners[1].y},
                     RECT{xSrc, ySrc, Clamp32(int64_t(xSrc) + w), Clamp32(int64_t(ySrc) + h)}, info,
                     bits, usage, SRCCOPY);
    return format->height;
  }
  const int32_t count = int32_t(std::min<int64_t>(lines, int64_t(format->height) - startScan));
  const auto band = DecodeDibRows(*format, bits, count);
  if (!band) return 0;
  // The band's top row is scan line startScan + count - 1 (bottom-up) or
  // startScan (top-down); source rows are counted the same way.
  const int64_t w = std::min<int64_t>(width, INT32_MAX), hgt = std::min<int64_t>(height, INT32_MAX);
  const int64_t top = format->topDown ? int64_t(ySrc) - startScan : int64_t(startScan) + count - (ySrc + hgt);
  const RECT src{xSrc, Clamp32(top), Clamp32(xSrc + w), Clamp32(top + hgt)};
  const POINT a = dc.ToDevice(POINT{xDst, yDst});
  // The destination is width by height device pixels from the mapped origin, so the band is copied
  // without scaling.
  const RECT dst{a.x, a.y, Clamp32(a.x + w), Clamp32(a.y + hgt)};
  StretchPixels(dc, dst, band.get(), src, DibColors(dc), 0, SRCCOPY);
  // Returns the rows in the band, not the rows that survived clipping.
  return count;
}

std::shared_ptr<Bitmap> CreateDIBitmap(const Dc& dc, std::span<const uint8_t> info, DWORD init,
                                       std::span<const uint8_t> bits, UINT usage) {
  const auto format = ParseDibInfo(info, usage, dc.Current().palette.get());
  if (!format) return nullptr;
  // Without CBM_INIT only the header's size is used, and the bits are never read.
  if (!(init & CBM_INIT)) return CreateCompatibleBitmap(dc, format->width, format->height);
  // Decoding first checks that the bits are there before a bitmap of the
  // header's size is made.
  const auto picture = DecodeDibRows(*format, bits, format->height);
  if (!picture) return nullptr;
  // On a colour surface the 32-bit decode itself is the result.
  if (!dc.Surface().Mono()) return picture;
  auto bitmap = CreateCompatibleBitmap(dc, format->width, format->height);
  // A monochrome surface gets a compatible bitmap filled pixel by pixel through Set.
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x) bitmap->Set(x, y, picture->Get(x, y));
  return bitmap;
}

// Writes a 40-byte BI_RGB header describing bitmap into info. The caller's biBitCount picks the
// depth (1, 24 or 32) and the sign of its biHeight picks the row order.
int GetDIBits(const Bitmap& bitmap, UINT startScan, UINT lines, std::span<uint8_t> bits, std::span<uint8_t> info) {
  if (info.size() < kBitmapInfoHeaderSize) return 0;
  int bitCount = Get16(info, kBitCount);
  const int32_t askedHeight = int32_t(Get32(info, kHeight));
  const bool topDown = askedHeight < 0;
  const int32_t width = bitmap.Width(), height = bitmap.Height();
  // biBitCount 0 asks for the header alone at the bitmap's own depth, returning 1 without touching
  // bits or a colour table.
  const bool formatOnly = bitCount == 0;
  if (formatOnly) bitCount = bitmap.BitsPixel();
  if (bitCount != 1 && bitCount != 24 && bitCount != 32) return 0;
  const size_t stride = Stride(width, bitCount);
  const size_t colors = bitCount == 1 ? 2 : 0;
  // 1-bit output needs room for a two-entry table after the header.
  if (!formatOnly && info.size() < kBitmapInfoHeaderSize + 4 * colors) return 0;

  Put32(info, kSize, uint32_t(kBitmapInfoHeaderSize));
  Put32(info, kWidth, uint32_t(width));
  Put32(info, kHeight, uint32_t(topDown ? -height : height));
  Put16(info, kPlanes, 1);
  Put16(info, kBitCount, uint16_t(bitCount));
  Put32(info, kCompression, BI_RGB);
  Put32(info, kSizeImage, uint32_t(stride * size_t(height)));
  if (formatOnly) return 1;
  Put32(info, kClrUsed, 0);
  if (colors) {
    // Entry 0 is black and entry 1 white, matching the bits set where ToMono gives kWhite.
    Put32(info, kBitmapInfoHeaderSize, 0);
    Put32(info, kBitmapInfoHeaderSize + 4, 0x00FFFFFF);
  }
  if (startScan >= UINT(height)) return 0;
  const int32_t count = int32_t(std::min<int64_t>(lines, int64_t(height) - startScan));
  // Empty bits returns the rows that would be written, after the header and table are filled.
  if (bits.empty()) return count;
  if (bits.size() / stride < size_t(count)) return 0;
  for (int32_t r = 0; r < count; ++r) {
    const int32_t stored = int32_t(startScan) + r;
    // Bottom-up output counts scan lines from the bottom: height 10 and stored 0 read bitmap row
    // 9.
    const uint32_t* row = bitmap.Row(topDown ? stored : height - 1 - stored);
    uint8_t* out = bits.data() + size_t(r) * stride;
    // Zeroing clears the padding and every 1-bit pixel not set below.
    std::fill(out, out + stride, 0);
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      if (bitCount == 1) {
        if (ToMono(p) == kWhite) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
      } else {
        // Blue, green and red fill the first three bytes; in 32-bit output the fourth stays 0 from
        // the fill.
        const size_t at = size_t(x) * size_t(bitCount / 8);
        out[at] = uint8_t(p), out[at + 1] = uint8_t(p >> 8), out[at + 2] = uint8_t(p >> 16);
      }
    }
  }
  return count;
}

}  // namespace win
