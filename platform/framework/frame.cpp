// Frame windows, menu enabling and object menus (see frame.h).
#include "platform/framework/frame.h"

#include <utility>
#include <vector>

#include "platform/win/accel.h"

namespace fw {

// Records the state in the base enabler, then greys or enables the item at position_ by position
// rather than by command id.
void TMenuItemEnabler::Enable(bool enable) {
  TCommandEnabler::Enable(enable);
  win::EnableMenuItem(menu_, win::UINT(position_), win::MF_BYPOSITION | (enable ? win::MF_ENABLED : win::MF_GRAYED));
}

// Any nonzero state checks the item and only zero clears the mark, so an indeterminate state shows
// as checked.
void TMenuItemEnabler::SetCheck(int state) {
  TCommandEnabler::SetCheck(state);
  win::CheckMenuItem(menu_, win::UINT(position_), win::MF_BYPOSITION | (state ? win::MF_CHECKED : win::MF_UNCHECKED));
}

// Walks only the top level of menu: items that open a submenu and items whose id is 0, as
// separators have, are skipped. Each remaining item gets its own enabler, so the window's
// command-enable route decides that item's grey and check state by position.
void EnableMenuItems(TWindow& window, win::HMENU menu) {
  for (int i = 0; i < win::GetMenuItemCount(menu); ++i) {
    if (win::GetSubMenu(menu, i) || win::GetMenuItemID(menu, i) == 0) continue;
    TMenuItemEnabler enabler(menu, i);
    window.RouteCommandEnable(enabler);
  }
}

// Returns false when the resource can't be loaded. With a live window the bar is shown at once;
// otherwise the menu replaces any earlier pending one, which is destroyed, and waits for
// SetupWindow.
bool TFrameWindow::AssignMenu(const platform::ResId& id) {
  const win::HMENU menu = win::LoadMenuA(id);
  if (!menu) return false;
  if (GetHandle()) {
    ShowMenu(menu);
  } else {
    win::DestroyMenu(pendingMenu_);
    pendingMenu_ = menu;
  }
  return true;
}

// The replaced bar is destroyed unless it is the same menu, so setting the current bar again
// leaves it alive.
void TFrameWindow::ShowMenu(win::HMENU menu) {
  const win::HMENU old = win::GetMenu(GetHandle());
  win::SetMenu(GetHandle(), menu);
  if (old != menu) win::DestroyMenu(old);
}

// std::exchange clears pendingMenu_ as it is handed to the window, so the frame stops holding it.
void TFrameWindow::SetupWindow() {
  // The bar first: the children are made in the client area it leaves, and
  // a child's set-up may give the frame another bar.
  if (pendingMenu_) ShowMenu(std::exchange(pendingMenu_, win::HMENU()));
  TWindow::SetupWindow();
}

// The accelerator table sees each message first; true means it became a command and must not be
// dispatched again. Without HAccel nothing is intercepted.
bool TFrameWindow::PreProcessMsg(win::MSG& msg) {
  return HAccel && win::TranslateAcceleratorA(GetHandle(), HAccel, &msg);
}

// If the resource can't be loaded the popup stays empty but exists, and the destructor still
// destroys it.
TObjectMenu::TObjectMenu(TWindow* owner, const platform::ResId& id) : owner_(owner), menu_(win::CreatePopupMenu()) {
  std::vector<platform::ObjectMenuEntry> entries;
  if (!platform::LoadObjectMenu(id, entries)) return;
  for (const platform::ObjectMenuEntry& e : entries) {
    if (e.separator) win::AppendMenuA(menu_, win::MF_SEPARATOR, 0, nullptr);
    else win::AppendMenuA(menu_, win::MF_STRING, e.command, e.text.c_str());
  }
}

TObjectMenu::~TObjectMenu() { win::DestroyMenu(menu_); }

// x and y are client coordinates of the owner, moved to screen by its client origin: origin
// (100,50) and x=10, y=20 place the menu at (110,70). The owner's client area in screen terms goes
// in as the exclude rectangle; false when that area can't be read.
bool TObjectMenu::Track(int16_t x, int16_t y) {
  const HWND owner = owner_ ? owner_->GetHandle() : HWND();
  win::RECT client;
  if (!win::GetClientRect(owner, &client)) return false;
  const win::POINT origin = win::ClientOrigin(owner);
  const win::RECT exclude{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  return win::TrackPopupMenu(menu_, win::TPM_RIGHTBUTTON, origin.x + x, origin.y + y, owner, &exclude) != 0;
}

}  // namespace fw
