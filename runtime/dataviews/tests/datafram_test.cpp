// The data frame and the data MDI child over a real table (ARTIKEL) with a
// small form, inside a main frame whose client records what the children
// tell it and whose window records the macro texts it is handed.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/engassert.h"
#include "platform/clipboard.h"
#include "platform/framework/application.h"
#include "platform/serial.h"
#include "platform/testing/ui.h"
#include "platform/win/accel.h"
#include "platform/win/menubar.h"
#include "platform/win/scrollinfo.h"
#include "runtime/data/browfmt.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/data/zetstream.h"
#include "runtime/dataviews/datamdi.h"
#include "runtime/dataviews/maskbrow.h"
#include "runtime/dataviews/maskdlg.h"
#include "runtime/forms/maskconn.h"
#include "runtime/forms/maskctledit.h"
#include "runtime/forms/maskctllink.h"
#include "runtime/forms/maskctlmemo.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/maskmemo.h"
#include "runtime/forms/zetmask.h"
#include "runtime/toolkit/kxmdiframe.h"
#include "runtime/toolkit/kxstring.h"

namespace {

using dataviews::TDataFrame;
using dataviews::TDataMdiFrame;
using kxobject::TRect;

// The main window: it records the macro texts handed to it with their flag.
class TMainFrame : public kxmdi::TKxMdiFrame {
 public:
  TMainFrame() : kxmdi::TKxMdiFrame("QMK", platform::ResId()) {
    Attr.X = 0, Attr.Y = 0, Attr.W = 640, Attr.H = 480;
    Attr.Style |= win::WS_VISIBLE;
  }
  win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override {
    if (msg == dataviews::kMsgExecMacroText) {
      Macros.push_back(std::to_string(wParam) + " " +
                       reinterpret_cast<const dataviews::TMacroRequest*>(lParam)->Text);
      return Handled;
    }
    if (msg == dataviews::kMsgLinkRequest && wParam == dataviews::kLinkRequestEntry) {
      const auto* entry = reinterpret_cast<const forms::TAdlEntry*>(lParam);
      const auto* linked = dynamic_cast<const forms::TAdlLinkedView*>(entry);
      Links.push_back(std::to_string(entry->GetKind()) + " " + entry->GetRelationName() + " " +
                      entry->GetFormName() + " \"" + entry->GetPrompt() + "\" view " +
                      (linked ? std::to_string(linked->GetView()) : "-"));
      return LinkAnswer;
    }
    return kxmdi::TKxMdiFrame::WindowProc(msg, wParam, lParam);
  }
  std::vector<std::string> Macros, Links;
  win::LRESULT Handled = 1, LinkAnswer = 0;
};

// The client: it records 0x7EE (the child's kind and whether its window was
// enabled when it told).
class TRecordingClient : public kxmdi::TKxMdiClient {
 public:
  using kxmdi::TKxMdiClient::TKxMdiClient;
  win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override {
    if (msg == dataviews::kMsgChildEnabled)
      Notices.push_back(std::to_string(wParam) + (win::IsWindowEnabled(win::HWND{uint32_t(lParam)}) ? " on" : " off"));
    return kxmdi::TKxMdiClient::WindowProc(msg, wParam, lParam);
  }
  std::vector<std::string> Notices;
};

std::vector<std::string> closedTopics;
void RecordTopic(const char* topic) { closedTopics.push_back(topic); }

// A data window's source whose steps a test can cut short.
using TCutSource = dataviews_test::TCutShortSteps<dataviews::TZetDataSource>;

class DataFrameTest : public zettest::UiTest {
 protected:
  void SetUp() override {
    zettest::UiTest::SetUp();
    const std::filesystem::path dir = std::filesystem::path(TempDir()) / "table";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "ARTIKEL.DAT").string();
    ASSERT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, 6, dataviews_test::ArticleFields, 0, 0), 0);
    relation_ = ZetRltnOpen(path.c_str(), "", 0, 15);
    ASSERT_GT(relation_, 0);
    app_ = std::make_unique<fw::TApplication>("QMK");
    auto main = std::make_unique<TMainFrame>();
    main_ = main.get();
    client_ = new TRecordingClient(main_);
    app_->SetMainWindow(std::move(main));
    ASSERT_TRUE(main_->Create());
    closedTopics.clear();
    dataviews::SetDdeTopicCloser(RecordTopic);
  }
  void TearDown() override {
    dataviews::SetDdeTopicCloser(nullptr);
    app_.reset();
    ZetRltnCloseAll();
    zettest::UiTest::TearDown();
  }
  void AddArticles(const std::vector<std::pair<std::string, int>>& rows) {
    dataviews_test::AppendArticles(relation_, rows);
  }
  // A data window over a form of `pages` pages (fields NAME and MENGE on
  // each), made in the client.
  TDataMdiFrame& Open(int32_t pages = 1, uint32_t options = 0xFFFF, bool tabs = false) {
    auto* source = new TCutSource(relation_);
    form_ = new forms::TZetMask(pages, source);
    form_->SetPageTabs(tabs);
    for (int32_t p = 0; p < pages; ++p) {
      forms::TMaskPage* page = form_->PageAt(p);
      page->SetCaption(("Seite " + std::to_string(p + 1)).c_str());
      page->InsertElement(-1, new forms::TInputField(nullptr, 0, forms::dtText, TRect{40, 40, 600, 100}, "NAME"));
      page->InsertElement(-1,
                          new forms::TInputField(nullptr, 0, forms::dtInteger, TRect{40, 140, 300, 200}, "MENGE"));
    }
    return OpenForm(form_, options);
  }
  // A data window over the form (whose source it takes over), made in the
  // client.
  TDataMdiFrame& OpenForm(forms::TZetMask* form, uint32_t options = 0xFFFF) {
    form_ = form;
    view_ = new dataviews::TMaskDlg(nullptr, "MASK_TEMPLATE", "Artikel", form_, true);
    view_->SetName("ARTIKEL");
    frame_ = new TDataFrame(nullptr, view_);
    frame_->SetOptions(options);
    auto* child = new TDataMdiFrame(client_, "Artikel", "ARTIKEL", 2, frame_);
    EXPECT_TRUE(client_->AddChild(child));
    frame_->Activate();
    return *child;
  }
  dataviews::TDataSource& Source() { return *frame_->GetDataSource(); }
  // A data window over a form of the name field and, below it, the memo
  // (shown in place); the memo's element.
  forms::TMaskElement* OpenWithMemo() {
    auto* form = new forms::TZetMask(1, new dataviews::TZetDataSource(relation_));
    auto* memo = new forms::TMemoField(nullptr, TRect{40, 140, 600, 400}, "NOTIZ");
    memo->SetKind(0);
    form->PageAt(0)->InsertElement(-1,
                                   new forms::TInputField(nullptr, 0, forms::dtText, TRect{40, 40, 600, 100}, "NAME"));
    form->PageAt(0)->InsertElement(-1, memo);
    OpenForm(form);
    Settle();
    return memo;
  }
  // The main window translates the keys of the data window's menu.
  void UseDataWindowKeys() {
    keys_.SetHandle(win::LoadAcceleratorsA(25009), true);
    ASSERT_TRUE(keys_.GetHandle());
    main_->HAccel = keys_.GetHandle();
  }
  static void CtrlKey(win::UINT vk) {
    win::InjectKey(win::VK_CONTROL, true);
    win::InjectKey(vk, true);
    win::InjectKey(vk, false);
    win::InjectKey(win::VK_CONTROL, false);
  }
  // Articles "A" and "B" in a data window in edit mode, the text typed over
  // the first record's name (not written yet); the window's handle.
  win::HWND OpenTypingInTheFirstField(const char* text) {
    AddArticles({{"A", 1}, {"B", 2}});
    const win::HWND hwnd = Open().GetHandle();
    forms::TMaskElement* name = form_->PageAt(0)->ElementAt(0);
    forms::TMaskCtl* edit = view_->CtlOfElement(name);
    EXPECT_NE(edit, nullptr);
    EXPECT_TRUE(view_->SetEditMode(true));
    EXPECT_TRUE(view_->SetCurrentCtl(0, name));
    if (edit) win::SendMessage(edit->GetHandle(), win::EM_SETSEL, 0, -1);
    Type(text);
    return hwnd;
  }
  // Runs the entry modally; the step runs inside the run.
  int32_t Run(uint16_t kind, std::function<void()> step, bool inChild = false, const char* prompt = nullptr) {
    forms::TAdlEntry entry(kind, "ARTIKEL", "", &Source());
    if (prompt) entry.SetExtraText(prompt);
    When([] { return true; }, std::move(step), "inside the run");
    return inChild ? frame_->RunEntry(&entry) : frame_->ShowEntry(&entry);
  }

  int32_t relation_ = 0;
  std::unique_ptr<fw::TApplication> app_;
  TMainFrame* main_ = nullptr;
  TRecordingClient* client_ = nullptr;
  forms::TZetMask* form_ = nullptr;
  dataviews::TMaskDlg* view_ = nullptr;
  TDataFrame* frame_ = nullptr;
  win::TAccTable keys_;
};

TEST_F(DataFrameTest, ADdeCommandStringReachesTheMainWindowWithoutBrackets) {
  Open();
  const struct {
    const char* command;
    const char* arrives;
  } cases[] = {{"[A][B]", "3 A;B;"}, {"[Rechne(\"[x]\")]", "3 Rechne(\"x;\");"}, {"ohne", "3 ohne"}, {"", "3 "}};
  for (const auto& c : cases) {
    main_->Macros.clear();
    EXPECT_TRUE(frame_->DdeExecute(c.command)) << c.command;
    EXPECT_EQ(main_->Macros, std::vector<std::string>{c.arrives}) << c.command;
  }
  main_->Handled = 0;
  EXPECT_FALSE(frame_->DdeExecute("[A]"));
}

TEST_F(DataFrameTest, TheLastDdeConversationEndsTheTopicAndNoneIsBelowZero) {
  Open();
  frame_->ChangeDdeConvCount(true);
  frame_->ChangeDdeConvCount(true);
  frame_->ChangeDdeConvCount(false);
  EXPECT_TRUE(closedTopics.empty());
  frame_->ChangeDdeConvCount(false);
  EXPECT_EQ(closedTopics, std::vector<std::string>{"ARTIKEL"});
  EXPECT_THROW(frame_->ChangeDdeConvCount(false), EAssertion);
  EXPECT_EQ(frame_->GetDdeConvCount(), 0);
  // The frame's end ends its conversations too.
  closedTopics.clear();
  delete client_->GetActiveChild();
  EXPECT_EQ(closedTopics, std::vector<std::string>{"ARTIKEL"});
}

TEST_F(DataFrameTest, AModalRunRefusesToCloseAndAnswersByItsEntryKind) {
  AddArticles({{"A", 1}, {"B", 2}, {"C", 3}});
  Open();
  // Record 2 gets a higher automatic number than its record number.
  const int32_t cursor = Source().GetTableHandle();
  ZetTableSetRecNo(cursor, 1);
  ZetTableDeleteRecord(cursor);
  AddArticles({{"D", 4}});
  view_->GotoRecord(dataviews::kGotoLast);
  const int32_t recNo = ZetTableGetRecNo(cursor), autoNo = ZetTableGetAutoNo(cursor);
  ASSERT_NE(recNo, autoNo);
  const struct {
    uint16_t kind;
    int32_t result;  // after OK
  } cases[] = {{1, autoNo}, {2, 1}, {3, autoNo}, {4, autoNo}, {5, 1},       {6, 1},
               {7, 1},      {8, 1}, {9, recNo},  {10, recNo}, {11, 1},      {12, autoNo}};
  for (const auto& c : cases)
    for (bool ok : {true, false}) {
      bool refused = false;
      // A marking run confirmed with OK ends on the first record.
      view_->GotoRecord(dataviews::kGotoLast);
      const int32_t result = Run(c.kind, [&] {
        Answers().MessageBox(win::IDOK);
        refused = !frame_->CanClose();
        EXPECT_EQ(frame_->GetEntryKind(), c.kind);
        EXPECT_TRUE(frame_->CloseFrame(ok));
      });
      EXPECT_TRUE(refused) << c.kind;
      EXPECT_EQ(result, ok ? c.result : 0) << c.kind << " " << ok;
      EXPECT_EQ(frame_->GetEntryKind(), dataviews::kEntryNone);
    }
  ASSERT_FALSE(Answers().Log().empty());
  EXPECT_EQ(Answers().Log().back(),
            "QMK: Schlie\xDF" "en Sie modale Formulare bitte mit den daf\xFCr vorgesehen Schaltern.");
  const size_t asked = Answers().Log().size();
  EXPECT_TRUE(frame_->CanClose());
  EXPECT_EQ(Answers().Log().size(), asked);
}

