// The key symbol table (see keys.h).
#include "platform/display/x11/keys.h"

#include <X11/keysym.h>

#include <algorithm>
#include <iterator>

namespace display {

namespace {

// Pairs one X key symbol with the virtual-key code it yields. kKeys holds these pairs and is
// searched in order, so where a symbol appeared twice the first entry would win.
struct KeyCode {
  unsigned long sym;
  unsigned vk;
};

// Symbols outside the letter, digit and function-key runs.
constexpr KeyCode kKeys[] = {
    {XK_space, 0x20},        {XK_numbersign, 0xBF},     {XK_plus, 0xBB},         {XK_comma, 0xBC},
    {XK_minus, 0xBD},        {XK_period, 0xBE},         {XK_less, 0xE2},         {XK_asciicircum, 0xDC},
    {XK_acute, 0xDD},        {XK_ssharp, 0xDB},         {XK_adiaeresis, 0xDE},   {XK_odiaeresis, 0xC0},
    {XK_udiaeresis, 0xBA},   {XK_ISO_Left_Tab, 0x09},   {XK_dead_acute, 0xDD},
    {XK_dead_circumflex, 0xDC}, {XK_BackSpace, 0x08},   {XK_Tab, 0x09},          {XK_Return, 0x0D},
    {XK_Pause, 0x13},        {XK_Scroll_Lock, 0x91},    {XK_Escape, 0x1B},       {XK_Home, 0x24},
    {XK_Left, 0x25},         {XK_Up, 0x26},             {XK_Right, 0x27},        {XK_Down, 0x28},
    {XK_Prior, 0x21},        {XK_Next, 0x22},           {XK_End, 0x23},          {XK_Print, 0x2C},
    {XK_Insert, 0x2D},       {XK_Menu, 0x5D},           {XK_Num_Lock, 0x90},     {XK_KP_Enter, 0x0D},
    {XK_KP_Home, 0x24},      {XK_KP_Left, 0x25},        {XK_KP_Up, 0x26},        {XK_KP_Right, 0x27},
    {XK_KP_Down, 0x28},      {XK_KP_Prior, 0x21},       {XK_KP_Next, 0x22},      {XK_KP_End, 0x23},
    {XK_KP_Begin, 0x0C},     {XK_KP_Insert, 0x2D},      {XK_KP_Delete, 0x2E},    {XK_KP_Multiply, 0x6A},
    {XK_KP_Add, 0x6B},       {XK_KP_Separator, 0x6C},   {XK_KP_Subtract, 0x6D},  {XK_KP_Decimal, 0x6E},
    {XK_KP_Divide, 0x6F},    {XK_Shift_L, 0x10},        {XK_Shift_R, 0x10},      {XK_Control_L, 0x11},
    {XK_Control_R, 0x11},    {XK_Caps_Lock, 0x14},      {XK_Meta_L, 0x12},       {XK_Meta_R, 0x12},
    {XK_Alt_L, 0x12},        {XK_Alt_R, 0x12},          {XK_Super_L, 0x5B},      {XK_Super_R, 0x5C},
    {XK_Delete, 0x2E},
};

}  // namespace

// Closed runs of keysyms are mapped by arithmetic; everything else goes through the kKeys table.
// An unknown symbol gives 0.
unsigned VirtualKeyForKeysym(unsigned long sym) {
  // Lowercase letters give the uppercase code, so XK_c gives 2 + 'A' = 'C'.
  if (sym >= XK_a && sym <= XK_z) return unsigned(sym - XK_a + 'A');
  // Uppercase letter and digit keysyms already equal their ASCII codes, which are the virtual-key
  // codes.
  if (sym >= XK_A && sym <= XK_Z) return unsigned(sym);
  if (sym >= XK_0 && sym <= XK_9) return unsigned(sym);
  // Keypad digits map onto 0x60 upward, so XK_KP_5 gives 0x65.
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return unsigned(sym - XK_KP_0 + 0x60);
  // F1 to F24 are consecutive keysyms, so XK_F12 gives 11 + 0x70 = 0x7B.
  if (sym >= XK_F1 && sym <= XK_F24) return unsigned(sym - XK_F1 + 0x70);
  const auto* hit = std::find_if(std::begin(kKeys), std::end(kKeys), [&](const KeyCode& k) { return k.sym == sym; });
  // 0 means the key has no code.
  return hit == std::end(kKeys) ? 0 : hit->vk;
}

}  // namespace display
