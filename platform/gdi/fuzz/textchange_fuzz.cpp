// Fuzzes Dc::DrawTextChange: a case read from the input (the layout is in
// tests/textchange_check.h: surface, font, colours, mapping, clip, DrawText
// rectangle and flags, the old and the new text) must repaint to the pixels
// of the new text painted afresh. The seeds are cases of the text test
// (GDI_WRITE_FUZZ_SEEDS).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/gdi/tests/textchange_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gditest::CheckTextChange(gditest::DecodeTextChange(data, size))) std::abort();
  return 0;
}
