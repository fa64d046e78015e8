// The data frame: the window inside every data window that holds one record
// view (a table browser or a form window) with the view's data source. It
// lays the view out between an optional tab bar (one tab per form page) and
// an optional strip of a comment line and buttons, runs the record-set
// commands of the data window's menu, keeps the modal entry run that lets
// another window or a program choose, mark, edit or enter records, and
// counts the DDE conversations on the view.
//
// What always holds:
//   1. The frame owns its record view and the view's data source from
//      construction on: neither is ever null, and both go with the frame
//      (the view first, it still refers to the source).
//   2. EntryKind is 0 exactly while no modal run is under way. While it is
//      not 0 the frame refuses to close (CanClose shows why) and only
//      CloseFrame ends the run: it writes (ok) or drops (cancel) the pending
//      record first, and a record that can be neither keeps the run going.
//      Outside a run, closing (the window, or the program) writes a pending
//      record with its checks as a move does; a record that can't be written
//      keeps the window open. Nothing the user typed is dropped silently.
//   3. The result of a run is 0 after a cancel; after OK the automatic
//      number of the current record for kinds 1, 3, 4 and 12, its record
//      number for 9 and 10, and 1 for every other kind.
//   4. The DDE conversation count never goes below 0: a decrement at 0 is a
//      fault of the caller and changes nothing. When the count reaches 0,
//      and when the frame goes, the conversations whose topic is the view's
//      name are ended through the closer the DDE service registered.
//   5. A DDE command string reaches the main window with every "[" dropped
//      and every "]" turned into ";": "[A][B]" arrives as "A;B;".
//   6. Layout hides the record view's border under the frame's edges and
//      never changes the Z order or the activation; the tab bar exists only
//      while the form has page tabs and more than one page.
//   7. SavedPage is -1 while the form view shows; otherwise it is the form
//      page to return to from the form's table-view page.
//   8. Every menu command is answered here or by the record view; the
//      search, marks, export and linked-table commands all go through
//      RunRecordSetCommand (framecmds.cpp), the one place that answers for
//      them.
//   9. A macro run for the window (a module's procedure, a form's button, a
//      DDE command) starts with the table where the window shows it:
//      MacroTable puts the view's cursors back on their tables first, since
//      other cursors of a table reposition it as they read.
//  10. A frame over the records linked to another source's record keeps the
//      engine's tree rooted at the first source of that chain while it is
//      active, so its new records are linked to that record.
//  11. The menu shows the view's modes as they are: the edit and append
//      items (kCmModify, kCmNewRecords) are checked by the view's two
//      switches, and the record's undo (kCmUndoRecordEsc) is offered only
//      while the view has a pending record to take back. Every command that
//      begins or ends a record (the switches, duplicate, delete) leaves the
//      view's controls taking input exactly when the record shown does.
//      The menu's edit commands reach the window that has the focus as
//      their keys do: one that would change a field that only shows its
//      record beeps and changes nothing.
//  12. Each index item of the search menu names its index by its key's
//      description, marked like the index box's entries when the index is
//      unique, so two indexes over one key are two distinct items.
//  13. Form menus: a frame whose form has a filtered menu filter shows the
//      form's menu, tool bar and keys in place of the standard ones each
//      time its data window becomes the active one (the MDI client loads
//      the standard ones afresh for every switch, so they return when
//      another window, or none, is active). The form's additional commands
//      are numbered from 55000 in the order their names first appear in the
//      menu, accelerator and tool-bar filters, one id per name, and that id
//      is what the menu item, the key and the tool button send; the command
//      runs its name as a macro for the view (RunFormCommand). A change of
//      form takes the new form's menus, unless the owner chose others.
//  14. Outside a modal run, a close asked for while a box waits for the
//      user (another program's command, say, while the record view asks
//      whether to delete its record) leaves the window as it is: the code
//      that waits for the box still works in it. The close is done, as it
//      was asked for (OK writes the pending record, cancel drops it), once
//      the last box is answered.
//  15. The mark commands count the marks of the view that shows: while only
//      the marked records show, the records shown. So there the next and
//      the previous mark (the next and the previous record shown), the
//      removal of all marks and the sort of the marked records are offered
//      while records show, and the sort puts the records shown in its order.
//  16. A frame whose linked run (RunLinkedEntry) is under way in another
//      window holds still until the run ends: that run's records hang on
//      this frame's record and cursors. It refuses to close as a frame in a
//      modal run does (the box says why), its data window takes no input
//      and its commands are off, so neither a close of all windows nor a
//      move in it can pull the record from under the run. A program's
//      command to it (over DDE or from a procedure, through Invoke) is
//      refused alike: the run stops with the run error whose text is the
//      close's refusal (-1001), so the DDE client's command is refused with
//      that box; only the questions (GetMode, GetView, GetCompleteName)
//      are answered. Its menu commands reach it, not the run's window,
//      when the user makes its data window the active one (the main
//      window's commands are the active window's, wherever the focus
//      stayed): they are greyed, and one given all the same (by its key)
//      is refused with the close's box. The main window greys the module
//      procedures meanwhile, and refuses them with this box
//      (RefuseWhileLinkedRun).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/fonts/logfont.h"
#include "platform/framework/window.h"
#include "platform/gdi/objects.h"
#include "platform/win/accel.h"
#include "platform/win/menu.h"
#include "runtime/dataviews/datadlg.h"
#include "runtime/forms/maskctlhost.h"
#include "runtime/services/automation.h"
#include "runtime/toolkit/kxobject.h"
#include "runtime/toolkit/kxtabbar.h"
#include "runtime/toolkit/kxtoolbar.h"

