/*
 * Builds the six-page import wizard over one TImporter, which the wizard owns and every page
 * reaches through a shared pointer. Each page fills its controls from the importer in Enter, which
 * PageSelected calls when the page is shown. CanClose writes the user's choices back and refuses
 * to leave the page until the importer accepts them. GetNextPage routes through NextImportPage by
 * the source kind chosen on page 0, so only one of the text-format and SQL pages is visited. The
 * import itself runs from CanFinish through the import page, with the wizard window disabled and
 * the page's progress bar made active only for that call.
 */
#include "runtime/dataviews/importwiz.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/dialogs/provider.h"
#include "runtime/dataviews/dlgparts.h"
#include "runtime/services/inputdlg.h"
#include "runtime/toolkit/kxapp.h"

namespace dataviews {

namespace {

// Page i uses dialog resource kPageResource + i; the constructor of TImportPage also passes the
// base value itself as the second resource of every page.
constexpr int kPageResource = 12800;
// One title string per page, indexed in the order the pages are added in the TImportBrownie
// constructor.
constexpr uint32_t kPageTitle[kImportPageCount] = {32811, 32820, 32821, 32822, 32823, 32824};
constexpr uint32_t kStrKindAuto = 32813, kStrKindText = 32814, kStrKindTable = 32815, kStrAskPassword = 32816,
                   kStrImportFailed = 32825, kStrNoNameMatches = 32826, kStrNothingAssigned = 32827;
// Page 0.
constexpr int kKindList = 1000, kSourceEdit = 1001, kBrowse = 1002;
// Page 1.
constexpr int kPreview = 1000, kNamesLine = 1001, kSemicolon = 1002, kAnsi = 1005, kOem = 1006;
// Page 2.
constexpr int kSqlEdit = 1000;
// Page 3.
constexpr int kSourceList = 1000, kTargetList = 1001, kToggle = 1002, kRemoveAll = 1003, kByName = 1004,
              kByOrder = 1005;
// Page 4.
constexpr int kSelectionEdit = 101;
// Page 5.
constexpr int kProgressBar = 1000;
constexpr win::COLORREF kBarColor = win::RGB(0, 0, 255);  // the primary bar's light blue

// Limits for reading edits and buffers: the source name, an SQL statement or selection, an
// assigned source name, and the byte size of the password buffer handed to the input dialog.
constexpr size_t kSourceNameChars = 255, kStatementChars = 1023, kAssignedChars = 39, kPasswordSize = 256;
constexpr size_t kErrorChars = 80;
// Toggle recognises an assigned line by searching its text for ":=", so this mark and that search
// must stay in step.
constexpr const char* kAssignMark = " := ";
// Seeded into the SQL edit only when the edit is empty on entering the page.
constexpr const char* kSqlStart = "SELECT * FROM ";

// Upper-cases byte by byte; the cast to unsigned char keeps toupper defined for bytes above 127.
std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Answers LB_ERR, which is negative, when nothing is selected; callers either clamp with
// std::max(0, ...) or test for a value below 0.
int Selection(win::HWND dialog, int id) {
  return int(win::SendDlgItemMessage(dialog, id, win::LB_GETCURSEL));
}

void Message(win::HWND owner, kxapp::TextOrId text, kxapp::TextOrId caption) {
  kxapp::AppMessageBox(owner, text, caption, win::MB_OK | win::MB_ICONEXCLAMATION, 0);
}

}  // namespace

// Example: leaving the source page with kind 2 (table file) goes to page 3; with kind 5, an ODBC
// entry, it goes to page 2. The assignment page (3) and the selection page (4) fall through to
// page + 1.
int NextImportPage(int page, int32_t sourceKind) {
  if (page == kPageSource) {
    switch (sourceKind) {
      case kSourceAuto: return kPageSource;
      case kSourceText: return kPageTextFormat;
      case kSourceTable: return kPageAssignment;
      default: return kPageSql;
    }
  }
  if (page == kPageTextFormat || page == kPageSql) return kPageAssignment;
  return page + 1;
}

// An index out of range, or a target with an empty assignment, gives the bare target name.
// Example: target "NAME" assigned "Last Name" gives "NAME := Last Name".
std::string AssignmentLine(const TImporter& importer, int32_t index) {
  std::string line = importer.GetTargetFieldName(index);
  const auto& assigned = importer.GetAssignments();
  if (index >= 0 && size_t(index) < assigned.size() && !assigned[size_t(index)].empty())
    line += kAssignMark + assigned[size_t(index)];
  return line;
}

int32_t AssignByName(TImporter& importer) {
  const auto& sources = importer.GetSourceFields();
  int32_t assigned = 0;
  for (int32_t i = 0, n = importer.GetCountTargetFields(); i < n; ++i) {
    const std::string target = Upper(importer.GetTargetFieldName(i));
    for (const std::string& source : sources) {
      std::string name = source;
      // Blanks become underscores only in the copy being compared; the name that is assigned keeps
      // its blanks. Example: the source "Zip Code" matches the target "zip_code" and is assigned
      // as "Zip Code".
      std::replace(name.begin(), name.end(), ' ', '_');
      // The emptiness test keeps an empty source entry from matching a target whose name is also
      // empty.
      if (!source.empty() && Upper(name) == target) {
        importer.Assign(i, source);
        ++assigned;
        // Only the first match counts for a target, and it replaces any earlier assignment of that
        // target; the answer counts targets, not distinct sources.
        break;
      }
    }
  }
  return assigned;
}

void AssignByOrder(TImporter& importer) {
  const auto& sources = importer.GetSourceFields();
  // Stops at the shorter list. Example: with 5 targets and 3 sources, only targets 0-2 are
  // assigned, and targets 3-4 keep whatever they held before.
  const int32_t n = std::min(importer.GetCountTargetFields(), int32_t(sources.size()));
  for (int32_t i = 0; i < n; ++i)
    if (!sources[size_t(i)].empty()) importer.Assign(i, sources[size_t(i)]);
}

// Example: "Sales(Access database)" gives "Sales"; an entry without "(" gives "".
std::string OdbcSourceName(const std::string& entry) {
  const size_t open = entry.find('(');
  return open == std::string::npos ? std::string() : entry.substr(0, open);
}

// --- TImportPage ---

TImportPage::TImportPage(fw::TWindow* parent, int index, TImporter* importer)
    : kxdlg::TAssistentDlg(parent, platform::ResId(uint32_t(kPageResource + index)), platform::ResId(uint32_t(kPageResource)),
                           uint16_t(kPageResource + index)),
      Importer(importer) {}

// --- page 0: the source ---

void TImportPageSourceFormat::SetupWindow() {
  // The list is filled only after the base setup has run.
  TImportPage::SetupWindow();
  const win::HWND list = win::GetDlgItem(GetHandle(), kKindList);
  for (const std::string& kind : Importer->GetSourceKinds())
    win::SendMessage(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(kind.c_str()));
  // Selecting the first kind and applying it at once makes the importer's kind and the edit agree
  // before the user does anything.
  win::SendMessage(list, win::LB_SETCURSEL, 0);
  ApplySelection();
}

// The page's own handlers are searched first; any event they do not match goes to the base page.
bool TImportPageSourceFormat::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnNotify<kKindList, win::LBN_SELCHANGE, &TImportPageSourceFormat::ApplySelection>(),
      fw::OnCommand<kBrowse, &TImportPageSourceFormat::Browse>()};
  return table.Search(e) || TImportPage::Find(e);
}

