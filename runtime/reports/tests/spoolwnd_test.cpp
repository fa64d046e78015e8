// The print preview driven headless: a print run of N pages through the
// window spooler into the preview made by the MDI client, answered by the
// user's commands while each page waits; the restart protocol, beeps,
// closing, zooms and their commands, scrolling by keys and wheel, and the
// preview's pictures.
#include "runtime/reports/spoolwnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/mdi.h"
#include "platform/testing/ui.h"
#include "platform/win/scrollinfo.h"
#include "platform/win/accel.h"
#include "platform/win/icon.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/menubar.h"
#include "runtime/output/grafctx.h"
#include "runtime/reports/spooler.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxprndest.h"

using namespace reports;

namespace {

// A page as a report draws it: a title, a rule, a framed box of lines.
void DrawPage(TSgmlContext& context, int page) {
  context.AddFormat(std::make_unique<kxfont::TKxFormat>(kFormatHeading1, "Titel", kxfont::TKxFont("Arial", -80, 0)));
  context.AddFormat(std::make_unique<kxfont::TKxFormat>(kFormatStandard, "Text", kxfont::TKxFont("Arial", -42, 0)));
  context.BeginDocument();
  context.DrawText({200, 150, 1900, 300}, 0, kAlignCenter, kxfont::kTransparentColor,
                   ("Kundenliste Seite " + std::to_string(page)).c_str());
  context.MoveTo(200, 320);
  context.LineTo(1900, 320);
  for (int row = 0; row < 8; ++row)
    context.DrawText({250, 400 + row * 120, 1850, 500 + row * 120}, 1, kAlignLeft, kxfont::kTransparentColor,
                     ("Kunde " + std::to_string(page * 100 + row)).c_str());
  context.MoveTo(200, 380);
  context.LineTo(1900, 380);
  context.LineTo(1900, 1400);
  context.LineTo(200, 1400);
  context.LineTo(200, 380);
  context.EndDocument();
}

// One run from the first page; the pages computed are appended.
void RunOnce(TSpooler& spooler, int pages, std::vector<int>& computed) {
  spooler.SetUnits(kUnitsTenthMillimetre);
  ASSERT_EQ(spooler.BeginDoc(), 0);
  for (int page = 1; page <= pages; ++page) {
    ASSERT_TRUE(spooler.BeginPage());
    computed.push_back(page);
    DrawPage(*spooler.GetPageContext(), page);
    if (spooler.EndPage(int16_t(page == pages)) < 0) break;
  }
  spooler.EndDoc();
}

// The run as the window starting a print makes it: again from the start
// while the preview asks for an earlier page.
void RunPrint(TSpooler& spooler, int pages, std::vector<int>& computed) {
  do RunOnce(spooler, pages, computed);
  while (spooler.RestartRequest && !::testing::Test::HasFatalFailure());
}

class SpoolWndTest : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    app_ = std::make_unique<kxapp::TKxApplication>("QMK Runtime Kernel");
    frame_ = new fw::TMDIFrame("Frame");
    frame_->Attr.X = 0, frame_->Attr.Y = 0, frame_->Attr.W = 700, frame_->Attr.H = 560;
    frame_->Attr.Style |= win::WS_VISIBLE;
    client_ = new kxmdi::TKxMdiClient(frame_);
    ASSERT_TRUE(frame_->Create());
    kxmdi::SetSpoolerMaker(&maker_);
    spooler_ = dynamic_cast<TWndSpooler*>(client_->CreateSpooler(kxprndest::kToPreview, "Kundenliste", "", 0));
    ASSERT_NE(spooler_, nullptr);
    preview_ = dynamic_cast<TSpoolWnd*>(client_->SpoolWnd);
    ASSERT_NE(preview_, nullptr);
    page_ = preview_->Page;
  }
  void TearDown() override {
    if (client_->Spooler) client_->DeleteSpooler();
    kxmdi::SetSpoolerMaker(nullptr);
    delete frame_;
    app_.reset();
    UiTest::TearDown();
  }
  void Command(int id) { win::SendMessage(preview_->GetHandle(), win::WM_COMMAND, win::WPARAM(id), 0); }
  // Each page shown is answered by the next command; the pages shown are
  // recorded in order.
  void Answer(const std::vector<int>& commands) {
    for (const int id : commands)
      When([this] { return page_->WaitState == kWaitShowing; },
           [this, id] {
             shown_.push_back(page_->PageNumber);
             Command(id);
           },
           "answer " + std::to_string(id));
  }
  fw::TCommandEnabler Enabler(int id) {
    fw::TCommandEnabler ce(id);
    fw::TEventInfo e;
    e.msg = fw::kCommandEnableMsg;
    e.id = id;
    e.enabler = &ce;
    e.object = preview_;
    preview_->Find(e);
    return ce;
  }

  std::unique_ptr<kxapp::TKxApplication> app_;
  fw::TMDIFrame* frame_ = nullptr;
  kxmdi::TKxMdiClient* client_ = nullptr;
  TReportSpoolerMaker maker_{MakeSpoolWnd};
  TWndSpooler* spooler_ = nullptr;
  TSpoolWnd* preview_ = nullptr;
  TSpoolPage* page_ = nullptr;
  std::vector<int> shown_, computed_;
};

