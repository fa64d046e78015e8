// Expressions, selections, macros, variables, host commands and conversions
// through the exports.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/common.h"
#include "engine/base/datum.h"
#include "engine/interface/tests/interface_test_util.h"
#include "engine/language/variables.h"

namespace {

using interface_test::AddArticle;
using interface_test::InterfaceTest;

// Each test starts from OpenArticles with two added articles, code 1 "Apfel" with MENGE 3 and code
// 2 "Birne" with MENGE 5, and the cursor c_ on record 1; the expected answers below (MENGE * 2 =
// "6", MENGE / 4 = "0.75") rest on that record.
class Expressions : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    relation_ = OpenArticles();
    c_ = ZetTableCreate(relation_);
    ASSERT_EQ(AddArticle(c_, 1, "Apfel", 3), 0);
    ASSERT_EQ(AddArticle(c_, 2, "Birne", 5), 0);
    ASSERT_EQ(ZetTableSetRecNo(c_, 1), 1);
  }
  // Compiles and evaluates a text for a cursor: the answer and the text.
  std::pair<int32_t, std::string> Solve(int32_t cursor, const char* text, int32_t decimals = 0) {
    uint8_t code[256];
    EXPECT_EQ(ZetTokenize(cursor, code, text), 0) << text;
    // The text is preset so that a call that writes no result still shows "unchanged" in the
    // returned pair.
    char result[256] = "unchanged";
    // The capacity is one less than the buffer so the terminator fits; decimals reach only real
    // results, as in MENGE / 4 with 2 decimals giving "0.75".
    const int32_t answer = ZetSolve(cursor, result, code, sizeof result - 1, decimals);
    return {answer, result};
  }
  // The relation handle from OpenArticles; c_ is the cursor over it that the tests evaluate
  // against.
  int32_t relation_ = 0;
  int32_t c_ = 0;
};

TEST_F(Expressions, CompileFailuresAnswerAPositionAndRunFailuresAnError) {
  EXPECT_EQ(ZetCheckExpression(c_, "MENGE * 2 + 1"), 0);
  // An unknown field fails the compile with a positive answer, and ZetGetLastErrorPos then gives
  // back a text that holds the unknown name.
  const int32_t unknown = ZetCheckExpression(c_, "1 + NOFIELD");
  EXPECT_GT(unknown, 0);
  char line[256];
  ZetGetLastErrorPos(line, sizeof line - 1);
  EXPECT_NE(std::string(line).find("NOFIELD"), std::string::npos) << line;
  // "1" and 300 spaces make 301 characters; both the check and the compile answer 256 for a text
  // that long.
  const std::string tooLong = "1" + std::string(300, ' ');
  EXPECT_EQ(ZetCheckExpression(c_, tooLong.c_str()), 256);
  uint8_t code[256];
  EXPECT_EQ(ZetTokenize(c_, code, tooLong.c_str()), 256);
  EXPECT_EQ(code[0], 0) << "no code for a failed compile";
  // A compile that succeeds clears the record of the last one.
  EXPECT_EQ(ZetCheckExpression(c_, "MENGE"), 0);
  // After the successful compile of "MENGE" the position answer is 0 and the line is empty, so no
  // error from the earlier compiles remains.
  EXPECT_EQ(ZetGetLastErrorPos(line, sizeof line - 1), 0);
  EXPECT_STREQ(line, "");
}

