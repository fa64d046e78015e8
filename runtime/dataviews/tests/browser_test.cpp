// The table browser over a real table of 1,000 records (ARTIKEL, names
// "A0001" .. "A1000"), shown in a frame and driven by keys, clicks and the
// record view's operations. A counting source tells how many records the
// browser read (one NAME text per record read).
#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/fonts/font.h"
#include "platform/framework/application.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/ui.h"
#include "platform/win/cursor.h"
#include "platform/win/input.h"
#include "platform/win/mdi.h"
#include "platform/win/paint.h"
#include "platform/win/scrollinfo.h"
#include "runtime/data/browfmt.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/dataviews/browsedl.h"
#include "runtime/dataviews/brwhandl.h"
#include "runtime/dataviews/maskbrow.h"
#include "runtime/dataviews/maskdlg.h"
#include "runtime/forms/maskconn.h"
#include "runtime/forms/maskelems.h"
#include "runtime/forms/maskfield.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/masklink.h"
#include "runtime/forms/zetmask.h"

namespace {

using dataviews::TBrowseDlg;

// Counts the NAME texts read, alone or with the records read at a time: one
// per record the browser reads. A step of it can be cut short.
class TCountingSource : public dataviews_test::TCutShortSteps<dataviews::TZetDataSource> {
 public:
  using dataviews_test::TCutShortSteps<dataviews::TZetDataSource>::TCutShortSteps;
  void GetFieldText(const char* name, char* buffer, int32_t length) override {
    if (!InRead && std::strcmp(name, "NAME") == 0) ++Reads;
    dataviews::TZetDataSource::GetFieldText(name, buffer, length);
  }
  int32_t ReadRecords(int32_t count, const int32_t* fieldNos, size_t fields, const RecordReader& read) override {
    const bool name = std::find(fieldNos, fieldNos + fields, GetFieldNo("NAME")) != fieldNos + fields;
    InRead = true;
    const int32_t n = dataviews::TZetDataSource::ReadRecords(
        count, fieldNos, fields, [&](int32_t recNo, bool marked, const std::string* texts) {
          Reads += name;
          read(recNo, marked, texts);
        });
    InRead = false;
    return n;
  }
  int Reads = 0;
  bool InRead = false;
};

class TFrame : public fw::TWindow {
 public:
  TFrame() : fw::TWindow(nullptr, "Rahmen") {
    Attr.Style = win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE;
    Attr.W = 420;
    Attr.H = 300;
  }
};

class Browser : public zettest::UiTest {
 protected:
  // The table of 1,000 records is made once; every test opens a copy.
  static void SetUpTestSuite() {
    template_ = platform::testing::MakeTempFolder("browser-table");
    const std::string path = (template_ / "ARTIKEL.DAT").string();
    ASSERT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, 6, dataviews_test::ArticleFields, 0, 0), 0);
    const int32_t relation = ZetRltnOpen(path.c_str(), "", 0, 15);
    ASSERT_GT(relation, 0);
    std::vector<std::pair<std::string, int>> rows;
    for (int i = 1; i <= 1000; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "A%04d", i);
      rows.emplace_back(name, i);
    }
    dataviews_test::AppendArticles(relation, rows);
    // An index order: MENGE descending.
    ASSERT_EQ(ZetRltnCreateIndex(relation, "MENGE", "-MENGE", 0, nullptr), 0);
    ZetRltnCloseAll();
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(template_); }
  void SetUp() override {
    zettest::UiTest::SetUp();
    app_ = std::make_unique<fw::TApplication>("test");  // the keys' pre-translation
    const std::filesystem::path dir = std::filesystem::path(TempDir()) / "table";
    std::filesystem::copy(template_, dir, std::filesystem::copy_options::recursive);
    relation_ = ZetRltnOpen((dir / "ARTIKEL.DAT").string().c_str(), "", 0, 15);
    ASSERT_GT(relation_, 0);
  }
  void TearDown() override {
    if (frame_) frame_->Destroy();
    frame_.reset();
    source_.reset();
    app_.reset();
    ZetRltnCloseAll();
    zettest::UiTest::TearDown();
  }
  // The browser over NAME and MENGE in a frame, shown and on the first record.
  TBrowseDlg& Open(uint32_t flags = dataviews::kBrowseHeader | dataviews::kBrowseButtons | dataviews::kBrowseMarkers |
                                    dataviews::kBrowseSizing) {
    source_ = std::make_unique<TCountingSource>(relation_);
    dataviews::TBrowserFormat columns;
    columns.InsertColumn(-1, "NAME", 10, -1, "Name");
    columns.InsertColumn(-1, "MENGE", 6, -1, "Menge");
    form_ = new forms::TMultiMask(columns, source_.get());
    frame_ = std::make_unique<TFrame>();
    browser_ = new TBrowseDlg(frame_.get(), "MASK_TEMPLATE", "", form_, true);
    browser_->Attr.Style |= win::WS_BORDER;
    browser_->SetDisplayFlags(flags);
    EXPECT_TRUE(frame_->Create());
    win::RECT client{};
    win::GetClientRect(frame_->GetHandle(), &client);
    win::SetWindowPos(browser_->GetHandle(), win::HWND(), 0, 0, client.right, client.bottom, win::SWP_NOZORDER);
    browser_->Activate();
    win::SetFocus(browser_->GetHandle());
    Settle();
    return *browser_;
  }
  int32_t RecNoAt(int32_t row) const { return browser_->Lines()[size_t(row)]->RecNo; }
  int32_t CurrentRecNo() const { return RecNoAt(browser_->GetCurrentRow()); }
  void CtrlKey(win::UINT vk) {
    win::InjectKey(win::VK_CONTROL, true);
    Key(vk);
    win::InjectKey(win::VK_CONTROL, false);
    Settle();
  }
  // A pixel of the browser's client area.
  win::COLORREF Pixel(int x, int y) {
    win::HDC dc = win::GetDC(browser_->GetHandle());
    const win::COLORREF c = dc->GetPixel(x, y);
    win::ReleaseDC(browser_->GetHandle(), dc);
    return c;
  }
  std::vector<win::COLORREF> RowPixels(int32_t row) {
    std::vector<win::COLORREF> out;
    const int32_t top = browser_->HeaderHeight() + row * browser_->RowHeight();
    for (int y = top; y < top + browser_->RowHeight(); ++y)
      for (int x = browser_->MarkerWidth(); x < 200; x += 3) out.push_back(Pixel(x, y));
    return out;
  }
  // The box of the black pixels inside r of the browser's client area
  // (empty when there are none).
  win::RECT Ink(const win::RECT& r) {
    win::RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (Pixel(x, y) == win::RGB(0, 0, 0))
          box = {std::min<int32_t>(box.left, x), std::min<int32_t>(box.top, y), std::max<int32_t>(box.right, x + 1),
                 std::max<int32_t>(box.bottom, y + 1)};
    return box.left < box.right ? box : win::RECT{};
  }
  // How many pixels of the frame differ from what it shows once the browser
  // and the control over its cell are painted whole (-1: no picture).
  // afresh: the whole paint works the grid's places out anew rather than
  // taking those kept from before.
  int PixelsUnlikeAWholePaint(bool afresh = false) {
    const auto now = win::Snapshot(frame_->GetHandle());
    TBrowseDlg::keepPlaces = !afresh;
    win::InvalidateRect(browser_->GetHandle(), nullptr, true);
    if (browser_->GetCurrentCtl()) win::InvalidateRect(browser_->GetCurrentCtl()->GetHandle(), nullptr, true);
    const auto whole = win::Snapshot(frame_->GetHandle());
    TBrowseDlg::keepPlaces = true;
    if (!now || !whole) return -1;
    int differing = 0;
    for (int32_t y = 0; y < whole->Height(); ++y)
      for (int32_t x = 0; x < whole->Width(); ++x) differing += now->Get(x, y) != whole->Get(x, y);
    return differing;
  }
  // Mouse at a client point of the browser, pressed or released.
  void Mouse(win::POINT p, win::MouseButton button, bool down) {
    win::ClientToScreen(browser_->GetHandle(), &p);
    win::InjectMouse(p, button, down);
    Settle();
  }
  void MoveTo(win::POINT p) { Mouse(p, win::MouseButton::kNone, false); }
  void Drag(win::POINT from, win::POINT to) {
    MoveTo(from);
    Mouse(from, win::MouseButton::kLeft, true);
    MoveTo(to);
    Mouse(to, win::MouseButton::kLeft, false);
  }
  std::string Title(int32_t column) {
    char text[64] = "";
    browser_->TitleElement(column)->GetText(text, sizeof text - 1);
    return text;
  }

  static inline std::filesystem::path template_;
  std::unique_ptr<fw::TApplication> app_;
  int32_t relation_ = 0;
  std::unique_ptr<TCountingSource> source_;
  forms::TMultiMask* form_ = nullptr;
  std::unique_ptr<TFrame> frame_;
  TBrowseDlg* browser_ = nullptr;
};

TEST_F(Browser, FirstAndLastPutTheRowAtTopAndBottomAndAJumpReloadsCentred) {
  TBrowseDlg& b = Open();
  const int32_t visible = b.VisibleRows();
  ASSERT_GE(visible, 5);
  EXPECT_EQ(int32_t(b.Lines().size()), visible + 1);
  const struct {
    const char* what;
    std::function<void()> move;
    int32_t row, recNo;
  } cases[] = {
      {"Ctrl+End", [&] { CtrlKey(win::VK_END); }, visible - 1, 1000},
      {"Ctrl+Home", [&] { CtrlKey(win::VK_HOME); }, 0, 1},
      {"record 500", [&] { b.GotoRecord(500); }, visible / 2, 500},
      {"last button", [&] { b.SendMessage(win::WM_COMMAND, dataviews::kCmLastRecord); }, visible - 1, 1000},
      {"first button", [&] { b.SendMessage(win::WM_COMMAND, dataviews::kCmFirstRecord); }, 0, 1},
  };
  for (const auto& c : cases) {
    c.move();
    EXPECT_EQ(b.GetCurrentRow(), c.row) << c.what;
    EXPECT_EQ(CurrentRecNo(), c.recNo) << c.what;
    EXPECT_EQ(source_->GetRecNo(), c.recNo) << c.what;
    // The rows are consecutive records around the current one.
    for (int32_t r = 0; r < int32_t(b.Lines().size()); ++r)
      EXPECT_EQ(RecNoAt(r), c.recNo - c.row + r) << c.what << " row " << r;
  }
}

