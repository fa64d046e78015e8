#include "runtime/reports/reportrun.h"

#include <algorithm>
#include <utility>

#include "engine/interface/include/zetcore.h"
#include "runtime/data/reportsrc.h"
#include "runtime/forms/maskpage.h"
#include "runtime/forms/zetmask.h"
#include "runtime/output/sgmlctx.h"
#include "runtime/reports/report.h"
#include "runtime/reports/spooler.h"

namespace reports {

using forms::TMaskPage;

void TReportListener::Start(int32_t page) { ZetVarsSetPageNo(page); }
void TReportListener::PageDone() { ZetVarsIncPageNo(); }
void TReportListener::GroupHeader(int32_t level) { ZetVarsResetStatFuncs(level); }
void TReportListener::Record() { ZetVarsUpdateStatFuncs(); }

namespace {

constexpr int32_t kPhaseStart = 0, kPhaseRunning = 1, kPhaseDataEnd = 2, kPhaseFinished = 3;
// Answers of printing one section.
constexpr int32_t kNothing = 0, kPartly = 1, kDone = 2;
// The grid of the reading order: rows of 42 units, columns of 25.
constexpr int32_t kReadingRow = 42, kReadingColumn = 25;
constexpr int32_t kMaxAccess = 44;
constexpr int32_t kMaxGroupValue = 255;

bool ReadsBefore(const forms::TMaskElement& a, const forms::TMaskElement& b) {
  TRect ra, rb;
  a.GetBounds(ra);
  b.GetBounds(rb);
  if (ra.top / kReadingRow != rb.top / kReadingRow) return ra.top / kReadingRow < rb.top / kReadingRow;
  return ra.left / kReadingColumn < rb.left / kReadingColumn;
}

// Puts the elements into reading order; equal places keep their order.
void SortElements(TMaskPage& page) {
  for (int32_t i = 0; i + 1 < page.Count; ++i) {
    int32_t least = i;
    for (int32_t j = i + 1; j < page.Count; ++j)
      if (ReadsBefore(*page.ElementAt(j), *page.ElementAt(least))) least = j;
    if (least == i) continue;
    void* element = page.At(least);
    page.AtDelete(least);
    page.AtInsert(i, element);
  }
}

uint64_t JoinTables(uint32_t low, uint32_t high) { return uint64_t(low) | uint64_t(high) << 32; }

// Where an element that goes on stands: the line of a memo, the character
// or line of a formatted text. None: -1.
std::pair<int32_t, int32_t> Standing(const forms::TDataPos* pos) {
  if (!pos) return {-1, -1};
  const auto* text = dynamic_cast<const forms::TFieldDataPos*>(pos);
  return {pos->Position, text ? text->CharPos : -1};
}

}  // namespace

class TKxReport::TPageRun {
 public:
  TPageRun(TKxReport& report, TSgmlContext& context, TReportDataPos& pos)
      : r_(report), ctx_(context), pos_(pos), groups_(report.GroupLevels()) {
    gh0_ = report.GroupHeaderIndex(0);
    d0_ = report.StandardIndex(0);
    rf0_ = report.ReportFooterIndex(0);
    gf0_ = rf0_ - groups_;
    end_ = report.PageFooterIndex();
    columns_ = std::max<int32_t>(report.GetColumns(), 1);
    columnWidth_ = (report.RunPaper.cx - report.RunMargins.left - report.RunMargins.right + report.ColumnGap) /
                       columns_ -
                   report.ColumnGap;
  }

  bool Run();

