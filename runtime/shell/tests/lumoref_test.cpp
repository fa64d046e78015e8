// The reference of Lumo in the program's help (help/lumoref.h, written by
// lumofuncs into qmkrun32.HLP): it is complete against the engine and the
// program's command table, every example answers what its text says when
// the engine runs it (a result with decimals also as a job's text line shows
// it, with the format its topic names and without), and the keyword search
// of the compiled help finds every function and command by each of its
// names, and every name of the language's name table.
//
// The examples run as the reference describes (lumoref.h): an expression is
// solved for record 1 of the example table KUNDEN, a database job runs over
// it into a text file. Each example runs in a folder of its own, with the
// table and the files the reference names. The host commands' examples run
// in the program itself (lumocmds_test.cpp).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "platform/codepage.h"
#include "platform/collate.h"
#include "platform/help/helpwnd.h"
#include "platform/help/hlpfile.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/ui.h"
#include "platform/gdi/png.h"
#include "platform/win/paint.h"
#include "runtime/services/hostcmds.h"
#include "runtime/shell/dispatch.h"
#include "runtime/shell/help/lumoref.h"

namespace {

std::string Cp(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parameters of a call "Name(a: T, [b: T = x])": how many.
size_t ParamCount(const std::string& call) {
  const size_t open = call.find('(');
  if (open == std::string::npos) return 0;
  size_t count = 1;
  int depth = 0;
  bool quoted = false;
  for (size_t i = open + 1; i + 1 < call.size(); ++i) {
    const char c = call[i];
    if (c == '\'') quoted = !quoted;
    else if (quoted) continue;
    else if (c == '(' || c == '[') ++depth;
    else if (c == ')' || c == ']') --depth;
    else if (c == ',' && depth == 0) ++count;
  }
  return count;
}

// The functions of the expression editor's groups: (group, code) -> names
// (Windows-1252) and the engine's parameter count.
struct EngineFunction {
  std::vector<std::string> names;
  uint32_t params = 0;
};
std::map<std::pair<int32_t, uint32_t>, EngineFunction> EngineFunctions() {
  std::map<std::pair<int32_t, uint32_t>, EngineFunction> out;
  for (int32_t group : {200, 201, 202, 203, 204, 205, 206, 207, 209, 220})
    for (int32_t i = 1, n = ZetGetFunctionCount(group); i <= n; ++i) {
      char name[64] = {}, help[256] = {}, signature[64] = {};
      uint32_t code = 0, params = 0, flag = 0;
      ZetGetFunctionName(group, i, name, 40, &code);
      if (!name[0] || ZetGetFunctionDescription(name, &params, help, 255, signature, 40, &flag) != 0) continue;
      EngineFunction& f = out[{group, code}];
      f.names.push_back(name);
      f.params = params;
    }
  return out;
}

TEST(LumoReference, EveryFunctionOfTheEngineHasOneCompleteEntry) {
  const auto functions = EngineFunctions();
  ASSERT_GT(functions.size(), 100u);
  std::map<std::string, int> entries;  // Windows-1252 name -> uses
  for (const auto& r : lumoref::kFunctions) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(entries.emplace(Cp(r.name), 0).second) << "one entry per function";
    EXPECT_EQ(std::string(r.call).rfind(r.name, 0), 0u) << "the call names the function: " << r.call;
    for (const char* text : {r.answer, r.example}) EXPECT_NE(std::string(text), "");
  }
  for (const auto& [key, f] : functions) {
    const lumoref::FunctionRef* found = nullptr;
    for (const auto& r : lumoref::kFunctions)
      for (const std::string& n : f.names)
        if (Cp(r.name) == n) {
          EXPECT_EQ(found, nullptr) << "two entries for " << n;
          found = &r;
          ++entries[n];
        }
    ASSERT_NE(found, nullptr) << "no entry for " << f.names[0] << " (" << key.first << "/" << key.second << ")";
    EXPECT_EQ(ParamCount(found->call), f.params) << found->call;
  }
  for (const auto& [name, uses] : entries) EXPECT_EQ(uses, 1) << name << " is not a function of the engine";
}

TEST(LumoReference, EveryHostCommandHasOneEntry) {
  const std::vector<shell::THostCommandLine> lines = shell::LoadHostCommandLines();
  ASSERT_EQ(lines.size(), 91u);
  std::set<std::string> names;
  for (const auto& c : lumoref::kCommands) EXPECT_TRUE(names.insert(c.name).second) << c.name;
  for (const auto& l : lines) EXPECT_EQ(names.erase(l.english), 1u) << "no entry for " << l.english;
  EXPECT_TRUE(names.empty()) << "an entry for a command the program does not have: " << *names.begin();
}

// The commands that search, select and replace by texts of the user name
// their parameters as their answers describe them: each parameter of the
// call line (the command table's) is a word of the answer, so that a call
// written as the line says is one the command takes.
TEST(LumoReference, TheSearchAndReplaceCallsNameTheParametersTheirAnswersDescribe) {
  const std::vector<shell::THostCommandLine> lines = shell::LoadHostCommandLines();
  size_t checked = 0;
  for (const char* name : {"ReplaceFields", "Find", "BySelection"}) {
    SCOPED_TRACE(name);
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.english == name; });
    const auto ref = std::find_if(std::begin(lumoref::kCommands), std::end(lumoref::kCommands),
                                  [&](const lumoref::CommandRef& c) { return std::string(c.name) == name; });
    ASSERT_NE(line, lines.end());
    ASSERT_NE(ref, std::end(lumoref::kCommands));
    const std::string answer = Cp(ref->answer);
    std::vector<std::string> help;  // the description, then each parameter's
    const std::string d = line->description + "|";
    for (size_t at = 0, bar; (bar = d.find('|', at)) != std::string::npos; at = bar + 1) help.push_back(d.substr(at, bar - at));
    ASSERT_EQ(help.size(), line->params.size() + 1);
    for (size_t i = 1; i < help.size(); ++i, ++checked) {
      const std::string parameter = help[i].substr(0, help[i].find(" ("));
      EXPECT_NE(answer.find(parameter), std::string::npos) << platform::Cp1252ToUtf8(parameter);
    }
  }
  EXPECT_EQ(checked, 7u);
}

