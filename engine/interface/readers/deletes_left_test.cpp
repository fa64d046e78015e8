// A reader with no rights meets items whose delete a writer left
// unfinished (a delete of marked items killed once its journal stood):
// every read of an item is refused (zet01_readers.h rule 11), and a linked
// cursor of a master's items, gathered by such reads, is refused with the
// text that says what the user can do, never made holding none of them
// (its walk then ended as if the master had no items).
//
// The tables are those of tables.h: 40 items over the masters, the delete
// of every fourth left in its journal for the next open with rights.
//
// A reader also opens beside that delete at work: it reads the table's
// header (the count before the delete) and then, at any moment of the
// delete up to the cut of the moved records' old places, the guard file and
// the records. Its open succeeds (the deletes counted as finished, or as
// left, their reads refused) or is refused with a reason, and so is its
// first read: never a bare read error of a record the file no longer holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "engine/interface/readers/tables.h"
#include "engine/storage/recordguard.h"
#include "engine/storage/zet01_readers.h"
#include "engine/testsupport/crash_kills.h"
#include "engine/testsupport/engine_fixture.h"

namespace readers_test {
namespace {

namespace fs = std::filesystem;

constexpr int kItems = 40;

class ReadersOfDeletesLeft : public zettest::EngineTest {
 protected:
  void SetUp() override {
    zettest::EngineTest::SetUp();
    dir_ = TempPath("tables");
  }

  // Opens the tables with every right, a cursor c on the items with every
  // fourth marked (the marks the deletes below take out): false when any
  // of it failed.
  bool MarkEveryFourthItem(int32_t& c) {
    const int32_t items = OpenTables(dir_, 15);
    c = items > 0 ? ZetTableCreate(items) : -1;
    for (int recno = 4; recno <= kItems; recno += 4)
      if (ZetTableSetRecNo(c, recno) != recno || ZetTableToggleMark(c) < 0) return false;
    return c > 0;
  }

  // The delete killed before each change to a file in turn, until a
  // reader's walk of the items is refused for it: that state stays.
  void LeaveDeletesUnfinished() {
    const std::string pristine = TempPath("pristine");
    fs::copy(dir_, pristine, fs::copy_options::recursive);
    for (int change = 1; change <= 60; ++change) {
      fs::remove_all(dir_);
      fs::copy(pristine, dir_, fs::copy_options::recursive);
      bool finished = false;
      int kills = 0;
      int32_t c = 0;
      ASSERT_NO_FATAL_FAILURE(zettest::KilledAtChange(
          change,
          [&] { return MarkEveryFourthItem(c); },
          [&] { return ZetTableDeleteMarkedRecs(c, nullptr, 0) == 0; }, finished, kills));
      ASSERT_FALSE(finished) << "the delete got through";
      const int32_t items = OpenTables(dir_, 0);
      ASSERT_GT(items, 0) << LastErrorText();
      const int32_t r = ZetTableCreate(items);
      const int32_t first = ZetTableFirst(r);
      const std::string why = LastErrorText();
      ZetRltnCloseAll();
      if (first == -2 && why.find(Zet01::kDeletesToFinishText) != std::string::npos) return;
    }
    FAIL() << "no killed delete left its deletes unfinished";
  }

  std::string dir_;
};

TEST_F(ReadersOfDeletesLeft, ALinkedCursorIsRefusedNotMadeEmpty) {
  ASSERT_EQ(MakeTables(dir_, kItems), "");
  ASSERT_NO_FATAL_FAILURE(LeaveDeletesUnfinished());
  int32_t masters = -1;
  const int32_t items = OpenTables(dir_, 0, &masters);
  ASSERT_GT(items, 0) << LastErrorText();
  const int32_t holder = ZetTableCreate(masters);
  ASSERT_EQ(ZetTableSetRecNo(holder, 1), 1) << LastErrorText();
  const int32_t held = ZetTableCreateLinkedTable(holder, items, nullptr);
  const std::string why = LastErrorText();
  EXPECT_EQ(held, -2) << "a cursor was made; its first move answers " << (held > 0 ? ZetTableFirst(held) : held);
  EXPECT_NE(why.find(Zet01::kDeletesToFinishText), std::string::npos) << why;
  ZetRltnCloseAll();
}

// The files of a moment of the delete, put over the reader's in place (the
// reader holds them open) once its open has read the table's count.
std::string g_moment, g_into;
void PutMomentInPlace(Zet01::TStepMoment moment) {
  if (moment != Zet01::TStepMoment::kOpenCounted || g_moment.empty()) return;
  const fs::path into = g_into;
  for (const fs::directory_entry& e : fs::directory_iterator(g_moment)) {
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::ofstream(into / e.path().filename(), std::ios::binary | std::ios::trunc) << bytes;
  }
  g_moment.clear();
}

// Each moment of the delete of every fourth item that leaves its guard file
// standing (the delete killed before each change to a file in turn), as a
// reader sees it whose open read the count before the delete.
TEST_F(ReadersOfDeletesLeft, AnOpenThatCountedBeforeADeleteIsSoundAtEachMoment) {
  ASSERT_EQ(MakeTables(dir_, kItems), "");
  const std::string pristine = TempPath("pristine");
  fs::copy(dir_, pristine, fs::copy_options::recursive);
  const std::string guard = RecordGuard::GuardPath(dir_ + "/POSTEN.DAT");
  std::vector<std::string> moments;
  int kills = 0;
  int32_t c = 0;
  const auto putBack = [&] {
    fs::remove_all(dir_);
    fs::copy(pristine, dir_, fs::copy_options::recursive);
  };
  zettest::KilledAtEachChange(
      80, putBack,
      [&] { return MarkEveryFourthItem(c); },
      [&] { return ZetTableDeleteMarkedRecs(c, nullptr, 0) == 0; },
      [&](bool finished) {
        if (finished || !fs::exists(guard)) return;
        moments.push_back(TempPath("moment" + std::to_string(moments.size())));
        fs::copy(dir_, moments.back(), fs::copy_options::recursive);
      },
      kills);
  ASSERT_FALSE(moments.empty()) << "no kill left the delete's guard file";
  g_into = dir_;
  Zet01::StepMomentHook = PutMomentInPlace;
  for (const std::string& moment : moments) {
    SCOPED_TRACE(moment);
    putBack();
    ASSERT_GT(ZetRltnOpen((dir_ + "/KUNDEN.DAT").c_str(), "", 0, 0), 0) << LastErrorText();
    fs::rename(moment, TempPath("tables.moment"));
    g_moment = TempPath("tables.moment");
    const int32_t items = ZetRltnOpen((dir_ + "/POSTEN.DAT").c_str(), "", 0, 0);
    const std::string why = LastErrorText();
    EXPECT_TRUE(g_moment.empty()) << "the open read no count";
    g_moment.clear();
    fs::remove_all(TempPath("tables.moment"));
    if (items < 1) {
      EXPECT_TRUE(NamesAReason(why)) << "open with no rights: " << why;
    } else {
      const int32_t first = ZetTableFirst(ZetTableCreate(items));
      const std::string whyFirst = LastErrorText();
      EXPECT_TRUE(first >= 0 || (first == -2 && NamesAReason(whyFirst))) << first << ": " << whyFirst;
    }
    ZetRltnCloseAll();
  }
  Zet01::StepMomentHook = nullptr;
}

}  // namespace
}  // namespace readers_test
