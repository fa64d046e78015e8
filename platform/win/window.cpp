// Windows: classes, creation and destruction, the tree, data, placement and
// the special windows (see window.h).
#include "platform/win/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/settings/profile.h"
#include "platform/win/backend.h"
#include "platform/win/paint.h"
#include "platform/win/system_internal.h"

namespace win {

using detail::Find;
using detail::Sys;
using detail::Window;
using detail::System;

namespace detail {

// One System instance, built on first use, holds all the state the functions here share: the
// window map, the top-level z order, the focus, capture and active slots, and the posted messages,
// timers and modal loops.
System& Sys() {
  static System system;
  return system;
}

// A null handle, or one whose window has been freed, gives nullptr. The pointer lives only until
// the window's map entry is erased, so callers look the window up again after every message they
// send.
Window* Find(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& windows = Sys().windows;
  auto it = windows.find(hwnd.id);
  return it != windows.end() ? it->second.get() : nullptr;
}

// Works like Find. A non-null handle that names no window also reads QMK_STRICT_HANDLES, and
// aborts the process when it is exactly "1". Otherwise the result is nullptr.
Window* Resolve(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w && hwnd) {  // only a stale handle pays for looking at the setting
    const char* strict = std::getenv("QMK_STRICT_HANDLES");
    if (strict && std::strcmp(strict, "1") == 0) std::abort();
  }
  return w;
}

// Climbs parent links only while the window is a child, and never follows owners. If a parent
// can't be found, the last window reached is returned.
Window& TopOf(Window& w) {
  Window* p = &w;
  while (p->IsChild()) {
    Window* up = Find(p->parent);
    if (!up) break;
    p = up;
  }
  return *p;
}

// Gives the outer rect relative to the top-level window's outer rect. A top-level window sits at
// 0,0. A child's rect is stored relative to its parent's client area, so the parent's client
// origin is added recursively. Example: the parent's client area starts at (4,23) and the child
// rect is (10,10,50,30), giving (14,33,54,53).
RECT WindowInTop(const Window& w) {
  if (!w.IsChild()) return {0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  const Window* parent = Find(w.parent);
  const RECT pc = parent ? ClientInTop(*parent) : RECT{};
  return {pc.left + w.rect.left, pc.top + w.rect.top, pc.left + w.rect.right, pc.top + w.rect.bottom};
}

// The client rect is stored relative to the window's own outer corner, so it is offset by where
// that corner lies in the top-level window.
RECT ClientInTop(const Window& w) {
  const RECT r = WindowInTop(w);
  return {r.left + w.client.left, r.top + w.client.top, r.left + w.client.right, r.top + w.client.bottom};
}

// Each ancestor's client area clips the rect. A hidden window in the child chain gives an empty
// rect. The top-level window's own visibility is not checked, because the loop stops once it
// reaches a non-child.
RECT VisibleClientInTop(const Window& w) {
  RECT r = ClientInTop(w);
  for (const Window* p = &w; p->IsChild();) {
    if (!(p->style & WS_VISIBLE)) return {};
    p = Find(p->parent);
    if (!p) break;
    r = Intersection(r, ClientInTop(*p));
  }
  return r;
}

// Clears every global reference to a handle that is about to vanish: the special-window slots,
// posted messages, timers and pending modal-end notices. Modal loops on the window are only
// flagged as ended, not removed, so a running loop can see this.
void ForgetWindow(HWND hwnd) {
  System& s = Sys();
  if (s.focus == hwnd) s.focus = nullptr;
  if (s.capture == hwnd) s.capture = nullptr;
  if (s.active == hwnd) s.active = nullptr;
  if (s.lastClickWindow == hwnd) s.lastClickWindow = nullptr;
  std::erase_if(s.posted, [&](const MSG& m) { return m.hwnd == hwnd; });
  std::erase_if(s.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
  std::erase_if(s.modalEndNotices, [&](const MSG& m) { return m.hwnd == hwnd; });
  for (Modal& m : s.modals)
    if (m.window == hwnd) m.ended = true;
}

// The rect starts as the whole window in its own coordinates, and the procedure shrinks it through
// WM_NCCALCSIZE. Example: a 100x50 window whose procedure insets it by 4,23,4,4 gets the client
// rect (4,23,96,46). The clamps keep the width and height from going negative.
void RecalcClient(Window& w) {
  RECT r{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  CallProc(w, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&r), false);
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  w.client = r;
}

}  // namespace detail

// Compares byte by byte through FoldChar, so names of different lengths never match.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldChar(uint8_t(x)) == FoldChar(uint8_t(y));
         });
}

