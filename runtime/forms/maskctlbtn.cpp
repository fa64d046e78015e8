// The drawn form buttons: press and release, the 3-D and flat looks, the
// drop button and the window button.
#include "runtime/forms/maskctlbtn.h"

#include <algorithm>

#include "platform/controls/controls.h"
#include "platform/gdi/wingdi.h"
#include "platform/win/cursor.h"
#include "platform/win/input.h"
#include "platform/win/mdi.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "runtime/forms/maskfield.h"
#include "runtime/forms/maskinput.h"
#include "runtime/toolkit/kxfont.h"

namespace forms {

namespace {

// Draws and drives owner-painted push buttons that report clicks to their host window. TMaskButton
// turns mouse capture or a Space key press into the Pressed flag, repaints on every change of that
// flag or of focus, and sends WM_COMMAND to the host only when the press ends on the button.
// PaintButton draws the flat or the 3-D face, then an optional picture, then the caption cut to
// the remaining width, then the focus rectangle. TComboButton posts its drop request on the press
// itself, and TWindowButton owns one MDI child at a time and remembers its rectangle between
// openings.
constexpr win::DWORD WS_EX_TRANSPARENT = 0x20;
constexpr int32_t kCaptionChars = 255;
constexpr win::COLORREF kWhite = win::RGB(255, 255, 255), kBlack = win::RGB(0, 0, 0),
                        kGray = win::RGB(128, 128, 128);
constexpr win::UINT kCaptionFormat = win::DT_CENTER | win::DT_VCENTER | win::DT_SINGLELINE;

// The face of the 3-D look: the class background, which the first paint
// finds erased and every later paint fills again itself.
win::COLORREF FaceColor() { return win::GetSysColor(win::COLOR_BTNFACE); }

// Each call selects a fresh one-pixel solid pen. LineTo leaves out its end point, so that pixel is
// covered either by the next line starting there or by an end point one past the edge.
void Line(win::Dc& dc, win::COLORREF color, int x1, int y1, int x2, int y2) {
  dc.SelectPen(win::Pen{win::PS_SOLID, 1, color});
  dc.MoveToEx(x1, y1);
  dc.LineTo(x2, y2);
}

// Tests a point in client coordinates against the half-open client rectangle, so a point on the
// right or bottom edge counts as outside.
bool Inside(win::HWND hwnd, win::POINT p) {
  win::RECT r{};
  win::GetClientRect(hwnd, &r);
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Reads at most kCaptionChars characters into a zeroed buffer, so a null element or an element
// without text gives an empty caption.
std::string ElementCaption(const TMaskElement* element) {
  char buffer[kCaptionChars + 1] = {};
  if (element) element->GetText(buffer, kCaptionChars);
  return buffer;
}

}  // namespace

// --- TMaskButton ---

TMaskButton::TMaskButton(fw::TWindow* parent, int id, int x, int y, int w, int h, TMaskElement* element)
    : TMaskCtl(parent, id, ElementCaption(element).c_str(), x, y, x + w, y + h, element) {
  // Sets the background colour from the element, and may add WS_EX_TRANSPARENT to Attr.ExStyle.
  ApplyBackground();
}

// The bool only selects this overload: the caption stays null, and the four values are passed on
// as corners rather than as an origin and a size.
TMaskButton::TMaskButton(fw::TWindow* parent, int id, int left, int top, int right, int bottom, TMaskElement* element,
                         bool)
    : TMaskCtl(parent, id, nullptr, left, top, right, bottom, element) {
  ApplyBackground();
}

void TMaskButton::ApplyBackground() {
  // A frame style of zero or above gives an opaque button in the element's colour, and a negative
  // one makes it transparent. Without an element nothing changes.
  if (Element && Element->GetFrameStyle() >= 0) {
    BkColor = Element->GetColor();
  } else if (Element) {
    BkColor = kxfont::kTransparentColor;
    Attr.ExStyle |= WS_EX_TRANSPARENT;
  }
}

bool TMaskButton::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnWm<win::WM_LBUTTONDOWN, &TMaskButton::EvLButtonDown>(),
      fw::OnWm<win::WM_MOUSEMOVE, &TMaskButton::EvMouseMove>(),
      fw::OnWm<win::WM_LBUTTONUP, &TMaskButton::EvLButtonUp>(),
      fw::OnWm<win::WM_KEYDOWN, &TMaskButton::EvKeyDown>(),
      fw::OnWm<win::WM_KEYUP, &TMaskButton::EvKeyUp>(),
      fw::OnWm<win::WM_SETFOCUS, &TMaskButton::EvSetFocus>(),
      fw::OnWm<win::WM_KILLFOCUS, &TMaskButton::EvKillFocus>(),
      fw::OnWm<win::WM_MOVE, &TMaskButton::EvMove>(),
      fw::OnWm<win::WM_PAINT, &TMaskButton::EvPaint>(),
      fw::OnWm<win::BM_GETSTATE, &TMaskButton::EvGetState>(),
      fw::OnWm<win::BM_SETSTATE, &TMaskButton::EvSetState>(),
  };
  // This class's table is searched before the base table, so its handlers take these messages from
  // TMaskCtl.
  return table.Search(e) || TMaskCtl::Find(e);
}

