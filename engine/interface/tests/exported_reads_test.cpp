// The exported reads of a cursor's record (ZetTableGetStr, ZetTableMoveBy)
// against the plain reads below them: every field's text as the field's
// decoded value gives it (ZetTable::DecodedFieldText over the cursor's
// record bytes), and every record a move reaches as the table's records
// hold it (Zet01::ReadRecordRun). Random tables of every field type that a
// table can be made with, texts of mixed case with umlauts, "ß" and empty
// values, names written in any case or as user field numbers, output
// buffers of every capacity; in record order, in an index order and in a
// record range, while another cursor edits and deletes records between the
// calls; and a read that fails keeps the cursor's record and answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/interface/tests/interface_test_util.h"
#include "engine/interface/tests/random_fields.h"
#include "engine/interface/zeteng.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zettable_fields.h"

namespace {

using interface_test::InterfaceTest;

using random_fields::Plan;
using random_fields::PlannedFields;
using random_fields::RandomText;
using random_fields::TFieldPlan;

// A value for a field of the plan, often empty.
std::string RandomValue(std::mt19937& random, const TFieldPlan& f) {
  switch (f.type) {
    case 1: return RandomText(random, f.parameter + 3);  // some wider than the field
    case 2: return random() % 4 ? std::to_string(int(random() % 60001) - 30000) : "";
    case 3: return random() % 4 ? std::to_string(int(random() % 2001) - 1000) + ",25" : "";
    case 4: return random() % 4 ? std::to_string(random() % 256) : "";
    case 5: return random() % 3 == 0 ? "" : random() % 2 ? "J" : "N";
    case 6: return random() % 4 ? std::to_string(1 + random() % 28) + ".0" + std::to_string(1 + random() % 9) + ".1999" : "";
    case 13: return random() % 4 ? std::to_string(random() % 24) + ":" + std::to_string(10 + random() % 50) : "";
    default: return "";  // memos stay empty
  }
}

class ExportedReads : public InterfaceTest {
 protected:
  // A table of random fields and records: its relation.
  int32_t RandomTable(std::mt19937& random, int seed) {
    Plan().clear();
    const int fields = 2 + int(random() % 7);
    for (int i = 0; i < fields; ++i) {
      static const uint16_t types[] = {1, 1, 1, 2, 2, 3, 4, 5, 6, 7, 13};
      const uint16_t type = types[random() % std::size(types)];
      const uint16_t parameter = type == 1 ? uint16_t(1 + random() % 80) : type == 3 ? uint16_t(random() % 5) : 0;
      Plan().push_back({"F" + std::to_string(i + 1) + (random() % 2 ? "TEXT" : "WERT"), type, parameter});
    }
    const std::string path = TempPath("READS" + std::to_string(seed) + ".DAT");
    EXPECT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, int32_t(fields), PlannedFields, 0, 0), 0);
    const int32_t relation = ZetRltnOpen(path.c_str(), "", 0, interface_test::kAllRights);
    EXPECT_GT(relation, 0);
    const int32_t cursor = ZetTableCreate(relation);
    const int records = 5 + int(random() % 60);
    for (int r = 0; r < records; ++r) {
      EXPECT_EQ(ZetTableAppend(cursor), 0);
      for (const TFieldPlan& f : Plan())
        if (const std::string value = RandomValue(random, f); !value.empty())
          ZetTableSetStr(cursor, f.name.c_str(), value.c_str());
      // A record of empty values only is discarded (-33).
      const int32_t confirmed = ZetTableAppendConfirm(cursor);
      EXPECT_TRUE(confirmed == 0 || confirmed == -33) << confirmed;
    }
    ZetTableDelete(cursor);
    return relation;
  }

  // The cursor's record bytes are the table's record of its number, and
  // every field reads as its decoded value, by name in any case and by
  // number, cut at every capacity as the exports cut texts.
  static void ExpectPlainReads(std::mt19937& random, int32_t cursor, const std::string& where) {
    SCOPED_TRACE(where);
    const ZETEng::TCursor& c = *ZETEng::Cursor(cursor);
    const ZetTable::TZetTable& t = *ZETEng::TableOf(c);
    std::vector<uint8_t> record(size_t(ZetTableGetRecordSize(cursor)));
    ASSERT_EQ(ZetTableGetRecord(cursor, record.data()), 0);
    const int32_t recNo = ZetTableGetRecNo(cursor);
    if (recNo > 0) {
      std::vector<uint8_t> stored(record.size());
      uint32_t got = 0;
      ASSERT_EQ(Zet01::ReadRecordRun(c.relation, uint32_t(recNo), 1, stored.data(), got), 0);
      ASSERT_EQ(got, 1u);
      EXPECT_EQ(record, stored) << "record " << recNo;
    }
    for (size_t i = 0; i < Plan().size(); ++i) {
      std::string name = Plan()[i].name;
      for (char& ch : name)
        if (random() % 2) ch = char(std::tolower(uint8_t(ch)));
      const uint16_t n = ZetTable::FieldNoOfName(c.relation, name);
      ASSERT_NE(n, 0) << name;
      const std::string decoded = ZetTable::DecodedFieldText(t, n, record.data()).str();
      for (const std::string& field : {name, std::to_string(i + 1)}) {
        const int32_t capacity = random() % 3 ? 255 : int32_t(random() % 12);
        char text[300];
        std::memset(text, 'x', sizeof text);
        ASSERT_EQ(ZetTableGetStr(cursor, field.c_str(), text, capacity), 0) << field;
        EXPECT_EQ(std::string(text), decoded.substr(0, size_t(capacity))) << field << " of record " << recNo;
        EXPECT_EQ(text[size_t(capacity) + 1], 'x') << "nothing written past the text's end";
      }
      // By user field number, as C text and as text after its length byte.
      const int32_t capacity = random() % 3 ? 256 : int32_t(random() % 12);
      char text[300];
      std::memset(text, 'x', sizeof text);
      ASSERT_EQ(ZetTableGetRecordField(cursor, nullptr, int32_t(i + 1), 3, nullptr, nullptr, text, capacity), 0);
      EXPECT_EQ(std::string(text), decoded.substr(0, size_t(capacity))) << "field " << i + 1;
      std::memset(text, 'x', sizeof text);
      ASSERT_EQ(ZetTableGetRecordField(cursor, nullptr, int32_t(i + 1), 4, nullptr, nullptr, text, capacity), 0);
      const size_t length = std::min(decoded.size(), size_t(std::max(capacity - 1, 0)));
      EXPECT_EQ(uint8_t(text[0]), length) << "field " << i + 1;
      EXPECT_EQ(std::string(text + 1, length), decoded.substr(0, length)) << "field " << i + 1;
      EXPECT_EQ(text[length + 1], capacity > 0 ? 0 : 'x');
      EXPECT_EQ(text[length + 2], 'x') << "nothing written past the text's end";
    }
    // Unknown fields and handles answer as before.
    char text[8] = "";
    EXPECT_EQ(ZetTableGetStr(cursor, "KEINFELD", text, 7), -7);
    EXPECT_EQ(ZetTableGetStr(cursor, "0", text, 7), -7);
    EXPECT_EQ(ZetTableGetStr(999, "1", text, 7), -101);
  }
};

