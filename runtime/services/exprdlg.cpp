// The expression editor and the expression-error dialog (see exprdlg.h).
#include "runtime/services/exprdlg.h"

#include "platform/controls/controls.h"
#include "platform/controls/tooltip.h"
#include "platform/dialogs/provider.h"
#include "runtime/services/zeterror.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxdlgs20.h"
#include "runtime/toolkit/kxstring.h"

namespace shell {

namespace {

constexpr int kTableBox = 201, kInsertTable = 203, kColumnList = 204, kInsertColumn = 205, kFunctionList = 206,
              kInsertFunction = 207, kExpressionEdit = 240, kUndo = 101, kDescription = 102, kFunctionHelp = 103;
// Buttons 210 to 239 each insert their own caption; those below 230 get a blank on either side.
constexpr int kFirstCharacterButton = 210, kFirstSpaced = 230, kLastCharacterButton = 239;
// Buttons 216 to 229 are disabled in every mode but kCheckSelection.
constexpr int kFirstComparison = 216, kLastTextOperator = 229;
constexpr int kBracketRound = 230, kBracketSquare = 231;
constexpr int kErrorText = 200, kErrorExpression = 202;
// The combo box notification code, defined here for the table box's double-click entry.
constexpr win::UINT CBN_DBLCLK = 2;
// The help viewer's keyword search: the keyword travels in the request's macro.
constexpr uint32_t kHelpKey = 0x101;

// The function groups listed, in this order; within a group, functions keep the engine's
// numbering.
constexpr int32_t kFunctionGroups[] = {200, 201, 202, 206, 207, 220};
constexpr size_t kTableNameLength = 40, kFunctionNameLength = 79, kCaptionLength = 255;

// The text of the entry a list or combo box shows at an index.
std::string EntryText(win::HWND box, win::UINT getLength, win::UINT getText, win::LRESULT index) {
  // A negative index, as when nothing is selected, gives an empty text without asking the box.
  if (index < 0) return {};
  const win::LRESULT length = win::SendMessage(box, getLength, win::WPARAM(index));
  if (length < 0) return {};
  // One byte more than the length holds the NUL the box writes; the resize then drops it.
  std::string text(size_t(length) + 1, '\0');
  win::SendMessage(box, getText, win::WPARAM(index), reinterpret_cast<win::LPARAM>(text.data()));
  text.resize(size_t(length));
  return text;
}

std::string SelectedEntry(const fw::TListBox& list) { return list.GetString(list.GetSelIndex()); }

// The index of the table box's entry named table (without regard to case),
// -1 when there is none.
int IndexOfTable(win::HWND tables, const std::string& table) {
  // Entries are compared without regard to case; the first match wins.
  for (int i = 0, n = int(win::SendMessage(tables, win::CB_GETCOUNT)); i < n; ++i)
    if (kxstring::StrEqualNoCase(EntryText(tables, win::CB_GETLBTEXTLEN, win::CB_GETLBTEXT, i).c_str(), table.c_str()))
      return i;
  return -1;
}

// Puts the focus into the dialog's edit with the caret at pos; the dialog's
// set-up then answers 0, so the dialog manager focuses nothing else.
void FocusEditAt(win::HWND dialog, int id, int pos) {
  const win::HWND edit = win::GetDlgItem(dialog, id);
  win::SetFocus(edit);
  win::SendMessage(edit, win::EM_SETSEL, win::WPARAM(pos), pos);
}

}  // namespace

std::vector<std::string> ExpressionTables(TZetEngine& engine) {
  std::vector<std::string> tables;
  // Relations are numbered from 1. Names that are empty or end in 'L' are skipped, and each kept
  // name loses everything from its first '.', so "KUNDEN.DAT" is listed as "KUNDEN".
  for (int32_t relation = 1, n = engine.GetNumRelations(); relation <= n; ++relation) {
    const std::string name = engine.RltnGetName(relation, true);
    if (name.empty() || name.back() == 'L') continue;
    tables.push_back(name.substr(0, name.find('.')));
  }
  return tables;
}

std::optional<std::vector<std::string>> ExpressionColumns(TZetEngine& engine, const std::string& table) {
  // The table name is cut to 40 characters before ".DAT" is added.
  const int32_t relation = engine.GetRltnHdl(table.substr(0, kTableNameLength) + ".DAT");
  // nullopt means the table could not be opened, not that it has no columns; FillColumns then
  // keeps the list it shows.
  if (relation <= 0) return std::nullopt;
  const int32_t cursor = engine.TableCreate(relation);
  if (cursor <= 0) return std::nullopt;
  std::vector<std::string> columns;
  for (int32_t field = 1, n = engine.TableGetNumFields(cursor); field <= n; ++field)
    columns.push_back(engine.TableGetFieldName(cursor, field));
  // The cursor is deleted only after every field name has been read.
  engine.TableDelete(cursor);
  return columns;
}

std::vector<std::string> ExpressionFunctions(TZetEngine& engine) {
  std::vector<std::string> names;
  for (const int32_t group : kFunctionGroups)
    for (int32_t index = 1, n = engine.GetFunctionCount(group); index <= n; ++index) {
      const std::string name = engine.GetFunctionName(group, index);
      const TFunctionDescription d = engine.GetFunctionDescription(name);
      // Only functions whose description was found (result 0) and whose signature does not begin
      // with 'X' are offered.
      if (d.result == 0 && (d.signature.empty() || d.signature[0] != 'X')) names.push_back(name);
    }
  return names;
}

std::string FunctionDescriptionText(TZetEngine& engine, const std::string& name) {
  const std::string shown = name.substr(0, kFunctionNameLength);
  const TFunctionDescription d = engine.GetFunctionDescription(shown);
  // Falls back to the name itself when no description is found or its help text is empty.
  return d.result == 0 && !d.help.empty() ? d.help : shown;
}

int32_t CheckExpressionText(TZetEngine& engine, uint16_t mode, const std::string& text) {
  // An empty expression is accepted in every mode, and so is any text in an unknown mode; any
  // other nonzero answer is a failure.
  if (text.empty()) return 0;
  switch (mode) {
    case kCheckSelection: return engine.TokenizeSelection(0, text);
    case kCheckExpression: return engine.CheckExpression(0, text);
    case kCheckTokens: return engine.Tokenize(0, text);
    default: return 0;
  }
}

// --- the editor ---

TExpressionDlg::TExpressionDlg(fw::TWindow* parent, const char* caption, const char* table, uint16_t mode)
    : kxdlg::TCenteredDlg(parent, kResource, caption, kResource), Mode(mode) {
  ColumnList = new fw::TListBox(this, kColumnList);
  FunctionList = new fw::TListBox(this, kFunctionList);
  Expression = new fw::TEdit(this, kExpressionEdit, int(kExpressionSize));
  Expression->EnableTransfer();
  if (table) InitialTable = table;
}

win::HWND TExpressionDlg::TableBox() const { return win::GetDlgItem(GetHandle(), kTableBox); }

void TExpressionDlg::SetupWindow() {
  kxdlg::TCenteredDlg::SetupWindow();
  const win::HWND dialog = GetHandle();
  win::RegisterControlClasses();
  ToolTip = win::CreateWindowEx(0, win::kToolTipClass, "", win::WS_POPUP, 0, 0, 0, 0, dialog, 0);
  win::TOOLINFO tool;
  tool.uFlags = win::TTF_IDISHWND;
  tool.hwnd = dialog;
  tool.uId = FunctionList->GetHandle().id;
  // With LPSTR_TEXTCALLBACK the tooltip asks for its text each time it shows, through
  // TTN_GETDISPINFO in EvNotify.
  tool.lpszText = win::LPSTR_TEXTCALLBACK;
  win::SendMessage(ToolTip, win::TTM_ADDTOOL, 0, reinterpret_cast<win::LPARAM>(&tool));
  kxdlg::InstallDlgToolTipHook(dialog, ToolTip);

  const win::HWND tables = TableBox();
  // Limits typing in the table box to 41 characters.
  win::SendMessage(tables, win::CB_LIMITTEXT, kTableNameLength + 1);
  for (const std::string& name : ExpressionTables(ZetEngine()))
    win::SendMessage(tables, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(name.c_str()));
  // Selects the initial table when one was given, else the first entry; a name the box lacks gives
  // -1, which leaves no entry selected.
  win::SendMessage(tables, win::CB_SETCURSEL, win::WPARAM(InitialTable ? IndexOfTable(tables, *InitialTable) : 0));
  // The columns are filled only after a table is selected, so that they belong to it.
  FillColumns();

  for (const std::string& name : ExpressionFunctions(ZetEngine())) FunctionList->AddString(name.c_str());
  FunctionList->SetSelIndex(0);
  ShowDescription();

  if (Mode != kCheckSelection)
    for (int id = kFirstComparison; id <= kLastTextOperator; ++id) win::EnableWindow(win::GetDlgItem(dialog, id), false);
}

win::LRESULT TExpressionDlg::WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  if (msg != win::WM_INITDIALOG) return kxdlg::TCenteredDlg::WindowProc(msg, wParam, lParam);
  // The base handles the message first; returning 0 afterwards keeps the focus FocusEditAt gave.
  kxdlg::TCenteredDlg::WindowProc(msg, wParam, lParam);
  FocusEditAt(GetHandle(), kExpressionEdit, 0);
  return 0;
}

