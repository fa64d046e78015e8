// The record-set commands of the data frame: searches with a condition and
// over an index, search and replace, the sort order, the record number, the
// full-text search, deleting, marking and sorting marked records, the
// statistics, copying field contents to the clipboard, the export and the
// choice of a linked table.
//
// What always holds:
//   1. A long operation first writes the pending record; when that fails
//      nothing runs. While it runs the top-level window is disabled and a
//      progress window over it shows the percentage and takes the user's
//      cancel; the window is enabled again and the progress window is gone
//      however the operation ends, an exception included.
//   2. Every message of a command is shown on the frame's window; a failed
//      command leaves the frame, its record view and its settings usable,
//      and a refused condition stays in the settings for the next try.
//   3. A search with action 0 that finds a record answers 1; a marking
//      search answers the number of records matched. Action 1 removes the
//      old marks before it marks, even when nothing matches. A search over
//      an index that the user asked for (an index item, the direct search)
//      and that finds nothing says so: the record shown stays, and is not
//      one with the key.
//      While only the marked records show, those records are the user's
//      marks and a marking search acts on them: action 1 keeps the shown
//      records that match, action 2 keeps them all, action 3 keeps those
//      that do not match. The view then shows what the marking left, in the
//      view's order, and that list is what leaving the view hands back as
//      the marks: a marking is never undone by a change of the view.
//   4. An export never deletes the files of the table it reads from: a
//      target that is the source's own data file is refused before anything
//      is deleted. Only an invalid condition shows the expression error
//      dialog; other engine failures show the engine's error and a declined
//      overwrite ends quietly.
//   5. Texts handed out (the clipboard's text, a linked table's name) never
//      pass the space they go into: the clipboard text holds at most 500
//      characters, a name at most length - 1 and its zero.
//   6. The choice of a table for new linked records offers only tables a
//      record can be entered into: never the relation table of a relation
//      field (its ".REL" file), whose entries only the field itself makes.
//      The choice of a related table to view lists those too, under their
//      full file name.
//   7. A full-text search that the engine refuses because its index must
//      be built (a build cut short) says so and names the fix ("Volltextindex
//      neu aufbauen"); it never says that nothing was found.
//   8. The statistics show the table's path on one line: a path wider than
//      the line keeps its start and its file name around a "..." in the
//      middle.
//   9. A replace says what it did and what it could not: a rule or selection
//      the engine refuses (a rule that assigns nothing too) shows the
//      expression error dialog and changes nothing; a run shows the count of
//      the records changed, with the number of texts cut to their fields'
//      widths in the same box, and after it the error that stopped it. A
//      count of one speaks of one record ("in 1 Datensatz").
//  10. Help: the statistics (context 20502), the direct search and the
//      question of an index item (both 20505, the topic of searching by an
//      index) answer F1 and "Hilfe" with topics of their own.
#include "runtime/dataviews/framecmds.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/globalmem.h"
#include "platform/clipboard.h"
#include "platform/controls/controls.h"
#include "platform/files.h"
#include "platform/win/backend.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "runtime/dataviews/datafram.h"
#include "runtime/dataviews/impexpdlg.h"
#include "runtime/dataviews/searchdlg.h"
#include "runtime/dataviews/sortdlg.h"
#include "runtime/services/exprdlg.h"
#include "runtime/services/listboxes.h"
#include "runtime/services/zeterror.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxdialogs.h"
#include "runtime/toolkit/kxdlgs20.h"
#include "runtime/toolkit/kxedits.h"
#include "runtime/toolkit/kxfont.h"
#include "runtime/toolkit/kxnumedit.h"
#include "runtime/toolkit/kxprogress.h"
#include "runtime/toolkit/kxstring.h"

