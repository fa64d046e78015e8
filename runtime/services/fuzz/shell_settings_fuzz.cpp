// Fuzz target of the settings' readers of texts from the INI file: the font
// text and the frame placement. A font read back from its own written form
// reads the same; a placement never lies off the screen nor has a negative
// size, and where the frame goes has both sizes above 0.
// Seeds in corpus/shell_settings_fuzz, in the forms WriteShellSettings writes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/services/inisettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A profile value is a C string: it ends at the first NUL.
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  const win::LOGFONT font = shell::ParseFontText(text);
  if (std::strlen(font.lfFaceName) >= win::LF_FACESIZE) __builtin_trap();
  if (font.lfHeight > 0 && font.lfFaceName[0] && font.lfFaceName[0] != ' ' && !std::strchr(font.lfFaceName, ',')) {
    const std::string written = shell::FontText(font);
    if (shell::FontText(shell::ParseFontText(written)) != written) __builtin_trap();
  }
  constexpr int kWidth = 1024, kHeight = 768;
  const shell::TFramePlacement p = shell::ParsePlacement(text, kWidth, kHeight);
  if (p.x < 0 || p.x > kWidth || p.y < 0 || p.y > kHeight || p.width < 0 || p.height < 0) __builtin_trap();
  const shell::TFramePlacement placed = shell::FramePlacementOn(p, kWidth, kHeight);
  if (placed.width <= 0 || placed.height <= 0) __builtin_trap();
  return 0;
}
