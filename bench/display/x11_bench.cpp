// A full 1024 x 768 update reaching the X server: the X11 display's Present
// of the whole screen (copy into the shared image, XShmPutImage, XSync),
// budget 8 ms, printed beside a plain XPutImage of the same frame followed by
// XSync (the path without shared memory). Needs DISPLAY (e.g. under Xvfb);
// without it the bench says so and ends.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/common/arguments.h"
#include "platform/display/x11/x11.h"
#include "platform/gdi/raster.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1024, kHeight = 768, kRuns = 60;
constexpr double kBudgetMs = 8.0;

template <class F>
double MedianMs(F&& run) {
  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    const Clock::time_point start = Clock::now();
    run(i);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "", {}, {});
  if (!std::getenv("DISPLAY")) {
    std::printf("x11_bench: no DISPLAY, skipped (run under Xvfb :N -screen 0 1024x768x24)\n");
    return 0;
  }
  auto backend = display::X11Backend::Open(nullptr, kWidth, kHeight);
  if (!backend) {
    std::printf("x11_bench: the display can not be opened\n");
    return 1;
  }
  backend->Install();
  const auto frame = win::Bitmap::Create(kWidth, kHeight, 32);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) frame->Set(x, y, uint32_t(x * 0x10203 + y * 0x30201));
  const win::RECT all{0, 0, kWidth, kHeight};
  const double shm = MedianMs([&](int) { backend->Present(*frame, all); });

  Display* dpy = backend->XDisplay();
  const int screen = DefaultScreen(dpy);
  char* pixels = static_cast<char*>(std::malloc(size_t(kWidth) * kHeight * 4));
  for (int y = 0; y < kHeight; ++y) std::memcpy(pixels + size_t(y) * kWidth * 4, frame->Row(y), size_t(kWidth) * 4);
  XImage* image = XCreateImage(dpy, DefaultVisual(dpy, screen), unsigned(DefaultDepth(dpy, screen)), ZPixmap, 0,
                               pixels, kWidth, kHeight, 32, 0);
  GC gc = XCreateGC(dpy, backend->XWindow(), 0, nullptr);
  const double plain = MedianMs([&](int) {
    XPutImage(dpy, backend->XWindow(), gc, image, 0, 0, 0, 0, kWidth, kHeight);
    XSync(dpy, False);
  });
  XFreeGC(dpy, gc);
  XDestroyImage(image);

  std::printf("full %dx%d update to the X server: %s %.2f ms median (budget %.1f ms) %s; XPutImage %.2f ms\n", kWidth,
              kHeight, backend->SharedMemory() ? "MIT-SHM" : "no MIT-SHM, XPutImage", shm, kBudgetMs,
              shm < kBudgetMs ? "ok" : "OVER BUDGET", plain);
  return 0;
}
