/*
 * Keeps one engine-wide layout record and moves all printed output through it, in device units.
 * Text is split to fit the line, cut at the right margin and handed to the host's print slots,
 * with bold, italic and font codes turned into slot calls; in text-file mode plain text goes to
 * the file instead. NewLine advances the line and, when the next line would not fit, runs the
 * installed page-break procedure and reprints the header through the installed line formatter.
 * Rules are collected as the line runs and drawn as boxed tables. The stat and column saves are
 * stacks, so each Set or Save must be undone by its Restore in reverse order.
 */
#include "engine/language/pageformat.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/language/lineformat.h"
#include "engine/language/printcalls.h"
#include "engine/language/variables.h"
#include "platform/codepage.h"

namespace PageFormat {
namespace {

// Written by AdvanceLine after each line in text-file mode.
constexpr std::string_view kLineEnd = "\r\n";

TLayout g;
// Both procedures stay null until a unit above installs them, and every call site checks for null.
TPageBreakProc g_pageBreak = nullptr;
TFormatLineProc g_formatLine = nullptr;
// Set while a line formatter call runs; NewLine and PrintWrapped reach into it only when it is not
// null.
TLineCall* g_running = nullptr;

struct TStatSave {
  bool active;
  uint64_t set;
};
// Earlier pending-stat settings, pushed by SetPendingStatUpdate and popped by
// RestorePendingStatUpdate.
std::vector<TStatSave> g_statStack;

struct TColumnSave {
  bool continuation;
  TColumnState columns[kColumnStates + 1];
};
// Column states moved out by SaveColumnStates, so the page footer and header run with cleared
// states.
std::vector<TColumnSave> g_columnStack;

// Saturates rather than wraps: 40000 becomes 32767 and -40000 becomes -32768.
int16_t Clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

// Right edge of the text area: page width 2000 with right margin 100 gives 1900.
int16_t TextRight() { return Clamp16(int32_t(g.pageWidth) - g.right); }

void WriteFile(std::string_view s) {
  if (!g.file || s.empty()) return;
  if (!g.oemFile) {
    std::fwrite(s.data(), 1, s.size(), g.file);
    return;
  }
  // A copy is converted so the caller's text keeps its own code page.
  std::string dos(s);
  platform::AnsiToOemBuffer(dos.data(), dos.size());
  std::fwrite(dos.data(), 1, dos.size(), g.file);
}

bool IsControl(uint8_t c) {
  // Codes 6 and 7 switch bold, 11 and 12 italic, and 26 selects a font; 2, 9 and 10 only split the
  // text.
  return c == 2 || c == 6 || c == 7 || c == 9 || c == 10 || c == 11 || c == 12 || c == 26;
}

void ClearColumns(TColumnState* columns) {
  for (size_t i = 0; i <= kColumnStates; ++i) columns[i] = TColumnState();
}

void ResetRules() {
  g.ruleCount = 0;
  g.lastRuleY = 0;
  g.ruleBottom = 0;
  g.ruledRight = 0;
}

// The x of the last vertical rule closer than the grid width, else x.
int16_t SnapToRule(int32_t x) {
  // With rules at 100 and 118, grid width 20 and x 110, both are close enough and the later one,
  // 118, wins.
  int32_t snapped = x;
  for (size_t i = 0; i < g.ruleCount; ++i)
    if (std::abs(int32_t(g.rules[i].x) - x) < g.gridWidth) snapped = g.rules[i].x;
  return Clamp16(snapped);
}

}  // namespace

TLayout& Layout() { return g; }

void SetPageBreakProc(TPageBreakProc proc) { g_pageBreak = proc; }
void SetFormatLineProc(TFormatLineProc proc) { g_formatLine = proc; }
void SetRunningCall(TLineCall* call) { g_running = call; }
TLineCall* RunningCall() { return g_running; }

int16_t ScaleX(int32_t n) { return int16_t(n * g.unitX); }
int16_t ScaleY(int32_t n) { return int16_t(n * g.unitY); }

void InitPageFormatter(int16_t width, int16_t length, int16_t top, int16_t left, int16_t bottom,
                       int16_t right, int16_t footerHeight) {
  g.x = g.y = 0;
  g.pageWidth = width;
  g.pageLength = length;
  uint16_t w = 0, h = 0;
  // Character width and line height come from measuring "A"; unitX and unitY keep earlier nonzero
  // values, else take that size, so a left margin of 5 columns at width 8 becomes 40.
  PrintCalls::MeasureText("A", w, h);
  g.charWidth = g.fileCharWidth = int16_t(w);
  g.lineHeight = g.fileLineHeight = int16_t(h);
  if (g.unitX == 0) g.unitX = g.charWidth;
  if (g.unitY == 0) g.unitY = g.lineHeight;
  g.top = ScaleY(top);
  g.bottom = ScaleY(bottom);
  g.left = ScaleX(left);
  g.right = ScaleX(right);
  g.footerHeight = footerHeight;
  g.ruleSpacing = 10;
  g.gridWidth = 20;
  g.printOffsetX = 0;
  ResetRules();
}

void SetTopMargin(int16_t lines) {
  g.top = ScaleY(lines);
  // The position moves to the new top as well.
  g.y = g.top;
}
void SetLeftMargin(int16_t columns) { g.left = ScaleX(columns); }
void SetRightMargin(int16_t columns) { g.right = ScaleX(columns); }
void SetBottomMargin(int16_t lines) { g.bottom = ScaleY(lines); }
int16_t SetPageWidth(int16_t columns) { return g.pageWidth = ScaleX(columns); }
int16_t SetPageLength(int16_t lines) { return g.pageLength = ScaleY(lines); }
void SetGridWidth(int16_t units) { g.gridWidth = units; }
void SetRuleSpacing(int16_t units) { g.ruleSpacing = units; }

void GotoColumnLine(int16_t column, int16_t line) {
  g.x = ScaleX(column);
  g.y = ScaleY(line);
}
// The unit check guards the division; an unset unit answers 0.
int16_t CurrentColumn() { return g.unitX < 1 ? 0 : int16_t(g.x / g.unitX); }
int16_t CurrentLine() { return g.unitY < 1 ? 0 : int16_t(g.y / g.unitY); }

bool WouldOverflow(int32_t lines) {
  if (g.pageBreakPending) return false;
  // Worked wider so a large line count cannot overflow: height 20, y 700, page 800, footer 40,
  // bottom 40 gives 720, which fits for one line, while two lines (740) overflow.
  int64_t need = int64_t(lines) * g.lineHeight + g.y;
  return need > int64_t(g.pageLength) - g.footerHeight - g.bottom;
}

void NextLineGap() {
  g.y = Clamp16(int32_t(g.y) + g.lineHeight);
  g.x = 0;
}

void NewPageTop() {
  g.y = g.top;
  g.x = 0;
  g.lastRuleY = 0;
  g.ruleBottom = 0;
}

void MoveToPageEnd() {
  // Open box rules are closed before y goes to the bottom of the text area.
  if (g.ruleCount > 0) {
    DrawHorizontalRule(-1);
    DrawVerticalRules();
  }
  g.x = 0;
  g.y = Clamp16(int32_t(g.pageLength) - g.footerHeight - g.bottom);
  g.pageBreakPending = true;
}

void ClearPageBreakPending() { g.pageBreakPending = false; }

void SetAttributes(uint8_t italic, uint8_t bold) {
  // Only switches on through the slots; TakeAttributes switches off.
  if (italic) PrintCalls::Slots().italic(1);
  if (bold) PrintCalls::Slots().boldFace(1);
  g.italic = italic;
  g.bold = bold;
}

void TakeAttributes(uint8_t& italic, uint8_t& bold, uint8_t& third) {
  italic = g.italic;
  bold = g.bold;
  third = g.third;
  // third is handed out and zeroed but never sent to a slot.
  if (g.italic) PrintCalls::Slots().italic(0);
  if (g.bold) PrintCalls::Slots().boldFace(0);
  g.italic = g.bold = g.third = 0;
}

void SetPendingStatUpdate(uint64_t tables) {
  g_statStack.push_back({g.statPending, g.statSet});
  g.statSet = tables;
  // An empty set means no pending update.
  g.statPending = tables != 0;
}

void RestorePendingStatUpdate() {
  if (g_statStack.empty()) return;
  g.statPending = g_statStack.back().active;
  g.statSet = g_statStack.back().set;
  g_statStack.pop_back();
}

void SaveColumnStates() {
  g_columnStack.emplace_back();
  TColumnSave& s = g_columnStack.back();
  s.continuation = g.continuation;
  for (size_t i = 0; i <= kColumnStates; ++i) s.columns[i] = std::move(g.columns[i]);
  // Leaves all 21 entries cleared, index 0 included.
  ClearColumns(g.columns);
  g.continuation = false;
}

void RestoreColumnStates() {
  // A restore with nothing saved is ignored.
  if (g_columnStack.empty()) return;
  TColumnSave& s = g_columnStack.back();
  g.continuation = s.continuation;
  for (size_t i = 0; i <= kColumnStates; ++i) g.columns[i] = std::move(s.columns[i]);
  g_columnStack.pop_back();
}

void CheckPageFits() {
  int32_t height = int32_t(g.pageLength) - g.top - g.bottom - g.footerHeight;
  int32_t width = int32_t(g.pageWidth) - g.left - g.right;
  // At least two lines and two characters of room are needed, else error 79.
  if (height < 2 * int32_t(g.lineHeight) || width < 2 * int32_t(g.charWidth)) g.error = kErrNoRoom;
}

void AdvanceLine() {
  g.x = 0;
  if (g.textFile) WriteFile(kLineEnd);
  g.y = Clamp16(int32_t(g.y) + g.lineHeight);
  ++g.lineCounter;
  // The counter starts at 0 and the system value at 1, so after the first advance "Zeile" holds 2.
  ZetVars::SetSystemVarInt(ZetVars::kSysZeile, uint16_t(g.lineCounter + 1));
}

void NewLine(bool restricted) {
  g.x = 0;
  bool hasHeader = g.header && !g.header->empty();
  // Restricted: a full page with a header and no more records skips even the advance.
  if (restricted && WouldOverflow(1) && hasHeader && !g.moreRecords) return;
  AdvanceLine();
  // Restricted calls break a page only when a header exists and more records follow; unrestricted
  // calls break whenever the next line would not fit.
  if (restricted && (!hasHeader || !g.moreRecords)) return;
  if (!WouldOverflow(1)) return;
  int16_t savedLeft = g.left;
  // The page-break procedure sees the margin the running call had at entry.
  if (g_running) g.left = g_running->entryLeftMargin;
  SaveColumnStates();
  if (g_pageBreak) g_pageBreak(g.lineCounter);
  RestoreColumnStates();
  g.left = 0;
  g.x = 0;
  if (g_running) g_running->rowBottom = 0;
  // The header prints only once an item has finished or more records follow, starting at its own
  // margin.
  if ((g.itemFinished || g.moreRecords) && g.header && !g.header->empty()) {
    g.left = g.headerMargin;
    // A copy, so the header text cannot change under the formatter while it prints.
    std::string header = *g.header;
    // The header's result replaces the error word.
    if (g_formatLine) g.error = g_formatLine(header, false);
  }
  g.left = savedLeft;
}

void NewLineDefault() { NewLine(false); }

// Break order: a line feed not at position 0, the last blank, the whole text to the next line when
// wrapping away from the line start, just after the last hyphen, then a hard cut. "alpha beta"
// with room for "alpha be" gives "alpha" and rest "beta".
void SplitToFit(ShortStr& text, ShortStr& rest, int32_t available, bool wrap) {
  rest.clear();
  std::string_view t = text.view();
  if (MeasureVisible(t) <= available && t.find('\n') == std::string_view::npos) return;
  size_t lastBlank = std::string_view::npos;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '\n' && i >= 1) {
      rest = t.substr(i + 1);
      text.truncate(i);
      return;
    }
    if (c == ' ') lastBlank = i;
    if (MeasureVisible(t.substr(0, i + 1)) <= available) continue;
    if (lastBlank != std::string_view::npos) {
      rest = t.substr(lastBlank + 1);
      text.truncate(lastBlank);
    } else if (wrap && g.x > g.left) {
      rest = t;
      text.clear();
    } else {
      size_t hyphen = i == 0 ? std::string_view::npos : t.substr(0, i).find_last_of('-');
      if (hyphen != std::string_view::npos) {
        rest = t.substr(hyphen + 1);
        text.truncate(hyphen + 1);
      } else {
        rest = t.substr(i);
        text.truncate(i);
      }
    }
    return;
  }
}

