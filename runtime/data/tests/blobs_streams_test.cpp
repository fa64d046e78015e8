/*
 * Tests how the data source stores picture, sound and memo fields and reads them back: file links,
 * embedded pictures and files, empty and unwritable values, pending memo views, the blob and memo
 * streams themselves, and damaged stored records. Each fixture test starts from one article record
 * and a TZetDataSource over its table. Values go in through Edit, SetBlob or SetMemoView and Post,
 * and come out through GetBlob, GetBlobStream, GetMemoText or the engine's raw transfer calls. Two
 * tests hand their raw field bytes to WriteFuzzSeed under the name blobrecord_fuzz.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "runtime/data/tests/data_test_util.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/data/zetstream.h"
#include "runtime/toolkit/kxdib.h"

namespace {

using namespace dataviews;
using dataviews_test::Events;
using dataviews_test::RecordingView;
using kxobject::TKxDib;

// The raw bytes of the picture field of the cursor's record.
std::vector<uint8_t> RawBlob(int32_t cursor) {
  // A negative length reads as an empty vector through the max. ZetTableDoneGetBlob runs even
  // then, so each InitGetBlob is paired with a Done.
  const int32_t length = ZetTableInitGetBlob(cursor, "BILD");
  std::vector<uint8_t> bytes(size_t(std::max(length, 0)));
  if (length > 0) { EXPECT_EQ(ZetTableGetBlobBlock(bytes.data(), length), length); }
  ZetTableDoneGetBlob();
  return bytes;
}

// A 3 x 2 picture of 24 bits with distinct pixels.
std::unique_ptr<TKxDib> SmallPicture() {
  kxobject::DibBuilder b;
  EXPECT_EQ(b.Start(3, 2, 24, 0), 1);
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t x = 0; x < 3; ++x) {
      // The three bytes vary with column and row; for example, x = 2 and row = 1 give 20, 50, 198.
      // A pixel read back from the wrong place therefore differs.
      uint8_t* p = b.Row(row) + 3 * x;
      p[0] = uint8_t(10 * x), p[1] = uint8_t(50 * row), p[2] = uint8_t(200 - x);
    }
  return std::make_unique<TKxDib>(b.Finish(), true);
}

// A memo view with a fixed text, so a test can check exactly what Post stores from a pending view.
class MemoText : public TDataSource::IMemoView {
 public:
  explicit MemoText(std::string text) : text_(std::move(text)) {}
  void WriteText(TKxStream& stream) override { stream.WriteHuge(text_.data(), uint32_t(text_.size())); }

 private:
  std::string text_;
};

class datasource_blobs : public dataviews_test::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    AddArticles({{"Apfel", 1}});
    source_ = std::make_unique<TZetDataSource>(relation_);
  }
  // The source is released before the base class tears down the table it reads.
  void TearDown() override {
    source_.reset();
    TableTest::TearDown();
  }
  // Edits the record, hands the blob over and posts.
  int32_t PostBlob(TBlob& blob) {
    EXPECT_EQ(source_->Edit(), 0);
    source_->SetBlob("BILD", &blob);
    return source_->Post();
  }
  std::unique_ptr<TZetDataSource> source_;
};

// A link is stored relative to the table's folder as the user named the
// file: its case kept, "/" between the parts, so that another reader finds
// it and two files that differ only in case stay apart. The name read back
// is the file's whole path; a name in the upper-case DOS form of earlier
// builds is still found.
TEST_F(datasource_blobs, AFileLinkIsStoredRelativeAsNamedAndReadBackAbsolute) {
  std::filesystem::create_directories(dir_ / "Bilder");
  const std::string file = TempPath("Bilder/Foto.bmp");
  std::ofstream(file) << "x";
  // This file differs from Foto.bmp only in case and holds 5 bytes, not 1. The size checked at the
  // end shows which of the two the link opened.
  std::ofstream(TempPath("Bilder/FOTO.BMP")) << "other";
  TBlob link(kPictBitmap, false, file.c_str(), nullptr);
  ASSERT_EQ(PostBlob(link), 0);
  const std::vector<uint8_t> raw = RawBlob(source_->GetTableHandle());
  const std::string relative = "Bilder/Foto.bmp";
  // The raw field is a kind word, a length word and the name's bytes, with nothing after the name.
  ASSERT_EQ(raw.size(), relative.size() + 4);
  dataviews_test::WriteFuzzSeed("blobrecord_fuzz", "link", raw);
  EXPECT_EQ(raw[0] | raw[1] << 8, 2 * kPictBitmap - 1);
  EXPECT_EQ(raw[2] | raw[3] << 8, int(relative.size()));
  EXPECT_EQ(std::string(raw.begin() + 4, raw.end()), relative);
  // The upper-case form with a backslash must still find old.bmp, whose 3 bytes give the expected
  // size.
  const std::string earlier = "BILDER\\OLD.BMP";
  std::ofstream(TempPath("Bilder/old.bmp")) << "old";
  const struct {
    const std::string stored, name;
    int32_t size;
  } cases[] = {{relative, file, 1}, {earlier, TempPath("BILDER/OLD.BMP"), 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The first case reads the record posted above. Later cases write the stored form straight
    // through a blob stream whose total size is the name plus 4, the same layout checked above.
    if (&c != &cases[0]) {
      ASSERT_EQ(source_->Edit(), 0);
      {
        TZetBlobStream out(source_->GetTableHandle(), "BILD", kZetWrite, int32_t(c.stored.size()) + 4);
        out.WriteInt(BlobKindWord(kPictBitmap, false));
        out.WriteString(c.stored.c_str());
      }
      ASSERT_EQ(source_->Post(), 0);
    }
    std::unique_ptr<TBlob> back(source_->GetBlob("BILD"));
    EXPECT_FALSE(back->Embedded);
    EXPECT_EQ(back->Format, kPictBitmap);
    EXPECT_EQ(back->FileName, c.name);
    int32_t format = 0;
    std::unique_ptr<TKxStream> stream(source_->GetBlobStream("BILD", format));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(format, kPictBitmap);
    EXPECT_EQ(stream->Status, 0) << "the linked file opens through the stream";
    EXPECT_EQ(stream->GetSize(), c.size) << "the file of that name, not one of another case";
  }
}

TEST_F(datasource_blobs, AnEmbeddedGifWithoutFileIsStoredAsABitmapWithTheSamePixels) {
  TBlob gif(kPictGif, true, nullptr, SmallPicture());
  ASSERT_EQ(PostBlob(gif), 0);
  const std::vector<uint8_t> raw = RawBlob(source_->GetTableHandle());
  ASSERT_GE(raw.size(), 4u);
  // An embedded bitmap is kind word 2 followed by a whole BMP file, so the field is 2 bytes longer
  // than GetBmpSize.
  EXPECT_EQ(raw[0] | raw[1] << 8, 2);
  EXPECT_EQ(raw[2], 'B');
  EXPECT_EQ(raw[3], 'M');
  EXPECT_EQ(int32_t(raw.size()), gif.Picture->GetBmpSize() + 2);
  dataviews_test::WriteFuzzSeed("blobrecord_fuzz", "bitmap", raw);
  std::unique_ptr<TBlob> back(source_->GetBlob("BILD"));
  ASSERT_TRUE(back->Picture);
  EXPECT_TRUE(back->Embedded);
  EXPECT_EQ(back->Format, kPictBitmap);
  ASSERT_EQ(back->Picture->Width(), 3);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(back->Picture->PixelAt(x, y), gif.Picture->PixelAt(x, y)) << x << "," << y;
  char text[16];
  source_->GetFieldText("BILD", text, 15);
  // "Blob" is the text of a pending, unposted value (see the next test); after Post the engine
  // supplies the text.
  EXPECT_STRNE(text, "Blob") << "browsing shows the engine's text";
}

TEST_F(datasource_blobs, AnEmbeddedFileIsCopiedWithItsKindWordAndALongOneShowsTheWaitCursor) {
  // Static, so the lambda needs no capture. It is reset because a static keeps its value from any
  // earlier run.
  static int waits;
  waits = 0;
  TZetDataSource::ShowWaitCursor = [] { ++waits; };
  // Only the 30000-byte copy is expected to call the wait hook: the count at the end is 1.
  for (size_t size : {size_t(100), size_t(30000)}) {
    const std::string file = TempPath("TON.WAV");
    std::vector<char> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = char(i * 7);
    std::ofstream(file, std::ios::binary).write(data.data(), std::streamsize(size));
    TBlob sound(kPictSound, true, file.c_str(), nullptr);
    ASSERT_EQ(PostBlob(sound), 0);
    int32_t format = 0;
    std::unique_ptr<TKxStream> stream(source_->GetBlobStream("BILD", format));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(format, kPictSound);
    std::vector<char> back(size);
    EXPECT_EQ(stream->ReadHuge(back.data(), uint32_t(size)), size);
    EXPECT_EQ(back, data);
  }
  EXPECT_EQ(waits, 1);
  // The hook is cleared so later tests do not call into this test's counter.
  TZetDataSource::ShowWaitCursor = nullptr;
}

TEST_F(datasource_blobs, AnEmptyValueEmptiesTheFieldAndWhatCannotBeWrittenKeepsTheRecordPending) {
  TBlob picture(kPictBitmap, true, nullptr, SmallPicture());
  ASSERT_EQ(PostBlob(picture), 0);
  TBlob empty;
  // An empty TBlob posts successfully and leaves a field of zero bytes.
  ASSERT_EQ(PostBlob(empty), 0);
  EXPECT_TRUE(RawBlob(source_->GetTableHandle()).empty());
  RecordingView view;
  source_->AddView(&view);
  // A missing file and, below, a picture without data both fail with kPostNotWritten. The record
  // stays in edit mode with the value pending until Cancel.
  TBlob missing(kPictBitmap, true, TempPath("FEHLT.BMP").c_str(), nullptr);
  EXPECT_EQ(PostBlob(missing), kPostNotWritten);
  EXPECT_EQ(source_->GetMode(), kEditing);
  EXPECT_TRUE(source_->IsBlob("BILD", &missing)) << "kept for the next try";
  char text[16];
  source_->GetFieldText("BILD", text, 15);
  EXPECT_STREQ(text, "Blob");
  source_->Cancel();
  EXPECT_FALSE(source_->IsBlob("BILD", &missing));
  TBlob noData(kPictBitmap, true, nullptr, std::make_unique<TKxDib>());
  EXPECT_EQ(PostBlob(noData), kPostNotWritten);
  source_->Cancel();
  // The view is added after the two successful posts, so it records only the two failed attempts,
  // each as a start, a field change and an end of record mode.
  EXPECT_EQ(view.Take(), (Events{"RecordModeStarted(1)", "FieldChanged(5)", "RecordModeEnded(1)",
                                 "RecordModeStarted(1)", "FieldChanged(5)", "RecordModeEnded(1)"}));
}

TEST_F(datasource_blobs, PendingMemosAreWrittenAtPostAndDroppedWhileBrowsing) {
  MemoText memo("Erste Zeile\r\nZweite Zeile");
  source_->SetMemoView("NOTIZ", &memo);
  // A view set while browsing is dropped by Post: Post still answers 0, and the engine's memo
  // length stays 0.
  EXPECT_EQ(source_->Post(), 0) << "browsing: dropped, not written";
  EXPECT_FALSE(source_->IsMemoView("NOTIZ", &memo));
  EXPECT_EQ(ZetTableInitGetMemo(source_->GetTableHandle(), "NOTIZ"), 0);
  ZetTableDoneGetMemo();
  ASSERT_EQ(source_->Edit(), 0);
  source_->SetMemoView("NOTIZ", &memo);
  char text[16];
  source_->GetFieldText("NOTIZ", text, 15);
  // While a view is pending, the field text is "Memo", not the stored text.
  EXPECT_STREQ(text, "Memo");
  ASSERT_EQ(source_->Post(), 0);
  TZetMemoStream stream(source_->GetTableHandle(), "NOTIZ", kZetRead);
  std::string back(size_t(stream.GetSize()), '\0');
  EXPECT_EQ(stream.ReadHuge(back.data(), uint32_t(back.size())), back.size());
  EXPECT_EQ(back, "Erste Zeile\r\nZweite Zeile");
}

TEST_F(datasource_blobs, MemoTextComesFromThePendingViewElseFromTheRecord) {
  const std::string stored = std::string(300, 'x') + "\r\nEnde";
  MemoText first(stored), pending("Neu\r\n");
  ASSERT_EQ(source_->Edit(), 0);
  source_->SetMemoView("NOTIZ", &first);
  ASSERT_EQ(source_->Post(), 0);
  struct Case {
    bool editWithView;
    std::string text;
    int lines;
  } cases[] = {
      {false, stored, 3},     // pieces of 255 and 51 characters, then the empty last line
      {true, "Neu\r\n", 2},  // the view's text, not yet posted
  };
  // The first case reads the posted record. The second sets a new view in edit mode, and
  // GetMemoText prefers it over the record.
  for (const auto& c : cases) {
    if (c.editWithView) {
      ASSERT_EQ(source_->Edit(), 0);
      source_->SetMemoView("NOTIZ", &pending);
    }
    std::unique_ptr<reports::TFormattedText> text = source_->GetMemoText("NOTIZ");
    EXPECT_EQ(text->GetText(), c.text);
    EXPECT_EQ(text->GetLineCount(), c.lines);
  }
  // Cancel drops the pending view. After Delete there is no current record, and the text is empty
  // yet still has one line.
  source_->Cancel();
  std::unique_ptr<reports::TFormattedText> none = source_->GetMemoText("FEHLT");
  EXPECT_EQ(none->GetLength(), 0) << "an unknown field reads nothing";
  ASSERT_GE(source_->Delete(), 0);
  std::unique_ptr<reports::TFormattedText> noRecord = source_->GetMemoText("NOTIZ");
  EXPECT_EQ(noRecord->GetLength(), 0) << "without a record the text is empty";
  EXPECT_EQ(noRecord->GetLineCount(), 1);
}

// ---- the streams themselves ----

TEST_F(datasource_blobs, StreamsReadTheRestSeekOnlyForwardAndRefuseTheWrongDirection) {
  const int32_t cursor = source_->GetTableHandle();
  ASSERT_EQ(source_->Edit(), 0);
  std::vector<uint8_t> data(40000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13);
  {
    // A write stream refuses reads: it answers 0 bytes, kStreamReadError and ErrorInfo 1, and the
    // written data still reaches the field.
    TZetBlobStream out(cursor, "BILD", kZetCreate, int32_t(data.size()));
    EXPECT_EQ(out.WriteHuge(data.data(), uint32_t(data.size())), data.size());
    EXPECT_EQ(out.ReadHuge(data.data(), 4), 0u);
    EXPECT_EQ(out.Status, kxobject::kStreamReadError);
    EXPECT_EQ(out.ErrorInfo, 1);
  }
  ASSERT_EQ(source_->Post(), 0);
  {
    TZetBlobStream in(cursor, "BILD", kZetRead);
    ASSERT_EQ(in.GetSize(), 40000);
    // A read stream seeks forward only; a seek back to 5 throws.
    in.Seek(39990);
    EXPECT_EQ(in.GetPos(), 39990);
    EXPECT_THROW(in.Seek(5), kxobject::xmsg);
    uint8_t rest[64];
    EXPECT_EQ(in.ReadHuge(rest, sizeof rest), 10u) << "a read past the end answers the rest";
    EXPECT_EQ(std::vector<uint8_t>(rest, rest + 10), std::vector<uint8_t>(data.end() - 10, data.end()));
    // A write on a read stream reports -4 and puts nothing into any transfer.
    EXPECT_EQ(in.WriteHuge(rest, 4), 0u);
    EXPECT_EQ(in.Status, kxobject::kStreamWriteError);
    EXPECT_EQ(in.ErrorInfo, 1);
  }
  EXPECT_EQ(RawBlob(cursor), data);
  ASSERT_EQ(source_->Edit(), 0);
  { TZetBlobStream(cursor, "BILD", kZetWrite, 0); }
  ASSERT_EQ(source_->Post(), 0);
  EXPECT_TRUE(RawBlob(cursor).empty()) << "a write stream of total size 0 empties the field";
  // An unknown mode value fails at opening. A read stream on an unknown memo field fails with size
  // 0.
  TZetBlobStream bad(cursor, "BILD", 0x1234);
  EXPECT_EQ(bad.Status, kxobject::kStreamOpenError);
  TZetMemoStream unknown(cursor, "FEHLT", kZetRead);
  EXPECT_EQ(unknown.Status, kxobject::kStreamReadError);
  EXPECT_EQ(unknown.GetSize(), 0);
}

TEST(datasource_blob_record, DamagedRecordsReadAsEmptyValues) {
  // Records of this list include one too short for a kind word, a bitmap cut off after "BM", a
  // link whose length word (9) exceeds its single byte, and an empty link name. Each one must read
  // as an empty embedded value with no picture and no name.
  const std::vector<std::vector<uint8_t>> records = {
      {}, {2}, {0, 0}, {13, 0}, {0xFF, 0xFF}, {2, 0, 'B', 'M', 1}, {1, 0, 9, 0, 'x'}, {1, 0, 0, 0},
      {1, 0, 7, 0, '.', '.', '/', '.', '.', '/', 'x'},  // a link above the root
  };
  for (const auto& bytes : records) {
    kxobject::TMemStream stream(64, 64);
    // An empty record writes nothing, so the stream starts empty.
    if (!bytes.empty()) stream.WriteHuge(bytes.data(), uint32_t(bytes.size()));
    stream.Seek(0);
    std::unique_ptr<TBlob> blob = ReadBlobRecord(stream, "/TMP/");
    EXPECT_FALSE(blob->Picture) << bytes.size();
    EXPECT_TRUE(blob->FileName.empty()) << bytes.size();
    EXPECT_TRUE(blob->Embedded) << bytes.size();
  }
}

}  // namespace
