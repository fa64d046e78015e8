// Rulers driven headless: the tick layout, the unit conversions, the span
// and tracking line drawn by inversion, and scrolling.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "runtime/toolkit/kxruler.h"
#include "runtime/toolkit/tests/toolkit_ui.h"

namespace {

using kxctl::THRuler;
using kxctl::TVRuler;

constexpr int kWidth = 200, kHeight = 24;

// The pixels of a window as they are now.
std::vector<uint32_t> Pixels(win::HWND hwnd) {
  const auto shot = win::Snapshot(hwnd);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < shot->Height(); ++y)
    for (int x = 0; x < shot->Width(); ++x) pixels.push_back(shot->Get(x, y));
  return pixels;
}

// The columns of a horizontal ruler in which two pictures differ.
std::set<int> ChangedColumns(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  std::set<int> columns;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) columns.insert(int(i % kWidth));
  return columns;
}

std::set<int> Columns(std::initializer_list<std::pair<int, int>> spans) {
  std::set<int> columns;
  for (auto [from, to] : spans)
    for (int x = from; x < to; ++x) columns.insert(x);
  return columns;
}

class kxruler : public toolkittest::DialogTest {
 protected:
  THRuler* Horizontal(int scale = 4, bool raw = false) {
    auto* ruler = new THRuler(owner_, 0, 0, kWidth, kHeight, scale, raw);
    EXPECT_TRUE(ruler->Create());
    Settle();
    return ruler;
  }
  uint32_t At(THRuler* ruler, int x, int y) { return win::Snapshot(ruler->GetHandle())->Get(x, y); }
};

TEST_F(kxruler, TicksStandEveryScalePixelsWithLongerOnesEveryFifthAndTenth) {
  THRuler* ruler = Horizontal();
  EXPECT_EQ(ruler->GetTickUnit(), 2);
  EXPECT_FALSE(win::IsWindowEnabled(ruler->GetHandle()));
  const uint32_t black = win::ToPixel(win::RGB(0, 0, 0));
  // Tick i stands at x = 4i - 1 and reaches from y 22 up to its end (not drawn).
  struct Case {
    int tick, end;
  };
  for (const Case c : {Case{1, 16}, Case{2, 16}, Case{5, 12}, Case{15, 12}, Case{10, 10}, Case{20, 10}}) {
    const int x = 4 * c.tick - 1;
    for (int y = c.end + 1; y <= 22; ++y) EXPECT_EQ(At(ruler, x, y), black) << "tick " << c.tick << " y " << y;
    EXPECT_NE(At(ruler, x, c.end), black) << "tick " << c.tick;
  }
  // Between ticks: the gray line over the black one at the bottom.
  EXPECT_EQ(At(ruler, 1, 22), win::ToPixel(win::RGB(128, 128, 128)));
  EXPECT_EQ(At(ruler, 1, 23), black);
  EXPECT_EQ(At(ruler, 1, 10), win::ToPixel(win::GetSysColor(win::COLOR_BTNFACE)));
}

TEST_F(kxruler, LabelsShowTheTickNumberOverTenOrRaw) {
  // The label of tick 10 ends at x 38 on the baseline y 12: "1", or "10"
  // (twice as wide) with raw labels.
  const uint32_t face = win::ToPixel(win::GetSysColor(win::COLOR_BTNFACE));
  const auto textIn = [&](THRuler* ruler, int left, int right) {
    int pixels = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = left; x < right; ++x) pixels += At(ruler, x, y) != face;
    return pixels;
  };
  THRuler* plain = Horizontal(4, false);
  EXPECT_GT(textIn(plain, 32, 38), 0);
  EXPECT_EQ(textIn(plain, 26, 32), 0);
  for (int x = 26; x < 38; ++x) EXPECT_EQ(At(plain, x, 12), face) << x;  // nothing below the baseline
  THRuler* raw = Horizontal(4, true);
  EXPECT_GT(textIn(raw, 26, 32), 0);
  EXPECT_EQ(Pixels(raw->GetHandle()).size(), Pixels(plain->GetHandle()).size());
}

TEST_F(kxruler, UnitsAreTenthsOfATickAndAScaleBelowOneIsRefused) {
  THRuler* ruler = Horizontal();
  struct Case {
    int units, pixels;
  };
  for (const Case c : {Case{25, 10}, Case{0, 0}, Case{10, 4}, Case{12, 5}, Case{-25, -9}})  // truncated toward zero
    EXPECT_EQ(ruler->UnitsToPixels(c.units), c.pixels) << c.units;
  for (const Case c : {Case{25, 10}, Case{0, 0}, Case{3, 1}, Case{8, 3}}) EXPECT_EQ(ruler->PixelsToUnits(c.pixels), c.units) << c.pixels;
  EXPECT_FALSE(ruler->SetScale(0, true));
  EXPECT_FALSE(ruler->SetScale(-3, true));
  EXPECT_EQ(ruler->GetScale(), 4);
  EXPECT_TRUE(ruler->SetScale(8, false));
  EXPECT_EQ(ruler->PixelsToUnits(8), 10);
  THRuler* zero = Horizontal(0);
  EXPECT_EQ(zero->GetScale(), 1);
  EXPECT_EQ(zero->PixelsToUnits(3), 30);
}

