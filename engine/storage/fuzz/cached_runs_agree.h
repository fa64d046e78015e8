// For the differential test and the fuzz target of the runs of records kept
// for record reads (zet01_readers.h rule 9): the steps of a script on a
// fresh table of long records (few fit the record cache) with an index on a
// name, done once with the runs off (SetCachedRuns(false): every read that
// misses the record cache reads the file) and once with them on. The names mix case, umlauts and empty ones,
// so that the index's order and the runs' records both vary. What the
// reads and walks give is written down; both ways must give the same.
//
// The table is open with every right between the steps. Script: steps of
// three bytes (missing bytes read as 0), at most kMaxSteps:
//   byte 0 % 7: 0 twenty appends, 1 an edit of the name, 2 a delete, 3 a walk
//     by the index, 4 reads at random (the record cache cleared first when
//     byte 1 is odd), 5 walks by the index of the table opened
//     with no rights (the writer closed meanwhile, so the walks trust what
//     they read), before and after another program changed the text of
//     the record (its name, its key, stays), 6 a bulk run of edits, each record read
//     back at once and a record at random beside it
//   byte 1: the record (byte 1 * count / 256 + 1)
//   byte 2: the name (kNames[byte 2 % size], with byte 2 / size as a number
//     behind it when odd)
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/common.h"
#include "engine/base/crypt.h"
#include "engine/base/lowfiles.h"
#include "engine/storage/tests/zettable_test_util.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zet01_navigation.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zet01_readers.h"
#include "engine/storage/zet06_create.h"
#include "engine/storage/zettable.h"
#include "engine/storage/zettable_fields.h"
#include "platform/files.h"

