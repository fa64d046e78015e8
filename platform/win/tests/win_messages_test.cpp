// The window core driven headless: sending and posting, the retrieval order,
// timers, nested loops, focus and activation, input routing, painting and
// the default frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>

#include "platform/settings/profile.h"
#include "platform/testing/ui.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

using namespace win;

// What the test procs do beyond DefWindowProc, per test.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> hook;

// Every TestWindow goes through here. The per-test hook gets the message first, and its result is
// returned unless it equals the pass value; then DefWindowProc answers. With no hook set, the
// class acts as a plain default window.
LRESULT TestProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (hook) {
    const LRESULT r = hook(h, m, w, l);
    // -12345 is the value kPass holds below. A hook returns it for messages it leaves to the
    // default, so a hook cannot hand -12345 back as a real result.
    if (r != -12345) return r;
  }
  return DefWindowProc(h, m, w, l);
}
// The pass value that hooks return to fall through to DefWindowProc. It must stay equal to the
// literal that TestProc compares against.
constexpr LRESULT kPass = -12345;

class win_messages : public zettest::UiTest {
 protected:
  // The hook is reset before anything else, so a hook from an earlier test cannot answer messages
  // of windows made here. The class is registered only the first time, because GetClassInfo finds
  // it on later tests. CS_DBLCLKS lets the mouse test receive WM_LBUTTONDBLCLK.
  void SetUp() override {
    UiTest::SetUp();
    hook = nullptr;
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = TestProc;
    wc.background = RGB(255, 255, 255);
    wc.lpszClassName = "TestWindow";
    if (!GetClassInfo("TestWindow", nullptr)) { ASSERT_TRUE(RegisterClass(wc)); }
  }
  // The hook is cleared before the base teardown. Any message delivered during that teardown then
  // goes to DefWindowProc, not to a lambda whose captured locals belong to a test that has
  // returned.
  void TearDown() override {
    hook = nullptr;
    UiTest::TearDown();
  }
  // Width and height come from the rectangle. For example, the default {10, 10, 210, 160} gives a
  // 200 by 150 top-level window at 10,10.
  HWND Top(const char* title = "Fenster", DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT r = {10, 10, 210, 160}) {
    return CreateWindowEx(0, "TestWindow", title, style, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, 0);
  }
  // The id goes in as the last argument. The goldens test later picks its drawing child out by
  // GetDlgCtrlID == 7.
  HWND Child(HWND parent, int id, RECT r, DWORD style = WS_CHILD | WS_VISIBLE, DWORD ex = 0) {
    return CreateWindowEx(ex, "TestWindow", "", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                          UINT_PTR(id));
  }
  // The messages a retrieval takes, in order, until the queue is empty.
  std::vector<std::pair<UINT, HWND>> Drain() {
    // Each message is recorded before it is dispatched, so the list shows the order of retrieval,
    // not the order of handling.
    std::vector<std::pair<UINT, HWND>> order;
    MSG msg;
    // An unfiltered PM_REMOVE peek yields the messages the queue makes up as well, such as
    // WM_PAINT and WM_TIMER, so these appear in the order too.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      order.emplace_back(msg.message, msg.hwnd);
      // WM_QUIT has no window to go to. It is recorded, and the loop goes on, so anything behind
      // it is still drained.
      if (msg.message != WM_QUIT) DispatchMessage(&msg);
    }
    return order;
  }
};

TEST_F(win_messages, SendRunsAtOncePostWaitsForThePump) {
  const HWND h = Top();
  Settle();
  auto& spy = Spy(h);
  // The send runs the procedure before returning. DefWindowProc answers a WM_USER message with 0,
  // and the spy already holds it.
  EXPECT_EQ(SendMessage(h, WM_USER + 1, 2, 3), 0);
  EXPECT_EQ(spy.Messages(), std::vector<UINT>{WM_USER + 1});
  PostMessage(h, WM_USER + 2, 4, 5);
  // A post only queues the message, so the spy is unchanged until the pump runs.
  EXPECT_EQ(spy.Messages(), std::vector<UINT>{WM_USER + 1});
  Settle();
  ASSERT_EQ(spy.Entries().size(), 2u);
  // The posted message arrives with its wParam 4 and lParam 5 intact, after the sent one.
  EXPECT_EQ(spy.Entries()[1], (zettest::SpiedMessage{h, WM_USER + 2, 4, 5, true}));
}

TEST_F(win_messages, SendsNestToTheDepthLimitAndNoFurther) {
  const HWND h = Top();
  int deepest = 0;
  // Each level sends WM_USER again with w + 1. The returns then unwind, each level giving back its
  // own w.
  hook = [&](HWND hwnd, UINT m, WPARAM w, LPARAM) -> LRESULT {
    if (m != WM_USER) return kPass;
    deepest = std::max(deepest, int(w));
    SendMessage(hwnd, WM_USER, w + 1, 0);
    return LRESULT(w);
  };
  // The outermost send returns its own w, 1, however deep the chain went.
  EXPECT_EQ(SendMessage(h, WM_USER, 1, 0), 1);
  // w starts at 1 and rises by one per level. A deepest of kMaxSendDepth means the send carrying
  // kMaxSendDepth + 1 never reached the procedure.
  EXPECT_EQ(deepest, kMaxSendDepth);
  // The depth counter is back at 0 after the unwinding, refused send included.
  EXPECT_EQ(SendDepth(), 0);
}

