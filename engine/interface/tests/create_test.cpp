// Tables made field by field through the exports, and restructured tables:
// the type table of creation, the screen layout, refused fields, and a
// restructure of a filled table (fields dropped, retyped and added, with
// indexes and memos) that keeps every record, also when a file operation
// fails at any step or the process is killed at any change of a file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/base/common.h"
#include "engine/base/lowfiles.h"
#include "engine/interface/tests/interface_test_util.h"
#include "engine/interface/zeteng.h"
#include "engine/language/tableservices.h"
#include "engine/storage/tests/zettable_test_util.h"
#include "engine/storage/zet06_create.h"
#include "engine/storage/zettable.h"
#include "platform/files.h"

namespace {

using interface_test::Field;
using interface_test::InterfaceTest;
using interface_test::kAllRights;
using interface_test::PeopleFields;

struct Def {
  const char* name;
  uint16_t type;
  uint16_t parameter = 0;
  int16_t source = 0;
  uint8_t properties = 0;
  const char* first = "";
  const char* second = "";
  uint16_t parameterHigh = 0;  // an identifier's start: the high half
};
std::vector<Def> g_defs;

void FieldProc(int32_t field, ZetFieldDef* def, uint32_t) {
  const Def& d = g_defs.at(size_t(field - 1));
  def->sourceField = d.source;
  std::strncpy(def->name, d.name, sizeof def->name - 1);
  def->properties = d.properties;
  std::strncpy(def->first, d.first, sizeof def->first - 1);
  std::strncpy(def->second, d.second, sizeof def->second - 1);
  def->type = d.type;
  def->parameter = d.parameter;
  def->parameterHigh = d.parameterHigh;
}

int32_t Create(const std::string& path, int32_t version, std::vector<Def> defs) {
  g_defs = std::move(defs);
  return ZetRltnCreate(path.c_str(), "", 0, version, int32_t(g_defs.size()), FieldProc, 0, 0);
}

std::string LastError() {
  char text[256];
  const int32_t e = ZetGetLastError(text, sizeof text - 1);
  return std::to_string(e) + " " + text;
}

enum : uint16_t { C, S, I, F, B, J, D, M, A, N, L, P, R, Z };

TEST_F(InterfaceTest, CreationBuildsEachFieldTypeByTheTable) {
  const std::string path = TempPath("TYPEN.DAT");
  ASSERT_EQ(Create(path, 2,
                   {{"C1", C, 0, 0, 8}, {"S1", S, 1, 0, 1, "1"}, {"S20", S, 20}, {"I", I}, {"F", F, 2}, {"B", B},
                    {"J", J}, {"D", D}, {"M", M}, {"A", A, 0, 0, 0, "rot,gelb,gruen"}, {"P", P}, {"Z", Z, 0, 0, 8},
                    {"W", F, 1, 0, 2, "1\r\n100"}}),
            0)
      << LastError();
  const int32_t r = ZetRltnOpen(path.c_str(), "", 0, kAllRights);
  ASSERT_GT(r, 0) << LastError();
  const ZetTable::TZetTable& t = *ZetTable::Table(r);
  struct Want {
    uint8_t type, size, width;
  };
  const std::vector<Want> want = {{C, 0, 1},  {C, 0, 1},  {S, 20, 20}, {I, 1, 10}, {F, 7, 242}, {B, 0, 10}, {J, 0, 4},
                                  {D, 3, 10}, {M, 3, 4},  {A, 0, 243}, {P, 3, 4},  {Z, 2, 5},   {F, 7, 241}};
  ASSERT_EQ(t.fieldCount, want.size());
  for (uint16_t n = 1; n <= t.fieldCount; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(t.FieldType(n), want[n - 1].type);
    EXPECT_EQ(t.SizeCode(n), want[n - 1].size);
    EXPECT_EQ(t.Shown(n), want[n - 1].width);
  }
  EXPECT_EQ(t.TypeByte(12) & ZetTable::kTypeNullable, ZetTable::kTypeNullable) << "Z keeps its null flag";
  EXPECT_EQ(t.TypeByte(1) & ZetTable::kTypeNullable, 0) << "C never has one";
  EXPECT_EQ(t.StoredName(3), "S20: ");
  EXPECT_TRUE(t.hasMemoFile);
  EXPECT_TRUE(t.hasBlobFile);

  // The fields are found by their names; the choice list, the range and
  // the null flag come back through ZetTableGetFieldSpec.
  const int32_t cursor = ZetTableCreate(r);
  ZetFieldSpec described;
  ASSERT_EQ(ZetTableGetFieldSpec(cursor, 10, &described), 0);
  EXPECT_STREQ(described.name, "A");
  EXPECT_STREQ(described.extra, "rot,gelb,gruen");
  ASSERT_EQ(ZetTableGetFieldSpec(cursor, 13, &described), 0);
  EXPECT_STREQ(described.formula, "1.0\r\n100.0");
  EXPECT_EQ(ZetTableGetFieldNo(cursor, "S20"), 3);
  ASSERT_EQ(ZetTableAppend(cursor), 0);
  ASSERT_EQ(ZetTableSetStr(cursor, "S20", "Hallo"), 0);
  ASSERT_EQ(ZetTableAppendConfirm(cursor), 0);
  EXPECT_EQ(Field(cursor, "S20"), "Hallo");
  ZetRltnCloseAll();

  // A version-1 table stores reals in 6 bytes.
  const std::string old = TempPath("ALT.DAT");
  ASSERT_EQ(Create(old, 1, {{"F", F, 2}}), 0) << LastError();
  const int32_t r1 = ZetRltnOpen(old.c_str(), "", 0, kAllRights);
  ASSERT_GT(r1, 0);
  EXPECT_EQ(ZetTable::Table(r1)->SizeCode(1), ZetTable::kSizeReal6);
}

TEST_F(InterfaceTest, ChoiceListsAreWordsSeparatedByBlanksAndAnOptionalComma) {
  // ZetTableGetFieldSpec lists the choices in name form, up to the first empty
  // one (a single blank).
  struct Case {
    const char* text;
    const char* choices;
    uint8_t count;
    const char* value;  // set as text and read back as the same choice
  };
  const Case cases[] = {
      {"rot gruen blau", "rot,gruen,blau", 3, "gruen"},
      {"rot,gruen,blau", "rot,gruen,blau", 3, "blau"},
      {"Rot, Gr\xFCn, Blau", "Rot,Gr\xFCn,Blau", 3, "Gr\xFCn"},
      {"'dunkel rot' \"hell blau\" , x^y", "dunkel_rot,hell_blau,xy", 3, "hell_blau"},
      {"a,,b", "a", 3, "a"},
      {"eins / zwei", "eins,zwei", 2, "zwei"},
      {"a b c d e f g h i j k l m n o p q", "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o", 15, "o"},
      {"Zwanzigzeichenundmehr", "Zwanzigzeichenundmeh", 1, "Zwanzigzeichenundmeh"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = TempPath("WAHL" + std::to_string(++n) + ".DAT");
    ASSERT_EQ(Create(path, 2, {{"X", I}, {"A", A, 0, 0, 0, c.text}}), 0) << LastError();
    const int32_t r = ZetRltnOpen(path.c_str(), "", 0, kAllRights);
    ASSERT_GT(r, 0) << LastError();
    const int32_t cursor = ZetTableCreate(r);
    ZetFieldSpec described;
    ASSERT_EQ(ZetTableGetFieldSpec(cursor, 2, &described), 0);
    EXPECT_STREQ(described.extra, c.choices);
    EXPECT_EQ(ZetTable::Table(r)->Shown(2), 240 + c.count);
    ASSERT_EQ(ZetTableAppend(cursor), 0);
    ASSERT_EQ(ZetTableSetStr(cursor, "X", "1"), 0);
    EXPECT_EQ(ZetTableSetStr(cursor, "A", c.value), 0);
    ASSERT_EQ(ZetTableAppendConfirm(cursor), 0);
    EXPECT_EQ(Field(cursor, "A"), c.value);
    ZetRltnCloseAll();
  }
}

// Values no record of the table may hold (a choice number beyond 15, which
// the text parser takes; a text longer than its field in a record the host
// puts; a negative link, which the link field's own range holds) would make
// record 1 look read with a wrong key, and the table would no longer open.
// The confirm refuses them (44, naming the field; an append or edit stays
// open), and the table opens with its records after.
TEST_F(InterfaceTest, ValuesNoRecordMayHoldAreRefusedAndTheTableStillOpens) {
  // Puts the value that no record holds into the cursor's record buffer.
  using Put = void (*)(int32_t cursor);
  struct Case {
    const char* field;
    Put put;
    const char* held;  // a value the field holds
  } const cases[] = {
      {"A", [](int32_t c) { ASSERT_EQ(ZetTableSetStr(c, "A", "\xFF"), 0); }, "gelb"},
      {"S",
       [](int32_t c) {
         std::vector<uint8_t> record(size_t(ZetTableGetRecordSize(c)));
         ASSERT_EQ(ZetTableGetRecord(c, record.data()), 0);
         uint8_t text[256];
         std::memset(text, 'Q', sizeof text);
         text[0] = 11;  // one more than the field holds
         ASSERT_EQ(ZetTableSetField(c, 3, record.data(), text), 0);
         ASSERT_EQ(ZetTableSetRecord(c, record.data()), 0);
       },
       "Quitte"},
      {"L", [](int32_t c) { ASSERT_EQ(ZetTableSetStr(c, "L", "-5"), 0); }, "7"},
      {"L", [](int32_t c) { ASSERT_EQ(ZetTableSetStr(c, "L", "-2147483648"), 0); }, "2147483647"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string path = TempPath("PLAUS" + std::to_string(++n) + ".DAT");
    ASSERT_EQ(Create(path, 2, {{"X", I}, {"A", A, 0, 0, 0, "rot,gelb"}, {"S", S, 10}, {"L", L, 0, 0, 0, "", "@"}}),
              0)
        << LastError();
    int32_t r = ZetRltnOpen(path.c_str(), "", 0, kAllRights);
    ASSERT_GT(r, 0) << LastError();
    int32_t cursor = ZetTableCreate(r);
    ASSERT_EQ(ZetTableAppend(cursor), 0);
    ASSERT_EQ(ZetTableSetStr(cursor, "X", "1"), 0);
    c.put(cursor);
    EXPECT_EQ(ZetTableAppendConfirm(cursor), -25);
    EXPECT_EQ(LastError(), std::string("-44 Typen stimmen nicht \xFC" "berein: ") + c.field);
    ASSERT_EQ(ZetTableSetStr(cursor, c.field, c.held), 0);
    ASSERT_EQ(ZetTableAppendConfirm(cursor), 0) << LastError();
    ASSERT_EQ(ZetTableEdit(cursor), 0);
    c.put(cursor);
    EXPECT_EQ(ZetTableEditConfirm(cursor), -25);
    EXPECT_EQ(ZetTableEditCancel(cursor), 0);
    ZetRltnCloseAll();
    r = ZetRltnOpen(path.c_str(), "", 0, kAllRights);
    ASSERT_GT(r, 0) << LastError();
    cursor = ZetTableCreate(r);
    EXPECT_EQ(ZetRltnRecordCount(r), 1);
    ASSERT_EQ(ZetTableFirst(cursor), 1);
    EXPECT_EQ(Field(cursor, "X"), "1");
    EXPECT_EQ(Field(cursor, c.field), c.held);
    ZetRltnCloseAll();
  }
}

// A number a field cannot hold is refused where it enters: ZetTableSetStr
// answers -7 and the field keeps its value, a macro that assigns it stops
// with run error 44 naming the field. 99999 never becomes -31073, 70000
// never 4464; what each field holds at its ends is taken.
TEST_F(InterfaceTest, NumbersAFieldCannotHoldAreRefusedWhereTheyEnter) {
  const std::string path = TempPath("RANGE.DAT");
  ASSERT_EQ(Create(path, 2, {{"X", I}, {"K", B}, {"V", L, 0, 0, 0, "", "@"}, {"Z", Z}}), 0) << LastError();
  const int32_t r = ZetRltnOpen(path.c_str(), "", 0, kAllRights);
  ASSERT_GT(r, 0) << LastError();
  const int32_t cursor = ZetTableCreate(r);
  ASSERT_EQ(ZetTableAppend(cursor), 0);
  const struct {
    const char* field;
    const char* value;
    int32_t answer;
    const char* held;  // the field afterwards
  } cases[] = {
      {"X", "32767", 0, "32767"},  {"X", "99999", -7, "32767"},  {"X", "-32768", 0, "-32768"},
      {"X", "70000", -7, "-32768"}, {"K", "255", 0, "255"},       {"K", "256", -7, "255"},
      {"K", "-1", -7, "255"},       {"V", "2147483647", 0, "2147483647"},
      {"V", "2147483648", -7, "2147483647"},                      {"Z", "24:00", 0, "24:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value);
    EXPECT_EQ(ZetTableSetStr(cursor, c.field, c.value), c.answer);
    EXPECT_EQ(Field(cursor, c.field), c.held);
  }
  for (const auto& [text, field] : {std::pair{"X := 99999", "X"}, {"K := 300", "K"}, {"Z := 1441", "Z"},
                                    {"V := 3000000000", "V"}}) {
    SCOPED_TRACE(text);
    uint8_t code[256];
    ASSERT_EQ(ZetTokenize(cursor, code, text), 0) << LastError();
    char result[256];
    EXPECT_EQ(ZetExecMacro(cursor, result, code, 255, 0), -44);
    EXPECT_EQ(LastError(), std::string("-44 Typen stimmen nicht \xFC" "berein: ") + field);
  }
  ASSERT_EQ(ZetTableAppendConfirm(cursor), 0) << LastError();
  EXPECT_EQ(Field(cursor, "X"), "-32768");
  ZetRltnCloseAll();
}

TEST_F(InterfaceTest, CreationLaysFieldsOutInColumnsOf18Rows) {
  std::vector<Def> defs;
  static std::vector<std::string> names;
  names.clear();
  for (int i = 1; i <= 20; ++i) names.push_back("F" + std::to_string(i));
  for (const std::string& n : names) defs.push_back({n.c_str(), I});
  const std::string path = TempPath("LAYOUT.DAT");
  ASSERT_EQ(Create(path, 2, defs), 0) << LastError();
  const int32_t r = ZetRltnOpen(path.c_str(), "", 0, kAllRights);
  ASSERT_GT(r, 0);
  const ZetTable::TZetTable& t = *ZetTable::Table(r);
  EXPECT_EQ(t.Descriptor(1)[ZetTable::kDescLayoutLine], 1);
  EXPECT_EQ(t.Descriptor(18)[ZetTable::kDescLayoutLine], 18);
  EXPECT_EQ(t.Descriptor(19)[ZetTable::kDescLayoutLine], 1 | (1 << 6)) << "column 1, row 1";
  EXPECT_EQ(t.Descriptor(20)[ZetTable::kDescLayoutLine], 2 | (1 << 6));
}

TEST_F(InterfaceTest, CreationRefusesBadFieldsAndLeavesNoFiles) {
  struct Case {
    const char* what;
    std::vector<Def> defs;
    int32_t result;
    int32_t error;
  };
  std::vector<Def> tenLinks;
  static const char* linkNames[] = {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9", "L10"};
  for (const char* name : linkNames) tenLinks.push_back({name, L, 0, 0, 0, "", "ZIEL"});
  const std::vector<Case> cases = {
      {"empty choice list", {{"X", I}, {"A", A}}, -14, -68},
      {"string of length 0", {{"S", S, 0}}, -14, -68},
      {"range that does not compile", {{"W", F, 2, 0, 2, "1 +"}}, -14, -70},
      {"range of one value", {{"W", F, 2, 0, 2, "7"}}, -14, -70},
      {"tenth link field", tenLinks, -14, -73},
      {"identifier key that does not compile", {{"NR", N, 1, 0, 0, "", "NICHTDA"}}, -18, 0},
      // A table numbers its records through one identifier field only.
      {"second identifier field", {{"NR", N, 1, 0, 0, "", "X"}, {"NR2", N, 1, 0, 0, "", "X"}, {"X", S, 10}}, -14,
       -76},
      // An identifier starts at a number its records can hold.
      {"negative identifier start", {{"NR", N, 0xFFFB, 0, 0, "", "X", 0xFFFF}, {"X", S, 10}}, -14, -44},
      {"identifier start past the 32-bit range", {{"NR", N, 0, 0, 0, "", "X", 0x8000}, {"X", S, 10}}, -14, -44},
      // Type codes past Z name no type, also where their low bits would.
      {"type code 14", {{"X", I}, {"T", 14}}, -14, -68},
      {"type code 99", {{"T", 99, 2}}, -14, -68},
      {"type code 0x102", {{"T", 0x102}}, -14, -68},
      // A field is found by its name as the engine compares names: a second
      // field of the same name, or one without a name, could not be.
      {"two fields of one name", {{"ORT", S, 10}, {"ORT", I}}, -14, -71},
      {"names that differ in case, umlauts too", {{"\xD6lstand", I}, {"X", I}, {"\xF6LSTAND", F, 2}}, -14, -71},
      {"a blank where the other has _", {{"NEUE MENGE", I}, {"neue_menge", I}}, -14, -71},
      {"a link field named as a field before it", {{"KUNDE", S, 10}, {"kunde", L, 0, 0, 0, "", "ZIEL"}}, -14, -71},
      {"an empty name", {{"X", I}, {"", I}}, -14, -14},
      {"a name of blanks", {{"   ", S, 5}}, -14, -14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = TempPath("FALSCH.DAT");
    EXPECT_EQ(Create(path, 2, c.defs), c.result);
    char text[256];
    const int32_t e = ZetGetLastError(text, sizeof text - 1);
    if (c.error != 0) {
      EXPECT_EQ(e, c.error) << text;
    }
    EXPECT_FALSE(platform::FileExists(path));
  }
}

// The identifier's start is the first number handed out, up to the largest
// a record holds.
TEST_F(InterfaceTest, AnIdentifierStartsAtItsGivenNumber) {
  for (const uint32_t start : {0u, 1u, 70000u, uint32_t(INT32_MAX)}) {
    SCOPED_TRACE(start);
    const std::string path = TempPath("START" + std::to_string(start) + ".DAT");
    ASSERT_EQ(Create(path, 2, {{"NR", N, uint16_t(start), 0, 0, "", "X", uint16_t(start >> 16)}, {"X", S, 10}}), 0)
        << LastError();
    const int32_t r = ZetRltnOpen(path.c_str(), "", 0, kAllRights);
    ASSERT_GT(r, 0) << LastError();
    const int32_t c = ZetTableCreate(r);
    ASSERT_EQ(ZetTableAppend(c), 0) << LastError();
    ASSERT_EQ(ZetTableSetStr(c, "X", "a"), 0);
    ASSERT_EQ(ZetTableAppendConfirm(c), 0) << LastError();
    EXPECT_EQ(ZetTableGetAutoNo(c), int32_t(std::max(start, 1u)));
    ZetRltnCloseAll();
  }
}

// The names of the files in a folder, sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// NewTable copies a table's fields into a new empty table, with the relation
// tables of its relation fields, which carry the fields' names. Beside the
// table copied they exist already: the copy answers 72 and takes back every
// file it made, so a second try finds none of them. Where only the second
// relation table exists, the first one, made already, goes too, and the
// table that stood there stays as it was; in a folder of its own the copy is
// made whole.
TEST_F(InterfaceTest, ANewTableThatCannotBeMadeWholeLeavesNoFileOfItsOwn) {
  ASSERT_EQ(Create(TempPath("LEUTE.DAT"), 2,
                   {{"NR", N, 1, 0, 0, "", "NAME"}, {"NAME", S, 20}, {"KAUFT", R, 0, 0, 0, "", "@"},
                    {"KENNT", R, 0, 0, 0, "", "@"}}),
            0)
      << LastError();
  const int32_t r = ZetRltnOpen(TempPath("LEUTE.DAT").c_str(), "", 0, kAllRights);
  ASSERT_GT(r, 0) << LastError();
  const int32_t c = ZetTableCreate(r);
  const auto newTable = [&](const std::string& path) {
    uint8_t code[512];
    const std::string call = "NewTable(LEUTE, '" + path + "')";
    EXPECT_EQ(ZetTokenize(c, code, call.c_str()), 0) << LastError();
    char out[64] = {};
    EXPECT_EQ(ZetSolve(c, out, code, sizeof out - 1, 0), 0) << LastError();
    return std::string(out);
  };
  const std::vector<std::string> before = FilesIn(TempDir());
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(newTable(TempPath("KOPIE.DAT")), "72");
    EXPECT_EQ(FilesIn(TempDir()), before);
  }
  const std::filesystem::path half = std::filesystem::path(TempDir()) / "HALB";
  std::filesystem::create_directory(half);
  { std::ofstream(half / "KENNT.REL") << "alt"; }
  EXPECT_EQ(newTable((half / "KOPIE.DAT").string()), "72");
  EXPECT_EQ(FilesIn(half), std::vector<std::string>{"KENNT.REL"});
  const std::filesystem::path whole = std::filesystem::path(TempDir()) / "GANZ";
  std::filesystem::create_directory(whole);
  EXPECT_EQ(newTable((whole / "KOPIE.DAT").string()), "0");
  const std::vector<std::string> made = FilesIn(whole);
  for (const char* name : {"KOPIE.DAT", "KAUFT.REL", "KENNT.REL"})
    EXPECT_NE(std::find(made.begin(), made.end(), name), made.end()) << name;
  EXPECT_EQ(ZetTableDelete(c), 0);
  ZetRltnCloseAll();
}

// A table made through the exports is made whole, with the relation tables
// of its relation fields, or not at all. Where the second relation table's
// file stands in the folder already, the create answers -14 with 72, and
// the folder holds what it held, that file untouched, also on a second try.
// An identifier key that does not compile is refused before any file is
// written, also one that names a relation field or goes through one. With
// the folder free the table is made whole.
TEST_F(InterfaceTest, ATableThatCannotBeMadeWholeThroughTheExportsLeavesNoFile) {
  const std::filesystem::path folder = std::filesystem::path(TempDir()) / "NEU";
  std::filesystem::create_directory(folder);
  { std::ofstream(folder / "KENNT.REL") << "alt"; }
  const std::string path = (folder / "LEUTE.DAT").string();
  const auto fields = [](const char* key) {
    return std::vector<Def>{{"NR", N, 1, 0, 0, "", key},
                            {"NAME", S, 20},
                            {"KAUFT", R, 0, 0, 0, "", "@"},
                            {"KENNT", R, 0, 0, 0, "", "@"}};
  };
  const std::vector<std::string> before = {"KENNT.REL"};
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(Create(path, 2, fields("NAME")), -14);
    char text[256];
    EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -72) << text;
    EXPECT_EQ(FilesIn(folder), before);
  }
  std::ifstream kept(folder / "KENNT.REL");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "alt");
  std::filesystem::remove(folder / "KENNT.REL");
  for (const char* key : {"NICHTDA", "KAUFT", "KAUFT.NAME", "NAME, KENNT"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Create(path, 2, fields(key)), -18);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{});
  }
  ASSERT_EQ(Create(path, 2, fields("NAME")), 0) << LastError();
  const std::vector<std::string> made = FilesIn(folder);
  for (const char* name : {"LEUTE.DAT", "KAUFT.REL", "KENNT.REL"})
    EXPECT_NE(std::find(made.begin(), made.end(), name), made.end()) << name;
}

// A file written before names were checked may hold two fields of one name:
// it opens, the name finds the first of them and the number each.
TEST_F(InterfaceTest, ATableThatHoldsTwoFieldsOfOneNameOpensAsBefore) {
  auto t = zettable_test::MakeTable(2, {{"ORT", Common::kTypeString, 10, 10}, {"ort", Common::kTypeString, 10, 10}});
  const std::string path = TempPath("DOPPELT.DAT");
  ASSERT_EQ(Zet06::CreateTable(*t, path, Common::ScrambleString(""), false, 0, 0), 0);
  const int32_t r = ZetRltnOpen(path.c_str(), "", 0, kAllRights);
  ASSERT_GT(r, 0) << LastError();
  const int32_t c = ZetTableCreate(r);
  ASSERT_GT(c, 0);
  ASSERT_EQ(ZetTableAppend(c), 0);
  ASSERT_EQ(ZetTableSetStr(c, "1", "Bonn"), 0);
  ASSERT_EQ(ZetTableSetStr(c, "2", "K\xF6ln"), 0);
  ASSERT_EQ(ZetTableAppendConfirm(c), 0);
  ASSERT_GE(ZetTableFirst(c), 0);
  char text[64];
  for (auto [field, value] : {std::pair{"ORT", "Bonn"}, {"ort", "Bonn"}, {"1", "Bonn"}, {"2", "K\xF6ln"}}) {
    ASSERT_EQ(ZetTableGetStr(c, field, text, sizeof text - 1), 0) << field;
    EXPECT_STREQ(text, value) << field;
  }
}

// ---- Restructuring ------------------------------------------------------------

constexpr int kRecords = 12;

std::string MemoOf(int code) { return "Notiz " + std::to_string(code) + "\r\nzweite Zeile"; }

void PutMemo(int32_t cursor, const std::string& text) {
  ASSERT_EQ(ZetTableInitPutMemo(cursor, "NOTIZ"), 0);
  ASSERT_GE(ZetTablePutMemoBlock(text.c_str(), int32_t(text.size())), 0);
  ASSERT_EQ(ZetTableDonePutMemo(cursor, "NOTIZ"), 0);
}

std::string GetMemo(int32_t cursor) {
  const int32_t length = ZetTableInitGetMemo(cursor, "NOTIZ");
  if (length <= 0) return "";
  std::string text(size_t(length), '\0');
  const int32_t got = ZetTableGetMemoBlock(text.data(), length);
  ZetTableDoneGetMemo();
  text.resize(size_t(std::max(got, 0)));
  return text;
}

// The articles with codes 1..n, names "Artikel k", amounts 100 - k, a memo
// each and a blob on every third.
void FillArticles(const std::string& path) {
  const int32_t r = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, kAllRights);
  ASSERT_GT(r, 0);
  const int32_t c = ZetTableCreate(r);
  for (int k = 1; k <= kRecords; ++k) {
    ASSERT_EQ(interface_test::AddArticle(c, k, "Artikel " + std::to_string(k), 100 - k), 0);
    ASSERT_EQ(ZetTableEdit(c), 0);
    PutMemo(c, MemoOf(k));
    if (k % 3 == 0) {
      const std::string blob(5000, char('a' + k));
      ASSERT_EQ(ZetTableInitPutBlob(c, "BILD", int32_t(blob.size())), 0);
      ASSERT_GE(ZetTablePutBlobBlock(blob.data(), int32_t(blob.size())), 0);
      ASSERT_EQ(ZetTableDonePutBlob(c, "BILD"), 0);
    }
    ASSERT_EQ(ZetTableEditConfirm(c), 0);
  }
  ZetTableDelete(c);
  ZetRltnCloseAll();
}