void TExpressionDlg::CleanupWindow() {
  // The hook is removed before the tooltip window it uses is destroyed.
  kxdlg::RemoveDlgToolTipHook(GetHandle());
  win::DestroyWindow(ToolTip);
  kxdlg::TCenteredDlg::CleanupWindow();
}

bool TExpressionDlg::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnCommand<win::IDOK, &TExpressionDlg::CmOk>(),
      fw::OnCommand<kUndo, &TExpressionDlg::CmUndo>(),
      fw::OnCommand<kInsertTable, &TExpressionDlg::CmInsertTable>(),
      fw::OnNotify<kTableBox, CBN_DBLCLK, &TExpressionDlg::CmInsertTable>(),
      fw::OnNotify<kTableBox, win::CBN_SELCHANGE, &TExpressionDlg::EvTableChanged>(),
      fw::OnCommand<kInsertColumn, &TExpressionDlg::CmInsertColumn>(),
      fw::OnNotify<kColumnList, win::LBN_DBLCLK, &TExpressionDlg::CmInsertColumn>(),
      fw::OnCommand<kInsertFunction, &TExpressionDlg::CmInsertFunction>(),
      fw::OnNotify<kFunctionList, win::LBN_DBLCLK, &TExpressionDlg::CmInsertFunction>(),
      fw::OnNotify<kFunctionList, win::LBN_SELCHANGE, &TExpressionDlg::EvFunctionChanged>(),
      fw::OnCommand<kFunctionHelp, &TExpressionDlg::CmFunctionHelp>(),
      fw::OnNotify<kExpressionEdit, win::EN_CHANGE, &TExpressionDlg::EvExpressionChanged>(),
      fw::OnWm<win::WM_NOTIFY, &TExpressionDlg::EvNotify>()};
  // The character buttons are matched by range before the table; a probe is answered as handled
  // without running the command.
  if (e.msg == win::WM_COMMAND && e.id >= kFirstCharacterButton && e.id <= kLastCharacterButton &&
      e.code == win::BN_CLICKED) {
    if (!e.probe) CmCharacterButton(e.id);
    return true;
  }
  return table.Search(e) || kxdlg::TCenteredDlg::Find(e);
}

