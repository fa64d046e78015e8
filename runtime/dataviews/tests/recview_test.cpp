// The record view and the form window over a real table (ARTIKEL) with a small
// form, driven without a window where the rules need none and as a child of a
// frame window where messages, timers and painting are the point.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/tooltip.h"
#include "platform/framework/application.h"
#include "platform/gdi/region.h"
#include "platform/testing/golden.h"
#include "platform/testing/patience.h"
#include "platform/win/cursor.h"
#include "platform/testing/ui.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/scrollinfo.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/dataviews/maskdlg.h"
#include "runtime/forms/maskactors.h"
#include "runtime/forms/maskctlbtn.h"
#include "runtime/forms/maskctledit.h"
#include "runtime/forms/maskctlmemo.h"
#include "runtime/forms/maskelems.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/maskmemo.h"
#include "runtime/forms/zetmask.h"

namespace {

using dataviews::TMaskDlg;
using kxobject::TRect;

// A frame that keeps what the record view tells it: page changes and status
// texts.
class TRecordingFrame : public fw::TWindow {
 public:
  TRecordingFrame() : fw::TWindow(nullptr, "Rahmen") {
    Attr.Style = win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE;
    Attr.W = 420;
    Attr.H = 320;
  }
  win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override {
    if (msg == dataviews::kMsgPageChanged) PageChanges.push_back(uint32_t(lParam));
    if (msg == dataviews::kMsgStatusText)
      Status[wParam] = reinterpret_cast<const char*>(lParam);
    if (msg == dataviews::kMsgExecMacroText) {
      const auto* request = reinterpret_cast<const dataviews::TMacroRequest*>(lParam);
      Macros.push_back(request->Text);
      if (wParam & dataviews::kMacroFreeText) delete[] request->Text;
      return 1;
    }
    return fw::TWindow::WindowProc(msg, wParam, lParam);
  }
  std::vector<uint32_t> PageChanges;
  std::string Status[5];
  std::vector<std::string> Macros;
};

// The view in its frame, filling the frame's client area, active.
void Fill(fw::TWindow& frame, TMaskDlg& view) {
  win::RECT client{};
  win::GetClientRect(frame.GetHandle(), &client);
  win::SetWindowPos(view.GetHandle(), win::HWND(), 0, 0, client.right, client.bottom, win::SWP_NOZORDER);
  view.Activate();
}

class RecordView : public zettest::UiTest {
 protected:
  void SetUp() override {
    zettest::UiTest::SetUp();
    dir_ = std::filesystem::path(TempDir()) / "table";
    std::filesystem::create_directories(dir_);
    const std::string path = (dir_ / "ARTIKEL.DAT").string();
    ASSERT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, 6, dataviews_test::ArticleFields, 0, 0), 0);
    relation_ = ZetRltnOpen(path.c_str(), "", 0, 15);
    ASSERT_GT(relation_, 0);
  }
  void TearDown() override {
    dlg_.reset();
    source_.reset();
    ZetRltnCloseAll();
    zettest::UiTest::TearDown();
  }
  void AddArticles(const std::vector<std::pair<std::string, int>>& rows) {
    dataviews_test::AppendArticles(relation_, rows);
  }
  // A form of `pages` pages over a new cursor, each page with the fields
  // NAME and MENGE; the view over it (not created as a window).
  TMaskDlg& OpenView(int32_t pages = 1, fw::TWindow* parent = nullptr,
                     std::unique_ptr<dataviews::TZetDataSource> source = nullptr) {
    source_ = source ? std::move(source) : std::make_unique<dataviews::TZetDataSource>(relation_);
    form_ = new forms::TZetMask(pages, source_.get());
    for (int32_t p = 0; p < pages; ++p) {
      forms::TMaskPage* page = form_->PageAt(p);
      page->InsertElement(-1, new forms::TInputField(nullptr, 0, forms::dtText, TRect{40, 40, 600, 100}, "NAME"));
      page->InsertElement(-1,
                          new forms::TInputField(nullptr, 0, forms::dtInteger, TRect{40, 140, 300, 200}, "MENGE"));
    }
    // A parent window owns the view; without one the fixture does.
    auto* view = new TMaskDlg(parent, "MASK_TEMPLATE", "Artikel", form_, true);
    if (!parent) dlg_.reset(view);
    return *view;
  }
  // The frame made, and the view over the form as its child (the view's
  // window not yet made).
  TMaskDlg& OpenInFrame(TRecordingFrame& frame) {
    EXPECT_TRUE(frame.Create());
    return OpenView(1, &frame);
  }
  // A macro button "Los" below the page's fields; the view's window made,
  // filling the frame.
  forms::TMacroField* ShowWithButton(fw::TWindow& frame, TMaskDlg& view) {
    auto* go = new forms::TMacroField(nullptr, 0, TRect{40, 240, 300, 300}, forms::TMacroField::kMacroButton, "Los");
    form_->PageAt(0)->InsertElement(-1, go);
    EXPECT_TRUE(view.Create());
    Fill(frame, view);
    return go;
  }
  dataviews::TDataSource& Source() { return *source_; }
  // The mouse rests on a client point of window until a tip would show.
  void RestMouse(win::HWND window, win::POINT p) {
    win::ClientToScreen(window, &p);
    win::InjectMouse(p, win::MouseButton::kNone, false);
    Settle();
    Clock().Advance(win::kToolTipInitialDelay + 10);
    Settle();
  }
  void Set(const char* field, const char* value) {
    char message[256];
    ASSERT_GE(source_->SetFieldText(field, value, message, sizeof message - 1), 0);
  }
  std::string Field(const char* field) {
    char text[256];
    source_->GetFieldText(field, text, sizeof text);
    return text;
  }

  std::filesystem::path dir_;
  int32_t relation_ = 0;
  std::unique_ptr<dataviews::TZetDataSource> source_;
  forms::TZetMask* form_ = nullptr;
  std::unique_ptr<TMaskDlg> dlg_;
};

TEST_F(RecordView, GotoRecordWithoutTheNavigateBitMovesNothingEvenForANewRecord) {
  AddArticles({{"A", 1}, {"B", 2}});
  TMaskDlg& view = OpenView();
  view.SetPermissions(dataviews::kPermitAppend | dataviews::kPermitEdit | dataviews::kPermitDelete);
  for (int32_t code : {0, -1, -2, -3, -4, 2}) {
    EXPECT_EQ(view.GotoRecord(code), -1) << code;
    EXPECT_EQ(Source().GetRecNo(), 1) << code;
    EXPECT_EQ(view.GetRecordMode(), dataviews::kBrowsing) << code;
  }
  EXPECT_EQ(view.MoveBy(1), -1);
}

TEST_F(RecordView, AnUntouchedNewRecordStaysOnNextAndNewAndIsWrittenOnPrevious) {
  AddArticles({{"A", 1}, {"B", 2}});
  TMaskDlg& view = OpenView();
  view.NewRecord(nullptr);
  ASSERT_EQ(view.GetRecordMode(), dataviews::kAppending);
  for (int32_t code : {dataviews::kGotoNext, dataviews::kGotoNew}) {
    EXPECT_EQ(view.GotoRecord(code), 0) << code;
    EXPECT_EQ(view.GetRecordMode(), dataviews::kAppending) << code;
  }
  // The write step discards the empty record, and nothing moves further.
  EXPECT_EQ(view.GotoRecord(dataviews::kGotoPrevious), 0);
  EXPECT_EQ(view.GetRecordMode(), dataviews::kBrowsing);
  EXPECT_EQ(Source().GetRecordCount(), 2);
  EXPECT_EQ(Display().Beeps(), 0);
}

TEST_F(RecordView, TheEndOfTheTableBeepsOrStartsARecordByTheAppendSwitch) {
  AddArticles({{"A", 1}, {"B", 2}});
  TMaskDlg& view = OpenView();
  ASSERT_EQ(view.GotoRecord(dataviews::kGotoLast), 2);
  EXPECT_EQ(view.GotoRecord(dataviews::kGotoNext), -3);
  EXPECT_EQ(Display().Beeps(), 1);
  EXPECT_EQ(Source().GetRecNo(), 2);
  EXPECT_EQ(view.GotoRecord(dataviews::kGotoFirst), 1);
  EXPECT_EQ(view.GotoRecord(dataviews::kGotoPrevious), -3);
  EXPECT_EQ(Display().Beeps(), 2);

  ASSERT_TRUE(view.SetAppendMode(true));
  ASSERT_EQ(view.GotoRecord(dataviews::kGotoLast), 2);
  view.GotoRecord(dataviews::kGotoNext);
  EXPECT_EQ(view.GetRecordMode(), dataviews::kAppending);
  EXPECT_EQ(Display().Beeps(), 2);
  view.SetPermissions(0xFFFF & ~dataviews::kPermitAppend);
  EXPECT_FALSE(view.SetAppendMode(true));
}

