// The marked-records view ("Nur markierte Datensätze") of a data window over
// a real table, walked in random order: marks are set and taken away one by
// one, by condition and all at once (in the view too), the view is switched
// on and off, the current record changes, and the window shows its form and
// its table view in turn. The mark commands (next and previous mark, the
// sort of the marked records, the removal of all marks) are chosen from the
// data window's own menu and keys. A model of the mark list (in the list's
// own order, which is the view's order while the order is the record
// number) says what the window must show.
//
// What the walk checks after every step:
//   - the view's record count is the list's length, its current record is in
//     the list, and the rows of the table view are a run of the list that
//     holds the current record in the current row and goes on down as far as
//     the list does;
//   - from whatever record is current, first, last, next and prior (the
//     menu's commands in the form, the grid's keys in the table view) and the
//     grid's page keys reach every record of the list in its order, and the
//     table view's rows, paged through, show every one of them.
// The seeds are fixed: a failure names its seed and step, and repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/framework/application.h"
#include "platform/testing/ui.h"
#include "platform/win/accel.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/dataviews/datadlg.h"
#include "runtime/dataviews/datafram.h"
#include "runtime/dataviews/datamdi.h"
#include "runtime/dataviews/maskbrow.h"
#include "runtime/dataviews/maskdlg.h"
#include "runtime/dataviews/tests/mainframe.h"
#include "runtime/forms/maskconn.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/zetmask.h"
#include "runtime/toolkit/kxmdiframe.h"

namespace {

using dataviews::TDataFrame;
using kxobject::TRect;

constexpr int32_t kRecords = 40;
// The program's menu bar and keys of a data window.
constexpr int kDataWindowMenu = 21018, kDataWindowKeys = 25009;
constexpr win::UINT kKeyF5 = 0x74;
constexpr const char* kGoTo = "&Gehe zu";
constexpr const char* kMarks = "Mar&kierung";
constexpr const char* kNextMark = "N\xc3\xa4" "chste &Markierung";
constexpr const char* kPreviousMark = "Vor&herige Markierung";
constexpr const char* kSortMarks = "Markierte Datens\xc3\xa4tze &sortieren...";
constexpr const char* kUnmarkAll = "Alle Markierungen ent&fernen...";

std::string Listed(const std::vector<int32_t>& recNos) {
  std::ostringstream out;
  for (const int32_t n : recNos) out << n << ' ';
  return out.str();
}

class MarkedViewTest : public zettest::UiTest {
 protected:
  void SetUp() override {
    zettest::UiTest::SetUp();
    relation_ = dataviews_test::CreateArticleTable(std::filesystem::path(TempDir()) / "table");
    ASSERT_GT(relation_, 0);
    std::vector<std::pair<std::string, int>> rows;
    for (int i = 1; i <= kRecords; ++i) rows.push_back({"A" + std::to_string(100 + i), i});
    dataviews_test::AppendArticles(relation_, rows);
    app_ = std::make_unique<fw::TApplication>("QMK");
    const dataviews_test::TMainWindow made = dataviews_test::MakeMainWindow(*app_);
    main_ = made.frame;
    client_ = made.client;
    ASSERT_TRUE(main_);
    // The form: the name and the amount on its first page, the table view
    // (a grid of the form's own records) on its second.
    auto* source = new dataviews::TZetDataSource(relation_);
    form_ = new forms::TZetMask(1, source);
    form_->PageAt(0)->InsertElement(-1,
                                    new forms::TInputField(nullptr, 0, forms::dtText, TRect{40, 40, 600, 100}, "NAME"));
    form_->PageAt(0)->InsertElement(
        -1, new forms::TInputField(nullptr, 0, forms::dtInteger, TRect{40, 140, 300, 200}, "MENGE"));
    form_->AddPage();
    table_ = new forms::TConnectionField(nullptr, TRect{30, 30, 1000, 700}, "", 0);
    table_->SetKind(int16_t(0xFFFF));
    table_->SetSubForm(std::make_unique<forms::TMultiMask>(source, true));
    table_->SetStyleFlags(0x0003);
    form_->PageAt(1)->InsertElement(-1, table_);
    form_->SetPageIndex(1);
    view_ = new dataviews::TMaskDlg(nullptr, "MASK_TEMPLATE", "Artikel", form_, true);
    view_->SetName("ARTIKEL");
    frame_ = new TDataFrame(nullptr, view_);
    frame_->SetOptions(0xFFFF);
    auto* child = new dataviews::TDataMdiFrame(client_, "Artikel", "ARTIKEL", 2, frame_);
    ASSERT_TRUE(client_->AddChild(child));
    frame_->Activate();
    win::SetActiveWindow(main_->GetHandle());
    Settle();
  }
  void TearDown() override {
    app_.reset();
    ZetRltnCloseAll();
    zettest::UiTest::TearDown();
  }