namespace {

// What the edit shows for a kind: for a file its pattern ("Text-Datei
// (*.TXT)"), which names no file; for an ODBC entry the source's name.
std::string KindText(win::HWND dialog, int index) {
  // Indexed only below kSourceOdbc, so the three entries cover the automatic, text and table
  // kinds.
  static constexpr uint32_t kKindText[] = {kStrKindAuto, kStrKindText, kStrKindTable};
  return index < kSourceOdbc ? kxapp::LoadText(kKindText[index])
                             : OdbcSourceName(ListText(win::GetDlgItem(dialog, kKindList), index));
}

}  // namespace

void TImportPageSourceFormat::ApplySelection() {
  const win::HWND dialog = GetHandle();
  // With no selection, the negative answer is clamped so that the automatic kind is applied.
  const int index = std::max(0, Selection(dialog, kKindList));
  // Setting the kind empties the importer's assignments, so picking a kind again discards whatever
  // was assigned on page 3.
  Importer->SetSourceKind(index);
  // Only file kinds accept a typed or browsed name; for an ODBC entry the edit shows the source's
  // name and stays disabled.
  const bool file = index < kSourceOdbc;
  win::SetDlgItemText(dialog, kSourceEdit, KindText(dialog, index));
  win::EnableWindow(win::GetDlgItem(dialog, kSourceEdit), file);
  win::EnableWindow(win::GetDlgItem(dialog, kBrowse), file);
}

