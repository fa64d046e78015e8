// The contexts are taken from where the program takes them: the menu items
// of its menus (F1 on a highlighted item sends the item's id), the index
// items the data window puts into its "Suchen" menu, its dialogs and the
// pages of its wizards (a dialog's F1 and "Hilfe" send its help id + 10000;
// every dialog of the program takes its resource's id as its help id but
// those listed as run without one, which send 10000), the data windows
// (their form element's command, 50000 to 54999), the project's menu
// entries and the frame's own commands. A dialog resource added without a
// topic (or without a place in the list) fails the test. The topics that
// name a caption, a box, a menu or a dialog's labels are checked against the
// resources that give them, and what they must no longer say is named. Every
// topic shows its source's lines as its paragraphs, one paragraph a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/interface/include/zetcore.h"
#include "platform/codepage.h"
#include "platform/collate.h"
#include "platform/help/hlpfile.h"
#include "runtime/dataviews/datafram.h"
#include "runtime/shell/tests/program_texts.h"

namespace {

using shelltest::kResourceFiles;

using shelltest::kDialogsWithoutHelpId;

struct Context {
  int number;
  std::string from;
};

std::vector<Context> ProgramContexts() {
  std::vector<Context> out{{12010, "Hilfe benutzen"}, {12013, "Inhalt"}, {12014, "F1"}};
  const std::regex menu(R"(^menu (\d+) \{)"), item(R"(item "(?:[^"\\]|\\.)*" (\d+))"), dialog(R"(^dialog (\d+) )");
  for (const char* file : kResourceFiles) {
    const std::string text = shelltest::ReadFile(shelltest::kSourceTree + "/" + file);
    EXPECT_FALSE(text.empty()) << file;
    std::istringstream lines(text);
    std::string line, name;
    bool inMenu = false;
    for (std::smatch m; std::getline(lines, line);) {
      if (std::regex_search(line, m, menu)) {
        inMenu = true;
        name = m[1];
      } else if (std::regex_search(line, m, dialog)) {
        const int id = std::stoi(m[1]);
        out.push_back({kDialogsWithoutHelpId.count(id) ? 10000 : id + 10000, std::string(file) + " dialog " + m[1].str()});
      }
      if (inMenu)
        for (auto it = std::sregex_iterator(line.begin(), line.end(), item); it != std::sregex_iterator(); ++it)
          out.push_back({std::stoi((*it)[1]), std::string(file) + " menu " + name});
      if (inMenu && line == "}") inMenu = false;
    }
  }
  for (int n = dataviews::kCmSearchIndex; n < dataviews::kCmSearchIndex + dataviews::kIndexItems; ++n)
    out.push_back({n, "an index item of the menu Suchen"});
  for (int n : {50000, 50001, 52500, 54999}) out.push_back({n, "a data window of a form"});
  for (int n : {55000, 57000, 59999}) out.push_back({n, "a menu entry of the project"});
  for (int n : {0xFF00, 0xFF01, 0xFF09}) out.push_back({n, "the window list"});
  return out;
}

class ProgramHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bytes = shelltest::ReadFile(QMKRUN32_HELP_PATH);
    ASSERT_FALSE(bytes.empty()) << QMKRUN32_HELP_PATH;
    file_ = help::HelpFile::Parse(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(file_) << "the help file reads";
  }
  std::optional<help::HelpFile> file_;
};

TEST_F(ProgramHelp, EveryContextTheProgramSendsHasATopic) {
  const std::vector<Context> contexts = ProgramContexts();
  ASSERT_GT(contexts.size(), 100u) << "the menus and dialogs were found";
  const int contents = file_->ContentsTopic();
  for (const Context& c : contexts) {
    const int topic = file_->TopicOfNumber(c.number);
    EXPECT_GE(topic, 0) << "no topic for " << c.number << " (" << c.from << ")";
    if (topic >= 0 && c.number != 0) {
      EXPECT_NE(topic, contents) << c.number << " (" << c.from << ")";
    }
  }
  EXPECT_EQ(file_->topics[size_t(contents)].title, "Inhalt");
  EXPECT_EQ(file_->topics[size_t(file_->TopicOfNumber(12010))].title, "Hilfe benutzen");
  EXPECT_EQ(file_->topics[size_t(file_->TopicOfNumber(20504))].title, "Suchen mit Bedingung");
  EXPECT_EQ(file_->topics[size_t(file_->TopicOfNumber(20501))].title, "Index ausw\xE4hlen");
  // The import wizard's pages: each its own topic, titled with the page's
  // caption.
  const std::string strings = shelltest::ReadFile(shelltest::kSourceTree + "/runtime/dataviews/importwiz.qrc");
  const int captions[] = {32811, 32820, 32821, 32822, 32823, 32824};
  for (int page = 0; page < 6; ++page) {
    const std::smatch m = [&] {
      std::smatch found;
      std::regex_search(strings, found, std::regex("\\n  " + std::to_string(captions[page]) + " \"([^\"]*)\""));
      return found;
    }();
    ASSERT_FALSE(m.empty()) << captions[page];
    const int topic = file_->TopicOfNumber(22800 + page);
    ASSERT_GE(topic, 0) << page;
    EXPECT_EQ(file_->topics[size_t(topic)].title, platform::Utf8ToCp1252(m[1].str())) << page;
  }
}

// The expression editor's "?" searches the help by the function's name:
// every function it offers has a topic of that keyword.
TEST_F(ProgramHelp, EveryFunctionOfTheExpressionEditorIsAKeywordOfItsOwnTopic) {
  std::set<std::string> words;
  for (const auto& k : file_->keywords) words.insert(k.word);
  size_t functions = 0;
  for (int32_t group : {200, 201, 202, 206, 207, 220})
    for (int32_t i = 1, n = ZetGetFunctionCount(group); i <= n; ++i) {
      char name[64] = {};
      uint32_t code = 0;
      ZetGetFunctionName(group, i, name, 40, &code);
      // The editor offers the functions the engine describes.
      uint32_t params = 0, flag = 0;
      char description[256] = {}, signature[64] = {};
      if (!name[0] || ZetGetFunctionDescription(name, &params, description, 255, signature, 40, &flag) != 0) continue;
      ++functions;
      EXPECT_TRUE(words.count(name)) << name;
    }
  EXPECT_GT(functions, 50u);
}

// Every statement of the language (the compiler's keyword table) is a
// keyword of a topic whose text names it, as a job writes it (".SOLVE") and
// as a module does ("SOLVE").
TEST_F(ProgramHelp, EveryStatementIsAKeywordOfTheTopicThatExplainsIt) {
  const auto text = [](const help::Topic& topic) {
    std::string all;
    for (const help::Paragraph& p : topic.paragraphs)
      for (const help::Run& r : p.runs) all += r.text + " ";
    return all;
  };
  const auto names = [](const std::string& text, const std::string& word) {
    const auto letter = [](char c) { return std::isalnum(uint8_t(c)) || uint8_t(c) >= 0xC0; };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
      if ((at == 0 || !letter(text[at - 1])) && (at + word.size() >= text.size() || !letter(text[at + word.size()])))
        return true;
    return false;
  };
  const int32_t count = ZetGetCountCommands();
  ASSERT_GT(count, 60);
  for (int32_t n = 1; n <= count; ++n) {
    char statement[32] = {};
    ASSERT_EQ(ZetGetCommand(n, statement, sizeof statement - 1), 0) << n;
    for (const std::string& form : {"." + std::string(statement), std::string(statement)}) {
      const auto k = std::find_if(file_->keywords.begin(), file_->keywords.end(),
                                  [&](const help::Keyword& k) { return platform::Collate(k.word, form, true) == 0; });
      ASSERT_NE(k, file_->keywords.end()) << platform::Cp1252ToUtf8(form) << " is no keyword";
      EXPECT_TRUE(std::any_of(k->offsets.begin(), k->offsets.end(), [&](uint32_t offset) {
        const int topic = file_->TopicAt(offset);
        return topic >= 0 && names(text(file_->topics[size_t(topic)]), statement);
      })) << platform::Cp1252ToUtf8(form) << " leads to no topic that names it";
    }
  }
}

// Every topic is reached from the contents by jumps, and every jump leads
// to the start of a topic.
TEST_F(ProgramHelp, EveryTopicIsReachedFromTheContents) {
  std::set<int> reached{file_->ContentsTopic()};
  std::vector<int> todo{file_->ContentsTopic()};
  while (!todo.empty()) {
    const help::Topic& t = file_->topics[size_t(todo.back())];
    todo.pop_back();
    for (const auto& p : t.paragraphs)
      for (const auto& r : p.runs)
        if (r.link == help::Link::kJump || r.link == help::Link::kPopup) {
          const int target = file_->TopicAt(r.target);
          ASSERT_GE(target, 0);
          EXPECT_EQ(file_->topics[size_t(target)].offset, r.target) << t.title << " -> " << r.text;
          if (reached.insert(target).second) todo.push_back(target);
        }
  }
  for (size_t i = 0; i < file_->topics.size(); ++i)
    EXPECT_TRUE(reached.count(int(i))) << file_->topics[i].title << " is not reached";
}

// A resource string of the program (Windows-1252, as the program shows
// it), "" when no resource file has it.
std::string ProgramString(int id) {
  for (const char* file : kResourceFiles) {
    const std::string text = shelltest::ReadFile(shelltest::kSourceTree + "/" + file);
    std::smatch m;
    if (std::regex_search(text, m, std::regex("\\n  " + std::to_string(id) + " \"((?:[^\"\\\\]|\\\\.)*)\"")))
      return platform::Utf8ToCp1252(m[1].str());
  }
  return {};
}

// The texts of a dialog's static labels or the popups of a menu, as the
// user reads them (Windows-1252).
std::vector<std::string> ResourceTexts(const std::string& head, const std::regex& line) {
  std::vector<std::string> out;
  for (const char* file : kResourceFiles) {
    const std::string text = shelltest::ReadFile(shelltest::kSourceTree + "/" + file);
    const size_t at = text.find("\n" + head);
    if (at == std::string::npos) continue;
    std::istringstream lines(text.substr(at + 1));
    std::string l;
    std::getline(lines, l);
    for (std::smatch m; std::getline(lines, l) && l != "end" && l != "}";)
      if (std::regex_search(l, m, line)) out.push_back(platform::Utf8ToCp1252(shelltest::ShownName(m[1].str())));
  }
  return out;
}

// The topics that name what the program shows, each checked against the
// program's resources: the assistant's captions, the condition search's
// box, the full-text dialog and its caption as a keyword, the data
// window's menus, the print set-up through the Drucken dialog, what Strg+W
// does, where sort orders come from, the SQL page's proposal and the types
// of the functions' calls.
TEST_F(ProgramHelp, TopicsNameWhatTheProgramShows) {
  const auto topicText = [&](const std::string& title) {
    std::string text;
    for (const help::Topic& t : file_->topics)
      if (t.title == title)
        for (const auto& p : t.paragraphs) {
          for (const auto& r : p.runs) text += r.text;
          text += "\n";
        }
    return text;
  };
  const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
  struct Case {
    const char* topic;
    std::vector<std::string> says, saysNot;
  };
  std::vector<Case> cases = {
      {"Der Formel-Assistent", {}, {"\"Beschreibung\""}},
      {"Suchen mit Bedingung", {quoted(ProgramString(53905)), "Ort = \"Berlin\" und KundenNr > 100"}, {"UMSATZ", "Fehler im Ausdruck"}},
      {"Volltextsuche", {quoted(ProgramString(53935)), "+", "-", "Komma"}, {}},
      {"Das Hauptfenster", {}, {}},
      {"Berichte und Datenbankjobs", {"\"Einrichten\""}, {"Optionen, Drucker einrichten"}},
      {"Dokumente: HTML, WML, Text und PDF", {"\"Einrichten\""}, {"Optionen, Drucker einrichten"}},
      {"Das Men\xfc Hilfe", {"kein Datenfenster offen"}, {}},
      {"Tasten\xfc" "bersicht", {"Strg+W: den Text des aktuellen Felds als Rufnummer"}, {"verkn\xfcpften Datensatz w\xe4hlen"}},
      {"Das Men\xfc Gehe zu", {"als Rufnummer"}, {"im aktuellen Verkn\xfcpfungsfeld"}},
      {"Das Datenfenster", {"als Rufnummer"}, {"(Strg+W)."}},
      {"Sortierungen", {"Markierte Datens\xe4tze sortieren", "kein"}, {"Neue Sortierungen legen Sie"}},
      {"Index ausw\xe4hlen", {}, {"Neue Sortierungen legen Sie"}},
      {"Index-Verwaltung", {"kein Men\xfc" "befehl"}, {}},
      {"SQL Statement eingeben", {"SELECT * FROM", "Namen einer Tabelle der Datenquelle"}, {"stehen lassen"}},
      {"Die Funktionen von Lumo", {"Datum (", "beliebig ("}, {}},
  };
  // The assistant's title is the caption the asking dialog gives it.
  for (const int caption : {53906, 53920, 53904, 53621, 53620}) cases[0].says.push_back(quoted(ProgramString(caption)));
  // The full-text dialog's labels.
  for (const std::string& label : ResourceTexts("dialog 10512 ", std::regex("^  static \\d+ \"([^\"]+)\"")))
    if (label != "und" && label.find("verkn\xfcpfen") == std::string::npos) cases[2].says.push_back(quoted(label));
  // The data window's menus, and "Optionen" said to be away.
  for (const std::string& popup : ResourceTexts("menu 21018 ", std::regex("^  popup \"([^\"]+)\"")))
    cases[3].says.push_back(quoted(popup));
  cases[3].says.push_back("das Men\xfc \"Optionen\" gibt es dann nicht");
  cases[2].says.push_back("\"Suchbedingung direkt eingeben\"");
  ASSERT_GE(cases[2].says.size(), 7u);
  ASSERT_GT(cases[3].says.size(), 10u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    const std::string text = topicText(c.topic);
    ASSERT_FALSE(text.empty()) << "no topic";
    for (const std::string& s : c.says) EXPECT_NE(text.find(s), std::string::npos) << "does not say " << s;
    for (const std::string& s : c.saysNot) EXPECT_EQ(text.find(s), std::string::npos) << "still says " << s;
  }
  // The full-text dialog's caption as a keyword leads to its topic alone.
  const std::string caption = ProgramString(53935);
  const auto keyword = std::find_if(file_->keywords.begin(), file_->keywords.end(),
                                    [&](const help::Keyword& k) { return k.word == caption; });
  ASSERT_NE(keyword, file_->keywords.end()) << caption;
  ASSERT_EQ(keyword->offsets.size(), 1u);
  EXPECT_EQ(file_->topics[size_t(file_->TopicAt(keyword->offsets[0]))].title, "Volltextsuche");
  for (const help::Keyword& k : file_->keywords) {
    if (k.word != "Suchbedingung") continue;
    for (uint32_t at : k.offsets)
      EXPECT_NE(file_->topics[size_t(file_->TopicAt(at))].title, "Suchen mit Bedingung")
          << "the condition search is not the dialog named Suchen mit Suchbedingung";
  }
}

// A function with more than one name shows as its other names the ones
// its call does not: the call's own name is never repeated (Jahr, Monat,
// Gro\xdf, Klein, L\xe4nge, Rechts showed their call's English name).
TEST_F(ProgramHelp, AFunctionsOtherNamesAreNotItsCallsName) {
  size_t checked = 0;
  for (const help::Topic& t : file_->topics) {
    std::string call, also;
    for (size_t i = 0; i + 1 < t.paragraphs.size(); ++i) {
      std::string line;
      for (const auto& r : t.paragraphs[i].runs) line += r.text;
      if (line == "Aufruf" && call.empty())
        for (const auto& r : t.paragraphs[i + 1].runs) call += r.text;
      if (line.rfind("Gleichbedeutend: ", 0) == 0) also = ", " + line.substr(17) + ",";
    }
    if (also.empty()) continue;
    const std::string name = call.substr(0, call.find('('));
    EXPECT_EQ(also.find(", " + name + ","), std::string::npos) << t.title << ": " << call << also;
    ++checked;
  }
  EXPECT_GT(checked, 6u);
}

// The help's written topics (the language reference is made from the
// program's tables besides them).
std::vector<std::string> WrittenHelpSources() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(shelltest::kSourceTree + "/runtime/shell/help"))
    if (entry.path().extension() == ".txt") files.push_back(entry.path().string());
  return files;
}

