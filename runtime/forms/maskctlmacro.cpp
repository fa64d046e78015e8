// The macro button: dialog results and macros.
#include "runtime/forms/maskctlmacro.h"

#include <cstring>

#include "platform/controls/controls.h"
#include "platform/win/message.h"
#include "runtime/forms/maskactors.h"
#include "runtime/toolkit/kxdib.h"

namespace forms {

namespace {

constexpr int kLastDialogResult = 99;
constexpr int kMacroRole = 255;

int ButtonId(const TMaskElement* element, int id) {
  const auto* field = dynamic_cast<const TMacroField*>(element);
  return field && field->GetButtonType() != TMacroField::kMacroButton ? field->GetButtonType() : id;
}

}  // namespace

TMacroButton::TMacroButton(fw::TWindow* parent, int id, TMaskElement* element)
    : TMaskButton(parent, ButtonId(element, id), 0, 0, 0, 0, element) {
  Attr.Style = win::WS_CHILD | win::WS_VISIBLE | win::WS_GROUP | win::WS_TABSTOP;
  if (Role() == 1) Attr.Style |= win::BS_DEFPUSHBUTTON;
}

int TMacroButton::Role() const {
  const auto* field = dynamic_cast<const TMacroField*>(Element);
  if (!field) return Attr.Id;
  return field->GetButtonType() != TMacroField::kMacroButton ? field->GetButtonType() : kMacroRole;
}

const kxobject::TKxDib* TMacroButton::GetImage() const {
  const auto* field = dynamic_cast<const TMacroField*>(Element);
  return field ? field->GetBitmap() : nullptr;
}

void TMacroButton::Click() {
  const auto* field = dynamic_cast<const TMacroField*>(Element);
  const int role = Role();
  if (role <= kLastDialogResult || !field) {
    // The dialog result by the element's number, whatever id the form
    // window gave the control. Posted: it may end the window, and with it
    // this button, which must first be done with its click.
    if (const win::HWND host = GetHostHandle())
      win::PostMessage(host, win::WM_COMMAND, win::WPARAM(uint32_t(role)), win::LPARAM(GetHandle().id));
    return;
  }
  const char* macro = field->GetAction().Text.CStr();
  char* copy = new char[std::strlen(macro) + 1];
  std::strcpy(copy, macro);
  win::PostMessage(GetHandle(), WM_POSTMACROTEXT, 0, win::LPARAM(copy));
}

}  // namespace forms
