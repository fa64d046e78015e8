// The picture controls of a form (see maskctlpict.h).
#include "runtime/forms/maskctlpict.h"

#include <memory>
#include <string>

#include "platform/win/mdi.h"
#include "platform/win/window.h"
#include "runtime/forms/maskmemo.h"
#include "runtime/toolkit/kxstring.h"

namespace forms {

namespace {

using dataviews::TBlob;

constexpr win::DWORD kPictureStyle = 0x50000000;  // WS_CHILD | WS_VISIBLE
// The data source's name is cut to this many characters before the editor caption appends "." and
// the button's window text.
constexpr size_t kSourceNameLength = 255;

// The picture field a control shows: the data source (the host's, else the
// form's; the form's while the host is going) and the field name.
struct TPictureSlot {
  dataviews::TDataSource* source = nullptr;
  const char* name = nullptr;
  // A slot is usable only with both a source and a field name, and every method checks it before
  // it touches the source.
  explicit operator bool() const { return source && name; }
};

// Returns an empty slot when the element is not a TMaskField; otherwise it takes the host's data
// source when the host has one, else the field's own.
TPictureSlot SlotOf(const TMaskCtl& ctl) {
  const auto* field = dynamic_cast<const TMaskField*>(ctl.GetElement());
  if (!field) return {};
  TMaskCtlHost* host = ctl.GetHost();
  dataviews::TDataSource* source = host && host->GetDataSource() ? host->GetDataSource() : field->GetDataSource();
  return {source, field->FieldNameText().c_str()};
}

}  // namespace

// --- TMaskPicture ---

TMaskPicture::TMaskPicture(fw::TWindow* parent, int id, int left, int top, int right, int bottom,
                           TMaskElement* element)
    : TMaskSubWnd(parent, id, nullptr, left, top, right, bottom, element),
      Viewer(new TZetPictureViewer(this, dynamic_cast<TPictureField*>(element), nullptr)) {
  Attr.Style = kPictureStyle;
  Options |= kOptionDeferHidden;
  // The viewer starts read-only; UpdateReadOnly lifts that only when the host's record mode lets
  // this control edit.
  Viewer->SetReadOnly(true);
  Viewer->SetShowsFocus(true);
}

// Clears the field's pending picture only when it is this viewer's value, so the data source keeps
// no pointer into a viewer that dies with the control, while another control's registration stays.
TMaskPicture::~TMaskPicture() {
  if (const TPictureSlot slot = SlotOf(*this); slot && slot.source->IsBlob(slot.name, Viewer->GetValue()))
    slot.source->SetBlob(slot.name, nullptr);
}

bool TMaskPicture::Find(fw::TEventInfo& e) {
  switch (e.msg) {
    case win::WM_CUT:
    case win::WM_COPY:
    case win::WM_PASTE:
    case win::WM_CLEAR:
      // Clipboard commands go to the viewer's window; they count as handled even while the viewer
      // has no window yet, and the result is then left as it was.
      if (Viewer->GetHandle()) e.result = win::SendMessage(Viewer->GetHandle(), e.msg, e.wParam, e.lParam);
      return true;
    default: return TMaskSubWnd::Find(e);
  }
}

void TMaskPicture::UpdateReadOnly(int32_t mode) { Viewer->SetReadOnly(!CanEdit(mode)); }

bool TMaskPicture::Transfer(int direction) {
  if (const TPictureSlot slot = SlotOf(*this)) {
    // Skipped while the viewer's value is the registered pending picture, so a refresh keeps the
    // unwritten change; otherwise the viewer takes ownership of a fresh blob from the source.
    if (direction == kToControl && !slot.source->IsBlob(slot.name, Viewer->GetValue())) {
      Viewer->SetValue(std::unique_ptr<TBlob>(slot.source->GetBlob(slot.name)));
      // A freshly loaded picture is unmodified, so the next transfer to the field does not
      // register it.
      Viewer->Modified = 0;
    } else if (direction == kToField && Viewer->Modified) {
      // The viewer's own value is registered as pending, not a copy; the data source writes it
      // with the record.
      slot.source->SetBlob(slot.name, Viewer->GetValue());
    }
  }
  return TMaskSubWnd::Transfer(direction);
}

void TMaskPicture::UpdateLook() {
  TMaskSubWnd::UpdateLook();
  if (!Element) return;
  Viewer->Background = Element->GetColor();
  const auto* field = dynamic_cast<const TMaskField*>(Element);
  // Only a field element with style flag 4 gets a placeholder: for a field named "Foto" it is
  // "<Foto>", otherwise the text is empty.
  const bool placeholder = field && (Element->GetStyleFlags() & kPlaceholderFlag);
  Viewer->SetPlaceholder(placeholder ? "<" + field->FieldNameText() + ">" : "", ElementFont(),
                         Element->GetFontColor());
}

// --- TImageButton ---

TImageButton::TImageButton(fw::TWindow* parent, int id, int x, int y, int w, int h, TMaskElement* element)
    : TWindowButton(parent, id, x, y, w, h, element) {}

// Closing the editor first lets KeepEditorPicture run while the element and the editor's viewer
// still exist.
TImageButton::~TImageButton() { CloseOpenedWindow(); }

bool TImageButton::Find(fw::TEventInfo& e) {
  // A command with code 0 and this button's own id is taken as a click. The kCmActivateWindow id
  // is left to the base, since Clicked dispatches that command to bring an open editor forward. A
  // probe is answered without clicking.
  if (e.msg == win::WM_COMMAND && e.code == 0 && e.id == int(win::LOWORD(uint32_t(Attr.Id))) &&
      e.id != int(win::LOWORD(uint32_t(kCmActivateWindow)))) {
    if (!e.probe) Clicked();
    return true;
  }
  return TWindowButton::Find(e);
}

TZetPictureViewer* TImageButton::EditorViewer() const {
  const auto* editor = dynamic_cast<const kxmemoed::TImageEditor*>(GetWindow());
  return editor ? dynamic_cast<TZetPictureViewer*>(editor->Viewer) : nullptr;
}

void TImageButton::Clicked() {
  // With an editor already open, a click activates it instead of opening a second one.
  if (GetWindow()) {
    fw::TEventInfo activate;
    activate.msg = win::WM_COMMAND;
    activate.id = kCmActivateWindow;
    Dispatch(activate);
    return;
  }
  TMaskCtlHost* host = GetHost();
  auto* client = host ? dynamic_cast<fw::TMDIClient*>(fw::TWindow::FromHandle(host->GetMdiClient())) : nullptr;
  if (!client) return;
  const TPictureSlot slot = SlotOf(*this);
  // Without a slot the caption starts with the "." itself.
  std::string caption = slot ? std::string(slot.source->GetName()).substr(0, kSourceNameLength) : "";
  caption += "." + win::GetWindowText(GetHandle());
  auto* editor = new kxmemoed::TImageEditor(client, this, caption.c_str(), kEditorKind,
                                            dynamic_cast<kxmemoed::TKxViewerSettings*>(Element));
  // The viewer is invalidated only when OpenWindow reports success and the editor holds a picture
  // viewer.
  if (OpenWindow(editor) && EditorViewer()) EditorViewer()->Invalidate();
}

void TImageButton::UpdateReadOnly(int32_t mode) {
  if (TZetPictureViewer* viewer = EditorViewer()) viewer->SetReadOnly(!CanEdit(mode));
}

bool TImageButton::Transfer(int direction) {
  const TPictureSlot slot = SlotOf(*this);
  auto* field = dynamic_cast<TPictureField*>(Element);
  TZetPictureViewer* viewer = EditorViewer();
  // Reloads only while an editor is open and its value is not the registered one. A picture the
  // element kept from a closed editor wins and is copied, so the element keeps its own; otherwise
  // a fresh blob comes from the source.
  if (slot && field && direction == kToControl && viewer && !slot.source->IsBlob(slot.name, viewer->GetValue())) {
    const TBlob* kept = field->GetPicture();
    viewer->SetValue(std::unique_ptr<TBlob>(kept ? new TBlob(*kept) : slot.source->GetBlob(slot.name)));
  } else if (slot && field && direction == kToField) {
    // A modified editor value wins. Otherwise the element's kept picture is registered, so a
    // picture kept after the editor closed still reaches the record. With neither, nothing is
    // registered.
    TBlob* picture = viewer && viewer->Modified ? viewer->GetValue() : field->GetPicture();
    if (picture) {
      slot.source->SetBlob(slot.name, picture);
      if (viewer) viewer->Modified = 0;
      Invalidate();
    }
  }
  // The base transfer runs in every case, and the result is always true.
  TWindowButton::Transfer(direction);
  return true;
}

// First registers any change; then, when the editor's value is the registered picture, ClearValue
// moves it out of the viewer into the element, so the registration still points at a live picture
// once the editor is gone.
void TImageButton::KeepEditorPicture() {
  Transfer(kToField);
  const TPictureSlot slot = SlotOf(*this);
  auto* field = dynamic_cast<TPictureField*>(Element);
  TZetPictureViewer* viewer = EditorViewer();
  if (slot && field && viewer && slot.source->IsBlob(slot.name, viewer->GetValue()))
    field->SetPicture(viewer->ClearValue());
}

void TImageButton::WindowClosed() {
  // This runs before the base handles the close, while EditorViewer can still find the viewer.
  if (GetWindow()) KeepEditorPicture();
  TWindowButton::WindowClosed();
}

void TImageButton::CloseOpenedWindow() {
  if (GetWindow()) KeepEditorPicture();
  TWindowButton::CloseOpenedWindow();
}

// --- TKxSmallImageEditor ---

TKxSmallImageEditor::TKxSmallImageEditor(fw::TWindow* parent, kxmemoed::TKxEditorOwner* owner, TPictureField* element,
                                         const char* title)
    : kxmemoed::TKxFilledFrame(parent, owner, title), Viewer(new TZetPictureViewer(this, element, nullptr)) {
  // The frame fills its client area with the picture viewer.
  Filler = Viewer;
}

}  // namespace forms
