// The print preview (see spoolwnd.h).
#include "runtime/reports/spoolwnd.h"

#include <algorithm>
#include <string>

#include "platform/dialogs/provider.h"
#include "platform/win/accel.h"
#include "platform/win/backend.h"
#include "platform/win/cursor.h"
#include "platform/win/icon.h"
#include "platform/win/mdi.h"
#include "platform/win/message.h"
#include "runtime/toolkit/kxapp.h"

namespace reports {

namespace {

// Resource text that starts the caption; the constructor appends the document name, cut to
// kMaxDocName characters.
constexpr uint32_t kCaptionText = 52100;   // "Vorschau - "
constexpr uint32_t kCloseFirstText = 52101;  // "Beenden Sie zuerst die Druckvorschau."
constexpr uint32_t kPageText = 52102;      // "Seite "
constexpr size_t kMaxDocName = 60;
// Paint draws a dark rectangle of the page's size this many pixels right of and below the page
// window, which covers the rest of it, so only a shadow strip shows.
constexpr int kShadowOffset = 8;
constexpr win::COLORREF kShadowColor = win::RGB(64, 64, 64);  // the dark-grey stock brush
// ZoomStep orders these levels by the page height each gives, not by their place here: the two fit
// levels depend on the window's size, so where they fall among the fixed percentages changes.
constexpr int16_t kZoomLevels[] = {kZoomFitHeight, kZoomFitWidth, 25, 50, 100};
constexpr int kWheelNotch = 120;  // the wheel's delta per notch

// Scroll-bar sizes: the vertical bar's width (the window system draws both
// bars with one size, the horizontal bar's arrow width), the horizontal
// bar's height.
int BarWidth() { return win::GetSystemMetrics(win::SM_CXHSCROLL); }
int BarHeight() { return win::GetSystemMetrics(win::SM_CYHSCROLL); }

// Width and height of a window's client rectangle.
win::SIZE ClientSize(win::HWND hwnd) {
  win::RECT r{};
  win::GetClientRect(hwnd, &r);
  return {r.right - r.left, r.bottom - r.top};
}

void ShowCursor(uint32_t id) { win::SetCursor(win::LoadCursor(nullptr, id)); }

}  // namespace

// --- the page window ---

TSpoolPage::TSpoolPage(TSpoolWnd* frame) : fw::TWindow(frame), frame_(frame) {
  Attr.Style = win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER;
  Attr.X = 10, Attr.Y = 10;
  // Used only for the screen's pixels per inch in SizeForZoom.
  ScreenIC = win::Dc::CreateCompatible(nullptr);
  ScreenIC->SetMapMode(win::MM_LOMETRIC);
}

// ShowPage holds its own copy of this shared flag across its modal loop; clearing it tells a loop
// ended by the window's destruction not to touch members of a deleted object.
TSpoolPage::~TSpoolPage() { *alive_ = false; }

void TSpoolPage::GetWindowClass(win::WNDCLASS& wc) {
  fw::TWindow::GetWindowClass(wc);
  wc.style |= win::CS_HREDRAW | win::CS_VREDRAW;
  wc.background = win::RGB(255, 255, 255);
}

int TSpoolPage::ShowPage(win::wmf::HMETAFILE metafile, int page, bool lastPage) {
  // Only one page can wait at a time: a call while one waits, after the wait was released, or
  // without a window answers "closed" at once, which ends the run.
  if (WaitState != kWaitIdle || !GetHandle()) return kAnswerClosed;
  Metafile = metafile;
  Invalidate();
  // Set before the modal loop so that Answer and Close, reached from inside it, accept.
  WaitState = kWaitShowing;
  PageNumber = page;
  LastPage = lastPage;
  frame_->SetStatusText(1, (kxapp::LoadText(kPageText) + std::to_string(page)).c_str());
  ShowCursor(win::IDC_ARROW);
  const std::shared_ptr<bool> alive = alive_;
  win::RunModal(GetHandle());
  if (!*alive) return kAnswerClosed;
  int answer = kAnswerClosed;
  // An answer makes the window idle again for the next page; any other end (Close, or the loop
  // ending on its own) releases it, so CanClose lets it go and every later ShowPage answers
  // "closed".
  if (WaitState == kWaitAnswered) {
    answer = AnswerValue;
    WaitState = kWaitIdle;
  } else {
    WaitState = kWaitReleased;
  }
  // The metafile belongs to the spooler, so Paint must not play it once the call returns.
  Metafile = 0;
  if (GetHandle()) Invalidate();
  // The wait cursor stays while the run draws the next page.
  ShowCursor(win::IDC_WAIT);
  return answer;
}

// Ignored unless a page is waiting, so a second command before the loop ends cannot overwrite the
// first answer.
void TSpoolPage::Answer(int value) {
  if (WaitState != kWaitShowing) return;
  AnswerValue = value;
  WaitState = kWaitAnswered;
  win::EndModal(0, GetHandle());
}

void TSpoolPage::Close() {
  if (WaitState != kWaitShowing) return;
  WaitState = kWaitClosed;
  win::EndModal(0, GetHandle());
}

bool TSpoolPage::CanClose() {
  return (WaitState == kWaitIdle || WaitState == kWaitReleased) && fw::TWindow::CanClose();
}

// Clamped to 1 so the fit sizes in SizeForZoom never divide by zero.
void TSpoolPage::SetPaperSize(int width, int height) {
  PaperWidth = std::max(width, 1);
  PaperHeight = std::max(height, 1);
  frame_->ResizePage();
}

// The spooler's page size, in its units; Paint uses it only as the window extents.
void TSpoolPage::SetPageSize(int width, int height) {
  PageWidth = width;
  PageHeight = height;
}

void TSpoolPage::SetZoom(int16_t zoom) {
  Zoom = zoom;
  frame_->ResizePage();
}

// A percentage turns paper tenths of millimetres into pixels, in integer steps: at 96 pixels per
// inch an A4 width of 2100 at 50 gives 96*2100/254 = 793, *50/100 = 396, plus both borders.
win::SIZE TSpoolPage::SizeForZoom(int16_t zoom) const {
  if (zoom >= 0) {
    const int border = 2 * win::GetSystemMetrics(win::SM_CXBORDER);
    return {border + ScreenIC->GetDeviceCaps(win::LOGPIXELSX) * PaperWidth / 254 * zoom / 100,
            border + ScreenIC->GetDeviceCaps(win::LOGPIXELSY) * PaperHeight / 254 * zoom / 100};
  }
  // Fit sizes come from the frame's client area; with no horizontal range one bar width is taken
  // off first, and four bar widths stay as margin: client 800, bar 17 gives width 800-17-68 = 715,
  // A4 height 2970*715/2100 = 1011.
  win::SIZE client = frame_->GetHandle() ? ClientSize(frame_->GetHandle()) : win::SIZE{0, 0};
  if (zoom == kZoomFitWidth) {
    if (frame_->Scroller.XRange == 0) client.cx -= BarWidth();
    const int width = std::max(1, client.cx - 4 * BarWidth());
    return {width, PaperHeight * width / PaperWidth};
  }
  // Fit height mirrors fit width with the bar heights and the vertical range.
  if (frame_->Scroller.YRange == 0) client.cy -= BarHeight();
  const int height = std::max(1, client.cy - 4 * BarHeight());
  return {PaperWidth * height / PaperHeight, height};
}

bool TSpoolPage::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnWm<win::WM_PAINT, &TSpoolPage::EvPaint>()};
  return table.Search(e) || fw::TWindow::Find(e);
}

