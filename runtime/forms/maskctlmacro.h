// TMacroButton: the push button of a form that ends the form window with a
// dialog result or runs the element's macro.
//
// What always holds:
//   1. The control id is the element's button number, except for number 255
//      (a macro-only button), which keeps the id the caller gave (a form
//      window gives its own); number 1 is the form's default button.
//   2. The button's role is its element's number, never its control id (a
//      form window numbers its controls from 301 on): a click of a number
//      up to 99 reaches the host as that command, posted (the form window's
//      dialog results: 1 OK, 2 Cancel, which may end the window and the
//      button with it); a click of a macro-only button (255, or a
//      number above 99) posts a copy of the element's macro text to the
//      button itself (WM_POSTMACROTEXT), which runs and frees it; the host
//      sees no command then. A button without a macro element clicks with
//      its control id.
//   3. The button shows its element's picture beside its caption.
#pragma once

#include "runtime/forms/maskctlbtn.h"

namespace forms {

class TMacroButton : public TMaskButton {
 public:
  TMacroButton(fw::TWindow* parent, int id, TMaskElement* element);

 protected:
  void Click() override;
  // The element's button picture.
  const kxobject::TKxDib* GetImage() const override;

 private:
  // The element's number (255 for a macro-only button); the control id
  // without a macro element.
  int Role() const;
};

}  // namespace forms
