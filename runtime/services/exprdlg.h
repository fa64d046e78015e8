// The expression editor, in which a user composes a selection condition or
// an expression for a table, and the dialog that shows an expression the
// engine refused.
//
// What always holds:
//   1. The editor's transfer buffer is the expression text alone: 256 bytes
//      with its end byte (the edit 240 is the only control that takes part).
//   2. The insertion range [InsertStart, InsertEnd) is the text the last
//      insertion put in, empty when there is nothing to take back. Every
//      change of the edit's text empties it (InsertEnd = InsertStart); an
//      insertion sets InsertEnd after its own change notifications. So
//      "Rückgängig" removes exactly the last insertion, or, when the user
//      typed after it, is the edit's own undo.
//   3. The table box offers every open table whose file name does not end in
//      "L" (the relation tables, ".REL"), under its name cut at the first
//      "."; the column list shows the fields of the table chosen there, in
//      field order, and a table that cannot be found or opened leaves it as
//      it was. Every cursor opened for it is deleted again.
//   4. The function list offers the names of the function groups 200, 201,
//      202, 206, 207 and 220 that have a description and yield a value (the
//      result letter of their signature is not "X"), sorted by the list.
//   5. In modes other than 1 the comparison, logical and text-operator
//      buttons (216 to 229) are disabled.
//   6. "&Ok", or Enter, while the focus is in the column list, the table box
//      or the function list inserts that list's entry and keeps the dialog
//      open. Otherwise the text is checked by mode (1 a selection condition,
//      2 an expression, 3 a tokenised expression, other modes and an empty
//      text nothing); any answer but 0 is a refusal: the error dialog shows
//      it at once (the engine hands its error out once) and the editor stays
//      open with the text unchanged.
//   7. TZetExprErrDlg shows an engine error taken once with TakeExprError
//      (the engine hands it out once): the one it is given, else the
//      engine's last error, taken when the dialog is set up. An error
//      without text reads "Fehler <n>"; the error of a job's statement
//      names its line behind the text ("(Zeile <n>)"). The text shows whole: when its
//      lines need more room than the resource gives, the dialog grows by
//      that much and what stands below the text moves down with it.
//
// Its folder, runtime/services, holds the shell's shared dialogs and services,
// below the forms and views that use them; it knows the data layer and the
// output contexts, never forms, reports, views or the shell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/services/zetengine.h"
#include "runtime/toolkit/kxdialogs.h"

namespace shell {

// The expression's size in the transfer buffer, end byte included.
constexpr size_t kExpressionSize = 256;

// Check modes of the editor.
constexpr uint16_t kCheckSelection = 1, kCheckExpression = 2, kCheckTokens = 3;

// The entries of the table box, in relation order (rule 3).
std::vector<std::string> ExpressionTables(TZetEngine& engine);
// The fields of a table named as the table box shows it; nothing when the
// table cannot be found or opened.
std::optional<std::vector<std::string>> ExpressionColumns(TZetEngine& engine, const std::string& table);
// The names the function list offers, unsorted (rule 4).
std::vector<std::string> ExpressionFunctions(TZetEngine& engine);
// The description shown for a function: its help text, else its name.
std::string FunctionDescriptionText(TZetEngine& engine, const std::string& name);
// The engine's check of a text by mode: 0 when it passes (rule 6).
int32_t CheckExpressionText(TZetEngine& engine, uint16_t mode, const std::string& text);

class TExpressionDlg : public kxdlg::TCenteredDlg {
 public:
  static constexpr int kResource = 11001;
  // A null or empty table leaves the table box without a selection.
  TExpressionDlg(fw::TWindow* parent, const char* caption, const char* table, uint16_t mode);

  void SetupWindow() override;
  void CleanupWindow() override;
  bool CanClose() override;
  bool Find(fw::TEventInfo& e) override;
  win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;

  void CmOk();
  void CmUndo();
  void CmInsertTable();
  void CmInsertColumn();
  void CmInsertFunction();
  void CmFunctionHelp();
  void EvTableChanged();
  void EvFunctionChanged();
  void EvExpressionChanged();
  // An operator or special-character button (ids 210 to 239).
  void CmCharacterButton(int id);

  uint16_t Mode;
  fw::TListBox* ColumnList;
  fw::TListBox* FunctionList;
  fw::TEdit* Expression;
  int InsertStart = 0;
  int InsertEnd = 0;
  std::optional<std::string> InitialTable;
  win::HWND ToolTip;

 private:
  win::HWND TableBox() const;
  void FillColumns();
  void ShowDescription();
  // Replaces the selection by text, which becomes the insertion range.
  void Insert(const std::string& text);
  void InsertName(const std::string& name);
  win::LRESULT EvNotify(win::WPARAM wParam, win::LPARAM lParam);

  std::string toolTipText_;
};

// An engine error as the error dialog shows it: the message, the faulty text
// and the position of the fault in it.
struct TExprError {
  std::string message;
  TErrorPosition where;
  int32_t line = 0;  // the line of the job text whose statement failed; 0 none
};
// Takes the engine's last error (rule 7).
TExprError TakeExprError(TZetEngine& engine);

class TZetExprErrDlg : public kxdlg::TCenteredDlg {
 public:
  static constexpr int kResource = 11002;
  // A null caption keeps the resource's. Without an error the dialog shows
  // the engine's last one. It notes a failure before it waits
  // (win::NoteFailure).
  TZetExprErrDlg(fw::TWindow* parent, const char* caption, std::optional<TExprError> error = std::nullopt);

  void SetupWindow() override;
  win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;

 private:
  // Grows the text's place to all its lines (rule 7).
  void FitText();
  std::optional<TExprError> error_;
  int caret_ = 0;
};

}  // namespace shell