namespace {

// The index works for both classNames and classes, since RegisterClass and UnregisterClass keep
// the two vectors parallel.
int FindClass(std::string_view name) {
  const auto& names = Sys().classNames;
  for (size_t i = 0; i < names.size(); ++i)
    if (SameName(names[i], name)) return int(i);
  return -1;
}

// Returns the z-ordered list holding the window, with the topmost at the front. That is the
// parent's children for a child, and tops for a top-level window or a child whose parent is gone.
std::vector<HWND>& Siblings(Window& w) {
  if (w.IsChild()) {
    if (Window* p = Find(w.parent)) return p->children;
  }
  return Sys().tops;
}

void Unlink(Window& w) {
  auto& list = Siblings(w);
  std::erase(list, w.Handle());
}

// True when top is owned by owner, directly or through owned windows.
bool OwnedThrough(const Window& top, HWND owner) {
  // Walks the owner chain and stops at the first owner that can't be found.
  for (const Window* w = &top; w && w->owner; w = Find(w->owner))
    if (w->owner == owner) return true;
  return false;
}

// The topmost visible, enabled window owner owns at any depth, or null: the
// box a disabled window waits for.
HWND EnabledPopupOf(HWND owner) {
  // Scans tops from the front, so the first match is the topmost.
  for (HWND top : Sys().tops)
    if (const Window* t = Find(top);
        t && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED) && OwnedThrough(*t, owner))
      return top;
  return nullptr;
}

// The innermost modal window running that is visible, enabled and not
// top itself, or null: what a disabled top-level window waits for when it
// owns no box.
HWND ModalTopOf(HWND top) {
  // Walks the modal stack from newest to oldest and reports the top-level window of each live
  // modal window.
  const auto& modals = Sys().modals;
  for (auto it = modals.rbegin(); it != modals.rend(); ++it) {
    Window* m = it->ended ? nullptr : Find(it->window);
    if (!m) continue;
    const Window& t = detail::TopOf(*m);
    if (t.Handle() != top && (t.style & WS_VISIBLE) && !(t.style & WS_DISABLED)) return t.Handle();
  }
  return nullptr;
}

// Windows a top-level window owns directly.
std::vector<HWND> OwnedBy(HWND owner) {
  // Only direct ownership counts, and only top-level windows are scanned.
  std::vector<HWND> owned;
  for (HWND top : Sys().tops)
    if (Window* w = Find(top); w && w->owner == owner) owned.push_back(top);
  return owned;
}

// The destroying flag is set before WM_DESTROY, so a DestroyWindow call made during it returns
// false. The parent hears WM_DESTROY before its children. The child list is copied because a
// handler may change it.
void SendDestroy(Window& w) {
  w.destroying = true;
  detail::CallProc(w, WM_DESTROY, 0, 0, false);
  for (HWND child : std::vector<HWND>(w.children))
    if (Window* c = Find(child)) SendDestroy(*c);
}

// Frees bottom-up: the children first, then WM_NCDESTROY, unlinking, the menus, the special-window
// references and finally the map entry, which deletes the Window. Every step looks the window up
// again because any procedure may have freed it.
void SendNcDestroyAndFree(HWND hwnd) {
  Window* w = detail::Resolve(hwnd);
  if (!w) return;
  for (HWND child : std::vector<HWND>(w->children)) SendNcDestroyAndFree(child);
  w = Find(hwnd);
  if (!w) return;
  detail::CallProc(*w, WM_NCDESTROY, 0, 0, false);
  w = Find(hwnd);
  if (!w) return;
  Unlink(*w);
  DestroyMenu(w->menu);
  DestroyMenu(w->systemMenu);
  detail::ForgetWindow(hwnd);
  Sys().windows.erase(hwnd.id);
}

// Exposes the area under the window's current rect. For a child, that rect is invalidated in the
// parent with erase. For a top-level window, the screen is told the area changed. Callers use it
// before and after changing the rect.
void InvalidateBelow(Window& w) {
  if (w.IsChild()) {
    if (Window* p = Find(w.parent)) {
      RECT r = w.rect;
      InvalidateRect(p->Handle(), &r, true);
    }
  } else {
    detail::ScreenChanged(w.rect);
  }
}

}  // namespace

namespace {

// Called by CreateWindowEx after the window is in the map and sibling list, before WM_NCCREATE.
CreateHook createHook = nullptr;

// A write to WIN.INI reaches every top-level window as WM_WININICHANGE with
// the section's name, as the settings announce it.
void BroadcastWinIniChange(const char* section) {
  // Works on a copy of tops because a handler may create or destroy windows.
  for (HWND top : std::vector<HWND>(Sys().tops))
    SendMessage(top, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(section));
}
// The static initializer registers the broadcast at startup. The bool only exists to force that
// call.
const bool winIniHooked = (platform::SetWinIniChangedHook(&BroadcastWinIniChange), true);

}  // namespace

void SetCreateHook(CreateHook hook) { createHook = hook; }

// Adds 32 to ASCII A–Z and to bytes 0xC0–0xDE other than 0xD7. Example: 'A' (65) becomes 'a' (97).
// Every other byte passes through unchanged.
uint8_t FoldChar(uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return uint8_t(c + 32);
  return c;
}

