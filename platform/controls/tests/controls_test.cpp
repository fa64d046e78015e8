// The controls' models, the controls driven by input, and the dialog
// manager's keyboard interface, headless.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/dialog.h"
#include "platform/controls/listmodel.h"
#include "platform/controls/models.h"
#include "platform/controls/tests/dialog_keys.h"
#include "platform/testing/ui.h"

using namespace win;

namespace {

// --- models ---

TEST(EditModel, EditsKeepTheLimitTheSelectionAndTheModifiedFlag) {
  // Each row starts a model with a text, a limit and a selection, applies one edit, and checks the
  // text, the caret and the edit's answer, which is false in the rows where the input is cut,
  // refused or finds nothing to delete.
  struct Case {
    const char* what;
    const char* start;
    int limit, selStart, selEnd;
    const char* typed;  // "\b" backspace, "\x7f" delete forward, else inserted
    const char* text;
    int caret;
    bool whole;
  };
  // In "cut at the limit", "abcd" with limit 5 has room for one byte, so only "X" of "XYZ" goes
  // in, giving "abcdX" with the caret at 5; in "replace at the limit fits" the selected "ab" is
  // removed first, so "XY" fits a full field.
  const Case cases[] = {
      {"insert at the caret", "abc", 10, 1, 1, "X", "aXbc", 2, true},
      {"replace a selection", "abcdef", 10, 1, 4, "Z", "aZef", 2, true},
      {"cut at the limit", "abcd", 5, 4, 4, "XYZ", "abcdX", 5, false},
      {"full field refuses", "abcde", 5, 5, 5, "X", "abcde", 5, false},
      {"replace at the limit fits", "abcde", 5, 0, 2, "XY", "XYcde", 2, true},
      {"backspace", "abc", 10, 3, 3, "\b", "ab", 2, true},
      {"backspace at the start", "abc", 10, 0, 0, "\b", "abc", 0, false},
      {"delete forward", "abc", 10, 0, 0, "\x7f", "bc", 0, true},
      {"line ends are dropped", "", 10, 0, 0, "a\r\nb", "ab", 2, true},
  };
  for (const Case& c : cases) {
    EditModel m;
    m.SetLimit(c.limit);
    m.SetText(c.start);
    m.SetSel(c.selStart, c.selEnd);
    bool whole;
    // The typed string picks the operation: a lone backspace byte calls Backspace, a lone 0x7f
    // calls DeleteForward, and anything else goes through ReplaceSel.
    if (std::string(c.typed) == "\b") whole = m.Backspace();
    else if (std::string(c.typed) == "\x7f") whole = m.DeleteForward();
    else whole = m.ReplaceSel(c.typed, true);
    EXPECT_EQ(m.Text(), c.text) << c.what;
    EXPECT_EQ(m.Caret(), c.caret) << c.what;
    EXPECT_EQ(whole, c.whole) << c.what;
    // Modified is expected exactly when the text changed, so a refused edit or a backspace at the
    // start leaves the flag clear.
    EXPECT_EQ(m.Modified(), m.Text() != c.start) << c.what;
  }
}

// SetText cuts "abcdef" to the limit of 4 and leaves Modified clear; a selection end of -1 becomes
// the text's end, 4.
TEST(EditModel, SetTextIsAProgramsWriteAndPasswordAndUpperCaseShapeWhatIsShownAndTyped) {
  EditModel m;
  m.SetLimit(4);
  m.SetText("abcdef");
  EXPECT_EQ(m.Text(), "abcd");
  EXPECT_FALSE(m.Modified());
  m.SetSel(0, -1);
  EXPECT_EQ(m.SelEnd(), 4);
  // The password character changes only what Shown returns, one star for each of the four bytes.
  m.SetPasswordChar('*');
  EXPECT_EQ(m.Shown(), "****");
  // Upper case shapes typed input, including the byte above 0x7f, while SetText("") itself stays
  // empty.
  m.SetUpperCase(true);
  m.SetText("");
  m.ReplaceSel("m\xfc", true);
  EXPECT_EQ(m.Text(), "M\xdc");
}

// A sorted model collates "Apfel" before "apfel" before the umlaut form; FindPrefix ignores case,
// starts after the given index (-1 meaning from the first item) and wraps past the end.
TEST(ListModel, SortedItemsCollateAndTheCurrentItemMovesWithItsItem) {
  ListModel sorted(true);
  for (const char* t : {"birne", "Apfel", "\xc4pfel", "apfel", "Zitrone"}) sorted.Add(t);
  std::vector<std::string> order;
  for (int i = 0; i < sorted.Count(); ++i) order.push_back(sorted.At(i)->text);
  // An umlaut sorts with its base letter, after the same word without it.
  EXPECT_EQ(order, (std::vector<std::string>{"Apfel", "apfel", "\xc4pfel", "birne", "Zitrone"}));
  EXPECT_EQ(sorted.FindPrefix(-1, "AP"), 0);
  EXPECT_EQ(sorted.FindPrefix(0, "ap"), 1);
  EXPECT_EQ(sorted.FindPrefix(1, "ap"), 0);  // wraps
  EXPECT_EQ(sorted.FindPrefix(-1, "x"), -1);
  // Index 3 is "birne"; deleting item 0 shifts it to 2, and deleting item 2 itself leaves no
  // current item (-1).
  ASSERT_TRUE(sorted.SetCurrent(3));
  sorted.Delete(0);
  EXPECT_EQ(sorted.Current(), 2);
  sorted.Delete(2);
  EXPECT_EQ(sorted.Current(), -1);
  // An index past the last item is refused and the current item stays as it was.
  EXPECT_FALSE(sorted.SetCurrent(7));
  ListModel plain;
  // In an empty unsorted model, inserting at index 1 fails with -1, while -1 appends and answers
  // the new index 0.
  EXPECT_EQ(plain.Insert(1, "x"), -1);
  EXPECT_EQ(plain.Insert(-1, "x"), 0);
}

// --- the dialog manager ---

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// A label, an edit, a default OK and an "Abbrechen" button, in dialog units measured by the "Helv"
// 8 font.
platform::DialogTemplate InputLike() {
  platform::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.font = "Helv";
  t.pointSize = 8;
  t.cx = 167, t.cy = 52;
  t.items = {
      {"Static", 200, "&Name", 7, 5, 153, 8, kChild},
      {"Edit", 201, "", 7, 16, 153, 12, kChild | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
      {"Button", 1, "&Ok", 58, 34, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"Button", 2, "&Abbrechen", 110, 34, 50, 14, kChild | WS_TABSTOP},
  };
  return t;
}

// A dialog procedure that ends on IDOK and IDCANCEL and records clicks.
std::vector<int> commands;
// Answers 0 for anything but a button click so other messages keep their default handling; clicks
// land in the global commands, which SetUp clears before each test.
LRESULT RecordingProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return 0;
  commands.push_back(LOWORD(wParam));
  if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
  return 1;
}

class controls : public zettest::DialogKeysTest {
 protected:
  void SetUp() override {
    DialogKeysTest::SetUp();
    commands.clear();
  }
  // Adds WS_VISIBLE so the modeless dialog is shown and can take the keyboard; answers a null
  // handle when creation fails.
  HWND Make(const platform::DialogTemplate& t) {
    platform::DialogTemplate shown = t;
    shown.style |= WS_VISIBLE;
    return CreateDialogIndirectParam(shown, nullptr, RecordingProc, 0);
  }
};

// Dialog units scale x by cx/4 and y by cy/8 and round: left 7*6/4 = 10.5 gives 11, bottom 28*13/8
// = 45.5 gives 46.
TEST_F(controls, DialogUnitsComeFromTheDialogFont) {
  const HWND d = Make(InputLike());
  ASSERT_TRUE(d);
  // "Helv" 8 at 96 dpi is an 11-pixel em: the test font's cell is 13, its characters 6 wide.
  EXPECT_EQ(DialogBaseUnitsOf(DialogFontOf(InputLike())).cx, 6);
  EXPECT_EQ(DialogBaseUnitsOf(DialogFontOf(InputLike())).cy, 13);
  RECT r{7, 16, 160, 28};
  ASSERT_TRUE(MapDialogRect(d, &r));
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{11, 26, 240, 46}));
  RECT client;
  GetClientRect(d, &client);
  EXPECT_EQ(client.right, 251);  // 167 * 6 / 4, rounded
  EXPECT_EQ(client.bottom, 85);  // 52 * 13 / 8, rounded
  // GetDialogBaseUnits does not depend on any dialog's font: it answers 8 wide and 16 high, and a
  // template with no font also measures 8 wide.
  EXPECT_EQ(GetDialogBaseUnits(), 8 | (16 << 16));
  platform::DialogTemplate noFont = InputLike();
  noFont.font.clear();
  EXPECT_EQ(DialogBaseUnitsOf(DialogFontOf(noFont)).cx, 8);
}

