// Clipboard text conversion (see selection.h).
#include "platform/display/x11/selection.h"

#include "platform/codepage.h"

namespace display {

namespace {

// The text before its first NUL.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

std::string TextFromSelection(std::string_view utf8) {
  return platform::LineEndsToCrLf(platform::Utf8ToCp1252(UpToNul(utf8)));
}

bool SelectionLacksCp1252(std::string_view utf8) {
  return platform::FirstLackingInCp1252(UpToNul(utf8)).has_value();
}

std::string TextForSelection(std::string_view cp1252) {
  return platform::Cp1252ToUtf8(platform::WithLineEnds(UpToNul(cp1252), "\n"));
}

}  // namespace display
