// What a bulk run's end answers reaches the caller. Every exported call that
// is one run over a table (a replacement, the job's replacement, a text
// import, an ODBC import, a dBase import, a delete of the marked records
// one by one and worked out first, an export into a table, a restructure)
// runs with each write and each sync it makes failing in turn, the writes
// of the run's end among them. Then:
//   - a call that answers success wrote all it says: the table, closed and
//     opened again, holds every record the call changed, appended or kept;
//     a replacement's count is never above the records the file holds
//     changed;
//   - the table still open shows no record that the file, closed and opened
//     again, does not hold (its cache forgot what did not reach the file).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "engine/interface/odbc_import.h"
#include "engine/interface/tests/interface_test_util.h"
#include "engine/storage/tests/editing_test_util.h"
#include "engine/storage/zet01_open.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using interface_test::AddArticle;
using interface_test::InterfaceTest;

constexpr int kEndRecords = 24;
constexpr int kEndImported = 12;

// The run's new amount of a replaced record.
constexpr int kRaise = 1000;

// An ODBC source of kEndImported rows: one text column (the name) and one
// number column (code and amount).
struct TRows {
  size_t next = 0;
  ZetOdbcColumn columns[2]{};
} g_rows;
int32_t RowText(ZetOdbcCursor*, int32_t row, int32_t column, char* buffer, int32_t capacity) {
  const int code = 100 + int(g_rows.next) - 1 + row;
  const std::string text = column == 0 ? "N" + std::to_string(code) : std::to_string(code);
  std::snprintf(buffer, size_t(capacity), "%s", text.c_str());
  return 0;
}
int32_t RowNumber(ZetOdbcCursor*, int32_t row, int32_t, int16_t* v) {
  *v = int16_t(100 + int(g_rows.next) - 1 + row);
  return 0;
}
const OdbcImport::TBridge kRowBridge{
    [] { return int32_t(0); },
    [] { return int32_t(0); },
    [](const char*, const char*, const char*, const char*, int32_t, ZetOdbcCursor* c) {
      g_rows = TRows{};
      g_rows.columns[0].type = 1;
      g_rows.columns[1].type = 2;
      c->columns = g_rows.columns;
      c->columnCount = 2;
      return int32_t(0);
    },
    [](ZetOdbcCursor* c) {
      // All rows in one block.
      if (g_rows.next != 0) return int32_t(0);
      g_rows.next = 1;
      c->rows = kEndImported;
      return int32_t(kEndImported);
    },
    RowText,
    RowNumber,
    [](ZetOdbcCursor*, int32_t, int32_t, int32_t*) { return int32_t(-1); },
    [](ZetOdbcCursor*, int32_t, int32_t, double*) { return int32_t(-1); },
    [](ZetOdbcCursor*, int32_t, int32_t, ZetOdbcDate*) { return int32_t(-1); },
    [](ZetOdbcCursor*, int32_t, int32_t, ZetOdbcTime*) { return int32_t(-1); },
    [](ZetOdbcCursor*, int32_t, int32_t, ZetOdbcTimeStamp*) { return int32_t(-1); },
    [](ZetOdbcCursor*, int32_t, int32_t) { return int32_t(-1); },
    [](ZetOdbcCursor*, int32_t, int32_t, char*, int32_t) { return int32_t(-1); },
    [](ZetOdbcCursor*) { return int32_t(0); },
};

// The same rows with the amount as text, the fifth one's too large for it.
int32_t StopRowText(ZetOdbcCursor* c, int32_t row, int32_t column, char* buffer, int32_t capacity) {
  if (column == 1 && row == 4) {
    std::snprintf(buffer, size_t(capacity), "70000");
    return 0;
  }
  return RowText(c, row, column, buffer, capacity);
}
const OdbcImport::TBridge kStopBridge = [] {
  OdbcImport::TBridge b = kRowBridge;
  b.createCursor = [](const char* a, const char* d, const char* u, const char* p, int32_t o, ZetOdbcCursor* c) {
    const int32_t answer = kRowBridge.createCursor(a, d, u, p, o, c);
    g_rows.columns[1].type = 1;
    return answer;
  };
  b.getString = StopRowText;
  return b;
}();