TEST_F(Expressions, SolveEvaluatesForTheCursorsRecord) {
  // Record 1 holds MENGE 3, so 3 * 2 gives "6".
  EXPECT_EQ(Solve(c_, "MENGE * 2"), std::make_pair(0, std::string("6")));
  EXPECT_EQ(Solve(c_, "NAME"), std::make_pair(0, std::string("Apfel")));
  // The second cursor stands on record 2; its answer is "Birne" while c_ still answers "Apfel" and
  // stays on record 1.
  const int32_t other = ZetTableCreate(relation_);
  ASSERT_EQ(ZetTableSetRecNo(other, 2), 2);
  EXPECT_EQ(Solve(other, "NAME"), std::make_pair(0, std::string("Birne")));
  EXPECT_EQ(Solve(c_, "NAME"), std::make_pair(0, std::string("Apfel"))) << "each cursor its own record";
  EXPECT_EQ(ZetTableGetRecNo(c_), 1);

  // Expressions separated by ";": the last one counts; anything else
  // between them is error 56.
  EXPECT_EQ(Solve(c_, "1; MENGE + 1"), std::make_pair(0, std::string("4")));
  // A whole number behind ";" is a statement of its own, never a rounding
  // suffix.
  for (const auto& [text, answer] : {std::pair{"1;2", "2"}, {"1;2;3;4", "4"}, {"2.5;0", "0"}, {"1;00:00", "0"},
                                     {"1;Nein", "0"}, {"MENGE;2;MENGE", "3"}})
    EXPECT_EQ(Solve(c_, text), std::make_pair(0, std::string(answer))) << text;
  // Two expressions with no ";" between them answer -56, not the value of either one.
  EXPECT_EQ(Solve(c_, "1 2").first, -56);

  // Cursor 0 is the active cursor; without one the code runs without a
  // table.
  EXPECT_EQ(Solve(0, "2 + 2"), std::make_pair(0, std::string("4")));
  uint8_t code[256];
  ASSERT_EQ(ZetTokenize(c_, code, "NAME"), 0);
  char result[256];
  // 51 is no cursor handle here, so the solve is refused with -101.
  EXPECT_EQ(ZetSolve(51, result, code, 255, 0), -101);
  // Once other is the primary table, cursor 0 reads other's record 2 and NAME gives "Birne".
  ASSERT_EQ(ZetSetPrimaryTable(other), 0);
  EXPECT_EQ(ZetSolve(0, result, code, 255, 0), 0);
  EXPECT_STREQ(result, "Birne");
}

TEST_F(Expressions, RealsTakeTheirDecimalsAndMacrosAlwaysAComma) {
  // The decimal character is shared state; it is set to '.' for ZetSolve and RealToStr and
  // restored at the end of the test.
  const char saved = Common::GetDecimalChar();
  Common::SetDecimalChar('.');
  EXPECT_EQ(Solve(c_, "MENGE / 4", 2), std::make_pair(0, std::string("0.75")));
  uint8_t code[256];
  ASSERT_EQ(ZetTokenize(c_, code, "MENGE / 4"), 0);
  char result[256];
  // The same code run as a macro writes "0,75" with a comma, although the decimal character is
  // '.'.
  EXPECT_EQ(ZetExecMacro(c_, result, code, 255, 2), 0);
  EXPECT_STREQ(result, "0,75");
  char text[32];
  // 3.14159 to 3 decimals rounds to 3.142 and takes the '.' that is set.
  RealToStr(3.14159, 3, text, sizeof text - 1);
  EXPECT_STREQ(text, "3.142");
  Common::SetDecimalChar(saved);
}

TEST_F(Expressions, AnalyseTellsFieldsConstantsAndTables) {
  struct Case {
    const char* text;
    uint16_t kind;
  };
  // Kind 1 is a bare field name, spaces around it included; kind 3 is a computed expression. Bit 0
  // of low marks table 1 as read, and high, preset to 7, comes back 0.
  for (const Case& k : {Case{"NAME", 1}, Case{" MENGE ", 1}, Case{"MENGE + 1", 3}}) {
    SCOPED_TRACE(k.text);
    uint16_t kind = 0;
    uint32_t low = 0, high = 7;
    EXPECT_EQ(ZetAnalizeExpression(c_, k.text, &kind, &low, &high), 0);
    EXPECT_EQ(kind, k.kind);
    EXPECT_EQ(low & 1u, 1u) << "reads table 1";
    EXPECT_EQ(high, 0u);
  }
  uint16_t kind = 0;
  // A failed analysis, with null for both masks, still answers positive and sets kind 3.
  EXPECT_GT(ZetAnalizeExpression(c_, "1 + NOFIELD", &kind, nullptr, nullptr), 0);
  EXPECT_EQ(kind, 3);
}