// A step that another program's change of the table cuts short while the
// rows are read is no end of the order: the rows read stay, those below
// the cut stay empty instead of taking the records above the top, and the
// engine's error shows in the "Datenbank-Fehler" box once for the whole
// reading, however many steps it made.
TEST_F(Browser, ARowReadingCutShortKeepsItsRowsAndShowsTheEnginesErrorOnce) {
  TBrowseDlg& b = Open();
  const int32_t visible = b.VisibleRows();
  ASSERT_GE(visible, 7);
  const struct {
    const char* what;
    std::function<void()> move;
    int cut;  // the step cut short, counted from the move's first
    int32_t recNo, row, lines;
  } cases[] = {
      // The page step itself, then the one step to the record that comes in.
      {"page down", [&] { Key(win::VK_NEXT); }, 2, 1 + visible, visible - 1, visible},
      // Centred: the steps up to the top, then the read down is cut at its
      // third step.
      {"record 500", [&] { b.GotoRecord(500); }, visible / 2 + 3, 500, visible / 2, visible / 2 + 3},
      // At the bottom: the steps up are cut; the records above fill the rows.
      {"Ctrl+End", [&] { CtrlKey(win::VK_END); }, 3, 1000, visible - 1, visible},
  };
  size_t shown = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    source_->CutAt(c.cut);
    Answers().MessageBox(win::IDOK);
    c.move();
    Settle();
    source_->CutAt(0);
    ASSERT_EQ(Answers().Log().size(), ++shown);
    EXPECT_EQ(Answers().Log().back().rfind("Datenbank-Fehler: ", 0), 0u) << Answers().Log().back();
    EXPECT_EQ(source_->GetRecNo(), c.recNo);
    EXPECT_EQ(b.GetCurrentRow(), c.row);
    ASSERT_EQ(int32_t(b.Lines().size()), c.lines);
    for (int32_t r = 0; r < c.lines; ++r) EXPECT_EQ(RecNoAt(r), c.recNo - c.row + r) << "row " << r;
  }
}

// The page step in an index order, the table read with no rights beside
// another program that holds it to write: once that program leaves the
// index in the middle of a change, the step that reaches its unfinished
// pages cannot go on. The rows read stay, in the index's order, and the
// "Datenbank-Fehler" box says that another program changes the table.
TEST_F(Browser, APageStepCutShortBesideAWriterKeepsItsRowsAndSaysSo) {
  const std::filesystem::path dir = std::filesystem::path(TempDir()) / "table";
  ZetRltnCloseAll();
  dataviews_test::TIndexWriter writer({dir / "ARTIKEL.DAT"}, {dir / "MENGE.IND"});
  ASSERT_TRUE(writer.Holding());
  relation_ = ZetRltnOpen((dir / "ARTIKEL.DAT").string().c_str(), "", 0, 0);
  ASSERT_GT(relation_, 0);
  TBrowseDlg& b = Open();
  ASSERT_TRUE(source_->SetAccess("MENGE.IND"));
  b.AccessChanged();
  CtrlKey(win::VK_HOME);
  Settle();
  ASSERT_EQ(CurrentRecNo(), 1000);
  ASSERT_TRUE(writer.Change());
  Answers().MessageBox(win::IDOK);
  for (int page = 0; page < 1000 && Answers().Log().empty(); ++page) {
    Key(win::VK_NEXT);
    Settle();
  }
  ASSERT_EQ(Answers().Log().size(), 1u);
  EXPECT_EQ(Answers().Log().back().rfind("Datenbank-Fehler: ", 0), 0u) << Answers().Log().back();
  EXPECT_NE(Answers().Log().back().find("anderes Programm"), std::string::npos) << Answers().Log().back();
  EXPECT_GT(CurrentRecNo(), 1);
  ASSERT_FALSE(b.Lines().empty());
  for (size_t r = 1; r < b.Lines().size(); ++r) EXPECT_EQ(RecNoAt(int32_t(r)), RecNoAt(int32_t(r) - 1) - 1) << "row " << r;
}

TEST_F(Browser, AStepBelowTheLastVisibleRowScrollsOneRowAndReadsOneRecord) {
  TBrowseDlg& b = Open();
  const int32_t visible = b.VisibleRows();
  for (int32_t i = 0; i < visible - 1; ++i) Key(win::VK_DOWN);
  Settle();
  ASSERT_EQ(b.GetCurrentRow(), visible - 1);
  win::UpdateWindow(b.GetHandle());
  const std::vector<win::COLORREF> second = RowPixels(1);
  source_->Reads = 0;
  Key(win::VK_DOWN);
  Settle();
  EXPECT_EQ(source_->Reads, 1);
  EXPECT_EQ(b.GetCurrentRow(), visible - 1);
  EXPECT_EQ(CurrentRecNo(), visible + 1);
  EXPECT_EQ(RecNoAt(0), 2);
  // Row 1's pixels moved up into row 0: the area scrolled by exactly one row.
  win::UpdateWindow(b.GetHandle());
  EXPECT_EQ(RowPixels(0), second);

  // Within the window only the markers change: nothing is read.
  source_->Reads = 0;
  Key(win::VK_UP);
  Key(win::VK_UP);
  Settle();
  EXPECT_EQ(source_->Reads, 0);
  EXPECT_EQ(b.GetCurrentRow(), visible - 3);
  // A step above the top reads the one record that came in.
  for (int32_t i = 0; i < visible - 3; ++i) Key(win::VK_UP);
  Settle();
  source_->Reads = 0;
  Key(win::VK_UP);
  Settle();
  EXPECT_EQ(source_->Reads, 1);
  EXPECT_EQ(b.GetCurrentRow(), 0);
  EXPECT_EQ(CurrentRecNo(), 1);
}

TEST_F(Browser, PageKeysMoveByTheVisibleRowsAndTheWheelStepsOne) {
  TBrowseDlg& b = Open();
  const int32_t visible = b.VisibleRows();
  Key(win::VK_NEXT);
  EXPECT_EQ(source_->GetRecNo(), 1 + visible);
  Key(win::VK_PRIOR);
  EXPECT_EQ(source_->GetRecNo(), 1);
  b.SendMessage(win::WM_COMMAND, dataviews::kCmPageDown);
  EXPECT_EQ(source_->GetRecNo(), 1 + visible);
  win::POINT p{60, 60};
  win::ClientToScreen(b.GetHandle(), &p);
  win::InjectWheel(p, -120);
  Settle();
  EXPECT_EQ(source_->GetRecNo(), 2 + visible);
  win::InjectWheel(p, 120);
  Settle();
  EXPECT_EQ(source_->GetRecNo(), 1 + visible);
  // Steps from a control of the form: 3 down, -3 up.
  b.SendMessage(dataviews::kMsgMaskNavigate, 3);
  EXPECT_EQ(source_->GetRecNo(), 2 + visible);
  b.SendMessage(dataviews::kMsgMaskNavigate, win::WPARAM(-3));
  EXPECT_EQ(source_->GetRecNo(), 1 + visible);
}

// A move past the window repaints only what changed: the marker cells whose
// state changed and the columns, not what lies right of the last column.
// After every move the window must look as it does painted whole.
TEST_F(Browser, AMovePastTheWindowLooksAsTheWholeWindowPaintedAgain) {
  TBrowseDlg& b = Open();
  const int32_t visible = b.VisibleRows();
  const struct {
    const char* what;
    std::function<void()> move;
  } cases[] = {
      {"Page Down from the top", [&] { Key(win::VK_NEXT); }},
      {"Page Down", [&] { Key(win::VK_NEXT); }},
      {"mark, then Page Down", [&] { b.ToggleMark(); Key(win::VK_NEXT); }},
      {"Page Up over the mark", [&] { Key(win::VK_PRIOR); }},
      {"a jump", [&] { b.GotoRecord(500); }},
      {"Ctrl+End", [&] { CtrlKey(win::VK_END); }},
      {"back by more than a page", [&] { b.MoveBy(-2 * visible); }},
      {"Ctrl+Home", [&] { CtrlKey(win::VK_HOME); }},
  };
  win::UpdateWindow(frame_->GetHandle());
  for (const auto& c : cases) {
    c.move();
    EXPECT_EQ(PixelsUnlikeAWholePaint(), 0) << c.what;
  }
}

// Paging through numbered records repaints only the digits that change
// (here left to the paint that follows), and the window then shows what
// painting it whole shows.
TEST_F(Browser, PagingRepaintsOnlyThePixelsOfTheCellsThatChange) {
  TBrowseDlg& b = Open();
  const int32_t visible = b.VisibleRows();
  Key(win::VK_NEXT);
  win::UpdateWindow(frame_->GetHandle());
  TBrowseDlg::paintChangesAtOnce = false;
  b.MoveBy(visible);
  TBrowseDlg::paintChangesAtOnce = true;
  win::Region update;
  ASSERT_TRUE(win::GetUpdateRgn(b.GetHandle(), &update));
  int64_t repainted = 0;
  for (const win::Region::Band& band : update.Bands())
    for (const win::Region::Span& span : band.spans) repainted += int64_t(band.bottom - band.top) * (span.right - span.left);
  // The columns of the rows: what a move past the window repainted before.
  const int64_t columns =
      int64_t(visible) * b.RowHeight() * (b.ColumnRect(b.ColumnCount()).left - b.MarkerWidth());
  EXPECT_GT(repainted, 0);
  EXPECT_LT(repainted * 3, columns);
  EXPECT_EQ(PixelsUnlikeAWholePaint(), 0);
}

