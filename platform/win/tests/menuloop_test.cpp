// The menu loop driven by keys and clicks, headless: Alt alone or Alt and a
// letter enter menu mode on the bar, the arrows move between bar items and
// pop-up items, Enter runs an item, Esc closes one level, the owner hears of
// every highlight and of every wait, the bar shows the item the loop is on,
// an empty pop-up never shows, and an open pop-up keeps an item lit however
// its menu changes under it.
#include <gtest/gtest.h>

#include <functional>

#include "platform/testing/ui.h"
#include "platform/win/tests/menu_frame.h"
#include "platform/win/menubar.h"
#include "platform/win/menuloop.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

namespace {

using namespace win;
using zettest::MessageSpy;
using zettest::SpiedMessage;

constexpr UINT kNew = 24010, kRecent2 = 24012, kQuit = 24002, kStatus = 24020, kTools = 24021, kHelp = 24004,
               kStatistics = 24022, kSorting = 24023;

using menutest::commands;
using menutest::onInitPopup;

// A key pressed and released, with the character it types.
struct Stroke {
  UINT vk;
  uint8_t character = 0;
};

class menu_loop : public menutest::MenuFrameTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    OpenFrame("Schleife", 300, 200);
    SetActiveWindow(frame);
    SetFocus(frame);
    bar = LoadMenuA(101);
    SetMenu(frame, bar);
    Settle();
  }
  // Alt pressed and released alone, then the strokes; all queued before
  // anything is handled, as a quick typist would.
  void Keys(bool altFirst, std::initializer_list<Stroke> strokes) {
    if (altFirst) {
      InjectKey(VK_MENU, true);
      InjectKey(VK_MENU, false);
    }
    for (const Stroke& s : strokes) {
      InjectKey(s.vk, true, s.character);
      InjectKey(s.vk, false);
    }
  }
  static void Strokes(const std::vector<Stroke>& strokes) {
    for (const Stroke& s : strokes) {
      InjectKey(s.vk, true, s.character);
      InjectKey(s.vk, false);
    }
  }
  void AltLetter(UINT vk, uint8_t character) {
    InjectKey(VK_MENU, true);
    InjectKey(vk, true, character);
    InjectKey(vk, false);
    InjectKey(VK_MENU, false);
  }
  static std::vector<HWND> PopupWindows() {
    std::vector<HWND> list;
    for (HWND h : GetChildren(nullptr))
      if (GetClassName(h) == kPopupMenuClass) list.push_back(h);
    return list;
  }
  // The menu messages the frame got: (message, wParam, lParam).
  std::vector<SpiedMessage> MenuMessages(const MessageSpy& spy) {
    std::vector<SpiedMessage> list;
    for (SpiedMessage m : spy.Entries())
      if (m.message == WM_ENTERMENULOOP || m.message == WM_EXITMENULOOP || m.message == WM_MENUSELECT ||
          m.message == WM_INITMENUPOPUP || m.message == WM_COMMAND) {
        m.posted = false;
        list.push_back(m);
      }
    return list;
  }
  HMENU bar;
};

TEST_F(menu_loop, AltDOpensDateiAndTheArrowsAndEnterRunAnItem) {
  const HMENU file = GetSubMenu(bar, 0);
  auto& spy = Spy(frame);
  Answers().PopupMenuByInput();
  AltLetter('D', 'd');
  Keys(false, {{VK_DOWN}, {VK_DOWN}, {VK_DOWN}, {VK_RETURN, '\r'}});
  Settle();
  EXPECT_TRUE(spy.Messages({WM_CHAR}).empty());  // the loop's keys type nothing
  // Down skips the separator and the grayed item and wraps; Enter on Neu.
  EXPECT_EQ(commands, std::vector<UINT>{kNew});
  const LPARAM fileId = LPARAM(file.id);
  const std::vector<SpiedMessage> expected = {
      {frame, WM_INITMENUPOPUP, WPARAM(file.id), 0},
      {frame, WM_ENTERMENULOOP, 0, 0},
      {frame, WM_MENUSELECT, MAKEWPARAM(uint16_t(kNew), MF_HILITE), fileId},
      {frame, WM_MENUSELECT, MAKEWPARAM(1, MF_POPUP | MF_HILITE), fileId},
      {frame, WM_MENUSELECT, MAKEWPARAM(uint16_t(kQuit), MF_HILITE), fileId},
      {frame, WM_MENUSELECT, MAKEWPARAM(uint16_t(kNew), MF_HILITE), fileId},
      {frame, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0},
      {frame, WM_EXITMENULOOP, 0, 0},
      {frame, WM_COMMAND, MAKEWPARAM(uint16_t(kNew), 0), 0},
  };
  EXPECT_EQ(MenuMessages(spy), expected);
  EXPECT_TRUE(PopupWindows().empty());
  EXPECT_TRUE(OpenLoops().empty());
}