void TMaskButton::GetWindowClass(win::WNDCLASS& wc) {
  TMaskCtl::GetWindowClass(wc);
  // Without CS_DBLCLKS a quick second click arrives as another WM_LBUTTONDOWN, so every click
  // presses the button.
  wc.style &= ~win::CS_DBLCLKS;
  wc.background = FaceColor();
  wc.hCursor = win::LoadCursor(kCursorResource);
}

void TMaskButton::UpdateLook() {
  TMaskCtl::UpdateLook();
  ApplyBackground();
  // The caption is read from the element again whenever the look is refreshed.
  SetCaption(ElementCaption(Element).c_str());
}

bool TMaskButton::IsFlat() const { return Element && (Element->GetStyleFlags() & kFlatStyle); }

void TMaskButton::SetPressed(bool pressed) {
  // An unchanged state returns early, so mouse moves inside an already pressed button cause no
  // repaint.
  if (Pressed == pressed) return;
  Pressed = pressed;
  // false means no erase, because PaintButton fills the face itself.
  Invalidate(false);
}

void TMaskButton::Click() {
  // Sends only when a host window exists. The high word of WPARAM, the notification code, is zero,
  // and LPARAM carries this button's window.
  if (const win::HWND host = GetHostHandle())
    win::SendMessage(host, win::WM_COMMAND, win::WPARAM(uint32_t(Attr.Id)), win::LPARAM(GetHandle().id));
}

void TMaskButton::EvLButtonDown(win::UINT modifiers, win::POINT point) {
  // The base handler runs first. The press only starts if the focus is on this button afterwards,
  // so a click that did not bring the focus here draws nothing and never clicks.
  TMaskCtl::EvLButtonDown(modifiers, point);
  if (!HasFocus()) return;
  SetPressed(true);
  // Capture keeps the mouse moves and the release coming here, even outside the button.
  win::SetCapture(GetHandle());
}

void TMaskButton::EvMouseMove(win::UINT, win::POINT point) {
  // Moves without this button's capture, that is without a press begun here, are ignored.
  if (win::GetCapture() != GetHandle()) return;
  // GetKeyState is negative while the key is down. A non-negative value means the release was
  // missed, so the press is dropped without a click.
  if (win::GetKeyState(int(win::VK_LBUTTON)) >= 0) {
    win::ReleaseCapture();
    SetPressed(false);
    return;
  }
  // Dragging out shows the button raised and dragging back shows it pressed again; nothing is sent
  // either way.
  SetPressed(Inside(GetHandle(), point));
}

void TMaskButton::EvLButtonUp(win::UINT, win::POINT point) {
  if (win::GetCapture() != GetHandle()) return;
  win::ReleaseCapture();
  SetPressed(false);
  // The release point decides. For example, with a 0,0,80,24 client area a release at (80,10) is
  // outside and clicks nothing.
  if (Inside(GetHandle(), point)) Click();
}

void TMaskButton::EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags) {
  // Repeated Space downs keep the button pressed, since SetPressed ignores the repeats. Other keys
  // go to the base handler.
  if (key == win::VK_SPACE)
    SetPressed(true);
  else
    TMaskCtl::EvKeyDown(key, repeat, flags);
}

void TMaskButton::EvKeyUp(win::UINT key, win::UINT, win::UINT) {
  if (key != win::VK_SPACE) {
    // Other key releases get the default window processing.
    DefaultProcessing();
    return;
  }
  // Only a Space pressed on this button clicks it.
  if (!Pressed) return;
  SetPressed(false);
  Click();
}

