// Clipboard text between cp1252 with CR LF and UTF-8 with LF: both ways,
// line ends, NUL ends, and pasted bytes that are not valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/display/x11/selection.h"

namespace {

using namespace std::string_literals;

TEST(X11Selection, PastedTextBecomesCp1252WithCrLf) {
  const struct {
    std::string utf8, cp1252;
  } cases[] = {
      {"M\xc3\xbcller", "M\xfcller"},
      {"a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd"},
      {"\xe2\x82\xac 5", "\x80 5"},          // the euro sign lies above Latin-1
      {"\xe4\xb8\xad", "?"},                 // cp1252 has no such character
      {"\xc3", "?"},                         // a sequence cut short
      {"\xff\xfe", "??"},                    // bytes UTF-8 never holds
      {"ab\0cd"s, "ab"},                     // a NUL ends the text
  };
  for (const auto& c : cases) EXPECT_EQ(display::TextFromSelection(c.utf8), c.cp1252) << c.utf8;
}

TEST(X11Selection, CopiedTextBecomesUtf8WithLf) {
  const struct {
    std::string cp1252, utf8;
  } cases[] = {
      {"M\xfcller", "M\xc3\xbcller"},
      {"a\r\nb\rc\nd", "a\nb\nc\nd"},
      {"\x80\x9f", "\xe2\x82\xac\xc5\xb8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display::TextForSelection(c.cp1252), c.utf8);
    EXPECT_EQ(display::TextFromSelection(display::TextForSelection(c.cp1252)),
              display::TextFromSelection(c.utf8));
  }
}

}  // namespace