namespace forms {
class TAdlEntry;
}

namespace dataviews {

// The application's name, the caption of the frame's boxes.
const char* AppName();

// Program-defined messages of the data frame and the data MDI child (the
// record view's 0x559, 0x55A, 0x55C, 0x7F4 and 0x7FC are in datadlg.h).
// 0x55B: data frame -> data MDI child; wParam 0 disables the child (counted),
// any other value enables it.
constexpr win::UINT kMsgEnableChild = 0x55B;
// 0x7EE: data MDI child -> MDI client after 0x55B; wParam the child's kind,
// lParam its window.
constexpr win::UINT kMsgChildEnabled = 0x7EE;
// wParam of 0x7FC for a DDE command string.
constexpr win::WPARAM kMacroDdeCommand = 3;
// The wParam of 0x7F4 for a link request with a frame entry, and the entry
// kinds of a modal run: the form controls send them, so the form controls'
// host interface defines them (runtime/forms/maskctlhost.h).
using forms::kLinkRequestEntry;
using forms::kEntryNone, forms::kEntryChoose, forms::kEntryMark, forms::kEntryLink, forms::kEntryRelation,
    forms::kEntryEdit, forms::kEntryAppendRecords, forms::kEntryValue, forms::kEntryValues, forms::kEntryConfirm,
    forms::kEntryConfirmCancel, forms::kEntryRun, forms::kEntryAppendRecord;

// Option word bits of the data frame.
constexpr uint32_t kFrameMayClose = 0x40,  // the data window may close from its system menu
    kFrameButtonStrip = 0x80;              // a modal run shows the strip's buttons

// Child ids of the frame.
constexpr int kFrameComment = 101, kFrameOk = 1, kFrameCancel = 2, kFrameOkButton = 108, kFrameNew = 109,
              kFrameTabBar = 200;

// Commands of the data window's menu.
constexpr int kCmImport = 10502, kCmExport = 10503, kCmEditUndo = 24321, kCmUndoRecordEsc = 10570,
              kCmCut = 24322, kCmCopy = 24323, kCmPaste = 24324, kCmClear = 24326, kCmCopyFields = 10515,
              kCmDuplicate = 10513, kCmDelete = 10512, kCmDeleteMarked = 10514, kCmAppendLinked = 10557,
              kCmSearchOther = 10521, kCmSearchIndex = 10560, kCmSearchCondition = 10522,
              kCmFullText = 10533, kCmReplace = 10532, kCmFindNext = 10523, kCmFirst = 10524,
              kCmPrevious = 10525, kCmNext = 10526, kCmLast = 10527, kCmPreviousMark = 10530,
              kCmNextMark = 10529, kCmRecordNumber = 10528, kCmMarkDuplicates = 10531, kCmToggleMarkF8 = 10516,
              kCmUnmarkAllAsk = 10517, kCmSortMarked = 10518, kCmFormView = 10541, kCmFirstPage = 10545,
              kCmPreviousPage = 10547, kCmNextPage = 10546, kCmLastPage = 10581, kCmDial = 10554,
              kCmViewLinked = 10556, kCmModify = 10511, kCmNewRecords = 10510, kCmMarkedOnly = 10540,
              kCmAllRecords = 10549, kCmSortOrderAsk = 10520, kCmStatistics = 10551, kCmRestoreTables = 10501,
              kCmRunCancel = 10534, kCmRunOk = 10535;
// The keys a modal run adds to the main window's: Alt+O and Alt+Ü (OK),
// Alt+C (Cancel), Alt+N (the strip's "Neu"), Ctrl+K (kCmKeyCommand).
constexpr int kRunAccelerators = 25010;
// Index items of the search menu: kCmSearchIndex + 0 .. 4.
constexpr int kIndexItems = 5;
// Form-defined commands: elements, and named commands run as macros.
constexpr int kCmFormElementFirst = 50000, kCmFormElementLast = 54999, kCmFormCommandFirst = 55000,
              kCmFormCommandLast = 59999;

// Ends the DDE conversations whose topic is the name; the DDE service
// registers it (null: there is no service, nothing to end).
using TDdeTopicCloser = void (*)(const char* topic);
void SetDdeTopicCloser(TDdeTopicCloser closer);

class TDataFrame : public fw::TWindow, public shell::TAutomatedObject {
 public:
  // The view becomes a child of the frame (created with it); its data
  // source is the frame's from now on.
  TDataFrame(fw::TWindow* parent, TDataDlg* view);
  ~TDataFrame() override;

