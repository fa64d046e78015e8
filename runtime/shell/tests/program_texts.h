// The program's own texts as its sources hold them, for the tests that
// check the help against the program: the resource files compiled into
// qmkrun32 and the string literals of a source file.
//
// What always holds:
//   1. kResourceFiles lists every resource file the program is built with
//      (runtime/shell/CMakeLists.txt), relative to the source tree.
//   2. Literals gives each "..." of a text once, its C escapes (\xNN,
//      \NNN, \", \\, \t) decoded to their bytes; a resource file's texts are
//      UTF-8, a C++ source's escapes are Windows-1252.
//   3. kDialogsWithoutHelpId lists the dialogs whose F1 asks for 10000.
//   4. ShownName is a caption as the user reads it: "&&" an ampersand, any
//      other "&" (the mnemonic) dropped, and nothing from a tab on (the
//      keys a menu item shows).
#pragma once

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace shelltest {

inline const std::string kSourceTree = ZET_SHELL_TESTS_DIR "/../../..";

inline constexpr const char* kResourceFiles[] = {
    "runtime/toolkit/toolkit.qrc",   "runtime/forms/forms.qrc",        "runtime/reports/reports.qrc",
    "runtime/dataviews/dataviews.qrc", "runtime/dataviews/viewdlgs.qrc", "runtime/dataviews/framedlgs.qrc",
    "runtime/dataviews/importwiz.qrc", "runtime/shell/shell.qrc",       "runtime/shell/program.qrc"};

// The dialogs the program runs with help id 0: F1 and "Hilfe" send 10000;
// every other dialog sends its resource's id + 10000.
inline const std::set<int> kDialogsWithoutHelpId = {10503, 10589, 10900, 11008, 11302,
                                                    11700, 11701, 11703, 11704, 12002, 12004};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ShownName(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size() && caption[i] != '\t'; ++i) {
    if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] == '&') out += caption[++i];
    else if (caption[i] != '&') out += caption[i];
  }
  return out;
}

inline std::set<std::string> Literals(const std::string& text) {
  std::set<std::string> out;
  for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 1)) {
    std::string literal;
    size_t i = at + 1;
    for (; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i) {
      if (text[i] != '\\' || i + 1 >= text.size()) {
        literal += text[i];
        continue;
      }
      const char c = text[++i];
      if (c == 'x') {
        size_t used = 0;
        const std::string hex = text.substr(i + 1, 2);
        const int value = std::stoi(hex, &used, 16);
        literal += char(value);
        i += used;
      } else if (c >= '0' && c <= '7') {
        int value = 0, digits = 0;
        for (; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++digits) value = value * 8 + (text[i++] - '0');
        literal += char(value);
        --i;
      } else {
        literal += c == 't' ? '\t' : c == 'n' ? '\n' : c;
      }
    }
    if (i >= text.size() || text[i] != '"') continue;  // not a literal: a quote in a comment
    out.insert(literal);
    at = i;
  }
  return out;
}

}  // namespace shelltest
