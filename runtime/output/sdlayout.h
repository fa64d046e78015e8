// The structured document: one page's texts, pictures and form controls,
// each inside a box with its rectangle, collected by the HTML context in
// layout mode and written at the end as one table whose row and column
// boundaries are exactly the edges of all boxes.
//
// Element kinds: 0 command, 1 text, 2 image, 3 body, 4 button, 5 check box,
// 6 list box, 7 radio group, 8 edit, 9 text area, 10 box. A body holds
// boxes, a box holds the elements placed in it.
//
// Ownership: the document owns its body, the body its boxes, a box its
// elements, an element its strings and formatted text; deleting the
// document deletes everything.
//
// The grid (LayoutGrid), over box rectangles already in pixels:
//   1. Column edges X and row edges Y are sorted sets of distinct values:
//      the origin's x and y and every box's left/right and top/bottom.
//   2. The box covering the point (X[i], Y[j]) is the first box, in body
//      order, with left <= X[i] < right and top <= Y[j] < bottom. The first
//      box wins: a later box whose top-left corner lies inside an earlier
//      one is never a cell of its own.
//   3. Each row j lists, left to right, runs of uncovered cells (as one
//      count) and the boxes that begin at (X[i], Y[j]) with their column and
//      row spans (the edges from here on that lie before the box's right and
//      bottom). A cell covered by a box that begins elsewhere is spanned and
//      ends a pending run without a cell of its own.
//
// Its folder, runtime/output, is the layer of what forms and reports draw and
// print into: it knows the toolkit only, never data, forms or reports.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/output/formtext.h"
#include "runtime/output/sgmlctx.h"
#include "runtime/toolkit/kxfont.h"
#include "runtime/toolkit/kxobject.h"
#include "runtime/toolkit/kxstring.h"

namespace reports {

enum TSDKind : int {
  kSDCommand = 0, kSDText, kSDImage, kSDBody, kSDButton, kSDCheckBox, kSDListBox, kSDRadioGroup, kSDEdit,
  kSDTextArea, kSDBox
};

// Button kinds.
inline constexpr int kButtonSubmit = 1, kButtonImage = 2, kButtonReset = 3;
// List box styles.
inline constexpr int kListPlain = 0, kListMultiple = 1, kListDropDown = 2;

class TSDElement {
 public:
  explicit TSDElement(int kind) : Kind(kind) {}
  virtual ~TSDElement() = default;
  TSDElement(const TSDElement&) = delete;
  TSDElement& operator=(const TSDElement&) = delete;

