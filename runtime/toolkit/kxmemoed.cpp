// The memo and picture editors (see kxmemoed.h).
#include "runtime/toolkit/kxmemoed.h"

#include "platform/controls/controls.h"
#include "runtime/toolkit/kxpicture.h"
#include "runtime/toolkit/kxprint.h"

namespace kxmemoed {

TMemoEditor::TMemoEditor(fw::TMDIClient* parent, TKxEditorOwner* owner, const char* name, int16_t kind)
    : TOwnedEditor(owner, parent, name, kind) {
  Editor->Attr.Style &= ~(win::WS_HSCROLL | win::ES_AUTOHSCROLL);
}

bool TMemoEditor::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnCommand<kxrichedit::kCmReadText, &TMemoEditor::CmReadText>()};
  return table.Search(e) || TOwnedEditor::Find(e);
}

void TMemoEditor::CleanupWindow() {
  if (Owner) Owner->WindowClosed();
  TOwnedEditor::CleanupWindow();
}

void TMemoEditor::CmReadText() {
  Editor->SendMessage(win::WM_COMMAND, kxrichedit::kCmReadText);
  SetModified(true);
}

TImageEditor::TImageEditor(fw::TMDIClient* parent, TKxEditorOwner* owner, const char* name, int16_t kind,
                           TKxViewerSettings* settings)
    : TOwnedEditor(owner, parent, name, name, kind),
      Viewer(settings ? settings->MakeViewer(this, name) : new kxobject::TPictureViewer(this, name)) {
  ClientWnd = Viewer;
  SetCaption(kxtexted::EditorCaption(50800, name).c_str());  // "Bildfenster - "
}

TImageEditor::~TImageEditor() {
  if (Owner) Owner->WindowClosed();
}

void TImageEditor::Print(int32_t, const char* title) {
  kxobject::TPicturePrintOut printout(title, Viewer->Graphic.get());
  auto* client = dynamic_cast<kxmdi::TKxMdiClient*>(GetParent());
  kxobject::TKxPrinter own;
  (client ? client->Printer : own).Print(this, printout, true);
}

}  // namespace kxmemoed
