// Printers, jobs and sinks: the registry and WIN.INI [devices], device modes
// and capabilities, the job sequence with its abort procedure, and the PDF,
// PNG and metafile sinks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/fonts/font.h"
#include "platform/gdi/png.h"
#include "platform/print/job.h"
#include "platform/settings/profile.h"
#include "platform/testing/golden.h"
#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;
using namespace win;
using namespace platform::print;

namespace {

// Each test gets a temporary folder as XDG_CONFIG_HOME, with HOME beneath it and XDG_DOCUMENTS_DIR
// unset. Profile values and documents-folder lookups therefore see only what the test creates.
// TearDown puts back the environment and the font setting, and removes test printers, jobs and the
// PDF asker.
class Print : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = platform::testing::MakeTempFolder("qmk_print");
    fs::create_directories(home_ / "qmkrun32");
    fs::create_directories(home_ / "HOME");
    for (const char* name : {"XDG_CONFIG_HOME", "HOME", "XDG_DOCUMENTS_DIR"}) {
      const char* old = std::getenv(name);
      // nullopt marks a variable that was unset, so TearDown unsets it again instead of setting it
      // to an empty value.
      savedEnv_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    setenv("HOME", (home_ / "HOME").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    // The value kept here is what TearDown hands back to SetTestFont.
    previousFont_ = platform::fonts::TestFontOn();
    // Cleared so that TestJobs() starts at index 0 in each test.
    ClearTestJobs();
  }
  void TearDown() override {
    // Reset so a later test is not answered through this test's static question.
    SetPdfFileAsker(nullptr);
    RemoveTestPrinters();
    ClearTestJobs();
    platform::fonts::SetTestFont(previousFont_);
    for (const auto& [name, value] : savedEnv_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    fs::remove_all(home_);
  }
  fs::path home_;
  bool previousFont_ = false;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

// A page of one text line per call, in a 20-pixel font.
void PrintPages(Dc& dc, const std::vector<std::string>& lines) {
  // Each line gets its own page with a rectangle and the line inside it. An ASSERT failing here
  // returns from this helper only, not from the calling test.
  LOGFONT lf;
  lf.lfHeight = -100;
  SetFaceName(lf, "Arial");
  dc.SelectFont(lf);
  for (const std::string& line : lines) {
    ASSERT_GT(StartPage(dc), 0);
    dc.Rectangle(200, 200, 2000, 500);
    dc.TextOut(300, 300, line);
    ASSERT_GT(EndPage(dc), 0);
  }
}

// Runs the command through the shell and returns its standard output. The result is empty when the
// tool is missing, so later find() checks fail instead of crashing.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

TEST_F(Print, RegistryListsThePdfPrinterFirstAndWinIniDevicesFollowIt) {
  AddTestPrinter({"Testdrucker", "", "", PrinterKind::kTestMetafiles, 100, {}, 0, 0, 0, 0});
  const auto all = Printers();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all.front().name, "QMK PDF");
  EXPECT_EQ(all.back().name, "Testdrucker");
  EXPECT_EQ(FindPrinter("qmk pdf")->name, "QMK PDF");
  EXPECT_FALSE(FindPrinter("kein Drucker"));

  char buffer[1024];
  // With a null key, the profile returns every key, each ending in NUL. The loop stops at n bytes
  // or at the empty string that ends the list.
  const uint32_t n = GetProfileStringA("devices", nullptr, "", buffer, sizeof buffer);
  std::vector<std::string> keys;
  for (const char* p = buffer; p < buffer + n && *p; p += std::strlen(p) + 1) keys.push_back(p);
  EXPECT_EQ(keys.front(), "QMK PDF");
  EXPECT_EQ(keys.back(), "Testdrucker");
  GetProfileStringA("devices", "QMK PDF", "", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "qmkpdf,PDF:");
  GetProfileStringA("windows", "device", "", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "QMK PDF,qmkpdf,PDF:");
  // The file's own entries come first and win.
  WriteProfileStringA("devices", "QMK PDF", "anders,LPT1:");
  GetProfileStringA("devices", "qmk pdf", "", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "anders,LPT1:");
}

// The queues come from a stand-in lpstat first on the PATH: `lpstat -a`
// names each queue at the start of its line; a CUPS without -a is asked
// `lpstat -e`; without lpstat there is only the PDF printer.
TEST_F(Print, CupsQueuesComeFromLpstat) {
  struct Case {
    const char* what;
    const char* script;  // null: no lpstat at all
    std::vector<std::string> names;
  } cases[] = {
      {"accepting and not",
       "[ \"$1\" = -a ] || exit 1\n"
       "echo 'Buero accepting requests since Fri 11 Dec 2026 09:00:00 CET'\n"
       "echo 'Labor not accepting requests since Fri 11 Dec 2026 09:00:00 CET -'\n"
       "printf '\\tRejecting Jobs\\n'\n",  // the reason, under its queue
       {"QMK PDF", "Buero", "Labor"}},
      {"names only", "[ \"$1\" = -e ] || { echo 'lpstat: invalid option' >&2; exit 1; }\necho Buero\necho Labor\n",
       {"QMK PDF", "Buero", "Labor"}},
      {"no scheduler", "echo 'lpstat: No destinations added.' >&2\nexit 1\n", {"QMK PDF"}},
      {"no CUPS", nullptr, {"QMK PDF"}},
  };
  // PATH is restored after each case, so a failing case does not leave the fake lpstat for later
  // tests.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const fs::path bin = home_ / "bin";
  fs::create_directories(bin);
  for (const Case& c : cases) {
    // Removed first, so the case without a script finds no lpstat in this folder.
    fs::remove(bin / "lpstat");
    if (c.script) {
      std::ofstream(bin / "lpstat") << "#!/bin/sh\n" << c.script;
      // owner_all includes execute, so the shell can run the script.
      fs::permissions(bin / "lpstat", fs::perms::owner_all);
    }
    // Without CUPS the PATH holds the shell's own folder and nothing else.
    setenv("PATH", (bin.string() + (c.script ? ":" + path : ":/nonexistent")).c_str(), 1);
    // Printers() asks CUPS once per process; refreshing makes it run this case's lpstat.
    RefreshPrinters();
    std::vector<std::string> names;
    for (const Printer& p : Printers()) names.push_back(p.name);
    setenv("PATH", path.c_str(), 1);
    // Refreshed again, so the list from the fake lpstat is not kept for later tests.
    RefreshPrinters();
    EXPECT_EQ(names, c.names) << c.what;
  }
}

TEST_F(Print, DeviceModesGivePaperAndCapabilities) {
  // At 254 dpi one pixel is a tenth of a millimetre, so the margins 100, 50, 101 and 51 carry over
  // to the caps unchanged.
  AddTestPrinter({"Rand", "", "", PrinterKind::kTestMetafiles, 254, {}, 100, 50, 101, 51});
  const Printer pdf = *FindPrinter("QMK PDF");
  DevMode mode = DefaultDevMode(pdf);
  EXPECT_STREQ(mode.dmDeviceName, "QMK PDF");
  struct Case {
    int16_t paper, orientation, width, length;
    SIZE size;
  } cases[] = {
      {DMPAPER_A4, DMORIENT_PORTRAIT, 0, 0, {2100, 2970}},
      {DMPAPER_A4, DMORIENT_LANDSCAPE, 0, 0, {2970, 2100}},
      {DMPAPER_LETTER, DMORIENT_PORTRAIT, 0, 0, {2159, 2794}},
      {DMPAPER_USER, DMORIENT_PORTRAIT, 2000, 3000, {2000, 3000}},
      {77, DMORIENT_PORTRAIT, 0, 0, {2100, 2970}},  // a code the printer lacks: A4
  };
  for (const Case& c : cases) {
    // The comma operator sets both fields in one statement.
    mode.dmPaperSize = c.paper, mode.dmOrientation = c.orientation;
    mode.dmPaperWidth = c.width, mode.dmPaperLength = c.length;
    EXPECT_EQ(PaperSize(pdf, &mode), c.size) << c.paper;
  }
  // 600 dpi: A4 is 4961 x 7016 pixels, of which 4 mm (94 pixels) at each
  // edge stay unprinted, as on a paper printer.
  const auto ic = CreateIC("qmkpdf", "QMK PDF", "PDF:", nullptr);
  ASSERT_TRUE(ic);
  EXPECT_EQ(ic->GetDeviceCaps(LOGPIXELSX), 600);
  EXPECT_EQ(ic->GetDeviceCaps(PHYSICALWIDTH), 4961);
  EXPECT_EQ(ic->GetDeviceCaps(PHYSICALHEIGHT), 7016);
  EXPECT_EQ(ic->GetDeviceCaps(HORZRES), 4961 - 2 * 94);
  EXPECT_EQ(ic->GetDeviceCaps(VERTRES), 7016 - 2 * 94);
  EXPECT_EQ(ic->GetDeviceCaps(HORZSIZE), 202);
  EXPECT_EQ(ic->GetDeviceCaps(PHYSICALOFFSETX), 94);
  EXPECT_EQ(ic->GetDeviceCaps(PHYSICALOFFSETY), 94);
  // 254 dpi is 1 pixel a tenth of a millimetre: margins come off the paper.
  const auto rand = CreateIC(nullptr, "rand", nullptr, nullptr);
  EXPECT_EQ(rand->GetDeviceCaps(PHYSICALWIDTH), 2100);
  // The width loses the left and right margins, 100 + 101; the height loses 50 + 51.
  EXPECT_EQ(rand->GetDeviceCaps(HORZRES), 2100 - 201);
  EXPECT_EQ(rand->GetDeviceCaps(VERTRES), 2970 - 101);
  EXPECT_EQ(rand->GetDeviceCaps(PHYSICALOFFSETX), 100);
  EXPECT_EQ(rand->GetDeviceCaps(PHYSICALOFFSETY), 50);
  EXPECT_FALSE(CreateIC(nullptr, "niemand", nullptr, nullptr));

  // The PDF printer has five papers, and A4 sits at index 3 in all three lists, so the lists line
  // up by index.
  EXPECT_EQ(DeviceCapabilities("QMK PDF", "PDF:", DC_PAPERS, nullptr), 5);
  EXPECT_EQ(DeviceCapabilities("niemand", "", DC_PAPERS, nullptr), -1);
  EXPECT_EQ(PaperNames("QMK PDF")[3], "A4");
  EXPECT_EQ(PaperSizes("QMK PDF")[3], (POINT{2100, 2970}));
  EXPECT_EQ(PaperCodes("QMK PDF")[3], DMPAPER_A4);
}

TEST_F(Print, ThreePagesToThePdfPrinterCarryTheirTextsInOrder) {
  // A real font, so pdftotext can extract the text; the test font draws only boxes.
  platform::fonts::SetTestFont(false);
  const std::string pdf = (home_ / "drei.pdf").string();
  auto dc = CreateDC("qmkpdf", "QMK PDF", "PDF:", nullptr);
  ASSERT_TRUE(dc);
  ASSERT_GT(StartDoc(*dc, {"Drei", pdf}), 0);
  PrintPages(*dc, {"Erste Seite", "Zweite Seite", "Dritte Seite"});
  ASSERT_GT(EndDoc(*dc), 0);
  ASSERT_TRUE(fs::exists(pdf));
  // On success the part file has been renamed away.
  EXPECT_FALSE(fs::exists(pdf + ".part"));
  const std::string text = Output("pdftotext -layout '" + pdf + "' -");
  const size_t a = text.find("Erste Seite"), b = text.find("Zweite Seite"), c = text.find("Dritte Seite");
  ASSERT_NE(a, std::string::npos) << text;
  ASSERT_NE(b, std::string::npos) << text;
  ASSERT_NE(c, std::string::npos) << text;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  // One form feed after each page.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 3);
  // The 4961 x 7016-pixel A4 page at 72/600 points per pixel.
  EXPECT_NE(Output("pdfinfo '" + pdf + "'").find("595.32 x 841.92"), std::string::npos);
  // Set QMK_KEEP_PDF to a path to keep a copy of the file for inspection.
  if (const char* keep = std::getenv("QMK_KEEP_PDF")) fs::copy_file(pdf, keep, fs::copy_options::overwrite_existing);
  // Without an output name and without anyone to ask, the job goes to the
  // folder kept for the printer.
  fs::create_directories(home_ / "ablage");
  WriteProfileStringA("QMK PDF", "Folder", (home_ / "ablage").c_str());
  ASSERT_GT(StartDoc(*dc, {"Ohne Namen", ""}), 0);
  PrintPages(*dc, {"x"});
  ASSERT_GT(EndDoc(*dc), 0);
  EXPECT_TRUE(fs::exists(home_ / "ablage" / "Ohne Namen.pdf"));
  // The printable area sits 4 mm into the sheet: the text drawn at pixel
  // 300 starts at (94 + 300) / 600 inch, 47.28 pt.
  const std::string box = Output("pdftotext -bbox '" + (home_ / "ablage" / "Ohne Namen.pdf").string() + "' -");
  const size_t word = box.find("<word xMin=\"");
  ASSERT_NE(word, std::string::npos) << box;
  // The offset 12 skips the text `<word xMin="`. (94 + 300) x 0.12 = 47.28 pt.
  EXPECT_NEAR(std::stod(box.substr(word + 12)), 47.28, 0.1) << box;
}

// What the PDF file question was asked and answers: the chosen file, or a
// cancel while answer is empty.
struct PdfQuestion {
  // Each question asked, as the folder and file name proposed.
  std::vector<std::pair<std::string, std::string>> asked;  // folder, name
  std::string answer;
};
PdfQuestion& Question() {
  static PdfQuestion question;
  return question;
}
// Plays the user: it records the question and returns false, a cancel, while the answer is empty.
bool AnswerPdfQuestion(const std::string& folder, const std::string& name, std::string& chosen) {
  Question().asked.emplace_back(folder, name);
  chosen = Question().answer;
  return !chosen.empty();
}

// A job on "QMK PDF" without an output file asks for one: first in the
// documents folder, then in the folder chosen last; a cancel leaves no job
// and no file; a read-only file chosen is refused; a job that names its
// file is not asked.
TEST_F(Print, ThePdfPrinterAsksForTheFileOfAJobThatNamesNone) {
  platform::fonts::SetTestFont(false);
  const fs::path documents = home_ / "HOME" / "Dokumente", filed = home_ / "ablage";
  fs::create_directories(documents);
  fs::create_directories(filed);
  // The question is static and outlives each test, so it starts empty here.
  Question() = {};
  SetPdfFileAsker(&AnswerPdfQuestion);
  auto dc = CreateDC(nullptr, "QMK PDF", nullptr, nullptr);
  ASSERT_TRUE(dc);
  const auto folders = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(filed)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };

  const std::string may = (filed / "mai.pdf").string();
  Question().answer = may;
  ASSERT_GT(StartDoc(*dc, {"Umsatz: Mai/Juni", ""}), 0);
  PrintPages(*dc, {"Umsatz im Mai"});
  ASSERT_GT(EndDoc(*dc), 0);
  ASSERT_EQ(Question().asked.size(), 1u);
  // The first question proposes Dokumente under HOME, with ':' and '/' in the document name turned
  // into '_'.
  EXPECT_EQ(Question().asked[0], std::make_pair(documents.string(), std::string("Umsatz_ Mai_Juni.pdf")));
  EXPECT_EQ(WrittenFile(*dc), may);
  EXPECT_NE(Output("pdftotext '" + may + "' -").find("Umsatz im Mai"), std::string::npos);
  char kept[260] = {};
  GetProfileStringA("QMK PDF", "Folder", "", kept, sizeof kept);
  // The folder of the chosen file is kept in [QMK PDF] Folder; the second question below proposes
  // it.
  EXPECT_EQ(std::string(kept), filed.string());

  Question().answer.clear();
  // A cancel ends StartDoc with SP_USERABORT, and no job exists afterwards.
  EXPECT_EQ(StartDoc(*dc, {"Juli", ""}), SP_USERABORT);
  ASSERT_EQ(Question().asked.size(), 2u);
  EXPECT_EQ(Question().asked[1], std::make_pair(filed.string(), std::string("Juli.pdf")));
  EXPECT_EQ(StartPage(*dc), SP_ERROR);  // no job began
  EXPECT_EQ(EndDoc(*dc), SP_ERROR);
  EXPECT_EQ(folders(), std::vector<std::string>{"mai.pdf"});

  Question().answer = may;
  // Choosing a read-only file fails StartDoc with SP_ERROR and leaves the file as it was; this
  // attempt is the third question asked.
  fs::permissions(may, fs::perms::owner_read);
  const auto size = fs::file_size(may);
  EXPECT_EQ(StartDoc(*dc, {"Juli", ""}), SP_ERROR);
  EXPECT_EQ(fs::file_size(may), size);
  fs::permissions(may, fs::perms::owner_all);

  // A job that names its file asks nothing, so the count stays at 3.
  const std::string named = (filed / "benannt.pdf").string();
  ASSERT_GT(StartDoc(*dc, {"Benannt", named}), 0);
  PrintPages(*dc, {"x"});
  ASSERT_GT(EndDoc(*dc), 0);
  EXPECT_EQ(Question().asked.size(), 3u);
  EXPECT_EQ(folders(), (std::vector<std::string>{"benannt.pdf", "mai.pdf"}));
}

// The folder proposed first is the user's documents folder, found as the
// desktop finds it; a kept folder that is gone counts as none. The name
// proposed is the document's, made a file name.
TEST_F(Print, ThePdfQuestionProposesTheDocumentsFolderAndAFileName) {
  const fs::path home = home_ / "HOME";
  // Removes the candidate folders, user-dirs.dirs, the environment variable and the kept folder.
  // Each case then starts with only the home folder; a null value deletes the profile key.
  const auto reset = [&] {
    for (const char* dir : {"Dokumente", "Documents", "Akten", "Papiere"}) fs::remove_all(home / dir);
    fs::remove(home_ / "user-dirs.dirs");
    unsetenv("XDG_DOCUMENTS_DIR");
    WriteProfileStringA("QMK PDF", "Folder", nullptr);
  };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    fs::path expected;
  } cases[] = {
      {"the environment's",
       [&] {
         fs::create_directories(home / "Akten");
         setenv("XDG_DOCUMENTS_DIR", (home / "Akten").c_str(), 1);
       },
       home / "Akten"},
      {"user-dirs.dirs", [&] {
         fs::create_directories(home / "Papiere");
         fs::create_directories(home / "Dokumente");
         // user-dirs.dirs is read from XDG_CONFIG_HOME, here home_, with $HOME expanded. It wins
         // over an existing Dokumente folder.
         std::ofstream(home_ / "user-dirs.dirs") << "# von xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                 << "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n";
       }, home / "Papiere"},
      {"Dokumente before Documents",
       [&] {
         fs::create_directories(home / "Documents");
         fs::create_directories(home / "Dokumente");
       },
       home / "Dokumente"},
      {"Documents", [&] { fs::create_directories(home / "Documents"); }, home / "Documents"},
      {"the home folder", [] {}, home},
      {"a kept folder that is gone", [&] { WriteProfileStringA("QMK PDF", "Folder", (home_ / "weg").c_str()); }, home},
  };
  for (const Case& c : cases) {
    reset();
    c.arrange();
    EXPECT_EQ(PdfFolder(), c.expected.string()) << c.name;
  }
  reset();

