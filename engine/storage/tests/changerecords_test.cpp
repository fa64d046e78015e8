// Changing records in place, those near each other with one read and one
// write (Zet01::ChangeRecords), against the same changes made record by
// record (Zet01::WriteRecordChange):
//   - two tables with the same records get the same changes, one way each;
//     their files come out byte for byte the same, plain and scrambled, with
//     changes whose bytes cross a page of the file among them (those go
//     through the guard file), in a small table and in one large enough for
//     changed records too far apart to share a write and stretches of
//     changed records longer than one block;
//   - every changed record reads back as changed, whether the record cache
//     held it before the change or not.
#include "engine/storage/zet01_open.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/storage/tests/zettable_test_util.h"
#include "engine/storage/zet06_create.h"
#include "engine/storage/zettable.h"
#include "engine/storage/zettable_fields.h"
#include "engine/testsupport/engine_fixture.h"

namespace {

using ZetTable::TZetTable;

constexpr int kByRecord = 1, kByPage = 2;
constexpr uint16_t kName = 1, kCount = 2;
constexpr int kSmallTable = 600, kLargeTable = 4000;

class ChangeRecordsTest : public zettest::EngineTest {
 protected:
  // A table {NAME S30, ANZAHL I} of `records` records in slot, its file
  // name.
  std::string MakeFilledTable(int slot, const std::string& name, uint32_t key, int records) {
    auto t = zettable_test::MakeTable(2, {{"NAME", Common::kTypeString, 30, 30}, {"ANZAHL", Common::kTypeInteger, 1, 6}});
    const std::string path = TempPath(name);
    EXPECT_EQ(Zet06::CreateTable(*t, path, {}, false, 0, key), 0);
    EXPECT_EQ(Zet01::OpenTable(slot, ZetTable::kRightsMask, path, 0, key, ""), 0);
    TZetTable& table = *ZetTable::Table(slot);
    for (int i = 1; i <= records; ++i) {
      ZetTable::ClearRecordBuffer(slot);
      ZetTable::SetFieldText(slot, kName, table.recordBuffer.data(), "Wort " + std::to_string(i));
      ZetTable::SetFieldText(slot, kCount, table.recordBuffer.data(), std::to_string(i % 7));
      EXPECT_EQ(Zet01::WriteRecord(slot, uint32_t(table.recordCount) + 1), 0);
      ++table.recordCount;
    }
    EXPECT_EQ(Zet01::WriteRecordCount(slot), 0);
    return path;
  }

  static std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static int16_t Count(const TZetTable& t, const uint8_t* record) {
    return bytes::GetI16(record + t.FieldOffset(kCount));
  }
  static void AddToCount(const TZetTable& t, uint8_t* record, int16_t add) {
    bytes::PutI16(record + t.FieldOffset(kCount), int16_t(Count(t, record) + add));
  }
};

TEST_F(ChangeRecordsTest, FilesAsRecordByRecordAndRecordsReadBackChanged) {
  const std::pair<int, uint32_t> cases[] = {
      {kSmallTable, 0u}, {kSmallTable, 0x0BADC0DEu}, {kLargeTable, 0u}, {kLargeTable, 0x0BADC0DEu}};
  for (const auto& [records, key] : cases) {
    SCOPED_TRACE("key " + std::to_string(key) + ", " + std::to_string(records) + " records");
    const std::string suffix = std::to_string(records) + (key ? "S" : "");
    const std::string one = MakeFilledTable(kByRecord, "EIN" + suffix + ".DAT", key, records);
    const std::string paged = MakeFilledTable(kByPage, "SEI" + suffix + ".DAT", key, records);
    TZetTable& a = *ZetTable::Table(kByRecord);
    TZetTable& b = *ZetTable::Table(kByPage);
    std::mt19937 rng(key + 7 + uint32_t(records));
    for (int round = 0; round < 20; ++round) {
      // Records near each other and far apart (few of them: gaps of many
      // pages), now and then every record of a stretch, in the large table
      // also a stretch of more than one block; some read before, so the
      // cache holds them.
      std::vector<uint32_t> recnos;
      const uint32_t count = round % 3 == 1 ? 3 + rng() % 5 : 40;
      const uint32_t stretch = 1 + rng() % uint32_t(records);
      for (uint32_t i = 0; i < count; ++i) recnos.push_back(1 + rng() % uint32_t(records));
      const uint32_t stretchLength = round % 8 == 2 ? 2500 : round % 4 == 0 ? 150 : 0;
      for (uint32_t r = stretch; r < std::min<uint32_t>(stretch + stretchLength, uint32_t(records)); ++r)
        recnos.push_back(r);
      std::sort(recnos.begin(), recnos.end());
      recnos.erase(std::unique(recnos.begin(), recnos.end()), recnos.end());
      for (uint32_t r : recnos) {
        if (rng() % 3 == 0) {
          ASSERT_EQ(Zet01::ReadRecord(kByPage, r), 0);
        }
      }
      // A change of the name as well spans most of the record: where the
      // record lies across a page of the file, so do the changed bytes.
      std::vector<int16_t> adds;
      std::vector<bool> renamed;
      for (size_t i = 0; i < recnos.size(); ++i) {
        adds.push_back(int16_t(rng() % 5 == 0 ? 300 : 1 + rng() % 3));
        renamed.push_back(round % 4 == 0 || rng() % 4 == 0);
      }
      const auto change = [&](TZetTable& t, uint8_t* record, size_t i) {
        AddToCount(t, record, adds[i]);
        if (renamed[i]) record[t.FieldOffset(kName) + 1] ^= 0x20;
      };

      std::vector<int16_t> before;
      for (size_t i = 0; i < recnos.size(); ++i) {
        a.currentRecord = recnos[i];
        ASSERT_EQ(Zet01::RereadCurrentRecord(kByRecord), 0);
        const std::vector<uint8_t> old(a.recordBuffer.begin(), a.recordBuffer.end());
        before.push_back(Count(a, old.data()));
        change(a, a.recordBuffer.data(), i);
        ASSERT_EQ(Zet01::WriteRecordChange(kByRecord, recnos[i], old.data()), 0);
      }
      size_t next = 0;
      ASSERT_EQ(Zet01::ChangeRecords(kByPage, recnos,
                                     [&](uint32_t recno, uint8_t* record) {
                                       ASSERT_EQ(recno, recnos[next]);
                                       change(b, record, next++);
                                     }),
                0);
      ASSERT_EQ(next, recnos.size());
      for (size_t i = 0; i < recnos.size(); ++i) {
        ASSERT_EQ(Zet01::ReadRecord(kByPage, recnos[i]), 0);
        EXPECT_EQ(Count(b, b.recordBuffer.data()), before[i] + adds[i]) << "record " << recnos[i];
      }
      ASSERT_TRUE(FileBytes(one) == FileBytes(paged)) << "round " << round;
    }
    ASSERT_EQ(Zet01::CloseTable(kByRecord), 0);
    ASSERT_EQ(Zet01::CloseTable(kByPage), 0);
    EXPECT_TRUE(FileBytes(one) == FileBytes(paged));
  }
}

}  // namespace