TEST_F(Expressions, SelectionsDecideForTheCursorsRecord) {
  uint8_t code[256];
  ASSERT_EQ(ZetTokenizeSelection(c_, code, "MENGE > 4"), 0);
  // The same code answers differently for c_ (record 1, MENGE 3) and other (record 2, MENGE 5), so
  // each evaluation uses its own cursor's record.
  EXPECT_GT(ZetEvalSelection(c_, code), 0);
  const int32_t other = ZetTableCreate(relation_);
  ASSERT_EQ(ZetTableSetRecNo(other, 2), 2);
  EXPECT_EQ(ZetEvalSelection(other, code), 0);
  EXPECT_EQ(ZetEvalSelection(0, code), -101);
  // An incomplete condition is refused; an unknown field answers positive, as the expression
  // checks do.
  EXPECT_NE(ZetTokenizeSelection(c_, code, "MENGE > "), 0);
  EXPECT_GT(ZetTokenizeSelection(c_, code, "NOFIELD > 1"), 0);
}

// A condition that compiles but is no selection ("MENGE = = 2") is refused
// by every export that takes a condition, and the error names the text as
// it was written with the place where it goes wrong (the second "="), never
// a listing of the code made from it.
TEST_F(Expressions, AConditionThatIsNoSelectionShowsItsOwnTextAndWhereItIsWrong) {
  // The positions are character offsets: in "MENGE = = 2" the second "=" is at 8; a leading "$"
  // moves it to 9; in "MENGE > 1 = 2" the "=" is at 10.
  const struct {
    const char* text;
    int32_t position;  // 0-based, at the token where the check stopped
  } conditions[] = {{"MENGE = = 2", 8}, {"$MENGE = = 2", 9}, {"MENGE > 1 = 2", 10}};
  const struct {
    const char* name;
    std::function<int32_t(const char*)> call;
  } exports[] = {
      {"ZetTokenizeSelection",
       [this](const char* text) {
         uint8_t code[256];
         return ZetTokenizeSelection(c_, code, text);
       }},
      {"ZetTableSearch", [this](const char* text) { return ZetTableSearch(c_, text, nullptr); }},
      {"ZetTableMark", [this](const char* text) { return ZetTableMark(c_, text, 0, nullptr); }},
  };
  // All three exports meet all three conditions, nine cases in all; each one must leave the
  // caller's own text, its position, a negative error answer and a message that is not empty.
  for (const auto& e : exports)
    for (const auto& c : conditions) {
      SCOPED_TRACE(std::string(e.name) + " " + c.text);
      EXPECT_NE(e.call(c.text), 0);
      char line[256] = {};
      EXPECT_EQ(ZetGetLastErrorPos(line, sizeof line - 1), c.position);
      EXPECT_STREQ(line, c.text);
      char message[256] = {};
      EXPECT_LT(ZetGetLastError(message, sizeof message - 1), 0);
      EXPECT_STRNE(message, "");
    }
}

TEST_F(Expressions, IndexDescriptionsAreCheckedAgainstTheRelation) {
  EXPECT_EQ(ZetCheckIndexDescription(relation_, "NAME"), 0);
  EXPECT_NE(ZetCheckIndexDescription(relation_, "NOFIELD"), 0);
  // No relation is open under a handle one past relation_ here, so the check answers -17.
  EXPECT_EQ(ZetCheckIndexDescription(relation_ + 1, "NAME"), -17);
}