// The static has no WS_TABSTOP, so the edit gets the first focus; with OK disabled, Tab goes from
// the edit to Abbrechen and then wraps back to the edit.
TEST_F(controls, InitDialogFocusesTheFirstTabStopAndTabSkipsDisabledControls) {
  const HWND d = Make(InputLike());
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 201));
  EnableWindow(GetDlgItem(d, 1), false);
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 2));
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 201));  // cyclic
  // Shift is held only around the one Tab, so this Tab steps backwards from the edit to Abbrechen.
  InjectKey(VK_SHIFT, true);
  Key(VK_TAB);
  InjectKey(VK_SHIFT, false);
  Settle();
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 2));
}

// Each row runs a modal dialog, acts on it through the step given to Then, and checks what
// DialogBoxIndirectParam returns and which clicks were recorded.
TEST_F(controls, EnterAndEscapeEndAModalDialog) {
  struct Case {
    UINT key;
    int focusId;  // 0: leave the focus in the edit
    bool disableDefault;
    int result;
    std::vector<int> commands;
  };
  const Case cases[] = {
      {VK_RETURN, 0, false, IDOK, {IDOK}},
      {VK_ESCAPE, 0, false, IDCANCEL, {IDCANCEL}},
      {VK_RETURN, 2, false, IDCANCEL, {IDCANCEL}},         // the focused push button
      {VK_RETURN, 0, true, IDCANCEL, {IDCANCEL}},          // a disabled default only beeps; Esc ends
  };
  for (const Case& c : cases) {
    commands.clear();
    Then([&] {
      const HWND d = ModalWindows().back();
      // An lParam of 1 says wParam names the control to focus, so the dialog moves the keyboard
      // straight to it.
      if (c.focusId) SendMessage(d, WM_NEXTDLGCTL, WPARAM(GetDlgItem(d, c.focusId).id), 1);
      if (c.disableDefault) EnableWindow(GetDlgItem(d, 1), false);
      Key(c.key);
      if (c.disableDefault) {
        EXPECT_EQ(Display().Beeps(), 1);
        Key(VK_ESCAPE);
      }
    });
    // The result is the value RecordingProc passed to EndDialog for the button that was clicked.
    EXPECT_EQ(DialogBoxIndirectParam(InputLike(), nullptr, RecordingProc, 0), c.result);
    EXPECT_EQ(commands, c.commands);
  }
}

