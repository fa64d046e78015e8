// The project file "WZETPJ" and the configuration file "WZETCF": readers and
// writers of the project model (layouts and rules in project.h).
#include <cstring>
#include <memory>

#include "platform/files.h"
#include "runtime/data/browfmt.h"
#include "runtime/forms/maskelem.h"
#include "runtime/forms/zetmask.h"
#include "runtime/services/zetengine.h"
#include "runtime/shell/project.h"
#include "runtime/toolkit/kxstring.h"

namespace shell {

namespace {

using forms::ReadLong;
using forms::ReadWord;
using forms::WriteLong;
using forms::WriteWord;

// This signature has no terminating zero, so the project reader compares exactly six bytes with
// memcmp. The configuration signature below is a C string, and its seven bytes, including the
// zero, are written and read.
constexpr char kProjectSignature[6] = {'W', 'Z', 'E', 'T', 'P', 'J'};
constexpr char kConfigSignature[7] = "WZETCF";
// kMaxPassword caps the typed password before it is scrambled. kMaxColumnSetName plus one is the
// name limit passed to GetElementName for column-set records.
constexpr int32_t kMaxPassword = 40, kMaxColumnSetName = 80;
// ReadConfig accepts a stored form only if its version lies from 10 through 43; WriteConfig always
// writes 43, so what it writes reads back.
constexpr int16_t kOldestFormVersion = 10, kFormVersion = 43;
// The least bytes of a record, to bound counts read from a file.
constexpr int32_t kMinTableBytes = 10, kMinElementBytes = 6;

// value starts at 0, so a read that stores nothing yields 0; callers find the failure afterwards
// through Sound.
uint8_t ReadByte(TKxStream& stream) {
  uint8_t value = 0;
  stream.Read(&value, 1);
  return value;
}

void WriteByte(TKxStream& stream, uint8_t value) { stream.Write(&value, 1); }

// A status of zero means no error so far; the read loops test it on every pass, so a truncated
// file stops parsing instead of filling records with zeros.
bool Sound(const TKxStream& stream) { return stream.Status == 0; }

}  // namespace

// ReadString's buffer is owned here and released by unique_ptr<char[]>; a null result becomes an
// empty string.
std::string ReadStreamText(TKxStream& stream) {
  std::unique_ptr<char[]> text(stream.ReadString());
  return text ? std::string(text.get()) : std::string();
}

void WriteStreamText(TKxStream& stream, const std::string& text) { stream.WriteString(text.c_str()); }

// ---- tables ----

TZetFamily::TZetFamily(TKxStream& stream, uint16_t version) : TKxCollection(10, 10) { ReadRecord(stream, version); }

// Used for a password-protected project: the plain record comes first, then the table's password
// and its key masked with the project key.
TZetFamily::TZetFamily(TKxStream& stream, uint16_t version, uint32_t projectKey) : TKxCollection(10, 10) {
  ReadRecord(stream, version);
  password_ = ReadStreamText(stream);
  // A key of 0 is written as 0 and reads back as 0, whatever the project key.
  const uint32_t masked = ReadLong(stream);
  // The mask is an XOR, so it undoes itself: masked 0x35 with project key 0x0F reads as 0x3A, and
  // WriteKeyed writes 0x3A ^ 0x0F = 0x35 again.
  Key = StoredKey = masked == 0 ? 0 : masked ^ projectKey;
}

void TZetFamily::ReadRecord(TKxStream& stream, uint16_t version) {
  name_ = ReadStreamText(stream);
  fileName_ = ReadStreamText(stream);
  openMode_ = ReadWord(stream);
  // Files before version 13 carry no location word, and the table defaults to kAtStoredPath.
  location_ = version >= 13 ? int16_t(ReadWord(stream)) : kAtStoredPath;
  // The count is read as signed 16 bits, so the word 0xFFFF becomes -1 and is clamped to 0.
  // RecordsFit then requires room for count records of at least kMinElementBytes each, so a
  // corrupt count cannot drive a long loop.
  int32_t count = int16_t(ReadWord(stream));
  if (count < 0) count = 0;
  if (!forms::RecordsFit(stream, count, kMinElementBytes)) return;
  for (int32_t i = 0; i < count && Sound(stream); ++i) {
    const int16_t kind = int16_t(ReadWord(stream));
    // A null element, from a kind ReadElement does not build, is skipped. An element read while
    // the stream failed is freed by the unique_ptr instead of being inserted.
    std::unique_ptr<TZetObject> element(ReadElement(stream, kind));
    if (element && Sound(stream)) Insert(element.release());
  }
}

void TZetFamily::WriteRecord(TKxStream& stream) const {
  WriteStreamText(stream, name_);
  WriteStreamText(stream, fileName_);
  WriteWord(stream, openMode_);
  WriteWord(stream, uint16_t(location_));
  // Count goes out as a 16-bit word to match the signed read in ReadRecord. Each element's kind is
  // written before its body, so the reader can choose the type.
  WriteWord(stream, uint16_t(Count));
  for (int32_t i = 0; i < Count; ++i) {
    WriteWord(stream, uint16_t(ElementAt(i)->GetKind()));
    ElementAt(i)->Write(stream);
  }
}

void TZetFamily::Write(TKxStream& stream) const { WriteRecord(stream); }

void TZetFamily::WriteKeyed(TKxStream& stream, uint32_t projectKey) const {
  WriteRecord(stream);
  WriteStreamText(stream, password_);
  // This is the inverse of the masking in the keyed constructor, so a key survives a write and
  // read with the same project key.
  WriteLong(stream, StoredKey == 0 ? 0 : StoredKey ^ projectKey);
}

// ---- the project file ----

int32_t TZetProject::Read(TKxStream& stream, const char* password, uint32_t key) {
  char signature[sizeof kProjectSignature] = {};
  stream.Read(signature, sizeof signature);
  // A wrong signature is reported before any other byte is interpreted.
  if (std::memcmp(signature, kProjectSignature, sizeof signature) != 0) return kReadSignature;
  const uint16_t version = ReadWord(stream);
  if (!Sound(stream)) return kReadError;
  // Files newer than kProjectFileVersion are refused. Older files are read field by field, each
  // field guarded by the version that introduced it.
  if (version > kProjectFileVersion) return kReadVersion;
  name_ = ReadStreamText(stream);
  password_ = ReadStreamText(stream);
  if (!Sound(stream)) return kReadError;
  // Only a protected project checks the password. The given password (null counts as empty) is cut
  // to kMaxPassword characters, scrambled, and compared without regard to case against the stored
  // text. A mismatch returns before any table is read.
  if (!password_.empty()) {
    const std::string given = ZetEngine().ScrambleString(std::string(password ? password : "").substr(0, kMaxPassword));
    if (!kxstring::StrEqualNoCase(given.c_str(), password_.c_str())) return kReadPassword;
  }
  // Read order must mirror Write. The second password exists after version 10; the about texts,
  // version, revision and note after 11; the data directory after 13.
  if (version > 10) secondPassword_ = ReadStreamText(stream);
  if (version > 11) {
    for (std::string& about : About) about = ReadStreamText(stream);
    VersionNumber = ReadWord(stream);
    Revision = ReadWord(stream);
    Note = ReadStreamText(stream);
  }
  if (version > 13) DataDirectory = ReadStreamText(stream);
  if (version > 11) {
    SettingA = ReadWord(stream);
    SettingB = ReadWord(stream);
    // SettingText is a fixed block; its last byte is forced to zero so it is terminated whatever
    // the file held.
    stream.Read(SettingText, sizeof SettingText);
    SettingText[sizeof SettingText - 1] = 0;
    SettingC = ReadWord(stream);
  }
  relationText_ = ReadStreamText(stream);
  const uint16_t tables = ReadWord(stream);
  // The table count is bounded against the stream by kMinTableBytes before any family is built.
  if (!Sound(stream) || !forms::RecordsFit(stream, tables, kMinTableBytes)) return kReadError;
  for (uint16_t t = 0; t < tables; ++t) {
    // Whether a password exists selects the record format. Write makes the same test, so keyed and
    // plain files each read back in the format they were written.
    auto family = password_.empty() ? std::make_unique<TZetFamily>(stream, version)
                                    : std::make_unique<TZetFamily>(stream, version, key);
    if (!Sound(stream)) return kReadError;
    Insert(family.release());
  }
  // The key is kept only after every table has read, and WriteKeyed reuses it.
  projectKey_ = key;
  if (version > 14) Number = ReadLong(stream);
  // On disk the flags come in the order 0, 1, 3, and then 2, which exists only after version 17.
  // Write's {0, 1, 3, 2} keeps that order.
  if (version > 15) {
    Flags[0] = ReadByte(stream);
    Flags[1] = ReadByte(stream);
    Flags[3] = ReadByte(stream);
  }
  if (version > 17) Flags[2] = ReadByte(stream);
  if (version > 16) {
    Numbers[0] = ReadLong(stream);
    Numbers[1] = ReadLong(stream);
  }
  return Sound(stream) ? kReadDone : kReadError;
}

void TZetProject::Write(TKxStream& stream) const {
  stream.Write(kProjectSignature, sizeof kProjectSignature);
  // Write always uses the current version with every field, so a project read from an older file
  // is upgraded when it is written.
  WriteWord(stream, kProjectFileVersion);
  WriteStreamText(stream, name_);
  WriteStreamText(stream, password_);
  WriteStreamText(stream, secondPassword_);
  for (const std::string& about : About) WriteStreamText(stream, about);
  WriteWord(stream, VersionNumber);
  WriteWord(stream, Revision);
  WriteStreamText(stream, Note);
  WriteStreamText(stream, DataDirectory);
  WriteWord(stream, SettingA);
  WriteWord(stream, SettingB);
  char text[sizeof SettingText] = {};
  // All but the last byte are copied, so the block written always ends in zero.
  std::memcpy(text, SettingText, sizeof text - 1);
  stream.Write(text, sizeof text);
  WriteWord(stream, SettingC);
  WriteStreamText(stream, relationText_);
  WriteWord(stream, uint16_t(Count));
  for (int32_t t = 0; t < Count; ++t)
    if (password_.empty())
      FamilyAt(t)->Write(stream);
    else
      FamilyAt(t)->WriteKeyed(stream, projectKey_);
  WriteLong(stream, Number);
  for (int flag : {0, 1, 3, 2}) WriteByte(stream, Flags[flag]);
  WriteLong(stream, Numbers[0]);
  WriteLong(stream, Numbers[1]);
}

// ---- the configuration file ----

int32_t TZetProject::ReadConfig(const char* path) {
  kxobject::TKxFileStream stream(path, kxobject::kFileRead);
  // A file that cannot be opened is reported as kReadCannotOpen, apart from format errors.
  if (!Sound(stream)) return kReadCannotOpen;
  return ReadConfig(stream);
}

int32_t TZetProject::ReadConfig(TKxStream& stream) {
  // Seven bytes, including the terminator, are read into a zeroed eight-byte buffer, so strcmp
  // stops even when the file bytes hold no zero.
  char signature[sizeof kConfigSignature + 1] = {};
  stream.Read(signature, sizeof kConfigSignature);
  const uint16_t version = ReadWord(stream);
  if (std::strcmp(signature, kConfigSignature) != 0 || version < kOldestConfigFileVersion ||
      version > kConfigFileVersion)
    return kReadVersion;
  ConfigNumber = ReadLong(stream);
  for (uint16_t& word : ConfigWords) word = ReadWord(stream);
  // Records run until an empty name. The placement goes into a scratch object first, so a record
  // whose element is not found is still consumed and the stream stays aligned.
  for (std::string name = ReadStreamText(stream); !name.empty() && Sound(stream); name = ReadStreamText(stream)) {
    TZetObject placement(nullptr, nullptr, 0);
    placement.WindowFlag = ReadByte(stream);
    placement.WindowState = ReadLong(stream);
    for (int16_t* value : {&placement.X, &placement.Y, &placement.Width, &placement.Height})
      *value = int16_t(ReadWord(stream));
    TZetFamily* family = nullptr;
    TZetObject* element = nullptr;
    if (Sound(stream) && FindElement(name.c_str(), family, element) && element) {
      element->WindowFlag = placement.WindowFlag;
      element->WindowState = placement.WindowState;
      element->X = placement.X;
      element->Y = placement.Y;
      element->Width = placement.Width;
      element->Height = placement.Height;
    }
  }
  if (version > 12)
    for (std::string name = ReadStreamText(stream); !name.empty() && Sound(stream);
         name = ReadStreamText(stream)) {
      const int16_t formVersion = int16_t(ReadWord(stream));
      // A form version of 0 means the table has no stored form, and no body follows.
      if (formVersion == 0) continue;
      // An unknown form version ends the whole read, because its body cannot be skipped.
      if (formVersion < kOldestFormVersion || formVersion > kFormVersion) return kReadVersion;
      auto form = std::make_unique<forms::TMultiMask>();
      if (form->ReadBody(stream, formVersion) != 0 || !Sound(stream)) return kReadError;
      // A form whose table no longer exists is freed by its unique_ptr.
      if (TZetFamily* family = FindTable(name.c_str())) family->SetStoredForm(form.release());
    }
  for (std::string name = ReadStreamText(stream); !name.empty() && Sound(stream); name = ReadStreamText(stream)) {
    // The column set is read before the lookup, to keep the stream aligned; it is kept only when
    // the element is a form.
    auto columns = std::make_unique<dataviews::TBrowserFormat>(stream, true);
    const uint16_t windowValue = ReadWord(stream);
    const std::string caption = ReadStreamText(stream);
    TZetFamily* family = nullptr;
    TZetObject* element = nullptr;
    if (Sound(stream) && FindElement(name.c_str(), family, element) && element && element->GetKind() == kKindForm) {
      auto* form = static_cast<TFormObject*>(element);
      form->SetColumns(columns.release());
      form->WindowValue = windowValue;
      form->SetRecNoCaption(caption.c_str());
    }
  }
  return Sound(stream) ? kReadDone : kReadError;
}

// The callback writes into a temporary file beside the target, which is flushed and then put in
// place. The result is 0 or a stream error code.
int32_t WriteFileWhole(const char* given, void (*write)(const void* what, TKxStream& stream), const void* what) {
  // A symbolic link is written through: its target gets the new file, made
  // beside it, and the link stays.
  std::string target;
  if (platform::PlaceOfFile(given, target) != platform::kDosOk) return kxobject::kStreamOpenError;
  const char* path = target.c_str();
  // For example, "proj.cfg" is written first as "proj.cfg.$$$" in the same folder.
  const std::string temporary = std::string(path) + ".$$$";
  int32_t status = 0;
  {
    kxobject::TKxFileStream stream(temporary.c_str(), kxobject::kFileCreate);
    if (Sound(stream)) write(what, stream);
    status = stream.Status;
  }
  // The new file reaches the disk before it takes the old one's place, and
  // keeps who may read and write it.
  platform::FileHandle written = platform::kNoFile;
  if (status == 0 && (platform::OpenFile(temporary, platform::kAccessRead | platform::kShareDenyNone, written) != platform::kDosOk ||
                      platform::FlushFile(written) != platform::kDosOk))
    status = kxobject::kStreamWriteError;
  if (written != platform::kNoFile) platform::CloseFile(written);
  if (status == 0 && platform::PutInPlace(temporary, path) != platform::kDosOk) status = kxobject::kStreamWriteError;
  // After any failure the temporary file is deleted; the target is changed only by the PutInPlace
  // step.
  if (status != 0) platform::DeleteFile(temporary);
  return status;
}

int32_t TZetProject::WriteConfig(const char* path) const {
  // A lambda without captures converts to the plain function pointer, and the project passes
  // through the void pointer.
  const int32_t status = WriteFileWhole(
      path, [](const void* project, TKxStream& stream) { static_cast<const TZetProject*>(project)->WriteConfig(stream); },
      this);
  return status == 0 ? kReadDone : kReadCannotOpen;
}

void TZetProject::WriteConfig(TKxStream& stream) const {
  stream.Write(kConfigSignature, sizeof kConfigSignature);
  WriteWord(stream, kConfigFileVersion);
  WriteLong(stream, ConfigNumber);
  // Sections follow ReadConfig's order: header, placements, stored forms, column sets.
  for (uint16_t word : ConfigWords) WriteWord(stream, word);
  // An element whose dotted name does not fit gets no record: an empty name
  // would end the section.
  for (int32_t t = 0; t < Count; ++t)
    for (int32_t e = 0; e < FamilyAt(t)->Count; ++e) {
      const TZetObject* element = FamilyAt(t)->ElementAt(e);
      const std::string name = FamilyAt(t)->GetElementName(element);
      if (name.empty()) continue;
      WriteStreamText(stream, name);
      WriteByte(stream, element->WindowFlag);
      WriteLong(stream, element->WindowState);
      for (int16_t value : {element->X, element->Y, element->Width, element->Height})
        WriteWord(stream, uint16_t(value));
    }
  // The empty name ends the placement section, where ReadConfig's loop stops.
  WriteStreamText(stream, "");
  for (int32_t t = 0; t < Count; ++t) {
    const TZetFamily* family = FamilyAt(t);
    // An unnamed table is skipped, because its empty name would end the form section early.
    if (family->GetName().empty()) continue;
    WriteStreamText(stream, family->GetName());
    if (const forms::TMultiMask* form = family->GetStoredForm()) {
      WriteWord(stream, uint16_t(kFormVersion));
      form->WriteBody(stream);
    } else {
      WriteWord(stream, 0);
    }
  }
  WriteStreamText(stream, "");
  for (int32_t t = 0; t < Count; ++t)
    for (int32_t e = 0; e < FamilyAt(t)->Count; ++e) {
      const TZetObject* element = FamilyAt(t)->ElementAt(e);
      const std::string name = FamilyAt(t)->GetElementName(element, kMaxColumnSetName + 1);
      // Column sets are written only for form elements, matching the kind check in ReadConfig.
      if (element->GetKind() != kKindForm || name.empty()) continue;
      const auto* form = static_cast<const TFormObject*>(element);
      WriteStreamText(stream, name);
      form->GetColumns().Write(stream);
      WriteWord(stream, form->WindowValue);
      WriteStreamText(stream, form->RecNoCaption);
    }
  WriteStreamText(stream, "");
}

}  // namespace shell