TEST_F(ExportedReads, MovesAndFieldTextsAreThePlainReadsWhileAnotherCursorWrites) {
  int ordered = 0;
  for (int seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random{uint32_t(7300 + seed)};
    const int32_t relation = RandomTable(random, seed);
    const int32_t reader = ZetTableCreate(relation), writer = ZetTableCreate(relation);
    ASSERT_GT(reader, 0);
    ASSERT_GT(writer, 0);
    // Index order by the first text or number field (the key may repeat),
    // a record range, or record order.
    const int order = seed % 3;
    const auto key = std::find_if(Plan().begin(), Plan().end(), [](const TFieldPlan& f) { return f.type <= 3; });
    if (order == 0 && key != Plan().end()) {
      const std::string index = "ORDER" + std::to_string(seed);
      ASSERT_EQ(ZetRltnCreateIndex(relation, index.c_str(), key->name.c_str(), 0, nullptr), 0);
      ASSERT_EQ(ZetTableSetAccess(reader, (index + ".IND").c_str(), 0), 0);
      ++ordered;
    } else if (order == 1) {
      ZETEng::TCursor& c = *ZETEng::Cursor(reader);
      c.lowKey.assign(ZetTable::kMaxKeySize, 0);
      c.highKey.assign(ZetTable::kMaxKeySize, 0);
      Zet00::SetKeyRecordNumber(c.lowKey.data(), 2);
      Zet00::SetKeyRecordNumber(c.highKey.data(), 30);
    }
    ASSERT_GE(ZetTableFirst(reader), 0);
    ExpectPlainReads(random, reader, "first");
    for (int move = 0; move < 60; ++move) {
      const int32_t steps = int32_t(random() % 9) - 3;
      const int32_t answer = ZetTableMoveBy(reader, steps);
      EXPECT_TRUE(answer >= 0 || answer == -11) << answer;
      // The table's own record, which the language reads, is the one the
      // cursor moved to.
      const ZETEng::TCursor& c = *ZETEng::Cursor(reader);
      EXPECT_EQ(ZETEng::TableOf(c)->recordBuffer, c.record) << "move " << move;
      ExpectPlainReads(random, reader, "move " + std::to_string(move) + " by " + std::to_string(steps));
      // Another cursor changes a record, or deletes one, between the reads.
      const int32_t records = ZetTableRecordCount(writer);
      if (records < 2 || ZetTableSetRecNo(writer, 1 + int32_t(random() % uint32_t(records))) <= 0) continue;
      if (random() % 4 == 0) {
        ZetTableDeleteRecord(writer);
      } else if (ZetTableEdit(writer) == 0) {
        for (const TFieldPlan& f : Plan()) ZetTableSetStr(writer, f.name.c_str(), RandomValue(random, f).c_str());
        ZetTableEditConfirm(writer);
      }
    }
    ZetTableDelete(writer);
    ZetTableDelete(reader);
  }
  EXPECT_GE(ordered, 1);
}