 private:
  TMaskPage& Section(int32_t index) const { return *r_.Model->PageAt(index); }
  // One step of the state machine; false when the page is full.
  bool Step();
  // Past a finished section; false (staying) for one that is not.
  bool Advance(int32_t printed);
  void StartData();
  // After a record's details: looks at the next record for the level that
  // breaks and turns to the footers, the source still on the record.
  void NextRecord();
  // After the footers: reads the record the look saw and turns to the
  // headers of the level that broke.
  void MoveOn();
  // The lowest level whose value changed (kNoBreak: none); with store the
  // values become the stored ones.
  int32_t UpdateGroupValues(bool store);
  // The first section after a record or a group break: the header of the
  // group level, or the first detail section.
  int32_t HeaderStart() const;
  // Placed by the printing order; spans: a report header or footer, which
  // takes a row of its own in order 2.
  int32_t PrintSection(int32_t index, bool spans);
  int32_t PlaceDown(int32_t index);
  int32_t PlaceAcross(int32_t index, bool spans);
  // A section at a fixed place of the page (borders, page header and
  // footer): printed from its start, cut where the box ends.
  void PrintFixed(int32_t index, const TRect& box);
  // Prints the section into box from element on, resume being the element's
  // continuation; reached is where it ended.
  int32_t PrintInto(int32_t index, const TRect& box, int32_t& element, std::unique_ptr<forms::TDataPos>& resume,
                    TRect& reached);
  bool Skipped(const TMaskPage& page) const;
  bool Resuming() const { return pos_.ResumeElement > 0 || pos_.Resume; }
  void NextRow() {
    x_ = area_.left;
    y_ = rowBottom_ + r_.RowGap;
    rowBottom_ = y_;
  }

