// A 4000 x 3000 24-bit DIB painted fitted into a 1024 x 768 viewer (what the
// picture viewer's fit mode does on each paint), against pixman scaling the
// same pixels nearest-neighbour into a 1024 x 768 image. The viewer's DC
// keeps the default BLACKONWHITE stretch mode, which merges every covered
// source pixel; COLORONCOLOR takes one pixel, as pixman does, and is the
// like-for-like figure. Prints the best of several runs of each, the budget
// of 30 ms and the ratio COLORONCOLOR / pixman (goal at most 2).
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/pictures/photo.h"
#include "platform/base/globalmem.h"
#include "platform/gdi/dc.h"
#include "runtime/toolkit/kxdib.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000, kViewW = 1024, kViewH = 768, kRuns = 7;

template <class F>
double BestMs(F&& run) {
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// The photo as a packed bottom-up 24-bit DIB (BGR rows padded to 4 bytes).
win::HGLOBAL MakeDib(const std::vector<uint8_t>& rgb) {
  const size_t stride = (size_t(kWidth) * 3 + 3) & ~size_t(3);
  const win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, 40 + stride * kHeight);
  auto* bytes = static_cast<uint8_t*>(win::GlobalLock(block));
  kxobject::BITMAPINFOHEADER info;
  info.biWidth = kWidth, info.biHeight = kHeight, info.biBitCount = 24;
  std::memcpy(bytes, &info, 40);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = bytes + 40 + stride * size_t(kHeight - 1 - y);
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
      row[x * 3] = p[2], row[x * 3 + 1] = p[1], row[x * 3 + 2] = p[0];
    }
  }
  win::GlobalUnlock(block);
  return block;
}

}  // namespace

int main() {
  const std::vector<uint8_t> rgb = bench::PhotoRgb(kWidth, kHeight);

  kxobject::TKxDib dib(MakeDib(rgb), true);
  if (!dib.IsOK()) {
    std::fprintf(stderr, "viewer_paint_bench: the DIB was refused\n");
    return 1;
  }
  win::Dc view(win::Bitmap::Create(kViewW, kViewH, 32));
  // As the viewer paints (the DC's default BLACKONWHITE merges every covered
  // pixel), and in COLORONCOLOR, which takes one pixel as pixman does.
  const double merged = BestMs([&] { dib.Draw(view, view, 0, 0, kViewW, kViewH, 1); });
  view.SetStretchBltMode(win::COLORONCOLOR);
  const double ours = BestMs([&] { dib.Draw(view, view, 0, 0, kViewW, kViewH, 1); });

  std::vector<uint32_t> source(size_t(kWidth) * kHeight), target(size_t(kViewW) * kViewH);
  for (size_t i = 0; i < source.size(); ++i)
    source[i] = 0xFF000000u | uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, source.data(), kWidth * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kViewW, kViewH, target.data(), kViewW * 4);
  // Fitted keeping the proportions: 4000 x 3000 into 1024 x 768 scales both by 1024 / 4000.
  pixman_transform_t scale;
  pixman_transform_init_scale(&scale, pixman_double_to_fixed(double(kWidth) / kViewW),
                              pixman_double_to_fixed(double(kHeight) / kViewH));
  pixman_image_set_transform(src, &scale);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  const double peer =
      BestMs([&] { pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kViewW, kViewH); });
  pixman_image_unref(src);
  pixman_image_unref(dst);

  std::printf("4000x3000 24-bit DIB fitted into 1024x768: viewer (BLACKONWHITE) %.2f ms, COLORONCOLOR %.2f ms "
              "(budget 30 ms), pixman nearest %.2f ms, ratio %.2f (goal <= 2)\n",
              merged, ours, peer, ours / peer);
  return 0;
}