// Rejects a missing procedure, a missing or empty name, and a name already registered in any
// letter case. The struct is stored by value alongside a copy of its name.
bool RegisterClass(const WNDCLASS& wc) {
  if (!wc.lpfnWndProc || !wc.lpszClassName || !*wc.lpszClassName) return false;
  if (FindClass(wc.lpszClassName) >= 0) return false;
  Sys().classNames.emplace_back(wc.lpszClassName);
  Sys().classes.push_back(wc);
  return true;
}

// Erases the same index from both vectors to keep them parallel. Existing windows keep the class
// data copied into them at creation.
bool UnregisterClass(std::string_view name) {
  const int i = FindClass(name);
  if (i < 0) return false;
  Sys().classNames.erase(Sys().classNames.begin() + i);
  Sys().classes.erase(Sys().classes.begin() + i);
  return true;
}

// A null wc just tests whether the class exists.
bool GetClassInfo(std::string_view name, WNDCLASS* wc) {
  const int i = FindClass(name);
  if (i < 0) return false;
  if (wc) *wc = Sys().classes[size_t(i)];
  return true;
}

std::string GetClassName(HWND hwnd) {
  const Window* w = detail::Resolve(hwnd);
  return w ? w->className : std::string();
}

// Builds the Window from the class defaults, then puts it in the map and at the front of its
// sibling list before any message, so the procedure can use the handle. Then come the hook,
// WM_NCCREATE (0 aborts), the client rect, WM_CREATE (-1 aborts), WM_SIZE, WM_MOVE and the show.
// Any handler may destroy the window, hence each re-Find.
HWND CreateWindowEx(DWORD exStyle, std::string_view className, std::string_view title, DWORD style, int x, int y,
                    int width, int height, HWND parent, UINT_PTR id, void* param) {
  const int ci = FindClass(className);
  if (ci < 0) return nullptr;
  Window* parentWindow = Find(parent);
  if ((style & WS_CHILD) && !parentWindow) return nullptr;
  System& s = Sys();
  const WNDCLASS& wc = s.classes[size_t(ci)];
  auto owned = std::make_unique<Window>();
  Window& w = *owned;
  w.id = s.nextWindowId++;
  w.className = s.classNames[size_t(ci)];
  w.classStyle = wc.style;
  w.background = wc.background;
  w.classCursor = wc.hCursor;
  w.proc = wc.lpfnWndProc;
  // WS_VISIBLE is held back and applied through ShowWindow at the end, so showing and activation
  // follow WM_CREATE.
  w.style = style & ~WS_VISIBLE;
  w.exStyle = exStyle;
  // The extra bytes start zeroed. A negative cbWndExtra gives none.
  w.extra.assign(size_t(std::max(0, wc.cbWndExtra)), 0);
  w.text = std::string(title);
  // CW_USEDEFAULT in x also resets y. In width it sets both sizes to half the screen, for example
  // 320x240 on a 640x480 screen.
  if (x == CW_USEDEFAULT) x = 0, y = 0;
  if (width == CW_USEDEFAULT) width = s.screenWidth / 2, height = s.screenHeight / 2;
  w.rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
  // A child records its parent and control id. A non-child given a parent is owned by that
  // window's top-level window, not by the window itself.
  if (style & WS_CHILD) {
    w.parent = parent;
    w.ctrlId = id;
  } else if (parentWindow) {
    w.owner = detail::TopOf(*parentWindow).Handle();
  }
  const HWND hwnd = w.Handle();
  s.windows.emplace(w.id, std::move(owned));
  auto& siblings = Siblings(w);
  siblings.insert(siblings.begin(), hwnd);
  // Only top-level windows get their own 32-bit surface, at least 1x1.
  if (!w.IsChild()) w.surface = Bitmap::Create(std::max(1, width), std::max(1, height), 32);

  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hMenu = id;
  cs.hwndParent = parent;
  cs.x = x, cs.y = y, cs.cx = width, cs.cy = height;
  cs.style = style;
  // The string_views need not end in a nul, so copies that outlive every message supply the C
  // strings in cs.
  const std::string titleCopy(title), classCopy(className);
  cs.lpszName = titleCopy.c_str();
  cs.lpszClass = classCopy.c_str();
  cs.dwExStyle = exStyle;
  // Destroys the half-made window if it still exists, and yields a null handle.
  const auto fail = [&] {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    return HWND();
  };
  if (createHook) createHook(hwnd);
  if (!Find(hwnd)) return nullptr;
  if (!detail::CallProc(*Find(hwnd), WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs), false)) return fail();
  Window* live = Find(hwnd);
  if (!live) return nullptr;
  // Computed after WM_NCCREATE, so WM_NCCALCSIZE sees whatever state that handler set up.
  detail::RecalcClient(*live);
  if (!Find(hwnd) || detail::CallProc(*Find(hwnd), WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), false) == -1)
    return fail();
  live = Find(hwnd);
  if (!live) return nullptr;
  // MAKELPARAM keeps only the low 16 bits of each size, as with WM_MOVE below.
  SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
              MAKELPARAM(uint16_t(live->client.right - live->client.left),
                         uint16_t(live->client.bottom - live->client.top)));
  if (!Find(hwnd)) return nullptr;
  SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(uint16_t(x), uint16_t(y)));
  if (Find(hwnd) && (style & WS_VISIBLE)) ShowWindow(hwnd, SW_SHOW);
  return Find(hwnd) ? hwnd : HWND();
}

