// The data frame's record-set commands over a real table (ARTIKEL) in a
// top-level window: what each command finds, marks, sorts, deletes, copies
// and exports, what it asks and reports (scripted answers), that the
// top-level window is disabled only while a long operation runs, and the
// pictures of the statistics and delete dialogs. A second table with a
// full-text index (DOKUMENTE) serves the full-text search, a third linked to
// ARTIKEL (POSTEN) the choice of a linked table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/framework/application.h"
#include "platform/testing/ui.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/dataviews/datafram.h"
#include "runtime/dataviews/framecmds.h"
#include "runtime/dataviews/maskdlg.h"
#include "runtime/forms/maskctllink.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/zetmask.h"
#include "runtime/toolkit/kxapp.h"

namespace {

using dataviews::TDataFrame;
using kxobject::TRect;

constexpr win::UINT kProbe = win::WM_USER + 77;

// The top-level window. A probe posted to it is handled only when a long
// operation pumps the queue (under a progress window); it notes then
// whether the window was enabled and which window was active.
class TTopWindow : public fw::TWindow {
 public:
  TTopWindow() : fw::TWindow(nullptr, "QMK") {
    Attr.X = 0, Attr.Y = 0, Attr.W = 640, Attr.H = 480;
    Attr.Style |= win::WS_VISIBLE;
  }
  win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override {
    if (msg == kProbe) {
      Journal.push_back(std::string("probe ") + (win::IsWindowEnabled(GetHandle()) ? "enabled " : "disabled ") +
                        win::GetWindowText(win::GetActiveWindow()));
      // The user cancels in the progress window.
      if (Cancel) win::SendMessage(win::GetActiveWindow(), win::WM_COMMAND, win::IDCANCEL, 0);
      return 0;
    }
    if (msg == dataviews::kMsgLinkRequest && wParam == dataviews::kLinkRequestEntry) {
      const auto* entry = reinterpret_cast<const forms::TAdlLinkedView*>(lParam);
      Journal.push_back("link " + std::to_string(entry->GetKind()) + " " + entry->GetRelationName() + " view " +
                        std::to_string(entry->GetView()));
      return 0;
    }
    if (msg == dataviews::kMsgStatusText) {
      Status[int(wParam)] = reinterpret_cast<const char*>(lParam);
      return 0;
    }
    return fw::TWindow::WindowProc(msg, wParam, lParam);
  }
  std::vector<std::string> Journal;
  std::map<int, std::string> Status;  // the status bar's parts by number
  bool Cancel = false;
};

class FrameCommands : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    relation_ = dataviews_test::CreateArticleTable(std::filesystem::path(TempDir()) / "table", path_);
    ASSERT_GT(relation_, 0);
    app_ = std::make_unique<kxapp::TKxApplication>("QMK");
    auto top = std::make_unique<TTopWindow>();
    top_ = top.get();
    app_->SetMainWindow(std::move(top));
    ASSERT_TRUE(top_->Create());
  }
  void TearDown() override {
    app_.reset();
    ZetRltnCloseAll();
    ZetGetLastError(nullptr, -1);
    UiTest::TearDown();
  }
  void Open(int32_t relation = 0) {
    auto* source = new dataviews::TZetDataSource(relation ? relation : relation_);
    form_ = new forms::TZetMask(1, source);
    forms::TMaskPage* page = form_->PageAt(0);
    page->InsertElement(-1, new forms::TInputField(nullptr, 0, forms::dtText, TRect{40, 40, 600, 100}, "NAME"));
    page->InsertElement(-1, new forms::TInputField(nullptr, 0, forms::dtInteger, TRect{40, 140, 300, 200}, "MENGE"));
    view_ = new dataviews::TMaskDlg(nullptr, "MASK_TEMPLATE", "Artikel", form_, true);
    view_->SetName("ARTIKEL");
    frame_ = new TDataFrame(top_, view_);
    frame_->Attr.W = 600, frame_->Attr.H = 400;
    ASSERT_TRUE(frame_->Create());
    frame_->Activate();
  }
  dataviews::TDataSource& Source() { return *frame_->GetDataSource(); }
  int32_t Cursor() { return Source().GetTableHandle(); }
  std::string CurrentName() {
    char name[61] = "";
    Source().GetFieldText("NAME", name, sizeof name - 1);
    return name;
  }
  // Marks the first n records in record order.
  void MarkFirst(int32_t n) {
    ZetTableFirst(Cursor());
    for (int32_t i = 0; i < n; ++i) {
      ZetTableToggleMark(Cursor());
      ZetTableMoveBy(Cursor(), 1);
    }
  }
  void Mark(std::initializer_list<int32_t> recNos) {
    for (int32_t recNo : recNos) {
      ZetTableSetRecNo(Cursor(), recNo);
      ZetTableToggleMark(Cursor());
    }
  }
  // The marked records: the user's marks, or the records shown while only
  // the marked ones show (the engine holds their marks as the order's).
  int32_t Marked() { return view_->IsMarkedOnly() ? ZetTableRecordCount(Cursor()) : Source().GetNumMarks(); }
  void Command(int id) { win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, win::WPARAM(id), 0); }
  // Closes the modal dialog with the caption (UTF-8) by the button, after
  // the check ran on it.
  void CloseDialog(const char* caption, int button, std::function<void(win::HWND)> check = {}) {
    When([caption] { return ShownDialog(caption) != win::HWND(); },
         [this, caption, button, check] {
           const win::HWND d = ShownDialog(caption);
           if (check) check(d);
           ClickItem(d, button);
         },
         caption);
  }
  // The questions asked since the last call.
  std::vector<std::string> TakeLog() {
    const std::vector<std::string>& log = Answers().Log();
    std::vector<std::string> fresh(log.begin() + std::ptrdiff_t(std::min(seen_, log.size())), log.end());
    seen_ = log.size();
    return fresh;
  }
  // Whether the frame offers the command now.
  bool Enabled(int id) {
    fw::TCommandEnabler ce(id);
    frame_->RouteCommandEnable(ce);
    return ce.Enabled();
  }
  // NAME of the marked records in their marked order.
  std::vector<std::string> MarkedNames() {
    std::vector<std::string> names;
    EXPECT_EQ(ZetTableSetAccess(Cursor(), dataviews::kMarkedAccess, 1), 0);
    for (int32_t r = ZetTableFirst(Cursor()); r >= 0; r = ZetTableMoveBy(Cursor(), 1)) names.push_back(CurrentName());
    ZetTableSetAccess(Cursor(), dataviews::kNumberAccess, 1);
    return names;
  }
  // DOKUMENTE (NAME, MENGE, the note NOTIZ and the full-text field
  // VOLLTEXT) beside its word table WORTE, with the records given as (name,
  // note) and a full-text index over NOTIZ: the relation of DOKUMENTE.
  int32_t CreateDocuments(const std::vector<std::pair<std::string, std::string>>& rows) {
    const std::string dir = TempDir() + "/volltext";
    std::filesystem::create_directories(dir);
    const auto create = [&dir](const char* file, void (*fields)(int32_t, ZetFieldDef*, uint32_t), int32_t count) {
      const std::string path = dir + "/" + file;
      EXPECT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, count, fields, 0, 0), 0) << file;
      return ZetRltnOpen(path.c_str(), "", 0, 15);
    };
    EXPECT_GT(create("WORTE.DAT", WordFields, 3), 0);
    const int32_t documents = create("DOKUMENTE.DAT", DocumentFields, 4);
    EXPECT_GT(documents, 0);
    const int32_t c = ZetTableCreate(documents);
    for (const auto& [name, note] : rows) {
      EXPECT_EQ(ZetTableAppend(c), 0);
      ZetTableSetStr(c, "NAME", name.c_str());
      ZetTableSetStr(c, "NOTIZ", note.c_str());
      EXPECT_EQ(ZetTableAppendConfirm(c), 0);
    }
    ZetTableDelete(c);
    ZetFullTextIndexRequest request{};
    request.relationField = "VOLLTEXT";
    request.indexRelation = "WORTE";
    request.fieldNames = "NOTIZ\0";
    EXPECT_EQ(ZetRltnCreateFullTextIndex(documents, &request, nullptr), 0);
    return documents;
  }
  static void WordFields(int32_t field, ZetFieldDef* def, uint32_t) {
    const char* names[] = {"WORT", "ANZAHL", "NR"};
    const uint16_t types[] = {1, 2, 9}, parameters[] = {30, 0, 1};
    std::strcpy(def->name, names[field - 1]);
    std::strcpy(def->second, field == 3 ? "WORT" : "");
    def->type = types[field - 1];
    def->parameter = parameters[field - 1];
  }
  static void DocumentFields(int32_t field, ZetFieldDef* def, uint32_t) {
    const char* names[] = {"NAME", "MENGE", "NOTIZ", "VOLLTEXT"};
    const uint16_t types[] = {1, 2, 1, 12}, parameters[] = {60, 0, 60, 0};
    std::strcpy(def->name, names[field - 1]);
    std::strcpy(def->second, field == 4 ? "WORTE" : "");
    def->type = types[field - 1];
    def->parameter = parameters[field - 1];
  }
  ::testing::AssertionResult Golden(win::HWND dialog, const char* name) {
    return MatchesWindowGolden(dialog, ZET_DATAVIEWS_TESTS_DIR, name);
  }

  std::string path_;
  int32_t relation_ = 0;
  size_t seen_ = 0;
  std::unique_ptr<kxapp::TKxApplication> app_;
  TTopWindow* top_ = nullptr;
  forms::TZetMask* form_ = nullptr;
  dataviews::TMaskDlg* view_ = nullptr;
  TDataFrame* frame_ = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(FrameCommands, ASearchSelectsOrMarksByItsActionAndReportsAsItsSilenceSays) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 1}, {"Bert", 2}, {"Cleo", 3}, {"Dora", 3}});
  Open();
  const std::string found = "Suchen: Kein passender Datensatz gefunden.";
  const std::string ask = "Suchen: 2 Datens\xE4tze gefunden. Nur die markierten anzeigen?";
  const struct {
    int32_t action;
    const char* condition;
    int32_t silence;
    std::vector<int32_t> premarked;
    int answer;  // to the question, 0 for none
    int32_t result, marks;
    const char* current;  // after a selecting search
    bool markedOnly;
    Log log;
  } cases[] = {
      {0, "$MENGE = 3", 0, {}, 0, 1, 0, "Cleo", false, {}},
      {0, "$MENGE = 9", 0, {}, 0, 0, 0, "Anna", false, {found}},
      {0, "$MENGE = 9", 2, {}, 0, 0, 0, "Anna", false, {}},
      // The old marks go even when nothing matches.
      {1, "$MENGE = 9", 2, {1}, 0, 0, 0, nullptr, false, {}},
      {1, "$MENGE = 3", 2, {1}, 0, 2, 2, nullptr, false, {}},
      {2, "$MENGE = 3", 2, {1}, 0, 2, 3, nullptr, false, {}},
      {3, "$MENGE = 3", 2, {1, 3}, 0, 2, 1, nullptr, false, {}},
      {1, "$MENGE = 3", 0, {}, win::IDYES, 2, 2, nullptr, true, {ask}},
      {1, "$MENGE = 3", 0, {}, win::IDNO, 2, 2, nullptr, false, {ask}},
      {1, "$MENGE = 3", 1, {}, 0, 2, 2, nullptr, true, {}},
  };
  for (const auto& c : cases) {
    view_->ShowMarkedOnly(false);
    Source().UnmarkAll();
    view_->GotoRecord(dataviews::kGotoFirst);
    for (int32_t recNo : c.premarked) Mark({recNo});
    view_->GotoRecord(dataviews::kGotoFirst);
    for (size_t i = 0; i < c.log.size(); ++i) Answers().MessageBox(c.answer ? c.answer : win::IDOK);
    EXPECT_EQ(frame_->SearchByCondition(c.condition, c.action, c.silence), c.result) << c.action << c.condition;
    EXPECT_EQ(Marked(), c.marks) << c.action << c.condition;
    if (c.current) { EXPECT_EQ(CurrentName(), c.current) << c.condition; }
    EXPECT_EQ(view_->IsMarkedOnly(), c.markedOnly) << c.action << c.silence;
    EXPECT_EQ(TakeLog(), c.log) << c.action << c.silence;
    EXPECT_TRUE(win::IsWindowEnabled(top_->GetHandle()));
  }
}

