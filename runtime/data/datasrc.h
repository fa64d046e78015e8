// Data sources: the runtime's view of one open table, shared by every window,
// report and document that shows it, and the field objects it keeps.
//
// A data source owns one field object per engine field (null for relation
// fields) and keeps the record mode: 0 browsing, 1 editing, 2 appending. It
// tells its registered views (TDataView) what happened after each operation
// that moves the cursor, changes the marks, the mode or a field.
//
// What always holds:
//   1. Views are told in registration order, and only while NotificationLocks
//      is 0; a notification skipped under a lock is not queued. Releasing the
//      last lock through LockNotifications(true) sends one DataSetChanged
//      instead; EndContinuousRead releases its lock without telling anybody.
//   2. NotificationLocks never goes below 0: a release without a lock (from
//      LockNotifications or EndContinuousRead) is an internal error
//      (EAssertion naming the condition) and changes nothing.
//   3. The source never owns a view: destroying it deletes no view. It owns
//      its field objects; the pending memo view and picture that a memo or
//      picture field points at belong to the controls that registered them.
//   4. Fields are found by name through GetFieldNo; an unknown name, or a
//      field whose object is of another class, is left alone (getters answer
//      false, 0 or the empty text).
//   5. A record held for an edit stays held across IsDirtyBehindEdit: the
//      engine's hold is let go and taken again inside the call, where no
//      other cursor can reach the record.
//   6. A step that another program's change of the table cut short
//      (kStepCutShort) is no end of the records: ReadRecords stops there as
//      at the end, keeps what it read and says so through ReadCutShort until
//      the next ReadRecords, so that the view tells the user once. Every
//      list filled from a walk over records walks through WalkRecords, which
//      tells the end from a walk cut short; a list cut short shows the
//      engine's error (the "another program" text), never passes as whole.
//   7. A memo that what prints or draws the record could not read (GetMemoText
//      null) is noted on the source (NoteUnreadable) until TakeUnreadable asks:
//      a report run asks after each page and ends there with the engine's
//      error, so that no print-out shows an empty memo where one is stored.
//
// Stored form of a picture field (the blob of the field):
//   word w, then either the picture data (w = 2 x format: embedded data), or
//   a stream string (word length, characters) holding the linked file's name
//   relative to the table's directory (w = 2 x format - 1: a link).
//   Reading: format = (w + 1) / 2, embedded when w is even. Formats: 1 bitmap,
//   2 PCX, 3 sound, 4 metafile, 5 GIF, 6 JPEG. Every bitmap-like picture is
//   held as a DIB once loaded, so an embedded picture without a file is
//   written as a bitmap (format 1) whatever format it came from.
//
// Its folder, runtime/data, is the data layer under every view: it knows the
// engine, the toolkit and the output contexts, never forms, reports or views.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/interface/include/zetcore.h"
#include "runtime/output/formtext.h"
#include "runtime/toolkit/kxdib.h"
#include "runtime/toolkit/kxobject.h"
#include "runtime/toolkit/kxstream.h"

