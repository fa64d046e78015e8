// Spoolers: the state of a document and its pages, the page context that
// lives only while a page is open, and the page mapping in device pixels or
// tenths of a millimetre on printers with and without margins.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/print/printers.h"
#include "runtime/reports/spooler.h"
#include "runtime/reports/textctx.h"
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

class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("qmk_spooler_" + std::to_string(getpid()));
    fs::create_directories(home_ / "qmkrun32");
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    platform::print::RemoveTestPrinters();
    fs::remove_all(home_);
  }
  fs::path home_;
};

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

}  // namespace
