// The form-control base: value exchange with the element, navigation keys,
// element actions and the validation messages.
#include "runtime/forms/maskctl.h"

#include <cstring>
#include <string>

#include "platform/controls/controls.h"
#include "platform/controls/richedit.h"
#include "platform/dialogs/provider.h"
#include "platform/win/backend.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "runtime/data/datasrc.h"
#include "runtime/forms/maskinput.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxstring.h"

namespace forms {

namespace {

constexpr win::DWORD kBaseStyle = win::WS_GROUP | win::WS_TABSTOP;
constexpr win::UINT kVkInsert = 0x2D;

bool Held(win::UINT vk) { return win::GetKeyState(int(vk)) < 0; }

// Whether the key pressed changes an edit's text (rule 5): Backspace and
// Delete, and the keys of paste, cut and undo.
bool ChangesText(win::WPARAM vk) {
  const bool ctrl = Held(win::VK_CONTROL), shift = Held(win::VK_SHIFT);
  if (Held(win::VK_MENU)) return false;
  if (vk == win::VK_BACK || vk == win::VK_DELETE) return true;
  if (vk == kVkInsert) return shift && !ctrl;
  return ctrl && (vk == 'V' || vk == 'X' || vk == 'Z');
}

// Whether the character typed would change an edit's text: a printable
// character or Backspace (other control characters are keys' by-products).
bool TypesText(win::UINT ch) { return ch == win::VK_BACK || (ch >= 0x20 && ch != 0x7F); }

// Whether the window is an edit or a rich edit with the style bit set (the
// bit alone means other things to other classes).
bool IsEditWithStyle(win::HWND hwnd, win::DWORD bit) {
  if (!hwnd || !(win::DWORD(win::GetWindowLongPtr(hwnd, win::GWL_STYLE)) & bit)) return false;
  const std::string kind = win::GetClassName(hwnd);
  return kxstring::StrEqualNoCase(kind.c_str(), win::kEditClass) ||
         kxstring::StrEqualNoCase(kind.c_str(), win::kRichEditClass);
}

// A change of the window's text that a read-only edit refuses: it beeps
// (rule 5). False for a window that takes the change.
bool RefusesTextChange(win::HWND hwnd) {
  if (!IsEditWithStyle(hwnd, win::ES_READONLY)) return false;
  win::MessageBeep(0xFFFFFFFF);
  return true;
}

// Ctrl+Home and Ctrl+End: in a multi-line edit (one that scrolls its lines,
// not one that is multi-line only to align its text) the start and end of
// its text (rule 7).
bool IsTextEndKey(win::WPARAM vk) {
  return (vk == win::VK_HOME || vk == win::VK_END) && Held(win::VK_CONTROL) && !Held(win::VK_MENU);
}

// The element actions a control runs (TMaskField::GetActionText).
constexpr int32_t kEventDblClick = 0, kEventEnter = 1, kEventLeave = 2;

bool KeyDown(win::UINT vk) { return win::GetKeyState(int(vk)) < 0; }

// The range limits of a field for message -2: the stored range text "low"
// CR LF "high", else the limits of the field's type.
void RangeLimits(const TInputField& field, std::string& low, std::string& high) {
  std::string text1, text2;
  const uint16_t kind = field.GetValidation(text1, text2);
  const size_t br = text1.find("\r\n");
  if ((kind == kValidLongRange || kind == kValidRealRange) && br != std::string::npos) {
    low = text1.substr(0, br);
    high = text1.substr(br + 2);
    return;
  }
  char lowest[256] = {}, highest[256] = {};
  field.GetRangeTexts(lowest, highest, 255);
  low = lowest, high = highest;
}

// The caption of a validation message's box.
constexpr const char* kValidationCaption = "Eingabefehler";

// The message of a validation code (>= 0 and <= -99 have none here).
std::string ValidationMessage(const TMaskElement* element, int32_t code) {
  const auto* field = dynamic_cast<const TInputField*>(element);
  std::string rule, message;
  if (field) field->GetValidation(rule, message);
  switch (code) {
    case -1: return "Eintrag ist nicht vom richtigen Typ";
    case -2: {
      std::string low, high;
      if (field) RangeLimits(*field, low, high);
      return "Eintrag muss zwischen " + low + " und " + high + " liegen.";
    }
    case -3:
      if (!message.empty()) return message;
      return "Eintrag muss die Bedingung \"" + rule + "\" erf\xFCllen.";
    case -4: return "Eintrag darf nicht leer bleiben.";
    case -5:
      if (!message.empty()) return message;
      return "Eintrag muss zur Maske " + rule + " passen.";
    case dataviews::kEngineRefusedValue:
      if (field && !field->GetStoreRefusal().empty()) return field->GetStoreRefusal();
      return "Eintrag nicht g\xFCltig.";
    default: return "Eintrag nicht g\xFCltig.";
  }
}

}  // namespace

TMaskCtl::TMaskCtl(fw::TWindow* parent, int id, const char* title, int x, int y, int w, int h)
    : fw::TControl(parent, id, title, x, y, w, h, nullptr, kBaseStyle) {
  SetAutoCreate(true);
}

TMaskCtl::TMaskCtl(fw::TWindow* parent, int id, const char* title, int left, int top, int right, int bottom,
                   TMaskElement* element)
    : fw::TControl(parent, id, title, left, top, right - left, bottom - top, nullptr, kBaseStyle), Element(element) {
  SetAutoCreate(true);
}

TMaskCtl::~TMaskCtl() = default;

bool TMaskCtl::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnWm<win::WM_KEYDOWN, &TMaskCtl::EvKeyDown>(),
      fw::OnWm<win::WM_CHAR, &TMaskCtl::EvChar>(),
      fw::OnWm<win::WM_GETDLGCODE, &TMaskCtl::EvGetDlgCode>(),
      fw::OnWm<win::WM_LBUTTONDOWN, &TMaskCtl::EvLButtonDown>(),
      fw::OnWm<win::WM_LBUTTONDBLCLK, &TMaskCtl::EvLButtonDblClk>(),
      fw::OnWm<win::WM_MOUSEWHEEL, &TMaskCtl::EvMouseWheel>(),
      fw::OnWm<WM_POSTMACROTEXT, &TMaskCtl::EvPostMacroText>(),
      fw::OnWm<WM_SHOWFIELDERROR, &TMaskCtl::EvShowFieldError>(),
      fw::OnCommand<kCmEditCut, &TMaskCtl::CmCut>(),
      fw::OnCommand<kCmEditCopy, &TMaskCtl::CmCopy>(),
      fw::OnCommand<kCmEditPaste, &TMaskCtl::CmPaste>(),
      fw::OnCommand<kCmEditDelete, &TMaskCtl::CmDelete>(),
  };
  return table.Search(e) || fw::TControl::Find(e);
}