  using fw::TWindow::GetHandle;
  int32_t GetObjectHandle() const { return shell::TAutomatedObject::GetHandle(); }

  TDataDlg* GetDataDlg() const { return DataDlg; }
  TDataSource* GetDataSource() const { return DataSource; }
  int32_t GetTableHandle() const override { return DataSource ? DataSource->GetTableHandle() : 0; }
  // The table a macro run for this window works on (rule 9).
  int32_t MacroTable();

  // --- closing and modal runs ---
  bool CanClose() override;
  // Ends the frame or the modal run (rule 2).
  bool CloseFrame(bool ok);
  // Runs the entry modally by its kind: positions the record view, runs,
  // and hands the chosen records to the entry; its result (0 at once, with
  // a box that says why, when a run is under way). In frameentry.cpp.
  int32_t ShowEntry(forms::TAdlEntry* entry);
  // A modal run inside the data MDI child: the child is enabled (0x55B with
  // 1) around ShowEntry and disabled again (0x55B with 0) after it.
  int32_t RunEntry(forms::TAdlEntry* entry);
  uint16_t GetEntryKind() const { return EntryKind; }
  // Whether the frame must stay as it is: a modal run of its own, or a
  // linked run of it in another window, is under way (rules 2 and 16).
  bool HoldsARun() const { return EntryKind != kEntryNone || LinkedRuns > 0; }
  // Whether a linked run of the frame is under way in another window.
  bool HoldsALinkedRun() const { return LinkedRuns > 0; }
  // While a linked run of the frame is under way, the close's box says the
  // frame holds still, and the answer is true: the command asked for is
  // refused (rule 16). False, and nothing shown, otherwise.
  bool RefuseWhileLinkedRun();
  forms::TAdlEntry* GetEntry() const { return Entry; }
  int32_t GetEntryResult() const { return EntryResult; }

