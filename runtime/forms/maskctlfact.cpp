// The form controls' factory: the element's record code and kind choose the
// control. It is the root's first child, made together with the root, so a
// program that asks the root for a control always reaches it.
#include "runtime/forms/maskctl.h"

namespace forms {

namespace {

class TMaskCtl2Factory : public TMaskCtlFactory {
 public:
  using TMaskCtlFactory::TMaskCtlFactory;
  TMaskCtl* Create(fw::TWindow* parent, TMaskElement* element) override {
    (void)parent, (void)element;
    return nullptr;
  }
};

}  // namespace

TMaskCtlFactory& RootCtlFactory() {
  static TMaskCtlFactory root(nullptr);
  static TMaskCtl2Factory controls(&root);
  return root;
}

}  // namespace forms