// The new structure: NR kept, CODE kept, NAME widened to 30 (its index is
// built again), MENGE kept with its index, NOTIZ kept, BILD dropped, NEU
// added.
const std::vector<Def>& NewStructure() {
  static const std::vector<Def> defs = {{"NR", N, 1, 1, 0, "", "CODE"}, {"CODE", I, 0, 2}, {"NAME", S, 30, 3},
                                        {"MENGE", I, 0, 4},            {"NOTIZ", M, 0, 5}, {"NEU", S, 10, 0}};
  return defs;
}

int32_t Restructure(int32_t relation) {
  g_defs = NewStructure();
  return ZetRltnRestructure(relation, "", editing_test::kTableKey, 2, int32_t(g_defs.size()), FieldProc, 0, nullptr);
}

std::vector<std::string> IndexNames(int32_t relation) {
  char names[512] = {};
  EXPECT_EQ(ZetRltnGetIndexNames(relation, names, sizeof names - 1), 0);
  std::vector<std::string> list;
  std::string text(names);
  for (size_t start = 0; start < text.size();) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    list.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return list;
}

// What the table is: "old" or "new" when it opens and every record, memo and
// index agrees with that structure, else a description of what is wrong.
std::string TableState(const std::string& path) {
  const int32_t r = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, kAllRights);
  if (r <= 0) return "does not open: " + LastError();
  const int32_t c = ZetTableCreate(r);
  if (c <= 0) return "no cursor";
  const bool isNew = ZetTableGetFieldNo(c, "NEU") > 0;
  std::string state = isNew ? "new" : "old";
  auto fail = [&](const std::string& what) {
    if (state == "new" || state == "old") state = std::string(isNew ? "new" : "old") + " table but " + what;
  };
  if (ZetTableRecordCount(c) != kRecords) fail("count " + std::to_string(ZetTableRecordCount(c)));
  if (ZetTableGetNumFields(c) != (isNew ? 6 : 6)) fail("field count");
  for (int k = 1; k <= kRecords && state.size() <= 3; ++k) {
    if (ZetTableSetRecNo(c, k) != k) fail("record " + std::to_string(k));
    const int code = std::stoi(Field(c, "CODE"));
    if (Field(c, "NAME") != "Artikel " + std::to_string(code)) fail("name of " + std::to_string(code));
    if (Field(c, "MENGE") != std::to_string(100 - code)) fail("amount of " + std::to_string(code));
    if (GetMemo(c) != MemoOf(code)) fail("memo of " + std::to_string(code));
    if (isNew && Field(c, "NEU") != "") fail("new field not empty");
  }
  // The amount index walks every record, descending.
  if (ZetTableSetAccess(c, "MENGE.IND", 0) != 0) {
    fail("no amount index");
  } else {
    int previous = 1000, seen = 0;
    for (int32_t s = ZetTableFirst(c); s >= 0; s = ZetTableMoveBy(c, 1), ++seen) {
      const int amount = std::stoi(Field(c, "MENGE"));
      if (amount > previous) fail("amount index out of order");
      previous = amount;
    }
    if (seen != kRecords) fail("amount index holds " + std::to_string(seen));
  }
  const auto names = IndexNames(r);
  if (std::find(names.begin(), names.end(), "NAMEN.IND") == names.end()) fail("no name index");
  if (isNew && ZetTableGetFieldNo(c, "BILD") != 0) fail("BILD still there");
  ZetTableDelete(c);
  ZetRltnCloseAll();
  return state;
}