TEST_F(FrameCommands, TheTopWindowIsDisabledUnderTheProgressWindowAndEnabledAfterAFailure) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 1}, {"Bert", 2}});
  Open();
  // The probe is handled while the search pumps the queue under its
  // progress window.
  win::PostMessage(top_->GetHandle(), kProbe, 0, 0);
  EXPECT_EQ(frame_->SearchByCondition("$MENGE = 2", 0, 0), 1);
  EXPECT_EQ(top_->Journal, std::vector<std::string>{"probe disabled Suchen mit Bedingung"});
  EXPECT_TRUE(win::IsWindowEnabled(top_->GetHandle()));
  // A condition that is no selection: the expression error dialog shows
  // the condition as it was typed with the caret at the second "=", and
  // the window is enabled again.
  CloseDialog("Suchen", win::IDOK, [](win::HWND d) {
    EXPECT_EQ(win::GetDlgItemText(d, 202), "$MENGE = = 2");
    win::DWORD start = 0, end = 0;
    win::SendMessage(win::GetDlgItem(d, 202), win::EM_GETSEL, reinterpret_cast<win::WPARAM>(&start),
                     reinterpret_cast<win::LPARAM>(&end));
    EXPECT_EQ(start, 9u);
    EXPECT_EQ(end, 9u);
  });
  EXPECT_EQ(frame_->SearchByCondition("$MENGE = = 2", 0, 0), -2);
  EXPECT_TRUE(win::IsWindowEnabled(top_->GetHandle()));
  EXPECT_TRUE(TakeLog().empty());
  // A cancelled search has found nothing, and the window is enabled again.
  top_->Cancel = true;
  win::PostMessage(top_->GetHandle(), kProbe, 0, 0);
  Answers().MessageBox(win::IDOK);
  EXPECT_EQ(frame_->SearchByCondition("$MENGE = 2", 0, 0), 0);
  EXPECT_TRUE(win::IsWindowEnabled(top_->GetHandle()));
  EXPECT_EQ(TakeLog(), Log{"Suchen: Kein passender Datensatz gefunden."});
}