TEST_F(RecordView, WithTheEditSwitchEveryMoveEndsInEditingAndARefusalIsShown) {
  AddArticles({{"A", 1}, {"B", 2}});
  TMaskDlg& view = OpenView();
  ASSERT_TRUE(view.SetEditMode(true));
  EXPECT_EQ(view.GetRecordMode(), dataviews::kEditing);
  for (int32_t code : {dataviews::kGotoNext, dataviews::kGotoFirst, 2}) {
    view.GotoRecord(code);
    EXPECT_EQ(view.GetRecordMode(), dataviews::kEditing) << code;
  }
  ASSERT_TRUE(view.SetEditMode(false));
  EXPECT_EQ(view.GetRecordMode(), dataviews::kBrowsing);
  view.SetPermissions(0xFFFF & ~dataviews::kPermitEdit);
  EXPECT_FALSE(view.SetEditMode(true));
}

TEST_F(RecordView, AnEditThatTheSourceRefusesShowsEditierenNichtMoeglich) {
  TMaskDlg& view = OpenView();  // an empty table: no record to edit
  ASSERT_TRUE(view.SetEditMode(true));
  Answers().MessageBox(win::IDOK);
  EXPECT_EQ(view.GotoRecord(dataviews::kGotoFirst), -3);
  EXPECT_EQ(view.GetRecordMode(), dataviews::kBrowsing);
  ASSERT_EQ(Answers().Log().size(), 1u);
  EXPECT_EQ(Answers().Log()[0].rfind("Editieren nicht m\xF6glich: ", 0), 0u) << Answers().Log()[0];
}

TEST_F(RecordView, TheWriteStepShowsWhyARecordStaysPending) {
  AddArticles({{"A", 1}});
  TMaskDlg& view = OpenView();
  const struct {
    const char* condition;
    const char* message;
    const char* name;
    int menge;
    const char* shown;  // the box's "caption: text", "" for none
    bool written;
  } cases[] = {
      {"", "", "A", 5, "Speichern nicht m\xF6glich: Dieser Datensatz ist schon in der Tabelle vorhanden.", false},
      {"MENGE > 3", "Zu wenig", "B", 2, "Ung\xFCltiger Feldinhalt: Zu wenig", false},
      {"MENGE > 3", "", "C", 2, "", false},
      {"MENGE > 3", "Zu wenig", "D", 4, "", true},
      // A condition the engine cannot evaluate: the error, then the record is written.
      {"KEINFELD > 3", "Zu wenig", "E", 1, "Fehlerhafte G\xFCltigkeitsbedingung: ", true},
  };
  for (const auto& c : cases) {
    form_->SetConditionTexts(c.condition, c.message);
    view.GotoRecord(dataviews::kGotoFirst);
    const int32_t count = Source().GetRecordCount();
    view.NewRecord(nullptr);
    Set("NAME", c.name);
    Set("MENGE", std::to_string(c.menge).c_str());
    view.SetModified();
    if (*c.shown) Answers().MessageBox(win::IDOK);
    const size_t asked = Answers().Log().size();
    EXPECT_EQ(view.WriteRecord(true), c.written) << c.name;
    EXPECT_EQ(Source().GetRecordCount(), count + (c.written ? 1 : 0)) << c.name;
    EXPECT_EQ(view.GetRecordMode(), c.written ? dataviews::kBrowsing : dataviews::kAppending) << c.name;
    ASSERT_EQ(Answers().Log().size(), asked + (*c.shown ? 1 : 0)) << c.name;
    if (*c.shown) {
      EXPECT_EQ(Answers().Log().back().rfind(c.shown, 0), 0u) << Answers().Log().back();
    }
    view.WriteRecord(false);
  }
}

// A source whose steps, while cut is set, answer as the engine answers a
// step that another program's change of the table cut short.
class TCutShortSource : public dataviews::TZetDataSource {
 public:
  using dataviews::TZetDataSource::TZetDataSource;
  int32_t MoveBy(int32_t count) override {
    return cut ? dataviews::kStepCutShort : dataviews::TZetDataSource::MoveBy(count);
  }
  int32_t MoveTo(int32_t position) override {
    return cut && position < 0 ? dataviews::kStepCutShort : dataviews::TZetDataSource::MoveTo(position);
  }
  bool cut = false;
};

// A step cut short is not the end: the view shows the engine's error in
// the "Datenbank-Fehler" box, neither beeps nor appends, and stays on its
// record; with the append switch a step past the last record still appends.
TEST_F(RecordView, AStepThatAnotherProgramsChangeCutsShortShowsTheEnginesError) {
  AddArticles({{"A", 1}, {"B", 2}, {"C", 3}});
  auto* source = new TCutShortSource(relation_);
  TMaskDlg& view = OpenView(1, nullptr, std::unique_ptr<dataviews::TZetDataSource>(source));
  ASSERT_EQ(view.GotoRecord(dataviews::kGotoFirst), 1);
  ASSERT_EQ(view.GotoRecord(dataviews::kGotoNext), 2);
  ASSERT_TRUE(view.SetAppendMode(true));
  const int32_t count = Source().GetRecordCount();
  const int beeps = Display().Beeps();
  size_t shown = 0;
  source->cut = true;
  for (const int32_t code : {dataviews::kGotoNext, dataviews::kGotoPrevious, dataviews::kGotoLast}) {
    SCOPED_TRACE(code);
    Answers().MessageBox(win::IDOK);
    EXPECT_EQ(view.GotoRecord(code), -3);
    ASSERT_EQ(Answers().Log().size(), ++shown);
    EXPECT_EQ(Answers().Log().back().rfind("Datenbank-Fehler: ", 0), 0u) << Answers().Log().back();
    EXPECT_EQ(Source().GetRecNo(), 2);
    EXPECT_EQ(view.GetRecordMode(), dataviews::kBrowsing);
  }
  Answers().MessageBox(win::IDOK);
  view.MoveBy(1);
  EXPECT_EQ(Answers().Log().size(), ++shown);
  EXPECT_EQ(Display().Beeps(), beeps);
  EXPECT_EQ(Source().GetRecordCount(), count);
  source->cut = false;
  EXPECT_EQ(view.GotoRecord(dataviews::kGotoNext), 3);
  dlg_.reset();  // the view goes before its source
}

// A source whose table other users hold for its first confirmations.
class TLockedSource : public dataviews::TZetDataSource {
 public:
  TLockedSource(int32_t relation, int locks) : dataviews::TZetDataSource(relation), locks_(locks) {}
  int32_t ConfirmRecord() override {
    ++confirms;
    return locks_-- > 0 ? dataviews::kConfirmLocked : dataviews::TZetDataSource::ConfirmRecord();
  }
  int confirms = 0;

 private:
  int locks_;
};

TEST_F(RecordView, AWriteOnAHeldTableWaitsInTheNetworkMonitorUntilConfirmedOrGivenUp) {
  AddArticles({{"A", 1}});
  for (const bool giveUp : {false, true}) {
    SCOPED_TRACE(giveUp);
    auto* source = new TLockedSource(relation_, 2);
    TMaskDlg& view = OpenView(1, nullptr, std::unique_ptr<dataviews::TZetDataSource>(source));
    const int32_t count = Source().GetRecordCount();
    view.NewRecord(nullptr);
    Set("NAME", giveUp ? "C" : "B");
    view.SetModified();
    std::string caption, text;
    Then([&] {
      const win::HWND monitor = win::ModalWindows().back();
      caption = win::GetWindowText(monitor);
      text = win::GetDlgItemText(monitor, 200);
      // The network clock's steps: still held, then confirmed.
      if (giveUp) win::SendMessage(monitor, win::WM_COMMAND, win::IDCANCEL, 0);
      else
        for (int tick = 0; tick < 2; ++tick) view.ResetView();
    });
    EXPECT_EQ(view.WriteRecord(true), !giveUp);
    EXPECT_EQ(caption, "Netz Monitor");
    EXPECT_EQ(text.rfind("Die gew\xfcnschten \xc4nderungen", 0), 0u) << text;
    EXPECT_EQ(source->confirms, giveUp ? 1 : 3);
    EXPECT_EQ(Source().GetRecordCount(), count + (giveUp ? 0 : 1));
    EXPECT_EQ(view.GetRecordMode(), giveUp ? dataviews::kAppending : dataviews::kBrowsing);
    EXPECT_EQ(view.NetMonitor, nullptr);
    EXPECT_TRUE(Answers().Log().empty());  // giving up is the user's choice: no box
    view.WriteRecord(false);
    dlg_.reset();  // the view goes before its source
  }
}