namespace dataviews {

namespace {

constexpr uint16_t kInformation = win::MB_OK | win::MB_ICONINFORMATION,
                   kExclamation = win::MB_OK | win::MB_ICONEXCLAMATION,
                   kYesNoQuestion = win::MB_YESNO | win::MB_ICONQUESTION,
                   kOkCancelQuestion = win::MB_OKCANCEL | win::MB_ICONQUESTION;

constexpr const char* kNothingFound = "Kein passender Datensatz gefunden.";
// A full-text index whose build was cut short (or whose relation index was
// built again from its records) refuses every query until it is built.
constexpr const char* kFullTextToBuild =
    "Der Volltextindex ist unvollst\xE4ndig. Bitte den Volltextindex neu aufbauen.";
constexpr const char* kShowMarked = "%ld Datens\xE4tze gefunden. Nur die markierten anzeigen?";
constexpr const char* kSearchCaption = "Suchen";
constexpr const char* kNotFound = "Datensatz nicht gefunden.";
constexpr const char* kDeleteMarkedCaption = "Markierte Datens\xE4tze l\xF6schen";
constexpr const char* kImportExport = "Import/Export";

constexpr int32_t kErrBreak = 114;
// What a replace that ran whole leaves when it cut texts to their fields'
// widths: its text says how many.
constexpr int32_t kErrCutToWidth = 75;
constexpr int32_t kInvalidExpression = -7, kInvalidRule = -44, kInvalidSortText = -18, kNoSearch = -19;
// A search continued past its last match; a look-up refused or cut short
// (the engine's error says why).
constexpr int32_t kSearchEnd = -11, kRefused = -2;
// The engine's last error for an index that must be built ("Index defekt").
constexpr int32_t kIndexDamaged = -95;
constexpr int32_t kQuietDeletes = 100;
constexpr size_t kClipboardText = 500;
constexpr int kTextLength = 255, kIndexNameSize = 45, kKeySize = 256;
// Engine field types whose contents can be copied as text.
constexpr int32_t kCopyableTypes[] = {1, 2, 3, 4, 6, 13};

int32_t ProgressCall(int32_t current, int32_t total) { return kxprogress::ProgressCallback(current, total); }
int32_t SilentCall(int32_t current, int32_t total) { return kxprogress::SilentProgressCallback(current, total); }

std::string Formatted(const char* format, int32_t value) { return kxapp::FormatOneArgument(format, value); }

// The direct search's transfer record: the index, then the key.
struct TDirectSearchRecord {
  char index[shell::kSortKeySize] = {};
  char key[kKeySize] = {};
};

// The direct search over an index of the table (resource 10505); its help
// is the index items' too (rule 10).
constexpr int kDirectSearch = 10505;
class TDirectSearchDlg : public kxdlg::TCenteredDlg {
 public:
  TDirectSearchDlg(fw::TWindow* parent, int32_t relation)
      : TCenteredDlg(parent, kDirectSearch, "Direkte Suche", kDirectSearch) {
    new shell::TSortOrderListbox(this, 201, shell::kSortDescription, relation);
    new fw::TEdit(this, 202, kKeySize);
  }
};

// Choosing the displayed order (resource 10501); its help is its own
// (context 20501).
class TSortOrderAskDlg : public kxdlg::TCenteredDlg {
 public:
  TSortOrderAskDlg(fw::TWindow* parent, int32_t relation)
      : TCenteredDlg(parent, 10501, "Index ausw\xE4hlen", 10501) {
    new shell::TSortOrderListbox(this, 200, 0x502, relation);
  }
};

// Going to a record number (resource 10503).
class TRecordNumberDlg : public kxdlg::TCenteredDlg {
 public:
  TRecordNumberDlg(fw::TWindow* parent, int32_t count) : TCenteredDlg(parent, 10503, "Satznummer suchen", 0) {
    new kxnum::TLongIntEdit(this, 200, 1, std::max(count, 1), false);
  }
};

// The question before marked records are deleted (resource 10589): the
// text, and the transaction box that shows the state and cannot change.
struct TDelMarkedRecord {
  char text[81] = {};
  uint8_t transaction[2] = {};  // the check state's 16-bit word, right after the text
  bool Transaction() const { return transaction[0] != 0 || transaction[1] != 0; }
};
// The controls' parts follow each other without gaps.
static_assert(sizeof(TDelMarkedRecord) == 83);

class TDelMarkedRecsDlg : public kxdlg::TCenteredDlg {
 public:
  explicit TDelMarkedRecsDlg(fw::TWindow* parent) : TCenteredDlg(parent, 10589, kDeleteMarkedCaption, 0) {
    (new fw::TStatic(this, 200, 81))->EnableTransfer();
    new fw::TCheckBox(this, 201);
  }
  void SetupWindow() override {
    TCenteredDlg::SetupWindow();
    win::EnableWindow(win::GetDlgItem(GetHandle(), 201), false);
  }
};

// The field list of the copy command (resource 10510): the selection is
// read while the dialog closes with OK.
class TCopyFieldsDlg : public kxdlg::TCenteredDlg {
 public:
  TCopyFieldsDlg(fw::TWindow* parent, std::vector<std::string> names)
      : TCenteredDlg(parent, 10510, nullptr, 10510), Names(std::move(names)) {}
  void SetupWindow() override {
    TCenteredDlg::SetupWindow();
    const win::HWND list = win::GetDlgItem(GetHandle(), 200);
    for (const std::string& name : Names)
      win::SendMessage(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(name.c_str()));
    if (!Names.empty()) win::SendMessage(list, win::LB_SETSEL, 1, 0);
  }
  bool CanClose() override {
    Chosen.clear();
    const win::HWND list = win::GetDlgItem(GetHandle(), 200);
    for (size_t i = 0; i < Names.size(); ++i)
      if (win::SendMessage(list, win::LB_GETSEL, win::WPARAM(i)) > 0) Chosen.push_back(Names[i]);
    return TCenteredDlg::CanClose();
  }

  std::vector<std::string> Names, Chosen;
};

// The table statistics (resource 10502).
class TStatisticsDlg : public kxdlg::TCenteredDlg {
 public:
  TStatisticsDlg(fw::TWindow* parent, int32_t cursor) : TCenteredDlg(parent, 10502, nullptr, 10502), Cursor(cursor) {}
  void SetupWindow() override {
    TCenteredDlg::SetupWindow();
    for (const auto& [id, text] : TableStatistics(Cursor))
      win::SetDlgItemText(GetHandle(), id, id == kFileLine ? FittedPath(text).c_str() : text.c_str());
  }
  int32_t Cursor;

