// Picture objects: the picture record, the type tables and the filter,
// cloning, linked pictures and the clipboard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/clipboard.h"
#include "platform/gdi/wmf/metafile.h"
#include "platform/media/audio.h"
#include "platform/media/wave.h"
#include "platform/testing/temp_folder.h"
#include "platform/win/clock.h"
#include "runtime/toolkit/kxpicio.h"
#include "runtime/toolkit/kxpicture.h"
#include "runtime/toolkit/tests/picture_support.h"

namespace {

using namespace kxobject;
using pictest::Bytes;

// Tests picture records and graphics: the file type tables and dialog filters, writing and reading
// embedded and linked records, cloning, and taking graphics from the clipboard. Helpers build a 3
// x 2 24-bit DIB, a 100 x 100 metafile and mono 8-bit 8000 Hz waves of silence. RecordOf
// serialises a TKxPicture to bytes. Most record tests append a colour and a string after the
// record and read them back, so a stream left at the wrong position shows up as damaged trailing
// data, even when the picture itself is refused. The seed test writes files only when an
// environment variable names a folder.
Bytes Written(TMemStream& s) { return Bytes(s.Block->Data, s.Block->Data + s.Size); }

std::unique_ptr<TKxDib> SmallDib() {
  DibBuilder b;
  EXPECT_EQ(b.Start(3, 2, 24, 0), 1);
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t x = 0; x < 3; ++x) {
      // DIB pixels are stored blue, green, red; blue 40 * x, green 100 * row and red 200 make
      // every pixel distinct, so a swapped pixel fails the comparison.
      uint8_t* p = b.Row(row) + 3 * x;
      p[0] = uint8_t(40 * x), p[1] = uint8_t(100 * row), p[2] = 200;
    }
  return std::make_unique<TKxDib>(b.Finish(), true);
}

std::unique_ptr<TMetaFile> SmallMetaFile() {
  auto dc = win::wmf::CreateMetaFileDC(nullptr);
  // One rectangle fills a 100 x 100 window extent in anisotropic mode.
  dc->SetMapMode(win::MM_ANISOTROPIC);
  dc->SetWindowExtEx(100, 100);
  dc->Rectangle(0, 0, 100, 100);
  return std::make_unique<TMetaFile>(win::wmf::SetMetaFileBitsEx(win::wmf::CloseMetaFile(*dc)), 2540, 1270);
}

Bytes Wave(size_t samples) {
  // 0x80 is the silent midpoint of unsigned 8-bit PCM; with one 8-bit channel, samples and data
  // bytes are the same count.
  return media::BuildWave(media::PcmFormat(1, 8000, 8), Bytes(samples, 0x80));
}

std::unique_ptr<TKxSoundGraphic> SoundGraphic(size_t samples) {
  auto stream = pictest::StreamOf(Wave(samples));
  return std::make_unique<TKxSoundGraphic>(*stream);
}

// The picture's record as bytes.
Bytes RecordOf(const TKxPicture& picture) {
  TMemStream out(16, 4096);
  picture.Write(out);
  return Written(out);
}

void ExpectSamePixels(const TKxDib& a, const TKxDib& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x) ASSERT_EQ(a.PixelAt(x, y), b.PixelAt(x, y)) << x << "," << y;
}

void EmptyTheClipboard() {
  ASSERT_TRUE(win::OpenClipboard(0));
  win::EmptyClipboard();
  win::CloseClipboard();
}

