// TMacroButton: the push button of a form that ends the form window with a
// dialog result or runs the element's macro.
//
// What always holds:
//   1. The control id is the element's button number, except for number 255
//      (a macro-only button), which keeps the id the caller gave; number 1
//      is the form's default button.
//   2. A click of an id up to 99 reaches the host as its command (the form
//      window's dialog results: 1 OK, 2 Cancel); a click of an id above 99
//      posts a copy of the element's macro text to the button itself
//      (WM_POSTMACROTEXT), which runs and frees it; the host sees no
//      command then.
#pragma once

#include "runtime/forms/maskctlbtn.h"

namespace forms {

class TMacroButton : public TMaskButton {
 public:
  TMacroButton(fw::TWindow* parent, int id, TMaskElement* element);

 protected:
  void Click() override;
};

}  // namespace forms
