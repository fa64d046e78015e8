// Lumo of one's own, as a user meets it: the program's help window shows
// how a project's jobs and modules are run, compiled and taken up, what a
// job's text line takes in "$(...)", and sets the reference's code apart
// from its text; and the job texts the help quotes do what it says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "platform/codepage.h"
#include "platform/fonts/font.h"
#include "platform/gdi/png.h"
#include "platform/help/helpwnd.h"
#include "platform/help/hlpfile.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/ui.h"
#include "platform/win/paint.h"

namespace {

std::string Cp(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class OwnLumoHelp : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    const std::string bytes = Read(QMKRUN32_HELP_PATH);
    ASSERT_FALSE(bytes.empty()) << QMKRUN32_HELP_PATH;
    file_ = help::HelpFile::Parse(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(file_);
  }
  void TearDown() override {
    help::CloseAll();
    UiTest::TearDown();
  }
  // Shows the topic of the context in the program's help window: its title.
  std::string Show(const std::string& context) {
    dialogs::HelpRequest request{win::HWND(), QMKRUN32_HELP_PATH, help::kHelpCommand, 0,
                                 "JI(\"\", \"" + context + "\")"};
    help::Answer(request);
    Settle();
    EXPECT_TRUE(request.answer) << context;
    return platform::Cp1252ToUtf8(help::ShownTopic(QMKRUN32_HELP_PATH));
  }
  // The paragraphs of the topic of that title, each with the face of its
  // first text, UTF-8.
  std::vector<std::pair<std::string, std::string>> Paragraphs(const std::string& title) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const help::Topic& t : file_->topics) {
      if (platform::Cp1252ToUtf8(t.title) != title) continue;
      for (const auto& p : t.paragraphs) {
        std::string text, face;
        for (const auto& r : p.runs) {
          text += r.tab ? "\t" + r.text : r.text;
          if (face.empty() && !r.text.empty()) face = file_->fonts[size_t(r.font)].face;
        }
        out.emplace_back(platform::Cp1252ToUtf8(text), face);
      }
    }
    return out;
  }
  // The paragraph that begins with start, "" when none does.
  std::string Paragraph(const std::string& title, const std::string& start) const {
    for (const auto& [text, face] : Paragraphs(title))
      if (text.rfind(start, 0) == 0) return text;
    return "";
  }
  // Whether the window shows a piece starting with text.
  static bool Drawn(const std::string& text) {
    const win::RECT r = help::TextRect(QMKRUN32_HELP_PATH, Cp(text));
    return r.right > r.left;
  }
  std::optional<help::HelpFile> file_;
};

// The topic on running one's own Lumo: where jobs and modules are, how a
// module is compiled, and when the program takes a change; the language
// overview leads to it, and "Programme und Module" says what a module file
// takes.
TEST_F(OwnLumoHelp, TheTopicOnRunningOnesOwnLumoSaysWhereWhatAndWhen) {
  const std::string title = "Eigene Programme und Datenbankjobs ausführen";
  EXPECT_EQ(Show("LUMO_EIGENE"), title);
  for (const char* heading : {"Wo Jobs und Module stehen", "Einen Datenbankjob ändern", "Ein Modul ändern und übersetzen",
                              "Wann das Programm die Änderung nimmt"}) {
    EXPECT_EQ(Paragraph(title, heading), heading);
    EXPECT_TRUE(Drawn(std::string(heading).substr(0, std::string(heading).find(' ')))) << heading;
  }
  EXPECT_NE(Paragraph(title, "\t.SOLVE Compile('KUNDEN.MOD')"), "");
  EXPECT_NE(Paragraph(title, "• Die Projektdatei (.QPJ) nennt"), "");
  EXPECT_NE(Paragraph(title, "• Eine Prozedur lädt die Programmdatei bei jedem Aufruf"), "");
  EXPECT_NE(Paragraph(title, "• Beim Öffnen des Projekts übersetzt das Programm jedes Modul"), "");
  EXPECT_NE(Paragraph(title, "• Das Menü \"Module\" nennt die Prozeduren ohne Parameter"), "");
  // Reached from the language's overview and from "Programme und Module".
  bool listed = false;
  for (const auto& [text, face] : Paragraphs("Die Sprache Lumo")) listed = listed || text == "• " + title;
  EXPECT_TRUE(listed);
  const std::string modules = "Programme und Module: Moduldateien, USES und INCLUDE";
  EXPECT_EQ(Show("LUMO_MODULE"), modules);
  const std::string body = Paragraph(modules, "Im Rumpf einer Prozedur");
  EXPECT_NE(body.find("mehrere Ausdrücke in einer Zeile trennt \";\""), std::string::npos) << body;
  EXPECT_NE(body.find("Die Zeile MODULE ist nicht nötig"), std::string::npos) << body;
  EXPECT_EQ(Paragraph(modules, "Ein Programm steht in einer Moduldatei").find("Sie beginnt mit MODULE"),
            std::string::npos);
}