// The restructure keeps ARTIKEL's fields but the picture.
struct TKeptField {
  const char* name;
  uint16_t type, parameter;
  int16_t source;
  const char* second;
};
constexpr TKeptField kKept[] = {
    {"NR", 9, 1, 1, "CODE"}, {"CODE", 2, 0, 2, ""}, {"NAME", 1, 20, 3, ""}, {"MENGE", 2, 0, 4, ""}, {"NOTIZ", 7, 0, 5, ""}};
void KeptField(int32_t field, ZetFieldDef* def, uint32_t) {
  const TKeptField& k = kKept[field - 1];
  std::strcpy(def->name, k.name);
  def->type = k.type;
  def->parameter = k.parameter;
  def->sourceField = k.source;
  std::strcpy(def->second, k.second);
}

// What a call promises when it answers success, over the records (code,
// amount) the table it wrote holds.
// RaisedCounted: the answer counts the records raised, and a run stopped
// by a failure answers those raised before it, the last error saying why.
enum class TPromise { RaisedCounted, AllRaised, AllImported, MarkedGone, AllCopied };

struct TEntry {
  const char* name;
  TPromise promise;
  // The call, on the cursor of ARTIKEL open as relation (its marks set for
  // a delete): its answer.
  std::function<int32_t(int32_t relation, int32_t cursor)> call;
  // The table the call wrote, when not ARTIKEL (closed by then), and its
  // key.
  const char* target = "";
  uint32_t key = 0;
};

class BulkEnd : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    const int32_t relation = OpenArticles();
    const int32_t cursor = ZetTableCreate(relation);
    for (int k = 1; k <= kEndRecords; ++k) ASSERT_EQ(AddArticle(cursor, k, "Alt" + std::to_string(k), k), 0);
    ASSERT_EQ(ZetRltnClose(relation), 0);
    std::string lines;
    for (int k = 100; k < 100 + kEndImported; ++k)
      lines += std::to_string(k) + ";N" + std::to_string(k) + ";" + std::to_string(k) + "\r\n";
    WriteTemp("in.txt", lines);
    WriteTemp("MEHR.JOB", ".REPORT\r\n.DATA\r\n.REPLACE MENGE := MENGE + " + std::to_string(kRaise) + "\r\n$(MENGE)\r\n");
    // The dBase file: the articles' plain fields.
    const std::string plain = TempPath("PLAIN.DAT");
    ASSERT_EQ(interface_test::CreateTable(plain, {{"CODE", 2, 0, ""}, {"NAME", 1, 20, ""}, {"MENGE", 2, 0, ""}}), 0);
    const int32_t plainRelation = ZetRltnOpen(plain.c_str(), "", 0, interface_test::kAllRights);
    ASSERT_GT(plainRelation, 0);
    const int32_t plainCursor = ZetTableCreate(plainRelation);
    for (int k = 1; k <= kEndRecords; ++k) ASSERT_EQ(AddArticle(plainCursor, k, "Alt" + std::to_string(k), k), 0);
    ASSERT_EQ(ZetRltnClose(plainRelation), 0);
    ASSERT_EQ(ZetConvertToDBase(plain.c_str(), TempPath("AUSZUG.DBF").c_str(), nullptr), 0);
    pristine_ = TempDir() / "pristine";
    fs::create_directories(pristine_);
    for (const auto& e : fs::directory_iterator(TempDir()))
      if (e.is_regular_file()) fs::copy_file(e.path(), pristine_ / e.path().filename());
    OdbcImport::SetBridge(&kRowBridge);
  }
  void TearDown() override {
    OdbcImport::SetBridge(nullptr);
    platform::ResetFileFaults();
    InterfaceTest::TearDown();
  }
  void Restore() {
    ZetRltnCloseAll();
    for (const auto& e : fs::directory_iterator(TempDir()))
      if (e.is_regular_file()) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(pristine_)) fs::copy_file(e.path(), TempDir() / e.path().filename());
  }

  // Runs the call once on the pristine table with the fault planned
  // (none for nth 0): the call's answer, the records the table shows while
  // open and those it holds once closed and opened again.
  struct TOutcome {
    int32_t answer = 0, lastError = 0;
    std::string text;  // the last error's
    std::vector<editing_test::Article> shown, held;
    size_t writes = 0, syncs = 0;
  };
  TOutcome Run(const TEntry& entry, platform::FileOp op, int nth) {
    Restore();
    TOutcome out;
    const int32_t relation = OpenArticles();
    const int32_t cursor = ZetTableCreate(relation);
    if (entry.promise == TPromise::MarkedGone) {
      EXPECT_EQ(ZetTableMark(cursor, "CODE <= 4 OR CODE >= 21", 1, nullptr), 8);
    }
    if (nth > 0) platform::InjectFileFault(op, nth, platform::kDosWriteFault);
    if (nth == 0) platform::StartJournal();
    out.answer = entry.call(relation, cursor);
    char text[256];
    out.lastError = ZetGetLastError(text, sizeof text - 1);
    out.text = text;
    if (nth == 0) {
      for (const platform::JournalEntry& e : platform::StopJournal()) {
        out.writes += e.kind == platform::JournalEntry::Kind::Write;
        out.syncs += e.kind == platform::JournalEntry::Kind::Sync;
      }
    }
    platform::ResetFileFaults();
    ZetTableDelete(cursor);
    const std::string target = *entry.target ? TempPath(entry.target) : Path();
    if (!*entry.target) {
      // Through a cursor of its own, in record order (the relation keeps
      // its handle through a restructure).
      const int32_t reader = ZetTableCreate(relation);
      for (int32_t r = ZetTableFirst(reader); r >= 0; r = ZetTableMoveBy(reader, 1)) {
        editing_test::Article& a = out.shown.emplace_back();
        a.nr = std::stoi("0" + interface_test::Field(reader, "NR"));
        a.code = int16_t(std::stoi(interface_test::Field(reader, "CODE")));
        a.name = interface_test::Field(reader, "NAME");
        a.menge = int16_t(std::stoi(interface_test::Field(reader, "MENGE")));
      }
      ZetTableDelete(reader);
    }
    ZetRltnCloseAll();
    if (platform::FileExists(target)) {
      const int32_t reopened = ZetRltnOpen(target.c_str(), "", *entry.target ? entry.key : editing_test::kTableKey,
                                           interface_test::kAllRights);
      // A table the call made may not open after a failure it answered.
      if (!*entry.target || out.answer >= 0) {
        EXPECT_GT(reopened, 0) << "the table opens";
      }
      // Of another table only how many records it holds.
      if (reopened > 0 && !*entry.target) out.held = editing_test::ScanArticles(reopened);
      if (reopened > 0 && *entry.target) out.held.resize(size_t(std::max(ZetRltnRecordCount(reopened), 0)));
      ZetRltnCloseAll();
    }
    return out;
  }

  fs::path pristine_;
};

