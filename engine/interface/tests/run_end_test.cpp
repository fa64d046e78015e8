// The text files of the language (Rewrite, Reset, TAppend; three at a time)
// belong to the run that opened them. Whichever exported call runs code (a
// job from its text or compiled, an expression, a macro, a procedure of a
// program the host loaded) and however the run ends (its end, a run error,
// Halt, Ctrl+U), then:
//   - what the run wrote is in the file, though it never closed it;
//   - all three slots are free for the next run;
// except that a file opened while the host keeps a program loaded stays open
// for the program's next call, until the program is unloaded.
// Within one run a fourth file finds no slot: its Rewrite answers 0 and the
// run goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/base/common.h"
#include "engine/interface/tests/interface_test_util.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "zetcore.h"

namespace {

using interface_test::AddArticle;
using interface_test::InterfaceTest;
using interface_test::ReadFile;

class RunEnds : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    relation_ = OpenArticles();
    cursor_ = ZetTableCreate(relation_);
    ASSERT_GT(cursor_, 0);
    ASSERT_EQ(AddArticle(cursor_, 1, "Apfel", 5), 0);
    ASSERT_EQ(ZetTableFirst(cursor_), 1);
    // The runs name their files without a folder (an expression holds 255
    // characters).
    std::filesystem::current_path(TempDir());
  }
  void TearDown() override {
    std::filesystem::current_path(before_);
    platform::SetPeekKeyHook(nullptr);
    InterfaceTest::TearDown();
  }
  // Runs host code as a macro (or evaluates it): the answer, the value in
  // value.
  int32_t Run(const std::string& text, bool macro, std::string* value = nullptr) {
    uint8_t code[256] = {};
    if (const int32_t compiled = ZetTokenize(cursor_, code, text.c_str()); compiled != 0) return 1000 + compiled;
    char result[256] = {};
    const int32_t answer = macro ? ZetExecMacro(cursor_, result, code, 255, 0) : ZetSolve(cursor_, result, code, 255, 0);
    if (value) *value = result;
    return answer;
  }
  int32_t Job(const std::string& name, const std::string& lines) {
    const std::string job = WriteTemp(name, ".REPORT\r\n.PROLOG\r\n" + lines);
    return ZetExecuteJob(cursor_, job.c_str(), 0, TempPath("AUSGABE.TXT").c_str(), 0);
  }
  int32_t relation_ = 0, cursor_ = 0;
  const std::filesystem::path before_ = std::filesystem::current_path();
};

// Ctrl+U at the keyboard once the job has written its line and opened the
// file MARKE.TXT to say so.
std::string g_marker;
bool CtrlUOnceMarked(bool, platform::KeyMessage& message) {
  if (!platform::FileExists(g_marker)) return false;
  message.message = Common::kFirstKeyMessage;
  message.key = Common::kBreakKey;
  message.ctrlDown = true;
  return true;
}

TEST_F(RunEnds, TextFilesARunLeftOpenAreWrittenAndClosedHoweverItEnds) {
  const std::string file = "ZEILEN.TXT";
  const std::string open = ".LET f = Rewrite('" + file + "')\r\n.SOLVE Writeln(f, 'Zeile')\r\n";
  g_marker = "MARKE.TXT";
  const std::string program = WriteTemp("SCHREIBE.MOD", "PROCEDURE Schreibe\r\n  Writeln(Rewrite('" + file +
                                                             "'), 'Zeile')\r\nENDPROC\r\n");
  ASSERT_EQ(ZetRltnCompileProgram(relation_, program.c_str()), 0);
  ASSERT_EQ(ZetRltnCompileProgram(relation_, WriteTemp("FEHLER.JOB", ".REPORT\r\n.PROLOG\r\n" + open +
                                                                          ".SOLVE Write(7, 'x')\r\n").c_str()),
            0);
  struct TCase {
    const char* name;
    std::function<int32_t()> run;
    int32_t answer;
  };
  const TCase cases[] = {
      {"a job that ends", [&] { return Job("ENDE.JOB", open); }, 0},
      {"a job stopped by a run error", [&] { return Job("FEHLER.JOB", open + ".SOLVE Write(7, 'x')\r\n"); }, -18},
      {"a compiled job stopped by a run error",
       [&] { return ZetExecuteJob(cursor_, TempPath("FEHLER.DBJ").c_str(), 0, TempPath("AUSGABE.TXT").c_str(), 0); },
       -18},
      {"a job that halts", [&] { return Job("HALT.JOB", open + ".SOLVE Halt\r\n.SOLVE Write(7, 'x')\r\n"); }, 0},
      {"a job broken by Ctrl+U",
       [&] {
         platform::SetPeekKeyHook(CtrlUOnceMarked);
         const int32_t answer = Job("BRUCH.JOB", open + ".SOLVE Rewrite('" + g_marker + "')\r\n.WHILE 1 = 1\r\n.END\r\n");
         platform::SetPeekKeyHook(nullptr);
         return answer;
       },
       0},
      {"an expression", [&] { return Run("Writeln(Rewrite('" + file + "'), 'Zeile')", false); }, 0},
      {"a macro stopped by a run error",
       [&] { return Run("Writeln(Rewrite('" + file + "'), 'Zeile'); Write(7, 'x')", true); }, -18},
      {"a procedure of a program loaded for the call",
       [&] {
         EXPECT_EQ(ZetLoadProgram(TempPath("SCHREIBE.PRG").c_str()), 0);
         const int32_t answer = Run("Schreibe", true);
         // Its file stays open for the program's next call.
         std::string slot;
         EXPECT_EQ(Run("Rewrite('ANDERE.TXT')", false, &slot), 0);
         EXPECT_EQ(slot, "2");
         EXPECT_EQ(ZetUnloadProgram(), 0);
         return answer;
       },
       0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::DeleteFile(file);
    platform::DeleteFile(g_marker);
    EXPECT_EQ(c.run(), c.answer);
    EXPECT_EQ(ReadFile(TempPath(file)), "Zeile\r\n");
    // The next run finds all three slots free.
    std::string slot;
    EXPECT_EQ(Run("Rewrite('A.TXT'); Rewrite('B.TXT'); Rewrite('C.TXT')", false, &slot), 0);
    EXPECT_EQ(slot, "3");
  }
  // A fourth file within one run finds no slot: 0, and the run goes on.
  std::string slots;
  EXPECT_EQ(Run("Str(Rewrite('A.TXT')) + Str(Rewrite('B.TXT')) + Str(Rewrite('C.TXT')) + Str(Rewrite('D.TXT')) + "
                "Str(Rewrite('ramtext'))",
                false, &slots),
            0);
  EXPECT_EQ(slots, "1230255");
}

}  // namespace
