// The record view: the window that shows one record of a form's data source
// at a time and lets the user move, edit, append, delete and mark records.
// The table browser and the form window (TMaskDlg) derive from it.
//
// The view's rules live in operations that need no window: permissions, the
// write step, moves, edit and append switches, marks, access orders, status
// texts and the requests of macros all run on an object that was never
// created as a window (message boxes then have no owner). The window side
// adds painting, focus and messages on top.
//
// What always holds:
//   1. A record never stays pending across a move: GotoRecord, NewRecord,
//      MoveBy, UndoRecord and SelectAccess pass through WriteRecord first,
//      and a failed write keeps the record pending and the position where
//      it was.
//   2. Without the navigate bit nothing moves: GotoRecord answers -1 for
//      every code, 0 included, and MoveBy for every step but 0.
//   3. Embedded record views whose source name begins with "#", or is empty,
//      share the view's own source: they never write or discard on their own (the
//      outer view does it), but they follow the edit, append and permission
//      switches. All other embedded views write (or discard) their own
//      record before the outer one.
//   4. A condition that cannot be evaluated shows the expression error and
//      lets the record be written; a condition that fails writes nothing.
//   5. Status part 2 never shows a negative number: an error code in place
//      of a record number or count shows as 0.
//   6. FindNextElement ends after one pass over the page whatever the
//      one-shot overrides say: a start index outside the page is clamped
//      into it, so a page without a qualifying element answers null.
//   7. An action's address goes to the desktop's opener as one argument of
//      an argument vector, never through a shell; an address beginning with
//      "-" is not opened.
//   8. Timer elements with an interval of 0 or less get no timer; the id of
//      an element's timer is the element's address, above 0xFFFF.
//   9. The tool tip knows a window tool for every control (its text asked
//      for when shown: the element's hint) and a rectangle tool for every
//      element of the page shown, numbered by its index on that page, at
//      the element's place in the window; a change of page, a scroll and a
//      layout that moves elements replace the rectangle tools. Every message
//      the view pre-translates is relayed to the tip.
//  10. A text-entry element with a list gets its combo button as a control
//      of its own right after its edit, made and removed with it.
//  11. A mouse press in a control (or in a window inside one) makes that
//      control current before the control sees the press, as a focus
//      change by the user: the old control validates first, and when it
//      refuses the press is dropped and the focus stays. A press in a
//      control whose element may not hold the focus changes nothing.
//  12. A write that finds the table held by other users waits in the
//      network monitor (NetMonitor while it runs) until the change is
//      confirmed, or fails another way, or the user gives up; giving up
//      keeps the record pending without a box. At most one monitor runs.
//  13. The form's fonts are in form units, as the form's drawing selects
//      them into the form's mapping; GetScaledFont answers them realised in
//      pixels, as the controls (which draw without that mapping) take them,
//      so a field shows text of the same size while it is edited. They are
//      copies taken when the form is set; whoever changes the form's fonts
//      afterwards has the view take them up (CreateScaledFonts).
//  14. Esc outside a modal run is the undo of the record (UndoRecord, with
//      its question) while the edit or append mode is on, unless the focus
//      is in a drop-down whose list is open: that list takes it. The
//      question speaks of a new record only while one is being appended;
//      on a stored record it asks about that record's changes, append
//      switch or not. There is something to undo only while a new record
//      is being appended, or a stored record was changed since its edit
//      began -- through the source (a field stored, a memo or picture
//      handed over) or in a control that still holds the change
//      (CanUndoRecord). A stored record the edit switch only opened, and
//      one the append switch only shows, has nothing to undo: the undo
//      commands are disabled, UndoRecord asks nothing and Esc beeps. The
//      rule is the same in every view, the rows embedded in a form
//      included.
//  15. A macro that moved the table has the view take the table's record up
//      (request 28) as a move of its own: a pending record is written first
//      (and the record the macro reached is kept meanwhile, since the write
//      repositions the table); a failed write keeps record and table where
//      they were. Then every view of the source, memo, picture, embedded
//      browsers and status included, shows the new record, and with the
//      edit switch on the new record is put into edit state.
//  16. Return outside a modal run never closes the view by way of the
//      dialog manager's "no default button, so OK": where the focused
//      window takes no Return (the picture, a place without a control) and
//      the form names no default button, Return steps to the next field as
//      it does from an edit. A focused push button still gets its press.
//  17. A delete ends as a move does: the view stands on the record that
//      follows, the edit switch puts that record into editing, and the
//      controls hear the record mode when a record stopped or started being
//      pending, so their read-only state is that of the record shown, never
//      the deleted record's. A change of the access order (SelectAccess,
//      the marked-only switch with it) ends the same way once it wrote the
//      pending record, whether the order was taken or not.
//  18. The controls always know whether the record may change: whenever the
//      source goes into or out of browsing -- a move, a new record, an undo,
//      the edit switch -- every control of the view and of its embedded views
//      is told once (RecordModeChanged), whichever of the views that share
//      the source made the change. A view whose shared neighbour moved the
//      source first still tells its own controls. With the edit switch on,
//      a move also puts the record of each embedded view with a source of
//      its own (the rows linked to the record come to) into edit state.
//      Turning the edit switch off writes the view's record as a move does
//      (its current control's typing, its condition) before a view that
//      shares the source learns the switch; a write refused leaves the
//      switch on.
//  19. No error a damaged form raises while the window is set up leaves
//      it: building the controls and the first page is caught, the view
//      keeps the error's text (GetSetupError, empty when the set-up went
//      well) and holds no controls, and its owner closes it with a box.
//  20. The keyboard given to the view itself (after a delete, a box, another
//      window) goes on to the current control when it shows and takes input,
//      so keys land in the field that looks edited; a view without one (a
//      table browser between cells) keeps it.
//  21. While only the marked records show, every record shown is marked:
//      MarkCount is the number of records shown, the next and the previous
//      mark are the next and the previous record shown (none past the
//      ends), and the removal of every mark empties the order itself
//      (EmptyMarkedOrder). A change of the order that keeps the view
//      (SelectAccess, mode 1) sorts the records shown; one that cannot be
//      made leaves them shown as they were. Sorted by a description of
//      their own (MarksSortedBy), the status bar names that description
//      as their order until the order changes again.
//  22. A record is never written with a link that names no record of its
//      linked table: a new record's links, and the links an edit changed,
//      are looked up in the linked table's number index before the write,
//      and a link to a record that has gone (deleted or renumbered while
//      the record was typed, by another window, a procedure or another
//      program) keeps the record pending with a box that names the field,
//      the table and the number. A link the edit kept is not asked, and a
//      link that cannot be looked up (its table not open, without a number
//      index) is left to the engine, as its own writes leave it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "platform/framework/dialog.h"
#include "platform/framework/scroller.h"
#include "runtime/data/datasrc.h"
#include "runtime/forms/mask.h"
#include "runtime/forms/maskconn.h"
#include "runtime/forms/maskctl.h"
#include "runtime/services/macroreq.h"

