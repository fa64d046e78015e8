// The data views' dialogs driven headless over a real table: what each
// hands back through its transfer buffer, what it refuses, the Enter key of
// the list editors, and one golden picture per dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/dataviews/impexpdlg.h"
#include "runtime/dataviews/indexdlg.h"
#include "runtime/dataviews/linkdlg.h"
#include "runtime/dataviews/searchdlg.h"
#include "runtime/dataviews/sortdlg.h"
#include "runtime/toolkit/tests/toolkit_ui.h"

using namespace dataviews;

namespace {

// Each test gets a fresh article table in its temp folder, holding three appended rows. The steps
// a test queues with Then run while the dialog it then executes is modal. TearDown closes every
// relation before the base fixture ends.
class ViewDialogs : public toolkittest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    relation_ = dataviews_test::CreateArticleTable(TempDir(), path_);
    ASSERT_GT(relation_, 0);
    dataviews_test::AppendArticles(relation_, {{"Tremmler", 3}, {"Annelis", 3}, {"Wien", 5}});
  }
  void TearDown() override {
    ZetRltnCloseAll();
    ZetGetLastError(nullptr, -1);
    DialogTest::TearDown();
  }
  // A notification from a dialog's control, as the control sends it.
  static void Notify(win::HWND dialog, int id, win::UINT code) {
    // wParam carries the control's id in its low word and the notification code in its high word,
    // and lParam carries the control, as a real control's notification does.
    win::SendMessage(dialog, win::WM_COMMAND, win::MAKEWPARAM(uint16_t(id), uint16_t(code)),
                     win::LPARAM(win::GetDlgItem(dialog, id).id));
  }
  static void SelectEntry(win::HWND dialog, int id, int index, bool combo) {
    // Setting the selection by message sends no change notification, so the one a user's click
    // would send follows it.
    win::SendDlgItemMessage(dialog, id, combo ? win::CB_SETCURSEL : win::LB_SETCURSEL, win::WPARAM(index));
    Notify(dialog, id, combo ? win::CBN_SELCHANGE : win::LBN_SELCHANGE);
  }
  // Whether the focus is in a dialog's control (or its edit, for a combo box).
  static bool FocusIn(win::HWND dialog, int id) {
    // IsChild lets the edit inside a combo box count as the combo box.
    const win::HWND item = win::GetDlgItem(dialog, id), focus = win::GetFocus();
    return focus == item || win::IsChild(item, focus);
  }
  static int Count(win::HWND dialog, int id) { return int(win::SendDlgItemMessage(dialog, id, win::LB_GETCOUNT)); }
  // Focuses a control and presses Enter.
  void EnterIn(win::HWND dialog, int id) {
    // The focus decides which control's Enter handling runs.
    win::SetFocus(win::GetDlgItem(dialog, id));
    Key(win::VK_RETURN);
  }
  ::testing::AssertionResult Golden(win::HWND dialog, const char* name) {
    // Compares the dialog's picture with the stored golden of that name in the tests' folder.
    return MatchesWindowGolden(dialog, ZET_DATAVIEWS_TESTS_DIR, name);
  }

  // The table's file, set by CreateArticleTable; the cancel test looks for the index file beside
  // it.
  std::string path_;
  int32_t relation_ = 0;
};

