// The report run over a real table: the order of the sections (report
// header, groups of three levels, details, footers), the empty selection,
// the page header from page 2 on and the page footer at the bottom, pages
// broken at the printer's paper height (portrait or landscape), the
// spooler's end-of-page answers, the two printing orders, sizes beyond 16
// bits, sections that cannot fit, whole reports written as WML decks and
// printed on the PDF printer, and records with umlauts, mark-up characters,
// empty fields and memos longer than a page in each kind of document.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "platform/fonts/font.h"
#include "platform/gdi/png.h"
#include "platform/gdi/wmf/metafile.h"
#include "platform/testing/golden.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/ui.h"
#include "runtime/data/reportsrc.h"
#include "runtime/forms/maskelems.h"
#include "runtime/forms/maskexpr.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/maskmemo.h"
#include "runtime/forms/maskpage.h"
#include "runtime/forms/zetmask.h"
#include "runtime/output/formtext.h"
#include "runtime/output/tests/markup_support.h"
#include "runtime/output/textctx.h"
#include "runtime/reports/report.h"
#include "runtime/reports/reportrun.h"
#include "runtime/reports/spooler.h"
#include "runtime/reports/tests/settings_home.h"
#include "runtime/toolkit/kxprint.h"

using namespace reports;

namespace {

// Every text a section draws, as "x,y text", and every piece of a memo as
// "x,y memo <first line>"; the lines are laid out as the text document does.
class Recorder : public TTextualContext {
 public:
  explicit Recorder(std::vector<std::string>& log) : TTextualContext("test", &Discard(), false), log_(log) {}
  void DrawFormattedText(const TRect& r, int bottom, int format, int align, TColor background,
                         std::unique_ptr<TFormattedText> text, int* nextLine) override {
    const int first = nextLine ? *nextLine : 0;
    TTextualContext::DrawFormattedText(r, bottom, format, align, background, std::move(text), nextLine);
    Log(r, "memo " + std::to_string(first));
  }
  void DrawText(const TRect& r, int, int, TColor, const char* text) override { Log(r, text); }

 private:
  static kxobject::TKxStream& Discard() {
    static TNullStream stream;
    return stream;
  }
  void Log(const TRect& r, const std::string& text) {
    log_.push_back(std::to_string(r.left) + "," + std::to_string(r.top) + " " + text);
  }
  std::vector<std::string>& log_;
};

// Keeps each page's texts; EndPage answers failCode on page failAt (0: 0
// always), BeginPage refuses page refuseAt; Paper stands for a printer's
// paper that a device mode cannot hold.
class RecordingSpooler : public TSpooler {
 public:
  explicit RecordingSpooler(kxobject::TKxPrinter* printer) : TSpooler(printer) {}
  bool BeginPage() override {
    if (int(Pages.size()) + 1 == RefuseAt) return false;
    Pages.emplace_back();
    return TSpooler::BeginPage();
  }
  int16_t EndPage(int16_t code) override {
    Codes.push_back(code);
    TSpooler::EndPage(code);
    return int(Pages.size()) == FailAt ? FailCode : 0;
  }
  // A page size of its own instead of the printer's, when set.
  void GetPageSize(TSize& size) override {
    if (Paper.cx > 0) size = Paper;
    else TSpooler::GetPageSize(size);
  }
  std::vector<std::vector<std::string>> Pages;
  std::vector<int> Codes;
  int FailAt = 0, RefuseAt = 0;
  int16_t FailCode = 0;
  TSize Paper;

 protected:
  std::unique_ptr<TSgmlContext> CreatePageContext() override { return std::make_unique<Recorder>(Pages.back()); }
};

class Listener : public TReportListener {
 public:
  void Start(int32_t page) override { Log("start " + std::to_string(page)); }
  void PageDone() override { Log("page"); }
  void GroupHeader(int32_t level) override { Log("group " + std::to_string(level)); }
  void Record() override { Log("record"); }
  std::string Calls;

 private:
  void Log(const std::string& call) { Calls += (Calls.empty() ? "" : ", ") + call; }
};

void Fields(int32_t field, ZetFieldDef* def, uint32_t) {
  const struct {
    const char* name;
    uint16_t type, parameter;
  } defs[] = {{"NAME", 1, 20}, {"MENGE", 2, 0}, {"PREIS", 2, 0}, {"NOTIZ", 7, 0}};
  std::memset(def, 0, sizeof *def);
  std::strcpy(def->name, defs[field - 1].name);
  def->type = defs[field - 1].type;
  def->parameter = defs[field - 1].parameter;
}

using zettest::CommandOutput;

// What pdftotext -layout reads from a PDF: pages end with a form feed.
std::string PdfText(const std::string& pdf) { return CommandOutput("pdftotext -layout '" + pdf + "' -"); }

// The lines of a text that hold anything, each with its words joined by one
// blank: the reading of a page whatever the spacing of its columns.
std::vector<std::string> WordLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string line;
    for (size_t i = at; i < end; ++i) {
      const char c = text[i] == '\f' || text[i] == '\r' ? ' ' : text[i];
      if (c != ' ' || (!line.empty() && line.back() != ' ')) line += c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

bool HasPoppler() { return std::system("command -v pdftotext >/dev/null && command -v pdftoppm >/dev/null") == 0; }

// A section: kind, size, the label it shows; details show NAME beside it,
// group headers group by their expression; the expressions shown follow the
// label, 300 apart.
struct Section {
  uint16_t kind;
  int height;
  const char* label;
  const char* group = nullptr;
  int width = 1700;
  std::vector<const char*> shows = {};
};

class ReportRunTest : public SettingsHomeTest {
 protected:
  void SetUp() override {
    SettingsHomeTest::SetUp();
    dir_ = platform::testing::MakeTempFolder("reportrun");
    const std::string path = (dir_ / "POSTEN.DAT").string();
    ASSERT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, 4, Fields, 0, 0), 0);
    relation_ = ZetRltnOpen(path.c_str(), "", 0, 15);
    ASSERT_GT(relation_, 0);
    // The layout is measured from the paper's corner on a printer that
    // prints all of the sheet; "QMK PDF" (pdf_) leaves a border unprinted.
    auto borderless = *platform::print::FindPrinter("QMK PDF");
    borderless.name = "Ohne Rand";
    borderless.driver = "qmktest";
    borderless.kind = platform::print::PrinterKind::kTestMetafiles;
    borderless.marginLeft = borderless.marginTop = borderless.marginRight = borderless.marginBottom = 0;
    platform::print::AddTestPrinter(borderless);
    ASSERT_EQ(printer_.SelectPrinter("Ohne Rand"), 0);
  }
  void TearDown() override {
    ZetRltnCloseAll();
    std::filesystem::remove_all(dir_);
    SettingsHomeTest::TearDown();
  }

  // Records of NAME, MENGE, PREIS; an optional memo text. The NAME field
  // draws its value 5 inside its frame.
  struct Row {
    const char* name;
    int menge, preis;
    std::string memo = {};
  };
  void Add(const std::vector<Row>& rows) {
    const int32_t c = ZetTableCreate(relation_);
    for (const Row& row : rows) {
      ASSERT_EQ(ZetTableAppend(c), 0);
      ASSERT_EQ(ZetTableSetStr(c, "NAME", row.name), 0);
      ASSERT_EQ(ZetTableSetStr(c, "MENGE", std::to_string(row.menge).c_str()), 0);
      ASSERT_EQ(ZetTableSetStr(c, "PREIS", std::to_string(row.preis).c_str()), 0);
      if (!row.memo.empty()) {
        ASSERT_GE(ZetTableInitPutMemo(c, "NOTIZ"), 0);
        ZetTablePutMemoBlock(row.memo.data(), int32_t(row.memo.size()));
        ASSERT_GE(ZetTableDonePutMemo(c, "NOTIZ"), 0);
      }
      ASSERT_EQ(ZetTableAppendConfirm(c), 0);
    }
    ZetTableDelete(c);
  }

  static std::unique_ptr<TKxReport> MakeReport(const std::vector<Section>& sections) {
    auto* model = new forms::TZetMask(0, nullptr);
    for (const Section& s : sections) {
      forms::TMaskPage* page = model->CreatePage(s.kind, false);
      page->SetKind(s.kind);
      page->SetSize(s.width, s.height);
      if (s.group) static_cast<forms::TGroupPage*>(page)->SetGroupExpression(s.group);
      if (*s.label) page->InsertElement(-1, new forms::TLabelElement(nullptr, 0, TRect{0, 0, 200, 40}, s.label));
      for (size_t i = 0; i < s.shows.size(); ++i) {
        const int x = 300 * int(i + 1);
        page->InsertElement(-1, new forms::TExpressionElement(nullptr, 0, TRect{x, 0, x + 300, 40}, s.shows[i]));
      }
      if (s.kind == forms::kPageStandard) {
        auto* name = new forms::TInputField(nullptr, 0, forms::dtText, TRect{300, 0, 600, 40}, "NAME");
        name->SetStaticOutput(1);
        page->InsertElement(-1, name);
      }
      model->Insert(page);
    }
    return std::make_unique<TKxReport>(model);
  }

