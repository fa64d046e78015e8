// The decorated frame with document windows (see decorated.h).
#include "platform/framework/decorated.h"

#include <algorithm>

namespace fw {

namespace {

// Rule 2.
int WantedHeight(TWindow& decoration) {
  // The gadget-window test comes first, so only windows that are not gadget windows fall back to
  // Attr.H.
  if (auto* bar = dynamic_cast<TGadgetWindow*>(&decoration))
    return bar->GadgetCount() ? bar->GetDesiredSize().cy : 0;
  return decoration.Attr.H;
}

}  // namespace

TDecoratedMDIFrame::TDecoratedMDIFrame(const char* title, bool trackMenuSelection)
    : TMDIFrame(title), TrackMenuSelection(trackMenuSelection) {}

void TDecoratedMDIFrame::Insert(TWindow& decoration, TLocation location) {
  // Erasing before appending keeps one entry per window, so Layout never places the same window
  // twice.
  std::erase_if(decorations_, [&](const Docked& d) { return d.window == &decoration; });
  decorations_.push_back({&decoration, location});
  // Without a frame window nothing is created here and Layout returns at once; SetupWindow lays
  // everything out later.
  if (GetHandle() && !decoration.GetHandle()) decoration.Create();
  Layout();
}

void TDecoratedMDIFrame::Layout() {
  if (!GetHandle()) return;
  win::RECT area;
  win::GetClientRect(GetHandle(), &area);
  int top = area.top, bottom = area.bottom;
  for (const Docked& d : decorations_) {
    if (!d.window->GetHandle()) continue;
    // Example: a client 300 high with a 40-high top bar and a 20-high bottom bar gives top 0 to 40
    // and bottom 300 to 280, so the client gets y 40, height 240. A bar asking for 500 with 100
    // left gets 100, and the ones after it get 0.
    const int h = std::clamp(WantedHeight(*d.window), 0, std::max(0, bottom - top));
    // Bottom decorations are placed upward from the current bottom edge, so the first bottom one
    // inserted sits lowest.
    const int y = d.location == kTop ? top : bottom - h;
    win::MoveWindow(d.window->GetHandle(), area.left, y, area.right - area.left, h);
    if (auto* bar = dynamic_cast<TGadgetWindow*>(d.window)) bar->LayoutSession();
    (d.location == kTop ? top : bottom) += d.location == kTop ? h : -h;
  }
  // The client takes the band between the stacks, with its height floored at 0.
  if (const TMDIClient* client = GetClientWindow(); client && client->GetHandle())
    win::MoveWindow(client->GetHandle(), area.left, top, area.right - area.left, std::max(0, bottom - top));
}

void TDecoratedMDIFrame::SetupWindow() {
  TMDIFrame::SetupWindow();
  // Layout comes after the base setup, when the frame has its handle.
  Layout();
}

bool TDecoratedMDIFrame::Find(TEventInfo& e) {
  static const TResponseTable table{OnWm<win::WM_SIZE, &TDecoratedMDIFrame::EvSize>(),
                                    OnWm<win::WM_MENUSELECT, &TDecoratedMDIFrame::EvMenuSelect>(),
                                    OnWm<win::WM_ENTERIDLE, &TDecoratedMDIFrame::EvEnterIdle>()};
  return table.Search(e) || TMDIFrame::Find(e);
}

void TDecoratedMDIFrame::EvSize(UINT, win::SIZE) { Layout(); }

LRESULT TDecoratedMDIFrame::EvMenuSelect(WPARAM wParam, LPARAM lParam) {
  if (!TrackMenuSelection) return DefaultProcessing();
  const UINT flags = win::HIWORD(wParam);
  // This is the menu-closing notification: flags 0xFFFF with no menu handle.
  if (flags == 0xFFFF && lParam == 0) {
    MenuItemId = 0;
    if (hintShown_) ShowHint("");
    // Both ids are back at 0, so the next idle call writes nothing until a new item is
    // highlighted.
    hintShown_ = 0;
  } else if (flags & (win::MF_POPUP | win::MF_SEPARATOR | kMenuSelectSysMenu)) {
    MenuItemId = 0;
  } else {
    MenuItemId = win::LOWORD(wParam);
  }
  // With tracking on, WM_MENUSELECT is answered here without default processing.
  return 0;
}

LRESULT TDecoratedMDIFrame::EvEnterIdle(WPARAM wParam, LPARAM) {
  // Comparing with hintShown_ makes the bar change only when the highlighted item changes, not on
  // every idle message of the menu loop.
  if (TrackMenuSelection && wParam == win::MSGF_MENU && MenuItemId != hintShown_) {
    ShowHint(MenuItemId ? GetHintText(MenuItemId, kHintStatusLine).c_str() : "");
    hintShown_ = MenuItemId;
  }
  return DefaultProcessing();
}

// The kind is ignored, so status-line and tool-tip hints are the same string.
std::string TDecoratedMDIFrame::GetHintText(int id, int) const { return CommandHint(id); }

TMessageBar* TDecoratedMDIFrame::HintBar() const {
  for (const Docked& d : decorations_)
    if (auto* bar = dynamic_cast<TMessageBar*>(d.window); bar && d.location == kBottom) return bar;
  return nullptr;
}

void TDecoratedMDIFrame::ShowHint(const char* text) {
  if (TMessageBar* bar = HintBar()) bar->SetText(text);
}

}  // namespace fw
