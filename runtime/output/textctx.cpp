/*
 * Turns drawing calls into plain text on a character grid: a point's y becomes a line through
 * LineHeight and its x a column through CharWidth. Output only moves forward, so PositionTo works
 * out line breaks and blanks from the last point (LastX, LastY) and the tracked Column and
 * LineNumber. RawWrite puts each line's indentation first. TextOut shifts the point for alignment,
 * positions, and writes the text, converted to the OEM code page on a copy when asked.
 */
#include "runtime/output/textctx.h"

#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "runtime/output/formtext.h"

namespace reports {

namespace {

// A null text counts as empty; a negative length means up to the terminating zero.
int TextLength(const char* text, int length) {
  if (!text) return 0;
  return length < 0 ? int(std::strlen(text)) : length;
}

}  // namespace

TTextualContext::TTextualContext(const char* name, kxobject::TKxStream* output, bool oemConvert)
    : TSgmlContext(name), OemConvert(oemConvert), Output(output) {}

void TTextualContext::RawWrite(const char* text, int length) {
  length = TextLength(text, length);
  // Only at the start of a line does the indentation, two blanks per level, go out, so later
  // writes on the same line add none.
  if (Column == 0 && IndentLevel > 0) {
    const std::string indent(2 * size_t(IndentLevel), ' ');
    Output->WriteHuge(indent.data(), uint32_t(indent.size()));
    Column += int(indent.size());
  }
  if (length > 0) Output->WriteHuge(text, uint32_t(length));
  Column += length;
}

void TTextualContext::NewLine() {
  Output->WriteHuge("\r\n", 2);
  Column = 0;
  ++LineNumber;
}

void TTextualContext::FinishLine() {
  if (Column > 0) NewLine();
}

void TTextualContext::WriteLine(const char* text, int length) {
  RawWrite(text, length);
  NewLine();
}

void TTextualContext::SetCharCell(int width, int height) {
  CharWidth = width > 0 ? width : 1;
  LineHeight = height > 0 ? height : 1;
}

void TTextualContext::PositionTo(int x, int y) {
  int target = LineNumber + (y - LastY) / LineHeight;
  if (target < LineNumber || (target == LineNumber && x < LastX)) {
    y = LastY + LineHeight;
    target = LineNumber + (y - LastY) / LineHeight;
  }
  while (LineNumber < target) {
    NewLine();
    LastX = 0;
  }
  // The blanks up to the column go out in one write (a file stream writes
  // each call through), after the line's indentation.
  const int column = Column + (x - LastX) / CharWidth;
  if (Column == 0 && Column < column) RawWrite("", 0);
  if (Column < column) RawWrite(std::string(size_t(column - Column), ' ').data(), column - Column);
  LastX = x;
  LastY = y;
}

void TTextualContext::WriteText(const char* text, int length) {
  length = TextLength(text, length);
  // The conversion works on a copy, so the caller's buffer keeps its bytes.
  if (OemConvert && length > 0) {
    std::string converted(text, size_t(length));
    platform::AnsiToOemBuffer(converted.data(), converted.size());
    RawWrite(converted.data(), length);
  } else {
    RawWrite(text, length);
  }
  // LastX moves to the text's end, so a next text placed exactly there needs no blanks.
  LastX += length * CharWidth;
}

int TTextualContext::TextOut(const char* text, int length) {
  length = TextLength(text, length);
  // Empty text returns before positioning, so it neither writes nor moves the grid position.
  if (length == 0) return 1;
  // Centred first: the centring flags hold the right-alignment bit as well.
  if (AlignFlags & kTextAlignCenter) {
    CurrentX -= (length / 2) * CharWidth;
  } else if (AlignFlags & kTextAlignRight) {
    CurrentX -= length * CharWidth;
  }
  SelectFormat(TextFormat);
  PositionTo(CurrentX, CurrentY);
  WriteTextPrefix();
  WriteText(text, length);
  return 1;
}

uint32_t TTextualContext::SetTextAlign(uint32_t flags) {
  AlignFlags = uint16_t(flags);
  return 0;
}

bool TTextualContext::GetTextMetrics(win::TEXTMETRIC& metrics) {
  metrics = {};
  metrics.tmHeight = LineHeight;
  metrics.tmAveCharWidth = CharWidth;
  metrics.tmMaxCharWidth = CharWidth;
  return true;
}

TSize TTextualContext::GetTextExtent(const char* text, int length) {
  return {TextLength(text, length) * CharWidth, LineHeight};
}

TSize TTextualContext::GetTabbedTextExtent(const char* text, int length, int, const int*) {
  return GetTextExtent(text, length);
}

void TTextualContext::DrawFormattedText(const TRect& rect, int bottom, int format, int align, TColor,
                                        std::unique_ptr<TFormattedText> text, int* nextLine) {
  const TRect area = LayOutFormattedText(*text, rect, bottom, format);
  // Print starts at *nextLine, or 0 when none is given, and its result is handed back so a caller
  // can resume where the bottom stopped the text.
  int next = text->Print(*this, area, nextLine ? *nextLine : 0, align);
  if (nextLine) *nextLine = next;
  ReleaseFormat();
}

void TTextualContext::DrawText(const TRect& rect, int format, int align, TColor background, const char* text) {
  DrawFormattedText(rect, rect.bottom, format, align, background, std::make_unique<TFormattedText>(text, 80),
                    nullptr);
}

}  // namespace reports
