// The text editor window and its print-out (see kxtexted.h).
#include "runtime/toolkit/kxtexted.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/controls/controls.h"
#include "platform/resources/resources.h"
#include "platform/win/icon.h"
#include "runtime/toolkit/kxprint.h"

namespace kxtexted {

namespace {

constexpr int kTwipsPerInch = 1440;
constexpr size_t kCaptionRoom = 255;
constexpr int kTabStepTwips = 150;  // one step of a tab width

// Scales a by b/c through a 64-bit product, so twips × pixels cannot overflow. The result
// truncates toward zero, and a zero divisor gives 0 instead of a fault, so a device reporting 0
// dpi yields an empty page rectangle.
int MulDiv(int a, int b, int c) { return c ? int(int64_t(a) * b / c) : 0; }

}  // namespace

std::string EditorCaption(uint32_t stringId, const char* name) {
  char prefix[256] = "";
  platform::LoadStringResource(stringId, prefix, sizeof prefix);
  // A null name adds nothing. The cut to kCaptionRoom keeps at most 255 characters of prefix plus
  // name.
  return (std::string(prefix) + (name ? name : "")).substr(0, kCaptionRoom);
}

TKxMdiTextEditor::TKxMdiTextEditor(fw::TMDIClient* parent, const char* name, int16_t kind)
    : kxmdi::TKxMdiChild(parent, name, name, kind) {
  // The 10×10 size at the origin is only a start. Once the editor is ClientWnd, the window sizes
  // it to fill its client area.
  Editor = new kxrichedit::TKxRichEdit(this, kEditorId, "", 0, 0, 10, 10);
  Editor->Attr.Style |= win::ES_AUTOHSCROLL;
  Editor->WantTabs = 1;
  Editor->TextLimit = kEditorLimit;
  Editor->CanSaveText = 1;
  ClientWnd = Editor;
}

bool TKxMdiTextEditor::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnCommand<kCmFind, &TKxMdiTextEditor::CmFind>(),
      fw::OnCommand<kCmReplace, &TKxMdiTextEditor::CmReplace>(),
      fw::OnCommand<kCmFindNext, &TKxMdiTextEditor::CmFindNext>(),
      fw::OnCommand<kCmSelectAll, &TKxMdiTextEditor::CmSelectAll>(),
      fw::OnCommand<kCmDeleteLine, &TKxMdiTextEditor::CmDeleteLine>(),
      fw::OnNotify<kEditorId, win::EN_SETFOCUS, &TKxMdiTextEditor::EnSetFocus>(),
      fw::OnWm<win::WM_NOTIFY, &TKxMdiTextEditor::EvNotify>(),
      fw::OnWm<win::WM_HELP, &TKxMdiTextEditor::EvHelp>()};
  // The editor's own table is searched first. Anything it does not handle falls through to the MDI
  // child's handlers.
  return table.Search(e) || kxmdi::TKxMdiChild::Find(e);
}

void TKxMdiTextEditor::SetupWindow() {
  kxmdi::TKxMdiChild::SetupWindow();
  // Without ENM_SELCHANGE the control sends no EN_SELCHANGE notifications, and EvNotify would
  // never update the line:column status.
  Editor->SendMessage(win::EM_SETEVENTMASK, 0, win::ENM_CHANGE | win::ENM_SELCHANGE);
  char name[256] = "";
  // The name is limited to 255 characters so it fits the 256-byte buffer with its NUL.
  GetName(name, 255);
  SetCaption(EditorCaption(CaptionString(), name).c_str());
  // The window icon and the small icon of the caption.
  if (const win::HICON big = win::LoadIcon("TED_ICON"))
    win::SendMessage(GetHandle(), win::WM_SETICON, win::ICON_BIG, win::LPARAM(big.id));
  if (const win::HICON small = win::LoadIcon("ZET_ICON"))
    win::SendMessage(GetHandle(), win::WM_SETICON, win::ICON_SMALL, win::LPARAM(small.id));
}

