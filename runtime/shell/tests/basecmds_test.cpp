// The base window's commands driven headless in the running program's
// frame, over a project that our own writers make in the test: the table
// KUNDEN (a real engine table), its form "Eingabe", its report "Liste", its
// job "Export" and a report "Falsch" that names a field the table lacks.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/codepage.h"
#include "platform/controls/tooltip.h"
#include "platform/files.h"
#include "platform/fonts/font.h"
#include "platform/help/hlpfile.h"
#include "platform/ipc/ddeframe.h"
#include "platform/ipc/ddesocket.h"
#include "platform/print/printers.h"
#include "platform/resources/resources.h"
#include "platform/testing/patience.h"
#include "platform/testing/ui.h"
#include "platform/win/input.h"
#include "platform/win/menuloop.h"
#include "platform/win/message.h"
#include "platform/win/scrollinfo.h"
#include "runtime/data/browfmt.h"
#include "runtime/data/reportsrc.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/dataviews/datafram.h"
#include "runtime/dataviews/datamdi.h"
#include "runtime/dataviews/maskbrow.h"
#include "runtime/forms/maskactors.h"
#include "runtime/forms/maskconn.h"
#include "runtime/forms/maskctllink.h"
#include "runtime/forms/maskelems.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/masklink.h"
#include "runtime/forms/maskmemo.h"
#include "runtime/forms/zetmask.h"
#include "runtime/reports/report.h"
#include "runtime/reports/spoolwnd.h"
#include "runtime/services/exprdlg.h"
#include "runtime/shell/basecmds.h"
#include "runtime/shell/basewnd.h"
#include "runtime/shell/dispatch.h"
#include "runtime/shell/tests/fake_engine.h"
#include "runtime/shell/tests/program_fixture.h"
#include "runtime/shell/tests/program_texts.h"
#include "runtime/shell/tests/project_fixture.h"
#include "runtime/shell/userframe.h"
#include "runtime/shell/zetapp.h"
#include "runtime/toolkit/kxapp.h"

using namespace shell;

namespace {

// The print dialog's "Einrichten" button.
constexpr int kSetupButton = 230, kPreviewRadio = 221;

using shelltest::AddPositions;
using shelltest::kFormElement;
using shelltest::kJobElement;
using shelltest::kMisfitElement;
using shelltest::kReportElement;
using shelltest::WriteProject;
using shelltest::WriteReport;

class BaseCommandsTest : public shelltest::ProgramOnProject {};

TEST_F(BaseCommandsTest, TheProjectOpensWithItsTableAndItsFormShowsInADataWindow) {
  Start();
  ASSERT_TRUE(Controller().IsOpen());
  EXPECT_TRUE(Controller().AllGroupsOpen());
  EXPECT_EQ(win::GetWindowText(frame_->GetHandle()), "Kunden_Verwaltung");
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());

  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kFirstElementCommand + kFormElement, 0);
  Settle();
  ASSERT_EQ(DataWindows().size(), 1u);
  dataviews::TDataMdiFrame* window = DataWindows()[0];
  EXPECT_EQ(win::GetWindowText(window->GetHandle()), "Eingabe");
  EXPECT_EQ(*window->Name(), "Kunden");
  EXPECT_EQ(window->GetDataFrame()->GetDataSource()->GetRecNo(), 1);
  // The same form again only activates its window.
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kFirstElementCommand + kFormElement, 0);
  Settle();
  EXPECT_EQ(DataWindows().size(), 1u);
  EXPECT_TRUE(MatchesWindowGolden(frame_->GetHandle(), ZET_SHELL_TESTS_DIR, "base_project_form"));
}

// At start the project's forms open by themselves, except one without a
// window of its own that may be closed; every data window, whether opened
// at start, by the user or by a document that asks the base window for a
// window, fills the base window.
TEST_F(BaseCommandsTest, FormsOpenAtStartAndEveryDocumentWindowIsMaximized) {
  constexpr uint16_t kMayClose = 0x4000;
  struct Case {
    uint8_t windowFlag;
    uint16_t permissions;
    bool opens;
  } const cases[] = {{0, 0xFFFF, false}, {1, 0xFFFF, true}, {0, 0xFFFF & ~kMayClose, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "window flag " << int(c.windowFlag) << ", flags " << std::hex
                                      << c.permissions);
    ASSERT_NO_FATAL_FAILURE(Start(nullptr, [&c](TFormObject& form) {
      form.WindowFlag = c.windowFlag;
      form.Permissions = int16_t(c.permissions);
      // A placement kept as an icon does not make the window one.
      form.WindowState = win::WS_MINIMIZE;
    }));
    ASSERT_EQ(DataWindows().size(), c.opens ? 1u : 0u);
    if (!c.opens) {
      EXPECT_EQ(win::GetWindowText(frame_->GetHandle()), "Kunden_Verwaltung");
      win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kFirstElementCommand + kFormElement, 0);
      Settle();
      ASSERT_EQ(DataWindows().size(), 1u);
    }
    ExpectFillsTheBase(*DataWindows()[0], "Eingabe");
    EXPECT_FALSE(win::GetWindowLongPtr(DataWindows()[0]->GetHandle(), win::GWL_STYLE) & win::WS_MINIMIZE);
    app_.reset();
    ZetRltnCloseAll();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  // A document window that another part asks for (message 2035) too.
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  auto* editor = new kxmdi::TKxMdiChild(base_, "Notiz", "Notiz", 8);
  ASSERT_EQ(base_->SendMessage(WM_CHILDCREATED, 0, win::LPARAM(static_cast<fw::TWindow*>(editor))), 1);
  Settle();
  ExpectFillsTheBase(*editor, "Notiz");
}

// A key typed into the form while it only shows its record beeps and
// changes nothing, neither on the screen nor in the table; once the user
// switches records to be changed, the same key types.
TEST_F(BaseCommandsTest, TypingWithoutEditModeBeepsAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  const win::HWND field = win::GetFocus();
  ASSERT_EQ(win::GetWindowText(field), "Meier");
  const int beeps = Display().Beeps();
  Type("xy");
  EXPECT_EQ(Display().Beeps(), beeps + 2);
  EXPECT_EQ(win::GetWindowText(win::GetFocus()), "Meier");
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 10526, 0);  // the next record
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 10524, 0);  // the first again
  Settle();
  EXPECT_EQ(dataviews_test::NamesAndAmounts(Controller().Project()->FamilyAt(0)->GetRelation()),
            (std::vector<std::string>{"Meier|3", "Schulz|5"}));

  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 10511, 0);  // Datensätze ändern
  Settle();
  const int before = Display().Beeps();
  win::SendMessage(win::GetFocus(), win::EM_SETSEL, 0, -1);
  Type("Maier");
  EXPECT_EQ(win::GetWindowText(win::GetFocus()), "Maier");
  EXPECT_EQ(Display().Beeps(), before);
}

TEST_F(BaseCommandsTest, AProtectedProjectAsksUntilThePasswordFits) {
  AnswerPassword("FALSCH");
  AnswerPassword("GEHEIM");
  Start("GEHEIM");
  EXPECT_TRUE(Controller().IsOpen());
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());
}

TEST_F(BaseCommandsTest, ACancelledPasswordShowsTheFileErrorAndTheProgramEnds) {
  AnswerPassword(nullptr);
  Answers().MessageBox(win::IDOK);
  Start("GEHEIM");
  EXPECT_EQ(Answers().Log(), (std::vector<std::string>{"Lesen/Schreiben nicht m\xf6glich.: Fehler beim Lesen aus "
                                                       "Datei KUNDEN.QPJ im Verzeichnis\r\n" +
                                                       folder_ + " (Projekt)."}));
  EXPECT_FALSE(frame_->GetHandle());
}

// A table another user has open for changes opens for reading without a
// word; a table that cannot open, or opens with records gone, is named with
// the engine's reason.
TEST_F(BaseCommandsTest, ATableInUseOpensForReadingAndADamagedOneSaysWhy) {
  const std::string table = folder_ + "/KUNDEN.DAT";
  const std::string damaged = "Tabelle \xf6" "ffnen: Illegale Dateistruktur";
  const struct {
    const char* what;
    std::function<void()> damage;
    std::string box;  // the start of the one box shown, empty for none
    bool opens;
  } cases[] = {
      {"in use", {}, "", true},
      {"garbage header",
       [&] {
         std::fstream file(table, std::ios::in | std::ios::out | std::ios::binary);
         file.write(std::string(64, '\x5a').data(), 64);
       },
       "Tabelle \xf6" "ffnen: Tabelle Kunden kann nicht ge\xf6" "ffnet werden.\r\nIllegale Dateistruktur", false},
      {"cut short", [&] { std::filesystem::resize_file(table, std::filesystem::file_size(table) - 10); }, damaged,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::FileHandle other = platform::kNoFile;
    beforeStart_ = [&] {
      if (c.damage) return c.damage();
      // The other user's program keeps others from writing the table.
      ASSERT_EQ(platform::OpenFile(table, platform::kAccessReadWrite | platform::kShareDenyWrite, other), 0);
    };
    if (!c.box.empty()) Answers().MessageBox(win::IDOK);
    const size_t asked = Answers().Log().size();
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<std::string> boxes(Answers().Log().begin() + std::ptrdiff_t(asked), Answers().Log().end());
    ASSERT_EQ(boxes.size(), c.box.empty() ? 0u : 1u) << (boxes.empty() ? "" : boxes[0]);
    if (!c.box.empty()) {
      EXPECT_EQ(boxes[0].substr(0, c.box.size()), c.box);
      EXPECT_NE(boxes[0].find("KUNDEN.DAT"), std::string::npos) << boxes[0];
    }
    EXPECT_EQ(bool(frame_->GetHandle()), c.opens);
    if (c.opens) {
      EXPECT_TRUE(Controller().AllGroupsOpen());
      const bool inUse = other != platform::kNoFile;
      EXPECT_EQ(Controller().Project()->FamilyAt(0)->GetOpenMode() & 0x0F, inUse ? 0 : 0x0F);
    }
    app_.reset();
    ZetRltnCloseAll();
    if (other != platform::kNoFile) platform::CloseFile(other);
  }
}

// Hilfe > Info names the open project with its own texts.
TEST_F(BaseCommandsTest, TheAboutBoxShowsTheProjectsNameAndAboutTexts) {
  Start();
  bool shown = false;
  Then([&] {
    const win::HWND d = win::ModalWindows().back();
    struct Field {
      int id;
      std::string text;
    };
    for (const Field& f : {Field{210, "Kunden_Verwaltung"}, Field{211, "(c) Handelshaus Kr\xFCger, Rosenweg 12, Mus"},
                           Field{212, "Vollversion"}, Field{213, "E. Kr\xFCger"},
                           Field{214, "Version 2.13   Revision 4"},
                           Field{215, "Kunden, Auftr\xE4ge und Rechnungen."}})
      EXPECT_EQ(win::GetWindowText(win::GetDlgItem(d, f.id)), f.text) << f.id;
    shown = true;
    win::SendMessage(d, win::WM_COMMAND, win::IDOK, 0);
  });
  EXPECT_TRUE(Menu(frame_->GetHandle(), {"&Hilfe", "I&nfo..."}));
  EXPECT_TRUE(shown);
}

TEST_F(BaseCommandsTest, FileErrorsNameFileFolderAndKind) {
  Start();
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {-1, "Datei A.PRG im Verzeichnis\r\n/x kann nicht ge\xf6" "ffnet werden."},
      {-2, "Fehler beim Lesen aus Datei A.PRG im Verzeichnis\r\n/x (Modul)."},
      {-3, "Datei A.PRG im Verzeichnis\r\n/x hat nicht den richtigen Typ f\xfcr Modul."},
      {-4, "Unbekannte Dateiversion in Datei A.PRG im Verzeichnis\r\n/x."},
      {-5, "Fehler beim Lesen aus Datei A.PRG im Verzeichnis\r\n/x: Nicht genug Speicher f\xfcr Modul."},
      {-6, "Fehler beim Lesen aus Datei A.PRG im Verzeichnis\r\n/x (Modul)."},
  };
  for (const auto& c : cases) {
    Answers().MessageBox(win::IDOK);
    Commands().ShowFileError(c.code, "Modul", "/x/A.PRG");
    EXPECT_EQ(Answers().Log().back(), std::string("Lesen/Schreiben nicht m\xf6glich.: ") + c.text) << c.code;
  }
  // A folder joined with a stored name's "\" and the root folder read with
  // this system's separator.
  const struct {
    const char* path;
    const char* text;
  } paths[] = {
      {"/tmp/a8bad/corfrm\\MASKEN\\KUNDEN.FRM", "Datei KUNDEN.FRM im Verzeichnis\r\n/tmp/a8bad/corfrm/MASKEN kann"},
      {"/FEHLT.QPJ", "Datei FEHLT.QPJ im Verzeichnis\r\n/ kann"},
  };
  for (const auto& p : paths) {
    Answers().MessageBox(win::IDOK);
    Commands().ShowFileError(-1, "Formular", p.path);
    EXPECT_EQ(Answers().Log().back().substr(0, 32 + std::strlen(p.text)),
              std::string("Lesen/Schreiben nicht m\xf6glich.: ") + p.text) << p.path;
  }
  const size_t shown = Answers().Log().size();
  Commands().ShowFileError(0, "Modul", "/x/A.PRG");
  EXPECT_EQ(Answers().Log().size(), shown);
}

TEST_F(BaseCommandsTest, TheMasterPasswordIsAskedTwiceAndAnEmptyOneRemovesIt) {
  Start();
  // A key without a password is refused, a repeat that differs too; then
  // the password is set.
  When([] { return Prompt() != win::HWND(); },
       [this] {
         const win::HWND d = Prompt();
         TypeInto(d, 202, "7");
         ClickItem(d, win::IDOK);
       });
  Answers().MessageBox(win::IDOK);
  AnswerPassword("NEU");
  AnswerPassword("ANDERS");
  Answers().MessageBox(win::IDOK);
  AnswerPassword("NEU");
  AnswerPassword("NEU");
  Answers().MessageBox(win::IDOK);
  Commands().CmMasterPassword();
  EXPECT_FALSE(Controller().Project()->GetPassword().empty());
  // Empty with key 0: removed.
  AnswerPassword("");
  Answers().MessageBox(win::IDOK);
  Commands().CmMasterPassword();
  EXPECT_TRUE(Controller().Project()->GetPassword().empty());
  EXPECT_EQ(Answers().Log(),
            (std::vector<std::string>{
                "Master-Passwort: Wenn Sie einen Schl\xfcssel angeben, ben\xf6tigen Sie auch ein Passwort.",
                "Master-Passwort: Passwort oder Schl\xfcssel stimmen nicht \xfc" "berein.",
                "Master-Passwort: Das Master-Passwort wurde ge\xe4ndert.",
                "Master-Passwort: Das Master-Passwort wurde aufgehoben."}));
}

// The texts and commands of a popup's items ("-" for a popup).
std::vector<std::string> Items(win::HMENU popup) {
  std::vector<std::string> items;
  for (int i = 0; i < win::GetMenuItemCount(popup); ++i) {
    char text[64] = "";
    win::GetMenuStringA(popup, win::UINT(i), text, sizeof text, win::MF_BYPOSITION);
    items.push_back(std::string(text) + " " + std::to_string(int(win::GetMenuItemID(popup, i))));
  }
  return items;
}

// The page keys named in the menus' shortcuts are the program's key names
// ("Bild oben", "Bild unten"), in the data window's "Gehe zu" and in the
// print preview alike; the preview said "Bild auf/ab".
TEST_F(BaseCommandsTest, TheMenusNameThePageKeysAsTheKeyNamesDo) {
  char up[32] = "", down[32] = "";
  ASSERT_GT(platform::LoadStringResource(52509, up, sizeof up), 0);
  ASSERT_GT(platform::LoadStringResource(52510, down, sizeof down), 0);
  int named = 0;
  const std::function<void(const std::vector<platform::MenuItem>&)> check = [&](const auto& items) {
    for (const platform::MenuItem& item : items) {
      check(item.items);
      const size_t tab = item.text.find('\t');
      if (tab == std::string::npos) continue;
      const std::string keys = item.text.substr(tab + 1);
      const size_t page = keys.find("Bild");
      if (page == std::string::npos) continue;
      ++named;
      const std::string key = keys.substr(page);
      EXPECT_TRUE(key == up || key == down) << item.text;
    }
  };
  for (const int menu : {21018, 21006}) {
    std::vector<platform::MenuItem> items;
    ASSERT_TRUE(platform::LoadMenuTemplate(platform::ResId(uint32_t(menu)), items)) << menu;
    check(items);
  }
  EXPECT_EQ(named, 4);
}

// The runtime has no network set-up: the frame's own menu does not offer
// it, with a project open or without one.
TEST_F(BaseCommandsTest, NoMenuOffersTheNetworkSetUp) {
  const std::vector<std::string> options = {"&Anwender... 12001", "&Drucker einrichten... 12008",
                                            "&Schriftart f\xfcr Datenbankjobs... 12015"};
  app_ = std::make_unique<TQmkRuntimeApp>();
  app_->InitMainWindow();
  frame_ = static_cast<TUserFrame*>(app_->GetMainWindow());
  ASSERT_TRUE(frame_->Create());
  Settle();
  EXPECT_FALSE(frame_->GetBaseWindow()->Controller().IsOpen());
  EXPECT_EQ(Items(win::GetSubMenu(win::GetMenu(frame_->GetHandle()), 1)), options);
  app_.reset();
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_TRUE(Controller().IsOpen());
  EXPECT_EQ(Items(win::GetSubMenu(win::GetMenu(frame_->GetHandle()), 1)), options);
}

TEST_F(BaseCommandsTest, TheDataWindowsMenuOffersTheTablesReportsAndTheGroupForms) {
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  const win::HMENU bar = win::CreateMenu(), file = win::CreatePopupMenu(), print = win::CreatePopupMenu(),
                   modules = win::CreatePopupMenu();
  win::AppendMenuA(file, win::MF_STRING, 10504, "Formulare");
  win::AppendMenuA(file, win::MF_STRING, 12009, "Netz");
  win::AppendMenuA(file, win::MF_STRING, 12002, "&Beenden");
  win::AppendMenuA(print, win::MF_STRING, 10558, "Berichte");
  win::AppendMenuA(modules, win::MF_STRING, 10505, "Module");
  win::AppendMenuA(bar, win::MF_POPUP, win::UINT_PTR(file.id), "&Datei");
  win::AppendMenuA(bar, win::MF_POPUP, win::UINT_PTR(print.id), "D&rucken");
  win::AppendMenuA(bar, win::MF_POPUP, win::UINT_PTR(modules.id), "&Module");
  Commands().UpdateMenus(DataWindows()[0], bar);
  EXPECT_EQ(Items(file), (std::vector<std::string>{"&Eingabe 50000", "&Beenden 12002"}));
  EXPECT_EQ(Items(print), (std::vector<std::string>{"Liste 50001", "Export 50002", "Falsch 50003"}));
  EXPECT_EQ(Items(modules), std::vector<std::string>());
  EXPECT_TRUE(win::GetMenuState(bar, 2, win::MF_BYPOSITION) & win::MF_GRAYED);
  win::DestroyMenu(bar);
}

// The "Fenster" pop-up of every bar is the window menu: after "Alle
// schließen" it lists the open windows, numbered in the order they opened,
// the active one checked. Choosing one by its number activates it, and
// Ctrl+F6 moves on to the next; the items are enabled.
TEST_F(BaseCommandsTest, TheWindowMenuListsTheOpenWindowsAndChoosesOne) {
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  auto* editor = new kxmdi::TKxMdiChild(base_, "Notiz", "Notiz", 8);
  ASSERT_EQ(base_->SendMessage(WM_CHILDCREATED, 0, win::LPARAM(static_cast<fw::TWindow*>(editor))), 1);
  Settle();
  const auto windowMenu = [this] {
    const win::HMENU bar = win::GetMenu(frame_->GetHandle());
    for (int i = 0; i < win::GetMenuItemCount(bar); ++i)
      if (win::GetMenuStringA(bar, win::UINT(i), nullptr, 0, win::MF_BYPOSITION) > 0) {
        char text[32] = "";
        win::GetMenuStringA(bar, win::UINT(i), text, sizeof text, win::MF_BYPOSITION);
        if (std::string(text) == "&Fenster") return win::GetSubMenu(bar, i);
      }
    return win::HMENU();
  };
  const auto checked = [](win::HMENU menu) {
    std::vector<int> items;
    for (int i = 0; i < win::GetMenuItemCount(menu); ++i)
      if (win::GetMenuState(menu, win::UINT(i), win::MF_BYPOSITION) & win::MF_CHECKED) items.push_back(i);
    return items;
  };
  const std::vector<std::string> listed = {"&Alle schlie\xdf" "en 24365", " 0", "&1 Eingabe 65280", "&2 Notiz 65281"};
  ASSERT_EQ(Items(windowMenu()), listed);
  EXPECT_EQ(checked(windowMenu()), std::vector<int>{3});
  // The user opens the menu and types the number of the data window.
  OpenWindowMenuByKeys();
  Then([&] {
    std::vector<win::HWND> popups;
    for (win::HWND h : win::GetChildren(nullptr))
      if (win::GetClassName(h) == win::kPopupMenuClass) popups.push_back(h);
    ASSERT_EQ(popups.size(), 1u);
    for (int i = 0; i < win::GetMenuItemCount(windowMenu()); ++i)
      EXPECT_FALSE(win::GetMenuState(windowMenu(), win::UINT(i), win::MF_BYPOSITION) & win::MF_GRAYED) << i;
    EXPECT_TRUE(MatchesWindowGolden(popups[0], ZET_SHELL_TESTS_DIR, "window_menu"));
    win::InjectKey('1', true, '1');
    win::InjectKey('1', false);
  });
  Settle();
  EXPECT_TRUE(win::OpenLoops().empty());
  EXPECT_EQ(base_->GetActiveChild(), DataWindows()[0]);
  EXPECT_EQ(Items(windowMenu()), listed);
  EXPECT_EQ(checked(windowMenu()), std::vector<int>{2});
  win::InjectKey(win::VK_CONTROL, true);
  Key(win::VK_F6);
  win::InjectKey(win::VK_CONTROL, false);
  Settle();
  EXPECT_EQ(base_->GetActiveChild(), editor);
  EXPECT_EQ(checked(windowMenu()), std::vector<int>{3});
  // "Alle schließen" closes each window that agrees: the note goes.
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, fw::CM_CLOSECHILDREN, 0);
  Settle();
  const std::vector<fw::TMDIChild*> left = base_->GetMDIChildren();
  for (fw::TMDIChild* child : left) EXPECT_NE(win::GetWindowText(child->GetHandle()), "Notiz");
  EXPECT_EQ(Items(windowMenu()).size(), left.empty() ? 1u : left.size() + 2);
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());
}