  // Three group levels (PREIS, MENGE, NAME) between the report's header
  // and footer; the page and report headers and the page footer are edge
  // high, and the footers GF3, GF2, GF1 and RF show their expressions.
  static std::unique_ptr<TKxReport> ThreeLevels(int edge, const std::vector<std::vector<const char*>>& footers) {
    const auto shows = [&footers](size_t i) { return i < footers.size() ? footers[i] : std::vector<const char*>{}; };
    return MakeReport({{4, edge, "PH"},
                       {3, edge, "RH"},
                       {1, 50, "GH1", "PREIS"},
                       {1, 50, "GH2", "MENGE"},
                       {1, 50, "GH3", "NAME"},
                       {0, 50, "D"},
                       {1, 50, "GF3", nullptr, 1700, shows(0)},
                       {1, 50, "GF2", nullptr, 1700, shows(1)},
                       {1, 50, "GF1", nullptr, 1700, shows(2)},
                       {2, 50, "RF", nullptr, 1700, shows(3)},
                       {5, edge, "PF"}});
  }

  // Runs the report; the texts of every page.
  int32_t Run(TKxReport& report, TSpooler& spooler, TReportListener* listener = nullptr) {
    dataviews::TZetReportSource source(relation_);
    return report.Print(&source, listener, spooler);
  }

  // The report printed on "QMK PDF" in real glyphs, as pdftotext reads it:
  // its lines of words one after the other, each followed by a blank,
  // without the page headers "Seite" and footers "Fuss". The run's answer
  // and its page count go to answer and pages.
  std::string ReadOnPdf(TKxReport& report, const std::string& name, int32_t& answer, int& pages) {
    const bool previousFont = platform::fonts::TestFontOn();
    platform::fonts::SetTestFont(false);
    const std::string pdf = (dir_ / name).string();
    {
      TPrtSpooler spooler("Posten", pdf.c_str(), &pdf_);
      answer = spooler.Ready() ? Run(report, spooler) : -1;
      pages = spooler.PageCount;
    }
    platform::fonts::SetTestFont(previousFont);
    std::string read;
    for (const std::string& line : WordLines(PdfText(pdf)))
      if (line != "Seite" && line != "Fuss") read += line + " ";
    return read;
  }

  // The labels of a page without their places.
  static std::vector<std::string> Texts(const std::vector<std::string>& page) {
    std::vector<std::string> texts;
    for (const std::string& line : page) texts.push_back(line.substr(line.find(' ') + 1));
    return texts;
  }

  kxobject::TKxPrinter printer_, pdf_;
  std::filesystem::path dir_;
  int32_t relation_ = 0;
};

using Lines = std::vector<std::string>;

// Three group levels (PREIS, MENGE, NAME): a change of level 2 closes
// levels 3 and 2 and opens them again; the last record closes them all.
TEST_F(ReportRunTest, GroupBreaksCloseInnerLevelsFirst) {
  Add({{"a", 1, 1}, {"a", 2, 1}, {"b", 2, 1}});
  auto report = ThreeLevels(50, {});
  RecordingSpooler spooler(&printer_);
  Listener listener;
  ASSERT_EQ(Run(*report, spooler, &listener), 0);
  ASSERT_EQ(spooler.Pages.size(), 1u);
  EXPECT_EQ(Texts(spooler.Pages[0]),
            (Lines{"RH", "GH1", "GH2", "GH3", "D", "a", "GF3", "GF2", "GH2", "GH3", "D", "a", "GF3", "GH3", "D",
                   "b", "GF3", "GF2", "GF1", "RF", "PF"}));
  EXPECT_EQ(listener.Calls,
            "start 1, group 1, group 2, group 3, record, group 2, group 3, record, group 3, record, page");
  EXPECT_EQ(spooler.Codes, (std::vector<int>{1}));
}

// The footers print after the run has seen the next record, yet each shows
// the last record of the group that ends and its totals as they stood
// before the next record; the report footer shows the last record that the
// selection took, also when records after it were left out.
TEST_F(ReportRunTest, FootersShowTheirOwnGroupsLastRecordAndTotals) {
  Add({{"a", 1, 1}, {"b", 1, 1}, {"b", 2, 1}, {"c", 2, 2}, {"d", 2, 2}});
  auto report = ThreeLevels(0, {{"NAME", "Count[3](NAME)"},
                                {"NAME", "MENGE", "Sum[2](MENGE)"},
                                {"NAME", "PREIS", "Count[1](NAME)"},
                                {"Count(NAME)", "Sum(MENGE)"}});
  const struct {
    const char* selection;
    const char* texts;
  } cases[] = {
      {"",
       "GH1 GH2 GH3 D a GF3 a 1,00 GH3 D b GF3 b 1,00 GF2 b 1,00 2,00 GH2 GH3 D b GF3 b 1,00 GF2 b 2,00 2,00 "
       "GF1 b 1,00 3,00 GH1 GH2 GH3 D c GF3 c 1,00 GH3 D d GF3 d 1,00 GF2 d 2,00 4,00 GF1 d 2,00 2,00 RF 5,00 8,00"},
      // The last record is left out: the last group ends on c.
      {"NAME <> 'd'",
       "GH1 GH2 GH3 D a GF3 a 1,00 GH3 D b GF3 b 1,00 GF2 b 1,00 2,00 GH2 GH3 D b GF3 b 1,00 GF2 b 2,00 2,00 "
       "GF1 b 1,00 3,00 GH1 GH2 GH3 D c GF3 c 1,00 GF2 c 2,00 2,00 GF1 c 2,00 1,00 RF 4,00 6,00"},
      // Records left out between those taken do not show either.
      {"NAME <> 'b'",
       "GH1 GH2 GH3 D a GF3 a 1,00 GF2 a 1,00 1,00 GF1 a 1,00 1,00 GH1 GH2 GH3 D c GF3 c 1,00 GH3 D d "
       "GF3 d 1,00 GF2 d 2,00 4,00 GF1 d 2,00 2,00 RF 3,00 5,00"},
      {"MENGE > 5", "RF 0,00 0,00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selection);
    report->SetSelection(c.selection);
    RecordingSpooler spooler(&printer_);
    TReportListener engine;  // the engine's statistic functions
    ASSERT_EQ(Run(*report, spooler, &engine), 0);
    ASSERT_EQ(spooler.Pages.size(), 1u);
    std::string texts;
    for (const std::string& text : Texts(spooler.Pages[0])) texts += (texts.empty() ? "" : " ") + text;
    EXPECT_EQ(texts, c.texts);
  }
}

// Customers and their orders, each order linked to its customer.
struct FieldRow {
  const char* name;
  uint16_t type, parameter;
  const char* second;
};
const FieldRow kCustomerFields[] = {{"KUNDENNR", 9, 1, "KUNDENNR"}, {"NAME", 1, 20, ""}};
const FieldRow kOrderFields[] = {{"NR", 9, 1, "NR"}, {"KUNDE", 10, 0, "KUNDEN"}, {"MENGE", 2, 0, ""}};
const FieldRow* g_fields = nullptr;
void RowFields(int32_t field, ZetFieldDef* def, uint32_t) {
  const FieldRow& row = g_fields[field - 1];
  std::memset(def, 0, sizeof *def);
  std::strcpy(def->name, row.name);
  std::strcpy(def->second, row.second);
  def->type = row.type;
  def->parameter = row.parameter;
}

// The customer of an order is read with it: a footer shows the customer of
// the group's last order, not the next order's, while the run has looked at
// the next order and come back; the same over the customers with their
// orders.
TEST_F(ReportRunTest, FootersShowTheLinkedRecordsOfTheirOwnGroup) {
  const auto create = [this](const char* file, const FieldRow* fields, int32_t count) {
    g_fields = fields;
    const std::string path = (dir_ / file).string();
    EXPECT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, count, RowFields, 0, 0), 0);
    return ZetRltnOpen(path.c_str(), "", 0, 15);
  };
  const int32_t customers = create("KUNDEN.DAT", kCustomerFields, 2);
  const int32_t orders = create("BESTELL.DAT", kOrderFields, 3);
  ASSERT_GT(customers, 0);
  ASSERT_GT(orders, 0);
  const uint8_t linkFieldsOnly[] = {0};
  ASSERT_EQ(ZetBuildRelations(linkFieldsOnly), 0);
  const auto add = [](int32_t relation, const std::vector<std::pair<const char*, const char*>>& values) {
    const int32_t c = ZetTableCreate(relation);
    ASSERT_EQ(ZetTableAppend(c), 0);
    for (const auto& [field, value] : values) ASSERT_EQ(ZetTableSetStr(c, field, value), 0) << field;
    ASSERT_EQ(ZetTableAppendConfirm(c), 0);
    ZetTableDelete(c);
  };
  for (const char* name : {"Anna", "Bernd", "Carla"}) add(customers, {{"NAME", name}});
  for (const auto& [kunde, menge] : {std::pair{"1", "3"}, {"1", "4"}, {"2", "5"}, {"3", "1"}, {"3", "2"}})
    add(orders, {{"KUNDE: (KUNDEN)", kunde}, {"MENGE", menge}});

  auto report = MakeReport({{4, 0, ""},
                            {3, 0, ""},
                            {1, 50, "GH", "KUNDE"},
                            {0, 0, ""},
                            {1, 50, "GF", nullptr, 1700, {"KUNDEN.NAME", "Sum[1](MENGE)"}},
                            {2, 50, "RF", nullptr, 1700, {"KUNDEN.NAME", "Sum(MENGE)"}},
                            {5, 0, ""}});
  report->GetModel()->PageAt(2)->InsertElement(
      -1, new forms::TExpressionElement(nullptr, 0, TRect{300, 0, 600, 40}, "KUNDEN.NAME"));
  RecordingSpooler spooler(&printer_);
  TReportListener engine;
  dataviews::TZetReportSource source(orders);
  ASSERT_EQ(report->Print(&source, &engine, spooler), 0);
  ASSERT_EQ(spooler.Pages.size(), 1u);
  EXPECT_EQ(Texts(spooler.Pages[0]), (Lines{"GH", "Anna", "GF", "Anna", "7,00", "GH", "Bernd", "GF", "Bernd", "5,00",
                                            "GH", "Carla", "GF", "Carla", "3,00", "RF", "Carla", "15,00"}));
  // With no order taken, the report footer shows no customer either.
  report->SetSelection("MENGE > 100");
  RecordingSpooler none(&printer_);
  ASSERT_EQ(report->Print(&source, &engine, none), 0);
  ASSERT_EQ(none.Pages.size(), 1u);
  EXPECT_EQ(Texts(none.Pages[0]), (Lines{"RF", "", "0,00"}));

  // Over the customers each order is a record of its own: the look at the
  // next one steps through the customer's orders, or on to the next
  // customer, and the footer still shows the group's last order.
  auto perCustomer = MakeReport({{4, 0, ""},
                                 {3, 0, ""},
                                 {1, 50, "GH", "NAME"},
                                 {0, 50, ""},
                                 {1, 50, "GF", nullptr, 1700, {"NAME", "BESTELL.MENGE", "Sum[1](BESTELL.MENGE)"}},
                                 {2, 50, "RF", nullptr, 1700, {"NAME", "BESTELL.MENGE", "Sum(BESTELL.MENGE)"}},
                                 {5, 0, ""}});
  perCustomer->GetModel()->PageAt(3)->InsertElement(
      -1, new forms::TExpressionElement(nullptr, 0, TRect{700, 0, 1000, 40}, "BESTELL.MENGE"));
  RecordingSpooler ordersOf(&printer_);
  dataviews::TZetReportSource customerSource(customers);
  ASSERT_EQ(perCustomer->Print(&customerSource, &engine, ordersOf), 0);
  ASSERT_EQ(ordersOf.Pages.size(), 1u);
  EXPECT_EQ(Texts(ordersOf.Pages[0]),
            (Lines{"GH", "Anna", "3,00", "Anna", "4,00", "GF", "Anna", "4,00", "7,00", "GH", "Bernd", "5,00", "GF",
                   "Bernd", "5,00", "5,00", "GH", "Carla", "1,00", "Carla", "2,00", "GF", "Carla", "2,00", "3,00",
                   "RF", "Carla", "2,00", "15,00"}));
}

