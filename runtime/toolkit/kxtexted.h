// The text editor window: a document window whose client area is one
// TKxRichEdit, and the print-out that splits the editor's text into pages.
//
// What always holds:
//   1. The editor (control id 201) fills the window's client area and takes
//      the window's focus; it wants tabs, holds at most 65,534 characters
//      and tells the window of every change of its text and selection.
//   2. While the editor moves its selection, status-bar gadget 1 reads
//      "line:column" of the selection's start, both counted from 1 (the caret
//      at the start of the third line reads "3:1").
//   3. The editor getting the focus makes the window the client's active
//      kind (2024), as a click into it does.
//   4. IsModified is the editor's modified flag; LoadText and SaveText clear
//      it when asked, SaveText only when the stream took the text whole.
//   5. The print-out measures its pages once per job, when it gets the
//      printer's device: each page starts where the one before ended, and a
//      page always takes at least one character, so a page too small for a
//      line still moves on and pagination ends. An empty text has no page.
//      A page drawn on another DC than the printer's (a preview's) shows
//      the printer's page scaled into the rectangle the preview gives, with
//      the lines the printer's measures break.
//   6. The window carries the icon "TED_ICON" and the small icon "ZET_ICON"
//      once it is set up (memo editors put their own over them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/controls/richedit.h"
#include "platform/framework/printer.h"
#include "runtime/toolkit/kxmdi.h"
#include "runtime/toolkit/kxrichedit.h"

namespace kxtexted {

constexpr int kEditorId = 201;
constexpr int kEditorLimit = 65534;
// Commands of the window.
constexpr int kCmFind = 10304;
constexpr int kCmReplace = 10305;
constexpr int kCmFindNext = 10306;
constexpr int kCmSelectAll = 10307;
constexpr int kCmDeleteLine = 10312;

// The caption of an editor: the string's text followed by the name, at most
// 255 characters in all.
std::string EditorCaption(uint32_t stringId, const char* name);

class TKxMdiTextEditor : public kxmdi::TKxMdiChild {
 public:
  TKxMdiTextEditor(fw::TMDIClient* parent, const char* name, int16_t kind);

  bool IsModified() override;
  void SetModified(bool modified) override;
  // Prints the text on a printer of its own, after the print question.
  void Print(int32_t how, const char* title) override;
  void LoadText(kxobject::TKxStream& stream, bool clearModified) override;
  int32_t SaveText(kxobject::TKxStream& stream, bool clearModified) override;
  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;

  // The font for the whole text, without bold, italic, underline or
  // strike-out; the keywords are set bold again.
  void SetFont(const win::LOGFONT& font);
  // 40 tab stops, stop i at width x (i + 1) x 150 twips; width 0 removes
  // them (a tab is then as wide as its character).
  void SetTabStops(int width);
  void SetText(const char* text) { Editor->SetText(text); }
  bool GetWordAtCaret(char* buffer, int maxLen) { return Editor->GetWordAtCaret(buffer, maxLen); }
  void SetSelection(int start, int end) { Editor->SetSelection(start, end); }
  void SelectLine(int line) { Editor->SelectLine(line); }

  kxrichedit::TKxRichEdit* Editor;

 protected:
  const char* GetClassName() override { return "ZetTextEditor"; }
  // The caption's string: "Texteditor - " (memo editors have their own).
  virtual uint32_t CaptionString() const { return 50300; }
  void CmFind() { Editor->SendMessage(win::WM_COMMAND, kxrichedit::kCmEditFind); }
  void CmReplace() { Editor->SendMessage(win::WM_COMMAND, kxrichedit::kCmEditReplace); }
  void CmFindNext() { Editor->SendMessage(win::WM_COMMAND, kxrichedit::kCmEditFindNext); }
  void CmSelectAll() { Editor->SelectAll(); }
  void CmDeleteLine() { Editor->DeleteLine(-1); }
  void EnSetFocus() { NotifyActivated(); }
  win::LRESULT EvNotify(win::WPARAM, win::LPARAM lParam);
  win::LRESULT EvHelp(win::WPARAM, win::LPARAM) { return 1; }
};

class TKxRichEditPrintout : public fw::TPrintout {
 public:
  TKxRichEditPrintout(kxrichedit::TKxRichEdit& editor, const char* title);

  // Measures the pages on the printer's device (rule 5).
  void SetPrintParams(win::Dc* dc, win::SIZE pageSize) override;
  bool HasPage(int page) override { return page >= 1 && page <= PageCount; }
  void PrintPage(int page, win::RECT& rect, unsigned flags) override;

  int PageCount = 0;
  // Where each page starts, and after the last one the text's end.
  std::vector<int> PageStarts;
  // A page was formatted since the pages were measured.
  bool Formatted = false;

 private:
  kxrichedit::TKxRichEdit& editor_;
  win::FORMATRANGE range_;
  win::SIZE printerDpi_{1, 1};  // the printer's LOGPIXELSX and LOGPIXELSY
  win::RECT pixels_;  // the printable area in device pixels
};

}  // namespace kxtexted
