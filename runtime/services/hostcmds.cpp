// The host commands of the string table (see hostcmds.h).
#include "runtime/services/hostcmds.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxstring.h"

namespace shell {

namespace {

// Field buffers are sized for a whole line, 255 characters and the end byte, and every cut asked
// of Field is capped to that.
constexpr int kLineChars = 255;

// Returns field index of the line as split at ";", cut at chars characters.
std::string Field(const char* line, int index, int chars) {
  char field[kLineChars + 1];
  kxstring::GetToken(line, ';', index, field, chars < kLineChars ? chars : kLineChars);
  return field;
}

}  // namespace

bool ParseHostCommandLine(const char* line, uint16_t number, THostCommandLine& command) {
  // The prefix test fails on an empty or missing kind field too, so such a line is refused and
  // command is left untouched.
  if (Field(line, 2, kLineChars).rfind('O', 0) != 0) return false;
  command.number = number;
  command.english = Field(line, 0, kHostCommandNameChars);
  command.german = Field(line, 1, kHostCommandNameChars);
  command.params = Field(line, 3, kHostCommandParamChars);
  // atol gives 0 for text that is no number, so "abc" counts 0 required parameters while "3"
  // counts 3.
  command.count = uint16_t(std::atol(Field(line, 4, kLineChars).c_str()));
  // Indexing an empty std::string at 0 yields its end byte, so an empty result field stores 0.
  command.result = Field(line, 5, kLineChars)[0];
  command.description = Field(line, 6, kLineChars);
  return true;
}

std::vector<THostCommandLine> LoadHostCommandLines() {
  std::vector<THostCommandLine> commands;
  for (uint32_t id = kFirstHostCommandString; id <= kLastHostCommandString; ++id) {
    THostCommandLine command;
    // The number is the offset from the first string, so id 52205 gives command 4; lines that are
    // no command are skipped, leaving gaps but keeping the order.
    if (ParseHostCommandLine(kxapp::LoadText(id).c_str(), uint16_t(id - kFirstHostCommandString), command))
      commands.push_back(std::move(command));
  }
  return commands;
}

std::string THostArgs::Text(int i) const {
  // Slot 0 is the result and slot 1 the handle, so argument i sits at 1 + i.
  const ZetArgDescriptor& a = args_[1 + i];
  return a.type == 'S' && a.value ? std::string(reinterpret_cast<const char*>(a.value)) : std::string();
}

int32_t THostArgs::Int(int i) const {
  const ZetArgDescriptor& a = args_[1 + i];
  if (!a.value) return 0;
  if (a.type == 'I') {
    int32_t value;
    // The value is copied byte by byte from the engine's pointer instead of being read through a
    // cast pointer.
    std::memcpy(&value, a.value, sizeof value);
    return value;
  }
  if (a.type != 'R') return 0;
  double value;
  std::memcpy(&value, a.value, sizeof value);
  // Truncation comes before the range check: 2.9 gives 2, -2.9 gives -2, and 3e9 falls outside
  // int32 and gives 0.
  value = std::trunc(value);
  return value >= -2147483648.0 && value <= 2147483647.0 ? int32_t(value) : 0;
}

void THostArgs::SetResult(double value) const {
  const ZetArgDescriptor& r = args_[0];
  if (!r.value) return;
  if (r.type == 'I') {
    const int32_t whole = int32_t(value);
    std::memcpy(r.value, &whole, sizeof whole);
  } else if (r.type == 'R' || r.type == 'O') {
    std::memcpy(r.value, &value, sizeof value);
  }
}

void THostArgs::SetResultText(const std::string& text) const {
  // Only a string slot with storage takes the text; longer texts are cut at kHostTextArea bytes.
  if (args_[0].type == 'S' && args_[0].value)
    kxstring::StrLCopy(reinterpret_cast<char*>(args_[0].value), text.c_str(), kHostTextArea);
}

}  // namespace shell