TEST_F(win_messages, RetrievalOrderIsPostedInputQuitPaintTimer) {
  const HWND parent = Top("Eltern");
  const HWND child = Child(parent, 5, {10, 10, 60, 40});
  SetFocus(child);
  // Draining here clears the creation and focus traffic, so only the items queued below are
  // compared.
  Drain();
  // The 100 ms timer becomes due with the advance on the next line.
  SetTimer(parent, 1, 100);
  Clock().Advance(100);
  InvalidateRect(parent, nullptr, true);  // reaches the child too
  // The items are queued as timer, paint, quit, key, post, almost the reverse of the expected
  // order. The result therefore shows priority, not arrival.
  PostQuitMessage(3);
  InjectKey('A', true, 'a');
  PostMessage(child, WM_USER + 7);
  // The post made last comes first. Then come input to the focused child, then the quit, then the
  // paints (parent before child), and the timer last.
  const std::vector<std::pair<UINT, HWND>> expected = {
      {WM_USER + 7, child}, {WM_KEYDOWN, child}, {WM_QUIT, nullptr},
      {WM_PAINT, parent},   {WM_PAINT, child},   {WM_TIMER, parent},
  };
  EXPECT_EQ(Drain(), expected);
}

// What the hooks of the chain below saw, in call order, as "name:message".
std::vector<std::string> hooked;
// The handles are global so each hook function can pass its own handle to CallNextHookEx.
HHOOK outerHook, innerHook;

// Installed first, so it runs after OuterHook. It records the message as it finds it, after any
// rewrite by the outer hook.
LRESULT InnerHook(int code, WPARAM wParam, LPARAM lParam) {
  const MSG& m = *reinterpret_cast<MSG*>(lParam);
  hooked.push_back("inner:" + std::to_string(m.message));
  return CallNextHookEx(innerHook, code, wParam, lParam);
}

// Installed last, so it is called first. It is only ever called for removals, as the empty log
// after the PM_NOREMOVE peek shows.
LRESULT OuterHook(int code, WPARAM wParam, LPARAM lParam) {
  MSG& m = *reinterpret_cast<MSG*>(lParam);
  EXPECT_EQ(code, HC_ACTION);
  EXPECT_EQ(wParam, WPARAM(PM_REMOVE));
  hooked.push_back("outer:" + std::to_string(m.message));
  // The rewrite travels down the chain and on to the window. The inner hook logs 0, and the spy
  // records WM_NULL.
  if (m.message == WM_USER + 2) m.message = WM_NULL;  // taken by the hook
  // Returning without calling the next hook keeps the inner hook from seeing WM_USER + 4. The
  // message is still dispatched, as the spy's list shows.
  if (m.message == WM_USER + 4) return 0;             // the chain ends here
  return CallNextHookEx(outerHook, code, wParam, lParam);
}

TEST_F(win_messages, GetMessageHooksSeeEveryRemovedMessageNewestFirst) {
  const HWND h = Top();
  Drain();
  hooked.clear();
  // Three refused installs: an unknown hook kind, another thread's id, and a null procedure.
  EXPECT_FALSE(SetWindowsHookEx(WH_GETMESSAGE + 1, InnerHook, nullptr, GetCurrentThreadId()));
  EXPECT_FALSE(SetWindowsHookEx(WH_GETMESSAGE, InnerHook, nullptr, GetCurrentThreadId() + 1));
  EXPECT_FALSE(SetWindowsHookEx(WH_GETMESSAGE, nullptr, nullptr, GetCurrentThreadId()));
  // The order of install sets the call order: the newest hook runs first.
  innerHook = SetWindowsHookEx(WH_GETMESSAGE, InnerHook, nullptr, GetCurrentThreadId());
  outerHook = SetWindowsHookEx(WH_GETMESSAGE, OuterHook, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(innerHook && outerHook);
  auto& spy = Spy(h);
  PostMessage(h, WM_USER + 1);
  PostMessage(h, WM_USER + 2);
  PostMessage(h, WM_USER + 4);
  MSG msg;
  EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));  // looking is not removing
  EXPECT_TRUE(hooked.empty());
  Settle();
  const std::string u1 = std::to_string(WM_USER + 1), u4 = std::to_string(WM_USER + 4);
  EXPECT_EQ(hooked, (std::vector<std::string>{"outer:" + u1, "inner:" + u1, "outer:" + std::to_string(WM_USER + 2),
                                              "inner:0", "outer:" + u4}));
  EXPECT_EQ(spy.Messages(), (std::vector<UINT>{WM_USER + 1, WM_NULL, WM_USER + 4}));
  EXPECT_TRUE(UnhookWindowsHookEx(outerHook));
  // A second unhook of the same handle fails.
  EXPECT_FALSE(UnhookWindowsHookEx(outerHook));
  // Calling the chain through a removed handle answers 0.
  EXPECT_EQ(CallNextHookEx(outerHook, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&msg)), 0);
  hooked.clear();
  // With the outer hook gone, the inner one alone sees WM_USER + 3.
  PostMessage(h, WM_USER + 3);
  Settle();
  EXPECT_EQ(hooked, (std::vector<std::string>{"inner:" + std::to_string(WM_USER + 3)}));
  UnhookWindowsHookEx(innerHook);
  // With no hook left, nothing is logged. hooked keeps only the one entry from before.
  PostMessage(h, WM_USER + 3);
  Settle();
  EXPECT_EQ(hooked.size(), 1u);
}

TEST_F(win_messages, FiltersTakeOnlyTheirWindowsAndRange) {
  const HWND a = Top("A"), b = Top("B");
  Drain();
  PostMessage(a, WM_USER + 1);
  PostMessage(b, WM_USER + 2);
  PostMessage(b, WM_USER + 3);
  MSG msg;
  // A filter on window b and an exact range takes WM_USER + 3, though WM_USER + 2 was queued ahead
  // of it.
  ASSERT_TRUE(PeekMessage(&msg, b, WM_USER + 3, WM_USER + 3, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 3);
  // The skipped WM_USER + 2 is still first for b. PM_NOREMOVE leaves it there.
  ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2);
  // Window a only has WM_USER + 1, which lies outside 2 to 9, so nothing is taken.
  EXPECT_FALSE(PeekMessage(&msg, a, WM_USER + 2, WM_USER + 9, PM_REMOVE));
  // What remains is WM_USER + 1 for a and WM_USER + 2 for b.
  EXPECT_EQ(Drain().size(), 2u);
}

