// Handle checks of every export that takes a cursor or a relation, driven by
// the export list of zetcore.h itself, and the engine-wide calls of login,
// last error and texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/base/common.h"
#include "engine/base/userbreak.h"
#include "engine/interface/tests/interface_test_util.h"
#include "engine/interface/zeteng.h"
#include "engine/language/sysservices.h"
#include "engine/language/variables.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/settings/registry.h"

namespace {

using interface_test::InterfaceTest;
using Call = std::function<int32_t(int32_t)>;

// Every export of the header with its first parameter's name.
std::map<std::string, std::string> HeaderExports() {
  // The whole header named by ZETCORE_HEADER is read into one string, so the regex's \s can match
  // declarations that run over line breaks. If the file cannot be read, the string is empty and
  // the map comes back empty, which the size check in the test then rejects.
  std::ifstream in(ZETCORE_HEADER);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::map<std::string, std::string> exports;
  // Group 1 is the export's name and group 2 is its first parameter's name, after an optional
  // const, one type word and an optional star. For example, "ZET_EXPORT int32_t
  // ZetTableFirst(int32_t cursor)" yields {"ZetTableFirst", "cursor"}. Exports that do not return
  // int32_t are not matched.
  const std::regex declaration(R"(ZET_EXPORT\s+int32_t\s+(\w+)\s*\(\s*(?:const\s+)?\w+\s*\*?\s*(\w*))");
  for (std::sregex_iterator it(all.begin(), all.end(), declaration), end; it != end; ++it)
    exports[(*it)[1]] = (*it)[2];
  return exports;
}

// These globals are shared output targets for the calls below. The buffer holds 300 bytes, so each
// call given capacity 255 has room for its text plus the terminator.
char g_buffer[300];
double g_real;
ZetFieldSpec g_spec;
ZetRltnInfo g_info;
ZetIndexInfo g_index;
// This record buffer is shared by the record reads and writes; the test never checks its contents.
std::vector<uint8_t> g_record(4096);
// This compiled-code buffer is shared by Code() and the tokenize calls, so each compile overwrites
// the last one.
uint8_t g_code[256];
// Code compiled without a table.
const uint8_t* Code(const char* text) {
  // Cursor 0 compiles without a table. The returned pointer is always g_code, so its code holds
  // only until the next tokenize into g_code.
  EXPECT_EQ(ZetTokenize(0, g_code, text), 0);
  return g_code;
}

// One call per export that takes a cursor; each passes valid other arguments.
const std::map<std::string, Call>& CursorCalls() {
  // The map is built once on first use. Each entry turns a handle into the export's result: plain
  // functions where the cursor is the only argument, lambdas binding fixed valid arguments
  // otherwise. Keys must match the header's names exactly, because the test checks every cursor
  // export of the header against this map.
  static const std::map<std::string, Call> calls = {
      {"ZetTableDelete", ZetTableDelete},
      {"ZetTableClone", ZetTableClone},
      {"ZetTableCreateRelTable", [](int32_t h) { return ZetTableCreateRelTable(h, "NAME"); }},
      {"ZetTableCreateLinkedTable", [](int32_t h) { return ZetTableCreateLinkedTable(h, 1, nullptr); }},
      {"ZetTableAttach", ZetTableAttach},
      {"ZetTableRestore", ZetTableRestore},
      {"ZetSetPrimaryTable", ZetSetPrimaryTable},
      {"ZetTableGetRltnHdl", ZetTableGetRltnHdl},
      {"ZetTableGetRltnName", [](int32_t h) { return ZetTableGetRltnName(h, g_buffer, 255, 1); }},
      {"ZetTableGetRltnVersion", ZetTableGetRltnVersion},
      {"ZetTableGetNumFields", ZetTableGetNumFields},
      {"ZetTableSetAccess", [](int32_t h) { return ZetTableSetAccess(h, "Nummer", 1); }},
      {"ZetTableGetAccess", [](int32_t h) { return ZetTableGetAccess(h, g_buffer, 255); }},
      {"ZetTableGetAccessIndex", ZetTableGetAccessIndex},
      {"ZetTableFirst", ZetTableFirst},
      {"ZetTableLast", ZetTableLast},
      {"ZetTableMoveBy", [](int32_t h) { return ZetTableMoveBy(h, 1); }},
      {"ZetTableGotoMark", [](int32_t h) { return ZetTableGotoMark(h, 1); }},
      {"ZetTableSetRecNo", [](int32_t h) { return ZetTableSetRecNo(h, 1); }},
      {"ZetTableGetRecNo", ZetTableGetRecNo},
      {"ZetTableRecordCount", ZetTableRecordCount},
      {"ZetTableSetRelationSet", [](int32_t h) { return ZetTableSetRelationSet(h, 1, 0); }},
      {"ZetTableStartContinousRead", ZetTableStartContinousRead},
      {"ZetTableEndContinousRead", ZetTableEndContinousRead},
      {"ZetTableStartProtected", ZetTableStartProtected},
      {"ZetTableEndProtected", ZetTableEndProtected},
      {"ZetTableGetStr", [](int32_t h) { return ZetTableGetStr(h, "NAME", g_buffer, 255); }},
      {"ZetTableGetPrevStr", [](int32_t h) { return ZetTableGetPrevStr(h, "NAME", g_buffer, 255); }},
      {"ZetTableGetReal", [](int32_t h) { return ZetTableGetReal(h, "MENGE", &g_real); }},
      {"ZetTableGetRecord", [](int32_t h) { return ZetTableGetRecord(h, g_record.data()); }},
      {"ZetTableGetRecordSize", ZetTableGetRecordSize},
      {"ZetTableGetFieldSpec", [](int32_t h) { return ZetTableGetFieldSpec(h, 1, &g_spec); }},
      {"ZetTableGetRecordField",
       [](int32_t h) { return ZetTableGetRecordField(h, nullptr, 1, 3, nullptr, nullptr, g_buffer, 255); }},
      {"ZetTableGetFieldNo", [](int32_t h) { return ZetTableGetFieldNo(h, "NAME"); }},
      {"ZetTableGetIdInfo", [](int32_t h) { return ZetTableGetIdInfo(h, g_buffer, 255); }},
      {"ZetTableGetAutoNo", ZetTableGetAutoNo},
      {"ZetTableAppend", ZetTableAppend},
      {"ZetTableAppendDuplicate", ZetTableAppendDuplicate},
      {"ZetTableAppendConfirm", ZetTableAppendConfirm},
      {"ZetTableAppendCancel", ZetTableAppendCancel},
      {"ZetTableEdit", ZetTableEdit},
      {"ZetTableEditConfirm", ZetTableEditConfirm},
      {"ZetTableEditCancel", ZetTableEditCancel},
      {"ZetTableSetStr", [](int32_t h) { return ZetTableSetStr(h, "NAME", "x"); }},
      {"ZetTableSetRecord", [](int32_t h) { return ZetTableSetRecord(h, g_record.data()); }},
      {"ZetTableDeleteRecord", ZetTableDeleteRecord},
      {"ZetTableStartCommit", ZetTableStartCommit},
      {"ZetTableIsDirty", ZetTableIsDirty},
      {"ZetTableIsDirtyRecord", ZetTableIsDirtyRecord},
      {"ZetTableStartReport", [](int32_t h) { return ZetTableStartReport(h, 1, 0); }},
      {"ZetTableEndReport", ZetTableEndReport},
      {"ZetTableReadNextLinked", [](int32_t h) { return ZetTableReadNextLinked(h, 0); }},
      {"ZetTableRegisterEmbeddedRltn", [](int32_t h) { return ZetTableRegisterEmbeddedRltn(h, 1); }},
      {"ZetTableGetLinkInfo", [](int32_t h) { return ZetTableGetLinkInfo(h, "NAME", g_buffer, 255); }},
      {"ZetTableAppendWithIDInfo", [](int32_t h) { return ZetTableAppendWithIDInfo(h, "99"); }},
      {"ZetTableDeleteMarkedRecs", [](int32_t h) { return ZetTableDeleteMarkedRecs(h, nullptr, 0); }},
      // Delimited text files and replace.
      {"ZetTableImport",
       [](int32_t h) { return ZetTableImport(h, "", "KEIN.TXT", "", 0, 0, nullptr, 0, 1, nullptr, 0); }},
      {"ZetTableExport", [](int32_t h) { return ZetTableExport(h, "", "KEIN.TXT", 0, 1, 0, nullptr); }},
      {"ZetTableCheckReplacement", [](int32_t h) { return ZetTableCheckReplacement(h, "MENGE := 1"); }},
      {"ZetTableReplace", [](int32_t h) { return ZetTableReplace(h, "", "MENGE := 1", nullptr, 0); }},
      {"ZetExecuteJob", [](int32_t h) { return ZetExecuteJob(h, "X.JOB", 0, "", 0); }},
      {"ZetTableSetField", [](int32_t h) { return ZetTableSetField(h, 1, g_record.data(), g_buffer); }},
      {"ZetTableAppendLinked", [](int32_t h) { return ZetTableAppendLinked(h, h); }},
      {"ZetTableSetFormula", [](int32_t h) { return ZetTableSetFormula(h, "MENGE", "1", 0); }},
      {"ZetTableChangeRelEntry", [](int32_t h) { return ZetTableChangeRelEntry(h, 1, 0, 2); }},
      {"ZetTableGetBrowserCol",
       [](int32_t h) {
         // The marker is written first so the buffer can be checked afterwards. The lambda passes
         // on the call's result only if the buffer was left alone; otherwise it returns -999,
         // which no expected value equals.
         std::strcpy(g_buffer, "untouched");
         const int32_t result = ZetTableGetBrowserCol(h, "", g_buffer, 20);
         return std::strcmp(g_buffer, "untouched") == 0 ? result : -999;
       }},
      // Search, find and marks.
      {"ZetTableSearch", [](int32_t h) { return ZetTableSearch(h, "MENGE > 0", nullptr); }},
      {"ZetTableSearchContinue", [](int32_t h) { return ZetTableSearchContinue(h, nullptr); }},
      {"ZetTableFindRec", [](int32_t h) { return ZetTableFindRec(h, "NAMEN.IND", "A", nullptr); }},
      {"ZetTableMark", [](int32_t h) { return ZetTableMark(h, "MENGE > 0", 1, nullptr); }},
      {"ZetTableGetNumMarks", ZetTableGetNumMarks},
      {"ZetTableToggleMark", ZetTableToggleMark},
      {"ZetTableUnmark", ZetTableUnmark},
      {"ZetTableIsMarked", [](int32_t h) { return ZetTableIsMarked(h, -1); }},
      {"ZetTableSortMarkedRecs", [](int32_t h) { return ZetTableSortMarkedRecs(h, "NAME"); }},
      {"ZetTableMarkDoubles", [](int32_t h) { return ZetTableMarkDoubles(h, nullptr); }},
      {"ZetTableMarkFullText", [](int32_t h) { return ZetTableMarkFullText(h, nullptr); }},
      // Memo and blob transfer.
      {"ZetTableInitGetMemo", [](int32_t h) { return ZetTableInitGetMemo(h, "NOTIZ"); }},
      {"ZetTableInitPutMemo", [](int32_t h) { return ZetTableInitPutMemo(h, "NOTIZ"); }},
      {"ZetTableDonePutMemo", [](int32_t h) { return ZetTableDonePutMemo(h, "NOTIZ"); }},
      {"ZetTableInitGetBlob", [](int32_t h) { return ZetTableInitGetBlob(h, "BILD"); }},
      {"ZetTableInitPutBlob", [](int32_t h) { return ZetTableInitPutBlob(h, "BILD", 10); }},
      {"ZetTableDonePutBlob", [](int32_t h) { return ZetTableDonePutBlob(h, "BILD"); }},
      // Expressions: the compiling ones take an invalid cursor as no table.
      {"ZetCheckExpression", [](int32_t h) { return ZetCheckExpression(h, "1"); }},
      {"ZetAnalizeExpression", [](int32_t h) { return ZetAnalizeExpression(h, "1", nullptr, nullptr, nullptr); }},
      {"ZetTokenize", [](int32_t h) { return ZetTokenize(h, g_code, "1"); }},
      {"ZetTokenizeSelection", [](int32_t h) { return ZetTokenizeSelection(h, g_code, "1 = 1"); }},
      {"ZetSolve", [](int32_t h) { return ZetSolve(h, g_buffer, Code("1"), 255, 0); }},
      {"ZetExecMacro", [](int32_t h) { return ZetExecMacro(h, g_buffer, Code("1"), 255, 0); }},
      {"ZetEvalSelection", [](int32_t h) { return ZetEvalSelection(h, Code("1 = 1")); }},
  };
  // The same static map is returned on every call, so the lambdas live for the whole run.
  return calls;
}

// Same scheme for exports whose first parameter is named relation. ZetTableCreate appears here
// because its handle is a relation, not a cursor.
const std::map<std::string, Call>& RelationCalls() {
  static const std::map<std::string, Call> calls = {
      {"ZetRltnClose", ZetRltnClose},
      {"ZetRltnGetName", [](int32_t h) { return ZetRltnGetName(h, g_buffer, 255, 1); }},
      {"ZetRltnGetDir", [](int32_t h) { return ZetRltnGetDir(h, g_buffer, 255); }},
      {"ZetRltnGetParentRltn", [](int32_t h) { return ZetRltnGetParentRltn(h, g_buffer, 255); }},
      {"ZetRltnGetLinkIndex", ZetRltnGetLinkIndex},
      {"ZetRltnGetRelationTableName",
       [](int32_t h) { return ZetRltnGetRelationTableName(h, "NAME", g_buffer, 255); }},
      {"ZetRltnIsAdlRltn", ZetRltnIsAdlRltn},
      {"ZetRltnGetIndexNames", [](int32_t h) { return ZetRltnGetIndexNames(h, g_buffer, 255); }},
      {"ZetRltnGetIndexDesc", [](int32_t h) { return ZetRltnGetIndexDesc(h, "NAMEN.IND", g_buffer, 255, 0); }},
      {"ZetRltnCreateIndex", [](int32_t h) { return ZetRltnCreateIndex(h, "X", "NAME", 0, nullptr); }},
      {"ZetRltnDeleteIndex", [](int32_t h) { return ZetRltnDeleteIndex(h, "NAMEN.IND"); }},
      {"ZetRltnRefreshIndex", [](int32_t h) { return ZetRltnRefreshIndex(h, nullptr, nullptr); }},
      {"ZetRltnRecordCount", ZetRltnRecordCount},
      {"ZetRltnCreateFullTextIndex", [](int32_t h) { return ZetRltnCreateFullTextIndex(h, nullptr, nullptr); }},
      {"ZetRltnFullTextIndexGetIndexNames",
       [](int32_t h) { return ZetRltnFullTextIndexGetIndexNames(h, g_buffer, 255); }},
      {"ZetRltnFullTextIndexGetRelationNames",
       [](int32_t h) { return ZetRltnFullTextIndexGetRelationNames(h, 1, g_buffer, 255); }},
      {"ZetRltnGetInfo", [](int32_t h) { return ZetRltnGetInfo(h, &g_info); }},
      {"ZetTableCreate", ZetTableCreate},
      {"ZetRltnGetAutoNo", [](int32_t h) { return ZetRltnGetAutoNo(h, "1"); }},
      {"ZetIndexGetInfo", [](int32_t h) { return ZetIndexGetInfo(h, "NAMEN.IND", &g_index); }},
      {"ZetCheckIndexDescription", [](int32_t h) { return ZetCheckIndexDescription(h, "NAME"); }},
      {"ZetRltnRestructure",
       [](int32_t h) { return ZetRltnRestructure(h, "", 0, 2, 1, nullptr, 0, nullptr); }},
  };
  return calls;
}

// Attach and restore answer nothing; the identifier and mark tests answer
// "no"; the compiling exports compile without a table; a run on cursor 0
// takes the active cursor, and without one runs without a table.
int32_t ExpectedForBadCursor(const std::string& name, int32_t handle) {
  // These exports answer 0 on a bad cursor instead of the handle error.
  static const std::set<std::string> noAnswer = {
      "ZetTableAttach",     "ZetTableRestore",      "ZetTableReadNextLinked", "ZetTableRegisterEmbeddedRltn",
      "ZetTableIsMarked",   "ZetCheckExpression",   "ZetAnalizeExpression",   "ZetTokenize",
      "ZetTokenizeSelection", "ZetTableGetBrowserCol"};
  // Membership alone decides the answer; the handle's value does not matter for these.
  if (noAnswer.count(name)) return 0;
  // Cursor 0 with no active cursor runs without a table and succeeds. For example, ZetSolve on 0
  // expects 0, but on 51 expects -101.
  if (handle == 0 && (name == "ZetSolve" || name == "ZetExecMacro")) return 0;
  // Every other cursor export answers -101 for each bad handle.
  return -101;
}
// A restructure fails its first step on a bad handle as on its other
// checks there.
int32_t ExpectedForBadRelation(const std::string& name) {
  // ZetRltnIsAdlRltn answers 0 ("no"), ZetRltnRestructure answers -21, and every other relation
  // export answers -17.
  return name == "ZetRltnIsAdlRltn" ? 0 : name == "ZetRltnRestructure" ? -21 : -17;
}

// First this checks that the header's handle exports are all covered; then it calls each one with
// bad handles while a live cursor and relation look on.
TEST_F(InterfaceTest, EveryHandleExportRefusesBadHandlesAndTouchesNothing) {
  const auto exports = HeaderExports();
  // More than 70 exports must be found, so a header that was misread or left empty cannot pass the
  // coverage loop by matching nothing.
  ASSERT_GT(exports.size(), 70u);
  // Only exports whose first parameter is named cursor or relation are checked. A new export of
  // either kind with no map entry fails here.
  for (const auto& [name, first] : exports) {
    if (first == "cursor") {
      EXPECT_TRUE(CursorCalls().count(name)) << name << " has no bad-handle case";
    } else if (first == "relation") {
      EXPECT_TRUE(RelationCalls().count(name)) << name << " has no bad-handle case";
    }
  }

  // Exactly one relation is open from here on; the checks below compare against that count.
  const int32_t relation = OpenArticles();
  // This live cursor must stay unmoved, on record 1, through every bad-handle call.
  const int32_t keep = ZetTableCreate(relation);
  ASSERT_EQ(interface_test::AddArticle(keep, 1, "Apfel", 3), 0);
  // This cursor is created and deleted at once, so its number is a slot that was valid and is now
  // free.
  const int32_t freed = ZetTableCreate(relation);
  ASSERT_EQ(ZetTableDelete(freed), 0);

  for (const auto& [name, call] : CursorCalls()) {
    // The bad cursors are 0, 51 (one past the fifty cursors the engine gives out), -1, the freed
    // slot, and the live cursor's number plus 256. Each must be refused rather than reduced to a
    // slot.
    for (int32_t h : {0, 51, -1, freed, 256 + keep}) {
      SCOPED_TRACE(name + " with " + std::to_string(h));
      // The name and handle of each case are traced so a failing combination can be found.
      EXPECT_EQ(call(h), ExpectedForBadCursor(name, h));
      // Each bad call is followed by checks that the live cursor is still on record 1 and that no
      // relation was opened or closed.
      EXPECT_EQ(ZetTableGetRecNo(keep), 1);
      EXPECT_EQ(ZetGetNumRelations(), 1);
    }
  }
  for (const auto& [name, call] : RelationCalls()) {
    // The bad relations are 0, one past the open count, -1, and the live relation's number plus
    // 256. The count is still 1 at this point, so the second entry is 2.
    for (int32_t h : {0, ZetGetNumRelations() + 1, -1, 256 + relation}) {
      SCOPED_TRACE(name + " with " + std::to_string(h));
      // The live relation must be unaffected by every refused call.
      EXPECT_EQ(call(h), ExpectedForBadRelation(name));
      EXPECT_EQ(ZetGetNumRelations(), 1);
    }
  }
  // The live record's NAME is still "Apfel", so no refused write, replace or import reached it.
  EXPECT_EQ(interface_test::Field(keep, "NAME"), "Apfel");
}

// Each switch is set through the engine's own variables and read back through the export, then put
// back to its default.
TEST_F(InterfaceTest, SessionSettingsReachTheEngine) {
  EXPECT_EQ(ZetGetErrorCheck(), 0);
  // The switch is reset after the check, so later tests see the default 0 again.
  ZetVars::SetErrorCheckSwitch(true);
  EXPECT_EQ(ZetGetErrorCheck(), 1);
  ZetVars::SetErrorCheckSwitch(false);

  // Break starts enabled. ZetEnableBreak(0) turns it off, and ZetEnableBreak(2) turns it back on.
  EXPECT_TRUE(Common::BreakEnabled);
  EXPECT_EQ(ZetEnableBreak(0), 0);
  EXPECT_FALSE(Common::BreakEnabled);
  // With break disabled and no request pending, no user break is reported.
  EXPECT_FALSE(Common::UserBreakRequested());
  // A request the engine sets itself is still reported while user break is off. The flag is
  // cleared afterwards so it cannot leak into later tests.
  Common::BreakRequested = true;
  EXPECT_TRUE(Common::UserBreakRequested()) << "a break the engine asked for itself still counts";
  Common::BreakRequested = false;
  EXPECT_EQ(ZetEnableBreak(2), 0);
  EXPECT_TRUE(Common::BreakEnabled);

  // This path is 402 characters: two slashes around 400 'p's.
  const std::string longDirectory = "/" + std::string(400, 'p') + "/";
  EXPECT_EQ(ZetSetProjectDir(longDirectory.c_str()), 0);
  // Only the first 255 characters are kept, which is "/" followed by 254 'p's; the trailing slash
  // is lost.
  EXPECT_EQ(ZETEng::ProjectDirectory().view(), std::string_view(longDirectory).substr(0, 255));
  // The macro language's BaseDir answers the project directory, else the
  // current one.
  EXPECT_EQ(SysServices::ServiceHooks().baseDir().view(), ZETEng::ProjectDirectory().view());
  // Passing null clears the project directory to empty.
  EXPECT_EQ(ZetSetProjectDir(nullptr), 0);
  EXPECT_EQ(ZETEng::ProjectDirectory().view(), "");
  // With no project directory set, BaseDir falls back to the process's current directory.
  EXPECT_EQ(SysServices::ServiceHooks().baseDir().str(), platform::CurrentDirectory());
}

// PrivDir answers the private directory the host keeps for its user: the
// value "PrivateDir" under the host program's key in the registry, else
// what BaseDir answers.
TEST_F(InterfaceTest, PrivDirIsTheHostsPrivateDirectory) {
  // The previous value is saved first; the pointer tells an unset variable apart from an empty
  // one. It is then pointed at the test's temporary path and restored at the end.
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string savedValue = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", TempPath("config").c_str(), 1);
  // No PrivateDir value exists yet, so PrivDir answers what BaseDir does, which is the project
  // directory.
  EXPECT_EQ(ZetSetProjectDir("/projekt/"), 0);
  EXPECT_EQ(SysServices::ServiceHooks().privDir().str(), "/projekt/");
  win::HKEY key;
  // The key is built from the host program's name, so the value is read under that program's own
  // key.
  const std::string path = "Software\\Quorvel\\" + Common::ProgramName.str();
  ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_CURRENT_USER, path.c_str(), &key, nullptr), win::ERROR_SUCCESS);
  const char dir[] = "/home/anna/privat/";
  // The length passed leaves out the string's terminator.
  ASSERT_EQ(win::RegSetValueExA(key, "PrivateDir", win::REG_SZ, dir, uint32_t(sizeof dir - 1)), win::ERROR_SUCCESS);
  EXPECT_EQ(SysServices::ServiceHooks().privDir().str(), dir);
  // An empty PrivateDir value counts as no value, so PrivDir falls back to the project directory
  // again.
  ASSERT_EQ(win::RegSetValueExA(key, "PrivateDir", win::REG_SZ, "", 0), win::ERROR_SUCCESS);
  EXPECT_EQ(SysServices::ServiceHooks().privDir().str(), "/projekt/");
  win::RegCloseKey(key);
  // The project directory is cleared so later tests start with none.
  EXPECT_EQ(ZetSetProjectDir(nullptr), 0);
  // The environment is restored to what it was: reset if it was set, removed if it was absent.
  if (saved) setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST_F(InterfaceTest, OneClientLogsInAtATime) {
  // The version number is pinned exactly, so any change to it fails here.
  EXPECT_EQ(ZetGetVersion(), 4003);
  // Only one client may be logged in. Neither the same id nor another id can log in while one is
  // held.
  EXPECT_EQ(ZetLogin(7), 0);
  EXPECT_EQ(ZetLogin(7), -1);
  EXPECT_EQ(ZetLogin(8), -1);
  // Logging out an id that is not logged in changes nothing, so 9 is still refused.
  ZetLogout(8);
  EXPECT_EQ(ZetLogin(9), -1);
  // Only the logout of the holder frees the login for another id.
  ZetLogout(7);
  EXPECT_EQ(ZetLogin(9), 0);
}