bool TKxMdiTextEditor::IsModified() { return Editor->SendMessage(win::EM_GETMODIFY) != 0; }

void TKxMdiTextEditor::SetModified(bool modified) { Editor->SendMessage(win::EM_SETMODIFY, modified); }

void TKxMdiTextEditor::Print(int32_t, const char* title) {
  kxobject::TKxPrinter printer;
  TKxRichEditPrintout printout(*Editor, title);
  printout.Banding = true;
  printer.Print(this, printout, true);
}

void TKxMdiTextEditor::LoadText(kxobject::TKxStream& stream, bool clearModified) {
  Editor->LoadFromStream(stream, false);
  if (clearModified) SetModified(false);
}

int32_t TKxMdiTextEditor::SaveText(kxobject::TKxStream& stream, bool clearModified) {
  const int32_t status = Editor->WriteToStream(stream);
  // Only a status of 0 (the stream took the whole text) clears the modified flag. After a failed
  // write the text still counts as unsaved.
  if (clearModified && status == 0) SetModified(false);
  return status;
}

void TKxMdiTextEditor::SetFont(const win::LOGFONT& font) {
  win::LOGFONT plain = font;
  plain.lfWeight = win::FW_NORMAL;
  plain.lfItalic = plain.lfUnderline = plain.lfStrikeOut = 0;
  // A positive height given by the caller becomes negative, which GDI reads as a character height
  // rather than a cell height.
  plain.lfHeight = -plain.lfHeight;
  Editor->SendMessage(win::WM_SETFONT, reinterpret_cast<win::WPARAM>(&plain), 1);
  Editor->ApplyDefaultFormatting(0, -1);
}

void TKxMdiTextEditor::SetTabStops(int width) {
  win::PARAFORMAT format;
  format.dwMask = win::PFM_TABSTOPS;
  format.cTabCount = int16_t(win::kMaxTabStops);
  // Stops are evenly spaced multiples of the step. With width 4, stop 0 lies at 4 × 1 × 150 = 600
  // twips and stop 2 at 1800 twips. Width 0 puts every stop at 0.
  for (int i = 0; i < win::kMaxTabStops; ++i) format.rgxTabs[i] = int32_t(width) * (i + 1) * kTabStepTwips;
  Editor->SendMessage(win::EM_SETPARAFORMAT, 0, reinterpret_cast<win::LPARAM>(&format));
}

win::LRESULT TKxMdiTextEditor::EvNotify(win::WPARAM, win::LPARAM lParam) {
  const auto* change = reinterpret_cast<const win::SELCHANGE*>(lParam);
  // Only selection changes from the editor are handled here. Every other WM_NOTIFY goes to default
  // processing.
  if (!change || change->nmhdr.idFrom != kEditorId || change->nmhdr.code != win::EN_SELCHANGE) return DefaultProcessing();
  const int start = change->chrg.cpMin;
  const int line = int(Editor->SendMessage(win::EM_LINEFROMCHAR, win::WPARAM(start)));
  const int first = int(Editor->SendMessage(win::EM_LINEINDEX, win::WPARAM(line)));
  char status[32];
  std::snprintf(status, sizeof status, "%d:%d", line + 1, start - first + 1);
  SetStatusText(1, status);
  return 0;
}

// --- the print-out ---

TKxRichEditPrintout::TKxRichEditPrintout(kxrichedit::TKxRichEdit& editor, const char* title)
    : fw::TPrintout(title), editor_(editor) {
  Banding = true;
}