 private:
  static constexpr int kFileLine = 200, kPathText = 255;
  // A path wider than its line loses its middle, so that the file's name
  // shows whole (rule 7).
  std::string FittedPath(const std::string& path) const {
    const win::HWND line = win::GetDlgItem(GetHandle(), kFileLine);
    win::HDC dc = line ? win::GetDC(line) : nullptr;
    if (!dc) return path;
    if (const auto* font = reinterpret_cast<const win::LOGFONT*>(win::SendMessage(line, win::WM_GETFONT)))
      dc->SelectFont(*font);
    win::RECT client{};
    win::GetClientRect(line, &client);
    char text[kPathText + 1];
    kxstring::StrLCopy(text, path.c_str(), kPathText);
    const size_t slash = std::string_view(text).find_last_of("/\\");
    kxfont::FitTextToWidth(*dc, text, kPathText, client.right - client.left,
                           slash == std::string_view::npos ? 0 : std::strlen(text) - slash);
    win::ReleaseDC(line, dc);
    return text;
  }
};

// The choice among linked tables (resource 10506, its help id).
class TLinkedTableDlg : public kxdlg::TCenteredDlg {
 public:
  TLinkedTableDlg(fw::TWindow* parent, std::vector<std::string> names)
      : TCenteredDlg(parent, 10506, "Verkn\xFCpfte Tabelle ausw\xE4hlen", 10506), Names(std::move(names)) {
    new kxctl::TSingleListbox(this, 101);
  }
  void SetupWindow() override {
    TCenteredDlg::SetupWindow();
    const win::HWND list = win::GetDlgItem(GetHandle(), 101);
    for (const std::string& name : Names)
      win::SendMessage(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(name.c_str()));
    win::SendMessage(list, win::LB_SETCURSEL, 0);
  }
  bool CanClose() override {
    const win::LRESULT at = win::SendDlgItemMessage(GetHandle(), 101, win::LB_GETCURSEL);
    Chosen = at >= 0 && size_t(at) < Names.size() ? Names[size_t(at)] : std::string();
    return TCenteredDlg::CanClose();
  }
  std::vector<std::string> Names;
  std::string Chosen;
};

// Full-text names come as texts each ended by a zero, the list by an empty one.
std::vector<std::string> ZeroSeparated(const char* list, size_t size) {
  std::vector<std::string> names;
  for (size_t at = 0; at < size && list[at];) {
    const size_t length = strnlen(list + at, size - at);
    names.emplace_back(list + at, length);
    at += length + 1;
  }
  return names;
}

// The word table of a full-text index: the table its relation table's
// entries point to, named in parentheses by the second field ("R-WORTE(WORTE):
// "); "" when that cannot be read.
std::string WordTableOf(int32_t indexRelation) {
  const int32_t cursor = indexRelation > 0 ? ZetTableCreate(indexRelation) : -1;
  if (cursor <= 0) return {};
  ZetFieldSpec second{};
  const bool read = ZetTableGetFieldSpec(cursor, 2, &second) == 0;
  ZetTableDelete(cursor);
  const std::string name = read ? second.name : "";
  const size_t open = name.rfind('('), close = name.rfind(')');
  return open != std::string::npos && close != std::string::npos && close > open
             ? name.substr(open + 1, close - open - 1)
             : std::string();
}

// Whether two paths name the same file (both resolved as far as they exist).
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  const auto canonicalA = std::filesystem::weakly_canonical(a, error);
  if (error) return false;
  const auto canonicalB = std::filesystem::weakly_canonical(b, error);
  if (error) return false;
  std::string x = canonicalA.string(), y = canonicalB.string();
  std::transform(x.begin(), x.end(), x.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  std::transform(y.begin(), y.end(), y.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return x == y;
}

}  // namespace

// --- shared pieces ---

std::vector<std::pair<int, std::string>> TableStatistics(int32_t cursor) {
  ZetRltnInfo info{};
  const int32_t relation = ZetTableGetRltnHdl(cursor);
  ZetRltnGetInfo(relation, &info);
  char access[kIndexNameSize] = "";
  ZetTableGetAccess(cursor, access, sizeof access);
  ZetIndexInfo index{};
  ZetIndexGetInfo(relation, access, &index);
  const uint32_t capacity = uint32_t(index.capacity[0]) | uint32_t(index.capacity[1]) << 16;
  const auto number = [](uint64_t n) { return std::to_string(n); };
  return {{200, std::string(info.directory) + info.name},
          {201, number(info.userFields)},
          {202, number(info.recordCount)},
          {203, number(uint32_t(std::max(ZetTableGetNumMarks(cursor), 0)))},
          {204, number(info.recordLength)},
          {205, number(info.dataKB)},
          {206, number(info.totalKB)},
          {210, index.name},
          {211, number(index.order)},
          {212, number(index.height)},
          {213, number(index.keyLength)},
          {215, number(index.pageSize)},
          {214, number(capacity)}};
}

std::string ClipboardFieldText(const std::vector<std::string>& texts) {
  std::string text;
  for (const std::string& field : texts) text += field + "\r\n";
  if (text.size() > kClipboardText) text.resize(kClipboardText);
  return text;
}

std::string ExportTableFileName(const std::string& name, bool& changed) {
  constexpr size_t kNameMax = 259;
  const size_t slash = name.find_last_of("/\\");
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && slash != std::string::npos && dot < slash) dot = std::string::npos;
  changed = dot != std::string::npos && !kxstring::StrEqualNoCase(name.substr(dot).c_str(), ".DAT");
  if (dot != std::string::npos && !changed) return name.substr(0, kNameMax);
  // The stem is cut so that the extension always stays.
  return name.substr(0, std::min(dot, kNameMax - 4)) + ".DAT";
}

// --- the common frame of a long operation ---

int32_t TDataFrame::RunLongOperation(const char* caption, bool showProgress,
                                     const std::function<int32_t(ZetProgressProc)>& operation) {
  fw::TWindow* top = kxapp::GetTopMostParent(this);
  if (!showProgress) {
    const kxdlg::DisabledTop disabled(top->GetHandle());
    return operation(SilentCall);
  }
  kxdlg::TProgressDlg progress(top, caption, true, false);
  progress.Create();
  progress.UpdateWindow();
  const kxdlg::DisabledTop disabled(top->GetHandle());
  return operation(ProgressCall);
}

// --- searches ---

int32_t TDataFrame::SearchByCondition(const char* condition, int32_t action, int32_t silence) {
  if (!DataDlg->WriteRecord(true)) return -1;
  const std::string text = condition ? condition : "";
  const bool markedOnly = action != 0 && DataDlg->IsMarkedOnly();
  int32_t n = RunLongOperation("Suchen mit Bedingung", true, [&](ZetProgressProc progress) {
    if (markedOnly) return MarkShownByCondition(text.c_str(), action, progress);
    switch (action) {
      case 0: return DataSource->Search(text.c_str(), progress);
      case 1: DataSource->UnmarkAll(); return DataSource->MarkByCondition(text.c_str(), 1, progress);
      case 2: return DataSource->MarkByCondition(text.c_str(), 1, progress);
      default: return DataSource->MarkByCondition(text.c_str(), 3, progress);
    }
  });
  DataDlg->EndCommand();
  if (n == 0) {
    if (silence == 0) kxapp::AppMessageBox(GetHandle(), kNothingFound, kSearchCaption, kInformation, 0);
    return 0;
  }
  if (n == kInvalidExpression) {
    shell::TZetExprErrDlg(this, kSearchCaption).Execute();
    return -2;
  }
  if (n < 0) {
    shell::ShowZetError(GetHandle(), kSearchCaption);
    return -3;
  }
  if (action == 0) return 1;
  bool show = silence == 1;
  if (silence == 0)
    show = kxapp::AppMessageBox(GetHandle(), Formatted(kShowMarked, n).c_str(), kSearchCaption, kYesNoQuestion, 0) ==
           win::IDYES;
  if (show) DataDlg->ShowMarkedOnly(true);
  return n;
}

int32_t TDataFrame::MarkShownByCondition(const char* condition, int32_t action, ZetProgressProc progress) {
  // The engine walks the shown records (the order's own list) and sets the
  // marks it finds in the user's list, which is empty while the view shows:
  // that list, turned into the result, becomes the order's list.
  const int32_t cursor = DataSource->GetTableHandle();
  ZetTableUnmark(cursor);
  const int32_t n = DataSource->MarkByCondition(condition, 1, progress);
  if (n < 0 || action == 2) {
    // A failure changes nothing; marking shown records, all marked, neither.
    ZetTableUnmark(cursor);
    return n;
  }
  // Action 3 keeps the shown records that did not match: toggling every
  // shown record takes the matches out and adds the others in the view's
  // order.
  if (action == 3 && n > 0 && ZetTableMark(cursor, "1 = 1", 2, nullptr) < 0) {
    ZetTableUnmark(cursor);
    return n;
  }
  if (action == 3 && n == 0) return n;
  if (ZetTableGetNumMarks(cursor) == 0) {
    // Nothing left: the view shows the empty order.
    EmptyMarkedOrder(*DataSource);
    return n;
  }
  ZetTableSetAccess(cursor, kNumberAccess, 0);
  DataSource->SetAccess(kMarkedAccess);
  return n;
}

void TDataFrame::SearchWithDialog() {
  for (;;) {
    TSeqSearchRecord record;
    kxstring::StrLCopy(record.condition, SearchSettings.Condition, sizeof record.condition - 1);
    std::copy(std::begin(SearchSettings.Radio), std::end(SearchSettings.Radio), record.actions);
    TSeqSearchDlg dialog(this, DataSource, true);
    dialog.SetTransferBuffer(&record, sizeof record);
    if (dialog.Execute() != win::IDOK) return;
    kxstring::StrLCopy(SearchSettings.Condition, record.condition, sizeof SearchSettings.Condition - 1);
    std::copy(std::begin(record.actions), std::end(record.actions), SearchSettings.Radio);
    const auto* set = std::find(std::begin(record.actions), std::end(record.actions), 1);
    const int32_t action = set == std::end(record.actions) ? 0 : int32_t(set - std::begin(record.actions));
    if (SearchByCondition(SearchSettings.Condition, action, 0) != -2) return;
  }
}

int32_t TDataFrame::FindNext() {
  if (!DataDlg->WriteRecord(true)) return -1;
  const int32_t n = RunLongOperation("Weitersuchen", true,
                                     [&](ZetProgressProc progress) { return DataSource->SearchContinue(progress); });
  DataDlg->EndCommand();
  if (n == kNoSearch) {
    win::PostMessage(GetHandle(), win::WM_COMMAND, kCmSearchCondition, 0);
    return n;
  }
  // A search refused or cut short (a table read beside another program's
  // change) says why: the records it did not walk were not looked at.
  if (n < 0 && n != kSearchEnd) {
    shell::ShowZetError(GetHandle(), "Weitersuchen");
    return n;
  }
  if (n < 1) {
    kxapp::AppMessageBox(GetHandle(), kNothingFound, "Weitersuchen", kExclamation, 0);
    return n;
  }
  return 1;
}

int32_t TDataFrame::ReplaceFields(const char* selection, const char* rule) {
  if (!DataDlg->WriteRecord(true)) return -1;
  const int32_t n = RunLongOperation("Suchen & Ersetzen", true, [&](ZetProgressProc progress) {
    return DataSource->Replace(selection, rule, progress, 0);
  });
  DataDlg->EndCommand();
  if (n == kInvalidExpression || n == kInvalidRule) {
    shell::TZetExprErrDlg(this, "Suchen und Ersetzen").Execute();
    return n;
  }
  if (n < 0) {
    shell::ShowZetError(GetHandle(), "Suchen & Ersetzen");
    return n;
  }
  // A run that stopped at a record it could not change (a read error, a key
  // already in a unique index) answers the records changed before it; the
  // engine's error then says why the rest were left. A break is the
  // person's own. A run that cut texts to their fields' widths says how
  // many in the count's own box.
  const shell::TEngineError error = shell::ZetEngine().GetLastError();
  const bool cut = error.code == -kErrCutToWidth;
  // The engine tells a cursor only of other cursors' changes: the records
  // replaced through the window's own are read again.
  DataDlg->ResetView(n > 0);
  std::string done = Formatted(
      n == 1 ? "Ersetzung in %ld Datensatz vorgenommen." : "Ersetzung in %ld Datens\xE4tzen vorgenommen.", n);
  if (cut) done += "\n" + error.text + ".";
  kxapp::AppMessageBox(GetHandle(), done.c_str(), "Suchen und Ersetzen", cut ? kExclamation : kInformation, 0);
  if (error.code != 0 && error.code != -kErrBreak && !cut)
    kxapp::AppMessageBox(GetHandle(), error.text.c_str(), "Suchen & Ersetzen", kExclamation, 0);
  return n;
}

void TDataFrame::ReplaceWithDialog() {
  TReplaceRecord record;
  kxstring::StrLCopy(record.condition, ReplaceSettings.Selection, sizeof record.condition - 1);
  kxstring::StrLCopy(record.rules, ReplaceSettings.Rule, sizeof record.rules - 1);
  record.transaction = ReplaceSettings.Word;
  TReplaceDlg dialog(this, DataSource->GetTableHandle());
  dialog.SetTransferBuffer(&record, sizeof record);
  if (dialog.Execute() != win::IDOK) return;
  kxstring::StrLCopy(ReplaceSettings.Selection, record.condition, sizeof ReplaceSettings.Selection - 1);
  kxstring::StrLCopy(ReplaceSettings.Rule, record.rules, sizeof ReplaceSettings.Rule - 1);
  ReplaceSettings.Word = record.transaction;
  ReplaceFields(ReplaceSettings.Selection, ReplaceSettings.Rule);
}

bool TDataFrame::FindByIndex(const char* index, const char* key, int32_t* answer) {
  if (answer) *answer = 0;
  if (!DataDlg->EvalSelection()) return false;
  bool exact = false;
  const int32_t recNo = DataSource->FindRec(index, key, exact);
  if (answer) *answer = recNo;
  if (recNo < 1) return false;
  DataDlg->GotoRecord(recNo);
  return true;
}

void TDataFrame::SearchIndexItem(int item) {
  char names[kTextLength + 1] = "", index[kIndexNameSize] = "";
  DataSource->GetIndexNames(names, sizeof names - 1);
  if (!kxstring::GetToken(names, ',', item, index, sizeof index - 1) || !index[0]) return;
  char desc[kTextLength + 1] = "";
  DataSource->GetIndexDesc(index, desc, sizeof desc - 1, 0);
  const std::string prompt = ("nach " + std::string(desc)).substr(0, kTextLength);
  char key[kKeySize] = "";
  kxdlg::TInputStringDlg ask(this, kSearchCaption, prompt.c_str(), key, kKeySize - 1, 0);
  ask.HelpId = kDirectSearch;
  if (ask.Execute() == win::IDOK) FindByIndexOrSay(index, key);
}

void TDataFrame::SearchDirect() {
  TDirectSearchRecord record;
  DataSource->GetAccess(record.index, sizeof record.index - 1);
  TDirectSearchDlg dialog(this, DataSource->GetRelationHandle());
  dialog.SetTransferBuffer(&record, sizeof record);
  if (dialog.Execute() == win::IDOK) FindByIndexOrSay(record.index, record.key);
}

void TDataFrame::FindByIndexOrSay(const char* index, const char* key) {
  constexpr const char* kCaption = "Suchen \xFC" "ber Index ...";
  int32_t answer = 0;
  if (FindByIndex(index, key, &answer)) return;
  // An index the table read beside another program cannot trust now says
  // why, never that the record is not there.
  if (answer == kRefused)
    shell::ShowZetError(GetHandle(), kCaption);
  else
    kxapp::AppMessageBox(GetHandle(), kNotFound, kCaption, kInformation, 0);
}

void TDataFrame::GotoRecordNumber() {
  ZetRltnInfo info{};
  ZetRltnGetInfo(DataSource->GetRelationHandle(), &info);
  int32_t recNo = 1;
  TRecordNumberDlg dialog(this, int32_t(info.recordCount));
  dialog.SetTransferBuffer(&recNo, sizeof recNo);
  if (dialog.Execute() != win::IDOK) return;
  try {
    if (DataDlg->GotoRecord(recNo) < 0) throw std::runtime_error("record");
  } catch (const std::exception&) {
    kxapp::AppMessageBox(GetHandle(), kNotFound, kSearchCaption, kInformation, 0);
  }
}

void TDataFrame::ChooseSortOrder() {
  char order[shell::kSortKeySize] = "";
  kxstring::StrLCopy(order, DataDlg->GetAccessName(), sizeof order - 1);
  TSortOrderAskDlg dialog(this, DataSource->GetRelationHandle());
  dialog.SetTransferBuffer(order, sizeof order);
  if (dialog.Execute() == win::IDOK) DataDlg->SelectAccess(order, 1);
  if (DataDlg->GetHandle()) win::SetFocus(DataDlg->GetHandle());
}

void TDataFrame::SearchFullText() {
  char list[kTextLength + 1] = {};
  const int32_t relation = DataSource->GetRelationHandle();
  const bool listed = ZetRltnFullTextIndexGetIndexNames(relation, list, sizeof list - 1) >= 0;
  std::vector<std::string> names = listed ? ZeroSeparated(list, sizeof list - 1) : std::vector<std::string>{};
  if (names.empty()) {
    kxapp::AppMessageBox(GetHandle(), "Sie m\xFCssen zun\xE4" "chst einen Volltext-Index f\xFCr die Tabelle erstellen.",
                         kSearchCaption, kInformation, 0);
    return;
  }
  TFulltextRecord record;
  record.table.items = names;
  record.table.selection = names.front();
  TFulltextSearchDlg dialog(this);
  dialog.SetTransferBuffer(&record, sizeof record);
  if (dialog.Execute() != win::IDOK) return;
  // The index chosen in the dialog, not merely the first one.
  const bool known = std::find(names.begin(), names.end(), record.table.selection) != names.end();
  SearchFullTextCore(known ? record.table.selection : names.front(), record.query);
}

bool TDataFrame::SearchFullTextCore(const std::string& index, const char* words) {
  const std::string indexName = index.substr(0, 40);
  const int32_t relation = DataSource->GetRelationHandle();
  const int32_t indexRelation = ZetGetRltnHdl(indexName.c_str());
  char fields[kTextLength + 1] = "";
  ZetRltnFullTextIndexGetRelationNames(relation, indexRelation, fields, sizeof fields - 1);
  char field[kIndexNameSize] = "", table[kIndexNameSize] = "";
  kxstring::GetToken(fields, ',', 0, field, sizeof field - 1);
  if (ZetRltnGetRelationTableName(relation, field, table, sizeof table - 1) < 0) return false;
  const std::string relationNames = std::string(table) + '\0';
  // The full-text index is the relation table that holds the keys; the
  // engine looks the words up in the word table its entries point to.
  const std::string wordTable = WordTableOf(indexRelation);
  const ZetFullTextQuery query{wordTable.c_str(), relationNames.c_str(), words, "0123456789", "+,-", 0};
  const int32_t n = ZetTableMarkFullText(DataSource->GetTableHandle(), &query);
  if (n == 0) {
    kxapp::AppMessageBox(GetHandle(), kNothingFound, kSearchCaption, kInformation, 0);
    return true;
  }
  if (n == kInvalidExpression) {
    // The engine hands its error out once: an index that must be built is
    // told with its fix, a faulty query in the expression error dialog.
    shell::TZetEngine& engine = shell::ZetEngine();
    const shell::TEngineError error = engine.GetLastError();
    if (error.code == kIndexDamaged) {
      const std::string text = shell::EngineErrorText(error) + "\r\n\r\n" + kFullTextToBuild;
      kxapp::AppMessageBox(GetHandle(), text.c_str(), kSearchCaption, kExclamation, 0);
      return false;
    }
    shell::TZetExprErrDlg(this, kSearchCaption, shell::TExprError{shell::EngineErrorText(error), engine.GetLastErrorPos()})
        .Execute();
    return false;
  }
  if (n < 0) {
    kxapp::AppMessageBox(GetHandle(), Formatted("Unexpected error %d in full-text search.", n).c_str(),
                         kSearchCaption, win::MB_OK, 0);
    shell::ShowZetError(GetHandle(), kSearchCaption);
    return false;
  }
  if (kxapp::AppMessageBox(GetHandle(), Formatted(kShowMarked, n).c_str(), kSearchCaption, kYesNoQuestion, 0) ==
      win::IDYES)
    DataDlg->ShowMarkedOnly(true);
  else
    DataDlg->ResetView();
  return true;
}

// --- marks ---

int32_t TDataFrame::MarkedRecordCount() { return DataDlg->MarkCount(); }

int32_t TDataFrame::DeleteMarked(bool ask, bool transaction) {
  const bool markedOnly = DataDlg->IsMarkedOnly();
  const int32_t marks = MarkedRecordCount();
  if (marks < 1) {
    if (ask) kxapp::AppMessageBox(GetHandle(), "Es sind keine Datens\xE4tze markiert.", kDeleteMarkedCaption,
                                  kInformation, 0);
    return -3;
  }
  if (ask) {
    TDelMarkedRecord record;
    kxstring::StrLCopy(record.text,
                       Formatted("Es sind %ld Datans\xE4tze markiert.\r\nWollen Sie wirklich alle l\xF6schen?", marks)
                           .c_str(),
                       sizeof record.text - 1);
    TDelMarkedRecsDlg dialog(this);
    dialog.SetTransferBuffer(&record, sizeof record);
    if (kxapp::ExecuteDialog(&dialog, 0) != win::IDOK) return -1;
    win::PumpWaiting();
    transaction = record.Transaction();
  }
  if (!DataDlg->WriteRecord(true)) return -1;
  const int32_t n = RunLongOperation(kDeleteMarkedCaption, marks > kQuietDeletes, [&](ZetProgressProc progress) {
    DataSource->LockNotifications(false);
    struct Unlock {
      TDataSource* source;
      ~Unlock() { source->LockNotifications(true); }
    } unlock{DataSource};
    if (markedOnly) ZetTableSetAccess(DataSource->GetTableHandle(), kNumberAccess, 1);
    const int32_t r = DataSource->DeleteMarked(progress, transaction ? 1 : 0);
    if (markedOnly) ZetTableSetAccess(DataSource->GetTableHandle(), kMarkedAccess, 1);
    return r;
  });
  if (n < 0) {
    shell::ShowZetError(GetHandle(), kDeleteMarkedCaption);
    return -2;
  }
  return 0;
}

int32_t TDataFrame::MarkDuplicates() {
  if (!DataDlg->WriteRecord(true)) return -1;
  const int32_t n = RunLongOperation("Doppelte markieren", true,
                                     [&](ZetProgressProc progress) { return DataSource->MarkDoubles(progress); });
  if (n < 0)
    kxapp::AppMessageBox(GetHandle(), "There was an unexpected error in the operation.", "Doppelte markieren",
                         kExclamation, 0);
  else
    kxapp::AppMessageBox(GetHandle(), Formatted("Es wurden %ld doppelte Eintr\xE4ge gefunden.", n).c_str(),
                         "Doppelte Eintr\xE4ge markieren", kInformation, 0);
  return n;
}

void TDataFrame::SortMarked() {
  constexpr const char* kCaption = "Markierte Datens\xE4tze sortieren";
  char text[kTextLength + 1] = "";
  TSortOrderDlg dialog(this, kCaption, DataSource->GetRelationHandle());
  dialog.SetTransferBuffer(text, sizeof text);
  if (dialog.Execute() != win::IDOK) return;
  // While only the marked records show, they are the records sorted: the
  // pending record is written first, as for a change of the order, and the
  // view shows them in their new order, on the record it stood on.
  const bool markedOnly = DataDlg->IsMarkedOnly();
  if (markedOnly && !DataDlg->WriteRecord(true)) return;
  const int32_t r = markedOnly ? SortMarkedOrder(*DataSource, text) : DataSource->SortMarked(text);
  if (markedOnly) DataDlg->EndCommand();
  // The status bar names the order the records shown now walk in.
  if (markedOnly && r == 0) DataDlg->MarksSortedBy(text);
  // The engine answers a description it cannot read with 98.
  if (r == kInvalidSortText || r == 98) shell::TZetExprErrDlg(this, kCaption).Execute();
}

// --- statistics, clipboard, export ---

void TDataFrame::ShowStatistics() {
  TStatisticsDlg dialog(this, DataSource->GetTableHandle());
  dialog.Execute();
}

void TDataFrame::CopyFieldContents() {
  constexpr const char* kCaption = "Feldinhalte kopieren";
  std::vector<std::string> names;
  for (int32_t i = 1; i <= DataSource->GetNumFields(); ++i)
    if (std::find(std::begin(kCopyableTypes), std::end(kCopyableTypes), DataSource->GetFieldType(i)) !=
        std::end(kCopyableTypes)) {
      char name[kIndexNameSize] = "";
      DataSource->GetFieldName(i, name, sizeof name - 1);
      names.push_back(name);
    }
  TCopyFieldsDlg dialog(this, names);
  if (dialog.Execute() != win::IDOK || dialog.Chosen.empty()) return;
  if (!win::OpenClipboard(GetHandle().id)) {
    kxapp::AppMessageBox(GetHandle(), "Zwischenablage kann nicht ge\xF6" "ffnet werden.", kCaption, kExclamation, 0);
    return;
  }
  win::EmptyClipboard();
  std::vector<std::string> texts;
  for (const std::string& name : dialog.Chosen) {
    char text[kClipboardText + 1] = "";
    DataSource->GetFieldText(name.c_str(), text, sizeof text - 1);
    texts.push_back(text);
  }
  const std::string text = ClipboardFieldText(texts);
  const win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, kClipboardText + 1);
  if (void* bytes = win::GlobalLock(block)) {
    std::memcpy(bytes, text.data(), text.size());
    win::GlobalUnlock(block);
    win::SetClipboardData(win::CF_TEXT, block);
  }
  win::CloseClipboard();
}

