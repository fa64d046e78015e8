// The colour dialog: 48 basic colours, the caller's 16 custom colours, the
// chosen colour's red, green and blue, and a sample of it.
//
// What always holds:
//   1. The chosen colour starts as the request's colour with CC_RGBINIT,
//      else black. A click on a swatch makes its colour the chosen one;
//      typing red, green or blue (0-255, more counts as 255) changes it.
//   2. "&Farbe hinzufügen" puts the chosen colour into the custom swatch
//      selected last, else into the next one in turn.
//   3. OK answers the chosen colour and hands the custom colours back to the
//      caller's 16; Cancel leaves both as they were.
#include <array>
#include <string>

#include "platform/dialogs/dialogkit.h"
#include "platform/dialogs/realprovider.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace dialogs {

namespace {

// kRedId, kGreenId and kBlueId must stay consecutive, because Make creates the three edits as
// kRedId + i for i from 0 to 2.
constexpr int kBasicId = 200, kCustomId = 201, kSampleId = 202, kRedId = 210, kGreenId = 211, kBlueId = 212,
              kAddId = 220;
// All three grids (basic, custom and sample) are windows of this class, which RunColorDialog
// registers with SwatchProc.
constexpr const char* kSwatchClass = "QmkSwatches";
// Each swatch window holds a pointer to its Swatches under this property. Init sets it, and
// SwatchProc reads it on every message.
constexpr const char* kSwatchProp = "qmk.swatches";

// A grid of colours; selected is the cell clicked last (-1: none).
struct Swatches {
  std::vector<win::COLORREF> colors;
  // CellOf divides by columns, so it must not be zero.
  int columns = 8;
  int selected = -1;
};

// Each entry packs red in bits 16-23, green in 8-15 and blue in 0-7, as FromRgb unpacks them. With
// 8 columns the 48 entries lay out as 6 rows.
constexpr std::array<uint32_t, 48> kBasic = {
    0xFF8080, 0xFFFF80, 0x80FF80, 0x00FF80, 0x80FFFF, 0x0080FF, 0xFF80C0, 0xFF80FF,
    0xFF0000, 0xFFFF00, 0x80FF00, 0x00FF40, 0x00FFFF, 0x0080C0, 0x8080C0, 0xFF00FF,
    0x804040, 0xFF8040, 0x00FF00, 0x008080, 0x004080, 0x8080FF, 0x800040, 0xFF0080,
    0x800000, 0xFF8000, 0x008000, 0x008040, 0x0000FF, 0x0000A0, 0x800080, 0x8000FF,
    0x400000, 0x804000, 0x004000, 0x004040, 0x000080, 0x000040, 0x400040, 0x400080,
    0x000000, 0x808000, 0x808040, 0x808080, 0x408080, 0xC0C0C0, 0x400040, 0xFFFFFF};

// For example, 0x123456 becomes RGB(0x12, 0x34, 0x56).
win::COLORREF FromRgb(uint32_t rgb) { return win::RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)); }

// Cells get equal, whole-pixel sizes, and leftover pixels at the right and bottom stay unused.
// Example: 48 colours in 8 columns give 6 rows; a 160x84 client gives 20x14 cells, so cell 9
// (column 1, row 1) is {20, 14, 40, 28}.
win::RECT CellOf(win::HWND h, const Swatches& s, int i) {
  win::RECT r;
  win::GetClientRect(h, &r);
  // This is a rounded-up division: (48 + 7) / 8 = 6 and (16 + 7) / 8 = 2. An empty grid would give
  // 0 rows, which max raises to 1 so the division below stays valid.
  const int rows = std::max<int>(1, int(s.colors.size() + size_t(s.columns) - 1) / s.columns);
  const int w = r.right / s.columns, hgt = r.bottom / rows;
  const int x = (i % s.columns) * w, y = (i / s.columns) * hgt;
  return {x, y, x + w, y + hgt};
}

