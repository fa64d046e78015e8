// The program's own help file as the build writes it (qmkrun32.HLP beside
// the program): every help context the program can send has a topic of
// its own, every function the expression editor offers is a keyword, and
// the file reads as a whole.
//
// The contexts are taken from where the program takes them: the menu items
// of its menus (F1 on a highlighted item sends the item's id), its dialogs
// (a dialog's F1 and "Hilfe" send its help id + 10000, 10000 for a dialog
// without one), the data windows (their form element's command, 50000 to
// 54999), the project's menu entries and the frame's own commands.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/interface/include/zetcore.h"
#include "platform/help/hlpfile.h"

namespace {

const std::string kSource = ZET_SHELL_TESTS_DIR "/../../..";

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The resource files compiled into the program.
const char* const kResourceFiles[] = {
    "runtime/toolkit/toolkit.qrc",   "runtime/forms/forms.qrc",        "runtime/reports/reports.qrc",
    "runtime/dataviews/dataviews.qrc", "runtime/dataviews/viewdlgs.qrc", "runtime/dataviews/framedlgs.qrc",
    "runtime/dataviews/importwiz.qrc", "runtime/shell/shell.qrc",       "runtime/shell/program.qrc"};

// Dialogs with a "Hilfe" button that the program runs without a help id of
// their own: theirs is 10000.
const std::set<int> kDialogsWithoutHelpId = {10900, 10501, 10503, 10505, 11008, 12004};
// Dialogs that have a help id and no "Hilfe" button: F1 sends it all the same.
const int kDialogsWithHelpIdOnly[] = {11100, 11702};

struct Context {
  int number;
  std::string from;
};

std::vector<Context> ProgramContexts() {
  std::vector<Context> out{{12010, "Hilfe benutzen"}, {12013, "Inhalt"}, {12014, "F1"}};
  const std::regex menu(R"(^menu (\d+) \{)"), item(R"(item "(?:[^"\\]|\\.)*" (\d+))"), dialog(R"(^dialog (\w+) )");
  for (const char* file : kResourceFiles) {
    const std::string text = Read(kSource + "/" + file);
    EXPECT_FALSE(text.empty()) << file;
    std::istringstream lines(text);
    std::string line, block, name;
    bool inMenu = false, inDialog = false;
    for (std::smatch m; std::getline(lines, line);) {
      if (std::regex_search(line, m, menu)) {
        inMenu = true;
        name = m[1];
      } else if (std::regex_search(line, m, dialog)) {
        inDialog = true;
        name = m[1];
      }
      if (inMenu)
        for (auto it = std::sregex_iterator(line.begin(), line.end(), item); it != std::sregex_iterator(); ++it)
          out.push_back({std::stoi((*it)[1]), std::string(file) + " menu " + name});
      if (inMenu && line == "}") inMenu = false;
      if (inDialog && line.rfind("  button 9 ", 0) == 0 && std::isdigit(uint8_t(name[0]))) {
        const int id = std::stoi(name);
        out.push_back({kDialogsWithoutHelpId.count(id) ? 10000 : id + 10000, std::string(file) + " dialog " + name});
      }
      if (line == "end") inDialog = false;
    }
  }
  for (int id : kDialogsWithHelpIdOnly) out.push_back({id + 10000, "dialog " + std::to_string(id)});
  for (int n : {50000, 50001, 52500, 54999}) out.push_back({n, "a data window of a form"});
  for (int n : {55000, 57000, 59999}) out.push_back({n, "a menu entry of the project"});
  for (int n : {0xFF00, 0xFF01, 0xFF09}) out.push_back({n, "the window list"});
  return out;
}

class ProgramHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bytes = Read(QMKRUN32_HELP_PATH);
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

}  // namespace
