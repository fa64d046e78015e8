// Fuzz target for the file dialogs' name rules: a caller's filter text, then
// after a NUL byte file names as a folder may hold them, one a line. Checks
// that every name matches "*" and itself, and that a default extension is
// added at most once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dialogs/filelist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view filter = input.substr(0, nul);
  std::string_view names = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  const auto filters = dialogs::ParseFilter(filter);
  while (!names.empty()) {
    const size_t end = std::min(names.find('\n'), names.size());
    const std::string name(names.substr(0, end));
    names.remove_prefix(std::min(end + 1, names.size()));
    if (!dialogs::MatchesPattern(name, "*")) std::abort();
    if (name.find_first_of("*?") == std::string::npos && !dialogs::MatchesPattern(name, name)) std::abort();
    for (const auto& f : filters)
      for (const auto& p : f.patterns) dialogs::MatchesPattern(name, p);
    const std::string once = dialogs::WithDefaultExt(name, ".txt");
    if (dialogs::WithDefaultExt(once, ".txt") != once) std::abort();
    dialogs::Resolve("/tmp", name);
  }
  return 0;
}
