// The open project in memory: the project (`TZetProject`), its tables
// (`TZetFamily`, one table with its elements) and the elements
// (`TZetObject`: forms, reports, jobs, lists and program modules), the
// look-ups by name, kind and file that the shell's windows make, the element
// command numbers, the name rules, and the two files that keep a project:
// the project file "WZETPJ" and the configuration file "WZETCF" beside it.
//
// What always holds:
//   1. A project owns its tables, a table its elements, its stored form and
//      its strings, a form element its column set, a module its procedure
//      list. Texts are private copies; an empty text and no text are the same
//      ("" read back, a string of length 0 written).
//   2. Passwords are kept only in their scrambled form (as the engine's
//      ZetScrambleString leaves a text: its first 10 characters, scrambled;
//      scrambling twice gives the text back). The project key masks the table
//      keys in the project file (stored key XOR project key; a key of 0 is
//      written as 0).
//   3. Element kinds: 1 form, 2 report, 3 job, 4 list, 5 module; the kind is
//      also the record tag of the element in the project file. A record of
//      any other tag is read whole (all kinds share the name and file-name
//      layout) and yields no element, so the records after it stay aligned.
//   4. Command numbers: the element (t, e) is 50000 + 83 t + e in the first
//      range and 55000 + 83 t + e in the second, for t < 60 and e < 83; any
//      other element has no command (0) and is never mistaken for another.
//   5. Readers never trust the file: counts are bounded by the bytes left,
//      negative counts read as 0, and a failed read answers its code and
//      leaves a partly filled project that its owner deletes.
//   6. Writing gives the current versions (project 18, configuration 14) of
//      every field; a file our writer made reads back and writes the same
//      bytes.
//   7. The engine binds links and the relation program only between tables
//      that are open, and the base window opens the tables one by one after
//      the project is read. So a table of a project binds the project's
//      relations again over every open table each time it opens: once the
//      last one is open every link is bound, whatever the order, and a table
//      opened later (on first use) joins them.
//
// Project file "WZETPJ" (little-endian; a string is a u16 length and that
// many bytes, 0 for none; "v > n" marks a field present above version n):
//   signature 6 bytes, version u16 (10..18 read), name, password (scrambled);
//   second password (v > 10); about texts 1..3, version number u16, revision
//   u16, note (v > 11); data directory (v > 13); setting A u16, setting B u16,
//   setting text of 81 bytes NUL-terminated, setting C u16 (v > 11); relation
//   program; table count u16; the tables; number u32 (v > 14); flags 1, 2, 4
//   u8 (v > 15); flag 3 u8 (v > 17); numbers 1 and 2 u32 (v > 16).
//   Table: name, file name, open mode u16, location i16 (v >= 13, else 1),
//   element count i16, the elements (tag u16, name, file name; a form adds
//   its permission mask i16), and when the project has a password the table
//   password (scrambled) and the masked key u32.
//
// Configuration file "WZETCF": signature 7 bytes ("WZETCF" and a NUL),
// version u16 (12..14 read), configuration u32 and four u16; placement
// records (dotted element name, window flag u8, window state u32, x, y,
// width, height i16) until an empty name; from version 13 table forms
// (table name, form version u16, 0 none, else the form body of that
// version) until an empty name; column sets (dotted form name, column-set
// record, window value u16, record-number caption) until an empty name.
//
// Both files are written whole or not at all: the bytes go to a file beside
// the old one ("<name>.$$$"), which takes the old one's place only when all
// of it was written; a write that fails (a full disk, a read-only file, a
// folder that does not exist) leaves the old file as it was and no other.
// A file that is a symbolic link is written through it: the new file is made
// beside the link's target and takes the target's place with the target's
// permissions, and the link stays as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "runtime/forms/maskprop.h"
#include "runtime/toolkit/kxobject.h"
#include "runtime/toolkit/kxstream.h"

namespace dataviews {
class TBrowserFormat;
}
namespace forms {
class TMask;
class TMultiMask;
class TZetModule;
}  // namespace forms