TEST_F(InterfaceTest, LastErrorReadsOnceAndHonoursTheCapacity) {
  // Two cursors on one relation: a holds record 1 for editing, so b's edit of that same record is
  // refused and leaves an error behind.
  const int32_t relation = OpenArticles();
  const int32_t a = ZetTableCreate(relation), b = ZetTableCreate(relation);
  ASSERT_EQ(interface_test::AddArticle(a, 1, "Apfel", 3), 0);
  ASSERT_EQ(ZetTableFirst(b), 1);
  ASSERT_EQ(ZetTableEdit(a), 0);
  ASSERT_EQ(ZetTableEdit(b), -1);

  char text[64];
  std::memset(text, 'x', sizeof text);
  // With capacity 5, the code -105 comes back and the text written is the message's first five
  // characters plus a terminator.
  EXPECT_EQ(ZetGetLastError(text, 5), -105);
  EXPECT_STREQ(text, "Daten");
  // text[5] is the terminator and text[6] must still be 'x', so at most capacity + 1 bytes are
  // written.
  EXPECT_EQ(text[6], 'x') << "written beyond capacity + 1";
  // Reading the error clears it, so a second read answers 0 with empty text.
  EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), 0);
  EXPECT_STREQ(text, "");

  // Capacity 0 writes only the terminator; a negative one or no buffer
  // writes nothing.
  std::memset(text, 'x', sizeof text);
  // Capacity 0 writes only the terminator into text[0]; text[1] is left alone.
  EXPECT_EQ(ZetTableGetStr(a, "NAME", text, 0), 0);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(text[1], 'x');
  std::memset(text, 'x', sizeof text);
  // A negative capacity writes nothing and still answers 0.
  EXPECT_EQ(ZetTableGetStr(a, "NAME", text, -3), 0);
  EXPECT_EQ(text[0], 'x');
  // A null buffer is ignored and the call still answers 0.
  EXPECT_EQ(ZetTableGetStr(a, "NAME", nullptr, 10), 0);
}

