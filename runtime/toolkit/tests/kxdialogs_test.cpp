// The dialog base, the simple dialogs, the application's message boxes and
// help contexts, the numeric edits and the browse buttons, driven headless.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/ui.h"
#include "runtime/toolkit/tests/toolkit_ui.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxbrowse.h"
#include "runtime/toolkit/kxdialogs.h"
#include "runtime/toolkit/kxnumedit.h"
#include "runtime/toolkit/kxutil.h"

using namespace kxdlg;

namespace {

// Every test here takes its owner window, application, scripted answers and input helpers from
// DialogTest, since this fixture adds nothing of its own.
class kxdialogs : public toolkittest::DialogTest {};

// --- 4.127: the input dialog, centring, help, disabling the top ---

TEST_F(kxdialogs, InputDialog11702FocusesItsEditSkipsDisabledButtonsAndEndsWithEnterOrEsc) {
  // Each case names the key that ends the dialog, the result Execute must return, and what the
  // caller's buffer must hold afterwards.
  struct Case {
    win::UINT key;
    int result;
    const char* buffer;
  };
  // Enter returns IDOK and copies the typed "Meier" into the buffer. Escape returns IDCANCEL and
  // leaves the starting "alt" untouched. The buffer has one byte more than the limit of 20 that is
  // passed.
  for (const Case& c : {Case{win::VK_RETURN, win::IDOK, "Meier"}, Case{win::VK_ESCAPE, win::IDCANCEL, "alt"}}) {
    char buffer[21] = "alt";
    TInputStringDlg dialog(owner_, "Kunde suchen", "Name des Kunden:", buffer, 20, 0);
    // The lambda runs while Execute below is inside the modal dialog. It has to end the dialog
    // with a key, or Execute would not return.
    Then([&] {
      const win::HWND d = Modal();
      // Control 201 is the edit and 200 the prompt; the edit has the focus as soon as the dialog
      // opens.
      EXPECT_EQ(win::GetFocus(), win::GetDlgItem(d, 201));
      EXPECT_EQ(win::GetDlgItemText(d, 200), "Name des Kunden:");
      EXPECT_EQ(win::GetWindowText(d), "Kunde suchen");
      EXPECT_FALSE(win::IsWindowEnabled(owner_->GetHandle()));
      // With OK (1) disabled, Tab from the edit lands on Cancel (2), so the tab order skips
      // disabled buttons. OK is enabled again before the closing key so that Enter can reach IDOK.
      win::EnableWindow(win::GetDlgItem(d, 1), false);
      Key(win::VK_TAB);
      EXPECT_EQ(win::GetFocus(), win::GetDlgItem(d, 2));
      Key(win::VK_TAB);
      win::EnableWindow(win::GetDlgItem(d, 1), true);
      // The second Tab brings the focus back to the edit. The typed text replaces "alt" rather
      // than being added to it, as the Enter case's buffer shows.
      Type("Meier");
      Key(c.key);
    });
    EXPECT_EQ(dialog.Execute(), c.result);
    EXPECT_STREQ(buffer, c.buffer);
    // Execute enables the owner again once the dialog is gone.
    EXPECT_TRUE(win::IsWindowEnabled(owner_->GetHandle()));
  }
}

// A null caption is allowed; the rendered window is compared with the stored image "input_11702".
TEST_F(kxdialogs, InputDialog11702MatchesItsGolden) {
  char buffer[21] = "Eingabe";
  TInputStringDlg dialog(owner_, nullptr, "Bitte Namen eingeben:", buffer, 20, 0);
  Then([&] {
    EXPECT_TRUE(MatchesWindowGolden(Modal(), ZET_TOOLKIT_TESTS_DIR, "input_11702"));
    Key(win::VK_ESCAPE);
  });
  dialog.Execute();
}

// Only mode 1 sets '*' as the password character; modes 0 and 2 leave it at 0. Enter with nothing
// typed keeps the buffer's text.
TEST_F(kxdialogs, OnlyPasswordModeOneMasksTheInput) {
  for (int16_t mode : {0, 1, 2}) {
    char buffer[9] = "geheim";
    TInputStringDlg dialog(owner_, "Kennwort", "Kennwort:", buffer, 8, mode);
    Then([&] {
      EXPECT_EQ(win::SendDlgItemMessage(Modal(), 201, win::EM_GETPASSWORDCHAR), mode == 1 ? '*' : 0) << mode;
      Key(win::VK_RETURN);
    });
    EXPECT_EQ(dialog.Execute(), win::IDOK);
    EXPECT_STREQ(buffer, "geheim");
  }
}

// A dialog is centred even when it is larger than the screen, and its position is not clamped to
// the screen.
TEST_F(kxdialogs, DialogsAreCentredOnTheScreenEvenWhenLargerThanIt) {
  for (const auto& size : {std::pair{1024, 768}, std::pair{200, 50}}) {
    const int w = size.first, h = size.second;
    win::SetScreenSize(w, h);
    char buffer[21] = "";
    TInputStringDlg dialog(owner_, "Zentriert", "", buffer, 20, 0);
    Then([&] {
      win::RECT r;
      win::GetWindowRect(Modal(), &r);
      // The left edge is (screen width - window width) / 2. For a 300-pixel window on the
      // 200-pixel screen this gives (200 - 300) / 2 = -50, hence the negative check below.
      EXPECT_EQ(r.left, (w - (r.right - r.left)) / 2);
      EXPECT_EQ(r.top, (h - (r.bottom - r.top)) / 2);
      if (w == 200) { EXPECT_LT(r.left, 0); }
      Key(win::VK_ESCAPE);
    });
    dialog.Execute();
  }
  // The screen size is reset so that later tests see the default 1024 x 768 again.
  win::SetScreenSize(1024, 768);
}

// The owner records each help context it receives, in order. F1 in the input dialog gives 11702 +
// 10000 = 21702. The list dialog's Help button gives 0 + 10000, because that dialog's help id is
// 0.
TEST_F(kxdialogs, HelpCarriesTheDialogsHelpIdPlus10000UnlessAContextIsSet) {
  char buffer[21] = "";
  TInputStringDlg input(owner_, "Hilfe", "", buffer, 20, 0);
  Then([&] {
    Key(win::VK_F1);  // in the edit
    win::HELPINFO preset;
    preset.dwContextId = 77;
    // A WM_HELP whose HELPINFO already carries a context of 77 passes that context through
    // unchanged.
    win::SendMessage(Modal(), win::WM_HELP, 0, reinterpret_cast<win::LPARAM>(&preset));
    Key(win::VK_ESCAPE);
  });
  input.Execute();
  TListDlg list(owner_, "Liste");
  Then([&] {
    win::SendDlgItemMessage(Modal(), win::IDHELP, win::BM_CLICK);
    Key(win::VK_ESCAPE);
  });
  list.Execute();
  EXPECT_EQ(owner_->contexts, (std::vector<uintptr_t>{21702, 77, 10000}));
}

// The strings are added inside the lambda because the list box exists only once the dialog is up.
// Two clicks on the same spot count as a double click, which confirms the dialog with IDOK.
TEST_F(kxdialogs, ListDialogConfirmsADoubleClickAndMatchesItsGolden) {
  TListDlg list(owner_, "Tabelle w\xe4hlen");
  Then([&] {
    for (const char* t : {"Kunden", "Artikel", "Lager"}) list.ListBox->AddString(t);
    EXPECT_TRUE(MatchesWindowGolden(Modal(), ZET_TOOLKIT_TESTS_DIR, "list_11701"));
    const win::HWND box = win::GetDlgItem(Modal(), 200);
    win::RECT r;
    win::GetClientRect(box, &r);
    Click(box, 5, 3);
    Click(box, 5, 3);
  });
  EXPECT_EQ(list.Execute(), win::IDOK);
}

// ExecuteDisablingTop puts the owner back into whatever state it had before, instead of always
// enabling it.
TEST_F(kxdialogs, ExecuteDisablingTopLeavesADisabledTopWindowDisabled) {
  for (bool enabledBefore : {true, false}) {
    win::EnableWindow(owner_->GetHandle(), enabledBefore);
    char buffer[21] = "";
    TInputStringDlg dialog(owner_, "Top", "", buffer, 20, 0);
    Then([&] {
      EXPECT_FALSE(win::IsWindowEnabled(owner_->GetHandle()));
      Key(win::VK_ESCAPE);
    });
    EXPECT_EQ(dialog.ExecuteDisablingTop(), win::IDCANCEL);
    EXPECT_EQ(win::IsWindowEnabled(owner_->GetHandle()), enabledBefore);
  }
}

// --- 4.133: message boxes and help contexts ---

TEST_F(kxdialogs, MessageBoxTextsAreCutAndHelpIdsAddTheHelpButton) {
  // The 600-character string is longer than both limits: the text is cut to 511 characters and the
  // caption to 40.
  const std::string long600(600, 'x');
  struct Case {
    kxapp::TextOrId text, caption;
    uint16_t helpId;
    size_t textLength, captionLength;
  };
  // A numeric text or caption is loaded as a string resource. An id with no string behind it, such
  // as 59999, yields an empty text.
  const Case cases[] = {
      {long600.c_str(), "Titel", 0, 511, 5},
      {"kurz", long600.c_str(), 5, 4, 40},
      {53803u, 53801u, 0, std::strlen("Bitte geben Sie eine Zahl ein."), std::strlen("Zahl eingeben")},
      {59999u, "leer", 0, 0, 4},  // a missing string shows an empty text
  };
  for (const Case& c : cases) {
    // The answer is queued before the box asks for it.
    Answers().MessageBox(win::IDOK);
    EXPECT_EQ(kxapp::AppMessageBox(owner_->GetHandle(), c.text, c.caption, win::MB_ICONSTOP, c.helpId), win::IDOK);
    const dialogs::MessageBoxRequest& r = Answers().LastMessageBox();
    EXPECT_EQ(r.text.size(), c.textLength);
    EXPECT_EQ(r.caption.size(), c.captionLength);
    // MB_TASKMODAL is always added, and MB_HELP is added only for a nonzero help id.
    EXPECT_EQ(r.type, win::MB_ICONSTOP | win::MB_TASKMODAL | (c.helpId ? win::MB_HELP : 0));
    EXPECT_EQ(r.helpId, c.helpId);
    // No owner reaches the request, even though AppMessageBox is given the owner's handle.
    EXPECT_FALSE(r.owner);
  }
  // Showing the boxes leaves no help context set behind them.
  EXPECT_EQ(app_->GetHelpContext(), 0);
}

// Only the first integer conversion (%d, %ld, %x, %u) consumes the argument. %s and any later
// conversion stay as literal text, while %% becomes a single %. The result is capped at 511
// characters, so the %d after 600 letters is cut away.
TEST(kxapp, FormattingTakesOneArgumentAndIsBounded) {
  struct Case {
    std::string format, shown;
  };
  const Case cases[] = {
      {"%d S\xe4tze", "42 S\xe4tze"},   {"%5ld|", "   42|"},       {"%x %d", "2a %d"},
      {"%s und %d", "%s und 42"},       {"100%% %u", "100% 42"},     {"ohne", "ohne"},
      {std::string(600, 'a') + "%d", std::string(511, 'a')},
  };
  for (const Case& c : cases) EXPECT_EQ(kxapp::FormatOneArgument(c.format, 42), c.shown) << c.format;
}

// Answers every box; the first one opens a second inside it.
class NestingProvider : public dialogs::InteractionProvider {
 public:
  // The provider records the application's help context on entry and on exit. Only the first call
  // opens a nested box, which keeps the recursion to one level.
  void MessageBox(dialogs::MessageBoxRequest& r) override {
    contexts.push_back(kxapp::CurrentKxApplication()->HelpContext);
    if (contexts.size() == 1) kxapp::ShowMessageBox(nullptr, "innen", "", 0, 9);
    contexts.push_back(kxapp::CurrentKxApplication()->HelpContext);
    r.answer = win::IDOK;
  }
  std::vector<int> contexts;
};

// The expected contexts {4, 9, 9, 4} trace the calls. The outer box sees 4, the inner box sees 9
// on entry and exit, and the outer box sees 4 again once the inner one has restored it.
TEST_F(kxdialogs, NestedBoxesRestoreTheHelpContextInReverse) {
  NestingProvider nesting;
  dialogs::SetInteractionProvider(&nesting);
  kxapp::ShowMessageBox(nullptr, "aussen", "", 0, 4);
  // The fixture's own provider is put back for the later tests.
  dialogs::SetInteractionProvider(&Answers());
  EXPECT_EQ(nesting.contexts, (std::vector<int>{4, 9, 9, 4}));
  EXPECT_EQ(app_->GetHelpContext(), 0);
}

// ExecuteDialog sets the context to 10000 + 5 while the dialog runs. It writes 5 into HelpId only
// when the dialog's own HelpId is 0, then clears the context and restores the owner's enabled
// state.
TEST_F(kxdialogs, ExecuteDialogSetsTheContextAndFillsOnlyAnEmptyHelpId) {
  struct Case {
    uint32_t ownHelpId;
    bool topEnabled;
    uint32_t helpIdAfter;
  };
  // The cases are: own id 7 is kept, own id 0 becomes 5, and a disabled owner stays disabled.
  for (const Case& c : {Case{7, true, 7}, Case{0, true, 5}, Case{7, false, 7}}) {
    win::EnableWindow(owner_->GetHandle(), c.topEnabled);
    TCenteredDlg dialog(owner_, 11702, "Dialog", c.ownHelpId);
    Then([&] {
      EXPECT_EQ(app_->GetHelpContext(), 10005);
      EXPECT_FALSE(win::IsWindowEnabled(owner_->GetHandle()));
      Key(win::VK_ESCAPE);
    });
    EXPECT_EQ(kxapp::ExecuteDialog(&dialog, 5), win::IDCANCEL);
    EXPECT_EQ(dialog.HelpId, c.helpIdAfter);
    EXPECT_EQ(app_->GetHelpContext(), 0);
    EXPECT_EQ(win::IsWindowEnabled(owner_->GetHandle()), c.topEnabled);
  }
  // A window without a parent is its own topmost parent.
  EXPECT_EQ(kxapp::GetTopMostParent(owner_), owner_);
}

// The help file name is built from the test program's name with ".HLP" on the end.
TEST(kxapp, TheHelpFileIsTheProgramsNameWithHlp) {
  const std::string name = kxapp::TKxApplication::HelpFileName();
  EXPECT_EQ(name.substr(name.size() - 4), ".HLP");
  EXPECT_NE(name.find("toolkit_tests"), std::string::npos);
}

// The first scripted help answer (true) serves the context request and the second (false) serves
// command 3, which is logged as "contents". A single successful call is enough to set HelpUsed.
TEST_F(kxdialogs, TheApplicationsHelpAsksTheViewerAndClosesItAtTheEnd) {
  const std::string file = kxapp::TKxApplication::HelpFileName();
  Answers().Help(true).Help(false);
  EXPECT_TRUE(app_->ShowHelp(kxapp::HELP_CONTEXT, 10005));
  EXPECT_FALSE(app_->ShowHelp(3, 0));
  EXPECT_TRUE(app_->HelpUsed);
  // Destroying the application sends the viewer a quit. A fresh application is then created so the
  // fixture still has one.
  app_.reset();  // the end of the program closes the help
  app_ = std::make_unique<kxapp::TKxApplication>("QMK Runtime Kernel");
  EXPECT_EQ(Answers().Log(), (std::vector<std::string>{"help: " + file + " context 10005", "help: " + file + " contents",
                                                       "help: " + file + " quit"}));
}

// --- 4.121: numeric edits ---

class NumberHost : public fw::TWindow {
 public:
  NumberHost() : fw::TWindow(nullptr, "Zahlen") {
    Attr.X = 50, Attr.Y = 50, Attr.W = 300, Attr.H = 200;
    Attr.Style = win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE;
  }
};

// The cases show how each edit reads its text. An empty field reads as Min minus one step: 0 for
// 1..99, -32769 for the 16-bit minimum (so the value is held wider than 16 bits), and -0.01 at two
// decimals. A non-number reads as Max + 1 (100). "70000" is not wrapped to 16 bits. The integer
// edit truncates "12.7" to 12 even while the separator is ','. The decimal edit reads only the
// first 19 characters. The range message prints the bounds with '.' at the edit's decimals.
TEST_F(kxdialogs, NumericEditsReadValidateAndReport) {
  enum Kind { kInt, kLong, kDecimal };
  struct Case {
    const char* what;
    Kind kind;
    double min, max;
    int decimals;
    const char* text;
    double value;
    bool valid;
    const char* message;  // "" for none
  };
  const Case cases[] = {
      {"empty, not allowed", kInt, 1, 99, 0, "", 0, false, "Feld darf nicht leer bleiben."},
      {"above the range", kInt, 1, 99, 0, "150", 150, false, "Wert muss zwischen 1 und 99 liegen."},
      {"no number", kInt, 1, 99, 0, "abc", 100, false, "Bitte geben Sie eine Zahl ein."},
      {"beyond 16 bits", kInt, 1, 99, 0, "70000", 70000, false, "Wert muss zwischen 1 und 99 liegen."},
      {"a real is truncated", kInt, 1, 99, 0, "12.7", 12, true, ""},
      {"a bound at the type's limit", kInt, -32768, 32767, 0, "", -32769, false, "Feld darf nicht leer bleiben."},
      {"the smallest long", kLong, INT32_MIN, 0, 0, "-2147483648", INT32_MIN, true, ""},
      {"long out of range", kLong, 0, 10, 0, "11", 11, false, "Wert muss zwischen 0 und 10 liegen."},
      {"decimal empty", kDecimal, 0, 5, 2, "", -0.01, false, "Feld darf nicht leer bleiben."},
      {"decimal bounds with a point", kDecimal, 0, 5, 1, "7,5", 7.5, false, "Wert muss zwischen 0.0 und 5.0 liegen."},
      {"decimal reads 19 characters", kDecimal, 0, 1e30, 0, "12345678901234567895", 1234567890123456789.0, true, ""},
  };
  // DecimalSeparator is shared global state, so it is saved and restored around the test.
  const char saved = kxutil::DecimalSeparator;
  kxutil::DecimalSeparator = ',';
  for (const Case& c : cases) {
    NumberHost host;
    kxnum::TNumberEdit* edit = nullptr;
    if (c.kind == kInt) edit = new kxnum::TIntEdit(&host, 10, 5, 5, 100, 20, int16_t(c.min), int16_t(c.max), false);
    else if (c.kind == kLong) edit = new kxnum::TLongIntEdit(&host, 10, 5, 5, 100, 20, int32_t(c.min), int32_t(c.max), false);
    else edit = new kxnum::TDecimalEdit(&host, 10, 5, 5, 100, 20, int16_t(c.decimals), c.min, c.max, false);
    ASSERT_TRUE(host.Create());
    edit->SetText(c.text);
    double value = 0;
    if (c.kind == kInt) value = static_cast<kxnum::TIntEdit*>(edit)->GetValue();
    else if (c.kind == kLong) value = double(static_cast<kxnum::TLongIntEdit*>(edit)->GetValue());
    else value = static_cast<kxnum::TDecimalEdit*>(edit)->GetValue();
    EXPECT_DOUBLE_EQ(value, c.value) << c.what;
    // An answer is queued only when a message is expected, and IfText ties it to that exact text.
    if (*c.message) Answers().MessageBox(win::IDOK).IfText(c.message);
    // The focus is moved away first, so the check below shows that a failed CanClose puts the
    // focus back on the edit.
    win::SetFocus(host.GetHandle());
    EXPECT_EQ(edit->CanClose(), c.valid) << c.what;
    if (*c.message) {
      EXPECT_EQ(Answers().LastMessageBox().caption, "Zahl eingeben") << c.what;
      // 0x30 is the Windows exclamation icon; the low byte carries no button bits, which means a
      // plain OK box.
      EXPECT_EQ(Answers().LastMessageBox().type & 0xFF, 0x30u) << c.what;
      EXPECT_EQ(win::GetFocus(), edit->GetHandle()) << c.what;
    }
  }
  kxutil::DecimalSeparator = saved;
}

// Each class has its own value that shows as an empty field. For the long edit with Min 0 it is -1
// (Min - 1), while -5 is still written out. For the int edit with Max 99 it is 100 (Max + 1).
TEST_F(kxdialogs, NumericEditsWriteStepAndAnswerTheirMessages) {
  const char saved = kxutil::DecimalSeparator;
  kxutil::DecimalSeparator = ',';
  NumberHost host;
  auto* small = new kxnum::TIntEdit(&host, 10, 5, 5, 100, 20, 1, 99, false);
  auto* big = new kxnum::TLongIntEdit(&host, 11, 5, 30, 100, 20, 0, 1000, false);
  auto* real = new kxnum::TDecimalEdit(&host, 12, 5, 55, 100, 20, 1, 0, 10.05, false);
  ASSERT_TRUE(host.Create());
  // Writing: each class's own rule for an empty field.
  big->SetValue(-1);
  EXPECT_EQ(big->GetText(), "");
  big->SetValue(-5);
  EXPECT_EQ(big->GetText(), "-5");
  small->SetValue(100);
  EXPECT_EQ(small->GetText(), "");
  real->SetValue(2.5);
  EXPECT_EQ(real->GetText(), "2,5");
  // Stepping by the keys and the scroll arrows.
  small->SetValue(5);
  small->ClearModify();
  win::SetFocus(small->GetHandle());
  Type("-");
  EXPECT_EQ(small->GetText(), "4");
  EXPECT_TRUE(small->IsModified());
  small->SetValue(1);
  Type("-");
  EXPECT_EQ(small->GetText(), "1");
  EXPECT_EQ(Display().Beeps(), 1);
  small->SetText("");
  win::SendMessage(small->GetHandle(), win::WM_VSCROLL, kxnum::SB_LINEUP, 0);
  // Scrolling up from an empty field starts at Min.
  EXPECT_EQ(small->GetText(), "1");  // empty + up gives Min
  real->SetValue(10.0);
  win::SendMessage(real->GetHandle(), win::WM_VSCROLL, kxnum::SB_LINEUP, 0);
  // Stepping up from 10.0 at one decimal gives 10.1, which is above Max 10.05 and is not clamped.
  EXPECT_EQ(real->GetText(), "10,1");  // above Max, not clamped
  // The private messages; the decimal edit's roles are swapped.
  EXPECT_EQ(win::SendMessage(small->GetHandle(), kxnum::WM_NUMSET, 0, win::MAKELPARAM(7, 1)), 1);
  EXPECT_EQ(win::SendMessage(small->GetHandle(), kxnum::WM_NUMGET), 7);
  double out = 0, in = 3.5;
  // The decimal edit swaps the roles: WM_NUMGET stores *lParam (3.5) into the edit, and WM_NUMSET
  // writes the edit's value into *lParam.
  win::SendMessage(real->GetHandle(), kxnum::WM_NUMGET, 0, reinterpret_cast<win::LPARAM>(&in));
  win::SendMessage(real->GetHandle(), kxnum::WM_NUMSET, 0, reinterpret_cast<win::LPARAM>(&out));
  EXPECT_EQ(out, 3.5);
  // Transfer sizes 2, 4, 8 in creation order.
  uint8_t buffer[14] = {};
  host.SetTransferBuffer(buffer, sizeof buffer);
  EXPECT_TRUE(host.TransferData(fw::TTransferDirection::GetData));
  int16_t s;
  std::memcpy(&s, buffer, 2);
  EXPECT_EQ(s, 7);
  double d;
  std::memcpy(&d, buffer + 6, 8);
  EXPECT_EQ(d, 3.5);
  kxutil::DecimalSeparator = saved;
}

// --- 4.123: browse buttons ---

class BrowseDialog : public fw::TDialog {
 public:
  // The buttons take ids 1 and 2 in resource 11702, so the browse button sits where OK would be.
  BrowseDialog(fw::TWindow* parent, fw::TOpenSaveData* data, bool dirOnly) : fw::TDialog(parent, 11702) {
    edit = new fw::TEdit(this, 201, 260);
    browse = new kxbrowse::TBrowseButton(this, 1, data, edit, dirOnly);
    folder = new kxbrowse::TFolderBtn(this, 2, edit);
  }
  fw::TEdit* edit;
  kxbrowse::TBrowseButton* browse;
  kxbrowse::TFolderBtn* folder;
};

// The dialog starts in the directory part of the edit's text, including the trailing backslash,
// and passes it as both initialDir and fileName. A directory-only button writes just the directory
// of the choice, a cancel keeps the old text, and empty text gives an empty start.
TEST_F(kxdialogs, BrowseButtonStartsInTheEditsDirectoryAndWritesTheChoice) {
  struct Case {
    const char* text;
    bool dirOnly, cancel;
    const char* start;
    const char* after;
  };
  const Case cases[] = {
      {"C:\\DATA\\KUNDEN.DAT", false, false, "C:\\DATA\\", "D:\\X\\Y.TXT"},
      {"C:\\DATA\\KUNDEN.DAT", true, false, "C:\\DATA\\", "D:\\X\\"},
      {"C:\\DATA\\KUNDEN.DAT", false, true, "C:\\DATA\\", "C:\\DATA\\KUNDEN.DAT"},
      {"", false, false, "", "D:\\X\\Y.TXT"},
  };
  for (const Case& c : cases) {
    fw::TOpenSaveData data;
    data.Filter = "Alle Dateien|*.*|";
    BrowseDialog dialog(owner_, &data, c.dirOnly);
    ASSERT_TRUE(dialog.Create());
    dialog.edit->SetText(c.text);
    // The answer is tied to a request whose text is "Durchsuchen".
    Answers().OpenFile("D:\\X\\Y.TXT", c.cancel).IfText("Durchsuchen");
    win::SendMessage(dialog.browse->GetHandle(), win::BM_CLICK);
    EXPECT_EQ(Answers().LastOpenFile().initialDir, c.start) << c.text;
    EXPECT_EQ(Answers().LastOpenFile().fileName, c.start);
    EXPECT_TRUE(Answers().LastOpenFile().flags & fw::OFN_HIDEREADONLY);
    EXPECT_EQ(dialog.edit->GetText(), c.after);
    EXPECT_TRUE(win::IsWindow(dialog.GetHandle()));  // the click is the button's, not the dialog's OK
  }
}

// The first click writes the chosen folder. The second writes the 301-character path cut to 255.
// The third is cancelled and leaves the text alone.
TEST_F(kxdialogs, FolderButtonWritesTheFolderCutTo255Characters) {
  BrowseDialog dialog(owner_, nullptr, false);
  ASSERT_TRUE(dialog.Create());
  const std::string deep = "/" + std::string(300, 'v');
  Answers().BrowseFolder("/home/daten").IfText("Verzeichnis");
  Answers().BrowseFolder(deep);
  Answers().BrowseFolder("", true);
  win::SendMessage(dialog.folder->GetHandle(), win::BM_CLICK);
  EXPECT_EQ(dialog.edit->GetText(), "/home/daten");
  win::SendMessage(dialog.folder->GetHandle(), win::BM_CLICK);
  EXPECT_EQ(dialog.edit->GetText(), deep.substr(0, 255));
  win::SendMessage(dialog.folder->GetHandle(), win::BM_CLICK);
  EXPECT_EQ(dialog.edit->GetText(), deep.substr(0, 255));
}

// The button posts WM_COMMAND with its id on the press itself, not on the release. It is drawn
// sunk only after SetPressed(true).
TEST_F(kxdialogs, ListButtonPostsOnThePressAndSinksOnlyWhenTold) {
  auto* button = new kxbrowse::TListBtn(owner_, 44, 10, 10, 20, 20);
  ASSERT_TRUE(button->Create());
  auto& spy = Spy(owner_->GetHandle());
  const win::HWND h = button->GetHandle();
  win::POINT p{5, 5};
  win::ClientToScreen(h, &p);
  // The pointer is moved onto the button first, with no button held down.
  win::InjectMouse(p, win::MouseButton::kNone, false);
  win::InjectMouse(p, win::MouseButton::kLeft, true);
  Settle();
  EXPECT_EQ(spy.Messages({win::WM_COMMAND}), (std::vector<win::UINT>{win::WM_COMMAND}));
  for (const auto& e : spy.Entries())
    if (e.message == win::WM_COMMAND) {
      EXPECT_EQ(e.wParam, 44u);
      // lParam carries the button window's handle.
      EXPECT_EQ(e.lParam, win::LPARAM(h.id));
    }
  EXPECT_FALSE(button->Pressed);
  EXPECT_TRUE(MatchesWindowGolden(h, ZET_TOOLKIT_TESTS_DIR, "listbtn_raised"));
  win::InjectMouse(p, win::MouseButton::kLeft, false);
  Settle();
  button->SetPressed(true);
  EXPECT_TRUE(MatchesWindowGolden(h, ZET_TOOLKIT_TESTS_DIR, "listbtn_pressed"));
}

// --- the scripted provider ---

void AskUnanswered() {
  // No answer is queued, so the box has to fail the test as unanswered.
  zettest::ScriptedAnswers answers;
  dialogs::SetInteractionProvider(&answers);
  win::MessageBox(nullptr, "Speichern?", "Frage", win::MB_YESNO);
  dialogs::SetInteractionProvider(nullptr);
}

// An answer that is queued but never asked for fails the test in ExpectAllUsed.
void LeaveAnAnswer() {
  zettest::ScriptedAnswers answers;
  answers.OpenFile("C:\\A.TXT");
  answers.ExpectAllUsed();
}

// The queued message-box answer does not satisfy the open-file request, so that request counts as
// unanswered.
void AskTheWrongKind() {
  zettest::ScriptedAnswers answers;
  dialogs::SetInteractionProvider(&answers);
  answers.MessageBox(win::IDOK);
  dialogs::OpenFileRequest request;
  request.title = "Datei";
  dialogs::AskOpenFile(request);  // the box's answer does not serve it
  dialogs::SetInteractionProvider(nullptr);
}

// EXPECT_NONFATAL_FAILURE cannot use local variables in its statement, so each scenario runs in a
// free function. The failure text is matched as a substring.
TEST(ScriptedAnswers, UnansweredQuestionsAndUnusedAnswersFailTheTest) {
  EXPECT_NONFATAL_FAILURE(AskUnanswered(), "unanswered question: Frage: Speichern?");
  EXPECT_NONFATAL_FAILURE(LeaveAnAnswer(), "answer never used: C:\\A.TXT");
  EXPECT_NONFATAL_FAILURE(AskTheWrongKind(), "unanswered question: open: Datei");
}

}  // namespace