// Paging through numbered records paints the digits that change at once,
// the current row's among them: nothing is left to paint (the record view's
// refresh of the current record repaints no cell whose pixels stay), and
// the window shows what painting it whole shows.
TEST_F(Browser, PagingPaintsTheChangedDigitsAtOnceLeavingNothingToPaint) {
  TBrowseDlg& b = Open();
  const int32_t visible = b.VisibleRows();
  Key(win::VK_NEXT);
  win::UpdateWindow(frame_->GetHandle());
  const uint64_t atOnce = TBrowseDlg::cellsPaintedAtOnce;
  b.MoveBy(visible);
  EXPECT_GE(TBrowseDlg::cellsPaintedAtOnce, atOnce + uint64_t(visible - 1));
  win::Region update;
  EXPECT_FALSE(win::GetUpdateRgn(b.GetHandle(), &update)) << update.Box().left << "," << update.Box().top << " "
                                                          << update.Box().right << "," << update.Box().bottom;
  EXPECT_EQ(PixelsUnlikeAWholePaint(), 0);
}

// A step within the visible rows changes what the two marker cells show
// and nothing else: only they are painted again, and the cell the editor
// leaves when there is one (its own pixels go along with it).
TEST_F(Browser, AStepWithinTheWindowRepaintsTheTwoMarkerCellsOnly) {
  TBrowseDlg& b = Open();
  for (const bool editor : {false, true}) {
    if (editor) {
      const win::RECT cell = b.CellRect(1);
      Click(b.GetHandle(), (cell.left + cell.right) / 2, b.HeaderHeight() + b.RowHeight() / 2);
    }
    ASSERT_EQ(b.GetCurrentCtl() != nullptr, editor);
    for (const int32_t step : {1, 2, -1}) {
      win::UpdateWindow(frame_->GetHandle());
      const int32_t from = b.GetCurrentRow();
      // Where the editor lies before the step, in the browser's client area.
      win::RECT left{};
      if (editor) {
        win::GetWindowRect(b.GetCurrentCtl()->GetHandle(), &left);
        win::MapWindowPoints(nullptr, b.GetHandle(), reinterpret_cast<win::POINT*>(&left), 2);
      }
      b.MoveBy(step);
      ASSERT_EQ(b.GetCurrentRow(), from + step);
      win::Region update;
      ASSERT_TRUE(win::GetUpdateRgn(b.GetHandle(), &update));
      const auto marker = [&](int32_t row) {
        const int32_t top = b.HeaderHeight() + row * b.RowHeight();
        return win::RECT{0, top, b.MarkerWidth(), top + b.RowHeight()};
      };
      const win::RECT allowed[] = {marker(from), marker(from + step), left};
      int outside = 0;  // lines of spans that lie in none of them
      for (const win::Region::Band& band : update.Bands())
        for (const win::Region::Span& span : band.spans)
          for (int32_t y = band.top; y < band.bottom; ++y)
            outside += std::none_of(std::begin(allowed), std::end(allowed), [&](const win::RECT& r) {
              return span.left >= r.left && span.right <= r.right && y >= r.top && y < r.bottom;
            });
      EXPECT_EQ(outside, 0) << "editor " << editor << ", step " << step;
      EXPECT_EQ(PixelsUnlikeAWholePaint(), 0) << "editor " << editor << ", step " << step;
    }
  }
}

// Over texts of every kind (mixed case, umlauts, "ß", blanks, empty ones)
// in the test font and in a real face, every page looks as the whole window
// painted again.
class BrowserTexts : public Browser, public ::testing::WithParamInterface<bool> {
 protected:
  // Makes the browser's table TEXTE of 120 records of random names (up to
  // longest characters, a third of them numbered, some empty) and amounts.
  void RandomTexts(uint32_t seed, int longest) {
    ZetRltnClose(relation_);
    // NAME and MENGE only: no key, so names may repeat and be empty.
    const auto fields = [](int32_t field, ZetFieldDef* def, uint32_t user) {
      dataviews_test::ArticleFields(field, def, user);
    };
    const std::string path = (std::filesystem::path(TempDir()) / "TEXTE.DAT").string();
    ASSERT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, 2, fields, 0, 0), 0);
    relation_ = ZetRltnOpen(path.c_str(), "", 0, 15);
    ASSERT_GT(relation_, 0);
    std::mt19937 random(seed);
    const std::string alphabet = "aAbBgGjJfFqQwWiIlLmM0189 .-\xE4\xF6\xFC\xC4\xD6\xDC\xDF";
    std::vector<std::pair<std::string, int>> rows;
    for (int i = 0; i < 120; ++i) {
      std::string name = i % 3 == 0 ? "Posten " + std::to_string(1000 + i) : "";
      for (int n = int(random() % uint32_t(longest)); i % 3 != 0 && n > 0; --n)
        name += alphabet[random() % alphabet.size()];
      rows.emplace_back(name, int(random() % 3000));
    }
    dataviews_test::AppendArticles(relation_, rows);
  }
  // The cells' text colours the tests go through, one per round.
  static constexpr win::COLORREF kTextColours[] = {win::RGB(0, 0, 0), win::RGB(0, 0, 128), win::RGB(200, 30, 90),
                                                   win::RGB(128, 128, 128)};
  // The form's font 0 in another colour, the page measured and read again.
  void SetTextColour(win::COLORREF colour) {
    auto* format = new kxfont::TKxFormat(*form_->GetFormat(0));
    format->Font.Color = colour;
    form_->ReplaceFont(0, format);
    browser_->ReloadPage();
  }
};

TEST_P(BrowserTexts, EveryPageOfRandomTextsLooksAsTheWholeWindowPaintedAgain) {
  const bool previous = platform::fonts::TestFontOn();
  platform::fonts::SetTestFont(GetParam());
  RandomTexts(66, 12);
  TBrowseDlg& b = Open();
  const int32_t visible = b.VisibleRows();
  win::UpdateWindow(frame_->GetHandle());
  for (int page = 0; page < 12; ++page) {
    if (page == 5) b.ToggleMark();
    Key(page < 8 ? win::VK_NEXT : win::VK_PRIOR);
    EXPECT_EQ(PixelsUnlikeAWholePaint(), 0) << "page " << page;
  }
  b.MoveBy(-visible - 3);
  EXPECT_EQ(PixelsUnlikeAWholePaint(), 0) << "back by more than a page";
  b.GotoRecord(77);
  EXPECT_EQ(PixelsUnlikeAWholePaint(), 0) << "a jump";
  frame_->Destroy();
  frame_.reset();
  platform::fonts::SetTestFont(previous);
}

// Paging in the order of an index over random texts some of whose records
// were deleted, while another cursor changes and deletes records the window
// does not show between the pages: every page holds, in the index's order,
// the records and texts a fresh read by name finds, and looks as the whole
// window painted again.
TEST_P(BrowserTexts, EveryPageInAnIndexOrderShowsTheRecordsAsReadAfresh) {
  const bool previous = platform::fonts::TestFontOn();
  platform::fonts::SetTestFont(GetParam());
  RandomTexts(68, 12);
  ASSERT_EQ(ZetRltnCreateIndex(relation_, "NAMEN", "NAME", 0, nullptr), 0);
  const int32_t writer = ZetTableCreate(relation_);
  std::mt19937 random(68);
  const auto deleteOne = [&](const std::vector<int32_t>& shown) {
    const int32_t records = ZetTableRecordCount(writer);
    const int32_t recNo = 1 + int32_t(random() % uint32_t(records));
    // Neither a record shown nor the last one, which a delete moves into the gap.
    if (records < 2 || std::count(shown.begin(), shown.end(), recNo) || std::count(shown.begin(), shown.end(), records))
      return;
    if (ZetTableSetRecNo(writer, recNo) > 0) ZetTableDeleteRecord(writer);
  };
  for (int i = 0; i < 10; ++i) deleteOne({});
  TBrowseDlg& b = Open();
  ASSERT_TRUE(source_->SetAccess("NAMEN.IND"));
  b.AccessChanged();
  const int32_t visible = b.VisibleRows();
  win::UpdateWindow(frame_->GetHandle());
  const int32_t reader = ZetTableCreate(relation_);
  ASSERT_EQ(ZetTableSetAccess(reader, "NAMEN.IND", 0), 0);
  for (int page = 0; page < 14; ++page) {
    if (page == 6) b.ToggleMark();
    if (page % 4 == 3)
      b.MoveBy(page < 9 ? visible + 2 : -visible - 2);
    else
      Key(page < 9 ? win::VK_NEXT : win::VK_PRIOR);
    const auto& lines = b.Lines();
    // The records after the top one in the index's order, as read afresh.
    ASSERT_GT(ZetTableSetRecNo(reader, lines.front()->RecNo), 0);
    std::vector<int32_t> shown;
    for (size_t r = 0; r < lines.size(); ++r) {
      char name[61] = "", menge[20] = "";
      ZetTableGetStr(reader, "NAME", name, 60);
      ZetTableGetStr(reader, "MENGE", menge, 19);
      EXPECT_EQ(lines[r]->RecNo, ZetTableGetRecNo(reader)) << "page " << page << ", row " << r;
      EXPECT_EQ(lines[r]->Texts, (std::vector<std::string>{name, menge})) << "page " << page << ", row " << r;
      shown.push_back(lines[r]->RecNo);
      if (ZetTableMoveBy(reader, 1) < 0) break;
    }
    EXPECT_EQ(PixelsUnlikeAWholePaint(), 0) << "page " << page;
    // Another cursor changes a record the window does not show, and deletes one.
    const int32_t records = ZetTableRecordCount(writer);
    const int32_t recNo = 1 + int32_t(random() % uint32_t(records));
    if (!std::count(shown.begin(), shown.end(), recNo) && ZetTableSetRecNo(writer, recNo) > 0 &&
        ZetTableEdit(writer) == 0) {
      ZetTableSetStr(writer, "MENGE", std::to_string(random() % 3000).c_str());
      ZetTableEditConfirm(writer);
    }
    deleteOne(shown);
  }
  ZetTableDelete(reader);
  ZetTableDelete(writer);
  frame_->Destroy();
  frame_.reset();
  platform::fonts::SetTestFont(previous);
}

