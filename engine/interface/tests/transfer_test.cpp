// Delimited text export and import through the exports, the reader's case
// table, and replace over selected and marked records.
//
// KUNDEN: NR auto number, NAME S60, MENGE I, PREIS F (2 decimals), GEBURT D,
// AKTIV J, NOTIZ memo. Export writes NAME .. AKTIV (not NR, not NOTIZ).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/datum.h"
#include "engine/interface/include/zetcore.h"
#include "engine/interface/textparser.h"
#include "engine/storage/tests/zettable_test_util.h"
#include "engine/storage/zet06_create.h"
#include "engine/testsupport/engine_fixture.h"

namespace {

using zettable_test::FieldDef;

constexpr int32_t kAllRights = 15;

struct Row {
  std::string name = {}, menge = {}, preis = {}, geburt = {}, aktiv = {};
  friend bool operator==(const Row&, const Row&) = default;
  friend void PrintTo(const Row& r, std::ostream* os) {
    *os << "{\"" << r.name << "\", " << r.menge << ", " << r.preis << ", " << r.geburt << ", " << r.aktiv << "}";
  }
};

// Values that a careless writer or reader would split, merge or change.
const std::vector<Row> kRows = {
    {"Meier; Sohn", "12", "3.50", "01.02.1990", "Ja"},
    {"Kunz, Ernst", "-7", "0.00", "31.12.1999", "Nein"},
    {"sagt \"hallo\"", "0", "1000.25", "29.02.2000", "Ja"},
    {"\"vorn", "1", "2.00", "", "Nein"},
    {"Zeile 1\r\nZeile 2", "2", "3.00", "01.01.2001", "Ja"},
    {"nur\nLF und \r CR", "3", "4.00", "02.01.2001", "Ja"},
    {"M\xFCller \xC4rger \xDF", "4", "5.00", "03.01.2001", "Nein"},
    {"", "5", "6.00", "04.01.2001", "Ja"},
    {"ende;", "6", "7.00", "05.01.2001", "Ja"},
};

// Column map of an import of an export: NAME .. AKTIV are columns 1..5.
std::vector<int16_t> ExportMap() {
  std::vector<int16_t> map(1000, 0);
  for (int16_t k = 1; k <= 5; ++k) map[size_t(k)] = k;  // user field k + 1
  return map;
}

class TransferTest : public zettest::EngineTest {
 protected:
  std::string Create(const std::string& name) {
    auto t = zettable_test::MakeTable(2, {{"NR", Common::kTypeAutoNumber, 3, 10},
                                          {"NAME", Common::kTypeString, 60, 60},
                                          {"MENGE", Common::kTypeInteger, 1, 10},
                                          {"PREIS", Common::kTypeReal, 7, 2},
                                          {"GEBURT", Common::kTypeDate, 3, 10},
                                          {"AKTIV", Common::kTypeBool, 0, 1},
                                          {"NOTIZ", Common::kTypeMemo, 3, 4}});
    t->nextAutoNumber = 1;
    const std::string path = TempPath(name);
    EXPECT_EQ(Zet06::CreateTable(*t, path, Common::ScrambleString(""), false, 0, 0), 0);
    return path;
  }
  // A cursor on a new table of that name.
  int32_t Open(const std::string& name, int32_t rights = kAllRights) {
    const int32_t r = ZetRltnOpen(Create(name).c_str(), "", 0, rights);
    EXPECT_GT(r, 0) << LastError();
    const int32_t c = ZetTableCreate(r);
    EXPECT_GT(c, 0);
    return c;
  }
  // A cursor on a new table of these fields (the first an auto number).
  int32_t OpenNew(const std::string& name, const std::vector<FieldDef>& fields) {
    auto t = zettable_test::MakeTable(2, fields);
    t->nextAutoNumber = 1;
    EXPECT_EQ(Zet06::CreateTable(*t, TempPath(name), Common::ScrambleString(""), false, 0, 0), 0);
    const int32_t r = ZetRltnOpen(TempPath(name).c_str(), "", 0, kAllRights);
    EXPECT_GT(r, 0) << LastError();
    return ZetTableCreate(r);
  }
  static void Append(int32_t c, const Row& row) {
    ASSERT_EQ(ZetTableAppend(c), 0);
    for (auto [field, value] : {std::pair{"NAME", &row.name}, {"MENGE", &row.menge}, {"PREIS", &row.preis},
                                {"GEBURT", &row.geburt}, {"AKTIV", &row.aktiv}})
      ASSERT_EQ(ZetTableSetStr(c, field, value->c_str()), 0) << field;
    ASSERT_EQ(ZetTableAppendConfirm(c), 0);
  }
  static std::string Get(int32_t c, const char* field) {
    char buffer[256];
    EXPECT_EQ(ZetTableGetStr(c, field, buffer, sizeof buffer - 1), 0) << field;
    return buffer;
  }
  static std::vector<Row> Rows(int32_t c) {
    std::vector<Row> rows;
    for (int32_t r = ZetTableFirst(c); r >= 0; r = ZetTableMoveBy(c, 1)) {
      std::string menge = Get(c, "MENGE"), preis = Get(c, "PREIS");
      menge.erase(0, menge.find_first_not_of(' '));
      preis.erase(0, preis.find_first_not_of(' '));
      rows.push_back({Get(c, "NAME"), menge, preis, Get(c, "GEBURT"), Get(c, "AKTIV")});
    }
    return rows;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Spit(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary).write(text.data(), std::streamsize(text.size()));
  }
  static std::string LastError() {
    char text[256];
    ZetGetLastError(text, sizeof text - 1);
    return text;
  }
  // Imports the row "davor;7;7" and line into a new table of the name: the
  // answer, the last error and its text, the rows the table then holds.
  struct Imported {
    int32_t answer, error;
    std::string text;
    std::vector<Row> rows;
  };
  Imported ImportAfterOneRow(const std::string& table, const std::string& line) {
    const std::vector<int16_t> map = ExportMap();
    const std::string file = TempPath("in.txt");
    const int32_t c = Open(table);
    Spit(file, "davor;7;7\r\n" + line + "\r\n");
    Imported result;
    result.answer = ZetTableImport(c, "", file.c_str(), "", 0, 0, map.data(), 0, 1, nullptr, 0);
    char text[256];
    result.error = ZetGetLastError(text, sizeof text - 1);
    result.text = text;
    result.rows = Rows(c);
    EXPECT_FALSE(result.rows.empty());
    if (!result.rows.empty()) { EXPECT_EQ(result.rows[0], (Row{"davor", "7", "7.00", "", "Nein"})); }
    return result;
  }
};

// Export, then import into an empty table, in every format and code page:
// the same values come back.
TEST_F(TransferTest, ExportThenImportRoundTripsInEveryFormat) {
  const int32_t source = Open("QUELLE.DAT");
  for (const Row& row : kRows) Append(source, row);
  const std::vector<int16_t> map = ExportMap();
  int n = 0;
  for (uint8_t format : {0, 1, 3}) {
    for (uint8_t ansi : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "format " << int(format) << " ansi " << int(ansi));
      const std::string file = TempPath("export" + std::to_string(n) + ".txt");
      ASSERT_EQ(ZetTableExport(source, "", file.c_str(), format, ansi, 1, nullptr), 0) << LastError();
      const int32_t target = Open("ZIEL" + std::to_string(n++) + ".DAT");
      // Format 3 is read as format 1: the same separator, every value quoted.
      ASSERT_EQ(ZetTableImport(target, "", file.c_str(), "", 0, format == 3 ? 1 : format, map.data(), 1, ansi,
                               nullptr, 0),
                0)
          << LastError();
      EXPECT_EQ(Rows(target), kRows);
    }
  }
  // Format 2 holds one record per file: one value per text line.
  for (size_t i = 0; i < kRows.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "format 2, row " << i);
    const std::string file = TempPath("zeilen" + std::to_string(i) + ".txt");
    const std::string selection = "NR = " + std::to_string(i + 1);
    ASSERT_EQ(ZetTableExport(source, selection.c_str(), file.c_str(), 2, 1, 0, nullptr), 0);
    const int32_t target = Open("EINS" + std::to_string(i) + ".DAT");
    ASSERT_EQ(ZetTableImport(target, "", file.c_str(), "", 0, 2, map.data(), 0, 1, nullptr, 0), 0) << LastError();
    EXPECT_EQ(Rows(target), std::vector<Row>{kRows[i]});
  }
}

