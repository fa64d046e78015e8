// The HTML context: writes one HTML page per document. A fixed page head,
// one form around the whole body, the page's texts, pictures and form
// controls, and hidden fields that name the page ("obj"), its command
// ("cmd", only when a submit button set one) and the session ("sid", only
// for a session other than 0).
//
// Two modes. In flow mode every operation writes its mark-up at once, in
// call order. Between BeginLayout and EndLayout the page's elements are
// collected with their rectangles into a structured document and EndLayout
// writes them as one grid table (see sdlayout.h), with spacer images
// "<image base>SPACER.GIF" of exact pixel sizes.
//
// What always holds:
//   1. Page units (0.1 mm) become pixels by x 0.4, truncated toward zero.
//   2. Text is escaped: the German umlauts and sharp s as named entities,
//      < > & " as entities, the Windows-1252 characters at 128 to 159 (the
//      euro sign, typographic quotes and dashes; no letters in the ISO 8859-1
//      the page declares) as character references, CR as "<BR>" and a line
//      end, LF dropped; inside a text area CR and LF stay as they are. Attribute values (names,
//      values, captions, sources, the title) are escaped and quoted, so a
//      record value never breaks the page.
//   3. Lines end in CR LF and begin with two blanks per indentation level;
//      a CR LF inside mark-up ends a line the same way.
//   4. SelectFormat closes the selected format (italic, bold, font, then its
//      heading, body text or list item and the lists deeper than the new
//      format's level) and opens the new one (heading, body text, list item
//      or standard text, then font, bold, italic). An index outside the
//      format table counts as no format. A list format of level 1 or 2
//      selected again starts a new item.
//   5. A pending link (and anchor) is written before the next text, TextOut
//      or picture in flow mode, and moved into the next text's or picture's
//      cell in layout mode; EndLink writes "</A>" in flow mode only.
//   6. The structured document exists only between BeginLayout and
//      EndLayout; EndDocument ends a layout left open, so nothing collected
//      is lost.
//
// Its folder, runtime/output, is the layer of what forms and reports draw and
// print into: it knows the toolkit only, never data, forms or reports.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "runtime/output/sdlayout.h"
#include "runtime/output/xmlctx.h"

namespace reports {

class THTMLContext : public TXMLContext {
 public:
  THTMLContext(const char* name, kxobject::TKxStream* output, const char* documentPath, int documentNumber);
  ~THTMLContext() override;

  void BeginDocument() override;
  void EndDocument() override;
  void SetBackgroundImage(const char* fileName) override { BackgroundImage.Assign(fileName, -1); }
  void SetBackgroundColor(TColor color) override { BackgroundColor = color; }
  void DrawFormattedText(const TRect& rect, int bottom, int format, int align, TColor background,
                         std::unique_ptr<TFormattedText> text, int* nextLine) override;
  void AddImage(int left, int top, int right, int bottom, bool stretch, const char* source,
                const char* altText) override;
  void AddSubmitButton(const TRect& rect, int format, const char* captionOrImage, bool image,
                       const char* command) override;
  void AddResetButton(const TRect& rect, int format, const char* caption) override;
  void AddCheckBox(const TRect& rect, const char* name, int format, const char* label, int labelPosition,
                   bool checked) override;
  void AddEdit(const TRect& rect, const char* name, int format, const char* value, int maxLength, bool visible,
               bool password) override;
  void AddListBox(const TRect& rect, const char* name, int format, const char* items, bool numberedValues,
                  int selected, bool multiple, bool dropDown) override;
  void AddRadioGroup(const TRect& rect, const char* name, int format, const char* items, int selected) override;
  void AddTextArea(const TRect& rect, const char* name, int format, std::unique_ptr<TFormattedText> text) override;
  void AddCommand(const TRect& rect, const char* markup) override;
  void BeginBold() override { Emit("<B>"); }
  void EndBold() override { Emit("</B>"); }
  void BeginItalic() override { Emit("<I>"); }
  void EndItalic() override { Emit("</I>"); }
  void BeginListItem(int level) override;
  void Paragraph() override { Emit("<P>\r\n"); }
  void LineBreak() override { Emit("<BR>\r\n"); }
  void EndLink() override;
  void EndAnchor() override;
  void BeginLayout(const TPoint& origin) override;
  void EndLayout() override;
  void BeginColumns() override;
  void EndColumns() override;
  void NextColumn() override;
  void BeginTable(TColor background, int border, int cellPadding) override;
  void EndTable() override { Emit("</TABLE>\r\n"); }
  void BeginRow() override { Emit("<TR>\r\n"); }
  void EndRow() override { Emit("</TR>\r\n"); }
  void BeginCell(int widthPercent) override;
  void EndCell() override;
  bool GetTextMetrics(win::TEXTMETRIC& metrics) override;
  int TextOut(const char* text, int length) override;
  void SelectFormat(int index) override;
  void BeginHeading(int level) override;
  void EndHeading() override;
  void BeginList() override;
  void EndList() override;
  void BeginPreformatted() override { Emit("\r\n<PRE>\r\n"); }
  void EndPreformatted() override { Emit("\r\n</PRE>\r\n"); }
  void ConvertPoints(TPoint* points, int count) override;
  void BeginFont(const char* faceName, int height, TColor color) override;
  void EndFont() override { Emit("</FONT>"); }
  void WriteText(const char* text, int length) override;

  // Text escaped for the page (see 2.).
  std::string EscapeText(const char* text, int length) const;

  // Page units to pixels.
  static int ToPixels(int units);

  std::optional<std::string> Command;  // the value of the hidden field "cmd"
  TColor BackgroundColor = 0xFFFFFF;
  kxstring::TKxString BackgroundImage;
  std::unique_ptr<TStructuredDocument> Layout;
  int LayoutX = 0, LayoutY = 0;
  bool InTextArea = false;

 private:
  void WritePendingLinkAndAnchor();
  // The address of the pending link, which is then no longer pending.
  std::string TakeLink();
  void AddBox(const TRect& rect, std::unique_ptr<TSDElement> element, int alignment = 0,
              TColor background = kxfont::kTransparentColor);
  // Flow mode writes a control at once, layout mode puts it in a box.
  void Place(const TRect& rect, std::unique_ptr<TSDElement> element);
  void WriteLines(const TFormattedText& text);
  // The mark-up of a control, the same in flow mode and in a grid cell.
  void WriteControl(const TSDElement& element);
  void WriteCell(const TSDElement& element, int column, int row);
  int AverageCharWidth();
  void WriteTextPrefix() override { WritePendingLinkAndAnchor(); }
};

}  // namespace reports
