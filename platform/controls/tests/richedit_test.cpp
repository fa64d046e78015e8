// The rich edit control: its search, word breaks and page layout as pure
// functions, then the control headless: CR LF positions, streaming, formats,
// notifications and page formatting.
#include "platform/controls/richedit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/gdi/wingdi.h"
#include "platform/testing/ui.h"

using namespace win;

namespace {

TEST(RichEditText, FindTextHonoursCaseWholeWordsAndDirection) {
  struct Case {
    const char* text;
    int from, to;
    const char* what;
    DWORD flags;
    int found;
  };
  // From, to, pattern, flags and the expected match start. Without FR_MATCHCASE case is ignored;
  // FR_WHOLEWORD skips "wennig"; without FR_DOWN the search runs back from `from`, so from 4 finds
  // the "a" at 4 and from 3 the one at 0. An end of 2 excludes "bc" ending at 3, and an empty
  // pattern finds nothing.
  const Case cases[] = {
      {"Wenn wenn", 0, -1, "wenn", FR_DOWN, 0},
      {"Wenn wenn", 0, -1, "wenn", FR_DOWN | FR_MATCHCASE, 5},
      {"Wenn wenn", 1, -1, "WENN", FR_DOWN, 5},
      {"wennig wenn", 0, -1, "wenn", FR_DOWN | FR_WHOLEWORD, 7},
      {"Ärger ärger", 1, -1, "ärger", FR_DOWN, 6},
      {"a b a", 4, 0, "a", 0, 4},
      {"a b a", 3, 0, "a", 0, 0},
      {"abc", 0, 2, "bc", FR_DOWN, -1},
      {"abc", 0, -1, "", FR_DOWN, -1},
  };
  for (const Case& c : cases) {
    // The loop below folds each two-byte UTF-8 sequence led by 0xC3 into one byte by adding 0x40
    // to the second: "Ä", C3 84, becomes C4. Only that lead byte is handled.
    std::string text = c.text, what = c.what;
    // The cases are written in UTF-8; the control holds cp1252.
    for (std::string* s : {&text, &what})
      for (size_t i = 0; i + 1 < s->size(); ++i)
        if (uint8_t((*s)[i]) == 0xC3) s->replace(i, 2, 1, char(uint8_t((*s)[i + 1]) + 0x40));
    EXPECT_EQ(FindText(text, c.from, c.to, what, c.flags), c.found) << c.text << " / " << c.what;
  }
}

TEST(RichEditText, WordBreaksStopAtLettersAndDigits) {
  const std::string text = "Wenn  x2 = 3";
  struct Case {
    int pos;
    WPARAM code;
    int answer;
  };
  // In "Wenn  x2 = 3", "Wenn" spans 0-3, two spaces 4-5, "x2" 6-7 (letters and digits form one
  // word). From 3 or from 6 a word left lands at 0, from 8 at 6; from 2 a word right skips the
  // spaces to 6. Position 4 is a space, so it is a delimiter.
  for (const Case& c : {Case{3, WB_MOVEWORDLEFT, 0}, Case{6, WB_MOVEWORDLEFT, 0}, Case{8, WB_MOVEWORDLEFT, 6},
                        Case{2, WB_MOVEWORDRIGHT, 6}, Case{7, WB_LEFT, 6}, Case{7, WB_RIGHT, 8},
                        Case{4, WB_ISDELIMITER, 1}, Case{0, WB_ISDELIMITER, 0}})
    EXPECT_EQ(FindWordBreak(text, c.pos, c.code), c.answer) << c.pos << " " << c.code;
}

TEST(RichEditText, APageHoldsTheLinesThatFitAndAlwaysOne) {
  const auto one = [](uint8_t) { return 10; };
  const std::string text = "abc\r\ndef\r\nghi";
  struct Case {
    int from, height;
    std::vector<int> starts;
  };
  // Each character is 10 wide and lines begin at 0, 5 and 10. A height of 200 takes all three
  // lines, 100 only two, and 5 still one; starting at 13, the text's end, gives none.
  for (const Case& c : {Case{0, 200, {0, 5, 10}}, Case{0, 100, {0, 5}}, Case{5, 100, {5, 10}},
                        Case{0, 5, {0}}, Case{13, 100, {}}}) {
    std::vector<int> starts;
    for (const EditLine& l : PageLines(text, c.from, -1, 1000, c.height, 50, one)) starts.push_back(l.start);
    EXPECT_EQ(starts, c.starts) << c.from << " " << c.height;
  }
  // A line wider than the page wraps at its words.
  EXPECT_EQ(PageLines("aaa bbb", 0, -1, 40, 1000, 10, one).size(), 2u);
}

std::vector<UINT> changes;
std::vector<CHARRANGE> selections;
// Records the control id of each EN_CHANGE and the range of each EN_SELCHANGE; the rich edit sends
// neither until its event mask asks for it.
LRESULT HostProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) changes.push_back(LOWORD(wParam));
  if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == EN_SELCHANGE)
    selections.push_back(reinterpret_cast<const SELCHANGE*>(lParam)->chrg);
  return 0;
}

