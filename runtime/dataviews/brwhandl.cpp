// The browser's column handlers and navigation buttons (see brwhandl.h).
#include "runtime/dataviews/brwhandl.h"

#include <algorithm>
#include <cstdlib>

#include "platform/win/cursor.h"
#include "platform/win/input.h"
#include "runtime/dataviews/browsedl.h"

namespace dataviews {

// Third field: auto-repeat, set only for the four buttons that step by a row or a page, not for
// the jumps to the first and last record.
const TNavButtonDef kNavButtons[6] = {
    {kCmFirstRecord, "BRWERSTEZEILE", false},   {kCmPageUp, "BRWVORHERIGESEITE", true},
    {kCmPreviousRecord, "BRWVORHERIGEZEILE", true}, {kCmNextRecord, "BRWNAECHSTEZEILE", true},
    {kCmPageDown, "BRWNAECHSTESEITE", true},    {kCmLastRecord, "BRWLETZTEZEILE", false}};

// Each button gets the remaining height divided by the buttons left, so the rounding remainder
// falls to the lower ones and the last ends exactly at strip.bottom: 0 to 100 split 6 ways gives
// 16, 16, 17, 17, 17, 17.
void SplitStrip(const win::RECT& strip, int count, win::RECT* out) {
  int top = strip.top;
  for (int i = 0; i < count; ++i) {
    const int height = (strip.bottom - top) / (count - i);
    out[i] = {strip.left, top, strip.right, top + height};
    top += height;
  }
}

TNCToolButton::TNCToolButton(fw::TWindow* host, int id, const char* bitmapName, uint16_t style)
    : kxtoolbar::TToolButton(host, 0, 0, id, platform::ResId(bitmapName)) {
  Style = style;
}

// --- resizing ---

TBrwColWidthHandler::TBrwColWidthHandler(TBrowseDlg* browser, int32_t column, int32_t cellLeft, win::POINT start)
    : TBrwMouseHandler(browser), LineX(start.x), Column(column), Left(cellLeft) {
  win::SetCapture(Browser->GetHandle());
  DrawLine();
}

TBrwColWidthHandler::~TBrwColWidthHandler() {
  if (LineShown) DrawLine();
  win::ReleaseCapture();
}

void TBrwColWidthHandler::DrawLine() {
  win::HDC dc = win::GetDC(Browser->GetHandle());
  // Without a DC, LineShown keeps its value, so it still matches what the screen shows.
  if (!dc) return;
  dc->SetROP2(win::R2_NOT);
  dc->MoveToEx(LineX, 0);
  dc->LineTo(LineX, 1000);
  win::ReleaseDC(Browser->GetHandle(), dc);
  LineShown = !LineShown;
}

void TBrwColWidthHandler::MouseMove(win::UINT, win::POINT point) {
  if (LineShown) DrawLine();
  LineX = point.x;
  DrawLine();
}

void TBrwColWidthHandler::ButtonUp(win::UINT, win::POINT point) {
  // The line goes before the columns change, so no repaint meets it.
  if (LineShown) DrawLine();
  // A release left of the cell would make a negative width: with the removal flag the column goes,
  // otherwise the floor below applies.
  if (point.x < Left && (Browser->GetDisplayFlags() & kBrowseRemoveColumns)) {
    Browser->RemoveColumn(Column);
    return;
  }
  // Pixels past the cell's left edge become the browser's width units, never fewer than
  // MarkerUnits.
  const int32_t width = std::max(Browser->LogicalWidth(point.x - Left), Browser->MarkerUnits);
  Browser->SetColumnWidth(Column, width);
}

// --- moving ---

TBrwColPosHandler::TBrwColPosHandler(TBrowseDlg* browser, int32_t column, win::POINT start)
    : TBrwMouseHandler(browser), Start(start), Column(column) {
  win::SetCapture(Browser->GetHandle());
}

TBrwColPosHandler::~TBrwColPosHandler() {
  if (Moving) Browser->ShowCursor(win::IDC_ARROW);
  win::ReleaseCapture();
}

void TBrwColPosHandler::MouseMove(win::UINT, win::POINT point) {
  // A start of (100, 10) moved to (104, 13) is still a press; (106, 10) begins the move.
  if (!Moving && (std::abs(point.x - Start.x) > kMoveThreshold || std::abs(point.y - Start.y) > kMoveThreshold)) {
    Moving = true;
    Browser->ShowCursor(kCursorMoveHeader);
  }
  if (!Moving) return;
  win::RECT client{};
  win::GetClientRect(Browser->GetHandle(), &client);
  const bool overHeader = point.x >= client.left && point.x < client.right && point.y >= client.top &&
                          point.y < Browser->HeaderHeight();
  Browser->ShowCursor(overHeader ? kCursorMoveHeader : kCursorMoveAway);
}

void TBrwColPosHandler::ButtonUp(win::UINT, win::POINT point) {
  if (!Moving || point.x == Start.x || point.y <= 0 || point.y >= Browser->HeaderHeight()) return;
  // The target is the last column whose left edge is at or before the release: lefts 0, 50, 120
  // and x 80 give column 1.
  int32_t target = Browser->ColumnCount() - 1;
  while (target > 0 && Browser->ColumnRect(target).left > point.x) --target;
  if (target != Column) Browser->MoveColumn(Column, std::max(target, 0));
}

}  // namespace dataviews