TEST_F(DataFrameTest, ARunShowsTheButtonsOfItsKindAndAPendingRecordThatFailsKeepsItGoing) {
  AddArticles({{"A", 1}});
  Open();
  const struct {
    uint16_t kind;
    std::vector<int> buttons;
  } cases[] = {{1, {108, 2, 109}}, {6, {1}}, {10, {1, 2}}, {11, {1, 2}}};
  for (const auto& c : cases) {
    std::vector<int> shown;
    Run(c.kind, [&] {
      for (int i = 0; i < 3; ++i)
        if (fw::TWindow* b = frame_->GetButton(i)) shown.push_back(b->Attr.Id);
      EXPECT_NE(frame_->GetComment(), nullptr) << c.kind;  // a program's run (11) shows too
      frame_->CloseFrame(false);
    });
    EXPECT_EQ(shown, c.buttons) << c.kind;
    EXPECT_EQ(frame_->GetComment(), nullptr);
  }
  // A new record that duplicates a key cannot be written: OK keeps the run.
  int32_t result = Run(3, [&] {
    view_->NewRecord(nullptr);
    char message[256];
    Source().SetFieldText("NAME", "A", message, sizeof message - 1);
    view_->SetModified();
    Answers().MessageBox(win::IDOK);
    EXPECT_FALSE(frame_->CloseFrame(true));
    EXPECT_EQ(frame_->GetEntryKind(), 3);
    EXPECT_TRUE(frame_->CloseFrame(false));
  });
  EXPECT_EQ(result, 0);
}

TEST_F(DataFrameTest, FiveIndexesGiveFiveSearchItemsAndASixthAddsAndere) {
  Open();
  char names[256] = "";
  ZetRltnGetIndexNames(relation_, names, sizeof names);
  int count = *names ? 1 + int(std::count(names, names + std::strlen(names), ',')) : 0;
  const win::HMENU bar = win::CreateMenu(), search = win::CreatePopupMenu();
  win::AppendMenuA(search, win::MF_STRING, dataviews::kCmSearchOther, "&Andere...");
  win::AppendMenuA(search, win::MF_STRING, dataviews::kCmSearchCondition, "Mit &Bedingung...");
  win::AppendMenuA(bar, win::MF_POPUP, search.id, "&Suchen");
  for (const int wanted : {5, 6}) {
    for (; count < wanted; ++count) {
      const std::string name = "IDX" + std::to_string(count);
      ASSERT_GE(ZetRltnCreateIndex(relation_, name.c_str(), count % 2 ? "MENGE" : "NAME", 0, nullptr), 0);
    }
    // Every activation builds the items again; the second build replaces
    // the first one's items instead of adding to them.
    frame_->BuildIndexItems(bar);
    frame_->BuildIndexItems(bar);
    std::vector<std::string> items;
    for (int i = 0; i < win::GetMenuItemCount(search); ++i) {
      char text[256];
      win::GetMenuStringA(search, win::UINT(i), text, sizeof text, win::MF_BYPOSITION);
      items.push_back(std::to_string(win::GetMenuItemID(search, i)) + " " + text);
    }
    ASSERT_EQ(items.size(), size_t(wanted + 1)) << wanted;
    // One item per index, in the order of the relation's list.
    ZetRltnGetIndexNames(relation_, names, sizeof names);
    std::istringstream list(names);
    std::string name;
    for (int i = 0; i < 5 && std::getline(list, name, ','); ++i) {
      char description[256] = "";
      const bool unique = ZetRltnGetIndexDesc(relation_, name.c_str(), description, sizeof description - 1, 0) == 1;
      EXPECT_EQ(items[size_t(i)], std::to_string(dataviews::kCmSearchIndex + i) + " Nach " + description +
                                      (unique ? " (E)" : "") + "...");
    }
    // The identifier index and the first own one both go by NAME; the
    // unique one says so.
    EXPECT_EQ(items[1], "10561 Nach NAME (E)...");
    EXPECT_EQ(items[2], "10562 Nach NAME...");
    if (wanted == 6) { EXPECT_EQ(items[5], "10521 &Andere..."); }
    EXPECT_EQ(items.back(), "10522 Mit &Bedingung...");
  }
  win::DestroyMenu(bar);
}

TEST_F(DataFrameTest, TheDataWindowGreysCloseWithoutOption40) {
  for (const uint32_t options : {0xFFFFu, 0xFFBFu}) {
    TDataMdiFrame& child = Open(1, options);
    const bool greyed = win::GetMenuState(win::GetSystemMenu(child.GetHandle(), false), win::UINT(win::SC_CLOSE),
                                          win::MF_BYCOMMAND) & win::MF_GRAYED;
    EXPECT_EQ(greyed, !(options & dataviews::kFrameMayClose)) << options;
    // The system menu's Close (and Ctrl+F4) closes only a window that may.
    const win::HWND hwnd = child.GetHandle();
    win::SendMessage(hwnd, win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
    EXPECT_EQ(win::IsWindow(hwnd), greyed) << options;
    if (greyed) delete &child;
  }
}

TEST_F(DataFrameTest, DisablesCountAndAModalRunLendsADisabledChildItsUse) {
  TDataMdiFrame& child = Open();
  const win::HWND hwnd = child.GetHandle();
  const struct {
    std::string steps;  // 0: disable, 1: enable (0x55B's wParam)
    bool enabled;
  } cases[] = {{"001", false}, {"0011", true}, {"10", true}, {"0", false}, {"01", true}};
  for (const auto& c : cases) {
    client_->Notices.clear();
    for (char s : c.steps) win::SendMessage(hwnd, dataviews::kMsgEnableChild, win::WPARAM(s - '0'), 0);
    EXPECT_EQ(win::IsWindowEnabled(hwnd), c.enabled) << c.steps;
    EXPECT_EQ(client_->Notices.size(), c.steps.size());
    while (child.DisableCount > 0) child.EnableWindowCounted(true);
    while (child.DisableCount < 0) child.EnableWindowCounted(false);
  }
  EXPECT_EQ(client_->Notices.back(), "2 on");
  // A preview disabled every child: the run makes this one usable, and it is
  // disabled again afterwards.
  client_->EnableChildren(false);
  bool usable = false;
  Run(9, [&] {
    usable = win::IsWindowEnabled(hwnd);
    frame_->CloseFrame(true);
  }, true);
  EXPECT_TRUE(usable);
  EXPECT_FALSE(win::IsWindowEnabled(hwnd));
  client_->EnableChildren(true);
  EXPECT_TRUE(win::IsWindowEnabled(hwnd));
  // An enabled child stays enabled around a run.
  Run(9, [&] { frame_->CloseFrame(true); }, true);
  EXPECT_TRUE(win::IsWindowEnabled(hwnd));
}

TEST_F(DataFrameTest, HelpForAFormWindowIsItsElementsContextAndStatusTextsReachTheChild) {
  TDataMdiFrame& child = Open();
  frame_->SetStateWord(50003);
  EXPECT_EQ(child.GetHelpContext(), 50003);
  EXPECT_EQ(main_->GetHelpContext(), 50003);
  // The record view's status texts pass the frame on to the child.
  zettest::MessageSpy& spy = Spy(child.GetHandle());
  win::SendMessage(frame_->GetHandle(), dataviews::kMsgStatusText, 2, reinterpret_cast<win::LPARAM>("1/2"));
  EXPECT_EQ(spy.Messages({dataviews::kMsgStatusText}), std::vector<win::UINT>{dataviews::kMsgStatusText});
}

TEST_F(DataFrameTest, OutsideARunOkClosesTheWindowAndCancelShutsItDown) {
  for (const bool viaView : {false, true})
    for (const bool ok : {true, false}) {
      TDataMdiFrame& child = Open();
      const win::HWND hwnd = child.GetHandle();
      // Directly, or as the record view's OK or Cancel of a view that does
      // not run modally.
      if (viaView) { EXPECT_EQ(win::SendMessage(frame_->GetHandle(), dataviews::kMsgViewClosed, ok, 0), 0); }
      else EXPECT_TRUE(frame_->CloseFrame(ok));
      EXPECT_FALSE(win::IsWindow(hwnd)) << ok;
      delete &child;
    }
}

TEST_F(DataFrameTest, AChangeOfFormWritesThePendingRecordFirstAndRebuildsTheTabs) {
  AddArticles({{"A", 1}});
  Open(2, 0xFFFF, true);
  ASSERT_NE(frame_->GetTabBar(), nullptr);
  // A pending record that cannot be written keeps the old form.
  view_->NewRecord(nullptr);
  char message[256];
  Source().SetFieldText("NAME", "A", message, sizeof message - 1);
  view_->SetModified();
  auto* other = new forms::TZetMask(1, &Source());
  Answers().MessageBox(win::IDOK);
  EXPECT_FALSE(frame_->ChangeForm(other, true));
  EXPECT_EQ(view_->GetMask(), form_);
  view_->WriteRecord(false);
  EXPECT_TRUE(frame_->ChangeForm(other, true));
  EXPECT_EQ(view_->GetMask(), other);
  EXPECT_EQ(frame_->GetTabBar(), nullptr);  // one page: no tabs
  EXPECT_TRUE(view_->IsActive());
}

TEST_F(DataFrameTest, CommandsFollowTheirEnablersAndSwitchModes) {
  AddArticles({{"A", 1}, {"B", 2}});
  Open(3);
  auto enabled = [&](int id) {
    fw::TCommandEnabler ce(id);
    frame_->RouteCommandEnable(ce);
    return std::to_string(ce.Enabled()) + std::to_string(ce.Check());
  };
  view_->SetPermissions(dataviews::kPermitNavigate);
  EXPECT_EQ(enabled(dataviews::kCmNewRecords), "00");
  EXPECT_EQ(enabled(dataviews::kCmModify), "00");
  EXPECT_EQ(enabled(dataviews::kCmDuplicate), "00");
  EXPECT_EQ(enabled(dataviews::kCmDelete), "00");
  EXPECT_EQ(enabled(dataviews::kCmNextMark), "00");
  EXPECT_EQ(enabled(dataviews::kCmFirst), "10");
  EXPECT_EQ(enabled(dataviews::kCmFirstPage), "00");
  EXPECT_EQ(enabled(dataviews::kCmNextPage), "10");
  EXPECT_EQ(enabled(dataviews::kCmSearchIndex + 3), "10");
  EXPECT_EQ(enabled(55123), "10");
  EXPECT_EQ(enabled(50001), "10");
  view_->SetPermissions(0xFFFF);
  frame_->RouteCommand(dataviews::kCmToggleMarkF8);
  EXPECT_EQ(enabled(dataviews::kCmToggleMarkF8), "11");
  EXPECT_EQ(enabled(dataviews::kCmNextMark), "10");
  frame_->RouteCommand(dataviews::kCmLastPage);
  EXPECT_EQ(view_->GetPageIndex(), 2);
  EXPECT_EQ(enabled(dataviews::kCmNextPage), "00");
  frame_->RouteCommand(dataviews::kCmModify);
  EXPECT_EQ(enabled(dataviews::kCmModify), "11");
  EXPECT_EQ(view_->GetRecordMode(), dataviews::kEditing);
  frame_->RouteCommand(dataviews::kCmModify);
  EXPECT_EQ(enabled(dataviews::kCmModify), "10");
  const int32_t count = Source().GetRecordCount();
  frame_->RouteCommand(dataviews::kCmNewRecords);
  EXPECT_EQ(enabled(dataviews::kCmNewRecords), "11");
  EXPECT_EQ(view_->GetRecordMode(), dataviews::kAppending);
  char message[256];
  Source().SetFieldText("NAME", "Neu", message, sizeof message - 1);
  view_->SetModified();
  frame_->RouteCommand(dataviews::kCmNewRecords);
  EXPECT_EQ(enabled(dataviews::kCmNewRecords), "10");
  EXPECT_EQ(Source().GetRecordCount(), count + 1);
  // Only marked records: offered only while the table has marks.
  view_->UnmarkAll(false);
  EXPECT_EQ(enabled(dataviews::kCmMarkedOnly), "00");
  EXPECT_EQ(enabled(dataviews::kCmAllRecords), "11");
  frame_->RouteCommand(dataviews::kCmToggleMarkF8);
  EXPECT_EQ(enabled(dataviews::kCmMarkedOnly), "10");
  frame_->RouteCommand(dataviews::kCmMarkedOnly);
  EXPECT_TRUE(view_->IsMarkedOnly());
  // Its own item stays enabled and checked while the marked view shows, and
  // choosing it again keeps the view without a box.
  EXPECT_EQ(enabled(dataviews::kCmMarkedOnly), "11");
  frame_->RouteCommand(dataviews::kCmMarkedOnly);
  EXPECT_TRUE(view_->IsMarkedOnly());
  EXPECT_EQ(enabled(dataviews::kCmAllRecords), "10");
  frame_->RouteCommand(dataviews::kCmAllRecords);
  EXPECT_FALSE(view_->IsMarkedOnly());
  // A form command runs its name as a macro for the view.
  kxobject::TKxStringList names(4, 4);
  names.Insert(kxstring::StrDup("Drucken"));
  names.Insert(kxstring::StrDup("Rechnen"));
  frame_->SetFormMenus(false, &names, 55010);
  main_->Macros.clear();
  frame_->RouteCommand(55011);
  EXPECT_EQ(main_->Macros, std::vector<std::string>{"1 Rechnen"});
}

TEST_F(DataFrameTest, TheTableViewPageIsRememberedAndTheTabBarFollowsThePage) {
  AddArticles({{"A", 1}});
  Open(3, 0xFFFF, true);
  form_->SetPageIndex(2);
  ASSERT_NE(frame_->GetTabBar(), nullptr);
  EXPECT_EQ(frame_->GetTabBar()->Labels(), (std::vector<std::string>{"Seite 1", "Seite 2", "Seite 3"}));
  frame_->ShowPage(1);
  EXPECT_EQ(frame_->GetView(), 1);
  frame_->SetView(0);  // toggle: the table view
  EXPECT_EQ(view_->GetPageIndex(), 2);
  EXPECT_EQ(frame_->GetSavedPage(), 1);
  EXPECT_EQ(frame_->GetView(), 2);
  EXPECT_EQ(frame_->GetTabBar()->GetSelection(), 2);
  frame_->SetView(0);  // back to the page it came from
  EXPECT_EQ(view_->GetPageIndex(), 1);
  EXPECT_EQ(frame_->GetSavedPage(), -1);
  // A click on a tab shows its page.
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, win::MAKEWPARAM(dataviews::kFrameTabBar, 0),
                   win::LPARAM(frame_->GetTabBar()->GetHandle().id));
  EXPECT_EQ(view_->GetPageIndex(), 0);
  EXPECT_EQ(frame_->GetTabBar()->GetSelection(), 0);
}

}  // namespace

