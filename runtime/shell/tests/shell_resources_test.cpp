// The shell's resources, compiled from shell.qrc into this program.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/resources/resources.h"

using namespace platform;

namespace {

// The tool bar must match byte for byte and also parse into the same entries, so the stored layout
// and LoadToolbar's reading of it are checked together.
TEST(ShellResources, Toolbar22014IsByteExact) {
  std::string_view bytes;
  ASSERT_TRUE(FindResource("KXTOOLBAR", 22014, bytes));
  // count 3; (23036, 12002, 0); separator (0, 8, 0); (23000, 12013, 0)
  EXPECT_EQ(bytes, std::string_view("\x03\x00"
                                    "\xfc\x59\xe2\x2e\x00\x00"
                                    "\x00\x00\x08\x00\x00\x00"
                                    "\xd8\x59\xed\x2e\x00\x00",
                                    20));
  // The expected entries mirror the bytes above, so a change to the resource breaks both checks at
  // once.
  std::vector<ToolbarEntry> bar;
  ASSERT_TRUE(LoadToolbar(22014, bar));
  EXPECT_EQ(bar, (std::vector<ToolbarEntry>{{23036, 12002, 0}, {0, 8, 0}, {23000, 12013, 0}}));
  EXPECT_FALSE(LoadToolbar(22999, bar));  // no such tool bar
}

// LoadStringResource copies string 50068 into the buffer and returns a positive length. The
// trailing bar is part of the stored text.
TEST(ShellResources, StatusLayouts) {
  char text[64];
  EXPECT_GT(LoadStringResource(50068, text, sizeof text), 0);
  EXPECT_STREQ(text, "Seite 99|");
}

}  // namespace
