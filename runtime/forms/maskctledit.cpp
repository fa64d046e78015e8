// The label, the edit with its choices, drop list and lookup, and the link
// entries.
#include "runtime/forms/maskctledit.h"

#include <algorithm>
#include <cstring>

#include "engine/interface/include/zetcore.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/win/backend.h"
#include "platform/win/input.h"
#include "platform/win/mdi.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/forms/maskctlbtn.h"
#include "runtime/forms/maskinput.h"
#include "runtime/output/grafctx.h"

namespace forms {

namespace {

// Sizes in characters; each buffer below is one longer for the terminating zero. kTextChars also
// caps the edit's text limit in UpdateLook.
constexpr int32_t kTextChars = 255, kChoiceChars = 40, kCaptionChars = 40;
constexpr win::UINT EM_SETMARGINS = 0xD3;
constexpr win::WPARAM kBothMargins = 3;
constexpr win::UINT kBeepDefault = 0;
constexpr int kListLines = 8;
constexpr int kAboveGap = 12;
// Entry kinds handed to the main window with WM_LINKREQUEST: kEntryLookup when the user opens a
// lookup, kEntryCheck when CheckLookup finds no record for a typed key.
constexpr uint16_t kEntryLookup = 7, kEntryCheck = 8;

// GetKeyState sets the high bit, which makes the value negative, while the key is held.
bool KeyDown(win::UINT vk) { return win::GetKeyState(int(vk)) < 0; }

// Adds 32, the distance from a capital to its small letter, for A..Z and for the block 0xC0..0xDE;
// 0xD7 inside that block has no small form and stays as it is.
uint8_t LowerCp1252(uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return uint8_t(c + 32);
  return c;
}

win::RECT ClientRectOf(win::HWND hwnd) {
  win::RECT r{};
  win::GetClientRect(hwnd, &r);
  return r;
}

// Half-open test: the right and bottom edges count as outside, as in a client rectangle.
bool Inside(const win::RECT& r, win::POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

// Unquoted text goes in as typed: key "Nr" and text "12" give "$Nr =12".
std::string LookupCondition(const std::string& keyField, const std::string& text, bool quoted) {
  std::string condition = "$" + keyField + " =";
  if (!quoted) return condition + text;
  // A string constant ends at its next quote and knows no escapes: a typed
  // '"' becomes a constant of its own in single quotes, joined with "+".
  if (text.find('"') == std::string::npos) return condition + '"' + text + '"';
  std::string joined;
  size_t from = 0;
  // Trace for the text a"b: the quote at 1 yields "a" and then +'"'+, from becomes 2, the next
  // search finds none and yields "b", giving $key =("a"+'"'+"b"). A text that ends in a quote ends
  // with an empty constant "".
  for (size_t at = text.find('"'); ; at = text.find('"', from)) {
    joined += '"' + text.substr(from, at == std::string::npos ? std::string::npos : at - from) + '"';
    if (at == std::string::npos) break;
    joined += "+'\"'+";
    from = at + 1;
  }
  // The parentheses keep the joined pieces a single operand of "=".
  return condition + "(" + joined + ")";
}

// --- TMaskLabel ---

TMaskLabel::TMaskLabel(fw::TWindow* parent, int id, const char* title, int left, int top, int right, int bottom,
                       TMaskElement* element)
    : TMaskCtl(parent, id, title, left, top, right, bottom, element) {
  // The host never creates a window for a label; it paints Text itself.
  SetAutoCreate(false);
}

void TMaskLabel::Refresh() {
  // The pending flag is cleared first, so every early return below still counts as refreshed.
  State &= ~kStateRefreshPending;
  if (!Element) return;
  // A data field's value as display text; any other element computes its
  // text (an expression's value).
  char buffer[kTextChars + 1] = {};
  // A positive element kind is a data field: its value as display text; other kinds compute their
  // text.
  if (GetElementKind() > 0)
    Element->GetValueText(buffer, kTextChars);
  else
    Element->GetText(buffer, kTextChars);
  // Before the first refresh HasText is false, so only an empty text counts as unchanged and the
  // first non-empty text always invalidates.
  if (HasText ? Text == buffer : !*buffer) return;
  Text = buffer;
  HasText = true;
  TMaskCtlHost* host = GetHost();
  // Without a host window, or while hidden, the new text is kept but nothing is invalidated; the
  // next paint of the host draws it.
  if (!host || !GetHostHandle() || !(Attr.Style & win::WS_VISIBLE)) return;
  kxobject::TRect rect;
  Element->GetBounds(rect);
  // Element bounds are form coordinates; the host converts them to its window's, where it draws
  // the label, and erasing the background removes the old text.
  host->FormToWindow(rect);
  const win::RECT r{rect.left, rect.top, rect.right, rect.bottom};
  win::InvalidateRect(GetHostHandle(), &r, true);
}

// --- TComboListbox ---

TComboListbox::TComboListbox(TMaskEdit* edit) : fw::TListBox(edit, kId, 0, 0, 50, 50), Edit(edit) {
  // No sorting: a list index must equal the choice index, because EvLButtonUp posts it and
  // SelectChoice uses it as one.
  Attr.Style &= ~(win::WS_VISIBLE | win::LBS_SORT);
  // A bordered pop-up instead of a child, so the list can reach beyond the host's window.
  Attr.Style = (Attr.Style & ~win::WS_CHILD) | win::WS_POPUP | win::WS_BORDER;
  SetAutoCreate(false);
}

void TComboListbox::SetupWindow() { fw::TListBox::SetupWindow(); }

// The parent handle is dropped: the window is created without a parent, while the object stays the
// edit's child.
win::HWND TComboListbox::DoCreate(win::HWND, bool hidden) { return fw::TListBox::DoCreate(win::HWND(), hidden); }

bool TComboListbox::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnWm<win::WM_LBUTTONDOWN, &TComboListbox::EvLButtonDown>(),
      fw::OnWm<win::WM_MOUSEMOVE, &TComboListbox::EvMouseMove>(),
      fw::OnWm<win::WM_LBUTTONUP, &TComboListbox::EvLButtonUp>(),
      fw::OnWm<WM_DROPLISTTRACK, &TComboListbox::EvTrack>(),
  };
  return table.Search(e) || fw::TListBox::Find(e);
}

int32_t TComboListbox::ItemCount() { return GetCount(); }

// Index is the top index plus y divided by the item height: top 3, height 16, y 40 gives 3 + 2 =
// 5. A point below the last item gives -1; the max avoids a division by zero.
int32_t TComboListbox::ItemAt(win::POINT point) {
  if (!Inside(ClientRectOf(GetHandle()), point)) return -1;
  const int height = std::max<int>(1, int(SendMessage(win::LB_GETITEMHEIGHT)));
  const int index = int(SendMessage(win::LB_GETTOPINDEX)) + point.y / height;
  return index < GetCount() ? index : -1;
}

void TComboListbox::EvLButtonDown(win::UINT, win::POINT point) {
  const int32_t index = ItemAt(point);
  if (index >= 0) SetSelIndex(index);
  // A press picks the item under the cursor, then the loop follows the mouse until release.
  TrackLoop();
}

// The edit sends this when a drag that began on the drop button enters the list, so the list takes
// over tracking with the button still down.
fw::LRESULT TComboListbox::EvTrack(fw::WPARAM, fw::LPARAM) {
  TrackLoop();
  return 0;
}

// A local message pump that runs until EvLButtonUp clears Tracking or the window dies; the guard
// keeps a nested click or WM_DROPLISTTRACK from starting a second loop.
void TComboListbox::TrackLoop() {
  if (Tracking) return;
  Tracking = true;
  const win::HWND self = GetHandle();
  win::SetCapture(self);
  while (Tracking && win::IsWindow(self)) {
    win::MSG msg;
    if (!win::PeekMessage(&msg, win::HWND(), 0, 0, win::PM_REMOVE)) {
      // With no message waiting the loop waits instead of spinning.
      win::WaitForWork();
      continue;
    }
    if (msg.message == win::WM_QUIT) {
      // WM_QUIT is posted again so that the outer message loop also sees it and ends.
      win::PostQuitMessage(int(msg.wParam));
      break;
    }
    win::TranslateMessage(&msg);
    win::DispatchMessage(&msg);
    // Dispatching may end tracking or destroy the list (the edit closes it on focus loss), so the
    // window is checked before any further use.
    if (!win::IsWindow(self) || !Tracking) break;
    // Scrolls while the cursor stands above or below the list.
    win::POINT cursor = win::GetCursorPos();
    win::ScreenToClient(self, &cursor);
    const win::RECT client = ClientRectOf(self);
    const int top = int(SendMessage(win::LB_GETTOPINDEX));
    const int height = std::max<int>(1, int(SendMessage(win::LB_GETITEMHEIGHT)));
    // One line scrolls per pass: up while the cursor is above and the top index is positive, down
    // while below and rows are hidden; with 20 items and 8 visible the top index stops at 12.
    const int visible = std::max(1, int(client.bottom - client.top) / height);
    if (cursor.y < client.top && top > 0) SendMessage(win::LB_SETTOPINDEX, top - 1);
    if (cursor.y >= client.bottom && top < GetCount() - visible) SendMessage(win::LB_SETTOPINDEX, top + 1);
  }
  // Capture is released only if still held here; EvLButtonUp may already have released it.
  if (win::IsWindow(self) && win::GetCapture() == self) win::ReleaseCapture();
  Tracking = false;
}

void TComboListbox::EvMouseMove(win::UINT, win::POINT point) {
  if (!Tracking) return;
  const int32_t index = ItemAt(point);
  // Outside the items ItemAt answers -1, which clears the selection.
  if (index != GetSelIndex()) SetSelIndex(index);
}

void TComboListbox::EvLButtonUp(win::UINT, win::POINT point) {
  if (!Tracking) return;
  Tracking = false;
  win::ReleaseCapture();
  // Posted rather than sent: the edit's handler deletes this list, which must not happen while
  // this handler and TrackLoop still run on it. A release outside the items posts -1, and the edit
  // then only closes the list.
  win::PostMessage(Edit->GetHandle(), WM_DROPLISTSELECT, win::WPARAM(intptr_t(ItemAt(point))), 0);
}

// --- TMaskEdit ---

TMaskEdit::TMaskEdit(fw::TWindow* parent, int id, const char* title, int left, int top, int right, int bottom,
                     TMaskElement* element)
    : TMaskCtl(parent, id, title, left, top, right, bottom, element) {
  // Set on Attr before the window exists, so the window is created with these styles.
  if (const TInputField* field = Field()) {
    if (field->GetLineCount() > 1) Attr.Style |= win::ES_MULTILINE;
    if (field->GetPassword()) Attr.Style |= win::ES_PASSWORD;
  }
  UpdateLook();
}

TMaskEdit::~TMaskEdit() = default;

bool TMaskEdit::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnWm<win::WM_GETDLGCODE, &TMaskEdit::EvGetDlgCode>(),
      fw::OnWm<win::WM_KEYDOWN, &TMaskEdit::EvKeyDown>(),
      fw::OnWm<win::WM_SYSKEYDOWN, &TMaskEdit::EvSysKeyDown>(),
      fw::OnWm<win::WM_CHAR, &TMaskEdit::EvChar>(),
      fw::OnWm<win::WM_KILLFOCUS, &TMaskEdit::EvKillFocus>(),
      fw::OnWm<win::WM_MOVE, &TMaskEdit::EvMove>(),
      fw::OnWm<win::WM_PAINT, &TMaskEdit::EvPaint>(),
      fw::OnWm<win::WM_LBUTTONUP, &TMaskEdit::EvLButtonUp>(),
      fw::OnWm<win::WM_MOUSEMOVE, &TMaskEdit::EvMouseMove>(),
      fw::OnWm<WM_DROPBUTTON, &TMaskEdit::EvDropButton>(),
      fw::OnWm<WM_DROPLISTSELECT, &TMaskEdit::EvDropListSelect>(),
  };
  return table.Search(e) || TMaskCtl::Find(e);
}