  dataviews::TDataSource& Source() { return *frame_->GetDataSource(); }
  int32_t Current() { return Source().GetRecNo(); }
  void Command(int id) {
    win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, win::WPARAM(id), 0);
    Settle();
  }
  bool InTableView() { return frame_->GetView() == 2; }
  // The grid of the table view while it shows, else null.
  dataviews::TBrowseDlg* Grid() {
    if (!InTableView()) return nullptr;
    auto* ctl = dynamic_cast<dataviews::TMaskBrowser*>(view_->CtlOfElement(table_));
    return ctl ? ctl->GetBrowseDlg() : nullptr;
  }
  void CtrlKey(win::UINT vk) {
    win::InjectKey(win::VK_CONTROL, true);
    Key(vk);
    win::InjectKey(win::VK_CONTROL, false);
    Settle();
  }
  // A key of the grid, pressed with the keyboard in the grid.
  void GridKey(win::UINT vk, bool ctrl = false) {
    dataviews::TBrowseDlg* grid = Grid();
    ASSERT_NE(grid, nullptr);
    win::SetFocus(grid->GetHandle());
    Settle();
    if (ctrl) CtrlKey(vk);
    else Key(vk);
    Settle();
  }
  // First, last, next and prior as the user gives them in the view shown.
  void First() { InTableView() ? GridKey(win::VK_HOME, true) : Command(dataviews::kCmFirst); }
  void Last() { InTableView() ? GridKey(win::VK_END, true) : Command(dataviews::kCmLast); }
  void Next() { InTableView() ? GridKey(win::VK_DOWN) : Command(dataviews::kCmNext); }
  void Prior() { InTableView() ? GridKey(win::VK_UP) : Command(dataviews::kCmPrevious); }
  std::vector<int32_t> Rows() {
    std::vector<int32_t> rows;
    if (dataviews::TBrowseDlg* grid = Grid())
      for (const auto& line : grid->Lines()) rows.push_back(line->RecNo);
    return rows;
  }

  // From all records and no mark: F8 on each of the records, then only the
  // marked records shown.
  void ShowOnlyMarked(const std::vector<int32_t>& records) {
    Command(dataviews::kCmAllRecords);
    Source().UnmarkAll();
    for (const int32_t n : records) {
      ASSERT_EQ(view_->GotoRecord(n), n);
      Command(dataviews::kCmToggleMarkF8);
    }
    Command(dataviews::kCmMarkedOnly);
    ASSERT_NO_FATAL_FAILURE(CheckShown(records, true));
  }

  // What the view shows now agrees with the list (the marked-only view) or
  // with the whole table.
  void CheckShown(const std::vector<int32_t>& marks, bool markedOnly) {
    ASSERT_EQ(view_->IsMarkedOnly(), markedOnly);
    ASSERT_EQ(Source().IsMarked(-1), Current() > 0 && std::count(marks.begin(), marks.end(), Current()) > 0)
        << "current " << Current();
    std::vector<int32_t> order = marks;
    if (!markedOnly) {
      order.clear();
      for (int32_t n = 1; n <= kRecords; ++n) order.push_back(n);
    }
    ASSERT_EQ(Source().GetRecordCount(), int32_t(order.size()));
    if (order.empty()) return;
    const auto at = std::find(order.begin(), order.end(), Current());
    ASSERT_NE(at, order.end()) << "current " << Current() << " not in " << Listed(order);
    dataviews::TBrowseDlg* grid = Grid();
    if (!grid) return;
    const std::vector<int32_t> rows = Rows();
    ASSERT_FALSE(rows.empty());
    const auto top = std::find(order.begin(), order.end(), rows.front());
    ASSERT_NE(top, order.end()) << "rows " << Listed(rows);
    const size_t from = size_t(top - order.begin());
    const size_t wanted = std::min(order.size() - from, size_t(grid->VisibleRows() + 1));
    ASSERT_EQ(rows, std::vector<int32_t>(top, top + std::ptrdiff_t(wanted)))
        << "rows of the list " << Listed(order);
    // The window is full as far as the list allows: a current record near
    // the list's end has the records before it above it.
    ASSERT_GE(rows.size(), std::min(order.size(), size_t(grid->VisibleRows())))
        << "rows " << Listed(rows) << "of the list " << Listed(order);
    ASSERT_GE(grid->GetCurrentRow(), 0);
    ASSERT_EQ(rows.at(size_t(grid->GetCurrentRow())), Current());
  }