// The anisotropic mapping stretches the page size, in the spooler's units, over the whole client
// area, so the metafile recorded in page units fills the window; transparent mode keeps text from
// filling its background.
void TSpoolPage::Paint(win::Dc& dc, bool, win::RECT&) {
  if (!Metafile) return;
  const win::SIZE client = ClientSize(GetHandle());
  dc.SetMapMode(win::MM_ANISOTROPIC);
  dc.SetViewportExtEx(client.cx, client.cy);
  dc.SetWindowExtEx(std::max(PageWidth, 1), std::max(PageHeight, 1));
  dc.SetBkMode(win::TRANSPARENT);
  win::wmf::PlayMetaFile(dc, Metafile);
}

// --- the frame ---

TSpoolWnd::TSpoolWnd(kxmdi::TKxMdiClient* client, const char* docName)
    : kxmdi::TKxMdiChild(client,
                         (kxapp::LoadText(kCaptionText) + std::string(docName ? docName : "").substr(0, kMaxDocName))
                             .c_str(),
                         docName, kPreviewKind),
      Page(new TSpoolPage(this)),
      Scroller(this, 1, 1, 100, 100) {
  Attr.Style |= win::WS_HSCROLL | win::WS_VSCROLL;
  Scroller.AutoOrg = false;  // the page window moves, not the pixels
}