TEST_F(ViewDialogs, SortOrderEnterInsertsTheComponentAndOkHandsBackTheDescription) {
  // The buffer starts with text, so the check below shows that OK replaces it rather than
  // appending to it.
  char description[256] = "alt";
  Then([&] {
    const win::HWND d = Modal();
    EXPECT_EQ(win::GetWindowText(d), "Markierte Datens\xe4tze sortieren");
    EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(d, 204)));
    // OK with an empty list is refused by a message box answered with OK, and the dialog stays up.
    Answers().MessageBox(win::IDOK).IfText("Tabellenspalten hinzu");
    ClickItem(d, win::IDOK);
    ASSERT_EQ(Modal(), d);
    win::SetDlgItemText(d, 206, "NAME");
    EnterIn(d, 206);
    win::SetDlgItemText(d, 206, "MENGE");
    // 300 lies outside 1 to 255, so clicking 203 is refused and the focus goes to the length
    // field.
    win::SetDlgItemText(d, 207, "300");
    Answers().MessageBox(win::IDOK).IfText("zwischen 1 und 255");
    ClickItem(d, 203);
    EXPECT_TRUE(FocusIn(d, 207));
    win::SetDlgItemText(d, 207, "5");
    EnterIn(d, 207);
    // Enter in the column edit has inserted NAME, and Enter in the length edit has inserted
    // MENGE:5.
    EXPECT_EQ(Count(d, 201), 3);
    // Selecting an entry loads its column and length back into the two edits and enables 204.
    SelectEntry(d, 201, 1, false);
    EXPECT_EQ(win::GetDlgItemText(d, 206), "MENGE");
    EXPECT_EQ(win::GetDlgItemText(d, 207), "5");
    EXPECT_TRUE(win::IsWindowEnabled(win::GetDlgItem(d, 204)));
    EXPECT_TRUE(Golden(d, "sortorder_11006"));
    ClickItem(d, win::IDOK);
  });
  TSortOrderDlg dialog(owner_, "Markierte Datens\xe4tze sortieren", relation_);
  dialog.SetTransferBuffer(description, sizeof description);
  EXPECT_EQ(dialog.Execute(), win::IDOK);
  EXPECT_STREQ(description, "NAME, MENGE:5");
}

// Runs once with the action controls shown and once without. Both times actions[1] survives and
// the same condition comes back.
TEST_F(ViewDialogs, TheSearchRowsComposeTheConditionAndARefusedConditionKeepsTheDialog) {
  TZetDataSource source(relation_);
  for (const bool actions : {true, false}) {
    TSeqSearchRecord record;
    record.actions[1] = 1;
    Then([&] {
      const win::HWND d = Modal();
      EXPECT_EQ(win::GetWindowText(d), "Suchen mit Bedingung");
      EXPECT_EQ(win::IsWindowVisible(win::GetDlgItem(d, 203)), actions);
      EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(d, 200)));
      SelectEntry(d, 301, 2, true);   // MENGE
      SelectEntry(d, 302, 11, true);  // >=
      win::SetDlgItemText(d, 303, "4");
      SelectEntry(d, 310, 2, true);   // oder
      SelectEntry(d, 311, 1, true);   // NAME
      SelectEntry(d, 312, 10, true);  // =
      // NAME holds text: typed bare or quoted, its value enters in quotes.
      win::SetDlgItemText(d, 313, actions ? "\"Annelis\"" : "Annelis");
      // The rows compose the condition into 200 as they change, and 200 stays disabled while the
      // rows are in use.
      EXPECT_EQ(win::GetDlgItemText(d, 200), "$MENGE >= 4 oder $NAME = \"Annelis\"");
      if (actions) {
        EXPECT_TRUE(Golden(d, "search_10504"));
      }
      // Checking 106 enables the condition field and disables the row combo boxes.
      win::CheckDlgButton(d, 106, win::BST_CHECKED);
      Notify(d, 106, win::BN_CLICKED);
      EXPECT_TRUE(win::IsWindowEnabled(win::GetDlgItem(d, 200)));
      EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(d, 301)));
      const std::string composed = win::GetDlgItemText(d, 200);
      // A condition the engine refuses keeps the dialog open with the focus back in the condition
      // field. The composed text, put back, then passes.
      win::SetDlgItemText(d, 200, "MENGE >");
      Answers().MessageBox(win::IDOK);
      ClickItem(d, win::IDOK);
      EXPECT_EQ(Answers().LastMessageBox().caption, "Fehler in Bedingung");
      EXPECT_TRUE(FocusIn(d, 200));
      win::SetDlgItemText(d, 200, composed);
      ClickItem(d, win::IDOK);
    });
    TSeqSearchDlg dialog(owner_, &source, actions);
    dialog.SetTransferBuffer(&record, sizeof record);
    EXPECT_EQ(dialog.Execute(), win::IDOK);
    EXPECT_STREQ(record.condition, "$MENGE >= 4 oder $NAME = \"Annelis\"");
    EXPECT_EQ(record.actions[1], 1);
  }
}

