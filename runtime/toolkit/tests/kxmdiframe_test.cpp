// The main frame with its client driven headless: the window templates that
// switch bar, keys, tool bar and status layout with the active child, the
// menu hints, help and its context, the about box and the start logo.
#include "runtime/toolkit/kxmdiframe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/toolkit/tests/toolkit_ui.h"

using namespace kxmdi;

namespace {

// Drives a main frame and its MDI client through headless windows and checks what each activation,
// menu message and help call leaves behind. Client registers three window templates and records
// the kind of every child it switches to. Child appends an extra menu item, writes status text and
// reports a fixed help context. The fixture creates frame and client in SetUp; tests add children
// with Add and activate them with Activate, which sends WM_MDIACTIVATE to the client. Bar and
// AccelCommand read back the frame's current menu bar and key table so each step can be compared
// with an expected row.
class Client : public TKxMdiClient {
 public:
  using TKxMdiClient::TKxMdiClient;
  // Templates are matched against child kinds 0, 5 and 7 below; kind 9 has none, so activating
  // such a child leaves bar, keys and status as they were.
  void InitWindowTemplates() override {
    AddTemplate(new TWndTemplate(0, 31000, 1, 31000, 0, ""));
    AddTemplate(new TWndTemplate(5, 31005, 6, 31005, 31005, "99999:999|OVR|"));
    AddTemplate(new TWndTemplate(7, 31007, 4, 31007, 0, "Zeile|"));
  }
  // Records every switch, with 0 when no child remains, so the first test can check both the order
  // and the count of reloads.
  void ChildActivated(TKxMdiChild* child, win::HMENU, TAccTable*, TToolbar*) override {
    switches.push_back(child ? child->Kind : 0);
  }
  // The about box takes its texts from here; tests fill about before opening it.
  void GetAboutInfo(TAboutInfo& info) override { info = about; }
  std::vector<int> switches;
  TAboutInfo about;
};

class Child : public TKxMdiChild {
 public:
  // The name serves as both of the base's name arguments; help is the value GetHelpContext
  // returns, 0 by default.
  Child(TKxMdiClient* client, const char* name, int16_t kind, uint16_t help = 0)
      : TKxMdiChild(client, name, name, kind), help_(help) {}
  // Command 24999 is appended to whatever bar the frame passes, which is why every bar with an
  // active child ends in "&Extra".
  void CustomizeFrame(win::HMENU menu, TAccTable*, TToolbar*, TKxStatusBar*) override {
    win::AppendMenuA(menu, win::MF_STRING, 24999, "&Extra");
  }
  // The first test finds "Notiz -1" in field 1 once the kind-7 child is active, so the frame calls
  // this with index -1.
  void UpdateStatusText(int index) override { SetStatusText(1, (GetCaption() + " " + std::to_string(index)).c_str()); }
  uint16_t GetHelpContext() override { return help_; }

 private:
  uint16_t help_;
};

class kxmdiframe_test : public toolkittest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The client is attached before Create, and nothing creates its window separately, so the
    // frame's Create has to bring the client up as well.
    frame_ = new TKxMdiFrame("Frame", 31000);
    frame_->Attr.X = 0, frame_->Attr.Y = 0, frame_->Attr.W = 480, frame_->Attr.H = 360;
    frame_->Attr.Style |= win::WS_VISIBLE;
    client_ = new Client(frame_);
    // The help log shows this path with ".HLP" appended, as in "help: /hilfe/QMK.HLP contents".
    client_->HelpFile = "/hilfe/QMK";
    ASSERT_TRUE(frame_->Create());
  }
  void TearDown() override {
    // Client and children are never deleted on their own; deleting the frame is the only cleanup.
    delete frame_;
    DialogTest::TearDown();
  }
  Child* Add(const char* name, int16_t kind, uint16_t help = 0) {
    auto* child = new Child(client_, name, kind, help);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(client_->AddChild(child));
    return child;
  }
  void Activate(TKxMdiChild* child) {
    // The child's handle id goes in wParam; the second test traces this same path message by
    // message.
    win::SendMessage(client_->GetHandle(), win::WM_MDIACTIVATE, win::WPARAM(child->GetHandle().id), 0);
  }
  // The bar's titles joined with "|".
  std::string Bar() const {
    // Reads the titles by position; with the kind-5 child active this gives
    // "&Datei|&Tabelle|&Fenster|&Extra".
    const win::HMENU bar = win::GetMenu(frame_->GetHandle());
    std::string titles;
    for (int i = 0; i < win::GetMenuItemCount(bar); ++i) {
      char text[64] = "";
      win::GetMenuStringA(bar, win::UINT(i), text, sizeof text, win::MF_BYPOSITION);
      titles += (i ? "|" : "") + std::string(text);
    }
    return titles;
  }
  // The command the frame's keys give to Ctrl + the key, 0 for none.
  int AccelCommand(char key) const {
    win::ACCEL records[8];
    // At most 8 entries are copied, so a key held past the eighth entry reads as 0.
    const int n = win::CopyAcceleratorTableA(frame_->HAccel, records, 8);
    for (int i = 0; i < n; ++i)
      if (records[i].key == key) return records[i].cmd;
    return 0;
  }

  TKxMdiFrame* frame_ = nullptr;
  Client* client_ = nullptr;
};