void TExpressionDlg::CmOk() {
  const win::HWND focus = win::GetFocus();
  const win::HWND tables = TableBox();
  // Enter in the column list, the function list, the table box or its edit inserts the entry there
  // instead of closing the dialog.
  if (focus == ColumnList->GetHandle()) CmInsertColumn();
  else if (focus == tables || win::IsChild(tables, focus)) CmInsertTable();
  else if (focus == FunctionList->GetHandle()) CmInsertFunction();
  else TDialog::CmOk();
}

bool TExpressionDlg::CanClose() {
  if (!kxdlg::TCenteredDlg::CanClose()) return false;
  // The text is cut to the edit's limit minus one before it is checked.
  const std::string text = Expression->GetText().substr(0, kExpressionSize - 1);
  if (CheckExpressionText(ZetEngine(), Mode, text) == 0) return true;
  const std::string caption = win::GetWindowText(GetHandle()).substr(0, kCaptionLength);
  // The error dialog is given no error, so it reads the engine's last error, which this check has
  // just set.
  TZetExprErrDlg(this, caption.c_str()).Execute();
  win::SetFocus(Expression->GetHandle());
  // The dialog stays open with the focus back in the expression.
  return false;
}

void TExpressionDlg::Insert(const std::string& text) {
  const win::HWND edit = Expression->GetHandle();
  win::DWORD start = 0;
  // EM_GETSEL writes the selection's start through wParam; the selected text is then replaced, and
  // the replacement can be undone.
  win::SendMessage(edit, win::EM_GETSEL, reinterpret_cast<win::WPARAM>(&start), 0);
  InsertStart = int(start);
  win::SendMessage(edit, win::EM_REPLACESEL, 1, reinterpret_cast<win::LPARAM>(text.c_str()));
  // InsertEnd is set only after the replacement, so a change notification raised by the
  // replacement cannot empty the span; later edits do empty it (EvExpressionChanged). With the
  // caret at 5, inserting " = " gives the span 5 to 8.
  InsertEnd = InsertStart + int(text.size());
}

