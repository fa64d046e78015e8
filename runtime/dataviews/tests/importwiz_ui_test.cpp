// The import wizard driven headless page by page over a real table, with
// scripted answers for its message boxes and the password prompt; and the
// table and field name pickers over open relations.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/dataviews/dlgparts.h"
#include "runtime/dataviews/importwiz.h"
#include "runtime/dataviews/namepick.h"
#include "runtime/toolkit/tests/toolkit_ui.h"

using namespace dataviews;
using Strings = std::vector<std::string>;

namespace {

// A bridge that is there and lists one source, whose statement the test
// lets fail or succeed.
struct Bridge {
  static inline bool refuse = true;
  static inline ZetOdbcColumn columns[2] = {{"NAME", 1}, {"MENGE", 1004}};
  static constexpr TOdbcBridge kTable{
      [] { return 0; }, [] { return 0; },
      [](const char*, const char*, const char*, const char*, int32_t, ZetOdbcCursor* c) {
        if (refuse) return -1;
        c->columns = columns;
        c->columnCount = 2;
        return 0;
      },
      [](ZetOdbcCursor*) { return 0; },
      [](char* buffer, int32_t capacity) {
        std::strncpy(buffer, "Kunden\tSQLite\r", size_t(capacity));
        return 0;
      },
      [](int32_t*, char* caption, int32_t, int32_t*, char* message, int32_t) {
        std::strcpy(caption, "SQLite");
        std::strcpy(message, "no such table: KUNDEN");
        return 0;
      }};
  static constexpr TOdbcBridge kMissing{[] { return -1; }, [] { return 0; }, nullptr, nullptr, nullptr, nullptr};
};

class ImportWizard : public toolkittest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    relation_ = dataviews_test::CreateArticleTable(TempDir(), path_);
    ASSERT_GT(relation_, 0);
    SetOdbcBridge(&Bridge::kMissing);
  }
  void TearDown() override {
    SetOdbcBridge(nullptr);
    ZetRltnCloseAll();
    ZetGetLastError(nullptr, -1);
    DialogTest::TearDown();
  }
  std::string Write(const char* name, const std::string& bytes) {
    const std::string path = TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The shown page's window.
  win::HWND Page(TImportBrownie& wizard) { return wizard.GetClientPage()->GetHandle(); }
  void Next(TImportBrownie& wizard) { ClickItem(Page(wizard), kxdlg::TAssistentDlg::kNextId); }
  void Select(win::HWND page, int id, int index) {
    win::SendDlgItemMessage(page, id, win::LB_SETCURSEL, win::WPARAM(index));
    win::SendMessage(page, win::WM_COMMAND, win::MAKEWPARAM(uint16_t(id), uint16_t(win::LBN_SELCHANGE)),
                     win::LPARAM(win::GetDlgItem(page, id).id));
  }
  static Strings Lines(win::HWND page, int id) {
    Strings lines;
    const auto n = int(win::SendDlgItemMessage(page, id, win::LB_GETCOUNT));
    for (int i = 0; i < n; ++i) lines.push_back(ListText(win::GetDlgItem(page, id), i));
    return lines;
  }
  Strings Records() { return dataviews_test::NamesAndAmounts(relation_); }

  std::string path_;
  int32_t relation_ = 0;
};

