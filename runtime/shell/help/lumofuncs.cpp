// lumofuncs: writes the help text of Lumo's built-in functions as the
// engine describes them (ZetGetFunctionDescription), for the help compiler:
//
//   lumofuncs OUT.txt
//
// What always holds:
//   1. The overview topic LUMO_FUNKTIONEN lists every function of the
//      groups the expression editor offers, by name, each a jump to its own
//      topic; each function's topic carries its name as keyword, so the
//      expression editor's "?" (a keyword search for the name) finds it.
//   2. The texts are the engine's own (Windows-1252), written as UTF-8.
//   3. A function the engine cannot describe is left out; a name two groups
//      share gets one topic.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "platform/codepage.h"
#include "platform/collate.h"

namespace {

// The groups the expression editor offers, in its order.
constexpr int32_t kGroups[] = {200, 201, 202, 206, 207, 220};

struct Function {
  std::string name, help, signature;
  uint32_t params = 0;
};

// A letter of a signature as a word.
const char* TypeWord(char c) {
  switch (c) {
    case 'N': return "Zahl";
    case 'S': return "Text";
    case 'D': return "Datum";
    case 'T': return "Zeit";
    case 'B': return "Wahrheitswert";
    case 'R': return "Zahl";
    case 'X': return "kein Wert";
    default: return nullptr;
  }
}

std::string Utf8(const std::string& cp1252) { return platform::Cp1252ToUtf8(cp1252); }

// A text made safe for the help compiler: no markup, no line that starts a
// directive.
std::string Plain(std::string s) {
  for (char& c : s)
    if (c == '[' || c == '{') c = '(';
    else if (c == ']' || c == '}') c = ')';
    else if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return s;
}

std::string ContextOf(const std::string& name) {
  std::string out = "FN_";
  for (unsigned char c : name) out += std::isalnum(c) ? char(std::toupper(c)) : '_';
  return out + "_" + std::to_string(name.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumofuncs OUT.txt\n");
    return 2;
  }
  std::vector<Function> functions;
  std::set<std::string> seen;
  for (const int32_t group : kGroups)
    for (int32_t i = 1, n = ZetGetFunctionCount(group); i <= n; ++i) {
      char name[64] = {}, help[256] = {}, signature[64] = {};
      uint32_t code = 0, flag = 0;
      Function f;
      ZetGetFunctionName(group, i, name, 40, &code);
      if (!name[0] || !seen.insert(name).second) continue;
      if (ZetGetFunctionDescription(name, &f.params, help, 255, signature, 40, &flag) != 0) continue;
      f.name = name;
      f.help = help;
      f.signature = signature;
      functions.push_back(std::move(f));
    }
  std::sort(functions.begin(), functions.end(), [](const Function& a, const Function& b) {
    return platform::Collate(a.name, b.name, true) < 0;
  });

  std::string out;
  out += "# Written by lumofuncs from the engine's descriptions: do not edit.\n\n";
  out += "= LUMO_FUNKTIONEN Die Funktionen von Lumo\n@keywords Funktionen; Lumo; Funktionen von Lumo\n";
  out += "Lumo ist die Sprache der Bedingungen, Ausdr\xC3\xBC" "cke und Programme eines Projekts. Ihre eingebauten "
         "Funktionen liefern Werte aus Daten, Texten, Datumsangaben und Tabellen; der [Formel-Assistent|"
         "FORMEL_ASSISTENT] setzt sie ein. W\xC3\xA4" "hlen Sie eine Funktion, um ihre Beschreibung zu lesen.\n\n";
  for (const Function& f : functions) out += "- [" + Plain(Utf8(f.name)) + "|" + ContextOf(f.name) + "]\n";
  out += "\n";
  for (const Function& f : functions) {
    const std::string name = Plain(Utf8(f.name));
    out += "= " + ContextOf(f.name) + " " + name + "\n@keywords " + name + "\n";
    out += (f.help.empty() ? "Eine Funktion von Lumo." : Plain(Utf8(f.help))) + "\n\n";
    if (!f.signature.empty() && TypeWord(f.signature[0])) {
      out += std::string("- Ergebnis: ") + TypeWord(f.signature[0]) + "\n";
      std::string params;
      for (size_t k = 1; k < f.signature.size(); ++k)
        if (const char* w = TypeWord(f.signature[k])) params += (params.empty() ? "" : ", ") + std::string(w);
      out += "- Parameter: " + (params.empty() ? std::to_string(f.params) : params) + "\n";
    } else {
      out += "- Anzahl der Parameter: " + std::to_string(f.params) + "\n";
    }
    out += "\nSiehe auch: [Die Funktionen von Lumo|LUMO_FUNKTIONEN]\n\n";
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << out;
  return file ? 0 : 1;
}
