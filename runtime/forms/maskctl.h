// TMaskCtl: the base of every form control (a child window of the form window
// that shows one element), and the factory tree that makes controls for
// elements.
//
// What always holds for a TMaskCtl:
//   1. The element is not owned (the form owns its elements) and may be null;
//      a control without an element answers true to Transfer and Commit,
//      shows nothing and runs nothing.
//   2. State bit kStateRefreshPending is set from construction until the
//      text was first loaded from the field; option bit kOptionDeferHidden
//      defers a Refresh while the window is hidden, and the load happens
//      when Show(true, ...) makes it visible.
//   3. Transfer(kToField) writes only what the user changed: an unmodified
//      control stores nothing. A refused store keeps the user's text, keeps
//      the negative code as the pending validation result, posts
//      WM_SHOWFIELDERROR to the host and answers false; the host hands the
//      message on to the control in wParam, which shows the result and clears
//      it then, never before; a notice that finds no result pending (the
//      same failure posted twice) does nothing. The box is captioned
//      "Eingabefehler". The failure is noted at the refusal
//      (win::NoteFailure), while what asked for the store still runs, not
//      when the box shows: a command of another program that needed the
//      value written is answered as failed.
//   4. Navigation keys never move the focus themselves: each step is posted
//      to the host as WM_MASKNAVIGATE. Ctrl+Tab and Ctrl+Enter never
//      navigate; Tab does not when the control's WM_GETDLGCODE answer
//      wants tabs.
//   5. CanEdit is the element's own rule for the mode plus the host's
//      permission bit for editing (mode 1) or appending (mode 2). A
//      control's window takes the read-only state of its host's record
//      mode when it is set up (UpdateReadOnly), and again on every change
//      of the mode. A key that would change the text of a read-only edit
//      (the control's own window or an edit it hosts) beeps and changes
//      nothing: a typed character, Backspace, Delete, and the keys of
//      paste, cut and undo (Ctrl+V, Shift+Ins, Ctrl+X, Shift+Del, Ctrl+Z),
//      taken before they reach the edit, so no key is dropped without a
//      sound. Keys that change no text (moves, Ctrl+C) go on silently.
//      The edit commands of a menu (cut, paste, delete, undo) are refused
//      the same way, with a beep (SendEditCommand); copy goes on.
//   6. Close and Destroy destroy the window and delete the control: the
//      caller drops its pointer.
//   7. Ctrl+Home and Ctrl+End in a multi-line edit (the control's own window
//      or one it hosts, a memo) go to the start and end of its text: the
//      control hands them to the edit before any window above it translates
//      them (the data window's record moves). A one-line edit that is
//      multi-line only to align its text (centred or right-aligned, without
//      vertical scrolling) is no multi-line edit here. In every other window
//      of a control they stay the keys of the windows above: first and last
//      record, in the form and in the table view's cells.
//
// What always holds for the factory tree:
//   1. A factory with a parent is in its parent's child list from its
//      construction to its destruction; the list owns nobody.
//   2. CreateCtl asks the factory's own Create first, then each child in the
//      order of registration (a child registered as first goes before the
//      others: a program's own controls for elements the form controls would
//      make); the first control made wins.
//   3. The root (RootCtlFactory) makes nothing itself; the form controls'
//      factory is registered with it and exists whenever the root does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/dialog.h"
#include "runtime/forms/maskctlhost.h"
#include "runtime/forms/maskelem.h"

namespace forms {

// Directions of TMaskCtl::Transfer.
constexpr int kToField = 1, kToControl = 2;
// Input-help kinds of a field (its list kind): a choice list with free
// input, a choice list only, a lookup in a linked table, and a lookup with a
// check of the typed value.
constexpr uint16_t kHelpFreeList = 1, kHelpListOnly = 2, kHelpLookup = 3, kHelpCheckedLookup = 4;

class TMaskCtl : public fw::TControl {
 public:
  static constexpr uint16_t kOptionDeferHidden = 1;
  static constexpr uint16_t kStateRefreshPending = 1;

  // Without an element: the style WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP.
  TMaskCtl(fw::TWindow* parent, int id, const char* title, int x, int y, int w, int h);
  // With an element (may be null): the size is right - left by bottom - top.
  TMaskCtl(fw::TWindow* parent, int id, const char* title, int left, int top, int right, int bottom,
           TMaskElement* element);
  ~TMaskCtl() override;

  bool Find(fw::TEventInfo& e) override;