  // From the current record every record of the list is reached: next and
  // prior walk it from there in its order, first and last are its ends, and
  // in the table view the page keys, from the top, show every record.
  void CheckReach(const std::vector<int32_t>& marks) {
    if (marks.empty()) return;
    const int32_t start = Current();
    const size_t at = size_t(std::find(marks.begin(), marks.end(), start) - marks.begin());
    ASSERT_LT(at, marks.size());
    std::vector<int32_t> walked{start};
    for (size_t i = at + 1; i < marks.size() + 1; ++i) {
      Next();
      if (Current() == walked.back()) break;
      walked.push_back(Current());
    }
    ASSERT_EQ(walked, std::vector<int32_t>(marks.begin() + std::ptrdiff_t(at), marks.end())) << "next from " << start;
    ASSERT_GE(view_->GotoRecord(start), 0);
    walked = {start};
    for (size_t i = 0; i <= at; ++i) {
      Prior();
      if (Current() == walked.back()) break;
      walked.push_back(Current());
    }
    std::reverse(walked.begin(), walked.end());
    ASSERT_EQ(walked, std::vector<int32_t>(marks.begin(), marks.begin() + std::ptrdiff_t(at) + 1))
        << "prior from " << start;
    ASSERT_GE(view_->GotoRecord(start), 0);
    Last();
    ASSERT_EQ(Current(), marks.back()) << "last from " << start;
    ASSERT_GE(view_->GotoRecord(start), 0);
    First();
    ASSERT_EQ(Current(), marks.front()) << "first from " << start;
    if (InTableView()) {
      // The page keys, from the record, down to the last and up to the
      // first; the rows shown on the way are the whole list.
      std::set<int32_t> seen;
      for (const auto& [key, end] : {std::pair{win::VK_NEXT, marks.back()}, std::pair{win::VK_PRIOR, marks.front()}}) {
        ASSERT_GE(view_->GotoRecord(start), 0);
        for (size_t i = 0; i <= marks.size() && Current() != end; ++i) {
          for (const int32_t n : Rows()) seen.insert(n);
          GridKey(key);
          ASSERT_NO_FATAL_FAILURE(CheckShown(marks, true));
        }
        ASSERT_EQ(Current(), end) << (key == win::VK_NEXT ? "page down" : "page up") << " from " << start;
        for (const int32_t n : Rows()) seen.insert(n);
      }
      ASSERT_EQ(seen, std::set<int32_t>(marks.begin(), marks.end()));
    }
    ASSERT_GE(view_->GotoRecord(start), 0);
    ASSERT_EQ(Current(), start);
  }

  // The data window's menu bar and keys on the main window, as the program
  // gives them.
  void UseDataWindowMenu() {
    ASSERT_TRUE(main_->AssignMenu(platform::ResId(uint32_t(kDataWindowMenu))));
    main_->SetAccTable(std::make_unique<win::TAccTable>(win::LoadAcceleratorsA(kDataWindowKeys), true));
    ASSERT_TRUE(main_->HAccel);
    Settle();
  }
  // Whether the menu bar offers the item (UTF-8, its text before the tab):
  // its pop-up opened as the user opens it, nothing chosen.
  bool Offered(const std::string& item) {
    return zettest::PickMenuItem(win::GetMenu(main_->GetHandle()), main_->GetHandle(), item, 0) != 0;
  }
  bool Choose(std::string_view popup, std::string_view item) { return Menu(main_->GetHandle(), {popup, item}); }
  // The item of the menu a right click beside the form's fields opens.
  void ObjectMenu(const char* item) {
    Answers().PopupMenu(item);
    win::SendMessage(view_->GetHandle(), win::WM_RBUTTONDOWN, 0, win::MAKELPARAM(4, 4));
    Settle();
  }
  void ShiftKey(win::UINT vk) {
    win::InjectKey(win::VK_SHIFT, true);
    Key(vk);
    win::InjectKey(win::VK_SHIFT, false);
    Settle();
  }

