// The edit control, single-line and multi-line (ES_MULTILINE): typing, caret
// moves, selection, undo, the clipboard, word wrap and scrolling.
//
// What always holds:
//   1. The text, selection and undo live in the window record's EditModel;
//      the lines shown are BreakLines of the text (one line for a
//      single-line edit), recomputed only when the text, the width or the
//      font changed, so moving the caret or repainting costs no layout.
//   2. A multi-line edit wraps its words at the client width unless it has
//      ES_AUTOHSCROLL; it scrolls by lines (topLine) and, without wrapping,
//      sideways by pixels (xOffset), always so that the caret shows after
//      every change the user or a program makes through a message.
//   3. The selection shows while the edit has the focus, or always with
//      ES_NOHIDESEL; the caret shows only with the focus.
//   4. WM_GETDLGCODE: a multi-line edit wants Tab only while Ctrl is held
//      (DLGC_WANTTAB), so in a dialog Tab and Shift+Tab leave it for the
//      next or previous tab stop and Ctrl+Tab types a tab (unless a
//      subclass clears the bit); outside a dialog nobody asks, and Tab
//      types a tab. With ES_WANTRETURN it wants Enter too
//      (DLGC_WANTALLKEYS for a Return key or when no key is named), which
//      then breaks the line instead of pressing the default button.
//   5. The clipboard: WM_COPY and WM_CUT put the selection on it as text
//      (never from a password edit), WM_PASTE replaces the selection by its
//      text (a text holding a character Windows-1252 lacks is refused whole,
//      with the bell, as the display refuses a key that types one), WM_CLEAR
//      deletes the selection; Ctrl+C, Ctrl+X, Ctrl+V, Ctrl+Z,
//      Ctrl+Ins, Shift+Ins and Shift+Del send them. A read-only edit only
//      copies.
//   6. EN_CHANGE follows every change of the text; EN_MAXTEXT an insert the
//      limit cut.
//   7. A line narrower than the room stands centred (ES_CENTER) or at the
//      right (ES_RIGHT); its text, selection, caret and the place a click or
//      Up/Down finds in it all move with it. A wider line scrolls as a left
//      one does.
//   8. With tab stops set (SetEditTabStops, pixels from the line's left), a
//      tab reaches the first stop right of where it starts, in the layout,
//      the painting, the caret and the place a click finds alike; past the
//      last stop a tab is as wide as its character. Without stops set a tab
//      reaches the next multiple of 8 x tmAveCharWidth of the control's
//      font. A tab is blank space: its character's glyph is never drawn.
//   9. A multi-line edit with WS_VSCROLL shows its lines on its vertical
//      bar (range the lines, page the rows shown, position the first line
//      shown) after every change; an arrow click there moves a line, a
//      click on the track a page (the rows shown less one), a drag of the
//      thumb to its line. Such a scroll leaves the caret where it is.
#include <algorithm>
#include <cstring>

#include "platform/clipboard.h"
#include "platform/controls/control_base.h"
#include "platform/controls/controls.h"
#include "platform/controls/models.h"
#include "platform/controls/pertable.h"
#include "platform/win/backend.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/scrollinfo.h"
#include "platform/win/window.h"

namespace win {

namespace {

constexpr int kEditMargin = 1;
constexpr UINT kVkInsert = 0x2D;

struct Edit : ControlState {
  EditModel model;
  DWORD style = 0;
  int topLine = 0;  // the first line shown
  int xOffset = 0;  // pixels scrolled to the left
  int goalX = -1;   // where Up and Down aim, -1 from the caret
  std::vector<EditLine> lines;
  bool linesDirty = true;
  bool notifyChange = true;  // a rich edit chooses (EM_SETEVENTMASK)
  std::vector<int> tabStops;  // pixels from the line's left, ascending (rule 8)
  bool settingBar = false;    // ShowBar is writing the bar (its WM_SIZE is its own)