namespace kxobject {
class TKxDC;
}

namespace fw {
class TMDIClient;
}

namespace shell {
class TNetMonitor;
}

namespace dataviews {

class TMaskBrowser;

// Permission bits of a record view.
constexpr uint16_t kPermitAppend = 1, kPermitEdit = 2, kPermitDelete = 4, kPermitNavigate = 8;

// Record codes of GotoRecord besides record numbers (1 and above).
constexpr int32_t kGotoNew = 0, kGotoFirst = -1, kGotoPrevious = -2, kGotoNext = -3, kGotoLast = -4,
                  kGotoPreviousMarked = -5, kGotoNextMarked = -6;
constexpr int32_t kGotoNone = INT32_MIN;

// Flags of a record view.
constexpr uint16_t kViewSettingUp = 1, kViewModalRun = 2, kViewEventsOff = 4, kViewAltCtlRule = 8;

// Status parts of UpdateStatus.
constexpr uint16_t kStatusMark = 1, kStatusPosition = 2, kStatusOrder = 4, kStatusAll = 7;

// Program-defined messages of the record views.
constexpr win::UINT kMsgPageChanged = 0x559, kMsgViewClosed = 0x55A, kMsgStatusText = 0x55C,
                    kMsgLinkRequest = 0x7F4, kMsgMaskNavigate = 0x7F7, kMsgRedrawAll = 0x7F9,
                    kMsgGotoRecord = 0x7FA, kMsgActivateMdiChild = 0x7FB, kMsgExecMacroText = 0x7FC,
                    kMsgTakeClick = 0x803;

// Commands of the record views.
constexpr int kCmUndoRecord = 10700, kCmDeleteRecord = 10701, kCmKeyCommand = 10706, kCmFirstRecord = 10710,
              kCmPreviousRecord = 10712, kCmNextRecord = 10713, kCmLastRecord = 10715,
              kCmPreviousMarked = 10716, kCmNextMarked = 10717, kCmToggleMark = 10718, kCmUnmarkAll = 10719,
              kCmNetMonitor = 10553, kCmSortOrder = 10501, kCmControlCommand = 10555;

// The request group of the record views.
constexpr int32_t kRequestGroup = 230;

// Event texts of a form, by the number of the form's text.
constexpr int32_t kEventOpen = 3, kEventClose = 4, kEventBeginEdit = 5, kEventBeforeWrite = 6,
                  kEventAfterWrite = 7;

// The record of message 2044: the view that asks and the text to run.
using shell::TMacroRequest;

// Flags of message 2044.
constexpr win::WPARAM kMacroLoadModule = 1, kMacroFreeText = 2;

// A macro's arguments to a request: numbers (8-byte reals) and texts.
struct TRequestArgs {
  std::vector<double> Numbers;
  std::vector<std::string> Texts;
};

// Record codes of the form elements the record view treats apart.
constexpr int16_t kCodeBrowser = -1, kCodeExpression = -4, kCodeLogo = -5, kCodeMacroButton = -6,
                  kCodeReference = -10, kCodeTimer = -13;

// Whether an element gets a control of its own when the view builds its
// controls (the others get one when they are focused): without the
// alternative rule check boxes, radio groups, macro buttons, memos,
// pictures, embedded browsers and expressions; with it check boxes and
// radio groups whose element flag is clear.
bool HasPermanentCtl(const forms::TMaskElement& element, bool alternativeRule);
// Whether a text-entry element gets a combo button beside it: kinds 1 and 6,
// and 3 or 4 shown as an edit, with a device rectangle that is not empty, a
// drop-button rectangle that is not empty and a frame style of 0 or more.
bool WantsComboButton(const forms::TMaskElement& element, bool deviceRectEmpty);
// Whether the focus may rest on an element (kind above -2 or a macro
// button, tab index, that is frame style, of 0 or more).
bool IsFocusable(const forms::TMaskElement& element);
// The element's action when it has one (timer, logo, reference, macro
// button), else null.
forms::TKxAction* ElementAction(const forms::TMaskElement& element);
// The timer period of an element in milliseconds; 0 for an element that is
// no timer or must not run.
uint32_t TimerPeriod(const forms::TMaskElement& element);
// The text of status part 2: record number and count, a negative one as 0.
std::string PositionText(int32_t recNo, int32_t count);
// The hint an element's tool tip shows: its hint text, at most 79
// characters.
std::string HintOf(const forms::TMaskElement& element);

// While only the marked records show, the engine holds them as the marked
// order's own list and counts no marks of the user. These hand that list
// to the user's marks, work on it there and show the order again over what
// is left: EmptyMarkedOrder removes every mark, so the view shows the empty
// order; SortMarkedOrder sorts the marks by the key description and
// answers as the source's SortMarked does (a sort that fails leaves the
// order as it was).
void EmptyMarkedOrder(TDataSource& source);
int32_t SortMarkedOrder(TDataSource& source, const char* keyDescription);

// The object menu of the record view (resource "OBJECTMENU" of this number).
constexpr int kRecordObjectMenu = 10700;

class TDataDlg;

// The view's observer of its data source: every notification goes to the
// view's operation of the same name.
class TDlgDataView : public TDataView {
 public:
  explicit TDlgDataView(TDataDlg* dlg) : Dlg(dlg) {}
  void DataSetChanged() override;
  void MarksChanged(int32_t recNo) override;
  void RecordModeEnded(int32_t recNo) override;
  void RecordModeStarted(int32_t recNo) override;
  void RecordPosted(int32_t recNo) override;
  void RecordDeleted(int32_t recNo) override;
  void RecordStepped(int32_t count) override;
  void RecordMoved(int32_t recNo) override;
  bool BeforePost(int32_t recNo) override;
  void FieldChanged(int32_t fieldNo) override;
  bool IsView(const TDataView* other) const override { return other == this; }