TEST(PictureTypes, ExtensionsNamesAndFilters) {
  const struct {
    const char* name;
    int type;
  } files[] = {{"a.jpeg", 0}, {"a.Jpg", 6}, {"a.dib", 1}, {"a.BMP", 1},     {"C:\\X.Y\\B.gif", 5}, {"b.wmf", 4},
               {"b.Wav", 3},  {"b.pcx", 2}, {"noext", 0}, {"dir.d\\noext", 0}, {"a.*", 0},           {"", 0}};
  // The type comes from the extension alone, in any case: ".jpeg" gives 0 but ".Jpg" gives 6. A
  // name without an extension, a dot only in a folder, a wildcard or an empty name all give 0.
  for (const auto& f : files) EXPECT_EQ(GetPictureTypeOfFile(f.name), f.type) << f.name;
  EXPECT_STREQ(GetPictureTypeExtension(6), ".JPG");
  // Codes outside the table, 9 and -1, give ".*".
  EXPECT_STREQ(GetPictureTypeExtension(9), ".*");
  EXPECT_STREQ(GetPictureTypeExtension(-1), ".*");
  EXPECT_STREQ(GetPictureTypeName(3), "Klang");
  EXPECT_STREQ(GetPictureTypeName(7), "Unbekanntes Format");

  char buf[256];
  // The mask has one bit per type code; bits 1, 2 and 6 give the BMP, PCX and JPG pairs in code
  // order, each as description|pattern.
  BuildPictureFilter(buf, 255, 0);
  EXPECT_STREQ(buf, "");
  BuildPictureFilter(buf, 255, 1 << 1 | 1 << 2 | 1 << 6);
  EXPECT_STREQ(buf, "Bitmap (*.BMP)|*.BMP|Paintbrush-Bild (*.PCX)|*.PCX|JPEG-Bild (*.JPG)|*.JPG");
  // With a size of 20 the result keeps 19 characters, shorter than the 255 case.
  BuildPictureFilter(buf, 20, 0xFFFFFFFF);
  EXPECT_STREQ(buf, "Bitmap (*.BMP)|*.BM") << "cut to the length, then the last character dropped";
}

TEST(PictureRecord, EmbeddedEmptyAndLinkedRecords) {
  TKxPicture empty;
  EXPECT_TRUE(empty.IsEmpty());
  // An empty record is embedded flag 1 followed by type 0 as four bytes.
  EXPECT_EQ(RecordOf(empty), (Bytes{1, 0, 0, 0, 0}));

  const platform::testing::TempFolder folder("kxpicture");
  const std::string missing = folder.Path("missing.bmp");
  TKxPicture linked;
  linked.Embedded = 0;
  linked.FileName.Assign(missing.c_str(), -1);
  // A linked record is flag 0, the name length as 16-bit little-endian, then the name without its
  // terminator.
  Bytes expected = {0, uint8_t(missing.size()), 0};
  expected.insert(expected.end(), missing.begin(), missing.end());
  EXPECT_EQ(RecordOf(linked), expected) << "the name is written though the file is missing";

  TKxPicture read;
  read.SetGraphic(std::make_unique<TKxDibGraphic>(SmallDib(), kPictureBmp));
  auto stream = pictest::StreamOf(expected);
  // Read returns 0, keeps the linked name and drops the graphic that was set beforehand, without
  // touching the file.
  EXPECT_EQ(read.Read(*stream), 0);
  EXPECT_EQ(read.Embedded, 0);
  EXPECT_STREQ(read.FileName.CStr(), missing.c_str());
  EXPECT_EQ(read.Graphic, nullptr) << "reading does not load the file";
  EXPECT_EQ(read.GetGraphic(), nullptr) << "a missing file gives no graphic";

  TMemStream bmp(16, 1024);
  SmallDib()->WriteBmp(bmp);
  // Once the file exists, the next GetGraphic loads it; width 3 is SmallDib's.
  std::ofstream(missing, std::ios::binary).write(reinterpret_cast<const char*>(bmp.Block->Data), bmp.Size);
  ASSERT_NE(read.GetGraphic(), nullptr) << "tried again at the next request";
  EXPECT_EQ(read.GetGraphic()->GetWidth(), 3);
  std::filesystem::remove(missing);
}

TEST(PictureRecord, AJpegWrittenEmbeddedReadsBackAsABitmap) {
  ASSERT_FALSE(pictest::Pictures().empty());
  TKxPicture picture;
  picture.SetGraphic(LoadGraphicFile((pictest::Pictures() / "jpegbaseline.jpg").c_str()));
  ASSERT_NE(picture.Graphic, nullptr);
  EXPECT_EQ(picture.Graphic->type, kPictureJpeg);
  const Bytes record = RecordOf(picture);
  // The JPEG is written embedded under type code 1, the bitmap code, so it reads back as a bitmap
  // with the same pixels.
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 5), (Bytes{1, 1, 0, 0, 0}));
  TKxPicture back;
  auto stream = pictest::StreamOf(record);
  back.Read(*stream);
  ASSERT_NE(back.Graphic, nullptr);
  EXPECT_EQ(back.Graphic->type, kPictureBmp);
  ExpectSamePixels(*static_cast<TKxDibGraphic&>(*back.Graphic).Dib, *static_cast<TKxDibGraphic&>(*picture.Graphic).Dib);
}