// A list of the written topics is read as one: between two of its items
// stands no paragraph of text; only a heading ("!") may part two lists.
TEST(HelpSources, NoParagraphStandsBetweenTheItemsOfAList) {
  for (const std::string& file : WrittenHelpSources()) {
    std::istringstream lines(shelltest::ReadFile(file));
    std::vector<std::string> text;  // the lines that show, and the topics' titles ("=")
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] != '#' && line[0] != '@') text.push_back(line);
    }
    const auto item = [&](size_t i) { return text[i].rfind("- ", 0) == 0; };
    for (size_t i = 1; i + 1 < text.size(); ++i)
      EXPECT_FALSE(item(i - 1) && item(i + 1) && !item(i) && text[i][0] != '!' && text[i][0] != '=')
          << file << ": between two items: " << text[i];
  }
}

// The paragraphs the help window shows are the sources' paragraphs: every
// line of text, heading, list item and example of a topic's source is one
// paragraph of the topic, in order, none joined to another (the jumps'
// words and the list's bullet as the window shows them).
TEST_F(ProgramHelp, EveryTopicShowsTheParagraphsOfItsSource) {
  std::map<std::string, std::vector<std::string>> sources;  // title: its paragraphs
  std::vector<std::string> files = WrittenHelpSources();
  files.push_back(LUMOFUNCS_TEXT_PATH);
  const std::regex link(R"([\[{]([^\]}|]*)\|[^\]}]*[\]}])");
  for (const std::string& file : files) {
    std::istringstream lines(shelltest::ReadFile(file));
    std::vector<std::string>* topic = nullptr;
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line[first] == '#' || line[first] == '@') continue;
      std::string text = line.substr(first);
      if (text[0] == '=') {
        const size_t gap = text.find(' ', text.find_first_not_of("= "));
        topic = &sources[platform::Utf8ToCp1252(text.substr(gap + 1))];
        topic->push_back(platform::Utf8ToCp1252(text.substr(gap + 1)));
        continue;
      }
      if (!topic) continue;
      if (text[0] == '!') text = text.substr(text.find_first_not_of(" ", 1));
      else if (text.rfind("- ", 0) == 0) text = "\xE2\x80\xA2 " + text.substr(2);
      text = std::regex_replace(text, link, "$1");
      text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
      while (!text.empty() && text.back() == ' ') text.pop_back();
      topic->push_back(platform::Utf8ToCp1252(text));
    }
  }
  ASSERT_EQ(sources.size(), file_->topics.size());
  size_t paragraphs = 0;
  for (const help::Topic& topic : file_->topics) {
    ASSERT_TRUE(sources.count(topic.title)) << topic.title;
    const std::vector<std::string>& source = sources[topic.title];
    std::vector<std::string> shown;
    for (const help::Paragraph& paragraph : topic.paragraphs) {
      std::string text;
      for (const help::Run& run : paragraph.runs) text += run.text;
      text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
      while (!text.empty() && text.back() == ' ') text.pop_back();
      shown.push_back(text);
    }
    EXPECT_EQ(shown.size(), source.size()) << topic.title << ": the window shows " << shown.size()
                                           << " paragraphs of the source's " << source.size();
    for (size_t i = 0; i < std::min(shown.size(), source.size()); ++i)
      EXPECT_EQ(shown[i], source[i]) << topic.title << ", paragraph " << i;
    paragraphs += shown.size();
  }
  EXPECT_GT(paragraphs, 1000u);
}

}  // namespace
