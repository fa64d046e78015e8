// The list box: its model against a plain vector, owner-drawn lists and the
// messages their parent gets, selecting several items, tab stops and the
// double-click notification, headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/collate.h"
#include "platform/controls/dialog.h"
#include "platform/controls/listmodel.h"
#include "platform/testing/ui.h"
#include "platform/win/scrollinfo.h"

using namespace win;

namespace {

// Reads every item's text by index, so the block-based model can be compared with a plain vector
// of strings.
std::vector<std::string> Texts(const ListModel& m) {
  std::vector<std::string> out;
  for (int i = 0; i < m.Count(); ++i) out.push_back(m.At(i)->text);
  return out;
}

TEST(ListModel, ManyBlocksBehaveAsOneVectorAndSortByTheCollation) {
  // Inserts and deletes at places spread over many blocks, mirrored on a vector.
  ListModel m;
  std::vector<std::string> mirror;
  // A fixed seed of 7 makes the 3000 steps the same on every run, so a failing sequence repeats
  // exactly.
  std::mt19937 random(7);
  for (int step = 0; step < 3000; ++step) {
    const int n = int(mirror.size());
    // When the list is not empty, about one step in four deletes a random existing index; every
    // other step inserts.
    if (n > 0 && random() % 4 == 0) {
      const int at = int(random() % unsigned(n));
      ASSERT_TRUE(m.Delete(at));
      mirror.erase(mirror.begin() + at);
    } else {
      // The insertion index runs from 0 to n inclusive, so appending at the end is one of the
      // choices.
      const int at = int(random() % unsigned(n + 1));
      const std::string text = std::to_string(step);
      // Insert returns the index the item landed at; in this unsorted model it must be exactly the
      // requested position, or the mirror would drift.
      ASSERT_EQ(m.Insert(at, text), at);
      mirror.insert(mirror.begin() + at, text);
    }
  }
  // Only the whole contents are compared at the end; any misplaced item from a split or merge of
  // blocks shows up here.
  EXPECT_EQ(Texts(m), mirror);
  // A sorted list filled in random order holds the collation's order.
  ListModel sorted(true);
  std::vector<std::string> words;
  // The stems mix escaped non-ASCII bytes with ASCII spellings, so plain byte order and the
  // collation's order can differ.
  const char* stems[] = {"M\xfcller", "Muller", "Mueller", "stra\xdf\x65", "Strasse", "\xe9t\xe9", "ete", "Zander"};
  // Because 8 and 37 share no factor, the pair (i % 8, i % 37) repeats every 296 steps: 1500 words
  // hold 296 distinct texts, most of them five times, so equal keys are exercised too.
  for (int i = 0; i < 1500; ++i) words.push_back(std::string(stems[i % 8]) + std::to_string(i % 37));
  // The shuffle reuses the seeded generator, so the insertion order is also repeatable.
  std::shuffle(words.begin(), words.end(), random);
  for (const std::string& w : words) sorted.Add(w);
  const std::vector<std::string> got = Texts(sorted);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](const std::string& a, const std::string& b) {
    return platform::Collate(a, b, true) < 0;
  }));
  // Duplicates must all be kept: the count must stay at 1500.
  EXPECT_EQ(got.size(), words.size());
}