// The keywords typed into 103 and 105 appear joined in the disabled 107. The table selection comes
// back unchanged, and the record's second keyword stays empty.
TEST_F(ViewDialogs, KeywordsComposeTheQuery) {
  TFulltextRecord record;
  record.table.items = {"STICHW", "WORTE"};
  record.table.selection = "WORTE";
  Then([&] {
    const win::HWND d = Modal();
    EXPECT_EQ(win::GetWindowText(d), "Suchen mit Suchbedingung");
    EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(d, 107)));
    win::SetDlgItemText(d, 103, "Wien");
    win::SetDlgItemText(d, 105, "Tremmler");
    EXPECT_EQ(win::GetDlgItemText(d, 107), "Wien+Tremmler");
    EXPECT_TRUE(Golden(d, "keywords_10512"));
    ClickItem(d, win::IDOK);
  });
  TFulltextSearchDlg dialog(owner_);
  dialog.SetTransferBuffer(&record, sizeof record);
  EXPECT_EQ(dialog.Execute(), win::IDOK);
  EXPECT_STREQ(record.query, "Wien+Tremmler");
  EXPECT_STREQ(record.keywords[1], "");
  EXPECT_EQ(record.table.selection, "WORTE");
}

// The record's two rules split into the list, which shows one entry more than the rules, and the
// first rule fills the field and formula edits. 217 shows the transaction flag checked but is
// disabled.
TEST_F(ViewDialogs, ReplaceRulesSplitIntoTheListAndEnterInTheFormulaAddsOne) {
  const int32_t cursor = ZetTableCreate(relation_);
  TReplaceRecord record;
  std::strcpy(record.condition, "MENGE > 1");
  std::strcpy(record.rules, "NAME := Left(Upper(NAME),3),MENGE := 1");
  record.transaction = 1;
  Then([&] {
    const win::HWND d = Modal();
    EXPECT_EQ(Count(d, 213), 3);
    EXPECT_EQ(win::GetDlgItemText(d, 210), "NAME");
    EXPECT_EQ(win::GetDlgItemText(d, 212), "Left(Upper(NAME),3)");
    EXPECT_EQ(win::IsDlgButtonChecked(d, 217), win::BST_CHECKED);
    EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(d, 217)));
    SelectEntry(d, 213, 2, false);
    win::SetDlgItemText(d, 210, "PREIS");
    win::SetDlgItemText(d, 212, "PREIS *");
    win::SetFocus(win::GetDlgItem(d, 212));
    // Queued before the Enter below, so it answers the refusal that "PREIS *" brings up; the list
    // keeps its three entries.
    Then([&] {
      const win::HWND e = ShownDialog("Ersetzungsvorschrift");
      ASSERT_TRUE(e);
      win::PostMessage(e, win::WM_COMMAND, win::IDOK);
    });
    Key(win::VK_RETURN);
    EXPECT_EQ(Count(d, 213), 3);
    win::SetDlgItemText(d, 212, "PREIS * 2");
    // With a whole formula, Enter adds the rule. OK then hands the rules back joined by commas,
    // with the new one last.
    EnterIn(d, 212);
    EXPECT_EQ(Count(d, 213), 4);
    EXPECT_TRUE(Golden(d, "replace_10509"));
    ClickItem(d, win::IDOK);
  });
  TReplaceDlg dialog(owner_, cursor);
  dialog.SetTransferBuffer(&record, sizeof record);
  EXPECT_EQ(dialog.Execute(), win::IDOK);
  EXPECT_STREQ(record.rules, "NAME := Left(Upper(NAME),3),MENGE := 1,PREIS := PREIS * 2");
  EXPECT_STREQ(record.condition, "MENGE > 1");

  // An empty rule list is refused on OK; the dialog stays up and is then cancelled.
  TReplaceRecord empty;
  Then([&] {
    Answers().MessageBox(win::IDOK).IfText("Liste der Ersetzungen");
    ClickItem(Modal(), win::IDOK);
    win::PostMessage(Modal(), win::WM_COMMAND, win::IDCANCEL);
  });
  TReplaceDlg refusing(owner_, cursor);
  refusing.SetTransferBuffer(&empty, sizeof empty);
  EXPECT_EQ(refusing.Execute(), win::IDCANCEL);
  ZetTableDelete(cursor);
}

