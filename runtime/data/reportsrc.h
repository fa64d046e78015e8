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
//   5. PeekNext looks at the next accepted record and comes back: afterwards
//      the cursor, the linked tables' records and the linked-read chain are
//      as they were, so the fields show the record before the look and a
//      MoveBy(1) reaches the record the look saw. A run uses it to see a
//      group change before it prints the footers of the group that ends.
//   6. When MoveTo(-1) finds no accepted record, the source stands on no
//      record until a move finds one: its field texts, memos and pictures
//      are empty, and its table handle is a second cursor of the table that
//      stands on the engine's empty record, as do the other tables of the
//      report's table set, so expressions show empty fields (also of linked
//      tables) as the engine shows them while the statistic functions keep
//      their values. The real cursor stays where the search left it, for
//      the run's end. EndReport ends the state and lets the second cursor
//      go.
//   7. A source made by OverCopyOf runs on a cursor of its own that starts
//      as a copy of the given one (order, key range, marks shown, record):
//      the given cursor, a data window's, never moves, so the window and
//      whoever asks it for its record (DDE, advise links) see the window's
//      record all through the run, a preview's pauses included.
//   8. While the source shows marked records, an order the report asks for
//      sorts those marks by that order's index instead of leaving them: the
//      run prints the marked records only, in the report's order; "Nummer"
//      keeps the marks' own order.
//
// Its folder, runtime/data, is the data layer under every view: it knows the
// engine, the toolkit and the output contexts, never forms, reports or views.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/data/zetdatasrc.h"

namespace dataviews {

class TZetReportSource : public TZetDataSource {
 public:
  using TZetDataSource::TZetDataSource;
  // Rule 7: a source on a copy of the cursor, which it deletes at its end.
  static std::unique_ptr<TZetReportSource> OverCopyOf(int32_t cursor);
  ~TZetReportSource() override;
  TZetReportSource(const TZetReportSource&) = delete;
  TZetReportSource& operator=(const TZetReportSource&) = delete;

  // 0; the engine saves every table position until EndReport.
  int32_t StartReport() override;
  void EndReport() override;
  void SetReportRange(uint64_t tables) override { Tables = tables; }
  // null or a text that does not compile: no selection.
  void SetSelection(const char* text) override;
  // Rule 8 while the source shows marked records.
  bool SetAccess(const char* access) override;
  // -1 only: the first accepted record; 0 or above found, negative none.
  int32_t MoveTo(int32_t position) override;
  // 1 only: the next accepted record; 0 found, negative none.
  int32_t MoveBy(int32_t count) override;
  // What MoveBy(1) would answer; look runs on the record it reaches (only
  // when one is found), then the source stands where it stood (rule 5).
  int32_t PeekNext(const std::function<void()>& look);
  // False while the source stands on no record (rule 6).
  bool HasCurrentRecord() const { return !NoRecord; }

  // Without a current record: the empty record's cursor and empty values.
  int32_t GetTableHandle() override { return NoRecord ? EmptyRecord : Cursor; }
  void GetFieldText(const char* name, char* buffer, int32_t length) override;
  void GetFieldTexts(const int32_t* fieldNos, std::string* texts, size_t count) override;
  // Steps as MoveBy does, through the accepted records only.
  int32_t ReadRecords(int32_t count, const int32_t* fieldNos, size_t fields, const RecordReader& read) override {
    return TDataSource::ReadRecords(count, fieldNos, fields, read);
  }
  void GetPrevFieldText(const char* name, char* buffer, int32_t length) override;
  std::unique_ptr<reports::TFormattedText> GetMemoText(const char* name) override;
  TBlob* GetBlob(const char* name) override;
  TKxStream* GetBlobStream(const char* name, int32_t& format) override;

 private:
  // 0 when the current record is accepted, else the engine's answer.
  int32_t Evaluate();
  // Rule 6: the table and the tables of the report on the empty record.
  void StandOnNoRecord();

  uint64_t Tables = 0;
  bool HasSelection = false;
  uint8_t SelectionCode[256] = {};
  int32_t LastResult = 0;
  bool NoRecord = false;
  // A cursor of the table that never moves: it stands on record 0, whose
  // buffer is the engine's empty record. Made when first needed in a run.
  int32_t EmptyRecord = 0;
};

}  // namespace dataviews
