/*
 * Tests the browser column format. It checks how one column's text is built from an expression,
 * field number, kind and decimals. It checks that a TBrowserFormat writes the same bytes, with and
 * without its font, after a read and a second write. It checks that a cut stream keeps only whole
 * columns, and how default and chosen columns show a record of the fixture's ARTIKEL table and of
 * a table that links to it. Text comes only after Prepare against a cursor; an unprepared or
 * copied format gives empty texts.
 */
#include "runtime/data/browfmt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/data/tests/data_test_util.h"

namespace {

using namespace dataviews;

// Traced from the cases: a nonzero field number puts "$n" in place of the expression, kind 3 wraps
// the expression in parentheses, kinds 1 and 2 without a field number add a trailing space, and
// decimals of 0 or more append ":0:decimals".
TEST(browser_columns, BrowseColumnTextsByFieldKindAndDecimals) {
  const struct {
    const char* expression;
    int32_t fieldNo;
    uint16_t kind;
    int16_t decimals;
    const char* text;
  } cases[] = {
      {"NAME", 1, 1, -1, "$1"},          {"PREIS", 3, 1, 2, "$3:0:2"},
      {"MENGE * 2", 0, 3, 2, "(MENGE * 2):0:2"}, {"MENGE * 2", 0, 3, -1, "(MENGE * 2)"},
      {"1,2", 0, 2, 2, "1,2:0:2 "},     {"1,2", 0, 2, -1, "1,2 "},
      {"X", 0, 1, 0, "X:0:0 "},
  };
  for (const auto& c : cases) {
    char text[256];
    ASSERT_TRUE(ComposeBrowseColumn(c.expression, c.fieldNo, c.kind, c.decimals, text)) << c.text;
    EXPECT_STREQ(text, c.text);
  }
  char text[256];
  // With kind 3 the 253 characters gain two parentheses, so 255 characters plus the terminator
  // fill the 256-byte buffer exactly; one more character makes the call fail instead of cutting
  // the text.
  const std::string longest(253, 'x');
  EXPECT_TRUE(ComposeBrowseColumn(longest.c_str(), 0, 3, -1, text));
  EXPECT_FALSE(ComposeBrowseColumn((longest + "x").c_str(), 0, 3, -1, text)) << "never cut";
}

std::vector<uint8_t> Bytes(kxobject::TMemStream& s) {
  // Copies the Size bytes written into the stream's block, whatever the stream's read position is.
  return std::vector<uint8_t>(s.Block->Data, s.Block->Data + s.Size);
}

// Index -1 appends and 0 inserts in front, so the order is PREIS, NAME, MENGE * 2; the column with
// a null expression is refused with nullptr and adds nothing, which is why later counts are 3.
TBrowserFormat SampleFormat() {
  TBrowserFormat f;
  f.InsertColumn(-1, "NAME", 20, -1, "Name");
  f.InsertColumn(-1, "MENGE * 2", 8, 2, nullptr);
  f.InsertColumn(0, "PREIS", 10, 2, "Preis");
  EXPECT_EQ(f.InsertColumn(1, nullptr, 1, 1, "x"), nullptr);
  win::LOGFONT font{};
  font.lfHeight = -13;
  font.lfWeight = 700;
  std::strcpy(font.lfFaceName, "Arial");
  f.SetFont(font);
  return f;
}

TEST(browser_columns, StreamRoundTripsWithAndWithoutFontAreByteExact) {
  const TBrowserFormat f = SampleFormat();
  kxobject::TMemStream noFont(64, 64);
  f.WriteWithoutFont(noFont);
  // Columns appear in their inserted order, PREIS first, each with its title before its
  // expression; the column inserted with a null title still writes an entry of length 0.
  const std::vector<uint8_t> expected = {3, 0,                                          // count
                                         5, 0, 'P', 'r', 'e', 'i', 's', 5, 0, 'P', 'R', 'E', 'I', 'S', 10, 0, 2, 0,
                                         4, 0, 'N', 'a', 'm', 'e', 4, 0, 'N', 'A', 'M', 'E', 20, 0, 0xFF, 0xFF,
                                         0, 0, 9, 0, 'M', 'E', 'N', 'G', 'E', ' ', '*', ' ', '2', 8, 0, 2, 0};
  EXPECT_EQ(Bytes(noFont), expected);
  // Each variant is read back with the same withFont flag it was written with, then written again;
  // equal bytes show the read kept every field the write emits.
  for (bool withFont : {true, false}) {
    kxobject::TMemStream first(64, 64), second(64, 64);
    withFont ? f.Write(first) : f.WriteWithoutFont(first);
    first.Seek(0);
    const TBrowserFormat read(first, withFont);
    EXPECT_EQ(first.Status, 0);
    EXPECT_EQ(read.Count(), 3);
    withFont ? read.Write(second) : read.WriteWithoutFont(second);
    EXPECT_EQ(Bytes(first), Bytes(second)) << withFont;
    dataviews_test::WriteFuzzSeed("columnset_fuzz", withFont ? "with_font" : "without_font", Bytes(first));
    win::LOGFONT font;
    read.GetFont(font);
    // A format read without its font reports an empty face name, not the one the source format
    // had.
    EXPECT_STREQ(font.lfFaceName, withFont ? "Arial" : "");
  }
  char expression[64], title[64];
  int16_t width = 0, decimals = 0;
  // Index 2 is MENGE * 2 after the insertions above; the limits of 63 leave room for the
  // terminator in the 64-byte buffers.
  f.GetColumnInfo(2, expression, 63, width, decimals, title, 63);
  EXPECT_STREQ(expression, "MENGE * 2");
  EXPECT_STREQ(title, "") << "a column without title";
  EXPECT_EQ(width, 8);
  EXPECT_EQ(decimals, 2);
  char definition[64];
  // The definition appends ":decimals" only when decimals is not -1: "MENGE * 2:8:2" here, but
  // "NAME:20" for the NAME column.
  f.At(2)->GetDefinition(definition, 63);
  EXPECT_STREQ(definition, "MENGE * 2:8:2");
  f.At(1)->GetDefinition(definition, 63);
  EXPECT_STREQ(definition, "NAME:20");
}

TEST(browser_columns, ATruncatedRecordKeepsTheWholeColumnsAndTheStatus) {
  kxobject::TMemStream full(64, 64);
  SampleFormat().WriteWithoutFont(full);
  kxobject::TMemStream cut(64, 64);
  // Dropping the last 3 bytes cuts inside the third column's record; reading keeps the two whole
  // columns, leaves the partial one out and sets a nonzero stream status.
  cut.WriteHuge(full.Block->Data, uint32_t(full.Size - 3));
  cut.Seek(0);
  const TBrowserFormat read(cut, false);
  EXPECT_EQ(read.Count(), 2);
  EXPECT_NE(cut.Status, 0);
}

class browser_format : public dataviews_test::TableTest {};

TEST_F(browser_format, DefaultColumnsFollowTheFieldTypesAndPreparedColumnsShowTheRecord) {
  AddArticles({{"Apfel", 21}});
  const int32_t cursor = ZetTableCreate(relation_);
  ASSERT_EQ(ZetTableFirst(cursor), 1);
  // Built from a cursor, the format has one column per field in field order, named and titled by
  // the field. Widths and decimals follow the field types, e.g. MENGE gets 6 and 0 and PREIS 10
  // and 2.
  TBrowserFormat f(cursor);
  const struct {
    const char* name;
    int16_t width, decimals;
  } expected[] = {{"NAME", 40, -1}, {"MENGE", 6, 0}, {"PREIS", 10, 2}, {"NOTIZ", 10, -1}, {"BILD", 10, -1}, {"NR", 8, 0}};
  ASSERT_EQ(f.Count(), 6);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(f.At(i)->Expression, expected[i].name);
    EXPECT_EQ(f.At(i)->Title, expected[i].name);
    EXPECT_EQ(f.At(i)->Width, expected[i].width) << expected[i].name;
    EXPECT_EQ(f.At(i)->Decimals, expected[i].decimals) << expected[i].name;
  }
  char text[301];
  // Prepare against the cursor must come before GetColumnText, or the text stays empty, as the
  // unprepared computed format shows below.
  ASSERT_EQ(f.Prepare(cursor), 0);
  f.GetColumnText(cursor, 0, text, 300);
  EXPECT_NE(std::string(text).find("Apfel"), std::string::npos) << "a field column shows its field: " << text;
  f.GetColumnText(cursor, 1, text, 300);
  EXPECT_NE(std::string(text).find("21"), std::string::npos) << text;
  TBrowserFormat computed;
  computed.InsertColumn(-1, "MENGE * 2", 8, 2, "Doppelt");
  computed.InsertColumn(-1, "NAME + \"!\"", 20, -1, "Ruf");
  computed.GetColumnText(cursor, 0, text, 300);
  EXPECT_STREQ(text, "") << "unprepared";
  ASSERT_EQ(computed.Prepare(cursor), 0);
  computed.GetColumnText(cursor, 0, text, 300);
  // MENGE is 21, so the computed column gives 21 * 2 = 42.
  EXPECT_NE(std::string(text).find("42"), std::string::npos) << text;
  computed.GetColumnText(cursor, 1, text, 300);
  EXPECT_NE(std::string(text).find("Apfel!"), std::string::npos) << text;
  computed.JoinTexts(cursor, text, 300);
  EXPECT_NE(std::string(text).find("Apfel!"), std::string::npos) << text;
  // With a limit of 8 the "Apfel!" column does not fit and is left out whole rather than cut.
  computed.JoinTexts(cursor, text, 8);
  EXPECT_EQ(std::string(text).find("Apfel"), std::string::npos) << "a column over the limit is skipped: " << text;
  const TBrowserFormat copy(computed);
  copy.GetColumnText(cursor, 0, text, 300);
  EXPECT_STREQ(text, "") << "a copy is not prepared";
  uint64_t tables = 0;
  // "((" cannot be prepared, so Prepare answers nonzero and the column stays unprepared.
  TBrowserColumn broken("((", 5, -1, nullptr);
  EXPECT_NE(broken.Prepare(cursor, tables), 0);
  EXPECT_FALSE(broken.IsPrepared());
  // "MENGE + " plus 244 ones is a 252-character expression; composed with its decimals it no
  // longer fits, so Prepare answers kColumnTooLong instead of cutting it.
  TBrowserColumn overlong(("MENGE + " + std::string(244, '1')).c_str(), 5, 2, nullptr);
  EXPECT_EQ(overlong.Prepare(cursor, tables), kColumnTooLong);
  ZetTableDelete(cursor);
}

