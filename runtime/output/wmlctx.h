// The WML context: writes a document as a WML 1.1 deck for small wireless
// devices. A deck holds cards; inside a card everything stands in
// paragraphs; form controls become select and input elements bound to
// variables, and a card that has variables and an action address ends with
// an "accept" action that posts every variable to that address. There is
// no layout grid: elements follow each other in call order, and a move to a
// lower position becomes a line break.
//
// What always holds:
//   1. The deck is well-formed XML: every card and paragraph opened is
//      closed, style tags (big, small, i, u, b, in this order) nest and are
//      closed in reverse; a deck in which nothing was placed holds one empty
//      card "init" with an empty paragraph.
//   2. Every element stands in a card and a paragraph: the first one opens
//      the card "init" (empty title) and a paragraph (centred, or a text's
//      own alignment). A text of another alignment closes the paragraph and
//      opens a new one; alignments other than left, centre and right count
//      as left.
//   3. Text is escaped for XML and WML: & < > " as entities, "$" as "$$",
//      and characters above 127 as numeric references of their Unicode
//      character (the deck declares no encoding, so it is UTF-8); control
//      characters that XML cannot hold (all below 32 but tab, line feed and
//      carriage return) become blanks.
//   4. A variable's name is the control's name cut to 40 characters, every
//      character outside letters, digits and "_" replaced by "_" (so
//      "KUNDE-NR:1" binds KUNDE_NR_1); the accept action posts the control's
//      name with the value $(variable). A control starts with the record's
//      value (an edit's text as its value, a ticked check box selecting its
//      one option), so a deck posted back unchanged posts what it was given.
//   5. Style tags stand only inside a paragraph; between paragraphs no
//      format is selected.
//   6. "<br/>" is written only when a placement lies lower than the one
//      before it in the same paragraph; the first placement of a paragraph
//      writes none. Any other placement is set apart from what stands
//      before it by one blank, unless it goes on where the last text of its
//      line ended (less than a character cell after that end): fields side
//      by side never run into one word.
//
// Its folder, runtime/output, is the layer of what forms and reports draw and
// print into: it knows the toolkit only, never data, forms or reports.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "runtime/output/xmlctx.h"
#include "runtime/toolkit/kxobject.h"
#include "runtime/toolkit/kxstring.h"

namespace reports {

class TWMLContext : public TXMLContext {
 public:
  struct TVariable {
    kxstring::TKxString FieldName, VariableName;
  };

  TWMLContext(const char* name, kxobject::TKxStream* output, const char* documentPath, int documentNumber);

  void BeginDocument() override;
  void EndDocument() override;
  void BeginCard(const char* title, const char* id, int actionKind, const char* command) override;
  void AddOptionsCommand(const char* label, int actionKind, const char* command) override;
  void PositionTo(int x, int y) override;
  void SelectFormat(int index) override;
  int TextOut(const char* text, int length) override;
  void WriteText(const char* text, int length) override;
  void DrawFormattedText(const TRect& rect, int bottom, int format, int align, TColor background,
                         std::unique_ptr<TFormattedText> text, int* nextLine) override;
  void AddImage(int left, int top, int right, int bottom, bool stretch, const char* source,
                const char* altText) override;
  void AddCheckBox(const TRect& rect, const char* name, int format, const char* label, int labelPosition,
                   bool checked) override;
  void AddEdit(const TRect& rect, const char* name, int format, const char* value, int maxLength, bool visible,
               bool password) override;
  void AddListBox(const TRect& rect, const char* name, int format, const char* items, bool numberedValues,
                  int selected, bool multiple, bool dropDown) override;
  void AddRadioGroup(const TRect& rect, const char* name, int format, const char* items, int selected) override;

  // The variable name of a control name (see 4.).
  static std::string VariableName(const char* name);

  kxobject::TKxPtrArray<TVariable> Variables{10, 10};
  bool InCard = false;
  bool InParagraph = false;
  int ParagraphAlign = kAlignCenter;
  std::optional<std::string> ActionAddress;
  int CardCount = 0;

 private:
  void OpenCard(const char* title, const char* id, int actionKind, const char* command);
  void CloseCard();
  void EnsureCard();
  void OpenParagraph(int align);
  void CloseParagraph();
  // Card and paragraph (centred) ensured, then positioned at (x, y).
  void StartElement(int x, int y);
  // The address of an action: a command link for kind 2, else the command.
  std::string ActionAddressOf(int actionKind, const char* command) const;
  // Appends the control's variable and answers its name.
  std::string BindVariable(const char* name);
  // Writes the pending link's opening tag; true when one was pending.
  bool OpenPendingLink();
  void WriteSelect(const char* name, int format, const char* items, int selected);
};

}  // namespace reports