namespace {

// Shows or hides the window; a window hidden on its way out takes the focus
// with it (DestroyWindow clears it), any other hands it to its parent.
bool ChangeVisibility(HWND hwnd, int command, bool destroying);

// Whether h is the window or one of its descendants (never for no window).
bool WithinWindow(HWND hwnd, HWND h) { return h && (h == hwnd || IsChild(hwnd, h)); }

}  // namespace

// Destroys owned windows first, then hides with destroying set, so the focus is not handed to the
// parent. Next it drops capture and focus held inside, sends WM_DESTROY top-down and frees
// bottom-up. If the window was active, activation moves to its owner if still alive, else to the
// topmost visible enabled window.
bool DestroyWindow(HWND hwnd) {
  Window* w = detail::Resolve(hwnd);
  // A window already being destroyed returns false, which makes a call from inside its own
  // WM_DESTROY harmless.
  if (!w || w->destroying) return false;
  if (!w->IsChild())
    for (HWND owned : OwnedBy(hwnd)) DestroyWindow(owned);
  w = Find(hwnd);
  if (!w) return false;
  if (w->style & WS_VISIBLE) ChangeVisibility(hwnd, SW_HIDE, true);
  w = Find(hwnd);
  if (!w) return false;
  System& s = Sys();
  // The special windows leave with the window and its descendants.
  if (WithinWindow(hwnd, s.capture)) ReleaseCapture();
  if (WithinWindow(hwnd, s.focus)) s.focus = nullptr;
  const bool wasActive = s.active == hwnd;
  const HWND ownerOfDead = w->owner;
  SendDestroy(*w);
  SendNcDestroyAndFree(hwnd);
  if (wasActive) {
    s.active = nullptr;
    // The owner is taken even when hidden or disabled. SetActiveWindow redirects a disabled one to
    // its box.
    HWND next = IsWindow(ownerOfDead) ? ownerOfDead : HWND();
    for (HWND top : s.tops) {
      Window* t = Find(top);
      if (!next && t && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED)) next = top;
    }
    if (next) SetActiveWindow(next);
  }
  return true;
}

// Uses the map directly, so a stale handle never triggers the strict-handle abort.
bool IsWindow(HWND hwnd) {
  if (!hwnd) return false;
  return Sys().windows.count(hwnd.id) != 0;
}

// Gives the parent for a child and the owner for a top-level window.
HWND GetParent(HWND hwnd) {
  const Window* w = detail::Resolve(hwnd);
  if (!w) return nullptr;
  return w->IsChild() ? w->parent : w->owner;
}

HWND GetOwner(HWND hwnd) {
  const Window* w = detail::Resolve(hwnd);
  return w ? w->owner : HWND();
}

HWND GetTopLevel(HWND hwnd) {
  Window* w = detail::Resolve(hwnd);
  return w ? detail::TopOf(*w).Handle() : HWND();
}

// Follows only the parent chain of child windows. Owned windows are not children, and a window is
// not its own child.
bool IsChild(HWND parent, HWND hwnd) {
  for (Window* w = Find(hwnd); w && w->IsChild();) {
    if (w->parent == parent) return true;
    w = Find(w->parent);
  }
  return false;
}

// A null parent gives a copy of tops in z order.
std::vector<HWND> GetChildren(HWND parent) {
  if (!parent) return Sys().tops;
  const Window* w = Find(parent);
  return w ? w->children : std::vector<HWND>();
}

// Searches direct children only and returns the first match in z order.
HWND GetDlgItem(HWND parent, int id) {
  const Window* w = Find(parent);
  if (!w) return nullptr;
  for (HWND child : w->children)
    if (const Window* c = Find(child); c && c->ctrlId == UINT_PTR(id)) return child;
  return nullptr;
}

// A top-level window gives 0, even though ctrlId may hold a value.
int GetDlgCtrlID(HWND hwnd) {
  const Window* w = detail::Resolve(hwnd);
  return w && w->IsChild() ? int(w->ctrlId) : 0;
}

