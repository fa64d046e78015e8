// Opening and closing tables, the record cache, record input and output,
// the record count and flushing.
#include "engine/storage/zet01_open.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/crypt.h"
#include "engine/base/lowfiles.h"
#include "engine/storage/btrees.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/fuzz/cached_runs_agree.h"
#include "engine/storage/fuzz/record_runs_agree.h"
#include "engine/storage/marklist.h"
#include "engine/storage/recordguard.h"
#include "engine/storage/tests/editing_test_util.h"
#include "engine/storage/tests/power_loss_util.h"
#include "engine/storage/tests/zet01_test_util.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zet01_filereads.h"
#include "engine/testsupport/engine_fixture.h"
#include "engine/units.h"
#include "platform/files.h"

namespace {

using namespace zet01_test;

constexpr uint16_t NAME = 1, FARBE = 3, KUNDE = 4;
constexpr uint32_t kKey = 0x5A17C0DE;

// NAME S10, NR I, FARBE A (two choices), KUNDE L: 18-byte records.
const std::vector<FieldDef> kFields = {
    {"NAME", Common::kTypeString, 10, 10},
    {"NR", Common::kTypeInteger, 1, 6},
    {"FARBE", Common::kTypeChoice, 0, 2},
    {"KUNDE", Common::kTypeLink, 3, 10},
};

class Zet01OpenTest : public zettest::EngineTest {
 protected:
  void TearDown() override {
    platform::ResetFileFaults();
    EngineTest::TearDown();
  }

  // KUNDEN.DAT with the records NAME = texts, scrambled with kKey, code
  // "GEHEIM"; closed again.
  std::string MakeKunden(const std::vector<std::string>& names, const std::string& file = "KUNDEN.DAT") {
    const std::string path = TempPath(file);
    CreateTableFile(path, kFields, kKey, "GEHEIM");
    EXPECT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);
    AppendTexts(1, NAME, names);
    EXPECT_EQ(Zet01::CloseTable(1), 0);
    return path;
  }

  TZetTable& T(int slot) { return *ZetTable::Table(slot); }

  // PLAN.DAT with `records` records NAME = "R<n>", NR = n (no index, no
  // memo), scrambled with kKey, code "GEHEIM"; closed again.
  std::string MakePlanTable(uint32_t records) {
    const std::string path = TempPath("PLAN.DAT");
    CreateTableFile(path, {{"NAME", Common::kTypeString, 10, 10}, {"NR", Common::kTypeInteger, 1, 6}}, kKey,
                    "GEHEIM");
    EXPECT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);
    for (uint32_t r = 1; r <= records; ++r) {
      ZetTable::ClearRecordBuffer(1);
      SetField(1, 1, "R" + std::to_string(r));
      SetField(1, 2, std::to_string(r));
      AppendRecord(1);
    }
    EXPECT_EQ(Zet01::FlushTable(1, true), 0);
    EXPECT_EQ(Zet01::CloseTable(1), 0);
    return path;
  }
};

// Every step of the open that can fail gives its error, leaves the slot
// empty and closes every file it opened.
TEST_F(Zet01OpenTest, EachFailingStepGivesItsErrorAndLeavesNothingOpen) {
  struct Case {
    const char* what;
    int slot;
    std::function<std::string()> prepare;  // answers the path to open
    std::string code;
    uint32_t key;
    int expected;
  };
  auto patched = [this](size_t offset, uint16_t value) {
    return [this, offset, value] {
      const std::string path = MakeKunden({"Meier"});
      Bytes file = FileBytes(path);
      bytes::PutU16(file.data() + offset, value);
      WriteFileBytes(path, file);
      return path;
    };
  };
  auto sideFileMissing = [this](uint8_t type, const char* side) {
    return [this, type, side] {
      const std::string path = TempPath("BILDER.DAT");
      CreateTableFile(path, {{"NAME", Common::kTypeString, 10, 10}, {"X", type, 3, 4}}, kKey, "GEHEIM");
      std::filesystem::remove(TempPath(side));
      return path;
    };
  };
  const std::vector<Case> cases = {
      {"slot 63", 63, [this] { return MakeKunden({"Meier"}); }, "GEHEIM", kKey, 94},
      {"slot 64", 64, [this] { return MakeKunden({"Meier"}); }, "GEHEIM", kKey, 94},
      {"already open", 2,
       [this] {
         const std::string path = MakeKunden({"Meier"});
         EXPECT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);
         return path;
       },
       "GEHEIM", kKey, 35},
      {"missing file", 1, [this] { return TempPath("FEHLT.DAT"); }, "GEHEIM", kKey, 37},
      {"no write right", 1,
       [this] {
         const std::string path = MakeKunden({"Meier"});
         platform::InjectFileFault(platform::FileOp::Open, 1, platform::kDosAccessDenied);
         return path;
       },
       "GEHEIM", kKey, 115},
      {"header unreadable", 1,
       [this] {
         const std::string path = MakeKunden({"Meier"});
         platform::InjectFileFault(platform::FileOp::Read, 1, platform::kDosReadFault);
         return path;
       },
       "GEHEIM", kKey, 2},
      {"no fields", 1, patched(Zet00::kV2FieldCount, 0), "GEHEIM", kKey, 117},
      {"1001 fields", 1, patched(Zet00::kV2FieldCount, 1001), "GEHEIM", kKey, 117},
      {"record length 10001", 1, patched(Zet00::kV2RecordLength, 10001), "GEHEIM", kKey, 117},
      {"wrong code", 1, [this] { return MakeKunden({"Meier"}); }, "FALSCH", kKey, 38},
      {"code without its last character", 1, [this] { return MakeKunden({"Meier"}); }, "GEHEI", kKey, 38},
      {"wrong key", 1, [this] { return MakeKunden({"Meier", "Huber"}); }, "GEHEIM", kKey + 1, 38},
      {"memo file missing", 1, sideFileMissing(Common::kTypeMemo, "BILDER.MMO"), "GEHEIM", kKey, 31},
      {"blob file missing", 1, sideFileMissing(Common::kTypeBlob, "BILDER.BLB"), "GEHEIM", kKey, 111},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Units::StopEngine();
    Units::StartEngine();
    for (const auto& entry : std::filesystem::directory_iterator(TempDir())) std::filesystem::remove(entry);
    const std::string path = c.prepare();
    const int handles = LOWFILES::OpenHandleCount();
    const int32_t registered = LOWFILES::RegisteredCount;
    EXPECT_EQ(Zet01::OpenTable(c.slot, kAllRights, path, 0, c.key, c.code), c.expected);
    EXPECT_EQ(Common::LastError(), -c.expected);
    EXPECT_EQ(ZetTable::Table(c.slot), nullptr);
    EXPECT_EQ(LOWFILES::OpenHandleCount(), handles);
    EXPECT_EQ(LOWFILES::RegisteredCount, registered);
    platform::ResetFileFaults();
  }
}

TEST_F(Zet01OpenTest, OpenedTableStandsOnRecordOneInRecordOrder) {
  const std::string path = MakeKunden({"Meier", "Huber"});
  ASSERT_EQ(Zet01::OpenTable(62, kAllRights, path, 7, kKey, "GEHEIM"), 0);
  TZetTable& t = T(62);
  EXPECT_EQ(ZetTable::OpenCount(), 62);
  EXPECT_EQ(t.recordCount, 2);
  EXPECT_EQ(t.currentRecord, 1u);
  EXPECT_EQ(FieldOf(62, NAME), "Meier");
  EXPECT_EQ(t.orderMode, ZetTable::kOrderRecords);
  EXPECT_EQ(t.openFlag, 7);
  EXPECT_TRUE(t.Writable());
  EXPECT_EQ(ZetTable::FindFieldByName(62, "FARBE"), FARBE);
  EXPECT_TRUE(Zet01::IsValidField(62, KUNDE));
  EXPECT_FALSE(Zet01::IsValidField(62, KUNDE + 1));
  EXPECT_FALSE(Zet01::IsValidField(62, 0));
  EXPECT_FALSE(Zet01::IsValidField(63, NAME));
  EXPECT_EQ(Zet01::CloseTable(62), 0);

  // Without rights the file is opened for reading only.
  ASSERT_EQ(Zet01::OpenTable(1, kReadOnly, path, 0, kKey, "GEHEIM"), 0);
  EXPECT_FALSE(T(1).Writable());
}

