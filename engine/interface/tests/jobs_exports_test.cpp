#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/interface/tests/interface_test_util.h"
#include "engine/base/common.h"
#include "engine/base/common_errors.h"
#include "engine/interface/zeteng.h"
#include "engine/language/programerror.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/tests/editing_test_util.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "zetcore.h"

namespace {

using interface_test::AddArticle;
using interface_test::InterfaceTest;
using interface_test::ReadFile;

class JobExports : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    relation_ = OpenArticles();
    cursor_ = ZetTableCreate(relation_);
    ASSERT_GT(cursor_, 0);
    ASSERT_EQ(AddArticle(cursor_, 1, "Apfel", 5), 0);
    ASSERT_EQ(AddArticle(cursor_, 2, "Birne", 7), 0);
  }
  // The engine's last error text (which reading clears).
  static std::string LastError() {
    char text[256] = {};
    ZetGetLastError(text, 255);
    return text;
  }
  static std::string Cp(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }
  int32_t relation_ = 0, cursor_ = 0;
};

TEST_F(JobExports, TextJobAndItsCompiledImageGiveTheSameOutput) {
  const std::string job = WriteTemp("LISTE.JOB", ".REPORT\r\n.PROLOG\r\nArticles\r\n.DATA\r\n$(NAME:8)$(MENGE)\r\n");
  const std::string fromText = TempPath("A.TXT");
  ASSERT_EQ(ZetExecuteJob(cursor_, job.c_str(), 0, fromText.c_str(), 0), 0);
  EXPECT_EQ(ReadFile(fromText), "Articles\r\nApfel   5\r\nBirne   7\r\n");

  ASSERT_EQ(ZetRltnCompileProgram(relation_, job.c_str()), 0);
  const std::string compiled = TempPath("LISTE.DBJ");
  const std::string fromImage = TempPath("B.TXT");
  ASSERT_EQ(ZetExecuteJob(cursor_, compiled.c_str(), 0, fromImage.c_str(), 0), 0);
  EXPECT_EQ(ReadFile(fromImage), ReadFile(fromText));

  uint16_t line = 0, column = 0;
  char source[64] = {};
  EXPECT_EQ(ZetGetCompilerError(&line, &column, source, 63), 0);
}

TEST_F(JobExports, ADamagedSortKeyIsRefusedWhenTheImageLoads) {
  const std::string job = WriteTemp("SORTED.JOB", ".REPORT\r\n.PROLOG\r\n.SORTBY MENGE\r\n.DATA\r\n$(NAME)\r\n");
  ASSERT_EQ(ZetRltnCompileProgram(relation_, job.c_str()), 0);
  const std::string compiled = TempPath("SORTED.DBJ");
  std::string image = ReadFile(compiled);
  // The code stands at the end behind its u32 length; its sorted loop's
  // first key part gets the type of a memo, which no key compares.
  size_t code = 0;
  for (size_t n = 1; n + 4 <= image.size() && code == 0; ++n) {
    const size_t at = image.size() - n - 4;
    uint32_t length = 0;
    for (int k = 3; k >= 0; --k) length = (length << 8) | uint8_t(image[at + size_t(k)]);
    if (length == n) code = at + 4;
  }
  ASSERT_NE(code, 0u);
  size_t loop = image.find('\x07', code);
  while (loop != std::string::npos && image[loop + 1 + 22] != 1) loop = image.find('\x07', loop + 1);
  ASSERT_NE(loop, std::string::npos);
  const std::string out = TempPath("SORTED.TXT");
  ASSERT_EQ(ZetExecuteJob(cursor_, compiled.c_str(), 0, out.c_str(), 0), 0);
  EXPECT_EQ(ReadFile(out), "Apfel\r\nBirne\r\n");
  image[loop + 1 + 27 + 4] = char(Common::kTypeMemo);
  WriteTemp("SORTED.DBJ", image);
  EXPECT_EQ(ZetExecuteJob(cursor_, compiled.c_str(), 0, out.c_str(), 0), -82);
  EXPECT_EQ(ZetLoadProgram(compiled.c_str()), -82);
}

// A selection that a job computes and that does not compile stops the job
// with the compiler's error; its listing is built from the selection's text
// (the tests run with the undefined-behaviour checks that stop at a fault).
TEST_F(JobExports, ASelectionThatFailsToCompileInsideAJobStopsItWithAListing) {
  struct Case {
    const char* selection;
    int32_t error;
    const char* listing;  // what the listing holds
  } const cases[] = {
      {"_'MENGE' + ' >'", -41, ""},
      {"_'Quux = 1'", -50, "Quux = 1"},
      {"_''", 0, ""},
  };
  const std::string out = TempPath("SEL.TXT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    const std::string job = WriteTemp(
        "SEL.JOB", std::string(".REPORT\r\n.PROLOG\r\n.SELECTION ") + c.selection + "\r\n.DATA\r\n$(NAME)\r\n");
    const int32_t result = ZetExecuteJob(cursor_, job.c_str(), 0, out.c_str(), 0);
    char text[256] = {};
    const int32_t error = ZetGetLastError(text, 255);
    if (c.error == 0) {
      EXPECT_EQ(result, 0) << text;
      EXPECT_EQ(ReadFile(out), "Apfel\r\nBirne\r\n");
      continue;
    }
    EXPECT_LT(result, 0);
    EXPECT_EQ(error, c.error) << text;
    char listing[256] = {};
    ZetGetLastErrorPos(listing, 255);
    EXPECT_NE(std::string(listing).find(c.listing), std::string::npos) << listing;
  }
}