void TExpressionDlg::InsertName(const std::string& name) {
  Insert(name.substr(0, kExpressionSize));
  // Emptying the edit's undo buffer leaves the inserted name to CmUndo's span.
  win::SendMessage(Expression->GetHandle(), win::EM_EMPTYUNDOBUFFER);
  win::SetFocus(Expression->GetHandle());
}

void TExpressionDlg::CmInsertTable() {
  const win::HWND tables = TableBox();
  InsertName(EntryText(tables, win::CB_GETLBTEXTLEN, win::CB_GETLBTEXT, win::SendMessage(tables, win::CB_GETCURSEL)));
}

void TExpressionDlg::CmInsertColumn() { InsertName(SelectedEntry(*ColumnList)); }

void TExpressionDlg::CmInsertFunction() { InsertName(SelectedEntry(*FunctionList)); }

void TExpressionDlg::CmCharacterButton(int id) {
  std::string caption = win::GetDlgItemText(GetHandle(), id).substr(0, kExpressionSize);
  // Only the first '&' (the caption's mnemonic marker) is removed.
  if (const size_t amp = caption.find('&'); amp != std::string::npos) caption.erase(amp, 1);
  Insert(id < kFirstSpaced ? " " + caption + " " : caption);
  const win::HWND edit = Expression->GetHandle();
  // For the two bracket buttons the caret goes to two characters past the insertion's start rather
  // than after the whole text.
  if (id == kBracketRound || id == kBracketSquare)
    win::SendMessage(edit, win::EM_SETSEL, win::WPARAM(InsertStart + 2), InsertStart + 2);
  win::SetFocus(edit);
}

void TExpressionDlg::CmUndo() {
  const win::HWND edit = Expression->GetHandle();
  // With no span left from an insertion, the edit's own undo is used; otherwise only the inserted
  // text is removed.
  if (InsertStart == InsertEnd) {
    win::SendMessage(edit, win::EM_UNDO);
  } else {
    win::SendMessage(edit, win::EM_SETSEL, win::WPARAM(InsertStart), InsertEnd);
    win::SendMessage(edit, win::EM_REPLACESEL, 1, reinterpret_cast<win::LPARAM>(""));
  }
  win::SetFocus(edit);
}

void TExpressionDlg::EvExpressionChanged() { InsertEnd = InsertStart; }

void TExpressionDlg::EvTableChanged() { FillColumns(); }

void TExpressionDlg::EvFunctionChanged() { ShowDescription(); }

void TExpressionDlg::FillColumns() {
  const win::HWND tables = TableBox();
  const std::string table =
      EntryText(tables, win::CB_GETLBTEXTLEN, win::CB_GETLBTEXT, win::SendMessage(tables, win::CB_GETCURSEL));
  const auto columns = ExpressionColumns(ZetEngine(), table);
  // When the table cannot be opened, the columns shown stay as they were; otherwise they are
  // replaced and the first is selected.
  if (!columns) return;
  ColumnList->ClearList();
  for (const std::string& column : *columns) ColumnList->AddString(column.c_str());
  ColumnList->SetSelIndex(0);
}

void TExpressionDlg::ShowDescription() {
  win::SetDlgItemText(GetHandle(), kDescription, FunctionDescriptionText(ZetEngine(), SelectedEntry(*FunctionList)));
}

void TExpressionDlg::CmFunctionHelp() {
  dialogs::HelpRequest request{GetHandle(), kxapp::TKxApplication::HelpFileName(), kHelpKey, 0,
                               SelectedEntry(*FunctionList)};
  dialogs::AskHelp(request);
}