// Record 1 of a table opened with the wrong key (or damaged) is noise; the
// check finds a text longer than its field, a choice above 15 or a negative
// link. Relation tables and empty tables are not checked.
TEST_F(Zet01OpenTest, ImplausibleRecordOneIsRefusedAsWrongCode) {
  struct Case {
    const char* what;
    uint16_t field;
    std::vector<uint8_t> bytes;
    int expected;
  };
  const std::vector<Case> cases = {
      {"sound record", NAME, {5, 'M', 'e', 'i', 'e', 'r'}, 0},
      {"text of 10", NAME, {10}, 0},
      {"text of 11", NAME, {11}, 38},
      {"choice 15", FARBE, {15}, 0},
      {"choice 16", FARBE, {16}, 38},
      {"link 0", KUNDE, {0, 0, 0, 0}, 0},
      {"link -1", KUNDE, {0xFF, 0xFF, 0xFF, 0xFF}, 38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"PLAUSI.DAT", "PLAUSI.REL"}) {
      const std::string path = TempPath(name);
      CreateTableFile(path, kFields, kKey, "GEHEIM");
      ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);
      ZetTable::ClearRecordBuffer(1);
      std::copy(c.bytes.begin(), c.bytes.end(), T(1).recordBuffer.begin() + T(1).FieldOffset(c.field));
      AppendRecord(1);
      ASSERT_EQ(Zet01::FlushTable(1, true), 0);
      ASSERT_EQ(Zet01::CloseTable(1), 0);
      const bool relation = std::string(name).ends_with(".REL");
      EXPECT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), relation ? 0 : c.expected) << name;
      Zet01::CloseTable(1);
    }
  }

  // With the wrong key an empty table opens.
  const std::string path = TempPath("LEER.DAT");
  CreateTableFile(path, kFields, kKey, "GEHEIM");
  EXPECT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey + 1, "GEHEIM"), 0);
}

// One file is one table, however its name is spelled.
TEST_F(Zet01OpenTest, SecondOpenOfTheSameFileIsRefusedUnderAnySpelling) {
  const std::string path = MakeKunden({"Meier"});
  std::filesystem::create_directory(TempDir() / "SUB");
  const std::string other = MakeKunden({"Huber"}, "SUB/KUNDEN.DAT");
  ASSERT_EQ(Zet01::OpenTable(1, kReadOnly, path, 0, kKey, "GEHEIM"), 0);
  for (const std::string& spelling :
       {TempPath("kunden.dat"), TempPath("Kunden.Dat"), TempPath("SUB/../KUNDEN.DAT"), TempPath("./KUNDEN.DAT")}) {
    EXPECT_EQ(Zet01::OpenTable(2, kReadOnly, spelling, 0, kKey, "GEHEIM"), 35) << spelling;
    EXPECT_EQ(ZetTable::Table(2), nullptr);
  }

  // A file of the same name elsewhere is another table.
  EXPECT_EQ(Zet01::OpenTable(2, kReadOnly, other, 0, kKey, "GEHEIM"), 0);

  // The reopen of a rebuilt file while the old one is open skips the test.
  Zet01::SetSkipNameCheck(true);
  EXPECT_EQ(Zet01::OpenTable(3, kReadOnly, TempPath("kunden.dat"), 0, kKey, "GEHEIM"), 0);
}

TEST_F(Zet01OpenTest, FileCutInsideARecordKeepsTheWholeRecordsAndTheHeaderFollows) {
  const std::string path = MakeKunden({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"});
  ASSERT_EQ(Zet01::OpenTable(1, kReadOnly, path, 0, kKey, "GEHEIM"), 0);
  const uint32_t headerSize = T(1).headerSize;
  const uint16_t length = T(1).recordLength;
  Zet01::CloseTable(1);
  std::filesystem::resize_file(path, headerSize + 4 * length + length / 2);

  Common::ResetLastError();
  ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);
  EXPECT_EQ(T(1).recordCount, 4);
  EXPECT_EQ(bytes::GetI32(FileBytes(path).data() + Zet00::kV2RecordCount), 4);
  EXPECT_EQ(Zet01::ReadRecord(1, 4), 0);
  EXPECT_EQ(FieldOf(1, NAME), "D");
  // The table opens, and the caller learns that records are gone.
  EXPECT_EQ(Common::LastError(), -117);
  EXPECT_NE(Common::LastErrorText().view().find("KUNDEN.DAT"), std::string_view::npos)
      << Common::LastErrorText().view();
}

// What a stop in the middle of appends leaves -- records, or part of one,
// behind the counted ones -- is no damage: the table opens with its count
// and says nothing.
TEST_F(Zet01OpenTest, BytesBehindTheCountedRecordsOpenWithoutAWord) {
  const std::string path = MakeKunden({"A", "B", "C", "D"});
  ASSERT_EQ(Zet01::OpenTable(1, kReadOnly, path, 0, kKey, "GEHEIM"), 0);
  const uint16_t length = T(1).recordLength;
  Zet01::CloseTable(1);
  for (const uint64_t behind : {uint64_t(length) / 2, uint64_t(length) + 3}) {
    SCOPED_TRACE(behind);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) + behind);
    Common::ResetLastError();
    ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);
    EXPECT_EQ(T(1).recordCount, 4);
    EXPECT_EQ(Common::LastError(), 0);
    EXPECT_EQ(Zet01::CloseTable(1), 0);
  }
}

// A table one user has open for changes: a second open that asks to write
// is refused as a sharing conflict (37) whose text says that another
// program changes the table (the caller may then read), and an open for
// reading succeeds; reading alongside keeps nobody from writing.
TEST_F(Zet01OpenTest, ATableOpenForChangesElsewhereCanStillBeRead) {
  const std::string path = MakeKunden({"Meier", "Huber"});
  // The second open stands for another process: it opens the file anew.
  Zet01::SetSkipNameCheck(true);
  ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);
  EXPECT_EQ(Zet01::OpenTable(2, kAllRights, path, 0, kKey, "GEHEIM"), 37);
  EXPECT_EQ(Common::LastError(), -37);
  EXPECT_EQ(Common::LastErrorText().view().substr(0, Zet01::kInUseElsewhereText.size()), Zet01::kInUseElsewhereText);
  EXPECT_EQ(ZetTable::Table(2), nullptr);
  ASSERT_EQ(Zet01::OpenTable(2, kReadOnly, path, 0, kKey, "GEHEIM"), 0);
  EXPECT_EQ(Zet01::ReadRecord(2, 2), 0);
  EXPECT_EQ(FieldOf(2, NAME), "Huber");
  EXPECT_EQ(Zet01::CloseTable(1), 0);
  EXPECT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);
  Zet01::SetSkipNameCheck(false);
}

// A reader's looks at the count and at the guard file, asked at every read
// beside a writer, keep their answers only while the file (the folder) keeps
// the change stamp it had at a look that found it settled: a later change,
// the count lowered through another handle or a guard made under another
// spelling of its name, is seen at the next look.
TEST_F(Zet01OpenTest, AReadersLooksSeeEveryChangeAfterASettledLook) {
  const std::string path = MakeKunden({"Meier", "Huber", "Schulz"});
  ASSERT_EQ(Zet01::OpenTable(1, kReadOnly, path, 0, kKey, "GEHEIM"), 0);
  TZetTable& t = T(1);
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // Waits until the stamps the answers are kept over have settled (no write
  // is waited for: the files stay as they are); a file system that does not
  // stamp to the tick never settles a stamp, and nothing is kept there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (const std::string& name : {path, folder}) {
    for (bool settled = false; platform::FileChangeStamp(name, settled) != 0 && !settled;) {
      if (std::chrono::steady_clock::now() > deadline) GTEST_SKIP() << "no settled stamp on this file system";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  bool settled = false;
  EXPECT_NE(platform::FileChangeStamp(t.tableFile->handle, settled), 0u);
  EXPECT_TRUE(settled);
  EXPECT_EQ(Zet01::CountLeftNow(t, true), 3u);
  EXPECT_EQ(Zet01::CountLeftNow(t, true), 3u);
  EXPECT_FALSE(Zet01::GuardFileExists(t));
  EXPECT_FALSE(Zet01::GuardFileExists(t));
  // Another program lowers the count.
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  uint8_t count[4];
  bytes::PutI32(count, 2);
  ASSERT_EQ(::pwrite(fd, count, sizeof count, off_t(Zet00::RecordCountPosition(t.version))), 4);
  ::close(fd);
  EXPECT_EQ(Zet01::CountLeftNow(t, true), 2u);
  // And makes a guard file, its name spelled in small letters.
  const std::string guard = Zet01::GuardPathOf(t);
  std::string name = std::filesystem::path(guard).filename().string();
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_NE(name, std::filesystem::path(guard).filename().string());
  const std::filesystem::path lower = std::filesystem::path(guard).parent_path() / name;
  std::ofstream(lower) << "x";
  EXPECT_TRUE(Zet01::GuardFileExists(t));
  EXPECT_EQ(Zet01::CloseTable(1), 0);
  std::filesystem::remove(lower);
}

TEST_F(Zet01OpenTest, CacheHoldsAsManyRecordsAsFitIn32KBytesUpTo2000) {
  const std::vector<std::pair<uint16_t, uint16_t>> cases = {{20, 1638}, {10, 2000}, {10000, 3}};
  for (const auto& [length, slots] : cases) {
    const std::string path = TempPath("L" + std::to_string(length) + ".DAT");
    CreateTableFile(path, {{"NAME", Common::kTypeString, 9, 9}}, 0, "", length);
    ASSERT_EQ(Zet01::OpenTable(1, kReadOnly, path, 0, 0, ""), 0);
    EXPECT_EQ(Zet01::RecordCacheSlots(1), slots) << length;
    Zet01::CloseTable(1);
    EXPECT_EQ(Zet01::RecordCacheSlots(1), 0);
  }
}

TEST_F(Zet01OpenTest, RecordsRoundTripScrambledAndWritesStayWithinCountPlusOne) {
  const std::string path = MakeKunden({"Meier", "Huber", "Schulz"});
  const Bytes file = FileBytes(path);
  const std::string raw(file.begin(), file.end());
  EXPECT_EQ(raw.find("Huber"), std::string::npos);  // scrambled on disk

  ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);
  for (uint32_t recno : {3u, 1u, 2u}) {
    ASSERT_EQ(Zet01::ReadRecord(1, recno), 0);
    EXPECT_EQ(FieldOf(1, NAME), std::vector<std::string>({"Meier", "Huber", "Schulz"})[recno - 1]);
  }

  // Record 0, and any record while reading is off, is an empty record.
  EXPECT_EQ(Zet01::ReadRecord(1, 0), 0);
  EXPECT_EQ(T(1).recordBuffer, Bytes(T(1).recordLength, 0));
  Zet01::SetReadingEnabled(false);
  EXPECT_EQ(Zet01::ReadRecord(1, 2), 0);
  EXPECT_EQ(T(1).recordBuffer, Bytes(T(1).recordLength, 0));
  Zet01::SetReadingEnabled(true);

  // Count + 2 is refused, count + 1 is written without counting it.
  T(1).namedSlots[0].value = 42;
  SetField(1, NAME, "Neu");
  EXPECT_EQ(Zet01::WriteRecord(1, 5), Zet01::kErrRecordRange);
  EXPECT_EQ(Zet01::WriteRecord(1, 0), Zet01::kErrRecordRange);
  EXPECT_EQ(T(1).namedSlots[0].value, 0u);
  EXPECT_EQ(Zet01::WriteRecord(1, 4), 0);
  EXPECT_EQ(T(1).recordCount, 3);
  // The appended record may wait in the write-behind buffer until the file
  // is next touched.
  EXPECT_EQ(LOWFILES::LowFileSize(*T(1).tableFile), T(1).headerSize + 4u * T(1).recordLength);
  EXPECT_EQ(FileBytes(path).size(), T(1).headerSize + 4u * T(1).recordLength);
  Zet01::CloseTable(1);

  // A fresh open reads what was written, unscrambled.
  ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);
  T(1).recordCount = 4;
  ASSERT_EQ(Zet01::ReadRecord(1, 4), 0);
  EXPECT_EQ(FieldOf(1, NAME), "Neu");
}

