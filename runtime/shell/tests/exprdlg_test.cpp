// The expression editor and the expression-error dialog, driven headless over
// the scripted engine: what the lists offer, the insertions and their undo,
// Enter in the lists, the check by mode and the error shown after a refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/tooltip.h"
#include "runtime/services/exprdlg.h"
#include "runtime/shell/tests/fake_engine.h"
#include "runtime/toolkit/tests/toolkit_ui.h"

using namespace shell;
using Strings = std::vector<std::string>;

namespace {

class exprdlg : public toolkittest::DialogTest {
 protected:
  // Each table is a file name with its columns, and each function group is a number with its
  // functions. The lists show only KUNDEN, ARTIKEL and LAGER (no .REL table, and no extensions).
  // The function list shows Abs, Day, Month and Upper, sorted; the other functions listed here do
  // not appear.
  void SetUp() override {
    DialogTest::SetUp();
    engine_.tables = {{"KUNDEN.DAT", {"NAME", "ORT", "PLZ"}},
                      {"KUNDEN.REL", {"1", "2"}},
                      {"ARTIKEL.DAT", {"NR", "BEZEICHNUNG"}},
                      {"LAGER.DBF", {"FACH"}}};
    engine_.functions = {{200, {"Day", "Month"}},
                         {201, {"Upper"}},
                         {203, {"Secret"}},
                         {207, {"Message", "NoDesc"}},
                         {220, {"Abs"}}};
    engine_.descriptions["Day"] = {0, 1, "Liefert den Tag des Monats eines Datums.", "", 0};
    engine_.descriptions["Month"] = {0, 1, "Liefert den Monat (1 bis 12) eines Datums.", "", 0};
    // Abs is given an empty help text, so the help label shows its name instead.
    engine_.descriptions["Upper"] = {0, 1, "Liefert den Text in Gro\xdf" "buchstaben.", "S S", 0};
    engine_.descriptions["Secret"] = {0, 0, "nicht in den Gruppen", "", 0};
    engine_.descriptions["Message"] = {0, 1, "Zeigt eine Meldung.", "X S", 0};
    engine_.descriptions["Abs"] = {0, 1, "", "R R", 0};
  }
  // Runs the editor over buffer; during runs inside its modal loop.
  int Run(char* buffer, uint16_t mode, const char* table, const std::function<void(win::HWND)>& during,
          const char* caption = "Ausdruck") {
    // The buffer is both the starting text and, after IDOK, the result. It must hold
    // kExpressionSize bytes.
    TExpressionDlg dialog(owner_, caption, table, mode);
    dialog.SetTransferBuffer(buffer, kExpressionSize);
    // during runs once the modal loop is up and receives the modal window, so it can act on the
    // live dialog before Execute returns.
    Then([this, during] { during(Modal()); });
    // Returns how the dialog ended, IDOK or IDCANCEL.
    return dialog.Execute();
  }
  static Strings Items(win::HWND box, win::UINT count, win::UINT get) {
    Strings items;
    // The count message is sent first, then each item is fetched by index into a 300-byte buffer.
    for (int i = 0, n = int(win::SendMessage(box, count)); i < n; ++i) {
      char text[300] = {};
      win::SendMessage(box, get, i, win::LPARAM(text));
      items.push_back(text);
    }
    return items;
  }
  static Strings ListItems(win::HWND d, int id) { return Items(win::GetDlgItem(d, id), win::LB_GETCOUNT, win::LB_GETTEXT); }
  static std::pair<int, int> Selection(win::HWND edit) {
    win::DWORD start = 0, end = 0;
    // EM_GETSEL fills start and end through the pointers, and equal values mean a bare caret.
    win::SendMessage(edit, win::EM_GETSEL, win::WPARAM(&start), win::LPARAM(&end));
    return {int(start), int(end)};
  }
  // BM_CLICK acts as a user click, so the button's command handler runs.
  void Press(win::HWND d, int id) { win::SendDlgItemMessage(d, id, win::BM_CLICK); }