TEST_F(ImportWizard, ATextFileGoesThroughFormatAssignmentAndSelectionIntoTheTable) {
  const std::string file = Write("DATA.TXT", "Name;Menge\r\nM\xFCller;3\r\nWien;5\r\n");
  TImportBrownie wizard(owner_);
  wizard.SetTargetRelation(relation_);
  Then([&] {
    const win::HWND frame = Modal();
    win::HWND page = Page(wizard);
    EXPECT_EQ(win::GetWindowText(frame), "Import-Pfadfinder: Datenquelle bestimmen");
    EXPECT_EQ(Lines(page, 1000).back(), "<ODBC 3.0 ist auf diesem System nicht verf\xFC" "gbar.>");
    EXPECT_EQ(win::GetDlgItemText(page, 1001), "Text-Datei oder ZET-Tabelle (*.TXT;*.DAT)");
    // The ODBC entry has no name to edit: an empty name is refused.
    Select(page, 1000, 3);
    EXPECT_EQ(win::GetDlgItemText(page, 1001), "");
    EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(page, 1001)));
    Answers().MessageBox(win::IDOK).IfText("Geben Sie einen Quellnamen an.");
    Next(wizard);
    EXPECT_EQ(wizard.GetCurrentPage(), kPageSource);
    Select(page, 1000, 0);
    EXPECT_TRUE(win::IsWindowEnabled(win::GetDlgItem(page, 1001)));
    // The kind's pattern left standing names no file either.
    Answers().MessageBox(win::IDOK).IfText("Geben Sie einen Quellnamen an.");
    Next(wizard);
    EXPECT_EQ(wizard.GetCurrentPage(), kPageSource);
    win::SetDlgItemText(page, 1001, file);
    Next(wizard);

    ASSERT_EQ(wizard.GetCurrentPage(), kPageTextFormat);
    page = Page(wizard);
    const std::string shown = win::GetDlgItemText(page, 1000);
    EXPECT_EQ(shown.substr(0, 10), "Name;Menge");
    EXPECT_EQ(win::IsDlgButtonChecked(page, 1002), win::BST_CHECKED);
    EXPECT_EQ(win::IsDlgButtonChecked(page, 1005), win::BST_CHECKED);
    // OEM shows the file's bytes as DOS characters; ANSI shows them again.
    ClickItem(page, 1006);
    EXPECT_NE(win::GetDlgItemText(page, 1000), shown);
    ClickItem(page, 1005);
    EXPECT_EQ(win::GetDlgItemText(page, 1000), shown);
    ClickItem(page, 1001);
    EXPECT_TRUE(MatchesWindowGolden(frame, ZET_DATAVIEWS_TESTS_DIR, "importwiz_12801"));
    Next(wizard);

    ASSERT_EQ(wizard.GetCurrentPage(), kPageAssignment);
    page = Page(wizard);
    EXPECT_EQ(win::GetWindowText(frame), "Import-Pfadfinder: Spalten zuweisen");
    EXPECT_EQ(Lines(page, 1000), (Strings{"Name", "Menge"}));
    EXPECT_EQ(Lines(page, 1001), (Strings{"NAME", "MENGE", "PREIS", "NOTIZ", "BILD", "NR"}));
    ClickItem(page, 1004);
    EXPECT_EQ(Lines(page, 1001)[0], "NAME := Name");
    EXPECT_EQ(Lines(page, 1001)[1], "MENGE := Menge");
    EXPECT_TRUE(MatchesWindowGolden(frame, ZET_DATAVIEWS_TESTS_DIR, "importwiz_12803"));
    // 1002 removes an assignment, and on a free line assigns the source.
    ClickItem(page, 1002);
    EXPECT_EQ(Lines(page, 1001)[0], "NAME");
    ClickItem(page, 1002);
    EXPECT_EQ(Lines(page, 1001)[0], "NAME := Name");
    ClickItem(page, 1003);
    EXPECT_EQ(Lines(page, 1001)[1], "MENGE");
    ClickItem(page, 1005);
    EXPECT_EQ(Lines(page, 1001)[1], "MENGE := Menge");
    Next(wizard);

    ASSERT_EQ(wizard.GetCurrentPage(), kPageSelection);
    page = Page(wizard);
    win::SetDlgItemText(page, 101, "MENGE >");
    Answers().MessageBox(win::IDOK);
    Next(wizard);
    EXPECT_EQ(wizard.GetCurrentPage(), kPageSelection);
    win::SetDlgItemText(page, 101, "MENGE > 4");
    Next(wizard);
    ASSERT_EQ(wizard.GetCurrentPage(), kPageImport);
    // Back returns along the path taken: the assignment page, not the SQL one.
    ClickItem(Page(wizard), kxdlg::TAssistentDlg::kBackId);
    EXPECT_EQ(wizard.GetCurrentPage(), kPageSelection);
    Next(wizard);
    Next(wizard);
  });
  EXPECT_EQ(wizard.Execute(), win::IDOK);
  EXPECT_EQ(Records(), (Strings{"Wien|5"}));
  EXPECT_EQ(Answers().Log().size(), 3u);
}