TEST_F(FrameCommands, FindNextBeforeAnySearchOpensTheConditionDialogAndAfterOneFindsTheNext) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 3}, {"Bert", 2}, {"Cleo", 3}});
  Open();
  zettest::MessageSpy& spy = Spy(frame_->GetHandle());
  EXPECT_EQ(frame_->FindNext(), -19);
  EXPECT_TRUE(TakeLog().empty());
  // The posted command opens the search dialog.
  CloseDialog("Suchen mit Bedingung", win::IDCANCEL);
  Settle();
  std::vector<zettest::SpiedMessage> commands;
  for (const auto& m : spy.Entries())
    if (m.message == win::WM_COMMAND) commands.push_back(m);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wParam, win::WPARAM(dataviews::kCmSearchCondition));
  EXPECT_TRUE(commands[0].posted);
  EXPECT_EQ(frame_->SearchByCondition("$MENGE = 3", 0, 0), 1);
  EXPECT_EQ(CurrentName(), "Anna");
  EXPECT_EQ(frame_->FindNext(), 1);
  EXPECT_EQ(CurrentName(), "Cleo");
  Answers().MessageBox(win::IDOK);
  EXPECT_EQ(frame_->FindNext(), -11);
  EXPECT_EQ(TakeLog(), Log{"Weitersuchen: Kein passender Datensatz gefunden."});
}

// The table read with no rights beside another program that holds it to
// write and leaves its index in the middle of a change: a search continued
// by that index, and a search by it for a key, cannot go on there. Their
// boxes say why (the engine's text that another program changes the
// table), never that no record was found: the records past the cut were
// not looked at.
TEST_F(FrameCommands, SearchesByAnIndexBesideAWriterThatCannotGoOnSayWhyNotNothingFound) {
  std::vector<std::pair<std::string, int>> rows;
  for (int i = 1; i <= 1000; ++i) rows.emplace_back("A" + std::to_string(10000 + i), i);
  dataviews_test::AppendArticles(relation_, rows);
  ASSERT_EQ(ZetRltnCreateIndex(relation_, "MENGE", "MENGE", 0, nullptr), 0);
  ZetRltnCloseAll();
  const std::filesystem::path dir = std::filesystem::path(path_).parent_path();
  dataviews_test::TIndexWriter writer({path_}, {dir / "MENGE.IND"});
  ASSERT_TRUE(writer.Holding());
  const int32_t relation = ZetRltnOpen(path_.c_str(), "", 0, 0);
  ASSERT_GT(relation, 0);
  Open(relation);
  ASSERT_TRUE(Source().SetAccess("MENGE.IND"));
  EXPECT_EQ(frame_->SearchByCondition("$MENGE < 3", 0, 0), 1);
  EXPECT_EQ(CurrentName(), "A10001");
  ASSERT_TRUE(writer.Change());
  const auto refused = [](const Log& log, const std::string& caption) {
    return log.size() == 1 && log[0].rfind(caption + ": ", 0) == 0 &&
           log[0].find("anderes Programm") != std::string::npos;
  };
  Answers().MessageBox(win::IDOK);
  EXPECT_EQ(frame_->FindNext(), -2);
  const Log next = TakeLog();
  EXPECT_TRUE(refused(next, "Weitersuchen")) << ::testing::PrintToString(next);
  // The index's item "Nach ..." (its place in the list of the table's
  // orders).
  char names[256] = "";
  Source().GetIndexNames(names, sizeof names - 1);
  const std::string list = std::string(",") + names;
  ASSERT_NE(list.find(",MENGE."), std::string::npos) << names;
  const int item = int(std::count(list.begin(), list.begin() + std::ptrdiff_t(list.find(",MENGE.")), ','));
  CloseDialog("Suchen", win::IDOK, [](win::HWND d) { win::SetDlgItemText(d, 201, "900"); });
  Answers().MessageBox(win::IDOK);
  Command(dataviews::kCmSearchIndex + item);
  const Log byIndex = TakeLog();
  EXPECT_TRUE(refused(byIndex, "Suchen \xFC" "ber Index ...")) << ::testing::PrintToString(byIndex);
}

TEST_F(FrameCommands, ReplaceReportsTheRecordsChanged) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 3}, {"Bert", 2}, {"Cleo", 3}});
  Open();
  Answers().MessageBox(win::IDOK);
  EXPECT_EQ(frame_->ReplaceFields("$MENGE = 3", "MENGE := 7"), 2);
  EXPECT_EQ(TakeLog(), Log{"Suchen und Ersetzen: Ersetzung in 2 Datens\xE4tzen vorgenommen."});
  // A success is news, not a warning.
  EXPECT_EQ(Answers().LastMessageBox().type & 0xF0u, win::MB_ICONINFORMATION);
  EXPECT_EQ(frame_->SearchByCondition("$MENGE = 7", 1, 2), 2);
}

