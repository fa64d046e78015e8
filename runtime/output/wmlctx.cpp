/*
 * Writes a document as a WML deck through the textual and mark-up context hooks. Every placing
 * call (text, image or control) first ensures an open card and paragraph. PositionTo then turns
 * its coordinates into a line break or a blank, and SelectFormat closes and opens style tags to
 * match the format. Each control binds a variable into Variables, and CloseCard turns those
 * variables into an accept action that posts them to ActionAddress. InCard, InParagraph,
 * ParagraphAlign, SelectedFormat, LastX and LastY carry state from call to call, so BeginDocument
 * has to run first and EndDocument last to close the open card.
 */
#include "runtime/output/wmlctx.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/output/formtext.h"

namespace reports {

namespace {

// These caps count characters of the source text: a variable name is cut before its characters are
// replaced, and a list item is read into a buffer of this size plus the terminator.
constexpr int kMaxVariableName = 40;
constexpr int kMaxItem = 40;
constexpr int kMaxAltText = 40;

enum TStyle { kBig, kSmall, kItalic, kUnderline, kBold };

// The style tags of a format, in nesting order.
std::vector<TStyle> Styles(const kxfont::TKxFormat* format) {
  std::vector<TStyle> styles;
  if (!format) return styles;
  const win::LOGFONT& lf = format->Font.LogFont;
  // The height is taken as 254 units per inch and is negative for a character height. For example,
  // lfHeight -42 gives -(-3024 / 254) = 11 points, which is neither big nor small, and lfHeight
  // -50 gives 14 points, which is big.
  const int points = -(lf.lfHeight * 72 / 254);
  // The push order is the nesting order that SelectFormat compares position by position, so equal
  // styles must always come out in the same order.
  if (points > 13) styles.push_back(kBig);
  if (points < 9) styles.push_back(kSmall);
  if (lf.lfItalic) styles.push_back(kItalic);
  if (lf.lfUnderline) styles.push_back(kUnderline);
  if (lf.lfWeight > 500) styles.push_back(kBold);
  return styles;
}

// Indexed by TStyle, so this order must match the enum.
const char* const kStyleTags[] = {"big", "small", "i", "u", "b"};

// Escapes exactly length bytes, so a terminator inside that range is passed on as a blank, since
// it is below 32.
std::string EscapeWml(const char* text, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // WML reads "$" as the start of a variable reference, so a literal one is doubled.
      case '$': out += "$$"; break;
      default:
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += ' ';  // a control character has no place in XML, not even as a reference
        } else if (c < 0x80) {
          out += char(c);
        } else {
          out += CharacterReference(c);
        }
    }
  }
  return out;
}

// A null text is escaped as the empty string, so the attribute still gets a value.
std::string Attribute(const char* text) { return EscapeWml(text ? text : "", text ? int(std::strlen(text)) : 0); }

}  // namespace

TWMLContext::TWMLContext(const char* name, kxobject::TKxStream* output, const char* documentPath, int documentNumber)
    : TXMLContext(name, output, documentPath, documentNumber) {}

std::string TWMLContext::VariableName(const char* name) {
  std::string result(name ? name : "");
  // The name is cut first and then replaced, so the result never exceeds 40 characters, and a null
  // or empty name gives an empty variable name.
  if (result.size() > size_t(kMaxVariableName)) result.resize(size_t(kMaxVariableName));
  for (char& c : result) {
    const auto u = static_cast<unsigned char>(c);
    // The test against 0x80 keeps bytes above 127 away from isalnum, whose answer for them depends
    // on the locale. Each such byte becomes "_", so the Windows-1252 name "Größe" binds "Gr__e".
    if (!(u < 0x80 && (std::isalnum(u) || c == '_'))) c = '_';
  }
  return result;
}

void TWMLContext::WriteText(const char* text, int length) {
  if (!text) return;
  if (length < 0) length = int(std::strlen(text));
  Emit(EscapeWml(text, length));
  // The width counts source characters, not the escaped length. For example, "a&b" placed at x 160
  // leaves LastX at 160 + 3 * 16 = 208 with the default cell, and PositionTo compares the next
  // placement against that.
  LastX += length * CharWidth;
}

// --- deck, cards, paragraphs ---