namespace dataviews {

// The engine's answer to a step that another program's change of the table
// cut short (its last error says so): not the end of the records.
constexpr int32_t kStepCutShort = -2;
// How a walk over records ended: whole (at the end of the records, or where
// its taker had enough), or cut short by another program's change of the
// table.
enum class TWalkEnd : uint8_t { kWhole, kCutShort };
// Walks records: first() steps onto the first record, take() takes the
// record it stands on and answers whether to go on, next() steps on. A
// step's negative answer ends the walk: kStepCutShort cut short, any other
// (the end's -11) whole.
TWalkEnd WalkRecords(const std::function<int32_t()>& first, const std::function<bool()>& take,
                     const std::function<int32_t()>& next);

// The caption of the box that shows a failure of the data source (the
// engine's last error), wherever the program meets it.
constexpr const char* kCaptionSourceFailure = "Datenbank-Fehler";

// The two access orders every table has beside its indexes: record numbers,
// and the marked records.
constexpr const char* kNumberAccess = "Nummer";
constexpr const char* kMarkedAccess = "Markierung";
// What follows an index's description where the user chooses among indexes:
// two indexes over the same key differ only in whether its keys are unique.
constexpr const char* kUniqueIndexMark = " (E)";

using kxobject::TKxDib;
using kxobject::TKxPtrArray;
using kxobject::TKxStream;

// Record modes.
constexpr int32_t kBrowsing = 0;
constexpr int32_t kEditing = 1;
constexpr int32_t kAppending = 2;
// The longest field name and field text the engine gives (without the closing zero).
constexpr int32_t kFieldNameChars = 40, kFieldTextChars = 255;

// Engine field type codes that the source treats apart.
constexpr uint16_t kFieldChars = 0;  // a fixed number of characters
constexpr uint16_t kFieldText = 1;
constexpr uint16_t kFieldMemo = 7;
constexpr uint16_t kFieldPicture = 11;
constexpr uint16_t kFieldRelation = 12;

// Picture formats of a picture field.
constexpr int32_t kPictNone = 0;
constexpr int32_t kPictBitmap = 1;
constexpr int32_t kPictPcx = 2;
constexpr int32_t kPictSound = 3;
constexpr int32_t kPictWmf = 4;
constexpr int32_t kPictGif = 5;
constexpr int32_t kPictJpeg = 6;

// Validation kinds of a text field.
constexpr int32_t kValidNone = 0;
constexpr int32_t kValidRange = 1;
constexpr int32_t kValidRange2 = 2;
constexpr int32_t kValidCondition = 3;
constexpr int32_t kValidPicture = 4;

// Results of SetFieldText besides the engine's own codes.
constexpr int32_t kFieldOutOfRange = -2;
constexpr int32_t kFieldConditionFailed = -3;
constexpr int32_t kFieldPictureFailed = -5;
constexpr int32_t kFieldBadRule = -99;
// The engine's answer for a value its field does not take or no record may
// hold (a link to no record); its last error says why.
constexpr int32_t kEngineRefusedValue = -7;

class TDataSource;

// An observer of a data source.
class TDataView {
 public:
  virtual ~TDataView() = default;
  virtual void DataSetChanged() = 0;
  virtual void MarksChanged(int32_t recNo) = 0;
  virtual void RecordModeEnded(int32_t recNo) = 0;
  virtual void RecordModeStarted(int32_t) {}
  virtual void RecordPosted(int32_t recNo) = 0;
  virtual void RecordDeleted(int32_t recNo) = 0;
  virtual void RecordStepped(int32_t count) = 0;
  virtual void RecordMoved(int32_t recNo) = 0;
  virtual bool BeforePost(int32_t) { return true; }
  virtual void FieldChanged(int32_t fieldNo) = 0;
  virtual bool IsView(const TDataView* other) const = 0;
};

// Raised when an engine operation fails in a way the caller cannot handle.
class XDataSource : public std::runtime_error {
 public:
  XDataSource(const char* operation, int32_t code, int32_t cursor);
  int32_t Code;
  uint8_t TableHdl;
};

// A picture value while it is shown or edited.
class TBlob {
 public:
  // An empty embedded value.
  TBlob() = default;
  // Takes the picture; copies the name (null or "" for none).
  TBlob(int32_t format, bool embedded, const char* fileName, std::unique_ptr<TKxDib> picture);
  TBlob(const TBlob& other);
  TBlob& operator=(const TBlob&) = delete;

  bool HasFileName() const { return !FileName.empty(); }
  bool IsEmpty() const { return !Picture && FileName.empty(); }

  int32_t Format = kPictNone;
  bool Embedded = true;
  std::unique_ptr<TKxDib> Picture;
  std::string FileName;
};

class TField {
 public:
  virtual ~TField() = default;
  virtual TField* Clone() const = 0;
  // Whether contents wait to be written at Post (a memo view or a picture).
  virtual bool HoldsPending() const { return false; }
};

class TAlphanumField : public TField {
 public:
  TField* Clone() const override { return new TAlphanumField(*this); }

  std::string Formula;
  int32_t ValidationKind = kValidNone;
  std::string ValidationText;
  std::string ValidationMessage;
  std::string DefaultExpression;
};

class TDataSourceMemoView;

class TMemoDataField : public TField {
 public:
  TField* Clone() const override { return new TMemoDataField; }
  bool HoldsPending() const override { return MemoView != nullptr; }
  TDataSourceMemoView* MemoView = nullptr;  // not owned
};

class TBlobDataField : public TField {
 public:
  TField* Clone() const override { return new TBlobDataField; }
  bool HoldsPending() const override { return Blob != nullptr; }
  TBlob* Blob = nullptr;  // not owned
};

// What a memo editor offers its source: its whole text written as plain
// text into a stream.
class TDataSourceMemoView {
 public:
  virtual ~TDataSourceMemoView() = default;
  virtual void WriteText(TKxStream& stream) = 0;
};

class TDataSource {
 public:
  using IMemoView = TDataSourceMemoView;

  explicit TDataSource(const char* name);
  TDataSource(const TDataSource& other);
  TDataSource& operator=(const TDataSource&) = delete;
  virtual ~TDataSource();

