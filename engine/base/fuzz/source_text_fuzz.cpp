// The judge of source texts (TextFiles::SourceTextToAnsi) over any bytes, as
// a job, a module or an included file arrives from a person's editor.
//
// Holds for every input:
//   1. The answer is 0 or kErrIllegalChar; a refused text is unchanged, and
//      its fault names a line and a place in it (both from 1).
//   2. Only a text that begins with the byte-order mark is ever refused.
//   3. A text that is not taken as UTF-8 stays byte for byte, and one that is
//      comes out no longer than it went in.
//
// Seeds: a module as the engine writes it (Windows-1252, here one whose
// bytes happen to be valid UTF-8), marked UTF-8 jobs, and a job that reads
// both ways.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/textfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const bool marked = bytes.starts_with("\xEF\xBB\xBF");
  std::string text = bytes;
  TextFiles::TSourceFault fault;
  const int result = TextFiles::SourceTextToAnsi(text, fault);
  if (result != 0 && result != TextFiles::kErrIllegalChar) abort();
  if (result != 0) {
    if (!marked || text != bytes || fault.line == 0 || fault.column == 0) abort();
    return 0;
  }
  if (text.size() > bytes.size()) abort();
  return 0;
}