// Whatever an export writes reads back as the same values: an empty C field
// (held as a 0 byte), a Ctrl+Z inside a text, the time 24:00 (a whole day).
// Export, import, export again gives the same bytes, and the import takes
// every record.
TEST_F(TransferTest, AnExportReadsBackAsWritten) {
  const auto table = [&](const std::string& name) {
    return OpenNew(name, {{"NR", Common::kTypeAutoNumber, 3, 10},
                          {"K", Common::kTypeChar, 0, 1},
                          {"NAME", Common::kTypeString, 20, 20},
                          {"ZEIT", Common::kTypeTime, 1, 5}});
  };
  const int32_t source = table("C0.DAT");
  const struct {
    const char *k, *name, *zeit;
  } records[] = {{"A", "x", "24:00"}, {"", "y", "7:05"}, {"B", "z\x1Aw", ""}};
  for (const auto& r : records) {
    ASSERT_EQ(ZetTableAppend(source), 0);
    ASSERT_EQ(ZetTableSetStr(source, "K", r.k), 0);
    ASSERT_EQ(ZetTableSetStr(source, "NAME", r.name), 0);
    ASSERT_EQ(ZetTableSetStr(source, "ZEIT", r.zeit), 0);
    ASSERT_EQ(ZetTableAppendConfirm(source), 0);
  }
  std::vector<int16_t> map(1000, 0);
  for (int16_t k = 1; k <= 3; ++k) map[size_t(k)] = k;
  int n = 0;
  for (const uint8_t format : {0, 1, 3}) {
    SCOPED_TRACE(testing::Message() << "format " << int(format));
    const std::string first = TempPath("c" + std::to_string(n) + ".txt");
    const std::string again = TempPath("c" + std::to_string(n) + "b.txt");
    ASSERT_EQ(ZetTableExport(source, "", first.c_str(), format, 1, 1, nullptr), 0) << LastError();
    // The empty C field is written as nothing, not as its 0 byte.
    if (format == 0) { EXPECT_EQ(Slurp(first), std::string("K;NAME;ZEIT\r\nA;x;24:00\r\n;y;07:05\r\nB;\"z\x1Aw\";00:00\r\n")); }
    const int32_t target = table("C" + std::to_string(++n) + ".DAT");
    ASSERT_EQ(ZetTableImport(target, "", first.c_str(), "", 0, format == 3 ? 1 : format, map.data(), 1, 1, nullptr, 0),
              0)
        << LastError();
    EXPECT_EQ(ZetTableRecordCount(target), 3);
    ASSERT_EQ(ZetTableExport(target, "", again.c_str(), format, 1, 1, nullptr), 0) << LastError();
    EXPECT_EQ(Slurp(again), Slurp(first));
  }
}

