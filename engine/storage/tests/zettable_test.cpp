// The table object, the table slots, field lookup, marks and mark lists.
#include "engine/storage/zettable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/base/uppercas.h"
#include "engine/storage/tests/zettable_test_util.h"
#include "engine/testsupport/engine_fixture.h"

namespace {

using ZetTable::TZetTable;
using zettable_test::FieldDef;
using zettable_test::Install;
using zettable_test::MakeTable;

class ZetTableTest : public zettest::EngineTest {};

TEST_F(ZetTableTest, SlotsTakeHandles1To62Only) {
  for (int h = 1; h <= 62; ++h) ASSERT_EQ(ZetTable::InstallTable(h, std::make_unique<TZetTable>()), 0) << h;
  EXPECT_EQ(ZetTable::InstallTable(63, std::make_unique<TZetTable>()), 94);
  EXPECT_EQ(Common::LastError(), -94);
  EXPECT_EQ(ZetTable::InstallTable(64, std::make_unique<TZetTable>()), 94);
  EXPECT_EQ(ZetTable::Table(63), nullptr);
  EXPECT_EQ(ZetTable::Table(65), nullptr);
  EXPECT_EQ(ZetTable::Table(0), nullptr);
  auto t = ZetTable::RemoveTable(62);
  EXPECT_NE(t, nullptr);
  EXPECT_EQ(ZetTable::Table(62), nullptr);
}

TEST_F(ZetTableTest, UnstoredFieldsTakeNoRecordBytes) {
  auto t = MakeTable(2, {{"A", 2, 1, 10}, {"HIDDEN", 2, 1, 0}, {"B", 10, 3, 10}, {"REL", 12, 0, 0}, {"", 0, 0, 1}});
  EXPECT_EQ(t->recordLength, 2 + 4 + 1);
  EXPECT_EQ(t->FieldOffset(3), 2u);  // HIDDEN does not move B
  EXPECT_EQ(t->FieldOffset(5), 6u);
  // User fields: named, and stored or a relation field.
  EXPECT_EQ(t->userFieldCount, 3);
  const int h = Install(std::move(t));
  EXPECT_EQ(ZetTable::NthUserField(h, 1), 1);
  EXPECT_EQ(ZetTable::NthUserField(h, 2), 3);
  EXPECT_EQ(ZetTable::NthUserField(h, 3), 4);
  EXPECT_EQ(ZetTable::NthUserField(h, 4), 0);
  EXPECT_EQ(ZetTable::UserFieldIndex(h, 4), 3);
  EXPECT_EQ(ZetTable::UserFieldIndex(h, 2), 0);
}

TEST_F(ZetTableTest, FieldLookupByNameAndNumber) {
  const int h = Install(MakeTable(2, {{"Vor name", 1, 20, 20},
                                      {"stra\xDF" "e", 1, 30, 30},
                                      {"2", 2, 1, 10},
                                      {"Kunde (KUNDEN)", 10, 3, 10},
                                      {"\xE9t\xE9", 2, 1, 10}}));
  ZetTable::BuildFieldNameHash(h);
  // Case-insensitive by the character rule, blanks as "_".
  EXPECT_EQ(ZetTable::FindFieldByName(h, "VOR_NAME"), 1);
  EXPECT_EQ(ZetTable::FindFieldByName(h, "vor name"), 1);
  EXPECT_EQ(ZetTable::FindFieldByName(h, "STRA\xDF" "E"), 2);
  EXPECT_EQ(ZetTable::FindFieldByName(h, "\xC9T\xC9"), 5);
  EXPECT_EQ(ZetTable::FindFieldByName(h, "VORNAME"), 0);
  // A number names the n-th user field, not a field of that name.
  EXPECT_EQ(ZetTable::FieldNoFromText(h, "2"), 2);
  EXPECT_EQ(ZetTable::FieldNoFromText(h, "0"), 0);
  EXPECT_EQ(ZetTable::FieldNoFromText(h, "99999999999"), 0);
  EXPECT_EQ(ZetTable::FieldNoFromText(h, "Vor_Name"), 1);
  EXPECT_EQ(ZetTable::FieldNoFromText(h, ""), 0);
  EXPECT_EQ(ZetTable::FieldNoFromText(h + 1, "Vor_Name"), 0);
  EXPECT_EQ(ZetTable::FieldNoFromText(h, "kunde (kunden)"), 4);
  // Loose names compare the text with every name as stored, by the
  // collation ("^" compares as a blank).
  EXPECT_EQ(ZetTable::FieldNoFromText(h, "vor^name"), 0);
  ZetTable::SetLooseNames(true);
  EXPECT_EQ(ZetTable::FieldNoFromText(h, "vor^name"), 1);
  ZetTable::SetLooseNames(false);

  // Consume-names takes a found field out of the hash.
  ZetTable::SetConsumeNames(true);
  EXPECT_EQ(ZetTable::FindFieldByName(h, "VOR_NAME"), 1);
  EXPECT_EQ(ZetTable::FindFieldByName(h, "VOR_NAME"), 0);
  ZetTable::SetConsumeNames(false);
  ZetTable::BuildFieldNameHash(h);
  EXPECT_EQ(ZetTable::FindFieldByName(h, "VOR_NAME"), 1);

  EXPECT_EQ(ZetTable::FieldName(h, 4).str(), "KUNDE (KUNDEN)");
  EXPECT_EQ(ZetTable::FieldName(h, 4, true).str(), "Kunde (KUNDEN)");
  EXPECT_EQ(ZetTable::FieldName(h, 1, true).str(), "VOR NAME");  // raw only for L fields
  EXPECT_EQ(ZetTable::FieldTypeText(h, 2, 6).str(), "S030  ");
  EXPECT_EQ(ZetTable::FieldTypeText(h, 4, 0).str(), "L");
}

// The remembered look-up of a caller's name answers exactly what upper-casing
// it and looking it up plainly answers: random tables, random names (mixed
// case, umlauts, "ß", labels, link fields, numbers, blanks, unknown and empty
// names), asked again and again, with the loose and consume switches
// thrown and the hash rebuilt in between.
TEST_F(ZetTableTest, RememberedNameLookupAnswersAsThePlainOne) {
  std::mt19937 random(66);
  const std::vector<std::string> parts = {"a", "B", "\xE4", "\xC4", "\xDF", "\xF6", "\xDC", "e", "\xE9", "_", " ", "^",
                                          "1", "Z", "n", "x"};
  auto word = [&](size_t maxLength) {
    std::string w;
    const size_t length = random() % (maxLength + 1);
    for (size_t i = 0; i < length; ++i) w += parts[random() % parts.size()];
    return w;
  };
  auto plain = [](int h, std::string_view text) {
    ShortStr name(text.substr(0, ZetTable::kMaxFieldName));
    UPPERCAS::UpperStr(name);
    return ZetTable::FieldNoFromText(h, name);
  };
  for (int round = 0; round < 40; ++round) {
    std::vector<FieldDef> fields;
    std::vector<std::string> names;
    const size_t count = 1 + random() % 12;
    for (size_t i = 0; i < count; ++i) {
      std::string name = word(8);
      switch (random() % 5) {
        case 0: name += ": "; break;                            // a label
        case 3: name = word(3) + " " + word(3); break;           // found loosely as "a^b"
        case 1: name += ": (" + word(6) + ")"; break;            // a link field
        case 2: name = std::string(36, 'L') + name; break;       // as long as a name may be
        default: break;
      }
      name.resize(std::min(name.size(), ZetTable::kMaxFieldName));
      const bool link = name.find('(') != std::string::npos;
      fields.push_back({name, uint8_t(link ? 10 : random() % 3), uint8_t(random() % 20), uint8_t(random() % 4 ? 1 : 0)});
      names.push_back(name);
    }
    const int h = Install(MakeTable(2, fields));
    ZetTable::BuildFieldNameHash(h);
    std::vector<std::string> asked = {"", "0", "1", "2", "7", "13", "UNBEKANNT", "LIEFERANT: (FIRMEN)"};
    for (const std::string& name : names) {
      asked.push_back(name);
      std::string flipped = name;
      for (char& c : flipped) c = random() % 2 ? UPPERCAS::UpCaseChar(c) : UPPERCAS::LowCaseChar(c);
      asked.push_back(flipped);
      asked.push_back(name + "X");
      std::string caret = name;  // found by loose names only
      std::replace(caret.begin(), caret.end(), ' ', '^');
      asked.push_back(caret);
      asked.push_back(name + std::string(50, ' ') + "X");  // cut to a name's length
      asked.push_back(name.substr(0, name.size() / 2));
    }
    for (int i = 0; i < 10; ++i) asked.push_back(word(10));
    for (int pass = 0; pass < 200; ++pass) {
      const std::string& text = asked[random() % asked.size()];
      switch (random() % 40) {
        case 0: ZetTable::SetLooseNames(!ZetTable::LooseNames()); break;
        case 1: ZetTable::SetConsumeNames(!ZetTable::ConsumeNames()); break;
        case 2: ZetTable::BuildFieldNameHash(h); break;
        default: break;
      }
      // Consume-names changes the hash with each find: the plain look-up
      // runs on a rebuilt hash after the remembered one.
      const uint16_t remembered = ZetTable::FieldNoOfName(h, text);
      if (ZetTable::ConsumeNames()) ZetTable::BuildFieldNameHash(h);
      ASSERT_EQ(remembered, plain(h, text)) << "round " << round << " pass " << pass << " \"" << text << "\"";
      if (ZetTable::ConsumeNames()) ZetTable::BuildFieldNameHash(h);
    }
    ZetTable::SetLooseNames(false);
    ZetTable::SetConsumeNames(false);
    ZetTable::RemoveTable(h);
  }
}

// The user fields read from their descriptors are those the plain rule
// names (a name, and stored or a relation, as Common::IsUserField decides
// from the stored name): random tables of empty and named fields, stored and
// not, of every type; the k-th user field and its index agree with a walk
// by the plain rule, past both ends too.
TEST_F(ZetTableTest, UserFieldsFromDescriptorsAreThoseOfThePlainRule) {
  std::mt19937 random(67);
  for (int round = 0; round < 60; ++round) {
    std::vector<FieldDef> fields;
    const size_t count = 1 + random() % 14;
    for (size_t i = 0; i < count; ++i) {
      std::string name;
      if (random() % 4) {
        name = "F";
        name += std::to_string(i);
        if (random() % 2) name += '\xE4';
      }
      fields.push_back({name, uint8_t(random() % 14), uint8_t(random() % 20), uint8_t(random() % 3 ? 1 : 0)});
    }
    const int h = Install(MakeTable(2, fields));
    const ZetTable::TZetTable& t = *ZetTable::Table(h);
    std::vector<uint16_t> plain;
    for (uint16_t n = 1; n <= t.fieldCount; ++n) {
      const bool user = Common::IsUserField(t.StoredName(n), t.IsStored(n), t.TypeByte(n));
      ASSERT_EQ(t.IsUserField(n), user) << "round " << round << " field " << n;
      if (user) plain.push_back(n);
    }
    for (int32_t k = -1; k <= int32_t(plain.size()) + 2; ++k) {
      const uint16_t expected = k >= 1 && k <= int32_t(plain.size()) ? plain[size_t(k - 1)] : 0;
      ASSERT_EQ(ZetTable::NthUserField(t, k), expected) << "round " << round << " k " << k;
      if (expected != 0) {
        EXPECT_EQ(ZetTable::UserFieldIndex(t, expected), k);
      }
    }
    EXPECT_EQ(t.userFieldCount, plain.size());
    ZetTable::RemoveTable(h);
  }
}

// A name found under consume-names is gone for the remembered look-up too.
TEST_F(ZetTableTest, RememberedNameLookupForgetsAConsumedName) {
  const int h = Install(MakeTable(2, {{"Vor name", 1, 20, 20}, {"Kunde: (KUNDEN)", 10, 3, 10}}));
  ZetTable::BuildFieldNameHash(h);
  EXPECT_EQ(ZetTable::FieldNoOfName(h, "vor name"), 1);
  EXPECT_EQ(ZetTable::FieldNoOfName(h, "KUNDE: (KUNDEN)"), 2);
  ZetTable::SetConsumeNames(true);
  EXPECT_EQ(ZetTable::FieldNoOfName(h, "VOR_NAME"), 1);
  ZetTable::SetConsumeNames(false);
  EXPECT_EQ(ZetTable::FieldNoOfName(h, "vor name"), 0);
  EXPECT_EQ(ZetTable::FieldNoOfName(h, "KUNDE: (KUNDEN)"), 2);
  ZetTable::BuildFieldNameHash(h);
  EXPECT_EQ(ZetTable::FieldNoOfName(h, "vor name"), 1);
}

TEST_F(ZetTableTest, FieldLookupSurvivesCollidingBuckets) {
  // "AB" and "BA" hash alike (sum of the codes).
  const int h = Install(MakeTable(2, {{"AB", 0, 0, 1}, {"BA", 0, 0, 1}}));
  ZetTable::BuildFieldNameHash(h);
  EXPECT_EQ(ZetTable::FindFieldByName(h, "BA"), 2);
  EXPECT_EQ(ZetTable::FindFieldByName(h, "AB"), 1);
}

TEST_F(ZetTableTest, ChoicesAndValueRanges) {
  auto t = MakeTable(2, {{"A", 8, 0, 243}, {"X", 3, 7, 242}});
  t->choiceLists.push_back({1, {"Sehr gut ", "Meier^Hans", "Rot"}});
  t->fieldSpecs.push_back({2, -1.5, 9.25});
  const int h = Install(std::move(t));
  EXPECT_EQ(ZetTable::GetChoiceText(h, 1, 1).str(), "Sehr_gut");
  EXPECT_EQ(ZetTable::GetChoiceText(h, 1, 2).str(), "MeierHans");
  EXPECT_EQ(ZetTable::GetChoiceText(h, 1, 4).str(), "");
  EXPECT_EQ(ZetTable::GetChoiceText(h, 1, 0).str(), "");
  EXPECT_EQ(ZetTable::FindChoice(h, 1, "ROT"), 3);
  EXPECT_EQ(ZetTable::FindChoice(h, 1, "Sehr gut"), 1);
  EXPECT_EQ(ZetTable::FindChoice(h, 1, "Blau"), 0);
  double lo = 1, hi = 1;
  EXPECT_TRUE(ZetTable::GetFieldSpec(h, 2, lo, hi));
  EXPECT_EQ(lo, -1.5);
  EXPECT_EQ(hi, 9.25);
  EXPECT_FALSE(ZetTable::GetFieldSpec(h, 1, lo, hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
}

TEST_F(ZetTableTest, CreateCopyResizesRealFieldsKeepingNullFlags) {
  auto source = MakeTable(2, {{"A", 3, 7, 242}, {"B", 3, 8, 242, ZetTable::kTypeNullable},
                              {"HIDDEN", 3, 7, 0}, {"C", 2, 1, 10}});
  source->recordCount = 5;
  source->tableCode = "CODE";
  source->choiceLists.push_back({4, {"x"}});
  source->indexes[1] = std::make_unique<ZetTable::TIndexDescriptor>();
  source->indexes[1]->fileName = "T.IND";
  source->indexes[1]->isOpen = true;
  ASSERT_EQ(source->recordLength, 8 + 9 + 2);

  auto v1 = TZetTable::CreateCopy(*source, 1);
  EXPECT_EQ(v1->version, 1);
  EXPECT_EQ(v1->SizeCode(1), 5);
  EXPECT_EQ(v1->SizeCode(2), 6);  // value + flag byte
  EXPECT_EQ(v1->SizeCode(3), 5);
  EXPECT_EQ(v1->recordLength, 6 + 7 + 2);  // the unstored field changes nothing
  EXPECT_EQ(v1->FieldOffset(4), 13u);
  EXPECT_EQ(v1->recordCount, 5);
  EXPECT_EQ(v1->tableCode.str(), "CODE");
  EXPECT_EQ(v1->choiceLists[0].entries[0].str(), "x");
  ASSERT_TRUE(v1->indexes[1]);
  EXPECT_EQ(v1->indexes[1]->fileName.str(), "T.IND");
  EXPECT_FALSE(v1->indexes[1]->isOpen);  // open state stays with the source
  EXPECT_FALSE(v1->tableFile);
  EXPECT_EQ(source->SizeCode(1), 7);  // the source is untouched

  auto back = TZetTable::CreateCopy(*v1, 2);
  EXPECT_EQ(back->descriptors, source->descriptors);
  EXPECT_EQ(back->recordLength, source->recordLength);
  auto same = TZetTable::CreateCopy(*source, 2);
  EXPECT_EQ(same->recordLength, source->recordLength);
}

TEST_F(ZetTableTest, MarksOfATable) {
  const int h = Install(MakeTable(2, {{"A", 0, 0, 1}}));
  EXPECT_EQ(ZetTable::AddMark(h, 0), 19);
  EXPECT_EQ(Common::LastError(), -19);
  for (uint32_t r : {5u, 3u, 9u, 3u}) EXPECT_EQ(ZetTable::AddMark(h, r), 0);  // no duplicate test
  EXPECT_TRUE(ZetTable::IsMarked(h, 9));
  EXPECT_FALSE(ZetTable::IsMarked(h, 4));
  EXPECT_EQ(ZetTable::FirstMark(h), 5u);
  EXPECT_EQ(ZetTable::EndOfList(), 0);
  EXPECT_EQ(ZetTable::LastMark(h), 3u);

  TZetTable& t = *ZetTable::Table(h);
  t.currentRecord = 3;
  EXPECT_EQ(ZetTable::NextMark(h), 9u);  // after the first node holding 3
  EXPECT_EQ(ZetTable::PriorMark(h), 5u);
  t.currentRecord = 5;
  EXPECT_EQ(ZetTable::PriorMark(h), 0u);
  EXPECT_EQ(ZetTable::EndOfList(), 1);
  t.currentRecord = 4;
  EXPECT_EQ(ZetTable::NextMark(h), 0u);
  EXPECT_EQ(ZetTable::EndOfList(), 1);

  ZetTable::ReplaceMark(h, 3, 7);  // a marked record moved
  EXPECT_EQ(t.marks.Items(), (std::vector<uint32_t>{5, 7, 9, 3}));
  ZetTable::RemoveMark(h, 5);
  EXPECT_EQ(ZetTable::FirstMark(h), 7u);
  ZetTable::ClearMarks(h);
  EXPECT_EQ(ZetTable::FirstMark(h), 0u);
  EXPECT_EQ(ZetTable::EndOfList(), 1);
}

TEST_F(ZetTableTest, RelationFileNamesAndOpenTables) {
  auto v2 = MakeTable(2, {{"A", 0, 0, 1}});
  auto v1 = MakeTable(1, {{"A", 0, 0, 1}});
  EXPECT_EQ(ZetTable::RelationFileName(*v2, "Positionen").str(), "POSITIONEN.REL");
  EXPECT_EQ(ZetTable::RelationFileName(*v1, "Positionen").str(), "POSITION.REL");

  v2->directory = TempDir().string() + "/";
  v2->fileName = "KUNDEN.DAT";
  v1->directory = TempDir().string() + "/";
  v1->fileName = "POSITION.REL";
  const int h2 = Install(std::move(v2));
  const int h1 = Install(std::move(v1));
  EXPECT_EQ(ZetTable::FindOpenTable("kunden"), h2);
  EXPECT_EQ(ZetTable::FindOpenTable("Position"), h1);
  EXPECT_EQ(ZetTable::FindOpenTable("KUNDEN.REL"), 0);
  EXPECT_EQ(ZetTable::FindOpenTable(TempDir().string() + "/kunden.dat"), h2);
  EXPECT_EQ(ZetTable::FindOpenTable("/elsewhere/KUNDEN.DAT"), 0);
}

TEST_F(ZetTableTest, LinkedTableSetClimbsTheMasterChain) {
  for (int i = 0; i < 5; ++i) Install(MakeTable(2, {{"A", 0, 0, 1}}));
  ZetTable::Table(3)->masterTable = 2;
  ZetTable::Table(2)->masterTable = 1;
  ZetTable::Table(5)->masterTable = 5;  // a circle ends
  uint64_t set = 0;
  ZetTable::IncludeHandle(set, 3);
  ZetTable::IncludeHandle(set, 5);
  const uint64_t linked = ZetTable::LinkedTableSet(set);
  EXPECT_EQ(linked, (1u << 0) | (1u << 1) | (1u << 2) | (1u << 4));
  EXPECT_TRUE(ZetTable::HandleInSet(linked, 1));
  EXPECT_FALSE(ZetTable::HandleInSet(linked, 4));
}

TEST_F(ZetTableTest, RecordBufferAndRangeLimits) {
  const int h = Install(MakeTable(2, {{"A", 1, 9, 9}}));
  TZetTable& t = *ZetTable::Table(h);
  ZetTable::ClearRecordBuffer(h);
  EXPECT_EQ(t.recordBuffer, std::vector<uint8_t>(10, 0));
  t.recordBuffer[3] = 7;
  ZetTable::ClearRecordBuffer(h);
  EXPECT_EQ(t.recordBuffer, std::vector<uint8_t>(10, 0));
  t.lowLimit.assign(ZetTable::kMaxKeySize, 1);
  ZetTable::ClearRangeLimits(h);
  EXPECT_TRUE(t.lowLimit.empty());
}

// Mark lists on their own.
class MarkListsTest : public zettest::EngineTest {};

TEST_F(MarkListsTest, ListOperations) {
  using namespace MarkLists;
  TMarkList list;
  EXPECT_EQ(MarkListFirst(list), 0u);
  EXPECT_EQ(EndFlag(), kNoMark);
  for (uint32_t r : {4u, 8u, 15u}) MarkListAdd(list, r);
  EXPECT_EQ(MarkListFirst(list), 4u);
  EXPECT_EQ(EndFlag(), 0);
  EXPECT_EQ(MarkListLast(list), 15u);
  EXPECT_EQ(MarkListNext(list, 8), 15u);
  EXPECT_EQ(MarkListNext(list, 15), 0u);  // last
  EXPECT_EQ(EndFlag(), kNoMark);
  EXPECT_EQ(MarkListNext(list, 16), 0u);  // absent
  EXPECT_EQ(EndFlag(), kNoMark);
  EXPECT_EQ(MarkListPrior(list, 4), 0u);
  EXPECT_EQ(MarkListPrior(list, 15), 8u);

  // Toggling twice leaves the list as it was.
  EXPECT_EQ(MarkListToggle(list, 23), 0);
  EXPECT_EQ(list.Count(), 4u);
  MarkListToggle(list, 23);
  EXPECT_EQ(list.Items(), (std::vector<uint32_t>{4, 8, 15}));

  // Duplicates: lookups use the first occurrence, removal takes one.
  MarkListAdd(list, 4);
  EXPECT_EQ(MarkListNext(list, 4), 8u);
  MarkListRemove(list, 4);
  EXPECT_EQ(list.Items(), (std::vector<uint32_t>{8, 15, 4}));
  EXPECT_TRUE(MarkListContains(list, 4));
  MarkListReplace(list, 4, 42);
  EXPECT_FALSE(MarkListContains(list, 4));
  EXPECT_EQ(MarkListLast(list), 42u);

  TMarkList copy;
  MarkListAdd(copy, 99);
  MarkListCopy(list, copy);
  EXPECT_EQ(copy.Items(), list.Items());
  MarkListClear(list);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_FALSE(MarkListContains(list, 8));
  EXPECT_EQ(copy.Count(), 3u);
}

TEST_F(MarkListsTest, MembershipFollowsAddsRemovesAndReplacesOfManyNumbers) {
  // Against counted numbers in a plain map: numbers drawn from a small range
  // (repeats, long probe runs in the count table, removals in their middle)
  // and from the whole range, record number 0 among them.
  using namespace MarkLists;
  for (const uint32_t range : {300u, 0xFFFFFFFFu}) {
    TMarkList list;
    std::map<uint32_t, int> counts;
    std::mt19937 random(range);
    std::vector<uint32_t> drawn;
    for (int step = 0; step < 40000; ++step) {
      const uint32_t r = step % 97 == 0 ? 0 : uint32_t(random() % range);
      const uint32_t action = random() % 8;
      if (action < 4) {
        MarkListAdd(list, r);
        ++counts[r];
        drawn.push_back(r);
      } else if (action < 6 && !drawn.empty()) {
        const uint32_t old = drawn[random() % drawn.size()];
        MarkListRemove(list, old);
        if (counts[old] > 0) --counts[old];
      } else if (!drawn.empty()) {
        const uint32_t old = drawn[random() % drawn.size()];
        if (counts[old] > 0) {
          MarkListReplace(list, old, r);
          --counts[old];
          ++counts[r];
          drawn.push_back(r);
        }
      }
      if (step % 1000 == 0 || step == 39999) {
        for (const auto& [number, count] : counts)
          ASSERT_EQ(MarkListContains(list, number), count > 0) << number << " at step " << step;
      }
    }
    size_t total = 0;
    for (const auto& [number, count] : counts) total += size_t(count);
    EXPECT_EQ(list.Count(), total);
    for (uint32_t r = 0; r < 300; ++r) EXPECT_EQ(MarkListContains(list, r), counts[r] > 0) << r;
  }
}

TEST_F(MarkListsTest, DenseAndSparseNumbersKeepOrderAndMembership) {
  // Against a plain vector in list order: runs of numbers from 1 (which the
  // counts keep in their dense part, laid out anew as the runs grow), runs
  // that go down, every other number, strides, numbers near the top of the
  // range and mixes of them, with adds that test first (AddNew), plain adds,
  // removals and replacements that leave the dense part sparse or move
  // numbers between the parts.
  using namespace MarkLists;
  const std::function<uint32_t(uint32_t, std::mt19937&)> patterns[] = {
      [](uint32_t k, std::mt19937&) { return k + 1; },
      [](uint32_t k, std::mt19937&) { return 30000 - k; },
      [](uint32_t k, std::mt19937&) { return 2 * k + 2; },
      [](uint32_t k, std::mt19937&) { return 1024 * (k + 1); },
      [](uint32_t k, std::mt19937&) { return 0xFFFFFFFFu - k % 5000; },
      [](uint32_t k, std::mt19937& random) { return random() % 3 == 0 ? uint32_t(random()) : k % 7000 + 1; },
      [](uint32_t k, std::mt19937& random) { return k < 9000 ? k + 1 : uint32_t(random() % 40000); },
  };
  for (size_t p = 0; p < std::size(patterns); ++p) {
    TMarkList list;
    std::vector<uint32_t> model;
    std::map<uint32_t, int> counts;
    std::mt19937 random{uint32_t(p)};
    for (uint32_t k = 0; k < 12000; ++k) {
      const uint32_t r = patterns[p](k, random);
      const uint32_t action = random() % 16;
      if (action < 9) {
        const bool absent = counts[r] == 0;
        ASSERT_EQ(MarkListAddNew(list, r), absent) << "pattern " << p << " number " << r;
        if (absent) {
          model.push_back(r);
          counts[r] = 1;
        }
      } else if (action < 11) {
        MarkListAdd(list, r);
        model.push_back(r);
        ++counts[r];
      } else if (!model.empty()) {
        const uint32_t old = model[random() % model.size()];
        const auto at = std::find(model.begin(), model.end(), old);
        --counts[old];
        if (action < 14) {
          MarkListRemove(list, old);
          model.erase(at);
        } else {
          MarkListReplace(list, old, r);
          *at = r;
          ++counts[r];
        }
        ASSERT_EQ(MarkListContains(list, old), counts[old] > 0) << "pattern " << p << " number " << old;
      }
      if (k % 2500 == 0) { ASSERT_EQ(list.Items(), model) << "pattern " << p << " step " << k; }
    }
    EXPECT_EQ(list.Items(), model) << "pattern " << p;
    for (const auto& [number, count] : counts)
      ASSERT_EQ(MarkListContains(list, number), count > 0) << "pattern " << p << " number " << number;
    for (uint32_t r = 0; r < 3000; ++r) ASSERT_EQ(MarkListContains(list, r), counts[r] > 0) << r;
  }
}

TEST_F(MarkListsTest, WorkingOffTheFrontKeepsOrderAndLookups) {
  // Against a plain vector in list order, the list worked off as deleting
  // the marked records does (the first number removed, the mark of the last
  // record renamed to the deleted one's number), mixed with removals and
  // replacements anywhere, adds, and walks with Next and Prior; the list is
  // compared whole before and after the numbers removed from the front are
  // dropped from its buffer.
  using namespace MarkLists;
  for (const uint32_t seed : {1u, 2u, 3u}) {
    TMarkList list;
    std::vector<uint32_t> model;
    std::mt19937 random(seed);
    const uint32_t records = 3000;
    for (uint32_t r = 1; r <= records; ++r)
      if (random() % 3 != 0) {
        MarkListAdd(list, r);
        model.push_back(r);
      }
    if (seed == 3) {
      MarkListAdd(list, model[5]);  // a number twice
      model.push_back(model[5]);
    }
    uint32_t last = records;
    for (int step = 0; !model.empty(); ++step) {
      const uint32_t action = random() % 10;
      if (action < 6) {
        const uint32_t first = model.front();
        ASSERT_EQ(MarkListFirst(list), first);
        MarkListRemove(list, first);
        model.erase(model.begin());
        if (const auto at = std::find(model.begin(), model.end(), last); at != model.end() && last != first) {
          MarkListReplace(list, last, first);
          *at = first;
        }
        if (last > 1) --last;
      } else if (action < 8) {
        const uint32_t old = model[random() % model.size()];
        if (action == 6) {
          MarkListRemove(list, old);
          model.erase(std::find(model.begin(), model.end(), old));
        } else {
          const uint32_t r = random() % records + 1;
          MarkListReplace(list, old, r);
          *std::find(model.begin(), model.end(), old) = r;
        }
      } else if (action == 8) {
        const uint32_t r = random() % records + 1;
        MarkListAdd(list, r);
        model.push_back(r);
      } else {
        const size_t i = random() % model.size();
        const uint32_t at = model[i];
        const size_t first = size_t(std::find(model.begin(), model.end(), at) - model.begin());
        ASSERT_EQ(MarkListNext(list, at), first + 1 < model.size() ? model[first + 1] : 0u) << step;
        ASSERT_EQ(MarkListPrior(list, at), first > 0 ? model[first - 1] : 0u) << step;
      }
      ASSERT_EQ(list.Count(), model.size()) << "seed " << seed << " step " << step;
      if (step % 50 == 0 || model.size() < 20) { ASSERT_EQ(list.Items(), model) << "seed " << seed << " step " << step; }
    }
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(MarkListFirst(list), 0u);
  }
}

TEST_F(MarkListsTest, DeletingTheMarkedRecordsStaysLinear) {
  // The marks of half the records, worked off as deleting them does: the
  // first number leaves, the last record's mark takes the deleted number.
  // Moving the list up on each removal, or searching the last record's
  // mark from the front, would take some 10^10 steps here.
  using namespace MarkLists;
  TMarkList list;
  const uint32_t records = 400000;
  for (uint32_t r = 1; r <= records; r += 2) MarkListAdd(list, r);
  uint32_t last = records - 1, deleted = 0;
  while (!list.Empty()) {
    const uint32_t first = MarkListFirst(list);
    MarkListRemove(list, first);
    if (MarkListContains(list, last)) MarkListReplace(list, last, first);
    --last;
    ++deleted;
  }
  EXPECT_EQ(deleted, records / 2);
}

TEST_F(MarkListsTest, WalkingManyMarksStaysLinear) {
  using namespace MarkLists;
  TMarkList list;
  const uint32_t n = 200000;
  for (uint32_t r = n; r >= 1; --r) MarkListAdd(list, r);
  // Each step finds its number where the last one ended; a search from the
  // front on every step would take 2 x 10^10 comparisons here.
  uint32_t seen = 0;
  for (MarkListFirst(list); EndFlag() == 0;) {
    ++seen;
    MarkListNext(list, n + 1 - seen);
  }
  EXPECT_EQ(seen, n);
}

}  // namespace