// "Müller" is six bytes, so selecting the whole text later gives 0 to 6.
TEST_F(controls, TypingGoesIntoTheEditAndGetDlgCodeDecidesWhatTheDialogTakes) {
  const HWND d = Make(InputLike());
  Type("Müller");
  EXPECT_EQ(GetDlgItemText(d, 201), "M\xfcller");
  EXPECT_TRUE(SendDlgItemMessage(d, 201, EM_GETMODIFY));
  struct Case {
    int id;
    LRESULT code;
  };
  // The codes say which keys each control keeps: the edit wants characters and arrows and takes a
  // selection on a tab, and the buttons tell the dialog which one is the default.
  for (const Case& c : {Case{200, DLGC_STATIC}, Case{201, DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS},
                        Case{1, DLGC_BUTTON | DLGC_DEFPUSHBUTTON}, Case{2, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON}})
    EXPECT_EQ(SendDlgItemMessage(d, c.id, WM_GETDLGCODE), c.code) << c.id;
  // A tab into the edit selects its whole text.
  Key(VK_TAB);
  // From the edit, three Tabs go through OK and Abbrechen and come back to the edit.
  Key(VK_TAB);
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 201));
  // Both values start at 9, so a selection that was never written cannot pass as 0 and 6.
  DWORD start = 9, end = 9;
  SendDlgItemMessage(d, 201, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 6u);
}