TEST_F(RecordView, EmbeddedViewsWriteFirstExceptThoseSharingTheSource) {
  AddArticles({{"A", 1}});
  TMaskDlg& outer = OpenView();
  // A view of its own cursor, and one that shares the outer source ("#"):
  // its form's condition always fails, so writing through it would be seen.
  dataviews::TZetDataSource innerSource(relation_);
  auto* innerForm = new forms::TZetMask(1, &innerSource);
  TMaskDlg inner(nullptr, "MASK_TEMPLATE", "Innen", innerForm, true);
  auto* sharedForm = new forms::TZetMask(1, &Source());
  sharedForm->SetConditionTexts("MENGE < 0", "nie");
  TMaskDlg shared(nullptr, "MASK_TEMPLATE", "Geteilt", sharedForm, true);
  outer.AddEmbeddedView(&inner, "ARTIKEL", 0xFFFF);
  outer.AddEmbeddedView(&shared, "#ARTIKEL", dataviews::kPermitNavigate);

  outer.SetPermissions(0xFFFF);
  EXPECT_EQ(shared.GetPermissions(), dataviews::kPermitNavigate);
  EXPECT_EQ(inner.GetPermissions(), 0xFFFF);

  // The inner record fails (a duplicate): the outer one is not written.
  inner.NewRecord(nullptr);
  char message[256];
  innerSource.SetFieldText("NAME", "A", message, sizeof message - 1);
  outer.NewRecord(nullptr);
  Set("NAME", "B");
  Answers().MessageBox(win::IDOK).IfText("vorhanden");
  EXPECT_FALSE(outer.WriteRecord(true));
  EXPECT_EQ(outer.GetRecordMode(), dataviews::kAppending);
  EXPECT_EQ(inner.GetRecordMode(), dataviews::kAppending);

  innerSource.SetFieldText("NAME", "C", message, sizeof message - 1);
  EXPECT_TRUE(outer.WriteRecord(true));
  EXPECT_EQ(inner.GetRecordMode(), dataviews::kBrowsing);
  EXPECT_EQ(Source().GetRecordCount(), 3);

  // Discarding goes the same way.
  inner.NewRecord(nullptr);
  outer.NewRecord(nullptr);
  EXPECT_TRUE(outer.WriteRecord(false));
  EXPECT_EQ(inner.GetRecordMode(), dataviews::kBrowsing);
  EXPECT_EQ(outer.FindMaskBrowser(innerSource.GetTableHandle()), &inner);
  outer.RemoveEmbeddedView(&inner);
  outer.RemoveEmbeddedView(&shared);
}

TEST_F(RecordView, StatusPartsTellMarkPositionSetAndOrder) {
  AddArticles({{"A", 1}, {"B", 2}, {"C", 3}});
  TRecordingFrame frame;
  ASSERT_TRUE(frame.Create());
  TMaskDlg& view = OpenView(1, &frame);
  view.GotoRecord(2);
  view.UpdateStatus(dataviews::kStatusAll);
  EXPECT_EQ(frame.Status[1], " ");
  EXPECT_EQ(frame.Status[2], "2:3");
  EXPECT_EQ(frame.Status[3], "Alle");
  EXPECT_EQ(frame.Status[4], "Datensatz-Nummer");
  view.ToggleMark();
  view.UpdateStatus(dataviews::kStatusMark);
  EXPECT_EQ(frame.Status[1], "*");

  // The order "Nummer" with marked records only: no sorting, the set is the marks.
  EXPECT_TRUE(view.SelectAccess("Nummer", 2));
  EXPECT_TRUE(view.IsMarkedOnly());
  EXPECT_STREQ(view.GetAccessName(), "Nummer");
  EXPECT_EQ(frame.Status[3], "Auswahl");
  char access[64];
  Source().GetAccess(access, sizeof access);
  EXPECT_STREQ(access, "Markierung");
  EXPECT_EQ(view.GotoRecord(dataviews::kGotoFirst), 2);
  // Back to all records: the marks are the user's again.
  EXPECT_TRUE(view.SelectAccess("", 0));
  EXPECT_FALSE(view.IsMarkedOnly());
  EXPECT_EQ(frame.Status[3], "Alle");
  EXPECT_EQ(Source().GetNumMarks(), 1);

  EXPECT_EQ(dataviews::PositionText(-101, 3), "0:3");
  EXPECT_EQ(dataviews::PositionText(4, -101), "4:0");

  // Removing the marks asks first; Cancel keeps them.
  Answers().MessageBox(win::IDCANCEL).IfText("Markierungen");
  view.UnmarkAll(true);
  EXPECT_EQ(Source().GetNumMarks(), 1);
  view.UnmarkAll(false);
  EXPECT_EQ(Source().GetNumMarks(), 0);
  view.UnmarkAll(true);  // no marks: nothing is asked
}

TEST_F(RecordView, RequestsOfMacrosAnswerByGroupAndNumber) {
  AddArticles({{"A", 1}, {"B", 2}, {"C", 3}});
  TMaskDlg& view = OpenView();
  dataviews::TRequestArgs args;
  args.Numbers = {2};
  EXPECT_EQ(view.ExecRequest(229, 31, args), -3);
  EXPECT_EQ(Source().GetRecNo(), 1);
  EXPECT_EQ(view.ExecRequest(230, 999, args), -3);

  const struct {
    double number;
    double written;
    int32_t recNo;
  } moves[] = {{2, 2, 2}, {99, -3, 2}, {3, 3, 3}};
  for (const auto& m : moves) {
    args.Numbers = {m.number};
    EXPECT_EQ(view.ExecRequest(230, 31, args), 0);
    EXPECT_EQ(args.Numbers[0], m.written) << m.number;
    EXPECT_EQ(Source().GetRecNo(), m.recNo) << m.number;
  }
  const struct {
    int32_t request;
    int32_t recNo;
  } steps[] = {{41, 1}, {53, 2}, {45, 3}, {57, 2}};
  for (const auto& s : steps) {
    EXPECT_EQ(view.ExecRequest(230, s.request, args), 0);
    EXPECT_EQ(Source().GetRecNo(), s.recNo) << s.request;
  }
  EXPECT_EQ(view.ExecRequest(230, 50, args), 0);
  EXPECT_TRUE(Source().IsMarked(-1));
  EXPECT_EQ(view.ExecRequest(230, 50, args), 0);
  EXPECT_TRUE(Source().IsMarked(-1));
  EXPECT_EQ(view.ExecRequest(230, 49, args), 0);
  EXPECT_FALSE(Source().IsMarked(-1));
  EXPECT_EQ(view.ExecRequest(230, 47, args), -3);  // no current control
}

// Two pages whose conditions fail on every record of the table.
TEST_F(RecordView, PagesSelectByTheirConditionsAndTellTheParentOnlyOfAChange) {
  AddArticles({{"A", 1}});
  TRecordingFrame frame;
  ASSERT_TRUE(frame.Create());
  TMaskDlg& view = OpenView(3, &frame);
  EXPECT_TRUE(view.SelectPage(0));
  EXPECT_TRUE(frame.PageChanges.empty());
  EXPECT_TRUE(view.SelectPage(2));
  ASSERT_EQ(frame.PageChanges.size(), 1u);
  EXPECT_EQ(frame.PageChanges[0], 2u << 16);
  EXPECT_TRUE(view.SelectPage(-3));
  EXPECT_EQ(view.GetPageIndex(), 1);
  EXPECT_FALSE(view.SelectPage(3));
  EXPECT_FALSE(view.SelectPage(-7));

  for (int32_t p = 0; p < 3; ++p) form_->PageAt(p)->SetSelection("MENGE > 100");
  form_->PrepareSelections();
  frame.PageChanges.clear();
  EXPECT_FALSE(view.SelectPage(-4));
  EXPECT_FALSE(view.SelectPage(-1));
  EXPECT_FALSE(view.SelectPage(0));
  EXPECT_EQ(view.GetPageIndex(), 1);
  EXPECT_TRUE(frame.PageChanges.empty());
  // With form events off every page may be shown.
  view.SetFlags(view.GetFlags() | dataviews::kViewEventsOff);
  EXPECT_TRUE(view.SelectPage(-4));
  EXPECT_EQ(view.GetPageIndex(), 0);
}