win::LRESULT TExpressionDlg::EvNotify(win::WPARAM, win::LPARAM lParam) {
  auto* info = reinterpret_cast<win::NMTTDISPINFO*>(lParam);
  if (info->hdr.code != win::TTN_GETDISPINFO) return 0;
  // Kept in a member so the pointer handed to the tooltip stays valid after the handler returns.
  toolTipText_ = FunctionDescriptionText(ZetEngine(), SelectedEntry(*FunctionList));
  info->lpszText = toolTipText_.data();
  return 0;
}

// --- the error dialog ---

TExprError TakeExprError(TZetEngine& engine) {
  TExprError error;
  error.message = ZetErrorText(engine);
  // Only the message and the position are filled; the line keeps its default.
  error.where = engine.GetLastErrorPos();
  return error;
}

TZetExprErrDlg::TZetExprErrDlg(fw::TWindow* parent, const char* caption, std::optional<TExprError> error)
    : kxdlg::TCenteredDlg(parent, kResource, caption, kResource), error_(std::move(error)) {}

void TZetExprErrDlg::SetupWindow() {
  // A failure is shown: whoever answers for the command learns of it before
  // the dialog waits.
  win::NoteFailure();
  kxdlg::TCenteredDlg::SetupWindow();
  // Without a given error the engine's last error is read here, so the dialog must be shown before
  // the engine reports another.
  if (!error_) error_ = TakeExprError(ZetEngine());
  // A line above 0 is added to the message, as in "... (Zeile 3)".
  win::SetDlgItemText(GetHandle(), kErrorText,
                      error_->line > 0 ? error_->message + " (Zeile " + std::to_string(error_->line) + ")"
                                       : error_->message);
  win::SetDlgItemText(GetHandle(), kErrorExpression, error_->where.text);
  // Kept for WM_INITDIALOG, which places the caret at the error's position.
  caret_ = error_->where.position;
  FitText();
}

void TZetExprErrDlg::FitText() {
  const win::HWND text = win::GetDlgItem(GetHandle(), kErrorText);
  win::HDC dc = text ? win::GetDC(text) : nullptr;
  if (!dc) return;
  if (const auto* font = reinterpret_cast<const win::LOGFONT*>(win::SendMessage(text, win::WM_GETFONT)))
    dc->SelectFont(*font);
  win::RECT place{}, needed{};
  win::GetClientRect(text, &place);
  needed.right = place.right;
  // Measures the word-wrapped text at the control's width; needed.bottom becomes the height it
  // takes.
  dc->DrawText(win::GetWindowText(text), &needed, win::DT_WORDBREAK | win::DT_CALCRECT);
  win::ReleaseDC(text, dc);
  // With a client height of 16 and 48 needed, more is 32: the text grows by 32, and the controls
  // below it and the dialog follow.
  const int more = needed.bottom - place.bottom;
  if (more <= 0) return;
  // Everything below the text's top moves down; the text and the dialog grow.
  win::RECT at{};
  win::GetWindowRect(text, &at);
  struct Shift {
    win::HWND dialog, text;
    int top, more;
  } shift{GetHandle(), text, at.top, more};
  win::EnumChildWindows(
      GetHandle(),
      [](win::HWND child, win::LPARAM p) {
        const auto* s = reinterpret_cast<const Shift*>(p);
        win::RECT r{};
        win::GetWindowRect(child, &r);
        win::POINT corner{r.left, r.top};
        // Tops are compared in screen coordinates, but SetWindowPos needs the corner in the
        // dialog's client coordinates.
        win::ScreenToClient(s->dialog, &corner);
        if (child == s->text)
          win::SetWindowPos(child, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + s->more,
                            win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
        else if (r.top > s->top)
          win::SetWindowPos(child, nullptr, corner.x, corner.y + s->more, 0, 0,
                            win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
        // Returning true continues the enumeration over every child.
        return true;
      },
      win::LPARAM(&shift));
  win::RECT frame{};
  win::GetWindowRect(GetHandle(), &frame);
  win::SetWindowPos(GetHandle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + more,
                    win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  // The dialog is recentred after it has grown.
  kxdlg::CenterOnScreen(GetHandle());
}

win::LRESULT TZetExprErrDlg::WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  if (msg != win::WM_INITDIALOG) return kxdlg::TCenteredDlg::WindowProc(msg, wParam, lParam);
  kxdlg::TCenteredDlg::WindowProc(msg, wParam, lParam);
  // The focus goes to the expression shown, with the caret at the error's position.
  FocusEditAt(GetHandle(), kErrorExpression, caret_);
  return 0;
}

}  // namespace shell
