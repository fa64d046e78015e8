// The ODBC bridge over the driver manager (zetodbc.h, zetodbc_sqlapi.h).
//
// A cursor's state keeps its connection, its statement, the result's columns
// and the rows of the current block, each value read once at fetch time in
// the form its column's type code asks for. Release runs through one routine
// (Release) that every failure path and ZetOdbcDeleteCursor share.
#include "platform/odbc/zetodbc.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/odbc/zetodbc_sqlapi.h"

namespace zetodbc {

namespace {

// The driver manager's own entry points, in the order of the SqlApi fields; this is the table
// every call uses unless SetSqlApi has installed another.
const SqlApi kDriverManager{SQLAllocHandle, SQLFreeHandle, SQLSetEnvAttr, SQLDriverConnect, SQLConnect,
                            SQLDisconnect,  SQLExecDirect, SQLNumResultCols, SQLDescribeCol, SQLFetch,
                            SQLGetData,     SQLGetDiagRec, SQLDataSources};
// Every ODBC call goes through Api(), which reads this pointer, so SetSqlApi swaps the whole table
// at once; it never holds null, since SetSqlApi turns nullptr back into kDriverManager.
const SqlApi* g_api = &kDriverManager;

const SqlApi& Api() { return *g_api; }

// SQL_SUCCESS_WITH_INFO counts as success; SQL_NO_DATA and SQL_ERROR do not, so each loop that
// ends on SQL_NO_DATA tests for it before calling Ok.
bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// One environment shared by every cursor, held while g_opens is above 0.
SQLHENV g_env = SQL_NULL_HENV;
// Nesting count of ZetOdbcOpen: only the first open allocates g_env, and only the close that
// brings the count back to 0 frees it.
int g_opens = 0;

// The last failure (zetodbc.h rule 6).
struct Failure {
  // False means nothing has been kept since the last ZetOdbcGetLastError; it decides that
  // function's answer and whether a caption is written.
  bool kept = false;
  int32_t code = 0, native = 0;
  std::string state, message;  // Windows-1252
} g_failure;

// Keeps the failure of a call that answered rc, with the first diagnostic
// record of the handle when there is one.
void KeepFailure(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
  // The failure is replaced whole first, so a failed or absent diagnosis leaves this code with
  // empty texts rather than the fields of an older failure.
  g_failure = Failure{true, int32_t(rc), 0, {}, {}};
  if (handle == SQL_NULL_HANDLE) return;
  // Five SQLSTATE characters and the terminating zero.
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[SQL_MAX_MESSAGE_LENGTH] = {};
  SQLSMALLINT length = 0;
  // Only record 1 is asked for; a message longer than the buffer arrives cut to the buffer's size.
  const SQLRETURN got = Api().getDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  if (got != SQL_SUCCESS && got != SQL_SUCCESS_WITH_INFO) return;
  g_failure.native = int32_t(native);
  g_failure.state = reinterpret_cast<const char*>(state);
  g_failure.message = platform::Utf8ToCp1252(reinterpret_cast<const char*>(message));
}

// One value of the block, in the form of its column's type.
struct Cell {
  // A fresh cell counts as NULL until a read succeeds, so a default-constructed row reads as all
  // NULL.
  bool null = true;
  std::string text;  // text and memo, Windows-1252
  int64_t integer = 0;
  double real = 0;
  ZetOdbcTimeStamp stamp{};
};

// Owned by the cursor record through its state pointer, from a successful ZetOdbcCreateCursor
// until ZetOdbcDeleteCursor; columns backs the record's columns pointer, and rows holds only the
// current block.
struct State {
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  // Kept apart from dbc because a connection handle can be allocated yet not connected, and only a
  // connected one is disconnected.
  bool connected = false;
  int32_t blockRows = 10;
  std::vector<ZetOdbcColumn> columns;
  std::vector<std::vector<Cell>> rows;
};

// Frees in the order ODBC needs: the statement, then the disconnect, then the connection handle,
// which cannot be freed while connected. Each step is guarded and resets its field, so Release on
// a half-built state, or a second Release, does nothing more.
void Release(State& s) {
  if (s.stmt != SQL_NULL_HSTMT) Api().freeHandle(SQL_HANDLE_STMT, s.stmt);
  s.stmt = SQL_NULL_HSTMT;
  if (s.connected) Api().disconnect(s.dbc);
  s.connected = false;
  if (s.dbc != SQL_NULL_HDBC) Api().freeHandle(SQL_HANDLE_DBC, s.dbc);
  s.dbc = SQL_NULL_HDBC;
}

// Maps the SQL type and column size to the engine's type code: VARCHAR of size 100 gives TEXT, of
// size 300 MEMO, and size 0 (length not known) also MEMO. An unlisted type gives 0, whose cells
// ReadCell leaves NULL.
int16_t TypeCode(SQLSMALLINT sqlType, SQLULEN size) {
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
      return size > 255 || size == 0 ? ZETODBC_MEMO : ZETODBC_TEXT;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      return ZETODBC_MEMO;
    case SQL_SMALLINT:
    case SQL_TINYINT:
      return ZETODBC_INT16;
    case SQL_INTEGER:
      return ZETODBC_INT32;
    case SQL_BIGINT:
      return ZETODBC_LONGTEXT;  // decimal text keeps every digit
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return ZETODBC_REAL;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return ZETODBC_DECIMAL;
    case SQL_BIT:
      return ZETODBC_YESNO;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return ZETODBC_DATE;
    case SQL_TYPE_TIME:
    case SQL_TIME:
      return ZETODBC_TIME;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return ZETODBC_TIMESTAMP;
    default:
      return 0;
  }
}

// A data exception (SQLSTATE class 22) of the statement's last call: the
// value cannot be had in the asked form.
bool DataException(SQLHSTMT stmt) {
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[8];
  SQLSMALLINT length = 0;
  // Only the SQLSTATE matters here; the short message buffer only cuts the text, which the driver
  // manager reports as SQL_SUCCESS_WITH_INFO, an answer the test accepts.
  SQLRETURN rc = Api().getDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message, &length);
  return (Ok(rc) || rc == SQL_SUCCESS_WITH_INFO) && state[0] == '2' && state[1] == '2';
}