TEST_F(menu_loop, AltAloneHighlightsTheBarAndTheArrowsWalkIt) {
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
    std::vector<UINT> commands;
  };
  const std::vector<Case> cases = {
      {"down opens, enter runs the first item", {{VK_DOWN}, {VK_RETURN}}, {kNew}},
      {"right moves to the next bar item", {{VK_RIGHT}, {VK_DOWN}, {VK_DOWN}, {VK_RETURN}}, {kTools}},
      {"left wraps to the command on the bar", {{VK_LEFT}, {VK_RETURN}}, {kHelp}},
      {"right opens a sub-menu, left closes it",
       {{VK_DOWN}, {VK_DOWN}, {VK_RIGHT}, {VK_LEFT}, {VK_UP}, {VK_RETURN}},
       {kNew}},
      {"right into a sub-menu, then down and enter",
       {{VK_DOWN}, {VK_DOWN}, {VK_RIGHT}, {VK_DOWN}, {VK_RETURN}},
       {kRecent2}},
      {"right from a plain item opens the next bar item's pop-up", {{VK_DOWN}, {VK_RIGHT}, {VK_RETURN}}, {kStatus}},
      {"esc closes one level at a time", {{VK_DOWN}, {VK_ESCAPE}, {VK_RETURN}, {VK_RETURN}}, {kNew}},
      {"esc twice leaves without a command", {{VK_DOWN}, {VK_ESCAPE}, {VK_ESCAPE}}, {}},
      {"a letter opens its bar item, then runs its item", {{'A', 'a'}, {'W', 'w'}}, {kTools}},
      {"up wraps to the last selectable item", {{VK_DOWN}, {VK_UP}, {VK_RETURN}}, {kQuit}},
      {"end goes to the last selectable item", {{VK_DOWN}, {VK_END}, {VK_RETURN}}, {kQuit}},
      {"home goes back to the first", {{VK_DOWN}, {VK_DOWN}, {VK_DOWN}, {VK_HOME}, {VK_RETURN}}, {kNew}},
      {"a letter two items share highlights the next of them", {{'A', 'a'}, {'S', 's'}, {VK_RETURN}}, {kSorting}},
      {"and again, round the end", {{'A', 'a'}, {'S', 's'}, {'S', 's'}, {VK_RETURN}}, {kStatus}},
      {"a letter of one item still runs it", {{'A', 'a'}, {'I', 'i'}}, {kStatistics}},
  };
  for (const Case& c : cases) {
    commands.clear();
    InjectKey(VK_MENU, true);
    InjectKey(VK_MENU, false);
    for (const Stroke& s : c.strokes) {
      InjectKey(s.vk, true, s.character);
      InjectKey(s.vk, false);
    }
    Settle();
    EXPECT_EQ(commands, c.commands) << c.name;
    EXPECT_TRUE(PopupWindows().empty()) << c.name;
    EXPECT_TRUE(OpenLoops().empty()) << c.name;
  }
  EXPECT_TRUE(Answers().Log().empty());  // the keyboard needs no scripted answer
}

TEST_F(menu_loop, AltPressedAgainLeavesAndAltWithAnotherKeyIsNoMenu) {
  auto& spy = Spy(frame);
  Keys(true, {{VK_DOWN}});
  InjectKey(VK_MENU, true);
  InjectKey(VK_MENU, false);
  Settle();
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(spy.Messages({WM_ENTERMENULOOP, WM_EXITMENULOOP}), (std::vector<UINT>{WM_ENTERMENULOOP, WM_EXITMENULOOP}));
  // Alt held while another key goes down and up is a shortcut, not the menu.
  spy.Clear();
  InjectKey(VK_MENU, true);
  InjectKey(VK_F1 + 6, true);
  InjectKey(VK_F1 + 6, false);
  InjectKey(VK_MENU, false);
  Settle();
  EXPECT_TRUE(spy.Messages({WM_ENTERMENULOOP}).empty());
}

TEST_F(menu_loop, AfterEscAltWithALetterOpensThatPopupWhichTakesTheNextKeys) {
  Answers().PopupMenuByInput();
  AltLetter('A', 'a');
  Keys(false, {{'S', 's'}, {VK_ESCAPE}});
  AltLetter('A', 'a');
  Keys(false, {{'I', 'i'}});
  Settle();
  EXPECT_EQ(commands, std::vector<UINT>{kStatistics});
  EXPECT_TRUE(PopupWindows().empty());
  EXPECT_TRUE(OpenLoops().empty());
}

