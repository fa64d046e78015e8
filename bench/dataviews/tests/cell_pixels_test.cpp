// The check behind the browser benchmark's pixel comparison: a page of the
// browser's cells (a name left aligned, an amount right aligned) painted by
// DrawTextOnFill on a bitmap and by Cairo on its surface, the same face and
// size, compared cell by cell. A page painted right passes; a page with one
// wrong glyph, or one cell's text a pixel out of place, fails and names that
// cell, however many cells around it agree. Not timed: the benchmark's
// times are its own business.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/dataviews/cell_pixels.h"
#include "platform/fonts/font.h"
#include "platform/gdi/dc.h"
#include "platform/win/paint.h"

namespace {

constexpr int kRows = 28, kRowHeight = 20, kWidth = 400;
constexpr int kNameLeft = 30, kNameRight = 200, kAmountLeft = 200, kAmountRight = 260;
constexpr win::COLORREF kPaper = win::RGB(255, 255, 255);

// The browser's face at its size.
win::LOGFONT BrowserFace() {
  win::LOGFONT lf;
  lf.lfHeight = -14;
  win::SetFaceName(lf, "Arial");
  return lf;
}

win::RECT CellBox(int row, int column) {
  const int top = row * kRowHeight;
  return column == 0 ? win::RECT{kNameLeft, top + 1, kNameRight, top + kRowHeight - 1}
                     : win::RECT{kAmountLeft, top + 1, kAmountRight, top + kRowHeight - 1};
}

std::string TextOf(int row, int column) {
  const long record = 4711 + row * 37;
  char name[32];
  std::snprintf(name, sizeof name, "Posten %07ld", record);
  return column == 0 ? std::string(name) : std::to_string(record % 1000);
}

// What our side paints wrong: one cell's text, or its place.
struct Fault {
  const char* name;
  int row = -1, column = 0;
  std::string text;  // painted instead of the cell's own, when not empty
  int shift = 0;     // pixels to the right
};

// Our page (with the fault) against Cairo's right one.
bench::CellPixels Compare(const Fault& fault) {
  const win::LOGFONT face = BrowserFace();
  const auto bitmap = win::Bitmap::Create(kWidth, kRows * kRowHeight, 32);
  bitmap->Fill(win::kWhite);
  win::Dc dc(bitmap);
  dc.SelectFont(face);
  dc.SetBkMode(win::TRANSPARENT);
  bench::CairoPage cairo(face, kWidth, kRows * kRowHeight, kPaper);
  EXPECT_TRUE(cairo.ok()) << "Cairo needs the real face";
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < 2; ++c) {
      const bool faulty = r == fault.row && c == fault.column;
      win::RECT box = CellBox(r, c);
      cairo.PaintCell(TextOf(r, c), box, c == 1);
      if (faulty) box.left += fault.shift, box.right += fault.shift;
      dc.DrawTextOnFill(faulty && !fault.text.empty() ? fault.text : TextOf(r, c), &box,
                        (c == 0 ? win::DT_LEFT : win::DT_RIGHT) | win::DT_SINGLELINE | win::DT_NOPREFIX |
                            win::DT_VCENTER,
                        kPaper);
    }
  EXPECT_TRUE(cairo.Flush());
  bench::CellPixels cells;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < 2; ++c)
      cells.Add(*bitmap, win::POINT{0, 0}, cairo, CellBox(r, c), kPaper,
                "row " + std::to_string(r) + ", column " + std::to_string(c));
  return cells;
}

class CellPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::fonts::TestFontOn();
    platform::fonts::SetTestFont(false);
  }
  void TearDown() override { platform::fonts::SetTestFont(previous_); }

 private:
  bool previous_ = false;
};

TEST_F(CellPixelsTest, APageOfCellsPaintedAlikePasses) {
  const bench::CellPixels cells = Compare({"none", -1, 0, "", 0});
  EXPECT_TRUE(cells.ok()) << cells.failure();
  EXPECT_EQ(cells.cells(), 2 * kRows);
  EXPECT_EQ(cells.inkedCells(), 2 * kRows);
}

TEST_F(CellPixelsTest, OneWrongGlyphOrOneCellOutOfPlaceFailsThatCell) {
  // TextOf(13, 0) is "Posten 0005192", TextOf(13, 1) "192", TextOf(5, 0)
  // "Posten 0004896" and TextOf(20, 0) "Posten 0005451".
  const Fault faults[] = {
      {"a digit of a name", 13, 0, "Posten 0005193", 0},
      {"a digit alike in shape", 5, 0, "Posten 0004886", 0},
      {"a letter of a name", 20, 0, "Pasten 0005451", 0},
      {"a digit of an amount", 13, 1, "193", 0},
      {"a name a pixel to the right", 7, 0, "", 1},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    const bench::CellPixels cells = Compare(fault);
    EXPECT_FALSE(cells.ok());
    const std::string cell = "row " + std::to_string(fault.row) + ", column " + std::to_string(fault.column) + ":";
    EXPECT_EQ(cells.failure().rfind(cell, 0), 0u) << cells.failure();
  }
}

}  // namespace