// Every file operation of a restructure fails in turn, kind by kind from
// the first one up: the answer is 0 and the table the new one, or -20/-21
// and the table the old one with no work directory left; the relation is
// open under its handle either way. A failure in the last steps (removing
// what the swap left) is not the restructure's: it answers 0 and later
// steps may still fail, so a kind ends only after four successes in a row.
// Reads are many and fail alike: the first 120 stand for them. Answers the
// number of failures seen.
struct TFaultWalk {
  std::function<int32_t()> open;  // the relation handle
  std::function<int32_t(int32_t)> restructure;
  std::function<std::string()> state;  // "old", "new" or what is wrong
  std::function<void()> refill;
  std::string stem;  // the table's path without extension
};

int WalkFileFaults(const TFaultWalk& w, std::initializer_list<platform::FileOp> ops) {
  using platform::FileOp;
  int failuresSeen = 0;
  for (FileOp op : ops) {
    int successes = 0;
    const int last = op == FileOp::Read ? 120 : 300;
    for (int nth = 1; successes < 4 && nth <= last; ++nth) {
      SCOPED_TRACE("operation " + std::to_string(int(op)) + " number " + std::to_string(nth));
      const int32_t r = w.open();
      platform::InjectFileFault(op, nth, platform::kDosWriteFault);
      const int32_t result = w.restructure(r);
      platform::ResetFileFaults();
      const bool open = ZetGetNumRelations() >= r && ZetTable::Table(r) != nullptr;
      ZetRltnCloseAll();
      const std::string state = w.state();
      EXPECT_TRUE(open) << "the relation is open under its handle";
      if (result == 0) {
        ++successes;
        EXPECT_EQ(state, "new");
      } else {
        successes = 0;
        ++failuresSeen;
        EXPECT_EQ(state, "old") << "answer " << result;
        EXPECT_TRUE(result == -20 || result == -21) << result;
        const std::string directory = w.stem.substr(0, w.stem.find_last_of('/') + 1);
        const std::string name = w.stem.substr(directory.size());
        EXPECT_FALSE(platform::DirectoryExists(directory + "~" + name)) << "work directory left";
        EXPECT_FALSE(platform::DirectoryExists(directory + "$" + name)) << "backup directory left";
      }
      if (state != "old") w.refill();
    }
  }
  return failuresSeen;
}

