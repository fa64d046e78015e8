// The project controller: opening (every answer and its message), closing
// and reopening without a password, saving, loading and converting forms,
// the script classes of a project and the automation members.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/files.h"
#include "runtime/data/browfmt.h"
#include "runtime/forms/maskconn.h"
#include "runtime/forms/maskelems.h"
#include "runtime/forms/zetmask.h"
#include "runtime/shell/projctl.h"
#include "runtime/shell/tests/fake_engine.h"
#include "runtime/shell/tests/project_fixture.h"

namespace {

using namespace shell;
using shelltest::FakeEngine;
using shelltest::FakeEngineScope;
using shelltest::ProjectFolder;

// The key the fixture writes the project with and every open here passes; the reopen test checks
// that the project keeps it.
constexpr uint32_t kKey = 7;

// Writes the bytes through the runtime's own file stream, so the files the tests lay down pass
// through the same file layer the controller reads with.
void WriteFile(const std::string& path, const std::string& bytes) {
  kxobject::TKxFileStream file(path.c_str(), kxobject::kFileCreate);
  file.WriteHuge(bytes.data(), uint32_t(bytes.size()));
}

// Sizes the buffer from GetSize and reads it whole, so a test can compare a file on disk byte for
// byte with the bytes the fixture wrote.
std::string FileBytes(const std::string& path) {
  kxobject::TKxFileStream file(path.c_str(), kxobject::kFileRead);
  std::string bytes(size_t(file.GetSize()), '\0');
  file.ReadHuge(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// A project "Kunden" with a password: table Kunden (form, report, module)
// and table Auftrag; its files in a folder of their own.
class ProjectController : public ::testing::Test {
 protected:
  // engine_ is declared before scope_, and folder_ before path_, so each is built before the
  // member that uses it. The project is written to KUNDEN.QPJ and its configuration to KUNDEN.CFG
  // in the same folder, because an open looks for the configuration beside the project file.
  ProjectController() : scope_(engine_) {
    TZetProject project;
    project.SetName("Kunden");
    project.SetRelationText("Kunden.Nr -> Auftrag.KdNr");
    auto* kunden = new TZetFamily("Kunden", "KUNDEN.DAT");
    kunden->Insert(new TFormObject("Eingabe", "EINGABE.FRM"));
    kunden->Insert(new TReportObject("Liste", "LISTE.BER"));
    kunden->Insert(new TModuleObject("Eingabe_", "EINGABE.MOD"));
    project.Insert(kunden);
    project.Insert(new TZetFamily("Auftrag", "AUFTRAG.DAT"));
    // The password is set after the tables are inserted and is written with kKey, so the file on
    // disk asks for it when opened.
    project.SetPassword("GeheimesPasswort", kKey);
    // Kept so the save tests can prove that the file on disk did not change.
    projectBytes_ = shelltest::Bytes(project);
    WriteFile(path_, projectBytes_);
    kxobject::TMemStream config(4096, 4096);
    project.WriteConfig(config);
    configBytes_ = shelltest::StreamBytes(config);
    WriteFile(folder_.File("KUNDEN.CFG"), configBytes_);
    // The program the module EINGABE.MOD compiles to: one procedure without parameters. Opening
    // checks the module against it; without it the open answers kOpenModuleOutOfDate.
    engine_.programs["EINGABE.PRG"] = {{"OnOpenProject", ""}};
  }
  // Runs before any member is destroyed, so whatever a test left open is closed while the engine
  // and the folder still exist.
  ~ProjectController() override { controller_.CloseProject(); }

  FakeEngine engine_;
  FakeEngineScope scope_;
  ProjectFolder folder_;
  const std::string path_ = folder_.File("KUNDEN.QPJ");
  std::string projectBytes_, configBytes_;
  TZetProjectController controller_;
};

TEST_F(ProjectController, OpenAnswersAndMessages) {
  const std::string missing = folder_.File("FEHLT.QPJ");
  EXPECT_EQ(controller_.OpenProject(missing.c_str(), "", 0), kOpenCannotOpen);
  EXPECT_EQ(controller_.GetLastMessage(), "Could not open project file " + missing + ".");
  // A wrong password leaves no project behind: Project() stays null and the path stays empty.
  EXPECT_EQ(controller_.OpenProject(path_.c_str(), "falsch", kKey), kReadPassword);
  EXPECT_EQ(controller_.GetLastMessage(), "Invalid Password");
  EXPECT_EQ(controller_.Project(), nullptr);
  EXPECT_TRUE(controller_.ProjectPath().empty());

  // Only the first ten characters of the password are given, and the open succeeds.
  ASSERT_EQ(controller_.OpenProject(path_.c_str(), "GeheimesPa", kKey), kOpenDone);
  EXPECT_EQ(controller_.Project()->GetName(), "Kunden");
  // The configuration path is the project path with its extension changed: KUNDEN.QPJ gives
  // KUNDEN.CFG.
  EXPECT_EQ(controller_.GetConfigPath(), folder_.File("KUNDEN.CFG"));
  // Element 2 of table 0 is the module Eingabe_. Its procedure names come from the fake program
  // set up in the fixture.
  const auto* module = static_cast<const TModuleObject*>(controller_.Project()->FamilyAt(0)->ElementAt(2));
  EXPECT_EQ(module->ProcedureNames(), (std::vector<std::string>{"OnOpenProject"}));
  // The relations are bound as the tables open, not before: each table that
  // opens binds them again over every open table; one that does not open
  // binds nothing.
  const std::string build = "ZetBuildRelations Kunden.Nr -> Auftrag.KdNr";
  const auto builds = [&] { return std::count(engine_.log.begin(), engine_.log.end(), build); };
  EXPECT_EQ(builds(), 0);
  // The fake engine answers -1 for Auftrag's table path, so that open fails and must bind no
  // relations.
  engine_.openResults[controller_.Project()->FamilyAt(1)->GetTablePath()] = -1;
  EXPECT_EQ(controller_.Project()->FamilyAt(1)->OpenRelation("", 0), -1);
  EXPECT_EQ(builds(), 0);
  engine_.openResults.clear();
  // For table t, the count of binds is t + 1. Each open first unbinds (the entry before last in
  // the log) and then binds the whole relation text again.
  for (int32_t t = 0; t < controller_.Project()->Count; ++t) {
    ASSERT_EQ(controller_.Project()->FamilyAt(t)->OpenRelation("", 0), 0);
    EXPECT_EQ(builds(), t + 1);
    EXPECT_EQ(engine_.log.end()[-2], "ZetUnBuildRelations");
    EXPECT_EQ(engine_.log.back(), build);
  }
  controller_.CloseProject();

  // Without its configuration file the open answers kOpenConfigUnreadable, but the project stays
  // open.
  std::filesystem::remove(folder_.File("KUNDEN.CFG"));
  EXPECT_EQ(controller_.OpenProject(path_.c_str(), "GeheimesPasswort", kKey), kOpenConfigUnreadable);
  EXPECT_EQ(controller_.GetLastMessage(), "Konfigurationsdatei (*.CFG) kann nicht geladen werden");
  EXPECT_NE(controller_.Project(), nullptr);
  controller_.CloseProject();

  // With no program for EINGABE.PRG, the module counts as out of date. The message names the
  // module element, and the project stays open.
  engine_.programs.clear();
  EXPECT_EQ(controller_.OpenProject(path_.c_str(), "GeheimesPasswort", kKey), kOpenModuleOutOfDate);
  EXPECT_EQ(controller_.GetLastMessage(),
            "Program file Eingabe_ is not up to date. Please select Project/Compile All Modules in the Project ");
  EXPECT_NE(controller_.Project(), nullptr);  // the project stays open
}

TEST_F(ProjectController, ReopenAsksNoPasswordAndSavingKeepsTheBytes) {
  // With no project open, the save answers kSaveDone and the file still holds the fixture's bytes.
  EXPECT_EQ(controller_.SaveProject(), kSaveDone);  // no project: nothing written
  EXPECT_EQ(FileBytes(path_), projectBytes_);
  ASSERT_EQ(controller_.OpenProject(path_.c_str(), "GeheimesPasswort", kKey), kOpenDone);
  controller_.CloseProject();
  EXPECT_EQ(controller_.Project(), nullptr);
  // Closing also clears the project directory.
  EXPECT_TRUE(ProjectDirectory().empty());
  // Reopen passes no path, password or key; it uses those of the last open, and the project key
  // checked next comes back as kKey.
  ASSERT_EQ(controller_.Reopen(), kOpenDone);
  EXPECT_EQ(controller_.Project()->GetProjectKey(), kKey);

  const std::string copy = folder_.File("KOPIE.QPJ");
  // Saving under a new name moves ProjectPath to the copy and writes KOPIE.CFG beside it. Both
  // files equal the originals because nothing in the project changed.
  EXPECT_EQ(controller_.SaveProject(copy.c_str()), kSaveDone);
  EXPECT_EQ(controller_.ProjectPath(), copy);
  EXPECT_EQ(FileBytes(copy), projectBytes_);
  EXPECT_EQ(FileBytes(folder_.File("KOPIE.CFG")), configBytes_);
  // The save sets FileStamp.
  EXPECT_NE(controller_.Project()->FileStamp, 0u);
}

TEST_F(ProjectController, LoadFormReadsTheElementsFileOrTellsWhy) {
  ASSERT_EQ(controller_.OpenProject(path_.c_str(), "GeheimesPasswort", kKey), kOpenDone);
  TZetFamily* kunden = controller_.Project()->FamilyAt(0);
  // A one-page form written to EINGABE.FRM, the file of element 0.
  forms::TZetMask stored(nullptr);
  stored.AddPage();
  ASSERT_EQ(stored.WriteToFile(folder_.File("EINGABE.FRM").c_str()), 0);
  // LoadForm hands over the form it makes, so unique_ptr deletes it.
  std::unique_ptr<forms::TZetMask> form(controller_.LoadForm(kunden, kunden->ElementAt(0), nullptr, false));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GetGeneration(), 2);
  EXPECT_EQ(form->Count, 1);
  // A stored name joined to the project's folder is shown with this
  // system's separators.
  kunden->ElementAt(1)->SetFileName(folder_.File("MASKEN\\LISTE.FRM").c_str());
  EXPECT_EQ(controller_.LoadForm(kunden, kunden->ElementAt(1), nullptr, false), nullptr);
  EXPECT_EQ(controller_.GetLastMessage(),
            "Unable to read file " + folder_.File("MASKEN/LISTE.FRM") + " for project element Kunden.Liste.");
}

TEST(ProjectForms, AFirstGenerationFormGetsAConnectionElement) {
  // Runs the conversion with and without a column set on the element, because only the column set
  // adds a format.
  for (bool withColumns : {false, true}) {
    forms::TZetMask form(nullptr);
    form.AddPage();
    forms::TMaskPage* page = form.PageAt(0);
    // The label is inserted at index 0 and the frame at index 1. After the conversion the frame is
    // at index 0.
    page->InsertElement(0, new forms::TLabelElement(page, 0, {10, 10, 100, 30}, "Name"));
    page->InsertElement(1, new forms::TFrameElement(page, 0, {5, 5, 500, 300}, "Rahmen"));
    // Generation 1 marks the form as old, so ConvertOldForm converts it. It then sets generation 2
    // and adds a second page.
    form.SetGeneration(1);
    TFormObject element("Eingabe", "EINGABE.FRM");
    if (withColumns) {
      auto* columns = new dataviews::TBrowserFormat();
      columns->InsertColumn(0, "Name", 20, -1, "Name");
      element.SetColumns(columns);
    }
    // Counted before the conversion, so the check at the end sees only the format the conversion
    // adds.
    const int32_t formats = form.GetFormatCount();
    TZetProjectController::ConvertOldForm(form, &element, nullptr);
    EXPECT_EQ(page->ElementAt(0)->GetRecordCode(), forms::kCodeFrame);
    EXPECT_EQ(form.GetGeneration(), 2);
    ASSERT_EQ(form.Count, 2);
    EXPECT_EQ(form.GetPageIndex(), 1);  // the table view (F11) opens on the new page
    forms::TMaskPage* last = form.PageAt(1);
    ASSERT_EQ(last->Count, 1);
    auto* connection = dynamic_cast<forms::TConnectionField*>(last->ElementAt(0));
    ASSERT_NE(connection, nullptr);
    kxobject::TRect bounds;
    connection->GetBounds(bounds);
    // The connection field placed on the new page starts at 30,30.
    EXPECT_EQ(bounds.left, 30);
    EXPECT_EQ(bounds.top, 30);
    EXPECT_EQ(connection->GetStyleFlags() & 0x73, 0x73);  // header, buttons; append, edit, delete
    EXPECT_EQ(connection->GetKind(), -1);
    // The conversion adds one format when the element has columns, and none when it has none.
    EXPECT_EQ(form.GetFormatCount(), formats + (withColumns ? 1 : 0));
  }
}

// The automation members over a project of two tables with three indexes.
TEST_F(ProjectController, MembersAnswerForTablesIndexesAndElements) {
  ASSERT_EQ(controller_.OpenProject(path_.c_str(), "GeheimesPasswort", kKey), kOpenDone);
  // Every table is opened so that the index names below apply to an open relation.
  for (int32_t t = 0; t < controller_.Project()->Count; ++t)
    ASSERT_EQ(controller_.Project()->FamilyAt(t)->OpenRelation(nullptr, 0), 0);
  // The three index files give index handles 2000, 2001 and 2002; for example, 2001 answers
  // KUNDEN.INR and the name Kunden.Index_RecordId.
  engine_.indexNames = "KUNDEN.ID,KUNDEN.INR,NAME.IDX";
  struct Case {
    uint16_t member, function;
    int32_t object;
    int16_t answer;
    std::string text;  // a text result ("*" and the end of a path), or the number as text
  } cases[] = {
      {233, 1, 1000, 0, "1001"},        {233, 3, 1000, -3, ""},     {233, 2, 1001, 0, "50001"},
      {233, 4, 1001, -3, ""},           {233, 100, 1001, 0, "2000"}, {233, 102, 1001, 0, "2002"},
      {233, 103, 1001, -3, ""},         {233, 0, 2001, 0, "KUNDEN.INR"}, {233, 1, 50001, 0, "*\\LISTE.BER"},
      {233, 1, 999, -3, ""},            {230, 80, 2000, 0, "Kunden.Index_Standard"},
      {230, 80, 2001, 0, "Kunden.Index_RecordId"},  {230, 80, 2002, 0, "Kunden.Index_NAME"},
      {230, 81, 2002, 0, "NAME.IDX"},   {230, 80, 2003, -3, ""},   {230, 80, 50001, 0, "KUNDEN.Liste"},
      {230, 81, 50001, 0, "LISTE.BER"}, {230, 80, 50083, 0, ""},   {230, 80, 50415, -4, ""},
      {230, 80, 1500, -4, ""},          {234, 0, 1000, -3, ""},    {235, 8, 1000, 0, ""},
      {235, 9, 1000, -3, ""},
  };
  // Cases whose answer is not 0 (-3 or -4) check only the answer.
  for (const Case& c : cases) {
    // A zeroed 256-byte buffer for a text result.
    uint8_t text[256] = {};
    // Members ask their own object; the commands 80 and 81 name it as their
    // parameter, and a program's call leaves the frame's handle (10000) as
    // the call's own object.
    double number = 0, object = c.object, own = c.member == 230 ? 10000 : c.object;
    // The expected text decides the kind of result. "1001" starts with a digit, so the result is a
    // number read as a double. "KUNDEN.INR", "*\LISTE.BER" and "" are texts.
    const bool textResult = c.text.empty() || !std::isdigit(static_cast<unsigned char>(c.text[0]));
    // Argument 0 receives the result ('S' a text buffer, 'R' a double). Argument 1 is the call's
    // own object and argument 2 the object parameter, both passed as doubles.
    ZetArgDescriptor args[3] = {{' ', textResult ? 'S' : 'R', textResult ? text : reinterpret_cast<uint8_t*>(&number)},
                                {' ', 'R', reinterpret_cast<uint8_t*>(&own)},
                                {' ', 'R', reinterpret_cast<uint8_t*>(&object)}};
    EXPECT_EQ(controller_.Invoke(c.member, c.function, args), c.answer) << c.member << " " << c.object;
    if (c.answer != 0) continue;
    // A number result is cut to int32 before it is compared: 1001.0 gives "1001".
    std::string result = textResult ? reinterpret_cast<char*>(text) : std::to_string(int32_t(number));
    // A full path is compared only from its last backslash: "...\LISTE.BER" gives "*\LISTE.BER".
    if (c.text[0] == '*') result = "*" + result.substr(result.rfind('\\'));  // a full path: its name
    EXPECT_EQ(result, c.text) << c.member << " " << c.function << " " << c.object;
  }
}

// The publisher lambda captures nothing, so it leaves what it receives in these globals for the
// test to inspect.
std::unique_ptr<TProjectScriptClasses> g_published;
bool g_publishedCalled = false;

TEST_F(ProjectController, ScriptClassesDescribeTheProject) {
  SetScriptClassPublisher([](std::unique_ptr<TProjectScriptClasses> classes) {
    g_published = std::move(classes);
    g_publishedCalled = true;
  });
  // Without a project the publisher is still called, with a null description.
  controller_.RegisterScriptClasses();
  EXPECT_TRUE(g_publishedCalled);
  EXPECT_EQ(g_published, nullptr);  // no project: a null description

  ASSERT_EQ(controller_.OpenProject(path_.c_str(), "GeheimesPasswort", kKey), kOpenDone);
  // Only Kunden is opened, so only Kunden gets index members.
  ASSERT_EQ(controller_.Project()->FamilyAt(0)->OpenRelation(nullptr, 0), 0);
  engine_.indexNames = "KUNDEN.ID,NAME.IDX";
  controller_.RegisterScriptClasses();
  // Cleared once it has been used, so no later registration writes into these globals.
  SetScriptClassPublisher(nullptr);
  ASSERT_NE(g_published, nullptr);
  const auto& classes = g_published->classes;
  std::vector<std::string> names;
  for (const TScriptClassInfo& c : classes) names.push_back(c.name + ":" + std::to_string(c.id));
  // The tables take ids from 1001 in project order, followed by the fixed classes Application,
  // Family, Report and Index.
  EXPECT_EQ(names, (std::vector<std::string>{"Kunden:1001", "Auftrag:1002", "Application:1000", "Family:1000",
                                             "Report:2000", "Index:3000"}));
  const TScriptClassInfo& kunden = classes[0];
  EXPECT_EQ(kunden.base, 1000);
  // The index members start at slot 99. KUNDEN.ID becomes Index_Standard at 99 and NAME.IDX
  // becomes Index_NAME at 100, giving 101 members. Auftrag, with no index, stops at 99.
  ASSERT_EQ(kunden.members.size(), 101u);
  EXPECT_EQ(kunden.members[0].kind, TScriptMemberInfo::kEmpty);
  EXPECT_EQ(kunden.members[1].name, "Liste");
  EXPECT_EQ(kunden.members[1].type, kScriptTypeReport);
  EXPECT_EQ(kunden.members[99].name, "Index_Standard");
  EXPECT_EQ(kunden.members[100].name, "Index_NAME");
  EXPECT_EQ(kunden.members[100].type, kScriptTypeIndex);
  EXPECT_EQ(classes[1].members.size(), 99u);  // no relation open: no indexes
  const TScriptClassInfo& application = classes[2];
  ASSERT_EQ(application.members.size(), 2u);
  // Application holds one member per table, named in upper case and typed with the table's class
  // id (Auftrag: 1002).
  EXPECT_EQ(application.members[0].name, "KUNDEN");
  EXPECT_EQ(application.members[1].type, 1002);
  EXPECT_EQ(g_published->constants.size(), 3u);
  // Frees the description so the global holds nothing after the test.
  g_published.reset();
}

}  // namespace

// A project saved onto a disk that cannot hold it whole (writes beyond a
// few bytes fail) or over a read-only file answers that it failed, and the
// project file that was there stays as it was: the next start opens it.
TEST_F(ProjectController, ASaveThatFailsLeavesTheProjectFileAsItWas) {
  ASSERT_EQ(controller_.OpenProject(path_.c_str(), "GeheimesPasswort", kKey), kOpenDone);
  // A new password makes the saved bytes differ from the file, so an unchanged file proves that no
  // save reached it.
  controller_.Project()->SetPassword("NeuesPasswort", kKey);
  // The project must be longer than the 40-byte limit set below, so its write cannot finish.
  ASSERT_GT(projectBytes_.size(), 40u);
  {
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending the
    // process.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit was{};
    getrlimit(RLIMIT_FSIZE, &was);
    rlimit small = was;
    small.rlim_cur = 40;
    setrlimit(RLIMIT_FSIZE, &small);
    const int32_t answer = controller_.SaveProject();
    // The limit and the handler are restored before any check, so a failing expectation cannot
    // leave them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(answer, kSaveProjectFailed);
  }
  EXPECT_FALSE(controller_.GetLastMessage().empty());
  EXPECT_EQ(FileBytes(path_), projectBytes_);

  // Both the mode bits and the platform's read-only attribute are set. Both are cleared again at
  // the end, so the reopen and the later save can write.
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  ASSERT_EQ(platform::SetAttributes(path_, platform::kAttrReadOnly), 0);
  EXPECT_EQ(controller_.SaveProject(), kSaveProjectFailed);
  EXPECT_EQ(FileBytes(path_), projectBytes_);
  ASSERT_EQ(platform::SetAttributes(path_, 0), 0);
  chmod(path_.c_str(), 0644);
  controller_.CloseProject();
  // Reopening with the old password shows that the file still holds the old project.
  EXPECT_EQ(controller_.OpenProject(path_.c_str(), "GeheimesPasswort", kKey), kOpenDone);
  std::error_code ec;
  // After the failed saves, no file whose name contains "$$$" is left in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path_).parent_path(), ec))
    EXPECT_EQ(entry.path().string().find("$$$"), std::string::npos) << entry.path();
  // A save that succeeds puts a new file in the old one's place: it keeps
  // who may read and write it.
  ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
  ASSERT_EQ(controller_.SaveProject(), kSaveDone);
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  // Only the permission bits are compared; st_mode also holds the file type.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A project file that is a symbolic link (a relative one, into another
// folder) is saved through it: the link stays, its target gets the new
// project with its permissions, and neither folder keeps a temporary file.
TEST_F(ProjectController, ASaveThroughASymbolicLinkWritesItsTarget) {
  namespace fs = std::filesystem;
  // The target folder's name holds bytes outside ASCII and a space, and the link points into it by
  // a relative path.
  const fs::path link = path_, folder = fs::path(path_).parent_path() / "Gr\xC3\xB6\xC3\x9F" "e Ablage";
  const fs::path target = folder / link.filename();
  fs::create_directories(folder);
  // The project file is moved into the folder, and a link with its old name takes its place.
  fs::rename(link, target);
  fs::create_symlink(fs::path("Gr\xC3\xB6\xC3\x9F" "e Ablage") / link.filename(), link);
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(controller_.OpenProject(path_.c_str(), "GeheimesPasswort", kKey), kOpenDone);
  // A new password makes the saved target differ from projectBytes_.
  controller_.Project()->SetPassword("NeuesPasswort", kKey);
  ASSERT_EQ(controller_.SaveProject(), kSaveDone);
  EXPECT_TRUE(fs::is_symlink(link));
  // After the save the link still exists with the same relative target, so the save wrote through
  // it.
  EXPECT_EQ(fs::read_symlink(link), fs::path("Gr\xC3\xB6\xC3\x9F" "e Ablage") / link.filename());
  EXPECT_NE(FileBytes(target.string()), projectBytes_);
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // Both the link's folder and the target's folder are checked for leftover "$$$" files.
  for (const fs::path& dir : {link.parent_path(), folder})
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().string().find("$$$"), std::string::npos) << entry.path();
  controller_.CloseProject();
  // Opening through the link with the new password shows that the target holds the saved project.
  EXPECT_EQ(controller_.OpenProject(path_.c_str(), "NeuesPasswort", kKey), kOpenDone);
}