// The example table and its files in a folder of its own, the current
// directory while an example runs.
void KundenFields(int32_t field, ZetFieldDef* def, uint32_t) {
  struct {
    const char* name;
    uint16_t type, parameter;
    const char* second;
  } const defs[] = {{"NR", 9, 1, "NR"}, {"NAME", 1, 20, ""}, {"ORT", 1, 20, ""},
                    {"UMSATZ", 3, 0, ""}, {"NOTIZ", 7, 0, ""}, {"BILD", 11, 0, ""}};
  const auto& d = defs[field - 1];
  std::strcpy(def->name, d.name);
  def->type = d.type;
  def->parameter = d.parameter;
  std::strcpy(def->second, d.second);
}

class Example : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::testing::MakeTempFolder("lumoref");
    ASSERT_TRUE(getcwd(home_, sizeof home_));
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    std::ofstream("BRIEF.TXT", std::ios::binary) << "Guten Tag\r\n";
    std::ofstream("ALT.TXT", std::ios::binary) << "alt";
    const std::string path = (dir_ / "KUNDEN.DAT").string();
    ASSERT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, 6, KundenFields, 0, 0), 0);
    ASSERT_EQ(ZetRltnCreate((dir_ / "ARTIKEL.DAT").string().c_str(), "", 0, 2, 6, KundenFields, 0, 0), 0);
    relation_ = ZetRltnOpen(path.c_str(), "", 0, 15);
    ASSERT_GT(relation_, 0);
    cursor_ = ZetTableCreate(relation_);
    struct {
      const char *name, *ort, *umsatz, *notiz;
    } const rows[] = {{"Meier", "Bonn", "1200.5", "Erste Zeile\r\nZweite Zeile"}, {"Schulz", "K\xF6ln", "80", ""}};
    for (const auto& row : rows) {
      ASSERT_EQ(ZetTableAppend(cursor_), 0);
      ASSERT_EQ(ZetTableSetStr(cursor_, "NAME", row.name), 0);
      ASSERT_EQ(ZetTableSetStr(cursor_, "ORT", row.ort), 0);
      ASSERT_EQ(ZetTableSetStr(cursor_, "UMSATZ", row.umsatz), 0);
      ASSERT_EQ(ZetTableAppendConfirm(cursor_), 0);
      if (*row.notiz) {
        ASSERT_EQ(ZetTableEdit(cursor_), 0);
        ASSERT_EQ(ZetTableInitPutMemo(cursor_, "NOTIZ"), 0);
        ZetTablePutMemoBlock(row.notiz, int32_t(std::strlen(row.notiz)));
        ASSERT_GE(ZetTableDonePutMemo(cursor_, "NOTIZ"), 0);
        ASSERT_EQ(ZetTableEditConfirm(cursor_), 0);
      }
    }
    ASSERT_EQ(ZetTableSetRecNo(cursor_, 1), 1);
  }
  void TearDown() override {
    if (cursor_ > 0) ZetTableDelete(cursor_);
    ZetRltnCloseAll();
    EXPECT_EQ(chdir(home_), 0);
    std::filesystem::remove_all(dir_);
  }
  // What the example answers (an expression; a number with as many
  // decimals as the expected text shows) or writes (a job), in
  // Windows-1252 with "\n" between lines.
  std::string Run(const std::string& example, const std::string& expected = "") {
    if (example.find('\n') == std::string::npos) {
      uint8_t code[256];
      const int32_t compiled = ZetTokenize(cursor_, code, Cp(example).c_str());
      if (compiled != 0) return "(compile error " + std::to_string(compiled) + ")";
      char result[256] = {};
      const size_t point = expected.find_first_of(".,");
      const bool number = !expected.empty() && expected.find_first_not_of("-0123456789.,") == std::string::npos;
      const int32_t decimals = number && point != std::string::npos ? int32_t(expected.size() - point - 1) : 0;
      const int32_t e = ZetSolve(cursor_, result, code, 255, decimals);
      return e == 0 ? result : "(run error " + std::to_string(e) + ")";
    }
    std::string job;
    for (char c : Cp(example)) job += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::ofstream("BEISPIEL.JOB", std::ios::binary) << job << "\r\n";
    const std::string out = (dir_ / "AUSGABE.TXT").string();
    const int32_t e = ZetExecuteJob(cursor_, (dir_ / "BEISPIEL.JOB").string().c_str(), 0, out.c_str(), 0);
    if (e != 0) {
      uint16_t line = 0, column = 0;
      char source[256] = {};
      ZetGetCompilerError(&line, &column, source, 255);
      return "(job error " + std::to_string(e) + " at line " + std::to_string(line) + ":" + std::to_string(column) + ")";
    }
    std::string text = Read(out), lines;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 2, "\r\n") != 0) {
        lines += text[i];
      } else {
        lines += '\n';
        ++i;
      }
    }
    while (!lines.empty() && lines.back() == '\n') lines.pop_back();
    return lines;
  }
  std::filesystem::path dir_;
  char home_[4096] = {};
  int32_t relation_ = 0, cursor_ = 0;
};

