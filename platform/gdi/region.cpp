/*
 * Keeps a region as bands: strips sorted top to bottom, each with sorted, disjoint, half-open
 * spans of columns. Every builder appends through AppendBand, which drops empty bands and merges a
 * band into the one above when they touch and carry equal spans, so equal shapes share one form
 * and Kind can tell a rectangle by counting. Combined cuts both operands at all their y edges and,
 * row strip by row strip, CombineSpans cuts the spans at all their x edges, asking Apply whether
 * each piece stays.
 */
#include "platform/gdi/region.h"

#include <algorithm>
#include <limits>

namespace win {
namespace {

using Span = Region::Span;
using Band = Region::Band;

// Sorts spans and merges those that overlap or touch.
std::vector<Span> Normalize(std::vector<Span> spans) {
  // Spans with left >= right cover nothing and are dropped first. After sorting, a span that
  // starts at or before the last kept right joins it: {5,7},{1,3},{3,4} becomes {1,4},{5,7}.
  std::erase_if(spans, [](const Span& s) { return s.left >= s.right; });
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.left < b.left; });
  std::vector<Span> out;
  for (const Span& s : spans) {
    if (!out.empty() && s.left <= out.back().right)
      out.back().right = std::max(out.back().right, s.right);
    else
      out.push_back(s);
  }
  return out;
}

// Whether a piece inside A or not and inside B or not is kept by op; any other op keeps A.
bool Apply(int op, bool inA, bool inB) {
  switch (op) {
    case RGN_AND: return inA && inB;
    case RGN_OR: return inA || inB;
    case RGN_XOR: return inA != inB;
    case RGN_DIFF: return inA && !inB;
    default: return inA;
  }
}

// The columns of one row set by op over two canonical span lists.
std::vector<Span> CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, int op) {
  // Every span edge of both lists cuts the row into pieces that lie wholly inside or outside each
  // span, so testing the left edge of a piece decides the whole piece.
  std::vector<int32_t> xs;
  xs.reserve(2 * (a.size() + b.size()));
  for (const Span& s : a) xs.insert(xs.end(), {s.left, s.right});
  for (const Span& s : b) xs.insert(xs.end(), {s.left, s.right});
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::vector<Span> out;
  size_t ia = 0, ib = 0;
  // ia and ib only move forward because xs rises. For a={0,4}, b={2,6} and XOR, xs is 0,2,4,6:
  // [0,2) is only in A and kept, [2,4) is in both and dropped, [4,6) is only in B and kept, giving
  // {0,2},{4,6}.
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    const int32_t x = xs[i];
    while (ia < a.size() && a[ia].right <= x) ++ia;
    while (ib < b.size() && b[ib].right <= x) ++ib;
    const bool inA = ia < a.size() && a[ia].left <= x;
    const bool inB = ib < b.size() && b[ib].left <= x;
    if (!Apply(op, inA, inB)) continue;
    // A kept piece that starts where the last one ended extends it, so the result stays canonical.
    if (!out.empty() && out.back().right == x)
      out.back().right = xs[i + 1];
    else
      out.push_back({x, xs[i + 1]});
  }
  return out;
}

// The spans of a row that a region does not cover; Combined binds a reference to it, so it has to
// outlive each call.
const std::vector<Span> kNoSpans;

}  // namespace

// An empty or inverted rectangle gives the empty region.
Region::Region(const RECT& r) {
  if (r.left < r.right && r.top < r.bottom) bands_.push_back({r.top, r.bottom, {{r.left, r.right}}});
}

// Callers must append bands from top to bottom, each starting at or below the last one's bottom.
void Region::AppendBand(int32_t top, int32_t bottom, std::vector<Span>&& spans) {
  if (spans.empty() || top >= bottom) return;
  if (!bands_.empty() && bands_.back().bottom == top && bands_.back().spans == spans) {
    bands_.back().bottom = bottom;
    return;
  }
  bands_.push_back({top, bottom, std::move(spans)});
}

// rows[i] is row top + i; equal neighbouring rows fold into one band.
Region Region::FromRows(int32_t top, const std::vector<std::vector<Span>>& rows) {
  Region r;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int32_t y = top + int32_t(i);
    r.AppendBand(y, y + 1, Normalize(rows[i]));
  }
  return r;
}

Region Region::FromBand(int32_t top, int32_t bottom, const std::vector<Span>& spans) {
  Region r;
  r.AppendBand(top, bottom, Normalize(spans));
  return r;
}

