/*
 * Implements a software device context that either rasterizes drawing calls into a Bitmap surface
 * or, while a DcOutput is attached, hands them to that output as records. All drawing state (pen,
 * brush, colours, modes, window/viewport mapping, clip, current position, surface) lives in s_,
 * and SaveDC/RestoreDC push and pop whole copies of it on saved_. A drawing call maps logical
 * coordinates to device pixels through the window and viewport origins and extents, limits them to
 * Visible() (surface bounds meet the clip), and paints through an Ink with the current or given
 * raster operation. The clip is recomputed by CutClip from the selected region and the window
 * region whenever either changes, so both must go through the setters here. Most state setters
 * both record to out_ and update s_; with out_ set, drawing calls leave the surface untouched.
 */
#include "platform/gdi/dc.h"

#include "platform/gdi/wmf/records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <utility>

namespace win {
namespace {

using Span = Region::Span;


// b - a, saturated; never below -INT32_MAX, so std::abs of it is safe.
int32_t Distance(int32_t a, int32_t b) {
  // The difference is taken in 64 bits before clamping; for a = INT32_MIN and b = INT32_MAX the
  // true 4294967295 becomes INT32_MAX.
  return int32_t(std::clamp<int64_t>(int64_t(b) - a, -INT32_MAX, INT32_MAX));
}

// num / den rounded half up, exactly, for any 64-bit operands; den is never
// 0. The doubled numerator needs more than 64 bits, unless both operands are
// small enough that it fits in 64 (the usual case, which saves a 128-bit
// division).
int64_t RoundDiv(__int128 num, __int128 den) {
  // A positive divisor lets both paths below use one rule: floor((2 num + den) / (2 den)), which
  // is num / den plus one half, floored.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // Below 2^61 each operand keeps 2 num + den and 2 den inside int64, so the cheap path cannot
  // overflow.
  constexpr __int128 kSmall = __int128(1) << 61;
  if (num > -kSmall && num < kSmall && den < kSmall) {
    // C++ division truncates toward zero, so a negative inexact quotient is one too high; e.g. num
    // = -5, den = 3 gives twice = -7, q = -1, remainder -1, result -2 (-1.67 rounds to -2).
    const int64_t twice = 2 * int64_t(num) + int64_t(den), divisor = 2 * int64_t(den), q = twice / divisor;
    return (twice % divisor != 0 && twice < 0) ? q - 1 : q;
  }
  // The same floor rule in 128 bits; the result is then clamped into the int64 range.
  const __int128 twice = 2 * num + den, q = twice / (2 * den);
  const __int128 floor = (twice % (2 * den) != 0 && twice < 0) ? q - 1 : q;
  return int64_t(std::clamp<__int128>(floor, INT64_MIN, INT64_MAX));
}

// |length| * |to| / |from| rounded half up, with the sign of length.
int32_t ScaleLength(int64_t length, int32_t from, int32_t to) {
  // Equal extents (MM_TEXT) scale by exactly 1.
  if (from == to) return Clamp32(length);
  // The magnitude is rounded and the sign restored, so rounding is symmetric about zero; length -5
  // from 2 to 3 gives 7.5, rounded to 8, returned as -8.
  const int64_t m = RoundDiv(__int128(length < 0 ? -length : length) * std::abs(int64_t(to)), std::abs(int64_t(from)));
  return Clamp32(length < 0 ? -m : m);
}

// Maps v from one origin/extent space to another as (v - fromOrg) * toExt / fromExt + toOrg,
// rounded half up on the signed value (not the magnitude, unlike ScaleLength); v = 10 with extents
// 1440 to 96 and zero origins gives 0.67, so 1.
int32_t MapAxis(int32_t v, int32_t fromOrg, int32_t fromExt, int32_t toExt, int32_t toOrg) {
  // Equal extents (MM_TEXT) scale by exactly 1.
  if (fromExt == toExt) return Clamp32(int64_t(v) - fromOrg + toOrg);
  // The product is formed in 128 bits so an extreme coordinate times an extreme extent cannot
  // overflow.
  return Clamp32(RoundDiv(__int128(int64_t(v) - fromOrg) * toExt, fromExt) + toOrg);
}

// Units per inch of the fixed mapping modes.
int UnitsPerInch(int mode) {
  // SetMapMode treats the 0 answer (MM_TEXT, MM_ISOTROPIC, MM_ANISOTROPIC) as "not a fixed mode".
  switch (mode) {
    case MM_LOMETRIC: return 254;
    case MM_HIMETRIC: return 2540;
    case MM_LOENGLISH: return 100;
    case MM_HIENGLISH: return 1000;
    case MM_TWIPS: return 1440;
    default: return 0;
  }
}

// Collects the pixels of lines and strokes row by row, for the rows
// top <= y < bottom only (the visible ones).
class RowSet {
 public:
  // One span list per row; a bottom at or above top yields no rows, so every Add is then ignored.
  RowSet(int32_t top, int32_t bottom) : top_(top), rows_(size_t(std::max<int64_t>(0, int64_t(bottom) - top))) {}
  // A span that overlaps or touches the row's last one extends it, so a wide
  // pen's steps along a row cost one span, not one each.
  void Add(int32_t y, int32_t left, int32_t right) {
    // Empty spans and rows outside top..bottom are dropped, so callers may add unclipped rows.
    if (left >= right || y < top_ || int64_t(y) - top_ >= int64_t(rows_.size())) return;
    std::vector<Span>& row = rows_[size_t(int64_t(y) - top_)];
    // Only the row's last span is checked; a span that touches an earlier span but not the last
    // one is appended as a separate span.
    if (!row.empty() && left <= row.back().right && right >= row.back().left) {
      row.back() = {std::min(row.back().left, left), std::max(row.back().right, right)};
      return;
    }
    row.push_back({left, right});
  }
  Region Build() const { return Region::FromRows(top_, rows_); }

 private:
  int32_t top_;
  std::vector<std::vector<Span>> rows_;
};

// Calls f(x, y, i) for the pixels of the line from a towards b, b excluded;
// i counts the pixels from a. Step i moves the major axis by i and the minor
// one by i x minor / major, rounded half up in size, so a pixel's place does
// not depend on where the walk starts. Only the steps whose major coordinate
// lies in [low, high) of the window are walked: a line of any length costs
// at most the window's size.
template <typename F>
void ForEachLinePixel(POINT a, POINT b, const RECT& window, F&& f) {
  // Deltas and signs are taken in 64 bits so endpoints at opposite int32 limits do not overflow.
  const int64_t dx = std::llabs(int64_t(b.x) - a.x), dy = std::llabs(int64_t(b.y) - a.y);
  const int sx = b.x >= a.x ? 1 : -1, sy = b.y >= a.y ? 1 : -1;
  // On a tie (45 degrees) x is the major axis.
  const bool xMajor = dx >= dy;
  const int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  const int64_t start = xMajor ? a.x : a.y, step = xMajor ? sx : sy;
  const int64_t low = xMajor ? window.left : window.top, high = xMajor ? window.right : window.bottom;
  // Steps i with low <= start + step * i < high.
  int64_t first = step > 0 ? low - start : start - (high - 1);
  int64_t last = step > 0 ? high - 1 - start : start - low;
  first = std::max<int64_t>(first, 0);
  // major - 1 leaves b out; a zero-length line has major 0, so last is -1 and nothing is walked.
  last = std::min<int64_t>(last, major - 1);
  for (int64_t i = first; i <= last; ++i) {
    const int64_t along = start + step * i;
    // across = floor((2 i minor + major) / (2 major)), i.e. i x minor / major rounded half up;
    // major 4, minor 1, step 2 gives 8 / 8 = 1. The minor coordinate is not limited to the window.
    const int64_t across = major ? int64_t((__int128(2) * i * minor + major) / (2 * major)) : 0;
    const int64_t x = xMajor ? along : a.x + sx * across, y = xMajor ? a.y + sy * across : along;
    f(int32_t(x), int32_t(y), i);
  }
}

// On/off run lengths in pixels of the styled one-pixel pens.
std::span<const int> DashPattern(int style) {
  // Runs alternate on, off, on, ... starting with on; PaintLine only asks for them when the device
  // pen width is 1.
  static const int dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6},
                   dashDotDot[] = {9, 3, 3, 3, 3, 3};
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    default: return {};
  }
}

