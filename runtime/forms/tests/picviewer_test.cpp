// The picture viewer of picture fields, driven headless over a real table:
// what its context menu offers, how a loaded file joins the value, the
// information dialog, and an export that never empties the chosen file when
// the stored picture cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/data/zetdatasrc.h"
#include "runtime/data/zetstream.h"
#include "runtime/forms/maskmemo.h"
#include "runtime/forms/picviewer.h"
#include "runtime/forms/tests/forms_table_util.h"
#include "runtime/forms/tests/forms_test_util.h"
#include "runtime/forms/tests/picture_test_util.h"
#include "runtime/toolkit/tests/toolkit_ui.h"

using namespace forms;
using formstest::BmpImage;
namespace fs = std::filesystem;

namespace {

using Bytes = std::string;

// A wave file image without samples.
Bytes WavImage() {
  // The four dashes hold the place of the RIFF size, which is patched in once the whole image is
  // built.
  Bytes b = "RIFF----WAVEfmt ";
  const auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b += char(v >> (8 * i));
  };
  // The format chunk after its length 16: PCM tag 1, one channel, 8000 samples and 8000 bytes a
  // second, block alignment 1, 8 bits a sample, each value little-endian because put appends the
  // low byte first.
  put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(8000, 4), put(1, 2), put(8, 2);
  b += "data";
  // A data chunk of length 0, so no samples follow and the image ends here at 44 bytes.
  put(0, 4);
  // The RIFF size counts every byte after the tag and the size field: 44 - 8 = 36, written low
  // byte first over the four placeholder bytes at offset 4.
  const uint32_t size = uint32_t(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + size_t(i)] = char(size >> (8 * i));
  return b;
}

// Creates the parent folders first, so a case may name a file in a subfolder of TempDir that does
// not exist yet.
void WriteFile(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before any later read.
  std::ofstream(path, std::ios::binary) << bytes;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as raw bytes; a missing file gives an empty string, since the stream
  // fails before the first character.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Turns backslashes into slashes, so a stored FileName can be compared with a path string the test
// builds with fs::path.
std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Each test starts from a new KUNDEN table in TempDir with two records, a form holding a picture
// field "BILD", and a visible viewer over that field.
class picviewer : public toolkittest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    table_.Open(TempDir());
    source_ = table_.source.get();
    field_ = new TPictureField(nullptr, kStylePicture, TRect{0, 0, 400, 400}, "BILD");
    // The fixture keeps field_ only as a raw pointer and never deletes it; TearDown deletes just
    // the viewer.
    table_.form->AddElement(0, -1, field_);
    viewer_ = MakeViewer(field_);
    // The picture base folder is cleared here and again in TearDown, so a folder that one test
    // sets is never seen by the next.
    kxobject::SetPictureBaseDir("");
  }
  void TearDown() override {
    kxobject::SetPictureBaseDir("");
    // The viewer is deleted before table_.Close resets the form and the data source its field
    // works with.
    delete viewer_;
    table_.Close();
    DialogTest::TearDown();
  }
  // x lets a second viewer stand beside the first: at 10 and 250 with width 200 they do not
  // overlap.
  TZetPictureViewer* MakeViewer(TPictureField* field, int x = 10) {
    auto* viewer = new TZetPictureViewer(owner_, field, nullptr);
    viewer->Attr.Style = win::WS_CHILD | win::WS_VISIBLE;
    viewer->Attr.X = x, viewer->Attr.Y = 10, viewer->Attr.W = 200, viewer->Attr.H = 150;
    // EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(viewer->Create());
    return viewer;
  }
  void Store(int32_t record, uint16_t word, const Bytes& rest) { table_.Store(record, word, rest); }
  // An embedded bitmap value, shown.
  void ShowBitmap(TZetPictureViewer* viewer) {
    auto stream = std::make_unique<kxobject::TMemStream>(128, 128);
    const Bytes bmp = BmpImage();
    stream->WriteHuge(bmp.data(), uint32_t(bmp.size()));
    // Rewinds the stream so the DIB is read from its first byte.
    stream->Seek(0);
    viewer->SetValue(std::make_unique<dataviews::TBlob>(
        dataviews::kPictBitmap, true, nullptr, std::make_unique<kxobject::TKxDib>(*stream, uint16_t(1))));
    ASSERT_NE(viewer->Graphic, nullptr);
  }
  // Picks a command from the viewer's context menu (an offered load or
  // export asks for a file, which the user cancels) and checks that the
  // menu offered it or not.
  void ExpectOffered(TZetPictureViewer* viewer, win::UINT command, bool offered) {
    // Answers are queued before the click because the menu and any file dialog it opens run inside
    // the SendMessage call.
    Answers().PopupMenu(command);
    if (offered && command == kCmLoadPicture) Answers().OpenFile("", true);
    if (offered && command == kCmExportPicture) Answers().SaveFile("", true);
    // Only log entries added by this click are looked at; the first of them is the menu line,
    // which ends in "(disabled)" when the command was greyed.
    const size_t before = Answers().Log().size();
    // lParam holds x in the low word and y in the high word, so the click lands at (5, 5) inside
    // the viewer.
    win::SendMessage(viewer->GetHandle(), win::WM_RBUTTONDOWN, 0, (5 << 16) | 5);
    ASSERT_GT(Answers().Log().size(), before);
    EXPECT_EQ(Answers().Log()[before].ends_with("(disabled)"), !offered) << Answers().Log()[before];
  }

  formstest::TPictureTable table_;
  dataviews::TZetDataSource* source_ = nullptr;
  TPictureField* field_ = nullptr;
  TZetPictureViewer* viewer_ = nullptr;
};

