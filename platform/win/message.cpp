// Sending, posting, the queue's retrieval order, timers, waits and nested
// loops (see message.h).
#include "platform/win/message.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/win/backend.h"
#include "platform/win/input.h"
#include "platform/win/clock.h"
#include "platform/win/paint.h"
#include "platform/win/system_internal.h"
#include "platform/win/tellingbox.h"

namespace win {

using detail::Find;
using detail::Sys;
using detail::Window;

namespace {

RealClock realClock;
Clock* currentClock = &realClock;
Backend* currentBackend = nullptr;

// A window filter passes the window itself or any of its descendants. A range of 0 and 0 passes
// every message; otherwise the bounds are inclusive, so a range of 0x100 to 0x108 passes 0x102 and
// 0x108.
bool Matches(HWND hwnd, HWND filter, UINT msg, UINT first, UINT last) {
  if (filter && hwnd != filter && !IsChild(filter, hwnd)) return false;
  if (first == 0 && last == 0) return true;
  return msg >= first && msg <= last;
}

// The time comes from the current clock, so under a virtual clock messages carry virtual times.
// The point is where the cursor is when the message is made, not when it is retrieved.
MSG Make(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = hwnd, m.message = message, m.wParam = wParam, m.lParam = lParam;
  m.time = DWORD(detail::NowMs());
  m.pt = GetCursorPos();
  return m;
}

// The first window in paint order (top-level windows topmost first, each
// before its descendants) that needs painting and passes the filter.
HWND NeedsPaint(const std::vector<HWND>& list, HWND filter) {
  // The walk is depth-first. An invisible window is skipped together with all its descendants,
  // because the continue also skips the recursion.
  for (HWND h : list) {
    const Window* w = Find(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    // WM_PAINT is checked with a range of 0 and 0, so only the window filter decides here.
    if ((!w->update.Empty() || w->frameDirty) && Matches(h, filter, WM_PAINT, 0, 0)) return h;
    if (HWND c = NeedsPaint(w->children, filter)) return c;
  }
  return nullptr;
}

// Of the timers already due, the one due earliest wins. On a tie the strict comparison keeps the
// one that comes first in the list.
detail::Timer* DueTimer(HWND filter) {
  const uint64_t now = detail::NowMs();
  detail::Timer* best = nullptr;
  for (detail::Timer& t : Sys().timers)
    if (t.due <= now && Matches(t.hwnd, filter, WM_TIMER, 0, 0) && (!best || t.due < best->due)) best = &t;
  return best;
}

// This is the range half of Matches, used where there is no window to test.
bool InRange(UINT msg, UINT first, UINT last) { return (first == 0 && last == 0) || (msg >= first && msg <= last); }

}  // namespace

namespace detail {

HWND NextPaint(HWND filter) { return NeedsPaint(Sys().tops, filter); }

uint64_t NowMs() { return currentClock->Now(); }

// Past kMaxSendDepth the call answers 0 without reaching the proc or the observer. The observer
// sees each call before the depth rises. Leave lowers the depth again even when the proc throws.
LRESULT CallProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam, bool posted) {
  System& s = Sys();
  if (s.depth >= kMaxSendDepth) return 0;
  const HWND hwnd = w.Handle();
  if (s.observer) s.observer(hwnd, msg, wParam, lParam, posted, s.observerContext);
  ++s.depth;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{s.depth};
  return w.proc(hwnd, msg, wParam, lParam);
}

}  // namespace detail

Clock& CurrentClock() { return *currentClock; }
// A null clock puts back the real one.
void SetClock(Clock* clock) { currentClock = clock ? clock : &realClock; }
uint64_t RealClock::Now() const { return platform::TickCountMs(); }
Backend* CurrentBackend() { return currentBackend; }
// The screen takes the backend's size. Clearing the backend leaves the size as it was.
void SetBackend(Backend* backend) {
  currentBackend = backend;
  if (backend) SetScreenSize(backend->ScreenWidth(), backend->ScreenHeight());
}

void MessageBeep(UINT) {
  if (currentBackend) currentBackend->Beep();
}

// The proc is called directly, not queued; the observer sees it as not posted. A handle that does
// not resolve answers 0.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = detail::Resolve(hwnd);
  return w ? detail::CallProc(*w, msg, wParam, lParam, false) : 0;
}

