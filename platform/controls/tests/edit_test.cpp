// The edit control: its model's lines and undo without windows, then the
// multi-line edit driven by keys, the clipboard and the dialog manager,
// headless.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/controls/dialog.h"
#include "platform/controls/models.h"
#include "platform/controls/tests/dialog_keys.h"
#include "platform/testing/ui.h"
#include "platform/win/scrollinfo.h"

using namespace win;

namespace {

TEST(EditLines, BreakLinesWrapsAfterSpacesAndInsideLongWords) {
  struct Case {
    const char* text;
    int width;  // in characters: every character is one unit wide
    bool wrap;
    std::vector<std::pair<int, int>> lines;  // (start, length)
  };
  const Case cases[] = {
      {"", 5, true, {{0, 0}}},
      {"ab\r\ncd", 5, false, {{0, 2}, {4, 2}}},
      {"ab\r\n", 5, true, {{0, 2}, {4, 0}}},
      {"aaa bbb ccc", 7, true, {{0, 8}, {8, 3}}},  // the space after "bbb" hangs
      {"aaa bbb ccc", 6, true, {{0, 4}, {4, 4}, {8, 3}}},
      {"aaa bbb ccc", 7, false, {{0, 11}}},
      {"abcdefghij", 4, true, {{0, 4}, {4, 4}, {8, 2}}},
      {"ab    cd", 4, true, {{0, 6}, {6, 2}}},  // spaces hang at the end of the line
      {"ab cdefgh\r\nx", 4, true, {{0, 3}, {3, 4}, {7, 2}, {11, 1}}},
      {"abc", 0, true, {{0, 1}, {1, 1}, {2, 1}}},  // a width below one character still moves on
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> got;
    for (const EditLine& l : BreakLines(c.text, c.width, c.wrap, [](uint8_t) { return 1; }))
      got.emplace_back(l.start, l.length);
    EXPECT_EQ(got, c.lines) << c.text << " in " << c.width;
  }
  const std::vector<EditLine> lines = BreakLines("aaa bbb ccc", 6, true, [](uint8_t) { return 1; });
  EXPECT_EQ(LineOf(lines, 3), 0);
  EXPECT_EQ(LineOf(lines, 4), 1);  // a soft break's position begins the next line
  EXPECT_EQ(LineOf(lines, 11), 2);
}

TEST(EditModel, UndoIsOneChangeDeepAndASecondUndoRedoes) {
  struct Case {
    const char* what;
    const char* start;
    int selStart, selEnd;
    std::vector<const char*> typed;  // each typed, "\b" a backspace
    bool canUndo;
    const char* afterUndo;
  };
  const Case cases[] = {
      {"a run of typing is one change", "", 0, 0, {"a", "b", "c"}, true, ""},
      {"a replaced selection comes back", "Hallo Welt", 6, 10, {"X"}, true, "Hallo Welt"},
      {"a backspace over CR LF is one step", "ab\r\ncd", 4, 4, {"\b"}, true, "ab\r\ncd"},
  };
  for (const Case& c : cases) {
    EditModel m;
    m.SetMultiLine(true);
    m.SetText(c.start);
    EXPECT_FALSE(m.CanUndo()) << c.what;
    m.SetSel(c.selStart, c.selEnd);
    for (const char* t : c.typed) std::string(t) == "\b" ? m.Backspace() : m.ReplaceSel(t, true);
    const std::string changed = m.Text();
    EXPECT_EQ(m.CanUndo(), c.canUndo) << c.what;
    EXPECT_TRUE(m.Undo()) << c.what;
    EXPECT_EQ(m.Text(), c.afterUndo) << c.what;
    EXPECT_TRUE(m.Undo()) << c.what;
    EXPECT_EQ(m.Text(), changed) << c.what;
  }
  EditModel m;
  m.SetMultiLine(true);
  m.ReplaceSel("abc", false, false);
  EXPECT_FALSE(m.CanUndo());
  EXPECT_EQ(m.Step(0, 1), 1);
  m.SetText("a\r\nb");
  EXPECT_EQ(m.Step(1, 1), 3);
  EXPECT_EQ(m.Step(3, -1), 1);
  // The limit never cuts a line break in two.
  m.SetLimit(5);
  m.SetSel(4, 4);
  EXPECT_FALSE(m.ReplaceSel("\r\n", true));
  EXPECT_EQ(m.Text(), "a\r\nb");
}

// --- windows ---

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

platform::DialogTemplate Notes(DWORD editStyle) {
  platform::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  t.caption = "Notiz";
  t.font = "Helv";
  t.pointSize = 8;
  t.cx = 120, t.cy = 80;
  t.items = {
      {"Edit", 201, "", 5, 5, 80, 40, kChild | WS_BORDER | WS_TABSTOP | ES_MULTILINE | editStyle},
      {"Button", 1, "&Ok", 90, 5, 25, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"Edit", 202, "", 5, 50, 80, 12, kChild | WS_BORDER | WS_TABSTOP},
  };
  return t;
}

std::vector<int> clicked;
LRESULT NotesProc(HWND, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) clicked.push_back(LOWORD(wParam));
  return 0;
}

