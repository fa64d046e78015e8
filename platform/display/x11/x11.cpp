// The X11 display (see x11.h).
#include "platform/display/x11/x11.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/codepage.h"
#include "platform/display/x11/keys.h"
#include "platform/display/x11/selection.h"
#include "platform/win/cursor.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

// Xlib's macros (None, True, KeyPress, ...) come last, after our own names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace display {

struct X11Backend::State {
  Display* dpy = nullptr;
  ::Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  int width = 0, height = 0;
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool shared = false;
  XIM im = nullptr;
  XIC ic = nullptr;
  Atom protocols = 0, deleteWindow = 0, clipboard = 0, utf8 = 0, targets = 0, incr = 0, pasteProperty = 0;
  // The key an input method took and gave back composed (a keycode-0 event).
  unsigned composingVk = 0;
  bool ownsClipboard = false;
  std::string clipboardUtf8;
  int source = 0;
  bool installed = false;
  std::map<uint32_t, Cursor> cursors;  // by cursor handle id, made on first use
  uint32_t shownCursor = 0;             // the id the X window shows now
  Atom netWmName = 0;
  std::string name;  // the X window's name as last set (cp1252)
  // Rule 9: the X window shows only the first top-level window; it maps
  // once that window is presented, and its top-left corner is the screen
  // point (originX, originY).
  bool fitFirstWindow = false, mapped = false;
  int originX = 0, originY = 0, fitWidth = 0, fitHeight = 0;
  // Rule 3: the frames placed to fill the screen since they were shown.
  std::vector<win::HWND> filled;
};

namespace {

using Steady = std::chrono::steady_clock;

X11Backend* clipboardOwner = nullptr;  // the installed backend the clipboard hooks reach

bool attachFailed = false;
int CatchAttachError(Display*, XErrorEvent*) {
  attachFailed = true;
  return 0;
}

// Waits up to timeoutMs for an event of type for window, taking it from the
// queue; other events stay queued for HandleEvents.
bool WaitForEvent(Display* dpy, ::Window window, int type, XEvent& event, int timeoutMs) {
  const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (XCheckTypedWindowEvent(dpy, window, type, &event)) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    poll(&fd, 1, int(std::min<int64_t>(left, 50)));
  }
}

void DestroyImage(X11Backend::State& s) {
  if (!s.image) return;
  if (s.shared) {
    XShmDetach(s.dpy, &s.shm);
    XSync(s.dpy, False);
    shmdt(s.shm.shmaddr);
  }
  XDestroyImage(s.image);  // frees a plain image's pixels (malloc'd); a shared one has none of its own
  s.image = nullptr;
  s.shared = false;
}

