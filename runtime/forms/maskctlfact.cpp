// The form controls' factory: the element's record code and kind choose the
// control. It is the root's first child, made together with the root, so a
// program that asks the root for a control always reaches it.
#include "runtime/forms/maskctl.h"
#include "runtime/forms/maskactors.h"
#include "runtime/forms/maskctledit.h"
#include "runtime/forms/maskctllink.h"
#include "runtime/forms/maskctlmacro.h"
#include "runtime/forms/maskctlmemo.h"
#include "runtime/forms/maskctlrel.h"
#include "runtime/forms/maskmemo.h"
#include "runtime/forms/maskctlcheck.h"
#include "runtime/forms/maskctlpict.h"
#include "runtime/forms/maskexpr.h"
#include "runtime/forms/maskfield.h"

namespace forms {

namespace {

// Registered with the root factory by address, which makes it the root's child.
class TMaskCtl2Factory : public TMaskCtlFactory {
 public:
  using TMaskCtlFactory::TMaskCtlFactory;
  // The record code picks the control family. For yes/no, selection, memo and picture elements the
  // kind then picks the variant: a yes/no element whose kind is also kCodeYesNo becomes a check
  // box, and any other kind becomes a plain edit. A null element or an unknown record code yields
  // null.
  TMaskCtl* Create(fw::TWindow* parent, TMaskElement* element) override {
    if (!element) return nullptr;
    const int16_t kind = element->GetKind();
    switch (element->GetRecordCode()) {
      case kCodeExpression: return new TMaskLabel(parent, 0, nullptr, 0, 0, 0, 0, element);
      case kCodeYesNo:
        if (kind == kCodeYesNo) return new TMaskCheckBox(parent, 0, nullptr, 0, 0, 0, 0, element);
        return Edit(parent, element);
      case kCodeSelection:
        if (kind == kCodeSelection) return new TMaskRadioGroup(parent, 0, 0, 0, 0, 0, element);
        return Edit(parent, element);
      case kCodeInput:
      case kCodeAutoNo: return Edit(parent, element);
      case kCodeLink: return new TLinkEdit(parent, 0, 0, 0, 0, 0, element);
      case kCodeRelation: return new TRelationEdit(parent, 0, 0, 0, 0, 0, element);
      case kCodeMemo:
        if (kind == kStyleButton) return new TMemoButton(parent, 0, 0, 0, 0, 0, element);
        return new TMemoEdit(parent, 0, 0, 0, 0, 0, element);
      case kCodeMacro: return new TMacroButton(parent, 0, element);
      case kCodePicture:
        if (kind == kStyleButton) return new TImageButton(parent, 0, 0, 0, 0, 0, element);
        return new TMaskPicture(parent, 0, 0, 0, 0, 0, element);
      default: return nullptr;
    }
  }

 private:
  // Only a TMaskField supplies its field name as the edit's text argument; other elements pass
  // null. The temporary string behind c_str() lives until the constructor call returns.
  static TMaskCtl* Edit(fw::TWindow* parent, TMaskElement* element) {
    const auto* field = dynamic_cast<const TMaskField*>(element);
    return new TMaskEdit(parent, 0, field ? field->FieldNameText().c_str() : nullptr, 0, 0, 0, 0, element);
  }
};

}  // namespace

// Function-local statics are built once, on the first call, and in declaration order. So root
// exists before controls takes its address, and both live until program exit. Callers get the
// root, never the child directly.
TMaskCtlFactory& RootCtlFactory() {
  static TMaskCtlFactory root(nullptr);
  static TMaskCtl2Factory controls(&root);
  return root;
}

}  // namespace forms
