// The menu loop and its pop-up windows (see menuloop.h).
#include "platform/win/menuloop.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/win/input.h"
#include "platform/win/menubar.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/system_internal.h"
#include "platform/win/window.h"

namespace win {

namespace {

constexpr int kSeparatorHeight = 8;
constexpr int kGutter = 20;   // room for a check mark left of the text
constexpr int kPadding = 8;   // right of the text, left of a shortcut
constexpr int kArrow = 16;    // room for a sub-menu's arrow

bool Selectable(HMENU menu, int position) {
  const UINT state = GetMenuState(menu, UINT(position), MF_BYPOSITION);
  return state != UINT(-1) && !(state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
}

// The item rows of a pop-up in its client coordinates, and the size of its client area.
struct Layout {
  std::vector<RECT> rows;
  SIZE client;
};

Layout Measure(HMENU menu) {
  const auto dc = Dc::CreateCompatible(nullptr);
  dc->SelectFont(detail::MenuFont());
  Layout layout;
  int text = 0, shortcut = 0, y = 0;
  const int height = GetSystemMetrics(SM_CYMENU);
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    const bool separator = GetMenuItemID(menu, i) == 0;
    const std::string label = detail::MenuItemText(menu, i);
    const size_t tab = label.find('\t');
    RECT box{};
    if (!separator) {
      dc->DrawText(label.substr(0, tab), &box, DT_CALCRECT | DT_SINGLELINE);
      text = std::max<int>(text, box.right);
      if (tab != std::string::npos) {
        box = {};
        dc->DrawText(label.substr(tab + 1), &box, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        shortcut = std::max<int>(shortcut, box.right);
      }
    }
    const int h = separator ? kSeparatorHeight : height;
    layout.rows.push_back({0, y, 0, y + h});
    y += h;
  }
  const int width = kGutter + text + kPadding + (shortcut ? shortcut + kPadding : 0) + kArrow;
  for (RECT& r : layout.rows) r.right = width;
  layout.client = {width, y};
  return layout;
}

// One open pop-up of the loop, with what its window was drawn from.
struct Level {
  HMENU menu;
  HWND window;
  int selected = -1;
  std::string shown;  // the items' ids, states and texts when last laid out
};

// What a pop-up shows, in one string: when it differs from the one a
// window was laid out for, the menu was changed under the open window.
std::string Shown(HMENU menu) {
  std::string shown;
  for (int i = 0; i < GetMenuItemCount(menu); ++i)
    shown += std::to_string(GetMenuItemID(menu, i)) + ' ' +
             std::to_string(GetMenuState(menu, UINT(i), MF_BYPOSITION)) + ' ' + detail::MenuItemText(menu, i) + '\n';
  return shown;
}

LRESULT PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

void RegisterPopupClass() {
  if (GetClassInfo(kPopupMenuClass, nullptr)) return;
  WNDCLASS wc;
  wc.lpfnWndProc = PopupProc;
  wc.background = GetSysColor(COLOR_BTNFACE);
  wc.lpszClassName = kPopupMenuClass;
  RegisterClass(wc);
}

// The check mark of a checked item: a tick of 7 by 7 pixels, centred in the
// gutter, in the item's text colour (drawn, not a glyph, so that every face
// shows the same mark).
void PaintCheckMark(Dc& dc, const RECT& row) {
  static constexpr const char* kTick[7] = {"......X", ".....XX", "X...XXX", "XX.XXX.", "XXXXX..", ".XXX...", "..X...."};
  const int left = row.left + (kGutter - 7) / 2, top = (row.top + row.bottom) / 2 - 3;
  const Brush ink = CreateSolidBrush(dc.Current().textColor);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x)
      if (kTick[y][x] == 'X') dc.FillRect({left + x, top + y, left + x + 1, top + y + 1}, ink);
}

// What a pop-up window shows: its menu and the highlighted item, kept by
// the loop that made it (the window's user data points at its Level).
void PaintPopup(HWND hwnd, Dc& dc) {
  const auto* level = reinterpret_cast<const Level*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!level || !IsMenu(level->menu)) return;
  const Layout layout = Measure(level->menu);
  dc.SelectFont(detail::MenuFont());
  dc.SetBkMode(TRANSPARENT);
  for (int i = 0; i < int(layout.rows.size()); ++i) {
    const RECT row = layout.rows[size_t(i)];
    const UINT state = GetMenuState(level->menu, UINT(i), MF_BYPOSITION);
    if (GetMenuItemID(level->menu, i) == 0) {
      const int y = (row.top + row.bottom) / 2 - 1;
      dc.FillRect({row.left + 1, y, row.right - 1, y + 1}, CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW)));
      dc.FillRect({row.left + 1, y + 1, row.right - 1, y + 2}, CreateSolidBrush(GetSysColor(COLOR_BTNHIGHLIGHT)));
      continue;
    }
    const bool lit = i == level->selected;
    if (lit) dc.FillRect(row, CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT)));
    dc.SetTextColor(GetSysColor(state & (MF_GRAYED | MF_DISABLED) ? COLOR_GRAYTEXT
                                : lit                           ? COLOR_HIGHLIGHTTEXT
                                                                : COLOR_BTNTEXT));
    const std::string label = detail::MenuItemText(level->menu, i);
    const size_t tab = label.find('\t');
    RECT text{row.left + kGutter, row.top, row.right - kArrow, row.bottom};
    dc.DrawText(label.substr(0, tab), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (tab != std::string::npos)
      dc.DrawText(label.substr(tab + 1), &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (state & MF_CHECKED) PaintCheckMark(dc, row);
    if (state & MF_POPUP) {
      // A small triangle pointing right.
      const int cx = row.right - kArrow / 2, cy = (row.top + row.bottom) / 2;
      for (int k = 0; k < 4; ++k)
        dc.FillRect({cx - 2 + k, cy - 3 + k, cx - 1 + k, cy + 4 - k}, CreateSolidBrush(dc.Current().textColor));
    }
  }
}