// A picture is exported as the word "Bild", which no text import can turn
// back into a picture: importing the export into its own table passes the
// picture column over, the other fields arrive, the new records hold no
// picture, and the picture already stored keeps its bytes.
TEST_F(TransferTest, AnExportedPictureColumnIsPassedOverOnImport) {
  const int32_t c = OpenNew("BILDER.DAT", {{"NR", Common::kTypeAutoNumber, 3, 10},
                                           {"NAME", Common::kTypeString, 20, 20},
                                           {"BILD", Common::kTypeBlob, 3, 4}});
  const auto picture = [&]() {
    std::string bytes(size_t(std::max(ZetTableInitGetBlob(c, "BILD"), 0)), '\0');
    if (!bytes.empty()) { EXPECT_EQ(ZetTableGetBlobBlock(bytes.data(), int32_t(bytes.size())), int32_t(bytes.size())); }
    ZetTableDoneGetBlob();
    return bytes;
  };
  const std::string stored = std::string("\x02\x00", 2) + std::string(3000, 'p');
  for (const char* name : {"Anna", "Bert"}) {
    ASSERT_EQ(ZetTableAppend(c), 0);
    ASSERT_EQ(ZetTableSetStr(c, "NAME", name), 0);
    ASSERT_EQ(ZetTableAppendConfirm(c), 0);
  }
  ASSERT_EQ(ZetTableFirst(c), 1);
  ASSERT_EQ(ZetTableEdit(c), 0);
  ASSERT_EQ(ZetTableInitPutBlob(c, "BILD", int32_t(stored.size())), 0);
  ASSERT_GE(ZetTablePutBlobBlock(stored.data(), int32_t(stored.size())), 0);
  ASSERT_EQ(ZetTableDonePutBlob(c, "BILD"), 0);
  ASSERT_EQ(ZetTableEditConfirm(c), 0);
  const std::string file = TempPath("bilder.txt");
  ASSERT_EQ(ZetTableExport(c, "", file.c_str(), 0, 1, 1, nullptr), 0) << LastError();
  ASSERT_EQ(Slurp(file), "NAME;BILD\r\nAnna;Bild\r\nBert;\r\n");
  std::vector<int16_t> map(1000, 0);
  map[1] = 1, map[2] = 2;  // NAME and BILD paired by name
  ASSERT_EQ(ZetTableImport(c, "", file.c_str(), "", 0, 0, map.data(), 1, 1, nullptr, 0), 0) << LastError();
  ASSERT_EQ(ZetTableRecordCount(c), 4);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Anna", stored}, {"Bert", ""}, {"Anna", ""}, {"Bert", ""}};
  size_t i = 0;
  for (int32_t r = ZetTableFirst(c); r >= 0 && i < want.size(); r = ZetTableMoveBy(c, 1), ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Get(c, "NAME"), want[i].first);
    EXPECT_EQ(picture(), want[i].second);
  }
  EXPECT_EQ(i, want.size());
}

// Dates and times read back whatever the date and time format: the two-digit
// year formats export the whole year (1850 and 2050 keep their century) and
// the twelve-hour texts ("01:05 pm") are read as they are written.
TEST_F(TransferTest, DatesAndTimesReadBackInEveryFormat) {
  const auto table = [&](const std::string& name) {
    return OpenNew(name, {{"NR", Common::kTypeAutoNumber, 3, 10},
                          {"TAG", Common::kTypeDate, 3, 10},
                          {"ZEIT", Common::kTypeTime, 1, 5}});
  };
  const auto values = [&](int32_t c) {
    DATUM::SetDateTimeFormat(DATUM::kDateDayMonthYear4, DATUM::kTimeHoursMinutes);
    std::vector<std::string> texts;
    for (int32_t r = ZetTableFirst(c); r >= 0; r = ZetTableMoveBy(c, 1))
      texts.push_back(Get(c, "TAG") + " " + Get(c, "ZEIT"));
    return texts;
  };
  const int32_t source = table("T0.DAT");
  const std::pair<const char*, const char*> records[] = {
      {"05.03.1850", "13:05"}, {"01.01.2050", "00:30"}, {"29.02.2000", "12:00"}, {"", "23:59"}, {"31.12.1999", ""}};
  for (const auto& [tag, zeit] : records) {
    ASSERT_EQ(ZetTableAppend(source), 0);
    ASSERT_EQ(ZetTableSetStr(source, "TAG", tag), 0);
    ASSERT_EQ(ZetTableSetStr(source, "ZEIT", zeit), 0);
    ASSERT_EQ(ZetTableAppendConfirm(source), 0);
  }
  const std::vector<std::string> expected = values(source);
  std::vector<int16_t> map(1000, 0);
  map[1] = 1;
  map[2] = 2;
  int n = 0;
  for (const auto& [dateFormat, timeFormat] : {std::pair{DATUM::kDateDayMonthYear2, DATUM::kTimeTwelveHour},
                                              std::pair{DATUM::kDateMonthDayYear, DATUM::kTimeTwelveHour},
                                              std::pair{DATUM::kDateMonthDayYear, DATUM::kTimeHoursMinutesAlt}}) {
    SCOPED_TRACE(testing::Message() << "formats " << dateFormat << "/" << timeFormat);
    const std::string file = TempPath("t" + std::to_string(++n) + ".txt");
    DATUM::SetDateTimeFormat(dateFormat, timeFormat);
    ASSERT_EQ(ZetTableExport(source, "", file.c_str(), 0, 1, 0, nullptr), 0) << LastError();
    const int32_t target = table("T" + std::to_string(n) + ".DAT");
    ASSERT_EQ(ZetTableImport(target, "", file.c_str(), "", 0, 0, map.data(), 0, 1, nullptr, 0), 0) << LastError();
    EXPECT_EQ(values(target), expected);
  }
  DATUM::SetDateTimeFormat(DATUM::kDateDayMonthYear4, DATUM::kTimeHoursMinutes);
}

