// Spoolers: the state of a document and its pages, the page context that
// lives only while a page is open, and the page mapping in device pixels or
// tenths of a millimetre on printers with and without margins.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/gdi/wmf/metafile.h"
#include "platform/print/job.h"
#include "platform/print/printers.h"
#include "runtime/output/formtext.h"
#include "runtime/output/tests/markup_support.h"
#include "runtime/output/textctx.h"
#include "runtime/reports/spooler.h"
#include "runtime/reports/tests/settings_home.h"
#include "runtime/toolkit/kxprint.h"
#include "runtime/toolkit/kxstream.h"

using namespace reports;
namespace fs = std::filesystem;

namespace {

// A spooler whose pages are plain text in memory; without a stream it has
// nothing to draw on.
class MemorySpooler : public TSpooler {
 public:
  MemorySpooler(kxobject::TKxPrinter* printer, bool withStream) : TSpooler(printer), withStream_(withStream) {}

 protected:
  std::unique_ptr<TSgmlContext> CreatePageContext() override {
    if (!withStream_) return nullptr;
    return std::make_unique<TTextualContext>("Internal", &stream_, false);
  }

 private:
  bool withStream_;
  kxobject::TMemStream stream_{0, 256};
};

using SpoolerTest = SettingsHomeTest;

TEST_F(SpoolerTest, PagesOpenAndCloseTheirContext) {
  kxobject::TKxPrinter printer;
  MemorySpooler spooler(&printer, true);
  ASSERT_TRUE(spooler.Ready());
  EXPECT_EQ(spooler.State, kSpoolerIdle);
  spooler.RestartRequest = 3;
  EXPECT_EQ(spooler.BeginDoc(), 0);
  EXPECT_EQ(spooler.State, kSpoolerDocument);
  EXPECT_EQ(spooler.RestartRequest, 0);
  for (int page = 1; page <= 2; ++page) {
    ASSERT_TRUE(spooler.BeginPage());
    EXPECT_EQ(spooler.State, kSpoolerPage);
    EXPECT_EQ(spooler.PageCount, page);
    ASSERT_NE(spooler.GetPageContext(), nullptr);
    EXPECT_EQ(spooler.GetPageContext()->Name, "Internal");
    EXPECT_EQ(spooler.EndPage(0), 0);
    EXPECT_EQ(spooler.State, kSpoolerDocument);
    EXPECT_EQ(spooler.GetPageContext(), nullptr);
  }
  EXPECT_EQ(spooler.EndDoc(), 1);
  EXPECT_EQ(spooler.State, kSpoolerIdle);
  EXPECT_EQ(spooler.BeginDoc(), 0);
  EXPECT_EQ(spooler.PageCount, 0);
}

TEST_F(SpoolerTest, NothingToDrawOnRefusesThePage) {
  kxobject::TKxPrinter printer;
  MemorySpooler spooler(&printer, false);
  spooler.BeginDoc();
  EXPECT_FALSE(spooler.BeginPage());
  EXPECT_EQ(spooler.State, kSpoolerDocument);
  EXPECT_EQ(spooler.PageCount, 0);
  EXPECT_EQ(spooler.GetPageContext(), nullptr);
}

TEST_F(SpoolerTest, AnUnknownPrinterIsNotReady) {
  kxobject::TKxPrinter printer;
  printer.Device = "Kein Drucker";
  EXPECT_FALSE(MemorySpooler(&printer, true).Ready());
  EXPECT_FALSE(MemorySpooler(nullptr, true).Ready());
}

TEST_F(SpoolerTest, PageSizeInPixelsOrTenthsOfAMillimetre) {
  // 600 dpi A4 without margins: 4961 x 7016 pixels; 254 dpi with margins:
  // a pixel is 0.1 mm, the paper still 2100 x 2970.
  platform::print::AddTestPrinter(
      {"Rand", "", "", platform::print::PrinterKind::kTestMetafiles, 254, {}, 100, 50, 101, 51});
  struct Case {
    const char* printer;
    int pixelsX, pixelsY;
  } cases[] = {{"QMK PDF", 4961, 7016}, {"Rand", 2100, 2970}};
  for (const Case& c : cases) {
    kxobject::TKxPrinter printer;
    ASSERT_EQ(printer.SelectPrinter(c.printer), 0);
    MemorySpooler spooler(&printer, true);
    TSize size;
    spooler.GetPageSize(size);
    EXPECT_NEAR(size.cx, c.pixelsX, 2) << c.printer;
    EXPECT_NEAR(size.cy, c.pixelsY, 2) << c.printer;
    spooler.SetUnits(kUnitsTenthMillimetre);
    spooler.GetPageSize(size);
    EXPECT_EQ(size.cx, 2100) << c.printer;
    EXPECT_EQ(size.cy, 2970) << c.printer;
    // Logical (0, 0) is the paper's corner: on a printer with margins it lies
    // before the first printable pixel.
    win::POINT corner[1] = {{0, 0}};
    spooler.GetInfoDC()->LPtoDP(std::span<win::POINT>(corner));
    EXPECT_LE(corner[0].x, 0) << c.printer;
  }
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes one text on each of `pages` pages; answers the first failure
// (BeginDoc's answer, or -1 for a refused page), else 0.
int PrintPages(TSpooler& spooler, int pages) {
  if (spooler.BeginDoc() < 0) return -1;
  for (int page = 1; page <= pages; ++page) {
    if (!spooler.BeginPage()) return -1;
    spooler.GetPageContext()->MoveTo(0, 0);
    spooler.GetPageContext()->TextOut(("Seite " + std::to_string(page)).c_str(), -1);
    spooler.EndPage(int16_t(page == pages));
  }
  spooler.EndDoc();
  return 0;
}

TEST_F(SpoolerTest, HtmlOwningItsOutputWritesOneFileAPage) {
  kxobject::TKxPrinter printer;
  TStreamSpooler spooler("Liste", (home_ / "report.htm").c_str(), kStreamHtml, &printer);
  ASSERT_EQ(PrintPages(spooler, 3), 0);
  for (int page = 1; page <= 3; ++page)
    EXPECT_NE(FileText(home_ / ("report" + std::to_string(page) + ".htm")).find("Seite " + std::to_string(page)),
              std::string::npos)
        << page;
  EXPECT_FALSE(fs::exists(home_ / "report4.htm"));
  // The name given holds the first page, replacing what it held.
  EXPECT_EQ(FileText(home_ / "report.htm"), FileText(home_ / "report1.htm"));
  std::ofstream(home_ / "report.htm", std::ios::trunc) << "alt";
  TStreamSpooler again("Liste", (home_ / "report.htm").c_str(), kStreamHtml, &printer);
  ASSERT_EQ(PrintPages(again, 1), 0);
  EXPECT_EQ(FileText(home_ / "report.htm"), FileText(home_ / "report1.htm"));
  // A name that cannot take the first page fails the document's end.
  fs::create_directories(home_ / "ordner.htm");
  TStreamSpooler blocked("Liste", (home_ / "ordner.htm").c_str(), kStreamHtml, &printer);
  ASSERT_EQ(blocked.BeginDoc(), 0);
  ASSERT_TRUE(blocked.BeginPage());
  blocked.EndPage(1);
  EXPECT_EQ(blocked.EndDoc(), -1);
}

// Writes `pages` HTML pages titled `title`, page n with `pictures[n-1]`
// pictures; answers EndDoc's answer.
int PrintPagesWithPictures(TStreamSpooler& spooler, const std::vector<int>& pictures) {
  if (spooler.BeginDoc() < 0) return -1;
  for (size_t page = 0; page < pictures.size(); ++page) {
    if (!spooler.BeginPage()) return -1;
    TSgmlContext& context = *spooler.GetPageContext();
    context.BeginDocument();
    context.TextOut(("Seite " + std::to_string(page + 1)).c_str(), -1);
    for (int picture = 0; picture < pictures[page]; ++picture) {
      kxobject::TMemStream data(0, 16);
      data.WriteHuge("GIF89a", 6);
      data.Seek(0);
      context.DrawPictureData({0, 0, 100, 100}, false, 5, data, "Bild");
    }
    context.EndDocument();
    spooler.EndPage(int16_t(page + 1 == pictures.size()));
  }
  return spooler.EndDoc();
}

// A document written again with fewer pages and pictures leaves none of the
// first run's behind; a page name that is another document's own file stays.
TEST_F(SpoolerTest, ADocumentWrittenAgainLeavesNothingOfTheLongerRun) {
  kxobject::TKxPrinter printer;
  const fs::path output = home_ / "Kunden liste.htm";
  TStreamSpooler first("Kunden", output.c_str(), kStreamHtml, &printer);
  ASSERT_EQ(PrintPagesWithPictures(first, {2, 1, 1, 1}), 1);
  for (const char* file : {"Kunden liste10101.GIF", "Kunden liste10102.GIF", "Kunden liste40401.GIF",
                           "Kunden liste4.htm"})
    ASSERT_TRUE(fs::exists(home_ / file)) << file;
  // Another document's file under the name of a later page, and a file of
  // the user's that only looks like a picture of page 5.
  std::ofstream(home_ / "Kunden liste3.htm", std::ios::trunc) << "<HTML>\r\n<HEAD>\r\n  fremd";
  std::ofstream(home_ / "Kunden liste50501.GIF") << "eigen";
  TStreamSpooler again("Kunden", output.c_str(), kStreamHtml, &printer);
  ASSERT_EQ(PrintPagesWithPictures(again, {1}), 1);
  EXPECT_TRUE(fs::exists(home_ / "Kunden liste1.htm"));
  EXPECT_TRUE(fs::exists(home_ / "Kunden liste10101.GIF"));
  for (const char* file : {"Kunden liste2.htm", "Kunden liste10102.GIF", "Kunden liste20201.GIF"})
    EXPECT_FALSE(fs::exists(home_ / file)) << file;
  // The foreign page ends the search: what lies behind it is not this run's
  // to judge.
  EXPECT_EQ(FileText(home_ / "Kunden liste3.htm"), "<HTML>\r\n<HEAD>\r\n  fremd");
  EXPECT_TRUE(fs::exists(home_ / "Kunden liste4.htm"));
  EXPECT_EQ(FileText(home_ / "Kunden liste50501.GIF"), "eigen");
  // Without the foreign page the rest of the first run goes too.
  fs::remove(home_ / "Kunden liste3.htm");
  std::ofstream(home_ / "Kunden liste3.htm") << FileText(home_ / "Kunden liste4.htm");
  TStreamSpooler third("Kunden", output.c_str(), kStreamHtml, &printer);
  ASSERT_EQ(PrintPagesWithPictures(third, {1, 0}), 1);
  for (const char* file : {"Kunden liste3.htm", "Kunden liste4.htm", "Kunden liste40401.GIF"})
    EXPECT_FALSE(fs::exists(home_ / file)) << file;
  EXPECT_TRUE(fs::exists(home_ / "Kunden liste2.htm"));
  // Another document's page of the same head but another title stays.
  TStreamSpooler other("Lieferanten", (home_ / "Kunden liste2.htm").c_str(), kStreamHtml, &printer);
  ASSERT_EQ(PrintPagesWithPictures(other, {0}), 1);
  std::ofstream(home_ / "Kunden liste3.htm") << FileText(home_ / "Kunden liste2.htm");
  TStreamSpooler fourth("Kunden", output.c_str(), kStreamHtml, &printer);
  ASSERT_EQ(PrintPagesWithPictures(fourth, {0, 0}), 1);
  EXPECT_TRUE(fs::exists(home_ / "Kunden liste3.htm"));
  // A WML deck names no document: another deck written under the name of a
  // later page ("deck2.wml", its first page "deck21.wml") is known by its
  // own first page and stays; the longer run's last deck goes.
  TStreamSpooler decks("Kunden", (home_ / "deck.wml").c_str(), kStreamWml, &printer);
  ASSERT_EQ(PrintPagesWithPictures(decks, {0, 0, 0}), 1);
  TStreamSpooler deck2("Kunden", (home_ / "deck2.wml").c_str(), kStreamWml, &printer);
  ASSERT_EQ(PrintPagesWithPictures(deck2, {0}), 1);
  TStreamSpooler shorter("Kunden", (home_ / "deck.wml").c_str(), kStreamWml, &printer);
  ASSERT_EQ(PrintPagesWithPictures(shorter, {0}), 1);
  EXPECT_EQ(FileText(home_ / "deck2.wml"), FileText(home_ / "deck21.wml"));
  EXPECT_TRUE(fs::exists(home_ / "deck3.wml"));  // behind the other deck: not this run's to judge
  fs::remove(home_ / "deck2.wml");
  fs::remove(home_ / "deck21.wml");
  TStreamSpooler once("Kunden", (home_ / "deck.wml").c_str(), kStreamWml, &printer);
  ASSERT_EQ(PrintPagesWithPictures(once, {0, 0}), 1);
  EXPECT_FALSE(fs::exists(home_ / "deck3.wml"));
}

// A picture of a page that cannot be written (a read-only file holds its
// name) fails the document as a page that cannot be written does: its pages
// go, the read-only file stays as it was.
TEST_F(SpoolerTest, APictureThatCannotBeWrittenFailsTheDocument) {
  kxobject::TKxPrinter printer;
  const fs::path blocked = home_ / "liste20201.GIF";
  std::ofstream(blocked) << "vorher";
  fs::permissions(blocked, fs::perms::owner_read);
  TStreamSpooler spooler("Liste", (home_ / "liste.htm").c_str(), kStreamHtml, &printer);
  EXPECT_EQ(PrintPagesWithPictures(spooler, {1, 1}), -1);
  for (const char* file : {"liste.htm", "liste1.htm", "liste2.htm", "liste10101.GIF"})
    EXPECT_FALSE(fs::exists(home_ / file)) << file;
  EXPECT_EQ(FileText(blocked), "vorher");
}

TEST_F(SpoolerTest, PageFileNamesPutTheNumberBeforeTheExtension) {
  struct Case {
    std::string name;
    int page;
    std::string expected;
  } cases[] = {
      {"report.htm", 1, "report1.htm"},
      {"/tmp/a.b/KUNDENLISTE.HTM", 12, "/tmp/a.b/KUNDENLISTE12.HTM"},
      {"/tmp/a.b/seite", 2, "/tmp/a.b/seite2"},
      {std::string(300, 'x') + ".htm", 7, std::string(250, 'x') + "7.htm"},
  };
  for (const Case& c : cases) EXPECT_EQ(PageFileName(c.name, c.page), c.expected) << c.name;
}

TEST_F(SpoolerTest, StreamOutputGoesToAFileStandardOutputOrNowhere) {
  kxobject::TKxPrinter printer;
  // A text file with every page; "NULL" writes nothing and fails nothing.
  for (const int format : {kStreamWindowsText, kStreamDosText}) {
    const fs::path file = home_ / ("liste" + std::to_string(format) + ".txt");
    TStreamSpooler spooler("Liste", file.c_str(), format, &printer);
    ASSERT_EQ(PrintPages(spooler, 2), 0) << format;
    const std::string text = FileText(file);
    EXPECT_NE(text.find("Seite 1"), std::string::npos) << format;
    EXPECT_NE(text.find("Seite 2"), std::string::npos) << format;
  }
  const auto before = std::distance(fs::directory_iterator(home_), fs::directory_iterator());
  TStreamSpooler discard("Liste", "NULL", kStreamWindowsText, &printer);
  EXPECT_EQ(PrintPages(discard, 2), 0);
  EXPECT_FALSE(fs::exists("NULL"));
  EXPECT_EQ(std::distance(fs::directory_iterator(home_), fs::directory_iterator()), before);

  ::testing::internal::CaptureStdout();
  TStreamSpooler out("Liste", "", kStreamWindowsText, &printer);
  EXPECT_EQ(PrintPages(out, 1), 0);
  std::fflush(stdout);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Seite 1"), std::string::npos);
}

TEST_F(SpoolerTest, AFileThatCannotBeCreatedEndsTheRun) {
  kxobject::TKxPrinter printer;
  const std::string missing = (home_ / "kein" / "ordner" / "liste.htm").string();
  for (const int format : {kStreamWindowsText, kStreamHtml}) {
    TStreamSpooler spooler("Liste", missing.c_str(), format, &printer);
    ASSERT_TRUE(spooler.Ready());
    if (format == kStreamWindowsText) { EXPECT_EQ(spooler.BeginDoc(), -1); }
    else EXPECT_EQ(spooler.BeginDoc(), 0);
    EXPECT_FALSE(spooler.BeginPage()) << format;
    EXPECT_EQ(spooler.GetPageContext(), nullptr);
    spooler.EndDoc();
  }
}

// A document that fails removes the files it wrote and only those: a file
// of the output's name that it could not write (read-only) keeps what it
// held, also when the failure comes from a later page.
TEST_F(SpoolerTest, AFailedDocumentRemovesOnlyTheFilesItWrote) {
  kxobject::TKxPrinter printer;
  const auto readOnly = [](const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::trunc) << text;
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  };
  struct Case {
    const char* what;
    int format;
    const char* output;
    const char* blocked;  // the read-only file of the case
    int pages;
  } cases[] = {
      {"text over a read-only file", kStreamWindowsText, "liste.txt", "liste.txt", 2},
      {"html over a read-only file", kStreamHtml, "liste.htm", "liste.htm", 2},
      {"html with a read-only second page", kStreamHtml, "seiten.htm", "seiten2.htm", 3},
  };
  for (const Case& c : cases) {
    const fs::path output = home_ / c.output;
    readOnly(home_ / c.blocked, "vorher");
    if (output != home_ / c.blocked) std::ofstream(output, std::ios::trunc) << "alt";
    // As the report run does: the document ends whatever its pages did.
    TStreamSpooler spooler("Liste", output.c_str(), c.format, &printer);
    int result = spooler.BeginDoc();
    for (int page = 1; result == 0 && page <= c.pages; ++page) {
      if (!spooler.BeginPage()) {
        result = -1;
        break;
      }
      spooler.GetPageContext()->TextOut(("Seite " + std::to_string(page)).c_str(), -1);
      spooler.EndPage(int16_t(page == c.pages));
    }
    if (spooler.EndDoc() < 0) result = -1;
    EXPECT_EQ(result, -1) << c.what;
    EXPECT_EQ(FileText(home_ / c.blocked), "vorher") << c.what;
    if (output != home_ / c.blocked) { EXPECT_EQ(FileText(output), "alt") << c.what; }
    if (c.format == kStreamHtml) { EXPECT_FALSE(fs::exists(PageFileName(output.string(), 1))) << c.what; }
  }
}

// The same under a name with umlauts and a blank (Windows-1252 in the
// program, UTF-8 on the disk): the first page written goes when the second
// cannot be.
TEST_F(SpoolerTest, AFailedDocumentWithUmlautsRemovesItsPages) {
  kxobject::TKxPrinter printer;
  const fs::path blocked = home_ / "Gr\xC3\xB6\xC3\x9F" "e Liste2.htm";
  std::ofstream(blocked) << "vorher";
  fs::permissions(blocked, fs::perms::owner_read);
  TStreamSpooler spooler("Liste", (home_.string() + "/Gr\xF6\xDF" "e Liste.htm").c_str(), kStreamHtml, &printer);
  ASSERT_EQ(spooler.BeginDoc(), 0);
  ASSERT_TRUE(spooler.BeginPage());
  spooler.EndPage(0);
  EXPECT_TRUE(fs::exists(home_ / "Gr\xC3\xB6\xC3\x9F" "e Liste1.htm"));
  EXPECT_FALSE(spooler.BeginPage());
  EXPECT_EQ(spooler.EndDoc(), -1);
  EXPECT_FALSE(fs::exists(home_ / "Gr\xC3\xB6\xC3\x9F" "e Liste1.htm"));
  EXPECT_EQ(FileText(blocked), "vorher");
}

// The committed text golden/<name> equals text; QMK_UPDATE_GOLDENS=1 writes
// text as the new golden.
::testing::AssertionResult MatchesTextGolden(const std::string& text, const std::string& name) {
  const fs::path golden = fs::path(ZET_REPORTS_TESTS_DIR) / "goldens" / name;
  if (const char* update = std::getenv("QMK_UPDATE_GOLDENS"); update && std::string(update) == "1") {
    std::ofstream(golden, std::ios::binary) << text;
    return ::testing::AssertionSuccess();
  }
  const std::string expected = FileText(golden);
  if (text == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << " differs:\n" << text << "\nexpected:\n" << expected;
}

// Pages as a report run writes them: a format, the page's number at the
// top and a wrapped text with characters that every format treats in its
// own way.
void PrintSmallDocument(TSpooler& spooler, int pages) {
  ASSERT_EQ(spooler.BeginDoc(), 0);
  for (int page = 1; page <= pages; ++page) {
    ASSERT_TRUE(spooler.BeginPage());
    TSgmlContext& context = *spooler.GetPageContext();
    context.AddFormat(std::make_unique<kxfont::TKxFormat>(kFormatStandard, "Standard",
                                                          kxfont::TKxFont("Arial", -42, 0)));
    context.BeginDocument();
    context.DrawText({200, 100, 1800, 200}, 0, kAlignCenter, kxfont::kTransparentColor,
                     ("Seite " + std::to_string(page)).c_str());
    context.DrawFormattedText({200, 300, 1800, 600}, 600, 0, kAlignLeft, kxfont::kTransparentColor,
                              std::make_unique<TFormattedText>("Gr\xF6\xDF" "e <b> & $x\r\nzweite Zeile", 80),
                              nullptr);
    context.EndDocument();
    spooler.EndPage(int16_t(page == pages));
  }
  spooler.EndDoc();
}

TEST_F(SpoolerTest, EachFormatWritesItsDocument) {
  platform::SetLocalTimeSource([] {
    platform::LocalDateTime t;
    t.year = 2026, t.month = 12, t.day = 11, t.hour = 23, t.minute = 5;
    return t;
  });
  kxobject::TKxPrinter printer;
  // Mark-up is one file a page, so that each file is one whole document:
  // the decks of several pages in one file would not be one XML document.
  struct Case {
    int format;
    const char* file;
    int pages;
    std::vector<std::string> written;  // the files written, each its golden
  } cases[] = {
      {kStreamWindowsText, "LISTE.TXT", 2, {"LISTE.TXT"}},
      {kStreamDosText, "LISTE.DOS", 2, {"LISTE.DOS"}},
      {kStreamHtml, "LISTE.HTM", 2, {"LISTE1.HTM", "LISTE2.HTM"}},
      {kStreamWml, "LISTE.WML", 2, {"LISTE1.WML", "LISTE2.WML"}},
  };
  for (const Case& c : cases) {
    TStreamSpooler spooler("Kundenliste", (home_ / c.file).c_str(), c.format, &printer);
    spooler.SetUnits(kUnitsTenthMillimetre);
    PrintSmallDocument(spooler, c.pages);
    if (c.written.size() > 1) { EXPECT_EQ(FileText(home_ / c.file), FileText(home_ / c.written[0])) << c.file; }
    for (const std::string& name : c.written) {
      const std::string text = FileText(home_ / name);
      EXPECT_TRUE(MatchesTextGolden(text, "stream_" + name)) << c.format;
      if (c.format == kStreamWml) { EXPECT_TRUE(markuptest::WellFormed(text)) << name; }
    }
  }
  platform::SetLocalTimeSource(nullptr);
}

TEST_F(SpoolerTest, MarkupToNullOrStandardOutputMakesNoPageFiles) {
  kxobject::TKxPrinter printer;
  const fs::path cwd = fs::current_path();
  fs::current_path(home_);
  for (const int format : {kStreamHtml, kStreamWml}) {
    TStreamSpooler discard("Liste", "NULL", format, &printer);
    EXPECT_EQ(PrintPages(discard, 2), 0);
    ::testing::internal::CaptureStdout();
    TStreamSpooler out("Liste", "", format, &printer);
    EXPECT_EQ(PrintPages(out, 2), 0);
    std::fflush(stdout);
    const std::string written = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(written.find("Seite 1"), std::string::npos) << format;
    EXPECT_NE(written.find("Seite 2"), std::string::npos) << format;
  }
  fs::current_path(cwd);
  for (const char* name : {"NULL1", "NULL2", "1", "2"}) EXPECT_FALSE(fs::exists(home_ / name)) << name;
}

class PrinterSpoolerTest : public SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    platform::print::AddTestPrinter(
        {"Ablage", "", "", platform::print::PrinterKind::kTestMetafiles, 100, {}, 0, 0, 0, 0});
    platform::print::ClearTestJobs();
    ASSERT_EQ(printer_.SelectPrinter("Ablage"), 0);
  }
  void TearDown() override {
    kxobject::UserAbort = false;
    SpoolerTest::TearDown();
  }
  kxobject::TKxPrinter printer_;
};