class edit : public zettest::DialogKeysTest {
 protected:
  void SetUp() override {
    DialogKeysTest::SetUp();
    clicked.clear();
  }
  HWND Make(DWORD style) {
    dialog = CreateDialogIndirectParam(Notes(style), nullptr, NotesProc, 0);
    return GetDlgItem(dialog, 201);
  }
  void KeyWith(UINT modifier, UINT vk, uint8_t character = 0) {
    InjectKey(modifier, true);
    Key(vk, character);
    InjectKey(modifier, false);
    Settle();
  }
  std::string Line(HWND e, int n) {
    char buffer[64] = {};
    const uint16_t room = sizeof buffer - 1;
    std::memcpy(buffer, &room, sizeof room);
    const LRESULT got = SendMessage(e, EM_GETLINE, WPARAM(n), reinterpret_cast<LPARAM>(buffer));
    return std::string(buffer, size_t(got));
  }
  HWND dialog;
};

// In a dialog Tab and Shift+Tab leave a multi-line edit for the next and
// previous tab stop; only Ctrl+Tab types a tab there.
TEST_F(edit, EnterBreaksTheLineOnlyWithWantReturnTabLeavesTheEditAndCtrlTabTypesATab) {
  const HWND e = Make(ES_WANTRETURN);
  const HWND single = GetDlgItem(dialog, 202), ok = GetDlgItem(dialog, IDOK);
  const LRESULT base = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  struct Case {
    HWND hwnd;
    UINT key;
    bool ctrl;
    LRESULT code;
  };
  const Case cases[] = {{single, VK_RETURN, false, base},
                        {e, VK_RETURN, false, base | DLGC_WANTALLKEYS},
                        {e, VK_ESCAPE, false, base},
                        {e, VK_TAB, false, base},
                        {e, VK_TAB, true, base | DLGC_WANTTAB},
                        {single, VK_TAB, true, base}};
  for (const Case& c : cases) {
    MSG m;
    m.hwnd = c.hwnd, m.message = WM_KEYDOWN, m.wParam = c.key;
    InjectKey(VK_CONTROL, c.ctrl);
    Settle();
    EXPECT_EQ(SendMessage(c.hwnd, WM_GETDLGCODE, c.key, reinterpret_cast<LPARAM>(&m)), c.code)
        << c.key << (c.ctrl ? " with Ctrl" : "");
  }
  InjectKey(VK_CONTROL, false);
  Settle();
  Type("x");
  Key(VK_RETURN, '\r');
  Type("y");
  Key(VK_TAB, '\t');
  EXPECT_EQ(GetFocus(), ok);
  KeyWith(VK_SHIFT, VK_TAB, '\t');
  EXPECT_EQ(GetFocus(), e);
  KeyWith(VK_SHIFT, VK_TAB, '\t');
  EXPECT_EQ(GetFocus(), single);
  Key(VK_TAB, '\t');
  EXPECT_EQ(GetFocus(), e);
  EXPECT_EQ(GetWindowText(e), "x\r\ny");
  KeyWith(VK_CONTROL, VK_END);
  KeyWith(VK_CONTROL, VK_TAB, '\t');
  EXPECT_EQ(GetFocus(), e);
  EXPECT_EQ(GetWindowText(e), "x\r\ny\t");
  EXPECT_TRUE(clicked.empty());
  EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT), 2);
  EXPECT_EQ(SendMessage(e, EM_LINEINDEX, 1), 3);
  EXPECT_EQ(SendMessage(e, EM_LINEINDEX, 2), -1);
  EXPECT_EQ(Line(e, 1), "y\t");
  DestroyWindow(dialog);
  // Without ES_WANTRETURN, Enter presses the default button.
  const HWND plain = Make(0);
  Type("x");
  Key(VK_RETURN, '\r');
  EXPECT_EQ(GetWindowText(plain), "x");
  EXPECT_EQ(clicked, (std::vector<int>{IDOK}));
}