int Raised(const std::vector<editing_test::Article>& all) {
  return int(std::count_if(all.begin(), all.end(), [](const auto& a) { return a.menge == a.code + kRaise; }));
}

// Whether every record shown is held (as often as shown).
bool AllHeld(std::vector<editing_test::Article> shown, std::vector<editing_test::Article> held) {
  const auto order = [](const editing_test::Article& a, const editing_test::Article& b) {
    return std::tie(a.code, a.name, a.menge, a.nr) < std::tie(b.code, b.name, b.menge, b.nr);
  };
  // Memo and picture blocks are not compared.
  const auto plain = [](std::vector<editing_test::Article>& all) {
    for (editing_test::Article& a : all) a.notiz = a.bild = 0;
  };
  plain(shown);
  plain(held);
  std::sort(shown.begin(), shown.end(), order);
  std::sort(held.begin(), held.end(), order);
  return std::includes(held.begin(), held.end(), shown.begin(), shown.end(), order);
}

TEST_F(BulkEnd, NoCallAnswersMoreThanTheFileHolds) {
  std::vector<int16_t> map(1000, 0);
  for (int16_t k = 1; k <= 3; ++k) map[size_t(k)] = k;  // CODE, NAME, MENGE
  std::vector<int16_t> odbcMap(1000, 0);
  odbcMap[1] = 2;  // CODE
  odbcMap[2] = 1;  // NAME
  odbcMap[3] = 2;  // MENGE
  const std::string raise = "MENGE := MENGE + " + std::to_string(kRaise);
  const ZetProgressProc goOn = [](int32_t, int32_t) { return int32_t(0); };
  const TEntry entries[] = {
      {"ZetTableReplace", TPromise::RaisedCounted,
       [&](int32_t, int32_t c) { return ZetTableReplace(c, "", raise.c_str(), nullptr, 0); }},
      {"the job's replacement", TPromise::AllRaised,
       [&](int32_t, int32_t c) {
         return ZetExecuteJob(c, TempPath("MEHR.JOB").c_str(), 0, TempPath("MEHR.TXT").c_str(), 0);
       }},
      {"the text import", TPromise::AllImported,
       [&](int32_t, int32_t c) {
         return ZetTableImport(c, "", TempPath("in.txt").c_str(), "", 0, 0, map.data(), 0, 1, nullptr, 0);
       }},
      {"the ODBC import", TPromise::AllImported,
       [&](int32_t r, int32_t) {
         Zet01::SetCurrentTable(r);
         return ZetRltnImportFromOdbc(0, "DSN=x", "", "", "SELECT 1", "", odbcMap.data(), 0, nullptr);
       }},
      {"the delete of the marked records one by one", TPromise::MarkedGone,
       [&](int32_t, int32_t c) { return ZetTableDeleteMarkedRecs(c, goOn, 0); }},
      {"the delete of the marked records worked out first", TPromise::MarkedGone,
       [&](int32_t, int32_t c) { return ZetTableDeleteMarkedRecs(c, nullptr, 0); }},
      {"the export into a table", TPromise::AllCopied,
       [&](int32_t, int32_t c) {
         return ZetTableExport(c, "", TempPath("KOPIE.DAT").c_str(), 4, 0, 0, nullptr);
       },
       "KOPIE.DAT", editing_test::kTableKey},
      {"the restructure", TPromise::AllCopied,
       [&](int32_t r, int32_t) {
         return ZetRltnRestructure(r, "", editing_test::kTableKey, 2, int32_t(std::size(kKept)), KeptField, 0,
                                   nullptr);
       }},
      {"the dBase import", TPromise::AllCopied,
       [&](int32_t, int32_t) {
         return ZetConvertFromDBase(TempPath("AUSZUG.DBF").c_str(), TempPath("ZURUECK.DAT").c_str(), 0);
       },
       "ZURUECK.DAT"},
  };
  for (const TEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    const TOutcome clean = Run(entry, platform::FileOp::Write, 0);
    ASSERT_EQ(clean.answer, entry.promise == TPromise::RaisedCounted ? kEndRecords : 0);
    // The first fault of each kind that breaks a promise is told, no more.
    for (const platform::FileOp op : {platform::FileOp::Write, platform::FileOp::Sync}) {
      const int told = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
      const size_t count = op == platform::FileOp::Write ? clean.writes : clean.syncs;
      for (int nth = 1; nth <= int(count); ++nth) {
        if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() > told) break;
        SCOPED_TRACE(std::string(op == platform::FileOp::Write ? "write " : "sync ") + std::to_string(nth) + " of " +
                     std::to_string(count) + " fails");
        const TOutcome o = Run(entry, op, nth);
        EXPECT_TRUE(AllHeld(o.shown, o.held)) << "shown " << ::testing::PrintToString(o.shown) << "\nheld "
                                              << ::testing::PrintToString(o.held);
        // The call met the failure (it makes the same writes and syncs as
        // without it, up to there): it cannot answer success.
        if (entry.promise == TPromise::RaisedCounted) {
          EXPECT_TRUE(o.answer < 0 || o.lastError != 0) << o.answer;
        } else {
          EXPECT_LT(o.answer, 0);
        }
        if (o.answer < 0) continue;
        switch (entry.promise) {
          case TPromise::RaisedCounted: EXPECT_GE(Raised(o.held), o.answer); break;
          case TPromise::AllRaised: EXPECT_EQ(Raised(o.held), kEndRecords); break;
          case TPromise::AllImported: EXPECT_EQ(o.held.size(), size_t(kEndRecords + kEndImported)); break;
          case TPromise::MarkedGone: EXPECT_EQ(o.held.size(), size_t(kEndRecords - 8)); break;
          case TPromise::AllCopied: EXPECT_EQ(o.held.size(), size_t(kEndRecords)); break;
        }
      }
    }
  }
}

