// Colour choice controls (see kxcolor.h).
#include "runtime/toolkit/kxcolor.h"

#include <algorithm>
#include <array>

#include "platform/dialogs/provider.h"
#include "platform/fonts/drawtext.h"
#include "platform/resources/resources.h"
#include "runtime/toolkit/kxfont.h"

namespace kxctl {

namespace {

// Resource ids of the two entry names that do not come from the colour table: the one for a colour
// outside the table and the one for the kDifferentColor mark.
constexpr uint32_t kCustomName = 54543, kDifferentName = 54544;
constexpr int kSwatchMax = 40;
constexpr win::UINT kEntryFormat = 0x124;  // DT_SINGLELINE | DT_VCENTER | DT_NOCLIP

// Answers the resource string, or an empty string when the load reports no characters. Longer
// strings are cut to what fits in the 256-byte buffer.
std::string Resource(uint32_t id) {
  char buffer[256];
  return platform::LoadStringResource(id, buffer, sizeof buffer) > 0 ? buffer : "";
}

}  // namespace

// The text limit is accepted and not used, here or in the resource constructor.
TKxColorComboBox::TKxColorComboBox(fw::TWindow* parent, int id, int x, int y, int w, int h, win::DWORD style, int)
    : fw::TControl(parent, id, "", x, y, w, h, win::kComboBoxClass, style) {}

TKxColorComboBox::TKxColorComboBox(fw::TWindow* parent, int resourceId, int)
    : fw::TControl(parent, resourceId, win::kComboBoxClass) {}

// The transparent mark takes the name of colour index -1 and the kDifferentColor mark takes its
// resource string. Otherwise ColorToIndex answering less than -1 means the colour is outside the
// table and gets the custom name; any other index takes the table's name.
std::string TKxColorComboBox::EntryText(win::COLORREF color) {
  if (color == kxfont::kTransparentColor) return std::string(" ") + kxfont::GetColorName(-1);
  if (color == kDifferentColor) return " " + Resource(kDifferentName);
  const int index = kxfont::ColorToIndex(color);
  return " " + (index < -1 ? Resource(kCustomName) : std::string(kxfont::GetColorName(index)));
}

// A full draw wins over the select and focus actions. Both of those redraw the whole entry by
// default, so selection changes repaint highlight, swatch and text together.
void TKxColorComboBox::DrawItem(win::DRAWITEMSTRUCT& item) {
  if (item.itemAction & win::ODA_DRAWENTIRE) ODADrawEntire(item);
  else if (item.itemAction & win::ODA_SELECT) ODASelect(item);
  else if (item.itemAction & win::ODA_FOCUS) ODAFocus(item);
}

void TKxColorComboBox::ODADrawEntire(win::DRAWITEMSTRUCT& item) {
  // With no DC there is nothing to draw on. An item id of all ones is what the system sends for an
  // empty list.
  if (!item.hDC || item.itemID == win::UINT(-1)) return;
  win::Dc& dc = *item.hDC;
  const bool selected = item.itemState & win::ODS_SELECTED;
  const win::COLORREF color = win::COLORREF(item.itemData);
  dc.FillRect(item.rcItem, win::CreateSolidBrush(win::GetSysColor(selected ? win::COLOR_HIGHLIGHT : win::COLOR_WINDOW)));
  // The swatch is inset 2 pixels from the item and capped at kSwatchMax wide. For an item from 0
  // to 200 it runs from 2 to 42, and the text starts at 47.
  win::RECT swatch{item.rcItem.left + 2, item.rcItem.top + 2, item.rcItem.right - 2, item.rcItem.bottom - 2};
  swatch.right = std::min(swatch.right, swatch.left + kSwatchMax);
  if (color == kxfont::kTransparentColor) {
    // The hatch brush is selected only for this Rectangle call, and the previous brush is put back
    // at once.
    const win::Brush old = dc.SelectBrush(win::CreateHatchBrush(win::HS_BDIAGONAL, win::RGB(128, 128, 128)));
    dc.Rectangle(swatch.left, swatch.top, swatch.right, swatch.bottom);
    dc.SelectBrush(old);
  } else if (color != kDifferentColor) {
    dc.FillRect(swatch, win::CreateSolidBrush(color));
    const int index = kxfont::ColorToIndex(color);
    if (index >= 0 && kxfont::IndexToColor(index) == win::RGB(255, 255, 255))
      dc.Rectangle(swatch.left, swatch.top, swatch.right, swatch.bottom);
  }
  win::RECT text{swatch.right + 5, swatch.top, item.rcItem.right, swatch.bottom};
  // An unselected entry keeps the current text colour; reading it here makes the restore below
  // harmless in both cases.
  const win::COLORREF oldColor =
      selected ? dc.SetTextColor(win::GetSysColor(win::COLOR_HIGHLIGHTTEXT)) : dc.Current().textColor;
  const int oldMode = dc.SetBkMode(win::TRANSPARENT);
  dc.DrawText(EntryText(color), &text, kEntryFormat);
  dc.SetTextColor(oldColor);
  dc.SetBkMode(oldMode);
}

TKxColorBtn::TKxColorBtn(fw::TWindow* parent, int id, const char* text, int x, int y, int w, int h,
                         TKxColorComboBox* combo, win::COLORREF* customColors, bool isDefault)
    : fw::TButton(parent, id, text, x, y, w, h, isDefault), ColorCombo(combo), CustomColors(customColors) {}

TKxColorBtn::TKxColorBtn(fw::TWindow* parent, int resourceId, TKxColorComboBox* combo, win::COLORREF* customColors)
    : fw::TButton(parent, resourceId), ColorCombo(combo), CustomColors(customColors) {}

// If the combo box has a selection, the dialog starts at that entry's colour (CC_RGBINIT).
// Otherwise it starts at its own default. Every outcome, cancelled or not, reports the click as
// handled.
bool TKxColorBtn::BNClicked() {
  const win::HWND combo = ColorCombo ? ColorCombo->GetHandle() : win::HWND();
  // Used only when the caller gave no custom colours. It starts as 16 zeros and is lost after the
  // question.
  std::array<win::COLORREF, 16> fresh{};
  dialogs::ChooseColorRequest request;
  request.owner = GetParent() ? GetParent()->GetHandle() : win::HWND();
  request.customColors = CustomColors ? CustomColors : fresh.data();
  if (const win::LRESULT selection = combo ? win::SendMessage(combo, win::CB_GETCURSEL) : win::CB_ERR;
      selection != win::CB_ERR) {
    request.color = win::COLORREF(win::SendMessage(combo, win::CB_GETITEMDATA, win::WPARAM(selection)));
    request.flags = dialogs::CC_RGBINIT;
  }
  // A cancelled dialog or a missing combo box changes nothing.
  if (!dialogs::AskChooseColor(request) || !combo) return true;
  const win::LRESULT added = win::SendMessage(combo, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>("Test"));
  // CB_ADDSTRING answers a negative value on failure. In that case no item data or selection is
  // set.
  if (added < 0) return true;
  win::SendMessage(combo, win::CB_SETITEMDATA, win::WPARAM(added), win::LPARAM(request.color));
  win::SendMessage(combo, win::CB_SETCURSEL, win::WPARAM(added));
  return true;
}

}  // namespace kxctl
