// What a form control asks of the window that hosts it, and the program
// messages that pass between controls, their host and the main window.
//
// The form controls sit below the record view that shows them: they never
// name its class. The record view (or a test's stand-in) implements
// TMaskCtlHost beside its window class, and a control finds its host by a
// dynamic cast of its parent window (TMaskCtl::GetHost).
//
// What always holds:
//   1. The host is the controls' parent window: a control posts
//      WM_MASKNAVIGATE, WM_SHOWFIELDERROR and WM_DROPBUTTON to the host's
//      window handle, never to another window.
//   2. Permission bits are kPermitAppend (1), kPermitEdit (2), kPermitDelete
//      (4) and kPermitNavigate (8); record modes are 0 browsing, 1 editing,
//      2 appending. The host answers them at the moment of the call; a control
//      keeps no copy beyond the last "editable" answer of a check box or radio
//      button.
//   3. SetCurrentCtl may refuse (false): the control then drops the click or
//      key that asked, and the focus stays where it was.
//   4. Rectangles handed to FormToWindow are in form units; the answer is in
//      the host window's client pixels with zoom and scroll applied, the same
//      rule for elements and drop buttons.
//   5. A WM_POSTMACROTEXT text is new[]-allocated by the sender and freed by
//      the control that receives it, exactly once.
//   6. A WM_EXECMACROTEXT record lives on the sender's stack for the
//      duration of the SendMessage only.
//   7. The host hands WM_SHOWFIELDERROR on to the control whose window is in
//      wParam (SendMessage), which then shows its pending message; it answers
//      WM_DROPBUTTON (lParam the drop button) by sending it on to the edit
//      that owns the button, when the record may be edited.
//   8. A form lays each control on its element's whole rectangle, frame
//      included, so a control that shows a field draws the element's frame
//      itself. A grid lays the control of the current column into a cell
//      whose lines the grid draws (ControlsInCells): there the control
//      draws no frame of its own.
#pragma once

#include <cstdint>

#include "platform/fonts/logfont.h"
#include "platform/win/winuser.h"
#include "runtime/toolkit/kxstream.h"

namespace dataviews {
class TDataSource;
}

namespace forms {

class TMaskCtl;
class TMaskElement;

// Program messages of the form controls.
constexpr win::UINT WM_MASKNAVIGATE = 0x7F7;     // to the host: step code / the control's window
constexpr win::UINT WM_EXECMACROTEXT = 0x7FC;    // to the main window: 1 / TMacroTextRequest*
constexpr win::UINT WM_POSTMACROTEXT = 0x7FD;    // to a control: 0 / a new[] text the control frees
constexpr win::UINT WM_LINKREQUEST = 0x7F4;      // to the main window: 2 / TAdlEntry*
constexpr win::UINT WM_SHOWFIELDERROR = 0x7FFE;  // to the host: the control's window / 0
constexpr win::UINT WM_DROPBUTTON = 0x803;       // drop button to host, host to edit: 1 / the button
constexpr win::UINT WM_DROPLISTSELECT = 0x804;   // drop list to its edit: index or -1
constexpr win::UINT WM_DROPLISTTRACK = 0x805;    // edit to its drop list: follow the mouse
constexpr win::UINT WM_MDICREATECHILD = 0x7F3;   // to the MDI client: 0 / the fw::TWindow* to create

// The wParam of WM_LINKREQUEST for a request with a frame entry.
constexpr win::WPARAM kLinkRequestEntry = 2;
// Entry kinds of a modal run of the data frame (0: none). The controls send
// 1 (choose the linked record), 2 (mark related records), 3 (resolve a typed
// link key) and 4 (resolve a typed relation line); the frame runs them all.
constexpr uint16_t kEntryNone = 0, kEntryChoose = 1, kEntryMark = 2, kEntryLink = 3, kEntryRelation = 4,
                   kEntryEdit = 5, kEntryAppendRecords = 6, kEntryValue = 7, kEntryValues = 8,
                   kEntryConfirm = 9, kEntryConfirmCancel = 10, kEntryRun = 11, kEntryAppendRecord = 12;
constexpr int kCmReloadValue = 0x7FA;            // a window button's command: reload the field's value
constexpr int kCmActivateWindow = -1;            // a window button's command: bring its window forward

// Step codes of WM_MASKNAVIGATE.
constexpr int kStepNext = 1, kStepPrevious = -1, kStepEnter = 2, kStepDown = 3, kStepUp = -3;

// Commands of the Edit menu that a control carries out on itself.
constexpr int kCmEditCut = 24322, kCmEditCopy = 24323, kCmEditPaste = 24324, kCmEditDelete = 24325;

// Permission bits and record modes.
constexpr uint16_t kPermitAppend = 1, kPermitEdit = 2, kPermitDelete = 4, kPermitNavigate = 8;
constexpr int32_t kModeBrowse = 0, kModeEdit = 1, kModeAppend = 2;

// The record of WM_EXECMACROTEXT with wParam 1.
struct TMacroTextRequest {
  win::HWND window;  // the form window that asks
  const char* text;
};

class TMaskCtlHost {
 public:
  virtual ~TMaskCtlHost() = default;

  virtual uint16_t GetPermissions() const = 0;
  virtual int32_t GetRecordMode() = 0;
  // The data source of the shown records, or null.
  virtual dataviews::TDataSource* GetDataSource() = 0;
  virtual TMaskCtl* GetCurrentCtl() = 0;
  // Makes ctl the current control and gives it the focus; false when the
  // host refuses (rule 3).
  virtual bool SetCurrentCtl(TMaskCtl* ctl) = 0;
  // A rectangle in form units into window pixels (rule 4).
  virtual void FormToWindow(kxobject::TRect& rect) = 0;
  // The zoom-scaled font of the form's font list by index, in pixels as a
  // control draws it (null: the system font).
  virtual const win::LOGFONT* GetScaledFont(int16_t index) = 0;
  // The application's main window: receiver of WM_EXECMACROTEXT and
  // WM_LINKREQUEST.
  virtual win::HWND GetMainWindow() = 0;
  // The MDI client that creates the windows of window buttons, or null when
  // the host lies in no MDI child of the program.
  virtual win::HWND GetMdiClient() = 0;
  // Shows the engine's last error under the caption (a faulty validation
  // condition, a walk that another program's change of the table cut short).
  virtual void ShowEngineError(const char* caption) = 0;
  // True when the controls lie in grid cells rather than on their elements'
  // rectangles (rule 8).
  virtual bool ControlsInCells() const { return false; }
};

}  // namespace forms