 private:
  TDataDlg* Dlg;
};

class TDataDlg : public fw::TDialog, public forms::TMaskCtlHost {
 public:
  TDataDlg(fw::TWindow* parent, const platform::ResId& resource, const char* caption, forms::TMask* mask,
           bool ownsMask);
  ~TDataDlg() override;

  // --- pages and the record set's reactions (the derived views supply) ---
  virtual bool SelectPage(int32_t code) = 0;
  virtual int32_t GetPageCount() { return 1; }
  virtual bool Save() { return WriteRecord(true); }
  // On: the view shows a record that another cursor holds for editing
  // without editing it and without a word (a dialog that reads on a cursor
  // of its own), and so do the views that share its source; off (a form
  // window): it says that it cannot edit it.
  void SetReadsHeldRecords(bool on);
  virtual void ReloadPage() {}
  virtual void ElementSelected(int32_t) {}
  virtual void FieldChanged(int32_t fieldNo);
  virtual void AccessChanged();
  virtual void DataSetChanged() = 0;
  virtual void RecordModeEnded();
  virtual void RecordModeStarted();
  virtual void RecordPosted();
  virtual bool BeforePost();
  virtual void RecordDeleted();
  virtual void RecordStepped() = 0;
  // The source stepped by count records; views that follow the distance
  // override it.
  virtual void RecordSteppedBy(int32_t) { RecordStepped(); }
  virtual void RecordMoved(int32_t recNo) = 0;
  virtual void MarksChanged(int32_t) {}
  virtual void RecordModeChanged(int32_t mode);
  // The device rectangle of an element (client coordinates).
  virtual void ElementRect(const forms::TMaskElement& element, kxobject::TRect& rect) = 0;
  virtual void ScrollIntoView(const kxobject::TRect& rect) = 0;
  virtual void Rebuild() {}
  virtual void LayoutPage() {}