// Writes a record into the table file behind the engine's back, as a
// program that ignores the share modes would: the cache of a table open to
// write then shows what it holds in place of the file.
void WriteRecordBehind(const std::string& path, uint64_t position, uint16_t length, const std::string& name) {
  std::vector<uint8_t> record(length, 0);
  record[0] = uint8_t(name.size());
  std::copy(name.begin(), name.end(), record.begin() + 1);
  Crypt::ScrambleBlock(record.data(), record.size(), kKey);
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(pwrite(fd, record.data(), record.size(), off_t(position)), ssize_t(record.size()));
  close(fd);
}

// Three slots for 10000-byte records: a record read again stays where it is,
// and the next new record takes the slot after the one filled last.
TEST_F(Zet01OpenTest, CacheIsARingWithoutRecency) {
  const std::string path = TempPath("GROSS.DAT");
  CreateTableFile(path, {{"NAME", Common::kTypeString, 9, 9}}, kKey, "", 10000);
  ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, ""), 0);
  AppendTexts(1, NAME, {"eins", "zwei", "drei", "vier"});
  Zet01::CloseTable(1);
  ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, ""), 0);  // caches record 1

  // Records 1 and 2 change behind the cache.
  auto writeBehind = [&](uint32_t recno, const std::string& name) {
    WriteRecordBehind(path, T(1).headerSize + uint64_t(recno - 1) * 10000, 10000, name);
  };
  auto nameOf = [&](uint32_t recno) {
    EXPECT_EQ(Zet01::ReadRecord(1, recno), 0);
    return FieldOf(1, NAME);
  };
  EXPECT_EQ(nameOf(2), "zwei");
  EXPECT_EQ(nameOf(3), "drei");
  writeBehind(1, "EINS");
  writeBehind(2, "ZWEI");
  EXPECT_EQ(nameOf(1), "eins");  // cached
  EXPECT_EQ(nameOf(4), "vier");  // takes record 1's slot, used or not
  EXPECT_EQ(nameOf(2), "zwei");  // still cached
  EXPECT_EQ(nameOf(1), "EINS");  // read afresh

  // A table opened only to read takes nothing from its cache: another
  // program may change the file at any moment.
  Zet01::CloseTable(1);
  ASSERT_EQ(Zet01::OpenTable(1, kReadOnly, path, 0, kKey, ""), 0);
  EXPECT_EQ(nameOf(3), "drei");
  writeBehind(3, "DREI");
  EXPECT_EQ(nameOf(3), "DREI");
}

TEST_F(Zet01OpenTest, FailedReadIsNotCached) {
  const std::string path = MakeKunden({"Meier", "Huber"});
  ASSERT_EQ(Zet01::OpenTable(1, kReadOnly, path, 0, kKey, "GEHEIM"), 0);
  EXPECT_EQ(Zet01::ReadRecord(1, 3), LOWFILES::kErrReadFailed);

  // The record appears in the file afterwards.
  LOWFILES::TLowFile other;
  ASSERT_EQ(LOWFILES::OpenLowFile(other, path, LOWFILES::kModeReadWriteShared), 0);
  Bytes record(T(1).recordLength, 0);
  record[0] = 3;
  record[1] = 'N', record[2] = 'e', record[3] = 'u';
  ASSERT_EQ(LOWFILES::WriteBlock(other, T(1).headerSize + 2u * T(1).recordLength, T(1).recordLength, kKey,
                                 record.data()),
            0);
  LOWFILES::CloseLowFile(other, false);
  EXPECT_EQ(Zet01::ReadRecord(1, 3), 0);
  EXPECT_EQ(FieldOf(1, NAME), "Neu");
}

// Reads in runs (which the cache serves by reading ahead), at random, and
// writes, over more records than the cache holds: every read gives the
// record last written, unscrambled.
TEST_F(Zet01OpenTest, CacheAgreesWithTheRecordsWrittenUnderMixedTraffic) {
  const std::string path = TempPath("VIELE.DAT");
  CreateTableFile(path, {{"NAME", Common::kTypeString, 9, 9}}, kKey, "", 20);
  ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, ""), 0);
  ASSERT_EQ(Zet01::RecordCacheSlots(1), 1638);
  constexpr uint32_t kRecords = 4000;
  std::vector<std::string> names(kRecords + 1);
  auto write = [&](uint32_t recno, const std::string& name) {
    ZetTable::ClearRecordBuffer(1);
    SetField(1, NAME, name);
    ASSERT_EQ(Zet01::WriteRecord(1, recno), 0);
    names[recno] = name;
  };
  for (uint32_t r = 1; r <= kRecords; ++r) {
    write(r, "R" + std::to_string(r));
    T(1).recordCount = int32_t(r);
  }
  Zet01::ClearRecordCache(1);
  std::mt19937 rng(7);
  for (int op = 0; op < 400 && !HasFatalFailure(); ++op) {
    const uint32_t at = 1 + rng() % kRecords;
    switch (rng() % 4) {
      case 0:
      case 1: {  // a run forward
        const uint32_t end = std::min<uint32_t>(kRecords, at + rng() % 700);
        for (uint32_t r = at; r <= end; ++r) {
          ASSERT_EQ(Zet01::ReadRecord(1, r), 0) << r;
          ASSERT_EQ(FieldOf(1, NAME), names[r]) << r;
        }
        break;
      }
      case 2:
        for (int i = 0; i < 20; ++i) {
          const uint32_t r = 1 + rng() % kRecords;
          ASSERT_EQ(Zet01::ReadRecord(1, r), 0) << r;
          ASSERT_EQ(FieldOf(1, NAME), names[r]) << r;
        }
        break;
      default:
        for (int i = 0; i < 20; ++i) write(std::min<uint32_t>(kRecords, at + rng() % 40), "W" + std::to_string(op * 100 + i));
        if (rng() % 8 == 0) Zet01::ClearRecordCache(1);
        break;
    }
  }
}

