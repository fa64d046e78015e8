// The command dispatch server: the runtime's one automation server, which
// tells the engine which host commands exist and answers the engine's calls
// for them. At start-up it hands the engine the host-command records of the
// string table and eight procedures: exec runs a command, two information
// procedures name the table behind an object and the text of a host error,
// and five dispatch procedures find a member by name, describe it and run
// members of objects. The members themselves are found in the script
// context that the project controller hands over and run by the automated
// objects of the registry.
//
// The engine's record of a host command (one per name; the engine copies
// what it keeps):
//
//   field    content
//   id       the command's number: string id minus 52201 (0 to 92)
//   name     the English name for the first record of a line, the German
//            one for the second; at most 40 characters
//   params   the parameter letters, at most 20
//   count    the count of required parameters
//   result   the result letter, a blank in place of "X"
//
// The description of a member (into the engine's zeroed area):
//
//   offset  size  content
//   0       41    the member's name, at most 40 characters, zero-terminated
//   41      1     0 a method, 1 a property
//   42      4     the member's value type (scriptobj.h), little-endian
//   48      ...   the member's signature, zero-terminated: the value's letter
//                 (X none, R, S, O), then a blank and a letter per parameter
//
// What always holds:
//   1. The 91 command lines give 182 records, English then German per line,
//      in the order of the command numbers.
//   2. The procedures reach the current server; without one, exec and the
//      dispatch procedures answer -1002 and the others find nothing.
//   3. Exec runs the command as the member of its kind (230) with the
//      command's number as the second word; dispatch procedures 3, 4 and 5
//      run members 233, 234 and 235 with the member's number. The object is
//      the one the argument block names (Dispatch of the registry).
//   4. Member look-ups and descriptions read the script context only; class
//      id 0 stands for the application class 1000. Without a context or a
//      class, or for a name no class of the chain has, a look-up answers
//      -3; a description answers -5 for an unknown class and -3 for a
//      member number outside the class.
//   5. A host error's text: -1001 the text of the exception that ended the
//      last call; -1000 to -1099 the string 12203 - (code + 1000); every
//      other code, and a code without a string, "Allgemeiner Fehler"
//      (string 12202). The text is cut to the engine's buffer.
//   6. The server owns its script context: a new one replaces (and deletes)
//      the one held so far.
//   7. A project's description becomes a context class by class, member by
//      member, so the numbers the controller gave stay; an empty member, or
//      a method with a parameter letter the model does not know, keeps its
//      number as a member without name. "Application" then gets two
//      methods per host command, the English and the German name, with the
//      command's description, letters and result type (X none, R real,
//      S string, O object); its count is the method's tag.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/services/automation.h"
#include "runtime/services/scriptobj.h"

namespace shell {

constexpr int16_t kUnknownScriptClass = -5;
constexpr size_t kMemberNameChars = 40, kMemberKindAt = 41, kMemberTypeAt = 42, kMemberSignatureAt = 48,
                 kMemberDescriptionSize = 100;
constexpr int32_t kLastErrorTextCode = -1001;

struct TProjectScriptClasses;

// The records of the host commands of the string table (rule 1).
std::vector<ZetCommandRecord> BuildHostCommandRecords();
// The context of a project's description (rule 7).
std::unique_ptr<TScriptContext> BuildScriptContext(const TProjectScriptClasses& classes);
// The project controller's publisher: the current server takes the context
// of the description, or none for null.
void PublishScriptClasses(std::unique_ptr<TProjectScriptClasses> classes);

class TZetAutomationServer : public TAutomationServer {
 public:
  // Takes the project controller's descriptions (PublishScriptClasses)
  // while it lives.
  TZetAutomationServer();
  ~TZetAutomationServer() override;
  void RegisterCommands() override;
  void UnregisterCommands() override;
  int32_t DefaultObjectHandle(uint16_t, uint16_t) override { return kFirstObjectHandle; }

  TScriptContext* GetScriptContext() const { return context_.get(); }
  void SetScriptContext(std::unique_ptr<TScriptContext> context) { context_ = std::move(context); }
  // The engine's answer to the registration, kept and not acted upon.
  int32_t RegistrationResult() const { return registration_; }

  int16_t FindMember(int32_t classId, const char* name) const;
  int16_t DescribeMember(int32_t classId, int32_t member, char* description) const;
  // The engine table behind an object, 0 when it has none.
  int32_t GetObjectTableHandle(int32_t handle) const;
  // Fills the buffer (size bytes and a zero) with the text of a host error.
  void GetErrorText(int32_t code, char* buffer, int32_t size) const;

 private:
  std::unique_ptr<TScriptContext> context_;
  int32_t registration_ = 0;
};

// The server when the current registry is one, else null.
TZetAutomationServer* ZetAutomationServer();

}  // namespace shell