// This counts toward the same depth limit as SendMessage, but it does not tell the observer.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& s = Sys();
  if (!proc || s.depth >= kMaxSendDepth) return 0;
  ++s.depth;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{s.depth};
  return proc(hwnd, msg, wParam, lParam);
}

int SendDepth() { return Sys().depth; }

// A null window is allowed and makes a message for the thread. A handle that does not resolve is
// refused. The new message goes behind those already posted.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd && !detail::Resolve(hwnd)) return false;
  Sys().posted.push_back(Make(hwnd, msg, wParam, lParam));
  return true;
}

// Only a flag and a code are kept. A second call overwrites the code, and Retrieve hands the
// WM_QUIT out only after all posted messages and input.
void PostQuitMessage(int exitCode) {
  Sys().quit = true;
  Sys().quitCode = exitCode;
}

// Numbers follow the order of registration. The first name gets WM_REGISTERED_FIRST and the second
// gets WM_REGISTERED_FIRST + 1. Asking for the first name again gives WM_REGISTERED_FIRST again
// rather than a new number.
UINT RegisterWindowMessage(std::string_view name) {
  auto& names = Sys().registered;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return UINT(WM_REGISTERED_FIRST + i);
  names.emplace_back(name);
  return UINT(WM_REGISTERED_FIRST + names.size() - 1);
}

namespace {

bool Retrieve(MSG* msg, HWND filter, UINT first, UINT last, UINT remove);

}  // namespace

// The hook runs only when a message is removed, and only the newest hook is called. It reaches
// older hooks through CallNextHookEx.
bool PeekMessage(MSG* msg, HWND filter, UINT first, UINT last, UINT remove) {
  if (!Retrieve(msg, filter, first, last, remove)) return false;
  if ((remove & PM_REMOVE) && !Sys().hooks.empty())
    Sys().hooks.back().proc(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(msg));
  return true;
}

DWORD GetCurrentThreadId() {
  // The kernel's id of the calling thread: the one number every caller of
  // this process agrees on, as a hook's owner.
  static thread_local const DWORD id = DWORD(gettid());
  return id;
}

// Only WH_GETMESSAGE hooks on the calling thread are accepted; anything else answers null. Handles
// come from a counter that ResetWindowSystem keeps, so a handle is never given out twice.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, void*, DWORD threadId) {
  if (idHook != WH_GETMESSAGE || !proc || threadId != GetCurrentThreadId()) return nullptr;
  auto& s = Sys();
  const HHOOK handle(s.nextHookId++);
  s.hooks.push_back({handle, proc});
  return handle;
}

// This calls the hook installed just before the given one. For the oldest hook, or for an unknown
// handle, it answers 0.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  const auto& hooks = Sys().hooks;
  const auto it = std::find_if(hooks.begin(), hooks.end(), [&](const detail::Hook& h) { return h.handle == hook; });
  if (it == hooks.end() || it == hooks.begin()) return 0;
  return std::prev(it)->proc(code, wParam, lParam);
}

bool UnhookWindowsHookEx(HHOOK hook) {
  return std::erase_if(Sys().hooks, [&](const detail::Hook& h) { return h.handle == hook; }) > 0;
}

