// The runtime's own texts (captions, questions, messages) reach boxes and
// controls that draw Windows-1252, so a string or character literal in the
// runtime's sources holds ASCII only and writes every other character as
// its cp1252 escape ("R\xfc" "ckg\xe4ngig"). A UTF-8 letter typed into a
// literal shows as two wrong characters ("RÃ¼ckgÃ¤ngig"). Comments may
// hold any text, and so may the tests, which compare against such texts.
//
// The scan reads every .cpp and .h below runtime/ except the tests'
// folders and the help's sources (runtime/shell/help: the topics and the
// language reference that the build writes into help source, which is
// UTF-8 and which the help compiler turns into the help file's cp1252),
// skipping comments, and names each literal with a byte above 0x7F by file
// and line.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The lines of the literals in `text` that hold a byte above 0x7F.
std::vector<int> NonAsciiLiterals(const std::string& text) {
  std::vector<int> lines;
  int line = 1;
  size_t i = 0;
  const size_t n = text.size();
  auto step = [&] {
    if (text[i] == '\n') ++line;
    ++i;
  };
  while (i < n) {
    const char c = text[i];
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      while (i < n && text[i] != '\n') step();
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      i += 2;
      while (i + 1 < n && !(text[i] == '*' && text[i + 1] == '/')) step();
      i += 2;
    } else if (c == 'R' && i + 1 < n && text[i + 1] == '"' && (i == 0 || !std::isalnum(uint8_t(text[i - 1])))) {
      // A raw string: R"delimiter( ... )delimiter".
      const size_t open = text.find('(', i + 2);
      if (open == std::string::npos) break;
      const std::string end = ")" + text.substr(i + 2, open - i - 2) + "\"";
      const size_t close = text.find(end, open);
      const size_t stop = close == std::string::npos ? n : close + end.size();
      const int at = line;
      bool wide = false;
      while (i < stop) {
        wide = wide || uint8_t(text[i]) > 0x7F;
        step();
      }
      if (wide) lines.push_back(at);
    } else if (c == '"' || c == '\'') {
      const int at = line;
      bool wide = false;
      step();
      while (i < n && text[i] != c && text[i] != '\n') {
        if (text[i] == '\\' && i + 1 < n) step();
        wide = wide || uint8_t(text[i]) > 0x7F;
        step();
      }
      if (i < n) step();
      if (wide) lines.push_back(at);
    } else {
      step();
    }
  }
  return lines;
}

TEST(SourceTexts, TheScanFindsAWideLetterInALiteralOnly) {
  const struct {
    const char* source;
    std::vector<int> lines;
  } cases[] = {
      {"const char* a = \"R\\xfc\" \"ckg\\xe4ngig\";\n", {}},
      {"// R\xc3\xbc" "ckg\xc3\xa4ngig\nint x;\n", {}},
      {"/* \"L\xc3\xb6schen\"\n */ f(\"ok\");\n", {}},
      {"f(\"a\\\"b\");\nconst char* c = \"Datensatz l\xc3\xb6schen\";\n", {2}},
      {"char s = '\xc3\xa4';\n", {1}},
      {"auto r = R\"x(\n\xc3\x84nderung)x\";\n", {1}},
  };
  for (const auto& c : cases) EXPECT_EQ(NonAsciiLiterals(c.source), c.lines) << c.source;
}

TEST(SourceTexts, TheRuntimesLiteralsAreAscii) {
  const fs::path runtime = fs::path(ZET_DATAVIEWS_TESTS_DIR).parent_path().parent_path();
  ASSERT_TRUE(fs::exists(runtime / "dataviews" / "datadlg.cpp")) << runtime;
  std::vector<std::string> found;
  int scanned = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(runtime)) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
    if (path.parent_path().filename() == "tests" || path.parent_path() == runtime / "shell" / "help") continue;
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ++scanned;
    for (int line : NonAsciiLiterals(text))
      found.push_back(fs::relative(path, runtime).string() + ":" + std::to_string(line));
  }
  EXPECT_GT(scanned, 100);
  EXPECT_EQ(found, std::vector<std::string>{}) << "literals with UTF-8 letters instead of cp1252 escapes";
}

}  // namespace
