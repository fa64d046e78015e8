// The engine's last error as the shell shows it, and the station lines.
#include <gtest/gtest.h>

#include "runtime/services/zeterror.h"
#include "runtime/shell/tests/fake_engine.h"

using namespace shell;

namespace {

TEST(zeterror, AnErrorWithoutTextShowsItsNumberAndIsReadOnce) {
  shelltest::FakeEngine engine;
  engine.lastError = {-17, ""};
  EXPECT_EQ(ZetErrorText(engine), "Fehler -17");
  // Reading the error clears it, so the second read sees code 0; an error with no text is shown as
  // "Fehler" followed by its number.
  EXPECT_EQ(ZetErrorText(engine), "Fehler 0");
  engine.lastError = {-101, "Ung\xfcltiger Cursor"};
  EXPECT_EQ(ZetErrorText(engine), "Ung\xfcltiger Cursor");
}

TEST(zeterror, StationLinesSplitAndCut) {
  using Lines = std::vector<std::string>;
  const std::string longLine(150, 'x');
  struct Case {
    std::string text;
    Lines lines;
  };
  // CRLF and LF both end a line, a final line break adds no empty line, an inner empty line stays,
  // an empty text gives no lines, and a 150-character line is cut to 99.
  for (const Case& c : {Case{"", Lines{}},
                        Case{"1\tKASSE\taktiv\r\n2\tLAGER\twartet\r\n3\tB\xdcRO\tsperrt",
                             Lines{"1\tKASSE\taktiv", "2\tLAGER\twartet", "3\tB\xdcRO\tsperrt"}},
                        Case{"a\nb\nc\n", Lines{"a", "b", "c"}},
                        Case{"a\n\nc", Lines{"a", "", "c"}},
                        Case{longLine, Lines{std::string(99, 'x')}}})
    EXPECT_EQ(StationLines(c.text), c.lines) << c.text;
}

}  // namespace
