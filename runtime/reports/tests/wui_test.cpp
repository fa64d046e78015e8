// The engine's print call-backs, on a spooler whose page context records
// what is drawn: the font model, the page sequence, no target, the pictures
// of blob fields by their kind word, and the message call-back's kinds
// through a recording provider.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "platform/dialogs/provider.h"
#include "platform/framework/application.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/ui.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/data/zetstream.h"
#include "runtime/reports/spooler.h"
#include "runtime/reports/tests/settings_home.h"
#include "runtime/reports/wui.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxpicture.h"
#include "runtime/toolkit/kxprint.h"

using namespace reports;
namespace fs = std::filesystem;

namespace {

using Log = std::vector<std::string>;

// Logs the calls the call-backs make; a text is 10 units a character.
class RecordingContext : public TSgmlContext {
 public:
  // The context keeps a reference to the log, so the log must outlive every page context the
  // spooler creates.
  explicit RecordingContext(Log& log) : TSgmlContext("Internal"), log_(log) {}
  // Formatted and plain DrawText calls leave no entry, so the log only shows text that reaches
  // TextOut.
  void DrawFormattedText(const TRect&, int, int, int, TColor, std::unique_ptr<TFormattedText>, int*) override {}
  void DrawText(const TRect&, int, int, TColor, const char*) override {}
  // A negative length means the text runs to its NUL; the height is always 0, so "Kunde" gives 5 x
  // 10 = 50 wide and 0 high, and any height the call-backs report must come from GetTextMetrics.
  TSize GetTextExtent(const char* text, int length) override {
    return {10 * (length < 0 ? int(std::strlen(text)) : length), 0};
  }
  TSize GetTabbedTextExtent(const char* text, int length, int, const int*) override {
    return GetTextExtent(text, length);
  }
  kxobject::TKxDC* GetDC() override { return &dc_; }
  // The metrics follow the last selected font: Arial at -42 gives a height of 42, leading 3 and an
  // average width of 21, while Times New Roman at -28 gives 28, 3 and 14, which is the 14 x 31
  // cell the job test reads between pages.
  bool GetTextMetrics(win::TEXTMETRIC& tm) override {
    tm = {};
    tm.tmHeight = -font_.lfHeight;
    tm.tmExternalLeading = 3;
    tm.tmAveCharWidth = -font_.lfHeight / 2;
    return true;
  }
  // Keeping the font here is what lets GetTextMetrics answer for whichever font the call-backs
  // selected last.
  void SelectFont(const win::LOGFONT& font) override {
    font_ = font;
    log_.push_back(std::string("font ") + font.lfFaceName + " " + std::to_string(font.lfHeight));
  }
  void RestoreFont() override { log_.push_back("restore font"); }
  void BeginDocument() override { log_.push_back("begin document"); }
  void EndDocument() override { log_.push_back("end document"); }
  void BeginPreformatted() override { log_.push_back("begin block"); }
  void EndPreformatted() override { log_.push_back("end block"); }
  bool MoveTo(int x, int y) override {
    log_.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    return true;
  }
  bool LineTo(int x, int y) override {
    log_.push_back("line " + std::to_string(x) + "," + std::to_string(y));
    return true;
  }
  int TextOut(const char* text, int) override {
    log_.push_back(std::string("text ") + text);
    return 0;
  }
  // The graphic is dereferenced, so every call must pass one; the entry holds the device
  // rectangle, the graphic's type and its width and height.
  void DrawGraphic(const TRect& r, bool, kxobject::TKxGraphic* graphic, const char*) override {
    log_.push_back("picture " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                   std::to_string(r.right) + "," + std::to_string(r.bottom) + " " +
                   std::to_string(graphic->type) + " " + std::to_string(graphic->GetWidth()) + "x" +
                   std::to_string(graphic->GetHeight()));
  }

 private:
  Log& log_;
  win::LOGFONT font_{};
  kxobject::TKxDC dc_;
};

// Hands each page a recording context that shares the test's log.
class RecordingSpooler : public TSpooler {
 public:
  RecordingSpooler(kxobject::TKxPrinter* printer, Log& log) : TSpooler(printer), log_(log) {}
  // The entry is pushed before the base call runs, so the block and document ends that precede it
  // in the log were drawn before EndPage was entered; the fixed 7 lets a test see that WuiEndPage
  // returns the spooler's answer.
  int16_t EndPage(int16_t code) override {
    log_.push_back("end page " + std::to_string(code));
    TSpooler::EndPage(code);
    return 7;
  }

