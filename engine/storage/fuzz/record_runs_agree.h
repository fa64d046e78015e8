// For the differential test and the fuzz target of WriteRecords' runs into
// the record cache: the steps of a script on a fresh table of 200-byte
// records (163 cache slots, 327 records a block), done once the plain way
// (SetPlainRecordRuns: every record stored one by one) and once the fast
// way. The cache's state is read through the records: after every record was
// changed in the file behind its back, a read gives the old text exactly
// where the record is cached; reads at random take the slots after the one
// filled last, then the records of the last run are read from its end back.
// Both ways must give the same texts.
//
// Script: steps of four bytes (missing bytes read as 0), at most kMaxSteps:
//   byte 0 % 8: 0-4 a run of records, 5 a cache cleared, 6 the growth
//     budget set (0 or room for 400 records, by byte 1), 7 reads at random
//   byte 1: the run's first record (a multiple of 3: the record after the
//     last, else byte 1 * count / 256 + 1)
//   bytes 2-3: the run's length, 1 + (their number % 1000)
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/base/common.h"
#include "engine/base/lowfiles.h"
#include "engine/storage/tests/zettable_test_util.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zet06_create.h"
#include "engine/storage/zettable.h"
#include "engine/storage/zettable_fields.h"

namespace recordruns {

inline constexpr uint16_t kLength = 200;
inline constexpr uint32_t kKey = 0x5A17C0DE;
inline constexpr size_t kMaxSteps = 60;
inline constexpr size_t kBudgetRecords = 400;

// The texts the script's reads gave, the last of them after the records
// were changed behind the cache; {"?"} when the table could not be made.
inline std::vector<std::string> RunReads(const std::string& path, bool plain, std::span<const uint8_t> script) {
  constexpr int kSlot = 1;
  const std::vector<std::string> failed = {"?"};
  auto t = zettable_test::MakeTable(2, {{"NAME", Common::kTypeString, 9, 9}});
  t->recordLength = kLength;
  if (Zet06::CreateTable(*t, path, {}, false, 0, kKey) != 0) return failed;
  if (Zet01::OpenTable(kSlot, ZetTable::kRightsMask, path, 0, kKey, "") != 0) return failed;
  ZetTable::TZetTable& table = *ZetTable::Table(kSlot);
  Zet01::SetPlainRecordRuns(plain);
  std::vector<std::string> seen;
  uint32_t random = 12345;
  const auto next = [&random](uint32_t below) {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % below;
  };
  const auto read = [&](uint32_t recno) {
    if (Zet01::ReadRecord(kSlot, recno) != 0) {
      seen.push_back("!");
      return;
    }
    seen.push_back(ZetTable::FieldText(table, 1, table.recordBuffer.data()).str());
  };
  std::vector<uint8_t> records;
  uint32_t lastFirst = 1, lastRun = 0;
  const auto at = [&script](size_t i) { return i < script.size() ? script[i] : uint8_t(0); };
  for (size_t step = 0; step < kMaxSteps && step * 4 < script.size(); ++step) {
    const uint8_t op = at(step * 4) % 8, b1 = at(step * 4 + 1);
    const uint32_t count = uint32_t(std::max(table.recordCount, 0));
    if (op <= 4) {
      const uint32_t first = b1 % 3 == 0 ? count + 1 : b1 * count / 256 + 1;
      const uint32_t n = 1 + (at(step * 4 + 2) | uint32_t(at(step * 4 + 3)) << 8) % 1000;
      records.assign(size_t(n) * kLength, 0);
      for (uint32_t i = 0; i < n; ++i) {
        const std::string text = std::to_string(step) + "." + std::to_string(i);
        records[size_t(i) * kLength] = uint8_t(text.size());
        std::copy(text.begin(), text.end(), records.begin() + ptrdiff_t(i) * kLength + 1);
      }
      if (Zet01::WriteRecords(kSlot, first, records.data(), n) != 0) seen.push_back("write failed");
      table.recordCount = int32_t(std::max(count, first + n - 1));
      lastFirst = first, lastRun = std::min<uint32_t>(n, 1000);
    } else if (op == 5) {
      Zet01::ClearRecordCache(kSlot);
    } else if (op == 6) {
      Zet01::SetRecordCacheBudget(b1 % 2 == 0 ? 0 : size_t(kLength) * kBudgetRecords);
    } else if (count > 0) {
      for (int i = 0; i < 30; ++i) read(1 + next(count));
    }
  }
  // Every record marked in the file, behind the cache.
  const uint32_t count = uint32_t(std::max(table.recordCount, 0));
  std::vector<uint8_t> mark(kLength, 0);
  mark[0] = 1, mark[1] = 'x';
  for (uint32_t r = 1; r <= count; ++r)
    if (LOWFILES::WriteBlock(*table.tableFile, table.headerSize + uint64_t(r - 1) * kLength, kLength, kKey,
                             mark.data()) != 0)
      seen.push_back("mark failed");
  if (count > 0) {
    for (int i = 0; i < 50; ++i) read(1 + next(count));
    for (uint32_t back = 0; back < lastRun; ++back) read(lastFirst + lastRun - 1 - back);
    for (int i = 0; i < 200; ++i) read(1 + next(count));
  }
  Zet01::SetPlainRecordRuns(false);
  Zet01::SetRecordCacheBudget(0);
  Zet01::CloseTable(kSlot);
  return seen;
}

}  // namespace recordruns
