// Clipboard text conversion (see selection.h).
#include "platform/display/x11/selection.h"

#include "platform/codepage.h"

namespace display {

namespace {

// Every line end of text (CR LF, LF, CR) replaced by newline.
std::string WithLineEnds(std::string_view text, std::string_view newline) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += newline;
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

std::string TextFromSelection(std::string_view utf8) {
  return WithLineEnds(platform::Utf8ToCp1252(UpToNul(utf8)), "\r\n");
}

std::string TextForSelection(std::string_view cp1252) {
  return platform::Cp1252ToUtf8(WithLineEnds(UpToNul(cp1252), "\n"));
}

}  // namespace display