  bool Multi() const { return (style & ES_MULTILINE) != 0; }
  bool Wraps() const { return Multi() && !(style & ES_AUTOHSCROLL); }
};

PerWindow<Edit>& Edits() {
  static PerWindow<Edit> table;
  return table;
}

int Room(HWND hwnd) { return std::max(1, int(ClientRectOf(hwnd).right) - 2 * kEditMargin); }

// Where a character that starts at x (from the line's left) ends (rule 8).
int Advance(const Edit& e, int x, uint8_t c, int width) {
  if (c != '\t') return x + width;
  if (e.tabStops.empty()) {
    const int every = 8 * std::max(1, FontOf(e)->Metrics().tmAveCharWidth);
    return (x / every + 1) * every;
  }
  for (const int stop : e.tabStops)
    if (stop > x) return stop;
  return x + width;
}

const std::vector<EditLine>& Lines(HWND hwnd, Edit& e) {
  if (!e.linesDirty) return e.lines;
  const std::string shown = e.model.Shown();
  if (e.Multi()) {
    const auto font = FontOf(e);
    e.lines = BreakLines(shown, Room(hwnd), e.Wraps(),
                         [&](uint8_t c, int x) { return Advance(e, x, c, font->CharWidth(c)) - x; });
  } else {
    e.lines = {{0, int(shown.size())}};
  }
  e.linesDirty = false;
  return e.lines;
}

int LineHeight(const Edit& e) { return std::max(1, FontOf(e)->Metrics().tmHeight); }
int Rows(HWND hwnd, const Edit& e) { return std::max(1, int(ClientRectOf(hwnd).bottom) / LineHeight(e)); }

// The top of the first line shown: a single line is centred.
int TextTop(HWND hwnd, const Edit& e) {
  return e.Multi() ? 0 : std::max(0, (int(ClientRectOf(hwnd).bottom) - LineHeight(e)) / 2);
}

// The x of a position within its line, before scrolling.
// The font a character is drawn with: the control's, bold where a rich
// model says so.
LOGFONT LogFontAt(const Edit& e, int pos) {
  LOGFONT font = e.font;
  if (e.model.FormatAt(pos) & kFormatBold) font.lfWeight = 700;
  return font;
}
std::shared_ptr<const platform::fonts::Font> FontAt(const Edit& e, int pos) {
  return e.model.Rich() ? platform::fonts::Font::Create(LogFontAt(e, pos)) : FontOf(e);
}

// Walks [from, to) in runs of one format: each(start, end, format).
template <class Each>
void ForRuns(const Edit& e, int from, int to, Each each) {
  while (from < to) {
    const uint32_t format = e.model.FormatAt(from);
    int end = e.model.Rich() ? from + 1 : to;
    while (end < to && e.model.FormatAt(end) == format) ++end;
    each(from, end, format);
    from = end;
  }
}

// The width of [from, to), from the start of its line.
int Width(const Edit& e, const std::string& shown, int from, int to) {
  int width = 0;
  ForRuns(e, from, to, [&](int a, int b, uint32_t) {
    const auto font = FontAt(e, a);
    const std::string_view run = std::string_view(shown).substr(size_t(a), size_t(b - a));
    if (run.find('\t') == std::string_view::npos) {
      width += font->TextWidth(run);
      return;
    }
    for (const char c : run) width = Advance(e, width, uint8_t(c), font->CharWidth(uint8_t(c)));
  });
  return width;
}

// Draws text in the font selected (font) from x on, its line starting at
// lineLeft; where it ends.
int DrawPiece(Dc& dc, const Edit& e, const platform::fonts::Font& font, std::string_view text, int x, int y,
              int lineLeft) {
  for (size_t at = 0; at < text.size();) {
    const size_t tab = std::min(text.find('\t', at), text.size());
    const std::string_view piece = text.substr(at, tab - at);
    dc.TextOut(x, y, piece);
    x += font.TextWidth(piece);
    if (tab < text.size()) x = lineLeft + Advance(e, x - lineLeft, '\t', font.CharWidth('\t'));
    at = tab + 1;
  }
  return x;
}

int XInLine(const Edit& e, const std::string& shown, const EditLine& line, int pos) {
  return Width(e, shown, line.start, std::clamp(pos, line.start, line.start + line.length));
}

// The position of a line nearest to an x before scrolling.
int PositionInLine(const Edit& e, const std::string& shown, const EditLine& line, int x) {
  int at = 0;
  for (int i = line.start; i < line.start + line.length; ++i) {
    const uint8_t c = uint8_t(shown[size_t(i)]);
    const int w = Advance(e, at, c, FontAt(e, i)->CharWidth(c)) - at;
    if (x < at + w / 2) return i;
    at += w;
  }
  return line.start + line.length;
}

// How far a line stands right of its left-aligned place (rule 7).
int AlignShift(HWND hwnd, const Edit& e, const std::string& shown, const EditLine& line) {
  if (!(e.style & (ES_CENTER | ES_RIGHT))) return 0;
  const int free = Room(hwnd) - Width(e, shown, line.start, line.start + line.length);
  if (free <= 0) return 0;
  return (e.style & ES_RIGHT) ? free : free / 2;
}

void ScrollToCaret(HWND hwnd, Edit& e) {
  const auto& lines = Lines(hwnd, e);
  const int line = LineOf(lines, e.model.Caret());
  if (e.Multi()) {
    const int rows = Rows(hwnd, e);
    if (line < e.topLine) e.topLine = line;
    else if (line >= e.topLine + rows) e.topLine = line - rows + 1;
    e.topLine = std::clamp(e.topLine, 0, std::max(0, int(lines.size()) - 1));
  }
  if (e.Wraps()) {
    e.xOffset = 0;
    return;
  }
  // Only a password edit shows other characters: the text is not copied
  // for every move of the caret.
  const int x = e.model.PasswordChar() ? XInLine(e, e.model.Shown(), lines[size_t(line)], e.model.Caret())
                                       : XInLine(e, e.model.Text(), lines[size_t(line)], e.model.Caret());
  const int room = Room(hwnd);
  if (x < e.xOffset) e.xOffset = x;
  else if (x - e.xOffset > room) e.xOffset = x - room;
}

// Rule 9: the lines on the vertical bar. Showing or hiding the bar narrows
// or widens the text, which may wrap anew: the second round settles.
void ShowBar(HWND hwnd, Edit& e) {
  if (!e.Multi() || !(StyleOf(hwnd) & WS_VSCROLL) || e.settingBar) return;
  e.settingBar = true;
  for (int round = 0; round < 2; ++round) {
    const RECT before = ClientRectOf(hwnd);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = std::max(0, int(Lines(hwnd, e).size()) - 1);
    si.nPage = UINT(Rows(hwnd, e));
    si.nPos = e.topLine;
    SetScrollInfo(hwnd, SB_VERT, si, true);
    const RECT after = ClientRectOf(hwnd);
    if (after.right == before.right && after.bottom == before.bottom) break;
  }
  e.settingBar = false;
}

// A request of the vertical bar (rule 9).
void ScrollLines(HWND hwnd, Edit& e, UINT code) {
  const int rows = Rows(hwnd, e), count = int(Lines(hwnd, e).size());
  int top = e.topLine;
  switch (code) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= std::max(1, rows - 1); break;
    case SB_PAGEDOWN: top += std::max(1, rows - 1); break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = count; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si;
      si.fMask = SIF_TRACKPOS;
      if (GetScrollInfo(hwnd, SB_VERT, &si)) top = si.nTrackPos;
      break;
    }
    default: return;
  }
  top = std::clamp(top, 0, std::max(0, count - rows));
  if (top == e.topLine) return;
  e.topLine = top;
  InvalidateRect(hwnd, nullptr, true);
  ShowBar(hwnd, e);
}