namespace {

// The order is posted messages, then input, then WM_QUIT, then paints, then timers. The first
// match wins.
bool Retrieve(MSG* msg, HWND filter, UINT first, UINT last, UINT remove) {
  detail::System& s = Sys();
  const bool take = (remove & PM_REMOVE) != 0;
  // 1. Posted messages.
  for (auto it = s.posted.begin(); it != s.posted.end(); ++it)
    if (Matches(it->hwnd, filter, it->message, first, last)) {
      *msg = *it;
      // The copy is taken before the erase, and the function returns at once, so the invalidated
      // iterator is never used again.
      if (take) s.posted.erase(it);
      return true;
    }
  // 2. Input, routed as it is taken; input for no one at the front is
  // dropped. A filter passes over the input it does not take (a key looked
  // for behind a mouse move), which keeps its place for later retrievals.
  for (size_t i = 0; i < s.input.size();) {
    MSG routed;
    const detail::RawInput raw = s.input[i];
    // Routing with false only looks. Input at the front that reaches no window is dropped even by
    // a peek; unroutable input further back is passed over and stays.
    if (!detail::RouteInput(raw, routed, false)) {
      if (i == 0) s.input.pop_front();
      else ++i;
      continue;
    }
    if (!Matches(routed.hwnd, filter, routed.message, first, last)) {
      ++i;
      continue;
    }
    // Routing is done again with true only for input that is actually taken, so a peek does not
    // repeat it.
    if (take) {
      s.input.erase(s.input.begin() + std::ptrdiff_t(i));
      detail::RouteInput(raw, routed, true);
    }
    *msg = routed;
    return true;
  }
  // 3. WM_QUIT.
  if (s.quit && !filter && InRange(WM_QUIT, first, last)) {
    *msg = Make(nullptr, WM_QUIT, WPARAM(s.quitCode), 0);
    if (take) s.quit = false;
    return true;
  }
  // 4. WM_PAINT, parents first.
  if (InRange(WM_PAINT, first, last))
    if (HWND h = NeedsPaint(s.tops, filter)) {
      *msg = Make(h, WM_PAINT, 0, 0);
      return true;
    }
  // 5. WM_TIMER, re-armed when removed.
  if (InRange(WM_TIMER, first, last))
    if (detail::Timer* t = DueTimer(filter)) {
      *msg = Make(t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc));
      // The timer is re-armed from now, not from when it was due, so missed periods are not caught
      // up. A timer with period 100 that was due at 1000 and taken at 1250 is next due at 1350. A
      // peek leaves the due time alone.
      if (take) t->due = detail::NowMs() + t->period;
      return true;
    }
  return false;
}

}  // namespace

// No hook runs, because nothing is removed. Unroutable input at the front can still be dropped.
bool HasWork() {
  MSG m;
  return PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
}

// This blocks through WaitForWork, which throws UiDeadlock when nothing can happen any more. It
// answers false only for WM_QUIT.
bool GetMessage(MSG* msg, HWND filter, UINT first, UINT last) {
  while (!PeekMessage(msg, filter, first, last, PM_REMOVE)) WaitForWork();
  return msg->message != WM_QUIT;
}

// Only key-downs that carry a character are translated. The character message goes to the front of
// the posted queue, so it comes ahead of every other posted message. Its character field is
// cleared so that translating it again does nothing.
bool TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) || !msg->character) return false;
  const UINT charMsg = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  MSG c = *msg;
  c.message = charMsg;
  c.wParam = msg->character;
  c.character = 0;
  Sys().posted.push_front(c);
  return true;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  // A timer with a proc calls that proc with the message time, and the window proc never sees it.
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, UINT_PTR(msg->wParam), msg->time);
    return 0;
  }
  Window* w = Find(msg->hwnd);
  if (!w) return 0;
  if (msg->message != WM_PAINT) return detail::CallProc(*w, msg->message, msg->wParam, msg->lParam, true);
  // A proc that does not paint would be asked again at once: what was
  // pending counts as painted. What the proc invalidates meanwhile stays.
  const bool frame = w->frameDirty;
  // A WM_PAINT dispatched while the window is already painting leaves the bookkeeping to the outer
  // one.
  const bool nested = w->painting;
  w->painting = true;
  const LRESULT r = detail::CallProc(*w, msg->message, msg->wParam, msg->lParam, true);
  // The window is looked up again because its proc may have destroyed it.
  if ((w = Find(msg->hwnd)) && !nested) {
    w->painting = false;
    w->update = std::move(w->invalidatedWhilePainting);
    w->invalidatedWhilePainting = Region();
    if (w->update.Empty()) w->erase = false;
    if (frame) w->frameDirty = false;
  }
  return r;
}

// A filter that answers true swallows the message: it is neither translated nor dispatched.
void ProcessMessage(MSG& msg) {
  if (Sys().filter && Sys().filter(msg)) return;
  TranslateMessage(&msg);
  DispatchMessage(&msg);
}