namespace shell {

using kxobject::TKxStream;

// A string of the stream format as a text ("" for none) and back.
std::string ReadStreamText(TKxStream& stream);
void WriteStreamText(TKxStream& stream, const std::string& text);

// Element kinds (the record tags of the project file).
constexpr int16_t kKindTable = 0, kKindForm = 1, kKindReport = 2, kKindJob = 3, kKindList = 4, kKindModule = 5;
constexpr int16_t kKindCount = 6;

// The file versions our writers give and the oldest our readers take.
constexpr uint16_t kProjectFileVersion = 18, kOldestProjectFileVersion = 10;
constexpr uint16_t kConfigFileVersion = 14, kOldestConfigFileVersion = 12;

// Answers of the readers.
constexpr int32_t kReadDone = 0, kReadCannotOpen = -1, kReadError = -2, kReadSignature = -3, kReadVersion = -4,
                  kReadPassword = -6;

// Table locations.
constexpr int32_t kInProjectDir = 0, kAtStoredPath = 1, kInSetupDir = 2;

// Element command numbers (rule 4).
constexpr int32_t kElementCommandBase = 50000, kGroupCommandBase = 55000;
constexpr int32_t kCommandTables = 60, kCommandElements = 83;  // 5000 / 60
// The command of element (table, element) in the range starting at base, 0
// when it has none.
int32_t ElementCommand(int32_t table, int32_t element, int32_t base = kElementCommandBase);
// The element of a command of the range starting at base; false outside it.
bool DecodeElementCommand(int32_t command, int32_t& table, int32_t& element, int32_t base = kElementCommandBase);

// Name rules for new tables, elements and fields: 0 valid, 1 length not
// 1..39, 2 a character that a name cannot hold there.
int32_t CheckName(const char* text);

// The clipboard formats of a copied element and a copied table, registered
// on first use and kept for the run.
uint32_t ObjectClipboardFormat();
uint32_t TableClipboardFormat();

// The project directory and the setup directory as the tables find their
// files (each empty, or with a trailing backslash).
void SetProjectDirectory(const std::string& directory);
void SetSetupDirectory(const std::string& directory);
const std::string& ProjectDirectory();
const std::string& SetupDirectory();

// One who shows an element and wants its state when another shows it too.
class IProjectElementObserver {
 public:
  virtual ~IProjectElementObserver() = default;
  // True when the observer objects (to a change of the element).
  virtual bool Objects() = 0;
  virtual void SaveState(TKxStream& stream) = 0;
  virtual void LoadState(TKxStream& stream) = 0;
};

class TZetObject : public kxobject::TKxObject {
 public:
  TZetObject(const char* name, const char* fileName, int16_t kind);
  // Reads the name and the file name (kind 0 until the factory sets it).
  explicit TZetObject(TKxStream& stream);
  ~TZetObject() override;

  // Deletes the element's file: true when it has none or it is gone.
  virtual bool DeleteFile();
  // "<kind name>: <name>" CR LF, the file name (at most 255) CR LF.
  virtual void WriteText(TKxStream& stream) const;
  virtual const char* GetKindName() const { return "Objekt"; }
  // The record after the tag: name, file name (and what a kind adds).
  virtual void Write(TKxStream& stream) const;

  int16_t GetKind() const { return kind_; }
  const std::string& GetName() const { return name_; }
  const std::string& GetFileName() const { return fileName_; }
  void SetName(const char* name) { name_ = name ? name : ""; }
  void SetFileName(const char* fileName) { fileName_ = fileName ? fileName : ""; }
  // The file name without drive, directory and extension.
  std::string GetFileBase() const;

  void AddObserver(IProjectElementObserver* observer);
  void RemoveObserver(IProjectElementObserver* observer);
  // Every observer but the source takes the source's state.
  void SyncObservers(IProjectElementObserver* source);
  // True unless an observer other than the source objects.
  bool OthersAgree(IProjectElementObserver* source) const;

  // Window placement, kept in the configuration file.
  uint8_t WindowFlag = 0;
  uint32_t WindowState = 0;  // WS_MINIMIZE, WS_MAXIMIZE or 0
  int16_t X = 0, Y = 0, Width = 0, Height = 0;
  int16_t LoadResult = 0;  // of the last LoadMask

 protected:
  void SetKind(int16_t kind) { kind_ = kind; }
  friend TZetObject* ReadElement(TKxStream& stream, int16_t kind);

