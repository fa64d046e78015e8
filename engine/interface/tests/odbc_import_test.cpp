// The ODBC import: through a scripted bridge (the call order and release on
// every path the engine takes, value conversions, selection, progress, break)
// and through the real bridge over unixODBC and the SQLite ODBC driver (typed
// columns, dates, times, NULLs, umlauts, and release of every statement,
// connection and environment when any driver-manager call fails), and the
// bridge's list of data sources and its report of the last failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/common.h"
#include "engine/base/datum.h"
#include "engine/interface/include/zetcore.h"
#include "engine/interface/odbc_import.h"
#include "engine/interface/tests/interface_test_util.h"
#include "engine/storage/tests/editing_test_util.h"
#include "engine/storage/tests/zettable_test_util.h"
#include "engine/storage/zet01.h"
#include "engine/storage/zet06_create.h"

#ifdef ZET_HAVE_ODBC_BRIDGE
#include <sqlite3.h>

#include "platform/odbc/zetodbc_sqlapi.h"
#endif

namespace {

using zettable_test::FieldDef;

// The same key is given to CreateTable and to ZetRltnOpen, so the table is opened with the key it
// was made with.
constexpr uint32_t kKey = 0x0DBC0DBC;

// The target table: user fields 1..9.
std::string CreateTarget(const std::string& path) {
  // The nine definitions are, in order, user fields 1 to 9, and Map's field numbers refer to them.
  // NAME is 2, ANZAHL 3, BETRAG 4, AKTIV 5, DATUM 6, ZEIT 7, NOTIZ 8 and INFO 9.
  auto t = zettable_test::MakeTable(2, {{"NR", Common::kTypeAutoNumber, 3},
                                        {"NAME", Common::kTypeString, 40},
                                        {"ANZAHL", Common::kTypeInteger, 1},
                                        {"BETRAG", Common::kTypeReal, 7},
                                        {"AKTIV", Common::kTypeBool, 0},
                                        {"DATUM", Common::kTypeDate, 3},
                                        {"ZEIT", Common::kTypeTime, 1},
                                        {"NOTIZ", Common::kTypeMemo, 3},
                                        {"INFO", Common::kTypeString, 40}});
  // The auto number starts at 1, so the first imported record gets NR 1 and the second NR 2, as
  // the typed-column test checks.
  t->nextAutoNumber = 1;
  // The path is returned so that SetUp can create the table and open it in one expression.
  EXPECT_EQ(Zet06::CreateTable(*t, path, Common::ScrambleString(""), false, 0, kKey), 0);
  return path;
}

class OdbcImportTest : public zettest::EngineTest {
 protected:
  void SetUp() override {
    zettest::EngineTest::SetUp();
    relation_ = ZetRltnOpen(CreateTarget(TempPath("ZIEL.DAT")).c_str(), "", kKey, interface_test::kAllRights);
    ASSERT_GT(relation_, 0);
    Zet01::SetCurrentTable(relation_);
  }
  void TearDown() override {
    // The bridge is reset after each test, so that no test runs with a bridge another test set.
    OdbcImport::SetBridge(nullptr);
    zettest::EngineTest::TearDown();
  }
  // The records of the table: field name -> text, in record order.
  std::vector<std::map<std::string, std::string>> Records() {
    std::vector<std::map<std::string, std::string>> out;
    const int32_t c = ZetTableCreate(relation_);
    // On an empty table ZetTableFirst answers below zero and the loop body never runs. MoveBy
    // answers below zero after the last record.
    for (int32_t r = ZetTableFirst(c); r >= 0; r = ZetTableMoveBy(c, 1)) {
      std::map<std::string, std::string> rec;
      for (const char* f : {"NR", "NAME", "ANZAHL", "BETRAG", "AKTIV", "DATUM", "ZEIT", "INFO"})
        rec[f] = interface_test::Field(c, f);
      const int32_t length = ZetTableInitGetMemo(c, "NOTIZ");
      // A negative memo length is taken as 0, giving an empty memo. The string is then cut to the
      // bytes that a single block call delivered.
      std::string memo(size_t(std::max(length, 0)), '\0');
      if (length > 0) memo.resize(size_t(ZetTableGetMemoBlock(memo.data(), length)));
      ZetTableDoneGetMemo();
      rec["NOTIZ"] = memo;
      out.push_back(rec);
    }
    // The cursor made for reading is deleted, so repeated calls do not leave cursors open.
    ZetTableDelete(c);
    return out;
  }
  static std::string LastError(int32_t* code = nullptr) {
    char text[256];
    // One byte less than the buffer is offered as capacity. The error code goes to `*code` when a
    // pointer is given.
    const int32_t e = ZetGetLastError(text, sizeof text - 1);
    if (code) *code = e;
    return text;
  }
  // map[k] = column for user field k + 1.
  static std::vector<int16_t> Map(std::initializer_list<std::pair<int, int>> fieldToColumn) {
    // The map always has 1000 entries, and all entries not named stay 0. For example {{2, 1}} sets
    // map[1] = 1, which makes NAME take column 1.
    std::vector<int16_t> map(1000, 0);
    for (auto [field, column] : fieldToColumn) map[size_t(field - 1)] = int16_t(column);
    return map;
  }
  int32_t relation_ = 0;
};

// ---- A scripted bridge ------------------------------------------------------

struct Cell {
  // Each getter reads the member of its kind. Text and memo getters use `text`, number getters
  // `number`, and date, time and timestamp getters `stamp`.
  bool null = false;
  std::string text;
  double number = 0;
  ZetOdbcTimeStamp stamp{};
};

// The kScripted lambdas capture nothing, so they all share this one global. ScriptedImport::SetUp
// resets it before each test.
struct Script {
  std::vector<ZetOdbcColumn> columns;
  std::vector<std::vector<Cell>> rows;
  int failOpen = 0, failCreate = 0;
  int failFetchAt = 0;         // the n-th fetch fails (1-based)
  // The getter count runs over every getter call of the run, 1-based. It is kept in Get, so the
  // memo-text getter, which goes to At directly, neither counts nor fails.
  int failGetAt = 0;           // the n-th getter call fails
  // What happened.
  std::vector<std::string> calls;
  // `opened` and `cursors` go up on acquiring and down on releasing, so 0 after a run means each
  // acquire had its release.
  int opened = 0, cursors = 0, fetches = 0, gets = 0;
  // `next` is the script row handed out next. `block` lists the script rows of the current fetch,
  // indexed by the row number the engine passes.
  size_t next = 0;
  std::vector<size_t> block;
  std::string user, password;
} g_script;

ZetOdbcColumn Column(int16_t type) {
  ZetOdbcColumn c{};
  c.type = type;
  return c;
}

// A row number is valid only within the current block and is mapped through it. On the second
// fetch, row 3 reads script row 13.
const Cell* At(ZetOdbcCursor* c, int32_t row, int32_t column) {
  EXPECT_EQ(c->state, &g_script);
  if (row < 0 || size_t(row) >= g_script.block.size() || column < 0 || column >= c->columnCount) {
    ADD_FAILURE() << "read outside the block: row " << row << " column " << column;
    return nullptr;
  }
  return &g_script.rows[g_script.block[size_t(row)]][size_t(column)];
}

int32_t Get(ZetOdbcCursor* c, int32_t row, int32_t column, const Cell*& cell) {
  ++g_script.gets;
  // A getter fails with -1 on its `failGetAt`-th call before it reads anything. Otherwise it
  // answers 1 for NULL and 0 for a value.
  if (g_script.failGetAt == g_script.gets) return -1;
  cell = At(c, row, column);
  if (!cell) return -1;
  return cell->null ? 1 : 0;
}

// The entries follow the member order of TBridge: open, close, create, fetch, then the string,
// int16, int32, double, date, time and timestamp getters, memo length, memo text and delete.
// kLinked lists the same order.
const OdbcImport::TBridge kScripted{
    [] {
      g_script.calls.push_back("open");
      if (g_script.failOpen) return -1;
      ++g_script.opened;
      return 0;
    },
    [] {
      g_script.calls.push_back("close");
      --g_script.opened;
      return 0;
    },
    [](const char*, const char* user, const char* password, const char*, int32_t rows, ZetOdbcCursor* c) {
      g_script.calls.push_back("create");
      EXPECT_EQ(rows, 10);
      EXPECT_EQ(c->magic, 99u);
      EXPECT_EQ(c->rows, 99u);
      g_script.user = user;
      g_script.password = password;
      if (g_script.failCreate) return -1;
      ++g_script.cursors;
      c->columns = g_script.columns.data();
      c->columnCount = int32_t(g_script.columns.size());
      c->state = &g_script;
      return 0;
    },
    [](ZetOdbcCursor* c) {
      g_script.calls.push_back("fetch");
      ++g_script.fetches;
      g_script.block.clear();
      // The block is cleared before the failure check, so a failed fetch leaves no rows readable.
      if (g_script.failFetchAt == g_script.fetches) return -1;
      while (g_script.block.size() < 10 && g_script.next < g_script.rows.size()) g_script.block.push_back(g_script.next++);
      c->rows = uint32_t(g_script.block.size());
      return int32_t(g_script.block.size());
    },
    [](ZetOdbcCursor* c, int32_t row, int32_t column, char* buffer, int32_t capacity) {
      const Cell* cell = nullptr;
      const int32_t rc = Get(c, row, column, cell);
      if (rc >= 0) {
        // The text getter is always called with a 256-byte buffer.
        EXPECT_EQ(capacity, 256);
        std::snprintf(buffer, size_t(capacity), "%s", cell->text.c_str());
      }
      return rc;
    },
    [](ZetOdbcCursor* c, int32_t row, int32_t column, int16_t* v) {
      const Cell* cell = nullptr;
      const int32_t rc = Get(c, row, column, cell);
      if (rc >= 0) *v = int16_t(cell->number);
      return rc;
    },
    [](ZetOdbcCursor* c, int32_t row, int32_t column, int32_t* v) {
      const Cell* cell = nullptr;
      const int32_t rc = Get(c, row, column, cell);
      if (rc >= 0) *v = int32_t(cell->number);
      return rc;
    },
    [](ZetOdbcCursor* c, int32_t row, int32_t column, double* v) {
      const Cell* cell = nullptr;
      const int32_t rc = Get(c, row, column, cell);
      if (rc >= 0) *v = cell->number;
      return rc;
    },
    [](ZetOdbcCursor* c, int32_t row, int32_t column, ZetOdbcDate* v) {
      const Cell* cell = nullptr;
      const int32_t rc = Get(c, row, column, cell);
      if (rc >= 0) *v = {cell->stamp.year, cell->stamp.month, cell->stamp.day};
      return rc;
    },
    [](ZetOdbcCursor* c, int32_t row, int32_t column, ZetOdbcTime* v) {
      const Cell* cell = nullptr;
      const int32_t rc = Get(c, row, column, cell);
      // The time comes from the stamp's hour, minute and second, with the fourth member set to 0.
      if (rc >= 0) *v = {cell->stamp.hour, cell->stamp.minute, cell->stamp.second, 0};
      return rc;
    },
    [](ZetOdbcCursor* c, int32_t row, int32_t column, ZetOdbcTimeStamp* v) {
      const Cell* cell = nullptr;
      const int32_t rc = Get(c, row, column, cell);
      if (rc >= 0) *v = cell->stamp;
      return rc;
    },
    [](ZetOdbcCursor* c, int32_t row, int32_t column) {
      const Cell* cell = nullptr;
      const int32_t rc = Get(c, row, column, cell);
      // The memo length is the text size without a terminator. The memo getter below therefore
      // expects a capacity one larger.
      return rc < 0 ? rc : int32_t(cell->text.size());
    },
    [](ZetOdbcCursor* c, int32_t row, int32_t column, char* buffer, int32_t capacity) {
      const Cell* cell = At(c, row, column);
      if (!cell) return -1;
      EXPECT_EQ(size_t(capacity), cell->text.size() + 1);
      std::memcpy(buffer, cell->text.c_str(), cell->text.size() + 1);
      return 0;
    },
    [](ZetOdbcCursor* c) {
      g_script.calls.push_back("delete");
      EXPECT_EQ(c->state, &g_script);
      --g_script.cursors;
      return 0;
    },
};

class ScriptedImport : public OdbcImportTest {
 protected:
  void SetUp() override {
    OdbcImportTest::SetUp();
    // The global is reset, so counts and scripted failures from an earlier test do not carry over.
    g_script = Script{};
    // Columns: 1 text, 2 int16, 3 real, 4 yes/no, 5 date, 6 time, 7 timestamp,
    // 8 memo, 9 an unknown type.
    for (int16_t type : {1, 2, 3, 5, 6, 13, 1012, 7, 99}) g_script.columns.push_back(Column(type));
    OdbcImport::SetBridge(&kScripted);
  }
  // Row i has number i, real i/4 and yes/no i % 2. Row("N1", 1) gives 1, 0.25 and 1, and Row("N2",
  // 2) gives 2, 0.5 and 0.
  static std::vector<Cell> Row(const std::string& name, double n) {
    std::vector<Cell> row(9);
    row[0].text = name;
    row[1].number = n;
    row[2].number = n / 4;
    row[3].number = int(n) % 2;
    row[4].stamp = {2024, 2, 29, 0, 0, 0, 0};
    row[5].stamp = {0, 0, 0, 7, 5, 9, 0};
    row[6].stamp = {1999, 12, 31, 23, 59, 58, 0};
    row[7].text = "Zeile 1\r\nZeile 2 " + std::string(200, 'm');
    return row;
  }
  void AddRows(int n) {
    for (int i = 1; i <= n; ++i) g_script.rows.push_back(Row("N" + std::to_string(i), i));
  }
  // The user and password passed here reach create, which records them for the checks.
  int32_t Import(const std::vector<int16_t>& map, const char* selection = "", ZetProgressProc progress = nullptr) {
    return ZetRltnImportFromOdbc(0, "DSN=x", "benutzer", "geheim", "SELECT 1", selection, map.data(), 0, progress);
  }
  // After any run: every cursor deleted before the bridge is closed, and the
  // bridge closed as often as it was opened.
  void ExpectReleased() {
    EXPECT_EQ(g_script.cursors, 0);
    EXPECT_EQ(g_script.opened, 0);
    const auto& calls = g_script.calls;
    const auto create = std::find(calls.begin(), calls.end(), "create");
    if (create != calls.end() && !g_script.failCreate) {
      ASSERT_GE(calls.size(), 2u);
      EXPECT_EQ(calls[calls.size() - 2], "delete");
    }
    if (!g_script.failOpen) {
      EXPECT_EQ(calls.back(), "close");
    }
  }
};

TEST_F(ScriptedImport, TypedColumnsBecomeFieldValues) {
  AddRows(2);
  g_script.rows[1][0].null = true;  // a NULL text and a NULL number leave their fields empty
  g_script.rows[1][1].null = true;
  // The timestamp column fills DATUM and the time field right after it.
  ASSERT_EQ(Import(Map({{2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 7}, {8, 8}, {9, 4}})), 0);
  ExpectReleased();
  EXPECT_EQ(g_script.user, "benutzer");
  EXPECT_EQ(g_script.password, "geheim");
  const auto recs = Records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].at("NR"), "1");
  EXPECT_EQ(recs[1].at("NR"), "2");
  EXPECT_EQ(recs[0].at("NAME"), "N1");
  EXPECT_EQ(recs[0].at("ANZAHL"), "1");
  EXPECT_EQ(recs[0].at("AKTIV"), "Ja");
  EXPECT_EQ(recs[1].at("AKTIV"), "Nein");
  EXPECT_EQ(recs[0].at("INFO"), "JA");  // yes/no into a text field
  EXPECT_EQ(recs[1].at("INFO"), "NEIN");
  EXPECT_EQ(recs[0].at("DATUM"), "31.12.1999");
  EXPECT_EQ(recs[0].at("ZEIT"), "23:59");
  EXPECT_EQ(recs[0].at("NOTIZ"), g_script.rows[0][7].text);
  EXPECT_EQ(recs[1].at("NAME"), "");
  // A NULL into the integer field ANZAHL reads back as 0.
  EXPECT_EQ(recs[1].at("ANZAHL"), "0");
  // Row 1's real is 1/4 = 0.25. Only the digits 25 are checked, not the field's number format.
  EXPECT_NE(recs[0].at("BETRAG").find("25"), std::string::npos) << recs[0].at("BETRAG");
}