// A job that a statement's run error stops names that statement's line of
// its text, apart from the error's number and text: in a section, in the
// implicit record loop of a job without sections, in a procedure of the
// job (its body's line, not the call's), in a nested construct, and where
// an INCLUDE put the code (the INCLUDE's line). A compile error, a job that
// runs through and a compiled image name none.
TEST_F(JobExports, ARunErrorNamesTheLineOfItsStatement) {
  // Write to a text file that is not open is run error 18.
  WriteTemp("TEIL.INC", ".SOLVE Write(7, NAME)\r\n");
  struct Case {
    const char* name;
    std::string text;
    int32_t error;
    int32_t line;
  } const cases[] = {
      {"section", ".REPORT\r\n.PROLOG\r\nListe\r\n.DATA\r\n$(NAME)\r\n.SOLVE Write(7, NAME)\r\n", -18, 6},
      {"no sections", "Liste\r\n$(NAME)\r\n\r\n$(Write(7, NAME))\r\n", -18, 4},
      {"procedure", ".REPORT\r\n.PROLOG\r\n.PROCEDURE Schreibe(t: STRING): REAL\r\n.SOLVE Write(7, t)\r\n"
                    ".RETURN 1\r\n.ENDPROC\r\n.DATA\r\n$(NAME)\r\n$(Schreibe(NAME))\r\n", -18, 4},
      {"construct", ".REPORT\r\n.DATA\r\n.IF MENGE > 6\r\n$(NAME)\r\n.ELSE\r\n.SOLVE Write(7, NAME)\r\n.END\r\n", -18, 6},
      {"include", ".REPORT\r\n.DATA\r\n$(NAME)\r\n.INCLUDE " + TempPath("TEIL.INC") + "\r\n", -18, 4},
      {"compile error", ".REPORT\r\n.DATA\r\n$(NAME +)\r\n", 0, 0},
      {"no error", ".REPORT\r\n.DATA\r\n$(NAME)\r\n", 0, 0},
  };
  const std::string out = TempPath("ZEILE.TXT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string job = WriteTemp("ZEILE.JOB", c.text);
    const int32_t result = ZetExecuteJob(cursor_, job.c_str(), 0, out.c_str(), 0);
    const std::string text = LastError();
    if (c.error != 0) {
      EXPECT_EQ(result, c.error) << text;
      EXPECT_EQ(text.find("Zeile"), std::string::npos) << "the text stays the error's own: " << text;
    }
    EXPECT_EQ(ZetGetJobErrorLine(), c.line) << text;
    if (std::string_view(c.name) == "section") {
      ASSERT_EQ(ZetRltnCompileProgram(relation_, job.c_str()), 0);
      EXPECT_EQ(ZetExecuteJob(cursor_, TempPath("ZEILE.DBJ").c_str(), 0, out.c_str(), 0), c.error);
      EXPECT_EQ(ZetGetJobErrorLine(), 0) << "an image keeps no lines";
    }
  }
  EXPECT_EQ(ZetExecuteJob(-5, "X.JOB", 0, out.c_str(), 0), -101);
  EXPECT_EQ(ZetGetJobErrorLine(), 0);
}

// Per group, Sum and Count start afresh; ZSum and ZCount run on over the
// whole job as its totals, and a second run of the job starts them afresh,
// as a file or as its compiled image.
TEST_F(JobExports, GroupSumsStartAfreshAndTotalsRunOverTheJob) {
  ASSERT_EQ(AddArticle(cursor_, 3, "Apfel", 4), 0);
  ASSERT_EQ(AddArticle(cursor_, 4, "Kiwi", 2), 0);
  ASSERT_EQ(AddArticle(cursor_, 5, "Birne", 1), 0);
  const std::string job = WriteTemp("GRUPPEN.JOB",
                                    ".REPORT\r\n.PROLOG\r\n.SORTBY NAME\r\n.GROUP NAME\r\n== $(NAME)\r\n"
                                    ".GROUPFOOTER\r\n-- $(Sum(MENGE)) $(Count(MENGE)) $(ZSum(MENGE)) $(ZCount(NAME))\r\n"
                                    ".DATA\r\n$(MENGE)\r\n.EPILOG\r\nTotal $(ZSum(MENGE)) $(ZCount(NAME))\r\n");
  const std::string expected =
      "== Apfel\r\n5\r\n4\r\n-- 9 2 9 2\r\n"
      "== Birne\r\n7\r\n1\r\n-- 8 2 17 4\r\n"
      "== Kiwi\r\n2\r\n-- 2 1 19 5\r\n"
      "Total 19 5\r\n";
  const std::string out = TempPath("GRUPPEN.TXT");
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(ZetExecuteJob(cursor_, job.c_str(), 0, out.c_str(), 0), 0);
    EXPECT_EQ(ReadFile(out), expected) << run;
  }
  ASSERT_EQ(ZetRltnCompileProgram(relation_, job.c_str()), 0);
  const std::string compiled = TempPath("GRUPPEN.DBJ");
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(ZetExecuteJob(cursor_, compiled.c_str(), 0, out.c_str(), 0), 0);
    EXPECT_EQ(ReadFile(out), expected) << run;
  }
}

// Val and ValStr work out their text whole wherever they stand: in a job's
// text line (whose items stop behind their first operand, for the format
// after it), in a .LET whose variable the line prints, and in the code a DDE
// request runs for a window (ZetTokenize, ZetSolve).
TEST_F(JobExports, ValAnswersAlikeInATextLineInALetAndInARequest) {
  struct Case {
    const char* call;
    const char* value;
  } const cases[] = {
      {"Val('3 * 4 + 1')", "13"}, {"Val('2 + 3')", "5"},  {"Val('13')", "13"},   {"Val('(2 + 3) * 2')", "10"},
      {"Val('7 Div 2 + 1')", "4"}, {"Val('1,5')", "0"},   {"ValStr('2 + 3')", "5"},
  };
  const std::string out = TempPath("VAL.TXT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const std::string job = WriteTemp("VAL.JOB", std::string(".REPORT\r\n.PROLOG\r\n.LET v = ") + c.call +
                                                     "\r\n$(" + c.call + ")|$(v)|$(" + c.call + ":3)\r\n");
    ASSERT_EQ(ZetExecuteJob(cursor_, job.c_str(), 0, out.c_str(), 0), 0);
    const std::string padded = std::string(3 - std::min<size_t>(3, std::strlen(c.value)), ' ') + c.value;
    EXPECT_EQ(ReadFile(out), std::string(c.value) + "|" + c.value + "|" + padded + "\r\n");
    uint8_t code[256] = {};
    ASSERT_EQ(ZetTokenize(cursor_, code, c.call), 0);
    char requested[64] = {};
    ASSERT_GE(ZetSolve(cursor_, requested, code, sizeof requested - 1, 0), 0);
    EXPECT_STREQ(requested, c.value);
  }
}

