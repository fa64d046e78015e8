// The memo edit and the memo button: loading, registering and handing over
// the memo text.
#include "runtime/forms/maskctlmemo.h"

#include "platform/controls/controls.h"
#include "platform/controls/richedit.h"
#include "platform/framework/mdi.h"
#include "platform/win/window.h"
#include "runtime/data/zetstream.h"
#include "runtime/forms/maskmemo.h"
#include "runtime/output/formtext.h"

namespace forms {

namespace {

constexpr win::DWORD kRichEditStyle =
    win::WS_CHILD | win::WS_VISIBLE | win::WS_VSCROLL | win::ES_MULTILINE | win::ES_AUTOVSCROLL;
constexpr int16_t kMemoEditorKind = 9;
constexpr int32_t kNameChars = 255;

dataviews::TDataSource* SourceOf(const TMaskElement* element) { return element ? element->GetDataSource() : nullptr; }

std::string FieldOf(const TMaskElement* element) {
  const auto* field = dynamic_cast<const TMaskField*>(element);
  return field ? field->FieldNameText() : std::string();
}

// Replaces the rich edit's text by the field's memo (the registered view's
// text, else the stored one). A memo that cannot be read leaves the edit
// empty (no other record's text stays in it) and shows the engine's error
// through the host.
void LoadMemo(const TMaskElement* element, kxrichedit::TKxRichEdit& edit, TMaskCtlHost* host) {
  dataviews::TDataSource* source = SourceOf(element);
  if (!source) return;
  std::unique_ptr<reports::TFormattedText> text = source->GetMemoText(FieldOf(element).c_str());
  const bool read = text != nullptr;
  if (!read) text = std::make_unique<reports::TFormattedText>();
  kxobject::TMemStream stream(256, 256);
  text->SaveToStream(stream, false);
  stream.Seek(0);
  edit.LoadFromStream(stream, false);
  edit.SendMessage(win::EM_SETMODIFY, 0);
  if (!read && host) host->ShowEngineError(dataviews::kCaptionSourceFailure);
}

// Whether the memo element lets its text be saved as a file: its display
// flag, handed to the rich edit's CanSaveText (1 for an element without one).
uint8_t CanSaveTextOf(const TMaskElement* element) {
  const auto* memo = dynamic_cast<const TCaptionedField*>(element);
  return memo ? memo->GetDisplayFlag() : 1;
}

// The text colour of the rich edit's default format or of all its text.
void SetTextColor(kxrichedit::TKxRichEdit& edit, win::WPARAM target, win::COLORREF color) {
  win::CHARFORMAT format;
  format.dwMask = win::CFM_COLOR;
  format.crTextColor = color;
  edit.SendMessage(win::EM_SETCHARFORMAT, target, win::LPARAM(&format));
}

// Rule 4: a text still pending from view goes into the pending record now,
// and the data source forgets the view.
void WritePendingMemo(const TMaskElement* element, dataviews::TDataSource::IMemoView* view) {
  dataviews::TDataSource* source = SourceOf(element);
  const std::string field = FieldOf(element);
  if (!source || !source->IsMemoView(field.c_str(), view)) return;
  if (source->GetMode() != dataviews::kBrowsing) {
    dataviews::TZetMemoStream stream(source->GetTableHandle(), field.c_str(), dataviews::kZetWrite);
    if (stream.Status == 0) view->WriteText(stream);
    stream.Close();
  }
  source->SetMemoView(field.c_str(), nullptr);
}

}  // namespace

// --- TMemoEdit ---

TMemoEdit::TMemoEdit(fw::TWindow* parent, int id, int left, int top, int right, int bottom, TMaskElement* element)
    : TMaskSubWnd(parent, id, nullptr, left, top, right, bottom, element),
      RichEdit(new kxrichedit::TKxRichEdit(this, kRichEditId, "", 0, 0, 0, 0)) {
  RichEdit->Attr.Style = kRichEditStyle;
  RichEdit->Attr.ExStyle = 0;
  RichEdit->SetAutoCreate(true);
  RichEdit->CanSaveText = CanSaveTextOf(element);
  RichEdit->TextLimit = kMemoTextLimit;
  Options |= kOptionDeferHidden;
}

TMemoEdit::~TMemoEdit() { WritePendingMemo(Element, this); }

bool TMemoEdit::IsModified() { return RichEdit->GetHandle() && RichEdit->SendMessage(win::EM_GETMODIFY) != 0; }

void TMemoEdit::SetReadOnly(bool readOnly) {
  RichEdit->SendMessage(win::EM_SETREADONLY, readOnly);
  // The style carries the state too: the rich edit's IsReadOnly reads it.
  const auto style = win::DWORD(win::GetWindowLongPtr(RichEdit->GetHandle(), win::GWL_STYLE));
  win::SetWindowLongPtr(RichEdit->GetHandle(), win::GWL_STYLE,
                        readOnly ? style | win::ES_READONLY : style & ~win::ES_READONLY);
}

void TMemoEdit::ShowLook() {
  if (!RichEdit->GetHandle()) return;
  // The focus itself, not a record of its notifications: a commit (a move,
  // a new record) leaves a focused memo taking input, and it stays white.
  const bool editing = win::GetFocus() == RichEdit->GetHandle() && !RichEdit->IsReadOnly();
  SetChildBackground(editing || !Element ? win::RGB(255, 255, 255) : Element->GetColor());
  SetTextColor(*RichEdit, win::SCF_ALL, editing || !Element ? win::RGB(0, 0, 0) : Element->GetFontColor());
}

bool TMemoEdit::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnNotify<kRichEditId, win::EN_SETFOCUS, &TMemoEdit::EnFocusChanged>(),
      fw::OnNotify<kRichEditId, win::EN_KILLFOCUS, &TMemoEdit::EnFocusChanged>(),
  };
  return table.Search(e) || TMaskSubWnd::Find(e);
}