 private:
  std::unique_ptr<kxobject::TMemStream> snapshot_;
  int16_t kind_ = 0;
  std::string name_, fileName_;
  std::vector<IProjectElementObserver*> observers_;
};

// An element whose file is a form.
class TMaskObject : public TZetObject {
 public:
  using TZetObject::TZetObject;
  const char* GetKindName() const override { return "Maske"; }
  // Reads the element's file into the form: its result (also kept as
  // LoadResult), -10 without a form.
  virtual int16_t LoadMask(forms::TMask* form) = 0;
};

class TFormObject : public TMaskObject {
 public:
  TFormObject(const char* name, const char* fileName);
  explicit TFormObject(TKxStream& stream);
  ~TFormObject() override;

  const char* GetKindName() const override { return "Formular"; }
  void Write(TKxStream& stream) const override;
  int16_t LoadMask(forms::TMask* form) override;

  const dataviews::TBrowserFormat& GetColumns() const { return *columns_; }
  // Takes the column set (deleting the old one).
  void SetColumns(dataviews::TBrowserFormat* columns);
  // The permission bits of a window of this form under the table's open mode.
  uint16_t WindowPermissions(uint16_t openMode) const;

  // The caption of the record-number column (at most 44 characters).
  void SetRecNoCaption(const char* caption);
  std::string RecNoCaption;
  uint16_t WindowValue = 0;
  int16_t Permissions = -1;  // everything allowed

 private:
  std::unique_ptr<dataviews::TBrowserFormat> columns_;
};

class TReportObject : public TZetObject {
 public:
  TReportObject(const char* name, const char* fileName) : TZetObject(name, fileName, kKindReport) {}
  explicit TReportObject(TKxStream& stream) : TZetObject(stream) { SetKind(kKindReport); }
  const char* GetKindName() const override { return "Bericht"; }
};

class TListObject : public TZetObject {
 public:
  TListObject(const char* name, const char* fileName) : TZetObject(name, fileName, kKindList) {}
  explicit TListObject(TKxStream& stream) : TZetObject(stream) { SetKind(kKindList); }
  const char* GetKindName() const override { return "Liste"; }
};

// An element whose file is a program text.
class TZetTextObject : public TZetObject {
 public:
  TZetTextObject(const char* name, const char* fileName, int16_t kind);
  TZetTextObject(TKxStream& stream, int16_t kind);
  // True when the file name ends in ".TXT" (any case).
  bool IsText() const;
  // Appends text to the element's file: 0, or -1 when it cannot be opened.
  int32_t AppendText(const char* text) const;
};

class TJobObject : public TZetTextObject {
 public:
  TJobObject(const char* name, const char* fileName) : TZetTextObject(name, fileName, kKindJob) {}
  explicit TJobObject(TKxStream& stream) : TZetTextObject(stream, kKindJob) {}
  const char* GetKindName() const override { return "Job"; }
};

class TModuleObject : public TZetTextObject {
 public:
  TModuleObject(const char* name, const char* fileName) : TZetTextObject(name, fileName, kKindModule) {}
  explicit TModuleObject(TKxStream& stream) : TZetTextObject(stream, kKindModule) {}
  const char* GetKindName() const override { return "Modul"; }

  // The file name with the extension ".PRG".
  std::string GetProgramFile() const;
  // Lists the procedures without parameters of the compiled program: 0, or
  // -1 when the program cannot be loaded.
  int32_t LoadProcedureNames();
  // Sorted, at most 40 characters each.
  const std::vector<std::string>& ProcedureNames() const { return procedures_; }
  // A module loaded from the element's file; null when loading fails.
  forms::TZetModule* CreateModule() const;

 private:
  std::vector<std::string> procedures_;
};

// The element of a record of the project file whose tag was read: null for
// a tag that no kind has (its record is read and dropped).
TZetObject* ReadElement(TKxStream& stream, int16_t kind);

class TZetProject;

// One table of the project and its elements.
class TZetFamily : public kxobject::TKxCollection {
 public:
  explicit TZetFamily(const char* name = nullptr, const char* fileName = nullptr);
  // Reads a table record; keyed: with the table password and masked key.
  TZetFamily(TKxStream& stream, uint16_t version);
  TZetFamily(TKxStream& stream, uint16_t version, uint32_t projectKey);
  ~TZetFamily() override;

