// The frame the menu tests work on: a visible overlapped window that notes
// every command it receives and calls the test's hook on WM_INITMENUPOPUP.
//
// What always holds:
//   1. OpenFrame starts with no command noted and no hook; TearDown drops
//      the hook before the harness tears the windows down, so no hook of
//      one test runs in the next.
//   2. The frame's class is registered once per process and kept.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/testing/ui.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

namespace menutest {

inline std::vector<win::UINT> commands;
inline std::function<void(win::HMENU)> onInitPopup;

inline win::LRESULT FrameProc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
  if (m == win::WM_COMMAND) {
    commands.push_back(win::LOWORD(w));
    return 0;
  }
  if (m == win::WM_INITMENUPOPUP && onInitPopup) onInitPopup(win::HMENU(uint32_t(w)));
  return win::DefWindowProc(h, m, w, l);
}

class MenuFrameTest : public zettest::UiTest {
 protected:
  // The frame at (20, 30) with the caption and size given, white inside.
  void OpenFrame(const char* caption, int width, int height) {
    commands.clear();
    onInitPopup = nullptr;
    if (!win::GetClassInfo("MenuTestFrame", nullptr)) {
      win::WNDCLASS wc;
      wc.lpfnWndProc = FrameProc;
      wc.background = win::RGB(255, 255, 255);
      wc.lpszClassName = "MenuTestFrame";
      ASSERT_TRUE(win::RegisterClass(wc));
    }
    frame = win::CreateWindowEx(0, "MenuTestFrame", caption, win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 20, 30,
                                width, height, nullptr, 0);
    ASSERT_NE(frame, win::HWND());
  }
  void TearDown() override {
    onInitPopup = nullptr;
    UiTest::TearDown();
  }

  win::HWND frame;
};

}  // namespace menutest