bool TSpoolWnd::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnCommand<kCmFirstPage, &TSpoolWnd::CmFirstPage>(),
      fw::OnCommandEnable<kCmFirstPage, &TSpoolWnd::CeBackward>(),
      fw::OnCommand<kCmPreviousPage, &TSpoolWnd::CmPreviousPage>(),
      fw::OnCommandEnable<kCmPreviousPage, &TSpoolWnd::CeBackward>(),
      fw::OnCommand<kCmNextPage, &TSpoolWnd::CmNextPage>(),
      fw::OnCommandEnable<kCmNextPage, &TSpoolWnd::CeForward>(),
      fw::OnCommand<kCmLastPage, &TSpoolWnd::CmLastPage>(),
      fw::OnCommandEnable<kCmLastPage, &TSpoolWnd::CeForward>(),
      fw::OnCommand<kCmClosePreview, &TSpoolWnd::CmClosePreview>(),
      fw::OnCommandEnable<kCmClosePreview, &TSpoolWnd::CeAlways>(),
      fw::OnCommand<kCmFitWidth, &TSpoolWnd::CmFitWidth>(),
      fw::OnCommandEnable<kCmFitWidth, &TSpoolWnd::CeZoom>(),
      fw::OnCommand<kCmFitHeight, &TSpoolWnd::CmFitHeight>(),
      fw::OnCommandEnable<kCmFitHeight, &TSpoolWnd::CeZoom>(),
      fw::OnCommand<kCmZoomOut, &TSpoolWnd::CmZoomOut>(),
      fw::OnCommandEnable<kCmZoomOut, &TSpoolWnd::CeZoom>(),
      fw::OnCommand<kCmZoomIn, &TSpoolWnd::CmZoomIn>(),
      fw::OnCommandEnable<kCmZoomIn, &TSpoolWnd::CeZoom>(),
      fw::OnCommand<kCmZoom100, &TSpoolWnd::CmZoom100>(),
      fw::OnCommandEnable<kCmZoom100, &TSpoolWnd::CeZoom>(),
      fw::OnCommand<kCmZoom50, &TSpoolWnd::CmZoom50>(),
      fw::OnCommandEnable<kCmZoom50, &TSpoolWnd::CeZoom>(),
      fw::OnCommand<kCmZoom25, &TSpoolWnd::CmZoom25>(),
      fw::OnCommandEnable<kCmZoom25, &TSpoolWnd::CeZoom>(),
      fw::OnWm<win::WM_PAINT, &TSpoolWnd::EvPaint>(),
      fw::OnWm<win::WM_SYSCOMMAND, &TSpoolWnd::EvSysCommand>(),
      fw::OnWm<win::WM_HELP, &TSpoolWnd::EvHelp>(),
      fw::OnWm<win::WM_KEYDOWN, &TSpoolWnd::EvKeyDown>(),
      fw::OnWm<win::WM_MOUSEWHEEL, &TSpoolWnd::EvMouseWheel>(),
      fw::OnWm<win::WM_SIZE, &TSpoolWnd::EvSize>(),
      fw::OnWm<win::WM_HSCROLL, &TSpoolWnd::EvHScroll>(),
      fw::OnWm<win::WM_VSCROLL, &TSpoolWnd::EvVScroll>()};
  return table.Search(e) || kxmdi::TKxMdiChild::Find(e);
}

// The system menu's minimize, maximize and restore entries are greyed, and EvSysCommand also
// swallows SC_RESTORE.
void TSpoolWnd::SetupWindow() {
  kxmdi::TKxMdiChild::SetupWindow();
  // The client gives every document window a minimize box; this one has none.
  win::SetWindowLongPtr(GetHandle(), win::GWL_STYLE,
                        win::GetWindowLongPtr(GetHandle(), win::GWL_STYLE) & ~intptr_t(win::WS_MINIMIZEBOX));
  win::SetWindowIcons(GetHandle(), "PVW_ICON");
  const win::HMENU system = win::GetSystemMenu(GetHandle(), false);
  for (const win::UINT command : {win::SC_MINIMIZE, win::SC_MAXIMIZE, win::SC_RESTORE})
    win::EnableMenuItem(system, command, win::MF_BYCOMMAND | win::MF_GRAYED);
  // ResizePage does nothing until both windows have handles, so the first sizing happens here.
  ResizePage();
}