// The rows painted from glyph cells (each cell's text on the background in
// one pass) look as the fill and the texts painted one over the other: random
// texts of mixed case, umlauts, "ß", empty ones and ones wider than their
// column, in several text colours, with marked rows, the current row and a
// selected column, page after page and scrolled sideways.
TEST_P(BrowserTexts, RowsFromGlyphCellsLookAsTheFillAndTheTextsPaintedOneOverTheOther) {
  const bool previous = platform::fonts::TestFontOn();
  platform::fonts::SetTestFont(GetParam());
  RandomTexts(67, 20);
  TBrowseDlg& b = Open();
  win::UpdateWindow(frame_->GetHandle());
  // The window painted whole, with the cells or the plain way, over pixels
  // of another colour: a pixel either way leaves unpainted shows.
  const auto whole = [&](bool cells) {
    win::RECT client{};
    win::GetClientRect(browser_->GetHandle(), &client);
    win::HDC dc = win::GetDC(browser_->GetHandle());
    dc->FillRect(client, win::CreateSolidBrush(win::RGB(255, 0, 255)));
    win::ReleaseDC(browser_->GetHandle(), dc);
    win::Dc::glyphCells = cells;
    win::InvalidateRect(browser_->GetHandle(), nullptr, true);
    if (browser_->GetCurrentCtl()) win::InvalidateRect(browser_->GetCurrentCtl()->GetHandle(), nullptr, true);
    auto shot = win::Snapshot(frame_->GetHandle());
    win::Dc::glyphCells = true;
    return shot;
  };
  const uint64_t cellLines = win::Dc::glyphCellLines;
  int compared = 0;
  for (int round = 0; round < 4; ++round) {
    SetTextColour(kTextColours[round]);
    if (round == 1) b.SelectColumn(1);
    if (round == 3) b.HScroll(win::SB_LINEDOWN, 0);
    for (int page = 0; page < 4; ++page) {
      if (page == 2) b.ToggleMark();
      Key(round % 2 ? win::VK_PRIOR : win::VK_NEXT);
      if (page == 1) Key(win::VK_DOWN);
      const auto cells = whole(true), plain = whole(false);
      ASSERT_TRUE(cells && plain);
      int differing = 0;
      for (int32_t y = 0; y < plain->Height(); ++y)
        for (int32_t x = 0; x < plain->Width(); ++x) differing += cells->Get(x, y) != plain->Get(x, y);
      EXPECT_EQ(differing, 0) << "round " << round << ", page " << page;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 16);
  // The cells were used.
  EXPECT_GT(win::Dc::glyphCellLines, cellLines + 100);
  frame_->Destroy();
  frame_.reset();
  platform::fonts::SetTestFont(previous);
}

// The cells painted at once when a move passes the window, and the cells
// left as they are when the current row steps within it, look as the
// window painted whole: random texts of mixed case, umlauts, "ß", empty
// ones and ones wider than their column, in several text colours, with
// marked rows, the current row and its editor moving, a selected column and
// the columns scrolled sideways, paging down and up.
TEST_P(BrowserTexts, CellsPaintedAtOnceLookAsTheWholeWindowPaintedAgain) {
  const bool previous = platform::fonts::TestFontOn();
  platform::fonts::SetTestFont(GetParam());
  RandomTexts(68, 20);
  TBrowseDlg& b = Open();
  win::UpdateWindow(frame_->GetHandle());
  const uint64_t atOnce = TBrowseDlg::cellsPaintedAtOnce;
  for (int round = 0; round < 4; ++round) {
    SetTextColour(kTextColours[round]);
    win::UpdateWindow(frame_->GetHandle());
    if (round == 1) b.SelectColumn(1);
    if (round == 3) b.HScroll(win::SB_LINEDOWN, 0);
    if (round >= 2) {
      // A click lays a column's control over its cell: the editor pages along.
      const win::RECT cell = b.CellRect(round - 2);
      Click(b.GetHandle(), (cell.left + cell.right) / 2, b.HeaderHeight() + 2 * b.RowHeight() + b.RowHeight() / 2);
      ASSERT_NE(b.GetCurrentCtl(), nullptr) << "round " << round;
    }
    for (int page = 0; page < 5; ++page) {
      if (page == 2) b.ToggleMark();
      if (page == 3) Key(win::VK_DOWN);
      Key(round % 2 ? win::VK_PRIOR : win::VK_NEXT);
      EXPECT_EQ(PixelsUnlikeAWholePaint(), 0) << "round " << round << ", page " << page;
      // The current row moving within the window, its cells left as they are.
      Key(page % 2 ? win::VK_DOWN : win::VK_UP);
      EXPECT_EQ(PixelsUnlikeAWholePaint(), 0) << "round " << round << ", page " << page << ", a step";
    }
  }
  EXPECT_GT(TBrowseDlg::cellsPaintedAtOnce, atOnce + 50);
  frame_->Destroy();
  frame_.reset();
  platform::fonts::SetTestFont(previous);
}

// The grid's places, kept from one move to the next, stay right through
// random moves, resizes, column widths and orders, fonts, zooms, sideways
// scrolls and records changed by another cursor: after each, the window
// looks as it does painted whole with every place worked out afresh.
TEST_P(BrowserTexts, KeptPlacesLookAsPlacesWorkedOutAfresh) {
  const bool previous = platform::fonts::TestFontOn();
  platform::fonts::SetTestFont(GetParam());
  RandomTexts(69, 16);
  TBrowseDlg& b = Open();
  win::UpdateWindow(frame_->GetHandle());
  const auto unlikeAfresh = [&] {
    win::UpdateWindow(frame_->GetHandle());
    return PixelsUnlikeAWholePaint(true);
  };
  std::mt19937 random(70);
  const auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  const char* const actions[] = {"page", "move", "jump",   "resize", "width", "order",
                                 "font", "zoom", "scroll", "record", "step",  "mark"};
  for (int i = 0; i < 90; ++i) {
    const int action = i < 12 ? i : pick(12);
    switch (action) {
      case 0: Key(pick(2) ? win::VK_NEXT : win::VK_PRIOR); break;
      case 1: b.MoveBy(pick(61) - 30); break;
      case 2: b.GotoRecord(1 + pick(120)); break;
      case 3:
        win::SetWindowPos(b.GetHandle(), win::HWND(), 0, 0, 250 + pick(170), 140 + pick(160), win::SWP_NOZORDER);
        break;
      case 4: b.SetColumnWidth(pick(b.ColumnCount()), 120 + pick(400)); break;
      case 5: b.MoveColumn(0, b.ColumnCount() - 1); break;
      case 6: {
        auto* format = new kxfont::TKxFormat(*form_->GetFormat(0));
        format->Font.LogFont.lfHeight = -(10 + pick(12));
        form_->ReplaceFont(0, format);
        b.ReloadPage();
        break;
      }
      case 7: b.SetScale(3 + pick(3), 3 + pick(3), 10, 10); break;
      case 8:
        // Columns wider than the window, so that they scroll.
        b.SetColumnWidth(0, 600 + pick(300));
        ASSERT_EQ(unlikeAfresh(), 0) << "step " << i << ": the width before a scroll";
        b.HScroll(pick(3) ? win::SB_LINEDOWN : win::SB_LINEUP, 0);
        break;
      case 9: {
        // Another cursor renames a record the paging may come to.
        const int32_t c = ZetTableCreate(relation_);
        ASSERT_GT(c, 0);
        ZetTableMoveBy(c, pick(120));
        ASSERT_EQ(ZetTableEdit(c), 0);
        ASSERT_EQ(ZetTableSetStr(c, "NAME", ("Neu " + std::to_string(i)).c_str()), 0);
        ASSERT_EQ(ZetTableEditConfirm(c), 0);
        ZetTableDelete(c);
        Key(win::VK_NEXT);
        break;
      }
      case 10: Key(pick(2) ? win::VK_DOWN : win::VK_UP); break;
      case 11: b.ToggleMark(); break;
    }
    Settle();
    ASSERT_EQ(unlikeAfresh(), 0) << "step " << i << ": " << actions[action];
  }
  frame_->Destroy();
  frame_.reset();
  platform::fonts::SetTestFont(previous);
}

// A browser scrolled sideways that grows wider than what is left to scroll
// shows its columns where they now lie, as a whole paint shows them.
TEST_F(Browser, AWiderWindowThatScrollsLessShowsTheColumnsWhereTheyLie) {
  TBrowseDlg& b = Open();
  b.SetColumnWidth(0, 1500);
  win::UpdateWindow(frame_->GetHandle());
  b.HScroll(win::SB_LINEDOWN, 0);
  win::UpdateWindow(frame_->GetHandle());
  ASSERT_GT(b.MarkerWidth(), b.CellRect(0).left);
  win::RECT client{};
  win::GetClientRect(frame_->GetHandle(), &client);
  win::SetWindowPos(frame_->GetHandle(), win::HWND(), 0, 0, 1200, 300, win::SWP_NOZORDER | win::SWP_NOMOVE);
  win::GetClientRect(frame_->GetHandle(), &client);
  win::SetWindowPos(b.GetHandle(), win::HWND(), 0, 0, client.right, client.bottom, win::SWP_NOZORDER);
  EXPECT_LT(b.MarkerWidth(), b.CellRect(0).left);
  EXPECT_EQ(PixelsUnlikeAWholePaint(), 0);
}

INSTANTIATE_TEST_SUITE_P(Fonts, BrowserTexts, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "TestFont" : "RealFace"; });