TEST(kxruler_spans, SortSpansLeavesThePiecesInWhichTwoSpansDiffer) {
  struct Case {
    int16_t in[4], out[4];
  };
  const Case cases[] = {
      {{15, 25, 10, 20}, {10, 15, 20, 25}},  // moved left, overlapping
      {{10, 20, 15, 25}, {10, 15, 20, 25}},  // moved right
      {{10, 30, 15, 25}, {10, 15, 25, 30}},  // shrunk on both sides
      {{15, 25, 10, 30}, {10, 15, 25, 30}},  // grown on both sides
      {{0, 0, 15, 25}, {0, 0, 15, 25}},      // from nothing: only the new span
      {{10, 20, 30, 40}, {10, 20, 30, 40}},  // disjoint: erase the old, draw the new
      {{10, 20, 10, 20}, {10, 10, 20, 20}},  // the same: nothing to invert
  };
  for (const Case& c : cases) {
    int16_t v[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    kxctl::SortSpans(v[0], v[1], v[2], v[3]);
    EXPECT_EQ(std::vector<int16_t>(v, v + 4), std::vector<int16_t>(c.out, c.out + 4)) << c.in[0] << " " << c.in[1];
  }
}

TEST_F(kxruler, ANewSpanInvertsOnlyWhereItDiffersFromTheOld) {
  THRuler* ruler = Horizontal();
  ruler->SetRange(15, 25);
  const auto before = Pixels(ruler->GetHandle());
  ruler->SetRange(10, 20);
  const auto after = Pixels(ruler->GetHandle());
  // The pieces 10..15 and 20..25, each inverted from one pixel left of its start.
  EXPECT_EQ(ChangedColumns(before, after), Columns({{9, 14}, {19, 24}}));
  EXPECT_EQ(ruler->GetRange(), (win::RECT{10, 16, 20, 20}));
  // The picture is the one a ruler gets that marked 10..20 at once, and
  // painting it again changes nothing.
  THRuler* fresh = Horizontal();
  fresh->SetRange(10, 20);
  EXPECT_EQ(Pixels(fresh->GetHandle()), after);
  ruler->Invalidate(true);
  EXPECT_EQ(Pixels(ruler->GetHandle()), after);
}

TEST_F(kxruler, TheTrackingLineDrawnTwiceRestoresThePixels) {
  THRuler* ruler = Horizontal();
  const auto plain = Pixels(ruler->GetHandle());
  ruler->SetTrackPos(50);
  EXPECT_EQ(ChangedColumns(plain, Pixels(ruler->GetHandle())), Columns({{50, 51}}));
  ruler->SetTrackPos(51);
  EXPECT_EQ(ChangedColumns(plain, Pixels(ruler->GetHandle())), Columns({{51, 52}}));
  ruler->SetTrackPos(-1);
  EXPECT_EQ(Pixels(ruler->GetHandle()), plain);
  EXPECT_EQ(ruler->GetTrackPos(), -1);
}

TEST_F(kxruler, ScrollingKeepsTheLineOnTheScreenAndMovesTheSpanWithTheTicks) {
  THRuler* ruler = Horizontal();
  ruler->SetRange(15, 25);
  ruler->SetTrackPos(50);
  ruler->SetOrigin(30);
  EXPECT_EQ(ruler->GetOrigin(), 30);
  EXPECT_EQ(ruler->GetTrackPos(), 50);
  EXPECT_EQ(ruler->GetRange().left, 45);
  EXPECT_EQ(ruler->GetRange().right, 55);
  // The same as a ruler set up at origin 30 from the start.
  THRuler* fresh = Horizontal();
  fresh->SetOrigin(30);
  fresh->SetRange(15, 25);
  fresh->SetTrackPos(50);
  EXPECT_EQ(Pixels(ruler->GetHandle()), Pixels(fresh->GetHandle()));
  // And back the other way: the uncovered strip at the right is painted.
  ruler->SetOrigin(-7);
  THRuler* third = Horizontal();
  third->SetOrigin(-7);
  third->SetRange(15, 25);
  third->SetTrackPos(50);
  EXPECT_EQ(Pixels(ruler->GetHandle()), Pixels(third->GetHandle()));
}

TEST_F(kxruler, BothRulersShowTheirTicksLabelsLineAndSpan) {
  auto* top = new THRuler(owner_, 30, 0, 300, kHeight, 4, false);
  auto* side = new TVRuler(owner_, 0, 30, kHeight, 200, 4, false);
  auto* raw = new THRuler(owner_, 30, 250, 300, kHeight, 4, true);
  for (kxctl::TRuler* r : {static_cast<kxctl::TRuler*>(top), static_cast<kxctl::TRuler*>(side),
                           static_cast<kxctl::TRuler*>(raw)})
    ASSERT_TRUE(r->Create());
  Settle();
  top->SetRange(15, 55);
  top->SetTrackPos(70);
  side->SetRange(20, 45);
  side->SetTrackPos(90);
  EXPECT_TRUE(MatchesWindowGolden(owner_->GetHandle(), ZET_TOOLKIT_TESTS_DIR, "rulers"));
}

}  // namespace
