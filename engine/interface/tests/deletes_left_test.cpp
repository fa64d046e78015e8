// A table whose deletes a writer left unfinished (a delete of the marked
// records killed once its journal stood), as a reader with no
// rights meets it: every read of a record is refused with the read error
// and the text that says what the user can do, and no call that reads the
// records answers as if it had read them.
//
// ARTIKEL holds 40 articles (CODE 1..40, NAME "A<code>"); the delete of
// every fourth stands in its journal for the next open with rights.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/interface/tests/interface_test_util.h"
#include "engine/testsupport/child_process.h"
#include "engine/testsupport/crash_kills.h"
#include "platform/files.h"

namespace {

using interface_test::InterfaceTest;
using interface_test::kAllRights;

constexpr int kArticles = 40;
// Part of the text of a read refused by deletes left unfinished.
constexpr const char* kDeletesLeft = "L\xF6schen abgebrochen";

std::string LastErrorText() {
  char text[256] = {};
  ZetGetLastError(text, sizeof text - 1);
  return text;
}

class DeletesLeftTest : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    const int32_t relation = OpenArticles();
    const int32_t c = ZetTableCreate(relation);
    for (int code = 1; code <= kArticles; ++code)
      ASSERT_EQ(interface_test::AddArticle(c, code, "A" + std::to_string(code), code), 0);
    ZetTableDelete(c);
    ASSERT_EQ(ZetRltnClose(relation), 0);
    ASSERT_NO_FATAL_FAILURE(LeaveDeletesUnfinished());
  }
  void TearDown() override {
    platform::ResetFileFaults();
    InterfaceTest::TearDown();
  }

  // The delete of every fourth article, killed before each change to a
  // file in turn, until a reader finds its records refused: that state
  // stays.
  void LeaveDeletesUnfinished() {
    const std::filesystem::path pristine = TempPath("pristine");
    std::filesystem::create_directory(pristine);
    for (const auto& e : std::filesystem::directory_iterator(TempDir()))
      if (e.is_regular_file()) std::filesystem::copy_file(e.path(), pristine / e.path().filename());
    for (int change = 1; change <= 60; ++change) {
      for (const auto& e : std::filesystem::directory_iterator(TempDir()))
        if (e.is_regular_file()) std::filesystem::remove(e.path());
      for (const auto& e : std::filesystem::directory_iterator(pristine))
        std::filesystem::copy_file(e.path(), TempDir() / e.path().filename());
      bool finished = false;
      int kills = 0;
      int32_t c = 0;
      ASSERT_NO_FATAL_FAILURE(zettest::KilledAtChange(
          change,
          [&] {
            c = ZetTableCreate(ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, kAllRights));
            for (int code = 4; code <= kArticles; code += 4)
              if (ZetTableSetRecNo(c, code) != code || ZetTableToggleMark(c) < 0) return false;
            return true;
          },
          [&] { return ZetTableDeleteMarkedRecs(c, nullptr, 0) == 0; }, finished, kills));
      ASSERT_FALSE(finished) << "the delete got through";
      const int32_t reader = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
      ASSERT_GT(reader, 0) << LastErrorText();
      const int32_t r = ZetTableCreate(reader);
      const int32_t first = ZetTableFirst(r);
      const std::string why = LastErrorText();
      ZetTableDelete(r);
      ZetRltnClose(reader);
      if (first == -2 && why.find(kDeletesLeft) != std::string::npos) return;
    }
    FAIL() << "no killed delete left its deletes unfinished";
  }
};

// A move refused for the deletes leaves the cursor with no record to give:
// the record buffer export answers the refusal, not an empty record.
TEST_F(DeletesLeftTest, ARecordBufferIsRefusedAfterARefusedMove) {
  const int32_t reader = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
  ASSERT_GT(reader, 0);
  const int32_t c = ZetTableCreate(reader);
  for (const auto move : {ZetTableFirst, ZetTableLast}) {
    EXPECT_EQ(move(c), -2);
    EXPECT_NE(LastErrorText().find(kDeletesLeft), std::string::npos);
    std::vector<uint8_t> record(size_t(ZetTableGetRecordSize(c)), 0xAA);
    EXPECT_EQ(ZetTableGetRecord(c, record.data()), -2);
    EXPECT_NE(LastErrorText().find(kDeletesLeft), std::string::npos);
    EXPECT_EQ(record, std::vector<uint8_t>(record.size(), 0xAA)) << "the buffer is left as it was";
  }
  ZetTableDelete(c);
  ASSERT_EQ(ZetRltnClose(reader), 0);
}