// While a menu is open, the status bar shows the hint of the highlighted
// item each time the menu waits; when it closes, the text from before is back.
TEST_F(BaseCommandsTest, AMenuItemsHintShowsInTheStatusBarWhileItIsHighlighted) {
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  base_->StatusBar->SetText(0, "Bereit");
  const auto shown = [this] { return base_->StatusBar->MessageGadget()->GetText(); };
  OpenWindowMenuByKeys();
  Then([&] {
    EXPECT_EQ(shown(), "Alle Fenster schlie\xdf" "en");
    win::InjectKey(win::VK_ESCAPE, true);
    win::InjectKey(win::VK_ESCAPE, false);
  });
  // Back on the bar, a pop-up's item has no hint.
  Then([&] {
    EXPECT_EQ(shown(), "");
    win::InjectKey(win::VK_ESCAPE, true);
    win::InjectKey(win::VK_ESCAPE, false);
  });
  Settle();
  EXPECT_TRUE(win::OpenLoops().empty());
  EXPECT_EQ(shown(), "Bereit");
}

// Every command of the menus a user meets has its hint in the status bar:
// the main window's and the data window's bars as the program builds them
// (the project's forms and reports among their items), with the form's
// table open (its "Suchen" index items among them) and the module
// procedures the data window's "Module" menu offers ("NAME ausf\xfchren").
TEST_F(BaseCommandsTest, EveryMenuCommandHasAHint) {
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  shelltest::FakeEngine engine;
  shelltest::FakeEngineScope scope(engine);
  engine.programs["AUFGABEN.PRG"] = {{"Zaehlen", ""}, {"Pruefen", ""}};
  auto* module = new TModuleObject("Aufgaben", (folder_ + "/AUFGABEN.PRG").c_str());
  Controller().Project()->FamilyAt(0)->Insert(module);
  ASSERT_EQ(module->LoadProcedureNames(), 0);
  const win::HMENU modules = win::CreatePopupMenu(), bar = win::CreateMenu();
  win::AppendMenuA(modules, win::MF_STRING, 10505, "Module");
  win::AppendMenuA(bar, win::MF_POPUP, win::UINT_PTR(modules.id), "&Module");
  Commands().UpdateMenus(DataWindows()[0], bar);
  ASSERT_EQ(Items(modules), (std::vector<std::string>{"Pruefen 60000", "Zaehlen 60001"}));
  EXPECT_EQ(frame_->GetHintText(60001, kHintStatusLine), "Zaehlen ausf\xfchren");

  const char* const menus[] = {"the data window's", "the main window's", "the Module menu"};
  // Each menu's commands: the path of popups and item, and the command.
  std::vector<std::vector<std::pair<std::string, int>>> found(std::size(menus));
  const std::function<void(win::HMENU, const std::string&, std::vector<std::pair<std::string, int>>&)> walk =
      [&](win::HMENU popup, const std::string& path, auto& out) {
        for (int i = 0; i < win::GetMenuItemCount(popup); ++i) {
          char text[128] = "";
          win::GetMenuStringA(popup, win::UINT(i), text, sizeof text, win::MF_BYPOSITION);
          if (const win::HMENU sub = win::GetSubMenu(popup, i)) walk(sub, path + text + ", ", out);
          else if (const int id = int(win::GetMenuItemID(popup, i)); id > 0) out.push_back({path + text, id});
        }
      };
  walk(win::GetMenu(frame_->GetHandle()), "", found[0]);
  walk(modules, "Module, ", found[2]);
  win::DestroyMenu(bar);
  // The main window's bar once every data window is closed.
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 24365, 0);
  Settle();
  ASSERT_TRUE(DataWindows().empty());
  walk(win::GetMenu(frame_->GetHandle()), "", found[1]);
  bool indexItem = false;
  for (size_t m = 0; m < found.size(); ++m) {
    SCOPED_TRACE(menus[m]);
    EXPECT_GT(found[m].size(), m == 2 ? 1u : 3u);
    for (const auto& [path, id] : found[m]) {
      indexItem |= id >= dataviews::kCmSearchIndex && id < dataviews::kCmSearchIndex + dataviews::kIndexItems;
      if (id >= 0xFF00) continue;  // the window list names its windows
      EXPECT_NE(frame_->GetHintText(id, kHintStatusLine), "") << path << " (" << id << ")";
    }
  }
  EXPECT_TRUE(indexItem) << "the data window's Suchen menu has its index items";
}

// The procedures of the table's module come into the module popup; the
// command of one runs it over the active data window's table.
TEST_F(BaseCommandsTest, TheModulesProceduresAreOfferedAndRunFromTheMenu) {
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  shelltest::FakeEngine engine;
  shelltest::FakeEngineScope scope(engine);
  engine.programs["AUFGABEN.PRG"] = {{"Zaehlen", ""}, {"Pruefen", ""}, {"Rechnen", "R"}};
  auto* module = new TModuleObject("Aufgaben", (folder_ + "/AUFGABEN.PRG").c_str());
  Controller().Project()->FamilyAt(0)->Insert(module);
  ASSERT_EQ(module->LoadProcedureNames(), 0);
  const win::HMENU bar = win::CreateMenu(), modules = win::CreatePopupMenu();
  win::AppendMenuA(modules, win::MF_STRING, 10505, "Module");
  win::AppendMenuA(bar, win::MF_POPUP, win::UINT_PTR(modules.id), "&Module");
  Commands().UpdateMenus(DataWindows()[0], bar);
  EXPECT_EQ(Items(modules), (std::vector<std::string>{"Pruefen 60000", "Zaehlen 60001"}));
  EXPECT_FALSE(win::GetMenuState(bar, 0, win::MF_BYPOSITION) & win::MF_GRAYED);
  win::DestroyMenu(bar);
  const int32_t table = DataWindows()[0]->GetDataFrame()->GetDataSource()->GetTableHandle();
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 60001, 0);
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 60002, 0);  // no such procedure
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 60000 + 83, 0);  // no such table
  EXPECT_EQ(engine.log, (std::vector<std::string>{"ZetExecMacro " + std::to_string(table) + " Zaehlen"}));
  EXPECT_TRUE(engine.loaded.empty());
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());
}

// A procedure chosen from the menu while a field is being typed into reads
// the typed text, and its failure shows in the expression error dialog with
// the caret at the error.
TEST_F(BaseCommandsTest, AProcedureFromTheMenuReadsWhatWasTypedAndShowsItsErrorWithTheCaret) {
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  struct ReadingEngine : shelltest::FakeEngine {
    int32_t ExecMacro(int32_t cursor, const std::string& text) override {
      char name[41] = "";
      ZetTableGetStr(cursor, "NAME", name, 40);
      seen = name;
      return FakeEngine::ExecMacro(cursor, text);
    }
    std::string seen;
  } engine;
  shelltest::FakeEngineScope scope(engine);
  engine.programs["AUFGABEN.PRG"] = {{"Zaehlen", ""}, {"Pruefen", ""}};
  auto* module = new TModuleObject("Aufgaben", (folder_ + "/AUFGABEN.PRG").c_str());
  Controller().Project()->FamilyAt(0)->Insert(module);
  ASSERT_EQ(module->LoadProcedureNames(), 0);
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 10511, 0);  // Datensätze ändern
  Settle();
  win::SendMessage(win::GetFocus(), win::EM_SETSEL, 0, -1);
  Type("Maier");
  engine.macroResult = 50;
  engine.lastError = {-50, "Unbekannter Bezeichner: Zaehlen"};
  engine.errorPosition = {4, "x = Zaehlen"};
  std::string caption, message, expression;
  win::DWORD caret = 99;
  Then([&] {
    const win::HWND d = win::ModalWindows().back();
    caption = win::GetWindowText(d);
    message = win::GetDlgItemText(d, 200);
    expression = win::GetDlgItemText(d, 202);
    win::SendMessage(win::GetDlgItem(d, 202), win::EM_GETSEL, reinterpret_cast<win::WPARAM>(&caret), 0);
    ClickItem(d, win::IDOK);
  });
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 60001, 0);
  EXPECT_EQ(engine.seen, "Maier");
  EXPECT_EQ(caption, "Makro ausf\xFChren");
  EXPECT_EQ(message, "Unbekannter Bezeichner: Zaehlen");
  EXPECT_EQ(expression, "x = Zaehlen");
  EXPECT_EQ(caret, 4u);
  EXPECT_TRUE(engine.loaded.empty());
}

// A command list from a DDE command string ("[A][B]" arrives as "A;B;")
// runs without the ";" that closes it, which the engine would take for an
// empty command at the end and refuse as incomplete.
TEST_F(BaseCommandsTest, ACommandListRunsWithoutTheSemicolonThatClosesIt) {
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  shelltest::FakeEngine engine;
  shelltest::FakeEngineScope scope(engine);
  const int32_t table = DataWindows()[0]->GetDataFrame()->GetDataSource()->GetTableHandle();
  EXPECT_EQ(dataviews::DdeCommandList("[Rechnen(1)][Zeigen]"), "Rechnen(1);Zeigen;");
  for (const char* list : {"Rechnen(1);Zeigen;", "Zeigen ; ", ";", ""})
    Controller().RunMacro(DataWindows()[0], list, false);
  EXPECT_EQ(engine.log, (std::vector<std::string>{"ZetExecMacro " + std::to_string(table) + " Rechnen(1);Zeigen",
                                                  "ZetExecMacro " + std::to_string(table) + " Zeigen"}));
}

// A module of the project, KUNDEN.MOD, whose program file is compiled from
// the text given, with the text written afterwards when later is given:
// that text then is newer than the program file, as after an edit.
class ModuleProjectTest : public BaseCommandsTest {
 protected:
  void WriteModule(const std::string& compiled, const std::string& later = "") {
    beforeStart_ = [this, compiled, later] {
      TZetProject project;
      {
        kxobject::TKxFileStream in(Path().c_str(), kxobject::kFileRead);
        ASSERT_EQ(project.Read(in, "", 0), 0);
      }
      project.FamilyAt(0)->Insert(new TModuleObject("Kunden_", "KUNDEN.MOD"));
      {
        kxobject::TKxFileStream out(Path().c_str(), kxobject::kFileCreate);
        project.Write(out);
      }
      std::ofstream(Module(), std::ios::binary) << compiled;
      const int32_t relation = ZetRltnOpen((folder_ + "/KUNDEN.DAT").c_str(), "", 0, 15);
      ASSERT_GT(relation, 0);
      ASSERT_EQ(ZetRltnCompileProgram(int8_t(relation), Module().c_str()), 0);
      ZetRltnCloseAll();
      if (!later.empty()) {
        std::ofstream(Module(), std::ios::binary) << later;
        std::filesystem::last_write_time(Module(), std::filesystem::last_write_time(Program()) + std::chrono::seconds(10));
      }
      programWritten_ = std::filesystem::last_write_time(Program());
    };
  }
  std::string Module() const { return folder_ + "/KUNDEN.MOD"; }
  std::string Program() const { return folder_ + "/KUNDEN.PRG"; }
  TModuleObject& ModuleElement() const {
    return *static_cast<TModuleObject*>(Controller().Project()->FamilyAt(0)->FindByKind(kKindModule, nullptr));
  }
  std::filesystem::file_time_type programWritten_;
};

// A module edited since its program file was compiled is compiled when the
// project opens: its changed procedure runs as the text now says and the
// Module menu offers the procedure added. A module not edited is left.
TEST_F(ModuleProjectTest, AModuleEditedSinceItWasCompiledIsCompiledWhenTheProjectOpens) {
  WriteModule("PROCEDURE Eins;\r\n  MakeDir('ALT')\r\nENDPROC;\r\n",
              "PROCEDURE Eins;\r\n  MakeDir('EINS')\r\nENDPROC;\r\nPROCEDURE Zwei\r\n  MakeDir('ZWEI')\r\nENDPROC\r\n");
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());
  EXPECT_GT(std::filesystem::last_write_time(Program()), programWritten_);
  EXPECT_EQ(ModuleElement().ProcedureNames(), (std::vector<std::string>{"Eins", "Zwei"}));
  const win::HMENU bar = win::CreateMenu(), modules = win::CreatePopupMenu();
  win::AppendMenuA(modules, win::MF_STRING, 10505, "Module");
  win::AppendMenuA(bar, win::MF_POPUP, win::UINT_PTR(modules.id), "&Module");
  Commands().UpdateMenus(DataWindows()[0], bar);
  EXPECT_EQ(Items(modules), (std::vector<std::string>{"Eins 60000", "Zwei 60001"}));
  win::DestroyMenu(bar);
  for (const int command : {60000, 60001}) win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, command, 0);
  EXPECT_TRUE(std::filesystem::is_directory(folder_ + "/EINS"));
  EXPECT_TRUE(std::filesystem::is_directory(folder_ + "/ZWEI"));
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/ALT"));
}

TEST_F(ModuleProjectTest, AModuleNotEditedKeepsItsProgramFile) {
  WriteModule("PROCEDURE Eins\r\n  MakeDir('EINS')\r\nENDPROC\r\n");
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  EXPECT_EQ(std::filesystem::last_write_time(Program()), programWritten_);
  EXPECT_EQ(ModuleElement().ProcedureNames(), std::vector<std::string>{"Eins"});
}

// An edit that does not compile shows the compiler's error as the project
// opens; the program file stays, and so do its procedures.
TEST_F(ModuleProjectTest, AnEditThatDoesNotCompileShowsItsErrorAndKeepsTheProgramFile) {
  WriteModule("PROCEDURE Eins\r\n  MakeDir('EINS')\r\nENDPROC\r\n",
              "PROCEDURE Eins\r\n  MakeDir('EINS'\r\nENDPROC\r\nPROCEDURE Zwei\r\nENDPROC\r\n");
  std::string message;
  CloseErrorBox(message, "the compiler's error");
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  EXPECT_NE(message, "");
  EXPECT_EQ(std::filesystem::last_write_time(Program()), programWritten_);
  EXPECT_EQ(ModuleElement().ProcedureNames(), std::vector<std::string>{"Eins"});
}

// A project element's name (table.element) is known to a module's compile
// as to a job's: a module edited to name the report KUNDEN.Kundenliste
// compiles as the project opens, with no error dialog, and the Module menu
// offers its procedure. (The program's own automation server publishes the
// names.)
TEST_F(ModuleProjectTest, AnElementNameCompilesInAModuleAsTheProjectOpens) {
  server_.reset();
  server_ = std::make_unique<TZetAutomationServer>();
  WriteModule("PROCEDURE Eins\r\n  MakeDir('ALT')\r\nENDPROC\r\n",
              "PROCEDURE Eins\r\n  MakeDir('ALT')\r\nENDPROC\r\n"
              "PROCEDURE Datei\r\n  MakeDir('Ordner_' + GibDateiNamen(KUNDEN.Kundenliste))\r\nENDPROC\r\n");
  beforeStart_ = [this, writeModule = beforeStart_] {
    TZetProject project;
    {
      kxobject::TKxFileStream in(Path().c_str(), kxobject::kFileRead);
      ASSERT_EQ(project.Read(in, "", 0), 0);
    }
    project.FamilyAt(0)->Insert(new TReportObject("Kundenliste", "KUNDLIST.REP"));
    {
      kxobject::TKxFileStream out(Path().c_str(), kxobject::kFileCreate);
      project.Write(out);
    }
    std::filesystem::copy_file(folder_ + "/LISTE.REP", folder_ + "/KUNDLIST.REP");
    writeModule();
  };
  // The first error dialog that shows is closed and its message kept; when
  // the project opened without one, the test shows one of its own at the end.
  std::string shown;
  CloseErrorBox(shown, "an error dialog");
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  EXPECT_GT(std::filesystem::last_write_time(Program()), programWritten_);
  EXPECT_EQ(ModuleElement().ProcedureNames(), (std::vector<std::string>{"Datei", "Eins"}));
  if (shown.empty()) {
    TZetExprErrDlg own(frame_, nullptr, TExprError{"kein Fehler", {}});
    kxapp::ExecuteDialog(&own, 0);
  }
  EXPECT_EQ(shown, "kein Fehler");
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());
}

// The element's flags 0x4000 and 0x8000 become the data frame's options:
// the window may close from its system menu, a modal run shows its buttons.
TEST_F(BaseCommandsTest, TheFormsFlagsSetTheDataWindowsOptions) {
  Start();
  const struct {
    uint16_t flags;
    bool mayClose, buttons;
  } cases[] = {{0xFFFF, true, true}, {0x1000, false, false}, {0x5000, true, false}, {0x9000, false, true}};
  auto* form = static_cast<TFormObject*>(Controller().Project()->FamilyAt(0)->ElementAt(kFormElement));
  for (const auto& c : cases) {
    form->Permissions = int16_t(c.flags);
    ASSERT_NE(Commands().OpenTableElement(*Controller().Project()->FamilyAt(0), form, false), nullptr);
    Settle();
    ASSERT_EQ(DataWindows().size(), 1u);
    dataviews::TDataMdiFrame* window = DataWindows()[0];
    const uint32_t options = window->GetDataFrame()->GetOptions();
    EXPECT_EQ((options & dataviews::kFrameMayClose) != 0, c.mayClose) << c.flags;
    EXPECT_EQ((options & dataviews::kFrameButtonStrip) != 0, c.buttons) << c.flags;
    EXPECT_EQ(options & ~(dataviews::kFrameMayClose | dataviews::kFrameButtonStrip), 0xFFFFu & ~0xC0u) << c.flags;
    window->Destroy(0);
    Settle();
  }
}

// The status fields tell of the data window that shows: closing the last
// one leaves them empty, though the frame's layout without a window is the
// same.
TEST_F(BaseCommandsTest, TheStatusFieldsEmptyWhenTheLastDataWindowCloses) {
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  const auto fields = [this] {
    std::string texts;
    for (int n = 1; n <= base_->StatusBar->FieldCount(); ++n) texts += base_->StatusBar->Field(n)->GetText() + "|";
    return texts;
  };
  EXPECT_EQ(fields(), " |1:2|Alle|Datensatz-Nummer|");
  win::SendMessage(DataWindows()[0]->GetHandle(), win::WM_CLOSE, 0, 0);
  Settle();
  ASSERT_TRUE(DataWindows().empty());
  EXPECT_EQ(fields(), "||||");
}

// A closed data window goes with its form and their cursors: the form
// opens again as often as it was closed, beyond the engine's 50 cursors.
TEST_F(BaseCommandsTest, AFormClosedAndOpenedAgainAndAgainStillOpens) {
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    win::SendMessage(DataWindows()[0]->GetHandle(), win::WM_CLOSE, 0, 0);
    Settle();
    ASSERT_TRUE(DataWindows().empty());
    win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kFirstElementCommand + kFormElement, 0);
    Settle();
    ASSERT_EQ(DataWindows().size(), 1u);
    ASSERT_EQ(DataWindows()[0]->GetDataFrame()->GetDataSource()->GetRecNo(), 1);
  }
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());
}

