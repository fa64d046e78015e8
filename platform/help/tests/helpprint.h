// Printing a help window in the tests that look at paper: "Drucken" answered
// with the test printer "Hilfedrucker", which keeps its pages as metafiles.
//
// What always holds:
//   1. The jobs of earlier prints are cleared before each print, so the
//      job looked at is this print's.
//   2. A print is sound only as one job of one page: anything else is a
//      failure, and the texts are then empty.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/print/job.h"
#include "platform/testing/ui.h"
#include "platform/win/window.h"

namespace help::fixture {

class HelpPrintTest : public zettest::UiTest {
 protected:
  // "Drucken" of the help window to the test printer; texts: what its one
  // page draws, in drawing order.
  ::testing::AssertionResult PrintOnePage(win::HWND window, std::vector<platform::print::PageText>& texts);
};

}  // namespace help::fixture
