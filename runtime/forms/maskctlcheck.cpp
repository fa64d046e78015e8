// The check box, the radio group with its buttons, and the combo box.
#include "runtime/forms/maskctlcheck.h"

#include <algorithm>
#include <cstring>

#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/win/backend.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "runtime/forms/maskinput.h"

namespace forms {

namespace {

// Implements the choice controls of a form, each bound to an input field element that supplies its
// value text and, for groups and combo boxes, its list entries. Transfer moves the field's text
// into the control (kToControl) or writes the control's state back through TakeStoreResult. Each
// control keeps in Loaded what it last showed, so IsModified and the store-back skip unchanged
// values. The check box and the radio buttons share TMaskChoiceButton, which lets a click or Space
// act only on an editable control. The radio group builds one button per list entry, numbers their
// ids after its own, lays them out in a grid and maps the checked one to a value.
constexpr int32_t kTextChars = 255, kCheckChars = 10, kCaptionChars = 40, kChoiceChars = 40;
constexpr int32_t kComboChars = 256;
constexpr win::DWORD kCheckStyle = win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP | win::BS_AUTOCHECKBOX;
constexpr win::DWORD kRadioStyle = win::WS_CHILD | win::WS_VISIBLE | win::BS_AUTORADIOBUTTON;
constexpr win::DWORD BS_LEFTTEXT = 0x20;
constexpr int kComboDropHeight = 200;

// A null element, or one that is not an input field, gives null, and every caller then treats it
// as having no list and no value.
TInputField* InputOf(TMaskElement* element) { return dynamic_cast<TInputField*>(element); }

int32_t ChoiceCount(TMaskElement* element) {
  const TInputField* field = InputOf(element);
  return field ? field->CountListEntries() : 0;
}

std::string ChoiceText(TMaskElement* element, int32_t index, int32_t size) {
  // The buffer holds size characters plus a terminator, zero-filled. It is cut at the first NUL,
  // so a missing field gives an empty string.
  std::string text(size_t(size) + 1, '\0');
  if (const TInputField* field = InputOf(element)) field->GetListEntry(index, text.data(), size);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Case-insensitive, comparing FoldChar of each byte; strings of different length never match.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (win::FoldChar(uint8_t(a[i])) != win::FoldChar(uint8_t(b[i]))) return false;
  return true;
}

}  // namespace

// --- TMaskChoiceButton ---

bool TMaskChoiceButton::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnWm<win::WM_LBUTTONDOWN, &TMaskChoiceButton::EvClick>(),
      fw::OnWm<win::WM_LBUTTONDBLCLK, &TMaskChoiceButton::EvClick>(),
  };
  return table.Search(e) || TMaskCtl::Find(e);
}

bool TMaskChoiceButton::RefuseSpace(win::UINT key) {
  // Space is refused only on a control that is not editable. The beep replaces the toggle, and
  // true tells the caller the key is handled.
  if (key != win::VK_SPACE || Editable) return false;
  win::MessageBeep(0xFFFFFFFF);
  return true;
}

void TMaskChoiceButton::EvClick(win::UINT, win::POINT) {
  // Nothing happens when the control cannot become current. A click on a read-only control beeps
  // and skips the default processing, so the check stays as it was; double clicks are routed here
  // too.
  if (!BecomeCurrent()) return;
  if (Editable)
    DefaultProcessing();
  else
    win::MessageBeep(0xFFFFFFFF);
}

// --- TMaskCheckBox ---

TMaskCheckBox::TMaskCheckBox(fw::TWindow* parent, int id, const char* title, int left, int top, int right,
                             int bottom, TMaskElement* element)
    : TMaskChoiceButton(parent, id, title, left, top, right, bottom, element) {
  // The style is replaced, not added to; UpdateLook then sets the caption and which side the text
  // is on.
  Attr.Style = kCheckStyle;
  UpdateLook();
}

bool TMaskCheckBox::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnWm<win::WM_KEYDOWN, &TMaskCheckBox::EvKeyDown>()};
  return table.Search(e) || TMaskChoiceButton::Find(e);
}

void TMaskCheckBox::ShowValue(const char* text, int32_t length) {
  // A negative length means no value was read, so the shown state and Loaded stay as they were.
  if (length < 0) return;
  // An empty value and one beginning with "N" show unchecked.
  Loaded = text[0] && text[0] != 'N' ? win::BST_CHECKED : win::BST_UNCHECKED;
  // Loaded records the state shown: for example, "Ja" gives BST_CHECKED and "Nein" gives
  // BST_UNCHECKED.
  SendMessage(win::BM_SETCHECK, win::WPARAM(Loaded));
}

// Without a window, nothing counts as modified.
bool TMaskCheckBox::IsModified() { return GetHandle() && int(SendMessage(win::BM_GETCHECK)) != Loaded; }