  // --- the record ---
  TDataSource* GetDataSource() override { return Mask ? Mask->GetDataSource() : nullptr; }
  forms::TMask* GetMask() const { return Mask; }
  // The text of the error that broke off the window's set-up (rule 19).
  const std::string& GetSetupError() const { return SetupError; }
  int32_t GetRecordMode() override;
  void SetPermissions(uint16_t bits);
  uint16_t GetPermissions() const override { return Permissions; }
  bool SetAppendMode(bool on);
  bool SetEditMode(bool on);
  bool GetAppendMode() const { return AppendMode; }
  bool GetEditMode() const { return EditMode; }
  int32_t GotoRecord(int32_t code);
  void NewRecord(const char* linkInfo);
  int32_t MoveBy(int32_t count);
  bool WriteRecord(bool check);
  bool EvalSelection();
  // Whether the pending record changed: reported by a control, or a
  // control's content changed and is not yet stored.
  bool IsModified();
  // A control reports a change of the pending record.
  void SetModified() { Modified = true; }
  int32_t DeleteRecord(bool confirm);
  // Whether UndoRecord has a record to take back (rule 14).
  bool CanUndoRecord();
  void UndoRecord();

  // --- marks, orders, status, requests ---
  void ToggleMark();
  // The records marked: the user's marks, or the records shown while only
  // the marked ones show (the engine then holds the marks as the order's own
  // and counts no user marks).
  int32_t MarkCount();
  // Removes every mark, in whichever view shows.
  void UnmarkAll(bool confirm);
  bool SelectAccess(const char* name, int32_t mode);
  void ShowMarkedOnly(bool on) { SelectAccess("", on ? 2 : 0); }
  bool IsMarkedOnly() const { return MarkedOnly; }
  // The marked records shown were sorted by the key description (rule 21).
  void MarksSortedBy(const char* description);
  const char* GetAccessName() const { return AccessName; }
  void UpdateStatus(uint16_t parts);
  int32_t ExecRequest(int32_t group, int32_t request, TRequestArgs& args);
  void RestoreTables();
  void GetRecNoCaption(char* buffer, int32_t size) const;
  // A running network monitor takes its periodic step first; then embedded
  // views that keep a source of their own, then this view's source, take up
  // the changes other stations made; true when the source did. A record
  // held for editing is let go, reloaded and held again only while the user
  // has changed nothing of it and only when its table changed. changedHere:
  // a command changed records through this view's own cursor (a replace),
  // which the cursor has read back, so the table looks unchanged to it; the
  // records on view are reloaded all the same.
  bool ResetView(bool changedHere = false);
  // The network monitor over the view's source, run modally with the main
  // window as its owner (waiting: while a write waits for the table); its
  // result.
  int32_t ShowNetMonitor(bool waiting);
  // The monitor while it runs, else null.
  shell::TNetMonitor* NetMonitor = nullptr;
  // Shows another form: the pending record is written first (false when it
  // cannot be, and the form stays); the old form goes when the view owned it
  // and it is not the new one.
  bool SetMask(forms::TMask* mask, bool ownsMask);
  // Shows a failure of the data source in the "Datenbank-Fehler" box.
  void ReportSourceFailure(const std::exception& e) { ShowSourceFailure(e); }