// While a page waits, closing is refused with a message; the close box first ends the wait
// (EvSysCommand), after which a second close succeeds.
bool TSpoolWnd::CanClose() {
  if (!Page->CanClose()) {
    kxapp::AppMessageBox(GetHandle(), kCloseFirstText, GetCaption().c_str(), win::MB_ICONEXCLAMATION, 0);
    return false;
  }
  return kxmdi::TKxMdiChild::CanClose();
}

// Called by the page commands: allowed false only beeps; otherwise the answer ends the page's
// modal loop.
void TSpoolWnd::Step(int answer, bool allowed) {
  if (!allowed) {
    win::MessageBeep(0);
    return;
  }
  // The page asked for shows from its top, in the column the user reads.
  ScrollBy(0, -Scroller.YPos);
  Page->Answer(answer);
}

// Goes through the system command so it takes the same path as the close box.
void TSpoolWnd::CmClosePreview() { SendMessage(win::WM_SYSCOMMAND, win::SC_CLOSE); }

// The command of the current zoom is checked and disabled, every other zoom command enabled; a
// zoom matching none leaves them all enabled and unchecked.
void TSpoolWnd::CeZoom(fw::TCommandEnabler& ce) {
  int current = 0;
  switch (Page->Zoom) {
    case 25: current = kCmZoom25; break;
    case 50: current = kCmZoom50; break;
    case 100: current = kCmZoom100; break;
    case kZoomFitWidth: current = kCmFitWidth; break;
    case kZoomFitHeight: current = kCmFitHeight; break;
  }
  const bool isCurrent = ce.GetId() == current;
  ce.Enable(!isCurrent);
  ce.SetCheck(isCurrent ? 1 : 0);
}

// Picks the level whose page height is the nearest above (larger) or below the current one; a
// level giving the same height is skipped. Example: 50% gives 561, fit height 700, 100% 1122:
// larger picks fit height. Nothing found beeps.
void TSpoolWnd::ZoomStep(bool larger) {
  const int height = Page->SizeForZoom(Page->Zoom).cy;
  bool found = false;
  int16_t best = Page->Zoom;
  int bestHeight = 0;
  for (const int16_t zoom : kZoomLevels) {
    const int h = Page->SizeForZoom(zoom).cy;
    if (larger ? h <= height : h >= height) continue;
    if (!found || (larger ? h < bestHeight : h > bestHeight)) {
      found = true;
      best = zoom;
      bestHeight = h;
    }
  }
  if (found) Page->SetZoom(best);
  else win::MessageBeep(0);
}

// Fills in the window's help context only when the request carries none.
win::LRESULT TSpoolWnd::EvHelp(win::WPARAM, win::LPARAM info) {
  if (auto* help = reinterpret_cast<win::HELPINFO*>(info); help && help->dwContextId == 0)
    help->dwContextId = GetHelpContext();
  return DefaultProcessing();
}

win::LRESULT TSpoolWnd::EvSysCommand(win::WPARAM command, win::LPARAM) {
  // The low four bits of a system command are the system's own, hence the mask.
  switch (command & 0xFFF0) {
    // Closing does not destroy the window here; it ends a waiting page with "closed".
    case win::SC_CLOSE:
      Page->Close();
      return 0;
    case win::SC_RESTORE:
      return 0;
    default:
      return DefaultProcessing();
  }
}

// Since the scroller does not move pixels, every scroll needs Layout to move the page window.
void TSpoolWnd::ScrollBy(long dx, long dy) {
  Scroller.ScrollBy(dx, dy);
  Layout();
}

void TSpoolWnd::EvKeyDown(win::UINT key, win::UINT, win::UINT) {
  switch (key) {
    case win::VK_UP: ScrollBy(0, -Scroller.YLine); break;
    case win::VK_DOWN: ScrollBy(0, Scroller.YLine); break;
    case win::VK_LEFT: ScrollBy(-Scroller.XLine, 0); break;
    case win::VK_RIGHT: ScrollBy(Scroller.XLine, 0); break;
    case win::VK_PRIOR: ScrollBy(0, -Scroller.YPage); break;
    case win::VK_NEXT: ScrollBy(0, Scroller.YPage); break;
    default: DefaultProcessing(); break;
  }
}

