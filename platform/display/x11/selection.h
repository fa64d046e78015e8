// Text on the desktop's clipboard: how the runtime's clipboard text (cp1252,
// lines ended by CR LF) travels as an X selection (UTF-8, lines ended by LF)
// and back.
//
// What always holds:
//   1. Pasted bytes are outside input: any byte string is accepted. Invalid
//      UTF-8 sequences and characters cp1252 can not hold become "?", a NUL
//      ends the text (CF_TEXT is NUL-terminated), and every line end (LF,
//      CR LF, or a lone CR) becomes CR LF. The result never holds a NUL.
//   2. Copied text becomes valid UTF-8 with LF line ends; CR LF and a lone CR
//      both become LF.
//   3. Text that went out and came back is the text that went out, up to the
//      line ends (CR LF) and a NUL ending it.
//   4. SelectionLacksCp1252 is true exactly when TextFromSelection put a "?"
//      (or a C1 control of the five codes cp1252 leaves undefined) where the
//      pasted text held something else: a field refuses such a paste.
#pragma once

#include <string>
#include <string_view>

namespace display {

std::string TextFromSelection(std::string_view utf8);
std::string TextForSelection(std::string_view cp1252);
bool SelectionLacksCp1252(std::string_view utf8);

}  // namespace display