void TMemoEdit::EnFocusChanged() {
  ShowLook();
  DefaultProcessing();
}

bool TMemoEdit::Commit(bool run) {
  if (!TMaskSubWnd::Commit(run)) return false;
  ShowLook();
  return true;
}

void TMemoEdit::UpdateReadOnly(int32_t mode) {
  if (!RichEdit->GetHandle()) return;
  SetReadOnly(!CanEdit(mode));
  ShowLook();
}

void TMemoEdit::UpdateLook() {
  TMaskSubWnd::UpdateLook();
  ShowLook();
}

void TMemoEdit::UpdateFont() {
  TMaskSubWnd::UpdateFont();
  if (RichEdit->GetHandle() && Element) SetTextColor(*RichEdit, win::SCF_DEFAULT, Element->GetFontColor());
}

bool TMemoEdit::Transfer(int direction) {
  if (RichEdit->GetHandle() && Element) {
    dataviews::TDataSource* source = SourceOf(Element);
    const std::string field = FieldOf(Element);
    if (direction == kToControl && !(source && source->IsMemoView(field.c_str(), this))) LoadMemo(Element, *RichEdit, GetHost());
    if (direction == kToField && source && IsModified()) source->SetMemoView(field.c_str(), this);
  }
  TMaskSubWnd::Transfer(direction);
  return true;
}

void TMemoEdit::SetupWindow() {
  // The base gives the rich edit the record's state (read-only while the
  // host browses).
  TMaskSubWnd::SetupWindow();
  UpdateLook();
}

void TMemoEdit::CleanupWindow() {
  WritePendingMemo(Element, this);
  TMaskSubWnd::CleanupWindow();
}

void TMemoEdit::WriteText(kxobject::TKxStream& stream) { RichEdit->WriteToStream(stream); }

// --- TMemoButton ---

TMemoButton::TMemoButton(fw::TWindow* parent, int id, int left, int top, int right, int bottom, TMaskElement* element)
    : TWindowButton(parent, id, left, top, right - left, bottom - top, element) {}

TMemoButton::~TMemoButton() { LetGo(); }