TEST_F(RecordView, TabFromTheLastElementOfTheLastPageGoesToTheNextRecordAndTheFirstPage) {
  AddArticles({{"A", 1}, {"B", 2}});
  TMaskDlg& view = OpenView(2);
  ASSERT_TRUE(view.SelectPage(1));
  forms::TMaskPage* last = form_->PageAt(1);
  ASSERT_TRUE(view.SetCurrentCtl(0, last->ElementAt(1)));
  EXPECT_TRUE(view.SetCurrentCtl(2, nullptr));
  EXPECT_EQ(Source().GetRecNo(), 2);
  EXPECT_EQ(view.GetPageIndex(), 0);
  EXPECT_EQ(view.GetCurrentElement(), form_->PageAt(0)->ElementAt(0));
  // Within a page Tab steps on, and backwards wraps around the page.
  EXPECT_TRUE(view.SetCurrentCtl(1, nullptr));
  EXPECT_EQ(view.GetCurrentElement(), form_->PageAt(0)->ElementAt(1));
  EXPECT_TRUE(view.SetCurrentCtl(-1, nullptr));
  EXPECT_TRUE(view.SetCurrentCtl(-1, nullptr));
  EXPECT_EQ(view.GetCurrentElement(), form_->PageAt(0)->ElementAt(1));
}

TEST_F(RecordView, AnInvisibleFrameElementIsNeverFocusedAndOverridesStayInsideThePage) {
  AddArticles({{"A", 1}});
  TMaskDlg& view = OpenView();
  forms::TMaskPage* page = form_->PageAt(0);
  page->ElementAt(1)->SetFrameStyle(-1);
  EXPECT_FALSE(view.SetCurrentCtl(0, page->ElementAt(1)));
  ASSERT_TRUE(view.SetCurrentCtl(0, page->ElementAt(0)));
  EXPECT_FALSE(view.SetCurrentCtl(1, nullptr));  // nothing else to go to: the focus stays
  EXPECT_EQ(view.GetCurrentElement(), page->ElementAt(0));
  // Overrides outside the page (element 1 gives index -1, 50 lies past it)
  // end after one pass.
  const struct {
    int32_t fwd, back;
    bool forward;
  } overrides[] = {{1, 0, true}, {50, 0, true}, {0, 50, false}, {0, 1, false}};
  page->ElementAt(0)->SetFrameStyle(-1);
  for (const auto& o : overrides) {
    view.SetTabOverride(o.fwd, o.back, 0, 0);
    EXPECT_EQ(view.FindNextElement(nullptr, o.forward, true, false), nullptr) << o.fwd << " " << o.back;
  }
  page->ElementAt(0)->SetFrameStyle(0);
  view.SetTabOverride(50, 0, 0, 0);
  EXPECT_EQ(view.FindNextElement(nullptr, true, true, false), page->ElementAt(0));
}

TEST_F(RecordView, ElementsGetControlsAndComboButtonsByTheirKind) {
  const TRect r{0, 0, 400, 60};
  forms::TInputField plain(nullptr, 0, forms::dtText, r, "NAME");
  forms::TInputField listed(nullptr, 0, forms::dtText, r, "NAME");
  listed.SetList("rot;gruen", ';', true);
  forms::TInputField hidden(nullptr, 0, forms::dtText, r, "NAME");
  hidden.SetList("rot;gruen", ';', true);
  hidden.SetFrameStyle(-1);
  forms::TTimerElement timer(nullptr, 0, r);
  EXPECT_FALSE(dataviews::WantsComboButton(plain, false));  // a field without a list
  EXPECT_TRUE(dataviews::WantsComboButton(listed, false));
  EXPECT_FALSE(dataviews::WantsComboButton(listed, true));  // an empty device rectangle
  EXPECT_FALSE(dataviews::WantsComboButton(hidden, false));
  EXPECT_FALSE(dataviews::WantsComboButton(timer, false));
  EXPECT_FALSE(dataviews::HasPermanentCtl(plain, false));
  EXPECT_FALSE(dataviews::HasPermanentCtl(timer, false));
  forms::TMacroField button(nullptr, 0, r, forms::TMacroField::kMacroButton, "Los");
  EXPECT_TRUE(dataviews::HasPermanentCtl(button, false));
  EXPECT_FALSE(dataviews::HasPermanentCtl(button, true));

  timer.SetInterval(5);
  EXPECT_EQ(dataviews::TimerPeriod(timer), 500u);
  timer.SetInterval(0);
  EXPECT_EQ(dataviews::TimerPeriod(timer), 0u);
  EXPECT_EQ(dataviews::TimerPeriod(plain), 0u);
}

TEST_F(RecordView, ATimerElementOfIntervalFiveRunsItsActionEvery500Milliseconds) {
  AddArticles({{"A", 1}});
  fw::TApplication app("test");
  auto owned = std::make_unique<TRecordingFrame>();
  TRecordingFrame& frame = *owned;
  app.SetMainWindow(std::move(owned));
  ASSERT_TRUE(frame.Create());
  TMaskDlg& view = OpenView(1, &frame);
  auto* timer = new forms::TTimerElement(nullptr, 0, TRect{700, 40, 800, 100});
  timer->SetInterval(5);
  timer->GetAction().Text.Assign("Piep()", -1);
  form_->PageAt(0)->InsertElement(-1, timer);
  ASSERT_TRUE(view.Create());
  Clock().Advance(499);
  Settle();
  EXPECT_TRUE(frame.Macros.empty());
  Clock().Advance(1);
  Settle();
  Clock().Advance(500);
  Settle();
  EXPECT_EQ(frame.Macros, (std::vector<std::string>{"Piep()", "Piep()"}));
  view.Destroy();
}

TEST_F(RecordView, AnActionAddressGoesToTheOpenerAsOneArgumentWithoutAShell) {
  AddArticles({{"A", 1}});
  TMaskDlg& view = OpenView();
  const std::string script = TempDir() + "/opener.sh", out = TempDir() + "/opened.txt";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << out << ".part' && mv '" << out << ".part' '"
                         << out << "'\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  setenv("QMK_OPEN_COMMAND", script.c_str(), 1);

  const int pid = view.RunElementAction(forms::TKxAction(forms::TKxAction::kLink, "\"http://a/b; rm -rf x\""));
  ASSERT_GT(pid, 0);
  // The opener is not our child to wait for: its note shows it ran.
  zettest::WaitUntil([&] { return std::filesystem::exists(out); }, std::chrono::seconds(10));
  std::string opened;
  std::getline(std::ifstream(out), opened);
  EXPECT_EQ(opened, "1|http://a/b; rm -rf x|");

  std::filesystem::remove(out);
  Answers().MessageBox(win::IDOK).IfText("could not be opened");
  EXPECT_EQ(view.RunElementAction(forms::TKxAction(forms::TKxAction::kLink, "\"-x\"")), -1);
  EXPECT_FALSE(std::filesystem::exists(out));
  Answers().MessageBox(win::IDOK).IfText("cannot not be evaluated");
  EXPECT_EQ(view.RunElementAction(forms::TKxAction(forms::TKxAction::kLink, "((")), 0);
  EXPECT_EQ(view.RunElementAction(forms::TKxAction(forms::TKxAction::kLink, "")), 0);
  unsetenv("QMK_OPEN_COMMAND");
}

// A control whose store the test decides, made for the input fields of the
// form by a factory asked before the form controls'.
class TDecidedCtl : public forms::TMaskCtl {
 public:
  TDecidedCtl(fw::TWindow* parent, forms::TMaskElement* element)
      : forms::TMaskCtl(parent, 0, "", 0, 0, 0, 0, element) {}
  bool IsModified() override { return Changed; }
  bool Commit(bool run) override {
    if (run) ++Commits;
    return Accept;
  }
  static inline bool Accept = true, Changed = false;
  static inline int Commits = 0;
};

class TDecidedFactory : public forms::TMaskCtlFactory {
 public:
  TDecidedFactory() : forms::TMaskCtlFactory(&forms::RootCtlFactory(), true) {}
  forms::TMaskCtl* Create(fw::TWindow* parent, forms::TMaskElement* element) override {
    return element->GetRecordCode() == forms::kCodeInput ? new TDecidedCtl(parent, element) : nullptr;
  }
};

