// The graphical context: a page drawn through it in tenths of a millimetre
// compared with a golden picture; the format's colour on colour and
// monochrome devices; a right-aligned text that keeps its last pixel; the
// clip put back after every text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/font.h"
#include "platform/gdi/dc.h"
#include "platform/testing/golden.h"
#include "runtime/output/formtext.h"
#include "runtime/output/grafctx.h"
#include "runtime/toolkit/kxfont.h"

using namespace reports;

namespace {

constexpr win::COLORREF kWhite = win::RGB(255, 255, 255);
constexpr win::COLORREF kRed = win::RGB(200, 0, 0);
constexpr win::COLORREF kBlue = win::RGB(0, 0, 160);

class GraphicalContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::fonts::TestFontOn();
    platform::fonts::SetTestFont(true);
  }
  void TearDown() override { platform::fonts::SetTestFont(previous_); }

  // A white surface and a context with two formats: "Standard" 3.5 mm black,
  // "Titel" 6 mm red.
  std::unique_ptr<TGraphicalContext> Page(int width, int height, win::DeviceCaps caps = {}) {
    surface_ = win::Bitmap::Create(width, height, 32);
    dc_ = std::make_unique<win::Dc>(surface_, caps);
    dc_->FillRect({0, 0, width, height}, win::CreateSolidBrush(kWhite));
    auto context = std::make_unique<TGraphicalContext>("Internal", *dc_);
    context->AddFormat(std::make_unique<kxfont::TKxFormat>(0, "Standard", kxfont::TKxFont("Arial", 35, 0)));
    context->AddFormat(std::make_unique<kxfont::TKxFormat>(1, "Titel", kxfont::TKxFont("Arial", 60, kRed)));
    return context;
  }

  bool previous_ = false;
  std::shared_ptr<win::Bitmap> surface_;
  std::unique_ptr<win::Dc> dc_;
};

TEST_F(GraphicalContextTest, APageInTenthsOfAMillimetreMatchesTheGolden) {
  // 210 x 297 pixels for 2100 x 2970 units: one pixel is a millimetre.
  auto context = Page(210, 297);
  context->SetMapMode(win::MM_ANISOTROPIC);
  context->SetWindowExt(2100, 2970);
  context->SetViewportExt(210, 297);
  context->BeginDocument();
  context->DrawText({100, 100, 2000, 200}, 1, kAlignLeft, kWhite, "Links");
  context->DrawText({100, 250, 2000, 350}, 1, kAlignCenter, kWhite, "Mitte");
  context->DrawText({100, 400, 2000, 500}, 1, kAlignRight, kWhite, "Rechts");
  context->MoveTo(100, 560);
  context->LineTo(2000, 560);
  context->SelectPen(win::CreatePen(win::PS_SOLID, 0, kBlue));
  context->Rectangle(100, 600, 2000, 1400);
  context->RestorePen();
  int next = 0;
  context->DrawFormattedText({150, 650, 1950, 1400}, 1400, 0, kAlignLeft, kWhite,
                             std::make_unique<TFormattedText>(
                                 "Ein Absatz, der in der Breite des Rechtecks umbricht und weiterläuft, bis er "
                                 "nach mehreren Zeilen endet.",
                                 80),
                             &next);
  EXPECT_EQ(next, -1);
  // A text longer than its box stops at the bottom and tells where.
  next = 0;
  context->DrawFormattedText({150, 1500, 700, 1560}, 1560, 0, kAlignRight, kWhite,
                             std::make_unique<TFormattedText>("eins zwei drei vier fünf sechs sieben acht neun", 80),
                             &next);
  EXPECT_GT(next, 0);
  context->EndDocument();
  EXPECT_TRUE(zettest::MatchesGolden(*surface_, std::string(ZET_REPORTS_TESTS_DIR) + "/goldens/graphical_page.png"));
}

