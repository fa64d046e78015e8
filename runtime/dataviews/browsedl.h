// The table browser: a record view that shows the records of its data
// source as a grid, one row per record and one column per element of its
// form, around the current record.
//
// The form has two pages: page 0 holds one title element per column (the
// header row), page 1 one data element per column (the template of a row);
// column i is element i of both pages. The current page is always page 1,
// so the control of the current column is the record view's current control,
// laid over the cell of the current row: a cell is edited, validated and
// written exactly as a field of a form. The cell's grid lines frame that
// control; it draws no frame of its own inside them.
//
// Geometry, in form units until it is converted for the screen (so the grid
// follows the form's zoom): the column gap is 20; the marker column at the
// left is 4 gaps wide (0 when it is hidden); column c spans from the marker
// width plus the earlier columns' widths and gaps to that plus its own width
// and one gap, and its cell is the span less half a gap on the left and the
// rest of the gap on the right; the column after the last spans 50. The
// header is the tallest title plus 20 (0 when the header is hidden), a row
// the tallest data element, plus 3 pixels; a relation field counts as one
// line there (its cell shows one line, never the list of related records
// it shows on a form), so a column of one does not make every row as high
// as that list. Titles and cells are drawn in the
// form's font 0 exactly as the record view realises it for its controls
// (GetScaledFont), so a cell's text keeps its size while it is edited; when
// the form's fonts change (ReloadPage) the columns are measured again.
// What the geometry comes to in pixels is worked out once (GridPlace) and
// kept while the form's mapping (SetScale), the measured sizes, the
// horizontal scroll and the column count stay as they were.
//
// What always holds:
//   1. The row cache holds the records of the visible rows plus one, in
//      order, line 0 the topmost visible row; Current is the index of the
//      source's current record in it, -1 only while there is none (an empty
//      table). A line of record number 0 is the record being appended.
//      A reload fills every visible row the order has records for: where
//      fewer records follow the current one than rows lie below it (the
//      last records of the order, or of the marked records' view), the
//      records before it fill the rows above.
//   2. Reading rows never moves the source for good: the browser reads
//      inside the source's continuous read (no notification reaches any
//      view meanwhile, none is sent after it) and always returns the source
//      to the record it was on; a move that fails only ends the reading.
//      A step that another program's change of the table cut short ends it
//      too, but is no end of the order: the rows read so far stay, those
//      below stay empty rather than taking the records above, and the
//      engine's error shows in a box once for the whole reading (one move,
//      reload or shift, however many steps it made).
//   3. A step of one row reads at most one record: within the visible rows
//      it repaints the two marker cells only; one row past either edge
//      scrolls the row area by exactly one row and reads the record that
//      came in (the controls scroll along, so the cell editor's picture
//      never stays behind on another row before it is placed again). Every other move past the window reloads the cache (first:
//      the row at the top; last: at the bottom; any other jump: centred)
//      and repaints the columns of the rows; a marker cell only when what
//      it shows changed, and what lies right of the last column only in
//      the rows that gained or lost their line (it is the same in every
//      row that holds one). On rows of a background colour of their own,
//      the rows that show a line before and after repaint only the columns
//      of pixels where some cell's new text paints otherwise than its old
//      one, from the first such row to the last (paging through numbered
//      records mostly changes a few digits); where each cell paints over
//      its own fill, with no grid line across one, those boxes are painted
//      at once instead, where no control lies over them, with the pixels a
//      paint of the whole window gives them. A row on a background colour
//      paints each of its pixels once (the cells' texts over their fill in
//      one pass), with the pixels of the fill and the texts one over the other.
//   4. Horizontal scrolling always puts a column's left edge at the marker
//      column's right edge; the marker column and the header's height never
//      scroll. Vertical scroll bar requests are ignored.
//   5. All record navigation goes through the record view's go-to and
//      move-by operations, which write a pending record first: a refused
//      move leaves the rows and the current row as they were.
//   6. At most one column handler exists at a time; while it does, the
//      mouse belongs to it.
//   7. The keyboard that comes into the grid from outside (TakeKeyboard)
//      lands in a cell whenever there is a row: in the current cell's
//      control, else in the first column's of the current row, so the user
//      sees where it is. Tab on the grid itself (no row, no cell) is not the
//      grid's: it goes on to whoever hosts the grid. The keyboard the grid
//      holds itself while it has no row goes into a cell as soon as a row
//      comes (a record appended to an empty table, the first record read
//      in), so what the user types next lands in the new row: for a record
//      being entered, in the first column that takes input when the
//      current one takes none (an automatic number).
//   8. A control shows only over the current row's cell of the current
//      column, and only while that column is current: every other control
//      (a memo's or a picture's, which stay made while the focus is
//      elsewhere and load each record the source comes to) is hidden
//      whenever the editor is placed, so a text shown in the grid or typed
//      into it always belongs to the row it is shown in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/dataviews/brwhandl.h"
#include "runtime/dataviews/datadlg.h"
#include "runtime/toolkit/kxscroll.h"