// What the run of an example gives when it answers what the text states:
// "Laufzeitfehler N" is the run error N.
std::string Expected(const std::string& result) {
  const std::string error = "Laufzeitfehler ";
  if (result.rfind(error, 0) == 0) return "(run error -" + result.substr(error.size()) + ")";
  return Cp(result);
}

class FunctionExample : public Example, public ::testing::WithParamInterface<lumoref::FunctionRef> {};

// A result with decimals shows so in a job's text line only with the format
// its topic names; without one the line shows the whole number, rounded
// away from zero, as a DDE request of the expression answers it.
TEST_P(FunctionExample, AnswersWhatTheTextSays) {
  const lumoref::FunctionRef& r = GetParam();
  EXPECT_EQ(Run(r.example, r.result), Expected(r.result)) << r.example;
  if (lumoref::DecimalsFormat(r.result).empty()) return;
  EXPECT_EQ(Run(".REPORT\n.PROLOG\n" + lumoref::DecimalsLines(r.example, r.result)),
            Cp(lumoref::DecimalsPrinted(r.result))) << r.example;
  const std::string whole = lumoref::WholeShown(r.result);
  EXPECT_EQ(Run(r.example, whole), whole) << "as DDE answers " << r.example;
}

INSTANTIATE_TEST_SUITE_P(Functions, FunctionExample, ::testing::ValuesIn(lumoref::kFunctions),
                         [](const auto& info) { return std::string(info.param.name); });

class LanguageExample : public Example, public ::testing::WithParamInterface<lumoref::LanguageTopic> {};

TEST_P(LanguageExample, WritesWhatTheTextSays) {
  const lumoref::LanguageTopic& t = GetParam();
  if (*t.module) {
    std::filesystem::create_directory("lib");
    std::string text;
    for (char c : Cp(t.module)) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::ofstream("lib/RECHNEN.MOD", std::ios::binary) << text << "\r\n";
    ASSERT_EQ(ZetRltnCompileProgram(relation_, "lib/RECHNEN.MOD"), 0) << "the module compiles";
  }
  EXPECT_EQ(Run(t.example), Cp(t.result)) << t.example;
}