// What "$(...)" takes, .SOLVE and a procedure without a result as a
// statement: said where a user reads about jobs and procedures.
TEST_F(OwnLumoHelp, TheHelpSaysWhatATextLineTakesAndHowAStatementCallsAProcedure) {
  const std::string title = "Aufbau eines Datenbankjobs und eines Programms";
  EXPECT_EQ(Show("LUMO_AUFBAU"), title);
  EXPECT_EQ(Paragraph(title, "Was in $(...) stehen kann"), "Was in $(...) stehen kann");
  EXPECT_TRUE(Drawn("Was"));
  const std::string plus = Paragraph(title, "• + zwischen zwei Posten");
  EXPECT_NE(plus.find("$(MakeDir('LEER') + RemDir('LEER'))"), std::string::npos) << plus;
  EXPECT_NE(plus.find("00"), std::string::npos) << plus;
  const std::string number = Paragraph(title, "• Eine Zahl, -, * und / sind keine Posten");
  EXPECT_NE(number.find("$(1 + 2) hält den Job mit dem Fehler 45 \"Illegales Zeichen\" an"), std::string::npos) << number;
  EXPECT_NE(Paragraph(title, "• .SOLVE Ausdruck (auch .DO)"), "");
  const std::string procedures = "Prozeduren: PROCEDURE, RETURN und ENDPROC";
  EXPECT_EQ(Show("LUMO_PROZEDUREN"), procedures);
  EXPECT_NE(Paragraph(procedures, "Eine Prozedur ohne Ergebnistyp liefert keinen Wert").find(".SOLVE Zaehlen"),
            std::string::npos);
}

// The reference's code (calls, examples, their output, modules) stands
// apart from its text: indented, in the fixed-width font; "Ausgabe:" is
// text.
TEST_F(OwnLumoHelp, ExamplesStandApartInTheFixedWidthFont) {
  const std::string title = "Schleifen: WHILE und REPEAT";
  EXPECT_EQ(Show("LUMO_SCHLEIFEN"), title);
  const auto paragraphs = Paragraphs(title);
  const auto find = [&](const std::string& text) {
    return std::find_if(paragraphs.begin(), paragraphs.end(), [&](const auto& p) { return p.first == text; });
  };
  for (const char* line : {"\t.REPORT", "\t.WHILE n < 3", "\tRunde 1", "\tZurück bei 0"}) {
    const auto p = find(line);
    ASSERT_NE(p, paragraphs.end()) << line;
    EXPECT_EQ(p->second, "Courier New") << line;
  }
  const auto output = find("Ausgabe:");
  ASSERT_NE(output, paragraphs.end());
  EXPECT_EQ(output->second, "Arial");
  // A picture to look at, in the real fonts: LUMOREF_PICTURES names its folder.
  if (const char* dir = std::getenv("LUMOREF_PICTURES")) {
    const bool testFont = platform::fonts::TestFontOn();
    platform::fonts::SetTestFont(false);
    help::CloseAll();
    EXPECT_EQ(Show("LUMO_SCHLEIFEN"), title);
    if (const auto shot = win::Snapshot(help::WindowOf(QMKRUN32_HELP_PATH)))
      win::WritePng(*shot, std::string(dir) + "/examples.png");
    help::CloseAll();
    platform::fonts::SetTestFont(testFont);
    EXPECT_EQ(Show("LUMO_SCHLEIFEN"), title);
  }
  // In the window the code begins right of the text's margin.
  const win::RECT code = help::TextRect(QMKRUN32_HELP_PATH, ".WHILE"),
                  text = help::TextRect(QMKRUN32_HELP_PATH, "Ausgabe:");
  ASSERT_GT(code.right, code.left);
  ASSERT_GT(text.right, text.left);
  EXPECT_GT(code.left, text.left);
  // A function's call and example too; a module keeps its indents.
  const auto call = Paragraphs("Str");
  EXPECT_TRUE(std::any_of(call.begin(), call.end(), [](const auto& p) {
    return p.first.rfind("\tStr(", 0) == 0 && p.second == "Courier New";
  }));
  const auto module = Paragraphs("Programme und Module: Moduldateien, USES und INCLUDE");
  EXPECT_TRUE(std::any_of(module.begin(), module.end(), [](const auto& p) {
    return p.first == "\t\u00A0\u00A0RETURN brutto / satz" && p.second == "Courier New";
  }));
}

// The job lines the help quotes about "$(...)", run by the engine: a
// number stops the job with error 45, "+" sets the items side by side, a
// sum through a variable or inside a function's brackets is worked out.
TEST(OwnLumoJobs, TheTextLineTakesWhatTheHelpSays) {
  const std::filesystem::path dir = platform::testing::MakeTempFolder("ownlumo");
  char home[4096] = {};
  ASSERT_TRUE(getcwd(home, sizeof home));
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const std::string table = (dir / "LEER.DAT").string();
  ASSERT_EQ(ZetRltnCreate(table.c_str(), "", 0, 2, 1,
                          [](int32_t, ZetFieldDef* def, uint32_t) {
                            std::strcpy(def->name, "NAME");
                            def->type = 1;
                            def->parameter = 20;
                          },
                          0, 0),
            0);
  const int32_t cursor = ZetTableCreate(ZetRltnOpen(table.c_str(), "", 0, 15));
  ASSERT_GT(cursor, 0);
  struct {
    const char* line;
    int32_t error;
    const char* output;
  } const cases[] = {
      {"Zahl: $(1 + 2)", -45, ""},
      {"$(MakeDir('LEER') + RemDir('LEER'))", 0, "00"},
      {"$(Str(1 + 2)) $('1' + '2'), $('a', 'b')", 0, "3 12, a, b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::ofstream("T.JOB", std::ios::binary) << ".REPORT\r\n.PROLOG\r\n" << c.line << "\r\n";
    std::filesystem::remove(dir / "OUT.TXT");
    EXPECT_EQ(ZetExecuteJob(cursor, (dir / "T.JOB").c_str(), 0, (dir / "OUT.TXT").c_str(), 0), c.error);
    std::string out = Read(dir / "OUT.TXT");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (c.error == 0) {
      EXPECT_EQ(out, c.output);
    }
  }
  ZetTableDelete(cursor);
  ZetRltnCloseAll();
  EXPECT_EQ(chdir(home), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