namespace dataviews {

// Display flags of a browser.
constexpr uint32_t kBrowseHeader = 1, kBrowseButtons = 2, kBrowseMarkers = 4, kBrowseSizing = 8,
                   kBrowseRemoveColumns = 16;

// The browser's commands of its page buttons.
constexpr int kCmPageUp = 10711, kCmPageDown = 10714;

// Geometry in form units.
constexpr int32_t kColumnGap = 20, kFillerWidth = 50, kEmptyPageHeight = 40, kHeaderExtra = 20;
// Pixels added to a row's height.
constexpr int32_t kRowExtraPixels = 3;

// One cached row: the cell texts in column order, the record number (0 for
// the record being appended) and whether the record is marked.
class TBrowserLine : public kxobject::TKxObject {
 public:
  std::vector<std::string> Texts;
  int32_t RecNo = 0;
  bool Marked = false;
};

class TBrowseDlg : public TDataDlg {
 public:
  // The data source is the form's. A form with one page gets an empty
  // second page.
  TBrowseDlg(fw::TWindow* parent, const platform::ResId& resource, const char* caption, forms::TMask* mask,
             bool ownsMask);
  ~TBrowseDlg() override;

  // --- what the record view asks of the browser ---
  bool SelectPage(int32_t code) override;
  void DataSetChanged() override;
  void RecordStepped() override { MovedBy(1); }
  void RecordSteppedBy(int32_t count) override;
  void RecordMoved(int32_t recNo) override;
  void RecordPosted() override;
  void RecordDeleted() override;
  void RecordModeEnded() override;
  void MarksChanged(int32_t recNo) override;
  void FieldChanged(int32_t fieldNo) override;
  void ElementSelected(int32_t index) override;
  void ElementRect(const forms::TMaskElement& element, kxobject::TRect& rect) override;
  void ScrollIntoView(const kxobject::TRect& rect) override;
  // The current column's control lies in its cell, framed by the grid lines.
  bool ControlsInCells() const override { return true; }
  void Rebuild() override;
  // The page is the grid's columns: measured again (the form's fonts may
  // have changed) and the rows read and painted anew.
  void ReloadPage() override { ColumnsChanged(); }
  bool FocusElement(forms::TMaskElement* element) override;
  // The keyboard came into the grid from outside (rule 7).
  void TakeKeyboard();
  void Paint(win::Dc& dc, bool erase, win::RECT& rect) override;
  // Whether a move past the window paints the changed parts of its cells
  // at once (rule 3) rather than leaving them to the next paint; off, the
  // route it is compared with.
  static inline bool paintChangesAtOnce = true;
  // How many cells were painted so (the tests see that the route was taken).
  static inline uint64_t cellsPaintedAtOnce = 0;
  // Whether the grid's places (where its rows, columns and cells lie in
  // pixels) are kept from one move to the next while nothing they follow
  // from changed; off, they are worked out for every use, the route the
  // kept ones are compared with.
  static inline bool keepPlaces = true;