void TImportPageSourceFormat::Browse() {
  const win::HWND dialog = GetHandle();
  dialogs::OpenFileRequest request;
  request.owner = dialog;
  request.filter = Importer->GetFileFilter();
  // The dialog starts from the edit's current text, cut to kSourceNameChars.
  request.fileName = ItemText(dialog, kSourceEdit, kSourceNameChars);
  request.flags = fw::OFN_HIDEREADONLY | fw::OFN_FILEMUSTEXIST;
  // On cancel the edit keeps its text; in either case the focus goes back to the edit.
  if (dialogs::AskOpenFile(request))
    win::SetDlgItemText(dialog, kSourceEdit, request.chosen.substr(0, kSourceNameChars));
  win::SetFocus(win::GetDlgItem(dialog, kSourceEdit));
}

bool TImportPageSourceFormat::CanClose() {
  const win::HWND dialog = GetHandle();
  // A file kind's pattern left standing names no file: it is no name.
  const std::string name = ItemText(dialog, kSourceEdit, kSourceNameChars);
  const int index = std::max(0, Selection(dialog, kKindList));
  // The comparison calls the same KindText as ApplySelection, so it matches only the untouched
  // pattern of the selected kind. For an ODBC entry the edit's text is always passed on.
  Importer->SetSourceName(index < kSourceOdbc && name == KindText(dialog, index) ? std::string() : name);
  std::string message;
  if (!Importer->CheckSourceName(message)) {
    Message(dialog, message.c_str(), kStrImportTitle);
    return false;
  }
  // A table file, named or found by its extension, has a password and a key.
  const bool table = Importer->GetSourceKind() == kSourceTable ||
                     (Importer->GetSourceKind() == kSourceAuto && Upper(Importer->GetSourceName()).ends_with(".DAT"));
  // The input dialog fills the password buffer and a numeric key; cancelling it keeps the page.
  // The key is handed to the importer as decimal text.
  if (table) {
    char password[kPasswordSize] = "";
    int32_t key = 0;
    if (!shell::RunInputDialog(this, kxapp::LoadText(kStrAskPassword).c_str(), password, sizeof password, &key, 0))
      return false;
    Importer->SetSourcePassword(password);
    Importer->SetSourceKey(std::to_string(key));
  }
  // The name, password and key must all be set before DetermineSource uses them. Every nonzero
  // answer, including -2 for a wrong password or key, shows the same message.
  if (Importer->DetermineSource() != 0) {
    Message(dialog, kStrCannotOpenSource, kStrImportTitle);
    return false;
  }
  return true;
}

// --- page 1: the text format ---

void TImportPageTextFormat::Enter() {
  const win::HWND dialog = GetHandle();
  // Enter restores the page from the importer, so returning to it shows the choices last stored by
  // CanClose.
  ShowSample(Importer->Ansi);
  win::CheckDlgButton(dialog, kNamesLine, Importer->FirstLineHoldsNames ? win::BST_CHECKED : win::BST_UNCHECKED);
  win::CheckDlgButton(dialog, kAnsi, Importer->Ansi ? win::BST_CHECKED : win::BST_UNCHECKED);
  win::CheckDlgButton(dialog, kOem, Importer->Ansi ? win::BST_UNCHECKED : win::BST_CHECKED);
  // The three separator buttons have consecutive ids starting at kSemicolon, in the order of the
  // separator constants 0-2.
  for (int i = 0; i < 3; ++i)
    win::CheckDlgButton(dialog, kSemicolon + i, i == Importer->Separator ? win::BST_CHECKED : win::BST_UNCHECKED);
}

bool TImportPageTextFormat::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnCommand<kAnsi, &TImportPageTextFormat::CharsetClicked>(),
                                        fw::OnCommand<kOem, &TImportPageTextFormat::CharsetClicked>()};
  return table.Search(e) || TImportPage::Find(e);
}

void TImportPageTextFormat::ShowSample(bool ansi) {
  // Called from Enter with the stored choice and from each charset click with the button's state;
  // the importer's Ansi changes only in CanClose.
  win::SetDlgItemText(GetHandle(), kPreview, platform::LineEndsToCrLf(Importer->SampleText(ansi)));
}

void TImportPageTextFormat::CharsetClicked() {
  // Both charset buttons route here; only the check state of the ANSI button decides.
  ShowSample(win::IsDlgButtonChecked(GetHandle(), kAnsi) == win::BST_CHECKED);
}