// The bytes of an export: quoting, doubled quotes, the header, OEM umlauts,
// numbers without leading blanks, CR LF after every line.
TEST_F(TransferTest, ExportWritesTheDelimitedFormat) {
  const int32_t c = Open("KUNDEN.DAT");
  Append(c, {"sagt \"hallo\"", "12", "3.50", "01.02.1990", "Ja"});
  Append(c, {"M\xFCller; Sohn", "-7", "0.00", "", "Nein"});
  struct Case {
    uint8_t format, ansi, header;
    std::string expected;
  };
  const Case cases[] = {
      {0, 1, 1,
       "NAME;MENGE;PREIS;GEBURT;AKTIV\r\n\"sagt \"\"hallo\"\"\";12;3.50;01.02.1990;Ja\r\n"
       "\"M\xFCller; Sohn\";-7;0.00;;Nein\r\n"},
      {0, 0, 0, "\"sagt \"\"hallo\"\"\";12;3.50;01.02.1990;Ja\r\n\"M\x81ller; Sohn\";-7;0.00;;Nein\r\n"},
      {1, 1, 0, "\"sagt \"\"hallo\"\"\",12,3.50,01.02.1990,Ja\r\nM\xFCller; Sohn,-7,0.00,,Nein\r\n"},
      {2, 1, 0, "\"sagt \"\"hallo\"\"\"\r\n12\r\n3.50\r\n01.02.1990\r\nJa\r\nM\xFCller; Sohn\r\n-7\r\n0.00\r\n\r\nNein\r\n"},
      {3, 1, 1,
       "\"NAME\",\"MENGE\",\"PREIS\",\"GEBURT\",\"AKTIV\"\r\n\"sagt \"\"hallo\"\"\",\"12\",\"3.50\",\"01.02.1990\","
       "\"Ja\"\r\n\"M\xFCller; Sohn\",\"-7\",\"0.00\",\"\",\"Nein\"\r\n"},
  };
  for (const Case& k : cases) {
    const std::string file = TempPath("golden.txt");
    ASSERT_EQ(ZetTableExport(c, "", file.c_str(), k.format, k.ansi, k.header, nullptr), 0);
    EXPECT_EQ(Slurp(file), k.expected) << "format " << int(k.format);
  }
}

// The reader's case table: line ends, quotes, the end of the input.
TEST_F(TransferTest, ParserCaseTable) {
  using Lines = std::vector<std::vector<std::string>>;
  struct Case {
    const char* what;
    std::string text;
    char separator;
    Lines lines;
    int state;
  };
  const std::string longField(20000, 'x');
  const Case cases[] = {
      {"CR LF", "a;b\r\nc;d\r\n", ';', {{"a", "b"}, {"c", "d"}}, 1},
      {"LF, no final line end", "a;b\nc;d", ';', {{"a", "b"}, {"c", "d"}}, 1},
      {"CR", "a;b\rc;d\r", ';', {{"a", "b"}, {"c", "d"}}, 1},
      {"empty line inside", "a;b\r\n\r\nc\r\n", ';', {{"a", "b"}, {""}, {"c"}}, 1},
      {"empty input", "", ';', {}, 1},
      {"empty last field", "a;\r\n", ';', {{"a", ""}}, 1},
      {"quoted separators and line ends", "\"x;y\r\nz\";w\r\n", ';', {{"x;y\r\nz", "w"}}, 1},
      {"doubled quotes", "\"sagt \"\"hi\"\"\";q\r\n", ';', {{"sagt \"hi\"", "q"}}, 1},
      {"empty quoted field", "\"\";\"\"\r\n", ';', {{"", ""}}, 1},
      {"quote inside an unquoted field", "ab\"c;d\r\n", ';', {{"ab\"c", "d"}}, 1},
      {"Ctrl+Z ends the input", "a;b\r\n\x1A", ';', {{"a", "b"}}, 1},
      {"Ctrl+Z without line end", "a;b\x1A", ';', {{"a", "b"}}, 1},
      {"0 byte at the end", std::string("a;b\r\n\0", 6), ';', {{"a", "b"}}, 1},
      // An end before the file's end stops the input early, and says so;
      // the line it cut is not taken.
      {"Ctrl+Z before more lines", "a;b\r\n\x1A" "c;d\r\n", ';', {{"a", "b"}}, -1},
      {"0 byte inside a line", std::string("a;b\r\nc\0d\r\n", 10), ';', {{"a", "b"}}, -1},
      {"Ctrl+Z and 0 quoted are characters", std::string("\"x\x1Ay\";\"\0\"\r\n", 11), ';',
       {{"x\x1Ay", std::string(1, '\0')}}, 1},
      {"missing closing quote", "a;b\r\n\"offen;c\r\nd\r\n", ';', {{"a", "b"}}, -1},
      {"character after a closing quote", "x\r\n\"ab\"c;d\r\n", ';', {{"x"}}, -1},
      {"comma format", "a,\"b,c\"\r\n", ',', {{"a", "b,c"}}, 1},
      {"line end separates: one line", "a\r\nb\n\r\n\"c\r\nd\"\r\n", '\r', {{"a", "b", "", "c\r\nd"}}, 1},
      {"long fields cross the buffer", longField + ";\"" + longField + "\"\r\n", ';', {{longField, longField}}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string file = TempPath("case.txt");
    Spit(file, k.text);
    TextTransfer::TTextFileParser parser(file, '"', k.separator);
    ASSERT_EQ(parser.Open(), 0);
    Lines lines;
    std::vector<std::string> fields;
    while (parser.ReadLine(fields) == 0) lines.push_back(fields);
    EXPECT_EQ(lines, k.lines);
    EXPECT_EQ(parser.State(), k.state);
    if (k.state < 0) {
      EXPECT_FALSE(parser.ErrorText().empty());
    }
  }
  TextTransfer::TTextFileParser missing(TempPath("nirgends.txt"), '"', ';');
  EXPECT_NE(missing.Open(), 0);
}

// What stops an import, and what stays appended.
TEST_F(TransferTest, ImportStopsWithTheRecordsBeforeKept) {
  const std::vector<int16_t> map = ExportMap();
  const std::string file = TempPath("in.txt");
  {
    const int32_t c = Open("A.DAT");
    Spit(file, "Eins;1\r\nZwei;2\r\n\"Drei;3\r\n");
    EXPECT_EQ(ZetTableImport(c, "", file.c_str(), "", 0, 0, map.data(), 0, 1, nullptr, 0), -203);
    EXPECT_EQ(ZetTableRecordCount(c), 2);
    char text[256];
    EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -8);
    EXPECT_NE(std::string(text).find("expected"), std::string::npos) << text;
  }
  {
    const int32_t c = Open("B.DAT");
    Spit(file, "Eins;1\r\nZwei;2\r\nDrei;x3\r\nVier;4\r\n");
    EXPECT_EQ(ZetTableImport(c, "", file.c_str(), "", 0, 0, map.data(), 0, 1, nullptr, 0), -203);
    EXPECT_EQ(LastError(), "Erfolgreich importiert: 2, Feld: MENGE, Illegale Zahlenkonstante: x3");
    EXPECT_EQ(Rows(c).size(), 2u);
  }
  // A number the field cannot hold stops the run as a text that is none,
  // with the range overflow: MENGE is a 16-bit field, and 70000 is never
  // stored as 4464.
  int n = 0;
  for (const char* value : {"70000", "-32769"}) {
    SCOPED_TRACE(value);
    const int32_t c = Open("GROSS" + std::to_string(++n) + ".DAT");
    Spit(file, std::string("Eins;1\r\nZwei;32767\r\nDrei;") + value + "\r\nVier;4\r\n");
    EXPECT_EQ(ZetTableImport(c, "", file.c_str(), "", 0, 0, map.data(), 0, 1, nullptr, 0), -203);
    char text[256];
    EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -81);
    EXPECT_EQ(std::string(text), std::string("Erfolgreich importiert: 2, Feld: MENGE, Bereichs\xFC" "berlauf: ") + value);
    ASSERT_EQ(Rows(c).size(), 2u);
    EXPECT_EQ(Rows(c)[1].menge, "32767");
  }
  {
    const int32_t c = Open("C.DAT");
    EXPECT_EQ(ZetTableImport(c, "", TempPath("fehlt.txt").c_str(), "", 0, 0, map.data(), 0, 1, nullptr, 0), -1);
    EXPECT_EQ(ZetTableImport(c, "", file.c_str(), "", 0, 3, map.data(), 0, 1, nullptr, 0), -19);
    EXPECT_GT(ZetTableImport(c, "MENGE = = 2", file.c_str(), "", 0, 0, map.data(), 0, 1, nullptr, 0), 0);
    // An export into a missing folder fails to make its file, and says so
    // with the name, as a text and as a table file.
    for (const uint8_t format : {0, 4}) {
      const std::string name = "AUS" + std::to_string(format) + ".DAT";
      const std::string folder = TempPath("nicht/da/");
      EXPECT_EQ(ZetTableExport(c, "", (folder + name).c_str(), format, 1, 0, nullptr), -2);
      char text[256];
      EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -3) << text;
      EXPECT_EQ(std::string(text), "Schreibfehler: " + name + " " + folder);
    }
    EXPECT_EQ(ZetTableImport(99, "", file.c_str(), "", 0, 0, map.data(), 0, 1, nullptr, 0), -101);
  }
  {
    const int32_t c = Open("D.DAT", 2);  // write, but no right to append
    EXPECT_EQ(ZetTableImport(c, "", file.c_str(), "", 0, 0, map.data(), 0, 1, nullptr, 0), -30);
    EXPECT_EQ(LastError(), "Neueingabe nicht erlaubt");
  }
}