class RestructureTest : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    FillArticles(Path());
  }
  void TearDown() override {
    platform::ResetFileFaults();
    InterfaceTest::TearDown();
  }
  // A fresh filled table (after a restructure changed it).
  void Refill() {
    ZetRltnCloseAll();
    for (const char* f : {"ARTIKEL.DAT", "ARTIKEL.MMO", "ARTIKEL.BLB", "ARTIKEL.INR", "ARTIKEL.ID",
                                 "NAMEN.IND", "MENGE.IND"})
      platform::DeleteFile(TempPath(f));
    editing_test::CreateArticles(Path());
    FillArticles(Path());
  }
  bool NoWorkLeft() {
    return !platform::DirectoryExists(TempPath("~ARTIKEL")) && !platform::DirectoryExists(TempPath("$ARTIKEL"));
  }
  // A restructure in a child process that is killed right before its k-th
  // change of a file (0: never): minus the signal, the changes counted
  // (at most 250) or 255 for a failed restructure.
  int RunKilledRestructure(int k) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int32_t r = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, kAllRights);
      platform::InjectCrashAtChange(k);
      const int32_t result = r > 0 ? Restructure(r) : -999;
      const int changes = platform::ChangesCounted();
      _exit(result == 0 ? std::min(changes, 250) : 255);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
  }
};

TEST_F(RestructureTest, KeepsEveryRecordThroughDroppedRetypedAndAddedFields) {
  ASSERT_EQ(TableState(Path()), "old");
  const int32_t r = OpenArticles();
  ASSERT_EQ(Restructure(r), 0) << LastError();
  EXPECT_EQ(ZetGetNumRelations(), r) << "the relation stays open under its handle";
  const int32_t c = ZetTableCreate(r);
  EXPECT_EQ(ZetTableRecordCount(c), kRecords);
  ASSERT_EQ(ZetTableAppend(c), 0);
  ASSERT_EQ(ZetTableSetStr(c, "CODE", "500"), 0);
  EXPECT_EQ(ZetTableAppendConfirm(c), 0);
  EXPECT_EQ(std::stoi(Field(c, "NR")), kRecords + 1) << "the identifier counter goes on";
  ASSERT_GE(ZetTableDeleteRecord(c), 0);
  ZetRltnCloseAll();
  EXPECT_EQ(TableState(Path()), "new");
  EXPECT_TRUE(NoWorkLeft());
  EXPECT_FALSE(platform::FileExists(TempPath("ARTIKEL.BLB"))) << "the dropped blob field's file goes";
}

