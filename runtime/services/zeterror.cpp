// The engine's last error and the station lines (see zeterror.h).
#include "runtime/services/zeterror.h"

#include <algorithm>

#include "platform/dialogs/provider.h"
#include "runtime/toolkit/kxapp.h"

namespace shell {

namespace {

constexpr uint32_t kErrorNumberText = 53627;
constexpr size_t kStationLineLength = 99;

// The engine's own text when it sent one; otherwise the loaded pattern is filled with the code, so
// an error of -5 without text reads that pattern with -5.
std::string TextOf(const TEngineError& error) {
  return error.text.empty() ? kxapp::FormatOneArgument(kxapp::LoadText(kErrorNumberText), error.code) : error.text;
}

}  // namespace

// GetLastError also clears the error, so a second call right after gets code 0.
std::string ZetErrorText(TZetEngine& engine) { return TextOf(engine.GetLastError()); }

std::string EngineErrorText(const TEngineError& error) { return TextOf(error); }

int ShowZetError(win::HWND owner, const char* caption) {
  return ShowEngineError(owner, ZetEngine().GetLastError(), caption);
}

int ShowEngineError(win::HWND owner, const TEngineError& error, const char* caption) {
  win::NoteFailure();
  return kxapp::AppMessageBox(owner, TextOf(error).c_str(), caption, win::MB_OK | win::MB_ICONEXCLAMATION, 0);
}

std::vector<std::string> StationLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  // Example: "A\r\nB\n" gives "A" and "B". After the final line feed, start equals the size, and
  // the empty last pass is dropped. An empty line between two line feeds is kept.
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string line = text.substr(start, end - start);
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    // Each kept line is cut to 99 bytes.
    if (end < text.size() || !line.empty()) lines.push_back(line.substr(0, kStationLineLength));
    start = end + 1;
  }
  return lines;
}

}  // namespace shell
