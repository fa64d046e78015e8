// Reading records by field number (GetFieldTexts, ReadRecords) against the
// plain reads by field name (GetRecNo, IsMarked(-1), GetFieldText, MoveBy)
// over random tables: random field types and names, texts of mixed case
// with umlauts, "ß" and empty values, random marks, in record order and in
// the marked order, inside a continuous read (the engine path) and outside
// it (the plain path), and while a record is being edited; in an index order
// over a table with deleted records while another cursor changes and
// deletes records between the reads. The engine's read of a field by
// number as text is held to its read by the number's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/interface/tests/random_fields.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/data/zetdatasrc.h"

namespace {

using namespace dataviews;

// The record a view sees: number, mark and texts in field order.
struct TSeen {
  int32_t recNo;
  bool marked;
  std::vector<std::string> texts;
  bool operator==(const TSeen&) const = default;
};

using random_fields::Plan;
using random_fields::PlannedFields;
using random_fields::RandomText;
using random_fields::TFieldPlan;

class fieldreads : public dataviews_test::TableTest {
 protected:
  // Makes a table of random fields and records in the test's folder; answers its relation.
  int32_t RandomTable(std::mt19937& random, int seed) {
    Plan().clear();
    const int fields = 2 + int(random() % 7);
    for (int i = 0; i < fields; ++i) {
      static const uint16_t types[] = {1, 1, 1, 2, 3, 5, 6, 13, 7};
      const uint16_t type = types[random() % std::size(types)];
      const uint16_t parameter = type == 1 ? uint16_t(1 + random() % 60) : type == 3 ? uint16_t(random() % 5) : 0;
      Plan().push_back({"F" + std::to_string(i + 1) + (random() % 2 ? "TEXT" : "WERT"), type, parameter});
    }
    const std::string path = TempPath(("RANDOM" + std::to_string(seed) + ".DAT").c_str());
    EXPECT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, int32_t(fields), PlannedFields, 0, 0), 0);
    const int32_t relation = ZetRltnOpen(path.c_str(), "", 0, 15);
    EXPECT_GT(relation, 0);
    const int32_t cursor = ZetTableCreate(relation);
    const int records = 1 + int(random() % 60);
    for (int r = 0; r < records; ++r) {
      EXPECT_EQ(ZetTableAppend(cursor), 0);
      for (const TFieldPlan& f : Plan()) {
        std::string value;
        switch (f.type) {
          case 1: value = RandomText(random, f.parameter + 3); break;  // some wider than the field
          case 2: value = random() % 4 ? std::to_string(int(random() % 20001) - 10000) : ""; break;
          case 3: value = random() % 4 ? std::to_string(int(random() % 2001) - 1000) + ",25" : ""; break;
          case 5: value = random() % 3 == 0 ? "" : random() % 2 ? "J" : "N"; break;
          case 6: value = random() % 4 ? std::to_string(1 + random() % 28) + ".0" + std::to_string(1 + random() % 9) + ".1999" : ""; break;
          case 13: value = random() % 4 ? std::to_string(random() % 24) + ":" + std::to_string(10 + random() % 50) : ""; break;
          default: break;  // a memo stays empty here: it is written below
        }
        if (!value.empty()) ZetTableSetStr(cursor, f.name.c_str(), value.c_str());
      }
      // A record of empty values only is discarded (-33).
      const int32_t confirmed = ZetTableAppendConfirm(cursor);
      EXPECT_TRUE(confirmed == 0 || confirmed == -33) << confirmed;
    }
    for (int r = 1; r <= records; ++r)
      if (random() % 3 == 0 && ZetTableSetRecNo(cursor, r) >= 0) ZetTableToggleMark(cursor);
    ZetTableDelete(cursor);
    return relation;
  }

  // The field names in the case a user may type them, and their numbers.
  static std::vector<std::string> Names(std::mt19937& random) {
    std::vector<std::string> names;
    for (const TFieldPlan& f : Plan()) {
      std::string name = f.name;
      for (char& c : name)
        if (random() % 2) c = char(std::tolower(uint8_t(c)));
      names.push_back(name);
    }
    return names;
  }

  // Up to count records from the current one on, read by name and stepped with MoveBy.
  static std::vector<TSeen> ReadByName(TDataSource& source, const std::vector<std::string>& names, int32_t count) {
    std::vector<TSeen> seen;
    while (int32_t(seen.size()) < count) {
      TSeen record{source.GetRecNo(), source.IsMarked(-1), {}};
      for (const std::string& name : names) {
        char text[kFieldTextChars + 1] = "";
        source.GetFieldText(name.c_str(), text, kFieldTextChars);
        record.texts.push_back(text);
      }
      seen.push_back(record);
      if (int32_t(seen.size()) >= count || source.MoveBy(1) < 0) break;
    }
    return seen;
  }

  static std::vector<TSeen> ReadByNumber(TDataSource& source, const std::vector<int32_t>& numbers, int32_t count) {
    std::vector<TSeen> seen;
    const int32_t read = source.ReadRecords(count, numbers.data(), numbers.size(),
                                            [&](int32_t recNo, bool marked, const std::string* texts) {
                                              seen.push_back({recNo, marked, {texts, texts + numbers.size()}});
                                            });
    EXPECT_EQ(read, int32_t(seen.size()));
    return seen;
  }
};

