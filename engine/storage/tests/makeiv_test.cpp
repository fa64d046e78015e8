// Index descriptions and key texts: compiling descriptions, user indexes,
// search keys from texts, record key texts, orders by name, range limits.
#include "engine/storage/makeiv.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/storage/tests/index_test_util.h"
#include "engine/storage/tests/zettable_test_util.h"
#include "engine/storage/zet00_keytext.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zet06_create.h"
#include "platform/files.h"
#include "engine/testsupport/engine_fixture.h"

namespace {

using Zet00::TKeyPart;
using ZetTable::TZetTable;
using zettable_test::MakeTable;
using Key = std::array<uint8_t, ZetTable::kMaxKeySize>;
using Description = std::array<uint8_t, ZetTable::kKeyDescriptionSize>;

// Field numbers of KUNDEN follow the order of the MakeTable list in SetUp, where NAME comes first
// and KAUFT eighth. Reordering that list changes what every case below checks.
constexpr uint16_t kName = 1, kOrt = 2, kNr = 3, kPreis = 4, kKauft = 8;

// Installed as MakeIV::CheckExpressionHook. An expression with no quote that is not exactly NAME
// is typed real, and anything else is typed string. Only "PREIS/0" returns kErrRealOverflow, which
// ExpressionsGoThroughTheCompiler expects compilation to accept.
int CheckAsNumber(int, std::string_view expression, uint8_t& type) {
  type = expression.find('"') == std::string_view::npos && expression != "NAME" ? Common::kTypeReal
                                                                               : Common::kTypeString;
  return expression == "PREIS/0" ? Zet00::kErrRealOverflow : 0;
}

// Installed as MakeIV::FindVariableHook. It knows only two names: ZAEHLER (number 7, real) and
// TITEL (number 8, string). For every other name it returns false and leaves number and type
// untouched.
bool FindCounter(std::string_view name, uint16_t& number, uint8_t& type) {
  if (name != "ZAEHLER" && name != "TITEL") return false;
  number = name == "ZAEHLER" ? 7 : 8;
  type = name == "ZAEHLER" ? Common::kTypeReal : Common::kTypeString;
  return true;
}

// Each test starts with two tables. ARTIKEL has an ID index on its text field. KUNDEN holds four
// rows, and its KAUFT field is linked to ARTIKEL.
class MakeIVTest : public zettest::EngineTest {
 protected:
  void SetUp() override {
    zettest::EngineTest::SetUp();
    // ARTIKEL: an ID table whose ID index is its name.
    auto artikel = MakeTable(2, {{"NR", 9, 3, 10}, {"BEZ", 1, 20, 20}});
    // A string key part takes the field's width plus one byte. Here that is BEZ's 20 plus 1, which
    // matches the 21 that the compiled NAME parts show below.
    Zet00::SetKeyPart(artikel->idKeyDescription.data(), 0, {2, 21, Common::kTypeString});
    ASSERT_EQ(Zet06::CreateTable(*artikel, TempPath("ARTIKEL.DAT"), {}, false, 0, 0), 0);
    artikel_ = index_test::OpenForTest(TempPath("ARTIKEL.DAT"));
    ASSERT_GT(artikel_, 0);
    // Record 3's text has a caret, and KeysBackIntoRecordsAndRecordsIntoKeyTexts uses it to show
    // the ID key swapping the two sides.
    for (auto [nr, bez] : {std::pair{"1", "Schraube"}, {"2", "Mutter"}, {"3", "Meier^Hans"}}) {
      index_test::SetText(artikel_, 1, nr);
      index_test::SetText(artikel_, 2, bez);
      ASSERT_EQ(index_test::AppendForTest(artikel_), 0);
    }
    // KUNDEN: fields of every kind a description meets.
    auto kunden = MakeTable(2, {{"NAME", 1, 20, 20},
                                {"ORT", 1, 10, 10},
                                {"NR", 2, 1, 10},
                                {"PREIS", 3, 7, 242},
                                {"NOTIZ", 7, 3, 4},
                                {"BILD", 11, 3, 4},
                                {"POSTEN", 12, 0, 0},
                                {"KAUFT", 10, 3, 10},
                                {"LANG", 1, 200, 200},
                                {"GEBURT", 6, 4, 10, ZetTable::kTypeNullable},
                                {"Vor Name: ", 1, 10, 10}});
    ASSERT_EQ(Zet06::CreateTable(*kunden, TempPath("KUNDEN.DAT"), {}, true, 0, 0), 0);
    kunden_ = index_test::OpenForTest(TempPath("KUNDEN.DAT"));
    ASSERT_GT(kunden_, 0);
    // The link is set straight in the bindings, so a text given for the KAUFT part of an index is
    // looked up in ARTIKEL.
    T(kunden_).bindings[kKauft].linkedTable = uint8_t(artikel_);
    struct Row {
      const char *name, *ort, *nr, *kauft;
    };
    // The records are numbered 1 to 4 in this order. Walks over the user indexes list these
    // numbers: NAME,-NR gives 2,3,1,4 (Adam, Meier 5, Meier 3, Zorn), and ORT,NAME gives 2,3,4,1.
    for (const Row& r : {Row{"Meier", "Ulm", "3", "2"}, Row{"Adam", "Bonn", "1", "1"}, Row{"Meier", "Bonn", "5", "2"},
                         Row{"Zorn", "Kiel", "2", "3"}}) {
      index_test::SetText(kunden_, kName, r.name);
      index_test::SetText(kunden_, kOrt, r.ort);
      index_test::SetText(kunden_, kNr, r.nr);
      index_test::SetText(kunden_, kKauft, r.kauft);
      ASSERT_EQ(index_test::AppendForTest(kunden_), 0);
    }
  }
  // Dereferences without a check, so h must be an open handle.
  TZetTable& T(int h) { return *ZetTable::Table(h); }
  // Always compiles against KUNDEN. With report false the error code is still returned, but
  // Common::LastError stays as it was.
  int Compile(const std::string& text, Description& d, bool report = true) {
    return MakeIV::CompileIndexDescription(kunden_, text, d.data(), report);
  }
  int artikel_ = 0;
  int kunden_ = 0;
};

TEST_F(MakeIVTest, FieldListsCompileIntoParts) {
  struct Case {
    const char* text;
    std::vector<TKeyPart> parts;
  };
  // The descending flag is ORed into the field number, so expected parts carry it in their field.
  const uint16_t down = ZetTable::kKeyDescending;
  // Each expected part is {field, length, type}. NR is 16-bit, giving length 2 and type 2, and
  // PREIS gives length 8 and type 3. An explicit length counts only on string fields, where
  // NAME:10 becomes 10 plus the length byte, 11. "$n" names field n, and names match regardless of
  // case.
  const std::vector<Case> cases = {
      {"-NAME,+ORT", {{kName | down, 21, 1}, {kOrt, 11, 1}}},
      {" name , nr ", {{kName, 21, 1}, {kNr, 2, 2}}},
      {"NAME:10,-PREIS:3", {{kName, 11, 1}, {kPreis | down, 8, 3}}},  // non-S lengths are ignored
      {"NAME:1", {{kName, 21, 1}}},                                   // below 2: the field's width
      {"NAME:99", {{kName, 21, 1}}},                                  // capped at the field
      {"$2,-$3", {{kOrt, 11, 1}, {kNr | down, 2, 2}}},
      {"kunden.NAME", {{kName, 21, 1}}},
      {"GEBURT", {{10, 5, Common::kTypeDate}}},  // a nullable field keeps its flag byte
      {"vor_name:4", {{11, 5, 1}}},               // the name without the creator's ": "
      {"NAME,ORT,NR,NAME,ORT,NR,NAME,ORT,NR", std::vector<TKeyPart>(9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Description d{};
    ASSERT_EQ(Compile(c.text, d), 0);
    EXPECT_EQ(Zet00::PartCount(d.data()), c.parts.size());
    // The nine-part case only checks that nine parts fit; its expected parts are default and not
    // compared.
    if (c.parts.size() == 9) continue;
    for (size_t i = 0; i < c.parts.size(); ++i) {
      const TKeyPart p = Zet00::KeyPart(d.data(), i);
      EXPECT_EQ(p.field, c.parts[i].field);
      EXPECT_EQ(p.length, c.parts[i].length);
      EXPECT_EQ(p.type, c.parts[i].type);
    }
  }
  // A language variable in place of a field.
  MakeIV::FindVariableHook = FindCounter;
  Description d{};
  ASSERT_EQ(Compile("NAME,ZAEHLER,TITEL:9", d), 0);
  EXPECT_EQ(Zet00::KeyPart(d.data(), 1).field, 7 | ZetTable::kKeyVariable);
  EXPECT_EQ(Zet00::KeyPart(d.data(), 1).length, 8);
  EXPECT_EQ(Zet00::KeyPart(d.data(), 1).type, Common::kTypeReal);
  // The string variable follows the same rule as string fields: TITEL:9 is stored as 9 plus one
  // byte.
  EXPECT_EQ(Zet00::KeyPart(d.data(), 2).length, 10);
}

TEST_F(MakeIVTest, BadDescriptionsAreRefusedWithTheirErrors) {
  // Only ARTIKEL's bit is set in the visible set, so BEZ, alone or named with its table, is found
  // outside KUNDEN and refused with its own code.
  ZetTable::SetVisibleTableSet(uint64_t(1) << (artikel_ - 1));
  struct Case {
    std::string text;
    int error;
  };
  // The cases are grouped by shape: empty or unfinished syntax, unknown names or separators,
  // fields of another table, field kinds that cannot be keyed (NOTIZ, BILD, POSTEN), too many
  // parts or too long a text, and parts whose lengths together are too many.
  const std::vector<Case> cases = {
      {"", 41},
      {"   ", 41},
      {"NAME,", 41},
      {"-", 41},
      {"NAME:", 41},
      {"FEHLT", 14},
      {"NAME ORT", 14},
      {"NAME;ORT", 14},
      {"$99", 14},
      {"#", 14},
      {"BEZ", 87},          // a field of another table
      {"ARTIKEL.BEZ", 87},  // named with its table
      {"NOTIZ", 44},
      {"BILD", 44},
      {"POSTEN", 44},
      {"NAME,ORT,NR,NAME,ORT,NR,NAME,ORT,NR,NAME", 60},
      {std::string(256, 'N'), 60},
      {"LANG,NAME,NAME,NAME", 11},
      {"(1 +)", 41},  // the expression ends too early
      {"(NAME", 41},
      {"()", 41},
  };
  // For each refusal, the same code must appear negated in LastError, and the error text must name
  // the table file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Description d{};
    Common::ResetLastError();
    EXPECT_EQ(Compile(c.text, d), c.error);
    EXPECT_EQ(Common::LastError(), -c.error);
    EXPECT_NE(Common::LastErrorText().view().find("KUNDEN.DAT"), std::string_view::npos);
  }
  Description d{};
  Common::ResetLastError();
  // The same refusal without reporting returns 14 but leaves LastError at 0.
  EXPECT_EQ(Compile("FEHLT", d, false), 14);
  EXPECT_EQ(Common::LastError(), 0);
}

TEST_F(MakeIVTest, ExpressionsGoThroughTheCompiler) {
  // The brackets and outer blanks are dropped from the stored expression text, and the hook's type
  // decides the part. A real part gets length 8.
  MakeIV::CheckExpressionHook = CheckAsNumber;
  Description d{};
  ASSERT_EQ(Compile("( PREIS*2 )", d), 0);
  EXPECT_TRUE(Zet00::IsExpressionKey(d.data()));
  EXPECT_EQ(Zet00::KeyPart(d.data(), 0).length, 8);
  EXPECT_EQ(Zet00::KeyPart(d.data(), 0).type, Common::kTypeReal);
  EXPECT_EQ(Zet00::KeyExpressionText(d.data()).view(), "PREIS*2");
  // This passes even though the hook reports an overflow for this text.
  EXPECT_EQ(Compile("(PREIS/0)", d), 0);  // 43 counts as success
  // An explicit length on a string expression is stored as given, 20. By contrast, the field part
  // NAME:10 became 11.
  ASSERT_EQ(Compile("(NAME):20", d), 0);
  EXPECT_EQ(Zet00::KeyPart(d.data(), 0).length, 20);
  EXPECT_EQ(Zet00::KeyPart(d.data(), 0).type, Common::kTypeString);
  ASSERT_EQ(Compile("(NAME)", d), 0);
  // With no length given, the string expression takes the whole key, 260.
  EXPECT_EQ(Zet00::KeyLength(d.data()), 260u);
  // A 40-character expression is refused with the same code as an over-long description.
  EXPECT_EQ(Compile("(" + std::string(40, 'X') + ")", d), 60);
  // A closing bracket inside quotes does not end the expression, so the stored text keeps it.
  EXPECT_EQ(Compile("(NAME+\")\")", d), 0);  // a bracket inside quotes
  EXPECT_EQ(Zet00::KeyExpressionText(d.data()).view(), "NAME+\")\"");
}

TEST_F(MakeIVTest, IndexDescriptionsAsText) {
  MakeIV::CheckExpressionHook = CheckAsNumber;
  // Each call replaces slot 5 with a freshly compiled descriptor and then renders it. lengths adds
  // ":n", and numbers writes "$n" instead of names.
  auto describe = [&](const std::string& text, bool lengths, bool numbers) {
    TZetTable& t = T(kunden_);
    auto d = std::make_unique<ZetTable::TIndexDescriptor>();
    d->fileName = "SLOT5.IND";
    EXPECT_EQ(MakeIV::CompileIndexDescription(kunden_, text, d->header.data()), 0);
    t.indexes[5] = std::move(d);
    return Zet00::GetIndexDesc(kunden_, 5, lengths, numbers).str();
  };
  // The rendered length is the field's width, 20, not the stored 21. NAME:5 comes back as 5, and a
  // 16-bit NR as 2.
  EXPECT_EQ(describe("-NAME", true, false), "-NAME:20");
  EXPECT_EQ(describe("NAME:5,-NR", true, false), "NAME:5, -NR:2");
  EXPECT_EQ(describe("NAME,-NR", false, false), "NAME, -NR");
  EXPECT_EQ(describe("NAME,-NR", false, true), "$1, -$3");
  // "Vor Name: " is shown as VOR_NAME, with the blank replaced and the trailing ": " gone. That is
  // also the spelling the compiler accepts.
  EXPECT_EQ(describe("-$11", true, false), "-VOR_NAME:10");
  EXPECT_EQ(describe("(PREIS*2)", true, false), "(PREIS*2):8");
  EXPECT_EQ(describe("(PREIS*2)", false, false), "(PREIS*2)");
  // The text compiles back into the same description.
  for (const char* text : {"-NAME:5,ORT,-NR", "$2,-$1:3", "(NAME):12", "VOR_NAME,NAME"}) {
    Description a{}, b{};
    ASSERT_EQ(Compile(text, a), 0) << text;
    for (bool numbers : {false, true}) {
      const std::string again = describe(text, true, numbers);
      ASSERT_EQ(Compile(again, b), 0) << again;
      EXPECT_EQ(a, b) << again;
    }
  }
  // An empty slot renders as empty text.
  EXPECT_EQ(Zet00::GetIndexDesc(kunden_, 9, true, false).view(), "");
}

TEST_F(MakeIVTest, CreateUserIndexBuildsAndRegistersTheIndex) {
  TZetTable& t = T(kunden_);
  // Neither this call nor the one under write-only rights creates NAMEN.IND. Both return 0, which
  // is what a failed call returns, since successful calls return the new slot.
  EXPECT_EQ(MakeIV::CreateUserIndex(false, kunden_, "NAME", "NAMEN", false, nullptr), 0);
  t.openModeWord = ZetTable::kRightWrite;
  EXPECT_EQ(MakeIV::CreateUserIndex(true, kunden_, "NAME", "NAMEN", false, nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(TempDir() / "NAMEN.IND"));
  // Full rights are restored for the rest of the test.
  t.openModeWord = ZetTable::kRightsMask;

  // A bad description leaves the slots as they were.
  EXPECT_EQ(MakeIV::CreateUserIndex(true, kunden_, "FEHLT", "NAMEN", false, nullptr), 0);
  EXPECT_EQ(Common::LastError(), -MakeIV::kErrNotAField);
  EXPECT_EQ(t.highestIndexSlot, 1);

  // The lower-case name is stored upper-case with ".IND" added. The next free slot after the
  // table's first index is 2.
  const int slot = MakeIV::CreateUserIndex(true, kunden_, "NAME,-NR", "namen", false, nullptr);
  ASSERT_EQ(slot, 2);
  EXPECT_EQ(t.indexes[2]->fileName.view(), "NAMEN.IND");
  EXPECT_TRUE(std::filesystem::exists(TempDir() / "NAMEN.IND"));
  EXPECT_EQ(index_test::WalkIndex(kunden_, 2), (std::vector<uint32_t>{2, 3, 1, 4}));
  EXPECT_FALSE(Zet00::IsUniqueIndex(t, 2));
  // The same file name is refused again, even with a different description.
  EXPECT_EQ(MakeIV::CreateUserIndex(true, kunden_, "ORT", "NAMEN", false, nullptr), 0);
  EXPECT_EQ(Common::LastError(), -MakeIV::kErrIndexExists);

  // An ID index stays unique when the table is opened again.
  ASSERT_EQ(MakeIV::CreateUserIndex(true, kunden_, "ORT,NAME", "ORTE", true, nullptr), 3);
  index_test::CloseForTest(kunden_);
  const int h = index_test::OpenForTest(TempPath("KUNDEN.DAT"));
  EXPECT_EQ(T(h).highestIndexSlot, 3);
  ASSERT_TRUE(Zet00::IndexAvailable(h, 3, true));
  EXPECT_TRUE(Zet00::IsUniqueIndex(T(h), 3));
  EXPECT_EQ(index_test::WalkIndex(h, 3), (std::vector<uint32_t>{2, 3, 4, 1}));
}

TEST_F(MakeIVTest, SearchKeysFromTexts) {
  // Parts start at byte 4: NAME has its length byte at 4 and 20 text bytes from 5. So NR's 16-bit
  // value starts at 4 + 21 = 25, which the checks below read.
  ASSERT_NE(MakeIV::CreateUserIndex(true, kunden_, "NAME,NR", "NAMEN", false, nullptr), 0);
  const uint8_t* desc = T(kunden_).indexes[2]->header.data();
  Key low{}, high{}, key{};
  ASSERT_EQ(Zet00::KeyFromText(kunden_, 2, "Meier", low.data(), Zet00::kLowLimitRecord), 0);
  ASSERT_EQ(Zet00::KeyFromText(kunden_, 2, "Meier", high.data(), Zet00::kHighLimitRecord), 0);
  // The name is kept; the missing number is the type's lowest (below the
  // negative numbers too), or 32767 above.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(high.data() + 5), high[4]), "Meier");
  EXPECT_EQ(bytes::GetI16(low.data() + 25), -32768);
  EXPECT_EQ(bytes::GetI16(high.data() + 25), 32767);
  // Both Meiers lie between the limits, Adam and Zorn outside.
  ZetTable::Table(kunden_)->recordBuffer.assign(T(kunden_).recordLength, 0);
  for (uint32_t recno : {1u, 2u, 3u, 4u}) {
    std::vector<uint8_t> record(T(kunden_).recordLength);
    ASSERT_EQ(Zet00::ReadRecordHook(kunden_, recno, record.data()), 0);
    ASSERT_EQ(Zet00::MakeKey(kunden_, 2, record.data(), key.data(), recno), 0);
    // KeyBefore is strict. Only keys with NAME "Meier" fall between a low limit with NR at -32768
    // and a high limit with NR at 32767.
    const bool inside = Zet00::KeyBefore(low.data(), key.data(), desc) && Zet00::KeyBefore(key.data(), high.data(), desc);
    EXPECT_EQ(inside, recno == 1 || recno == 3) << recno;
  }
  // A value with a comma in parentheses; a given value in an upper limit.
  ASSERT_EQ(Zet00::KeyFromText(kunden_, 2, "(Meier, Hans), 3", key.data(), Zet00::kHighLimitRecord), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key.data() + 5), key[4]), "Meier, Hans");
  EXPECT_EQ(bytes::GetI16(key.data() + 25), 3);
  // A number the 16-bit field cannot hold lies beyond all of its side, in
  // either limit: 99999 is never the key of -31073.
  for (const auto& [text, recno, want] :
       {std::tuple{"Meier, 99999", Zet00::kLowLimitRecord, 32767}, {"Meier, 99999", Zet00::kHighLimitRecord, 32767},
        {"Meier, -40000", Zet00::kHighLimitRecord, -32768}, {"Meier, 70000", 0u, 32767}}) {
    SCOPED_TRACE(text);
    // A number too large for 16 bits is clamped to the end of its sign, whatever the limit. Plain
    // wrapping would turn 99999 into 99999 - 65536 = 34463, which reads back as -31073.
    ASSERT_EQ(Zet00::KeyFromText(kunden_, 2, text, key.data(), recno), 0);
    EXPECT_EQ(bytes::GetI16(key.data() + 25), want);
  }

  // An open upper limit lies above every text, whatever its first letter.
  ASSERT_EQ(Zet00::KeyFromText(kunden_, 2, "", high.data(), Zet00::kHighLimitRecord), 0);
  for (const char* name : {"Zorn", "\xDE" "eta", "\xFF" "ber", "\xFE\xFE\xFE", "zzz"}) {
    std::vector<uint8_t> record(T(kunden_).recordLength);
    ZetTable::SetFieldText(kunden_, kName, record.data(), name);
    // NR is set to its highest value, so that even the number part cannot reach the limit.
    ZetTable::SetFieldText(kunden_, kNr, record.data(), "32767");
    ASSERT_EQ(Zet00::MakeKey(kunden_, 2, record.data(), key.data(), 5), 0);
    EXPECT_TRUE(Zet00::KeyBefore(key.data(), high.data(), desc)) << name;
  }

  // An L part given as text names the linked record by its ID text.
  ASSERT_EQ(Zet00::KeyFromText(kunden_, 1, "Mutter", key.data(), 0), 0);
  EXPECT_EQ(bytes::GetI32(key.data() + 4), 2);
  ASSERT_EQ(Zet00::KeyFromText(kunden_, 1, "3", key.data(), 0), 0);
  EXPECT_EQ(bytes::GetI32(key.data() + 4), 3);
}

TEST_F(MakeIVTest, KeysBackIntoRecordsAndRecordsIntoKeyTexts) {
  // The ID key of "Meier^Hans" holds "Hans^Meier"; the record gets it back.
  TZetTable& a = T(artikel_);
  std::vector<uint8_t> record(a.recordLength);
  ASSERT_EQ(Zet00::ReadRecordHook(artikel_, 3, record.data()), 0);
  Key key{};
  // Record 3's BEZ "Meier^Hans" is keyed with its two sides around the caret swapped.
  ASSERT_EQ(Zet00::MakeKey(artikel_, 1, record.data(), key.data(), 3), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key.data() + 5), key[4]), "Hans^Meier");
  // Filling the buffer with 0xAA shows which bytes KeyToRecord writes. The key field is restored
  // in record order, and the NR field at byte 0 becomes 0.
  std::vector<uint8_t> back(a.recordLength, 0xAA);
  Zet00::KeyToRecord(artikel_, key.data(), back.data());
  EXPECT_EQ(ZetTable::FieldText(a, 2, back.data()).view(), "Meier^Hans");
  EXPECT_EQ(bytes::GetI32(back.data()), 0);  // fields outside the key are cleared

  // The key text of the current record by an index.
  ASSERT_NE(MakeIV::CreateUserIndex(true, kunden_, "NAME:3,NR", "KURZ", false, nullptr), 0);
  TZetTable& k = T(kunden_);
  k.currentRecord = 1;
  ASSERT_EQ(Zet00::ReadRecordHook(kunden_, 1, k.recordBuffer.data()), 0);
  // Parts are joined with ", ". NAME:3 cuts "Meier" to "Mei", and record 1's NR is 3.
  EXPECT_EQ(Zet00::RecordKeyText(kunden_, 2).view(), "Mei, 3");
  // Record 1's KAUFT shows as the linked number 2, not as the article's text.
  EXPECT_EQ(Zet00::RecordKeyText(kunden_, 0).view(), "2");  // slot 1: the link field
  // ARTIKEL's current record is set by hand. Its ID key text comes back in field order, not in the
  // swapped key order.
  a.currentRecord = 3;
  a.recordBuffer = record;
  EXPECT_EQ(Zet00::RecordKeyText(artikel_, 1).view(), "Meier^Hans");

  // An expression key gives its value, numbers with four decimals.
  MakeIV::CheckExpressionHook = CheckAsNumber;
  // Every record gets the value 2.5. The text form uses a decimal comma and four decimals.
  Zet00::ExpressionValueHook = [](int, std::string_view, Zet00::TKeyValue& v) {
    v.number = 2.5;
    return 0;
  };
  ASSERT_NE(MakeIV::CreateUserIndex(true, kunden_, "(PREIS*2)", "DOPPELT", false, nullptr), 0);
  EXPECT_EQ(Zet00::RecordKeyText(kunden_, 3).view(), "2,5000");
}