// Each link in the record ends in CR. The list shows one entry more than the links, and 202 offers
// six entries.
TEST_F(ViewDialogs, EnterMovesThroughTheLinkFieldsAndInsertsTheLink) {
  TStaticLinkRecord record;
  std::strcpy(record.links, "$ARTIKEL[NAME] = $ARTIKEL[NAME]\r");
  record.table1 = {{"ARTIKEL"}, "ARTIKEL"};
  record.table2 = {{"ARTIKEL"}, "ARTIKEL"};
  Then([&] {
    const win::HWND d = Modal();
    EXPECT_EQ(win::GetWindowText(d), "Tabellen verkn\xfcpfen");
    EXPECT_EQ(Count(d, 205), 2);
    EXPECT_EQ(win::SendDlgItemMessage(d, 202, win::CB_GETCOUNT), 6);
    // Enter in each link field moves the focus to the next one, and Enter in the last, 204,
    // inserts the link.
    EnterIn(d, 201);
    EXPECT_TRUE(FocusIn(d, 202));
    win::SetDlgItemText(d, 202, "MENGE");
    Key(win::VK_RETURN);
    EXPECT_TRUE(FocusIn(d, 203));
    Key(win::VK_RETURN);
    EXPECT_TRUE(FocusIn(d, 204));
    win::SetDlgItemText(d, 204, "MENGE");
    Key(win::VK_RETURN);
    EXPECT_EQ(Count(d, 205), 3);
    // A 240-character column makes the link longer than 255, so inserting with 220 is refused and
    // the list stays at three.
    win::SetDlgItemText(d, 202, std::string(240, 'x'));
    Answers().MessageBox(win::IDOK).IfText("Verkn\xfcpfung zu lang");
    ClickItem(d, 220);
    EXPECT_EQ(Count(d, 205), 3);
    SelectEntry(d, 205, 0, false);
    EXPECT_EQ(win::GetDlgItemText(d, 202), "NAME");
    EXPECT_TRUE(Golden(d, "staticlink_11003"));
    ClickItem(d, win::IDOK);
  });
  TStaticLinkDlg dialog(owner_);
  dialog.SetTransferBuffer(&record, sizeof record);
  EXPECT_EQ(dialog.Execute(), win::IDOK);
  EXPECT_STREQ(record.links, "$ARTIKEL[NAME] = $ARTIKEL[NAME]\r$ARTIKEL[MENGE] = $ARTIKEL[MENGE]\r");
}

TEST_F(ViewDialogs, TheIndexManagerCreatesOnlyTheUniqueIndexThatHoldsAndDeletesIt) {
  const auto indexes = [&](win::HWND d) {
    std::vector<std::string> names;
    for (int i = 0; i < Count(d, 200); ++i) names.push_back(ListText(win::GetDlgItem(d, 200), i));
    return names;
  };
  // Builds an index on MENGE through the column dialog, unique or not.
  const auto defineMenge = [&](bool unique) {
    // Queues two steps: the column dialog adds MENGE as the first level, unique or not, and the
    // name dialog names the index MENGEIDX.
    Then([&, unique] {
      const win::HWND i = Modal();
      EXPECT_EQ(win::GetWindowText(i), "Neuen Index definieren");
      EXPECT_EQ(Count(i, 200), 4);  // NOTIZ and BILD are not offered
      SelectEntry(i, 200, 0, false);
      ClickItem(i, 210);
      EXPECT_EQ(ListText(win::GetDlgItem(i, 202), 0), "1. MENGE,aufsteigend");
      win::CheckDlgButton(i, 240, unique ? win::BST_CHECKED : win::BST_UNCHECKED);
      if (unique) {
        EXPECT_TRUE(Golden(i, "index_11009"));
      }
      ClickItem(i, win::IDOK);
    });
    Then([&] {
      const win::HWND n = Modal();
      EXPECT_EQ(win::GetWindowText(n), "Index erstellen");
      win::SetDlgItemText(n, 201, "MENGEIDX");
      ClickItem(n, win::IDOK);
    });
  };
  // The unique index is refused as not unique and leaves the list as it was. The plain one is
  // created, selected as the last entry and deleted after a confirmation naming MENGEIDX.IND,
  // which leaves the list as before. 213 asks its own confirmation.
  Then([&] {
    const win::HWND d = Modal();
    EXPECT_EQ(win::GetWindowText(d), "Index-Verwaltung");
    const std::vector<std::string> before = indexes(d);
    EXPECT_TRUE(Golden(d, "indexes_10513"));
    defineMenge(true);
    Answers().MessageBox(win::IDOK).IfText("nicht eindeutig");
    ClickItem(d, 212);
    EXPECT_EQ(indexes(d), before);
    defineMenge(false);
    ClickItem(d, 212);
    const std::vector<std::string> after = indexes(d);
    ASSERT_EQ(after.size(), before.size() + 1);
    SelectEntry(d, 200, int(after.size()) - 1, false);
    Answers().MessageBox(win::IDOK).IfText("MENGEIDX.IND wirklich");
    ClickItem(d, 210);
    EXPECT_EQ(indexes(d), before);
    Answers().MessageBox(win::IDOK).IfText("Tabelle ARTIKEL werden");
    ClickItem(d, 213);
    ClickItem(d, win::IDOK);
  });
  TZetIndexWindow window(owner_, TZetIndexWindow::kResource, {"ARTIKEL", relation_, 15});
  EXPECT_EQ(window.Execute(), win::IDOK);
}