namespace {

// Converts the screen point into hwnd's client coordinates. Inside the client area, it descends
// into the first visible child whose rect holds the point, which is the topmost. A point on the
// frame, or where no child stands, returns hwnd. Disabled children are still hit.
HWND DeepestAt(HWND hwnd, POINT screen) {
  Window* w = detail::Resolve(hwnd);
  const POINT origin = ClientOrigin(hwnd);
  const POINT p{screen.x - origin.x, screen.y - origin.y};
  if (p.x >= 0 && p.y >= 0 && p.x < w->client.right - w->client.left && p.y < w->client.bottom - w->client.top)
    for (HWND child : w->children) {
      const Window* c = Find(child);
      if (c && (c->style & WS_VISIBLE) && p.x >= c->rect.left && p.x < c->rect.right && p.y >= c->rect.top &&
          p.y < c->rect.bottom)
        return DeepestAt(child, screen);
    }
  return hwnd;
}

}  // namespace

// A top-level rect is already in screen coordinates. The first visible one holding the point, in z
// order, wins.
HWND WindowFromPoint(POINT screen) {
  for (HWND top : Sys().tops) {
    const Window* t = Find(top);
    if (t && (t->style & WS_VISIBLE) && screen.x >= t->rect.left && screen.x < t->rect.right &&
        screen.y >= t->rect.top && screen.y < t->rect.bottom)
      return DeepestAt(top, screen);
  }
  return nullptr;
}

// Named indices come first. Any other index is a byte offset into the extra bytes, and all
// sizeof(intptr_t) bytes must fit. Example: with 16 extra bytes and an 8-byte intptr_t, index 8
// reads the last slot, while 9 gives 0. memcpy avoids any alignment requirement.
intptr_t GetWindowLongPtr(HWND hwnd, int index) {
  const Window* w = detail::Resolve(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<intptr_t>(w->proc);
    case GWLP_ID: return intptr_t(w->ctrlId);
    case GWL_STYLE: return intptr_t(w->style);
    case GWL_EXSTYLE: return intptr_t(w->exStyle);
    case GWLP_USERDATA: return w->userData;
  }
  if (index < 0 || size_t(index) + sizeof(intptr_t) > w->extra.size()) return 0;
  intptr_t v;
  std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

// The old value is read first, then overwritten. A zero window procedure keeps the current one but
// still returns it. Style writes are plain stores, with no message, redraw or client
// recalculation. An out-of-range offset writes nothing and returns 0.
intptr_t SetWindowLongPtr(HWND hwnd, int index, intptr_t value) {
  Window* w = detail::Resolve(hwnd);
  if (!w) return 0;
  const intptr_t old = GetWindowLongPtr(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC:
      if (value) w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_ID: w->ctrlId = UINT_PTR(value); return old;
    case GWL_STYLE: w->style = DWORD(value); return old;
    case GWL_EXSTYLE: w->exStyle = DWORD(value); return old;
    case GWLP_USERDATA: w->userData = value; return old;
  }
  if (index < 0 || size_t(index) + sizeof(intptr_t) > w->extra.size()) return 0;
  std::memcpy(w->extra.data() + index, &value, sizeof value);
  return old;
}

void* GetWindowObject(HWND hwnd) {
  const Window* w = detail::Resolve(hwnd);
  return w ? w->object : nullptr;
}

// Uses Find, so a stale handle is ignored without the strict-handle abort.
void SetWindowObject(HWND hwnd, void* object) {
  if (Window* w = Find(hwnd)) w->object = object;
}

// Keys match in any letter case, and an existing key has its value replaced rather than
// duplicated.
bool SetProp(HWND hwnd, std::string_view name, intptr_t value) {
  Window* w = detail::Resolve(hwnd);
  if (!w) return false;
  for (auto& [key, v] : w->props)
    if (SameName(key, name)) return v = value, true;
  w->props.emplace_back(std::string(name), value);
  return true;
}

intptr_t GetProp(HWND hwnd, std::string_view name) {
  const Window* w = detail::Resolve(hwnd);
  if (!w) return 0;
  for (const auto& [key, v] : w->props)
    if (SameName(key, name)) return v;
  return 0;
}

// Returns the removed value, or 0 when the key is absent. A stored 0 looks the same.
intptr_t RemoveProp(HWND hwnd, std::string_view name) {
  Window* w = detail::Resolve(hwnd);
  if (!w) return 0;
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (SameName(it->first, name)) {
      const intptr_t v = it->second;
      w->props.erase(it);
      return v;
    }
  return 0;
}

// The copy supplies the terminating nul that WM_SETTEXT needs. The result is whatever the
// procedure returns, turned into a bool.
bool SetWindowText(HWND hwnd, std::string_view text) {
  const std::string copy(text);
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str())) != 0;
}

// The first byte is cleared, so the buffer reads empty if the procedure writes nothing. size
// includes room for the nul.
int GetWindowText(HWND hwnd, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  return int(SendMessage(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer)));
}

// Asks for the length, lets the procedure fill n+1 bytes, then trims to the count it reports.
// Example: "Hello" gives 5, a 6-byte buffer and a 5-character result.
std::string GetWindowText(HWND hwnd) {
  const int n = GetWindowTextLength(hwnd);
  std::string text(size_t(n) + 1, '\0');
  text.resize(size_t(GetWindowText(hwnd, text.data(), n + 1)));
  return text;
}