// Null when the element is no input field; the helpers below then answer no choices, an empty
// choice, -1 and help kind 0.
TInputField* TMaskEdit::Field() const { return dynamic_cast<TInputField*>(Element); }

int32_t TMaskEdit::ChoiceCount() const {
  const TInputField* field = Field();
  return field ? field->CountListEntries() : 0;
}

std::string TMaskEdit::Choice(int32_t index) const {
  char buffer[kChoiceChars + 1] = {};
  // A choice text is cut at kChoiceChars characters.
  if (const TInputField* field = Field()) field->GetListEntry(index, buffer, kChoiceChars);
  return buffer;
}

int32_t TMaskEdit::FindChoice(const std::string& text) const {
  const TInputField* field = Field();
  return field ? field->FindListEntry(text.c_str()) : -1;
}

uint16_t TMaskEdit::InputHelp() const {
  const TInputField* field = Field();
  return field ? field->GetListKind() : 0;
}

// Without a window nothing counts as modified.
bool TMaskEdit::IsModified() { return GetHandle() && SendMessage(win::EM_GETMODIFY) != 0; }

void TMaskEdit::UpdateReadOnly(int32_t mode) {
  if (!GetHandle()) return;
  // List-only help makes the edit read-only: its value then comes only from choices, through
  // SelectByLetter or the drop list.
  const bool readOnly = !Element || !CanEdit(mode) || InputHelp() == kHelpListOnly;
  SendMessage(win::EM_SETREADONLY, readOnly);
  // The style carries the state too: the base's typing rule reads it.
  const auto style = win::DWORD(win::GetWindowLongPtr(GetHandle(), win::GWL_STYLE));
  win::SetWindowLongPtr(GetHandle(), win::GWL_STYLE, readOnly ? style | win::ES_READONLY : style & ~win::ES_READONLY);
  // Repaints so the changed read-only state shows.
  Invalidate();
}