  // Forbidden characters and CR or LF become '_', while trailing dots and spaces go. A name left
  // empty, as with "" or "...", becomes "Dokument", and the byte \xFC passes through unchanged.
  const std::pair<std::string, std::string> names[] = {
      {"Liste", "Liste"},
      {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"Umsatz \xFC""ber 3. ", "Umsatz \xFC""ber 3"},
      {"Zeile\r\nZwei", "Zeile__Zwei"},
      {"", "Dokument"},
      {"...", "Dokument"},
  };
  for (const auto& [doc, file] : names) EXPECT_EQ(PdfFileName(doc), file) << doc;
}

TEST_F(Print, AbortProcedureAnsweringFalseEndsTheJobWithoutOutput) {
  platform::fonts::SetTestFont(true);
  const std::string pdf = (home_ / "abbruch.pdf").string();
  auto dc = CreateDC(nullptr, "QMK PDF", nullptr, nullptr);
  int calls = 0;
  // The procedure must get this DC and code 0. It answers true on its first call and false on its
  // second, and two pages bring two calls.
  SetAbortProc(*dc, [&](Dc& on, int code) {
    EXPECT_EQ(&on, dc.get());
    EXPECT_EQ(code, 0);
    return ++calls < 2;  // the second page is refused
  });
  ASSERT_GT(StartDoc(*dc, {"Abbruch", pdf}), 0);
  PrintPages(*dc, {"eins"});
  ASSERT_GT(StartPage(*dc), 0);
  // SP_APPABORT ends the job: later calls fail, and neither the PDF nor its part file exists.
  EXPECT_EQ(EndPage(*dc), SP_APPABORT);
  EXPECT_EQ(calls, 2);
  // The job is gone: nothing more goes, and no file is left.
  EXPECT_EQ(StartPage(*dc), SP_ERROR);
  EXPECT_EQ(EndDoc(*dc), SP_ERROR);
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_FALSE(fs::exists(pdf + ".part"));
}