// WriteRecords in runs longer and shorter than the ring, over records it
// holds and does not hold, with and without room to grow: the cache ends as
// the plain way (every record stored one by one) leaves it, as the reads
// after the records were changed behind it tell (record_runs_agree.h).
TEST_F(Zet01OpenTest, RecordRunsLeaveTheCacheAsStoresOneByOneDo) {
  std::mt19937 rng(31);
  for (int round = 0; round < 4; ++round) {
    std::vector<uint8_t> script(recordruns::kMaxSteps * 4);
    for (uint8_t& b : script) b = uint8_t(rng());
    const std::string name = std::to_string(round) + ".DAT";
    const std::vector<std::string> plain = recordruns::RunReads(TempPath("PLAIN" + name), true, script);
    const std::vector<std::string> fast = recordruns::RunReads(TempPath("FAST" + name), false, script);
    ASSERT_EQ(fast, plain) << "round " << round;
    // Some records were read from the cache, some from the file.
    EXPECT_NE(std::count(plain.begin(), plain.end(), "x"), 0) << "round " << round;
    EXPECT_NE(std::count(plain.begin(), plain.end(), "x"), std::ptrdiff_t(plain.size())) << "round " << round;
  }
}

// Record reads and walks by an index that take records from the runs kept
// of the file (zet01_readers.h rule 9) give what reads of the file give:
// after appends, edits and deletes of the table's own writer, inside bulk
// runs whose records wait in a queue, and for a program with no rights
// whose walk trusts what it read (cached_runs_agree.h). The names mix case,
// umlauts and empty ones. So they do when the runs' own share is two runs
// and the rest is room the index pages lend and take back.
TEST_F(Zet01OpenTest, CachedRunsGiveWhatTheFileGives) {
  std::mt19937 rng(47);
  for (int round = 0; round < 6; ++round) {
    std::vector<uint8_t> script(cachedruns::kMaxSteps * 3);
    for (uint8_t& b : script) b = uint8_t(rng());
    const std::string folder = TempPath("runs" + std::to_string(round));
    const std::vector<std::string> plain = cachedruns::RunScript(folder + "/plain", false, script);
    const std::vector<std::string> cached = cachedruns::RunScript(folder + "/cached", true, script);
    ASSERT_EQ(cached, plain) << "round " << round;
    Zet01::SetRunCacheShare(2 * 4096);
    ASSERT_EQ(BTREES::SetCacheBudget(6 * 4096), 0);
    const std::vector<std::string> lent = cachedruns::RunScript(folder + "/lent", true, script);
    EXPECT_GT(BTREES::LentBytes(), 0u) << "round " << round;
    Zet01::SetRunCacheShare(Zet01::kRunCacheBytes);
    ASSERT_EQ(BTREES::SetCacheBudget(BTREES::kDefaultCacheBudget), 0);
    ASSERT_EQ(lent, plain) << "round " << round;
    // The walks went through records, none was cut short.
    EXPECT_GT(plain.size(), 50u) << "round " << round;
    EXPECT_EQ(std::count_if(plain.begin(), plain.end(), [](const std::string& s) { return s.ends_with("cut short"); }),
              0)
        << "round " << round;
  }
}

// A sequential read fetches the records ahead from the file, but a record
// the cache holds keeps its cached bytes, nothing past the record count is
// cached, and a record the file no longer holds whole fails and stays
// uncached.
TEST_F(Zet01OpenTest, ReadingAheadKeepsCachedRecordsAndStopsAtTheCountAndTheFileEnd) {
  const std::string path = MakeKunden({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"});
  ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);  // reads record 1
  const uint32_t headerSize = T(1).headerSize;
  const uint16_t length = T(1).recordLength;
  auto writeBehind = [&](uint32_t recno, const std::string& name) {
    WriteRecordBehind(path, headerSize + uint64_t(recno - 1) * length, length, name);
  };
  auto nameOf = [&](uint32_t recno) {
    EXPECT_EQ(Zet01::ReadRecord(1, recno), 0) << recno;
    return FieldOf(1, NAME);
  };
  EXPECT_EQ(nameOf(5), "E");
  writeBehind(5, "e");
  writeBehind(11, "k");  // behind the count
  for (uint32_t r = 2; r <= 10; ++r) EXPECT_EQ(nameOf(r), std::string(1, char('A' + r - 1))) << r;
  writeBehind(11, "K");
  EXPECT_EQ(nameOf(11), "K");

  Zet01::ClearRecordCache(1);
  std::filesystem::resize_file(path, headerSize + 6 * length + length / 2);
  for (uint32_t r = 1; r <= 6; ++r) EXPECT_EQ(nameOf(r), r == 5 ? "e" : std::string(1, char('A' + r - 1))) << r;
  EXPECT_EQ(Zet01::ReadRecord(1, 7), LOWFILES::kErrReadFailed);
  writeBehind(7, "g");
  EXPECT_EQ(nameOf(7), "g");
}

// An alias reads and writes through the file and the cache of the table it
// aliases, so neither sees stale records of the other; closing it leaves
// that table open.
TEST_F(Zet01OpenTest, AliasSharesTheCacheAndLeavesTheFileOpen) {
  const std::string path = MakeKunden({"Meier", "Huber"});
  ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);
  auto alias = TZetTable::CreateCopy(T(1), T(1).version);
  alias->aliasOf = 1;
  alias->fileName = "ANDERE.DAT";
  alias->recordBuffer.assign(alias->recordLength, 0);
  ASSERT_EQ(ZetTable::InstallTable(2, std::move(alias)), 0);
  ZetTable::SetOpenCount(2);
  Zet01::StartRecordCache(2);
  EXPECT_EQ(Zet01::RecordCacheSlots(2), Zet01::RecordCacheSlots(1));

  ASSERT_EQ(Zet01::ReadRecord(2, 2), 0);
  EXPECT_EQ(FieldOf(2, NAME), "Huber");
  ASSERT_EQ(Zet01::ReadRecord(1, 2), 0);
  SetField(1, NAME, "Hofer");
  ASSERT_EQ(Zet01::WriteRecord(1, 2), 0);
  ASSERT_EQ(Zet01::ReadRecord(2, 2), 0);
  EXPECT_EQ(FieldOf(2, NAME), "Hofer");
  SetField(2, NAME, "Maier");
  ASSERT_EQ(Zet01::WriteRecord(2, 1), 0);

  EXPECT_EQ(Zet01::CloseTable(2), 0);
  EXPECT_EQ(ZetTable::Table(2), nullptr);
  Zet01::ClearRecordCache(1);
  ASSERT_EQ(Zet01::ReadRecord(1, 1), 0);
  EXPECT_EQ(FieldOf(1, NAME), "Maier");
}

// The count is written only where the file differs (a write that fails is
// error 3); a flush within a bulk run waits for the run's end.
TEST_F(Zet01OpenTest, FlushWritesTheCountOnlyWhenItChanged) {
  const std::string path = TempPath("ZAHL.DAT");
  CreateTableFile(path, {{"NAME", Common::kTypeString, 9, 9}});
  ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, 0, ""), 0);
  auto countOnDisk = [&] { return bytes::GetI32(FileBytes(path).data() + Zet00::kV2RecordCount); };

  platform::InjectFileFault(platform::FileOp::Write, 1, platform::kDosWriteFault);
  EXPECT_EQ(Zet01::FlushTable(1, true), 0);  // nothing to write
  T(1).recordCount = 5;
  EXPECT_EQ(Zet01::FlushTable(1, true), Common::kErrWrite);
  EXPECT_EQ(Common::LastError(), -Common::kErrWrite);
  EXPECT_EQ(countOnDisk(), 0);

  {
    Zet01::TBulkRun run(1);
    EXPECT_EQ(Zet01::FlushTable(1, true), 0);
    EXPECT_EQ(countOnDisk(), 0);
    EXPECT_EQ(run.End(), 0);
    EXPECT_FALSE(Zet01::InBulkRun(1));
  }
  EXPECT_EQ(countOnDisk(), 5);

  T(1).recordCount = 0;
  ASSERT_EQ(Zet01::WriteRecordCount(1), 0);
  T(1).recordCount = 9;
  ASSERT_EQ(Zet01::ReadRecordCount(1), 0);
  EXPECT_EQ(T(1).recordCount, 0);
}

// A bulk run that changed records in place, none of which its journal had
// to name (records within a page), has them on the disk when it ends: the
// table file is synced after its last write.
TEST_F(Zet01OpenTest, ARunThatChangedRecordsInPlaceIsSyncedAtItsEnd) {
  const std::string path = TempPath("ZAHL.DAT");
  CreateTableFile(path, {{"NAME", Common::kTypeString, 9, 9}});
  ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, 0, ""), 0);
  for (const char* name : {"Eins", "Zwei", "Drei"}) {
    T(1).recordBuffer.assign(T(1).recordLength, 0);
    SetField(1, 1, name);
    ASSERT_EQ(Zet01::AppendRecord(1, true, 0), 0);
  }
  platform::StartJournal();
  {
    Zet01::TBulkRun run(1);
    for (uint32_t r = 1; r <= 3; ++r) {
      T(1).currentRecord = r;
      ASSERT_EQ(Zet01::ReadRecord(1, r), 0);
      const std::vector<uint8_t> old = T(1).recordBuffer;
      SetField(1, 1, "Neu" + std::to_string(r));
      bool changed = false;
      ASSERT_EQ(Zet01::UpdateRecord(1, old.data(), changed, 0, true, false), 0);
    }
    EXPECT_EQ(run.End(), 0);
  }
  bool written = false, syncedAfter = false;
  for (const platform::JournalEntry& e : platform::StopJournal()) {
    if (std::filesystem::path(e.path).filename() != "ZAHL.DAT") continue;
    if (e.kind == platform::JournalEntry::Kind::Write) written = true, syncedAfter = false;
    if (e.kind == platform::JournalEntry::Kind::Sync) syncedAfter = true;
  }
  EXPECT_TRUE(written);
  EXPECT_TRUE(syncedAfter);
  EXPECT_EQ(FieldOf(1, 1), "Neu3");
  EXPECT_EQ(Zet01::CloseTable(1), 0);
}