TEST_F(RecordView, TheFocusedFieldGetsAControlWhoseRefusalKeepsFocusAndRecord) {
  AddArticles({{"A", 1}, {"B", 2}});
  TDecidedFactory factory;
  TDecidedCtl::Accept = true, TDecidedCtl::Changed = false, TDecidedCtl::Commits = 0;
  TRecordingFrame frame;
  ASSERT_TRUE(frame.Create());
  TMaskDlg& view = OpenView(1, &frame);
  ASSERT_TRUE(view.Create());
  forms::TMaskPage* page = form_->PageAt(0);
  // Input fields keep no control of their own: the focused one gets one on demand.
  ASSERT_TRUE(view.SetCurrentCtl(0, page->ElementAt(0)));
  forms::TMaskCtl* first = view.GetCurrentCtl();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetElement(), page->ElementAt(0));
  EXPECT_EQ(view.CtlOfElement(page->ElementAt(1)), nullptr);
  EXPECT_TRUE(view.SetCurrentCtl(1, nullptr));
  EXPECT_EQ(view.GetCurrentCtl()->GetElement(), page->ElementAt(1));
  EXPECT_EQ(view.CtlOfElement(page->ElementAt(0)), nullptr);  // the on-demand control went with the focus

  // A refused store: the focus stays and a pending record is not written.
  view.NewRecord(nullptr);
  Set("NAME", "C");
  TDecidedCtl::Accept = false;
  EXPECT_FALSE(view.SetCurrentCtl(-1, nullptr));
  EXPECT_EQ(view.GetCurrentCtl()->GetElement(), page->ElementAt(1));
  EXPECT_EQ(view.GotoRecord(dataviews::kGotoFirst), -2);
  EXPECT_EQ(view.GetRecordMode(), dataviews::kAppending);
  EXPECT_FALSE(view.SelectPage(0));
  // A changed control makes the new record count as touched: Next writes it.
  TDecidedCtl::Accept = true;
  TDecidedCtl::Changed = true;
  view.GotoRecord(dataviews::kGotoNext);
  EXPECT_EQ(view.GetRecordMode(), dataviews::kBrowsing);
  EXPECT_EQ(Source().GetRecordCount(), 3);
  EXPECT_GT(TDecidedCtl::Commits, 0);
  view.Destroy();
}

// The keyboard that comes to the form window goes on to its current field,
// not to the first control that takes Tab (here the button): after a record
// is deleted the keys typed land in the field that shows the next record.
TEST_F(RecordView, TheKeyboardComingToTheFormWindowLandsInItsCurrentField) {
  AddArticles({{"A", 1}, {"B", 2}, {"C", 3}});
  TRecordingFrame frame;
  TMaskDlg& view = OpenInFrame(frame);
  ShowWithButton(frame, view);
  forms::TMaskPage* page = form_->PageAt(0);
  ASSERT_TRUE(view.SetCurrentCtl(0, page->ElementAt(1)));
  const forms::TMaskCtl* field = view.GetCurrentCtl();
  ASSERT_NE(field, nullptr);
  ASSERT_EQ(win::GetFocus(), field->GetHandle());
  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"given back from another window", [&] {
         win::SetFocus(win::HWND());
         win::SetFocus(view.GetHandle());
       }},
      {"a record deleted after the question", [&] {
         Answers().MessageBox(win::IDOK);
         ASSERT_EQ(view.DeleteRecord(true), 0);
       }},
      {"a record deleted", [&] { ASSERT_EQ(view.DeleteRecord(false), 0); }},
      {"the frame gives it back", [&] {
         win::SetFocus(frame.GetHandle());
         win::SetFocus(view.GetHandle());
       }},
  };
  for (const auto& c : cases) {
    c.act();
    Settle();
    ASSERT_NE(view.GetCurrentCtl(), nullptr) << c.what;
    EXPECT_EQ(view.GetCurrentCtl()->GetElement(), page->ElementAt(1)) << c.what;
    EXPECT_EQ(win::GetFocus(), view.GetCurrentCtl()->GetHandle()) << c.what;
  }
  view.Destroy();
}

TEST_F(RecordView, TheFormWindowPaintsItsPageOfFieldsThroughTheGraphicalContext) {
  AddArticles({{"M\xFCller", 12}, {"Meier", 7}});
  TRecordingFrame frame;
  ASSERT_TRUE(frame.Create());
  TMaskDlg& view = OpenView(1, &frame);
  forms::TMaskPage* page = form_->PageAt(0);
  page->SetColor(0xE0F0F0);
  page->SetSize(900, 600);
  page->InsertElement(-1, new forms::TLabelElement(nullptr, 0, TRect{40, 230, 600, 290}, "Artikel im Lager"));
  page->ElementAt(2)->SetFrameStyle(1);
  ASSERT_TRUE(view.Create());
  win::RECT client{};
  win::GetClientRect(frame.GetHandle(), &client);
  win::SetWindowPos(view.GetHandle(), win::HWND(), 0, 0, client.right, client.bottom, win::SWP_NOZORDER);
  view.Activate();
  view.GotoRecord(dataviews::kGotoLast);
  win::UpdateWindow(frame.GetHandle());
  EXPECT_TRUE(MatchesWindowGolden(frame.GetHandle(), ZET_DATAVIEWS_TESTS_DIR, "form_window"));
}

// The form's fonts are in form units (0.1 mm); the controls that show a field
// being edited draw in pixels. At 96 dpi the form maps 10 units to 4 pixels,
// so the standard text font of -35 units (10 point) is -14 pixels in the
// edit of the name and in the memo's editor, and a format of -63 units is
// -25 pixels: the text edited is as large as the text the form draws.
TEST_F(RecordView, TheEditedFieldAndTheMemoTakeTheFormsFontInPixels) {
  AddArticles({{"Meier", 7}});
  TRecordingFrame frame;
  ASSERT_TRUE(frame.Create());
  TMaskDlg& view = OpenView(1, &frame);
  forms::TMaskPage* page = form_->PageAt(0);
  auto* memo = new forms::TMemoField(nullptr, TRect{40, 240, 600, 500}, "NOTIZ");
  memo->SetKind(0);  // shown in its editor, not behind a button
  page->InsertElement(-1, memo);
  ASSERT_EQ(form_->InsertFont(new kxfont::TKxFormat(0, "Gross", kxfont::TKxFont("Arial", -63, 0))), 1);
  ASSERT_TRUE(view.SetMask(form_, true));  // the form's fonts made for the view
  ASSERT_TRUE(view.Create());
  Fill(frame, view);
  view.GotoRecord(dataviews::kGotoFirst);
  const auto pixels = [](forms::TMaskCtl* ctl) {
    const auto* font = ctl && ctl->GetHandle()
                           ? reinterpret_cast<const win::LOGFONT*>(win::SendMessage(ctl->GetHandle(), win::WM_GETFONT))
                           : nullptr;
    return font ? font->lfHeight : 0;
  };
  const auto memoPixels = [](forms::TMaskCtl* ctl) {
    auto* memoCtl = dynamic_cast<forms::TMemoEdit*>(ctl);
    const auto* font = memoCtl && memoCtl->GetRichEdit()
                           ? reinterpret_cast<const win::LOGFONT*>(memoCtl->GetRichEdit()->SendMessage(win::WM_GETFONT))
                           : nullptr;
    return font ? font->lfHeight : 0;
  };
  ASSERT_EQ(form_->GetFormat(0)->Font.LogFont.lfHeight, -35);
  ASSERT_EQ(form_->GetFormat(1)->Font.LogFont.lfHeight, -63);
  struct Case {
    int16_t format;
    int32_t pixels;
  };
  for (const Case c : {Case{0, -14}, Case{1, -25}}) {
    SCOPED_TRACE(c.format);
    page->ElementAt(0)->SetFormatIndex(c.format);
    memo->SetFormatIndex(c.format);
    ASSERT_TRUE(view.SetCurrentCtl(1, nullptr));
    ASSERT_TRUE(view.SetCurrentCtl(0, page->ElementAt(0)));
    EXPECT_EQ(pixels(view.GetCurrentCtl()), c.pixels) << "the name being edited";
    view.CtlOfElement(memo)->UpdateFont();
    EXPECT_EQ(memoPixels(view.CtlOfElement(memo)), c.pixels) << "the memo";
  }
  page->ElementAt(0)->SetFormatIndex(0);
  memo->SetFormatIndex(0);
  view.CtlOfElement(memo)->UpdateFont();
  win::SetWindowText(dynamic_cast<forms::TMemoEdit*>(view.CtlOfElement(memo))->GetRichEdit()->GetHandle(),
                     "Lieferung am Montag");
  ASSERT_TRUE(view.SetCurrentCtl(1, nullptr));
  ASSERT_TRUE(view.SetCurrentCtl(0, page->ElementAt(0)));
  win::UpdateWindow(frame.GetHandle());
  EXPECT_TRUE(MatchesWindowGolden(frame.GetHandle(), ZET_DATAVIEWS_TESTS_DIR, "form_edited_field"));
  view.Destroy();
}

