// The report object and its file: the default sections and their index
// queries, the print mode, the round trip of what the writer writes, the
// reader's answers, and the conversions of old files (sections rearranged,
// kinds given by position, colours taken from the sections).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/wmf/metafile.h"
#include "runtime/reports/report.h"
#include "runtime/toolkit/kxpicture.h"

namespace {

using forms::TMaskPage;
using kxobject::TMemStream;
using reports::TKxReport;
using reports::TReportVariable;

std::string Word(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string Long(uint32_t v) { return Word(int(v & 0xFFFF)) + Word(int(v >> 16)); }
std::string Str(const std::string& s) { return Word(int(s.size())) + s; }

std::string Bytes(const TKxReport& report) {
  TMemStream s(0, 1024);
  EXPECT_EQ(report.Write(s), 0);
  return std::string(reinterpret_cast<const char*>(s.Block->Data), size_t(s.Size));
}

int32_t ReadReport(const std::string& bytes, TKxReport& report) {
  TMemStream s(0, 1024);
  s.WriteHuge(bytes.data(), uint32_t(bytes.size()));
  s.Seek(0);
  return report.Read(s);
}

// A report read from any file writes a file that reads back and writes the
// very same bytes.
void ExpectStableWrite(const TKxReport& report) {
  const std::string once = Bytes(report);
  TKxReport back;
  ASSERT_EQ(ReadReport(once, back), 0);
  EXPECT_EQ(Bytes(back), once);
}

std::vector<uint16_t> Kinds(const TKxReport& report) {
  std::vector<uint16_t> kinds;
  for (int32_t i = 0; i < report.SectionCount(); ++i) kinds.push_back(report.GetModel()->PageAt(i)->GetKind());
  return kinds;
}

// A section of an old file: kind, caption (the page record from version 20),
// height, colour; a group page carries its expression.
struct OldSection {
  uint16_t kind;
  const char* caption;
  int height;
  uint32_t color;
};

// A report file of version v (20 .. 40) over old sections: the header of
// that version, no elements, and the form body's extension for v.
std::string OldReport(int v, const std::vector<OldSection>& sections) {
  std::string b = std::string("WZETRP") + Word(v);
  if (v > 28) b += Str("");
  if (v >= 21) b += Word(9);
  const auto size = [&](int value) { return v >= 39 ? Long(uint32_t(value)) : Word(value); };
  if (v >= 21) b += size(2159) + size(2794) + Word(2);
  b += size(100) + size(150) + size(100) + size(-1);  // margins; -1 sign-extends
  b += Word(2) + size(30) + size(40);                  // columns, gaps
  if (v >= 40) b += Word(2);
  b += Str("NAME") + Str("MENGE > 1");
  if (v > 29) b += std::string(1, '\0') + Word(0);  // a linked picture without a name
  if (v > 20) b += Word(1) + Str("SUMME") + "R";
  // The form body.
  b += Word(0);                       // formats
  if (v > 35) b += std::string(64, '\xFF');
  if (v > 21) b += Word(0) + Word(10) + Word(0) + Word(10) + Word(0) + Word(1);
  b += Word(int(sections.size()));
  for (const OldSection& s : sections) {
    b += Word(s.kind);
    b += Str(s.caption);
    b += Word(1700) + Word(s.height) + Long(s.color);
    if (v >= 21) b += Word(0) + Word(40);
    if (v >= 25) b += Str("");
    if (v > 34) b += std::string(1, '\0');
    if (s.kind == forms::kPageGroup) b += Str("NAME");
    b += Word(0);  // elements
  }
  if (v > 20) b += Word(0);
  if (v >= 43) b += Long(0);
  b += Word(0xFFFF);
  const int after[7] = {15, 15, 23, 23, 19, 15, 25};
  for (int a : after)
    if (v > a) b += Str("");
  b += Word(0) + Word(0) + Word(0);
  return b;
}

TEST(Report, DefaultModelAndSectionQueries) {
  TKxReport report;
  report.CreateModel(false);
  EXPECT_EQ(Kinds(report), (std::vector<uint16_t>{4, 3, 0, 2, 5}));
  const int heights[] = {0, 200, 400, 200, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(report.GetModel()->PageAt(i)->GetWidth(), 1700);
    EXPECT_EQ(report.GetModel()->PageAt(i)->GetHeight(), heights[i]);
  }
  EXPECT_TRUE(report.SectionsInOrder());
  EXPECT_EQ(report.PaperWidth, 2100);
  EXPECT_EQ(report.PaperHeight, 2970);
  EXPECT_EQ(report.BackgroundColor, 0xFFFFFFu);

  // Borders left and right, two group levels, two report headers and footers.
  auto* model = new forms::TZetMask(0, nullptr);
  const uint16_t kinds[] = {6, 6, 4, 3, 3, 1, 1, 0, 0, 1, 1, 2, 2, 5, 7};
  for (uint16_t kind : kinds) {
    TMaskPage* page = model->CreatePage(kind, false);
    page->SetKind(kind);
    model->Insert(page);
  }
  TKxReport layout(model);
  EXPECT_TRUE(layout.SectionsInOrder());
  EXPECT_EQ(layout.GroupLevels(), 2);
  EXPECT_EQ(layout.PageHeaderIndex(), 2);
  EXPECT_EQ(layout.ReportHeaderIndex(0), 3);
  EXPECT_EQ(layout.GroupHeaderIndex(0), 5);
  EXPECT_EQ(layout.GroupHeaderIndex(1), 6);
  EXPECT_EQ(layout.StandardIndex(0), 7);
  EXPECT_EQ(layout.GroupFooterIndex(1), 10);  // innermost level first
  EXPECT_EQ(layout.GroupFooterIndex(2), 9);
  EXPECT_EQ(layout.ReportFooterIndex(0), 11);
  EXPECT_EQ(layout.PageFooterIndex(), 13);
  EXPECT_EQ(layout.RightBorderIndex(), 14);
  layout.GetModel()->PageAt(7)->SetKind(forms::kPageReportHeader);
  EXPECT_FALSE(layout.SectionsInOrder());
}

TEST(Report, PrintModeFollowsColumnsAndOrder) {
  const struct {
    uint16_t columns, order, mode;
  } cases[] = {{1, 1, 3}, {1, 2, 3}, {2, 1, 2}, {2, 2, 1}, {3, 1, 2}};
  for (const auto& c : cases) {
    TKxReport report;
    report.CreateModel(false);
    report.SetPrintingOrder(c.order);
    report.SetColumns(c.columns);
    EXPECT_EQ(report.GetModel()->GetPrintMode(), c.mode) << c.columns << "/" << c.order;
  }
  TKxReport report;
  EXPECT_THROW(report.SetPrintingOrder(3), kxobject::xmsg);
}

TEST(Report, WrittenReportReadsBackByteForByte) {
  TKxReport report;
  report.CreateModel(false);
  report.SetNote("Notiz");
  report.SetOrder("NAME");
  report.SetSelection("MENGE > 2");
  report.PaperCode = 8;
  report.PaperWidth = 70000;  // above what 16 bits hold
  report.PaperHeight = 4200;
  report.Orientation = 2;
  report.MarginLeft = -5;
  report.MarginBottom = 90;
  report.ColumnGap = 12;
  report.RowGap = 34;
  report.SetColumns(2);
  report.SetPrintingOrder(2);
  report.BackgroundColor = 0x123456;
  report.GetVariables()->Insert(new TReportVariable("SUMME", 'R'));
  report.GetVariables()->Insert(new TReportVariable("TITEL", 'S'));
  const std::string once = Bytes(report);

  TKxReport back;
  ASSERT_EQ(ReadReport(once, back), 0);
  EXPECT_EQ(Bytes(back), once);
  EXPECT_STREQ(back.GetNote(), "Notiz");
  EXPECT_STREQ(back.GetSelection(), "MENGE > 2");
  EXPECT_EQ(back.PaperWidth, 70000);
  EXPECT_EQ(back.MarginLeft, -5);
  EXPECT_EQ(back.GetPrintingOrder(), 2);
  EXPECT_EQ(back.GetModel()->GetPrintMode(), 1);
  ASSERT_EQ(back.GetVariables()->Count(), 2);
  EXPECT_STREQ(back.GetVariables()->At(1)->Name.CStr(), "TITEL");
  EXPECT_EQ(back.GetVariables()->At(1)->Type, 'S');
  char buffer[4];
  back.GetOrder(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "NAM");

  // A seed of the report reader (REPORTS_WRITE_FUZZ_SEEDS=<folder>): our own
  // file and old files of several versions.
  if (const char* folder = std::getenv("REPORTS_WRITE_FUZZ_SEEDS")) {
    const std::vector<OldSection> old = {{0, "", 200, 0xC0C0C0}, {0, "", 0, 0}, {0, "", 400, 0},
                                         {0, "", 0, 0},          {0, "", 200, 0}};
    const std::pair<const char*, std::string> seeds[] = {
        {"report43", once}, {"report20", OldReport(20, old)}, {"report30", OldReport(30, old)}};
    for (const auto& [name, bytes] : seeds) std::ofstream(std::string(folder) + "/" + name) << bytes;
  }
}

TEST(Report, ReaderAnswers) {
  TKxReport good;
  good.CreateModel(false);
  const std::string file = Bytes(good);
  const auto withVersion = [&](int v) { return file.substr(0, 6) + Word(v) + file.substr(8); };
  std::string fourSections = OldReport(40, {{4, "", 0, 0}, {3, "", 0, 0}, {0, "", 0, 0}, {5, "", 0, 0}});
  std::string misplaced = OldReport(40, {{3, "", 0, 0}, {4, "", 0, 0}, {0, "", 0, 0}, {2, "", 0, 0}, {5, "", 0, 0}});
  std::string negativeVariables = OldReport(40, {{4, "", 0, 0}, {3, "", 0, 0}, {0, "", 0, 0}, {2, "", 0, 0},
                                                 {5, "", 0, 0}});
  // The variable count of that file (one variable) becomes -1: no variable
  // is read, so the name bytes that follow are taken for the body.
  const size_t count = negativeVariables.find(Str("SUMME")) - 2;
  negativeVariables[count] = '\xFF';
  negativeVariables[count + 1] = '\xFF';
  // Old sections whose kinds do not fit the old layout: a group page where
  // the standard section stands.
  std::string oldKinds =
      OldReport(30, {{0, "", 0, 0}, {0, "", 0, 0}, {1, "", 0, 0}, {0, "", 0, 0}, {0, "", 0, 0}});
  // A group page where the old layout has the page footer: given that kind
  // it would keep its group expression, and the file written from it would
  // not read back.
  std::string groupAsFooter =
      OldReport(20, {{0, "", 0, 0}, {0, "", 0, 0}, {0, "", 0, 0}, {1, "", 0, 0}, {0, "", 0, 0}});
  const struct {
    const char* what;
    std::string bytes;
    int32_t result;
  } cases[] = {
      {"current", file, 0},
      {"signature", "WZETMS" + file.substr(6), -3},
      {"short signature", "WZE", -2},
      {"version 9", withVersion(9), -4},
      {"version 44", withVersion(44), -4},
      {"truncated", file.substr(0, file.size() - 3), -2},
      {"four sections", fourSections, -2},
      {"misplaced sections", misplaced, -2},
      {"negative variable count", negativeVariables, -2},
      {"old kinds that do not fit", oldKinds, -2},
      {"old group page at the page footer", groupAsFooter, -2},
  };
  for (const auto& c : cases) {
    TKxReport report;
    EXPECT_EQ(ReadReport(c.bytes, report), c.result) << c.what;
  }
}

// An embedded metafile behind the pages: its record carries its own length,
// so the variables and the sections after it read whole.
TEST(Report, BackgroundMetafileLeavesTheSectionsWhole) {
  TKxReport report;
  report.CreateModel(false);
  auto dc = win::wmf::CreateMetaFileDC(nullptr);
  dc->Rectangle(0, 0, 100, 100);
  report.GetBackgroundPicture().SetGraphic(std::make_unique<kxobject::TKxWMFGraphic>(
      std::make_unique<kxobject::TMetaFile>(win::wmf::SetMetaFileBitsEx(win::wmf::CloseMetaFile(*dc)), 100, 100)));
  report.GetVariables()->Insert(new TReportVariable("SUMME", 'R'));
  const std::string once = Bytes(report);

  TKxReport back;
  ASSERT_EQ(ReadReport(once, back), 0);
  EXPECT_NE(dynamic_cast<kxobject::TKxWMFGraphic*>(back.GetBackgroundPicture().GetGraphic()), nullptr);
  ASSERT_EQ(back.GetVariables()->Count(), 1);
  EXPECT_STREQ(back.GetVariables()->At(0)->Name.CStr(), "SUMME");
  EXPECT_EQ(Kinds(back), (std::vector<uint16_t>{4, 3, 0, 2, 5}));
  EXPECT_EQ(Bytes(back), once);
}

// Version 20: no variables, no picture, paper 9 A4 portrait, white sections,
// the background colour of the first section with a height, and the old
// layout (report header, page header, ..., page footer, report footer)
// turned into the current one.
TEST(Report, Version20File) {
  TKxReport report;
  ASSERT_EQ(ReadReport(OldReport(20, {{0, "RK", 200, 0xC0C0C0},
                                      {0, "SK", 0, 0x112233},
                                      {0, "D", 400, 0},
                                      {0, "SF", 0, 0},
                                      {0, "RF", 200, 0}}),
                       report),
            0);
  EXPECT_EQ(report.PaperCode, 9);
  EXPECT_EQ(report.PaperWidth, 2100);
  EXPECT_EQ(report.PaperHeight, 2970);
  EXPECT_EQ(report.Orientation, 1);
  EXPECT_EQ(report.MarginBottom, -1);
  EXPECT_EQ(report.GetPrintingOrder(), 1);
  EXPECT_EQ(report.GetVariables()->Count(), 0);
  EXPECT_TRUE(report.GetBackgroundPicture().IsEmpty());
  EXPECT_EQ(Kinds(report), (std::vector<uint16_t>{4, 3, 0, 2, 5}));
  std::vector<std::string> captions;
  for (int32_t i = 0; i < report.SectionCount(); ++i) {
    captions.push_back(report.GetModel()->PageAt(i)->GetCaption());
    EXPECT_EQ(report.GetModel()->PageAt(i)->GetColor(), 0xFFFFFFu);
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"SK", "RK", "D", "RF", "SF"}));
  EXPECT_EQ(report.BackgroundColor, 0xFFFFFFu);
  ExpectStableWrite(report);
}