// A rule that assigns nothing is refused in the expression error dialog and
// changes no record; a value longer than its field is cut to the field's
// width, and the count's box says how many values were cut.
TEST_F(FrameCommands, AReplaceSaysWhatItCouldNotDo) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 3}, {"Bert", 2}});
  Open();
  for (const char* selection : {"NAME", ""}) {
    CloseDialog("Suchen und Ersetzen", win::IDOK, [](win::HWND d) {
      EXPECT_EQ(win::GetDlgItemText(d, 200), "Feldvariable erwartet");
      EXPECT_EQ(win::GetDlgItemText(d, 202), "'Bonn'");
    });
    EXPECT_EQ(frame_->ReplaceFields(selection, "'Bonn'"), -7);
    EXPECT_TRUE(TakeLog().empty());
  }
  EXPECT_EQ(dataviews_test::NamesAndAmounts(relation_), (std::vector<std::string>{"Anna|3", "Bert|2"}));
  const std::string long97(97, 'x');
  Answers().MessageBox(win::IDOK);
  EXPECT_EQ(frame_->ReplaceFields("$MENGE = 3", ("NAME := '" + long97 + "'").c_str()), 1);
  EXPECT_EQ(TakeLog(), Log{"Suchen und Ersetzen: Ersetzung in 1 Datensatz vorgenommen.\n"
                           "1 Wert auf die Feldbreite gek\xFCrzt."});
  EXPECT_EQ(dataviews_test::NamesAndAmounts(relation_),
            (std::vector<std::string>{std::string(60, 'x') + "|3", "Bert|2"}));
}

// The record on view is shown with what the replace wrote into it, whether
// the window browses or holds its records for editing: a stale value shown
// would be written back by the next edit.
TEST_F(FrameCommands, AReplaceShowsTheNewValuesOfTheRecordOnView) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 3}, {"Bert", 2}});
  Open();
  const auto shown = [&] {
    forms::TMaskCtl* ctl = view_->CtlOfElement(form_->PageAt(0)->ElementAt(0));
    return ctl ? win::GetWindowText(ctl->GetHandle()) : std::string("(no control)");
  };
  view_->GotoRecord(dataviews::kGotoFirst);
  ASSERT_EQ(shown(), "Anna");
  Answers().MessageBox(win::IDOK);
  EXPECT_EQ(frame_->ReplaceFields("", "NAME := NAME + '1'"), 2);
  EXPECT_EQ(shown(), "Anna1") << "browsing";
  Command(dataviews::kCmModify);
  ASSERT_EQ(Source().GetMode(), dataviews::kEditing);
  Answers().MessageBox(win::IDOK);
  EXPECT_EQ(frame_->ReplaceFields("", "NAME := NAME + '2'"), 2);
  EXPECT_EQ(shown(), "Anna12") << "editing";
  EXPECT_EQ(dataviews_test::NamesAndAmounts(relation_), (std::vector<std::string>{"Anna12|3", "Bert12|2"}));
  EXPECT_EQ(TakeLog().size(), 2u);
}

// A refused replace says why: a rule with an unknown name shows the name in
// the expression error dialog; on a table opened for reading only the
// engine's refusal to write is shown, and no record changes.
TEST_F(FrameCommands, AReplaceWithAnUnknownNameShowsTheName) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 3}, {"Bert", 2}});
  Open();
  CloseDialog("Suchen und Ersetzen", win::IDOK, [](win::HWND d) {
    EXPECT_EQ(win::GetDlgItemText(d, 200), "Unbekannter Bezeichner: Ersetzt");
    EXPECT_EQ(win::GetDlgItemText(d, 202), "NAME := Ersetzt");
  });
  EXPECT_EQ(frame_->ReplaceFields("$MENGE = 3", "NAME := Ersetzt"), -7);
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(FrameCommands, AReplaceOnATableOpenedForReadingShowsTheRefusalToWrite) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 3}, {"Bert", 2}});
  ASSERT_EQ(ZetRltnClose(relation_), 0);
  relation_ = ZetRltnOpen(path_.c_str(), "", 0, 0);  // reading only
  ASSERT_GT(relation_, 0);
  Open();
  Answers().MessageBox(win::IDOK);
  EXPECT_EQ(frame_->ReplaceFields("$MENGE = 3", "NAME := 'Ersetzt'"), -30);
  const std::filesystem::path path(path_);
  EXPECT_EQ(TakeLog(), Log{"Suchen & Ersetzen: Kein Schreibrecht auf Datei: ARTIKEL.DAT " +
                           path.parent_path().string() + "/"});
  EXPECT_EQ(dataviews_test::NamesAndAmounts(relation_), (std::vector<std::string>{"Anna|3", "Bert|2"}));
}

// A replace that stops at a record it cannot write (its new key is in a
// unique index already) says so after the count of the records it changed;
// the records after it keep their values.
TEST_F(FrameCommands, AReplaceStoppedByADuplicateKeySaysWhy) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 3}, {"Bert", 3}, {"Cleo", 3}});
  ASSERT_EQ(ZetRltnCreateIndex(relation_, "NAMEN", "NAME", 1, nullptr), 0);
  Open();
  Answers().MessageBox(win::IDOK);
  Answers().MessageBox(win::IDOK);
  EXPECT_EQ(frame_->ReplaceFields("$MENGE = 3", "NAME := 'Gleich'"), 1);
  const Log log = TakeLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Suchen und Ersetzen: Ersetzung in 1 Datensatz vorgenommen.");
  EXPECT_EQ(log[1].rfind("Suchen & Ersetzen: Doppelter Eintrag", 0), 0u) << log[1];
  EXPECT_EQ(dataviews_test::NamesAndAmounts(relation_), (std::vector<std::string>{"Gleich|3", "Bert|3", "Cleo|3"}));
}

