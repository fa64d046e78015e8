// The form window (see maskdlg.h).
#include "runtime/dataviews/maskdlg.h"

#include <algorithm>
#include <span>

#include "platform/gdi/region.h"
#include "platform/win/scrollinfo.h"
#include "platform/win/window.h"
#include "runtime/dataviews/maskbrow.h"
#include "runtime/forms/maskctlbtn.h"
#include "runtime/output/grafctx.h"

namespace dataviews {

namespace {

// The width of a vertical scroll bar and the height of a horizontal one,
// which are also the thumbs' sizes and the scroller's line steps.
int ScrollBarWidth() { return win::GetSystemMetrics(win::SM_CXHSCROLL); }
// The horizontal bar's metric serves both directions here, so a line step across and a line step
// down come out the same size.
int ScrollBarHeight() { return win::GetSystemMetrics(win::SM_CYHSCROLL); }

// What an anchored edge keeps from the window's edge: 2 mm.
constexpr int32_t kAnchorMargin = 20;

// Turns a rectangle already in device units into a GDI region, so that MoveAnchoredEdges can add
// and subtract repaint areas.
win::Region RegionOf(const kxobject::TRect& r) { return win::Region(win::RECT{r.left, r.top, r.right, r.bottom}); }

// Overlap with positive area on both axes: rectangles that only touch do not meet, e.g. a.right ==
// b.left gives false.
bool Meets(const kxobject::TRect& a, const kxobject::TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

TMaskDlg::TMaskDlg(fw::TWindow* parent, const platform::ResId& resource, const char* caption, forms::TMask* mask,
                   bool ownsMask)
    : TDataDlg(parent, resource, caption, mask, ownsMask), OwnScroller(this) {
  // The line steps are the scroll bars' sizes (rule 10); SetPageSize later subtracts one line from
  // the client area.
  OwnScroller.XLine = ScrollBarWidth();
  OwnScroller.YLine = ScrollBarHeight();
  OwnScroller.TrackMode = true;
  OwnScroller.AutoOrg = true;
  // The scroller is a member, so it lives and dies with the window.
  Scroller = &OwnScroller;
  TMaskBrowser::RegisterFactory();  // the form's browser elements get their control
  if (Mask) {
    // Selections are prepared before any page condition is evaluated. Only CurrentPage is set to
    // page 0 here; PageIndex is left alone.
    Mask->PrepareSelections();
    if (Mask->Count > 0) CurrentPage = Mask->PageAt(0);
  }
}

bool TMaskDlg::IsPageSelectable(int32_t index) {
  if (!Mask || index < 0 || index >= Mask->Count) return false;
  const forms::TMaskPage* page = Mask->PageAt(index);
  // A zero first selection token means the page has no condition. When events are off, every page
  // in range counts as selectable.
  return (Flags & kViewEventsOff) || !page->GetSelectionTokens()[0] || page->EvalSelection() == 0;
}

// The from value may be a sentinel one step outside the list (-1 or count), so a search can start
// at either end. The loop runs at most count + 1 steps, and meeting from again stops a wrapping
// search. Example with 3 pages, from -1, forward, no wrap: it tries 0, 1 and 2, then index 3 falls
// off the end and the result is -1.
int32_t TMaskDlg::NextSelectablePage(int32_t from, bool forward, bool wrap) {
  const int32_t count = GetPageCount();
  int32_t i = from;
  for (int32_t steps = 0; steps <= count; ++steps) {
    i += forward ? 1 : -1;
    if (i < 0 || i >= count) {
      if (!wrap) return -1;
      i = forward ? 0 : count - 1;
    }
    if (i == from) return -1;
    if (IsPageSelectable(i)) return i;
  }
  return -1;
}

bool TMaskDlg::SelectPage(int32_t code) {
  // The current control is checked before anything moves, strictly only outside browsing. If it
  // fails, the page stays and the result is false.
  if (!ValidateCurrentCtl(GetRecordMode() != kBrowsing)) return false;
  int32_t target;
  switch (code) {
    // Code -4 means first, -3 previous, -2 next and -1 last, each skipping pages that are not
    // selectable. Any other code is a direct index.
    case -4: target = NextSelectablePage(-1, true, false); break;
    case -3: target = NextSelectablePage(PageIndex, false, false); break;
    case -2: target = NextSelectablePage(PageIndex, true, false); break;
    case -1: target = NextSelectablePage(GetPageCount(), false, false); break;
    default: target = code >= 0 && IsPageSelectable(code) ? code : -1;
  }
  if (target < 0) return false;
  if (target != PageIndex) {
    const int32_t old = PageIndex;
    ShowPage(target);
    // Old and new indices go out as 16-bit halves. Example: page 2 to page 5 gives lParam
    // 0x00050002. The message is sent only when the parent has a window.
    if (GetParent() && GetParent()->GetHandle())
      GetParent()->SendMessage(kMsgPageChanged, 0,
                               win::LPARAM(uint32_t(uint16_t(old)) | (uint32_t(uint16_t(target)) << 16)));
  }
  return true;
}

void TMaskDlg::ShowPage(int32_t index) {
  // A page the form does not have (a form without pages, a stored index
  // past the end) shows nothing.
  if (!Mask || index < 0 || index >= Mask->Count) return;
  // Focus and the current control are dropped before the switch, so nothing of the old page keeps
  // them.
  FocusElement(nullptr);
  CurrentElement = nullptr;
  CurrentCtl = nullptr;
  // The view goes back to the origin only for a different page (rule 7). ReloadPage sets PageIndex
  // to -1 so that it always counts as different.
  if (index != PageIndex && GetHandle()) OwnScroller.ScrollTo(0, 0);
  PageIndex = int16_t(index);
  CurrentPage = Mask->PageAt(index);
  if (GetHandle()) Invalidate();
  ShowPageCtls();
  LayoutPage();
  // A disabled window gives no element the keyboard.
  if (GetHandle() && win::IsWindowEnabled(GetHandle())) FocusElement(FirstFocusOfPage());
}

forms::TMaskElement* TMaskDlg::FirstFocusOfPage() {
  if (forms::TMaskElement* enterable = FindNextElement(nullptr, true, false, GetRecordMode() == kEditing))
    return enterable;
  // A grid moves through its records in every mode: a page where nothing
  // takes input while editing (the table view) gives its grid the keyboard
  // rather than leaving the keys to the view, which does nothing with them.
  forms::TMaskElement* first = FindNextElement(nullptr, true, false, false);
  // When nothing takes input in the current mode, the first element gets the keyboard only if it
  // is a grid. Otherwise the result is null and the view keeps the keyboard.
  return first && first->GetRecordCode() == kCodeBrowser ? first : nullptr;
}

void TMaskDlg::ReloadPage() {
  if (GetPageCount() == 0) return;
  // The index is clamped into the current page count. Example: PageIndex 7 with 3 pages shows page
  // 2; a PageIndex of -1 shows page 0.
  const int32_t index = std::min<int32_t>(PageIndex < 0 ? 0 : PageIndex, GetPageCount() - 1);
  PageIndex = -1;
  ShowPage(index);
}

void TMaskDlg::Rebuild() {
  CreateCtls();
  // The controls are recreated first, then the same page is shown again, or page 0 when none was
  // shown. Because the index is unchanged, the scroll position stays.
  ShowPage(std::max<int32_t>(PageIndex, 0));
}

void TMaskDlg::DataSetChanged() {
  // An inactive view ignores data notifications. A whole data-set change refreshes every status
  // part, while a step refreshes only the mark and position.
  if (!Active) return;
  RefreshRecord();
  UpdateStatus(kStatusAll);
}

void TMaskDlg::RecordStepped() {
  if (!Active) return;
  RefreshRecord();
  UpdateStatus(kStatusMark | kStatusPosition);
}

void TMaskDlg::RecordMoved(int32_t) { RecordStepped(); }

void TMaskDlg::MarksChanged(int32_t recNo) {
  // A recNo of 0 stands for all records. Any other recNo matters only when it is the source's
  // current record.
  if (Active && (recNo == 0 || (GetDataSource() && recNo == GetDataSource()->GetRecNo()))) UpdateStatus(kStatusMark);
}

void TMaskDlg::ElementRect(const forms::TMaskElement& element, kxobject::TRect& rect) {
  kxobject::TRect bounds;
  element.GetBounds(bounds);
  win::POINT points[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
  // Both corners go from form units to device units, so the result is the element's rectangle as
  // the window shows it.
  LogicalToDevice(points, 2);
  rect = {points[0].x, points[0].y, points[1].x, points[1].y};
}

void TMaskDlg::ScrollIntoView(const kxobject::TRect& rect) {
  if (!GetHandle()) return;
  win::RECT client{};
  win::GetClientRect(GetHandle(), &client);
  const int32_t farX = client.right - ScrollBarWidth(), farY = client.bottom - ScrollBarHeight();
  // Offsets and edges are in device pixels. The far edge is brought into view first, then the near
  // edge, so the near edge wins when the rectangle is larger than the view. Example: offset 0,
  // visible far 300, rect 50..400: the first test gives 100, the second 50.
  auto axis = [](long offset, int32_t shrunkFar, int32_t nearEdge, int32_t farEdge) {
    if (offset + shrunkFar < farEdge) offset = farEdge - shrunkFar;
    if (nearEdge < offset) offset = nearEdge;
    return offset;
  };
  const long x = axis(OwnScroller.XPos * OwnScroller.XUnit, farX, rect.left, rect.right);
  const long y = axis(OwnScroller.YPos * OwnScroller.YUnit, farY, rect.top, rect.bottom);
  // The pixel offsets are turned back into scroller units by truncating division.
  OwnScroller.ScrollTo(x / OwnScroller.XUnit, y / OwnScroller.YUnit);
}

void TMaskDlg::TPageScroller::ScrollTo(long x, long y) {
  const long oldX = XPos, oldY = YPos;
  fw::TScroller::ScrollTo(x, y);
  // Controls are placed again only when the position really changed (rule 5).
  if (XPos != oldX || YPos != oldY) Dlg->PlaceCtls();
}

void TMaskDlg::TPageScroller::SetPageSize() {
  const win::HWND h = Handle();
  if (!h) return;
  win::RECT r;
  win::GetClientRect(h, &r);
  // A page is the client extent less one line, never below 1 unit. Example: width 500, XLine 17,
  // XUnit 1 gives XPage 483.
  if (XUnit > 0) XPage = std::max(1L, (r.right - XLine * XUnit) / XUnit);
  if (YUnit > 0) YPage = std::max(1L, (r.bottom - YLine * YUnit) / YUnit);
}

void TMaskDlg::MoveAnchoredEdges(const win::RECT& client) {
  if (!CurrentPage) return;
  win::POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
  DeviceToLogical(corners, 2);
  // Anchored edges go to the client's far corner in form units, less the 2 mm margin.
  const int32_t right = corners[1].x - kAnchorMargin, bottom = corners[1].y - kAnchorMargin;
  win::Region damage;
  for (int32_t i = 0; i < CurrentPage->Count; ++i) {
    forms::TMaskElement* e = CurrentPage->ElementAt(i);
    const uint8_t anchors = e->GetAnchors();
    kxobject::TRect bounds;
    e->GetBounds(bounds);
    kxobject::TRect target = bounds;
    // The max keeps an edge from passing its opposite edge, so a window that is too small leaves
    // the element empty, not inverted.
    if (anchors & forms::kAnchorRight) target.right = std::max(right, target.left);
    if (anchors & forms::kAnchorBottom) target.bottom = std::max(bottom, target.top);
    if (target == bounds) continue;
    kxobject::TRect before, after;
    ElementRect(*e, before);
    e->SetBounds(target.left, target.top, target.right, target.bottom);
    ElementRect(*e, after);
    // The repaint area is the union of the old and new device rectangles. A control's own area is
    // cut out below, except for a button's.
    win::Region areas = win::Region::Combined(RegionOf(before), RegionOf(after), win::RGN_OR);
    if (forms::TMaskCtl* ctl = CtlOfElement(e)) {
      ctl->UpdatePosition();
      kxobject::TRect own;
      ctl->GetBounds(own);
      // A control paints its own area; a button's face shows the page.
      if (!dynamic_cast<forms::TMaskButton*>(ctl)) areas = win::Region::Combined(areas, RegionOf(own), win::RGN_DIFF);
    }
    damage = win::Region::Combined(damage, areas, win::RGN_OR);
  }
  // When no element moved, nothing is invalidated and the tools are not added again.
  if (damage.Empty()) return;
  win::InvalidateRgn(GetHandle(), &damage, true);
  AddPageTools();
}

void TMaskDlg::LayoutPage() {
  if (!GetHandle() || !Mask || Mask->Count == 0) return;
  win::RECT client{};
  win::GetClientRect(GetHandle(), &client);
  MoveAnchoredEdges(client);
  kxobject::TSize size;
  // Scrolling measures page 0's size, whichever page is shown.
  Mask->GetPageSize(0, size);
  win::POINT extent[1] = {{size.cx, size.cy}};
  FormDC->LPtoDP(std::span<win::POINT>(extent, 1));
  // The client area without the bars shown now: a bar goes along a
  // direction where the page does not fit it, and takes its room from the
  // other direction (rule 3).
  const int barWidth = win::GetSystemMetrics(win::SM_CXVSCROLL), barHeight = win::GetSystemMetrics(win::SM_CYHSCROLL);
  // A bar counts as shown when its range is not empty. Adding the bars shown back gives the client
  // size without bars.
  const auto shown = [this](int bar) {
    win::SCROLLINFO info;
    info.fMask = win::SIF_RANGE;
    return win::GetScrollInfo(GetHandle(), bar, &info) && info.nMax > info.nMin;
  };
  const long fullWidth = client.right + (OwnScroller.HasVScrollBar && shown(win::SB_VERT) ? barWidth : 0);
  const long fullHeight = client.bottom + (OwnScroller.HasHScrollBar && shown(win::SB_HORZ) ? barHeight : 0);
  bool across = OwnScroller.HasHScrollBar && extent[0].x > fullWidth;
  bool down = OwnScroller.HasVScrollBar && extent[0].y > fullHeight;
  // One bar takes room from the other direction, so the other direction is checked again against
  // the smaller size. Example: 400x300 without bars, page 380x320: down is true, and across checks
  // 380 > 383, which stays false.
  if (across && !down) down = OwnScroller.HasVScrollBar && extent[0].y > fullHeight - barHeight;
  if (down && !across) across = OwnScroller.HasHScrollBar && extent[0].x > fullWidth - barWidth;
  const long shownWidth = fullWidth - (down ? barWidth : 0), shownHeight = fullHeight - (across ? barHeight : 0);
  // A range is the overhang in scroller units, at least 1 when the bar is needed and 0 otherwise
  // (rule 3). Example: 320 - 300 = 20 pixels gives yRange 20 when YUnit is 1.
  const long xRange = across ? std::max<long>(1, (extent[0].x - shownWidth) / OwnScroller.XUnit) : 0;
  const long yRange = down ? std::max<long>(1, (extent[0].y - shownHeight) / OwnScroller.YUnit) : 0;
  if (xRange > 0) win::EnableScrollBar(GetHandle(), win::SB_HORZ, win::ESB_ENABLE_BOTH);
  if (yRange > 0) win::EnableScrollBar(GetHandle(), win::SB_VERT, win::ESB_ENABLE_BOTH);
  OwnScroller.SetRange(xRange, yRange);
  OwnScroller.SetPageSize();  // the bars may have taken their room
}

void TMaskDlg::Paint(win::Dc& dc, bool, win::RECT& rect) {
  if (!CurrentPage || !Mask) return;
  reports::TGraphicalContext context("", dc);
  const win::Dc::State& form = FormDC->Current();
  const win::POINT offset = ScrollOffset();
  // The paint DC copies the form DC's mapping, keeps its own viewport origin and moves it back by
  // the scroll offset.
  dc.SetMapMode(win::MM_ANISOTROPIC);
  dc.SetWindowOrgEx(form.windowOrg.x, form.windowOrg.y);
  dc.SetWindowExtEx(form.windowExt.cx, form.windowExt.cy);
  dc.SetViewportExtEx(form.viewportExt.cx, form.viewportExt.cy);
  // The window's own origin on its surface stays; the form's and the scroll
  // offset come on top.
  dc.OffsetViewportOrgEx(form.viewportOrg.x - offset.x, form.viewportOrg.y - offset.y);
  win::POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  DeviceToLogical(corners, 2);
  const kxobject::TRect area{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  // The form's formats are copied into the context on every paint.
  for (int32_t i = 0; i < Mask->GetFormatCount(); ++i)
    context.AddFormat(std::make_unique<kxfont::TKxFormat>(*Mask->GetFormat(i)));
  TDataSource* source = GetDataSource();
  // The data source is protected for the whole drawing and released after EndDocument.
  if (source) source->StartProtected();
  context.BeginDocument();
  kxobject::TPoint pageExtent{CurrentPage->GetWidth(), CurrentPage->GetHeight()};
  for (int32_t i = 0; i < CurrentPage->Count; ++i) {
    forms::TMaskElement* e = CurrentPage->ElementAt(i);
    kxobject::TRect bounds;
    e->GetBounds(bounds);
    // Only elements that meet the paint area, now in form units, are drawn.
    if (!Meets(bounds, area)) continue;
    kxobject::TPoint extent = pageExtent;
    e->Draw(context, 0, 0, extent, true, 0, false);
  }
  context.EndDocument();
  if (source) source->EndProtected();
}

bool TMaskDlg::ClickAt(win::POINT point) {
  if (!CurrentPage) return false;
  DeviceToLogical(&point, 1);
  auto contains = [&point](const forms::TMaskElement& e) {
    kxobject::TRect b;
    e.GetBounds(b);
    return point.x >= b.left && point.x < b.right && point.y >= b.top && point.y < b.bottom &&
           e.GetFrameStyle() >= 0;
  };
  // The first pass gives data fields and embedded views (record code 0 or above) priority over any
  // other element under the point. Elements with a negative frame style are never hit.
  for (int32_t i = 0; i < CurrentPage->Count; ++i) {
    forms::TMaskElement* e = CurrentPage->ElementAt(i);
    if (contains(*e) && e->GetRecordCode() >= 0) return SetCurrentCtl(0, e);
  }
  // Only the first element under the point decides. A logo or reference counts as handled even
  // when it has no action; any other element gives false.
  for (int32_t i = 0; i < CurrentPage->Count; ++i) {
    forms::TMaskElement* e = CurrentPage->ElementAt(i);
    if (!contains(*e)) continue;
    if (e->GetRecordCode() == kCodeLogo || e->GetRecordCode() == kCodeReference) {
      if (forms::TKxAction* action = ElementAction(*e)) RunElementAction(*action);
      return true;
    }
    return false;
  }
  return false;
}

void TMaskDlg::SetupWindow() {
  TDataDlg::SetupWindow();
  // Only modal runs with a form are sized here. The range is cleared first so the bars are off
  // before measuring.
  if (!(Flags & kViewModalRun) || !Mask) return;
  OwnScroller.SetRange(0, 0);
  kxobject::TSize size;
  Mask->GetFormSize(size);
  win::POINT extent[1] = {{size.cx, size.cy}};
  FormDC->LPtoDP(std::span<win::POINT>(extent, 1));
  // The frame around a client area without scroll bars (rule 9).
  const auto style = win::DWORD(win::GetWindowLongPtr(GetHandle(), win::GWL_STYLE)) &
                     ~(win::WS_HSCROLL | win::WS_VSCROLL);
  const win::RECT insets =
      win::NonClientInsets(style, win::DWORD(win::GetWindowLongPtr(GetHandle(), win::GWL_EXSTYLE)));
  // Example: form 800x860 with insets 16x40 on a 1024x768 screen gives 816x900. Down is true;
  // across checks 816 + bar > 1024 and stays false. The window is 816 + bar wide and 768 high,
  // centred at y 0.
  const int screenWidth = win::GetSystemMetrics(win::SM_CXSCREEN);
  const int screenHeight = win::GetSystemMetrics(win::SM_CYSCREEN);
  int width = extent[0].x + insets.left + insets.right, height = extent[0].y + insets.top + insets.bottom;
  bool across = width > screenWidth, down = height > screenHeight;
  if (down && !across) across = width + win::GetSystemMetrics(win::SM_CXVSCROLL) > screenWidth;
  if (across && !down) down = height + win::GetSystemMetrics(win::SM_CYHSCROLL) > screenHeight;
  width = std::min(width + (down ? win::GetSystemMetrics(win::SM_CXVSCROLL) : 0), screenWidth);
  height = std::min(height + (across ? win::GetSystemMetrics(win::SM_CYHSCROLL) : 0), screenHeight);
  win::SetWindowPos(GetHandle(), win::HWND(), (screenWidth - width) / 2, (screenHeight - height) / 2, width, height,
                    win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

win::LRESULT TMaskDlg::WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  switch (msg) {
    case win::WM_LBUTTONDOWN:
      // The view takes the focus before the click, so ValidateCurrentCtl in SetCurrentCtl acts on
      // the control being left. The base class never sees the click.
      win::SetFocus(GetHandle());
      ClickAt(fw::PointOf(lParam));
      return 0;
    case win::WM_SIZE: {
      // The base handles the size first; LayoutPage then reads the new client rectangle.
      const win::LRESULT result = TDataDlg::WindowProc(msg, wParam, lParam);
      if (wParam != 1) LayoutPage();  // 1: minimized
      return result;
    }
    case win::WM_PAINT: {
      // The view sets the origin itself in Paint.
      const bool autoOrg = OwnScroller.AutoOrg;
      // Automatic origin is switched off only for the base's paint handling and restored after it,
      // because Paint applies the scroll offset itself.
      OwnScroller.AutoOrg = false;
      const win::LRESULT result = TDataDlg::WindowProc(msg, wParam, lParam);
      OwnScroller.AutoOrg = autoOrg;
      return result;
    }
  }
  return TDataDlg::WindowProc(msg, wParam, lParam);
}

}  // namespace dataviews
