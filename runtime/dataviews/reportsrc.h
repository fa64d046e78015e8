// The data source of a report run: an engine cursor that steps only through
// the records its selection accepts, reading the linked records of the
// report's tables with each one.
//
// What always holds for a TZetReportSource:
//   1. It positions in two ways only: MoveTo(-1), the first accepted record,
//      and MoveBy(1), the next one. Any other request is a fault of the
//      caller and raises XDataSource; neither sends view notifications, as
//      a run moves the cursor thousands of times under no view.
//   2. Without a selection every record is accepted; a selection that does
//      not compile is no selection.
//   3. A move that finds no further accepted record answers the engine's
//      negative code (the cursor stays on the last record it read), so a
//      caller's loop over the records always ends.
//   4. The table set reaches the engine only at StartReport, as its low and
//      high 32 bits.
#pragma once

#include <cstdint>

#include "runtime/dataviews/zetdatasrc.h"

namespace dataviews {

class TZetReportSource : public TZetDataSource {
 public:
  using TZetDataSource::TZetDataSource;

  // 0; the engine saves every table position until EndReport.
  int32_t StartReport() override;
  void EndReport() override;
  void SetReportRange(uint64_t tables) override { Tables = tables; }
  // null or a text that does not compile: no selection.
  void SetSelection(const char* text) override;
  // -1 only: the first accepted record; 0 or above found, negative none.
  int32_t MoveTo(int32_t position) override;
  // 1 only: the next accepted record; 0 found, negative none.
  int32_t MoveBy(int32_t count) override;

 private:
  // 0 when the current record is accepted, else the engine's answer.
  int32_t Evaluate();

  uint64_t Tables = 0;
  bool HasSelection = false;
  uint8_t SelectionCode[256] = {};
  int32_t LastResult = 0;
};

}  // namespace dataviews
