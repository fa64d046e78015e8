// Fuzzes the text pasted from another program's clipboard: any bytes the
// selection owner sends go through TextFromSelection. Checks what callers
// rely on: no NUL, every line ending in CR LF, and the text surviving a
// copy back out unchanged. Seeds are TextForSelection's own output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/display/x11/selection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = display::TextFromSelection(std::string_view(reinterpret_cast<const char*>(data), size));
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') std::abort();
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) std::abort();
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) std::abort();
  }
  if (display::TextFromSelection(display::TextForSelection(text)) != text) std::abort();
  return 0;
}