// Every path that leaves a run ends it and passes its end's answer on. A
// run that goes out of scope unended fails the debug build's assertion;
// one that an exception passes through (the exception is the answer) and,
// in a release build, any run left unended is ended as End ends it: what
// it appended is in the file, not dropped.
TEST_F(Zet01OpenTest, ARunLeftWithoutItsEndIsAssertedOrEnded) {
  const std::string path = TempPath("ZAHL.DAT");
  CreateTableFile(path, {{"NAME", Common::kTypeString, 9, 9}});
  ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, 0, ""), 0);
  const auto appendInRun = [&](const char* name) {
    Zet01::TBulkRun run(1);
    T(1).recordBuffer.assign(T(1).recordLength, 0);
    SetField(1, 1, name);
    // Left unended: no throw, no End.
    if (Zet01::AppendRecord(1, true, 0) != 0) throw std::runtime_error("append");
  };
  EXPECT_THROW(
      {
        Zet01::TBulkRun run(1);
        throw std::runtime_error("passing through");
      },
      std::runtime_error);
  EXPECT_FALSE(Zet01::InBulkRun(1));
#ifdef NDEBUG
  appendInRun("Eins");
  EXPECT_FALSE(Zet01::InBulkRun(1));
  ASSERT_EQ(Zet01::CloseTable(1), 0);
  ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, 0, ""), 0);
  EXPECT_EQ(T(1).recordCount, 1);
#else
  EXPECT_DEATH(appendInRun("Eins"), "Bulk run left without End");
#endif
  EXPECT_EQ(Zet01::CloseTable(1), 0);
}

// A run's journal names a record that crosses a page only when its change
// lies on both sides of the boundary: a change within one page leaves the
// record whole old or whole new, however much of the write the file keeps.
TEST_F(Zet01OpenTest, ARunJournalsOnlyRecordsChangedOnBothSidesOfAPage) {
  const std::string path = TempPath("SEITE.DAT");
  struct Case {
    std::vector<size_t> changed;  // bytes of the record (at 4090, 12 long) that change
    bool journaled;
  };
  const Case cases[] = {{{0}, false}, {{5}, false}, {{6}, false}, {{11}, false}, {{0, 5}, false},
                        {{5, 6}, true}, {{0, 11}, true}, {{}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changed.size() == 2 ? std::to_string(c.changed[0]) + "," + std::to_string(c.changed[1])
                                       : std::to_string(c.changed.empty() ? 99 : c.changed[0]));
    std::filesystem::remove(path);
    LOWFILES::TLowFile file;
    ASSERT_EQ(LOWFILES::CreateLowFile(file, path, LOWFILES::kModeReadWriteShared), 0);
    const std::vector<uint8_t> before(8192, 'a');
    ASSERT_EQ(LOWFILES::WriteBlock(file, 0, 8192, 0, before.data()), 0);
    ASSERT_EQ(LOWFILES::SyncFile(file), 0);
    std::vector<uint8_t> record(12, 'a');
    for (size_t k : c.changed) record[k] = 'b';
    platform::StartJournal();
    RecordGuard::BeginRun(file, RecordGuard::GuardPath(path), 8192);  // no count in this file
    ASSERT_EQ(RecordGuard::WritePlain(file, 4090, 12, 0, record.data()), 0);
    ASSERT_EQ(RecordGuard::EndRun(file), 0);
    bool journaled = false;
    for (const platform::JournalEntry& e : platform::StopJournal())
      journaled = journaled || (e.kind == platform::JournalEntry::Kind::Write &&
                                std::filesystem::path(e.path).extension() == ".$$W");
    EXPECT_EQ(journaled, c.journaled);
    std::vector<uint8_t> after(12);
    ASSERT_EQ(LOWFILES::ReadBlock(file, 4090, 12, 0, after.data()), 0);
    EXPECT_TRUE(after == record);
    // Closed as a table is: the journal kept for the next run goes.
    RecordGuard::Remove(file, RecordGuard::GuardPath(path));
    LOWFILES::CloseLowFile(file, false);
  }
}

