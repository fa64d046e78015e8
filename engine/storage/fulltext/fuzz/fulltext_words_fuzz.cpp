// Word extraction from arbitrary bytes (field texts and memos come from
// users and imports): the fast way hands on exactly the words of the plain
// way, and a memo's lines are those of a plain scan.
//
// Input: a settings byte (bit 0 HTML, bits 1-3 how many extra word
// characters follow), the extra characters, then pieces separated by byte
// 1; a piece ends its field unless its first byte is 2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/fulltext/fuzz/words_agree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const bool html = (data[0] & 1) != 0;
  const size_t extras = std::min<size_t>((data[0] >> 1) & 7, size - 1);
  const std::string_view extra = in.substr(1, extras);
  const std::string_view rest = in.substr(1 + extras);
  fulltextagree::TTexts pieces;
  std::vector<bool> last;
  for (size_t from = 0; from <= rest.size();) {
    size_t end = rest.find('\1', from);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view piece = rest.substr(from, end - from);
    pieces.emplace_back(piece);
    last.push_back(piece.empty() || piece[0] != '\2');
    from = end + 1;
  }
  if (fulltextagree::ExtractedWords(pieces, last, html, extra, nullptr, false) !=
      fulltextagree::ExtractedWords(pieces, last, html, extra, nullptr, true))
    abort();
  if (fulltextagree::MemoLines(rest) != fulltextagree::PlainMemoLines(rest)) abort();
  return 0;
}