  TKxReport& r_;
  TSgmlContext& ctx_;
  TReportDataPos& pos_;
  const int32_t groups_;
  int32_t gh0_ = 0, d0_ = 0, gf0_ = 0, rf0_ = 0, end_ = 0;
  int32_t columns_ = 1, columnWidth_ = 0;
  TRect area_;
  int32_t x_ = 0, y_ = 0, rowBottom_ = 0;
  bool printed_ = false;
};

bool TKxReport::TPageRun::Run() {
  const int32_t count = r_.SectionCount();
  const int32_t lefts = r_.CountSections(forms::kPageLeftBorder);
  const int32_t firstRight = r_.RightBorderIndex();
  int32_t rightWidth = 0;
  for (int32_t i = firstRight; i < count; ++i) rightWidth += Section(i).GetWidth();
  const int32_t footerHeight = Section(end_).GetHeight();
  const TRect& margins = r_.RunMargins;
  const int32_t paperBottom = r_.RunPaper.cy - margins.bottom;
  const int32_t paperRight = r_.RunPaper.cx - margins.right;
  area_ = TRect{margins.left, margins.top, paperRight - rightWidth, paperBottom - footerHeight};
  const bool columnBlock = lefts > 0 || firstRight < count;
  if (columnBlock) ctx_.BeginColumns();
  pos_.LastSection = -1;
  for (int32_t i = 0; i < lefts; ++i) {
    const int32_t width = Section(i).GetWidth();
    PrintFixed(i, TRect{area_.left, area_.top, area_.left + width, area_.bottom});
    area_.left += width;
    ctx_.NextColumn();
  }
  if (pos_.Position == kPhaseStart) {
    pos_.Position = kPhaseRunning;
  } else {
    const int32_t header = r_.PageHeaderIndex();
    PrintFixed(header, area_);
    area_.top += Section(header).GetHeight();
  }
  x_ = area_.left;
  y_ = rowBottom_ = area_.top;
  while (pos_.Position <= kPhaseDataEnd && Step()) {
  }
  PrintFixed(end_, TRect{area_.left, paperBottom - footerHeight, area_.right, paperBottom});
  int32_t x = paperRight - rightWidth;
  for (int32_t i = firstRight; i < count; ++i) {
    const int32_t width = Section(i).GetWidth();
    ctx_.NextColumn();
    PrintFixed(i, TRect{x, margins.top, x + width, paperBottom});
    x += width;
  }
  if (pos_.LastSection >= 0 && Section(pos_.LastSection).GetPageMode() == forms::kPageFlow) ctx_.EndTable();
  if (columnBlock) ctx_.EndColumns();
  return printed_;
}

bool TKxReport::TPageRun::Step() {
  int32_t& current = pos_.CurrentSection;
  if (!pos_.DataStarted) {
    if (current < gh0_) return Advance(PrintSection(current, true));
    StartData();
    return true;
  }
  if (pos_.InFooters) {
    // From the innermost level (the first footer) up to the broken one.
    if (current < rf0_ && groups_ - (current - gf0_) >= pos_.BreakLevel) return Advance(PrintSection(current, false));
    pos_.InFooters = false;
    if (pos_.Position == kPhaseDataEnd)
      current = rf0_;
    else
      MoveOn();
    return true;
  }
  if (pos_.Position == kPhaseDataEnd) {
    if (current < end_) return Advance(PrintSection(current, true));
    pos_.Position = kPhaseFinished;
    return true;
  }
  if (current < d0_) {
    if (!pos_.Announced && r_.RunListener) r_.RunListener->GroupHeader(current - gh0_ + 1);
    pos_.Announced = true;
    return Advance(PrintSection(current, false));
  }
  if (current < gf0_) {
    if (current == d0_ && !pos_.Announced && r_.RunListener) r_.RunListener->Record();
    pos_.Announced = true;
    return Advance(PrintSection(current, false));
  }
  NextRecord();
  return true;
}

bool TKxReport::TPageRun::Advance(int32_t printed) {
  if (printed != kDone) return false;
  ++pos_.CurrentSection;
  pos_.ResumeElement = 0;
  pos_.Resume.reset();
  pos_.Announced = false;
  return true;
}

void TKxReport::TPageRun::StartData() {
  pos_.DataStarted = true;
  if (!pos_.HasData) {
    pos_.CurrentSection = rf0_;
    pos_.Position = kPhaseDataEnd;
    return;
  }
  r_.Model->NotifyElements();
  pos_.BreakLevel = groups_ > 0 ? 1 : kNoBreak;
  pos_.GroupLevel = groups_ > 0 ? 1 : 0;
  UpdateGroupValues(true);
  pos_.CurrentSection = HeaderStart();
}

void TKxReport::TPageRun::NextRecord() {
  int32_t broken = kNoBreak;
  if (const int32_t next = r_.RunSource->PeekNext([this, &broken] { broken = UpdateGroupValues(false); });
      next < 0) {
    pos_.CutShort = pos_.CutShort || next == dataviews::kStepCutShort;
    pos_.Position = kPhaseDataEnd;
    broken = 1;
  }
  pos_.BreakLevel = broken;
  pos_.GroupLevel = broken;
  pos_.CurrentSection = gf0_;
  pos_.InFooters = true;
}

void TKxReport::TPageRun::MoveOn() {
  const int32_t moved = r_.RunSource->MoveBy(1);
  if (moved >= 0) {
    r_.Model->NotifyElements();
    UpdateGroupValues(true);
    pos_.CurrentSection = HeaderStart();
    return;
  }
  pos_.CutShort = pos_.CutShort || moved == dataviews::kStepCutShort;
  // The record the look saw is gone: the levels still open close as at the
  // end of the data.
  const int32_t closed = pos_.BreakLevel;
  pos_.Position = kPhaseDataEnd;
  pos_.BreakLevel = 1;
  pos_.InFooters = true;
  pos_.CurrentSection = closed > groups_ ? gf0_ : gf0_ + groups_ - closed + 1;
}

int32_t TKxReport::TPageRun::UpdateGroupValues(bool store) {
  int32_t broken = kNoBreak;
  for (int32_t level = 1; level <= groups_; ++level) {
    char value[kMaxGroupValue + 1] = {};
    if (auto* group = dynamic_cast<forms::TGroupPage*>(&Section(gh0_ + level - 1)))
      group->SolveExpression(value, sizeof value);
    std::string& stored = pos_.GroupValues[size_t(level - 1)];
    const bool had = pos_.HasGroupValue[size_t(level - 1)];
    if (broken == kNoBreak && (had ? stored != value : *value != 0)) broken = level;
    if (!store) continue;
    stored = value;
    pos_.HasGroupValue[size_t(level - 1)] = true;
  }
  return broken;
}

int32_t TKxReport::TPageRun::HeaderStart() const {
  const int32_t level = pos_.GroupLevel;
  return level >= 1 && level <= groups_ ? gh0_ + level - 1 : d0_;
}

bool TKxReport::TPageRun::Skipped(const TMaskPage& page) const {
  return page.GetHeight() < 1 || page.Count == 0 || (page.GetSelection() && page.EvalSelection() > 0);
}

int32_t TKxReport::TPageRun::PrintSection(int32_t index, bool spans) {
  if (!Resuming() && Skipped(Section(index))) return kDone;
  const int32_t printed = r_.GetPrintingOrder() == 2 ? PlaceAcross(index, spans) : PlaceDown(index);
  printed_ = printed_ || printed != kNothing;
  return printed;
}

// Order 1: down the column; what does not fit goes on at the top of the next
// column, and past the last column on the next page.
int32_t TKxReport::TPageRun::PlaceDown(int32_t index) {
  const int32_t height = Section(index).GetHeight();
  bool any = false;
  for (;;) {
    if (Resuming() || y_ == area_.top || y_ + height <= area_.bottom) {
      TRect reached;
      const int32_t printed = PrintInto(index, TRect{x_, y_, x_ + columnWidth_, area_.bottom}, pos_.ResumeElement,
                                        pos_.Resume, reached);
      if (printed == kDone) {
        y_ = reached.bottom;
        return kDone;
      }
      any = any || printed == kPartly;
      if (printed == kNothing && y_ == area_.top) break;
    }
    x_ += columnWidth_ + r_.ColumnGap;
    y_ = area_.top;
    if (x_ - area_.left >= columns_ * (columnWidth_ + r_.ColumnGap)) break;
  }
  return any ? kPartly : kNothing;
}

// Order 2: side by side along the row; what does not fit goes to the next
// row, and past the area's bottom to the next page.
int32_t TKxReport::TPageRun::PlaceAcross(int32_t index, bool spans) {
  const TMaskPage& page = Section(index);
  const int32_t width = spans ? area_.right - area_.left : page.GetWidth();
  if (!Resuming()) {
    if (x_ != area_.left && (spans || x_ + width > area_.right)) NextRow();
    if (y_ != area_.top && y_ + page.GetHeight() > area_.bottom) return kNothing;
  }
  const TRect box{x_, y_, spans ? area_.right : x_ + columnWidth_, std::min(y_ + page.GetHeight(), area_.bottom)};
  TRect reached;
  const int32_t printed = PrintInto(index, box, pos_.ResumeElement, pos_.Resume, reached);
  if (printed != kDone) return printed;
  rowBottom_ = std::max(rowBottom_, reached.bottom);
  if (spans) {
    area_.top = reached.bottom;
    x_ = area_.left;
    y_ = rowBottom_ = area_.top;
  } else {
    x_ = reached.right;
  }
  return kDone;
}

void TKxReport::TPageRun::PrintFixed(int32_t index, const TRect& box) {
  if (Skipped(Section(index))) return;
  int32_t element = 0;
  std::unique_ptr<forms::TDataPos> resume;
  TRect reached;
  PrintInto(index, box, element, resume, reached);
}

int32_t TKxReport::TPageRun::PrintInto(int32_t index, const TRect& box, int32_t& element,
                                       std::unique_ptr<forms::TDataPos>& resume, TRect& reached) {
  TMaskPage& page = Section(index);
  const bool flow = page.GetPageMode() == forms::kPageFlow;
  const int32_t last = pos_.LastSection;
  if (last >= 0 && last != index && Section(last).GetPageMode() == forms::kPageFlow) ctx_.EndTable();
  if (flow && last != index) ctx_.BeginTable(page.GetColor(), 0, 0);
  if (!flow) ctx_.BeginLayout(TPoint{box.left, box.top});
  pos_.LastSection = index;

  forms::TPrintParams params(0, 0, 0, 0, 0);
  params.Left = box.left;
  params.Top = box.top;
  params.Right = box.right;
  params.Bottom = box.bottom;
  const int32_t first = element;
  const std::pair<int32_t, int32_t> before = Standing(resume.get());
  params.Continuation = resume.release();
  page.Print(ctx_, element, params);
  resume.reset(params.Continuation);
  params.Continuation = nullptr;
  if (!flow) ctx_.EndLayout();

  reached = TRect{params.Left, params.Top, params.Right, params.Bottom};
  if (element >= page.Count && !resume) {
    element = 0;
    return kDone;
  }
  const bool progress = element > first || (resume && Standing(resume.get()) != before);
  return progress ? kPartly : kNothing;
}

// --- the run ---

int32_t TKxReport::Print(dataviews::TZetReportSource* source, TReportListener* listener, TSpooler& spooler) {
  if (!Model || !source) return -1;
  RunSource = source;
  RunListener = listener;
  char savedOrder[kMaxAccess + 1] = {};
  if (Order.Length() > 0) {
    source->GetAccess(savedOrder, kMaxAccess);
    source->SetAccess(Order.CStr());
  }
  for (int32_t i = 0; i < SectionCount(); ++i) SortElements(*Model->PageAt(i));
  source->SetPrimaryTable();
  source->BeginContinuousRead();

  uint64_t tables = 0;
  for (int32_t i = 0; i < SectionCount(); ++i)
    for (int32_t e = 0; e < Model->PageAt(i)->Count; ++e) {
      int32_t info[2] = {};
      Model->PageAt(i)->ElementAt(e)->AnalyzeExpression(info);
      tables |= JoinTables(uint32_t(info[0]), uint32_t(info[1]));
    }
  if (Selection.Length() > 0) {
    uint16_t kind = 0;
    uint32_t low = 0, high = 0;
    if (ZetAnalizeExpression(source->GetTableHandle(), Selection.CStr(), &kind, &low, &high) == 0)
      tables |= JoinTables(low, high);
  }
  TableSet = tables;
  source->SetReportRange(tables);
  source->SetSelection(Selection.Length() > 0 ? Selection.CStr() : nullptr);
  source->StartReport();

  DefineVariables();
  if (listener) listener->Start(1);
  dataviews::TDataSource* previous = Model->GetDataSource();
  Model->SetDataSource(source);

  TReportDataPos pos(GroupLevels(), ReportHeaderIndex(0));
  // The report headers already stand on the first record the selection
  // takes; without one the source stands on no record, and the headers and
  // footers show empty fields.
  const int32_t first = source->MoveTo(-1);
  pos.HasData = first >= 0;
  pos.CutShort = first == dataviews::kStepCutShort;
  Model->NotifyElements();
  spooler.SetUnits(kUnitsTenthMillimetre);
  // The pages are the spooler's: a printer set up in landscape after the
  // report set its paper breaks pages at the landscape height.
  spooler.GetPageSize(RunPaper);
  if (RunPaper.cx <= 0 || RunPaper.cy <= 0) RunPaper = TSize{PaperWidth, PaperHeight};
  const TRect borders = spooler.GetPrinterBorders();
  RunMargins = TRect{std::max(MarginLeft, borders.left), std::max(MarginTop, borders.top),
                     std::max(MarginRight, borders.right), std::max(MarginBottom, borders.bottom)};
  // A document the user cancelled before it began ends the run as the
  // preview's closing does.
  const int16_t begun = spooler.BeginDoc();
  int32_t result = begun == kDocCancelled ? -4 : begun < 0 ? -1 : 0;
  while (result == 0 && pos.Position != kPhaseFinished) {
    if (!spooler.BeginPage()) {
      result = -1;
      break;
    }
    TSgmlContext& context = *spooler.GetPageContext();
    for (int32_t i = 0; i < Model->GetFormatCount(); ++i)
      context.AddFormat(std::make_unique<kxfont::TKxFormat>(*Model->GetFormat(i)));
    if (Background->FileName.Length() > 0) context.SetBackgroundImage(Background->FileName.CStr());
    context.SetBackgroundColor(BackgroundColor);
    context.BeginDocument();
    source->TakeUnreadable();
    if (!PrintPage(context, pos)) result = -3;
    // A page that would show a stored memo empty is not given out: the run
    // ends there as one cut short, with the engine's error.
    if (result == 0 && source->TakeUnreadable()) {
      pos.CutShort = true;
      result = -5;
    }
    ZetStopSend();
    context.EndDocument();
    if (result != 0) {
      spooler.EndPage(-1);
      break;
    }
    // The preview's -3 (closed, or an earlier page wanted) ends the run
    // without an error; any other refusal is the spooler's failure.
    const int16_t code = spooler.EndPage(pos.Position == kPhaseFinished ? 1 : 0);
    result = code >= 0 ? 0 : code == -3 ? -4 : -1;
    ZetContSend();
    if (listener) listener->PageDone();
  }
  // A document that could not be finished (its file not written whole)
  // fails the run, though every page was drawn.
  if (spooler.EndDoc() < 0 && result == 0) result = -1;
  if (pos.CutShort && (result == 0 || result == -4)) result = -5;

  ZetEndVarSection();
  source->EndReport();
  source->EndContinuousRead();
  if (*savedOrder) source->SetAccess(savedOrder);
  Model->SetDataSource(previous);
  RunSource = nullptr;
  RunListener = nullptr;
  return result == -4 ? 0 : result;
}

bool TKxReport::PrintPage(TSgmlContext& context, TReportDataPos& pos) {
  if (!Model || !RunSource) return false;
  return TPageRun(*this, context, pos).Run();
}

}  // namespace reports