TEST_F(SpoolWndTest, ThePreviewIsAnMdiChildWithItsCaption) {
  EXPECT_EQ(win::GetClassName(preview_->GetHandle()), "kx Spool Window");
  EXPECT_EQ(win::GetClassName(page_->GetHandle()), "kxSpoolPage");
  EXPECT_EQ(preview_->GetCaption(), "Vorschau - Kundenliste");
  EXPECT_EQ(preview_->Kind, kPreviewKind);
  EXPECT_EQ(page_->PaperWidth, 2100);
  EXPECT_EQ(page_->PaperHeight, 2970);
  const auto style = win::GetWindowLongPtr(preview_->GetHandle(), win::GWL_STYLE);
  EXPECT_TRUE(style & win::WS_HSCROLL);
  EXPECT_TRUE(style & win::WS_VSCROLL);
  EXPECT_FALSE(style & win::WS_MINIMIZEBOX);
}

// Help asked for in the preview without a context of its own (F1 on its
// page) goes up with the topic of the preview's commands.
TEST_F(SpoolWndTest, HelpAskedInThePreviewIsForThePreviewsTopic) {
  win::HELPINFO info;
  info.iCtrlId = 0;
  info.hItemHandle = page_->GetHandle();
  info.dwContextId = 0;
  info.MousePos = {0, 0};
  win::SendMessage(page_->GetHandle(), win::WM_HELP, 0, reinterpret_cast<win::LPARAM>(&info));
  EXPECT_EQ(info.dwContextId, uintptr_t(kCmFirstPage));
  info.dwContextId = 4711;  // a context given stays
  win::SendMessage(page_->GetHandle(), win::WM_HELP, 0, reinterpret_cast<win::LPARAM>(&info));
  EXPECT_EQ(info.dwContextId, 4711u);
}

// The preview carries its own icon, and its system menu greys the size
// commands it does not take; moving and closing stay.
TEST_F(SpoolWndTest, ThePreviewHasItsIconAndGreysTheSizeCommands) {
  const win::HICON icon = win::LoadIcon("PVW_ICON");
  ASSERT_TRUE(icon);
  for (const win::WPARAM which : {win::ICON_BIG, win::ICON_SMALL})
    EXPECT_EQ(win::SendMessage(preview_->GetHandle(), win::WM_GETICON, which, 0), win::LRESULT(icon.id)) << which;
  const win::HMENU system = win::GetSystemMenu(preview_->GetHandle(), false);
  const struct {
    win::UINT command;
    bool grey;
  } cases[] = {{win::SC_MINIMIZE, true}, {win::SC_MAXIMIZE, true}, {win::SC_RESTORE, true},
               {win::SC_MOVE, false},    {win::SC_CLOSE, false}};
  for (const auto& c : cases) {
    const win::UINT state = win::GetMenuState(system, c.command, win::MF_BYCOMMAND);
    ASSERT_NE(state, win::UINT(-1)) << c.command;
    EXPECT_EQ((state & win::MF_GRAYED) != 0, c.grey) << c.command;
  }
}