TEST_F(picviewer, TheMenuOffersLoadOnlyWhenWritableAndExportOnlyWithTheDisplayFlag) {
  // An element whose display flag is 0: written with 1, the last byte cleared.
  kxobject::TMemStream record(256, 256);
  field_->Write(record);
  // The last byte of the written record is the display flag; clearing it gives a field whose flag
  // reads back as 0.
  record.Block->Data[record.Size - 1] = 0;
  record.Seek(0);
  TPictureField hidden(record, 43);
  ASSERT_EQ(hidden.GetDisplayFlag(), 0);
  TZetPictureViewer* noExport = MakeViewer(&hidden, 250);
  // Load is expected only when the viewer is not read-only; export only when a picture is shown
  // and the field's display flag is set; show or play is checked only in the row with no picture,
  // where it must be disabled.
  const struct {
    TZetPictureViewer* viewer;
    bool readOnly, shown, load, exported, play;
  } cases[] = {
      {viewer_, false, true, true, true, true},   {viewer_, true, true, false, true, true},
      {viewer_, false, false, true, false, false}, {noExport, false, true, true, false, true},
  };
  for (const auto& c : cases) {
    // The trace prints the three flags as digits, e.g. "110" for the read-only viewer with a
    // picture.
    SCOPED_TRACE(testing::Message() << c.readOnly << c.shown << (c.viewer == noExport));
    c.viewer->SetReadOnly(c.readOnly);
    if (c.shown) ShowBitmap(c.viewer);
    else c.viewer->SetValue(nullptr);
    ExpectOffered(c.viewer, kCmLoadPicture, c.load);
    ExpectOffered(c.viewer, kCmExportPicture, c.exported);
    if (!c.play) ExpectOffered(c.viewer, kCmShowOrPlay, false);
  }
  // noExport points at the local field hidden, so it is deleted before hidden goes out of scope.
  delete noExport;
}

TEST_F(picviewer, ALoadedFileJoinsTheValueAsChosen) {
  const fs::path outside = fs::path(TempDir()) / "quelle" / "FOTO.BMP";
  const fs::path folder = fs::path(TempDir()) / "bilder";
  const fs::path inside = folder / "DRIN.BMP";
  WriteFile(outside, BmpImage());
  WriteFile(inside, BmpImage());
  WriteFile(fs::path(TempDir()) / "quelle" / "KAPUTT.BMP", "kein Bild");
  // The file inside the picture folder is dated back 48 hours, so copying it onto itself would
  // show as a new write time.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(inside, old);
  kxobject::SetPictureBaseDir(folder.string().c_str());
  const struct {
    fs::path file;
    int button;  // 101 embed, 102 link, 103 copy and link
    bool embedded;
    fs::path name;
    bool picture;
  } cases[] = {
      {outside, 101, true, outside, true},
      {outside, 102, false, outside, true},
      {outside, 103, false, folder / "FOTO.BMP", true},
      {inside, 103, false, inside, true},
      {fs::path(TempDir()) / "quelle" / "KAPUTT.BMP", 102, false, fs::path(TempDir()) / "quelle" / "KAPUTT.BMP", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string() + " " + std::to_string(c.button));
    // Each case starts from an empty, unmodified value, so Modified == 1 afterwards can only come
    // from this load.
    viewer_->SetValue(nullptr);
    viewer_->Modified = 0;
    Answers().OpenFile(c.file.string());
    if (!c.picture) Answers().MessageBox(win::IDOK).IfText("Dieser Dateityp kann nicht angezeigt werden.");
    // The callback runs once the options dialog is up during CmLoad; it checks that linking is
    // preselected and copying is allowed, then picks the case's button.
    When([] { return ShownDialog("Optionen beim Import") != win::HWND(); }, [&] {
      const win::HWND d = Modal();
      EXPECT_EQ(win::SendDlgItemMessage(d, 102, win::BM_GETCHECK), 1) << "linking is preset";
      EXPECT_TRUE(win::IsWindowEnabled(win::GetDlgItem(d, 103)));
      ClickItem(d, c.button);
      ClickItem(d, win::IDOK);
    });
    viewer_->CmLoad();
    const dataviews::TBlob& value = *viewer_->GetValue();
    EXPECT_EQ(value.Embedded, c.embedded);
    EXPECT_EQ(Slashed(value.FileName), c.name.string());
    EXPECT_EQ(value.Format, c.picture ? dataviews::kPictBitmap : dataviews::kPictNone);
    EXPECT_EQ(value.Picture != nullptr, c.picture);
    EXPECT_EQ(viewer_->Graphic != nullptr, c.picture);
    EXPECT_EQ(viewer_->Modified, 1);
  }
  // Copy and link left a byte-identical copy in the picture folder.
  EXPECT_EQ(ReadFile(folder / "FOTO.BMP"), BmpImage());
  EXPECT_EQ(fs::last_write_time(inside), old) << "a file in the picture folder is not copied onto itself";
  EXPECT_EQ(Answers().LastOpenFile().title, "Bild/Klang einlesen");
  // Only the first 20 characters are compared: the filter list begins with the bitmap entry.
  EXPECT_EQ(Answers().LastOpenFile().filter.substr(0, 20), "Bitmap (*.BMP)|*.BMP");
  // Deleting the picture empties the value too.
  win::SendMessage(viewer_->GetHandle(), win::WM_CLEAR);
  EXPECT_TRUE(viewer_->GetValue()->IsEmpty());
  // A read-only viewer asks nothing.
  viewer_->SetReadOnly(true);
  viewer_->CmLoad();
}