void TMaskButton::EvSetFocus(win::HWND) {
  DefaultProcessing();
  // The focus rectangle is drawn in PaintButton, so gaining or losing focus repaints without an
  // erase.
  Invalidate(false);
}

void TMaskButton::EvKillFocus(win::HWND) {
  DefaultProcessing();
  Invalidate(false);
}

void TMaskButton::EvMove(win::POINT) {
  // Only a transparent button with a host and a window does this. The host area under the button's
  // window rectangle is converted from screen to host client coordinates and invalidated with
  // erase, so the host redraws what shows through.
  if ((Attr.ExStyle & WS_EX_TRANSPARENT) && GetHostHandle() && GetHandle()) {
    win::RECT r{};
    win::GetWindowRect(GetHandle(), &r);
    win::POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    win::ScreenToClient(GetHostHandle(), &corners[0]);
    win::ScreenToClient(GetHostHandle(), &corners[1]);
    const win::RECT old{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    win::InvalidateRect(GetHostHandle(), &old, true);
  }
  DefaultProcessing();
}

void TMaskButton::EvPaint() {
  win::PAINTSTRUCT ps;
  // BeginPaint can return no device context, and then nothing is drawn; EndPaint still runs.
  if (win::Dc* dc = win::BeginPaint(GetHandle(), &ps)) {
    win::RECT client{};
    win::GetClientRect(GetHandle(), &client);
    PaintButton(*dc, client);
  }
  win::EndPaint(GetHandle(), &ps);
}

fw::LRESULT TMaskButton::EvGetState(fw::WPARAM, fw::LPARAM) { return Pressed ? 1 : 0; }

fw::LRESULT TMaskButton::EvSetState(fw::WPARAM wParam, fw::LPARAM) {
  // Any non-zero wParam means pressed. Unlike SetPressed, this repaints even when the state is
  // unchanged.
  Pressed = wParam != 0;
  Invalidate(false);
  return 0;
}

void TMaskButton::PaintButton(win::Dc& dc, const win::RECT& rect) {
  const win::RECT r = rect;
  win::RECT content = r;
  const bool flat = IsFlat();
  if (flat) {
    // Without an element, the flat look falls back to the system face colour.
    const win::COLORREF color = Element ? Element->GetColor() : win::GetSysColor(win::COLOR_BTNFACE);
    dc.SelectPen(win::Pen{win::PS_NULL, 0, 0});
    dc.SelectBrush(win::SolidBrush(color));
    // With the null pen, Rectangle fills one pixel short on the right and bottom, so the extra
    // pixel makes the fill cover the whole rectangle.
    dc.Rectangle(r.left, r.top, r.right + 1, r.bottom + 1);
  } else {
    // Press, release and focus repaint without an erase: the face is filled
    // here so the caption at its old place (shifted while pressed) and an
    // old focus rectangle never stay behind the new ones.
    dc.FillRect(r, win::CreateSolidBrush(FaceColor()));
    // right and bottom are the last pixel column and row inside the rectangle.
    const int right = r.right - 1, bottom = r.bottom - 1;
    // Raised: white top and left edges, black bottom and right edges, and a grey shade one pixel
    // inside the black.
    if (!Pressed) {
      Line(dc, kWhite, r.left, bottom, r.left, r.top);
      Line(dc, kWhite, r.left, r.top, right, r.top);
      Line(dc, kBlack, right, r.top, right, bottom);
      Line(dc, kBlack, right, bottom, r.left - 1, bottom);
      Line(dc, kGray, right - 1, r.top + 1, right - 1, bottom - 1);
      Line(dc, kGray, right - 1, bottom - 1, r.left, bottom - 1);
    } else {
      // Sunken: the colours swap, with grey top and left, white bottom and right, and black one
      // pixel inside at the top and left.
      Line(dc, kGray, r.left, bottom, r.left, r.top);
      Line(dc, kGray, r.left, r.top, right, r.top);
      Line(dc, kWhite, right, r.top, right, bottom);
      Line(dc, kWhite, right, bottom, r.left - 1, bottom);
      Line(dc, kBlack, r.left + 1, bottom - 1, r.left + 1, r.top + 1);
      Line(dc, kBlack, r.left + 1, r.top + 1, right - 1, r.top + 1);
      // While pressed, the content moves 2 pixels right and 2 pixels down.
      content.left += 2, content.top += 2, content.right += 2, content.bottom += 2;
    }
    // For example, a 0,0,80,24 client area gives content 4,2,76,22 when raised and 6,4,78,24 when
    // pressed.
    content.left += 4, content.right -= 4, content.top += 2, content.bottom -= 2;
  }
  // The caption in the element's font colour, cut with "..." to the width.
  TMaskCtlHost* host = GetHost();
  if (host && Element)
    if (const win::LOGFONT* font = host->GetScaledFont(Element->GetFormatIndex())) dc.SelectFont(*font);
  const win::COLORREF oldColor = dc.SetTextColor(Element ? Element->GetFontColor() : kBlack);
  dc.SetBkMode(win::TRANSPARENT);
  char caption[kCaptionChars + 1] = {};
  // The caption comes from the window text, not from the element, so a caption set through
  // SetCaption, as TComboButton does, is the one drawn.
  win::GetWindowText(GetHandle(), caption, kCaptionChars + 1);
  if (const kxobject::TKxDib* image = GetImage(); image && image->IsOK()) {
    const int width = content.right - content.left, height = content.bottom - content.top;
    // A picture taller than the content is cut to the content height and starts at its top. A
    // shorter one is centred: with height 20 and a 16-pixel picture, y is top + 2.
    int w = image->Width(), h = std::min<int>(image->Height(), height);
    const int y = content.top + (height - h) / 2;
    int x = content.left;
    // Without a caption, the picture is centred in the full width. With one, it keeps at most half
    // the width at the left; for example, width 72 and a 100-pixel picture give w = 36, and the
    // caption then starts 36 + 6 pixels further right.
    if (!caption[0]) {
      w = std::min(w, width);
      x += (width - w) / 2;
    } else {
      w = std::min(w, width / 2);
    }
    const_cast<kxobject::TKxDib*>(image)->Draw(dc, dc, int16_t(x), int16_t(y), int16_t(w), int16_t(h),
                                               kxobject::kDrawNatural);
    if (caption[0]) content.left += w + 6;
  }
  // Shortens the caption in place to what fits between content.left and content.right.
  kxfont::FitTextToWidth(dc, caption, kCaptionChars, content.right - content.left);
  dc.DrawText(caption, &content, kCaptionFormat);
  dc.SetTextColor(oldColor);
  if (HasFocus()) {
    win::RECT focus = r;
    // The 3-D look draws the focus rectangle 2 pixels inside its edges, and the flat look draws it
    // on the client edge.
    if (!flat) focus.left += 2, focus.top += 2, focus.right -= 2, focus.bottom -= 2;
    dc.DrawFocusRect(focus);
  }
}

// --- TComboButton ---

TComboButton::TComboButton(fw::TWindow* parent, int id, TMaskElement* element, const char* caption)
    : TMaskButton(parent, id, 0, 0, 0, 0, element, true) {
  // The caption is set directly; the zero extents stay until UpdatePosition sets the bounds.
  SetCaption(caption);
}

bool TComboButton::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnWm<win::WM_LBUTTONDOWN, &TComboButton::EvPress>(),
      fw::OnWm<win::WM_LBUTTONDBLCLK, &TComboButton::EvDoubleClick>(),
  };
  // EvPress takes WM_LBUTTONDOWN ahead of TMaskButton's handler, so the drop button presses
  // without the focus check. Its release still goes through TMaskButton::EvLButtonUp.
  return table.Search(e) || TMaskButton::Find(e);
}

