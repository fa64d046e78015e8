/*
 * Runs the calls that bytecode makes to host commands, outside functions, the built-in extension
 * table and host object members. ExecuteSystemFuntion gets the callee's signature, then builds a
 * block on the value stack from the parsed arguments: a result slot, the object handle, and each
 * parameter, with a variable number before each by-reference value. It calls the callee through
 * CallCallee and pops the block in reverse, writing by-reference values back to variables and
 * returning the result. Outside functions and the ODBC import are replaceable hooks with stub
 * defaults. The directory search used by the extensions keeps its state between FINDFIRSTFILE and
 * FINDNEXTFILE calls.
 */
#include "engine/language/calls.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/base/common_errors.h"
#include "engine/base/datum.h"
#include "engine/base/uppercas.h"
#include "engine/language/bytecode.h"
#include "engine/language/hostcmds.h"
#include "engine/language/interp.h"
#include "engine/language/lumostack.h"
#include "engine/language/variables.h"
#include "engine/storage/zet01_memocheck.h"
#include "platform/files.h"

namespace Zet02 {

using namespace ByteCode;

namespace {

// Default hooks: describing fails, so calls end in kErrOutsideMissing, and a call answers -2,
// which CallCallee also maps to kErrOutsideMissing.
bool NoOutside(uint16_t, ShortStr&, ShortStr&, uint16_t&) { return false; }
int NoOutsideCall(uint16_t, ZetArgDescriptor*, size_t) { return -2; }
TOutsideFunctions g_outside = {NoOutside, NoOutsideCall};

int NoOdbc(int, const std::vector<ShortStr>&) { return -1; }
TOdbcImportProc g_odbc = NoOdbc;

// Each signature is a result letter followed by one pair per parameter: 'V' (by reference) or a
// space, then the type letter. For example, "R RVRVRVS" returns R and takes " R", "VR", "VR",
// "VS", which is four parameters. The number after the signature is how many leading parameters
// are required.
const TExtension kExtensions[kExtensionCount] = {
    {"CLOSEFINDFILE", "X", 0},
    {"FINDFIRSTFILE", "R S SVSVRVRVRVSVS", 8},
    {"FINDNEXTFILE", "RVSVRVRVRVSVS", 6},
    {"IMPORTODBC", "R R S S S S", 2},
    {"GETODBCERROR", "R RVRVRVS", 4},
    {"ASSIGNED", "R O", 1},
    {"SETNUMBERFORMATS", "X R R R", 3},
    {"CHECKMEMOS", "R R", 1},
};

struct TCallTarget {
  ShortStr name;
  ShortStr signature;
  uint16_t required = 0;
  // Used only for 'O' results; host members of a kind other than 1 or 2 put their kind here as the
  // result type.
  uint16_t objectClass = kValObject;
};

// The signature of the call by group; false (with the run error set) when
// there is none.
bool FindCallTarget(uint8_t group, uint16_t number, TCallTarget& target) {
  switch (group) {
    case tkHostCommand: {
      uint8_t required = 0;
      std::string_view signature;
      // Host commands carry their required count and signature inline in the code stream, right
      // after the call number.
      if (!ReadCodeByte(required) || !ReadCodeText(signature)) return false;
      target.signature = ShortStr(signature);
      target.required = required;
      return true;
    }
    case tkUserFunc:
      if (!g_outside.describe(number, target.name, target.signature, target.required)) {
        FailRun(kErrOutsideMissing, target.name.view());
        return false;
      }
      return true;
    case tkExtFunc: {
      const TExtension* e = Extension(number);
      if (!e) {
        FailRun(kErrUnknownExtension);
        return false;
      }
      target.name = ShortStr(e->name);
      target.signature = ShortStr(e->signature);
      target.required = e->required;
      return true;
    }
    case kGroupHostMember:
    case kGroupHostMemberProc: {
      uint8_t area[LumoHost::kDescriptionArea] = {};
      const int16_t answer = LumoHost::HostDescribe(ZetVars::kFirstHostClass, number, area);
      if (answer != 0) {
        FailRun(-answer);
        return false;
      }
      const uint32_t kind = bytes::GetU32(area + LumoHost::kDescKind);
      if (group == kGroupHostMember) {
        target.signature = ShortStr(kind == 1 ? "R" : kind == 2 ? "S" : "O");
        // Kind 1 gives a real result and kind 2 a string; any other kind is an object whose class
        // is that kind.
        if (kind != 1 && kind != 2) target.objectClass = uint16_t(kind);
        target.required = 0;
      } else {
        const char* sig = reinterpret_cast<const char*>(area + LumoHost::kDescSignature);
        target.signature = ShortStr(std::string_view(sig, strnlen(sig, LumoHost::kDescriptionArea -
                                                                          LumoHost::kDescSignature)));
        // With an odd-length signature such as "R R S", 5/2 = 2 equals the parameter count, so
        // every parameter of a member procedure is required.
        target.required = uint16_t(target.signature.size() / 2);
      }
      return true;
    }
    default:
      throw std::logic_error("Unknown Group in ExecuteSystemFuntion");
  }
}

// Host commands 83 and 84 take variable 1 for a left-out text parameter.
bool UsesInputVariable(uint8_t group, uint16_t number, size_t param) {
  return group == tkHostCommand && ((number == 83 && param == 5) || (number == 84 && param == 4));
}

ShortStr InputVariableText() {
  const ZetVars::TVarInfo info = ZetVars::GetVarInfo(1);
  // Empty when variable 1 is not valid or does not hold a string.
  return info.valid && info.type == ZetVars::kTypeString ? ShortStr(info.text) : ShortStr();
}

int CallCallee(uint8_t group, uint16_t number, const TCallTarget& target) {
  LumoExec::TStack& stack = LumoExec::ValueStack();
  std::vector<ZetArgDescriptor> args = stack.GetUserStack(target.signature.view());
  switch (group) {
    case tkHostCommand:
      return -LumoHost::ExecProc()(tkHostCommand, number, args.data());
    case tkUserFunc: {
      const int answer = g_outside.call(number, args.data(), args.size());
      // Only -1 and -2 count as failures; any other answer from an outside function is success.
      if (answer == -1) {
        Common::SetErrorArgument(target.name.view());
        return kErrOutsideCall;
      }
      if (answer == -2) {
        Common::SetErrorArgument(target.name.view());
        return kErrOutsideMissing;
      }
      return 0;
    }
    case tkExtFunc:
      return RunExtension(number);
    case kGroupHostMember:
      return -LumoHost::DispatchProc(3)(CurrentObject(), number, args.data());
    default:
      return -LumoHost::DispatchProc(5)(CurrentObject(), number, args.data());
  }
}

}  // namespace

void ExecuteSystemFuntion(uint8_t group, TRunValue& result) {
  LumoExec::TStack& stack = LumoExec::ValueStack();
  uint8_t* const top = stack.Top();
  uint16_t number = 0;
  if (!ReadCodeWord(number)) return;
  TCallTarget target;
  if (!FindCallTarget(group, number, target)) return;
  const std::string_view sig = target.signature.view();
  // A signature of length 17 gives (17-1)/2 = 8 parameters; an empty signature gives none and a
  // result letter of 'X'.
  const size_t n = sig.empty() ? 0 : (sig.size() - 1) / 2;
  const char resultLetter = sig.empty() ? 'X' : sig[0];
  // A space is accepted here as a result letter and, like 'X', pushes no result slot.
  if (std::string_view("IORSX ").find(resultLetter) == std::string_view::npos) {
    FailRun(kErrTypes);
    return;
  }
  bool given = false;
  try {
    switch (resultLetter) {
      case 'I': stack.PushDWord(0); break;
      case 'O':
      case 'R': stack.PushReal(0); break;
      case 'S': stack.PushString(""); break;
      default: break;
    }
    // The object handle always sits between the result slot and the parameters; later it is popped
    // and discarded.
    stack.PushReal(CurrentObject());
    for (size_t i = 1; i <= n && RunError() <= 0; ++i) {
      const bool byRef = sig[2 * i - 1] == 'V';
      const char type = sig[2 * i];
      const uint8_t separator = i == 1 ? tkOpen : tkAnd;
      bool present;
      // Required parameters must be preceded by their separator. An optional one that is missing
      // leaves the separator unread, and the rest of the parameters get defaults too, because
      // later MatchCode calls see the same token.
      if (i <= target.required) present = ExpectCode(separator);
      else present = MatchCode(separator);
      if (RunError() > 0) break;
      if (present) given = true;
      if (type != 'I' && type != 'R' && type != 'S' && type != 'O') {
        FailRun(kErrTypes);
        break;
      }
      if (!present) {
        // Missing parameters still push a variable slot of 0 and a default value, so the
        // write-back loop pops the same layout and writes nothing.
        if (byRef) stack.PushWord(0);
        if (type == 'I') stack.PushDWord(0);
        else if (type == 'S')
          stack.PushString(UsesInputVariable(group, number, i) ? InputVariableText().view() : std::string_view());
        else stack.PushReal(0);
        continue;
      }
      // A by-reference object is evaluated like a value parameter and gets no variable slot, yet
      // write-back still pops a word for it because it has 'V'.
      if (byRef && type != 'O') {
        uint16_t var = 0;
        if (!MatchCode(tkVar) || !ReadCodeWord(var)) {
          FailRun(kErrExpected, "V");
          break;
        }
        TRunValue value;
        // A failed read sets the run error, but the variable number and value are still pushed to
        // keep the stack layout; the loop then stops on RunError.
        const uint16_t e = GetVariableValue(var, RunMode(), value);
        if (e != 0) FailRun(e);
        stack.PushWord(var);
        if (type == 'I') stack.PushDWord(uint32_t(ValueToInteger(value.number)));
        else if (type == 'R') stack.PushReal(value.number);
        else stack.PushString(value.text.view());
        continue;
      }
      TRunValue value;
      if (type == 'S') {
        // A memo field goes in whole, as a long text.
        if (EvalTextOrMemoArg(value) && value.type == kValMemo) {
          std::string text;
          if (const int e = ReadMemoText(value, text); e > 0) {
            FailRun(e);
            break;
          }
          stack.PushLongText(text);
        } else {
          stack.PushString(value.text.view());
        }
      } else if (type == 'O') {
        EvalArg(kValObject, value);
        stack.PushReal(value.number);
      } else {
        EvalArg(kValReal, value);
        if (type == 'I') stack.PushDWord(uint32_t(ValueToInteger(value.number)));
        else stack.PushReal(value.number);
      }
    }
    // The closing parenthesis is expected only if some parameter was present, so a call with no
    // arguments is written without parentheses.
    if (given && RunError() <= 0) ExpectCode(tkClose);
  } catch (const LumoExec::ELumoStackOverflow&) {
    FailRun(kErrTooComplex);
  }
  // Any failure while building drops everything pushed since entry and gives a result of type 0;
  // the callee is not run.
  if (RunError() > 0) {
    stack.SetTop(top);
    result.type = 0;
    return;
  }
  // When ApplyFlag is false, the callee is skipped but the stack is still unwound, so the result
  // is the default pushed earlier.
  if (ApplyFlag()) {
    const int answer = CallCallee(group, number, target);
    if (answer != 0) {
      // kSoftStop becomes the run error only if no error is set yet. Other answers of either sign
      // are reported as their absolute value.
      if (answer == kSoftStop) {
        if (RunError() == 0) SetRunError(kSoftStop);
      }
      else if (answer > 0) FailRun(answer);
      else FailRun(-answer);
    }
  }
  // Write back, last parameter first.
  for (size_t i = n; i >= 1; --i) {
    // Parameters are popped last first, each value before the variable word pushed under it; the
    // loop ends after i reaches 1.
    const bool byRef = sig[2 * i - 1] == 'V';
    const char type = sig[2 * i];
    ZetVars::TVarValue value;
    uint16_t valueType = kValReal;
    ShortStr text;
    if (type == 'I') value.number = int32_t(stack.PopDWord());
    else if (type == 'S') {
      text = stack.PopString();
      value.text = text.view();
      valueType = kValString;
    } else value.number = stack.PopReal();
    const uint16_t var = byRef ? stack.PopWord() : 0;
    // Object parameters are popped but never written to a variable.
    if (type == 'O') continue;
    // For host commands 83 and 84, that text parameter goes back to variable 1 whether or not it
    // is by reference.
    if (type == 'S' && UsesInputVariable(group, number, i)) {
      ZetVars::SetVariable(1, kValString, value, 0);
    } else if (var != 0) {
      // The current run error, clamped at zero, is passed to SetVariable with the value; a failure
      // of the write itself becomes a run error.
      const uint16_t e = ZetVars::SetVariable(var, valueType, value, uint16_t(std::max(RunError(), 0)));
      if (e != 0) FailRun(e);
    }
  }
  stack.PopReal();  // the object handle
  switch (resultLetter) {
    case 'I':
      result.type = kValReal;
      // An 'I' result arrives as a 32-bit integer but is returned to the language as a real.
      result.number = int32_t(stack.PopDWord());
      break;
    case 'R':
      result.type = kValReal;
      result.number = stack.PopReal();
      break;
    case 'S':
      result.type = kValString;
      result.text = stack.PopString();
      break;
    case 'O':
      result.type = target.objectClass;
      result.number = stack.PopReal();
      break;
    default:
      result.type = 0;
      break;
  }
  // Resets the top if the callee left the stack unbalanced, so the caller always sees it as it was
  // on entry.
  if (stack.Top() != top) stack.SetTop(top);
}

void SetOutsideFunctions(const TOutsideFunctions& functions) {
  // A null member of the given hooks is replaced by its stub rather than stored.
  g_outside.describe = functions.describe ? functions.describe : NoOutside;
  g_outside.call = functions.call ? functions.call : NoOutsideCall;
}

void SetOdbcImport(TOdbcImportProc proc) { g_odbc = proc ? proc : NoOdbc; }

// ---- Extension functions ------------------------------------------------------

const TExtension* Extension(uint16_t number) {
  // Extension numbers are 1-based; 0 or any number past the table gives null.
  return number >= 1 && number <= kExtensionCount ? &kExtensions[number - 1] : nullptr;
}

bool FindExtension(std::string_view name, uint16_t& number) {
  for (uint16_t i = 0; i < kExtensionCount; ++i) {
    const std::string_view n = kExtensions[i].name;
    // Names are compared by length first and then by collation; the answer is the 1-based table
    // index.
    if (n.size() == name.size() && UPPERCAS::CollateCompare(n, name) == 0) {
      number = uint16_t(i + 1);
      return true;
    }
  }
  return false;
}

namespace {

// The one directory search of the engine: the platform's, which takes the
// engine's names (Windows-1252, "\\" or "/", folders in any case) and
// answers them so.
platform::FindSearch g_search;

void CloseSearch() { g_search.Close(); }

uint32_t AttributeMask(std::string_view letters) {
  uint32_t mask = 0;
  for (char c : letters) {
    // Letters are upcased and unknown ones ignored, so "dh" gives directory | hidden.
    switch (UPPERCAS::UpCaseChar(c)) {
      case 'A': mask |= platform::kAttrArchive; break;
      case 'D': mask |= platform::kAttrDirectory; break;
      case 'H': mask |= platform::kAttrHidden; break;
      case 'R': mask |= platform::kAttrReadOnly; break;
      case 'S': mask |= platform::kAttrSystem; break;
      default: break;
    }
  }
  return mask;
}

struct TFound {
  std::string name;
  double size = 0;
  double date = 0;
  double time = 0;
  std::string attributes;
};

TFound FoundOf(const platform::FindData& d) {
  TFound found;
  found.name = d.name;
  found.size = double(d.size);
  found.date = DATUM::DosDateToDayNumber(d.dosDate);
  // Dates become day numbers and times minutes; attribute letters are listed in the fixed order A,
  // D, H, R, S.
  found.time = DATUM::DosTimeToMinutes(d.dosTime);
  static const struct {
    uint32_t bit;
    char letter;
  } kLetters[] = {{platform::kAttrArchive, 'A'},
                  {platform::kAttrDirectory, 'D'},
                  {platform::kAttrHidden, 'H'},
                  {platform::kAttrReadOnly, 'R'},
                  {platform::kAttrSystem, 'S'}};
  for (const auto& l : kLetters)
    if (d.attributes & l.bit) found.attributes += l.letter;
  return found;
}

void PutString(const ZetArgDescriptor& d, std::string_view text) {
  // Text longer than 255 bytes is truncated and always NUL-terminated, so up to 256 bytes are
  // written.
  const size_t n = std::min<size_t>(text.size(), 255);
  std::memcpy(d.value, text.data(), n);
  d.value[n] = 0;
}
void PutReal(const ZetArgDescriptor& d, double v) { bytes::PutF64(d.value, v); }
double GetReal(const ZetArgDescriptor& d) { return bytes::GetF64(d.value); }
std::string GetString(const ZetArgDescriptor& d) {
  // Reads up to the first NUL or 255 bytes, whichever comes first.
  return std::string(reinterpret_cast<const char*>(d.value), strnlen(reinterpret_cast<const char*>(d.value), 255));
}

// Writes a found entry into the descriptors from first on (name, size,
// date, time, attributes).
void PutFound(const std::vector<ZetArgDescriptor>& a, size_t first, const TFound& f) {
  PutString(a[first], f.name);
  PutReal(a[first + 1], f.size);
  PutReal(a[first + 2], f.date);
  PutReal(a[first + 3], f.time);
  PutString(a[first + 4], f.attributes);
}

}  // namespace

int RunExtension(uint16_t number) {
  const TExtension* e = Extension(number);
  if (!e) return kErrUnknownExtension;
  // CLOSEFINDFILE takes no parameters and touches no descriptors.
  if (number == 1) {
    CloseSearch();
    return 0;
  }
  // Indexes follow the push order in ExecuteSystemFuntion: a[0] is the result, a[1] the object
  // handle and a[2] onward the parameters in order.
  std::vector<ZetArgDescriptor> a = LumoExec::ValueStack().GetUserStack(e->signature);
  switch (number) {
    case 2: {
      const std::string pattern = GetString(a[2]);
      platform::FindData d;
      // On failure the result is the negated platform code, and the found-entry parameters are
      // left unchanged.
      if (const int e = g_search.First(pattern, AttributeMask(GetString(a[3])), d); e != platform::kDosOk) {
        PutReal(a[0], -e);
        return 0;
      }
      PutReal(a[0], 0);
      PutFound(a, 4, FoundOf(d));
      // The directory prefix keeps everything up to and including the last separator:
      // "C:\DATA\*.TXT" gives "C:\DATA\", and "*.TXT" gives "".
      const size_t cut = pattern.find_last_of("\\/:");
      PutString(a[9], cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1));
      return 0;
    }
    case 3: {
      platform::FindData d;
      if (const int e = g_search.Next(d); e != platform::kDosOk) {
        PutReal(a[0], -e);
        return 0;
      }
      PutReal(a[0], 0);
      PutFound(a, 2, FoundOf(d));
      // FINDNEXTFILE has only seven parameters here, so the last one (its directory text) is
      // cleared.
      PutString(a[7], "");
      return 0;
    }
    case 4: {
      std::vector<ShortStr> texts;
      for (size_t i = 3; i < a.size(); ++i) texts.emplace_back(GetString(a[i]));
      const int answer = g_odbc(ValueToInteger(GetReal(a[2])), texts);
      // The result is -120 when the import answers zero or more and -119 otherwise; a negative
      // answer is also returned as a positive error.
      PutReal(a[0], answer >= 0 ? -120 : -119);
      return answer >= 0 ? 0 : -answer;
    }
    case 5:
      PutReal(a[0], 0);
      return 0;
    case 6:
      // ASSIGNED answers 1 when the object handle passed is nonzero.
      PutReal(a[0], GetReal(a[2]) != 0.0 ? 1 : 0);
      return 0;
    case 7: {
      const int32_t dateFormat = ValueToInteger(GetReal(a[3]));
      const int32_t timeFormat = ValueToInteger(GetReal(a[4]));
      // Date and time formats must be 0 to 2. The date and time are applied before the number
      // format is checked, so a bad number format still leaves them changed.
      if (dateFormat < 0 || dateFormat > 2 || timeFormat < 0 || timeFormat > 2) return kSoftStop;
      DATUM::SetDateTimeFormat(dateFormat, timeFormat);
      const int32_t numberFormat = ValueToInteger(GetReal(a[2]));
      if (numberFormat == 0 || numberFormat == 1) Common::SetDecimalChar(',');
      else if (numberFormat == 2) Common::SetDecimalChar('.');
      else return kSoftStop;
      return 0;
    }
    case 8:
      PutReal(a[0], Zet01::CheckMemoFile(ValueToInteger(GetReal(a[2]))));
      return 0;
    default:
      return kErrUnknownExtension;
  }
}

void CallsInit() {
  // Resets both hooks to their stubs and ends any open directory search; CallsDone does the same.
  g_outside = {NoOutside, NoOutsideCall};
  g_odbc = NoOdbc;
  CloseSearch();
}

void CallsDone() { CallsInit(); }

}  // namespace Zet02
