/*
 * Hosts a record view (TDataDlg) over a data source in a child window, with an optional page tab
 * bar above it and, during a modal entry run, a bottom strip holding a comment and buttons. Menu,
 * toolbar and accelerator commands reach the frame through Find, which sends them to Command or
 * CommandEnable. Form-defined commands map to macro names that are sent to the main window. Every
 * close passes through CloseFrame. It either ends a modal entry with a result, defers the close
 * while message boxes are open, or closes the parent. The tab bar needs a window handle, so
 * SetupWindow and ChangeForm rebuild it and then call LayoutChildren.
 */
#include "runtime/dataviews/datafram.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/engassert.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/dialogs/provider.h"
#include "platform/framework/application.h"
#include "platform/framework/dialog.h"
#include "platform/win/backend.h"
#include "platform/win/message.h"
#include "runtime/forms/accfilt.h"
#include "runtime/forms/maskctledit.h"
#include "runtime/forms/menufilt.h"
#include "runtime/forms/toolfilt.h"
#include "runtime/forms/zetmask.h"
#include "runtime/services/dialdlg.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxstring.h"

namespace dataviews {

namespace {

// Shown in a stop box, or set as the automation error text, whenever a close or command is refused
// during a run.
constexpr const char* kModalCloseText = "Schlie\xDF" "en Sie modale Formulare bitte mit den daf\xFCr vorgesehen Schaltern.";
// The WM_SIZE wParam for a minimized window; WindowProc skips relayout then.
constexpr win::WPARAM kSizeMinimized = 1;
// Bound for names and menu texts; each buffer below is this plus one for the terminator.
constexpr int kTextLength = 255;
// Index names are cut to this many characters before they go into a menu item.
constexpr int kIndexNameLength = 50;
// Most characters Dial reads from the focused control.
constexpr int kDialLength = 100;
// The platform's notice that the last box has ended, while a close waits
// (rule 14).
constexpr win::UINT kMsgBoxesAnswered = 0x7A01;

// Set through SetDdeTopicCloser; while null, CloseDdeTopic does nothing.
TDdeTopicCloser ddeTopicCloser = nullptr;

// The dialog base units: X in the low word, Y in the high word.
int BaseX() { return int(win::GetDialogBaseUnits() & 0xFFFF); }
int BaseY() { return int((win::GetDialogBaseUnits() >> 16) & 0xFFFF); }

// The commands carried out by the record-set operations (search, marks,
// export, linked tables); RunRecordSetCommand (framecmds.cpp) answers for
// them.
constexpr int kRecordSetCommands[] = {kCmImport,         kCmExport,         kCmCopyFields,     kCmDeleteMarked,
                                      kCmAppendLinked,   kCmSearchOther,    kCmSearchIndex,    kCmSearchIndex + 1,
                                      kCmSearchIndex + 2, kCmSearchIndex + 3, kCmSearchIndex + 4, kCmSearchCondition,
                                      kCmFullText,       kCmReplace,        kCmFindNext,       kCmRecordNumber,
                                      kCmMarkDuplicates, kCmSortMarked,     kCmViewLinked,     kCmSortOrderAsk,
                                      kCmStatistics};
// The commands the frame carries out itself.
constexpr int kOwnCommands[] = {kCmEditUndo,    kCmUndoRecordEsc, kCmCut,          kCmCopy,       kCmPaste,
                                kCmClear,       kCmDuplicate,     kCmDelete,       kCmFirst,      kCmPrevious,
                                kCmNext,        kCmLast,          kCmPreviousMark, kCmNextMark,   kCmToggleMarkF8,
                                kCmUnmarkAllAsk, kCmFormView,     kCmFirstPage,    kCmPreviousPage, kCmNextPage,
                                kCmLastPage,    kCmDial,          kCmModify,       kCmNewRecords, kCmMarkedOnly,
                                kCmAllRecords,  kCmRestoreTables, kCmRunCancel,    kCmRunOk,      kFrameOk,
                                kFrameCancel,   kFrameOkButton,   kFrameNew};

// A linear search; the lists are short and fixed.
bool Contains(const int* begin, const int* end, int id) { return std::find(begin, end, id) != end; }
template <size_t N>
bool Contains(const int (&ids)[N], int id) {
  // Lets callers pass the array itself; its bounds come from the type.
  return Contains(ids, ids + N, id);
}

bool IsFormCommand(int id) { return id >= kCmFormCommandFirst && id <= kCmFormCommandLast; }
bool IsFormElement(int id) { return id >= kCmFormElementFirst && id <= kCmFormElementLast; }
// The ids InsertIndexItems removes and re-adds: the "other" item plus kIndexItems consecutive ids
// from kCmSearchIndex.
bool IsIndexItem(int id) { return id == kCmSearchOther || (id >= kCmSearchIndex && id < kCmSearchIndex + kIndexItems); }

// Whether the menu holds an index item among its own items.
bool HoldsIndexItem(win::HMENU menu) {
  // Only this menu's own items are checked; an item that opens a pop-up yields no command id here,
  // so nested pop-ups don't count.
  for (int i = 0; i < win::GetMenuItemCount(menu); ++i)
    if (IsIndexItem(int(win::GetMenuItemID(menu, i)))) return true;
  return false;
}

// The n-th comma-separated field of list ("" past the end).
std::string Field(const char* list, int n) {
  const char* p = list;
  // Skips n commas. For example, Field("A,B,C", 1) leaves p at "B,C" and returns "B". Field("A",
  // 2) finds no comma, so p turns null and the result is empty.
  for (; n > 0 && p; --n) {
    p = std::strchr(p, ',');
    if (p) ++p;
  }
  if (!p) return {};
  const char* end = std::strchr(p, ',');
  // The last field runs to the string's end.
  return std::string(p, end ? size_t(end - p) : std::strlen(p));
}


// The form's page that shows the table, or -1.
int16_t TableViewPage(const forms::TMask* mask) {
  // A mask that is not a TZetMask has no table-view page.
  const auto* form = dynamic_cast<const forms::TZetMask*>(mask);
  // A stored index past the form's pages names no table-view page.
  return form && form->GetPageIndex() < form->Count ? form->GetPageIndex() : int16_t(-1);
}

}  // namespace

const char* AppName() {
  const fw::TApplication* app = fw::TApplication::Current();
  // Used as the caption of the frame's message boxes; empty when no application is current.
  return app ? app->GetName().c_str() : "";
}

void SetDdeTopicCloser(TDdeTopicCloser closer) { ddeTopicCloser = closer; }

TDataFrame* FindDataFrame(fw::TWindow* window) {
  // Starts at window itself and returns the nearest frame up the parent chain; a null window gives
  // null.
  for (; window; window = window->GetParent())
    if (auto* frame = dynamic_cast<TDataFrame*>(window)) return frame;
  return nullptr;
}

// --- construction ---

TDataFrame::TDataFrame(fw::TWindow* parent, TDataDlg* view)
    : fw::TWindow(parent, nullptr),
      Background(win::GetSysColor(win::COLOR_BTNFACE)),
      Brush(win::CreateSolidBrush(Background)),
      DataDlg(view),
      DataSource(view ? view->GetDataSource() : nullptr) {
  // Both the record view and its source are dereferenced throughout without further checks.
  ZET_ASSERT(DataDlg != nullptr, "DataDlg != 0");
  ZET_ASSERT(DataSource != nullptr, "DataSource != 0");
  Attr.Style = win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPCHILDREN;
  // The record view becomes this window's child and is created along with it.
  DataDlg->SetParent(this);
  DataDlg->SetAutoCreate(true);
  // The font height is the dialog base unit Y. This font is used for the strip's children and is
  // the default tab bar font.
  Font.lfHeight = BaseY();
  Font.lfWeight = win::FW_NORMAL;
  Font.lfCharSet = win::DEFAULT_CHARSET;
  win::SetFaceName(Font, "Arial");
  // Command names are gathered now, so form command ids resolve before any menu is merged.
  TakeFormMenus();
}

TDataFrame::~TDataFrame() {
  // Runs first because it reads DataDlg's name; the frame then deletes both the view and the
  // source.
  CloseDdeTopic();
  delete DataDlg;
  delete DataSource;
}

void TDataFrame::CloseDdeTopic() {
  if (!ddeTopicCloser) return;
  char name[kTextLength + 1];
  DataDlg->GetName(name, sizeof name);
  // The hook receives the record view's name, at most kTextLength characters.
  ddeTopicCloser(name);
}

// --- closing and modal runs ---

int32_t TDataFrame::MacroTable() {
  // The tables are restored before the handle is read, so the macro gets the restored table.
  DataDlg->RestoreTables();
  return DataSource->GetTableHandle();
}

bool TDataFrame::CanClose() {
  // While a run is held, every close is refused with a stop box.
  if (HoldsARun()) {
    kxapp::AppMessageBox(GetHandle(), kModalCloseText, AppName(), win::MB_OK | win::MB_ICONSTOP, 0);
    return false;
  }
  // A pending record is written with its checks, as a move to another
  // record writes it; a record that can't be written keeps the window open.
  if (!DataDlg->WriteRecord(true)) return false;
  // The base class check runs only after the record is written.
  return fw::TWindow::CanClose();
}

// Command calls this first, so no command runs while a linked run is active; true means the
// command was refused.
bool TDataFrame::RefuseWhileLinkedRun() {
  if (LinkedRuns == 0) return false;
  win::NoteFailure();
  kxapp::AppMessageBox(GetHandle(), kModalCloseText, AppName(), win::MB_OK | win::MB_ICONSTOP, 0);
  return true;
}

int16_t TDataFrame::RefuseForLinkedRun() {
  // The same refusal for automation callers: the error text is set when a server exists, and the
  // dispatch exception code is returned.
  if (shell::TAutomationServer* server = shell::AutomationServer()) server->SetLastErrorText(kModalCloseText);
  return shell::kDispatchException;
}

bool TDataFrame::CloseFrame(bool ok) {
  // Inside a modal entry run, the close ends the run and leaves the window. The record is written
  // first, with checks only on OK; a failed write keeps the run going.
  if (EntryKind != kEntryNone) {
    if (!DataDlg->WriteRecord(ok)) return false;
    const int32_t cursor = DataSource->GetTableHandle();
    // The entry result is 0 on cancel, the current record's auto number for choose, link, relation
    // and append-record runs, its record number for confirm runs, and 1 for every other kind.
    if (!ok) EntryResult = 0;
    else if (EntryKind == kEntryChoose || EntryKind == kEntryLink || EntryKind == kEntryRelation ||
             EntryKind == kEntryAppendRecord)
      EntryResult = ZetTableGetAutoNo(cursor);
    else if (EntryKind == kEntryConfirm || EntryKind == kEntryConfirmCancel)
      EntryResult = ZetTableGetRecNo(cursor);
    else EntryResult = 1;
    // The entry kind is cleared before the modal loop ends, so a later close takes the plain path.
    EntryKind = kEntryNone;
    win::EndModal(1);
    return true;
  }
  fw::TWindow* parent = GetParent();
  // Without a parent there is nothing to close.
  if (!parent) return false;
  // Rule 16: a linked run of this frame keeps it, whichever way it is closed.
  if (LinkedRuns > 0) return CanClose();
  // Rule 14: under a box the window stays until the box is answered.
  if (!win::ModalWindows().empty()) {
    // The choice is stored. WindowProc gets kMsgBoxesAnswered once the modal loops end and then
    // repeats the close with it.
    PendingClose = ok ? kPendingOk : kPendingCancel;
    win::PostWhenModalLoopsEnd(GetHandle(), kMsgBoxesAnswered);
    return false;
  }
  PendingClose = kPendingNone;
  if (!ok) {
    // On cancel the parent is destroyed directly, bypassing its WM_CLOSE handling.
    parent->Destroy();
    return true;
  }
  // The handle is saved before WM_CLOSE, because the parent may destroy this window or refuse the
  // close.
  const win::HWND own = GetHandle();
  parent->SendMessage(win::WM_CLOSE);
  // True only when this window no longer exists.
  return !win::IsWindow(own);
}

int32_t TDataFrame::RunEntry(forms::TAdlEntry* entry) {
  fw::TWindow* parent = GetParent();
  // The parent gets kMsgEnableChild 1 before the entry and 0 after it, whatever the entry returns.
  if (parent) parent->SendMessage(kMsgEnableChild, 1);
  const int32_t result = ShowEntry(entry);
  if (parent) parent->SendMessage(kMsgEnableChild, 0);
  return result;
}

// --- DDE ---

std::string DdeCommandList(const char* command) {
  // Each ']' becomes ';' and each '[' is dropped. For example, "[A][B]" becomes "A;B;". A null
  // command gives "".
  std::string text;
  for (const char* p = command ? command : ""; *p; ++p)
    if (*p == ']') text += ';';
    else if (*p != '[') text += *p;
  return text;
}

bool TDataFrame::DdeExecute(const char* command) {
  const std::string text = DdeCommandList(command);
  // The request lives on the stack. SendMessage is synchronous, so the pointer stays valid for the
  // call.
  TMacroRequest request{DataDlg->GetHandle(), text.c_str()};
  const win::HWND main = DataDlg->GetMainWindow();
  // False when the view has no main window or the main window answers 0.
  return main && win::SendMessage(main, kMsgExecMacroText, kMacroDdeCommand,
                                  reinterpret_cast<win::LPARAM>(&request)) != 0;
}

void TDataFrame::ChangeDdeConvCount(bool increment) {
  if (increment) {
    ++DdeConvCount;
    return;
  }
  // Every decrement must match an earlier increment.
  ZET_ASSERT(DdeConvCount > 0, "DdeConvCount > 0");
  // The DDE topic is closed when the last conversation ends.
  if (--DdeConvCount == 0) CloseDdeTopic();
}

// --- views and pages ---

void TDataFrame::Activate() {
  DataDlg->Activate();
  Show(win::SW_SHOW);
}

void TDataFrame::SetView(int32_t view) {
  // SavedPage is at least 0 only while the table-view page shows; it holds the page to return to.
  // View 0 toggles: 2 (show the table view) when it is hidden, 1 (return) when it shows.
  if (view == 0) view = SavedPage < 0 ? 2 : 1;
  if (view == 1 && SavedPage >= 0) ShowPage(SavedPage);
  else if (view == 2 && SavedPage < 0) {
    // Example: on page 0 with table view on page 3, view 2 shows page 3, and PageChanged then sets
    // SavedPage to 0. View 1 next returns to page 0 and sets it back to -1.
    if (const int16_t page = TableViewPage(DataDlg->GetMask()); page >= 0) ShowPage(page);
  }
}

// Command passes -4, -3, -2 and -1 for the first, previous, next and last page.
bool TDataFrame::ShowPage(int32_t code) { return DataDlg->SelectPage(code); }

void TDataFrame::Reset(bool reset) {
  // Does nothing unless reset is true.
  if (!reset) return;
  DataDlg->ResetView();
  TDataSource* root = DataSource;
  while (root->GetMaster()) root = root->GetMaster();
  ZetSetPrimaryTable(root->GetTableHandle());
}

bool TDataFrame::ChangeForm(forms::TMask* mask, bool ownsMask) {
  // The pending record is written first; if that fails, the old form stays and the result is
  // false.
  if (!DataDlg->WriteRecord(true)) return false;
  DataDlg->SetActive(false);
  DestroyTabBar();
  // The view stays inactive during the swap. The tab bar is rebuilt because the pages differ.
  const bool changed = DataDlg->SetMask(mask, ownsMask);
  // Names are retaken only while the frame's own list is in use. A list given through SetFormMenus
  // is kept.
  if (changed && FormCommandNames) TakeFormMenus();
  CreateTabBar();
  LayoutChildren();
  DataDlg->SetActive(true);
  return changed;
}

win::LRESULT TDataFrame::PageChanged(win::LPARAM pages) {
  // The from-page is in the low word and the to-page in the high word, each as a signed 16-bit
  // value.
  const int16_t from = int16_t(win::LOWORD(uintptr_t(pages)));
  const int16_t to = int16_t(win::HIWORD(uintptr_t(pages)));
  const int16_t tableView = TableViewPage(DataDlg->GetMask());
  // Example with the table view on page 3: a change from 1 to 3 sets SavedPage to 1; from 3 to 0
  // it becomes -1 again.
  if (from == tableView && to != tableView) SavedPage = -1;
  if (to == tableView && tableView >= 0) SavedPage = from;
  if (TabBar) {
    // The tab colour changes only for a page in range; the selection follows the change either
    // way.
    if (forms::TMask* mask = DataDlg->GetMask(); mask && to >= 0 && to < mask->Count)
      TabBar->SetTabColor(mask->PageAt(to)->GetColor());
    TabBar->SetSelection(to);
  }
  return 0;
}

// --- form commands and menus ---

void TDataFrame::RunFormCommand(int id) {
  if (!IsFormCommand(id) || !CommandNames) return;
  // The command's name sits at id - BaseCommandId. With base kCmFormCommandFirst, that id + 2
  // names the third entry. An index out of range is ignored.
  const int32_t index = id - BaseCommandId;
  if (index < 0 || index >= CommandNames->Count) return;
  TMacroRequest request{DataDlg->GetHandle(), CommandNames->StrAt(index)};
  if (const win::HWND main = DataDlg->GetMainWindow())
    win::SendMessage(main, kMsgExecMacroText, kMacroLoadModule, reinterpret_cast<win::LPARAM>(&request));
}

namespace {

// The caption of the menu item (sub-menus too) that runs the named command;
// null when none does.
const char* MenuCaptionOf(const forms::TMenuFilter& filter, const char* name) {
  // Sub-menus are searched depth-first in item order, and the first match wins.
  for (int32_t i = 0; i < filter.Count; ++i) {
    const forms::TFilterItem* item = filter.ItemAt(i);
    if (item->Id == forms::kFilterSubMenu) {
      if (const char* caption = MenuCaptionOf(*static_cast<const forms::TSubFilterItem*>(item)->Filter, name))
        return caption;
    } else if (item->Id == forms::kFilterAdditional) {
      const auto* additional = static_cast<const forms::TAdditionalFilterItem*>(item);
      if (additional->CommandName && std::strcmp(additional->CommandName, name) == 0) return additional->Caption;
    }
  }
  return nullptr;
}

}  // namespace

std::string TDataFrame::FormCommandCaption(int id) const {
  // Empty when the form's menus are not in force or the id is no known form command.
  if (!FormMenus || !IsFormCommand(id) || !CommandNames) return {};
  const int32_t index = id - BaseCommandId;
  if (index < 0 || index >= CommandNames->Count) return {};
  const char* name = CommandNames->StrAt(index);
  forms::TMask* mask = DataDlg->GetMask();
  const forms::TMenuFilter* menu = mask ? mask->GetMenuFilter() : nullptr;
  const char* caption = menu ? MenuCaptionOf(*menu, name) : nullptr;
  // A missing or empty menu caption falls back to the command name itself.
  return caption && *caption ? forms::CleanMenuCaption(caption) : std::string(name ? name : "");
}

void TDataFrame::InsertIndexItems(win::HMENU menu, const char* other) {
  // DeleteMenu by command removes one match per call, so each id is deleted until none is left.
  // This lets a rebuild never duplicate items.
  for (int id = kCmSearchIndex; id < kCmSearchIndex + kIndexItems; ++id)
    while (win::DeleteMenu(menu, win::UINT(id), win::MF_BYCOMMAND)) {
    }
  while (win::DeleteMenu(menu, win::UINT(kCmSearchOther), win::MF_BYCOMMAND)) {
  }
  const int32_t relation = DataSource->GetRelationHandle();
  char names[kTextLength + 1] = "";
  // When the index names can't be read, the menu is left with no index items.
  if (ZetRltnGetIndexNames(relation, names, sizeof names) < 0) return;
  int inserted = 0;
  for (; inserted < kIndexItems; ++inserted) {
    // Each name is taken in list order and cut to kIndexNameLength. An empty field ends the list
    // early.
    const std::string name = Field(names, inserted).substr(0, kIndexNameLength);
    if (name.empty()) break;
    char text[kTextLength + 1] = "Nach ";
    const int used = int(std::strlen(text));
    // The index description is appended after the prefix. A negative return means no description,
    // so the text is cut back to the prefix; 1 marks a unique index.
    const int32_t unique = ZetRltnGetIndexDesc(relation, name.c_str(), text + used, int32_t(sizeof text) - used, 0);
    if (unique < 0) text[used] = '\0';
    if (unique == 1) kxstring::StrLCat(text, kUniqueIndexMark, kTextLength);
    kxstring::StrLCat(text, "...", kTextLength);
    // Items go in at positions 0 onward, each with id kCmSearchIndex plus its position.
    win::InsertMenuA(menu, win::UINT(inserted), win::MF_BYPOSITION | win::MF_STRING,
                     win::UINT_PTR(kCmSearchIndex + inserted), text);
  }
  // The "other" item is added only when all kIndexItems slots are filled and a further index name
  // exists.
  if (inserted == kIndexItems && !Field(names, kIndexItems).empty())
    win::InsertMenuA(menu, win::UINT(kIndexItems), win::MF_BYPOSITION | win::MF_STRING, win::UINT_PTR(kCmSearchOther),
                     other);
}

void TDataFrame::BuildIndexItems(win::HMENU menu) {
  // Not a menu: nothing to build.
  if (!win::IsMenu(menu)) return;
  // A pop-up of its own (a context menu) gets the plain variant.
  if (HoldsIndexItem(menu)) {
    InsertIndexItems(menu, "Andere...");
    return;
  }
  // Otherwise, only the top-level pop-ups that hold an index item are rebuilt. Deeper pop-ups are
  // not visited.
  for (int i = 0; i < win::GetMenuItemCount(menu); ++i)
    if (const win::HMENU popup = win::GetSubMenu(menu, i); popup && HoldsIndexItem(popup))
      InsertIndexItems(popup, "&Andere...");
}

void TDataFrame::MergeFormMenus(win::HMENU menu, win::TAccTable* accelerators, kxtoolbar::TToolbar* toolbar) {
  forms::TMask* mask = DataDlg->GetMask();
  if (FormMenus && mask) {
    forms::TMenuFilter* menuFilter = mask->GetMenuFilter();
    forms::TToolbarFilter* toolFilter = mask->GetToolbarFilter();
    forms::TAccelFilter* accelFilter = mask->GetAccelFilter();
    if (CommandNames) {
      // Ids are assigned before anything is built. The menu, toolbar and accelerators then share
      // the numbering that RunFormCommand and FormCommandCaption read back.
      const auto base = uint16_t(BaseCommandId);
      if (menuFilter) menuFilter->AssignCommandIds(*CommandNames, base);
      if (toolFilter) toolFilter->AssignCommandIds(*CommandNames, base);
      if (accelFilter) accelFilter->AssignCommandIds(*CommandNames, base);
    }
    if (menuFilter && win::IsMenu(menu)) menuFilter->RebuildMenu(menu);
    if (toolFilter && toolbar) toolFilter->BuildGadgets(*toolbar);
    // An accelerator table is built only when the filter actually filters.
    if (accelFilter && accelerators && !accelFilter->IsUnfiltered()) accelFilter->CreateAccelTable(*accelerators);
  }
  // Index items are rebuilt even when the form's menus are not in force.
  BuildIndexItems(menu);
}

void TDataFrame::SetFormMenus(bool own, const kxobject::TKxStringList* commandNames, int32_t baseId) {
  // The frame's own list is dropped. CommandNames then only points at the caller's list, which the
  // frame does not own.
  FormCommandNames.reset();
  FormMenus = own;
  CommandNames = commandNames;
  BaseCommandId = baseId;
}

namespace {

void AddCommandName(const char* name, kxobject::TKxStringList& names) {
  // Null, empty and duplicate names are skipped; a StrDup copy is inserted.
  if (name && *name && names.IndexOfStr(name) < 0) names.Insert(kxstring::StrDup(name));
}

// Adds the names of the filter's additional commands (sub-menus too) that
// names lacks.
void AddMenuCommandNames(const forms::TMenuFilter& filter, kxobject::TKxStringList& names) {
  for (int32_t i = 0; i < filter.Count; ++i) {
    const forms::TFilterItem* item = filter.ItemAt(i);
    if (item->Id == forms::kFilterSubMenu) {
      AddMenuCommandNames(*static_cast<const forms::TSubFilterItem*>(item)->Filter, names);
    } else if (item->Id == forms::kFilterAdditional) {
      AddCommandName(static_cast<const forms::TAdditionalFilterItem*>(item)->CommandName, names);
    }
  }
}

}  // namespace

void TDataFrame::TakeFormMenus() {
  forms::TMask* mask = DataDlg->GetMask();
  forms::TMenuFilter* menuFilter = mask ? mask->GetMenuFilter() : nullptr;
  auto names = std::make_unique<kxobject::TKxStringList>(10, 10);
  // Names come from the menu, accelerator and toolbar filters in that order. The first occurrence
  // fixes a name's index.
  if (menuFilter) AddMenuCommandNames(*menuFilter, *names);
  if (const forms::TAccelFilter* filter = mask ? mask->GetAccelFilter() : nullptr)
    for (int32_t i = 0; i < filter->Count; ++i)
      if (filter->DefAt(i)->Id == uint16_t(forms::kFilterAdditional)) AddCommandName(filter->DefAt(i)->Name, *names);
  if (const forms::TToolbarFilter* filter = mask ? mask->GetToolbarFilter() : nullptr)
    for (int32_t i = 0; i < filter->Count; ++i)
      if (filter->DefAt(i)->Id == forms::kFilterAdditional) AddCommandName(filter->DefAt(i)->Name, *names);
  // The form's menus are in force only when its menu filter exists and filters something.
  FormMenus = menuFilter && !menuFilter->IsUnfiltered();
  FormCommandNames = std::move(names);
  CommandNames = FormCommandNames.get();
  // Index i in the list maps to command id kCmFormCommandFirst + i.
  BaseCommandId = kCmFormCommandFirst;
}

intptr_t TDataFrame::RecordViewRequest(intptr_t request, intptr_t args) {
  // Without arguments the request returns -3 without reaching the view.
  if (!args) return -3;
  return DataDlg->ExecRequest(kRequestGroup, int32_t(request), *reinterpret_cast<TRequestArgs*>(args));
}

win::SIZE TDataFrame::MinTrackSize() const {
  // No minimum outside a run. In a run the minimum is 30 by 8 base units; with base units 8 and 16
  // that is 240 by 128 pixels.
  if (EntryKind == kEntryNone) return {0, 0};
  return {30 * BaseX(), 8 * BaseY()};
}

// --- layout and children ---

win::RECT TDataFrame::StripRect() const {
  // Without a handle the client rect stays empty, so the strip is empty too.
  win::RECT client{0, 0, 0, 0};
  if (GetHandle()) win::GetClientRect(GetHandle(), &client);
  // Without a comment the strip has zero height at the bottom edge. Otherwise it is 2 * BaseY + 1
  // tall; with BaseY 16 that is 33 pixels.
  if (!Comment) return {0, client.bottom, client.right, client.bottom};
  return {0, client.bottom - (2 * BaseY() + 1), client.right, client.bottom};
}

void TDataFrame::LayoutChildren() {
  if (!GetHandle()) return;
  win::RECT client;
  win::GetClientRect(GetHandle(), &client);
  const int x = BaseX(), y = BaseY(), h = x / 2;
  int top = 0;
  if (TabBar && TabBar->GetHandle()) {
    win::RECT bar;
    win::GetWindowRect(TabBar->GetHandle(), &bar);
    // The tab bar keeps its own height and is stretched to the client width.
    top = bar.bottom - bar.top;
    win::SetWindowPos(TabBar->GetHandle(), win::HWND(), 0, 0, client.right, top,
                      win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  }
  const win::RECT strip = StripRect();
  if (Comment) {
    // Only the button slots in use count.
    const int count = int(std::count_if(std::begin(Buttons), std::end(Buttons), [](fw::TWindow* b) { return b; }));
    if (Comment->GetHandle())
      win::SetWindowPos(Comment->GetHandle(), win::HWND(), h, strip.top + 1, client.right - 21 * h * count - 3 * h,
                        2 * y, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    // Buttons are 20h wide and 21h apart, placed from the right. With BaseX 8 (h 4) and three
    // buttons, they start 252 pixels left of the edge, each 80 wide. Each is 1.5 * BaseY tall and
    // centred in the strip.
    int left = client.right - 21 * h * count;
    for (fw::TWindow* button : Buttons)
      if (button) {
        if (button->GetHandle())
          win::SetWindowPos(button->GetHandle(), win::HWND(), left, strip.top + (2 * y + 1 - 3 * y / 2) / 2, 20 * h,
                            3 * y / 2, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
        left += 21 * h;
      }
  }
  if (DataDlg->GetHandle())
    win::SetWindowPos(DataDlg->GetHandle(), win::HWND(), -1, top - 1, client.right + 1, strip.top - top + 1,
                      win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

void TDataFrame::CreateStrip(uint16_t kind) {
  struct Button {
    int id;
    const char* text;
  };
  // The mnemonics are the run's keys (kRunAccelerators).
  static const Button kOk{kFrameOk, "&Ok"}, kOkButton{kFrameOkButton, "&Ok"}, kCancel{kFrameCancel, "Abbre&chen"},
      kNew{kFrameNew, "&Neu"};
  std::vector<Button> buttons;
  switch (kind) {
    case kEntryChoose:
    case kEntryMark:
    case kEntryLink:
    case kEntryRelation:
    case kEntryValue:
    // Picking runs get OK, cancel and a new-record button. Edit, append and confirm runs get OK
    // alone. Every other kind gets OK and cancel.
    case kEntryValues: buttons = {kOkButton, kCancel, kNew}; break;
    case kEntryEdit:
    case kEntryAppendRecords:
    case kEntryConfirm: buttons = {kOk}; break;
    default: buttons = {kOk, kCancel};
  }
  // Any earlier strip goes first, so the button slots never hold stale buttons.
  DestroyStrip();
  Comment = new fw::TStatic(this, kFrameComment, "ADL-Eingabe", 0, 0, 10, 10, kTextLength + 1);
  for (size_t i = 0; i < buttons.size(); ++i)
    Buttons[i] = new fw::TButton(this, buttons[i].id, buttons[i].text, 0, 0, 10, 10, i == 0);
  if (GetHandle()) {
    // Buttons has three slots. Children are created and laid out here only when the frame already
    // has a window.
    for (fw::TWindow* child : {Comment, Buttons[0], Buttons[1], Buttons[2]})
      if (child) {
        child->Create();
        child->SendMessage(win::WM_SETFONT, reinterpret_cast<win::WPARAM>(&Font), 0);
      }
    LayoutChildren();
    Invalidate(true);
  }
}

void TDataFrame::SelectIndex(const char* name) {
  if (name && *name) DataDlg->SelectAccess(name, 1);
}

fw::TWindow* TDataFrame::StripButton(int id) const {
  for (fw::TWindow* button : Buttons)
    if (button && button->Attr.Id == id) return button;
  return nullptr;
}

void TDataFrame::DestroyStrip() {
  // The slots are nulled before LayoutChildren, which then treats the strip as gone.
  for (fw::TWindow*& child : Buttons) delete std::exchange(child, nullptr);
  delete std::exchange(Comment, nullptr);
  LayoutChildren();
  if (GetHandle()) Invalidate(true);
}

void TDataFrame::CreateTabBar() {
  auto* form = dynamic_cast<forms::TZetMask*>(DataDlg->GetMask());
  // Tabs are made only for a TZetMask with page tabs, at least two pages, and an existing window.
  if (!form || !form->GetPageTabs() || form->Count < 2 || !GetHandle()) return;
  std::string labels;
  for (int32_t i = 0; i < form->Count; ++i) {
    const char* caption = form->PageAt(i)->GetCaption();
    if (i) labels += ',';
    // Labels are comma-joined, each cut to the tab bar's label bound.
    labels += std::string(caption ? caption : "").substr(0, kxctl::TTabBar::kLabelBound);
  }
  // The form's tab font, in pixels.
  win::LOGFONT font = Font;
  if (const win::LOGFONT* formFont =
          form->GetTabFormat() >= 0 ? DataDlg->GetScaledFont(int16_t(form->GetTabFormat())) : nullptr)
    font = *formFont;
  const std::unique_ptr<win::Dc> screen = win::Dc::CreateCompatible(nullptr);
  screen->SelectFont(font);
  win::SIZE m{0, 0};
  screen->GetTextExtentPoint32("M", &m);
  win::RECT client;
  win::GetClientRect(GetHandle(), &client);
  // The height is twice the "M" height plus BaseY plus 4. With both at 16 that is 52 pixels.
  TabBar = new kxctl::TTabBar(this, kFrameTabBar, labels.c_str(), 0, 0, client.right, 2 * m.cy + BaseY() + 4);
  TabBar->Create();
  TabBar->SendMessage(win::WM_SETFONT, reinterpret_cast<win::WPARAM>(&font), 0);
  const int32_t page = DataDlg->GetPageIndex();
  if (page >= 0 && page < form->Count) TabBar->SetTabColor(form->PageAt(page)->GetColor());
  // The tab colour is set only for a page in range; the selection takes the page index as it is.
  TabBar->SetSelection(page);
}

void TDataFrame::DestroyTabBar() { delete std::exchange(TabBar, nullptr); }

// --- the window ---

void TDataFrame::SetupWindow() {
  // The base setup comes first, since the tab bar needs this window's handle.
  fw::TWindow::SetupWindow();
  CreateTabBar();
  LayoutChildren();
}

void TDataFrame::Paint(win::Dc& dc, bool, win::RECT&) {
  // Only the strip is painted; the record view and tab bar cover the rest.
  dc.FillRect(StripRect(), win::CreateSolidBrush(win::GetSysColor(win::COLOR_BTNFACE)));
}

win::LRESULT TDataFrame::WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  switch (msg) {
    // Closing always goes through CloseFrame as OK, never through the default destruction.
    case win::WM_CLOSE: CloseFrame(true); return 0;
    case kMsgBoxesAnswered:
      // Acts only when a close was deferred; CloseFrame clears the state once no boxes remain.
      if (PendingClose != kPendingNone) CloseFrame(PendingClose == kPendingOk);
      return 0;
    case win::WM_SIZE: {
      // The base handler runs first; the layout and the strip repaint follow it.
      const win::LRESULT r = fw::TWindow::WindowProc(msg, wParam, lParam);
      if (wParam != kSizeMinimized) {
        LayoutChildren();
        const win::RECT strip = StripRect();
        win::InvalidateRect(GetHandle(), &strip, true);
      }
      return r;
    }
    case win::WM_CTLCOLORBTN:
    case win::WM_CTLCOLORSTATIC:
      // Strip buttons and the comment share the frame's background colour.
      reinterpret_cast<win::Dc*>(wParam)->SetBkColor(Background);
      return reinterpret_cast<win::LRESULT>(&Brush);
    case kMsgPageChanged: return PageChanged(lParam);
    case kMsgViewClosed: CloseFrame(wParam != 0); return 0;
    // Status texts go on to the parent; without a parent the answer is 0.
    case kMsgStatusText: return GetParent() ? GetParent()->SendMessage(msg, wParam, lParam) : 0;
    case win::WM_SETFOCUS:
      // The keyboard belongs to the record view's current control (the view
      // itself without one), whatever gives the frame the focus: the keys
      // of a newly shown form reach a field.
      if (forms::TMaskCtl* ctl = DataDlg->GetCurrentCtl(); ctl && ctl->GetHandle()) ctl->SetFocus();
      else if (DataDlg->GetHandle()) win::SetFocus(DataDlg->GetHandle());
      return 0;
  }
  return fw::TWindow::WindowProc(msg, wParam, lParam);
}

bool TDataFrame::Find(fw::TEventInfo& e) {
  const bool command = e.msg == win::WM_COMMAND, enable = e.msg == fw::kCommandEnableMsg;
  // Tab bar commands carry the chosen page in the notification code.
  if (command && e.id == kFrameTabBar) {
    // A probe only asks whether the frame handles the id; nothing runs.
    if (!e.probe) static_cast<TDataFrame*>(e.object)->ShowPage(int32_t(e.code));
    return true;
  }
  const bool ours = Contains(kOwnCommands, e.id) || Contains(kRecordSetCommands, e.id) || IsFormCommand(e.id);
  // Own commands run only with code 0, as menus and accelerators send them.
  if (command && e.code == 0 && ours) {
    if (!e.probe) static_cast<TDataFrame*>(e.object)->Command(e.id);
    return true;
  }
  // Enabling also covers form elements, which have no command branch here.
  if (enable && (ours || IsFormElement(e.id))) {
    if (!e.probe) static_cast<TDataFrame*>(e.object)->CommandEnable(*static_cast<fw::TCommandEnabler*>(e.enabler));
    return true;
  }
  return fw::TWindow::Find(e);
}

void TDataFrame::SendToFocus(win::UINT msg) { forms::SendEditCommand(win::GetFocus(), msg); }

void TDataFrame::Dial() {
  // Stays empty when nothing has the focus; at most kDialLength characters are read.
  char number[kDialLength + 1] = "";
  if (const win::HWND focus = win::GetFocus())
    win::SendMessage(focus, win::WM_GETTEXT, kDialLength, reinterpret_cast<win::LPARAM>(number));
  DialPhoneNumber(this, number, "");
}

void TDataFrame::Duplicate() {
  try {
    // There must be a record to copy, or the source must be appending.
    if (!DataSource->HasRecord() && DataSource->GetMode() != kAppending) return;
    if (!DataDlg->GetAppendMode()) {
      // Outside append mode, a copy needs append permission, a successful write and a switch to
      // append mode; any failure leaves the record as it is.
      if (!(DataDlg->GetPermissions() & kPermitAppend) || !DataDlg->WriteRecord(true) || !DataDlg->SetAppendMode(true))
        return;
    } else if (!DataDlg->WriteRecord(true)) {
      return;
    }
    DataSource->AppendDuplicate();
  } catch (const std::exception& e) {
    // A failure from the source is reported, not passed on.
    DataDlg->ReportSourceFailure(e);
  }
  // The write left nothing pending: a copy begun is a new record whose
  // fields take input, as one begun by the new-record command.
  DataDlg->TellRecordMode();
}

void TDataFrame::ToggleAppending() {
  if (DataDlg->GetAppendMode()) {
    // Leaving append mode writes the pending record first; if that fails, append mode stays.
    if (!DataDlg->WriteRecord(true)) return;
    DataDlg->SetAppendMode(false);
    // In edit mode, the current record is reopened for editing.
    if (DataDlg->GetEditMode() && DataSource->HasRecord()) DataSource->Edit();
    DataDlg->RecordModeChanged(DataSource->GetMode());
    return;
  }
  if (!(DataDlg->GetPermissions() & kPermitAppend)) return;
  if (!DataDlg->SetAppendMode(true)) {
    kxapp::AppMessageBox(GetHandle(), kCmNewRecords, AppName(), win::MB_OK | win::MB_ICONEXCLAMATION, 0);
    return;
  }
  std::string link;
  // In link and relation runs, the entry's text (cut to kTextLength) is given to the new record;
  // otherwise none is given.
  if (EntryKind == kEntryLink || EntryKind == kEntryRelation)
    if (const auto* entry = dynamic_cast<const forms::TSTableEntry*>(Entry)) link = entry->GetText().substr(0, kTextLength);
  DataDlg->NewRecord(link.empty() ? nullptr : link.c_str());
}

void TDataFrame::ToggleEditing() {
  if (DataDlg->GetEditMode()) {
    DataDlg->SetEditMode(false);
    return;
  }
  if (!(DataDlg->GetPermissions() & kPermitEdit)) return;
  if (!DataDlg->SetEditMode(true)) {
    win::NoteFailure();
    kxapp::AppMessageBox(GetHandle(), "Satz kann nicht editiert werden", AppName(), win::MB_OK | win::MB_ICONEXCLAMATION,
                         0);
  }
}

void TDataFrame::Command(int id) {
  // Captured first, because CloseFrame clears the entry kind.
  const bool running = EntryKind != kEntryNone;
  if (RefuseWhileLinkedRun()) return;
  if (IsFormCommand(id)) {
    RunFormCommand(id);
    return;
  }
  if (Contains(kRecordSetCommands, id)) {
    RunRecordSetCommand(id);
    return;
  }
  switch (id) {
    case kCmEditUndo: SendToFocus(win::WM_UNDO); return;
    case kCmCut: SendToFocus(win::WM_CUT); return;
    case kCmCopy: SendToFocus(win::WM_COPY); return;
    case kCmPaste: SendToFocus(win::WM_PASTE); return;
    case kCmClear: SendToFocus(win::WM_CLEAR); return;
    case kCmUndoRecordEsc: DataDlg->UndoRecord(); return;
    case kCmDuplicate: Duplicate(); return;
    case kCmDelete: DataDlg->DeleteRecord(true); return;
    case kCmFirst: DataDlg->GotoRecord(kGotoFirst); return;
    case kCmPrevious: DataDlg->GotoRecord(kGotoPrevious); return;
    case kCmNext: DataDlg->GotoRecord(kGotoNext); return;
    case kCmLast: DataDlg->GotoRecord(kGotoLast); return;
    case kCmPreviousMark: DataDlg->GotoRecord(kGotoPreviousMarked); return;
    case kCmNextMark: DataDlg->GotoRecord(kGotoNextMarked); return;
    case kCmToggleMarkF8: DataDlg->ToggleMark(); return;
    case kCmUnmarkAllAsk: DataDlg->UnmarkAll(true); return;
    case kCmFormView: SetView(0); return;
    case kCmFirstPage: ShowPage(-4); return;
    case kCmPreviousPage: ShowPage(-3); return;
    case kCmNextPage: ShowPage(-2); return;
    case kCmLastPage: ShowPage(-1); return;
    case kCmDial: Dial(); return;
    case kCmModify: ToggleEditing(); return;
    case kCmNewRecords: ToggleAppending(); return;
    case kCmMarkedOnly:
      // Checked while it shows: chosen again, the view stays as it is.
      if (DataDlg->IsMarkedOnly()) return;
      // A false result from SelectAccess with mode 2 means no record is marked.
      if (!DataDlg->SelectAccess("", 2))
        kxapp::AppMessageBox(GetHandle(), "Es sind keine Datens\xE4tze markiert.", "Nur markierte Datens\xE4tze",
                             win::MB_OK | win::MB_ICONEXCLAMATION, 0);
      return;
    case kCmAllRecords: DataDlg->ShowMarkedOnly(false); return;
    case kCmRestoreTables: DataDlg->RestoreTables(); return;
    case kFrameOk:
    case kFrameOkButton:
    case kCmRunOk:
      // OK and cancel act only inside a run; otherwise they are ignored.
      if (running) CloseFrame(true);
      return;
    case kFrameCancel:
    case kCmRunCancel:
      if (running) CloseFrame(false);
      return;
    case kFrameNew:
      // Alt+N counts only while the strip shows "Neu".
      if (!StripButton(kFrameNew)) return;
      // Runs as the new-record toggle, then returns the keyboard to the record view.
      Command(kCmNewRecords);
      if (DataDlg->GetHandle()) win::SetFocus(DataDlg->GetHandle());
      return;
  }
}

void TDataFrame::CommandEnable(fw::TCommandEnabler& ce) {
  if (LinkedRuns > 0) {  // rule 16
    ce.Enable(false);
    return;
  }
  const uint16_t permissions = DataDlg->GetPermissions();
  const bool navigate = (permissions & kPermitNavigate) != 0;
  // The records marked, in whichever view shows (in the marked records'
  // view, the records shown).
  const bool marks = MarkedRecordCount() > 0;
  // Page index and count both come from the view.
  const int32_t page = DataDlg->GetPageIndex(), pages = DataDlg->GetPageCount();
  switch (ce.GetId()) {
    case kCmDuplicate:
      ce.Enable((permissions & kPermitAppend) && (DataSource->HasRecord() || DataSource->GetMode() == kAppending));
      return;
    case kCmDelete: ce.Enable((permissions & kPermitDelete) && DataSource->GetRecordCount() > 0); return;
    case kCmDeleteMarked: ce.Enable((permissions & kPermitDelete) && marks); return;
    case kCmFirst:
    case kCmPrevious:
    case kCmNext:
    // The four moves need only navigation permission.
    case kCmLast: ce.Enable(navigate); return;
    case kCmPreviousMark:
    case kCmNextMark:
    case kCmSortMarked:
    case kCmUnmarkAllAsk: ce.Enable(navigate && marks); return;
    case kCmToggleMarkF8: {
      const bool record = DataSource->HasRecord();
      ce.Enable(record);
      ce.SetCheck(record && DataSource->IsMarked(-1) ? 1 : 0);
      return;
    }
    case kCmFormView:
      ce.SetCheck(SavedPage < 0 ? 1 : 0);
      // Checked while the form view shows (SavedPage -1). Enabled only with several pages and a
      // table-view page.
      ce.Enable(pages > 1 && TableViewPage(DataDlg->GetMask()) >= 0);
      return;
    case kCmFirstPage:
    // Example: with 3 pages, page 0 disables first and previous, and page 2 disables next and
    // last.
    case kCmPreviousPage: ce.Enable(page >= 1); return;
    case kCmNextPage:
    case kCmLastPage: ce.Enable(page < pages - 1); return;
    case kCmModify:
      ce.SetCheck(DataDlg->GetEditMode() ? 1 : 0);
      ce.Enable((permissions & kPermitEdit) && DataSource->HasRecord());
      return;
    case kCmUndoRecordEsc: ce.Enable(DataDlg->CanUndoRecord()); return;
    case kCmNewRecords:
      ce.SetCheck(DataDlg->GetAppendMode() ? 1 : 0);
      ce.Enable((permissions & kPermitAppend) != 0);
      return;
    case kCmMarkedOnly:
      // The view in force is checked: the marked records, or all of them.
      // While it shows, the engine keeps the marks as the order's own and
      // counts none: the records shown are the marked ones.
      ce.SetCheck(DataDlg->IsMarkedOnly() ? 1 : 0);
      ce.Enable(marks);
      return;
    case kCmAllRecords:
      ce.SetCheck(DataDlg->IsMarkedOnly() ? 0 : 1);
      ce.Enable(true);
      return;
    // Every other id routed here, such as record-set commands and form elements, is enabled.
    default: ce.Enable(true);
  }
}

}  // namespace dataviews