int GetWindowTextLength(HWND hwnd) { return int(SendMessage(hwnd, WM_GETTEXTLENGTH)); }

// Returns screen coordinates. For a child, the parent's client origin is added, and it comes
// recursively through ClientOrigin and GetWindowRect.
bool GetWindowRect(HWND hwnd, RECT* rect) {
  const Window* w = detail::Resolve(hwnd);
  if (!w || !rect) return false;
  POINT o{w->rect.left, w->rect.top};
  if (w->IsChild()) {
    const POINT po = ClientOrigin(w->parent);
    o = {po.x + o.x, po.y + o.y};
  }
  *rect = {o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
  return true;
}

// The client rect is reported with its origin at 0,0.
bool GetClientRect(HWND hwnd, RECT* rect) {
  const Window* w = detail::Resolve(hwnd);
  if (!w || !rect) return false;
  *rect = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return true;
}

// Gives the screen position of the client area's top-left corner, or 0,0 for an unknown window.
POINT ClientOrigin(HWND hwnd) {
  RECT r;
  const Window* w = Find(hwnd);
  if (!w || !GetWindowRect(hwnd, &r)) return {};
  return {r.left + w->client.left, r.top + w->client.top};
}

bool ClientToScreen(HWND hwnd, POINT* p) {
  if (!Find(hwnd) || !p) return false;
  const POINT o = ClientOrigin(hwnd);
  p->x += o.x, p->y += o.y;
  return true;
}

bool ScreenToClient(HWND hwnd, POINT* p) {
  if (!Find(hwnd) || !p) return false;
  const POINT o = ClientOrigin(hwnd);
  p->x -= o.x, p->y -= o.y;
  return true;
}

// Show and hide flags are split off into a recursive call, then ShowWindow runs with SW_SHOWNA (no
// activation) or SW_HIDE. The old area is invalidated before the rect changes and the new one
// after. WM_MOVE precedes WM_SIZE. A z-order change alone only repaints.
bool SetWindowPos(HWND hwnd, HWND after, int x, int y, int width, int height, UINT flags) {
  // Showing or hiding comes after the move, as one call.
  if (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) {
    if (!SetWindowPos(hwnd, after, x, y, width, height, flags & ~(SWP_SHOWWINDOW | SWP_HIDEWINDOW))) return false;
    ShowWindow(hwnd, flags & SWP_SHOWWINDOW ? SW_SHOWNA : SW_HIDE);
    return IsWindow(hwnd);
  }
  Window* w = detail::Resolve(hwnd);
  if (!w) return false;
  RECT r = w->rect;
  // A move keeps the current size.
  if (!(flags & SWP_NOMOVE)) r = {x, y, x + r.right - r.left, y + r.bottom - r.top};
  // A resize keeps the left and top edges and clamps negative sizes to zero.
  if (!(flags & SWP_NOSIZE)) r.right = r.left + std::max(0, width), r.bottom = r.top + std::max(0, height);
  // A window placed after itself keeps its place in the z order.
  if (after == hwnd) flags |= SWP_NOZORDER;
  if (!(flags & SWP_NOZORDER)) {
    auto& list = Siblings(*w);
    std::erase(list, hwnd);
    auto at = std::find(list.begin(), list.end(), after);
    // A null or unknown after puts the window at the front. Example: [A,B,C] with B placed after C
    // gives [A,C,B].
    list.insert(after && at != list.end() ? at + 1 : list.begin(), hwnd);
    // The windows a top-level window owns stay above it, in their order.
    if (!w->IsChild()) {
      std::vector<HWND> owned;
      for (HWND top : list)
        if (const Window* t = Find(top); t && OwnedThrough(*t, hwnd)) owned.push_back(top);
      if (!owned.empty()) {
        std::erase_if(list, [&](HWND h) { return std::find(owned.begin(), owned.end(), h) != owned.end(); });
        // The owned windows are reinserted just in front of hwnd, so they stay above it.
        list.insert(std::find(list.begin(), list.end(), hwnd), owned.begin(), owned.end());
      }
    }
  }
  const bool moved = r.left != w->rect.left || r.top != w->rect.top;
  const bool sized = r.right - r.left != w->rect.right - w->rect.left || r.bottom - r.top != w->rect.bottom - w->rect.top;
  if (!moved && !sized) {
    if (!(flags & SWP_NOZORDER) && (w->style & WS_VISIBLE)) InvalidateBelow(*w);
    return true;
  }
  if (w->style & WS_VISIBLE) InvalidateBelow(*w);
  w->rect = r;
  if (sized) {
    // A fresh bitmap replaces the surface, and its old contents are not kept.
    if (!w->IsChild()) w->surface = Bitmap::Create(std::max(1, r.right - r.left), std::max(1, r.bottom - r.top), 32);
    detail::RecalcClient(*w);
  }
  if (!(w = Find(hwnd))) return false;
  if (w->style & WS_VISIBLE) {
    RedrawWindow(hwnd, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    InvalidateBelow(*w);
  }
  // A child's position is relative to its parent's client area.
  if (moved) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(uint16_t(r.left), uint16_t(r.top)));
  if (sized && (w = Find(hwnd)))
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                MAKELPARAM(uint16_t(w->client.right - w->client.left), uint16_t(w->client.bottom - w->client.top)));
  return IsWindow(hwnd);
}