// This drains what is queued without ever waiting. A WM_QUIT is turned back into the flag and
// draining stops, so an enclosing loop still gets it.
void PumpWaiting() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      return;
    }
    ProcessMessage(msg);
  }
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc) {
  if (hwnd && !Find(hwnd)) return 0;
  auto& timers = Sys().timers;
  // A thread timer ignores the id it was given. It takes one more than the largest thread-timer
  // id; with ids 1 and 4 in use it gets 5.
  if (!hwnd) {  // a thread timer gets an id of its own
    UINT_PTR next = 1;
    for (const auto& t : timers)
      if (!t.hwnd && t.id >= next) next = t.id + 1;
    id = next;
  }
  // An interval of 0 counts as 1 ms. Setting the same window and id again re-arms the existing
  // timer instead of adding one.
  const uint64_t due = detail::NowMs() + std::max<UINT>(ms, 1);
  for (auto& t : timers)
    if (t.hwnd == hwnd && t.id == id) {
      t.period = std::max<UINT>(ms, 1), t.due = due, t.proc = proc;
      return id ? id : 1;
    }
  timers.push_back({hwnd, id, std::max<UINT>(ms, 1), due, proc});
  return id ? id : 1;
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
  return std::erase_if(Sys().timers, [&](const detail::Timer& t) { return t.hwnd == hwnd && t.id == id; }) > 0;
}

// The answer is -1 with no timers, which means wait without limit, and 0 when a timer is overdue.
// A timer due at 1200 with the clock at 1150 gives 50.
int64_t NextTimerIn() {
  const auto& timers = Sys().timers;
  if (timers.empty()) return -1;
  uint64_t due = UINT64_MAX;
  for (const auto& t : timers) due = std::min(due, t.due);
  const uint64_t now = detail::NowMs();
  return due <= now ? 0 : int64_t(due - now);
}

// The names of nested loops stack up so that a deadlock can say which loops were open.
LoopScope::LoopScope(std::string name) { Sys().loops.push_back(std::move(name)); }
LoopScope::~LoopScope() {
  if (!Sys().loops.empty()) Sys().loops.pop_back();
}
std::vector<std::string> OpenLoops() { return Sys().loops; }

void SetMessageFilter(MessageFilter filter) { Sys().filter = filter; }
void SetIdleHook(IdleHook hook) { Sys().idleHook = hook; }

// The answer is false only with no sources and no timer, which WaitForWork treats as a deadlock. A
// timeout of -1 passed to poll blocks until a source is ready.
bool WaitDefault(int64_t timeoutMs) {
  auto& s = Sys();
  Clock& clock = *currentClock;
  if (!s.sources.empty()) {
    std::vector<pollfd> fds;
    for (const auto& src : s.sources) fds.push_back({src.fd, src.events, 0});
    // With a virtual clock a timer is no reason to block: look, then jump.
    const int wait = clock.IsVirtual() && timeoutMs >= 0 ? 0 : int(std::min<int64_t>(timeoutMs, INT32_MAX));
    const int n = poll(fds.data(), fds.size(), wait);
    if (n > 0) {
      // One ready source a wait (rule 4): the one after the source served
      // last, in the order they were added, so each has its turn and the
      // loop's messages, paints and the display's input come between turns.
      const detail::WaitSource* next = nullptr;
      short found = 0;
      for (size_t i = 0; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        const detail::WaitSource& src = s.sources[i];
        // The first ready source added after the one served last is picked; if there is none, the
        // first ready source is. With ready tokens 2, 5 and 7 and the last one served 5, token 7
        // is picked; with the last one served 7, token 2 is picked.
        if (!next || (next->token <= s.lastSource && src.token > s.lastSource)) {
          next = &src;
          found = fds[i].revents;
        }
        if (next->token > s.lastSource) break;
      }
      s.lastSource = next->token;
      // The callback is copied because it may add or remove sources, which moves the vector's
      // elements under next.
      auto callback = next->ready;
      callback(found);
      return true;
    }
    // With the real clock, a poll that timed out means the timer is due. With a virtual clock the
    // code falls through and jumps the clock instead.
    if (!clock.IsVirtual()) return true;
  }
  if (timeoutMs < 0) return !s.sources.empty();
  // Jumping the virtual clock by the timeout makes the next timer due at once, without sleeping.
  if (clock.IsVirtual()) clock.AdvanceTo(clock.Now() + uint64_t(timeoutMs));
  else std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
  return true;
}