void PrintWrapped(ShortStr& text) {
  uint8_t c0 = text.empty() ? 0 : uint8_t(text[0]);
  // A lone attribute code, or a font code with its byte, is printed without wrapping, and the page
  // fit is checked after it.
  if ((text.size() == 2 && c0 == 26) ||
      (text.size() == 1 && (c0 == 6 || c0 == 7 || c0 == 11 || c0 == 12))) {
    PrintControlledLine(text);
    CheckPageFits();
    text.clear();
    return;
  }
  if (text.empty()) return;
  if (g_running) g_running->collect = false;
  ShortStr rest;
  while (!text.empty()) {
    SplitToFit(text, rest, int32_t(TextRight()) - g.x, true);
    // At the start of a line at least one character is taken, so a
    // character wider than the whole line cannot hold the loop forever.
    if (text.empty() && !rest.empty() && g.x <= g.left) {
      text = rest.view().substr(0, 1);
      rest = ShortStr(rest.view().substr(1));
    }
    PrintControlledLine(text);
    text = rest;
    if (!text.empty()) {
      // Each continuation line may break the page, and it starts at the left margin.
      NewLineDefault();
      g.x = g.left;
    }
  }
}

void PrintControlledLine(std::string_view text) {
  if (!g.printing) return;
  // x 0 marks a line start; a text file gets the margin as blanks, so left 40 at character width 8
  // writes 5.
  if (g.x == 0) {
    g.x = g.left;
    if (g.textFile && g.fileCharWidth > 0) WriteFile(std::string(size_t(std::max(0, g.left / g.fileCharWidth)), ' '));
  }
  if (g.textFile) {
    std::string out;
    for (char c : text)
      if (uint8_t(c) >= 32) out += c;
    WriteFile(out);
    g.x = Clamp16(int32_t(g.x) + MeasureWidth(text));
    return;
  }
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = uint8_t(text[i]);
    if (!IsControl(c)) continue;
    // The plain run in front of each control code goes out before the code acts.
    PrintSegment(text.substr(start, i - start));
    start = i + 1;
    switch (c) {
      case 6:
        PrintCalls::Slots().boldFace(1);
        g.bold = 1;
        break;
      case 7:
        PrintCalls::Slots().boldFace(0);
        g.bold = 0;
        break;
      case 11:
        PrintCalls::Slots().italic(1);
        g.italic = 1;
        break;
      case 12:
        PrintCalls::Slots().italic(0);
        g.italic = 0;
        break;
      case 26:
        // A font code as the last character is dropped with no switch.
        if (i + 1 < text.size()) {
          PrintCalls::SelectFont(uint8_t(text[i + 1]));
          ++i;
          start = i + 1;
        }
        break;
      default:
        break;
    }
  }
  if (start < text.size()) PrintSegment(text.substr(start));
}