TEST_F(Expressions, VariablesAreDefinedSetAndScoped) {
  EXPECT_EQ(ZetDefineNewVar("ZAHL", 'R'), 0);
  // ZetSetVar evaluates its text, so the 'R' variable holds 2 * 21 and reads as "42".
  ASSERT_EQ(ZetSetVar("ZAHL", "2 * 21"), 0);
  EXPECT_EQ(Solve(0, "ZAHL"), std::make_pair(0, std::string("42")));
  EXPECT_EQ(ZetSetVar("NOPE", "1"), -1);
  EXPECT_LT(ZetSetVar("ZAHL", "1 +"), 0);
  EXPECT_LT(ZetDefineNewVar("OHNE", 'X'), 0) << "a declaration without a type";

  // Variables defined after ZetStartVarSection are gone at ZetEndVarSection, while ZAHL, defined
  // before the section, can still be set.
  ZetStartVarSection();
  EXPECT_EQ(ZetDefineNewVar("INNEN", 'S'), 0);
  EXPECT_EQ(ZetSetVar("INNEN", "\"abc\""), 0);
  EXPECT_EQ(Solve(0, "INNEN"), std::make_pair(0, std::string("abc")));
  ZetEndVarSection();
  EXPECT_EQ(ZetSetVar("INNEN", "\"abc\""), -1) << "the scope's variables are gone";
  EXPECT_EQ(ZetSetVar("ZAHL", "1"), 0);

  // The page number set to 4 and incremented once reads as 5 through system variable number 5.
  ZetVarsSetPageNo(4);
  ZetVarsIncPageNo();
  EXPECT_EQ(ZetVars::GetSystemVarInt(5), 5);
}

// The calls the host's exec procedure received.
std::vector<std::pair<int32_t, uint16_t>> g_exec;
// The host's exec procedure for the test: it records each call's kind and id and answers 0.
int16_t Exec(int32_t kind, uint16_t id, ZetArgDescriptor*) {
  g_exec.emplace_back(kind, id);
  return 0;
}

TEST_F(Expressions, RegisteredHostCommandsReachTheExecProcedure) {
  ZetCommandRecord records[2] = {};
  records[0].id = 7;
  std::strcpy(records[0].name, "PIEP");
  records[0].count = 0;
  records[0].result = 'R';
  // The id shares its low byte 7 with PIEP's; the expected calls show the exec procedure gets
  // 0x107, so the two commands stay apart.
  records[1].id = 0x107;  // the same low byte
  std::strcpy(records[1].name, "TUTE");
  std::strcpy(records[1].params, "S");
  records[1].count = 1;
  records[1].result = 'R';
  // Both registrations answer 230, the kind that each call to the exec procedure later carries.
  EXPECT_EQ(ZetRegisterCommands(0, records), 230);
  EXPECT_EQ(ZetRegisterCommands(2, records), 230);
  ZetSetExecProc(Exec);
  g_exec.clear();
  uint8_t code[256];
  char result[256];
  ASSERT_EQ(ZetTokenize(c_, code, "PIEP"), 0);
  EXPECT_EQ(ZetExecMacro(c_, result, code, 255, 0), 0);
  ASSERT_EQ(ZetTokenize(c_, code, "TUTE(\"x\")"), 0);
  EXPECT_EQ(ZetExecMacro(c_, result, code, 255, 0), 0);
  EXPECT_EQ(g_exec, (std::vector<std::pair<int32_t, uint16_t>>{{230, 7}, {230, 0x107}}));

  // InitCommands empties the registry, so "PIEP" no longer compiles; the exec procedure is reset
  // and the commands closed after that.
  InitCommands();
  EXPECT_GT(ZetTokenize(c_, code, "PIEP"), 0) << "the registry is empty again";
  ZetSetExecProc(nullptr);
  ExitCommands();
}

// A dBase file whose field has a type no table field takes (here one of
// another dialect) is refused as a damaged file; the engine goes on.
TEST_F(Expressions, DBaseFieldOfAnUnknownTypeIsRefused) {
  const std::string dbf = TempPath("TYPEN.DBF");
  ASSERT_EQ(ZetConvertToDBase(Path().c_str(), dbf.c_str(), nullptr), 0);
  {
    // The first field's type byte becomes one of another dialect.
    constexpr std::streamoff kFirstFieldType = 32 + 11;
    // The file is opened for reading and writing in binary mode, so the one byte is overwritten in
    // place and the file keeps its length.
    std::fstream file(dbf, std::ios::in | std::ios::out | std::ios::binary);
    // A dBase header is 32 bytes and the type byte sits at offset 11 of a field descriptor, so 43
    // is the first field's type.
    file.seekp(kFirstFieldType);
    file.put('Y');
  }
  EXPECT_EQ(ZetConvertFromDBase(dbf.c_str(), TempPath("TYPEN.DAT").c_str(), 0), -117);

  EXPECT_EQ(Solve(c_, "NAME").second, "Apfel") << "the engine goes on";
}