// A stream over a string, handing out or taking at most `piece` bytes a call.
struct Bytes {
  std::string data;
  size_t at = 0;
  // A small default piece forces many callback calls, testing that the control joins reads
  // correctly.
  int32_t piece = 3;
};
DWORD ReadBytes(uintptr_t cookie, uint8_t* buffer, int32_t count, int32_t* done) {
  auto* b = reinterpret_cast<Bytes*>(cookie);
  // Hands out the smallest of the buffer room, the piece and what remains, so at the end it
  // reports 0 bytes done. Example: 256 bytes in pieces of 3 take 86 calls that carry data, the
  // last holding one byte.
  const size_t n = std::min({size_t(count), size_t(b->piece), b->data.size() - b->at});
  std::memcpy(buffer, b->data.data() + b->at, n);
  b->at += n;
  *done = int32_t(n);
  return 0;
}
DWORD WriteBytes(uintptr_t cookie, uint8_t* buffer, int32_t count, int32_t* done) {
  auto* b = reinterpret_cast<Bytes*>(cookie);
  // Writing ignores piece and takes every byte it is offered.
  b->data.append(reinterpret_cast<const char*>(buffer), size_t(count));
  *done = count;
  return 0;
}

class richedit : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    changes.clear();
    selections.clear();
    platform::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.caption = "Text";
    t.font = "Helv";
    t.pointSize = 8;
    t.cx = 160, t.cy = 80;
    t.items = {{"RICHEDIT", 201, "", 5, 5, 150, 70,
                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL}};
    dialog = CreateDialogIndirectParam(t, nullptr, HostProc, 0);
    re = GetDlgItem(dialog, 201);
  }
  std::string StreamOut(WPARAM format) {
    Bytes out;
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<uintptr_t>(&out);
    es.pfnCallback = WriteBytes;
    SendMessage(re, EM_STREAMOUT, format, reinterpret_cast<LPARAM>(&es));
    return out.data;
  }
  void StreamIn(std::string bytes, WPARAM format) {
    Bytes in{std::move(bytes)};
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<uintptr_t>(&in);
    es.pfnCallback = ReadBytes;
    SendMessage(re, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
  }
  HWND dialog, re;
};

TEST_F(richedit, LineEndsCountTwoAndStreamingRoundTripsEveryByte) {
  SetWindowText(re, "abc\r\ndef");
  EXPECT_EQ(SendMessage(re, EM_GETLINECOUNT), 2);
  // CR LF counts as two characters, so "def" starts at 5.
  EXPECT_EQ(SendMessage(re, EM_LINEINDEX, 1), 5);
  EXPECT_EQ(SendMessage(re, EM_LINELENGTH, 5), 3);
  std::string all;
  // Bytes 1 to 255, then a NUL last: 256 bytes, so the round trip shows the stream neither stops
  // at nor drops a zero byte.
  for (int c = 1; c < 256; ++c) all += char(c);
  all += '\0';
  StreamIn(all, SF_TEXT);
  EXPECT_EQ(StreamOut(SF_TEXT), all);
  // Into the selection: only the selection is replaced.
  SetWindowText(re, "a--b");
  CHARRANGE sel{1, 3};
  SendMessage(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
  // The selected "--" (1 to 3) is replaced by the four streamed bytes; the rest stays.
  StreamIn("\r\nxy", SF_TEXT | SFF_SELECTION);
  EXPECT_EQ(GetWindowText(re), "a\r\nxyb");
  SendMessage(re, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&sel));
  // The caret ends after the inserted text: 1 + 4 = 5.
  EXPECT_EQ(sel.cpMin, 5);
  EXPECT_EQ(StreamOut(SF_TEXT), "a\r\nxyb");
}