  int32_t relation_ = 0;
  std::unique_ptr<fw::TApplication> app_;
  kxmdi::TKxMdiFrame* main_ = nullptr;
  kxmdi::TKxMdiClient* client_ = nullptr;
  forms::TZetMask* form_ = nullptr;
  forms::TConnectionField* table_ = nullptr;
  dataviews::TMaskDlg* view_ = nullptr;
  TDataFrame* frame_ = nullptr;
};

// The user's way into the view: five records marked by a condition while
// all records show, the first record marked with F8 as well, its table view
// shown, then only the marked records. The first record, marked last, is
// the list's last: the rows hold the five before it too, and the keys move
// away from it.
TEST_F(MarkedViewTest, TheTableViewShowsTheMarksBeforeTheRecordMarkedLast) {
  ASSERT_EQ(frame_->SearchByCondition("(MENGE >= 6) AND (MENGE <= 10)", 1, 2), 5);
  ASSERT_EQ(view_->GotoRecord(1), 1);
  Command(dataviews::kCmToggleMarkF8);
  Command(dataviews::kCmFormView);
  ASSERT_TRUE(InTableView());
  Command(dataviews::kCmMarkedOnly);
  EXPECT_EQ(Rows(), (std::vector<int32_t>{6, 7, 8, 9, 10, 1}));
  EXPECT_EQ(Current(), 1);
  EXPECT_TRUE(MatchesWindowGolden(Grid()->GetHandle(), ZET_DATAVIEWS_TESTS_DIR, "marked_view_rows"));
  GridKey(win::VK_UP);
  EXPECT_EQ(Current(), 10);
  GridKey(win::VK_HOME, true);
  EXPECT_EQ(Current(), 6);
}

// A marking search while only the marked records show acts on the records
// shown, and what it leaves is what the view shows and, after "Alle
// Datensätze", what is marked, whatever the answer to the question was.
TEST_F(MarkedViewTest, AMarkingSearchInTheViewIsWhatLeavingTheViewKeeps) {
  const struct {
    int32_t action;
    const char* condition;
    int32_t found;
    std::vector<int32_t> left;
  } cases[] = {
      {1, "MENGE >= 4", 2, {4, 6}},       // the matches alone
      {2, "MENGE >= 4", 2, {2, 4, 6}},    // they are marked already
      {3, "MENGE >= 4", 2, {2}},          // the matches' marks go
      {1, "MENGE > 50", 0, {}},           // the old marks go even when nothing matches
      {3, "MENGE > 50", 0, {2, 4, 6}},
      {3, "MENGE > 0", 3, {}},
      {1, "MENGE >= 30", 0, {}},          // only the shown records are searched
  };
  for (const auto& c : cases) {
    for (const int answer : {win::IDNO, win::IDYES}) {
      SCOPED_TRACE(std::to_string(c.action) + " " + c.condition + (answer == win::IDYES ? " yes" : " no"));
      ASSERT_NO_FATAL_FAILURE(ShowOnlyMarked({2, 4, 6}));
      Answers().MessageBox(c.found > 0 ? answer : win::IDOK);
      EXPECT_EQ(frame_->SearchByCondition(c.condition, c.action, 0), c.found);
      Settle();
      ASSERT_NO_FATAL_FAILURE(CheckShown(c.left, true));
      Command(dataviews::kCmAllRecords);
      ASSERT_NO_FATAL_FAILURE(CheckShown(c.left, false));
      std::vector<int32_t> marked;
      for (int32_t n = 1; n <= kRecords; ++n)
        if (Source().IsMarked(n)) marked.push_back(n);
      EXPECT_EQ(marked, c.left);
      EXPECT_EQ(Source().GetNumMarks(), int32_t(c.left.size()));
    }
  }
}