TEST_F(InterfaceTest, NameListsWriteWholeNamesOnly) {
  const int32_t relation = OpenArticles();
  char names[256];
  // The index names come back separated by commas; three commas means four names, one of them
  // NAMEN.IND.
  ASSERT_EQ(ZetRltnGetIndexNames(relation, names, sizeof names - 1), 0);
  const std::string all = names;
  EXPECT_EQ(std::count(all.begin(), all.end(), ','), 3) << all;
  EXPECT_NE(all.find("NAMEN.IND"), std::string::npos) << all;
  // For example, with the second comma at position 19, cut is 22, which leaves room for only two
  // letters of the third name.
  const size_t cut = all.find(',', all.find(',') + 1) + 3;  // inside the third name
  ASSERT_EQ(ZetRltnGetIndexNames(relation, names, int32_t(cut)), 0);
  // The cut list ends just before the second comma, leaving out the partial name and its comma.
  EXPECT_EQ(std::string(names), all.substr(0, all.find(',', all.find(',') + 1)));
}

TEST_F(InterfaceTest, ScrambledCodesKeepTenCharacters) {
  char text[] = "ABCDEFGHIJKL";
  // Scrambling keeps only ten characters; the twelve given shrink to ten.
  ZetScrambleString(text);
  EXPECT_EQ(std::strlen(text), 10u);
  // A second scramble turns the first back, giving the first ten characters in plain form.
  ZetScrambleString(text);
  EXPECT_STREQ(text, "ABCDEFGHIJ");
  // A null string is accepted without effect.
  ZetScrambleString(nullptr);

  char data[] = "some record bytes";
  // Length 17 covers the text but not its terminator, so the buffer stays a C string for the
  // checks. Decrypting with the same length and key restores the original.
  ZetEncrypt(data, 17, 4711);
  EXPECT_STRNE(data, "some record bytes");
  ZetDecrypt(data, 17, 4711);
  EXPECT_STREQ(data, "some record bytes");
}