bool TDataFrame::ExportRecords() {
  constexpr const char* kExportCaption = "Export";
  char table[kIndexNameSize] = "";
  DataSource->GetRelationName(table, sizeof table - 1, 1);
  const std::string caption = ("Export aus Tabelle " + std::string(table)).substr(0, 80);
  TImportExportRecord record;
  record.tableFile = 1;
  record.windows = 1;
  record.separators[0] = 1;
  TImportExportDlg dialog(this, caption.c_str(), true);
  dialog.SetTransferBuffer(&record, sizeof record);
  if (dialog.Execute() != win::IDOK) return false;
  const auto* set = std::find(std::begin(record.separators), std::end(record.separators), 1);
  const uint8_t format = record.tableFile ? 4 : uint8_t(set == std::end(record.separators) ? 0 : set - record.separators);
  std::string file = record.fileName;
  if (format == 4) {
    bool changed = false;
    file = ExportTableFileName(file, changed);
    if (changed)
      kxapp::AppMessageBox(GetHandle(), "Dateiendung wird zu 'DAT' ge\xE4ndert.", kImportExport, kInformation, 0);
    // The table's own files are never the target: deleting them first
    // would lose the data being exported.
    ZetRltnInfo info{};
    ZetRltnGetInfo(DataSource->GetRelationHandle(), &info);
    if (SameFile(file, std::string(info.directory) + info.name)) {
      kxapp::AppMessageBox(GetHandle(), "Die Tabelle kann nicht in sich selbst exportiert werden.", kExportCaption,
                           kExclamation, 0);
      return false;
    }
  }
  if (platform::FileExists(file)) {
    if (kxapp::AppMessageBox(GetHandle(), "Datei existiert schon, \xFC" "berschreiben?", kExportCaption,
                             kOkCancelQuestion, 0) != win::IDOK)
      return false;
    if (format == 4 && ZetDeleteDatFile(file.c_str(), "", 0) != 0) {
      kxapp::AppMessageBox(GetHandle(), "Datei kann nicht gel\xF6scht werden.", kExportCaption, kExclamation, 0);
      return false;
    }
  }
  const int32_t r = RunLongOperation(kImportExport, true, [&](ZetProgressProc progress) {
    return ZetTableExport(DataSource->GetTableHandle(), record.condition, file.c_str(), format,
                          uint8_t(record.windows), uint8_t(record.header), progress);
  });
  if (r == 0) return true;
  // A positive answer is where the condition did not compile: nothing was
  // written.
  if (r > 0 || r == kInvalidExpression || r == kInvalidSortText || r == kInvalidRule)
    shell::TZetExprErrDlg(this, "Fehler beim Import/Export").Execute();
  else
    shell::ShowZetError(GetHandle(), "Fehler beim Import/Export");
  return false;
}