TEST_F(ScriptedImport, DatesTimesAndMissingColumns) {
  AddRows(3);
  g_script.rows[1][4].stamp = {2023, 2, 29, 0, 0, 0, 0};  // not a date
  g_script.rows[1][5].stamp = {0, 0, 0, 24, 0, 0, 0};     // not a time of day
  g_script.rows[2][4].null = true;
  // Column 12 is not in the result, column 9 has a type without a value; an
  // empty time field shows the cleared value.
  ASSERT_EQ(Import(Map({{3, 12}, {2, 9}, {6, 5}, {7, 6}, {9, 6}})), 0);
  ExpectReleased();
  const auto recs = Records();
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].at("DATUM"), "29.02.2024");
  EXPECT_EQ(recs[0].at("ZEIT"), "07:05");
  EXPECT_EQ(recs[0].at("INFO"), "07:05:09");
  // 2023 has no 29 February, so DATUM stays empty. Hour 24 is refused as a time, so ZEIT shows
  // 00:00 and INFO stays empty.
  EXPECT_EQ(recs[1].at("DATUM"), "");
  EXPECT_EQ(recs[1].at("ZEIT"), "00:00");
  EXPECT_EQ(recs[1].at("INFO"), "");
  EXPECT_EQ(recs[2].at("DATUM"), "");
  // NAME is empty and ANZAHL is 0 in every record: neither the missing column nor the unknown type
  // fails the run.
  for (const auto& r : recs) EXPECT_EQ(r.at("NAME") + r.at("ANZAHL"), "0");
}