// A run's batch of deletes keeps each place's last move, whatever order the
// deletes fill the places in: a read of a place the batch moved a record to
// takes that record from the batch, and the file holds it once the batch is
// written. What the run holds back around a read is the same whether the
// waiting writes came up the file or out of order.
TEST_F(Zet01OpenTest, ARunsBatchesKeepTheLastWriteToEachPlaceInAnyOrder) {
  const std::string path = TempPath("PLATZ.DAT");
  constexpr uint16_t kLength = 10;
  constexpr uint64_t kFirst = 16;  // record r at kFirst + (r - 1) * kLength; the count at 0
  const auto at = [&](uint32_t r) { return kFirst + uint64_t(r - 1) * kLength; };
  const auto bytesOf = [&](char c) { return std::vector<uint8_t>(kLength, uint8_t(c)); };
  struct Case {
    const char* name;
    std::vector<uint32_t> places;  // the place each delete of the batch fills, in order
  };
  const Case cases[] = {{"up the file", {1, 2, 3, 5, 8}},
                        {"down the file", {9, 7, 4, 2, 1}},
                        {"mixed, places filled again", {5, 2, 5, 8, 2, 1, 9, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    LOWFILES::TLowFile file;
    ASSERT_EQ(LOWFILES::CreateLowFile(file, path, LOWFILES::kModeReadWriteShared), 0);
    const uint32_t count = 40;
    std::vector<uint8_t> before(kFirst + count * kLength, '.');
    bytes::PutU32(before.data(), count);
    ASSERT_EQ(LOWFILES::WriteBlock(file, 0, uint16_t(before.size()), 0, before.data()), 0);
    RecordGuard::BeginRun(file, RecordGuard::GuardPath(path), 0);
    std::map<uint32_t, char> last;
    for (size_t k = 0; k < c.places.size(); ++k) {
      const char mark = char('a' + k);
      const std::vector<uint8_t> moved = bytesOf(mark);
      ASSERT_EQ(RecordGuard::WriteRecord(file, RecordGuard::GuardPath(path), at(c.places[k]), moved.data(), kLength,
                                         count - uint32_t(k)),
                0);
      last[c.places[k]] = mark;
      for (uint32_t r = 1; r <= 10; ++r) {
        std::vector<uint8_t> read(kLength);
        EXPECT_EQ(RecordGuard::ReadWaitingMove(file, at(r), kLength, read.data()), last.count(r) > 0) << r;
        if (last.count(r)) {
          EXPECT_EQ(read, bytesOf(last[r])) << r;
        }
      }
    }
    // Around a read of record 4 (as the table reads, from its end back to
    // its start): the nearest places held back on either side, and the
    // count's bytes below.
    uint64_t heldBefore = 0, heldAfter = 0;
    RecordGuard::HeldBackAround(file, at(4) + kLength, at(4), heldBefore, heldAfter);
    const auto below = last.lower_bound(4), above = last.upper_bound(4);
    EXPECT_EQ(heldBefore, below == last.begin() ? 4u : at(std::prev(below)->first) + kLength);
    EXPECT_EQ(heldAfter, above == last.end() ? UINT64_MAX : at(above->first));
    ASSERT_EQ(RecordGuard::EndRun(file), 0);
    std::vector<uint8_t> after(before.size());
    ASSERT_EQ(LOWFILES::ReadBlock(file, 0, uint16_t(after.size()), 0, after.data()), 0);
    EXPECT_EQ(bytes::GetU32(after.data()), count - c.places.size());
    for (uint32_t r = 1; r <= 10; ++r) {
      const std::vector<uint8_t> record(after.begin() + long(at(r)), after.begin() + long(at(r) + kLength));
      EXPECT_EQ(record, bytesOf(last.count(r) ? last[r] : '.')) << r;
    }
    LOWFILES::CloseLowFile(file, false);
  }

  // Queued writes up the file and the same writes out of order hold back
  // the same bytes around a read of each record they leave alone.
  const std::vector<uint32_t> up = {2, 3, 6, 9}, mixed = {6, 2, 9, 3};
  std::map<uint32_t, std::pair<uint64_t, uint64_t>> answers[2];
  for (int order = 0; order < 2; ++order) {
    std::filesystem::remove(path);
    LOWFILES::TLowFile file;
    ASSERT_EQ(LOWFILES::CreateLowFile(file, path, LOWFILES::kModeReadWriteShared), 0);
    const std::vector<uint8_t> before(kFirst + 12 * kLength, '.');
    ASSERT_EQ(LOWFILES::WriteBlock(file, 0, uint16_t(before.size()), 0, before.data()), 0);
    RecordGuard::BeginRun(file, RecordGuard::GuardPath(path), 0);
    for (uint32_t r : order == 0 ? up : mixed)
      ASSERT_EQ(RecordGuard::WritePlain(file, at(r), kLength, 0, bytesOf('x').data()), 0);
    for (uint32_t r = 1; r <= 12; ++r) {
      if (std::find(up.begin(), up.end(), r) != up.end()) continue;
      RecordGuard::HeldBackAround(file, at(r) + kLength, at(r), answers[order][r].first, answers[order][r].second);
    }
    ASSERT_EQ(RecordGuard::EndRun(file), 0);
    LOWFILES::CloseLowFile(file, false);
  }
  EXPECT_EQ(answers[0], answers[1]);
  const std::map<uint32_t, std::pair<uint64_t, uint64_t>> expected = {
      {1, {0, at(2)}},      {4, {at(4), at(6)}},  {5, {at(4), at(6)}},         {7, {at(7), at(9)}},
      {8, {at(7), at(9)}}, {10, {at(10), UINT64_MAX}}, {11, {at(10), UINT64_MAX}}, {12, {at(10), UINT64_MAX}}};
  EXPECT_EQ(answers[0], expected);
}

// Deletes worked out on the record numbers first (DeletePlanned) against
// the same deletes one by one in a bulk run (DeleteRecord, the table's marks
// giving the order and following the moves): the same file byte for byte,
// the same moves reported, whatever the order (up or down the file, marked
// last records moved in and deleted again, every record; the deletes one
// by one going out in one batch or in many). Orders it cannot take change
// nothing.
TEST_F(Zet01OpenTest, PlannedDeletesLeaveWhatDeletesOneByOneLeave) {
  const uint32_t records = 300;
  const std::string path = MakePlanTable(records);
  const Bytes pristine = FileBytes(path);

  const std::vector<editing_test::DeleteOrder> cases = editing_test::DeleteOrders(records, 7, 120, 50);
  static std::vector<std::pair<uint32_t, uint32_t>> moves;
  EngineHooks::NotifyRecordMoved = [](int, uint32_t deleted, uint32_t formerLast) -> uint8_t {
    moves.emplace_back(deleted, formerLast);
    return 0;
  };
  for (const editing_test::DeleteOrder& c : cases) {
    for (const size_t batch : {size_t(0), size_t(200)}) {
      SCOPED_TRACE(std::string(c.name) + (batch == 0 ? ", one batch" : ", small batches"));
      RecordGuard::SetRunBatchBytes(batch);
      Bytes result[2];
      std::vector<std::pair<uint32_t, uint32_t>> reported[2];
      for (int planned = 0; planned < 2; ++planned) {
        WriteFileBytes(path, pristine);
        ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);
        moves.clear();
        if (planned == 1) {
          ASSERT_EQ(Zet01::DeletePlanned(1, c.order, [&](uint32_t d, uint32_t l) { moves.emplace_back(d, l); }), 0);
        } else {
          for (uint32_t n : c.order) ASSERT_EQ(ZetTable::AddMark(1, n), 0);
          Zet01::TBulkRun run(1);
          while (!T(1).marks.Empty()) {
            T(1).currentRecord = MarkLists::MarkListFirst(T(1).marks);
            ASSERT_EQ(Zet01::DeleteRecord(1, false, true, 0), 0);
          }
          ASSERT_EQ(run.End(), 0);
        }
        EXPECT_EQ(T(1).recordCount, int32_t(records - c.order.size()));
        ASSERT_EQ(Zet01::CloseTable(1), 0);
        EXPECT_FALSE(std::filesystem::exists(RecordGuard::GuardPath(path)));
        result[planned] = FileBytes(path);
        reported[planned] = moves;
      }
      EXPECT_TRUE(result[0] == result[1]);
      EXPECT_EQ(reported[0], reported[1]);
      EXPECT_EQ(reported[1].size(), c.order.size());
    }
  }
  RecordGuard::SetRunBatchBytes(0);
  EngineHooks::UnitInit();

  // Orders it does not take, and a table it does not take: nothing changes.
  WriteFileBytes(path, pristine);
  ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);
  const auto none = [](uint32_t, uint32_t) { ADD_FAILURE() << "a delete reported"; };
  for (const std::vector<uint32_t>& order : {std::vector<uint32_t>{1, 2, 1}, {0, 3}, {4, records + 1}, {}})
    EXPECT_EQ(Zet01::DeletePlanned(1, order, none), Zet01::kNotPlanned);
  ASSERT_EQ(ZetTable::AddMark(1, 5), 0);  // the table's own marks would have to follow
  EXPECT_EQ(Zet01::DeletePlanned(1, std::vector<uint32_t>{1}, none), Zet01::kNotPlanned);
  ASSERT_EQ(Zet01::CloseTable(1), 0);
  EXPECT_TRUE(FileBytes(path) == pristine);
  ASSERT_EQ(Zet01::OpenTable(1, kReadOnly, path, 0, kKey, "GEHEIM"), 0);  // may not write
  EXPECT_EQ(Zet01::DeletePlanned(1, std::vector<uint32_t>{1}, none), Zet01::kNotPlanned);
  EXPECT_EQ(T(1).recordCount, int32_t(records));
  ASSERT_EQ(Zet01::CloseTable(1), 0);
  EXPECT_TRUE(FileBytes(path) == pristine);
}

// Planned deletes whose writing fails at each of its syncs in turn (the
// table before, the journal, its directory, the places, the count after):
// the answer is 3, and the table opened again holds every delete or none
// (the journal of a plan whose places were written stays for that open,
// and no count is written over the file's meanwhile), never a record twice;
// so does an open that may not write, which repairs nothing.
TEST_F(Zet01OpenTest, PlannedDeletesThatFailKeepAllOrNone) {
  const std::string path = MakePlanTable(40);
  const Bytes pristine = FileBytes(path);
  const std::vector<uint32_t> order = {1, 2, 40, 7, 39};
  const auto names = [&](uint16_t rights = kAllRights) {
    std::vector<std::string> all;
    EXPECT_EQ(Zet01::OpenTable(1, rights, path, 0, kKey, "GEHEIM"), 0);
    for (uint32_t r = 1; r <= uint32_t(std::max(T(1).recordCount, 0)); ++r) {
      EXPECT_EQ(Zet01::ReadRecord(1, r), 0);
      all.push_back(FieldOf(1, 1));
    }
    EXPECT_EQ(Zet01::CloseTable(1), 0);
    return all;
  };
  const std::vector<std::string> before = names();
  ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);
  ASSERT_EQ(Zet01::DeletePlanned(1, order, [](uint32_t, uint32_t) {}), 0);
  ASSERT_EQ(Zet01::CloseTable(1), 0);
  const std::vector<std::string> after = names();
  ASSERT_EQ(after.size(), before.size() - order.size());
  for (int nth = 1; nth <= 5; ++nth) {
    SCOPED_TRACE("sync " + std::to_string(nth) + " fails");
    WriteFileBytes(path, pristine);
    ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);
    platform::InjectFileFault(platform::FileOp::Sync, nth, platform::kDosWriteFault);
    EXPECT_EQ(Zet01::DeletePlanned(1, order, [](uint32_t, uint32_t) { ADD_FAILURE() << "a delete reported"; }), 3);
    platform::ResetFileFaults();
    Zet01::CloseTable(1);
    const std::vector<std::string> read = names(kReadOnly);
    EXPECT_TRUE(read == before || read == after) << ::testing::PrintToString(read);
    const std::vector<std::string> now = names();
    EXPECT_TRUE(now == before || now == after) << ::testing::PrintToString(now);
    // Once the places are written (the fourth sync is theirs), the reader
    // takes the plan as finished too.
    if (nth >= 4) {
      EXPECT_TRUE(read == after);
    }
  }
}