// Callers pass only a non-empty pattern (an empty one would make total 0). Even-indexed runs are
// on: for the dash pattern, i = 20 gives pos 20, past the 18-pixel run, then 2 < 6 in the off run,
// so false.
bool OnDash(std::span<const int> pattern, int64_t i) {
  int total = 0;
  for (int run : pattern) total += run;
  int64_t pos = i % total;
  for (size_t k = 0; k < pattern.size(); ++k) {
    if (pos < pattern[k]) return k % 2 == 0;
    pos -= pattern[k];
  }
  return true;
}

// Row y of a box with rounded corners: corners are quarter ellipses of width
// ew and height eh (0 for square corners). A pixel belongs to the row when its
// centre lies within the row's extent; rows outside the box are empty.
Span RoundedRow(const RECT& box, int32_t ew, int32_t eh, int64_t y) {
  // Widths and heights are taken in 64 bits; a box that is empty or inverted on either axis yields
  // the empty span for every row.
  const int64_t width = int64_t(box.right) - box.left, height = int64_t(box.bottom) - box.top;
  if (width <= 0 || height <= 0 || y < box.top || y >= box.bottom) return {0, 0};
  // The corner radii are half the corner size, with the size capped at the box's width and height,
  // so oversize corners make a full ellipse.
  const double rx = double(std::min<int64_t>(std::abs(int64_t(ew)), width)) / 2;
  const double ry = double(std::min<int64_t>(std::abs(int64_t(eh)), height)) / 2;
  // Rows are tested at their pixel centre, y + 0.5.
  const double yc = double(y) + 0.5;
  double dy = 0;
  // dy is how far into the corner ellipse the row's centre lies, from 0 at the ellipse's centre
  // row to 1 at the box edge; middle rows keep dy = 0 and so get no inset.
  if (ry > 0 && yc < box.top + ry)
    dy = (box.top + ry - yc) / ry;
  else if (ry > 0 && yc > box.bottom - ry)
    dy = (yc - (box.bottom - ry)) / ry;
  // inset is how far the ellipse pulls the row in from each side; rx = ry = 2 and the top row give
  // dy = 0.75 and inset of about 0.68.
  const double inset = rx > 0 ? rx * (1 - std::sqrt(std::max(0.0, 1 - dy * dy))) : 0;
  // The row covers pixels whose centre x + 0.5 lies in [left + inset, right - inset]; with inset
  // 0.68 the first pixel is left + 1.
  const int64_t x0 = int64_t(std::ceil(box.left + inset - 0.5));
  const int64_t x1 = int64_t(std::floor(box.right - inset - 0.5)) + 1;
  return x1 > x0 ? Span{int32_t(x0), int32_t(x1)} : Span{0, 0};
}

// Sets a mode that must lie in low..high; answers the old one, or 0 (and
// keeps it) for a value out of range.
int SetInRange(int& field, int value, int low, int high) {
  // A value out of range returns 0 and leaves the field as it was; callers read 0 as refusal.
  if (value < low || value > high) return 0;
  return std::exchange(field, value);
}

// The one-pixel frame just inside a device rectangle.
Region FrameOf(const RECT& d) {
  // A rectangle two pixels wide or tall or smaller has an empty inner rectangle, so the whole
  // rectangle is returned as frame.
  return Region::Combined(Region(d), Region(RECT{d.left + 1, d.top + 1, d.right - 1, d.bottom - 1}), RGN_DIFF);
}

// A 2x2 one-bit pattern with its two off-diagonal pixels set white, built once and shared by every
// caller.
std::shared_ptr<const Bitmap> CheckerPattern() {
  static const std::shared_ptr<const Bitmap> pattern = [] {
    auto b = Bitmap::Create(2, 2, 1);
    b->Set(1, 0, kWhite);
    b->Set(0, 1, kWhite);
    return std::shared_ptr<const Bitmap>(b);
  }();
  return pattern;
}

}  // namespace

// --- construction and state ---

Dc::Dc(std::shared_ptr<Bitmap> surface, DeviceCaps caps) : caps_(caps) {
  // A null surface is replaced by a 1x1 one-bit bitmap so Surface() always has something to draw
  // on.
  s_.surface = surface ? std::move(surface) : Bitmap::Create(1, 1, 1);
  // A device size that is not positive on either axis is taken from the surface.
  if (caps_.width <= 0 || caps_.height <= 0) {
    caps_.width = s_.surface->Width();
    caps_.height = s_.surface->Height();
  }
}

Dc::~Dc() = default;

// While an output is attached, drawing calls hand their logical arguments to it instead of
// painting; the previous output is returned to the caller.
std::unique_ptr<DcOutput> Dc::SetOutput(std::unique_ptr<DcOutput> output) {
  return std::exchange(out_, std::move(output));
}

// A memory DC starts with a 1x1 one-bit surface until SelectBitmap supplies one; its caps come
// from ref or, without one, are 1024x768 with the other DeviceCaps fields as default-initialized.
std::unique_ptr<Dc> Dc::CreateCompatible(const Dc* ref) {
  DeviceCaps screen;
  screen.width = 1024;
  screen.height = 768;
  auto dc = std::make_unique<Dc>(Bitmap::Create(1, 1, 1), ref ? ref->caps_ : screen);
  dc->memory_ = true;
  return dc;
}