// Versions 23 and 39: the group pages of a version 23 file stand at its
// end and move between the headers and footers; a version 39 file has its
// sizes in 32 bits, printing order 1 and the colour of the first section
// with a height.
TEST(Report, OldLayoutsAndColours) {
  TKxReport v23;
  ASSERT_EQ(ReadReport(OldReport(23, {{0, "RK", 0, 0},
                                      {0, "SK", 0, 0},
                                      {0, "D", 0, 0x00FF00},
                                      {0, "SF", 0, 0},
                                      {0, "RF", 0, 0},
                                      {1, "GK", 100, 0x0000FF},
                                      {1, "GF", 0, 0}}),
                       v23),
            0);
  std::vector<std::string> captions;
  for (int32_t i = 0; i < v23.SectionCount(); ++i) captions.push_back(v23.GetModel()->PageAt(i)->GetCaption());
  EXPECT_EQ(captions, (std::vector<std::string>{"SK", "RK", "GK", "D", "GF", "RF", "SF"}));
  EXPECT_EQ(Kinds(v23), (std::vector<uint16_t>{4, 3, 1, 0, 1, 2, 5}));
  EXPECT_EQ(v23.GroupLevels(), 1);
  EXPECT_EQ(v23.BackgroundColor, 0x0000FFu);
  ExpectStableWrite(v23);

  TKxReport v39;
  ASSERT_EQ(ReadReport(OldReport(39, {{4, "SK", 0, 0x010101},
                                      {3, "RK", 0, 0x020202},
                                      {0, "D", 300, 0x030303},
                                      {2, "RF", 10, 0x040404},
                                      {5, "SF", 0, 0}}),
                       v39),
            0);
  EXPECT_EQ(v39.PaperWidth, 2159);
  EXPECT_EQ(v39.Orientation, 2);
  EXPECT_EQ(v39.ColumnGap, 30);
  EXPECT_EQ(v39.GetPrintingOrder(), 1);
  EXPECT_EQ(v39.GetModel()->GetPrintMode(), 2);
  EXPECT_EQ(v39.BackgroundColor, 0x030303u);
  ASSERT_EQ(v39.GetVariables()->Count(), 1);
  EXPECT_STREQ(v39.GetVariables()->At(0)->Name.CStr(), "SUMME");
  ExpectStableWrite(v39);
}

}  // namespace