  // --- columns ---
  int32_t ColumnCount() const;
  // The title (page 0) and data (page 1) elements of a column; null outside.
  forms::TMaskElement* TitleElement(int32_t column) const;
  forms::TMaskElement* DataElement(int32_t column) const;
  // Recomputes the sizes, refills and repaints after the columns changed.
  void ColumnsChanged();
  // Inserts a column of a title and a data element at index.
  void InsertColumn(int32_t index, forms::TMaskElement* title, forms::TMaskElement* data);
  // Takes column c out of both pages (deleted) and runs ColumnsChanged.
  void RemoveColumn(int32_t column);
  // Moves column from to index to on both pages.
  void MoveColumn(int32_t from, int32_t to);
  // Gives column c the width (form units) on both pages.
  void SetColumnWidth(int32_t column, int32_t width);
  // Draws the header cell of column pressed and scrolls it into view.
  void SelectColumn(int32_t column);

  // --- geometry (client pixels unless named otherwise) ---
  // The column's span in form units (column -1: the marker column; the
  // column after the last: the filler).
  void ColumnSpan(int32_t column, int32_t& left, int32_t& right) const;
  // The span and the cell of a column on the screen, scrolled.
  win::RECT ColumnRect(int32_t column) const;
  win::RECT CellRect(int32_t column) const;
  int32_t HeaderHeight() const;
  int32_t RowHeight() const;
  // The height of a line of text in the form's font of that format index,
  // as the record view realises it in pixels.
  int32_t LineHeightOf(int16_t format);
  int32_t MarkerWidth() const;
  int32_t VisibleRows() const;
  // The column at x (-1 the marker column, -2 past the filler) and the row
  // at y (-1 the header, -2 below the cached rows).
  int32_t ColumnAt(int32_t x) const;
  int32_t RowAt(int32_t y) const;
  // The column whose right border lies under x (the gap between two cells),
  // -1 for none; the marker column never answers.
  int32_t BorderAt(int32_t x) const;
  // Converts a form-unit width to pixels, and pixels back.
  int32_t DeviceWidth(int32_t logical) const;
  int32_t LogicalWidth(int32_t device) const;
  int32_t HeaderLogical() const { return HeaderUnits; }

  // --- the rows ---
  const std::vector<std::unique_ptr<TBrowserLine>>& Lines() const { return Cache; }
  int32_t GetCurrentRow() const { return Current; }
  int32_t GetSelectedColumn() const { return SelectedColumn; }
  uint32_t GetDisplayFlags() const { return DisplayFlags; }
  void SetDisplayFlags(uint32_t flags);
  // Reloads the rows with the current record at index row (as far as
  // records exist above it).
  void ReloadRows(int32_t row);
  // The record view moved the source by n records.
  void MovedBy(int32_t n);

  // --- input ---
  // The browser's keys (after the record view's): true when taken.
  bool HandleKey(win::UINT key);
  void LButtonDown(win::UINT modifiers, win::POINT point);
  void LButtonDblClk(win::UINT modifiers, win::POINT point);
  void MouseMove(win::UINT modifiers, win::POINT point);
  void LButtonUp(win::UINT modifiers, win::POINT point);
  void HScroll(win::UINT code, int thumb);
  // Moves by the visible row count (down when forward), after the current
  // control gave up its edit.
  void PageMove(bool forward);
  // The active column handler (null for none) and its end.
  TBrwMouseHandler* GetMouseHandler() const { return Handler.get(); }
  void EndMouseHandler() { Handler.reset(); }
  // The cursor the browser asked for last (an IDC_* or a cursor resource id).
  uint32_t GetCursorId() const { return CursorId; }
  void ShowCursor(uint32_t id);

  // --- navigation buttons ---
  // Auto-repeat of a held button; true while one is held.
  bool IdleAction(long idleCount);
  const std::vector<std::unique_ptr<TNCToolButton>>& Buttons() const { return NavButtons; }
  TNCToolButton* GetPressedButton() const { return Pressed; }
  // The strip of the navigation buttons in window coordinates.
  win::RECT ButtonStrip() const { return Strip; }

 protected:
  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;
  bool PreProcessMsg(win::MSG& msg) override;
  win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;

 private:
  friend class TBrwColWidthHandler;
  friend class TBrwColPosHandler;

