// Fuzz target of the shell's readers of texts from outside: the string-list
// transfer text, the engine's station text and sort-order entry texts.
// Seeds in corpus/shell_texts_fuzz, written by StrListText.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/services/listboxes.h"
#include "runtime/services/zeterror.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const uint16_t options = size ? data[0] : 0;
  const auto entries = shell::StrListEntries(text.data(), text.size());
  const std::string back = shell::StrListText(entries, size + 1);
  if (back.size() > size + 1) __builtin_trap();
  for (const std::string& line : shell::StationLines(text))
    if (line.size() > 99) __builtin_trap();
  (void)shell::SortOrderKey(text, options);
  return 0;
}
