#include "runtime/dataviews/reportsrc.h"

#include <cstring>

#include "engine/interface/include/zetcore.h"

namespace dataviews {

int32_t TZetReportSource::StartReport() {
  ZetTableStartReport(Cursor, uint32_t(Tables), uint32_t(Tables >> 32));
  return 0;
}

void TZetReportSource::EndReport() { ZetTableEndReport(Cursor); }

void TZetReportSource::SetSelection(const char* text) {
  std::memset(SelectionCode, 0, sizeof SelectionCode);
  HasSelection = text && *text && ZetTokenizeSelection(Cursor, SelectionCode, text) == 0;
  if (!HasSelection) std::memset(SelectionCode, 0, sizeof SelectionCode);
}

int32_t TZetReportSource::Evaluate() { return HasSelection ? ZetEvalSelection(Cursor, SelectionCode) : 0; }

int32_t TZetReportSource::MoveTo(int32_t position) {
  if (position != -1) throw XDataSource("ZetReportSource::MoveTo", 0, 0);
  LastResult = 0;
  const int32_t first = ZetTableFirst(Cursor);
  if (first < 0) return first;
  if (first > 0) {
    LastResult = Evaluate();
    if (LastResult == 0) return first;
  }
  return MoveBy(1);
}

int32_t TZetReportSource::MoveBy(int32_t count) {
  if (count != 1) throw XDataSource("ZetReportSource::MoveBy", 0, 0);
  do {
    if (ZetTableReadNextLinked(Cursor, LastResult > 0 ? LastResult : 0) < 1) {
      int32_t moved = 0;
      do {
        moved = ZetTableMoveBy(Cursor, 1);
        if (moved < 0) return moved;
      } while (moved < 1);
    }
    LastResult = Evaluate();
  } while (LastResult != 0);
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

}  // namespace dataviews