void TMaskEdit::UpdateCaption() {
  char buffer[kCaptionChars + 1] = {};
  if (Element) Element->GetText(buffer, kCaptionChars);
  SetCaption(buffer);
}

bool TMaskEdit::Create() {
  const bool made = TMaskCtl::Create();
  // The button is created even when the edit was not; the answer is the edit's alone.
  if (Button) Button->Create();
  return made;
}

void TMaskEdit::Close() {
  if (Button) Button->Close();
  // The host deletes the button (header rule 1), so the link is dropped and never used after
  // closing.
  Button = nullptr;
  TMaskCtl::Close();
}

void TMaskEdit::Destroy() {
  if (Button) Button->Destroy();
  Button = nullptr;
  TMaskCtl::Destroy();
}

void TMaskEdit::Show(bool show, bool redraw) {
  TMaskCtl::Show(show, redraw);
  if (Button) Button->Show(show, redraw);
}

void TMaskEdit::SetBounds(const kxobject::TRect& rect) {
  kxobject::TRect own = rect;
  if (Button) {
    // The button takes a square at the right end as high as the rectangle: left 10, right 110,
    // height 20 puts the button at 90..110 and the edit at 10..90.
    const int32_t side = rect.bottom - rect.top;
    Button->SetBounds({rect.right - side, rect.top, rect.right, rect.bottom});
    own.right -= side;
  }
  TMaskCtl::SetBounds(own);
}