TEST_F(InterfaceTest, TheFiftyFirstCursorIsRefusedAndFreedSlotsComeBack) {
  const int32_t relation = OpenArticles();
  // Cursor numbers run from 1 to 50 in creation order.
  for (int i = 1; i <= 50; ++i) ASSERT_EQ(ZetTableCreate(relation), i);
  // The fifty-first cursor is refused with -2, whether by create or by clone.
  EXPECT_EQ(ZetTableCreate(relation), -2);
  EXPECT_EQ(ZetTableClone(3), -2);
  ASSERT_EQ(ZetTableDelete(17), 0);
  ASSERT_EQ(ZetTableDelete(4), 0);
  // After 17 and 4 are freed, the lowest free slot comes back first: create takes 4 and the
  // following clone takes 17.
  EXPECT_EQ(ZetTableCreate(relation), 4);
  EXPECT_EQ(ZetTableClone(1), 17);
}

TEST_F(InterfaceTest, RelationsOpenAndCloseAsAStack) {
  const int32_t first = OpenArticles();
  // Index files are named by their index, so the second table needs a
  // directory of its own.
  std::filesystem::create_directory(TempPath("lager"));
  const std::string second = editing_test::CreateArticles(TempPath("lager/LAGER.DAT"));
  const int32_t r2 = ZetRltnOpen(second.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
  ASSERT_EQ(r2, 2);
  // A relation is found both by its table name without extension and by its file name.
  EXPECT_EQ(ZetGetRltnHdl("LAGER"), 2);
  EXPECT_EQ(ZetGetRltnHdl("ARTIKEL.DAT"), 1);
  char name[64];
  ASSERT_EQ(ZetRltnGetName(r2, name, sizeof name - 1, 0), 0);
  EXPECT_STREQ(name, "LAGER");
  // With capacity 3, the name is cut to "LAG".
  ASSERT_EQ(ZetRltnGetName(r2, name, 3, 1), 0);
  EXPECT_STREQ(name, "LAG");
  EXPECT_EQ(ZetRltnIsAdlRltn(first), 1);
  // A second open of the same file is refused.
  EXPECT_LT(ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, interface_test::kAllRights), 0);
  EXPECT_EQ(ZetGetNumRelations(), 2);

  // A cursor whose table closed reaches nothing; its delete writes nothing.
  const int32_t c = ZetTableCreate(r2);
  // Closing relation 1 closes relation 2 too, which was opened after it, so none remain open.
  ASSERT_EQ(ZetRltnClose(first), 0);
  EXPECT_EQ(ZetGetNumRelations(), 0);
  const int32_t again = OpenArticles();
  ASSERT_EQ(again, 1);
  const int32_t r2again = ZetRltnOpen(second.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
  ASSERT_EQ(r2again, 2);
  // The old cursor stays bound to the table that closed, not to the number 2, so it answers -17
  // even after relation 2 is reopened.
  EXPECT_EQ(ZetTableFirst(c), -17);
  // Deleting the orphaned cursor still frees its slot, answers 0, and writes nothing.
  EXPECT_EQ(ZetTableDelete(c), 0);
  EXPECT_EQ(ZetRltnCloseAll(), 0);
  EXPECT_EQ(ZetGetNumRelations(), 0);
}

// A close that cannot write what the table keeps answers its error, from
// ZetRltnCloseAll as from ZetRltnClose; the tables are closed either way.
TEST_F(InterfaceTest, ACloseThatFailsIsAnsweredByEveryClose) {
  // The same scenario runs once through each of the two close calls.
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "ZetRltnCloseAll" : "ZetRltnClose");
    const int32_t r = OpenArticles();
    ASSERT_EQ(r, 1);
    const int32_t c = ZetTableCreate(r);
    // Each round appends its own pair of codes, 1 and 2 or 3 and 4, both named Birne.
    for (const char* code : {all ? "3" : "1", all ? "4" : "2"})
      interface_test::AppendTexts(c, {{"CODE", code}, {"NAME", "Birne"}});
    ASSERT_GE(ZetTableFirst(c), 0);
    // Deleting a record leaves changes that the close has to write.
    ASSERT_GE(ZetTableDeleteRecord(c), 0);
    // A write fault is set for the occurrences 1 to 50 of each of five file operations, so the
    // close cannot write what the table keeps.
    for (int n = 1; n <= 50; ++n)
      for (const platform::FileOp op : {platform::FileOp::Write, platform::FileOp::Sync, platform::FileOp::Delete,
                                        platform::FileOp::Directory, platform::FileOp::Truncate})
        platform::InjectFileFault(op, n, platform::kDosWriteFault);
    const int32_t closed = all ? ZetRltnCloseAll() : ZetRltnClose(r);
    // The faults are cleared right after the close, so neither the checks nor the next round are
    // hit by them.
    platform::ResetFileFaults();
    // The close answers -3, yet the relation count is 0: the table is closed in spite of the
    // failure.
    EXPECT_EQ(closed, -3);
    EXPECT_EQ(ZetGetNumRelations(), 0);
  }
}