// A value that its field would not hold whole (a text longer than the
// field, a number out of the field's range or with more digits than are
// converted) stops the import at it, as a value that is no number does,
// rather than storing a cut or wrapped value. Values at the limits read in.
TEST_F(TransferTest, ImportStopsAtAValueItsFieldWouldNotHoldWhole) {
  const std::string sixty(60, 'x');
  struct Case {
    std::string line;  // NAME;MENGE;PREIS
    int32_t error;     // 0: read in
    std::string menge = {}, preis = {};  // read in: the values; refused: menge the text named
  };
  const Case cases[] = {
      {sixty + "y;1;1", -75, sixty + "y"},
      {sixty + "   ;1;1", 0, "1", "1.00"},
      {"a;70000;1", -81, "70000"},
      {"a;32768;1", -81, "32768"},
      {"a;-32769;1", -81, "-32769"},
      {"a;32767;1", 0, "32767", "1.00"},
      {"a;-32768;1", 0, "-32768", "1.00"},
      {"a;1.5;1", 0, "2", "1.00"},
      {"a;1;123456789012345678", -81, "123456789012345678"},
      {"a;1;1234567890123.456", -81, "1234567890123.456"},
      {"a;1;-98765432101234.5", -81, "-98765432101234.5"},
      {"a;1;123456789012.25", 0, "1", "123456789012.25"},
      {"a;1;0.1234567890123456789", 0, "1", "0.12"},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    const auto [answer, error, imported, rows] = ImportAfterOneRow("W" + std::to_string(n++) + ".DAT", k.line);
    const char* text = imported.c_str();
    ASSERT_FALSE(rows.empty());
    if (k.error != 0) {
      EXPECT_EQ(answer, -203);
      EXPECT_EQ(error, k.error) << text;
      EXPECT_EQ(rows.size(), 1u) << "no record of the refused line";
      // The last error's text names the field and the reason, then the
      // value, which is cut to the text's room.
      const char* fields[] = {"NAME", "MENGE", "PREIS"};
      const size_t column = size_t(std::count(k.line.begin(), k.line.begin() + k.line.find(k.menge), ';'));
      const std::string named = std::string("Erfolgreich importiert: 1, Feld: ") + fields[column] +
                                (k.error == -75 ? ", Zeichenkette zu lang: " : ", Bereichs\xFC" "berlauf: ") + k.menge;
      EXPECT_EQ(std::string(text), named.substr(0, std::strlen(text))) << text;
      EXPECT_GT(std::strlen(text), named.size() - k.menge.size());
      continue;
    }
    EXPECT_EQ(answer, 0) << text;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].menge, k.menge);
    EXPECT_EQ(rows[1].preis, k.preis);
  }
}

