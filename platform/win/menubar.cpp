// Menu bars (see menubar.h).
#include "platform/win/menubar.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/win/mdi.h"
#include "platform/win/paint.h"
#include "platform/win/system_internal.h"
#include "platform/win/window.h"

namespace win {

using detail::Window;

namespace {

// Pixels on each side of an item's shown text, so a box is the text width plus 16.
constexpr int kItemPadding = 8;

// The text as shown: "&" marks the next character, "&&" shows one "&".
std::string Shown(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An "&" followed by another character is dropped and that character kept, so "&File" shows
    // "File" and "A&&B" shows "A&B"; a lone trailing "&" is kept.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
  }
  return out;
}

// The bar's first row in window coordinates: under the caption, inside the
// frame.
RECT BarRow(const Window& w) {
  // WS_EX_CLIENTEDGE is masked out, so the row's top and sides come from the caption and frame
  // insets only.
  const RECT in = NonClientInsets(w.style, w.exStyle & ~WS_EX_CLIENTEDGE);
  return {in.left, in.top, w.rect.right - w.rect.left - in.right, in.top + GetSystemMetrics(SM_CYMENU)};
}

// Each item's box on the bar, in window coordinates (rule 1): left to right,
// an item that would cross the right edge starts the next row unless it is
// the first of its row.
std::vector<RECT> BarItems(const Window& w, Dc& dc) {
  std::vector<RECT> boxes;
  RECT row = BarRow(w);
  const int rowHeight = row.bottom - row.top;
  // Measuring uses the menu font; the dc's former font is put back before returning.
  const LOGFONT old = dc.SelectFont(detail::MenuFont());
  int x = row.left;
  for (int i = 0; i < GetMenuItemCount(w.menu); ++i) {
    SIZE size{};
    dc.GetTextExtentPoint32(Shown(detail::MenuItemText(w.menu, i)), &size);
    const int width = size.cx + 2 * kItemPadding;
    // The x > row.left test keeps an item wider than the whole row in a row of its own instead of
    // wrapping forever. Example: a row from 0 to 200 with widths 120 and 100 puts the first at
    // 0..120, while the second would end at 220, so it drops to the next row at 0..100.
    if (x > row.left && x + width > row.right) {
      x = row.left;
      row.top += rowHeight, row.bottom += rowHeight;
    }
    boxes.push_back({x, row.top, x + width, row.bottom});
    x = boxes.back().right;
  }
  dc.SelectFont(old);
  return boxes;
}

// The rows the items take: at least one.
int BarRows(const Window& w) {
  // A screen-compatible memory dc serves only for measuring, so row counts can be found without
  // the window's dc.
  const std::unique_ptr<Dc> dc = Dc::CreateCompatible(nullptr);
  const std::vector<RECT> boxes = BarItems(w, *dc);
  if (boxes.empty()) return 1;
  // The rows are the span from the first row's top to the last box's bottom in SM_CYMENU units:
  // boxes ending one row below the first give 2.
  return (boxes.back().bottom - BarRow(w).top) / GetSystemMetrics(SM_CYMENU);
}

std::vector<RECT> BarItems(HWND hwnd) {
  const Window* w = detail::Resolve(hwnd);
  // Empty when the window has no bar (height 0) or no window dc can be had.
  if (!w || !MenuBarHeight(*w)) return {};
  Dc* dc = GetWindowDC(hwnd);
  if (!dc) return {};
  std::vector<RECT> boxes = BarItems(*w, *dc);
  ReleaseDC(hwnd, dc);
  return boxes;
}

}  // namespace