TEST_F(InterfaceTest, IndexesAreListedDescribedCreatedAndDeleted) {
  const int32_t relation = OpenArticles();
  const int32_t c = ZetTableCreate(relation);
  ASSERT_EQ(interface_test::AddArticle(c, 1, "Birne", 5), 0);
  ASSERT_EQ(interface_test::AddArticle(c, 2, "Birne", 7), 0);
  char text[256];
  // Index names are matched regardless of letter case; an unknown name answers -16.
  EXPECT_EQ(ZetRltnGetIndexDesc(relation, "namen.ind", text, sizeof text - 1, 0), 0);
  EXPECT_STREQ(text, "NAME");
  EXPECT_EQ(ZetRltnGetIndexDesc(relation, "NOPE.IND", text, sizeof text - 1, 0), -16);

  // Asked unique over duplicate names: built, answered 1, error 30 kept.
  EXPECT_EQ(ZetRltnCreateIndex(relation, "NAMEN2", "NAME", 1, nullptr), 1);
  EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -30);
  // MENGE holds 5 and 7, which are distinct, so that unique index is built cleanly.
  EXPECT_EQ(ZetRltnCreateIndex(relation, "MENGE2", "MENGE", 1, nullptr), 0);

  // The index a cursor walks by stays; one below it moves the cursor's slot.
  ASSERT_EQ(ZetTableSetAccess(c, "MENGE2.IND", 0), 0);
  const int32_t slot = ZetTableGetAccessIndex(c);
  // The index a cursor walks by cannot be deleted and answers -27.
  EXPECT_EQ(ZetRltnDeleteIndex(relation, "MENGE2.IND"), -27);
  // NAMEN2 was created before MENGE2, so deleting it moves the cursor's index slot down by one
  // while its access name stays MENGE2.IND.
  EXPECT_EQ(ZetRltnDeleteIndex(relation, "NAMEN2.IND"), 0);
  EXPECT_EQ(ZetTableGetAccessIndex(c), slot - 1);
  ASSERT_EQ(ZetTableGetAccess(c, text, sizeof text - 1), 0);
  EXPECT_STREQ(text, "MENGE2.IND");
  // Null refreshes every index; an unknown index name answers -37.
  EXPECT_EQ(ZetRltnRefreshIndex(relation, nullptr, nullptr), 0);
  EXPECT_EQ(ZetRltnRefreshIndex(relation, "NOPE.IND", nullptr), -37);

  ZetIndexInfo info;
  ASSERT_EQ(ZetIndexGetInfo(relation, "Namen.ind", &info), 0);
  EXPECT_STREQ(info.name, "NAMEN.IND");
  EXPECT_EQ(info.keyLength, 21);
  EXPECT_GT(info.order, 0);
  EXPECT_EQ(info.height, 1);
  // The capacity is stored as a low and a high 16-bit half. For example, order 2 gives 131068,
  // with low half 65532 and high half 1.
  EXPECT_EQ(info.capacity[0] | (uint32_t(info.capacity[1]) << 16), uint32_t(info.order) * 65534u);
  // The record is filled with 0xAB so the test can show that a name with no index clears it rather
  // than leaving it untouched.
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(ZetIndexGetInfo(relation, "Nummer", &info), 0);
  EXPECT_EQ(info.name[0], 0);
  // The call still answers 0, but both the name and the page size read 0.
  EXPECT_EQ(info.pageSize, 0) << "an unknown name leaves the record zero";
}