TEST_F(MakeIVTest, OrderByNameAndRangeLimits) {
  ASSERT_EQ(MakeIV::CreateUserIndex(true, kunden_, "NAME,NR", "NAMEN", false, nullptr), 2);
  TZetTable& t = T(kunden_);
  // The limit is filled first so the next line can show that switching to mark order clears it.
  t.lowLimit.assign(260, 1);
  // Names match regardless of case. An index is named by its file name with ".IND", and "NAMEN"
  // alone is refused without changing the order.
  EXPECT_TRUE(Zet00::SetOrderByName(kunden_, "markierung"));
  EXPECT_EQ(t.orderMode, ZetTable::kOrderMarks);
  EXPECT_TRUE(t.lowLimit.empty());
  EXPECT_TRUE(Zet00::SetOrderByName(kunden_, "Namen.ind"));
  EXPECT_EQ(t.orderMode, ZetTable::kOrderIndex);
  EXPECT_EQ(t.currentIndex, 2);
  EXPECT_FALSE(Zet00::SetOrderByName(kunden_, "NAMEN"));
  EXPECT_EQ(t.orderMode, ZetTable::kOrderIndex);
  EXPECT_TRUE(Zet00::SetOrderByName(kunden_, "NUMMER"));
  EXPECT_EQ(t.orderMode, ZetTable::kOrderRecords);

  // Record order: limits are record numbers.
  ASSERT_EQ(Zet00::SetRangeStart(kunden_, "2"), 0);
  EXPECT_EQ(Zet00::KeyRecordNumber(t.lowLimit.data()), 2u);

  // Index order: limits are keys; parts extend the text that made them.
  ASSERT_TRUE(Zet00::SetOrderByName(kunden_, "NAMEN.IND"));
  // A key limit from a partial text sets the high record marker and raises the missing NR to its
  // highest value.
  ASSERT_EQ(Zet00::SetRangeEnd(kunden_, "Meier"), 0);
  EXPECT_EQ(Zet00::KeyRecordNumber(t.highLimit.data()), Zet00::kHighLimitRecord);
  EXPECT_EQ(bytes::GetI16(t.highLimit.data() + 25), 32767);
  // The added part fills the next key part after the text the limit was made from. Here it
  // replaces 32767 with 4.
  ASSERT_EQ(Zet00::AddRangeEndPart(kunden_, "4"), 0);
  EXPECT_EQ(bytes::GetI16(t.highLimit.data() + 25), 4);
  ASSERT_EQ(Zet00::AddRangeStartPart(kunden_, "Adam"), 0);
  EXPECT_EQ(Zet00::KeyRecordNumber(t.lowLimit.data()), Zet00::kLowLimitRecord);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t.lowLimit.data() + 5), t.lowLimit[4]), "Adam");

  // Field values come from the current key while the table walks the index.
  ZetTable::SetCurrentHandle(kunden_);
  ASSERT_EQ(Zet00::IndexFirst(kunden_, 2), Zet00::kStatusFound);
  Common::FieldValue value;
  int cls = 0;
  bool isNull = true;
  // After IndexFirst, the current key is Adam's: NAME comes back as text and NR as number 1.
  ASSERT_TRUE(Zet00::KeyFieldValue(kunden_, kName, value, cls, isNull));
  EXPECT_EQ(cls, Common::kClassText);
  EXPECT_EQ(value.text.view(), "Adam");
  EXPECT_FALSE(isNull);
  ASSERT_TRUE(Zet00::KeyFieldValue(kunden_, kNr, value, cls, isNull));
  EXPECT_EQ(cls, Common::kClassNumber);
  EXPECT_EQ(value.number, 1);
  EXPECT_FALSE(Zet00::KeyFieldValue(kunden_, kOrt, value, cls, isNull));
  ZetTable::SetCurrentHandle(artikel_);
  EXPECT_FALSE(Zet00::KeyFieldValue(kunden_, kName, value, cls, isNull));
}