TEST_F(Browser, AMarkedRowShowsAStarAndADoubleClickOnTheMarkerTogglesIt) {
  TBrowseDlg& b = Open();
  const int32_t y = b.HeaderHeight() + 2 * b.RowHeight() + b.RowHeight() / 2;
  Click(b.GetHandle(), 10, y);
  Click(b.GetHandle(), 10, y);
  EXPECT_EQ(source_->GetRecNo(), 3);
  EXPECT_TRUE(source_->IsMarked(3));
  EXPECT_TRUE(b.Lines()[2]->Marked);
  // The star shows once the row is not the current one.
  Key(win::VK_DOWN);
  win::UpdateWindow(b.GetHandle());
  bool black = false;
  for (int x = 0; x < b.MarkerWidth(); ++x)
    for (int yy = y - 5; yy < y + 5; ++yy) black |= Pixel(x, yy) == win::RGB(0, 0, 0) && x > 3 && x < b.MarkerWidth() - 3;
  EXPECT_TRUE(black);
  Click(b.GetHandle(), 10, y);
  Click(b.GetHandle(), 10, y);
  EXPECT_FALSE(source_->IsMarked(3));
  EXPECT_FALSE(b.Lines()[2]->Marked);
}

TEST_F(Browser, WithTheHeaderHiddenTheHeaderIsZeroHighAndWithoutMarkersTheGridStartsAtZero) {
  TBrowseDlg& b = Open(dataviews::kBrowseMarkers);
  EXPECT_EQ(b.HeaderHeight(), 0);
  EXPECT_EQ(b.RowAt(1), 0);
  b.SetDisplayFlags(dataviews::kBrowseHeader);
  EXPECT_GT(b.HeaderHeight(), 0);
  EXPECT_EQ(b.MarkerWidth(), 0);
  EXPECT_EQ(b.ColumnRect(0).left, 0);
  EXPECT_EQ(b.ColumnAt(1), 0);
}

TEST_F(Browser, APressInTheGapAfterTheLastColumnResizesItButNotOnTheMarkerEdge) {
  TBrowseDlg& b = Open();
  const int32_t y = b.HeaderHeight() / 2;
  // The marker edge: the gap between the marker cell and the first cell.
  const win::RECT marker = b.CellRect(-1), first = b.CellRect(0);
  EXPECT_EQ(b.BorderAt((marker.right + first.left) / 2), -1);
  MoveTo({(marker.right + first.left) / 2, y});
  Mouse({(marker.right + first.left) / 2, y}, win::MouseButton::kLeft, true);
  EXPECT_EQ(dynamic_cast<dataviews::TBrwColWidthHandler*>(b.GetMouseHandler()), nullptr);
  Mouse({(marker.right + first.left) / 2, y}, win::MouseButton::kLeft, false);

  const win::RECT last = b.CellRect(1), filler = b.CellRect(2);
  const int32_t gap = (last.right + filler.left) / 2;
  EXPECT_EQ(b.BorderAt(gap), 1);
  MoveTo({gap, y});
  Mouse({gap, y}, win::MouseButton::kLeft, true);
  auto* handler = dynamic_cast<dataviews::TBrwColWidthHandler*>(b.GetMouseHandler());
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(win::GetCapture(), b.GetHandle());
  MoveTo({gap + 40, y});
  EXPECT_EQ(handler->GetLineX(), gap + 40);
  Mouse({gap + 40, y}, win::MouseButton::kLeft, false);
  EXPECT_EQ(b.GetMouseHandler(), nullptr);
  EXPECT_NE(win::GetCapture(), b.GetHandle());
  EXPECT_EQ(b.CellRect(1).left, last.left);
  const int32_t width = b.LogicalWidth(gap + 40 - last.left);
  kxobject::TRect r;
  b.TitleElement(1)->GetBounds(r);
  EXPECT_EQ(r.right - r.left, width);
  b.DataElement(1)->GetBounds(r);
  EXPECT_EQ(r.right - r.left, width);
}

TEST_F(Browser, ADragLeftOfTheColumnRemovesItOnlyWithFlag16) {
  TBrowseDlg& b = Open();
  const int32_t y = b.HeaderHeight() / 2;
  const win::RECT cell = b.CellRect(0), next = b.CellRect(1);
  const int32_t gap = (cell.right + next.left) / 2;
  Drag({gap, y}, {cell.left - 5, y});
  EXPECT_EQ(b.ColumnCount(), 2);
  kxobject::TRect r;
  b.TitleElement(0)->GetBounds(r);
  EXPECT_EQ(r.right - r.left, 4 * dataviews::kColumnGap);  // the marker column's width

  b.SetDisplayFlags(b.GetDisplayFlags() | dataviews::kBrowseRemoveColumns);
  const win::RECT cell2 = b.CellRect(0), next2 = b.CellRect(1);
  Drag({(cell2.right + next2.left) / 2, y}, {cell2.left - 5, y});
  EXPECT_EQ(b.ColumnCount(), 1);
  EXPECT_EQ(Title(0), "Menge");
  EXPECT_EQ(form_->PageAt(0)->Count, 1);
}

TEST_F(Browser, AHeaderMoveOfFivePixelsOnlySelectsAndAFartherOneReorders) {
  TBrowseDlg& b = Open();
  const int32_t y = b.HeaderHeight() / 2;
  const win::RECT first = b.CellRect(0), second = b.CellRect(1);
  const int32_t x = (first.left + first.right) / 2;
  MoveTo({x, y});
  Mouse({x, y}, win::MouseButton::kLeft, true);
  auto* handler = dynamic_cast<dataviews::TBrwColPosHandler*>(b.GetMouseHandler());
  ASSERT_NE(handler, nullptr);
  MoveTo({x + 5, y});
  EXPECT_FALSE(handler->IsMoving());
  Mouse({x + 5, y}, win::MouseButton::kLeft, false);
  EXPECT_EQ(b.GetSelectedColumn(), 0);
  EXPECT_EQ(Title(0), "Name");

  // A move released below the header changes nothing.
  Drag({x, y}, {second.left + 4, b.HeaderHeight() + 30});
  EXPECT_EQ(Title(0), "Name");

  MoveTo({x, y});
  Mouse({x, y}, win::MouseButton::kLeft, true);
  MoveTo({second.left + 4, y});
  handler = dynamic_cast<dataviews::TBrwColPosHandler*>(b.GetMouseHandler());
  ASSERT_NE(handler, nullptr);
  EXPECT_TRUE(handler->IsMoving());
  EXPECT_EQ(b.GetCursorId(), dataviews::kCursorMoveHeader);
  MoveTo({second.left + 4, b.HeaderHeight() + 30});
  EXPECT_EQ(b.GetCursorId(), dataviews::kCursorMoveAway);
  MoveTo({second.left + 4, y});
  Mouse({second.left + 4, y}, win::MouseButton::kLeft, false);
  EXPECT_EQ(Title(0), "Menge");
  EXPECT_EQ(Title(1), "Name");
  char field[16] = "";
  dynamic_cast<forms::TMaskField*>(b.DataElement(0))->GetFieldName(field, sizeof field - 1);
  EXPECT_STREQ(field, "MENGE");
  EXPECT_EQ(b.GetCursorId(), win::IDC_ARROW);
}

TEST_F(Browser, TheNavigationStripSplitsItsHeightAndItsButtonsRepeat) {
  const struct {
    int height;
    std::vector<int> heights;
  } splits[] = {{60, {10, 10, 10, 10, 10, 10}}, {62, {10, 10, 10, 10, 11, 11}}, {5, {0, 1, 1, 1, 1, 1}}};
  for (const auto& s : splits) {
    win::RECT out[6];
    dataviews::SplitStrip({0, 0, 16, s.height}, 6, out);
    std::vector<int> heights;
    for (const auto& r : out) heights.push_back(r.bottom - r.top);
    EXPECT_EQ(heights, s.heights) << s.height;
    EXPECT_EQ(out[5].bottom, s.height);
  }

  TBrowseDlg& b = Open();
  ASSERT_EQ(b.Buttons().size(), 6u);
  const win::RECT strip = b.ButtonStrip();
  EXPECT_EQ(strip.right - strip.left, win::GetSystemMetrics(win::SM_CXVSCROLL));
  // The next-row button: the fourth.
  const win::RECT next = b.Buttons()[3]->Bounds;
  EXPECT_EQ(b.Buttons()[3]->GetCommandId(), dataviews::kCmNextRecord);
  win::RECT window{};
  win::GetWindowRect(b.GetHandle(), &window);
  const win::POINT screen{window.left + (next.left + next.right) / 2, window.top + (next.top + next.bottom) / 2};
  win::InjectMouse(screen, win::MouseButton::kNone, false);
  win::InjectMouse(screen, win::MouseButton::kLeft, true);
  Settle();
  EXPECT_EQ(b.GetPressedButton(), b.Buttons()[3].get());
  EXPECT_EQ(source_->GetRecNo(), 2);  // at once
  Clock().Advance(400);
  Settle();
  EXPECT_EQ(source_->GetRecNo(), 3);  // the first repeat
  Clock().Advance(200);
  Settle();
  EXPECT_EQ(source_->GetRecNo(), 4);
  // Idle processing repeats too, once half a second has passed since the press.
  EXPECT_TRUE(b.IdleAction(0));
  Settle();
  EXPECT_EQ(source_->GetRecNo(), 5);
  win::InjectMouse(screen, win::MouseButton::kLeft, false);
  Settle();
  EXPECT_EQ(b.GetPressedButton(), nullptr);
  EXPECT_FALSE(b.IdleAction(0));
  Clock().Advance(1000);
  Settle();
  EXPECT_EQ(source_->GetRecNo(), 5);

  // The last-row button acts on its release.
  const win::RECT last = b.Buttons()[5]->Bounds;
  const win::POINT lastPoint{window.left + (last.left + last.right) / 2, window.top + (last.top + last.bottom) / 2};
  win::InjectMouse(lastPoint, win::MouseButton::kNone, false);
  win::InjectMouse(lastPoint, win::MouseButton::kLeft, true);
  Settle();
  EXPECT_EQ(source_->GetRecNo(), 5);
  win::InjectMouse(lastPoint, win::MouseButton::kLeft, false);
  Settle();
  EXPECT_EQ(source_->GetRecNo(), 1000);
  EXPECT_EQ(b.GetCurrentRow(), b.VisibleRows() - 1);
}