  // --- embedded record views ---
  // Registers a view shown inside this one (not owned); a source name
  // beginning with "#" shares this view's source; style masks the
  // permissions it takes over.
  void AddEmbeddedView(TDataDlg* view, const char* sourceName, uint16_t style);
  void RemoveEmbeddedView(TDataDlg* view);
  // This view when its source's table is table, else the first embedded
  // view (depth first) that is.
  TDataDlg* FindMaskBrowser(int32_t table);
  // The view's first embedded browser whose element is named name,
  // ignoring case (names count to 39 characters); null for none.
  TMaskBrowser* FindMaskBrowser(const char* name) const;
  // Activates the data window that holds the view: its nearest ancestor
  // that is an MDI child becomes the main window's active child.
  void ActivateMdiChild();

  // --- activity ---
  void SetActive(bool on);
  bool IsActive() const { return Active; }
  // The view becomes visible: active, shown, and the form's open event.
  void Activate();
  void SetFlags(uint16_t flags) { Flags = flags; }
  uint16_t GetFlags() const { return Flags; }
  void SetName(const char* name) { Name = name ? name : ""; }
  void GetName(char* buffer, int32_t size) const;

  // --- elements, focus, actions ---
  forms::TMaskPage* GetCurrentPage() const { return CurrentPage; }
  int32_t GetPageIndex() const { return PageIndex; }
  // One-shot overrides of the next focus target (request 3).
  void SetTabOverride(int32_t fwdElement, int32_t backElement, int32_t fwdPage, int32_t backPage);
  forms::TMaskElement* FindNextElement(const forms::TMaskElement* from, bool forward, bool wrap,
                                       bool onlyEnterable);
  // The element that holds the focus (null: the view itself).
  forms::TMaskElement* GetCurrentElement() const { return CurrentElement; }
  virtual bool FocusElement(forms::TMaskElement* element);
  // Focus movement: 0 to the element, 1 forward, -1 backward, 2 forward and
  // on to the next page or record.
  bool SetCurrentCtl(int32_t direction, forms::TMaskElement* element);
  // Runs an element's action; answers the opener's process id when an
  // address was handed to it, else 0 (-1 when it could not be opened).
  int32_t RunElementAction(const forms::TKxAction& action);
  // Hands an event text to the application's main window (message 2044).
  void RunEventText(win::WPARAM code, const char* text);
  // Runs the form's event text of that number (kEventOpen ...).
  void RunFormEvent(int32_t number);
  // Redraws the elements: kinds below 1 when computed, data fields always
  // (memos and pictures only when forced).
  void RedrawAllElements(bool force);