bool TMaskCheckBox::Transfer(int direction) {
  TMaskCtl::Transfer(direction);
  TInputField* field = InputOf(Element);
  if (!field) return true;
  if (direction == kToControl) {
    char buffer[kCheckChars + 1] = {};
    // Only the first kCheckChars characters are read, and ShowValue looks at the first one.
    ShowValue(buffer, field->GetValueText(buffer, kCheckChars));
    return true;
  }
  if (!IsModified()) return true;
  const int state = int(SendMessage(win::BM_GETCHECK));
  // A refused store returns false and leaves Loaded as it was, so the control still counts as
  // modified.
  if (!TakeStoreResult(field->SetValueText(state == win::BST_CHECKED ? "Ja" : "Nein"))) return false;
  Loaded = state;
  return true;
}

void TMaskCheckBox::ShowElementValue() { Transfer(kToControl); }

void TMaskCheckBox::UpdateLook() {
  TMaskCtl::UpdateLook();
  char caption[kCaptionChars + 1] = {};
  if (Element) Element->GetText(caption, kCaptionChars);
  SetCaption(caption);
  const TInputField* field = InputOf(Element);
  // Input style 0 puts the text on the left of the box; any other style, or no input field, puts
  // it on the right.
  if (field && field->GetInputStyle() == 0)
    Attr.Style |= BS_LEFTTEXT;
  else
    Attr.Style &= ~BS_LEFTTEXT;
}

void TMaskCheckBox::EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags) {
  if (!RefuseSpace(key)) TMaskCtl::EvKeyDown(key, repeat, flags);
}

// --- TMaskRadioButton ---

TMaskRadioButton::TMaskRadioButton(TMaskRadioGroup* group, const char* title, int left, int top, int right,
                                   int bottom, TMaskElement* element)
    : TMaskChoiceButton(group, 0, title, left, top, right, bottom, element), Group(group) {
  // Each button is made with id 0 and no tab stop. The group numbers the ids and gives the first
  // button WS_GROUP and WS_TABSTOP.
  Attr.Style = kRadioStyle;
}

win::HWND TMaskRadioButton::DoCreate(win::HWND, bool hidden) {
  // The buttons are windows of the host beside their group.
  return TMaskCtl::DoCreate(Group->GetHostHandle(), hidden);
}

bool TMaskRadioButton::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnWm<win::WM_GETDLGCODE, &TMaskRadioButton::EvGetDlgCode>(),
      fw::OnWm<win::WM_KEYDOWN, &TMaskRadioButton::EvKeyDown>(),
  };
  return table.Search(e) || TMaskChoiceButton::Find(e);
}

fw::LRESULT TMaskRadioButton::EvGetDlgCode(fw::WPARAM, fw::LPARAM) { return DefaultProcessing(); }

void TMaskRadioButton::EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags) {
  // Up and Down move the focus and the check to the neighbour in list order. At either end, or on
  // a read-only control, the key goes to the base handler instead.
  if (key == win::VK_UP || key == win::VK_DOWN) {
    const auto& buttons = Group->Buttons();
    const auto self = std::find(buttons.begin(), buttons.end(), this);
    const ptrdiff_t at = (self - buttons.begin()) + (key == win::VK_DOWN ? 1 : -1);
    if (Editable && at >= 0 && at < ptrdiff_t(buttons.size())) {
      TMaskRadioButton* other = buttons[size_t(at)];
      win::SetFocus(other->GetHandle());
      // This button is unchecked before the neighbour is checked.
      SendMessage(win::BM_SETCHECK, win::BST_UNCHECKED);
      other->SendMessage(win::BM_SETCHECK, win::BST_CHECKED);
      return;
    }
  } else if (RefuseSpace(key)) {
    return;
  }
  TMaskCtl::EvKeyDown(key, repeat, flags);
}

// --- TMaskRadioGroup ---

TMaskRadioGroup::TMaskRadioGroup(fw::TWindow* parent, int id, int left, int top, int right, int bottom,
                                 TMaskElement* element)
    : TMaskCtl(parent, id, "Gruppe", left, top, right, bottom, element) {
  BuildButtons();
}

TMaskRadioGroup::~TMaskRadioGroup() = default;

bool TMaskRadioGroup::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnWm<win::WM_ERASEBKGND, &TMaskRadioGroup::EvEraseBkgnd>()};
  return table.Search(e) || TMaskCtl::Find(e);
}

// Returning true without painting leaves the area under the group unerased.
bool TMaskRadioGroup::EvEraseBkgnd(win::Dc&) { return true; }

