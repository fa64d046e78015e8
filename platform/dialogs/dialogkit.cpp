// The system dialogs' building blocks (see dialogkit.h).
#include "platform/dialogs/dialogkit.h"

#include "platform/win/window.h"

namespace dialogs::kit {

namespace {

// The dialog window holds its Dialog pointer under this property, and Proc finds the object
// through it.
constexpr const char* kObjectProp = "qmk.dialog";

void Add(platform::DialogTemplate& t, std::string className, int id, std::string text, int16_t x, int16_t y,
         int16_t cx, int16_t cy, uint32_t style) {
  // Every item gets WS_CHILD and WS_VISIBLE, so callers pass only the class's own style. Appending
  // keeps the template's order as the tab order.
  t.items.push_back({std::move(className), uint16_t(id), std::move(text), x, y, cx, cy,
                     style | win::WS_CHILD | win::WS_VISIBLE});
}

// Centres a top-level dialog on the screen, kept inside it.
void Centre(win::HWND h) {
  win::RECT r;
  win::GetWindowRect(h, &r);
  const int w = r.right - r.left, hgt = r.bottom - r.top;
  // Example: a 300x200 dialog on a 640x480 screen goes to (170, 140). A dialog larger than the
  // screen is clamped to 0, so its top-left corner stays visible.
  const int x = std::max(0, (win::GetSystemMetrics(win::SM_CXSCREEN) - w) / 2);
  const int y = std::max(0, (win::GetSystemMetrics(win::SM_CYSCREEN) - hgt) / 2);
  win::MoveWindow(h, x, y, w, hgt, false);
}

}  // namespace

platform::DialogTemplate Template(std::string caption, int16_t cx, int16_t cy) {
  platform::DialogTemplate t;
  t.style = win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | win::DS_MODALFRAME | win::DS_SETFONT;
  t.font = "MS Sans Serif";
  t.pointSize = 8;
  t.caption = std::move(caption);
  t.cx = cx;
  t.cy = cy;
  return t;
}

void Label(platform::DialogTemplate& t, int id, std::string text, int16_t x, int16_t y, int16_t cx, int16_t cy) {
  Add(t, win::kStaticClass, id, std::move(text), x, y, cx, cy, win::SS_LEFT);
}

void Edit(platform::DialogTemplate& t, int id, int16_t x, int16_t y, int16_t cx, int16_t cy) {
  Add(t, win::kEditClass, id, "", x, y, cx, cy, win::ES_AUTOHSCROLL | win::WS_BORDER | win::WS_TABSTOP);
}

void Button(platform::DialogTemplate& t, int id, std::string text, int16_t x, int16_t y, int16_t cx, int16_t cy,
            bool isDefault) {
  Add(t, win::kButtonClass, id, std::move(text), x, y, cx, cy,
      (isDefault ? win::BS_DEFPUSHBUTTON : win::BS_PUSHBUTTON) | win::WS_TABSTOP);
}

void Check(platform::DialogTemplate& t, int id, std::string text, int16_t x, int16_t y, int16_t cx, int16_t cy,
           win::DWORD kind, bool group) {
  // Group boxes take no tab stop, since they do not take focus.
  const win::DWORD tab = kind == win::BS_GROUPBOX ? 0 : win::WS_TABSTOP;
  Add(t, win::kButtonClass, id, std::move(text), x, y, cx, cy, kind | tab | (group ? win::WS_GROUP : 0));
}

void List(platform::DialogTemplate& t, int id, int16_t x, int16_t y, int16_t cx, int16_t cy, win::DWORD style) {
  // LBS_NOTIFY makes the list report selection changes and double clicks to Command.
  // LBS_HASSTRINGS lets Selected read the texts back.
  Add(t, win::kListBoxClass, id, "", x, y, cx, cy,
      style | win::LBS_NOTIFY | win::LBS_HASSTRINGS | win::LBS_NOINTEGRALHEIGHT | win::WS_VSCROLL | win::WS_BORDER |
          win::WS_TABSTOP);
}

void DropList(platform::DialogTemplate& t, int id, int16_t x, int16_t y, int16_t cx, int16_t cy, bool editable) {
  Add(t, win::kComboBoxClass, id, "", x, y, cx, cy,
      (editable ? win::CBS_DROPDOWN | win::CBS_AUTOHSCROLL : win::CBS_DROPDOWNLIST) | win::WS_VSCROLL |
          win::WS_TABSTOP);
}

void Custom(platform::DialogTemplate& t, const char* className, int id, int16_t x, int16_t y, int16_t cx,
            int16_t cy) {
  Add(t, className, id, "", x, y, cx, cy, 0);
}

void RegisterItemClass(const char* className, win::WNDPROC proc, win::COLORREF background) {
  win::WNDCLASS wc;
  // An existing class is left as it is, including its procedure and background.
  if (win::GetClassInfo(className, &wc)) return;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = className;
  wc.background = background;
  win::RegisterClass(wc);
}

Dialog::~Dialog() {
  // Only a window that still exists is destroyed, such as a modeless one. Removing the property
  // first keeps Proc from reaching this half-destroyed object while the window is destroyed.
  if (hwnd_ && win::IsWindow(hwnd_)) {
    win::RemoveProp(hwnd_, kObjectProp);
    win::DestroyWindow(hwnd_);
  }
}

int Dialog::Run(const platform::DialogTemplate& t, win::HWND owner) {
  // The control classes must be registered before the template's items are created.
  win::RegisterControlClasses();
  const int result = win::DialogBoxIndirectParam(t, owner, &Dialog::Proc, win::LPARAM(this));
  // After the modal loop the window is gone, so hwnd_ is cleared and the destructor leaves it
  // alone.
  hwnd_ = nullptr;
  return result;
}

win::HWND Dialog::Create(const platform::DialogTemplate& t, win::HWND owner) {
  win::RegisterControlClasses();
  const win::HWND h = win::CreateDialogIndirectParam(t, owner, &Dialog::Proc, win::LPARAM(this));
  if (h) win::ShowWindow(h, win::SW_SHOW);
  return h;
}

void Dialog::Fill(int id, const std::vector<std::string>& texts, bool combo) const {
  // The reset means Fill replaces the contents rather than appending.
  Send(id, combo ? win::CB_RESETCONTENT : win::LB_RESETCONTENT);
  const win::UINT add = combo ? win::CB_ADDSTRING : win::LB_ADDSTRING;
  for (const std::string& text : texts) Send(id, add, 0, win::LPARAM(text.c_str()));
}

std::string Dialog::Selected(int id, bool combo) const {
  // A negative result means there is no current item.
  const win::LRESULT at = Send(id, combo ? win::CB_GETCURSEL : win::LB_GETCURSEL);
  if (at < 0) return "";
  const win::LRESULT length = Send(id, combo ? win::CB_GETLBTEXTLEN : win::LB_GETTEXTLEN, win::WPARAM(at));
  if (length < 0) return "";
  // One extra byte holds the terminator that the control writes; the resize then drops it.
  std::string text(size_t(length) + 1, '\0');
  Send(id, combo ? win::CB_GETLBTEXT : win::LB_GETTEXT, win::WPARAM(at), win::LPARAM(text.data()));
  text.resize(size_t(length));
  return text;
}

win::LRESULT Dialog::Proc(win::HWND h, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  // WM_INITDIALOG carries the Dialog pointer that Run or Create passed. It is bound before Init,
  // so Item and SetText already work there.
  if (msg == win::WM_INITDIALOG) {
    auto* self = reinterpret_cast<Dialog*>(lParam);
    self->hwnd_ = h;
    win::SetProp(h, kObjectProp, lParam);
    // Only top-level dialogs are centred; child dialogs keep their place.
    if (!(win::GetWindowLongPtr(h, win::GWL_STYLE) & win::WS_CHILD)) Centre(h);
    self->Init();
    return 1;
  }
  auto* self = reinterpret_cast<Dialog*>(win::GetProp(h, kObjectProp));
  // Messages before WM_INITDIALOG, and after WM_NCDESTROY has removed the property, reach no
  // object.
  if (!self) return 0;
  if (msg == win::WM_NCDESTROY) {
    win::RemoveProp(h, kObjectProp);
    self->hwnd_ = nullptr;
    return 0;
  }
  if (msg == win::WM_COMMAND) {
    const int id = win::LOWORD(wParam);
    if (self->Command(id, win::HIWORD(wParam))) return 1;
    // This is the fallback for IDOK and IDCANCEL that Command left unhandled.
    if (id == win::IDOK || id == win::IDCANCEL) {
      win::EndDialog(h, id);
      return 1;
    }
    return 0;
  }
  win::LRESULT result = 0;
  // A handled message that leaves its result at 0 is answered as 1, so the dialog manager still
  // sees it as handled. A handler therefore cannot report a handled 0.
  return self->Message(msg, wParam, lParam, &result) ? (result ? result : 1) : 0;
}

}  // namespace dialogs::kit