TEST(ListModel, SelectionMarksCaretAndAnchorFollowTheirItems) {
  ListModel m;
  for (const char* t : {"a", "b", "c", "d", "e"}) m.Add(t);
  // Bounds given high-to-low are accepted and select items 1 to 3; a range lying wholly past the
  // five items is refused with false.
  EXPECT_TRUE(m.SelectRange(3, 1, true));
  EXPECT_FALSE(m.SelectRange(7, 9, true));
  m.SetCaret(3);
  m.SetAnchor(1);
  EXPECT_EQ(m.SelectedItems(), (std::vector<int>{1, 2, 3}));
  // The argument caps how many selected indices come back, here the first two of three.
  EXPECT_EQ(m.SelectedItems(2), (std::vector<int>{1, 2}));
  // Inserting at the front shifts the selection, caret and anchor each up by one: {1,2,3} becomes
  // {2,3,4}, caret 3 becomes 4, anchor 1 becomes 2.
  m.Insert(0, "z");
  EXPECT_EQ(m.SelectedItems(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(m.Caret(), 4);
  EXPECT_EQ(m.Anchor(), 2);
  // Item 2 is the anchor, so deleting it clears the anchor to -1, while the caret above it moves
  // down from 4 to 3 and one selection is lost.
  m.Delete(2);
  EXPECT_EQ(m.Anchor(), -1);
  EXPECT_EQ(m.Caret(), 3);
  EXPECT_EQ(m.SelectedCount(), 2);
}

// --- windows ---

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The one list has id 100 and LBS_NOTIFY, so its notifications reach OwnerProc as WM_COMMAND with
// that id in the low word.
platform::DialogTemplate OneList(DWORD style) {
  platform::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  t.caption = "Liste";
  t.font = "Helv";
  t.pointSize = 8;
  t.cx = 120, t.cy = 100;
  t.items = {{"ListBox", 100, "", 5, 5, 110, 90, kChild | WS_BORDER | WS_TABSTOP | LBS_NOTIFY | style}};
  return t;
}

// What the dialog procedure below saw.
struct Seen {
  // Item ids in the order the list asked for them.
  std::vector<UINT> measured;                  // item ids of WM_MEASUREITEM
  std::vector<std::pair<UINT, UINT>> drawn;    // (item, state) of WM_DRAWITEM
  std::vector<WPARAM> notes;                   // WM_COMMAND wParams from the list
} seen;

// Measures item i as 10 + 5 i pixels high and draws items as grey bars,
// black when selected.
LRESULT OwnerProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      seen.measured.push_back(mis->itemID);
      mis->itemHeight = 10 + 5 * mis->itemID;
      return 1;
    }
    case WM_DRAWITEM: {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      seen.drawn.emplace_back(dis->itemID, dis->itemState);
      const RECT r{dis->rcItem.left + 1, dis->rcItem.top + 1, dis->rcItem.right - 1, dis->rcItem.bottom - 1};
      dis->hDC->FillRect(r, CreateSolidBrush((dis->itemState & ODS_SELECTED) ? RGB(0, 0, 0) : RGB(160, 160, 160)));
      return 1;
    }
    case WM_COMMAND:
      // Only commands from the list, id 100, are kept; the full wParam holds the notification code
      // in its high word.
      if (LOWORD(wParam) == 100) seen.notes.push_back(wParam);
      return 0;
  }
  return 0;
}

class listbox : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Clears the global record so no message from an earlier test is counted.
    seen = {};
  }
  HWND Make(DWORD style) {
    // Each call replaces dialog and list; a test that builds a second list works only with the
    // newest one.
    dialog = CreateDialogIndirectParam(OneList(style), nullptr, OwnerProc, 0);
    list = GetDlgItem(dialog, 100);
    return list;
  }
  void Add(std::initializer_list<const char*> texts) {
    for (const char* t : texts) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  }
  std::vector<int> Selection() {
    // The buffer is sized to the item count, then trimmed to the number of indices LB_GETSELITEMS
    // reports writing.
    std::vector<int> items(size_t(SendMessage(list, LB_GETCOUNT)));
    items.resize(size_t(SendMessage(list, LB_GETSELITEMS, items.size(), reinterpret_cast<LPARAM>(items.data()))));
    return items;
  }
  HWND dialog, list;
};

