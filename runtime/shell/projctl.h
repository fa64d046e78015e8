// The project controller: owns the open project, opens, saves, closes and
// reopens it, loads the form document of a form element, compiles program
// modules, describes the project's script classes for the automation
// server, and answers the automation members that ask about the project's
// tables, indexes and elements.
//
// What always holds:
//   1. No project: Project() is null and ProjectPath() empty. OpenProject
//      answers 0, 1 (configuration not readable) or 2 (a module's program
//      out of date) with the project open, or a negative code with none
//      open; every failure leaves its text in GetLastMessage(). A path in
//      such a text has this system's separators, however it was stored.
//   2. CloseProject keeps what Reopen needs: the path, the password in its
//      scrambled form (never the plain text) and the key. Reopen asks for
//      no password: scrambling the kept form once gives the text again.
//   3. Script objects are numbers: 1000 the application, 1001 + t table t,
//      2000 + 30 t + i index i of table t, 50000 + 83 t + e element e of
//      table t. A table beyond the 60th, an element beyond the 83rd (or the
//      99th member) and an index beyond the 30th get no number and no
//      member, so no number ever names two objects.
//   4. LoadForm answers a new form that the caller owns, or null with the
//      reason in the last message (a file it cannot read, a form or an
//      embedded form without a page, or a table-view page past the form's
//      pages is "Unable to read file ... for project element ..."); a form of generation 1 comes back as
//      generation 2 with its connection element on its last page: the
//      table view, whose browser edits as far as the form's window allows.
//      The form's page index names that page, so the data window's table
//      view (F11) opens on it.
//   5. The about box of an open project shows its name and about texts,
//      each cut to 40 characters (the first, third and second text in the
//      box's order of legal line, authors and edition), its version and
//      revision, and its note cut to 255 characters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/services/automation.h"
#include "runtime/shell/basewnd.h"
#include "runtime/shell/project.h"

namespace dataviews {
class TDataSource;
}
namespace forms {
class TZetMask;
}

namespace shell {

// Answers of OpenProject beyond the readers' codes.
constexpr int32_t kOpenDone = 0, kOpenConfigUnreadable = 1, kOpenModuleOutOfDate = 2, kOpenCannotOpen = -1;
// Answers of SaveProject.
constexpr int32_t kSaveDone = 0, kSaveProjectFailed = -1, kSaveConfigFailed = -2;

// Script object numbers (rule 3).
constexpr int32_t kApplicationObject = 1000, kFirstTableObject = 1001, kFirstIndexObject = 2000,
                  kIndexesPerTable = 30, kElementMembers = 99, kFirstIndexMember = 100;
// Type numbers of script members.
constexpr int32_t kScriptTypeNone = 0, kScriptTypeReal = 1, kScriptTypeString = 2, kScriptTypeObject = 40,
                  kScriptTypeRange = 100, kScriptTypeTable = 1000, kScriptTypeReport = 2000,
                  kScriptTypeIndex = 3000;

// The script classes of a project as the controller describes them; the
// automation server's script model builds its classes from it.
struct TScriptMemberInfo {
  enum Kind { kEmpty, kProperty, kMethod };
  Kind kind = kEmpty;
  std::string name, description;
  int32_t type = 0;
  std::string paramTypes;  // methods only
  int32_t paramCount = 0;  // methods only
};
struct TScriptClassInfo {
  std::string name;
  int32_t id = 0, base = 0;
  std::vector<TScriptMemberInfo> members;
};
struct TScriptConstantInfo {
  std::string name;
  int32_t type = 0;
};
// Classes in the order they are added: the table classes, "Application",
// "Family", "Report", "Index". The host-command methods of "Application"
// come from the command table that the dispatch server reads; the publisher
// appends them to the class named "Application".
struct TProjectScriptClasses {
  std::vector<TScriptClassInfo> classes;
  std::vector<TScriptConstantInfo> constants;
};
// Hands a description to the automation server, which replaces its previous
// one; null when no project is open.
using TScriptClassPublisher = void (*)(std::unique_ptr<TProjectScriptClasses> classes);
void SetScriptClassPublisher(TScriptClassPublisher publisher);

class TZetProjectController : public TProjectController, public TAutomatedObject {
 public:
  TZetProjectController();
  ~TZetProjectController() override;

  // 0, 1, 2, -1 or the reader's code (rule 1).
  int32_t OpenProject(const char* path, const char* password, uint32_t key);
  // Opens what CloseProject closed last (rule 2).
  int32_t Reopen();
  void CloseProject() override;
  // 0, -1 (project file not written), -2 (configuration not written); with
  // no project 0 and nothing written. A non-empty path becomes the project's.
  int32_t SaveProject(const char* newPath = nullptr);
  int32_t SaveConfig();
  std::string GetConfigPath() const;
  const std::string& GetLastMessage() const { return lastMessage_; }

  // "Unable to read file ... for project element ...": the box of a form
  // or report file that cannot be used, naming the element.
  std::string UnreadableMessage(TZetFamily* family, TZetObject* element) const;
  // A new form of the element bound to the source, or null (rule 4).
  forms::TZetMask* LoadForm(TZetFamily* family, TZetObject* element, dataviews::TDataSource* source, bool check);
  // Brings a form of generation 1 to generation 2: frame elements to the
  // front of their pages, a new last page holding a connection element over
  // the table (or the element's column set) that permits appending, editing
  // and deleting as far as the form's window does; the form's page index
  // names the new page (rule 4).
  static void ConvertOldForm(forms::TZetMask& form, const TFormObject* element, dataviews::TDataSource* source);
  // The engine's answer; 0 when the element has no file.
  int32_t CompileModule(TZetFamily* family, TZetObject* element);
  // The first answer that is not 0.
  int32_t CompileAllModules();
  // Describes the project's classes to the publisher (null without project).
  void RegisterScriptClasses();
  // The description RegisterScriptClasses made (null when none was made).
  std::unique_ptr<TProjectScriptClasses> DescribeScriptClasses() const;

  // Members 230, 233, 234 and 235: 0, -3 or -4.
  int16_t Invoke(uint16_t member, uint16_t function, ZetArgDescriptor* args) override;

  // The spine's view.
  bool OpenProject(const std::string& path) override;
  bool IsOpen() const override { return project_ != nullptr; }
  std::string Title() const override;
  // Rule 5; the base's empty texts without a project.
  void GetAboutInfo(kxmdi::TAboutInfo& info) override;
  bool ElementOfCommand(int32_t command, int& group, int& element) const override;

  TZetProject* Project() const { return project_.get(); }
  const std::string& ProjectPath() const { return projectPath_; }
  // The setup directory of the user settings ("Setup-Verzeichnis").
  std::string SetupDir;

 private:
  std::string lastMessage_;
  std::unique_ptr<TZetProject> project_;
  std::string projectPath_;
  std::string reopenPath_, reopenPassword_;
  uint32_t reopenKey_ = 0;
};

}  // namespace shell
