// Printing a help window in the tests (see helpprint.h).
#include "platform/help/tests/helpprint.h"

#include "platform/print/printers.h"

namespace help::fixture {

namespace {

constexpr int kPrintButton = 103;
constexpr const char* kPrinter = "Hilfedrucker";

}  // namespace

::testing::AssertionResult HelpPrintTest::PrintOnePage(win::HWND window,
                                                       std::vector<platform::print::PageText>& texts) {
  namespace print = platform::print;
  // Cleared first, so every failure below returns with the texts empty.
  texts.clear();
  print::AddTestPrinter({kPrinter, "", "", print::PrinterKind::kTestMetafiles, 100, {}, 0, 0, 0, 0});
  // Jobs of earlier prints are dropped, so the single job counted below is this print's own.
  print::ClearTestJobs();
  // The answer is set before the click, since the click opens the print dialog that consumes it.
  Answers().PrintDialog([](dialogs::PrintDialogRequest& r) {
    r.driver = "qmktest";
    r.device = kPrinter;
    r.output = "TEST:";
  });
  ClickItem(window, kPrintButton);
  // A print counts only as exactly one job holding exactly one page; the count goes into the
  // failure message.
  if (print::TestJobs().size() != 1u) return ::testing::AssertionFailure() << print::TestJobs().size() << " jobs";
  if (print::TestJobs().back().pages.size() != 1u)
    return ::testing::AssertionFailure() << print::TestJobs().back().pages.size() << " pages";
  texts = print::PageTexts(print::TestJobs().back().pages[0], print::PrinterCaps(*print::FindPrinter(kPrinter), nullptr));
  return ::testing::AssertionSuccess();
}

}  // namespace help::fixture
