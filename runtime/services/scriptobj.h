// The script object model: which classes of runtime objects a Lumo program
// may use, their methods and properties with the types of parameters and
// values, and the named objects that exist. The project controller fills a
// context when a project opens; the command dispatch server answers the
// engine's member look-ups and descriptions from it. The model describes;
// the members themselves run in the automated objects.
//
// What always holds:
//   1. Type codes and class ids share one number space: 1 real, 2 string,
//      40 object reference, 100 range, 101 selection, 1000 table (and the
//      application class), 2000 report, 3000 index; a table's class has an
//      id of its own above 1000.
//   2. Members are numbered from 1 in the order they were added; a member
//      name matches without regard to case, umlauts folded. Class names
//      match exactly.
//   3. A look-up by id answers the first class added with that id, so 1000
//      finds the application class even when a later class takes 1000 too.
//   4. Walking base classes visits each class at most once: a chain of base
//      ids that loops ends the walk as an unknown base would.
//   5. A method has at most 30 parameters, each of a known type: the
//      builders refuse (answer null for) a letter other than R, S or O, an
//      unknown type name, or a 31st parameter, before anything is built.
//   6. A member's description is kept with every "|" turned into a line
//      break: line 0 describes the member, line i+1 helps with parameter i.
//   7. Look-ups answer null, 0 or false; none throws.
//
// Its folder, runtime/services, holds the shell's shared dialogs and services,
// below the forms and views that use them; it knows the data layer and the
// output contexts, never forms, reports, views or the shell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shell {

constexpr int32_t kScriptReal = 1, kScriptString = 2, kScriptObject = 40, kScriptRange = 100,
                  kScriptSelection = 101, kScriptTable = 1000, kScriptReport = 2000, kScriptIndex = 3000;
constexpr int32_t kApplicationClassId = 1000;
constexpr int kMaxScriptParams = 30;
constexpr uint8_t kScriptMethodKind = 0, kScriptPropertyKind = 1;

// The type of a parameter letter ("R", "S", "O"), 0 for any other.
int32_t ScriptTypeOfLetter(char letter);

class TScriptClassMember {
 public:
  virtual ~TScriptClassMember() = default;
  uint8_t GetKind() const { return kind_; }
  const std::string& GetName() const { return name_; }
  int32_t GetValueType() const { return valueType_; }
  // Line 0 of the description, at most size - 1 bytes (rule 6).
  void GetDescription(char* buffer, int32_t size) const { DescriptionLine(0, buffer, size); }

 protected:
  TScriptClassMember(uint8_t kind, const char* name, const char* description, int32_t valueType);
  void DescriptionLine(int32_t line, char* buffer, int32_t size) const;

 private:
  uint8_t kind_;
  std::string name_;
  std::vector<std::string> lines_;  // the description split at "|"
  int32_t valueType_;
};

class TScriptClassProperty : public TScriptClassMember {
 public:
  TScriptClassProperty(const char* name, const char* description, int32_t valueType)
      : TScriptClassMember(kScriptPropertyKind, name, description, valueType) {}
};

class TScriptClassMethod : public TScriptClassMember {
 public:
  // One parameter per letter; null for a letter outside R, S, O (rule 5).
  static std::unique_ptr<TScriptClassMethod> FromLetters(const char* name, const char* description,
                                                         const char* letters, int32_t tag, int32_t valueType);
  // One parameter per type name ("Real", "String", "Range", "Selection",
  // "Table", "Report", "Index") separated by "|"; value type 0.
  static std::unique_ptr<TScriptClassMethod> FromTypeNames(const char* name, const char* description,
                                                           const char* typeNames, int32_t tag);

  int32_t GetParamCount() const { return int32_t(params_.size()); }
  int32_t GetParamType(int32_t i) const;  // 0 outside the parameters
  void GetParamHelp(int32_t i, char* buffer, int32_t size) const { DescriptionLine(i + 1, buffer, size); }
  // A string or a selection: the two kinds the engine passes as text.
  bool IsTextParam(int32_t i) const;
  int32_t GetTag() const { return tag_; }

 private:
  TScriptClassMethod(const char* name, const char* description, std::vector<int32_t> params, int32_t tag,
                     int32_t valueType);
  std::vector<int32_t> params_;
  int32_t tag_;
};

class TScriptClass {
 public:
  TScriptClass(const char* name, int32_t id, int32_t baseId);
  const std::string& GetName() const { return name_; }
  int32_t GetId() const { return id_; }
  int32_t GetBaseId() const { return baseId_; }

  // Adds the member as the next number; answers it.
  int32_t AddMember(std::unique_ptr<TScriptClassMember> member);
  int32_t GetMemberCount() const { return int32_t(members_.size()); }
  // Member number (1-based), null outside 1..count.
  const TScriptClassMember* GetMember(int32_t number) const;
  // The number of the member of that name, 0 when none (rule 2).
  int32_t FindMember(const char* name) const;

 private:
  std::string name_;
  int32_t id_, baseId_;
  std::vector<std::unique_ptr<TScriptClassMember>> members_;
};

class TScriptObject {
 public:
  TScriptObject(const char* name, int32_t value) : name_(name ? name : ""), value_(value) {}
  const std::string& GetName() const { return name_; }
  int32_t GetValue() const { return value_; }

 private:
  std::string name_;
  int32_t value_;
};

// A member found in a class or one of its bases.
struct TScriptMemberRef {
  const TScriptClass* owner = nullptr;  // the class whose member it is
  int32_t number = 0;                   // its number there
};

class TScriptContext {
 public:
  TScriptClass* AddClass(std::unique_ptr<TScriptClass> scriptClass);
  TScriptObject* AddObject(std::unique_ptr<TScriptObject> object);

  const TScriptClass* FindClassById(int32_t id) const;        // rule 3
  const TScriptClass* FindClassByName(const char* name) const;  // exact name
  const TScriptObject* FindObject(const char* name) const;    // exact name
  int32_t GetClassCount() const { return int32_t(classes_.size()); }
  int32_t GetObjectCount() const { return int32_t(objects_.size()); }

  // A class counts as derived from itself; unknown ids and loops: false.
  bool IsDerivedFrom(int32_t baseId, int32_t classId) const;
  // The member of that name in the class, else in its bases in turn
  // (rule 4); owner null when none has it.
  TScriptMemberRef FindMemberInHierarchy(int32_t classId, const char* name) const;

 private:
  // Calls step on the class of classId and its bases until it answers
  // true; each class at most once. Answers the class it stopped at.
  template <class Step>
  const TScriptClass* WalkBases(int32_t classId, Step step) const;

  std::vector<std::unique_ptr<TScriptClass>> classes_;
  std::vector<std::unique_ptr<TScriptObject>> objects_;
};

}  // namespace shell
