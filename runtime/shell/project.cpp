// The project model: elements, tables, the project and their look-ups (see
// project.h). The two files are read and written in projfile.cpp.
#include "runtime/shell/project.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/clipboard.h"
#include "platform/files.h"
#include "runtime/data/browfmt.h"
#include "runtime/forms/mask.h"
#include "runtime/forms/zetmask.h"
#include "runtime/forms/zetmodule.h"
#include "runtime/services/zetengine.h"
#include "runtime/toolkit/kxstring.h"

namespace shell {

namespace {

// Lengths count characters without the terminator. Each char buffer below is one larger (kMaxPath
// + 1), so a 259-character text fits with its NUL.
constexpr int32_t kMaxNameLength = 39, kMaxPath = 259, kMaxPassword = 40, kMaxRecNoCaption = 44,
                  kMaxWrittenFileName = 255;
constexpr uint16_t kFormWindowBit = 8;  // navigation, always given to a form window
// Starting capacity of the snapshot memory stream that SyncObservers creates anew on each call.
constexpr uint32_t kSnapshotBytes = 4096;

// Indexed by element kind (0 table to 5 module). GetKindExtension and GetKindOfFile read it, so
// its order must match the kKind constants.
const char* const kExtensions[kKindCount] = {".DAT", ".FRM", ".BER", ".JOB", ".LST", ".MOD"};
// Also indexed by kind. An entry of 0 makes GetKindDisplayName answer "" instead of loading a
// text.
const uint32_t kDisplayNames[kKindCount] = {54105, 54100, 54101, 54103, 0, 54104};

// These are set only through SetProjectDirectory and SetSetupDirectory, so each is empty or ends
// in a separator, and TablePath can append a bare file name.
std::string g_projectDirectory, g_setupDirectory;

// A directory with a trailing backslash (at most 259 characters), or "".
std::string WithBackslash(const std::string& directory) {
  // An empty directory stays empty rather than becoming a lone backslash, which TablePath treats
  // as having no directory.
  if (directory.empty()) return {};
  // Cutting to 258 characters leaves room for the added separator, so the result never exceeds
  // 259. A text that already ends in '/' or '\\' gets nothing added.
  std::string text = directory.substr(0, kMaxPath - 1);
  if (text.back() != '\\' && text.back() != '/') text += '\\';
  return text;
}

// Accepts ASCII letters plus six further byte values. CheckName applies it to the first character
// and, together with digits and a few marks, to the rest.
bool IsNameLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xC4 || c == 0xE4 || c == 0xD6 || c == 0xF6 ||
         c == 0xDC || c == 0xFC;
}

// The part of a path after its last '.', with the dot; "" without one.
std::string ExtensionOf(const char* path) {
  const char* dot = path ? std::strrchr(path, '.') : nullptr;
  return dot ? dot : "";
}

// The file name without drive, directory and extension.
std::string FileBaseOf(const std::string& path) {
  char name[kMaxPath + 1];
  // GetNameExt drops the drive and directory first, so only a dot in the bare name is cut. For
  // example, "C:\\A\\Kunden.frm" gives "Kunden".
  kxstring::GetNameExt(name, path.c_str(), kMaxPath);
  char* dot = std::strrchr(name, '.');
  if (dot) *dot = 0;
  return name;
}

// The path converted against the project file's directory; an empty path
// stays empty.
void ConvertPath(std::string& path, const char* projectPath, bool absolute) {
  // A null project path also leaves the path unchanged.
  if (path.empty() || !projectPath) return;
  char from[kMaxPath + 1], base[kMaxPath + 1], to[kMaxPath + 1] = {};
  // Both texts are copied into fixed buffers, so anything past 259 characters is dropped before
  // conversion.
  kxstring::StrLCopy(from, path.c_str(), kMaxPath);
  kxstring::StrLCopy(base, projectPath, kMaxPath);
  if (absolute) {
    // A nonzero answer from MakeAbsolutePath means failure. The path then keeps its old value
    // instead of taking the buffer.
    if (kxstring::MakeAbsolutePath(to, from, base, kMaxPath) != 0) return;
  } else {
    kxstring::MakeRelativePath(to, from, base, kMaxPath);
  }
  path = to;
}

// The table path by its location.
std::string TablePath(int32_t location, const std::string& fileName) {
  // Only kInProjectDir and kInSetupDir pick a directory. kAtStoredPath and any other value get an
  // empty one.
  const std::string& directory = location == kInProjectDir ? g_projectDirectory
                                 : location == kInSetupDir ? g_setupDirectory
                                                           : std::string();
  // The stored file name is used unchanged for kAtStoredPath, for unknown locations, and when the
  // chosen directory was never set.
  if (directory.empty() || (location != kInProjectDir && location != kInSetupDir)) return fileName;
  char name[kMaxPath + 1];
  kxstring::GetNameExt(name, fileName.c_str(), kMaxPath);
  // Only the stored file's name and extension are joined to the directory. For example, project
  // directory "D:\\P\\" and file "C:\\Old\\K.DAT" give "D:\\P\\K.DAT", cut to 259 characters.
  return (directory + name).substr(0, kMaxPath);
}

}  // namespace

