// The help compiler of the build (tools/qmkhelpc.cpp) run on small help
// texts: what it writes reads back with its topics, headings, lists, jumps
// (into secondary windows too), pop-ups, context numbers, keywords and
// secondary windows, in Windows-1252; a text it cannot compile into a sound
// file stops it with the place named and leaves no file. The line after a
// heading, a list item or an indented example is a paragraph of its own, in
// the file, in the help window and on paper; an example is set in the
// fixed-width font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/help/helpwnd.h"
#include "platform/help/hlpfile.h"
#include "platform/help/tests/helpprint.h"
#include "platform/print/job.h"
#include "platform/testing/ui.h"

namespace {

namespace fs = std::filesystem;

class HelpCompiler : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qmkhelpc-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Runs the compiler on the text; its exit code, its message in message.
  int Compile(const std::string& text, std::string& message) {
    std::ofstream(dir_ / "hilfe.txt", std::ios::binary) << text;
    const std::string command = std::string(QMKHELPC_PATH) + " -o '" + Out().string() + "' -t 'Hilfe zu Test' '" +
                                (dir_ / "hilfe.txt").string() + "' 2>'" + (dir_ / "err.txt").string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream err(dir_ / "err.txt");
    message.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path Out() const { return dir_ / "TEST.HLP"; }
  fs::path dir_;
};

TEST_F(HelpCompiler, WritesTopicsWithTheirLinksNumbersAndKeywords) {
  std::string message;
  ASSERT_EQ(Compile("# a comment\n"
                    "= INHALT Inhalt\n"
                    "@keywords Inhalt; Übersicht\n"
                    "Erste Zeile mit Fortsetzung und [Sprung|ZIEL].\n\n"
                    "! Überschrift\n"
                    "- Punkt mit {Erklärung|ZIEL} und [Klammer] ohne Ziel\n"
                    "= ZIEL Das Ziel\n"
                    "@map 12010 50000-50002\n"
                    "Text\tmit Tabulator\n\n"
                    "Zurück [nebenan|INHALT>notiz]\n"
                    "@window notiz 512 0 256 1023 #FFFFCC Eine Notiz über alles\n"
                    "@window leer\n",
                    message),
            0)
      << message;
  std::ifstream in(Out(), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto file = help::HelpFile::Parse(bytes);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->title, "Hilfe zu Test");
  ASSERT_EQ(file->topics.size(), 2u);
  EXPECT_EQ(file->ContentsTopic(), 0);
  const help::Topic& first = file->topics[0];
  ASSERT_EQ(first.paragraphs.size(), 4u);  // the title, the text, the heading, the item
  EXPECT_EQ(first.paragraphs[0].runs[0].text, "Inhalt");
  const auto& text = first.paragraphs[1].runs;
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(text[0].text, "Erste Zeile mit Fortsetzung und ");
  EXPECT_EQ(text[1].link, help::Link::kJump);
  EXPECT_EQ(text[1].text, "Sprung");
  EXPECT_EQ(file->TopicAt(text[1].target), 1);
  EXPECT_EQ(first.paragraphs[2].runs[0].text, "\xDC" "berschrift");
  EXPECT_NE(first.paragraphs[2].runs[0].font, text[0].font) << "a heading has the heading's font";
  const auto& item = first.paragraphs[3].runs;
  ASSERT_EQ(item.size(), 3u);
  EXPECT_EQ(item[0].text, "\x95 Punkt mit ");
  EXPECT_EQ(item[1].link, help::Link::kPopup);
  EXPECT_EQ(item[1].text, "Erkl\xE4rung");
  EXPECT_EQ(item[2].text, " und [Klammer] ohne Ziel");
  for (int n : {12010, 50000, 50001, 50002}) EXPECT_EQ(file->TopicOfNumber(n), 1) << n;
  EXPECT_EQ(file->TopicOfNumber(50003), -1);
  ASSERT_EQ(file->keywords.size(), 2u);
  EXPECT_EQ(file->keywords[1].word, "\xDC" "bersicht");
  bool tab = false;
  for (const auto& r : file->topics[1].paragraphs[1].runs) tab = tab || r.tab;
  EXPECT_TRUE(tab);
  // The secondary windows and a jump into one.
  ASSERT_EQ(file->windows.size(), 2u);
  const help::WindowDef& notiz = file->windows[0];
  EXPECT_EQ(notiz.name, "notiz");
  EXPECT_EQ(notiz.caption, "Eine Notiz \xFC""ber alles");
  EXPECT_EQ((std::vector<int>{notiz.x, notiz.y, notiz.width, notiz.height}), (std::vector<int>{512, 0, 256, 1023}));
  EXPECT_EQ(notiz.background, 0xCCFFFFu);  // 0x00BBGGRR
  EXPECT_EQ(file->windows[1].name, "leer");
  EXPECT_EQ(file->windows[1].x, -1);
  EXPECT_EQ(file->windows[1].caption, "");
  ASSERT_EQ(file->topics[1].paragraphs.size(), 3u);
  const auto& jump = file->topics[1].paragraphs[2].runs;
  ASSERT_EQ(jump.size(), 2u);
  EXPECT_EQ(jump[1].window, "notiz");
  EXPECT_EQ(file->TopicAt(jump[1].target), 0);
}

TEST_F(HelpCompiler, RefusesWhatWouldMakeAFaultyFile) {
  struct Case {
    const char* text;
    const char* said;
  };
  const Case cases[] = {
      {"= A Eins\nzu [B|FEHLT]\n", "hilfe.txt:2: no topic has the context FEHLT"},
      {"= A Eins\n@map 7\n= B Zwei\n@map 5-7\n", "hilfe.txt:4: the context number 7 is given twice"},
      {"= A Eins\n= a Zwei\n", "hilfe.txt:2: the context a is given twice"},
      {"Text\n= A Eins\n", "hilfe.txt:1: text before the first topic"},
      {"= A\n", "hilfe.txt:1: a topic without title"},
      {"= A Eins\n@map 9-3\n", "hilfe.txt:2: not a range of context numbers"},
      {"= A Eins\nin [B|A>fehlt]\n", "hilfe.txt:2: no window fehlt is defined"},
      {"@window a\n= A Eins\n@window a 1 2 3 4\n", "hilfe.txt:3: the window a is given twice"},
      {"@window a #FFF Titel\n= A Eins\n", "hilfe.txt:1: not a colour #RRGGBB: #FFF"},
      {"@window neunzehnt\n= A Eins\n", "hilfe.txt:1: a window needs a name of at most 8 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string message;
    EXPECT_EQ(Compile(c.text, message), 1);
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(Out())) << "no file is written";
  }
}

// A topic with a heading, an example and a list, each followed by text.
const char kKeptApart[] =
    "= INHALT Absätze\n"
    "! Überschrift\n"
    "Text unter der Überschrift.\n"
    "Ein Beispiel:\n"
    "\tORT = \"Berlin\" und UMSATZ > 1000\n"
    "Danach folgt Text.\n"
    "- Erster Punkt\n"
    "- Letzter Punkt\n"
    "Schluss der Liste.\n"
    "Und seine Fortsetzung.\n";

// The paragraphs of the topic as the file holds them: their texts joined.
std::vector<std::string> ParagraphTexts(const help::HelpFile& file, int topic) {
  std::vector<std::string> out;
  for (const auto& p : file.topics[size_t(topic)].paragraphs) {
    std::string text;
    for (const auto& r : p.runs) text += r.tab ? "\t" + r.text : r.text;
    out.push_back(text);
  }
  return out;
}

TEST_F(HelpCompiler, EveryLineIsAParagraphOfItsOwn) {
  std::string message;
  ASSERT_EQ(Compile(kKeptApart, message), 0) << message;
  std::ifstream in(Out(), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto file = help::HelpFile::Parse(bytes);
  ASSERT_TRUE(file);
  EXPECT_EQ(ParagraphTexts(*file, 0),
            (std::vector<std::string>{"Abs\xE4tze", "\xDC" "berschrift", "Text unter der \xDC" "berschrift.", "Ein Beispiel:",
                                      "\tORT = \"Berlin\" und UMSATZ > 1000", "Danach folgt Text.", "\x95 Erster Punkt",
                                      "\x95 Letzter Punkt", "Schluss der Liste.", "Und seine Fortsetzung."}));
  // The example stands apart in the fixed-width font, the text around it in the body's.
  const auto fontOf = [&](size_t paragraph) {
    const auto& runs = file->topics[0].paragraphs[paragraph].runs;
    const auto text = std::find_if(runs.begin(), runs.end(), [](const help::Run& r) { return !r.text.empty(); });
    return text == runs.end() ? std::string("(none)") : file->fonts[size_t(text->font)].face;
  };
  EXPECT_EQ(fontOf(4), "Courier New");
  EXPECT_EQ(fontOf(3), "Arial");
  EXPECT_EQ(fontOf(5), "Arial");
}

// The same topic in the help window and on paper: each paragraph begins a
// line of its own at the left margin.
class KeptApart : public help::fixture::HelpPrintTest {
 protected:
  void TearDown() override {
    help::CloseAll();
    HelpPrintTest::TearDown();
  }
};

TEST_F(KeptApart, TheWindowAndThePrintBeginEachParagraphOnALineOfItsOwn) {
  const std::string source = TempDir() + "/hilfe.txt", file = TempDir() + "/ABSATZ.HLP";
  std::ofstream(source, std::ios::binary) << kKeptApart;
  ASSERT_EQ(std::system((std::string(QMKHELPC_PATH) + " -o '" + file + "' '" + source + "'").c_str()), 0);
  dialogs::HelpRequest request{win::HWND(), file, help::kHelpContents, 0, {}};
  help::Answer(request);
  Settle();
  ASSERT_TRUE(request.answer);
  const win::HWND window = help::WindowOf(file);
  EXPECT_TRUE(MatchesWindowGolden(window, ZET_HELP_TESTS_DIR, "help_kept_apart"));
  // In the window: the sentences after the example and the list begin at
  // the left margin, below the line before them.
  const auto below = [&](std::string_view before, std::string_view after) {
    const win::RECT a = help::TextRect(file, before), b = help::TextRect(file, after);
    EXPECT_GE(b.top, a.bottom) << after;
    EXPECT_EQ(b.left, help::TextRect(file, "Text").left) << after;
  };
  below("1000", "Danach");
  below("Letzter", "Schluss");
  // On paper: the same sentences begin lines of their own, at the margin.
  std::vector<platform::print::PageText> texts;
  ASSERT_TRUE(PrintOnePage(window, texts));
  const auto lineOf = [&](std::string_view word) {
    for (const auto& t : texts)
      if (t.text.rfind(word, 0) == 0) return t.at;
    ADD_FAILURE() << word << " is not printed";
    return win::POINT{};
  };
  for (const auto& [before, after] : {std::pair{"1000", "Danach"}, std::pair{"Letzter", "Schluss"}}) {
    EXPECT_GT(lineOf(after).y, lineOf(before).y) << after;
    EXPECT_EQ(lineOf(after).x, lineOf("Text").x) << after;
  }
}

}  // namespace
