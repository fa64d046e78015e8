// The check of Dc::DrawTextChange, shared by its test and its fuzz target:
// a surface that showed one text and repainted only the changed box
// (background, then the new text) must hold exactly the pixels of a surface
// on which the new text was painted afresh.
//
// A case fixes everything both surfaces share: size, paper, the font, the
// colours and background mode, the DrawText rectangle and flags, a clip
// rectangle and a mapping (0: MM_TEXT moved by an origin; otherwise
// MM_ANISOTROPIC with window extent `scale` and viewport extent 3, so one
// logical unit is 3 / scale pixels).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/gdi/dc.h"

namespace gditest {

struct TextChangeCase {
  int width = 64, height = 32;
  win::COLORREF paper = win::RGB(255, 255, 255), ink = win::RGB(0, 0, 0), back = win::RGB(255, 255, 0);
  win::LOGFONT font;
  int bkMode = win::TRANSPARENT;
  win::RECT rect{}, clip{};
  win::UINT format = 0;
  int scale = 0;
  win::POINT origin{};
  std::string before, after;
};

// Applies the case's state to a DC.
inline void PrepareTextChange(win::Dc& dc, const TextChangeCase& c) {
  if (c.scale > 0) {
    dc.SetMapMode(win::MM_ANISOTROPIC);
    dc.SetWindowExtEx(c.scale, c.scale);
    dc.SetViewportExtEx(3, 3);
  }
  dc.SetViewportOrgEx(c.origin.x, c.origin.y);
  dc.IntersectClipRect(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
  dc.SelectFont(c.font);
  dc.SetTextColor(c.ink);
  dc.SetBkColor(c.back);
  dc.SetBkMode(c.bkMode);
}

// The first pixel in which the repainted surface differs from the fresh one,
// with both values; none when they are equal. box receives the changed box,
// inFull the box of both texts laid out in full.
struct TextChangeDifference {
  int x = 0, y = 0;
  uint32_t repainted = 0, fresh = 0;
};
inline std::optional<TextChangeDifference> CheckTextChange(const TextChangeCase& c, win::RECT* box = nullptr,
                                                          win::RECT* inFull = nullptr) {
  const auto surface = [&] {
    auto bitmap = win::Bitmap::Create(c.width, c.height, 32);
    bitmap->Fill(win::ToPixel(c.paper));
    return bitmap;
  };
  auto repainted = surface(), fresh = surface();
  win::Dc a(repainted), b(fresh);
  PrepareTextChange(a, c);
  PrepareTextChange(b, c);
  win::RECT r = c.rect;
  a.DrawText(c.before, &r, c.format);
  const win::RECT changed = a.DrawTextChange(c.before, c.after, c.rect, c.format);
  if (box) *box = changed;
  if (inFull) *inFull = a.DrawTextChange(c.before, c.after, c.rect, c.format, true);
  if (changed.left < changed.right && changed.top < changed.bottom) {
    a.SaveDC();
    a.IntersectClipRect(changed.left, changed.top, changed.right, changed.bottom);
    a.FillRect(changed, win::CreateSolidBrush(c.paper));
    r = c.rect;
    a.DrawText(c.after, &r, c.format);
    a.RestoreDC(-1);
  }
  r = c.rect;
  b.DrawText(c.after, &r, c.format);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      if (repainted->Get(x, y) != fresh->Get(x, y)) return TextChangeDifference{x, y, repainted->Get(x, y), fresh->Get(x, y)};
    }
  }
  return std::nullopt;
}

}  // namespace gditest
