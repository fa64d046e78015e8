// The framework over the headless window system: response tables and the
// Find slot, setup and cleanup order, closing, command routing and
// enabling, notifications, transfer buffers, modal runs and the
// application's loop.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/dialog.h"
#include "platform/framework/window.h"
#include "platform/testing/ui.h"

namespace {

using namespace win;
using fw::TWindow;

// Shared by every test in this file and cleared in SetUp, so each test compares only the entries
// its own windows and handlers appended, in the order they ran.
std::vector<std::string> journal;

// Answers WM_TIMER and WM_USER + 1 from its own table; every other message falls to TWindow::Find
// and from there to default processing.
class Base : public TWindow {
 public:
  using TWindow::TWindow;
  bool Find(fw::TEventInfo& e) override {
    // Built once on the first call and shared by all Base objects; Search is tried before the base
    // class, so an entry here hides the same message further down.
    static const fw::TResponseTable table{fw::OnWm<WM_TIMER, &Base::EvTimer>(),
                                          fw::OnWm<WM_USER + 1, &Base::EvUser>()};
    return table.Search(e) || TWindow::Find(e);
  }
  void EvTimer(UINT id) { journal.push_back("base timer " + std::to_string(id)); }
  // Doubles wParam; Derived's table answers the same message first, so this runs only for a plain
  // Base.
  LRESULT EvUser(WPARAM w, LPARAM) { return LRESULT(w * 2); }
};

// Searches its own table before Base's, so WM_USER + 1 with wParam 5 answers 5 * 3 = 15, not 10;
// WM_TIMER still reaches Base's EvTimer.
class Derived : public Base {
 public:
  using Base::Base;
  bool Find(fw::TEventInfo& e) override {
    static const fw::TResponseTable table{fw::OnWm<WM_USER + 1, &Derived::EvUser>(),
                                          fw::OnWm<WM_SIZE, &Derived::EvSize>(),
                                          fw::OnWm<WM_LBUTTONDOWN, &Derived::EvLButtonDown>()};
    return table.Search(e) || Base::Find(e);
  }
  LRESULT EvUser(WPARAM w, LPARAM) { return LRESULT(w * 3); }
  void EvSize(UINT, SIZE s) { size = s; }
  void EvLButtonDown(UINT, POINT p) { click = p; }
  SIZE size;
  // Starts outside the client area so the test can tell that a click really arrived.
  POINT click{-1, -1};
};

// A control that journals its life, may refuse closing, and transfers
// `bytes` bytes of `value`.
class Part : public TWindow {
 public:
  // A part made with bytes 0 never enables transfer and so takes no room in its parent's transfer
  // buffer; any other count claims that many consecutive bytes.
  Part(TWindow* parent, const char* name, int id, size_t bytes = 0) : TWindow(parent, name), name_(name), bytes_(bytes) {
    Attr.Id = id;
    Attr.W = 20, Attr.H = 10;
    if (bytes) EnableTransfer();
  }
  void SetupWindow() override {
    journal.push_back("setup " + name_);
    TWindow::SetupWindow();
  }
  void CleanupWindow() override { journal.push_back("cleanup " + name_); }
  bool CanClose() override { return allowClose && TWindow::CanClose(); }
  // Copies bytes_ in the asked direction only when data is given, and answers the count either
  // way, so the parent can learn the size with a null buffer.
  size_t Transfer(void* data, fw::TTransferDirection d) override {
    if (data && d == fw::TTransferDirection::SetData) std::memcpy(value.data(), data, bytes_);
    if (data && d == fw::TTransferDirection::GetData) std::memcpy(data, value.data(), bytes_);
    return bytes_;
  }
  bool Find(fw::TEventInfo& e) override {
    // Answers command 300 itself, and notification 5 only from control id 21, which is the id it
    // is given in the notification test.
    static const fw::TResponseTable table{fw::OnCommand<300, &Part::CmOwn>(),
                                          fw::OnNotify<21, 5, &Part::NotifySelf>()};
    return table.Search(e) || TWindow::Find(e);
  }
  void CmOwn() { journal.push_back("own command " + name_); }
  void NotifySelf() { journal.push_back("self notify " + name_); }
  bool allowClose = true;
  std::vector<uint8_t> value = std::vector<uint8_t>(8, 0);