int Dc::GetDeviceCaps(int index) const {
  const int width = caps_.width, height = caps_.height;
  switch (index) {
    case TECHNOLOGY: return caps_.technology;
    case HORZRES: return width;
    case VERTRES: return height;
    // Millimetres are pixels / dpi x 25.4, done as pixels x 254 / (dpi x 10); 1024 pixels at 96
    // dpi give 270.9, so 271.
    case HORZSIZE: return int(RoundDiv(int64_t(width) * 254, int64_t(caps_.dpiX) * 10));
    case VERTSIZE: return int(RoundDiv(int64_t(height) * 254, int64_t(caps_.dpiY) * 10));
    case PHYSICALWIDTH: return caps_.physicalWidth ? caps_.physicalWidth : width;
    case PHYSICALHEIGHT: return caps_.physicalHeight ? caps_.physicalHeight : height;
    case PHYSICALOFFSETX: return caps_.offsetX;
    case PHYSICALOFFSETY: return caps_.offsetY;
    case LOGPIXELSX: return caps_.dpiX;
    case LOGPIXELSY: return caps_.dpiY;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return caps_.numColors;
    case RASTERCAPS: return caps_.rasterCaps;
    case SIZEPALETTE: return 0;
    default: return 0;
  }
}

// The whole state is copied, including clip regions and the surface pointer, and the new depth is
// returned (1 for the first save).
int Dc::SaveDC() {
  if (out_) out_->State(wmf::kSaveDc, {});
  saved_.push_back(s_);
  return int(saved_.size());
}

bool Dc::RestoreDC(int level) {
  const int depth = int(saved_.size());
  // A negative level counts back from the top: with depth 3, -1 means level 3 and -3 means level
  // 1.
  if (level < 0) level = depth + 1 + level;
  if (level < 1 || level > depth) return false;
  // The record carries a relative level: restoring level 3 of depth 3 records -1.
  if (out_) out_->State(wmf::kRestoreDc, {level - depth - 1});
  // Restoring level n drops that save and every later one, so the depth becomes n - 1.
  s_ = std::move(saved_[size_t(level - 1)]);
  saved_.resize(size_t(level - 1));
  return true;
}

COLORREF Dc::SetTextColor(COLORREF c) {
  // Only the low 24 bits are kept, both in the record and in the state.
  if (out_) out_->State(wmf::kSetTextColor, {int32_t(c & 0xFFFFFF)});
  return std::exchange(s_.textColor, c & 0xFFFFFF);
}
COLORREF Dc::SetBkColor(COLORREF c) {
  if (out_) out_->State(wmf::kSetBkColor, {int32_t(c & 0xFFFFFF)});
  return std::exchange(s_.bkColor, c & 0xFFFFFF);
}

// The record is written only when the value was accepted (a nonzero old value), so rejected modes
// leave no trace.
int Dc::SetMode(uint16_t function, int& field, int value, int low, int high) {
  const int old = SetInRange(field, value, low, high);
  if (out_ && old) out_->State(function, {value});
  return old;
}
int Dc::SetBkMode(int mode) { return SetMode(wmf::kSetBkMode, s_.bkMode, mode, TRANSPARENT, OPAQUE); }
int Dc::SetROP2(int rop2) { return SetMode(wmf::kSetRop2, s_.rop2, rop2, R2_BLACK, R2_WHITE); }
int Dc::SetPolyFillMode(int mode) { return SetMode(wmf::kSetPolyFillMode, s_.polyFillMode, mode, ALTERNATE, WINDING); }
int Dc::SetStretchBltMode(int mode) {
  return SetMode(wmf::kSetStretchBltMode, s_.stretchMode, mode, BLACKONWHITE, HALFTONE);
}
// The brush origin is stored but not recorded to the output.
POINT Dc::SetBrushOrg(POINT org) { return std::exchange(s_.brushOrg, org); }
Pen Dc::SelectPen(const Pen& pen) {
  if (out_) out_->PenSelected(pen);
  return std::exchange(s_.pen, pen);
}
Brush Dc::SelectBrush(const Brush& brush) {
  if (out_) out_->BrushSelected(brush);
  return std::exchange(s_.brush, brush);
}
std::shared_ptr<const Palette> Dc::SelectPalette(std::shared_ptr<const Palette> palette) {
  return std::exchange(s_.palette, std::move(palette));
}
// Only a memory DC accepts a bitmap; otherwise, or for null, nothing changes and null is returned.
// The surface is part of s_, so RestoreDC also restores the bitmap that was selected at save time.
std::shared_ptr<Bitmap> Dc::SelectBitmap(std::shared_ptr<Bitmap> bitmap) {
  if (!memory_ || !bitmap) return nullptr;
  return std::exchange(s_.surface, std::move(bitmap));
}

// --- mapping ---

int Dc::SetMapMode(int mode) {
  // An unknown mode returns 0 and changes neither the state nor the output.
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  if (out_) out_->State(wmf::kSetMapMode, {mode});
  const int old = s_.mapMode;
  s_.mapMode = mode;
  if (mode == MM_TEXT) {
    s_.windowExt = {1, 1};
    s_.viewportExt = {1, 1};
  } else if (int units = UnitsPerInch(mode)) {
    s_.windowExt = {units, units};
    s_.viewportExt = {caps_.dpiX, -caps_.dpiY};
  } else if (mode == MM_ISOTROPIC) {
    // MM_ISOTROPIC keeps the current extents and only evens them out; MM_ANISOTROPIC keeps them as
    // they are.
    AdjustIsotropic();
  }
  return old;
}

// Makes one logical unit cover the same physical length on both axes by shrinking the viewport
// extent of the axis whose unit is larger.
void Dc::AdjustIsotropic() {
  if (s_.mapMode != MM_ISOTROPIC) return;
  SIZE& v = s_.viewportExt;
  const SIZE& w = s_.windowExt;
  // Device units per logical unit on each axis, in inches.
  const double xdim = std::abs(double(v.cx)) / caps_.dpiX / std::abs(double(w.cx));
  const double ydim = std::abs(double(v.cy)) / caps_.dpiY / std::abs(double(w.cy));
  if (xdim > ydim) {
    const int32_t cx = Clamp32(std::llround(v.cx * ydim / xdim));
    // A shrunken extent that rounds to 0 becomes 1 with its old sign, keeping the mapping
    // invertible.
    v.cx = cx ? cx : (v.cx >= 0 ? 1 : -1);
  } else if (ydim > xdim) {
    const int32_t cy = Clamp32(std::llround(v.cy * xdim / ydim));
    v.cy = cy ? cy : (v.cy >= 0 ? 1 : -1);
  }
}

bool Dc::SetOrigin(uint16_t function, POINT& origin, int x, int y, POINT* old) {
  // The record lists y before x; the state takes the new origin even though the return value is
  // always true.
  if (out_) out_->State(function, {y, x});
  if (old) *old = origin;
  origin = {x, y};
  return true;
}
bool Dc::SetWindowOrgEx(int x, int y, POINT* old) { return SetOrigin(wmf::kSetWindowOrg, s_.windowOrg, x, y, old); }
bool Dc::SetViewportOrgEx(int x, int y, POINT* old) {
  return SetOrigin(wmf::kSetViewportOrg, s_.viewportOrg, x, y, old);
}
bool Dc::OffsetWindowOrgEx(int dx, int dy, POINT* old) {
  if (out_) out_->State(wmf::kOffsetWindowOrg, {dy, dx});
  return MoveOrigin(s_.windowOrg, dx, dy, old);
}
bool Dc::OffsetViewportOrgEx(int dx, int dy, POINT* old) {
  if (out_) out_->State(wmf::kOffsetViewportOrg, {dy, dx});
  return MoveOrigin(s_.viewportOrg, dx, dy, old);
}
bool Dc::MoveOrigin(POINT& origin, int dx, int dy, POINT* old) {
  if (old) *old = origin;
  // The moved origin saturates at the int32 limits.
  origin = {Clamp32(int64_t(origin.x) + dx), Clamp32(int64_t(origin.y) + dy)};
  return true;
}