// "Alle Markierungen entfernen" while only the marked records show removes
// every mark: the view then shows none, and "Alle Datensätze" after it shows
// none marked. Declining the question keeps them all. The command is offered
// while the view shows records, and no longer once they are gone.
TEST_F(MarkedViewTest, UnmarkingAllInTheViewLeavesNothingMarked) {
  auto enabled = [&](int id) {
    fw::TCommandEnabler ce(id);
    frame_->RouteCommandEnable(ce);
    return ce.Enabled();
  };
  const struct {
    int answer;
    std::vector<int32_t> left;
  } cases[] = {{win::IDCANCEL, {2, 4, 6}}, {win::IDOK, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer == win::IDOK ? "OK" : "Cancel");
    ASSERT_NO_FATAL_FAILURE(ShowOnlyMarked({2, 4, 6}));
    EXPECT_TRUE(enabled(dataviews::kCmUnmarkAllAsk));
    EXPECT_TRUE(enabled(dataviews::kCmUnmarkAll));
    Answers().MessageBox(c.answer);
    Command(dataviews::kCmUnmarkAllAsk);
    ASSERT_FALSE(Answers().Log().empty());
    EXPECT_EQ(Answers().Log().back(), "Alle Markierungen entfernen: Alle Markierungen werden entfernt.");
    ASSERT_NO_FATAL_FAILURE(CheckShown(c.left, true));
    EXPECT_EQ(enabled(dataviews::kCmUnmarkAllAsk), !c.left.empty());
    EXPECT_EQ(enabled(dataviews::kCmUnmarkAll), !c.left.empty());
    Command(dataviews::kCmAllRecords);
    ASSERT_NO_FATAL_FAILURE(CheckShown(c.left, false));
    EXPECT_EQ(Source().GetNumMarks(), int32_t(c.left.size()));
  }
}