TEST_F(richedit, BoldRunsFollowTheTextAndMixedRangesReportNoBold) {
  SetWindowText(re, "Wenn x");
  CHARRANGE sel{0, 4};
  SendMessage(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
  // The fields are the mask, then the effects: only boldness is set.
  CHARFORMAT bold{CFM_BOLD, CFE_BOLD, 0};
  SendMessage(re, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&bold));
  struct Case {
    int from, to;
    DWORD mask, effects;
  };
  // A range all bold reports CFM_BOLD in the mask; "n x" mixes bold and plain, so CFM_BOLD leaves
  // the mask though the effects bit stays set; the plain "x" keeps the bit in the mask with bold
  // cleared.
  for (const Case& c : {Case{0, 4, CFM_BOLD | CFM_COLOR, CFE_BOLD | CFE_AUTOCOLOR},
                        Case{3, 6, CFM_COLOR, CFE_BOLD | CFE_AUTOCOLOR}, Case{5, 6, CFM_BOLD | CFM_COLOR, CFE_AUTOCOLOR}}) {
    sel = {c.from, c.to};
    SendMessage(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
    CHARFORMAT cf;
    SendMessage(re, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    EXPECT_EQ(cf.dwMask, c.mask) << c.from;
    EXPECT_EQ(cf.dwEffects, c.effects) << c.from;
  }
  // Typed text takes the format before it; deleting keeps the rest aligned.
  sel = {4, 4};
  SendMessage(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
  SetFocus(re);
  Type("s");
  sel = {0, 5};
  SendMessage(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
  CHARFORMAT cf;
  SendMessage(re, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  // The "s" typed at 4 took the bold of the "n" before it, so 0 to 5 is uniformly bold.
  EXPECT_EQ(cf.dwMask & CFM_BOLD, CFM_BOLD);
  EXPECT_EQ(GetWindowText(re), "Wenns x");
}

TEST_F(richedit, NotificationsFollowTheEventMask) {
  SetFocus(re);
  Type("a");
  // The default event mask sends neither notification.
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(selections.empty());
  SendMessage(re, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
  Type("b");
  EXPECT_EQ(changes, std::vector<UINT>{201});
  ASSERT_EQ(selections.size(), 1u);
  // After "ab" the caret is at 2.
  EXPECT_EQ(selections[0].cpMin, 2);
  Key(VK_HOME);
  ASSERT_EQ(selections.size(), 2u);
  EXPECT_EQ(selections[1].cpMin, 0);
}

TEST_F(richedit, FormatRangeMeasuresPagesInTwipsOnTheTarget) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "Zeile\r\n";
  SetWindowText(re, text);
  auto dc = Dc::CreateCompatible(nullptr);
  FORMATRANGE fr;
  fr.hdc = fr.hdcTarget = dc.get();
  TEXTMETRIC tm;
  const auto* font = reinterpret_cast<const LOGFONT*>(SendMessage(re, WM_GETFONT));
  ASSERT_NE(font, nullptr);
  dc->SelectFont(*font);
  dc->GetTextMetrics(&tm);
  // Line height in twips: pixels × 1440 / dots per inch.
  const int line = tm.tmHeight * 1440 / dc->GetDeviceCaps(LOGPIXELSY);
  // The page is three and a half lines high, so each page takes three 7-character "Zeile\r\n"
  // lines: starts 0, 21, 42 and 63, the last page holding one line up to 70.
  fr.rc = fr.rcPage = {0, 0, 1440 * 4, 3 * line + line / 2};
  fr.chrg = {0, -1};
  std::vector<int> starts;
  while (fr.chrg.cpMin < int(text.size())) {
    starts.push_back(fr.chrg.cpMin);
    fr.chrg.cpMin = int32_t(SendMessage(re, EM_FORMATRANGE, 0, reinterpret_cast<LPARAM>(&fr)));
  }
  EXPECT_EQ(starts, (std::vector<int>{0, 21, 42, 63}));
  // Too small for one line: every page still takes a line.
  fr.rc.bottom = line / 2;
  fr.chrg = {0, -1};
  // A page half a line high still takes one line, so formatting ends at 7.
  EXPECT_EQ(SendMessage(re, EM_FORMATRANGE, 0, reinterpret_cast<LPARAM>(&fr)), 7);
  SendMessage(re, EM_FORMATRANGE, 0, 0);
}

}  // namespace

// Tab stops set in twips: a tab reaches its stop in the layout, where a
// click finds the text, and in the painting; without stops it is as wide as
// its character.
TEST_F(richedit, ATabReachesItsTabStop) {
  SetWindowText(re, "a\tb\r\n\tc");
  // The position a click at x finds on the first line.
  const auto clickAt = [&](int x, int) {
    SendMessage(re, WM_LBUTTONDOWN, 0, MAKELPARAM(uint16_t(x), 2));
    SendMessage(re, WM_LBUTTONUP, 0, MAKELPARAM(uint16_t(x), 2));
    CHARRANGE sel;
    SendMessage(re, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&sel));
    return sel.cpMin;
  };
  EXPECT_EQ(clickAt(101, 0), 3);  // past the end of "a<tab>b"
  PARAFORMAT format;
  format.dwMask = PFM_TABSTOPS;
  format.cTabCount = 2;
  format.rgxTabs[0] = 1500;  // 100 pixels
  format.rgxTabs[1] = 3000;
  // Accepting the tab stops returns 1.
  EXPECT_EQ(SendMessage(re, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format)), 1);
  EXPECT_EQ(clickAt(30, 0), 1);   // in the tab's first half: before it
  EXPECT_EQ(clickAt(80, 0), 2);   // in its second half: after it
  EXPECT_EQ(clickAt(102, 0), 2);  // at the stop: before "b"
  // The painting must show the tab reaching its stop as the clicks above do.
  EXPECT_TRUE(MatchesWindowGolden(re, ZET_CONTROLS_TESTS_DIR, "richedit_tabs"));
}