namespace {

TEST_F(DataFrameTest, TheDataWindowShowsTabsAboveTheFormAndTheStripOfARunBelow) {
  AddArticles({{"M\xFCller", 12}, {"Meier", 7}});
  TDataMdiFrame& child = Open(2, 0xFFFF, true);
  form_->PageAt(1)->SetColor(0xE0F0F0);
  win::SendMessage(client_->GetHandle(), win::WM_MDIMAXIMIZE, win::WPARAM(child.GetHandle().id), 0);
  view_->GotoRecord(dataviews::kGotoLast);
  bool matches = false;
  Run(1, [&] {
    win::UpdateWindow(main_->GetHandle());
    matches = MatchesWindowGolden(main_->GetHandle(), ZET_DATAVIEWS_TESTS_DIR, "data_window");
    frame_->CloseFrame(false);
  }, false, "Bitte einen Artikel w\xE4hlen");
  EXPECT_TRUE(matches);
}

}  // namespace

namespace {

// The argument area of an automation call: the result, the object handle,
// then the arguments (reals, texts or absent).
class MemberCall {
 public:
  struct Arg {
    char type;  // 'R', 'S' or ' ' (absent)
    double number = 0;
    std::string text = {};
  };
  // The engine hands a slot for every parameter of the member's signature
  // (at most six), absent ones blank.
  explicit MemberCall(std::vector<Arg> args, char resultType = 'R') : args_(std::move(args)) {
    args_.resize(std::max<size_t>(args_.size(), 6), Arg{' '});
    slots_.push_back({' ', resultType, resultType == 'S' ? reinterpret_cast<uint8_t*>(text_) : reinterpret_cast<uint8_t*>(&result_)});
    slots_.push_back({' ', 'R', reinterpret_cast<uint8_t*>(&handle_)});
    for (Arg& a : args_)
      slots_.push_back({' ', a.type,
                        a.type == 'R'   ? reinterpret_cast<uint8_t*>(&a.number)
                        : a.type == 'S' ? reinterpret_cast<uint8_t*>(a.text.data())
                                        : nullptr});
  }
  ZetArgDescriptor* Area() { return slots_.data(); }
  double Result() const { return result_; }
  std::string Text() const { return text_; }

