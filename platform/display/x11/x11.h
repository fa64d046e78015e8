// The X11 display: one X window shows the whole virtual screen, so the
// pixels on the display are exactly the pixels the window system composes
// (the headless screen), and X input becomes the window system's input.
//
// What always holds:
//   1. Open answers null when no display can be reached; nothing is shown
//      then and the caller stays headless. Install() makes the backend the
//      current one, registers the connection's descriptor as a wait source
//      (a blocking wait sleeps in poll, never spins) and connects the
//      clipboard text to the X CLIPBOARD selection; the destructor undoes
//      all three while it is still installed.
//   2. Present copies the changed rectangle into one image the size of the
//      X window and sends only that rectangle: through shared memory (MIT-
//      SHM) when the server offers it on this host, else as a plain image
//      request. An exposed area is sent again from the same image, so the
//      window never waits for the window system to repaint.
//   3. The X window is the screen: a window size change sets the screen
//      size and sends WM_DISPLAYCHANGE (wParam bits per pixel, lParam
//      width | height << 16) to every top-level window. Then every visible
//      overlapped top-level window with a sizing frame (the program's
//      frame; not a pop-up, not minimized) is placed to fill the new screen
//      (a maximized one on its maximized rectangle), so it follows the X
//      window as a window manager sizes it: WM_SIZE follows and the frame
//      lays out its bars and client again. Such a window newly shown fills
//      the screen once, the next time the loop waits, whatever place it
//      chose for itself: the X window stands for the whole desktop the
//      program sizes its frame against. Closing the X window
//      (WM_DELETE_WINDOW) posts WM_CLOSE to the active window, else to the
//      topmost top-level window.
//   4. Mouse buttons 1-3 are left, middle and right; buttons 4 and 5 are
//      the wheel, +120 and -120 a notch. Pointer coordinates are screen
//      coordinates as they are.
//   5. A key's virtual key comes from its unshifted symbol (keys.h); the
//      character it types comes from the input method (dead keys and compose
//      sequences give the composed character with the key that completes
//      them) as cp1252; a character cp1252 lacks is dropped, not typed as
//      "?". Alt is a key of its own, so the window system makes keys typed
//      with it system keys.
//   6. A system cursor is shown with the X cursor font's nearest glyph
//      (the arrow for any id it does not know); a cursor loaded from a
//      resource is shown as its picture in black and white (its mask the
//      picture's alpha) with its hot spot. Each X cursor is made once, and
//      showing the cursor already shown asks nothing of the display.
//   7. Clipboard text is offered as UTF8_STRING (and TARGETS) while this
//      window owns CLIPBOARD; a paste from another owner waits for its
//      answer at most kPasteTimeoutMs, handling nothing else meanwhile, and
//      is converted by selection.h.
//   8. The X window is named (WM_NAME, and _NET_WM_NAME in UTF-8) after the
//      caption of the active top-level window, "qmkrun32" while that caption
//      is empty; it keeps its name while no window is active. The name is
//      looked at whenever pixels are presented, so a changed caption or
//      another active window (both repaint) renames it.
//   9. FitFirstWindow (before Install) is for a program whose first windows
//      may be boxes shown before its frame (or a run that shows one box and
//      ends): the X window then stays unmapped until a top-level window is
//      presented, and takes the place and size on the display of the
//      topmost one shown (following it when it moves or changes size, or
//      when another box takes its turn), showing only that part of the
//      screen (pointer coordinates offset to match); the screen keeps its
//      size, so nothing else of the display is covered. Once a frame (rule
//      3) is presented, the X window becomes the whole screen at the
//      display's origin for good, and rules 2 and 3 hold from then on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/backend.h"

struct _XDisplay;  // Xlib's Display

namespace display {

class X11Backend final : public win::Backend {
 public:
  static constexpr int kPasteTimeoutMs = 1000;

  // name: an X display name, null for $DISPLAY. The window is width x height.
  static std::unique_ptr<X11Backend> Open(const char* name = nullptr, int width = 1024, int height = 768);
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;
  void Install();
  // Rule 9; called before Install.
  void FitFirstWindow();

  int ScreenWidth() const override;
  int ScreenHeight() const override;
  void Present(const win::Bitmap& screen, const win::RECT& dirty) override;
  bool Wait(int64_t timeoutMs) override;
  void Poll() override;
  void Beep() override;
  void ShowCursor(uint32_t id) override;

  // Handles every X event that has arrived, without blocking.
  void HandleEvents();
  // Whether images travel through shared memory.
  bool SharedMemory() const;
  // The X window (an XID) and the connection, for tests and tools.
  unsigned long XWindow() const;
  ::_XDisplay* XDisplay() const;

  // The clipboard text exchange (cp1252), as platform::ClipboardGetText and
  // ClipboardSetText use it while the backend is installed.
  bool GetClipboardText(std::string& text);
  bool SetClipboardText(std::string_view text);

  // The X resources, known only to x11.cpp.
  struct State;

 private:
  explicit X11Backend(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace display
