// The project controller (see projctl.h).
#include "runtime/shell/projctl.h"

#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/gdi/wingdi.h"
#include "runtime/data/browfmt.h"
#include "runtime/data/datasrc.h"
#include "runtime/forms/maskconn.h"
#include "runtime/forms/maskelems.h"
#include "runtime/forms/zetmask.h"
#include "runtime/services/zetengine.h"
#include "runtime/toolkit/kxfont.h"
#include "runtime/toolkit/kxstring.h"

namespace shell {

namespace {

// Text limits; each buffer that receives such a text is declared one larger to hold the
// terminator.
constexpr int32_t kMaxMessageName = 80, kMaxCheckText = 100, kMaxStreamErrorText = 80, kMaxIndexName = 44,
                  kMaxTypeName = 255, kMaxPassword = 40, kMaxPath = 259;
// The members Invoke serves: 234 never answers here, 235 answers only for function 8, and 230 (a
// call) and 233 (a getter) walk the script object numbers.
constexpr uint16_t kMemberCall = 230, kGetMember = 233, kDispatch234 = 234, kDispatch235 = 235;
constexpr uint16_t kFunctionTypeName = 80, kFunctionName = 81, kFunctionServed235 = 8;
// Invoke's answers: 0 when the member was served, -3 when this object does not serve it, and -4
// when a member call names no object number that it can decode.
constexpr int16_t kDone = 0, kNotServedHere = -3, kBadObject = -4;
// ConvertOldForm places the connection element at (30, 30) and sizes it to the new page's width
// and height.
constexpr int32_t kConnectionX = 30, kConnectionY = 30;
// The table view's browser: the header row and the navigation buttons, and
// appending, editing and deleting, which the browser, sharing the form's
// records, allows only as far as the form's window does. Without these the
// table view stayed read-only while its window was in edit mode.
constexpr uint16_t kConnectionStyleBits = 0x0073;
constexpr int kConnectionTextStyle = 8;
constexpr uint32_t kConfigUnreadableText = 54131, kFormMisfitText = 54130;

// Null until SetScriptClassPublisher is called; while it is null, RegisterScriptClasses describes
// nothing.
TScriptClassPublisher g_publisher = nullptr;

// printf with one text argument into a std::string.
std::string Format(const char* pattern, const std::string& a, const std::string& b = {}) {
  // The first snprintf only measures. A negative answer (an encoding error) yields an empty text.
  // The buffer has one extra byte for the terminator, which pop_back removes. b is passed even to
  // one-%s patterns, where it is ignored.
  const int n = std::snprintf(nullptr, 0, pattern, a.c_str(), b.c_str());
  std::string text(size_t(n > 0 ? n : 0) + 1, '\0');
  std::snprintf(text.data(), text.size(), pattern, a.c_str(), b.c_str());
  text.pop_back();
  return text;
}

std::string ResourceText(uint32_t id) { return kxstring::TKxString(id).CStr(); }

std::string StreamError(int32_t code) {
  char text[kMaxStreamErrorText + 1];
  kxobject::StreamErrorText(code, text, kMaxStreamErrorText);
  return text;
}

std::string DirectoryOf(const std::string& path) {
  char directory[kMaxPath + 1];
  return kxstring::GetDriveDir(directory, path.c_str(), kMaxPath);
}

std::string Upper(std::string text) {
  kxstring::StrUpperGerman(text.data());
  return text;
}

// The engine's index file names of a table, at most kIndexesPerTable.
std::vector<std::string> IndexNames(const TZetFamily& family) {
  std::vector<std::string> names;
  // A family with relation 0 has no engine relation, so it has no indexes.
  if (family.GetRelation() == 0) return names;
  const std::string list = ZetEngine().RltnGetIndexNames(family.GetRelation());
  // Splits the engine's comma list, dropping empty pieces and stopping after kIndexesPerTable
  // names: "A.ID,,B.IX" gives "A.ID" and "B.IX", and a 31st index gets no script number.
  for (size_t start = 0; start < list.size() && int32_t(names.size()) < kIndexesPerTable;) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) names.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The script name of an index: "Index_Standard", "Index_RecordId" or
// "Index_" and the index name without its extension.
std::string IndexMemberName(const std::string& index) {
  // "KUNDEN.ID" gives "Index_Standard", "x.INR" gives "Index_RecordId", and "NAME.IX" gives
  // "Index_NAME". Without a dot the extension is empty and substr(0, npos) keeps the whole name;
  // either way the name is cut to 44 characters.
  const size_t dot = index.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : index.substr(dot);
  if (kxstring::StrEqualNoCase(extension.c_str(), ".id")) return "Index_Standard";
  if (kxstring::StrEqualNoCase(extension.c_str(), ".inr")) return "Index_RecordId";
  return "Index_" + index.substr(0, dot).substr(0, kMaxIndexName);
}

void WriteResultText(ZetArgDescriptor* args, const std::string& text) {
  if (!args || args[0].type != 'S' || !args[0].value) return;
  // Writes only into a string slot that has a buffer, cut to 255 characters plus a terminator, so
  // the caller's buffer must hold 256 bytes.
  const size_t n = std::min(text.size(), size_t(kMaxTypeName));
  std::memcpy(args[0].value, text.data(), n);
  args[0].value[n] = 0;
}

void WriteResultNumber(ZetArgDescriptor* args, int32_t number) {
  // The real is copied byte by byte, so the slot's buffer needs no particular alignment.
  if (!args || args[0].type != 'R' || !args[0].value) return;
  const double value = number;
  std::memcpy(args[0].value, &value, sizeof value);
}

int32_t NumberAt(const ZetArgDescriptor* args, int slot) {
  if (!args || !args[slot].value) return 0;
  double value = 0;
  std::memcpy(&value, args[slot].value, sizeof value);
  // The slot holds a double. Values outside the int32 range, and NaN (which fails both
  // comparisons), give 0; others truncate toward zero, so 12.9 gives 12.
  return value > -2147483648.0 && value < 2147483648.0 ? int32_t(value) : 0;
}

// The object a member call is about: the call's own object; for the
// commands 80 and 81, which name it as their parameter
// (GibDateiNamen(KUNDEN.Kundenliste)), that parameter when it is given.
// The call's own object of a command is the server's default object, the
// frame, whose number names no project object.
int32_t ObjectOf(const ZetArgDescriptor* args, uint16_t member, uint16_t function) {
  // For member 230 with function 80 or 81, slot 2 = 50005 gives object 50005; slot 2 = 0 falls
  // back to slot 1.
  const bool named = member == kMemberCall && (function == kFunctionTypeName || function == kFunctionName);
  if (named && NumberAt(args, 2) != 0) return NumberAt(args, 2);
  return NumberAt(args, 1);
}

}  // namespace

void SetScriptClassPublisher(TScriptClassPublisher publisher) { g_publisher = publisher; }

TZetProjectController::TZetProjectController() = default;

// A project still open is closed rather than left to an assertion at exit.
TZetProjectController::~TZetProjectController() { CloseProject(); }

// ---- opening and closing ----

int32_t TZetProjectController::OpenProject(const char* path, const char* password, uint32_t key) {
  // Opening requires that no project is open and that the path is cleared; callers must call
  // CloseProject first.
  if (project_ || !projectPath_.empty()) throw kxobject::xmsg("!QmkProject && QmkProjectPath.IsEmpty()");
  const std::string file = path ? path : "";
  kxobject::TKxFileStream stream(file.c_str(), kxobject::kFileRead);
  if (stream.Status != 0) {
    lastMessage_ = Format("Could not open project file %s.", kxstring::ShownPath(file));
    return kOpenCannotOpen;
  }
  auto project = std::make_unique<TZetProject>();
  // On any reader failure the partly read project is freed with its unique_ptr, and the controller
  // stays without a project; kReadPassword is the only code with its own text.
  const int32_t read = project->Read(stream, password, key);
  if (read != kReadDone) {
    lastMessage_ = read == kReadPassword ? "Invalid Password" : "Could not open project";
    return read;
  }
  // The project is taken over only after a complete read, so the no-project state of rule 1 holds
  // on every failure above.
  project_ = std::move(project);
  project_->FileStamp = stream.GetDosDateTime();
  projectPath_ = file;
  // Stored paths become absolute against the project file; SaveProject makes them relative only
  // for the time it writes.
  project_->MakeAbsolute(file.c_str());
  // No table is open yet: each binds the relations as it opens.
  const std::string directory = DirectoryOf(file);
  ZetEngine().SetProjectDir(directory);
  SetProjectDirectory(directory);
  SetSetupDirectory(SetupDir);
  int32_t answer = kOpenDone;
  // An unreadable configuration is not fatal: the project stays open with answer 1, unless an
  // out-of-date module below replaces it with 2.
  if (project_->ReadConfig(GetConfigPath().c_str()) != kReadDone) {
    lastMessage_ = ResourceText(kConfigUnreadableText);
    answer = kOpenConfigUnreadable;
  }
  // A module whose LoadProcedureNames answers nonzero stops the scan with answer 2; the project
  // stays open and the message names that first module.
  for (int32_t t = 0; t < project_->Count; ++t) {
    const TZetFamily* family = project_->FamilyAt(t);
    for (int32_t e = 0; e < family->Count; ++e) {
      TZetObject* element = family->ElementAt(e);
      if (element->GetKind() != kKindModule || static_cast<TModuleObject*>(element)->LoadProcedureNames() == 0)
        continue;
      lastMessage_ = Format(
          "Program file %s is not up to date. Please select Project/Compile All Modules in the Project ",
          element->GetName());
      return kOpenModuleOutOfDate;
    }
  }
  return answer;
}

// Answers 1 and 2 are both >= 0, so the spine counts them as opened.
bool TZetProjectController::OpenProject(const std::string& path) { return OpenProject(path.c_str(), "", 0) >= 0; }

void TZetProjectController::CloseProject() {
  if (!project_) return;
  // What changed while the project was used (placements, orders, views)
  // stays for the next open.
  project_->WriteConfig(GetConfigPath().c_str());
  // Kept for Reopen before the project is freed, because these values are read from it.
  reopenPath_ = projectPath_;
  reopenPassword_ = project_->GetPassword();
  reopenKey_ = project_->GetProjectKey();
  project_->CloseAll();
  project_.reset();
  // The directories are cleared and the path last, restoring the no-project state that OpenProject
  // and Reopen check.
  SetProjectDirectory("");
  SetSetupDirectory("");
  projectPath_.clear();
}

int32_t TZetProjectController::Reopen() {
  if (project_ || !projectPath_.empty()) throw kxobject::xmsg("!QmkProject && QmkProjectPath.IsEmpty()");
  // The kept password is cut to 40 characters; an empty one is passed as empty instead of being
  // scrambled.
  const std::string stored = reopenPassword_.substr(0, kMaxPassword);
  const std::string password = stored.empty() ? std::string() : ZetEngine().ScrambleString(stored);
  return OpenProject(reopenPath_.c_str(), password.c_str(), reopenKey_);
}

std::string TZetProjectController::GetConfigPath() const {
  const size_t dot = projectPath_.rfind('.');
  // "C:\P\SHOP.PRJ" gives "C:\P\SHOP.CFG"; a path without a dot gets ".CFG" appended.
  return (dot == std::string::npos ? projectPath_ : projectPath_.substr(0, dot)) + ".CFG";
}

std::string TZetProjectController::Title() const { return project_ ? project_->GetName() : std::string(); }

void TZetProjectController::GetAboutInfo(kxmdi::TAboutInfo& info) {
  // Resets info first, so that without a project the caller gets the default texts.
  info = kxmdi::TAboutInfo();
  if (!project_) return;
  constexpr size_t kAboutText = 40, kNoteText = 255;
  const auto cut = [](const std::string& text, size_t size) { return text.substr(0, size); };
  info.Name = cut(project_->GetName(), kAboutText);
  info.Legal = cut(project_->About[0], kAboutText);
  info.Authors = cut(project_->About[2], kAboutText);
  info.Edition = cut(project_->About[1], kAboutText);
  info.Version = project_->VersionNumber;
  info.Revision = project_->Revision;
  info.Description = cut(project_->Note, kNoteText);
}

bool TZetProjectController::ElementOfCommand(int32_t command, int& group, int& element) const {
  TZetFamily* family = nullptr;
  // Looks the element up by its command number and gets its family back; group becomes the table's
  // index in the project and element its position in the family. The answer is false without a
  // project or without a match.
  const TZetObject* found = project_ ? project_->FindByCommand(command, &family) : nullptr;
  if (!found) return false;
  group = project_->FindTableIndex(family);
  element = family->IndexOf(const_cast<TZetObject*>(found));
  return true;
}

// ---- saving ----

int32_t TZetProjectController::SaveProject(const char* newPath) {
  if (!project_) return kSaveDone;
  // A new path replaces the project's path, and with it the configuration path derived from it.
  if (newPath && *newPath) projectPath_ = newPath;
  int32_t answer = kSaveDone;
  // Paths are relative only while writing and become absolute again whether or not the write
  // succeeded.
  project_->MakeRelative(projectPath_.c_str());
  // The captureless lambda receives the project back through the context pointer.
  const int32_t status = WriteFileWhole(
      projectPath_.c_str(),
      [](const void* project, kxobject::TKxStream& stream) { static_cast<const TZetProject*>(project)->Write(stream); },
      project_.get());
  project_->MakeAbsolute(projectPath_.c_str());
  if (status != 0) {
    lastMessage_ = StreamError(status);
    answer = kSaveProjectFailed;
  }
  // The stamp is re-read from the file on disk, even after a failed write.
  kxobject::TKxFileStream written(projectPath_.c_str(), kxobject::kFileRead);
  project_->FileStamp = written.GetDosDateTime();
  // The configuration is written even when the project file failed, but its error is reported only
  // after a successful project save, so -1 and its message take precedence over -2.
  const int32_t config = project_->WriteConfig(GetConfigPath().c_str());
  if (config < 0 && answer == kSaveDone) {
    lastMessage_ = StreamError(config);
    answer = kSaveConfigFailed;
  }
  return answer;
}

int32_t TZetProjectController::SaveConfig() {
  // The configuration write's result is ignored; the answer is always 0.
  if (project_) project_->WriteConfig(GetConfigPath().c_str());
  return 0;
}

// ---- forms and modules ----

namespace {

// The form and every form embedded in its elements (the rows of a
// connection element) have at least one page.
bool EveryFormHasAPage(forms::TMask& form) {
  // Fails on a form with no pages. The callback descends into each connection field's subform, and
  // once the flag is false it stops descending, so later fields are not checked.
  if (form.Count == 0) return false;
  bool all = true;
  form.ForEachElement(
      [](forms::TMaskElement* element, void* all) {
        if (auto* rows = dynamic_cast<forms::TConnectionField*>(element); rows && *static_cast<bool*>(all))
          *static_cast<bool*>(all) = EveryFormHasAPage(rows->GetSubForm());
      },
      &all);
  return all;
}

}  // namespace

std::string TZetProjectController::UnreadableMessage(TZetFamily* family, TZetObject* element) const {
  return Format("Unable to read file %s for project element %s.",
                kxstring::ShownPath(element ? element->GetFileName() : std::string()),
                family ? family->GetElementName(element, kMaxMessageName + 1) : "");
}

forms::TZetMask* TZetProjectController::LoadForm(TZetFamily* family, TZetObject* element,
                                                 dataviews::TDataSource* source, bool check) {
  // The unique_ptr frees the form on every early return; only the final release hands it to the
  // caller.
  auto form = std::make_unique<forms::TZetMask>(nullptr);
  auto* maskElement = dynamic_cast<TMaskObject*>(element);
  // An element that is no mask object gets -10 and counts as unreadable.
  const int16_t loaded = maskElement ? maskElement->LoadMask(form.get()) : int16_t(-10);
  // A form (or a form it embeds) without a page has nothing a window could
  // show: the file is damaged.
  if (loaded < 0 || !EveryFormHasAPage(*form)) {
    lastMessage_ = UnreadableMessage(family, element);
    return nullptr;
  }
  // Only elements of the form kind are checked against the table; other mask elements skip the
  // check.
  auto* formElement = element->GetKind() == kKindForm ? static_cast<TFormObject*>(element) : nullptr;
  if (formElement && check) {
    char text[kMaxCheckText + 1] = {};
    // The check runs against the source's table handle (0 without a source); the text it fills in
    // is inserted into the resource message 54130.
    if (!form->CheckElements(source ? source->GetTableHandle() : 0, text, kMaxCheckText + 1)) {
      lastMessage_ = Format(ResourceText(kFormMisfitText).c_str(), text);
      return nullptr;
    }
  }
  form->SetDataSource(source);
  if (form->GetGeneration() == 1) ConvertOldForm(*form, formElement, source);
  // A table-view page the form does not have: the file is damaged.
  if (form->GetPageIndex() >= form->Count) {
    // The form is detached from the source before the unique_ptr frees it.
    form->SetDataSource(nullptr);
    lastMessage_ = UnreadableMessage(family, element);
    return nullptr;
  }
  return form.release();
}

void TZetProjectController::ConvertOldForm(forms::TZetMask& form, const TFormObject* element,
                                           dataviews::TDataSource* source) {
  for (int32_t p = 0; p < form.Count; ++p) {
    forms::TMaskPage* page = form.PageAt(p);
    // Moves frame elements to the front in their order. A moved element lands at or before e, so e
    // + 1 is still the next unvisited element: [A, F1, B, F2] becomes [F1, A, B, F2] and then [F1,
    // F2, A, B].
    for (int32_t e = 0, front = 0; e < page->Count; ++e)
      if (page->ElementAt(e)->GetRecordCode() == forms::kCodeFrame) {
        forms::TMaskElement* moved = page->ElementAt(e);
        page->AtDelete(e);
        page->AtInsert(front++, moved);
      }
  }
  form.SetDataSource(source);
  // The page is appended, so the connection goes on a new last page and never displaces existing
  // pages.
  form.AddPage();
  forms::TMaskPage* last = form.PageAt(form.Count - 1);
  const int32_t width = last->GetWidth(), height = last->GetHeight();
  auto connection = std::make_unique<forms::TConnectionField>(
      nullptr, kxobject::TRect{kConnectionX, kConnectionY, kConnectionX + width, kConnectionY + height}, "", 0);
  connection->SetKind(int16_t(0xFFFF));
  const dataviews::TBrowserFormat* columns = element ? &element->GetColumns() : nullptr;
  // A form element with a non-empty column set gets a subform built from those columns; otherwise
  // the subform is built from the source alone.
  if (columns && columns->Count() > 0)
    connection->SetSubForm(std::make_unique<forms::TMultiMask>(*columns, source));
  else
    connection->SetSubForm(std::make_unique<forms::TMultiMask>(source, true));
  // The bits are ORed in, so the style flags the constructor set are kept.
  connection->SetStyleFlags(uint16_t(connection->GetStyleFlags() | kConnectionStyleBits));
  if (columns && columns->Count() > 0) {
    win::LOGFONT font{};
    columns->GetFont(font);
    auto display = win::Dc::CreateCompatible(nullptr);
    // Converts the font height from screen pixels to tenths of a millimetre (254 per inch): -16 at
    // 96 dpi gives MulDiv(-16, 254, 96) = -42.
    font.lfHeight = win::MulDiv(font.lfHeight, 254, display->GetDeviceCaps(win::LOGPIXELSY));
    char name[kxfont::kMaxFormatName + 1];
    auto* format = new kxfont::TKxFormat(kConnectionTextStyle,
                                         kxfont::GetTextStyleName(kConnectionTextStyle, name, kxfont::kMaxFormatName),
                                         kxfont::TKxFont(font, 0));
    // The format's index in the form's font table becomes the connection's format index.
    connection->SetFormatIndex(int16_t(form.InsertFont(format)));
  }
  last->InsertElement(last->Count, connection.release());
  // Generation 2 marks the form as converted, so LoadForm does not convert it again.
  form.SetPageIndex(int16_t(form.Count - 1));
  form.SetGeneration(2);
}

int32_t TZetProjectController::CompileModule(TZetFamily* family, TZetObject* element) {
  // Without a family, an element or an existing file, the engine is not called and the answer is
  // 0.
  if (!family || !element || !platform::FileExists(element->GetFileName())) return 0;
  const int32_t result = ZetEngine().RltnCompileProgram(family->GetRelation(), element->GetFileName());
  // After a successful compile, a module reloads its procedure names, the same call OpenProject
  // uses to detect out-of-date modules.
  if (result == 0 && element->GetKind() == kKindModule) static_cast<TModuleObject*>(element)->LoadProcedureNames();
  return result;
}

int32_t TZetProjectController::CompileAllModules() {
  // Stops at the first module whose compile answers nonzero; without a project or modules, the
  // answer is 0.
  for (int32_t t = 0; project_ && t < project_->Count; ++t) {
    TZetFamily* family = project_->FamilyAt(t);
    for (int32_t e = 0; e < family->Count; ++e)
      if (family->ElementAt(e)->GetKind() == kKindModule)
        if (const int32_t result = CompileModule(family, family->ElementAt(e)); result != 0) return result;
  }
  return 0;
}

// ---- script classes ----

std::unique_ptr<TProjectScriptClasses> TZetProjectController::DescribeScriptClasses() const {
  if (!project_) return nullptr;
  using Member = TScriptMemberInfo;
  auto classes = std::make_unique<TProjectScriptClasses>();
  TScriptClassInfo application{"Application", kApplicationObject, 0, {}};
  // Tables beyond kCommandTables get no class and no application member, matching the tables
  // Invoke counts.
  for (int32_t t = 0; t < project_->Count && t < kCommandTables; ++t) {
    const TZetFamily* family = project_->FamilyAt(t);
    TScriptClassInfo table{family->GetName(), kFirstTableObject + t, kApplicationObject, {}};
    // Elements without a number keep their place as empty members.
    for (int32_t e = 0; e < family->Count && e < kElementMembers; ++e) {
      const TZetObject* element = family->ElementAt(e);
      if (element->GetKind() == kKindReport && e < kCommandElements)
        table.members.push_back({Member::kProperty, element->GetName(), "Bericht", kScriptTypeReport, "", 0});
      else
        table.members.push_back({});
    }
    // Padding to 99 members puts index i at position 99 + i, which is function 100 + i
    // (kFirstIndexMember + i) in Invoke.
    table.members.resize(kElementMembers);
    for (const std::string& index : IndexNames(*family))
      table.members.push_back({Member::kProperty, IndexMemberName(index), "Index", kScriptTypeIndex, "", 0});
    classes->classes.push_back(std::move(table));
    // The application's member at position t, called as function t + 1, is table t, whose type is
    // its object number 1001 + t.
    application.members.push_back(
        {Member::kProperty, Upper(family->GetName()), "Tabelle", kFirstTableObject + t, "", 0});
  }
  classes->classes.push_back(std::move(application));
  classes->classes.push_back({"Family", kApplicationObject, 0, {}});
  classes->classes.push_back(
      {"Report", kScriptTypeReport, 0, {{Member::kProperty, "FileName", "Dateiname des Berichts", kScriptTypeString, "", 0}}});
  classes->classes.push_back(
      {"Index", kScriptTypeIndex, 0, {{Member::kProperty, "FileName", "Dateiname des Index", kScriptTypeString, "", 0}}});
  for (const char* name : {"RangeAll", "RangeCurrent", "RangeMarks"})
    classes->constants.push_back({name, kScriptTypeRange});
  return classes;
}

void TZetProjectController::RegisterScriptClasses() {
  // Without a project, the publisher receives null.
  if (g_publisher) g_publisher(DescribeScriptClasses());
}

// ---- automation members ----

int16_t TZetProjectController::Invoke(uint16_t member, uint16_t function, ZetArgDescriptor* args) {
  if (member == kDispatch234) return kNotServedHere;
  if (member == kDispatch235) return function == kFunctionServed235 ? kDone : kNotServedHere;
  if (member != kMemberCall && member != kGetMember) return kNotServedHere;
  const int32_t object = ObjectOf(args, member, function);
  // A getter needs at least the application object (1000), and a call needs at least an index
  // object (2000), so the application and tables only ever answer getters.
  if (member == kGetMember && object < kApplicationObject) return kNotServedHere;
  if (member == kMemberCall && object < kFirstIndexObject) return kBadObject;
  const int32_t tables = project_ ? std::min(project_->Count, kCommandTables) : 0;
  auto family = [&](int32_t t) { return t >= 0 && t < tables ? project_->FamilyAt(t) : nullptr; };

  // Function n answers the object number of table n - 1: function 3 gives 1003 when there are at
  // least 3 tables.
  if (object == kApplicationObject) {  // member 233 only
    if (!family(int32_t(function) - 1)) return kNotServedHere;
    WriteResultNumber(args, kFirstTableObject + function - 1);
    return kDone;
  }
  if (object < kFirstIndexObject) {  // a table, member 233 only
    const int32_t t = object - kFirstTableObject;
    const TZetFamily* table = family(t);
    if (!table) return kNotServedHere;
    if (function >= 1 && function <= kElementMembers) {
      // Functions 1 to 99 answer the element command of element function - 1; an element past the
      // table's end, or a command of 0, is not served.
      const int32_t number = ElementCommand(t, function - 1);
      if (function - 1 >= table->Count || number == 0) return kNotServedHere;
      WriteResultNumber(args, number);
      return kDone;
    }
    // Functions from 100 up name indexes: table t = 2 with function 101 gives i = 1 and object
    // 2000 + 30 * 2 + 1 = 2061.
    const int32_t i = int32_t(function) - kFirstIndexMember;
    if (i < 0 || i >= int32_t(IndexNames(*table).size())) return kNotServedHere;
    WriteResultNumber(args, kFirstIndexObject + kIndexesPerTable * t + i);
    return kDone;
  }
  if (object < kElementCommandBase) {  // an index
    // Object 2061 gives t = 2 and i = 1; a missing table gives no indexes, so it is answered as
    // not served before the name is used.
    const int32_t t = (object - kFirstIndexObject) / kIndexesPerTable, i = (object - kFirstIndexObject) % kIndexesPerTable;
    const TZetFamily* table = family(t);
    const std::vector<std::string> indexes = table ? IndexNames(*table) : std::vector<std::string>();
    if (i >= int32_t(indexes.size())) return kNotServedHere;
    // The getter and function 81 answer the index file name; function 80 answers the table's name,
    // a dot and the script name, e.g. "KUNDEN.Index_Standard".
    if (member == kGetMember || function == kFunctionName) {
      WriteResultText(args, indexes[size_t(i)]);
      return kDone;
    }
    if (function != kFunctionTypeName) return kNotServedHere;
    WriteResultText(args, table->GetName() + "." + IndexMemberName(indexes[size_t(i)]));
    return kDone;
  }
  int32_t t = 0, e = 0;
  // A number that decodes to no element, or to a table beyond the counted ones, is -4 for a call
  // and -3 for a getter.
  if (!DecodeElementCommand(object, t, e)) return member == kMemberCall ? kBadObject : kNotServedHere;
  const TZetFamily* table = family(t);
  if (!table) return member == kMemberCall ? kBadObject : kNotServedHere;
  const TZetObject* element = e < table->Count ? table->ElementAt(e) : nullptr;
  if (member == kGetMember) {
    // The only getter is function 1, the FileName property of the report class.
    if (!element || function != 1) return kNotServedHere;
    WriteResultText(args, element->GetFileName());
    return kDone;
  }
  if (function != kFunctionTypeName && function != kFunctionName) return kNotServedHere;
  // An element number past the table's elements answers an empty text, not an error.
  if (!element) {
    WriteResultText(args, "");
    return kDone;
  }
  // Function 80 answers the uppercased table name, a dot and the element name; function 81 answers
  // the file's name and extension without its directory.
  if (function == kFunctionTypeName) {
    WriteResultText(args, Upper(table->GetName()) + "." + element->GetName());
  } else {
    char name[kMaxPath + 1];
    WriteResultText(args, kxstring::GetNameExt(name, element->GetFileName().c_str(), kMaxPath));
  }
  return kDone;
}

}  // namespace shell