TEST_F(Print, CallsOutOfOrderAreRefused) {
  // The answers are taken while the array is built. A braced list is evaluated left to right, so
  // each call sees the state the calls before it left.
  AddTestPrinter({"Folge", "", "", PrinterKind::kTestMetafiles, 100, {}, 0, 0, 0, 0});
  auto dc = CreateDC(nullptr, "Folge", nullptr, nullptr);
  Dc plain(Bitmap::Create(4, 4, 32));
  struct Case {
    const char* name;
    int answer;
  } cases[] = {
      {"page before the job", StartPage(*dc)},
      {"end page before the job", EndPage(*dc)},
      {"end before the job", EndDoc(*dc)},
      {"abort before the job", AbortDoc(*dc)},
      {"a job on a screen DC", StartDoc(plain, {"x", ""})},
      {"a job", StartDoc(*dc, {"Folge", ""})},
      {"a second job", StartDoc(*dc, {"Folge", ""})},
      {"end page without a page", EndPage(*dc)},
      {"a page", StartPage(*dc)},
      {"a page in a page", StartPage(*dc)},
      {"end with the page open", EndDoc(*dc)},
  };
  // 1 marks success. The final EndDoc closes the open page and finishes the job.
  const int expected[] = {SP_ERROR, SP_ERROR, SP_ERROR, SP_ERROR, SP_ERROR, 1, SP_ERROR, SP_ERROR, 1, SP_ERROR, 1};
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].answer, expected[i]) << cases[i].name;
  ASSERT_EQ(TestJobs().size(), 1u);
  EXPECT_TRUE(TestJobs()[0].finished);
  EXPECT_EQ(TestJobs()[0].pages.size(), 1u);  // the page EndDoc found open
}