TEST_F(ScriptedImport, DateAndTimeTextsIntoTextFields) {
  AddRows(1);
  ASSERT_EQ(Import(Map({{2, 5}, {9, 6}})), 0);
  auto recs = Records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].at("NAME"), "29.02.2024");
  EXPECT_EQ(recs[0].at("INFO"), "07:05:09");
  EXPECT_EQ(OdbcImport::DateText(2024, 2, 29), "29.02.2024");
  // 1900 is not a leap year, since it is a century not divisible by 400; 2000 is one.
  EXPECT_EQ(OdbcImport::DateText(1900, 2, 29), "");
  EXPECT_EQ(OdbcImport::DateText(2000, 2, 29), "29.02.2000");
  EXPECT_EQ(OdbcImport::DateText(2024, 4, 31), "");
  EXPECT_EQ(OdbcImport::DateText(0, 1, 1), "");
  EXPECT_EQ(OdbcImport::TimeText(23, 59, 59), "23:59:59");
  EXPECT_EQ(OdbcImport::TimeText(23, 60, 0), "");
}

// A date written as text (into a text or memo field) follows the engine's
// date format; a date field takes the date itself under every format, also
// where the text has two digits of year and would read back as 1945.
TEST_F(ScriptedImport, DateTextsFollowTheDateFormat) {
  struct Case {
    int format;
    const char* date;
    const char* stamp;
  };
  const Case cases[] = {{DATUM::kDateDayMonthYear4, "01.06.2045", "07.03.1850 10:20:30"},
                        {DATUM::kDateDayMonthYear2, "01.06.45", "07.03.50 10:20:30"},
                        {DATUM::kDateMonthDayYear, "06/01/45", "03/07/50 10:20:30"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.format);
    // SetUp runs again for each case, giving a fresh table and script.
    SetUp();
    AddRows(1);
    g_script.rows[0][4].stamp = {2045, 6, 1, 0, 0, 0, 0};
    g_script.rows[0][6].stamp = {1850, 3, 7, 10, 20, 30, 0};
    DATUM::SetDateTimeFormat(k.format, DATUM::kTimeHoursMinutes);
    EXPECT_EQ(OdbcImport::DateText(2045, 6, 1), k.date);
    // Column 5, the date, goes into NAME and DATUM, and column 7, the timestamp, goes into the
    // memo NOTIZ.
    const int32_t result = Import(Map({{2, 5}, {6, 5}, {8, 7}}));
    // The default format is restored before any ASSERT, so that a failing case cannot leave the
    // changed format for later tests.
    DATUM::SetDateTimeFormat(DATUM::kDateDayMonthYear4, DATUM::kTimeHoursMinutes);
    ASSERT_EQ(result, 0);
    const auto recs = Records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].at("NAME"), k.date);
    EXPECT_EQ(recs[0].at("NOTIZ"), k.stamp);
    EXPECT_EQ(recs[0].at("DATUM"), "01.06.2045");
  }
}