void TMaskEdit::ShowText(const char* text, int32_t length) {
  if (length >= 0) {
    // Selecting all lets the next typed character replace the shown value; the margins are reset
    // in every case.
    SetText(text);
    SendMessage(win::EM_SETSEL, 0, -1);
  }
  SendMessage(EM_SETMARGINS, kBothMargins, 0);
}

bool TMaskEdit::Transfer(int direction) {
  // The base transfer runs first; its answer is not used.
  TMaskCtl::Transfer(direction);
  if (!Element) return true;
  char buffer[kTextChars + 1] = {};
  if (direction == kToControl) {
    ShowText(buffer, Element->GetValueText(buffer, kTextChars));
    // Clearing the modified flag makes IsModified report only the user's changes since loading.
    SendMessage(win::EM_SETMODIFY, 0);
    return true;
  }
  if (!IsModified()) return true;
  // A refused lookup check stops the store before the field is touched, leaving the typed text in
  // the edit.
  if (InputHelp() == kHelpCheckedLookup && !CheckLookup()) return false;
  TInputField* field = Field();
  if (!field) return true;
  win::GetWindowText(GetHandle(), buffer, kTextChars + 1);
  // When TakeStoreResult answers false the transfer stops before reloading, so the typed text
  // stays visible.
  if (!TakeStoreResult(field->SetValueText(buffer))) return false;
  // The buffer still holds the typed text; it is cleared before it receives the stored value.
  std::fill(std::begin(buffer), std::end(buffer), 0);
  // Reloading shows the value as the field now formats it, not as it was typed.
  ShowText(buffer, Element->GetValueText(buffer, kTextChars));
  SendMessage(win::EM_SETMODIFY, 0);
  return true;
}

bool TMaskEdit::CheckLookup() {
  TMaskCtlHost* host = GetHost();
  TInputField* field = Field();
  // Without a host, data source, field or lookup data there is nothing to check and the text is
  // accepted.
  if (!host || !host->GetDataSource() || !field) return true;
  std::string table, key, expression;
  bool flag = false;
  if (!field->GetLookupList(table, key, expression, flag)) return true;
  const std::string typed = GetText();
  int32_t matches = 0;
  // An unknown relation leaves matches at 0, so the user is asked.
  if (const int32_t relation = ZetGetRltnHdl(table.c_str()); relation > 0) {
    dataviews::TZetDataSource linked(relation);
    const int32_t cursor = linked.GetTableHandle();
    ZetFieldSpec desc{};
    const int32_t fieldNo = ZetTableGetFieldNo(cursor, key.c_str());
    // Only a key field that exists and is a string or link is quoted; any other key is inserted
    // raw.
    const bool quoted = fieldNo > 0 && ZetTableGetFieldSpec(cursor, fieldNo, &desc) >= 0 &&
                        (desc.type == kEngineString || desc.type == kEngineLink);
    matches = ZetTableMark(cursor, LookupCondition(key, typed, quoted).c_str(), 0, nullptr);
  }
  // Any marked record accepts the typed key.
  if (matches > 0) return true;
  TSTableEntry entry(kEntryCheck, table.c_str(), expression.c_str(), host->GetDataSource(), field->FieldNameText().c_str(),
                     typed.c_str(), this);
  // The answer's low 16 bits are read as signed: 1 or more accepts, 0 or negative refuses.
  return int16_t(win::SendMessage(host->GetMainWindow(), WM_LINKREQUEST, 2, win::LPARAM(&entry))) >= 1;
}