 private:
  std::vector<Arg> args_;
  std::vector<ZetArgDescriptor> slots_;
  double result_ = -99, handle_ = 0;
  char text_[256] = "";
};

TEST_F(DataFrameTest, TheRunModesOfTheMembersSetKindPermissionsAndModes) {
  AddArticles({{"A", 1}, {"B", 2}});
  Open();
  const struct {
    int32_t mode;
    uint16_t kind, permissions;
    bool appending, editing;
  } cases[] = {{0, 9, 0xFF, false, false}, {1, 10, 8, false, false}, {2, 10, 8, false, false},
               {3, 10, 1, true, false},    {4, 9, 9, true, false},   {5, 10, 2, false, true},
               {6, 9, 10, false, true},    {7, 9, 0, false, false},  {8, 9, 8, false, false},
               {9, 11, 0xFF, false, false}};
  const uint16_t permissions = view_->GetPermissions();
  for (const auto& c : cases) {
    view_->SetAppendMode(false);
    view_->SetEditMode(false);
    view_->GotoRecord(dataviews::kGotoFirst);
    When([] { return true; }, [&] {
      EXPECT_EQ(frame_->GetEntryKind(), c.kind) << c.mode;
      EXPECT_EQ(view_->GetPermissions(), c.permissions) << c.mode;
      EXPECT_EQ(view_->GetAppendMode(), c.appending) << c.mode;
      EXPECT_EQ(view_->GetEditMode(), c.editing) << c.mode;
      EXPECT_EQ(win::GetWindowText(frame_->GetComment()->GetHandle()), "Bitte w\xE4hlen") << c.mode;
      // Runs don't nest, and the one refused says why.
      forms::TAdlEntry other(1, "ARTIKEL", "", &Source());
      Answers().MessageBox(win::IDOK).IfText("In diesem Datenfenster l\xE4uft schon eine modale Eingabe.");
      EXPECT_EQ(frame_->ShowEntry(&other), 0);
      frame_->CloseFrame(false);
    });
    EXPECT_EQ(frame_->RunModalMode(c.mode, "Bitte w\xE4hlen"), 0) << c.mode;
    EXPECT_EQ(view_->GetPermissions(), permissions);
  }
  // A record view that runs modally itself starts nothing.
  view_->SetFlags(uint16_t(view_->GetFlags() | dataviews::kViewModalRun));
  EXPECT_EQ(frame_->RunModalMode(1, ""), -2);
}

TEST_F(DataFrameTest, ARunPositionsByItsEntryAndAMarkingRunEndsInNumberOrder) {
  AddArticles({{"C", 1}, {"A", 2}, {"B", 3}});
  Open();
  // Kind 3: the record of the typed link text.
  forms::TSTableEntry link(3, "ARTIKEL", "", &Source(), "NAME", "B", nullptr);
  char name[61] = "";
  When([] { return true; }, [&] {
    ZetTableGetStr(Source().GetTableHandle(), "NAME", name, 60);
    frame_->CloseFrame(true);
  });
  const int32_t chosen = frame_->ShowEntry(&link);
  EXPECT_EQ(chosen, ZetTableGetAutoNo(Source().GetTableHandle()));
  EXPECT_STREQ(name, "B");
  // Kind 2: confirmed with OK, the table is back in number order on its first
  // record, whatever order and record it was in.
  ASSERT_TRUE(view_->SelectAccess("ARTIKEL.ID", 0));
  view_->GotoRecord(dataviews::kGotoLast);
  view_->ToggleMark();
  for (bool ok : {false, true}) {
    When([] { return true; }, [&] { frame_->CloseFrame(ok); });
    forms::TAdlEntry mark(2, "ARTIKEL", "", &Source());
    EXPECT_EQ(frame_->ShowEntry(&mark), ok ? 1 : 0);
    EXPECT_STREQ(view_->GetAccessName(), ok ? "Nummer" : "ARTIKEL.ID") << ok;
  }
  EXPECT_EQ(ZetTableGetRecNo(Source().GetTableHandle()), 1);
  // Kinds 6 and 5: an append run appends and leaves appending and editing
  // after it; an editor starts with both modes off.
  for (uint16_t kind : {6, 5}) {
    view_->SetEditMode(true);
    Settle();
    bool appending = false, editing = true;
    When([] { return true; }, [&] {
      appending = view_->GetAppendMode(), editing = view_->GetEditMode();
      frame_->CloseFrame(false);
    });
    forms::TAdlEntry entry(kind, "ARTIKEL", "", &Source());
    frame_->ShowEntry(&entry);
    EXPECT_EQ(appending, kind == 6);
    EXPECT_EQ(editing, kind == 6);
    EXPECT_FALSE(view_->GetAppendMode());
    EXPECT_FALSE(view_->GetEditMode());
  }
}

// A marking run whose walk over the marks another program's change of the
// table cuts short shows the engine's error in the box once; the table is
// back in number order all the same.
TEST_F(DataFrameTest, AMarkingRunsWalkCutShortShowsTheEnginesErrorOnce) {
  AddArticles({{"C", 1}, {"A", 2}, {"B", 3}});
  Open();
  for (const int32_t record : {1, 2, 3}) {
    view_->GotoRecord(record);
    view_->ToggleMark();
  }
  static_cast<TCutSource&>(Source()).CutAt(1);
  Answers().MessageBox(win::IDOK);
  When([] { return true; }, [&] { frame_->CloseFrame(true); });
  forms::TAdlEntry mark(2, "ARTIKEL", "", &Source());
  EXPECT_EQ(frame_->ShowEntry(&mark), 1);
  static_cast<TCutSource&>(Source()).CutAt(0);
  ASSERT_EQ(Answers().Log().size(), 1u);
  EXPECT_EQ(Answers().Log()[0].rfind("Datenbank-Fehler: ", 0), 0u) << Answers().Log()[0];
  EXPECT_STREQ(view_->GetAccessName(), "Nummer");
}

TEST_F(DataFrameTest, TheAutomationMembersAnswerAsTheirTableSays) {
  AddArticles({{"A", 1}, {"B", 2}});
  Open(3);
  using Arg = MemberCall::Arg;
  auto call = [&](uint16_t member, std::vector<Arg> args = {}, uint16_t kind = 230) {
    MemberCall c(std::move(args));
    const int16_t answer = frame_->Invoke(kind, member, c.Area());
    return std::make_pair(answer, c.Result());
  };
  // ViewPage: n shows page n - 1, codes -4..-1, 0 and a NaN show nothing.
  EXPECT_EQ(call(35, {{'R', 3}}), std::make_pair(int16_t(0), 3.0));
  EXPECT_EQ(call(35, {{'R', 0}}), std::make_pair(int16_t(0), 3.0));
  EXPECT_EQ(call(35, {{'R', std::nan("")}}), std::make_pair(int16_t(0), 3.0));
  EXPECT_EQ(call(35, {{'R', -4}}), std::make_pair(int16_t(0), 1.0));
  EXPECT_EQ(call(35, {{'R', 1e300}}), std::make_pair(int16_t(0), 1.0));
  call(58);
  EXPECT_EQ(view_->GetPageIndex(), 1);
  call(40);
  EXPECT_EQ(view_->GetPageIndex(), 2);
  call(60);
  EXPECT_EQ(view_->GetPageIndex(), 1);
  call(39);
  EXPECT_EQ(view_->GetPageIndex(), 0);
  EXPECT_EQ(call(24).second, 1.0);
  // The toggles called twice leave the modes as they were.
  EXPECT_EQ(call(23).second, 0.0);
  call(42);
  EXPECT_TRUE(view_->GetEditMode());
  EXPECT_EQ(call(23).second, 1.0);
  call(42);
  EXPECT_FALSE(view_->GetEditMode());
  call(54);
  EXPECT_TRUE(view_->GetAppendMode());
  call(54);
  EXPECT_FALSE(view_->GetAppendMode());
  // Not the frame's: another kind and another member.
  EXPECT_EQ(call(35, {{'R', 1}}, 231).first, -3);
  EXPECT_EQ(call(10).first, -3);
  EXPECT_EQ(call(89).first, -3);
  // The condition search, silent, selects the first match.
  EXPECT_EQ(call(9, {{'S', 0, "$MENGE > 1"}, {'R', 0}, {'R', 2}}), std::make_pair(int16_t(0), 1.0));
  // ExecModal runs (kind 11) only for a negative mode.
  EXPECT_EQ(call(68, {{'S', 0, "x"}, {'R', 0}}), std::make_pair(int16_t(0), 0.0));
  When([] { return true; }, [&] {
    EXPECT_EQ(frame_->GetEntryKind(), 11);
    frame_->CloseFrame(true);
  });
  EXPECT_EQ(call(68, {{'S', 0, "x"}, {'R', -1}}), std::make_pair(int16_t(0), 1.0));
  // ChooseRec: a run of kind 10 answers the chosen record's number.
  view_->GotoRecord(dataviews::kGotoLast);
  When([] { return true; }, [&] { frame_->CloseFrame(true); });
  EXPECT_EQ(call(20, {{'S', 0, "Welcher?"}}), std::make_pair(int16_t(0), 2.0));
  MemberCall name({}, 'S');
  EXPECT_EQ(frame_->Invoke(230, 79, name.Area()), 0);
  EXPECT_EQ(name.Text(), "ARTIKEL");
}

TEST_F(DataFrameTest, TheLinkedRunMembersHandTheirEntryToTheMainWindow) {
  AddArticles({{"A", 1}});
  Open();
  using Arg = MemberCall::Arg;
  main_->LinkAnswer = 7;
  // A linked view's own prompt names the asking source, which has no name
  // of its own here: by its table.
  ASSERT_STREQ(Source().GetName(), "");
  const std::string linked = "\"Verkn\xFCpfte Datens\xE4tze f\xFCr ARTIKEL.\"";
  const struct {
    uint16_t member;
    std::vector<Arg> args;
    double result;  // -99: none set
    std::string link;
  } cases[] = {
      // (table, comment, form): append runs with the comment as prompt.
      {16, {{'S', 0, "POSTEN"}, {'S', 0, "Neue Posten"}, {'S', 0, "EINGABE"}}, -99,
       "6 POSTEN EINGABE \"Neue Posten\" view 0"},
      {88, {{'S', 0, "POSTEN"}, {'S', 0, "Ein Posten"}, {'S', 0, "EINGABE"}}, 7,
       "12 POSTEN EINGABE \"Ein Posten\" view 0"},
      // (table, view, coupling, form): a linked view in the view asked.
      {34, {{'S', 0, "POSTEN"}, {'R', 2}, {'R', 1}, {'S', 0, "LISTE"}}, -99, "5 POSTEN LISTE " + linked + " view 2"},
      {34, {{'S', 0, "POSTEN"}, {'R', 1}, {'R', 0}, {'S', 0, ""}}, -99, "5 POSTEN  " + linked + " view 1"},
  };
  for (const auto& c : cases) {
    main_->Links.clear();
    MemberCall call(c.args);
    EXPECT_EQ(frame_->Invoke(230, c.member, call.Area()), 0) << c.member;
    EXPECT_EQ(call.Result(), c.result) << c.member;
    EXPECT_EQ(main_->Links, std::vector<std::string>{c.link}) << c.member;
  }
}

// NAME of record n as the engine reads it through a cursor of its own.
std::string EngineName(int32_t relation, int32_t recNo) {
  const int32_t c = ZetTableCreate(relation);
  char name[61] = "";
  if (ZetTableSetRecNo(c, recNo) >= 0) ZetTableGetStr(c, "NAME", name, 60);
  ZetTableDelete(c);
  return name;
}

// Esc is the menu's "Undo record": in edit mode it asks the record's
// question (in cp1252) and, answered OK, drops what was typed; Cancel keeps
// it; without edit mode, or while a drop-down list is open, Esc asks nothing.
TEST_F(DataFrameTest, EscUndoesTheRecordAfterTheMenusQuestion) {
  AddArticles({{"A", 1}, {"B", 2}});
  Open();
  forms::TMaskElement* name = form_->PageAt(0)->ElementAt(0);
  forms::TMaskCtl* edit = view_->CtlOfElement(name);
  ASSERT_NE(edit, nullptr);
  const std::string question =
      "R\xfc" "ckg\xe4ngig: Datensatz: Wollen Sie alle \xc4nderungen am aktuellen Datensatz zur\xfc" "cknehmen?";

  ASSERT_TRUE(view_->SetCurrentCtl(0, name));
  Key(win::VK_ESCAPE);
  EXPECT_TRUE(Answers().Log().empty()) << "no question outside edit mode";

  ASSERT_TRUE(view_->SetEditMode(true));
  ASSERT_TRUE(view_->SetCurrentCtl(0, name));
  win::SendMessage(edit->GetHandle(), win::EM_SETSEL, 0, -1);
  Type("Neu");
  Answers().MessageBox(win::IDCANCEL);
  Key(win::VK_ESCAPE);
  ASSERT_EQ(Answers().Log(), std::vector<std::string>{question});
  EXPECT_EQ(win::GetWindowText(edit->GetHandle()), "Neu");

  Answers().MessageBox(win::IDOK);
  Key(win::VK_ESCAPE);
  EXPECT_EQ(Answers().Log().size(), 2u);
  EXPECT_EQ(win::GetWindowText(edit->GetHandle()), "A");
  EXPECT_EQ(EngineName(relation_, 1), "A");
  // Moving on writes nothing: the typed text is gone.
  view_->GotoRecord(dataviews::kGotoNext);
  EXPECT_EQ(EngineName(relation_, 1), "A");
  Answers().ExpectAllUsed();
}

// A search, a search continued and a replace write the pending record and
// may move; under the edit switch the record they leave shown is edited
// again, as after a move, so its fields take input as they look.
TEST_F(DataFrameTest, SearchesAndReplaceLeaveTheRecordShownInEditing) {
  AddArticles({{"A", 1}, {"B", 2}, {"C", 3}});
  Open();
  ASSERT_TRUE(view_->SetEditMode(true));
  ASSERT_EQ(view_->GetRecordMode(), dataviews::kEditing);
  const struct {
    const char* step;
    std::function<void()> run;
    int32_t recNo;
  } steps[] = {
      {"search", [&] { frame_->SearchByCondition("MENGE >= 2", 0, 1); }, 2},
      {"search on", [&] { frame_->FindNext(); }, 3},
      {"replace", [&] { Answers().MessageBox(win::IDOK); frame_->ReplaceFields("", "MENGE := MENGE + 10"); }, 3},
  };
  for (const auto& s : steps) {
    s.run();
    EXPECT_EQ(Source().GetRecNo(), s.recNo) << s.step;
    EXPECT_EQ(view_->GetRecordMode(), dataviews::kEditing) << s.step;
  }
}

// A change of the order -- chosen in "Index auswählen", or the marked
// records alone and all records again -- writes the pending record; under
// the edit switch the record then shown is edited again, as after a move,
// so its fields take input as they look.
TEST_F(DataFrameTest, AnOrderChangeLeavesTheRecordShownInEditing) {
  OpenTypingInTheFirstField("Neu");
  forms::TMaskCtl* edit = view_->CtlOfElement(form_->PageAt(0)->ElementAt(0));
  ASSERT_NE(edit, nullptr);
  view_->ToggleMark();
  const struct {
    const char* step;
    std::function<void()> run;
  } steps[] = {
      {"order chosen",
       [&] {
         When([] { return ShownDialog("Index ausw\xc3\xa4hlen") != win::HWND(); },
              [this] { DialogKey(ShownDialog("Index ausw\xc3\xa4hlen"), win::VK_RETURN); }, "OK in the order list");
         win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, dataviews::kCmSortOrderAsk, 0);
       }},
      {"marked only", [&] { frame_->RouteCommand(dataviews::kCmMarkedOnly); }},
      {"all records", [&] { frame_->RouteCommand(dataviews::kCmAllRecords); }},
  };
  int n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    const std::string typed = "Neu" + std::to_string(++n);
    ASSERT_TRUE(view_->SetCurrentCtl(0, form_->PageAt(0)->ElementAt(0)));
    win::SendMessage(edit->GetHandle(), win::EM_SETSEL, 0, -1);
    Type(typed);
    s.run();
    Settle();
    EXPECT_EQ(EngineName(relation_, 1), typed);
    EXPECT_EQ(Source().GetRecNo(), 1);
    EXPECT_EQ(view_->GetRecordMode(), dataviews::kEditing);
    EXPECT_FALSE(win::GetWindowLongPtr(edit->GetHandle(), win::GWL_STYLE) & win::ES_READONLY);
  }
  EXPECT_FALSE(view_->IsMarkedOnly());
  Answers().ExpectAllUsed();
}

// The menu's edit commands reach the focused field as their keys do: on a
// field that only shows its record, paste, cut, delete and undo beep and
// change nothing, while copy copies; once the record is edited they change
// it, the memo's text (in the edit the memo hosts) too.
TEST_F(DataFrameTest, TheMenusEditCommandsActAsTheirKeys) {
  AddArticles({{"Anna", 1}, {"B", 2}});
  forms::TMaskElement* memo = OpenWithMemo();
  forms::TMaskElement* name = form_->PageAt(0)->ElementAt(0);
  forms::TMaskCtl* edit = view_->CtlOfElement(name);
  ASSERT_NE(edit, nullptr);
  const auto menu = [this](int id) {
    win::SendMessage(main_->GetHandle(), win::WM_COMMAND, win::WPARAM(id), 0);
    Settle();
  };
  ASSERT_TRUE(view_->SetCurrentCtl(0, name));
  win::SendMessage(edit->GetHandle(), win::EM_SETSEL, 1, 3);
  ASSERT_TRUE(platform::ClipboardSetText("Clip"));
  for (const int id : {dataviews::kCmPaste, dataviews::kCmCut, dataviews::kCmClear, dataviews::kCmEditUndo}) {
    const int beeps = Display().Beeps();
    menu(id);
    EXPECT_EQ(Display().Beeps(), beeps + 1) << id;
    EXPECT_EQ(win::GetWindowText(edit->GetHandle()), "Anna") << id;
  }
  const int beeps = Display().Beeps();
  menu(dataviews::kCmCopy);
  std::string copied;
  EXPECT_TRUE(platform::ClipboardGetText(copied));
  EXPECT_EQ(copied, "nn");

  ASSERT_TRUE(view_->SetEditMode(true));
  ASSERT_TRUE(view_->SetCurrentCtl(0, name));
  win::SendMessage(edit->GetHandle(), win::EM_SETSEL, 0, -1);
  menu(dataviews::kCmPaste);
  EXPECT_EQ(win::GetWindowText(edit->GetHandle()), "nn");
  auto* memoCtl = dynamic_cast<forms::TMemoEdit*>(view_->CtlOfElement(memo));
  ASSERT_NE(memoCtl, nullptr);
  ASSERT_TRUE(view_->SetCurrentCtl(0, memo));
  const win::HWND rich = memoCtl->GetRichEdit()->GetHandle();
  win::SetFocus(rich);
  menu(dataviews::kCmPaste);
  EXPECT_EQ(win::GetWindowText(rich), "nn");
  EXPECT_EQ(Display().Beeps(), beeps);
}