  void FreeItem(void* item) override;
  virtual void SetChanged() { changed_ = 1; }
  virtual void Write(TKxStream& stream) const;
  virtual void WriteKeyed(TKxStream& stream, uint32_t projectKey) const;
  virtual void WriteText(TKxStream& stream) const;
  uint16_t TakeChanged();

  TZetObject* ElementAt(int32_t index) const { return static_cast<TZetObject*>(At(index)); }
  const std::string& GetName() const { return name_; }
  const std::string& GetFileName() const { return fileName_; }
  void SetName(const char* name) { name_ = name ? name : ""; }
  void SetFileName(const char* fileName) { fileName_ = fileName ? fileName : ""; }
  uint16_t GetOpenMode() const { return openMode_; }
  void SetOpenMode(uint16_t mode) { openMode_ = mode; }
  int32_t GetLocation() const { return location_; }
  void SetLocation(int32_t location) { location_ = location; }
  uint8_t GetRelation() const { return relation_; }
  // The scrambled password ("" none).
  const std::string& GetPassword() const { return password_; }
  // Keeps the scrambled form of a plain text and the key as key and stored key.
  void SetPassword(const char* plain, uint32_t key);
  uint32_t Key = 0, StoredKey = 0;
  forms::TMultiMask* GetStoredForm() const { return storedForm_.get(); }
  void SetStoredForm(forms::TMultiMask* form);

  // "<table>.<element>" when it fits in size (with its terminator), else "".
  std::string GetElementName(const TZetObject* element, int32_t size = 256) const;
  TZetObject* FindElement(const char* name) const;
  // The first element of the kind whose file base is fileBase (any when null).
  TZetObject* FindByKind(int16_t kind, const char* fileBase) const;
  // The module of an element: "<name>_" for a module, else the first module.
  TZetObject* FindModuleOf(const TZetObject* element) const;
  // How many elements of its kind stand before the element; -1 when absent.
  int32_t GetKindIndex(const TZetObject* element) const;
  std::vector<std::string> CollectNames(int16_t kind) const;
  // The path of the table file by its location.
  std::string GetTablePath() const;
  // Opens the table in the engine: 0 or the engine's code. Opened, it binds
  // its project's relations again (rule 7).
  int32_t OpenRelation(const char* password, uint32_t key);
  // Gives the open table a new field list (ZetRltnRestructure): 0 or the
  // engine's code. On success the password and key are the table's.
  int32_t Restructure(const char* password, uint32_t key, int32_t fileVersion, int32_t fieldCount, ZetFieldProc proc,
                      uint32_t user, ZetProgressProc progress);
  // Makes name unique among the elements (size counts the terminator):
  // false, with name "", when no such name fits.
  bool MakeUniqueName(std::string& name, int32_t size) const;

 private:
  void ReadRecord(TKxStream& stream, uint16_t version);
  void WriteRecord(TKxStream& stream) const;

  friend class TZetProject;
  TZetProject* project_ = nullptr;  // the project that holds the table
  std::string name_, fileName_, password_;
  int32_t location_ = kAtStoredPath;
  uint8_t relation_ = 0;
  uint16_t openMode_ = 0xFFFF;
  std::unique_ptr<forms::TMultiMask> storedForm_;
  uint16_t changed_ = 0;
};

// A flag of a property page, shown as "true" or "false".
class TBoolProperty : public forms::TProperty {
 public:
  explicit TBoolProperty(uint8_t* value) : Value(value) {}
  int32_t GetType() const override { return forms::kPropBool; }
  void GetText(char* buffer, int32_t max) const override;
  // "true" (letter case ignored) sets the flag, any other text clears it.
  void SetText(const char* text) override;
  bool IsEmpty() const override { return !Value; }

 private:
  uint8_t* Value;
};

class TZetProject : public kxobject::TKxCollection {
 public:
  TZetProject();
  ~TZetProject() override;