// The mark commands in the view, chosen from the data window's menu and by
// their keys: every record shown is marked, so the next and the previous
// mark (F5, Shift+F5, in the menu bar and in the form's own menu) walk the
// records shown in the view's order and stop at its ends -- as in all
// records they walk the marks in the table's order and stop at the first
// and the last. Sorting the marked records puts the records shown in the
// order given, on the record the view stood on; a sort that fails keeps
// their order. Once every mark is gone, none of the commands is offered.
TEST_F(MarkedViewTest, TheMarkCommandsWalkAndSortTheRecordsShown) {
  ASSERT_NO_FATAL_FAILURE(UseDataWindowMenu());
  ASSERT_NO_FATAL_FAILURE(ShowOnlyMarked({9, 2, 5, 4}));
  for (const char* item : {kNextMark, kPreviousMark, kSortMarks, kUnmarkAll}) EXPECT_TRUE(Offered(item)) << item;
  const struct {
    const char* how;
    std::function<void()> step;
    bool forward;
  } steps[] = {{"F5", [&] { Key(kKeyF5); }, true},
               {"Shift+F5", [&] { ShiftKey(kKeyF5); }, false},
               {"menu: next mark", [&] { EXPECT_TRUE(Choose(kGoTo, kNextMark)); }, true},
               {"menu: previous mark", [&] { EXPECT_TRUE(Choose(kGoTo, kPreviousMark)); }, false},
               {"the form's own menu: next mark", [&] { ObjectMenu(kNextMark); }, true},
               {"the form's own menu: previous mark", [&] { ObjectMenu(kPreviousMark); }, false}};
  const struct {
    bool markedOnly;
    std::vector<int32_t> order;
  } views[] = {{true, {9, 2, 5, 4}}, {false, {2, 4, 5, 9}}};
  for (const auto& v : views) {
    Command(v.markedOnly ? dataviews::kCmMarkedOnly : dataviews::kCmAllRecords);
    for (const auto& s : steps) {
      SCOPED_TRACE(std::string(s.how) + (v.markedOnly ? " in the marked records" : " in all records"));
      std::vector<int32_t> order = v.order;
      if (!s.forward) std::reverse(order.begin(), order.end());
      ASSERT_EQ(view_->GotoRecord(order.front()), order.front());
      std::vector<int32_t> walked{Current()};
      // One step more than the marks: past the end the record stays.
      for (size_t i = 0; i < order.size(); ++i) {
        s.step();
        walked.push_back(Current());
      }
      order.push_back(order.back());
      EXPECT_EQ(walked, order);
    }
  }

  // Sorted by name (the names follow the record numbers) in the table view,
  // standing on 5.
  Command(dataviews::kCmMarkedOnly);
  Command(dataviews::kCmFormView);
  ASSERT_TRUE(InTableView());
  ASSERT_EQ(view_->GotoRecord(5), 5);
  When([] { return ShownDialog("Markierte Datens\xc3\xa4tze sortieren") != win::HWND(); },
       [this] {
         const win::HWND d = ShownDialog("Markierte Datens\xc3\xa4tze sortieren");
         win::SetDlgItemText(d, 206, "NAME");
         ClickItem(d, 203);  // insert the component
         ClickItem(d, win::IDOK);
       },
       "the sort dialog");
  EXPECT_TRUE(Choose(kMarks, kSortMarks));
  ASSERT_NO_FATAL_FAILURE(CheckShown({2, 4, 5, 9}, true));
  EXPECT_EQ(Current(), 5);
  EXPECT_TRUE(MatchesWindowGolden(Grid()->GetHandle(), ZET_DATAVIEWS_TESTS_DIR, "marked_view_sorted"));
  Key(kKeyF5);
  EXPECT_EQ(Current(), 9);
  EXPECT_NE(dataviews::SortMarkedOrder(Source(), "KEINFELD"), 0);
  Settle();
  ASSERT_NO_FATAL_FAILURE(CheckShown({2, 4, 5, 9}, true));
  EXPECT_EQ(Current(), 9);
  Command(dataviews::kCmAllRecords);
  std::vector<int32_t> marked;
  for (int32_t n = 1; n <= kRecords; ++n)
    if (Source().IsMarked(n)) marked.push_back(n);
  EXPECT_EQ(marked, (std::vector<int32_t>{2, 4, 5, 9}));

  // Every mark removed in the view: nothing is offered, and F5 moves
  // nothing.
  Command(dataviews::kCmMarkedOnly);
  Answers().MessageBox(win::IDOK);
  EXPECT_TRUE(Choose(kMarks, kUnmarkAll));
  ASSERT_NO_FATAL_FAILURE(CheckShown({}, true));
  for (const char* item : {kNextMark, kPreviousMark, kSortMarks, kUnmarkAll}) EXPECT_FALSE(Offered(item)) << item;
  Key(kKeyF5);
  ASSERT_NO_FATAL_FAILURE(CheckShown({}, true));
}