  // --- DDE ---
  // Hands the command string to the main window (rule 5); true when it
  // handled it.
  bool DdeExecute(const char* command);
  // Counts a conversation on the view (increment) or its end (rule 4).
  void ChangeDdeConvCount(bool increment);
  uint16_t GetDdeConvCount() const { return DdeConvCount; }

  // --- views and pages ---
  // The record view's Activate, then the frame shown.
  void Activate();
  // 0 toggles, 1 the form view, 2 the table view.
  void SetView(int32_t view);
  // 1 form view, 2 table view.
  int32_t GetView() const { return SavedPage < 0 ? 1 : 2; }
  // The record view shows the index order of that name, keeping its
  // only-marked state; an empty name changes nothing.
  void SelectIndex(const char* name);
  // -4 first, -3 previous, -2 next, -1 last, 0 or more the page index.
  bool ShowPage(int32_t code);
  // The record view resets its view and the table the source hangs from
  // becomes the engine's primary table (only when reset is true): the
  // source's own, or for the records linked to another source's record the
  // table of the first source of that chain, so that the link stays the
  // one the records are read and appended by (rule 10).
  void Reset(bool reset);
  // The record view shows the new form (the pending record written first;
  // false when it cannot be and the form stays).
  bool ChangeForm(forms::TMask* mask, bool ownsMask);

  // --- form commands and menus ---
  // Ids 55000-59999: the named command runs as a macro for the view.
  virtual void RunFormCommand(int id);
  // What a form command's hint and tool tip say while the form's menus
  // show: the caption of its menu item (without "&" marks and key), else
  // its name; empty for an id that names no command of the form.
  std::string FormCommandCaption(int id) const;
  // The index items of the search menu in menu and in every top-level
  // pop-up that holds one of them.
  virtual void BuildIndexItems(win::HMENU menu);
  // The form's menu, accelerators and tool bar replace the frame's when the
  // form supplies its own (rule 13).
  void MergeFormMenus(win::HMENU menu, win::TAccTable* accelerators, kxtoolbar::TToolbar* toolbar);
  // During a modal run, the run's keys added in front of the keys the
  // frame's activation gives the main window (frameentry.cpp's rule 5).
  void AddRunKeys(win::TAccTable* accelerators) const;
  // The owner's own choice in place of the form's (rule 13): the list is
  // the caller's and must outlive the frame's use of it.
  void SetFormMenus(bool own, const kxobject::TKxStringList* commandNames, int32_t baseId);
  bool HasFormMenus() const { return FormMenus; }
  const kxobject::TKxStringList* GetCommandNames() const { return CommandNames; }
  int32_t GetBaseCommandId() const { return BaseCommandId; }

  // --- options set by the owner ---
  uint32_t GetOptions() const { return Options; }
  void SetOptions(uint32_t options) { Options = options; }
  virtual uint16_t GetStateWord() const { return StateWord; }
  void SetStateWord(uint16_t word) { StateWord = word; }
  int16_t GetSavedPage() const { return SavedPage; }

  // --- the record view's forwards (the MDI child's hooks) ---
  intptr_t RecordViewRequest(intptr_t a, intptr_t b);
  void UpdateStatus(uint16_t parts) { DataDlg->UpdateStatus(parts); }

  // --- automation (frameentry.cpp) ---
  // The record view's members first; then, for kind 230, the frame's
  // members 9-88 (member n is the command of string n + 52201); anything
  // else answers -3 (not handled).
  int16_t Invoke(uint16_t kind, uint16_t member, ZetArgDescriptor* args) override;
  // A modal run of mode 0-9 for a program: the view, permissions and entry
  // kind of the mode, inside the data MDI child; the run's result, -2 when
  // the record view itself runs modally.
  int32_t RunModalMode(int32_t mode, const std::string& comment);
  // A linked run over the table (kind 5 a view in the view given, 6 or 12
  // an append run) with the comment as its prompt (when not empty), handed
  // to the main window; its answer.
  int32_t RunLinkedEntry(uint16_t kind, const std::string& table, const std::string& form,
                         const std::string& comment, int32_t view = 0);