// A unique index keeps out a second record with its key, as the index
// compares keys (letter case aside), also once the table is opened again;
// asked over keys the records hold twice, it is built non-unique (answer 1).
TEST_F(InterfaceTest, UniqueIndexesRefuseASecondRecordWithTheirKey) {
  using interface_test::AddArticle;
  int32_t relation = OpenArticles();
  int32_t c = ZetTableCreate(relation);
  ASSERT_EQ(AddArticle(c, 1, "Birne", 5), 0);
  ASSERT_EQ(AddArticle(c, 2, "Apfel", 7), 0);
  // "Birne" and "BIRNE" differ only in letter case, which the index ignores.
  ASSERT_EQ(AddArticle(c, 3, "BIRNE", 9), 0);
  char text[256];
  EXPECT_EQ(ZetRltnCreateIndex(relation, "GLEICH", "NAME", 1, nullptr), 1) << "Birne and BIRNE are one key";
  EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -30);
  // GLEICH was built as a non-unique index, so its description answers 0.
  EXPECT_EQ(ZetRltnGetIndexDesc(relation, "GLEICH.IND", text, sizeof text - 1, 0), 0);
  // MENGE holds 5, 7 and 9, all distinct, so EINMAL is built unique.
  ASSERT_EQ(ZetRltnCreateIndex(relation, "EINMAL", "MENGE", 1, nullptr), 0);

  // The record codes rise across both rounds; each refused append still uses up a code.
  int code = 10;
  for (const bool reopened : {false, true}) {
    SCOPED_TRACE(reopened ? "opened again" : "as created");
    // A description answer of 1 marks the index as unique, both as created and after reopening.
    EXPECT_EQ(ZetRltnGetIndexDesc(relation, "EINMAL.IND", text, sizeof text - 1, 0), 1);
    struct Case {
      const char* what;
      int menge;
      int32_t result;
    } const appends[] = {{"a taken key", 5, -26}, {"the key of the last record", 9, -26}, {"a new key", 20 + code, 0}};
    for (const Case& a : appends) {
      SCOPED_TRACE(a.what);
      EXPECT_EQ(AddArticle(c, ++code, "Kiwi", a.menge), a.result);
      // A refused append answers -26 and keeps error -30. It stays pending until it is canceled.
      if (a.result != 0) {
        EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -30);
        EXPECT_EQ(ZetTableAppendCancel(c), 0);
      }
    }
    // Apfel (record 2) takes a taken key, then keeps its own with a new name.
    ASSERT_EQ(ZetTableSetRecNo(c, 2), 2);
    ASSERT_EQ(ZetTableEdit(c), 0);
    ASSERT_EQ(ZetTableSetStr(c, "MENGE", "9"), 0);
    // Setting Apfel's MENGE to 9 collides with BIRNE's key, so the confirm is refused and the edit
    // must be canceled.
    EXPECT_EQ(ZetTableEditConfirm(c), -26);
    EXPECT_EQ(ZetTableEditCancel(c), 0);
    ASSERT_EQ(ZetTableEdit(c), 0);
    // Changing only the name keeps the key 7, so the confirm succeeds. The first round renames to
    // Quitte, the second back to Apfel.
    ASSERT_EQ(ZetTableSetStr(c, "NAME", reopened ? "Apfel" : "Quitte"), 0);
    EXPECT_EQ(ZetTableEditConfirm(c), 0);
    EXPECT_EQ(interface_test::Field(c, "MENGE"), "7");
    // Three records plus one new one per round: 4, then 5.
    EXPECT_EQ(ZetRltnRecordCount(relation), reopened ? 5 : 4);
    // The relation is closed and reopened with a fresh cursor, so the second round checks
    // uniqueness as it was read back from disk.
    ASSERT_EQ(ZetRltnClose(relation), 0);
    relation = OpenArticles();
    c = ZetTableCreate(relation);
  }
}