void PrintSegment(std::string_view segment) {
  ShortStr t(segment);
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == '^') t[i] = ' ';
  uint16_t w = MeasureWidth(t);
  // Trimmed one character at a time from the end until it fits; an empty text still reaches the
  // host.
  while (!t.empty() && int32_t(g.x) + w > TextRight()) {
    t.truncate(t.size() - 1);
    w = MeasureWidth(t);
  }
  // printOffsetX shifts only the output, never the stored x.
  PrintCalls::Slots().printText(Clamp16(int32_t(g.x) + g.printOffsetX), g.y, t.c_str());
  g.x = Clamp16(int32_t(g.x) + w);
}

uint16_t MeasureVisible(std::string_view text) {
  std::string visible;
  // Only the first 256 characters are looked at.
  for (size_t i = 0; i < text.size() && i < 256; ++i)
    if (uint8_t(text[i]) < 1 || uint8_t(text[i]) > 20) visible += text[i];
  return MeasureWidth(visible);
}

uint16_t MeasureWidth(std::string_view text) {
  uint16_t w = 0, h = 0;
  PrintCalls::MeasureText(text, w, h);
  return w;
}

void DrawHorizontalRule(int32_t mode) {
  int32_t half = g.ruleSpacing / 2;
  int16_t ruleY;
  bool newY;
  // A y within half the spacing plus one of the last rule reuses that rule's y and does not move
  // down. Otherwise, with spacing 10 and y 100, the rule is drawn at 105 and y becomes 110.
  if (g.y != 0 && std::abs(int32_t(g.lastRuleY) - g.y) <= half + 1) {
    ruleY = g.lastRuleY;
    newY = false;
  } else {
    ruleY = Clamp16(g.y + half);
    newY = true;
  }
  int16_t startX = SnapToRule(g.x != 0 ? g.x : int32_t(g.left) + g.gridWidth / 2);
  PrintCalls::Slots().moveTo(startX, ruleY);
  int32_t limit = int32_t(TextRight()) + g.gridWidth / 2;
  bool draw = true;
  int32_t end = 0;
  // From -1 to -32766 the rule runs to the ruled right edge less half a grid, or to the limit; 0
  // stops at the nearest vertical rule past the start and moves x beyond it; positive values are a
  // width from x; lower values draw nothing but still set the rule y.
  if (mode >= -32766 && mode <= -1) {
    end = g.ruledRight != 0 ? int32_t(g.ruledRight) - g.gridWidth / 2 : limit;
  } else if (mode == 0) {
    end = limit;
    for (size_t i = 0; i < g.ruleCount; ++i)
      if (g.rules[i].x > startX && g.rules[i].x <= limit && g.rules[i].x < end) end = g.rules[i].x;
    g.x = Clamp16(end + g.gridWidth / 2);
  } else if (mode > 0) {
    end = SnapToRule(int32_t(g.x) + mode);
  } else {
    draw = false;
  }
  if (draw) PrintCalls::Slots().lineTo(Clamp16(end), ruleY);
  g.lastRuleY = ruleY;
  g.ruleBottom = ruleY;
  if (newY) g.y = Clamp16(int32_t(g.y) + g.ruleSpacing);
  // With -2 the position reached becomes the ruled right edge.
  if (mode == -2) g.ruledRight = g.x;
}