// A search by condition in record order is refused as the walk is, never
// "nothing found" (it passed every refused record over as one that does not
// match), and so is the mark by condition that counts the matches.
TEST_F(DeletesLeftTest, ASearchAndAMarkAreRefusedNotAnsweredEmpty) {
  const int32_t reader = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
  ASSERT_GT(reader, 0);
  const int32_t c = ZetTableCreate(reader);
  for (const char* condition : {"CODE > 0", "CODE = 3"}) {
    SCOPED_TRACE(condition);
    EXPECT_EQ(ZetTableSearch(c, condition, nullptr), -2);
    EXPECT_NE(LastErrorText().find(kDeletesLeft), std::string::npos) << LastErrorText();
    EXPECT_EQ(ZetTableMark(c, condition, 0, nullptr), -2);
    EXPECT_NE(LastErrorText().find(kDeletesLeft), std::string::npos) << LastErrorText();
  }
  ZetTableDelete(c);
  ASSERT_EQ(ZetRltnClose(reader), 0);
}

// An export of the records refused so makes no file, as a table file and
// as text alike: -203 with the read error that says why.
TEST_F(DeletesLeftTest, AnExportIsRefusedBeforeItMakesAFile) {
  const int32_t reader = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
  ASSERT_GT(reader, 0);
  const int32_t c = ZetTableCreate(reader);
  for (const uint8_t format : {uint8_t(4), uint8_t(0)}) {
    SCOPED_TRACE(int(format));
    const std::string target = TempPath(format == 4 ? "KOPIE.DAT" : "KOPIE.TXT");
    EXPECT_EQ(ZetTableExport(c, "", target.c_str(), format, 0, 0, nullptr), -203);
    EXPECT_NE(LastErrorText().find(kDeletesLeft), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(target));
  }
  ZetTableDelete(c);
  ASSERT_EQ(ZetRltnClose(reader), 0);
}

// The refusal says what the user can do: where an open with rights can
// finish the deletes, that open; where the table's folder and files are
// read-only to the user (no such open can), a writable copy, which an open
// with rights finishes. The user is one without rights there (a process of
// an unprivileged user, where the test runs with all privileges).
TEST_F(DeletesLeftTest, TheRefusalSaysWhatFinishesTheDeletes) {
  namespace fs = std::filesystem;
  // 0, or 1 when the reader's refusal lacks `text`, 2 when the user could
  // open the table with rights.
  const auto refused = [&](const std::string& text) {
    const int32_t reader = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
    if (reader <= 0) return 3;
    const int32_t c = ZetTableCreate(reader);
    const int32_t first = ZetTableFirst(c);
    const std::string why = LastErrorText();
    ZetTableDelete(c);
    ZetRltnClose(reader);
    if (first != -2 || why.rfind(text, 0) != 0) return 1;
    const int32_t writer = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, kAllRights);
    if (writer <= 0) return 0;
    ZetRltnClose(writer);
    return 2;
  };
  const std::string finish = "L\xF6schen abgebrochen, wird beim \xD6""ffnen mit Schreibrecht beendet: ARTIKEL.DAT";
  const std::string copy = "L\xF6schen abgebrochen, wird nur in beschreibbarer Kopie beendet: ARTIKEL.DAT";
  // The folder and its files read-only to everyone, the folder above open
  // to pass through.
  const fs::perms folderWas = fs::status(TempDir()).permissions();
  const fs::perms above = fs::status(TempDir().parent_path()).permissions();
  fs::permissions(TempDir().parent_path(), fs::perms::others_exec, fs::perm_options::add);
  const auto readOnly = [&](bool on) {
    for (const auto& e : fs::directory_iterator(TempDir()))
      if (e.is_regular_file())
        fs::permissions(e.path(), on ? fs::perms(0444) : fs::perms(0644));
    fs::permissions(TempDir(), on ? fs::perms(0555) : folderWas);
  };
  readOnly(true);
  const int status = zettest::InChild([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(4);
    _exit(refused(copy));
  });
  readOnly(false);
  fs::permissions(TempDir().parent_path(), above);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the refusal does not name the copy; 2: the user opened it with rights";
  // With rights to the folder, the open with rights is what finishes them.
  EXPECT_EQ(refused(finish), 2);
  const int32_t relation = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, kAllRights);
  ASSERT_GT(relation, 0) << LastErrorText();
  EXPECT_EQ(ZetRltnRecordCount(relation), kArticles - kArticles / 4);
  ASSERT_EQ(ZetRltnClose(relation), 0);
}

}  // namespace