 private:
  std::string name_;
  size_t bytes_;
};

class Frame : public TWindow {
 public:
  explicit Frame(const char* title = "Rahmen") : TWindow(nullptr, title) {
    Attr.X = 10, Attr.Y = 10, Attr.W = 300, Attr.H = 200;
  }
  void SetupWindow() override {
    journal.push_back("setup frame");
    TWindow::SetupWindow();
  }
  void CleanupWindow() override { journal.push_back("cleanup frame"); }
  bool Find(fw::TEventInfo& e) override {
    // Command 300 is also Part's, so whichever window the route reaches first answers it; 302 has
    // a handler, but its enabler still refuses it; notifications 5 and 6 from control 21 land here
    // only when the control leaves them.
    static const fw::TResponseTable table{fw::OnCommand<300, &Frame::CmShared>(),
                                          fw::OnCommand<301, &Frame::CmFrame>(),
                                          fw::OnCommandEnable<302, &Frame::CeOff>(),
                                          fw::OnCommand<302, &Frame::CmFrame>(),
                                          fw::OnNotify<21, 5, &Frame::NotifyParent>(),
                                          fw::OnNotify<21, 6, &Frame::NotifyParent>()};
    return table.Search(e) || TWindow::Find(e);
  }
  void CmShared() { journal.push_back("frame 300"); }
  void CmFrame() { journal.push_back("frame command"); }
  void CeOff(fw::TCommandEnabler& ce) { ce.Enable(false); }
  void NotifyParent() { journal.push_back("parent notify"); }
};

class App : public fw::TApplication {
 public:
  App() : TApplication("Test") {}
  // Searches only its own table, so any command other than 303 ends the route unanswered.
  bool Find(fw::TEventInfo& e) override {
    static const fw::TResponseTable table{fw::OnCommand<303, &App::CmApp>()};
    return table.Search(e);
  }
  void CmApp() { journal.push_back("app command"); }
  bool IdleAction(long count) override {
    idles.push_back(count);
    // Asks for more idle time after counts 0 and 1 and stops at 2, which is why the loop test
    // expects exactly 0, 1, 2.
    return count < 2;
  }
  std::vector<long> idles;
};

class framework : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    journal.clear();
  }
};

TEST_F(framework, TablesAnswerInTheirOwnFindThenTheBaseThenDefaultProcessing) {
  Derived w(nullptr, "Titel");
  w.Attr.W = 120, w.Attr.H = 80;
  ASSERT_TRUE(w.Create());
  const HWND h = w.GetHandle();
  struct Case {
    UINT msg;
    WPARAM wParam;
    LRESULT result;
  };
  // 15 comes from Derived's table; WM_USER + 2 has no handler and default processing answers 0;
  // WM_GETTEXTLENGTH is the default answer for the five letters of "Titel".
  const Case cases[] = {{WM_USER + 1, 5, 15}, {WM_USER + 2, 5, 0}, {WM_GETTEXTLENGTH, 0, 5}};
  for (const Case& c : cases) EXPECT_EQ(SendMessage(h, c.msg, c.wParam), c.result) << c.msg;
  SendMessage(h, WM_TIMER, 9);
  EXPECT_EQ(journal, std::vector<std::string>{"base timer 9"});
  RECT client;
  GetClientRect(h, &client);
  // The WM_SIZE sent while the window is made must already have reached EvSize with the client
  // size.
  EXPECT_EQ(w.size, (SIZE{client.right, client.bottom}));
  w.Show(SW_SHOW);
  Click(h, 7, 8);
  EXPECT_EQ(w.click, (POINT{7, 8}));
}