void MarkVerticalRule() {
  int32_t base = g.x != 0 ? g.x : g.left;
  // The rule sits half a grid right of x, or of the left margin at a line start; a second mark at
  // the same x adds nothing.
  int16_t px = Clamp16(base + g.gridWidth / 2);
  bool exists = false;
  for (size_t i = 0; i < g.ruleCount; ++i) exists = exists || g.rules[i].x == px;
  if (!exists && g.ruleCount < kMaxVerticalRules) g.rules[g.ruleCount++] = {px, g.y};
  // Tops within one spacing of the last horizontal rule snap to it, so the lines meet.
  for (size_t i = 0; i < g.ruleCount; ++i)
    if (std::abs(int32_t(g.rules[i].top) - g.lastRuleY) <= g.ruleSpacing) g.rules[i].top = g.lastRuleY;
  g.x = Clamp16(base + g.gridWidth);
}

void AddRuledColumn(int16_t columns) {
  // The first column starts a ruled row with an undrawn horizontal rule, which sets its y.
  if (g.ruledRight == 0) DrawHorizontalRule(-32767);
  int16_t savedX = g.x;
  int16_t position = g.ruledRight != 0 ? g.ruledRight : g.left;
  g.x = position;
  if (g.x == 0) g.x = g.left;
  MarkVerticalRule();
  // Left 40, grid 20 and 10 columns at unit 8 mark a rule at 50 and move the ruled right edge to
  // 140.
  g.ruledRight = Clamp16(int32_t(position) + g.gridWidth + ScaleX(columns));
  g.x = savedX;
}