// DM_GETDEFID answers the id 1 in the low word and DC_HASDEFID in the high word.
TEST_F(controls, FocusOnAPushButtonMakesItLookLikeTheDefault) {
  const HWND d = Make(InputLike());
  EXPECT_EQ(SendMessage(d, DM_GETDEFID), LRESULT(MAKELPARAM(1, DC_HASDEFID)));
  // Focusing Abbrechen gives it the default style and takes it from OK; focusing the edit, which
  // is no push button, gives OK the default style again.
  SendMessage(d, WM_NEXTDLGCTL, WPARAM(GetDlgItem(d, 2).id), 1);
  EXPECT_EQ(GetWindowLongPtr(GetDlgItem(d, 2), GWL_STYLE) & BS_TYPEMASK, LPARAM(BS_DEFPUSHBUTTON));
  EXPECT_EQ(GetWindowLongPtr(GetDlgItem(d, 1), GWL_STYLE) & BS_TYPEMASK, LPARAM(BS_PUSHBUTTON));
  SendMessage(d, WM_NEXTDLGCTL, WPARAM(GetDlgItem(d, 201).id), 1);
  EXPECT_EQ(GetWindowLongPtr(GetDlgItem(d, 1), GWL_STYLE) & BS_TYPEMASK, LPARAM(BS_DEFPUSHBUTTON));
  // DM_SETDEFID moves the default style to button 2 even with the focus left in the edit.
  SendMessage(d, DM_SETDEFID, 2, 0);
  EXPECT_EQ(GetWindowLongPtr(GetDlgItem(d, 2), GWL_STYLE) & BS_TYPEMASK, LPARAM(BS_DEFPUSHBUTTON));
}