// The column map: missing columns leave fields empty, the identifier keeps
// its automatic number, a memo takes its column's whole text, the selection
// picks records, the progress procedure sees (0, size) first.
// A blank cell is an empty value of any field (as an export writes one); a
// cell its field refuses stops the run with the field, the reason and the
// cell named: a text that is no number (a bad character at place 44
// included, grouped thousands too), a date that is none.
TEST_F(TransferTest, ImportTakesBlankCellsAsEmptyAndNamesTheFieldOfAStop) {
  const std::string place44 = std::string(43, ' ') + "x";
  struct Case {
    std::string line;  // NAME;MENGE;PREIS;GEBURT;AKTIV
    int32_t error;     // 0: read in as row
    Row row;           // read in: the row; refused: name holds the last error's text
  };
  const Case cases[] = {
      {"a;;;;", 0, {"a", "0", "0.00", "", "Nein"}},
      {"a; ;\t;  ; ", 0, {"a", "0", "0.00", "", "Nein"}},
      {"a;5;;;Ja", 0, {"a", "5", "0.00", "", "Ja"}},
      {"a;x3;1", -46, {"Erfolgreich importiert: 1, Feld: MENGE, Illegale Zahlenkonstante: x3"}},
      {"a;" + place44 + ";1", -46, {"Erfolgreich importiert: 1, Feld: MENGE, Illegale Zahlenkonstante: " + place44}},
      {"a;1;1.234,56", -46, {"Erfolgreich importiert: 1, Feld: PREIS, Illegale Zahlenkonstante: 1.234,56"}},
      {"a;1;1;31.4.2001", -44,
       {"Erfolgreich importiert: 1, Feld: GEBURT, Typen stimmen nicht \xFC" "berein: 31.4.2001"}},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    const auto [answer, error, text, rows] = ImportAfterOneRow("L" + std::to_string(n++) + ".DAT", k.line);
    if (k.error != 0) {
      EXPECT_EQ(answer, -203);
      EXPECT_EQ(error, k.error);
      EXPECT_EQ(text, k.row.name.substr(0, 80));
      EXPECT_EQ(rows.size(), 1u);
      continue;
    }
    EXPECT_EQ(answer, 0) << text;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], k.row);
  }
}

TEST_F(TransferTest, ImportFollowsTheColumnMapAndSelection) {
  const int32_t c = Open("KUNDEN.DAT");
  const std::string file = TempPath("in.txt");
  const std::string memo(600, 'm');
  Spit(file, "NAME;MENGE\r\n99;Anna;1;" + memo + "\r\n98;Bert\r\n97;Cora;3\r\n");
  std::vector<int16_t> map(1000, 0);
  map[0] = 1;  // NR: identifier, keeps its own value
  map[1] = 2;  // NAME
  map[2] = 3;  // MENGE: missing in line 2
  map[6] = 4;  // NOTIZ
  static std::vector<std::pair<int32_t, int32_t>> calls;
  calls.clear();
  auto progress = [](int32_t done, int32_t total) -> int32_t {
    calls.emplace_back(done, total);
    return 0;
  };
  ASSERT_EQ(ZetTableImport(c, "NAME <> 'Cora'", file.c_str(), "", 0, 0, map.data(), 1, 1, progress, 0), 0)
      << LastError();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), std::make_pair(0, 0));
  ASSERT_EQ(ZetTableFirst(c), 1);  // the empty cursor moved to the first record
  EXPECT_EQ(Get(c, "NR"), "1");
  EXPECT_EQ(Get(c, "NAME"), "Anna");
  ASSERT_EQ(ZetTableInitGetMemo(c, "NOTIZ"), 600);
  ZetTableDoneGetMemo();
  ASSERT_EQ(ZetTableMoveBy(c, 1), 1);
  EXPECT_EQ(Get(c, "NAME"), "Bert");
  EXPECT_EQ(Get(c, "MENGE"), "0");
  EXPECT_EQ(ZetTableMoveBy(c, 1), -11);
  // A final line end adds no record; an empty line in the middle adds one.
  const int32_t d = Open("LEER.DAT");
  Spit(file, "a;1\r\n\r\nb;2\r\n");
  ASSERT_EQ(ZetTableImport(d, "", file.c_str(), "", 0, 0, ExportMap().data(), 0, 1, nullptr, 0), 0);
  EXPECT_EQ(Rows(d).size(), 3u);
}

// A file is read as the flag says and nothing is guessed: bytes that happen
// to be valid UTF-8 stay Windows-1252 under the ANSI flag (a table exported
// with them reads back unchanged), and only ZET_IMPORT_UTF8 reads UTF-8. The
// mark is no character of the first value, and a character split where the
// file is read in blocks is converted whole.
TEST_F(TransferTest, ImportReadsAFileInTheCharacterSetItsFlagNames) {
  const std::string file = TempPath("utf8.txt");
  const std::string values = "Anna;1;2.00;01.01.2001;Ja;";  // the character at 8191 and 8192
  const std::string split = values + std::string(8191 - values.size(), 'x') + "\xC3\xBC\r\n";
  struct Case {
    std::string bytes;
    uint8_t ansi;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"B\xC3\xBCrostuhl;1\r\n\xC5\x81\xC3\xB3" "d\xC5\xBA;2\n", ZET_IMPORT_UTF8, {"B\xFCrostuhl", "?\xF3" "d?"}},
      {"\xEF\xBB\xBFStuhl;1\r\nTisch;2\r\n", ZET_IMPORT_UTF8, {"Stuhl", "Tisch"}},
      {"Stuhl;1\r\n", ZET_IMPORT_UTF8, {"Stuhl"}},
      {split + "B\xC3\xBCrostuhl;2\r\n", ZET_IMPORT_UTF8, {"Anna", "B\xFCrostuhl"}},
      {"B\xC3\xBCrostuhl;1\r\n", 1, {"B\xC3\xBCrostuhl"}},
      {"\xD2\xB5" "a;1\r\n", 1, {"\xD2\xB5" "a"}},
      {"\xEF\xBB\xBFStuhl;1\r\n", 1, {"\xEF\xBB\xBFStuhl"}},
      {"B\xFCrostuhl;1\r\n", 1, {"B\xFCrostuhl"}},
      {"B\x81rostuhl;1\r\n", 0, {"B\xFCrostuhl"}},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes.substr(0, 20));
    const int32_t c = Open("UTF" + std::to_string(++n) + ".DAT");
    Spit(file, k.bytes);
    ASSERT_EQ(ZetTableImport(c, "", file.c_str(), "", 0, 0, ExportMap().data(), 0, k.ansi, nullptr, 0), 0)
        << LastError();
    std::vector<std::string> names;
    for (const Row& row : Rows(c)) names.push_back(row.name);
    EXPECT_EQ(names, k.names);
  }
}