// One band with one span is a rectangle; this holds only because AppendBand has already merged
// equal neighbouring bands.
int Region::Kind() const {
  if (bands_.empty()) return NULLREGION;
  return bands_.size() == 1 && bands_[0].spans.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Relies on spans being sorted and non-empty: the first and last spans of each band hold its
// extremes. The empty region gives an all-zero RECT.
RECT Region::Box() const {
  if (bands_.empty()) return {};
  RECT box{std::numeric_limits<int32_t>::max(), bands_.front().top,
           std::numeric_limits<int32_t>::min(), bands_.back().bottom};
  for (const Band& b : bands_) {
    box.left = std::min(box.left, b.spans.front().left);
    box.right = std::max(box.right, b.spans.back().right);
  }
  return box;
}

bool Region::Contains(int32_t x, int32_t y) const {
  // The first band whose bottom lies below y; y can still fall in a gap above that band, which the
  // top test catches. Bottom and right edges are outside.
  auto band = std::upper_bound(bands_.begin(), bands_.end(), y,
                               [](int32_t v, const Band& b) { return v < b.bottom; });
  if (band == bands_.end() || y < band->top) return false;
  auto span = std::upper_bound(band->spans.begin(), band->spans.end(), x,
                               [](int32_t v, const Span& s) { return v < s.right; });
  return span != band->spans.end() && x >= span->left;
}

bool Region::Intersects(const RECT& r) const {
  // Skips the bands wholly above r; the loop stops at the first band starting at or below
  // r.bottom.
  const auto first = std::partition_point(bands_.begin(), bands_.end(), [&](const Band& b) { return b.bottom <= r.top; });
  for (auto it = first; it != bands_.end(); ++it) {
    const Band& b = *it;
    if (b.top >= r.bottom) break;
    for (const Span& s : b.spans)
      if (s.left < r.right && s.right > r.left) return true;
  }
  return false;
}

void Region::Offset(int32_t dx, int32_t dy) {
  // Coordinates saturate at the ends of the 32-bit range.
  const auto move = [](int32_t v, int32_t d) {
    return int32_t(std::clamp<int64_t>(int64_t(v) + d, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
  };
  // Clamping keeps the order of edges, but it can make top equal bottom or left equal right.
  for (Band& b : bands_) {
    b.top = move(b.top, dy);
    b.bottom = move(b.bottom, dy);
    for (Span& s : b.spans) {
      s.left = move(s.left, dx);
      s.right = move(s.right, dx);
    }
  }
  // Saturation can squeeze bands or spans to nothing: rebuild the canonical form.
  std::vector<Band> moved = std::move(bands_);
  bands_.clear();
  // AppendBand drops the bands that are now flat and merges those that now touch. Moving {0,0,4,4}
  // by 2000000000 twice clamps both y edges to INT32_MAX, so the result is NULLREGION.
  for (Band& b : moved) {
    std::erase_if(b.spans, [](const Span& s) { return s.left >= s.right; });
    AppendBand(b.top, b.bottom, std::move(b.spans));
  }
}

int Region::Combine(const Region& a, const Region& b, int op) {
  // On an invalid op *this is left as it was.
  if (op < RGN_AND || op > RGN_COPY) return ERROR_REGION;
  *this = Combined(a, b, op);
  return Kind();
}

// a and b are only read while the result is built, so Combine may pass *this as either operand.
Region Region::Combined(const Region& a, const Region& b, int op) {
  if (op == RGN_COPY) return a;
  // The common cases of clipping need no band walk: an empty side, and
  // rectangles within rectangles.
  if (a.Empty() || b.Empty()) {
    switch (op) {
      case RGN_AND: return Region();
      case RGN_OR:
      case RGN_XOR: return a.Empty() ? b : a;
      default: return a;
    }
  }
  // When the rectangle encloses the other region's box, AND gives that region unchanged; when both
  // are rectangles, it gives their overlap, which the RECT constructor empties if they miss each
  // other.
  if (op == RGN_AND && (a.Kind() == SIMPLEREGION || b.Kind() == SIMPLEREGION)) {
    const bool aSimple = a.Kind() == SIMPLEREGION;
    const Region& rect = aSimple ? a : b;
    const Region& other = aSimple ? b : a;
    const Band& r = rect.bands_.front();
    const RECT box = other.Box();
    if (box.left >= r.spans.front().left && box.right <= r.spans.front().right && box.top >= r.top &&
        box.bottom <= r.bottom)
      return other;
    if (other.Kind() == SIMPLEREGION)
      return Region(RECT{std::max(box.left, r.spans.front().left), std::max(box.top, r.top),
                         std::min(box.right, r.spans.front().right), std::min(box.bottom, r.bottom)});
  }
  std::vector<int32_t> ys;
  ys.reserve(2 * (a.bands_.size() + b.bands_.size()));
  for (const Band& band : a.bands_) ys.insert(ys.end(), {band.top, band.bottom});
  for (const Band& band : b.bands_) ys.insert(ys.end(), {band.top, band.bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Region out;
  size_t ia = 0, ib = 0;
  // Each strip between neighbouring y edges lies within one band or gap of each side.
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    const int32_t y = ys[i];
    while (ia < a.bands_.size() && a.bands_[ia].bottom <= y) ++ia;
    while (ib < b.bands_.size() && b.bands_[ib].bottom <= y) ++ib;
    const auto& sa = ia < a.bands_.size() && a.bands_[ia].top <= y ? a.bands_[ia].spans : kNoSpans;
    const auto& sb = ib < b.bands_.size() && b.bands_[ib].top <= y ? b.bands_[ib].spans : kNoSpans;
    if (sa.empty() || sb.empty()) {
      // Rows that only one side covers keep that side's spans or none.
      const bool keep = sa.empty() ? Apply(op, false, true) : Apply(op, true, false);
      if (keep) out.AppendBand(y, ys[i + 1], std::vector<Span>(sa.empty() ? sb : sa));
      continue;
    }
    out.AppendBand(y, ys[i + 1], CombineSpans(sa, sb, op));
  }
  return out;
}

}  // namespace win