TEST_F(picviewer, InformationShowsTheTypeAndWhereThePictureComesFrom) {
  ShowBitmap(viewer_);
  Then([&] {
    const win::HWND d = Modal();
    EXPECT_EQ(win::GetWindowText(d), "Information zum Bild/Klang");
    EXPECT_EQ(win::GetDlgItemText(d, 200), kxobject::GetPictureTypeName(1));
    EXPECT_EQ(win::GetDlgItemText(d, 201), "Eingebettet");
    EXPECT_TRUE(MatchesWindowGolden(d, ZET_FORMS_TESTS_DIR, "picture_info_11100"));
    ClickItem(d, win::IDOK);
  });
  viewer_->CmInformation();
  // A linked GIF with no loaded picture: the information then shows its file name where the
  // embedded bitmap showed "Eingebettet".
  viewer_->SetValue(std::make_unique<dataviews::TBlob>(dataviews::kPictGif, false, "C:\\BILDER\\HAUS.GIF", nullptr));
  Then([&] {
    EXPECT_EQ(win::GetDlgItemText(Modal(), 200), kxobject::GetPictureTypeName(5));
    EXPECT_EQ(win::GetDlgItemText(Modal(), 201), "C:\\BILDER\\HAUS.GIF");
    ClickItem(Modal(), win::IDOK);
  });
  viewer_->CmInformation();
}