// A run stopped by a value its field refuses (the fifth line or row holds
// 70000 for a 16-bit number, the fourth record's amount times 10000 is as
// much) answers the stop and its text only when the file holds what they
// say: "Erfolgreich importiert: n" when the table, opened again, holds the
// n records, the job's refusal when it holds the three records the job
// changed before it. A run whose end fails answers that failure instead,
// with its text: the end wins over the stop.
TEST_F(BulkEnd, AFailedEndWinsOverAStop) {
  std::string lines;
  for (int k = 100; k < 100 + kEndImported; ++k)
    lines += std::to_string(k) + ";N" + std::to_string(k) + ";" + (k == 104 ? "70000" : std::to_string(k)) + "\r\n";
  std::ofstream(pristine_ / "stop.txt", std::ios::binary) << lines;
  std::ofstream(pristine_ / "MAL.JOB", std::ios::binary) << ".REPORT\r\n.DATA\r\n.REPLACE MENGE := MENGE * 10000\r\n$(MENGE)\r\n";
  std::vector<int16_t> map(1000, 0);
  for (int16_t k = 1; k <= 3; ++k) map[size_t(k)] = k;  // CODE, NAME, MENGE
  std::vector<int16_t> odbcMap(1000, 0);
  odbcMap[1] = 2;  // CODE
  odbcMap[2] = 1;  // NAME
  odbcMap[3] = 2;  // MENGE
  OdbcImport::SetBridge(&kStopBridge);
  constexpr const char* kCounted = "Erfolgreich importiert: ";
  const auto imported = [](const TOutcome& o) { return int(o.held.size()) - kEndRecords; };
  const auto multiplied = [](const TOutcome& o) {
    return int(std::count_if(o.held.begin(), o.held.end(), [](const auto& a) { return a.menge == a.code * 10000; }));
  };
  struct TCase {
    const char* name;
    std::function<int32_t(int32_t relation, int32_t cursor)> call;
    int32_t stopAnswer;
    const char* stopText;
    std::function<int(const TOutcome&)> done;  // what the file holds of the run
    int stopDone;                              // and should hold after the stop
  };
  const TCase cases[] = {
      {"the text import",
       [&](int32_t, int32_t c) {
         return ZetTableImport(c, "", TempPath("stop.txt").c_str(), "", 0, 0, map.data(), 0, 1, nullptr, 0);
       },
       -203, "Erfolgreich importiert: 4, Feld: MENGE", imported, 4},
      {"the ODBC import",
       [&](int32_t r, int32_t) {
         Zet01::SetCurrentTable(r);
         return ZetRltnImportFromOdbc(0, "DSN=x", "", "", "SELECT 1", "", odbcMap.data(), 0, nullptr);
       },
       -203, "Erfolgreich importiert: 4, Feld: CODE", imported, 4},
      {"the job's replacement",
       [&](int32_t, int32_t c) {
         return ZetExecuteJob(c, TempPath("MAL.JOB").c_str(), 0, TempPath("MAL.TXT").c_str(), 0);
       },
       -44, "Typen stimmen nicht \xFC" "berein: MENGE", multiplied, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TEntry entry{c.name, TPromise::AllImported, c.call};
    const TOutcome clean = Run(entry, platform::FileOp::Write, 0);
    ASSERT_EQ(clean.answer, c.stopAnswer) << clean.text;
    ASSERT_EQ(clean.text.substr(0, std::strlen(c.stopText)), c.stopText);
    ASSERT_EQ(c.done(clean), c.stopDone);
    int endsFailed = 0;
    for (const platform::FileOp op : {platform::FileOp::Write, platform::FileOp::Sync}) {
      const size_t count = op == platform::FileOp::Write ? clean.writes : clean.syncs;
      for (int nth = 1; nth <= int(count); ++nth) {
        SCOPED_TRACE(std::string(op == platform::FileOp::Write ? "write " : "sync ") + std::to_string(nth) + " of " +
                     std::to_string(count) + " fails");
        const TOutcome o = Run(entry, op, nth);
        EXPECT_LT(o.answer, 0);
        if (o.text.rfind(kCounted, 0) == 0) {
          // A stop of an import (the refused value, or a write that failed
          // on the way) that counts what it imported.
          EXPECT_EQ(o.answer, c.stopAnswer);
          EXPECT_EQ(c.done(o), std::atoi(o.text.c_str() + std::strlen(kCounted))) << o.text;
        } else if (o.answer == c.stopAnswer && o.text.rfind(c.stopText, 0) == 0) {
          EXPECT_EQ(c.done(o), c.stopDone) << o.text;
        } else {
          ++endsFailed;
        }
      }
    }
    EXPECT_GT(endsFailed, 0) << "no fault made the run's end fail";
  }
}

// A replacement that empties the memos (NOTIZ := 0) gives their chains up
// once its end wrote the records. Whichever write or sync of the run fails,
// a chain that a record of the file still names stays taken: memos written
// after the table is opened again take no block of it.
TEST_F(InterfaceTest, ARunWhoseEndFailsFreesNoMemoTheFileStillNames) {
  constexpr int kMemos = 12;
  const auto memoOf = [](int code) { return "Notiz " + std::to_string(code) + std::string(300, '.'); };
  const auto putMemo = [](int32_t cursor, const std::string& text) {
    ASSERT_EQ(ZetTableEdit(cursor), 0);
    ASSERT_EQ(ZetTableInitPutMemo(cursor, "NOTIZ"), 0);
    ASSERT_GE(ZetTablePutMemoBlock(text.c_str(), int32_t(text.size())), 0);
    ASSERT_EQ(ZetTableDonePutMemo(cursor, "NOTIZ"), 0);
    ASSERT_EQ(ZetTableEditConfirm(cursor), 0);
  };
  {
    const int32_t relation = OpenArticles();
    const int32_t cursor = ZetTableCreate(relation);
    for (int k = 1; k <= kMemos; ++k) {
      ASSERT_EQ(AddArticle(cursor, k, "Alt" + std::to_string(k), k), 0);
      ASSERT_NO_FATAL_FAILURE(putMemo(cursor, memoOf(k)));
    }
    ASSERT_EQ(ZetRltnClose(relation), 0);
  }
  const fs::path pristine = TempDir() / "pristine";
  fs::create_directories(pristine);
  for (const auto& e : fs::directory_iterator(TempDir()))
    if (e.is_regular_file()) fs::copy_file(e.path(), pristine / e.path().filename());
  size_t counted[2] = {};
  for (int nth = 0; nth <= int(counted[0] + counted[1]); ++nth) {
    const bool sync = nth > int(counted[0]);
    const int at = sync ? nth - int(counted[0]) : nth;
    SCOPED_TRACE(std::string(sync ? "sync " : "write ") + std::to_string(at) + " fails");
    ZetRltnCloseAll();
    for (const auto& e : fs::directory_iterator(TempDir()))
      if (e.is_regular_file()) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(pristine)) fs::copy_file(e.path(), TempDir() / e.path().filename());
    int32_t relation = OpenArticles();
    int32_t cursor = ZetTableCreate(relation);
    if (nth == 0) platform::StartJournal();
    if (nth > 0) platform::InjectFileFault(sync ? platform::FileOp::Sync : platform::FileOp::Write, at,
                                           platform::kDosWriteFault);
    ZetTableReplace(cursor, "", "NOTIZ := 0", nullptr, 0);
    platform::ResetFileFaults();
    if (nth == 0) {
      for (const platform::JournalEntry& e : platform::StopJournal())
        if (e.kind == platform::JournalEntry::Kind::Write || e.kind == platform::JournalEntry::Kind::Sync)
          ++counted[e.kind == platform::JournalEntry::Kind::Sync];
    }
    ZetRltnCloseAll();
    relation = OpenArticles();
    cursor = ZetTableCreate(relation);
    for (int k = 1; k <= kMemos; ++k) {
      ASSERT_EQ(AddArticle(cursor, 100 + k, "Neu" + std::to_string(k), k), 0);
      ASSERT_NO_FATAL_FAILURE(putMemo(cursor, "Neu " + std::to_string(k) + std::string(300, '!')));
    }
    for (int32_t r = 1; r <= kMemos; ++r) {
      ASSERT_EQ(ZetTableSetRecNo(cursor, r), r);
      const int code = std::stoi(interface_test::Field(cursor, "CODE"));
      const int32_t length = ZetTableInitGetMemo(cursor, "NOTIZ");
      std::string memo(size_t(std::max(length, 0)), '\0');
      if (length > 0) memo.resize(size_t(std::max(ZetTableGetMemoBlock(memo.data(), length), 0)));
      ZetTableDoneGetMemo();
      EXPECT_TRUE(memo.empty() || memo == memoOf(code)) << "record " << r << ": " << memo.substr(0, 12);
    }
    ZetRltnCloseAll();
    if (HasFailure()) break;
  }
  EXPECT_GT(counted[0] + counted[1], 0u);
}

}  // namespace