// A form window keeps the order it was left in: its element takes the
// order and the view when the window closes, the configuration file when
// the project closes, and the next window of the form opens in that order.
TEST_F(BaseCommandsTest, AFormWindowComesBackInTheOrderItWasLeftIn) {
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  TZetFamily& family = *Controller().Project()->FamilyAt(0);
  ASSERT_EQ(ZetRltnCreateIndex(int32_t(family.GetRelation()), "NAMEN", "-NAME", 0, nullptr), 0);
  dataviews::TDataDlg* view = DataWindows()[0]->GetDataFrame()->GetDataDlg();
  ASSERT_TRUE(view->SelectAccess("NAMEN.IND", 1));
  win::SendMessage(DataWindows()[0]->GetHandle(), win::WM_CLOSE, 0, 0);
  Settle();
  ASSERT_TRUE(DataWindows().empty());
  const auto* element = static_cast<const TFormObject*>(family.ElementAt(kFormElement));
  EXPECT_EQ(element->RecNoCaption, "NAMEN.IND");
  EXPECT_EQ(element->WindowValue, 1);
  // Closed and opened again, the project reads what it wrote.
  Commands().ReopenProject();
  ASSERT_TRUE(Controller().IsOpen());
  element = static_cast<const TFormObject*>(Controller().Project()->FamilyAt(0)->ElementAt(kFormElement));
  EXPECT_EQ(element->RecNoCaption, "NAMEN.IND");
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kFirstElementCommand + kFormElement, 0);
  Settle();
  ASSERT_EQ(DataWindows().size(), 1u);
  view = DataWindows()[0]->GetDataFrame()->GetDataDlg();
  EXPECT_STREQ(view->GetAccessName(), "NAMEN.IND");
  // Descending by name: Schulz before Meier.
  view->GotoRecord(dataviews::kGotoFirst);
  char name[64] = "";
  view->GetDataSource()->GetFieldText("NAME", name, sizeof name - 1);
  EXPECT_STREQ(name, "Schulz");
}

// The linked-record commands of a data window run in a window of the
// linked table, made for the run: the linked view shows the records linked
// to the current one in table view, the append run starts a new record
// linked to it; OK ends the run and the window. Requests that cannot run
// say why.
TEST_F(BaseCommandsTest, LinkedRecordsShowAndAreEnteredInAWindowOfTheLinkedTable) {
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow(true));
  dataviews::TDataMdiFrame* customers = DataWindows()[0];
  dataviews::TDataFrame* frame = customers->GetDataFrame();
  ASSERT_EQ(frame->GetDataSource()->GetRecNo(), 1);  // Meier
  struct Seen {
    std::string title, prompt;
    int32_t records = -1, view = 0;
    bool appending = false;
    std::vector<std::string> texts;
  };
  const auto run = [&](int command, const char* typed) {
    Seen seen;
    When([this] { return DataWindows().size() == 2; },
         [&] {
           dataviews::TDataMdiFrame* linked = DataWindows()[0] == customers ? DataWindows()[1] : DataWindows()[0];
           dataviews::TDataFrame* f = linked->GetDataFrame();
           seen.title = win::GetWindowText(linked->GetHandle());
           seen.prompt = win::GetDlgItemText(f->GetHandle(), 101);
           seen.view = f->GetView();
           seen.appending = f->GetDataDlg()->GetAppendMode();
           const int32_t cursor = f->GetDataSource()->GetTableHandle();
           seen.records = 0;
           for (int32_t r = ZetTableFirst(cursor); r >= 0; r = ZetTableMoveBy(cursor, 1), ++seen.records) {
             char text[21] = "";
             ZetTableGetStr(cursor, "TEXT", text, 20);
             seen.texts.push_back(text);
           }
           if (typed) Type(typed);
           ClickItem(f->GetHandle(), 1);
         },
         "linked window");
    win::SendMessage(frame->GetHandle(), win::WM_COMMAND, win::WPARAM(command), 0);
    Settle();
    EXPECT_EQ(DataWindows().size(), 1u);
    return seen;
  };
  const Seen view = run(dataviews::kCmViewLinked, nullptr);
  EXPECT_EQ(view.title, "Erfassung");
  EXPECT_EQ(view.texts, (std::vector<std::string>{"Posten 1", "Posten 3"}));
  EXPECT_EQ(view.view, 2);
  EXPECT_FALSE(view.appending);
  const Seen append = run(dataviews::kCmAppendLinked, "Posten 4");
  EXPECT_EQ(append.title, "Erfassung");
  EXPECT_TRUE(append.appending);
  EXPECT_EQ(append.prompt, "Verkn\xFCpfte Datens\xE4tze f\xFCr KUNDEN.");
  // The new position is Meier's.
  EXPECT_EQ(run(dataviews::kCmViewLinked, nullptr).texts, (std::vector<std::string>{"Posten 1", "Posten 3", "Posten 4"}));
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());

  // Requests that cannot run: none at all, a table the engine does not
  // know, a form the table lacks.
  forms::TAdlLinkedView unknown(dataviews::kEntryEdit, frame->GetDataSource(), "FEHLT", "");
  forms::TAdlLinkedView noForm(dataviews::kEntryEdit, frame->GetDataSource(), "POSTEN", "Keins");
  const struct {
    forms::TAdlEntry* request;
    std::string said;
  } refusals[] = {
      {nullptr, "Nicht genug Speicher.: ADL-System kann nicht gestartet werden."},
      {&unknown, "ADL-System: Angekoppelte Tabelle nicht gefunden."},
      {&noForm, "ADL-Eingabe: Angekoppeltes Formular nicht gefunden."},
  };
  for (const auto& r : refusals) {
    const size_t before = Answers().Log().size();
    Answers().MessageBox(win::IDOK);
    EXPECT_EQ(int16_t(win::SendMessage(frame_->GetHandle(), WM_LINKREQUEST, 2, win::LPARAM(r.request))), -1);
    ASSERT_EQ(Answers().Log().size(), before + 1);
    EXPECT_EQ(Answers().Log().back(), r.said);
    EXPECT_EQ(DataWindows().size(), 1u);
  }
}

// ExecDialog runs the form modally: meanwhile a second one is refused and
// the commands the frame does not serve reach the form's record view. With
// a data window active instead, the window serves the commands the frame
// hands on: SetTabTarget (3), BySelection (9) and ExecModal (68).
TEST_F(BaseCommandsTest, TheModalFormAndTheDataWindowServeTheCommandsTheFrameHandsOn) {
  Start();
  double result = 0, second = 0, shown = 0;
  int16_t secondAnswer = 0, showAnswer = 0, selectAnswer = 0;
  int32_t record = 0, table = 0;
  Then([&] {
    auto* form = dynamic_cast<dataviews::TDataDlg*>(frame_->ModalFormDlg);
    ASSERT_NE(form, nullptr);
    table = frame_->ModalFormDlg->GetTableHandle();
    secondAnswer = Host(5, {"Kunden.Eingabe"}, {0}, &second);
    showAnswer = Host(31, {}, {2}, &shown);
    record = form->GetDataSource()->GetRecNo();
    selectAnswer = Host(9, {"$MENGE = 5"}, {0, 2});
    win::PostMessage(form->GetHandle(), win::WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(Host(5, {"Kunden.Eingabe"}, {1}, &result), 0);
  EXPECT_EQ(result, win::IDCANCEL);
  EXPECT_EQ(frame_->ModalFormDlg, nullptr);
  EXPECT_NE(table, 0);
  EXPECT_EQ(secondAnswer, kElementNotFound);
  EXPECT_EQ(second, -1);
  EXPECT_EQ(showAnswer, 0);  // the record view answers: the form edits, it does not move
  EXPECT_EQ(shown, -1);
  EXPECT_EQ(record, 1);
  EXPECT_EQ(selectAnswer, kNotServed);  // a member of data windows only

  ASSERT_EQ(Host(27, {"Kunden.Eingabe"}, {}, &result), 0);
  ASSERT_EQ(DataWindows().size(), 1u);
  dataviews::TDataSource* source = DataWindows()[0]->GetDataFrame()->GetDataSource();
  EXPECT_EQ(Host(3, {}, {1, 2, 3, 0}), 0);
  double found = 0;
  EXPECT_EQ(Host(9, {"$MENGE = 5"}, {0, 2}, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(source->GetRecNo(), 2);
  double modal = 99;
  EXPECT_EQ(Host(68, {"Bitte pr\xfc" "fen"}, {0}, &modal), 0);
  EXPECT_EQ(modal, 0);  // a mode of 0 or more runs nothing
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());
}

// The project's form "Eingabe" as one page of the size (form units, 0.1 mm)
// with the name near its top left corner.
void WriteSizedForm(const std::string& folder, int32_t width, int32_t height) {
  forms::TZetMask form(1, nullptr);
  forms::TMaskPage* page = form.PageAt(0);
  page->SetSize(width, height);
  page->InsertElement(-1, new forms::TInputField(nullptr, 0, forms::dtText, kxobject::TRect{40, 40, 600, 100}, "NAME"));
  ASSERT_EQ(form.WriteToFile((folder + "/EINGABE.FRM").c_str()), 0);
}

// ExecDialog shows the form centred inside the screen (1024 x 768) in a
// window whose client area is the form's size where it fits: a scroll bar
// shows only along a direction where the form does not fit, and a form
// that fits shows none (its page of 1500 x 700 units is 600 x 280 pixels).
TEST_F(BaseCommandsTest, AModalFormDialogScrollsOnlyWhereTheFormDoesNotFit) {
  const struct {
    int32_t width, height;
    bool across, down;
  } cases[] = {{1500, 700, false, false}, {3000, 700, true, false}, {1500, 2400, false, true},
               {3000, 2400, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    beforeStart_ = [&] { ASSERT_NO_FATAL_FAILURE(WriteSizedForm(folder_, c.width, c.height)); };
    ASSERT_NO_FATAL_FAILURE(Start());
    win::RECT window{}, client{};
    bool across = false, down = false;
    Then([&] {
      auto* form = dynamic_cast<dataviews::TDataDlg*>(frame_->ModalFormDlg);
      ASSERT_NE(form, nullptr);
      const win::HWND dialog = form->GetHandle();
      const auto shown = [&](int bar) {
        win::SCROLLINFO info;
        info.fMask = win::SIF_RANGE | win::SIF_PAGE;
        return win::GetScrollInfo(dialog, bar, &info) && info.nMax > info.nMin;
      };
      across = shown(win::SB_HORZ), down = shown(win::SB_VERT);
      win::GetWindowRect(dialog, &window);
      win::GetClientRect(dialog, &client);
      // A click on a bar's track moves a page, what shows less a line, or
      // to the range's end.
      const auto paged = [&](int bar, int shows, int line) {
        win::SCROLLINFO info;
        info.fMask = win::SIF_RANGE;
        win::GetScrollInfo(dialog, bar, &info);
        ClickScrollBar(dialog, bar, BarPart::kLowerTrack);
        EXPECT_EQ(win::GetScrollPos(dialog, bar), std::min(info.nMax, shows - line)) << bar;
      };
      if (across) paged(win::SB_HORZ, client.right, win::GetSystemMetrics(win::SM_CXHSCROLL));
      if (down) paged(win::SB_VERT, client.bottom, win::GetSystemMetrics(win::SM_CYHSCROLL));
      win::PostMessage(dialog, win::WM_CLOSE, 0, 0);
    });
    double result = 0;
    EXPECT_EQ(Host(5, {"Kunden.Eingabe"}, {1}, &result), 0);
    EXPECT_EQ(across, c.across);
    EXPECT_EQ(down, c.down);
    if (!c.across) { EXPECT_EQ(client.right, c.width * 4 / 10); }
    if (!c.down) { EXPECT_EQ(client.bottom, c.height * 4 / 10); }
    EXPECT_GE(window.left, 0);
    EXPECT_GE(window.top, 0);
    EXPECT_LE(window.right, 1024);
    EXPECT_LE(window.bottom, 768);
    EXPECT_EQ(window.left + window.right, 1024 - (window.right - window.left) % 2) << "centred across";
    app_.reset();
    ZetRltnCloseAll();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
}

// The project's form "Eingabe" as a search dialog: the name and the amount,
// a button "Weiter" that runs the macro text, and OK (number 1) and
// Abbrechen (number 2). Eight customers more after Meier and Schulz, each
// with a name and an amount of its own.
constexpr int kDialogCustomers = 10;

void WriteSearchDialog(const std::string& folder, const char* macro) {
  const int32_t relation = ZetRltnOpen((folder + "/KUNDEN.DAT").c_str(), "", 0, 15);
  ASSERT_GT(relation, 0);
  std::vector<std::pair<std::string, int>> more;
  for (int n = 3; n <= kDialogCustomers; ++n) more.emplace_back("Kunde " + std::string(size_t(n), 'x'), 100 * n);
  ASSERT_NO_FATAL_FAILURE(dataviews_test::AppendArticles(relation, more));
  ZetRltnCloseAll();
  forms::TZetMask form(1, nullptr);
  forms::TMaskPage* page = form.PageAt(0);
  page->SetSize(1500, 500);
  page->InsertElement(-1, new forms::TInputField(nullptr, 0, forms::dtText, kxobject::TRect{40, 40, 600, 100}, "NAME"));
  page->InsertElement(-1, new forms::TInputField(nullptr, 0, forms::dtInteger, kxobject::TRect{40, 140, 400, 200},
                                                 "MENGE"));
  auto* next = new forms::TMacroField(page, 0, kxobject::TRect{40, 260, 400, 330}, forms::TMacroField::kMacroButton,
                                      "Weiter");
  next->SetButtonType(forms::TMacroField::kMacroButton, macro);
  page->InsertElement(-1, next);
  for (const auto& [number, caption, left] : {std::tuple{1, "OK", 40}, std::tuple{2, "Abbrechen", 500}})
    page->InsertElement(-1, new forms::TMacroField(page, 0, kxobject::TRect{left, 400, left + 300, 470},
                                                   uint16_t(number), caption));
  form.SetFormText(dataviews::kEventClose, "T-Eingabe := Str(RecNo(KUNDEN))");
  ASSERT_EQ(form.WriteToFile((folder + "/EINGABE.FRM").c_str()), 0);
}

// The control of the form dialog's first button ("Weiter").
forms::TMaskCtl* FirstButtonOf(dataviews::TDataDlg& dialog) {
  forms::TMaskPage* page = dialog.GetMask()->PageAt(0);
  for (int32_t i = 0; i < page->Count; ++i)
    if (dynamic_cast<forms::TMacroField*>(page->ElementAt(i))) return dialog.CtlOfElement(page->ElementAt(i));
  return nullptr;
}

bool SamePixels(const win::Bitmap* a, const win::Bitmap* b) {
  if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height()) return false;
  for (int32_t y = 0; y < a->Height(); ++y)
    if (!std::equal(a->Row(y), a->Row(y) + a->Width(), b->Row(y))) return false;
  return true;
}

// A form dialog's button "Weiter" moves its own cursor on and has the form
// take the record up: every time the dialog stands on the next record and
// shows it, the same pixels as the dialog drawn anew at that moment.
TEST_F(BaseCommandsTest, AFormDialogShowsEveryFieldOfTheRecordItsButtonMovesTo) {
  beforeStart_ = [this] { WriteSearchDialog(folder_, "NextRec(KUNDEN);Auffrischen"); };
  // The program's host commands, as the running program registers them.
  server_.reset();
  server_ = std::make_unique<TZetAutomationServer>();
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<int32_t> stood, wanted;
  Then([&] {
    auto* dialog = dynamic_cast<dataviews::TDataDlg*>(frame_->ModalFormDlg);
    ASSERT_NE(dialog, nullptr);
    forms::TMaskCtl* next = FirstButtonOf(*dialog);
    ASSERT_NE(next, nullptr);
    const win::HWND shown = dialog->GetHandle();
    for (int record = 2; record <= kDialogCustomers; ++record) {
      win::RECT r{};
      win::GetClientRect(next->GetHandle(), &r);
      Click(next->GetHandle(), r.right / 2, r.bottom / 2);
      wanted.push_back(record);
      stood.push_back(dialog->GetDataSource()->GetRecNo());
      const auto drawn = win::Snapshot(shown);
      win::InvalidateRect(shown, nullptr, true);
      const auto anew = win::Snapshot(shown);
      EXPECT_TRUE(SamePixels(drawn.get(), anew.get())) << "customer " << record;
    }
    win::PostMessage(shown, win::WM_CLOSE, 0, 0);
  });
  double result = 0;
  ASSERT_EQ(Host(5, {"Kunden.Eingabe"}, {1}, &result), 0);
  EXPECT_EQ(stood, wanted);
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());
}

// A data window edits the customer it shows, with a change typed or none:
// the form dialog its macro opens reads on a cursor of its own and shows
// that customer without a word, moves on, and after OK the macro shows the
// customer chosen in the window, a change written as a move writes it. The
// window's refresh runs while the dialog is open, as the clock does it in
// the program, and moves the table to the record the window holds: the
// dialog's close event still reads the dialog's customer.
TEST_F(BaseCommandsTest, AFormDialogOverAWindowEditingItsRecordMovesTheWindowAfterOk) {
  const struct {
    const char* typed;  // into the window's field, or null
    const char* stored;  // the first customer's name afterwards
  } cases[] = {{"Maier", "Maier"}, {nullptr, "Meier"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "nothing typed");
    beforeStart_ = [this] { WriteSearchDialog(folder_, "NextRec(KUNDEN);Auffrischen"); };
    server_.reset();
    server_ = std::make_unique<TZetAutomationServer>();
    ASSERT_NO_FATAL_FAILURE(Start());
    win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kFirstElementCommand + kFormElement, 0);
    Settle();
    ASSERT_EQ(DataWindows().size(), 1u);
    dataviews::TDataMdiFrame* window = DataWindows()[0];
    dataviews::TDataSource* shown = window->GetDataFrame()->GetDataSource();
    win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 10511, 0);  // Datensätze ändern
    Settle();
    ASSERT_EQ(shown->GetMode(), dataviews::kEditing);
    if (c.typed) {
      win::SendMessage(win::GetFocus(), win::EM_SETSEL, 0, -1);
      Type(c.typed);
    }
    int32_t opened = 0;
    Then([&] {
      auto* dialog = dynamic_cast<dataviews::TDataDlg*>(frame_->ModalFormDlg);
      ASSERT_NE(dialog, nullptr);
      opened = dialog->GetDataSource()->GetRecNo();
      forms::TMaskCtl* next = FirstButtonOf(*dialog);
      ASSERT_NE(next, nullptr);
      win::RECT r{};
      win::GetClientRect(next->GetHandle(), &r);
      Click(next->GetHandle(), r.right / 2, r.bottom / 2);
      Clock().Advance(kNetworkTimerMs);
      Settle();
      win::PostMessage(dialog->GetHandle(), win::WM_COMMAND, win::IDOK, 0);
    });
    Controller().RunMacro(window,
                          "StarteDialog('Kunden.Eingabe', RecNo(KUNDEN));DatensatzAnzeigen(Val(T-Eingabe))", false);
    Settle();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(shown->GetRecNo(), 2);
    const int32_t reader = ZetTableCreate(shown->GetRelationHandle());
    ASSERT_GT(reader, 0);
    ZetTableSetRecNo(reader, 1);
    char name[64] = "";
    ZetTableGetStr(reader, "NAME", name, 60);
    ZetTableDelete(reader);
    EXPECT_STREQ(name, c.stored);
    EXPECT_EQ(Answers().Log(), std::vector<std::string>());
    app_.reset();
    ZetRltnCloseAll();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
}

// The fonts of job output and memo editors through the font question. The
// job font is asked over the current printer (its device, the height in its
// pixels; the screen when the printer cannot be reached) and kept in tenths
// of a point; the memo font is asked on the screen at 96 pixels an inch and
// kept in points; a cancel changes nothing.
TEST_F(BaseCommandsTest, TheFontsOfJobsAndMemoEditorsAreChosenInTheFontDialog) {
  Start();
  platform::print::AddTestPrinter({"Typenrad", "", "", platform::print::PrinterKind::kTestMetafiles, 300, {}, 0, 0,
                                   0, 0});
  TShellSettings& settings = base_->Settings();
  settings.memoFont.font = ParseFontText("Arial, 10");
  // The device's pixels an inch (0 for none: the screen), the height
  // shown, and whether vertical fonts are left out.
  using Asked = std::tuple<int, int32_t, bool>;
  std::vector<Asked> asked;
  auto choose = [&](const char* face, int pointSize) {
    return [&asked, face, pointSize](dialogs::ChooseFontRequest& request) {
      asked.emplace_back(request.device ? request.device->GetDeviceCaps(win::LOGPIXELSY) : 0,
                         request.logFont.lfHeight, (request.flags & 0x01000000) != 0);
      win::LOGFONT font{};
      std::strcpy(font.lfFaceName, face);
      font.lfHeight = -16;
      request.logFont = font;
      request.pointSize = pointSize;
    };
  };
  const struct {
    const char* device;
    Asked expected;
  } printers[] = {{"Typenrad", {300, -50, true}}, {"Fort", {0, -16, true}}};
  for (const auto& printer : printers) {
    SCOPED_TRACE(printer.device);
    base_->Printer.SetPrinter("qmktest", printer.device, "TEST:");
    settings.jobFont = ParseFontText("Courier New, 120, Mono");
    asked.clear();
    Answers().ChooseFont(choose("Times New Roman", 105));
    win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kCmJobFont, 0);
    EXPECT_EQ(asked, std::vector<Asked>{printer.expected});
    EXPECT_EQ(FontText(settings.jobFont), "Times New Roman, 105");
  }
  base_->Printer.SetPrinter("qmktest", "Typenrad", "TEST:");
  asked.clear();
  Answers().ChooseFont(choose("Courier New", 140)).ChooseFont(nullptr);
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kCmMemoFont, 0);
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kCmMemoFont, 0);  // cancelled
  EXPECT_EQ(asked, std::vector<Asked>{Asked(0, -13, true)});
  EXPECT_EQ(FontText(settings.memoFont.font), "Courier New, 14");
  EXPECT_EQ(FontText(settings.jobFont), "Times New Roman, 105");
  EXPECT_EQ(Answers().Log(), (std::vector<std::string>{"font: Courier New", "font: Courier New", "font: Arial",
                                                       "font: Courier New"}));
  Answers().ExpectAllUsed();
}