// Replace changes the selected records (the marked ones in marked order),
// answers the count and keeps what was done before a cancel.
TEST_F(TransferTest, ReplaceChangesSelectedOrMarkedRecords) {
  const int32_t c = Open("KUNDEN.DAT");
  for (const Row& row : kRows) Append(c, row);
  const int32_t all = int32_t(kRows.size());
  EXPECT_EQ(ZetTableReplace(c, "MENGE > 2", "MENGE := MENGE + 100", nullptr, 0), 5);
  EXPECT_EQ(Rows(c)[8].menge, "106");
  EXPECT_EQ(Rows(c)[1].menge, "-7");
  // Marked order: only the marks.
  ASSERT_EQ(ZetTableMark(c, "MENGE < 1", 1, nullptr), 2);
  ASSERT_EQ(ZetTableSetAccess(c, "Markierung", 1), 0);
  EXPECT_EQ(ZetTableReplace(c, "", "NAME := 'markiert'", nullptr, 0), 2);
  ASSERT_EQ(ZetTableSetAccess(c, "Nummer", 1), 0);
  int marked = 0;
  for (const Row& row : Rows(c)) marked += row.name == "markiert";
  EXPECT_EQ(marked, 2);
  // A cancel after the first step keeps the records changed so far.
  auto cancel = [](int32_t done, int32_t) -> int32_t { return done >= 3 ? 1 : 0; };
  EXPECT_EQ(ZetTableReplace(c, "", "NAME := 'neu'", cancel, 0), 2);
  EXPECT_EQ(Rows(c)[1].name, "neu");
  EXPECT_NE(Rows(c)[2].name, "neu");
  EXPECT_EQ(ZetTableRecordCount(c), all);
  // Unusable texts.
  EXPECT_EQ(ZetTableReplace(c, "MENGE = =", "MENGE := 1", nullptr, 0), -44);
  EXPECT_EQ(ZetTableReplace(c, "", "MENGE 1", nullptr, 0), -7);
  EXPECT_EQ(ZetTableReplace(77, "", "MENGE := 1", nullptr, 0), -101);
}

// A refused replace says why: an unknown name in the rule is named, and a
// table opened without the right to write is refused as such (not as a
// broken rule), with nothing changed.
TEST_F(TransferTest, ReplaceSaysWhyItRefuses) {
  const int32_t c = Open("KUNDEN.DAT");
  Append(c, kRows[0]);
  struct Case {
    const char* selection;
    const char* rule;
    int32_t answer;
    std::string error;
  };
  for (const Case& k : {Case{"MENGE = 12", "NAME := Ersetzt", -7, "Unbekannter Bezeichner: Ersetzt"},
                        Case{"MENGE = Ersetzt", "NAME := 'x'", -44, "Unbekannter Bezeichner: Ersetzt"}}) {
    SCOPED_TRACE(k.rule);
    EXPECT_EQ(ZetTableReplace(c, k.selection, k.rule, nullptr, 0), k.answer);
    EXPECT_EQ(LastError(), k.error);
  }
  EXPECT_EQ(ZetTableCheckReplacement(c, "NAME := Ersetzt"), -50);
  EXPECT_EQ(LastError(), "Unbekannter Bezeichner: Ersetzt");

  const std::string path = Create("LESEN.DAT");
  const int32_t writer = ZetRltnOpen(path.c_str(), "", 0, kAllRights);
  const int32_t written = ZetTableCreate(writer);
  Append(written, kRows[0]);
  ASSERT_EQ(ZetTableDelete(written), 0);
  ASSERT_EQ(ZetRltnClose(writer), 0);
  const int32_t r = ZetRltnOpen(path.c_str(), "", 0, 0);  // reading only
  ASSERT_GT(r, 0) << LastError();
  const int32_t readOnly = ZetTableCreate(r);
  ASSERT_EQ(ZetTableFirst(readOnly), 1);
  const std::string refused = "Kein Schreibrecht auf Datei: LESEN.DAT " + TempPath("");  // name, then folder
  EXPECT_EQ(ZetTableReplace(readOnly, "MENGE = 12", "NAME := 'Ersetzt'", nullptr, 0), -30);
  EXPECT_EQ(LastError(), refused);
  EXPECT_EQ(ZetTableCheckReplacement(readOnly, "NAME := 'Ersetzt'"), -115);
  EXPECT_EQ(LastError(), refused);
  // A broken rule is still a broken rule.
  EXPECT_EQ(ZetTableReplace(readOnly, "", "NAME 1", nullptr, 0), -7);
  EXPECT_EQ(Get(readOnly, "NAME"), kRows[0].name);
}

// A rule that compiles but fails its check run is refused by the check and
// by the replace in the same whole words: a list that goes on without a
// separator or puts a value where a field belongs is a syntax error, a value
// its field does not take names both types. Nothing is changed.
TEST_F(TransferTest, CheckAndReplaceRefuseARuleInTheSameWords) {
  const int32_t c = Open("KUNDEN.DAT");
  Append(c, kRows[0]);
  struct Case {
    const char* rule;
    int32_t checkAnswer;
    std::string error;
  };
  const Case cases[] = {
      {"NAME := 'Bonn', 'x'", -25, "Syntax-Fehler"},
      {"NAME := 'Bonn';", -25, "Syntax-Fehler"},
      {"MENGE := 'Text'", -44, "Typen stimmen nicht \xFC" "berein: STRING->REAL"},
      {"NAME := 1", -44, "Typen stimmen nicht \xFC" "berein: REAL->STRING"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rule);
    EXPECT_EQ(ZetTableCheckReplacement(c, k.rule), k.checkAnswer);
    EXPECT_EQ(LastError(), k.error);
    EXPECT_EQ(ZetTableReplace(c, "", k.rule, nullptr, 0), -7);
    EXPECT_EQ(LastError(), k.error);
  }
  EXPECT_EQ(Rows(c), std::vector<Row>{kRows[0]});
}

