/*
 * Tests how the DC draws lines, shapes and brushes. Each test draws on a small Canvas that starts
 * white and reads it back as text rows through a mask: '#' is black, '.' is white, or the second
 * colour where one is given, and '?' is any other colour. The tests cover which pixels a line
 * includes at each end, pen styles and widths, and clipping. They also cover filled shapes and
 * their outlines, polygon fill modes, raster operations, brush patterns and monochrome surfaces.
 * Each case builds its own canvas and DC state, so no test depends on another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/tests/gdi_fixture.h"

namespace {

using gditest::Canvas;
using Rows = std::vector<std::string>;

// Lines cover their first pixel and not their last, and a line drawn
// backwards covers the same pixels between its ends.
TEST(LineTest, EndPointRules) {
  // An empty last row in expected is not part of the picture; it is dropped before comparing, so
  // "steep" compares only the canvas's five rows.
  struct Case {
    const char* name;
    win::POINT from, to;
    Rows expected;
  } cases[] = {
      {"shallow", {1, 1}, {7, 3}, {"........", ".##.....", "...###..", "......#.", "........"}},
      {"shallow_back", {7, 3}, {1, 1}, {"........", "..#.....", "...###..", "......##", "........"}},
      {"diagonal", {1, 1}, {5, 4}, {"........", ".#......", "..#.....", "...##...", "........"}},
      {"steep", {2, 0}, {3, 5}, {"..#.....", "..#.....", "..#.....", "...#....", "...#....", ""}},
      {"horizontal", {6, 2}, {2, 2}, {"........", "........", "...####.", "........", "........"}},
      {"point", {3, 3}, {3, 3}, {"........", "........", "........", "........", "........"}},
  };
  // In "shallow" the pixels run (1,1),(2,1),(3..5,2),(6,3) and skip the end (7,3). In
  // "shallow_back" the start (7,3) is included and (1,1) is left out. "point" draws nothing
  // because its only pixel is both first and last.
  for (const Case& c : cases) {
    Canvas canvas(8, 5);
    canvas.dc.MoveToEx(c.from.x, c.from.y);
    canvas.dc.LineTo(c.to.x, c.to.y);
    Rows expected = c.expected;
    if (expected.back().empty()) expected.pop_back();
    EXPECT_EQ(canvas.Mask(win::kBlack), expected) << c.name;
    win::POINT pos;
    // MoveToEx reports through pos the position it replaces, which is where LineTo left the
    // current position.
    canvas.dc.MoveToEx(0, 0, &pos);
    EXPECT_EQ(pos, c.to) << c.name;  // LineTo moves the current position
  }
}

// With XOR, the shared corner of two segments of a polyline is painted once,
// because each segment leaves out its last pixel.
TEST(LineTest, XorPolylinePaintsCornersOnce) {
  Canvas c(6, 6);
  // White XOR white gives black. Any pixel painted twice would turn white again, so gaps at the
  // corners in the outline would show a corner painted twice.
  c.dc.SetROP2(win::R2_XORPEN);
  c.dc.SelectPen(win::CreatePen(win::PS_SOLID, 0, win::RGB(255, 255, 255)));
  const win::POINT path[] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}, {1, 1}};
  c.dc.Polyline(path);
  EXPECT_EQ(c.Mask(win::kBlack), (Rows{"......", ".####.", ".#..#.", ".#..#.", ".####.", "......"}));
}

TEST(LineTest, StyledAndWidePens) {
  Canvas dots(12, 3);
  dots.dc.SelectPen(win::CreatePen(win::PS_DOT, 1, 0));
  dots.dc.SetBkMode(win::TRANSPARENT);
  dots.dc.MoveToEx(0, 1);
  dots.dc.LineTo(12, 1);
  // A dot pen shows as three pixels on and three off, and transparent mode leaves the off pixels
  // as paper.
  EXPECT_EQ(dots.Mask(win::kBlack), (Rows{"............", "###...###...", "............"}));
  // An opaque background fills the gaps with the background colour.
  dots.dc.SetBkMode(win::OPAQUE);
  dots.dc.SetBkColor(win::RGB(255, 0, 0));
  dots.dc.MoveToEx(0, 1);
  dots.dc.LineTo(12, 1);
  // The gaps are now red. With red as the second colour they read as '.', so row 1 looks the same
  // as before.
  EXPECT_EQ(gditest::Mask(*dots.bitmap, win::kBlack, 0xFFFF0000)[1], "###...###...");

  Canvas wide(7, 5);
  // Wide pens draw solid, a square of the pen's width around each pixel.
  wide.dc.SelectPen(win::CreatePen(win::PS_DASH, 3, 0));
  wide.dc.MoveToEx(1, 2);
  wide.dc.LineTo(5, 2);
  // The pixels run from x=1 to x=4, since the end (5,2) is left out. Each gets a 3x3 square, so
  // the line covers columns 0..5 and rows 1..3.
  EXPECT_EQ(wide.Mask(win::kBlack), (Rows{".......", "######.", "######.", "######.", "......."}));
}

// A solid line along an axis covers the square of the pen's width around
// each of its pixels (the first in, the last out), cut to the surface and
// the clip region, whichever way it runs and however far outside it starts.
TEST(LineTest, AxisLinesCoverTheirPixelsSquares) {
  // The clip is the whole surface with a 2x2 hole at x 4..5, y 3..4, which some of the lines
  // cross.
  const win::Region clip = win::Region::Combined(win::Region(win::RECT{0, 0, 10, 9}),
                                                 win::Region(win::RECT{4, 3, 6, 5}), win::RGN_DIFF);
  const struct {
    win::POINT from, to;
  } lines[] = {{{1, 4}, {8, 4}}, {{8, 4}, {1, 4}}, {{3, 0}, {3, 8}}, {{3, 8}, {3, 0}},
               {{-5, 2}, {20, 2}}, {{6, -9}, {6, 3}}, {{2, 9}, {2, 6}}, {{5, 5}, {5, 5}}};
  for (int width : {1, 2, 3, 4})
    for (bool clipped : {false, true})
      for (const auto& line : lines) {
        Canvas canvas(10, 9);
        if (clipped) canvas.dc.SelectClipRgn(&clip);
        canvas.dc.SelectPen(win::CreatePen(win::PS_SOLID, width, 0));
        canvas.dc.MoveToEx(line.from.x, line.from.y);
        canvas.dc.LineTo(line.to.x, line.to.y);
        Rows expected(9, std::string(10, '.'));
        // steps is the count of pixels the line covers: its longer side, with the end pixel left
        // out, and 0 for a point.
        const int steps = std::max(std::abs(line.to.x - line.from.x), std::abs(line.to.y - line.from.y));
        const int sx = line.to.x > line.from.x ? 1 : line.to.x < line.from.x ? -1 : 0;
        const int sy = line.to.y > line.from.y ? 1 : line.to.y < line.from.y ? -1 : 0;
        // Each pixel's square starts width/2 before it. Width 3 covers x-1..x+1 and width 4 covers
        // x-2..x+1. Squares are then cut to the 10x9 surface and, when clipped, to the clip.
        for (int i = 0; i < steps; ++i)
          for (int y = line.from.y + sy * i - width / 2, dy = 0; dy < width; ++dy)
            for (int x = line.from.x + sx * i - width / 2, dx = 0; dx < width; ++dx)
              if (x + dx >= 0 && x + dx < 10 && y + dy >= 0 && y + dy < 9 && (!clipped || clip.Contains(x + dx, y + dy)))
                expected[size_t(y + dy)][size_t(x + dx)] = '#';
        EXPECT_EQ(canvas.Mask(win::kBlack), expected)
            << "width " << width << (clipped ? " clipped " : " ") << line.from.x << "," << line.from.y << " to "
            << line.to.x << "," << line.to.y;
      }
}

TEST(ShapeTest, FilledShapesMatchTheirPixelMaps) {
  struct Case {
    const char* name;
    int width, height;
    // With nullPen set, the null pen and a black brush are selected before draw runs, so the fill
    // itself shows as '#'.
    bool nullPen;
    void (*draw)(win::Dc&);
    Rows expected;
  } cases[] = {
      {"rectangle", 7, 5, false, [](win::Dc& dc) { dc.Rectangle(1, 1, 6, 4); },
       {".......", ".#####.", ".#...#.", ".#####.", "......."}},
      {"rectangle_reversed_corners", 7, 5, false, [](win::Dc& dc) { dc.Rectangle(6, 4, 1, 1); },
       {".......", ".#####.", ".#...#.", ".#####.", "......."}},
      // Without an outline the shape is one pixel smaller each way.
      {"rectangle_null_pen", 7, 5, true, [](win::Dc& dc) { dc.Rectangle(1, 1, 6, 4); },
       {".......", ".####..", ".####..", ".......", "......."}},
      {"round_rectangle", 12, 10, false, [](win::Dc& dc) { dc.RoundRect(1, 1, 11, 9, 6, 4); },
       {"............", "..########..", ".#........#.", ".#........#.", ".#........#.", ".#........#.",
        ".#........#.", ".#........#.", "..########..", "............"}},
      {"ellipse", 12, 8, false, [](win::Dc& dc) { dc.Ellipse(1, 1, 11, 7); },
       {"............", "...######...", "..#......#..", ".#........#.", ".#........#.", "..#......#..",
        "...######...", "............"}},
      {"disc", 9, 9, true, [](win::Dc& dc) { dc.Ellipse(0, 0, 10, 10); },
       {"..#####..", ".#######.", "#########", "#########", "#########", "#########", "#########",
        ".#######.", "..#####.."}},
      {"wide_pen_rectangle", 11, 11, false,
       [](win::Dc& dc) {
         dc.SelectPen(win::CreatePen(win::PS_SOLID, 3, 0));
         // A 3-wide pen is centred on the outline pixels 2 and 8. It covers 1..3 and 7..9, one
         // pixel outside the rectangle, and leaves the inside at 4..6.
         dc.Rectangle(2, 2, 9, 9);
       },
       {"...........", ".#########.", ".#########.", ".#########.", ".###...###.", ".###...###.", ".###...###.",
        ".#########.", ".#########.", ".#########.", "..........."}},
      // A box no wider than twice the pen is all outline.
      {"wide_pen_small_rectangle", 7, 7, false,
       [](win::Dc& dc) {
         dc.SelectPen(win::CreatePen(win::PS_SOLID, 3, 0));
         dc.SelectBrush(win::CreateSolidBrush(win::RGB(255, 0, 0)));
         // The edges at 2 and 4 grow to 1..3 and 3..5 and leave no inside, so no red pixel shows.
         dc.Rectangle(2, 2, 5, 5);
       },
       {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."}},
      {"wide_pen_rectangle_of_even_width", 9, 8, false,
       [](win::Dc& dc) {
         dc.SelectPen(win::CreatePen(win::PS_SOLID, 2, 0));
         dc.SelectBrush(win::CreateSolidBrush(win::RGB(255, 0, 0)));
         // A 2-wide pen covers its pixel and the one before it. Edges at x 2 and 7 give columns
         // 1..2 and 6..7, and edges at y 2 and 6 give rows 1..2 and 5..6. The red inside ('?') is
         // left at x 3..5, y 3..4.
         dc.Rectangle(2, 2, 8, 7);
       },
       {".........", ".#######.", ".#######.", ".##???##.", ".##???##.", ".#######.", ".#######.", "........."}},
  };
  for (const Case& c : cases) {
    Canvas canvas(c.width, c.height);
    if (c.nullPen) {
      canvas.dc.SelectPen(win::NullPen());
      canvas.dc.SelectBrush(win::CreateSolidBrush(0));
    }
    c.draw(canvas.dc);
    EXPECT_EQ(canvas.Mask(win::kBlack), c.expected) << c.name;
  }
}

// Styled pens run their pattern on along a polyline and around a frame.
TEST(LineTest, StylesRunOnAlongPathsAndFrames) {
  Canvas path(9, 3);
  path.dc.SetBkMode(win::TRANSPARENT);
  path.dc.SelectPen(win::CreatePen(win::PS_DOT, 0, 0));
  const win::POINT points[] = {{0, 0}, {4, 0}, {4, 2}, {9, 2}};
  path.dc.Polyline(points);
  // The pattern counts pixels across segments. x 0..2 are on and (3,0) is off. The corner and
  // (4,1) are off too. (4,2) starts the next run of three.
  EXPECT_EQ(path.Mask(win::kBlack), (Rows{"###......", ".........", "....###.."}));
  Canvas frame(8, 5);
  frame.dc.SetBkMode(win::TRANSPARENT);
  frame.dc.SelectPen(win::CreatePen(win::PS_DOT, 1, 0));
  frame.dc.SelectBrush(win::NullBrush());
  frame.dc.Rectangle(0, 0, 8, 5);
  // The pattern also runs on around the corners of the frame: "##" at the right end of the top row
  // carries on down the right side.
  EXPECT_EQ(frame.Mask(win::kBlack), (Rows{"###...##", ".......#", "#.......", "#.......", "#...###."}));
}

TEST(ShapeTest, PolygonFillModes) {
  // The star's outline crosses itself. ALTERNATE leaves the centre pentagon (rows 4..7) unfilled,
  // and WINDING fills it.
  const win::POINT star[] = {{5, 0}, {8, 10}, {0, 3}, {10, 3}, {2, 10}};
  const Rows alternate{"..........", "..........", "....##....", ".###..###.", "..##..##..",
                       "..........", "...#..#...", "...####...", "..##..##..", "..#....#.."};
  const Rows winding{"..........", "..........", "....##....", ".########.", "..######..",
                     "...####...", "...####...", "...####...", "..##..##..", "..#....#.."};
  for (const auto& [mode, expected] : {std::pair{win::ALTERNATE, alternate}, std::pair{win::WINDING, winding}}) {
    Canvas c(10, 10);
    c.dc.SelectPen(win::NullPen());
    c.dc.SelectBrush(win::CreateSolidBrush(0));
    c.dc.SetPolyFillMode(mode);
    c.dc.Polygon(star);
    EXPECT_EQ(c.Mask(win::kBlack), expected) << mode;
  }
  // A polygon the shape of a rectangle covers what Rectangle covers without
  // an outline, plus its right and bottom edge through the outline.
  Canvas c(6, 5);
  // The default pen outlines the box in black. In this mask, '?' marks the white paper and '.' the
  // red inside.
  c.dc.SelectBrush(win::CreateSolidBrush(win::RGB(255, 0, 0)));
  const win::POINT box[] = {{1, 1}, {4, 1}, {4, 3}, {1, 3}};
  c.dc.Polygon(box);
  EXPECT_EQ(gditest::Mask(*c.bitmap, win::kBlack, 0xFFFF0000),
            (Rows{"??????", "?####?", "?#..#?", "?####?", "??????"}));
}

// Drawing with an XOR-like raster operation twice restores the pixels.
TEST(ShapeTest, XorDrawingTwiceRestores) {
  Canvas c(16, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) c.bitmap->Set(x, y, 0xFF000000 | uint32_t(x * 0x10 + y * 0x1000 + 0x30000 * (x ^ y)));
  const win::Bitmap before = *c.bitmap;
  const win::POINT tri[] = {{2, 2}, {13, 4}, {5, 11}};
  auto drawAll = [&](win::Dc& dc) {
    dc.MoveToEx(0, 0);
    dc.LineTo(15, 11);
    dc.Rectangle(1, 1, 9, 7);
    dc.Ellipse(3, 2, 15, 11);
    dc.RoundRect(0, 4, 12, 12, 5, 5);
    dc.Polygon(tri);
    dc.DrawFocusRect({2, 2, 14, 10});
    dc.InvertRect({5, 5, 9, 8});
  };
  // Each of these operations undoes itself when repeated with the same pen and brush. After each
  // round the bitmap equals before again, so the next operation starts from the same pixels.
  for (int rop : {win::R2_XORPEN, win::R2_NOTXORPEN, win::R2_NOT}) {
    c.dc.SetROP2(rop);
    c.dc.SelectPen(win::CreatePen(win::PS_SOLID, 1, win::RGB(0x5A, 0xC3, 0x0F)));
    c.dc.SelectBrush(win::CreateSolidBrush(win::RGB(0x81, 0x42, 0xFF)));
    drawAll(c.dc);
    int changed = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) changed += c.bitmap->Get(x, y) != before.Get(x, y);
    // More than 40 changed pixels shows that the first pass really painted, and that the restore
    // below is not trivially true.
    EXPECT_GT(changed, 40) << rop;
    drawAll(c.dc);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(c.bitmap->Get(x, y), before.Get(x, y)) << rop << " at " << x << "," << y;
  }
}

TEST(BrushTest, HatchesAndPatternsUseTheDcColours) {
  Canvas hatch(8, 4);
  hatch.dc.SetBkMode(win::TRANSPARENT);
  hatch.dc.FillRect({0, 0, 8, 4}, win::CreateHatchBrush(win::HS_DIAGCROSS, 0));
  EXPECT_EQ(hatch.Mask(win::kBlack), (Rows{"#......#", ".#....#.", "..#..#..", "...##..."}));
  hatch.dc.SetBkMode(win::OPAQUE);
  hatch.dc.SetBkColor(win::RGB(255, 0, 0));
  // With opaque mode, the gaps are red. The brush origin of (1,0) puts the vertical hatch line at
  // column 1 in row 0.
  hatch.dc.SetBrushOrg({1, 0});
  hatch.dc.FillRect({0, 0, 8, 2}, win::CreateHatchBrush(win::HS_VERTICAL, 0));
  EXPECT_EQ(gditest::Mask(*hatch.bitmap, win::kBlack, 0xFFFF0000)[0], ".#......");

  // A monochrome pattern draws 0 bits in the text colour, 1 bits in the
  // background colour.
  auto pattern = win::Bitmap::Create(2, 1, 1);
  // In a 1-bit bitmap, white is a 1 bit. Pixel 0 keeps its initial value, and the pattern repeats
  // every two pixels.
  pattern->Set(1, 0, win::kWhite);
  Canvas c(4, 1);
  c.dc.SetTextColor(win::RGB(0, 0, 255));
  c.dc.SetBkColor(win::RGB(0, 255, 0));
  c.dc.FillRect({0, 0, 4, 1}, win::CreatePatternBrush(pattern));
  // x=0 and x=2 take the text colour (blue) and x=1 takes the background colour (green).
  EXPECT_EQ(c.bitmap->Get(0, 0), 0xFF0000FF);
  EXPECT_EQ(c.bitmap->Get(1, 0), 0xFF00FF00);
  EXPECT_EQ(c.bitmap->Get(2, 0), 0xFF0000FF);
}

TEST(ShapeTest, DrawingOnAMonochromeBitmapPicksBlackOrWhite) {
  auto dc = win::Dc::CreateCompatible(nullptr);
  // A bitmap compatible with a DC made from nullptr is monochrome, which the assert checks before
  // drawing.
  auto mono = win::CreateCompatibleBitmap(*dc, 4, 1);
  ASSERT_TRUE(mono->Mono());
  dc->SelectBitmap(mono);
  dc->FillRect({0, 0, 2, 1}, win::CreateSolidBrush(win::RGB(200, 200, 200)));
  dc->FillRect({2, 0, 4, 1}, win::CreateSolidBrush(win::RGB(90, 20, 200)));
  // Light grey becomes white, and the dark purple at x 2..3 becomes black.
  EXPECT_EQ(dc->GetPixel(0, 0), win::RGB(255, 255, 255));
  EXPECT_EQ(dc->GetPixel(3, 0), win::RGB(0, 0, 0));
  // SetPixel answers the colour it actually set, so a light yellow comes back as white.
  EXPECT_EQ(dc->SetPixel(3, 0, win::RGB(250, 240, 100)), win::RGB(255, 255, 255));
  // x=4 lies past the 4-pixel-wide bitmap, so GetPixel answers CLR_INVALID.
  EXPECT_EQ(dc->GetPixel(4, 0), win::CLR_INVALID);
}

}  // namespace