// A preview's page view that keeps the bytes of each page shown and answers
// from a script (-3 next, -2 previous, 0 close).
class ScriptedView : public TSpoolPageView {
 public:
  explicit ScriptedView(std::vector<int> answers) : answers_(std::move(answers)) {}
  int ShowPage(win::wmf::HMETAFILE metafile, int page, bool) override {
    const std::vector<uint8_t>* bits = win::wmf::GetMetaFileBits(metafile);
    Shown.push_back({page, bits ? *bits : std::vector<uint8_t>{}});
    const size_t at = Shown.size() - 1;
    return at < answers_.size() ? answers_[at] : 0;
  }
  void SetPaperSize(int, int) override {}
  void SetPageSize(int, int) override {}
  std::vector<std::pair<int, std::vector<uint8_t>>> Shown;

 private:
  std::vector<int> answers_;
};

// Going back in the preview runs the report again from its start: the
// earlier page comes out as it was, its footers with the same records and
// totals (the statistic functions start again with the run).
TEST_F(ReportRunTest, APreviewRerunShowsAnEarlierPageAsItWas) {
  Add({{"a", 1, 1}, {"a", 2, 1}, {"b", 2, 1}, {"b", 3, 2}, {"c", 3, 2}, {"c", 4, 2}, {"d", 4, 2}});
  auto report = MakeReport({{4, 0, ""},
                            {3, 0, ""},
                            {1, 50, "GH1", "PREIS"},
                            {1, 50, "GH2", "NAME"},
                            {0, 700, "D"},
                            {1, 50, "GF2", nullptr, 1700, {"NAME", "Sum[2](MENGE)"}},
                            {1, 50, "GF1", nullptr, 1700, {"NAME", "Count[1](NAME)"}},
                            {2, 50, "RF", nullptr, 1700, {"Count(NAME)", "Sum(MENGE)"}},
                            {5, 0, ""}});
  TReportListener engine;
  RecordingSpooler pages(&printer_);
  ASSERT_EQ(Run(*report, pages, &engine), 0);
  ASSERT_EQ(pages.Pages.size(), 3u);
  EXPECT_EQ(Texts(pages.Pages[1]),
            (Lines{"D", "b", "GF2", "b", "3,00", "GH2", "D", "c", "D", "c", "GF2", "c", "7,00", "GH2"}));
  EXPECT_EQ(Texts(pages.Pages[2]), (Lines{"D", "d", "GF2", "d", "4,00", "GF1", "d", "4,00", "RF", "7,00", "19,00"}));

  // Pages 1, 2, 3, back to 2 (the run starts again), then closed.
  ScriptedView view({-3, -3, -2, 0});
  TWndSpooler preview("Posten", view, &printer_);
  int runs = 0;
  do {
    preview.RestartRequest = 0;
    ASSERT_EQ(Run(*report, preview, &engine), 0);
  } while (preview.RestartRequest && ++runs < 3);
  ASSERT_EQ(view.Shown.size(), 4u);
  EXPECT_EQ(view.Shown[3].first, 2);
  EXPECT_FALSE(view.Shown[1].second.empty());
  EXPECT_EQ(view.Shown[3].second, view.Shown[1].second);
}

// No record meets the selection: report header, then report footer.
TEST_F(ReportRunTest, EmptySelectionPrintsHeaderThenFooter) {
  Add({{"a", 1, 1}, {"b", 2, 1}});
  auto report = MakeReport({{4, 50, "PH"},
                            {3, 50, "RH"},
                            {1, 50, "GH1", "NAME"},
                            {0, 50, "D"},
                            {1, 50, "GF1"},
                            {2, 50, "RF"},
                            {5, 50, "PF"}});
  report->SetSelection("MENGE > 5");
  RecordingSpooler spooler(&printer_);
  ASSERT_EQ(Run(*report, spooler), 0);
  ASSERT_EQ(spooler.Pages.size(), 1u);
  EXPECT_EQ(spooler.Pages[0], (Lines{"0,0 RH", "0,50 RF", "0,2920 PF"}));

  // With a selection that some records meet, only they print; here into a
  // text document through the stream spooler.
  report->SetSelection("MENGE > 1");
  RecordingSpooler some(&printer_);
  ASSERT_EQ(Run(*report, some), 0);
  EXPECT_EQ(Texts(some.Pages[0]), (Lines{"RH", "GH1", "D", "b", "GF1", "RF", "PF"}));
  kxobject::TMemStream document(0, 1024);
  TStreamSpooler text("Posten", &document, kStreamWindowsText, &printer_);
  ASSERT_EQ(Run(*report, text), 0);
  const std::string written(reinterpret_cast<const char*>(document.Block->Data), size_t(document.Size));
  for (const char* part : {"RH", "GH1", "D", "b", "GF1", "RF", "PF"})
    EXPECT_NE(written.find(part), std::string::npos) << part;
  EXPECT_EQ(written.find("a"), std::string::npos);
}

// A source whose step number cut (0 the first record's search, then the
// steps by MoveBy, the looks at the next record among them) answers as the
// engine answers a step that another program's change of the table cut
// short.
class TCutShortReportSource : public dataviews::TZetReportSource {
 public:
  TCutShortReportSource(int32_t relation, int cut) : dataviews::TZetReportSource(relation), cut_(cut) {}
  int32_t MoveTo(int32_t position) override {
    return cut_ == 0 ? dataviews::kStepCutShort : dataviews::TZetReportSource::MoveTo(position);
  }
  int32_t MoveBy(int32_t count) override {
    return ++steps_ == cut_ ? dataviews::kStepCutShort : dataviews::TZetReportSource::MoveBy(count);
  }

 private:
  int cut_;
  int steps_ = 0;
};