  // --- record-set commands (framecmds.cpp) ---
  // Search with a condition: action 0 selects the first match, 1 marks the
  // matches alone, 2 adds their marks, 3 removes them; silence 0 asks, 1
  // answers yes, other values say nothing. Answers 1 (action 0) or the
  // count, 0 for none, -1 record not written, -2 invalid condition, -3
  // engine failure.
  int32_t SearchByCondition(const char* condition, int32_t action, int32_t silence);
  // Continues the last search; -19 (none to continue) opens the condition
  // dialog.
  int32_t FindNext();
  // The records changed, or a negative engine answer.
  int32_t ReplaceFields(const char* selection, const char* rule);
  // Makes the record with the key in the index current; false when none
  // (answer, when given, receives the engine's: a record number, 0 or
  // below).
  bool FindByIndex(const char* index, const char* key, int32_t* answer = nullptr);
  // The records the delete command would delete: the user's marks, or the
  // records shown while only the marked ones show (the engine then holds
  // the marks as the order's own and counts no user marks).
  int32_t MarkedRecordCount();
  // 0 done, -1 declined or record not written, -2 failed, -3 nothing marked.
  int32_t DeleteMarked(bool ask, bool transaction);
  int32_t MarkDuplicates();
  bool ExportRecords();
  // A related table's name into buffer (length bytes with the zero); only
  // tables linked to this one, and none a relation field keeps, when
  // linkedOnly is set.
  bool ChooseLinkedTable(char* buffer, int32_t length, bool linkedOnly);

  // The smallest size of the window while a modal run shows its strip (30
  // by 8 dialog base units); 0 by 0 outside a run.
  win::SIZE MinTrackSize() const;

  // --- children (null when absent) ---
  kxctl::TTabBar* GetTabBar() const { return TabBar; }
  fw::TWindow* GetComment() const { return Comment; }
  fw::TWindow* GetButton(int index) const { return Buttons[index]; }
  // The strip's button with the id, or null.
  fw::TWindow* StripButton(int id) const;

 protected:
  void SetupWindow() override;
  void Paint(win::Dc& dc, bool erase, win::RECT& rect) override;
  bool Find(fw::TEventInfo& e) override;
  win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;

  // The record-set commands (rule 8): false for one not carried out.
  virtual bool RunRecordSetCommand(int id);
  // Runs a long operation under the progress window with the caption (or
  // silently) while the top-level window is disabled; its answer.
  int32_t RunLongOperation(const char* caption, bool showProgress,
                           const std::function<int32_t(ZetProgressProc)>& operation);
  // The import wizard over the data source's relation (command 10502).
  virtual bool ImportRecords();
  // The linked view (append false) or linked append run (true) of the
  // related table (commands 10556 and 10557).
  virtual void OpenLinkedTable(const char* table, bool append);

  // Lays the tab bar, the strip and the record view out.
  void LayoutChildren();
  // The strip's rectangle (empty without one).
  win::RECT StripRect() const;
  // The strip of a modal run of the kind: the comment text and its buttons.
  void CreateStrip(uint16_t kind);
  void DestroyStrip();
  void CreateTabBar();
  void DestroyTabBar();