namespace detail {

void FrameChanged(HWND hwnd) {
  Window* w = detail::Resolve(hwnd);
  if (!w) return;
  // The client rectangle is recomputed before WM_SIZE, so the message carries the size the bar
  // leaves.
  detail::RecalcClient(*w);
  RedrawWindow(hwnd, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
  SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
              MAKELPARAM(uint16_t(w->client.right - w->client.left), uint16_t(w->client.bottom - w->client.top)));
}

int MenuBarHeight(const Window& w) {
  // A child never has a bar, and a null or stale menu handle gives height 0.
  return !w.IsChild() && IsMenu(w.menu) ? BarRows(w) * GetSystemMetrics(SM_CYMENU) : 0;
}

void PaintMenuBar(const Window& w, Dc& dc) {
  const int height = MenuBarHeight(w);
  if (!height) return;
  RECT bar = BarRow(w);
  // The background covers every row, not just the first.
  bar.bottom = bar.top + height;
  dc.FillRect(bar, CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
  const std::vector<RECT> boxes = BarItems(w, dc);
  const LOGFONT old = dc.SelectFont(detail::MenuFont());
  dc.SetBkMode(TRANSPARENT);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const UINT state = GetMenuState(w.menu, UINT(i), MF_BYPOSITION);
    const bool lit = int(i) == w.barHighlight;
    if (lit) dc.FillRect(boxes[i], CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT)));
    // Grayed or disabled wins over the highlight: a lit grayed item keeps gray text on the
    // highlight colour.
    dc.SetTextColor(GetSysColor(state & (MF_GRAYED | MF_DISABLED) ? COLOR_GRAYTEXT
                                : lit                           ? COLOR_HIGHLIGHTTEXT
                                                                : COLOR_BTNTEXT));
    RECT box = boxes[i];
    dc.DrawText(detail::MenuItemText(w.menu, int(i)), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  dc.SelectFont(old);
}

// p is in window coordinates, like the boxes; right and bottom edges are exclusive, and -1 means
// no item.
int MenuBarItemAt(HWND hwnd, POINT p) {
  const std::vector<RECT> boxes = BarItems(hwnd);
  for (size_t i = 0; i < boxes.size(); ++i)
    if (p.x >= boxes[i].left && p.x < boxes[i].right && p.y >= boxes[i].top && p.y < boxes[i].bottom) return int(i);
  return -1;
}

void OpenMenuBarItem(HWND hwnd, int position) {
  const HMENU bar = GetMenu(hwnd);
  const UINT state = GetMenuState(bar, UINT(position), MF_BYPOSITION);
  // A missing item (state -1) or a grayed or disabled one does nothing.
  if (state == UINT(-1) || (state & (MF_GRAYED | MF_DISABLED))) return;
  const HMENU sub = GetSubMenu(bar, position);
  if (!sub) {
    // A command item on the bar sends its command at once, with notification code 0.
    SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(uint16_t(GetMenuItemID(bar, position)), 0), 0);
    return;
  }
  detail::ShowPopup(sub, TPM_LEFTALIGN, MenuBarPopupPoint(hwnd, position), hwnd, UINT(position));
}

POINT MenuBarPopupPoint(HWND hwnd, int position) {
  const std::vector<RECT> boxes = BarItems(hwnd);
  RECT frame;
  GetWindowRect(hwnd, &frame);
  // A position outside the bar gives the window's top-left corner.
  if (position < 0 || size_t(position) >= boxes.size()) return {frame.left, frame.top};
  const RECT& item = boxes[size_t(position)];
  // Boxes are window-relative, so adding the window origin gives the screen point at the item's
  // bottom-left.
  return {frame.left + item.left, frame.top + item.bottom};
}

void HighlightMenuBarItem(HWND hwnd, int position) {
  Window* w = detail::Resolve(hwnd);
  // An unchanged highlight causes no redraw; -1 clears it.
  if (!w || w->barHighlight == position) return;
  w->barHighlight = position;
  RedrawWindow(hwnd, nullptr, RDW_FRAME);
}

int MenuBarMnemonic(HWND hwnd, uint8_t character) {
  const HMENU bar = GetMenu(hwnd);
  for (int i = 0; i < GetMenuItemCount(bar); ++i) {
    const std::string text = detail::MenuItemText(bar, i);
    // The scan stops one character early because a marker needs a following character.
    for (size_t k = 0; k + 1 < text.size(); ++k) {
      if (text[k] != '&') continue;
      if (text[k + 1] != '&' && FoldChar(uint8_t(text[k + 1])) == FoldChar(character)) return i;
      // Skipping the character after "&" keeps the second "&" of "&&" from counting as a marker;
      // the first matching item wins, compared case-folded.
      ++k;
    }
  }
  return -1;
}

}  // namespace detail

