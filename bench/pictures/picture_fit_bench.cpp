// A 4000 x 3000 JPEG file loaded as a picture and shown fitted in a 400 x 300
// control (LoadGraphicFile, then Draw in mode 1 into a 400 x 300 surface),
// against libjpeg-turbo's tjDecompress2 reading and decoding the same file
// to a BGR picture. Each side runs in a child process of its own (forked
// from this program, no shell, no file written), so the peak memory printed
// is that side's alone (the 36 MB DIB is the yardstick). The fitted pixels
// are compared with the decoded ones they stand for. Prints the best of
// several runs and our peak memory / 36 MB (budget below 2.2). TurboJPEG
// only decodes, ours decodes and fits: no peer doing the same work but a
// yardstick, so the line ends in `budget` (ours / the decoding alone, at
// most 1.5), not in a ratio.
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/pictures/photo.h"
#include "runtime/toolkit/kxpicture.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000, kRuns = 5;
constexpr double kDibBytes = double(kWidth) * kHeight * 3;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "picture_fit_bench: %s failed\n", what);
  std::exit(1);
}

std::string MakeJpeg(const std::filesystem::path& dir) {
  const std::vector<uint8_t> rgb = bench::PhotoRgb(kWidth, kHeight);
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  if (tjCompress2(tj, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) != 0)
    Fail("compressing");
  const std::string path = (dir / "photo.jpg").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg), std::streamsize(size));
  tjFree(jpeg);
  tjDestroy(tj);
  return path;
}

struct Result {
  double seconds = 0;
  long peakKb = 0;
};

// Runs work in a child process; its time and peak memory.
template <class Work>
Result InChild(Work work) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail("a child run");
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), usage.ru_maxrss};
}

template <class Work>
Result Best(Work work) {
  Result best{1e9, 0};
  for (int i = 0; i < kRuns; ++i) {
    const Result r = InChild(work);
    best.seconds = std::min(best.seconds, r.seconds);
    best.peakKb = std::max(best.peakKb, r.peakKb);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "", {}, {});
  const platform::testing::TempFolder folder("picture_fit_bench");
  const std::filesystem::path& dir = folder.path();
  const std::string path = MakeJpeg(dir);
  const auto surface = win::Bitmap::Create(400, 300, 32);
  const auto fit = [&] {
    kxobject::TKxPicture picture;
    picture.SetGraphic(kxobject::LoadGraphicFile(path.c_str()));
    if (!picture.Graphic || picture.Graphic->GetWidth() != kWidth) return false;
    win::Dc dc(surface);
    picture.Draw(dc, dc, kxobject::TRect{0, 0, 400, 300}, kxobject::kDrawFit);
    return true;
  };
  // The peer: the same file read and decoded by libjpeg-turbo (TurboJPEG)
  // into a BGR picture of full size, the picture a viewer then scales.
  const int pitch = kWidth * 3;
  std::vector<uint8_t> decoded(size_t(pitch) * kHeight);
  const auto decode = [&] {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tjhandle tj = tjInitDecompress();
    const bool done = tj && tjDecompress2(tj, file.data(), file.size(), decoded.data(), kWidth, pitch, kHeight,
                                          TJPF_BGR, 0) == 0;
    if (tj) tjDestroy(tj);
    return done;
  };

  const Result ours = Best(fit);
  const Result loadOnly = Best([&] { return kxobject::LoadGraphicFile(path.c_str()) != nullptr; });
  const Result idle = InChild([] { return true; });
  const Result peer = Best(decode);

  // The outputs compared: each pixel of the fitted picture against the
  // decoded pixel at the middle of the ten by ten it stands for.
  if (!fit() || !decode()) Fail("the pictures for the comparison");
  double apart = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      const uint32_t mine = surface->Get(x, y);
      const uint8_t* theirs = decoded.data() + size_t(y * 10 + 5) * size_t(pitch) + size_t(x * 10 + 5) * 3;
      for (int c = 0; c < 3; ++c) apart += std::abs(int((mine >> (8 * c)) & 0xFF) - int(theirs[c]));
    }
  apart /= 400.0 * 300.0 * 3.0;
  std::printf("4000x3000 JPEG file: ours loaded as a picture and drawn fitted into 400x300; libjpeg-turbo "
              "tjDecompress2 of the same file to BGR; each side in a child process of its own, best of %d runs\n",
              kRuns);
  std::printf("the fitted pixels lie %.2f levels a channel from the decoded ones they stand for\n", apart);
  if (apart > 12.0) {
    std::fprintf(stderr, "picture_fit_bench: the results differ: the fitted picture is not the decoded one\n");
    return 1;
  }
  bench::PrintBeside("JPEG file shown fitted", ours.seconds, "tjDecompress2 (decoding alone)", peer.seconds,
                     bench::Beside::kBudget);
  bench::PrintBudget("JPEG file shown fitted", "at most 1.5 x the decoding alone", ours.seconds <= 1.5 * peer.seconds);
  std::printf("peak memory: ours %.1f MB = %.2f x the 36 MB DIB (budget below 2.2); loading alone %.1f MB, an idle "
              "child %.1f MB, tjDecompress2 %.1f MB\n",
              ours.peakKb / 1024.0, ours.peakKb * 1024.0 / kDibBytes, loadOnly.peakKb / 1024.0, idle.peakKb / 1024.0,
              peer.peakKb / 1024.0);
  return 0;
}