// ---- command numbers, names, clipboard, directories ----

int32_t ElementCommand(int32_t table, int32_t element, int32_t base) {
  // Indexes out of range get 0, which lies below both bases, so decoding never maps it back to an
  // element. For example, table 2 and element 5 give 50000 + 2 * 83 + 5 = 50171.
  if (table < 0 || element < 0 || table >= kCommandTables || element >= kCommandElements) return 0;
  return base + table * kCommandElements + element;
}

bool DecodeElementCommand(int32_t command, int32_t& table, int32_t& element, int32_t base) {
  const int32_t offset = command - base;
  // Each range holds 60 * 83 = 4980 commands, so 50000..54979 and 55000..59979 do not overlap.
  // Tracing 50171: offset 171, table 171 / 83 = 2, element 171 % 83 = 5.
  if (offset < 0 || offset >= kCommandTables * kCommandElements) return false;
  // table and element are written only on success. On false they keep their previous values.
  table = offset / kCommandElements;
  element = offset % kCommandElements;
  return true;
}

int32_t CheckName(const char* text) {
  const size_t length = text ? std::strlen(text) : 0;
  // A null, empty or over-39-character text answers 1 before any character is checked, so a long
  // name with bad characters still gets 1.
  if (length < 1 || length > size_t(kMaxNameLength)) return 1;
  const auto* c = reinterpret_cast<const unsigned char*>(text);
  // The first character must be a letter. Digits, '_', '-' and the byte 0xDF are accepted only
  // after it, so "1abc" and "_x" give 2.
  if (!IsNameLetter(c[0])) return 2;
  for (size_t i = 1; i < length; ++i)
    if (!IsNameLetter(c[i]) && !(c[i] >= '0' && c[i] <= '9') && c[i] != '_' && c[i] != 0xDF && c[i] != '-')
      return 2;
  return 0;
}

uint32_t ObjectClipboardFormat() {
  // The function-local static registers the format once per run and returns the same number on
  // every later call.
  static const uint32_t format = win::RegisterClipboardFormatA("WZETObject");
  return format;
}

uint32_t TableClipboardFormat() {
  static const uint32_t format = win::RegisterClipboardFormatA("WZETTable");
  return format;
}

namespace {
// Registered at start, as every clipboard format of the program.
const uint32_t g_objectFormat = ObjectClipboardFormat();
const uint32_t g_tableFormat = TableClipboardFormat();
}  // namespace

// Both setters pass the text through WithBackslash, giving the empty-or-separator form that
// TablePath relies on.
void SetProjectDirectory(const std::string& directory) { g_projectDirectory = WithBackslash(directory); }
void SetSetupDirectory(const std::string& directory) { g_setupDirectory = WithBackslash(directory); }
const std::string& ProjectDirectory() { return g_projectDirectory; }
const std::string& SetupDirectory() { return g_setupDirectory; }

// ---- TZetObject ----

TZetObject::TZetObject(const char* name, const char* fileName, int16_t kind)
    : kind_(kind), name_(name ? name : ""), fileName_(fileName ? fileName : "") {}