// A step over the data cut short is not the end of the data: the run ends
// there and answers -5, wherever the step was cut (the search for the
// first record, a look at the next record, the move onto it); the end
// itself stays a run that printed.
TEST_F(ReportRunTest, AStepCutShortByAnotherProgramFailsTheRun) {
  Add({{"a", 1, 1}, {"b", 2, 1}, {"c", 3, 1}});
  auto report = MakeReport({{3, 50, "RH"}, {0, 50, "D"}, {2, 50, "RF"}});
  for (const int cut : {0, 1, 2, 4, 99}) {
    SCOPED_TRACE(cut);
    RecordingSpooler spooler(&printer_);
    TCutShortReportSource source(relation_, cut);
    EXPECT_EQ(report->Print(&source, nullptr, spooler), cut == 99 ? 0 : -5);
  }
}

// The report header stands on the first record the selection takes. With
// none, header and footer stand on no record: each field shows as the engine
// shows a field never set (texts empty), through expressions and data fields
// alike, and totals and counts are 0; the record the search for one ended on
// never shows.
TEST_F(ReportRunTest, WithoutARecordHeaderAndFooterFieldsAreEmpty) {
  Add({{"a", 1, 1}});
  const int32_t c = ZetTableCreate(relation_);
  ASSERT_EQ(ZetTableAppend(c), 0);
  ASSERT_EQ(ZetTableSetStr(c, "NAME", "leer"), 0);  // MENGE never set
  ASSERT_EQ(ZetTableAppendConfirm(c), 0);
  ZetTableDelete(c);
  Add({{"b", 2, 1}});
  const std::vector<const char*> shows = {"NAME", "MENGE", "Count(NAME)", "Sum(MENGE)"};
  auto report = MakeReport({{4, 0, ""},
                            {3, 50, "RH", nullptr, 1700, shows},
                            {1, 50, "GH1", "NAME"},
                            {0, 50, "D"},
                            {1, 50, "GF1"},
                            {2, 50, "RF", nullptr, 1700, shows},
                            {5, 0, ""}});
  for (const int section : {1, 5}) {
    auto* name = new forms::TInputField(nullptr, 0, forms::dtText, TRect{1300, 0, 1600, 40}, "NAME");
    name->SetStaticOutput(1);
    report->GetModel()->PageAt(section)->InsertElement(-1, name);
  }
  const auto texts = [&](const char* selection) {
    report->SetSelection(selection);
    RecordingSpooler spooler(&printer_);
    TReportListener engine;
    EXPECT_EQ(Run(*report, spooler, &engine), 0);
    EXPECT_EQ(spooler.Pages.size(), 1u);
    std::string all;
    for (const std::string& text : Texts(spooler.Pages.at(0))) all += "|" + text;
    return all;
  };
  // How the engine shows the number never set.
  const std::string leer = texts("NAME = 'leer'");
  const size_t from = leer.find("|leer|") + 6;
  const std::string unset = leer.substr(from, leer.find('|', from) - from);
  EXPECT_EQ(leer.substr(0, 9), "|RH|leer|");

  EXPECT_EQ(texts("MENGE > 1"), "|RH|b|2,00|0,00|0,00|b|GH1|D|b|GF1|RF|b|2,00|1,00|2,00|b");
  EXPECT_EQ(texts("MENGE > 5"), "|RH||" + unset + "|0,00|0,00||RF||" + unset + "|0,00|0,00|");
  EXPECT_EQ(texts("NAME = 'nobody'"), "|RH||" + unset + "|0,00|0,00||RF||" + unset + "|0,00|0,00|");
}

// An output file that cannot be created ends the run with -1, whether the
// document is one stream or a file per page, and nothing is written.
TEST_F(ReportRunTest, AnOutputFileThatCannotBeCreatedEndsTheRun) {
  Add({{"a", 1, 1}});
  auto report = MakeReport({{4, 0, ""}, {3, 50, "RH"}, {0, 50, "D"}, {2, 50, "RF"}, {5, 0, ""}});
  const std::string missing = (dir_ / "kein" / "liste.htm").string();
  for (const int format : {kStreamWindowsText, kStreamDosText, kStreamHtml, kStreamWml}) {
    TStreamSpooler spooler("Liste", missing.c_str(), format, &printer_);
    EXPECT_EQ(Run(*report, spooler), -1) << format;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "kein"));
}

