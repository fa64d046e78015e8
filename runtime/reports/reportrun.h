// The run of a report: TKxReport::Print prints the report over a data source
// into a spooler, page by page; TKxReport::PrintPage lays one page out with
// a state machine over the report's sections. TReportDataPos is the state
// that carries from one page to the next, TReportListener what the run
// tells the engine on its way.
//
// The state machine walks the sections in their order (see report.h):
// report headers (on the first record, read before them; with no record,
// straight on to the report footers); group headers from the group level
// down to the innermost; the detail sections; a look at the next record compares the group values
// (none: every group closes); the group footers from the innermost level up
// to the level that broke; the next record is read; and round again to the
// headers of the broken level while records remain; at last the report
// footers.
//
// The footers belong to the group that ends, so the run only looks at the
// next record (the report source's PeekNext) and comes back before it
// prints them: a footer's fields show the last record of its group, and its
// statistic functions stand as they were before the next record, which is
// counted only when its first detail section begins. The record is read for
// good once the footers are done; a page break among the footers keeps that
// read due in the data position. The report footers print on the last
// record, as the look at the end comes back too. The first record is read
// before the report headers, so they show it; when the selection takes no
// record the source stands on no record, and the report headers' and
// footers' fields show empty while their totals and counts show 0. A preview that wants an
// earlier page runs the report again from its start, and the same pages
// come out.
//
// What always holds during a run:
//   1. Phase goes 0 (nothing printed) -> 1 (running) -> 2 (data exhausted)
//      -> 3 (finished), never back; the run ends at 3 or at an error.
//   2. A section that did not fit whole keeps where it stopped (element
//      index and the element's own continuation) in the data position, and
//      the next page resumes exactly there; a finished section clears both.
//   3. Every page makes progress or the run ends: a section standing at the
//      top (order 1) or left (order 2) of the area is always begun, so a
//      page on which not even that prints nothing ends the run with -3
//      instead of printing empty pages for ever. An element that goes on
//      from where it stood (a memo's line, a formatted text's place) has
//      printed something: a text over many pages runs to its end.
//   4. Each listener call happens once per event whatever page breaks fall
//      between: the group header call once per header printed, the record
//      call once per record.
//   5. Sizes are 32-bit throughout: paper sizes, margins and the column
//      width never pass through 16 bits; a column count of 0 counts as 1.
//   6. Group values are stored only when a record is read for good; a look
//      at the next record compares them and leaves them.
//   7. Whatever the answer, the run leaves the data source as it found it:
//      its access order, continuous reading and report bracket are undone,
//      and the form model gets its previous data source back.
//   8. The page is the spooler's: its page size in 0.1 mm (the printer's
//      paper, turned when the printer is set to landscape) gives the
//      printable area, the column width and the places of the page footer
//      and the right borders. The report's own paper counts only for a
//      spooler that has no page size. A printer set up in landscape after
//      the report set its paper thus gets pages broken at the landscape
//      height, and nothing is laid out below the paper's edge.
//   9. Everything a run prints lies within the printer's printable area: a
//      margin narrower than the border the printer leaves unprinted counts
//      as that border. Every spooler takes the same printer's area, so a
//      report written as text or shown in the preview breaks its pages and
//      places its columns where the printed report does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/forms/maskelem.h"

namespace reports {

// What a run tells the engine: the page number, the statistic functions of
// a group level and of each record. The defaults are the engine's calls;
// the program's listener also follows them.
class TReportListener {
 public:
  virtual ~TReportListener() = default;
  virtual void Start(int32_t page);
  virtual void PageDone();
  virtual void GroupHeader(int32_t level);
  virtual void Record();
};

constexpr int32_t kNoBreak = 2147483647;

class TReportDataPos : public forms::TDataPos {
 public:
  // Position (of TDataPos) is the phase.
  TReportDataPos(int32_t groups, int32_t firstSection)
      : CurrentSection(firstSection), GroupValues(size_t(groups)), HasGroupValue(size_t(groups), false) {}

  int32_t LastSection = -1;
  int32_t CurrentSection;
  int32_t GroupLevel = 0;
  int32_t BreakLevel = kNoBreak;
  std::vector<std::string> GroupValues;
  std::vector<bool> HasGroupValue;
  int32_t ResumeElement = 0;
  std::unique_ptr<forms::TDataPos> Resume;
  bool DataStarted = false;
  // The selection took a record: the source stood on the first one before
  // the report headers.
  bool HasData = false;
  // Between a record and the next: the group footers are due.
  bool InFooters = false;
  // The listener was told of the current section (rule 4).
  bool Announced = false;
  // A step over the data was cut short by another program's change of the
  // table (not the end): the run ends as at the end of the data and fails.
  bool CutShort = false;
};

}  // namespace reports
