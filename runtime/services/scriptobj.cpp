// The script object model (see scriptobj.h).
#include "runtime/services/scriptobj.h"

#include <cstring>
#include <set>

#include "runtime/toolkit/kxstring.h"

namespace shell {

namespace {

struct TTypeName {
  const char* name;
  int32_t type;
};
// Type names match exactly, case included; an unknown name gives 0, which makes FromTypeNames
// fail.
constexpr TTypeName kTypeNames[] = {{"Real", kScriptReal},           {"String", kScriptString},
                                    {"Range", kScriptRange},         {"Selection", kScriptSelection},
                                    {"Table", kScriptTable},         {"Report", kScriptReport},
                                    {"Index", kScriptIndex}};

int32_t TypeOfName(const std::string& name) {
  for (const TTypeName& t : kTypeNames)
    if (name == t.name) return t.type;
  return 0;
}

// Always gives at least one part: a null or empty text gives one empty part, and "Real||Table"
// gives Real, an empty part, Table.
std::vector<std::string> Split(const char* text, char separator) {
  std::vector<std::string> parts(1);
  for (const char* c = text ? text : ""; *c; ++c)
    if (*c == separator) parts.emplace_back();
    else parts.back() += *c;
  return parts;
}

}  // namespace

// Only upper-case R, S and O are known; any other letter gives 0 and makes FromLetters fail.
int32_t ScriptTypeOfLetter(char letter) {
  switch (letter) {
    case 'R': return kScriptReal;
    case 'S': return kScriptString;
    case 'O': return kScriptObject;
    default: return 0;
  }
}

// A null name becomes empty; the description's '|'-separated pieces become its numbered lines.
TScriptClassMember::TScriptClassMember(uint8_t kind, const char* name, const char* description, int32_t valueType)
    : kind_(kind), name_(name ? name : ""), lines_(Split(description, '|')), valueType_(valueType) {}

void TScriptClassMember::DescriptionLine(int32_t line, char* buffer, int32_t size) const {
  // A size of 0 or less leaves the buffer untouched; a line number outside the description gives
  // an empty text.
  if (size <= 0) return;
  const std::string& text = line >= 0 && size_t(line) < lines_.size() ? lines_[size_t(line)] : std::string();
  kxstring::StrLCopy(buffer, text.c_str(), size - 1);
}

TScriptClassMethod::TScriptClassMethod(const char* name, const char* description, std::vector<int32_t> params,
                                       int32_t tag, int32_t valueType)
    : TScriptClassMember(kScriptMethodKind, name, description, valueType), params_(std::move(params)), tag_(tag) {}

std::unique_ptr<TScriptClassMethod> TScriptClassMethod::FromLetters(const char* name, const char* description,
                                                                    const char* letters, int32_t tag,
                                                                    int32_t valueType) {
  std::vector<int32_t> params;
  for (const char* l = letters ? letters : ""; *l; ++l) {
    const int32_t type = ScriptTypeOfLetter(*l);
    // Fails on an unknown letter or on a letter that would become parameter kMaxScriptParams + 1;
    // "RSO" gives Real, String, Object.
    if (!type || params.size() == kMaxScriptParams) return nullptr;
    params.push_back(type);
  }
  return std::unique_ptr<TScriptClassMethod>(new TScriptClassMethod(name, description, std::move(params), tag,
                                                                    valueType));
}

std::unique_ptr<TScriptClassMethod> TScriptClassMethod::FromTypeNames(const char* name, const char* description,
                                                                      const char* typeNames, int32_t tag) {
  std::vector<int32_t> params;
  // The emptiness check matters because Split of "" yields one empty name, which would fail; a
  // trailing separator as in "Real|" still fails.
  if (typeNames && *typeNames)
    for (const std::string& typeName : Split(typeNames, '|')) {
      const int32_t type = TypeOfName(typeName);
      if (!type || params.size() == kMaxScriptParams) return nullptr;
      params.push_back(type);
    }
  return std::unique_ptr<TScriptClassMethod>(new TScriptClassMethod(name, description, std::move(params), tag, 0));
}

int32_t TScriptClassMethod::GetParamType(int32_t i) const {
  return i >= 0 && i < GetParamCount() ? params_[size_t(i)] : 0;
}

bool TScriptClassMethod::IsTextParam(int32_t i) const {
  const int32_t type = GetParamType(i);
  return type == kScriptString || type == kScriptSelection;
}

TScriptClass::TScriptClass(const char* name, int32_t id, int32_t baseId)
    : name_(name ? name : ""), id_(id), baseId_(baseId) {}

int32_t TScriptClass::AddMember(std::unique_ptr<TScriptClassMember> member) {
  members_.push_back(std::move(member));
  // The count after adding is the new member's 1-based number.
  return GetMemberCount();
}

const TScriptClassMember* TScriptClass::GetMember(int32_t number) const {
  // Numbers are 1-based; 0 or anything past the count gives null.
  return number >= 1 && number <= GetMemberCount() ? members_[size_t(number - 1)].get() : nullptr;
}

int32_t TScriptClass::FindMember(const char* name) const {
  // Case is ignored and null members are skipped; the first match wins, and 0 means none.
  for (size_t i = 0; i < members_.size(); ++i)
    if (members_[i] && kxstring::StrEqualNoCase(members_[i]->GetName().c_str(), name)) return int32_t(i + 1);
  return 0;
}

TScriptClass* TScriptContext::AddClass(std::unique_ptr<TScriptClass> scriptClass) {
  classes_.push_back(std::move(scriptClass));
  // The context owns the class; the returned pointer stays valid while the context holds it, since
  // the vector moves only the unique_ptrs.
  return classes_.back().get();
}

TScriptObject* TScriptContext::AddObject(std::unique_ptr<TScriptObject> object) {
  objects_.push_back(std::move(object));
  return objects_.back().get();
}

const TScriptClass* TScriptContext::FindClassById(int32_t id) const {
  for (const auto& c : classes_)
    if (c->GetId() == id) return c.get();
  return nullptr;
}

const TScriptClass* TScriptContext::FindClassByName(const char* name) const {
  // Unlike FindMember, class and object names match case-sensitively; a null name finds nothing.
  for (const auto& c : classes_)
    if (name && c->GetName() == name) return c.get();
  return nullptr;
}

const TScriptObject* TScriptContext::FindObject(const char* name) const {
  for (const auto& o : objects_)
    if (name && o->GetName() == name) return o.get();
  return nullptr;
}

template <class Step>
const TScriptClass* TScriptContext::WalkBases(int32_t classId, Step step) const {
  std::set<const TScriptClass*> visited;
  for (const TScriptClass* c = FindClassById(classId); c && visited.insert(c).second;
       c = c->GetBaseId() ? FindClassById(c->GetBaseId()) : nullptr)
    if (step(*c)) return c;
  return nullptr;
}

bool TScriptContext::IsDerivedFrom(int32_t baseId, int32_t classId) const {
  // Because the walk starts at classId, a class counts as derived from itself.
  return WalkBases(classId, [&](const TScriptClass& c) { return c.GetId() == baseId; }) != nullptr;
}

TScriptMemberRef TScriptContext::FindMemberInHierarchy(int32_t classId, const char* name) const {
  TScriptMemberRef found;
  // The nearest class that has the name wins, so a member of a derived class hides a base member
  // of the same name; number is the member's number within owner.
  found.owner = WalkBases(classId, [&](const TScriptClass& c) { return (found.number = c.FindMember(name)) > 0; });
  // When classId is unknown the step never runs, so number is set here explicitly.
  if (!found.owner) found.number = 0;
  return found;
}

}  // namespace shell