TEST_F(kxmdiframe_test, TheActiveChildsKindDecidesBarKeysToolBarAndStatus) {
  Child* table = Add("Kunden", 5);
  Child* text = Add("Notiz", 7);
  Child* odd = Add("Fremd", 9);  // no template: everything stays
  struct Step {
    Child* active;  // null: the last child was destroyed
    std::string bar;
    char key;
    int command;
    int buttons;
    int fields;
  };
  // Each row activates a child and checks the bar, one Ctrl key, the button count and the status
  // field count. The template-less child comes first and therefore shows the frame's starting
  // layout.
  const std::vector<Step> steps = {
      {odd, "&Datei|&Bearbeiten|&Fenster|&Extra", 'S', 24007, 3, 1},
      {table, "&Datei|&Tabelle|&Fenster|&Extra", 'F', 24050, 3, 2},
      {text, "&Datei|&Bearbeiten|&Fenster|&Extra", 'S', 24007, 3, 1},  // tool bar 0 keeps the buttons
  };
  for (const Step& s : steps) {
    Activate(s.active);
    EXPECT_EQ(Bar(), s.bar) << s.active->GetCaption();
    EXPECT_EQ(AccelCommand(s.key), s.command);
    EXPECT_EQ(client_->Toolbar->GadgetCount(), s.buttons);
    EXPECT_EQ(client_->StatusBar->FieldCount(), s.fields);
  }
  // After the loop the kind-7 child is active and shares the client's status bar, while the
  // inactive kind-5 child holds none.
  EXPECT_EQ(text->StatusBar, client_->StatusBar);
  EXPECT_EQ(table->StatusBar, nullptr);
  EXPECT_EQ(client_->StatusBar->Field(1)->GetText(), "Notiz -1");
  // The window menu follows the bar: the children are listed under "&Fenster".
  const win::HMENU window = win::GetSubMenu(win::GetMenu(frame_->GetHandle()), 2);
  // Of the 5 items, 3 are the three open children.
  EXPECT_EQ(win::GetMenuItemCount(window), 1 + 1 + 3);

  const std::vector<int> before = client_->switches;
  // Reporting the already active child again must not call ChildActivated, so the record stays
  // unchanged.
  win::SendMessage(client_->GetHandle(), WM_CHILDACTIVATED, 7, win::LPARAM(text->GetHandle().id));
  EXPECT_EQ(client_->switches, before);  // the same window: nothing reloads
  // Closing the last child activates none; the frame falls back to the kind-0 layout, with two
  // menus and Ctrl+O giving 24001.
  for (Child* child : {odd, table, text}) win::SendMessage(child->GetHandle(), win::WM_CLOSE, 0, 0);
  EXPECT_EQ(Bar(), "&Datei|&Fenster");
  EXPECT_EQ(AccelCommand('O'), 24001);
  // No 9 appears, because the kind without a template never reaches ChildActivated; the final 0
  // comes from the last close.
  EXPECT_EQ(client_->switches, (std::vector<int>{0, 5, 7, 5, 7, 0}));
}

TEST_F(kxmdiframe_test, ActivationReachesLoserWinnerThenTheClient) {
  Child* a = Add("A", 5);
  Child* b = Add("B", 7);
  zettest::MessageSpy& spy = Spy(client_->GetHandle(), true);
  Activate(a);
  std::vector<std::pair<win::HWND, win::UINT>> seen;
  for (const zettest::SpiedMessage& m : spy.Entries())
    if (m.message == win::WM_MDIACTIVATE || m.message == WM_CHILDACTIVATED) seen.push_back({m.hwnd, m.message});
  // The client gets WM_MDIACTIVATE first, then the losing child b, then the winner a, and the
  // client's own WM_CHILDACTIVATED comes last, after both children know their new state.
  const std::vector<std::pair<win::HWND, win::UINT>> expected = {{client_->GetHandle(), win::WM_MDIACTIVATE},
                                                                  {b->GetHandle(), win::WM_MDIACTIVATE},
                                                                  {a->GetHandle(), win::WM_MDIACTIVATE},
                                                                  {client_->GetHandle(), WM_CHILDACTIVATED}};
  EXPECT_EQ(seen, expected);
  spy.Clear();
  // The custom refresh must be followed by the standard WM_MDIREFRESHMENU.
  win::SendMessage(client_->GetHandle(), WM_REFRESHMENU, 0, 0);
  EXPECT_EQ(spy.Messages({WM_REFRESHMENU, win::WM_MDIREFRESHMENU}),
            (std::vector<win::UINT>{WM_REFRESHMENU, win::WM_MDIREFRESHMENU}));
  win::SendMessage(client_->GetHandle(), win::WM_MDIMAXIMIZE, win::WPARAM(a->GetHandle().id), 0);
  // A maximized child's caption is appended to the frame title in brackets.
  EXPECT_EQ(win::GetWindowText(frame_->GetHandle()), "Frame - [A]");
}