// The repaint flag is ignored, and the z order is left alone.
bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A null after puts the window at the front of its siblings.
bool BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

bool ShowWindow(HWND hwnd, int command) { return ChangeVisibility(hwnd, command, false); }

namespace {

// Any command other than SW_HIDE shows the window. The previous visibility is returned, and an
// unchanged state sends nothing. WM_SHOWWINDOW goes out before the style changes. The area below
// is invalidated while the window is still flagged visible.
bool ChangeVisibility(HWND hwnd, int command, bool destroying) {
  Window* w = detail::Resolve(hwnd);
  if (!w) return false;
  const bool was = (w->style & WS_VISIBLE) != 0;
  const bool show = command != SW_HIDE;
  if (was == show) return was;
  SendMessage(hwnd, WM_SHOWWINDOW, show, 0);
  if (!(w = Find(hwnd))) return was;
  if (show) {
    w->style |= WS_VISIBLE;
    RedrawWindow(hwnd, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    // Only a top-level window that is enabled is activated, and only when the command is not
    // SW_SHOWNA.
    if (!w->IsChild() && command != SW_SHOWNA && !(w->style & WS_DISABLED)) SetActiveWindow(hwnd);
  } else {
    InvalidateBelow(*w);
    w->style &= ~WS_VISIBLE;
    // The keyboard does not stay in a hidden window: a child hands it to its
    // parent, a top-level window to nobody.
    if (!destroying && WithinWindow(hwnd, Sys().focus))
      SetFocus(w->IsChild() ? w->parent : HWND());
  }
  return was;
}

}  // namespace

// The window and every ancestor in its child chain must carry WS_VISIBLE. An unknown handle gives
// false.
bool IsWindowVisible(HWND hwnd) {
  for (const Window* w = Find(hwnd); w; w = w->IsChild() ? Find(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return false;
  return Find(hwnd) != nullptr;
}

// Returns whether the window was disabled before. A call that changes nothing sends no WM_ENABLE.
// Disabling also takes the focus and capture away from it and its descendants.
bool EnableWindow(HWND hwnd, bool enable) {
  Window* w = detail::Resolve(hwnd);
  if (!w) return false;
  const bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (wasDisabled != enable) return wasDisabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    System& s = Sys();
    if (WithinWindow(hwnd, s.focus)) SetFocus(nullptr);
    if (WithinWindow(hwnd, s.capture)) ReleaseCapture();
  }
  SendMessage(hwnd, WM_ENABLE, enable, 0);
  return wasDisabled;
}

bool IsWindowEnabled(HWND hwnd) {
  const Window* w = detail::Resolve(hwnd);
  return w && !(w->style & WS_DISABLED);
}

// Activation always names a top-level window. The old one gets WM_NCACTIVATE false and
// WA_INACTIVE, and the new one is raised and gets both messages. An unknown handle, null included,
// leaves no window active.
HWND SetActiveWindow(HWND hwnd) {
  System& s = Sys();
  Window* w = Find(hwnd);
  if (w) hwnd = detail::TopOf(*w).Handle();
  // A window disabled for a box hands the activation on to the box: one it
  // owns, else the innermost modal window running (rule 2).
  if (w && (detail::TopOf(*w).style & WS_DISABLED)) {
    if (const HWND popup = EnabledPopupOf(hwnd)) hwnd = popup;
    else if (const HWND modal = ModalTopOf(hwnd)) hwnd = modal;
  }
  const HWND old = s.active;
  if (old == hwnd) return old;
  if (Find(old)) {
    SendMessage(old, WM_NCACTIVATE, false, 0);
    SendMessage(old, WM_ACTIVATE, MAKEWPARAM(uint16_t(WA_INACTIVE), 0), LPARAM(hwnd.id));
  }
  // The old window's handlers may have destroyed the new one, so it is looked up again.
  s.active = Find(hwnd) ? hwnd : HWND();
  if (s.active) {
    BringWindowToTop(hwnd);
    SendMessage(hwnd, WM_NCACTIVATE, true, 0);
    SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(uint16_t(WA_ACTIVE), 0), LPARAM(old.id));
  }
  return old;
}

HWND GetActiveWindow() { return Sys().active; }

bool SetForegroundWindow(HWND hwnd) {
  if (!Find(hwnd)) return false;
  SetActiveWindow(hwnd);
  return true;
}

// Returns the focus held before the call. An unknown non-null handle changes nothing. The slot is
// cleared before WM_KILLFOCUS, so GetFocus reads null inside that handler.
HWND SetFocus(HWND hwnd) {
  System& s = Sys();
  const HWND original = s.focus;
  if (hwnd && !Find(hwnd)) return original;
  if (hwnd == original) return original;
  // The keyboard never goes into a disabled window, nor into one inside a
  // disabled window (rule 2): keys sent there would reach nobody.
  for (Window* w = Find(hwnd); w; w = w->IsChild() ? Find(w->parent) : nullptr)
    if (w->style & WS_DISABLED) return original;
  // Activation may move the focus itself (to the window activated).
  if (hwnd && GetTopLevel(hwnd) != s.active) SetActiveWindow(hwnd);
  const HWND old = s.focus;
  // Activation may already have moved the focus here, in which case no messages are sent.
  if (old == hwnd) return original;
  // Rule 8: the top-level window the keyboard leaves remembers where it was.
  if (Window* was = Find(old); was && (!hwnd || GetTopLevel(hwnd) != GetTopLevel(old)))
    detail::TopOf(*was).lastFocus = old;
  if (Find(old)) {
    s.focus = nullptr;
    SendMessage(old, WM_KILLFOCUS, WPARAM(hwnd.id), 0);
  }
  s.focus = Find(hwnd) ? hwnd : HWND();
  if (s.focus) SendMessage(hwnd, WM_SETFOCUS, WPARAM(old.id), 0);
  return original;
}

HWND GetFocus() { return Sys().focus; }

// Returns the remembered focus while it is still a visible descendant of top, with every window up
// its chain enabled, stopping short of top. Otherwise it returns top itself.
HWND FocusToRestore(HWND top) {
  Window* w = Find(top);
  if (!w) return nullptr;
  top = detail::TopOf(*w).Handle();
  const HWND last = detail::TopOf(*w).lastFocus;
  if (!IsChild(top, last) || !IsWindowVisible(last)) return top;
  for (HWND h = last; h != top; h = GetParent(h))
    if (!IsWindowEnabled(h)) return top;
  return last;
}

// An unknown window changes nothing. The old holder hears WM_CAPTURECHANGED with the new handle,
// unless it is the same window.
HWND SetCapture(HWND hwnd) {
  System& s = Sys();
  const HWND old = s.capture;
  if (!Find(hwnd)) return old;
  s.capture = hwnd;
  if (Find(old) && old != hwnd) SendMessage(old, WM_CAPTURECHANGED, 0, LPARAM(hwnd.id));
  return old;
}

// The slot is cleared before the old holder is told, and the call returns true even when nothing
// was captured.
bool ReleaseCapture() {
  System& s = Sys();
  const HWND old = s.capture;
  s.capture = nullptr;
  if (Find(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return true;
}

HWND GetCapture() { return Sys().capture; }

// Only the screen size varies. Unknown indices give 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return Sys().screenWidth;
    case SM_CYSCREEN: return Sys().screenHeight;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CYCAPTION:
    case SM_CYMENU: return 19;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXHSCROLL:
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
  }
  return 0;
}

// Unknown indices give black.
COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION: return RGB(0, 0, 128);
    case COLOR_INACTIVECAPTION: return RGB(128, 128, 128);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(192, 192, 192);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
  }
  return RGB(0, 0, 0);
}