// A unique index over an expression (whose key description has no room for
// the ID mark) stays unique when the table is opened again and when the
// index is built anew; one built non-unique stays so.
TEST_F(InterfaceTest, AUniqueIndexOverAnExpressionStaysUnique) {
  using interface_test::AddArticle;
  int32_t relation = OpenArticles();
  int32_t c = ZetTableCreate(relation);
  ASSERT_EQ(AddArticle(c, 1, "Birne", 5), 0);
  ASSERT_EQ(AddArticle(c, 2, "Apfel", 7), 0);
  // The records hold MENGE 5 and 7, so their keys are 10 and 14.
  ASSERT_EQ(ZetRltnCreateIndex(relation, "DOPPELT", "(MENGE*2)", 1, nullptr), 0);
  ASSERT_EQ(ZetRltnCreateIndex(relation, "MEHRFACH", "(MENGE+1)", 0, nullptr), 0);
  char text[256];
  // The codes rise across every step; each step spends one code on a refused append and one on an
  // added one.
  int code = 10;
  for (const char* step : {"as created", "opened again", "built anew", "opened again after"}) {
    SCOPED_TRACE(step);
    if (std::string(step) == "built anew") { ASSERT_EQ(ZetRltnRefreshIndex(relation, "DOPPELT.IND", nullptr), 0); }
    EXPECT_EQ(ZetRltnGetIndexDesc(relation, "DOPPELT.IND", text, sizeof text - 1, 0), 1);
    EXPECT_EQ(ZetRltnGetIndexDesc(relation, "MEHRFACH.IND", text, sizeof text - 1, 0), 0);
    // MENGE 5 doubles to 10, the key Birne already holds.
    EXPECT_EQ(AddArticle(c, ++code, "Kiwi", 5), -26) << "MENGE*2 is taken";
    EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -30);
    EXPECT_EQ(ZetTableAppendCancel(c), 0);
    ++code;
    // A MENGE of 100 plus the code gives a new key each step: 112, 114, 116 and 118.
    EXPECT_EQ(AddArticle(c, code, "Kiwi", 100 + code), 0);
    // The rebuilt step skips the close, so the next step runs on the same handle.
    if (std::string(step) == "built anew") continue;
    ASSERT_EQ(ZetRltnClose(relation), 0);
    relation = OpenArticles();
    c = ZetTableCreate(relation);
  }
  // Two records plus one new one from each of the four steps.
  EXPECT_EQ(ZetRltnRecordCount(relation), 6);
}

}  // namespace