// A table with a relation field: its relation table opens with it.
// An open that fails at any file step leaves no file and no slot held: the
// next open, without any close between, succeeds and finds every record.
// Both a table with memo, blob and indexes and one whose relation table
// opens with it.
TEST_F(RestructureTest, AnOpenFailingAtAnyFileStepLeavesNothingHeld) {
  struct Plan {
    platform::FileOp op;
    int steps, error;
    const char* name;
  } const plans[] = {
      {platform::FileOp::Open, 16, platform::kDosSharingViolation, "open"},
      {platform::FileOp::Read, 48, platform::kDosReadFault, "read"},
      {platform::FileOp::Write, 8, platform::kDosWriteFault, "write"},
      {platform::FileOp::Create, 4, platform::kDosAccessDenied, "create"},
      {platform::FileOp::Truncate, 2, platform::kDosWriteFault, "truncate"},
  };
  ZetRltnCloseAll();
  const std::string friends = TempPath("LEUTE.DAT");
  ASSERT_EQ(ZetRltnCreate(friends.c_str(), "", 0, 2, 3, PeopleFields, 0, 0), 0);
  struct Table {
    std::string path;
    uint32_t key;
    int32_t relations, records;
  } const tables[] = {{Path(), editing_test::kTableKey, 1, kRecords}, {friends, 0, 2, 0}};
  for (const Table& table : tables) {
    for (const Plan& plan : plans) {
      int failures = 0;
      for (int nth = 1; nth <= plan.steps; ++nth) {
        SCOPED_TRACE(table.path + ": " + plan.name + " fault at step " + std::to_string(nth));
        platform::InjectFileFault(plan.op, nth, plan.error);
        const int32_t failed = ZetRltnOpen(table.path.c_str(), "", table.key, kAllRights);
        platform::ResetFileFaults();
        if (failed > 0) {
          ZetRltnCloseAll();
        } else {
          ++failures;
          EXPECT_EQ(ZetGetNumRelations(), 0) << "a failed open keeps no slot";
        }
        const int32_t r = ZetRltnOpen(table.path.c_str(), "", table.key, kAllRights);
        ASSERT_GT(r, 0) << LastError();
        EXPECT_EQ(ZetGetNumRelations(), table.relations);
        const int32_t c = ZetTableCreate(r);
        EXPECT_EQ(ZetTableRecordCount(c), table.records);
        ZetTableDelete(c);
        ZetRltnCloseAll();
      }
      if (plan.op == platform::FileOp::Open || plan.op == platform::FileOp::Read) {
        EXPECT_GT(failures, 0) << plan.name << " faults reached the open";
      }
    }
  }
}

// A record whose value the new field cannot hold (a number beyond 16 bits,
// a text that is no number) makes the copy fail: the restructure answers
// -21 with error 44 naming the field, and the table is open as it was, its
// work files gone. A blank text is no number and gives 0; a text narrowed
// by the new structure is cut as asked.
TEST_F(InterfaceTest, ARestructureRefusesAValueItsNewFieldCannotHold) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> records;  // ZAHL, TEXT
    Def zahl, text;                                             // the new fields
    int32_t answer;
    const char* error;
    std::vector<std::pair<std::string, std::string>> after;  // as the table reads then
  };
  const Def keepZahl{"ZAHL", F, 1, 1}, keepText{"TEXT", S, 20, 2};
  const Case cases[] = {
      {"real to a 16-bit integer", {{"12", "a"}, {"70000", "b"}}, {"ZAHL", I, 0, 1}, keepText, -21,
       "-44 Typen stimmen nicht \xFC" "berein: ZAHL", {{"12.0", "a"}, {"70000.0", "b"}}},
      {"text that is no number", {{"1", "7"}, {"2", "abc"}}, keepZahl, {"TEXT", I, 0, 2}, -21,
       "-44 Typen stimmen nicht \xFC" "berein: TEXT", {{"1.0", "7"}, {"2.0", "abc"}}},
      {"numbers that fit", {{"-32768", "7"}, {"32767", " "}}, {"ZAHL", I, 0, 1}, {"TEXT", I, 0, 2}, 0, "0 ",
       {{"-32768", "7"}, {"32767", "0"}}},
      {"a text narrowed", {{"1", "abcdef"}}, keepZahl, {"TEXT", S, 3, 2}, 0, "0 ", {{"1.0", "abc"}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stem = "WERTE" + std::to_string(++n);
    const std::string path = TempPath(stem + ".DAT");
    ASSERT_EQ(Create(path, 2, {keepZahl, {"TEXT", S, 20}}), 0) << LastError();
    int32_t r = ZetRltnOpen(path.c_str(), "", 0, kAllRights);
    ASSERT_GT(r, 0) << LastError();
    int32_t cursor = ZetTableCreate(r);
    for (const auto& [zahl, text] : c.records) {
      ASSERT_EQ(ZetTableAppend(cursor), 0);
      ASSERT_EQ(ZetTableSetStr(cursor, "ZAHL", zahl), 0);
      ASSERT_EQ(ZetTableSetStr(cursor, "TEXT", text), 0);
      ASSERT_EQ(ZetTableAppendConfirm(cursor), 0) << LastError();
    }
    g_defs = {c.zahl, c.text};
    LastError();  // cleared
    EXPECT_EQ(ZetRltnRestructure(r, "", 0, 2, 2, FieldProc, 0, nullptr), c.answer);
    EXPECT_EQ(LastError(), c.error);
    EXPECT_FALSE(platform::DirectoryExists(TempPath("~" + stem))) << "no work files stay";
    ZetRltnCloseAll();
    r = ZetRltnOpen(path.c_str(), "", 0, kAllRights);
    ASSERT_GT(r, 0) << LastError();
    cursor = ZetTableCreate(r);
    std::vector<std::pair<std::string, std::string>> after;
    for (int32_t s = ZetTableFirst(cursor); s >= 0; s = ZetTableMoveBy(cursor, 1))
      after.emplace_back(Field(cursor, "ZAHL"), Field(cursor, "TEXT"));
    EXPECT_EQ(after, c.after);
    ZetRltnCloseAll();
  }
}

TEST_F(RestructureTest, IsRefusedWithoutRightsAndOnBadHandles) {
  const int32_t r = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
  ASSERT_GT(r, 0);
  EXPECT_EQ(Restructure(r), -21);
  EXPECT_EQ(Restructure(r + 1), -21);
  EXPECT_EQ(Restructure(0), -21);
  ZetRltnCloseAll();
  EXPECT_EQ(TableState(Path()), "old");
  EXPECT_TRUE(NoWorkLeft());
}

// A new structure that names two fields alike is refused as a new table
// would be, before anything is written: the table stays as it was.
TEST_F(RestructureTest, IsRefusedForTwoFieldsOfOneName) {
  const int32_t r = OpenArticles();
  g_defs = NewStructure();
  g_defs.push_back({"Neu", I, 0, 0});
  EXPECT_EQ(ZetRltnRestructure(r, "", editing_test::kTableKey, 2, int32_t(g_defs.size()), FieldProc, 0, nullptr), -21);
  char text[256];
  EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -71) << text;
  ZetRltnCloseAll();
  EXPECT_EQ(TableState(Path()), "old");
  EXPECT_TRUE(NoWorkLeft());
}

// Every file operation of a restructure fails in turn: the answer is 0 and
// the table the new one, or an error and the table the old one, open again.
TEST_F(RestructureTest, AFailureAtAnyFileStepLeavesTheOldOrTheNewTableWhole) {
  using platform::FileOp;
  const TFaultWalk walk = {[&] { return OpenArticles(); }, [](int32_t r) { return Restructure(r); },
                           [&] { return TableState(Path()); }, [&] { Refill(); }, TempPath("ARTIKEL")};
  EXPECT_GT(WalkFileFaults(walk, {FileOp::Create, FileOp::Write, FileOp::Rename, FileOp::Delete, FileOp::Open,
                                  FileOp::Directory, FileOp::Truncate, FileOp::Read}),
            20);
  EXPECT_TRUE(NoWorkLeft());
}

// The restructure runs in a child process that is killed right before its
// k-th change of a file, for k spread over the whole run: the next open
// finds the old or the new table, whole.
TEST_F(RestructureTest, AKillAtAnyChangeLeavesTheOldOrTheNewTableWhole) {
  auto runChild = [&](int k) { return RunKilledRestructure(k); };
  ZetRltnCloseAll();
  // A run without a kill tells how many changes a restructure makes.
  const int total = runChild(0);
  ASSERT_GT(total, 10);
  ASSERT_EQ(TableState(Path()), "new");
  Refill();
  std::mt19937 random(20261210);
  std::vector<int> points = {1, total / 2, total - 2, total - 1, total};
  for (int i = 0; i < 10; ++i) points.push_back(1 + int(random() % unsigned(total)));
  int sawOld = 0, sawNew = 0;
  for (int k : points) {
    SCOPED_TRACE("killed before change " + std::to_string(k));
    const int status = runChild(k);
    EXPECT_TRUE(status == -SIGKILL || status < 255) << status;
    const std::string state = TableState(Path());
    EXPECT_TRUE(state == "old" || state == "new") << state;
    (state == "new" ? sawNew : sawOld)++;
    EXPECT_TRUE(NoWorkLeft() || state == "old");
    if (state == "new") Refill();
  }
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
}

// The blobs of every third article, as FillArticles wrote them.
bool BlobsIntact(const std::string& path) {
  const int32_t r = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, kAllRights);
  if (r <= 0) return false;
  const int32_t c = ZetTableCreate(r);
  bool intact = true;
  for (int k = 3; k <= kRecords && intact; k += 3) {
    intact = ZetTableSetRecNo(c, k) == k && ZetTableInitGetBlob(c, "BILD") == 5000;
    std::string blob(5000, '\0');
    if (intact) intact = ZetTableGetBlobBlock(blob.data(), 5000) == 5000;
    ZetTableDoneGetBlob();
    intact = intact && blob == std::string(5000, char('a' + k));
  }
  ZetRltnCloseAll();
  return intact;
}