TEST_F(PrinterSpoolerTest, PagesBecomeAJobDrawnInTenthsOfAMillimetre) {
  TPrtSpooler spooler("Kundenliste", "", &printer_);
  ASSERT_TRUE(spooler.Ready());
  spooler.SetUnits(kUnitsTenthMillimetre);
  kxobject::UserAbort = true;  // a flag left from an earlier job is cleared
  ASSERT_EQ(PrintPages(spooler, 2), 0);
  ASSERT_EQ(platform::print::TestJobs().size(), 1u);
  const auto& job = platform::print::TestJobs().back();
  EXPECT_EQ(job.docName, "Kundenliste");
  EXPECT_TRUE(job.finished);
  ASSERT_EQ(job.pages.size(), 2u);
  const auto texts = platform::print::PageTexts(job.pages[1], platform::print::PrinterCaps(
                                                                   *platform::print::FindPrinter("Ablage"),
                                                                   printer_.DevMode.get()));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].text, "Seite 2");
}

// A PDF printed into a file that is a symbolic link goes to the link's
// target, with the permissions that file had; the link stays a link. A
// read-only file is not replaced.
TEST_F(SpoolerTest, APdfIntoASymbolicLinkWritesItsTarget) {
  kxobject::TKxPrinter pdf;
  ASSERT_EQ(pdf.SelectPrinter("QMK PDF"), 0);
  fs::create_directories(home_ / "Ablage");
  std::ofstream(home_ / "Ablage" / "liste.pdf") << "alt";
  fs::permissions(home_ / "Ablage" / "liste.pdf", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(fs::path("Ablage") / "liste.pdf", home_ / "liste.pdf");
  {
    TPrtSpooler spooler("Liste", (home_ / "liste.pdf").c_str(), &pdf);
    ASSERT_TRUE(spooler.Ready());
    spooler.SetUnits(kUnitsTenthMillimetre);
    ASSERT_EQ(PrintPages(spooler, 1), 0);
  }
  EXPECT_TRUE(fs::is_symlink(home_ / "liste.pdf"));
  EXPECT_EQ(FileText(home_ / "Ablage" / "liste.pdf").substr(0, 5), "%PDF-");
  EXPECT_EQ(fs::status(home_ / "Ablage" / "liste.pdf").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // A read-only target is refused, as a text or HTML document refuses it.
  fs::permissions(home_ / "Ablage" / "liste.pdf", fs::perms::owner_read);
  const std::string before = FileText(home_ / "Ablage" / "liste.pdf");
  {
    TPrtSpooler spooler("Liste", (home_ / "liste.pdf").c_str(), &pdf);
    EXPECT_EQ(spooler.BeginDoc(), -1);
    EXPECT_FALSE(spooler.BeginPage());
    spooler.EndDoc();
  }
  EXPECT_EQ(FileText(home_ / "Ablage" / "liste.pdf"), before);
}

TEST_F(PrinterSpoolerTest, AnAbortSkipsPagesAndAbortsTheJob) {
  TPrtSpooler spooler("Kundenliste", "", &printer_);
  ASSERT_EQ(spooler.BeginDoc(), 0);
  ASSERT_TRUE(spooler.BeginPage());
  kxobject::UserAbort = true;
  EXPECT_LT(spooler.EndPage(0), 0);
  EXPECT_TRUE(spooler.BeginPage());  // no StartPage, but the page is open
  spooler.EndPage(1);
  spooler.EndDoc();
  ASSERT_EQ(platform::print::TestJobs().size(), 1u);
  EXPECT_TRUE(platform::print::TestJobs().back().aborted);
  EXPECT_FALSE(platform::print::TestJobs().back().finished);
}

// A page view that answers from a script and records the pages shown.
class ScriptedView : public TSpoolPageView {
 public:
  int ShowPage(win::wmf::HMETAFILE metafile, int page, bool) override {
    EXPECT_NE(win::wmf::GetMetaFileBits(metafile), nullptr);
    shown.push_back(page);
    const int answer = answers.empty() ? -3 : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return answer;
  }
  void SetPaperSize(int width, int height) override { paper = {width, height}; }
  void SetPageSize(int width, int height) override { pageSize = {width, height}; }
  std::vector<int> answers, shown;
  win::SIZE paper{}, pageSize{};
};

TEST_F(PrinterSpoolerTest, ThePreviewsAnswersKeepPagesAndRestart) {
  struct Case {
    std::vector<int> answers;
    std::vector<int> shown;       // pages shown in a 5-page run
    std::vector<int16_t> ends;    // EndPage results
    int32_t first, last, restart;
  } cases[] = {
      {{}, {1, 2, 3, 4, 5}, {0, 0, 0, 0, 0}, 1, kAllPages, 0},
      {{0}, {1}, {-3}, 1, kAllPages, 0},
      {{-4}, {1, 5}, {0, 0, 0, 0, 0}, kLastPageOnly, kLastPageOnly, 0},
      {{4}, {1, 4, 5}, {0, 0, 0, 0, 0}, 4, kAllPages, 0},
      {{-3, -3, -2}, {1, 2, 3}, {0, 0, -3}, 2, kAllPages, 1},
      {{-3, -1}, {1, 2}, {0, -3}, 1, kAllPages, 1},
  };
  for (const Case& c : cases) {
    ScriptedView view;
    view.answers = c.answers;
    TWndSpooler spooler("Vorschau", view, &printer_);
    spooler.SetUnits(kUnitsTenthMillimetre);
    EXPECT_EQ(view.pageSize.cx, 2100);
    EXPECT_EQ(view.paper.cy, 2970);
    std::vector<int16_t> ends;
    spooler.BeginDoc();
    for (int page = 1; page <= 5; ++page) {
      ASSERT_TRUE(spooler.BeginPage());
      spooler.GetPageContext()->MoveTo(100, 100);
      spooler.GetPageContext()->TextOut("Seite", -1);
      ends.push_back(spooler.EndPage(int16_t(page == 5)));
      if (ends.back() < 0) break;
    }
    spooler.EndDoc();
    EXPECT_EQ(view.shown, c.shown);
    EXPECT_EQ(ends, c.ends);
    EXPECT_EQ(spooler.FirstPage, c.first);
    EXPECT_EQ(spooler.LastPage, c.last);
    EXPECT_EQ(spooler.RestartRequest, c.restart);
  }
  // An abandoned page is not shown.
  ScriptedView view;
  TWndSpooler spooler("Vorschau", view, &printer_);
  spooler.BeginDoc();
  ASSERT_TRUE(spooler.BeginPage());
  EXPECT_EQ(spooler.EndPage(-1), -3);
  EXPECT_TRUE(view.shown.empty());
}

}  // namespace