TEST_F(Browser, HorizontalScrollingPutsAColumnAtTheMarkerEdge) {
  TBrowseDlg& b = Open();
  for (int32_t c = 0; c < 2; ++c) b.SetColumnWidth(c, 1500);
  b.InsertColumn(2, new forms::TLabelElement(nullptr, 0, kxobject::TRect{0, 0, 1500, 50}, "Noch"),
                 new forms::TInputField(nullptr, 0, forms::dtText, kxobject::TRect{0, 0, 1500, 50}, "NAME"));
  ASSERT_EQ(b.ColumnCount(), 3);
  const int32_t marker = b.MarkerWidth();
  const struct {
    win::UINT code;
    int thumb;
    int32_t first;
  } cases[] = {{win::SB_LINEDOWN, 0, 1}, {win::SB_LINEDOWN, 0, 2}, {win::SB_LINEUP, 0, 1},
               {win::SB_PAGEUP, 0, 0},   {win::SB_PAGEDOWN, 0, 1}, {win::SB_THUMBTRACK, 5, 0}};
  for (const auto& c : cases) {
    b.SendMessage(win::WM_HSCROLL, win::MAKEWPARAM(uint16_t(c.code), uint16_t(c.thumb)));
    const win::RECT r = b.ColumnRect(c.first);
    // The column starts at the marker edge unless the range ends before.
    EXPECT_TRUE(r.left == marker || b.ColumnRect(3).left <= 420) << c.code;
    EXPECT_EQ(b.ColumnAt(marker), c.first) << c.code;
  }
  // The marker column never moves.
  EXPECT_EQ(b.ColumnRect(-1).left, 0);
  // The same by clicks on the bar: its track moves a page of columns, its
  // arrow one column.
  b.SendMessage(win::WM_HSCROLL, win::MAKEWPARAM(uint16_t(win::SB_THUMBTRACK), 0));
  ASSERT_EQ(b.ColumnAt(marker), 0);
  ClickScrollBar(b.GetHandle(), win::SB_HORZ, BarPart::kLowerTrack);
  EXPECT_EQ(b.ColumnAt(marker), 1);
  ClickScrollBar(b.GetHandle(), win::SB_HORZ, BarPart::kLowerArrow);
  EXPECT_EQ(b.ColumnAt(marker), 2);
}

TEST_F(Browser, ClickingACellMovesToItsRecordAndLaysTheColumnsControlOverIt) {
  TBrowseDlg& b = Open();
  const win::RECT cell = b.CellRect(1);
  const int32_t y = b.HeaderHeight() + 3 * b.RowHeight() + b.RowHeight() / 2;
  Click(b.GetHandle(), (cell.left + cell.right) / 2, y);
  EXPECT_EQ(source_->GetRecNo(), 4);
  EXPECT_EQ(b.GetCurrentElement(), b.DataElement(1));
  ASSERT_NE(b.GetCurrentCtl(), nullptr);
  kxobject::TRect placed;
  b.GetCurrentCtl()->GetBounds(placed);
  // Inside the row's cell, its grid lines left free.
  const auto inRow = [&](int32_t row) {
    const int32_t top = b.HeaderHeight() + row * b.RowHeight();
    return placed.left == cell.left && placed.top > top && placed.bottom == top + b.RowHeight() - 1;
  };
  EXPECT_TRUE(inRow(3));
  // The click leaves the keyboard in the cell's control, which asks for the
  // arrow keys: Down is its step to the row below, and the control goes
  // along with the row, keeping the keyboard.
  EXPECT_EQ(win::GetFocus(), b.GetCurrentCtl()->GetHandle());
  Key(win::VK_DOWN);
  EXPECT_EQ(source_->GetRecNo(), 5);
  b.GetCurrentCtl()->GetBounds(placed);
  EXPECT_TRUE(inRow(4));
  EXPECT_EQ(win::GetFocus(), b.GetCurrentCtl()->GetHandle());
}

// The keyboard given back to the browser (after a box, another window)
// goes on to the cell's control, as in every record view; before a cell is
// current the browser keeps it.
TEST_F(Browser, TheKeyboardGivenToTheBrowserGoesOnToTheCurrentCellsControl) {
  TBrowseDlg& b = Open();
  EXPECT_EQ(win::GetFocus(), b.GetHandle());
  const win::RECT cell = b.CellRect(0);
  Click(b.GetHandle(), (cell.left + cell.right) / 2, b.HeaderHeight() + b.RowHeight() / 2);
  ASSERT_NE(b.GetCurrentCtl(), nullptr);
  // Another window takes the keyboard while the first cell has it; back in
  // the browser, the cell moves on to the next column.
  const win::HWND other = win::CreateWindowEx(0, "Static", "", win::WS_POPUP | win::WS_VISIBLE, 500, 500, 20, 20,
                                              win::HWND(), 0);
  win::SetActiveWindow(other);
  win::SetFocus(other);
  Settle();
  win::SetActiveWindow(frame_->GetHandle());
  Settle();
  const win::RECT next = b.CellRect(1);
  Click(b.GetHandle(), (next.left + next.right) / 2, b.HeaderHeight() + b.RowHeight() / 2);
  ASSERT_EQ(b.GetCurrentElement(), b.DataElement(1));
  win::SetFocus(frame_->GetHandle());
  Settle();
  win::SetFocus(b.GetHandle());
  Settle();
  EXPECT_EQ(win::GetFocus(), b.GetCurrentCtl()->GetHandle());
  win::DestroyWindow(other);
}

// Steps past the last visible row scroll the rows under the cell editor;
// its picture must not stay behind on the rows it left.
TEST_F(Browser, TheCellEditorLeavesNoPictureOnTheRowsThatScrollUnderIt) {
  TBrowseDlg& b = Open();
  const int32_t visible = b.VisibleRows();
  const win::RECT cell = b.CellRect(0);
  Click(b.GetHandle(), (cell.left + cell.right) / 2, b.HeaderHeight() + b.RowHeight() / 2);
  ASSERT_NE(b.GetCurrentCtl(), nullptr);
  ASSERT_EQ(b.GetCurrentElement(), b.DataElement(0));
  for (int32_t i = 0; i < visible + 2; ++i) Key(win::VK_DOWN);
  EXPECT_EQ(source_->GetRecNo(), visible + 3);
  EXPECT_EQ(b.GetCurrentRow(), visible - 1);
  EXPECT_EQ(PixelsUnlikeAWholePaint(), 0);
  // Back up over the top edge: the rows scroll the other way.
  for (int32_t i = 0; i < visible + 1; ++i) Key(win::VK_UP);
  EXPECT_EQ(b.GetCurrentRow(), 0);
  EXPECT_EQ(PixelsUnlikeAWholePaint(), 0);
}

// The current cell's text stands level with the texts of the cells around
// it, whether its control shows one line centred (NAME, aligned left) or
// its text at its top (a number, aligned right): edited, a text keeps its
// place. The current cell's text stood higher than the others'.
TEST_F(Browser, TheCurrentCellsTextStandsLevelWithTheOtherCells) {
  TBrowseDlg& b = Open();
  for (const int32_t column : {0, 1}) {
    SCOPED_TRACE(column);
    const win::RECT cell = b.CellRect(column);
    const auto rowTop = [&](int32_t row) { return b.HeaderHeight() + row * b.RowHeight(); };
    Click(b.GetHandle(), (cell.left + cell.right) / 2, rowTop(2) + b.RowHeight() / 2);
    ASSERT_EQ(b.GetCurrentRow(), 2);
    ASSERT_EQ(b.GetCurrentElement(), b.DataElement(column));
    // The keyboard elsewhere, so that the control shows its text plain.
    win::SetFocus(frame_->GetHandle());
    Settle();
    win::UpdateWindow(frame_->GetHandle());
    const auto ink = [&](int32_t row) {
      const win::RECT box = Ink({cell.left, rowTop(row) + 1, cell.right, rowTop(row) + b.RowHeight() - 1});
      return std::pair{box.top - rowTop(row), box.bottom - rowTop(row)};
    };
    ASSERT_GT(ink(3).second, 0) << "no text in the cell below";
    EXPECT_EQ(ink(2), ink(3));
    EXPECT_EQ(ink(2), ink(1));
  }
}

// A pressed header cell (the selected column's) shows its title moved
// right and down, and keeps it clear of its right edge however wide the
// column is: a title that fits only unmoved is shortened with "...". The
// title ran onto the edge, which cut its last letter.
TEST_F(Browser, ThePressedHeadersTitleKeepsClearOfItsEdge) {
  TBrowseDlg& b = Open();
  b.SelectColumn(0);
  forms::TMaskElement* title = b.TitleElement(0);
  kxobject::TRect bounds;
  title->GetBounds(bounds);
  int32_t checked = 0;
  for (int32_t width = 60; width <= 400; width += 3) {
    title->SetBounds(bounds.left, bounds.top, bounds.left + width, bounds.bottom);
    b.DataElement(0)->SetBounds(bounds.left, bounds.top, bounds.left + width, bounds.bottom);
    b.ColumnsChanged();
    win::UpdateWindow(b.GetHandle());
    const win::RECT r = b.ColumnRect(0);
    const win::RECT ink = Ink({r.left + 3, 3, r.right - 1, b.HeaderHeight() - 3});
    if (ink.right <= ink.left) continue;
    ++checked;
    EXPECT_LE(ink.right, r.right - 2) << "width " << width;
  }
  EXPECT_GT(checked, 50);
}