  // Measures both pages and lays their elements side by side.
  void ComputeSizes();
  int32_t MeasurePage(int32_t index, int32_t extra);
  // Reads the source's current record as a line.
  std::unique_ptr<TBrowserLine> ReadLine();
  // Finds for each column the source's field it shows as it stands (0: read
  // through the element): ColumnFields. A reading of many lines does it once.
  void ResolveColumns();
  // Reads up to count records from the source's current one on (leaving it
  // on the last one read) into spare lines (or new ones), by the columns'
  // fields as ColumnFields last found them, and inserts them at index at of
  // the cache. Answers how many it read.
  int32_t ReadLines(int32_t count, size_t at);
  // A step's answer while rows are read: whether it moved; a step cut short
  // is noted for the box at the reading's end (rule 2).
  bool Stepped(int32_t answer);
  // The reading of rows: the outermost one shows the box of the steps cut
  // short inside it, once (rule 2).
  class TRowReading {
   public:
    explicit TRowReading(TBrowseDlg& browser) : Browser(browser) { ++Browser.RowReadings; }
    ~TRowReading();
    TRowReading(const TRowReading&) = delete;
    TRowReading& operator=(const TRowReading&) = delete;

   private:
    TBrowseDlg& Browser;
  };
  // Hands the cached lines [from, to) to the spare lines (they stay in the
  // cache as empty places).
  void DropLines(size_t from, size_t to);
  // Moves the window of cached rows to start at old index first (relative
  // to the old top) with count rows; row is the old index of the source's
  // current record and becomes its new index.
  void ShiftWindow(int32_t& row, int32_t first, int32_t count);
  // The line of a record number, -1 for none.
  int32_t LineOf(int32_t recNo) const;
  // The record view placed or moved: controls, editor and status follow.
  void AfterMove();
  // The first row came to a grid that held the keyboard itself (it had no
  // row): the keyboard goes into the row's cell (rule 7), for a record being
  // entered the first cell that takes input when the current one does not.
  void KeyboardToFirstRow();
  // A cell of the current row is painted again unless a move just left
  // every row showing its line (the cells look the same whichever row is
  // current: only the marker cells tell it, and the move repainted those).
  void RedrawElement(forms::TMaskElement& element) override;
  // Puts the current column's control over the cell of the current row
  // and hides every other control (rule 8).
  void PlaceEditor();
  void SizeChanged();
  void ScrollToColumn(int32_t column);
  int32_t ScrollX() const;
  int32_t TotalWidth() const;
  void InvalidateRow(int32_t row, bool markerOnly);
  // Where the grid's parts lie in pixels, worked out once for a paint: a
  // column's span, its cell (left and right only) and its text's alignment.
  struct TColumnPlace {
    win::RECT span, cell;
    uint32_t align;
  };
  // What the places were worked out for: they hold as long as the form's
  // mapping, the measured sizes, the horizontal scroll and the column count
  // are these.
  struct TPlaceKey {
    uint32_t scale = 0, sizes = 0;
    int32_t scrollX = 0, columns = -1;
    bool operator==(const TPlaceKey&) const = default;
  };
  struct TGridPlace {
    int32_t header = 0, rowHeight = 0, marker = 0;
    // The left edge of the column after the last (the filler).
    int32_t columnsRight = 0;
    std::vector<TColumnPlace> columns;
    TPlaceKey key;
    bool valid = false;
  };
  // What a row's marker cell shows: no line, a line, a marked line or the
  // current line (which shows no mark).
  static constexpr int8_t kNoLine = -1, kPlainLine = 0, kMarkedLine = 1, kCurrentLine = 2;
  int8_t MarkerState(int32_t row) const;
  // What the rows that meet the client area show, top first: their marker
  // states and, for the first lines rows, their cells' texts (the vectors
  // keep their storage from one move to the next).
  struct TRowsShown {
    std::vector<int8_t> states;
    std::vector<std::vector<std::string>> texts;
    size_t lines = 0;
    // Nothing shown is known (the rows' pixels moved).
    void Forget();
  };
  // Takes what the rows show now into Before and answers it. The texts of
  // the lines outside [keepFrom, keepTo), which the move that follows drops
  // (their texts are all read afresh should they be used again), are taken
  // over rather than copied.
  TRowsShown& RowsShown(size_t keepFrom = 0, size_t keepTo = 0);
  // The rows below the header after their lines changed, erased; the header
  // stays as it is. shown holds what the rows showed before (empty when
  // their pixels moved since): a row that showed a line and still does
  // keeps its marker cell when its state is the same and what lies right of
  // the last column, which is the same whatever it holds; on rows of a
  // background colour of their own, such rows repaint one band over the
  // pixels where their cells' texts paint otherwise (DrawTextChange).
  void InvalidateRows(const TRowsShown& shown);
  // Whether a row's cells, each painted over its own fill, never overlap
  // each other or a grid line (as PaintFilledRow needs them).
  static bool CellsPaintApart(const TGridPlace& place);
  // The rectangle of a row's cell in a column, and how its text is drawn.
  static win::RECT CellBox(const TColumnPlace& column, int32_t top, int32_t rowHeight);
  static uint32_t CellFormat(const TColumnPlace& column);
  // The text a line of these texts shows in a column.
  static const std::string& CellText(const std::vector<std::string>& texts, size_t column);
  void ScrollRows(int32_t rows);
  // Painting parts.
  // Worked out into Place when its key changed since (a move between two
  // pages changes none of it), else Place as it stands.
  const TGridPlace& GridPlace() const;
  void PaintMarker(win::Dc& dc, int32_t row, const TGridPlace& place);
  void PaintHeader(win::Dc& dc, int32_t column, const win::RECT& clip);
  void PaintRow(win::Dc& dc, int32_t row, const win::RECT& clip, const TGridPlace& place);
  // A row on the browser's background colour painted as PaintRow paints it,
  // each pixel once: the band's fill outside the cells, each cell's text on
  // its fill (DrawTextOnFill), then the grid lines. False, with nothing
  // painted, when a grid line crosses a cell or the row has more cells
  // than kMaxFilledCells.
  static constexpr size_t kMaxFilledCells = 64;
  bool PaintFilledRow(win::Dc& dc, const TBrowserLine& line, int32_t top, const win::RECT& clip,
                      const TGridPlace& place);
  bool EraseBackground(win::Dc& dc);
  // Navigation buttons: layout, painting and the mouse.
  void LayoutButtons(const win::RECT& client);
  void PaintButtons();
  win::POINT ClientToWindowPoint(win::POINT p) const;
  bool ForwardToPressed(win::UINT msg, win::POINT client);
  bool NcButtonDown(win::LPARAM lParam);
  bool ArrowsWanted();
  void GotoCode(int32_t code);