namespace {

// Hands the backend what changed on the composed screen.
void PresentScreen() {
  // The screen is composed on each call, but only the bounding box of the dirty region is handed
  // to the backend.
  auto& s = Sys();
  if (!currentBackend) return;
  const Bitmap& screen = ComposeScreen();
  if (!s.screenDirty.Empty()) {
    currentBackend->Present(screen, s.screenDirty.Box());
    s.screenDirty = Region();
  }
}

}  // namespace

void ShowAndTakeInput() {
  // The static time is shared by every caller, so screen output and input polling happen at most
  // once per 50 ms.
  constexpr auto kEvery = std::chrono::milliseconds(50);
  static std::chrono::steady_clock::time_point last{};
  const auto now = std::chrono::steady_clock::now();
  if (!currentBackend || now - last < kEvery) return;
  last = now;
  PresentScreen();
  currentBackend->Poll();
}

void WaitForWork() {
  if (HasWork()) return;
  auto& s = Sys();
  PresentScreen();
  // By index: a hook may add or remove hooks.
  for (size_t i = 0; i < s.waitHooks.size(); ++i) {
    // The callable is copied before it runs, because the hook may change the list it lives in.
    const auto run = s.waitHooks[i].run;
    run();
  }
  const int64_t timeout = NextTimerIn();
  const bool more = currentBackend ? currentBackend->Wait(timeout) : WaitDefault(timeout);
  // A deadlock lists the open loops from outermost to innermost, for example "RunModal A >
  // RunModal B".
  if (more) return;
  std::string names;
  for (const std::string& loop : s.loops) names += (names.empty() ? "" : " > ") + loop;
  throw UiDeadlock("nothing can happen any more; open loops: " + (names.empty() ? std::string("none") : names));
}

// The answer is false both when it had to wait, with nothing taken, and on WM_QUIT. The quit is
// put back as a flag so that enclosing loops end too.
bool NextLoopMessage(MSG& msg, bool& quit) {
  quit = false;
  if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    WaitForWork();
    return false;
  }
  if (msg.message != WM_QUIT) return true;
  PostQuitMessage(int(msg.wParam));
  quit = true;
  return false;
}

// The answer is -1 for an unknown window or on WM_QUIT. Pop cuts the list back to this loop's
// level, so it also drops any inner levels left behind. Notices go out only when the outermost
// loop ends.
int RunModal(HWND window, ModalFilter filter) {
  auto& s = Sys();
  if (!Find(window)) return -1;
  s.modals.push_back({window});
  const size_t level = s.modals.size() - 1;
  std::string name = "RunModal " + GetClassName(window);
  if (const std::string title = GetWindowText(window); !title.empty()) name += " \"" + title + "\"";
  LoopScope scope(name);
  struct Pop {
    detail::System& s;
    size_t level;
    ~Pop() {
      s.modals.resize(level);
      if (level) return;
      // The last loop returned: the notices go out (rule 6).
      for (const MSG& m : std::exchange(s.modalEndNotices, {})) PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
    }
  } pop{s, level};
  // The end is looked at after every message and every wait, so an EndModal
  // from a script step or a wait source ends the loop without a message.
  while (!s.modals[level].ended) {
    MSG msg;
    bool quit = false;
    // The idle hook runs only when nothing is queued, and the end is checked again right after it
    // runs.
    if (s.idleHook && !HasWork()) {
      s.idleHook();
      if (s.modals[level].ended) break;
    }
    if (!NextLoopMessage(msg, quit)) {
      if (quit) return -1;
      continue;
    }
    if (filter && filter(window, msg)) continue;
    ProcessMessage(msg);
  }
  return s.modals[level].result;
}