// Planned deletes end with their journal removed, a removal that a power
// loss may undo while the table's later writes stay. Records appended after
// them take the count back up to the journal's count before: in the same
// open, in an open after the close, or in an open whose repair found the
// journal back (a loss right after the deletes) and removed it. Whatever
// the loss after the appends kept but such a removal, the table opened
// again holds the deletes and every record appended, each once.
TEST_F(Zet01OpenTest, ARemovedJournalOfDeletesIsNotFinishedOverRecordsAppendedLater) {
  namespace fs = std::filesystem;
  const std::string path = MakePlanTable(40);
  const Bytes pristine = FileBytes(path);
  const std::vector<uint32_t> order = {1, 2, 40, 7, 39};
  const fs::path work = fs::path(TempDir()) / "lauf", base = fs::path(TempDir()) / "basis",
                 lost = fs::path(TempDir()) / "zustand";
  const auto copyFiles = [](const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from))
      if (e.is_regular_file()) fs::copy_file(e.path(), to / e.path().filename());
  };
  const auto names = [&](const fs::path& dir) {
    std::vector<std::string> all;
    EXPECT_EQ(Zet01::OpenTable(1, kAllRights, (dir / "PLAN.DAT").string(), 0, kKey, "GEHEIM"), 0);
    for (uint32_t r = 1; r <= uint32_t(std::max(T(1).recordCount, 0)); ++r) {
      EXPECT_EQ(Zet01::ReadRecord(1, r), 0);
      all.push_back(FieldOf(1, 1));
    }
    EXPECT_EQ(Zet01::CloseTable(1), 0);
    return all;
  };
  const auto appendFive = [] {
    for (int k = 1; k <= 5; ++k) {
      ZetTable::ClearRecordBuffer(1);
      SetField(1, 1, "NEU" + std::to_string(k));
      SetField(1, 2, std::to_string(100 + k));
      AppendRecord(1);
    }
    EXPECT_EQ(Zet01::FlushTable(1, true), 0);
  };
  const std::string table = (work / "PLAN.DAT").string();
  enum class Appends { kSameOpen, kAfterClose, kAfterRepair };
  for (const Appends when : {Appends::kSameOpen, Appends::kAfterClose, Appends::kAfterRepair}) {
    SCOPED_TRACE(int(when));
    fs::remove_all(work);
    fs::create_directories(work);
    WriteFileBytes(table, pristine);
    copyFiles(work, base);
    platform::StartJournal();
    ASSERT_EQ(Zet01::OpenTable(1, kAllRights, table, 0, kKey, "GEHEIM"), 0);
    ASSERT_EQ(Zet01::DeletePlanned(1, order, [](uint32_t, uint32_t) {}), 0);
    fs::path appendedIn = work;
    if (when == Appends::kAfterRepair) {
      // A loss right after the deletes brings their journal back.
      const std::vector<platform::JournalEntry> deletes = platform::StopJournal();
      ASSERT_EQ(Zet01::CloseTable(1), 0);
      fs::remove_all(lost);
      power_loss_test::BuildStateUndoingRemovals(deletes, work, base, lost);
      ASSERT_TRUE(fs::exists(RecordGuard::GuardPath((lost / "PLAN.DAT").string())));
      copyFiles(lost, base);
      fs::remove_all(work);
      fs::rename(lost, work);
      platform::StartJournal();
      ASSERT_EQ(Zet01::OpenTable(1, kAllRights, table, 0, kKey, "GEHEIM"), 0);
    } else if (when == Appends::kAfterClose) {
      ASSERT_EQ(Zet01::CloseTable(1), 0);
      ASSERT_EQ(Zet01::OpenTable(1, kAllRights, table, 0, kKey, "GEHEIM"), 0);
    }
    ASSERT_EQ(T(1).recordCount, 35);
    appendFive();
    ASSERT_EQ(T(1).recordCount, 40);
    const std::vector<platform::JournalEntry> journal = platform::StopJournal();
    ASSERT_EQ(Zet01::CloseTable(1), 0);
    const std::vector<std::string> expected = names(appendedIn);
    ASSERT_EQ(expected.size(), 40u);
    fs::remove_all(lost);
    power_loss_test::BuildStateUndoingRemovals(journal, work, base, lost);
    EXPECT_EQ(names(lost), expected);
  }
}

// Two runs over one open file, each with a record that crosses a page and
// changes on both sides of it (at 4090, 12 long; page one holds its first
// six bytes): the second run writes its journal over the one the first
// kept, so it makes no new file and syncs no directory, and both runs'
// records stand as written.
TEST_F(Zet01OpenTest, ARunWritesItsJournalOverTheOneTheRunBeforeKept) {
  const std::string path = TempPath("SEITE.DAT");
  const std::string guard = RecordGuard::GuardPath(path);
  LOWFILES::TLowFile file;
  ASSERT_EQ(LOWFILES::CreateLowFile(file, path, LOWFILES::kModeReadWriteShared), 0);
  const std::vector<uint8_t> before(8192, 'a');
  ASSERT_EQ(LOWFILES::WriteBlock(file, 0, 8192, 0, before.data()), 0);
  ASSERT_EQ(LOWFILES::SyncFile(file), 0);
  std::vector<platform::JournalEntry> runs[2];
  std::vector<uint8_t> record(12, 'a');
  for (int k = 0; k < 2; ++k) {
    record[5] = record[6] = char('b' + k);
    platform::StartJournal();
    RecordGuard::BeginRun(file, guard, 8192);  // no count in this file
    ASSERT_EQ(RecordGuard::WritePlain(file, 4090, 12, 0, record.data()), 0);
    ASSERT_EQ(RecordGuard::EndRun(file), 0);
    runs[k] = platform::StopJournal();
    std::vector<uint8_t> after(12);
    ASSERT_EQ(LOWFILES::ReadBlock(file, 4090, 12, 0, after.data()), 0);
    EXPECT_TRUE(after == record) << k;
  }
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    int journalSyncs = 0, directorySyncs = 0, removed = 0;
    for (const platform::JournalEntry& e : runs[k]) {
      journalSyncs += e.kind == platform::JournalEntry::Kind::Sync && e.path == guard;
      directorySyncs += e.kind == platform::JournalEntry::Kind::Sync && std::filesystem::is_directory(e.path);
      removed += e.kind == platform::JournalEntry::Kind::Delete;
    }
    EXPECT_EQ(journalSyncs, 1);
    EXPECT_EQ(directorySyncs, k == 0 ? 1 : 0);
    EXPECT_EQ(removed, 0);
  }
  EXPECT_TRUE(std::filesystem::exists(guard)) << "kept while the file is open";
  RecordGuard::Remove(file, guard);
  EXPECT_FALSE(std::filesystem::exists(guard));
  LOWFILES::CloseLowFile(file, false);
}

// The journal a run keeps is retired (its clearing synced) before the next
// run writes over a record it names, also when that run names nothing: the
// first run changes the record at 4090 (12 long, across a page) on both
// sides of the page, the second puts its first part back as it was. The
// second form is then, to the first run's journal, a mix of its two forms;
// a power loss that kept the second run's write but lost the clearing would
// have the next open put the first form back over both runs. Every state a
// power loss may leave, repaired as an open does, holds the record as one
// of the runs left it (as before the first only while that one had not
// ended).
TEST_F(Zet01OpenTest, AKeptJournalIsRetiredBeforeTheNextRunWritesOverItsRecords) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(TempDir()) / "lauf", base = fs::path(TempDir()) / "basis";
  fs::create_directories(dir);
  const std::string path = (dir / "SEITE.DAT").string();
  const std::vector<uint8_t> old(12, 'a');
  std::vector<uint8_t> first(old), second;
  first[5] = first[6] = 'b';
  second = first;
  second[5] = 'a';
  LOWFILES::TLowFile file;
  ASSERT_EQ(LOWFILES::CreateLowFile(file, path, LOWFILES::kModeReadWriteShared), 0);
  const std::vector<uint8_t> filled(8192, 'a');
  ASSERT_EQ(LOWFILES::WriteBlock(file, 0, 8192, 0, filled.data()), 0);
  ASSERT_EQ(LOWFILES::SyncFile(file), 0);
  fs::create_directories(base);
  fs::copy_file(path, base / "SEITE.DAT");
  platform::StartJournal();
  size_t firstEnded = 0;
  for (const std::vector<uint8_t>* record : {&first, &second}) {
    RecordGuard::BeginRun(file, RecordGuard::GuardPath(path), 8192);
    ASSERT_EQ(RecordGuard::WritePlain(file, 4090, 12, 0, record->data()), 0);
    ASSERT_EQ(RecordGuard::EndRun(file), 0);
    if (firstEnded == 0) firstEnded = platform::JournalLength();
  }
  const std::vector<platform::JournalEntry> journal = platform::StopJournal();
  RecordGuard::Remove(file, RecordGuard::GuardPath(path));
  LOWFILES::CloseLowFile(file, false);
  std::mt19937 rng(17);
  for (size_t cut = 0; cut <= journal.size() && !HasFailure(); ++cut) {
    for (int trial = 0; trial < 8 && !HasFailure(); ++trial) {
      SCOPED_TRACE("power lost after journal entry " + std::to_string(cut) + " of " + std::to_string(journal.size()) +
                   ", trial " + std::to_string(trial));
      const fs::path state = fs::path(TempDir()) / "zustand";
      fs::remove_all(state);
      power_loss_test::BuildLossState(journal, cut, dir, base, state, rng, trial % 2 == 0);
      const std::string statePath = (state / "SEITE.DAT").string();
      LOWFILES::TLowFile lost;
      ASSERT_EQ(LOWFILES::OpenLowFile(lost, statePath, LOWFILES::kModeReadWriteShared), 0);
      ASSERT_EQ(RecordGuard::Repair(lost, RecordGuard::GuardPath(statePath), RecordGuard::TTableSide{}), 0);
      std::vector<uint8_t> now(12);
      ASSERT_EQ(LOWFILES::ReadBlock(lost, 4090, 12, 0, now.data()), 0);
      LOWFILES::CloseLowFile(lost, false);
      const bool firstDone = cut >= firstEnded;
      EXPECT_TRUE(now == first || now == second || (!firstDone && now == old))
          << std::string(now.begin(), now.end());
    }
  }
}