// Integer division drops partial notches: a delta of 240 scrolls two lines up, one under 120
// nothing.
win::LRESULT TSpoolWnd::EvMouseWheel(win::WPARAM wParam, win::LPARAM) {
  // A notch away from the user scrolls up by a line, as the up key does.
  ScrollBy(0, -(int16_t(win::HIWORD(wParam)) / kWheelNotch) * Scroller.YLine);
  return 0;
}

// The default handling runs first so the client size is current when the fit zooms are recomputed.
void TSpoolWnd::EvSize(win::UINT, win::SIZE) {
  DefaultProcessing();
  ResizePage();
}

void TSpoolWnd::EvHScroll(win::UINT code, int thumb, win::HWND) {
  Scroller.HScroll(code, thumb);
  Layout();
}

void TSpoolWnd::EvVScroll(win::UINT code, int thumb, win::HWND) {
  Scroller.VScroll(code, thumb);
  Layout();
}

// Back to the origin before resizing, so Layout places the new size from scroll position 0.
void TSpoolWnd::ResizePage() {
  if (!GetHandle() || !Page->GetHandle()) return;
  Scroller.ScrollTo(0, 0);
  const win::SIZE size = Page->SizeForZoom(Page->Zoom);
  win::RECT r{};
  win::GetWindowRect(Page->GetHandle(), &r);
  win::MoveWindow(Page->GetHandle(), 0, 0, size.cx, size.cy, true);
  Layout();
}

// A page smaller than the client less four bars is centred, else kept one bar from the edge; the
// range is page plus two bars minus client. Client 800, page 398, bar 17: x = 201, range 0.
void TSpoolWnd::Layout() {
  if (!GetHandle() || !Page->GetHandle()) return;
  win::RECT r{};
  win::GetWindowRect(Page->GetHandle(), &r);
  const win::SIZE page{r.right - r.left, r.bottom - r.top};
  const win::SIZE client = ClientSize(GetHandle());
  const int barX = BarWidth(), barY = BarHeight();
  // A key's page is what the client shows now.
  Scroller.SetPageSize();
  const int x = page.cx < client.cx - 4 * barX ? (client.cx - page.cx) / 2 : barX;
  const int y = page.cy < client.cy - 4 * barY ? (client.cy - page.cy) / 2 : barY;
  const long rangeX = std::max(0L, long(page.cx + 2 * barX - client.cx));
  const long rangeY = std::max(0L, long(page.cy + 2 * barY - client.cy));
  if (rangeX != Scroller.XRange || rangeY != Scroller.YRange) {
    Scroller.SetRange(rangeX, rangeY);
    // A bar that came or went resized the client, and the layout ran again
    // for the new size.
    const win::SIZE now = ClientSize(GetHandle());
    if (now.cx != client.cx || now.cy != client.cy) return;
  }
  // A tenth of the range per line, plus 1 so a line never scrolls zero.
  Scroller.XLine = rangeX / 10 + 1;
  Scroller.YLine = rangeY / 10 + 1;
  // The page window is offset against the scroll position.
  win::MoveWindow(Page->GetHandle(), x - int(Scroller.XPos), y - int(Scroller.YPos), page.cx, page.cy, true);
  Invalidate();
}

void TSpoolWnd::Paint(win::Dc& dc, bool, win::RECT&) {
  if (!Page->GetHandle()) return;
  win::RECT r{};
  win::GetWindowRect(Page->GetHandle(), &r);
  win::POINT corner{r.left, r.top};
  win::ScreenToClient(GetHandle(), &corner);
  const win::RECT shadow{corner.x + kShadowOffset, corner.y + kShadowOffset,
                         corner.x + kShadowOffset + (r.right - r.left), corner.y + kShadowOffset + (r.bottom - r.top)};
  dc.FillRect(shadow, win::CreateSolidBrush(kShadowColor));
}

// Has the TPreviewMaker signature, so TReportSpoolerMaker can take it as its preview maker.
kxmdi::TKxMdiChild* MakeSpoolWnd(kxmdi::TKxMdiClient& client, const char* name) {
  return new TSpoolWnd(&client, name);
}

}  // namespace reports
