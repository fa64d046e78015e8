// qmkhelpc: the help compiler of the build. It reads help texts (UTF-8) and
// writes one binary help file with the project's own writer:
//
//   qmkhelpc -o OUT.HLP [-t TITLE] SOURCE...
//
// A help text, line by line:
//   # ...                      a comment
//   = CONTEXT Title            a topic begins: its context name and title;
//                              the title is its first paragraph, as a heading
//   @map 12013 50000-54999     the context numbers the program sends for it
//   @keywords a; b; c          its keywords for "Suchen"
//   ! Heading                  a heading paragraph
//   - item                     a paragraph of a list, led by a bullet
//   text                       text; lines that follow each other make one
//                              paragraph, an empty line ends it
// In text, [words|CONTEXT] is a jump to a topic and {words|CONTEXT} a
// pop-up of it (a bracket without "|" before its end is text); a tab
// character keeps its place as a tab.
//
// What always holds:
//   1. The first topic of the first source is the contents.
//   2. A jump or pop-up to a context no topic has, a context or a context
//      number given twice, a topic without title or a line before the first
//      topic stop the compiler with the file and line named, and no file is
//      written: a help file never carries a dead link.
//   3. The texts go into the file in Windows-1252 (what cannot be held
//      becomes "?").
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/help/hlpfile.h"
#include "platform/help/tests/hlpwriter.h"

namespace {

using help::fixture::WriteRun;
using help::fixture::WriteTopic;

constexpr int kBodyFont = 0, kHeadingFont = 1;

struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The runs of a paragraph's text (markup of jumps, pop-ups and tabs);
// the contexts it names go into links.
std::vector<WriteRun> Runs(const std::string& text, int font, std::vector<std::string>& links) {
  std::vector<WriteRun> runs;
  std::string plain;
  const auto flush = [&] {
    if (!plain.empty()) runs.push_back(WriteRun::Text(platform::Utf8ToCp1252(plain), font));
    plain.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t') {
      flush();
      runs.push_back(WriteRun::Mark(WriteRun::kTab));
      continue;
    }
    if (c == '[' || c == '{') {
      const char close = c == '[' ? ']' : '}';
      const size_t end = text.find(close, i), bar = text.find('|', i);
      if (end == std::string::npos || bar == std::string::npos || bar > end) {  // no link: the bracket itself
        plain += c;
        continue;
      }
      flush();
      const std::string words = platform::Utf8ToCp1252(text.substr(i + 1, bar - i - 1));
      const std::string context = Trim(text.substr(bar + 1, end - bar - 1));
      links.push_back(context);
      runs.push_back(c == '[' ? WriteRun::Jump(words, context) : WriteRun::Popup(words, context));
      i = end;
      continue;
    }
    plain += c;
  }
  flush();
  return runs;
}

// Context numbers: single ones and ranges "a-b".
std::vector<int32_t> Numbers(const std::string& list) {
  std::vector<int32_t> out;
  size_t i = 0;
  while ((i = list.find_first_not_of(" \t", i)) != std::string::npos) {
    char* end = nullptr;
    const long first = std::strtol(list.c_str() + i, &end, 10);
    long last = first;
    if (end == list.c_str() + i) throw Fault("not a context number: " + list.substr(i));
    if (*end == '-') last = std::strtol(end + 1, &end, 10);
    if (first <= 0 || last < first || last - first > 20000) throw Fault("not a range of context numbers: " + list);
    for (long n = first; n <= last; ++n) out.push_back(int32_t(n));
    i = size_t(end - list.c_str());
  }
  return out;
}

struct Compiler {
  std::vector<WriteTopic> topics;
  std::vector<std::pair<std::string, std::string>> links;  // context, where it is named
  std::set<int32_t> numbers;