// Sizes below 1 become 1. Windows already placed are not moved or resized.
void SetScreenSize(int width, int height) {
  System& s = Sys();
  s.screenWidth = std::max(1, width);
  s.screenHeight = std::max(1, height);
  s.screen.reset();
}

// Gives the close box in window-relative coordinates, only for a window with both caption bits and
// a system menu. Example: thick frame (edge 4), 200 wide: side 14, right 194, box (178,6,194,20).
// The client edge's 2 pixels are taken back out.
RECT CloseBoxRect(HWND hwnd) {
  const Window* w = Find(hwnd);
  if (!w || (w->style & WS_CAPTION) != WS_CAPTION || !(w->style & WS_SYSMENU)) return {};
  int edge = NonClientInsets(w->style, w->exStyle).left;
  if (w->exStyle & WS_EX_CLIENTEDGE) edge -= 2;
  const int captionHeight = GetSystemMetrics(SM_CYCAPTION) - 1, side = captionHeight - 4;
  const int right = w->rect.right - w->rect.left - edge - 2;
  return {right - side - 2, edge + 2, right, edge + 2 + side};
}

// The frame width is chosen by priority: thick, then dialog, then border. A client edge adds 2,
// and the caption height is added to the top only when both caption bits are set. Example: a thick
// frame with a caption gives {4,23,4,4}.
RECT NonClientInsets(DWORD style, DWORD exStyle) {
  int edge = 0;
  if (style & WS_THICKFRAME) edge = GetSystemMetrics(SM_CXFRAME);
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) edge = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER) edge = 1;
  if (exStyle & WS_EX_CLIENTEDGE) edge += 2;
  const int caption = (style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
  return {edge, edge + caption, edge, edge};
}

}  // namespace win