// The memo editors' tab width in dialog 12532: OK keeps the typed width, a
// width above 50 is refused by the field, Cancel keeps what was set.
TEST_F(BaseCommandsTest, TheTabWidthDialogSetsTheMemoEditorsTabWidth) {
  Start();
  base_->Settings().memoFont.tabWidth = 4;
  When([] { return ShownDialog("Tabulator") != win::HWND(); },
       [this] {
         const win::HWND d = ShownDialog("Tabulator");
         EXPECT_EQ(win::GetDlgItemText(d, kTabWidthEdit), "4");
         EXPECT_TRUE(MatchesWindowGolden(d, ZET_SHELL_TESTS_DIR, "tab_width_dialog"));
         TypeInto(d, kTabWidthEdit, "8");
         ClickItem(d, win::IDOK);
       },
       "width 8");
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kCmMemoTabWidth, 0);
  EXPECT_EQ(base_->Settings().memoFont.tabWidth, 8);
  Answers().MessageBox(win::IDOK);
  When([] { return ShownDialog("Tabulator") != win::HWND(); },
       [this] {
         const win::HWND d = ShownDialog("Tabulator");
         TypeInto(d, kTabWidthEdit, "51");
         ClickItem(d, win::IDOK);
         ASSERT_EQ(ShownDialog("Tabulator"), d);  // refused: still open
         ClickItem(d, win::IDCANCEL);
       },
       "width 51, then cancel");
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kCmMemoTabWidth, 0);
  EXPECT_EQ(base_->Settings().memoFont.tabWidth, 8);
  ASSERT_EQ(Answers().Log().size(), 1u);
  Answers().ExpectAllUsed();
}

TEST(HtmlPrintOut, TheFirstPageKeepsTheWholeFileName) {
  EXPECT_EQ(FirstHtmlPage("C:\\WEB\\KUNDENLISTE.HTM"), "C:\\WEB\\KUNDENLISTE1.HTM");
  EXPECT_EQ(FirstHtmlPage("/web/liste.htm"), "/web/liste1.htm");
}

TEST_F(BaseCommandsTest, AnHtmlPrintOutPutsTheSpacerBesideItsPagesAndRestoresTheDeviceMode) {
  Start();
  ASSERT_NE(base_->Printer.DevMode, nullptr);
  const int16_t orientation = base_->Printer.DevMode->dmOrientation;
  const std::string web = TempDir() + "/WEB";
  std::filesystem::create_directories(web);
  SetDestination(kxprndest::kToFile, web + "/KUNDENLISTE.HTM", kxprndest::kWebFormat);
  Answers().MessageBox(win::IDNO);
  Commands().PrintElement(0, kReportElement, kxprndest::kToFile);
  EXPECT_EQ(Answers().Log(), (std::vector<std::string>{
                                 "HTML PrintOut: Do you want to view the generated web page now?"}));
  EXPECT_TRUE(std::filesystem::exists(web + "/KUNDENLISTE1.HTM"));
  EXPECT_TRUE(std::filesystem::exists(web + "/" + kSpacerImage));
  EXPECT_EQ(base_->Printer.DevMode->dmOrientation, orientation);
  EXPECT_EQ(Commands().LastDestination, kxprndest::kToFile);
  // The name chosen holds the first page too.
  const auto text = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(text(web + "/KUNDENLISTE.HTM"), text(web + "/KUNDENLISTE1.HTM"));

  // Yes opens the first page; the viewer, done at once, leaves no child of
  // the program behind.
  const std::string seen = TempDir() + "/seen.txt", viewer = TempDir() + "/viewer.sh";
  std::ofstream(viewer) << "#!/bin/sh\necho \"$1\" > " << seen << ".part && mv " << seen << ".part " << seen << "\n";
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  setenv("QMK_OPEN_COMMAND", viewer.c_str(), 1);
  Answers().MessageBox(win::IDYES);
  Commands().PrintElement(0, kReportElement, kxprndest::kToFile);
  unsetenv("QMK_OPEN_COMMAND");
  zettest::WaitUntil([&] { return std::filesystem::exists(seen); }, std::chrono::seconds(10));
  EXPECT_EQ(text(seen), web + "/KUNDENLISTE1.HTM\n");
  int status = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  // A folder named with a blank and umlauts (Windows-1252 in the program,
  // UTF-8 on the disk) gets its spacer beside the pages too.
  const std::string folder = TempDir() + "/Gr\xC3\xB6\xC3\x9F" "e Ordner";
  std::filesystem::create_directories(folder);
  SetDestination(kxprndest::kToFile, TempDir() + "/Gr\xF6\xDF" "e Ordner/K.HTM", kxprndest::kWebFormat);
  Answers().MessageBox(win::IDNO);
  Commands().PrintElement(0, kReportElement, kxprndest::kToFile);
  EXPECT_TRUE(std::filesystem::exists(folder + "/K1.HTM"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/" + kSpacerImage));
}

// A spacer that cannot be written fails the print-out with the box of a
// failed print and offers no page; one that is there already with the right
// bytes, read-only as a copy of an installed file may be, fails nothing.
TEST_F(BaseCommandsTest, ASpacerThatCannotBeWrittenIsReportedAsAFailedPrint) {
  Start();
  const std::string web = TempDir() + "/WEB2";
  std::filesystem::create_directories(web);
  const std::string spacer = web + "/" + kSpacerImage;
  const auto readOnly = [](const std::string& file) {
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  };
  std::ofstream(spacer) << "fremd";
  readOnly(spacer);
  SetDestination(kxprndest::kToFile, web + "/LISTE.HTM", kxprndest::kWebFormat);
  Answers().MessageBox(win::IDOK);
  Commands().PrintElement(0, kReportElement, kxprndest::kToFile);
  EXPECT_EQ(Answers().Log(), (std::vector<std::string>{"Drucken: Drucken nicht m\xF6glich."}));
  Answers().ExpectAllUsed();

  std::filesystem::permissions(spacer, std::filesystem::perms::owner_all);
  std::filesystem::remove(spacer);
  Answers().MessageBox(win::IDNO);
  Commands().PrintElement(0, kReportElement, kxprndest::kToFile);
  ASSERT_TRUE(std::filesystem::exists(spacer));
  readOnly(spacer);
  Answers().MessageBox(win::IDNO);
  Commands().PrintElement(0, kReportElement, kxprndest::kToFile);
  EXPECT_EQ(Answers().Log().back(), "HTML PrintOut: Do you want to view the generated web page now?");
  Answers().ExpectAllUsed();
  std::filesystem::permissions(spacer, std::filesystem::perms::owner_all);
}

// A report printed on "QMK PDF" asks for its file: the save question
// proposes the report's name in the user's documents folder, the file
// chosen holds the report and the status bar names it; the next print
// proposes the folder chosen last, and a cancel there ends the print with
// no file and no message. A print into a file the destination names asks
// nothing and leaves the status bar alone.
TEST_F(BaseCommandsTest, APdfPrintAsksForItsFileInTheFolderUsedLast) {
  if (std::system("command -v pdftotext >/dev/null") != 0) GTEST_SKIP() << "poppler-utils are not installed";
  Start();
  ASSERT_EQ(base_->Printer.SelectPrinter("QMK PDF"), 0);
  const auto shown = [this] { return base_->StatusBar->MessageGadget()->GetText(); };
  const std::string documents = TempDir() + "/HOME/Dokumente", filed = TempDir() + "/Ablage";
  std::filesystem::create_directories(documents);
  std::filesystem::create_directories(filed);
  const auto files = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  base_->StatusBar->SetText(0, "Bereit");
  SetDestination(kxprndest::kToFile, TempDir() + "/LISTE.PRD", kxprndest::kPrinterData);
  Commands().PrintElement(0, kReportElement, kxprndest::kToFile);
  EXPECT_TRUE(std::filesystem::exists(TempDir() + "/LISTE.PRD"));
  EXPECT_TRUE(Answers().Log().empty());
  EXPECT_EQ(shown(), "Bereit");

  const std::string pdf = filed + "/Liste Mai.pdf";
  Answers().SaveFile(pdf);
  const bool testFont = platform::fonts::TestFontOn();
  platform::fonts::SetTestFont(false);  // real glyphs, which pdftotext reads
  Commands().PrintElement(0, kReportElement, kxprndest::kToPrinter);
  platform::fonts::SetTestFont(testFont);
  EXPECT_EQ(Answers().Log(), std::vector<std::string>{"save: PDF-Datei speichern unter"});
  const dialogs::OpenFileRequest& asked = Answers().LastOpenFile();
  EXPECT_EQ(asked.initialDir, documents);
  EXPECT_EQ(asked.fileName, "Liste.pdf");
  EXPECT_NE(asked.filter.find("|*.pdf|"), std::string::npos) << asked.filter;
  EXPECT_TRUE(asked.flags & dialogs::OFN_OVERWRITEPROMPT);
  const std::string text = zettest::CommandOutput("pdftotext -layout '" + pdf + "' -");
  EXPECT_NE(text.find("Meier"), std::string::npos) << text;
  EXPECT_NE(text.find("Schulz"), std::string::npos) << text;
  EXPECT_EQ(shown(), "PDF-Datei gespeichert: " + pdf);
  EXPECT_TRUE(files(documents).empty());

  base_->StatusBar->SetText(0, "Bereit");
  Answers().SaveFile("", true);
  Commands().PrintElement(0, kReportElement, kxprndest::kToPrinter);
  EXPECT_EQ(Answers().Log(),
            (std::vector<std::string>{"save: PDF-Datei speichern unter", "save: PDF-Datei speichern unter"}));
  EXPECT_EQ(Answers().LastOpenFile().initialDir, filed);
  EXPECT_EQ(files(filed), std::vector<std::string>{"Liste Mai.pdf"});
  EXPECT_EQ(shown(), "Bereit");
  Answers().ExpectAllUsed();
}

// "Einrichten" in the print dialog turns the printer to landscape for a
// portrait report printed into a file: the pages are laid out on the
// landscape paper, so the page footer stands on the page with every
// record above it, and the printer gets its device mode back afterwards;
// a preview after the same set-up shows the landscape paper.
TEST_F(BaseCommandsTest, APrinterSetUpInLandscapeLaysThePagesOutOnTheLandscapePaper) {
  if (std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null") != 0)
    GTEST_SKIP() << "poppler-utils are not installed";
  Start();
  WriteReport(folder_ + "/LISTE.REP", "NAME", 1, "Seitenfuss");
  ASSERT_NE(base_->Printer.DevMode, nullptr);
  ASSERT_EQ(base_->Printer.DevMode->dmOrientation, win::DMORIENT_PORTRAIT);
  const std::string pdf = TempDir() + "/LISTE.PRD";
  SetDestination(kxprndest::kToFile, pdf, kxprndest::kPrinterData);
  Answers().PrintDialog([](dialogs::PrintDialogRequest& r) { r.devMode.dmOrientation = win::DMORIENT_LANDSCAPE; });
  When([] { return ShownDialog("Drucken") != win::HWND(); },
       [this] {
         const win::HWND d = ShownDialog("Drucken");
         ClickItem(d, kSetupButton);
         ClickItem(d, win::IDOK);
       },
       "set up in landscape");
  const bool testFont = platform::fonts::TestFontOn();
  platform::fonts::SetTestFont(false);  // real glyphs, which pdftotext reads
  Commands().PrintElement(0, kReportElement, kAskDestination);
  platform::fonts::SetTestFont(testFont);
  EXPECT_EQ(Answers().Log(), std::vector<std::string>{"print: setup"});
  EXPECT_EQ(base_->Printer.DevMode->dmOrientation, win::DMORIENT_PORTRAIT);

  const auto output = zettest::CommandOutput;
  const std::string info = output("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("841.92 x 595.32"), std::string::npos) << info;  // A4 turned
  const std::string text = output("pdftotext -layout '" + pdf + "' -");
  const size_t meier = text.find("Meier"), schulz = text.find("Schulz"), footer = text.find("Seitenfuss");
  ASSERT_NE(footer, std::string::npos) << text;
  EXPECT_LT(meier, schulz) << text;
  EXPECT_LT(schulz, footer) << text;
  EXPECT_EQ(text.find("Meier", meier + 1), std::string::npos) << text;

  // The same set-up before a preview: its page is the landscape paper.
  Answers().PrintDialog([](dialogs::PrintDialogRequest& r) { r.devMode.dmOrientation = win::DMORIENT_LANDSCAPE; });
  When([] { return ShownDialog("Drucken") != win::HWND(); },
       [this] {
         const win::HWND d = ShownDialog("Drucken");
         ClickItem(d, kSetupButton);
         ClickItem(d, kPreviewRadio);
         ClickItem(d, win::IDOK);
       },
       "set up in landscape, preview");
  When([this] {
         const auto* preview = dynamic_cast<reports::TSpoolWnd*>(base_->SpoolWnd);
         return preview && preview->Page->WaitState == reports::kWaitShowing;
       },
       [this] {
         const auto& preview = dynamic_cast<reports::TSpoolWnd&>(*base_->SpoolWnd);
         EXPECT_EQ(preview.Page->PaperWidth, 2970);
         EXPECT_EQ(preview.Page->PaperHeight, 2100);
         EXPECT_EQ(preview.Page->PageWidth, 2970);
         EXPECT_EQ(preview.Page->PageHeight, 2100);
         win::SendMessage(preview.GetHandle(), win::WM_COMMAND, reports::kCmClosePreview, 0);
       },
       "the landscape page shown");
  Commands().PrintElement(0, kReportElement, kAskDestination);
  EXPECT_EQ(base_->SpoolWnd, nullptr);
  EXPECT_EQ(base_->Printer.DevMode->dmOrientation, win::DMORIENT_PORTRAIT);
  Answers().ExpectAllUsed();
}

// The data window's print button prints its table's first report, here to
// a file; without a data window nothing prints.
TEST_F(BaseCommandsTest, TheDataWindowsPrintButtonPrintsTheTablesFirstReport) {
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  const std::string out = TempDir() + "/LISTE.TXT";
  SetDestination(kxprndest::kToFile, out, kxprndest::kWindowsText);
  Controller().PrintActiveTable(kxprndest::kToFile);
  EXPECT_TRUE(std::filesystem::exists(out));
  std::filesystem::remove(out);
  win::SendMessage(DataWindows()[0]->GetHandle(), win::WM_CLOSE, 0, 0);
  Settle();
  Controller().PrintActiveTable(kxprndest::kToFile);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());
}

// A report printed over the data window's own table, to a file or into the
// preview, prints the record being typed as the window shows it: the change
// is written first, as a move to another record writes it, and is neither
// lost nor left behind; the window goes on taking input.
TEST_F(BaseCommandsTest, AReportOverTheWindowsTableWritesTheRecordBeingTypedFirst) {
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 10511, 0);  // Datensätze ändern
  Settle();
  const std::string out = TempDir() + "/LISTE.TXT";
  SetDestination(kxprndest::kToFile, out, kxprndest::kWindowsText);
  const struct {
    int16_t destination;
    const char* typed;
  } cases[] = {{kxprndest::kToFile, "Maier"}, {kxprndest::kToPreview, "Mayer"}};
  for (const auto& c : cases) {
    const int beeps = Display().Beeps();
    win::SendMessage(win::GetFocus(), win::EM_SETSEL, 0, -1);
    Type(c.typed);
    if (c.destination == kxprndest::kToPreview)
      When([this] {
             const auto* preview = dynamic_cast<reports::TSpoolWnd*>(base_->SpoolWnd);
             return preview && preview->Page->WaitState == reports::kWaitShowing;
           },
           [this] { win::SendMessage(base_->SpoolWnd->GetHandle(), win::WM_COMMAND, reports::kCmClosePreview, 0); },
           "the preview shown");
    Commands().PrintElement(0, kReportElement, c.destination);
    Settle();
    EXPECT_EQ(dataviews_test::NamesAndAmounts(Controller().Project()->FamilyAt(0)->GetRelation()),
              (std::vector<std::string>{std::string(c.typed) + "|3", "Schulz|5"}))
        << c.typed;
    EXPECT_EQ(win::GetWindowText(win::GetFocus()), c.typed);
    EXPECT_EQ(Display().Beeps(), beeps) << c.typed;
  }
  std::ifstream printed(out);
  const std::string text((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Maier"), std::string::npos) << text;
  EXPECT_EQ(text.find("Meier"), std::string::npos) << text;
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());
}

// A report printed from a data window that shows only its marked records
// prints those records only, in the report's order when it has one (the
// marks sorted by its index) and else in the order of the marks, to a file
// and into the preview; the window keeps its record, its marks and their
// order.
TEST_F(BaseCommandsTest, AReportFromAWindowShowingOnlyItsMarkedRecordsPrintsThoseOnly) {
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  TZetFamily& family = *Controller().Project()->FamilyAt(0);
  dataviews_test::AppendArticles(int32_t(family.GetRelation()), {{"Abel", 7}});
  ASSERT_EQ(ZetRltnCreateIndex(int32_t(family.GetRelation()), "NAMEN", "NAME", 0, nullptr), 0);
  dataviews::TDataFrame& window = *DataWindows()[0]->GetDataFrame();
  // Meier and Abel marked; the window shows them, standing on Abel.
  for (const int command : {dataviews::kCmToggleMarkF8, dataviews::kCmLast, dataviews::kCmToggleMarkF8,
                            dataviews::kCmMarkedOnly})
    window.RouteCommand(command);
  Settle();
  const int32_t table = window.GetDataSource()->GetTableHandle();
  ASSERT_TRUE(window.GetDataDlg()->IsMarkedOnly());
  const std::string out = TempDir() + "/LISTE.TXT";
  const std::string reportFile = family.ElementAt(kReportElement)->GetFileName();
  const struct {
    const char* order;
    int16_t destination;
    std::vector<std::string> names;
  } cases[] = {{"", kxprndest::kToFile, {"Meier", "Abel"}},
               {"NAMEN.IND", kxprndest::kToFile, {"Abel", "Meier"}},
               {"NAMEN.IND", kxprndest::kToPreview, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.order) + " " + std::to_string(c.destination));
    {
      reports::TKxReport report;
      {
        kxobject::TKxFileStream in(reportFile.c_str(), kxobject::kFileRead);
        ASSERT_EQ(report.Read(in), 0);
      }
      report.SetOrder(c.order);
      kxobject::TKxFileStream file(reportFile.c_str(), kxobject::kFileCreate);
      ASSERT_EQ(report.Write(file), 0);
    }
    std::filesystem::remove(out);
    SetDestination(kxprndest::kToFile, out, kxprndest::kWindowsText);
    if (c.destination == kxprndest::kToPreview)
      When([this] {
             const auto* preview = dynamic_cast<reports::TSpoolWnd*>(base_->SpoolWnd);
             return preview && preview->Page->WaitState == reports::kWaitShowing;
           },
           [this] { win::SendMessage(base_->SpoolWnd->GetHandle(), win::WM_COMMAND, reports::kCmClosePreview, 0); },
           "the preview shown");
    Commands().PrintElement(0, kReportElement, c.destination);
    Settle();
    std::vector<std::string> printed;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
      const size_t first = line.find_first_not_of(" \r"), last = line.find_last_not_of(" \r");
      if (first != std::string::npos) printed.push_back(line.substr(first, last - first + 1));
    }
    EXPECT_EQ(printed, c.names);
    char name[64] = {};
    ZetTableGetStr(table, "NAME", name, sizeof name - 1);
    EXPECT_STREQ(name, "Abel");
    EXPECT_TRUE(window.GetDataDlg()->IsMarkedOnly());
    char access[64] = {};
    ZetTableGetAccess(table, access, sizeof access - 1);
    EXPECT_STREQ(access, "Markierung");
    EXPECT_EQ(ZetTableRecordCount(table), 2);
    ASSERT_GT(ZetTableFirst(table), 0);
    ZetTableGetStr(table, "NAME", name, sizeof name - 1);
    EXPECT_STREQ(name, "Meier");  // the marks keep their order
    ZetTableLast(table);
  }
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());
}