TEST_F(FrameCommands, AnIndexSearchMovesOnlyWhenTheKeyIsFound) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 1}, {"Bert", 2}, {"Cleo", 3}});
  Open();
  view_->GotoRecord(dataviews::kGotoFirst);
  // The unique index over NAME.
  char names[256] = "";
  Source().GetIndexNames(names, sizeof names - 1);
  std::string index;
  for (std::string rest = names; !rest.empty() && index.empty();) {
    const std::string name = rest.substr(0, rest.find(','));
    rest = rest.find(',') == std::string::npos ? "" : rest.substr(rest.find(',') + 1);
    char desc[256] = "";
    Source().GetIndexDesc(name.c_str(), desc, sizeof desc - 1, 0);
    if (std::string(desc).find("NAME") != std::string::npos) index = name;
  }
  ASSERT_FALSE(index.empty()) << names;
  EXPECT_TRUE(frame_->FindByIndex(index.c_str(), "Bert"));
  EXPECT_EQ(CurrentName(), "Bert");
  EXPECT_FALSE(frame_->FindByIndex(index.c_str(), "Zora"));
  EXPECT_EQ(CurrentName(), "Bert");
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(FrameCommands, TheRecordNumberDirectSearchAndIndexItemDialogsMoveToTheRecordAsked) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 1}, {"Bert", 2}, {"Cleo", 3}});
  ASSERT_EQ(ZetRltnCreateIndex(relation_, "NAMEN", "NAME", 0, nullptr), 0);
  Open();
  view_->GotoRecord(dataviews::kGotoFirst);
  CloseDialog("Satznummer suchen", win::IDOK, [](win::HWND d) {
    EXPECT_EQ(win::GetDlgItemText(d, 200), "1");
    win::SetDlgItemText(d, 200, "2");
  });
  Command(dataviews::kCmRecordNumber);
  EXPECT_EQ(CurrentName(), "Bert");
  // The direct search and the index's item "Nach ...": a key found moves,
  // one not found says so and leaves the record.
  const Log notFound = {"Suchen \xFC" "ber Index ...: Datensatz nicht gefunden."};
  const struct {
    const char* key;
    const char* current;
    Log log;
  } cases[] = {{"Cleo", "Cleo", {}}, {"Zora", "Cleo", notFound}, {"Anna", "Anna", {}}, {"Zzzz", "Anna", notFound}};
  char names[256] = "";
  Source().GetIndexNames(names, sizeof names - 1);
  const std::string list = std::string(",") + names;
  ASSERT_NE(list.find(",NAMEN."), std::string::npos) << names;
  const int item = int(std::count(list.begin(), list.begin() + std::ptrdiff_t(list.find(",NAMEN.")), ',')) - 1;
  for (const auto& c : cases) {
    CloseDialog("Suchen", win::IDOK, [&c](win::HWND d) { win::SetDlgItemText(d, 201, c.key); });
    if (!c.log.empty()) Answers().MessageBox(win::IDOK);
    Command(dataviews::kCmSearchIndex + item);
    EXPECT_EQ(CurrentName(), c.current) << c.key;
    EXPECT_EQ(TakeLog(), c.log) << c.key;
    CloseDialog("Direkte Suche", win::IDOK, [&c](win::HWND d) {
      // The user index over NAME.
      const win::HWND list = win::GetDlgItem(d, 201);
      const int count = int(win::SendMessage(list, win::LB_GETCOUNT));
      for (int i = 0; i < count; ++i) {
        char text[300] = "";
        win::SendMessage(list, win::LB_GETTEXT, win::WPARAM(i), reinterpret_cast<win::LPARAM>(text));
        if (std::string(text).find("NAMEN") != std::string::npos) win::SendMessage(list, win::LB_SETCURSEL, win::WPARAM(i));
      }
      win::SetDlgItemText(d, 202, c.key);
    });
    if (!c.log.empty()) Answers().MessageBox(win::IDOK);
    Command(dataviews::kCmSearchOther);
    EXPECT_EQ(CurrentName(), c.current) << c.key;
    EXPECT_EQ(TakeLog(), c.log) << c.key;
  }
  // Without a full-text index the full-text command only says so.
  Answers().MessageBox(win::IDOK);
  Command(dataviews::kCmFullText);
  EXPECT_EQ(TakeLog(), Log{"Suchen: Sie m\xFCssen zun\xE4" "chst einen Volltext-Index f\xFCr die Tabelle erstellen."});
}

// Both lists of orders take their tab stop, so a description and its index
// file stand in two columns instead of around a tab drawn as a glyph.
TEST_F(FrameCommands, TheOrderListsAlignDescriptionAndIndexAtTheirTabStop) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 1}});
  ASSERT_EQ(ZetRltnCreateIndex(relation_, "NAMEN", "NAME", 0, nullptr), 0);
  Open();
  const auto usesTabStops = [](win::HWND list) {
    return (win::GetWindowLongPtr(list, win::GWL_STYLE) & win::LBS_USETABSTOPS) != 0;
  };
  CloseDialog("Index ausw\xC3\xA4hlen", win::IDCANCEL, [&](win::HWND d) {
    const win::HWND list = win::GetDlgItem(d, 200);
    EXPECT_TRUE(usesTabStops(list));
    char first[300] = "";
    win::SendMessage(list, win::LB_GETTEXT, 0, reinterpret_cast<win::LPARAM>(first));
    EXPECT_STREQ(first, "Satznummer\tNummer");
    EXPECT_TRUE(Golden(d, "sort_order_10501"));
  });
  Command(dataviews::kCmSortOrderAsk);
  CloseDialog("Direkte Suche", win::IDCANCEL, [&](win::HWND d) { EXPECT_TRUE(usesTabStops(win::GetDlgItem(d, 201))); });
  Command(dataviews::kCmSearchOther);
}

TEST_F(FrameCommands, DeletingMarkedRecordsShowsProgressOnlyAboveAHundredMarks) {
  // Names are unique: every batch of rows has names of its own.
  int batch = 0;
  const auto rows = [&batch] {
    std::vector<std::pair<std::string, int>> made;
    for (int i = 0; i < 102; ++i) made.push_back({"N" + std::to_string(batch) + "-" + std::to_string(i), i});
    ++batch;
    return made;
  };
  dataviews_test::AppendArticles(relation_, rows());
  Open();
  const struct {
    int32_t marks;
    bool markedOnly;
    std::vector<std::string> journal;  // the probe before or after the return
  } cases[] = {{100, false, {"returned", "probe enabled QMK"}},
               {101, false, {"probe disabled Markierte Datens\xE4tze l\xF6schen", "returned"}},
               {100, true, {"returned", "probe enabled QMK"}}};
  int32_t left = 102;
  for (const auto& c : cases) {
    dataviews_test::AppendArticles(relation_, rows());
    left += 102;
    Source().UnmarkAll();
    MarkFirst(c.marks);
    if (c.markedOnly) view_->ShowMarkedOnly(true);
    top_->Journal.clear();
    win::PostMessage(top_->GetHandle(), kProbe, 0, 0);
    // Without asking; a second argument asks for transaction mode.
    EXPECT_EQ(frame_->DeleteMarked(false, true), 0) << c.marks;
    top_->Journal.push_back("returned");
    Settle();
    EXPECT_EQ(top_->Journal, c.journal) << c.marks;
    left -= c.marks;
    EXPECT_EQ(ZetRltnRecordCount(relation_), left) << c.marks;
    EXPECT_EQ(Marked(), 0);
    EXPECT_EQ(view_->IsMarkedOnly(), c.markedOnly);
    EXPECT_TRUE(win::IsWindowEnabled(top_->GetHandle()));
    view_->ShowMarkedOnly(false);
  }
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(FrameCommands, TheDeleteCommandAsksInItsDialogAndSaysWhenNothingIsMarked) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 1}, {"Bert", 2}, {"Cleo", 3}});
  Open();
  Answers().MessageBox(win::IDOK);
  EXPECT_EQ(frame_->DeleteMarked(true, false), -3);
  EXPECT_EQ(TakeLog(), Log{"Markierte Datens\xE4tze l\xF6schen: Es sind keine Datens\xE4tze markiert."});
  Mark({1, 3});
  const char* caption = "Markierte Datens\xC3\xA4tze l\xC3\xB6schen";
  CloseDialog(caption, win::IDCANCEL, [this](win::HWND d) {
    EXPECT_EQ(win::GetDlgItemText(d, 200), "Es sind 2 Datans\xE4tze markiert.\r\nWollen Sie wirklich alle l\xF6schen?");
    EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(d, 201)));
    EXPECT_EQ(win::SendDlgItemMessage(d, 201, win::BM_GETCHECK), 0);
    EXPECT_TRUE(Golden(d, "delmarked_10589"));
  });
  EXPECT_EQ(frame_->DeleteMarked(true, false), -1);
  EXPECT_EQ(ZetRltnRecordCount(relation_), 3);
  CloseDialog(caption, win::IDOK);
  Command(dataviews::kCmDeleteMarked);
  EXPECT_EQ(ZetRltnRecordCount(relation_), 1);
  EXPECT_TRUE(TakeLog().empty());
}