// WS_GROUP on the first radio button, the check box and OK marks where groups start, so the three
// radio buttons form one group; only the first button of the group has a tab stop.
platform::DialogTemplate Choices() {
  platform::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION;
  t.caption = "Auswahl";
  t.font = "Helv";
  t.pointSize = 8;
  t.cx = 150, t.cy = 120;
  t.items = {
      {"Button", 300, "Art", 4, 2, 90, 50, kChild | BS_GROUPBOX},
      {"Button", 301, "&Eins", 8, 12, 60, 10, kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
      {"Button", 302, "&Zwei", 8, 24, 60, 10, kChild | BS_AUTORADIOBUTTON},
      {"Button", 303, "&Drei", 8, 36, 60, 10, kChild | BS_AUTORADIOBUTTON},
      {"Button", 304, "&Kopie", 8, 56, 60, 10, kChild | BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP},
      {"ListBox", 305, "", 8, 70, 80, 40, kChild | LBS_NOTIFY | LBS_SORT | WS_BORDER | WS_TABSTOP},
      {"Button", 1, "&Ok", 96, 70, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
      {"Button", 2, "Abbrechen", 96, 88, 50, 14, kChild | WS_TABSTOP},
  };
  return t;
}

// Down on an auto radio button moves and checks, and each move is a click: 302, 303 and 301, where
// the third Down wraps to the group's first button.
TEST_F(controls, ArrowsMoveWithinAGroupAndMnemonicsClick) {
  const HWND d = Make(Choices());
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 301));
  Key(VK_DOWN);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 302));
  EXPECT_EQ(IsDlgButtonChecked(d, 302), BST_CHECKED);
  Key(VK_DOWN);
  Key(VK_DOWN);  // wraps within the group
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 301));
  EXPECT_EQ(IsDlgButtonChecked(d, 301), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d, 302), BST_UNCHECKED);
  // 'K' clicks the check box and focuses it, space toggles it back with a second click, and 'O'
  // presses OK, which ends the list of commands with IDOK.
  Key('K', 'k');  // the check box's mnemonic
  EXPECT_EQ(IsDlgButtonChecked(d, 304), BST_CHECKED);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 304));
  Key(VK_SPACE, ' ');
  EXPECT_EQ(IsDlgButtonChecked(d, 304), BST_UNCHECKED);
  Key('O', 'o');
  EXPECT_EQ(commands, (std::vector<int>{302, 303, 301, 304, 304, IDOK}));
}

// A mnemonic that a radio button and a push button share ("D&atei",
// "&Abbrechen") moves the focus between them and presses neither; a
// unique one still presses its button.
TEST_F(controls, ASharedMnemonicMovesTheFocusAndPressesNothing) {
  // Item 3 is button 303 and item 7 is button 2, so both now carry the mnemonic 'a'.
  platform::DialogTemplate t = Choices();
  t.items[3].text = "D&atei";
  t.items[7].text = "&Abbrechen";
  const HWND d = Make(t);
  ASSERT_EQ(GetFocus(), GetDlgItem(d, 301));
  // Each 'a' moves to the next control with that mnemonic and wraps: 303, 2, then 303 again.
  for (const int focus : {303, 2, 303}) {
    Key('A', 'a');
    EXPECT_EQ(GetFocus(), GetDlgItem(d, focus));
  }
  EXPECT_EQ(IsDlgButtonChecked(d, 303), BST_UNCHECKED);
  EXPECT_TRUE(commands.empty()) << commands.size();
  Key('O', 'o');
  EXPECT_EQ(commands, (std::vector<int>{IDOK}));
}

// The keyboard that comes to a radio group lands on its checked button: at
// the start (the dialog's initialisation checked the second), by Shift+Tab
// and by Tab from before it; Tab and Shift+Tab from it leave the group.
TEST_F(controls, TheKeyboardEntersARadioGroupOnItsCheckedButton) {
  platform::DialogTemplate t = Choices();
  t.style |= WS_VISIBLE;
  // The unary plus turns the lambda into a plain function pointer; it checks 302 during
  // WM_INITDIALOG and records clicks like RecordingProc.
  const HWND d = CreateDialogIndirectParam(t, nullptr,
                                           +[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                                             if (m == WM_INITDIALOG) CheckDlgButton(h, 302, BST_CHECKED);
                                             return RecordingProc(h, m, w, l);
                                           },
                                           0);
  ASSERT_TRUE(d);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 302));
  struct Step {
    bool back;
    int focus;
  } steps[] = {{false, 304}, {true, 302}, {true, 2}, {false, 302}};
  for (const Step& s : steps) {
    if (s.back) InjectKey(VK_SHIFT, true);
    Key(VK_TAB);
    if (s.back) InjectKey(VK_SHIFT, false);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, s.focus)) << "to " << s.focus;
  }
  Key(VK_SPACE, ' ');
  EXPECT_EQ(IsDlgButtonChecked(d, 302), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d, 301), BST_UNCHECKED);
  // Space on the already checked 302 reports one click and changes no check.
  EXPECT_EQ(commands, std::vector<int>{302});  // the choice the user sees, nothing else
}