// Reads the name, then the file name, the order Write emits them. The kind stays 0 here until a
// concrete stream constructor sets it.
TZetObject::TZetObject(TKxStream& stream) : name_(ReadStreamText(stream)), fileName_(ReadStreamText(stream)) {}

TZetObject::~TZetObject() = default;

// An element without a file counts as deleted. Otherwise only the platform's kDosOk answer counts
// as success.
bool TZetObject::DeleteFile() { return fileName_.empty() || platform::DeleteFile(fileName_) == platform::kDosOk; }

void TZetObject::WriteText(TKxStream& stream) const {
  // Only the file name is cut to 255 characters; the name is written whole.
  const std::string text = std::string(GetKindName()) + ": " + name_ + "\r\n" +
                           fileName_.substr(0, kMaxWrittenFileName) + "\r\n";
  stream.WriteHuge(text.data(), uint32_t(text.size()));
}

void TZetObject::Write(TKxStream& stream) const {
  // The tag is not part of this record; subclasses append their own fields after these two
  // strings.
  WriteStreamText(stream, name_);
  WriteStreamText(stream, fileName_);
}

std::string TZetObject::GetFileBase() const { return FileBaseOf(fileName_); }

// Duplicates are not checked: an observer added twice is held twice, and RemoveObserver later
// drops every copy.
void TZetObject::AddObserver(IProjectElementObserver* observer) { observers_.push_back(observer); }

