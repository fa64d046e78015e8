/*
 * Checks the PNG writer and reader against each other. A bitmap written to a temporary folder must
 * read back with the same size and pixels, both from the file and when its bytes are decoded from
 * memory. Alpha from a small embedded picture is kept only when DecodePng is asked to keep it.
 * Non-picture, empty, cut-short or missing input must give no bitmap.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/gdi/png.h"
#include "platform/testing/temp_folder.h"

namespace {

TEST(PngTest, WrittenPicturesReadBackPixelForPixel) {
  const platform::testing::TempFolder folder("gdi_png_test");
  const auto path = folder.path() / "test.png";
  auto b = win::Bitmap::Create(7, 3, 32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) b->Set(x, y, 0xFF000000 | uint32_t(x * 0x2503 + y * 0x410700));
  ASSERT_TRUE(win::WritePng(*b, path.string()));
  auto back = win::ReadPng(path.string());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Width(), 7);
  ASSERT_EQ(back->Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(back->Get(x, y), b->Get(x, y));
  // Overwriting the same path with text makes ReadPng reject the content. Removing the file then
  // covers a missing path, and writing into a folder that does not exist must fail.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a picture";
  EXPECT_FALSE(win::ReadPng(path.string()));
  std::filesystem::remove(path);
  EXPECT_FALSE(win::ReadPng(path.string()));
  EXPECT_FALSE(win::WritePng(*b, "/nonexistent-folder/x.png"));
}

TEST(PngTest, BytesReadAsTheFileWouldBeAndKeepTheirAlphaWhenAsked) {
  const platform::testing::TempFolder folder("gdi_png_bytes");
  const auto path = folder.path() / "bytes.png";
  auto b = win::Bitmap::Create(5, 2, 32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) b->Set(x, y, uint32_t(x * 0x3311 + y * 0x220044));
  ASSERT_TRUE(win::WritePng(*b, path.string()));
  std::ifstream in(path, std::ios::binary);
  // The whole file is read into memory and then removed, so DecodePng works from the bytes alone.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  for (const bool keepAlpha : {false, true}) {
    const auto back = win::DecodePng(bytes, keepAlpha);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Width(), 5);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(back->Get(x, y), b->Get(x, y));  // written opaque
  }
  // A 1 x 2 picture with alpha: a transparent pixel keeps alpha 0 only when asked.
  static const unsigned char kTwoPixels[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x99, 0x81, 0xb6, 0x27, 0x00, 0x00, 0x00,
      0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x60, 0x00, 0x81, 0xff, 0xff, 0x19, 0xfe, 0x03, 0x00, 0x08,
      0x02, 0x02, 0xfe, 0x9e, 0x5f, 0x76, 0x35, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60,
      0x82};
  const std::string_view two(reinterpret_cast<const char*>(kTwoPixels), sizeof kTwoPixels);
  const auto alpha = win::DecodePng(two, true), opaque = win::DecodePng(two, false);
  ASSERT_TRUE(alpha);
  ASSERT_TRUE(opaque);
  // The top byte of each stored word is the alpha, read straight from the row.
  EXPECT_EQ(alpha->Row(0)[0] >> 24, 0u);
  EXPECT_EQ(alpha->Row(1)[0] >> 24, 0xFFu);
  EXPECT_EQ(opaque->Row(0)[0] >> 24, 0xFFu);
  // Not a picture, nothing, or cut short: no bitmap.
  EXPECT_FALSE(win::DecodePng("not a picture"));
  EXPECT_FALSE(win::DecodePng(""));
  // Dropping the last 20 bytes leaves the stream cut short.
  EXPECT_FALSE(win::DecodePng(two.substr(0, two.size() - 20)));
}

}  // namespace