// A run's batch goes out in blocks: writes that follow each other without a
// gap make their block alone, so nothing of the file is read for it (a read
// that would fail does not fail the run); short gaps are filled with the
// file's own bytes.
TEST_F(Zet01OpenTest, RunBlocksReadTheFileOnlyToFillGaps) {
  const std::string path = (std::filesystem::path(TempDir()) / "BLOCK.DAT").string();
  for (const uint64_t gap : {uint64_t(0), uint64_t(8)}) {
    SCOPED_TRACE("gap " + std::to_string(gap));
    std::filesystem::remove(path);
    LOWFILES::TLowFile file;
    ASSERT_EQ(LOWFILES::CreateLowFile(file, path, LOWFILES::kModeReadWriteShared), 0);
    std::vector<uint8_t> expected(8192, '.');
    ASSERT_EQ(LOWFILES::WriteBlock(file, 0, uint16_t(expected.size()), 0, expected.data()), 0);
    RecordGuard::BeginRun(file, RecordGuard::GuardPath(path), 0);
    for (uint64_t k = 0; k < 4; ++k) {
      const std::vector<uint8_t> piece(12, uint8_t('a' + k));
      const uint64_t at = 100 + k * (piece.size() + gap);
      ASSERT_EQ(RecordGuard::WritePlain(file, at, uint16_t(piece.size()), 0, piece.data()), 0);
      std::copy(piece.begin(), piece.end(), expected.begin() + long(at));
    }
    if (gap == 0) platform::InjectFileFault(platform::FileOp::Read, 1, platform::kDosReadFault);
    EXPECT_EQ(RecordGuard::EndRun(file), 0);
    platform::ResetFileFaults();
    std::vector<uint8_t> after(expected.size());
    ASSERT_EQ(LOWFILES::ReadBlock(file, 0, uint16_t(after.size()), 0, after.data()), 0);
    EXPECT_EQ(after, expected);
    LOWFILES::CloseLowFile(file, false);
  }
}

// Temporary indexes go with the table; the directory is written again only
// for a table opened for writing.
TEST_F(Zet01OpenTest, CloseDropsTemporaryIndexes) {
  const std::string path = MakeKunden({"Meier", "Huber"});
  uint8_t byName[ZetTable::kKeyDescriptionSize] = {};
  Zet00::SetKeyPart(byName, 0, {NAME, 11, Common::kTypeString});
  auto temporaryFiles = [&] {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TempDir()))
      n += entry.path().extension() == ".$$$";
    return n;
  };

  for (uint16_t rights : {kReadOnly, kAllRights}) {
    SCOPED_TRACE(rights);
    ASSERT_EQ(Zet01::OpenTable(1, rights, path, 0, kKey, "GEHEIM"), 0);
    const int slot = Zet00::FindOrCreateIndex(1, byName, true);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(temporaryFiles(), 1);
    if (rights != kReadOnly) {
      ASSERT_GT(Zet00::WriteIndexDirectory(1), 0);  // the directory names it
    }
    const Bytes before = FileBytes(path);
    EXPECT_EQ(Zet01::CloseTable(1), 0);
    EXPECT_EQ(temporaryFiles(), 0);
    if (rights == kReadOnly) {
      EXPECT_EQ(FileBytes(path), before);
    }
    ASSERT_EQ(Zet01::OpenTable(1, kReadOnly, path, 0, kKey, "GEHEIM"), 0);
    EXPECT_EQ(T(1).highestIndexSlot, 1);  // the link index
    Zet01::CloseTable(1);
  }
}

// The record count and index counts of the article table's files, as they
// lie on disk.
struct DiskCounts {
  int32_t table = 0;
  std::vector<int32_t> indexes;
};

struct TableFiles {
  std::string table;
  std::vector<std::string> indexes;
};

TableFiles FilesOf(int h) {
  const TZetTable& t = *ZetTable::Table(h);
  TableFiles files{Common::AppendStrCopy(t.directory, t.fileName).str(), {}};
  for (int s = 0; s <= t.highestIndexSlot; ++s) files.indexes.push_back(Zet00::IndexPath(t, s).str());
  return files;
}

DiskCounts CountsOnDisk(const TableFiles& files) {
  DiskCounts counts;
  counts.table = bytes::GetI32(FileBytes(files.table).data() + Zet00::kV2RecordCount);
  for (const std::string& index : files.indexes)
    counts.indexes.push_back(
        bytes::GetI32(FileBytes(index).data() + BTREES::kUserHeaderOffset + ZetTable::kIdxRecordCount));
  return counts;
}

int AppendArticles(int h, int32_t from, int32_t to, bool flush) {
  for (int32_t nr = from; nr <= to; ++nr) {
    ZetTable::ClearRecordBuffer(h);
    if (int e = Zet01::AssignAutoNumber(h)) return e;
    editing_test::PutArticle(h, {nr, int16_t(nr), "N" + std::to_string(nr), int16_t(nr % 7)});
    if (int e = Zet01::AppendRecord(h, flush, 0)) return e;
  }
  return 0;
}

// Records appended without a flush are counted on disk when the table
// closes, and the index headers close settled at that count.
TEST_F(Zet01OpenTest, ClosingAfterAppendsWithoutFlushKeepsEveryRecord) {
  const std::string path = editing_test::CreateArticles(TempPath("ARTIKEL.DAT"));
  int h = editing_test::OpenArticles(path);
  ASSERT_GT(h, 0);
  ASSERT_EQ(AppendArticles(h, 1, 30, false), 0);
  ASSERT_EQ(Zet01::CloseTable(h), 0);

  h = editing_test::OpenArticles(path);
  ASSERT_GT(h, 0);
  EXPECT_EQ(T(h).recordCount, 30);
  const DiskCounts counts = CountsOnDisk(FilesOf(h));
  EXPECT_EQ(counts.table, 30);
  for (int32_t n : counts.indexes) EXPECT_EQ(n, 30);
  const std::vector<editing_test::Article> articles = editing_test::ScanArticles(h);
  ASSERT_EQ(articles.size(), 30u);
  EXPECT_EQ(articles.back().name, "N30");
  editing_test::ExpectIndexesAgree(h);
}

// When the count cannot be written, neither a flush nor a close writes
// index headers (which would claim the old count over the keys of the new
// records): the indexes stay unsettled on disk and are rebuilt at the next
// open, in agreement with the count the file holds.
TEST_F(Zet01OpenTest, ACountThatCannotBeWrittenLeavesTheIndexesUnsettled) {
  const std::string path = editing_test::CreateArticles(TempPath("ARTIKEL.DAT"));
  int h = editing_test::OpenArticles(path);
  ASSERT_GT(h, 0);
  ASSERT_EQ(AppendArticles(h, 1, 5, true), 0);
  ASSERT_EQ(AppendArticles(h, 6, 8, false), 0);
  const TableFiles files = FilesOf(h);
  const std::vector<int32_t> unsettled(files.indexes.size(), Zet00::kUnsettledCount);
  ASSERT_EQ(CountsOnDisk(files).indexes, unsettled);

  // The count write is the first write of a flush and of a close.
  platform::InjectFileFault(platform::FileOp::Write, 1, platform::kDosWriteFault);
  EXPECT_EQ(Zet01::FlushTable(h, true), Common::kErrWrite);
  EXPECT_EQ(CountsOnDisk(files).table, 5);
  EXPECT_EQ(CountsOnDisk(files).indexes, unsettled);

  platform::InjectFileFault(platform::FileOp::Write, 1, platform::kDosWriteFault);
  EXPECT_EQ(Zet01::CloseTable(h), Common::kErrWrite);
  ZetTable::SetOpenCount(0);
  EXPECT_EQ(CountsOnDisk(files).table, 5);
  EXPECT_EQ(CountsOnDisk(files).indexes, unsettled);
  h = editing_test::OpenArticles(path);
  ASSERT_GT(h, 0);
  EXPECT_EQ(T(h).recordCount, 5);
  editing_test::ExpectIndexesAgree(h);
}

// In header-only mode only the header is read: side files and indexes are
// left alone.
TEST_F(Zet01OpenTest, HeaderOnlyOpenLeavesSideFilesAlone) {
  const std::string path = TempPath("NOTIZEN.DAT");
  CreateTableFile(path, {{"NAME", Common::kTypeString, 10, 10}, {"TEXT", Common::kTypeMemo, 3, 4}}, kKey, "GEHEIM");
  std::filesystem::remove(TempPath("NOTIZEN.MMO"));
  Zet01::EnterHeaderOnly();
  ASSERT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 0);
  EXPECT_TRUE(T(1).hasMemoFile);
  EXPECT_EQ(Zet01::CloseTable(1), 0);
  Zet01::LeaveHeaderOnly();
  EXPECT_EQ(Zet01::OpenTable(1, kAllRights, path, 0, kKey, "GEHEIM"), 31);
}

}  // namespace