// A child that its parent takes away while the child answers its own
// messages, two of them on the stack (as a control is rebuilt by the
// command chosen in the menu its key opened): the dispatch touches nothing
// of the deleted object afterwards, each message has its answer, and the
// parent goes on with its other children.
class Doomed : public TWindow {
 public:
  using TWindow::TWindow;
  bool Find(fw::TEventInfo& e) override {
    static const fw::TResponseTable table{fw::OnWm<WM_USER + 2, &Doomed::EvOuter>(),
                                          fw::OnWm<WM_USER + 3, &Doomed::EvInner>()};
    return table.Search(e) || TWindow::Find(e);
  }
  // GetHandle is read before the send, so once the inner handler has deleted the object nothing of
  // it is touched; the inner 41 plus 1 gives the 42 the test expects.
  LRESULT EvOuter(WPARAM, LPARAM) { return win::SendMessage(GetHandle(), WM_USER + 3) + 1; }
  LRESULT EvInner(WPARAM, LPARAM) {
    journal.push_back("deleted");
    delete this;
    return 41;
  }
};

TEST_F(framework, AnObjectDeletedWhileItAnswersItsOwnMessagesIsLeftAlone) {
  Frame frame;
  auto* doomed = new Doomed(&frame, "weg");
  new Part(&frame, "b", 12);
  ASSERT_TRUE(frame.Create());
  const HWND h = doomed->GetHandle();
  EXPECT_EQ(SendMessage(h, WM_USER + 2), 42);
  EXPECT_FALSE(IsWindow(h));
  // The deleted child has left its parent's list, and only Part b remains.
  EXPECT_EQ(frame.Children().size(), 1u);
  SendMessage(frame.GetHandle(), WM_COMMAND, 300);
  EXPECT_EQ(journal.back(), "frame 300");
}

// A child that deletes a sibling as it dies (as the holder of a window
// that the parent owns too): the parent deletes every child once.
class Holder : public TWindow {
 public:
  // Holds a reference to the caller's pointer, so the destructor deletes whatever the pointer
  // holds at that moment and nulls it through std::exchange.
  Holder(TWindow* parent, TWindow*& held) : TWindow(parent, "holder"), held_(held) {}
  ~Holder() override {
    journal.push_back("holder ends");
    delete std::exchange(held_, nullptr);
  }

 private:
  TWindow*& held_;
};

class Counted : public TWindow {
 public:
  Counted(TWindow* parent, int& deaths) : TWindow(parent, "counted"), deaths_(deaths) {}
  ~Counted() override { ++deaths_; }

 private:
  int& deaths_;
};

TEST_F(framework, AChildThatDeletesASiblingAsItDiesLeavesEveryChildDeletedOnce) {
  int deaths = 0;
  TWindow* held = nullptr;
  auto* frame = new Frame();
  new Holder(frame, held);
  // Assigned after the Holder exists; the reference makes Holder see this Counted when it dies.
  held = new Counted(frame, deaths);
  new Counted(frame, deaths);
  ASSERT_TRUE(frame->Create());
  delete frame;
  // Both Counted objects die exactly once, including the one Holder deleted, which the frame then
  // must not delete again.
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(journal.back(), "holder ends");
}

TEST_F(framework, SetupCreatesChildrenInOrderAndCleanupRunsFirst) {
  auto* frame = new Frame();
  new Part(frame, "a", 11);
  auto* b = new Part(frame, "b", 12);
  new Part(b, "b1", 13);
  ASSERT_TRUE(frame->Create());
  // Set-up runs parent first, then the children in insertion order, each subtree before the next
  // sibling.
  EXPECT_EQ(journal, (std::vector<std::string>{"setup frame", "setup a", "setup b", "setup b1"}));
  EXPECT_EQ(GetDlgItem(frame->GetHandle(), 12), b->GetHandle());
  journal.clear();
  delete frame;  // the frame's object leaves first; its children's objects still clean up
  EXPECT_EQ(journal, (std::vector<std::string>{"cleanup b", "cleanup b1", "cleanup a"}));
  journal.clear();
  Frame other;
  new Part(&other, "c", 11);
  other.Create();
  journal.clear();
  DestroyWindow(other.GetHandle());
  // Destroying the handle, unlike deleting the object, lets the frame's own CleanupWindow run
  // before its child's.
  EXPECT_EQ(journal, (std::vector<std::string>{"cleanup frame", "cleanup c"}));
  EXPECT_FALSE(other.GetHandle());
}