// Jobs, modules and programs written on Linux: a source text in UTF-8, with
// or without the byte-order mark, reads as the Windows-1252 text it shows,
// so Upper finds its umlauts and the output file holds Windows-1252; one
// written in Windows-1252 reads as it always did. The job uses a module
// written the same way (USES) and runs a program file (ExecProg) that makes
// a folder; the module also compiles alone and loads as a module object.
TEST_F(JobExports, JobsAndModulesWrittenInUtf8ReadAsWindows1252) {
  const std::string module = "PROCEDURE Gross(t: STRING): STRING\r\nRETURN Upper(t) + ' Gr\u00FC\u00DFe'\r\nENDPROC\r\n";
  const std::string program = "MakeDir('" + TempPath("pro_") + "' + Upper('\u00F6l'))\r\n";
  const std::string job = ".REPORT\r\n.PROLOG\r\n.USES UMLAUT\r\n$(Upper('\u00C4pfel f\u00FCr J\u00F6rg'))|$(Gross('gr\u00FCn'))|\u00D6l\r\n"
                          "$(ExecProg('" + TempPath("UMLAUT.PRO") + "'))\r\n";
  const std::string expected = Cp("\u00C4PFEL F\u00DCR J\u00D6RG|GR\u00DCN Gr\u00FC\u00DFe|\u00D6l\r\n0\r\n");
  // The folder the program makes (its name on disk in UTF-8, as the engine
  // writes every name).
  const std::filesystem::path folder = TempPath("pro_\u00D6L");
  struct Case {
    const char* name;
    std::string (*write)(const std::string& utf8);
  } const cases[] = {
      {"UTF-8", [](const std::string& utf8) { return utf8; }},
      {"UTF-8 with its mark", [](const std::string& utf8) { return "\xEF\xBB\xBF" + utf8; }},
      {"Windows-1252", [](const std::string& utf8) { return Cp(utf8); }},
  };
  const std::string out = TempPath("UMLAUT.TXT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string moduleFile = WriteTemp("UMLAUT.MOD", c.write(module));
    WriteTemp("UMLAUT.PRO", c.write(program));
    const std::string jobFile = WriteTemp("UMLAUT.JOB", c.write(job));
    ASSERT_EQ(ZetExecuteJob(cursor_, jobFile.c_str(), 0, out.c_str(), 0), 0) << LastError();
    EXPECT_EQ(ReadFile(out), expected);
    EXPECT_TRUE(std::filesystem::remove(folder));

    ASSERT_EQ(ZetRltnCompileProgram(relation_, moduleFile.c_str()), 0);
    ASSERT_EQ(ZetRltnCompileProgram(relation_, jobFile.c_str()), 0);
    ASSERT_EQ(ZetExecuteJob(cursor_, TempPath("UMLAUT.DBJ").c_str(), 0, out.c_str(), 0), 0) << LastError();
    EXPECT_EQ(ReadFile(out), expected);
    EXPECT_TRUE(std::filesystem::remove(folder));
    const int32_t handle = ZetModCreateFromFile(moduleFile.c_str());
    ASSERT_GT(handle, 0);
    char body[128] = {};
    EXPECT_GE(ZetModGetProcBody(handle, "Gross", body, sizeof body - 1), 0);
    EXPECT_EQ(std::string(body), Cp("RETURN Upper(t) + ' Gr\u00FC\u00DFe'\r\n"));
    ZetModDelete(handle);
  }
}

// A source text marked as UTF-8 that holds a character Windows-1252 lacks is
// refused whole, as a compile error of its file at the character's line and
// place: a job, a module, a file a job includes, a module as an object, a
// program file.
TEST_F(JobExports, AMarkedSourceWithACharacterWindows1252LacksIsRefusedWithItsLine) {
  const std::string mark = "\xEF\xBB\xBF";
  WriteTemp("TEIL.INC", mark + "gut\r\nA\xFF\r\n");
  WriteTemp("PFEIL.PRO", mark + "?1 = 1/x\r\n?1 = 1/\u2192\r\n");
  struct Case {
    const char* file;
    std::string text;
    const char* source;  // the file refused
    uint16_t line, column;
    const char* message;
    const char* listing;  // the line, "?" for what Windows-1252 lacks
  } const cases[] = {
      {"PFEIL.JOB", ".REPORT\r\n.PROLOG\r\nA \u2192 B\r\n", "PFEIL.JOB", 3, 3, "Illegales Zeichen in Zeile 3, Zeichen 3 (U+2192)",
       "A ? B"},
      {"LODZ.MOD", "PROCEDURE P\r\n  MakeDir('\u0141\u00F3d\u017A')\r\nENDPROC\r\n", "LODZ.MOD", 2, 12,
       "Illegales Zeichen in Zeile 2, Zeichen 12 (U+0141)", "  MakeDir('?\xF3" "d?')"},
      {"TEIL.JOB", ".REPORT\r\n.PROLOG\r\n.INCLUDE TEIL.INC\r\n", "TEIL.INC", 2, 2,
       "Illegales Zeichen in Zeile 2, Zeichen 2 (kein UTF-8)", "A?"},
  };
  const std::string out = TempPath("PFEIL.TXT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = WriteTemp(c.file, mark + c.text);
    const bool job = std::string_view(c.file).ends_with(".JOB");
    const int32_t answer =
        job ? ZetExecuteJob(cursor_, file.c_str(), 0, out.c_str(), 0) : ZetRltnCompileProgram(relation_, file.c_str());
    EXPECT_EQ(answer, -45);
    const std::string message = LastError();
    EXPECT_EQ(message.substr(0, message.find(':')), c.message) << message;
    EXPECT_NE(message.find(std::string(": ") + c.source + " "), std::string::npos) << message;
    uint16_t line = 0, column = 0;
    char source[256] = {};
    EXPECT_EQ(ZetGetCompilerError(&line, &column, source, 255), 45);
    EXPECT_EQ(std::string(source), TempPath(c.source));
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(column, c.column - 1);
    char listing[256] = {};
    EXPECT_EQ(ZetGetLastErrorPos(listing, 255), c.column - 1);
    EXPECT_EQ(std::string(listing), c.listing);
  }
  EXPECT_FALSE(std::filesystem::exists(TempPath("LODZ.PRG")));
  // The module as an object, and the program file a job runs.
  const std::string module = WriteTemp("LODZ.MOD", mark + cases[1].text);
  EXPECT_EQ(ZetModCreateFromFile(module.c_str()), -41);
  EXPECT_EQ(LastError().substr(0, 49), "Illegales Zeichen in Zeile 2, Zeichen 12 (U+0141)");
  const std::string job = WriteTemp("PROG.JOB", ".REPORT\r\n.PROLOG\r\n$(ExecProg('" + TempPath("PFEIL.PRO") + "'))\r\n");
  ASSERT_EQ(ZetExecuteJob(cursor_, job.c_str(), 0, out.c_str(), 0), 0);
  EXPECT_EQ(ReadFile(out), "45\r\n");
  EXPECT_EQ(LastError().substr(0, 48), "Illegales Zeichen in Zeile 2, Zeichen 8 (U+2192)");
}