TEST_F(edit, CaretKeysMoveByLinesAndCtrlEndScrollsToTheEnd) {
  const HWND e = Make(ES_AUTOVSCROLL);
  std::string text;
  for (int i = 0; i < 20; ++i) text += (i ? "\r\n" : "") + std::string("Zeile ") + char('A' + i);
  SetWindowText(e, text);
  SetFocus(e);
  KeyWith(VK_CONTROL, VK_END);
  DWORD start = 0, end = 0;
  SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(end, DWORD(text.size()));
  // 40 dialog units of "Helv" 8 are 65 pixels, 63 inside the border: four 13-pixel lines show.
  EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE), 16);
  Key(VK_HOME);
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  Key(VK_UP);
  EXPECT_EQ(SendMessage(e, EM_LINEFROMCHAR, WPARAM(-1)), 18);
  SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(end, DWORD(SendMessage(e, EM_LINEINDEX, 18) + 2));
  InjectKey(VK_SHIFT, true);
  Key(VK_RIGHT);  // over "i" of "Zeile"
  InjectKey(VK_SHIFT, false);
  KeyWith(VK_CONTROL, VK_HOME);
  EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE), 0);
  SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(end, 0u);
}

// A multi-line edit with a vertical bar (the memo editor's) shows its lines
// there; an arrow click moves a line, a track click a page (the rows shown
// less one), and neither moves the caret.
TEST_F(edit, ItsScrollBarShowsTheLinesAndAClickOnTheTrackMovesAPage) {
  const HWND e = Make(ES_AUTOVSCROLL | WS_VSCROLL);
  std::string text;
  for (int i = 0; i < 30; ++i) text += (i ? "\r\n" : "") + std::string("Zeile ") + std::to_string(i);
  SetWindowText(e, text);
  RECT client;
  GetClientRect(e, &client);
  const int rows = int(client.bottom) / 13;  // 13-pixel lines of "Helv" 8
  ASSERT_GE(rows, 3);
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(e, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 29);
  EXPECT_EQ(int(si.nPage), rows);
  EXPECT_EQ(si.nPos, 0);
  const auto first = [e] { return int(SendMessage(e, EM_GETFIRSTVISIBLELINE)); };
  ClickScrollBar(e, SB_VERT, BarPart::kLowerArrow);
  EXPECT_EQ(first(), 1);
  ClickScrollBar(e, SB_VERT, BarPart::kLowerTrack);
  EXPECT_EQ(first(), 1 + rows - 1);
  EXPECT_EQ(GetScrollPos(e, SB_VERT), first());
  DWORD start = 1, end = 1;
  SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(end, 0u) << "the caret stays";
}

TEST_F(edit, ClipboardCommandsAndUndoFollowTheirKeys) {
  const HWND e = Make(0);
  SetFocus(e);
  Type("Hallo Welt");
  SendMessage(e, EM_SETSEL, 6, 10);
  struct Case {
    const char* what;
    UINT modifier, vk;
    const char* text;
    const char* clipboard;
  };
  const Case cases[] = {
      {"Ctrl+C copies", VK_CONTROL, 'C', "Hallo Welt", "Welt"},
      {"Ctrl+X cuts", VK_CONTROL, 'X', "Hallo ", "Welt"},
      {"Ctrl+V pastes", VK_CONTROL, 'V', "Hallo Welt", "Welt"},
      {"Shift+Ins pastes again", VK_SHIFT, 0x2D, "Hallo WeltWelt", "Welt"},
      {"Ctrl+Z undoes the paste", VK_CONTROL, 'Z', "Hallo Welt", "Welt"},
  };
  for (const Case& c : cases) {
    KeyWith(c.modifier, c.vk);
    EXPECT_EQ(GetWindowText(e), c.text) << c.what;
    std::string clip;
    EXPECT_TRUE(platform::ClipboardGetText(clip)) << c.what;
    EXPECT_EQ(clip, c.clipboard) << c.what;
  }
  EXPECT_TRUE(SendMessage(e, EM_CANUNDO));
  SendMessage(e, EM_SETSEL, 0, 5);
  SendMessage(e, WM_CLEAR);
  EXPECT_EQ(GetWindowText(e), " Welt");
  // A replacement made without undo empties the undo.
  SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("Gute"));
  EXPECT_FALSE(SendMessage(e, EM_CANUNDO));
  // Read-only copies but never cuts; a password edit gives nothing away.
  SendMessage(e, EM_SETREADONLY, 1);
  SendMessage(e, EM_SETSEL, 0, 4);
  SendMessage(e, WM_CUT);
  EXPECT_EQ(GetWindowText(e), "Gute Welt");
  const HWND secret = GetDlgItem(dialog, 202);
  SetWindowText(secret, "geheim");
  SendMessage(secret, EM_SETPASSWORDCHAR, '*');
  SendMessage(secret, EM_SETSEL, 0, -1);
  SendMessage(secret, WM_COPY);
  std::string clip;
  platform::ClipboardGetText(clip);
  EXPECT_EQ(clip, "Gute");
}

