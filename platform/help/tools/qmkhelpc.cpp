// qmkhelpc: the help compiler of the build. It reads help texts (UTF-8) and
// writes one binary help file with the help writer (platform/help/hlpwriter.h):
//
//   qmkhelpc -o OUT.HLP [-t TITLE] SOURCE...
//
// A help text, line by line:
//   # ...                      a comment
//   = CONTEXT Title            a topic begins: its context name and title;
//                              the title is its first paragraph, as a heading
//   @map 12013 50000-54999     the context numbers the program sends for it
//   @keywords a; b; c          its keywords for "Suchen"
//   @window NAME [X Y W H] [#RRGGBB] Caption
//                              a secondary window (anywhere in a source):
//                              its place and size in 1024ths of the
//                              screen, its topic area's colour, its caption
//   ! Heading                  a heading paragraph
//   - item                     a paragraph of a list, led by a bullet
//   <TAB>example               an indented example: a paragraph of its own,
//                              led by a tab, in the fixed-width font
//   text                       a paragraph of text
// Every line that is not a comment or a directive is one paragraph of its
// own; an empty line between paragraphs changes nothing.
// In text, [words|CONTEXT] is a jump to a topic and {words|CONTEXT} a
// pop-up of it (a bracket without "|" before its end is text); a jump
// [words|CONTEXT>NAME] shows the topic in the secondary window NAME; a tab
// character keeps its place as a tab.
//
// What always holds:
//   1. The first topic of the first source is the contents.
//   2. A jump or pop-up to a context no topic has or into a window no
//      @window defines, a context, a context number or a window given twice, a topic without title or a line before the first
//      topic stop the compiler with the file and line named, and no file is
//      written: a help file never carries a dead link.
//   3. The texts go into the file in Windows-1252 (what cannot be held
//      becomes "?").
//   4. The topic's paragraphs are the source's lines, in order: one line of
//      text, a heading, a list item or an example is one paragraph, never
//      joined to the line before or after it.
#include <algorithm>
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
#include "platform/help/hlpwriter.h"

namespace {

using help::writer::WriteRun;
using help::writer::WriteTopic;

constexpr int kBodyFont = 0, kHeadingFont = 1, kExampleFont = 3;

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

// A secondary window: "NAME [X Y W H] [#RRGGBB] Caption".
help::writer::WriteWindow Window(const std::string& text) {
  std::vector<std::string> words;
  std::vector<size_t> starts;
  for (size_t at = 0, end; (at = text.find_first_not_of(" \t", at)) != std::string::npos; at = end) {
    end = std::min(text.find_first_of(" \t", at), text.size());
    words.push_back(text.substr(at, end - at));
    starts.push_back(at);
  }
  if (words.empty() || words[0].size() > 8) throw Fault("a window needs a name of at most 8 characters");
  help::writer::WriteWindow w(words[0].c_str());
  size_t next = 1;
  const auto number = [](const std::string& word, int& into) {
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end || v < 0 || v > 1023) return false;
    into = int(v);
    return true;
  };
  int place[4];
  if (words.size() >= 5 && number(words[1], place[0]) && number(words[2], place[1]) && number(words[3], place[2]) &&
      number(words[4], place[3])) {
    w.x = place[0], w.y = place[1], w.width = place[2], w.height = place[3];
    next = 5;
  }
  if (next < words.size() && words[next][0] == '#') {
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(words[next].c_str() + 1, &end, 16);
    if (words[next].size() != 7 || *end) throw Fault("not a colour #RRGGBB: " + words[next]);
    w.background = int32_t((rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16);  // 0x00BBGGRR
    ++next;
  }
  if (next < words.size()) w.caption = platform::Utf8ToCp1252(Trim(text.substr(starts[next])));
  return w;
}

struct Compiler {
  std::vector<WriteTopic> topics;
  std::vector<help::writer::WriteWindow> windows;
  std::vector<std::pair<std::string, std::string>> links;  // context, where it is named
  std::set<int32_t> numbers;

  void Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Fault(path + ": cannot be read");
    std::string line, paragraph;
    int font = kBodyFont, number = 0, paragraphLine = 0;
    bool bullet = false;
    const auto where = [&](int line) { return path + ":" + std::to_string(line); };
    // The paragraph of the line before goes into the topic; a fault in it
    // is named by its line.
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
        if (text.rfind("@window", 0) == 0) {
          end();
          windows.push_back(Window(text.substr(7)));
          for (size_t i = 0; i + 1 < windows.size(); ++i)
            if (windows[i].name == windows.back().name)
              throw Fault("the window " + windows.back().name + " is given twice");
        } else if (text[0] == '=') {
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
        } else if (line[0] == '\t') {
          end();
          font = kExampleFont;
          paragraph = "\t" + text;
          paragraphLine = number;
        } else {
          end();
          paragraph = text;
          paragraphLine = number;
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
    for (const auto& [link, where] : links) {
      const help::Reference ref = help::SplitReference(link);
      if (!known.count(help::ContextHash(ref.context))) throw Fault(where + ": no topic has the context " + ref.context);
      const auto named = [&ref](const help::writer::WriteWindow& w) { return w.name == ref.window; };
      if (!ref.window.empty() && std::none_of(windows.begin(), windows.end(), named))
        throw Fault(where + ": no window " + ref.window + " is defined");
    }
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
    help::writer::WriteOptions options;
    options.lz77 = false;  // plain blocks: a topic of any length fits
    options.title = platform::Utf8ToCp1252(title);
    options.windows = c.windows;
    const std::vector<uint8_t> bytes = help::writer::WriteHelpFile(c.topics, options);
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