TEST_F(BaseCommandsTest, AReportThatDoesNotFitItsTablePrintsNothing) {
  Start();
  const std::string out = TempDir() + "/FALSCH.TXT";
  SetDestination(kxprndest::kToFile, out, kxprndest::kWindowsText);
  Answers().MessageBox(win::IDOK);
  Commands().PrintElement(0, kMisfitElement, kxprndest::kToFile);
  ASSERT_EQ(Answers().Log().size(), 1u);
  EXPECT_EQ(Answers().Log()[0].rfind("Falsch drucken: Report pa\xdf" "t nicht zur Tabelle:\r", 0), 0u)
      << Answers().Log()[0];
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A report pass that another program's change of the table cut short is
// no print-out that ended well: printing shows the engine's error (the text
// that another program changes the table) in the "Drucken" box, whether the
// cut came at the first step or at one further on.
TEST_F(BaseCommandsTest, AReportPassCutShortShowsTheEnginesErrorInTheBox) {
  Start();
  SetDestination(kxprndest::kToFile, TempDir() + "/LISTE.TXT", kxprndest::kWindowsText);
  reports::TKxReport report;
  {
    const std::string file = Controller().Project()->FamilyAt(0)->ElementAt(kReportElement)->GetFileName();
    kxobject::TKxFileStream in(file.c_str(), kxobject::kFileRead);
    ASSERT_EQ(report.Read(in), 0);
  }
  // Its step numbered cut (1 the first after the first record) is cut short.
  class TCutSource : public dataviews::TZetReportSource {
   public:
    TCutSource(int32_t relation, int cut) : TZetReportSource(relation), cut_(cut) {}
    int32_t MoveBy(int32_t count) override {
      return ++steps_ == cut_ ? dataviews::kStepCutShort : TZetReportSource::MoveBy(count);
    }

   private:
    int cut_, steps_ = 0;
  };
  const std::string text = "Lesefehler, ein anderes Programm \xE4ndert die Tabelle: KUNDEN.DAT";
  shelltest::FakeEngine engine;
  shelltest::FakeEngineScope scope(engine);
  size_t shown = 0;
  for (const int cut : {1, 2}) {
    SCOPED_TRACE(cut);
    engine.lastError = {-2, text};
    TCutSource source(int32_t(Controller().Project()->FamilyAt(0)->GetRelation()), cut);
    Answers().MessageBox(win::IDOK);
    Commands().PrintReport(report, source, nullptr, kxprndest::kToFile, "Liste");
    ASSERT_EQ(Answers().Log().size(), ++shown);
    EXPECT_EQ(Answers().Log().back(), "Drucken: " + text);
  }
}

TEST_F(BaseCommandsTest, AJobTheEngineDoesNotFindRunsOnceMoreAsDbj) {
  Start();
  const std::string out = TempDir() + "/EXPORT.TXT";
  SetDestination(kxprndest::kToFile, out, kxprndest::kDosText);
  shelltest::FakeEngine engine;
  shelltest::FakeEngineScope scope(engine);
  const std::string job = Controller().Project()->FamilyAt(0)->ElementAt(kJobElement)->GetFileName();
  engine.jobResults[job] = -37;
  Commands().PrintElement(0, kJobElement, kxprndest::kToFile);
  ASSERT_EQ(engine.log.size(), 2u);
  EXPECT_NE(engine.log[0].find(" " + job + " 0 " + out + " 1"), std::string::npos) << engine.log[0];
  EXPECT_NE(engine.log[1].find("EXPORT.DBJ 0 " + out + " 1"), std::string::npos) << engine.log[1];
  EXPECT_EQ(engine.log[1].substr(0, engine.log[1].find("EXPORT.DBJ")),
            engine.log[0].substr(0, engine.log[0].find("EXPORT.JOB")));
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());
}

// A job whose text is there and whose run stopped with the same number (a
// file the run did not find) runs once: its own error shows, not one of a
// compiled job under ".DBJ" that nobody asked for.
TEST_F(BaseCommandsTest, AJobThatIsThereAndStopsOnAMissingFileRunsOnceAndShowsItsError) {
  Start();
  const std::string out = TempDir() + "/EXPORT.TXT";
  SetDestination(kxprndest::kToFile, out, kxprndest::kDosText);
  shelltest::FakeEngine engine;
  shelltest::FakeEngineScope scope(engine);
  const std::string job = Controller().Project()->FamilyAt(0)->ElementAt(kJobElement)->GetFileName();
  std::ofstream(platform::ResolvePath(job), std::ios::binary) << ".REPORT\r\n.PROLOG\r\n$(Reset('FEHLT.TXT'))\r\n";
  engine.jobResults[job] = -37;
  const std::string text = "Datei nicht gefunden oder Zugriff verweigert";
  engine.lastError = {-37, text};
  std::string shown;
  CloseErrorBox(shown, "the job's error");
  Commands().PrintElement(0, kJobElement, kxprndest::kToFile);
  ASSERT_EQ(engine.log.size(), 1u) << engine.log.back();
  EXPECT_NE(engine.log[0].find(" " + job + " 0 "), std::string::npos) << engine.log[0];
  EXPECT_EQ(shown, text);
}

// A job that failed shows the error it ended with: taken as the engine
// answered, so that what the data source does on leaving job state (which
// may ask the engine itself) cannot clear it, with the line of the failed
// statement behind its text. A job the engine could not start, which
// recorded no error (its table closed under the window), says so; any other
// answer without a text shows its own number, never "Fehler 0".
TEST_F(BaseCommandsTest, AFailedJobShowsItsOwnErrorAndTheLineOfItsStatement) {
  Start();
  SetDestination(kxprndest::kToFile, TempDir() + "/EXPORT.TXT", kxprndest::kDosText);
  shelltest::FakeEngine engine;
  shelltest::FakeEngineScope scope(engine);
  class Source : public dataviews::TZetReportSource {
   public:
    Source(int32_t relation, shelltest::FakeEngine& engine) : TZetReportSource(relation), engine_(engine) {}
    void EndReport() override {
      engine_.GetLastError();
      TZetReportSource::EndReport();
    }

   private:
    shelltest::FakeEngine& engine_;
  } source(Controller().Project()->FamilyAt(0)->GetRelation(), engine);
  const struct {
    int32_t answer;
    shell::TEngineError recorded;
    int32_t line;
    std::string shown;
  } cases[] = {
      {-18, {-18, "Keine Datei im aktuellen Verzeichnis"}, 6, "Keine Datei im aktuellen Verzeichnis (Zeile 6)"},
      {-18, {-18, "Keine Datei im aktuellen Verzeichnis"}, 0, "Keine Datei im aktuellen Verzeichnis"},
      {-17, {}, 0, "Die Tabelle, \xFC" "ber die der Job laufen soll, ist nicht mehr ge\xF6" "ffnet"},
      {-43, {}, 0, "Fehler -43"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    engine.jobResults["LISTE.JOB"] = c.answer;
    engine.lastError = c.recorded;
    engine.jobErrorLine = c.line;
    std::string shown;
    CloseErrorBox(shown, "the job's error");
    Commands().RunJob("LISTE.JOB", 0, source, kxprndest::kToFile, "Liste");
    EXPECT_EQ(shown, c.shown);
  }
}

// The data source is in job state while the job runs, the second try under
// ".DBJ" included, and leaves it when the job has ended.
TEST_F(BaseCommandsTest, AJobRunsWithItsDataSourceInJobState) {
  Start();
  SetDestination(kxprndest::kToFile, TempDir() + "/EXPORT.TXT", kxprndest::kDosText);
  shelltest::FakeEngine engine;
  shelltest::FakeEngineScope scope(engine);
  engine.jobResults["EXPORT.JOB"] = -37;
  class LoggedSource : public dataviews::TZetReportSource {
   public:
    LoggedSource(int32_t relation, std::vector<std::string>& log) : TZetReportSource(relation), log_(log) {}
    int32_t StartReport() override {
      log_.push_back("StartReport");
      return TZetReportSource::StartReport();
    }
    void EndReport() override {
      log_.push_back("EndReport");
      TZetReportSource::EndReport();
    }

   private:
    std::vector<std::string>& log_;
  } source(Controller().Project()->FamilyAt(0)->GetRelation(), engine.log);
  Commands().RunJob("EXPORT.JOB", 0, source, kxprndest::kToFile, "Export");
  ASSERT_EQ(engine.log.size(), 4u);
  EXPECT_EQ(engine.log[0], "StartReport");
  EXPECT_EQ(engine.log[1].rfind("ZetExecuteJob", 0), 0u) << engine.log[1];
  EXPECT_NE(engine.log[2].find("EXPORT.DBJ"), std::string::npos) << engine.log[2];
  EXPECT_EQ(engine.log[3], "EndReport");
}

TEST_F(BaseCommandsTest, TheFramesDocumentCommands) {
  Start();
  double result = 99;
  // Names the project does not know.
  EXPECT_EQ(Host(1, {"Kunden.Fehlt"}, {1}), kElementNotFound);
  EXPECT_EQ(Host(27, {"Kunden.Liste"}, {}, &result), kElementNotFound);
  EXPECT_EQ(Host(65, {"Fehlt.Liste"}, {}), kElementNotFound);
  EXPECT_EQ(Host(70, {}, {3}), kNoOpenedReport);
  // OpenForm opens the data window; FindDataWnd finds its frame.
  EXPECT_EQ(Host(27, {"Kunden.Eingabe"}, {}, &result), 0);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(DataWindows().size(), 1u);
  EXPECT_EQ(Host(63, {"kunden", ""}, {}, &result), 0);
  EXPECT_EQ(result, DataWindows()[0]->GetDataFrame()->GetObjectHandle());
  EXPECT_EQ(Host(63, {"Auftrag", ""}, {}, &result), 0);
  EXPECT_EQ(result, 0);
  // A report opened by name prints to the destination once.
  const std::string out = TempDir() + "/LISTE.TXT";
  SetDestination(kxprndest::kToFile, out, kxprndest::kWindowsText);
  EXPECT_EQ(Host(65, {"Kunden.Liste"}, {}), 0);
  EXPECT_EQ(Host(70, {}, {3}), 0);
  EXPECT_TRUE(std::filesystem::exists(out));
  EXPECT_EQ(Host(70, {}, {3}), kNoOpenedReport);
  // The wait window disables the frame while it shows.
  EXPECT_EQ(Host(32, {"Bitte warten"}, {}), 0);
  ASSERT_NE(Commands().GetWaitDlg(), nullptr);
  EXPECT_EQ(win::GetDlgItemText(Commands().GetWaitDlg()->GetHandle(), 200), "Bitte warten");
  EXPECT_FALSE(win::IsWindowEnabled(frame_->GetHandle()));
  EXPECT_EQ(Host(25, {}, {}), 0);
  EXPECT_EQ(Commands().GetWaitDlg(), nullptr);
  EXPECT_TRUE(win::IsWindowEnabled(frame_->GetHandle()));
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());
}

// FindDataWnd with a second name finds the browser of that name embedded in
// the data window's form (its case does not count); a name no browser has
// answers 0.
TEST_F(BaseCommandsTest, FindDataWndReachesABrowserEmbeddedInTheWindowsForm) {
  beforeStart_ = [this] {
    forms::TZetMask form(1, nullptr);
    form.PageAt(0)->InsertElement(
        -1, new forms::TInputField(nullptr, 0, forms::dtText, kxobject::TRect{40, 40, 600, 100}, "NAME"));
    auto* browser = new forms::TConnectionField(nullptr, kxobject::TRect{40, 140, 1200, 600}, "#KUNDEN", 0x30);
    browser->SetName("Posten");
    dataviews::TBrowserFormat columns;
    columns.InsertColumn(-1, "NAME", 10, -1, "Name");
    browser->SetSubForm(std::make_unique<forms::TMultiMask>(columns, nullptr));
    form.PageAt(0)->InsertElement(-1, browser);
    ASSERT_EQ(form.WriteToFile((folder_ + "/EINGABE.FRM").c_str()), 0);
  };
  StartWithFormWindow();
  dataviews::TDataDlg* view = DataWindows()[0]->GetDataFrame()->GetDataDlg();
  const dataviews::TMaskBrowser* browser = view->FindMaskBrowser("posten");
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(view->FindMaskBrowser("Post"), nullptr);
  double result = 0;
  EXPECT_EQ(Host(63, {"Kunden", "POSTEN"}, {}, &result), 0);
  EXPECT_EQ(result, browser->shell::TAutomatedObject::GetHandle());
  EXPECT_GT(result, 0);
  EXPECT_EQ(Host(63, {"Kunden", "Fehlt"}, {}, &result), 0);
  EXPECT_EQ(result, 0);
}

// The print dialog offers four file formats; a program asks for the fifth,
// the WML deck, by the output file command (5), then opens and prints a
// report into the file. Each page is a deck of its own, the name chosen
// holds the first; no HTML print-out follows.
TEST_F(BaseCommandsTest, AProgramPrintsAReportAsAWmlDeckThroughTheOutputFileCommand) {
  Start();
  const std::string out = TempDir() + "/LISTE.WML";
  EXPECT_EQ(Host(77, {out}, {5}), 0);
  EXPECT_EQ(std::string(base_->PrintDestination.FileName), out);
  EXPECT_EQ(base_->PrintDestination.Format, kxprndest::kWmlDeck);
  EXPECT_EQ(Host(65, {"Kunden.Liste"}, {}), 0);
  EXPECT_EQ(Host(70, {}, {3}), 0);
  const auto text = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string deck = text(TempDir() + "/LISTE1.WML");
  EXPECT_EQ(deck.rfind("<?xml version=\"1.0\"?>", 0), 0u) << deck;
  EXPECT_NE(deck.find("<!DOCTYPE wml PUBLIC"), std::string::npos) << deck;
  EXPECT_NE(deck.find("<card id=\"init\""), std::string::npos) << deck;
  for (const char* name : {"Meier", "Schulz"}) EXPECT_NE(deck.find(name), std::string::npos) << name;
  EXPECT_EQ(deck.find("<HTML"), std::string::npos);
  EXPECT_EQ(deck.substr(deck.find_last_not_of("\r\n") - 5, 6), "</wml>");
  EXPECT_EQ(text(out), deck);
  EXPECT_FALSE(std::filesystem::exists(TempDir() + "/" + kSpacerImage));
  EXPECT_FALSE(std::filesystem::exists(TempDir() + "/LISTE2.WML"));
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());
}

// The form of the data window with its own menu, keys and tool bar: a
// sub-menu "&Kunde" with the next-record command renamed and the form's
// command "L&oeschen" (a macro of that name), F9 and a tool
// button for that command, and the buttons OK (number 1) and Abbrechen
// (number 2) beside the name.
constexpr win::UINT kKeyF9 = 0x78;

void WriteFormWithMenus(const std::string& folder, const char* command = "Loeschen") {
  forms::TZetMask form(1, nullptr);
  forms::TMaskPage* page = form.PageAt(0);
  page->InsertElement(-1, new forms::TInputField(nullptr, 0, forms::dtText, kxobject::TRect{40, 40, 600, 100}, "NAME"));
  for (const auto& [number, caption, left] : {std::tuple{1, "OK", 40}, std::tuple{2, "Abbrechen", 400}}) {
    auto* button = new forms::TMacroField(page, 0, kxobject::TRect{left, 200, left + 300, 270}, uint16_t(number),
                                          caption);
    page->InsertElement(-1, button);
  }
  forms::TMenuFilter& menu = *form.GetMenuFilter();
  menu.SetUnfiltered(false);
  forms::TMenuFilter& own = *menu.InsertSubMenu(-1, "&Kunde")->Filter;
  own.SetUnfiltered(false);
  own.InsertCommand(-1, dataviews::kCmNext, "&Weiter");
  own.InsertAdditional(-1, "L&oeschen", command);
  forms::TAccelFilter& keys = *form.GetAccelFilter();
  keys.SetUnfiltered(false);
  keys.Insert(new forms::TAccelDef(0xFFFE, kKeyF9, win::FVIRTKEY, command));
  forms::TToolbarFilter& tools = *form.GetToolbarFilter();
  tools.SetUnfiltered(false);
  forms::TDeviceBitmapHeader header;
  header.width = header.height = 16;
  header.bytesPerRow = 2;
  const std::vector<uint8_t> rows(32, 0x5A);
  tools.Insert(new forms::TToolDef(-2, forms::DibFromDeviceRows(header, rows.data()), command));
  ASSERT_EQ(form.WriteToFile((folder + "/EINGABE.FRM").c_str()), 0);
}

// "caption=id" of every item of a menu, sub-menus in braces.
std::string MenuText(win::HMENU menu) {
  std::string text;
  for (int i = 0; i < win::GetMenuItemCount(menu); ++i) {
    char caption[128] = "";
    win::GetMenuStringA(menu, win::UINT(i), caption, sizeof caption, win::MF_BYPOSITION);
    if (!text.empty()) text += ";";
    if (const win::HMENU popup = win::GetSubMenu(menu, i))
      text += std::string(caption) + "{" + MenuText(popup) + "}";
    else
      text += std::string(caption) + "=" + std::to_string(win::GetMenuItemID(menu, i));
  }
  return text;
}

// A form's own menu, keys and tool bar show while its data window is active
// and the standard ones when none is; the form's command, chosen from its
// menu, by its key or by its tool button, runs its macro for the window.
// Its hint in the status line and its tool button's tip are its menu
// item's caption, though its id is the one the project menu gives the
// first table's first element.
TEST_F(BaseCommandsTest, AFormsOwnMenuKeysAndToolBarRunItsCommand) {
  beforeStart_ = [this] { WriteFormWithMenus(folder_, "KundeLoeschen"); };
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string standard = MenuText(win::GetMenu(frame_->GetHandle()));
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kFirstElementCommand + kFormElement, 0);
  Settle();
  ASSERT_EQ(DataWindows().size(), 1u);
  dataviews::TDataFrame* frame = DataWindows()[0]->GetDataFrame();
  ASSERT_TRUE(frame->HasFormMenus());
  EXPECT_EQ(MenuText(win::GetMenu(frame_->GetHandle())), "&Kunde{&Weiter=10526;L&oeschen=55000}");
  win::ACCEL keys[64];
  const int count = win::CopyAcceleratorTableA(frame_->GetAccTable()->GetHandle(), keys, 64);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(keys[0].key, kKeyF9);
  EXPECT_EQ(keys[0].cmd, 55000);
  ASSERT_NE(base_->Toolbar, nullptr);
  ASSERT_EQ(base_->Toolbar->GadgetCount(), 1);
  EXPECT_EQ(base_->Toolbar->GadgetAt(0)->GetId(), 55000);
  // What the status line shows while the item is lit, and the tool
  // button's tip: the mouse resting on the button shows it.
  EXPECT_EQ(frame_->GetHintText(55000, kHintStatusLine), "Loeschen");
  EXPECT_EQ(frame_->GetHintText(55000, kHintToolTip), "Loeschen");
  {
    const win::HWND tip = base_->Toolbar->GetTooltip();
    ASSERT_TRUE(tip);
    const win::RECT button = base_->Toolbar->GadgetAt(0)->Bounds;
    win::POINT at{button.left + 4, button.top + 4};
    win::ClientToScreen(base_->Toolbar->GetHandle(), &at);
    win::InjectMouse(at, win::MouseButton::kNone, false);
    Settle();
    Clock().Advance(win::kToolTipInitialDelay);
    Settle();
    EXPECT_TRUE(win::IsWindowVisible(tip));
    EXPECT_EQ(win::GetWindowText(tip), "Loeschen");
    win::POINT away{200, 200};
    win::ClientToScreen(base_->GetHandle(), &away);
    win::InjectMouse(away, win::MouseButton::kNone, false);
    Settle();
  }

  // The menu item, the key and a click on the tool button each run the
  // command's name as a macro over the window's table.
  shelltest::FakeEngine engine;
  shelltest::FakeEngineScope scope(engine);
  const int32_t table = frame->GetDataSource()->GetTableHandle();
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 55000, 0);
  Settle();
  win::InjectKey(kKeyF9, true);
  win::InjectKey(kKeyF9, false);
  Settle();
  const win::RECT button = base_->Toolbar->GadgetAt(0)->Bounds;
  win::POINT at{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  win::ClientToScreen(base_->Toolbar->GetHandle(), &at);
  win::InjectMouse(at, win::MouseButton::kLeft, true);
  win::InjectMouse(at, win::MouseButton::kLeft, false);
  Settle();
  const std::string run = "ZetExecMacro " + std::to_string(table) + " KundeLoeschen";
  EXPECT_EQ(engine.log, (std::vector<std::string>{run, run, run}));
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());

  // With the window gone the standard menu, keys and tool bar are back.
  DataWindows()[0]->GetDataFrame()->CloseFrame(true);
  Settle();
  ASSERT_TRUE(DataWindows().empty());
  EXPECT_EQ(MenuText(win::GetMenu(frame_->GetHandle())).find("&Kunde{"), std::string::npos);
  EXPECT_EQ(MenuText(win::GetMenu(frame_->GetHandle())), standard);
  EXPECT_GT(base_->Toolbar->GadgetCount(), 1);
}

