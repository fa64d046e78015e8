// Keyword highlighting and replacing in a rich edit (see kxrichedit.h).
#include "runtime/toolkit/kxrichedit.h"

#include <algorithm>

#include "platform/controls/controls.h"
#include "platform/controls/richedit.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

namespace kxrichedit {

namespace {

constexpr int kLineRoom = 255;

using win::LPARAM;

void Select(win::HWND edit, int from, int to) {
  win::CHARRANGE range{from, to};
  win::SendMessage(edit, win::EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

win::CHARRANGE Selection(win::HWND edit) {
  win::CHARRANGE range;
  win::SendMessage(edit, win::EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  return range;
}

void SetBold(win::HWND edit, bool bold) {
  win::CHARFORMAT format{win::CFM_BOLD, bold ? win::CFE_BOLD : 0u, 0};
  win::SendMessage(edit, win::EM_SETCHARFORMAT, win::SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

std::string TextRange(win::HWND edit, int from, int to) {
  std::string text(size_t(std::max(0, to - from)) + 1, '\0');
  win::TEXTRANGE range{{from, to}, text.data()};
  text.resize(size_t(win::SendMessage(edit, win::EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range))));
  return text;
}

// The length of the word that starts text (letters and digits).
size_t WordLength(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && win::IsCharAlphaNumeric(uint8_t(text[n]))) ++n;
  return n;
}

}  // namespace

std::string LowerText(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = char(win::FoldChar(uint8_t(c)));
  return lower;
}

void TKxKeywords::Add(std::string_view word) {
  const std::string lower = LowerText(word.substr(0, kMaxLength));
  const auto at = std::lower_bound(words_.begin(), words_.end(), lower);
  if (at == words_.end() || *at != lower) words_.insert(at, lower);
}

bool TKxKeywords::Contains(std::string_view lowerWord) const {
  return std::binary_search(words_.begin(), words_.end(), lowerWord);
}

void ApplyKeywordFormatting(win::HWND edit, const TKxKeywords& keywords, int start, int end) {
  const win::CHARRANGE saved = Selection(edit);
  win::ShowWindow(edit, win::SW_HIDE);
  Select(edit, start, end);
  SetBold(edit, false);
  if (!keywords.Empty()) {
    const int lines = int(win::SendMessage(edit, win::EM_GETLINECOUNT));
    for (int line = 0; line < lines; ++line) {
      const int first = int(win::SendMessage(edit, win::EM_LINEINDEX, line));
      if (first < start) continue;
      if (end != -1 && first >= end) break;
      const int length = std::min(kLineRoom, int(win::SendMessage(edit, win::EM_LINELENGTH, first)));
      const std::string text = TextRange(edit, first, first + length);
      for (size_t at = 0; at < text.size();) {
        const size_t n = WordLength(std::string_view(text).substr(at));
        if (n == 0) {
          ++at;
          continue;
        }
        if (n < size_t(kLineRoom) && keywords.Contains(LowerText(std::string_view(text).substr(at, n)))) {
          Select(edit, first + int(at), first + int(at + n));
          SetBold(edit, true);
        }
        at += n;
      }
    }
  }
  Select(edit, saved.cpMin, saved.cpMax);
  win::ShowWindow(edit, win::SW_SHOWNORMAL);
}

void HighlightWordAtCaret(win::HWND edit, const TKxKeywords& keywords) {
  const win::CHARRANGE saved = Selection(edit);
  const int start = int(win::SendMessage(edit, win::EM_FINDWORDBREAK, win::WB_MOVEWORDLEFT, saved.cpMin));
  const std::string text = TextRange(edit, start, start + int(TKxKeywords::kMaxLength));
  const size_t n = WordLength(text);
  const bool keyword = n > 0 && keywords.Contains(LowerText(std::string_view(text).substr(0, n)));
  win::CHARFORMAT format;
  win::SendMessage(edit, win::EM_GETCHARFORMAT, win::SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  if (n == 0 || ((format.dwEffects & win::CFE_BOLD) != 0) == keyword) return;
  win::ShowWindow(edit, win::SW_HIDE);
  Select(edit, start, start + int(n));
  SetBold(edit, keyword);
  Select(edit, saved.cpMin, saved.cpMax);
  win::ShowWindow(edit, win::SW_SHOWNORMAL);
}

int ReplaceAll(win::HWND edit, std::string_view find, std::string_view replace, win::DWORD flags) {
  const std::string with(replace), findText(find);
  int count = 0;
  for (int from = 0;;) {
    win::FINDTEXT what{{from, -1}, findText.c_str()};
    const LPARAM at = win::SendMessage(edit, win::EM_FINDTEXT, flags | win::FR_DOWN, reinterpret_cast<LPARAM>(&what));
    if (at < 0) return count;
    Select(edit, int(at), int(at) + int(find.size()));
    win::SendMessage(edit, win::EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(with.c_str()));
    from = int(at) + int(with.size());
    ++count;
  }
}

}  // namespace kxrichedit