TEST_F(kxmdiframe_test, HelpOpensTheContentsThenJumps) {
  struct Case {
    uint32_t command;
    uintptr_t data;
    std::vector<bool> shown;  // the viewer's answers, in order
    std::vector<std::string> log;
    bool used;
  };
  // Every help action is logged as this prefix followed by the action.
  const std::string file = "help: /hilfe/QMK.HLP ";
  // The contents always open first, and the jump to 4711 follows only if they were shown. Until
  // help has succeeded once, a failure shows an error box, which the queued IDOK closes.
  const std::vector<Case> cases = {
      {kxapp::HELP_CONTEXT, 0, {false}, {file + "contents", "Hilfe: Hilfedatei nicht gefunden."}, false},
      {kxapp::HELP_CONTEXT, 4711, {false}, {file + "contents", "Hilfe: Hilfedatei nicht gefunden."}, false},
      {kxapp::HELP_CONTEXT, 0, {true}, {file + "contents"}, true},
      {kxapp::HELP_CONTEXT, 4711, {true, false}, {file + "contents", file + "macro JC(\"\", 4711)"}, true},
      {kxapp::HELP_CONTEXT, 4711, {false}, {file + "contents"}, true},  // used once: no message any more
      {kHelpContents, 0, {true}, {file + "contents"}, true},
  };
  for (const Case& c : cases) {
    for (bool shown : c.shown) Answers().Help(shown);
    if (!c.used) Answers().MessageBox(win::IDOK);
    // Only the log entries written by this case are compared.
    const size_t from = Answers().Log().size();
    EXPECT_EQ(client_->ShowHelp(c.command, c.data), c.used);
    EXPECT_EQ(std::vector<std::string>(Answers().Log().begin() + std::ptrdiff_t(from), Answers().Log().end()), c.log)
        << c.data;
  }
  // Destroying the frame must tell the help viewer to quit, which is the last log entry.
  delete frame_;
  frame_ = nullptr;
  EXPECT_EQ(Answers().Log().back(), file + "quit");
}