TEST_F(ScriptedImport, NoRowsAppendsNothing) {
  // The first fetch answers 0, so nothing is appended and the run still answers 0.
  ASSERT_EQ(Import(Map({{2, 1}})), 0);
  ExpectReleased();
  EXPECT_TRUE(Records().empty());
}

TEST_F(ScriptedImport, SelectionAndProgress) {
  AddRows(25);
  static std::vector<std::pair<int32_t, int32_t>> seen;
  seen.clear();
  // The 25 rows come in blocks of 10, 10 and 5, and only rows 21 to 25 pass the selection. The
  // progress callback's answer is ignored.
  ASSERT_EQ(Import(Map({{2, 1}, {3, 2}}), "ANZAHL > 20", [](int32_t done, int32_t total) {
              seen.emplace_back(done, total);
              return 1;  // the answer is not used
            }),
            0);
  ExpectReleased();
  EXPECT_EQ(Records().size(), 5u);
  // There are 27 progress calls for 5 kept records, so progress is also reported for rows the
  // selection drops.
  ASSERT_EQ(seen.size(), 27u);
  EXPECT_EQ(seen.front(), std::make_pair(0, 100));
  EXPECT_EQ(seen[1], std::make_pair(5, 100));
  // From seen[1] to seen[20] the figure climbs by 5 each time and reaches 100.
  EXPECT_EQ(seen[20], std::make_pair(100, 100));
  EXPECT_EQ(seen[21], std::make_pair(0, 100));  // from 100 the figure starts again
  EXPECT_EQ(seen.back(), std::make_pair(100, 100));
}