TEST_F(Print, TestPrinterKeepsPagesWithTextsAndPositions) {
  platform::fonts::SetTestFont(true);
  AddTestPrinter({"Ablage", "", "", PrinterKind::kTestMetafiles, 100, {}, 0, 0, 0, 0});
  // The lowercase name still finds "Ablage".
  auto dc = CreateDC(nullptr, "ablage", nullptr, nullptr);
  ASSERT_GT(StartDoc(*dc, {"Liste", ""}), 0);
  LOGFONT lf;
  // In the test font every character is 5 units wide at this height, as the expected positions
  // show: 6 characters x 5 for "rechts".
  lf.lfHeight = 10;
  dc->SelectFont(lf);
  ASSERT_GT(StartPage(*dc), 0);
  dc->TextOut(10, 20, "oben");
  dc->SetTextAlign(TA_RIGHT);
  dc->TextOut(100, 40, "rechts");
  ASSERT_GT(EndPage(*dc), 0);
  // The second page keeps font and TA_RIGHT, so "zwei" ends at x 100 and starts at 100 - 4 x 5.
  ASSERT_GT(StartPage(*dc), 0);  // the next page keeps font and alignment
  dc->TextOut(100, 10, "zwei");
  ASSERT_GT(EndDoc(*dc), 0);
  const TestJob& job = TestJobs().at(0);
  ASSERT_EQ(job.pages.size(), 2u);
  const DeviceCaps caps = dc->Caps();
  // The texts are read back with the caps the job used, which places them where they were drawn.
  const auto first = PageTexts(job.pages[0], caps), second = PageTexts(job.pages[1], caps);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].text, "oben");
  EXPECT_EQ(first[0].at, (POINT{10, 20}));
  EXPECT_EQ(first[1].at, (POINT{100 - 6 * 5, 40}));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].at, (POINT{100 - 4 * 5, 10}));
}