TMaskCtlHost* TMaskCtl::GetHost() const {
  for (fw::TWindow* w = GetParent(); w; w = w->GetParent())
    if (auto* host = dynamic_cast<TMaskCtlHost*>(w)) return host;
  return nullptr;
}

win::HWND TMaskCtl::GetHostHandle() const {
  const auto* window = dynamic_cast<const fw::TWindow*>(GetHost());
  return window ? window->GetHandle() : win::HWND();
}

int16_t TMaskCtl::GetElementKind() const { return Element ? Element->GetRecordCode() : 0; }

bool TMaskCtl::CanEdit(int32_t mode) {
  if (!Element) return false;
  if (mode == kModeBrowse) return Element->IsEditable(kModeBrowse);
  TMaskCtlHost* host = GetHost();
  const uint16_t permissions = host ? host->GetPermissions() : 0;
  if (mode == kModeEdit) return (permissions & kPermitEdit) && Element->IsEditable(kModeEdit);
  if (mode == kModeAppend) return (permissions & kPermitAppend) && Element->IsEditable(kModeAppend);
  return false;
}

void TMaskCtl::Refresh() {
  if ((Options & kOptionDeferHidden) && !(Attr.Style & win::WS_VISIBLE)) {
    State |= kStateRefreshPending;
    return;
  }
  Transfer(kToControl);
}

bool TMaskCtl::Commit(bool run) {
  if (!run || GetElementKind() <= 0) return true;
  if (!Transfer(kToField)) return false;
  RunElementEvent(kEventLeave);
  return true;
}

void TMaskCtl::UpdatePosition() {
  TMaskCtlHost* host = GetHost();
  if (!Element || !host) return;
  kxobject::TRect rect;
  Element->GetBounds(rect);
  host->FormToWindow(rect);
  SetBounds(rect);
}

void TMaskCtl::GetBounds(kxobject::TRect& rect) { rect = {Attr.X, Attr.Y, Attr.X + Attr.W, Attr.Y + Attr.H}; }

int32_t TMaskCtl::HostRecordMode() {
  TMaskCtlHost* host = GetHost();
  return host ? host->GetRecordMode() : kModeBrowse;
}

void TMaskCtl::RecordModeChanged() {
  const int32_t mode = HostRecordMode();
  UpdateReadOnly(mode);
  if (GetElementKind() > 0 && CanEdit(mode)) RunElementEvent(kEventEnter);
}

void TMaskCtl::SetFocus() {
  if (GetHandle()) win::SetFocus(GetHandle());
}

void TMaskCtl::Close() { delete this; }

bool TMaskCtl::Create() { return fw::TWindow::Create(); }

void TMaskCtl::Destroy() { delete this; }