void TWMLContext::BeginDocument() {
  TXMLContext::BeginDocument();
  Line("<?xml version=\"1.0\"?>");
  Line("<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" \"http://www.wapforum.org/DTD/wml_1.1.xml\">");
  Line(std::string("<!-- ") + kGeneratorName + " -->");
  Line("<wml>");
  // EndDocument lowers this level again before "</wml>", so every card line is indented one level.
  ++IndentLevel;
  LastX = 0;
  LastY = INT_MAX;  // no placement yet: the first one writes no line break
  Column = 0;
  LineNumber = 0;
}

void TWMLContext::EndDocument() {
  // A deck in which nothing opened a card gets the empty card "init" with an empty paragraph,
  // which CloseCard then closes.
  if (CardCount == 0) {
    OpenCard("", "init", 0, "");
    OpenParagraph(kAlignLeft);
  }
  CloseCard();
  --IndentLevel;
  Line("</wml>");
}

std::string TWMLContext::ActionAddressOf(int actionKind, const char* command) const {
  // Kind 2 builds a command link without parameters. Every other kind uses the command itself, cut
  // to 255 characters, and a null command gives an empty address.
  if (actionKind == 2) return BuildCommandUrl(command, "");
  std::string address(command ? command : "");
  if (address.size() > size_t(kMaxCommandUrl)) address.resize(size_t(kMaxCommandUrl));
  return address;
}

void TWMLContext::OpenCard(const char* title, const char* id, int actionKind, const char* command) {
  Line("<card id=\"" + Attribute(id) + "\" title=\"" + Attribute(title) + "\">");
  ++IndentLevel;
  // Only a positive kind sets the address. Otherwise it stays as the last CloseCard left it
  // (empty), and the card gets no accept action.
  if (actionKind > 0) ActionAddress = ActionAddressOf(actionKind, command);
  // Variables belong to one card: the previous card's CloseCard has already posted its variables,
  // and they are dropped here.
  Variables.FreeAll();
  InCard = true;
  ++CardCount;
}

void TWMLContext::CloseCard() {
  // Because InCard is cleared first, a second call does nothing, so BeginCard and EndDocument can
  // both call this safely in sequence.
  if (!InCard) return;
  InCard = false;
  SelectFormat(-1);
  if (InParagraph) CloseParagraph();
  // The accept action needs both at least one bound variable and an address. Its href keeps
  // entities such as the "&amp;" of a command link, doubles "$" and turns non-ASCII bytes into
  // references.
  if (Variables.Count() > 0 && ActionAddress) {
    Line("<do type=\"accept\" label=\"Submit\">");
    ++IndentLevel;
    Line("<go method=\"post\" href=\"" + EscapeAttribute(ActionAddress->c_str(), kEscapeKeepEntities | kEscapeDollar | kEscapeNonAscii) +
         "\">");
    ++IndentLevel;
    for (int i = 0; i < Variables.Count(); ++i) {
      const TVariable& v = *Variables.At(i);
      // The variable name is not escaped because VariableName leaves only ASCII letters, digits
      // and "_".
      Line("<postfield name=\"" + Attribute(v.FieldName.CStr()) + "\" value=\"$(" + v.VariableName.CStr() + ")\"/>");
    }
    --IndentLevel;
    Line("</go>");
    --IndentLevel;
    Line("</do>");
  }
  --IndentLevel;
  Line("</card>");
  // Reset so that the next card posts nowhere unless its own OpenCard sets an address.
  ActionAddress.reset();
}

void TWMLContext::EnsureCard() {
  // Any placement before the first BeginCard lands in the card "init" with an empty title.
  if (!InCard) OpenCard("", "init", 0, "");
}

void TWMLContext::BeginCard(const char* title, const char* id, int actionKind, const char* command) {
  // Closing first keeps cards from nesting.
  CloseCard();
  OpenCard(title, id, actionKind, command);
}

void TWMLContext::OpenParagraph(int align) {
  if (align == kAlignCenter) {
    Line("<p align=\"center\">");
  } else if (align == kAlignRight) {
    Line("<p align=\"right\">");
  } else {
    // Any other value is stored as left, so DrawFormattedText's comparison treats it exactly like
    // left.
    align = kAlignLeft;
    Line("<p>");
  }
  ++IndentLevel;
  ParagraphAlign = align;
  InParagraph = true;
}