TEST(Conversions, DatesTimesAndReals) {
  uint16_t bad = 7;
  EXPECT_EQ(DateStrToLongInt("24.12.2026", &bad), DATUM::PackDate(2026, 12, 24));
  EXPECT_EQ(bad, 0);
  // A two-digit year is placed by a pivot: 26 and 29 give 2026 and 2029, 30 gives 1930.
  EXPECT_EQ(DateStrToLongInt("24.12.26", &bad), DATUM::PackDate(2026, 12, 24));
  EXPECT_EQ(DateStrToLongInt("kein Datum", &bad), 0);
  EXPECT_EQ(bad, 1);
  // A text that only begins with a date is none; typed dates as a user
  // enters them.
  const std::pair<const char*, int32_t> dates[] = {
      {"29.02.2000", DATUM::PackDate(2000, 2, 29)}, {"29.02.2001", 0},  {"31.04.2001", 0},
      {"29.2.1900", 0},                             {"29.2.2100", 0},   {"1.1.29", DATUM::PackDate(2029, 1, 1)},
      {"1.1.30", DATUM::PackDate(1930, 1, 1)},      {"12/31/99", DATUM::PackDate(1999, 12, 31)},
      {"01.01.20001", 0},                           {"24.12.2026 ", 0}, {"24.12.2026x", 0},
      {"31.12.9999", DATUM::PackDate(9999, 12, 31)}, {"1.1.10000", 0},
  };
  for (const auto& [date, packed] : dates) {
    EXPECT_EQ(DateStrToLongInt(date, &bad), packed) << date;
    EXPECT_EQ(bad, packed == 0 ? 1 : 0) << date;
  }
  char text[32];
  // A capacity of 9 cannot hold the 10 characters of "24.12.2026", so the text comes back empty,
  // not cut.
  LongIntToDateStr(DATUM::PackDate(2026, 12, 24), text, 9);
  EXPECT_STREQ(text, "");
  LongIntToDateStr(DATUM::PackDate(2026, 12, 24), text, 10);
  EXPECT_STREQ(text, "24.12.2026");
  // A time is minutes since midnight: 13:45 is 13 * 60 + 45 = 825.
  EXPECT_EQ(TimeStrToLongInt("13:45", &bad), 13 * 60 + 45);
  EXPECT_EQ(bad, 0);
  TimeStrToLongInt("25:99", &bad);
  EXPECT_EQ(bad, 1);
  LongIntToTimeStr(13 * 60 + 45, text, sizeof text - 1);
  EXPECT_STREQ(text, "13:45");
  ZetGetDate(text, sizeof text - 1);
  EXPECT_EQ(std::string(text).size(), 10u);
  ZetGetTime(text, sizeof text - 1);
  EXPECT_EQ(std::string(text).size(), 5u);
}

}  // namespace