// A look for keys alone passes over the mouse input queued before them (as
// a long operation looks for the user's Ctrl+U after the pointer moved):
// the key is found and taken, with the key table following it, and the
// mouse input is still there, first, for the loop that takes everything.
TEST_F(win_messages, AKeyFilterFindsAKeyBehindMouseInput) {
  const HWND top = Top();
  SetFocus(top);
  Drain();
  POINT inside{40, 40};
  ClientToScreen(top, &inside);
  // The mouse move is queued ahead of both keys.
  InjectMouse(inside, MouseButton::kNone, false);
  InjectKey(VK_CONTROL, true);
  InjectKey('U', true);
  MSG msg;
  // The key range passes over the WM_MOUSEMOVE in front.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
  EXPECT_EQ(msg.wParam, WPARAM(VK_CONTROL));
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
  EXPECT_EQ(msg.wParam, WPARAM('U'));
  // Taking the Ctrl press through a filtered peek still updates the key state.
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
  // The mouse move is still there and is the first thing an unfiltered loop takes.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_MOUSEMOVE);
  // Ctrl is released and drained so the key state does not stay down.
  InjectKey(VK_CONTROL, false);
  Drain();
}

TEST_F(win_messages, TimersAreCoalescedAndReArmedWhenTaken) {
  const HWND h = Top();
  Drain();
  SetTimer(h, 1, 400);
  struct Case {
    uint64_t advance;
    size_t timers;
  };
  // With a 400 ms period: 399 is not due. Adding 1 reaches 400, one timer. Adding 0 gives none,
  // since the timer is re-armed for 800. Adding 1200 reaches 1600, past several periods, yet gives
  // one coalesced timer. Adding 399 reaches 1999, none. Adding 1 reaches 2000, one, because it was
  // re-armed from 1600, where it was taken.
  const Case cases[] = {{399, 0}, {1, 1}, {0, 0}, {1200, 1}, {399, 0}, {1, 1}};
  for (const Case& c : cases) {
    Clock().Advance(c.advance);
    size_t n = 0;
    // Only WM_TIMER for h is counted. The bool adds 0 or 1.
    for (const auto& [m, w] : Drain()) n += m == WM_TIMER && w == h;
    EXPECT_EQ(n, c.timers) << "after advancing " << c.advance;
  }
  EXPECT_TRUE(KillTimer(h, 1));
  Clock().Advance(5000);
  EXPECT_TRUE(Drain().empty());
  // With the timer killed, even 5000 ms bring nothing, and NextTimerIn reports -1.
  EXPECT_EQ(NextTimerIn(), -1);
}

TEST_F(win_messages, NestedModalLoopAnswersTheEndModalValue) {
  const HWND owner = Top("Haupt");
  const HWND dialog = Top("Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, {50, 50, 150, 120});
  // The queued action runs inside the loop RunModal starts. Its EndModal(7) becomes the loop's
  // result.
  Then([] { EndModal(7); }, "EndModal(7)");
  EXPECT_EQ(RunModal(dialog), 7);
  // A loop inside a loop: the inner one ends first.
  Then([&] { PostMessage(owner, WM_USER); }, "wake");
  // The posted WM_USER reaches owner while the dialog's loop runs, and the hook opens a second
  // loop inside it.
  hook = [&](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == WM_USER && h == owner) {
      Then([] { EndModal(2); }, "inner end");
      EXPECT_EQ(RunModal(owner), 2);
      // The inner loop has already returned with 2, so this EndModal ends the dialog's loop, which
      // answers 9.
      EndModal(9);
      return 0;
    }
    return kPass;
  };
  EXPECT_EQ(RunModal(dialog), 9);
}

TEST_F(win_messages, AModalEndNoticeIsPostedOnceWhenTheOutermostLoopReturns) {
  const HWND owner = Top("Haupt"), doomed = Top("Geht");
  const HWND dialog = Top("Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, {50, 50, 150, 120});
  Drain();
  // This takes and counts the WM_USER + 5 notices for h. A null h counts them for any window.
  const auto notices = [](HWND h) {
    size_t n = 0;
    MSG msg;
    while (PeekMessage(&msg, h, WM_USER + 5, WM_USER + 5, PM_REMOVE)) ++n;
    return n;
  };
  // Outside any loop: at once.
  PostWhenModalLoopsEnd(owner, WM_USER + 5);
  // With no loop open, the notice is posted at once.
  EXPECT_EQ(notices(owner), 1u);

  Then([&] { PostMessage(owner, WM_USER); }, "wake");
  // 99 shows whether the hook ever ran. It must become 0.
  size_t afterInner = 99;
  hook = [&](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m != WM_USER || h != owner) return kPass;
    Then(
        [&] {
          PostWhenModalLoopsEnd(owner, WM_USER + 5);
          PostWhenModalLoopsEnd(owner, WM_USER + 5);  // asked twice: one notice
          // The doomed window is destroyed before the loops end. No notice is left for it, as the
          // count for any window shows after owner's is taken.
          PostWhenModalLoopsEnd(doomed, WM_USER + 5);
          DestroyWindow(doomed);
          EndModal(2);
        },
        "inner asks and ends");
    RunModal(owner);
    // The inner loop has returned but the dialog's loop is still open, so no notice is posted yet.
    afterInner = notices(owner);  // the outer loop still runs
    EndModal(9);
    return 0;
  };
  EXPECT_EQ(RunModal(dialog), 9);
  EXPECT_EQ(afterInner, 0u);
  // One notice for two requests, posted when the outermost loop returned.
  EXPECT_EQ(notices(owner), 1u);
  EXPECT_EQ(notices(nullptr), 0u);
}

