// The password and key prompt, driven headless: what OK hands back for the
// key field's states, the password's limit and case, and Cancel.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "runtime/services/inputdlg.h"
#include "runtime/toolkit/tests/toolkit_ui.h"

using namespace shell;

namespace {

// The dialog fixture: Then scripts run inside the dialog's modal loop, and Modal, Key and Answers
// drive that loop.
class inputdlg : public toolkittest::DialogTest {};

// A typed 0 becomes INT32_MIN, so callers can tell it apart from an empty key field, which gives
// 0.
TEST(InputDialogKey, EmptyGivesZeroAndATypedZeroTheSmallestLong) {
  EXPECT_EQ(InputDialogKey(std::nullopt), 0);
  EXPECT_EQ(InputDialogKey(0), INT32_MIN);
  EXPECT_EQ(InputDialogKey(-2147483647), -2147483647);
  EXPECT_EQ(InputDialogKey(4711), 4711);
}

TEST_F(inputdlg, OkHandsBackTheUpperCasedPasswordCutTo40AndTheKey) {
  struct Case {
    const char* typedPassword;
    const char* typedKey;
    size_t bufferLength;
    std::string password;
    int32_t key;
  };
  const std::string long45(45, 'q');
  const Case cases[] = {
      {"geheim", "0", 64, "GEHEIM", INT32_MIN},
      {"geheim", "", 64, "GEHEIM", 0},
      {"m\xfcller", "-12", 64, "M\xdcLLER", -12},
      {long45.c_str(), "2147483647", 64, std::string(40, 'Q'), INT32_MAX},
      {"abcdef", "7", 4, "ABC", 7},  // the caller's buffer bounds the copy
  };
  for (const Case& c : cases) {
    char text[64];
    // The buffer is filled with 'x' so that a missing terminator or stray bytes would show up in
    // the comparison.
    std::memset(text, 'x', sizeof text);
    int32_t key = 99;
    Then([&] {
      const win::HWND d = Modal();
      EXPECT_EQ(win::GetWindowText(d), "Passwort angeben");
      EXPECT_EQ(win::GetDlgItemText(d, 200), "Kennwort f\xfcr KUNDEN.DAT & Co.");
      EXPECT_EQ(win::GetDlgItemText(d, 201), "");
      EXPECT_EQ(win::GetDlgItemText(d, 202), "");
      EXPECT_EQ(win::GetFocus(), win::GetDlgItem(d, 201));
      EXPECT_EQ(win::SendDlgItemMessage(d, 201, win::EM_GETPASSWORDCHAR), '*');
      win::SetDlgItemText(d, 202, c.typedKey);
      // Each character is typed as a key press; the dialog upper-cases the text, so "\xfc" comes
      // back as "\xdc".
      for (const char* p = c.typedPassword; *p; ++p) Key(zettest::KeyForCharacter(uint8_t(*p)).vk, uint8_t(*p));
      Key(win::VK_RETURN);
    });
    // Copies at most bufferLength - 1 characters plus a NUL: a buffer of 4 holds "ABC".
    ASSERT_TRUE(RunInputDialog(owner_, "Kennwort f\xfcr KUNDEN.DAT & Co.", text, c.bufferLength, &key, 0));
    EXPECT_EQ(std::string(text), c.password);
    EXPECT_EQ(key, c.key) << c.typedKey;
  }
}

TEST_F(inputdlg, NoNumberKeepsTheDialogAndCancelChangesNothing) {
  char text[41] = "ALT";
  int32_t key = 5;
  Then([&] {
    const win::HWND d = Modal();
    win::SetDlgItemText(d, 202, "zw\xf6lf");
    // "zw\xf6lf" is not a number, so OK shows a box containing "Zahl". The box is answered OK and
    // the dialog stays open.
    Answers().MessageBox(win::IDOK).IfText("Zahl");
    Key(win::VK_RETURN);
    EXPECT_EQ(Modal(), d);
    win::SetDlgItemText(d, 202, "12");
    win::SetDlgItemText(d, 201, "NEU");
    EXPECT_TRUE(MatchesWindowGolden(d, ZET_SHELL_TESTS_DIR, "password_10900"));
    // Escape cancels, so RunInputDialog returns false and leaves the text and key untouched
    // despite the edited fields.
    Key(win::VK_ESCAPE);
  });
  EXPECT_FALSE(RunInputDialog(owner_, "Tabelle KUNDEN:", text, sizeof text, &key, 0));
  EXPECT_STREQ(text, "ALT");
  EXPECT_EQ(key, 5);
}

}  // namespace
