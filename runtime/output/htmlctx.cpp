#include "runtime/output/htmlctx.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "runtime/toolkit/kxstring.h"

namespace reports {

namespace {

// Longest list item and radio item kept by Items, and longest name used as the page title.
constexpr int kMaxListItem = 500;
constexpr int kMaxRadioItem = 39;
constexpr int kMaxTitle = 255;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf always ends the buffer with a terminator, so a longer result is cut to 1023
// characters.
std::string Format(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The low byte is written first. For example, 0x00FF8000 gives "#0080FF".
std::string ColorHex(TColor c) { return Format("#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The comma-separated items of a list, each cut to max characters.
std::vector<std::string> Items(const char* items, int max) {
  std::vector<std::string> result;
  const int count = kxstring::CountTokens(items, ',');
  // Room for max characters plus a terminator. Each item is taken up to its first terminator.
  std::string item(size_t(max) + 1, '\0');
  for (int i = 0; i < count; ++i) {
    kxstring::GetToken(items, ',', i, item.data(), max);
    result.emplace_back(item.c_str());
  }
  return result;
}

// The extra faces written after a font's own.
const char* FaceFallbacks(const char* face) {
  // Case-insensitive. Each result begins with a comma, so it continues the FACE list, and an
  // unlisted face adds nothing.
  if (kxstring::StrEqualNoCase(face, "Arial")) return ",Helvetica,Helv";
  if (kxstring::StrEqualNoCase(face, "Times New Roman")) return ",Times";
  if (kxstring::StrEqualNoCase(face, "Courier New")) return ",Courier";
  return "";
}

// HTML FONT SIZE (-2 .. +4) of a character height in page units.
int FontSize(int height) {
  static const int limits[] = {8, 10, 12, 14, 18, 24};
  // Heights are negative for a character height. For example, -42 gives 42 * 72 / 254 = 11 points,
  // which passes 8 and 10 but not 12, so i is 2 and the size is 0. -85 gives 24 points, i is 5 and
  // the size is +3. A positive height stays at -2.
  const int points = -(height * 72 / 254);
  int i = 0;
  while (i < 6 && points > limits[i]) ++i;
  return i - 2;
}

// Weights of 600 and up count as bold; 500 does not.
bool IsBold(const kxfont::TKxFormat& f) { return f.Font.LogFont.lfWeight > 500; }

}  // namespace

THTMLContext::THTMLContext(const char* name, kxobject::TKxStream* output, const char* documentPath,
                           int documentNumber)
    : TXMLContext(name, output, documentPath, documentNumber) {}

THTMLContext::~THTMLContext() = default;

// Integer truncation: 100 units give 40, and 3 give 1.
int THTMLContext::ToPixels(int units) { return units * 2 / 5; }

std::string THTMLContext::EscapeText(const char* text, int length) const {
  std::string out;
  // A null text gives an empty string. A negative length runs to the terminator.
  if (!text) return out;
  if (length < 0) length = int(std::strlen(text));
  for (int i = 0; i < length; ++i) {
    switch (static_cast<unsigned char>(text[i])) {
      case 0xE4: out += "&auml;"; break;
      case 0xC4: out += "&Auml;"; break;
      case 0xF6: out += "&ouml;"; break;
      case 0xD6: out += "&Ouml;"; break;
      case 0xFC: out += "&uuml;"; break;
      case 0xDC: out += "&Uuml;"; break;
      case 0xDF: out += "&szlig;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      // Outside a text area each CR becomes a break, and the LF after it is dropped. Inside one,
      // both stay raw.
      case '\r': out += InTextArea ? "\r" : "<BR>\r\n"; break;
      case '\n': if (InTextArea) out += '\n'; break;
      default:
        // The page declares ISO 8859-1, which has no letters at 128 to 159:
        // the Windows-1252 characters there go as references.
        if (static_cast<unsigned char>(text[i]) >= 0x80 && static_cast<unsigned char>(text[i]) < 0xA0)
          out += CharacterReference(static_cast<unsigned char>(text[i]));
        else
          out += text[i];
    }
  }
  return out;
}

void THTMLContext::WriteText(const char* text, int length) {
  if (!text) return;
  if (length < 0) length = int(std::strlen(text));
  const std::string escaped = EscapeText(text, length);
  if (InTextArea) {
    // The text area's own line ends: no indentation inside its value.
    RawWrite("", 0);
    Output->WriteHuge(escaped.data(), uint32_t(escaped.size()));
    Column += int(escaped.size());
  } else {
    Emit(escaped);
  }
  // Advances by the raw length, not the escaped one, so an "&" counts as one character.
  LastX += length * CharWidth;
}

// --- the page ---

void THTMLContext::BeginDocument() {
  Emit("<HTML>\r\n<HEAD>\r\n  <META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-1\">\r\n");
  Emit(std::string("  <META NAME=\"GENERATOR\" CONTENT=\"") + kGeneratorName + "\">\r\n");
  // The name is cut to kMaxTitle characters before escaping, so entities can make the title
  // longer.
  Emit("  <TITLE>" + EscapeText(Name.c_str(), int(std::min<size_t>(Name.size(), kMaxTitle))) + "</TITLE>\r\n");
  const platform::LocalDateTime now = platform::LocalNow();
  Emit(Format("  <!--Timestamp: %d/%d/%d %d:%d-->\r\n", now.month, now.day, now.year, now.hour, now.minute));
  std::string body = "</HEAD>\r\n<BODY BGCOLOR=\"" + ColorHex(BackgroundColor) + "\"";
  if (BackgroundImage.Length() > 0)
    body += " BACKGROUND=\"" + EscapeAttribute(PicturePath(BackgroundImage.CStr()).c_str()) + "\"";
  if (ScriptAddress.Length() == 0) {
    // A form without ACTION posts back to the page's own address.
    body += "><FORM METHOD=\"POST\">\r\n";
  } else {
    body += "><FORM METHOD=\"POST\" ACTION=\"" + EscapeAttribute(ScriptAddress.CStr(), kEscapeKeepEntities) +
            "\">\r\n";
  }
  Emit(body);
}

void THTMLContext::EndDocument() {
  // An open layout is written first, so its table stays inside the form.
  if (Layout) EndLayout();
  TXMLContext::EndDocument();
  Line("<INPUT TYPE=HIDDEN NAME=\"obj\" VALUE=\"" + EscapeAttribute(Name.c_str()) + "\">");
  // An empty command still writes a cmd field, because AddSubmitButton stores "" for a null
  // command.
  if (Command) Line("<INPUT TYPE=HIDDEN NAME=\"cmd\" VALUE=\"" + EscapeAttribute(Command->c_str()) + "\">");
  if (SessionId != 0) Line(Format("<INPUT TYPE=HIDDEN NAME=\"sid\" VALUE=\"%d\">", SessionId));
  Line("</FORM></BODY>\r\n</HTML>");
}

// --- links ---

std::string THTMLContext::TakeLink() {
  // Takes the link once: a second call returns an empty string until a new link is pending. A
  // fragment is appended after "#".
  if (!LinkPending) return {};
  LinkPending = false;
  std::string address = LinkTarget.CStr();
  if (LinkFragment.Length() > 0) address += std::string("#") + LinkFragment.CStr();
  return address;
}

void THTMLContext::WritePendingLinkAndAnchor() {
  if (LinkPending) Emit("<A HREF=\"" + EscapeAttribute(TakeLink().c_str(), kEscapeKeepEntities) + "\">");
  if (AnchorPending) {
    AnchorPending = false;
    Emit("<A NAME=\"" + EscapeAttribute(AnchorName.CStr()) + "\">");
  }
}

void THTMLContext::EndLink() {
  // In a layout the link travels with its element and WriteCell closes it, so no tag is written
  // here.
  if (!Layout) Emit("</A>");
  TXMLContext::EndLink();
}

void THTMLContext::EndAnchor() {
  Emit("</A>");
  TXMLContext::EndAnchor();
}

int THTMLContext::TextOut(const char* text, int length) {
  TXMLContext::TextOut(text, length);
  return 0;
}

// --- elements ---

void THTMLContext::AddBox(const TRect& rect, std::unique_ptr<TSDElement> element, int alignment, TColor background) {
  // The box keeps page units; EndLayout converts them to pixels. Layout must exist.
  auto box = std::make_unique<TSDBox>(alignment, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  box->SetBackground(background);
  box->Add(std::move(element));
  Layout->Body.Add(std::move(box));
}

void THTMLContext::WriteLines(const TFormattedText& text) {
  if (text.GetLength() == 0) {
    // An empty text still fills its place with a non-breaking space.
    Emit("&nbsp;");
    return;
  }
  for (int i = 0; i < text.GetLineCount(); ++i) WriteText(text.GetLine(i).Text.c_str(), text.GetLine(i).Length());
}

void THTMLContext::DrawFormattedText(const TRect& rect, int, int format, int align, TColor background,
                                     std::unique_ptr<TFormattedText> text, int* nextLine) {
  // Set to -1 in both branches, before anything is written.
  if (nextLine) *nextLine = -1;
  if (Layout) {
    auto element = std::make_unique<TSDText>(format, std::move(text));
    // Takes the pending link now, so it stays with this element when the grid is written later.
    element->Link.Assign(TakeLink().c_str(), -1);
    AddBox(rect, std::move(element), align, background);
    return;
  }
  SelectFormat(format);
  WritePendingLinkAndAnchor();
  WriteLines(*text);
}

void THTMLContext::AddImage(int left, int top, int right, int bottom, bool stretch, const char* source,
                            const char* altText) {
  if (Layout) {
    auto image = std::make_unique<TSDImage>(source);
    image->Width = right - left;
    image->Height = bottom - top;
    image->Sized = stretch;
    image->Link.Assign(TakeLink().c_str(), -1);
    AddBox({left, top, right, bottom}, std::move(image));
    return;
  }
  PositionTo(left, top);
  SelectFormat(TextFormat);
  WritePendingLinkAndAnchor();
  // With no alt text, the source's name and extension stand in.
  const std::string alt = altText && *altText ? altText : NameAndExtension(source);
  Emit("<IMG ALIGN=TOP SRC=\"" + EscapeAttribute(source) + "\" ALT=\"" + EscapeAttribute(alt.c_str()) + "\">");
}

void THTMLContext::Place(const TRect& rect, std::unique_ptr<TSDElement> element) {
  if (Layout) {
    AddBox(rect, std::move(element));
  } else {
    WriteControl(*element);
  }
}

void THTMLContext::AddSubmitButton(const TRect& rect, int format, const char* captionOrImage, bool image,
                                   const char* command) {
  // Each call replaces the command, so the last submit button's command is the one posted.
  Command = command ? command : "";
  auto button = std::make_unique<TSDButton>(image ? kButtonImage : kButtonSubmit, format);
  button->Caption.Assign(captionOrImage, -1);
  Place(rect, std::move(button));
}

void THTMLContext::AddResetButton(const TRect& rect, int format, const char* caption) {
  auto button = std::make_unique<TSDButton>(kButtonReset, format);
  button->Caption.Assign(caption, -1);
  Place(rect, std::move(button));
}

void THTMLContext::AddCheckBox(const TRect& rect, const char* name, int format, const char* label, int labelPosition,
                               bool checked) {
  Place(rect, std::make_unique<TSDCheckBox>(name, format, label, labelPosition, checked));
}

void THTMLContext::AddEdit(const TRect& rect, const char* name, int format, const char* value, int maxLength,
                           bool visible, bool password) {
  auto edit = std::make_unique<TSDEdit>(name, format, value, maxLength);
  edit->Width = rect.right - rect.left;
  edit->Visible = visible;
  edit->Password = password;
  Place(rect, std::move(edit));
}

void THTMLContext::AddListBox(const TRect& rect, const char* name, int format, const char* items, bool numberedValues,
                              int selected, bool multiple, bool dropDown) {
  // A drop-down wins over multiple selection.
  const int style = dropDown ? kListDropDown : multiple ? kListMultiple : kListPlain;
  Place(rect, std::make_unique<TSDListBox>(name, format, items, numberedValues, selected, style));
}

void THTMLContext::AddRadioGroup(const TRect& rect, const char* name, int format, const char* items, int selected) {
  Place(rect, std::make_unique<TSDRadioButtonGroup>(name, format, items, selected));
}

void THTMLContext::AddTextArea(const TRect& rect, const char* name, int format, std::unique_ptr<TFormattedText> text) {
  Place(rect, std::make_unique<TSDTextArea>(name, format, rect.right - rect.left, rect.bottom - rect.top,
                                            std::move(text)));
}

void THTMLContext::AddCommand(const TRect& rect, const char* markup) { Place(rect, std::make_unique<TSDCommand>(markup)); }

int THTMLContext::AverageCharWidth() {
  win::TEXTMETRIC tm{};
  GetTextMetrics(tm);
  // Never below 1, since WriteControl divides widths by it.
  return tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 1;
}

void THTMLContext::WriteControl(const TSDElement& element) {
  switch (element.Kind) {
    case kSDCommand:
      Emit("<");
      // The markup goes out between "<" and ">" without escaping.
      Emit(static_cast<const TSDCommand&>(element).Text.CStr());
      Line(">");
      break;
    case kSDButton: {
      const auto& b = static_cast<const TSDButton&>(element);
      const std::string caption = EscapeAttribute(b.Caption.CStr());
      if (b.ButtonKind == kButtonImage) {
        Emit("<INPUT TYPE=IMAGE SRC=\"" + caption + "\">");
      } else {
        Emit(std::string("<INPUT TYPE=") + (b.ButtonKind == kButtonReset ? "RESET" : "SUBMIT") + " VALUE=\"" + caption +
             "\">");
      }
      break;
    }
    case kSDCheckBox: {
      const auto& c = static_cast<const TSDCheckBox&>(element);
      const std::string box = "<INPUT TYPE=CHECKBOX NAME=\"" + EscapeAttribute(c.Name.CStr()) + "\"" +
                              (c.Checked ? " CHECKED>" : ">");
      const std::string label = EscapeText(c.Label.CStr(), -1);
      // LabelPosition 0 puts the label before the box; any other value puts it after.
      Emit(c.LabelPosition == 0 ? label + " " + box : box + " " + label);
      break;
    }
    case kSDEdit: {
      const auto& e = static_cast<const TSDEdit&>(element);
      // Password wins over hidden.
      const char* type = e.Password ? "PASSWORD" : !e.Visible ? "HIDDEN" : "TEXT";
      // With the 12-point metrics from GetTextMetrics the average width is 18, so a width of 300
      // gives SIZE=16.
      Emit(Format("<INPUT TYPE=%s NAME=\"%s\" SIZE=%d MAXLENGTH=%d VALUE=\"%s\">", type,
                  EscapeAttribute(e.Name.CStr()).c_str(), e.Width / AverageCharWidth(), e.MaximumLength,
                  EscapeAttribute(e.Value.CStr()).c_str()));
      break;
    }
    case kSDListBox: {
      const auto& l = static_cast<const TSDListBox&>(element);
      const std::vector<std::string> items = Items(l.Items.CStr(), kMaxListItem);
      // A drop-down shows one row, any other style one row per item.
      const int size = l.Style == kListDropDown ? 1 : int(items.size());
      Emit(Format("<SELECT NAME=\"%s\" SIZE=\"%d\"", EscapeAttribute(l.Name.CStr()).c_str(), size));
      Emit(l.Style == kListMultiple ? " MULTIPLE>\r\n" : ">\r\n");
      for (size_t i = 0; i < items.size(); ++i) {
        // Numbered values run from 1, while Selected is compared with the 0-based index.
        const std::string value = l.NumberedValues ? std::to_string(i + 1) : EscapeAttribute(items[i].c_str());
        Emit("<OPTION VALUE=\"" + value + (int(i) == l.Selected ? "\" SELECTED>" : "\">"));
        WriteText(items[i].c_str(), -1);
        WriteLine("", 0);
      }
      Line("</SELECT>");
      break;
    }
    case kSDRadioGroup: {
      const auto& r = static_cast<const TSDRadioButtonGroup&>(element);
      const std::vector<std::string> items = Items(r.Items.CStr(), kMaxRadioItem);
      for (size_t i = 0; i < items.size(); ++i) {
        // Radio values also run from 1, while CHECKED goes to the 0-based Selected.
        Emit(Format("<INPUT TYPE=RADIO NAME=\"%s\" VALUE=%d%s>", EscapeAttribute(r.Name.CStr()).c_str(), int(i) + 1,
                    int(i) == r.Selected ? " CHECKED" : ""));
        WriteText(items[i].c_str(), -1);
        WriteLine("", 0);
      }
      break;
    }
    case kSDTextArea: {
      const auto& t = static_cast<const TSDTextArea&>(element);
      win::TEXTMETRIC tm{};
      GetTextMetrics(tm);
      Emit(Format("<TEXTAREA NAME=\"%s\" COLS=%d ROWS=%d>", EscapeAttribute(t.Name.CStr()).c_str(),
                  t.Width / AverageCharWidth(), tm.tmHeight > 0 ? t.Height / tm.tmHeight : 0));
      // Switches EscapeText and WriteText to raw line ends for the area's value.
      InTextArea = true;
      for (int i = 0; t.Text && i < t.Text->GetLineCount(); ++i)
        WriteText(t.Text->GetLine(i).Text.c_str(), t.Text->GetLine(i).Length());
      InTextArea = false;
      Line("</TEXTAREA>");
      break;
    }
    default: break;
  }
}

// --- the grid ---

void THTMLContext::BeginLayout(const TPoint& origin) {
  // Collected boxes wait here until EndLayout. The origin is kept in page units.
  Layout = std::make_unique<TStructuredDocument>();
  LayoutX = origin.x;
  LayoutY = origin.y;
}

void THTMLContext::WriteCell(const TSDElement& element, int column, int row) {
  switch (element.Kind) {
    case kSDText: {
      const auto& t = static_cast<const TSDText&>(element);
      if (t.Link.Length() > 0) Emit("<A HREF=\"" + EscapeAttribute(t.Link.CStr(), kEscapeKeepEntities) + "\">");
      // Selecting -1 afterwards closes the format's tags inside the cell.
      SelectFormat(t.FormatIndex);
      WriteLines(*t.Text);
      SelectFormat(-1);
      if (t.Link.Length() > 0) Line("</A>");
      break;
    }
    case kSDImage: {
      const auto& m = static_cast<const TSDImage&>(element);
      if (m.Link.Length() > 0) Emit("<A HREF=\"" + EscapeAttribute(m.Link.CStr(), kEscapeKeepEntities) + "\">");
      const std::string source = EscapeAttribute(m.Source.CStr());
      if (m.Sized) {
        Emit(Format("<IMG SRC=\"%s\" WIDTH=%d HEIGHT=%d BORDER=0>", source.c_str(), ToPixels(m.Width),
                    ToPixels(m.Height)));
      } else {
        Emit("<IMG SRC=\"" + source + "\" BORDER=0>");
      }
      // A link is closed on the same line; without one, only the line ends.
      Line(m.Link.Length() > 0 ? "</A>" : "");
      break;
    }
    case kSDButton:
    case kSDCheckBox:
    case kSDRadioGroup: {
      // Only these three kinds carry their own format here; the other controls are written with
      // whatever format is selected.
      const int format = element.Kind == kSDButton        ? static_cast<const TSDButton&>(element).FormatIndex
                         : element.Kind == kSDCheckBox    ? static_cast<const TSDCheckBox&>(element).FormatIndex
                                                          : static_cast<const TSDRadioButtonGroup&>(element).FormatIndex;
      SelectFormat(format);
      WriteControl(element);
      SelectFormat(-1);
      break;
    }
    case kSDCommand:
    case kSDListBox:
    case kSDEdit:
    case kSDTextArea: WriteControl(element); break;
    // An unknown element kind is written into the page as a visible note.
    default: Line(Format("Unknown element at (%d,%d)", column, row));
  }
}

void THTMLContext::EndLayout() {
  if (!Layout) return;
  // Layout is emptied before anything is written, so EndLink and a nested EndLayout see no layout.
  // A layout with no boxes writes nothing.
  const std::unique_ptr<TStructuredDocument> document = std::move(Layout);
  TPoint origin{LayoutX, LayoutY};
  LayoutX = LayoutY = 0;
  const kxobject::TKxPtrArray<TSDElement>& boxes = document->Body.Children;
  if (boxes.Count() == 0) return;
  ConvertPoints(&origin, 1);
  std::vector<TRect> rects;
  for (int b = 0; b < boxes.Count(); ++b) {
    const auto* box = static_cast<const TSDBox*>(boxes.At(b));
    TPoint corners[2] = {{box->X, box->Y}, {box->X + box->Width, box->Y + box->Height}};
    // The corners are converted to pixels before LayoutGrid places them against the converted
    // origin.
    ConvertPoints(corners, 2);
    rects.push_back({corners[0].x, corners[0].y, corners[1].x, corners[1].y});
  }
  const TGrid grid = LayoutGrid(rects, origin);
  const std::string spacer = EscapeAttribute(ImageBase.CStr()) + "SPACER.GIF";
  Line("<TABLE WIDTH=1 HEIGHT=1 BORDER=0 CELLPADDING=0 CELLSPACING=0>");
  ++IndentLevel;
  Line("<TR>");
  ++IndentLevel;
  // The first row fixes each column's width with a spacer image. For example, X = {0, 40, 100}
  // gives cells of width 40 and 60.
  Line("<TD WIDTH=2 HEIGHT=2><IMG WIDTH=2 HEIGHT=2 BORDER=0 SRC=\"" + spacer + "\"></TD>");
  for (size_t i = 0; i + 1 < grid.X.size(); ++i) {
    const int w = grid.X[i + 1] - grid.X[i];
    Line(Format("<TD WIDTH=%d><IMG WIDTH=%d HEIGHT=2 BORDER=0 SRC=\"%s\"></TD>", w, w, spacer.c_str()));
  }
  --IndentLevel;
  Line("</TR>");
  for (size_t j = 0; j < grid.Rows.size(); ++j) {
    const int h = grid.Y[j + 1] - grid.Y[j];
    Line("<TR>");
    ++IndentLevel;
    // Each row opens with a spacer cell of the row's height.
    Line(Format("<TD WIDTH=2 HEIGHT=%d><IMG WIDTH=2 HEIGHT=%d BORDER=0 SRC=\"%s\"></TD>", h, h, spacer.c_str()));
    for (const TGridCell& cell : grid.Rows[j]) {
      if (cell.Box < 0) {
        // A gap spans cell.Empty columns with no content.
        Line(Format("<TD COLSPAN=%d></TD>", cell.Empty));
        continue;
      }
      const auto* box = static_cast<const TSDBox*>(boxes.At(cell.Box));
      const TRect& r = rects[size_t(cell.Box)];
      // 0 is left, 1 centred, and any other value right.
      const char* align = box->Alignment == 0 ? "LEFT" : box->Alignment == 1 ? "CENTER" : "RIGHT";
      std::string td = Format("<TD WIDTH=%d HEIGHT=%d COLSPAN=%d ROWSPAN=%d ALIGN=%s VALIGN=TOP", r.right - r.left,
                              r.bottom - r.top, cell.ColSpan, cell.RowSpan, align);
      if (box->Background != kxfont::kTransparentColor) td += " BGCOLOR=\"" + ColorHex(box->Background) + "\"";
      Line(td + ">");
      for (int e = 0; e < box->Children.Count(); ++e) WriteCell(*box->Children.At(e), cell.Column, int(j));
      Line("</TD>");
    }
    --IndentLevel;
    Line("</TR>");
  }
  --IndentLevel;
  Line("</TABLE>");
}

// --- tables, lists, headings, formats ---

void THTMLContext::BeginColumns() {
  // A borderless, transparent table with a single row. Each column is a cell with no width set.
  BeginTable(kxfont::kTransparentColor, 0, 0);
  BeginRow();
  BeginCell(0);
}

void THTMLContext::NextColumn() {
  EndCell();
  BeginCell(0);
}

void THTMLContext::EndColumns() {
  EndCell();
  EndRow();
  EndTable();
}

void THTMLContext::BeginTable(TColor background, int border, int cellPadding) {
  Emit(Format("<TABLE BORDER=%d ", ToPixels(border)));
  if (background != kxfont::kTransparentColor) Emit("BGCOLOR=\"" + ColorHex(background) + "\" ");
  Line(Format("CELLPADDING=%d>", ToPixels(cellPadding)));
}

// "%%" writes a literal percent sign, so 0 gives WIDTH="0%".
void THTMLContext::BeginCell(int widthPercent) { Line(Format("<TD WIDTH=\"%d%%\" VALIGN=TOP>", widthPercent)); }

void THTMLContext::EndCell() {
  // Closing the format first keeps its tags nested inside the cell.
  SelectFormat(-1);
  Emit("</TD>\r\n");
}

void THTMLContext::BeginListItem(int level) {
  TXMLContext::BeginListItem(level);
  Emit("\r\n<LI>");
}

void THTMLContext::BeginHeading(int level) {
  TXMLContext::BeginHeading(level);
  // A heading starts on a fresh output line unless it is already at column 0.
  if (Column != 0) Emit("\r\n");
  Emit(Format("<H%d>", level));
}

// The level comes from HeadingLevel, not from an argument.
void THTMLContext::EndHeading() { Line(Format("</H%d>", HeadingLevel)); }

void THTMLContext::BeginList() {
  TXMLContext::BeginList();
  Emit("\r\n<UL>");
}

void THTMLContext::EndList() {
  TXMLContext::EndList();
  Emit("\r\n</UL>");
}

void THTMLContext::ConvertPoints(TPoint* points, int count) {
  // Converts in place, with the same truncation as ToPixels.
  for (int i = 0; i < count; ++i) points[i] = {ToPixels(points[i].x), ToPixels(points[i].y)};
}

void THTMLContext::BeginFont(const char* faceName, int height, TColor color) {
  // The face is escaped and then followed by its fallbacks. The size is signed, as in "+0" or
  // "-2".
  Emit("<FONT FACE=\"" + EscapeText(faceName, -1) + FaceFallbacks(faceName ? faceName : "") + "\"" +
       Format(" SIZE=%+d", FontSize(height)) + " COLOR=\"" + ColorHex(color) + "\">");
}

bool THTMLContext::GetTextMetrics(win::TEXTMETRIC& metrics) {
  // Indexed by the format's Kind, with 12 points for any other kind. Always succeeds. For 12
  // points, tmHeight is 42, tmMaxCharWidth 28 and tmAveCharWidth 18.
  static const int points[] = {12, 24, 18, 14, 12, 10, 8};
  const kxfont::TKxFormat* format = GetFormat(TextFormat);
  const int kind = format ? format->Kind : 0;
  const int pt = kind >= kFormatHeading1 && kind <= kFormatHeading6 ? points[kind] : 12;
  metrics = {};
  metrics.tmHeight = pt * 254 / 72;
  metrics.tmMaxCharWidth = metrics.tmHeight * 2 / 3;
  metrics.tmAveCharWidth = metrics.tmMaxCharWidth * 2 / 3;
  return true;
}

void THTMLContext::SelectFormat(int index) {
  const kxfont::TKxFormat* next = GetFormat(index);
  if (!next) index = -1;
  const int kind = next ? next->Kind : -1;
  // The same format is skipped, except for the two list kinds, so reselecting one starts a new
  // list item.
  if (index == SelectedFormat && kind != kFormatList1 && kind != kFormatList1 + 1) return;
  if (const kxfont::TKxFormat* old = GetFormat(SelectedFormat)) {
    // Tags close in reverse of the order they open, and then the element closes.
    if (old->Font.LogFont.lfItalic) Emit("</I>");
    if (IsBold(*old)) Emit("</B>");
    Emit("</FONT>");
    if (old->Kind >= kFormatHeading1 && old->Kind <= kFormatHeading6) {
      EndHeading();
    } else if (old->Kind == kFormatBodyText) {
      EndBodyText();
    } else if (old->Kind >= kFormatList1 && old->Kind <= kFormatList4) {
      EndListItem();
      // Lists deeper than the new format's level are closed. For example, going from list level 3
      // to level 1 ends lists until ListDepth is 1. Any non-list format closes them all.
      const int depth = kind >= kFormatList1 ? kind - kFormatList1 + 1 : 0;
      while (ListDepth > depth) EndList();
    }
  }
  if (kind >= kFormatHeading1 && kind <= kFormatHeading6) {
    BeginHeading(kind);
  } else if (kind == kFormatBodyText) {
    BeginBodyText();
  } else if (kind >= kFormatList1 && kind <= kFormatList4) {
    BeginListItem(kind - kFormatList1 + 1);
  } else if (kind == kFormatStandard) {
    BeginStandardText();
  }
  SelectedFormat = index;
  if (!next) return;
  // The face array need not be terminated, so at most LF_FACESIZE characters are read.
  const std::string face(next->Font.LogFont.lfFaceName, strnlen(next->Font.LogFont.lfFaceName, win::LF_FACESIZE));
  BeginFont(face.c_str(), next->Font.LogFont.lfHeight, next->Font.Color);
  if (IsBold(*next)) Emit("<B>");
  if (next->Font.LogFont.lfItalic) Emit("<I>");
}

}  // namespace reports
