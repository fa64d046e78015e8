// The ODBC import (odbc_import.h) and its export.
#include "engine/interface/odbc_import.h"

#include <dlfcn.h>

#include <cstdio>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/base/common_errors.h"
#include "engine/base/datum.h"
#include "engine/interface/include/zetcore.h"
#include "engine/interface/zeteng.h"
#include "engine/language/formulas.h"
#include "engine/language/selection.h"
#include "engine/storage/btrees.h"
#include "engine/storage/winmemos.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zettable_fields.h"

namespace OdbcImport {

namespace {

// Run reads the last error back negated and, for kErrBadValue or kErrCannotOpen, puts the engine's
// message text for that number into the stop report rather than the text that was recorded.
constexpr uint16_t kErrCannotStart = 120;
constexpr uint16_t kErrCannotOpen = 121;
constexpr uint16_t kErrBreak = 114;
constexpr uint16_t kErrBadValue = 8;  // "Import-Fehler"
// Answers of Import: kNotStarted when no bridge could be loaded or opened, kNotRun when no cursor
// was made, kStopped when Run ended before the result's end.
constexpr int32_t kNotStarted = -39;
constexpr int32_t kNotRun = -100;
constexpr int32_t kStopped = -203;
// kBlockRows is the block size asked of createCursor; Run still bounds each block by the smaller
// of fetch's answer and cursor.rows. A map has kMapEntries entries: entry k names, 1-based, the
// column for user field k+1, and 0 or below means none.
constexpr int32_t kBlockRows = 10;
constexpr int kMapEntries = 1000;

// g_bridge is the table in use, g_loaded the one LoadBridge filled, and g_loadTried makes the load
// happen at most once until SetBridge clears it.
const TBridge* g_bridge = nullptr;
TBridge g_loaded{};
bool g_loadTried = false;

template <typename F>
bool Symbol(void* library, const char* name, F& slot) {
  // The symbol's address is cast to slot's function pointer type; a missing name leaves slot null
  // and answers false.
  slot = reinterpret_cast<F>(dlsym(library, name));
  return slot != nullptr;
}

// The directory of the library (or program) that holds the engine.
std::string EngineDirectory() {
  Dl_info info{};
  // dladdr on this very function names the file that holds the engine; the answer keeps the
  // trailing slash so a file name can be appended, and is empty when there is no slash.
  if (dladdr(reinterpret_cast<void*>(&EngineDirectory), &info) == 0 || !info.dli_fname) return {};
  std::string path(info.dli_fname);
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Tries beside the engine first, then the bare name by the loader's search path. A failed try is
// not repeated: later imports answer kNotStarted until SetBridge clears the flag.
const TBridge* Bridge() {
  if (g_bridge) return g_bridge;
  if (!g_loadTried) {
    g_loadTried = true;
    if (LoadBridge(EngineDirectory() + "libzetodbc.so", g_loaded) || LoadBridge("libzetodbc.so", g_loaded))
      g_bridge = &g_loaded;
  }
  return g_bridge;
}

// A date as a date field takes it whatever the date format: "dd.mm.yyyy",
// four digits of year (a two-digit year would be read back into another
// century); empty when it is no calendar date.
std::string FieldDate(uint16_t year, uint16_t month, uint16_t day) {
  // February is allowed 29 days here and the leap check below refuses the 29th outside leap years:
  // 29.02.1900 gives "" (1900 is divisible by 100, not 400), while 2000 gives "29.02.2000".
  static constexpr uint8_t kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return {};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return {};
  char buffer[16];
  // Example: year 2024, month 3, day 7 gives "07.03.2024".
  std::snprintf(buffer, sizeof buffer, "%02u.%02u.%04u", unsigned(day), unsigned(month), unsigned(year));
  return buffer;
}

// One result value as text for field parsing, with what the run needs to
// know of it.
struct TValue {
  std::string text;
  bool empty = false;      // NULL, invalid or not there: the field stays empty
  bool failed = false;     // the bridge could not deliver it
  bool stamp = false;      // a timestamp: text holds the date, time the time
  // Only a timestamp fills time, as "hh:mm:ss".
  std::string time;
  std::string date;        // a date or timestamp's date for a date field
};

std::string RealText(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%10.3f", v);
  std::string text(buffer);
  const char decimal = Common::GetDecimalChar();
  for (char& c : text)
    if (c == '.') c = decimal;
  return text;
}

// The getter is chosen by the column's type code; an unknown code, a column outside the result or
// no column table leaves the value empty without calling the bridge. Afterwards an answer below 0
// marks the value failed, and an answer of 1 (NULL) clears every text so the field stays empty.
TValue ReadValue(const TBridge& b, ZetOdbcCursor& cursor, int32_t row, int32_t column) {
  TValue v;
  if (column < 0 || column >= cursor.columnCount || !cursor.columns) {
    v.empty = true;
    return v;
  }
  int32_t rc = 0;
  switch (cursor.columns[column].type) {
    case 1:
    case 1000: {
      char buffer[256] = {};
      rc = b.getString(&cursor, row, column, buffer, sizeof buffer);
      // The last byte is forced to zero so a getter that filled the whole buffer still leaves a
      // terminated text; longer strings are cut to 255 characters.
      buffer[255] = 0;
      v.text = buffer;
      break;
    }
    case 2: {
      int16_t n = 0;
      rc = b.getInt16(&cursor, row, column, &n);
      v.text = std::to_string(n);
      break;
    }
    case 1004: {
      int32_t n = 0;
      rc = b.getInt32(&cursor, row, column, &n);
      v.text = std::to_string(n);
      break;
    }
    case 3:
    case 1002:
    case 1003:
    case 1005:
    case 1007: {
      double d = 0;
      rc = b.getDouble(&cursor, row, column, &d);
      v.text = RealText(d);
      break;
    }
    case 5: {
      int16_t n = 0;
      rc = b.getInt16(&cursor, row, column, &n);
      // Only 1 gives "JA"; any other number gives "NEIN".
      v.text = n == 1 ? "JA" : "NEIN";
      break;
    }
    case 6: {
      ZetOdbcDate d{};
      rc = b.getDate(&cursor, row, column, &d);
      // date keeps "dd.mm.yyyy" for a date field, text the engine's format for other fields; an
      // invalid date empties both, so the field stays empty.
      v.date = FieldDate(d.year, d.month, d.day);
      v.text = DateText(d.year, d.month, d.day);
      v.empty = v.text.empty();
      break;
    }
    case 13: {
      ZetOdbcTime t{};
      rc = b.getTime(&cursor, row, column, &t);
      v.text = TimeText(t.hour, t.minute, t.second);
      v.empty = v.text.empty();
      break;
    }
    case 1012: {
      ZetOdbcTimeStamp s{};
      rc = b.getTimeStamp(&cursor, row, column, &s);
      // A timestamp is not marked empty when its parts are invalid: its date or time may be empty
      // each, and StoreValue skips what is empty.
      v.stamp = true;
      v.date = FieldDate(s.year, s.month, s.day);
      v.text = DateText(s.year, s.month, s.day);
      v.time = TimeText(s.hour, s.minute, s.second);
      break;
    }
    case 7:
    case 1001: {
      // The length is asked first; a negative length is the getter's error and becomes rc. The
      // buffer has one byte more, and the terminator is forced at length.
      const int32_t length = b.getMemoLen(&cursor, row, column);
      if (length < 0) {
        rc = length;
        break;
      }
      std::vector<char> buffer(size_t(length) + 1, '\0');
      rc = b.getMemo(&cursor, row, column, buffer.data(), length + 1);
      buffer[size_t(length)] = 0;
      v.text = buffer.data();
      break;
    }
    default:
      v.empty = true;
      return v;
  }
  if (rc < 0) v.failed = true;
  if (rc == 1) {
    v.empty = true;
    v.text.clear();
    v.time.clear();
    v.date.clear();
  }
  return v;
}

// Writes text as the memo of field n of the table's record buffer.
bool StoreMemo(ZetTable::TZetTable& t, uint16_t n, std::string_view text) {
  // An empty text writes no memo block and leaves the field as the cleared buffer had it.
  // Otherwise the text goes in as one block, and the block number DonePutMemo answers is put into
  // the field as four bytes.
  if (text.empty()) return true;
  if (WINMEMOS::InitPutMemo(t.memoFile) != 0) return false;
  WINMEMOS::PutMemoBlock(int32_t(text.size()), text.data());
  const uint32_t first = WINMEMOS::DonePutMemo(t.memoFile, 0);
  if (WINMEMOS::Status() != 0) return false;
  bytes::PutU32(t.recordBuffer.data() + t.FieldOffset(n), first);
  return true;
}

// A time field holds minutes: it takes the hours and minutes of a time text.
std::string_view ForField(uint8_t type, std::string_view text) {
  // Example: "14:30:00" in a time field becomes "14:30".
  return type == Common::kTypeTime ? text.substr(0, 5) : text;
}

// Stores the value of a column into user field k (1-based) of the record
// buffer; false with failing set to the text when the field refuses it.
bool StoreValue(int slot, ZetTable::TZetTable& t, int32_t k, const TValue& v, std::string& failing) {
  // A user field that does not exist (0) drops the value; an autonumber field is skipped, as
  // AssignAutoNumber fills it before the append.
  const uint16_t n = ZetTable::NthUserField(slot, k);
  if (n == 0) return true;
  const uint8_t type = t.FieldType(n);
  if (type == Common::kTypeAutoNumber) return true;
  if (type == Common::kTypeMemo) {
    // failing is set before the store so a refused memo can be reported; a timestamp goes into a
    // memo as "date time".
    failing = v.stamp ? v.text + " " + v.time : v.text;
    return v.empty || StoreMemo(t, n, failing);
  }
  // A timestamp fills a date field with its date and, when the next user field is a time field,
  // that one with its time; a time field takes only the time, any other type nothing.
  if (v.stamp) {
    if (type == Common::kTypeDate) {
      if (!v.date.empty() && ZetTable::SetFieldText(t, n, t.recordBuffer.data(), v.date) != 0) {
        failing = v.text;
        return false;
      }
      const uint16_t next = ZetTable::NthUserField(slot, k + 1);
      if (next != 0 && t.FieldType(next) == Common::kTypeTime && !v.time.empty() &&
          ZetTable::SetFieldText(t, next, t.recordBuffer.data(), ForField(Common::kTypeTime, v.time)) != 0) {
        failing = v.time;
        return false;
      }
    } else if (type == Common::kTypeTime && !v.time.empty()) {
      if (ZetTable::SetFieldText(t, n, t.recordBuffer.data(), ForField(type, v.time)) != 0) {
        failing = v.time;
        return false;
      }
    }
    return true;
  }
  if (v.empty) return true;
  // A date field takes the "dd.mm.yyyy" text when there is one, so the engine's date format cannot
  // misread it.
  const std::string_view text = type == Common::kTypeDate && !v.date.empty() ? v.date : ForField(type, v.text);
  if (ZetTable::SetFieldText(t, n, t.recordBuffer.data(), text) != 0) {
    failing = v.text;
    return false;
  }
  return true;
}

void Progress(int32_t (*progress)(int32_t, int32_t), int32_t done) {
  // A null callback is skipped; the total handed out is always 100.
  if (progress) progress(done, 100);
}

// Steps 3 to 6 of the run, with the cursor made: appends the rows, answers
// 0 or -203.
int32_t Run(const TBridge& b, ZetOdbcCursor& cursor, int slot, std::string_view selection, const int16_t* map,
            int32_t (*progress)(int32_t, int32_t)) {
  // The table of slot must exist. The break and out-of-memory flags are cleared first so a flag
  // found after the loop is this run's; the selection is compiled before the first fetch, and a
  // selection that does not compile stops the run with nothing appended.
  ZetTable::TZetTable& t = *ZetTable::Table(slot);
  Common::BreakRequested = false;
  Progress(progress, 0);
  BTREES::FlushAllTrees();
  BTREES::OutOfMemory = false;
  Zet01::ReadRecordCount(slot);
  ShortStr code;
  uint64_t tables = 0;
  ZETEng::ClearCompileErrors();
  if (ZETEng::CompileText(selection, code, tables) != 0) return kStopped;

  int32_t figure = 0;
  int32_t appended = 0;
  bool error = false;
  Zet01::TBulkRun run(slot);
  bool fetchFailed = false;
  std::string failing;
  uint16_t failedField = 0;  // the field whose value stopped the run
  while (!error && !Common::UserBreakRequested()) {
    const int32_t rows = b.fetch(&cursor);
    if (rows < 0) fetchFailed = error = true;
    if (rows <= 0) break;
    const int32_t blockRows = std::min<int32_t>(rows, int32_t(cursor.rows));
    for (int32_t row = 0; row < blockRows && !error && !Common::BreakRequested; ++row) {
      // The figure rises by 5 a row and wraps: the 21st row makes 105, which becomes 0.
      figure += 5;
      if (figure > 100) figure = 0;
      // Each row starts from a cleared buffer with no current record, so it is appended as a new
      // record.
      ZetTable::ClearRecordBuffer(slot);
      t.currentRecord = 0;
      for (int k = 0; k < kMapEntries && !error; ++k) {
        if (map[k] <= 0) continue;
        const TValue v = ReadValue(b, cursor, row, map[k] - 1);
        if (v.failed) {
          failing = v.text;
          Common::SetError(kErrCannotOpen, "");
          error = true;
        } else if (!StoreValue(slot, t, k + 1, v, failing)) {
          Common::SetError(kErrBadValue, failing);
          failedField = ZetTable::NthUserField(slot, k + 1);
          error = true;
        }
      }
      if (error) break;
      int selError = 0;
      int dependency = 0;
      // A row the selection does not hold is skipped; an error of the selection stops the run.
      if (Zet02::EvalSelection(code, 3, selError, dependency) && selError == 0) {
        int e = Zet01::AssignAutoNumber(slot);
        if (e == 0) {
          // A formula error is dropped and the row is appended all the same.
          if (Formeln::ApplyFormulas(slot, false) != 0) Common::ResetLastError();
          e = Zet01::AppendRecord(slot, false, 0);
        }
        if (e != 0) {
          // An append's error number is recorded only when nothing was recorded before it.
          if (Common::LastError() == 0) Common::SetError(uint16_t(e), "");
          error = true;
          break;
        }
        ++appended;
      } else if (selError != 0) {
        error = true;
        break;
      }
      Progress(progress, figure);
    }
  }
  // An error wins over a break in the report.
  const bool broken = !error && Common::BreakRequested;
  // The rows are the table's only once the run's end wrote them: a failed
  // end answers its error (recorded), and the table no longer counts them.
  // It wins over a stop, whose count of rows imported the file does not
  // hold.
  const int ended = run.End();
  // Cursors are told of appended rows even when the end failed.
  if (appended > 0) ZETEng::NotifyCursors(slot, 0);
  if (ended != 0) return -ended;
  if (!error && !broken) {
    Progress(progress, 100);
    return 0;
  }
  if (broken) {
    Common::SetError(kErrBreak, "");
  } else if (BTREES::OutOfMemory) {
    Common::OutOfMemoryError();
  } else {
    if (fetchFailed) Common::SetError(kErrCannotOpen, "");
    // The last error is kept negated; its number picks the message for the stop report, which
    // holds the count appended, the failing field's name and the refused text.
    const uint16_t e = uint16_t(-Common::LastError());
    Common::ReplaceLastErrorText(ZETEng::ImportStopText(
        uint32_t(appended), failedField != 0 ? Common::NameOf(t.StoredName(failedField)).view() : std::string_view(),
        e == kErrBadValue || e == kErrCannotOpen ? Common::MessageText(e) : Common::LastErrorText().view(), failing));
  }
  return kStopped;
}

}  // namespace

bool LoadBridge(const std::string& path, TBridge& bridge) {
  // RTLD_NOW resolves every symbol at load. When any of the fourteen is missing, the library is
  // closed again and bridge is left as it was.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  TBridge b{};
  const bool ok = Symbol(library, "ZetOdbcOpen", b.open) && Symbol(library, "ZetOdbcClose", b.close) &&
                  Symbol(library, "ZetOdbcCreateCursor", b.createCursor) &&
                  Symbol(library, "ZetOdbcFetch", b.fetch) && Symbol(library, "ZetOdbcGetFieldString", b.getString) &&
                  Symbol(library, "ZetOdbcGetFieldInt16", b.getInt16) &&
                  Symbol(library, "ZetOdbcGetFieldInt32", b.getInt32) &&
                  Symbol(library, "ZetOdbcGetFieldDouble", b.getDouble) &&
                  Symbol(library, "ZetOdbcGetFieldDate", b.getDate) &&
                  Symbol(library, "ZetOdbcGetFieldTime", b.getTime) &&
                  Symbol(library, "ZetOdbcGetFieldTimeStamp", b.getTimeStamp) &&
                  Symbol(library, "ZetOdbcGetMemoLen", b.getMemoLen) &&
                  Symbol(library, "ZetOdbcGetFieldMemo", b.getMemo) &&
                  Symbol(library, "ZetOdbcDeleteCursor", b.deleteCursor);
  if (!ok) {
    dlclose(library);
    return false;
  }
  bridge = b;  // the library stays loaded for the life of the process
  return true;
}

void SetBridge(const TBridge* bridge) {
  g_bridge = bridge;
  // Clearing the flag lets the next import try to load the library again when bridge is null.
  g_loadTried = false;
}

std::string DateText(uint16_t year, uint16_t month, uint16_t day) {
  // FieldDate decides validity, so both texts accept the same dates.
  if (FieldDate(year, month, day).empty()) return {};
  return DATUM::PackedDateToStr(DATUM::PackDate(year, month, day)).str();
}

std::string TimeText(uint16_t hour, uint16_t minute, uint16_t second) {
  // Example: 7, 5, 9 gives "07:05:09".
  if (hour > 23 || minute > 59 || second > 59) return {};
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", unsigned(hour), unsigned(minute), unsigned(second));
  return buffer;
}

int32_t Import(std::string_view dataSource, std::string_view user, std::string_view password, std::string_view sql,
               std::string_view selection, const int16_t* map, int32_t (*progress)(int32_t, int32_t)) {
  const int slot = ZetTable::CurrentHandle();
  // An invalid current table is answered before the bridge is loaded or opened.
  if (!ZETEng::ValidRelation(slot)) return ZETEng::kBadRelation;
  const TBridge* b = Bridge();
  // When open fails, close is not called.
  if (!b || b->open() < 0) {
    Common::SetError(kErrCannotStart, "");
    return kNotStarted;
  }
  ZetOdbcCursor cursor{};
  cursor.magic = 99;
  cursor.rows = 99;
  // Copies give each text a terminating zero for the C bridge.
  const std::string source(dataSource), uid(user), pwd(password), statement(sql);
  if (b->createCursor(source.c_str(), uid.c_str(), pwd.c_str(), statement.c_str(), kBlockRows, &cursor) < 0) {
    Common::SetError(kErrCannotOpen, "");
    b->close();
    return kNotRun;
  }
  // Without a map every entry is 0: no field is filled, and each row is a cleared record judged by
  // the selection.
  static const int16_t kNoMap[kMapEntries] = {};
  Zet00::PushTablePosition(slot);
  const int32_t result = Run(*b, cursor, slot, selection, map ? map : kNoMap, progress);
  // The position is restored only when the table still exists after the run.
  if (ZetTable::Table(slot)) Zet00::PopTablePosition(slot);
  Common::BreakRequested = false;
  b->deleteCursor(&cursor);
  b->close();
  return result;
}

}  // namespace OdbcImport

extern "C" int32_t ZetRltnImportFromOdbc(int32_t, const char* dataSource, const char* user, const char* password,
                                         const char* sql, const char* selection, const int16_t* map, uint32_t,
                                         ZetProgressProc progress) try {
  // Texts up to kWhole are taken whole; user and password keep TextIn's default length.
  constexpr size_t kWhole = 1 << 20;  // a cut statement would be another one
  return OdbcImport::Import(ZETEng::TextIn(dataSource, kWhole), ZETEng::TextIn(user), ZETEng::TextIn(password),
                            ZETEng::TextIn(sql, kWhole), ZETEng::TextIn(selection, kWhole), map, progress);
} catch (...) {
  // Any exception becomes the answer RaisedNow gives.
  return ZETEng::RaisedNow();
}
