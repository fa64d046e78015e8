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

// A paste is known to have lost characters exactly where a "?" or an
// undefined code's control stands for something cp1252 lacks.
TEST(X11Selection, APasteThatLostCharactersIsKnown) {
  const struct {
    std::string utf8;
    bool lacking;
  } cases[] = {
      {"M\xc3\xbcller \xe2\x82\xac ?", false}, {"\xc5\x81\xc3\xb3" "d\xc5\xba", true},
      {"\xf0\x9f\x98\x80", true},              {"\xc3", true},
      {"\xc2\x81", true},                       {"ab\0\xe4\xb8\xad"s, false},  // behind the NUL: not pasted
  };
  for (const auto& c : cases) EXPECT_EQ(display::SelectionLacksCp1252(c.utf8), c.lacking) << c.utf8;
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