// A source written in Windows-1252 whose bytes happen to be valid UTF-8 runs
// as it always did, byte for byte, through every reader of sources: a job, a
// module it uses, a file it includes, a program file it runs, the job and the
// module compiled, the module as an object. A source without the mark that is
// UTF-8 of characters Windows-1252 has is read as UTF-8; UTF-8 of a character
// Windows-1252 lacks runs as Windows-1252 unless the mark says otherwise.
TEST_F(JobExports, Windows1252SourcesThatAreValidUtf8ByChanceRunByteForByte) {
  const std::string moduleText = "PROCEDURE Mass(t: STRING): STRING\r\nRETURN t + ' Ma\xDF\xB2'\r\nENDPROC\r\n";
  const std::string moduleFile = WriteTemp("MASS.MOD", moduleText);
  WriteTemp("STRASSE.INC", "Stra\xDF\xA0" "1\r\n");
  WriteTemp("GRUSS.PRO", "MakeDir('" + TempPath("pro_") + "Gru\xDF\x85')\r\n");
  const std::string job = WriteTemp("GRUSS.JOB", ".REPORT\r\n.PROLOG\r\n.USES MASS\r\n'Gru\xDF\x85'|$(Mass('1'))\r\n"
                                                 ".INCLUDE STRASSE.INC\r\n$(ExecProg('" + TempPath("GRUSS.PRO") + "'))\r\n");
  const std::string expected = "'Gru\xDF\x85'|1 Ma\xDF\xB2\r\nStra\xDF\xA0" "1\r\n0\r\n";
  const std::filesystem::path folder = TempPath("pro_Gru\u00DF\u2026");  // its name on disk in UTF-8
  const std::string out = TempPath("GRUSS.TXT");
  ASSERT_EQ(ZetExecuteJob(cursor_, job.c_str(), 0, out.c_str(), 0), 0) << LastError();
  EXPECT_EQ(ReadFile(out), expected);
  EXPECT_TRUE(std::filesystem::remove(folder));
  ASSERT_EQ(ZetRltnCompileProgram(relation_, moduleFile.c_str()), 0) << LastError();
  ASSERT_EQ(ZetRltnCompileProgram(relation_, job.c_str()), 0) << LastError();
  ASSERT_EQ(ZetExecuteJob(cursor_, TempPath("GRUSS.DBJ").c_str(), 0, out.c_str(), 0), 0) << LastError();
  EXPECT_EQ(ReadFile(out), expected);
  EXPECT_TRUE(std::filesystem::remove(folder));
  const int32_t handle = ZetModCreateFromFile(moduleFile.c_str());
  ASSERT_GT(handle, 0) << LastError();
  char body[128] = {};
  EXPECT_GE(ZetModGetProcBody(handle, "Mass", body, sizeof body - 1), 0);
  EXPECT_EQ(std::string(body), "RETURN t + ' Ma\xDF\xB2'\r\n");
  ZetModDelete(handle);

  // UTF-8 that reads as Windows-1252 too: the job itself, the file it
  // includes (the job being ASCII), a module as an object; with the mark,
  // none. UTF-8 of a character Windows-1252 lacks runs as Windows-1252.
  struct Case {
    const char* name;
    const char* file;  // written as UTF-8
    std::string text;
    std::string output = "Gr\xF6\xDF" "e\r\n";  // a job's
  } const cases[] = {
      {"a job", "GROESSE.JOB", ".REPORT\r\n.PROLOG\r\nGr\u00F6\u00DFe\r\n"},
      {"an included file", "GROESSE.INC", "Zeile 1\r\nGr\u00F6\u00DFe\r\n",
       "Zeile 1\r\nGr\xF6\xDF" "e\r\n"},
      {"a module object", "GROESSE.MOD", "PROCEDURE P\r\n  Gr\u00F6\u00DFe := 1\r\nENDPROC\r\n"},
      {"a marked job", "MARKE.JOB", "\xEF\xBB\xBF.REPORT\r\n.PROLOG\r\nGr\u00F6\u00DFe\r\n"},
      {"a job with an arrow", "PFEIL2.JOB", ".REPORT\r\n.PROLOG\r\nA \u2192 B\r\n",
       "A \u2192 B\r\n"},
  };
  const std::string includer = WriteTemp("TEIL2.JOB", ".REPORT\r\n.PROLOG\r\n.INCLUDE GROESSE.INC\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = WriteTemp(c.file, c.text);
    const std::string_view name(c.file);
    if (name.ends_with(".MOD")) {
      const int32_t h = ZetModCreateFromFile(file.c_str());
      ASSERT_GT(h, 0) << LastError();
      ZetModDelete(h);
    } else {
      const std::string& run = name.ends_with(".INC") ? includer : file;
      ASSERT_EQ(ZetExecuteJob(cursor_, run.c_str(), 0, out.c_str(), 0), 0) << LastError();
      EXPECT_EQ(ReadFile(out), c.output);
    }
  }
}

// A page of a job's text file keeps one line for each line of its footer,
// whatever font the footer is written in, and output that fills the page
// begins no page after it: as a text job and as its compiled image.
TEST_F(JobExports, AFooterTakesALineOfItsFilePageEachAsTextAndAsImage) {
  const std::string job = WriteTemp("FUSS.JOB",
                                    ".REPORT\r\n.FF 1\r\n.PROLOG\r\n.PL 3\r\n.FOOTER\r\n.FONT gross=Arial,24,b\r\n"
                                    ".SETFONT gross\r\n--\r\n.DATA\r\n$(NAME)\r\n");
  const std::string out = TempPath("FUSS.TXT");
  ASSERT_EQ(ZetExecuteJob(cursor_, job.c_str(), 0, out.c_str(), 0), 0);
  EXPECT_EQ(ReadFile(out), "Apfel\r\nBirne\r\n--\r\n");
  ASSERT_EQ(ZetRltnCompileProgram(relation_, job.c_str()), 0);
  ASSERT_EQ(ZetExecuteJob(cursor_, TempPath("FUSS.DBJ").c_str(), 0, out.c_str(), 0), 0);
  EXPECT_EQ(ReadFile(out), "Apfel\r\nBirne\r\n--\r\n");
}