namespace cachedruns {

inline constexpr size_t kMaxSteps = 80;
inline constexpr uint32_t kKey = 0x0C0FFEE5;
inline constexpr uint16_t kName = 1, kText = 2;
inline constexpr uint8_t kNameLength = 20;
inline constexpr uint8_t kNameIndex = 1;
// Windows-1252: mixed case, umlauts, the empty name.
inline const std::vector<std::string> kNames = {
    "", "anna", "Anna", "ANNA", "\xC4rger", "\xE4rger", "\xD6l", "\xF6l", "Zebra", "zeta", "\xDC" "ber", "\xFC" "ber",
    "Stra\xDF" "e", "strasse", "M\xFCller", "Mueller"};

inline std::string NameOf(uint8_t b) {
  const size_t n = kNames.size();
  const std::string name = kNames[b % n];
  return (b / n) % 2 == 1 ? name + std::to_string(b / n) : name;
}

// What the script's reads and walks gave, on a table made in folder (its
// own: the index file's name is fixed); {"?"} when the table could not be
// made.
inline std::vector<std::string> RunScript(const std::string& folder, bool cached, std::span<const uint8_t> script) {
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/RUNS.DAT";
  constexpr int kWriter = 1;
  const std::vector<std::string> failed = {"?"};
  {
    // A long record: the record cache holds few of them.
    auto t = zettable_test::MakeTable(2, {{"NAME", Common::kTypeString, kNameLength, kNameLength},
                                          {"TEXT", Common::kTypeString, 200, 200}});
    auto index = std::make_unique<ZetTable::TIndexDescriptor>();
    index->fileName = "NAMEN.IND";
    Zet00::SetKeyPart(index->header.data(), 0, {kName, uint16_t(kNameLength + 1), Common::kTypeString});
    t->indexes[kNameIndex] = std::move(index);
    if (Zet06::CreateTable(*t, path, Common::ScrambleString(""), false, 0, kKey) != 0) return failed;
  }
  Zet01::SetCachedRuns(cached);
  std::vector<std::string> seen;
  const auto open = [&](int slot, uint16_t rights) {
    const bool opened = Zet01::OpenTable(slot, rights, path, 0, kKey, "") == 0;
    if (!opened) seen.push_back("open failed " + std::string(Common::LastErrorText().view()));
    ZetTable::SetOpenCount(opened ? slot : slot - 1);
    return opened;
  };
  if (!open(kWriter, ZetTable::kRightsMask)) return seen;
  ZetTable::TZetTable* t = ZetTable::Table(kWriter);
  const auto text = [](int slot, uint16_t field) {
    const ZetTable::TZetTable& table = *ZetTable::Table(slot);
    return ZetTable::FieldText(table, field, table.recordBuffer.data()).str();
  };
  const auto read = [&](uint32_t recno) {
    seen.push_back(Zet01::ReadRecord(kWriter, recno) == 0 ? std::to_string(recno) + ":" + text(kWriter, kName) : "!");
  };
  const auto putName = [&](const std::string& name) {
    t->recordBuffer.resize(t->recordLength);
    uint8_t* field = t->recordBuffer.data() + t->FieldOffset(kName);
    std::memset(field, 0, kNameLength + 1);
    field[0] = uint8_t(std::min<size_t>(name.size(), kNameLength));
    std::memcpy(field + 1, name.data(), field[0]);
  };
  const auto edit = [&](uint32_t recno, const std::string& name) {
    t->currentRecord = recno;
    if (Zet01::ReadRecord(kWriter, recno) != 0) return seen.push_back("!");
    const std::vector<uint8_t> old = t->recordBuffer;
    putName(name);
    bool changed = false;
    seen.push_back("edit " + std::to_string(Zet01::UpdateRecord(kWriter, old.data(), changed, 0, false, false)));
  };
  const auto walk = [&](int slot) {
    ZetTable::TZetTable& table = *ZetTable::Table(slot);
    table.orderMode = ZetTable::kOrderIndex;
    table.currentIndex = kNameIndex;
    std::string rows;
    uint16_t end = 0;
    // A walk gives each record once: one that goes on beyond is cut.
    uint32_t left = uint32_t(std::max(table.recordCount, 0)) + 1;
    for (uint32_t recno = Zet01::FirstOrLastRecNo(slot, true, end); end == 0 && left-- > 0;
         recno = Zet01::NextOrPriorRecNo(slot, true, end)) {
      if (Zet01::ReadRecord(slot, recno) != 0) rows += "!";
      table.currentRecord = recno;
      rows += std::to_string(recno) + ":" + text(slot, kName) + "," + text(slot, kText) + ";";
    }
    seen.push_back(rows + (Zet01::WalkCutShort() ? " cut short" : ""));
  };
  uint32_t random = 4711;
  const auto next = [&random](uint32_t below) {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % below;
  };
  const auto at = [&script](size_t i) { return i < script.size() ? script[i] : uint8_t(0); };
  for (size_t step = 0; step < kMaxSteps && step * 3 < script.size(); ++step) {
    const uint8_t op = at(step * 3) % 7, b1 = at(step * 3 + 1), b2 = at(step * 3 + 2);
    const uint32_t count = uint32_t(std::max(t->recordCount, 0));
    const uint32_t recno = b1 * count / 256 + 1;
    if (op == 0 || count == 0) {
      // Appends come in twenties, so that runs fill.
      for (int i = 0; i < 20; ++i) {
        putName(NameOf(uint8_t(b2 + i * 7)));
        seen.push_back("append " + std::to_string(Zet01::AppendRecord(kWriter, false, 0)));
      }
    } else if (op == 1) {
      edit(recno, NameOf(b2));
    } else if (op == 2) {
      t->currentRecord = recno;
      seen.push_back(Zet01::ReadRecord(kWriter, recno) == 0
                         ? "delete " + std::to_string(Zet01::DeleteRecord(kWriter, false, true, 0))
                         : "!");
    } else if (op == 3) {
      walk(kWriter);
    } else if (op == 4) {
      if (b1 % 2 == 1) Zet01::ClearRecordCache(kWriter);
      for (int i = 0; i < 30; ++i) read(1 + next(count));
    } else if (op == 5) {
      // One table object per file and process: the writer closes while the
      // reader walks.
      if (Zet01::CloseTable(kWriter) != 0) seen.push_back("close failed");
      ZetTable::SetOpenCount(0);
      if (!open(kWriter, 0)) break;
      walk(kWriter);
      // Another program changes the record's text behind the reader and
      // is gone: the walks after it give the new text.
      ZetTable::TZetTable& reader = *ZetTable::Table(kWriter);
      std::vector<uint8_t> record(reader.recordLength);
      platform::FileHandle other = platform::kNoFile;
      if (Zet01::ReadRecordFromFile(reader, recno, record.data()) == 0 &&
          platform::OpenFile(path, LOWFILES::kModeReadWriteShared, other) == 0) {
        uint8_t* text = record.data() + reader.FieldOffset(kText);
        const std::string changed = "changed " + std::to_string(step);
        text[0] = uint8_t(changed.size());
        std::memcpy(text + 1, changed.data(), changed.size());
        Crypt::ScrambleBlock(record.data(), record.size(), kKey);
        if (platform::WriteAt(other, reader.headerSize + uint64_t(recno - 1) * reader.recordLength, record.data(),
                              record.size()) != 0)
          seen.push_back("write failed");
        platform::CloseFile(other);
      }
      walk(kWriter);
      walk(kWriter);
      Zet01::CloseTable(kWriter);
      ZetTable::SetOpenCount(0);
      if (!open(kWriter, ZetTable::kRightsMask)) break;
      t = ZetTable::Table(kWriter);
    } else {
      Zet01::TBulkRun run(kWriter);
      for (uint32_t i = 0; i < uint32_t(1 + b2 % 8); ++i) {
        const uint32_t r = (recno + i * 5 - 1) % count + 1;
        edit(r, NameOf(uint8_t(b2 + i)));
        read(r);
        read(1 + next(count));
      }
      seen.push_back("run " + std::to_string(run.End()));
    }
  }
  Zet01::CloseTable(kWriter);
  ZetTable::SetOpenCount(0);
  Zet01::SetCachedRuns(true);
  return seen;
}

}  // namespace cachedruns