// The flag is the child's own: a child without it waits for its owner to
// make it, whatever the parent's flag says; one with it is made once, and a
// later set-up of the parent leaves the made child alone.
TEST_F(framework, OnlyChildrenWithTheAutoCreateFlagAreMadeAndOnlyOnce) {
  Frame frame;
  // Affects only the frame itself; below, "made" keeps its own flag and is still created with the
  // frame.
  frame.SetAutoCreate(false);
  auto* made = new Part(&frame, "made", 11);
  auto* waits = new Part(&frame, "waits", 12);
  waits->SetAutoCreate(false);
  ASSERT_TRUE(frame.Create());
  EXPECT_TRUE(made->GetHandle());
  EXPECT_FALSE(waits->GetHandle());
  EXPECT_EQ(journal, (std::vector<std::string>{"setup frame", "setup made"}));
  const HWND first = made->GetHandle();
  ASSERT_TRUE(waits->Create());
  // Creating a child later must not make its sibling again.
  EXPECT_EQ(made->GetHandle(), first);
  EXPECT_EQ(journal, (std::vector<std::string>{"setup frame", "setup made", "setup waits"}));
}

TEST_F(framework, CanCloseIsTheAndOverTheChildren) {
  Frame frame;
  auto* a = new Part(&frame, "a", 11);
  frame.Create();
  const HWND h = frame.GetHandle();
  a->allowClose = false;
  // Part a refuses, and the AND over the children keeps the frame open; with every child allowing
  // it, the same WM_CLOSE destroys it.
  SendMessage(h, WM_CLOSE);
  EXPECT_TRUE(IsWindow(h));
  a->allowClose = true;
  SendMessage(h, WM_CLOSE);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(framework, CommandsTravelFromTheFocusUpToTheApplication) {
  App app;
  Frame frame;
  auto* a = new Part(&frame, "a", 11);
  frame.Create();
  frame.Show(SW_SHOW);
  SetFocus(a->GetHandle());
  struct Case {
    int id;
    const char* handledBy;
  };
  // With the focus on Part a, 300 is answered by a before the frame sees it, 301 only by the
  // frame, 303 only by the application, and 304 by no one, which leaves the journal empty.
  const Case cases[] = {{300, "own command a"}, {301, "frame command"}, {303, "app command"}, {304, nullptr}};
  for (const Case& c : cases) {
    journal.clear();
    SendMessage(frame.GetHandle(), WM_COMMAND, MAKEWPARAM(uint16_t(c.id), 0), 0);
    EXPECT_EQ(journal, c.handledBy ? std::vector<std::string>{c.handledBy} : std::vector<std::string>{}) << c.id;
  }
  SetFocus(frame.GetHandle());
  journal.clear();
  // With the focus on the frame itself, the route starts there, and 300 reaches the frame's
  // handler.
  EXPECT_TRUE(frame.RouteCommand(300));
  EXPECT_EQ(journal, std::vector<std::string>{"frame 300"});
}

TEST_F(framework, EnablersFollowTheRouteAndUnhandledCommandsAreDisabled) {
  App app;
  Frame frame;
  frame.Create();
  journal.clear();
  struct Case {
    int id;
    bool enabled;
  };
  // 301 has a handler; 302 has one but its enabler refuses; 303 is the application's; 304 has none
  // anywhere and is disabled.
  const Case cases[] = {{301, true}, {302, false}, {303, true}, {304, false}};
  for (const Case& c : cases) {
    fw::TCommandEnabler ce(c.id);
    frame.RouteCommandEnable(ce);
    EXPECT_EQ(ce.Enabled(), c.enabled) << c.id;
  }
  EXPECT_TRUE(journal.empty());  // asking runs no command
}

TEST_F(framework, NotificationsGoToTheControlThenItsParent) {
  Frame frame;
  auto* a = new Part(&frame, "a", 21);
  frame.Create();
  for (UINT code : {5u, 6u, 7u})
    SendMessage(frame.GetHandle(), WM_COMMAND, MAKEWPARAM(21, uint16_t(code)), LPARAM(a->GetHandle().id));
  EXPECT_EQ(journal, (std::vector<std::string>{"setup frame", "setup a", "self notify a", "parent notify"}));
}

// A button that answers its own click, and a frame that journals the
// clicks that reach it.
class OwnClickButton : public fw::TButton {
 public:
  using fw::TButton::TButton;
  // Answering true keeps the click at the button, so the frame never journals 311.
  bool BNClicked() override {
    journal.push_back("button answers");
    return true;
  }
};

class ClickFrame : public Frame {
 public:
  bool Find(fw::TEventInfo& e) override {
    static const fw::TResponseTable table{fw::OnCommand<310, &ClickFrame::CmPlain>(),
                                          fw::OnCommand<311, &ClickFrame::CmOwn>()};
    return table.Search(e) || Frame::Find(e);
  }
  void CmPlain() { journal.push_back("frame 310"); }
  void CmOwn() { journal.push_back("frame 311"); }
};

TEST_F(framework, AButtonLeavesTheClickItDoesNotAnswerToItsParentEvenWithTheFocus) {
  ClickFrame frame;
  auto* plain = new fw::TButton(&frame, 310, "Plain", 10, 10, 80, 24);
  auto* own = new OwnClickButton(&frame, 311, "Own", 100, 10, 80, 24);
  frame.Attr.Style |= WS_VISIBLE;
  frame.Create();
  const struct {
    fw::TButton* button;
    bool focused;
    const char* heard;
  } cases[] = {{plain, false, "frame 310"}, {plain, true, "frame 310"},
               {own, false, "button answers"}, {own, true, "button answers"}};
  for (const auto& c : cases) {
    journal.clear();
    if (c.focused) SetFocus(c.button->GetHandle());
    else SetFocus(frame.GetHandle());
    Click(c.button->GetHandle(), 5, 5);
    EXPECT_EQ(journal, std::vector<std::string>{c.heard}) << c.heard << " " << c.focused;
    // The space bar clicks the focused button the same way.
    if (!c.focused) continue;
    journal.clear();
    Key(VK_SPACE, ' ');
    EXPECT_EQ(journal, std::vector<std::string>{c.heard}) << "space " << c.heard;
  }
}

TEST_F(framework, TransferFillsConsecutiveBytesAndRefusesASmallBuffer) {
  Frame frame;
  auto* a = new Part(&frame, "a", 11, 2);
  new Part(&frame, "none", 12);
  auto* b = new Part(&frame, "b", 13, 4);
#pragma pack(push, 1)
  // Packed to 6 bytes so that a's 2 bytes and b's 4 follow one another with no padding; "none"
  // takes nothing between them.
  struct Buffer {
    uint16_t a;
    uint32_t b;
  } buffer{0x0201, 0x06050403};
#pragma pack(pop)
  static_assert(sizeof(Buffer) == 6);
  frame.SetTransferBuffer(&buffer, sizeof buffer);
  frame.Create();  // SetupWindow transfers into the controls
  // 0x0201 is stored low byte first, so a receives 1, 2; b receives the next four bytes, 3 to 6.
  EXPECT_EQ(a->value, (std::vector<uint8_t>{1, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(b->value, (std::vector<uint8_t>{3, 4, 5, 6, 0, 0, 0, 0}));
  a->value[0] = 0x11;
  b->value[3] = 0x66;
  ASSERT_TRUE(frame.TransferData(fw::TTransferDirection::GetData));
  EXPECT_EQ(uint16_t(buffer.a), 0x0211);
  // a's value[0] 0x11 comes back as the low byte of 0x0211, and b's value[3] 0x66 as the high byte
  // of 0x66050403.
  EXPECT_EQ(uint32_t(buffer.b), 0x66050403u);
  frame.SetTransferBuffer(&buffer, 5);
  a->value[0] = 0x22;
  // Five bytes are fewer than the six the controls need, so the transfer is refused before
  // anything is written; buffer.a keeps 0x0211 rather than taking the 0x22.
  EXPECT_FALSE(frame.TransferData(fw::TTransferDirection::GetData));
  EXPECT_EQ(uint16_t(buffer.a), 0x0211);
}

TEST_F(framework, ExecuteDisablesTheOwnerAndAnswersTheCloseValue) {
  Frame owner;
  owner.Create();
  owner.Show(SW_SHOW);
  TWindow dialog(&owner, "Frage");
  dialog.Attr.Style = WS_POPUP | WS_CAPTION;
  dialog.Attr.W = 100, dialog.Attr.H = 60;
  bool ownerDisabledMeanwhile = false;
  // Runs inside the dialog's modal loop, where the owner must be disabled; closing with 5 gives
  // Execute its answer.
  Then([&] {
    ownerDisabledMeanwhile = !IsWindowEnabled(owner.GetHandle());
    dialog.CloseWindow(5);
  }, "close with 5");
  EXPECT_EQ(dialog.Execute(), 5);
  EXPECT_TRUE(ownerDisabledMeanwhile);
  EXPECT_TRUE(IsWindowEnabled(owner.GetHandle()));
  EXPECT_FALSE(dialog.GetHandle());
  EXPECT_EQ(GetActiveWindow(), owner.GetHandle());
}

TEST_F(framework, TheOuterOfNestedBoxesStaysOnTopAndTakesTheInputAfterTheInnerEnds) {
  Frame owner;
  owner.Create();
  owner.Show(SW_SHOW);
  auto box = [&](const char* title, int x) {
    auto* b = new TWindow(&owner, title);
    b->Attr.Style = WS_POPUP | WS_CAPTION;
    b->Attr.X = x, b->Attr.Y = 100, b->Attr.W = 100, b->Attr.H = 60;
    return b;
  };
  TWindow* outer = box("Erste", 100);
  TWindow* inner = box("Zweite", 100);
  HWND outerHandle;
  int innerResult = 0;
  // The inner box opens while the outer one waits (a second command from
  // another program), over the same place; the owner is disabled already.
  Then([&] {
    outerHandle = outer->GetHandle();
    // Starts a second modal run inside the outer one; its answer comes from the next scheduled
    // step.
    innerResult = inner->Execute();
  }, "the inner box");
  Then([&] { inner->CloseWindow(2); }, "answer the inner box");
  Then([&] {
    EXPECT_EQ(GetActiveWindow(), outerHandle);
    EXPECT_FALSE(IsWindowEnabled(owner.GetHandle()));
    RECT r;
    GetWindowRect(outerHandle, &r);
    // The point 50, 30 lies inside the 100 by 60 outer box, which must now be on top even though
    // the inner box was made over the same place.
    EXPECT_EQ(GetTopLevel(WindowFromPoint({r.left + 50, r.top + 30})), outerHandle);
    // A click on the disabled owner brings the box forward, not the owner.
    SetActiveWindow(owner.GetHandle());
    EXPECT_EQ(GetActiveWindow(), outerHandle);
    outer->CloseWindow(1);
  }, "answer the outer box");
  EXPECT_EQ(outer->Execute(), 1);
  EXPECT_EQ(innerResult, 2);
  // The owner is enabled again only after the outer run ends, not when the inner one does.
  EXPECT_TRUE(IsWindowEnabled(owner.GetHandle()));
  EXPECT_EQ(GetActiveWindow(), owner.GetHandle());
}

TEST_F(framework, TheApplicationLoopIdlesAndEndsWithTheMainWindow) {
  App app;
  app.SetMainWindow(std::make_unique<Frame>());
  Then([&] { DestroyWindow(app.GetMainWindow()->GetHandle()); }, "close the main window");
  // Run answers 0 once the main window is gone; the idle counts show the loop idled until
  // IdleAction answered false.
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.idles, (std::vector<long>{0, 1, 2}));
}

TEST_F(framework, AnAliasBindsToItsControlWhenTheParentIsSetUp) {
  class Host : public Frame {
   public:
    bool Find(fw::TEventInfo& e) override {
      // The control exists before the framework sets the window up.
      if (e.msg == WM_CREATE)
        CreateWindowEx(0, "QmkWindow", "Steuerung", WS_CHILD | WS_VISIBLE, 5, 5, 40, 20, GetHandle(), 201);
      return Frame::Find(e);
    }
  };
  class Alias : public TWindow {
   public:
    Alias(TWindow* parent, int id) : TWindow(parent, id) {}
    void SetupWindow() override { journal.push_back("alias setup " + GetCaption()); }
    bool Find(fw::TEventInfo& e) override {
      static const fw::TResponseTable table{fw::OnCommand<300, &Alias::CmOwn>()};
      return table.Search(e) || TWindow::Find(e);
    }
    void CmOwn() { journal.push_back("alias command"); }
  };
  Host host;
  auto* alias = new Alias(&host, 201);
  ASSERT_TRUE(host.Create());
  const HWND control = GetDlgItem(host.GetHandle(), 201);
  EXPECT_EQ(alias->GetHandle(), control);
  SendMessage(control, WM_COMMAND, MAKEWPARAM(300, 0), 0);
  // The alias's SetupWindow reads the caption of the control it bound to, and a command sent to
  // that control reaches the alias's own table.
  EXPECT_EQ(journal, (std::vector<std::string>{"setup frame", "alias setup Steuerung", "alias command"}));
  DestroyWindow(host.GetHandle());
  // Destroying the host clears the alias's handle as well.
  EXPECT_FALSE(alias->GetHandle());
}

TEST_F(framework, ScriptedAnswersAnswerInOrderAndRefuseStrangers) {
  // IfText applies to the answer before it: IDNO is given only to a box whose text contains
  // "speichern", and IDYES goes to the next box.
  Answers().MessageBox(IDNO).IfText("speichern").MessageBox(IDYES);
  EXPECT_EQ(MessageBox(nullptr, "\xc4nderungen speichern?", "Frage", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(nullptr, "Weiter?", "Frage", MB_YESNO), IDYES);
  // With no scripted answer left the box answers 0 and the test reports "unanswered".
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(MessageBox(nullptr, "Noch eine?", "Frage", MB_OK), 0), "unanswered");
  Answers().MessageBox(IDOK).IfText("Datei");
  // The pending answer's condition does not hold for "Anderes", which is reported as a failure.
  EXPECT_NONFATAL_FAILURE(MessageBox(nullptr, "Anderes", "Frage", MB_OK), "does not hold");
  Answers().MessageBox(IDOK);
  EXPECT_NONFATAL_FAILURE(Answers().ExpectAllUsed(), "never used");
  // Each of the four boxes asked is logged, whether or not it got an answer.
  EXPECT_EQ(Answers().Log().size(), 4u);
}

TEST_F(framework, ScriptedPrintQuestionsChooseCancelAndRefuseStrangers) {
  Answers()
      .PrintDialog([](dialogs::PrintDialogRequest& r) { r.device = "Testdrucker", r.fromPage = 2, r.toPage = 3; })
      .IfText("setup")
      .PrintDialog({});
  dialogs::PrintDialogRequest setup;
  setup.flags = PD_PRINTSETUP;
  EXPECT_TRUE(dialogs::AskPrintDialog(setup));
  EXPECT_EQ(setup.device, "Testdrucker");
  EXPECT_EQ(setup.toPage, 3);
  dialogs::PrintDialogRequest print;
  EXPECT_FALSE(dialogs::AskPrintDialog(print));
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(dialogs::AskPrintDialog(print)), "unanswered");
  // Each question is logged by kind: "setup" for PD_PRINTSETUP, otherwise "print", including the
  // unanswered one.
  EXPECT_EQ(Answers().Log(), (std::vector<std::string>{"print: setup", "print: print", "print: print"}));
}

}  // namespace
