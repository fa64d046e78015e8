// The text edits and list boxes: the list edit's lines on plain texts, and the
// controls driven headless in dialogs.
#include "runtime/toolkit/kxedits.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/testing/ui.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxbtns.h"
#include "runtime/toolkit/kxdialogs.h"

namespace {

using namespace kxctl;

TEST(ListEditLines, ListsBecomeLinesAndReadBackAsTheyWere) {
  struct Case {
    const char* list;
    const char* lines;
  } cases[] = {
      {"", ""},
      {"a;b;c", "a\r\nb\r\nc"},
      {"a;;b", "a\r\n\r\nb"},
      {"a;b;", "a\r\nb\r\n"},
      {";", "\r\n"},
  };
  for (const Case& c : cases) {
    // Each list and its lines convert both ways: ';' becomes CR LF, empty fields survive as empty
    // lines, and a trailing ';' survives as a trailing line break.
    EXPECT_EQ(ListToLines(c.list, ';'), c.lines) << c.list;
    EXPECT_EQ(LinesToList(c.lines, ';'), c.list) << c.list;
  }
  // What a user types: lines x and y; a carriage return at the very end.
  EXPECT_EQ(LinesToList("x\r\ny", ';'), "x;y");
  // A lone CR at the end separates like CR LF, giving the trailing ';'.
  EXPECT_EQ(LinesToList("x\r", ';'), "x;");
}

// Fixture that gives each UI test a fresh TKxApplication and destroys it before the UI harness
// tears down.
class kxedits_ui : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    app_ = std::make_unique<kxapp::TKxApplication>("QMK Runtime Kernel");
  }
  void TearDown() override {
    // The application goes before UiTest::TearDown, so it is gone before the harness it ran on.
    app_.reset();
    UiTest::TearDown();
  }
  // The topmost modal window, or a null handle when none is open.
  win::HWND Modal() { return win::ModalWindows().empty() ? win::HWND() : win::ModalWindows().back(); }
  std::unique_ptr<kxapp::TKxApplication> app_;
};

TEST_F(kxedits_ui, ADoubleClickInTheSingleListboxEndsTheDialogAsOk) {
  kxdlg::TCenteredDlg dialog(nullptr, 11701, "Tabelle wählen", 0);
  auto* list = new TSingleListbox(&dialog, 200);
  // The callback fills the list through its window handle, so it runs while the dialog's controls
  // exist.
  Then([&] {
    for (const char* t : {"Kunden", "Artikel"}) list->AddString(t);
    const win::HWND h = list->GetHandle();
    // Two clicks at the same point 100 ms apart form a double-click, which ends the dialog with
    // IDOK.
    Click(h, 5, 3);
    Clock().Advance(100);
    Click(h, 5, 3);
  });
  EXPECT_EQ(dialog.Execute(), win::IDOK);
}

TEST_F(kxedits_ui, TabStopsAreCopiedAndOnlyThePositionalFormAddsTheStyle) {
  kxdlg::TCenteredDlg dialog(nullptr, 11701, "Spalten", 0);
  std::vector<int32_t> stops{20, 40, 60};
  auto* fromResource = new TTabbedListBox(&dialog, 200, stops.data(), 3);
  auto* positional = new TTabbedListBox(&dialog, 300, 2, 2, 60, 40, stops.data(), 2);
  // Overwriting the caller's array after construction shows that both listboxes copied the stops;
  // the positional form copies only the count it was given.
  stops.assign({1, 1, 1});
  EXPECT_EQ(fromResource->TabStops, (std::vector<int32_t>{20, 40, 60}));
  EXPECT_EQ(positional->TabStops, (std::vector<int32_t>{20, 40}));
  ASSERT_TRUE(dialog.Create());
  // LBS_USETABSTOPS: set on the listbox made with position and size, not on the one made from an
  // id alone.
  constexpr win::DWORD kUseTabStops = 0x80;
  EXPECT_EQ(win::GetWindowLongPtr(fromResource->GetHandle(), win::GWL_STYLE) & kUseTabStops, 0);
  EXPECT_EQ(win::GetWindowLongPtr(positional->GetHandle(), win::GWL_STYLE) & kUseTabStops, kUseTabStops);
}