// Outside the two scalable modes the extent is left alone and success is still returned, with the
// old extent reported.
bool Dc::SetExtent(SIZE& extent, int cx, int cy, SIZE* old) {
  if (old) *old = extent;
  if (s_.mapMode != MM_ISOTROPIC && s_.mapMode != MM_ANISOTROPIC) return true;
  // A zero extent is refused so mapping never divides by zero.
  if (cx == 0 || cy == 0) return false;
  extent = {cx, cy};
  AdjustIsotropic();
  return true;
}

bool Dc::SetWindowExtEx(int cx, int cy, SIZE* old) {
  // The record is written for any nonzero extent, even in a mode where SetExtent then ignores it.
  if (out_ && cx && cy) out_->State(wmf::kSetWindowExt, {cy, cx});
  return SetExtent(s_.windowExt, cx, cy, old);
}
bool Dc::SetViewportExtEx(int cx, int cy, SIZE* old) {
  if (out_ && cx && cy) out_->State(wmf::kSetViewportExt, {cy, cx});
  return SetExtent(s_.viewportExt, cx, cy, old);
}

// Applies only the window-to-viewport mapping, axis by axis, with MapAxis rounding.
POINT Dc::ScaledToDevice(POINT p) const {
  return {MapAxis(p.x, s_.windowOrg.x, s_.windowExt.cx, s_.viewportExt.cx, s_.viewportOrg.x),
          MapAxis(p.y, s_.windowOrg.y, s_.windowExt.cy, s_.viewportExt.cy, s_.viewportOrg.y)};
}

void Dc::LPtoDP(std::span<POINT> points) const {
  for (POINT& p : points) p = ToDevice(p);
}

// The inverse of the window-to-viewport mapping, with the roles of the two origins and extents
// swapped.
void Dc::DPtoLP(std::span<POINT> points) const {
  for (POINT& p : points)
    p = {MapAxis(p.x, s_.viewportOrg.x, s_.viewportExt.cx, s_.windowExt.cx, s_.windowOrg.x),
         MapAxis(p.y, s_.viewportOrg.y, s_.viewportExt.cy, s_.windowExt.cy, s_.windowOrg.y)};
}

// Widths of 0 and 1 give a one-pixel pen; wider pens scale by the x-axis ratio only, so in
// MM_LOMETRIC at 96 dpi a width of 10 gives 10 x 96 / 254 = 3.78, so 4, capped at 65536.
int Dc::DevicePenWidth() const {
  if (s_.pen.width <= 1) return 1;
  const int64_t w = RoundDiv(int64_t(s_.pen.width) * std::abs(int64_t(s_.viewportExt.cx)),
                             std::abs(int64_t(s_.windowExt.cx)));
  return int(std::clamp<int64_t>(w, 1, 1 << 16));
}

// The four length helpers scale magnitudes through ScaleLength, so a negative extent never flips
// the result's sign.
int32_t Dc::DeviceLengthX(int64_t logical) const { return ScaleLength(logical, s_.windowExt.cx, s_.viewportExt.cx); }
int32_t Dc::DeviceLengthY(int64_t logical) const { return ScaleLength(logical, s_.windowExt.cy, s_.viewportExt.cy); }
int32_t Dc::LogicalLengthX(int64_t device) const { return ScaleLength(device, s_.viewportExt.cx, s_.windowExt.cx); }
int32_t Dc::LogicalLengthY(int64_t device) const { return ScaleLength(device, s_.viewportExt.cy, s_.windowExt.cy); }

// Each span of each band becomes a rectangle that is mapped and unioned in, so the cost grows with
// the number of spans.
Region Dc::LogicalToDevice(const Region& region) const {
  Region out;
  for (const Region::Band& band : region.Bands())
    for (const Span& s : band.spans)
      out = Region::Combined(out, Region(ToDevice(RECT{s.left, band.top, s.right, band.bottom})), RGN_OR);
  return out;
}

// --- clipping ---

Region Dc::Visible() const {
  // Recomputed on each call: the surface bounds, cut to the clip when there is one.
  const Region bounds(RECT{0, 0, Surface().Width(), Surface().Height()});
  return s_.clip ? Region::Combined(bounds, *s_.clip, RGN_AND) : bounds;
}

// The clip is the selected region cut to the window region; either one alone when the other is
// absent, and no clip when both are.
void Dc::CutClip() {
  if (!window_)
    s_.clip = s_.selected;
  else
    s_.clip = s_.selected ? Region::Combined(*s_.selected, *window_, RGN_AND) : *window_;
}

void Dc::SetWindowRegion(const Region& region) {
  window_ = region;
  CutClip();
}

int Dc::SelectClipRgn(const Region* region) {
  if (out_) out_->ClipSelected(region);
  if (region)
    s_.selected = *region;
  else
    s_.selected.reset();
  CutClip();
  return Visible().Kind();
}

