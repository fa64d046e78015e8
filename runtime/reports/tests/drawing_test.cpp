// Frames and formatted text drawn on a raster, compared with a golden picture.
#include <gtest/gtest.h>

#include <memory>
#include <cstring>
#include <string>

#include "platform/fonts/font.h"
#include "platform/gdi/dc.h"
#include "platform/testing/golden.h"
#include "runtime/output/formtext.h"
#include "runtime/output/sgmlctx.h"
#include "runtime/toolkit/kxdc.h"

using namespace reports;

namespace {

// A context that draws on a device context in its logical units: the few
// operations frames and formatted text use.
class DeviceContext : public TSgmlContext {
 public:
  // The key pair is built over the same DC for both of its arguments, so GetDC and
  // SelectStockObject reach the surface the test draws on.
  explicit DeviceContext(win::Dc& dc) : TSgmlContext("bild"), dc_(&dc), pair_(&dc, &dc) {}
  // Both stay empty, so any call to them leaves the surface untouched.
  void DrawFormattedText(const TRect&, int, int, int, TColor, std::unique_ptr<TFormattedText>, int*) override {}
  void DrawText(const TRect&, int, int, TColor, const char*) override {}
  TSize GetTextExtent(const char* text, int length) override {
    win::SIZE size{};
    // A negative length measures up to the terminating null; for example, -1 on "abc" measures
    // three characters.
    dc_->GetTextExtentPoint32(std::string_view(text, size_t(length < 0 ? std::strlen(text) : length)), &size);
    return {size.cx, size.cy};
  }
  TSize GetTabbedTextExtent(const char* text, int length, int, const int*) override {
    // The tab stops are ignored, so a text is measured as plain text.
    return GetTextExtent(text, length);
  }
  bool GetTextMetrics(win::TEXTMETRIC& metrics) override { return dc_->GetTextMetrics(&metrics); }
  kxobject::TKxDC* GetDC() override { return &pair_; }
  bool LPtoDP(win::POINT* points, int count) override {
    // The answer is true whatever the DC does with the points.
    dc_->LPtoDP({points, size_t(count)});
    return true;
  }
  bool DPtoLP(win::POINT* points, int count) override {
    dc_->DPtoLP({points, size_t(count)});
    return true;
  }
  bool MoveTo(int x, int y) override {
    // The base call comes before the DC's move because TextOut below draws at the context's
    // CurrentX and CurrentY, not at the DC's own position.
    TSgmlContext::MoveTo(x, y);
    return dc_->MoveToEx(x, y);
  }
  bool LineTo(int x, int y) override { return dc_->LineTo(x, y); }
  void SelectPen(const win::Pen& pen) override { dc_->SelectPen(pen); }
  void SelectStockObject(int index) override { pair_.SelectStockObject(index); }
  uint32_t SetTextAlign(uint32_t flags) override { return dc_->SetTextAlign(flags); }
  int TextOut(const char* text, int length) override {
    // The length is taken as given here, unlike in GetTextExtent, so a negative length is not
    // measured to the null.
    return dc_->TextOut(CurrentX, CurrentY, std::string_view(text, size_t(length)));
  }

 private:
  win::Dc* dc_;
  kxobject::TKxDC pair_;
};

TEST(Drawing, FramesAndFormattedTextMatchTheGolden) {
  // The test-font setting is saved here and put back at the end of the test.
  const bool previous = platform::fonts::TestFontOn();
  platform::fonts::SetTestFont(true);
  auto surface = win::Bitmap::Create(320, 200, 32);
  win::Dc dc(surface);
  dc.FillRect({0, 0, 320, 200}, win::CreateSolidBrush(win::RGB(192, 192, 192)));
  DeviceContext context(dc);
  // Twelve frame styles, -1 .. 11 minus the invisible, in a 4 x 3 grid.
  for (int style = 0; style <= 11; ++style) {
    // Cells are 68 x 28 with 8-pixel gaps; for example, style 5 lands at (84, 44).
    const int x = 8 + (style % 4) * 76, y = 8 + (style / 4) * 36;
    DrawFrame3D(context, {x, y, x + 68, y + 28}, style, win::RGB(0, 0, 160), false);
  }
  win::LOGFONT font;
  font.lfHeight = 10;
  dc.SelectFont(font);
  dc.SetBkMode(win::TRANSPARENT);
  struct Column {
    int left, align;
  } columns[] = {{8, kAlignLeft}, {112, kAlignCenter}, {216, kAlignRight}};
  for (const auto& column : columns) {
    TFormattedText text("Ein Text, der umbricht.\r\nZweiter Absatz", 80);
    text.WordWrap = 1;
    // The format width of 96 matches the width of the box the text is drawn in below.
    text.Format(context, 96, -1, true);
    text.Draw(context, {column.left, 120, column.left + 96, 196}, 0, column.align);
  }
  EXPECT_TRUE(zettest::MatchesGolden(*surface, std::string(ZET_REPORTS_TESTS_DIR) + "/goldens/frames_and_text.png"));
  platform::fonts::SetTestFont(previous);
}

}  // namespace