// --- linked tables ---

bool TDataFrame::ChooseLinkedTable(char* buffer, int32_t length, bool linkedOnly) {
  if (!buffer || length < 1) return false;
  buffer[0] = 0;
  const int32_t own = DataSource->GetRelationHandle();
  DataSource->SetPrimaryTable();
  ZetSetPrimaryTable(DataSource->GetTableHandle());
  std::vector<std::string> names;
  for (int32_t relation = 1; relation <= ZetGetNumRelations(); ++relation) {
    char parentName[kIndexNameSize] = "";
    const int32_t parent = ZetRltnGetParentRltn(relation, parentName, sizeof parentName - 1);
    const bool taken = linkedOnly ? parent == own && ZetRltnGetLinkIndex(relation) > 0 : parent > 0 && (parent & 0x1F);
    if (!taken) continue;
    char name[kIndexNameSize] = "";
    ZetRltnGetName(relation, name, sizeof name - 1, 1);
    std::string shown = name;
    const size_t dot = shown.rfind('.');
    const bool relationTable = dot != std::string::npos && kxstring::StrEqualNoCase(shown.substr(dot).c_str(), ".REL");
    // Rule 6: no record is entered into a relation table.
    if (relationTable && linkedOnly) continue;
    if (dot != std::string::npos && !relationTable) shown.resize(dot);
    names.push_back(shown);
  }
  std::string chosen;
  if (names.empty()) {
    kxapp::AppMessageBox(GetHandle(), "Keine geeigneten Tabellen gefunden.", "Verkn\xFCpfte Tabellen", kExclamation,
                         0);
    return false;
  }
  if (names.size() == 1) {
    chosen = names.front();
  } else {
    TLinkedTableDlg dialog(this, names);
    if (dialog.Execute() != win::IDOK || dialog.Chosen.empty()) return false;
    chosen = dialog.Chosen;
  }
  // At most length - 1 characters and the zero.
  kxstring::StrLCopy(buffer, chosen.c_str(), length - 1);
  return true;
}