LRESULT PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    if (Dc* dc = BeginPaint(hwnd, &ps)) PaintPopup(hwnd, *dc);
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class MenuLoop {
 public:
  MenuLoop(HWND owner, UINT flags) : owner_(owner), notify_(!(flags & TPM_NONOTIFY)), popupOnly_(true) {}

  // Starts on the bar of the owner with its item highlighted.
  void StartOnBar(int item) {
    bar_ = GetMenu(owner_);
    popupOnly_ = false;
    barItem_ = item;
  }
  // Starts with a pop-up already announced and shown at screen; when it
  // hangs in the owner's bar it is that bar item's.
  void StartWithPopup(HMENU menu, POINT screen) {
    const HMENU bar = GetMenu(owner_);
    for (int i = 0; i < GetMenuItemCount(bar); ++i)
      if (GetSubMenu(bar, i) == menu) bar_ = bar, barItem_ = i;
    if (bar_) {
      popupOnly_ = false;
      detail::HighlightMenuBarItem(owner_, barItem_);
    }
    Open(menu, screen, false);
  }

  UINT Run() {
    if (notify_) SendMessage(owner_, WM_ENTERMENULOOP, popupOnly_ ? 1 : 0, 0);
    if (levels_.empty()) SelectBarItem(barItem_);
    else SelectNext(0, +1);
    pointer_ = GetCursorPos();
    // Every click comes to the loop, also one beside the menu.
    const HWND oldCapture = SetCapture(owner_);
    {
      LoopScope scope("menu loop");
      bool idle = false;
      while (!done_ && IsWindow(owner_)) {
        Revise();
        if (done_) break;
        MSG msg;
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
          // Once each time the queue runs dry the owner hears that the
          // loop waits (it shows the highlighted item's hint then).
          if (notify_ && !idle) {
            idle = true;
            SendMessage(owner_, WM_ENTERIDLE, MSGF_MENU, LPARAM(levels_.empty() ? 0 : levels_.back().window.id));
            continue;
          }
          WaitForWork();
          continue;
        }
        idle = false;
        if (msg.message == WM_QUIT) {
          PostQuitMessage(int(msg.wParam));
          break;
        }
        if (!Take(msg)) DispatchMessage(&msg);
      }
    }
    while (!levels_.empty()) CloseTop();
    if (bar_) detail::HighlightMenuBarItem(owner_, -1);
    if (oldCapture) SetCapture(oldCapture);
    else ReleaseCapture();
    if (notify_ && IsWindow(owner_)) {
      SendMessage(owner_, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
      SendMessage(owner_, WM_EXITMENULOOP, popupOnly_ ? 1 : 0, 0);
    }
    if (helpItem_ && IsWindow(owner_)) {
      HELPINFO info;
      info.iContextType = HELPINFO_MENUITEM;
      info.iCtrlId = int(helpItem_);
      info.hItemHandle = owner_;
      info.MousePos = GetCursorPos();
      SendMessage(owner_, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    }
    return command_;
  }

 private:
  bool Take(MSG& msg) {
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        // Alt leaves the loop only when released alone: Alt with a letter
        // opens that bar item's pop-up, which stays.
        if (msg.wParam != VK_MENU) altDown_ = false;
        // Only keys the loop does not take type characters (mnemonics).
        if (!Key(UINT(msg.wParam))) TranslateMessage(&msg);
        return true;
      case WM_KEYUP:
      case WM_SYSKEYUP:
        if (msg.wParam == VK_MENU && altDown_) done_ = true;
        return true;
      case WM_CHAR:
      case WM_SYSCHAR:
        Mnemonic(uint8_t(msg.wParam));
        return true;
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE:
        Hover(msg.pt);
        return true;
      case WM_LBUTTONDOWN:
      case WM_NCLBUTTONDOWN:
      case WM_RBUTTONDOWN:
        Press(msg.pt);
        return true;
      case WM_LBUTTONUP:
      case WM_NCLBUTTONUP:
      case WM_RBUTTONUP:
        Release(msg.pt);
        return true;
    }
    return false;
  }

  // The loop's own keys; false for any other key.
  bool Key(UINT vk) {
    switch (vk) {
      case VK_MENU: altDown_ = true; return true;
      case VK_ESCAPE:
        if (!levels_.empty()) {
          CloseTop();
          if (levels_.empty() && !bar_) done_ = true;
          else if (levels_.empty()) SelectBarItem(barItem_);
        } else {
          done_ = true;
        }
        return true;
      case VK_UP:
      case VK_DOWN:
        if (levels_.empty()) {
          OpenBarItem(barItem_);
        } else {
          Level& top = levels_.back();
          SelectNext(top.selected < 0 ? (vk == VK_DOWN ? 0 : -1) : top.selected + (vk == VK_DOWN ? 1 : -1),
                     vk == VK_DOWN ? 1 : -1);
        }
        return true;
      case VK_HOME:
      case VK_END:
        // The first or the last item that can be chosen.
        if (!levels_.empty())
          SelectNext(vk == VK_HOME ? 0 : GetMenuItemCount(levels_.back().menu) - 1, vk == VK_HOME ? 1 : -1);
        return true;
      case VK_LEFT:
        if (levels_.size() > 1) {
          CloseTop();
        } else if (bar_) {
          MoveOnBar(-1);
        }
        return true;
      case VK_RIGHT:
        if (!levels_.empty() && SelectedSubMenu()) {
          OpenSelected();
        } else if (bar_) {
          MoveOnBar(+1);
        }
        return true;
      case VK_RETURN:
        if (levels_.empty()) OpenBarItem(barItem_);
        else OpenSelected();
        return true;
      case VK_F1:
        helpItem_ = HelpItem();
        done_ = true;
        return true;
    }
    return false;
  }

  // Rule 10: the command F1 asks help for: the highlighted command, else
  // the first command of the highlighted sub-menu or bar item's pop-up.
  UINT HelpItem() const {
    HMENU menu = levels_.empty() ? (bar_ ? GetSubMenu(bar_, barItem_) : HMENU()) : levels_.back().menu;
    if (!levels_.empty() && levels_.back().selected >= 0) {
      const int at = levels_.back().selected;
      if (const HMENU sub = GetSubMenu(menu, at)) menu = sub;
      else if (const UINT id = GetMenuItemID(menu, at); id && id != UINT(-1)) return id;
    } else if (levels_.empty() && bar_ && !menu) {
      const UINT id = GetMenuItemID(bar_, barItem_);
      return id == UINT(-1) ? 0 : id;
    }
    return FirstCommand(menu);
  }
  static UINT FirstCommand(HMENU menu) {
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
      if (const HMENU sub = GetSubMenu(menu, i)) {
        if (const UINT id = FirstCommand(sub)) return id;
      } else if (const UINT id = GetMenuItemID(menu, i); id && id != UINT(-1)) {
        return id;
      }
    }
    return 0;
  }

  // A character: the item of the innermost level (or of the bar) with that
  // mnemonic is chosen, or its pop-up opened. When several items share it,
  // the character only moves the highlight to the next of them (after the
  // highlighted item, round the end), and Enter chooses.
  void Mnemonic(uint8_t character) {
    if (levels_.empty()) {
      const int item = detail::MenuBarMnemonic(owner_, character);
      if (item >= 0) OpenBarItem(item);
      return;
    }
    Level& top = levels_.back();
    std::vector<int> items;
    for (int i = 0; i < GetMenuItemCount(top.menu); ++i) {
      const std::string text = detail::MenuItemText(top.menu, i);
      for (size_t k = 0; k + 1 < text.size() && text[k] != '\t'; ++k) {
        if (text[k] != '&') continue;
        if (text[k + 1] != '&' && FoldChar(uint8_t(text[k + 1])) == FoldChar(character) && Selectable(top.menu, i)) {
          items.push_back(i);
          break;
        }
        ++k;
      }
    }
    if (items.empty()) return;
    if (items.size() == 1) {
      Select(levels_.size() - 1, items[0]);
      OpenSelected();
      return;
    }
    const auto next = std::upper_bound(items.begin(), items.end(), top.selected);
    Select(levels_.size() - 1, next == items.end() ? items[0] : *next);
  }

  // The level and item under a screen point; false outside every pop-up.
  bool ItemAt(POINT screen, size_t& level, int& item) const {
    for (size_t l = levels_.size(); l-- > 0;) {
      POINT p = screen;
      ScreenToClient(levels_[l].window, &p);
      RECT client;
      GetClientRect(levels_[l].window, &client);
      if (p.x < 0 || p.y < 0 || p.x >= client.right || p.y >= client.bottom) {
        RECT frame;
        GetWindowRect(levels_[l].window, &frame);
        if (screen.x >= frame.left && screen.y >= frame.top && screen.x < frame.right && screen.y < frame.bottom) {
          level = l, item = -1;
          return true;
        }
        continue;
      }
      const Layout layout = Measure(levels_[l].menu);
      level = l, item = -1;
      for (size_t i = 0; i < layout.rows.size(); ++i)
        if (p.y >= layout.rows[i].top && p.y < layout.rows[i].bottom) item = int(i);
      return true;
    }
    return false;
  }

  int BarItemAt(POINT screen) const {
    if (!bar_) return -1;
    RECT frame;
    GetWindowRect(owner_, &frame);
    return detail::MenuBarItemAt(owner_, {screen.x - frame.left, screen.y - frame.top});
  }

  // Only a pointer that moves takes the highlight: one resting where a
  // pop-up opened by a key appears leaves that pop-up's first item lit.
  void Hover(POINT screen) {
    if (screen.x == pointer_.x && screen.y == pointer_.y) return;
    pointer_ = screen;
    size_t level;
    int item;
    if (ItemAt(screen, level, item) && item >= 0 && Selectable(levels_[level].menu, item) &&
        levels_[level].selected != item) {
      while (levels_.size() > level + 1) CloseTop();
      Select(level, item);
    }
  }

  void Press(POINT screen) {
    size_t level;
    int item;
    if (ItemAt(screen, level, item)) return;
    if (const int b = BarItemAt(screen); b >= 0) {
      if (b != barItem_ || levels_.empty()) OpenBarItem(b);
      return;
    }
    done_ = true;  // outside: the menu closes
  }

  void Release(POINT screen) {
    size_t level;
    int item;
    if (!ItemAt(screen, level, item) || item < 0 || !Selectable(levels_[level].menu, item)) return;
    while (levels_.size() > level + 1) CloseTop();
    Select(level, item);
    OpenSelected();
  }

  HMENU SelectedSubMenu() const {
    const Level& top = levels_.back();
    return top.selected < 0 ? HMENU() : GetSubMenu(top.menu, top.selected);
  }

  // Runs the highlighted item of the innermost level: a command ends the
  // loop, a sub-menu opens beside its item.
  void OpenSelected() {
    Level& top = levels_.back();
    if (top.selected < 0 || !Selectable(top.menu, top.selected)) return;
    if (const HMENU sub = SelectedSubMenu()) {
      const Layout layout = Measure(top.menu);
      POINT at{layout.rows[size_t(top.selected)].right, layout.rows[size_t(top.selected)].top};
      ClientToScreen(top.window, &at);
      if (Open(sub, at, true, UINT(top.selected))) SelectNext(0, +1);
      return;
    }
    command_ = GetMenuItemID(top.menu, top.selected);
    done_ = true;
  }

  // Shows the pop-up as the innermost level; false when it has no item to
  // show (rule 7).
  bool Open(HMENU menu, POINT screen, bool announce, UINT position = 0) {
    if (announce && notify_) SendMessage(owner_, WM_INITMENUPOPUP, WPARAM(menu.id), MAKELPARAM(uint16_t(position), 0));
    if (!IsMenu(menu) || GetMenuItemCount(menu) <= 0) return false;
    RegisterPopupClass();
    const Layout layout = Measure(menu);
    const RECT in = NonClientInsets(WS_POPUP | WS_BORDER, 0);
    levels_.push_back({menu, HWND(), -1, Shown(menu)});
    const HWND window = CreateWindowEx(WS_EX_TOPMOST, kPopupMenuClass, "", WS_POPUP | WS_BORDER, screen.x, screen.y,
                                       layout.client.cx + in.left + in.right, layout.client.cy + in.top + in.bottom,
                                       owner_, 0);
    levels_.back().window = window;
    Rebind();
    ShowWindow(window, SW_SHOWNA);
    return true;
  }

  void CloseTop() {
    DestroyWindow(levels_.back().window);
    levels_.pop_back();
  }

  // The vector may have moved the levels: each window finds its own again.
  void Rebind() {
    for (Level& l : levels_) SetWindowLongPtr(l.window, GWLP_USERDATA, reinterpret_cast<intptr_t>(&l));
  }

  void Select(size_t level, int item) {
    Level& l = levels_[level];
    l.selected = item;
    InvalidateRect(l.window, nullptr, true);
    if (!notify_) return;
    const UINT state = GetMenuState(l.menu, UINT(item), MF_BYPOSITION);
    const UINT id = GetSubMenu(l.menu, item) ? UINT(item) : GetMenuItemID(l.menu, item);
    SendMessage(owner_, WM_MENUSELECT, MAKEWPARAM(uint16_t(id), uint16_t((state & 0xFF) | MF_HILITE)),
                LPARAM(l.menu.id));
  }

  // From item on in direction step, the first selectable item of the
  // innermost level (or of the level given), wrapping.
  void SelectNext(int item, int step) { SelectNext(levels_.size() - 1, item, step); }
  void SelectNext(size_t level, int item, int step) {
    const HMENU menu = levels_[level].menu;
    const int n = GetMenuItemCount(menu);
    for (int k = 0; k < n; ++k) {
      const int i = ((item + step * k) % n + n) % n;
      if (Selectable(menu, i)) {
        Select(level, i);
        return;
      }
    }
  }

  // Whatever the loop dispatched (a handler, a timer, a request from
  // another program) may have changed the menus under the open windows;
  // what the user sees and what the keys act on follow them:
  //   - a new bar on the owner: the loop moves onto it, at the same bar
  //     item, with that item's pop-up open again when one was open (none:
  //     the loop ends);
  //   - a pop-up destroyed or left empty closes, with the levels above it;
  //   - a pop-up whose highlighted item went away, or can no longer be
  //     chosen, highlights its first enabled item (the sub-menus opened
  //     from the old item close);
  //   - a pop-up whose items changed is drawn anew, in its new size.
  void Revise() {
    if (bar_ && GetMenu(owner_) != bar_) {
      FollowNewBar();
      return;
    }
    for (size_t l = 0; l < levels_.size(); ++l) {
      Level& level = levels_[l];
      if (!IsMenu(level.menu) || GetMenuItemCount(level.menu) <= 0) {
        while (levels_.size() > l) CloseTop();
        if (!bar_) done_ = true;
        return;
      }
      if (std::string shown = Shown(level.menu); shown != level.shown) {
        level.shown = std::move(shown);
        const Layout layout = Measure(level.menu);
        const RECT in = NonClientInsets(WS_POPUP | WS_BORDER, 0);
        SetWindowPos(level.window, HWND(), 0, 0, layout.client.cx + in.left + in.right,
                     layout.client.cy + in.top + in.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(level.window, nullptr, true);
      }
      const bool opened = l + 1 < levels_.size();
      if (!Selectable(level.menu, level.selected) ||
          (opened && GetSubMenu(level.menu, level.selected) != levels_[l + 1].menu)) {
        while (levels_.size() > l + 1) CloseTop();
        level.selected = -1;
        SelectNext(l, 0, +1);
        return;
      }
    }
  }

  void FollowNewBar() {
    const bool open = !levels_.empty();
    while (!levels_.empty()) CloseTop();
    bar_ = GetMenu(owner_);
    if (!bar_ || barItem_ < 0 || barItem_ >= GetMenuItemCount(bar_)) {
      done_ = true;
      return;
    }
    if (open && GetSubMenu(bar_, barItem_)) OpenBarItem(barItem_);
    else SelectBarItem(barItem_);
  }

  void SelectBarItem(int item) {
    barItem_ = item;
    if (bar_) detail::HighlightMenuBarItem(owner_, item);
    if (!notify_ || !bar_) return;
    const UINT state = GetMenuState(bar_, UINT(item), MF_BYPOSITION);
    const UINT id = GetSubMenu(bar_, item) ? UINT(item) : GetMenuItemID(bar_, item);
    SendMessage(owner_, WM_MENUSELECT, MAKEWPARAM(uint16_t(id), uint16_t((state & 0xFF) | MF_HILITE)),
                LPARAM(bar_.id));
  }

  // The bar item's pop-up opens (a command item on the bar is chosen).
  void OpenBarItem(int item) {
    if (!bar_ || item < 0) return;
    while (!levels_.empty()) CloseTop();
    SelectBarItem(item);
    const UINT state = GetMenuState(bar_, UINT(item), MF_BYPOSITION);
    if (state == UINT(-1) || (state & (MF_GRAYED | MF_DISABLED))) return;
    const HMENU sub = GetSubMenu(bar_, item);
    if (!sub) {
      command_ = GetMenuItemID(bar_, item);
      done_ = true;
      return;
    }
    if (Open(sub, detail::MenuBarPopupPoint(owner_, item), true, UINT(item))) SelectNext(0, +1);
  }

  // Left or Right on the bar: the neighbouring item, with its pop-up open
  // when one was open.
  void MoveOnBar(int step) {
    const int n = GetMenuItemCount(bar_);
    if (n <= 0) return;
    const int next = ((barItem_ + step) % n + n) % n;
    if (levels_.empty()) SelectBarItem(next);
    else OpenBarItem(next);
  }

  HWND owner_;
  bool notify_;
  bool popupOnly_;
  HMENU bar_;
  int barItem_ = -1;
  std::vector<Level> levels_;
  bool done_ = false;
  bool altDown_ = false;
  UINT command_ = 0;
  UINT helpItem_ = 0;  // F1 asked help for this command (rule 10)
  POINT pointer_{};  // where the pointer was last seen
};

}  // namespace

UINT RunPopupMenuLoop(HMENU menu, UINT flags, POINT screen, HWND owner) {
  if (!IsMenu(menu) || !IsWindow(owner)) return 0;
  MenuLoop loop(owner, flags);
  loop.StartWithPopup(menu, screen);
  return loop.Run();
}

bool EnterMenuBarMode(HWND top) {
  if (!IsWindow(top) || !GetMenu(top) || GetMenuItemCount(GetMenu(top)) <= 0) return false;
  MenuLoop loop(top, 0);
  loop.StartOnBar(0);
  if (const UINT command = loop.Run(); command && IsWindow(top))
    SendMessage(top, WM_COMMAND, MAKEWPARAM(uint16_t(command), 0), 0);
  return true;
}

}  // namespace win