bool TImportPageTextFormat::CanClose() {
  const win::HWND dialog = GetHandle();
  Importer->FirstLineHoldsNames = win::IsDlgButtonChecked(dialog, kNamesLine) == win::BST_CHECKED;
  Importer->Ansi = win::IsDlgButtonChecked(dialog, kAnsi) == win::BST_CHECKED;
  // When no separator button is checked, the importer keeps its earlier Separator value.
  for (int i = 0; i < 3; ++i)
    if (win::IsDlgButtonChecked(dialog, kSemicolon + i) == win::BST_CHECKED) Importer->Separator = i;
  // The dialog is passed as the parent for any ODBC message; for a text file, the fields are read
  // with the settings just stored.
  return Importer->ReadSourceFields(dialog) == 0;
}

// --- page 2: the SQL statement ---

void TImportPageSQLQuery::Enter() {
  // An edit that already holds text keeps it when the user returns to the page.
  if (win::GetDlgItemText(GetHandle(), kSqlEdit).empty()) win::SetDlgItemText(GetHandle(), kSqlEdit, kSqlStart);
}

bool TImportPageSQLQuery::CanClose() {
  // The statement is cut to kStatementChars before ReadSourceFields uses it.
  Importer->SqlStatement = ItemText(GetHandle(), kSqlEdit, kStatementChars);
  return Importer->ReadSourceFields(GetHandle()) == 0;
}

// --- page 3: the field assignment ---

void TImportPageFieldAssignment::Enter() {
  // The source list is rebuilt on every entry because going back may have changed the source
  // fields; the first source and the first target line start out selected.
  const win::HWND list = win::GetDlgItem(GetHandle(), kSourceList);
  win::SendMessage(list, win::LB_RESETCONTENT);
  for (const std::string& field : Importer->GetSourceFields())
    win::SendMessage(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(field.c_str()));
  win::SendMessage(list, win::LB_SETCURSEL, 0);
  ShowLines(0);
}

bool TImportPageFieldAssignment::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnCommand<kToggle, &TImportPageFieldAssignment::Toggle>(),
                                        fw::OnCommand<kRemoveAll, &TImportPageFieldAssignment::RemoveAll>(),
                                        fw::OnCommand<kByName, &TImportPageFieldAssignment::ByName>(),
                                        fw::OnCommand<kByOrder, &TImportPageFieldAssignment::ByOrder>()};
  return table.Search(e) || TImportPage::Find(e);
}

void TImportPageFieldAssignment::ShowLines(int selected) {
  const win::HWND list = win::GetDlgItem(GetHandle(), kTargetList);
  win::SendMessage(list, win::LB_RESETCONTENT);
  for (int32_t i = 0, n = Importer->GetCountTargetFields(); i < n; ++i)
    win::SendMessage(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(AssignmentLine(*Importer, i).c_str()));
  // An index past the end leaves no line selected, as LB_SETCURSEL does for any invalid index.
  win::SendMessage(list, win::LB_SETCURSEL, win::WPARAM(selected));
}

void TImportPageFieldAssignment::Toggle() {
  const win::HWND dialog = GetHandle();
  const int target = Selection(dialog, kTargetList);
  if (target < 0) return;
  // The line's text decides: a line showing ":=" is cleared, and any other line gets the selected
  // source field, cut to kAssignedChars characters.
  if (ListText(win::GetDlgItem(dialog, kTargetList), target).find(":=") != std::string::npos) {
    Importer->Assign(target, "");
  } else {
    const int source = Selection(dialog, kSourceList);
    // Without a selected source, nothing changes and the lines are not rewritten.
    if (source < 0) return;
    Importer->Assign(target, ListText(win::GetDlgItem(dialog, kSourceList), source).substr(0, kAssignedChars));
  }
  ShowLines(target);
}

void TImportPageFieldAssignment::RemoveAll() {
  // Assigning "" clears each target; the lines are then rewritten, keeping the selected line, or
  // the first line when none is selected.
  for (int32_t i = Importer->GetCountTargetFields() - 1; i >= 0; --i) Importer->Assign(i, "");
  ShowLines(std::max(0, Selection(GetHandle(), kTargetList)));
}

void TImportPageFieldAssignment::ByName() {
  const int32_t assigned = AssignByName(*Importer);
  ShowLines(std::max(0, Selection(GetHandle(), kTargetList)));
  // The message appears only when no target matched at all.
  if (assigned == 0) Message(GetHandle(), kStrNoNameMatches, kStrImportTitle);
}