void TMaskRadioGroup::BuildButtons() {
  const int32_t count = ChoiceCount(Element);
  for (int32_t i = 0; i < count; ++i) {
    // Every button starts with the group's own rectangle; the SetBounds call below lays them out.
    auto* button = new TMaskRadioButton(this, ChoiceText(Element, i, kTextChars).c_str(), Attr.X,
                                        Attr.Y, Attr.X + Attr.W, Attr.Y + Attr.H, Element);
    // Only the first button starts a group and takes a tab stop, so Tab reaches the group once.
    if (i == 0) button->Attr.Style |= win::WS_GROUP | win::WS_TABSTOP;
    ButtonList.push_back(button);
  }
  // IdCount counts the group's id plus one per button.
  IdCount = 1 + count;
  SetBounds({Attr.X, Attr.Y, Attr.X + Attr.W, Attr.Y + Attr.H});
}

void TMaskRadioGroup::DeleteButtons() {
  for (TMaskRadioButton* button : ButtonList) delete button;
  ButtonList.clear();
  IdCount = 1;
}

void TMaskRadioGroup::CreateButtons() {
  for (size_t i = 0; i < ButtonList.size(); ++i) {
    // Ids follow the group's own: a group with id 100 numbers its buttons 101, 102 and so on.
    ButtonList[i]->Attr.Id = Attr.Id + int(i) + 1;
    // Buttons are created only once the group has a window, and a button that already has a window
    // keeps it.
    if (GetHandle() && !ButtonList[i]->GetHandle()) ButtonList[i]->Create();
  }
  RaiseButtons();
}

void TMaskRadioGroup::SetupWindow() {
  // The ids are numbered the same way as in CreateButtons, before the base setup runs.
  for (size_t i = 0; i < ButtonList.size(); ++i) ButtonList[i]->Attr.Id = Attr.Id + int(i) + 1;
  TMaskCtl::SetupWindow();
  RaiseButtons();
}

void TMaskRadioGroup::RaiseButtons() {
  // The buttons lie over their group, so the group never hides them.
  for (TMaskRadioButton* button : ButtonList)
    if (button->GetHandle()) win::BringWindowToTop(button->GetHandle());
}

bool TMaskRadioGroup::Create() {
  if (!TMaskCtl::Create()) return false;
  CreateButtons();
  return true;
}

void TMaskRadioGroup::SetFocus() {
  const int32_t checked = CheckedIndex();
  if (ButtonList.empty()) return TMaskCtl::SetFocus();
  // The focus goes to the checked button, or to the first one when none is checked (CheckedIndex
  // -1 becomes 0).
  ButtonList[size_t(std::max(0, checked))]->SetFocus();
}

void TMaskRadioGroup::Close() {
  // The buttons are deleted before the group itself closes; Destroy keeps the same order.
  DeleteButtons();
  TMaskCtl::Close();
}

void TMaskRadioGroup::Destroy() {
  DeleteButtons();
  TMaskCtl::Destroy();
}

void TMaskRadioGroup::Show(bool show, bool redraw) {
  TMaskCtl::Show(show, redraw);
  for (TMaskRadioButton* button : ButtonList) button->Show(show, redraw);
}

void TMaskRadioGroup::SetBounds(const kxobject::TRect& rect) {
  TMaskCtl::SetBounds(rect);
  const int32_t n = int32_t(ButtonList.size());
  if (n == 0) return;
  const auto* selection = dynamic_cast<const TSelectionField*>(Element);
  const int32_t columns = std::max(1, selection ? selection->GetColumns() : 1);
  // Buttons fill the grid row by row, and the row count rounds up: 5 buttons in 2 columns need 3
  // rows.
  const int32_t rows = (n + columns - 1) / columns;
  // The low word is the base width and the high word the base height. The inner area is inset by
  // one width at each side and a quarter height at top and bottom.
  const auto units = uint32_t(win::GetDialogBaseUnits());
  const int32_t unitWidth = int32_t(units & 0xFFFF), unitHeight = int32_t(units >> 16);
  const kxobject::TRect inner{rect.left + unitWidth, rect.top + unitHeight / 4, rect.right - unitWidth,
                              rect.bottom - unitHeight / 4};
  // For example, rect 0,0,200,100 with base units 8 by 16 gives inner 8,4,192,96 and cells 92 by
  // 30; with 5 buttons in 2 columns, the fifth sits at column 0, row 2.
  const int32_t cellWidth = (inner.right - inner.left) / columns;
  const int32_t cellHeight = (inner.bottom - inner.top) / rows;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t column = i % columns, row = i / columns;
    const int32_t left = inner.left + column * cellWidth, top = inner.top + row * cellHeight;
    // The last column, and the last button wherever it sits, reach inner.right, so they take the
    // division remainder; in the example, the fifth button spans 8 to 192.
    const bool toEdge = column == columns - 1 || i == n - 1;
    ButtonList[size_t(i)]->SetBounds({left, top, toEdge ? inner.right : left + cellWidth, top + cellHeight});
  }
}