// The innermost loop that has not ended is the one ended, limited to the given window if there is
// one. The answer is false when no such loop is running.
bool EndModal(int result, HWND window) {
  auto& modals = Sys().modals;
  for (auto it = modals.rbegin(); it != modals.rend(); ++it)
    if (!it->ended && (!window || it->window == window)) {
      it->ended = true;
      it->result = result;
      return true;
    }
  return false;
}

// An unknown window is ignored. With no modal loop running the message is posted at once. A notice
// with the same window, message, wParam and lParam as one already waiting is not added twice.
void PostWhenModalLoopsEnd(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& s = Sys();
  if (!Find(hwnd)) return;
  if (s.modals.empty()) {
    PostMessage(hwnd, msg, wParam, lParam);
    return;
  }
  for (const MSG& m : s.modalEndNotices)
    if (m.hwnd == hwnd && m.message == msg && m.wParam == wParam && m.lParam == lParam) return;
  MSG notice{};
  notice.hwnd = hwnd, notice.message = msg, notice.wParam = wParam, notice.lParam = lParam;
  s.modalEndNotices.push_back(notice);
}

std::vector<HWND> ModalWindows() {
  std::vector<HWND> list;
  for (const auto& m : Sys().modals)
    if (!m.ended) list.push_back(m.window);
  return list;
}

namespace {

// Wait sources and blocking wait hooks share one counter, so their tokens never collide. Tokens
// rise in the order sources are added, which is what WaitDefault's turn-taking relies on.
int AddSource(int fd, std::function<void(short)> ready, short events) {
  auto& s = Sys();
  const int token = s.nextSource++;
  s.sources.push_back({token, fd, std::move(ready), events});
  return token;
}

}  // namespace

// The readiness flags are dropped; AddWaitSourceTold passes them on.
int AddWaitSource(int fd, std::function<void()> ready) {
  return AddSource(fd, [ready = std::move(ready)](short) { ready(); }, POLLIN);
}

int AddWaitSourceTold(int fd, std::function<void(short)> ready) { return AddSource(fd, std::move(ready), POLLIN); }

int AddWriteWaitSource(int fd, std::function<void()> writable) {
  return AddSource(fd, [writable = std::move(writable)](short) { writable(); }, POLLOUT);
}

void RemoveWaitSource(int token) {
  std::erase_if(Sys().sources, [&](const detail::WaitSource& src) { return src.token == token; });
}

int AddBlockingWaitHook(std::function<void()> run) {
  auto& s = Sys();
  const int token = s.nextSource++;
  s.waitHooks.push_back({token, std::move(run)});
  return token;
}

void RemoveBlockingWaitHook(int token) {
  std::erase_if(Sys().waitHooks, [&](const detail::WaitHook& hook) { return hook.token == token; });
}

void NoteFailure() { ++Sys().failures; }

uint64_t FailuresNoted() { return Sys().failures; }

namespace {

// Boxes open that only tell; they follow the boxes' lives, not the
// window system's resets.
int tellingBoxes = 0;

}  // namespace

// The count lives outside System, so ResetWindowSystem does not touch it.
TellingBox::TellingBox() { ++tellingBoxes; }

TellingBox::~TellingBox() { --tellingBoxes; }

int TellingBoxesOpen() { return tellingBoxes; }

void SetMessageObserver(MessageObserver observer, void* context) {
  Sys().observer = observer;
  Sys().observerContext = context;
}

// The System is destroyed and rebuilt in place. Window ids, hook ids, classes, registered messages
// and the screen size carry over; windows, queues, timers, hooks, wait sources, modal loops and
// the filter and observer start empty.
void ResetWindowSystem() {
  auto& s = Sys();
  const int width = s.screenWidth, height = s.screenHeight;
  // Ids stay unique across resets; classes and registered messages stay.
  const uint32_t nextId = s.nextWindowId, nextHook = s.nextHookId;
  auto classes = std::move(s.classes);
  auto classNames = std::move(s.classNames);
  auto registered = std::move(s.registered);
  s.~System();
  new (&s) detail::System();
  s.nextWindowId = nextId;
  s.nextHookId = nextHook;
  s.classes = std::move(classes);
  s.classNames = std::move(classNames);
  s.registered = std::move(registered);
  s.screenWidth = width, s.screenHeight = height;
}

}  // namespace win