// A cursor whose record another cursor deleted from the end of the table
// reads it again and fails: it keeps its record bytes, and its answer and
// the moves after it are those of the record order.
TEST_F(ExportedReads, AFailedReadKeepsTheCursorsRecord) {
  std::mt19937 random{73};
  const int32_t relation = RandomTable(random, 1);
  const int32_t reader = ZetTableCreate(relation), writer = ZetTableCreate(relation);
  const int32_t last = ZetTableRecordCount(reader);
  ASSERT_GT(last, 3);
  ASSERT_EQ(ZetTableSetRecNo(reader, last), last);
  std::vector<uint8_t> before(size_t(ZetTableGetRecordSize(reader)));
  ASSERT_EQ(ZetTableGetRecord(reader, before.data()), 0);
  char text[256];
  ASSERT_EQ(ZetTableGetStr(reader, "1", text, 255), 0);
  const std::string firstField = text;
  ASSERT_EQ(ZetTableSetRecNo(writer, last), last);
  ASSERT_GE(ZetTableDeleteRecord(writer), 0);
  ASSERT_EQ(ZetTableRecordCount(writer), last - 1);
  // The deletion moved the reader to another record; it is put back on the
  // number that is gone, with the record it showed there.
  ZETEng::TCursor& c = *ZETEng::Cursor(reader);
  c.recno = uint32_t(last);
  c.record = before;
  c.positionLost = false;
  EXPECT_EQ(ZetTableMoveBy(reader, 0), -11);
  // The table's own record, which the language reads, is the cursor's.
  EXPECT_EQ(ZETEng::TableOf(c)->recordBuffer, before);
  std::vector<uint8_t> after(before.size());
  ASSERT_EQ(ZetTableGetRecord(reader, after.data()), 0);
  EXPECT_EQ(after, before);
  ASSERT_EQ(ZetTableGetStr(reader, "1", text, 255), 0);
  EXPECT_EQ(text, firstField);
  // The writer's record is another one: the shared table buffer did not
  // take the failed read's bytes into the writer either.
  ExpectPlainReads(random, writer, "writer");
  EXPECT_EQ(ZetTableMoveBy(reader, -1), 1);
  ExpectPlainReads(random, reader, "after the failed read");
}

}  // namespace
