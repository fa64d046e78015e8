// For the differential test and the fuzz target of word extraction: the
// words of pieces by the extractor's fast way and by its plain way (every
// word through the word buffer), and a memo's lines by ForEachMemoLine and
// by a plain scan, character by character. The two ways must give the same
// lists for any pieces, settings and texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/fulltext/fulltext_fields.h"
#include "engine/storage/fulltext/fulltext_words.h"

namespace fulltextagree {

using TTexts = std::vector<std::string>;

// The words of pieces, piece k ending its field where last[k] (every piece
// when last is shorter).
inline TTexts ExtractedWords(const TTexts& pieces, const std::vector<bool>& last, bool html, std::string_view extra,
                             const FullText::TStopWords* stop, bool plain) {
  TTexts words;
  FullText::TWordExtractor x(html, extra, stop, [&words](std::string_view w) { words.emplace_back(w); });
  x.SetPlain(plain);
  for (size_t k = 0; k < pieces.size(); ++k) x.Extract(pieces[k], k >= last.size() || last[k]);
  return words;
}

inline TTexts MemoLines(std::string_view text) {
  TTexts lines;
  FullText::ForEachMemoLine(text, [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

inline TTexts PlainMemoLines(std::string_view text) {
  TTexts lines;
  for (size_t from = 0; from < text.size();) {
    size_t end = from;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    lines.emplace_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

}  // namespace fulltextagree