// Buttons numbered 1 and 2 end the data window as OK and Cancel, whatever
// control ids the form window gave them: a click (Space on the button) ends
// it; OK writes the record typed, Cancel drops it.
TEST_F(BaseCommandsTest, FormButtonsOneAndTwoEndTheDataWindowAsOkAndCancel) {
  beforeStart_ = [this] { WriteFormWithMenus(folder_); };
  ASSERT_NO_FATAL_FAILURE(Start());
  for (const int number : {2, 1}) {
    SCOPED_TRACE(number);
    win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kFirstElementCommand + kFormElement, 0);
    Settle();
    ASSERT_EQ(DataWindows().size(), 1u);
    dataviews::TDataDlg* view = DataWindows()[0]->GetDataFrame()->GetDataDlg();
    forms::TMaskCtl* button = nullptr;
    std::tuple<int, dataviews::TDataDlg*, forms::TMaskCtl**> wanted(number, view, &button);
    view->GetMask()->ForEachElement(
        [](forms::TMaskElement* element, void* arg) {
          auto& [number, view, button] = *static_cast<std::tuple<int, dataviews::TDataDlg*, forms::TMaskCtl**>*>(arg);
          if (auto* field = dynamic_cast<forms::TMacroField*>(element); field && field->GetButtonType() == number)
            *button = view->CtlOfElement(element);
        },
        &wanted);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->GetHandle());
    EXPECT_GT(button->Attr.Id, 300);
    win::SendMessage(button->GetHandle(), win::WM_KEYDOWN, win::VK_SPACE, 0);
    win::SendMessage(button->GetHandle(), win::WM_KEYUP, win::VK_SPACE, 0);
    Settle();
    EXPECT_TRUE(DataWindows().empty());
  }
  EXPECT_EQ(Answers().Log(), std::vector<std::string>());
}

// Forms a damaged or hostile file may hold: none may take the program down.
struct TBrokenForm {
  const char* what;
  std::function<void(forms::TZetMask&)> damage;
};

const std::vector<TBrokenForm>& BrokenForms() {
  static const std::vector<TBrokenForm> cases = {
      {"no page", [](forms::TZetMask& form) { form.AtFree(0); }},
      {"page index past the end", [](forms::TZetMask& form) { form.SetPageIndex(5); }},
      {"element on no page", [](forms::TZetMask& form) {
         // Rows whose embedded form has no page to stand on.
         auto* rows = new forms::TConnectionField(form.PageAt(0), kxobject::TRect{40, 300, 600, 600}, "", 0);
         while (rows->GetSubForm().Count > 0) rows->GetSubForm().AtFree(0);
         form.PageAt(0)->InsertElement(-1, rows);
       }},
  };
  return cases;
}

// The project's form "Eingabe" (the name field) with the damage done.
void WriteBrokenForm(const std::string& folder, const TBrokenForm& broken) {
  forms::TZetMask form(1, nullptr);
  form.PageAt(0)->InsertElement(-1,
                                new forms::TInputField(nullptr, 0, forms::dtText, kxobject::TRect{40, 40, 600, 100}, "NAME"));
  broken.damage(form);
  ASSERT_EQ(form.WriteToFile((folder + "/EINGABE.FRM").c_str()), 0);
}

// A broken form never takes the program down: each gives a box naming the
// form's element and opens no window, and the program goes on.
TEST_F(BaseCommandsTest, BrokenFormsGiveABoxAndTheProgramGoesOn) {
  for (const auto& c : BrokenForms()) {
    SCOPED_TRACE(c.what);
    beforeStart_ = [&] { ASSERT_NO_FATAL_FAILURE(WriteBrokenForm(folder_, c)); };
    Answers().MessageBox(win::IDOK);
    const size_t asked = Answers().Log().size();
    ASSERT_NO_FATAL_FAILURE(Start());
    win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, kFirstElementCommand + kFormElement, 0);
    Settle();
    EXPECT_TRUE(DataWindows().empty());
    std::vector<std::string> boxes(Answers().Log().begin() + std::ptrdiff_t(asked), Answers().Log().end());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("EINGABE.FRM"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Eingabe"), std::string::npos) << boxes[0];
    EXPECT_TRUE(frame_->GetHandle());
    app_.reset();
    ZetRltnCloseAll();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
}

// The program asked to end (what another program's "EndProg" does: a close
// of the main window) while a box of a data window's own code waits: its
// refusal of edit mode, for another cursor edits the record. The box is
// answered with Cancel, the window's code goes on in a window that is
// still there, and then the program's window goes (the windows went from
// under the box before, and its code went on in them).
TEST_F(BaseCommandsTest, TheProgramAskedToEndWhileADataWindowsBoxWaitsAnswersTheBoxFirst) {
  UseRealDialogs();
  ASSERT_NO_FATAL_FAILURE(StartWithFormWindow());
  dataviews::TDataFrame* data = DataWindows()[0]->GetDataFrame();
  const int32_t holder = ZetTableClone(data->GetTableHandle());
  ASSERT_GT(holder, 0);
  ASSERT_GE(ZetTableFirst(holder), 0);
  ASSERT_EQ(ZetTableEdit(holder), 0);
  const win::HWND main = frame_->GetHandle();
  bool refused = false;
  When([] { return ShownDialog("Editieren nicht m\xc3\xb6glich") != win::HWND(); },
       [&] {
         refused = true;
         win::PostMessage(main, win::WM_CLOSE, 0, 0);
       },
       "the refusal, and the end asked for");
  win::SendMessage(data->GetHandle(), win::WM_COMMAND, dataviews::kCmModify, 0);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(win::ModalWindows().empty()) << "the box was answered";
  EXPECT_TRUE(win::IsWindow(main)) << "the program ends from its outer loop";
  Settle();
  EXPECT_FALSE(win::IsWindow(main));
  ZetTableDelete(holder);
}

#ifdef QMKRUN32_PATH
// The built program on the command line: the output on standard error and
// the exit code.
struct RunResult {
  int code = -1;
  std::string errors;
};

RunResult RunProgram(const std::string& arguments, const std::string& home) {
  const std::string errors = home + "/stderr.txt";
  const std::string command = "env -u DISPLAY XDG_CONFIG_HOME=" + home + " XDG_RUNTIME_DIR=" + home + " " +
                              QMKRUN32_PATH + " " + arguments + " >/dev/null 2>" + errors;
  const int status = std::system(command.c_str());
  RunResult result;
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errors);
  result.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return result;
}

TEST(qmkrun32, ProjectOnTheCommandLineAndBadCommandLines) {
  shelltest::ProjectFolder folder;
  const std::string home = folder.File("HOME");
  std::filesystem::create_directories(home);
  const std::string project = folder.File("KUNDEN.QPJ");
  WriteProject(folder.File("").substr(0, folder.File("").size() - 1));
  // The same project in a folder whose name holds a blank and an umlaut
  // (the command line is UTF-8).
  const std::string office = folder.File("Mein B\xc3\xbcro");
  std::filesystem::create_directories(office);
  for (const auto& entry : std::filesystem::directory_iterator(folder.File("")))
    if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), std::filesystem::path(office) / entry.path().filename());
  const std::string usage =
      "usage: qmkrun32 [--headless] [--quit-when-idle] [--settings] [--help] [PROJECT]\n";
  const struct {
    std::string arguments;
    int code;
    std::string errors;
  } cases[] = {
      {"--headless --quit-when-idle " + project, 0, ""},
      {"--help", 0, ""},
      {"--headless --quit-when-idle --bunt " + project, 2, usage},
      {"--headless " + project + " " + project, 2, usage},
      {"--headless " + folder.File("FEHLT.QPJ"), 2,
       "Datei FEHLT.QPJ im Verzeichnis " + folder.File("").substr(0, folder.File("").size() - 1) +
           " kann nicht ge\xc3\xb6" "ffnet werden.\n"},
      {"--headless --quit-when-idle '" + office + "/KUNDEN.QPJ'", 0, ""},
      {"--headless '" + office + "/FEHLT.QPJ'", 2,
       "Datei FEHLT.QPJ im Verzeichnis " + office + " kann nicht ge\xc3\xb6" "ffnet werden.\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = RunProgram(c.arguments, home);
    EXPECT_EQ(run.code, c.code) << c.arguments;
    EXPECT_EQ(run.errors, c.errors) << c.arguments;
  }
}

// The program on a real display, where the X display is built.
#ifdef ZET_XSETTLE_PATH

// Where the form's tool button and its button "Abbrechen" are on the
// virtual screen.
constexpr int kToolButtonX = 16, kToolButtonY = 54, kCancelX = 223, kCancelY = 159;
// "Hilfe" on the second row of the menu bar of a main window 300 wide.
constexpr int kWrappedHelpX = 257, kWrappedHelpY = 50;

// A project of its own (with its own home) and a shell script run on a
// fresh virtual display of 1024 x 768 (ctest label xvfb). The script waits
// for events, never a fixed time: a window of a name (WaitForWindow), the
// screen settling (the shell function settle, zet_xsettle: "settle" waits
// for a stable picture, "settle --changed -- COMMAND" runs the command and
// waits for the picture it brings), a file written. Each wait gives up at
// a deadline written for a quiet machine times $S, the machine's patience
// (platform/testing/patience.h), and then kills the program in $p and ends
// the script with its code (settle with 5).
class DisplayRun {
 public:
  explicit DisplayRun(const std::function<void(TFormObject&)>& dress = {}, bool positions = false) {
    std::filesystem::create_directories(home_);
    WriteProject(Folder(), nullptr, dress, positions);
  }
  std::string Folder() const { return folder_.File("").substr(0, folder_.File("").size() - 1); }
  std::string File(const std::string& name) const { return folder_.File(name); }
  // The shell line that starts the program on the project in the
  // background, its standard error going to the file.
  std::string Start(const std::string& errors) const {
    return "env XDG_CONFIG_HOME=" + home_ + " XDG_RUNTIME_DIR=" + home_ + " " + QMKRUN32_PATH + " " +
           folder_.File("KUNDEN.QPJ") + " 2>" + errors + " &\n";
  }
  // The start as above, then a wait (30 s at most, else exit code 1) for a
  // window named by the pattern, and for the screen to settle; the
  // program's process id is in $p.
  std::string StartAndWaitFor(const std::string& errors, const std::string& pattern) const {
    return Start(errors) + "p=$!\n" + WaitForWindow(pattern, 1) + "settle\n";
  }
  // A wait (30 s at most, else the program in $p is killed and the script
  // ends with the code) for a window named by the pattern.
  static std::string WaitForWindow(const std::string& pattern, int code) {
    return WaitUntil("xdotool search --name '" + pattern + "' >/dev/null 2>&1", code);
  }
  // A wait (30 s at most, else the program in $p is killed and the script
  // ends with the code) until the shell condition holds.
  static std::string WaitUntil(const std::string& condition, int code) {
    return "i=0; until " + condition + "; do\n"
           "  i=$((i+1)); [ $i -lt $((300*S)) ] || { kill $p; exit " + std::to_string(code) + "; }; sleep 0.1\n"
           "done\n";
  }
  // A wait (15 s at most, else the script ends with the code) until the
  // process whose id is in the variable has ended.
  static std::string WaitForEnd(const std::string& variable, int code) {
    return "i=0; while kill -0 $" + variable + " 2>/dev/null; do\n"
           "  i=$((i+1)); [ $i -lt $((150*S)) ] || { kill $" + variable + " $p; exit " + std::to_string(code) +
           "; }; sleep 0.1\n"
           "done\n";
  }
  // What a file the script wrote holds; empty when there is none.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The script's end: the program must still run; it is ended and waited
  // for (exit code 3 when it had gone).
  static constexpr const char* kEndProgram = "kill -0 $p || exit 3; kill $p; wait $p; exit 0\n";
  // The shell line start of qmkdde talking to this program's service.
  std::string Dde() const { return "env XDG_RUNTIME_DIR=" + home_ + " " + QMKDDE_PATH + " QMKRUN32 "; }
  // The program's runtime folder (its DDE endpoint lies there).
  const std::string& Home() const { return home_; }
  // The script's exit code on an X server of its own, -1 when it did not
  // end by itself. The server picks a free display and names it
  // (-displayfd), so runs beside other tests' servers never meet one of
  // theirs; the script starts once a client can connect. The server never
  // resets when its last client leaves (-noreset): a reset between the
  // script's xdotool calls would refuse the program's own connection.
  int Run(const std::string& script) const {
    const std::string path = folder_.File("start.sh"), display = folder_.File("display"),
                      outer = folder_.File("server.sh");
    std::ofstream(path) << "settle() { " ZET_XSETTLE_PATH " \"$@\" || { kill $p 2>/dev/null; exit 5; }; }\n"
                        << script;
    std::ofstream(outer) << "export S=" + std::to_string(zettest::ShellPatience()) + "\n"
                                "Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>" + display +
                                " 2>/dev/null & x=$!\n"
                                "i=0; until [ -s " + display + " ]; do\n"
                                "  i=$((i+1)); [ $i -lt $((200*S)) ] || { kill $x; exit 90; }; sleep 0.05\n"
                                "done\n"
                                "export DISPLAY=:$(cat " + display + "); i=0\n"
                                "until xdotool getdisplaygeometry >/dev/null 2>&1; do\n"
                                "  i=$((i+1)); [ $i -lt $((200*S)) ] || { kill $x; exit 91; }; sleep 0.05\n"
                                "done\n"
                                "sh " + path + "; r=$?\n"
                                "kill $x; wait $x; exit $r\n";
    const int status = std::system(("sh " + outer + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  shelltest::ProjectFolder folder_;
  std::string home_ = folder_.File("HOME");
};

// On a real display: a project started on the command line shows the
// program's X window (the whole virtual screen), named after the active
// frame's caption, the project's title; nothing is asked in a box on the
// way.
TEST(qmkrun32_xvfb, TheProgramShowsOnARealDisplayWithItsProject) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run;
  const std::string errors = run.File("errors.txt");
  EXPECT_EQ(run.Run(run.Start(errors) + "p=$!\n" + DisplayRun::WaitForWindow("^Kunden_Verwaltung$", 1) +
                    "settle; kill -0 $p || exit 2; kill $p; exit 0\n"),
            0);
  std::ifstream in(errors);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "");
}

// The main window made narrow: the menu bar wraps to a second row, and
// "Hilfe", last on that row, opens its pop-up, whose "Info..." shows the
// about box.
TEST(qmkrun32_xvfb, ANarrowMainWindowWrapsItsMenuBarAndEveryMenuOpens) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt");
  EXPECT_EQ(run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") +
                    "settle --changed -- xdotool search --name '^Kunden_Verwaltung' windowsize 300 500\n"
                    "settle --changed -- xdotool mousemove " + std::to_string(kWrappedHelpX) + " " +
                    std::to_string(kWrappedHelpY) + " click 1\nxdotool key n\n" +
                    DisplayRun::WaitForWindow("^Info$", 2) + "settle\nsettle --changed -- xdotool key Escape\n"
                    "xdotool search --name '.' getwindowname >> " + report + "\n"
                    "kill -0 $p || exit 3; kill $p; wait $p; exit 0\n"),
            0);
  EXPECT_EQ(DisplayRun::Contents(report), "Kunden_Verwaltung - [Eingabe]\n");
  EXPECT_EQ(DisplayRun::Contents(errors), "");
}

// A second start beside a running instance shows its box in an X window of
// the box's own size, so the running instance stays in sight; OK ends it
// with -106.
TEST(qmkrun32_xvfb, ASecondStartShowsOnlyItsBox) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run;
  const std::string report = run.File("report.txt"), start = run.Start("/dev/null");
  EXPECT_EQ(run.Run(start + "p=$!\n" + DisplayRun::WaitForWindow("^Kunden_Verwaltung$", 1) + "settle\n" +
                    start + "q=$!; i=0\n"
                    "until w=$(xdotool search --name '^Quillmark Designer' 2>/dev/null); do\n"
                    "  i=$((i+1)); [ $i -lt $((300*S)) ] || { kill $p $q; exit 2; }; sleep 0.1\n"
                    "done\n"
                    "settle\n"
                    "xdotool getwindowgeometry --shell $w > " + report + "\n"
                    "xdotool mousemove --window $w 20 20 key Return\n"
                    "i=0; while kill -0 $q 2>/dev/null && [ $i -lt $((100*S)) ]; do sleep 0.1; i=$((i+1)); done\n"
                    "kill $q 2>/dev/null; wait $q; echo CODE=$? >> " + report + "\n"
                    "kill -0 $p || exit 3; kill $p; exit 0\n"),
            0);
  std::map<std::string, int> values;
  std::ifstream in(report);
  for (std::string line; std::getline(in, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos)
      values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  EXPECT_GT(values["WIDTH"], 100);
  EXPECT_LT(values["WIDTH"], 600);
  EXPECT_LT(values["HEIGHT"], 300);
  EXPECT_EQ(values["CODE"], 150);  // -106 as the shell sees it
}
// The records of the test project's table, read through the engine.
int32_t CountCustomers(const std::string& folder) {
  const int32_t relation = ZetRltnOpen((folder + "/KUNDEN.DAT").c_str(), "", 0, 15);
  if (relation <= 0) return -1;
  const int32_t count = ZetRltnRecordCount(relation);
  ZetRltnCloseAll();
  return count;
}

// In the running program, with real keys and clicks: the form that opens
// by itself shows its own menu; its command runs from that menu (Alt+K,
// O), from its key F9 and from its tool button, each deleting the record
// shown (five customers, three left); its button "Abbrechen" (number 2)
// ends the window, and with the standard menu back Alt+K, O deletes
// nothing more.
TEST(qmkrun32_xvfb, AFormsOwnMenuKeyAndToolButtonRunItsCommandAndCancelEndsIt) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
  ASSERT_NO_FATAL_FAILURE(WriteFormWithMenus(run.Folder(), "DelRec(KUNDEN, RecNo(KUNDEN), 1)"));
  {
    const int32_t relation = ZetRltnOpen((run.Folder() + "/KUNDEN.DAT").c_str(), "", 0, 15);
    ASSERT_GT(relation, 0);
    dataviews_test::AppendArticles(relation, {{"Lehmann", 1}, {"Krause", 2}, {"Wolf", 4}});
    ZetRltnCloseAll();
  }
  ASSERT_EQ(CountCustomers(run.Folder()), 5);
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt");
  EXPECT_EQ(run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") +
                    "settle --changed -- xdotool key alt+k\nsettle --changed -- xdotool key o\n"
                    "settle --changed -- xdotool key F9\n"
                    "settle --changed -- xdotool mousemove " + std::to_string(kToolButtonX) + " " +
                    std::to_string(kToolButtonY) + " click 1 mousemove 1023 767\n"
                    "xdotool mousemove " + std::to_string(kCancelX) + " " + std::to_string(kCancelY) +
                    " click 1 mousemove 1023 767\n" +
                    DisplayRun::WaitForWindow("^Kunden_Verwaltung$", 2) +
                    "settle\nxdotool key alt+k; settle\nxdotool key o; settle\n"
                    "kill -0 $p || exit 3; kill $p; wait $p; exit 0\n"),
            0);
  EXPECT_EQ(CountCustomers(run.Folder()), 2);
  std::ifstream in(errors);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "");
}
// In the running program, with real keys: the formula assistant of
// "Suchen mit Bedingung" ended by Esc gives the search dialog its keys back
// (a second Esc ends it), and the search's end gives them back to the data
// window (Strg+F3 opens the search again). The X window is named after the
// active window.
TEST(qmkrun32_xvfb, TheKeysComeBackAfterTheAssistantAndTheSearchEnd) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
  const std::string errors = run.File("errors.txt");
  const std::string search = "^Suchen mit Bedingung$", window = "^Kunden_Verwaltung - \\[Eingabe\\]$";
  EXPECT_EQ(run.Run(run.StartAndWaitFor(errors, window) + "xdotool key ctrl+F3\n" +
                    DisplayRun::WaitForWindow(search, 2) + "settle\nxdotool key alt+t\n" +
                    DisplayRun::WaitUntil("! xdotool search --name '" + search + "' >/dev/null 2>&1", 4) +
                    "settle\nxdotool key Escape\n" + DisplayRun::WaitForWindow(search, 6) +
                    "settle\nxdotool key Escape\n" + DisplayRun::WaitForWindow(window, 7) +
                    "settle\nxdotool key ctrl+F3\n" + DisplayRun::WaitForWindow(search, 8) +
                    "settle\nxdotool key Escape\n" + DisplayRun::WaitForWindow(window, 9) + "settle\n" +
                    DisplayRun::kEndProgram),
            0);
  EXPECT_EQ(DisplayRun::Contents(errors), "");
}