void TZetObject::RemoveObserver(IProjectElementObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void TZetObject::SyncObservers(IProjectElementObserver* source) {
  // A fresh stream replaces the previous snapshot on each call. The latest one lives in the
  // element until the next call or its destruction.
  snapshot_ = std::make_unique<kxobject::TMemStream>(kSnapshotBytes, int32_t(kSnapshotBytes));
  source->SaveState(*snapshot_);
  for (IProjectElementObserver* observer : observers_)
    if (observer != source) {
      // Rewinding before each load is needed because LoadState advances the stream position.
      // Without it, the second observer would read past the saved state.
      snapshot_->Seek(0);
      observer->LoadState(*snapshot_);
    }
}

bool TZetObject::OthersAgree(IProjectElementObserver* source) const {
  // The source's own objection is ignored. With no other observers, the answer is true.
  return std::none_of(observers_.begin(), observers_.end(),
                      [&](IProjectElementObserver* o) { return o != source && o->Objects(); });
}

// ---- TFormObject ----

TFormObject::TFormObject(const char* name, const char* fileName)
    : TMaskObject(name, fileName, kKindForm), columns_(std::make_unique<dataviews::TBrowserFormat>()) {}

// The base reads the name and file name, then the permission word follows, mirroring Write.
TFormObject::TFormObject(TKxStream& stream)
    : TMaskObject(stream), Permissions(int16_t(forms::ReadWord(stream))),
      columns_(std::make_unique<dataviews::TBrowserFormat>()) {
  // The base stream constructor leaves kind 0, so the kind is set here.
  SetKind(kKindForm);
}

TFormObject::~TFormObject() = default;

void TFormObject::Write(TKxStream& stream) const {
  TZetObject::Write(stream);
  forms::WriteWord(stream, uint16_t(Permissions));
}

int16_t TFormObject::LoadMask(forms::TMask* form) {
  // Without a form, the answer -10 is also kept in LoadResult.
  if (!form) return LoadResult = -10;
  LoadResult = int16_t(form->Read(GetFileName().c_str()));
  char directory[kMaxPath + 1];
  // The form's paths are made absolute against the drive and directory of the element's file, even
  // when Read reported a failure.
  form->MakeAbsolute(kxstring::GetDriveDir(directory, GetFileName().c_str(), kMaxPath));
  return LoadResult;
}

// reset deletes the old column set. The one passed in is owned from now on.
void TFormObject::SetColumns(dataviews::TBrowserFormat* columns) { columns_.reset(columns); }

uint16_t TFormObject::WindowPermissions(uint16_t openMode) const {
  // Bit 8 is added to the table's open mode, then the form's mask filters the result. For example,
  // open mode 3 with the default mask -1 (0xFFFF) gives 11, while a mask of 1 gives 1, so the mask
  // can remove bit 8 too.
  return uint16_t((openMode | kFormWindowBit) & uint16_t(Permissions));
}

void TFormObject::SetRecNoCaption(const char* caption) {
  // A null caption clears the text; longer ones are cut to 44 characters.
  RecNoCaption = std::string(caption ? caption : "").substr(0, kMaxRecNoCaption);
}

// ---- TZetTextObject, TModuleObject ----

TZetTextObject::TZetTextObject(const char* name, const char* fileName, int16_t kind)
    : TZetObject(name, fileName, kind) {}

TZetTextObject::TZetTextObject(TKxStream& stream, int16_t kind) : TZetObject(stream) { SetKind(kind); }

bool TZetTextObject::IsText() const {
  // Only the text after the path's last dot is compared, ignoring letter case.
  return kxstring::StrEqualNoCase(ExtensionOf(GetFileName().c_str()).c_str(), ".TXT");
}

int32_t TZetTextObject::AppendText(const char* text) const {
  // The file is opened for writing and positioned at its current size, so the old content stays
  // and the text is appended. text must not be null, since strlen measures it.
  kxobject::TKxFileStream stream(GetFileName().c_str(), kxobject::kFileWrite);
  if (stream.Status != 0) return -1;
  stream.Seek(stream.GetSize());
  stream.WriteHuge(text, uint32_t(std::strlen(text)));
  // A failed write also answers -1; what was written stays.
  return stream.Status != 0 ? -1 : 0;
}

std::string TModuleObject::GetProgramFile() const {
  const std::string& file = GetFileName();
  char path[kMaxPath + 1];
  kxstring::GetDriveDirName(path, file.c_str(), kMaxPath);
  return std::string(path) + ".PRG";
}

int32_t TModuleObject::LoadProcedureNames() {
  // The list is cleared first, so a program that fails to load leaves an empty list rather than
  // the old one.
  procedures_.clear();
  TZetEngine& engine = ZetEngine();
  if (engine.LoadProgram(GetProgramFile()) != 0) return -1;
  const int32_t count = engine.GetNumProcs();
  for (int32_t i = 1; i <= count; ++i) {
    // Procedures that take parameters are skipped, and so are those whose info text is empty.
    // Numbering runs from 1 to the count.
    if (!engine.GetProcParams(i).empty()) continue;
    std::string name = engine.GetProcInfo(i);
    // Inserting at upper_bound keeps the list sorted in byte order as names arrive; equal names
    // are both kept.
    if (!name.empty()) procedures_.insert(std::upper_bound(procedures_.begin(), procedures_.end(), name), name);
  }
  // The program is unloaded after listing, so the engine holds no program on return.
  engine.UnloadProgram();
  return 0;
}

forms::TZetModule* TModuleObject::CreateModule() const {
  auto module = std::make_unique<forms::TZetModule>();
  // On failure the unique_ptr deletes the module; on success the caller owns the released pointer.
  return module->LoadFromFile(GetFileName().c_str()) ? module.release() : nullptr;
}

// The caller owns the returned element.
TZetObject* ReadElement(TKxStream& stream, int16_t kind) {
  switch (kind) {
    case kKindForm: return new TFormObject(stream);
    case kKindReport: return new TReportObject(stream);
    case kKindJob: return new TJobObject(stream);
    case kKindList: return new TListObject(stream);
    case kKindModule: return new TModuleObject(stream);
    default:
      // Every kind shares the name and file-name layout: read both, so that
      // the records after this one stay aligned.
      ReadStreamText(stream);
      ReadStreamText(stream);
      return nullptr;
  }
}

// ---- TZetFamily ----

TZetFamily::TZetFamily(const char* name, const char* fileName)
    : TKxCollection(10, 10), name_(name ? name : ""), fileName_(fileName ? fileName : "") {}

// FreeAll hands each item to FreeItem, which deletes it as a TZetObject.
TZetFamily::~TZetFamily() { FreeAll(); }

void TZetFamily::FreeItem(void* item) { delete static_cast<TZetObject*>(item); }

// Returns the flag and resets it to 0 in one step, so each change is reported once.
uint16_t TZetFamily::TakeChanged() { return std::exchange(changed_, 0); }

void TZetFamily::SetPassword(const char* plain, uint32_t key) {
  // The text is cut to 40 characters before scrambling; a null text is scrambled as "".
  password_ = ZetEngine().ScrambleString(std::string(plain ? plain : "").substr(0, kMaxPassword));
  // Both keys take the new value. TZetProject::SetPassword later sets Key back to StoredKey.
  Key = StoredKey = key;
}

void TZetFamily::SetStoredForm(forms::TMultiMask* form) { storedForm_.reset(form); }

void TZetFamily::WriteText(TKxStream& stream) const {
  const std::string text = name_ + "\r\n" + fileName_ + "\r\n";
  stream.WriteHuge(text.data(), uint32_t(text.size()));
}

std::string TZetFamily::GetElementName(const TZetObject* element, int32_t size) const {
  if (!element) return {};
  std::string dotted = name_ + "." + element->GetName();
  // size counts the terminator. "T.E" has length 3 and needs a size of 4 or more; otherwise "" is
  // returned.
  return int32_t(dotted.size()) < size ? dotted : std::string();
}

TZetObject* TZetFamily::FindElement(const char* name) const {
  if (!name) return nullptr;
  for (int32_t i = 0; i < Count; ++i)
    if (kxstring::StrEqualNoCase(ElementAt(i)->GetName().c_str(), name)) return ElementAt(i);
  return nullptr;
}

TZetObject* TZetFamily::FindByKind(int16_t kind, const char* fileBase) const {
  for (int32_t i = 0; i < Count; ++i) {
    TZetObject* element = ElementAt(i);
    // A null fileBase matches any element of the kind. The file-base comparison ignores letter
    // case.
    if (element->GetKind() == kind &&
        (!fileBase || kxstring::StrEqualNoCase(element->GetFileBase().c_str(), fileBase)))
      return element;
  }
  return nullptr;
}

TZetObject* TZetFamily::FindModuleOf(const TZetObject* element) const {
  if (element) {
    // The name is cut to 39 characters and "_" is appended, so element "Kunden" looks for
    // "Kunden_". A found element of another kind does not count.
    const std::string name = element->GetName().substr(0, kMaxNameLength) + "_";
    TZetObject* module = FindElement(name.c_str());
    if (module && module->GetKind() == kKindModule) return module;
  }
  // Falls back to the table's first module, also for a null element. Returns null when the table
  // has no module.
  return FindByKind(kKindModule, nullptr);
}

int32_t TZetFamily::GetKindIndex(const TZetObject* element) const {
  if (!element) return -1;
  // Counts same-kind elements before the element. For example, with kinds form, report, form, the
  // second form gives 1.
  int32_t before = 0;
  for (int32_t i = 0; i < Count; ++i) {
    if (ElementAt(i) == element) return before;
    if (ElementAt(i)->GetKind() == element->GetKind()) ++before;
  }
  return -1;
}

std::vector<std::string> TZetFamily::CollectNames(int16_t kind) const {
  std::vector<std::string> names;
  for (int32_t i = 0; i < Count; ++i)
    if (ElementAt(i)->GetKind() == kind) names.push_back(ElementAt(i)->GetName());
  // std::sort compares bytes, so the order is case-sensitive.
  std::sort(names.begin(), names.end());
  return names;
}

std::string TZetFamily::GetTablePath() const { return TablePath(location_, fileName_); }

int32_t TZetFamily::OpenRelation(const char* password, uint32_t key) {
  TZetEngine& engine = ZetEngine();
  const std::string path = GetTablePath();
  int32_t result;
  // A null or empty password means using the stored one. Scrambling the kept form again recovers
  // the plain text (rule 2), and StoredKey is passed only when a password exists.
  if (!password || !*password) {
    const std::string plain = password_.empty() ? std::string() : engine.ScrambleString(password_);
    result = engine.RltnOpen(path, plain, password_.empty() ? 0 : StoredKey, openMode_);
  } else {
    result = engine.RltnOpen(path, password, key, openMode_);
    // Only a successful open with an explicit password replaces the stored password and keys.
    if (result > 0) SetPassword(password, key);
  }
  // For a ".REL" path, a -1 answer is replaced by the handle the engine already holds for that
  // path, if it is positive.
  if (result == -1 && kxstring::StrEqualNoCase(ExtensionOf(path.c_str()).c_str(), ".REL"))
    if (const int32_t open = engine.GetRltnHdl(path); open > 0) result = open;
  // An answer of zero or less leaves the table without a handle, and the engine's code is passed
  // on.
  if (result <= 0) {
    relation_ = 0;
    return result;
  }
  // The positive handle is kept in one byte; the caller gets 0, not the handle.
  relation_ = uint8_t(result);
  if (project_) project_->RebuildRelations();
  return 0;
}

int32_t TZetFamily::Restructure(const char* password, uint32_t key, int32_t fileVersion, int32_t fieldCount,
                                ZetFieldProc proc, uint32_t user, ZetProgressProc progress) {
  // Works on the handle kept by OpenRelation; a null password is passed as "".
  const int32_t result = ZetEngine().RltnRestructure(relation_, password ? password : "", key, fileVersion, fieldCount,
                                                     proc, user, progress);
  if (result == 0) SetPassword(password, key);
  return result;
}

bool TZetFamily::MakeUniqueName(std::string& name, int32_t size) const {
  // A trailing "_<digits>" or "_-<digits>" is stripped first, so "Form_3" becomes "Form". A tail
  // that is empty, just "-", or holds any other character leaves the name whole.
  const size_t underscore = name.rfind('_');
  if (underscore != std::string::npos) {
    const std::string tail = name.substr(underscore + 1);
    const size_t digits = tail.find_first_not_of("0123456789", !tail.empty() && tail[0] == '-' ? 1 : 0);
    if (digits == std::string::npos && !tail.empty() && tail != "-") name.resize(underscore);
  }
  // The stripped name is kept as it is when no element (case ignored) has it.
  if (!FindElement(name.c_str())) return true;
  std::string base = name;
  for (int32_t n = 1; n < INT32_MAX; ++n) {
    const std::string suffix = "_" + std::to_string(n);
    // When candidate plus terminator exceed size, the base is cut. For example, with size 8, base
    // "Abcdefg" and suffix "_1": 7 + 2 + 1 > 8, so the base becomes "Abcde" and the candidate
    // "Abcde_1".
    if (int32_t(base.size() + suffix.size()) + 1 > size)
      base.resize(size_t(std::max<int32_t>(0, size - 1 - int32_t(suffix.size()))));
    // Once the suffix leaves fewer than two base characters, the search stops and fails.
    if (base.size() < 2) break;
    const std::string candidate = base + suffix;
    if (!FindElement(candidate.c_str())) {
      name = candidate;
      return true;
    }
  }
  name.clear();
  return false;
}

// ---- TZetProject ----

TZetProject::TZetProject() : TKxCollection(10, 10) {}

TZetProject::~TZetProject() { FreeAll(); }

// Each table is deleted as a TZetFamily, whose own destructor frees its elements.
void TZetProject::FreeItem(void* item) { delete static_cast<TZetFamily*>(item); }

uint16_t TZetProject::TakeChanged() { return std::exchange(changed_, 0); }

void TBoolProperty::GetText(char* buffer, int32_t max) const {
  // A null pointer and a zero flag both read as "false".
  kxstring::StrLCopy(buffer, Value && *Value ? "true" : "false", max);
}

void TBoolProperty::SetText(const char* text) {
  if (Value) *Value = text && kxstring::StrEqualNoCase(text, "true") ? 1 : 0;
}

std::unique_ptr<forms::TPropertySet> TZetProject::GetProperties(int32_t page) {
  // Only page 1 has properties. Each one points into this project's fields, so the set must not
  // outlive the project.
  if (page != 1) return nullptr;
  auto set = std::make_unique<forms::TPropertySet>();
  set->Add(new TBoolProperty(&Flags[1]));
  set->Add(new TBoolProperty(&Flags[3]));
  set->Add(new TBoolProperty(&Flags[2]));
  // The numbers are unsigned and never above their maximum.
  set->Add(new forms::TIntProperty(reinterpret_cast<int32_t*>(&Numbers[0]), 1, 1000));
  set->Add(new forms::TIntProperty(reinterpret_cast<int32_t*>(&Numbers[1]), 1, 10080));
  set->Add(new TBoolProperty(&Flags[0]));
  return set;
}

void TZetProject::SetPassword(const char* plain, uint32_t key) {
  // A null or empty text clears the password; otherwise the first 40 characters are scrambled.
  password_ = plain && *plain ? ZetEngine().ScrambleString(std::string(plain).substr(0, kMaxPassword)) : "";
  projectKey_ = key;
  for (int32_t i = 0; i < Count; ++i) FamilyAt(i)->Key = FamilyAt(i)->StoredKey;
}

std::string TZetProject::GetSecondPassword() const {
  // Scrambling the kept form again gives the plain text back (rule 2); "" when there is none.
  return secondPassword_.empty() ? std::string() : ZetEngine().ScrambleString(secondPassword_);
}

void TZetProject::SetSecondPassword(const char* plain) {
  secondPassword_ = plain && *plain ? ZetEngine().ScrambleString(plain) : "";
}

void TZetProject::Insert(void* item) {
  // The back pointer is set before insertion, so the table's OpenRelation can later ask this
  // project to rebuild the relations.
  static_cast<TZetFamily*>(item)->project_ = this;
  TKxCollection::Insert(item);
}

void TZetProject::AddFamily(TZetFamily* family) {
  Insert(family);
  RebuildRelations();
}

int32_t TZetProject::BuildRelations() const { return ZetEngine().BuildRelations(relationText_); }

int32_t TZetProject::RebuildRelations() const {
  // Unbinding first drops the earlier bindings before the program is bound over the tables open
  // now.
  ZetEngine().UnBuildRelations();
  return BuildRelations();
}

void TZetProject::CloseAll() {
  // Tables are freed first. The engine's relations are unbound and closed only when it reports
  // any.
  FreeAll();
  TZetEngine& engine = ZetEngine();
  engine.UnloadProgram();
  if (engine.GetNumRelations() > 0) {
    engine.UnBuildRelations();
    engine.RltnCloseAll();
  }
}

std::vector<std::string> TZetProject::GetTableNames() const {
  std::vector<std::string> names;
  for (int32_t i = 0; i < Count; ++i) names.push_back(FamilyAt(i)->GetName());
  std::sort(names.begin(), names.end());
  return names;
}

TZetFamily* TZetProject::FindTable(const char* name) const {
  for (int32_t i = 0; name && i < Count; ++i)
    if (kxstring::StrEqualNoCase(FamilyAt(i)->GetName().c_str(), name)) return FamilyAt(i);
  return nullptr;
}

int32_t TZetProject::FindTableIndex(const TZetFamily* family) const {
  for (int32_t i = 0; i < Count; ++i)
    if (FamilyAt(i) == family) return i;
  return -1;
}

TZetFamily* TZetProject::FindTableByFile(const char* name) const {
  if (!name) return nullptr;
  // A name with a dot is compared with each file's name and extension, one without a dot with the
  // base only; directories never count. For example, "KUNDEN" and "kunden.dat" both match
  // "C:\\D\\Kunden.DAT".
  const bool withExtension = std::strchr(name, '.') != nullptr;
  for (int32_t i = 0; i < Count; ++i) {
    char file[kMaxPath + 1];
    kxstring::GetNameExt(file, FamilyAt(i)->GetFileName().c_str(), kMaxPath);
    const std::string candidate = withExtension ? std::string(file) : FileBaseOf(file);
    if (kxstring::StrEqualNoCase(candidate.c_str(), name)) return FamilyAt(i);
  }
  return nullptr;
}

TZetFamily* TZetProject::FindTableOf(const TZetObject* element) const {
  for (int32_t i = 0; i < Count; ++i)
    if (FamilyAt(i)->IndexOf(const_cast<TZetObject*>(element)) >= 0) return FamilyAt(i);
  return nullptr;
}

bool TZetProject::FindElement(const char* dotted, TZetFamily*& family, TZetObject*& element) const {
  family = nullptr;
  element = nullptr;
  if (!dotted) return false;
  // Splits at the last dot, so "A.B.C" looks for table "A.B" and element "C".
  const char* dot = std::strrchr(dotted, '.');
  if (!dot) {
    family = FindTable(dotted);
    return family != nullptr;
  }
  family = FindTable(std::string(dotted, dot).c_str());
  if (family) element = family->FindElement(dot + 1);
  // family may be set while the answer is false, when the table exists but the element does not.
  return element != nullptr;
}

bool TZetProject::FindIndexes(const char* dotted, int32_t& table, int32_t& element) const {
  table = element = -1;
  // Splits at the first dot, unlike FindElement, so "A.B.C" looks for table "A" and element "B.C".
  const char* dot = dotted ? std::strchr(dotted, '.') : nullptr;
  if (!dot) return false;
  TZetFamily* family = FindTable(std::string(dotted, dot).c_str());
  if (!family) return false;
  // table is set as soon as the table is found, even if the element then is not.
  table = FindTableIndex(family);
  TZetObject* found = family->FindElement(dot + 1);
  element = found ? family->IndexOf(found) : -1;
  return element >= 0;
}

TZetObject* TZetProject::FindByKindAndFile(int16_t kind, const char* fileBase) const {
  for (int32_t i = 0; i < Count; ++i)
    if (TZetObject* element = FamilyAt(i)->FindByKind(kind, fileBase)) return element;
  return nullptr;
}

TZetObject* TZetProject::FindByCommand(int32_t command, TZetFamily** family) const {
  int32_t t = 0, e = 0;
  // The element range is tried first, then the group range. For example, 55171 fails the first
  // (offset 5171 > 4979) and decodes in the second to table 2, element 5.
  if (!DecodeElementCommand(command, t, e, kElementCommandBase) &&
      !DecodeElementCommand(command, t, e, kGroupCommandBase))
    return nullptr;
  // A number inside a range can still name a table or element that does not exist; that gives
  // null.
  if (t >= Count || e >= FamilyAt(t)->Count) return nullptr;
  if (family) *family = FamilyAt(t);
  return FamilyAt(t)->ElementAt(e);
}

const char* TZetProject::GetKindExtension(int16_t kind) {
  return kind >= 0 && kind < kKindCount ? kExtensions[kind] : "";
}

std::string TZetProject::GetKindDisplayName(int16_t kind) {
  // Kind 4 has no display name and yields "", as does any kind out of range.
  if (kind < 0 || kind >= kKindCount || kDisplayNames[kind] == 0) return {};
  return kxstring::TKxString(kDisplayNames[kind]).CStr();
}

int16_t TZetProject::GetKindOfFile(const char* path) {
  const std::string extension = ExtensionOf(path);
  if (extension.empty()) return 0;
  int16_t kind = 0;
  for (int16_t k = 0; k < kKindCount; ++k)
    if (kxstring::StrEqualNoCase(extension.c_str(), kExtensions[k])) kind = k;
  return kind;
}

void TZetProject::MakeAbsolute(const char* projectPath) { ConvertPaths(projectPath, true); }

void TZetProject::MakeRelative(const char* projectPath) { ConvertPaths(projectPath, false); }

void TZetProject::ConvertPaths(const char* projectPath, bool absolute) {
  // The data directory is converted first, then each table's file and each element's file; empty
  // paths stay empty.
  ConvertPath(DataDirectory, projectPath, absolute);
  for (int32_t t = 0; t < Count; ++t) {
    TZetFamily* family = FamilyAt(t);
    std::string file = family->GetFileName();
    ConvertPath(file, projectPath, absolute);
    // The converted text goes back through the setter because GetFileName returns a const
    // reference.
    family->SetFileName(file.c_str());
    for (int32_t e = 0; e < family->Count; ++e) {
      TZetObject* element = family->ElementAt(e);
      file = element->GetFileName();
      ConvertPath(file, projectPath, absolute);
      element->SetFileName(file.c_str());
    }
  }
}

}  // namespace shell