// Reads a character value whole, in pieces.
bool ReadText(SQLHSTMT stmt, SQLUSMALLINT column, Cell& cell) {
  std::string utf8;
  char piece[4096];
  for (;;) {
    SQLLEN indicator = 0;
    // With SQL_C_CHAR the driver ends each piece with a zero, so a full piece holds sizeof piece -
    // 1 bytes of text; each further call continues where the last one stopped.
    SQLRETURN rc = Api().getData(stmt, column, SQL_C_CHAR, piece, sizeof piece, &indicator);
    // SQL_NO_DATA means every piece of the value has already been returned.
    if (rc == SQL_NO_DATA) break;
    if (!Ok(rc)) return false;
    if (indicator == SQL_NULL_DATA) {
      cell.null = true;
      return true;
    }
    // A cut piece (indicator at least the buffer size, or total not known) holds 4095 bytes. A
    // 10000-byte value comes as 4095, 4095 and a final 1810 with SQL_SUCCESS, 10000 in all.
    const size_t got = (indicator == SQL_NO_TOTAL || indicator >= SQLLEN(sizeof piece))
                           ? sizeof piece - 1
                           : size_t(indicator);
    utf8.append(piece, got);
    if (rc == SQL_SUCCESS) break;
  }
  // The text is converted only once whole, so a multi-byte UTF-8 character split across two pieces
  // is still converted intact.
  cell.null = false;
  cell.text = platform::Utf8ToCp1252(utf8);
  return true;
}

// Reads a fixed-size value; a value that cannot be had in that form counts
// as NULL.
bool ReadFixed(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, void* target, SQLLEN size, Cell& cell) {
  SQLLEN indicator = 0;
  SQLRETURN rc = Api().getData(stmt, column, cType, target, size, &indicator);
  if (!Ok(rc)) {
    // A data exception, such as a value out of range for the asked C type, turns into NULL so that
    // one bad value does not fail the whole fetch; any other error does.
    if (rc == SQL_ERROR && DataException(stmt)) {
      cell.null = true;
      return true;
    }
    return false;
  }
  cell.null = indicator == SQL_NULL_DATA;
  return true;
}