  // --- controls (the host of the form controls) ---
  forms::TMaskCtl* GetCurrentCtl() override { return CurrentCtl; }
  bool SetCurrentCtl(forms::TMaskCtl* ctl) override { return ctl && SetCurrentCtl(0, ctl->GetElement()); }
  void FormToWindow(kxobject::TRect& rect) override;
  const win::LOGFONT* GetScaledFont(int16_t index) override;
  // Takes the form's fonts up again after they changed: the scaled fonts
  // are rebuilt, every control gets its font anew and the window repaints.
  void CreateScaledFonts();
  win::HWND GetMainWindow() override;
  // The MDI client of the application's main window, or null.
  static fw::TMDIClient* MainClient();
  // The MDI client of the application's main frame, where the memo and
  // picture editors of the form's buttons open; null without one.
  win::HWND GetMdiClient() override;
  void ShowEngineError(const char* caption) override;
  // Makes the controls of the elements that keep one (and starts the
  // timers); a control that cannot make its window drops them all.
  void CreateCtls();
  void DestroyCtls();
  // The control of an element: made for good or (onDemand) for its focus
  // only; null when the element gets none.
  forms::TMaskCtl* CreateCtlFor(forms::TMaskElement* element, bool onDemand);
  forms::TMaskCtl* CtlOfElement(const forms::TMaskElement* element) const;
  // The view's tool tip (null while it has no controls).
  win::HWND GetToolTip() const { return ToolTip; }
  // The current control stores its content (commit) after it noted whether
  // it was changed; false when it refuses.
  bool ValidateCurrentCtl(bool commit);
  // Before a program runs over the view's record from outside the view:
  // the text typed into the current control goes into the record (without
  // the control's leave action), then every element shows the record anew.
  // A text the field refuses stays in the control, which shows why, and
  // the elements are left as they are.
  void RefreshElements();

  // --- geometry (form units are 0.1 mm) ---
  void SetScale(int vx, int vy, int wx, int wy);
  // How many times SetScale changed the form's mapping: what was converted
  // for the screen under an earlier count is stale.
  uint32_t ScaleChanges() const { return ScaleCount; }
  void LogicalToDevice(win::POINT* points, int count) const;
  void DeviceToLogical(win::POINT* points, int count) const;
  const win::Dc& GetFormDC() const { return *FormDC; }

 protected:
  // A step's answer: a step another program's change of the table cut
  // short shows the engine's error in a box (true); any other answer shows
  // nothing (false).
  bool ShowStepCutShort(int32_t answer);
  void SetupWindow() override;
  void CleanupWindow() override;
  bool Find(fw::TEventInfo& e) override;
  bool PreProcessMsg(win::MSG& msg) override;
  win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;

  // Tells the form to read its record again and redraws every element.
  void RefreshRecord();
  // Starts the timers of the form's timer elements (unless events are off).
  void StartTimers();
  void StopTimers();
  // The element's control reloads its value; without one, the element's
  // area is painted again when it lies on the page shown. A view that keeps
  // what its elements show painted itself may leave such an area alone.
  virtual void RedrawElement(forms::TMaskElement& element);
  // Shuts the on-demand control of the focused element down.
  void RemoveEditCtl();
  // Shows the controls whose elements lie on the current page, hides the rest.
  void ShowPageCtls();
  // The scroll offset in device pixels (0, 0 without a scroller).
  win::POINT ScrollOffset() const;
  // The rectangle tools of the page shown replace those of the page before
  // (rule 9).
  void AddPageTools();
  // Every control and the page's rectangle tools go where their elements
  // are shown now (after a scroll).
  void PlaceCtls();
  // The text of a tip's tool (TTN_GETDISPINFO).
  void HandleToolTipNotify(win::NMHDR& header);
  // WM_CTLCOLOR*: the colours of a control's element on its control.
  win::LRESULT CtlColor(win::UINT msg, win::Dc& dc, win::HWND ctl);
  // The page's colour, or the dialog face's when the page is transparent.
  kxfont::COLORREF PageColor() const;