void TMaskEdit::ShowElementValue() {
  char buffer[kTextChars + 1] = {};
  if (Element) ShowText(buffer, Element->GetValueText(buffer, kTextChars));
}

win::DWORD TMaskEdit::ElementStyle() const {
  const TInputField* field = Field();
  if (!field) return 0;
  // Multi-line fields scroll vertically, single-line fields horizontally.
  win::DWORD style = field->GetLineCount() > 1 ? win::ES_MULTILINE | win::ES_AUTOVSCROLL | win::WS_VSCROLL
                                               : win::ES_AUTOHSCROLL;
  // Input style 1 centres and 2 right-aligns; both also set ES_MULTILINE.
  if (field->GetInputStyle() == 1) style |= win::ES_CENTER | win::ES_MULTILINE;
  if (field->GetInputStyle() == 2) style |= win::ES_RIGHT | win::ES_MULTILINE;
  return style;
}

void TMaskEdit::UpdateLook() {
  TMaskCtl::UpdateLook();
  const TInputField* field = Field();
  if (!field) return;
  constexpr win::DWORD kLookBits =
      win::ES_MULTILINE | win::ES_AUTOVSCROLL | win::WS_VSCROLL | win::ES_AUTOHSCROLL | win::ES_CENTER | win::ES_RIGHT;
  // All look bits are cleared before the current ones are set, so a field that turns single-line
  // loses its old bits.
  Attr.Style = (Attr.Style & ~kLookBits) | ElementStyle();
  const int32_t length = field->GetMaxInputLength();
  // The limit is the field's maximum input length capped at 255; 0 or negative means 255: 300
  // gives 255, 10 gives 10.
  TextLimit = int16_t(length > 0 ? std::min(length, kTextChars) : kTextChars);
  if (!GetHandle()) return;
  const auto style = win::DWORD(win::GetWindowLongPtr(GetHandle(), win::GWL_STYLE));
  win::SetWindowLongPtr(GetHandle(), win::GWL_STYLE, (style & ~kLookBits) | ElementStyle());
  SendMessage(win::EM_LIMITTEXT, TextLimit);
}

void TMaskEdit::SetupWindow() {
  TMaskCtl::SetupWindow();
  // The limit can reach the window only now that it exists; the value is loaded after it.
  SendMessage(win::EM_LIMITTEXT, TextLimit);
  Transfer(kToControl);
}

void TMaskEdit::OpenLookup() {
  TMaskCtlHost* host = GetHost();
  TInputField* field = Field();
  std::string table, key, expression;
  bool flag = false;
  // The beep answers a lookup request when there is no host, field or lookup data.
  if (!host || !field || !field->GetLookupList(table, key, expression, flag)) {
    win::MessageBeep(kBeepDefault);
    return;
  }
  // The entry lives on the stack; SendMessage returns only after the main window has handled it,
  // so the pointer stays valid for the whole request.
  TSTableEntry entry(kEntryLookup, table.c_str(), expression.c_str(), host->GetDataSource(),
                     field->FieldNameText().c_str(), GetText().c_str(), this);
  win::SendMessage(host->GetMainWindow(), WM_LINKREQUEST, 2, win::LPARAM(&entry));
}

void TMaskEdit::SetComboButton(TComboButton* button) { Button = button; }

void TMaskEdit::CloseDropList() {
  if (!List) return;
  List.reset();
}

void TMaskEdit::StopTracking() {
  if (!MouseTracking) return;
  MouseTracking = false;
  if (win::GetCapture() == GetHandle()) win::ReleaseCapture();
}

