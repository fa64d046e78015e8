// TDialog and the control objects (see dialog.h).
#include "platform/framework/dialog.h"

#include <algorithm>
#include <cstring>

#include "platform/dialogs/provider.h"

namespace fw {

TDialog::TDialog(TWindow* parent, const platform::ResId& resource) : TWindow(parent), resource_(resource) {
  // DoCreate takes only WS_BORDER from this style; every other style bit comes from the template.
  Attr.Style = win::WS_POPUP | win::WS_VISIBLE;
}

bool TDialog::Find(TEventInfo& e) {
  static const TResponseTable table{OnCommand<win::IDOK, &TDialog::CmOk>(),
                                    OnCommand<win::IDCANCEL, &TDialog::CmCancel>()};
  return table.Search(e) || TWindow::Find(e);
}

HWND TDialog::DoCreate(HWND parent, bool hidden) {
  platform::DialogTemplate t;
  // A missing template gives a null handle, which is how creation reports the failure.
  if (!platform::LoadDialogTemplate(resource_, t)) return nullptr;
  // A hidden creation strips WS_VISIBLE from the template's own style as well.
  if (hidden) t.style &= ~win::WS_VISIBLE;
  t.style |= Attr.Style & win::WS_BORDER;  // a border the owner asks for besides the template's
  return win::CreateDialogIndirectParam(t, parent, nullptr, 0);
}

LRESULT TDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case win::WM_CREATE: return DefaultProcessing();  // the controls come later: set up on WM_INITDIALOG
    case win::WM_INITDIALOG: {
      RunSetup();
      return DefaultProcessing();
    }
    // The close box goes the same way as Cancel, so it neither asks CanClose nor transfers data.
    case win::WM_CLOSE: CmCancel(); return 0;
  }
  return TWindow::WindowProc(msg, wParam, lParam);
}

// A true answer means the dialog manager consumed the message, and the message goes no further.
bool TDialog::PreProcessMsg(win::MSG& msg) { return win::IsDialogMessage(GetHandle(), &msg); }

void TDialog::CmOk() {
  if (!CanClose()) return;
  // The transfer runs before Destroy, while the controls still exist to read from.
  TransferData(TTransferDirection::GetData);
  Destroy(win::IDOK);
}

void TDialog::CmCancel() { Destroy(win::IDCANCEL); }

TControl::TControl(TWindow* parent, int id, const char* text, int x, int y, int w, int h, const char* className,
                   win::DWORD style)
    : TWindow(parent, text), className_(className) {
  // Both constructors register the control classes before any window of this object can be
  // created.
  win::RegisterControlClasses();
  Attr.Style = win::WS_CHILD | win::WS_VISIBLE | style;
  Attr.X = x, Attr.Y = y, Attr.W = w, Attr.H = h;
  Attr.Id = id;
}

bool TControl::Find(TEventInfo& e) {
  if (e.msg != win::WM_PAINT) return TWindow::Find(e);
  // A probe only reports that WM_PAINT is taken; the class paints only on a real dispatch.
  if (!e.probe) e.result = DefaultProcessing();
  return true;
}

TControl::TControl(TWindow* parent, int resourceId, const char* className)
    : TWindow(parent, resourceId), className_(className) {
  win::RegisterControlClasses();
}

namespace {

// A text control's part of the transfer buffer: limit bytes, NUL included.
size_t TransferText(HWND hwnd, int limit, void* data, TTransferDirection direction) {
  // A limit of 0 or less gives the control no part of the buffer.
  if (limit <= 0) return 0;
  char* text = static_cast<char*>(data);
  if (direction == TTransferDirection::GetData) {
    win::GetWindowText(hwnd, text, limit);
  } else if (direction == TTransferDirection::SetData) {
    // strnlen caps the read at limit - 1, so a slot without a NUL is never overrun. With limit 10,
    // at most 9 characters reach the control.
    win::SetWindowText(hwnd, std::string(text, strnlen(text, size_t(limit - 1))));
  }
  // Every direction answers limit, so the buffer offset advances by the same amount whether the
  // transfer gets, sets or only sizes.
  return size_t(limit);
}

}  // namespace

TStatic::TStatic(TWindow* parent, int id, const char* text, int x, int y, int w, int h, int textLimit)
    : TControl(parent, id, text, x, y, w, h, win::kStaticClass, 0), textLimit_(textLimit) {}

TStatic::TStatic(TWindow* parent, int resourceId, int textLimit)
    : TControl(parent, resourceId, win::kStaticClass), textLimit_(textLimit) {}

size_t TStatic::Transfer(void* data, TTransferDirection direction) {
  return TransferText(GetHandle(), textLimit_, data, direction);
}

TButton::TButton(TWindow* parent, int id, const char* text, int x, int y, int w, int h, bool isDefault)
    : TControl(parent, id, text, x, y, w, h, win::kButtonClass,
               win::WS_TABSTOP | (isDefault ? win::BS_DEFPUSHBUTTON : win::BS_PUSHBUTTON)) {}

TButton::TButton(TWindow* parent, int resourceId) : TControl(parent, resourceId, win::kButtonClass) {}

bool TButton::Find(TEventInfo& e) {
  // A non-zero lParam marks a notification from a control window rather than a menu or accelerator
  // command. A probe never calls BNClicked, and a false answer from BNClicked leaves the event to
  // TControl::Find.
  if (e.msg == win::WM_COMMAND && e.code == win::BN_CLICKED && e.id == Attr.Id && e.lParam && !e.probe &&
      BNClicked())
    return true;
  return TControl::Find(e);
}

