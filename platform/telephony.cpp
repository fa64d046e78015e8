// Run-time libraries from the process's own table (see telephony.h).
#include "platform/telephony.h"

#include <cctype>
#include <utility>
#include <vector>

namespace platform {

namespace {

// id ties the entry to its ModuleRegistration, so a destructor removes only its own entry even
// when two share a name.
struct Registered {
  uint64_t id;
  std::string name;
  ModuleProcs procs;
};

struct Modules {
  std::vector<Registered> registered;    // newest last
  // Each load copies the procedures, so a handle keeps working after its registration ends.
  std::map<uintptr_t, ModuleProcs> loaded;  // by handle
  uint64_t nextId = 1;
  // Starting at 1 keeps every handle non-null; counting up means a freed handle is not handed out
  // again.
  uintptr_t nextHandle = 1;
};

// Built on first use, so registrations in static objects find the table constructed whatever the
// order of static initialization.
Modules& Table() {
  static Modules modules;
  return modules;
}

// The file name alone, lower case, with ".dll" when it has no extension.
std::string ModuleKey(std::string_view name) {
  // "C:\\WIN\\TAPI32" becomes "TAPI32", then "tapi32", then "tapi32.dll"; "x.drv" keeps its own
  // extension.
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string key;
  for (const char c : name) key += char(std::tolower(static_cast<unsigned char>(c)));
  if (key.find('.') == std::string::npos) key += ".dll";
  return key;
}

}  // namespace

ModuleRegistration::ModuleRegistration(std::string_view name, ModuleProcs procs) : id_(Table().nextId++) {
  Table().registered.push_back({id_, ModuleKey(name), std::move(procs)});
}

ModuleRegistration::~ModuleRegistration() {
  auto& registered = Table().registered;
  std::erase_if(registered, [this](const Registered& r) { return r.id == id_; });
}

HMODULE LoadLibrary(std::string_view name) {
  Modules& table = Table();
  const std::string key = ModuleKey(name);
  // Searching from the back lets the newest registration of a name hide older ones.
  for (auto it = table.registered.rbegin(); it != table.registered.rend(); ++it) {
    if (it->name != key) continue;
    const uintptr_t handle = table.nextHandle++;
    table.loaded.emplace(handle, it->procs);
    return reinterpret_cast<HMODULE>(handle);
  }
  return nullptr;
}

void* GetProcAddress(HMODULE module, std::string_view procName) {
  const auto& loaded = Table().loaded;
  const auto it = loaded.find(reinterpret_cast<uintptr_t>(module));
  if (it == loaded.end()) return nullptr;
  const auto proc = it->second.find(procName);
  return proc == it->second.end() ? nullptr : proc->second;
}

// erase answers the count removed, so an unknown or already freed handle gives false.
bool FreeLibrary(HMODULE module) { return Table().loaded.erase(reinterpret_cast<uintptr_t>(module)) != 0; }

}  // namespace platform