// The progress of an index build takes the user's cancel (Esc while it
// runs); the cancelled index is not made and the table keeps what it had.
TEST_F(ViewDialogs, ACancelledIndexBuildLeavesTheTableAsItWas) {
  // The table's index names as the engine reports them, compared before and after.
  const auto names = [&] {
    char text[512] = "";
    ZetRltnGetIndexNames(relation_, text, sizeof text);
    return std::string(text);
  };
  const std::string before = names();
  bool cancelled = false;
  // The nested steps run in the order queued: the column dialog, then the name dialog with the Esc
  // that follows its OK, then the report the cancelled build ends with.
  Then([&] {
    const win::HWND d = Modal();
    Then([&] {
      const win::HWND i = Modal();
      SelectEntry(i, 200, 0, false);
      ClickItem(i, 210);
      ClickItem(i, win::IDOK);
    });
    Then([&] {
      const win::HWND n = Modal();
      EXPECT_EQ(win::GetWindowText(n), "Index erstellen");
      win::SetDlgItemText(n, 201, "MENGEIDX");
      ClickItem(n, win::IDOK);
      // Esc reaches the progress window while the engine builds.
      win::InjectKey(win::VK_ESCAPE, true);
      win::InjectKey(win::VK_ESCAPE, false);
    });
    Then([&] {
      // The build ends with the engine's report of the cancel.
      const win::HWND e = Modal();
      // Only a modal window other than the manager counts as the report, so a build that finished
      // without one leaves cancelled false.
      cancelled = e && e != d;
      if (cancelled) win::PostMessage(e, win::WM_COMMAND, win::IDOK);
    });
    ClickItem(d, 212);
    ClickItem(d, win::IDOK);
  });
  TZetIndexWindow window(owner_, TZetIndexWindow::kResource, {"ARTIKEL", relation_, 15});
  EXPECT_EQ(window.Execute(), win::IDOK);
  EXPECT_TRUE(cancelled);
  // Neither the table's index names nor a MENGEIDX.IND file beside the table may show the
  // cancelled index.
  EXPECT_EQ(names(), before);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path_).parent_path() / "MENGEIDX.IND"));
}

TEST_F(ViewDialogs, WithoutTheIndexRightOnlyRebuildingIsOffered) {
  Then([&] {
    const win::HWND d = Modal();
    // With 7 as the third value instead of 15, 212, 215 and 210 are disabled, while 211 and 213
    // stay enabled.
    for (const int id : {212, 215, 210}) EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(d, id))) << id;
    for (const int id : {211, 213}) EXPECT_TRUE(win::IsWindowEnabled(win::GetDlgItem(d, id))) << id;
    win::PostMessage(d, win::WM_COMMAND, win::IDCANCEL);
  });
  TZetIndexWindow window(owner_, TZetIndexWindow::kResource, {"ARTIKEL", relation_, 7});
  EXPECT_EQ(window.Execute(), win::IDCANCEL);
}