// Every way the run can end after the cursor was made releases the cursor
// and then the bridge; records appended before an error stay.
TEST_F(ScriptedImport, EveryEndReleasesCursorAndBridge) {
  struct Case {
    const char* name;
    int failOpen, failCreate, failFetchAt, failGetAt;
    // Row index 12 is the 13th row, and its column-1 text is read into ANZAHL.
    const char* badValueInRow;  // the 13th row's ANZAHL column as text into ANZAHL
    const char* selection;
    int32_t result;
    size_t kept;
    int32_t error;
    const char* text;
  };
  // A failing second fetch keeps the 10 rows of the first block. The 27th getter call is the first
  // of row 14, which keeps 13. A refused value in row 13 keeps 12. A selection that does not
  // compile appends nothing, and only a negative error is checked for it.
  const Case cases[] = {
      {"bridge does not start", 1, 0, 0, 0, nullptr, "", -39, 0, -120, nullptr},
      {"statement does not run", 0, 1, 0, 0, nullptr, "", -100, 0, -121, nullptr},
      // A stop tells its reason; one at a value names the field and the value.
      {"fetch fails half-way", 0, 0, 2, 0, nullptr, "", -203, 10, -121,
       "Erfolgreich importiert: 10, Die ODBC-Datenquelle kann nicht ge\xF6" "ffnet werden"},
      {"getter fails", 0, 0, 0, 27, nullptr, "", -203, 13, -121,
       "Erfolgreich importiert: 13, Die ODBC-Datenquelle kann nicht ge\xF6" "ffnet werden"},
      {"value refused", 0, 0, 0, 0, "x12", "", -203, 12, -8, "Erfolgreich importiert: 12, Feld: ANZAHL, Import-Fehler: x12"},
      {"selection does not compile", 0, 0, 0, 0, nullptr, "ANZAHL >", -203, 0, 0, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    AddRows(25);
    g_script.failOpen = k.failOpen;
    g_script.failCreate = k.failCreate;
    g_script.failFetchAt = k.failFetchAt;
    g_script.failGetAt = k.failGetAt;
    // Column 1 holds "1" to "25", so that it converts to ANZAHL.
    for (size_t i = 0; i < g_script.rows.size(); ++i) g_script.rows[i][0].text = std::to_string(i + 1);
    if (k.badValueInRow) g_script.rows[12][0].text = k.badValueInRow;
    // Two getters a row: the 27th is the first of row 14.
    const int32_t result = Import(Map({{3, 1}, {2, 1}}), k.selection);
    EXPECT_EQ(result, k.result);
    ExpectReleased();
    if (k.failOpen) {
      // When open fails nothing else runs, not even close.
      EXPECT_EQ(g_script.calls, std::vector<std::string>{"open"});
    }
    if (k.failCreate) {
      EXPECT_EQ(g_script.calls, (std::vector<std::string>{"open", "create", "close"}));
    }
    int32_t error = 0;
    const std::string text = LastError(&error);
    if (k.error) {
      EXPECT_EQ(error, k.error);
    } else {
      EXPECT_LT(error, 0);
    }
    if (k.text) {
      EXPECT_EQ(text, k.text);
    }
    EXPECT_EQ(Records().size(), k.kept);
    // Each case is torn down and the next is set up. The closing SetUp leaves the fixture in a
    // set-up state for its own TearDown.
    TearDown();
  }
  SetUp();
}

TEST_F(ScriptedImport, BreakStopsTheRun) {
  AddRows(30);
  ASSERT_EQ(Import(Map({{2, 1}}), "", [](int32_t done, int32_t) {
              // The break is requested from the progress callback once it reports 35.
              if (done == 35) Common::BreakRequested = true;
              return 0;
            }),
            -203);
  ExpectReleased();
  int32_t error = 0;
  LastError(&error);
  EXPECT_EQ(error, -114);
  // The run clears the break request it answered, so it does not stop later runs.
  EXPECT_FALSE(Common::BreakRequested);
  EXPECT_EQ(Records().size(), 7u);  // the block is finished, no further fetch
}

TEST_F(OdbcImportTest, WithoutABridgeOdbcCannotStart) {
  OdbcImport::TBridge none{};
  EXPECT_FALSE(OdbcImport::LoadBridge("/nonexistent/libzetodbc.so", none));
  OdbcImport::TBridge failing{};
  failing.open = [] { return -1; };
  OdbcImport::SetBridge(&failing);
  std::vector<int16_t> map(1000, 0);
  // Null user, password and selection are accepted. With the failing open the run answers -39, and
  // the last error is -120 with its message.
  EXPECT_EQ(ZetRltnImportFromOdbc(0, "x", nullptr, nullptr, "SELECT 1", nullptr, map.data(), 0, nullptr), -39);
  char text[256];
  EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -120);
  EXPECT_STREQ(text, "ODBC konnte nicht initialisiert werden");
}

#ifdef ZET_HAVE_ODBC_BRIDGE

// ---- The real bridge over unixODBC and the SQLite driver -------------------

// The SQLite ODBC driver's library, found where the system keeps drivers.
std::string SqliteDriver() {
  // Common driver directories are searched in this order, and the first `libsqlite3odbc.so` found
  // is used. An empty string makes SetUp skip the test.
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc",
                          "/usr/lib64/odbc", "/usr/local/lib/odbc", "/usr/lib64", "/usr/lib"}) {
    const std::string path = std::string(dir) + "/libsqlite3odbc.so";
    if (std::filesystem::exists(path)) return path;
  }
  return {};
}

// Counts what the bridge acquires and releases through the driver manager,
// and fails the n-th acquiring or working call.
struct Counter {
  int calls = 0;
  int failAt = 0;
  // Handles are counted per handle type, so comparing the two maps checks each type separately.
  std::map<int, int> allocated, freed;
  int connected = 0, disconnected = 0;
  // The call counter is incremented on every check, so Fail is true only on the `failAt`-th call.
  // With `failAt` 0 it never fails.
  bool Fail() { return ++calls == failAt; }
} g_count;