TEST_F(SpoolWndTest, AnswersMoveThroughTheRun) {
  struct Case {
    const char* what;
    std::vector<int> commands;
    std::vector<int> shown, computed;
  } cases[] = {
      // The last page waits too; only closing (or going back) ends it.
      {"next to the end", {kCmNextPage, kCmNextPage, kCmNextPage, kCmNextPage, kCmClosePreview},
       {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
      // The run starts again and shows page 4 without showing 1 to 3.
      {"previous on page 5",
       {kCmNextPage, kCmNextPage, kCmNextPage, kCmNextPage, kCmPreviousPage, kCmNextPage, kCmClosePreview},
       {1, 2, 3, 4, 5, 4, 5},
       {1, 2, 3, 4, 5, 1, 2, 3, 4, 5}},
      {"first on page 3", {kCmNextPage, kCmNextPage, kCmFirstPage, kCmLastPage, kCmClosePreview},
       {1, 2, 3, 1, 5}, {1, 2, 3, 1, 2, 3, 4, 5}},
      // The remaining pages run through unseen.
      {"last page", {kCmLastPage, kCmClosePreview}, {1, 5}, {1, 2, 3, 4, 5}},
      {"closed on page 2", {kCmNextPage, kCmClosePreview}, {1, 2}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shown_.clear();
    computed_.clear();
    spooler_->FirstPage = 1;
    spooler_->LastPage = kAllPages;
    page_->WaitState = kWaitIdle;
    Answer(c.commands);
    RunPrint(*spooler_, 5, computed_);
    EXPECT_EQ(shown_, c.shown);
    EXPECT_EQ(computed_, c.computed);
    EXPECT_EQ(page_->Metafile, 0u);
  }
}

TEST_F(SpoolWndTest, BackwardOnTheFirstAndForwardOnTheLastPageBeep) {
  When([this] { return page_->WaitState == kWaitShowing; },
       [this] {
         EXPECT_FALSE(Enabler(kCmFirstPage).Enabled());
         EXPECT_FALSE(Enabler(kCmPreviousPage).Enabled());
         EXPECT_TRUE(Enabler(kCmNextPage).Enabled());
         Command(kCmFirstPage);
         Command(kCmPreviousPage);
         EXPECT_EQ(Display().Beeps(), 2);
         EXPECT_EQ(page_->WaitState, kWaitShowing);  // still on page 1
         Command(kCmNextPage);
       });
  When([this] { return page_->WaitState == kWaitShowing; },
       [this] {
         EXPECT_EQ(page_->PageNumber, 2);
         EXPECT_TRUE(page_->LastPage);
         EXPECT_TRUE(Enabler(kCmPreviousPage).Enabled());
         EXPECT_FALSE(Enabler(kCmNextPage).Enabled());
         EXPECT_FALSE(Enabler(kCmLastPage).Enabled());
         Command(kCmNextPage);
         Command(kCmLastPage);
         EXPECT_EQ(Display().Beeps(), 4);
         Command(kCmClosePreview);
       });
  RunPrint(*spooler_, 2, computed_);
  EXPECT_EQ(computed_, (std::vector<int>{1, 2}));
}

TEST_F(SpoolWndTest, ClosingWhileAPageWaitsEndsTheRunWithoutAMessage) {
  When([this] { return page_->WaitState == kWaitShowing; },
       [this] {
         // Asked to close, the frame refuses with its text; its close
         // command ends the wait instead.
         Answers().MessageBox(win::IDOK).IfText("Beenden Sie zuerst die Druckvorschau.");
         win::SendMessage(preview_->GetHandle(), win::WM_CLOSE, 0, 0);
         EXPECT_TRUE(win::IsWindow(preview_->GetHandle()));
         EXPECT_EQ(page_->WaitState, kWaitShowing);
         win::SendMessage(preview_->GetHandle(), win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
       });
  RunPrint(*spooler_, 3, computed_);
  EXPECT_EQ(computed_, (std::vector<int>{1}));
  EXPECT_EQ(page_->WaitState, kWaitReleased);
  EXPECT_TRUE(page_->CanClose());
  // No page waits: nothing more is shown, and the close command does nothing.
  EXPECT_EQ(page_->ShowPage(0, 2, false), kAnswerClosed);
  win::SendMessage(preview_->GetHandle(), win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
  EXPECT_TRUE(win::IsWindow(preview_->GetHandle()));
  EXPECT_EQ(Answers().Log().size(), 1u);
}

TEST_F(SpoolWndTest, ZoomsSizeThePageAndTickTheirCommand) {
  // 96 dpi: A4 is 793 x 1122 pixels at 100 %, plus the border.
  struct Case {
    int command;
    int16_t zoom;
    win::SIZE size;
  } cases[] = {
      {kCmZoom25, 25, {2 + 198, 2 + 280}},
      {kCmZoom50, 50, {2 + 396, 2 + 561}},
      {kCmZoom100, 100, {2 + 793, 2 + 1122}},
  };
  for (const Case& c : cases) {
    Command(c.command);
    EXPECT_EQ(page_->Zoom, c.zoom);
    win::RECT r{};
    win::GetWindowRect(page_->GetHandle(), &r);
    EXPECT_EQ(r.right - r.left, c.size.cx) << c.zoom;
    EXPECT_EQ(r.bottom - r.top, c.size.cy) << c.zoom;
    for (const int id : {kCmFitWidth, kCmFitHeight, kCmZoom100, kCmZoom50, kCmZoom25, kCmZoomIn, kCmZoomOut}) {
      const fw::TCommandEnabler ce = Enabler(id);
      EXPECT_EQ(ce.Enabled(), id != c.command) << id;
      EXPECT_EQ(ce.Check(), id == c.command ? 1 : 0) << id;
    }
  }
  // Fitted sizes follow the frame's client area.
  Command(kCmFitWidth);
  const win::SIZE width = page_->SizeForZoom(kZoomFitWidth);
  win::RECT client{};
  win::GetClientRect(preview_->GetHandle(), &client);
  EXPECT_LE(width.cx, client.right - 4 * 16);
  EXPECT_EQ(width.cy, 2970 * width.cx / 2100);
  const win::SIZE height = page_->SizeForZoom(kZoomFitHeight);
  EXPECT_EQ(height.cx, 2100 * height.cy / 2970);
  // Zoom in from 100 % finds nothing larger; zoom out steps down by height.
  Command(kCmZoom100);
  Command(kCmZoomIn);
  EXPECT_EQ(Display().Beeps(), 1);
  EXPECT_EQ(page_->Zoom, 100);
  std::vector<int16_t> down;
  for (int i = 0; i < 4; ++i) {
    Command(kCmZoomOut);
    down.push_back(page_->Zoom);
  }
  EXPECT_EQ(down, (std::vector<int16_t>{kZoomFitWidth, 50, kZoomFitHeight, 25}));
  Command(kCmZoomOut);
  EXPECT_EQ(Display().Beeps(), 2);
}

TEST_F(SpoolWndTest, TheLayoutCentresScrollsAndKeysScroll) {
  Command(kCmZoom25);
  win::RECT client{}, r{};
  win::GetClientRect(preview_->GetHandle(), &client);
  win::GetWindowRect(page_->GetHandle(), &r);
  win::POINT corner{r.left, r.top};
  win::ScreenToClient(preview_->GetHandle(), &corner);
  EXPECT_EQ(corner.x, (client.right - (r.right - r.left)) / 2);  // small: centred
  EXPECT_EQ(preview_->Scroller.YRange, 0);
  Command(kCmZoom100);
  win::GetWindowRect(page_->GetHandle(), &r);
  corner = {r.left, r.top};
  win::ScreenToClient(preview_->GetHandle(), &corner);
  EXPECT_EQ(corner.y, 16);  // taller than the client: one bar height down
  win::GetClientRect(preview_->GetHandle(), &client);  // the bars took their room
  const long range = (r.bottom - r.top) + 2 * 16 - client.bottom;
  EXPECT_EQ(preview_->Scroller.YRange, range);
  EXPECT_EQ(preview_->Scroller.YLine, range / 10 + 1);
  win::SendMessage(preview_->GetHandle(), win::WM_KEYDOWN, win::VK_DOWN, 0);
  EXPECT_EQ(preview_->Scroller.YPos, range / 10 + 1);
  win::GetWindowRect(page_->GetHandle(), &r);
  corner = {r.left, r.top};
  win::ScreenToClient(preview_->GetHandle(), &corner);
  EXPECT_EQ(corner.y, 16 - (range / 10 + 1));
  // The bar: its arrow moves a line, its track a page (the scroller's).
  ClickScrollBar(preview_->GetHandle(), win::SB_VERT, BarPart::kLowerArrow);
  EXPECT_EQ(preview_->Scroller.YPos, 2 * (range / 10 + 1));
  ClickScrollBar(preview_->GetHandle(), win::SB_VERT, BarPart::kLowerTrack);
  EXPECT_EQ(preview_->Scroller.YPos, std::min(range, 2 * (range / 10 + 1) + preview_->Scroller.YPage));
  EXPECT_GT(preview_->Scroller.YPage, client.bottom / 2);
  Command(kCmZoom50);  // a new zoom scrolls home
  EXPECT_EQ(preview_->Scroller.YPos, 0);
}

// While a page waits, real input scrolls it: the keys go where the opened
// preview put the focus, the wheel to the page under the pointer, which
// hands it to the frame. Each input scrolls down from the top and its
// counterpart back up.
TEST_F(SpoolWndTest, KeysAndTheWheelScrollTheWaitingPage) {
  const auto wheel = [this](int delta) {
    win::RECT client{};
    win::GetClientRect(preview_->GetHandle(), &client);
    win::POINT middle{client.right / 2, client.bottom / 2};
    win::ClientToScreen(preview_->GetHandle(), &middle);
    ASSERT_EQ(win::WindowFromPoint(middle), page_->GetHandle());
    win::InjectWheel(middle, delta);
    Settle();
  };
  When([this] { return page_->WaitState == kWaitShowing; },
       [&] {
         Command(kCmZoom100);
         Settle();
         win::RECT client{};
         win::GetClientRect(preview_->GetHandle(), &client);
         const long line = preview_->Scroller.YLine;
         ASSERT_GT(preview_->Scroller.YRange, std::max(long(client.bottom), 2 * line)) << "a page taller than that";
         struct Case {
           const char* what;
           std::function<void()> down, up;
           long scrolled;
         } cases[] = {
             {"Page Down, Page Up", [&] { Key(win::VK_NEXT); }, [&] { Key(win::VK_PRIOR); }, client.bottom},
             {"Down, Up", [&] { Key(win::VK_DOWN); }, [&] { Key(win::VK_UP); }, line},
             {"a notch", [&] { wheel(-120); }, [&] { wheel(120); }, line},
             {"two notches", [&] { wheel(-240); }, [&] { wheel(240); }, 2 * line},
         };
         for (const Case& c : cases) {
           c.down();
           EXPECT_EQ(preview_->Scroller.YPos, c.scrolled) << c.what;
           win::RECT r{};
           win::GetWindowRect(page_->GetHandle(), &r);
           win::POINT corner{r.left, r.top};
           win::ScreenToClient(preview_->GetHandle(), &corner);
           EXPECT_EQ(corner.y, 16 - c.scrolled) << c.what << ": the page window moved";
           c.up();
           EXPECT_EQ(preview_->Scroller.YPos, 0) << c.what;
         }
         Command(kCmClosePreview);
       });
  RunPrint(*spooler_, 1, computed_);
}

// A page command brings its page from the top, whatever the page before was
// scrolled to; the column the user reads stays. Each page is scrolled down
// (and right) by keys before the command that leaves it.
TEST_F(SpoolWndTest, APageCommandShowsItsPageFromTheTop) {
  const struct {
    int command, page;
  } steps[] = {{kCmNextPage, 2}, {kCmLastPage, 4}, {kCmPreviousPage, 3}, {kCmFirstPage, 1}};
  long column = 0;
  When([this] { return page_->WaitState == kWaitShowing; },
       [&] {
         Command(kCmZoom100);
         Settle();
         ASSERT_GT(preview_->Scroller.XRange, 0) << "a page wider than the window";
         Key(win::VK_RIGHT);
         column = preview_->Scroller.XPos;
         ASSERT_GT(column, 0);
       });
  for (const auto& step : steps) {
    When([this] { return page_->WaitState == kWaitShowing; },
         [&] {
           Key(win::VK_NEXT);
           Key(win::VK_NEXT);
           ASSERT_GT(preview_->Scroller.YPos, 0);
           Command(step.command);
         });
    When([this] { return page_->WaitState == kWaitShowing; },
         [&] {
           EXPECT_EQ(page_->PageNumber, step.page);
           EXPECT_EQ(preview_->Scroller.YPos, 0) << step.page;
           EXPECT_EQ(preview_->Scroller.XPos, column) << step.page;
           win::RECT r{};
           win::GetWindowRect(page_->GetHandle(), &r);
           win::POINT corner{r.left, r.top};
           win::ScreenToClient(preview_->GetHandle(), &corner);
           EXPECT_EQ(corner.y, 16) << step.page << ": the page window stands at the top";
         });
  }
  When([this] { return page_->WaitState == kWaitShowing; }, [this] { Command(kCmClosePreview); });
  RunPrint(*spooler_, 4, computed_);
}

// The frame's keys while a preview is active: - and + zoom one step,
// however the keyboard delivers them: the main keys of a German keyboard,
// the number pad, or a layout where "+" is Shift and a key without a code
// of its own (the = key of an English keyboard, the X server's keymap when
// the German one was lost). Each step goes exactly one level, so a key
// that is both matched and typed never zooms twice; Shift and the + key,
// which types "*", zooms nothing.
TEST_F(SpoolWndTest, MinusAndPlusZoomHoweverTheyAreTyped) {
  frame_->HAccel = win::LoadAcceleratorsA(25008);
  ASSERT_TRUE(frame_->HAccel);
  When([this] { return page_->WaitState == kWaitShowing; },
       [&] {
         Command(kCmZoom100);
         Settle();
         struct Case {
           const char* key;
           bool shift;
           win::UINT vk;
           uint8_t character;
           int16_t zoom;
         } cases[] = {
             {"a key without a code typing -", false, 0, '-', kZoomFitWidth},
             {"main -", false, 0xBD, '-', 50},
             {"pad -", false, 0x6D, '-', kZoomFitHeight},
             {"main +", false, 0xBB, '+', 50},
             {"pad +", false, 0x6B, '+', kZoomFitWidth},
             {"Shift and a key without a code typing +", true, 0, '+', 100},
             {"Shift and the + key, typing *", true, 0xBB, '*', 100},
         };
         for (const Case& c : cases) {
           if (c.shift) win::InjectKey(win::VK_SHIFT, true);
           Key(c.vk, c.character);
           if (c.shift) win::InjectKey(win::VK_SHIFT, false);
           Settle();
           EXPECT_EQ(page_->Zoom, c.zoom) << c.key;
         }
         Command(kCmClosePreview);
       });
  RunPrint(*spooler_, 1, computed_);
  win::DestroyAcceleratorTable(frame_->HAccel);
  frame_->HAccel = win::HACCEL();
}

TEST_F(SpoolWndTest, PicturesOfAPageAtHalfSizeAndAtTheWindowsWidth) {
  When([this] { return page_->WaitState == kWaitShowing; },
       [this] {
         Command(kCmZoom50);
         Settle();
         EXPECT_TRUE(MatchesWindowGolden(preview_->GetHandle(), ZET_REPORTS_TESTS_DIR, "preview_50"));
         Command(kCmFitWidth);
         Settle();
         EXPECT_TRUE(MatchesWindowGolden(preview_->GetHandle(), ZET_REPORTS_TESTS_DIR, "preview_fit_width"));
         Command(kCmClosePreview);
       });
  RunPrint(*spooler_, 1, computed_);
}

}  // namespace