bool SetMenu(HWND hwnd, HMENU menu) {
  Window* w = detail::Resolve(hwnd);
  // A null menu removes the bar; a non-null one must exist.
  if (!w || w->IsChild() || (menu && !IsMenu(menu))) return false;
  w->menu = menu;
  // The highlight is cleared because its position referred to the old menu.
  w->barHighlight = -1;
  detail::FrameChanged(hwnd);
  return true;
}

HMENU GetSystemMenu(HWND hwnd, bool revert) {
  Window* w = detail::Resolve(hwnd);
  if (!w) return HMENU();
  // Revert destroys the menu and nulls the handle, so the block below builds a fresh one.
  if (revert) DestroyMenu(std::exchange(w->systemMenu, HMENU()));
  if (!IsMenu(w->systemMenu)) {
    static const struct {
      WPARAM command;
      const char* text;
    } kItems[] = {{SC_RESTORE, "&Wiederherstellen"}, {SC_MOVE, "Ver&schieben"}, {SC_SIZE, "&Gr\xF6\xDF" "e \xE4ndern"},
                  {SC_MINIMIZE, "Mi&nimieren"},      {SC_MAXIMIZE, "Ma&ximieren"}, {0, nullptr},
                  {SC_CLOSE, "&Schlie\xDF" "en"}};
    w->systemMenu = CreatePopupMenu();
    // An entry without text becomes a separator with command 0.
    for (const auto& item : kItems)
      AppendMenuA(w->systemMenu, item.text ? MF_STRING : MF_SEPARATOR, item.command, item.text);
  }
  return w->systemMenu;
}

HMENU GetMenu(HWND hwnd) {
  const Window* w = detail::Resolve(hwnd);
  return w && IsMenu(w->menu) ? w->menu : HMENU();
}

bool DrawMenuBar(HWND hwnd) {
  Window* w = detail::Resolve(hwnd);
  if (!w) return false;
  // Items that changed may take another number of rows (rule 1).
  RECT client{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  // The proc computes the client rectangle for the whole window; only a changed top edge, meaning
  // a different row count, needs the full frame update.
  CallProc(*w, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&client), false);
  if (client.top != w->client.top) {
    detail::FrameChanged(hwnd);
    return true;
  }
  RedrawWindow(hwnd, nullptr, RDW_FRAME);
  return true;
}

namespace {

bool AppendItems(HMENU menu, const std::vector<platform::MenuItem>& items) {
  for (const platform::MenuItem& item : items) {
    // Only the grayed and checked bits of the resource flags reach the menu.
    const UINT state = item.flags & (MF_GRAYED | MF_CHECKED);
    if (item.flags & platform::MF_POPUP) {
      const HMENU sub = CreatePopupMenu();
      // The pop-up is still unattached when either step fails, so DestroyMenu accepts it and
      // removes its items with it.
      if (!AppendItems(sub, item.items) || !AppendMenuA(menu, MF_POPUP | state, sub.id, item.text.c_str())) {
        DestroyMenu(sub);
        return false;
      }
    } else if (item.flags & platform::MF_SEPARATOR) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(menu, MF_STRING | state, item.id, item.text.c_str());
    }
  }
  return true;
}

}  // namespace

HMENU LoadMenuA(const platform::ResId& id) {
  std::vector<platform::MenuItem> items;
  if (!platform::LoadMenuTemplate(id, items)) return HMENU();
  const HMENU menu = CreateMenu();
  // Destroying the bar also destroys the pop-ups already attached to it.
  if (!AppendItems(menu, items)) {
    DestroyMenu(menu);
    return HMENU();
  }
  return menu;
}

namespace detail {

LOGFONT MenuFont() {
  LOGFONT font{};
  // A negative height asks for a character height of 11 units, per LOGFONT.
  font.lfHeight = -11;
  font.lfWeight = FW_NORMAL;
  std::strcpy(font.lfFaceName, "MS Sans Serif");
  return font;
}

std::string MenuItemText(HMENU menu, int position) {
  // The first call, with a null buffer, gives only the length.
  std::string text(size_t(GetMenuStringA(menu, UINT(position), nullptr, 0, MF_BYPOSITION)), '\0');
  // size + 1 leaves room for the terminator, so all length characters are copied.
  GetMenuStringA(menu, UINT(position), text.data(), int(text.size()) + 1, MF_BYPOSITION);
  return text;
}

}  // namespace detail

}  // namespace win