TEST_F(menu_loop, TheEnablersDecideWhatTheArrowsCanReach) {
  onInitPopup = [](HMENU m) { EnableMenuItem(m, 24013, MF_ENABLED); };
  Keys(true, {{VK_DOWN}, {VK_DOWN}, {VK_DOWN}, {VK_RETURN}});
  Settle();
  EXPECT_EQ(commands, std::vector<UINT>{24013});
}

TEST_F(menu_loop, AClickRunsAnItemAndAClickOutsideCloses) {
  Answers().PopupMenuByInput();
  Answers().PopupMenuByInput();
  const HMENU view = GetSubMenu(bar, 1);
  // The pop-up for the owner at a point: the second row is Werkzeuge.
  Then([&] {
    const std::vector<HWND> popups = PopupWindows();
    ASSERT_EQ(popups.size(), 1u);
    POINT p{30, GetSystemMetrics(SM_CYMENU) + 3};
    ClientToScreen(popups[0], &p);
    InjectMouse(p, MouseButton::kLeft, true);
    InjectMouse(p, MouseButton::kLeft, false);
  });
  EXPECT_EQ(TrackPopupMenu(view, TPM_RETURNCMD, 100, 100, frame), kTools);
  Then([&] { InjectMouse({5, 5}, MouseButton::kLeft, true); });
  EXPECT_EQ(TrackPopupMenu(view, TPM_RETURNCMD, 100, 100, frame), 0u);
  Settle();
  EXPECT_TRUE(PopupWindows().empty());
  EXPECT_TRUE(commands.empty());
}

TEST_F(menu_loop, AnOpenPopupShowsItsHighlightedItem) {
  Keys(true, {{VK_DOWN}, {VK_DOWN}});
  Then([&] {
    const std::vector<HWND> popups = PopupWindows();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_TRUE(MatchesWindowGolden(popups[0], ZET_WIN_TESTS_DIR, "menu_popup"));
    InjectKey(VK_ESCAPE, true);
    InjectKey(VK_ESCAPE, false);
    InjectKey(VK_ESCAPE, true);
    InjectKey(VK_ESCAPE, false);
  });
  Settle();
  EXPECT_TRUE(commands.empty());
}

// After Esc from a pop-up the loop stays on the bar: the item is drawn
// highlighted, Right moves the highlight to the next item and Down opens
// that one's pop-up; when the loop ends the bar is plain again.
TEST_F(menu_loop, InKeyboardModeTheBarShowsTheItemTheLoopIsOn) {
  Keys(true, {{'D', 'd'}, {VK_ESCAPE}, {VK_RIGHT}});
  Then([&] {
    EXPECT_TRUE(PopupWindows().empty());
    EXPECT_TRUE(MatchesWindowGolden(frame, ZET_WIN_TESTS_DIR, "menu_bar_keyboard_mode"));
    Keys(false, {{VK_DOWN}});
  });
  Then([&] {
    EXPECT_EQ(PopupWindows().size(), 1u);
    Keys(false, {{VK_RETURN}});
  });
  Settle();
  EXPECT_TRUE(OpenLoops().empty());
  EXPECT_EQ(commands, std::vector<UINT>{kStatus});  // the first item of Ansicht's pop-up
  EXPECT_TRUE(MatchesWindowGolden(frame, ZET_WIN_TESTS_DIR, "menu_bar_after_loop"));
}