// A shared-memory image when the server can attach it (it can not across
// hosts), else a plain one.
bool CreateImage(X11Backend::State& s) {
  DestroyImage(s);
  if (XShmQueryExtension(s.dpy)) {
    s.image = XShmCreateImage(s.dpy, s.visual, unsigned(s.depth), ZPixmap, nullptr, &s.shm, unsigned(s.width),
                              unsigned(s.height));
    if (s.image) {
      s.shm.shmid = shmget(IPC_PRIVATE, size_t(s.image->bytes_per_line) * size_t(s.height), IPC_CREAT | 0600);
      void* at = s.shm.shmid >= 0 ? shmat(s.shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
      if (at != reinterpret_cast<void*>(-1)) {
        s.shm.shmaddr = s.image->data = static_cast<char*>(at);
        s.shm.readOnly = False;
        attachFailed = false;
        XErrorHandler previous = XSetErrorHandler(CatchAttachError);
        XShmAttach(s.dpy, &s.shm);
        XSync(s.dpy, False);
        XSetErrorHandler(previous);
        shmctl(s.shm.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        if (!attachFailed) {
          s.shared = true;
          return true;
        }
        shmdt(at);
      } else if (s.shm.shmid >= 0) {
        shmctl(s.shm.shmid, IPC_RMID, nullptr);
      }
      s.image->data = nullptr;
      XDestroyImage(s.image);
      s.image = nullptr;
    }
  }
  s.image = XCreateImage(s.dpy, s.visual, unsigned(s.depth), ZPixmap, 0, nullptr, unsigned(s.width),
                         unsigned(s.height), 32, 0);
  if (!s.image) return false;
  s.image->data = static_cast<char*>(std::calloc(size_t(s.image->bytes_per_line) * size_t(s.height), 1));
  return s.image->data != nullptr;
}

// Sends the screen rectangle (x, y, w, h) of the image to where the X
// window shows it.
void PutImage(X11Backend::State& s, int x, int y, int w, int h) {
  if (!s.mapped) return;
  x = std::max(x, 0), y = std::max(y, 0);
  w = std::min(w, s.width - x), h = std::min(h, s.height - y);
  if (w <= 0 || h <= 0) return;
  const int toX = x - s.originX, toY = y - s.originY;
  if (s.shared) {
    XShmPutImage(s.dpy, s.window, s.gc, s.image, x, y, toX, toY, unsigned(w), unsigned(h), False);
    XSync(s.dpy, False);  // the server has read the pixels before they change again
  } else {
    XPutImage(s.dpy, s.window, s.gc, s.image, x, y, toX, toY, unsigned(w), unsigned(h));
    XFlush(s.dpy);
  }
}

// The input method, opened in a UTF-8 locale for the time it takes: the
// program's own locale stays as it is.
void OpenInputMethod(X11Backend::State& s) {
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
  if (XSupportsLocale()) {
    XSetLocaleModifiers("");
    s.im = XOpenIM(s.dpy, nullptr, nullptr, nullptr);
    if (s.im)
      s.ic = XCreateIC(s.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, s.window,
                       XNFocusWindow, s.window, nullptr);
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  if (!s.ic) return;
  long filter = 0;
  XGetICValues(s.ic, XNFilterEvents, &filter, nullptr);
  XWindowAttributes attrs;
  XGetWindowAttributes(s.dpy, s.window, &attrs);
  XSelectInput(s.dpy, s.window, attrs.your_event_mask | filter);
  XSetICFocus(s.ic);
}

// The cp1252 character a key press types, 0 for none.
uint8_t TypedCharacter(X11Backend::State& s, XKeyEvent& key) {
  char buffer[32];
  KeySym sym = 0;
  std::string typed;
  if (s.ic) {
    Status status = 0;
    const int n = Xutf8LookupString(s.ic, &key, buffer, sizeof buffer, &sym, &status);
    if (status != XLookupChars && status != XLookupBoth) return 0;
    const std::string_view utf8(buffer, size_t(n));
    // A character cp1252 lacks types nothing, with the bell: the rule a
    // field's paste follows too (platform::ClipboardTextLacking).
    if (platform::FirstLackingInCp1252(utf8)) {
      win::MessageBeep(0);
      return 0;
    }
    typed = platform::Utf8ToCp1252(utf8);
  } else {
    const int n = XLookupString(&key, buffer, sizeof buffer, &sym, nullptr);  // ISO 8859-1
    typed.assign(buffer, size_t(n));
    if (n == 1 && uint8_t(buffer[0]) >= 0x80 && uint8_t(buffer[0]) < 0xA0) return 0;
  }
  if (typed.size() != 1 || typed[0] == 0x7F) return 0;  // Delete types nothing
  return uint8_t(typed[0]);
}

void Key(unsigned vk, bool down, uint8_t character) {
  if (vk || character) win::InjectKey(vk, down, character);
}

void AnswerSelectionRequest(X11Backend::State& s, const XSelectionRequestEvent& request) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = s.dpy;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;
  const Atom property = request.property != None ? request.property : request.target;
  // Text beyond one request would need the incremental protocol: refused.
  const size_t maxBytes = size_t(XMaxRequestSize(s.dpy)) * 4 - 64;
  if (s.ownsClipboard && request.selection == s.clipboard) {
    if (request.target == s.targets) {
      const Atom offered[] = {s.targets, s.utf8};
      XChangeProperty(s.dpy, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 2);
      reply.property = property;
    } else if (request.target == s.utf8 && s.clipboardUtf8.size() <= maxBytes) {
      XChangeProperty(s.dpy, request.requestor, property, s.utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(s.clipboardUtf8.data()), int(s.clipboardUtf8.size()));
      reply.property = property;
    }
  }
  XSendEvent(s.dpy, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
  XFlush(s.dpy);
}

// Maps the X window and waits (at most 2 s) until it shows.
void Map(X11Backend::State& s) {
  XMapWindow(s.dpy, s.window);
  XEvent mapped;
  WaitForEvent(s.dpy, s.window, MapNotify, mapped, 2000);
  s.mapped = true;
}

// Where closing the X window goes: the active window's top-level window,
// else the topmost visible top-level window.
win::HWND CloseTarget() {
  if (const win::HWND active = win::GetActiveWindow()) return win::GetTopLevel(active);
  for (const win::HWND top : win::GetChildren(nullptr))
    if (win::IsWindowVisible(top)) return top;
  return nullptr;
}

// Rule 3: a program's frame is an overlapped window with a sizing frame;
// it fills the screen, maximized or not. Dialogs, boxes and pop-ups keep
// their place.
bool FillsTheScreen(win::HWND top) {
  const auto style = win::DWORD(win::GetWindowLongPtr(top, win::GWL_STYLE));
  return win::IsWindowVisible(top) && (style & win::WS_THICKFRAME) && !(style & (win::WS_POPUP | win::WS_MINIMIZE));
}

// Places a frame on the whole screen (a maximized one on its maximized
// rectangle).
void FillScreen(win::HWND top, int width, int height) {
  win::RECT place{0, 0, width, height};
  if (win::GetWindowLongPtr(top, win::GWL_STYLE) & win::WS_MAXIMIZE) {
    win::MINMAXINFO info;
    win::GetMinMaxInfo(top, &info);
    place = {info.ptMaxPosition.x, info.ptMaxPosition.y, info.ptMaxPosition.x + info.ptMaxSize.x,
             info.ptMaxPosition.y + info.ptMaxSize.y};
  }
  win::SetWindowPos(top, win::HWND(), place.left, place.top, place.right - place.left, place.bottom - place.top,
                    win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

// Rule 3 for a frame shown since the last look: it fills the screen once,
// as it would after a size change of the X window.
void FillNewFrames(X11Backend::State& s) {
  if (s.fitFirstWindow) return;
  std::erase_if(s.filled, [](win::HWND top) { return !win::IsWindow(top) || !win::IsWindowVisible(top); });
  for (const win::HWND top : win::GetChildren(nullptr))
    if (FillsTheScreen(top) && std::find(s.filled.begin(), s.filled.end(), top) == s.filled.end()) {
      s.filled.push_back(top);
      FillScreen(top, s.width, s.height);
    }
}

// Rule 9: whether a frame (rule 3) is among the top-level windows shown.
bool FrameShown() {
  const std::vector<win::HWND> tops = win::GetChildren(nullptr);
  return std::any_of(tops.begin(), tops.end(), FillsTheScreen);
}

// Rule 9: the X window leaves the place of the window it fitted and shows
// the whole screen from the display's origin, mapped. What the server said
// of the sizes it had while fitting is no size of the screen.
void ShowWholeScreen(X11Backend::State& s) {
  s.fitFirstWindow = false;
  s.originX = s.originY = 0;
  XMoveResizeWindow(s.dpy, s.window, 0, 0, unsigned(s.width), unsigned(s.height));
  if (!s.mapped) Map(s);
  XSync(s.dpy, False);
  XEvent stale;
  while (XCheckTypedWindowEvent(s.dpy, s.window, ConfigureNotify, &stale)) {
  }
}

void Resized(X11Backend::State& s, int width, int height) {
  if (s.fitFirstWindow || (width == s.width && height == s.height)) return;
  s.width = width, s.height = height;
  CreateImage(s);
  win::SetScreenSize(width, height);
  for (const win::HWND top : win::GetChildren(nullptr)) {
    win::SendMessage(top, win::WM_DISPLAYCHANGE, 32, win::MAKELPARAM(uint16_t(width), uint16_t(height)));
    if (win::IsWindow(top) && FillsTheScreen(top)) FillScreen(top, width, height);
  }
}

void HandleEvent(X11Backend::State& s, XEvent& ev) {
  // Taken before the input method looks: a key it takes comes back later
  // with keycode 0.
  const KeySym sym = ev.type == KeyPress ? XkbKeycodeToKeysym(s.dpy, KeyCode(ev.xkey.keycode), 0, 0) : NoSymbol;
  if (XFilterEvent(&ev, None)) {
    // The input method took the key: a dead key is a key of its own (no
    // character); any other key waits for the composed character.
    if (ev.type == KeyPress) {
      if (sym >= XK_dead_grave && sym <= XK_dead_greek) Key(VirtualKeyForKeysym(sym), true, 0);
      else s.composingVk = VirtualKeyForKeysym(sym);
    }
    return;
  }
  switch (ev.type) {
    case KeyPress: {
      unsigned vk = VirtualKeyForKeysym(sym);
      if (ev.xkey.keycode == 0) vk = s.composingVk, s.composingVk = 0;
      Key(vk, true, TypedCharacter(s, ev.xkey));
      break;
    }
    case KeyRelease: Key(VirtualKeyForKeysym(XkbKeycodeToKeysym(s.dpy, KeyCode(ev.xkey.keycode), 0, 0)), false, 0); break;
    case ButtonPress:
    case ButtonRelease: {
      const win::POINT pt{ev.xbutton.x + s.originX, ev.xbutton.y + s.originY};
      const bool down = ev.type == ButtonPress;
      switch (ev.xbutton.button) {
        case Button1: win::InjectMouse(pt, win::MouseButton::kLeft, down); break;
        case Button2: win::InjectMouse(pt, win::MouseButton::kMiddle, down); break;
        case Button3: win::InjectMouse(pt, win::MouseButton::kRight, down); break;
        case Button4:
        case Button5:
          if (down) win::InjectWheel(pt, ev.xbutton.button == Button4 ? 120 : -120);
          break;
      }
      break;
    }
    case MotionNotify:
      win::InjectMouse({ev.xmotion.x + s.originX, ev.xmotion.y + s.originY}, win::MouseButton::kNone, false);
      break;
    case Expose:
      PutImage(s, ev.xexpose.x + s.originX, ev.xexpose.y + s.originY, ev.xexpose.width, ev.xexpose.height);
      break;
    case ConfigureNotify: Resized(s, ev.xconfigure.width, ev.xconfigure.height); break;
    case MappingNotify: XRefreshKeyboardMapping(&ev.xmapping); break;
    case ClientMessage:
      if (ev.xclient.message_type == s.protocols && Atom(ev.xclient.data.l[0]) == s.deleteWindow)
        if (const win::HWND target = CloseTarget()) win::PostMessage(target, win::WM_CLOSE);
      break;
    case SelectionRequest: AnswerSelectionRequest(s, ev.xselectionrequest); break;
    case SelectionClear:
      if (ev.xselectionclear.selection == s.clipboard) s.ownsClipboard = false, s.clipboardUtf8.clear();
      break;
  }
}

// The cursor font's glyph for a system cursor.
unsigned CursorGlyph(uint32_t id) {
  switch (id) {
    case win::IDC_IBEAM: return XC_xterm;
    case win::IDC_WAIT:
    case win::IDC_APPSTARTING: return XC_watch;
    case win::IDC_CROSS: return XC_crosshair;
    case win::IDC_UPARROW: return XC_sb_up_arrow;
    case win::IDC_SIZENWSE: return XC_bottom_right_corner;
    case win::IDC_SIZENESW: return XC_bottom_left_corner;
    case win::IDC_SIZEWE: return XC_sb_h_double_arrow;
    case win::IDC_SIZENS: return XC_sb_v_double_arrow;
    case win::IDC_SIZEALL: return XC_fleur;
    case win::IDC_NO: return XC_X_cursor;
    case win::IDC_HAND: return XC_hand2;
  }
  return XC_left_ptr;
}

// A two-colour X cursor of a cursor picture: pixels at least half opaque
// are shown, black where the picture is dark and white elsewhere.
Cursor PictureCursor(Display* dpy, ::Window window, const win::Bitmap& picture, win::POINT hotSpot) {
  const int width = picture.Width(), height = picture.Height(), stride = (width + 7) / 8;
  std::vector<char> dark(size_t(stride) * size_t(height)), shown(dark.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = picture.Get(x, y);
      if ((pixel >> 24) < 0x80) continue;
      const size_t at = size_t(y) * size_t(stride) + size_t(x / 8);
      const char bit = char(1 << (x % 8));
      shown[at] |= bit;
      if (((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 3 * 0x80) dark[at] |= bit;
    }
  const Pixmap source = XCreateBitmapFromData(dpy, window, dark.data(), unsigned(width), unsigned(height));
  const Pixmap mask = XCreateBitmapFromData(dpy, window, shown.data(), unsigned(width), unsigned(height));
  XColor black{}, white{};
  white.red = white.green = white.blue = 0xFFFF;
  black.flags = white.flags = DoRed | DoGreen | DoBlue;
  const Cursor cursor =
      XCreatePixmapCursor(dpy, source, mask, &black, &white, unsigned(hotSpot.x), unsigned(hotSpot.y));
  XFreePixmap(dpy, source);
  XFreePixmap(dpy, mask);
  return cursor;
}

// The X window's name while no top-level window with a caption is active.
constexpr const char* kProgramName = "qmkrun32";

// Names the X window after the active top-level window's caption (rule 8).
void NameAfterActiveWindow(X11Backend::State& s) {
  const win::HWND active = win::GetActiveWindow();
  if (!active) return;
  std::string caption = win::GetWindowText(active);
  if (caption.empty()) caption = kProgramName;
  if (caption == s.name) return;
  s.name = caption;
  const std::string utf8 = platform::Cp1252ToUtf8(caption);
  XTextProperty text{};
  char* latin = caption.data();
  if (XStringListToTextProperty(&latin, 1, &text)) {
    XSetWMName(s.dpy, s.window, &text);
    XFree(text.value);
  }
  XChangeProperty(s.dpy, s.window, s.netWmName, s.utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
  XFlush(s.dpy);
}

bool HookGet(std::string& text) { return clipboardOwner && clipboardOwner->GetClipboardText(text); }
bool HookSet(std::string_view text) { return clipboardOwner && clipboardOwner->SetClipboardText(text); }

}  // namespace

std::unique_ptr<X11Backend> X11Backend::Open(const char* name, int width, int height) {
  Display* dpy = XOpenDisplay(name);
  if (!dpy) return nullptr;
  auto s = std::make_unique<State>();
  s->dpy = dpy;
  const int screen = DefaultScreen(dpy);
  s->visual = DefaultVisual(dpy, screen);
  s->depth = DefaultDepth(dpy, screen);
  // The image takes our pixels as they are: 8 bits of red, green and blue.
  if (s->visual->c_class != TrueColor || s->visual->red_mask != 0xFF0000 || s->visual->green_mask != 0xFF00 ||
      s->visual->blue_mask != 0xFF || (s->depth != 24 && s->depth != 32)) {
    XCloseDisplay(dpy);
    return nullptr;
  }
  s->width = std::max(1, width), s->height = std::max(1, height);
  XSetWindowAttributes attrs{};
  attrs.background_pixel = BlackPixel(dpy, screen);
  attrs.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask | StructureNotifyMask;
  s->window = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, unsigned(s->width), unsigned(s->height), 0,
                            s->depth, InputOutput, s->visual, CWBackPixel | CWEventMask, &attrs);
  XStoreName(dpy, s->window, kProgramName);
  s->name = kProgramName;
  s->netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
  s->protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  s->deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  s->clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  s->utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  s->targets = XInternAtom(dpy, "TARGETS", False);
  s->pasteProperty = XInternAtom(dpy, "QMK_PASTE", False);
  XSetWMProtocols(dpy, s->window, &s->deleteWindow, 1);
  s->gc = XCreateGC(dpy, s->window, 0, nullptr);
  OpenInputMethod(*s);
  if (!CreateImage(*s)) {
    XFreeGC(dpy, s->gc);
    XDestroyWindow(dpy, s->window);
    XCloseDisplay(dpy);
    return nullptr;
  }
  return std::unique_ptr<X11Backend>(new X11Backend(std::move(s)));
}

X11Backend::X11Backend(std::unique_ptr<State> state) : s_(std::move(state)) {}

X11Backend::~X11Backend() {
  if (s_->installed) {
    win::RemoveWaitSource(s_->source);
    if (clipboardOwner == this) {
      platform::SetClipboardHooks(nullptr, nullptr);
      clipboardOwner = nullptr;
    }
  }
  if (win::CurrentBackend() == this) win::SetBackend(nullptr);
  for (const auto& [id, cursor] : s_->cursors) XFreeCursor(s_->dpy, cursor);
  if (s_->ic) XDestroyIC(s_->ic);
  if (s_->im) XCloseIM(s_->im);
  DestroyImage(*s_);
  XFreeGC(s_->dpy, s_->gc);
  XDestroyWindow(s_->dpy, s_->window);
  XCloseDisplay(s_->dpy);
}

void X11Backend::Install() {
  win::SetBackend(this);
  if (s_->installed) return;
  s_->installed = true;
  s_->source = win::AddWaitSource(ConnectionNumber(s_->dpy), [this] { HandleEvents(); });
  clipboardOwner = this;
  platform::SetClipboardHooks(HookGet, HookSet);
  if (!s_->fitFirstWindow) Map(*s_);
}

void X11Backend::FitFirstWindow() { s_->fitFirstWindow = true; }

int X11Backend::ScreenWidth() const { return s_->width; }
int X11Backend::ScreenHeight() const { return s_->height; }
bool X11Backend::SharedMemory() const { return s_->shared; }
unsigned long X11Backend::XWindow() const { return s_->window; }
_XDisplay* X11Backend::XDisplay() const { return s_->dpy; }

void X11Backend::Present(const win::Bitmap& screen, const win::RECT& dirty) {
  State& s = *s_;
  int left = std::max<int>(dirty.left, 0), top = std::max<int>(dirty.top, 0);
  int right = std::min({int(dirty.right), s.width, int(screen.Width())});
  int bottom = std::min({int(dirty.bottom), s.height, int(screen.Height())});
  if (left >= right || top >= bottom) return;
  // Our pixels are 0xAARRGGBB words, the image's the same when it holds 32
  // bits a pixel in this host's byte order; otherwise Xlib converts each.
  const bool direct = s.image->bits_per_pixel == 32 &&
                      (s.image->byte_order == LSBFirst) == (std::endian::native == std::endian::little);
  for (int y = top; y < bottom; ++y) {
    const uint32_t* row = screen.Row(y) + left;
    if (direct) {
      std::memcpy(s.image->data + size_t(y) * size_t(s.image->bytes_per_line) + size_t(left) * 4, row,
                  size_t(right - left) * 4);
    } else {
      for (int x = left; x < right; ++x) XPutPixel(s.image, x, y, row[x - left] & 0xFFFFFF);
    }
  }
  if (s.fitFirstWindow && FrameShown()) {
    // Rule 9: with the frame the X window becomes the whole screen, and
    // shows all of it.
    ShowWholeScreen(s);
    left = 0, top = 0, right = s.width, bottom = s.height;
  }
  if (s.fitFirstWindow) {
    // Rule 9: the first top-level window shown gives the X window its place
    // and size, and takes it along when it moves or changes size.
    win::RECT shown{};
    for (const win::HWND window : win::GetChildren(nullptr))
      if (win::IsWindowVisible(window) && win::GetWindowRect(window, &shown)) break;
    const int w = int(shown.right - shown.left), h = int(shown.bottom - shown.top);
    if (w <= 0 || h <= 0) return;
    if (!s.mapped || shown.left != s.originX || shown.top != s.originY || w != s.fitWidth || h != s.fitHeight) {
      s.originX = int(shown.left), s.originY = int(shown.top), s.fitWidth = w, s.fitHeight = h;
      XMoveResizeWindow(s.dpy, s.window, s.originX, s.originY, unsigned(w), unsigned(h));
      if (!s.mapped) Map(s);
      left = s.originX, top = s.originY, right = s.originX + w, bottom = s.originY + h;
    }
  }
  PutImage(s, left, top, right - left, bottom - top);
  // A caption that changes, or another window that becomes active, repaints.
  NameAfterActiveWindow(s);
}

bool X11Backend::Wait(int64_t timeoutMs) {
  // Events Xlib has read already never wake a poll.
  FillNewFrames(*s_);
  if (XPending(s_->dpy)) {
    HandleEvents();
    return true;
  }
  return win::WaitDefault(timeoutMs);
}

void X11Backend::Poll() {
  FillNewFrames(*s_);
  HandleEvents();
}

void X11Backend::Beep() {
  XBell(s_->dpy, 0);
  XFlush(s_->dpy);
}

void X11Backend::ShowCursor(uint32_t id) {
  if (id == s_->shownCursor) return;
  Cursor& cursor = s_->cursors[id];
  if (!cursor) {
    win::POINT hotSpot{};
    const win::Bitmap* picture = win::CursorPicture(win::HCURSOR(id), &hotSpot);
    cursor = picture ? PictureCursor(s_->dpy, s_->window, *picture, hotSpot)
                     : XCreateFontCursor(s_->dpy, CursorGlyph(id));
  }
  s_->shownCursor = id;
  XDefineCursor(s_->dpy, s_->window, cursor);
  XFlush(s_->dpy);
}

void X11Backend::HandleEvents() {
  while (XPending(s_->dpy)) {
    XEvent ev;
    XNextEvent(s_->dpy, &ev);
    HandleEvent(*s_, ev);
  }
}

bool X11Backend::SetClipboardText(std::string_view text) {
  State& s = *s_;
  s.clipboardUtf8 = TextForSelection(text);
  XSetSelectionOwner(s.dpy, s.clipboard, s.window, CurrentTime);
  s.ownsClipboard = XGetSelectionOwner(s.dpy, s.clipboard) == s.window;
  if (!s.ownsClipboard) s.clipboardUtf8.clear();
  return s.ownsClipboard;
}

bool X11Backend::GetClipboardText(std::string& text) {
  State& s = *s_;
  if (s.ownsClipboard) {
    text = TextFromSelection(s.clipboardUtf8);
    return true;
  }
  if (XGetSelectionOwner(s.dpy, s.clipboard) == None) return false;
  XDeleteProperty(s.dpy, s.window, s.pasteProperty);
  XConvertSelection(s.dpy, s.clipboard, s.utf8, s.pasteProperty, s.window, CurrentTime);
  XFlush(s.dpy);
  XEvent ev;
  if (!WaitForEvent(s.dpy, s.window, SelectionNotify, ev, kPasteTimeoutMs) || ev.xselection.property == None)
    return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const long maxWords = 16L << 20;  // 64 MiB
  if (XGetWindowProperty(s.dpy, s.window, s.pasteProperty, 0, maxWords, True, AnyPropertyType, &type, &format,
                         &count, &after, &data) != Success)
    return false;
  // Only UTF-8 text taken whole; the incremental protocol (INCR) is not spoken.
  const bool ok = data && type == s.utf8 && format == 8 && after == 0;
  if (ok) {
    const std::string_view pasted(reinterpret_cast<const char*>(data), count);
    text = TextFromSelection(pasted);
    platform::SetClipboardTextLacking(SelectionLacksCp1252(pasted));
  }
  if (data) XFree(data);
  return ok;
}

}  // namespace display