// The cell's own grid lines frame the cell editor: a field that a form
// shows framed (NAME, frame style 1, whose bevel is grey at the top and
// left) sits in its cell as a plain white box, in the focus and in edit
// mode alike, with its text at the cell's left edge.
TEST_F(Browser, TheCellEditorSitsInItsCellWithoutAFrameOfItsOwn) {
  TBrowseDlg& b = Open();
  ASSERT_GT(b.DataElement(0)->GetFrameStyle(), 0);
  const win::RECT cell = b.CellRect(0);
  for (const bool edit : {false, true}) {
    SCOPED_TRACE(edit);
    b.SetEditMode(edit);
    Click(b.GetHandle(), (cell.left + cell.right) / 2, b.HeaderHeight() + 2 * b.RowHeight() + b.RowHeight() / 2);
    ASSERT_NE(b.GetCurrentCtl(), nullptr);
    const win::HWND editor = b.GetCurrentCtl()->GetHandle();
    ASSERT_EQ(win::GetFocus(), editor);
    win::UpdateWindow(editor);
    win::RECT r{};
    win::GetClientRect(editor, &r);
    win::HDC dc = win::GetDC(editor);
    // The outline holds only the box's white and the text's ink (black, or
    // the selection's colour in browse mode, which starts at the left).
    const win::COLORREF white = win::RGB(255, 255, 255), black = win::RGB(0, 0, 0);
    const win::COLORREF selected = win::GetSysColor(win::COLOR_HIGHLIGHT);
    int outline = 0, left = INT32_MAX;
    for (int x = 0; x < r.right; ++x)
      for (int y = 0; y < r.bottom; ++y) {
        const win::COLORREF c = dc->GetPixel(x, y);
        if (c != white) left = std::min(left, x);
        const bool ring = x == 0 || y == 0 || x == r.right - 1 || y == r.bottom - 1;
        if (ring && c != white && c != black && !(x == 0 && c == selected)) ++outline;
      }
    win::ReleaseDC(editor, dc);
    EXPECT_EQ(outline, 0);
    EXPECT_LE(left, 2);
  }
}

TEST_F(Browser, WritingInAnIndexOrderReloadsAndInRecordNumberOrderReadsOneRow) {
  TBrowseDlg& b = Open();
  b.SetEditMode(true);
  b.GotoRecord(3);
  char message[256];
  ASSERT_GE(source_->SetFieldText("MENGE", "77", message, sizeof message - 1), 0);
  source_->Reads = 0;
  b.SetModified();
  ASSERT_TRUE(b.WriteRecord(true));
  EXPECT_LE(source_->Reads, 2);  // the one row (and the editor's reload)
  EXPECT_EQ(b.Lines()[size_t(b.GetCurrentRow())]->Texts[1], "77");

  ASSERT_TRUE(source_->SetAccess("MENGE.IND"));
  b.AccessChanged();
  b.GotoRecord(5);
  ASSERT_GE(source_->SetFieldText("MENGE", "78", message, sizeof message - 1), 0);
  source_->Reads = 0;
  b.SetModified();
  ASSERT_TRUE(b.WriteRecord(true));
  EXPECT_GE(source_->Reads, b.VisibleRows());
  EXPECT_EQ(b.Lines()[size_t(b.GetCurrentRow())]->Texts[1], "78");
}

TEST_F(Browser, ANewRecordGetsARowOfItsOwnThatGoesWhenItIsDropped) {
  TBrowseDlg& b = Open();
  b.GotoRecord(3);
  const size_t rows = b.Lines().size();
  // A full window: the rows are read again around the last record first.
  b.GotoRecord(dataviews::kGotoNew);
  ASSERT_EQ(b.GetRecordMode(), dataviews::kAppending);
  EXPECT_EQ(b.Lines().back()->RecNo, 0);
  EXPECT_EQ(b.GetCurrentRow(), int32_t(b.Lines().size()) - 1);
  EXPECT_EQ(b.Lines()[b.Lines().size() - 2]->RecNo, 1000);
  b.WriteRecord(false);
  EXPECT_EQ(b.GetRecordMode(), dataviews::kBrowsing);
  EXPECT_NE(b.Lines().back()->RecNo, 0);
  EXPECT_EQ(CurrentRecNo(), source_->GetRecNo());
  EXPECT_LE(b.Lines().size(), rows);
}

TEST_F(Browser, DeletingReloadsTheRowsAroundTheCurrentRecord) {
  TBrowseDlg& b = Open();
  b.GotoRecord(3);
  const int32_t row = b.GetCurrentRow();
  ASSERT_EQ(b.DeleteRecord(false), 0);
  EXPECT_EQ(source_->GetRecordCount(), 999);
  for (size_t r = 1; r < b.Lines().size(); ++r) EXPECT_NE(b.Lines()[r]->RecNo, b.Lines()[r - 1]->RecNo);
  EXPECT_EQ(b.GetCurrentRow(), row);
  EXPECT_EQ(CurrentRecNo(), source_->GetRecNo());
}

TEST_F(Browser, TheBrowserLooksAsItShould) {
  TBrowseDlg& b = Open();
  b.GotoRecord(4);
  b.ToggleMark();
  b.GotoRecord(2);
  b.SelectColumn(1);
  win::UpdateWindow(frame_->GetHandle());
  EXPECT_TRUE(MatchesWindowGolden(frame_->GetHandle(), ZET_DATAVIEWS_TESTS_DIR, "browser"));
}

TEST(EmbeddedBrowser, PermissionsAndDisplayFlagsComeFromTheElementsStyle) {
  const struct {
    uint16_t style;
    bool shared;
    uint16_t form;
    uint16_t permissions;
    uint32_t flags;
  } cases[] = {
      {0x0000, false, 0xFFFF, dataviews::kPermitNavigate, 0},
      {0x0010, false, 0x0000, dataviews::kPermitAppend | dataviews::kPermitNavigate, 0},
      {0x0070, false, 0x0000, 0x000F, 0},
      {0x0070, true, dataviews::kPermitEdit | dataviews::kPermitNavigate,
       dataviews::kPermitEdit | dataviews::kPermitNavigate, 0},
      {0x0020, true, 0x0000, 0x0000, 0},
      {0x001F, false, 0xFFFF, dataviews::kPermitAppend | dataviews::kPermitNavigate, 0x0F},
      {0x0005, false, 0xFFFF, dataviews::kPermitNavigate, dataviews::kBrowseHeader | dataviews::kBrowseMarkers},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dataviews::BrowserPermissions(c.style, c.shared, c.form), c.permissions) << c.style << c.shared;
    EXPECT_EQ(dataviews::BrowserDisplayFlags(c.style), c.flags) << c.style;
    EXPECT_EQ(dataviews::BrowserDisplayFlags(c.style | 0xFF) & dataviews::kBrowseRemoveColumns, 0u);
  }
}

// A form window with a browser element (the source name given) over the
// form's own source, then an input field; shown in the frame.
struct TBrowserForm {
  forms::TZetMask* form;
  forms::TConnectionField* connection;
  dataviews::TMaskDlg* view;
  dataviews::TMaskBrowser* ctl;
};
// With a font, the form gets it and the element is given it before it
// stands on the page (as a converted form's table element is): the grid's
// form takes it when the control comes up.
TBrowserForm OpenBrowserForm(std::unique_ptr<TFrame>& frame, dataviews::TDataSource* source, const char* name,
                             const kxfont::TKxFont* font = nullptr) {
  TBrowserForm f;
  f.form = new forms::TZetMask(1, source);
  f.connection = new forms::TConnectionField(nullptr, kxobject::TRect{40, 40, 1400, 600}, name, 0x30);
  f.connection->SetStyleFlags(0x0075);  // header, markers; append, edit, delete
  dataviews::TBrowserFormat columns;
  columns.InsertColumn(-1, "NAME", 10, -1, "Name");
  f.connection->SetSubForm(std::make_unique<forms::TMultiMask>(columns, source));
  if (font) f.connection->SetFormatIndex(int16_t(f.form->InsertFont(new kxfont::TKxFormat(8, "Tabelle", *font))));
  f.form->PageAt(0)->InsertElement(-1, f.connection);
  f.form->PageAt(0)->InsertElement(-1, new forms::TInputField(nullptr, 0, forms::dtInteger,
                                                              kxobject::TRect{40, 640, 300, 700}, "MENGE"));
  frame = std::make_unique<TFrame>();
  f.view = new dataviews::TMaskDlg(frame.get(), "MASK_TEMPLATE", "Artikel", f.form, true);
  f.view->SetPermissions(dataviews::kPermitEdit | dataviews::kPermitNavigate);
  EXPECT_TRUE(frame->Create());
  f.ctl = dynamic_cast<dataviews::TMaskBrowser*>(f.view->CtlOfElement(f.connection));
  return f;
}

