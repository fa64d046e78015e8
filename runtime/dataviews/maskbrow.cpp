// The embedded browser (see maskbrow.h).
#include "runtime/dataviews/maskbrow.h"

#include "runtime/forms/maskconn.h"

namespace dataviews {

namespace {

// Makes the control of a browser element.
class TBrowserCtlFactory : public forms::TMaskCtlFactory {
 public:
  TBrowserCtlFactory() : forms::TMaskCtlFactory(&forms::RootCtlFactory(), true) {}
  forms::TMaskCtl* Create(fw::TWindow* parent, forms::TMaskElement* element) override {
    return element->GetRecordCode() == kCodeBrowser ? new TMaskBrowser(parent, element) : nullptr;
  }
};

const char* SourceName(const forms::TMaskElement* element) {
  const auto* connection = dynamic_cast<const forms::TConnectionField*>(element);
  return connection && connection->GetLinkName() ? connection->GetLinkName() : "";
}

forms::TMask* SubForm(forms::TMaskElement* element) {
  auto* connection = dynamic_cast<forms::TConnectionField*>(element);
  return connection ? &connection->GetSubForm() : nullptr;
}

}  // namespace

uint16_t BrowserPermissions(uint16_t style, bool shared, uint16_t formPermissions) {
  const uint16_t bits = uint16_t(((style >> 4) & 7) | kPermitNavigate);
  return shared ? uint16_t(bits & formPermissions) : bits;
}

uint32_t BrowserDisplayFlags(uint16_t style) {
  return style & (kBrowseHeader | kBrowseButtons | kBrowseMarkers | kBrowseSizing);
}

void TMaskBrowser::RegisterFactory() { static TBrowserCtlFactory factory; }

TMaskBrowser::TMaskBrowser(fw::TWindow* parent, forms::TMaskElement* element)
    : forms::TMaskSubWnd(parent, 0, "", 0, 0, 0, 0, element),
      Dialog(new TBrowseDlg(this, "MASK_TEMPLATE", "", SubForm(element), false)),
      Source(Dialog->GetDataSource()),
      Shared(forms::IsOuterSourceName(SourceName(element))) {
  Dialog->Attr.Style |= win::WS_BORDER;
  const uint16_t style = element->GetStyleFlags();
  TDataDlg* host = HostView();
  const uint16_t permissions = BrowserPermissions(style, Shared, host ? host->GetPermissions() : 0xFFFF);
  Dialog->SetPermissions(permissions);
  Dialog->SetDisplayFlags(BrowserDisplayFlags(style));
  if (host) host->AddEmbeddedView(Dialog, SourceName(element), permissions);
  UpdateLook();
}

TMaskBrowser::~TMaskBrowser() {
  if (TDataDlg* host = HostView()) host->RemoveEmbeddedView(Dialog);
}

TDataDlg* TMaskBrowser::HostView() const { return dynamic_cast<TDataDlg*>(GetParent()); }

bool TMaskBrowser::Commit(bool) {
  // The form's condition is evaluated on the browser's record; its answer
  // does not decide anything here.
  if (Dialog->EvalSelection() || !Shared) return true;
  // A grid over the form's own record edits that record: a cell that
  // refused its text (a date that does not exist, a link not chosen) still
  // holds it, and it stops the write as the form's own field does.
  forms::TMaskCtl* cell = Dialog->GetCurrentCtl();
  return !cell || !cell->IsModified();
}

void TMaskBrowser::UpdateReadOnly(int32_t mode) {
  if (Shared) return;
  const bool editable = CanEdit(mode);
  Dialog->SetEditMode(editable);
  Dialog->SetAppendMode(editable);
  Dialog->RecordModeChanged(Dialog->GetRecordMode());
}

void TMaskBrowser::UpdateFont() {
  if (forms::TMaskElement* element = GetElement()) element->SetFormatIndex(element->GetFormatIndex());
  forms::TMaskSubWnd::UpdateFont();
  // The element gave the grid's form its font: cells and cell editors follow.
  Dialog->CreateScaledFonts();
}

win::LRESULT TMaskBrowser::WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  if (msg == forms::WM_MASKNAVIGATE && GetParent() && GetParent()->GetHandle())
    return GetParent()->SendMessage(msg, wParam, lParam);
  if (msg == win::WM_SETFOCUS) {
    // The base hands the focus to the grid, which puts it into a cell.
    const win::LRESULT result = forms::TMaskSubWnd::WindowProc(msg, wParam, lParam);
    Dialog->TakeKeyboard();
    return result;
  }
  return forms::TMaskSubWnd::WindowProc(msg, wParam, lParam);
}

}  // namespace dataviews
