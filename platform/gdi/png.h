// PNG files of bitmaps, for golden pictures in tests and screenshots: a
// bitmap is written as 8-bit RGB (its alpha is always opaque) and read back
// as a colour bitmap; icons are read from their PNG bytes with their alpha.
// Readers answer failure instead of throwing.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi/raster.h"

namespace win {

bool WritePng(const Bitmap& bitmap, const std::string& path);
// Null when the file is missing, not a PNG, or larger than Bitmap::kMaxPixels.
std::shared_ptr<Bitmap> ReadPng(const std::string& path);
// The same from the bytes of a PNG file. With keepAlpha each pixel keeps
// the file's alpha in its top byte (0 transparent, 0xFF opaque), which only
// the reader of the pixels may look at: the bitmap's own operations take
// every pixel as opaque.
std::shared_ptr<Bitmap> DecodePng(std::string_view bytes, bool keepAlpha = false);

}  // namespace win