INSTANTIATE_TEST_SUITE_P(Language, LanguageExample, ::testing::ValuesIn(lumoref::kLanguage),
                         [](const auto& info) { return std::string(info.param.context); });

// The compiled help: every name of every function and command is a keyword
// that leads to the topic showing its call and its example as written.
TEST(LumoReference, TheKeywordSearchFindsEveryFunctionAndCommandByEachName) {
  const std::string bytes = Read(QMKRUN32_HELP_PATH);
  ASSERT_FALSE(bytes.empty());
  const auto file = help::HelpFile::Parse(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(file);
  std::map<std::string, std::vector<uint32_t>> keywords;
  for (const auto& k : file->keywords) keywords[k.word] = k.offsets;
  const auto topicText = [&](uint32_t offset) {
    std::string text;
    for (const auto& p : file->topics[size_t(file->TopicAt(offset))].paragraphs) {
      for (const auto& r : p.runs) text += r.text;
      text += '\n';
    }
    return text;
  };
  // The name leads to a topic (one of those the search lists for it) that
  // shows each of the lines.
  const auto check = [&](const std::string& name, const std::vector<std::string>& lines) {
    SCOPED_TRACE(name);
    const auto k = keywords.find(name);
    ASSERT_NE(k, keywords.end()) << "no keyword";
    std::string all;
    for (uint32_t offset : k->second) {
      const std::string text = topicText(offset);
      all += text;
      if (std::all_of(lines.begin(), lines.end(), [&](const std::string& l) { return text.find("\n" + l + "\n") != std::string::npos; }))
        return;
    }
    ADD_FAILURE() << "no topic of the keyword shows " << lines.back() << "...\n" << all;
  };
  // The lines of a call and an example as the topic shows them: a line that
  // the help compiler would take for a directive keeps a no-break space
  // before it, and leading blanks and blanks inside quotes show as no-break
  // spaces (the window never wraps a line there).
  const auto shown = [](const std::string& example) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = example.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(Cp(example.substr(at, nl - at)));
    lines.push_back(Cp(example.substr(at)));
    for (std::string& l : lines) {
      char quote = 0;
      for (char& c : l) {
        if (quote ? c == quote : c == '\'' || c == '"') quote = quote ? 0 : c;
        else if (c == ' ' && quote) c = '\xA0';
      }
      if (!l.empty() && l[0] == '!') l = "\xA0" + l;
      for (size_t i = 0; i < l.size() && l[i] == ' '; ++i) l[i] = '\xA0';
    }
    return lines;
  };
  size_t names = 0;
  for (const auto& [key, f] : EngineFunctions())
    for (const auto& r : lumoref::kFunctions)
      if (std::find(f.names.begin(), f.names.end(), Cp(r.name)) != f.names.end())
        for (const std::string& n : f.names) {
          std::vector<std::string> lines = shown(r.example);
          lines.push_back(shown(r.call).front());
          check(n, lines);
          ++names;
        }
  // A result with decimals: the topic names the format that shows it so in
  // a text line, and what the line shows without one.
  for (const auto& r : lumoref::kFunctions)
    if (!lumoref::DecimalsFormat(r.result).empty()) {
      std::vector<std::string> lines = shown(lumoref::DecimalsLines(r.example, r.result));
      lines.push_back(shown(lumoref::DecimalsPrinted(r.result)).front());
      check(Cp(r.name), lines);
    }
  // The words of the language a function's topic explains (Fields) lead to
  // it too.
  for (const auto& r : lumoref::kFunctions)
    if (*r.keywords) {
      std::vector<std::string> lines = shown(r.example);
      lines.push_back(shown(r.call).front());
      check(Cp(r.keywords), lines);
    }
  EXPECT_GT(names, 120u);
  for (const auto& l : shell::LoadHostCommandLines()) {
    const auto ref = std::find_if(std::begin(lumoref::kCommands), std::end(lumoref::kCommands),
                                  [&](const auto& c) { return l.english == c.name; });
    ASSERT_NE(ref, std::end(lumoref::kCommands)) << l.english;
    for (const std::string& n : {l.german, l.english}) check(n, shown(ref->example));
  }
  // A topic of the language shows its example (and the module it uses)
  // under each of its keywords.
  for (const auto& t : lumoref::kLanguage) {
    std::vector<std::string> lines = shown(t.example);
    if (*t.module)
      for (const std::string& l : shown(t.module)) lines.push_back(l);
    const std::string keywords = std::string(t.keywords) + ";";
    for (size_t at = 0, semi; (semi = keywords.find(';', at)) != std::string::npos; at = semi + 1)
      check(Cp(keywords.substr(at + (keywords[at] == ' '), semi - at - (keywords[at] == ' '))), lines);
  }
}