// A page made inside a frame that is not shown yet (a wizard's page made
// before its frame runs): the page focuses its first tab stop already, the
// frame's showing leaves the keyboard there, Tab and Shift+Tab go through
// the page's tab stops in template order, and a label's mnemonic moves to
// the field after it. The keyboard given to the hidden page itself goes on
// to that tab stop too.
TEST_F(controls, APageInAFrameNotShownYetStartsOnItsFirstTabStop) {
  platform::DialogTemplate page;
  page.style = WS_CHILD | WS_VISIBLE;
  page.font = "Helv";
  page.pointSize = 8;
  page.cx = 160, page.cy = 80;
  page.items = {
      {"Static", 0xFFFF, "Text of the page", 5, 5, 150, 8, kChild},
      {"ListBox", 100, "", 5, 15, 150, 30, kChild | WS_BORDER | WS_TABSTOP},
      {"Static", 0xFFFF, "&Datei:", 5, 50, 30, 8, kChild},
      {"Edit", 101, "", 40, 50, 80, 12, kChild | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
      {"Button", 102, "Du&rchsuchen...", 120, 50, 35, 14, kChild | WS_TABSTOP},
  };
  // The frame below is created without WS_VISIBLE, so the page is built while its parent is still
  // hidden.
  RegisterControlClasses();
  for (const bool focusThePage : {false, true}) {
    SCOPED_TRACE(focusThePage ? "the page given the keyboard" : "the page's own start");
    const HWND frame = CreateWindowEx(0, kStaticClass, "Rahmen", WS_POPUP | WS_CAPTION, 0, 0, 400, 200, nullptr, 0);
    ASSERT_TRUE(frame);
    const HWND d = CreateDialogIndirectParam(page, frame, RecordingProc, 0);
    ASSERT_TRUE(d);
    // Clearing the focus and then giving it to the page window checks that the page hands the
    // keyboard on to its first tab stop.
    if (focusThePage) {
      SetFocus(nullptr);
      SetFocus(d);
    }
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 100));
    ShowWindow(frame, SW_SHOW);
    SetActiveWindow(frame);
    Settle();
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 100));
    std::vector<int> visited;
    // The statics with id 0xFFFF have no tab stop, so Tab goes 100, 101, 102 and wraps to 100, and
    // Shift+Tab then goes 102, 101.
    for (int k = 0; k < 3; ++k) {
      DialogKey(d, VK_TAB);
      visited.push_back(GetDlgCtrlID(GetFocus()));
    }
    InjectKey(VK_SHIFT, true);
    for (int k = 0; k < 2; ++k) {
      DialogKey(d, VK_TAB);
      visited.push_back(GetDlgCtrlID(GetFocus()));
    }
    InjectKey(VK_SHIFT, false);
    EXPECT_EQ(visited, (std::vector<int>{101, 102, 100, 102, 101}));
    // This Tab puts the focus on 102, so the Alt+D that follows must move it back to the edit
    // after the "&Datei:" label.
    DialogKey(d, VK_TAB);
    InjectKey(VK_MENU, true);
    DialogKey(d, 'D', 'd');
    InjectKey(VK_MENU, false);
    Settle();
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 101));
    DestroyWindow(frame);
  }
}

// LBS_SORT orders the items Artikel, Kunden, Lager, so index 1 holds "Kunden".
TEST_F(controls, ListBoxKeepsItsItemsSortedAndNotifiesClicks) {
  const HWND d = Make(Choices());
  const HWND list = GetDlgItem(d, 305);
  for (const char* t : {"Kunden", "Artikel", "Lager"}) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  char text[32];
  SendMessage(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Kunden");
  auto& spy = Spy(d);
  // With 13-pixel rows, y 29 lies in the third row (26 to 38), which selects index 2.
  Click(list, 5, 13 * 2 + 3);  // the third row
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL), 2);
  std::vector<WPARAM> notes;
  for (const auto& e : spy.Entries())
    if (e.message == WM_COMMAND && LOWORD(e.wParam) == 305) notes.push_back(e.wParam);
  // LBS_NOTIFY makes the click send exactly one LBN_SELCHANGE to the dialog.
  EXPECT_EQ(notes, (std::vector<WPARAM>{MAKEWPARAM(305, LBN_SELCHANGE)}));
  Key(VK_UP);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL), 1);
}

