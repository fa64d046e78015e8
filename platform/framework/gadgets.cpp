// Gadget windows and their gadgets (see gadgets.h).
#include "platform/framework/gadgets.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/controls/tooltip.h"
#include "platform/framework/decorated.h"
#include "platform/gdi/dib.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

namespace fw {

namespace {

// Delay between later repeats of a held button; the first delay, 400 ms, is set in LButtonDown.
constexpr int kRepeatEveryMs = 100;  // a held framework button after its first repeat

// Little-endian 32-bit read at byte offset at; the caller must keep at+4 within b.
uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// One-pixel-per-border 3-D frame on r: raised (light top/left) or sunken.
void Frame3d(win::Dc& dc, const win::RECT& r, const win::RECT& borders, bool raised) {
  // Each edge is as thick as its border, so a zero border paints nothing on that side. Bottom and
  // right are filled last and win at the top-right and bottom-left corners.
  const auto light = win::CreateSolidBrush(win::GetSysColor(win::COLOR_BTNHIGHLIGHT));
  const auto dark = win::CreateSolidBrush(win::GetSysColor(win::COLOR_BTNSHADOW));
  const win::Brush& topLeft = raised ? light : dark;
  const win::Brush& bottomRight = raised ? dark : light;
  dc.FillRect({r.left, r.top, r.right, r.top + borders.top}, topLeft);
  dc.FillRect({r.left, r.top, r.left + borders.left, r.bottom}, topLeft);
  dc.FillRect({r.left, r.bottom - borders.bottom, r.right, r.bottom}, bottomRight);
  dc.FillRect({r.right - borders.right, r.top, r.right, r.bottom}, bottomRight);
}

}  // namespace

// ---------------------------------------------------------------- TDib

TDib::TDib(std::span<const uint8_t> info, std::span<const uint8_t> bits)
    : info_(info.begin(), info.end()), bits_(bits.begin(), bits.end()) {
  // Parse splits info from bits only when bits came in empty, then checks the sizes.
  Parse();
}

// A missing resource or one shorter than an info header returns before Parse, leaving info_ empty.
TDib::TDib(const platform::ResId& id) {
  std::string_view bytes;
  if (!platform::FindResource(platform::RT_BITMAP, id, bytes) || bytes.size() < win::kBitmapInfoHeaderSize) return;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  info_.assign(data, data + bytes.size());
  Parse();
}

// Size is zeroed first and set only once every check passes, so any failure leaves a 0x0 DIB.
void TDib::Parse() {
  width_ = height_ = 0;
  const auto format = win::ParseDibInfo(info_, win::DIB_RGB_COLORS, nullptr);
  if (!format) return;
  // A packed DIB from a resource holds its rows after the table.
  const size_t headerPart = ReadU32(info_, 0) + 4 * format->colors.size() +
                            (ReadU32(info_, 16) == win::BI_BITFIELDS ? 12 : 0);
  // The header part is the header size from the first DWORD, 4 bytes per colour entry, and 12 for
  // three masks under BI_BITFIELDS: a 40-byte header with 16 colours gives 104, so rows start at
  // byte 104. The split happens only when no separate bits were given.
  if (bits_.empty() && info_.size() >= headerPart) {
    bits_.assign(info_.begin() + std::ptrdiff_t(headerPart), info_.end());
    info_.resize(headerPart);
  }
  // The pixel data must hold stride times height bytes; with stride 8 and height 15, fewer than
  // 120 bytes rejects the DIB.
  if (bits_.size() < format->stride * size_t(format->height)) return;
  width_ = format->width;
  height_ = format->height;
}

// Rewrites only the colour table, in place, and only for uncompressed BI_RGB DIBs; entries that
// exactly match one of the four grays map to the current system button colours.
void TDib::MapUIColors() {
  if (!IsOK() || ReadU32(info_, 16) != win::BI_RGB) return;
  const auto format = win::ParseDibInfo(info_, win::DIB_RGB_COLORS, nullptr);
  const struct {
    uint32_t rgb;
    int sysColor;
  } map[] = {{0x000000, win::COLOR_BTNTEXT},
             {0x808080, win::COLOR_BTNSHADOW},
             {0xC0C0C0, win::COLOR_BTNFACE},
             {0xFFFFFF, win::COLOR_BTNHIGHLIGHT}};
  const size_t table = ReadU32(info_, 0);
  for (size_t i = 0; i < format->colors.size(); ++i) {
    uint8_t* entry = info_.data() + table + 4 * i;
    // Entries are stored blue, green, red, reserved; rgb is rebuilt as 0xRRGGBB, so bytes C0 C0 C0
    // give 0xC0C0C0 and become the face colour.
    const uint32_t rgb = uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
    for (const auto& m : map)
      if (rgb == m.rgb) {
        const win::COLORREF c = win::GetSysColor(m.sysColor);
        entry[0] = win::GetBValue(c), entry[1] = win::GetGValue(c), entry[2] = win::GetRValue(c);
        // Once replaced, an entry is not tested again against later map rows.
        break;
      }
  }
}

// Returns a two-tone copy: table colours darker than face become shadow and the rest become face.
// A DIB that isn't OK or isn't BI_RGB comes back unchanged.
TDib TDib::Grayed(win::COLORREF face, win::COLORREF shadow) const {
  TDib copy = *this;
  if (!IsOK() || ReadU32(info_, 16) != win::BI_RGB) return copy;
  const auto format = win::ParseDibInfo(info_, win::DIB_RGB_COLORS, nullptr);
  // Brightness as the eye weighs the channels.
  const auto light = [](unsigned r, unsigned g, unsigned b) { return 299 * r + 587 * g + 114 * b; };
  // The weights sum to 1000, so brightness is scaled by 1000: a face of (192,192,192) gives
  // 192000, and pure red gives 76245, below it, so red turns to shadow.
  const unsigned faceLight = light(win::GetRValue(face), win::GetGValue(face), win::GetBValue(face));
  const size_t table = ReadU32(info_, 0);
  for (size_t i = 0; i < format->colors.size(); ++i) {
    uint8_t* entry = copy.info_.data() + table + 4 * i;
    // Equal brightness counts as not darker and goes to face; writes go to the copy's table at
    // offsets from this header.
    const win::COLORREF c = light(entry[2], entry[1], entry[0]) < faceLight ? shadow : face;
    entry[0] = win::GetBValue(c), entry[1] = win::GetGValue(c), entry[2] = win::GetRValue(c);
  }
  return copy;
}

// A width or height of 0 draws at natural size, any other value stretches; a DIB that isn't OK
// draws nothing.
void TDib::Draw(win::Dc& dc, int x, int y, int width, int height) const {
  if (IsOK())
    win::StretchDIBits(dc, x, y, width ? width : width_, height ? height : height_, 0, 0, width_, height_, bits_,
                       info_, win::DIB_RGB_COLORS, win::SRCCOPY);
}

// ---------------------------------------------------------------- TGadget

win::SIZE TGadget::GetDesiredSize() {
  // The base size is only the borders; derived gadgets add their content to it.
  return {Borders.left + Borders.right, Borders.top + Borders.bottom};
}

void TGadget::Paint(win::Dc& dc) {
  // Draws a raised frame only when some border is nonzero.
  if (Borders.left || Borders.top || Borders.right || Borders.bottom) Frame3d(dc, Bounds, Borders, true);
}

void TGadget::Invalidate(bool erase) {
  // Does nothing until the gadget is in a window that has a handle; it then invalidates only the
  // gadget's bounds.
  if (window_ && window_->GetHandle()) win::InvalidateRect(window_->GetHandle(), &Bounds, erase);
}

void TGadget::SetEnabled(bool enabled) {
  // Repaints only on a real change of state.
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Invalidate();
}

// ---------------------------------------------------------------- TButtonGadget

TButtonGadget::TButtonGadget(const platform::ResId& glyphId, int id, TType type, bool enabled, TState state,
                             bool repeat)
    : TButtonGadget(std::make_unique<TDib>(glyphId), id, type, enabled, state, repeat) {}

// A null glyph or one that fails IsOK is dropped, and the button then takes a fixed size.
TButtonGadget::TButtonGadget(std::unique_ptr<TDib> glyph, int id, TType type, bool enabled, TState state,
                             bool repeat)
    : TGadget(id), glyph_(glyph && glyph->IsOK() ? std::move(glyph) : nullptr), type_(type), state_(state),
      repeat_(repeat) {
  Borders = {2, 2, 2, 2};
  SetEnabled(enabled);
}

win::SIZE TButtonGadget::GetDesiredSize() {
  const win::SIZE frame = TGadget::GetDesiredSize();
  // Without a glyph the size is 23x22. With one it is the borders plus the glyph plus 3 across and
  // 2 down: a 16x15 glyph gives 4+16+3=23 by 4+15+2=21.
  if (!glyph_) return {23, 22};
  return {frame.cx + glyph_->Width() + 3, frame.cy + glyph_->Height() + 2};
}

const TDib* TButtonGadget::GetGlyphDib() { return glyph_.get(); }

// The button is sunk while pressed under the mouse or in the down state; the glyph then shifts one
// pixel right and down and the frame is drawn sunken. When disabled, a grayed copy is built on
// each paint.
void TButtonGadget::Paint(win::Dc& dc) {
  const win::COLORREF face = win::GetSysColor(win::COLOR_BTNFACE);
  dc.FillRect(Bounds, win::CreateSolidBrush(face));
  const bool sunk = pressed_ || state_ == kDown;
  if (const TDib* glyph = GetGlyphDib()) {
    const int x = (Bounds.left + Bounds.right - glyph->Width()) / 2 + (sunk ? 1 : 0);
    const int y = (Bounds.top + Bounds.bottom - glyph->Height()) / 2 + (sunk ? 1 : 0);
    if (IsEnabled()) glyph->Draw(dc, x, y);
    else glyph->Grayed(face, win::GetSysColor(win::COLOR_BTNSHADOW)).Draw(dc, x, y);
  }
  if (Borders.left || Borders.top || Borders.right || Borders.bottom) Frame3d(dc, Bounds, Borders, !sunk);
}

// Invalidates without erase because Paint fills the whole bounds itself.
void TButtonGadget::SetButtonState(TState state) {
  if (state_ == state) return;
  state_ = state;
  Invalidate(false);
}

namespace {

// Rule 9: what the route answers lands on the button.
class TButtonGadgetEnabler final : public TCommandEnabler {
 public:
  // Carries the button's command id; what the route answers is applied to the button.
  explicit TButtonGadgetEnabler(TButtonGadget& button) : TCommandEnabler(button.CommandId()), button_(button) {}
  void Enable(bool enable) override {
    TCommandEnabler::Enable(enable);
    button_.SetEnabled(enable);
  }
  void SetCheck(int state) override {
    TCommandEnabler::SetCheck(state);
    // Check state 1 is down, 0 is up, and any other value is indeterminate.
    button_.SetButtonState(state == 1   ? TButtonGadget::kDown
                           : state == 0 ? TButtonGadget::kUp
                                        : TButtonGadget::kIndeterminate);
  }