// A user index whose creation fails at any write leaves no directory entry
// without its file: opened again, the table finds every index its directory
// names.
TEST_F(MakeIVTest, FailedIndexCreationLeavesNoDirectoryEntryWithoutFile) {
  // For each of the two table versions and each of 12 write positions, two writes in a row fail
  // while a sixth index is being created.
  for (uint16_t version : {1, 2}) {
    for (int nth = 1; nth <= 12; ++nth) {
      SCOPED_TRACE("version " + std::to_string(version) + ", write " + std::to_string(nth));
      const std::string path = TempPath("V" + std::to_string(version) + "_" + std::to_string(nth) + ".DAT");
      auto table = MakeTable(version, {{"NAME", 1, 10, 10}, {"NR", 2, 1, 6}});
      ASSERT_EQ(Zet06::CreateTable(*table, path, {}, false, 0, 0), 0);
      // The handle is the next after the open count. Closing may leave the count at the closed
      // handle, which is why it is lowered by hand after each close.
      int h = ZetTable::OpenCount() + 1;
      ASSERT_EQ(Zet01::OpenTable(h, ZetTable::kRightsMask, path, 0, 0, ""), 0);
      for (auto [name, nr] : {std::pair{"Adam", "1"}, {"Zorn", "2"}}) {
        index_test::SetText(h, 1, name);
        index_test::SetText(h, 2, nr);
        ASSERT_EQ(Zet01::AppendRecord(h, true, 0), 0);
      }
      // Version 1 keeps the sixth index in its companion file.
      for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(MakeIV::CreateUserIndex(true, h, i % 2 ? "NAME" : "NR", "I" + std::to_string(i), false, nullptr), i);
      // Both faults count writes from this point on. If nth lies past the writes the creation
      // makes, it succeeds, so its result is not checked.
      platform::InjectFileFault(platform::FileOp::Write, nth, platform::kDosWriteFault);
      platform::InjectFileFault(platform::FileOp::Write, nth + 1, platform::kDosWriteFault);
      MakeIV::CreateUserIndex(true, h, "NAME", "SECHS", false, nullptr);
      platform::ResetFileFaults();
      ASSERT_EQ(Zet01::CloseTable(h), 0);
      if (ZetTable::OpenCount() == h) ZetTable::SetOpenCount(h - 1);

      h = ZetTable::OpenCount() + 1;
      ASSERT_EQ(Zet01::OpenTable(h, ZetTable::kRightsMask, path, 0, 0, ""), 0) << Common::LastErrorText().view();
      const TZetTable& t = T(h);
      // After reopening, every slot up to the highest must have a descriptor whose file exists.
      for (int s = 1; s <= t.highestIndexSlot; ++s) {
        ASSERT_TRUE(t.indexes[size_t(s)]) << s;
        EXPECT_TRUE(std::filesystem::exists(Zet00::IndexPath(t, s).str())) << t.indexes[size_t(s)]->fileName.str();
      }
      ASSERT_EQ(Zet01::CloseTable(h), 0);
      if (ZetTable::OpenCount() == h) ZetTable::SetOpenCount(h - 1);
      // The index files (I1 to I5 and SECHS) are removed so the next round can create them under
      // the same names. The table files start with "V" and are kept.
      for (const auto& e : std::filesystem::directory_iterator(TempDir()))
        if (e.path().filename().string().rfind("I", 0) == 0 || e.path().filename().string().rfind("SECHS", 0) == 0)
          std::filesystem::remove(e.path());
    }
  }
}

}  // namespace