 private:
  // The marking search while only the marked records show (framecmds rule 3).
  int32_t MarkShownByCondition(const char* condition, int32_t action, ZetProgressProc progress);
  void Command(int id);
  void SearchWithDialog();
  void ReplaceWithDialog();
  void SearchIndexItem(int item);
  void SearchDirect();
  // The index search of the two commands above; when it finds nothing the
  // user hears so, for the record shown is not one with the key.
  void FindByIndexOrSay(const char* index, const char* key);
  void GotoRecordNumber();
  void ChooseSortOrder();
  void SearchFullText();
  bool SearchFullTextCore(const std::string& index, const char* words);
  void SortMarked();
  void ShowStatistics();
  void CopyFieldContents();
  void RunLinkedTableCommand(bool append);
  void CommandEnable(fw::TCommandEnabler& ce);
  void Duplicate();
  void ToggleAppending();
  void ToggleEditing();
  // An edit command (undo, cut, copy, paste, delete) to the window that has
  // the focus, as its key would reach it: a read-only field beeps.
  void SendToFocus(win::UINT msg);
  // The steps of a modal run by the entry's kind (frameentry.cpp), and one
  // pass of the application's modal loop; its result.
  void RunEntrySteps(forms::TAdlEntry* entry);
  int32_t RunModalLoop();
  // Goes to the record of the key in the table's index of that extension
  // (".INR", ".ID") when the key is found exactly.
  void GotoKey(const char* extension, const std::string& key);
  int16_t RunMember(uint16_t member, ZetArgDescriptor* args);
  // Rule 16's refusal of a program's command: the close's refusal text as
  // the automation's last error, and the answer that stops the run with it.
  int16_t RefuseForLinkedRun();
  // Dials the text of the window that has the focus (at most 100
  // characters) with no partner name: telephony, else the modem dialog.
  void Dial();
  win::LRESULT PageChanged(win::LPARAM pages);
  // Deletes and inserts the index items of one menu; other is the text of
  // the item that follows five of them.
  void InsertIndexItems(win::HMENU menu, const char* other);
  // Ends the DDE conversations on the record view's name.
  void CloseDdeTopic();
  // The form menus of the record view's form (rule 13).
  void TakeFormMenus();

  win::COLORREF Background;
  kxctl::TTabBar* TabBar = nullptr;
  fw::TWindow* Comment = nullptr;
  fw::TWindow* Buttons[3] = {};
  win::Brush Brush;
  win::LOGFONT Font;
  TDataDlg* DataDlg;
  const kxobject::TKxStringList* CommandNames = nullptr;
  std::unique_ptr<kxobject::TKxStringList> FormCommandNames;  // the form's own, when CommandNames is it
  uint32_t Options = 0xFFFF;
  bool FormMenus = false;
  int32_t BaseCommandId = 0;
  TDataSource* DataSource;
  forms::TAdlEntry* Entry = nullptr;
  uint16_t EntryKind = kEntryNone;
  int32_t EntryResult = 0;
  // Linked runs of this frame under way in other windows (rule 16).
  int LinkedRuns = 0;
  struct {
    char Condition[256] = "";
    uint16_t Radio[4] = {0, 1, 0, 0};
  } SearchSettings;
  struct {
    char Selection[256] = "";
    char Rule[256] = "";
    uint16_t Word = 0;
  } ReplaceSettings;
  uint16_t DdeConvCount = 0;
  // A close asked for while a box waited (rule 14), and how it ends.
  enum : uint8_t { kPendingNone, kPendingOk, kPendingCancel } PendingClose = kPendingNone;
  uint16_t StateWord = 0;
  int16_t SavedPage = -1;
};

// The import command of a data frame: the import wizard over the frame's
// table; after an import the record view shows the last record. True when
// records were imported (frameentry.cpp).
bool RunImportWizard(TDataFrame& frame);

// A host request (group kind, number member, the engine's argument area)
// for a record view: its answer, -3 when it does not serve it; a value it
// hands back becomes the call's result (frameentry.cpp).
int16_t RunRecordViewRequest(TDataDlg& view, uint16_t kind, uint16_t member, ZetArgDescriptor* args);

// The data frame that holds the window (the window itself or its nearest
// ancestor that is one); null when it lies in none.
TDataFrame* FindDataFrame(fw::TWindow* window);

// The command list a DDE command string stands for: every "[" dropped and
// every "]" turned into ";", so "[A][B]" is "A;B;".
std::string DdeCommandList(const char* command);

}  // namespace dataviews