// freeHandle, disconnect and getDiagRec never call Fail, so releasing and diagnosis always reach
// the driver manager. An allocation or connection is counted only when it succeeded.
const zetodbc::SqlApi kCounting{
    [](SQLSMALLINT type, SQLHANDLE in, SQLHANDLE* out) -> SQLRETURN {
      if (g_count.Fail()) return SQL_ERROR;
      const SQLRETURN rc = zetodbc::DriverManagerApi().allocHandle(type, in, out);
      if (SQL_SUCCEEDED(rc)) ++g_count.allocated[type];
      return rc;
    },
    [](SQLSMALLINT type, SQLHANDLE h) -> SQLRETURN {
      // A free is counted on every call, whatever the driver manager answers.
      ++g_count.freed[type];
      return zetodbc::DriverManagerApi().freeHandle(type, h);
    },
    [](SQLHENV env, SQLINTEGER a, SQLPOINTER v, SQLINTEGER l) -> SQLRETURN {
      return g_count.Fail() ? SQL_ERROR : zetodbc::DriverManagerApi().setEnvAttr(env, a, v, l);
    },
    [](SQLHDBC dbc, SQLHWND w, SQLCHAR* in, SQLSMALLINT il, SQLCHAR* out, SQLSMALLINT om, SQLSMALLINT* ol,
       SQLUSMALLINT c) -> SQLRETURN {
      if (g_count.Fail()) return SQL_ERROR;
      const SQLRETURN rc = zetodbc::DriverManagerApi().driverConnect(dbc, w, in, il, out, om, ol, c);
      if (SQL_SUCCEEDED(rc)) ++g_count.connected;
      return rc;
    },
    [](SQLHDBC dbc, SQLCHAR* d, SQLSMALLINT dl, SQLCHAR* u, SQLSMALLINT ul, SQLCHAR* p,
       SQLSMALLINT pl) -> SQLRETURN {
      if (g_count.Fail()) return SQL_ERROR;
      const SQLRETURN rc = zetodbc::DriverManagerApi().connect(dbc, d, dl, u, ul, p, pl);
      if (SQL_SUCCEEDED(rc)) ++g_count.connected;
      return rc;
    },
    [](SQLHDBC dbc) -> SQLRETURN {
      ++g_count.disconnected;
      return zetodbc::DriverManagerApi().disconnect(dbc);
    },
    [](SQLHSTMT s, SQLCHAR* t, SQLINTEGER l) -> SQLRETURN {
      return g_count.Fail() ? SQL_ERROR : zetodbc::DriverManagerApi().execDirect(s, t, l);
    },
    [](SQLHSTMT s, SQLSMALLINT* n) -> SQLRETURN {
      return g_count.Fail() ? SQL_ERROR : zetodbc::DriverManagerApi().numResultCols(s, n);
    },
    [](SQLHSTMT s, SQLUSMALLINT c, SQLCHAR* n, SQLSMALLINT nm, SQLSMALLINT* nl, SQLSMALLINT* t, SQLULEN* z,
       SQLSMALLINT* d, SQLSMALLINT* nu) -> SQLRETURN {
      return g_count.Fail() ? SQL_ERROR : zetodbc::DriverManagerApi().describeCol(s, c, n, nm, nl, t, z, d, nu);
    },
    [](SQLHSTMT s) -> SQLRETURN { return g_count.Fail() ? SQL_ERROR : zetodbc::DriverManagerApi().fetch(s); },
    [](SQLHSTMT s, SQLUSMALLINT c, SQLSMALLINT t, SQLPOINTER p, SQLLEN l, SQLLEN* i) -> SQLRETURN {
      return g_count.Fail() ? SQL_ERROR : zetodbc::DriverManagerApi().getData(s, c, t, p, l, i);
    },
    [](SQLSMALLINT t, SQLHANDLE h, SQLSMALLINT r, SQLCHAR* st, SQLINTEGER* n, SQLCHAR* m, SQLSMALLINT mm,
       SQLSMALLINT* ml) -> SQLRETURN { return zetodbc::DriverManagerApi().getDiagRec(t, h, r, st, n, m, mm, ml); },
    [](SQLHENV e, SQLUSMALLINT d, SQLCHAR* n, SQLSMALLINT nm, SQLSMALLINT* nl, SQLCHAR* x, SQLSMALLINT xm,
       SQLSMALLINT* xl) -> SQLRETURN {
      return g_count.Fail() ? SQL_ERROR : zetodbc::DriverManagerApi().dataSources(e, d, n, nm, nl, x, xm, xl);
    },
};

// This bridge uses the bridge functions linked into the test, in the same member order as
// kScripted.
const OdbcImport::TBridge kLinked{ZetOdbcOpen,          ZetOdbcClose,          ZetOdbcCreateCursor,
                                  ZetOdbcFetch,         ZetOdbcGetFieldString, ZetOdbcGetFieldInt16,
                                  ZetOdbcGetFieldInt32, ZetOdbcGetFieldDouble, ZetOdbcGetFieldDate,
                                  ZetOdbcGetFieldTime,  ZetOdbcGetFieldTimeStamp, ZetOdbcGetMemoLen,
                                  ZetOdbcGetFieldMemo,  ZetOdbcDeleteCursor};

class SqliteImport : public OdbcImportTest {
 protected:
  void SetUp() override {
    OdbcImportTest::SetUp();
    driver_ = SqliteDriver();
    if (driver_.empty()) GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";
    database_ = TempPath("quelle.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database_.c_str(), &db), SQLITE_OK);
    // There are three rows. The first is fully filled, with a UTF-8 name and a CR LF in the note.
    // The second is NULL except `aktiv`. The third has an impossible date, an impossible time and
    // a timestamp that is no date; its `gross` value 70000 is read into the text field INFO.
    const char* sql =
        "CREATE TABLE kunden (name VARCHAR(40), anzahl SMALLINT, betrag DOUBLE, aktiv BIT, datum DATE,"
        " zeit TIME, stempel TIMESTAMP, notiz TEXT, gross INTEGER);"
        "INSERT INTO kunden VALUES ('M\xC3\xBCller', 12, 2.5, 1, '2024-02-29', '07:05:09',"
        " '1999-12-31 23:59:58', 'Zeile 1' || char(13,10) || 'Zeile 2', 70000);"
        "INSERT INTO kunden VALUES (NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL);"
        "INSERT INTO kunden VALUES ('Stra\xC3\x9F" "e', -3, -0.125, 0, '2023-02-30', '25:61:00',"
        " 'kein Datum', 'x', -5);";
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_close(db);
    // The connection string names the driver library and the database file directly, so no data
    // source has to be configured.
    connection_ = "DRIVER=" + driver_ + ";Database=" + database_;
    OdbcImport::SetBridge(&kLinked);
  }
  void TearDown() override {
    // The counting API is removed, so it cannot stay in place after a test that set it.
    zetodbc::SetSqlApi(nullptr);
    OdbcImportTest::TearDown();
  }
  // Ordering by rowid makes the record order the order of insertion.
  int32_t Import(const std::vector<int16_t>& map, const std::string& sql = "SELECT * FROM kunden ORDER BY rowid") {
    return ZetRltnImportFromOdbc(0, connection_.c_str(), nullptr, nullptr, sql.c_str(), "", map.data(), 0,
                                 nullptr);
  }
  std::string driver_, database_, connection_;
};

TEST_F(SqliteImport, TypedColumnsDatesTimesAndNulls) {
  ASSERT_EQ(Import(Map({{2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 8}, {9, 9}})), 0)
      << LastError();
  const auto recs = Records();
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].at("NAME"), "M\xFCller");  // UTF-8 from the driver, Windows-1252 in the table
  EXPECT_EQ(recs[0].at("ANZAHL"), "12");
  EXPECT_EQ(recs[0].at("AKTIV"), "Ja");
  EXPECT_EQ(recs[0].at("DATUM"), "29.02.2024");
  EXPECT_EQ(recs[0].at("ZEIT"), "07:05");
  EXPECT_EQ(recs[0].at("NOTIZ"), "Zeile 1\r\nZeile 2");
  EXPECT_EQ(recs[0].at("INFO"), "70000");
  // NULLs leave the fields empty.
  EXPECT_EQ(recs[1].at("NAME"), "");
  EXPECT_EQ(recs[1].at("ANZAHL"), "0");
  EXPECT_EQ(recs[1].at("DATUM"), "");
  EXPECT_EQ(recs[1].at("ZEIT"), "00:00");  // the cleared value of a time field
  EXPECT_EQ(recs[1].at("NOTIZ"), "");
  EXPECT_EQ(recs[1].at("INFO"), "");
  // An invalid date and time of day leave their fields empty too.
  EXPECT_EQ(recs[2].at("NAME"), "Stra\xDF" "e");
  EXPECT_EQ(recs[2].at("ANZAHL"), "-3");
  EXPECT_EQ(recs[2].at("AKTIV"), "Nein");
  EXPECT_EQ(recs[2].at("DATUM"), "");
  EXPECT_EQ(recs[2].at("ZEIT"), "00:00");
  EXPECT_EQ(recs[2].at("INFO"), "-5");
  // Times as text: a valid one in full, an invalid one empty.
  TearDown();
  SetUp();
  ASSERT_EQ(Import(Map({{2, 6}})), 0) << LastError();
  const auto times = Records();
  ASSERT_EQ(times.size(), 3u);
  EXPECT_EQ(times[0].at("NAME"), "07:05:09");
  EXPECT_EQ(times[1].at("NAME"), "");
  EXPECT_EQ(times[2].at("NAME"), "");
}