void Changed(HWND hwnd, Edit& e, bool textChanged) {
  if (textChanged) e.linesDirty = true;
  ScrollToCaret(hwnd, e);
  ShowBar(hwnd, e);
  InvalidateRect(hwnd, nullptr, true);
  if (textChanged && e.notifyChange) Notify(hwnd, EN_CHANGE);
}

void PaintEdit(HWND hwnd, Edit& e, Dc& dc, RECT r) {
  const bool grey = !IsWindowEnabled(hwnd) || e.model.ReadOnly();
  Background(hwnd, dc, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, grey ? COLOR_BTNFACE : COLOR_WINDOW);
  const int h = LineHeight(e), top = TextTop(hwnd, e), left = kEditMargin - e.xOffset;
  const std::string shown = e.model.Shown();
  const auto& lines = Lines(hwnd, e);
  const bool showSel = e.focused || (e.style & ES_NOHIDESEL);
  const COLORREF text = dc.Current().textColor;
  const int s = e.model.SelStart(), end = e.model.SelEnd();
  for (int i = e.topLine, y = top; i < int(lines.size()) && y < r.bottom; ++i, y += h) {
    const EditLine& line = lines[size_t(i)];
    const int shift = AlignShift(hwnd, e, shown, line);
    int x = left + shift;
    ForRuns(e, line.start, line.start + line.length, [&](int a, int b, uint32_t format) {
      const std::string_view run = std::string_view(shown).substr(size_t(a), size_t(b - a));
      dc.SelectFont(LogFontAt(e, a));
      dc.SetTextColor(format & kFormatAutoColor ? text : COLORREF(format & kFormatColorMask));
      x = DrawPiece(dc, e, *FontAt(e, a), run, x, y, left + shift);
    });
    dc.SelectFont(e.font);
    const int from = std::max(s, line.start), to = std::min(end, line.start + line.length);
    if (!showSel || to <= from) continue;
    const RECT sel{left + shift + XInLine(e, shown, line, from), y, left + shift + XInLine(e, shown, line, to), y + h};
    dc.FillRect(sel, CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT)));
    dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    DrawPiece(dc, e, *FontOf(e), std::string_view(shown).substr(size_t(from), size_t(to - from)), sel.left, y,
              left + shift);
  }
  if (!e.focused) return;
  const int caretLine = LineOf(lines, e.model.Caret());
  if (caretLine < e.topLine) return;
  const EditLine& caretText = lines[size_t(caretLine)];
  const int cx = left + AlignShift(hwnd, e, shown, caretText) + XInLine(e, shown, caretText, e.model.Caret());
  const int cy = top + (caretLine - e.topLine) * h;
  dc.FillRect({cx, cy, cx + 1, cy + h}, CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT)));
}