TEST_F(GraphicalContextTest, TheFormatColourNeedsAColourDevice) {
  struct Case {
    int numColors;
    win::COLORREF expected;
  } cases[] = {{-1, kRed}, {256, kRed}, {2, 0}};
  for (const Case& c : cases) {
    win::DeviceCaps caps;
    caps.numColors = c.numColors;
    auto context = Page(50, 50, caps);
    context->BeginDocument();
    context->SelectFormat(1);
    EXPECT_EQ(dc_->Current().textColor, c.expected) << c.numColors;
    // The same format again changes nothing on the DC.
    dc_->SetTextColor(kBlue);
    const win::LOGFONT font = dc_->Current().font;
    context->SelectFormat(1);
    EXPECT_EQ(dc_->Current().textColor, kBlue);
    EXPECT_EQ(dc_->Current().font.lfHeight, font.lfHeight);
    // No format: the DC's own font again.
    context->SelectFormat(-1);
    EXPECT_EQ(dc_->Current().font.lfHeight, win::SystemFont().lfHeight) << c.numColors;
    // A format without a font keeps the DC as it is.
    context->SelectFormat(7);
    EXPECT_EQ(context->SelectedFormat, 7);
    context->EndDocument();
  }
}

TEST_F(GraphicalContextTest, RightAlignedTextKeepsItsLastPixelAndTheClipIsReset) {
  // The same text drawn straight on a DC, unclipped, ends where the
  // context's does.
  auto lastInk = [this] {
    int last = -1;
    for (int x = 0; x < 120; ++x)
      for (int y = 10; y < 30; ++y)
        if (dc_->GetPixel(x, y) != kWhite) last = x;
    return last;
  };
  auto context = Page(120, 40);
  context->BeginDocument();
  context->SelectFormat(0);
  dc_->SetTextAlign(win::TA_RIGHT);
  dc_->TextOut(100, 10, "HHH");
  const int unclipped = lastInk();
  ASSERT_GT(unclipped, 90);
  context->EndDocument();

  context = Page(120, 40);
  context->BeginDocument();
  context->DrawText({10, 10, 100, 30}, 0, kAlignRight, kWhite, "HHH");
  EXPECT_EQ(lastInk(), unclipped);
  win::RECT clip{};
  dc_->GetClipBox(&clip);
  EXPECT_EQ(clip.right, 120);  // the whole surface: the 30000 x 30000 page
  EXPECT_EQ(clip.bottom, 40);
  context->EndDocument();
}

// A tab in a one-line text is drawn as a blank, in every alignment and
// through TextOut: the page equals the page of the same text with a blank.
TEST_F(GraphicalContextTest, ATabIsDrawnAsABlank) {
  const auto draw = [this](const char* text, int align, bool textOut) {
    auto context = Page(160, 40);
    context->BeginDocument();
    if (textOut) {
      context->MoveTo(10, 10);
      context->TextOut(text, -1);
    } else {
      context->DrawText({10, 10, 150, 30}, 0, align, kWhite, text);
    }
    context->EndDocument();
    std::vector<win::COLORREF> pixels;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 160; ++x) pixels.push_back(dc_->GetPixel(x, y));
    return pixels;
  };
  for (const bool textOut : {false, true})
    for (const int align : {kAlignLeft, kAlignCenter, kAlignRight}) {
      if (textOut && align != kAlignLeft) continue;
      EXPECT_EQ(draw("Nr\t12\tx", align, textOut), draw("Nr 12 x", align, textOut)) << align << textOut;
    }
}

TEST_F(GraphicalContextTest, TabbedExtentsAdvanceToTheStops) {
  auto context = Page(50, 50);
  context->BeginDocument();
  context->UseFormat(0);
  const TSize plain = context->GetTextExtent("ab", 2);
  const int stops[] = {100, 250};
  struct Case {
    const char* text;
    int count;
    const int* stops;
    int expected;
  } cases[] = {
      {"ab\tab", 2, stops, 100 + plain.cx},
      {"ab\t\tab", 2, stops, 250 + plain.cx},
      {"ab\tab", 1, stops, 100 + plain.cx},
  };
  for (const Case& c : cases) EXPECT_EQ(context->GetTabbedTextExtent(c.text, -1, c.count, c.stops).cx, c.expected) << c.text;
  const TSize empty = context->GetTabbedTextExtent("", 0, 0, nullptr);
  EXPECT_EQ(empty.cx, 0);
  EXPECT_GT(empty.cy, 0);
  context->EndDocument();
}

}  // namespace