// A record in the middle of a document: the colour and the text after it
// must read back whatever the picture's kind.
TEST(PictureRecord, WhatFollowsARecordReadsCorrectly) {
  struct Case {
    const char* kind;
    std::function<std::unique_ptr<TKxGraphic>()> make;
    uint16_t type;
  } cases[] = {
      {"bitmap", [] { return std::make_unique<TKxDibGraphic>(SmallDib(), kPictureBmp); }, kPictureBmp},
      {"metafile", [] { return std::make_unique<TKxWMFGraphic>(SmallMetaFile()); }, kPictureWmf},
      {"odd-length wave", [] { return SoundGraphic(1001); }, kPictureWav},
      {"failed bitmap", [] { return std::make_unique<TKxDibGraphic>(std::make_unique<TKxDib>(int16_t(-3)), kPictureGif); },
       kPictureNone},
      {"empty metafile", [] { return std::make_unique<TKxWMFGraphic>(); }, kPictureNone},
      {"damaged wave", [] { return std::make_unique<TKxSoundGraphic>(std::make_unique<TSound>(), nullptr); },
       kPictureNone},
  };
  // Damaged graphics come back without one, yet the colour and text behind the record still read
  // and the stream status stays 0.
  for (const Case& c : cases) {
    TKxPicture picture;
    picture.SetGraphic(c.make());
    TMemStream out(16, 4096);
    picture.Write(out);
    // Little-endian bytes 12 34 56 00 read back as 0x563412.
    const uint8_t colour[4] = {0x12, 0x34, 0x56, 0x00};
    out.WriteHuge(colour, 4);
    out.WriteString("Hintergrund");
    out.Seek(0);
    TKxPicture back;
    back.Read(out);
    EXPECT_EQ(back.Graphic ? back.Graphic->type : kPictureNone, c.type) << c.kind;
    if (back.Graphic) { EXPECT_EQ(back.Graphic->GetStatus(), 1) << c.kind; }
    uint8_t read[4] = {};
    out.ReadHuge(read, 4);
    EXPECT_EQ(Le32(read), 0x563412u) << c.kind;
    char* text = out.ReadString();
    EXPECT_STREQ(text, "Hintergrund") << c.kind;
    delete[] text;
    EXPECT_EQ(out.Status, 0) << c.kind;
  }
}

