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
//
// The fuzz target reads a case from bytes (DecodeTextChange); the test
// writes its seeds with EncodeTextChange. Layout: u8 width, u8 height, u8
// flags (1 test font, 2 opaque, 4 italic, 8 underline, 16 strike-out, 32
// bold), u8 face (of kTextChangeFaces), i8 font height, u8 escapement in 5
// degree steps, u32 format (little-endian), i8 x 4 rectangle, i8 x 4 clip,
// u8 scale, i8 x 2 origin, 3 x 3 bytes colours (paper, ink, back: r, g, b),
// u8 length of the old text, the old text, the new text (the rest).
// Sizes are kept small whatever the bytes say.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fonts/font.h"

#include "platform/gdi/dc.h"

namespace gditest {

struct TextChangeCase {
  bool testFont = false;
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

inline constexpr const char* kTextChangeFaces[] = {"Arial", "Times New Roman", "Courier New"};

inline std::vector<uint8_t> EncodeTextChange(const TextChangeCase& c, int face) {
  const win::LOGFONT& f = c.font;
  std::vector<uint8_t> out{uint8_t(c.width), uint8_t(c.height),
                           uint8_t((c.testFont ? 1 : 0) | (c.bkMode == win::OPAQUE ? 2 : 0) | (f.lfItalic ? 4 : 0) |
                                   (f.lfUnderline ? 8 : 0) | (f.lfStrikeOut ? 16 : 0) |
                                   (f.lfWeight >= win::FW_BOLD ? 32 : 0)),
                           uint8_t(face), uint8_t(int8_t(f.lfHeight)), uint8_t(f.lfEscapement / 50)};
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(c.format >> (8 * i)));
  for (const int32_t v : {c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, c.clip.left, c.clip.top, c.clip.right,
                          c.clip.bottom})
    out.push_back(uint8_t(int8_t(v)));
  out.insert(out.end(), {uint8_t(c.scale), uint8_t(int8_t(c.origin.x)), uint8_t(int8_t(c.origin.y))});
  for (const win::COLORREF colour : {c.paper, c.ink, c.back})
    out.insert(out.end(), {win::GetRValue(colour), win::GetGValue(colour), win::GetBValue(colour)});
  out.push_back(uint8_t(c.before.size()));
  out.insert(out.end(), c.before.begin(), c.before.end());
  out.insert(out.end(), c.after.begin(), c.after.end());
  return out;
}

inline TextChangeCase DecodeTextChange(const uint8_t* data, size_t size) {
  size_t at = 0;
  const auto take = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  const auto signedByte = [&] { return int32_t(int8_t(take())); };
  TextChangeCase c;
  c.width = 1 + take() % 128, c.height = 1 + take() % 64;
  const uint8_t flags = take();
  c.testFont = flags & 1;
  c.bkMode = flags & 2 ? win::OPAQUE : win::TRANSPARENT;
  c.font.lfItalic = (flags & 4) != 0;
  c.font.lfUnderline = (flags & 8) != 0;
  c.font.lfStrikeOut = (flags & 16) != 0;
  c.font.lfWeight = flags & 32 ? win::FW_BOLD : 0;
  win::SetFaceName(c.font, kTextChangeFaces[take() % 3]);
  c.font.lfHeight = signedByte() % 40;
  c.font.lfEscapement = 50 * (take() % 72);
  for (int i = 0; i < 4; ++i) c.format |= win::UINT(take()) << (8 * i);
  c.rect = {signedByte(), signedByte(), signedByte(), signedByte()};
  c.clip = {signedByte(), signedByte(), signedByte(), signedByte()};
  c.scale = take() % 6;
  c.origin = {signedByte() % 8, signedByte() % 8};
  for (win::COLORREF* colour : {&c.paper, &c.ink, &c.back}) {
    const uint8_t r = take(), g = take(), b = take();
    *colour = win::RGB(r, g, b);
  }
  const size_t length = take();
  const size_t split = std::min(size, at + length);
  c.before.assign(reinterpret_cast<const char*>(data) + std::min(at, size), reinterpret_cast<const char*>(data) + split);
  c.after.assign(reinterpret_cast<const char*>(data) + split, reinterpret_cast<const char*>(data) + size);
  c.before.resize(std::min<size_t>(c.before.size(), 64));
  c.after.resize(std::min<size_t>(c.after.size(), 64));
  return c;
}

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
  platform::fonts::SetTestFont(c.testFont);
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