 private:
  TButtonGadget& button_;
};

}  // namespace

// Skipped before the window exists and for id 0. The gadget window's parent answers when it is a
// framework window; otherwise the gadget window itself does.
void TButtonGadget::CommandEnable() {
  TGadgetWindow* w = GetWindow();
  if (!w || !w->GetHandle() || GetId() == 0) return;
  // The window the button's command goes to (SendCommand) answers for it.
  TWindow* target = TWindow::FromHandle(win::GetParent(w->GetHandle()));
  TButtonGadgetEnabler enabler(*this);
  (target ? target : w)->RouteCommandEnable(enabler);
}

// Posted rather than sent, as WM_COMMAND with the command id in wParam and 0 in lParam, to the
// gadget window's parent, or to the window itself when it has none.
void TButtonGadget::SendCommand() {
  TGadgetWindow* w = GetWindow();
  if (!w || !w->GetHandle()) return;
  const HWND target = win::GetParent(w->GetHandle());
  win::PostMessage(target ? target : w->GetHandle(), win::WM_COMMAND, WPARAM(CommandId()), 0);
}

// A repeating button fires on the press and arms a 400 ms first delay; others wait for a release
// over the button.
void TButtonGadget::LButtonDown(win::POINT) {
  pressed_ = true;
  Invalidate(false);
  if (!repeat_) return;
  SendCommand();
  if (TGadgetWindow* w = GetWindow()) w->StartRepeat(400);
}

void TButtonGadget::MouseMove(win::POINT p) {
  // While captured, the button pops up as the mouse leaves and goes down again as it returns,
  // redrawing only when that changes.
  if (pressed_ == PtIn(p)) return;
  pressed_ = PtIn(p);
  Invalidate(false);
}

// Fires only while the mouse is still over the button. EvTimer kills the timer before calling, so
// each repeat rearms it at kRepeatEveryMs.
void TButtonGadget::RepeatTimer() {
  if (!pressed_) return;
  SendCommand();
  if (TGadgetWindow* w = GetWindow()) w->StartRepeat(kRepeatEveryMs);
}

void TButtonGadget::LButtonUp(win::POINT p) {
  // Only a release that ends over the still-pressed button counts. An exclusive button goes down
  // and stays, a non-exclusive one toggles, and other types keep their state. A repeating button
  // doesn't send again, having fired on press and on the timer.
  const bool inside = pressed_ && PtIn(p);
  pressed_ = false;
  if (inside) {
    if (type_ == kExclusive) state_ = kDown;
    else if (type_ == kNonExclusive) state_ = state_ == kDown ? kUp : kDown;
    if (!repeat_) SendCommand();
  }
  Invalidate(false);
}

// ---------------------------------------------------------------- TTextGadget

TTextGadget::TTextGadget(int id, TBorderStyle style, TAlign align, int numChars, const char* text)
    : TGadget(id), style_(style), align_(align), numChars_(std::max(numChars, 0)), text_(text ? text : "") {
  // Any style but kNone gets a one-pixel border on every side.
  const int b = style == kNone ? 0 : 1;
  Borders = {b, b, b, b};
  ShrinkWrapHeight = true;
}

win::SIZE TTextGadget::GetDesiredSize() {
  const win::SIZE frame = TGadget::GetDesiredSize();
  const win::SIZE cell = GetWindow() ? GetWindow()->FontCell() : win::SIZE{0, 0};
  // Four chars with a 7x16 cell and 1-pixel borders give 2+28+4=34 by 2+16+2=20. With 0 chars the
  // width is only the borders, so a text gadget needs WideAsPossible to gain room.
  return {frame.cx + numChars_ * cell.cx + (numChars_ ? 4 : 0), frame.cy + cell.cy + 2};
}

void TTextGadget::Paint(win::Dc& dc) {
  dc.FillRect(Bounds, win::CreateSolidBrush(win::GetSysColor(win::COLOR_BTNFACE)));
  // Plain draws a single-line frame; kNone draws none.
  if (style_ == kRecessed || style_ == kEmbossed || style_ == kRaised) {
    // Recessed: shadow top-left; embossed and raised: highlight top-left.
    Frame3d(dc, Bounds, Borders, style_ != kRecessed);
  } else if (style_ == kPlain) {
    dc.FrameRect(Bounds, win::CreateSolidBrush(win::GetSysColor(win::COLOR_WINDOWFRAME)));
  }
  if (text_.empty() || !GetWindow()) return;
  dc.SelectFont(GetWindow()->GetFont());
  dc.SetBkMode(win::TRANSPARENT);
  dc.SetTextColor(win::GetSysColor(win::COLOR_BTNTEXT));
  // Text sits inside the borders with 2 pixels each side, on one vertically centred line, with &
  // shown literally.
  win::RECT r{Bounds.left + Borders.left + 2, Bounds.top + Borders.top, Bounds.right - Borders.right - 2,
              Bounds.bottom - Borders.bottom};
  const uint32_t h = align_ == kCenter ? win::DT_CENTER : align_ == kRight ? win::DT_RIGHT : win::DT_LEFT;
  dc.DrawText(text_, &r, h | win::DT_SINGLELINE | win::DT_VCENTER | win::DT_NOPREFIX);
}

void TTextGadget::SetText(const char* text) {
  // Null counts as empty, and the gadget repaints only on a change.
  const std::string next = text ? text : "";
  if (next == text_) return;
  text_ = next;
  Invalidate();
}

// ---------------------------------------------------------------- TGadgetWindow

win::LOGFONT GadgetWindowFont(int pointSize, bool bold, bool italic) {
  win::LOGFONT font;
  // A negative height converts points to pixels at 96 per inch, rounding half up: 8 pt gives
  // -(768+36)/72 = -11.
  font.lfHeight = -(pointSize * 96 + 36) / 72;
  font.lfWeight = bold ? 700 : 400;
  font.lfItalic = italic ? 1 : 0;
  // One byte is kept back for the terminator.
  std::strncpy(font.lfFaceName, "MS Sans Serif", sizeof font.lfFaceName - 1);
  return font;
}

TGadgetWindow::TGadgetWindow(TWindow* parent, TDirection direction, const win::LOGFONT& font)
    : TWindow(parent, static_cast<const char*>(nullptr)), direction_(direction), font_(font) {
  // A vertical bar fits its width to its gadgets and keeps its own height.
  if (direction == kVertical) ShrinkWrapWidth = true, ShrinkWrapHeight = false;
}

TGadgetWindow::~TGadgetWindow() { hot_ = captured_ = nullptr; }

void TGadgetWindow::GetWindowClass(win::WNDCLASS& wc) {
  TWindow::GetWindowClass(wc);
  // The button-face background fills any gaps between gadgets.
  wc.background = win::GetSysColor(win::COLOR_BTNFACE);
}

// Linear search that returns -1 when the gadget is absent, null included.
int TGadgetWindow::IndexOf(const TGadget* gadget) const {
  for (size_t i = 0; i < gadgets_.size(); ++i)
    if (gadgets_[i].get() == gadget) return int(i);
  return -1;
}

// With the sibling found, the gadget goes before or after it. With no sibling found, kBefore puts
// it first and anything else puts it last. No layout runs here.
void TGadgetWindow::Insert(std::unique_ptr<TGadget> gadget, TPlacement placement, TGadget* sibling) {
  const int at = IndexOf(sibling);
  const size_t index = at >= 0                 ? size_t(at + (placement == kAfter ? 1 : 0))
                       : placement == kBefore ? 0
                                               : gadgets_.size();
  gadget->window_ = this;
  gadgets_.insert(gadgets_.begin() + std::ptrdiff_t(index), std::move(gadget));
}

// Clears hot and capture first, which also stops the repeat timer, so the window keeps no pointer
// to the gadget it hands back.
std::unique_ptr<TGadget> TGadgetWindow::Remove(TGadget* gadget) {
  const int at = IndexOf(gadget);
  if (at < 0) return nullptr;
  if (hot_ == gadget) hot_ = nullptr;
  if (captured_ == gadget) GadgetReleaseCapture(gadget);
  std::unique_ptr<TGadget> taken = std::move(gadgets_[size_t(at)]);
  gadgets_.erase(gadgets_.begin() + at);
  taken->window_ = nullptr;
  return taken;
}

TGadget* TGadgetWindow::GadgetWithId(int id) const {
  for (const auto& gadget : gadgets_)
    if (gadget->GetId() == id) return gadget.get();
  return nullptr;
}

// Null when the gadget is last or not in this window.
TGadget* TGadgetWindow::NextGadget(const TGadget* gadget) const {
  const int at = IndexOf(gadget);
  return at < 0 || size_t(at + 1) >= gadgets_.size() ? nullptr : gadgets_[size_t(at + 1)].get();
}

// Returns the first gadget, in order, whose bounds hold p.
TGadget* TGadgetWindow::GadgetFromPoint(win::POINT p) const {
  for (const auto& gadget : gadgets_)
    if (gadget->PtIn(p)) return gadget.get();
  return nullptr;
}

// Measures through a fresh memory DC on each call.
win::SIZE TGadgetWindow::FontCell() const {
  auto dc = win::Dc::CreateCompatible(nullptr);
  dc->SelectFont(font_);
  win::TEXTMETRIC tm{};
  dc->GetTextMetrics(&tm);
  return {tm.tmAveCharWidth, tm.tmHeight};
}

// Sums along the direction, takes the largest across, then adds margins and non-client insets,
// giving an outer window size. Horizontally, 23x22 and 34x20 gadgets with margins of 2 and no
// insets give 61 by 26.
win::SIZE TGadgetWindow::GetDesiredSize() {
  int along = 0, across = 0;
  for (const auto& gadget : gadgets_) {
    const win::SIZE s = gadget->GetDesiredSize();
    along += direction_ == kHorizontal ? s.cx : s.cy;
    across = std::max(across, direction_ == kHorizontal ? s.cy : s.cx);
  }
  const win::RECT insets = win::NonClientInsets(Attr.Style, Attr.ExStyle);
  const int mx = Margins.left + Margins.right + insets.left + insets.right;
  const int my = Margins.top + Margins.bottom + insets.top + insets.bottom;
  return direction_ == kHorizontal ? win::SIZE{along + mx, across + my} : win::SIZE{across + mx, along + my};
}

// Before the window exists, Attr.W and Attr.H stand in for the client area.
win::RECT TGadgetWindow::GetInnerRect() const {
  win::RECT client{0, 0, Attr.W, Attr.H};
  if (GetHandle()) win::GetClientRect(GetHandle(), &client);
  return {client.left + Margins.left, client.top + Margins.top, client.right - Margins.right,
          client.bottom - Margins.bottom};
}

// A shrink-wrapped window is resized first so the inner rectangle below matches it. Gadgets are
// then laid out from the margin, and the length used along the direction is returned.
int TGadgetWindow::LayoutSession() {
  if (GetHandle() && (ShrinkWrapWidth || ShrinkWrapHeight)) {
    const win::SIZE want = GetDesiredSize();
    win::RECT r;
    win::GetWindowRect(GetHandle(), &r);
    const int w = ShrinkWrapWidth ? want.cx : r.right - r.left;
    const int h = ShrinkWrapHeight ? want.cy : r.bottom - r.top;
    if (w != r.right - r.left || h != r.bottom - r.top)
      win::SetWindowPos(GetHandle(), HWND(), 0, 0, w, h, win::SWP_NOMOVE | win::SWP_NOZORDER);
  }
  // Gadgets that don't shrink-wrap across are stretched to the thickest gadget.
  int across = 0;
  for (const auto& gadget : gadgets_) {
    const win::SIZE s = gadget->GetDesiredSize();
    across = std::max(across, direction_ == kHorizontal ? s.cy : s.cx);
  }
  // What the inner rectangle leaves over goes to the first gadget that is
  // as wide as possible (a message text).
  int spare = 0;
  if (GetHandle() && direction_ == kHorizontal) {
    const win::RECT inner = GetInnerRect();
    int along = 0;
    for (const auto& gadget : gadgets_) along += gadget->GetDesiredSize().cx;
    // Only a horizontal window with a handle shares out room: an inner width of 400 against 150
    // desired leaves 250.
    spare = std::max(0, int(inner.right - inner.left) - along);
  }
  int pos = direction_ == kHorizontal ? Margins.left : Margins.top;
  const int start = pos;
  for (const auto& gadget : gadgets_) {
    win::SIZE s = gadget->GetDesiredSize();
    // std::exchange hands all the spare room to the first WideAsPossible gadget only.
    if (gadget->WideAsPossible) s.cx += std::exchange(spare, 0);
    if (direction_ == kHorizontal) {
      gadget->Bounds = {pos, Margins.top, pos + s.cx, Margins.top + (gadget->ShrinkWrapHeight ? s.cy : across)};
      pos += s.cx;
    } else {
      gadget->Bounds = {Margins.left, pos, Margins.left + (gadget->ShrinkWrapWidth ? s.cx : across), pos + s.cy};
      pos += s.cy;
    }
  }
  if (GetHandle()) Invalidate();
  return pos - start;
}

void TGadgetWindow::EnableGadgets() {
  for (const auto& gadget : gadgets_) gadget->CommandEnable();
}

// Recurses over a copy of the child list, so enabling that changes children doesn't disturb the
// loop.
void EnableGadgetsUnder(TWindow& window) {
  if (auto* bar = dynamic_cast<TGadgetWindow*>(&window)) bar->EnableGadgets();
  for (TWindow* child : std::vector<TWindow*>(window.Children())) EnableGadgetsUnder(*child);
}

// Each gadget paints clipped to its bounds between SaveDC and RestoreDC, so its clip and font
// don't reach the next gadget.
void TGadgetWindow::Paint(win::Dc& dc, bool, win::RECT&) {
  for (const auto& gadget : gadgets_) {
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(gadget->Bounds.left, gadget->Bounds.top, gadget->Bounds.right, gadget->Bounds.bottom);
    gadget->Paint(dc);
    dc.RestoreDC(saved);
  }
}

bool TGadgetWindow::Find(TEventInfo& e) {
  static const TResponseTable table{OnWm<win::WM_MOUSEMOVE, &TGadgetWindow::EvMouseMove>(),
                                    OnWm<win::WM_MOUSELEAVE, &TGadgetWindow::EvMouseLeave>(),
                                    OnWm<win::WM_LBUTTONDOWN, &TGadgetWindow::EvLButtonDown>(),
                                    OnWm<win::WM_LBUTTONDBLCLK, &TGadgetWindow::EvLButtonDown>(),
                                    OnWm<win::WM_LBUTTONUP, &TGadgetWindow::EvLButtonUp>(),
                                    OnWm<win::WM_TIMER, &TGadgetWindow::EvTimer>(),
                                    OnWm<win::WM_NOTIFY, &TGadgetWindow::EvNotify>()};
  // Double-clicks count as presses, so a fast second click still works the button.
  return table.Search(e) || TWindow::Find(e);
}

// The tip belongs to the top-level window and needs this window's handle, so it is made after base
// set-up.
void TGadgetWindow::SetupWindow() {
  TWindow::SetupWindow();
  win::RegisterToolTipClass();
  tooltip_ = win::CreateWindowEx(0, win::kToolTipClass, "", win::WS_POPUP, 0, 0, 0, 0,
                                 win::GetTopLevel(GetHandle()), 0);
}

void TGadgetWindow::CleanupWindow() {
  // The tip is owned by the top-level window, which may have destroyed it first.
  if (const HWND tip = std::exchange(tooltip_, HWND()); win::IsWindow(tip)) win::DestroyWindow(tip);
  tools_.clear();
  TWindow::CleanupWindow();
}

// Tools are rebuilt only when gadget bounds change. Each tool id is index+1, and gadgets with id 0
// get an empty rectangle and no tool. The mouse message is then relayed so the tip can show or
// hide.
void TGadgetWindow::RelayToTip(UINT msg, win::POINT p) {
  if (!tooltip_) return;
  std::vector<win::RECT> now;
  for (const auto& gadget : gadgets_) now.push_back(gadget->GetId() ? gadget->Bounds : win::RECT{});
  const auto same = [](const win::RECT& a, const win::RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  // On the first call tools_ is empty, so every tool gets added.
  if (!std::equal(now.begin(), now.end(), tools_.begin(), tools_.end(), same)) {
    win::TOOLINFO tool;
    tool.hwnd = GetHandle();
    // Every old tool is deleted by id before the new set goes in.
    for (size_t i = 0; i < tools_.size(); ++i) {
      tool.uId = i + 1;
      win::SendMessage(tooltip_, win::TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&tool));
    }
    tools_ = std::move(now);
    // The text is asked for later through TTN_GETDISPINFO, answered in EvNotify.
    tool.lpszText = win::LPSTR_TEXTCALLBACK;
    for (size_t i = 0; i < tools_.size(); ++i) {
      if (same(tools_[i], win::RECT{})) continue;
      tool.uId = i + 1;
      tool.rect = tools_[i];
      win::SendMessage(tooltip_, win::TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
  win::MSG relayed{};
  relayed.hwnd = GetHandle();
  relayed.message = msg;
  // Coordinates travel as 16-bit values, so (-1,-1) becomes 0xFFFF in each half.
  relayed.lParam = win::MAKELPARAM(uint16_t(p.x), uint16_t(p.y));
  relayed.pt = win::GetCursorPos();
  win::SendMessage(tooltip_, win::TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

// A decorated MDI frame parent supplies the hint; otherwise it is the string resource with the
// command's id.
std::string TGadgetWindow::HintOf(int id) const {
  if (const auto* frame = dynamic_cast<const TDecoratedMDIFrame*>(GetParent()))
    return frame->GetHintText(id, kHintToolTip);
  return CommandHint(id);
}

std::string CommandHint(int id) {
  char text[256] = "";
  // Gives an empty string when there is no resource, and keeps at most 255 characters.
  platform::LoadStringResource(uint32_t(id), text, sizeof text);
  return text;
}

LRESULT TGadgetWindow::EvNotify(WPARAM, LPARAM lParam) {
  auto* info = reinterpret_cast<win::NMTTDISPINFO*>(lParam);
  if (!info || !tooltip_ || info->hdr.hwndFrom != tooltip_ || info->hdr.code != win::TTN_GETDISPINFO)
    return DefaultProcessing();
  // Maps the tool id back to an index. Id 0 wraps to a huge index, fails the range check and gets
  // empty text.
  const size_t index = size_t(info->hdr.idFrom) - 1;
  tipText_ = index < gadgets_.size() && gadgets_[index]->GetId() ? HintOf(gadgets_[index]->GetId()) : "";
  // The member keeps the text alive after return for the tooltip to read.
  info->lpszText = tipText_.data();
  return 0;
}

// The old gadget is told it was left before the new one is entered.
void TGadgetWindow::SetHot(TGadget* gadget) {
  if (hot_ == gadget) return;
  TGadget* left = hot_;
  hot_ = gadget;
  if (left) left->MouseLeave();
  if (gadget) gadget->MouseEnter();
}

// While a gadget is captured it gets every move. Otherwise a disabled gadget under the mouse
// counts as none being hot, and leave tracking is re-armed.
void TGadgetWindow::EvMouseMove(UINT, win::POINT p) {
  RelayToTip(win::WM_MOUSEMOVE, p);
  if (captured_) {
    captured_->MouseMove(p);
    return;
  }
  TGadget* under = GadgetFromPoint(p);
  SetHot(under && under->IsEnabled() ? under : nullptr);
  win::TrackMouseLeave(GetHandle());
}

LRESULT TGadgetWindow::EvMouseLeave(WPARAM, LPARAM) {
  RelayToTip(win::WM_MOUSEMOVE, {-1, -1});  // off every tool: the tip hides
  // While captured, the hot gadget is kept.
  if (!captured_) SetHot(nullptr);
  return 0;
}

// Mouse capture makes the release arrive even outside the window.
void TGadgetWindow::EvLButtonDown(UINT, win::POINT p) {
  RelayToTip(win::WM_LBUTTONDOWN, p);
  TGadget* under = GadgetFromPoint(p);
  if (!under || !under->IsEnabled()) return;
  GadgetSetCapture(under);
  under->LButtonDown(p);
}

void TGadgetWindow::EvLButtonUp(UINT, win::POINT p) {
  RelayToTip(win::WM_LBUTTONUP, p);
  // Capture ends before the gadget's handler runs, so the repeat timer is already stopped. Hot
  // then follows where the button came up.
  if (TGadget* gadget = captured_) {
    GadgetReleaseCapture(gadget);
    gadget->LButtonUp(p);
    SetHot(gadget->PtIn(p) ? gadget : nullptr);
  }
}

// The repeat timer is one-shot: each tick kills it, and RepeatTimer rearms it.
void TGadgetWindow::EvTimer(UINT id) {
  if (id != kRepeatTimer) {
    DefaultProcessing();
    return;
  }
  win::KillTimer(GetHandle(), kRepeatTimer);
  if (captured_) captured_->RepeatTimer();
}

void TGadgetWindow::GadgetSetCapture(TGadget* gadget) {
  captured_ = gadget;
  if (GetHandle()) win::SetCapture(GetHandle());
}

// Only the capturing gadget can release. The mouse is let go only if this window holds it.
void TGadgetWindow::GadgetReleaseCapture(TGadget* gadget) {
  if (captured_ != gadget) return;
  captured_ = nullptr;
  if (GetHandle()) {
    win::KillTimer(GetHandle(), kRepeatTimer);
    if (win::GetCapture() == GetHandle()) win::ReleaseCapture();
  }
}

void TGadgetWindow::StartRepeat(unsigned ms) {
  // Reusing the one timer id replaces any pending delay.
  if (GetHandle()) win::SetTimer(GetHandle(), kRepeatTimer, ms);
}

// ---------------------------------------------------------------- bars

TControlBar::TControlBar(TWindow* parent, TDirection direction, const win::LOGFONT& font)
    : TGadgetWindow(parent, direction, font) {}

// The message gadget has 0 chars and WideAsPossible, so it takes the leftover width; id 0 gives it
// no tooltip.
TMessageBar::TMessageBar(TWindow* parent, const win::LOGFONT& font) : TGadgetWindow(parent, kHorizontal, font) {
  auto message = std::make_unique<TTextGadget>(0, TTextGadget::kNone, TTextGadget::kLeft, 0);
  message->WideAsPossible = true;
  message_ = message.get();
  TGadgetWindow::Insert(std::move(message));
}

// message_ stays valid while the gadget is still in the window.
void TMessageBar::SetText(const char* text) { message_->SetText(text); }

TStatusBar::TStatusBar(TWindow* parent, TTextGadget::TBorderStyle style, unsigned modeIndicators,
                       const win::LOGFONT& font)
    : TMessageBar(parent, font), style_(style) {
  // Each requested indicator gets a text gadget sized for its sample text, added in the order
  // caps, num, scroll.
  const struct {
    unsigned bit;
    int vk;
    const char* sample;
  } modes[] = {{kCapsLock, win::VK_CAPITAL, "CAPS"}, {kNumLock, win::VK_NUMLOCK, "NUM"},
               {kScrollLock, win::VK_SCROLL, "SCRL"}};
  for (const auto& mode : modes) {
    if (!(modeIndicators & mode.bit)) continue;
    auto gadget = std::make_unique<TTextGadget>(0, style, TTextGadget::kCenter, int(std::strlen(mode.sample)));
    indicators_.push_back({gadget.get(), mode.vk, mode.sample});
    TGadgetWindow::Insert(std::move(gadget));
  }
}

// Default insertions go before the first indicator, so the indicators stay at the end.
void TStatusBar::Insert(std::unique_ptr<TGadget> gadget, TPlacement placement, TGadget* sibling) {
  if (!sibling && !indicators_.empty()) {
    sibling = indicators_.front().gadget;
    placement = kBefore;
  }
  TGadgetWindow::Insert(std::move(gadget), placement, sibling);
}

void TStatusBar::Paint(win::Dc& dc, bool erase, win::RECT& rect) {
  // Each indicator reads the toggle bit of its key at paint time and shows empty text when it is
  // off; SetText repaints only on a change.
  for (const Indicator& mode : indicators_) mode.gadget->SetText((win::GetKeyState(mode.vk) & 1) ? mode.text : "");
  TMessageBar::Paint(dc, erase, rect);
}

}  // namespace fw
