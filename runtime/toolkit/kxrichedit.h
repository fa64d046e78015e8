// Keyword highlighting and replacing in a rich edit: the work the toolkit's
// rich-edit window does on its control.
//
// What always holds:
//   1. TKxKeywords holds each keyword once, lower-cased (cp1252) and cut to
//      40 characters, sorted for lookup; lookups take a lower-cased word.
//   2. ApplyKeywordFormatting leaves the range's text, selection and
//      contents unchanged and only its formats: bold off over the range,
//      then bold on every keyword of the lines that begin in the range,
//      looked for only within the first 255 characters of each line.
//   3. HighlightWordAtCaret makes the word that holds or precedes the caret
//      bold exactly when it is a keyword (typing "Wenn" makes it bold, one
//      more letter takes bold away), and restores the selection.
//   4. ReplaceAll replaces each match from the start forward and goes on
//      after the replacement, never back into it: it always ends, even when
//      the replacement holds the find text ("a" by "aa" on "aaa" gives
//      "aaaaaa"). Without a match nothing changes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/winuser.h"

namespace kxrichedit {

class TKxKeywords {
 public:
  static constexpr size_t kMaxLength = 40;
  void Add(std::string_view word);
  bool Contains(std::string_view lowerWord) const;
  bool Empty() const { return words_.empty(); }

 private:
  std::vector<std::string> words_;
};

// The cp1252 lower case of a text.
std::string LowerText(std::string_view text);

// end -1: to the end of the text.
void ApplyKeywordFormatting(win::HWND edit, const TKxKeywords& keywords, int start, int end);
void HighlightWordAtCaret(win::HWND edit, const TKxKeywords& keywords);
// Answers the number of replacements; flags are FR_MATCHCASE and FR_WHOLEWORD.
int ReplaceAll(win::HWND edit, std::string_view find, std::string_view replace, win::DWORD flags);

}  // namespace kxrichedit