// The memo element's display flag decides whether its text may be saved as
// a file: in place and in the memo editor its button opens, "save as" is
// offered only when the flag is 1.
TEST_F(DataFrameTest, TheMemosDisplayFlagDecidesWhetherItsTextMayBeSaved) {
  AddArticles({{"A", 1}});
  for (const bool button : {false, true})
    for (const uint8_t flag : {uint8_t(0), uint8_t(1)}) {
      SCOPED_TRACE(std::string(button ? "memo editor" : "in place") + " flag " + std::to_string(flag));
      auto* form = new forms::TZetMask(1, new dataviews::TZetDataSource(relation_));
      auto* memo = new forms::TMemoField(nullptr, TRect{40, 140, 600, 400}, "NOTIZ");
      memo->SetKind(button ? forms::kStyleButton : 0);
      memo->SetDisplayFlag(flag);
      form->PageAt(0)->InsertElement(-1, memo);
      TDataMdiFrame& child = OpenForm(form);
      Settle();
      kxrichedit::TKxRichEdit* edit = nullptr;
      if (button) {
        auto* ctl = dynamic_cast<forms::TMemoButton*>(view_->CtlOfElement(memo));
        ASSERT_NE(ctl, nullptr);
        win::SendMessage(ctl->GetHandle(), win::WM_KEYDOWN, win::VK_SPACE, 0);
        win::SendMessage(ctl->GetHandle(), win::WM_KEYUP, win::VK_SPACE, 0);
        Settle();
        edit = ctl->GetEditor();
      } else if (auto* ctl = dynamic_cast<forms::TMemoEdit*>(view_->CtlOfElement(memo))) {
        edit = ctl->GetRichEdit();
      }
      ASSERT_NE(edit, nullptr);
      ASSERT_TRUE(edit->GetHandle());
      win::SetWindowText(edit->GetHandle(), "Ganztags");
      fw::TCommandEnabler ce(kxrichedit::kCmSaveText);
      edit->RouteCommandEnable(ce);
      EXPECT_EQ(ce.Enabled(), flag == 1);
      if (button) dynamic_cast<forms::TMemoButton*>(view_->CtlOfElement(memo))->GetMemoEditor()->Destroy(0);
      Settle();
      child.Destroy(0);
      Settle();
    }
}

// Ctrl+End and Ctrl+Home in the memo go to the end and the start of its
// text and leave the record where it is; in a single-line field they stay
// the record moves the menu shows.
TEST_F(DataFrameTest, CtrlEndAndHomeMoveInTheMemoAndBetweenRecordsElsewhere) {
  AddArticles({{"A", 1}, {"B", 2}, {"C", 3}});
  forms::TMaskElement* memo = OpenWithMemo();
  ASSERT_NO_FATAL_FAILURE(UseDataWindowKeys());
  auto* memoCtl = dynamic_cast<forms::TMemoEdit*>(view_->CtlOfElement(memo));
  ASSERT_NE(memoCtl, nullptr);
  const win::HWND rich = memoCtl->GetRichEdit()->GetHandle();
  ASSERT_TRUE(view_->SetCurrentCtl(0, memo));
  win::SetFocus(rich);
  ASSERT_EQ(win::GetFocus(), rich);
  const std::string text = "eins\r\nzwei\r\ndrei";
  win::SetWindowText(rich, text);
  win::SendMessage(rich, win::EM_SETMODIFY, 0, 0);
  win::SendMessage(rich, win::EM_SETSEL, 6, 6);
  const auto caret = [&] {
    win::DWORD start = 0, end = 0;
    win::SendMessage(rich, win::EM_GETSEL, win::WPARAM(&start), win::LPARAM(&end));
    return int(end);
  };
  const struct {
    const char* key;
    win::UINT vk;
    int caret;
  } inMemo[] = {{"Ctrl+End", win::VK_END, int(win::GetWindowText(rich).size())}, {"Ctrl+Home", win::VK_HOME, 0}};
  for (const auto& k : inMemo) {
    CtrlKey(k.vk);
    Settle();
    EXPECT_EQ(caret(), k.caret) << k.key;
    EXPECT_EQ(Source().GetRecNo(), 1) << k.key;
    EXPECT_EQ(win::GetFocus(), rich) << k.key;
  }
  ASSERT_TRUE(view_->SetCurrentCtl(0, form_->PageAt(0)->ElementAt(0)));
  CtrlKey(win::VK_END);
  Settle();
  EXPECT_EQ(Source().GetRecNo(), 3);
  CtrlKey(win::VK_HOME);
  Settle();
  EXPECT_EQ(Source().GetRecNo(), 1);
}

// A form's memo keeps Tab for the form's order: Tab and Shift+Tab leave it
// for the next and previous field, Ctrl+Tab types a tab into its text.
TEST_F(DataFrameTest, TabLeavesTheMemoOfAFormAndCtrlTabTypesATab) {
  AddArticles({{"A", 1}});
  forms::TMaskElement* memo = OpenWithMemo();
  forms::TMaskElement* name = form_->PageAt(0)->ElementAt(0);
  auto* memoCtl = dynamic_cast<forms::TMemoEdit*>(view_->CtlOfElement(memo));
  ASSERT_NE(memoCtl, nullptr);
  const win::HWND rich = memoCtl->GetRichEdit()->GetHandle();
  ASSERT_TRUE(view_->SetEditMode(true));
  const auto tab = [this](win::UINT modifier) {
    if (modifier) win::InjectKey(modifier, true);
    win::InjectKey(win::VK_TAB, true, '\t');
    win::InjectKey(win::VK_TAB, false);
    if (modifier) win::InjectKey(modifier, false);
    Settle();
  };
  const auto toMemo = [&] {
    ASSERT_TRUE(view_->SetCurrentCtl(0, memo));
    win::SetFocus(rich);
    ASSERT_EQ(win::GetFocus(), rich);
  };
  ASSERT_NO_FATAL_FAILURE(toMemo());
  win::SetWindowText(rich, "eins");
  win::SendMessage(rich, win::EM_SETSEL, 4, 4);
  tab(win::VK_CONTROL);
  EXPECT_EQ(win::GetWindowText(rich), "eins\t");
  EXPECT_EQ(win::GetFocus(), rich);
  EXPECT_EQ(view_->GetCurrentCtl(), memoCtl);
  for (const win::UINT modifier : {win::UINT(win::VK_SHIFT), win::UINT(0)}) {
    SCOPED_TRACE(modifier ? "Shift+Tab" : "Tab");
    ASSERT_NO_FATAL_FAILURE(toMemo());
    tab(modifier);
    EXPECT_NE(view_->GetCurrentCtl(), memoCtl);
    EXPECT_NE(win::GetFocus(), rich);
    EXPECT_EQ(win::GetWindowText(rich), "eins\t");
  }
  EXPECT_EQ(view_->GetCurrentCtl(), view_->CtlOfElement(name));
  view_->WriteRecord(false);
}

// Ctrl+W dials the number in the focused field: with no telephony here the
// modem dialog "Nummer wählen" opens over the window with the number in it.
TEST_F(DataFrameTest, CtrlWDialsTheNumberOfTheFocusedField) {
  AddArticles({{"030 1234567", 1}});
  Open();
  ASSERT_NO_FATAL_FAILURE(UseDataWindowKeys());
  // The modem's port is the far side of a pseudo terminal.
  int modem = -1, port = -1;
  char device[256] = {};
  ASSERT_EQ(openpty(&modem, &port, device, nullptr, nullptr), 0);
  ASSERT_TRUE(platform::MapSerialDevice("COM1", device));
  ASSERT_TRUE(view_->SetCurrentCtl(0, form_->PageAt(0)->ElementAt(0)));
  std::string number;
  When([] { return ShownDialog("Nummer w\xc3\xa4hlen") != win::HWND(); },
       [&] {
         const win::HWND d = ShownDialog("Nummer w\xc3\xa4hlen");
         number = win::GetDlgItemText(d, 200);
         DialogKey(d, win::VK_ESCAPE);
       },
       "the dial dialog");
  CtrlKey('W');
  Settle();
  EXPECT_EQ(number, "030 1234567");
  platform::MapSerialDevice("COM1", "");
  close(port);
  close(modem);
  Answers().ExpectAllUsed();
}

// The focused field looks as it takes input: white while its record is
// edited or entered, in its element's colour while the window only shows
// the record -- after Esc drops a new record, after moves onto stored
// records under the append switch, after the edit switch goes off. The
// plain edit and the memo (whose rich edit holds the focus) alike: the
// record moves and the new record commit the field, and a committed field
// that keeps the focus still takes input.
class FocusedLookTest : public DataFrameTest {
 protected:
  // Runs the steps on `field` (articles "A" and "B" stored, the window
  // open); the field keeps the keyboard throughout.
  void CheckSteps(forms::TMaskElement* field) {
    const win::COLORREF element = win::RGB(250, 250, 200), white = win::RGB(255, 255, 255);
    field->SetColor(element);
    view_->CtlOfElement(field)->UpdateLook();
    // The keyboard's window: the control, or the edit a memo hosts.
    const auto keys = [&] {
      forms::TMaskCtl* ctl = view_->CtlOfElement(field);
      if (!ctl) return win::HWND();
      auto* memo = dynamic_cast<forms::TMemoEdit*>(ctl);
      return memo ? memo->GetRichEdit()->GetHandle() : ctl->GetHandle();
    };
    // The colour painted in the middle of the field, away from its text,
    // frame and scroll bar.
    const auto shown = [&] {
      const win::HWND window = keys();
      if (!window) return win::COLORREF(0);
      win::UpdateWindow(main_->GetHandle());
      const auto shot = win::Snapshot(window);
      const uint32_t px = shot ? shot->Row(shot->Height() / 2)[shot->Width() / 2] : 0;
      return win::RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
    };
    const auto focus = [&] { ASSERT_TRUE(view_->SetCurrentCtl(0, field)); };
    const struct {
      const char* step;
      std::function<void()> act;
      win::COLORREF look;
    } steps[] = {
        {"shown", [&] { focus(); }, element},
        {"a move", [&] { view_->GotoRecord(dataviews::kGotoNext); }, element},
        {"new records",
         [&] {
           frame_->RouteCommand(dataviews::kCmNewRecords);
           focus();
           Type("N");
         },
         white},
        {"Esc drops it",
         [&] {
           Answers().MessageBox(win::IDOK);
           Key(win::VK_ESCAPE);
         },
         element},
        {"back to the first", [&] { view_->GotoRecord(dataviews::kGotoFirst); }, element},
        {"past the last", [&] { view_->GotoRecord(dataviews::kGotoLast), view_->GotoRecord(dataviews::kGotoNext); },
         white},
        {"typed, then back", [&] { Type("M"), view_->GotoRecord(dataviews::kGotoPrevious); }, element},
        {"new records off, editing",
         [&] { frame_->RouteCommand(dataviews::kCmNewRecords), view_->SetEditMode(true); }, white},
        {"a move while editing", [&] { view_->GotoRecord(dataviews::kGotoFirst); }, white},
        {"Esc undoes a change",
         [&] {
           Type("X");
           Answers().MessageBox(win::IDOK);
           Key(win::VK_ESCAPE);
         },
         white},
        {"editing off", [&] { view_->SetEditMode(false); }, element},
    };
    for (const auto& s : steps) {
      s.act();
      Settle();
      EXPECT_EQ(shown(), s.look) << s.step;
      EXPECT_EQ(win::GetFocus(), keys()) << s.step;
    }
    EXPECT_EQ(Source().GetRecordCount(), 3);
    Answers().ExpectAllUsed();
  }
};

TEST_F(FocusedLookTest, OfAPlainEdit) {
  AddArticles({{"A", 1}, {"B", 2}});
  Open();
  CheckSteps(form_->PageAt(0)->ElementAt(0));
}

TEST_F(FocusedLookTest, OfTheMemo) {
  AddArticles({{"A", 1}, {"B", 2}});
  CheckSteps(OpenWithMemo());
}