void TDataFrame::RunLinkedTableCommand(bool append) {
  char name[kIndexNameSize] = "";
  if (ChooseLinkedTable(name, sizeof name, append)) OpenLinkedTable(name, append);
}

// --- the import wizard and the linked runs ---

bool TDataFrame::ImportRecords() { return RunImportWizard(*this); }

void TDataFrame::OpenLinkedTable(const char* table, bool append) {
  // A linked append run, or a linked view of the related table in table
  // view, handed to the main window.
  RunLinkedEntry(append ? kEntryAppendRecords : kEntryEdit, table, "", "", append ? 0 : 2);
}

// --- dispatch ---

bool TDataFrame::RunRecordSetCommand(int id) {
  if (id >= kCmSearchIndex && id < kCmSearchIndex + kIndexItems) {
    SearchIndexItem(id - kCmSearchIndex);
    return true;
  }
  switch (id) {
    case kCmSearchCondition: SearchWithDialog(); return true;
    case kCmFindNext: FindNext(); return true;
    case kCmReplace: ReplaceWithDialog(); return true;
    case kCmSearchOther: SearchDirect(); return true;
    case kCmRecordNumber: GotoRecordNumber(); return true;
    case kCmSortOrderAsk: ChooseSortOrder(); return true;
    case kCmFullText: SearchFullText(); return true;
    case kCmDeleteMarked: DeleteMarked(true, false); return true;
    case kCmMarkDuplicates: MarkDuplicates(); return true;
    case kCmSortMarked: SortMarked(); return true;
    case kCmStatistics: ShowStatistics(); return true;
    case kCmCopyFields: CopyFieldContents(); return true;
    case kCmExport: ExportRecords(); return true;
    case kCmImport: return ImportRecords();
    case kCmViewLinked: RunLinkedTableCommand(false); return true;
    case kCmAppendLinked: RunLinkedTableCommand(true); return true;
  }
  // Not carried out here: the user hears that nothing happened.
  win::MessageBeep(0xFFFFFFFF);
  return false;
}

}  // namespace dataviews