// Every name of the language's name table, of every group, is a keyword of
// the compiled help: the keyword search, which compares as the window does
// (collating, case-insensitive), finds the name itself and not a neighbour
// ("NextRec" is not "NextRecord", "RecNo" not "Referenz"). A name the help
// leaves out must stand in the exceptions with the reason a user never
// looks for it; there are none.
TEST(LumoReference, TheKeywordListHasEveryNameOfTheLanguage) {
  const std::map<std::string, const char*> exceptions = {};
  const std::string bytes = Read(QMKRUN32_HELP_PATH);
  const auto file = help::HelpFile::Parse(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(file);
  size_t names = 0, found = 0;
  std::string missing;
  for (int32_t group = 0; group < 256; ++group)
    for (int32_t i = 1, n = ZetGetFunctionCount(group); i <= n; ++i) {
      char name[64] = {};
      uint32_t code = 0;
      ZetGetFunctionName(group, i, name, 40, &code);
      if (!name[0]) continue;
      ++names;
      const bool keyword = std::any_of(file->keywords.begin(), file->keywords.end(), [&](const auto& k) {
        return platform::Collate(k.word, name, true) == 0;
      });
      found += keyword;
      const bool excepted = exceptions.count(name) != 0;
      if (keyword == excepted)
        missing += " " + platform::Cp1252ToUtf8(name) + (keyword ? " (excepted, yet found)" : "");
    }
  EXPECT_GT(names, 260u) << "the name table";
  EXPECT_EQ(missing, "") << "names without a keyword";
  EXPECT_GE(found * 100, names * 95) << found << " of " << names;
}

}  // namespace

// The reference in the help window of the program's help file: the
// expression editor's "?" (a keyword search for the name) and a jump show
// the topics, which the window lays out and prints.
namespace {

class LumoReferenceWindow : public zettest::UiTest {
 protected:
  void TearDown() override {
    help::CloseAll();
    UiTest::TearDown();
  }
  // The topic shown after a request for the keyword or the macro.
  std::string Show(uint32_t command, const std::string& macro) {
    dialogs::HelpRequest request{win::HWND(), QMKRUN32_HELP_PATH, command, 0, macro};
    help::Answer(request);
    Settle();
    EXPECT_TRUE(request.answer) << macro;
    if (const char* dir = std::getenv("LUMOREF_PICTURES")) {  // pictures to look at
      if (const auto shot = win::Snapshot(help::WindowOf(QMKRUN32_HELP_PATH)))
        win::WritePng(*shot, std::string(dir) + "/" + std::to_string(++pictures_) + ".png");
    }
    return platform::Cp1252ToUtf8(help::ShownTopic(QMKRUN32_HELP_PATH));
  }
  int pictures_ = 0;
};

TEST_F(LumoReferenceWindow, TheSearchForANameShowsItsTopic) {
  EXPECT_EQ(Show(help::kHelpKey, platform::Utf8ToCp1252("Groß")), "Groß (Upper)");
  EXPECT_EQ(Show(help::kHelpKey, "Str"), "Str");
  // The table functions a module of the sample calls, not their neighbours
  // in the list (NextRecord, Referenz).
  EXPECT_EQ(Show(help::kHelpKey, "NextRec"), "NextRec");
  EXPECT_EQ(Show(help::kHelpKey, "RecNo"), "RecNo (RecNr)");
  EXPECT_EQ(Show(help::kHelpKey, "LinkSum"), "Summen und verknüpfte Datensätze");
  EXPECT_EQ(Show(help::kHelpKey, "Writeln"), "Writeln");
  EXPECT_EQ(Show(help::kHelpKey, "Message"), "Mitteilung (Message)");
  EXPECT_EQ(Show(help::kHelpKey, platform::Utf8ToCp1252("DdeÖffnen")), "DdeÖffnen (DdeInitiate)");
  EXPECT_EQ(Show(help::kHelpCommand, "JI(\"\", \"LUMO_SCHLEIFEN\")"), "Schleifen: WHILE und REPEAT");
  EXPECT_EQ(Show(help::kHelpCommand, "JI(\"\", \"LUMO_REFERENZ\")"), "Die Sprache Lumo");
}

}  // namespace