  shelltest::FakeEngine engine_;
  shelltest::FakeEngineScope scope_{engine_};
};

TEST_F(exprdlg, TheListsOfferTablesWithoutRelationTablesTheirColumnsAndValueFunctionsSorted) {
  struct Case {
    const char* initialTable;
    int selected;
    Strings columns;
  };
  // No initial table selects the first entry. "artikel" finds ARTIKEL regardless of case. An empty
  // name or one that is not there selects nothing and leaves the columns empty.
  for (const Case& c : {Case{nullptr, 0, {"NAME", "ORT", "PLZ"}}, Case{"artikel", 1, {"NR", "BEZEICHNUNG"}},
                        Case{"", -1, {}}, Case{"FEHLT", -1, {}}}) {
    char buffer[kExpressionSize] = "";
    Run(buffer, kCheckExpression, c.initialTable, [&](win::HWND d) {
      const win::HWND tables = win::GetDlgItem(d, 201);
      EXPECT_EQ(Items(tables, win::CB_GETCOUNT, win::CB_GETLBTEXT), (Strings{"KUNDEN", "ARTIKEL", "LAGER"}));
      EXPECT_EQ(win::SendMessage(tables, win::CB_GETCURSEL), c.selected);
      EXPECT_EQ(ListItems(d, 204), c.columns);
      EXPECT_EQ(ListItems(d, 206), (Strings{"Abs", "Day", "Month", "Upper"}));
      EXPECT_EQ(win::GetDlgItemText(d, 102), "Abs");  // no help text: the name
      // The column list is filled without leaving a cursor open, both while the dialog runs and
      // after it closes.
      EXPECT_EQ(engine_.openCursors, 0);
      // Another table fills the columns; one that cannot be found keeps them.
      win::SendMessage(tables, win::CB_SETCURSEL, 2);
      // A selection set by message raises no notification, so CBN_SELCHANGE is sent by hand. The
      // same applies to the function list below.
      win::SendMessage(d, win::WM_COMMAND, win::MAKEWPARAM(201, win::CBN_SELCHANGE), win::LPARAM(tables.id));
      EXPECT_EQ(ListItems(d, 204), c.columns);  // "LAGER.DAT" is not open under that name
      win::SendMessage(tables, win::CB_SETCURSEL, 0);
      win::SendMessage(d, win::WM_COMMAND, win::MAKEWPARAM(201, win::CBN_SELCHANGE), win::LPARAM(tables.id));
      EXPECT_EQ(ListItems(d, 204), (Strings{"NAME", "ORT", "PLZ"}));
      // A function's description follows the selection, and the tool tip asks for it.
      const win::HWND functions = win::GetDlgItem(d, 206);
      win::SendMessage(functions, win::LB_SETCURSEL, 1);
      win::SendMessage(d, win::WM_COMMAND, win::MAKEWPARAM(206, win::LBN_SELCHANGE), win::LPARAM(functions.id));
      EXPECT_EQ(win::GetDlgItemText(d, 102), "Liefert den Tag des Monats eines Datums.");
      // A tool tip asking list 206 for its text gets the selected function's description.
      win::NMTTDISPINFO info;
      info.hdr.code = win::TTN_GETDISPINFO;
      win::SendMessage(d, win::WM_NOTIFY, 206, win::LPARAM(&info));
      ASSERT_NE(info.lpszText, nullptr);
      EXPECT_STREQ(info.lpszText, "Liefert den Tag des Monats eines Datums.");
      Key(win::VK_ESCAPE);
    });
    EXPECT_EQ(engine_.openCursors, 0);
  }
}

TEST_F(exprdlg, TheModeChoosesTheCheckAndTheComparisonButtons) {
  struct Case {
    uint16_t mode;
    const char* text;
    bool comparisons;
    Strings checks;
  };
  const Case cases[] = {
      {kCheckSelection, "NAME = 'A'", true, {"ZetTokenizeSelection NAME = 'A'"}},
      {kCheckExpression, "PLZ + 1", false, {"ZetCheckExpression PLZ + 1"}},
      {kCheckTokens, "ORT", false, {"ZetTokenize ORT"}},
      {kCheckExpression, "", false, {}},  // an empty text passes unchecked
      {0, "beliebig (", false, {}},
      {4, "beliebig (", false, {}},
  };
  for (const Case& c : cases) {
    engine_.checks.clear();
    char buffer[kExpressionSize] = "";
    std::strcpy(buffer, c.text);
    EXPECT_EQ(Run(buffer, c.mode, nullptr,
                  [&](win::HWND d) {
                    // Buttons 216 to 229 are enabled only for kCheckSelection. All other buttons
                    // between 210 and 239 are enabled in every mode.
                    for (int id = 210; id <= 239; ++id)
                      EXPECT_EQ(win::IsWindowEnabled(win::GetDlgItem(d, id)), c.comparisons || id < 216 || id > 229)
                          << c.mode << " " << id;
                    // The editor opens with focus in edit 240 and the caret at the start.
                    EXPECT_EQ(win::GetFocus(), win::GetDlgItem(d, 240));
                    EXPECT_EQ(Selection(win::GetDlgItem(d, 240)), std::make_pair(0, 0));
                    // Enter ends the dialog with IDOK in every mode. Only kCheckSelection,
                    // kCheckExpression and kCheckTokens run a check first, and each uses its own
                    // engine call.
                    Key(win::VK_RETURN);
                  }),
              win::IDOK)
        << c.mode;
    EXPECT_EQ(engine_.checks, c.checks) << c.mode;
    // The buffer comes back with the text unchanged.
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST_F(exprdlg, CharacterButtonsInsertWithBlanksBelow230AndUndoTakesBackExactlyTheInsertion) {
  struct Case {
    int id;
    std::string text;
    int caret;
  };
  // Buttons below 230 surround their word with blanks. 230 and 231 insert a pair with two blanks
  // inside and put the caret between them: "a(" plus a blank puts it at 3. Buttons from 232 up
  // insert bare characters, and 239 inserts quotes around a blank. In every case the caret ends at
  // the given position.
  const Case cases[] = {
      {210, "a + ", 4},        {214, "a div ", 6},  {223, "a von bis ", 10}, {226, "a \xe4hnlich ", 10},
      {229, "a nicht ", 8},    {230, "a(  )", 3},   {231, "a[  ]", 3},       {238, "a<", 2},
      {239, "a' '", 4},        {232, "a.", 2},      {237, "a\\", 2},
  };
  for (const Case& c : cases) {
    char buffer[kExpressionSize] = "";
    Run(buffer, kCheckSelection, nullptr, [&](win::HWND d) {
      const win::HWND edit = win::GetDlgItem(d, 240);
      Type("a");
      Press(d, c.id);
      EXPECT_EQ(win::GetWindowText(edit), c.text) << c.id;
      EXPECT_EQ(Selection(edit), std::make_pair(c.caret, c.caret)) << c.id;
      EXPECT_EQ(win::GetFocus(), edit);
      // Undo (101) removes exactly the insertion, leaving the typed "a".
      Press(d, 101);
      EXPECT_EQ(win::GetWindowText(edit), "a") << c.id;
      Key(win::VK_ESCAPE);
    });
  }
}

TEST_F(exprdlg, TypingAfterAnInsertionTurnsUndoIntoTheEditsOwnAndEnterInAListInserts) {
  char buffer[kExpressionSize] = "";
  EXPECT_EQ(Run(buffer, kCheckSelection, nullptr,
                [&](win::HWND d) {
                  const win::HWND edit = win::GetDlgItem(d, 240);
                  // The column button inserts the selected column, the first one when nothing else
                  // has been chosen.
                  Press(d, 205);  // "Spalte Einfg. >>"
                  EXPECT_EQ(win::GetWindowText(edit), "NAME");
                  Type("x");
                  // After typing, undo belongs to the edit and takes back only the "x", not the
                  // inserted column.
                  Press(d, 101);
                  EXPECT_EQ(win::GetWindowText(edit), "NAME");  // only the typed character
                  // Enter in the column list, the table box and the function list inserts.
                  win::SendMessage(win::GetDlgItem(d, 204), win::LB_SETCURSEL, 2);
                  win::SetFocus(win::GetDlgItem(d, 204));
                  // Enter in a list inserts its selection and sends focus back to the edit, here
                  // adding PLZ, the third column.
                  Key(win::VK_RETURN);
                  EXPECT_EQ(win::GetWindowText(edit), "NAMEPLZ");
                  EXPECT_EQ(win::GetFocus(), edit);
                  win::SetFocus(win::GetDlgItem(d, 201));
                  Key(win::VK_RETURN);
                  win::SetFocus(win::GetDlgItem(d, 206));
                  Key(win::VK_RETURN);
                  // Buttons 203 and 207 insert the table and the function again.
                  Press(d, 203);
                  Press(d, 207);
                  EXPECT_EQ(win::GetWindowText(edit), "NAMEPLZKUNDENAbsKUNDENAbs");
                  // Undo takes back only the last insertion, the function name.
                  Press(d, 101);
                  EXPECT_EQ(win::GetWindowText(edit), "NAMEPLZKUNDENAbsKUNDEN");
                  EXPECT_TRUE(MatchesWindowGolden(d, ZET_SHELL_TESTS_DIR, "expression_11001"));
                  Key(win::VK_RETURN);  // in the edit: the check, then the end
                }),
            win::IDOK);
  EXPECT_STREQ(buffer, "NAMEPLZKUNDENAbsKUNDEN");
  EXPECT_EQ(engine_.checks, Strings{"ZetTokenizeSelection NAMEPLZKUNDENAbsKUNDEN"});
}

// The error shows whole: a text of several lines (a job's file named in
// full) grows the dialog, and the expression and buttons move below it.
TEST_F(exprdlg, ARefusedCheckShowsTheErrorWithTheCaretAtTheFaultAndKeepsTheEditorOpen) {
  // A nonzero checkResult makes the check refuse the text. The error set here is what the error
  // dialog shows.
  struct Case {
    shell::TEngineError error;
    const char* shown;
    const char* golden;
  };
  const char* const kLong =
      "Illegales Zeichen in Zeile 3, Zeichen 3 (U+2192): /home/anwender/Projekte/Bestellungen/Auswertungen/"
      "Monatsabschluss/Lagerbestand/PFEIL.JOB, eingebunden aus /home/anwender/Projekte/Bestellungen/Auswertungen/"
      "MONAT.JOB";
  for (const Case& c : {Case{{-44, "Unbekannter Bezeichner: KUNDE"}, "Unbekannter Bezeichner: KUNDE",
                             "expression_error_11002"},
                        Case{{-7, ""}, "Fehler -7", nullptr},
                        Case{{-45, kLong}, kLong, "expression_error_long"}}) {
    engine_.checkResult = 7;
    engine_.checks.clear();
    char buffer[kExpressionSize] = "NAME = KUNDE";
    EXPECT_EQ(Run(buffer, kCheckSelection, "KUNDEN",
                  [&](win::HWND d) {
                    // The error and its position are set inside the loop, after the editor has
                    // opened. The text goes into the edit so that Enter checks exactly "NAME =
                    // KUNDE".
                    engine_.lastError = c.error;
                    engine_.errorPosition = {7, "NAME = KUNDE"};
                    win::SetWindowText(win::GetDlgItem(d, 240), "NAME = KUNDE");
                    // The handler is registered before the Enter that opens the error dialog. It
                    // runs once that dialog is the second modal window.
                    When([] { return win::ModalWindows().size() == 2; },
                         [&] {
                           const win::HWND e = Modal();
                           EXPECT_EQ(win::GetWindowText(e), "Bedingung");
                           // An empty error text is shown as "Fehler" followed by the code.
                           EXPECT_EQ(win::GetDlgItemText(e, 200), c.shown);
                           const win::HWND edit = win::GetDlgItem(e, 202);
                           EXPECT_EQ(win::GetWindowText(edit), "NAME = KUNDE");
                           EXPECT_EQ(win::GetFocus(), edit);
                           // The caret sits at the reported error position, 7, which is just
                           // before "KUNDE".
                           EXPECT_EQ(Selection(edit), std::make_pair(7, 7));
                           // The text's place is above the expression, the
                           // buttons inside the dialog.
                           win::RECT text{}, below{}, ok{}, inside{};
                           win::GetWindowRect(win::GetDlgItem(e, 200), &text);
                           win::GetWindowRect(edit, &below);
                           win::GetWindowRect(win::GetDlgItem(e, win::IDOK), &ok);
                           win::GetWindowRect(e, &inside);
                           EXPECT_LE(text.bottom, below.top);
                           EXPECT_LT(below.bottom, ok.top);
                           EXPECT_LT(ok.bottom, inside.bottom);
                           if (c.golden) {
                             EXPECT_TRUE(MatchesWindowGolden(e, ZET_SHELL_TESTS_DIR, c.golden));
                           }
                           Key(win::VK_RETURN);
                         });
                    // Enter in the edit runs the check. The refusal opens the error dialog, whose
                    // own Enter closes it, and the editor then stays open.
                    Key(win::VK_RETURN);
                    EXPECT_EQ(Modal(), d);  // the editor stays
                    EXPECT_EQ(win::GetFocus(), win::GetDlgItem(d, 240));
                    // Escape ends the editor with IDCANCEL.
                    Key(win::VK_ESCAPE);
                  },
                  "Bedingung"),
              win::IDCANCEL);
    EXPECT_EQ(engine_.checks, Strings{"ZetTokenizeSelection NAME = KUNDE"});
    EXPECT_EQ(engine_.lastError.code, 0);  // read once
  }
}

TEST_F(exprdlg, HelpOnAFunctionSearchesTheProgramsHelpFileForItsName) {
  char buffer[kExpressionSize] = "";
  // The help request is answered by the test instead of opening help, and it is logged.
  Answers().Help();
  Run(buffer, kCheckExpression, nullptr, [&](win::HWND d) {
    // Button 103 asks for help on the selected function, which is Abs, the first in the sorted
    // list.
    Press(d, 103);
    Key(win::VK_ESCAPE);
  });
  ASSERT_FALSE(Answers().Log().empty());
  const std::string& asked = Answers().Log().back();
  EXPECT_EQ(asked.substr(0, 6), "help: ");
  // The request names a .HLP file and the function's name as the search key.
  EXPECT_NE(asked.find(".HLP key Abs"), std::string::npos) << asked;
}

}  // namespace
