// The memo and picture editors (see kxmemoed.h).
#include "runtime/toolkit/kxmemoed.h"

#include <cstring>

#include "platform/controls/controls.h"
#include "platform/win/icon.h"
#include "platform/win/paint.h"
#include "runtime/toolkit/kxpicture.h"
#include "runtime/toolkit/kxprint.h"

namespace kxmemoed {

TMemoEditor::TMemoEditor(fw::TMDIClient* parent, TKxEditorOwner* owner, const char* name, int16_t kind)
    : TOwnedEditor(owner, parent, name, kind) {
  // Removes horizontal scrolling from the memo's editor.
  Editor->Attr.Style &= ~(win::WS_HSCROLL | win::ES_AUTOHSCROLL);
}

bool TMemoEditor::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnCommand<kxrichedit::kCmReadText, &TMemoEditor::CmReadText>()};
  return table.Search(e) || TOwnedEditor::Find(e);
}

void TMemoEditor::SetupWindow() {
  TOwnedEditor::SetupWindow();
  win::SetWindowIcons(GetHandle(), "MMD_ICON");
}

void TMemoEditor::CleanupWindow() {
  // The owner hears of the close before the base cleanup runs.
  if (Owner) Owner->WindowClosed();
  TOwnedEditor::CleanupWindow();
}

void TMemoEditor::CmReadText() {
  // The editor carries out the read itself; the child is then marked modified whether or not the
  // text changed.
  Editor->SendMessage(win::WM_COMMAND, kxrichedit::kCmReadText);
  SetModified(true);
}

TImageEditor::TImageEditor(fw::TMDIClient* parent, TKxEditorOwner* owner, const char* name, int16_t kind,
                           TKxViewerSettings* settings)
    : TOwnedEditor(owner, parent, name, name, kind),
      Viewer(settings ? settings->MakeViewer(this, name) : new kxobject::TPictureViewer(this, name)) {
  ClientWnd = Viewer;
  // The caption is the text of string 50800 followed by the name.
  SetCaption(kxtexted::EditorCaption(50800, name).c_str());  // "Bildfenster - "
}

void TImageEditor::SetupWindow() {
  TOwnedEditor::SetupWindow();
  win::SetWindowIcons(GetHandle(), "PED_ICON");
}

TImageEditor::~TImageEditor() {
  // Unlike the memo editor, the owner is told on destruction rather than in CleanupWindow.
  if (Owner) Owner->WindowClosed();
}

void TImageEditor::Print(int32_t, const char* title) {
  kxobject::TPicturePrintOut printout(title, Viewer->Graphic.get());
  auto* client = dynamic_cast<kxmdi::TKxMdiClient*>(GetParent());
  // The local printer is used only when the parent is not a TKxMdiClient.
  kxobject::TKxPrinter own;
  (client ? client->Printer : own).Print(this, printout, true);
}

// --- TKxFilledFrame ---

bool TKxFilledFrame::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnWm<win::WM_SIZE, &TKxFilledFrame::EvSize>()};
  return table.Search(e) || fw::TFrameWindow::Find(e);
}

void TKxFilledFrame::EvSize(win::UINT, win::SIZE size) {
  // The default handling runs first, then the filler is sized to the new client size.
  DefaultProcessing();
  Fill(size);
}

void TKxFilledFrame::Fill(win::SIZE size) {
  // Does nothing before the filler exists or has a window.
  if (Filler && Filler->GetHandle())
    win::SetWindowPos(Filler->GetHandle(), win::HWND(), 0, 0, size.cx, size.cy,
                      win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_NOOWNERZORDER);
}

void TKxFilledFrame::CleanupWindow() {
  fw::TFrameWindow::CleanupWindow();
  // Here the owner is told after the base cleanup, not before it.
  if (Owner) Owner->WindowClosed();
}

// --- TKxSmallMemoEditor ---

TKxSmallMemoEditor::TKxSmallMemoEditor(fw::TWindow* parent, TKxEditorOwner* owner, const char* title)
    : TKxFilledFrame(parent, owner, title), Editor(new kxrichedit::TKxRichEdit(this, kEditorId, "", 0, 0, 0, 0)) {
  Editor->Attr.Style &= ~win::WS_BORDER;
  Filler = Editor;
}

void TKxSmallMemoEditor::SetupWindow() {
  TKxFilledFrame::SetupWindow();
  win::SetWindowIcons(GetHandle(), "MMD_ICON");
  // Falls back to 96 dots per inch when no device context is available.
  int dpi = 96;
  if (win::HDC dc = win::GetDC(GetHandle())) {
    dpi = dc->GetDeviceCaps(win::LOGPIXELSY);
    win::ReleaseDC(GetHandle(), dc);
  }
  Font = win::LOGFONT{};
  // Sets a 10-point character height: at 96 dpi MulDiv(10, 96, 72) rounds to 13, so lfHeight is
  // -13; at 120 dpi it is -17.
  Font.lfHeight = -win::MulDiv(10, dpi, 72);
  Font.lfWeight = win::FW_NORMAL;
  std::strcpy(Font.lfFaceName, "Arial");
  Editor->SendMessage(win::WM_SETFONT, reinterpret_cast<win::WPARAM>(&Font), 1);
  win::RECT client{};
  win::GetClientRect(GetHandle(), &client);
  // The editor fills the client area at once instead of waiting for the first WM_SIZE.
  Fill({client.right, client.bottom});
}

void TKxSmallMemoEditor::CleanupWindow() {
  TKxFilledFrame::CleanupWindow();
  Font = win::LOGFONT{};
}

}  // namespace kxmemoed