TEST_F(ImportWizard, ATableFileAsksForPasswordAndKeyAndGoesToTheAssignment) {
  const std::string source = TempDir() + "/QUELLE.DAT";
  ASSERT_EQ(ZetRltnCreate(source.c_str(), "GEHEIM", 77, 2, 6, dataviews_test::ArticleFields, 0, 0), 0);
  const int32_t quelle = ZetRltnOpen(source.c_str(), "GEHEIM", 77, 15);
  dataviews_test::AppendArticles(quelle, {{"Graz", 2}});
  ASSERT_EQ(ZetRltnClose(quelle), 0);
  TImportBrownie wizard(owner_);
  wizard.SetTargetRelation(relation_);
  win::HWND frame{};
  Then([&] {
    frame = Modal();
    win::SetDlgItemText(Page(wizard), 1001, source);
    Next(wizard);
  });
  When([&] { return Modal() && Modal() != frame; },
       [&] {
         const win::HWND prompt = Modal();
         EXPECT_EQ(win::GetDlgItemText(prompt, 200), "Geben Sie hier Passwort und Schl\xFC" "ssel der Quelle an.");
         TypeInto(prompt, 201, "GEHEIM");
         TypeInto(prompt, 202, "77");
         ClickItem(prompt, win::IDOK);
       },
       "password");
  When([&] { return Modal() == frame && wizard.GetCurrentPage() == kPageAssignment; },
       [&] {
         EXPECT_EQ(Lines(Page(wizard), 1000), (Strings{"NAME", "MENGE", "PREIS", "NOTIZ", "BILD", "NR"}));
         ClickItem(Page(wizard), 1004);
         Next(wizard);
         Next(wizard);
         Next(wizard);
       },
       "assignment");
  EXPECT_EQ(wizard.Execute(), win::IDOK);
  EXPECT_EQ(Records(), (Strings{"Graz|2"}));
}

TEST_F(ImportWizard, AnOdbcSourceFillsTheSqlPageOnlyWhenEmptyAndShowsTheBridgesRefusal) {
  SetOdbcBridge(&Bridge::kTable);
  Bridge::refuse = true;
  TImportBrownie wizard(owner_);
  wizard.SetTargetRelation(relation_);
  Then([&] {
    win::HWND page = Page(wizard);
    Select(page, 1000, 3);
    EXPECT_EQ(win::GetDlgItemText(page, 1001), "Kunden");
    EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(page, 1002)));
    Next(wizard);
    ASSERT_EQ(wizard.GetCurrentPage(), kPageSql);
    page = Page(wizard);
    EXPECT_EQ(win::GetDlgItemText(page, 1000), "SELECT * FROM ");
    win::SetDlgItemText(page, 1000, "SELECT * FROM KUNDEN");
    Answers().MessageBox(win::IDOK);
    Next(wizard);
    EXPECT_EQ(wizard.GetCurrentPage(), kPageSql);
    ASSERT_FALSE(Answers().Log().empty());
    EXPECT_EQ(Answers().Log().back(), "SQLite: no such table: KUNDEN");
    ClickItem(page, kxdlg::TAssistentDlg::kBackId);
    EXPECT_EQ(wizard.GetCurrentPage(), kPageSource);
    Next(wizard);
    EXPECT_EQ(win::GetDlgItemText(Page(wizard), 1000), "SELECT * FROM KUNDEN");
    Bridge::refuse = false;
    Next(wizard);
    ASSERT_EQ(wizard.GetCurrentPage(), kPageAssignment);
    EXPECT_EQ(Lines(Page(wizard), 1000), (Strings{"NAME", "MENGE"}));
    ClickItem(Page(wizard), kxdlg::TAssistentDlg::kCancelId);
  });
  EXPECT_EQ(wizard.Execute(), win::IDCANCEL);
}