TEST_F(kxmdiframe_test, HelpContextIsApplicationThenMenuItemThenChild) {
  Add("Kunden", 5, 77);
  EXPECT_EQ(frame_->GetHelpContext(), 77);
  // A highlighted menu command, 24050, overrides the child's context 77.
  win::SendMessage(frame_->GetHandle(), win::WM_MENUSELECT, win::MAKEWPARAM(24050, 0), 1);
  EXPECT_EQ(frame_->GetHelpContext(), 24050);
  app_->HelpContext = 10005;  // a dialog with help id 5 runs
  EXPECT_EQ(frame_->GetHelpContext(), 10005);
  app_->HelpContext = 0;
  // Flags 0xFFFF with a null menu is Windows' "menu closed" form of WM_MENUSELECT, so the
  // selection is dropped and the child's 77 applies again.
  win::SendMessage(frame_->GetHandle(), win::WM_MENUSELECT, win::MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(frame_->GetHelpContext(), 77);
}

TEST_F(kxmdiframe_test, TheHighlightedItemsHintShowsInTheStatusBar) {
  Add("Kunden", 5);
  struct Step {
    uint16_t id, flags;
    win::LPARAM menu;
    const char* message;
  };
  // A hint appears only after WM_ENTERIDLE. Popups, the command 24005 and the closing selection
  // leave the message empty, and returning to 24001 shows its hint again.
  for (const Step& s : {Step{24050, 0, 1, "Sucht in der Tabelle"}, Step{0, win::MF_POPUP, 1, ""},
                        Step{24001, 0, 1, "\xD6" "ffnet ein Projekt"}, Step{24005, 0, 1, ""},
                        Step{24001, 0, 1, "\xD6" "ffnet ein Projekt"}, Step{0, 0xFFFF, 0, ""}}) {
    win::SendMessage(frame_->GetHandle(), win::WM_MENUSELECT, win::MAKEWPARAM(s.id, s.flags), s.menu);
    win::SendMessage(frame_->GetHandle(), win::WM_ENTERIDLE, win::MSGF_MENU, 0);
    EXPECT_EQ(client_->StatusBar->MessageGadget()->GetText(), s.message) << s.id;
  }
}

TEST_F(kxmdiframe_test, FrameWithToolBarStatusBarAndMaximizedChild) {
  Child* child = Add("Kunden", 5);
  win::SendMessage(client_->GetHandle(), win::WM_MDIMAXIMIZE, win::WPARAM(child->GetHandle().id), 0);
  // Maximizing first puts the child's controls into the frame for the golden image.
  EXPECT_TRUE(MatchesWindowGolden(frame_->GetHandle(), ZET_TOOLKIT_TESTS_DIR, "mdi_frame_maximized"));
  // The tool bar on top, the status bar at the bottom, the client between.
  win::RECT area, bar, status, client;
  win::GetClientRect(frame_->GetHandle(), &area);
  // Converts each window's screen rectangle into frame client coordinates, so all three can be
  // compared with the client area.
  for (auto [w, r] : {std::pair{client_->Toolbar->GetHandle(), &bar}, std::pair{client_->StatusBar->GetHandle(), &status},
                      std::pair{client_->GetHandle(), &client}}) {
    win::GetWindowRect(w, r);
    win::POINT corners[2] = {{r->left, r->top}, {r->right, r->bottom}};
    // A null source window means the points are in screen coordinates.
    win::MapWindowPoints(win::HWND(), frame_->GetHandle(), corners, 2);
    *r = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  }
  EXPECT_EQ(bar.top, 0);
  EXPECT_GT(bar.bottom, 0);
  EXPECT_EQ(client.top, bar.bottom);
  EXPECT_EQ(client.bottom, status.top);
  EXPECT_EQ(status.bottom, area.bottom);

}

TEST(kxmdiframe, VersionLines) {
  struct Case {
    int version, revision;
    const char* line;
  };
  // The version counts hundredths: 2345 prints as 23.45 and 5 as 0.05, followed by three spaces
  // and the revision.
  for (const Case& c : {Case{2345, 7, "Version 23.45   Revision 7"}, Case{5, 1, "Version 0.05   Revision 1"},
                        Case{100, 1, "Version 1.00   Revision 1"}})
    EXPECT_EQ(VersionLine(c.version, c.revision), c.line);
}

TEST_F(kxmdiframe_test, TheAboutBoxShowsTheOwnersTexts) {
  client_->about = {"Zetra Datenbank", "Alle Rechte vorbehalten", "Autoren", "Vollversion", "Eine Beschreibung",
                    2345, 7};
  // The lambda runs while the modal box opened by ShowAboutBox is up, and Enter closes it so that
  // call can return.
  Then([&] {
    const win::HWND d = Modal();
    struct Field {
      int id;
      const char* text;
    };
    // Each owner text lands in its own control; 214 holds the line VersionLine builds from 2345
    // and 7.
    for (const Field& f : {Field{210, "Zetra Datenbank"}, Field{212, "Vollversion"},
                           Field{214, "Version 23.45   Revision 7"}, Field{211, "Alle Rechte vorbehalten"},
                           Field{213, "Autoren"}, Field{215, "Eine Beschreibung"}})
      EXPECT_EQ(win::GetWindowText(win::GetDlgItem(d, f.id)), f.text) << f.id;
    EXPECT_EQ(win::GetWindowText(d), "Info");
    EXPECT_TRUE(MatchesWindowGolden(d, ZET_TOOLKIT_TESTS_DIR, "info_11302"));
    Key(win::VK_RETURN);
  });
  client_->ShowAboutBox();
}

TEST_F(kxmdiframe_test, TheStartLogoClosesWhenItsTimeIsUp) {
  for (bool picture : {true, false}) {
    // Only the picture case checks placement and timing; in the other case the logo must already
    // be gone after the first Settle.
    auto dib = std::make_unique<kxobject::TKxDib>(kxobject::TKxDib::FromResource{}, platform::ResId(picture ? "INFO" : "KEIN"));
    auto* logo = new TStartLogo(frame_, std::move(dib), 3000);
    ASSERT_TRUE(logo->Create());
    Settle();
    if (picture) {
      win::RECT r;
      win::GetWindowRect(logo->GetHandle(), &r);
      // The expected corner is (1024 - 32) / 2 = 496 and (768 - 32) / 2 = 368, which centres a 32
      // by 32 window in 1024 by 768.
      EXPECT_EQ(r.left, (1024 - 32) / 2);
      EXPECT_EQ(r.top, (768 - 32) / 2);
      EXPECT_TRUE(win::IsWindowVisible(logo->GetHandle()));
      // At 2999 of the 3000 ms the window still exists; one more millisecond closes it.
      Clock().Advance(2999);
      Settle();
      EXPECT_TRUE(logo->GetHandle());
      Clock().Advance(1);
      Settle();
    }
    EXPECT_FALSE(logo->GetHandle()) << picture;
  }
}

}  // namespace