win::LRESULT SwatchProc(win::HWND h, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  // The property is unset until the dialog's Init runs. Until then a paint draws nothing and a
  // click falls through to DefWindowProc.
  auto* s = reinterpret_cast<Swatches*>(win::GetProp(h, kSwatchProp));
  if (msg == win::WM_PAINT) {
    win::PAINTSTRUCT ps;
    if (win::Dc* dc = win::BeginPaint(h, &ps); dc && s) {
      for (int i = 0; i < int(s->colors.size()); ++i) {
        const win::RECT cell = CellOf(h, *s, i);
        // The 2-pixel inset leaves room for the black selection frame, which is drawn on the full
        // cell.
        const win::RECT inner{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
        dc->FillRect(inner, win::CreateSolidBrush(s->colors[size_t(i)]));
        dc->FrameRect(inner, win::CreateSolidBrush(win::RGB(0x80, 0x80, 0x80)));
        if (i == s->selected) dc->FrameRect(cell, win::CreateSolidBrush(win::RGB(0, 0, 0)));
      }
    }
    // EndPaint runs even when nothing was drawn, so every BeginPaint is paired.
    win::EndPaint(h, &ps);
    return 0;
  }
  if (msg == win::WM_LBUTTONDOWN && s) {
    const win::POINT p{win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)};
    for (int i = 0; i < int(s->colors.size()); ++i) {
      const win::RECT cell = CellOf(h, *s, i);
      // The test is half-open, so a point on a shared border hits only one cell.
      if (p.x >= cell.left && p.x < cell.right && p.y >= cell.top && p.y < cell.bottom) {
        s->selected = i;
        win::InvalidateRect(h, nullptr, true);
        // The owner gets WM_COMMAND with this item's id and notification code 0.
        // ColorDialog::Command then reads the new selected index.
        win::SendMessage(win::GetParent(h), win::WM_COMMAND, win::MAKEWPARAM(uint16_t(win::GetDlgCtrlID(h)), 0),
                         win::LPARAM(h.id));
      }
    }
    return 0;
  }
  return win::DefWindowProc(h, msg, wParam, lParam);
}

class ColorDialog final : public kit::Dialog {
 public:
  // The request must outlive the dialog, since request_ refers to it.
  explicit ColorDialog(ChooseColorRequest& request) : request_(request) {
    for (uint32_t rgb : kBasic) basic_.colors.push_back(FromRgb(rgb));
    custom_.colors.assign(16, win::RGB(0xFF, 0xFF, 0xFF));
    // customColors, when given, must point to 16 entries. Without it the custom grid starts as 16
    // white cells.
    if (request.customColors) custom_.colors.assign(request.customColors, request.customColors + 16);
    sample_.columns = 1;
    // The sample is a one-cell grid whose only colour is the chosen colour.
    sample_.colors = {request.flags & CC_RGBINIT ? request.color : win::RGB(0, 0, 0)};
  }

  platform::DialogTemplate Make() const {
    platform::DialogTemplate t = kit::Template("Farbe", 242, 168);
    kit::Label(t, 100, "&Grundfarben:", 6, 6, 160, 9);
    kit::Custom(t, kSwatchClass, kBasicId, 6, 16, 160, 84);
    kit::Label(t, 101, "&Benutzerdefinierte Farben:", 6, 104, 160, 9);
    kit::Custom(t, kSwatchClass, kCustomId, 6, 114, 160, 28);
    const char* names[] = {"&Rot:", "Gr\xFC&n:", "Bla&u:"};
    for (int i = 0; i < 3; ++i) {
      kit::Label(t, 102 + i, names[i], 174, int16_t(18 + 16 * i), 30, 9);
      kit::Edit(t, kRedId + i, 206, int16_t(16 + 16 * i), 30, 12);
    }
    kit::Custom(t, kSwatchClass, kSampleId, 174, 66, 62, 40);
    kit::Button(t, kAddId, "&Farbe hinzuf\xFC""gen", 174, 114, 62, 14);
    kit::Button(t, win::IDOK, "OK", 130, 148, 50, 14, true);
    kit::Button(t, win::IDCANCEL, "Abbrechen", 186, 148, 50, 14);
    return t;
  }