  fw::TScroller* Scroller = nullptr;
  forms::TMaskPage* CurrentPage = nullptr;
  std::unique_ptr<win::Dc> FormDC;
  uint32_t ScaleCount = 0;  // SetScale's calls (ScaleChanges)
  std::vector<win::LOGFONT> DeviceFonts;  // GetScaledFont's answers, by format index
  std::string Name;
  std::string Caption;
  std::string SetupError;
  forms::TMask* Mask;
  bool OwnsMask;
  uint16_t Flags = kViewSettingUp;
  int16_t PageIndex = 0;
  bool Active = false;
  bool ReadsHeldRecords = false;
  uint16_t Permissions = 0xFFFF;
  bool MarkedOnly = false;
  char AccessName[512] = "Nummer";
  std::string MarksOrder;  // the description the marks shown were sorted by
  forms::TMaskElement* CurrentElement = nullptr;
  forms::TMaskCtl* CurrentCtl = nullptr;
  forms::TMaskCtl* EditCtl = nullptr;
  std::vector<forms::TMaskCtl*> Ctls;  // children of the window, in creation order
  int32_t NextCtlId = 300;
  int32_t TabFwdElement = 0, TabBackElement = 0, TabFwdPage = 0, TabBackPage = 0;
  bool Refreshed = false;
  bool EditMode = false;
  bool AppendMode = false;
  int32_t ToldMode = kBrowsing;  // the record mode the controls last heard
  bool Modified = false;
  // A field of the stored record being edited changed through the source
  // since its edit began (rule 14).
  bool FieldsChanged = false;
  TDlgDataView View{this};
  bool ViewAdded = false;
  // The code of the GotoRecord in progress (kGotoNone outside one): a view
  // that the source tells of a move places the record by it.
  int32_t RunningGoto = kGotoNone;

 public:
  // A command that wrote the pending record and may have moved (a search, a
  // replace) ends as a move does: under the edit switch the record shown is
  // edited again, and the controls hear the record mode.
  void EndCommand() { EndMove(0); }
  // Tells the controls, and those of the embedded views, the record mode
  // when it went into or out of browsing since they last heard (rule 18).
  void TellRecordMode();

 private:
  struct Embedded {
    TDataDlg* view;
    std::string source;
    uint16_t style;
    bool Shared() const { return forms::IsOuterSourceName(source.c_str()); }
  };
  // Shows the exception of the data source in the "Datenbank-Fehler" box.
  void ShowSourceFailure(const std::exception& e);
  // The edit switch after a move: the record re-enters editing.
  void ReenterEditing();
  // Whether the user changed nothing of the pending record: no control
  // holds input, no field was set since the edit began, and no embedded
  // row was changed or begun.
  bool Untouched();
  // Step 6 to 8 of a move: editing again (the embedded rows too), and the
  // mode change told.
  int32_t EndMove(int32_t result);
  // The source's move code of a record code: the marks' codes step through
  // the records shown while only the marked ones show.
  int32_t StepOf(int32_t code) const;
  int32_t RequestGoto(int32_t code);
  // Request 28: the table's current state, as a macro left it, becomes the
  // view's record, shown whole as after a move (invariant 15).
  void TakeUpTableRecord();
  void CommandEnable(fw::TCommandEnabler& ce);
  void Command(int id);
  win::LRESULT Navigate(win::WPARAM direction, win::LPARAM window);
  // A press in a window inside the view makes the control that holds it the
  // current one (rule 11); false when the current control refused to let
  // the focus go, and the press is dropped.
  bool PressInCtl(win::HWND window);
  // Return would reach the dialog manager as "close the window": the focus
  // is in the view on a window that takes no Return of its own (the picture,
  // a place without a control) and the form names no default button. Such a
  // Return steps to the next field instead (rule 16).
  bool ReturnWouldClose(const win::MSG& msg);
  // Whether the window is a drop-down whose list is open (rule 14).
  static bool DropListOpen(win::HWND window);
  // The window tool of a control's window (rule 9).
  void AddCtlTool(forms::TMaskCtl& ctl);
  void RemoveCtlTool(forms::TMaskCtl& ctl);
  // Deletes a control and its combo button, taking both out of Ctls.
  void DeleteCtl(forms::TMaskCtl* ctl);
  std::vector<Embedded> EmbeddedViews;
  std::vector<forms::TMaskElement*> Timers;
  win::HWND ToolTip;
  int32_t PageTools = 0;  // rectangle tools of the page shown, ids 0 ..
  win::Brush CtlBrush;
};

}  // namespace dataviews