// A field and the memo look the same whatever led to their state. The memo
// is black on white only while it has the focus and takes input, in its
// element's colours otherwise: switching to editing, leaving the memo, an
// undo while another field is focused and leaving the edit mode never leave
// a white box behind. The focused field keeps its element's frame.
TEST_F(RecordView, TheMemoAndTheFocusedFieldShowTheLookOfTheirStateWhateverPathLedThere) {
  AddArticles({{"M\xFCller", 12}});
  TRecordingFrame frame;
  ASSERT_TRUE(frame.Create());
  TMaskDlg& view = OpenView(1, &frame);
  forms::TMaskPage* page = form_->PageAt(0);
  page->SetColor(win::RGB(192, 192, 192));
  auto* memo = new forms::TMemoField(nullptr, TRect{40, 240, 600, 500}, "NOTIZ");
  memo->SetKind(0);
  page->InsertElement(-1, memo);
  ASSERT_TRUE(view.Create());
  Fill(frame, view);
  view.GotoRecord(dataviews::kGotoFirst);
  auto* memoCtl = dynamic_cast<forms::TMemoEdit*>(view.CtlOfElement(memo));
  ASSERT_NE(memoCtl, nullptr);
  const win::HWND rich = memoCtl->GetRichEdit()->GetHandle();
  auto dc = win::Dc::CreateCompatible(nullptr);
  const auto memoBack = [&] {
    const auto answer = win::SendMessage(memoCtl->GetHandle(), win::WM_CTLCOLOREDIT, win::WPARAM(dc.get()),
                                         win::LPARAM(rich.id));
    return reinterpret_cast<const win::Brush*>(answer)->color;
  };
  const win::COLORREF white = win::RGB(255, 255, 255), element = memo->GetColor();
  ASSERT_NE(element, white);
  Answers().MessageBox(win::IDOK);  // the undo's question
  const struct {
    const char* step;
    std::function<void()> act;
    win::COLORREF back;
  } steps[] = {
      {"browsing, the name focused", [&] { ASSERT_TRUE(view.SetCurrentCtl(0, page->ElementAt(0))); }, element},
      {"browsing, the memo focused", [&] { ASSERT_TRUE(view.SetCurrentCtl(0, memo)); }, element},
      {"editing switched on in the memo", [&] { ASSERT_TRUE(view.SetEditMode(true)); }, white},
      {"the name focused", [&] { ASSERT_TRUE(view.SetCurrentCtl(0, page->ElementAt(0))); }, element},
      {"the memo focused", [&] { ASSERT_TRUE(view.SetCurrentCtl(0, memo)); }, white},
      {"a change, the name focused",
       [&] {
         win::SendMessage(rich, win::WM_CHAR, 'X', 0);
         ASSERT_TRUE(view.SetCurrentCtl(0, page->ElementAt(0)));
       },
       element},
      {"undone", [&] { view.UndoRecord(); }, element},
      {"a note written, editing switched off in the memo",
       [&] {
         ASSERT_TRUE(view.SetCurrentCtl(0, memo));
         for (const char c : std::string("Notiz")) win::SendMessage(rich, win::WM_CHAR, win::WPARAM(uint8_t(c)), 0);
         ASSERT_TRUE(view.SetEditMode(false));
       },
       element},
      {"editing switched on elsewhere",
       [&] {
         ASSERT_TRUE(view.SetCurrentCtl(0, page->ElementAt(0)));
         ASSERT_TRUE(view.SetEditMode(true));
       },
       element},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.act();
    EXPECT_EQ(memoBack(), s.back);
  }
  ASSERT_EQ(view.GetRecordMode(), dataviews::kEditing);
  win::UpdateWindow(frame.GetHandle());
  EXPECT_TRUE(MatchesWindowGolden(frame.GetHandle(), ZET_DATAVIEWS_TESTS_DIR, "form_memo_edit_mode"));
  view.Destroy();
}

// A press in a control makes it current before the control sees the press,
// as a focus change by the user: the old control validates first, and its
// refusal drops the press and keeps the focus.
TEST_F(RecordView, APressInAControlMakesItCurrentUnlessTheOldOneRefuses) {
  fw::TApplication app("test");  // the pre-translation of the press
  AddArticles({{"A", 1}});
  TDecidedFactory factory;
  TDecidedCtl::Accept = true, TDecidedCtl::Changed = false, TDecidedCtl::Commits = 0;
  TRecordingFrame frame;
  TMaskDlg& view = OpenInFrame(frame);
  forms::TMaskPage* page = form_->PageAt(0);
  forms::TMacroField* go = ShowWithButton(frame, view);
  forms::TMaskCtl* button = view.CtlOfElement(go);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(view.SetCurrentCtl(0, page->ElementAt(0)));
  const win::HWND edit = view.GetCurrentCtl()->GetHandle();
  view.NewRecord(nullptr);

  TDecidedCtl::Accept = false;
  Click(button->GetHandle(), 5, 5);
  EXPECT_EQ(view.GetCurrentElement(), page->ElementAt(0));
  EXPECT_EQ(win::GetFocus(), edit);
  EXPECT_EQ(TDecidedCtl::Commits, 1) << "the old control validated once";

  TDecidedCtl::Accept = true;
  Click(button->GetHandle(), 5, 5);
  EXPECT_EQ(view.GetCurrentElement(), go);
  EXPECT_EQ(view.GetCurrentCtl(), button);
  EXPECT_EQ(win::GetFocus(), button->GetHandle());
  EXPECT_EQ(view.CtlOfElement(page->ElementAt(0)), nullptr);  // the on-demand control went with the focus
  EXPECT_FALSE(win::IsWindow(edit));
  EXPECT_EQ(TDecidedCtl::Commits, 2);
  // A press in the control that is current changes nothing.
  Click(button->GetHandle(), 5, 5);
  EXPECT_EQ(view.GetCurrentCtl(), button);
  EXPECT_EQ(TDecidedCtl::Commits, 2);
  view.Destroy();
}

// The pointer shows the program's hand over a button of the form and the
// arrow over the rest of the form window, on every move; the hand is the
// cursor resource's picture, held against a golden on the button face.
TEST_F(RecordView, ThePointerShowsTheHandOverAButtonAndTheArrowElsewhere) {
  AddArticles({{"A", 1}});
  TRecordingFrame frame;
  TMaskDlg& view = OpenInFrame(frame);
  forms::TMacroField* go = ShowWithButton(frame, view);
  forms::TMaskCtl* button = view.CtlOfElement(go);
  ASSERT_NE(button, nullptr);
  const win::HCURSOR hand = win::LoadCursor(forms::TMaskButton::kCursorResource);
  ASSERT_TRUE(hand);
  const auto moveTo = [this](win::HWND window, win::POINT p) {
    win::ClientToScreen(window, &p);
    win::InjectMouse(p, win::MouseButton::kNone, false);
    Settle();
  };
  for (int round = 0; round < 2; ++round) {
    moveTo(button->GetHandle(), {5, 5});
    EXPECT_EQ(win::GetCursor(), hand) << round;
    EXPECT_EQ(Display().ShownCursor(), hand.id) << round;
    moveTo(view.GetHandle(), {2, 2});
    EXPECT_EQ(win::GetCursor(), win::LoadCursor(nullptr, win::IDC_ARROW)) << round;
    EXPECT_EQ(Display().ShownCursor(), win::IDC_ARROW) << round;
  }

  win::POINT hotSpot{};
  const win::Bitmap* picture = win::CursorPicture(hand, &hotSpot);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(hotSpot.x, 5);
  EXPECT_EQ(hotSpot.y, 0);
  constexpr int kScale = 4;
  auto shown = win::Bitmap::Create(picture->Width() * kScale, picture->Height() * kScale, 32);
  shown->Fill(0xC0C0C0);  // the face grey
  for (int y = 0; y < shown->Height(); ++y)
    for (int x = 0; x < shown->Width(); ++x)
      if (const uint32_t pixel = picture->Get(x / kScale, y / kScale); (pixel >> 24) >= 0x80) shown->Set(x, y, pixel);
  EXPECT_TRUE(zettest::MatchesGolden(*shown, std::string(ZET_DATAVIEWS_TESTS_DIR) + "/goldens/cursor_11600.png"));
  view.Destroy();
}

