// The host commands of the string table (see hostcmds.h).
#include "runtime/shell/hostcmds.h"

#include <cstdlib>

#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxstring.h"

namespace shell {

namespace {

// Buffer limit for one field: Field clamps its cut to this, so a field buffer of kLineChars + 1
// always has room for the token and its terminator.
constexpr int kLineChars = 255;

std::string Field(const char* line, int index, int chars) {
  char field[kLineChars + 1];
  kxstring::GetToken(line, ';', index, field, chars < kLineChars ? chars : kLineChars);
  return field;
}

}  // namespace

bool ParseHostCommandLine(const char* line, uint16_t number, THostCommandLine& command) {
  // Only a line whose field 2 starts with "O" is a command; rfind('O', 0) == 0 tests for that
  // prefix, and an empty or missing kind fails it.
  if (Field(line, 2, kLineChars).rfind('O', 0) != 0) return false;
  command.number = number;
  command.english = Field(line, 0, kHostCommandNameChars);
  command.german = Field(line, 1, kHostCommandNameChars);
  command.params = Field(line, 3, kHostCommandParamChars);
  command.count = uint16_t(std::atol(Field(line, 4, kLineChars).c_str()));
  // On an empty field, index 0 is the string's terminator, so result becomes 0.
  command.result = Field(line, 5, kLineChars)[0];
  command.description = Field(line, 6, kLineChars);
  return true;
}

std::vector<THostCommandLine> LoadHostCommandLines() {
  std::vector<THostCommandLine> commands;
  for (uint32_t id = kFirstHostCommandString; id <= kLastHostCommandString; ++id) {
    THostCommandLine command;
    // The command's number is the id's offset from the first string, so string 52205 gives command
    // 4; rejected lines leave gaps in the numbers, but the vector stays in ascending order.
    if (ParseHostCommandLine(kxapp::LoadText(id).c_str(), uint16_t(id - kFirstHostCommandString), command))
      commands.push_back(std::move(command));
  }
  return commands;
}

}  // namespace shell