// The append switch stays on after its record is stored (a move past the
// end starts the next one), so Esc must name the record it drops: the new
// one while it is being entered, a stored one's changes once the view is
// back on stored records, here after the new record was saved and deleted.
// Without the edit switch such a stored record is only shown: nothing is
// pending, so there is nothing to undo (no question, the undo commands off)
// and Esc, like a typed key, beeps; the switch, still checked, starts the
// next new record past the last one, and Esc offers to drop that one.
TEST_F(DataFrameTest, EscAsksAboutANewRecordOnlyWhileOneIsBeingAppended) {
  AddArticles({{"A", 1}, {"B", 2}});
  Open();
  forms::TMaskElement* name = form_->PageAt(0)->ElementAt(0);
  forms::TMaskCtl* edit = view_->CtlOfElement(name);
  ASSERT_NE(edit, nullptr);
  const std::string title = "R\xfc" "ckg\xe4ngig: Datensatz: ";
  const std::string newRecord = title + "Wollen Sie den neuen Datensatz zur\xfc" "cknehmen?";
  const std::string changes = title + "Wollen Sie alle \xc4nderungen am aktuellen Datensatz zur\xfc" "cknehmen?";
  auto typeAndEsc = [&](const char* text, int answer) {
    ASSERT_TRUE(view_->SetCurrentCtl(0, name));
    win::SendMessage(edit->GetHandle(), win::EM_SETSEL, 0, -1);
    Type(text);
    Answers().MessageBox(answer);
    Key(win::VK_ESCAPE);
  };

  ASSERT_TRUE(view_->SetEditMode(true));
  frame_->RouteCommand(dataviews::kCmNewRecords);
  ASSERT_EQ(view_->GetRecordMode(), dataviews::kAppending);
  typeAndEsc("C", win::IDCANCEL);
  EXPECT_EQ(Answers().Log(), std::vector<std::string>{newRecord});
  EXPECT_EQ(view_->GotoRecord(dataviews::kGotoPrevious), 2);
  EXPECT_EQ(EngineName(relation_, 3), "C");
  EXPECT_EQ(view_->GotoRecord(dataviews::kGotoLast), 3);
  EXPECT_EQ(view_->DeleteRecord(false), 0);
  ASSERT_EQ(Source().GetRecNo(), 2);
  EXPECT_TRUE(view_->GetAppendMode());
  EXPECT_EQ(view_->GetRecordMode(), dataviews::kEditing) << "the edit switch holds after a delete";

  typeAndEsc("X", win::IDOK);
  EXPECT_EQ(Answers().Log(), (std::vector<std::string>{newRecord, changes}));
  EXPECT_EQ(win::GetWindowText(edit->GetHandle()), "B");
  EXPECT_EQ(EngineName(relation_, 2), "B");
  auto state = [&](int id) {
    fw::TCommandEnabler ce(id);
    frame_->RouteCommandEnable(ce);
    return std::to_string(ce.Enabled()) + std::to_string(ce.Check());
  };
  ASSERT_TRUE(view_->SetEditMode(false));
  ASSERT_EQ(view_->GetRecordMode(), dataviews::kBrowsing);
  EXPECT_EQ(state(dataviews::kCmNewRecords), "11");
  EXPECT_EQ(state(dataviews::kCmUndoRecordEsc), "00");
  EXPECT_EQ(state(dataviews::kCmUndoRecord), "00");
  const size_t asked = Answers().Log().size();
  const int beeps = Display().Beeps();
  ASSERT_TRUE(view_->SetCurrentCtl(0, name));
  Type("Y");
  Key(win::VK_ESCAPE);
  EXPECT_EQ(Display().Beeps(), beeps + 2);
  EXPECT_EQ(Answers().Log().size(), asked);
  EXPECT_EQ(win::GetWindowText(edit->GetHandle()), "B");
  EXPECT_EQ(view_->GetRecordMode(), dataviews::kBrowsing);

  EXPECT_GE(view_->GotoRecord(dataviews::kGotoNext), 0);
  ASSERT_EQ(view_->GetRecordMode(), dataviews::kAppending);
  EXPECT_EQ(state(dataviews::kCmUndoRecordEsc), "10");
  Answers().MessageBox(win::IDOK);
  Key(win::VK_ESCAPE);
  EXPECT_EQ(Answers().Log().back(), newRecord);
  EXPECT_EQ(view_->GetRecordMode(), dataviews::kBrowsing);
  EXPECT_EQ(Source().GetRecordCount(), 2);
  EXPECT_EQ(EngineName(relation_, 2), "B");

  // A new record deleted while it is entered leaves the view on a stored
  // record it only shows: a key typed there beeps.
  EXPECT_GE(view_->GotoRecord(dataviews::kGotoLast), 0);
  EXPECT_GE(view_->GotoRecord(dataviews::kGotoNext), 0);
  ASSERT_EQ(view_->GetRecordMode(), dataviews::kAppending);
  ASSERT_TRUE(view_->SetCurrentCtl(0, name));
  Type("Z");
  EXPECT_EQ(view_->DeleteRecord(false), 0);
  EXPECT_EQ(view_->GetRecordMode(), dataviews::kBrowsing);
  ASSERT_TRUE(view_->SetCurrentCtl(0, name));
  const int before = Display().Beeps();
  Type("Q");
  EXPECT_EQ(Display().Beeps(), before + 1);
  EXPECT_EQ(win::GetWindowText(edit->GetHandle()), "B");
  EXPECT_EQ(Source().GetRecordCount(), 2);
  Answers().ExpectAllUsed();
}

// A copy begun by the duplicate command is entered as any new record: its
// fields take input at once (no beep), and the copy is written as typed.
TEST_F(DataFrameTest, ADuplicatedRecordTakesInputAtOnce) {
  AddArticles({{"A", 1}, {"B", 2}});
  Open();
  forms::TMaskElement* name = form_->PageAt(0)->ElementAt(0);
  forms::TMaskCtl* edit = view_->CtlOfElement(name);
  ASSERT_NE(edit, nullptr);
  frame_->RouteCommand(dataviews::kCmDuplicate);
  ASSERT_EQ(view_->GetRecordMode(), dataviews::kAppending);
  EXPECT_TRUE(view_->GetAppendMode());
  ASSERT_TRUE(view_->SetCurrentCtl(0, name));
  EXPECT_EQ(win::GetWindowText(edit->GetHandle()), "A");
  win::SendMessage(edit->GetHandle(), win::EM_SETSEL, 0, -1);
  const int beeps = Display().Beeps();
  Type("C");
  EXPECT_EQ(Display().Beeps(), beeps);
  EXPECT_EQ(win::GetWindowText(edit->GetHandle()), "C");
  EXPECT_GE(view_->GotoRecord(dataviews::kGotoFirst), 0);
  EXPECT_EQ(EngineName(relation_, 3), "C");
}

// Closing a data window, or the program, with a record pending writes it
// with its checks as a move to another record does; a record that fails
// them keeps the window open with the typed text.
TEST_F(DataFrameTest, ClosingWritesThePendingRecordOrStaysOpen) {
  AddArticles({{"A", 1}, {"B", 2}});
  const struct {
    const char* condition;
    const char* typed;
    bool closed;
    const char* stored;
  } cases[] = {{"", "Ungespeichert", true, "Ungespeichert"}, {"MENGE > 5", "Abgelehnt", false, "Ungespeichert"}};
  for (const auto& c : cases) {
    TDataMdiFrame& child = Open();
    const win::HWND window = child.GetHandle();
    form_->SetConditionTexts(c.condition, "Zu wenig");
    forms::TMaskElement* name = form_->PageAt(0)->ElementAt(0);
    ASSERT_TRUE(view_->SetEditMode(true));
    ASSERT_TRUE(view_->SetCurrentCtl(0, name));
    win::SendMessage(view_->CtlOfElement(name)->GetHandle(), win::EM_SETSEL, 0, -1);
    Type(c.typed);
    if (!c.closed) Answers().MessageBox(win::IDOK).IfText("Zu wenig");
    // The program's end asks every child first.
    EXPECT_EQ(child.CanClose(), c.closed) << c.condition;
    EXPECT_EQ(EngineName(relation_, 1), c.stored) << c.condition;
    if (c.closed) {
      win::SendMessage(window, win::WM_CLOSE, 0, 0);
      Settle();
      EXPECT_FALSE(win::IsWindow(window));
    } else {
      // The window's own close asks again and stays.
      Answers().MessageBox(win::IDOK).IfText("Zu wenig");
      win::SendMessage(window, win::WM_CLOSE, 0, 0);
      Settle();
      EXPECT_TRUE(win::IsWindow(window));
      EXPECT_EQ(win::GetWindowText(view_->CtlOfElement(name)->GetHandle()), c.typed);
      view_->WriteRecord(false);
      delete &child;
    }
  }
  Answers().ExpectAllUsed();
}

// A page is always shown from its top left corner: the scroll of the page
// before (here by the user; in the table view by its grid taking the focus)
// never shifts the next one, in either direction.
TEST_F(DataFrameTest, AnotherPageIsShownFromItsTopLeftCorner) {
  AddArticles({{"A", 1}});
  Open(2);
  form_->PageAt(0)->SetSize(4000, 6000);  // the first page's size gives the ranges
  view_->LayoutPage();
  const win::HWND window = view_->GetHandle();
  auto place = [&](int32_t page) {
    kxobject::TRect r;
    view_->ElementRect(*form_->PageAt(page)->ElementAt(0), r);
    return std::to_string(r.left) + "," + std::to_string(r.top);
  };
  const std::string top = place(0);
  for (int command : {dataviews::kCmNextPage, dataviews::kCmPreviousPage}) {
    win::SendMessage(window, win::WM_VSCROLL, win::MAKEWPARAM(win::SB_THUMBPOSITION, 60), 0);
    win::SendMessage(window, win::WM_HSCROLL, win::MAKEWPARAM(win::SB_THUMBPOSITION, 40), 0);
    ASSERT_EQ(win::GetScrollPos(window, win::SB_VERT), 60);
    const int32_t before = view_->GetPageIndex();
    win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, win::WPARAM(command), 0);
    Settle();
    ASSERT_NE(view_->GetPageIndex(), before) << command;
    EXPECT_EQ(win::GetScrollPos(window, win::SB_VERT), 0) << command;
    EXPECT_EQ(win::GetScrollPos(window, win::SB_HORZ), 0) << command;
    EXPECT_EQ(place(view_->GetPageIndex()), top) << command;
  }
}

// The table view a form gets when it is converted: a last page with a
// browser element that names no table, stored with the form. Read back, the
// browser shows the form's own records and follows its current record.
TEST_F(DataFrameTest, TheTableViewOfAStoredFormShowsTheFormsRecords) {
  AddArticles({{"A", 1}, {"B", 2}, {"C", 3}});
  const std::string file = (std::filesystem::path(TempDir()) / "ARTIKEL.FRM").string();
  {
    dataviews::TZetDataSource source(relation_);
    forms::TZetMask form(1, &source);
    form.PageAt(0)->InsertElement(
        -1, new forms::TInputField(nullptr, 0, forms::dtText, TRect{40, 40, 600, 100}, "NAME"));
    form.AddPage();
    auto* table = new forms::TConnectionField(nullptr, TRect{30, 30, 1000, 700}, "", 0);
    table->SetKind(int16_t(0xFFFF));
    table->SetSubForm(std::make_unique<forms::TMultiMask>(&source, true));
    table->SetStyleFlags(0x0003);  // header and navigation buttons
    form.PageAt(1)->InsertElement(-1, table);
    ASSERT_EQ(form.WriteToFile(file.c_str()), 0);
  }
  auto* source = new dataviews::TZetDataSource(relation_);
  auto* form = new forms::TZetMask(nullptr);
  ASSERT_EQ(form->Read(file.c_str()), 0);
  form->SetDataSource(source);
  OpenForm(form);
  auto* table = dynamic_cast<forms::TConnectionField*>(form->PageAt(1)->ElementAt(0));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetBoundSource(), source);
  view_->GotoRecord(2);
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, win::WPARAM(dataviews::kCmNextPage), 0);
  Settle();
  ASSERT_EQ(view_->GetPageIndex(), 1);
  auto* ctl = dynamic_cast<dataviews::TMaskBrowser*>(view_->CtlOfElement(table));
  ASSERT_NE(ctl, nullptr);
  EXPECT_TRUE(ctl->IsShared());
  const dataviews::TBrowseDlg& grid = *ctl->GetBrowseDlg();
  std::vector<int32_t> rows;
  for (const auto& line : grid.Lines()) rows.push_back(line->RecNo);
  EXPECT_EQ(rows, (std::vector<int32_t>{1, 2, 3}));
  ASSERT_EQ(grid.GetCurrentRow(), 1);
  EXPECT_EQ(grid.Lines()[1]->Texts.at(0).find("B"), 0u) << grid.Lines()[1]->Texts.at(0);
  view_->GotoRecord(dataviews::kGotoNext);
  EXPECT_EQ(grid.GetCurrentRow(), 2);
}

}  // namespace