void TMaskEdit::ToggleDropList() {
  if (!Element) return;
  if (List) {
    CloseDropList();
    return;
  }
  // With no choices the toggle opens nothing; a failed Create leaves no list.
  const int32_t count = ChoiceCount();
  if (count <= 0) return;
  List = std::make_unique<TComboListbox>(this);
  if (!List->Create()) {
    List.reset();
    return;
  }
  TMaskCtlHost* host = GetHost();
  // The element's font for its format, scaled by the host; none without a host.
  const win::LOGFONT* font = host ? host->GetScaledFont(Element->GetFormatIndex()) : nullptr;
  List->SendMessage(win::WM_SETFONT, win::WPARAM(font), 0);
  for (int32_t i = 0; i < count; ++i) List->AddString(Choice(i).c_str());
  // Below the edit, as wide as the element, at most eight base-unit lines.
  kxobject::TRect element;
  Element->GetBounds(element);
  if (host) host->FormToWindow(element);
  const int border = win::GetSystemMetrics(win::SM_CYBORDER);
  const int itemHeight = int(List->SendMessage(win::LB_GETITEMHEIGHT));
  // The high word of the dialog base units is the base height. With 20 items of 16 pixels, border
  // 1 and base 16, height is min(322, 128) = 128.
  const int baseHeight = int(uint32_t(win::GetDialogBaseUnits()) >> 16);
  const int height = std::min(itemHeight * count + 2 * border, kListLines * baseHeight);
  // Just under the edit (Attr.H is its height) plus one border, converted to screen coordinates.
  win::POINT origin{0, Attr.H + border};
  win::ClientToScreen(GetHandle(), &origin);
  if (origin.y + height > win::GetSystemMetrics(win::SM_CYSCREEN)) {
    win::POINT top{element.left, element.top};
    win::ClientToScreen(GetHostHandle(), &top);
    // Too low for the screen: the list's bottom goes a gap above the element's top instead.
    origin.y = top.y - kAboveGap - height;
  }
  // As wide as the element; no activation, so the edit keeps its active window.
  win::SetWindowPos(List->GetHandle(), win::HWND(), origin.x, origin.y, element.right - element.left,
                    height + kAboveGap, win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_NOOWNERZORDER);
  // The list opens on the current value, so that a step from it goes on
  // from there.
  const int32_t current = ListIndexOfText();
  if (current >= 0) List->SetSelIndex(current);
  // The focus stays in the edit so keys still reach EvKeyDown and EvChar while the list shows
  // without activating.
  win::SetFocus(GetHandle());
  List->Show(win::SW_SHOWNA);
}

int32_t TMaskEdit::ListIndexOfText() {
  const std::string text = GetText();
  // Searching from -1 covers the whole list from its first entry; LB_FINDSTRING matches a prefix
  // and answers LB_ERR, which is -1, when none matches.
  return int32_t(List->SendMessage(win::LB_FINDSTRING, win::WPARAM(-1), win::LPARAM(text.c_str())));
}

void TMaskEdit::SelectChoice(int32_t index) {
  // Indexes outside the choices are ignored, so stepping past either end changes nothing.
  if (index < 0 || index >= ChoiceCount()) return;
  SetText(Choice(index).c_str());
  SendMessage(win::EM_SETSEL, 0, -1);
  SendMessage(win::EM_SETMODIFY, 1);
}

void TMaskEdit::SelectByLetter(uint8_t letter) {
  const int32_t count = ChoiceCount();
  if (count <= 0) return;
  // Without an open list the current choice is the one equal to the edit's text, cut to choice
  // length.
  const int32_t current = List ? List->GetSelIndex() : FindChoice(GetText().substr(0, kChoiceChars));
  const uint8_t wanted = LowerCp1252(letter);
  for (int32_t step = 1; step <= count; ++step) {
    // The search starts after the current choice and wraps, so repeating a letter cycles through
    // its choices: count 5, current 3 tries 4, 0, 1, 2, 3; with no current it tries from 0.
    const int32_t i = current < 0 ? (step - 1) % count : (current + step) % count;
    const std::string choice = Choice(i);
    if (!choice.empty() && LowerCp1252(uint8_t(choice[0])) == wanted) {
      SelectChoice(i);
      if (List) List->SetSelIndex(i);
      return;
    }
  }
}

fw::LRESULT TMaskEdit::EvGetDlgCode(fw::WPARAM, fw::LPARAM) {
  fw::LRESULT code = win::DLGC_WANTCHARS | win::DLGC_HASSETSEL | win::DLGC_WANTALLKEYS;
  const TInputField* field = Field();
  // Arrow keys are claimed only while the list is open or the field is multi-line.
  if (List || (field && field->GetLineCount() > 1)) code |= win::DLGC_WANTARROWS;
  return code;
}

void TMaskEdit::EvKeyDown(win::UINT key, win::UINT, win::UINT) {
  // Esc only closes an open list; otherwise it goes to navigation like any other key.
  if (key == win::VK_ESCAPE && List) {
    CloseDropList();
    return;
  }
  const bool editable = CanEdit(HostRecordMode());
  // F4 does nothing when the record may not change; otherwise it toggles the choices, or opens the
  // lookup when there are none.
  if (key == win::VK_F4) {
    if (!editable) return;
    if (ChoiceCount() > 0)
      ToggleDropList();
    else
      OpenLookup();
    return;
  }
  if (key == win::VK_UP || key == win::VK_DOWN) {
    const bool ctrl = KeyDown(win::VK_CONTROL);
    // Plain Up and Down move the caret in a multi-line field, else they navigate between controls.
    if (!ctrl && !List) {
      const TInputField* field = Field();
      if (field && field->GetLineCount() > 1)
        DefaultProcessing();
      else if (!NavigateByKey(key))
        DefaultProcessing();
      return;
    }
    if (editable) {
      const int32_t current = List ? List->GetSelIndex() : FindChoice(GetText());
      // A text that equals no choice gives current -1: Down selects choice 0, Up gives -2 and is
      // ignored.
      const int32_t next = current + (key == win::VK_DOWN ? 1 : -1);
      SelectChoice(next);
      if (List && next >= 0 && next < ChoiceCount()) List->SetSelIndex(next);
    }
    return;
  }
  if (!NavigateByKey(key)) DefaultProcessing();
}

