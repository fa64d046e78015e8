// A reader with no rights meets items whose delete a writer left
// unfinished (a delete of marked items killed once its journal stood):
// every read of an item is refused (zet01_readers.h rule 11), and a linked
// cursor of a master's items, gathered by such reads, is refused with the
// text that says what the user can do, never made holding none of them
// (its walk then ended as if the master had no items).
//
// The tables are those of tables.h: 40 items over the masters, the delete
// of every fourth left in its journal for the next open with rights.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/interface/include/zetcore.h"
#include "engine/interface/readers/tables.h"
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
          [&] {
            const int32_t items = OpenTables(dir_, 15);
            c = items > 0 ? ZetTableCreate(items) : -1;
            for (int recno = 4; recno <= kItems; recno += 4)
              if (ZetTableSetRecNo(c, recno) != recno || ZetTableToggleMark(c) < 0) return false;
            return c > 0;
          },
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

}  // namespace
}  // namespace readers_test