void TMaskCtl::Show(bool show, bool redraw) {
  if (show && (State & kStateRefreshPending)) Transfer(kToControl);
  if (show)
    Attr.Style |= win::WS_VISIBLE;
  else
    Attr.Style &= ~win::WS_VISIBLE;
  if (!GetHandle()) return;
  win::UINT flags = win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOZORDER;
  flags |= show ? win::SWP_SHOWWINDOW : win::SWP_HIDEWINDOW;
  if (!redraw) flags |= win::SWP_NOREDRAW;
  win::SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0, flags);
}

void TMaskCtl::SetBounds(const kxobject::TRect& rect) {
  Attr.X = rect.left, Attr.Y = rect.top, Attr.W = rect.right - rect.left, Attr.H = rect.bottom - rect.top;
  if (GetHandle())
    win::SetWindowPos(GetHandle(), nullptr, Attr.X, Attr.Y, Attr.W, Attr.H,
                      win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_NOOWNERZORDER);
}

bool TMaskCtl::Transfer(int direction) {
  if (direction == kToField || direction == kToControl) State &= ~kStateRefreshPending;
  return true;
}

void TMaskCtl::UpdateFont() {
  if (!GetHandle()) return;
  SendMessage(win::WM_SETFONT, win::WPARAM(ElementFont()), 1);
}

const win::LOGFONT* TMaskCtl::ElementFont() {
  TMaskCtlHost* host = GetHost();
  return Element && host ? host->GetScaledFont(Element->GetFormatIndex()) : nullptr;
}

void TMaskCtl::UpdateLook() {
  if (Element) BkColor = Element->GetColor();
}

void TMaskCtl::SetupWindow() {
  fw::TControl::SetupWindow();
  UpdateFont();
  // A window made while the host browses is read-only from the start, one
  // made while it edits takes input: the mode need not change first.
  UpdateReadOnly(HostRecordMode());
}

bool TMaskCtl::TakeStoreResult(int32_t result) {
  if (result >= 0) return true;
  // The failure belongs to what asked for the store (a move, a command of
  // another program): it is noted now, while that still runs, though its
  // box shows only once the notice comes round.
  win::NoteFailure();
  PendingResult = result;
  if (const win::HWND host = GetHostHandle()) win::PostMessage(host, WM_SHOWFIELDERROR, win::WPARAM(GetHandle().id), 0);
  return false;
}

void TMaskCtl::Navigate(int step) {
  if (const win::HWND host = GetHostHandle())
    win::PostMessage(host, WM_MASKNAVIGATE, win::WPARAM(intptr_t(step)), win::LPARAM(GetHandle().id));
}

bool TMaskCtl::NavigateByKey(win::UINT key) {
  const bool ctrl = KeyDown(win::VK_CONTROL), shift = KeyDown(win::VK_SHIFT);
  switch (key) {
    case win::VK_RETURN:
      if (ctrl) return false;
      Navigate(kStepEnter);
      return true;
    case win::VK_TAB:
      if (ctrl || (SendMessage(win::WM_GETDLGCODE) & win::DLGC_WANTTAB)) return false;
      Navigate(shift ? kStepPrevious : kStepNext);
      return true;
    case win::VK_UP:
    case win::VK_DOWN:
      if (ctrl || shift) return false;
      Navigate(key == win::VK_UP ? kStepUp : kStepDown);
      return true;
    default: return false;
  }
}

void TMaskCtl::RunElementEvent(int32_t index) {
  const auto* field = dynamic_cast<const TMaskField*>(Element);
  if (field) RunMacroText(field->GetActionText(index));
}

bool TMaskCtl::HasFocus() const { return GetHandle() && win::GetFocus() == GetHandle(); }

bool TMaskCtl::BecomeCurrent() {
  if (HasFocus()) return true;
  TMaskCtlHost* host = GetHost();
  return !host || host->SetCurrentCtl(this);
}

void TMaskCtl::RunMacroText(const char* text) {
  TMaskCtlHost* host = GetHost();
  if (!text || !*text || !host) return;
  TMacroTextRequest request{GetHostHandle(), text};
  win::SendMessage(host->GetMainWindow(), WM_EXECMACROTEXT, 1, win::LPARAM(&request));
}

void TMaskCtl::ShowValidationError(int32_t code) {
  if (code >= 0) return;
  if (code <= -99) {
    if (TMaskCtlHost* host = GetHost()) host->ShowEngineError("Fehlerhafte G\xFCltigkeitsbedingung");
    return;
  }
  const std::string text = ValidationMessage(Element, code);
  kxapp::AppMessageBox(GetHandle(), text.c_str(), kValidationCaption, win::MB_ICONEXCLAMATION, 0);
}

void TMaskCtl::EvKeyDown(win::UINT key, win::UINT, win::UINT) {
  if (!NavigateByKey(key)) DefaultProcessing();
}