void TComboButton::EvPress(win::UINT, win::POINT) {
  SetPressed(true);
  win::SetCapture(GetHandle());
  // Posted with wParam 1 and the button's window, so the host handles the drop after this handler
  // has returned.
  if (GetHostHandle())
    win::PostMessage(GetHostHandle(), WM_DROPBUTTON, 1, win::LPARAM(GetHandle().id));
}

void TComboButton::EvDoubleClick(win::UINT, win::POINT) {}

void TComboButton::UpdateReadOnly(int32_t mode) {
  // The button is enabled only when CanEdit allows the mode; without a window nothing changes.
  if (GetHandle()) win::EnableWindow(GetHandle(), CanEdit(mode));
}

void TComboButton::UpdatePosition() {
  // Only an input field has a button rectangle; any other element, or a missing host, leaves the
  // bounds as they are.
  auto* field = dynamic_cast<TInputField*>(Element);
  TMaskCtlHost* host = GetHost();
  if (!field || !host) return;
  kxobject::TRect rect;
  field->GetButtonRect(rect);
  // GetButtonRect gives form coordinates, and FormToWindow converts them in place before they
  // become the bounds.
  host->FormToWindow(rect);
  TMaskCtl::SetBounds(rect);
}

// --- TWindowButton ---

TWindowButton::TWindowButton(fw::TWindow* parent, int id, int x, int y, int w, int h, TMaskElement* element)
    : TMaskButton(parent, id, x, y, w, h, element) {}

