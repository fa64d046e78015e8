// Keyword highlighting and replace-all on a rich edit, headless: bold as a
// keyword is typed and taken away by one more letter, the 255-character
// limit of range formatting, and replace-all that always ends.
#include "runtime/toolkit/kxrichedit.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/controls/controls.h"
#include "platform/controls/richedit.h"
#include "platform/testing/ui.h"

using namespace win;
using kxrichedit::TKxKeywords;

namespace {

// The fixture gives each test a multiline rich edit and the keywords "wenn" and "DANN". The tests
// show that "Wenn" and "Dann" also match, so case does not matter.
class kxrichedit_test : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RegisterControlClasses();
    re = CreateWindowEx(0, kRichEditClass, "", WS_POPUP | WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL, 0, 0, 300, 200,
                        nullptr, 0);
    keywords.Add("wenn");
    keywords.Add("DANN");
  }
  // CFM_BOLD stays in the mask only when bold is uniform over the selection. A true result
  // therefore means the whole range is bold.
  bool BoldAt(int from, int to) {
    CHARRANGE sel{from, to};
    SendMessage(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
    CHARFORMAT cf;
    SendMessage(re, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    return (cf.dwMask & CFM_BOLD) && (cf.dwEffects & CFE_BOLD);
  }
  // Types text character by character, highlighting after each change as
  // the window does on EN_CHANGE.
  void TypeHighlighted(std::string_view text) {
    SetFocus(re);
    for (char c : text) {
      Type(std::string(1, c));
      kxrichedit::HighlightWordAtCaret(re, keywords);
    }
  }
  HWND re;
  TKxKeywords keywords;
};

void Caret(HWND re, int at) {
  CHARRANGE sel{at, at};
  SendMessage(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
}

TEST_F(kxrichedit_test, TypingAKeywordMakesItBoldAndOneMoreLetterTakesBoldAway) {
  TypeHighlighted("Wenn");
  EXPECT_TRUE(BoldAt(0, 4));
  // BoldAt left 0..4 selected, so the caret is collapsed first; otherwise the typed space would
  // replace the word.
  Caret(re, 4);
  TypeHighlighted(" ");
  EXPECT_TRUE(BoldAt(0, 4));
  SetWindowText(re, "");
  TypeHighlighted("Wenns");
  EXPECT_FALSE(BoldAt(0, 5));
  EXPECT_EQ(GetWindowText(re), "Wenns");
}

// "wenn Dann wennig" plus CRLF is 18 characters, so the long line starts at 18. Its "dann" sits at
// 251..255, inside the first 255 characters, while the closing "wenn" ends at 271 and stays plain.
// "wennig" shows that only whole words match.
TEST_F(kxrichedit_test, RangeFormattingBoldsKeywordsOnlyInTheFirst255CharactersOfALine) {
  const std::string longLine = std::string(250, 'x') + " dann " + std::string(10, 'y') + " wenn";
  SetWindowText(re, "wenn Dann wennig\r\n" + longLine);
  kxrichedit::ApplyKeywordFormatting(re, keywords, 0, -1);
  const int second = 18;
  struct Case {
    int from, to;
    bool bold;
  };
  for (const Case& c : {Case{0, 4, true}, Case{5, 9, true}, Case{10, 16, false}, Case{second + 251, second + 255, true},
                        Case{second + int(longLine.size()) - 4, second + int(longLine.size()), false}})
    EXPECT_EQ(BoldAt(c.from, c.to), c.bold) << c.from;
}

// "aaa" with "a" replaced by "aa" gives 6 letters and a count of 3, so the search resumes after
// each inserted text instead of rescanning it. Without FR_MATCHCASE both cases match, and
// FR_WHOLEWORD skips the "a" inside "an".
TEST_F(kxrichedit_test, ReplaceAllEndsAndChangesNothingWithoutAMatch) {
  struct Case {
    const char* text;
    const char* find;
    const char* with;
    DWORD flags;
    const char* result;
    int count;
  };
  for (const Case& c : {Case{"aaa", "a", "aa", 0, "aaaaaa", 3}, Case{"abc", "x", "y", 0, "abc", 0},
                        Case{"Aa aA", "a", "b", FR_MATCHCASE, "Ab bA", 2}, Case{"Aa aA", "a", "b", 0, "bb bb", 4},
                        Case{"an a", "a", "e", FR_WHOLEWORD, "an e", 1}}) {
    SetWindowText(re, c.text);
    EXPECT_EQ(kxrichedit::ReplaceAll(re, c.find, c.with, c.flags), c.count) << c.text;
    EXPECT_EQ(GetWindowText(re), c.result) << c.text;
  }
}

}  // namespace