TCheckBox::TCheckBox(TWindow* parent, int id, const char* text, int x, int y, int w, int h, win::DWORD kind)
    : TControl(parent, id, text, x, y, w, h, win::kButtonClass, win::WS_TABSTOP | kind) {
  EnableTransfer();
}

TCheckBox::TCheckBox(TWindow* parent, int id, const char* text, int x, int y, int w, int h)
    : TCheckBox(parent, id, text, x, y, w, h, win::BS_AUTOCHECKBOX) {}

TCheckBox::TCheckBox(TWindow* parent, int resourceId) : TControl(parent, resourceId, win::kButtonClass) {
  EnableTransfer();
}

size_t TCheckBox::Transfer(void* data, TTransferDirection direction) {
  // The state starts at 0, and the answer is always 2 bytes whatever the direction.
  uint16_t state = 0;
  if (direction == TTransferDirection::GetData) {
    state = GetCheck();
    std::memcpy(data, &state, sizeof state);
  } else if (direction == TTransferDirection::SetData) {
    std::memcpy(&state, data, sizeof state);
    SetCheck(state);
  }
  return sizeof state;
}

TRadioButton::TRadioButton(TWindow* parent, int id, const char* text, int x, int y, int w, int h)
    : TCheckBox(parent, id, text, x, y, w, h, win::BS_AUTORADIOBUTTON) {}

TEdit::TEdit(TWindow* parent, int id, const char* text, int x, int y, int w, int h, int textLimit)
    : TControl(parent, id, text, x, y, w, h, win::kEditClass, win::WS_TABSTOP | win::WS_BORDER | win::ES_AUTOHSCROLL),
      textLimit_(textLimit) {
  EnableTransfer();
}

TEdit::TEdit(TWindow* parent, int resourceId, int textLimit)
    : TControl(parent, resourceId, win::kEditClass), textLimit_(textLimit) {
  EnableTransfer();
}

void TEdit::SetupWindow() {
  TControl::SetupWindow();
  // A limit of n allows n - 1 characters, leaving room for the NUL in the n-byte transfer slot.
  if (textLimit_ > 0) SendMessage(win::EM_LIMITTEXT, WPARAM(textLimit_ - 1));
}

size_t TEdit::Transfer(void* data, TTransferDirection direction) {
  return TransferText(GetHandle(), textLimit_, data, direction);
}

namespace {

int ExecuteFileQuestion(TWindow* parent, TOpenSaveData& data, const char* title, bool save) {
  dialogs::OpenFileRequest request;
  request.owner = parent ? parent->GetHandle() : HWND();
  request.title = title ? title : "";
  request.filter = data.Filter;
  request.initialDir = data.InitialDir ? data.InitialDir : "";
  request.fileName = data.FileName ? data.FileName.get() : "";
  request.flags = data.Flags;
  // On cancel the file-name buffer is left untouched.
  if (!(save ? dialogs::AskSaveFile(request) : dialogs::AskOpenFile(request))) return win::IDCANCEL;
  // Without a buffer or with MaxPath 0 the answer is still IDOK, but nothing is copied.
  if (data.FileName && data.MaxPath > 0) {
    // Example: MaxPath 8 and a 12-character path copy 7 characters and put the NUL at index 7.
    const size_t n = std::min(request.chosen.size(), size_t(data.MaxPath - 1));
    std::memcpy(data.FileName.get(), request.chosen.data(), n);
    data.FileName[n] = 0;
  }
  return win::IDOK;
}

}  // namespace

int ExecuteFileOpen(TWindow* parent, TOpenSaveData& data, const char* title) {
  return ExecuteFileQuestion(parent, data, title, false);
}

int ExecuteFileSave(TWindow* parent, TOpenSaveData& data, const char* title) {
  return ExecuteFileQuestion(parent, data, title, true);
}

TListBox::TListBox(TWindow* parent, int id, int x, int y, int w, int h)
    : TControl(parent, id, nullptr, x, y, w, h, win::kListBoxClass,
               win::WS_TABSTOP | win::WS_BORDER | win::LBS_NOTIFY) {}

TListBox::TListBox(TWindow* parent, int resourceId) : TControl(parent, resourceId, win::kListBoxClass) {}

int TListBox::AddString(const char* text) {
  // A null text is added as an empty string; the answer is the list box's reply, the new index or
  // an error code.
  return int(win::SendMessage(GetHandle(), win::LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

int TListBox::GetCount() const { return int(win::SendMessage(GetHandle(), win::LB_GETCOUNT)); }
int TListBox::GetSelIndex() const { return int(win::SendMessage(GetHandle(), win::LB_GETCURSEL)); }
int TListBox::SetSelIndex(int index) {
  // The intptr_t cast sign-extends a negative index, so -1 reaches the list box as all ones.
  return int(win::SendMessage(GetHandle(), win::LB_SETCURSEL, WPARAM(intptr_t(index))));
}

std::string TListBox::GetString(int index) const {
  const LRESULT n = win::SendMessage(GetHandle(), win::LB_GETTEXTLEN, WPARAM(index));
  // A negative length (an invalid index) gives an empty string.
  if (n < 0) return {};
  // One extra byte holds the NUL that LB_GETTEXT writes; the resize then trims it.
  std::string text(size_t(n) + 1, '\0');
  win::SendMessage(GetHandle(), win::LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(n));
  return text;
}

void TListBox::ClearList() { win::SendMessage(GetHandle(), win::LB_RESETCONTENT); }

}  // namespace fw
