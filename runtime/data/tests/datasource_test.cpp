/*
 * Tests TZetDataSource over the fixture's ARTIKEL table. It checks how notification locks and
 * continuous reads silence and restore views, how moves, marks, searches, deletes and appends
 * answer, and which events a RecordingView logs for them. It also checks how Post turns engine
 * confirm codes into source codes, and how field defaults, validations and blobs behave, copies
 * included. One test forks a writer process beside a source that opens the table with rights 0, to
 * check that a memo saved by that process is read anew. The tests that log events drain the log
 * with Take before the step under check.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/base/engassert.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/data/zetdatasrc.h"

namespace {

using namespace dataviews;
using dataviews_test::Events;
using dataviews_test::RecordingView;

class datasource : public dataviews_test::TableTest {
 protected:
  std::string Text(TDataSource& s, const char* field) {
    // Passes one less than the buffer size as the limit to leave room for the terminator.
    char buffer[256];
    s.GetFieldText(field, buffer, sizeof buffer - 1);
    return buffer;
  }
};

TEST_F(datasource, NestedLocksSendOneDataSetChangedOnTheLastRelease) {
  AddArticles({{"Apfel", 1}});
  TZetDataSource source(relation_);
  RecordingView view;
  source.AddView(&view);
  // While two locks are held an Append only switches the mode. Only the release of the last lock
  // sends one DataSetChanged. A release with no lock left throws EAssertion and leaves the count
  // at 0.
  source.LockNotifications(false);
  source.LockNotifications(false);
  EXPECT_EQ(source.Append(), 0) << "an append under a lock changes the mode only";
  EXPECT_EQ(source.GetMode(), kAppending);
  source.Cancel();
  source.LockNotifications(true);
  EXPECT_EQ(view.Take(), Events{});
  source.LockNotifications(true);
  EXPECT_EQ(view.Take(), Events{"DataSetChanged"});
  EXPECT_THROW(source.LockNotifications(true), EAssertion);
  EXPECT_EQ(source.GetNotificationLocks(), 0);
  source.RemoveView(&view);
  // A second removal of a view that is no longer registered is expected to pass without an
  // exception.
  source.RemoveView(&view);
}

TEST_F(datasource, ContinuousReadRestoresTheModeSilentlyAndRefusesAnUnbalancedEnd) {
  AddArticles({{"Apfel", 1}});
  TZetDataSource source(relation_);
  RecordingView view;
  source.AddView(&view);
  ASSERT_EQ(source.Edit(), 0);
  view.Take();
  // A continuous read shows browsing even while editing, and its end brings back kEditing without
  // telling the views.
  source.BeginContinuousRead();
  EXPECT_EQ(source.GetMode(), kBrowsing);
  EXPECT_EQ(source.MoveTo(-1), 1);
  source.EndContinuousRead();
  EXPECT_EQ(source.GetMode(), kEditing);
  EXPECT_EQ(view.Take(), Events{});
  // An unbalanced end must not drive the count below 0, which would silence
  // every later notification.
  EXPECT_THROW(source.EndContinuousRead(), EAssertion);
  EXPECT_EQ(source.GetNotificationLocks(), 0);
  source.Cancel();
  EXPECT_EQ(view.Take(), Events{"RecordModeEnded(1)"});
}

TEST_F(datasource, MovesAnswerAndNotifyByTheirRules) {
  AddArticles({{"A", 1}, {"B", 2}, {"C", 3}});
  TZetDataSource source(relation_);
  RecordingView view;
  source.AddView(&view);
  // From record 1 of 3, a move by 5 stops at the last record: it answers kStoppedAtEnd and reports
  // RecordMoved(3).
  EXPECT_EQ(source.MoveBy(5), kStoppedAtEnd);
  EXPECT_EQ(view.Take(), Events{"RecordMoved(3)"});
  EXPECT_EQ(source.GetRecNo(), 3);
  // A further move past the end answers -11 and tells nobody; a step back answers 0 and reports
  // RecordStepped(-1).
  EXPECT_EQ(source.MoveBy(1), -11);
  EXPECT_EQ(view.Take(), Events{});
  EXPECT_EQ(source.MoveBy(-1), 0);
  EXPECT_EQ(view.Take(), Events{"RecordStepped(-1)"});
  struct {
    int32_t code;
    int32_t recNo;
  } const moves[] = {{-1, 1}, {-3, 2}, {-4, 3}, {-2, 2}, {1, 1}};
  for (const auto& m : moves) {
    EXPECT_GE(source.MoveTo(m.code), 0) << m.code;
    EXPECT_EQ(view.Take(), Events{"RecordMoved(" + std::to_string(m.recNo) + ")"}) << m.code;
  }
  // Unknown codes throw XDataSource, whose text names the method, the code and the table handle.
  EXPECT_THROW(source.MoveTo(-7), XDataSource);
  try {
    source.MoveTo(-9);
  } catch (const XDataSource& x) {
    EXPECT_STREQ(x.what(), ("MoveTo: Code = -9, TableHdl = " + std::to_string(source.GetTableHandle())).c_str());
  }
}

TEST_F(datasource, RecordSetOperationsNotifyTheirViews) {
  AddArticles({{"A", 1}, {"B", 2}, {"C", 3}});
  TZetDataSource source(relation_);
  RecordingView view;
  source.AddView(&view);
  // Marking twice keeps one mark, yet each of the five mark calls below sends its own
  // MarksChanged.
  source.MarkCurrent();
  source.MarkCurrent();
  EXPECT_TRUE(source.IsMarked(-1));
  EXPECT_EQ(source.GetNumMarks(), 1);
  source.UnmarkCurrent();
  EXPECT_FALSE(source.IsMarked(-1));
  // Only B and C have MENGE over 1, so two records are marked.
  EXPECT_EQ(source.MarkByCondition("MENGE > 1", 1, nullptr), 2);
  source.UnmarkAll();
  EXPECT_EQ(view.Take(), (Events{"MarksChanged(1)", "MarksChanged(1)", "MarksChanged(1)", "MarksChanged(0)",
                                 "MarksChanged(0)"}));
  EXPECT_EQ(source.Search("NAME = \"C\"", nullptr), 3);
  EXPECT_EQ(view.Take(), Events{"RecordMoved(3)"});
  // Only the accepted access sends DataSetChanged; the refused name adds no event.
  EXPECT_TRUE(source.SetAccess("Nummer"));
  EXPECT_FALSE(source.SetAccess("GIBTSNICHT"));
  EXPECT_EQ(view.Take(), Events{"DataSetChanged"});
  // The cursor is on C after the search, so the delete reports record 3 and leaves 2 records.
  EXPECT_GE(source.Delete(), 0);
  EXPECT_EQ(view.Take(), Events{"RecordDeleted(3)"});
  EXPECT_EQ(source.GetRecordCount(), 2);
  // An append the engine refuses otherwise than with -31 is raised.
  const int32_t other = ZetTableCreate(relation_);
  try {
    source.AppendLinked(other);
    ADD_FAILURE() << "no exception";
  } catch (const XDataSource& x) {
    EXPECT_EQ(x.Code, -19);
    EXPECT_STREQ(x.what(), ("AppendLinked: Code = -19, TableHdl = " + std::to_string(source.GetTableHandle())).c_str());
  }
  // The refused append leaves the source browsing.
  EXPECT_EQ(source.GetMode(), kBrowsing);
  ZetTableDelete(other);
}

TEST_F(datasource, EditOnAnEmptyTableAnswersMinus5AndStaysBrowsing) {
  TZetDataSource source(relation_);
  RecordingView view;
  source.AddView(&view);
  EXPECT_FALSE(source.HasRecord());
  // With no record, Edit answers kNoRecordToEdit, the mode stays browsing, MoveTo(0) answers -11,
  // no view hears anything and a field reads as empty text.
  EXPECT_EQ(source.Edit(), kNoRecordToEdit);
  EXPECT_EQ(source.GetMode(), kBrowsing);
  EXPECT_EQ(source.MoveTo(0), -11);
  EXPECT_EQ(view.Take(), Events{});
  EXPECT_EQ(Text(source, "NAME"), "");
}

// Sets the memo and the amount of a record through a cursor that writes;
// false when the engine refused a step.
bool WriteMemoAndAmount(int32_t cursor, int32_t recNo, const std::string& memo, int amount) {
  // The && chain stops at the first refused step. SetRecNo answers the record number it reached,
  // and the memo goes in as one block between InitPutMemo and DonePutMemo before the edit is
  // confirmed.
  return ZetTableSetRecNo(cursor, recNo) == recNo && ZetTableEdit(cursor) == 0 &&
         ZetTableSetStr(cursor, "MENGE", std::to_string(amount).c_str()) == 0 &&
         ZetTableInitPutMemo(cursor, "NOTIZ") == 0 &&
         ZetTablePutMemoBlock(memo.data(), int32_t(memo.size())) == int32_t(memo.size()) &&
         ZetTableDonePutMemo(cursor, "NOTIZ") == 0 && ZetTableEditConfirm(cursor) == 0;
}

// A source that reads its table beside another program: that program saves
// a record's memo (and amount) after the source read the record. The memo
// the source gives then is the new one, read with the record read anew,
// never an empty text given as the memo.
TEST(datasource_beside_writer, AMemoAnotherProgramSavedReadsAsTheNewOneNeverAsEmpty) {
  const std::filesystem::path dir = platform::testing::MakeTempFolder("memo-beside-writer");
  std::string path;
  {
    const int32_t relation = dataviews_test::CreateArticleTable(dir, path);
    ASSERT_GT(relation, 0);
    dataviews_test::AppendArticles(relation, {{"Anna", 1}, {"Bert", 2}});
    const int32_t c = ZetTableCreate(relation);
    ASSERT_TRUE(WriteMemoAndAmount(c, 1, "alte Bemerkung", 1));
    ZetTableDelete(c);
    ZetRltnCloseAll();
  }
  // The other program: on a byte through go it opens the table to write,
  // saves record 1 and answers a byte through done.
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t writer = fork();
  // In the child, the writer waits for the go byte and opens with rights 15. It saves a memo of
  // 600 'n' plus " neue Bemerkung" and amount 7, and its exit status tells whether each step
  // worked.
  if (writer == 0) {
    char byte = 0;
    bool saved = read(go[0], &byte, 1) == 1;
    const int32_t w = saved ? ZetRltnOpen(path.c_str(), "", 0, 15) : 0;
    const int32_t wc = w > 0 ? ZetTableCreate(w) : 0;
    saved = wc > 0 && WriteMemoAndAmount(wc, 1, std::string(600, 'n') + " neue Bemerkung", 7);
    ZetRltnCloseAll();
    _exit(saved && write(done[1], &byte, 1) == 1 ? 0 : 1);
  }
  // The ends that are the other program's: a writer that fails ends the
  // wait for its answer.
  close(go[0]);
  close(done[1]);
  // The reader opens with rights 0, while the writer uses 15.
  const int32_t relation = ZetRltnOpen(path.c_str(), "", 0, 0);
  ASSERT_GT(relation, 0);
  {
    TZetDataSource source(relation);
    // Set before the first read, so reads of this source take the writer process into account.
    source.SetReadsBesideWriters(true);
    ASSERT_EQ(source.GetRecNo(), 1);
    const std::unique_ptr<reports::TFormattedText> before = source.GetMemoText("NOTIZ");
    ASSERT_NE(before, nullptr);
    EXPECT_NE(before->GetText().find("alte Bemerkung"), std::string::npos) << before->GetText();
    char byte = 'g';
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    ASSERT_EQ(read(done[0], &byte, 1), 1);
    // Asked again after the writer's save, the source must give the new memo, not the old one and
    // not empty text.
    const std::unique_ptr<reports::TFormattedText> after = source.GetMemoText("NOTIZ");
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after->GetText().find("neue Bemerkung"), std::string::npos) << "[" << after->GetText() << "]";
  }
  close(go[1]);
  close(done[0]);
  int status = 0;
  // The writer is reaped only after both pipe ends are closed; exit status 0 means it saved and
  // answered.
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ZetRltnCloseAll();
  std::filesystem::remove_all(dir);
}

TEST(datasource_confirm, EngineCodesMapToSourceCodes) {
  const struct {
    int32_t engine, source;
  } table[] = {{0, 0}, {3, 0}, {-31, -2}, {-33, -3}, {-26, -5}, {-38, -6}, {-25, -4}, {-11, -4}, {-101, -4}};
  for (const auto& c : table) EXPECT_EQ(ConfirmResult(c.engine), c.source) << c.engine;
}

TEST_F(datasource, PostActsOnEachConfirmCode) {
  AddArticles({{"Apfel", 1}, {"Birne", 2}});
  TZetDataSource source(relation_);
  RecordingView view;
  source.AddView(&view);
  char message[80] = "";
  // 0: stored, browsing, RecordPosted with the number read before.
  ASSERT_EQ(source.Edit(), 0);
  ASSERT_EQ(source.SetFieldText("MENGE", "7", message, sizeof message - 1), 0);
  view.Take();
  EXPECT_EQ(source.Post(), 0);
  EXPECT_EQ(source.GetMode(), kBrowsing);
  EXPECT_EQ(view.Take(), Events{"RecordPosted(1)"});
  EXPECT_EQ(Text(source, "MENGE"), "7");
  // -6 (nothing changed): browsing, nobody told.
  ASSERT_EQ(source.Edit(), 0);
  view.Take();
  EXPECT_EQ(source.Post(), 0);
  EXPECT_EQ(source.GetMode(), kBrowsing);
  EXPECT_EQ(view.Take(), Events{});
  // -3 (an empty record is not appended): browsing, RecordModeEnded(0).
  ASSERT_EQ(source.Append(), 0);
  // An append moves to record 0 and starts record mode before anything is posted.
  EXPECT_EQ(view.Take(), (Events{"RecordMoved(0)", "RecordModeStarted(0)"}));
  EXPECT_EQ(source.Post(), 0);
  EXPECT_EQ(source.GetMode(), kBrowsing);
  EXPECT_EQ(view.Take(), Events{"RecordModeEnded(0)"});
  // -5 (duplicate key in a unique index): the record stays pending.
  ASSERT_EQ(source.Append(), 0);
  // NAME has a unique index and Apfel already exists, so this append collides.
  ASSERT_EQ(source.SetFieldText("NAME", "Apfel", message, sizeof message - 1), 0);
  view.Take();
  EXPECT_EQ(source.Post(), kConfirmDuplicate);
  EXPECT_EQ(source.GetMode(), kAppending);
  EXPECT_EQ(view.Take(), Events{});
  // Cancel drops the pending record, so the count stays at the two records added.
  source.Cancel();
  EXPECT_EQ(source.GetRecordCount(), 2);
}

TEST_F(datasource, DestroyingASourceDeletesNoViewAndItsOwnCursorOnly) {
  AddArticles({{"Apfel", 1}});
  auto view = std::make_unique<RecordingView>();
  const int32_t shared = ZetTableCreate(relation_);
  {
    TZetDataSource own(relation_);
    own.AddView(view.get());
    // This source is built on the existing cursor, which the check after the block shows outlives
    // it; the source above makes its own cursor from the relation.
    TZetDataSource adopted(shared, 1);
    EXPECT_EQ(adopted.GetNumFields(), 6);
  }
  EXPECT_EQ(ZetTableGetNumFields(shared), 6) << "a shared cursor outlives its source";
  // Destroying the source leaves the view usable and sends it nothing.
  EXPECT_EQ(view->Take(), Events{});
  ZetTableDelete(shared);
}

TEST_F(datasource, FieldObjectsFollowTheFieldTypes) {
  TZetDataSource source(relation_);
  char text[80], message[80];
  // On the memo field NOTIZ, both the validation and the default are dropped: validation reads
  // back as kValidNone with empty texts, and no default is found.
  source.SetFieldValidation("NOTIZ", kValidPicture, "###", "own");
  EXPECT_EQ(source.GetFieldValidation("NOTIZ", text, 79, message, 79), kValidNone);
  EXPECT_STREQ(text, "");
  EXPECT_STREQ(message, "");
  EXPECT_FALSE(source.GetFieldDefault("NOTIZ", text, 79));
  EXPECT_STREQ(text, "");
  source.SetFieldDefault("NAME", "\"Neu\"");
  EXPECT_TRUE(source.GetFieldDefault("NAME", text, 79));
  // A default is kept word for word, quotes included.
  EXPECT_STREQ(text, "\"Neu\"");
  EXPECT_EQ(source.GetFieldValidation("UNBEKANNT", text, 79, message, 79), kValidNone);
}

TEST_F(datasource, DefaultsAreAssignedAfterAnAppendAndOverlongOnesSkipped) {
  TZetDataSource source(relation_);
  // Defaults are expressions run after Append: "3 + 4" gives 7.
  source.SetFieldDefault("MENGE", "3 + 4");
  // The 230 x's plus two quotes make a 232-character expression; composed into what is run it
  // passes 255 characters, so it is skipped and NAME stays empty.
  source.SetFieldDefault("NAME", ("\"" + std::string(230, 'x') + "\"").c_str());
  ASSERT_EQ(source.Append(), 0);
  EXPECT_EQ(Text(source, "MENGE"), "7");
  EXPECT_EQ(Text(source, "NAME"), "") << "a composed text over 255 characters is never run";
  source.Cancel();
}

// ---- field validation ----

TEST_F(datasource, SetFieldTextChecksByValidationKind) {
  AddArticles({{"Apfel", 5}});
  TZetDataSource source(relation_);
  ASSERT_EQ(source.Edit(), 0);
  const struct {
    int32_t kind;
    const char* rule;
    const char* own;
    const char* value;
    int32_t code;
    const char* message;
    const char* stored;
  } cases[] = {
      {kValidRange, "1\r\n10", "", "7", 0, "", "7"},
      {kValidRange, "1\r\n10", "", "12", kFieldOutOfRange, "Enter a value between 1 and 10.", "12"},
      {kValidRange2, "1\r\n10", "Zu gross", "12", kFieldOutOfRange, "Zu gross", "12"},
      {kValidRange, "1 10", "", "3", kFieldBadRule, "Range misses #", "3"},
      {kValidRange, "1 10", "Eigene", "4", kFieldBadRule, "Range misses #", "4"},
      {kValidRange, "1\r\n)(", "", "5", kFieldBadRule, "Invalid range.", "5"},
      {kValidCondition, "MENGE < 5", "", "3", 0, "", "3"},
      {kValidCondition, "MENGE < 5", "", "6", kFieldConditionFailed, "Condition MENGE < 5 must be fullfilled.", "6"},
      {kValidCondition, "MENGE <", "", "2", kFieldBadRule, "Invalid condition.", "2"},
      {kValidPicture, "#[#]", "", "42", 0, "", "42"},
      {kValidPicture, "#[#]", "", "423", kFieldPictureFailed, "Does not fit picture.", "42"},
      {kValidPicture, "#[#]", "Zwei Ziffern", "x", kFieldPictureFailed, "Zwei Ziffern", "42"},
      {kValidNone, "", "", "abc", -7, "Has the wrong format.", "42"},
  };
  for (const auto& c : cases) {
    source.SetFieldValidation("MENGE", c.kind, c.rule, c.own);
    char message[80] = "";
    source.GetFieldValidation("MENGE", nullptr, 0, message, sizeof message - 1);
    // With kValidNone, "abc" is not a number for MENGE and answers -7.
    EXPECT_EQ(source.SetFieldText("MENGE", c.value, message, sizeof message - 1), c.code) << c.rule << " " << c.value;
    EXPECT_STREQ(message, c.message) << c.rule << " " << c.value;
    EXPECT_EQ(Text(source, "MENGE"), c.stored) << c.rule << " " << c.value;
  }
  source.Cancel();
}

TEST_F(datasource, AcceptedValuesNotifyFieldChangedAndRangeTextsNeverRunCut) {
  AddArticles({{"Apfel", 5}});
  TZetDataSource source(relation_);
  RecordingView view;
  source.AddView(&view);
  ASSERT_EQ(source.Edit(), 0);
  view.Take();
  char message[80] = "";
  EXPECT_EQ(source.SetFieldText("MENGE", "8", message, 79), 0);
  // MENGE is the second field in ArticleFields, hence FieldChanged(2).
  EXPECT_EQ(view.Take(), Events{"FieldChanged(2)"});
  // With 250 nines in the upper bound, the range text cannot be run whole, so the rule is refused
  // as invalid and no view is told.
  const std::string rule = "1\r\n" + std::string(250, '9');
  source.SetFieldValidation("MENGE", kValidRange, rule.c_str(), "");
  EXPECT_EQ(source.SetFieldText("MENGE", "8", message, 79), kFieldBadRule);
  EXPECT_STREQ(message, "Invalid range.");
  EXPECT_EQ(view.Take(), Events{});
  source.Cancel();
}

TEST_F(datasource, ClonedFieldObjectsCarryNoPendingContent) {
  AddArticles({{"Apfel", 5}});
  TZetDataSource source(relation_);
  TBlob blob;
  source.SetBlob("BILD", &blob);
  EXPECT_TRUE(source.IsBlob("BILD", &blob));
  source.SetFieldValidation("MENGE", kValidPicture, "#", "Ziffer");
  // The copy carries the validation but not the blob set on the source, and it reads through its
  // own cursor on record 1.
  TZetDataSource copy(source);
  EXPECT_FALSE(copy.IsBlob("BILD", &blob));
  char text[16], message[16];
  EXPECT_EQ(copy.GetFieldValidation("MENGE", text, 15, message, 15), kValidPicture);
  EXPECT_STREQ(message, "Ziffer");
  EXPECT_NE(copy.GetTableHandle(), source.GetTableHandle());
  EXPECT_EQ(copy.GetRecNo(), 1);
}

}  // namespace