// The delete command is offered while records are marked, the marked ones
// shown alone among them, and only with the right to delete.
TEST_F(FrameCommands, TheDeleteCommandIsOfferedForEveryMarkedSet) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 1}, {"Bert", 2}, {"Cleo", 3}});
  Open();
  EXPECT_FALSE(Enabled(dataviews::kCmDeleteMarked));
  Mark({1, 3});
  EXPECT_TRUE(Enabled(dataviews::kCmDeleteMarked));
  view_->ShowMarkedOnly(true);
  ASSERT_EQ(Source().GetNumMarks(), 0);  // the marks are the order's now
  EXPECT_TRUE(Enabled(dataviews::kCmDeleteMarked));
  const uint16_t permissions = view_->GetPermissions();
  view_->SetPermissions(uint16_t(permissions & ~dataviews::kPermitDelete));
  EXPECT_FALSE(Enabled(dataviews::kCmDeleteMarked));
  view_->SetPermissions(permissions);
  view_->ShowMarkedOnly(false);
  EXPECT_TRUE(Enabled(dataviews::kCmDeleteMarked));
}

// The marked records are put in the order the sort dialog describes; the
// unmarked ones stay out of it.
TEST_F(FrameCommands, SortingMarkedRecordsOrdersThemByTheDescription) {
  dataviews_test::AppendArticles(relation_, {{"Cleo", 1}, {"Anna", 2}, {"Bert", 3}, {"Dora", 4}});
  Open();
  Mark({1, 2, 4});
  EXPECT_EQ(MarkedNames(), (std::vector<std::string>{"Cleo", "Anna", "Dora"}));
  CloseDialog("Markierte Datens\xC3\xA4tze sortieren", win::IDOK, [this](win::HWND d) {
    win::SetDlgItemText(d, 206, "NAME");
    ClickItem(d, 203);  // insert the component
  });
  Command(dataviews::kCmSortMarked);
  EXPECT_EQ(MarkedNames(), (std::vector<std::string>{"Anna", "Cleo", "Dora"}));
  EXPECT_TRUE(TakeLog().empty());
}

// The marked records shown, sorted by a description of the user's, walk in
// that order, and the status bar names it until the view changes.
TEST_F(FrameCommands, TheMarkedViewSortedNamesItsNewOrderInTheStatusBar) {
  dataviews_test::AppendArticles(relation_, {{"Cleo", 1}, {"Anna", 2}, {"Bert", 3}});
  Open();
  Mark({1, 2});
  view_->ShowMarkedOnly(true);
  EXPECT_EQ(top_->Status[4], "Datensatz-Nummer");
  CloseDialog("Markierte Datens\xC3\xA4tze sortieren", win::IDOK, [this](win::HWND d) {
    win::SetDlgItemText(d, 206, "NAME");
    ClickItem(d, 203);
  });
  Command(dataviews::kCmSortMarked);
  EXPECT_EQ(MarkedNames(), (std::vector<std::string>{"Anna", "Cleo"}));
  EXPECT_EQ(top_->Status[4], "NAME");
  view_->ShowMarkedOnly(false);
  EXPECT_EQ(top_->Status[4], "Datensatz-Nummer");
  EXPECT_TRUE(TakeLog().empty());
}

// A full-text search over a real index marks the records whose notes hold
// the word and, answered yes, shows only them; a word no note holds is
// reported.
TEST_F(FrameCommands, AFullTextSearchMarksTheRecordsOfARealIndex) {
  const int32_t documents = CreateDocuments({{"Anna", "rote Rosen im Garten"},
                                             {"Bert", "blaue Blumen"},
                                             {"Cleo", "Tulpen, rote und gelbe"}});
  Open(documents);
  char names[256] = {};
  ASSERT_GE(ZetRltnFullTextIndexGetIndexNames(documents, names, sizeof names - 1), 0);
  ASSERT_STREQ(names, "VOLLTEXT");
  const auto search = [&](const char* word) {
    CloseDialog("Suchen mit Suchbedingung", win::IDOK, [word](win::HWND d) {
      EXPECT_EQ(win::SendDlgItemMessage(d, 101, win::CB_GETCOUNT), 1);
      win::SetDlgItemText(d, 103, word);
    });
    Command(dataviews::kCmFullText);
  };
  Answers().MessageBox(win::IDYES);
  search("rote");
  EXPECT_EQ(TakeLog(), Log{"Suchen: 2 Datens\xE4tze gefunden. Nur die markierten anzeigen?"});
  EXPECT_TRUE(view_->IsMarkedOnly());
  EXPECT_EQ(Source().GetRecordCount(), 2);
  view_->ShowMarkedOnly(false);
  Source().UnmarkAll();
  Answers().MessageBox(win::IDOK);
  search("gruene");
  EXPECT_EQ(TakeLog(), Log{"Suchen: Kein passender Datensatz gefunden."});
  EXPECT_EQ(Source().GetNumMarks(), 0);
}

