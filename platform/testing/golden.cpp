// Golden-picture comparison (see golden.h).
#include "platform/testing/golden.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/gdi/png.h"

namespace zettest {

namespace {

// The largest difference among the three low bytes; the top byte is ignored. 0xFF102030 against
// 0xFF152030 gives 5.
int ChannelDistance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    worst = std::max(worst, d);
  }
  return worst;
}

// The golden (or a white picture of the drawing's size) dimmed, with the
// differing pixels red.
std::shared_ptr<win::Bitmap> DiffPicture(const win::Bitmap& actual, const win::Bitmap* golden, int tolerance) {
  auto diff = win::Bitmap::Create(actual.Width(), actual.Height(), 32);
  for (int32_t y = 0; y < actual.Height(); ++y)
    for (int32_t x = 0; x < actual.Width(); ++x) {
      // Pixels with no golden pixel beside them count as differing, so a missing golden draws all
      // red.
      const bool inside = golden && x < golden->Width() && y < golden->Height();
      const uint32_t g = inside ? golden->Get(x, y) : win::kWhite;
      const bool differs = !inside || ChannelDistance(g, actual.Get(x, y)) > tolerance;
      // The mean channel is quartered and raised by 0xC0, so white stays 0xFF and black becomes
      // 0xC0.
      const uint32_t grey = (((g >> 16) & 0xFF) + ((g >> 8) & 0xFF) + (g & 0xFF)) / 3 / 4 + 0xC0;
      diff->Set(x, y, differs ? 0xFFFF0000 : 0xFF000000 | grey << 16 | grey << 8 | grey);
    }
  return diff;
}

}  // namespace

::testing::AssertionResult MatchesGolden(const win::Bitmap& actual, const std::string& goldenPath, int tolerance,
                                         double fraction) {
  namespace fs = std::filesystem;
  // In update mode the drawing becomes the golden without any comparison.
  const char* update = std::getenv("QMK_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    if (!win::WritePng(actual, goldenPath)) return ::testing::AssertionFailure() << "cannot write " << goldenPath;
    return ::testing::AssertionSuccess();
  }
  const auto golden = win::ReadPng(goldenPath);
  std::string problem;
  if (!golden) {
    problem = "no golden picture " + goldenPath;
  } else if (golden->Width() != actual.Width() || golden->Height() != actual.Height()) {
    problem = "size " + std::to_string(actual.Width()) + "x" + std::to_string(actual.Height()) + ", golden " +
              std::to_string(golden->Width()) + "x" + std::to_string(golden->Height());
  } else {
    int64_t differing = 0;
    for (int32_t y = 0; y < actual.Height(); ++y)
      for (int32_t x = 0; x < actual.Width(); ++x)
        if (ChannelDistance(golden->Get(x, y), actual.Get(x, y)) > tolerance) ++differing;
    // With tolerance 0 no pixel may differ, whatever fraction says; at tolerance 3 and fraction
    // 0.01, a 100 by 50 picture allows 50 differing pixels.
    const double allowed = tolerance > 0 ? fraction * double(actual.Width()) * actual.Height() : 0.0;
    if (double(differing) <= allowed) return ::testing::AssertionSuccess();
    problem = std::to_string(differing) + " pixels differ";
  }
  // Errors making the folder are ignored; the writes that follow are not checked, and the message
  // names both paths either way.
  const fs::path dir = fs::current_path() / "golden-failures";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::string name = fs::path(goldenPath).stem().string();
  const fs::path actualPath = dir / (name + ".actual.png"), diffPath = dir / (name + ".diff.png");
  win::WritePng(actual, actualPath.string());
  // golden.get() is null when no golden was read, giving a white base with every pixel red.
  win::WritePng(*DiffPicture(actual, golden.get(), tolerance), diffPath.string());
  return ::testing::AssertionFailure() << goldenPath << ": " << problem << "; see " << actualPath.string() << " and "
                                       << diffPath.string();
}

::testing::AssertionResult MatchesBytesGolden(const std::string& actual, const std::string& goldenPath) {
  if (const char* update = std::getenv("QMK_UPDATE_GOLDENS"); update && std::string(update) == "1") {
    std::ofstream(goldenPath, std::ios::binary) << actual;
    return ::testing::AssertionSuccess();
  }
  std::ifstream file(goldenPath, std::ios::binary);
  if (!file) return ::testing::AssertionFailure() << "no golden " << goldenPath;
  const std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << goldenPath << ": " << actual.size() << " bytes against " << expected.size()
                                       << ", first difference at offset " << at;
}

}  // namespace zettest