// A UTF-8 file with Unix line ends: the preview shows its lines and its
// characters whatever the character-set choice, the names of its first line
// are matched by name, and the records arrive in Windows-1252.
TEST_F(ImportWizard, AUtf8FileIsShownAndImportedAsUtf8WhateverTheChoice) {
  const std::string file = Write("UTF8.TXT", "N\xC3\xA4me;Menge\nB\xC3\xBCrostuhl;3\nK\xC3\xB6ln;5\n");
  const std::string kShown = "N\xE4me;Menge\r\nB\xFCrostuhl;3\r\nK\xF6ln;5\r\n";
  TImportBrownie wizard(owner_);
  wizard.SetTargetRelation(relation_);
  Then([&] {
    win::SetDlgItemText(Page(wizard), 1001, file);
    Next(wizard);
    ASSERT_EQ(wizard.GetCurrentPage(), kPageTextFormat);
    const win::HWND page = Page(wizard);
    EXPECT_EQ(win::GetDlgItemText(page, 1000), kShown);
    ClickItem(page, 1006);
    EXPECT_EQ(win::GetDlgItemText(page, 1000), kShown);
    ClickItem(page, 1001);
    Next(wizard);
    ASSERT_EQ(wizard.GetCurrentPage(), kPageAssignment);
    EXPECT_EQ(Lines(Page(wizard), 1000), (Strings{"N\xE4me", "Menge"}));
    ClickItem(Page(wizard), 1005);
    Next(wizard);
    Next(wizard);
    ASSERT_EQ(wizard.GetCurrentPage(), kPageImport);
    Next(wizard);
  });
  EXPECT_EQ(wizard.Execute(), win::IDOK);
  EXPECT_EQ(Records(), (Strings{"B\xFCrostuhl|3", "K\xF6ln|5"}));
}

// A first line that holds no names gives the names nothing to match: the
// assignment by name says so, and the assignment page is not left with no
// field assigned, so no record is imported with every field empty.
TEST_F(ImportWizard, AnAssignmentByNameWithoutNamesSaysSoAndNothingAssignedImportsNothing) {
  TImportBrownie wizard(owner_);
  wizard.SetTargetRelation(relation_);
  const Strings before = Records();
  Then([&] {
    win::SetDlgItemText(Page(wizard), 1001, Write("OHNE.TXT", "Name;Menge\r\nWien;5\r\n"));
    Next(wizard);
    // The first line is left unticked as names: it is data.
    EXPECT_EQ(win::IsDlgButtonChecked(Page(wizard), 1001), win::BST_UNCHECKED);
    Next(wizard);
    ASSERT_EQ(wizard.GetCurrentPage(), kPageAssignment);
    const win::HWND page = Page(wizard);
    const Strings unassigned = Lines(page, 1001);
    Answers().MessageBox(win::IDOK).IfText("Kein Feld der Quelltabelle tr\xE4gt den Namen eines Felds der Zieltabelle");
    ClickItem(page, 1004);
    EXPECT_EQ(Lines(page, 1001), unassigned);
    Answers().MessageBox(win::IDOK).IfText(
        "Weisen Sie mindestens einem Feld der Zieltabelle ein Feld der Quelltabelle zu.");
    Next(wizard);
    EXPECT_EQ(wizard.GetCurrentPage(), kPageAssignment);
    Key(win::VK_ESCAPE);
  });
  EXPECT_EQ(wizard.Execute(), win::IDCANCEL);
  EXPECT_EQ(Answers().Log().size(), 2u);
  EXPECT_EQ(Records(), before);
}