// The broken forms in the running program, each opening by itself at the
// start: a box "Öffnen" names the form, and after it the program goes on
// with its frame, silent on standard error.
TEST(qmkrun32_xvfb, BrokenFormsGiveABoxAndTheProgramGoesOn) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  for (const TBrokenForm& broken : BrokenForms()) {
    SCOPED_TRACE(broken.what);
    DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
    ASSERT_NO_FATAL_FAILURE(WriteBrokenForm(run.Folder(), broken));
    const std::string errors = run.File("errors.txt");
    EXPECT_EQ(run.Run(run.Start(errors) + "p=$!\n" + DisplayRun::WaitForWindow("^\xc3\x96" "ffnen$", 1) +
                      "settle; xdotool key Return\n" + DisplayRun::WaitForWindow("^Kunden_Verwaltung$", 2) +
                      "settle; kill -0 $p || exit 3; kill $p; wait $p; exit 0\n"),
              0);
    std::ifstream in(errors);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "");
  }
}
// The project's form "Eingabe" with the name, the memo NOTIZ shown as a
// button where the form window of the tests above has "Abbrechen", and the
// picture BILD shown as a button where it has "OK".
constexpr int kPictureX = 87;
void WriteFormWithMemoButton(const std::string& folder) {
  forms::TZetMask form(1, nullptr);
  forms::TMaskPage* page = form.PageAt(0);
  page->InsertElement(-1, new forms::TInputField(nullptr, 0, forms::dtText, kxobject::TRect{40, 40, 600, 100}, "NAME"));
  auto* memo = new forms::TMemoField(nullptr, kxobject::TRect{400, 200, 700, 270}, "NOTIZ");
  memo->SetKind(forms::kStyleButton);
  page->InsertElement(-1, memo);
  page->InsertElement(-1, new forms::TPictureField(nullptr, forms::kStyleButton, kxobject::TRect{40, 200, 340, 270}, "BILD"));
  ASSERT_EQ(form.WriteToFile((folder + "/EINGABE.FRM").c_str()), 0);
}

// In the running program, with a real click and real keys: the memo's
// button opens the memo editor; its menu "Datensatz" steps the data window
// to the next record (another program asks it over DDE) and takes the user
// back into the data window ("Zurück ins Datenfenster"), which closes the
// memo editor. The picture's button opens the picture editor, whose way
// back only brings the data window to the front. Another program's DDE
// command "CloseWnd" closes the data window with its editors, and that
// program has its acknowledgement; no box is left on the screen.
TEST(qmkrun32_xvfb, TheEditorsMenusStepTheRecordAndGoBackAndCloseWndClosesTheWindow) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
  ASSERT_NO_FATAL_FAILURE(WriteFormWithMemoButton(run.Folder()));
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt");
  const std::string dde = run.Dde() + "Eingabe ";
  const std::string title = "xdotool search --name '^Kunden_Verwaltung' getwindowname >> " + report + "\n";
  const auto menu = [](char item) {
    return std::string("settle --changed -- xdotool key alt+s\nsettle --changed -- xdotool key ") + item + "\n";
  };
  EXPECT_EQ(run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") +
                    dde + "request NAME >> " + report + "\n"
                    "settle --changed -- xdotool mousemove " + std::to_string(kCancelX) + " " +
                    std::to_string(kCancelY) + " click 1 mousemove 1023 767\n" +
                    title + menu('n') +
                    dde + "request NAME >> " + report + "\n" +
                    title + menu('z') +
                    title +
                    "settle --changed -- xdotool mousemove " + std::to_string(kPictureX) + " " +
                    std::to_string(kCancelY) + " click 1 mousemove 1023 767\n" +
                    title + menu('z') +
                    title +
                    "settle --changed -- " + dde + "execute '[CloseWnd]' >> " + report + "\n" +
                    "xdotool search --name '.' getwindowname >> " + report + "\n" +
                    "kill -0 $p || exit 3; kill $p; wait $p; exit 0\n"),
            0);
  std::ifstream in(report);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "request NAME: Meier\n"
            "Kunden_Verwaltung - [Memoeditor - NOTIZ]\n"
            "request NAME: Schulz\n"
            "Kunden_Verwaltung - [Memoeditor - NOTIZ]\n"
            "Kunden_Verwaltung - [Eingabe]\n"
            "Kunden_Verwaltung - [Bildfenster - .BILD]\n"
            "Kunden_Verwaltung - [Eingabe]\n"
            "execute: ack\n"
            "Kunden_Verwaltung\n");
  std::ifstream errorsIn(errors);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(errorsIn), std::istreambuf_iterator<char>()), "");
}
// The positions' form "Erfassung" with the link to the customer alone, its
// choice made in the customers' form "Eingabe".
void WriteFormWithLink(const std::string& folder) {
  const int32_t relation = ZetRltnOpen((folder + "/POSTEN.DAT").c_str(), "", 0, 15);
  ASSERT_GT(relation, 0);
  const int32_t cursor = ZetTableCreate(relation);
  ZetFieldSpec link{};
  ASSERT_EQ(ZetTableGetFieldSpec(cursor, 2, &link), 0);
  ZetTableDelete(cursor);
  ZetRltnCloseAll();
  forms::TZetMask form(1, nullptr);
  auto* field = new forms::TLinkField(nullptr, 0, kxobject::TRect{40, 40, 600, 100}, link);
  field->SetAdlText("Eingabe");
  form.PageAt(0)->InsertElement(-1, field);
  ASSERT_EQ(form.WriteToFile((folder + "/POSTEN.FRM").c_str()), 0);
}

// Another program's DDE command "Coupling" in the running program: the
// positions' window hands its current control, the link to the customer,
// its key command, and the customers' form comes to the front for a choice
// (nothing would move without the link's command).
// The start of a script on the positions' project: the program waits on
// "Eingabe", whose DDE command brings "Erfassung" to the front; the
// window names are then written to the report.
std::string ErfassungBroughtForward(const DisplayRun& run, const std::string& errors, const std::string& report) {
  return run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") + "settle --changed -- " + run.Dde() +
         "Eingabe execute '[ActivateForm(\"Positionen.Erfassung\")]' >> " + report + "\n" +
         "xdotool search --name '.' getwindowname >> " + report + "\n";
}

TEST(qmkrun32_xvfb, CouplingOverDdeOpensTheCurrentLinksTable) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; }, true);
  ASSERT_NO_FATAL_FAILURE(WriteFormWithLink(run.Folder()));
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt");
  const std::string dde = run.Dde();
  const std::string names = "xdotool search --name '.' getwindowname >> " + report + "\n";
  EXPECT_EQ(run.Run(ErfassungBroughtForward(run, errors, report) +
                    dde + "Erfassung execute '[Coupling]' >> " + report + " &\nd=$!\n" +
                    DisplayRun::WaitForEnd("d", 2) +
                    DisplayRun::WaitForWindow("^Kunden_Verwaltung - \\[Eingabe\\]$", 4) + "settle\n" + names +
                    "kill -0 $p || exit 3; kill $p; wait $p; exit 0\n"),
            0);
  std::ifstream in(report);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "execute: ack\n"
            "Kunden_Verwaltung - [Erfassung]\n"
            "execute: ack\n"
            "Kunden_Verwaltung - [Eingabe]\n");
  std::ifstream errorsIn(errors);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(errorsIn), std::istreambuf_iterator<char>()), "");
}
// Another program's "CloseWnd" on a topic closes the topic's window, not
// the active one: the customers' window goes, the positions' window that
// was brought to the front stays and still answers.
TEST(qmkrun32_xvfb, CloseWndOverDdeClosesTheTopicsWindowNotTheActiveOne) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; }, true);
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt");
  const std::string dde = run.Dde();
  const std::string names = "xdotool search --name '.' getwindowname >> " + report + "\n";
  EXPECT_EQ(run.Run(ErfassungBroughtForward(run, errors, report) +
                    dde + "Eingabe execute '[CloseWnd]' >> " + report + "\n"
                    "settle\n" + names +
                    dde + "Eingabe request NAME >> " + report + " 2>&1\n" +
                    dde + "Erfassung request TEXT >> " + report + "\n"
                    "kill -0 $p || exit 3; kill $p; wait $p; exit 0\n"),
            0);
  EXPECT_EQ(DisplayRun::Contents(report),
            "execute: ack\n"
            "Kunden_Verwaltung - [Erfassung]\n"
            "execute: ack\n"
            "Kunden_Verwaltung - [Erfassung]\n"
            "connect: nack 0x400A\n"
            "qmkdde: connect: no such service or topic\n"
            "request TEXT: Posten 1\n");
  EXPECT_EQ(DisplayRun::Contents(errors), "");
}
// Another program has the report written as web pages twice over DDE: the
// first print-out waits at its question whether to view the page when the
// second command comes, and the second one prints all the same: its own
// question shows, and once it is answered the first one's shows again (the
// frame stays held by it). No error box shows; both pages are written.
TEST(qmkrun32_xvfb, AReportPrintedOverDdeWhileTheWebPageQuestionWaitsPrintsToo) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt");
  const auto print = [&](const char* page) {
    return run.Dde() + "Eingabe execute '[SetOutputFile(\"" + run.File(page) +
           "\", 4)][Run(\"Kunden.Liste\", 3)]' >> " + report + "\n";
  };
  const std::string question = DisplayRun::WaitForWindow("^HTML PrintOut$", 2);
  const std::string names = "xdotool search --name '.' getwindowname >> " + report + "\n";
  EXPECT_EQ(run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") +
                    print("ERSTE.HTM") + question + "settle\n" + print("ZWEITE.HTM") + "settle\n" + names +
                    "xdotool key n; settle\n" + names + "settle --changed -- xdotool key n\n" + names +
                    "kill -0 $p || exit 3; kill $p; wait $p; exit 0\n"),
            0);
  EXPECT_EQ(DisplayRun::Contents(report),
            "execute: ack\n"
            "execute: ack\n"
            "HTML PrintOut\n"  // the second print-out's question
            "HTML PrintOut\n"  // the first's, once the second is answered
            "Kunden_Verwaltung - [Eingabe]\n");
  EXPECT_TRUE(std::filesystem::exists(run.File("ERSTE1.HTM")));
  EXPECT_TRUE(std::filesystem::exists(run.File("ZWEITE1.HTM")));
  EXPECT_EQ(DisplayRun::Contents(errors), "");
}
// A job written to a file as "DOS-Text" (output format 2) comes out in the
// DOS code page (850), as "Windows-Text" (3) in Windows-1252: the umlaut of
// its heading differs, the records are the same.
TEST(qmkrun32_xvfb, AJobWrittenAsDosTextIsInTheDosCodePage) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
  std::ofstream(run.File("EXPORT.JOB"), std::ios::binary) << ".REPORT\r\n.PROLOG\r\nK\xFCnden\r\n.DATA\r\n$(NAME)\r\n";
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt");
  const auto write = [&](const char* file, int format) {
    return run.Dde() + "Eingabe execute '[SetOutputFile(\"" + run.File(file) + "\", " + std::to_string(format) +
           ")][Run(\"Kunden.Export\", 3)]' >> " + report + "\n";
  };
  const auto waitFor = [&](const char* file) {
    return DisplayRun::WaitUntil("grep -q Schulz " + run.File(file) + " 2>/dev/null", 4);
  };
  EXPECT_EQ(run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") +
                    write("DOS.TXT", 2) + waitFor("DOS.TXT") + write("WIN.TXT", 3) + waitFor("WIN.TXT") +
                    "kill -0 $p || exit 3; kill $p; wait $p; exit 0\n"),
            0);
  EXPECT_EQ(DisplayRun::Contents(report), "execute: ack\nexecute: ack\n");
  EXPECT_EQ(DisplayRun::Contents(run.File("DOS.TXT")), "K\x81nden\r\nMeier\r\nSchulz\r\n");
  EXPECT_EQ(DisplayRun::Contents(run.File("WIN.TXT")), "K\xFCnden\r\nMeier\r\nSchulz\r\n");
  EXPECT_EQ(DisplayRun::Contents(errors), "");
}
// A report written as a web page over a read-only file of that name: the
// program says it cannot print, the file keeps what it held and no page
// file is left behind. The command is refused as the print failed, once
// its box has closed (the client waits meanwhile).
TEST(qmkrun32_xvfb, AWebPageOverAReadOnlyFileFailsAndKeepsTheFile) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
  const std::string page = run.File("LISTE.HTM");
  std::ofstream(page) << "vorher";
  std::filesystem::permissions(page, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt"),
                    executed = run.File("executed.txt");
  EXPECT_EQ(run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") + run.Dde() +
                    "Eingabe execute '[SetOutputFile(\"" + page + "\", 4)][Run(\"Kunden.Liste\", 3)]' >> " +
                    executed + " &\nd=$!\n" + DisplayRun::WaitForWindow("^Drucken$", 2) +
                    "xdotool search --name '^Drucken$' getwindowname >> " + report + "\n"
                    "settle; settle --changed -- xdotool key Return\n" + DisplayRun::WaitForEnd("d", 7) +
                    "kill -0 $p || exit 3; kill $p; wait $p; exit 0\n"),
            0);
  EXPECT_EQ(DisplayRun::Contents(report), "Drucken\n");
  EXPECT_EQ(DisplayRun::Contents(executed), "execute: nack 0x4009\n");
  EXPECT_EQ(DisplayRun::Contents(page), "vorher");
  EXPECT_FALSE(std::filesystem::exists(run.File("LISTE1.HTM")));
  EXPECT_EQ(DisplayRun::Contents(errors), "");
}
// Another program ends the running program over DDE while a command of its
// own still waits in the program (a box it asked for): the program ends by
// itself with the exit code 0, silent on standard error, instead of
// crashing when the waiting command returns into a service that is gone.
TEST(qmkrun32_xvfb, EndProgOverDdeWhileACommandWaitsEndsTheProgramCleanly) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  // The waiting box: the main window's (a question the command asked), or
  // the data window's own (its question whether to delete its record,
  // which the end answers with Cancel: the window does not go from under
  // it while its code still waits, and the record stays).
  struct Case {
    const char* command;
    const char* box;  // the pattern of the box's window name
  } const cases[] = {{"[Mitteilung(\"Weiter?\", \"Warten\", 3)]", "^Warten$"},
                     {"[DeleteRecord(0)]", "^Datensatz l.+schen$"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
    const std::string errors = run.File("errors.txt"), report = run.File("report.txt");
    const std::string dde = run.Dde() + "Eingabe execute ";
    EXPECT_EQ(run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") + dde + "'" +
                      c.command + "' >> " + report + "\n" + DisplayRun::WaitForWindow(c.box, 2) + dde +
                      "'[EndProg]' >> " + report + "\n" + DisplayRun::WaitForEnd("p", 3) +
                      "wait $p; echo CODE=$? >> " + report + "\n"),
              0);
    EXPECT_EQ(DisplayRun::Contents(report),
              "execute: ack\n"
              "execute: ack\n"
              "CODE=0\n");
    EXPECT_EQ(DisplayRun::Contents(errors), "");
    const int32_t relation = ZetRltnOpen(run.File("KUNDEN.DAT").c_str(), "", 0, 0);
    ASSERT_GT(relation, 0);
    EXPECT_EQ(ZetTableRecordCount(ZetTableCreate(relation)), 2);
    ZetRltnCloseAll();
  }
}
// Another program asks for a report on a file while the report's preview,
// which it asked for first, is open: the print is refused with the box a
// failed print shows ("Drucken"), the preview stays, and once it is closed
// the same command writes the file. The refused command is answered nack
// once its box has closed (the client waits meanwhile).
TEST(qmkrun32_xvfb, AReportAskedForOverDdeWhileThePreviewIsOpenIsRefusedAndThePreviewStays) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt"),
                    executed = run.File("executed.txt");
  const std::string dde = run.Dde() + "Eingabe execute ";
  const std::string toFile =
      dde + "'[SetOutputFile(\"" + run.File("LISTE.TXT") + "\", 3)][Run(\"Kunden.Liste\", 3)]' >> " + report + "\n";
  const std::string names = "xdotool search --name '.' getwindowname >> " + report + "\n";
  EXPECT_EQ(run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") + dde +
                    "'[Run(\"Kunden.Liste\", 2)]' >> " + report + "\n" +
                    DisplayRun::WaitForWindow("Vorschau", 2) + "settle\n" +
                    toFile.substr(0, toFile.find(">>")) + ">> " + executed + " &\nd=$!\n" +
                    DisplayRun::WaitForWindow("^Drucken$", 5) + "settle\n" + names +
                    "settle --changed -- xdotool key Return\n" + names + DisplayRun::WaitForEnd("d", 7) +
                    "[ -e " + run.File("LISTE.TXT") +
                    " ] && echo written >> " + report + "\n"
                    "xdotool key Escape\n" +
                    DisplayRun::WaitForWindow("^Kunden_Verwaltung - \\[Eingabe\\]$", 4) + "settle\n" + toFile +
                    DisplayRun::WaitUntil("[ -e " + run.File("LISTE.TXT") + " ]", 6) + "echo written >> " + report +
                    "\n"
                    "kill -0 $p || exit 3; kill $p; wait $p; exit 0\n"),
            0);
  EXPECT_EQ(DisplayRun::Contents(report),
            "execute: ack\n"
            "Drucken\n"
            "Kunden_Verwaltung - [Vorschau - Liste]\n"
            "execute: ack\n"
            "written\n");
  EXPECT_EQ(DisplayRun::Contents(executed), "execute: nack 0x4009\n");
  EXPECT_EQ(DisplayRun::Contents(errors), "");
}
// Another program asks for the data window's record over DDE while the
// preview of a report over the window's table is open, and after it: the
// answer is the record the window shows, not the one the report stands on,
// and the window still shows it once the preview is closed.
TEST(qmkrun32_xvfb, ADdeRequestWhileAReportsPreviewIsOpenAnswersTheWindowsRecord) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt");
  const std::string dde = run.Dde() + "Eingabe ";
  const std::string request = dde + "request NAME >> " + report + "\n";
  EXPECT_EQ(run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") + request +
                    dde + "execute '[Run(\"Kunden.Liste\", 2)]' >> " + report + "\n" +
                    DisplayRun::WaitForWindow("Vorschau", 2) + "settle\n" + request +
                    "xdotool key Escape\n" +
                    DisplayRun::WaitForWindow("^Kunden_Verwaltung - \\[Eingabe\\]$", 4) + "settle\n" + request +
                    DisplayRun::kEndProgram),
            0);
  EXPECT_EQ(DisplayRun::Contents(report),
            "request NAME: Meier\n"
            "execute: ack\n"
            "request NAME: Meier\n"
            "request NAME: Meier\n");
  EXPECT_EQ(DisplayRun::Contents(errors), "");
}
// Another program runs a command over DDE that fails where the program
// knows it before it shows its box (a replacement without an assignment,
// with a selection that does not compile, of a field the table lacks, with
// no rule): the command is refused as the box shows, and while it is open
// every further transaction, of this client and of another, is answered
// busy, so the box shows once; once it is answered the program serves
// again, and nothing was replaced.
TEST(qmkrun32_xvfb, AFailedDdeCommandIsRefusedAndItsBoxShowsOnceWhileOthersAreBusy) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  const struct {
    const char* command;
    const char* box;  // the box's window name
  } cases[] = {{"[ReplaceFields(\"NAME\", Chr(39)+\"Bonn\"+Chr(39))]", "Suchen und Ersetzen"},
               {"[ReplaceFields(\"NAME = \", \"NAME := 1\")]", "Suchen und Ersetzen"},
               {"[ReplaceFields(\"1 = 1\", \"GIBTS := 1\")]", "Suchen und Ersetzen"},
               {"[ReplaceFields(\"1 = 1\", \"\")]", "Suchen und Ersetzen"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
    const std::string errors = run.File("errors.txt"), report = run.File("report.txt"),
                      executed = run.File("executed.txt");
    const std::string dde = run.Dde() + "Eingabe ";
    const std::string names = "xdotool search --name '.' getwindowname >> " + report + "\n";
    EXPECT_EQ(run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") + dde + "execute '" +
                      c.command + "' request NAME >> " + executed + " &\nd=$!\n" +
                      DisplayRun::WaitForWindow(std::string("^") + c.box + "$", 2) + DisplayRun::WaitForEnd("d", 4) +
                      dde + "execute '[NextRecord]' >> " + report + "\nsettle\n" + names +
                      "settle --changed -- xdotool key Return\n" + names + dde + "request NAME >> " + report +
                      "\n" + DisplayRun::kEndProgram),
              0);
    EXPECT_EQ(DisplayRun::Contents(executed), "execute: nack 0x4009\nrequest NAME: nack 0x4001\n");
    EXPECT_EQ(DisplayRun::Contents(report), std::string("execute: nack 0x4001\n") + c.box +
                                                "\nKunden_Verwaltung - [Eingabe]\nrequest NAME: Meier\n");
    EXPECT_EQ(DisplayRun::Contents(errors), "");
  }
}
// Another program executes a command string over DDE whose later command
// does not compile (a bracket missing, an unknown name): the string is
// compiled whole before it runs, so none of it runs (the record stays where
// it was), the execute is refused and the error box shows what is wrong.
TEST(qmkrun32_xvfb, ADdeCommandStringWithACommandThatDoesNotCompileRunsNoneOfIt) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  const char* const strings[] = {"[NextRecord][Mitteilung(\"a\", \"b\"]", "[NextRecord][Gibtsnicht]",
                                 "[NextRecord][NextRecord(]"};
  for (const char* command : strings) {
    SCOPED_TRACE(command);
    DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
    const std::string errors = run.File("errors.txt"), report = run.File("report.txt"),
                      executed = run.File("executed.txt");
    const std::string dde = run.Dde() + "Eingabe ";
    EXPECT_EQ(run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") + dde +
                      "execute '" + command + "' >> " + executed + " &\nd=$!\n" +
                      DisplayRun::WaitForWindow("^Fehler im Ausdruck$", 2) + "settle\n" +
                      "xdotool search --name '.' getwindowname >> " + report + "\n" +
                      "settle --changed -- xdotool key Return\n" + DisplayRun::WaitForEnd("d", 4) + dde +
                      "request NAME >> " + report + "\n" +
                      DisplayRun::kEndProgram),
              0);
    EXPECT_EQ(DisplayRun::Contents(executed), "execute: nack 0x4009\n");
    EXPECT_EQ(DisplayRun::Contents(report),
              "Fehler im Ausdruck\n"
              "request NAME: Meier\n");
    EXPECT_EQ(DisplayRun::Contents(errors), "");
  }
}
// Another program shows and hides the wait window over DDE while a question
// that the program asked waits: the question stays in front, holding the
// frame, and answering it gives the frame back.
TEST(qmkrun32_xvfb, TheWaitWindowShownOverDdeWhileABoxWaitsLeavesTheBoxInFront) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt");
  const std::string dde = run.Dde() + "Eingabe execute ";
  const std::string names = "xdotool search --name '.' getwindowname >> " + report + "\n";
  EXPECT_EQ(run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") + dde +
                    "'[Mitteilung(\"Weiter?\", \"Warten\", 3)]' >> " + report + "\n" +
                    DisplayRun::WaitForWindow("^Warten$", 2) + dde +
                    "'[WartenStart(\"Einen Moment\")][WartenStop]' >> " + report + "\n"
                    "settle\n" + names + "settle --changed -- xdotool key Return\n" + names +
                    "kill -0 $p || exit 3; kill $p; wait $p; exit 0\n"),
            0);
  EXPECT_EQ(DisplayRun::Contents(report),
            "execute: ack\n"
            "execute: ack\n"
            "Warten\n"
            "Kunden_Verwaltung - [Eingabe]\n");
  EXPECT_EQ(DisplayRun::Contents(errors), "");
}
// Another program closes the data window over DDE while the window asks
// whether to delete its record (a command of another client): the window
// stays under its question, and once the question is answered with OK the
// record goes and then the window; the program goes on, silent on standard
// error (it crashed when the window went from under its question).
TEST(qmkrun32_xvfb, ADataWindowClosedOverDdeWhileItAsksClosesOnceTheQuestionIsAnswered) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt");
  const std::string dde = run.Dde() + "Eingabe ";
  const std::string names = "xdotool search --name '.' getwindowname >> " + report + "\n";
  EXPECT_EQ(run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") + dde +
                    "request NAME >> " + report + "\n" + dde + "execute '[DeleteRecord(0)]' >> " + report + "\n" +
                    DisplayRun::WaitForWindow("^Datensatz l.+schen$", 2) + dde + "execute '[CloseWnd]' >> " +
                    report + "\nsettle\n" + names + dde + "request NAME >> " + report + "\n" +
                    "settle --changed -- xdotool key Return\n" +
                    DisplayRun::WaitForWindow("^Kunden_Verwaltung$", 4) + "settle\n" + names +
                    "kill -0 $p || exit 3; kill $p; wait $p; exit 0\n"),
            0);
  EXPECT_EQ(DisplayRun::Contents(report),
            "request NAME: Meier\n"
            "execute: ack\n"
            "execute: ack\n"
            "Datensatz l\xc3\xb6schen\n"  // the program's X window bears the box's name (UTF-8)
            "request NAME: Meier\n"        // the window is still there under the question
            "Kunden_Verwaltung\n");
  EXPECT_EQ(DisplayRun::Contents(errors), "");
  // The answer was OK: the first customer went, the second is left.
  const int32_t relation = ZetRltnOpen(run.File("KUNDEN.DAT").c_str(), "", 0, 0);
  ASSERT_GT(relation, 0);
  const int32_t cursor = ZetTableCreate(relation);
  EXPECT_EQ(ZetTableRecordCount(cursor), 1);
  char name[64] = {};
  ZetTableFirst(cursor);
  ZetTableGetStr(cursor, "NAME", name, sizeof name - 1);
  EXPECT_STREQ(name, "Schulz");
  ZetRltnCloseAll();
}
// A long job started over DDE, and the user's Ctrl+U in the program's
// window after the pointer moved over it: the job stops in its loop (the
// text after it is never written), the other program has its answer, and
// the program goes on. The engine sees the key through the program's
// queue, which the program hands it at the start, behind the pointer's
// moves: each move waits until the server has the pointer there (--sync),
// and the server sends the program its events in the order they happened,
// so the key always arrives behind both moves.
TEST(qmkrun32_xvfb, CtrlUBreaksALongJob) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
  std::ofstream(run.File("EXPORT.JOB"), std::ios::binary)
      << ".REPORT\r\n.PROLOG\r\n.VARDEF i, a: REAL\r\nAnfang\r\n!a = NLoop(i, 2000000000, 1)\r\nEnde\r\n";
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt"), out = run.File("LANG.TXT");
  const std::string names = "xdotool search --name '.' getwindowname >> " + report + "\n";
  EXPECT_EQ(run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") + run.Dde() +
                    "Eingabe execute '[SetOutputFile(\"" + out + "\", 3)][Run(\"Kunden.Export\", 3)]' >> " + report +
                    " &\nd=$!\n" + DisplayRun::WaitUntil("[ -e " + out + " ]", 2) +
                    "kill -0 $d || exit 2; xdotool mousemove --sync 500 300 mousemove --sync 520 320\n"
                    "xdotool key ctrl+u\n" + DisplayRun::WaitForEnd("d", 4) + "settle\n" + names +
                    "kill -0 $p || exit 3; kill $p; wait $p; exit 0\n"),
            0);
  EXPECT_EQ(DisplayRun::Contents(out).find("Ende"), std::string::npos);
  std::ifstream in(report);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line.rfind("execute: ", 0), 0u) << line;
  EXPECT_EQ(DisplayRun::Contents(errors), "");
}

