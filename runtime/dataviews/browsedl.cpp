// The table browser (see browsedl.h).
#include "runtime/dataviews/browsedl.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "engine/base/engassert.h"
#include "platform/base/system.h"
#include "platform/win/accel.h"
#include "platform/win/clock.h"
#include "platform/win/cursor.h"
#include "platform/win/input.h"
#include "platform/win/scrollinfo.h"
#include "runtime/dataviews/brwhandl.h"
#include "runtime/forms/maskctlbtn.h"
#include "runtime/forms/maskctledit.h"
#include "runtime/forms/maskelems.h"
#include "runtime/forms/maskinput.h"
#include "runtime/output/grafctx.h"
#include "runtime/toolkit/kxstring.h"

namespace dataviews {

namespace {

constexpr win::COLORREF kBlack = win::RGB(0, 0, 0), kWhite = win::RGB(255, 255, 255),
                        kGrey = win::RGB(128, 128, 128), kLightGrey = win::RGB(192, 192, 192);
constexpr int32_t kCellText = 255, kTitleText = 40;
// How far a pressed header cell's title moves right and down.
constexpr int32_t kPressedOffset = 2;

bool Meets(const win::RECT& a, const win::RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A cell of the header and of the marker column: light grey with a black
// outline, raised (white top and left, grey bottom and right) or sunken.
void DrawCell(win::Dc& dc, const win::RECT& r, bool sunken) {
  const win::Pen oldPen = dc.SelectPen(win::CreatePen(win::PS_SOLID, 1, kBlack));
  const win::Brush oldBrush = dc.SelectBrush(win::CreateSolidBrush(kLightGrey));
  dc.Rectangle(r.left, r.top, r.right, r.bottom);
  const win::POINT lit[] = {{r.left + 1, r.bottom - 2}, {r.left + 1, r.top + 1}, {r.right - 1, r.top + 1}};
  const win::POINT shade[] = {{r.left + 1, r.bottom - 2}, {r.right - 2, r.bottom - 2}, {r.right - 2, r.top}};
  dc.SelectPen(win::CreatePen(win::PS_SOLID, 1, sunken ? kGrey : kWhite));
  dc.Polyline(lit);
  dc.SelectPen(win::CreatePen(win::PS_SOLID, 1, sunken ? kWhite : kGrey));
  dc.Polyline(shade);
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
}

void Line(win::Dc& dc, win::COLORREF color, int x0, int y0, int x1, int y1) {
  const win::Pen old = dc.SelectPen(win::CreatePen(win::PS_SOLID, 1, color));
  dc.MoveToEx(x0, y0);
  dc.LineTo(x1, y1);
  dc.SelectPen(old);
}

// The alignment style of an element: 1 centre, 2 right, else left.
uint32_t AlignmentOf(const forms::TMaskElement* e) {
  int32_t style = 0;
  if (const auto* input = dynamic_cast<const forms::TInputField*>(e)) style = input->GetInputStyle();
  else if (const auto* text = dynamic_cast<const forms::TTextElement*>(e)) style = text->GetTextStyle();
  return style == 1 ? win::DT_CENTER : style == 2 ? win::DT_RIGHT : win::DT_LEFT;
}

}  // namespace

TBrowseDlg::TBrowseDlg(fw::TWindow* parent, const platform::ResId& resource, const char* caption, forms::TMask* mask,
                       bool ownsMask)
    : TDataDlg(parent, resource, caption, mask, ownsMask),
      RectScroller(this, 1, 1, 0, 100),
      Background(win::GetSysColor(win::COLOR_WINDOW)) {
  RectScroller.TrackMode = true;
  RectScroller.AutoMode = false;
  RectScroller.AutoOrg = false;
  RectScroller.ScrollRect = {};
  Scroller = &RectScroller;
  if (Mask) {
    while (Mask->Count < 2) Mask->AddPage();
    PageIndex = 1;
    CurrentPage = Mask->PageAt(1);
  }
  TDataSource* source = GetDataSource();
  Current = source && source->GetRecordCount() > 0 ? 0 : -1;
  ComputeSizes();
}

TBrowseDlg::~TBrowseDlg() {
  Handler.reset();
  NavButtons.clear();
}

// --- columns and sizes ---

int32_t TBrowseDlg::ColumnCount() const { return Mask && Mask->Count > 1 ? Mask->PageAt(1)->Count : 0; }

forms::TMaskElement* TBrowseDlg::TitleElement(int32_t column) const {
  if (!Mask || column < 0) return nullptr;
  forms::TMaskPage* page = Mask->PageAt(0);
  return column < page->Count ? page->ElementAt(column) : nullptr;
}

forms::TMaskElement* TBrowseDlg::DataElement(int32_t column) const {
  return column >= 0 && column < ColumnCount() ? Mask->PageAt(1)->ElementAt(column) : nullptr;
}

int32_t TBrowseDlg::MeasurePage(int32_t index, int32_t extra) {
  forms::TMaskPage* page = Mask->PageAt(index);
  int32_t x = 0, height = 0;
  for (int32_t i = 0; i < page->Count; ++i) {
    forms::TMaskElement* e = page->ElementAt(i);
    kxobject::TRect r;
    e->GetBounds(r);
    e->AdjustBounds(r);
    // A relation field lists its related records a line each on a form;
    // its cell shows one line ("RELATION" or nothing), so a row needs one.
    if (index == 1 && e->GetRecordCode() == forms::kCodeRelation) r.bottom = r.top + e->LinesHeight(1);
    const int32_t width = r.right - r.left, h = r.bottom - r.top;
    e->SetBounds(x, 0, x + width, h);
    height = std::max(height, h);
    x += width + page->GetMargin();
  }
  if (page->Count == 0) height = kEmptyPageHeight;
  page->SetSize(x, height + extra);
  return height + extra;
}

void TBrowseDlg::ComputeSizes() {
  if (!Mask) return;
  const int32_t header = MeasurePage(0, kHeaderExtra);
  HeaderUnits = (DisplayFlags & kBrowseHeader) ? header : 0;
  RowUnits = MeasurePage(1, 0);
  MarkerUnits = (DisplayFlags & kBrowseMarkers) ? 4 * kColumnGap : 0;
  ++SizeChanges;
}

void TBrowseDlg::SetDisplayFlags(uint32_t flags) {
  DisplayFlags = flags;
  ComputeSizes();
  if (GetHandle()) ColumnsChanged();
}

void TBrowseDlg::ColumnSpan(int32_t column, int32_t& left, int32_t& right) const {
  if (column < 0) {
    left = 0, right = MarkerUnits;
    return;
  }
  left = MarkerUnits;
  const int32_t count = ColumnCount();
  for (int32_t c = 0; c < column && c < count; ++c) {
    kxobject::TRect r;
    TitleElement(c) ? TitleElement(c)->GetBounds(r) : DataElement(c)->GetBounds(r);
    left += r.right - r.left + kColumnGap;
  }
  if (column >= count) {
    right = left + kFillerWidth;
    return;
  }
  kxobject::TRect r;
  TitleElement(column) ? TitleElement(column)->GetBounds(r) : DataElement(column)->GetBounds(r);
  right = left + r.right - r.left + kColumnGap;
}

int32_t TBrowseDlg::DeviceWidth(int32_t logical) const {
  win::POINT p[2] = {{0, 0}, {logical, logical}};
  FormDC->LPtoDP(std::span<win::POINT>(p, 2));
  return p[1].x - p[0].x;
}

int32_t TBrowseDlg::LogicalWidth(int32_t device) const {
  win::POINT p[2] = {{0, 0}, {device, device}};
  FormDC->DPtoLP(std::span<win::POINT>(p, 2));
  return p[1].x - p[0].x;
}

namespace {
int32_t DeviceHeight(const win::Dc& dc, int32_t logical) {
  win::POINT p[2] = {{0, 0}, {logical, logical}};
  dc.LPtoDP(std::span<win::POINT>(p, 2));
  return p[1].y - p[0].y;
}
}  // namespace

int32_t TBrowseDlg::ScrollX() const { return int32_t(RectScroller.XPos * RectScroller.XUnit); }

win::RECT TBrowseDlg::ColumnRect(int32_t column) const {
  int32_t left, right;
  ColumnSpan(column, left, right);
  const int32_t shift = column < 0 ? 0 : ScrollX();
  return {DeviceWidth(left) - shift, 0, DeviceWidth(right) - shift, 0};
}

win::RECT TBrowseDlg::CellRect(int32_t column) const {
  int32_t left, right;
  ColumnSpan(column, left, right);
  const int32_t shift = column < 0 ? 0 : ScrollX();
  return {DeviceWidth(left + kColumnGap / 2) - shift, 0, DeviceWidth(right - (kColumnGap - kColumnGap / 2)) - shift,
          0};
}

int32_t TBrowseDlg::HeaderHeight() const { return GridPlace().header; }
int32_t TBrowseDlg::RowHeight() const { return GridPlace().rowHeight; }
int32_t TBrowseDlg::MarkerWidth() const { return GridPlace().marker; }

int32_t TBrowseDlg::VisibleRows() const {
  if (!GetHandle()) return 0;
  win::RECT client{};
  win::GetClientRect(GetHandle(), &client);
  return std::max(0, int32_t(client.bottom - HeaderHeight()) / RowHeight());
}

int32_t TBrowseDlg::TotalWidth() const {
  int32_t left, right;
  ColumnSpan(ColumnCount(), left, right);
  return DeviceWidth(left);
}

int32_t TBrowseDlg::ColumnAt(int32_t x) const {
  if (x < MarkerWidth()) return -1;
  const int32_t count = ColumnCount();
  for (int32_t c = 0; c < count; ++c)
    if (x < ColumnRect(c).right) return c;
  return -2;
}

int32_t TBrowseDlg::RowAt(int32_t y) const {
  if (y < HeaderHeight()) return -1;
  const int32_t row = (y - HeaderHeight()) / RowHeight();
  return row < int32_t(Cache.size()) ? row : -2;
}

int32_t TBrowseDlg::BorderAt(int32_t x) const {
  // The gap between a cell and the next is the right border of the former;
  // the filler's cell counts as a next cell.
  const int32_t count = ColumnCount();
  for (int32_t c = -1; c < count; ++c) {
    const win::RECT here = CellRect(c), next = CellRect(c + 1);
    if (x >= here.right && x < next.left) return c;
  }
  return -1;
}

void TBrowseDlg::ColumnsChanged() {
  ComputeSizes();
  PageIndex = 1;
  CurrentPage = Mask ? Mask->PageAt(1) : nullptr;
  SizeChanged();
  if (Active && GetHandle()) ReloadRows(std::max(Current, 0));
  PlaceEditor();
  if (GetHandle()) Invalidate();
}

void TBrowseDlg::InsertColumn(int32_t index, forms::TMaskElement* title, forms::TMaskElement* data) {
  Mask->PageAt(0)->InsertElement(index, title);
  Mask->PageAt(1)->InsertElement(index, data);
  Mask->Layout();
  for (int32_t p = 0; p < Mask->Count; ++p) Mask->PageAt(p)->FitWidthToElements();
  ColumnsChanged();
}

void TBrowseDlg::RemoveColumn(int32_t column) {
  forms::TMaskElement* data = DataElement(column);
  if (!data) return;
  if (CurrentElement == data) {
    forms::TMaskElement* next = FindNextElement(data, true, true, false);
    FocusElement(next == data ? nullptr : next);
  }
  delete Mask->RemoveElement(0, column);
  delete Mask->RemoveElement(1, column);
  if (SelectedColumn >= ColumnCount()) SelectedColumn = -1;
  ColumnsChanged();
}

void TBrowseDlg::MoveColumn(int32_t from, int32_t to) {
  for (int32_t p = 0; p < 2; ++p) {
    forms::TMaskPage* page = Mask->PageAt(p);
    if (forms::TMaskElement* e = page->RemoveElement(from)) page->InsertElement(to, e);
    page->Layout(nullptr);
  }
  if (SelectedColumn == from) SelectedColumn = to;
  ColumnsChanged();
}

void TBrowseDlg::SetColumnWidth(int32_t column, int32_t width) {
  for (int32_t p = 0; p < 2; ++p) {
    forms::TMaskPage* page = Mask->PageAt(p);
    if (column >= page->Count) continue;
    forms::TMaskElement* e = page->ElementAt(column);
    kxobject::TRect r;
    e->GetBounds(r);
    page->MoveElement(e, kxobject::TRect{r.left, r.top, r.left + width, r.bottom}, nullptr);
  }
  ColumnsChanged();
}

void TBrowseDlg::SelectColumn(int32_t column) {
  if ((DisplayFlags & kBrowseHeader) && column != SelectedColumn && GetHandle()) {
    for (int32_t c : {SelectedColumn, column}) {
      if (c < 0) continue;
      const win::RECT r = ColumnRect(c);
      const win::RECT cell{r.left, 0, r.right, HeaderHeight()};
      win::InvalidateRect(GetHandle(), &cell, false);
    }
  }
  SelectedColumn = column;
  if (column < 0 || !GetHandle()) return;
  const win::RECT r = ColumnRect(column);
  ScrollIntoView({r.left + ScrollX(), 0, r.right + ScrollX(), 0});
}

// --- the rows ---

void TBrowseDlg::ResolveColumns() {
  ColumnFields.resize(size_t(ColumnCount()));
  for (size_t c = 0; c < ColumnFields.size(); ++c) ColumnFields[c] = DataElement(int32_t(c))->PlainFieldNo();
}

std::unique_ptr<TBrowserLine> TBrowseDlg::ReadLine() {
  ResolveColumns();
  const size_t end = Cache.size();
  if (ReadLines(1, end) == 0) return std::make_unique<TBrowserLine>();
  auto line = std::move(Cache.back());
  Cache.pop_back();
  return line;
}

bool TBrowseDlg::Stepped(int32_t answer) {
  if (answer == kStepCutShort) RowsCutShort = true;
  return answer >= 0;
}

TBrowseDlg::TRowReading::~TRowReading() {
  if (--Browser.RowReadings > 0 || !Browser.RowsCutShort) return;
  Browser.RowsCutShort = false;
  Browser.ShowStepCutShort(kStepCutShort);
}

int32_t TBrowseDlg::ReadLines(int32_t count, size_t at) {
  std::vector<std::unique_ptr<TBrowserLine>>& read = Reading;
  read.clear();
  char text[kCellText + 1];
  TDataSource* source = GetDataSource();
  source->ReadRecords(
      count, ColumnFields.data(), ColumnFields.size(), [&](int32_t recNo, bool marked, const std::string* texts) {
        std::unique_ptr<TBrowserLine> line;
        if (Spare.empty()) {
          line = std::make_unique<TBrowserLine>();
        } else {
          line = std::move(Spare.back());
          Spare.pop_back();
        }
        line->RecNo = recNo;
        line->Marked = marked;
        // The plain fields as the source read them, the others through their
        // elements (the source stands on the record).
        line->Texts.resize(ColumnFields.size());
        for (size_t c = 0; c < ColumnFields.size(); ++c) {
          if (ColumnFields[c] > 0) {
            line->Texts[c].assign(texts[c]);
            continue;
          }
          text[0] = 0;
          DataElement(int32_t(c))->GetValueText(text, kCellText);
          line->Texts[c].assign(text);
        }
        read.push_back(std::move(line));
      });
  if (source->ReadCutShort()) RowsCutShort = true;
  Cache.insert(Cache.begin() + std::ptrdiff_t(std::min(at, Cache.size())), std::make_move_iterator(read.begin()),
               std::make_move_iterator(read.end()));
  const int32_t n = int32_t(read.size());
  read.clear();
  return n;
}

void TBrowseDlg::DropLines(size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (Cache[i]) Spare.push_back(std::move(Cache[i]));
}

int32_t TBrowseDlg::LineOf(int32_t recNo) const {
  for (size_t i = 0; i < Cache.size(); ++i)
    if (Cache[i]->RecNo == recNo) return int32_t(i);
  return -1;
}

void TBrowseDlg::ReloadRows(int32_t row) {
  TDataSource* source = GetDataSource();
  DropLines(0, Cache.size());
  Cache.clear();
  if (!source) {
    Current = -1;
    return;
  }
  const TRowReading reading(*this);
  const int32_t wanted = VisibleRows() + 1;
  ResolveColumns();
  source->BeginContinuousRead();
  int32_t recNo = source->GetRecNo();
  if (recNo < 1 || source->MoveTo(recNo) < 0) {
    recNo = source->MoveTo(kGotoLast) >= 0 ? source->GetRecNo() : 0;
    if (recNo < 1) {
      Current = -1;
      source->EndContinuousRead();
      return;
    }
  }
  int32_t above = 0;
  while (above < row && Stepped(source->MoveBy(-1))) {
    ReadLines(1, 0);
    ++above;
  }
  source->MoveTo(recNo);
  ReadLines(wanted - int32_t(Cache.size()), Cache.size());
  // Rows that the records after the current one leave empty take the
  // records before the top one: the window shows all it can hold, however
  // near the order's end the current record stands. A reading cut short
  // ended before the end: its rows below stay empty.
  const int32_t visible = wanted - 1;
  if (!source->ReadCutShort() && !Cache.empty() && int32_t(Cache.size()) < visible &&
      source->MoveTo(Cache.front()->RecNo) >= 0)
    while (int32_t(Cache.size()) < visible && Stepped(source->MoveBy(-1))) {
      ReadLines(1, 0);
      ++above;
    }
  Current = above;
  source->MoveTo(recNo);
  source->EndContinuousRead();
}

void TBrowseDlg::ShiftWindow(int32_t& row, int32_t first, int32_t count) {
  TDataSource* source = GetDataSource();
  const TRowReading reading(*this);
  ResolveColumns();
  source->BeginContinuousRead();
  const int32_t recNo = source->GetRecNo();
  const int32_t oldCount = int32_t(Cache.size());
  // The lines inside the new window (old indexes first .. first + count - 1)
  // stay; the others are kept for the lines read next.
  const int32_t keepFrom = std::clamp(first, 0, oldCount), keepTo = std::clamp(first + count, 0, oldCount);
  DropLines(0, size_t(keepFrom));
  DropLines(size_t(keepTo), Cache.size());
  Cache.erase(Cache.begin() + keepTo, Cache.end());
  Cache.erase(Cache.begin(), Cache.begin() + keepFrom);
  const int32_t keptCount = int32_t(Cache.size());
  int32_t inserted = 0;
  if (first < 0) {
    // The lines above the old top, read downwards from the new first row.
    const int32_t missing = std::min(-first, count);
    if (Stepped(source->MoveBy(first - row))) inserted = ReadLines(missing, 0);
    source->MoveTo(recNo);
  }
  if (int32_t(Cache.size()) < count) {
    const int32_t next = keptCount > 0 ? keepFrom + keptCount : (first < 0 ? first + inserted : first);
    if (next == row || Stepped(source->MoveBy(next - row))) ReadLines(count - int32_t(Cache.size()), Cache.size());
    source->MoveTo(recNo);
  }
  // The old index of the new top line.
  const int32_t top = inserted > 0 || keptCount == 0 ? first : keepFrom;
  row -= top;
  source->EndContinuousRead();
}

void TBrowseDlg::InvalidateRow(int32_t row, bool markerOnly) {
  if (!GetHandle()) return;
  win::RECT client{};
  win::GetClientRect(GetHandle(), &client);
  const int32_t top = row < 0 ? 0 : HeaderHeight() + row * RowHeight();
  const int32_t bottom = row < 0 ? HeaderHeight() : top + RowHeight();
  const win::RECT r{0, top, markerOnly ? MarkerWidth() : client.right, bottom};
  win::InvalidateRect(GetHandle(), &r, !markerOnly);
}

int8_t TBrowseDlg::MarkerState(int32_t row) const {
  if (row < 0 || row >= int32_t(Cache.size())) return kNoLine;
  return row == Current ? kCurrentLine : Cache[size_t(row)]->Marked ? kMarkedLine : kPlainLine;
}

TBrowseDlg::TRowsShown& TBrowseDlg::RowsShown(size_t keepFrom, size_t keepTo) {
  TRowsShown& shown = Before;
  shown.states.resize(size_t(std::max(VisibleRows() + 1, 0)));
  shown.lines = std::min(shown.states.size(), Cache.size());
  if (shown.texts.size() < shown.lines) shown.texts.resize(shown.lines);
  for (size_t r = 0; r < shown.states.size(); ++r) {
    shown.states[r] = MarkerState(int32_t(r));
    if (r >= shown.lines) continue;
    if (r >= keepFrom && r < keepTo)
      shown.texts[r] = Cache[r]->Texts;
    else
      shown.texts[r].swap(Cache[r]->Texts);
  }
  return shown;
}

void TBrowseDlg::TRowsShown::Forget() {
  states.clear();
  lines = 0;
}

win::RECT TBrowseDlg::CellBox(const TColumnPlace& column, int32_t top, int32_t rowHeight) {
  return {column.cell.left, top + 1, column.cell.right, top + rowHeight - 1};
}

uint32_t TBrowseDlg::CellFormat(const TColumnPlace& column) {
  return column.align | win::DT_SINGLELINE | win::DT_NOPREFIX | win::DT_VCENTER;
}

const std::string& TBrowseDlg::CellText(const std::vector<std::string>& texts, size_t column) {
  static const std::string none;
  return column < texts.size() ? texts[column] : none;
}

bool TBrowseDlg::CellsPaintApart(const TGridPlace& place) {
  // Cells left to right that do not overlap, and no grid line inside one:
  // the conditions under which PaintFilledRow paints a row.
  if (place.columns.size() > kMaxFilledCells) return false;
  int32_t right = INT32_MIN;
  for (const TColumnPlace& column : place.columns) {
    if (column.cell.left >= column.cell.right) continue;
    if (column.cell.left < right) return false;
    right = column.cell.right;
    for (const TColumnPlace& other : place.columns)
      if (other.span.right - 1 >= column.cell.left && other.span.right - 1 < column.cell.right) return false;
  }
  return true;
}

void TBrowseDlg::InvalidateRows(const TRowsShown& shown) {
  if (!GetHandle()) return;
  win::RECT client{};
  win::GetClientRect(GetHandle(), &client);
  const TGridPlace& place = GridPlace();
  const int32_t header = place.header, rowHeight = place.rowHeight, marker = place.marker;
  const int32_t rows = std::max(0, int32_t(client.bottom - header) / rowHeight) + 1;
  const int32_t columnsRight = std::clamp<int32_t>(place.columnsRight, marker, client.right);
  // Rows filled with a colour of their own keep the pixels their cells'
  // texts paint alike; a DC as Paint prepares it answers where they differ.
  const bool filled = Background != kxfont::kTransparentColor && Background != win::CLR_INVALID;
  const win::LOGFONT* font = filled ? GetScaledFont(0) : nullptr;
  win::HDC dc = font ? win::GetDC(GetHandle()) : nullptr;
  if (dc) {
    dc->SelectFont(*font);
    dc->SetBkMode(win::TRANSPARENT);
    if (Mask) dc->SetTextColor(Mask->GetFormat(0)->Font.Color);
  }
  // Where the cells paint as PaintFilledRow paints them (each its text over
  // its fill, no grid line across one), a changed box is painted at once,
  // as Paint would paint it, unless a control lies over it: the control
  // would not paint itself again.
  const bool atOnce = dc && Mask && paintChangesAtOnce && CellsPaintApart(place);
  std::vector<win::RECT>& controls = ControlBoxes;
  controls.clear();
  if (atOnce)
    for (const forms::TMaskCtl* ctl : Ctls) {
      const win::HWND h = ctl->GetHandle();
      if (!h || !(win::GetWindowLongPtr(h, win::GWL_STYLE) & win::WS_VISIBLE)) continue;
      win::RECT box{};
      win::GetWindowRect(h, &box);
      win::MapWindowPoints(nullptr, GetHandle(), reinterpret_cast<win::POINT*>(&box), 2);
      controls.push_back(box);
    }
  // Neighbouring rows with the same columns to repaint make one rectangle;
  // the changes inside the rows' cells make one band from the first to the
  // last row that has one, over the columns each change covers: a few
  // rectangles repaint faster than a band for every row, and what they
  // take in besides is painted as it stands.
  win::RECT pending{};
  win::Region::Band& changes = Changes;
  changes.top = INT32_MAX, changes.bottom = INT32_MIN;
  changes.spans.clear();
  const auto invalidate = [&](const win::RECT& r) {
    if (r.left < r.right && r.top < r.bottom) win::InvalidateRect(GetHandle(), &r, true);
  };
  const auto flush = [&] {
    invalidate(pending);
    pending = {};
  };
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t top = header + r * rowHeight;
    const int8_t before = size_t(r) < shown.states.size() ? shown.states[size_t(r)] : kNoLine, after = MarkerState(r);
    if (before == kNoLine && after == kNoLine) {
      flush();
      continue;
    }
    int32_t left = 0, right = client.right;
    if (before != kNoLine && after != kNoLine) {
      // A row that shows a line before and after.
      if (before == after) left = marker;
      right = columnsRight;
      if (dc && size_t(r) < shown.lines) {
        // Its marker cell when that changed, and in each cell the pixels
        // where the new text paints otherwise than the old one.
        flush();
        if (before != after) invalidate({0, top, marker, top + rowHeight});
        const win::RECT columns{marker, top, columnsRight, top + rowHeight};
        const TBrowserLine& line = *Cache[size_t(r)];
        for (size_t c = 0; c < place.columns.size(); ++c) {
          const TColumnPlace& column = place.columns[c];
          const std::string &before = CellText(shown.texts[size_t(r)], c), &after = CellText(line.Texts, c);
          if (before == after) continue;
          const win::Dc::TextChange changed = dc->DrawTextChangeOnFill(
              before, after, CellBox(column, top, rowHeight), CellFormat(column), Background, columns, atOnce, controls);
          const win::RECT& change = changed.box;
          if (change.left >= change.right) continue;
          if (changed.painted) {
            ++cellsPaintedAtOnce;
            continue;
          }
          changes.top = std::min(changes.top, change.top), changes.bottom = std::max(changes.bottom, change.bottom);
          changes.spans.push_back({change.left, change.right});
        }
        continue;
      }
    }
    if (pending.left != left || pending.right != right || pending.bottom != top) {
      flush();
      pending = {left, top, right, top};
    }
    pending.bottom = top + rowHeight;
  }
  flush();
  if (!changes.spans.empty()) {
    const win::Region region = win::Region::FromBand(changes.top, changes.bottom, changes.spans);
    win::InvalidateRgn(GetHandle(), &region, true);
  }
  if (dc) win::ReleaseDC(GetHandle(), dc);
}

void TBrowseDlg::ScrollRows(int32_t rows) {
  if (!GetHandle()) return;
  win::RECT area{};
  win::GetClientRect(GetHandle(), &area);
  area.top = HeaderHeight();
  // The cell editor goes along with the row it lies over, pixels and all,
  // until it is placed again: no picture of it stays behind on another row.
  win::ScrollWindowEx(GetHandle(), 0, rows * RowHeight(), &area, &area, nullptr, nullptr,
                      win::SW_SCROLLCHILDREN | win::SW_INVALIDATE | win::SW_ERASE);
}

void TBrowseDlg::MovedBy(int32_t n) {
  if (!Active || !GetHandle()) return;
  const TRowReading reading(*this);
  TDataSource* source = GetDataSource();
  const int32_t visible = VisibleRows();
  if (Current < 0 || Cache.empty()) {
    ReloadRows(0);
    Invalidate();
    AfterMove();
    KeyboardToFirstRow();
    return;
  }
  const int32_t old = Current;
  int32_t row = Current + n;
  // What the rows show now, taken only for a move past the window, which
  // repaints them in place; a step within it or by one row leaves their
  // cells alone, and should its read fail, the rows are repainted whole.
  const bool past = row < -1 || row > visible + 1;
  // The lines the shift below keeps (those of the new window).
  const int32_t first = row < -1 ? row : row - (visible - 1), lines = int32_t(Cache.size());
  TRowsShown& shown = past ? RowsShown(size_t(std::clamp(first, 0, lines)),
                                       size_t(std::clamp(first + visible + 1, 0, lines)))
                           : Before;
  if (!past) shown.Forget();
  bool repaint = false;
  if (row < -1) {
    ShiftWindow(row, first, visible + 1);
    repaint = true;
  } else if (row == -1) {
    ShiftWindow(row, -1, visible + 1);
    ScrollRows(1);
    InvalidateRow(old + 1, true);
    InvalidateRow(row, true);
  } else if (row < visible) {
    InvalidateRow(old, true);
    InvalidateRow(row, true);
  } else if (row <= visible + 1) {
    const int32_t shift = row - (visible - 1);
    ShiftWindow(row, shift, visible + 1);
    ScrollRows(-shift);
    InvalidateRow(old - shift, true);
    InvalidateRow(row, true);
  } else {
    ShiftWindow(row, first, visible + 1);
    repaint = true;
  }
  Current = row;
  // A line that does not hold the source's record (a failed read) makes
  // the window start again around it.
  if (Current < 0 || Current >= int32_t(Cache.size()) || Cache[size_t(Current)]->RecNo != source->GetRecNo()) {
    ReloadRows(visible / 2);
    repaint = true;
  }
  if (repaint) InvalidateRows(shown);
  AfterMove();
}

void TBrowseDlg::RecordSteppedBy(int32_t count) { MovedBy(count); }

void TBrowseDlg::RecordMoved(int32_t recNo) {
  if (!Active || !GetHandle()) return;
  const TRowReading reading(*this);
  TDataSource* source = GetDataSource();
  const int32_t visible = VisibleRows();
  if (recNo == 0 && source->GetMode() == kAppending) {
    const bool rowless = Current < 0;
    // A new record: a line of record number 0 at the end of the rows.
    if (int32_t(Cache.size()) >= visible) {
      ReloadRows(visible / 2);
      Invalidate();
    } else {
      InvalidateRow(Current, true);
      InvalidateRow(int32_t(Cache.size()), false);
    }
    auto line = ReadLine();
    line->RecNo = 0;
    Cache.push_back(std::move(line));
    Current = int32_t(Cache.size()) - 1;
    AfterMove();
    if (rowless) KeyboardToFirstRow();
    return;
  }
  const int32_t line = LineOf(source->GetRecNo());
  if (line >= 0 && Current >= 0) {
    MovedBy(line - Current);
    return;
  }
  const TRowsShown& shown = RowsShown();
  ReloadRows(RunningGoto == kGotoFirst ? 0 : RunningGoto == kGotoLast ? std::max(visible - 1, 0) : visible / 2);
  InvalidateRows(shown);
  AfterMove();
}

void TBrowseDlg::AfterMove() {
  RowsShowLines = true;
  RefreshRecord();
  RowsShowLines = false;
  PlaceEditor();
  UpdateStatus(kStatusMark | kStatusPosition);
}

void TBrowseDlg::RedrawElement(forms::TMaskElement& element) {
  if (RowsShowLines && Mask && element.GetOwner() == Mask->PageAt(1) && !CtlOfElement(&element)) return;
  TDataDlg::RedrawElement(element);
}

void TBrowseDlg::DataSetChanged() {
  if (!Active || !GetHandle()) return;
  const bool rowless = Current < 0;
  ReloadRows(std::max(Current, 0));
  Invalidate();
  RefreshRecord();
  PlaceEditor();
  UpdateStatus(kStatusAll);
  if (rowless) KeyboardToFirstRow();
}

void TBrowseDlg::KeyboardToFirstRow() {
  if (Current < 0 || !GetHandle() || win::GetFocus() != GetHandle()) return;
  // The current column takes the keyboard; for a record being entered, one
  // that takes no input in it (an automatic number) gives way to the first
  // column that does.
  forms::TMaskElement* column = CurrentElement;
  const int32_t mode = GetRecordMode();
  if (mode != kBrowsing && !(column && column->IsEditable(mode))) column = FindNextElement(nullptr, true, false, true);
  if (column && (column != CurrentElement || !CurrentCtl || !CurrentCtl->GetHandle())) FocusElement(column);
  else TakeKeyboard();
}

void TBrowseDlg::RecordPosted() {
  if (!Active || !GetHandle()) return;
  TDataSource* source = GetDataSource();
  char access[45] = "";
  source->GetAccess(access, sizeof access - 1);
  if (!IsMarkedOnly() && !kxstring::StrEqualNoCase(access, kNumberAccess)) {
    DataSetChanged();
  } else if (!Cache.empty() && Cache.back()->RecNo == 0) {
    Cache.back() = ReadLine();
    InvalidateRow(int32_t(Cache.size()) - 1, false);
  } else if (Current >= 0 && Current < int32_t(Cache.size())) {
    Cache[size_t(Current)] = ReadLine();
    InvalidateRow(Current, false);
  }
  // The base refreshes the controls and hands the form's after-write text on.
  TDataDlg::RecordPosted();
}

void TBrowseDlg::RecordModeEnded() {
  if (Active && GetHandle() && !Cache.empty() && Cache.back()->RecNo == 0) {
    const bool wasCurrent = Current == int32_t(Cache.size()) - 1;
    InvalidateRow(int32_t(Cache.size()) - 1, false);
    Cache.pop_back();
    if (wasCurrent) {
      const int32_t line = LineOf(GetDataSource()->GetRecNo());
      if (line >= 0) {
        Current = line;
        InvalidateRow(line, true);
      } else {
        ReloadRows(VisibleRows() / 2);
        Invalidate();
      }
    }
  } else if (Active && Current >= 0 && Current < int32_t(Cache.size())) {
    Cache[size_t(Current)] = ReadLine();
    InvalidateRow(Current, false);
  }
  TDataDlg::RecordModeEnded();
  PlaceEditor();
}

void TBrowseDlg::RecordDeleted() {
  if (!Active || !GetHandle()) return;
  forms::TMaskElement* column = CurrentElement;
  FocusElement(nullptr);
  ReloadRows(std::max(Current, 0));
  if (column) FocusElement(column);
  Invalidate();
  TDataDlg::RecordDeleted();
  PlaceEditor();
}

void TBrowseDlg::MarksChanged(int32_t recNo) {
  TDataSource* source = GetDataSource();
  if (!source) return;
  for (size_t i = 0; i < Cache.size(); ++i) {
    TBrowserLine& line = *Cache[i];
    if (line.RecNo <= 0 || (recNo != 0 && line.RecNo != recNo)) continue;
    line.Marked = source->IsMarked(line.RecNo);
    InvalidateRow(int32_t(i), true);
  }
  UpdateStatus(kStatusMark);
}

void TBrowseDlg::FieldChanged(int32_t fieldNo) {
  if (Current >= 0 && Current < int32_t(Cache.size()) && GetDataSource()) {
    const int32_t recNo = Cache[size_t(Current)]->RecNo;
    Cache[size_t(Current)] = ReadLine();
    Cache[size_t(Current)]->RecNo = recNo;
    InvalidateRow(Current, false);
  }
  TDataDlg::FieldChanged(fieldNo);
}

// --- pages, elements and the editor ---

bool TBrowseDlg::SelectPage(int32_t code) {
  if (code != -1 && code != -4 && !(code == 1 && PageIndex != 1)) return false;
  PageIndex = 1;
  CurrentPage = Mask ? Mask->PageAt(1) : nullptr;
  FocusElement(FindNextElement(nullptr, true, false, false));
  PlaceEditor();
  return true;
}

void TBrowseDlg::ElementSelected(int32_t index) { SelectColumn(index); }

void TBrowseDlg::ElementRect(const forms::TMaskElement& element, kxobject::TRect& rect) {
  rect = {};
  if (!Mask || element.GetOwner() != Mask->PageAt(1) || Current < 0) return;
  const int32_t column = Mask->PageAt(1)->IndexOf(const_cast<forms::TMaskElement*>(&element));
  win::RECT cell = CellRect(column);
  const int32_t marker = MarkerWidth();
  if (cell.left < marker) cell.left += marker, cell.right += marker;
  // A control over the cell takes the row less a pixel above and three
  // below. A text field's editor takes the box in which the cell's text is
  // drawn (the row less a pixel above and below), so that its text stands
  // where the cell's did and keeps its place while it is edited: a single
  // line is centred there as the cell's text is; an editor that shows its
  // text at its top (one of several lines, or aligned to the centre or the
  // right) begins at the cell's text line.
  const int32_t rowTop = HeaderHeight() + Current * RowHeight();
  rect = {cell.left, rowTop + 1, cell.right, rowTop + RowHeight() - 2};
  const forms::TMaskCtl* ctl = CtlOfElement(&element);
  if (!ctl || !dynamic_cast<const forms::TMaskEdit*>(ctl)) return;
  rect.bottom = rowTop + RowHeight() - 1;
  if (ctl->Attr.Style & win::ES_MULTILINE) rect.top += std::max(0, (rect.bottom - rect.top - LineHeightOf(0)) / 2);
}

int32_t TBrowseDlg::LineHeightOf(int16_t format) {
  win::TEXTMETRIC tm{};
  if (const win::LOGFONT* font = GetScaledFont(format); font && GetHandle()) {
    win::Dc* dc = win::GetDC(GetHandle());
    dc->SelectFont(*font);
    dc->GetTextMetrics(&tm);
    win::ReleaseDC(GetHandle(), dc);
  }
  return std::max<int32_t>(1, tm.tmHeight);
}

void TBrowseDlg::ScrollIntoView(const kxobject::TRect& rect) {
  if (!GetHandle()) return;
  win::RECT client{};
  win::GetClientRect(GetHandle(), &client);
  const int32_t marker = MarkerWidth(), x = ScrollX();
  const int32_t count = ColumnCount();
  auto offset = [this](int32_t c) {
    int32_t l, r;
    ColumnSpan(c, l, r);
    return DeviceWidth(l - MarkerUnits);
  };
  if (rect.left < x + marker) {
    // The column at the rectangle's centre comes to the left edge.
    int32_t c = 0;
    while (c + 1 < count && offset(c + 1) <= (rect.left + rect.right) / 2 - marker) ++c;
    ScrollToColumn(c);
  } else if (rect.right > x + client.right) {
    // The first column whose left edge lets the rectangle's right edge show.
    int32_t c = 0;
    while (c + 1 < count && offset(c) < rect.right - client.right) ++c;
    ScrollToColumn(c);
  }
}

void TBrowseDlg::ScrollToColumn(int32_t column) {
  const int32_t count = ColumnCount();
  if (count == 0) return;
  column = std::clamp(column, 0, count - 1);
  int32_t l, r;
  ColumnSpan(column, l, r);
  const long x = std::clamp<long>(DeviceWidth(l - MarkerUnits), 0, RectScroller.XRange);
  RectScroller.ScrollTo(x, RectScroller.YPos);
  PlaceEditor();
}

void TBrowseDlg::HScroll(win::UINT code, int thumb) {
  const int32_t count = ColumnCount();
  if (count == 0 || !GetHandle()) return;
  win::RECT client{};
  win::GetClientRect(GetHandle(), &client);
  const int32_t width = client.right - MarkerWidth(), x = ScrollX();
  auto offset = [this](int32_t c) {
    int32_t l, r;
    ColumnSpan(c, l, r);
    return DeviceWidth(l - MarkerUnits);
  };
  // The column at an offset: the last one starting at or before it.
  auto at = [&](int32_t pos) {
    int32_t c = 0;
    while (c + 1 < count && offset(c + 1) <= pos) ++c;
    return c;
  };
  const int32_t first = at(x);
  int32_t target = first;
  switch (code) {
    case win::SB_LINEUP: target = first - 1; break;
    case win::SB_LINEDOWN: target = first + 1; break;
    case win::SB_PAGEUP: {
      // The column that ends where the first visible one begins, a page back.
      int32_t c = first;
      while (c > 0 && offset(first) - offset(c - 1) <= width) --c;
      target = std::min(c, first - 1);
      break;
    }
    case win::SB_PAGEDOWN: target = std::max(at(x + width - 1), first + 1); break;
    case win::SB_THUMBPOSITION:
    case win::SB_THUMBTRACK: target = at(thumb); break;
    default: return;
  }
  ScrollToColumn(target);
}

void TBrowseDlg::PlaceEditor() {
  if (!GetHandle()) return;
  // A column's own control (a memo, a picture) outlives the focus leaving
  // its column and keeps loading the record the source stands on: shown
  // anywhere but over the current cell it would put the current record's
  // text into another row, and take input for it there (rule 8).
  const auto* edit = dynamic_cast<const forms::TMaskEdit*>(CurrentCtl);
  const forms::TMaskCtl* button = edit ? edit->GetComboButton() : nullptr;
  for (forms::TMaskCtl* ctl : Ctls)
    if (ctl != CurrentCtl && ctl != button && ctl->GetHandle() && (ctl->Attr.Style & win::WS_VISIBLE))
      ctl->Show(false, false);
  if (!CurrentCtl || !CurrentElement || !CurrentCtl->GetHandle()) return;
  kxobject::TRect r;
  ElementRect(*CurrentElement, r);
  // The control keeps the keyboard across its move: hiding it hands the
  // focus to the grid, showing it again takes the focus back.
  // Shown where it belongs (where it lies now, not where it was put: a
  // scroll moves it along with its row), it stays as it is; its text
  // follows the record by itself.
  const win::HWND ctl = CurrentCtl->GetHandle();
  if ((win::GetWindowLongPtr(ctl, win::GWL_STYLE) & win::WS_VISIBLE) &&
      !(CurrentCtl->GetState() & forms::TMaskCtl::kStateRefreshPending) && r.right > r.left && r.bottom > r.top) {
    win::RECT now{};
    win::GetWindowRect(ctl, &now);
    win::MapWindowPoints(nullptr, GetHandle(), reinterpret_cast<win::POINT*>(&now), 2);
    if (now.left == r.left && now.top == r.top && now.right == r.right && now.bottom == r.bottom) {
      CurrentCtl->Attr.X = r.left, CurrentCtl->Attr.Y = r.top;
      CurrentCtl->Attr.W = r.right - r.left, CurrentCtl->Attr.H = r.bottom - r.top;
      return;
    }
  }
  const win::HWND focus = win::GetFocus();
  const bool focused = focus && (focus == CurrentCtl->GetHandle() || win::IsChild(CurrentCtl->GetHandle(), focus));
  CurrentCtl->Show(false, false);
  if (r.right <= r.left || r.bottom <= r.top) return;
  CurrentCtl->SetBounds(r);
  CurrentCtl->Show(true, false);
  if (focused && win::GetFocus() != focus) win::SetFocus(focus);
}

bool TBrowseDlg::FocusElement(forms::TMaskElement* element) {
  const bool result = TDataDlg::FocusElement(element);
  PlaceEditor();
  return result;
}

void TBrowseDlg::TakeKeyboard() {
  if (!GetHandle() || Current < 0) return;
  if (CurrentCtl && CurrentCtl->GetHandle()) CurrentCtl->SetFocus();
  else FocusElement(FindNextElement(nullptr, true, false, false));
}

void TBrowseDlg::Rebuild() {
  CreateCtls();
  SizeChanged();
}

void TBrowseDlg::SizeChanged() {
  if (!GetHandle()) return;
  win::RECT client{};
  win::GetClientRect(GetHandle(), &client);
  RectScroller.ScrollRect = {MarkerWidth(), 0, client.right, client.bottom};
  // A wider window may leave less to scroll: the range takes the columns
  // back without moving their pixels, so they are painted where they now lie.
  const int32_t scrolled = ScrollX();
  RectScroller.SetRange(std::max<long>(0, TotalWidth() - client.right), (DisplayFlags & kBrowseButtons) ? 32767 : 0);
  if (ScrollX() != scrolled) Invalidate();
  if (Active && int32_t(Cache.size()) < VisibleRows() + 1) {
    ReloadRows(std::max(Current, 0));
    Invalidate();
  }
  PlaceEditor();
}

// --- painting ---

void TBrowseDlg::PaintMarker(win::Dc& dc, int32_t row, const TGridPlace& place) {
  if (row < 0 && place.header == 0) return;
  const int32_t top = row < 0 ? 0 : place.header + row * place.rowHeight;
  const win::RECT r{0, top, place.marker, row < 0 ? place.header : top + place.rowHeight};
  if (!dc.RectVisible(r)) return;
  if (row >= int32_t(Cache.size())) {
    const win::Pen oldPen = dc.SelectPen(win::CreatePen(win::PS_SOLID, 1, kGrey));
    const win::Brush oldBrush = dc.SelectBrush(win::CreateSolidBrush(win::GetSysColor(win::COLOR_WINDOW)));
    dc.Rectangle(r.left, r.top, r.right, r.bottom);
    dc.SelectBrush(oldBrush);
    dc.SelectPen(oldPen);
    return;
  }
  // The corner keeps the raised look while there is no current row.
  const bool current = row >= 0 && row == Current;
  DrawCell(dc, r, current);
  if (current) {
    const win::POINT triangle[] = {
        {r.left + 6, r.top + 5}, {(r.left + r.right) / 2, (r.top + r.bottom) / 2}, {r.left + 6, r.bottom - 5}};
    const win::Pen oldPen = dc.SelectPen(win::CreatePen(win::PS_SOLID, 1, kBlack));
    const win::Brush oldBrush = dc.SelectBrush(win::CreateSolidBrush(kBlack));
    dc.Polygon(triangle);
    dc.SelectBrush(oldBrush);
    dc.SelectPen(oldPen);
  } else if (row >= 0 && Cache[size_t(row)]->Marked) {
    win::RECT text = r;
    dc.SetBkMode(win::TRANSPARENT);
    dc.SetTextColor(kBlack);
    dc.DrawText("*", &text, win::DT_CENTER | win::DT_VCENTER | win::DT_SINGLELINE);
  }
}

void TBrowseDlg::PaintHeader(win::Dc& dc, int32_t column, const win::RECT& clip) {
  ZET_ASSERT(column >= 0, "browsedl: false");
  win::RECT r = ColumnRect(column);
  r.bottom = HeaderHeight();
  if (column == ColumnCount()) {
    win::RECT client{};
    win::GetClientRect(GetHandle(), &client);
    r.right = client.right + 20;
  }
  if (!Meets(r, clip)) return;
  const bool pressed = column == SelectedColumn;
  DrawCell(dc, r, pressed);
  forms::TMaskElement* title = TitleElement(column);
  if (column == ColumnCount() || !title) return;
  char text[kTitleText + 1] = "";
  title->GetText(text, kTitleText);
  win::RECT inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  // A pressed cell shows its title moved by the offset to the right and
  // down; centred there, it keeps clear of the cell's right edge only when
  // it is shorter by twice the offset.
  int32_t room = inner.right - inner.left;
  if (pressed) {
    inner = {inner.left + kPressedOffset, inner.top + kPressedOffset, inner.right + kPressedOffset,
             inner.bottom + kPressedOffset};
    room -= 2 * kPressedOffset;
  }
  kxfont::FitTextToWidth(dc, text, kTitleText, room);
  dc.SetBkMode(win::OPAQUE);
  dc.SetBkColor(kLightGrey);
  dc.DrawText(text, &inner, win::DT_CENTER | win::DT_VCENTER | win::DT_SINGLELINE);
}

void TBrowseDlg::PaintRow(win::Dc& dc, int32_t row, const win::RECT& clip, const TGridPlace& place) {
  const int32_t top = place.header + row * place.rowHeight, bottom = top + place.rowHeight;
  if (!dc.RectVisible({clip.left, top, clip.right, bottom})) return;
  const TBrowserLine& line = *Cache[size_t(row)];
  const bool filled = Background != kxfont::kTransparentColor && Background != win::CLR_INVALID;
  dc.SetBkMode(win::TRANSPARENT);
  if (filled && win::Dc::glyphCells && PaintFilledRow(dc, line, top, clip, place)) return;
  if (filled) {
    const win::RECT band{std::max<int32_t>(clip.left, place.marker), top, clip.right, bottom};
    dc.FillRect(band, win::CreateSolidBrush(Background));
  }
  for (size_t c = 0; c < place.columns.size(); ++c) {
    const TColumnPlace& column = place.columns[c];
    if (column.span.right <= clip.left || column.span.left >= clip.right) continue;
    if (dc.RectVisible({column.span.right - 1, top, column.span.right, bottom}))
      Line(dc, kGrey, column.span.right - 1, top, column.span.right - 1, bottom);
    win::RECT cell = CellBox(column, top, place.rowHeight);
    if (dc.RectVisible(cell)) dc.DrawText(CellText(line.Texts, c), &cell, CellFormat(column));
  }
  if (dc.RectVisible({clip.left, bottom - 1, clip.right, bottom})) Line(dc, kGrey, clip.left, bottom - 1, clip.right, bottom - 1);
}

bool TBrowseDlg::PaintFilledRow(win::Dc& dc, const TBrowserLine& line, int32_t top, const win::RECT& clip,
                                const TGridPlace& place) {
  const int32_t bottom = top + place.rowHeight;
  const win::RECT band{std::max<int32_t>(clip.left, place.marker), top, clip.right, bottom};
  // The cells that paint, left to right; a grid line inside one of them
  // would be painted over by its fill, so such a row is painted the plain way.
  // (Every cell spans the same rows; the array is left uninitialised, as
  // only its first count entries are read.)
  struct TCell {
    size_t column;
    int32_t left, right;
  };
  TCell cells[kMaxFilledCells];
  size_t count = 0;
  const int32_t cellTop = top + 1, cellBottom = bottom - 1;
  for (size_t c = 0; c < place.columns.size(); ++c) {
    const TColumnPlace& column = place.columns[c];
    if (column.span.right <= clip.left || column.span.left >= clip.right) continue;
    const win::RECT box = CellBox(column, top, place.rowHeight);
    if (box.left >= box.right || box.top >= box.bottom || !dc.RectVisible(box)) continue;
    if (count == kMaxFilledCells || (count > 0 && box.left < cells[count - 1].right)) return false;
    cells[count++] = {c, box.left, box.right};
  }
  for (size_t c = 0; c < place.columns.size(); ++c) {
    const int32_t x = place.columns[c].span.right - 1;
    for (size_t i = 0; i < count; ++i)
      if (x >= cells[i].left && x < cells[i].right) return false;
  }
  // The band outside the cells, each cell with its text, then the lines.
  const win::Brush fill = win::CreateSolidBrush(Background);
  if (count == 0) {
    dc.FillRect(band, fill);
  } else {
    dc.FillRect({band.left, top, band.right, cellTop}, fill);
    dc.FillRect({band.left, cellBottom, band.right, bottom}, fill);
    int32_t x = band.left;
    for (size_t i = 0; i < count; ++i) {
      dc.FillRect({x, cellTop, std::min(cells[i].left, band.right), cellBottom}, fill);
      x = std::max(x, cells[i].right);
    }
    dc.FillRect({x, cellTop, band.right, cellBottom}, fill);
  }
  for (size_t i = 0; i < count; ++i) {
    win::RECT box{cells[i].left, cellTop, cells[i].right, cellBottom};
    dc.DrawTextOnFill(CellText(line.Texts, cells[i].column), &box, CellFormat(place.columns[cells[i].column]),
                      Background);
  }
  // The grid lines in one pen, as Line draws each.
  const win::Pen oldPen = dc.SelectPen(win::CreatePen(win::PS_SOLID, 1, kGrey));
  for (const TColumnPlace& column : place.columns) {
    if (column.span.right <= clip.left || column.span.left >= clip.right) continue;
    if (dc.RectVisible({column.span.right - 1, top, column.span.right, bottom})) {
      dc.MoveToEx(column.span.right - 1, top);
      dc.LineTo(column.span.right - 1, bottom);
    }
  }
  if (dc.RectVisible({clip.left, bottom - 1, clip.right, bottom})) {
    dc.MoveToEx(clip.left, bottom - 1);
    dc.LineTo(clip.right, bottom - 1);
  }
  dc.SelectPen(oldPen);
  return true;
}

const TBrowseDlg::TGridPlace& TBrowseDlg::GridPlace() const {
  TGridPlace& place = Place;
  const TPlaceKey key{ScaleChanges(), SizeChanges, ScrollX(), ColumnCount()};
  if (keepPlaces && place.valid && place.key == key) return place;
  place.header = DeviceHeight(*FormDC, HeaderUnits);
  place.rowHeight = DeviceHeight(*FormDC, RowUnits) + kRowExtraPixels;
  place.marker = DeviceWidth(MarkerUnits);
  place.columnsRight = ColumnRect(key.columns).left;
  place.columns.resize(size_t(std::max(key.columns, 0)));
  for (size_t c = 0; c < place.columns.size(); ++c)
    place.columns[c] = {ColumnRect(int32_t(c)), CellRect(int32_t(c)), AlignmentOf(DataElement(int32_t(c)))};
  place.key = key, place.valid = true;
  return place;
}

void TBrowseDlg::Paint(win::Dc& dc, bool, win::RECT& rect) {
  if (!Mask) return;
  TDataSource* source = GetDataSource();
  if (source) source->StartProtected();
  reports::TGraphicalContext context("", dc);
  win::Dc& out = *context.GetOutputDC();
  const TGridPlace& place = GridPlace();
  const int32_t header = place.header, rowHeight = place.rowHeight;
  const int32_t firstRow = rect.top < header ? -1 : (rect.top - header) / rowHeight;
  const int32_t lastRow = rect.bottom <= header ? -1 : (rect.bottom - 1 - header) / rowHeight;
  if (DisplayFlags & kBrowseMarkers)
    for (int32_t r = firstRow; r <= lastRow; ++r) PaintMarker(out, r, place);
  win::RECT clip = rect;
  clip.left = std::max<long>(clip.left, place.marker);
  if (clip.left < clip.right) {
    const int saved = out.SaveDC();
    out.IntersectClipRect(clip.left, clip.top, clip.right, clip.bottom);
    // Font 0 of the form with its colour, realised in pixels as the cell
    // editors take it, so a cell's text keeps its size while it is edited.
    if (const win::LOGFONT* font = GetScaledFont(0)) {
      out.SelectFont(*font);
      out.SetTextColor(Mask->GetFormat(0)->Font.Color);
    }
    if (rect.top < header) {
      const win::COLORREF color = out.SetTextColor(kBlack);
      for (int32_t c = 0; c <= ColumnCount(); ++c) PaintHeader(out, c, clip);
      out.SetTextColor(color);
    }
    for (int32_t r = std::max(firstRow, 0); r <= lastRow && r < int32_t(Cache.size()); ++r)
      PaintRow(out, r, clip, place);
    out.RestoreDC(saved);
  }
  if (source) source->EndProtected();
}

bool TBrowseDlg::EraseBackground(win::Dc& dc) {
  if (Background == win::CLR_INVALID) return false;
  if (Background == kxfont::kTransparentColor) return true;
  win::RECT client{};
  win::GetClientRect(GetHandle(), &client);
  const win::Brush brush = win::CreateSolidBrush(Background);
  const int32_t header = HeaderHeight(), marker = MarkerWidth();
  const int32_t rowsBottom = header + std::min<int32_t>(int32_t(Cache.size()), VisibleRows() + 1) * RowHeight();
  // Paint covers the marker column (cells below the rows too) and each row
  // across the whole width: only what lies below the rows is left.
  dc.FillRect({marker, rowsBottom, client.right, client.bottom}, brush);
  if (!Mask) {
    const int32_t columnsRight = ColumnRect(ColumnCount()).left;
    dc.FillRect({0, header, marker, client.bottom}, brush);
    dc.FillRect({std::max(marker, columnsRight), header, client.right, client.bottom}, brush);
  }
  return true;
}

// --- input ---

bool TBrowseDlg::ArrowsWanted() {
  return CurrentCtl && CurrentCtl->GetHandle() &&
         (win::SendMessage(CurrentCtl->GetHandle(), win::WM_GETDLGCODE, 0, 0) & win::DLGC_WANTARROWS);
}

void TBrowseDlg::GotoCode(int32_t code) { GotoRecord(code); }

bool TBrowseDlg::HandleKey(win::UINT key) {
  const bool ctrl = win::GetKeyState(win::VK_CONTROL) < 0, shift = win::GetKeyState(win::VK_SHIFT) < 0;
  switch (key) {
    case win::VK_HOME:
      if (!ctrl) return false;
      GotoCode(kGotoFirst);
      return true;
    case win::VK_END:
      if (!ctrl) return false;
      GotoCode(kGotoLast);
      return true;
    case win::VK_PRIOR:
    case win::VK_NEXT:
      if (ctrl || shift) return false;
      MoveBy(key == win::VK_NEXT ? VisibleRows() : -VisibleRows());
      return true;
    case win::VK_UP:
    case win::VK_DOWN:
      if (ctrl || shift || ArrowsWanted()) return false;
      GotoCode(key == win::VK_DOWN ? kGotoNext : kGotoPrevious);
      return true;
  }
  return false;
}

void TBrowseDlg::PageMove(bool forward) {
  if (!ValidateCurrentCtl(GetRecordMode() != kBrowsing)) return;
  MoveBy(forward ? VisibleRows() : -VisibleRows());
}

void TBrowseDlg::ShowCursor(uint32_t id) {
  CursorId = id;
  // Program cursors have no shape of their own on this platform; the move
  // cursors show as the system's move and no-drop shapes.
  const uint32_t shape = id == kCursorMoveHeader ? win::IDC_SIZEALL : id == kCursorMoveAway ? win::IDC_NO : id;
  win::SetCursor(win::LoadCursor(nullptr, shape));
}

void TBrowseDlg::LButtonDown(win::UINT modifiers, win::POINT point) {
  win::SetFocus(GetHandle());
  if (Handler) {
    Handler->ButtonDown(modifiers, point);
    return;
  }
  if (DisplayFlags & kBrowseSizing) {
    const int32_t border = BorderAt(point.x);
    if (border >= 0) {
      Handler = std::make_unique<TBrwColWidthHandler>(this, border, CellRect(border).left, point);
      return;
    }
  }
  const int32_t column = ColumnAt(point.x), row = RowAt(point.y);
  forms::TMaskElement* element = DataElement(column);
  if (row == -1) {
    if (element) {
      if (SetCurrentCtl(0, element) && (DisplayFlags & kBrowseSizing))
        Handler = std::make_unique<TBrwColPosHandler>(this, column, point);
    } else if (column == -1 && ValidateCurrentCtl(GetRecordMode() != kBrowsing)) {
      FocusElement(nullptr);
    }
    return;
  }
  if (row >= 0) {
    const int32_t recNo = Cache[size_t(row)]->RecNo;
    if (column == -1) {
      if (recNo > 0) GotoRecord(recNo);
      return;
    }
    if (!element) return;
    if (row != Current && (recNo <= 0 || GotoRecord(recNo) < 0)) return;
    SetCurrentCtl(0, element);
    PlaceEditor();
    return;
  }
  if (element && GetAppendMode() && GotoRecord(kGotoNew) >= 0 && GetRecordMode() == kAppending) {
    SetCurrentCtl(0, element);
    PlaceEditor();
  }
}

void TBrowseDlg::LButtonDblClk(win::UINT, win::POINT point) {
  if ((DisplayFlags & kBrowseMarkers) && ColumnAt(point.x) == -1 && RowAt(point.y) >= 0) ToggleMark();
}

void TBrowseDlg::MouseMove(win::UINT modifiers, win::POINT point) {
  if (Handler) {
    Handler->MouseMove(modifiers, point);
    return;
  }
  if (Pressed) {
    ForwardToPressed(win::WM_MOUSEMOVE, point);
    return;
  }
  if (DisplayFlags & kBrowseSizing) ShowCursor(BorderAt(point.x) >= 0 ? win::IDC_SIZEWE : win::IDC_ARROW);
}

void TBrowseDlg::LButtonUp(win::UINT modifiers, win::POINT point) {
  if (Handler) {
    Handler->ButtonUp(modifiers, point);
    Handler.reset();
    return;
  }
  if (Pressed) ForwardToPressed(win::WM_LBUTTONUP, point);
}

// --- navigation buttons ---

win::POINT TBrowseDlg::ClientToWindowPoint(win::POINT p) const {
  win::RECT window{};
  win::GetWindowRect(GetHandle(), &window);
  win::POINT origin{0, 0};
  win::ClientToScreen(GetHandle(), &origin);
  return {p.x + origin.x - window.left, p.y + origin.y - window.top};
}

void TBrowseDlg::LayoutButtons(const win::RECT& client) {
  win::RECT window{};
  win::GetWindowRect(GetHandle(), &window);
  const int32_t width = window.right - window.left;
  const int32_t border = client.left;
  Strip = {client.right, client.top + HeaderHeight(), width - border, client.bottom};
  win::RECT rects[6];
  SplitStrip(Strip, 6, rects);
  for (size_t i = 0; i < NavButtons.size(); ++i)
    NavButtons[i]->SetBounds(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
}

void TBrowseDlg::PaintButtons() {
  if (!(DisplayFlags & kBrowseButtons) || NavButtons.empty() || !GetHandle()) return;
  win::HDC dc = win::GetWindowDC(GetHandle());
  if (!dc) return;
  const win::POINT origin = ClientToWindowPoint({0, 0});
  const win::RECT beside{Strip.left, origin.y, Strip.right, Strip.top};
  if (beside.bottom > beside.top) DrawCell(*dc, beside, false);
  Line(*dc, kBlack, Strip.left - 1, origin.y, Strip.left - 1, Strip.top);
  for (auto& button : NavButtons) button->Paint(*dc);
  win::ReleaseDC(GetHandle(), dc);
}

bool TBrowseDlg::ForwardToPressed(win::UINT msg, win::POINT client) {
  TNCToolButton* button = Pressed;
  if (!button) return false;
  const win::POINT p = ClientToWindowPoint(client);
  if (msg == win::WM_MOUSEMOVE) {
    button->MouseMove(p.x, p.y);
  } else {
    button->LButtonUp(GetHandle(), p.x, p.y);
    Pressed = nullptr;
  }
  PaintButtons();
  return true;
}

bool TBrowseDlg::NcButtonDown(win::LPARAM lParam) {
  win::POINT p{win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)};
  win::ScreenToClient(GetHandle(), &p);
  const win::POINT w = ClientToWindowPoint(p);
  for (auto& button : NavButtons) {
    if (!button->HitTest(w.x, w.y)) continue;
    Pressed = button.get();
    button->LButtonDown(GetHandle(), w.x, w.y);
    RepeatDeadline = win::CurrentClock().Now() + 450;
    PaintButtons();
    return true;
  }
  return false;
}

bool TBrowseDlg::IdleAction(long) {
  if (!Pressed || !(Pressed->Style & kxtoolbar::TToolButton::kAutoRepeat)) return false;
  if (Pressed->Pressed && win::CurrentClock().Now() > RepeatDeadline + 50) {
    win::PostMessage(GetHandle(), win::WM_COMMAND, Pressed->GetCommandId(), 0);
    RepeatDeadline = win::CurrentClock().Now();
  }
  return true;
}

// --- the window ---

void TBrowseDlg::SetupWindow() {
  if ((DisplayFlags & kBrowseButtons) && NavButtons.empty()) {
    for (size_t i = 0; i < 6; ++i) {
      const uint16_t style = uint16_t((i < 3 ? 2 : 2 | 4) | (kNavButtons[i].repeats ? 0x20 : 0));
      NavButtons.push_back(std::make_unique<TNCToolButton>(this, kNavButtons[i].id, kNavButtons[i].bitmap, style));
    }
  }
  TDataDlg::SetupWindow();
  // The frame was measured before the buttons existed: they take their
  // places in the strip now.
  win::RECT client{};
  win::GetClientRect(GetHandle(), &client);
  const win::POINT origin = ClientToWindowPoint({0, 0});
  LayoutButtons({origin.x, origin.y, origin.x + client.right, origin.y + client.bottom});
}

bool TBrowseDlg::Find(fw::TEventInfo& e) {
  if ((e.id == kCmPageUp || e.id == kCmPageDown) && (e.msg == win::WM_COMMAND || e.msg == fw::kCommandEnableMsg)) {
    if (e.msg == win::WM_COMMAND && e.code == 0) {
      if (!e.probe) static_cast<TBrowseDlg*>(e.object)->PageMove(e.id == kCmPageDown);
      return true;
    }
    if (e.msg == fw::kCommandEnableMsg) {
      if (!e.probe) static_cast<fw::TCommandEnabler*>(e.enabler)->Enable(true);
      return true;
    }
  }
  return TDataDlg::Find(e);
}

bool TBrowseDlg::PreProcessMsg(win::MSG& msg) {
  if (msg.message == win::WM_KEYDOWN && HandleKey(win::UINT(msg.wParam))) return true;
  // Tab on the grid itself is left to the grid's host (rule 7).
  if (msg.message == win::WM_KEYDOWN && msg.wParam == win::VK_TAB && msg.hwnd == GetHandle()) return false;
  return TDataDlg::PreProcessMsg(msg);
}

win::LRESULT TBrowseDlg::WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  switch (msg) {
    case win::WM_HSCROLL: HScroll(win::LOWORD(wParam), int16_t(win::HIWORD(wParam))); return 0;
    case win::WM_VSCROLL: return 0;
    case win::WM_LBUTTONDOWN: LButtonDown(win::UINT(wParam), fw::PointOf(lParam)); return 0;
    case win::WM_LBUTTONDBLCLK: LButtonDblClk(win::UINT(wParam), fw::PointOf(lParam)); return 0;
    case win::WM_MOUSEMOVE: MouseMove(win::UINT(wParam), fw::PointOf(lParam)); return 0;
    case win::WM_LBUTTONUP: LButtonUp(win::UINT(wParam), fw::PointOf(lParam)); return 0;
    case win::WM_SIZE: {
      const win::LRESULT result = TDataDlg::WindowProc(msg, wParam, lParam);
      SizeChanged();
      return result;
    }
    case win::WM_ERASEBKGND: return EraseBackground(*reinterpret_cast<win::Dc*>(wParam)) ? 1 : 0;
    case win::WM_NCCALCSIZE: {
      const win::LRESULT result = TDataDlg::WindowProc(msg, wParam, lParam);
      // The buttons take the vertical bar's place, which the default took off.
      if (DisplayFlags & kBrowseButtons) {
        auto* r = reinterpret_cast<win::RECT*>(lParam);
        if (GetHandle()) LayoutButtons(*r);
      }
      return result;
    }
    case win::WM_NCHITTEST: {
      const win::LRESULT hit = TDataDlg::WindowProc(msg, wParam, lParam);
      if (hit == win::HTBORDER && (DisplayFlags & kBrowseButtons)) {
        win::RECT window{};
        win::GetWindowRect(GetHandle(), &window);
        const win::POINT p{win::GET_X_LPARAM(lParam) - window.left, win::GET_Y_LPARAM(lParam) - window.top};
        if (p.x >= Strip.left && p.x < Strip.right && p.y >= Strip.top && p.y < Strip.bottom) return win::HTVSCROLL;
      }
      return hit;
    }
    case win::WM_NCLBUTTONDOWN:
    case win::WM_NCLBUTTONDBLCLK:
      if (wParam == win::WPARAM(win::HTVSCROLL) && (DisplayFlags & kBrowseButtons) && NcButtonDown(lParam)) return 0;
      break;
    case win::WM_NCPAINT: {
      const win::LRESULT result = TDataDlg::WindowProc(msg, wParam, lParam);
      PaintButtons();
      return result;
    }
    case win::WM_TIMER:
      if (wParam == kxtoolbar::TToolButton::kRepeatTimer) {
        if (Pressed) Pressed->RepeatCommand(GetHandle());
        return 0;
      }
      break;
    case win::WM_CAPTURECHANGED:
      if (Pressed) {
        win::POINT p = win::GetCursorPos();
        win::ScreenToClient(GetHandle(), &p);
        ForwardToPressed(win::WM_LBUTTONUP, p);
      }
      return 0;
    case win::WM_MOUSEWHEEL: {
      GotoCode(int16_t(win::HIWORD(wParam)) < 0 ? kGotoNext : kGotoPrevious);
      break;
    }
    case kMsgMaskNavigate:
      if (int32_t(wParam) == -3 || int32_t(wParam) == 3) {
        GotoCode(int32_t(wParam) == 3 ? kGotoNext : kGotoPrevious);
        return 1;
      }
      break;
  }
  return TDataDlg::WindowProc(msg, wParam, lParam);
}

}  // namespace dataviews
