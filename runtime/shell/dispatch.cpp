// The command dispatch server (see dispatch.h).
#include "runtime/shell/dispatch.h"

#include <cstring>

#include "runtime/services/hostcmds.h"
#include "runtime/services/zetengine.h"
#include "runtime/shell/basewnd.h"
#include "runtime/shell/projctl.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxstring.h"

namespace shell {

namespace {

constexpr uint16_t kFirstMemberGroup = 233, kMiddleMemberGroup = 234, kLastMemberGroup = 235;
constexpr int16_t kNoServer = kDispatchNoObject - 1000;
constexpr uint32_t kGeneralErrorText = 12202, kFirstHostErrorText = 12203;
constexpr int32_t kFirstHostError = -1000, kLastHostError = -1099;

// Builds one engine record for one name of a command line. It is called twice per line, so the
// English and German records share id, params, count and result. A result letter 'X' (no result)
// is stored as a blank.
ZetCommandRecord CommandRecord(const THostCommandLine& line, const std::string& name) {
  ZetCommandRecord record{};
  record.id = line.number;
  kxstring::StrLCopy(record.name, name.c_str(), sizeof record.name - 1);
  kxstring::StrLCopy(record.params, line.params.c_str(), sizeof record.params - 1);
  record.count = line.count;
  record.result = line.result == 'X' ? ' ' : line.result;
  return record;
}

// The letter of a value or parameter type as the engine's signatures
// write it.
char TypeLetter(int32_t type) {
  // Type 0 means no value. String and selection types share 'S', and every type not listed here
  // falls to 'O'.
  switch (type) {
    case 0: return 'X';
    case kScriptReal: return 'R';
    case kScriptString:
    case kScriptSelection: return 'S';
    default: return 'O';
  }
}

// The value's letter comes first; methods add a blank and one letter per parameter. For example, a
// real-valued method taking a string and a real gives "R S R", while a property gives only its one
// letter.
std::string Signature(const TScriptClassMember& member) {
  std::string signature(1, TypeLetter(member.GetValueType()));
  if (const auto* method = dynamic_cast<const TScriptClassMethod*>(&member))
    for (int32_t i = 0; i < method->GetParamCount(); ++i) {
      signature += ' ';
      signature += TypeLetter(method->GetParamType(i));
    }
  return signature;
}

// Exec and the three member runners all pass through here. The kind picks the member the current
// server's Dispatch runs, and with no server the answer is kNoServer.
int16_t Exec(int32_t kind, uint16_t id, ZetArgDescriptor* args) {
  TAutomationServer* server = AutomationServer();
  return server ? server->Dispatch(uint16_t(kind), id, args) : kNoServer;
}

// The leading double is ignored. The template argument fixes the kind, so three distinct procedure
// pointers can be installed for 233, 234 and 235.
template <uint16_t Member>
int16_t RunMember(double, uint16_t id, ZetArgDescriptor* args) {
  return Exec(Member, id, args);
}

int32_t TableOf(int32_t handle) {
  const TZetAutomationServer* server = ZetAutomationServer();
  return server ? server->GetObjectTableHandle(handle) : 0;
}

// Always answers 0; the buffer is filled only when a server exists.
int32_t ErrorText(int32_t code, char* buffer, int32_t size) {
  if (const TZetAutomationServer* server = ZetAutomationServer()) server->GetErrorText(code, buffer, size);
  return 0;
}

int16_t Lookup(uint16_t classId, const char* name) {
  const TZetAutomationServer* server = ZetAutomationServer();
  return server ? server->FindMember(classId, name) : kNotServed;
}

int16_t Describe(uint16_t classId, uint16_t member, char* description) {
  const TZetAutomationServer* server = ZetAutomationServer();
  return server ? server->DescribeMember(classId, member, description) : kUnknownScriptClass;
}

// Class id 0 stands for the application class.
int32_t ClassIdOf(int32_t classId) { return classId ? classId : kApplicationClassId; }

constexpr const char* kApplicationClass = "Application";

int32_t TypeOfResultLetter(char letter) { return letter == 'X' ? 0 : ScriptTypeOfLetter(letter); }

// An unknown kind, or a method whose letters FromLetters rejects, still yields a nameless
// property. Adding it keeps its position, so the numbers of all later members stay the same.
std::unique_ptr<TScriptClassMember> Member(const TScriptMemberInfo& info) {
  std::unique_ptr<TScriptClassMember> member;
  if (info.kind == TScriptMemberInfo::kProperty)
    member = std::make_unique<TScriptClassProperty>(info.name.c_str(), info.description.c_str(), info.type);
  else if (info.kind == TScriptMemberInfo::kMethod)
    member = TScriptClassMethod::FromLetters(info.name.c_str(), info.description.c_str(), info.paramTypes.c_str(),
                                             info.paramCount, info.type);
  return member ? std::move(member) : std::make_unique<TScriptClassProperty>("", "", 0);
}

}  // namespace

// Gives two records per line, English first, in the order LoadHostCommandLines returns them.
std::vector<ZetCommandRecord> BuildHostCommandRecords() {
  std::vector<ZetCommandRecord> records;
  for (const THostCommandLine& line : LoadHostCommandLines()) {
    records.push_back(CommandRecord(line, line.english));
    records.push_back(CommandRecord(line, line.german));
  }
  return records;
}

std::unique_ptr<TScriptContext> BuildScriptContext(const TProjectScriptClasses& classes) {
  auto context = std::make_unique<TScriptContext>();
  for (const TScriptClassInfo& info : classes.classes) {
    TScriptClass* scriptClass =
        context->AddClass(std::make_unique<TScriptClass>(info.name.c_str(), info.id, info.base));
    for (const TScriptMemberInfo& member : info.members) scriptClass->AddMember(Member(member));
    // Only the class named "Application" also gets the host commands, after its own members, so
    // the numbers the controller gave its members come first and stay unchanged.
    if (info.name != kApplicationClass) continue;
    for (const THostCommandLine& line : LoadHostCommandLines())
      for (const std::string* name : {&line.english, &line.german})
        scriptClass->AddMember(Member({TScriptMemberInfo::kMethod, *name, line.description,
                                       TypeOfResultLetter(line.result), line.params, line.count}));
  }
  // Each constant becomes a named object of the context with its type.
  for (const TScriptConstantInfo& constant : classes.constants)
    context->AddObject(std::make_unique<TScriptObject>(constant.name.c_str(), constant.type));
  return context;
}

// Without a current server the description is dropped; a null description clears the server's
// context.
void PublishScriptClasses(std::unique_ptr<TProjectScriptClasses> classes) {
  if (TZetAutomationServer* server = ZetAutomationServer())
    server->SetScriptContext(classes ? BuildScriptContext(*classes) : nullptr);
}

TZetAutomationServer* ZetAutomationServer() { return dynamic_cast<TZetAutomationServer*>(AutomationServer()); }

// Installing the publisher lets the project controller's classes reach this server.
TZetAutomationServer::TZetAutomationServer() { SetScriptClassPublisher(&PublishScriptClasses); }

TZetAutomationServer::~TZetAutomationServer() {
  // The publisher is unhooked only when this instance is the current server, so destroying another
  // instance leaves the live one connected.
  if (AutomationServer() == this) SetScriptClassPublisher(nullptr);
}

void TZetAutomationServer::RegisterCommands() {
  TZetEngine& engine = ZetEngine();
  // The engine's answer is only stored; RegistrationResult reads it back.
  registration_ = engine.RegisterCommands(BuildHostCommandRecords());
  THostProcs procs;
  procs.exec = &Exec;
  procs.tableOf = &TableOf;
  procs.errorText = &ErrorText;
  procs.lookup = &Lookup;
  procs.describe = &Describe;
  procs.run3 = &RunMember<kFirstMemberGroup>;
  procs.run4 = &RunMember<kMiddleMemberGroup>;
  procs.run5 = &RunMember<kLastMemberGroup>;
  engine.InstallHostProcs(procs);
}

void TZetAutomationServer::UnregisterCommands() { ZetEngine().ExitCommands(); }

int16_t TZetAutomationServer::FindMember(int32_t classId, const char* name) const {
  // FindMemberInHierarchy searches the class and its bases. A found member's number is narrowed to
  // int16_t.
  if (!context_) return kNotServed;
  const TScriptMemberRef found = context_->FindMemberInHierarchy(ClassIdOf(classId), name);
  return found.owner ? int16_t(found.number) : kNotServed;
}

int16_t TZetAutomationServer::DescribeMember(int32_t classId, int32_t member, char* description) const {
  const TScriptClass* scriptClass = context_ ? context_->FindClassById(ClassIdOf(classId)) : nullptr;
  if (!scriptClass) return kUnknownScriptClass;
  const TScriptClassMember* described = scriptClass->GetMember(member);
  if (!described) return kNotServed;
  // The name fills the start of the area, up to kMemberNameChars characters. The kind byte at 41
  // and the type at 42 to 45 follow, and bytes 46 and 47 are not written.
  kxstring::StrLCopy(description, described->GetName().c_str(), kMemberNameChars);
  description[kMemberKindAt] = char(described->GetKind());
  const uint32_t type = uint32_t(described->GetValueType());
  // The bytes are split low first, so the layout is little-endian whatever the host's byte order;
  // type 0x01020304 gives 04 03 02 01.
  const uint8_t typeBytes[4] = {uint8_t(type), uint8_t(type >> 8), uint8_t(type >> 16), uint8_t(type >> 24)};
  std::memcpy(description + kMemberTypeAt, typeBytes, sizeof typeBytes);
  // The signature is cut so that the area's last byte is never written, which keeps the terminator
  // of a zeroed area.
  kxstring::StrLCopy(description + kMemberSignatureAt, Signature(*described).c_str(),
                     int32_t(kMemberDescriptionSize - kMemberSignatureAt - 1));
  return 0;
}

int32_t TZetAutomationServer::GetObjectTableHandle(int32_t handle) const {
  const TAutomatedObject* object = FindObject(handle);
  return object ? object->GetTableHandle() : 0;
}

void TZetAutomationServer::GetErrorText(int32_t code, char* buffer, int32_t size) const {
  // A null buffer or a negative size leaves the buffer as it is.
  if (!buffer || size < 0) return;
  std::string text;
  // -1001 lies inside the host range below, so it must be tested first to reach the last
  // exception's text.
  if (code == kLastErrorTextCode) text = GetLastErrorText();
  else if (code <= kFirstHostError && code >= kLastHostError)
    text = kxapp::LoadText(uint32_t(int32_t(kFirstHostErrorText) - (code - kFirstHostError)));
  // Any other code, or a host code with no string, falls back to the general text. For -1001 with
  // no stored text, the copied text stays empty.
  if (text.empty() && code != kLastErrorTextCode) text = kxapp::LoadText(kGeneralErrorText);
  kxstring::StrLCopy(buffer, text.c_str(), size);
}

}  // namespace shell
