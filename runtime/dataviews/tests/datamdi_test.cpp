// The data MDI child as a window among others: its icon, in its caption and
// when it is minimized, the least size the user can give it by dragging its
// frame (larger while a modal run shows its strip), and the table that
// automation finds behind the data frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/framework/application.h"
#include "platform/testing/ui.h"
#include "platform/win/icon.h"
#include "platform/win/input.h"
#include "platform/win/mdi.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/dataviews/datamdi.h"
#include "runtime/dataviews/maskdlg.h"
#include "runtime/dataviews/tests/mainframe.h"
#include "runtime/forms/maskctledit.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/zetmask.h"
#include "runtime/toolkit/kxmdiframe.h"

namespace {

using dataviews::TDataFrame;
using dataviews::TDataMdiFrame;

class DataMdiTest : public zettest::UiTest {
 protected:
  void SetUp() override {
    zettest::UiTest::SetUp();
    relation_ = dataviews_test::CreateArticleTable(std::filesystem::path(TempDir()) / "table");
    ASSERT_GT(relation_, 0);
    dataviews_test::AppendArticles(relation_, {{"M\xFCller", 12}, {"Meier", 7}});
    app_ = std::make_unique<fw::TApplication>("QMK");
    const dataviews_test::TMainWindow made = dataviews_test::MakeMainWindow(*app_);
    main_ = made.frame;
    client_ = made.client;
    ASSERT_TRUE(main_);
  }
  void TearDown() override {
    app_.reset();
    ZetRltnCloseAll();
    zettest::UiTest::TearDown();
  }
  // A data window over a form with NAME, made in the client at 20, 20 and
  // 400 x 300.
  TDataMdiFrame& Open(const char* title = "Artikel") {
    auto* source = new dataviews::TZetDataSource(relation_);
    auto* form = new forms::TZetMask(1, source);
    form->PageAt(0)->InsertElement(
        -1, new forms::TInputField(nullptr, 0, forms::dtText, kxobject::TRect{40, 40, 600, 100}, "NAME"));
    auto* view = new dataviews::TMaskDlg(nullptr, "MASK_TEMPLATE", title, form, true);
    view->SetName("ARTIKEL");
    frame_ = new TDataFrame(nullptr, view);
    auto* child = new TDataMdiFrame(client_, title, "ARTIKEL", 2, frame_);
    child->Attr.X = 20, child->Attr.Y = 20, child->Attr.W = 400, child->Attr.H = 300;
    EXPECT_TRUE(client_->AddChild(child));
    frame_->Activate();
    return *child;
  }
  // The child dragged by its bottom right corner far up and to the left;
  // answers its size afterwards.
  win::SIZE ShrinkByTheCorner(TDataMdiFrame& child) {
    win::RECT r;
    win::GetWindowRect(child.GetHandle(), &r);
    const win::POINT corner{r.right - 1, r.bottom - 1}, far{r.left - 50, r.top - 50};
    win::InjectMouse(corner, win::MouseButton::kNone, false);
    win::InjectMouse(corner, win::MouseButton::kLeft, true);
    win::InjectMouse(far, win::MouseButton::kNone, false);
    win::InjectMouse(far, win::MouseButton::kLeft, false);
    Settle();
    win::GetWindowRect(child.GetHandle(), &r);
    return {r.right - r.left, r.bottom - r.top};
  }

  int32_t relation_ = 0;
  std::unique_ptr<fw::TApplication> app_;
  kxmdi::TKxMdiFrame* main_ = nullptr;
  kxmdi::TKxMdiClient* client_ = nullptr;
  TDataFrame* frame_ = nullptr;
};

TEST_F(DataMdiTest, TheDataWindowCarriesItsIconAlsoWhenMinimized) {
  const win::HICON icon = win::LoadIcon("DATA_ICON");
  ASSERT_TRUE(icon);
  Open("Kunden");
  TDataMdiFrame& child = Open("Artikel");
  for (const win::WPARAM which : {win::ICON_BIG, win::ICON_SMALL})
    EXPECT_EQ(win::SendMessage(child.GetHandle(), win::WM_GETICON, which, 0), win::LRESULT(icon.id)) << which;
  win::SendMessage(child.GetHandle(), win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
  win::UpdateWindow(main_->GetHandle());
  EXPECT_TRUE(MatchesWindowGolden(main_->GetHandle(), ZET_DATAVIEWS_TESTS_DIR, "data_window_minimized"));
}

TEST_F(DataMdiTest, DraggingTheFrameStopsAtTheLeastSizeWhichARunRaises) {
  TDataMdiFrame& child = Open();
  const win::SIZE idle = ShrinkByTheCorner(child);
  EXPECT_EQ(idle.cx, win::GetSystemMetrics(win::SM_CXMINTRACK));
  EXPECT_EQ(idle.cy, win::GetSystemMetrics(win::SM_CYMINTRACK));
  win::MoveWindow(child.GetHandle(), 20, 20, 400, 300);
  Clock().Advance(1000);  // the next press on the same corner is no double click
  // During a run the strip needs 30 by 8 dialog base units.
  win::SIZE running{}, least{};
  forms::TAdlEntry entry(9, "ARTIKEL", "", frame_->GetDataSource());
  Then([&] {
    least = frame_->MinTrackSize();
    running = ShrinkByTheCorner(child);
    frame_->CloseFrame(true);
  });
  frame_->RunEntry(&entry);
  const int units = int(win::GetDialogBaseUnits());
  EXPECT_EQ(least.cx, 30 * (units & 0xFFFF));
  EXPECT_EQ(least.cy, 8 * ((units >> 16) & 0xFFFF));
  EXPECT_EQ(running.cx, std::max(least.cx, idle.cx));
  EXPECT_EQ(running.cy, std::max(least.cy, idle.cy));
}

TEST_F(DataMdiTest, TheAutomationServerFindsTheTableOfADataWindow) {
  auto server = std::make_unique<shell::TAutomationServer>();
  Open();
  const int32_t handle = frame_->GetObjectHandle();
  ASSERT_GE(handle, shell::kFirstObjectHandle);
  EXPECT_GT(frame_->GetDataSource()->GetTableHandle(), 0);
  ASSERT_NE(server->FindObject(handle), nullptr);
  EXPECT_EQ(server->FindObject(handle)->GetTableHandle(), frame_->GetDataSource()->GetTableHandle());
  // The window goes before the registry, which would delete the frame
  // otherwise.
  app_.reset();
  EXPECT_EQ(server->FindObject(handle), nullptr);
}

}  // namespace