// Whenever the loop waits, the owner hears WM_ENTERIDLE with the innermost
// pop-up; a pop-up its enablers empty opens no box, on the bar or alone.
TEST_F(menu_loop, TheOwnerHearsTheWaitsAndAnEmptyPopupNeverShows) {
  auto& spy = Spy(frame);
  Keys(true, {{'D', 'd'}});
  Then([&] {
    const std::vector<HWND> popups = PopupWindows();
    ASSERT_EQ(popups.size(), 1u);
    std::vector<SpiedMessage> idles;
    for (const SpiedMessage& m : spy.Entries())
      if (m.message == WM_ENTERIDLE) idles.push_back(m);
    ASSERT_FALSE(idles.empty());
    EXPECT_EQ(idles.back().wParam, MSGF_MENU);
    EXPECT_EQ(idles.back().lParam, LPARAM(popups[0].id));
    Keys(false, {{VK_ESCAPE}, {VK_ESCAPE}});
  });
  Settle();
  const HMENU view = GetSubMenu(bar, 1);
  onInitPopup = [view](HMENU m) {
    if (m == view)
      while (GetMenuItemCount(m) > 0) DeleteMenu(m, 0, MF_BYPOSITION);
  };
  Keys(true, {{'A', 'a'}});
  Then([&] {
    EXPECT_TRUE(PopupWindows().empty());
    EXPECT_EQ(OpenLoops().size(), 1u);  // still on the bar
    Keys(false, {{VK_LEFT}, {VK_DOWN}});
  });
  Then([&] {
    EXPECT_EQ(PopupWindows().size(), 1u);  // Datei's pop-up opens as before
    Keys(false, {{VK_ESCAPE}, {VK_ESCAPE}});
  });
  Settle();
  EXPECT_TRUE(OpenLoops().empty());
  // Alone: whoever picks from pop-ups is never asked.
  EXPECT_EQ(TrackPopupMenu(view, TPM_RETURNCMD, 100, 100, frame), 0u);
  EXPECT_TRUE(Answers().Log().empty());
  EXPECT_TRUE(commands.empty());
}

// A pop-up opened by its key lights its first enabled item, and whatever
// runs while the loop waits (a handler, a timer, another program's request)
// may change the menus under the open windows: each case opens Ansicht with
// Alt+A, moves on with the keys before, changes the menus, then presses the
// keys after. What Enter runs shows which item was lit.
TEST_F(menu_loop, AnOpenPopupKeepsAnItemLitWhateverChangesItsMenu) {
  constexpr UINT kNewFirst = 24030, kNewSecond = 24031;
  struct Case {
    const char* name;
    std::function<void(HMENU)> atOpen;  // the enablers of Ansicht's pop-up
    std::vector<Stroke> before;
    std::function<void(HWND, HMENU)> change;  // the frame and its bar
    std::vector<Stroke> after;
    std::vector<UINT> commands;
    size_t rows;  // of the pop-up shown after the change (0: none)
  };
  const auto view = [](HMENU barMenu) { return GetSubMenu(barMenu, 1); };
  const std::vector<Case> cases = {
      {"rebuilt shorter while its last item was lit: the new first one is",
       nullptr, {{VK_END}},
       [&](HWND, HMENU b) {
         while (GetMenuItemCount(view(b)) > 0) DeleteMenu(view(b), 0, MF_BYPOSITION);
         AppendMenuA(view(b), MF_STRING, kNewFirst, "&Bericht mit einem langen Namen");
         AppendMenuA(view(b), MF_STRING, kNewSecond, "&Liste");
       },
       {{VK_RETURN}}, {kNewFirst}, 2},
      {"the lit item grayed: the first enabled one is", nullptr, {{VK_DOWN}},
       [&](HWND, HMENU b) { EnableMenuItem(b, kTools, MF_GRAYED); }, {{VK_RETURN}}, {kStatus}, 4},
      {"all grayed when it opened, enabled later: the first one is",
       [](HMENU m) {
         for (int i = 0; i < GetMenuItemCount(m); ++i) EnableMenuItem(m, UINT(i), MF_BYPOSITION | MF_GRAYED);
       },
       {},
       [&](HWND, HMENU b) {
         for (int i = 0; i < GetMenuItemCount(view(b)); ++i) EnableMenuItem(view(b), UINT(i), MF_BYPOSITION);
       },
       {{VK_RETURN}}, {kStatus}, 4},
      {"a new bar: its pop-up at the same place opens with its first item lit", nullptr, {{VK_DOWN}},
       [&](HWND f, HMENU b) {
         const HMENU fresh = LoadMenuA(101);
         DeleteMenu(GetSubMenu(fresh, 1), 0, MF_BYPOSITION);
         SetMenu(f, fresh);
         DestroyMenu(b);
       },
       {{VK_RETURN}}, {kTools}, 3},
      {"emptied: it closes and the loop stays on its bar item", nullptr, {},
       [&](HWND, HMENU b) {
         while (GetMenuItemCount(view(b)) > 0) DeleteMenu(view(b), 0, MF_BYPOSITION);
       },
       {{VK_LEFT}, {VK_DOWN}, {VK_RETURN}}, {kNew}, 0},
      {"its bar item deleted: it closes, the item now there is the loop's", nullptr, {},
       [&](HWND, HMENU b) { DeleteMenu(b, 1, MF_BYPOSITION); }, {{VK_RETURN}}, {kHelp}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    commands.clear();
    const HMENU fresh = LoadMenuA(101);
    SetMenu(frame, fresh);
    DestroyMenu(bar);
    bar = fresh;
    onInitPopup = [&](HMENU m) {
      if (c.atOpen && m == view(GetMenu(frame))) c.atOpen(m);
    };
    Answers().PopupMenuByInput();
    AltLetter('A', 'a');
    Strokes(c.before);
    Then([&] { c.change(frame, GetMenu(frame)); });
    Then([&] {
      const std::vector<HWND> popups = PopupWindows();
      ASSERT_EQ(popups.size(), c.rows ? 1u : 0u);
      if (c.rows) {
        RECT client;
        GetClientRect(popups[0], &client);
        EXPECT_EQ(client.bottom, int(c.rows) * GetSystemMetrics(SM_CYMENU));  // drawn in its new size
      }
      Strokes(c.after);
    });
    Settle();
    bar = GetMenu(frame);
    EXPECT_EQ(commands, c.commands);
    EXPECT_TRUE(PopupWindows().empty());
    EXPECT_TRUE(OpenLoops().empty());
  }
}

// The pointer rests where Ansicht's pop-up opens, on its second row: the
// key that opens it lights the first item, a report of the pointer that did
// not move leaves it so, and only a real move takes the highlight.
TEST_F(menu_loop, APointerRestingWhereAPopupOpensLeavesItsFirstItemLit) {
  // Where the pop-up's second row shows, seen once with the pointer away.
  POINT second{};
  Answers().PopupMenuByInput();
  AltLetter('A', 'a');
  Then([&] {
    ASSERT_EQ(PopupWindows().size(), 1u);
    second = {30, GetSystemMetrics(SM_CYMENU) + 3};
    ClientToScreen(PopupWindows()[0], &second);
    Strokes({{VK_ESCAPE}, {VK_ESCAPE}});
  });
  Settle();
  ASSERT_TRUE(OpenLoops().empty());
  struct Case {
    const char* name;
    POINT reported;
    UINT command;
  };
  const std::vector<Case> cases = {
      {"the pointer reported where it rests", second, kStatus},
      {"the pointer moved within the second row", {second.x + 4, second.y}, kTools},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    commands.clear();
    InjectMouse(second, MouseButton::kNone, false);
    Settle();
    Answers().PopupMenuByInput();
    AltLetter('A', 'a');
    Then([&] {
      ASSERT_EQ(PopupWindows().size(), 1u);
      InjectMouse(c.reported, MouseButton::kNone, false);
      InjectKey(VK_RETURN, true);
      InjectKey(VK_RETURN, false);
    });
    Settle();
    EXPECT_EQ(commands, std::vector<UINT>{c.command});
    EXPECT_TRUE(OpenLoops().empty());
  }
}

}  // namespace

