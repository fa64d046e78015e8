#include "runtime/data/reportsrc.h"

#include <cstring>

#include "engine/interface/include/zetcore.h"
#include "runtime/output/formtext.h"
#include "runtime/toolkit/kxstring.h"

namespace dataviews {

std::unique_ptr<TZetReportSource> TZetReportSource::OverCopyOf(int32_t cursor) {
  // The table takes the cursor's state, and the new cursor takes the
  // table's: its position, order, key range and shown marks.
  ZetTableRestore(cursor);
  const int32_t copy = ZetTableClone(cursor);
  if (copy <= 0 || ZetTableAttach(copy) != 0) {
    if (copy > 0) ZetTableDelete(copy);
    return std::make_unique<TZetReportSource>(cursor, 1);
  }
  return std::make_unique<TZetReportSource>(copy, 0);
}

bool TZetReportSource::SetAccess(const char* access) {
  if (!access || kxstring::StrEqualNoCase(access, kMarkedAccess) || !InMarkedOrder())
    return TZetDataSource::SetAccess(access);
  if (kxstring::StrEqualNoCase(access, kNumberAccess)) return true;
  char description[256] = "";
  GetIndexDesc(access, description, int32_t(sizeof description) - 1, 1);
  // The marks are sorted as the table's marks, out of their order.
  TZetDataSource::SetAccess(kNumberAccess);
  const bool sorted = SortMarked(description) == 0;
  TZetDataSource::SetAccess(kMarkedAccess);
  return sorted;
}

TZetReportSource::~TZetReportSource() {
  if (EmptyRecord > 0) ZetTableDelete(EmptyRecord);
}

int32_t TZetReportSource::StartReport() {
  ZetTableStartReport(Cursor, uint32_t(Tables), uint32_t(Tables >> 32));
  return 0;
}

void TZetReportSource::EndReport() {
  NoRecord = false;
  if (EmptyRecord > 0) ZetTableDelete(EmptyRecord);
  EmptyRecord = 0;
  ZetTableEndReport(Cursor);
}

void TZetReportSource::SetSelection(const char* text) {
  std::memset(SelectionCode, 0, sizeof SelectionCode);
  HasSelection = text && *text && ZetTokenizeSelection(Cursor, SelectionCode, text) == 0;
  if (!HasSelection) std::memset(SelectionCode, 0, sizeof SelectionCode);
}

int32_t TZetReportSource::Evaluate() { return HasSelection ? ZetEvalSelection(Cursor, SelectionCode) : 0; }

int32_t TZetReportSource::MoveTo(int32_t position) {
  if (position != -1) throw XDataSource("ZetReportSource::MoveTo", 0, 0);
  LastResult = 0;
  NoRecord = false;
  int32_t found = ZetTableFirst(Cursor);
  if (found > 0) {
    LastResult = Evaluate();
    if (LastResult != 0) found = MoveBy(1);
  } else if (found == 0) {
    found = MoveBy(1);
  }
  if (found < 0) StandOnNoRecord();
  return found;
}

// A cursor that has never moved stands on record 0, the engine's empty
// record: the clone answers the table's fields, and a reread of a new
// cursor of each table read with the report puts the empty record into that
// table (the report bracket gives every table its position back at its end).
void TZetReportSource::StandOnNoRecord() {
  if (EmptyRecord <= 0) EmptyRecord = ZetTableClone(Cursor);
  if (EmptyRecord <= 0) return;
  NoRecord = true;
  const int32_t own = ZetTableGetRltnHdl(Cursor);
  for (int32_t relation = 1; relation <= 64; ++relation) {
    if (relation == own || (Tables >> (relation - 1) & 1) == 0) continue;
    const int32_t blank = ZetTableCreate(relation);
    if (blank <= 0) continue;
    ZetTableMoveBy(blank, 0);
    ZetTableDelete(blank);
  }
}

int32_t TZetReportSource::MoveBy(int32_t count) {
  if (count != 1) throw XDataSource("ZetReportSource::MoveBy", 0, 0);
  do {
    const int32_t linked = ZetTableReadNextLinked(Cursor, LastResult > 0 ? LastResult : 0);
    // A pass cut short by another program's change is no end: the error
    // goes to the caller.
    if (linked < 0) return linked;
    if (linked < 1) {
      int32_t moved = 0;
      do {
        moved = ZetTableMoveBy(Cursor, 1);
        if (moved < 0) return moved;
      } while (moved < 1);
    }
    LastResult = Evaluate();
  } while (LastResult != 0);
  NoRecord = false;
  return 0;
}

// The engine's state push keeps the current table, the chain and the chained
// tables' records; the cursor's own position it leaves, so the cursor goes
// back to its record number first (which reads the chain afresh) and the pop
// then puts back the combination it stood on.
int32_t TZetReportSource::PeekNext(const std::function<void()>& look) {
  ZetPushState();
  const int32_t recno = ZetTableGetRecNo(Cursor);
  const int32_t lastResult = LastResult;
  const int32_t found = MoveBy(1);
  if (found >= 0 && look) look();
  if (ZetTableGetRecNo(Cursor) != recno && recno > 0) ZetTableSetRecNo(Cursor, recno);
  ZetPopState();
  LastResult = lastResult;
  return found;
}


void TZetReportSource::GetFieldText(const char* name, char* buffer, int32_t length) {
  if (!NoRecord) return TZetDataSource::GetFieldText(name, buffer, length);
  if (ZetTableGetStr(EmptyRecord, name, buffer, length) < 0) buffer[0] = 0;
}

void TZetReportSource::GetFieldTexts(const int32_t* fieldNos, std::string* texts, size_t count) {
  // Without a record the fields read from the empty record (GetFieldText).
  if (!NoRecord) return TZetDataSource::GetFieldTexts(fieldNos, texts, count);
  GetFieldTextsOneByOne(fieldNos, texts, count);
}

void TZetReportSource::GetPrevFieldText(const char* name, char* buffer, int32_t length) {
  if (!NoRecord) return TZetDataSource::GetPrevFieldText(name, buffer, length);
  buffer[0] = 0;
}

std::unique_ptr<reports::TFormattedText> TZetReportSource::GetMemoText(const char* name) {
  if (!NoRecord) return TZetDataSource::GetMemoText(name);
  return std::make_unique<reports::TFormattedText>(1, 1);
}

TBlob* TZetReportSource::GetBlob(const char* name) {
  if (!NoRecord) return TZetDataSource::GetBlob(name);
  return new TBlob;
}

TKxStream* TZetReportSource::GetBlobStream(const char* name, int32_t& format) {
  if (!NoRecord) return TZetDataSource::GetBlobStream(name, format);
  return nullptr;
}

}  // namespace dataviews