// A text holding a character Windows-1252 lacks (another program's, read
// with a "?" for it) is not pasted: the paste is refused whole with the
// bell, as a key that types such a character is; a text that converts
// whole is pasted as before.
TEST_F(edit, APasteOfACharacterWindows1252LacksIsRefusedWithTheBell) {
  const HWND e = Make(0);
  SetFocus(e);
  Type("Ort: ");
  static bool lacking = false;
  platform::SetClipboardHooks(
      [](std::string& text) {
        text = lacking ? "?\xF3" "d? M\xFCller" : "\xD3" "d M\xFCller";
        platform::SetClipboardTextLacking(lacking);
        return true;
      },
      nullptr);
  const int beeps = Display().Beeps();
  lacking = true;
  KeyWith(VK_CONTROL, 'V');
  SendMessage(e, WM_PASTE);
  EXPECT_EQ(GetWindowText(e), "Ort: ");
  EXPECT_EQ(Display().Beeps(), beeps + 2);
  lacking = false;
  KeyWith(VK_CONTROL, 'V');
  EXPECT_EQ(GetWindowText(e), "Ort: \xD3" "d M\xFCller");
  EXPECT_EQ(Display().Beeps(), beeps + 2);
  platform::SetClipboardHooks(nullptr, nullptr);
}

// A centred or right-aligned line takes clicks where it is drawn: a click a
// little right of its first character's middle puts the caret after it.
TEST_F(edit, ACentredOrRightAlignedLineTakesClicksWhereItStands) {
  for (const DWORD style : {ES_LEFT, ES_CENTER, ES_RIGHT}) {
    const HWND e = Make(style);
    SetWindowText(e, "12");
    RECT client{};
    GetClientRect(e, &client);
    // The room within the margins of 1 pixel, less two 6-pixel characters.
    const int free = int(client.right) - 2 - 12;
    const int shift = style == ES_RIGHT ? free : style == ES_CENTER ? free / 2 : 0;
    Click(e, 1 + shift + 7, 5);
    DWORD from = 0, to = 0;
    SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(to, 1u) << style;
    DestroyWindow(dialog);
  }
}

// A tab without stops set reaches the next multiple of eight average
// characters (48 pixels of the test font): a click finds the text after it
// there, and it draws as blank space, not as its character's box.
TEST_F(edit, ATabWithoutStopsReachesTheNextEighthCharacterAndDrawsBlank) {
  const HWND e = Make(ES_NOHIDESEL);
  SetWindowText(e, "a\tb\r\n\t\tc\r\nabcdefghi\tz");
  struct Case {
    int x;        // in the first line, from where its text starts
    DWORD caret;  // where a click there puts the caret
  };
  // a 0-6, the tab 6-48, b 48-54; a click finds the nearer side of each.
  const Case cases[] = {{1, 0}, {4, 1}, {20, 1}, {30, 2}, {49, 2}, {52, 3}};
  for (const Case& c : cases) {
    Clock().Advance(1000);  // a click of its own, no double click
    Click(e, 1 + c.x, 5);   // past the margin
    DWORD from = 0, to = 0;
    SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(to, c.caret) << c.x;
  }
  SendMessage(e, EM_SETSEL, 0, 0);
  SetFocus(GetDlgItem(dialog, 202));
  EXPECT_TRUE(MatchesWindowGolden(e, ZET_CONTROLS_TESTS_DIR, "edit-tabs"));
}

TEST_F(edit, AppendingPastTheEndBuildsLinesAndAWrappedEditKeepsItsSelectionShown) {
  const HWND e = Make(ES_NOHIDESEL);
  // An item list written as its caller appends: the caret past the end is clipped.
  for (const char* item : {"Kunden", "\r\n", "", "\r\n", "Artikel mit langem Namen"}) {
    const int n = GetWindowTextLength(e);
    SendMessage(e, EM_SETSEL, WPARAM(n + 1), n + 1);
    SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(item));
  }
  EXPECT_EQ(GetWindowText(e), "Kunden\r\n\r\nArtikel mit langem Namen");
  // 80 dialog units are 120 pixels, 20 characters of the test font: the last item wraps.
  EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT), 4);
  EXPECT_EQ(Line(e, 1), "");
  EXPECT_EQ(Line(e, 3), "Namen");
  SendMessage(e, EM_SETSEL, 0, 6);
  SetFocus(GetDlgItem(dialog, 202));
  EXPECT_TRUE(MatchesWindowGolden(e, ZET_CONTROLS_TESTS_DIR, "edit-multiline"));
}

}  // namespace