// Chooses the C type from the column's type code: every integer code is read as a 64-bit value and
// every real code as a double, narrowed only later by the getters.
bool ReadCell(SQLHSTMT stmt, SQLUSMALLINT column, int16_t type, Cell& cell) {
  switch (type) {
    case ZETODBC_TEXT:
    case ZETODBC_LONGTEXT:
    case ZETODBC_MEMO:
    case ZETODBC_LONGMEMO:
      return ReadText(stmt, column, cell);
    case ZETODBC_INT16:
    case ZETODBC_INT32:
    case ZETODBC_YESNO: {
      SQLBIGINT v = 0;
      if (!ReadFixed(stmt, column, SQL_C_SBIGINT, &v, sizeof v, cell)) return false;
      cell.integer = cell.null ? 0 : v;
      return true;
    }
    case ZETODBC_REAL:
    case ZETODBC_DECIMAL:
    // 1003, 1005 and 1007 are among the codes the header lists as further forms of ZETODBC_REAL,
    // and they are read the same way.
    case 1003:
    case 1005:
    case 1007: {
      SQLDOUBLE v = 0;
      if (!ReadFixed(stmt, column, SQL_C_DOUBLE, &v, sizeof v, cell)) return false;
      cell.real = cell.null ? 0 : v;
      return true;
    }
    case ZETODBC_DATE: {
      SQL_DATE_STRUCT d{};
      if (!ReadFixed(stmt, column, SQL_C_TYPE_DATE, &d, sizeof d, cell)) return false;
      // A date leaves the time fields of the stamp zero; a time below leaves the date fields zero.
      if (!cell.null) cell.stamp = {uint16_t(d.year), d.month, d.day, 0, 0, 0, 0};
      return true;
    }
    case ZETODBC_TIME: {
      SQL_TIME_STRUCT t{};
      if (!ReadFixed(stmt, column, SQL_C_TYPE_TIME, &t, sizeof t, cell)) return false;
      if (!cell.null) cell.stamp = {0, 0, 0, t.hour, t.minute, t.second, 0};
      return true;
    }
    case ZETODBC_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT t{};
      if (!ReadFixed(stmt, column, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, cell)) return false;
      // The fraction counts nanoseconds; dividing by 1000000 keeps whole milliseconds, so
      // 123456789 becomes 123.
      if (!cell.null)
        cell.stamp = {uint16_t(t.year), t.month, t.day, t.hour, t.minute, t.second, uint16_t(t.fraction / 1000000)};
      return true;
    }
    default:
      // An unknown type code (0 from TypeCode) is not read at all and stays NULL, so such a column
      // never fails a fetch.
      cell.null = true;
      return true;
  }
}

State* StateOf(ZetOdbcCursor* cursor) { return cursor ? static_cast<State*>(cursor->state) : nullptr; }

// The cell at (row, column) of the block, null when outside it.
const Cell* CellAt(ZetOdbcCursor* cursor, int32_t row, int32_t column) {
  State* s = StateOf(cursor);
  if (!s || row < 0 || size_t(row) >= s->rows.size() || column < 0 || size_t(column) >= s->columns.size())
    return nullptr;
  return &s->rows[size_t(row)][size_t(column)];
}

