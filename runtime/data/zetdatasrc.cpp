/*
 * Connects views to one engine table cursor: moving, marking, searching and changing the record
 * are passed to the engine, and the views are then notified of the result. Memo and picture
 * contents that a view has changed are kept on the fields as pending. They are written by
 * WritePending when Post confirms an edit or append, and Cancel drops them. Field texts are read
 * by name through ZetTableGetStr, or by number through ZetTableGetRecordField. While no record is
 * being written, ReadRecords reads many records in one engine walk. Its texts must always equal
 * what GetFieldText finds under each number's digit name.
 */
#include "runtime/data/zetdatasrc.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/base/common.h"
#include "engine/base/uppercas.h"
#include "platform/framework/pxvalidator.h"
#include "runtime/data/zetstream.h"
#include "runtime/toolkit/kxstring.h"

namespace dataviews {

using kxobject::TKxFileStream;
using kxstring::StrLCopy;

namespace {

// Size of the texts built for the engine by ComposeEngineText and SetFieldText; the buffers hold
// one more byte for the terminating 0.
constexpr int32_t kEngineTextMax = 255;
// Path buffers are declared with one more byte than this, and every path call is given this limit.
constexpr int32_t kPathMax = 259;
// WriteBlob shows the wait cursor only for picture files larger than this size, as reported by
// GetSize.
constexpr int32_t kLongPictureFile = 10000;
// The engine's answer when a step or edit finds no record; MoveBy and Edit turn it into their own
// codes.
constexpr int32_t kEndOfTable = -11;
// The engine's answer to a memo read it refuses (rule 11), and the reads a
// refused memo is given.
constexpr int32_t kMemoRefused = -1;
// ReadStoredMemo asks for a refused memo at most this many times, reading the record again between
// tries.
constexpr int kMemoTries = 3;
// A field read as its text after a byte of its length.
constexpr int32_t kFieldAsCountedText = 4;

// Formats into a buffer of kEngineTextMax + 1 bytes; false when the text
// would not fit whole.
template <class... Args>
bool ComposeEngineText(char (&buffer)[kEngineTextMax + 1], const char* format, Args... args) {
  // snprintf answers the length the whole text would need. For example, 300 characters give n =
  // 300, which exceeds 255, so the truncated buffer is reported as unusable.
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  return n >= 0 && n <= kEngineTextMax;
}

// Puts the built-in text into the caller's message buffer when the field has
// no message of its own there, and answers code.
__attribute__((format(printf, 4, 5))) int32_t Fail(int32_t code, char* message, int32_t length, const char* text,
                                                    ...) {
  // A negative length means the caller has no room, so nothing is written; a message already in
  // the buffer is kept.
  if (message[0] == 0 && length >= 0) {
    va_list args;
    va_start(args, text);
    // The buffer holds length characters plus the terminating 0, so the size passed to vsnprintf
    // is length + 1.
    std::vsnprintf(message, size_t(length) + 1, text, args);
    va_end(args);
  }
  return code;
}

}  // namespace

// The character rule given to the picture validator in SetFieldText: letters are recognised and
// upper-cased the way the engine does it.
const framework::TPXCharRule kEngineCharRule{Common::IsLetter, UPPERCAS::UpCaseChar};

// Optional hook, null until set, that WriteBlob calls before copying a long picture file.
void (*TZetDataSource::ShowWaitCursor)() = nullptr;

std::string LinkedFilePath(const char* name, const char* directory) {
  // absolute starts zeroed, so if MakeAbsoluteLinkPath writes nothing the answer is the empty
  // string that ReadBlobRecord tests for.
  char base[kPathMax + 1], absolute[kPathMax + 1] = {};
  StrLCopy(base, directory, kPathMax);
  // The link is resolved against the directory with a trailing backslash, so a bare name lands
  // inside that directory.
  kxstring::AddBackslash(base, kPathMax);
  kxstring::MakeAbsoluteLinkPath(absolute, name, base, kPathMax);
  return absolute;
}

std::unique_ptr<TBlob> ReadBlobRecord(TKxStream& stream, const char* directory) {
  // The first word of a stored picture carries both its format and whether the contents are
  // embedded or a link to a file.
  const uint16_t word = uint16_t(stream.ReadInt());
  const int32_t format = BlobFormatOfWord(word);
  // A read error or a format outside the bitmap-to-JPEG range gives an empty blob rather than a
  // failure.
  if (stream.Status != 0 || format < kPictBitmap || format > kPictJpeg) return std::make_unique<TBlob>();
  if (BlobIsEmbedded(word)) {
    std::unique_ptr<TKxDib> picture;
    // Sound and WMF contents get no picture object. A picture that fails IsOK is dropped, but its
    // format is still reported.
    if (format != kPictSound && format != kPictWmf) {
      picture = std::make_unique<TKxDib>(stream, uint16_t(format));
      if (!picture->IsOK()) picture.reset();
    }
    return std::make_unique<TBlob>(format, true, nullptr, std::move(picture));
  }
  // A linked value is followed by the file name, stored relative to the relation's directory (see
  // WriteBlob).
  std::unique_ptr<char[]> name(stream.ReadString());
  if (!name || stream.Status != 0) return std::make_unique<TBlob>(kPictNone, true, nullptr, nullptr);
  // A name that climbs above the root names no file: the value is empty,
  // never a link without a name.
  const std::string path = LinkedFilePath(name.get(), directory);
  if (path.empty()) return std::make_unique<TBlob>(kPictNone, true, nullptr, nullptr);
  return std::make_unique<TBlob>(format, false, path.c_str(), nullptr);
}

// ---- construction ----

TZetDataSource::TZetDataSource(int32_t cursor, int32_t shared) : TDataSource(nullptr), Cursor(cursor) {
  // The cursor belongs to another owner when shared is set: the destructor leaves it alone, and
  // the record position is not touched here.
  SharedCursor = shared;
  if (IsOpen()) BuildFields();
}

// Makes a cursor of its own on the relation and stands it on the first record before the fields
// are built.
TZetDataSource::TZetDataSource(int32_t relation) : TDataSource(nullptr), Cursor(ZetTableCreate(relation)) {
  if (IsOpen()) {
    ZetTableFirst(Cursor);
    BuildFields();
  }
}

// The copy gets a new cursor on the same relation, standing on the first record, so the two
// sources move independently.
TZetDataSource::TZetDataSource(const TZetDataSource& other)
    : TDataSource(other), LinkField(other.LinkField), Cursor(ZetTableCreate(const_cast<TZetDataSource&>(other).GetRelationHandle())) {
  if (IsOpen()) ZetTableFirst(Cursor);
}

TZetDataSource::TZetDataSource(const char* relationName, TDataSource* master, const char* linkField)
    : TDataSource(relationName), LinkField(linkField ? linkField : "") {
  Master = master;
  const int32_t relation = ZetGetRltnHdl(Name.c_str());
  // With a master, the cursor only holds the records linked to the master's current record through
  // LinkField.
  Cursor = master ? ZetTableCreateLinkedTable(master->GetTableHandle(), relation, LinkField.c_str())
                  : ZetTableCreate(relation);
  if (IsOpen()) {
    ZetTableFirst(Cursor);
    BuildFields();
  }
}

TZetDataSource::~TZetDataSource() {
  // Only a cursor this source made itself is deleted.
  if (IsOpen() && !SharedCursor) ZetTableDelete(Cursor);
}

// Called when the master's record changes: the linked cursor is rebuilt for the master's new
// record, so views must redraw the whole set.
void TZetDataSource::Relink() {
  if (!Master) return;
  if (Cursor != 0) ZetTableDelete(Cursor);
  Cursor = ZetTableCreateLinkedTable(Master->GetTableHandle(), ZetGetRltnHdl(Name.c_str()), LinkField.c_str());
  ZetTableFirst(Cursor);
  Notify([](TDataView& v) { v.DataSetChanged(); });
}

// ---- plain forwards ----

int32_t TZetDataSource::GetRelationName(char* buffer, int32_t length, int32_t flag) {
  return ZetTableGetRltnName(Cursor, buffer, length, flag);
}
int32_t TZetDataSource::GetRelationHandle() { return ZetTableGetRltnHdl(Cursor); }
int32_t TZetDataSource::GetRecNo() { return ZetTableGetRecNo(Cursor); }
int32_t TZetDataSource::GetRecordCount() { return ZetTableRecordCount(Cursor); }
void TZetDataSource::StartProtected() { ZetTableStartProtected(Cursor); }
void TZetDataSource::EndProtected() { ZetTableEndProtected(Cursor); }
int32_t TZetDataSource::GetNumFields() { return ZetTableGetNumFields(Cursor); }
int32_t TZetDataSource::GetFieldNo(const char* name) { return ZetTableGetFieldNo(Cursor, name); }
int32_t TZetDataSource::GetFieldSpec(int32_t fieldNo, ZetFieldSpec* desc) {
  return ZetTableGetFieldSpec(Cursor, fieldNo, desc);
}
void TZetDataSource::SetPrimaryTable() { ZetSetPrimaryTable(Cursor); }
int32_t TZetDataSource::Tokenize(uint8_t* code, const char* text) { return ZetTokenize(Cursor, code, text); }
int32_t TZetDataSource::Solve(char* result, const uint8_t* code, int32_t length, int32_t option) {
  return ZetSolve(Cursor, result, code, length, option);
}
// recNo -1 asks about the current record. In the marked order every record counts as marked; the
// current one counts only when the cursor stands on a record.
bool TZetDataSource::IsMarked(int32_t recNo) {
  if (ZetTableIsMarked(Cursor, recNo) != 0) return true;
  return InMarkedOrder() && (recNo != -1 || ZetTableGetRecNo(Cursor) > 0);
}

bool TZetDataSource::InMarkedOrder() {
  // A linked source's cursor keeps its linked records as that order: they
  // are no marks.
  if (Master) return false;
  char access[64] = "";
  // The access name is compared without regard to case; the 64-byte buffer is given 63 characters,
  // so the name stays terminated.
  return ZetTableGetAccess(Cursor, access, int32_t(sizeof access) - 1) >= 0 && kxstring::StrEqualNoCase(access, kMarkedAccess);
}
int32_t TZetDataSource::GetNumMarks() { return ZetTableGetNumMarks(Cursor); }
int32_t TZetDataSource::Replace(const char* selection, const char* assignment, ZetProgressProc progress,
                                uint32_t flag) {
  return ZetTableReplace(Cursor, selection, assignment, progress, flag);
}
int32_t TZetDataSource::FindRec(const char* indexName, const char* keyText, bool& exact) {
  uint8_t flag = exact ? 1 : 0;
  const int32_t r = ZetTableFindRec(Cursor, indexName, keyText, &flag);
  exact = flag != 0;
  return r;
}
int32_t TZetDataSource::GetAccess(char* buffer, int32_t length) { return ZetTableGetAccess(Cursor, buffer, length); }
int32_t TZetDataSource::GetIdInfo(char* buffer, int32_t length) { return ZetTableGetIdInfo(Cursor, buffer, length); }
int32_t TZetDataSource::GetAutoNo() { return ZetTableGetAutoNo(Cursor); }
// A source also counts as dirty when the record it shows differs from the one stored, which
// ChangedElsewhere checks.
bool TZetDataSource::IsDirty() { return ZetTableIsDirty(Cursor) != 0 || ChangedElsewhere(); }

bool TZetDataSource::ChangedElsewhere() {
  // Only a browsing source that reads beside writers, with no notification lock held, compares
  // records.
  if (!ReadsBesideWriters || Mode != kBrowsing || NotificationLocks != 0) return false;
  const int32_t recNo = ZetTableGetRecNo(Cursor);
  const int32_t size = ZetTableGetRecordSize(Cursor);
  if (recNo <= 0 || size <= 0) return false;
  // A cursor of its own reads the record from the table (a table read beside
  // writers takes no record from the engine's cache).
  const int32_t probe = ZetTableCreate(GetRelationHandle());
  if (probe <= 0) return false;
  // Both records are compared as raw bytes of the engine's record size; any difference in any
  // field counts.
  std::vector<uint8_t> shown(static_cast<size_t>(size)), stored(static_cast<size_t>(size));
  const bool read = ZetTableSetRecNo(probe, recNo) == recNo && ZetTableGetRecord(probe, stored.data()) >= 0 &&
                    ZetTableGetRecord(Cursor, shown.data()) >= 0;
  ZetTableDelete(probe);
  if (!read || shown == stored) return false;
  // Setting the same record number again makes the cursor read the stored record, as
  // ReadStoredMemo also does, so the next reads show it.
  ZetTableSetRecNo(Cursor, recNo);
  return true;
}

// The engine keeps the news of other cursors' changes from a cursor while it
// edits, and keeps it for later. A held record nobody changed is let go for
// the question and taken up again at once: the hold is the engine's, inside
// this process, so no other cursor can take the record between the calls,
// and the record is read again as the edit began it.
bool TZetDataSource::IsDirtyBehindEdit() {
  // Local changes to the edited record, or memo and picture contents waiting to be written, keep
  // the question unasked: releasing the edit to ask it would endanger them.
  if (Mode != kEditing || NotificationLocks != 0 || ZetTableIsDirtyRecord(Cursor) != 0) return false;
  for (int32_t i = 0; i < Fields.Count(); ++i)
    if (const TField* f = Fields.At(i); f && f->HoldsPending()) return false;
  if (ZetTableEditCancel(Cursor) < 0) return false;
  // The engine holds back other cursors' news while this cursor edits, so the dirty state is read
  // in the moment between cancelling the edit and taking it up again.
  const bool dirty = ZetTableIsDirty(Cursor) == 1;
  if (ZetTableEdit(Cursor) == 0) return dirty;
  // Not held again: the source browses, and the caller's reload and new
  // edit show why.
  Mode = kBrowsing;
  return true;
}

void TZetDataSource::GetFieldName(int32_t fieldNo, char* buffer, int32_t length) {
  ZetFieldSpec desc{};
  // A field number the engine does not know gives the empty name; GetFieldType gives 0 in the same
  // case.
  StrLCopy(buffer, ZetTableGetFieldSpec(Cursor, fieldNo, &desc) == 0 ? desc.name : "", length);
}

int32_t TZetDataSource::GetFieldType(int32_t fieldNo) {
  ZetFieldSpec desc{};
  return ZetTableGetFieldSpec(Cursor, fieldNo, &desc) == 0 ? desc.type : 0;
}

// ---- formulas and defaults ----

bool TZetDataSource::GetFieldFormula(const char* name, char* buffer, int32_t length) {
  // Only alphanumeric fields carry a formula; any other field, or an unknown name, reads as the
  // empty text.
  const TAlphanumField* f = FieldAs<TAlphanumField>(name);
  StrLCopy(buffer, f ? f->Formula.c_str() : "", length);
  return buffer[0] != 0;
}

void TZetDataSource::SetFieldFormula(const char* name, const char* text, int32_t flag) {
  TAlphanumField* f = FieldAs<TAlphanumField>(name);
  if (!f) return;
  f->Formula = text ? text : "";
  // The formula is kept on the field even when the cursor is closed; it is passed to the engine
  // only when the cursor is open.
  if (IsOpen()) ZetTableSetFormula(Cursor, name, text, flag);
}

void TZetDataSource::ApplyFieldDefaults() {
  char text[kEngineTextMax + 1], name[48];
  uint8_t code[256];
  for (int32_t i = 0; i < Fields.Count(); ++i) {
    const auto* f = dynamic_cast<const TAlphanumField*>(Fields.At(i));
    if (!f || f->DefaultExpression.empty()) continue;
    GetFieldName(i + 1, name, sizeof name - 1);
    // For example, field 2 named MENGE with default 1 on relation 3 gives "MENGE := 1; GetField(3,
    // 2)". A text that would exceed 255 characters is skipped, not cut.
    if (!ComposeEngineText(text, "%s := %s; GetField(%d, %d)", name, f->DefaultExpression.c_str(),
                           int(ZetTableGetRltnHdl(Cursor)), int(i + 1)))
      continue;
    // The macro's result comes back in text and is stored as the field's value; a failed tokenize
    // or run leaves the field unchanged.
    if (ZetTokenize(Cursor, code, text) == 0 && ZetExecMacro(Cursor, text, code, kEngineTextMax, 20) == 0)
      ZetTableSetStr(Cursor, name, text);
  }
}

// ---- record modes ----

int32_t TZetDataSource::Appended(const char* operation, int32_t result) {
  // -31 is the engine's answer for a locked record (see ConfirmResult). It is handed back so the
  // caller can wait; any other error throws.
  if (result == -31) return result;
  if (result != 0) throw XDataSource(operation, result, Cursor);
  Mode = kAppending;
  // Defaults are filled in after the mode switch, so the new record carries them before any view
  // sees it.
  ApplyFieldDefaults();
  // Views learn of the new record as record 0: an appended record has no number until it is
  // confirmed.
  Notify([](TDataView& v) { v.RecordMoved(0); });
  Notify([](TDataView& v) { v.RecordModeStarted(0); });
  return 0;
}

int32_t TZetDataSource::Append() {
  // Post comes first so that a record still pending is written, or kept, before the cursor moves
  // to a new one. Edit, Delete and the moves keep the same order.
  Post();
  return Appended("Append", Master ? ZetTableAppendLinked(Cursor, Master->GetTableHandle()) : ZetTableAppend(Cursor));
}

int32_t TZetDataSource::AppendDuplicate() {
  Post();
  return Appended("AppendDuplicate", ZetTableAppendDuplicate(Cursor));
}

int32_t TZetDataSource::AppendLinked(int32_t masterCursor) {
  Post();
  return Appended("AppendLinked", ZetTableAppendLinked(Cursor, masterCursor));
}

int32_t TZetDataSource::AppendWidhLinkInfo(const char* linkInfo) {
  Post();
  return Appended("AppendWidhLinkInfo", ZetTableAppendWithIDInfo(Cursor, linkInfo));
}

int32_t TZetDataSource::Edit() {
  Post();
  const int32_t r = ZetTableEdit(Cursor);
  // Both the engine's -11 and a cursor standing on no record (recNo below 1) are reported as
  // kNoRecordToEdit; -1 is passed back as it is.
  if (r == kEndOfTable) return kNoRecordToEdit;  // the engine's "no record"
  if (r == -1) return -1;
  if (r != 0) throw XDataSource("Edit", r, Cursor);
  const int32_t recNo = ZetTableGetRecNo(Cursor);
  if (recNo < 1) {
    // The engine's edit is let go again, so the cursor is never held for writing while the mode
    // says browsing.
    ZetTableEditCancel(Cursor);
    return kNoRecordToEdit;
  }
  Mode = kEditing;
  Notify([recNo](TDataView& v) { v.RecordModeStarted(recNo); });
  return 0;
}

int32_t TZetDataSource::Delete() {
  Post();
  // The number is taken before the delete, because the notice names the record that was removed.
  const int32_t recNo = GetRecNo();
  const int32_t r = ZetTableDeleteRecord(Cursor);
  if (r >= 0) Notify([recNo](TDataView& v) { v.RecordDeleted(recNo); });
  return r;
}

int32_t TZetDataSource::DeleteMarked(ZetProgressProc progress, uint32_t flag) {
  Post();
  const int32_t r = ZetTableDeleteMarkedRecs(Cursor, progress, flag);
  // 0 and -3 are the answers after which the views are told the whole set changed; other answers
  // tell them nothing.
  if (r == 0 || r == -3) Notify([](TDataView& v) { v.DataSetChanged(); });
  return r;
}

void TZetDataSource::Cancel() {
  for (int32_t i = 0; i < Fields.Count(); ++i) {
    // Pending memo and picture contents are dropped, so WritePending and GetFieldText no longer
    // see them.
    if (auto* m = dynamic_cast<TMemoDataField*>(Fields.At(i))) m->MemoView = nullptr;
    if (auto* b = dynamic_cast<TBlobDataField*>(Fields.At(i))) b->Blob = nullptr;
  }
  if (Mode == kEditing) {
    ZetTableEditCancel(Cursor);
    const int32_t recNo = ZetTableGetRecNo(Cursor);
    Notify([recNo](TDataView& v) { v.RecordModeEnded(recNo); });
  } else if (Mode == kAppending) {
    ZetTableAppendCancel(Cursor);
    Notify([](TDataView& v) { v.RecordModeEnded(0); });
  }
  Mode = kBrowsing;
}

// Maps the engine's confirm answers to the source's codes. Any answer of 0 or above is success;
// any unlisted negative answer becomes kConfirmFailed.
int32_t ConfirmResult(int32_t engineResult) {
  if (engineResult >= 0) return 0;
  switch (engineResult) {
    case -31: return kConfirmLocked;
    case -33: return kConfirmDiscarded;
    case -38: return kConfirmUnchanged;
    case -26: return kConfirmDuplicate;
    default: return kConfirmFailed;
  }
}

int32_t TZetDataSource::ConfirmRecord() {
  if (Mode == kEditing) return ConfirmResult(ZetTableEditConfirm(Cursor));
  if (Mode == kAppending) return ConfirmResult(ZetTableAppendConfirm(Cursor));
  return 0;
}

int32_t TZetDataSource::Post() {
  if (Mode != kBrowsing) {
    const int32_t recNo = ZetTableGetRecNo(Cursor);
    // Each view may prepare the record before it is written; the first view to answer false stops
    // the remaining views from being asked.
    for (int32_t i = 0; i < Views.Count(); ++i)
      if (!Views.At(i)->BeforePost(recNo)) break;
  }
  // If a pending memo or picture could not be written, nothing is confirmed and the mode stays, so
  // a later Post tries again.
  if (!WritePending()) return kPostNotWritten;
  if (Mode == kBrowsing) return 0;
  const int32_t recNo = ZetTableGetRecNo(Cursor);
  int32_t code = ConfirmRecord();
  // A locked record is handed to the LockWait hook when one is set; the hook's answer is then
  // treated as the confirm result.
  if (code == kConfirmLocked && LockWait) code = LockWait();
  switch (code) {
    case 0:
      Mode = kBrowsing;
      if (recNo >= 0) Notify([recNo](TDataView& v) { v.RecordPosted(recNo); });
      return 0;
    // A record confirmed without any change ends the mode without a RecordPosted notice.
    case kConfirmUnchanged: Mode = kBrowsing; return 0;
    case kConfirmDiscarded:
      Mode = kBrowsing;
      Notify([](TDataView& v) { v.RecordModeEnded(0); });
      return 0;
    default: return code;  // the record stays pending for the user to correct
  }
}

bool TZetDataSource::WritePending() {
  bool written = true;
  char ref[48];
  for (int32_t i = 0; i < Fields.Count(); ++i) {
    // Most fields, and every one while nothing waits, are passed at once.
    if (const TField* f = Fields.At(i); !f || !f->HoldsPending()) continue;
    if (auto* m = dynamic_cast<TMemoDataField*>(Fields.At(i)); m && m->MemoView) {
      if (Mode != kBrowsing) {
        GetFieldName(i + 1, ref, sizeof ref - 1);
        // The memo is written through a stream on the field's name while the record is still held
        // for writing.
        TZetMemoStream stream(Cursor, ref, kZetWrite);
        if (stream.Status == 0) m->MemoView->WriteText(stream);
        stream.Close();
        if (stream.Status != 0) {
          written = false;
          continue;  // kept pending for the next try
        }
      }
      // While browsing there is no record to write into, so the pending view is simply dropped.
      m->MemoView = nullptr;
    } else if (auto* b = dynamic_cast<TBlobDataField*>(Fields.At(i)); b && b->Blob) {
      if (Mode != kBrowsing) {
        GetFieldName(i + 1, ref, sizeof ref - 1);
        if (!WriteBlob(ref, *b->Blob)) {
          written = false;
          continue;  // kept pending for the next try
        }
      }
      b->Blob = nullptr;
    }
  }
  return written;
}

void TZetDataSource::RelationDirectory(char* directory) {
  directory[0] = 0;
  ZetRltnGetDir(ZetTableGetRltnHdl(Cursor), directory, kPathMax);
  kxstring::AddBackslash(directory, kPathMax);
}

bool TZetDataSource::WriteBlob(const char* ref, const TBlob& blob) {
  // An empty blob is stored as a zero-length value.
  if (blob.IsEmpty()) {
    TZetBlobStream stream(Cursor, ref, kZetWrite, 0);
    stream.Close();
    return stream.Status == 0;
  }
  if (!blob.Embedded) {
    char directory[kPathMax + 1], relative[kPathMax + 1];
    RelationDirectory(directory);
    // A linked file is stored as a path relative to the relation's directory, which ReadBlobRecord
    // resolves again with LinkedFilePath.
    kxstring::MakeRelativeLinkPath(relative, blob.FileName.c_str(), directory, kPathMax);
    // The stream is opened with the length the kind word and the relative path need.
    TZetBlobStream stream(Cursor, ref, kZetWrite, int32_t(std::strlen(relative)) + 4);
    stream.WriteInt(BlobKindWord(blob.Format, false));
    stream.WriteString(relative);
    stream.Close();
    return stream.Status == 0;
  }
  // An embedded blob without a file name can only come from its loaded picture, which must be
  // valid for anything to be written.
  if (!blob.HasFileName()) {
    // A loaded picture is a DIB whatever file it came from: stored as a bitmap.
    if (!blob.Picture || !blob.Picture->IsOK()) return false;
    TZetBlobStream stream(Cursor, ref, kZetWrite, blob.Picture->GetBmpSize() + 2);
    stream.WriteInt(BlobKindWord(kPictBitmap, true));
    blob.Picture->WriteBmp(stream);
    stream.Close();
    return stream.Status == 0;
  }
  TKxFileStream file(blob.FileName.c_str(), kxobject::kFileRead);
  if (file.Status != 0) return false;
  const int32_t size = file.GetSize();
  if (size > kLongPictureFile && ShowWaitCursor) ShowWaitCursor();
  // The file is copied from its current position to its end, after the kind word.
  const int32_t rest = size - file.GetPos();
  TZetBlobStream stream(Cursor, ref, kZetWrite, rest + 2);
  stream.WriteInt(BlobKindWord(blob.Format, true));
  stream.CopyFrom(file, uint32_t(rest));
  stream.Close();
  return stream.Status == 0 && file.Status == 0;
}

// ---- moving ----

int32_t TZetDataSource::MoveBy(int32_t count) {
  Post();
  // Step moves the cursor in the current access order.
  const int32_t r = Step(count);
  if (r >= 0) {
    Notify([count](TDataView& v) { v.RecordStepped(count); });
    return 0;
  }
  // Single steps and errors other than the end of the table are returned as they are. A longer
  // step that hits an end reports kStoppedAtEnd, and the views are moved to where the cursor
  // stopped, e.g. MoveBy(5) from the second-to-last record.
  if (r != kEndOfTable || count == 1 || count == -1) return r;
  const int32_t recNo = ZetTableGetRecNo(Cursor);
  if (recNo > 0) Notify([recNo](TDataView& v) { v.RecordMoved(recNo); });
  return kStoppedAtEnd;
}

int32_t TZetDataSource::GotoMark(int32_t direction) {
  Post();
  const int32_t r = ZetTableGotoMark(Cursor, direction);
  const int32_t recNo = ZetTableGetRecNo(Cursor);
  if (recNo > 0) Notify([recNo](TDataView& v) { v.RecordMoved(recNo); });
  return r;
}

int32_t TZetDataSource::MoveTo(int32_t n) {
  Post();
  int32_t r;
  // Negative values are positions, not record numbers: -1 first, -2 previous, -3 next, -4 last, -5
  // and -6 the previous and next mark. Anything below -6 throws.
  switch (n) {
    case -1: r = ZetTableFirst(Cursor); break;
    case -2: r = Step(-1); break;
    case -3: r = Step(1); break;
    case -4: r = ZetTableLast(Cursor); break;
    case -5: r = ZetTableGotoMark(Cursor, -1); break;
    case -6: r = ZetTableGotoMark(Cursor, 1); break;
    default:
      if (n < -6) throw XDataSource("MoveTo", n, Cursor);
      r = ZetTableSetRecNo(Cursor, n);
  }
  // After a positional move the notice names the record reached. For example, MoveTo(-4) on a
  // table of 40 records tells the views 40.
  if (n < 1) n = ZetTableGetRecNo(Cursor);
  if (r >= 0 && n > 0) Notify([n](TDataView& v) { v.RecordMoved(n); });
  return r;
}

// ---- field values ----

void TZetDataSource::GetFieldText(const char* name, char* buffer, int32_t length) {
  buffer[0] = 0;
  if (!HasRecord()) return;
  // While a record is written, memo fields read "Memo" only when a view holds pending contents,
  // and picture fields read "Blob" only when a non-empty picture is pending. Otherwise both read
  // empty, without asking the engine.
  if (Mode != kBrowsing) {
    const int32_t no = GetFieldNo(name);
    const TField* f = no > 0 && no <= Fields.Count() ? Fields.At(no - 1) : nullptr;
    if (const auto* m = dynamic_cast<const TMemoDataField*>(f)) {
      StrLCopy(buffer, m->MemoView ? "Memo" : "", length);
      return;
    }
    if (const auto* b = dynamic_cast<const TBlobDataField*>(f)) {
      StrLCopy(buffer, b->Blob && !b->Blob->IsEmpty() ? "Blob" : "", length);
      return;
    }
  }
  // An engine error, such as an unknown name, reads as the empty text rather than leaving partial
  // contents.
  if (ZetTableGetStr(Cursor, name, buffer, length) < 0) buffer[0] = 0;
}

namespace {

// The engine's name of a field by number: its digits.
struct TFieldNumberName {
  // Twelve characters hold the ten digits of the largest int32_t plus the terminating 0.
  char text[12] = "";
  TFieldNumberName() = default;
  explicit TFieldNumberName(int32_t fieldNo) {
    // The digits are written backwards from the end. For example, 27 gives '7' and then '2'. Zero
    // and negative numbers give no digits, and so the empty name.
    char* p = text + sizeof text - 1;
    *p = 0;
    for (uint32_t n = uint32_t(std::max(fieldNo, 0)); n > 0; n /= 10) *--p = char('0' + n % 10);
    // Moves the digits and their terminating 0 to the start of the buffer.
    std::memmove(text, p, size_t(text + sizeof text - p));
  }
};

// The texts of the cursor's record's fields by their numbers (a number
// out of range reads as the empty text): as ZetTableGetStr reads them by
// their number names, without spelling and looking up a name per field.
void ReadNumberedFields(int32_t cursor, const int32_t* fieldNos, std::string* texts, size_t count) {
  // The length byte, up to kFieldTextChars characters and the engine's 0.
  char text[kFieldTextChars + 2];
  for (size_t i = 0; i < count; ++i) {
    // Mode 4 answers a length byte followed by the text; on an error the length byte is set to 0,
    // so the field reads as the empty text.
    if (ZetTableGetRecordField(cursor, nullptr, fieldNos[i], kFieldAsCountedText, nullptr, nullptr, text,
                               kFieldTextChars + 1) < 0)
      text[0] = 0;
    // The length byte is read as unsigned, so lengths above 127 are not taken as negative.
    texts[i].assign(text + 1, uint8_t(text[0]));
  }
}

}  // namespace

void TZetDataSource::GetFieldTexts(const int32_t* fieldNos, std::string* texts, size_t count) {
  // Memo and picture fields of a record being written read from the pending
  // contents: GetFieldText knows them.
  if (Mode != kBrowsing) return GetFieldTextsOneByOne(fieldNos, texts, count);
  // Without a current record every text is cleared, matching GetFieldText's empty answer.
  if (!HasRecord()) {
    for (size_t i = 0; i < count; ++i) texts[i].clear();
    return;
  }
  ReadNumberedFields(Cursor, fieldNos, texts, count);
}

void TZetDataSource::GetFieldTextsOneByOne(const int32_t* fieldNos, std::string* texts, size_t count) {
  char text[kFieldTextChars + 1];
  for (size_t i = 0; i < count; ++i) {
    // A number of 0 or below gives the empty name and so the empty text, the same answer
    // ReadNumberedFields gives for a number out of range.
    const TFieldNumberName name(fieldNos[i]);
    text[0] = 0;
    if (name.text[0]) GetFieldText(name.text, text, kFieldTextChars);
    texts[i].assign(text);
  }
}

int32_t TZetDataSource::ReadRecords(int32_t count, const int32_t* fieldNos, size_t fields, const RecordReader& read) {
  // The engine walk is used only while browsing with a notification lock held, a positive count
  // and a current record; every other case goes through the base class's reads by name.
  if (Mode != kBrowsing || GetNotificationLocks() == 0 || count <= 0 || !HasRecord())
    return TDataSource::ReadRecords(count, fieldNos, fields, read);
  // What MoveBy does before each step: nothing is pending while browsing.
  Post();
  // ReadTexts is a member vector reused across calls, so the buffer is not allocated again for
  // each read; the callback receives pointers into it.
  std::vector<std::string>& texts = ReadTexts;
  texts.resize(fields);
  const bool markedOrder = InMarkedOrder();
  // Without a marked record no record read asks for its mark (nothing the
  // read does marks one).
  const bool anyMarked = ZetTableGetNumMarks(Cursor) > 0;
  int32_t n = 0;
  // take reads the current record and reports whether more records are wanted. For example, with
  // count 3 it reports true, true and then false, so the walk stops after the third record without
  // stepping past it.
  const auto here = [] { return 0; };
  const auto take = [&] {
    ReadNumberedFields(Cursor, fieldNos, texts.data(), fields);
    const int32_t recNo = ZetTableGetRecNo(Cursor);
    // The mark is reported the way IsMarked(-1) reports it: an engine mark, or any real record
    // while the access is the marked order.
    read(recNo, (anyMarked && ZetTableIsMarked(Cursor, -1) != 0) || (markedOrder && recNo > 0), texts.data());
    return ++n < count;
  };
  // ReadStoppedShort records whether the walk ended before count records were read.
  ReadStoppedShort = count > 0 && WalkRecords(here, take, [&] { return Step(1); }) == TWalkEnd::kCutShort;
  return n;
}

void TZetDataSource::GetPrevFieldText(const char* name, char* buffer, int32_t length) {
  if (ZetTableGetPrevStr(Cursor, name, buffer, length) < 0) buffer[0] = 0;
}

int32_t TZetDataSource::SetFieldText(const char* name, const char* text, char* message, int32_t messageLength) {
  char scratch[1];
  // Without a message buffer, the failure texts go to a one-byte scratch buffer with length 0.
  if (!message) message = scratch, messageLength = 0;
  char rule[kEngineTextMax + 1];
  const int32_t kind = GetFieldValidation(name, rule, kEngineTextMax, message, messageLength);
  // The picture rule is checked before anything is stored, so text that does not fit leaves the
  // record untouched.
  if (kind == kValidPicture && !framework::TPXPictureValidator(rule, kEngineCharRule).IsValid(text))
    return Fail(kFieldPictureFailed, message, messageLength, "Does not fit picture.");
  const int32_t stored = ZetTableSetStr(Cursor, name, text);
  if (stored != 0) return Fail(stored, message, messageLength, "Has the wrong format.");
  int32_t r = 0;
  // Range and condition checks run after the store because they evaluate the field on the record.
  // On failure the code is returned and no FieldChanged notice is sent.
  if (kind == kValidRange || kind == kValidRange2)
    r = CheckRange(name, rule, message, messageLength);
  else if (kind == kValidCondition)
    r = CheckCondition(rule, message, messageLength);
  if (r != 0) return r;
  const int32_t no = ZetTableGetFieldNo(Cursor, name);
  Notify([no](TDataView& v) { v.FieldChanged(no); });
  return 0;
}

int32_t TZetDataSource::CheckRange(const char* name, const char* rule, char* message, int32_t messageLength) {
  // The rule holds the lower and upper bounds separated by a carriage return; a rule without one
  // is refused as a bad rule.
  const char* cr = std::strchr(rule, '\r');
  if (!cr) {
    StrLCopy(message, "Range misses #", messageLength);
    return kFieldBadRule;
  }
  const std::string lower(rule, cr);
  // When a character follows the CR, the upper bound starts two characters further on. For
  // example, "1\r\n10" gives lower "1" and upper "10", and for MENGE the condition "(MENGE >= 1)
  // AND (MENGE <= 10)".
  const char* upper = cr[1] ? cr + 2 : cr + 1;
  char condition[kEngineTextMax + 1];
  uint8_t code[256];
  if (!ComposeEngineText(condition, "(%s >= %s) AND (%s <= %s)", name, lower.c_str(), name, upper) ||
      ZetTokenizeSelection(Cursor, code, condition) != 0)
    return Fail(kFieldBadRule, message, messageLength, "Invalid range.");
  ZetTableRestore(Cursor);
  const int32_t r = ZetEvalSelection(Cursor, code);
  if (r < 0) return Fail(kFieldBadRule, message, messageLength, "Invalid range.");
  // An evaluation answer above 0 counts as out of range and names both bounds in the message;
  // below 0 the rule itself is bad.
  if (r > 0) return Fail(kFieldOutOfRange, message, messageLength, "Enter a value between %s and %s.", lower.c_str(), upper);
  return 0;
}

int32_t TZetDataSource::CheckCondition(const char* rule, char* message, int32_t messageLength) {
  uint8_t code[256];
  // A rule that does not tokenize is treated like a failed evaluation.
  const int32_t r = ZetTokenizeSelection(Cursor, code, rule) != 0 ? -1 : ZetEvalSelection(Cursor, code);
  if (r < 0) return Fail(kFieldBadRule, message, messageLength, "Invalid condition.");
  if (r > 0) return Fail(kFieldConditionFailed, message, messageLength, "Condition %s must be fullfilled.", rule);
  return 0;
}

// ---- memos and pictures ----

std::unique_ptr<reports::TFormattedText> TZetDataSource::GetMemoText(const char* name) {
  // Without a current record the answer is an empty 1 by 1 text, never null.
  if (!HasRecord()) return std::make_unique<reports::TFormattedText>(1, 1);
  auto text = std::make_unique<reports::TFormattedText>(30, 10);
  if (const auto* m = FieldAs<TMemoDataField>(name); m && m->MemoView) {
    // Pending contents are written to memory and read back, so the caller sees what the view
    // holds, not what is stored.
    kxobject::TMemStream pending(1024, 1024);
    m->MemoView->WriteText(pending);
    pending.Seek(0);
    text->LoadFromStream(pending, false);
  } else if (!ReadStoredMemo(name, *text)) {
    // Null only when the stored memo could not be read, even after the retries in ReadStoredMemo.
    return nullptr;
  }
  return text;
}

bool TZetDataSource::ReadStoredMemo(const char* name, reports::TFormattedText& text) {
  for (int tries = 1;; ++tries) {
    {
      TZetMemoStream stored(Cursor, name, kZetRead);
      if (stored.Status == 0) {
        text.LoadFromStream(stored, false);
        return stored.Status == 0;
      }
      // A name of no memo field reads as the empty text.
      if (stored.InitAnswer != kMemoRefused) return true;
    }
    // Refused: the record the cursor holds changed since it was read (or
    // names a chain that is not whole). The record is read anew and its own
    // memo asked for, unless a record held for writing or the tries forbid.
    const int32_t recNo = ZetTableGetRecNo(Cursor);
    // Retries stop after kMemoTries attempts, while the record is held for writing, when there is
    // no current record, or when the record cannot be reached again.
    if (tries == kMemoTries || Mode != kBrowsing || recNo <= 0 || ZetTableSetRecNo(Cursor, recNo) != recNo)
      return false;
  }
}

void TZetDataSource::SetMemoView(const char* name, IMemoView* view) {
  if (auto* m = FieldAs<TMemoDataField>(name)) {
    // Setting a view makes the field's contents pending: WritePending writes them on the next
    // Post, and Cancel drops them.
    m->MemoView = view;
    const int32_t no = GetFieldNo(name);
    Notify([no](TDataView& v) { v.FieldChanged(no); });
  }
}

bool TZetDataSource::IsMemoView(const char* name, const IMemoView* view) {
  const auto* m = FieldAs<TMemoDataField>(name);
  // A null view never matches, even when the field has no view.
  return m && m->MemoView && m->MemoView == view;
}

void TZetDataSource::SetBlob(const char* name, TBlob* blob) {
  if (auto* b = FieldAs<TBlobDataField>(name)) {
    b->Blob = blob;
    const int32_t no = GetFieldNo(name);
    Notify([no](TDataView& v) { v.FieldChanged(no); });
  }
}

bool TZetDataSource::IsBlob(const char* name, const TBlob* blob) {
  const auto* b = FieldAs<TBlobDataField>(name);
  return b && b->Blob && b->Blob == blob;
}

TBlob* TZetDataSource::GetBlob(const char* name) {
  // The caller owns the blob returned by new; an empty blob stands for no record or no stored
  // value.
  if (!HasRecord()) return new TBlob;
  // A pending picture is copied, so the caller's blob stays independent of the field's.
  if (const auto* b = FieldAs<TBlobDataField>(name); b && b->Blob) return new TBlob(*b->Blob);
  TZetBlobStream stream(Cursor, name, kZetRead);
  if (stream.Status != 0 || stream.GetSize() <= 0) return new TBlob;
  char directory[kPathMax + 1];
  RelationDirectory(directory);
  return ReadBlobRecord(stream, directory).release();
}

TKxStream* TZetDataSource::GetBlobStream(const char* name, int32_t& format) {
  auto stream = std::make_unique<TZetBlobStream>(Cursor, name, kZetRead);
  if (stream->Status != 0 || stream->GetSize() <= 0) return nullptr;
  const uint16_t word = uint16_t(stream->ReadInt());
  format = BlobFormatOfWord(word);
  // Embedded contents are read from the same stream, positioned after the kind word; the caller
  // owns the stream and format has already been set.
  if (BlobIsEmbedded(word)) return stream.release();
  std::unique_ptr<char[]> linked(stream->ReadString());
  // The engine stream is closed before a linked file is opened; the answer is then a file stream
  // on the resolved path.
  stream.reset();
  if (!linked) return nullptr;
  char directory[kPathMax + 1];
  RelationDirectory(directory);
  return new TKxFileStream(LinkedFilePath(linked.get(), directory).c_str(), kxobject::kFileRead);
}

// ---- marks, search, orders ----

void TZetDataSource::MarkCurrent() {
  // Toggles only an unmarked record, so calling this twice leaves the record marked. In the marked
  // order IsMarked is already true, so nothing changes there.
  if (!IsMarked(-1)) ZetTableToggleMark(Cursor);
  const int32_t recNo = GetRecNo();
  Notify([recNo](TDataView& v) { v.MarksChanged(recNo); });
}

void TZetDataSource::UnmarkCurrent() {
  const int32_t recNo = GetRecNo();
  if (InMarkedOrder()) {
    // The marks are the order: back to the user's marks, the current
    // record's taken out, and the rest the order again (rule 8).
    if (recNo <= 0 || ZetTableSetAccess(Cursor, kNumberAccess, 1) != 0) return;
    if (ZetTableIsMarked(Cursor, -1)) ZetTableToggleMark(Cursor);
    ZetTableSetAccess(Cursor, kMarkedAccess, 1);
    Notify([recNo](TDataView& v) { v.MarksChanged(recNo); });
    Notify([](TDataView& v) { v.DataSetChanged(); });
    return;
  }
  if (IsMarked(-1)) ZetTableToggleMark(Cursor);
  Notify([recNo](TDataView& v) { v.MarksChanged(recNo); });
}

void TZetDataSource::UnmarkAll() {
  // Views are told MarksChanged(0) because the change concerns every record, not one;
  // MarkByCondition and MarkDoubles do the same whatever the engine answers.
  ZetTableUnmark(Cursor);
  Notify([](TDataView& v) { v.MarksChanged(0); });
}

int32_t TZetDataSource::SortMarked(const char* keyDescription) {
  const int32_t r = ZetTableSortMarkedRecs(Cursor, keyDescription);
  if (r == 0) Notify([](TDataView& v) { v.DataSetChanged(); });
  return r;
}

int32_t TZetDataSource::MarkByCondition(const char* condition, int32_t option, ZetProgressProc progress) {
  const int32_t r = ZetTableMark(Cursor, condition, option, progress);
  Notify([](TDataView& v) { v.MarksChanged(0); });
  return r;
}

int32_t TZetDataSource::MarkDoubles(ZetProgressProc progress) {
  const int32_t r = ZetTableMarkDoubles(Cursor, progress);
  Notify([](TDataView& v) { v.MarksChanged(0); });
  return r;
}

int32_t TZetDataSource::Found(int32_t result) {
  // Only an answer above 0 means a record was found and the cursor moved, so only then are the
  // views notified.
  if (result > 0) {
    const int32_t recNo = GetRecNo();
    Notify([recNo](TDataView& v) { v.RecordMoved(recNo); });
  }
  return result;
}

int32_t TZetDataSource::Search(const char* condition, ZetProgressProc progress) {
  return Found(ZetTableSearch(Cursor, condition, progress));
}

int32_t TZetDataSource::SearchContinue(ZetProgressProc progress) {
  return Found(ZetTableSearchContinue(Cursor, progress));
}

bool TZetDataSource::SetAccess(const char* access) {
  const int32_t r = ZetTableSetAccess(Cursor, access, 1);
  // After the order changes the cursor is stood on the same record again; if that record is not in
  // the new order, record 0 is asked for. This happens even when setting the access failed.
  if (ZetTableSetRecNo(Cursor, ZetTableGetRecNo(Cursor)) < 0) ZetTableSetRecNo(Cursor, 0);
  if (r != 0) return false;
  Notify([](TDataView& v) { v.DataSetChanged(); });
  return true;
}

void TZetDataSource::GetIndexNames(char* buffer, int32_t length) {
  const int32_t relation = GetRelationHandle();
  if (relation > 0)
    ZetRltnGetIndexNames(relation, buffer, length);
  else
    StrLCopy(buffer, "", length);
}

int32_t TZetDataSource::GetIndexDesc(const char* indexName, char* buffer, int32_t length, int32_t flag) {
  const int32_t r = ZetRltnGetIndexDesc(GetRelationHandle(), indexName, buffer, length, flag);
  // When the index has no description, its name is given in its place, and the engine's error is
  // still returned.
  if (r < 0) StrLCopy(buffer, indexName, length);
  return r;
}

void TZetDataSource::BeginContinuousRead() {
  // The base class's read begins before the engine's and, in EndContinuousRead, ends after it, so
  // the engine's read always lies inside the source's.
  TDataSource::BeginContinuousRead();
  ZetTableStartContinousRead(Cursor);
}

void TZetDataSource::EndContinuousRead() {
  ZetTableEndContinousRead(Cursor);
  TDataSource::EndContinuousRead();
}

}  // namespace dataviews