  void FreeItem(void* item) override;
  // Takes a table; the table knows its project from now on (rule 7).
  void Insert(void* item) override;
  virtual void SetChanged() { changed_ = 1; }
  // Fills an empty project: 0, -2, -3, -4 or -6.
  virtual int32_t Read(TKxStream& stream, const char* password, uint32_t key);
  virtual void Write(TKxStream& stream) const;
  // 0, -1 (cannot open), -2 (read error), -4 (signature, version, form version).
  int32_t ReadConfig(const char* path);
  int32_t ReadConfig(TKxStream& stream);
  // 0, or -1 when the file cannot be created.
  int32_t WriteConfig(const char* path) const;
  void WriteConfig(TKxStream& stream) const;
  uint16_t TakeChanged();

  TZetFamily* FamilyAt(int32_t index) const { return static_cast<TZetFamily*>(At(index)); }
  const std::string& GetName() const { return name_; }
  void SetName(const char* name) { name_ = name ? name : ""; }
  // The scrambled master password ("" none).
  const std::string& GetPassword() const { return password_; }
  // Keeps the scrambled form of a plain text and the key as project key;
  // every table's key goes back to its stored key.
  void SetPassword(const char* plain, uint32_t key);
  std::string GetSecondPassword() const;
  void SetSecondPassword(const char* plain);
  uint32_t GetProjectKey() const { return projectKey_; }
  const std::string& GetRelationText() const { return relationText_; }
  void SetRelationText(const char* text) { relationText_ = text ? text : ""; }

  // Adds a table and builds the relations again.
  void AddFamily(TZetFamily* family);
  // Hands the relation program to the engine, which binds it and the links
  // between the tables open now: 0 or the engine's code.
  int32_t BuildRelations() const;
  // Unbinds what the engine bound and binds it again over the tables open
  // now (rule 7): BuildRelations' answer.
  int32_t RebuildRelations() const;
  // Frees every table and has the engine close what the project opened.
  void CloseAll();
  std::vector<std::string> GetTableNames() const;
  TZetFamily* FindTable(const char* name) const;
  int32_t FindTableIndex(const TZetFamily* family) const;
  TZetFamily* FindTableByFile(const char* name) const;
  TZetFamily* FindTableOf(const TZetObject* element) const;
  // "<table>.<element>" split at its last '.'; without a '.' only the table.
  bool FindElement(const char* dotted, TZetFamily*& family, TZetObject*& element) const;
  // Split at the first '.'; true only when both are found.
  bool FindIndexes(const char* dotted, int32_t& table, int32_t& element) const;
  TZetObject* FindByKindAndFile(int16_t kind, const char* fileBase) const;
  // The element of a command number (either range), or null.
  TZetObject* FindByCommand(int32_t command, TZetFamily** family = nullptr) const;

  static const char* GetKindExtension(int16_t kind);
  static std::string GetKindDisplayName(int16_t kind);
  static int16_t GetKindOfFile(const char* path);

  // Converts the data directory and every file name against the drive and
  // directory of the project file.
  void MakeAbsolute(const char* projectPath);
  void MakeRelative(const char* projectPath);
  // The properties of a page over the project's fields (null for a page
  // without any): page 1 holds flags 2, 4 and 3, numbers 1 (1..1000) and 2
  // (1..10080), and flag 1.
  std::unique_ptr<forms::TPropertySet> GetProperties(int32_t page);

  std::string About[3];
  uint16_t VersionNumber = 100, Revision = 1;
  std::string Note;
  std::string DataDirectory;
  uint16_t SettingA = 0, SettingUnstored = 0, SettingB = 0;
  char SettingText[81] = {};
  uint16_t SettingC = 0;
  uint32_t ConfigNumber = 0;
  uint16_t ConfigWords[4] = {};
  uint32_t Number = 0;
  uint32_t FileStamp = 0;  // DOS time low, date high
  uint8_t Flags[4] = {0, 1, 0, 1};
  uint32_t Numbers[2] = {5, 10};  // 1..1000, 1..10080

 private:
  void ConvertPaths(const char* projectPath, bool absolute);

  std::string name_, password_, secondPassword_, relationText_;
  uint32_t projectKey_ = 0;
  uint16_t changed_ = 0;
};

// Writes a file through write, whole or not at all (see above); answers 0
// or the stream status of the write that failed.
int32_t WriteFileWhole(const char* path, void (*write)(const void* what, TKxStream& stream), const void* what);

}  // namespace shell