// Copies at most capacity - 1 bytes and a zero: with capacity 5, "Hello world" becomes "Hell". A
// null buffer or a capacity below 1 writes nothing.
void CopyText(const std::string& text, char* buffer, int32_t capacity) {
  if (!buffer || capacity < 1) return;
  const size_t n = std::min(text.size(), size_t(capacity - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

// UID and PWD get a separating semicolon only when the text does not already end in one: "DSN=x"
// with user "u" and password "p" gives "DSN=x;UID=u;PWD=p", and "DSN=x;" gives the same.
std::string ConnectionString(std::string_view dataSource, std::string_view user, std::string_view password) {
  std::string text(dataSource);
  if (!user.empty()) text += (text.empty() || text.back() == ';' ? "" : ";") + std::string("UID=") + std::string(user);
  if (!password.empty())
    text += (text.empty() || text.back() == ';' ? "" : ";") + std::string("PWD=") + std::string(password);
  return text;
}

}  // namespace

const SqlApi& DriverManagerApi() { return kDriverManager; }
void SetSqlApi(const SqlApi* api) { g_api = api ? api : &kDriverManager; }

}  // namespace zetodbc

using namespace zetodbc;

// A further open only counts up and answers 0 without calling the driver manager.
int32_t ZetOdbcOpen(void) {
  if (g_opens > 0) {
    ++g_opens;
    return 0;
  }
  SQLHENV env = SQL_NULL_HENV;
  // No environment exists yet, so the failure is kept without a diagnosis.
  if (const SQLRETURN rc = Api().allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env); !Ok(rc)) {
    KeepFailure(rc, SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    return -1;
  }
  // ODBC 3 behaviour is set before any connection is allocated from env; on failure env is freed,
  // so g_env and g_opens stay as they were.
  if (const SQLRETURN rc =
          Api().setEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
      !Ok(rc)) {
    KeepFailure(rc, SQL_HANDLE_ENV, env);
    Api().freeHandle(SQL_HANDLE_ENV, env);
    return -1;
  }
  g_env = env;
  g_opens = 1;
  return 0;
}

// A close without an open answers 0 and changes nothing.
int32_t ZetOdbcClose(void) {
  if (g_opens == 0) return 0;
  if (--g_opens == 0) {
    Api().freeHandle(SQL_HANDLE_ENV, g_env);
    g_env = SQL_NULL_HENV;
  }
  return 0;
}

int32_t ZetOdbcCreateCursor(const char* dataSource, const char* user, const char* password, const char* sql,
                            int32_t blockRows, ZetOdbcCursor* cursor) {
  if (!cursor || g_opens == 0) return -1;
  // The record is cleared before anything can fail, so after a failed creation its state is null
  // and ZetOdbcDeleteCursor on it does nothing.
  cursor->state = nullptr;
  cursor->columns = nullptr;
  cursor->columnCount = 0;
  auto s = std::make_unique<State>();
  // A block of at least one row, so each successful ZetOdbcFetch that finds a row moves forward.
  s->blockRows = blockRows > 0 ? blockRows : 1;
  const std::string source = platform::Cp1252ToUtf8(dataSource ? dataSource : "");
  const std::string uid = platform::Cp1252ToUtf8(user ? user : "");
  const std::string pwd = platform::Cp1252ToUtf8(password ? password : "");
  std::string statement = platform::Cp1252ToUtf8(sql ? sql : "");

  // The failing call's answer and the handle that holds its diagnosis.
  SQLRETURN rc = Api().allocHandle(SQL_HANDLE_DBC, g_env, &s->dbc);
  // Until the connection handle exists, a failure's diagnosis is read from the environment.
  SQLSMALLINT failedType = SQL_HANDLE_ENV;
  SQLHANDLE failed = g_env;
  bool ok = Ok(rc);
  if (!ok) s->dbc = SQL_NULL_HDBC;
  if (ok) {
    failedType = SQL_HANDLE_DBC, failed = s->dbc;
    if (source.find('=') != std::string::npos) {
      std::string text = ConnectionString(source, uid, pwd);
      rc = Api().driverConnect(s->dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0,
                               nullptr, SQL_DRIVER_NOPROMPT);
    } else {
      // SQLConnect takes non-const SQLCHAR pointers, so it gets copies rather than the const
      // strings.
      std::string d = source, u = uid, p = pwd;
      rc = Api().connect(s->dbc, reinterpret_cast<SQLCHAR*>(d.data()), SQL_NTS, reinterpret_cast<SQLCHAR*>(u.data()),
                         SQL_NTS, reinterpret_cast<SQLCHAR*>(p.data()), SQL_NTS);
    }
    ok = s->connected = Ok(rc);
  }
  if (ok) {
    // If this fails, failed still names the connection, which holds the diagnosis for a statement
    // that could not be allocated.
    ok = Ok(rc = Api().allocHandle(SQL_HANDLE_STMT, s->dbc, &s->stmt));
    if (!ok) s->stmt = SQL_NULL_HSTMT;
  }
  if (ok) {
    failedType = SQL_HANDLE_STMT, failed = s->stmt;
    ok = Ok(rc = Api().execDirect(s->stmt, reinterpret_cast<SQLCHAR*>(statement.data()), SQL_NTS));
  }
  SQLSMALLINT count = 0;
  if (ok) ok = Ok(rc = Api().numResultCols(s->stmt, &count)) && count > 0;
  for (SQLSMALLINT c = 1; ok && c <= count; ++c) {
    ZetOdbcColumn column{};
    // 129 bytes, the size of ZetOdbcColumn::name; a longer name arrives cut.
    SQLCHAR name[129] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    ok = Ok(rc = Api().describeCol(s->stmt, SQLUSMALLINT(c), name, sizeof name, &nameLength, &type, &size, &digits,
                                   &nullable));
    const std::string cp = platform::Utf8ToCp1252(reinterpret_cast<const char*>(name));
    CopyText(cp, column.name, sizeof column.name);
    column.type = TypeCode(type, size);
    s->columns.push_back(column);
  }
  if (!ok) {
    // A statement without a result set fails without a diagnosis of its own.
    KeepFailure(Ok(rc) ? SQL_ERROR : rc, failedType, failed);
    // Release runs only after KeepFailure, because the diagnosis lives on the handles it frees.
    Release(*s);
    return -1;
  }
  // This pointer into the state's vector stays valid until ZetOdbcDeleteCursor, because the
  // columns are not changed after this point.
  cursor->columns = s->columns.data();
  cursor->columnCount = int32_t(s->columns.size());
  // Overwrites whatever the caller put in rows; the block is empty until the first fetch.
  cursor->rows = 0;
  // Ownership passes to the cursor record only on success; on every earlier return the unique_ptr
  // deletes the state.
  cursor->state = s.release();
  return 0;
}

int32_t ZetOdbcFetch(ZetOdbcCursor* cursor) {
  State* s = StateOf(cursor);
  if (!s || s->stmt == SQL_NULL_HSTMT) return -1;
  // The old block is dropped first, so after a failed fetch rows is 0 and every getter answers -1
  // until a fetch succeeds.
  s->rows.clear();
  cursor->rows = 0;
  // Fills at most blockRows rows: with blockRows 10 and 25 result rows, the fetches answer 10, 10,
  // 5 and then 0.
  while (int32_t(s->rows.size()) < s->blockRows) {
    SQLRETURN rc = Api().fetch(s->stmt);
    if (rc == SQL_NO_DATA) break;
    if (!Ok(rc)) {
      KeepFailure(rc, SQL_HANDLE_STMT, s->stmt);
      s->rows.clear();
      return -1;
    }
    std::vector<Cell> row(s->columns.size());
    for (size_t c = 0; c < row.size(); ++c) {
      // ODBC numbers columns from 1, hence c + 1; SQLGetData is called in rising column order
      // within each row.
      if (!ReadCell(s->stmt, SQLUSMALLINT(c + 1), s->columns[c].type, row[c])) {
        // A failed read is kept as SQL_ERROR with the statement's diagnosis, since ReadCell hands
        // back no ODBC answer of its own.
        KeepFailure(SQL_ERROR, SQL_HANDLE_STMT, s->stmt);
        s->rows.clear();
        return -1;
      }
    }
    s->rows.push_back(std::move(row));
  }
  cursor->rows = uint32_t(s->rows.size());
  return int32_t(s->rows.size());
}

int32_t ZetOdbcGetFieldString(ZetOdbcCursor* cursor, int32_t row, int32_t column, char* buffer, int32_t capacity) {
  const Cell* cell = CellAt(cursor, row, column);
  if (!cell) return -1;
  // A NULL cell writes the empty text and answers 1.
  CopyText(cell->null ? std::string() : cell->text, buffer, capacity);
  return cell->null ? 1 : 0;
}

namespace {
// A fixed-size getter: the cell's value in the asked form, 1 for NULL.
template <typename T, typename Convert>
int32_t GetFixed(ZetOdbcCursor* cursor, int32_t row, int32_t column, T* value, Convert convert) {
  const Cell* cell = CellAt(cursor, row, column);
  if (!cell || !value) return -1;
  *value = convert(*cell);
  // A NULL cell still writes a value: its integer and real are 0 and every field of its stamp is
  // zero.
  return cell->null ? 1 : 0;
}
}  // namespace

int32_t ZetOdbcGetFieldInt16(ZetOdbcCursor* cursor, int32_t row, int32_t column, int16_t* value) {
  // Narrows the 64-bit integer that ReadCell stored.
  return GetFixed(cursor, row, column, value, [](const Cell& c) { return int16_t(c.integer); });
}

int32_t ZetOdbcGetFieldInt32(ZetOdbcCursor* cursor, int32_t row, int32_t column, int32_t* value) {
  return GetFixed(cursor, row, column, value, [](const Cell& c) { return int32_t(c.integer); });
}

int32_t ZetOdbcGetFieldDouble(ZetOdbcCursor* cursor, int32_t row, int32_t column, double* value) {
  return GetFixed(cursor, row, column, value, [](const Cell& c) { return c.real; });
}

int32_t ZetOdbcGetFieldDate(ZetOdbcCursor* cursor, int32_t row, int32_t column, ZetOdbcDate* value) {
  return GetFixed(cursor, row, column, value,
                  [](const Cell& c) { return ZetOdbcDate{c.stamp.year, c.stamp.month, c.stamp.day}; });
}

int32_t ZetOdbcGetFieldTime(ZetOdbcCursor* cursor, int32_t row, int32_t column, ZetOdbcTime* value) {
  return GetFixed(cursor, row, column, value, [](const Cell& c) {
    return ZetOdbcTime{c.stamp.hour, c.stamp.minute, c.stamp.second, c.stamp.millisecond};
  });
}

int32_t ZetOdbcGetFieldTimeStamp(ZetOdbcCursor* cursor, int32_t row, int32_t column, ZetOdbcTimeStamp* value) {
  return GetFixed(cursor, row, column, value, [](const Cell& c) { return c.stamp; });
}

int32_t ZetOdbcGetMemoLen(ZetOdbcCursor* cursor, int32_t row, int32_t column) {
  const Cell* cell = CellAt(cursor, row, column);
  if (!cell) return -1;
  // The length in Windows-1252 bytes without the terminating zero; ZetOdbcGetFieldMemo needs a
  // capacity one above it to deliver the whole memo.
  return cell->null ? 0 : int32_t(std::min<size_t>(cell->text.size(), INT32_MAX - 1));
}

int32_t ZetOdbcGetFieldMemo(ZetOdbcCursor* cursor, int32_t row, int32_t column, char* buffer, int32_t capacity) {
  return ZetOdbcGetFieldString(cursor, row, column, buffer, capacity);
}

int32_t ZetOdbcDeleteCursor(ZetOdbcCursor* cursor) {
  State* s = StateOf(cursor);
  // A cursor without state (never created, failed, or already deleted) answers 0.
  if (!s) return 0;
  Release(*s);
  delete s;
  // The record is cleared so that a second delete finds no state and does nothing.
  cursor->state = nullptr;
  cursor->columns = nullptr;
  cursor->columnCount = 0;
  cursor->rows = 0;
  return 0;
}

int32_t ZetOdbcGetDataSources(char* buffer, int32_t capacity) {
  if (!buffer || capacity < 1 || g_opens == 0) return -1;
  buffer[0] = 0;
  std::string list;
  // The first call asks from the start of the list; every later one continues where the driver
  // manager stopped.
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1] = {}, description[256] = {};
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    const SQLRETURN rc = Api().dataSources(g_env, direction, name, sizeof name, &nameLength, description,
                                           sizeof description, &descriptionLength);
    if (rc == SQL_NO_DATA) break;
    if (!Ok(rc)) {
      KeepFailure(rc, SQL_HANDLE_ENV, g_env);
      // The entries listed before the failure are still written to the buffer.
      CopyText(list, buffer, capacity);
      return -2;
    }
    direction = SQL_FETCH_NEXT;
    // The capacity test below counts the converted bytes, since those are what reach the buffer.
    const std::string entry = platform::Utf8ToCp1252(reinterpret_cast<const char*>(name)) + '\t' +
                              platform::Utf8ToCp1252(reinterpret_cast<const char*>(description)) + '\r';
    // A cut entry would name another source: only whole ones.
    if (list.size() + entry.size() > size_t(capacity - 1)) break;
    list += entry;
  }
  CopyText(list, buffer, capacity);
  return 0;
}

int32_t ZetOdbcGetLastError(int32_t* code, char* caption, int32_t captionCapacity, int32_t* native, char* message,
                            int32_t messageCapacity) {
  // Reading the failure also forgets it: std::exchange leaves a default Failure, with kept false,
  // in its place.
  const Failure failure = std::exchange(g_failure, Failure{});
  if (code) *code = failure.code;
  if (native) *native = failure.native;
  // Without a kept failure the caption is the empty text, and code and native receive 0.
  CopyText(failure.kept ? "ODBC-Fehler " + failure.state : std::string(), caption, captionCapacity);
  CopyText(failure.message, message, messageCapacity);
  return failure.kept ? 0 : 1;
}