TEST_F(SqliteImport, TimestampFillsDateAndTimeFields) {
  // Column 7 goes into DATUM, which also fills ZEIT, and into the text field NAME.
  ASSERT_EQ(Import(Map({{6, 7}, {2, 7}})), 0) << LastError();
  const auto recs = Records();
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].at("DATUM"), "31.12.1999");
  EXPECT_EQ(recs[0].at("ZEIT"), "23:59");
  EXPECT_EQ(recs[0].at("NAME"), "");  // a text field ignores a timestamp
  EXPECT_EQ(recs[1].at("DATUM"), "");
}

TEST_F(SqliteImport, DateTextsFollowTheDateFormat) {
  DATUM::SetDateTimeFormat(DATUM::kDateMonthDayYear, DATUM::kTimeHoursMinutes);
  const int32_t result = Import(Map({{2, 5}, {6, 5}}));
  DATUM::SetDateTimeFormat(DATUM::kDateDayMonthYear4, DATUM::kTimeHoursMinutes);
  ASSERT_EQ(result, 0) << LastError();
  const auto recs = Records();
  ASSERT_EQ(recs.size(), 3u);
  // Under month/day/year the year has two digits, so 29 February 2024 reads 02/29/24.
  EXPECT_EQ(recs[0].at("NAME"), "02/29/24");
  EXPECT_EQ(recs[0].at("DATUM"), "29.02.2024");
}

TEST_F(SqliteImport, ErrorsAreAnswered) {
  // A missing table answers -100 with last error -121.
  EXPECT_EQ(Import(Map({{2, 1}}), "SELECT * FROM fehlt"), -100);
  char text[256];
  EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -121);
  const std::string missing = "DRIVER=" + driver_ + ";Database=" + TempPath("kein/ordner/x.db");
  std::vector<int16_t> map = Map({{2, 1}});
  // An unknown data source name and a database in a directory that does not exist also answer
  // -100.
  EXPECT_EQ(ZetRltnImportFromOdbc(0, "KEINE_QUELLE", "u", "p", "SELECT 1", "", map.data(), 0, nullptr), -100);
  EXPECT_EQ(ZetRltnImportFromOdbc(0, missing.c_str(), "", "", "SELECT 1", "", map.data(), 0, nullptr), -100);
  EXPECT_TRUE(Records().empty());
}

TEST_F(SqliteImport, TheSharedLibraryServesTheSame) {
  OdbcImport::TBridge loaded{};
  // The library named by ZETODBC_LIBRARY is loaded and must serve the same import as the linked
  // bridge.
  ASSERT_TRUE(OdbcImport::LoadBridge(ZETODBC_LIBRARY, loaded));
  OdbcImport::SetBridge(&loaded);
  ASSERT_EQ(Import(Map({{2, 1}})), 0) << LastError();
  EXPECT_EQ(Records().size(), 3u);
}

// Fails each acquiring or working call of the driver manager in turn, over a
// result that takes two blocks: whatever fails, every statement, connection
// and environment handle acquired is released and every connection closed,
// and the run answers an error.
TEST_F(SqliteImport, EveryFailingCallReleasesStatementAndConnection) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(database_.c_str(), &db), SQLITE_OK);
  // Twelve more rows make 15 in all.
  ASSERT_EQ(sqlite3_exec(db,
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12)"
                         " INSERT INTO kunden (name, anzahl) SELECT 'R' || i, i FROM n;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::vector<int16_t> map = Map({{2, 1}, {3, 2}, {6, 5}});
  zetodbc::SetSqlApi(&kCounting);
  g_count = Counter{};
  // A clean run sets the number of counted calls to fail in turn. It must balance the handles and
  // connect and disconnect exactly once.
  ASSERT_EQ(Import(map), 0) << LastError();
  const int total = g_count.calls;
  ASSERT_GT(total, 40);
  EXPECT_EQ(g_count.allocated, g_count.freed);
  EXPECT_EQ(g_count.connected, 1);
  EXPECT_EQ(g_count.disconnected, 1);
  for (int n = 1; n <= total; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    g_count = Counter{};
    g_count.failAt = n;
    const int32_t result = Import(map);
    // Whichever call fails, the run answers one of these three codes, never success or a crash.
    EXPECT_TRUE(result == -39 || result == -100 || result == -203) << result;
    EXPECT_EQ(g_count.allocated, g_count.freed);
    EXPECT_EQ(g_count.connected, g_count.disconnected);
  }
  zetodbc::SetSqlApi(nullptr);
}

