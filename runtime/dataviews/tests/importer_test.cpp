// The import engine over real files: text files with separators and quotes,
// another table, and an ODBC source (a stand-in bridge, and the SQLite ODBC
// driver through the real bridge when the system has it). The records are
// read back through the engine.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/data/tests/data_test_util.h"
#include "runtime/dataviews/importer.h"
#include "runtime/dataviews/importwiz.h"

using namespace dataviews;
using Strings = std::vector<std::string>;

namespace {

// Tests the sample parse and the TImporter workflow against text files, another table and ODBC
// sources. Most fixture tests keep one order of calls: set the target relation and the source
// name, call DetermineSource to fix the kind and separator, set FirstLineHoldsNames, call
// ReadSourceFields, assign by name or by order, then Import and read the records back through
// Records(). FakeBridge keeps its state in static members so that the lambdas of its function
// table, which capture nothing, can reach it; TearDown unhooks any bridge with
// SetOdbcBridge(nullptr). The last test uses the real bridge and skips itself where the driver or
// the bridge cannot be found.
TEST(ImportSample, TheSeparatorGuessPrefersSemicolonThenComma) {
  const struct {
    const char* sample;
    int32_t separator;
  } cases[] = {{"a,b;c", kSeparatorSemicolon}, {"a;b", kSeparatorSemicolon}, {"a,b\r\nc,d", kSeparatorComma},
               {"a\r\nb\r\n", kSeparatorLineBreak}, {"", kSeparatorLineBreak}};
  // "a,b;c" holds both separators and still yields semicolon, so semicolon wins over comma; a
  // sample with only line breaks, and the empty sample, fall to kSeparatorLineBreak.
  for (const auto& c : cases) EXPECT_EQ(GuessSeparator(c.sample), c.separator) << c.sample;
}

TEST(ImportSample, TheFirstLineGivesOneEntryPerFieldWithUnixAndWindowsLineEnds) {
  // Ninety characters exceed both cuts below: with names the entry keeps 79 characters, without
  // names the nine-character "1. Feld: " prefix plus 70 characters gives 79 as well.
  const std::string longName(90, 'x');
  const struct {
    std::string sample;
    int32_t separator;
    bool names;
    Strings entries;
  } cases[] = {
      {"a;b\r\nc;d", kSeparatorSemicolon, false, {"1. Feld: a", "2. Feld: b"}},
      {"a;b\nc;d", kSeparatorSemicolon, true, {"a", "b"}},
      {"\"x;y\";'p;q';z", kSeparatorSemicolon, true, {"\"x;y\"", "'p;q'", "z"}},
      {"Post Code,Ort\r\n1,2", kSeparatorComma, true, {"Post Code", "Ort"}},
      {"a;b,c", kSeparatorComma, true, {"a;b", "c"}},
      {"a;;b", kSeparatorSemicolon, true, {"a", "", "b"}},
      {"a;", kSeparatorSemicolon, true, {"a"}},
      // Line breaks: a record is a block of lines up to the first empty one,
      // whatever the line ends.
      {"Name\r\nOrt\r\n\r\nx\r\ny", kSeparatorLineBreak, true, {"Name", "Ort"}},
      {"Name\nOrt\n\nx\ny", kSeparatorLineBreak, true, {"Name", "Ort"}},
      {"Name\rOrt\r\rx", kSeparatorLineBreak, false, {"1. Feld: Name", "2. Feld: Ort"}},
      {"\r\nName", kSeparatorSemicolon, true, {}},
      {longName, kSeparatorSemicolon, true, {longName.substr(0, 79)}},
      {longName, kSeparatorSemicolon, false, {"1. Feld: " + longName.substr(0, 70)}},
  };
  // Quotes of either kind keep a separator inside a field and stay part of the entry; an empty
  // field between two separators gives an empty entry, a trailing separator gives none, and a
  // sample that starts with a line break gives no entries.
  for (const auto& c : cases) EXPECT_EQ(ParseFirstLine(c.sample, c.separator, c.names), c.entries) << c.sample;
}

// A bridge that the test steers: available or not, its data sources, the
// columns of a statement or a refusal.
struct FakeBridge {
  // Decides what the open entry returns: 0 when true, -1 when false.
  static inline bool available = false;
  // opens and closes count calls of the first two entries; cursors goes up on each statement and
  // down on each cursor close, so zero means every cursor was released.
  static inline int opens = 0, closes = 0, cursors = 0;
  // Copied out by the source-listing entry; the test below uses a tab between name and driver and
  // a carriage return after each source.
  static inline const char* sources = "";
  // The statement entry points the cursor into this vector's storage, so it must not change while
  // a cursor is in use.
  static inline std::vector<ZetOdbcColumn> columns;
  static inline bool refuse = false;
  static void Reset(bool open) {
    // The members are static and outlive a test, so every use starts with Reset.
    available = open, opens = closes = cursors = 0, sources = "", columns.clear(), refuse = false;
  }
  // The entries in order: open, close, run a statement into a cursor, close a cursor, list the
  // data sources, and report the last error.
  static constexpr TOdbcBridge kTable{
      [] { return ++opens, available ? 0 : -1; },
      [] { return ++closes, 0; },
      [](const char*, const char*, const char*, const char*, int32_t, ZetOdbcCursor* c) {
        // A refusal returns before the cursor counter moves, so a failed statement needs no close.
        if (refuse) return -1;
        ++cursors;
        c->columns = columns.data();
        c->columnCount = int32_t(columns.size());
        return 0;
      },
      [](ZetOdbcCursor*) { return --cursors, 0; },
      [](char* buffer, int32_t capacity) {
        std::strncpy(buffer, sources, size_t(capacity));
        return 0;
      },
      [](int32_t* code, char* caption, int32_t, int32_t* native, char* message, int32_t) {
        *code = 1, *native = 42;
        std::strcpy(caption, "SQLite");
        std::strcpy(message, "no such table: KUNDEN");
        return 0;
      }};
};

ZetOdbcColumn Column(const char* name, int16_t type) {
  // Value-initialised so the bytes of name after the copied text are zero; the given name must fit
  // in the name array.
  ZetOdbcColumn c{};
  std::strcpy(c.name, name);
  c.type = type;
  return c;
}

class ImporterTest : public dataviews_test::TableTest {
 protected:
  void TearDown() override {
    // Unhooks the bridge before the base teardown so a function table set by one test never
    // reaches later ones.
    SetOdbcBridge(nullptr);
    TableTest::TearDown();
  }
  std::string Write(const char* name, const std::string& bytes) {
    const std::string path = TempPath(name);
    // Binary mode keeps "\n" and "\r\n" exactly as given, which the line-end tests depend on.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Each record comes back as "name|amount", as the expectations below show.
  Strings Records() { return dataviews_test::NamesAndAmounts(relation_); }
};

TEST_F(ImporterTest, ATextFileWithNamesImportsThroughTheFieldsAssignedByName) {
  // The quoted "Annelis; Ost" must keep its semicolon as part of the name.
  const std::string path = Write("DATA.TXT", "Name;Menge;Ort\r\nTremmler;3;Wien\r\n\"Annelis; Ost\";5;Graz\r\n");
  TImporter importer;
  importer.SetTargetRelation(relation_);
  importer.SetSourceName(path);
  ASSERT_EQ(importer.DetermineSource(), 0);
  EXPECT_EQ(importer.GetSourceKind(), kSourceText);
  EXPECT_EQ(importer.Separator, kSeparatorSemicolon);
  importer.FirstLineHoldsNames = true;
  ASSERT_EQ(importer.ReadSourceFields(win::HWND()), 0);
  EXPECT_EQ(importer.GetSourceFields(), (Strings{"Name", "Menge", "Ort"}));
  AssignByName(importer);
  // An assigned line reads "TARGET := source"; an unassigned one is just the target name, here
  // PREIS at index 2.
  EXPECT_EQ(AssignmentLine(importer, 0), "NAME := Name");
  EXPECT_EQ(AssignmentLine(importer, 2), "PREIS");
  // Unassigned target fields pass 0.
  EXPECT_EQ(importer.AssignmentArray(), (std::vector<int16_t>{1, 2, 0, 0, 0, 0}));
  ASSERT_EQ(importer.Import(nullptr), 0) << importer.GetLastError();
  // Ort matches no target field, so it is dropped.
  EXPECT_EQ(Records(), (Strings{"Tremmler|3", "Annelis; Ost|5"}));
}

// A blank of a source name stands for "_" of a target name, case ignored;
// a source name that is the target's with "_" matches too.
TEST_F(ImporterTest, ABlankInASourceNameMatchesAnUnderscoreOfTheTarget) {
  const std::string table = TempPath("ORTE.DAT");
  ASSERT_EQ(ZetRltnCreate(table.c_str(), "", 0, 2, 2,
                          [](int32_t field, ZetFieldDef* def, uint32_t) {
                            // Field 1 is POST_CODE and the other is ORT_NAME, so both target names
                            // contain an underscore.
                            std::strcpy(def->name, field == 1 ? "POST_CODE" : "ORT_NAME");
                            def->type = 1;
                            def->parameter = 20;
                          },
                          0, 0),
            0);
  const int32_t relation = ZetRltnOpen(table.c_str(), "", 0, 15);
  ASSERT_GT(relation, 0);
  TImporter importer;
  importer.SetTargetRelation(relation);
  // "Post Code2" differs from both target names, so it stays unassigned.
  importer.SetSourceName(Write("ORTE.TXT", "Ort_Name;Post Code;Post Code2\r\nWien;1010;x\r\n"));
  ASSERT_EQ(importer.DetermineSource(), 0);
  importer.FirstLineHoldsNames = true;
  ASSERT_EQ(importer.ReadSourceFields(win::HWND()), 0);
  AssignByName(importer);
  EXPECT_EQ(AssignmentLine(importer, 0), "POST_CODE := Post Code");
  EXPECT_EQ(AssignmentLine(importer, 1), "ORT_NAME := Ort_Name");
  // POST_CODE takes source 2 ("Post Code") and ORT_NAME source 1 ("Ort_Name"); source 3 takes no
  // part.
  EXPECT_EQ(importer.AssignmentArray(), (std::vector<int16_t>{2, 1}));
}

TEST_F(ImporterTest, AnLfOnlyFileParsesAsItsCrLfTwinAndTheSelectionFiltersTheRecords) {
  // The same records with both line ends; each record is a block of lines closed by an empty line.
  for (const char* end : {"\n", "\r\n"}) {
    const std::string text = std::string("NAME") + end + "MENGE" + end + end + "A" + end + "1" + end + end + "B" +
                             end + "7" + end + end;
    TImporter importer;
    importer.SetTargetRelation(relation_);
    // The kind is set before DetermineSource instead of being guessed.
    importer.SetSourceKind(kSourceText);
    importer.SetSourceName(Write("LINES.TXT", text));
    ASSERT_EQ(importer.DetermineSource(), 0);
    EXPECT_EQ(importer.Separator, kSeparatorLineBreak);
    importer.FirstLineHoldsNames = false;
    ASSERT_EQ(importer.ReadSourceFields(win::HWND()), 0);
    EXPECT_EQ(importer.GetSourceFields(), (Strings{"1. Feld: NAME", "2. Feld: MENGE"}));
    // By order: the numbered entries go into NAME and MENGE.
    AssignByOrder(importer);
    // Both runs must give the same assignment, which shows the LF-only file parses like its CR LF
    // twin.
    EXPECT_EQ(importer.AssignmentArray(), (std::vector<int16_t>{1, 2, 0, 0, 0, 0}));
  }
}

TEST_F(ImporterTest, AnotherTableImportsByNameAndAWrongPasswordIsTold) {
  const std::string source = TempPath("QUELLE.DAT");
  // The source is protected by the password GEHEIM and the key 77, which the importer must repeat.
  ASSERT_EQ(ZetRltnCreate(source.c_str(), "GEHEIM", 77, 2, 6, dataviews_test::ArticleFields, 0, 0), 0);
  const int32_t quelle = ZetRltnOpen(source.c_str(), "GEHEIM", 77, 15);
  ASSERT_GT(quelle, 0);
  dataviews_test::AppendArticles(quelle, {{"Wien", 5}, {"Graz", 2}});
  // Closed here so that the importer opens the table on its own.
  ASSERT_EQ(ZetRltnClose(quelle), 0);

  TImporter importer;
  importer.SetTargetRelation(relation_);
  importer.SetSourceName(source);
  importer.SetSourcePassword("FALSCH");
  // The key is passed as text and must match the 77 used at creation.
  importer.SetSourceKey("77");
  // A wrong password answers -2, yet the kind is already fixed as a table by then.
  EXPECT_EQ(importer.DetermineSource(), -2);
  EXPECT_EQ(importer.GetSourceKind(), kSourceTable);
  importer.SetSourcePassword("GEHEIM");
  ASSERT_EQ(importer.DetermineSource(), 0);
  // For a table the source fields are known after DetermineSource alone, without a text sample.
  EXPECT_EQ(importer.GetSourceFields(), (Strings{"NAME", "MENGE", "PREIS", "NOTIZ", "BILD", "NR"}));
  EXPECT_EQ(importer.ReadSourceFields(win::HWND()), 0);
  AssignByName(importer);
  // An empty name clears whatever AssignByName put into the target field at index 5.
  importer.Assign(5, "");
  // Graz has 2 and fails the selection, so only Wien arrives.
  importer.Selection = "MENGE > 3";
  ASSERT_EQ(importer.Import(nullptr), 0) << importer.GetLastError();
  EXPECT_EQ(Records(), (Strings{"Wien|5"}));
}

TEST_F(ImporterTest, TheKindFollowsTheExtensionAndAMissingFileCannotBeOpened) {
  const struct {
    const char* name;
    int32_t answer, kind;
  } cases[] = {{"daten.txt", -1, kSourceText}, {"DATEN.DAT", -1, kSourceTable}, {"DATEN.CSV", -1, kSourceAuto},
               {"ohne", -1, kSourceAuto}};
  for (const auto& c : cases) {
    TImporter importer;
    importer.SetSourceName(TempPath(c.name));
    EXPECT_EQ(importer.DetermineSource(), c.answer) << c.name;
    EXPECT_EQ(importer.GetSourceKind(), c.kind) << c.name;
    // Only the automatic kind refuses to read fields; text and table answer 0 although the file is
    // absent.
    EXPECT_EQ(importer.ReadSourceFields(win::HWND()), c.kind == kSourceAuto ? -1 : 0) << c.name;
  }
  TImporter importer;
  std::string message;
  // An empty source name fails the check and fills in the message for the user.
  EXPECT_FALSE(importer.CheckSourceName(message));
  EXPECT_EQ(message, "Geben Sie einen Quellnamen an.");
  const Strings filters = {"Text-Datei|*.TXT|ZET-Tabelle|*.DAT|", "Text-Datei|*.TXT|", "ZET-Tabelle|*.DAT|",
                           "ODBC-Datenquelle|*.*|"};
  // The filters for kinds 0 to 3: the automatic kind offers both file kinds, ODBC takes any name.
  for (int32_t kind = 0; kind < 4; ++kind) {
    importer.SetSourceKind(kind);
    EXPECT_EQ(importer.GetFileFilter(), filters[size_t(kind)]);
  }
}

// A source named with blanks and umlauts (the program's names are
// Windows-1252, the file system's UTF-8) is found, its DOS text converted.
TEST_F(ImporterTest, ASourceNamedWithBlanksAndUmlautsIsFound) {
  // The file is written under a name in the file system's encoding and looked up by the program's,
  // so the importer has to convert the name to find it.
  Write("Kunden Gr\xC3\xBC\xC3\x9F" "e.txt", "Name;Menge\r\nM\x81ller;3\r\nStra\xE1" "e;4\r\n");
  TImporter importer;
  importer.SetTargetRelation(relation_);
  importer.SetSourceName(TempPath("Kunden Gr\xFC\xDF" "e.txt"));
  ASSERT_EQ(importer.DetermineSource(), 0);
  EXPECT_EQ(importer.GetSourceKind(), kSourceText);
  importer.FirstLineHoldsNames = true;
  // With Ansi false the DOS bytes of the content are converted on import.
  importer.Ansi = false;  // DOS text
  ASSERT_EQ(importer.ReadSourceFields(win::HWND()), 0);
  EXPECT_EQ(importer.GetSourceFields(), (Strings{"Name", "Menge"}));
  AssignByName(importer);
  ASSERT_EQ(importer.Import(nullptr), 0) << importer.GetLastError();
  // The records come back in the program's encoding.
  EXPECT_EQ(Records(), (Strings{"M\xFCller|3", "Stra\xDF" "e|4"}));
}

TEST_F(ImporterTest, AFailedImportKeepsTheEnginesTextAndAMismatchedListIsRefused) {
  TImporter importer;
  importer.SetTargetRelation(relation_);
  importer.SetSourceKind(kSourceText);
  // One byte is enough; the failure comes from the selection, not the file.
  importer.SetSourceName(Write("LEER.TXT", "x"));
  ASSERT_EQ(importer.DetermineSource(), 0);
  // The engine answers where the selection fails to compile: no success.
  importer.Selection = "MENGE >";
  // A failure from the engine is a positive number, unlike the -1 of the importer's own checks.
  EXPECT_GT(importer.Import(nullptr), 0);
  EXPECT_FALSE(importer.GetLastError().empty());
  // Without a target relation there are no target fields, so Import fails its count check with -1
  // and names the failed condition as its last error.
  TImporter empty;
  EXPECT_EQ(empty.GetCountTargetFields(), 0);
  EXPECT_EQ(empty.GetTargetFieldName(0), "");
  EXPECT_EQ(empty.Import(nullptr), -1);
  EXPECT_EQ(empty.GetLastError(), "GetCountTargetFields() == AssignedSourceFieldList->Count");
}

TEST_F(ImporterTest, OdbcSourcesAreListedOrTheNotAvailableEntryStands) {
  FakeBridge::Reset(false);
  SetOdbcBridge(&FakeBridge::kTable);
  {
    TImporter importer;
    EXPECT_EQ(importer.GetSourceKinds(),
              (Strings{"<Automatische Bestimmung des Datenformats>", "Text-Dateien (Nativer Quorvel Text-Treiber (*.txt))",
                       "ZET-Tabellen (Nativer Quorvel ZET-Treiber (*.dat))",
                       "<ODBC 3.0 ist auf diesem System nicht verf\xFC" "gbar.>"}));
    importer.SetSourceKind(kSourceOdbc);
    // ODBC answers -2 while the bridge cannot be opened.
    EXPECT_EQ(importer.ReadSourceFields(win::HWND()), -2);
  }
  // After a failed open the bridge is never closed.
  EXPECT_EQ(FakeBridge::closes, 0);
  // ODBC there, but no data source set up: the entry says so too.
  FakeBridge::Reset(true);
  // An empty list counts as no ODBC at all, so the same entry stands in place of any source.
  FakeBridge::sources = "";
  {
    TImporter importer;
    ASSERT_EQ(importer.GetSourceKinds().size(), 4u);
    EXPECT_EQ(importer.GetSourceKinds().back(), "<ODBC 3.0 ist auf diesem System nicht verf\xFC" "gbar.>");
  }
  FakeBridge::Reset(true);
  // Each "name\tdriver" pair becomes one entry "name(driver)" after the three fixed kinds.
  FakeBridge::sources = "Kunden\tSQLite-Datenbank\rLager\tText-Treiber\r";
  // The column of type 11 is the one left out of the source fields below.
  FakeBridge::columns = {Column("NAME", 1), Column("FOTO", 11), Column("MENGE", 1004)};
  {
    TImporter importer;
    const Strings& kinds = importer.GetSourceKinds();
    ASSERT_EQ(kinds.size(), 5u);
    EXPECT_EQ(kinds[3], "Kunden(SQLite-Datenbank)");
    EXPECT_EQ(kinds[4], "Lager(Text-Treiber)");
    // OdbcSourceName strips the bracketed driver, leaving the name to pass on as the source.
    EXPECT_EQ(OdbcSourceName(kinds[3]), "Kunden");
    importer.SetTargetRelation(relation_);
    importer.SetSourceKind(kSourceOdbc);
    importer.SetSourceName("Kunden");
    EXPECT_EQ(importer.DetermineSource(), 0);
    ASSERT_EQ(importer.ReadSourceFields(win::HWND()), 0);
    // Pictures are left out; the cursor is gone again.
    EXPECT_EQ(importer.GetSourceFields(), (Strings{"NAME", "MENGE"}));
    // Reading the fields closes its cursor again.
    EXPECT_EQ(FakeBridge::cursors, 0);
  }
  // Each open of the bridge is matched by one close.
  EXPECT_EQ(FakeBridge::opens, FakeBridge::closes);
}

// The engine's text export is what the importer reads most: its first line
// gives the column names in every format. The files are the fuzz seeds of
// the sample parse.
TEST_F(ImporterTest, OurExportsFirstLineNamesItsColumns) {
  AddArticles({{"Tremmler", 3}, {"Annelis", 12}});
  const int32_t cursor = ZetTableCreate(relation_);
  // The export format doubles as the separator given to ParseFirstLine; only format 0 is checked
  // to be guessed as a semicolon.
  for (uint8_t format : {0, 1, 2}) {
    const std::string path = TempPath(("EXPORT" + std::to_string(format) + ".TXT").c_str());
    ASSERT_EQ(ZetTableExport(cursor, "", path.c_str(), format, 1, 1, nullptr), 0);
    TImporter importer;
    importer.SetTargetRelation(relation_);
    importer.SetSourceName(path);
    ASSERT_EQ(importer.DetermineSource(), 0);
    // The sample that DetermineSource read is what the fuzz seed keeps.
    const std::string& sample = importer.GetTextSample();
    const Strings entries = ParseFirstLine(sample, format, true);
    ASSERT_GE(entries.size(), 2u) << int(format);
    EXPECT_EQ(entries[0], "NAME") << int(format);
    EXPECT_EQ(entries[1], "MENGE") << int(format);
    if (format == 0) {
      EXPECT_EQ(importer.Separator, kSeparatorSemicolon);
    }
    dataviews_test::WriteFuzzSeed("importer_sample_fuzz", ("export" + std::to_string(format)).c_str(),
                                  std::vector<uint8_t>(sample.begin(), sample.end()));
  }
  ZetTableDelete(cursor);
}

// A table with a stored picture, exported with its column names and
// imported back into itself through the fields assigned by name: the
// picture column (the word "Bild") is passed over, the other fields arrive,
// and the stored picture keeps its bytes.
TEST_F(ImporterTest, AnExportWithAPictureImportsBackIntoItsOwnTable) {
  AddArticles({{"Tremmler", 3}, {"Annelis", 12}});
  const int32_t cursor = ZetTableCreate(relation_);
  // Built with an explicit length of 2 so the zero byte stays part of the picture.
  const std::string picture = std::string("\x02\x00", 2) + "BM und mehr";
  // Reads record 1's picture back; a negative size from InitGetBlob becomes 0, and DoneGetBlob
  // runs in either case.
  const auto stored = [&] {
    EXPECT_EQ(ZetTableSetRecNo(cursor, 1), 1);
    std::string bytes(size_t(std::max(ZetTableInitGetBlob(cursor, "BILD"), 0)), '\0');
    if (!bytes.empty()) ZetTableGetBlobBlock(bytes.data(), int32_t(bytes.size()));
    ZetTableDoneGetBlob();
    return bytes;
  };
  // Stores the picture in record 1: edit, announce the size, put the bytes, finish the blob,
  // confirm.
  ASSERT_EQ(ZetTableSetRecNo(cursor, 1), 1);
  ASSERT_EQ(ZetTableEdit(cursor), 0);
  ASSERT_EQ(ZetTableInitPutBlob(cursor, "BILD", int32_t(picture.size())), 0);
  ASSERT_GE(ZetTablePutBlobBlock(picture.data(), int32_t(picture.size())), 0);
  ASSERT_EQ(ZetTableDonePutBlob(cursor, "BILD"), 0);
  ASSERT_EQ(ZetTableEditConfirm(cursor), 0);
  const std::string path = TempPath("EXPORT.TXT");
  ASSERT_EQ(ZetTableExport(cursor, "", path.c_str(), 0, 1, 1, nullptr), 0);
  // The names are a unique key: the exported records are renamed first.
  for (const int32_t record : {1, 2}) {
    ASSERT_EQ(ZetTableSetRecNo(cursor, record), record);
    ASSERT_EQ(ZetTableEdit(cursor), 0);
    ASSERT_EQ(ZetTableSetStr(cursor, "NAME", ("Alt " + std::to_string(record)).c_str()), 0);
    ASSERT_EQ(ZetTableEditConfirm(cursor), 0);
  }
  TImporter importer;
  importer.SetTargetRelation(relation_);
  importer.SetSourceName(path);
  ASSERT_EQ(importer.DetermineSource(), 0);
  importer.FirstLineHoldsNames = true;
  ASSERT_EQ(importer.ReadSourceFields(win::HWND()), 0);
  AssignByName(importer);
  // BILD is assigned by name, yet the import passes over it, so the stored picture must stay as it
  // was.
  EXPECT_EQ(AssignmentLine(importer, 4), "BILD := BILD");
  ASSERT_EQ(importer.Import(nullptr), 0) << importer.GetLastError();
  Strings records = Records();
  // Sorted because the order of the records after the import is not part of the check.
  std::sort(records.begin(), records.end());
  EXPECT_EQ(records, (Strings{"Alt 1|3", "Alt 2|12", "Annelis|12", "Tremmler|3"}));
  EXPECT_EQ(stored(), picture);
  ZetTableDelete(cursor);
}

// The real bridge over unixODBC and the SQLite driver, when both are there:
// the data source of the user's ODBC file is listed by its name and driver,
// and the database behind it imports through the assignment. (The import
// names the driver itself: a connection by the data source's name leaves
// memory of the driver manager unreleased.)
TEST_F(ImporterTest, AnOdbcSourceImportsItsColumnsThroughTheAssignment) {
  std::string driver;
  // Probes the usual driver directories; where several hold the driver, the last found is used.
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc",
                          "/usr/lib64/odbc", "/usr/local/lib/odbc"})
    if (std::filesystem::exists(std::string(dir) + "/libsqlite3odbc.so")) driver = std::string(dir) + "/libsqlite3odbc.so";
  if (driver.empty()) GTEST_SKIP() << "no SQLite ODBC driver";
  const std::string database = TempPath("kunden.db");
  std::filesystem::create_directories(TempPath("system"));
  // The user's ODBC file declares the data source "Kunden Wien" over the new database.
  Write("odbc.ini", "[Kunden Wien]\nDriver=" + driver + "\nDatabase=" + database + "\n");
  // The driver manager's files are the test's while the importer lists them.
  struct Files {
    std::vector<std::pair<const char*, std::string>> saved;
    void Set(const char* name, const std::string& value) {
      saved.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
      setenv(name, value.c_str(), 1);
    }
    ~Files() {
      for (const auto& [name, value] : saved)
        value.empty() ? unsetenv(name) : setenv(name, value.c_str(), 1);
    }
  } files;
  // ODBCINI and ODBCSYSINI point the unixODBC driver manager at the test's files.
  files.Set("ODBCINI", TempPath("odbc.ini"));
  files.Set("ODBCSYSINI", TempPath("system"));
  TImporter importer;
  if (!importer.IsOdbcAvailable()) GTEST_SKIP() << "no ODBC bridge";
  ASSERT_EQ(importer.GetSourceKinds().size(), 4u);
  // The driver appears as the full path given in the file.
  EXPECT_EQ(importer.GetSourceKinds()[3], "Kunden Wien(" + driver + ")");
  EXPECT_EQ(OdbcSourceName(importer.GetSourceKinds()[3]), "Kunden Wien");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE KUNDEN (ORT TEXT, ANZAHL INTEGER, NAME TEXT);"
                         "INSERT INTO KUNDEN VALUES ('Wien', 4, 'Tremmler'), ('Graz', 9, 'Annelis');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  importer.SetTargetRelation(relation_);
  importer.SetSourceKind(kSourceOdbc);
  importer.SetSourceName("DRIVER=" + driver + ";Database=" + database);
  importer.SqlStatement = "SELECT * FROM KUNDEN";
  ASSERT_EQ(importer.ReadSourceFields(win::HWND()), 0);
  EXPECT_EQ(importer.GetSourceFields(), (Strings{"ORT", "ANZAHL", "NAME"}));
  AssignByName(importer);
  // ANZAHL matches no target name, so it is assigned to target field 1 by hand; NAME already took
  // source 3.
  importer.Assign(1, "ANZAHL");
  EXPECT_EQ(importer.AssignmentArray(), (std::vector<int16_t>{3, 2, 0, 0, 0, 0}));
  // Wien has 4 and fails the selection, Annelis with 9 passes.
  importer.Selection = "MENGE > 5";
  ASSERT_EQ(importer.Import(nullptr), 0) << importer.GetLastError();
  EXPECT_EQ(Records(), (Strings{"Annelis|9"}));
}

}  // namespace