// A disk that fills while the document is written (here: a limit on the
// size of a file): the run fails, and neither the named file nor a page
// file is left behind to look like the whole document, in every format
// and on the PDF printer. With room the same run writes its files.
TEST_F(ReportRunTest, ADocumentTheDiskCannotHoldFailsAndLeavesNoFile) {
  std::vector<Row> rows;
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i) names.push_back("Kunde Nummer " + std::to_string(i));
  for (const std::string& name : names) rows.push_back({name.c_str(), 1, 1});
  Add(rows);
  auto report = MakeReport({{4, 50, "PH"}, {3, 50, "RH"}, {0, 50, "D"}, {2, 50, "RF"}, {5, 50, "PF"}});
  // Writes beyond kRoom bytes of a file fail (EFBIG) while a FullDisk lives.
  constexpr rlim_t kRoom = 1000;
  struct FullDisk {
    rlimit was{};
    void (*handler)(int);
    FullDisk() : handler(std::signal(SIGXFSZ, SIG_IGN)) {
      getrlimit(RLIMIT_FSIZE, &was);
      rlimit small = was;
      small.rlim_cur = 1000;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FullDisk() {
      setrlimit(RLIMIT_FSIZE, &was);
      std::signal(SIGXFSZ, handler);
    }
  };
  const auto files = [this] {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      if (entry.path().filename().string().rfind("liste", 0) == 0) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    return left;
  };
  const struct {
    int format;  // -1: the PDF printer
    const char* name;
  } cases[] = {{kStreamWindowsText, "liste.txt"}, {kStreamDosText, "liste.txt"}, {kStreamHtml, "liste.htm"},
               {kStreamWml, "liste.wml"},         {-1, "liste.pdf"}};
  for (const auto& c : cases) {
    const std::string name = (dir_ / c.name).string();
    const auto run = [&] {
      if (c.format < 0) {
        TPrtSpooler spooler("Liste", name.c_str(), &pdf_);
        return Run(*report, spooler);
      }
      TStreamSpooler spooler("Liste", name.c_str(), c.format, &printer_);
      return Run(*report, spooler);
    };
    {
      FullDisk full;
      EXPECT_EQ(run(), -1) << c.name;
    }
    EXPECT_EQ(files(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(run(), 0) << c.name;
    EXPECT_TRUE(std::filesystem::exists(name)) << c.name;
    EXPECT_GT(std::filesystem::file_size(name), kRoom) << c.name;
    for (const std::string& file : files()) std::filesystem::remove(dir_ / file);
  }
  // A page file that cannot be made after the first (a folder of its name
  // stands there) ends the run the same way.
  std::filesystem::create_directory(dir_ / "liste2.htm");
  TStreamSpooler spooler("Liste", (dir_ / "liste.htm").c_str(), kStreamHtml, &printer_);
  EXPECT_EQ(Run(*report, spooler), -1);
  EXPECT_EQ(files(), std::vector<std::string>{"liste2.htm"});
}

// Output names with blanks and umlauts (the runtime's Windows-1252) reach
// the file system as the user wrote them, in every format and on the PDF
// printer; a longer file of that name is replaced whole.
TEST_F(ReportRunTest, OutputNamesWithBlanksAndUmlautsReplaceTheFileOfThatName) {
  Add({{"a", 1, 1}, {"b", 2, 2}});
  auto report = MakeReport({{4, 50, "PH"}, {3, 50, "RH"}, {0, 50, "D"}, {2, 50, "RF"}, {5, 50, "PF"}});
  const std::filesystem::path folder = dir_ / "Gr\xC3\xB6\xC3\x9F" "e Ordner";  // UTF-8 on the disk
  std::filesystem::create_directories(folder);
  const std::string named = dir_.string() + "/Gr\xF6\xDF" "e Ordner/Kunden \xDC" "bersicht";  // as the runtime names it
  const std::string onDisk = (folder / "Kunden \xC3\x9C" "bersicht").string();
  const struct {
    int format;  // -1: the PDF printer
    const char* extension;
    const char* shows;  // what the document's start holds
  } cases[] = {{kStreamWindowsText, ".txt", "RH"}, {kStreamHtml, ".htm", "<HTML>"}, {kStreamWml, ".wml", "<wml>"},
               {-1, ".pdf", "%PDF"}};
  for (const auto& c : cases) {
    std::ofstream(onDisk + c.extension, std::ios::binary) << std::string(200000, 'X');
    const std::string name = named + c.extension;
    int32_t result;
    if (c.format < 0) {
      TPrtSpooler spooler("Liste", name.c_str(), &pdf_);
      result = Run(*report, spooler);
    } else {
      TStreamSpooler spooler("Liste", name.c_str(), c.format, &printer_);
      result = Run(*report, spooler);
    }
    EXPECT_EQ(result, 0) << c.extension;
    std::ifstream in(onDisk + c.extension, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find(c.shows), std::string::npos) << c.extension;
    EXPECT_EQ(written.find("XXXX"), std::string::npos) << c.extension;
  }
}

// Details of 1000 on A4 with a page footer of 100: two a page. The page
// header stands on every page but the first; the last page is flagged; the
// spooler's answers on page 2 decide how the run ends.
TEST_F(ReportRunTest, PagesAndEndOfPageAnswers) {
  Add({{"r1", 1, 1}, {"r2", 1, 1}, {"r3", 1, 1}, {"r4", 1, 1}, {"r5", 1, 1}, {"r6", 1, 1}, {"r7", 1, 1}});
  auto report = MakeReport({{4, 100, "PH"}, {3, 100, "RH"}, {0, 1000, "D"}, {2, 100, "RF"}, {5, 100, "PF"}});
  RecordingSpooler spooler(&printer_);
  Listener listener;
  ASSERT_EQ(Run(*report, spooler, &listener), 0);
  ASSERT_EQ(spooler.Pages.size(), 4u);
  EXPECT_EQ(spooler.Pages[0],
            (Lines{"0,0 RH", "0,100 D", "305,105 r1", "0,1100 D", "305,1105 r2", "0,2870 PF"}));
  EXPECT_EQ(spooler.Pages[1],
            (Lines{"0,0 PH", "0,100 D", "305,105 r3", "0,1100 D", "305,1105 r4", "0,2870 PF"}));
  EXPECT_EQ(Texts(spooler.Pages[3]), (Lines{"PH", "D", "r7", "RF", "PF"}));
  EXPECT_EQ(spooler.Codes, (std::vector<int>{0, 0, 0, 1}));
  // A record is told once, also when its section waits for the next page.
  EXPECT_EQ(listener.Calls,
            "start 1, record, record, record, page, record, record, page, record, record, page, page");

  const struct {
    int16_t code;
    int32_t result;
    size_t pages;
  } answers[] = {{1, 0, 4}, {-3, 0, 2}, {-4, -1, 2}, {-5, -1, 2}};
  for (const auto& a : answers) {
    RecordingSpooler failing(&printer_);
    failing.FailAt = 2;
    failing.FailCode = a.code;
    EXPECT_EQ(Run(*report, failing), a.result) << a.code;
    EXPECT_EQ(failing.Pages.size(), a.pages) << a.code;
  }
  RecordingSpooler refusing(&printer_);
  refusing.RefuseAt = 3;
  EXPECT_EQ(Run(*report, refusing), -1);
  EXPECT_EQ(refusing.Pages.size(), 2u);
}

// The pages are the printer's: a portrait report printed on a printer set
// up in landscape breaks its pages at the landscape height, every record
// shows once, the page footer stands at the paper's bottom and nothing lies
// below it; in portrait the same report takes the portrait height.
TEST_F(ReportRunTest, PagesBreakAtThePrintersPaperHeight) {
  std::vector<std::string> names;
  for (int i = 1; i <= 30; ++i) names.push_back("r" + std::to_string(i));
  std::vector<Row> rows;
  for (const std::string& name : names) rows.push_back({name.c_str(), 1, 1});
  Add(rows);
  auto report = MakeReport({{4, 100, "PH"}, {3, 100, "RH"}, {0, 200, "D"}, {2, 100, "RF"}, {5, 100, "PF"}});
  ASSERT_EQ(report->Orientation, 1);
  const struct {
    int orientation, width, height;
    std::vector<size_t> records;  // per page
  } cases[] = {{1, 2100, 2970, {13, 13, 4}}, {2, 2970, 2100, {9, 9, 9, 3}}};
  for (const auto& c : cases) {
    printer_.SetOrientation(c.orientation);
    int code = 0, width = 0, height = 0;
    printer_.GetPaperSize(code, width, height);
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, c.height);
    RecordingSpooler spooler(&printer_);
    ASSERT_EQ(Run(*report, spooler), 0) << c.orientation;
    ASSERT_EQ(spooler.Pages.size(), c.records.size()) << c.orientation;
    std::map<std::string, int> seen;
    for (size_t p = 0; p < spooler.Pages.size(); ++p) {
      const Lines& page = spooler.Pages[p];
      EXPECT_EQ(page.back(), "0," + std::to_string(c.height - 100) + " PF") << c.orientation << " page " << p + 1;
      size_t records = 0;
      for (const std::string& line : page) {
        EXPECT_LT(std::stoi(line.substr(line.find(',') + 1)), c.height) << c.orientation << " " << line;
        const std::string text = line.substr(line.find(' ') + 1);
        if (text[0] == 'r') ++records, ++seen[text];
      }
      EXPECT_EQ(records, c.records[p]) << c.orientation << " page " << p + 1;
    }
    EXPECT_EQ(seen.size(), names.size()) << c.orientation;
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << c.orientation << " " << name;
  }
}

// Order 2 with three columns of 700: details side by side, then the next
// row; the report header takes a row of its own. Sizes beyond 16 bits and
// a column count of 0 place the same way.
TEST_F(ReportRunTest, AcrossThenDown) {
  Add({{"r1", 1, 1}, {"r2", 1, 1}, {"r3", 1, 1}, {"r4", 1, 1}});
  const struct {
    int header, width, columns, paperWidth, rowGap;
    Lines page;
  } cases[] = {
      {100, 700, 3, 2100, 10,
       {"0,0 RH", "0,100 D", "305,105 r1", "700,100 D", "1005,105 r2", "1400,100 D", "1705,105 r3", "0,310 D",
        "305,315 r4"}},
      {0, 20000, 0, 50000, 0,
       {"0,0 D", "305,5 r1", "20000,0 D", "20305,5 r2", "0,200 D", "305,205 r3", "20000,200 D", "20305,205 r4"}},
  };
  for (const auto& c : cases) {
    auto report =
        MakeReport({{4, 0, ""}, {3, c.header, "RH"}, {0, 200, "D", nullptr, c.width}, {2, 0, ""}, {5, 0, ""}});
    report->SetPrintingOrder(2);
    report->SetColumns(uint16_t(c.columns));
    report->RowGap = c.rowGap;
    RecordingSpooler spooler(&printer_);
    spooler.Paper = TSize{c.paperWidth, 2970};
    ASSERT_EQ(Run(*report, spooler), 0);
    EXPECT_EQ(spooler.Pages[0], c.page) << c.width;
  }
}

// Order 1 with two columns: a column is filled to the bottom, then the next.
TEST_F(ReportRunTest, DownThenAcross) {
  Add({{"r1", 1, 1}, {"r2", 1, 1}, {"r3", 1, 1}, {"r4", 1, 1}, {"r5", 1, 1}});
  auto report = MakeReport({{4, 0, ""}, {3, 0, ""}, {0, 1400, "D"}, {2, 0, ""}, {5, 0, ""}});
  report->SetColumns(2);
  report->ColumnGap = 100;
  RecordingSpooler spooler(&printer_);
  ASSERT_EQ(Run(*report, spooler), 0);
  ASSERT_EQ(spooler.Pages.size(), 2u);
  EXPECT_EQ(Texts(spooler.Pages[0]).size(), 8u);
  EXPECT_EQ(spooler.Pages[0][4], "1100,0 D");  // column width (2100 + 100) / 2 - 100
  EXPECT_EQ(spooler.Pages[1], (Lines{"0,0 D", "305,5 r5"}));
}

// A memo longer than a page goes on over the following pages and the run
// ends; an element taller than the page ends the run with -3 at once.
TEST_F(ReportRunTest, OversizedSectionsEnd) {
  std::string memo;
  for (int i = 0; i < 200; ++i) memo += "Zeile " + std::to_string(i) + "\r\n";
  Add({{"r1", 1, 1, memo}});
  auto report = MakeReport({{4, 0, ""}, {3, 0, ""}, {0, 100, ""}, {2, 100, "RF"}, {5, 0, ""}});
  auto* notiz = new forms::TMemoField(nullptr, TRect{0, 50, 1000, 100}, "NOTIZ");
  notiz->SetStaticOutput(1);
  report->GetModel()->PageAt(2)->InsertElement(-1, notiz);
  RecordingSpooler spooler(&printer_);
  ASSERT_EQ(Run(*report, spooler), 0);
  ASSERT_GE(spooler.Pages.size(), 2u);
  EXPECT_EQ(Texts(spooler.Pages.back()).back(), "RF");

  auto tall = MakeReport({{4, 0, ""}, {3, 0, ""}, {0, 100, ""}, {2, 0, ""}, {5, 0, ""}});
  tall->GetModel()->PageAt(2)->InsertElement(-1, new forms::TLabelElement(nullptr, 0, TRect{0, 0, 100, 4000}, "X"));
  RecordingSpooler tallSpooler(&printer_);
  EXPECT_EQ(Run(*tall, tallSpooler), -3);
  EXPECT_EQ(tallSpooler.Pages.size(), 1u);
}

// A stored memo that the source cannot read while the run prints its record
// (another program rewrote the record meanwhile) is never printed as an
// empty memo: the page that holds it is not given out and the run ends as
// one cut short (-5, the engine's error says why); the pages before it stand.
TEST_F(ReportRunTest, AMemoTheSourceCannotReadEndsTheRunNeverPrintsItEmpty) {
  class TUnreadableSource : public dataviews::TZetReportSource {
   public:
    using TZetReportSource::TZetReportSource;
    std::unique_ptr<TFormattedText> GetMemoText(const char* name) override {
      char value[32] = {};
      GetFieldText("NAME", value, sizeof value - 1);
      return std::strcmp(value, "r3") == 0 ? nullptr : TZetReportSource::GetMemoText(name);
    }
  };
  Add({{"r1", 1, 1, "eins"}, {"r2", 1, 1, "zwei"}, {"r3", 1, 1, "drei"}, {"r4", 1, 1, "vier"}});
  for (const int16_t running : {1, 0}) {
    SCOPED_TRACE(running);
    auto report = MakeReport({{4, 0, ""}, {3, 0, ""}, {0, 1000, "D"}, {2, 100, "RF"}, {5, 0, ""}});
    auto* notiz = new forms::TMemoField(nullptr, TRect{0, 50, 1000, 100}, "NOTIZ");
    notiz->SetStaticOutput(running);
    report->GetModel()->PageAt(2)->InsertElement(-1, notiz);
    RecordingSpooler spooler(&printer_);
    TUnreadableSource source(relation_);
    EXPECT_EQ(report->Print(&source, nullptr, spooler), -5);
    ASSERT_EQ(spooler.Codes.size(), 2u);
    EXPECT_EQ(spooler.Codes[0], 0);   // r1, r2: given out
    EXPECT_EQ(spooler.Codes[1], -1);  // r3's page: dropped
    Lines names;
    for (const std::string& text : Texts(spooler.Pages[0]))
      if (text[0] == 'r') names.push_back(text);
    EXPECT_EQ(names, (Lines{"r1", "r2"}));
  }
}

// As WML the pages of a report are decks, one file a page named as HTML
// pages are, each one well-formed XML document.
TEST_F(ReportRunTest, AsWmlEveryPageIsADeckOfItsOwn) {
  Add({{"r1", 1, 1}, {"r2", 1, 1}, {"r3", 1, 1}, {"r4", 1, 1}, {"r5", 1, 1}});
  auto report = MakeReport({{4, 100, "PH"}, {3, 100, "RH"}, {0, 1000, "D"}, {2, 100, "RF"}, {5, 100, "PF"}});
  const std::string name = (dir_ / "posten.wml").string();
  TStreamSpooler spooler("Posten", name.c_str(), kStreamWml, &printer_);
  ASSERT_EQ(Run(*report, spooler), 0);
  ASSERT_EQ(spooler.PageCount, 3);
  const auto read = [](const std::string& file) {
    std::string deck;
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
      char buffer[4096];
      while (size_t n = std::fread(buffer, 1, sizeof buffer, f)) deck.append(buffer, n);
      std::fclose(f);
    }
    return deck;
  };
  for (int page = 1; page <= 3; ++page) {
    const std::string file = PageFileName(name, page);
    EXPECT_EQ(file, (dir_ / ("posten" + std::to_string(page) + ".wml")).string());
    const std::string deck = read(file);
    EXPECT_NE(deck.find("r" + std::to_string(2 * page - 1)), std::string::npos) << file;
    EXPECT_TRUE(markuptest::WellFormed(deck)) << file;
  }
  EXPECT_FALSE(std::filesystem::exists(PageFileName(name, 4)));
  EXPECT_EQ(read(name), read(PageFileName(name, 1)));  // the name given holds the first deck
}