// The caret's new place for a moving key, or -1 when the key moves nothing.
int MoveFor(HWND hwnd, Edit& e, WPARAM vk, bool ctrl) {
  EditModel& m = e.model;
  const auto& lines = Lines(hwnd, e);
  const std::string shown = m.Shown();
  const int line = LineOf(lines, m.Caret());
  const EditLine& here = lines[size_t(line)];
  if (vk != VK_UP && vk != VK_DOWN) e.goalX = -1;
  switch (vk) {
    case VK_LEFT: return m.Step(m.Caret(), -1);
    case VK_RIGHT: return m.Step(m.Caret(), 1);
    case VK_HOME: return ctrl ? 0 : here.start;
    case VK_END: return ctrl ? int(m.Text().size()) : here.start + here.length;
    case VK_UP:
    case VK_DOWN: {
      const int to = line + (vk == VK_UP ? -1 : 1);
      if (!e.Multi() || to < 0 || to >= int(lines.size())) return m.Caret();
      if (e.goalX < 0) e.goalX = AlignShift(hwnd, e, shown, here) + XInLine(e, shown, here, m.Caret());
      const EditLine& there = lines[size_t(to)];
      return PositionInLine(e, shown, there, e.goalX - AlignShift(hwnd, e, shown, there));
    }
  }
  return -1;
}

bool Cut(HWND hwnd, Edit& e, bool keep) {
  EditModel& m = e.model;
  if (m.SelEnd() == m.SelStart() || m.PasswordChar()) return false;
  if (!platform::ClipboardSetText(m.Selected())) return false;
  if (keep || m.ReadOnly()) return true;
  m.ReplaceSel({}, false);
  Changed(hwnd, e, true);
  return true;
}

void Insert(HWND hwnd, Edit& e, std::string_view text, bool typed, bool canUndo) {
  if (!e.model.ReplaceSel(text, typed, canUndo)) {
    if (typed) MessageBeep(0);
    Notify(hwnd, EN_MAXTEXT);
  }
  e.goalX = -1;
  Changed(hwnd, e, true);
}

LRESULT DlgCode(const Edit& e, LPARAM lParam) {
  LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  if (!e.Multi()) return code;
  if (GetKeyState(VK_CONTROL) < 0) code |= DLGC_WANTTAB;
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  if ((e.style & ES_WANTRETURN) && (!msg || (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)))
    code |= DLGC_WANTALLKEYS;
  return code;
}

LRESULT KeyDown(HWND hwnd, Edit& e, WPARAM vk, LPARAM lParam) {
  EditModel& m = e.model;
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  if (ctrl && (vk == 'C' || vk == kVkInsert)) return SendMessage(hwnd, WM_COPY);
  if ((ctrl && vk == 'X') || (shift && vk == VK_DELETE)) return SendMessage(hwnd, WM_CUT);
  if ((ctrl && vk == 'V') || (shift && vk == kVkInsert)) return SendMessage(hwnd, WM_PASTE);
  if (ctrl && vk == 'Z') return SendMessage(hwnd, WM_UNDO);
  if (vk == VK_DELETE) {
    if (!m.ReadOnly()) Changed(hwnd, e, m.DeleteForward());
    return 0;
  }
  const int to = MoveFor(hwnd, e, vk, ctrl);
  if (to < 0) return DefWindowProc(hwnd, WM_KEYDOWN, vk, lParam);
  m.MoveTo(to, shift);
  Changed(hwnd, e, false);
  return 0;
}

