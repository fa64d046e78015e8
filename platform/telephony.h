// Libraries loaded at run time by name, as the runtime asks for the assisted
// telephony library: LoadLibrary, GetProcAddress, FreeLibrary over a table of
// modules that this process registers. No Linux system offers the telephony
// library the runtime asks for, so on a real system LoadLibrary answers null
// and the runtime falls back to its modem; a test registers a module of its
// own that answers the call request.
//
// What holds:
//   1. Only registered modules load; nothing is ever read from disk. Names
//      compare without regard to case, and a directory or a missing ".dll"
//      in the asked name does not matter ("C:\\WIN\\TAPI32" finds
//      "tapi32.dll").
//   2. A handle stays valid from LoadLibrary to its FreeLibrary; each load
//      gives a new handle, so a freed handle is never mistaken for a live
//      one: GetProcAddress and FreeLibrary answer null and false for it.
//   3. Unregistering a module (the end of a ModuleRegistration) leaves the
//      handles already given out valid until they are freed; only new loads
//      fail.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace platform {

// The assisted-telephony call request: destination address, application
// name, called party, comment; 0 when the call was handed on.
using TapiRequestMakeCallProc = int32_t (*)(const char* destAddress, const char* appName, const char* calledParty,
                                            const char* comment);
constexpr const char* kTelephonyLibrary = "tapi32.dll";
constexpr const char* kRequestMakeCall = "tapiRequestMakeCall";

struct ModuleTag;
using HMODULE = ModuleTag*;

// A module's exported procedures by name (case matters, as for exports).
using ModuleProcs = std::map<std::string, void*, std::less<>>;

// Registers a module under a name for its lifetime (rule 3); a second
// registration of the same name hides the first until it ends.
class ModuleRegistration {
 public:
  ModuleRegistration(std::string_view name, ModuleProcs procs);
  ~ModuleRegistration();
  ModuleRegistration(const ModuleRegistration&) = delete;
  ModuleRegistration& operator=(const ModuleRegistration&) = delete;

 private:
  uint64_t id_;
};

HMODULE LoadLibrary(std::string_view name);
void* GetProcAddress(HMODULE module, std::string_view procName);
bool FreeLibrary(HMODULE module);

}  // namespace platform
