// TApplication (see application.h).
#include "platform/framework/application.h"

#include "platform/framework/gadgets.h"

namespace fw {

namespace {

// The innermost live application: each constructor pushes itself here and its destructor restores
// the one it replaced, so the applications nest like a stack.
TApplication* current = nullptr;

// Rule 5 inside the window system's modal loops (dialogs, a preview that
// waits for its page).
void EnableCurrentGadgets() {
  if (current && current->GetMainWindow()) EnableGadgetsUnder(*current->GetMainWindow());
}

}  // namespace

TApplication::TApplication(const char* name) : name_(name ? name : ""), previous_(current) {
  current = this;
  // The filter and the idle hook are process-wide; a nested application installs them again, and
  // only the destructor that leaves no current application removes them.
  win::SetMessageFilter(&TApplication::ProcessAppMsg);
  win::SetIdleHook(&EnableCurrentGadgets);
}

TApplication::~TApplication() {
  // The main window goes before current is restored, so Current() still answers this application
  // while that window is destroyed.
  mainWindow_.reset();
  current = previous_;
  if (!current) {
    win::SetMessageFilter(nullptr);
    win::SetIdleHook(nullptr);
  }
}

TApplication* TApplication::Current() { return current; }

void TApplication::SetMainWindow(std::unique_ptr<TWindow> window) { mainWindow_ = std::move(window); }

int TApplication::Run() {
  InitMainWindow();
  if (mainWindow_ && mainWindow_->Create()) mainWindow_->Show(win::SW_SHOW);
  return MessageLoop();
}

int TApplication::MessageLoop() {
  win::LoopScope scope("MessageLoop");
  long idle = 0;
  for (;;) {
    win::MSG msg;
    if (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
      // WM_QUIT's wParam is the exit code that Run answers.
      if (msg.message == win::WM_QUIT) return int(msg.wParam);
      win::ProcessMessage(msg);
      // Resetting the count means the next empty queue starts idle processing at 0 again, so the
      // gadget update runs once after each burst of messages.
      idle = 0;
      continue;
    }
    // A true answer asks for another idle pass before blocking; the base IdleAction always answers
    // false, so by default the loop waits right after the first pass.
    if (IdleAction(idle++)) continue;
    win::WaitForWork();
  }
}

bool TApplication::IdleAction(long idleCount) {
  // Rule 5: the tool bars follow what their commands can do now.
  if (idleCount == 0 && mainWindow_) EnableGadgetsUnder(*mainWindow_);
  return false;
}

bool TApplication::ProcessAppMsg(win::MSG& msg) {
  for (HWND h = msg.hwnd; h;) {
    if (TWindow* w = TWindow::FromHandle(h); w && w->PreProcessMsg(msg)) return true;
    // The walk ends at the first window without WS_CHILD, the top-level one, and goes no further
    // up.
    if (!(win::GetWindowLongPtr(h, win::GWL_STYLE) & win::WS_CHILD)) break;
    h = win::GetParent(h);
  }
  return false;
}

}  // namespace fw
