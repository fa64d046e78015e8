// Fuzzes a picture or sound field as the engine's print call-backs read it:
// the input is the field's bytes (kind word, then the data or a linked
// file's name). The kind is the word's, a picture is made only for the kinds
// 1 to 6 and is drawn into a small surface as a print draws it. Links point
// into a folder that does not exist, so no file outside is ever read. Seeds:
// values of the data source's own writer (the picture field seeds of
// runtime/dataviews, written by blobs_streams_test.cpp) and of the print
// call-backs' test.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gdi/dc.h"
#include "runtime/reports/wui.h"
#include "runtime/toolkit/fuzz/picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzInputLimit) return 0;
  SetUpPictureDrawing();
  reports::TStoredBlob stored =
      reports::ReadStoredBlob(FuzzInputStream(data, size), "/nonexistent-print-blob-fuzz/");
  const uint16_t word = size >= 2 ? uint16_t(data[0] | data[1] << 8) : 0;
  if (size < 2 ? stored.kind != 0 || stored.data : stored.kind != (word + 1) / 2) __builtin_trap();
  if (size >= 2 && word % 2 != 0 && stored.file && stored.file->Status == kxobject::kStreamOk) __builtin_trap();
  const std::unique_ptr<kxobject::TKxGraphic> picture = reports::StoredBlobPicture(stored);
  if (!picture) return 0;
  if (stored.kind < 1 || stored.kind > 6) __builtin_trap();
  static const auto surface = win::Bitmap::Create(24, 16, 32);
  win::Dc dc(surface);
  picture->Draw(dc, dc, kxobject::TRect{1, 1, 23, 15}, kxobject::kDrawFit);
  return 0;
}