TEST_F(FrameCommands, MarkingDuplicatesCountsTheRepeatedKeys) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 1}, {"Bert", 2}});
  Open();
  // Record order has no repeated keys.
  Answers().MessageBox(win::IDOK);
  EXPECT_EQ(frame_->MarkDuplicates(), 0);
  EXPECT_EQ(TakeLog(), Log{"Doppelte Eintr\xE4ge markieren: Es wurden 0 doppelte Eintr\xE4ge gefunden."});
}

TEST_F(FrameCommands, TheStatisticsShowTheTableAndItsCurrentOrder) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 1}, {"Bert", 2}, {"Cleo", 3}});
  Open();
  Mark({2});
  const auto lines = dataviews::TableStatistics(Cursor());
  ASSERT_EQ(lines.size(), 13u);
  const std::vector<int> ids = {200, 201, 202, 203, 204, 205, 206, 210, 211, 212, 213, 215, 214};
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(lines[i].first, ids[i]);
  EXPECT_TRUE(std::filesystem::equivalent(lines[0].second, path_)) << lines[0].second;
  EXPECT_EQ(lines[1].second, "6");
  EXPECT_EQ(lines[2].second, "3");
  EXPECT_EQ(lines[3].second, "1");
  CloseDialog("Statistik", win::IDOK, [&](win::HWND d) {
    // The path's line (200) shortens a long path: TheStatisticsShortenALongPathInItsMiddle.
    for (const auto& [id, text] : lines)
      if (id != 200) { EXPECT_EQ(win::GetDlgItemText(d, id), text) << id; }
    win::SetDlgItemText(d, 200, "/tabellen/ARTIKEL.DAT");  // the same picture wherever the test runs
    EXPECT_TRUE(Golden(d, "statistics_10502"));
  });
  Command(dataviews::kCmStatistics);
}

// A path wider than its line keeps its start and the file's whole name,
// with "..." between them, instead of being cut at the line's edge.
TEST_F(FrameCommands, TheStatisticsShortenALongPathInItsMiddle) {
  std::string path;
  const std::filesystem::path folder =
      std::filesystem::path(TempDir()) / "Abteilung_Vertrieb_Nord" / "Kundenverwaltung_und_Auftraege" / "Archiv_2026";
  const int32_t relation = dataviews_test::CreateArticleTable(folder, path);
  ASSERT_GT(relation, 0);
  Open(relation);
  const std::string whole = dataviews::TableStatistics(Cursor())[0].second;
  const std::string name = whole.substr(whole.find_last_of('/'));
  CloseDialog("Statistik", win::IDOK, [&](win::HWND d) {
    const std::string shown = win::GetDlgItemText(d, 200);
    EXPECT_LT(shown.size(), whole.size()) << shown;
    const size_t dots = shown.find("...");
    ASSERT_NE(dots, std::string::npos) << shown;
    EXPECT_GT(dots, 0u) << shown;
    EXPECT_EQ(whole.substr(0, dots), shown.substr(0, dots));
    EXPECT_EQ(shown.substr(dots + 3), name);
  });
  Command(dataviews::kCmStatistics);
}

TEST_F(FrameCommands, CopiedFieldContentsEndInCrLfAndStopAtFiveHundredCharacters) {
  const std::string long499(499, 'x');
  const struct {
    std::vector<std::string> texts;
    std::string clipboard;
  } cases[] = {{{"Anna", "3"}, "Anna\r\n3\r\n"},
               {{long499}, long499 + "\r"},
               {{std::string(498, 'y')}, std::string(498, 'y') + "\r\n"},
               {{long499, "z"}, long499 + "\r"},
               {{}, ""}};
  for (const auto& c : cases) EXPECT_EQ(dataviews::ClipboardFieldText(c.texts), c.clipboard);

  dataviews_test::AppendArticles(relation_, {{"Anna", 3}});
  Open();
  view_->GotoRecord(dataviews::kGotoFirst);
  CloseDialog("Feldinhalte kopieren", win::IDOK, [](win::HWND d) {
    const win::HWND list = win::GetDlgItem(d, 200);
    // NAME, MENGE and PREIS can be copied; NAME is selected first.
    EXPECT_EQ(win::SendMessage(list, win::LB_GETCOUNT), 3);
    EXPECT_GT(win::SendMessage(list, win::LB_GETSEL, 0), 0);
    win::SendMessage(list, win::LB_SETSEL, 1, 1);
  });
  Command(dataviews::kCmCopyFields);
  std::string text;
  ASSERT_TRUE(platform::ClipboardGetText(text));
  EXPECT_EQ(text, "Anna\r\n3\r\n");
}

TEST_F(FrameCommands, ATableFileExportEndsInDatAndNeverOverwritesItsOwnTable) {
  const struct {
    const char* name;
    const char* file;
    bool changed;
  } names[] = {{"OUT", "OUT.DAT", false},       {"OUT.TXT", "OUT.DAT", true},   {"out.dat", "out.dat", false},
               {"dir.x/OUT", "dir.x/OUT.DAT", false}, {"A.B.TXT", "A.B.DAT", true}};
  for (const auto& n : names) {
    bool changed = false;
    EXPECT_EQ(dataviews::ExportTableFileName(n.name, changed), n.file) << n.name;
    EXPECT_EQ(changed, n.changed) << n.name;
  }

  dataviews_test::AppendArticles(relation_, {{"Anna", 1}, {"Bert", 2}});
  Open();
  char table[45] = "";
  Source().GetRelationName(table, sizeof table - 1, 1);
  const std::string caption = "Export aus Tabelle " + std::string(table);
  const auto exportTo = [&](const std::string& file) {
    CloseDialog(caption.c_str(), win::IDOK,
                [file](win::HWND d) { win::SetDlgItemText(d, 230, file.c_str()); });
    return frame_->ExportRecords();
  };
  // Onto its own data file: refused before anything is deleted.
  Answers().MessageBox(win::IDOK);
  EXPECT_FALSE(exportTo(path_));
  EXPECT_EQ(TakeLog(), Log{"Export: Die Tabelle kann nicht in sich selbst exportiert werden."});
  EXPECT_EQ(ZetRltnRecordCount(relation_), 2);
  // A text extension becomes .DAT after the message.
  const std::string out = TempDir() + "/OUT";
  Answers().MessageBox(win::IDOK);
  EXPECT_TRUE(exportTo(out + ".TXT"));
  EXPECT_EQ(TakeLog(), Log{"Import/Export: Dateiendung wird zu 'DAT' ge\xE4ndert."});
  EXPECT_TRUE(std::filesystem::exists(out + ".DAT"));
  EXPECT_FALSE(std::filesystem::exists(out + ".TXT"));
  // An existing file: declined, nothing happens and nothing more is said.
  Answers().MessageBox(win::IDCANCEL);
  EXPECT_FALSE(exportTo(out + ".DAT"));
  EXPECT_EQ(TakeLog(), Log{"Export: Datei existiert schon, \xFC" "berschreiben?"});
}