void TMaskRadioGroup::UpdateFont() {
  TMaskCtl::UpdateFont();
  for (TMaskRadioButton* button : ButtonList) button->UpdateFont();
}

void TMaskRadioGroup::UpdateLook() {
  TMaskCtl::UpdateLook();
  // A new look rebuilds every button from the current list entries.
  DeleteButtons();
  BuildButtons();
  CreateButtons();
}

void TMaskRadioGroup::UpdateReadOnly(int32_t mode) {
  // Read-only mode goes to each button only; the group itself receives none.
  for (TMaskRadioButton* button : ButtonList) button->UpdateReadOnly(mode);
}

int32_t TMaskRadioGroup::CheckedIndex() const {
  // The first button that has a window and reports BST_CHECKED wins; the result is -1 when there
  // is none.
  for (size_t i = 0; i < ButtonList.size(); ++i)
    if (ButtonList[i]->GetHandle() && ButtonList[i]->SendMessage(win::BM_GETCHECK) == win::BST_CHECKED)
      return int32_t(i);
  return -1;
}

bool TMaskRadioGroup::IsModified() { return CheckedIndex() != Loaded; }

bool TMaskRadioGroup::Transfer(int direction) {
  TMaskCtl::Transfer(direction);
  TInputField* field = InputOf(Element);
  if (!field) return true;
  if (direction == kToControl) {
    char buffer[kTextChars + 1] = {};
    field->GetValueText(buffer, kTextChars);
    // Only the first button whose text matches case-insensitively is checked, and all others,
    // duplicates included, are unchecked. No match leaves Loaded at -1 and nothing checked.
    Loaded = -1;
    for (size_t i = 0; i < ButtonList.size(); ++i) {
      const bool match = SameText(ButtonList[i]->GetText(), buffer);
      if (match && Loaded < 0) Loaded = int32_t(i);
      ButtonList[i]->SendMessage(win::BM_SETCHECK, match && Loaded == int32_t(i) ? win::BST_CHECKED : 0);
    }
    return true;
  }
  const int32_t checked = CheckedIndex();
  // When no button is checked, or the checked one is the one last loaded, nothing is stored.
  if (checked < 0 || checked == Loaded) return true;
  // A refused value keeps the record pending, as in every other control.
  if (!TakeStoreResult(field->SetValueText(ButtonList[size_t(checked)]->GetText().substr(0, kTextChars).c_str())))
    return false;
  // Loaded is set only after the store is accepted.
  Loaded = checked;
  return true;
}

// --- TMaskComboBox ---

TMaskComboBox::TMaskComboBox(fw::TWindow* parent, int id, int left, int top, int right, int bottom,
                             TMaskElement* element)
    : TMaskCtl(parent, id, nullptr, left, top, right, bottom + kComboDropHeight, element) {
  // The initializer extends the bottom by kComboDropHeight pixels to make room for the dropped
  // list. List-only and checked-lookup kinds get a drop-down list without an edit box; every other
  // kind, or no field, gets an editable drop-down.
  const TInputField* field = InputOf(element);
  const uint16_t help = field ? field->GetListKind() : 0;
  Attr.Style = win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP |
               (help == kHelpListOnly || help == kHelpCheckedLookup ? win::CBS_DROPDOWNLIST : win::CBS_DROPDOWN);
}

void TMaskComboBox::SetupWindow() {
  TMaskCtl::SetupWindow();
  // The list is emptied first, so a repeated setup adds no duplicates. It is then filled with
  // entries cut to kChoiceChars characters, and the value is shown last.
  SendMessage(win::CB_RESETCONTENT);
  const int32_t count = ChoiceCount(Element);
  for (int32_t i = 0; i < count; ++i)
    SendMessage(win::CB_ADDSTRING, 0, win::LPARAM(ChoiceText(Element, i, kChoiceChars).c_str()));
  Transfer(kToControl);
}

// The current text is compared case-sensitively with the text last loaded.
bool TMaskComboBox::IsModified() { return GetHandle() && GetText() != Loaded; }

bool TMaskComboBox::Transfer(int direction) {
  TMaskCtl::Transfer(direction);
  TInputField* field = InputOf(Element);
  // Without a window, nothing is transferred in either direction.
  if (!field || !GetHandle()) return true;
  if (direction == kToControl) {
    char buffer[kTextChars + 1] = {};
    // A negative length leaves the shown text as it is. Loaded is read back from the control
    // either way, so it matches what the box displays.
    if (field->GetValueText(buffer, kTextChars) >= 0) SetText(buffer);
    Loaded = GetText();
    return true;
  }
  if (!IsModified()) return true;
  // At most kComboChars characters are stored, and Loaded keeps that cut text.
  const std::string text = GetText().substr(0, kComboChars);
  if (!TakeStoreResult(field->SetValueText(text.c_str()))) return false;
  Loaded = text;
  return true;
}

}  // namespace forms
