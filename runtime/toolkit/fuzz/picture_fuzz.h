// What the fuzz targets of pictures and of the records that hold them
// share. Inputs are capped at 1 MB and pictures at 2^20 pixels, so every run
// stays fast.
//
// FuzzPicture is the body of the picture readers' targets: any bytes read as
// a picture of one type from a memory stream must give a status, never a
// read or write outside the input, the DIB or the stream; a picture read is
// drawn and written as a BMP, which must read back with the same size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/fonts/font.h"
#include "runtime/toolkit/kxdib.h"
#include "runtime/toolkit/kxstream.h"

constexpr size_t kFuzzInputLimit = size_t(1) << 20;

// The input as a memory stream that stands at its start.
inline std::unique_ptr<kxobject::TMemStream> FuzzInputStream(const uint8_t* data, size_t size) {
  auto stream = std::make_unique<kxobject::TMemStream>(uint32_t(size + 1), 4096);
  if (size) stream->WriteHuge(data, uint32_t(size));
  stream->Seek(0);
  return stream;
}

// Pictures are drawn with the test font and capped in size; set once.
inline void SetUpPictureDrawing() {
  static const bool setUp = [] {
    platform::fonts::SetTestFont(true);
    kxobject::SetPicturePixelLimit(int64_t(1) << 20);
    return true;
  }();
  (void)setUp;
}

inline int FuzzPicture(const uint8_t* data, size_t size, uint16_t type) {
  if (size > kFuzzInputLimit) return 0;
  kxobject::SetPicturePixelLimit(int64_t(1) << 20);
  const auto stream = FuzzInputStream(data, size);
  kxobject::TKxDib dib(*stream, type);
  if (dib.Status != 1) return 0;
  auto surface = win::Bitmap::Create(16, 16, 32);
  win::Dc dc(surface);
  dib.Draw(dc, dc, kxobject::TRect{0, 0, 16, 16}, kxobject::kDrawFit);
  kxobject::TMemStream out(64, 4096);
  dib.WriteBmp(out);
  out.Seek(0);
  kxobject::TKxDib back(out, kxobject::kPictureBmp);
  if (back.Status != 1 || back.ComputeImageSize() != dib.ComputeImageSize()) __builtin_trap();
  return 0;
}