int Dc::ClipWith(const Region& region, int op) {
  // Without a clip region everything is inside; the surface bounds are
  // applied when drawing, so a bitmap selected later is not cut to the old one.
  const Region base = s_.selected ? *s_.selected : Region(RECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  // The result becomes the selected region, so SelectClipRgn(nullptr) later removes it.
  s_.selected = Region::Combined(base, region, op);
  CutClip();
  return Visible().Kind();
}

int Dc::IntersectClipRect(int left, int top, int right, int bottom) {
  // The record lists the coordinates in reverse order, bottom first.
  if (out_) out_->State(wmf::kIntersectClipRect, {bottom, right, top, left});
  return ClipWith(Region(ToDevice(RECT{left, top, right, bottom})), RGN_AND);
}

int Dc::ExcludeClipRect(int left, int top, int right, int bottom) {
  if (out_) out_->State(wmf::kExcludeClipRect, {bottom, right, top, left});
  return ClipWith(Region(ToDevice(RECT{left, top, right, bottom})), RGN_DIFF);
}

int Dc::OffsetClipRgn(int dx, int dy) {
  if (out_) out_->State(wmf::kOffsetClipRgn, {dy, dx});
  if (s_.selected) {
    // The logical offset becomes a device distance by mapping two points; in MM_LOMETRIC at 96
    // dpi, dx = 254 moves the region 96 pixels.
    const POINT o = ToDevice(POINT{0, 0}), d = ToDevice(POINT{dx, dy});
    s_.selected->Offset(Distance(o.x, d.x), Distance(o.y, d.y));
    CutClip();
  }
  return Visible().Kind();
}

// The device box is mapped back to logical units and re-ordered, since a flipped y axis swaps its
// top and bottom.
int Dc::GetClipBox(RECT* box) const {
  const Region visible = Visible();
  const RECT b = visible.Box();
  POINT corners[2] = {{b.left, b.top}, {b.right, b.bottom}};
  DPtoLP(corners);
  *box = {std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
          std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
  return visible.Kind();
}

bool Dc::PtVisible(int x, int y) const {
  const POINT p = ToDevice(POINT{x, y});
  return Visible().Contains(p.x, p.y);
}

// Answers in device pixels: the surface bounds, cut to bound, then shrunk to the box around the
// visible pieces when there is a clip; nothing visible gives an all-zero rectangle.
RECT Dc::VisibleBox(const RECT* bound) const {
  RECT r{0, 0, Surface().Width(), Surface().Height()};
  if (bound) r = Intersection(r, *bound);
  if (r.left >= r.right) return RECT{};
  if (!s_.clip) return r;
  RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  ForVisiblePieces(r, [&](const RECT& piece) {
    box = {std::min(box.left, piece.left), std::min(box.top, piece.top), std::max(box.right, piece.right),
           std::max(box.bottom, piece.bottom)};
  });
  return box.left < box.right ? box : RECT{};
}

bool Dc::RectVisible(const RECT& r) const {
  // The rectangle is mapped, cut to the surface, and then tested against the clip region only when
  // one exists.
  const RECT d = Intersection(ToDevice(r), RECT{0, 0, Surface().Width(), Surface().Height()});
  if (d.left >= d.right) return false;
  return !s_.clip || s_.clip->Intersects(d);
}

// --- painting ---

bool Dc::Ink::At(int32_t x, int32_t y, uint32_t& pixel) const {
  // Answers whether the ink paints pixel (x, y) and, if so, with which colour; background pixels
  // are painted only when opaqueBack is set.
  bool fg = true;
  switch (kind) {
    case kNone: return false;
    case kSolid: pixel = fore; return true;
    case kHatch: {
      // Hatches repeat in 8x8 cells anchored at the brush origin; & 7 wraps negative offsets too.
      const int32_t hx = (x - org.x) & 7, hy = (y - org.y) & 7;
      // f marks the cell diagonal where hx equals hy, and b the other one where hx + hy is 7.
      const bool h = hy == 0, v = hx == 0, f = ((hx - hy) & 7) == 0, b = ((hx + hy) & 7) == 7;
      switch (hatch) {
        case HS_HORIZONTAL: fg = h; break;
        case HS_VERTICAL: fg = v; break;
        case HS_FDIAGONAL: fg = f; break;
        case HS_BDIAGONAL: fg = b; break;
        case HS_CROSS: fg = h || v; break;
        // Any other hatch value draws both diagonals.
        default: fg = f || b; break;
      }
      break;
    }
    case kPattern: {
      const int32_t w = pattern->Width(), h = pattern->Height();
      // The remainder is made non-negative, so x - org.x = -1 with w = 8 reads column 7.
      const int32_t px = int32_t(((int64_t(x) - org.x) % w + w) % w);
      const int32_t py = int32_t(((int64_t(y) - org.y) % h + h) % h);
      const uint32_t value = pattern->Get(px, py);
      if (!pattern->Mono()) {
        pixel = value;
        return true;
      }
      // In a one-bit pattern, black pixels take the foreground colour and all others the
      // background.
      fg = value == kBlack;
      break;
    }
  }
  if (fg) {
    pixel = fore;
    return true;
  }
  pixel = back;
  return opaqueBack;
}

// Builds the ink for a brush from the current state; styles other than solid, hatched and pattern,
// and a pattern brush without a bitmap, leave the ink as default-constructed.
Dc::Ink Dc::BrushInk(const Brush& brush) const {
  Ink ink;
  ink.org = s_.brushOrg;
  switch (brush.style) {
    case BS_SOLID:
      ink.kind = Ink::kSolid;
      ink.fore = ToPixel(brush.color);
      break;
    case BS_HATCHED:
      ink.kind = Ink::kHatch;
      ink.hatch = brush.hatch;
      ink.fore = ToPixel(brush.color);
      ink.back = ToPixel(s_.bkColor);
      ink.opaqueBack = s_.bkMode == OPAQUE;
      break;
    case BS_PATTERN:
      if (!brush.pattern) break;
      ink.kind = Ink::kPattern;
      ink.pattern = brush.pattern.get();
      // One-bit patterns are coloured by the text colour (black pixels) and the background colour;
      // colour patterns keep their own pixels.
      ink.fore = ToPixel(s_.textColor);
      ink.back = ToPixel(s_.bkColor);
      break;
    default: break;
  }
  return ink;
}

// piece must lie within the surface; callers pass only pieces already cut to the visible area.
void Dc::PaintBlock(const RECT& piece, const Ink& ink, int rop2) {
  Bitmap& surface = Surface();
  const size_t stride = size_t(surface.Width()), width = size_t(piece.right - piece.left);
  uint32_t* row = surface.Row(piece.top) + piece.left;
  // Solid ink with plain copy fills whole rows at once; every other case goes pixel by pixel
  // through the raster operation.
  if (ink.kind == Ink::kSolid && rop2 == R2_COPYPEN) {
    const uint32_t pixel = surface.Fit(ink.fore);
    for (int32_t y = piece.top; y < piece.bottom; ++y, row += stride) FillPixels(row, width, pixel);
    return;
  }
  for (int32_t y = piece.top; y < piece.bottom; ++y, row += stride) {
    for (int32_t x = piece.left; x < piece.right; ++x) {
      uint32_t p;
      uint32_t& d = row[x - piece.left];
      // The ink colour is fitted to the surface before the raster operation and the result fitted
      // again, so one-bit surfaces only ever hold values they can show.
      if (ink.At(x, y, p)) d = surface.Fit(ApplyRop2(rop2, surface.Fit(p), d));
    }
  }
}

void Dc::PaintRect(const RECT& r, const Ink& ink, int rop2) {
  if (ink.kind == Ink::kNone) return;
  ForVisiblePieces(r, [&](const RECT& piece) { PaintBlock(piece, ink, rop2); });
}

// A simple region goes through PaintRect, which clips it piece by piece; a complex one is cut to
// Visible() first.
void Dc::PaintRegion(const Region& region, const Ink& ink, int rop2) {
  if (ink.kind == Ink::kNone || region.Empty()) return;
  if (region.Kind() == SIMPLEREGION) {
    PaintRect(region.Box(), ink, rop2);
    return;
  }
  const Region target = Region::Combined(region, Visible(), RGN_AND);
  for (const Region::Band& band : target.Bands())
    for (const Span& s : band.spans) PaintBlock(RECT{s.left, band.top, s.right, band.bottom}, ink, rop2);
}

void Dc::PaintLine(POINT a, POINT b, int64_t* dashPos) {
  const Pen& pen = s_.pen;
  if (pen.style == PS_NULL) return;
  const int w = DevicePenWidth();
  // Dash styles apply only to one-pixel pens; a wider styled pen draws solid.
  const std::span<const int> dashes = w == 1 ? DashPattern(pen.style) : std::span<const int>{};
  Ink ink = Ink::Solid(ToPixel(pen.color));
  // Solid horizontal and vertical lines are painted as one rectangle; a zero-length line paints
  // nothing.
  if (dashes.empty() && (a.x == b.x || a.y == b.y)) {
    // A solid line along an axis: its pixels' squares make one rectangle.
    if (a.x == b.x && a.y == b.y) return;
    const bool across = a.y == b.y;
    // The first and last pixel along the line (b excluded).
    const int64_t from = across ? a.x : a.y, to = across ? b.x : b.y;
    // low..high are the pixels drawn, b excluded: from 2 to 5 gives 2..4, and from 5 to 2 gives
    // 3..5.
    const int64_t low = std::min(from, to > from ? from : to + 1), high = std::max(from, to > from ? to - 1 : to);
    const int64_t at = across ? a.y : a.x, half = w / 2;
    // Each pixel stamps a w-wide square starting w / 2 before it: w = 3 covers at - 1..at + 1 and
    // w = 4 covers at - 2..at + 1.
    const int64_t l0 = low - half, l1 = high - half + w, a0 = at - half, a1 = at - half + w;
    const RECT r = across ? RECT{Clamp32(l0), Clamp32(a0), Clamp32(l1), Clamp32(a1)}
                          : RECT{Clamp32(a0), Clamp32(l0), Clamp32(a1), Clamp32(l1)};
    PaintRect(r, ink, s_.rop2);
    // The dash position still advances by the pixel count, keeping later segments of a path in
    // step.
    if (dashPos) *dashPos += high - low + 1;
    return;
  }
  // Pixels farther than the pen width from the visible area change nothing.
  const RECT box = VisibleBox();
  // Pixels more than the pen width outside the visible box cannot reach it, so the walk is limited
  // to the box grown by w.
  const RECT window{Clamp32(int64_t(box.left) - w), Clamp32(int64_t(box.top) - w),
                    Clamp32(int64_t(box.right) + w), Clamp32(int64_t(box.bottom) + w)};
  // Rows the line's pixels reach, within the visible ones.
  const int32_t rowsTop = Clamp32(std::max<int64_t>(box.top, int64_t(std::min(a.y, b.y)) - w));
  const int32_t rowsBottom = Clamp32(std::min<int64_t>(box.bottom, int64_t(std::max(a.y, b.y)) + w + 1));
  RowSet on(rowsTop, rowsBottom), gap(rowsTop, rowsBottom);
  ForEachLinePixel(a, b, window, [&](int32_t x, int32_t y, int64_t i) {
    // Each pixel goes to the on or off set from its place along the whole path, so dashes carry
    // over from one segment to the next.
    RowSet& set = dashes.empty() || OnDash(dashes, (dashPos ? *dashPos : 0) + i) ? on : gap;
    const int64_t x0 = int64_t(x) - w / 2, y0 = int64_t(y) - w / 2;
    const int64_t top = std::max<int64_t>(y0, box.top), bottom = std::min<int64_t>(y0 + w, box.bottom);
    // Columns beyond the visible ones are cut off too (one past each side).
    const int32_t left = Clamp32(std::max<int64_t>(x0, int64_t(box.left) - 1));
    const int32_t right = Clamp32(std::min<int64_t>(x0 + w, int64_t(box.right) + 1));
    for (int64_t row = top; row < bottom; ++row) set.Add(int32_t(row), left, right);
  });
  // The dash position advances by the major-axis length, which is the number of pixels the full
  // line has, whether walked or not.
  if (dashPos) *dashPos += std::max(std::llabs(int64_t(b.x) - a.x), std::llabs(int64_t(b.y) - a.y));
  PaintRegion(on.Build(), ink, s_.rop2);
  // Gaps are painted in the background colour only in OPAQUE mode.
  if (!dashes.empty() && s_.bkMode == OPAQUE) {
    ink.fore = ToPixel(s_.bkColor);
    PaintRegion(gap.Build(), ink, s_.rop2);
  }
}

// rowAt(y) gives the shape's span on row y and must return the empty span outside the box; the
// brush fills the inside and the pen paints the border.
void Dc::PaintShape(const RECT& box, const std::function<Span(int64_t)>& rowAt, bool outline) {
  const int w = outline ? DevicePenWidth() : 0;
  // Only the visible rows are worked out. The outline test looks w rows up
  // and down; rows outside the box are empty, so a row nearer than w to the
  // box's top or bottom has no inside, and the rows the test reads are
  // worked out once each, not once per row that reads them.
  const RECT visible = VisibleBox();
  const int32_t top = std::max(box.top, visible.top), bottom = std::min(box.bottom, visible.bottom);
  if (top >= bottom) return;
  const size_t n = size_t(int64_t(bottom) - top);
  const int64_t first = std::max<int64_t>(int64_t(top) - w, box.top);
  const int64_t last = std::min<int64_t>(int64_t(bottom) + w, box.bottom);
  std::vector<Span> rows(size_t(last - first));
  for (int64_t y = first; y < last; ++y) rows[size_t(y - first)] = rowAt(y);
  std::vector<std::vector<Span>> inner(n), border(n);
  for (size_t i = 0; i < n; ++i) {
    const int64_t y = int64_t(top) + int64_t(i);
    const Span all = rows[size_t(y - first)];
    Span in = all;
    // A pixel is inside when every pixel within w steps (a diamond) is in
    // the shape, which keeps a one-pixel outline 8-connected and thin.
    if (w > 0 && (y - w < box.top || y + w >= box.bottom)) in = {0, 0};
    // For w = 1, a pixel is inside when its row covers one pixel either side of it and the rows
    // above and below cover it.
    for (int k = -w; k <= w && w > 0 && in.left < in.right; ++k) {
      const Span other = rows[size_t(y + k - first)];
      const int shrink = w - std::abs(k);
      in.left = int32_t(std::max<int64_t>(in.left, int64_t(other.left) + shrink));
      in.right = int32_t(std::min<int64_t>(in.right, int64_t(other.right) - shrink));
    }
    if (in.left < in.right) {
      inner[i].push_back(in);
      // The border is the two side pieces left between the row's full span and its inside.
      border[i] = {{all.left, in.left}, {in.right, all.right}};
    } else {
      border[i].push_back(all);
    }
  }
  PaintRegion(Region::FromRows(top, inner), BrushInk(s_.brush), s_.rop2);
  if (w > 0) {
    Ink ink = Ink::Solid(ToPixel(s_.pen.color));
    PaintRegion(Region::FromRows(top, border), ink, s_.rop2);
  }
}

// --- lines and shapes ---

bool Dc::MoveToEx(int x, int y, POINT* old) {
  // The current position is kept in logical units; the old one is reported before it changes.
  if (old) *old = s_.pos;
  if (out_) out_->State(wmf::kMoveTo, {y, x});
  s_.pos = {x, y};
  return true;
}

bool Dc::LineTo(int x, int y) {
  // With an output the logical endpoints are handed over; otherwise the line is painted with its
  // own dash pattern from the start.
  if (out_)
    out_->LineTo(*this, s_.pos, POINT{x, y});
  else
    PaintLine(ToDevice(s_.pos), ToDevice(POINT{x, y}));
  s_.pos = {x, y};
  return true;
}

bool Dc::Polyline(std::span<const POINT> points) {
  // Fewer than two points draw nothing and fail.
  if (points.size() < 2) return false;
  if (out_) {
    out_->Poly(*this, false, points);
    return true;
  }
  int64_t dashPos = 0;  // the pen's style runs on along the whole path
  for (size_t i = 1; i < points.size(); ++i) PaintLine(ToDevice(points[i - 1]), ToDevice(points[i]), &dashPos);
  return true;
}

// dev must not be empty. Rows are sampled at their centre y + 0.5, and only the visible rows are
// scanned.
Region Dc::PolygonRegion(std::span<const POINT> dev, int fillMode) const {
  int32_t top = dev[0].y, bottom = dev[0].y;
  for (const POINT& p : dev) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  const RECT visible = VisibleBox();
  top = std::max(top, visible.top);
  bottom = std::min(bottom, visible.bottom);
  std::vector<std::vector<Span>> rows(size_t(std::max<int64_t>(0, int64_t(bottom) - top)));
  struct Crossing {
    double x;
    int dir;
  };
  std::vector<Crossing> crossings;
  for (int32_t y = top; y < bottom; ++y) {
    const double yc = y + 0.5;
    crossings.clear();
    for (size_t i = 0; i < dev.size(); ++i) {
      const POINT a = dev[i], b = dev[(i + 1) % dev.size()];
      // Horizontal edges are skipped, and each edge covers the half-open rows [lo.y, hi.y), so a
      // vertex shared by two edges is crossed once.
      if (a.y == b.y) continue;
      const bool down = b.y > a.y;
      const POINT lo = down ? a : b, hi = down ? b : a;
      if (yc < lo.y || yc >= hi.y) continue;
      crossings.push_back({lo.x + (yc - lo.y) * (double(hi.x) - lo.x) / (double(hi.y) - lo.y), down ? 1 : -1});
    }
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
    int winding = 0;
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
      winding += crossings[i].dir;
      // WINDING counts edge directions; ALTERNATE fills every other gap between sorted crossings.
      const bool inside = fillMode == WINDING ? winding != 0 : i % 2 == 0;
      if (!inside) continue;
      // ceil(c - 0.5) is the first pixel whose centre is at or past c: a crossing at 2.3 starts at
      // pixel 2, one at 2.6 at pixel 3.
      const int32_t x0 = Clamp32(int64_t(std::ceil(crossings[i].x - 0.5)));
      const int32_t x1 = Clamp32(int64_t(std::ceil(crossings[i + 1].x - 0.5)));
      if (x0 < x1) rows[size_t(y - top)].push_back({x0, x1});
    }
  }
  return Region::FromRows(top, rows);
}

bool Dc::Polygon(std::span<const POINT> points) {
  // Fewer than two points draw nothing and fail.
  if (points.size() < 2) return false;
  if (out_) {
    out_->Poly(*this, true, points);
    return true;
  }
  std::vector<POINT> dev(points.begin(), points.end());
  LPtoDP(dev);
  // The inside is filled first, then the outline runs around every edge including the one back to
  // the first point, with one dash position for the whole outline.
  PaintRegion(PolygonRegion(dev, s_.polyFillMode), BrushInk(s_.brush), s_.rop2);
  int64_t dashPos = 0;
  for (size_t i = 0; i < dev.size(); ++i) PaintLine(dev[i], dev[(i + 1) % dev.size()], &dashPos);
  return true;
}

// A plain box with square corners; the output, if any, gets the logical rectangle.
bool Dc::Rectangle(int left, int top, int right, int bottom) {
  if (out_) {
    out_->Box(*this, wmf::kRectangle, RECT{left, top, right, bottom}, 0, 0);
    return true;
  }
  DrawBox(RECT{left, top, right, bottom}, 0, 0);
  return true;
}

bool Dc::Ellipse(int left, int top, int right, int bottom) {
  if (out_) {
    out_->Box(*this, wmf::kEllipse, RECT{left, top, right, bottom}, 0, 0);
    return true;
  }
  const RECT box = ToDevice(RECT{left, top, right, bottom});
  // The corner ellipses are as large as the whole device box, so RoundedRow's quarter ellipses
  // join into one ellipse.
  DrawBox(RECT{left, top, right, bottom}, Distance(box.left, box.right), Distance(box.top, box.bottom));
  return true;
}

bool Dc::RoundRect(int left, int top, int right, int bottom, int width, int height) {
  if (out_) {
    out_->Box(*this, wmf::kRoundRect, RECT{left, top, right, bottom}, width, height);
    return true;
  }
  // Corner sizes are logical extents too.
  const POINT o = ToDevice(POINT{0, 0}), c = ToDevice(POINT{width, height});
  DrawBox(RECT{left, top, right, bottom}, std::abs(Distance(o.x, c.x)), std::abs(Distance(o.y, c.y)));
  return true;
}

void Dc::DrawBox(const RECT& logical, int32_t cornerWidth, int32_t cornerHeight) {
  // Without a pen the right and bottom pixels are left out; a wide pen other than PS_INSIDEFRAME
  // grows the box so the pen is centred on the edge, w = 4 adding 2 on the left and top and 1 on
  // the right and bottom.
  RECT box = ToDevice(logical);
  const bool outline = s_.pen.style != PS_NULL;
  if (!outline) {
    --box.right;
    --box.bottom;
  } else if (const int w = DevicePenWidth(); w > 1 && s_.pen.style != PS_INSIDEFRAME) {
    box = {Clamp32(int64_t(box.left) - w / 2), Clamp32(int64_t(box.top) - w / 2),
           Clamp32(int64_t(box.right) + (w - 1) / 2), Clamp32(int64_t(box.bottom) + (w - 1) / 2)};
  }
  if (box.right <= box.left || box.bottom <= box.top) return;
  // A one-pixel styled pen with square corners fills the inside, then walks the edge as one dashed
  // path.
  if (outline && cornerWidth == 0 && cornerHeight == 0 && DevicePenWidth() == 1 && !DashPattern(s_.pen.style).empty()) {
    // A styled frame runs its dashes around the edge, clockwise from the top left.
    PaintRect(RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, BrushInk(s_.brush), s_.rop2);
    // The path closes back on its start, so the last pixel of each side is the first of the next.
    const POINT path[] = {{box.left, box.top}, {box.right - 1, box.top}, {box.right - 1, box.bottom - 1},
                          {box.left, box.bottom - 1}, {box.left, box.top}};
    int64_t dashPos = 0;
    for (size_t i = 1; i < std::size(path); ++i) PaintLine(path[i - 1], path[i], &dashPos);
    return;
  }
  // With square corners the inside and outline are plain rectangles, so no per-row work is needed.
  if (cornerWidth == 0 && cornerHeight == 0) {
    // Square corners: every row is the whole box, so the inside is the box
    // less the pen width on each side (what PaintShape's test finds) and
    // the outline the rest.
    const int w = outline ? DevicePenWidth() : 0;
    const RECT inner{Clamp32(int64_t(box.left) + w), Clamp32(int64_t(box.top) + w), Clamp32(int64_t(box.right) - w),
                     Clamp32(int64_t(box.bottom) - w)};
    const bool hasInner = inner.left < inner.right && inner.top < inner.bottom;
    if (hasInner) PaintRect(inner, BrushInk(s_.brush), s_.rop2);
    if (w > 0) {
      Ink ink = Ink::Solid(ToPixel(s_.pen.color));
      if (!hasInner) {
        PaintRect(box, ink, s_.rop2);
      } else {
        PaintRect(RECT{box.left, box.top, box.right, inner.top}, ink, s_.rop2);
        PaintRect(RECT{box.left, inner.top, inner.left, inner.bottom}, ink, s_.rop2);
        PaintRect(RECT{inner.right, inner.top, box.right, inner.bottom}, ink, s_.rop2);
        PaintRect(RECT{box.left, inner.bottom, box.right, box.bottom}, ink, s_.rop2);
      }
    }
    return;
  }
  // Rounded corners go row by row through PaintShape.
  PaintShape(box, [&](int64_t y) { return RoundedRow(box, cornerWidth, cornerHeight, y); }, outline);
}

// With an output the masked colour is returned as is; otherwise the answer is the colour the
// surface actually holds after fitting, which on a one-bit surface may differ from c.
COLORREF Dc::SetPixel(int x, int y, COLORREF c) {
  if (out_) {
    out_->SetPixel(*this, x, y, c & 0xFFFFFF);
    return c & 0xFFFFFF;
  }
  const POINT p = ToDevice(POINT{x, y});
  // Pixels outside the visible area are not set and give CLR_INVALID.
  if (!Visible().Contains(p.x, p.y)) return CLR_INVALID;
  Surface().Set(p.x, p.y, ToPixel(c));
  return ToColor(Surface().Get(p.x, p.y));
}

// Reads through the same mapping and clip as SetPixel, so a clipped-out pixel gives CLR_INVALID.
COLORREF Dc::GetPixel(int x, int y) const {
  const POINT p = ToDevice(POINT{x, y});
  if (!Visible().Contains(p.x, p.y)) return CLR_INVALID;
  return ToColor(Surface().Get(p.x, p.y));
}

// --- fills ---

bool Dc::FillRect(const RECT& r, const Brush& brush) {
  // Always copies, whatever the DC's raster operation; with an output it is recorded as a region
  // fill.
  if (out_) return FillRgn(Region(r), brush);
  PaintRect(ToDevice(r), BrushInk(brush), R2_COPYPEN);
  return true;
}

bool Dc::FrameRect(const RECT& r, const Brush& brush) {
  // The frame is one device pixel wide whatever the mapping; with an output it goes out as a
  // one-by-one logical region frame.
  if (out_) return FrameRgn(Region(r), brush, 1, 1);
  PaintRegion(FrameOf(ToDevice(r)), BrushInk(brush), R2_COPYPEN);
  return true;
}

// XOR with white flips every bit of the covered pixels, so inverting twice restores them.
bool Dc::InvertRect(const RECT& r) {
  if (out_) return InvertRgn(Region(r));
  Ink ink = Ink::Solid(kWhite);
  PaintRect(ToDevice(r), ink, R2_XORPEN);
  return true;
}

// XOR with the checker pattern: white pattern pixels are skipped because opaqueBack is false, so
// only the black-reading ones flip, and drawing the same frame twice restores it.
bool Dc::DrawFocusRect(const RECT& r) {
  // A focus frame belongs to the screen; a metafile or a page has none.
  if (out_) return true;
  Ink ink;
  ink.kind = Ink::kPattern;
  ink.pattern = CheckerPattern().get();
  ink.fore = kWhite;
  ink.opaqueBack = false;
  PaintRegion(FrameOf(ToDevice(r)), ink, R2_XORPEN);
  return true;
}

// The region is in logical units and is mapped before painting.
bool Dc::FillRgn(const Region& region, const Brush& brush) {
  if (out_) {
    out_->FillRegion(*this, wmf::kFillRegion, region, &brush, 0, 0);
    return true;
  }
  PaintRegion(LogicalToDevice(region), BrushInk(brush), R2_COPYPEN);
  return true;
}

// Uses the current brush and raster operation, unlike FillRgn, which always copies.
bool Dc::PaintRgn(const Region& region) {
  if (out_) {
    out_->FillRegion(*this, wmf::kPaintRegion, region, nullptr, 0, 0);
    return true;
  }
  PaintRegion(LogicalToDevice(region), BrushInk(s_.brush), s_.rop2);
  return true;
}

bool Dc::InvertRgn(const Region& region) {
  if (out_) {
    out_->FillRegion(*this, wmf::kInvertRegion, region, nullptr, 0, 0);
    return true;
  }
  Ink ink = Ink::Solid(kWhite);
  PaintRegion(LogicalToDevice(region), ink, R2_XORPEN);
  return true;
}

bool Dc::FrameRgn(const Region& region, const Brush& brush, int width, int height) {
  if (out_) {
    out_->FillRegion(*this, wmf::kFrameRegion, region, &brush, width, height);
    return true;
  }
  // The frame sizes are logical and are mapped like distances, losing their sign.
  const Region dev = LogicalToDevice(region);
  const POINT o = ToDevice(POINT{0, 0}), c = ToDevice(POINT{width, height});
  const int32_t w = std::abs(Distance(o.x, c.x)), h = std::abs(Distance(o.y, c.y));
  Region inner = dev;
  // inner keeps only pixels whose points w to the left and right and h up and down are also in the
  // region; the frame is the rest.
  for (const auto& [dx, dy] : {std::pair{w, 0}, std::pair{-w, 0}, std::pair{0, h}, std::pair{0, -h}}) {
    Region moved = dev;
    moved.Offset(dx, dy);
    inner = Region::Combined(inner, moved, RGN_AND);
  }
  PaintRegion(Region::Combined(dev, inner, RGN_DIFF), BrushInk(brush), R2_COPYPEN);
  return true;
}

// The bitmap takes the depth of the DC's current surface.
std::shared_ptr<Bitmap> CreateCompatibleBitmap(const Dc& dc, int width, int height) {
  return Bitmap::Create(width, height, dc.Surface().BitsPixel());
}

BITMAP GetObject(const Bitmap& bitmap) {
  BITMAP b;
  b.bmWidth = bitmap.Width();
  b.bmHeight = bitmap.Height();
  b.bmBitsPixel = uint16_t(bitmap.BitsPixel());
  // Rows are padded to whole 16-bit words: 10 pixels at one bit give (10 + 15) / 16 x 2 = 2 bytes.
  b.bmWidthBytes = int32_t((int64_t(bitmap.Width()) * bitmap.BitsPixel() + 15) / 16 * 2);
  return b;
}

std::shared_ptr<Bitmap> CreateBitmapIndirect(const BITMAP& description) {
  // Depth is planes times bits per pixel, passed on to CreateBitmap.
  return CreateBitmap(description.bmWidth, description.bmHeight, description.bmPlanes * description.bmBitsPixel);
}

// Only two depths exist: one bit when asked for exactly 1, and 32 for any other value.
std::shared_ptr<Bitmap> CreateBitmap(int width, int height, int bitsPixel) {
  return Bitmap::Create(width, height, bitsPixel == 1 ? 1 : 32);
}

}  // namespace win
