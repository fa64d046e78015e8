// Virtual keys of X key symbols: the German layout's keys, shifted and
// unshifted symbols of one key, and symbols without a key.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/display/x11/keys.h"

namespace {

TEST(X11Keys, SymbolsGiveTheirVirtualKeys) {
  const struct {
    unsigned long sym;
    unsigned vk;
  } cases[] = {
      {XK_adiaeresis, 0xDE}, {XK_odiaeresis, 0xC0}, {XK_udiaeresis, 0xBA},    {XK_ssharp, 0xDB},
      {XK_dead_circumflex, 0xDC}, {XK_dead_acute, 0xDD}, {XK_plus, 0xBB},    {XK_numbersign, 0xBF},
      {XK_less, 0xE2},       {XK_comma, 0xBC},      {XK_minus, 0xBD},         {XK_period, 0xBE},
      {XK_a, 'A'},           {XK_Z, 'Z'},           {XK_0, '0'},              {XK_9, '9'},
      {XK_F1, 0x70},         {XK_F12, 0x7B},        {XK_KP_0, 0x60},          {XK_KP_Enter, 0x0D},
      {XK_Alt_L, 0x12},      {XK_Control_R, 0x11},  {XK_Shift_L, 0x10},       {XK_Delete, 0x2E},
      {XK_Escape, 0x1B},     {XK_Return, 0x0D},     {XK_ISO_Level3_Shift, 0}, {XK_VoidSymbol, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(display::VirtualKeyForKeysym(c.sym), c.vk) << std::hex << c.sym;
}

}  // namespace
