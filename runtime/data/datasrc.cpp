/*
 * Implements the parts of a data source that every kind shares: view registration and notification
 * locks, one field object per engine field with validation and defaults kept on text fields, a
 * record walk that tells a cut-short step from the end, and the mode saved around a continuous
 * read. Concrete sources supply the cursor moves and field access that these build on through the
 * virtual methods. It also builds the failure exception's text and copies picture values.
 */
#include "runtime/data/datasrc.h"

#include <cstdio>
#include <vector>

#include "engine/base/engassert.h"
#include "runtime/toolkit/kxstring.h"

namespace dataviews {

using kxstring::StrLCopy;

namespace {

// Operation "Post", code -7 and cursor 3 give "Post: Code = -7, TableHdl = 3".
std::string XDataSourceText(const char* operation, int32_t code, int32_t cursor) {
  char text[128];
  std::snprintf(text, sizeof text, "%s: Code = %d, TableHdl = %d", operation, int(code), int(cursor));
  return text;
}

}  // namespace

// TableHdl keeps only the cursor's low 8 bits while the text shows it whole: cursor 300 is stored
// as 44.
XDataSource::XDataSource(const char* operation, int32_t code, int32_t cursor)
    : std::runtime_error(XDataSourceText(operation, code, cursor)), Code(code), TableHdl(uint8_t(cursor)) {}

TBlob::TBlob(int32_t format, bool embedded, const char* fileName, std::unique_ptr<TKxDib> picture)
    : Format(format), Embedded(embedded), Picture(std::move(picture)), FileName(fileName ? fileName : "") {}

// The picture is copied into a new TKxDib, so each TBlob owns its own.
TBlob::TBlob(const TBlob& other)
    : Format(other.Format),
      Embedded(other.Embedded),
      Picture(other.Picture ? std::make_unique<TKxDib>(*other.Picture) : nullptr),
      FileName(other.FileName) {}

TDataSource::TDataSource(const char* name) : Name(name ? name : "") {}

// Each field object is cloned and null relation slots stay null, so slot numbering matches; views,
// locks and mode are not copied.
TDataSource::TDataSource(const TDataSource& other) : Name(other.Name), Master(other.Master) {
  for (int32_t i = 0; i < other.Fields.Count(); ++i) {
    const TField* f = other.Fields.At(i);
    Fields.Insert(f ? f->Clone() : nullptr);
  }
}

TDataSource::~TDataSource() {
  while (Views.Count() > 0) Views.AtDelete(Views.Count() - 1);
}

void TDataSource::AddView(TDataView* view) { Views.Insert(view); }

// Only the first entry equal to view is removed; a view that was never registered is ignored.
void TDataSource::RemoveView(TDataView* view) {
  for (int32_t i = 0; i < Views.Count(); ++i)
    if (Views.At(i) == view) {
      Views.AtDelete(i);
      return;
    }
}

void TDataSource::LockNotifications(bool release) {
  if (!release) {
    ++NotificationLocks;
    return;
  }
  ZET_ASSERT(NotificationLocks > 0, "datasrc.cpp: NotificationLocks > 0");
  // The count drops before Notify because Notify sends nothing while it is above 0.
  if (--NotificationLocks == 0) Notify([](TDataView& v) { v.DataSetChanged(); });
}

void TDataSource::GetFieldTexts(const int32_t* fieldNos, std::string* texts, size_t count) {
  char name[kFieldNameChars + 1], text[kFieldTextChars + 1];
  for (size_t i = 0; i < count; ++i) {
    // Both buffers are cleared for each field, so a number of no field reads as empty instead of
    // the previous field's text.
    name[0] = text[0] = 0;
    if (fieldNos[i] > 0) GetFieldName(fieldNos[i], name, kFieldNameChars);
    if (name[0]) GetFieldText(name, text, kFieldTextChars);
    texts[i].assign(text);
  }
}

TWalkEnd WalkRecords(const std::function<int32_t()>& first, const std::function<bool()>& take,
                     const std::function<int32_t()>& next) {
  // A non-negative step goes on; kStepCutShort ends at once as cut short; any other negative, such
  // as -11, leaves the loop as whole, as does a take answering false.
  for (int32_t moved = first(); moved >= 0 || moved == kStepCutShort; moved = next()) {
    if (moved == kStepCutShort) return TWalkEnd::kCutShort;
    if (!take()) break;
  }
  return TWalkEnd::kWhole;
}

int32_t TDataSource::ReadRecords(int32_t count, const int32_t* fieldNos, size_t fields, const RecordReader& read) {
  std::vector<std::string> texts(fields);
  int32_t n = 0;
  // The cursor already stands on the first record to read, so the first step moves nothing.
  const auto here = [] { return 0; };
  const auto take = [&] {
    GetFieldTexts(fieldNos, texts.data(), fields);
    read(GetRecNo(), IsMarked(-1), texts.data());
    // With count 3 the third take answers false, so no MoveBy follows it and the cursor stays on
    // the third record.
    return ++n < count;
  };
  // A count of 0 or less reads nothing and clears the flag.
  ReadStoppedShort = count > 0 && WalkRecords(here, take, [&] { return MoveBy(1); }) == TWalkEnd::kCutShort;
  return n;
}

// A source that is appending has a record even when its table holds none.
bool TDataSource::HasRecord() { return GetRecordCount() >= 1 || Mode == kAppending; }

bool TDataSource::Refresh() {
  // While notifications are locked the reload waits; false tells the caller that nothing was done.
  if (!IsDirty() || NotificationLocks != 0) return false;
  Reload();
  return true;
}

void TDataSource::Reload() {
  if (Master) {
    Relink();
    return;
  }
  // The notification runs between StartProtected and EndProtected.
  StartProtected();
  Notify([](TDataView& v) { v.DataSetChanged(); });
  EndProtected();
}

void TDataSource::BuildFields() {
  // Slot no - 1 holds the object of field no, the order that FieldAs relies on.
  Fields.FreeAll();
  const int32_t count = GetNumFields();
  for (int32_t no = 1; no <= count; ++no) {
    switch (GetFieldType(no)) {
      case kFieldMemo: Fields.Insert(new TMemoDataField); break;
      case kFieldPicture: Fields.Insert(new TBlobDataField); break;
      case kFieldRelation: Fields.Insert(nullptr); break;
      default: Fields.Insert(new TAlphanumField); break;
    }
  }
}

int32_t TDataSource::GetFieldValidation(const char* name, char* text, int32_t textLength, char* message,
                                        int32_t messageLength) {
  const TAlphanumField* f = FieldAs<TAlphanumField>(name);
  // Null buffers are skipped; an unknown or non-text field gives empty texts and kValidNone.
  if (text) StrLCopy(text, f ? f->ValidationText.c_str() : "", textLength);
  if (message) StrLCopy(message, f ? f->ValidationMessage.c_str() : "", messageLength);
  return f ? f->ValidationKind : kValidNone;
}

void TDataSource::SetFieldValidation(const char* name, int32_t kind, const char* text, const char* message) {
  if (TAlphanumField* f = FieldAs<TAlphanumField>(name)) {
    f->ValidationKind = kind;
    f->ValidationText = text ? text : "";
    f->ValidationMessage = message ? message : "";
  }
}

bool TDataSource::GetFieldDefault(const char* name, char* buffer, int32_t length) {
  const TAlphanumField* f = FieldAs<TAlphanumField>(name);
  StrLCopy(buffer, f ? f->DefaultExpression.c_str() : "", length);
  return f != nullptr;
}

void TDataSource::SetFieldDefault(const char* name, const char* text) {
  if (TAlphanumField* f = FieldAs<TAlphanumField>(name)) f->DefaultExpression = text ? text : "";
}

// A null selection counts as valid; any other must tokenize with 0 and evaluate to 0 or more.
bool TDataSource::IsSelectionValid(const char* selection) {
  if (!selection) return true;
  uint8_t code[256];
  return ZetTokenizeSelection(GetTableHandle(), code, selection) == 0 &&
         ZetEvalSelection(GetTableHandle(), code) >= 0;
}

void TDataSource::BeginContinuousRead() {
  // Takes a lock directly so that no view is told during the read, and saves mode and view flag
  // for EndContinuousRead.
  ++NotificationLocks;
  SavedMode = Mode;
  SavedViewFlag = ViewFlag;
  Mode = kBrowsing;
}

void TDataSource::EndContinuousRead() {
  ZET_ASSERT(NotificationLocks > 0, "datasrc.cpp: NotificationLocks > 0");
  // Mode and flag are restored before the lock is released.
  Mode = SavedMode;
  ViewFlag = SavedViewFlag;
  --NotificationLocks;
}

}  // namespace dataviews