// The driver manager's data-source files, set for the time of a test: the
// user's file with the given text, an empty system directory.
class OdbcFiles {
 public:
  // The user file and an empty system directory are made, and ODBCINI and ODBCSYSINI are pointed
  // at them. Their old values are remembered for the destructor.
  OdbcFiles(const std::string& directory, const std::string& userFile) {
    std::filesystem::create_directories(directory + "/system");
    const std::string path = directory + "/odbc.ini";
    // The file is written in binary mode, so the text reaches it byte for byte.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(userFile.c_str(), f);
    std::fclose(f);
    Set("ODBCINI", path);
    Set("ODBCSYSINI", directory + "/system");
  }
  ~OdbcFiles() {
    // A remembered value is set back, and a variable that was unset before is unset again.
    for (const auto& [name, value] : saved_)
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
  }

 private:
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    // `nullopt` records that the variable did not exist, so the destructor unsets it rather than
    // setting it empty.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The data sources come as "name\tdriver\r" in the files' order, only whole
// entries fitting; a failure of the driver manager keeps what was listed.
TEST_F(SqliteImport, TheBridgeListsTheDataSourcesOfTheDriverManager) {
  const OdbcFiles files(TempPath("odbc"), "[KUNDEN]\nDriver=" + driver_ + "\nDatabase=" + database_ +
                                              "\n\n[Lager M\xC3\xBCnchen]\nDriver=SQLite3\nDatabase=x.db\n");
  char list[1024];
  // Before ZetOdbcOpen the list answers -1.
  EXPECT_EQ(ZetOdbcGetDataSources(list, sizeof list), -1);  // not open
  ASSERT_EQ(ZetOdbcOpen(), 0);
  // Each entry is the name, a tab, the driver and a CR. The second name arrives converted in the
  // same way as the imported texts above.
  const std::string kunden = "KUNDEN\t" + driver_ + "\r", both = kunden + "Lager M\xFCnchen\tSQLite3\r";
  const struct {
    int32_t capacity;
    std::string listed;
  } cases[] = {{int32_t(sizeof list), both},
               {int32_t(both.size()) + 1, both},
               {int32_t(both.size()), kunden},
               {int32_t(kunden.size()), ""},
               {1, ""}};
  for (const auto& c : cases) {
    // The buffer is filled with 'x' first, so that a result without a terminator would show.
    std::memset(list, 'x', sizeof list);
    EXPECT_EQ(ZetOdbcGetDataSources(list, c.capacity), 0) << c.capacity;
    EXPECT_EQ(std::string(list), c.listed) << c.capacity;
  }
  // The second entry fails: the first stays, the failure is kept.
  zetodbc::SetSqlApi(&kCounting);
  g_count = Counter{};
  // The first dataSources call succeeds and the second fails. The list answers -2 and keeps the
  // first entry, and the kept failure reports SQL_ERROR.
  g_count.failAt = 2;
  EXPECT_EQ(ZetOdbcGetDataSources(list, sizeof list), -2);
  EXPECT_EQ(std::string(list), kunden);
  int32_t code = 0, native = 0;
  char caption[256], message[256];
  EXPECT_EQ(ZetOdbcGetLastError(&code, caption, sizeof caption, &native, message, sizeof message), 0);
  EXPECT_EQ(code, SQL_ERROR);
  zetodbc::SetSqlApi(nullptr);
  ZetOdbcClose();
}

// A failing cursor keeps the driver's diagnosis until it is read once; a
// cursor made afterwards does not clear it.
TEST_F(SqliteImport, TheBridgeTellsItsLastFailureOnce) {
  int32_t code = 7, native = 7;
  char caption[256] = "alt", message[256] = "alt";
  const auto lastError = [&] { return ZetOdbcGetLastError(&code, caption, sizeof caption, &native, message, sizeof message); };
  // With no failure kept, the call answers 1 and clears the outputs, even though they were preset
  // to 7 and "alt".
  EXPECT_EQ(lastError(), 1);
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(caption, "");
  EXPECT_STREQ(message, "");
  ASSERT_EQ(ZetOdbcOpen(), 0);
  ZetOdbcCursor cursor{};
  EXPECT_LT(ZetOdbcCreateCursor(connection_.c_str(), "", "", "SELECT * FROM fehlt", 1, &cursor), 0);
  // A successful cursor made after the failing one does not clear the kept diagnosis.
  EXPECT_EQ(ZetOdbcCreateCursor(connection_.c_str(), "", "", "SELECT name FROM kunden", 1, &cursor), 0);
  ZetOdbcDeleteCursor(&cursor);
  EXPECT_EQ(lastError(), 0);
  EXPECT_EQ(code, SQL_ERROR);
  EXPECT_EQ(std::string(caption).substr(0, 12), "ODBC-Fehler ");
  // The caption is the 12-character prefix followed by the five-character SQLSTATE, 17 characters
  // in all.
  EXPECT_EQ(std::string(caption).size(), 17u) << caption;  // and the SQLSTATE
  EXPECT_NE(std::string(message).find("fehlt"), std::string::npos) << message;
  // Cut to the space given.
  EXPECT_LT(ZetOdbcCreateCursor("KEINE_QUELLE", "", "", "SELECT 1", 1, &cursor), 0);
  // Capacities of 5 and 9 cut the caption to 4 and the message to 8 characters, each followed by a
  // terminator.
  EXPECT_EQ(ZetOdbcGetLastError(&code, caption, 5, &native, message, 9), 0);
  EXPECT_STREQ(caption, "ODBC");
  EXPECT_EQ(std::strlen(message), 8u);
  // The diagnosis is handed out once; a second read answers 1.
  EXPECT_EQ(lastError(), 1);
  ZetOdbcClose();
}

#endif

}  // namespace