// A restructure, an index rebuild and a blob reblock each write a new file
// and put it in the place of one of the table's files. That file's name
// stays a symbolic link, or a chain of them, as it was; the file the links
// end at gets the new one and keeps its permission bits (0640), and nothing
// the swap made stays beside it. A write-protected file (0440) refuses the
// swap and keeps its bytes.
TEST_F(RestructureTest, FileSwapsKeepLinksAndPermissions) {
  namespace fs = std::filesystem;
  struct TSwapCase {
    const char* what;
    const char* file;
    std::function<int32_t(int32_t)> swap;
    std::function<bool()> done;  // the table as the swap leaves it
  };
  const TSwapCase swaps[] = {
      {"restructure", "ARTIKEL.DAT", [](int32_t r) { return Restructure(r); },
       [&] { return TableState(Path()) == "new"; }},
      {"index rebuild", "MENGE.IND", [](int32_t r) { return ZetRltnRefreshIndex(r, "MENGE.IND", nullptr); },
       [&] { return TableState(Path()) == "old"; }},
      {"blob reblock", "ARTIKEL.BLB", [](int32_t r) { return int32_t(Zet02::ReblockTableBlobs(r, 64)); },
       [&] { return TableState(Path()) == "old" && BlobsIntact(Path()); }},
  };
  // The names from the table's file to the file itself, relative as links
  // are mostly written.
  struct TLinks {
    const char* what;
    std::vector<std::string> hops;  // each a link to the next; the last the file
  };
  const TLinks layouts[] = {{"plain file", {""}},
                            {"link", {"", "daten/"}},
                            {"chain of links", {"", "kette/", "daten/"}}};
  const fs::path dir = TempDir();
  for (const TSwapCase& c : swaps) {
    for (const TLinks& layout : layouts) {
      for (const fs::perms mode : {fs::perms(0640), fs::perms(0440)}) {
        SCOPED_TRACE(std::string(c.what) + ", " + layout.what + ", mode " + (mode == fs::perms(0640) ? "0640" : "0440"));
        Refill();
        std::vector<fs::path> hops;
        for (const std::string& hop : layout.hops) {
          fs::create_directories(dir / hop);
          hops.push_back(dir / hop / c.file);
        }
        if (hops.size() > 1) fs::rename(hops.front(), hops.back());
        for (size_t h = 0; h + 1 < hops.size(); ++h)
          fs::create_symlink(hops[h + 1].lexically_relative(hops[h].parent_path()), hops[h]);
        const fs::path target = hops.back();
        const std::string before = interface_test::ReadFile(target.string());
        const int32_t r = OpenArticles();
        fs::permissions(target, mode);  // the open may clear a read-only attribute
        const int32_t result = c.swap(r);
        ZetRltnCloseAll();
        for (size_t h = 0; h + 1 < hops.size(); ++h) {
          EXPECT_TRUE(fs::is_symlink(hops[h])) << hops[h] << " is no link any more";
          EXPECT_EQ(fs::read_symlink(hops[h]), hops[h + 1].lexically_relative(hops[h].parent_path()));
        }
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << target;
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, mode);
        if (mode == fs::perms(0640)) {
          EXPECT_EQ(result, 0) << LastError();
          EXPECT_TRUE(c.done());
        } else {
          EXPECT_NE(result, 0);
          EXPECT_EQ(interface_test::ReadFile(target.string()), before) << "a write-protected file changed";
          fs::permissions(target, fs::perms(0640));
          EXPECT_EQ(TableState(Path()), "old");
        }
        EXPECT_TRUE(NoWorkLeft());
        for (const auto& e : fs::directory_iterator(target.parent_path())) {
          const std::string name = e.path().filename().string();
          EXPECT_TRUE(name.find("$$") == std::string::npos && name != "NEWBLOB.BLB") << name << " left";
        }
        for (size_t h = 0; h + 1 < hops.size(); ++h) fs::remove(hops[h]);
        if (hops.size() > 1) fs::rename(target, hops.front());
        if (HasFailure()) return;
      }
    }
  }
}

// A user index over an expression is built again (unique as it was) when
// its key text still compiles over the new structure, and left out, with the reason as the
// last error, when it does not.
TEST_F(RestructureTest, ExpressionIndexesAreRebuiltWhileTheirKeyStillCompiles) {
  const int32_t r = OpenArticles();
  ASSERT_EQ(ZetRltnCreateIndex(r, "DOPPELT", "(MENGE*2)", 1, nullptr), 0) << LastError();
  ASSERT_EQ(ZetRltnCreateIndex(r, "PLUSEINS", "(CODE+1)", 0, nullptr), 0) << LastError();
  g_defs = NewStructure();
  g_defs[0].second = "KODE";
  g_defs[1].name = "KODE";
  ASSERT_EQ(ZetRltnRestructure(r, "", editing_test::kTableKey, 2, int32_t(g_defs.size()), FieldProc, 0, nullptr), 0)
      << LastError();
  EXPECT_NE(LastError().find("PLUSEINS: (CODE+1)"), std::string::npos) << LastError();
  const auto names = IndexNames(r);
  EXPECT_NE(std::find(names.begin(), names.end(), "DOPPELT.IND"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "PLUSEINS.IND"), names.end());
  EXPECT_FALSE(platform::FileExists(TempPath("PLUSEINS.IND")));
  char described[256];
  EXPECT_EQ(ZetRltnGetIndexDesc(r, "DOPPELT.IND", described, sizeof described - 1, 0), 1) << "still unique";
  const int32_t c = ZetTableCreate(r);
  ASSERT_EQ(ZetTableSetAccess(c, "DOPPELT.IND", 0), 0);
  std::vector<int> amounts;
  for (int32_t s = ZetTableFirst(c); s >= 0; s = ZetTableMoveBy(c, 1)) amounts.push_back(std::stoi(Field(c, "MENGE")));
  EXPECT_EQ(amounts.size(), size_t(kRecords));
  EXPECT_TRUE(std::is_sorted(amounts.begin(), amounts.end())) << "in the order of the rebuilt key";
  ZetTableDelete(c);
}

// A user index whose key field changes type or size is built again over the
// new field (by its number, so a new name does not matter); one that cannot
// be is left out and named, with the reason, in the last error.
TEST_F(RestructureTest, IndexesOverRetypedOrResizedFieldsAreRebuiltOrNamed) {
  struct Case {
    const char* what;
    Def name, amount;  // the new NAME and MENGE fields
    bool nameIndex, amountIndex;
    const char* error;  // what the last error holds, "" none
  } const cases[] = {
      {"name widened", {"NAME", S, 30, 3}, {"MENGE", I, 0, 4}, true, true, ""},
      {"name narrowed", {"NAME", S, 10, 3}, {"MENGE", I, 0, 4}, true, true, ""},
      {"name renamed and widened", {"TITEL", S, 25, 3}, {"MENGE", I, 0, 4}, true, true, ""},
      {"amount a real", {"NAME", S, 20, 3}, {"MENGE", F, 2, 4}, true, true, ""},
      {"amount a text", {"NAME", S, 20, 3}, {"MENGE", S, 5, 4}, true, true, ""},
      {"amount a byte", {"NAME", S, 20, 3}, {"MENGE", B, 0, 4}, true, true, ""},
      {"name a memo", {"NAME", M, 0, 3}, {"MENGE", I, 0, 4}, false, true, "NAMEN: NAME"},
      {"name a new field", {"NAME", S, 20, 0}, {"MENGE", F, 2, 4}, false, true, "NAMEN: NAME"},
      {"name a memo, amount a new field", {"NAME", M, 0, 3}, {"MENGE", I, 0, 0}, false, false, "-MENGE:2; NAMEN: NAME"},
  };
  // The order of the writes on a disk is not what this shows.
  struct TNoSyncs {
    TNoSyncs() { LOWFILES::SetSyncWrites(false); }
    ~TNoSyncs() { LOWFILES::SetSyncWrites(true); }
  } noSyncs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Refill();
    const int32_t r = OpenArticles();
    g_defs = {{"NR", N, 1, 1, 0, "", "CODE"}, {"CODE", I, 0, 2}, c.name, c.amount, {"NOTIZ", M, 0, 5}};
    ASSERT_EQ(ZetRltnRestructure(r, "", editing_test::kTableKey, 2, int32_t(g_defs.size()), FieldProc, 0, nullptr), 0);
    const std::string error = LastError();
    if (*c.error == 0) {
      EXPECT_EQ(error, "0 ");
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    const auto names = IndexNames(r);
    EXPECT_EQ(std::find(names.begin(), names.end(), "NAMEN.IND") != names.end(), c.nameIndex);
    EXPECT_EQ(std::find(names.begin(), names.end(), "MENGE.IND") != names.end(), c.amountIndex);
    EXPECT_EQ(platform::FileExists(TempPath("NAMEN.IND")), c.nameIndex);
    // Each index kept walks every record in the order of its key.
    const int32_t cursor = ZetTableCreate(r);
    auto walk = [&](const char* index, const char* field) {
      std::vector<std::string> values;
      EXPECT_EQ(ZetTableSetAccess(cursor, index, 0), 0);
      for (int32_t s = ZetTableFirst(cursor); s >= 0; s = ZetTableMoveBy(cursor, 1)) values.push_back(Field(cursor, field));
      return values;
    };
    if (c.nameIndex) {
      const auto names = walk("NAMEN.IND", c.name.name);
      EXPECT_EQ(names.size(), size_t(kRecords));
      EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    }
    if (c.amountIndex) {
      std::vector<double> amounts;
      for (const std::string& v : walk("MENGE.IND", "MENGE")) amounts.push_back(std::stod(v));
      EXPECT_EQ(amounts.size(), size_t(kRecords));
      EXPECT_TRUE(std::is_sorted(amounts.rbegin(), amounts.rend())) << "descending";
    }
    ZetTableDelete(cursor);
  }
}