  virtual bool IsModified() { return false; }
  // Whether the control may change its field in record mode 0, 1 or 2.
  virtual bool CanEdit(int32_t mode);
  virtual void Refresh();
  // With run set and a data field: stores the content (Transfer(kToField))
  // and, when that succeeds, runs the element's leave action.
  virtual bool Commit(bool run);
  virtual void UpdateReadOnly(int32_t mode) { (void)mode; }
  // Places the control on the element's rectangle in window pixels.
  virtual void UpdatePosition();
  virtual void GetBounds(kxobject::TRect& rect);
  // Tells the control the host's new record mode; a data field that became
  // editable runs its enter action.
  virtual void RecordModeChanged();
  virtual void SetFocus();
  virtual void Close();
  virtual void UpdateCaption() {}
  virtual bool Create();
  virtual void Destroy();
  virtual void Show(bool show, bool redraw);
  virtual void SetBounds(const kxobject::TRect& rect);
  // The window's transfer of a data buffer stays reachable beside the
  // control's own.
  using fw::TControl::Transfer;
  virtual bool Transfer(int direction);
  virtual void ShowElementValue() {}
  virtual void UpdateFont();
  // The control ids the control takes in its host.
  virtual int32_t GetIdCount() { return 1; }
  virtual void UpdateLook();
  void SetupWindow() override;
  // Rule 5: takes a key that a read-only edit in the control refuses; rule
  // 7: hands a multi-line edit its Ctrl+Home and Ctrl+End.
  bool PreProcessMsg(win::MSG& msg) override;

  TMaskElement* GetElement() const { return Element; }
  // The host: the nearest ancestor that is a form window, or null.
  TMaskCtlHost* GetHost() const;
  // The host's window handle (null without a host or window).
  win::HWND GetHostHandle() const;
  // The element's record code (data fields are positive); 0 without one.
  int16_t GetElementKind() const;
  void RunMacroText(const char* text);
  void ShowValidationError(int32_t code);
  uint16_t GetOptions() const { return Options; }
  void SetOptions(uint16_t options) { Options = options; }
  uint16_t GetState() const { return State; }
  int32_t GetPendingResult() const { return PendingResult; }
  // The background colour UpdateLook took from the element (transparent
  // without one); the host paints the control's background with it.
  kxfont::COLORREF GetBkColor() const { return BkColor; }

 protected:
  const char* GetClassName() override { return TWindow::GetClassName(); }
  // Takes a store's answer: a negative code becomes the pending result and
  // is posted to the host (rule 3); answers whether the store succeeded.
  bool TakeStoreResult(int32_t result);
  // Posts a navigation step to the host.
  void Navigate(int step);
  // The host's record mode (0 without a host).
  int32_t HostRecordMode();
  // The base keyboard navigation; false when the key is none of its keys.
  bool NavigateByKey(win::UINT key);
  // The host's scaled font of the element's font index; null without an
  // element or host (the system font).
  const win::LOGFONT* ElementFont();
  // Runs the element's action 0 (double click), 1 (enter) or 2 (leave).
  void RunElementEvent(int32_t index);
  // Whether this control's window has the focus.
  bool HasFocus() const;
  // Asks the host to make this control current unless it has the focus;
  // false when the host refuses.
  bool BecomeCurrent();

  void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
  void EvChar(win::UINT key, win::UINT repeat, win::UINT flags);
  fw::LRESULT EvGetDlgCode(fw::WPARAM wParam, fw::LPARAM lParam);
  void EvLButtonDown(win::UINT modifiers, win::POINT point);
  void EvLButtonDblClk(win::UINT modifiers, win::POINT point);
  fw::LRESULT EvMouseWheel(fw::WPARAM wParam, fw::LPARAM lParam);
  fw::LRESULT EvPostMacroText(fw::WPARAM wParam, fw::LPARAM lParam);
  fw::LRESULT EvShowFieldError(fw::WPARAM wParam, fw::LPARAM lParam);
  // An edit command of the menu to the control's window, or to the window
  // inside it that has the focus (an edit it hosts), as SendEditCommand.
  void SendEditCommand(win::UINT msg);
  void CmCut();
  void CmCopy();
  void CmPaste();
  void CmDelete();

  uint16_t Options = 0;
  uint16_t State = kStateRefreshPending;
  int32_t PendingResult = 0;
  TMaskElement* Element = nullptr;
  kxfont::COLORREF BkColor = kxfont::kTransparentColor;
};

class TMaskCtlFactory {
 public:
  explicit TMaskCtlFactory(TMaskCtlFactory* parent, bool first = false);
  virtual ~TMaskCtlFactory();
  TMaskCtlFactory(const TMaskCtlFactory&) = delete;
  TMaskCtlFactory& operator=(const TMaskCtlFactory&) = delete;

  // This factory's own control for the element, or null.
  virtual TMaskCtl* Create(fw::TWindow* parent, TMaskElement* element);
  // Create, then the children in registration order (rule 2).
  TMaskCtl* CreateCtl(fw::TWindow* parent, TMaskElement* element);
  void Remove(TMaskCtlFactory* child);

 private:
  TMaskCtlFactory* Parent;
  std::vector<TMaskCtlFactory*> Children;
};

// The root of the factory tree, with the form controls' factory registered.
TMaskCtlFactory& RootCtlFactory();

// Sends an edit command's message (WM_UNDO, WM_CUT, WM_COPY, WM_PASTE,
// WM_CLEAR) to the window as the command's key would reach it: one that
// would change the text of a read-only edit beeps instead (rule 5).
void SendEditCommand(win::HWND window, win::UINT msg);

}  // namespace forms