// Printed on "QMK PDF" into a file, the report is a PDF whose text reads
// as it was laid out: report header, each group's heading, its records and
// its footer with the group's sum, the report footer with the grand total
// and the count, all as the table's own rows add up; its first page looks
// as it did.
TEST_F(ReportRunTest, PrintedOnThePdfPrinterTheReportReadsInOrder) {
  if (!HasPoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  const std::vector<Row> rows = {{"Anna", 3, 1},  {"Anna", 4, 1},  {"Bernd", 5, 1},
                                 {"Carla", 1, 1}, {"Carla", 2, 1}, {"Carla", 6, 1}};
  Add(rows);
  // Sums and counts print with two decimals.
  const auto Amount = [](int value) { return std::to_string(value) + ",00"; };
  Lines expected{"Postenliste"};
  int groupSum = 0, total = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string name = rows[i].name;
    if (i == 0 || name != rows[i - 1].name) expected.push_back("Gruppe " + name);
    expected.push_back("Posten " + name + " " + std::to_string(rows[i].menge));
    groupSum += rows[i].menge;
    total += rows[i].menge;
    if (i + 1 == rows.size() || name != rows[i + 1].name) {
      expected.push_back("Summe " + name + " " + Amount(groupSum));
      groupSum = 0;
    }
  }
  expected.push_back("Gesamt " + Amount(total) + " " + Amount(int(rows.size())));
  expected.push_back("Ende");
  auto report = MakeReport({{4, 80, "Seite"},
                            {3, 120, "Postenliste"},
                            {1, 80, "Gruppe", "NAME"},
                            {0, 60, "Posten"},
                            {1, 80, "Summe"},
                            {2, 100, "Gesamt"},
                            {5, 80, "Ende"}});
  forms::TZetMask& model = *report->GetModel();
  // A field of a section at x.
  const auto field = [&model](int section, int x, const char* name) {
    auto* f = new forms::TInputField(nullptr, 0, forms::dtText, TRect{x, 0, x + 300, 40}, name);
    f->SetStaticOutput(1);
    model.PageAt(section)->InsertElement(-1, f);
  };
  field(2, 300, "NAME");  // the detail shows NAME already
  field(3, 700, "MENGE");
  const auto expression = [&model](int section, int x, const char* text) {
    model.PageAt(section)->InsertElement(-1, new forms::TExpressionElement(nullptr, 0, TRect{x, 0, x + 300, 40}, text));
  };
  field(4, 300, "NAME");
  expression(4, 700, "Sum[1](MENGE)");
  expression(5, 300, "Sum(MENGE)");
  expression(5, 700, "Count(NAME)");

  const bool previousFont = platform::fonts::TestFontOn();
  platform::fonts::SetTestFont(false);  // real glyphs, which pdftotext reads
  const std::string pdf = (dir_ / "posten.pdf").string();
  {
    TPrtSpooler spooler("Posten", pdf.c_str(), &pdf_);
    ASSERT_TRUE(spooler.Ready());
    TReportListener engine;  // the engine's statistic functions
    EXPECT_EQ(Run(*report, spooler, &engine), 0);
  }
  platform::fonts::SetTestFont(previousFont);
  ASSERT_TRUE(std::filesystem::exists(pdf));

  const std::string text = PdfText(pdf);
  const Lines lines = WordLines(text);
  EXPECT_EQ(lines, expected) << text;

  // The first page at 50 dpi; real fonts differ a little between systems.
  const std::string png = (dir_ / "seite").string();
  ASSERT_EQ(std::system(("pdftoppm -r 50 -f 1 -l 1 -singlefile -png '" + pdf + "' '" + png + "'").c_str()), 0);
  const auto page = win::ReadPng(png + ".png");
  ASSERT_TRUE(page);
  EXPECT_TRUE(zettest::MatchesGolden(*page, std::string(ZET_REPORTS_TESTS_DIR) + "/goldens/report_pdf_page1.png", 64,
                                     0.01));
}

// A printer that leaves a border unprinted ("QMK PDF": 4 mm at each edge)
// moves the report's margins out to it, for every spooler on it: nothing is
// laid out where the printer cannot print; wider margins stay as they are.
TEST_F(ReportRunTest, EverythingLiesWithinThePrintersPrintableArea) {
  Add({{"a", 1, 1}});
  auto report = MakeReport({{4, 50, "PH"}, {3, 50, "RH"}, {0, 50, "D"}, {2, 50, "RF"}, {5, 50, "PF"}});
  const struct {
    kxobject::TKxPrinter* printer;
    int margin;
    Lines page;
  } cases[] = {{&pdf_, 0, {"40,40 RH", "40,90 D", "345,95 a", "40,140 RF", "40,2880 PF"}},
               {&pdf_, 150, {"150,150 RH", "150,200 D", "455,205 a", "150,250 RF", "150,2770 PF"}},
               {&printer_, 0, {"0,0 RH", "0,50 D", "305,55 a", "0,100 RF", "0,2920 PF"}}};
  for (const auto& c : cases) {
    report->MarginLeft = report->MarginTop = report->MarginRight = report->MarginBottom = c.margin;
    RecordingSpooler spooler(c.printer);
    ASSERT_EQ(Run(*report, spooler), 0) << c.margin;
    ASSERT_EQ(spooler.Pages.size(), 1u) << c.margin;
    EXPECT_EQ(spooler.Pages[0], c.page) << c.margin;
  }
}