namespace {

TEST(FunctionLists, NamesAndDescriptionsOfTheBuiltInFunctions) {
  // Group 200 holds the first system functions.
  const int32_t count = ZetGetFunctionCount(200);
  ASSERT_GT(count, 0);
  char name[64];
  uint32_t code = 0;
  // Names are numbered from 1 within a group; number count + 1 lies past the group and yields an
  // empty name, written at name + 32 so that the first name stays for the description lookup.
  ZetGetFunctionName(200, 1, name, sizeof name - 1, &code);
  ASSERT_NE(name[0], 0);
  ZetGetFunctionName(200, count + 1, name + 32, 31, &code);
  EXPECT_EQ(name[32], 0) << "beyond the group: empty";
  uint32_t params = 99, flag = 99;
  char help[256], signature[64];
  ASSERT_EQ(ZetGetFunctionDescription(name, &params, help, sizeof help - 1, signature, sizeof signature - 1, &flag), 0)
      << name;
  EXPECT_LT(params, 99u);
  EXPECT_NE(help[0], 0);
  // An unknown function name answers -203, and group -1 holds no functions.
  EXPECT_EQ(ZetGetFunctionDescription("KEINEFUNKTION", &params, help, 255, signature, 63, &flag), -203);
  EXPECT_EQ(ZetGetFunctionCount(-1), 0);
}

TEST(NetworkParameters, OnlyDefaults) {
  ZetNetParams params;
  // Filling the struct with 'x' shows that ZetGetDefaultNetParams writes every text it is checked
  // on, terminator included.
  std::memset(&params, 'x', sizeof params);
  ZetGetDefaultNetParams(&params);
  EXPECT_STREQ(params.lockingMode, "AUTO");
  EXPECT_STREQ(params.networkDirectory, "C:\\QMK");
  EXPECT_STREQ(params.userName, "Undefined");
  EXPECT_STREQ(params.other, "");
  EXPECT_EQ(ZetSetNetParams(&params), 0);
  uint16_t a = 1, b = 2, c = 3;
  char text[8] = "x";
  // The monitor info answers three zero counts and an empty text.
  EXPECT_EQ(ZetGetNetMonitorInfo(0, &a, &b, &c, text, 7), 0);
  EXPECT_EQ(a + b + c, 0);
  EXPECT_STREQ(text, "");
}

TEST_F(Expressions, StaticLinksAndDBaseFiles) {
  // A static link without "=" answers -54; one naming an unknown relation is refused with a
  // negative answer.
  EXPECT_EQ(ZetCheckStaticLink("ARTIKEL"), -54) << "no \"=\"";
  EXPECT_LT(ZetCheckStaticLink("NOPE[NAME]=ARTIKEL[NAME]"), 0);

  const std::string dbf = TempPath("AUSZUG.DBF");
  EXPECT_EQ(ZetConvertToDBase(Path().c_str(), dbf.c_str(), nullptr), 0);
  const std::string back = TempPath("ZURUECK.DAT");
  // The round trip through dBase gives back a table with both articles, opened here with rights
  // 15.
  ASSERT_EQ(ZetConvertFromDBase(dbf.c_str(), back.c_str(), 0), 0);
  const int32_t r = ZetRltnOpen(back.c_str(), "", 0, 15);
  ASSERT_GT(r, 0);
  EXPECT_EQ(ZetRltnRecordCount(r), 2);
  EXPECT_LT(ZetConvertFromDBase(TempPath("FEHLT.DBF").c_str(), back.c_str(), 0), 0);
}

}  // namespace

namespace {

using FormatCheck = interface_test::InterfaceTest;

TEST_F(FormatCheck, AcceptsValuesWithFormatSuffixesOnly) {
  struct Case {
    const char* text;
    int32_t result;
  };
  // Quoted texts, bracketed expressions and ":" width suffixes pass; an operator between values
  // answers -45, a ":" with nothing after it -41 and an unclosed bracket -56.
  const Case cases[] = {
      {"'abc'", 0},        {"'abc':10", 0},   {"(1 + 2)", 0},     {"'a' (3):5 'b'", 0},
      {"1 + 2", -45},      {"'a' + 'b'", -45}, {"'a' :", -41},    {"(1 +", -56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ZetCheckFormat(c.text), c.result);
  }
  // The refused token's offset is the one in the caller's text.
  const Case positions[] = {{"'abc' 12", 6}, {"'abc'   (1) 2:3", 12}, {"'x' (2) 'y' 5", 12}, {"1 + 2", 0}};
  for (const Case& c : positions) {
    SCOPED_TRACE(c.text);
    char source[256] = {};
    EXPECT_EQ(ZetCheckFormat(c.text), -45);
    EXPECT_EQ(ZetGetLastErrorPos(source, 255), c.result);
  }
}

}  // namespace