namespace {

// A table whose key descriptions were damaged on disk: a key part of a type
// no key compares (memo, relation, blob, unknown). The table file's
// identifier key is refused when the table opens (117); an index file's key
// takes that index out of use. Either way no call that compares keys
// (append, find, walk) raises: the host keeps running.
TEST_F(InterfaceTest, KeyPartsThatNoKeyComparesAreRefusedWhereTheyAreRead) {
  using interface_test::AddArticle;
  // This offset is counted back from the end of a freshly created table file, which still holds no
  // records.
  constexpr size_t kIdKeyFromEnd = 54;      // key description, then the identifier counter
  // This offset is counted from the start of the index file.
  constexpr size_t kIndexKeyType = 14 + 4;  // tree header, then part 1's type byte
  const std::string name = TempPath("NAMEN.IND");
  struct Case {
    const char* what;
    uint8_t type;
    bool inTable;  // the identifier key of the table file, else the NAMEN.IND key
  } const cases[] = {
      {"memo identifier part", 7, true},   {"relation identifier part", 12, true},
      {"blob identifier part", 11, true},  {"identifier part of type 30", 30, true},
      {"memo index part", 7, false},       {"unknown index part", 30, false},
  };
  // Each case starts from a newly created table with three records, damages one byte in one file,
  // and opens the table again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZetRltnCloseAll();
    editing_test::CreateArticles(Path());
    // The header size is read before any record is added, so the offset counted from the end lands
    // inside the header.
    const size_t header = interface_test::ReadFile(Path()).size();
    const int32_t filled = ZetTableCreate(OpenArticles());
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(AddArticle(filled, k, "Artikel " + std::to_string(k), k), 0);
    ZetRltnCloseAll();
    std::string bytes = interface_test::ReadFile(c.inTable ? Path() : name);
    // Exactly one byte is overwritten with the chosen type; the rest of the file is left
    // unchanged.
    bytes[c.inTable ? header - kIdKeyFromEnd + 4 : kIndexKeyType] = char(c.type);
    WriteTemp(c.inTable ? "ARTIKEL.DAT" : "NAMEN.IND", bytes);
    const int32_t r = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
    if (c.inTable) {
      // A damaged identifier key makes the open itself fail, with last error -117.
      EXPECT_LT(r, 0);
      char text[256];
      EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -117) << text;
      continue;
    }
    ASSERT_GT(r, 0);
    const int32_t cursor = ZetTableCreate(r);
    // With that index out of use, appends still succeed.
    for (int k = 4; k <= 6; ++k) EXPECT_EQ(AddArticle(cursor, k, "Artikel " + std::to_string(k), k), 0);
    uint8_t exact = 0;
    // The finds are called only to show they return without raising; their results are not
    // checked.
    ZetTableFindRec(cursor, "NAMEN.IND", "Artikel 2", &exact);
    ZetTableFindRec(cursor, "ARTIKEL.ID", "2", &exact);
    EXPECT_EQ(ZetTableSetAccess(cursor, "MENGE.IND", 0), 0);
    // A walk by another index still reaches all six records, three old and three new.
    EXPECT_EQ(interface_test::WalkNames(cursor).size(), 6u);
    // The cursor is freed here; the relation stays open until the next case's ZetRltnCloseAll.
    ZetTableDelete(cursor);
  }
}

}  // namespace