// A swap that a killed process left half done is finished by any open of
// the table, also by one from the macro language.
TEST_F(RestructureTest, AnOpenFromTheLanguageFinishesAnInterruptedSwap) {
  ZetRltnCloseAll();
  const int total = RunKilledRestructure(0);
  ASSERT_GT(total, 10);
  Refill();
  ZetRltnCloseAll();
  const std::string journal = TempPath("~ARTIKEL/RESTRUCT.JNL");
  int k = total;
  while (k > 1 && !platform::FileExists(journal)) {
    ASSERT_EQ(RunKilledRestructure(--k), -SIGKILL);
    if (!platform::FileExists(journal) && TableState(Path()) != "old") Refill();
  }
  ASSERT_TRUE(platform::FileExists(journal)) << "a kill within the swap";
  uint8_t code[256];
  char result[256];
  const std::string open = "OpenDb(\"" + Path() + "\", \"\", 15, " + std::to_string(editing_test::kTableKey) + ")";
  ASSERT_EQ(ZetTokenize(0, code, open.c_str()), 0) << open;
  ASSERT_EQ(ZetExecMacro(0, result, code, 255, 0), 0);
  EXPECT_STREQ(result, "1") << "the table opened into slot 1";
  EXPECT_TRUE(NoWorkLeft());
  ZetRltnCloseAll();
  EXPECT_EQ(TableState(Path()), "new");
}

}  // namespace

namespace {

// LEUTE (NR, NAME, FREUNDE a relation to itself) with Anna, Bert and Carl
// and the entries 1>2, 1>3, 2>3; restructured, its relation field renamed to
// BEKANNTE and NAME widened.
class RelationRestructureTest : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    Fill();
  }
  void TearDown() override {
    platform::ResetFileFaults();
    InterfaceTest::TearDown();
  }
  void Fill() {
    ZetRltnCloseAll();
    for (const auto& e : std::filesystem::directory_iterator(TempDir()))
      for (const char* stem : {"LEUTE", "FREUNDE", "BEKANNTE", "~LEUTE", "$LEUTE"})
        if (e.path().filename().string().rfind(stem, 0) == 0) std::filesystem::remove_all(e.path());
    ZetTableDelete(interface_test::OpenPeopleWithFriends(Path()));
    ZetRltnCloseAll();
  }
  std::string Path() { return TempPath("LEUTE.DAT"); }
  int32_t Restructure(int32_t relation, const char* relationField, int16_t idSource = 1) {
    g_defs = {{"NR", N, 1, idSource, 0, "", "NAME"}, {"NAME", S, 30, 2}, {relationField, R, 0, 3, 0, "", "@"}};
    return ZetRltnRestructure(relation, "", 0, 2, 3, FieldProc, 0, nullptr);
  }
  // "old" or "new" when the table opens with its relation table and every
  // person and entry is there under the field of that structure.
  std::string State() {
    const int32_t r = ZetRltnOpen(Path().c_str(), "", 0, kAllRights);
    if (r <= 0) return "does not open: " + LastError();
    const int32_t people = ZetTableCreate(r);
    const bool isNew = ZetTableGetFieldNo(people, "BEKANNTE") > 0;
    const std::string field = isNew ? "BEKANNTE" : "FREUNDE";
    std::string state = isNew ? "new" : "old";
    auto fail = [&](const std::string& what) { state += (state.size() <= 3 ? " table but " : ", ") + what; };
    if (ZetGetNumRelations() != 2) fail("relations open " + std::to_string(ZetGetNumRelations()));
    if (ZetTableRecordCount(people) != 3) fail("count");
    const std::vector<std::vector<std::string>> want = {{"1>2", "1>3"}, {"2>3"}, {}};
    for (int k = 1; k <= 3; ++k) {
      if (ZetTableSetRecNo(people, k) != k) {
        fail("record");
        continue;
      }
      const int32_t entries = ZetTableCreateRelTable(people, field.c_str());
      std::vector<std::string> seen;
      for (int32_t s = ZetTableFirst(entries); entries > 0 && s >= 0; s = ZetTableMoveBy(entries, 1))
        seen.push_back(Field(entries, "1") + ">" + Field(entries, "2"));
      if (seen != want[size_t(k - 1)]) fail("entries of " + std::to_string(k));
      ZetTableDelete(entries);
    }
    if (platform::FileExists(TempPath(isNew ? "FREUNDE.REL" : "BEKANNTE.REL"))) fail("other relation table");
    ZetTableDelete(people);
    ZetRltnCloseAll();
    return state;
  }
};

TEST_F(RelationRestructureTest, ARenamedRelationFieldTakesItsEntriesAlong) {
  int32_t r = ZetRltnOpen(Path().c_str(), "", 0, kAllRights);
  ASSERT_EQ(Restructure(r, "FREUNDE"), 0) << LastError();
  EXPECT_EQ(ZetGetNumRelations(), 2);
  ZetRltnCloseAll();
  EXPECT_EQ(State(), "old") << "kept under its name";

  r = ZetRltnOpen(Path().c_str(), "", 0, kAllRights);
  ASSERT_EQ(Restructure(r, "BEKANNTE"), 0) << LastError();
  EXPECT_EQ(ZetGetNumRelations(), 2) << "the relation table stays open, under its new name";
  char name[64] = {};
  ASSERT_EQ(ZetRltnGetName(2, name, sizeof name - 1, 1), 0);
  EXPECT_STREQ(name, "BEKANNTE.REL");
  const int32_t people = ZetTableCreate(r);
  ASSERT_EQ(ZetTableSetRecNo(people, 2), 2);
  const int32_t entries = ZetTableCreateRelTable(people, "BEKANNTE");
  ASSERT_GT(entries, 0);
  ASSERT_EQ(ZetTableAppend(entries), 0);
  ASSERT_EQ(ZetTableSetStr(entries, "2", "1"), 0);
  EXPECT_EQ(ZetTableAppendConfirm(entries), 0) << "the moved relation table takes new entries";
  ASSERT_GE(ZetTableDeleteRecord(entries), 0);
  ZetTableDelete(entries);
  ZetTableDelete(people);
  ZetRltnCloseAll();
  EXPECT_EQ(State(), "new");
  EXPECT_FALSE(platform::DirectoryExists(TempPath("~LEUTE")));

  // Entries belong to identifiers: a structure that numbers its records
  // anew cannot take them along, and is refused.
  r = ZetRltnOpen(Path().c_str(), "", 0, kAllRights);
  EXPECT_EQ(Restructure(r, "FREUNDE", 0), -21);
  ZetRltnCloseAll();
  EXPECT_EQ(State(), "new");

  // A relation table of the new name that is not the table's own would be
  // pushed out by the swap: refused, nothing changed.
  std::filesystem::copy_file(TempPath("BEKANNTE.REL"), TempPath("FREUNDE.REL"));
  r = ZetRltnOpen(Path().c_str(), "", 0, kAllRights);
  EXPECT_EQ(Restructure(r, "FREUNDE"), -21);
  ZetRltnCloseAll();
  EXPECT_TRUE(platform::FileExists(TempPath("FREUNDE.REL")));
  std::filesystem::remove(TempPath("FREUNDE.REL"));
  EXPECT_EQ(State(), "new");
}

// Every file operation of a restructure that renames the relation field
// fails in turn: the table and its relation table are old or new, whole.
TEST_F(RelationRestructureTest, AFailureAtAnyFileStepLeavesOldOrNewWholeWithTheEntries) {
  using platform::FileOp;
  const TFaultWalk walk = {[&] { return ZetRltnOpen(Path().c_str(), "", 0, kAllRights); },
                           [&](int32_t r) { return Restructure(r, "BEKANNTE"); }, [&] { return State(); },
                           [&] { Fill(); }, TempPath("LEUTE")};
  EXPECT_GT(WalkFileFaults(walk, {FileOp::Create, FileOp::Write, FileOp::Rename, FileOp::Delete, FileOp::Open,
                                  FileOp::Directory, FileOp::Read}),
            20);
}

}  // namespace