 protected:
  std::unique_ptr<TSgmlContext> CreatePageContext() override { return std::make_unique<RecordingContext>(log_); }

 private:
  Log& log_;
};

// A message provider that records each request's type and answers 1 to every box it is shown.
class Boxes : public dialogs::InteractionProvider {
 public:
  void MessageBox(dialogs::MessageBoxRequest& request) override {
    styles.push_back(request.type);
    request.answer = 1;
  }
  std::vector<win::UINT> styles;
};

class WuiTest : public SettingsHomeTest {
 protected:
  // Resetting the shared state gives each test the default font and no target, whatever an earlier
  // test left.
  void SetUp() override {
    SettingsHomeTest::SetUp();
    WuiState() = TWuiState{};
  }
  void TearDown() override {
    // Detaching here means no target outlives a spooler that lived on the test's stack.
    WuiDetachPrintTarget();
    SettingsHomeTest::TearDown();
  }
};

TEST_F(WuiTest, FontRequestsKeepTheOtherAttributes) {
  // Each size becomes -(size x 254 / 72) truncated; for 10 that is -35, and the cases below give
  // 12 to -42, 8 to -28, 72 to -254 and 0 to 0.
  WuiSetFont("Arial", 10, 1, 0, 1);
  WuiSetBoldFace(1);
  const win::LOGFONT& lf = WuiState().fontDescription;
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  EXPECT_EQ(lf.lfHeight, -35);  // 10 x 254 / 72 = 35.3
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_TRUE(lf.lfItalic);
  EXPECT_TRUE(lf.lfUnderline);
  // Clearing one attribute leaves the bold weight set before it untouched.
  WuiSetItalic(0);
  EXPECT_FALSE(WuiState().fontDescription.lfItalic);
  EXPECT_EQ(WuiState().fontDescription.lfWeight, 700);
  struct Case {
    int16_t size;
    int32_t height;
  } cases[] = {{12, -42}, {8, -28}, {72, -254}, {0, 0}};
  for (const Case& c : cases) {
    WuiSetFont("Courier New", c.size, 0, 0, 0);
    EXPECT_EQ(WuiState().fontDescription.lfHeight, c.height) << c.size;
  }
  // A face longer than 31 characters is cut.
  WuiSetFont(std::string(40, 'F').c_str(), 10, 0, 0, 0);
  // The face buffer holds 32 characters with its NUL, so 40 characters are cut to 31.
  EXPECT_EQ(std::string(WuiState().fontDescription.lfFaceName), std::string(31, 'F'));
}

TEST_F(WuiTest, WithoutATargetNothingIsDrawn) {
  EXPECT_EQ(WuiBeginPrinting(), -1);
  EXPECT_EQ(WuiBeginPage(), -1);
  EXPECT_EQ(WuiEndPage(0), -1);
  WuiEndPrinting();
  WuiPrintXY(10, 10, "x");
  WuiMoveTo(1, 1);
  WuiLineTo(2, 2);
  // Width and height start at 9 so the checks show that the calls write zeros rather than leaving
  // the values untouched.
  uint16_t width = 9, height = 9;
  WuiGetTextSize("abc", &width, &height);
  EXPECT_EQ(width, 0);
  WuiGetCharCell(&width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

TEST_F(WuiTest, AJobDrawsOnTheTargetsPages) {
  kxobject::TKxPrinter printer;  // "QMK PDF", A4
  Log log;
  RecordingSpooler spooler(&printer, log);
  win::LOGFONT font{};
  std::strcpy(font.lfFaceName, "Arial");
  font.lfHeight = 120;  // tenths of a point
  // The font's height is in tenths of a point: 120 is 12 points, which the log shows selected as
  // -42.
  WuiAttachPrintTarget(&spooler, font);
  EXPECT_EQ(spooler.DeviceUnits, kUnitsTenthMillimetre);
  ASSERT_EQ(WuiBeginPrinting(), 0);
  // The job's page is what the printer prints: 4 mm of each edge of the
  // sheet stay unprinted, and positions count from the printable corner.
  uint16_t width = 0, height = 0;
  WuiGetPageSize(&width, &height);
  // A4 is 2100 x 2970 tenths of a millimetre, and the 4 mm border is 40 units on each of the two
  // edges, hence 80 off each size.
  EXPECT_EQ(width, 2100 - 80);
  EXPECT_EQ(height, 2970 - 80);
  ASSERT_EQ(WuiBeginPage(), 0);
  // Positions are shifted by the 40-unit border, so (100, 200) is drawn at 140,240 and the line
  // from (100, 300) to (2000, 300) at 140,340 to 2040,340.
  WuiPrintXY(100, 200, "Kunde");
  WuiGetTextSize("Kunde", &width, &height);
  EXPECT_EQ(width, 50);
  // The height is the cell's, 42 from the selected font plus 3 of leading, not the 0 that the
  // extent gives.
  EXPECT_EQ(height, 42 + 3);
  WuiSetFont("Times New Roman", 8, 0, 1, 0);
  WuiMoveTo(100, 300);
  WuiLineTo(2000, 300);
  EXPECT_EQ(WuiEndPage(1), 7);
  WuiEndPrinting();
  EXPECT_EQ(spooler.State, kSpoolerIdle);
  // Between pages the cell is the last page's.
  WuiGetCharCell(&width, &height);
  EXPECT_EQ(width, 14);
  EXPECT_EQ(height, 28 + 3);
  // Every drawing call selects the current font, draws and restores it, so each move, text or line
  // sits between a font entry and a restore font entry.
  EXPECT_EQ(log, (Log{"begin document", "begin block", "font Arial -42", "move 140,240", "text Kunde", "restore font",
                      "font Times New Roman -28", "move 140,340", "line 2040,340", "restore font", "end block",
                      "end document", "end page 1"}));
  WuiDetachPrintTarget();
  // Once detached, the call-backs are back to refusing a job.
  EXPECT_EQ(WuiBeginPrinting(), -1);
  // A stream has no border: the job's page is the whole sheet.
  TStreamSpooler stream("Liste", "NULL", 0, &printer);
  WuiAttachPrintTarget(&stream, font);
  ASSERT_EQ(WuiBeginPrinting(), 0);
  WuiGetPageSize(&width, &height);
  EXPECT_EQ(width, 2100);
  EXPECT_EQ(height, 2970);
  WuiEndPrinting();
}

// The tags of an HTML text in order ("HTML", "/HTML", ...), and the text
// between the first <PRE> line and </PRE>.
Log Tags(const std::string& html) {
  Log tags;
  // Each '<' starts a tag that runs up to the next space or '>', so a comment "<!--Timestamp:
  // ...>" yields "!--Timestamp:"; with neither after it, the tag takes the rest of the text.
  for (size_t open = html.find('<'); open != std::string::npos; open = html.find('<', open + 1)) {
    const size_t end = html.find_first_of(" >", open);
    tags.push_back(html.substr(open + 1, end - open - 1));
  }
  return tags;
}

// A job written as HTML: each page file is a page of its own with the page
// head, the form and its end, and the job's lines as it placed them, in a
// block that keeps their columns and line breaks; the name the user chose
// holds the first page.
TEST_F(WuiTest, AJobsHtmlPagesAreWholePagesWithTheLinesInPlace) {
  kxobject::TKxPrinter printer;
  const platform::testing::TempFolder folder("wuihtml");
  const fs::path& dir = folder.path();
  // The job is written under this name, and the pages come out as job1.htm, job2.htm and so on
  // beside it.
  const std::string output = (dir / "job.htm").string();
  {
    // The block ends the spooler's life before the files are read back.
    TStreamSpooler spooler("Bestellliste", output.c_str(), kStreamHtml, &printer);
    win::LOGFONT font{};
    std::strcpy(font.lfFaceName, "Courier New");
    font.lfHeight = 120;
    WuiAttachPrintTarget(&spooler, font);
    ASSERT_EQ(WuiBeginPrinting(), 0);
    for (const char* order : {"1", "2"}) {
      ASSERT_EQ(WuiBeginPage(), 0);
      uint16_t width = 0, height = 0;
      // Placing text in multiples of the cell lays it out in character columns and rows: row 0,
      // row 2 at columns 0 and 4, and row 3, which the block shows as a blank line and "1" padded
      // with three spaces.
      WuiGetCharCell(&width, &height);
      WuiPrintXY(0, 0, "Bestellungen");
      WuiPrintXY(0, int16_t(2 * height), order);
      // The umlauts, the ampersand and the angle brackets are here to be escaped in the page as
      // entities.
      WuiPrintXY(int16_t(4 * width), int16_t(2 * height), "03.11.2025 M\xFCller & <S\xF6hne>");
      WuiPrintXY(0, int16_t(3 * height), "Ende");
      WuiEndPage(0);
    }
    WuiEndPrinting();
    WuiDetachPrintTarget();
  }
  auto read = [&](const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string first = read("job1.htm"), second = read("job2.htm");
  // The chosen name holds the same text as the first page file.
  EXPECT_EQ(read("job.htm"), first);
  for (const auto& [page, order] : {std::pair{first, "1"}, std::pair{second, "2"}}) {
    EXPECT_EQ(Tags(page), (Log{"HTML", "HEAD", "META", "META", "TITLE", "/TITLE", "!--Timestamp:", "/HEAD", "BODY", "FORM",
                               "PRE", "/PRE", "INPUT", "/FORM", "/BODY", "/HTML"}))
        << page;
    EXPECT_NE(page.find("<TITLE>Bestellliste</TITLE>"), std::string::npos);
    // Seven is the length of "<PRE>\r\n", so the block starts on its first line and stops before
    // the line break ahead of "</PRE>".
    const size_t block = page.find("<PRE>\r\n") + 7, blockEnd = page.find("\r\n</PRE>");
    ASSERT_LT(block, blockEnd);
    EXPECT_EQ(page.substr(block, blockEnd - block),
              std::string("Bestellungen\r\n\r\n") + order + "   03.11.2025 M&uuml;ller &amp; &lt;S&ouml;hne&gt;\r\nEnde");
  }
  fs::remove_all(dir);
}

// A picture field's kind word says what follows: 9 the name of a GIF file
// beside the table, 12 an embedded JPEG. A missing file, an empty field and
// a kind that is no picture draw nothing.
TEST_F(WuiTest, BlobPicturesFollowTheirKindWord) {
  const platform::testing::TempFolder folder("wui-blobs");
  const fs::path& dir = folder.path();
  const fs::path corpus = fs::path(ZET_REPORTS_TESTS_DIR) / "../../toolkit/fuzz/corpus";
  // The article table's relation number must be positive before the table can be opened.
  const int32_t relation = dataviews_test::CreateArticleTable(dir);
  ASSERT_GT(relation, 0);
  fs::copy_file(corpus / "gif_fuzz/gif89.gif", dir / "bild.gif");
  std::string jpeg;
  {
    kxobject::TKxFileStream file((corpus / "jpeg_fuzz/jpegbaseline.jpg").string().c_str(), kxobject::kFileRead);
    jpeg.resize(size_t(file.GetSize()));
    file.ReadHuge(jpeg.data(), uint32_t(jpeg.size()));
  }
  const struct {
    int word;  // -1: the field stays empty
    std::string data;
    int16_t answer;
    const char* drawn;
  } cases[] = {
      {9, "bild.gif", 0, "picture 140,240 540,540 5 37x23"},
      {12, jpeg, 0, "picture 140,240 540,540 6 67x45"},
      {9, "fehlt.gif", -1, nullptr},
      {-1, "", -1, nullptr},
      {15, jpeg, -1, nullptr},
  };
  // An odd kind word is followed by the data as a string, an even one by its raw bytes; a word of
  // 15 therefore stores the JPEG bytes as a string.
  const auto write = [](kxobject::TKxStream& out, int kindWord, const std::string& data) {
    const uint16_t word = uint16_t(kindWord);
    out.WriteHuge(&word, sizeof word);
    if (kindWord % 2 != 0) out.WriteString(data.c_str());
    else out.WriteHuge(data.data(), uint32_t(data.size()));
  };
  const int32_t cursor = ZetTableCreate(relation);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    ASSERT_EQ(ZetTableAppend(cursor), 0);
    ASSERT_EQ(ZetTableSetStr(cursor, "NAME", ("Bild " + std::to_string(i)).c_str()), 0);
    // A word of -1 writes no stream, so that record's field stays empty.
    if (c.word >= 0) {
      dataviews::TZetBlobStream out(cursor, "BILD", dataviews::kZetCreate);
      write(out, c.word, c.data);
    }
    ASSERT_EQ(ZetTableAppendConfirm(cursor), 0);
  }
  // Seeds of the print call-backs' field reader (REPORTS_WRITE_FUZZ_SEEDS=<folder>).
  if (const char* folder = std::getenv("REPORTS_WRITE_FUZZ_SEEDS")) {
    for (size_t i = 0; i < 2; ++i) {
      kxobject::TMemStream out(0, 4096);
      write(out, cases[i].word, cases[i].data);
      std::ofstream(fs::path(folder) / (i == 0 ? "linked_gif" : "embedded_jpeg"), std::ios::binary)
          .write(reinterpret_cast<const char*>(out.Block->Data), out.Size);
    }
  }

  kxobject::TKxPrinter printer;
  Log log;
  RecordingSpooler spooler(&printer, log);
  win::LOGFONT font{};
  std::strcpy(font.lfFaceName, "Arial");
  font.lfHeight = 100;
  WuiAttachPrintTarget(&spooler, font);
  ASSERT_EQ(WuiBeginPrinting(), 0);
  ASSERT_EQ(WuiBeginPage(), 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // Case i sits in record i + 1, in the order the records were appended.
    ASSERT_EQ(ZetTableSetRecNo(cursor, int32_t(i + 1)), int32_t(i + 1));
    // Clearing the log leaves only what this single draw records.
    log.clear();
    EXPECT_EQ(WuiDrawBlobXY(int8_t(cursor), "BILD", 100, 200, 400, 300), cases[i].answer);
    EXPECT_EQ(log, cases[i].drawn ? Log{cases[i].drawn} : Log{});
  }
  WuiEndPage(1);
  WuiEndPrinting();
  ZetTableDelete(cursor);
  ZetRltnCloseAll();
  fs::remove_all(dir);
}

// Kinds -1 and 5 return -1 without reaching the provider, which is why it records five styles for
// the seven kinds.
TEST_F(WuiTest, MessagesShowOnlyTheirFiveKinds) {
  Boxes boxes;
  dialogs::SetInteractionProvider(&boxes);
  for (int16_t kind = -1; kind <= 5; ++kind) {
    const int16_t answer = WuiMessage("Titel", "Text", kind);
    EXPECT_EQ(answer, kind >= 0 && kind <= 4 ? 1 : -1) << kind;
  }
  dialogs::SetInteractionProvider(nullptr);
  // Each of kinds 0 to 4 reaches the provider with its own style, in this order.
  EXPECT_EQ(boxes.styles, (std::vector<win::UINT>{64, 48, 65, 36, 35}));
}

// The dialog call-backs over the program's main window.
class WuiDialogTest : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The application owns the main window; the fixture keeps only a plain pointer to it.
    app_ = std::make_unique<kxapp::TKxApplication>("QMK Runtime Kernel");
    auto main = std::make_unique<fw::TWindow>(nullptr, "Hauptfenster");
    main->Attr.Style = win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE;
    main->Attr.W = 400, main->Attr.H = 300;
    main_ = main.get();
    app_->SetMainWindow(std::move(main));
    ASSERT_TRUE(main_->Create());
  }
  void TearDown() override {
    // Resetting the application destroys the main window, so main_ is not used after this.
    app_.reset();
    UiTest::TearDown();
  }
  std::unique_ptr<kxapp::TKxApplication> app_;
  fw::TWindow* main_ = nullptr;
};

TEST_F(WuiDialogTest, InputEditsTheBufferWithinItsLength) {
  struct Case {
    int16_t length;
    win::UINT key;
    int16_t result;
    const char* buffer;
  } cases[] = {
      {21, win::VK_RETURN, win::IDOK, "Meier"},
      {21, win::VK_ESCAPE, win::IDCANCEL, "alt"},
      {4, win::VK_RETURN, win::IDOK, "Mei"},  // three characters and the NUL
  };
  for (const Case& c : cases) {
    // Bytes 4 to 30 become '#' and byte 31 stays NUL, so for either length the byte at
    // buffer[length] shows whether the dialog wrote past it.
    char buffer[32] = "alt";
    std::memset(buffer + 4, '#', sizeof buffer - 5);
    // The check runs while the modal dialog is open: its title and label come from the call, the
    // main window is disabled, and the edit is cleared before typing.
    Then([&] {
      const win::HWND dialog = win::ModalWindows().back();
      EXPECT_EQ(win::GetWindowText(dialog), "Kunde");
      EXPECT_EQ(win::GetDlgItemText(dialog, 200), "Name:");
      EXPECT_FALSE(win::IsWindowEnabled(main_->GetHandle()));
      win::SetDlgItemText(dialog, 201, "");
      Type("Meier");
      Key(c.key);
    });
    // Return accepts the typed text and Escape cancels, leaving "alt" in the buffer.
    EXPECT_EQ(WuiInput("Kunde", "Name:", buffer, c.length, 0), c.result) << c.length;
    EXPECT_STREQ(buffer, c.buffer) << c.length;
    EXPECT_EQ(buffer[c.length], '#') << "written past the buffer";
  }
  // A buffer without room asks nothing.
  char none[1] = "";
  EXPECT_EQ(WuiInput("Kunde", "Name:", none, 0, 0), win::IDCANCEL);
}

TEST_F(WuiDialogTest, ChooseFileStartsFromTheNameAndCutsTheAnswer) {
  char name[16] = "KUNDEN.DBF";
  Answers().OpenFile("/daten/ARTIKEL.DBF").IfText("Tabelle");
  // The dialog starts from the name already in the buffer, and the 18-character answer is cut to
  // 15 characters and the NUL that fit in 16 bytes.
  EXPECT_EQ(WuiChooseFile("Tabelle w\xE4hlen", name, sizeof name), 1);
  EXPECT_STREQ(name, "/daten/ARTIKEL.");  // 15 characters and the NUL
  EXPECT_EQ(Answers().LastOpenFile().fileName, "KUNDEN.DBF");
  EXPECT_EQ(Answers().LastOpenFile().owner, main_->GetHandle());
  Answers().OpenFile("", true);
  // A cancelled question returns 2 and leaves the buffer as it was.
  EXPECT_EQ(WuiChooseFile("Tabelle", name, sizeof name), 2);
  EXPECT_STREQ(name, "/daten/ARTIKEL.");
  EXPECT_EQ(WuiChooseFile("Tabelle", name, 0), 2);  // nothing asked
}

// A job printed on "QMK PDF" whose file question the user cancels runs no
// further: printing begins with -1, and no file is left.
TEST_F(WuiDialogTest, ACancelledPdfFileQuestionStopsTheJob) {
  kxobject::TKxPrinter printer;  // "QMK PDF"
  // The spooler's name "Export" becomes the suggested file name "Export.pdf".
  TPrtSpooler spooler("Export", "", &printer);
  WuiAttachPrintTarget(&spooler, win::LOGFONT{});
  // The save question is answered with a cancel.
  Answers().SaveFile("", true);
  EXPECT_EQ(WuiBeginPrinting(), -1);
  WuiDetachPrintTarget();
  EXPECT_EQ(Answers().Log(), std::vector<std::string>{"save: PDF-Datei speichern unter"});
  EXPECT_EQ(Answers().LastOpenFile().fileName, "Export.pdf");
  // Nothing was written in the home folder.
  EXPECT_TRUE(std::filesystem::is_empty(TempDir() + "/HOME"));
}

TEST_F(WuiDialogTest, MenuCommandsArePostedToTheMainWindow) {
  zettest::MessageSpy& spy = Spy(main_->GetHandle());
  // WuiMenuCommand returns 1 once the command is posted to the main window.
  EXPECT_EQ(WuiMenuCommand(24001), 1);
  EXPECT_TRUE(spy.Entries().empty());  // posted, not sent
  Settle();
  // Settling delivers exactly one WM_COMMAND, posted, with the command number as its wParam.
  ASSERT_EQ(spy.Messages({win::WM_COMMAND}).size(), 1u);
  for (const zettest::SpiedMessage& m : spy.Entries())
    if (m.message == win::WM_COMMAND) {
      EXPECT_TRUE(m.posted);
      EXPECT_EQ(m.wParam, 24001u);
    }
  app_.reset();  // no main window: nothing to post to
  EXPECT_EQ(WuiMenuCommand(24001), 0);
}

}  // namespace