fw::LRESULT TMaskEdit::EvSysKeyDown(fw::WPARAM wParam, fw::LPARAM) {
  // Alt with Up or Down toggles the list only when editable and there are choices; otherwise the
  // default handling runs.
  if ((wParam == win::VK_UP || wParam == win::VK_DOWN) && CanEdit(HostRecordMode()) && ChoiceCount() > 0) {
    ToggleDropList();
    return 0;
  }
  return DefaultProcessing();
}

void TMaskEdit::EvChar(win::UINT key, win::UINT repeat, win::UINT flags) {
  const bool editable = CanEdit(HostRecordMode());
  // While the list is open, or for list-only help, printable characters only pick a choice by its
  // first letter and are never typed.
  if (List || (editable && InputHelp() == kHelpListOnly)) {
    if (key >= ' ') SelectByLetter(uint8_t(key));
    return;
  }
  const TInputField* field = Field();
  const uint16_t type = field ? field->GetDataType() : 0;
  const bool readOnly = (win::DWORD(win::GetWindowLongPtr(GetHandle(), win::GWL_STYLE)) & win::ES_READONLY) != 0;
  // In a date field 'h' puts today's date, in a time field 'j' the current time, unless the edit
  // is read-only; the text is marked modified like typing.
  const bool today = type == dtDate && (key == 'h' || key == 'H');
  const bool now = type == dtTime && (key == 'j' || key == 'J');
  if (!readOnly && (today || now)) {
    char buffer[32] = {};
    if (today)
      ZetGetDate(buffer, sizeof buffer);
    else
      ZetGetTime(buffer, sizeof buffer);
    SetText(buffer);
    SendMessage(win::EM_SETSEL, 0, -1);
    SendMessage(win::EM_SETMODIFY, 1);
    return;
  }
  TMaskCtl::EvChar(key, repeat, flags);
}

// Rule 5: the frame goes over the edit's own painting, pixel for pixel where
// the form draws it (the edit's window is the element's device rectangle);
// a grid's cell has its own.
void TMaskEdit::EvPaint() {
  // The edit paints itself first, so the frame lies on top; a frame style of 0 or less draws none.
  DefaultProcessing();
  if (!Element || Element->GetFrameStyle() <= 0) return;
  if (const TMaskCtlHost* host = GetHost(); host && host->ControlsInCells()) return;
  win::Dc* dc = win::GetDC(GetHandle());
  if (!dc) return;
  const win::RECT r = ClientRectOf(GetHandle());
  {
    reports::TGraphicalContext context("", *dc);
    Element->DrawFrame(context, r.left, r.top, r.right, r.bottom, 0, false);
  }
  win::ReleaseDC(GetHandle(), dc);
}

void TMaskEdit::EvKillFocus(win::HWND) {
  // Closes the list on focus loss (header rule 1) before the default handling.
  CloseDropList();
  DefaultProcessing();
}

void TMaskEdit::EvMove(win::POINT) {
  CloseDropList();
  DefaultProcessing();
}

void TMaskEdit::EvLButtonUp(win::UINT, win::POINT) {
  if (!MouseTracking) {
    DefaultProcessing();
    return;
  }
  // The mouse was released after a press on the drop button: the button pops up and the list stays
  // open, selecting the entry for the edit's text or the first one.
  if (Button) Button->SendMessage(win::BM_SETSTATE, 0);
  StopTracking();
  if (!List) return;
  const int32_t found = ListIndexOfText();
  List->SetSelIndex(found < 0 ? 0 : found);
}