// A job's output file is named as the engine names every file: Windows-1252
// bytes, "\\" or "/" between folders, a folder in any case. It is the file
// that the engine's other file routines find by that name, and on disk it
// carries the name in UTF-8.
TEST_F(JobExports, TheOutputFileIsNamedAsTheEngineNamesFiles) {
  const std::string job = WriteTemp("NAMEN.JOB", ".REPORT\r\n.DATA\r\n$(NAME)\r\n");
  ASSERT_TRUE(std::filesystem::create_directory(TempPath("Listen")));
  std::string backslashed = TempPath("LISTEN") + "\\M\xC4RZ.TXT";
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  const struct {
    std::string name;
    std::string onDisk;  // UTF-8
  } cases[] = {
      {TempPath("M\xC4RZ.TXT"), TempPath("M\xC3\x84RZ.TXT")},
      {backslashed, TempPath("Listen/M\xC3\x84RZ.TXT")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.onDisk);
    ASSERT_EQ(ZetExecuteJob(cursor_, job.c_str(), 0, c.name.c_str(), 0), 0);
    EXPECT_TRUE(platform::FileExists(c.name));
    EXPECT_EQ(ReadFile(c.onDisk), "Apfel\r\nBirne\r\n");
    std::filesystem::remove(c.onDisk);
  }
}