TEST_F(kxedits_ui, TheListEditShowsOneItemALineReadsThemBackAndLeavesTabToTheDialog) {
  kxdlg::TCenteredDlg dialog(nullptr, 11702, "Liste", 0);
  // A list edit with separator ';' whose transfers move 40 bytes, as the checks below show.
  auto* edit = new TListEdit(&dialog, 300, 7, 40, 150, 40, 40, ';');
  auto* plain = new fw::TEdit(&dialog, 301, "", 7, 90, 150, 20, 40);
  // A plain multi-line edit gives the contrast for Tab handling.
  plain->Attr.Style |= win::ES_MULTILINE;
  Then([&] {
    const win::HWND h = edit->GetHandle();
    // A multi-line edit wants Tab while Ctrl is held; the list edit never does.
    win::InjectKey(win::VK_CONTROL, true);
    Settle();
    EXPECT_NE(win::SendMessage(plain->GetHandle(), win::WM_GETDLGCODE) & win::DLGC_WANTTAB, 0);
    EXPECT_EQ(win::SendMessage(h, win::WM_GETDLGCODE) & win::DLGC_WANTTAB, 0);
    win::InjectKey(win::VK_CONTROL, false);
    Settle();
    struct Case {
      const char* list;
      int lines;
    } cases[] = {{"", 1}, {"a;;b", 3}, {"a;b;", 3}, {"a;b;c", 3}};
    for (const Case& c : cases) {
      char buffer[40];
      std::strcpy(buffer, c.list);
      // SetData shows the list as lines and, like GetData, reports 40 bytes moved.
      EXPECT_EQ(edit->Transfer(buffer, fw::TTransferDirection::SetData), 40u);
      EXPECT_STREQ(buffer, c.list);  // the caller's buffer is unchanged
      // An empty list is one empty line, and a trailing ';' adds an empty last line, so "a;b;" has
      // three lines like "a;b;c".
      EXPECT_EQ(win::SendMessage(h, win::EM_GETLINECOUNT), c.lines) << c.list;
      // Filling the buffer with 'q' first proves that GetData writes the whole list and its
      // terminator.
      std::memset(buffer, 'q', sizeof buffer);
      EXPECT_EQ(edit->Transfer(buffer, fw::TTransferDirection::GetData), 40u);
      EXPECT_STREQ(buffer, c.list);
    }
    // Lines typed by the user.
    win::SetWindowText(h, "");
    win::SetFocus(h);
    Type("x");
    win::SendMessage(h, win::WM_CHAR, '\r');  // a line break (Enter alone presses the default button)
    Type("y");
    char buffer[40];
    edit->Transfer(buffer, fw::TTransferDirection::GetData);
    EXPECT_STREQ(buffer, "x;y");
    // Tab leaves the list edit for the next control instead of being typed.
    Key(win::VK_TAB);
    EXPECT_NE(win::GetFocus(), h);
    // A text longer than the limit is cut when read.
    win::SetWindowText(h, std::string(60, 'z'));
    edit->Transfer(buffer, fw::TTransferDirection::GetData);
    // Sixty characters come back as 39 and a terminator, filling the 40-byte transfer.
    EXPECT_EQ(std::string(buffer), std::string(39, 'z'));
    Key(win::VK_ESCAPE);
  });
  EXPECT_EQ(dialog.Execute(), win::IDCANCEL);
}

TEST_F(kxedits_ui, TheBigEditIsMadeAsAskedAndTheWinButtonOnTheSystemsClass) {
  fw::TWindow host(nullptr, "Notizen");
  host.Attr.Style = win::WS_POPUP | win::WS_VISIBLE;
  host.Attr.W = 300, host.Attr.H = 200;
  // The last argument chooses multi-line; both edits get ES_NOHIDESEL.
  auto* single = new TBigEdit(&host, 100, "Zeile", 5, 5, 200, 20, false);
  auto* multi = new TBigEdit(&host, 101, "eins\r\nzwei", 5, 30, 200, 60, true);
  auto* button = new TWinButton(&host, 102, "&Los", 5, 100, 60, 20);
  ASSERT_TRUE(host.Create());
  const struct {
    TBigEdit* edit;
    win::DWORD multiline;
    int lines;
  } cases[] = {{single, 0, 1}, {multi, win::ES_MULTILINE, 2}};
  for (const auto& c : cases) {
    const win::DWORD style = win::DWORD(win::GetWindowLongPtr(c.edit->GetHandle(), win::GWL_STYLE));
    EXPECT_EQ(style & win::ES_NOHIDESEL, win::ES_NOHIDESEL);
    EXPECT_EQ(style & win::ES_MULTILINE, c.multiline);
    EXPECT_EQ(win::SendMessage(c.edit->GetHandle(), win::EM_GETLINECOUNT), c.lines);
  }
  // TWinButton is made on the system's Button class.
  EXPECT_EQ(win::GetClassName(button->GetHandle()), "Button");
  // A click on the button reaches the host as exactly one WM_COMMAND.
  auto& spy = Spy(host.GetHandle());
  Click(button->GetHandle(), 3, 3);
  EXPECT_EQ(spy.Messages({win::WM_COMMAND}).size(), 1u);
}

}  // namespace