  std::unique_ptr<TBrwMouseHandler> Handler;
  std::vector<std::unique_ptr<TBrowserLine>> Cache;
  // Lines out of the cache, whose texts' storage the next lines read reuse.
  std::vector<std::unique_ptr<TBrowserLine>> Spare;
  // The lines ReadLines reads before they go into the cache (empty between
  // its calls; kept for its storage).
  std::vector<std::unique_ptr<TBrowserLine>> Reading;
  // The field each column shows by number, 0 for one read through its element.
  std::vector<int32_t> ColumnFields;
  int32_t HeaderUnits = 0, RowUnits = 0, MarkerUnits = 0;
  uint32_t DisplayFlags = kBrowseHeader | kBrowseButtons | kBrowseMarkers;
  int32_t Current = -1;
  // The readings of rows under way, and whether a step inside them was cut
  // short (rule 2).
  int32_t RowReadings = 0;
  bool RowsCutShort = false;
  int32_t SelectedColumn = -1;
  std::vector<std::unique_ptr<TNCToolButton>> NavButtons;
  TNCToolButton* Pressed = nullptr;
  uint64_t RepeatDeadline = 0;
  win::RECT Strip{};
  kxobject::TRectScroller RectScroller;
  win::COLORREF Background;
  uint32_t CursorId = 0;
  bool Shown = false;
  TRowsShown Before;
  // While a move's refresh of the record runs: every row shows its line.
  bool RowsShowLines = false;
  // The grid's places as GridPlace last worked them out, and how often the
  // sizes were measured (ComputeSizes), part of their key.
  mutable TGridPlace Place{};
  uint32_t SizeChanges = 0;
  // The changed cells' band InvalidateRows gathers and the boxes of the
  // shown controls it keeps clear of, their storage kept.
  win::Region::Band Changes{};
  std::vector<win::RECT> ControlBoxes;
};

}  // namespace dataviews