// One unknown class makes the whole dialog fail: creation answers null, leaves no top-level window
// behind, and the modal form answers -1.
TEST_F(controls, AnUnknownControlClassFailsTheWholeDialog) {
  platform::DialogTemplate t = InputLike();
  t.items.push_back({"NoSuchClass", 9, "", 0, 0, 10, 10, kChild});
  const size_t before = GetChildren(nullptr).size();
  EXPECT_FALSE(Make(t));
  EXPECT_EQ(GetChildren(nullptr).size(), before);
  EXPECT_EQ(DialogBoxIndirectParam(t, nullptr, RecordingProc, 0), -1);
}

// A box over a dialog over a window: whichever way the box ends, the dialog
// is active again with the keyboard on the control that had it; the end of
// the dialog gives the window's field back its keys. Typing shows it.
TEST_F(controls, TheKeyboardComesBackWhereItWasWhenABoxEndsEveryWay) {
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "KeysOwner";
  RegisterClass(wc);
  RegisterControlClasses();
  const HWND window = CreateWindowEx(0, "KeysOwner", "Daten", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 500, 400,
                                     nullptr, 0);
  // The field, id 7, holds the focus before any dialog opens and must have it again at the end.
  const HWND field = CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 20, window, 7);
  SetFocus(field);
  struct Case {
    const char* way;
    std::function<void(HWND)> end;
  };
  const Case cases[] = {
      {"OK", [this](HWND box) { DialogKey(box, VK_RETURN); }},
      {"Esc", [this](HWND box) { DialogKey(box, VK_ESCAPE); }},
      {"Abbrechen", [this](HWND box) { ClickItem(box, IDCANCEL); }},
      {"the close box",
       [this](HWND box) {
         // CloseBoxRect is measured from the window frame; the frame's offset from the client
         // origin turns the box's centre into the client point that Click takes.
         const RECT r = CloseBoxRect(box);
         RECT frame;
         GetWindowRect(box, &frame);
         POINT origin{0, 0};
         ClientToScreen(box, &origin);
         Click(box, frame.left - origin.x + (r.left + r.right) / 2, frame.top - origin.y + (r.top + r.bottom) / 2);
       }},
      {"the program", [](HWND box) { EndDialog(box, IDCANCEL); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    // The dialog: the user types into its field and goes on to
    // "Abbrechen" (not the first tab stop); a box opens over it and ends.
    // Then Enter presses "Abbrechen", which has the keys again.
    Then([&] {
      const HWND dialog = ModalWindows().back();
      SendMessage(dialog, WM_NEXTDLGCTL, WPARAM(GetDlgItem(dialog, 201).id), 1);
      Type("ab");
      Key(VK_TAB);
      Key(VK_TAB);
      ASSERT_EQ(GetFocus(), GetDlgItem(dialog, IDCANCEL));
      Then([&] { c.end(ModalWindows().back()); }, "the box ends");
      DialogBoxIndirectParam(InputLike(), dialog, RecordingProc, 0);
      EXPECT_EQ(GetActiveWindow(), dialog);
      EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDCANCEL));
      EXPECT_EQ(GetDlgItemText(dialog, 201), "ab");
      Key(VK_RETURN);
    }, "the dialog");
    EXPECT_EQ(DialogBoxIndirectParam(InputLike(), window, RecordingProc, 0), IDCANCEL);
    EXPECT_EQ(GetActiveWindow(), window);
    EXPECT_EQ(GetFocus(), field);
  }
  // After all five rounds, the typed "x" reaches the window's field.
  Type("x");
  EXPECT_EQ(GetWindowText(field), "x");
}