void TMaskEdit::EvMouseMove(win::UINT, win::POINT point) {
  if (!MouseTracking || !List) {
    DefaultProcessing();
    return;
  }
  win::POINT screen = point;
  win::ClientToScreen(GetHandle(), &screen);
  win::POINT inList = screen;
  win::ScreenToClient(List->GetHandle(), &inList);
  // Once the drag reaches the list, the edit stops tracking and the list's TrackLoop follows the
  // mouse, with the button still held.
  if (Inside(ClientRectOf(List->GetHandle()), inList)) {
    StopTracking();
    if (Button) Button->SendMessage(win::BM_SETSTATE, 0);
    List->SendMessage(WM_DROPLISTTRACK);
    return;
  }
  if (!Button || !Button->GetHandle()) return;
  win::POINT onButton = screen;
  win::ScreenToClient(Button->GetHandle(), &onButton);
  const bool over = Inside(ClientRectOf(Button->GetHandle()), onButton);
  // Elsewhere the button looks pressed exactly while the cursor is over it.
  if (over != Button->IsPressed()) Button->SendMessage(win::BM_SETSTATE, over);
}

fw::LRESULT TMaskEdit::EvDropButton(fw::WPARAM, fw::LPARAM) {
  const uint16_t help = InputHelp();
  // Lookup help kinds open the lookup instead of a list.
  if (help == kHelpLookup || help == kHelpCheckedLookup) {
    OpenLookup();
    if (Button) Button->SendMessage(win::BM_SETSTATE, 0);
    return 0;
  }
  if (List) {
    if (Button) Button->SendMessage(win::BM_SETSTATE, 0);
    CloseDropList();
    StopTracking();
    return 0;
  }
  ToggleDropList();
  if (!List) {
    if (Button) Button->SendMessage(win::BM_SETSTATE, 0);
    return 0;
  }
  // The capture lets a drag from the button to the list reach EvMouseMove and EvLButtonUp here.
  win::SetCapture(GetHandle());
  MouseTracking = true;
  return 0;
}

fw::LRESULT TMaskEdit::EvDropListSelect(fw::WPARAM wParam, fw::LPARAM) {
  const auto index = int32_t(intptr_t(wParam));
  // A release outside the items posts -1, which only closes the list.
  if (index >= 0) SelectChoice(index);
  CloseDropList();
  return 0;
}

// --- link entries ---

TAdlEntry::TAdlEntry(uint16_t kind, const char* relationName, const char* formName, dataviews::TDataSource* source)
    : Kind(kind),
      Status(int16_t(ZetGetRltnHdl(relationName ? relationName : "") > 0 ? 0 : -1)),
      RelationName(relationName ? relationName : ""),
      FormName(formName ? formName : ""),
      Source(source) {}

std::string TAdlEntry::SourceTableName() const {
  char name[256] = {};
  // At most 255 characters; "" without a source.
  if (Source) Source->GetRelationName(name, 255, 0);
  return name;
}

std::string TAdlEntry::GetPrompt() const {
  if (HasExtra) return ExtraText;
  // Kinds 6 and 12 get a prompt naming the asking form's table; other kinds without extra text get
  // "".
  if (Kind == 6 || Kind == 12) return "Neue mit " + SourceTableName() + " verkn\xFCpfte Datens\xE4tze eingeben.";
  return "";
}

std::unique_ptr<dataviews::TZetDataSource> TAdlEntry::CreateDataSource() const {
  const int32_t relation = ZetGetRltnHdl(RelationName.c_str());
  if (relation <= 0) return nullptr;
  auto source = std::make_unique<dataviews::TZetDataSource>(relation);
  source->SetAccess((RelationName + ".ID").c_str());
  source->MoveTo(-1);
  return source;
}

TSTableEntry::TSTableEntry(uint16_t kind, const char* relationName, const char* formName,
                           dataviews::TDataSource* source, const char* fieldName, const char* typed, TMaskEdit* edit)
    : TAdlEntry(kind, relationName, formName, source),
      FieldName(fieldName ? fieldName : ""),
      Typed(typed ? typed : ""),
      Edit(edit) {
  // The class code tells a receiver that this entry also carries a field name, a typed text and an
  // edit.
  ClassCode = kClassSTable;
  // A null typed text leaves Typed empty and sets status -99.
  if (!typed) Status = -99;
}

std::string TSTableEntry::GetPrompt() const {
  if (HasExtra) return ExtraText;
  // The check prompt quotes the edit's text at the moment it is built; the lookup prompt names the
  // source table and field.
  if (Kind == kEntryCheck)
    return "Eintrag f\xFCr '" + (Edit ? Edit->GetText() : std::string()) +
           "' selektieren oder neu eingeben und \xFC" "bernehmen.";
  if (Kind == kEntryLookup)
    return "Datensatz f\xFCr '" + SourceTableName() + "." + FieldName +
           "' selektieren oder neu eingeben und \xFC" "bernehmen.";
  return "";
}

void TSTableEntry::SetText(const char* text) {
  if (!Edit) return;
  // A null text empties the edit; the modified mark makes the next transfer store it.
  Edit->SetText(text ? text : "");
  Edit->SendMessage(win::EM_SETMODIFY, 1);
}

}  // namespace forms