// Where a page of one rendering has ink that the other has nowhere near (in
// the 8 x 8 block or the blocks around it): the blocks of page a that
// differ from b, as "x,y".
std::vector<std::string> InkApart(const win::Bitmap& a, const win::Bitmap& b) {
  constexpr int kBlock = 8;
  const int columns = (std::min(a.Width(), b.Width()) + kBlock - 1) / kBlock;
  const int rows = (std::min(a.Height(), b.Height()) + kBlock - 1) / kBlock;
  const auto inked = [&](const win::Bitmap& page) {
    std::vector<bool> ink(size_t(columns * rows), false);
    for (int y = 0; y < std::min(page.Height(), rows * kBlock); ++y)
      for (int x = 0; x < std::min(page.Width(), columns * kBlock); ++x) {
        const uint32_t p = page.Get(x, y);
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 160) ink[size_t(y / kBlock * columns + x / kBlock)] = true;
      }
    return ink;
  };
  const std::vector<bool> inkA = inked(a), inkB = inked(b);
  const auto near = [&](const std::vector<bool>& ink, int bx, int by) {
    for (int y = std::max(0, by - 1); y <= std::min(rows - 1, by + 1); ++y)
      for (int x = std::max(0, bx - 1); x <= std::min(columns - 1, bx + 1); ++x)
        if (ink[size_t(y * columns + x)]) return true;
    return false;
  };
  std::vector<std::string> apart;
  for (int by = 0; by < rows; ++by)
    for (int bx = 0; bx < columns; ++bx)
      if ((inkA[size_t(by * columns + bx)] && !near(inkB, bx, by)) ||
          (inkB[size_t(by * columns + bx)] && !near(inkA, bx, by)))
        apart.push_back(std::to_string(bx * kBlock) + "," + std::to_string(by * kBlock));
  return apart;
}

