// The host commands as the program's string table describes them: one line
// per command in the strings 52201 to 52293, the command's number being the
// string's id minus 52201. A line holds seven fields separated by ";":
//
//   field  content
//   0      English name
//   1      German name
//   2      kind; only a line whose kind begins with "O" is a command
//   3      parameter letters, one per parameter: R real, S string, O object
//   4      the count of required parameters, in decimal
//   5      result letter: X none, R real, S string, O object reference
//   6      description, then "|" and the help of each parameter in order
//
// What always holds:
//   1. Strings that are missing or empty, and lines of another kind, give
//      no command; the commands come in the order of their numbers.
//   2. Fields are cut where the engine's records end: names at 40
//      characters, parameter letters at 20; a missing field is empty, a
//      count that is no number is 0.
//   3. The dispatch server (records for the engine) and the project
//      controller (methods of the application's script class) read the
//      lines through this one reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell {

constexpr uint32_t kFirstHostCommandString = 52201, kLastHostCommandString = 52293;
constexpr int kHostCommandNameChars = 40, kHostCommandParamChars = 20;

struct THostCommandLine {
  uint16_t number = 0;
  std::string english, german, params;
  uint16_t count = 0;
  char result = 0;  // the letter of field 5, 0 when it is empty
  std::string description;
};

// One line as the string table holds it; false when it is no command.
bool ParseHostCommandLine(const char* line, uint16_t number, THostCommandLine& command);
// The commands of the program's string table (rule 1).
std::vector<THostCommandLine> LoadHostCommandLines();

}  // namespace shell