TEST_F(listbox, AVariableOwnerDrawnListMeasuresEachItemOnceAndDrawsTheSelection) {
  Make(LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS);
  // No WM_MEASUREITEM arrives before an item exists.
  EXPECT_TRUE(seen.measured.empty());  // nothing to measure at creation
  Add({"eins", "zwei", "drei"});
  SendMessage(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("neu"));
  // Each item is measured once, with the index it gets when added: "neu" inserted at 1 is asked
  // for as item 1, and the items it pushes down are not measured again.
  EXPECT_EQ(seen.measured, (std::vector<UINT>{0, 1, 2, 1}));
  // Heights 10 (eins), 15 (neu), 15 (zwei), 20 (drei).
  EXPECT_EQ(SendMessage(list, LB_GETITEMHEIGHT, 2), 15);
  SendMessage(list, LB_SETCURSEL, 2);
  SetFocus(list);
  seen.drawn.clear();
  UpdateWindow(dialog);
  // Only item 2 carries a state, both selected and focused, since the list has the focus and its
  // current selection.
  EXPECT_EQ(seen.drawn, (std::vector<std::pair<UINT, UINT>>{
                            {0, 0}, {1, 0}, {2, ODS_SELECTED | ODS_FOCUS}, {3, 0}}));
  // Rows span 0-10, 10-25, 25-40 and 40-60 pixels, so y = 43 lies in the fourth.
  Click(list, 5, 10 + 15 + 15 + 3);  // the fourth row, by the measured heights
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL), 3);
  // A height of 300 is refused with LB_ERR, while 30 below is accepted and stored.
  EXPECT_EQ(SendMessage(list, LB_SETITEMHEIGHT, 0, 300), LB_ERR);
  SendMessage(list, LB_SETITEMHEIGHT, 0, 30);
  EXPECT_EQ(SendMessage(list, LB_GETITEMHEIGHT, 0), 30);
  EXPECT_TRUE(MatchesWindowGolden(list, ZET_CONTROLS_TESTS_DIR, "listbox-ownerdraw"));
}

TEST_F(listbox, AFixedOwnerDrawnListAsksOnceAndKeepsDataWithoutStrings) {
  Make(LBS_OWNERDRAWFIXED);
  // A fixed owner-drawn list asks once, at creation, with item id 0, and uses that height for
  // every item.
  EXPECT_EQ(seen.measured, (std::vector<UINT>{0}));
  // Without LBS_HASSTRINGS the lParam is kept as the item's data instead of text.
  for (intptr_t d : {111, 222}) SendMessage(list, LB_ADDSTRING, 0, d);
  EXPECT_EQ(seen.measured.size(), 1u);
  // Item 1 has the height measured for item 0: 10 + 5 × 0 = 10.
  EXPECT_EQ(SendMessage(list, LB_GETITEMHEIGHT, 1), 10);
  EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 1), 222);
  intptr_t data = 0;
  // LB_GETTEXT on a list without strings copies the item data and returns its size in bytes.
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(&data)), LRESULT(sizeof data));
  EXPECT_EQ(data, 111);
  // An empty focused list still shows where the focus is.
  SendMessage(list, LB_RESETCONTENT);
  SetFocus(list);
  seen.drawn.clear();
  UpdateWindow(dialog);
  // An empty focused list draws one focus-only item with id -1.
  EXPECT_EQ(seen.drawn, (std::vector<std::pair<UINT, UINT>>{{UINT(-1), ODS_FOCUS}}));
}

