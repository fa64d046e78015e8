// The macro button: dialog results and macros.
#include "runtime/forms/maskctlmacro.h"

#include <cstring>

#include "platform/controls/controls.h"
#include "platform/win/message.h"
#include "runtime/forms/maskactors.h"

namespace forms {

namespace {

constexpr int kLastDialogResult = 99;

int ButtonId(const TMaskElement* element, int id) {
  const auto* field = dynamic_cast<const TMacroField*>(element);
  return field && field->GetButtonType() != TMacroField::kMacroButton ? field->GetButtonType() : id;
}

}  // namespace

TMacroButton::TMacroButton(fw::TWindow* parent, int id, TMaskElement* element)
    : TMaskButton(parent, ButtonId(element, id), 0, 0, 0, 0, element) {
  Attr.Style = win::WS_CHILD | win::WS_VISIBLE | win::WS_GROUP | win::WS_TABSTOP;
  if (Attr.Id == 1) Attr.Style |= win::BS_DEFPUSHBUTTON;
}

void TMacroButton::Click() {
  const auto* field = dynamic_cast<const TMacroField*>(Element);
  if (Attr.Id <= kLastDialogResult || !field) {
    TMaskButton::Click();
    return;
  }
  const char* macro = field->GetAction().Text.CStr();
  char* copy = new char[std::strlen(macro) + 1];
  std::strcpy(copy, macro);
  win::PostMessage(GetHandle(), WM_POSTMACROTEXT, 0, win::LPARAM(copy));
}

}  // namespace forms