LRESULT Char(HWND hwnd, Edit& e, uint8_t ch) {
  EditModel& m = e.model;
  const bool control = ch < 0x20 || ch == 0x7F;
  if (control && ch != 8 && !(e.Multi() && (ch == '\r' || ch == '\t'))) return 0;
  if (m.ReadOnly()) {
    MessageBeep(0);
    return 0;
  }
  if (ch == 8) {
    Changed(hwnd, e, m.Backspace());
    return 0;
  }
  const char typed = char(ch);
  Insert(hwnd, e, ch == '\r' ? std::string_view("\r\n") : std::string_view(&typed, 1), true, true);
  return 0;
}

// The line EM_LINEINDEX, EM_LINELENGTH and EM_LINEFROMCHAR mean by -1.
int LineArg(HWND hwnd, Edit& e, WPARAM wParam, bool isLine) {
  const auto& lines = Lines(hwnd, e);
  if (int(wParam) == -1) return LineOf(lines, isLine ? e.model.Caret() : e.model.SelStart());
  return isLine ? int(wParam) : LineOf(lines, int(wParam));
}

std::optional<LRESULT> EditMessage(HWND hwnd, Edit& e, UINT msg, WPARAM wParam, LPARAM lParam) {
  EditModel& m = e.model;
  switch (msg) {
    case WM_GETDLGCODE: return DlgCode(e, lParam);
    case WM_SETTEXT:
      m.SetText(lParam ? reinterpret_cast<const char*>(lParam) : "");
      e.topLine = 0, e.xOffset = 0;
      Changed(hwnd, e, true);
      return 1;
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      const size_t n = std::min(m.Text().size(), size_t(wParam) - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), m.Text().data(), n);
      reinterpret_cast<char*>(lParam)[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(m.Text().size());
    case EM_GETSEL:
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = DWORD(m.SelStart());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = DWORD(m.SelEnd());
      return LRESULT(MAKELPARAM(uint16_t(m.SelStart()), uint16_t(m.SelEnd())));
    case EM_SETSEL:
      m.SetSel(int(intptr_t(wParam)), int(lParam));
      Changed(hwnd, e, false);
      return 0;
    case EM_SCROLLCARET: ScrollToCaret(hwnd, e); InvalidateRect(hwnd, nullptr, true); return 1;
    case EM_GETMODIFY: return m.Modified();
    case EM_SETMODIFY: m.SetModified(wParam != 0); return 0;
    case EM_LIMITTEXT: m.SetLimit(int(wParam)); return 0;
    case EM_SETREADONLY: {
      // The style tells the state too, as the parent reads it.
      m.SetReadOnly(wParam != 0);
      const DWORD style = StyleOf(hwnd);
      SetWindowLongPtr(hwnd, GWL_STYLE, intptr_t(wParam ? style | ES_READONLY : style & ~ES_READONLY));
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case EM_SETPASSWORDCHAR:
      m.SetPasswordChar(uint8_t(wParam));
      Changed(hwnd, e, false);
      e.linesDirty = true;
      return 0;
    case EM_GETPASSWORDCHAR: return m.PasswordChar();
    case EM_REPLACESEL: Insert(hwnd, e, lParam ? reinterpret_cast<const char*>(lParam) : "", false, wParam != 0); return 0;
    case EM_CANUNDO: return m.CanUndo();
    case EM_UNDO:
    case WM_UNDO:
      if (!m.Undo()) return 0;
      Changed(hwnd, e, true);
      return 1;
    case EM_EMPTYUNDOBUFFER: m.EmptyUndo(); return 0;
    case WM_COPY: Cut(hwnd, e, true); return 0;
    case WM_CUT: Cut(hwnd, e, false); return 0;
    case WM_CLEAR:
      if (!m.ReadOnly() && m.SelEnd() > m.SelStart()) Insert(hwnd, e, {}, false, true);
      return 0;
    case WM_PASTE: {
      std::string text;
      if (m.ReadOnly() || !platform::ClipboardGetText(text)) return 0;
      // A character Windows-1252 lacks would come in as "?": the paste is
      // refused whole, with the bell, as a key that types one is.
      if (platform::ClipboardTextLacking()) {
        MessageBeep(0);
        return 0;
      }
      Insert(hwnd, e, text, false, true);
      return 0;
    }
    case EM_GETLINECOUNT: return LRESULT(Lines(hwnd, e).size());
    case EM_LINEINDEX: {
      const int line = LineArg(hwnd, e, wParam, true);
      const auto& lines = Lines(hwnd, e);
      return line >= 0 && line < int(lines.size()) ? lines[size_t(line)].start : -1;
    }
    case EM_LINELENGTH: return Lines(hwnd, e)[size_t(LineArg(hwnd, e, wParam, false))].length;
    case EM_LINEFROMCHAR: return LineArg(hwnd, e, wParam, false);
    case EM_GETLINE: {
      const auto& lines = Lines(hwnd, e);
      if (!lParam || int(wParam) < 0 || int(wParam) >= int(lines.size())) return 0;
      uint16_t room;
      std::memcpy(&room, reinterpret_cast<const void*>(lParam), sizeof room);
      const EditLine& line = lines[size_t(wParam)];
      const size_t n = std::min(size_t(room), size_t(line.length));
      std::memcpy(reinterpret_cast<char*>(lParam), m.Text().data() + line.start, n);
      return LRESULT(n);
    }
    case EM_GETFIRSTVISIBLELINE: return e.topLine;
    case WM_CHAR: return Char(hwnd, e, uint8_t(wParam));
    case WM_KEYDOWN: return KeyDown(hwnd, e, wParam, lParam);
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      const auto& lines = Lines(hwnd, e);
      const int row = (GET_Y_LPARAM(lParam) - TextTop(hwnd, e)) / LineHeight(e);
      const int line = std::clamp(e.topLine + std::max(0, row), 0, int(lines.size()) - 1);
      const std::string shown = m.Shown();
      const EditLine& clicked = lines[size_t(line)];
      const int x = GET_X_LPARAM(lParam) - kEditMargin + e.xOffset - AlignShift(hwnd, e, shown, clicked);
      m.MoveTo(PositionInLine(e, shown, clicked, x), GetKeyState(VK_SHIFT) < 0);
      e.goalX = -1;
      Changed(hwnd, e, false);
      return 0;
    }
    case WM_SIZE:
      e.linesDirty = true;
      ScrollToCaret(hwnd, e);
      ShowBar(hwnd, e);
      return 0;
    case WM_VSCROLL: ScrollLines(hwnd, e, LOWORD(wParam)); return 0;
    case WM_SETFONT: {
      LRESULT result;
      CommonMessage(hwnd, e, msg, wParam, lParam, result);
      e.linesDirty = true;
      return result;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      Notify(hwnd, msg == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
      LRESULT result;
      CommonMessage(hwnd, e, msg, wParam, lParam, result);
      return result;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintWith(hwnd, e, [&](Dc& dc, RECT r) { PaintEdit(hwnd, e, dc, r); }); return 0;
  }
  return std::nullopt;
}

void Init(Edit& e, const CREATESTRUCT& cs) {
  e.style = cs.style;
  e.model.SetMultiLine(e.Multi());
  if (cs.style & ES_PASSWORD) e.model.SetPasswordChar('*');
  e.model.SetUpperCase((cs.style & ES_UPPERCASE) != 0);
  e.model.SetReadOnly((cs.style & ES_READONLY) != 0);
  e.model.SetText(cs.lpszName ? cs.lpszName : "");
}

}  // namespace

EditModel* EditModelOf(HWND hwnd) {
  Edit* e = Edits().Of(hwnd);
  return e ? &e->model : nullptr;
}

void EditChanged(HWND hwnd, bool textChanged) {
  if (Edit* e = Edits().Of(hwnd)) Changed(hwnd, *e, textChanged);
}

void SetEditNotifyChange(HWND hwnd, bool on) {
  if (Edit* e = Edits().Of(hwnd)) e->notifyChange = on;
}

void SetEditTabStops(HWND hwnd, std::vector<int> stops) {
  Edit* e = Edits().Of(hwnd);
  if (!e) return;
  std::sort(stops.begin(), stops.end());
  std::erase_if(stops, [](int stop) { return stop <= 0; });
  e->tabStops = std::move(stops);
  e->linesDirty = true;
  Changed(hwnd, *e, false);
}

const std::vector<EditLine>& EditLinesOf(HWND hwnd) {
  static const std::vector<EditLine> none{{0, 0}};
  Edit* e = Edits().Of(hwnd);
  return e ? Lines(hwnd, *e) : none;
}

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return RecordProc<Edit>(Edits(), Init, EditMessage, hwnd, msg, wParam, lParam);
}

}  // namespace win