TEST_F(win_messages, QuitEndsAModalLoopAndIsPostedAgain) {
  const HWND dialog = Top("Dialog");
  Then([] { PostQuitMessage(4); }, "quit");
  // A quit ends the modal loop with -1.
  EXPECT_EQ(RunModal(dialog), -1);
  MSG msg;
  // The quit is queued again with its code 4, so an enclosing loop also sees it.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 4u);
}

TEST_F(win_messages, ALoopWithNothingToDoNamesTheOpenLoops) {
  const HWND dialog = Top("Bitte warten");
  // The scope names an open loop. RunModal then finds nothing to wait for and throws UiDeadlock
  // rather than waiting forever.
  LoopScope outer("MessageLoop");
  try {
    RunModal(dialog);
    FAIL() << "no UiDeadlock";
  } catch (const UiDeadlock& e) {
    // The message lists the open loops from the outside in, joined by " > ", with the modal
    // window's class and title.
    EXPECT_NE(std::string(e.what()).find("MessageLoop > RunModal TestWindow \"Bitte warten\""), std::string::npos)
        << e.what();
  }
  // After the throw, only the scope's loop remains open, and no window is modal.
  EXPECT_EQ(OpenLoops(), std::vector<std::string>{"MessageLoop"});
  EXPECT_TRUE(ModalWindows().empty());
}

TEST_F(win_messages, AnIdleWaitMovesTheVirtualClockToTheNextTimer) {
  const HWND h = Top();
  Drain();
  SetTimer(h, 3, 250);
  MSG msg;
  // Only a timer is pending, so the wait moves the virtual clock straight to 250 instead of
  // blocking.
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(Clock().Now(), 250u);
}

// Sources that are always readable (a client that sends without end) each
// have one turn a wait, in turn: what a turn posts is taken before the next
// source's turn, so no source keeps the queue (the user's keys, the paints)
// waiting beyond its one turn.
TEST_F(win_messages, EachWaitRunsOneReadySourceInTurnAndTheQueueComesBetween) {
  const HWND h = Top();
  Drain();
  std::vector<std::string> order;
  int pipes[3][2];
  std::vector<int> tokens;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(pipe(pipes[i]), 0);
    // One byte is written and never read, so each pipe stays readable on every wait.
    ASSERT_EQ(write(pipes[i][1], "x", 1), 1);  // never read: readable for good
    // Each source's callback posts WM_USER carrying its index. The token is kept to remove the
    // source later.
    tokens.push_back(AddWaitSource(pipes[i][0], [&order, h, i] {
      order.push_back("turn " + std::to_string(i));
      PostMessage(h, WM_USER, WPARAM(i), 0);
    }));
  }
  hook = [&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
    if (m != WM_USER) return kPass;
    order.push_back("message " + std::to_string(w));
    return 0;
  };
  MSG msg;
  while (order.size() < 12 && GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
  std::vector<std::string> expected;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 3; ++i) {
      expected.push_back("turn " + std::to_string(i));
      expected.push_back("message " + std::to_string(i));
    }
  EXPECT_EQ(order, expected);
  // The sources are removed before their descriptors are closed.
  for (const int token : tokens) RemoveWaitSource(token);
  for (auto& p : pipes) close(p[0]), close(p[1]);
}

