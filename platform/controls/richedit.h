// The rich edit control ("RICHEDIT"): a multi-line edit whose characters
// carry a format (bold, colour), with the extended selection, streaming,
// search, word breaks and page formatting of the rich edit messages.
//
// What always holds:
//   1. A rich edit is an edit (edit.cpp) with a rich model: typing, caret
//      moves, the clipboard, undo and painting are the edit's own; this
//      control only adds messages. Positions count every byte, so a CR LF
//      line end counts 2 ("abc\r\ndef": line 1 starts at 5).
//   2. EM_STREAMIN reads through the caller's call-back until it answers
//      non-zero or delivers 0 bytes, and replaces the whole text (or with
//      SFF_SELECTION the selection) by exactly the bytes read, cut to the
//      limit; EM_STREAMOUT hands out exactly the text's bytes, in pieces.
//      Streaming in and out round-trips any bytes the limit admits.
//   3. EM_SETEVENTMASK chooses which notifications go to the parent:
//      EN_CHANGE (ENM_CHANGE) after every change of the text, and
//      WM_NOTIFY with EN_SELCHANGE (ENM_SELCHANGE) after every move of the
//      selection. A new rich edit notifies neither.
//   4. EM_FORMATRANGE measures in twips with the target device's font
//      metrics: a page holds the lines whose bottom lies within the page
//      rectangle, and always at least one line, so that a page too small
//      for a line still makes progress. The answer is where the next page
//      starts; with wParam set the lines are also drawn on the output DC,
//      and EM_DISPLAYBAND draws the last range measured into a rectangle.
//   5. FindText, FindWordBreak and the page layout are pure functions of
//      the text, tested without windows.
//   6. EM_SETPARAFORMAT with PFM_TABSTOPS sets the text's tab stops (at most
//      kMaxTabStops, twips on the screen's 96 dots an inch): a tab shown
//      reaches the next stop (the edit's rule 8).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/controls/models.h"
#include "platform/gdi/dc.h"
#include "platform/win/winuser.h"

namespace win {

constexpr const char* kRichEditClass = "RICHEDIT";

constexpr UINT EM_DISPLAYBAND = WM_USER + 51;
constexpr UINT EM_EXGETSEL = WM_USER + 52;
constexpr UINT EM_EXLIMITTEXT = WM_USER + 53;
constexpr UINT EM_EXSETSEL = WM_USER + 55;
constexpr UINT EM_FINDTEXT = WM_USER + 56;
constexpr UINT EM_FORMATRANGE = WM_USER + 57;
constexpr UINT EM_GETCHARFORMAT = WM_USER + 58;
constexpr UINT EM_GETEVENTMASK = WM_USER + 59;
constexpr UINT EM_SETCHARFORMAT = WM_USER + 68;
constexpr UINT EM_SETEVENTMASK = WM_USER + 69;
constexpr UINT EM_SETPARAFORMAT = WM_USER + 71;
constexpr UINT EM_STREAMIN = WM_USER + 73;
constexpr UINT EM_STREAMOUT = WM_USER + 74;
constexpr UINT EM_GETTEXTRANGE = WM_USER + 75;
constexpr UINT EM_FINDWORDBREAK = WM_USER + 76;

constexpr UINT EN_SELCHANGE = 0x0702;
constexpr DWORD ENM_CHANGE = 0x00000001;
constexpr DWORD ENM_SELCHANGE = 0x00080000;

// Search flags (shared with the find dialog's FR_* bits).
constexpr DWORD FR_DOWN = 0x1;
constexpr DWORD FR_WHOLEWORD = 0x2;
constexpr DWORD FR_MATCHCASE = 0x4;

// EM_SETCHARFORMAT targets and the format's mask and effects.
constexpr WPARAM SCF_DEFAULT = 0x0;
constexpr WPARAM SCF_SELECTION = 0x1;
constexpr WPARAM SCF_ALL = 0x4;
constexpr DWORD CFM_BOLD = 0x00000001;
constexpr DWORD CFM_COLOR = 0x40000000;
constexpr DWORD CFE_BOLD = 0x0001;
constexpr DWORD CFE_AUTOCOLOR = 0x40000000;

// Stream formats.
constexpr WPARAM SF_TEXT = 0x0001;
constexpr WPARAM SFF_SELECTION = 0x8000;

// Word break codes.
constexpr WPARAM WB_LEFT = 0;
constexpr WPARAM WB_RIGHT = 1;
constexpr WPARAM WB_ISDELIMITER = 2;
constexpr WPARAM WB_MOVEWORDLEFT = 4;
constexpr WPARAM WB_MOVEWORDRIGHT = 5;

struct CHARRANGE {
  int32_t cpMin = 0;
  int32_t cpMax = 0;  // -1: the end of the text
};

// EM_SETPARAFORMAT: the tab stops of the text, in twips from a line's left.
constexpr DWORD PFM_TABSTOPS = 0x00000010;
constexpr int kMaxTabStops = 40;
struct PARAFORMAT {
  DWORD dwMask = 0;
  int16_t cTabCount = 0;
  int32_t rgxTabs[kMaxTabStops] = {};
};

struct CHARFORMAT {
  DWORD dwMask = 0;
  DWORD dwEffects = 0;
  COLORREF crTextColor = 0;
};

// The call-back answers 0 to go on; *transferred is what it moved (0 ends
// the stream-in).
using EDITSTREAMCALLBACK = DWORD (*)(uintptr_t cookie, uint8_t* buffer, int32_t count, int32_t* transferred);
struct EDITSTREAM {
  uintptr_t dwCookie = 0;
  DWORD dwError = 0;  // the call-back's non-zero answer
  EDITSTREAMCALLBACK pfnCallback = nullptr;
};

struct FINDTEXT {
  CHARRANGE chrg;  // cpMax -1: to the end (or the start, searching up)
  const char* lpstrText = nullptr;
};

struct TEXTRANGE {
  CHARRANGE chrg;
  char* lpstrText = nullptr;  // room for the range and a NUL
};

// Dc pointers are lent for the call; rectangles are in twips.
struct FORMATRANGE {
  Dc* hdc = nullptr;
  Dc* hdcTarget = nullptr;
  RECT rc;
  RECT rcPage;
  CHARRANGE chrg;
};

struct SELCHANGE {
  NMHDR nmhdr;
  CHARRANGE chrg;
  uint16_t seltyp = 0;
};

// cp1252 letters and digits (the accented letters included).
bool IsCharAlphaNumeric(uint8_t c);

// The first match of what in text within [from, to) (searching up when
// FR_DOWN is clear: the last match that starts before from and at or after
// to); FR_MATCHCASE compares exactly, else under FoldChar; FR_WHOLEWORD
// wants no letter or digit on either side. -1 when none; an empty what
// never matches.
int FindText(std::string_view text, int from, int to, std::string_view what, DWORD flags);

// EM_FINDWORDBREAK: words are runs of letters and digits; WB_MOVEWORDLEFT
// answers the start of the word at or before pos (skipping what lies
// between), WB_MOVEWORDRIGHT the start of the next word, WB_LEFT/WB_RIGHT
// the ends of the run pos touches, WB_ISDELIMITER whether pos is no letter.
int FindWordBreak(std::string_view text, int pos, WPARAM code);

// The lines of text from `from` on that fill a page `height` high: lines
// break at CR LF and, wider than `width`, at words (BreakLines); each is
// lineHeight high. At least one line; none when from is at the end.
std::vector<EditLine> PageLines(std::string_view text, int from, int to, int width, int height, int lineHeight,
                                const std::function<int(uint8_t)>& charWidth);

void RegisterRichEditClass();

}  // namespace win
