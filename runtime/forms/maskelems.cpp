// Text, label, frame, line and page-break elements (see maskelems.h).
#include "runtime/forms/maskelems.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "runtime/forms/mask.h"
#include "runtime/output/formtext.h"
#include "runtime/output/sgmlctx.h"

namespace forms {

using kxstring::StrLCopy;

namespace {

// Size of the buffer TTextElement::Draw passes to GetText; the buffer itself has one byte more.
constexpr int32_t kMaxDrawnText = 1024;

// Maps value to table[value - first] when value lies in first .. first + count - 1, else null.
// With first -1 and count 13, style -1 gives entry 0, 11 gives entry 12 and 12 gives null.
const char* TableEntry(const char* const* table, int32_t count, int32_t first, int32_t value) {
  return value < first || value >= first + count ? nullptr : table[value - first];
}

char* CopyName(const char* name, char* buffer, int32_t size) { return StrLCopy(buffer, name, size); }

// Moves all four edges by (x, y), turning page coordinates into coordinates at the drawing origin.
TRect Offset(const TRect& r, int32_t x, int32_t y) { return TRect{r.left + x, r.top + y, r.right + x, r.bottom + y}; }

}  // namespace

// Covers frame styles -1 .. 11, -1 being the invisible frame; any other style answers null.
const char* GetFrameStyleName(int32_t style) {
  static const char* const names[] = {"Unsichtbar",         "Keiner",          "Eingelassen",
                                      "Hervorgehoben",      "Tief eingelassen", "Weit hervorgehoben",
                                      "D\xFCnn",            "Dick",            "D\xFCnn unterstrichen",
                                      "Dick unterstrichen", "3-dimensional",   "Rille",
                                      "Grat"};
  return TableEntry(names, 13, -1, style);
}

// Covers codes -13 .. 10: -13 gives the first name, 0 the fourteenth, 10 the last; outside that
// range the answer is null.
const char* GetElementKindName(int32_t code) {
  static const char* const names[] = {"Zeitgeber",    "HTML-Befehl",  "Text",           "Referenz",     "Linie",
                                      "Seitenumbruch", "SubMask",     "Makro",          "Logo",         "Ausdruck",
                                      "Beschriftung", "Rahmen",       "Tabelle",        "Zeichen",      "Alphanumerisch",
                                      "Bild/Klang",   "Ja/Nein",      "Auswahlliste",   "Auswahlfeld",  "Kopplung",
                                      "Unbekannt",    "Auto-Nummer",  "Memo",           "Relation"};
  return TableEntry(names, 24, -13, code);
}

// Covers codes -2 .. 10. Codes 0 and 7 have null entries, so a caller gets null for them as well
// as for codes out of range.
const char* GetFieldKindName(int32_t code) {
  static const char* const names[] = {"Rahmen",   "Tabelle",  nullptr,    "Alphanumerisch", "Bild/Klang",
                                      "JaNein",   "Auswahl",  "Auswahl",  "Kopplung",       nullptr,
                                      "Auto-Nummer", "Memo",  "Relation"};
  return TableEntry(names, 13, -2, code);
}

// Keeps the top-left corner and makes the element a 60 by 60 square, the size of its design-view
// symbol.
void FitPlaceholder(TRect& bounds) {
  bounds.right = bounds.left + 60;
  bounds.bottom = bounds.top + 60;
}

// Outlines the inner rectangle unfilled (null brush), restores the brush, then puts the bitmap
// inside that rectangle.
void DrawPlaceholder(const TMaskElement& element, reports::TSgmlContext& context, int32_t x, int32_t y,
                     uint32_t bitmap) {
  TRect r;
  element.GetInnerBounds(r);
  r = Offset(r, x, y);
  context.SelectStockObject(kxobject::kNullBrush);
  context.Rectangle(r.left, r.top, r.right, r.bottom);
  context.RestoreBrush();
  element.DrawResourceBitmap(context, bitmap, r);
}

// --- TTextElement ---

TTextElement::TTextElement(TKxStream& stream, int16_t version) : TMaskElement(stream, version) {
  // One byte each, read right after the base record; Write must keep the same order.
  stream.Read(&TextStyle, 1);
  stream.Read(&LineCount, 1);
}

void TTextElement::Write(TKxStream& stream) const {
  TMaskElement::Write(stream);
  stream.Write(&TextStyle, 1);
  stream.Write(&LineCount, 1);
}

// The base text kind has no text: an empty buffer (when there is room) and -1, where the kinds
// with a text answer 0.
int32_t TTextElement::GetText(char* buffer, int32_t size) const {
  if (size > 0) buffer[0] = 0;
  return -1;
}

void TTextElement::AdjustBounds(TRect& bounds) {
  // Only on a form, because LinesHeight answers 0 otherwise and would collapse the element to zero
  // height.
  if (GetMask()) bounds.bottom = bounds.top + LinesHeight(GetLineCount());
}

void TTextElement::Draw(reports::TSgmlContext& context, int32_t x, int32_t y, TPoint& extent, bool fill,
                        uint8_t style, bool design) {
  TMaskElement::Draw(context, x, y, extent, fill, style, design);
  // The extra byte is needed because TExpressionElement::GetText hands size + 1 to Solve and to
  // the resource loader.
  char text[kMaxDrawnText + 1];
  GetText(text, kMaxDrawnText);
  // The invisible frame hides the text outside design view; the base frame and background are
  // drawn regardless.
  if (FrameStyle < 0 && !design) return;
  TRect inner;
  GetInnerBounds(inner);
  // TextStyle serves as the alignment; the line count decides between one line and broken lines.
  DrawTextLines(context, text, Offset(inner, x, y), GetLineCount(), TextStyle);
}

// --- TLabelElement ---

TLabelElement::TLabelElement(TMaskPage* owner, int16_t kind, const TRect& bounds, const char* text)
    : TTextElement(owner, kind, bounds), Text(kxstring::StrDup(text)) {
  // A new label takes one line; the stream constructor keeps the line count read from the file.
  LineCount = 1;
  RecordCode = kCodeLabel;
}

TLabelElement::TLabelElement(const TLabelElement& other) : TTextElement(other), Text(kxstring::StrDup(other.Text)) {}

TLabelElement::TLabelElement(TKxStream& stream, int16_t version)
    : TTextElement(stream, version), Text(stream.ReadString()) {
  RecordCode = kCodeLabel;
}

TLabelElement::~TLabelElement() { kxstring::StrFree(Text); }

char* TLabelElement::GetTypeName(char* buffer, int32_t size) const { return CopyName("Beschriftung", buffer, size); }

void TLabelElement::Write(TKxStream& stream) const {
  TTextElement::Write(stream);
  stream.WriteString(Text);
}

int32_t TLabelElement::GetText(char* buffer, int32_t size) const {
  kxstring::StrLCopyOrEmpty(buffer, Text, size);
  return 0;
}

int32_t TLabelElement::GetTextLength() const { return Text ? int32_t(std::strlen(Text)) : 0; }

int32_t TLabelElement::SetLabelText(const char* text) {
  // -1000 whenever Text is null after the replacement, 0 otherwise.
  kxstring::StrReplaceDup(Text, text);
  return Text ? 0 : -1000;
}

// --- TFrameElement ---

TFrameElement::TFrameElement(TMaskPage* owner, int16_t kind, const TRect& bounds, const char* caption)
    : TLabelElement(owner, kind, bounds, caption) {
  // Style 2 is above 0, so the inner rectangle is inset by 5.
  FrameStyle = 2;
  RecordCode = kCodeFrame;
}

TFrameElement::TFrameElement(TKxStream& stream, int16_t version) : TLabelElement(stream, version) {
  RecordCode = kCodeFrame;
}

char* TFrameElement::GetTypeName(char* buffer, int32_t size) const { return CopyName("Rahmen", buffer, size); }

// Fills the whole bounds in the element colour without an outline, prints the caption in a band at
// the top and draws the frame below the band. The fill flag is ignored.
void TFrameElement::Draw(reports::TSgmlContext& context, int32_t x, int32_t y, TPoint& extent, bool, uint8_t style,
                         bool design) {
  TRect r;
  GetBounds(r);
  r = Offset(r, x, y);
  extent = TPoint{r.right, r.bottom};
  context.SelectBrush(win::CreateSolidBrush(GetColor()));
  context.SelectStockObject(kxobject::kNullPen);
  context.Rectangle(r.left, r.top, r.right, r.bottom);
  context.RestorePen();
  context.RestoreBrush();
  int32_t band = 0;
  const TMask* mask = GetMask();
  // The band exists only with a caption, a positive line count, a form and a format index inside
  // the form's formats. Otherwise it is 0 and the frame takes the full rectangle. Example:
  // lfHeight -12 and one line give 12 * 13 / 10 = 15 pixels.
  if (Text && LineCount > 0 && mask && FormatIndex >= 0 && FormatIndex < mask->GetFormatCount()) {
    band = LineCount * (std::abs(mask->GetFormat(FormatIndex)->Font.LogFont.lfHeight) * 13 / 10);
    context.DrawText(TRect{r.left, r.top, r.right, r.top + band}, FormatIndex, TextStyle, GetColor(), Text);
  }
  DrawFrame(context, r.left, r.top + band, r.right, r.bottom, style, design);
}

// --- TLineElement ---

TLineElement::TLineElement(TMaskPage* owner, int16_t kind, const TRect& bounds) : TMaskElement(owner, kind, bounds) {
  // Colour 0 (black as a COLORREF) instead of transparent, so GetColor does not fall back to the
  // page colour.
  Color = 0;
  RecordCode = kCodeLine;
}

TLineElement::TLineElement(TKxStream& stream, int16_t version) : TMaskElement(stream, version) {
  Alignment = int16_t(stream.ReadInt());
  LineStyle = ReadWord(stream);
  Orientation = ReadWord(stream);
  // An alignment outside kTopLeft .. kBottomRight becomes kTopLeft.
  if (Alignment < kTopLeft || Alignment > kBottomRight) Alignment = kTopLeft;
  RecordCode = kCodeLine;
}

char* TLineElement::GetTypeName(char* buffer, int32_t size) const { return CopyName("Linie", buffer, size); }

void TLineElement::Write(TKxStream& stream) const {
  TMaskElement::Write(stream);
  stream.WriteInt(Alignment);
  WriteWord(stream, LineStyle);
  WriteWord(stream, Orientation);
}

void TLineElement::Draw(reports::TSgmlContext& context, int32_t x, int32_t y, TPoint& extent, bool, uint8_t style,
                        bool design) {
  TRect r;
  GetInnerBounds(r);
  r = Offset(r, x, y);
  TRect outer;
  GetBounds(outer);
  outer = Offset(outer, x, y);
  DrawFrame(context, outer.left, outer.top, outer.right, outer.bottom, style, design);
  // Pen width 7 for line style 2 and above, 3 otherwise.
  const int32_t d = LineStyle >= 2 ? 7 : 3;
  context.SelectPen(win::CreatePen(win::PS_SOLID, d, GetColor()));
  const bool horizontal = Orientation == 0;
  const int32_t low = horizontal ? r.top : r.left, high = horizontal ? r.bottom : r.right;
  // The pen's centre is moved in by half its width at either edge so the stroke stays inside.
  // Example: horizontal, inner top 10, bottom 30, width 3: top 11, middle 20, bottom 29.
  const int32_t at = Alignment == kMiddle ? (low + high) / 2 : Alignment == kBottomRight ? high - d / 2 : low + d / 2;
  const auto line = [&](int32_t pos) {
    if (horizontal) {
      context.MoveTo(r.left, pos);
      context.LineTo(r.right, pos);
    } else {
      context.MoveTo(pos, r.top);
      context.LineTo(pos, r.bottom);
    }
  };
  // Style 1 is a double line, one pen width either side of the position: at 20 with width 3, lines
  // at 17 and 23.
  if (LineStyle == 1) {
    line(at - d);
    line(at + d);
  } else {
    line(at);
  }
  context.RestorePen();
  // The extent is the inner rectangle's bottom-right corner, not the outer one.
  extent = TPoint{r.right, r.bottom};
}

// --- TFormatElement ---

TFormatElement::TFormatElement(TMaskPage* owner, int16_t kind, const TRect& bounds)
    : TMaskElement(owner, kind, bounds) {
  RecordCode = kCodePageBreak;
}

TFormatElement::TFormatElement(TKxStream& stream, int16_t version) : TMaskElement(stream, version) {
  RecordCode = kCodePageBreak;
}

char* TFormatElement::GetTypeName(char* buffer, int32_t size) const {
  return CopyName("Seitenvorschub", buffer, size);
}

// A page break always keeps the fixed 60 by 60 symbol size, whatever bounds are asked for.
void TFormatElement::AdjustBounds(TRect& bounds) { FitPlaceholder(bounds); }

void TFormatElement::Draw(reports::TSgmlContext& context, int32_t x, int32_t y, TPoint& extent, bool, uint8_t,
                          bool design) {
  // Only design view shows the symbol; otherwise nothing is drawn, but extent.x still moves to the
  // element's right edge and extent.y stays unchanged.
  if (design) DrawPlaceholder(*this, context, x, y, kPageBreakBitmap);
  extent.x = x + Bounds.right;
}

}  // namespace forms