TEST_F(win_messages, FocusActivatesTheTopLevelWindowFirst) {
  const HWND a = Top("A");
  const HWND b = Top("B");
  const HWND field = Child(a, 10, {5, 5, 50, 25});
  Settle();
  // b was made last and is active.
  ASSERT_EQ(GetActiveWindow(), b);
  // The spy on a, made with true, also records its child, as the field's WM_SETFOCUS at the end of
  // the list shows.
  auto& spy = Spy(a, true);
  auto& spyB = Spy(b);
  SetFocus(field);
  EXPECT_EQ(spyB.Messages({WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS}),
            (std::vector<UINT>{WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS}));
  EXPECT_EQ(spy.Messages({WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
            (std::vector<UINT>{WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_SETFOCUS}));
  EXPECT_EQ(GetFocus(), field);
  EXPECT_EQ(GetActiveWindow(), a);
  DestroyWindow(field);
  // Destroying the focused window leaves no focus.
  EXPECT_EQ(GetFocus(), HWND());
}

// A box without an owner holds a disabled frame: a focus change into the
// frame during the box (a control taking the keyboard back) neither moves
// the focus nor activates the frame over the box; the box stays on top.
TEST_F(win_messages, ADisabledFrameHandsTheActivationToTheBoxRunning) {
  const HWND frame = Top("Rahmen");
  const HWND field = Child(frame, 10, {5, 5, 50, 25});
  SetFocus(field);
  const HWND box = Top("Eingabefehler", WS_POPUP | WS_CAPTION | WS_VISIBLE, {50, 50, 150, 120});
  ASSERT_EQ(GetActiveWindow(), box);
  // The frame is disabled while the box runs, as a box with no owner does here.
  EnableWindow(frame, false);
  Then(
      [&] {
        const HWND before = GetFocus();
        SetFocus(field);
        EXPECT_NE(GetFocus(), field);
        EXPECT_EQ(GetFocus(), before);
        // Activating the disabled frame leaves the box active.
        SetActiveWindow(frame);
        EXPECT_EQ(GetActiveWindow(), box);
        EXPECT_EQ(GetChildren(nullptr).front(), box) << "the box went behind the frame";
        EndModal(1);
      },
      "the frame asked for the keyboard");
  EXPECT_EQ(RunModal(box), 1);
}

TEST_F(win_messages, MouseInputIsRoutedWhenTaken) {
  const HWND top = Top("Maus");
  const HWND button = Child(top, 1, {20, 20, 80, 50});
  const HWND off = Child(top, 2, {100, 20, 160, 50}, WS_CHILD | WS_VISIBLE | WS_DISABLED);
  Settle();
  auto& spyButton = Spy(button);
  auto& spyTop = Spy(top);
  auto& spyOff = Spy(off);
  const std::vector<UINT> clicks{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
  Click(button, 5, 6);
  ASSERT_EQ(spyButton.Messages(clicks), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  // The last message carries the press point in the button's client coordinates, 5,6.
  EXPECT_EQ(spyButton.Entries()[spyButton.Entries().size() - 1].lParam, MAKELPARAM(5, 6));
  Click(button, 6, 6);  // within 4 px and 500 ms
  EXPECT_EQ(spyButton.Messages(clicks),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
  // 600 ms is past the double-click time, so the next click starts afresh.
  Clock().Advance(600);
  Click(off, 5, 5);  // disabled: dropped
  EXPECT_TRUE(spyOff.Messages(clicks).empty());
  SetCapture(button);
  Click(top, 150, 100);  // captured: the button gets it, in its own coordinates
  EXPECT_EQ(spyButton.Entries().back().lParam, MAKELPARAM(150 - 20, 100 - 20));
  ReleaseCapture();
  spyTop.Clear();
  POINT caption{60, 5};
  ClientToScreen(top, &caption);
  // In screen coordinates: the window top at 10 plus 10, inside the frame above the client.
  caption.y = 10 + 10;  // on the caption bar
  InjectMouse(caption, MouseButton::kLeft, true);
  InjectMouse(caption, MouseButton::kLeft, false);  // ends the move the press begins
  Settle();
  // A press on the caption reaches the window only as the non-client message.
  EXPECT_EQ(spyTop.Messages({WM_NCLBUTTONDOWN, WM_LBUTTONDOWN}), std::vector<UINT>{WM_NCLBUTTONDOWN});
  ReleaseCapture();

  // A wheel turn over a child that leaves it to the default goes up the
  // tree until a window takes it; a top-level window ends it.
  const HWND inner = Child(button, 3, {2, 2, 30, 20});
  Settle();
  POINT over{5, 5};
  ClientToScreen(inner, &over);
  // Three runs: the button takes the wheel, then the top takes it, then no window takes it, since
  // the null handle matches none.
  for (const HWND taker : {button, top, HWND()}) {
    std::vector<HWND> turned;
    hook = [&](HWND h, UINT m, WPARAM w, LPARAM) {
      if (m != WM_MOUSEWHEEL) return kPass;
      turned.push_back(h);
      EXPECT_EQ(int16_t(HIWORD(w)), -120);
      // Only the taker answers. The others pass to the default, which hands the turn to the
      // parent.
      return h == taker ? LRESULT(0) : kPass;
    };
    InjectWheel(over, -120);
    Settle();
    // Whether top takes it or no one does, the chain ends at top.
    const std::vector<HWND> upTo = taker == button ? std::vector<HWND>{inner, button}
                                                   : std::vector<HWND>{inner, button, top};
    EXPECT_EQ(turned, upTo) << "taken by " << taker.id;
  }
  hook = nullptr;
}

TEST_F(win_messages, KeysGoToTheFocusAndTranslateToCharacters) {
  const HWND top = Top();
  const HWND field = Child(top, 3, {5, 5, 100, 30});
  SetFocus(field);
  Settle();
  auto& spy = Spy(field);
  Type("Mü");
  // Three key-downs yield two WM_CHARs, so one key-down produces no character.
  EXPECT_EQ(spy.Messages({WM_KEYDOWN, WM_CHAR}),
            (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_CHAR, WM_KEYDOWN, WM_CHAR}));
  std::vector<WPARAM> chars;
  for (const auto& e : spy.Entries())
    if (e.message == WM_CHAR) chars.push_back(e.wParam);
  // The second character arrives as one WM_CHAR with the value 0xFC.
  EXPECT_EQ(chars, (std::vector<WPARAM>{'M', 0xFC}));
  // After typing, Shift is up again.
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
}

// The break look of a long run: it takes a Ctrl+U press out of the input
// wherever it waits, and every key typed before and after it reaches the
// focus in its order once a loop serves the queue (the Ctrl presses too, so
// the key table ends as it began).
TEST_F(win_messages, TakingAKeyPressLeavesEveryOtherKeyInItsOrder) {
  const HWND top = Top();
  const HWND field = Child(top, 3, {5, 5, 100, 30});
  SetFocus(field);
  Settle();
  struct Case {
    const char* name;
    std::vector<std::pair<UINT, bool>> keys;  // vk, down
    bool found;
    std::vector<WPARAM> served;  // the key presses the field gets, in order
  };
  const Case cases[] = {
      {"no break among typed keys", {{'X', true}, {'X', false}, {'Y', true}, {'Y', false}}, false, {'X', 'Y'}},
      {"U without Ctrl types a U", {{'U', true}, {'U', false}}, false, {'U'}},
      {"Ctrl+U behind typed keys",
       {{'X', true}, {'X', false}, {VK_CONTROL, true}, {'U', true}, {'U', false}, {VK_CONTROL, false}, {'Z', true}},
       true,
       {'X', VK_CONTROL, 'Z'}},
      {"Ctrl released before the U",
       {{VK_CONTROL, true}, {VK_CONTROL, false}, {'U', true}},
       false,
       {VK_CONTROL, 'U'}},
      {"Ctrl+other, Ctrl+U, then U alone: the Ctrl+U alone",
       {{VK_CONTROL, true}, {VK_F1, true}, {'U', true}, {VK_CONTROL, false}, {'U', true}},
       true,
       {VK_CONTROL, VK_F1, 'U'}},
  };
  auto& spy = Spy(field);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only letters get a character with their press.
    for (const auto& [vk, down] : c.keys) InjectKey(vk, down, vk >= 'A' && vk <= 'Z' ? uint8_t(vk) : 0);
    // TakeKeyPress looks for a U pressed while Ctrl is down.
    EXPECT_EQ(TakeKeyPress('U', VK_CONTROL), c.found);
    EXPECT_FALSE(TakeKeyPress('U', VK_CONTROL)) << "one press is taken once";
    Settle();
    std::vector<WPARAM> served;
    for (const auto& e : spy.Entries())
      if (e.message == WM_KEYDOWN) served.push_back(e.wParam);
    // In the third case, the U press is gone but both Ctrl presses and X and Z stay in order. In
    // the fifth case, the later U typed without Ctrl is kept.
    EXPECT_EQ(served, c.served);
    // Ctrl is up after every case, because its release is never taken.
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    spy.Clear();
  }
}

TEST_F(win_messages, DestructionOrderAndStaleHandles) {
  const HWND top = Top();
  const HWND child = Child(top, 1, {0, 0, 10, 10});
  // An owned window is destroyed first, to have one more stale handle.
  const HWND owned = Top("Besitz", WS_POPUP);
  DestroyWindow(owned);
  // A WM_POPUP given top as its parent is owned by top and goes when top goes.
  const HWND popup = CreateWindowEx(0, "TestWindow", "Popup", WS_POPUP, 0, 0, 10, 10, top, 0);
  std::vector<std::pair<UINT, HWND>> order;
  hook = [&](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == WM_DESTROY || m == WM_NCDESTROY) order.emplace_back(m, h);
    return kPass;
  };
  DestroyWindow(top);
  const std::vector<std::pair<UINT, HWND>> expected = {
      {WM_DESTROY, popup}, {WM_NCDESTROY, popup}, {WM_DESTROY, top},
      {WM_DESTROY, child}, {WM_NCDESTROY, child}, {WM_NCDESTROY, top},
  };
  // The owned popup is destroyed completely first. top then gets WM_DESTROY, its child is
  // destroyed completely, and top gets WM_NCDESTROY last.
  EXPECT_EQ(order, expected);
  for (HWND h : {top, child, owned, popup}) EXPECT_FALSE(IsWindow(h));
  const HWND fresh = Top();
  // A fresh window never reuses a stale handle.
  for (HWND h : {top, child, owned, popup}) EXPECT_NE(fresh, h);
  // A send to a stale handle does nothing and answers 0.
  EXPECT_EQ(SendMessage(top, WM_USER), 0);
}

TEST_F(win_messages, StrictHandlesAbortWhereAStaleHandleIsUsed) {
  // The threadsafe style runs the death test in a fresh process, so the setenv below only affects
  // that child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const HWND h = Top();
  DestroyWindow(h);
  // Without the variable, a stale handle is ignored.
  EXPECT_EQ(SendMessage(h, WM_USER), 0);  // not strict: the call does nothing
  // With the strict-handles variable set, the same use ends the process.
  EXPECT_DEATH(
      {
        setenv("QMK_STRICT_HANDLES", "1", 1);
        const HWND gone = Top();
        DestroyWindow(gone);
        SendMessage(gone, WM_USER);
      },
      "");
}

TEST_F(win_messages, InvalidationReachesChildrenAndPaintsParentsFirst) {
  const HWND top = Top("Farben");
  const HWND child = Child(top, 1, {20, 20, 80, 60});
  Settle();
  const RECT inner{30, 30, 40, 40};  // inside the child
  const RECT outer{150, 90, 160, 100};
  auto& spy = Spy(top, true);
  // The rectangle lies outside the child, and erase is false, so only top paints.
  InvalidateRect(top, &outer, false);
  Settle();
  EXPECT_EQ(spy.Messages({WM_PAINT}), std::vector<UINT>{WM_PAINT});
  spy.Clear();
  // This rectangle lies in the child's area, so both windows paint, parent first, each WM_PAINT
  // followed by its WM_ERASEBKGND.
  InvalidateRect(top, &inner, true);
  Settle();
  std::vector<std::pair<UINT, HWND>> seen;
  for (const auto& e : spy.Entries())
    if (e.message == WM_PAINT || e.message == WM_ERASEBKGND) seen.emplace_back(e.message, e.hwnd);
  const std::vector<std::pair<UINT, HWND>> expected = {
      {WM_PAINT, top}, {WM_ERASEBKGND, top}, {WM_PAINT, child}, {WM_ERASEBKGND, child}};
  EXPECT_EQ(seen, expected);
  RECT pending;
  // The child has no update region left afterward.
  EXPECT_FALSE(GetUpdateRect(child, &pending, false));
}

// A child painted on its own (UpdateWindow on it) while its parent still has
// a region to paint over it is painted again after the parent: the parent's
// background never stays on top of it.
TEST_F(win_messages, AChildPaintedBeforeItsParentIsPaintedAgainAfterIt) {
  const HWND top = Top("Farben");
  const HWND child = Child(top, 1, {20, 20, 80, 60});
  Settle();
  const RECT inner{30, 30, 40, 40};  // inside the child
  InvalidateRect(top, &inner, true);
  // The child is painted early while top still has the region over it pending.
  UpdateWindow(child);
  auto& spy = Spy(top, true);
  Settle();
  std::vector<std::pair<UINT, HWND>> seen;
  for (const auto& e : spy.Entries())
    if (e.message == WM_PAINT) seen.emplace_back(e.message, e.hwnd);
  // top paints, then the child is painted again over top's background.
  const std::vector<std::pair<UINT, HWND>> expected = {{WM_PAINT, top}, {WM_PAINT, child}};
  EXPECT_EQ(seen, expected);
}

TEST_F(win_messages, InvalidationDuringPaintIsKeptAndAnUnpaintedRegionIsNotAskedAgain) {
  const HWND h = Top("", WS_POPUP | WS_VISIBLE, {0, 0, 50, 50});
  int paints = 0;
  hook = [&](HWND hwnd, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m != WM_PAINT) return kPass;
    // Neither BeginPaint nor EndPaint; the first time it asks for more.
    if (++paints == 1) {
      const RECT r{0, 0, 5, 5};
      InvalidateRect(hwnd, &r, false);
    }
    return 0;
  };
  Settle();
  EXPECT_EQ(paints, 2);
  RECT pending;
  EXPECT_FALSE(GetUpdateRect(h, &pending, false));
}

TEST_F(win_messages, WinIniWritesReachTheTopLevelWindows) {
  const HWND a = Top("A"), b = Top("B");
  const HWND child = Child(a, 1, {0, 0, 10, 10});
  auto& spyA = Spy(a);
  auto& spyB = Spy(b);
  auto& spyChild = Spy(child);
  std::string section;
  hook = [&](HWND h, UINT m, WPARAM, LPARAM l) -> LRESULT {
    // lParam carries the section name that was written.
    if (m == WM_WININICHANGE && h == a) section = reinterpret_cast<const char*>(l);
    return kPass;
  };
  // The write notifies top-level windows only, a and b, not the child.
  ASSERT_TRUE(WriteProfileStringA("intl", "sDecimal", ","));
  EXPECT_EQ(spyA.Messages({WM_WININICHANGE}).size(), 1u);
  EXPECT_EQ(spyB.Messages({WM_WININICHANGE}).size(), 1u);
  EXPECT_TRUE(spyChild.Messages({WM_WININICHANGE}).empty());
  EXPECT_EQ(section, "intl");
}

// One window of each kind, painted by the defaults and a client that draws.
TEST_F(win_messages, WindowKindsMatchTheirGoldens) {
  hook = [](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
    // Only the child with id 7 draws. Every other window paints by the defaults.
    if (m != WM_PAINT || GetDlgCtrlID(h) != 7) return kPass;
    PAINTSTRUCT ps;
    Dc* dc = BeginPaint(h, &ps);
    dc->FillRect({4, 4, 40, 20}, CreateSolidBrush(RGB(255, 0, 0)));
    dc->TextOut(4, 24, "Text");
    EndPaint(h, &ps);
    return 0;
  };
  const HWND overlapped = Top("Hauptfenster");
  Child(overlapped, 7, {10, 10, 110, 70}, WS_CHILD | WS_VISIBLE, WS_EX_CLIENTEDGE);
  const HWND dialog = Top("Dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME | WS_VISIBLE, {260, 10, 420, 110});
  const HWND bordered = Top("", WS_POPUP | WS_BORDER | WS_VISIBLE, {260, 150, 320, 190});
  Settle();
  // The dialog made later is active, so the main window is compared as inactive first.
  EXPECT_TRUE(MatchesWindowGolden(overlapped, ZET_WIN_TESTS_DIR, "overlapped_inactive"));
  EXPECT_TRUE(MatchesWindowGolden(dialog, ZET_WIN_TESTS_DIR, "dialog_frame"));
  EXPECT_TRUE(MatchesWindowGolden(bordered, ZET_WIN_TESTS_DIR, "popup_border"));
  SetActiveWindow(overlapped);
  EXPECT_TRUE(MatchesWindowGolden(overlapped, ZET_WIN_TESTS_DIR, "overlapped_active"));
}

TEST_F(win_messages, ScrollingMovesPixelsAndInvalidatesTheUncoveredStrip) {
  const HWND top = Top("", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  hook = [](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m != WM_PAINT) return kPass;
    PAINTSTRUCT ps;
    Dc* dc = BeginPaint(h, &ps);
    // A blue band fills rows 0 to 9 at the top.
    dc->FillRect({0, 0, 100, 10}, CreateSolidBrush(RGB(0, 0, 255)));
    EndPaint(h, &ps);
    return 0;
  };
  Settle();
  // The hook is cleared so later paints fall to the default white background.
  hook = nullptr;
  Region uncovered;
  // Scrolling down 30 uncovers rows 0 to 29. SW_INVALIDATE adds that strip to the update region.
  EXPECT_EQ(ScrollWindowEx(top, 0, 30, nullptr, nullptr, &uncovered, nullptr, SW_INVALIDATE), SIMPLEREGION);
  EXPECT_EQ(uncovered.Box(), (RECT{0, 0, 100, 30}));
  const auto surface = WindowSurface(top);
  // Row 35 takes row 5, from the blue band. Row 45 takes row 15, which was white.
  EXPECT_EQ(surface->Get(50, 35), ToPixel(RGB(0, 0, 255)));
  EXPECT_EQ(surface->Get(50, 45), ToPixel(RGB(255, 255, 255)));
  RECT pending;
  ASSERT_TRUE(GetUpdateRect(top, &pending, false));
  EXPECT_EQ(pending, (RECT{0, 0, 100, 30}));
}

// Every pixel of the scrolled area takes the one dx, dy before it as it was
// before the scroll, in every direction (rows and columns overlap their
// sources); pixels outside the area, and those whose source lies outside
// it, stay.
TEST_F(win_messages, ScrollingMovesEachPixelFromItsSourceInEveryDirection) {
  const HWND top = Top("", WS_POPUP | WS_VISIBLE, {0, 0, 60, 50});
  Settle();
  const auto surface = WindowSurface(top);
  ASSERT_TRUE(surface);
  const auto pattern = [](int x, int y) { return ToPixel(RGB(x * 4, y * 5, (x * 7 + y * 3) & 0xFF)); };
  const RECT area{5, 4, 50, 44};
  const struct {
    int dx, dy;
  } cases[] = {{0, 7}, {0, -7}, {9, 0}, {-9, 0}, {6, -5}, {-3, 11}, {0, 60}};
  for (const auto& c : cases) {
    for (int y = 0; y < surface->Height(); ++y)
      for (int x = 0; x < surface->Width(); ++x) surface->Set(x, y, pattern(x, y));
    // The same rectangle is both the scrolled area and the clip.
    ScrollWindowEx(top, c.dx, c.dy, &area, &area, nullptr, nullptr, 0);
    int wrong = 0;
    for (int y = 0; y < surface->Height(); ++y)
      for (int x = 0; x < surface->Width(); ++x) {
        const int sx = x - c.dx, sy = y - c.dy;
        const bool inArea = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
        const bool fromArea = sx >= area.left && sx < area.right && sy >= area.top && sy < area.bottom;
        if (surface->Get(x, y) != (inArea && fromArea ? pattern(sx, sy) : pattern(x, y))) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << c.dx << "," << c.dy;
  }
}

// A hidden child, and a shown child inside it, draw nothing: not through
// a DC of the client or of the window, nor by scrolling; a shown child
// beside them draws.
TEST_F(win_messages, AHiddenChildAndWhatLiesInItLeaveTheSurfaceAlone) {
  const HWND top = Top("", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  // Without WS_VISIBLE this child is hidden, and inner inherits that even though it has the style
  // itself.
  const HWND hidden = Child(top, 1, {10, 10, 90, 90}, WS_CHILD | WS_BORDER);
  const HWND inner = Child(hidden, 2, {5, 5, 60, 60});
  const HWND shown = Child(top, 3, {0, 0, 10, 100});
  Settle();
  const auto surface = WindowSurface(top);
  ASSERT_TRUE(surface);
  const auto pattern = [](int x, int y) { return ToPixel(RGB(x * 2, y * 2, (x + y) & 0xFF)); };
  const auto paintPattern = [&] {
    for (int y = 0; y < surface->Height(); ++y)
      for (int x = 0; x < surface->Width(); ++x) surface->Set(x, y, pattern(x, y));
  };
  const auto changed = [&] {
    int count = 0;
    for (int y = 0; y < surface->Height(); ++y)
      for (int x = 0; x < surface->Width(); ++x) count += surface->Get(x, y) != pattern(x, y);
    return count;
  };
  const auto fillClient = [](HWND h) {
    HDC dc = GetDC(h);
    // The rectangle exceeds every window, so any visible clip would be hit.
    dc->FillRect({-200, -200, 200, 200}, CreateSolidBrush(RGB(255, 0, 0)));
    ReleaseDC(h, dc);
  };
  const auto fillWindow = [](HWND h) {
    HDC dc = GetWindowDC(h);
    dc->FillRect({-200, -200, 200, 200}, CreateSolidBrush(RGB(255, 0, 0)));
    ReleaseDC(h, dc);
  };
  // Each child scrolls its own client area.
  const auto scroll = [](HWND h) { ScrollWindowEx(h, 7, 9, nullptr, nullptr, nullptr, nullptr, 0); };
  const struct {
    const char* what;
    std::function<void(HWND)> draw;
  } ways[] = {{"client DC", fillClient}, {"window DC", fillWindow}, {"scroll", scroll}};
  for (const auto& way : ways) {
    for (const HWND h : {hidden, inner}) {
      paintPattern();
      way.draw(h);
      EXPECT_EQ(changed(), 0) << way.what << (h == hidden ? " of the hidden child" : " inside the hidden child");
    }
    paintPattern();
    way.draw(shown);
    EXPECT_GT(changed(), 0) << way.what << " of the shown child";
  }
}

TEST_F(win_messages, TheScreenComposesTopLevelWindowsInZOrder) {
  const HWND low = Top("", WS_POPUP | WS_VISIBLE, {0, 0, 50, 50});
  const HWND high = Top("", WS_POPUP | WS_VISIBLE, {25, 25, 75, 75});
  ASSERT_TRUE(low && high);
  hook = [&](HWND h, UINT m, WPARAM w, LPARAM) -> LRESULT {
    if (m != WM_ERASEBKGND) return kPass;
    RECT r;
    GetClientRect(h, &r);
    // Erasing fills low red and high green. Returning 1 marks the background as erased.
    reinterpret_cast<Dc*>(w)->FillRect(r, CreateSolidBrush(h == low ? RGB(255, 0, 0) : RGB(0, 255, 0)));
    return 1;
  };
  Settle();
  const auto screen = display::SnapshotScreen();
  EXPECT_EQ(screen->Get(10, 10), ToPixel(RGB(255, 0, 0)));
  EXPECT_EQ(screen->Get(30, 30), ToPixel(RGB(0, 255, 0)));
  // Outside both windows, the screen shows the desktop color.
  EXPECT_EQ(screen->Get(90, 90), ToPixel(GetSysColor(COLOR_BACKGROUND)));
  BringWindowToTop(low);
  // After low is raised, the overlap point shows red.
  EXPECT_EQ(display::SnapshotScreen()->Get(30, 30), ToPixel(RGB(255, 0, 0)));
}

}  // namespace