// Damaged and unsupported pictures inside records: each is refused (or,
// for run-length data, read), and the colour and text after the record read
// from their place, so a refused picture never shifts a document.
TEST(PictureRecord, ARefusedPictureLeavesTheStreamAtTheRecordsEnd) {
  const Bytes bmp = RecordOf([] {
    TKxPicture p;
    p.SetGraphic(std::make_unique<TKxDibGraphic>(SmallDib(), kPictureBmp));
    return p;
  }());
  const Bytes wmf = RecordOf([] {
    TKxPicture p;
    p.SetGraphic(std::make_unique<TKxWMFGraphic>(SmallMetaFile()));
    return p;
  }());
  auto put = [](Bytes& b, size_t at, uint32_t v) { PutLe32(&b[at], v); };
  // The picture starts at 5, behind the embedded flag and the type code.
  constexpr size_t kBmp = 5;
  // A 4 x 2 picture of 8-bit run-length data with two colours.
  Bytes rle8 = {1, 1, 0, 0, 0, 'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Room behind the record's 5 bytes for the 14-byte file header, the 40-byte info header and two
  // 4-byte palette entries.
  rle8.resize(kBmp + 14 + 40 + 8);
  // The first row is a run of four index-1 pixels. The second row is four absolute-mode indices 0,
  // 1, 1, 0. Each row ends with 0 0, and 0 1 ends the bitmap.
  const Bytes runs = {4, 1, 0, 0, 0, 4, 0, 1, 1, 0, 0, 0, 0, 1};
  rle8.insert(rle8.end(), runs.begin(), runs.end());
  // BMP offsets: 2 file size, 10 pixel offset (14 + 40 + 8), 14 info size 40, 18 width 4, 22
  // height 2, 26 planes 1, 28 bit count 8, 30 compression 1 (RLE8), 46 colours used 2.
  put(rle8, kBmp + 2, uint32_t(rle8.size() - kBmp)), put(rle8, kBmp + 10, 14 + 40 + 8);
  put(rle8, kBmp + 14, 40), put(rle8, kBmp + 18, 4), put(rle8, kBmp + 22, 2);
  rle8[kBmp + 26] = 1, rle8[kBmp + 28] = 8, put(rle8, kBmp + 30, 1), put(rle8, kBmp + 46, 2);
  struct Case {
    const char* what;
    const Bytes& record;
    std::function<void(Bytes&)> change;
    int status;
  } const cases[] = {
      {"run-length bitmap", rle8, [](Bytes&) {}, 1},
      {"run-length size past the picture", rle8, [&](Bytes& b) { put(b, kBmp + 34, 100000); }, 1},
      {"compression 4", bmp, [&](Bytes& b) { put(b, kBmp + 30, 4); }, -3},
      {"run-length at 24 bits", bmp, [&](Bytes& b) { put(b, kBmp + 30, 1); }, -3},
      {"bit count 2", bmp, [&](Bytes& b) { b[kBmp + 28] = 2; }, -3},
      {"info header below 40 bytes", bmp, [&](Bytes& b) { put(b, kBmp + 14, 12); }, -3},
      {"colour count above 256", bmp, [&](Bytes& b) { put(b, kBmp + 46, 300); }, -3},
      {"width 0", bmp, [&](Bytes& b) { put(b, kBmp + 18, 0); }, -3},
      {"beyond the pixel limit", bmp, [&](Bytes& b) { put(b, kBmp + 18, 100000), put(b, kBmp + 22, 100000); }, -5},
      {"rows past the stream", bmp, [&](Bytes& b) { put(b, kBmp + 10, 400); }, -10},
      {"run-length with top-down rows", rle8, [&](Bytes& b) { put(b, kBmp + 22, uint32_t(-2)); }, -3},
      {"metafile without units per inch", wmf, [](Bytes& b) { b[5 + 14] = b[5 + 15] = 0; }, 0},
  };
  // Whatever status the graphic reports, the position must be exactly the record's end, so the
  // trailing colour and text read from their place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = c.record;
    c.change(bytes);
    TMemStream out(16, 4096);
    out.WriteHuge(bytes.data(), uint32_t(bytes.size()));
    const uint8_t colour[4] = {0x12, 0x34, 0x56, 0x00};
    out.WriteHuge(colour, 4);
    out.WriteString("Hintergrund");
    out.Seek(0);
    TKxPicture back;
    back.Read(out);
    // Unlike the cases of the previous test, a refused picture here still keeps a graphic carrying
    // the error status.
    ASSERT_NE(back.Graphic, nullptr);
    EXPECT_EQ(back.Graphic->GetStatus(), c.status);
    EXPECT_EQ(out.GetPos(), int32_t(bytes.size()));
    uint8_t read[4] = {};
    out.ReadHuge(read, 4);
    EXPECT_EQ(Le32(read), 0x563412u);
    char* text = out.ReadString();
    EXPECT_STREQ(text, "Hintergrund");
    delete[] text;
    EXPECT_EQ(out.Status, 0);
  }
}

// A BMP whose file header claims more bytes than the stream holds leaves
// the stream at its end, not beyond it.
TEST(PictureRecord, ABitmapLongerThanItsStreamStopsAtTheEnd) {
  TMemStream bmp(16, 1024);
  SmallDib()->WriteBmp(bmp);
  Bytes record = {1, 1, 0, 0, 0};
  record.insert(record.end(), bmp.Block->Data, bmp.Block->Data + bmp.Size);
  // The file size field claims 100 bytes more than exist; the read still succeeds and stops at the
  // stream's end.
  PutLe32(&record[5 + 2], uint32_t(bmp.Size + 100));
  auto stream = pictest::StreamOf(record);
  TKxPicture picture;
  picture.Read(*stream);
  ASSERT_NE(picture.Graphic, nullptr);
  EXPECT_EQ(picture.Graphic->GetStatus(), 1);
  EXPECT_EQ(stream->GetPos(), stream->GetSize());
}