// A report of several pages with its first column at the left margin and its
// last near the right one, printed to PDF on "QMK PDF", written as text and
// shown in the preview on the same printer: pdftotext reads the PDF as the
// text document reads, line by line; every page but the first has its page
// header, and every record its first and last column; each PDF page at
// 50 dpi has its ink where the preview's page has it.
TEST_F(ReportRunTest, PrintedToPdfTheReportShowsWhatItsTextAndPreviewShow) {
  if (!HasPoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  std::vector<std::string> names;
  std::vector<Row> rows;
  for (int i = 1; i <= 100; ++i) names.push_back("Kunde" + std::to_string(i));
  for (int i = 0; i < 100; ++i) rows.push_back({names[size_t(i)].c_str(), i + 1, 1000 + i + 1});
  Add(rows);
  auto report = MakeReport({{4, 60, "Seite"}, {3, 60, "Liste"}, {0, 60, ""}, {2, 60, "Ende"}, {5, 60, "Fuss"}});
  forms::TMaskPage& detail = *report->GetModel()->PageAt(2);
  detail.SetSize(2020, 60);
  for (const auto& [name, left] : {std::pair{"MENGE", 0}, std::pair{"PREIS", 1720}}) {
    auto* field = new forms::TInputField(nullptr, 0, forms::dtText, TRect{left, 0, left + 300, 40}, name);
    field->SetStaticOutput(1);
    field->SetFrameStyle(0);
    field->SetBounds(left, 0, left + 300, 40);
    detail.InsertElement(-1, field);
  }

  // Real glyphs, which pdftotext reads, until the test ends.
  struct RealFont {
    bool was = platform::fonts::TestFontOn();
    RealFont() { platform::fonts::SetTestFont(false); }
    ~RealFont() { platform::fonts::SetTestFont(was); }
  } realFont;
  const std::string pdf = (dir_ / "liste.pdf").string(), txt = (dir_ / "liste.txt").string();
  {
    TPrtSpooler spooler("Liste", pdf.c_str(), &pdf_);
    ASSERT_EQ(Run(*report, spooler), 0);
  }
  {
    TStreamSpooler spooler("Liste", txt.c_str(), kStreamWindowsText, &pdf_);
    ASSERT_EQ(Run(*report, spooler), 0);
  }
  ScriptedView view(std::vector<int>(10, -3));
  {
    TWndSpooler preview("Liste", view, &pdf_);
    ASSERT_EQ(Run(*report, preview), 0);
  }

  std::ifstream file(txt, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string read = PdfText(pdf);
  const Lines readLines = WordLines(read), writtenLines = WordLines(written);
  ASSERT_EQ(readLines.size(), writtenLines.size());
  for (size_t i = 0; i < readLines.size(); ++i) EXPECT_EQ(readLines[i], writtenLines[i]) << "line " << i + 1;

  std::vector<std::string> pages;
  for (size_t at = 0; at < read.size();) {
    const size_t end = std::min(read.find('\f', at), read.size());
    if (read.find_first_not_of(" \n", at) < end) pages.push_back(read.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(pages.size(), 3u);
  ASSERT_EQ(pages.size(), view.Shown.size());
  std::map<std::string, int> records;
  for (size_t p = 0; p < pages.size(); ++p) {
    const Lines lines = WordLines(pages[p]);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Seite"), p == 0 ? 0 : 1) << "page " << p + 1;
    EXPECT_EQ(lines.back(), "Fuss") << "page " << p + 1;
    for (const std::string& line : lines)
      if (line.find("Kunde") != std::string::npos) ++records[line];
  }
  ASSERT_EQ(records.size(), rows.size());
  for (const Row& row : rows) {  // each with its first (MENGE) and last column (PREIS)
    const std::string line = std::to_string(row.menge) + " " + row.name + " " + std::to_string(row.preis);
    EXPECT_EQ(records[line], 1) << line;
  }

  const std::string png = (dir_ / "liste").string();
  ASSERT_EQ(std::system(("pdftoppm -r 50 -png '" + pdf + "' '" + png + "'").c_str()), 0);
  for (size_t p = 0; p < view.Shown.size(); ++p) {
    const auto page = win::ReadPng(png + "-" + std::to_string(p + 1) + ".png");
    ASSERT_TRUE(page) << "page " << p + 1;
    // The preview's page drawn at the PDF page's size, as its page window
    // draws it.
    auto preview = win::Bitmap::Create(page->Width(), page->Height(), 32);
    preview->Fill(win::kWhite);
    win::Dc dc(preview);
    dc.SetMapMode(win::MM_ANISOTROPIC);
    dc.SetViewportExtEx(page->Width(), page->Height());
    dc.SetWindowExtEx(2100, 2970);
    dc.SetBkMode(win::TRANSPARENT);
    win::wmf::PlayMetaFile(dc, view.Shown[p].second);
    EXPECT_EQ(InkApart(*page, *preview), Lines{}) << "page " << p + 1;
  }
}

// A data field prints its value bare when its frame style is 0, and a frame
// style above 0 draws its frame (style 1: sunken, the grey edge above and to
// the left); a field lower than its font keeps the whole line of its text,
// descenders ("Krüger", "Rosenweg") included, in the preview and in the PDF
// alike. Both pages are goldens (the top of page 1 at 150 dpi).
TEST_F(ReportRunTest, AFieldPrintsItsFrameStyleAndTheWholeLineOfItsText) {
  if (!HasPoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  Add({{"Kr\xFCger", 1, 1}, {"Rosenweg", 2, 1}});
  auto* model = new forms::TZetMask(0, nullptr);
  for (const uint16_t kind : {forms::kPagePageHeader, forms::kPageReportHeader, forms::kPageStandard,
                              forms::kPageReportFooter, forms::kPagePageFooter}) {
    forms::TMaskPage* page = model->CreatePage(kind, false);
    page->SetKind(kind);
    page->SetSize(1700, kind == forms::kPageStandard ? 80 : 0);
    model->Insert(page);
  }
  // Bare and 30 high (below the font's cell); sunken (style 1) and 45 high.
  const struct {
    int16_t frame;
    TRect bounds;
  } fields[] = {{0, {0, 0, 600, 30}}, {1, {700, 0, 1300, 45}}};
  for (const auto& f : fields) {
    auto* field = new forms::TInputField(nullptr, 0, forms::dtText, f.bounds, "NAME");
    field->SetStaticOutput(1);
    field->SetFrameStyle(f.frame);
    field->SetBounds(f.bounds.left, f.bounds.top, f.bounds.right, f.bounds.bottom);
    model->PageAt(2)->InsertElement(-1, field);
  }
  TKxReport report(model);

  struct RealFont {
    bool was = platform::fonts::TestFontOn();
    RealFont() { platform::fonts::SetTestFont(false); }
    ~RealFont() { platform::fonts::SetTestFont(was); }
  } realFont;
  const std::string pdf = (dir_ / "felder.pdf").string();
  {
    TPrtSpooler spooler("Felder", pdf.c_str(), &pdf_);
    ASSERT_EQ(Run(report, spooler), 0);
  }
  ScriptedView view({-3});
  {
    TWndSpooler preview("Felder", view, &pdf_);
    ASSERT_EQ(Run(report, preview), 0);
  }
  ASSERT_EQ(view.Shown.size(), 1u);

  // The top of page 1 at 150 dpi (A4: 1240 x 1754 pixels).
  constexpr int kWidth = 1240, kHeight = 1754, kTop = 240;
  auto shown = win::Bitmap::Create(kWidth, kTop, 32);
  shown->Fill(win::kWhite);
  {
    win::Dc dc(shown);
    dc.SetMapMode(win::MM_ANISOTROPIC);
    dc.SetViewportExtEx(kWidth, kHeight);
    dc.SetWindowExtEx(2100, 2970);
    dc.SetBkMode(win::TRANSPARENT);
    win::wmf::PlayMetaFile(dc, view.Shown[0].second);
  }
  const std::string png = (dir_ / "felder").string();
  ASSERT_EQ(std::system(("pdftoppm -r 150 -f 1 -l 1 -x 0 -y 0 -W " + std::to_string(kWidth) + " -H " +
                         std::to_string(kTop) + " -singlefile -png '" + pdf + "' '" + png + "'")
                            .c_str()),
            0);
  const auto printed = win::ReadPng(png + ".png");
  ASSERT_TRUE(printed);

  // The first record stands at the printable area's top-left (4 mm in).
  const auto px = [](int units) { return units * kWidth / 2100; };
  const auto inked = [](const win::Bitmap& page, int left, int right, int top, int bottom) {
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) {
        const uint32_t p = page.Get(x, y);
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 160) return true;
      }
    return false;
  };
  for (const win::Bitmap* page : {shown.get(), printed.get()}) {
    const char* which = page == shown.get() ? "preview" : "PDF";
    // Below the bare field's bottom: the rest of its line, descenders too.
    EXPECT_TRUE(inked(*page, px(40), px(640), px(40 + 30) + 2, px(40 + 30) + 8)) << which;
    // No line above or left of the bare field; the sunken one's grey edge.
    EXPECT_FALSE(inked(*page, px(40), px(640), px(40) - 3, px(40) - 1)) << which;
    EXPECT_FALSE(inked(*page, px(40) - 3, px(40) - 1, px(40), px(70))) << which;
    EXPECT_TRUE(inked(*page, px(760), px(1320), px(40), px(40) + 1)) << which;
  }
  const std::string goldens = std::string(ZET_REPORTS_TESTS_DIR) + "/goldens/";
  EXPECT_TRUE(zettest::MatchesGolden(*shown, goldens + "field_frames_preview.png", 64, 0.01));
  EXPECT_TRUE(zettest::MatchesGolden(*printed, goldens + "field_frames_pdf.png", 64, 0.01));
}

}  // namespace


// Records as users keep them: umlauts and sharp s (Windows-1252), the
// characters mark-up escapes, an empty record, memos with blank lines and
// memos far longer than their field, one of them running over a page.
class AwkwardRecordsTest : public ReportRunTest {
 protected:
  void SetUp() override {
    ReportRunTest::SetUp();
    for (int i = 0; i < 600; ++i) words_ += "Wort" + std::to_string(i) + " ";
    for (int i = 0; i < 900; ++i) pieces_ += "Teil" + std::to_string(i) + " ";
    Add({{"M\xFCller Stra\xDF" "e", 1, 1, "Zeile eins\r\nZeile zwei <&\"'>\r\n\r\n\xC4nde"},
         {"<&\"'>", 2, 2, words_},
         {"", 3, 3, ""},
         {"Letzter", 4, 4, pieces_}});
    report_ = MakeReport({{4, 60, "Seite"}, {3, 60, "Liste"}, {0, 200, "D"}, {2, 60, "Schluss"}, {5, 60, "Fuss"}});
    auto* notiz = new forms::TMemoField(nullptr, TRect{0, 50, 1500, 200}, "NOTIZ");
    notiz->SetStaticOutput(1);
    report_->GetModel()->PageAt(2)->InsertElement(-1, notiz);
  }
  std::string words_, pieces_;
  std::unique_ptr<TKxReport> report_;
};

// What xmllint says of an HTML page: nothing when the page is sound.
std::string HtmlErrors(const std::string& file) {
  return CommandOutput("xmllint --html --noout --nonet '" + file + "' 2>&1");
}

// Printed on "QMK PDF" (as in the preview: drawn in the formats' fonts), a
// memo longer than its field pushes the records after it down instead of
// being drawn over by them, and a memo that runs over the page's end goes on
// with its next line on the next page: the PDF reads every record and every
// word of every memo once, in order.
TEST_F(AwkwardRecordsTest, OnThePdfPrinterLongMemosPrintWholeAndNothingOverlapsThem) {
  if (!HasPoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  int32_t answer = 0;
  int pages = 0;
  const std::string read = ReadOnPdf(*report_, "lang.pdf", answer, pages);
  EXPECT_EQ(answer, 0);
  EXPECT_GE(pages, 2);
  EXPECT_EQ(read, "Liste D M\xC3\xBCller Stra\xC3\x9F" "e Zeile eins Zeile zwei <&\"'> \xC3\x84nde D <&\"'> " + words_ +
                      "D D Letzter " + pieces_ + "Schluss ");
}

// Written as HTML the same records make pages that xmllint reads without
// a complaint: every format's FONT opens and closes inside its cell, and
// the values come escaped, umlauts as named characters.
TEST_F(AwkwardRecordsTest, AsHtmlThePageIsSoundMarkUp) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  const std::string name = (dir_ / "posten.htm").string();
  {
    TStreamSpooler spooler("Posten", name.c_str(), kStreamHtml, &printer_);
    ASSERT_EQ(Run(*report_, spooler), 0);
  }
  std::string pages;
  for (int n = 1; std::filesystem::exists(PageFileName(name, n)); ++n) {
    const std::string file = PageFileName(name, n);
    EXPECT_EQ(HtmlErrors(file), "") << file;
    std::ifstream in(file, std::ios::binary);
    pages.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (const char* value : {"M&uuml;ller Stra&szlig;e", "&lt;&amp;&quot;'&gt;", "Zeile eins<BR>", "&Auml;nde", "Wort599",
                            "Teil899"})
    EXPECT_NE(pages.find(value), std::string::npos) << value;
}

// As a WML deck, records whose fields are edits (not static output) show
// their values in the edits: a user who posts the deck back unchanged posts
// the record as it was, not empty fields.
TEST_F(AwkwardRecordsTest, AsWmlTheEditsHoldTheRecordsValues) {
  forms::TMaskPage& detail = *report_->GetModel()->PageAt(2);
  static_cast<forms::TInputField*>(detail.ElementAt(1))->SetStaticOutput(0);
  auto* menge = new forms::TInputField(nullptr, 0, forms::dtInteger, TRect{700, 0, 900, 40}, "MENGE");
  detail.InsertElement(-1, menge);
  const std::string name = (dir_ / "posten.wml").string();
  {
    TStreamSpooler spooler("Posten", name.c_str(), kStreamWml, &printer_);
    ASSERT_EQ(Run(*report_, spooler), 0);
  }
  std::string decks;
  for (int n = 1; std::filesystem::exists(PageFileName(name, n)); ++n) {
    std::ifstream in(PageFileName(name, n), std::ios::binary);
    const std::string deck((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(markuptest::WellFormed(deck)) << n;
    decks += deck;
  }
  for (const char* edit : {"<input name=\"NAME_1\" type=\"text\" value=\"M&#252;ller Stra&#223;e\" maxlength=\"20\"/>",
                           "<input name=\"NAME_2\" type=\"text\" value=\"&lt;&amp;&quot;'&gt;\" maxlength=\"20\"/>",
                           "<input name=\"NAME_3\" type=\"text\" maxlength=\"20\"/>",
                           "<input name=\"MENGE_4\" type=\"text\" value=\"4\" maxlength=\"6\"/>"})
    EXPECT_NE(decks.find(edit), std::string::npos) << edit << "\n" << decks;
}

// A formatted text of the report header longer than a page, printed on
// "QMK PDF": its lines go on over the next pages, each line once and in
// order, and the records follow below its end.
TEST_F(ReportRunTest, OnThePdfPrinterALongFormattedTextPrintsEachLineOnce) {
  if (!HasPoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  Add({{"Anna", 1, 1}, {"Bernd", 2, 2}});
  std::string text;
  for (int i = 0; i < 1500; ++i) text += "Satz" + std::to_string(i) + " ";
  auto report = MakeReport({{4, 60, "Seite"}, {3, 200, "Kopf"}, {0, 60, "D"}, {2, 60, "Schluss"}, {5, 60, "Fuss"}});
  report->GetModel()->PageAt(1)->InsertElement(
      -1, new forms::TFormattedTextElement(nullptr, 0, TRect{0, 50, 1500, 200}, text.c_str()));
  int32_t answer = 0;
  int pages = 0;
  const std::string read = ReadOnPdf(*report, "text.pdf", answer, pages);
  EXPECT_EQ(answer, 0);
  EXPECT_GE(pages, 3);
  EXPECT_EQ(read, "Kopf " + text + "D Anna D Bernd Schluss ");
}

// A tab in a one-line field prints on "QMK PDF" as the blank it is drawn as
// everywhere: the page reads and looks as the page of the same value with a
// blank, and holds no missing-glyph box.
TEST_F(ReportRunTest, OnThePdfPrinterATabInAFieldIsABlank) {
  if (!HasPoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  Add({{"Nr\t12\tEnde", 1, 1}, {"Nr 12 Ende", 2, 2}});
  auto report = MakeReport({{4, 60, "Seite"}, {0, 60, "D"}, {5, 60, "Fuss"}});
  int32_t answer = 0;
  int pages = 0;
  const std::string read = ReadOnPdf(*report, "tab.pdf", answer, pages);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(read, "D Nr 12 Ende D Nr 12 Ende ");
  const std::string text = PdfText((dir_ / "tab.pdf").string());
  EXPECT_EQ(text.find('\t'), std::string::npos) << text;
}