// An export whose condition does not compile writes nothing and says why
// in the expression error dialog; it is never taken for a success.
TEST_F(FrameCommands, AnExportWithAConditionThatDoesNotCompileShowsTheError) {
  dataviews_test::AppendArticles(relation_, {{"Anna", 1}, {"Bert", 2}});
  Open();
  char table[45] = "";
  Source().GetRelationName(table, sizeof table - 1, 1);
  const std::string out = TempDir() + "/AUS.TXT", caption = "Export aus Tabelle " + std::string(table);
  CloseDialog(caption.c_str(), win::IDOK, [out](win::HWND d) {
    win::SendMessage(win::GetDlgItem(d, 241), win::BM_CLICK);  // "Textdatei (*.TXT)"
    win::SetDlgItemText(d, 230, out.c_str());
    win::SetDlgItemText(d, 220, "$MENGE = = 2");
  });
  std::string shown;
  CloseDialog("Fehler beim Import/Export", win::IDOK,
              [&shown](win::HWND d) { shown = win::GetDlgItemText(d, 200); });
  EXPECT_FALSE(frame_->ExportRecords());
  EXPECT_EQ(shown, "Illegales Zeichen");
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_FALSE(std::filesystem::exists(out));
}

// With exactly one related table the linked-view command opens it at once,
// in table view, without the list.
TEST_F(FrameCommands, TheOnlyRelatedTableIsTakenWithoutAList) {
  // POSTEN links its records to ARTIKEL.
  const std::string posten = TempDir() + "/table/POSTEN.DAT";
  ASSERT_EQ(ZetRltnCreate(posten.c_str(), "", 0, 2, 2,
                          [](int32_t field, ZetFieldDef* def, uint32_t) {
                            std::strcpy(def->name, field == 1 ? "TEXT" : "ARTIKEL");
                            std::strcpy(def->second, field == 1 ? "" : "ARTIKEL");
                            def->type = field == 1 ? 1 : 10;
                            def->parameter = field == 1 ? 20 : 0;
                          },
                          0, 0),
            0);
  ASSERT_GT(ZetRltnOpen(posten.c_str(), "", 0, 15), 0);
  ASSERT_EQ(ZetBuildRelations(nullptr), 0);
  Open();
  char name[45] = "";
  EXPECT_TRUE(frame_->ChooseLinkedTable(name, sizeof name, false));
  EXPECT_STREQ(name, "POSTEN");
  top_->Journal.clear();
  Command(dataviews::kCmViewLinked);
  EXPECT_EQ(top_->Journal, Log{"link 5 POSTEN view 2"});
  EXPECT_TRUE(TakeLog().empty());
}

// New linked records go into a table that takes them: the relation table a
// relation field keeps (its entries made only through the field) is no
// choice for them, so KUNDEN's one linked table, POSTEN, is taken at once;
// the related tables to view still list the relation table, under its file
// name (and ARTIKEL, related through it).
TEST_F(FrameCommands, NewLinkedRecordsAreNeverOfferedARelationTable) {
  struct TField {
    const char* name;
    uint16_t type, parameter;
    const char* second;
  };
  const auto create = [this](const char* file, std::vector<TField> fields) {
    static std::vector<TField> rows;
    rows = std::move(fields);
    const std::string path = TempDir() + "/table/" + file;
    EXPECT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, int32_t(rows.size()),
                            [](int32_t field, ZetFieldDef* def, uint32_t) {
                              const TField& row = rows[size_t(field - 1)];
                              std::strcpy(def->name, row.name);
                              std::strcpy(def->second, row.second);
                              def->type = row.type;
                              def->parameter = row.parameter;
                            },
                            0, 0),
              0);
    const int32_t relation = ZetRltnOpen(path.c_str(), "", 0, 15);
    EXPECT_GT(relation, 0);
    return relation;
  };
  // Customers by their automatic number, with a relation field into
  // ARTIKEL; items linked to a customer, indexed by that link.
  const int32_t customers =
      create("KUNDEN.DAT", {{"NR", 9, 1, "NR"}, {"NAME", 1, 20, ""}, {"INTERESSEN", 12, 0, "ARTIKEL"}});
  const int32_t items = create("POSTEN.DAT", {{"TEXT", 1, 20, ""}, {"KUNDE", 10, 0, "KUNDEN"}});
  ASSERT_EQ(ZetRltnCreateIndex(items, "KUNDE", "$2", 0, nullptr), 0);
  ASSERT_EQ(ZetBuildRelations(nullptr), 0);
  Open(customers);
  char name[45] = "";
  EXPECT_TRUE(frame_->ChooseLinkedTable(name, sizeof name, true));
  EXPECT_STREQ(name, "POSTEN");
  Command(dataviews::kCmAppendLinked);
  EXPECT_EQ(top_->Journal, Log{"link 6 POSTEN view 0"});

  std::vector<std::string> listed;
  CloseDialog("Verkn\xC3\xBCpfte Tabelle ausw\xC3\xA4hlen", win::IDCANCEL, [&](win::HWND d) {
    const win::HWND list = win::GetDlgItem(d, 101);
    for (int i = 0; i < int(win::SendMessage(list, win::LB_GETCOUNT)); ++i) {
      char text[64] = "";
      win::SendMessage(list, win::LB_GETTEXT, win::WPARAM(i), reinterpret_cast<win::LPARAM>(text));
      listed.push_back(text);
    }
  });
  EXPECT_FALSE(frame_->ChooseLinkedTable(name, sizeof name, false));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (Log{"ARTIKEL", "INTERESSEN.REL", "POSTEN"}));
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(FrameCommands, WithoutRelatedTablesTheLinkedTableChoiceSaysSo) {
  Open();
  char name[8] = "alt";
  Answers().MessageBox(win::IDOK);
  EXPECT_FALSE(frame_->ChooseLinkedTable(name, sizeof name, false));
  EXPECT_STREQ(name, "");
  EXPECT_EQ(TakeLog(), Log{"Verkn\xFCpfte Tabellen: Keine geeigneten Tabellen gefunden."});
}

}  // namespace