bool TImportPageFieldAssignment::CanClose() {
  const auto& assigned = Importer->GetAssignments();
  // The page can be left once a single nonempty assignment exists.
  if (std::any_of(assigned.begin(), assigned.end(), [](const std::string& source) { return !source.empty(); }))
    return true;
  Message(GetHandle(), kStrNothingAssigned, kStrImportTitle);
  return false;
}

void TImportPageFieldAssignment::ByOrder() {
  AssignByOrder(*Importer);
  ShowLines(std::max(0, Selection(GetHandle(), kTargetList)));
}

// --- page 4: the selection ---

void TImportPageSelection::Enter() { win::SetDlgItemText(GetHandle(), kSelectionEdit, Importer->Selection); }

bool TImportPageSelection::CanClose() {
  Importer->Selection = ItemText(GetHandle(), kSelectionEdit, kStatementChars);
  // No selection imports every record.
  if (Importer->Selection.empty()) return true;
  // The compiled code goes to a local buffer and is discarded; here the call only checks the
  // selection against the target cursor.
  uint8_t code[256] = {};
  if (ZetTokenizeSelection(Importer->GetTargetCursor(), code, Importer->Selection.c_str()) == 0) return true;
  // The engine's error text is read into kErrorChars characters plus the terminator.
  char text[kErrorChars + 1] = "";
  ZetGetLastError(text, int32_t(kErrorChars));
  Message(GetHandle(), text, kStrImportTitle);
  return false;
}

// --- page 5: the import ---

TImportPageImport::TImportPageImport(fw::TWindow* parent, TImporter* importer)
    : TImportPage(parent, kPageImport, importer),
      Progress(new kxprogress::TProgressBar(this, kProgressBar, 0, kBarColor)) {}

void TImportPageImport::SetupWindow() { TImportPage::SetupWindow(); }

void TImportPageImport::Enter() {
  // Entering the page again clears a failure and enables Next, and that is the only way a new run
  // becomes possible after one failed.
  Failed = false;
  DisableNext(false);
}

int32_t TImportPageImport::RunImport() {
  // After a failure the call answers -1 without calling the engine.
  if (Failed) return -1;
  // The active progress dialog is set only around the import and is reset to null right after it,
  // whatever the result.
  kxprogress::SetActiveProgressDlg(Progress);
  const int32_t result = Importer->Import(&kxprogress::ProgressCallback);
  kxprogress::SetActiveProgressDlg(nullptr);
  if (result != 0) {
    Failed = true;
    Message(GetHandle(), Importer->GetLastError().c_str(), kStrImportFailed);
  }
  return result;
}

// --- TImportBrownie ---

TImportBrownie::TImportBrownie(fw::TWindow* parent)
    : kxdlg::TAssistentWnd(parent, kxapp::LoadText(kStrImportTitle).c_str()), Importer(std::make_unique<TImporter>()) {
  // The array order must match kPageSource through kPageImport, because NextImportPage and
  // kPageTitle index pages by these constants. ImportPage keeps the last page for CanFinish.
  TImporter* importer = Importer.get();
  TImportPage* pages[kImportPageCount] = {new TImportPageSourceFormat(this, importer),
                                          new TImportPageTextFormat(this, importer),
                                          new TImportPageSQLQuery(this, importer),
                                          new TImportPageFieldAssignment(this, importer),
                                          new TImportPageSelection(this, importer),
                                          ImportPage = new TImportPageImport(this, importer)};
  for (int i = 0; i < kImportPageCount; ++i) AddPage(pages[i], kxapp::LoadText(kPageTitle[i]).c_str());
  SetPagesFlag(true);
}

TImportBrownie::~TImportBrownie() = default;

// CurrentPage is the page being left.
int TImportBrownie::GetNextPage() { return NextImportPage(CurrentPage, Importer->GetSourceKind()); }

bool TImportBrownie::CanFinish() {
  // Disabled while the import runs, the wizard loses the focus: it gets it
  // back where it was, and off Next when a failure disables that.
  const win::HWND focus = win::GetFocus();
  win::EnableWindow(GetHandle(), false);
  const int32_t result = ImportPage->RunImport();
  win::EnableWindow(GetHandle(), true);
  if (win::IsWindow(focus)) win::SetFocus(focus);
  if (result != 0) ImportPage->DisableNext(true);
  return result == 0;
}

void TImportBrownie::PageSelected(int index) {
  // A page not derived from TImportPage makes the dynamic_cast answer null, and that page gets no
  // Enter call.
  if (auto* page = dynamic_cast<TImportPage*>(GetPage(index))) page->Enter();
}

}  // namespace dataviews