 private:
  // Init runs at WM_INITDIALOG, when the items exist. The Swatches addresses are stored here, so
  // the dialog object must not move while its window lives.
  void Init() override {
    win::SetProp(Item(kBasicId), kSwatchProp, intptr_t(&basic_));
    win::SetProp(Item(kCustomId), kSwatchProp, intptr_t(&custom_));
    win::SetProp(Item(kSampleId), kSwatchProp, intptr_t(&sample_));
    Show(sample_.colors[0]);
  }

  // Makes color the chosen one: the fields and the sample follow.
  void Show(win::COLORREF color) {
    sample_.colors[0] = color;
    // While updating_ is set, Command ignores EN_CHANGE. Without it, the three writes could each
    // rebuild the sample from fields that are only partly updated.
    updating_ = true;
    SetText(kRedId, std::to_string(win::GetRValue(color)));
    SetText(kGreenId, std::to_string(win::GetGValue(color)));
    SetText(kBlueId, std::to_string(win::GetBValue(color)));
    updating_ = false;
    win::InvalidateRect(Item(kSampleId), nullptr, true);
  }

  // Examples: "300" gives 255, while "" or "abc" give 0 through atoi.
  int Channel(int id) const { return std::min(255, std::atoi(Text(id).c_str())); }

  bool Command(int id, int code) override {
    if (id == kBasicId || id == kCustomId) {
      // The grid's selected cell stays set after the click, so later clicks and "add colour" keep
      // seeing it.
      const Swatches& s = id == kBasicId ? basic_ : custom_;
      if (s.selected >= 0) Show(s.colors[size_t(s.selected)]);
    } else if ((id == kRedId || id == kGreenId || id == kBlueId) && code == win::EN_CHANGE) {
      if (updating_) return true;
      sample_.colors[0] = win::RGB(uint8_t(Channel(kRedId)), uint8_t(Channel(kGreenId)), uint8_t(Channel(kBlueId)));
      win::InvalidateRect(Item(kSampleId), nullptr, true);
    } else if (id == kAddId) {
      // A selected custom cell takes precedence; otherwise next_ goes round. Example: with no
      // selection and next_ at 15, slot 15 is filled and next_ becomes 0. After a fill into a
      // selected cell, next_ continues from the cell after it.
      const int slot = custom_.selected >= 0 ? custom_.selected : next_;
      custom_.colors[size_t(slot)] = sample_.colors[0];
      next_ = (slot + 1) % 16;
      win::InvalidateRect(Item(kCustomId), nullptr, true);
    } else if (id == win::IDOK) {
      request_.color = sample_.colors[0];
      // Exactly 16 colours go back, matching the 16 read in the constructor.
      if (request_.customColors) std::copy(custom_.colors.begin(), custom_.colors.end(), request_.customColors);
      End(win::IDOK);
    } else {
      // Cancel and unknown ids end up here. Dialog::Proc then ends the dialog, leaving the
      // request's colour and custom colours untouched.
      return false;
    }
    return true;
  }

  ChooseColorRequest& request_;
  Swatches basic_, custom_, sample_;
  bool updating_ = false;
  int next_ = 0;
};

}  // namespace

void RunColorDialog(ChooseColorRequest& request) {
  // Only the first call registers the class, so the first procedure and background are kept. Ask
  // sets request.answer to whether the dialog ended with OK.
  kit::RegisterItemClass(kSwatchClass, SwatchProc, win::GetSysColor(win::COLOR_BTNFACE));
  kit::Ask<ColorDialog>(request);
}

}  // namespace dialogs