TEST_F(controls, F1AsksTheParentForHelpWithTheControlsId) {
  const HWND d = Make(InputLike());
  // A captureless lambda cannot reach locals, so the ids go to a static vector, cleared first.
  static std::vector<int> ids;
  ids.clear();
  SetWindowLongPtr(d, GWLP_WNDPROC, reinterpret_cast<intptr_t>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                     if (m == WM_HELP) ids.push_back(reinterpret_cast<HELPINFO*>(l)->iCtrlId);
                     return DefDlgProc(h, m, w, l);
                   }));
  // The focus starts in the edit, so F1 asks for help with its id, 201.
  Key(VK_F1);
  EXPECT_EQ(ids, (std::vector<int>{201}));
}

TEST_F(controls, AnOwnerDrawnButtonIsDrawnByItsParentInEveryState) {
  platform::DialogTemplate t = InputLike();
  t.items.push_back({"Button", 3, "&Bild", 110, 18, 50, 14, kChild | BS_OWNERDRAW | WS_TABSTOP});
  const HWND d = Make(t);
  static std::vector<UINT> states;
  states.clear();
  SetWindowLongPtr(d, GWLP_WNDPROC, reinterpret_cast<intptr_t>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                     const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
                     if (m == WM_DRAWITEM && dis->CtlType == ODT_BUTTON && dis->CtlID == 3) states.push_back(dis->itemState);
                     return DefDlgProc(h, m, w, l);
                   }));
  const HWND button = GetDlgItem(d, 3);
  UpdateWindow(d);
  // The dialog gives a focused push button the default style, but the owner-drawn button keeps
  // BS_OWNERDRAW.
  SendMessage(d, WM_NEXTDLGCTL, WPARAM(button.id), 1);  // would make a push button look like the default
  EXPECT_EQ(GetWindowLongPtr(button, GWL_STYLE) & BS_TYPEMASK, LPARAM(BS_OWNERDRAW));
  UpdateWindow(d);
  POINT p{5, 5};
  ClientToScreen(button, &p);
  InjectMouse(p, MouseButton::kLeft, true);
  Settle();
  UpdateWindow(d);
  InjectMouse(p, MouseButton::kLeft, false);
  Settle();
  EnableWindow(button, false);
  UpdateWindow(d);
  // One paint for each state: plain, focused, pressed while focused, focused again after release,
  // and disabled, which also drops the focus.
  EXPECT_EQ(states, (std::vector<UINT>{0, ODS_FOCUS, ODS_FOCUS | ODS_SELECTED, ODS_FOCUS, ODS_DISABLED}));
  // Pressing and releasing inside the button gives one click.
  EXPECT_EQ(commands, (std::vector<int>{3}));
}

// The dialogs are put in a fixed state (a selected list item, two checks, a disabled button, a
// partly selected edit) and each is compared with a stored image under ZET_CONTROLS_TESTS_DIR.
TEST_F(controls, ControlKindsMatchTheirGoldens) {
  const HWND d = Make(Choices());
  const HWND list = GetDlgItem(d, 305);
  for (const char* t : {"Kunden", "Artikel", "Lager"}) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessage(list, LB_SETCURSEL, 1);
  CheckDlgButton(d, 302, BST_CHECKED);
  CheckDlgButton(d, 304, BST_CHECKED);
  EnableWindow(GetDlgItem(d, 2), false);
  EXPECT_TRUE(MatchesWindowGolden(d, ZET_CONTROLS_TESTS_DIR, "choices"));
  const HWND e = Make(InputLike());
  SetDlgItemText(e, 201, "Eingabe");
  SendDlgItemMessage(e, 201, EM_SETSEL, 2, 5);
  EXPECT_TRUE(MatchesWindowGolden(e, ZET_CONTROLS_TESTS_DIR, "input"));
}

}  // namespace