// An open window is deleted along with its button.
TWindowButton::~TWindowButton() { CloseOpenedWindow(); }

bool TWindowButton::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnCommand<kCmActivateWindow, &TWindowButton::CmActivate>(),
      fw::OnCommand<kCmReloadValue, &TWindowButton::CmReload>(),
  };
  return table.Search(e) || TMaskButton::Find(e);
}

bool TWindowButton::OpenWindow(fw::TWindow* window) {
  TMaskCtlHost* host = GetHost();
  // A missing host is treated like a host without an MDI client.
  const win::HWND client = host ? host->GetMdiClient() : win::HWND();
  if (!client) {
    // Ownership passed in with the call, so the window is deleted on this failure too.
    delete window;
    return false;
  }
  // Saved.left holds CW_USEDEFAULT until a window has closed; after that the next window opens at
  // the saved rectangle. For example, Saved 10,20,310,220 gives X 10, Y 20, W 300 and H 200.
  if (Saved.left != win::CW_USEDEFAULT) {
    window->Attr.X = Saved.left, window->Attr.Y = Saved.top;
    window->Attr.W = Saved.right - Saved.left, window->Attr.H = Saved.bottom - Saved.top;
  } else {
    // Only X is marked CW_USEDEFAULT; W and H keep whatever the window was given.
    window->Attr.X = win::CW_USEDEFAULT;
  }
  if (!win::SendMessage(client, WM_MDICREATECHILD, 0, win::LPARAM(window))) {
    // Not made: the window is still the button's to delete.
    if (!window->GetHandle()) delete window;
    return false;
  }
  // Window is set only after the MDI client has accepted the window.
  Window = window;
  if (Window->GetHandle()) win::SetFocus(Window->GetHandle());
  // The window is then filled from the control value and given the record's read-only mode.
  Transfer(kToControl);
  UpdateReadOnly(HostRecordMode());
  return true;
}

void TWindowButton::WindowClosed() {
  if (!Window) return;
  // A window the system placed has no rectangle in its attributes.
  if (Window->Attr.X != win::CW_USEDEFAULT)
    Saved = {Window->Attr.X, Window->Attr.Y, Window->Attr.X + Window->Attr.W, Window->Attr.Y + Window->Attr.H};
  // A window that still has a handle replaces the attribute rectangle with its actual one.
  if (Window->GetHandle()) {
    win::RECT r{};
    win::GetWindowRect(Window->GetHandle(), &r);
    if (const win::HWND parent = win::GetParent(Window->GetHandle())) {
      win::POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
      win::ScreenToClient(parent, &corners[0]);
      win::ScreenToClient(parent, &corners[1]);
      // GetWindowRect is in screen coordinates, so both corners are moved into the parent's client
      // coordinates, the form the next OpenWindow puts into the attributes.
      r = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    Saved = r;
  }
  // The button only forgets the window here; it does not delete it.
  Window = nullptr;
}

void TWindowButton::ActivateOwner() { BecomeCurrent(); }

void TWindowButton::CloseOpenedWindow() {
  if (!Window) return;
  fw::TWindow* window = Window;
  // Window is cleared before the delete, so any WindowClosed reached during the deletion finds no
  // window and returns.
  Window = nullptr;
  delete window;
}

void TWindowButton::CmActivate() {
  if (!Window || !Window->GetHandle()) return;
  const win::HWND handle = Window->GetHandle();
  // A minimized child is restored through its parent before it gets the focus.
  if (win::GetWindowLongPtr(handle, win::GWL_STYLE) & win::WS_MINIMIZE)
    win::SendMessage(win::GetParent(handle), win::WM_MDIRESTORE, win::WPARAM(handle.id));
  win::SetFocus(Window->GetHandle());
}

// Runs the same transfer to the control that OpenWindow runs after opening.
void TWindowButton::CmReload() { Transfer(kToControl); }

}  // namespace forms
