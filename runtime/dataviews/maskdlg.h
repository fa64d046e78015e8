// The form window: the record view that shows a form page by page, with the
// pages' selection conditions, scrolling over pages larger than the window
// and painting of the elements through the graphical output context.
//
// What always holds:
//   1. PageIndex names the page shown (CurrentPage); it changes only through
//      ShowPage, which SelectPage and ReloadPage call. A page is selectable
//      when form events are off, when it has no condition, or when its
//      condition holds on the current record (its selection answers 0).
//   2. SelectPage tells the parent (message 1369: old index in the low word,
//      new one in the high word) only when the page really changed; asking
//      for the page shown answers true and sends nothing.
//   3. Scroll ranges are never negative: a window at least as large as the
//      first page has none, and its scroll bars stay off.
//   4. Painting converts the paint rectangle to form units and draws only
//      the elements of the page shown that meet it, inside the data source's
//      protected bracket; an element without a control draws its content.
//   5. Controls and the tip's rectangle tools stand where their elements
//      are shown: every scroll re-places them at the new offset, so that
//      what is placed while the page is scrolled lands on the page's point.
//   6. LayoutPage moves the anchored edges of the page's elements to the
//      client rectangle less 2 mm (20 form units) on each side; a moved
//      element's old and new areas are painted again (a control's own area
//      only when it is a button) and its control is re-placed. A window too
//      small for an element leaves it empty, never inverted.
//   7. Another page is always shown from its top left corner: a scroll the
//      last page needed (its focus scrolled into view) never shifts the next.
//   8. A page shown gives the keyboard to its first element that takes
//      input in the record mode; while editing, a page where none does gives
//      it to its first element when that is a grid, else to the view.
//   9. A modal run's window is centred on the screen with a client area of
//      the form's size, inside the screen: a scroll bar shows only along a
//      direction where the form does not fit (the other direction gets
//      room for that bar when the screen has it).
//  10. A click on a scroll bar's arrow moves a line (the bar's width or
//      height), one on its track a page: what the client shows less a line,
//      as the program's other scrolling windows page.
#pragma once

#include <cstdint>

#include "runtime/dataviews/datadlg.h"
#include "runtime/forms/maskelem.h"

namespace dataviews {

class TMaskDlg : public TDataDlg {
 public:
  TMaskDlg(fw::TWindow* parent, const platform::ResId& resource, const char* caption, forms::TMask* mask,
           bool ownsMask);

  bool SelectPage(int32_t code) override;
  int32_t GetPageCount() override { return Mask ? Mask->Count : 0; }
  void ReloadPage() override;
  void DataSetChanged() override;
  void RecordStepped() override;
  void RecordMoved(int32_t recNo) override;
  void MarksChanged(int32_t recNo) override;
  void ElementRect(const forms::TMaskElement& element, kxobject::TRect& rect) override;
  void ScrollIntoView(const kxobject::TRect& rect) override;
  void Rebuild() override;
  void LayoutPage() override;
  void Paint(win::Dc& dc, bool erase, win::RECT& rect) override;

  void ShowPage(int32_t index);
  // The next selectable page from from (exclusive) in the direction; -1
  // when there is none (without wrap past either end).
  int32_t NextSelectablePage(int32_t from, bool forward, bool wrap);
  bool IsPageSelectable(int32_t index);
  // The element the user clicks at a client point: the first data field or
  // embedded view containing it becomes current; else an element with an
  // action there runs it. False when the point hits nothing of that kind.
  bool ClickAt(win::POINT point);

 protected:
  void SetupWindow() override;
  win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;

 private:
  // The page's scroller: each scroll re-places controls and tools (rule 5).
  class TPageScroller : public fw::TScroller {
   public:
    explicit TPageScroller(TMaskDlg* dlg) : fw::TScroller(dlg, 1, 1, 10, 10), Dlg(dlg) {}
    void ScrollTo(long x, long y) override;
    void SetPageSize() override;  // rule 10

   private:
    TMaskDlg* Dlg;
  };
  TPageScroller OwnScroller;
  // The anchored edges of the page's elements go to the client rectangle
  // less the margin (rule 6).
  void MoveAnchoredEdges(const win::RECT& client);
  // The element a page shown gives the keyboard to; null: the view keeps it
  // (rule 8).
  forms::TMaskElement* FirstFocusOfPage();
};

}  // namespace dataviews