  int Kind;
  bool Visible = true;
};

class TSDCommand : public TSDElement {
 public:
  explicit TSDCommand(const char* text) : TSDElement(kSDCommand), Text(text ? text : "") {}
  kxstring::TKxString Text;
};

class TSDText : public TSDElement {
 public:
  // Copies text, or takes it over.
  TSDText(int format, std::unique_ptr<TFormattedText> text)
      : TSDElement(kSDText), FormatIndex(format), Text(std::move(text)) {}
  TSDText(int format, const TFormattedText& text)
      : TSDElement(kSDText), FormatIndex(format), Text(std::make_unique<TFormattedText>(text)) {}
  int FormatIndex;
  std::unique_ptr<TFormattedText> Text;
  kxstring::TKxString Link;
};

class TSDImage : public TSDElement {
 public:
  explicit TSDImage(const char* source) : TSDElement(kSDImage), Source(source ? source : "") {}
  kxstring::TKxString Source;
  kxstring::TKxString Link;
  int Width = 0, Height = 0;  // page units
  int Sized = 0;              // non-zero: width and height are written
};

class TSDButton : public TSDElement {
 public:
  TSDButton(int kind, int format) : TSDElement(kSDButton), FormatIndex(format), ButtonKind(kind) {}
  int FormatIndex;
  int ButtonKind;
  kxstring::TKxString Caption;  // an image button: the image's address
};

class TSDCheckBox : public TSDElement {
 public:
  TSDCheckBox(const char* name, int format, const char* label, int labelPosition, bool checked)
      : TSDElement(kSDCheckBox), FormatIndex(format), Name(name ? name : ""), Label(label ? label : ""),
        LabelPosition(labelPosition), Checked(checked) {}
  int FormatIndex;
  kxstring::TKxString Name, Label;
  int LabelPosition;  // 0: the label before the box
  bool Checked;
};

class TSDListBox : public TSDElement {
 public:
  TSDListBox(const char* name, int format, const char* items, bool numbered, int selected, int style)
      : TSDElement(kSDListBox), FormatIndex(format), Name(name ? name : ""), Items(items ? items : ""),
        NumberedValues(numbered), Selected(selected), Style(style) {}
  int FormatIndex;
  kxstring::TKxString Name, Items;  // items comma-separated
  bool NumberedValues;
  int Selected;  // 0-based
  int Style;
};

class TSDRadioButtonGroup : public TSDElement {
 public:
  TSDRadioButtonGroup(const char* name, int format, const char* items, int selected)
      : TSDElement(kSDRadioGroup), FormatIndex(format), Name(name ? name : ""), Items(items ? items : ""),
        Selected(selected) {}
  int FormatIndex;
  kxstring::TKxString Name, Items;
  int Selected;
};

class TSDEdit : public TSDElement {
 public:
  TSDEdit(const char* name, int format, const char* value, int maximumLength)
      : TSDElement(kSDEdit), FormatIndex(format), Name(name ? name : ""), Value(value ? value : ""),
        MaximumLength(maximumLength) {}
  int FormatIndex;
  kxstring::TKxString Name, Value;
  int Width = 0;  // page units
  int MaximumLength;
  bool Password = false;
};

class TSDTextArea : public TSDElement {
 public:
  TSDTextArea(const char* name, int format, int width, int height, std::unique_ptr<TFormattedText> text)
      : TSDElement(kSDTextArea), FormatIndex(format), Name(name ? name : ""), Width(width), Height(height),
        Text(std::move(text)) {}
  int FormatIndex;
  kxstring::TKxString Name;
  int Width, Height;  // page units
  std::unique_ptr<TFormattedText> Text;
};

class TSDCompoundElement : public TSDElement {
 public:
  explicit TSDCompoundElement(int kind) : TSDElement(kind) {}
  void Add(std::unique_ptr<TSDElement> element) { Children.Insert(element.release()); }
  void SetText(const char* text) { Text.Assign(text, -1); }
  void SetBackground(TColor color) { Background = color; }

  kxobject::TKxPtrArray<TSDElement> Children{10, 10};
  kxstring::TKxString Text;
  TColor Background = kxfont::kTransparentColor;
};

class TSDBody : public TSDCompoundElement {
 public:
  TSDBody() : TSDCompoundElement(kSDBody) {}
};

class TSDBox : public TSDCompoundElement {
 public:
  TSDBox(int alignment, int x, int y, int width, int height)
      : TSDCompoundElement(kSDBox), Alignment(alignment), X(x), Y(y), Width(width), Height(height) {}
  int Alignment;  // 0 left, 1 centre, any other value right
  int X, Y, Width, Height;  // page units
};

class TStructuredDocument {
 public:
  virtual ~TStructuredDocument() = default;
  TSDBody Body;
};

// One written cell of a grid row: a run of Empty uncovered cells (Box -1),
// or the box Box (an index into the rectangles) with its spans.
struct TGridCell {
  int Empty = 0;
  int Box = -1;
  int ColSpan = 0, RowSpan = 0;
  int Column = 0;  // the column index where the cell begins
  friend bool operator==(const TGridCell&, const TGridCell&) = default;
};

struct TGrid {
  std::vector<int> X, Y;
  std::vector<std::vector<TGridCell>> Rows;  // one per row interval
};

// The grid over boxes (pixel rectangles, in body order) and origin.
TGrid LayoutGrid(const std::vector<TRect>& boxes, TPoint origin);

}  // namespace reports
