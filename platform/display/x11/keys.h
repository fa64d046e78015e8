// Virtual-key codes for X key symbols: which key the user pressed, the way
// the window system names keys, independent of the character it types.
//
// What always holds:
//   1. The code is found from the key's unshifted symbol (level 0 of group
//      0), so a key keeps its code whatever Shift, AltGr or Caps Lock do:
//      "a" and "A" are both 'A', "1" and "!" both '1'.
//   2. The German keys carry the codes that stored accelerators and macros
//      use: ä 0xDE, ö 0xC0, ü 0xBA, ß 0xDB, ^ 0xDC, ´ 0xDD, + 0xBB, # 0xBF,
//      < 0xE2, and , - . 0xBC 0xBD 0xBE. The dead accent keys of that layout
//      are these same keys.
//   3. A symbol without a code answers 0 and the key event is dropped (the
//      character it types still comes through the input method).
//   4. The table is pure data: nothing here talks to a display.
#pragma once

#include <cstdint>

namespace display {

// sym: an X KeySym (unshifted).
unsigned VirtualKeyForKeysym(unsigned long sym);

}  // namespace display