TEST(PictureGraphics, ClonesAreIndependent) {
  auto sound = SoundGraphic(300);
  ASSERT_EQ(sound->GetStatus(), 1);
  ASSERT_NE(sound->Symbol, nullptr);
  EXPECT_EQ(sound->Symbol->Status, 1) << "the symbol bitmap is a resource";
  {
    auto clone = ClonePicture(*sound);
    ASSERT_EQ(clone->type, kPictureWav);
    EXPECT_EQ(clone->GetDataSize(), sound->GetDataSize());
    // Dropping the source first shows the clone owns its own data, since it still writes the full
    // 300-sample wave.
    sound.reset();  // the source goes first
    TMemStream out(16, 1024);
    clone->Write(out);
    EXPECT_EQ(Written(out), Wave(300));
  }
  auto other = SoundGraphic(10);
  auto clone = ClonePicture(*other);
  // The reverse order: the source must survive its clone's destruction.
  clone.reset();  // the clone goes first
  EXPECT_EQ(other->GetStatus(), 1);

  TKxDibGraphic gif(SmallDib(), kPictureGif);
  // A GIF held as a DIB clones as a bitmap with the same pixels.
  auto dib = ClonePicture(gif);
  EXPECT_EQ(dib->type, kPictureBmp);
  ExpectSamePixels(*static_cast<TKxDibGraphic&>(*dib).Dib, *gif.Dib);
  TKxWMFGraphic wmf(SmallMetaFile());
  EXPECT_EQ(ClonePicture(wmf)->GetDataSize(), wmf.GetDataSize());

  TKxPicture picture;
  picture.SetGraphic(std::make_unique<TKxDibGraphic>(SmallDib(), kPictureBmp));
  // Type 9 is outside the known codes, so ClonePicture throws xmsg; copying the picture throws
  // too, so the copy goes through the clone.
  picture.Graphic->type = 9;
  try {
    ClonePicture(*picture.Graphic);
    FAIL() << "no exception";
  } catch (const xmsg& e) {
    EXPECT_STREQ(e.what(), "Unknown picture type in ClonePicture.");
  }
  EXPECT_THROW(TKxPicture{picture}, xmsg);
}

TEST(PictureGraphics, TheClipboardsOrderDecides) {
  EmptyTheClipboard();
  const auto dib = SmallDib();
  const auto meta = SmallMetaFile();
  meta->CopyToClipboard();
  dib->CopyToClipboard();
  // The metafile was placed first and is taken; in the next block the DIB was placed first and
  // wins, so the earlier format decides.
  auto first = GetGraphicFromClipboard(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->type, kPictureWmf);
  EXPECT_EQ(first->GetStatus(), 1);

  EmptyTheClipboard();
  dib->CopyToClipboard();
  meta->CopyToClipboard();
  auto second = GetGraphicFromClipboard(0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->type, kPictureBmp);
  EXPECT_EQ(second->GetWidth(), 3);

  EmptyTheClipboard();
  platform::ClipboardSetText("Text");
  EXPECT_EQ(GetGraphicFromClipboard(0), nullptr);
  TKxDibGraphic graphic(SmallDib(), kPictureBmp);
  // With only text present, FromClipboard returns 0, resets the type and leaves an empty DIB of
  // width 0.
  EXPECT_EQ(graphic.FromClipboard(), 0);
  EXPECT_EQ(graphic.type, kPictureNone);
  ASSERT_NE(graphic.Dib, nullptr) << "a clipboard without a DIB leaves an empty one";
  EXPECT_EQ(graphic.GetWidth(), 0);
  EmptyTheClipboard();
}

// Seeds for the picture record's fuzz target, made by our writers: records
// of every kind, each followed by a colour and a text as in a report file.
TEST(PictureRecord, WritesFuzzSeedsOnRequest) {
  // Without the variable the test is skipped; otherwise each seed file, named after its kind,
  // holds a record followed by the string "Farbe".
  const char* folder = std::getenv("KXPICTURE_WRITE_FUZZ_SEEDS");
  if (!folder) GTEST_SKIP();
  std::filesystem::create_directories(folder);
  const struct {
    const char* name;
    std::function<std::unique_ptr<TKxGraphic>()> make;
  } seeds[] = {{"empty", [] { return nullptr; }},
               {"bitmap", [] { return std::make_unique<TKxDibGraphic>(SmallDib(), kPictureBmp); }},
               {"metafile", [] { return std::make_unique<TKxWMFGraphic>(SmallMetaFile()); }},
               {"wave", [] { return SoundGraphic(33); }}};
  for (const auto& s : seeds) {
    TKxPicture picture;
    picture.SetGraphic(s.make());
    TMemStream out(16, 4096);
    picture.Write(out);
    out.WriteString("Farbe");
    std::ofstream(std::string(folder) + "/" + s.name, std::ios::binary).write(reinterpret_cast<const char*>(out.Block->Data), out.Size);
  }
  // One linked record with a relative name completes the seeds.
  TKxPicture linked;
  linked.Embedded = 0;
  linked.FileName.Assign("BILDER\\LOGO.BMP", -1);
  TMemStream out(16, 256);
  linked.Write(out);
  std::ofstream(std::string(folder) + "/linked", std::ios::binary).write(reinterpret_cast<const char*>(out.Block->Data), out.Size);
}

}  // namespace
