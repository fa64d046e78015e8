// The form controls that host a window: the hosted window fills the control,
// takes its focus, font and colour, and F6 steps out of it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/controls/controls.h"
#include "platform/display/headless/headless.h"
#include "platform/framework/application.h"
#include "platform/gdi/raster.h"
#include "platform/testing/ui.h"
#include "platform/win/input.h"
#include "platform/win/mdi.h"
#include "runtime/forms/maskctlsub.h"
#include "runtime/forms/maskelems.h"
#include "runtime/forms/tests/mask_host_util.h"

namespace {

using namespace forms;
using kxobject::TRect;

// The smallest hosting control: an edit window as the hosted window.
class TEditHosting : public TMaskSubWnd {
 public:
  // The edit starts at 10 by 10, so any size it ends up with is the one the control gives it.
  TEditHosting(fw::TWindow* parent, TMaskElement* element)
      : TMaskSubWnd(parent, 300, nullptr, 20, 30, 220, 110, element),
        Edit(new fw::TEdit(this, 17, "", 0, 0, 10, 10)) {}
  // Names the window that the base control fills, focuses and styles.
  fw::TWindow* GetChildWindow() override { return Edit; }
  fw::TEdit* Edit;
};

class Hosted : public zettest::UiTest {
 protected:
  // The host is built after the UI harness and destroyed before it, so its windows go away while
  // the harness still runs.
  void SetUp() override {
    UiTest::SetUp();
    host_ = std::make_unique<formstest::TFormHost>(nullptr);
  }
  void TearDown() override {
    host_.reset();
    UiTest::TearDown();
  }
  // The control is added to the host before the host is created, so both are created together.
  // Settle lets the pending messages run before the checks.
  TEditHosting* Make(TMaskElement* element) {
    auto* ctl = new TEditHosting(host_.get(), element);
    EXPECT_TRUE(host_->Create());
    Settle();
    return ctl;
  }
  std::unique_ptr<formstest::TFormHost> host_;
  TLabelElement element_{nullptr, 0, TRect{0, 0, 100, 20}, "Text"};
};

TEST_F(Hosted, TheHostedWindowFillsTheControlAndTakesItsFocus) {
  TEditHosting* ctl = Make(&element_);
  // The second bounds check that the edit follows a resize made after creation, not only the
  // initial layout.
  for (const TRect& bounds : {TRect{20, 30, 220, 110}, TRect{5, 6, 155, 46}}) {
    ctl->SetBounds(bounds);
    Settle();
    win::RECT r, outer;
    win::GetWindowRect(ctl->Edit->GetHandle(), &r);
    win::GetWindowRect(ctl->GetHandle(), &outer);
    EXPECT_EQ(r.left, outer.left);
    EXPECT_EQ(r.top, outer.top);
    EXPECT_EQ(r.right - r.left, bounds.right - bounds.left);
    EXPECT_EQ(r.bottom - r.top, bounds.bottom - bounds.top);
  }

  // Focusing the control passes the focus on to the hosted edit.
  ctl->SetFocus();
  EXPECT_EQ(win::GetFocus(), ctl->Edit->GetHandle());
}

TEST_F(Hosted, F6LeavesTheHostedWindowForwardOrWithCtrlBackward) {
  fw::TApplication app("test");  // its filter runs the windows' pre-translation
  TEditHosting* ctl = Make(&element_);
  ctl->SetFocus();
  zettest::MessageSpy& spy = Spy(ctl->Edit->GetHandle());
  Key(win::VK_F6);
  // Holding Ctrl during the second F6 makes it a backward step; the host records each step it is
  // asked to take.
  win::InjectKey(win::VK_CONTROL, true);
  Key(win::VK_F6);
  win::InjectKey(win::VK_CONTROL, false);
  Settle();
  EXPECT_EQ(host_->steps, (std::vector<int>{kStepNext, kStepPrevious}));
  for (const zettest::SpiedMessage& m : spy.Entries())
    EXPECT_FALSE(m.message == win::WM_KEYDOWN && m.wParam == win::VK_F6) << "F6 reached the hosted window";
  // Other keys reach the hosted window as typed.
  Type("ab");
  EXPECT_EQ(ctl->Edit->GetText(), "ab");
  // Typing adds no steps; only F6 leaves the hosted window.
  EXPECT_EQ(host_->steps.size(), 2u);
}

TEST_F(Hosted, TheHostedWindowGetsTheElementsFontAndColour) {
  element_.SetFormatIndex(3);
  element_.SetColor(win::RGB(0, 128, 255));
  // The host answers font requests with this height, so 23 shows the hosted edit got its font from
  // the host, asked for with the element's format 3.
  host_->font.lfHeight = 23;
  TEditHosting* ctl = Make(&element_);
  ctl->UpdateFont();
  ctl->UpdateLook();
  ASSERT_FALSE(host_->fontsAsked.empty());
  EXPECT_EQ(host_->fontsAsked.back(), 3);
  const auto* font = reinterpret_cast<const win::LOGFONT*>(ctl->Edit->SendMessage(win::WM_GETFONT));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->lfHeight, 23);
  Settle();
  // The point (170,90) lies inside the control's 20..220 by 30..110 area and shows the element's
  // colour.
  EXPECT_EQ(display::SnapshotScreen()->Get(20 + 150, 30 + 60), win::ToPixel(win::RGB(0, 128, 255)));

  // Without an element: no font, the edit's own background.
  auto* bare = new TEditHosting(host_.get(), nullptr);
  bare->Create();
  bare->SetBounds(TRect{250, 30, 350, 110});
  bare->UpdateFont();
  bare->UpdateLook();
  Settle();
  EXPECT_EQ(bare->Edit->SendMessage(win::WM_GETFONT), 0);
  // The point (300,100) lies inside this control's 250..350 by 30..110 area.
  EXPECT_EQ(display::SnapshotScreen()->Get(300, 100), win::ToPixel(win::GetSysColor(win::COLOR_WINDOW)));
}

}  // namespace
