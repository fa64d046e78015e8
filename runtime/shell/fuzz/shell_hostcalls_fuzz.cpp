// Fuzz target of what Lumo programs hand the dispatch server: host-command
// lines become the application's methods, then a class id, a member number
// and a name from the program are looked up and described into the
// engine's 100-byte area. Seeds in corpus/shell_hostcalls_fuzz: lines of
// the program's string table and a look-up after them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/services/hostcmds.h"
#include "runtime/shell/dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int32_t classId = data[0] | data[1] << 8, member = data[2] | data[3] << 8;
  const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
  shell::TZetAutomationServer server;
  auto context = std::make_unique<shell::TScriptContext>();
  shell::TScriptClass* application =
      context->AddClass(std::make_unique<shell::TScriptClass>("Application", 1000, int32_t(classId & 0x3FF)));
  context->AddClass(std::make_unique<shell::TScriptClass>("Tabelle", classId & 0x3FF, 1000));
  std::string name;
  size_t start = 0;
  for (uint16_t number = 0; start <= text.size(); ++number) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    shell::THostCommandLine command;
    if (shell::ParseHostCommandLine(line.c_str(), number, command)) {
      auto method = shell::TScriptClassMethod::FromLetters(command.english.c_str(), command.description.c_str(),
                                                           command.params.c_str(), command.count,
                                                           shell::ScriptTypeOfLetter(command.result));
      if (method) application->AddMember(std::move(method));
    }
    name = line;
    start = end + 1;
  }
  server.SetScriptContext(std::move(context));
  (void)server.FindMember(classId, name.c_str());
  char area[shell::kMemberDescriptionSize];
  std::memset(area, 0, sizeof area);
  if (server.DescribeMember(classId, member, area) == 0 && area[shell::kMemberDescriptionSize - 1] != 0)
    __builtin_trap();
  char errorText[256];
  server.GetErrorText(-int32_t(member), errorText, 255);
  return 0;
}