// The focused field with a list gets its combo button right after its edit
// ("?" beside an input field), one without a list none; the button goes with
// the focus. The tip names the element under the mouse by its hint: a
// control's through its window, a field without a control through its area.
TEST_F(RecordView, AListedFieldGetsAComboButtonAndEveryElementATip) {
  fw::TApplication app("test");  // the pre-translation that relays to the tip
  AddArticles({{"A", 1}});
  TRecordingFrame frame;
  ASSERT_TRUE(frame.Create());
  TMaskDlg& view = OpenView(1, &frame);
  forms::TMaskPage* page = form_->PageAt(0);
  auto* name = static_cast<forms::TInputField*>(page->ElementAt(0));
  name->SetList("rot;gruen", ';', true);
  name->SetSecondText("Name des Artikels");
  page->ElementAt(1)->SetSecondText(std::string(100, 'm').c_str());
  ASSERT_TRUE(view.Create());
  Fill(frame, view);
  ASSERT_TRUE(view.SetCurrentCtl(0, name));
  auto* edit = dynamic_cast<forms::TMaskEdit*>(view.GetCurrentCtl());
  ASSERT_NE(edit, nullptr);
  forms::TComboButton* button = edit->GetComboButton();
  ASSERT_NE(button, nullptr);
  const win::HWND buttonWindow = button->GetHandle();
  EXPECT_EQ(win::GetWindowText(buttonWindow), "?");
  EXPECT_EQ(win::GetDlgItem(view.GetHandle(), edit->Attr.Id + 1), buttonWindow);
  EXPECT_TRUE(win::IsWindowVisible(buttonWindow));
  win::UpdateWindow(frame.GetHandle());
  EXPECT_TRUE(MatchesWindowGolden(frame.GetHandle(), ZET_DATAVIEWS_TESTS_DIR, "form_combo_button"));
  ASSERT_TRUE(view.SetCurrentCtl(1, nullptr));
  EXPECT_FALSE(win::IsWindow(buttonWindow));
  auto* amount = dynamic_cast<forms::TMaskEdit*>(view.GetCurrentCtl());
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(amount->GetComboButton(), nullptr);

  const win::HWND tip = view.GetToolTip();
  ASSERT_TRUE(win::IsWindow(tip));
  RestMouse(amount->GetHandle(), {3, 3});
  ASSERT_TRUE(win::IsWindowVisible(tip));
  EXPECT_EQ(win::GetWindowText(tip), std::string(79, 'm'));  // a hint shows at most 79 characters
  TRect r;
  view.ElementRect(*name, r);
  RestMouse(view.GetHandle(), {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  ASSERT_TRUE(win::IsWindowVisible(tip));
  EXPECT_EQ(win::GetWindowText(tip), "Name des Artikels");
  view.Destroy();
}

// Controls take their element's colours, the dialog the page's; the right
// mouse button opens the view's object menu at the mouse, and its commands
// reach the view.
TEST_F(RecordView, ControlsTakeTheirElementsColoursAndTheRightButtonOpensTheObjectMenu) {
  AddArticles({{"A", 1}, {"B", 2}});
  TRecordingFrame frame;
  ASSERT_TRUE(frame.Create());
  TMaskDlg& view = OpenView(1, &frame);
  forms::TMaskPage* page = form_->PageAt(0);
  page->SetColor(win::RGB(200, 220, 240));
  forms::TMacroField* go = ShowWithButton(frame, view);
  go->SetColor(win::RGB(10, 120, 10));
  forms::TMaskCtl* button = view.CtlOfElement(go);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(view.SetCurrentCtl(0, page->ElementAt(0)));
  const win::HWND edit = view.GetCurrentCtl()->GetHandle();
  const struct {
    win::UINT msg;
    win::HWND from;
    win::COLORREF back;
  } cases[] = {
      {win::WM_CTLCOLORBTN, button->GetHandle(), win::RGB(10, 120, 10)},
      {win::WM_CTLCOLORSTATIC, frame.GetHandle(), win::RGB(200, 220, 240)},  // no element: the page
      {win::WM_CTLCOLORDLG, view.GetHandle(), win::RGB(200, 220, 240)},
      // While the view browses its edits are read-only: the element's
      // colour, here the page's behind a transparent element.
      {win::WM_CTLCOLOREDIT, edit, win::RGB(200, 220, 240)},
      {win::WM_CTLCOLORLISTBOX, edit, win::RGB(200, 220, 240)},
  };
  for (const auto& c : cases) {
    auto dc = win::Dc::CreateCompatible(nullptr);
    const auto answer = win::SendMessage(view.GetHandle(), c.msg, win::WPARAM(dc.get()), win::LPARAM(c.from.id));
    ASSERT_NE(answer, 0) << c.msg;
    EXPECT_EQ(reinterpret_cast<const win::Brush*>(answer)->color, c.back) << c.msg;
    EXPECT_EQ(dc->Current().bkColor, c.back) << c.msg;
    if (c.msg == win::WM_CTLCOLORBTN) {
      EXPECT_EQ(dc->Current().textColor, go->GetFontColor());
    }
  }
  // A read-only edit shows its element's colours.
  page->ElementAt(0)->SetColor(win::RGB(250, 250, 200));
  win::SendMessage(edit, win::EM_SETREADONLY, 1);
  auto dc = win::Dc::CreateCompatible(nullptr);
  const auto answer = win::SendMessage(view.GetHandle(), win::WM_CTLCOLORSTATIC, win::WPARAM(dc.get()),
                                       win::LPARAM(edit.id));
  EXPECT_EQ(reinterpret_cast<const win::Brush*>(answer)->color, win::RGB(250, 250, 200));
  // Editing, the edit takes input in the system's window colour.
  ASSERT_TRUE(view.SetEditMode(true));
  ASSERT_FALSE(win::GetWindowLongPtr(edit, win::GWL_STYLE) & win::ES_READONLY);
  const auto editing = win::SendMessage(view.GetHandle(), win::WM_CTLCOLOREDIT, win::WPARAM(dc.get()),
                                        win::LPARAM(edit.id));
  EXPECT_EQ(reinterpret_cast<const win::Brush*>(editing)->color, win::GetSysColor(win::COLOR_WINDOW));
  ASSERT_TRUE(view.SetEditMode(false));

  ASSERT_EQ(view.GotoRecord(dataviews::kGotoFirst), 1);
  Answers().PopupMenu(win::UINT(dataviews::kCmNextRecord));
  win::SendMessage(view.GetHandle(), win::WM_RBUTTONDOWN, 0, win::MAKELPARAM(30, 12));
  win::POINT origin{0, 0};
  win::ClientToScreen(view.GetHandle(), &origin);
  EXPECT_EQ(Answers().LastPopupMenu().point.x, origin.x + 30);
  EXPECT_EQ(Answers().LastPopupMenu().point.y, origin.y + 12);
  EXPECT_EQ(Answers().LastPopupMenu().owner, view.GetHandle());
  Settle();
  EXPECT_EQ(Source().GetRecNo(), 2);
  view.Destroy();
}

// Where a control's window stands in its parent's client area.
TRect WindowPlace(win::HWND window) {
  win::RECT r{};
  win::GetWindowRect(window, &r);
  win::POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  win::MapWindowPoints(win::HWND(), win::GetParent(window), corners, 2);
  return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// On a scrolled page the controls and the tip's element areas stand where
// their elements are shown: a tool placed at the old offset would name the
// wrong element, or none.
TEST_F(RecordView, ControlsAndTipAreasFollowTheScrolledPage) {
  fw::TApplication app("test");  // the pre-translation that relays to the tip
  AddArticles({{"A", 1}});
  TRecordingFrame frame;
  TMaskDlg& view = OpenInFrame(frame);
  forms::TMaskPage* page = form_->PageAt(0);
  page->SetSize(900, 1400);
  auto* go = new forms::TMacroField(nullptr, 0, TRect{40, 900, 300, 960}, forms::TMacroField::kMacroButton, "Los");
  auto* note = new forms::TLabelElement(nullptr, 0, TRect{40, 600, 600, 660}, "Lager");
  note->SetSecondText("Bestand am Lager");
  page->InsertElement(-1, go);
  page->InsertElement(-1, note);
  ASSERT_TRUE(view.Create());
  Fill(frame, view);
  const forms::TMaskCtl* button = view.CtlOfElement(go);
  ASSERT_NE(button, nullptr);
  TRect unscrolled;
  view.ElementRect(*go, unscrolled);
  win::SendMessage(view.GetHandle(), win::WM_VSCROLL, win::MAKEWPARAM(win::SB_THUMBPOSITION, 100), 0);
  ASSERT_EQ(win::GetScrollPos(view.GetHandle(), win::SB_VERT), 100);
  TRect shown;
  view.ElementRect(*go, shown);
  EXPECT_EQ(shown.top, unscrolled.top - 100);
  EXPECT_EQ(WindowPlace(button->GetHandle()), shown);

  view.ElementRect(*note, shown);
  RestMouse(view.GetHandle(), {(shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2});
  ASSERT_TRUE(win::IsWindowVisible(view.GetToolTip()));
  EXPECT_EQ(win::GetWindowText(view.GetToolTip()), "Bestand am Lager");
  view.Destroy();
}

// Anchored edges follow the window keeping 2 mm to its edge; the area an
// element left and the one it took are painted again, and its control is
// re-placed.
TEST_F(RecordView, AnchoredEdgesFollowTheWindowKeepingTwoMillimetres) {
  AddArticles({{"A", 1}});
  TRecordingFrame frame;
  TMaskDlg& view = OpenInFrame(frame);
  forms::TMaskPage* page = form_->PageAt(0);
  page->SetSize(200, 200);  // smaller than every window here: no scroll bars
  auto* note = new forms::TLabelElement(nullptr, 0, TRect{40, 230, 300, 290}, "Lager");
  note->SetAnchors(forms::kAnchorRight);
  auto* go = new forms::TMacroField(nullptr, 0, TRect{340, 40, 500, 100}, forms::TMacroField::kMacroButton, "Los");
  go->SetAnchors(forms::kAnchorRight | forms::kAnchorBottom);
  page->InsertElement(-1, note);
  page->InsertElement(-1, go);
  ASSERT_TRUE(view.Create());
  const forms::TMaskCtl* button = view.CtlOfElement(go);
  ASSERT_NE(button, nullptr);
  for (const win::SIZE size : {win::SIZE{400, 300}, win::SIZE{300, 260}, win::SIZE{410, 310}}) {
    win::SetWindowPos(view.GetHandle(), win::HWND(), 0, 0, size.cx, size.cy, win::SWP_NOZORDER);
    win::RECT client{};
    win::GetClientRect(view.GetHandle(), &client);
    win::POINT edge[1] = {{client.right, client.bottom}};
    view.DeviceToLogical(edge, 1);
    TRect b;
    note->GetBounds(b);
    EXPECT_EQ(b, (TRect{40, 230, edge[0].x - 20, 290})) << size.cx;
    go->GetBounds(b);
    EXPECT_EQ(b, (TRect{340, 40, edge[0].x - 20, edge[0].y - 20})) << size.cx;
    TRect shown;
    view.ElementRect(*go, shown);
    EXPECT_EQ(WindowPlace(button->GetHandle()), shown) << size.cx;
  }
  // The label is narrower than its anchor wants: the layout paints the area
  // it takes (which holds the one it had) and nothing else.
  note->SetBounds(40, 230, 100, 290);
  win::ValidateRect(view.GetHandle(), nullptr);
  view.LayoutPage();
  TRect grown;
  view.ElementRect(*note, grown);
  win::Region update;
  win::GetUpdateRgn(view.GetHandle(), &update);
  EXPECT_EQ(update, win::Region(win::RECT{grown.left, grown.top, grown.right, grown.bottom}));
  view.Destroy();
}

// A window smaller than the first page gets scroll bars in its frame, which
// scroll the page's rest; a larger one gets none.
TEST_F(RecordView, AFormWindowSmallerThanItsPageGetsScrollBars) {
  AddArticles({{"A", 1}});
  TRecordingFrame frame;
  ASSERT_TRUE(frame.Create());
  TMaskDlg& view = OpenView(1, &frame);
  form_->PageAt(0)->SetSize(900, 600);
  ASSERT_TRUE(view.Create());
  win::POINT page[1] = {{900, 600}};
  view.GetFormDC().LPtoDP(std::span<win::POINT>(page, 1));
  const int bar = win::GetSystemMetrics(win::SM_CXVSCROLL);
  const struct {
    int width, height;
    bool bars;
  } sizes[] = {{page[0].x + 40, page[0].y + 40, false}, {page[0].x - 100, page[0].y - 60, true},
               {page[0].x + 40, page[0].y + 40, false}};
  for (const auto& s : sizes) {
    win::SetWindowPos(view.GetHandle(), win::HWND(), 0, 0, s.width, s.height, win::SWP_NOZORDER);
    win::RECT client{};
    win::GetClientRect(view.GetHandle(), &client);
    EXPECT_EQ(client.right, s.bars ? s.width - bar : s.width) << s.width;
    EXPECT_EQ(client.bottom, s.bars ? s.height - bar : s.height) << s.width;
    win::SCROLLINFO info;
    info.fMask = win::SIF_RANGE;
    win::GetScrollInfo(view.GetHandle(), win::SB_HORZ, &info);
    EXPECT_EQ(info.nMax, s.bars ? page[0].x - client.right : 0) << s.width;
  }
  view.Destroy();
}

// A click on a bar's arrow moves a line (the bar's thickness), one on its
// track a page: what the window shows less a line, across and down.
TEST_F(RecordView, AClickOnAScrollBarsTrackMovesAPageAndOnAnArrowALine) {
  AddArticles({{"A", 1}});
  TRecordingFrame frame;
  ASSERT_TRUE(frame.Create());
  TMaskDlg& view = OpenView(1, &frame);
  form_->PageAt(0)->SetSize(3000, 3000);
  ASSERT_TRUE(view.Create());
  win::SetWindowPos(view.GetHandle(), win::HWND(), 0, 0, 300, 200, win::SWP_NOZORDER);
  Settle();
  win::RECT client{};
  win::GetClientRect(view.GetHandle(), &client);
  for (const int bar : {win::SB_VERT, win::SB_HORZ}) {
    SCOPED_TRACE(bar == win::SB_VERT ? "down" : "across");
    const int line = win::GetSystemMetrics(bar == win::SB_VERT ? win::SM_CYHSCROLL : win::SM_CXHSCROLL);
    const int page = (bar == win::SB_VERT ? client.bottom : client.right) - line;
    ClickScrollBar(view.GetHandle(), bar, BarPart::kLowerArrow);
    EXPECT_EQ(win::GetScrollPos(view.GetHandle(), bar), line);
    ClickScrollBar(view.GetHandle(), bar, BarPart::kLowerTrack);
    EXPECT_EQ(win::GetScrollPos(view.GetHandle(), bar), line + page);
  }
  view.Destroy();
}

// A window grown past its page while scrolled goes back to the page's top
// left corner, and what it shows then is what a whole paint of it shows:
// nothing of the smaller window's picture stays, and nothing stays unpainted.
TEST_F(RecordView, AScrolledFormWindowGrownPastItsPageShowsItWhole) {
  AddArticles({{"Lampe", 7}});
  TRecordingFrame frame;
  frame.Attr.W = 900;
  frame.Attr.H = 700;
  TMaskDlg& view = OpenInFrame(frame);
  forms::TMaskPage* page = form_->PageAt(0);
  page->SetSize(900, 600);
  page->InsertElement(-1, new forms::TLabelElement(nullptr, 0, TRect{340, 40, 880, 100}, "Lager"));
  page->InsertElement(-1, new forms::TLabelElement(nullptr, 0, TRect{340, 500, 880, 560}, "Bestand"));
  ASSERT_TRUE(view.Create());
  win::POINT extent[1] = {{900, 600}};
  view.GetFormDC().LPtoDP(std::span<win::POINT>(extent, 1));
  const struct {
    int dx, dy;
    const char* what;
  } cases[] = {{-120, -90, "both ways"}, {-120, 40, "across"}, {40, -90, "down"}};
  for (const auto& c : cases) {
    win::SetWindowPos(view.GetHandle(), win::HWND(), 0, 0, extent[0].x + c.dx, extent[0].y + c.dy,
                      win::SWP_NOZORDER);
    view.Activate();
    Settle();
    win::SendMessage(view.GetHandle(), win::WM_HSCROLL, win::SB_BOTTOM, 0);
    win::SendMessage(view.GetHandle(), win::WM_VSCROLL, win::SB_BOTTOM, 0);
    Settle();
    win::SetWindowPos(view.GetHandle(), win::HWND(), 0, 0, extent[0].x + 40, extent[0].y + 40, win::SWP_NOZORDER);
    Settle();
    EXPECT_EQ(win::GetScrollPos(view.GetHandle(), win::SB_HORZ), 0) << c.what;
    EXPECT_EQ(win::GetScrollPos(view.GetHandle(), win::SB_VERT), 0) << c.what;
    const auto now = win::Snapshot(frame.GetHandle());
    win::InvalidateRect(view.GetHandle(), nullptr, true);
    Settle();
    const auto whole = win::Snapshot(frame.GetHandle());
    ASSERT_TRUE(now && whole);
    int differing = 0;
    for (int32_t y = 0; y < whole->Height(); ++y)
      for (int32_t x = 0; x < whole->Width(); ++x) differing += now->Get(x, y) != whole->Get(x, y);
    EXPECT_EQ(differing, 0) << c.what;
  }
  view.Destroy();
}

}  // namespace