TEST_F(Print, PngPrinterPageMatchesItsGolden) {
  platform::fonts::SetTestFont(true);
  // 20 dpi: an A5 page is 117 x 165 pixels.
  Printer png{"Bild", "", "", PrinterKind::kTestPng, 20, {}, 0, 0, 0, 0};
  AddTestPrinter(png);
  DevMode mode = DefaultDevMode(png);
  mode.dmPaperSize = DMPAPER_A5;
  auto dc = CreateDC(nullptr, "Bild", nullptr, &mode);
  const std::string base = (home_ / "seite").string();
  ASSERT_GT(StartDoc(*dc, {"Bild", base}), 0);
  ASSERT_GT(StartPage(*dc), 0);
  LOGFONT lf;
  lf.lfHeight = 12;
  dc->SelectFont(lf);
  dc->SelectBrush(CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 160)));
  dc->Rectangle(5, 5, 112, 60);
  dc->SetBkMode(TRANSPARENT);
  dc->TextOut(10, 70, "Seite 1");
  // A width-0 pen draws one pixel wide, so the dotted pattern applies.
  dc->SelectPen(CreatePen(PS_DOT, 0, RGB(200, 0, 0)));
  dc->MoveToEx(5, 100);
  dc->LineTo(112, 160);
  ASSERT_GT(EndPage(*dc), 0);
  ASSERT_GT(EndDoc(*dc), 0);
  // The first page of base "seite" is named "seite-1.png".
  const auto page = ReadPng(base + "-1.png");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Width(), 117);
  EXPECT_TRUE(zettest::MatchesGolden(*page, std::string(ZET_PRINT_TESTS_DIR) + "/golden/png_page.png"));
}

}  // namespace
