// Colour choice controls: a combo box whose entries are colours, each shown
// as a swatch with the colour's name, and a button that asks the user for a
// colour and adds it to such a combo box.
//
// What always holds:
//   1. An entry's colour is its item data: 0x00BBGGRR, or one of the marks
//      kTransparentColor (a hatched swatch, "Durchsichtig") and kDifferentColor
//      (no swatch, "unterschiedlich", for several objects of different
//      colours). The entry texts are never shown.
//   2. An entry's text is one space and the name: the table colour's name,
//      or "benutzerdefiniert" for a colour outside the colour table. White
//      gets an outlined swatch so it stands out from the background.
//   3. Drawing an entry leaves the DC's text colour and background mode as
//      they were; the swatch is at most 40 pixels wide.
//   4. The colour button never reuses an entry: each colour the user picks
//      becomes a new entry "Test", selected. A cancelled question changes
//      nothing.
#pragma once

#include <string>

#include "platform/controls/controls.h"
#include "platform/framework/dialog.h"

namespace kxctl {

constexpr win::COLORREF kDifferentColor = 0xFE000000;

class TKxColorComboBox : public fw::TControl {
 public:
  // The caller gives an owner-drawn combo box style (CBS_OWNERDRAWFIXED).
  TKxColorComboBox(fw::TWindow* parent, int id, int x, int y, int w, int h, win::DWORD style, int textLimit = 0);
  TKxColorComboBox(fw::TWindow* parent, int resourceId, int textLimit = 0);

  void DrawItem(win::DRAWITEMSTRUCT& item) override;
  virtual void ODADrawEntire(win::DRAWITEMSTRUCT& item);
  virtual void ODAFocus(win::DRAWITEMSTRUCT& item) { ODADrawEntire(item); }
  virtual void ODASelect(win::DRAWITEMSTRUCT& item) { ODADrawEntire(item); }
  // The text an entry of this colour shows (rule 2).
  static std::string EntryText(win::COLORREF color);
};

class TKxColorBtn : public fw::TButton {
 public:
  // customColors: the caller's 16 custom colours, kept across questions;
  // null gives each question 16 black ones.
  TKxColorBtn(fw::TWindow* parent, int id, const char* text, int x, int y, int w, int h, TKxColorComboBox* combo,
              win::COLORREF* customColors, bool isDefault = false);
  TKxColorBtn(fw::TWindow* parent, int resourceId, TKxColorComboBox* combo, win::COLORREF* customColors);

  bool BNClicked() override;

 private:
  TKxColorComboBox* ColorCombo;
  win::COLORREF* CustomColors;
};

}  // namespace kxctl