// An expression the engine refuses brings up a box titled with the refusal and keeps the dialog,
// with the focus in 200. The accepted text and the unique check then come back in the record.
TEST_F(ViewDialogs, AComputedIndexCloseOnlyWhenTheEngineTakesIt) {
  TIndexRecord record;
  Then([&] {
    const win::HWND d = Modal();
    EXPECT_EQ(win::GetWindowText(d), "Berechneten Index definieren");
    win::SetDlgItemText(d, 200, "FEHLT * 2");
    Then([&] {
      const win::HWND e = ShownDialog("Indexkomponente nicht zul\xc3\xa4ssig");
      ASSERT_TRUE(e);
      win::PostMessage(e, win::WM_COMMAND, win::IDOK);
    });
    ClickItem(d, win::IDOK);
    EXPECT_EQ(Modal(), d);
    EXPECT_TRUE(FocusIn(d, 200));
    win::SetDlgItemText(d, 200, "MENGE * 2");
    win::CheckDlgButton(d, 240, win::BST_CHECKED);
    EXPECT_TRUE(Golden(d, "calcindex_11010"));
    ClickItem(d, win::IDOK);
  });
  TCalculatedIndexDlg dialog(owner_, "Berechneten Index definieren", relation_);
  dialog.SetTransferBuffer(&record, sizeof record);
  EXPECT_EQ(dialog.Execute(), win::IDOK);
  EXPECT_STREQ(record.text, "MENGE * 2");
  EXPECT_EQ(record.unique, 1);
}

// Exporting starts with the semicolon preview from separators[0], and 203 switches to the
// line-feed one. 240 empties the preview and disables 201 and 250, and the record then reports
// tableFile 1. OK without a file name is refused, and 231 fills the name from the save question.
TEST_F(ViewDialogs, TheExportPreviewFollowsTheSeparatorAndTheImportNeedsAFile) {
  TImportExportRecord record;
  record.textFile = 1;
  record.separators[0] = 1;
  Then([&] {
    const win::HWND d = Modal();
    EXPECT_EQ(win::GetDlgItemText(d, 260), ExportPreview(TSeparator::kSemicolon));
    EXPECT_TRUE(win::IsWindowEnabled(win::GetDlgItem(d, 250)));
    ClickItem(d, 203);
    EXPECT_EQ(win::GetDlgItemText(d, 260), ExportPreview(TSeparator::kLineFeed));
    EXPECT_TRUE(Golden(d, "impexp_10508"));
    ClickItem(d, 240);
    EXPECT_EQ(win::GetDlgItemText(d, 260), "");
    EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(d, 201)));
    EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(d, 250)));
    Answers().MessageBox(win::IDOK).IfText("Dateinamen ein");
    ClickItem(d, win::IDOK);
    // "Durchsuchen" asks for the file written with the save question.
    Answers().SaveFile(TempDir() + "/NEU.TXT");
    ClickItem(d, 231);
    EXPECT_EQ(win::GetDlgItemText(d, 230), TempDir() + "/NEU.TXT");
    win::SetDlgItemText(d, 230, "AUSZUG");
    ClickItem(d, win::IDOK);
  });
  TImportExportDlg exporting(owner_, "Exportieren", true);
  exporting.SetTransferBuffer(&record, sizeof record);
  EXPECT_EQ(exporting.Execute(), win::IDOK);
  EXPECT_STREQ(record.fileName, "AUSZUG");
  EXPECT_EQ(record.tableFile, 1);

  // Importing keeps 250 disabled and refuses a file that does not exist. It shows the chosen
  // file's content as the preview and hands back the name chosen through 231.
  const std::string file = TempDir() + "/DATEN.TXT";
  std::ofstream(file, std::ios::binary) << "Tremmler;Annelis\r\n";
  TImportExportRecord import;
  import.textFile = 1;
  Then([&] {
    const win::HWND d = Modal();
    EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(d, 250)));
    win::SetDlgItemText(d, 230, TempDir() + "/FEHLT.TXT");
    Answers().MessageBox(win::IDOK).IfText("Datei existiert nicht");
    ClickItem(d, win::IDOK);
    Answers().OpenFile(file);
    ClickItem(d, 231);
    EXPECT_EQ(win::GetDlgItemText(d, 260), "Tremmler;Annelis\r\n");
    ClickItem(d, 240);
    EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(d, 250)));
    ClickItem(d, win::IDOK);
  });
  TImportExportDlg importing(owner_, "Importieren", false);
  importing.SetTransferBuffer(&import, sizeof import);
  EXPECT_EQ(importing.Execute(), win::IDOK);
  EXPECT_EQ(std::string(import.fileName), file);
}

}  // namespace