  void Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Fault(path + ": cannot be read");
    std::string line, paragraph;
    int font = kBodyFont, number = 0, paragraphLine = 0;
    bool bullet = false;
    const auto where = [&](int line) { return path + ":" + std::to_string(line); };
    // The paragraph gathered so far goes into the topic; a fault in it is
    // named by the line where it began.
    const auto end = [&] {
      if (paragraph.empty()) return;
      if (topics.empty()) throw Fault(where(paragraphLine) + ": text before the first topic");
      std::vector<std::string> named;
      auto runs = Runs(bullet ? "\xE2\x80\xA2 " + paragraph : paragraph, font, named);
      for (auto& n : named) links.emplace_back(n, where(paragraphLine));
      topics.back().paragraphs.push_back(std::move(runs));
      paragraph.clear();
      font = kBodyFont;
      bullet = false;
    };
    while (std::getline(in, line)) {
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::string text = Trim(line);
      if (text.empty()) {
        end();
        continue;
      }
      if (text[0] == '#') continue;
      try {
        if (text[0] == '=') {
          end();
          const std::string rest = Trim(text.substr(1));
          const size_t gap = rest.find(' ');
          WriteTopic t;
          t.context = rest.substr(0, gap);
          t.title = gap == std::string::npos ? std::string() : platform::Utf8ToCp1252(Trim(rest.substr(gap)));
          if (t.title.empty()) throw Fault("a topic without title");
          for (const auto& other : topics)
            if (help::ContextHash(other.context) == help::ContextHash(t.context))
              throw Fault("the context " + t.context + " is given twice");
          t.paragraphs.push_back({WriteRun::Text(t.title, kHeadingFont)});
          topics.push_back(std::move(t));
        } else if (text.rfind("@map", 0) == 0 || text.rfind("@keywords", 0) == 0) {
          end();
          if (topics.empty()) throw Fault("a directive before the first topic");
          if (text[1] == 'm') {
            for (int32_t n : Numbers(text.substr(4))) {
              if (!numbers.insert(n).second) throw Fault("the context number " + std::to_string(n) + " is given twice");
              topics.back().numbers.push_back(n);
            }
          } else {
            std::string list = text.substr(9) + ";";
            for (size_t at = 0, semi; (semi = list.find(';', at)) != std::string::npos; at = semi + 1)
              if (const std::string word = Trim(list.substr(at, semi - at)); !word.empty())
                topics.back().keywords.push_back(platform::Utf8ToCp1252(word));
          }
        } else if (text[0] == '!' || text.rfind("- ", 0) == 0) {
          end();
          font = text[0] == '!' ? kHeadingFont : kBodyFont;
          bullet = text[0] == '-';
          paragraph = Trim(text.substr(1));
          paragraphLine = number;
        } else {
          if (paragraph.empty()) paragraphLine = number;
          paragraph += paragraph.empty() ? text : " " + text;
        }
      } catch (const Fault& f) {
        if (std::string(f.what()).rfind(path + ":", 0) == 0) throw;  // named already
        throw Fault(where(number) + ": " + f.what());
      }
    }
    end();
  }

  void Check() const {
    std::set<uint32_t> known;
    for (const auto& t : topics) known.insert(help::ContextHash(t.context));
    for (const auto& [context, where] : links)
      if (!known.count(help::ContextHash(context))) throw Fault(where + ": no topic has the context " + context);
    if (topics.empty()) throw Fault("no topic");
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string out, title = "Hilfe";
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "-o" || arg == "-t") && i + 1 < argc) (arg == "-o" ? out : title) = argv[++i];
    else sources.push_back(arg);
  }
  if (out.empty() || sources.empty()) {
    std::fprintf(stderr, "usage: qmkhelpc -o OUT.HLP [-t TITLE] SOURCE...\n");
    return 2;
  }
  try {
    Compiler c;
    for (const auto& s : sources) c.Read(s);
    c.Check();
    help::fixture::WriteOptions options;
    options.lz77 = false;  // plain blocks: a topic of any length fits
    options.title = platform::Utf8ToCp1252(title);
    const std::vector<uint8_t> bytes = help::fixture::WriteHelpFile(c.topics, options);
    const std::string temporary = out + ".tmp";
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.close();
    if (!file || std::rename(temporary.c_str(), out.c_str()) != 0) throw Fault(out + ": cannot be written");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qmkhelpc: %s\n", e.what());
    return 1;
  }
  return 0;
}