// A picture linked through the viewer is written with the record and read
// back under the name it was chosen by: the information shows that name,
// and the picture comes from that file, not from one whose name differs
// only in case. A link stored in the upper-case DOS form of earlier builds
// still shows its picture.
TEST_F(picviewer, ALinkedPictureKeepsTheNameItWasChosenBy) {
  const fs::path folder = fs::path(TempDir()) / "Fotos";
  const fs::path chosen = folder / "Haus.bmp";
  // On a case-sensitive file system Haus.bmp and HAUS.BMP are two files, and only the one chosen
  // holds an image.
  WriteFile(chosen, BmpImage());
  WriteFile(folder / "HAUS.BMP", "kein Bild");
  WriteFile(folder / "alt.bmp", BmpImage());
  ASSERT_GE(source_->MoveTo(1), 0);
  ASSERT_EQ(source_->Edit(), 0);
  Answers().OpenFile(chosen.string());
  When([] { return ShownDialog("Optionen beim Import") != win::HWND(); }, [&] {
    ClickItem(Modal(), 102);  // link
    ClickItem(Modal(), win::IDOK);
  });
  viewer_->CmLoad();
  // The viewer's value goes into record 1, which was put in edit mode before the load.
  source_->SetBlob("BILD", viewer_->GetValue());
  ASSERT_EQ(source_->Post(), 0);
  const std::string earlier = "FOTOS\\ALT.BMP";
  // Record 2 gets a link written directly: kind word 2 * kPictBitmap - 1, a two-byte length (13,
  // low byte first) and the upper-case relative path.
  Store(2, 2 * dataviews::kPictBitmap - 1, Bytes{char(earlier.size()), 0} + earlier);
  const struct {
    int32_t record;
    std::string shown;
  } cases[] = {{1, chosen.string()}, {2, (folder.parent_path() / "FOTOS" / "ALT.BMP").string()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ASSERT_GE(source_->MoveTo(c.record), 0);
    // GetBlob's result is wrapped in a unique_ptr, so the caller owns the returned value.
    viewer_->SetValue(std::unique_ptr<dataviews::TBlob>(source_->GetBlob("BILD")));
    EXPECT_NE(viewer_->Graphic, nullptr) << "the linked file is found";
    Then([&] {
      EXPECT_EQ(win::GetDlgItemText(Modal(), 201), c.shown);
      ClickItem(Modal(), win::IDOK);
    });
    viewer_->CmInformation();
    const fs::path copy = fs::path(TempDir()) / ("kopie" + std::to_string(c.record) + ".bmp");
    // Exports from the stored record rather than the viewer; equal bytes prove record 1 read
    // Haus.bmp, not the HAUS.BMP that holds no image.
    ASSERT_EQ(ExportStoredPicture(source_, "BILD", copy.string().c_str()), 0);
    EXPECT_EQ(ReadFile(copy), BmpImage());
  }
}

TEST_F(picviewer, ExportOpensTheStoredPictureBeforeItTouchesTheFile) {
  const Bytes bmp = BmpImage();
  // Only record 1 gets an embedded bitmap, with kind word 2; record 2 stays without a picture.
  Store(1, 2, bmp);
  const fs::path target = fs::path(TempDir()) / "export.bmp";
  const fs::path kept = fs::path(TempDir()) / "behalten.bmp";
  WriteFile(kept, "wertvoll");
  ShowBitmap(viewer_);
  const struct {
    int32_t record;
    fs::path file;
    const char* message;  // null: exported
  } cases[] = {
      {1, target, nullptr},
      {2, kept, "Fehler -2 beim Schreiben der Datei."},
      {1, fs::path(TempDir()) / "fehlt" / "x.bmp", "Fehler -1 beim Schreiben der Datei."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    ASSERT_GE(source_->MoveTo(c.record), 0);
    Answers().SaveFile(c.file.string());
    if (c.message) Answers().MessageBox(win::IDOK).IfText(c.message);
    viewer_->CmExport();
  }
  EXPECT_EQ(ReadFile(target), bmp);
  EXPECT_EQ(ReadFile(kept), "wertvoll");
  EXPECT_FALSE(fs::exists(fs::path(TempDir()) / "fehlt"));
  // The message box is logged as its title, a colon and its text.
  EXPECT_EQ(Answers().Log().back(), "Bild exportieren: Fehler -1 beim Schreiben der Datei.");
  EXPECT_EQ(ExportStoredPicture(nullptr, "BILD", target.string().c_str()), kExportSourceFailed);
}

TEST_F(picviewer, ASoundThatCannotPlaySaysSoAndAStoredOneShows) {
  // A sound value whose file holds a bitmap: shown, but nothing plays.
  const fs::path file = fs::path(TempDir()) / "TON.BMP";
  WriteFile(file, BmpImage());
  // A linked sound whose file holds a bitmap: the viewer builds a graphic, but a double-click
  // cannot play it.
  viewer_->SetValue(std::make_unique<dataviews::TBlob>(dataviews::kPictSound, false, file.string().c_str(), nullptr));
  ASSERT_NE(viewer_->Graphic, nullptr);
  Answers().MessageBox(win::IDOK).IfText("Klang kann nicht abgespielt werden.");
  win::SendMessage(viewer_->GetHandle(), win::WM_LBUTTONDBLCLK, 0, 0);
  EXPECT_EQ(Answers().Log().back(), "Klang abspielen: Klang kann nicht abgespielt werden.");
  // A sound embedded in the record is read from the stored data, so it can
  // play; a value of another type than the stored one reads nothing.
  Store(2, 2 * dataviews::kPictSound, WavImage());
  viewer_->SetValue(std::unique_ptr<dataviews::TBlob>(source_->GetBlob("BILD")));
  EXPECT_EQ(viewer_->GetValue()->Format, dataviews::kPictSound);
  EXPECT_NE(dynamic_cast<kxobject::TKxSoundGraphic*>(viewer_->Graphic.get()), nullptr);
  // An embedded WMF value with no picture object gives no graphic, although record 2 holds a
  // sound.
  viewer_->SetValue(std::make_unique<dataviews::TBlob>(dataviews::kPictWmf, true, nullptr, nullptr));
  EXPECT_EQ(viewer_->Graphic, nullptr);
}

}  // namespace