TEST_F(listbox, ExtendedAndMultipleSelectionFollowClicksKeysAndModifiers) {
  struct Action {
    int row;   // a click on this row, or -1 for the key
    UINT key;
    bool shift, ctrl;
  };
  struct Case {
    const char* what;
    DWORD style;
    std::vector<Action> actions;
    std::vector<int> selected;
    int caret;
  };
  const Case cases[] = {
      {"click selects one", LBS_EXTENDEDSEL, {{1, 0, false, false}, {3, 0, false, false}}, {3}, 3},
      {"shift-click extends from the anchor", LBS_EXTENDEDSEL, {{1, 0, false, false}, {4, 0, true, false}}, {1, 2, 3, 4}, 4},
      {"ctrl-click toggles", LBS_EXTENDEDSEL, {{1, 0, false, false}, {3, 0, false, true}, {1, 0, false, true}}, {3}, 1},
      {"ctrl-shift adds a range", LBS_EXTENDEDSEL,
       {{0, 0, false, false}, {2, 0, false, true}, {4, 0, true, true}}, {0, 2, 3, 4}, 4},
      {"shift-down extends", LBS_EXTENDEDSEL, {{2, 0, false, false}, {-1, VK_DOWN, true, false}, {-1, VK_DOWN, true, false}}, {2, 3, 4}, 4},
      {"down alone moves the selection", LBS_EXTENDEDSEL, {{2, 0, false, false}, {-1, VK_DOWN, false, false}}, {3}, 3},
      {"multiple: clicks toggle", LBS_MULTIPLESEL, {{1, 0, false, false}, {3, 0, false, false}, {1, 0, false, false}}, {3}, 1},
      {"multiple: keys move the caret, space toggles", LBS_MULTIPLESEL,
       {{0, 0, false, false}, {-1, VK_DOWN, false, false}, {-1, VK_DOWN, false, false}, {-1, VK_SPACE, false, false}}, {0, 2}, 2},
  };
  for (const Case& c : cases) {
    Make(c.style);
    Add({"a", "b", "c", "d", "e"});
    for (const Action& a : c.actions) {
      if (a.shift) InjectKey(VK_SHIFT, true);
      if (a.ctrl) InjectKey(VK_CONTROL, true);
      // Rows of this list are 13 pixels high, so 13 × row + 3 falls inside the wanted row.
      if (a.row >= 0) Click(list, 5, 13 * a.row + 3);
      else Key(a.key, a.key == VK_SPACE ? ' ' : 0);
      if (a.shift) InjectKey(VK_SHIFT, false);
      if (a.ctrl) InjectKey(VK_CONTROL, false);
      // Modifiers are released before settling, so no case leaks a held Shift or Ctrl into the
      // next action.
      Settle();
    }
    EXPECT_EQ(Selection(), c.selected) << c.what;
    EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT), LRESULT(c.selected.size())) << c.what;
    EXPECT_EQ(SendMessage(list, LB_GETCARETINDEX), c.caret) << c.what;
    // Lists that select several items refuse LB_SETCURSEL with LB_ERR.
    EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 1), LB_ERR) << c.what;
    DestroyWindow(dialog);
    // Without the advance, the next case's first click could pair with this case's last one as a
    // double click.
    Clock().Advance(1000);  // no double click across cases
  }
  // A program's selection: no notification; a list selecting one item refuses it.
  Make(LBS_EXTENDEDSEL);
  Add({"a", "b", "c"});
  seen.notes.clear();
  // An index of -1 applies LB_SETSEL to all items, then item 1 is deselected: {0, 2}.
  SendMessage(list, LB_SETSEL, 1, -1);
  SendMessage(list, LB_SETSEL, 0, 1);
  EXPECT_EQ(Selection(), (std::vector<int>{0, 2}));
  // wParam 0 deselects items 0 through 1, leaving only item 2.
  SendMessage(list, LB_SELITEMRANGE, 0, MAKELPARAM(0, 1));
  EXPECT_EQ(Selection(), (std::vector<int>{2}));
  EXPECT_TRUE(seen.notes.empty());
  Make(0);
  Add({"a"});
  // A single-selection list refuses both LB_SETSEL and LB_GETSELCOUNT with LB_ERR.
  EXPECT_EQ(SendMessage(list, LB_SETSEL, 1, 0), LB_ERR);
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT), LB_ERR);
}

TEST_F(listbox, ADoubleClickNotifiesAfterTheSelection) {
  Make(0);
  Add({"Kunden", "Artikel"});
  // y = 16 falls in the second 13-pixel row, "Artikel".
  Click(list, 5, 16);
  Clock().Advance(100);
  // The second click, 100 ms later, completes a double click; it changes no selection, so the only
  // notifications are one LBN_SELCHANGE and then LBN_DBLCLK.
  Click(list, 5, 16);
  EXPECT_EQ(seen.notes, (std::vector<WPARAM>{MAKEWPARAM(100, LBN_SELCHANGE), MAKEWPARAM(100, LBN_DBLCLK)}));
}