TEST_F(fieldreads, ByNumberReadsWhatByNameReadsOverRandomTables) {
  for (int seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random{uint32_t(seed)};
    const int32_t relation = RandomTable(random, seed);
    TZetDataSource byNumber(relation), byName(relation);
    const std::vector<std::string> names = Names(random);
    std::vector<int32_t> numbers;
    for (const std::string& name : names) numbers.push_back(byNumber.GetFieldNo(name.c_str()));
    numbers.push_back(0);  // no field: the empty text
    std::vector<std::string> withNone = names;
    withNone.push_back("");
    for (const char* access : {kNumberAccess, kMarkedAccess}) {
      SCOPED_TRACE(access);
      byNumber.SetAccess(access);
      byName.SetAccess(access);
      for (int start = 0; start < 8; ++start) {
        const int32_t skip = int32_t(random() % 40), count = 1 + int32_t(random() % 25);
        const bool continuous = start % 2 == 0;
        for (TDataSource* s : {static_cast<TDataSource*>(&byNumber), static_cast<TDataSource*>(&byName)}) {
          s->MoveTo(-1);
          if (skip) s->MoveBy(skip);
        }
        ASSERT_EQ(byNumber.GetRecNo(), byName.GetRecNo());
        if (continuous) byNumber.BeginContinuousRead(), byName.BeginContinuousRead();
        const std::vector<TSeen> read = ReadByNumber(byNumber, numbers, count);
        const std::vector<TSeen> expected = ReadByName(byName, withNone, count);
        EXPECT_EQ(read, expected) << "from " << skip << ", " << count << " records";
        // Both stand on the last record read.
        EXPECT_EQ(byNumber.GetRecNo(), byName.GetRecNo());
        // Continuous reads end in the reverse order of their beginnings.
        if (continuous) byName.EndContinuousRead(), byNumber.EndContinuousRead();
        // One record's texts alone.
        std::vector<std::string> texts(numbers.size(), "old text that is replaced");
        byNumber.GetFieldTexts(numbers.data(), texts.data(), numbers.size());
        EXPECT_EQ(texts, ReadByName(byName, withNone, 1).front().texts);
      }
    }
    // While a record is edited the texts come from the edited record.
    byNumber.SetAccess(kNumberAccess);
    byNumber.MoveTo(-1);
    if (byNumber.Edit() == 0) {
      for (size_t i = 0; i < names.size(); ++i)
        if (Plan()[i].type == 1) byNumber.SetFieldText(names[i].c_str(), "ge\xe4ndert", nullptr, 0);
      std::vector<std::string> texts(numbers.size());
      byNumber.GetFieldTexts(numbers.data(), texts.data(), numbers.size());
      EXPECT_EQ(texts, ReadByName(byNumber, withNone, 1).front().texts);
      byNumber.Cancel();
    }
  }
}

// An empty table reads as by name, inside a continuous read and outside it.
TEST_F(fieldreads, AnEmptyTableReadsAsByName) {
  TZetDataSource source(relation_);
  for (const bool continuous : {true, false}) {
    if (continuous) source.BeginContinuousRead();
    EXPECT_EQ(ReadByNumber(source, {1, 2}, 5), ReadByName(source, {"NAME", "MENGE"}, 5));
    if (continuous) source.EndContinuousRead();
  }
}