void TMaskCtl::EvChar(win::UINT key, win::UINT, win::UINT) {
  if (key == win::VK_TAB) return;
  if (key == win::VK_RETURN) {
    if (KeyDown(win::VK_BACK)) DefaultProcessing();
    return;
  }
  const win::DWORD style = GetHandle() ? win::DWORD(win::GetWindowLongPtr(GetHandle(), win::GWL_STYLE)) : Attr.Style;
  if (style & win::ES_READONLY) {
    if (TypesText(key)) win::MessageBeep(0xFFFFFFFF);
    return;
  }
  DefaultProcessing();
}

bool TMaskCtl::PreProcessMsg(win::MSG& msg) {
  if (msg.message != win::WM_KEYDOWN || !GetHandle() || (msg.hwnd != GetHandle() && !win::IsChild(GetHandle(), msg.hwnd)))
    return fw::TControl::PreProcessMsg(msg);
  if (ChangesText(msg.wParam) && RefusesTextChange(msg.hwnd)) return true;
  // The multi-line edit's own keys reach it before any window above turns
  // them into commands (rule 7).
  if (IsTextEndKey(msg.wParam) && IsEditWithStyle(msg.hwnd, win::ES_MULTILINE) &&
      IsEditWithStyle(msg.hwnd, win::ES_AUTOVSCROLL)) {
    win::DispatchMessage(&msg);
    return true;
  }
  return fw::TControl::PreProcessMsg(msg);
}

fw::LRESULT TMaskCtl::EvGetDlgCode(fw::WPARAM, fw::LPARAM) { return DefaultProcessing() | win::DLGC_WANTALLKEYS; }

void TMaskCtl::EvLButtonDown(win::UINT, win::POINT) {
  if (BecomeCurrent()) DefaultProcessing();
}

void TMaskCtl::EvLButtonDblClk(win::UINT, win::POINT) {
  if (GetElementKind() > 0) RunElementEvent(kEventDblClick);
}

fw::LRESULT TMaskCtl::EvMouseWheel(fw::WPARAM wParam, fw::LPARAM lParam) {
  if (const win::HWND host = GetHostHandle()) win::SendMessage(host, win::WM_MOUSEWHEEL, wParam, lParam);
  return 1;
}

fw::LRESULT TMaskCtl::EvPostMacroText(fw::WPARAM, fw::LPARAM lParam) {
  const char* text = reinterpret_cast<const char*>(lParam);
  RunMacroText(text);
  delete[] text;
  return 0;
}

fw::LRESULT TMaskCtl::EvShowFieldError(fw::WPARAM, fw::LPARAM) {
  // One failed value may be posted twice (a move's write, then the focus
  // change); the first notice shows it, a later one finds nothing pending
  // and leaves the focus where the box put it.
  if (PendingResult == 0) return 0;
  if (const win::HWND host = GetHostHandle())
    if (const win::HWND outer = win::GetParent(host)) win::SetFocus(outer);
  const int32_t code = PendingResult;
  PendingResult = 0;
  ShowValidationError(code);
  return 0;
}

void TMaskCtl::SendEditCommand(win::UINT msg) {
  const win::HWND focus = win::GetFocus();
  forms::SendEditCommand(focus && GetHandle() && win::IsChild(GetHandle(), focus) ? focus : GetHandle(), msg);
}

void TMaskCtl::CmCut() { SendEditCommand(win::WM_CUT); }
void TMaskCtl::CmCopy() { SendEditCommand(win::WM_COPY); }
void TMaskCtl::CmPaste() { SendEditCommand(win::WM_PASTE); }
void TMaskCtl::CmDelete() { SendEditCommand(win::WM_CLEAR); }

void SendEditCommand(win::HWND window, win::UINT msg) {
  if (!window || (msg != win::WM_COPY && RefusesTextChange(window))) return;
  win::SendMessage(window, msg, 0, 0);
}

// --- the factory tree ---

TMaskCtlFactory::TMaskCtlFactory(TMaskCtlFactory* parent, bool first) : Parent(parent) {
  if (Parent) Parent->Children.insert(first ? Parent->Children.begin() : Parent->Children.end(), this);
}

TMaskCtlFactory::~TMaskCtlFactory() {
  if (Parent) Parent->Remove(this);
}

TMaskCtl* TMaskCtlFactory::Create(fw::TWindow*, TMaskElement*) { return nullptr; }

TMaskCtl* TMaskCtlFactory::CreateCtl(fw::TWindow* parent, TMaskElement* element) {
  if (TMaskCtl* ctl = Create(parent, element)) return ctl;
  for (TMaskCtlFactory* child : Children)
    if (TMaskCtl* ctl = child->CreateCtl(parent, element)) return ctl;
  return nullptr;
}

void TMaskCtlFactory::Remove(TMaskCtlFactory* child) { std::erase(Children, child); }

}  // namespace forms