// A job's text file is Windows-1252, or the DOS code page (850) when the
// caller asks for DOS text; a read-only file of that name is refused as the
// file layer refuses every writer of it (also the super-user's) and keeps
// what it held.
TEST_F(JobExports, AnOutputFileIsWindowsOrDosTextAndNeverOverwritesAReadOnlyFile) {
  ASSERT_EQ(AddArticle(cursor_, 3, "\xC4pfel \xFC\xDF", 9), 0);
  const std::string job = WriteTemp("UMLAUT.JOB", ".REPORT\r\n.DATA\r\n$(NAME)\r\n");
  const std::string out = TempPath("UMLAUT.TXT");
  const struct {
    int32_t dosText;
    std::string expected;
  } cases[] = {
      {0, "Apfel\r\nBirne\r\n\xC4pfel \xFC\xDF\r\n"},
      {1, "Apfel\r\nBirne\r\n\x8Epfel \x81\xE1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dosText);
    ASSERT_EQ(ZetExecuteJob(cursor_, job.c_str(), 0, out.c_str(), c.dosText), 0);
    EXPECT_EQ(ReadFile(out), c.expected);
  }
  std::ofstream(out, std::ios::binary | std::ios::trunc) << "vorher";
  std::filesystem::permissions(out, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  EXPECT_LT(ZetExecuteJob(cursor_, job.c_str(), 0, out.c_str(), 0), 0);
  EXPECT_EQ(ReadFile(out), "vorher");
  std::filesystem::permissions(out, std::filesystem::perms::owner_all);
}

// A job's output file that the disk cannot hold (here a file size limit,
// writes beyond it fail) ends the run with the write error and its file
// name, and leaves no file behind: neither one cut at the close nor one cut
// while the job still writes, EC or not.
TEST_F(JobExports, AnOutputTheDiskCannotHoldFailsAndLeavesNoFile) {
  struct FullDisk {
    rlimit was{};
    void (*handler)(int);
    explicit FullDisk(rlim_t room) : handler(std::signal(SIGXFSZ, SIG_IGN)) {
      getrlimit(RLIMIT_FSIZE, &was);
      rlimit small = was;
      small.rlim_cur = room;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FullDisk() {
      setrlimit(RLIMIT_FSIZE, &was);
      std::signal(SIGXFSZ, handler);
    }
  };
  const std::string line(60, 'x');
  const struct {
    const char* what;
    std::string job;
    rlim_t room;
    bool endless;  // the job writes until a write fails
  } cases[] = {
      {"cut at the close", ".REPORT\r\n.DATA\r\n$(NAME)\r\n", 10, false},
      {"cut while writing", ".REPORT\r\n.EC 1\r\n.PROLOG\r\n!n = 0\r\n.WHILE n < 100\r\n" + line +
                                "\r\n!n = n + 1\r\n.END\r\n",
       1000, false},
      {"the endless writer stops", ".REPORT\r\n.EC 1\r\n.PROLOG\r\n.WHILE 1 = 1\r\n" + line + "\r\n!n = 1\r\n.END\r\n",
       1000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string job = WriteTemp("VOLL.JOB", c.job);
    const std::string out = TempPath("VOLL.TXT");
    {
      FullDisk full(c.room);
      EXPECT_EQ(ZetExecuteJob(cursor_, job.c_str(), 0, out.c_str(), 0), -Common::kErrWrite);
    }
    char text[256] = {};
    EXPECT_EQ(ZetGetLastError(text, 255), -Common::kErrWrite);
    EXPECT_EQ(std::string(text).rfind("Schreibfehler", 0), 0u) << text;
    EXPECT_NE(std::string(text).find("VOLL.TXT"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(out));
    if (c.endless) continue;
    // With room the same job writes its whole list.
    ASSERT_EQ(ZetExecuteJob(cursor_, job.c_str(), 0, out.c_str(), 0), 0);
    EXPECT_GT(std::filesystem::file_size(out), c.room);
    std::filesystem::remove(out);
  }
}

TEST_F(JobExports, AnExceptionBelowAnExportBecomesItsAnswer) {
  char text[256] = {};
  ZetGetLastError(text, 255);
  EXPECT_EQ(ZETEng::Guarded([]() -> int32_t { throw std::bad_alloc(); }), -99);
  EXPECT_EQ(ZetGetLastError(text, 255), -99);
  EXPECT_EQ(ZETEng::Guarded([]() -> int32_t { throw std::logic_error("Unknown field type"); }), -52);
  EXPECT_EQ(ZetGetLastError(text, 255), -52);
  EXPECT_STREQ(text, "Unbekannter Fehler: Unknown field type");
  EXPECT_EQ(ZETEng::Guarded([]() -> int32_t { throw 1; }), -52);
  EXPECT_EQ(ZETEng::Guarded([]() -> int32_t { return 7; }), 7);
}

TEST_F(JobExports, UserMarksStandInForTheJobAndComeBackAsItLeftThem) {
  // The job marks record 2; before it, the cursor had record 1 marked or
  // nothing marked.
  const std::string job = WriteTemp("MARK.JOB", ".REPORT\r\n.PROLOG\r\n$(SetMark(1, 2))\r\n");
  const std::string out = TempPath("M.TXT");
  struct Case {
    bool userMarkFirst;
    int32_t userMarksAfter;
  };
  for (const Case& c : {Case{true, 2}, Case{false, 0}}) {
    ASSERT_GE(ZetTableFirst(cursor_), 0);
    if (c.userMarkFirst) {
      ASSERT_GE(ZetTableToggleMark(cursor_), 0);
    }
    ASSERT_EQ(ZetTableGetNumMarks(cursor_), c.userMarkFirst ? 1 : 0);
    ASSERT_EQ(ZetExecuteJob(cursor_, job.c_str(), 0, out.c_str(), 0), 0);
    EXPECT_EQ(ZetTableGetNumMarks(cursor_), c.userMarksAfter) << c.userMarkFirst;
    if (c.userMarkFirst) {
      EXPECT_EQ(ZetTableIsMarked(cursor_, 1), 1);
      EXPECT_EQ(ZetTableIsMarked(cursor_, 2), 1);
      ASSERT_EQ(ZetTableUnmark(cursor_), 0);
    }
  }
}

// A job that writes records is one run over the tables open for writing:
// its syncs, and its writes of the index files, do not grow with the
// records it changes (each change moving a key of MENGE.IND), and every
// index agrees with the records after it. A write that fails at the run's
// flush is the job's answer.
TEST_F(JobExports, AJobThatWritesRecordsIsOneRun) {
  const std::string job = WriteTemp("MEHR.JOB", ".REPORT\r\n.DATA\r\n.REPLACE MENGE := MENGE + 1\r\n$(MENGE)\r\n");
  const std::string out = TempPath("MEHR.TXT");
  std::map<std::string, int> work[2];  // syncs in all, and the writes of each index file
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < (k == 0 ? 20 : 80); ++i)
      ASSERT_EQ(AddArticle(cursor_, 100 * (k + 1) + i, "Menge" + std::to_string(i), i), 0);
    platform::StartJournal();
    ASSERT_EQ(ZetExecuteJob(cursor_, job.c_str(), 0, out.c_str(), 0), 0);
    for (const platform::JournalEntry& e : platform::StopJournal()) {
      // The records are written each, and so are the guard file's copies of
      // those that cross a page of the file (bounded apart).
      const std::filesystem::path path(e.path);
      const std::string ext = path.extension().string();
      if (e.kind == platform::JournalEntry::Kind::Sync) ++work[k][ext == ".$$W" ? "guard syncs" : "syncs"];
      if (e.kind == platform::JournalEntry::Kind::Write && ext != ".DAT" && ext != ".TXT" && ext != ".$$W")
        ++work[k][path.filename().string()];
    }
    editing_test::ExpectIndexesAgree(relation_);
  }
  EXPECT_LE(work[0]["syncs"], 12);
  EXPECT_LE(work[1]["guard syncs"], 80 / 8);
  work[0].erase("guard syncs");
  work[1].erase("guard syncs");
  for (const auto& [what, count] : work[1]) EXPECT_LE(std::abs(count - work[0][what]), 2) << what;

  // The same job twice more: the second time its last sync, which is the
  // run's flush, is refused.
  platform::StartJournal();
  ASSERT_EQ(ZetExecuteJob(cursor_, job.c_str(), 0, out.c_str(), 0), 0);
  const std::vector<platform::JournalEntry> journal = platform::StopJournal();
  const int syncs = int(std::count_if(journal.begin(), journal.end(), [](const platform::JournalEntry& e) {
    return e.kind == platform::JournalEntry::Kind::Sync;
  }));
  platform::InjectFileFault(platform::FileOp::Sync, syncs, platform::kDosWriteFault);
  EXPECT_EQ(ZetExecuteJob(cursor_, job.c_str(), 0, out.c_str(), 0), -Common::kErrWrite);
  platform::ResetFileFaults();
}

TEST_F(JobExports, BadCallsAnswerTheirCodes) {
  EXPECT_EQ(ZetExecuteJob(0, "X.JOB", 0, "", 0), -101);
  EXPECT_EQ(ZetExecuteJob(51, "X.JOB", 0, "", 0), -101);
  EXPECT_EQ(ZetExecuteJob(cursor_, "", 0, "", 0), -37);
  EXPECT_EQ(ZetExecuteJob(cursor_, nullptr, 0, nullptr, 0), -37);
  EXPECT_EQ(ZetLoadProgram(TempPath("NONE.DBJ").c_str()), -2);
  const std::string damaged = WriteTemp("BAD.DBJ", std::string("\x11\x00\x00", 3));
  EXPECT_EQ(ZetLoadProgram(damaged.c_str()), -29);
  EXPECT_EQ(ZetUnloadProgram(), 0);  // nothing loaded: nothing happens
  EXPECT_EQ(ZetExecProc(7), 0);

  const std::string job = WriteTemp("ERR.JOB", ".REPORT\r\n.PL 72 PW 80\r\n");
  EXPECT_EQ(ZetRltnCompileProgram(relation_, job.c_str()), -56);
  uint16_t line = 0, column = 0;
  char source[256] = {};
  EXPECT_EQ(ZetGetCompilerError(&line, &column, source, 255), 56);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(std::string(source), job);
}

TEST_F(JobExports, CommandCatalogues) {
  char text[32] = {};
  EXPECT_EQ(ZetGetCountCommands(), 68);
  EXPECT_EQ(ZetGetCommand(1, text, 31), 0);
  EXPECT_STREQ(text, "ANDERNFALLS");
  EXPECT_EQ(ZetGetCommand(68, text, 31), 0);
  EXPECT_STREQ(text, "ZUGRIFF");
  EXPECT_EQ(ZetGetCommand(0, text, 31), -43);
  EXPECT_EQ(ZetGetCommand(69, text, 31), -43);
  EXPECT_EQ(ZetGetCountDotCmds(), 33);
  EXPECT_EQ(ZetGetDotCmd(33, text, 31), 0);
  EXPECT_STREQ(text, "DB");
  EXPECT_EQ(ZetGetDotCmd(1, text, 1), 0);
  EXPECT_STREQ(text, "P");
  EXPECT_EQ(ZetGetDotCmd(34, text, 31), -43);
}

TEST_F(JobExports, ProgramsCompileLoadAndTellTheirProcedures) {
  const std::string program = WriteTemp("PROG.MOD",
                                    "PROCEDURE Twice(a: REAL): REAL\r\nRETURN a * 2\r\nENDPROC\r\n"
                                    "PROCEDURE Greet(VAR t: STRING; n: REAL)\r\nENDPROC\r\n");
  ASSERT_EQ(ZetRltnCompileProgram(relation_, program.c_str()), 0);
  uint16_t line = 0, column = 0;
  char text[64] = {};
  EXPECT_EQ(ZetGetCompilerError(&line, &column, text, 63), 0);
  const int32_t before = ZetGetNumProcs();
  ASSERT_EQ(ZetLoadProgram(TempPath("PROG.PRG").c_str()), 0);
  ASSERT_EQ(ZetGetNumProcs(), before + 2);
  EXPECT_EQ(ZetGetProcInfo(before + 1, text, 63), 0);
  EXPECT_STREQ(text, "Twice");
  EXPECT_EQ(ZetGetProcParams(before + 1, text, 63), 0);
  EXPECT_STREQ(text, "R");
  EXPECT_EQ(ZetGetProcInfo(before + 2, text, 63), 0);
  EXPECT_STREQ(text, "Greet");
  EXPECT_EQ(ZetGetProcParams(before + 2, text, 63), 0);
  EXPECT_STREQ(text, "sR");
  EXPECT_EQ(ZetGetProcInfo(0, text, 63), -43);
  EXPECT_EQ(ZetGetProcParams(before + 3, text, 63), -43);
  // A nested load and its unload leave the first program in place.
  ASSERT_EQ(ZetLoadProgram(TempPath("PROG.PRG").c_str()), 0);
  EXPECT_EQ(ZetUnloadProgram(), 0);
  EXPECT_EQ(ZetGetProcInfo(before + 1, text, 63), 0);
  EXPECT_STREQ(text, "Twice");
  EXPECT_EQ(ZetUnloadProgram(), 0);
  EXPECT_EQ(ZetGetNumProcs(), before);

  // Compile errors go into the record, with the line of the fault.
  const std::string faulty = WriteTemp("BAD.MOD", "PROCEDURE P\r\nENDPROC\r\nENDPROC\r\n");
  EXPECT_EQ(ZetRltnCompileProgram(relation_, faulty.c_str()), -50);
  EXPECT_EQ(ZetGetCompilerError(&line, &column, text, 63), 50);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(ZetRltnCheckModule(relation_, "PROCEDURE P: REAL\r\nRETURN 1\r\n", "EDIT"), -102);
  EXPECT_EQ(ZetGetCompilerError(&line, &column, text, 63), 102);
  EXPECT_STREQ(text, "EDITCurrentModule");
  EXPECT_EQ(ZetRltnCheckModule(relation_, "PROCEDURE P\nENDPROC\n", "EDIT"), 0);
  EXPECT_EQ(ZetGetCompilerError(&line, &column, text, 63), 0);
  EXPECT_EQ(ZetIncrementModuleLevel(), -1);
  EXPECT_EQ(ZetGetProgramPath(0, 0), -1);
}

// Compiled code names tables by number; the program file keeps which table
// each number stood for, and a session that opened them in another order
// cannot load it (it would run on the wrong table), while the order it was
// compiled in, or more tables behind it, can.
TEST_F(JobExports, AProgramLoadsOnlyWhereItsTablesHaveTheirNumbers) {
  // A second article table, in a folder of its own for its index files.
  std::filesystem::create_directories(TempPath("lager"));
  const std::string stock = editing_test::CreateArticles(TempPath("lager/LAGER.DAT"));
  auto open = [&](const std::string& path) { return ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, 15); };
  ASSERT_EQ(open(stock), 2);
  const std::string program = WriteTemp("STOCK.MOD", "PROCEDURE Weiter\r\n  NextRec(LAGER)\r\nENDPROC\r\n");
  ASSERT_EQ(ZetRltnCompileProgram(relation_, program.c_str()), 0);
  const std::string compiled = TempPath("STOCK.PRG");
  const std::string other = WriteTemp("OTHER.MOD", "PROCEDURE Nichts\r\nENDPROC\r\n");
  ZetRltnCloseAll();
  ASSERT_EQ(open(Path()), 1);
  ASSERT_EQ(ZetRltnCompileProgram(1, other.c_str()), 0);  // compiled with ARTIKEL alone
  const std::string otherCompiled = TempPath("OTHER.PRG");
  struct TCase {
    std::vector<std::string> tables;
    int32_t program, other;
  };
  for (const TCase& c : {TCase{{Path(), stock}, 0, 0}, TCase{{stock, Path()}, -29, -29},
                         TCase{{Path()}, 0, 0}, TCase{{stock}, -29, -29}}) {
    ZetRltnCloseAll();
    for (const std::string& table : c.tables) ASSERT_GT(open(table), 0);
    SCOPED_TRACE(c.tables.front() + " first of " + std::to_string(c.tables.size()));
    const int32_t loaded = ZetLoadProgram(compiled.c_str());
    EXPECT_EQ(loaded, c.program);
    if (loaded == 0) ZetUnloadProgram();
    const int32_t otherLoaded = ZetLoadProgram(otherCompiled.c_str());
    EXPECT_EQ(otherLoaded, c.other);
    if (otherLoaded == 0) ZetUnloadProgram();
  }
}

int32_t g_asked = 0;
int32_t g_answer = 0;
extern "C" int32_t CursorQuery(int32_t context) {
  g_asked = context;
  return g_answer;
}
extern "C" int32_t ErrorText(int32_t, char* buffer, int32_t) {
  buffer[0] = 0;
  return 0;
}

TEST_F(JobExports, TheHostsCursorQueryNamesTheCursorOfAContext) {
  const int32_t other = ZetTableCreate(relation_);
  ASSERT_GT(other, 0);
  ASSERT_GE(ZetTableFirst(other), 0);
  ASSERT_GE(ZetTableToggleMark(other), 0);
  ASSERT_EQ(ZetSetInfoProcs(CursorQuery, ErrorText), 0);
  EXPECT_EQ(Common::GetUserErrMsg(), &ErrorText);
  ZETEng::SetActiveCursor(cursor_);
  // 0: the active cursor (no marks); the other cursor (one mark); a handle
  // that is no cursor: none.
  struct Case {
    int32_t answer, count;
  };
  for (const Case& c : {Case{0, 0}, Case{other, 1}, Case{49, -1}}) {
    g_answer = c.answer;
    EXPECT_EQ(EngineHooks::ContextCount(5), c.count) << c.answer;
    EXPECT_EQ(g_asked, 5);
  }
  ASSERT_EQ(ZetSetInfoProcs(nullptr, nullptr), 0);
  EXPECT_EQ(EngineHooks::ContextCount(5), 0);
  EXPECT_EQ(Common::GetUserErrMsg(), &Common::DefaultGetUserErrMsg);
}

TEST_F(JobExports, ProgramsLoadModulesByNameFromTheProjectDirectory) {
  const std::string module = WriteTemp("UTIL.LUM", "PROCEDURE Dot(): STRING\r\nRETURN '.MT 4'\r\nENDPROC\r\n");
  ASSERT_EQ(ZetRltnCompileProgram(relation_, module.c_str()), 0);
  ASSERT_EQ(ZetSetProjectDir(TempDir().string().c_str()), 0);
  // The module's procedure answers inside the macro's arguments, at compile
  // time and when the job runs.
  const std::string job =
      WriteTemp("MACRO.JOB", ".REPORT\r\n.PROLOG\r\n.SOLVE ExecMacro(UTIL, SetPara(Dot))\r\n$(GetPara('MT'))\r\n");
  const std::string out = TempPath("MACRO.TXT");
  ASSERT_EQ(ZetExecuteJob(cursor_, job.c_str(), 0, out.c_str(), 0), 0);
  EXPECT_EQ(ReadFile(out), "4\r\n");
  const std::string missing = WriteTemp("NOPE.JOB", ".REPORT\r\n.PROLOG\r\n.SOLVE ExecMacro(NOPE, 1)\r\n");
  EXPECT_EQ(ZetExecuteJob(cursor_, missing.c_str(), 0, out.c_str(), 0), -20);
  ASSERT_EQ(ZetSetProjectDir(""), 0);
}

// Variables a procedure declares for itself (VARDEF in its body, or a LET of
// a new name) are no parameters: a call passes only the declared ones, each
// call has its own copies (the recursion keeps them apart), and the host is
// told only the parameters. An indented "!" line is an assignment as one in
// column 1 is.
TEST_F(JobExports, AProceduresOwnVariablesTakeNoArguments) {
  const std::string program = WriteTemp("OWN.MOD",
                                        "PROCEDURE Fak(n: REAL): REAL\r\n"
                                        "VARDEF r: REAL\r\n"
                                        "r := 1\r\n"
                                        "WHILE n > 1\r\n  !r = r * n\r\n  n := n - 1\r\nEND\r\n"
                                        "RETURN r\r\nENDPROC\r\n"
                                        "PROCEDURE Sieben(): REAL\r\n"
                                        "VARDEF k, j: REAL\r\n"
                                        "k := 0\r\n"
                                        "REPEAT\r\n  k := k + 1\r\nUNTIL k >= 7\r\n"
                                        "RETURN k\r\nENDPROC\r\n"
                                        "PROCEDURE Plus(VAR x: REAL; t: STRING)\r\n"
                                        "VARDEF d: REAL\r\n"
                                        "d := Length(t)\r\n"
                                        "x := x + d\r\nENDPROC\r\n"
                                        "PROCEDURE Mit(): REAL\r\n"
                                        "VARDEF y: REAL\r\n"
                                        "y := 5\r\n"
                                        "Plus(y, 'abc')\r\n"
                                        "RETURN y\r\nENDPROC\r\n"
                                        "PROCEDURE Tiefe(n: REAL): STRING\r\n"
                                        "VARDEF s: STRING\r\n"
                                        "s := Str(n)\r\n"
                                        "IF n > 0\r\n  s := s + Tiefe(n - 1) + s\r\nEND\r\n"
                                        "RETURN s\r\nENDPROC\r\n"
                                        "PROCEDURE Neu(n: REAL): REAL\r\n"
                                        "LET neu = n\r\n"
                                        "!neu = neu * 2\r\n"
                                        "IF n > 1\r\n  !neu = neu + Neu(n - 1)\r\nEND\r\n"
                                        "RETURN neu\r\nENDPROC\r\n");
  ASSERT_EQ(ZetRltnCompileProgram(relation_, program.c_str()), 0);
  const int32_t before = ZetGetNumProcs();
  ASSERT_EQ(ZetLoadProgram(TempPath("OWN.PRG").c_str()), 0);
  struct Case {
    const char* call;
    int32_t answer;
    const char* result;
  };
  const Case cases[] = {
      {"Fak(5)", 0, "120,00"},  {"Sieben()", 0, "7,00"}, {"Sieben", 0, "7,00"},
      {"Mit()", 0, "8,00"},     {"Tiefe(2)", 0, "21012"}, {"Neu(3)", 0, "12,00"},
      {"Fak(5, 1)", -56, ""},  // a second argument has no parameter to go to
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    uint8_t code[256] = {};
    ASSERT_EQ(ZetTokenize(cursor_, code, c.call), 0);
    char out[256] = {};
    EXPECT_EQ(ZetExecMacro(cursor_, out, code, 255, 2), c.answer);
    EXPECT_STREQ(out, c.result);
    char message[256];
    ZetGetLastError(message, 255);
  }
  const char* const params[] = {"R", "", "rS", "", "R", "R"};
  for (int32_t i = 0; i < 6; ++i) {
    char text[64] = {};
    EXPECT_EQ(ZetGetProcParams(before + 1 + i, text, 63), 0);
    EXPECT_STREQ(text, params[i]) << i;
  }
  EXPECT_EQ(ZetUnloadProgram(), 0);
  // A LET names its variable and "=" follows the name; "x := 1" is refused
  // where it stands instead of making a variable of the name "x :".
  const std::string wrong = WriteTemp("LET.MOD", "PROCEDURE P(): REAL\r\nLET x := 4\r\nRETURN 1\r\nENDPROC\r\n");
  EXPECT_EQ(ZetRltnCompileProgram(relation_, wrong.c_str()), -54);
  uint16_t line = 0, column = 0;
  char source[64] = {};
  EXPECT_EQ(ZetGetCompilerError(&line, &column, source, 63), 54);
  EXPECT_EQ(line, 2);
}

}  // namespace