void TKxRichEditPrintout::SetPrintParams(win::Dc* dc, win::SIZE pageSize) {
  fw::TPrintout::SetPrintParams(dc, pageSize);
  if (!dc) return;
  const int dpiX = dc->GetDeviceCaps(win::LOGPIXELSX), dpiY = dc->GetDeviceCaps(win::LOGPIXELSY);
  // The stored dpi is at least 1, so the later scaling for a preview never divides by zero.
  printerDpi_ = {std::max(1, dpiX), std::max(1, dpiY)};
  Formatted = false;
  pixels_ = {0, 0, dc->GetDeviceCaps(win::HORZRES), dc->GetDeviceCaps(win::VERTRES)};
  range_.hdc = range_.hdcTarget = dc;
  // The printable area is converted from printer pixels to twips, the unit EM_FORMATRANGE measures
  // in. For example, 4800 pixels at 600 dpi gives 11520 twips.
  range_.rc = range_.rcPage = {0, 0, MulDiv(pixels_.right, kTwipsPerInch, dpiX), MulDiv(pixels_.bottom, kTwipsPerInch, dpiY)};
  const int length = int(editor_.SendMessage(win::WM_GETTEXTLENGTH));
  PageStarts.assign(1, 0);
  PageCount = 0;
  // Each pass measures one page without drawing (wParam 0) and gets the first character that did
  // not fit. Taking at least from + 1 guarantees progress. For a length of 5000 with pages holding
  // 2100 and 2000 characters, PageStarts becomes 0, 2100, 4100, 5000 and PageCount becomes 3.
  for (int from = 0; from < length; ++PageCount) {
    range_.chrg = {from, length};
    const int next = int(editor_.SendMessage(win::EM_FORMATRANGE, 0, reinterpret_cast<win::LPARAM>(&range_)));
    from = std::max(next, from + 1);
    PageStarts.push_back(std::min(from, length));
  }
  // A null FORMATRANGE releases the formatting information the control cached while measuring.
  editor_.SendMessage(win::EM_FORMATRANGE, 0, 0);
}

void TKxRichEditPrintout::PrintPage(int page, win::RECT& rect, unsigned) {
  win::Dc* out = GetDC();
  if (!HasPage(page) || !out || !range_.hdcTarget) return;
  const win::RECT render = range_.rc;
  // Pages are numbered from 1. Page n covers the characters from PageStarts[n-1] up to
  // PageStarts[n].
  range_.chrg = {PageStarts[size_t(page - 1)], PageStarts[size_t(page)]};
  if (out == range_.hdcTarget) {
    // On the printer the range is formatted without drawing. EM_DISPLAYBAND then draws it into a
    // copy of the printable rectangle.
    editor_.SendMessage(win::EM_FORMATRANGE, 0, reinterpret_cast<win::LPARAM>(&range_));
    win::RECT band = pixels_;
    editor_.SendMessage(win::EM_DISPLAYBAND, 0, reinterpret_cast<win::LPARAM>(&band));
  } else {
    // A preview: the printer's page scaled into the rectangle the preview
    // gives, laid out with the printer's measures.
    const int saved = out->SaveDC();
    // The anisotropic mapping maps the printer page, expressed in the preview DC's own pixels,
    // onto the rectangle the preview gives. The drawing then scales to fit while keeping the
    // printer's proportions.
    out->SetMapMode(win::MM_ANISOTROPIC);
    out->SetWindowExtEx(MulDiv(pixels_.right, out->GetDeviceCaps(win::LOGPIXELSX), printerDpi_.cx),
                        MulDiv(pixels_.bottom, out->GetDeviceCaps(win::LOGPIXELSY), printerDpi_.cy));
    out->SetViewportExtEx(rect.right - rect.left, rect.bottom - rect.top);
    win::FORMATRANGE preview = range_;
    // Only the drawing DC changes. hdcTarget stays the printer, so lines break exactly as they
    // will on paper.
    preview.hdc = out;
    editor_.SendMessage(win::EM_FORMATRANGE, 1, reinterpret_cast<win::LPARAM>(&preview));
    out->RestoreDC(saved);
  }
  Formatted = true;
  // The page rectangle saved at the start is put back, so the next page formats into the full area
  // again.
  range_.rc = render;
  editor_.SendMessage(win::EM_FORMATRANGE, 0, 0);
}

}  // namespace kxtexted