// A rule that assigns nothing (a value without a field and ":=", or no
// text at all) is refused as unusable and changes no record, whatever the
// selection; a lone field as the selection selects the records where it is
// filled.
TEST_F(TransferTest, ReplaceRefusesARuleThatAssignsNothing) {
  const int32_t c = Open("KUNDEN.DAT");
  for (const Row& row : kRows) Append(c, row);
  const std::vector<Row> before = Rows(c);
  for (const char* rule : {"'Bonn'", "", "  ", "1 + 2"}) {
    for (const char* selection : {"", "NAME"}) {
      SCOPED_TRACE(std::string(rule) + " / " + selection);
      EXPECT_EQ(ZetTableReplace(c, selection, rule, nullptr, 0), -7);
      EXPECT_EQ(LastError(), "Feldvariable erwartet");
    }
    EXPECT_EQ(ZetTableCheckReplacement(c, rule), -51);
    EXPECT_EQ(LastError(), "Feldvariable erwartet");
  }
  EXPECT_EQ(Rows(c), before);
  // The one record without a name is left out.
  EXPECT_EQ(ZetTableReplace(c, "NAME", "MENGE := 9", nullptr, 0), int32_t(kRows.size()) - 1);
  EXPECT_EQ(LastError(), "");
}

// A text longer than its field is stored cut to the field's width; the
// answer still counts the records changed and the last error says how many
// values were cut.
TEST_F(TransferTest, ReplaceTellsHowManyValuesItCut) {
  const int32_t c = OpenNew("ORTE.DAT", {{"NR", Common::kTypeAutoNumber, 3, 10},
                                         {"ORT", Common::kTypeString, 24, 24},
                                         {"KZ", Common::kTypeChar, 0, 1},
                                         {"MENGE", Common::kTypeInteger, 1, 10}});
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ZetTableAppend(c), 0);
    ASSERT_EQ(ZetTableSetStr(c, "MENGE", std::to_string(i + 1).c_str()), 0);
    ASSERT_EQ(ZetTableAppendConfirm(c), 0);
  }
  const std::string long97(97, 'x');
  struct Case {
    std::string selection, rule;
    int32_t answer;
    int32_t error;
    std::string text;
  };
  const Case cases[] = {
      {"", "ORT := 'Bonn'", 3, 0, ""},
      {"", "ORT := '" + std::string(24, 'y') + "'", 3, 0, ""},
      {"MENGE = 2", "ORT := '" + long97 + "'", 1, -75, "1 Wert auf die Feldbreite gek\xFCrzt"},
      {"", "ORT := '" + long97 + "', KZ := 'AB'", 3, -75, "6 Werte auf die Feldbreite gek\xFCrzt"},
      {"", "KZ := 'B'", 3, 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rule.substr(0, 40));
    EXPECT_EQ(ZetTableReplace(c, k.selection.c_str(), k.rule.c_str(), nullptr, 0), k.answer);
    char text[256];
    EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), k.error);
    EXPECT_EQ(std::string(text), k.text);
  }
  ASSERT_EQ(ZetTableFirst(c), 1);
  EXPECT_EQ(Get(c, "ORT"), std::string(24, 'x'));
  // A run the progress procedure stops tells what it cut before it stopped.
  auto stop = [](int32_t done, int32_t) -> int32_t { return done >= 2 ? 1 : 0; };
  EXPECT_EQ(ZetTableReplace(c, "", ("ORT := '" + std::string(97, 'z') + "'").c_str(), stop, 0), 1);
  EXPECT_EQ(LastError(), "1 Wert auf die Feldbreite gek\xFCrzt");
}

TEST_F(TransferTest, CheckReplacementRefusesOtherTables) {
  const int32_t c = Open("KUNDEN.DAT");
  Open("ANDERE.DAT");
  Append(c, kRows[0]);
  EXPECT_EQ(ZetTableCheckReplacement(c, "MENGE := MENGE * 2, NAME := 'x'"), 0);
  EXPECT_EQ(ZetTableCheckReplacement(c, "ANDERE.MENGE := 1"), -87);
  EXPECT_LT(ZetTableCheckReplacement(c, "MENGE := "), 0);
  EXPECT_EQ(ZetTableCheckReplacement(c, "MENGE := 'Text'"), -44);
  EXPECT_EQ(Get(c, "MENGE"), "12");  // a check writes nothing
}

// Writes the seed corpus of the delimited-text fuzz target from this
// engine's own exports (a separator byte, then the file). Disabled in normal
// runs; run with
//   ZET_CORPUS_DIR=<engine/interface/fuzz/corpus> interface_tests
//     --gtest_also_run_disabled_tests --gtest_filter='TransferTest.DISABLED_WriteSeedCorpus'
TEST_F(TransferTest, DISABLED_WriteSeedCorpus) {
  const char* root = std::getenv("ZET_CORPUS_DIR");
  ASSERT_NE(root, nullptr);
  const std::filesystem::path dir = std::filesystem::path(root) / "textfile_fuzz";
  std::filesystem::create_directories(dir);
  const int32_t c = Open("QUELLE.DAT");
  for (const Row& row : kRows) Append(c, row);
  struct Seed {
    const char* name;
    uint8_t format, ansi, header;
    char selector;
  };
  const Seed seeds[] = {{"semicolon_header", 0, 0, 1, 0}, {"comma", 1, 1, 0, 1}, {"lines", 2, 1, 0, 2},
                        {"quoted_all", 3, 1, 1, 1}};
  for (const Seed& seed : seeds) {
    const std::string file = TempPath("seed.txt");
    ASSERT_EQ(ZetTableExport(c, seed.format == 2 ? "NR < 3" : "", file.c_str(), seed.format, seed.ansi, seed.header,
                             nullptr),
              0);
    std::ofstream(dir / seed.name, std::ios::binary) << seed.selector << Slurp(file);
  }
}

}  // namespace
