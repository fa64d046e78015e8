// The table browser's mouse handlers for its columns and its navigation
// buttons.
//
// A column handler lives from a button press to the next release: the
// browser makes one on a press (on a column border: resizing; on a header
// cell: moving) and hands it every mouse message until the release, after
// which it deletes it. The six navigation buttons stand in the browser's
// frame, in the place of the vertical scroll bar, below the header.
//
// What always holds:
//   1. A handler holds the mouse capture for its whole life and gives it
//      back when it is deleted.
//   2. The resizing line is drawn with R2_NOT, so drawing it twice at one x
//      leaves the pixels as they were: at any moment at most one line is
//      shown, and none once the handler is gone.
//   3. A release left of the column's left edge removes the column only
//      with display flag 16; otherwise the column gets at least the marker
//      column's width. A header press that never leaves the 5-pixel box
//      around its start only selected the column: no move follows.
//   4. A column move changes pages 0 and 1 alike, so column i stays element
//      i of both.
//   5. Navigation buttons keep their rectangles in window coordinates; a
//      client point is converted before any test.
#pragma once

#include <cstdint>

#include "platform/win/winuser.h"
#include "runtime/toolkit/kxtoolbar.h"

namespace dataviews {

class TBrowseDlg;

// Cursor resources of a column move: over the header, elsewhere.
constexpr uint32_t kCursorMoveHeader = 10705, kCursorMoveAway = 10704;
// The distance the mouse must leave the start point before a move begins.
constexpr int32_t kMoveThreshold = 5;

class TBrwMouseHandler {
 public:
  explicit TBrwMouseHandler(TBrowseDlg* browser) : Browser(browser) {}
  virtual ~TBrwMouseHandler() = default;
  TBrwMouseHandler(const TBrwMouseHandler&) = delete;
  TBrwMouseHandler& operator=(const TBrwMouseHandler&) = delete;

  virtual void MouseMove(win::UINT modifiers, win::POINT point) = 0;
  virtual void ButtonDown(win::UINT, win::POINT) {}
  virtual void ButtonUp(win::UINT modifiers, win::POINT point) = 0;

 protected:
  TBrowseDlg* Browser;
};

class TBrwColWidthHandler : public TBrwMouseHandler {
 public:
  // column: the column whose right border was pressed; cellLeft: the left
  // of its cell in client pixels.
  TBrwColWidthHandler(TBrowseDlg* browser, int32_t column, int32_t cellLeft, win::POINT start);
  ~TBrwColWidthHandler() override;

  void MouseMove(win::UINT modifiers, win::POINT point) override;
  void ButtonUp(win::UINT modifiers, win::POINT point) override;
  int32_t GetLineX() const { return LineX; }

 private:
  void DrawLine();
  int32_t LineX;
  int32_t Column;
  int32_t Left;
  bool LineShown = false;
};

class TBrwColPosHandler : public TBrwMouseHandler {
 public:
  TBrwColPosHandler(TBrowseDlg* browser, int32_t column, win::POINT start);
  ~TBrwColPosHandler() override;

  void MouseMove(win::UINT modifiers, win::POINT point) override;
  void ButtonUp(win::UINT modifiers, win::POINT point) override;
  bool IsMoving() const { return Moving; }

 private:
  win::POINT Start;
  int32_t Column;
  bool Moving = false;
};

// A tool button in the non-client area of its window.
class TNCToolButton : public kxtoolbar::TToolButton {
 public:
  TNCToolButton(fw::TWindow* host, int id, const char* bitmapName, uint16_t style);
  uint16_t GetCommandId() const { return Id; }
};

// The navigation buttons top to bottom: command, bitmap, auto-repeat.
struct TNavButtonDef {
  int id;
  const char* bitmap;
  bool repeats;
};
extern const TNavButtonDef kNavButtons[6];

// The rectangles of the buttons in a strip (window coordinates), each
// taking the remaining height divided by the remaining buttons.
void SplitStrip(const win::RECT& strip, int count, win::RECT* out);

}  // namespace dataviews