TEST_F(Browser, AHashBrowserKeepsItsEditModesAndF6LeavesTheGrid) {
  source_ = std::make_unique<TCountingSource>(relation_);
  const TBrowserForm f = OpenBrowserForm(frame_, source_.get(), "#ARTIKEL");
  forms::TZetMask* form = f.form;
  forms::TConnectionField* connection = f.connection;
  dataviews::TMaskDlg* view = f.view;
  dataviews::TMaskBrowser* ctl = f.ctl;
  ASSERT_NE(ctl, nullptr);
  ASSERT_TRUE(ctl->IsShared());
  dataviews::TBrowseDlg* grid = ctl->GetBrowseDlg();
  EXPECT_EQ(grid->GetPermissions(), dataviews::kPermitEdit | dataviews::kPermitNavigate);
  EXPECT_EQ(grid->GetDisplayFlags(), dataviews::kBrowseHeader | dataviews::kBrowseMarkers);
  EXPECT_EQ(win::GetParent(grid->GetHandle()), ctl->fw::TWindow::GetHandle());
  EXPECT_TRUE(win::GetWindowLongPtr(grid->GetHandle(), win::GWL_STYLE) & win::WS_BORDER);
  ctl->UpdateReadOnly(forms::kModeEdit);
  EXPECT_FALSE(grid->GetEditMode());
  EXPECT_FALSE(grid->GetAppendMode());

  view->Activate();
  ASSERT_TRUE(view->SetCurrentCtl(0, connection));
  win::SetFocus(grid->GetHandle());
  Key(win::VK_F6);
  Settle();
  EXPECT_EQ(view->GetCurrentElement(), form->PageAt(0)->ElementAt(1));
  ASSERT_TRUE(view->SetCurrentCtl(0, connection));
  win::SetFocus(grid->GetHandle());
  win::InjectKey(win::VK_CONTROL, true);
  Key(win::VK_F6);
  win::InjectKey(win::VK_CONTROL, false);
  Settle();
  EXPECT_EQ(view->GetCurrentElement(), form->PageAt(0)->ElementAt(1));  // backwards wraps to the field
}

// Turning the edit switch off writes the form's record first, as a move
// does: what was typed into a field of the form stays, though the embedded
// grid shares the form's source and learns the switch too (writing the
// record through the grid would store it without the typing, and the field
// would then show the stored value).
TEST_F(Browser, TheEditSwitchTurnedOffWritesTheTypingThoughAGridSharesTheSource) {
  source_ = std::make_unique<TCountingSource>(relation_);
  const TBrowserForm f = OpenBrowserForm(frame_, source_.get(), "#ARTIKEL");
  ASSERT_NE(f.ctl, nullptr);
  f.view->Activate();
  ASSERT_TRUE(f.view->SetEditMode(true));
  ASSERT_TRUE(f.ctl->GetBrowseDlg()->GetEditMode());
  ASSERT_EQ(source_->GetMode(), dataviews::kEditing);
  forms::TMaskElement* amount = f.form->PageAt(0)->ElementAt(1);
  ASSERT_TRUE(f.view->SetCurrentCtl(0, amount));
  forms::TMaskCtl* ctl = f.view->CtlOfElement(amount);
  ASSERT_NE(ctl, nullptr);
  win::SetWindowText(ctl->GetHandle(), "77");
  win::SendMessage(ctl->GetHandle(), win::EM_SETMODIFY, 1, 0);
  ASSERT_TRUE(f.view->SetEditMode(false));
  EXPECT_FALSE(f.ctl->GetBrowseDlg()->GetEditMode());
  EXPECT_EQ(source_->GetMode(), dataviews::kBrowsing);
  const int32_t stored = ZetTableCreate(relation_);
  ASSERT_GT(stored, 0);
  ASSERT_EQ(ZetTableSetRecNo(stored, source_->GetRecNo()), source_->GetRecNo());
  char text[16] = {};
  ZetTableGetStr(stored, "MENGE", text, sizeof text - 1);
  ZetTableDelete(stored);
  EXPECT_STREQ(text, "77");
  EXPECT_EQ(win::GetWindowText(ctl->GetHandle()), "77");
}

// The keyboard that comes into an embedded grid lands in a cell of its
// current row; a grid without rows keeps it only until Tab, which goes on
// to the form's next field as from any other control.
TEST_F(Browser, TheFocusEnteringAGridLandsInACellAndTabLeavesAnEmptyGrid) {
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty);
    int32_t relation = relation_;
    if (empty) {
      const std::string path = (std::filesystem::path(TempDir()) / "LEER.DAT").string();
      ASSERT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, 6, dataviews_test::ArticleFields, 0, 0), 0);
      relation = ZetRltnOpen(path.c_str(), "", 0, 15);
      ASSERT_GT(relation, 0);
    }
    if (frame_) frame_->Destroy();
    frame_.reset();
    source_ = std::make_unique<TCountingSource>(relation);
    const TBrowserForm f = OpenBrowserForm(frame_, source_.get(), "#ARTIKEL");
    ASSERT_NE(f.ctl, nullptr);
    dataviews::TBrowseDlg* grid = f.ctl->GetBrowseDlg();
    f.view->Activate();
    ASSERT_TRUE(f.view->SetCurrentCtl(0, f.connection));
    Settle();
    if (!empty) {
      ASSERT_NE(grid->GetCurrentCtl(), nullptr);
      EXPECT_EQ(grid->GetCurrentElement(), grid->DataElement(0));
      EXPECT_EQ(win::GetFocus(), grid->GetCurrentCtl()->GetHandle());
      continue;
    }
    EXPECT_EQ(grid->GetCurrentRow(), -1);
    EXPECT_EQ(win::GetFocus(), grid->GetHandle());
    Key(win::VK_TAB);
    EXPECT_EQ(f.view->GetCurrentElement(), f.form->PageAt(0)->ElementAt(1));
    ASSERT_NE(f.view->GetCurrentCtl(), nullptr);
    EXPECT_EQ(win::GetFocus(), f.view->GetCurrentCtl()->GetHandle());
  }
}

// A row is one line of the grid's font high unless a column asks for more:
// a relation column (three lines on a form, its list of related records)
// shows one line in its cell and leaves the row as it was; a text column
// of two lines makes the row two lines high.
TEST_F(Browser, ARowIsOneLineHighUnlessAColumnAsksForMoreLines) {
  TBrowseDlg& b = Open();
  const forms::TMaskElement* name = b.DataElement(0);
  const int32_t oneLine = b.RowHeight();
  EXPECT_NEAR(oneLine - 3, b.DeviceWidth(name->LinesHeight(1)), 1);
  const kxobject::TRect bounds{0, 0, 300, 50};
  auto* relation = new forms::TRelationField(nullptr, 0, bounds, "WORTE");
  relation->SetFrameStyle(name->GetFrameStyle());
  b.InsertColumn(2, new forms::TLabelElement(nullptr, 0, bounds, "Worte"), relation);
  ASSERT_EQ(b.ColumnCount(), 3);
  EXPECT_EQ(b.RowHeight(), oneLine) << "a relation column";
  auto* twoLines = new forms::TInputField(nullptr, 0, forms::dtText, bounds, "NAME");
  twoLines->SetLineCount(2);
  twoLines->SetFrameStyle(name->GetFrameStyle());
  b.InsertColumn(3, new forms::TLabelElement(nullptr, 0, bounds, "Name"), twoLines);
  EXPECT_NEAR(b.RowHeight() - 3, b.DeviceWidth(name->LinesHeight(2)), 1) << "a text column of two lines";
  EXPECT_GT(b.RowHeight(), oneLine);
}

// The element's font is the grid's: its rows are measured in it, and the
// cells and the editor laid over a cell show their text in it alike.
TEST_F(Browser, AnEmbeddedGridShowsCellsAndItsCellEditorInTheElementsFont) {
  source_ = std::make_unique<TCountingSource>(relation_);
  const kxfont::TKxFont big("Arial", -100, 0);  // form units: about three times the default
  const TBrowserForm f = OpenBrowserForm(frame_, source_.get(), "#ARTIKEL", &big);
  ASSERT_NE(f.ctl, nullptr);
  browser_ = f.ctl->GetBrowseDlg();
  TBrowseDlg& b = *browser_;
  f.view->Activate();
  win::UpdateWindow(frame_->GetHandle());
  const int32_t pixels = b.DeviceWidth(100);
  EXPECT_GE(b.RowHeight(), pixels);
  const win::RECT cell = b.CellRect(0);
  Click(b.GetHandle(), (cell.left + cell.right) / 2, b.HeaderHeight() + b.RowHeight() / 2);
  ASSERT_NE(b.GetCurrentCtl(), nullptr);
  const auto* font = reinterpret_cast<const win::LOGFONT*>(
      win::SendMessage(b.GetCurrentCtl()->GetHandle(), win::WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  EXPECT_NEAR(-font->lfHeight, pixels, 1);
  // The next row's name stands as high as the editor's font makes it.
  win::HDC dc = win::GetDC(b.GetHandle());
  dc->SelectFont(*font);
  win::TEXTMETRIC metrics{};
  dc->GetTextMetrics(&metrics);
  win::ReleaseDC(b.GetHandle(), dc);
  const int32_t top = b.HeaderHeight() + b.RowHeight();
  const win::RECT ink = Ink({cell.left, top + 1, cell.right, top + b.RowHeight() - 1});
  EXPECT_GE(ink.bottom - ink.top, metrics.tmAscent - metrics.tmInternalLeading - 1);
  EXPECT_LE(ink.bottom - ink.top, metrics.tmAscent);
  EXPECT_TRUE(MatchesWindowGolden(frame_->GetHandle(), ZET_DATAVIEWS_TESTS_DIR, "browser-element-font"));
}

// Automation reaches the table of an embedded browser through the
// browser's object handle: its source's cursor.
TEST_F(Browser, TheAutomationServerFindsTheTableOfAnEmbeddedBrowser) {
  shell::TAutomationServer server;
  source_ = std::make_unique<TCountingSource>(relation_);
  const TBrowserForm f = OpenBrowserForm(frame_, source_.get(), "#ARTIKEL");
  ASSERT_NE(f.ctl, nullptr);
  ASSERT_GE(f.ctl->shell::TAutomatedObject::GetHandle(), shell::kFirstObjectHandle);
  EXPECT_GT(source_->GetTableHandle(), 0);
  const shell::TAutomatedObject* object = server.FindObject(f.ctl->shell::TAutomatedObject::GetHandle());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetTableHandle(), source_->GetTableHandle());
  EXPECT_EQ(server.FindObject(shell::kFirstObjectHandle + 99), nullptr);
  // The browser goes before the registry, which would delete it otherwise.
  frame_->Destroy();
  frame_.reset();
}

}  // namespace
