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
//   4. A command's arguments come as the engine hands them (THostArgs): slot
//      0 the result, slot 1 the object's handle, slot 1 + i argument i; the
//      frame's commands and the data windows' read them through THostArgs.
//
// Its folder, runtime/services, holds the shell's shared dialogs and services,
// below the forms and views that use them; it knows the data layer and the
// output contexts, never forms, reports, views or the shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"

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

// A text result holds at most this many bytes and its end byte.
constexpr int kHostTextArea = 255;

// A host command's argument area: slot 0 the result, slot 1 the object's
// handle, slot 1 + i argument i (as many as the command has).
class THostArgs {
 public:
  explicit THostArgs(ZetArgDescriptor* args) : args_(args) {}
  // Argument i as text ("" when it is none).
  std::string Text(int i) const;
  // Argument i as an integer, the real truncated toward zero (0 when it is
  // none or out of range).
  int32_t Int(int i) const;
  void SetResult(double value) const;
  // At most 255 bytes and a zero.
  void SetResultText(const std::string& text) const;
  ZetArgDescriptor* Area() const { return args_; }

 private:
  ZetArgDescriptor* args_;
};

}  // namespace shell