// A client of raw frames on the program's service beside the script (a
// thread of the test) that reads none of its answers, as a program does that
// asks much to read later, or one that hangs. In each round it connects on
// the topic, sends 20,000 requests and notes "stuck N: sent" in the report;
// then it watches its socket (a cut is noted at once: "stuck N: cut off
// early") until the script writes the file goN, sends on until the program
// cuts it off, and notes "stuck N: cut off". Every wait has the machine's
// patience as its limit.
class UnreadingDdeClient {
 public:
  UnreadingDdeClient(const DisplayRun& run, std::string topic, std::string report, int rounds)
      : run_(run), topic_(std::move(topic)), report_(std::move(report)) {
    setenv("XDG_RUNTIME_DIR", run.Home().c_str(), 1);
    thread_ = std::thread([this, rounds] {
      for (int round = 1; round <= rounds && Round(round);) ++round;
    });
  }
  ~UnreadingDdeClient() { thread_.join(); }

 private:
  void Note(const std::string& line) const {
    const int fd = open(report_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0) std::perror("report");
    close(fd);
  }
  // Sends the frames whole; false once the program has cut the connection.
  static bool Send(int fd, std::span<const ipc::DdeFrame> frames) {
    std::vector<uint8_t> bytes;
    for (const ipc::DdeFrame& frame : frames) {
      const auto encoded = ipc::EncodeDdeFrame(frame);
      bytes.insert(bytes.end(), encoded->begin(), encoded->end());
    }
    for (size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += size_t(n);
    }
    return true;
  }
  std::vector<ipc::DdeFrame> Requests(int count) {
    std::vector<ipc::DdeFrame> frames;
    for (int i = 0; i < count; ++i) frames.push_back({ipc::DdeFrameType::Request, seq_++, win::CF_TEXT, "NAME", {}});
    return frames;
  }
  // One round; false when the next cannot come.
  bool Round(int round) {
    const std::string name = "stuck " + std::to_string(round) + ": ";
    const int looks = 3000 * zettest::ShellPatience();  // 10 ms each
    int fd = -1;
    for (int i = 0; i < looks && (fd = ipc::ConnectDdeEndpoint("QMKRUN32")) < 0; ++i) usleep(10000);
    if (fd < 0) {
      Note(name + "no service");
      return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int small = 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    seq_ = 1;
    std::vector<ipc::DdeFrame> frames = {
        {ipc::DdeFrameType::Connect, seq_++, 0, topic_, std::vector<uint8_t>{'Q', 'M', 'K', 'R', 'U', 'N', '3', '2'}}};
    const auto requests = Requests(20000);
    frames.insert(frames.end(), requests.begin(), requests.end());
    bool cut = !Send(fd, frames);
    if (!cut) Note(name + "sent");
    const std::string go = run_.File("go" + std::to_string(round));
    for (int i = 0; !cut && !std::filesystem::exists(go); ++i) {
      pollfd p{fd, POLLRDHUP, 0};
      cut = poll(&p, 1, 10) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
      if (i == looks) break;
    }
    if (cut) {
      Note(name + "cut off early");
    } else {
      while (Send(fd, Requests(1000)) && seq_ < 10000000) {
      }
      Note(name + (seq_ < 10000000 ? "cut off" : "never cut off"));
    }
    close(fd);
    return true;
  }

  const DisplayRun& run_;
  const std::string topic_, report_;
  uint32_t seq_ = 1;
  std::thread thread_;
};

// Another program on the service that sends 20,000 requests and reads no
// answer holds up nothing: while it is connected, a second client's
// request is answered and a key moves the record; only once too much waits
// for it is it cut off. It connects again and does the same, and the
// program serves on the same way.
TEST(qmkrun32_xvfb, AClientThatReadsNoAnswerHoldsUpNeitherOtherClientsNorTheKeys) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt");
  const auto round = [&](int n, const char* key) {
    const std::string number = std::to_string(n);
    return DisplayRun::WaitUntil("grep -q '^stuck " + number + ": ' " + report, 10 + n) + run.Dde() +
           "Eingabe request NAME >> " + report + "\n"
           "settle --changed -- xdotool key " + key + "\n" + run.Dde() + "Eingabe request NAME >> " + report +
           "\n"
           "touch " + run.File("go" + number) + "\n" +
           DisplayRun::WaitUntil("grep -q '^stuck " + number + ": .*cut off' " + report, 20 + n);
  };
  int code = -1;
  {
    const UnreadingDdeClient stuck(run, "Eingabe", report, 2);
    code = run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") + round(1, "ctrl+Next") +
                   round(2, "ctrl+Prior") + DisplayRun::kEndProgram);
    // A script that ended early leaves the client a round that cannot
    // end by itself: its go.
    for (const char* go : {"go1", "go2"}) std::ofstream(run.File(go)).put('x');
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(DisplayRun::Contents(report),
            "stuck 1: sent\n"
            "request NAME: Meier\n"
            "request NAME: Schulz\n"
            "stuck 1: cut off\n"
            "stuck 2: sent\n"
            "request NAME: Schulz\n"
            "request NAME: Meier\n"
            "stuck 2: cut off\n");
  EXPECT_EQ(DisplayRun::Contents(errors), "");
}

// Clients of raw frames on the program's service beside the script (a
// thread of the test): the body runs with the client's tools and notes
// lines in the report, where the script waits for them. Every wait has the
// machine's patience as its limit; a wait that runs out notes it and ends.
class ScriptedDdeClient {
 public:
  ScriptedDdeClient(const DisplayRun& run, std::string report, std::function<void(ScriptedDdeClient&)> body)
      : run_(run), report_(std::move(report)) {
    setenv("XDG_RUNTIME_DIR", run.Home().c_str(), 1);
    thread_ = std::thread([this, body = std::move(body)] { body(*this); });
  }
  ~ScriptedDdeClient() {
    thread_.join();
    for (const int fd : fds_) close(fd);
  }

  void Note(const std::string& line) const {
    std::ofstream(report_, std::ios::app) << line << "\n";
  }
  // A conversation on the topic, its connect sent and answered: its
  // socket, or -1.
  int Connect(const std::string& topic) {
    int fd = -1;
    for (int i = 0; i < Looks() && (fd = ipc::ConnectDdeEndpoint("QMKRUN32")) < 0; ++i) usleep(10000);
    if (fd < 0) return -1;
    fds_.push_back(fd);
    if (!ipc::SendDdeFrame(fd, {ipc::DdeFrameType::Connect, 1, 0, topic, {'Q', 'M', 'K', 'R', 'U', 'N', '3', '2'}}))
      return -1;
    const auto answers = Answers(fd, 1);
    return answers.size() == 1 && answers[0].type == ipc::DdeFrameType::Ack ? fd : -1;
  }
  // Waits until the program has read everything sent on the socket.
  bool AllRead(int fd) const {
    for (int i = 0; i < Looks(); ++i, usleep(10000))
      if (int unread = 0; ioctl(fd, SIOCOUTQ, &unread) == 0 && unread == 0) return true;
    return false;
  }
  // The next count answers on the socket (fewer at its end or the limit).
  std::vector<ipc::DdeFrame> Answers(int fd, size_t count) {
    std::vector<ipc::DdeFrame> answers;
    ipc::DdeFrameReader& reader = readers_[fd];
    for (int i = 0; answers.size() < count && i < Looks();) {
      if (auto frame = reader.Next()) {
        answers.push_back(std::move(*frame));
        continue;
      }
      if (!ipc::WaitDdeReadable(fd, 10)) {
        ++i;
        continue;
      }
      if (!ipc::ReadDdeBytes(fd, reader)) {
        for (std::optional<ipc::DdeFrame> f; answers.size() < count && (f = reader.Next());) answers.push_back(*f);
        break;
      }
    }
    return answers;
  }
  // Waits until the script has written the file.
  bool WaitForFile(const std::string& name) const {
    for (int i = 0; i < Looks(); ++i, usleep(10000))
      if (std::filesystem::exists(run_.File(name))) return true;
    return false;
  }

 private:
  static int Looks() { return 3000 * zettest::ShellPatience(); }  // 10 ms each

  const DisplayRun& run_;
  const std::string report_;
  std::vector<int> fds_;
  std::map<int, ipc::DdeFrameReader> readers_;
  std::thread thread_;
};

// Another program sends 30 commands at once that each show a box that only
// tells ("Erledigt."): the first one's box shows, and while it is open
// every further transaction, of this client and of another, is answered
// busy and shows nothing; one Return closes the one box. The first command
// is answered once its box has closed, the busy answers after it, in order;
// a command sent afterwards runs.
TEST(qmkrun32_xvfb, CommandsSentAtOnceThatEachShowABoxGiveOneBoxAndBusyForTheRest) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt");
  const std::string dde = run.Dde() + "Eingabe ";
  const std::string names = "xdotool search --name '.' getwindowname >> " + report + "\n";
  int code = -1;
  {
    const ScriptedDdeClient client(run, report, [](ScriptedDdeClient& c) {
      // The box takes the program's window name: it comes once the script
      // has seen the window.
      const int fd = c.WaitForFile("go") ? c.Connect("Eingabe") : -1;
      const std::string command = "[Mitteilung(\"Erledigt.\", \"Hinweis\", 0)]";
      const std::vector<uint8_t> text(command.c_str(), command.c_str() + command.size() + 1);
      bool sent = fd >= 0;
      for (uint32_t seq = 2; sent && seq < 32; ++seq) sent = ipc::SendDdeFrame(fd, {ipc::DdeFrameType::Execute, seq, 0, "", text});
      if (!sent || !c.AllRead(fd)) return c.Note("not sent");
      c.Note("all read");
      std::string kinds;
      for (const ipc::DdeFrame& answer : c.Answers(fd, 31))
        kinds += answer.type == ipc::DdeFrameType::Ack                                    ? " ack"
                 : answer.type == ipc::DdeFrameType::Pending                              ? " pending"
                 : answer.type == ipc::DdeFrameType::Nack && answer.format == win::DMLERR_BUSY ? " busy"
                                                                                          : " other";
      c.Note("answers:" + kinds);
    });
    code = run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") + "touch " + run.File("go") +
                   "\n" + DisplayRun::WaitUntil("grep -q '^all read' " + report, 2) +
                   DisplayRun::WaitForWindow("^Hinweis$", 3) +
                   "settle\n" + names + dde + "request NAME >> " + report + "\n" +
                   "settle --changed -- xdotool key Return\n" +
                   DisplayRun::WaitUntil("grep -q '^answers' " + report, 4) + names + dde + "execute '[NextRecord]' >> " +
                   report + "\n" + dde + "request NAME >> " + report + "\n" + DisplayRun::kEndProgram);
    std::ofstream(run.File("go")).put('x');
  }
  EXPECT_EQ(code, 0);
  std::string busy;
  for (int i = 0; i < 29; ++i) busy += " busy";
  EXPECT_EQ(DisplayRun::Contents(report), "all read\n"
                                          "Hinweis\n"
                                          "request NAME: nack 0x4001\n"
                                          "answers: pending ack" + busy + "\n"
                                          "Kunden_Verwaltung - [Eingabe]\n"
                                          "execute: ack\n"
                                          "request NAME: Schulz\n");
  EXPECT_EQ(DisplayRun::Contents(errors), "");
}

// Another program opens as many conversations as the program holds and
// sends nothing more: a new client is refused while they are fresh, and gets
// in once they have been idle a while (the one idle the longest gives way)
// and is served.
TEST(qmkrun32_xvfb, IdleConversationsThatFillTheServiceKeepNoNewClientOut) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt");
  int code = -1;
  {
    const ScriptedDdeClient client(run, report, [](ScriptedDdeClient& c) {
      size_t open = 0;
      while (open < ipc::kMaxDdePeers && c.Connect("Eingabe") >= 0) ++open;
      c.Note(std::to_string(open) + " open");
      c.WaitForFile("go");
    });
    code = run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") +
                   DisplayRun::WaitUntil("grep -q 'open$' " + report, 2) +
                   DisplayRun::WaitUntil(run.Dde() + "Eingabe request NAME > " + run.File("got") + " 2>/dev/null", 3) +
                   "cat " + run.File("got") + " >> " + report + "\ntouch " + run.File("go") + "\n" +
                   DisplayRun::kEndProgram);
    std::ofstream(run.File("go")).put('x');
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(DisplayRun::Contents(report), "64 open\nrequest NAME: Meier\n");
  EXPECT_EQ(DisplayRun::Contents(errors), "");
}

// Another program asks for an expression that pauses for a second and a
// half while a second one asks for the record: the pause runs whole and
// its request is answered with data; the second client's request waits
// for its turn meanwhile (no answer while the pause runs) and is served
// once it is done, and so is its next. Told by the order of the answers,
// not by their times.
TEST(qmkrun32_xvfb, ADdeRequestRunsWholeAndTheOtherClientsWaitTheirTurn) {
  if (!std::getenv("QMK_XVFB_TEST")) GTEST_SKIP() << "runs under Xvfb (ctest label xvfb)";
  DisplayRun run([](TFormObject& form) { form.WindowFlag = 1; });
  const std::string errors = run.File("errors.txt"), report = run.File("report.txt");
  int code = -1;
  {
    const ScriptedDdeClient client(run, report, [](ScriptedDdeClient& c) {
      const int first = c.WaitForFile("go") ? c.Connect("Eingabe") : -1;
      const int second = first >= 0 ? c.Connect("Eingabe") : -1;
      if (second < 0 ||
          !ipc::SendDdeFrame(first, {ipc::DdeFrameType::Request, 2, win::CF_TEXT, "Pause(150)", {}}) ||
          !c.AllRead(first) ||
          !ipc::SendDdeFrame(second, {ipc::DdeFrameType::Request, 2, win::CF_TEXT, "NAME", {}}))
        return c.Note("not sent");
      const auto kind = [](const std::vector<ipc::DdeFrame>& answers) -> std::string {
        if (answers.size() != 1) return "none";
        const ipc::DdeFrame& a = answers[0];
        return a.type == ipc::DdeFrameType::Data ? "data " + std::string(a.data.begin(), a.data.end() - 1)
               : a.type == ipc::DdeFrameType::Nack && a.format == win::DMLERR_BUSY ? "busy"
                                                                                    : "other";
      };
      pollfd p{second, POLLIN, 0};
      c.Note(poll(&p, 1, 0) == 0 ? "second waits" : "second answered at once");
      c.Note("first: " + kind(c.Answers(first, 1)).substr(0, 4));
      c.Note("second: " + kind(c.Answers(second, 1)));
      if (!ipc::SendDdeFrame(second, {ipc::DdeFrameType::Request, 3, win::CF_TEXT, "NAME", {}})) return c.Note("not sent");
      c.Note("again: " + kind(c.Answers(second, 1)));
    });
    code = run.Run(run.StartAndWaitFor(errors, "^Kunden_Verwaltung - \\[Eingabe\\]$") + "touch " + run.File("go") +
                   "\n" + DisplayRun::WaitUntil("grep -q '^again: \\|not sent' " + report, 2) +
                   DisplayRun::kEndProgram);
    std::ofstream(run.File("go")).put('x');
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(DisplayRun::Contents(report), "second waits\nfirst: data\nsecond: data Meier\nagain: data Meier\n");
  EXPECT_EQ(DisplayRun::Contents(errors), "");
}
#endif  // ZET_XSETTLE_PATH
#endif

}  // namespace