TEST_F(ImportWizard, AFailedImportShowsTheEnginesTextAndTheWizardStays) {
  // NAME is the identifier key: the second "A" cannot be appended.
  const std::string file = Write("DOPPELT.TXT", "A;1\r\nA;2\r\n");
  TImportBrownie wizard(owner_);
  wizard.SetTargetRelation(relation_);
  Then([&] {
    win::SetDlgItemText(Page(wizard), 1001, file);
    Next(wizard);
    Next(wizard);
    ASSERT_EQ(wizard.GetCurrentPage(), kPageAssignment);
    EXPECT_EQ(Lines(Page(wizard), 1000), (Strings{"1. Feld: A", "2. Feld: 1"}));
    ClickItem(Page(wizard), 1005);
    Next(wizard);
    Next(wizard);
    ASSERT_EQ(wizard.GetCurrentPage(), kPageImport);
    // The page has no control of its own to focus: Enter is Next.
    EXPECT_EQ(win::GetFocus(), win::GetDlgItem(Page(wizard), kxdlg::TAssistentDlg::kNextId));
    Answers().MessageBox(win::IDOK);
    Next(wizard);
    ASSERT_FALSE(Answers().Log().empty());
    EXPECT_EQ(Answers().Log().back().substr(0, 20), "Fehler beim Import: ");
    EXPECT_EQ(wizard.GetCurrentPage(), kPageImport);
    EXPECT_TRUE(win::IsWindowEnabled(Modal()));
    // The record before the failure stays: neither Next nor Enter runs the
    // import again from here; back and forward again allows a new run.
    const size_t answered = Answers().Log().size();
    EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(Page(wizard), kxdlg::TAssistentDlg::kNextId)));
    win::SendMessage(Page(wizard), win::WM_COMMAND, win::IDOK);
    EXPECT_EQ(Answers().Log().size(), answered);
    EXPECT_EQ(wizard.GetCurrentPage(), kPageImport);
    // The focus left the disabled Next for Back.
    EXPECT_EQ(win::GetFocus(), win::GetDlgItem(Page(wizard), kxdlg::TAssistentDlg::kBackId));
    ClickItem(Page(wizard), kxdlg::TAssistentDlg::kBackId);
    Next(wizard);
    ASSERT_EQ(wizard.GetCurrentPage(), kPageImport);
    EXPECT_TRUE(win::IsWindowEnabled(win::GetDlgItem(Page(wizard), kxdlg::TAssistentDlg::kNextId)));
    Answers().MessageBox(win::IDOK);
    Next(wizard);
    // Esc reaches the wizard after the second failure too.
    Key(win::VK_ESCAPE);
  });
  EXPECT_EQ(wizard.Execute(), win::IDCANCEL);
  EXPECT_EQ(Records(), (Strings{"A|1"}));
}

TEST(ImportRouting, TheNextPageFollowsTheSourceKind) {
  const struct {
    int page;
    int32_t kind;
    int next;
  } cases[] = {{kPageSource, kSourceAuto, kPageSource},      {kPageSource, kSourceText, kPageTextFormat},
               {kPageSource, kSourceTable, kPageAssignment}, {kPageSource, kSourceOdbc + 2, kPageSql},
               {kPageTextFormat, kSourceText, kPageAssignment}, {kPageSql, kSourceOdbc, kPageAssignment},
               {kPageAssignment, kSourceText, kPageSelection}, {kPageImport, kSourceText, kImportPageCount}};
  for (const auto& c : cases) EXPECT_EQ(NextImportPage(c.page, c.kind), c.next) << c.page << " " << c.kind;
}

// --- the name pickers ---

class TwoTables : public TTableNames {
 public:
  int32_t GetCount() const override { return 2; }
  std::string GetName(int32_t index) const override { return index == 0 ? "ARTIKEL" : "FEHLT"; }
};