namespace {

// A choice field retyped to a number keeps its choice's number, a number
// retyped to a choice field becomes the choice of that number, a choice
// read as text its name; a number no choice has refuses the restructure,
// naming the field, and leaves the table as it was.
TEST_F(InterfaceTest, RestructureMovesAChoiceAsItsNumber) {
  const std::string path = TempPath("FARBEN.DAT");
  const std::vector<Def> old = {{"FARBE", A, 0, 0, 0, "rot,gelb,gruen"}, {"NUMMER", I}, {"NAME", S, 10}};
  ASSERT_EQ(Create(path, 2, old), 0) << LastError();
  int32_t r = ZetRltnOpen(path.c_str(), "", 0, kAllRights);
  ASSERT_GT(r, 0);
  int32_t c = ZetTableCreate(r);
  const struct {
    const char* farbe;
    const char* nummer;
  } rows[] = {{"rot", "2"}, {"gruen", "0"}, {"", "3"}};
  for (const auto& row : rows) {
    ASSERT_EQ(ZetTableAppend(c), 0);
    ASSERT_EQ(ZetTableSetStr(c, "FARBE", row.farbe), 0);
    ASSERT_EQ(ZetTableSetStr(c, "NUMMER", row.nummer), 0);
    ASSERT_EQ(ZetTableSetStr(c, "NAME", row.farbe), 0);
    ASSERT_EQ(ZetTableAppendConfirm(c), 0);
  }
  ZetTableDelete(c);
  g_defs = {{"FARBE", I, 0, 1}, {"NUMMER", A, 0, 2, 0, "eins,zwei,drei"}, {"NAME", A, 0, 1, 0, "rot,gelb,gruen"},
            {"REAL", F, 2, 1}};
  ASSERT_EQ(ZetRltnRestructure(r, "", 0, 2, 4, FieldProc, 0, nullptr), 0) << LastError();
  c = ZetTableCreate(r);
  const struct {
    const char *farbe, *nummer, *name, *real;
  } want[] = {{"1", "zwei", "rot", "1.00"}, {"3", "", "gruen", "3.00"}, {"0", "drei", "", "0.00"}};
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(ZetTableSetRecNo(c, k), k);
    EXPECT_EQ(Field(c, "FARBE"), want[k - 1].farbe);
    EXPECT_EQ(Field(c, "NUMMER"), want[k - 1].nummer);
    EXPECT_EQ(Field(c, "NAME"), want[k - 1].name);
    EXPECT_EQ(Field(c, "REAL"), want[k - 1].real);
  }
  // Back: FARBE 3 has no choice among two.
  ZetTableDelete(c);
  g_defs = {{"FARBE", A, 0, 1, 0, "rot,gelb"}};
  EXPECT_EQ(ZetRltnRestructure(r, "", 0, 2, 1, FieldProc, 0, nullptr), -21);
  EXPECT_EQ(LastError(), "-44 Typen stimmen nicht \xFC" "berein: FARBE");
  c = ZetTableCreate(r);
  ASSERT_EQ(ZetTableSetRecNo(c, 2), 2);
  EXPECT_EQ(Field(c, "FARBE"), "3");
  ZetTableDelete(c);
}

// A formula field filled from a source keeps the copied value; a formula
// field without one is computed over the record as stored, also when it
// reads a kept formula field.
TEST_F(InterfaceTest, RestructureKeepsFilledFormulaFieldsAndComputesTheOthersFromThem) {
  const std::string path = TempPath("WERTE.DAT");
  ASSERT_EQ(Create(path, 2, {{"X", I}, {"Y", I}}), 0) << LastError();
  int32_t r = ZetRltnOpen(path.c_str(), "", 0, kAllRights);
  ASSERT_GT(r, 0);
  int32_t c = ZetTableCreate(r);
  for (int k = 1; k <= 3; ++k) {
    ASSERT_EQ(ZetTableAppend(c), 0);
    ASSERT_EQ(ZetTableSetStr(c, "X", std::to_string(k).c_str()), 0);
    ASSERT_EQ(ZetTableSetStr(c, "Y", std::to_string(100 * k).c_str()), 0);
    ASSERT_EQ(ZetTableAppendConfirm(c), 0);
  }
  ZetTableDelete(c);
  g_defs = {{"Z", I, 0, 0, 1, "Y + 1"}, {"X", I, 0, 1}, {"Y", I, 0, 2, 1, "X * 10"}, {"W", I, 0, 0, 1, "Z * 2"}};
  ASSERT_EQ(ZetRltnRestructure(r, "", 0, 2, 4, FieldProc, 0, nullptr), 0) << LastError();
  c = ZetTableCreate(r);
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(ZetTableSetRecNo(c, k), k);
    EXPECT_EQ(Field(c, "Y"), std::to_string(100 * k)) << "kept from its source";
    EXPECT_EQ(Field(c, "Z"), std::to_string(100 * k + 1)) << "computed from the kept value";
    EXPECT_EQ(Field(c, "W"), std::to_string(2 * (100 * k + 1))) << "a formula over a formula";
  }
  ASSERT_EQ(ZetTableAppend(c), 0);
  ASSERT_EQ(ZetTableSetStr(c, "X", "7"), 0);
  ASSERT_EQ(ZetTableAppendConfirm(c), 0);
  EXPECT_EQ(Field(c, "Y"), "70") << "the formula of a kept field works for new records";
  EXPECT_EQ(Field(c, "W"), "142");
  ZetTableDelete(c);
}

}  // namespace

namespace {

// Texts that become L fields name their linked records by the linked
// table's key text, as the field store of the macro language takes them: a
// name by a name key, digits by a number key (the identifier found, not the
// digits), a name no record has as a new record of the linked table, an
// empty text as no link. A text into a new R field makes an entry of the
// record's identifier for each record it names.
TEST_F(InterfaceTest, RestructureLinksTextsToTheRecordsTheyName) {
  // Creates and opens a table, appends rows of texts for the named fields.
  auto fill = [this](const char* file, std::vector<Def> defs, std::vector<const char*> names,
                 const std::vector<std::vector<const char*>>& rows) {
    EXPECT_EQ(Create(TempPath(file), 2, std::move(defs)), 0) << LastError();
    const int32_t r = ZetRltnOpen(TempPath(file).c_str(), "", 0, kAllRights);
    EXPECT_GT(r, 0) << LastError();
    const int32_t c = ZetTableCreate(r);
    for (const auto& row : rows) {
      EXPECT_EQ(ZetTableAppend(c), 0);
      for (size_t k = 0; k < row.size(); ++k) EXPECT_EQ(ZetTableSetStr(c, names[k], row[k]), 0);
      EXPECT_EQ(ZetTableAppendConfirm(c), 0) << LastError();
    }
    ZetTableDelete(c);
    return r;
  };
  const int32_t customers = fill("KUNDEN.DAT", {{"NR", N, 1, 0, 0, "", "NAME"}, {"NAME", S, 20}}, {"NAME"},
                                 {{"Anna"}, {"Bert"}});
  fill("LAGER.DAT", {{"NR", N, 1, 0, 0, "", "FACH"}, {"FACH", I}}, {"FACH"}, {{"30"}, {"12"}});
  const int32_t orders = fill("AUFTRAG.DAT", {{"NR", N, 1, 0, 0, "", "NR"}, {"KUNDE", S, 20}, {"FACH", S, 10}},
                              {"KUNDE", "FACH"}, {{"Bert", "12"}, {"Anna", " 30"}, {"Carl", ""}, {"", "12"}});
  ASSERT_FALSE(HasFailure());
  g_defs = {{"NR", N, 1, 1, 0, "", "NR"},
            {"KUNDE", L, 0, 2, 0, "", "KUNDEN"},
            {"FACH", L, 0, 3, 0, "", "LAGER"},
            {"MENGE", I},
            {"BETEILIGT", R, 0, 2, 0, "", "KUNDEN"}};
  ASSERT_EQ(ZetRltnRestructure(orders, "", 0, 2, 5, FieldProc, 0, nullptr), 0) << LastError();

  const int32_t c = ZetTableCreate(orders);
  const std::vector<std::pair<std::string, std::string>> want = {{"2", "2"}, {"1", "1"}, {"3", "0"}, {"0", "2"}};
  ASSERT_EQ(ZetTableRecordCount(c), int32_t(want.size()));
  for (int k = 1; k <= int(want.size()); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(ZetTableSetRecNo(c, k), k);
    EXPECT_EQ(Field(c, "KUNDE"), want[size_t(k - 1)].first);
    EXPECT_EQ(Field(c, "FACH"), want[size_t(k - 1)].second);
    std::string entries;
    const int32_t e = ZetTableCreateRelTable(c, "BETEILIGT");
    for (int32_t s = ZetTableFirst(e); e > 0 && s >= 0; s = ZetTableMoveBy(e, 1))
      entries += Field(e, "1") + ">" + Field(e, "2") + " ";
    ZetTableDelete(e);
    EXPECT_EQ(entries, want[size_t(k - 1)].first == "0" ? "" : std::to_string(k) + ">" + want[size_t(k - 1)].first + " ");
  }
  ZetTableDelete(c);
  const int32_t people = ZetTableCreate(customers);
  ASSERT_EQ(ZetTableRecordCount(people), 3) << "the unknown name became a customer";
  ASSERT_EQ(ZetTableSetRecNo(people, 3), 3);
  EXPECT_EQ(Field(people, "NAME"), "Carl");
  EXPECT_EQ(Field(people, "NR"), "3");
  ZetTableDelete(people);
}

}  // namespace