namespace {

// Data windows over a form of the name field whose second page is the
// table view.
class TableViewTest : public DataFrameTest {
 protected:
  // The window shown on its table view, whose element has the style (bits
  // 0 and 1: header and navigation buttons; 4 to 6: append, edit and
  // delete); the table view's grid.
  // Its columns are the table's fields, or the expressions given.
  dataviews::TBrowseDlg& OpenOnTheTableView(uint16_t style = 0x0003, std::initializer_list<const char*> columns = {}) {
    auto* source = new dataviews::TZetDataSource(relation_);
    auto* form = new forms::TZetMask(1, source);
    form->PageAt(0)->InsertElement(-1,
                                   new forms::TInputField(nullptr, 0, forms::dtText, TRect{40, 40, 600, 100}, "NAME"));
    form->AddPage();
    auto* table = new forms::TConnectionField(nullptr, TRect{30, 30, 1000, 700}, "", 0);
    table->SetKind(int16_t(0xFFFF));
    dataviews::TBrowserFormat format;
    for (const char* column : columns) format.InsertColumn(format.Count(), column, 20, 0, column);
    table->SetSubForm(columns.size() ? std::make_unique<forms::TMultiMask>(format, source)
                                     : std::make_unique<forms::TMultiMask>(source, true));
    table->SetStyleFlags(style);
    form->PageAt(1)->InsertElement(-1, table);
    OpenForm(form);
    win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, win::WPARAM(dataviews::kCmNextPage), 0);
    Settle();
    auto* ctl = dynamic_cast<dataviews::TMaskBrowser*>(view_->CtlOfElement(table));
    EXPECT_NE(ctl, nullptr);
    return *ctl->GetBrowseDlg();
  }
};

TEST_F(TableViewTest, AClickIntoACellOfTheTableViewKeepsTheWindowsCommands) {
  AddArticles({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}});
  dataviews::TBrowseDlg& grid = OpenOnTheTableView();
  auto enabled = [&](int id) {
    fw::TCommandEnabler ce(id);
    main_->RouteCommandEnable(ce);
    return ce.Enabled();
  };
  auto click = [&](int32_t row) {
    const win::RECT cell = grid.CellRect(0);
    const int32_t y = grid.HeaderHeight() + row * grid.RowHeight() + grid.RowHeight() / 2;
    const win::LPARAM at = win::MAKELPARAM((cell.left + cell.right) / 2, y);
    win::SendMessage(grid.GetHandle(), win::WM_LBUTTONDOWN, win::MK_LBUTTON, at);
    win::SendMessage(grid.GetHandle(), win::WM_LBUTTONUP, 0, at);
    Settle();
  };
  win::SetActiveWindow(main_->GetHandle());
  win::SetFocus(frame_->GetHandle());
  EXPECT_TRUE(enabled(dataviews::kCmNext)) << "focus " << win::GetFocus().id;
  click(1);
  EXPECT_EQ(grid.GetCurrentRow(), 1);
  EXPECT_TRUE(enabled(dataviews::kCmNext));
  click(2);
  EXPECT_EQ(grid.GetCurrentRow(), 2);
  EXPECT_TRUE(enabled(dataviews::kCmNext)) << "focus " << win::GetFocus().id;
  EXPECT_TRUE(enabled(dataviews::kCmToggleMarkF8));
}

// The table view (the automatic number first, then the name) of a table
// that was empty from the start, or whose only record was deleted: the
// record the user begins with the menu's "Neue Datens�tze eingeben" takes
// what is typed next in its row's first cell that takes input, and the typed
// record is written.
TEST_F(TableViewTest, ANewRecordInAnEmptyTableViewTakesTheKeysTypedNext) {
  dataviews::TBrowseDlg& grid = OpenOnTheTableView(0x0073, {"NR", "NAME"});
  win::SetActiveWindow(main_->GetHandle());
  win::SetFocus(frame_->GetHandle());
  // What is typed (UTF-8) and what the table holds (cp1252).
  for (const auto& [typed, name] : {std::pair{"Radierer", "Radierer"},
                                    std::pair{"Kugelschreiber gr\xc3\xbcn", "Kugelschreiber gr\xfcn"}}) {
    SCOPED_TRACE(typed);
    if (Source().GetRecordCount() > 0) {
      // The record typed in the round before, the table's only one.
      ASSERT_EQ(view_->DeleteRecord(false), 0);
      Settle();
    }
    ASSERT_EQ(Source().GetRecordCount(), 0);
    ASSERT_EQ(grid.GetCurrentRow(), -1);
    ASSERT_TRUE(view_->SetAppendMode(false));
    frame_->RouteCommand(dataviews::kCmNewRecords);
    Settle();
    ASSERT_EQ(grid.GetCurrentRow(), 0);
    Type(typed);
    forms::TMaskCtl* cell = grid.GetCurrentCtl();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(win::GetFocus(), cell->GetHandle()) << "focus " << win::GetFocus().id;
    EXPECT_EQ(win::GetWindowText(cell->GetHandle()), name);
    EXPECT_GE(view_->GotoRecord(dataviews::kGotoFirst), 0);
    EXPECT_EQ(Source().GetRecordCount(), 1);
    EXPECT_EQ(EngineName(relation_, Source().GetRecNo()), name);
  }
}

// A window whose edit switch is on holds its record for editing. Records
// another window added show in its table view once the window is active
// again, and the record stays in editing, held against every other cursor.
TEST_F(TableViewTest, RecordsAddedElsewhereShowWhenTheEditingWindowIsActiveAgain) {
  AddArticles({{"A", 1}, {"B", 2}});
  dataviews::TBrowseDlg& grid = OpenOnTheTableView();
  fw::TMDIChild* editing = client_->GetActiveMDIChild();
  dataviews::TMaskDlg* view = view_;
  dataviews::TDataSource& source = Source();
  ASSERT_TRUE(view->SetEditMode(true));
  ASSERT_EQ(source.GetMode(), dataviews::kEditing);
  const auto rows = [&] {
    std::vector<int32_t> recNos;
    for (const auto& line : grid.Lines())
      if (line->RecNo > 0) recNos.push_back(line->RecNo);
    return recNos;
  };
  ASSERT_EQ(rows(), (std::vector<int32_t>{1, 2}));
  Open();
  Settle();
  ASSERT_NE(client_->GetActiveMDIChild(), editing);
  AddArticles({{"C", 3}});
  win::SendMessage(client_->GetHandle(), win::WM_MDIACTIVATE, win::WPARAM(editing->GetHandle().id), 0);
  Settle();
  ASSERT_EQ(client_->GetActiveMDIChild(), editing);
  EXPECT_EQ(rows(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(source.GetMode(), dataviews::kEditing);
  const int32_t other = ZetTableCreate(relation_);
  ASSERT_EQ(ZetTableSetRecNo(other, source.GetRecNo()), source.GetRecNo());
  EXPECT_LT(ZetTableEdit(other), 0) << "the record stays held";
  ZetTableDelete(other);
}

}  // namespace

namespace {

// Deleting every record that only-marked shows leaves an empty window whose
// menus still lead out of it: the way back to all records and what needs
// no record stay offered, through the main window's menus as the user
// reaches them.
TEST_F(DataFrameTest, AnEmptyMarkedSelectionStillOffersTheWayBackToAllRecords) {
  AddArticles({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}});
  Open();
  auto enabled = [&](int id) {
    fw::TCommandEnabler ce(id);
    main_->RouteCommandEnable(ce);
    return ce.Enabled();
  };
  win::SetActiveWindow(main_->GetHandle());
  win::SetFocus(frame_->GetHandle());
  for (const int32_t recNo : {2, 4}) {
    ZetTableSetRecNo(Source().GetTableHandle(), recNo);
    frame_->RouteCommand(dataviews::kCmToggleMarkF8);
  }
  frame_->RouteCommand(dataviews::kCmMarkedOnly);
  ASSERT_TRUE(view_->IsMarkedOnly());
  EXPECT_EQ(frame_->DeleteMarked(false, false), 0);
  Settle();
  ASSERT_EQ(ZetRltnRecordCount(relation_), 2);
  ASSERT_EQ(Source().GetRecordCount(), 0);
  for (const int id : {dataviews::kCmAllRecords, dataviews::kCmNewRecords, dataviews::kCmSearchCondition,
                       dataviews::kCmSortOrderAsk, dataviews::kCmFirst, dataviews::kCmStatistics})
    EXPECT_TRUE(enabled(id)) << id << " focus " << win::GetFocus().id;
  for (const int id : {dataviews::kCmMarkedOnly, dataviews::kCmToggleMarkF8, dataviews::kCmDelete,
                       dataviews::kCmModify})
    EXPECT_FALSE(enabled(id)) << id;
  win::SendMessage(main_->GetHandle(), win::WM_COMMAND, win::WPARAM(dataviews::kCmAllRecords), 0);
  EXPECT_FALSE(view_->IsMarkedOnly());
  EXPECT_EQ(Source().GetRecordCount(), 2);
}

}  // namespace

namespace {

// A field that refuses what was typed says so: the control's message reaches
// the user, and the record stays where it was.
TEST_F(DataFrameTest, AFieldThatRefusesItsTextShowsItsMessage) {
  AddArticles({{"A", 1}, {"B", 2}});
  Open();
  forms::TMaskElement* amount = form_->PageAt(0)->ElementAt(1);
  ASSERT_TRUE(view_->SetEditMode(true));
  ASSERT_TRUE(view_->SetCurrentCtl(0, amount));
  forms::TMaskCtl* edit = view_->CtlOfElement(amount);
  ASSERT_NE(edit, nullptr);
  win::SendMessage(edit->GetHandle(), win::EM_SETSEL, 0, -1);
  Type("abc");
  Answers().MessageBox(win::IDOK);
  Key(win::VK_TAB);
  Settle();
  EXPECT_EQ(Answers().Log().size(), 1u);
  EXPECT_EQ(view_->GetCurrentCtl(), edit);
  EXPECT_EQ(Source().GetRecNo(), 1);
  Answers().ExpectAllUsed();
  view_->WriteRecord(false);
}

}  // namespace