namespace {

std::vector<std::pair<int, int>> helps;  // (context type, id) of each WM_HELP

LRESULT HelpRecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_HELP) {
    const auto* info = reinterpret_cast<const HELPINFO*>(l);
    helps.emplace_back(info->iContextType, info->iCtrlId);
    return 1;
  }
  return menutest::FrameProc(h, m, w, l);
}

}  // namespace

// F1 on a highlighted item closes the menu and asks the owner for help on
// the command; a sub-menu or a bar item stands for its first command.
TEST_F(menu_loop, F1AsksHelpForTheHighlightedCommandAndClosesTheMenu) {
  SetWindowLongPtr(frame, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&HelpRecordingProc));
  struct Case {
    const char* what;
    bool altLetter;  // Alt+D, else Alt alone
    std::vector<Stroke> strokes;
    int id;
  };
  const Case cases[] = {
      {"a command of the pop-up", true, {{VK_DOWN}, {VK_DOWN}, {VK_DOWN}}, int(kNew)},
      {"the first command", true, {}, int(kNew)},
      {"a sub-menu", true, {{VK_DOWN}}, 24011},
      {"a bar item without its pop-up", false, {}, int(kNew)},
      {"a command on the bar", false, {{VK_RIGHT}, {VK_RIGHT}}, int(kHelp)},
      {"a command of another pop-up", true, {{VK_RIGHT}, {VK_DOWN}}, int(kTools)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    helps.clear();
    commands.clear();
    if (c.altLetter) {
      Answers().PopupMenuByInput();
      AltLetter('D', 'd');
    } else {
      Keys(true, {});
    }
    Strokes(c.strokes);
    Strokes({{VK_F1}});
    Settle();
    EXPECT_EQ(helps, (std::vector<std::pair<int, int>>{{HELPINFO_MENUITEM, c.id}}));
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(PopupWindows().empty());
  }
}