// In an index order over a table some of whose records were deleted, with
// marks on some pages and none on others, while another cursor changes and
// deletes records between the pages: every page read by number holds the
// records, marks and texts that reading by name finds.
TEST_F(fieldreads, ByNumberReadsWhatByNameReadsInAnIndexOrderWhileAnotherCursorWrites) {
  int ordered = 0;
  for (int seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random{uint32_t(100 + seed)};
    const int32_t relation = RandomTable(random, 100 + seed);
    // The order: by the first text or number field (the key may repeat).
    const auto key = std::find_if(Plan().begin(), Plan().end(), [](const TFieldPlan& f) { return f.type <= 3; });
    if (key == Plan().end()) continue;
    ++ordered;
    // Each table's index file of its own in the shared folder.
    const std::string order = "ORDNUNG" + std::to_string(seed);
    ASSERT_EQ(ZetRltnCreateIndex(relation, order.c_str(), key->name.c_str(), 0, nullptr), 0) << key->name;
    const int32_t writer = ZetTableCreate(relation);
    ASSERT_GT(writer, 0);
    const auto deleteSome = [&](int count) {
      for (int i = 0; i < count; ++i) {
        const int32_t records = ZetTableRecordCount(writer);
        if (records > 1 && ZetTableSetRecNo(writer, 1 + int32_t(random() % uint32_t(records))) > 0)
          ZetTableDeleteRecord(writer);
      }
    };
    deleteSome(1 + int(random() % 6));
    TZetDataSource byNumber(relation), byName(relation);
    const std::vector<std::string> names = Names(random);
    std::vector<int32_t> numbers;
    for (const std::string& name : names) numbers.push_back(byNumber.GetFieldNo(name.c_str()));
    for (TDataSource* s : {static_cast<TDataSource*>(&byNumber), static_cast<TDataSource*>(&byName)}) {
      ASSERT_TRUE(s->SetAccess((order + ".IND").c_str()));
      s->MoveTo(-1);
    }
    for (int page = 0; page < 10; ++page) {
      const int32_t count = 1 + int32_t(random() % 12);
      // From the fifth page on some records are marked, alike on both.
      if (page >= 4 && random() % 2) byNumber.MarkCurrent(), byName.MarkCurrent();
      ASSERT_EQ(byNumber.GetRecNo(), byName.GetRecNo());
      byNumber.BeginContinuousRead(), byName.BeginContinuousRead();
      EXPECT_EQ(ReadByNumber(byNumber, numbers, count), ReadByName(byName, names, count)) << "page " << page;
      EXPECT_EQ(byNumber.GetRecNo(), byName.GetRecNo());
      byName.EndContinuousRead(), byNumber.EndContinuousRead();
      // Another cursor changes a text of a record, or deletes one.
      if (random() % 3 == 0) {
        deleteSome(1);
      } else {
        const int32_t records = ZetTableRecordCount(writer);
        if (records > 0 && ZetTableSetRecNo(writer, 1 + int32_t(random() % uint32_t(records))) > 0 &&
            ZetTableEdit(writer) == 0) {
          for (const TFieldPlan& f : Plan())
            if (f.type == 1) ZetTableSetStr(writer, f.name.c_str(), RandomText(random, f.parameter).c_str());
          ZetTableEditConfirm(writer);
        }
      }
      const int32_t step = int32_t(random() % 9) - 2;
      byNumber.MoveBy(step), byName.MoveBy(step);
    }
    ZetTableDelete(writer);
  }
  EXPECT_GE(ordered, 6);
}

// The engine's read of a field by its number as C text (what ReadRecords
// and GetFieldTexts call) answers what ZetTableGetStr answers for the
// field's number name, cut at every capacity, for every record and for
// numbers out of range on both sides.
TEST_F(fieldreads, ARecordFieldAsTextIsTheTextOfItsNumberName) {
  for (int seed = 21; seed <= 28; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random{uint32_t(seed)};
    const int32_t cursor = ZetTableCreate(RandomTable(random, seed));
    const int32_t fields = ZetTableGetNumFields(cursor);
    for (int32_t r = ZetTableFirst(cursor); r >= 0; r = ZetTableMoveBy(cursor, 1)) {
      for (int32_t k = -1; k <= fields + 1; ++k) {
        for (const int32_t capacity : {0, 1, 7, kFieldTextChars}) {
          SCOPED_TRACE("record " + std::to_string(ZetTableGetRecNo(cursor)) + " field " + std::to_string(k) +
                       " capacity " + std::to_string(capacity));
          char byNumber[kFieldTextChars + 1] = "x", byName[kFieldTextChars + 1] = "x";
          const int32_t number = ZetTableGetRecordField(cursor, nullptr, k, 3, nullptr, nullptr, byNumber, capacity);
          const int32_t name = ZetTableGetStr(cursor, std::to_string(k).c_str(), byName, capacity);
          ASSERT_EQ(number < 0, name < 0) << number << " " << name;
          if (number >= 0) {
            EXPECT_STREQ(byNumber, byName);
          }
        }
      }
    }
    ZetTableDelete(cursor);
  }
}

}  // namespace
