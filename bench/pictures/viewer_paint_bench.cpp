// A 4000 x 3000 DIB painted fitted into a 1024 x 768 view, against pixman
// scaling the same pixels into a 1024 x 768 image. One line per phase, each
// the best of several runs and ending in "ratio X" (ours / pixman):
//   - StretchDIBits in COLORONCOLOR (one source pixel per view pixel) from a
//     24-bit and from an 8-bit DIB, against pixman's nearest-neighbour
//     scaling; the views must be pixel for pixel the same (goal: ratio at
//     most 1.5);
//   - the picture viewer's paint (TKxDib::Draw, which averages the covered
//     source pixels of a colour picture: HALFTONE), against pixman's box
//     filter, which averages too; its pixels are compared by the largest
//     channel difference, as the two round box edges differently.
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/arguments.h"
#include "bench/common/cost.h"
#include "bench/pictures/photo.h"
#include "platform/base/globalmem.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dib.h"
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

// The photo as a packed bottom-up DIB of 24 bits, or of 8 bits with a
// palette of 6 x 7 x 6 levels (each pixel's nearest entry); pixels holds
// the colours the DIB shows, top row first, as 0xFFRRGGBB.
win::HGLOBAL MakeDib(const std::vector<uint8_t>& rgb, int bits, std::vector<uint32_t>& pixels) {
  const size_t stride = (size_t(kWidth) * size_t(bits) / 8 + 3) & ~size_t(3);
  const uint32_t colors = bits == 8 ? 252 : 0;
  const size_t header = 40 + 4 * size_t(colors);
  const win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, header + stride * kHeight);
  auto* bytes = static_cast<uint8_t*>(win::GlobalLock(block));
  kxobject::BITMAPINFOHEADER info;
  info.biWidth = kWidth, info.biHeight = kHeight, info.biBitCount = uint16_t(bits), info.biClrUsed = colors;
  std::memcpy(bytes, &info, 40);
  const auto level = [](int v, int n) { return (v * (n - 1) + 127) / 255; };
  const auto value = [](int l, int n) { return uint32_t(l * 255 / (n - 1)); };
  for (uint32_t i = 0; i < colors; ++i) {
    uint8_t* e = bytes + 40 + 4 * i;
    e[2] = uint8_t(value(int(i / 42), 6)), e[1] = uint8_t(value(int(i / 6 % 7), 7)), e[0] = uint8_t(value(int(i % 6), 6));
  }
  pixels.resize(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = bytes + header + stride * size_t(kHeight - 1 - y);
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
      uint32_t r = p[0], g = p[1], b = p[2];
      if (bits == 8) {
        const int lr = level(p[0], 6), lg = level(p[1], 7), lb = level(p[2], 6);
        row[x] = uint8_t(lr * 42 + lg * 6 + lb);
        r = value(lr, 6), g = value(lg, 7), b = value(lb, 6);
      } else {
        row[x * 3] = uint8_t(b), row[x * 3 + 1] = uint8_t(g), row[x * 3 + 2] = uint8_t(r);
      }
      pixels[size_t(y) * kWidth + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  win::GlobalUnlock(block);
  return block;
}

// pixman scaling pixels (kWidth x kHeight) into out (kViewW x kViewH), the
// best time of several runs.
double Pixman(std::vector<uint32_t>& pixels, std::vector<uint32_t>& out, bool box) {
  out.assign(size_t(kViewW) * kViewH, 0);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, pixels.data(), kWidth * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kViewW, kViewH, out.data(), kViewW * 4);
  // Fitted keeping the proportions: 4000 x 3000 into 1024 x 768 scales both by 1024 / 4000.
  const pixman_fixed_t sx = pixman_double_to_fixed(double(kWidth) / kViewW);
  const pixman_fixed_t sy = pixman_double_to_fixed(double(kHeight) / kViewH);
  pixman_transform_t scale;
  pixman_transform_init_scale(&scale, sx, sy);
  pixman_image_set_transform(src, &scale);
  if (box) {
    int n = 0;
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &n, sx, sy, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 0, 0);
    pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    std::free(params);
  } else {
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  const double ms =
      BestMs([&] { pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kViewW, kViewH); });
  pixman_image_unref(src);
  pixman_image_unref(dst);
  return ms;
}

struct Compared {
  size_t differing = 0;
  int largest = 0;  // channel difference
};

Compared Compare(const win::Bitmap& view, const std::vector<uint32_t>& peer) {
  Compared c;
  for (int y = 0; y < kViewH; ++y) {
    const uint32_t* row = view.Row(y);
    for (int x = 0; x < kViewW; ++x) {
      const uint32_t a = row[x] & 0xFFFFFF, b = peer[size_t(y) * kViewW + x] & 0xFFFFFF;
      if (a == b) continue;
      ++c.differing;
      for (int shift : {0, 8, 16})
        c.largest = std::max(c.largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    }
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "", {}, {});
  const std::vector<uint8_t> rgb = bench::PhotoRgb(kWidth, kHeight);
  win::Dc view(win::Bitmap::Create(kViewW, kViewH, 32));
  std::vector<uint32_t> pixels, peer;
  int status = 0;
  for (int bits : {24, 8}) {
    kxobject::TKxDib dib(MakeDib(rgb, bits, pixels), true);
    if (!dib.IsOK()) {
      std::fprintf(stderr, "viewer_paint_bench: the DIB was refused\n");
      return 1;
    }
    view.SetStretchBltMode(win::COLORONCOLOR);
    const std::string phase = std::to_string(bits) + "-bit DIB fitted, StretchDIBits";
    const double ours = BestMs([&] {
      const bench::OurSide side(phase);
      win::StretchDIBits(view, 0, 0, kViewW, kViewH, 0, 0, kWidth, kHeight, dib.BitsBytes(), dib.InfoBytes(),
                         win::DIB_RGB_COLORS, win::SRCCOPY);
    });
    const double nearest = Pixman(pixels, peer, false);
    const Compared same = Compare(view.Surface(), peer);
    if (same.differing) status = 1;
    std::printf("%d-bit 4000x3000 DIB fitted into 1024x768, StretchDIBits COLORONCOLOR %.2f ms, pixman nearest %.2f ms, "
                "%zu pixels differ (goal <= 1.5), ratio %.2f\n",
                bits, ours, nearest, same.differing, ours / nearest);
    if (bits != 24) continue;
    // The viewer's own paint; the DC's mode is what Draw sets for a colour picture.
    const double viewer = BestMs([&] {
      const bench::OurSide side("the viewer's own paint");
      dib.Draw(view, view, 0, 0, kViewW, kViewH, 1);
    });
    const double box = Pixman(pixels, peer, true);
    const Compared near = Compare(view.Surface(), peer);
    std::printf("24-bit 4000x3000 DIB in the picture viewer (HALFTONE) %.2f ms, pixman box filter %.2f ms, "
                "%zu pixels differ by up to %d, ratio %.2f\n",
                viewer, box, near.differing, near.largest, viewer / box);
  }
  return status;
}