void TWMLContext::CloseParagraph() {
  SelectFormat(-1);
  --IndentLevel;
  // A line already begun by inline mark-up is ended first, so "</p>" stands on its own line at the
  // lowered indentation.
  if (Column != 0) WriteLine("", 0);
  Line("</p>");
  // Restores the "no placement" mark, so the next paragraph's first placement writes neither
  // "<br/>" nor a blank.
  LastX = 0;
  LastY = INT_MAX;
  InParagraph = false;
}

void TWMLContext::StartElement(int x, int y) {
  EnsureCard();
  // Images and controls open a centred paragraph, whereas DrawFormattedText opens one in the
  // text's own alignment.
  if (!InParagraph) OpenParagraph(kAlignCenter);
  PositionTo(x, y);
}

void TWMLContext::AddOptionsCommand(const char* label, int actionKind, const char* command) {
  EnsureCard();
  Line("<do type=\"options\" label=\"" + Attribute(label) + "\">");
  ++IndentLevel;
  // The options action targets the address of its own kind and command, independent of the card's
  // ActionAddress.
  Line("<go href=\"" + EscapeAttribute(ActionAddressOf(actionKind, command).c_str(), kEscapeKeepEntities | kEscapeDollar | kEscapeNonAscii) +
       "\"/>");
  --IndentLevel;
  Line("</do>");
}

// Rule 6: a lower placement breaks the line; any other one stands apart
// from what went before it by a blank, unless it goes on where the last
// text of its line ended (less than a character cell after that end).
void TWMLContext::PositionTo(int x, int y) {
  // With LastX 160, LastY 100 and CharWidth 16: (170, 100) continues the text and writes nothing,
  // (200, 100) writes a blank, (0, 142) writes "<br/>", and (0, 50), being higher, writes only a
  // blank. LastY at INT_MAX fails both tests, so the first placement writes nothing.
  if (y > LastY) Line("<br/>");
  else if (LastY != INT_MAX && !(y == LastY && x >= LastX && x - LastX < CharWidth)) Emit(" ");
  LastX = x;
  LastY = y;
}

int TWMLContext::TextOut(const char* text, int length) {
  EnsureCard();
  // TextOut does not go through StartElement, so it ensures the card and paragraph itself before
  // the base positions and writes.
  if (!InParagraph) OpenParagraph(kAlignCenter);
  return TXMLContext::TextOut(text, length);
}

void TWMLContext::SelectFormat(int index) {
  const kxfont::TKxFormat* next = GetFormat(index);
  // An index without a format counts as none, so all open style tags are closed.
  if (!next) index = -1;
  // Style tags stand inside paragraphs only: outside one no format is in
  // force (closing a paragraph selects none).
  if (index == SelectedFormat || !InParagraph) return;
  const std::vector<TStyle> before = Styles(GetFormat(SelectedFormat));
  const std::vector<TStyle> after = Styles(next);
  size_t k = 0;
  while (k < before.size() && k < after.size() && before[k] == after[k]) ++k;
  for (size_t i = before.size(); i > k; --i) Emit(std::string("</") + kStyleTags[before[i - 1]] + ">");
  for (size_t i = k; i < after.size(); ++i) Emit(std::string("<") + kStyleTags[after[i]] + ">");
  SelectedFormat = index;
}

// --- elements ---

bool TWMLContext::OpenPendingLink() {
  // The first element after SetLink consumes the pending link, and the link is then cleared.
  if (!LinkPending) return false;
  LinkPending = false;
  Emit("<a href=\"" + EscapeAttribute(LinkTarget.CStr(), kEscapeKeepEntities | kEscapeDollar | kEscapeNonAscii) + "\">");
  return true;
}

void TWMLContext::DrawFormattedText(const TRect& rect, int, int format, int align, TColor,
                                    std::unique_ptr<TFormattedText> text, int* nextLine) {
  // Every line is written in this one call, so nextLine always receives -1.
  if (nextLine) *nextLine = -1;
  EnsureCard();
  if (align != kAlignCenter && align != kAlignRight) align = kAlignLeft;
  // Alignment is a paragraph attribute, so a change of alignment needs a new paragraph.
  if (InParagraph && ParagraphAlign != align) CloseParagraph();
  if (!InParagraph) OpenParagraph(align);
  PositionTo(rect.left, rect.top);
  // Style tags open before the anchor, and the anchor closes within this call, so the two stay
  // nested.
  SelectFormat(format);
  const bool linked = OpenPendingLink();
  if (text->GetLength() == 0) {
    // An empty text still writes a non-breaking space, so the element keeps its place in the line.
    Emit("&#160;");
  } else {
    // Each line goes through WriteText, which escapes it and advances LastX by its length.
    for (int i = 0; i < text->GetLineCount(); ++i) WriteText(text->GetLine(i).Text.c_str(), text->GetLine(i).Length());
  }
  if (linked) Emit("</a>");
}