// A macro's change of the order (SetSortOrder) that keeps the view sorts
// the records shown by the order's key; an order that cannot be taken
// leaves them shown as they were, and the macro hears that it failed.
TEST_F(MarkedViewTest, AnOrderTheViewCannotTakeLeavesTheRecordsShown) {
  ASSERT_EQ(ZetRltnCreateIndex(relation_, "NAMEN", "NAME", 0, nullptr), 0);
  ASSERT_NO_FATAL_FAILURE(ShowOnlyMarked({9, 2, 5, 4}));
  const struct {
    const char* order;
    int32_t answer;
    std::vector<int32_t> shown;
  } cases[] = {{"KEINE", -4, {9, 2, 5, 4}}, {"NAMEN.IND", 0, {2, 4, 5, 9}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    dataviews::TRequestArgs args{{1}, {c.order}};
    EXPECT_EQ(view_->ExecRequest(dataviews::kRequestGroup, 29, args), c.answer);
    Settle();
    ASSERT_NO_FATAL_FAILURE(CheckShown(c.shown, true));
    ASSERT_NO_FATAL_FAILURE(CheckReach(c.shown));
  }
}

// The mark list as the engine keeps it: marks in the order they were set, a
// marking by condition adding the records it finds in record order.
struct TMarkModel {
  std::vector<int32_t> marks;
  bool Has(int32_t n) const { return std::find(marks.begin(), marks.end(), n) != marks.end(); }
  void Toggle(int32_t n) {
    if (Has(n)) marks.erase(std::find(marks.begin(), marks.end(), n));
    else marks.push_back(n);
  }
};

class MarkedViewWalk : public MarkedViewTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(MarkedViewWalk, ReachesEveryMarkedRecordFromAnyRecord) {
  std::mt19937 random(GetParam());
  auto below = [&](int32_t n) { return int32_t(std::uniform_int_distribution<int32_t>(0, n - 1)(random)); };
  TMarkModel model;
  bool markedOnly = false;
  for (int step = 0; step < 120; ++step) {
    std::ostringstream what;
    switch (below(10)) {
      case 0:
      case 1:  // F8 on the current record
        what << "F8 on " << Current();
        if (Current() > 0) {
          const int32_t n = Current();
          Command(dataviews::kCmToggleMarkF8);
          model.Toggle(n);
          // Taken out of the view, the record gives way to the first left.
          if (markedOnly && !model.marks.empty()) {
            ASSERT_EQ(Current(), model.marks.front()) << what.str();
          }
        }
        break;
      case 2: {  // marking by condition; in the marked-only view it acts on the records shown
        const int32_t low = 1 + below(kRecords), high = low + below(6);
        const int32_t action = 1 + below(3);
        what << "mark " << action << " by condition " << low << ".." << high;
        const std::string condition =
            "(MENGE >= " + std::to_string(low) + ") AND (MENGE <= " + std::to_string(high) + ")";
        frame_->SearchByCondition(condition.c_str(), action, 2);
        Settle();
        auto matches = [&](int32_t n) { return n >= low && n <= high; };
        if (markedOnly) {
          // Action 2 marks what is marked already; 1 keeps the matches, 3
          // the others, in the list's order.
          if (action != 2)
            model.marks.erase(std::remove_if(model.marks.begin(), model.marks.end(),
                                             [&](int32_t n) { return matches(n) != (action == 1); }),
                              model.marks.end());
          break;
        }
        if (action == 1) model.marks.clear();
        for (int32_t n = low; n <= std::min(high, kRecords); ++n) {
          if (action == 3) {
            if (model.Has(n)) model.Toggle(n);
          } else if (!model.Has(n)) {
            model.marks.push_back(n);
          }
        }
        break;
      }
      case 3:  // only the marked records
        what << "marked only";
        if (model.marks.empty() || markedOnly) break;
        Command(dataviews::kCmMarkedOnly);
        markedOnly = true;
        break;
      case 4:  // all records
        what << "all records";
        Command(dataviews::kCmAllRecords);
        markedOnly = false;
        break;
      case 5:  // the form or the table view (F7)
        what << "F7";
        Command(dataviews::kCmFormView);
        break;
      case 6: {  // another record
        const auto& from = markedOnly ? model.marks : std::vector<int32_t>{};
        const int32_t n = markedOnly ? (from.empty() ? 0 : from[size_t(below(int32_t(from.size())))]) : 1 + below(kRecords);
        what << "go to " << n;
        if (n > 0) {
          ASSERT_EQ(view_->GotoRecord(n), n) << what.str();
        }
        break;
      }
      case 9: {  // "Alle Markierungen entfernen", the question answered either way
        const bool ok = below(2) == 0;
        what << "unmark all, " << (ok ? "OK" : "Cancel");
        // Only marks make the command ask.
        if (!model.marks.empty()) Answers().MessageBox(ok ? win::IDOK : win::IDCANCEL);
        Command(dataviews::kCmUnmarkAllAsk);
        if (ok) model.marks.clear();
        break;
      }
      default:  // a step of the keys
        what << "step";
        switch (below(4)) {
          case 0: Next(); break;
          case 1: Prior(); break;
          case 2: First(); break;
          default: Last(); break;
        }
    }
    SCOPED_TRACE("seed " + std::to_string(GetParam()) + " step " + std::to_string(step) + ": " + what.str() +
                 ", list " + Listed(model.marks) + (markedOnly ? "(marked only)" : "") +
                 (InTableView() ? " in the table view" : " in the form"));
    ASSERT_NO_FATAL_FAILURE(CheckShown(model.marks, markedOnly));
    if (markedOnly) {
      ASSERT_NO_FATAL_FAILURE(CheckReach(model.marks));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, MarkedViewWalk, ::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u));

}  // namespace