RECT Client(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

// A list with WS_VSCROLL shows its bar exactly while the items do not fit;
// the bar and the wheel move the top item (never the selection), no
// further than leaves the last item at the bottom.
TEST_F(listbox, TheBarShowsWhileTheItemsDoNotFitAndScrollsTheList) {
  Make(LBS_OWNERDRAWFIXED | WS_VSCROLL);  // rows of 10 pixels
  // Whole 10-pixel rows that fit in the client area before any bar appears.
  const int rows = int(Client(list).bottom) / 10;
  const auto bar = [&] {
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    GetScrollInfo(list, SB_VERT, &info);
    return info;
  };
  for (int i = 0; i < rows; ++i) SendMessage(list, LB_ADDSTRING, 0, i);
  const int fullWidth = int(Client(list).right);
  EXPECT_EQ(int(bar().nPage), rows);
  // With nMax at rows - 1 and a page of rows, the range fits the page, so no bar shows.
  EXPECT_EQ(bar().nMax, rows - 1);  // everything fits: no bar
  for (int i = rows; i < rows + 20; ++i) SendMessage(list, LB_ADDSTRING, 0, i);
  EXPECT_LT(int(Client(list).right), fullWidth);  // the bar took its place
  SendMessage(list, LB_SETCURSEL, 0);
  // With rows + 20 items and rows visible, the top can go no further than 20; e.g. 8 rows: 28
  // items, top 20 shows items 20 to 27.
  const int last = rows + 20 - rows;  // the top that shows the last item at the bottom
  const struct {
    UINT msg;
    WPARAM wParam;
    int top;
  } steps[] = {
      {WM_VSCROLL, SB_LINEDOWN, 1},        {WM_VSCROLL, SB_PAGEDOWN, 1 + rows}, {WM_VSCROLL, SB_BOTTOM, last},
      {WM_VSCROLL, SB_LINEDOWN, last},     {WM_MOUSEWHEEL, MAKEWPARAM(0, 120), last - 3},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(-240)), last}, {WM_VSCROLL, SB_TOP, 0},
      {WM_VSCROLL, SB_LINEUP, 0},
  };
  for (const auto& step : steps) {
    SendMessage(list, step.msg, step.wParam, 0);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX), step.top) << step.msg << " " << step.wParam;
    // The scroll bar position tracks the top index after every step.
    EXPECT_EQ(bar().nPos, step.top);
  }
  // Scrolling never moved the selection set before the steps.
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL), 0);
  // Emptied, the list gives the bar's place back.
  SendMessage(list, LB_RESETCONTENT);
  EXPECT_EQ(int(Client(list).right), fullWidth);
}

TEST_F(listbox, TabStopsNeedTheirStyleAndCountInDialogUnitsOfTheListsFont) {
  Make(0);
  const int stops[] = {40, 80};
  // Without LBS_USETABSTOPS the list refuses the stops and returns 0.
  EXPECT_EQ(SendMessage(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops)), 0);
  Make(LBS_USETABSTOPS | LBS_SORT);
  EXPECT_EQ(SendMessage(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops)), 1);
  // "Helv" 8 in the test font: 6 pixels a character, so the stops lie at 60 and 120.
  Add({"\xc4pfel\t12\t3,50", "Birnen\t7\t2,10", "apfel\t1\t0,99", "Zitronen\t30\t0,40"});
  char text[64];
  // With LBS_SORT, the entry added first sits at index 1; unsigned byte comparison would put its
  // 0xC4 first byte after every ASCII letter, last of all.
  SendMessage(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "\xc4pfel\t12\t3,50");
  SendMessage(list, LB_SETCURSEL, 2);
  EXPECT_TRUE(MatchesWindowGolden(list, ZET_CONTROLS_TESTS_DIR, "listbox-tabs"));
}

}  // namespace