TEST_F(ImportWizard, TheTableComboFillsTheFieldListOfTheChosenTable) {
  TwoTables names;
  auto* fields = new TFieldNameListBox(owner_, 301, 10, 40, 120, 100, 41);
  auto* tables = new TTableNameCombo(owner_, 300, 10, 10, 120, 100, win::CBS_DROPDOWNLIST, 41, &names, fields);
  auto* alone = new TTableNameCombo(owner_, 302, 140, 10, 120, 100, win::CBS_DROPDOWNLIST, 41, &names, nullptr);
  for (fw::TWindow* w : std::initializer_list<fw::TWindow*>{fields, tables, alone}) ASSERT_TRUE(w->Create());
  EXPECT_EQ(win::SendMessage(tables->GetHandle(), win::CB_GETCOUNT), 2);
  char buffer[41] = "ARTIKEL";
  tables->Transfer(buffer, fw::TTransferDirection::SetData);
  EXPECT_EQ(fields->GetCount(), 6);
  EXPECT_EQ(fields->GetSelIndex(), 0);
  std::strcpy(buffer, "PR");
  EXPECT_EQ(fields->Transfer(buffer, fw::TTransferDirection::SetData), 41u);
  fields->Transfer(buffer, fw::TTransferDirection::GetData);
  EXPECT_STREQ(buffer, "PREIS");
  // A table whose relation is not open leaves the list empty.
  tables->SelectName("FEHLT");
  EXPECT_EQ(fields->GetCount(), 0);
  // The selection change of the combo box itself refreshes the list.
  win::SendMessage(tables->GetHandle(), win::CB_SETCURSEL, 0);
  win::SendMessage(owner_->GetHandle(), win::WM_COMMAND, win::MAKEWPARAM(300, uint16_t(win::CBN_SELCHANGE)),
                   win::LPARAM(tables->GetHandle().id));
  EXPECT_EQ(fields->GetCount(), 6);
  EXPECT_EQ(tables->Transfer(buffer, fw::TTransferDirection::GetData), 41u);
  EXPECT_STREQ(buffer, "ARTIKEL");
  // Without a field list nothing is opened and nothing changes.
  alone->SelectName("ARTIKEL");
  EXPECT_EQ(fields->GetCount(), 6);
}

}  // namespace

// Each page starts on its first tab stop and Tab goes round its tab stops in
// the order of its resource and then the wizard's buttons (Back is grey on
// the first page; Tab leaves the multi-line edits, of the selection too);
// Shift+Tab goes round the other way.
TEST_F(ImportWizard, EveryPageStartsOnItsFirstTabStopAndTabGoesRoundInOrder) {
  const std::string file = Write("DATA.TXT", "Name;Menge\r\nWien;5\r\n");
  TImportBrownie wizard(owner_);
  wizard.SetTargetRelation(relation_);
  using Ids = std::vector<int>;
  constexpr int kBack = kxdlg::TAssistentDlg::kBackId, kNext = kxdlg::TAssistentDlg::kNextId,
                kCancel = kxdlg::TAssistentDlg::kCancelId, kHelp = kxdlg::TAssistentDlg::kHelpId;
  struct Case {
    int page;
    Ids round;  // from the start, Tab by Tab back to it
  };
  const Case cases[] = {
      {kPageSource, {1000, 1001, 1002, kNext, kCancel, kHelp, 1000}},
      {kPageTextFormat, {1001, 1005, 1002, kBack, kNext, kCancel, kHelp, 1001}},
      {kPageAssignment, {1000, 1001, 1002, 1003, 1004, 1005, kBack, kNext, kCancel, kHelp, 1000}},
      {kPageSelection, {101, kBack, kNext, kCancel, kHelp, 101}},
  };
  const auto focused = [&] {
    const win::HWND focus = win::GetFocus();
    return win::GetParent(focus) == Page(wizard) ? win::GetDlgCtrlID(focus) : -1;
  };
  const auto round = [&](bool back) {
    Ids ids{focused()};
    if (back) win::InjectKey(win::VK_SHIFT, true);
    do Key(win::VK_TAB);
    while ((ids.push_back(focused()), ids.back() != ids.front() && ids.size() < 16));
    if (back) win::InjectKey(win::VK_SHIFT, false);
    return ids;
  };
  Then([&] {
    for (const Case& c : cases) {
      ASSERT_EQ(wizard.GetCurrentPage(), c.page);
      EXPECT_EQ(round(false), c.round) << "page " << c.page;
      EXPECT_EQ(round(true), Ids(c.round.rbegin(), c.round.rend())) << "page " << c.page << ", Shift+Tab";
      if (c.page == kPageSource) win::SetDlgItemText(Page(wizard), 1001, file);
      if (c.page == kPageAssignment) ClickItem(Page(wizard), 1005);  // a page left with a field assigned
      Next(wizard);
    }
    Key(win::VK_ESCAPE);
  });
  wizard.Execute();
}