void TWMLContext::AddImage(int left, int top, int, int, bool, const char* source, const char* altText) {
  StartElement(left, top);
  const bool linked = OpenPendingLink();
  // Without an alt text, the source's file name and extension, cut to 40 characters, serve as the
  // alt text.
  std::string alt = altText && *altText ? altText : NameAndExtension(source).substr(0, kMaxAltText);
  Emit("<img src=\"" + Attribute(source) + "\" alt=\"" + Attribute(alt.c_str()) + "\"/>");
  if (linked) Emit("</a>");
}

std::string TWMLContext::BindVariable(const char* name) {
  // The array takes ownership through release. FieldName keeps the control's name as it will be
  // posted, and VariableName keeps its WML form.
  auto variable = std::make_unique<TVariable>();
  variable->FieldName.Assign(name ? name : "", -1);
  const std::string result = VariableName(name);
  variable->VariableName.Assign(result.c_str(), -1);
  Variables.Insert(variable.release());
  return result;
}

void TWMLContext::AddCheckBox(const TRect& rect, const char* name, int format, const char* label, int,
                              bool checked) {
  StartElement(rect.left, rect.top);
  SelectFormat(format);
  // The select has a single option, which ivalue "1" pre-selects when the box is checked. An empty
  // ivalue leaves it unselected, and "multiple" lets the user toggle it.
  Line("<select iname=\"" + BindVariable(name) + "\" ivalue=\"" + (checked ? "1" : "") + "\" multiple=\"true\">");
  ++IndentLevel;
  Emit("<option value=\"Checked\">");
  // Without a label, the control's name is shown as the option's text.
  WriteText(label && *label ? label : name, -1);
  Line("</option>");
  --IndentLevel;
  Line("</select>");
}

void TWMLContext::AddEdit(const TRect& rect, const char* name, int format, const char* value, int maxLength, bool,
                          bool password) {
  StartElement(rect.left, rect.top);
  SelectFormat(format);
  const std::string variable = BindVariable(name);
  // The value attribute is left out for a null or empty value, and maxlength is written as given.
  const std::string shown = value && *value ? " value=\"" + Attribute(value) + "\"" : "";
  Emit("<input name=\"" + variable + "\" type=\"" + (password ? "password" : "text") + "\"" + shown +
       " maxlength=\"" + std::to_string(maxLength) + "\"/>");
}

void TWMLContext::WriteSelect(const char* name, int format, const char* items, int selected) {
  SelectFormat(format);
  Line("<select iname=\"" + BindVariable(name) + "\" ivalue=\"" + std::to_string(selected) + "\">");
  ++IndentLevel;
  // The items are comma-separated, and options are numbered from 1, so selected is taken as that
  // 1-based number. For example, "Ja,Nein" with selected 2 pre-selects "Nein".
  const int count = kxstring::CountTokens(items, ',');
  char item[kMaxItem + 1];
  for (int i = 0; i < count; ++i) {
    kxstring::GetToken(items, ',', i, item, kMaxItem);
    Emit("<option value=\"" + std::to_string(i + 1) + "\">");
    WriteText(item, -1);
    Line("</option>");
  }
  --IndentLevel;
  Line("</select>");
}

void TWMLContext::AddListBox(const TRect& rect, const char* name, int format, const char* items, bool, int selected,
                             bool, bool) {
  StartElement(rect.left, rect.top);
  // List boxes and radio groups both become the same single select.
  WriteSelect(name, format, items, selected);
}

void TWMLContext::AddRadioGroup(const TRect& rect, const char* name, int format, const char* items, int selected) {
  StartElement(rect.left, rect.top);
  WriteSelect(name, format, items, selected);
}

}  // namespace reports