// ORDERS: a position and a link to ARTIKEL (the fixture's table, whose
// records are named by NAME).
void OrderFields(int32_t field, ZetFieldDef* def, uint32_t) {
  // Field 1 is POS with nothing in second; field 2 is WARE, whose second names ARTIKEL as the
  // linked table.
  std::strcpy(def->name, field == 1 ? "POS" : "WARE");
  std::strcpy(def->second, field == 1 ? "" : "ARTIKEL");
  def->type = field == 1 ? 2 : 10;
  def->parameter = 0;
}

// A column over a link field shows the ID text of the linked record, both
// in the default column set (the expression is the field's own name, which
// holds its target in parentheses) and when a column names the field by its
// bare name; with or without decimals. Never the link's number.
TEST_F(browser_format, ALinkColumnShowsTheIdTextOfTheLinkedRecord) {
  AddArticles({{"Apfel", 1}, {"Birne", 2}});
  const std::string path = TempPath("ORDERS.DAT");
  // Makes ORDERS with 2 fields, each described by OrderFields.
  ASSERT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, 2, OrderFields, 0, 0), 0);
  const int32_t orders = ZetRltnOpen(path.c_str(), "", 0, 15);
  ASSERT_GT(orders, 0);
  ASSERT_EQ(ZetBuildRelations(nullptr), 0);  // as a project binds its links when its tables are open
  const int32_t cursor = ZetTableCreate(orders);
  TBrowserFormat defaults(cursor);
  ASSERT_EQ(defaults.Count(), 2);
  // The default expression of the link field carries its target in parentheses, and the same text
  // names the field when the value is set below.
  const std::string link = defaults.At(1)->Expression;
  ASSERT_NE(link.find("(ARTIKEL)"), std::string::npos) << link;
  ASSERT_EQ(ZetTableAppend(cursor), 0);
  ASSERT_EQ(ZetTableSetStr(cursor, "POS", "7"), 0);
  // "2" picks the second article appended above, Birne, so every link column must show "Birne".
  ASSERT_EQ(ZetTableSetStr(cursor, link.c_str(), "2"), 0);
  ASSERT_EQ(ZetTableAppendConfirm(cursor), 0);
  ASSERT_EQ(ZetTableFirst(cursor), 1);

  TBrowserFormat chosen;
  // The field is named three ways: by its full default expression with decimals 0, by its bare
  // name in lower case without decimals, and by its bare name in upper case with decimals 0.
  chosen.InsertColumn(-1, link.c_str(), 10, 0, "Ware");
  chosen.InsertColumn(-1, "ware", 10, -1, "Ware");
  chosen.InsertColumn(-1, "WARE", 10, 0, "Ware");
  for (TBrowserFormat* f : {&defaults, &chosen}) {
    ASSERT_EQ(f->Prepare(cursor), 0);
    // In the default format column 0 is POS, so only the link column from index 1 on is checked.
    for (int32_t i = f == &defaults ? 1 : 0; i < f->Count(); ++i) {
      char text[301];
      f->GetColumnText(cursor, i, text, 300);
      EXPECT_STREQ(text, "Birne") << f->At(i)->Expression << ":" << f->At(i)->Decimals;
    }
  }
  ZetTableDelete(cursor);
}

}  // namespace