void TMemoButton::LetGo() {
  // The editor's own cleanup cannot tell the button any more once the
  // editor is being deleted: its text is kept here first.
  if (fw::TWindow* editor = GetWindow()) {
    WindowClosed();
    delete editor;
  }
  WritePendingMemo(Element, this);
  WritePendingMemo(Element, dynamic_cast<TMemoField*>(Element));
}

kxmemoed::TMemoEditor* TMemoButton::GetMemoEditor() const { return dynamic_cast<kxmemoed::TMemoEditor*>(GetWindow()); }

kxrichedit::TKxRichEdit* TMemoButton::GetEditor() const {
  kxmemoed::TMemoEditor* editor = GetMemoEditor();
  return editor ? editor->Editor : nullptr;
}

void TMemoButton::Click() {
  if (GetWindow()) {
    if (GetWindow()->GetHandle()) win::SetFocus(GetWindow()->GetHandle());
    return;
  }
  TMaskCtlHost* host = GetHost();
  const win::HWND clientHandle = host ? host->GetMdiClient() : win::HWND();
  auto* client = dynamic_cast<fw::TMDIClient*>(fw::TWindow::FromHandle(clientHandle));
  if (!client) return;
  std::string caption;
  if (dataviews::TDataSource* source = SourceOf(Element))
    caption = std::string(source->GetName()).substr(0, kNameChars);
  caption += GetCaption();
  auto* editor = new kxmemoed::TMemoEditor(client, this, caption.c_str(), kMemoEditorKind);
  editor->Editor->CanSaveText = CanSaveTextOf(Element);
  editor->Editor->TextLimit = kMemoTextLimit;
  OpenWindow(editor);
}

void TMemoButton::UpdateReadOnly(int32_t mode) {
  if (kxrichedit::TKxRichEdit* edit = GetEditor(); edit && edit->GetHandle())
    edit->SendMessage(win::EM_SETREADONLY, !CanEdit(mode));
}

bool TMemoButton::Transfer(int direction) {
  TMaskCtl::Transfer(direction);
  kxrichedit::TKxRichEdit* edit = GetEditor();
  dataviews::TDataSource* source = SourceOf(Element);
  auto* memo = dynamic_cast<TMemoField*>(Element);
  if (!edit || !edit->GetHandle() || !source || !memo) return true;
  const std::string field = FieldOf(Element);
  if (direction == kToControl && !source->IsMemoView(field.c_str(), this)) {
    if (source->IsMemoView(field.c_str(), memo)) source->SetMemoView(field.c_str(), this);
    LoadMemo(Element, *edit, GetHost());
  }
  if (direction == kToField && edit->SendMessage(win::EM_GETMODIFY)) source->SetMemoView(field.c_str(), this);
  return true;
}

void TMemoButton::WindowClosed() {
  kxrichedit::TKxRichEdit* edit = GetEditor();
  dataviews::TDataSource* source = SourceOf(Element);
  auto* memo = dynamic_cast<TMemoField*>(Element);
  const std::string field = FieldOf(Element);
  const bool keep = edit && edit->GetHandle() && memo && source &&
                    (edit->SendMessage(win::EM_GETMODIFY) || source->IsMemoView(field.c_str(), this));
  if (keep) {
    kxobject::TMemStream stream(1024, 1024);
    edit->WriteToStream(stream);
    stream.Seek(0);
    auto text = std::make_unique<reports::TFormattedText>(100, 100);
    text->LoadFromStream(stream, false);
    memo->SetFormattedMemo(std::move(text));
  }
  TWindowButton::WindowClosed();
  if (keep) source->SetMemoView(field.c_str(), memo);
}

void TMemoButton::CleanupWindow() {
  LetGo();
  TWindowButton::CleanupWindow();
}

void TMemoButton::WriteText(kxobject::TKxStream& stream) {
  if (kxrichedit::TKxRichEdit* edit = GetEditor()) {
    edit->WriteToStream(stream);
    return;
  }
  if (auto* memo = dynamic_cast<TMemoField*>(Element); memo && memo->GetFormattedMemo())
    memo->GetFormattedMemo()->SaveToStream(stream, false);
}

}  // namespace forms