  void AddView(TDataView* view);
  void RemoveView(TDataView* view);
  void LockNotifications(bool release);
  void SetMode(int32_t mode) { Mode = mode; }
  int32_t GetMode() const { return Mode; }
  int32_t GetNotificationLocks() const { return NotificationLocks; }
  bool HasRecord();
  bool Refresh();
  // What Refresh does once the source is found dirty: a linked source
  // relinks, any other tells its views that the whole set may have changed.
  void Reload();
  void BuildFields();
  int32_t GetFieldValidation(const char* name, char* text, int32_t textLength, char* message,
                             int32_t messageLength);
  void SetFieldValidation(const char* name, int32_t kind, const char* text, const char* message);
  bool IsSelectionValid(const char* selection);
  const char* GetName() const { return Name.c_str(); }
  TDataSource* GetMaster() const { return Master; }

  virtual void Relink() {}
  virtual int32_t StartReport() { return 0; }
  virtual void EndReport() {}
  virtual int32_t GetRelationName(char* buffer, int32_t length, int32_t flag) = 0;
  virtual bool IsOpen() = 0;
  virtual int32_t GetTableHandle() = 0;
  virtual int32_t GetRelationHandle() = 0;
  virtual int32_t GetRecNo() = 0;
  virtual int32_t GetRecordCount() = 0;
  virtual void StartProtected() = 0;
  virtual void EndProtected() = 0;
  virtual void SetReportRange(uint64_t) {}
  virtual bool GetFieldFormula(const char* name, char* buffer, int32_t length) = 0;
  virtual void SetFieldFormula(const char* name, const char* text, int32_t flag) = 0;
  virtual bool GetFieldDefault(const char* name, char* buffer, int32_t length);
  virtual void SetFieldDefault(const char* name, const char* text);
  virtual void ApplyFieldDefaults() = 0;
  virtual int32_t GetNumFields() = 0;
  virtual int32_t GetFieldNo(const char* name) = 0;
  virtual void GetFieldName(int32_t fieldNo, char* buffer, int32_t length) = 0;
  virtual int32_t GetFieldSpec(int32_t fieldNo, ZetFieldSpec* desc) = 0;
  virtual int32_t GetFieldType(int32_t fieldNo) = 0;
  virtual void SetPrimaryTable() {}
  virtual int32_t Append() = 0;
  virtual int32_t AppendDuplicate() = 0;
  virtual int32_t AppendLinked(int32_t masterCursor) = 0;
  virtual int32_t AppendWidhLinkInfo(const char* linkInfo) = 0;
  virtual int32_t Edit() = 0;
  virtual int32_t Delete() = 0;
  virtual int32_t DeleteMarked(ZetProgressProc progress, uint32_t flag) = 0;
  virtual int32_t MoveBy(int32_t count) = 0;
  virtual int32_t GotoMark(int32_t direction) = 0;
  virtual int32_t MoveTo(int32_t position) = 0;
  virtual void Cancel() = 0;
  virtual int32_t Post() = 0;
  virtual int32_t ConfirmRecord() = 0;
  // Asked by Post while other users hold the table (the confirmation
  // answered -2): the confirmation's answer at last (0 written), or the
  // waiter's reason to give up. The view that writes sets it for the write
  // and clears it after; without one the write answers -2 at once. A copy
  // of the source has none.
  std::function<int32_t()> LockWait;
  virtual int32_t Tokenize(uint8_t* code, const char* text) = 0;
  virtual int32_t Solve(char* result, const uint8_t* code, int32_t length, int32_t option) = 0;
  virtual void GetFieldText(const char* name, char* buffer, int32_t length) = 0;
  // The texts of the current record's fields numbered as GetFieldNo numbers
  // them, each as GetFieldText reads the field by its name, into texts (their
  // storage reused): a view that reads many records resolves its fields once.
  // A number of no field reads as the empty text.
  virtual void GetFieldTexts(const int32_t* fieldNos, std::string* texts, size_t count);
  // What ReadRecords hands over for each record, while the cursor stands on
  // it: its number, whether it is marked (as IsMarked(-1)) and the texts of
  // the fields asked for (as GetFieldTexts; valid during the call only).
  using RecordReader = std::function<void(int32_t recNo, bool marked, const std::string* texts)>;
  // Reads up to count records from the current one on, stepping forward as
  // MoveBy(1) does, and stops after the last record: the cursor stays on the
  // last record read. Answers the number read. Meant for a view inside a
  // continuous read (which sees no notifications): a source may read the
  // records without going through MoveBy.
  virtual int32_t ReadRecords(int32_t count, const int32_t* fieldNos, size_t fields, const RecordReader& read);
  // Whether the last ReadRecords stopped at a step that another program's
  // change of the table cut short rather than at the end (rule 6).
  bool ReadCutShort() const { return ReadStoppedShort; }
  // Rule 7: a memo of the record printed or drawn could not be read.
  void NoteUnreadable() { UnreadableSeen = true; }
  bool TakeUnreadable() { return std::exchange(UnreadableSeen, false); }
  virtual void GetPrevFieldText(const char* name, char* buffer, int32_t length) = 0;
  virtual int32_t SetFieldText(const char* name, const char* text, char* message, int32_t messageLength) = 0;
  // The memo of the field as a new text: the pending view's text, else the
  // stored one; an empty text without a record. Null when the stored memo
  // cannot be read (the engine's last error says why): a memo that could
  // not be read never passes for an empty one.
  virtual std::unique_ptr<reports::TFormattedText> GetMemoText(const char* name) = 0;
  virtual void SetMemoView(const char* name, IMemoView* view) = 0;
  virtual bool IsMemoView(const char* name, const IMemoView* view) = 0;
  virtual TBlob* GetBlob(const char* name) = 0;
  virtual TKxStream* GetBlobStream(const char* name, int32_t& format) = 0;
  virtual void SetBlob(const char* name, TBlob* blob) = 0;
  virtual bool IsBlob(const char* name, const TBlob* blob) = 0;
  virtual bool IsMarked(int32_t recNo) = 0;
  virtual void MarkCurrent() = 0;
  virtual void UnmarkCurrent() = 0;
  virtual void UnmarkAll() = 0;
  virtual int32_t SortMarked(const char* keyDescription) = 0;
  virtual int32_t GetNumMarks() = 0;
  virtual void SetSelection(const char*) {}
  virtual int32_t Search(const char* condition, ZetProgressProc progress) = 0;
  virtual int32_t MarkByCondition(const char* condition, int32_t option, ZetProgressProc progress) = 0;
  virtual int32_t MarkDoubles(ZetProgressProc progress) = 0;
  virtual int32_t SearchContinue(ZetProgressProc progress) = 0;
  virtual int32_t Replace(const char* selection, const char* assignment, ZetProgressProc progress,
                          uint32_t flag) = 0;
  virtual int32_t FindRec(const char* indexName, const char* keyText, bool& exact) = 0;
  virtual void GetIndexNames(char* buffer, int32_t length) = 0;
  virtual int32_t GetAccess(char* buffer, int32_t length) = 0;
  virtual bool SetAccess(const char* access) = 0;
  virtual int32_t GetIndexDesc(const char* indexName, char* buffer, int32_t length, int32_t flag) = 0;
  virtual int32_t GetIdInfo(char* buffer, int32_t length) = 0;
  virtual int32_t GetAutoNo() = 0;
  virtual void BeginContinuousRead();
  virtual void EndContinuousRead();
  virtual bool IsDirty() = 0;
  // The dirty test for a record held, unchanged, for an edit, which IsDirty
  // does not make while the record is held: whether other cursors changed
  // what the source shows. False while notifications are locked, while no
  // record is held for editing, and once the record, a memo or a picture of
  // it was changed. The record stays held; a change once answered is spent.
  virtual bool IsDirtyBehindEdit() = 0;

 protected:
  // Calls op on every view in registration order when no lock is held.
  template <class Op>
  void Notify(Op op) {
    if (NotificationLocks != 0) return;
    for (int32_t i = 0; i < Views.Count(); ++i) op(*Views.At(i));
  }
  // The field object of a name when it is of class F, else null.
  template <class F>
  F* FieldAs(const char* name) {
    const int32_t no = GetFieldNo(name);
    return no > 0 && no <= Fields.Count() ? dynamic_cast<F*>(Fields.At(no - 1)) : nullptr;
  }

  std::string Name;
  int32_t SharedCursor = 0;
  TDataSource* Master = nullptr;
  uint8_t ViewFlag = 0;
  uint8_t SavedViewFlag = 0;
  int32_t NotificationLocks = 0;
  int32_t Mode = kBrowsing;
  int32_t SavedMode = kBrowsing;
  // Rule 6: set by the ReadRecords that a cut-short step stopped.
  bool ReadStoppedShort = false;
  // Rule 7: set by NoteUnreadable, cleared by TakeUnreadable.
  bool UnreadableSeen = false;
  TKxPtrArray<TDataView> Views{10, 5};
  TKxPtrArray<TField> Fields{10, 10};
};

}  // namespace dataviews