namespace {

// A macro moves the table under the window (as "NextRec" does) and has the
// window take the table's record up (request 28). Every control then shows
// that record, the first time as every later time; with the edit switch on,
// the record being edited is written before the window follows, editing goes
// on on the new record, and a memo typed there is written to it.
TEST_F(DataFrameTest, ARecordAMacroMovedToIsTakenUpWholeAndMemoInputStaysWithIt) {
  {
    const int32_t c = ZetTableCreate(relation_);
    for (int n = 1; n <= 3; ++n) {
      ASSERT_EQ(ZetTableAppend(c), 0);
      ASSERT_EQ(ZetTableSetStr(c, "NAME", std::string(1, char('A' + n - 1)).c_str()), 0);
      ASSERT_EQ(ZetTableSetStr(c, "MENGE", std::to_string(n).c_str()), 0);
      ASSERT_EQ(ZetTableAppendConfirm(c), 0);
      ASSERT_EQ(ZetTableEdit(c), 0);
      {
        const std::string note = "Notiz " + std::to_string(n);
        dataviews::TZetMemoStream stream(c, "NOTIZ", dataviews::kZetWrite);
        stream.WriteHuge(note.data(), uint32_t(note.size()));
      }
      ASSERT_EQ(ZetTableEditConfirm(c), 0);
    }
    ZetTableDelete(c);
  }
  auto* form = new forms::TZetMask(1, new dataviews::TZetDataSource(relation_));
  auto* name = new forms::TInputField(nullptr, 0, forms::dtText, TRect{40, 40, 600, 100}, "NAME");
  auto* memo = new forms::TMemoField(nullptr, TRect{40, 140, 600, 400}, "NOTIZ");
  memo->SetKind(0);  // in place
  form->PageAt(0)->InsertElement(-1, name);
  form->PageAt(0)->InsertElement(-1, memo);
  OpenForm(form);
  Settle();
  const auto text = [this](forms::TMaskElement* element) {
    forms::TMaskCtl* ctl = view_->CtlOfElement(element);
    if (auto* m = dynamic_cast<forms::TMemoEdit*>(ctl)) return win::GetWindowText(m->GetRichEdit()->GetHandle());
    return ctl ? win::GetWindowText(ctl->GetHandle()) : std::string("(no control)");
  };
  const auto stored = [this](int32_t recNo) {
    const int32_t c = ZetTableCreate(relation_);
    std::string note;
    if (ZetTableSetRecNo(c, recNo) >= 0) {
      dataviews::TZetMemoStream stream(c, "NOTIZ", dataviews::kZetRead);
      note.resize(size_t(stream.GetSize()));
      note.resize(stream.ReadHuge(note.data(), uint32_t(note.size())));
    }
    ZetTableDelete(c);
    return note;
  };
  // The macro runs on the window's table, as the shell runs it, then
  // "Auffrischen" reaches the window. Another cursor of the table read the
  // last record just before: the macro still starts from the window's.
  const auto nextByMacro = [&] {
    const int32_t other = ZetTableCreate(relation_);
    ASSERT_GT(ZetTableLast(other), 0);
    ZetTableDelete(other);
    const int32_t table = frame_->MacroTable();
    uint8_t code[256] = {};
    char result[256] = "";
    ASSERT_EQ(ZetTokenize(table, code, "NextRec(ARTIKEL)"), 0);
    ASSERT_EQ(ZetExecMacro(table, result, code, 255, 20), 0);
    dataviews::TRequestArgs args;
    EXPECT_EQ(view_->ExecRequest(230, 28, args), 0);
    Settle();
  };
  ASSERT_EQ(Source().GetRecNo(), 1);
  view_->SetCurrentCtl(0, name);
  nextByMacro();
  EXPECT_EQ(Source().GetRecNo(), 2) << "the first run";
  EXPECT_EQ(text(memo), "Notiz 2");
  nextByMacro();
  EXPECT_EQ(Source().GetRecNo(), 3);
  EXPECT_EQ(text(memo), "Notiz 3");
  view_->GotoRecord(dataviews::kGotoFirst);

  // Editing: record 1 is changed and left by the macro; record 2 takes the
  // memo typed after the move.
  ASSERT_TRUE(view_->SetEditMode(true));
  ASSERT_EQ(Source().GetMode(), dataviews::kEditing);
  char message[256];
  ASSERT_GE(Source().SetFieldText("NAME", "A1", message, 255), 0);
  nextByMacro();
  EXPECT_EQ(Source().GetRecNo(), 2);
  EXPECT_EQ(Source().GetMode(), dataviews::kEditing) << "editing goes on";
  EXPECT_EQ(text(name), "B");
  EXPECT_EQ(text(memo), "Notiz 2");
  EXPECT_EQ(dataviews_test::NamesAndAmounts(relation_), (std::vector<std::string>{"A1|1", "B|2", "C|3"}));
  auto* memoCtl = dynamic_cast<forms::TMemoEdit*>(view_->CtlOfElement(memo));
  ASSERT_NE(memoCtl, nullptr);
  ASSERT_TRUE(view_->SetCurrentCtl(0, memo));
  win::SetFocus(memoCtl->GetRichEdit()->GetHandle());
  Type("X2 ");
  EXPECT_EQ(view_->GotoRecord(dataviews::kGotoNext), 3);
  EXPECT_EQ(stored(1), "Notiz 1");
  EXPECT_EQ(stored(2).substr(0, 3), "X2 ") << stored(2);
  EXPECT_EQ(stored(2).find("Notiz 2"), 3u) << stored(2);
  EXPECT_EQ(text(memo), "Notiz 3");

  // A change the form's condition refuses: the box says why, and the view
  // stays on its record with the change pending.
  ASSERT_EQ(view_->GotoRecord(2), 2);
  form->SetConditionTexts("MENGE > 3", "Zu wenig");
  ASSERT_GE(Source().SetFieldText("MENGE", "1", message, 255), 0);
  Answers().MessageBox(win::IDOK);
  nextByMacro();
  EXPECT_EQ(Answers().Log().back(), "Ung\xFCltiger Feldinhalt: Zu wenig");
  EXPECT_EQ(Source().GetRecNo(), 2);
  EXPECT_EQ(text(memo), "X2 Notiz 2");
  EXPECT_EQ(Source().GetMode(), dataviews::kEditing);
  EXPECT_EQ(dataviews_test::NamesAndAmounts(relation_), (std::vector<std::string>{"A1|1", "B|2", "C|3"}));
  EXPECT_TRUE(view_->WriteRecord(false));
}

}  // namespace

// A dialog ended with Esc over a form gives the keyboard back to the field
// that had it: Return there moves on in the form and never closes the
// window (nor writes the typed text on the way).
TEST_F(DataFrameTest, AfterADialogTheKeyboardIsBackInTheFieldAndReturnKeepsTheWindow) {
  const win::HWND hwnd = OpenTypingInTheFirstField("Neu");
  forms::TMaskCtl* edit = view_->CtlOfElement(form_->PageAt(0)->ElementAt(0));
  ASSERT_NE(edit, nullptr);
  ASSERT_EQ(win::GetFocus(), edit->GetHandle());

  bool shown = false;
  When([] { return ShownDialog("Index ausw\xc3\xa4hlen") != win::HWND(); },
       [&] {
         shown = true;
         DialogKey(ShownDialog("Index ausw\xc3\xa4hlen"), win::VK_ESCAPE);
       },
       "Esc in the order list");
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, dataviews::kCmSortOrderAsk, 0);
  Settle();
  ASSERT_TRUE(shown);
  EXPECT_EQ(win::GetFocus(), edit->GetHandle()) << "focus " << win::GetFocus().id;

  Key(win::VK_RETURN);
  EXPECT_TRUE(win::IsWindow(hwnd));
  EXPECT_EQ(EngineName(relation_, 1), "A");
  Answers().ExpectAllUsed();
}

// Return on a window of the view that takes no Return of its own (as the
// picture's viewer) steps to the next field; it never closes the window
// through the dialog manager's OK, which would write the pending record.
TEST_F(DataFrameTest, ReturnOnAWindowWithoutKeysStepsOnAndKeepsTheWindow) {
  const win::HWND hwnd = OpenTypingInTheFirstField("Neu");
  const win::HWND quiet = win::CreateWindowEx(0, win::kStaticClass, "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 20,
                                              20, view_->GetHandle(), 0);
  ASSERT_TRUE(quiet);
  win::SetFocus(quiet);
  ASSERT_EQ(win::GetFocus(), quiet);

  Key(win::VK_RETURN);
  Settle();
  EXPECT_TRUE(win::IsWindow(hwnd));
  EXPECT_EQ(EngineName(relation_, 1), "A");
  EXPECT_NE(win::GetFocus(), quiet);
  Answers().ExpectAllUsed();
}

// A modal run ends from the keyboard: Alt+O and Alt+Ü confirm, Alt+C
// cancels, Alt+N is the strip's "Neu"; the strip's buttons show these keys,
// and the main window has its own keys back after the run.
TEST_F(DataFrameTest, AltKeysEndAModalRunAndTheStripShowsThemAsMnemonics) {
  AddArticles({{"A", 1}, {"B", 2}});
  Open();
  UseDataWindowKeys();
  const win::HACCEL own = main_->HAccel;
  const auto alt = [](win::UINT vk) {
    win::InjectKey(win::VK_MENU, true);
    win::InjectKey(vk, true);
    win::InjectKey(vk, false);
    win::InjectKey(win::VK_MENU, false);
  };
  const struct {
    win::UINT vk;
    bool ok;
  } cases[] = {{'O', true}, {win::VK_OEM_1, true}, {'C', false}};
  for (const auto& c : cases) {
    std::vector<std::string> texts;
    const int32_t result = Run(1, [&] {
      for (int i = 0; i < 3; ++i)
        if (fw::TWindow* b = frame_->GetButton(i)) texts.push_back(win::GetWindowText(b->GetHandle()));
      alt(c.vk);
    });
    EXPECT_EQ(result != 0, c.ok) << c.vk;
    EXPECT_EQ(texts, (std::vector<std::string>{"&Ok", "Abbre&chen", "&Neu"}));
    EXPECT_EQ(main_->HAccel, own);
  }
  // Alt+N starts a new record in a run whose strip offers "Neu"; outside a
  // run the key does nothing.
  bool appending = false;
  Run(1, [&] {
    alt('N');
    Then([&] {
      appending = view_->GetAppendMode();
      frame_->CloseFrame(false);
    });
  });
  EXPECT_TRUE(appending);
  view_->SetAppendMode(false);
  alt('N');
  Settle();
  EXPECT_FALSE(view_->GetAppendMode());
}

// Ctrl+K is the current control's key command: a field with a choice list
// opens its list, as F4 does.
TEST_F(DataFrameTest, CtrlKOpensTheChoiceListOfTheCurrentField) {
  AddArticles({{"A", 1}});
  auto* form = new forms::TZetMask(1, new dataviews::TZetDataSource(relation_));
  auto* name = new forms::TInputField(nullptr, 0, forms::dtText, TRect{40, 40, 600, 100}, "NAME");
  name->SetList("Eins;Zwei", ';', true);
  form->PageAt(0)->InsertElement(-1, name);
  OpenForm(form);
  UseDataWindowKeys();
  ASSERT_TRUE(view_->SetEditMode(true));
  ASSERT_TRUE(view_->SetCurrentCtl(0, name));
  auto* edit = dynamic_cast<forms::TMaskEdit*>(view_->CtlOfElement(name));
  ASSERT_NE(edit, nullptr);
  ASSERT_EQ(win::GetFocus(), edit->GetHandle());
  CtrlKey('K');
  Settle();
  EXPECT_TRUE(edit->IsDropListOpen());
}

// 2043 activates the data window that holds the view; requests 0 and 26
// close the view and let the window that becomes active take its tables
// back (10501); request 47 hands the current control its command 10555.
TEST_F(DataFrameTest, TheViewActivatesItsWindowAndItsRequestsReachTheWindowsThatFollow) {
  AddArticles({{"A", 1}});
  TDataMdiFrame& first = Open();
  dataviews::TMaskDlg* firstView = view_;
  Settle();
  for (const int32_t request : {0, 26}) {
    TDataMdiFrame& second = Open();
    Settle();
    ASSERT_EQ(client_->GetActiveMDIChild(), &second);
    // The first window comes to the front through its view.
    EXPECT_EQ(win::SendMessage(firstView->GetHandle(), dataviews::kMsgActivateMdiChild, 0, 0), 1);
    EXPECT_EQ(client_->GetActiveMDIChild(), &first);
    win::SendMessage(client_->GetHandle(), win::WM_MDIACTIVATE, win::WPARAM(second.GetHandle().id), 0);
    ASSERT_EQ(client_->GetActiveMDIChild(), &second);
    zettest::MessageSpy& spy = Spy(first.GetHandle());
    const win::HWND closing = second.GetHandle();
    dataviews::TRequestArgs args;
    EXPECT_EQ(view_->ExecRequest(230, request, args), 0);
    Settle();
    EXPECT_FALSE(win::IsWindow(closing)) << request;
    bool restored = false;
    for (const zettest::SpiedMessage& m : spy.Entries())
      restored = restored || (m.message == win::WM_COMMAND && win::LOWORD(m.wParam) == dataviews::kCmRestoreTables);
    EXPECT_TRUE(restored) << request;
    // The client deleted the closed window's object with its window.
  }
  view_ = firstView;
  forms::TMaskElement* name = view_->GetMask()->PageAt(0)->ElementAt(0);
  ASSERT_TRUE(view_->SetCurrentCtl(0, name));
  zettest::MessageSpy& spy = Spy(view_->CtlOfElement(name)->GetHandle());
  dataviews::TRequestArgs args;
  EXPECT_EQ(view_->ExecRequest(230, 47, args), 0);
  bool told = false;
  for (const zettest::SpiedMessage& m : spy.Entries())
    told = told || (m.message == win::WM_COMMAND && win::LOWORD(m.wParam) == 10555);
  EXPECT_TRUE(told);
}