void DrawVerticalRules() {
  if (g.ruleBottom == 0) g.ruleBottom = g.y;
  for (size_t i = 0; i < g.ruleCount; ++i) {
    PrintCalls::Slots().moveTo(g.rules[i].x, g.rules[i].top);
    // Each rule reaches 2 units past the bottom; the table and ruled row then start afresh.
    PrintCalls::Slots().lineTo(g.rules[i].x, Clamp16(int32_t(g.ruleBottom) + 2));
  }
  g.ruleCount = 0;
  g.ruleBottom = 0;
  g.ruledRight = 0;
}

void SetTextFile(std::FILE* file, bool oem) {
  g.file = file;
  g.textFile = file != nullptr;
  g.oemFile = file != nullptr && oem;
}

void SetPrinting(bool on) { g.printing = on; }

// The unit start of the whole output family: call-back slots first, then
// the page layout, then the line formatter, which installs itself as the
// print hook of the interpreter and the header printer of the line advance.
void UnitInit() {
  PrintCalls::UnitInit();
  g = TLayout();
  g_statStack.clear();
  g_columnStack.clear();
  g_pageBreak = nullptr;
  g_formatLine = nullptr;
  g_running = nullptr;
  LineFormat::UnitInit();
}

void UnitDone() {
  // Undone in the reverse order of UnitInit.
  LineFormat::UnitDone();
  g = TLayout();
  g_statStack.clear();
  g_columnStack.clear();
  PrintCalls::UnitDone();
}

}  // namespace PageFormat
