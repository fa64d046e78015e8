// Link and relation fields (see masklink.h).
#include "runtime/forms/masklink.h"

#include <cstdlib>

#include "runtime/data/zetdatasrc.h"
#include "runtime/forms/mask.h"
#include "runtime/forms/maskelems.h"
#include "runtime/toolkit/kxstring.h"

namespace forms {

using kxstring::StrLCopy;

namespace {

// Size of the text that GetLinkedRecordNumber reads its record number into; the buffer holds one
// more character for the terminator.
constexpr int32_t kMaxRecordNumberText = 10;
// Size of the buffers that hold related texts, key values and the engine's error text; each buffer
// has one more character for the terminator.
constexpr int32_t kMaxText = 255;

// Returns a copy of the rectangle shifted right by x and down by y, with its size unchanged.
TRect Offset(const TRect& r, int32_t x, int32_t y) { return TRect{r.left + x, r.top + y, r.right + x, r.bottom + y}; }

}  // namespace

// --- TAdlField ---

TAdlField::TAdlField(TMaskPage* owner, int16_t kind, const TRect& bounds, const char* fieldName)
    : TInputField(owner, kind, dtText, bounds, fieldName) {}

// The field takes its data type from the field spec through TInputField.
TAdlField::TAdlField(TMaskPage* owner, int16_t kind, const TRect& bounds, const ZetFieldSpec& field)
    : TInputField(owner, kind, bounds, field) {}

// Reads the input-field record, then the link text and the mode, in the same order that Write
// writes them.
TAdlField::TAdlField(TKxStream& stream, int16_t version) : TInputField(stream, version) {
  AdlText = ReadText(stream);
  AdlMode = ReadWord(stream);
}

// Writes the input-field record with the current settings, then the link text and the mode, in the
// order the stream constructor reads them back.
void TAdlField::Write(TKxStream& stream) const {
  WriteInputRecord(stream);
  WriteText(stream, AdlText);
  WriteWord(stream, AdlMode);
}

// A link or relation field always has a drop button, even with no list, unlike TInputField, which
// gives an empty rectangle then.
void TAdlField::GetButtonRect(TRect& rect) const { DropButtonRect(rect); }

// The buffer is emptied first, so it stays empty when there is no source, the source lacks the
// field (number 0) or the spec lookup fails; otherwise it gets the spec's extra text.
void TAdlField::GetLinkDisplayText(char* buffer, int32_t size) const {
  if (size > 0) buffer[0] = 0;
  dataviews::TDataSource* source = Source();
  const int32_t number = source ? source->GetFieldNo(FieldName.c_str()) : 0;
  ZetFieldSpec field{};
  if (number > 0 && source->GetFieldSpec(number, &field) == 0) StrLCopy(buffer, field.extra, size);
}

// --- TLinkField ---

TLinkField::TLinkField(TMaskPage* owner, int16_t kind, const TRect& bounds, const char* fieldName)
    : TAdlField(owner, kind, bounds, fieldName) {
  // Each constructor sets the record code, so clones and fields read from a stream all report a
  // link.
  RecordCode = kCodeLink;
}

TLinkField::TLinkField(TMaskPage* owner, int16_t kind, const TRect& bounds, const ZetFieldSpec& field)
    : TAdlField(owner, kind, bounds, field) {
  RecordCode = kCodeLink;
}

TLinkField::TLinkField(TKxStream& stream, int16_t version) : TAdlField(stream, version) { RecordCode = kCodeLink; }

char* TLinkField::GetTypeName(char* buffer, int32_t size) const {
  return StrLCopy(buffer, GetFieldKindName(kCodeLink), size);
}

// Without a table handle, as in design, the field name stands for the value and 0 is returned;
// otherwise the engine's link info and its answer are returned.
int32_t TLinkField::GetValueText(char* buffer, int32_t size) const {
  const int32_t table = GetTableHandle();
  if (table <= 0) {
    StrLCopy(buffer, FieldName.c_str(), size);
    return 0;
  }
  return ZetTableGetLinkInfo(table, FieldName.c_str(), buffer, size);
}

// Reads the plain stored value through TMaskField rather than this class's link-info override, and
// parses it as a decimal number; text that is not a number gives 0.
int32_t TLinkField::GetLinkedRecordNumber() const {
  char text[kMaxRecordNumberText + 1];
  TMaskField::GetValueText(text, kMaxRecordNumberText);
  return int32_t(std::strtol(text, nullptr, 10));
}

// --- TRelationField ---

TRelationField::TRelationField(TMaskPage* owner, int16_t kind, const TRect& bounds, const char* fieldName)
    : TAdlField(owner, kind, bounds, fieldName) {
  // A relation field shows three related records by default (its LineCount counts lines).
  RecordCode = kCodeRelation;
  LineCount = 3;
}

TRelationField::TRelationField(TMaskPage* owner, int16_t kind, const TRect& bounds, const ZetFieldSpec& field)
    : TAdlField(owner, kind, bounds, field) {
  RecordCode = kCodeRelation;
  LineCount = 3;
}

// Only the key field is copied; the copy has no relation source until DataSourceChanged builds
// one.
TRelationField::TRelationField(const TRelationField& other)
    : TAdlField(other), RelationKeyField(other.RelationKeyField) {}

TRelationField::TRelationField(TKxStream& stream, int16_t version) : TAdlField(stream, version) {
  RecordCode = kCodeRelation;
}

TRelationField::~TRelationField() = default;

char* TRelationField::GetTypeName(char* buffer, int32_t size) const {
  return StrLCopy(buffer, GetFieldKindName(kCodeRelation), size);
}

// The key field is set only when the form has a table and that table has the field (field number 1
// or more).
void TRelationField::AttachDataSource() {
  const int32_t table = GetTableHandle();
  SetRelationKeyField(table > 0 && ZetTableGetFieldNo(table, FieldName.c_str()) >= 1);
}

// The old source is dropped first, so a missing table or a failed relation table leaves the field
// with none.
void TRelationField::DataSourceChanged() {
  RelationSource.reset();
  const int32_t table = GetTableHandle();
  if (table <= 0) return;
  const int32_t relation = ZetTableCreateRelTable(table, FieldName.c_str());
  if (relation > 0) RelationSource = MakeRelationSource(relation);
}

std::unique_ptr<dataviews::TZetDataSource> TRelationField::MakeRelationSource(int32_t relation) {
  return std::make_unique<dataviews::TZetDataSource>(relation, 0);
}

// With a relation source, the text is "RELATION" while the source stands on a record (record
// number above 0), and empty otherwise.
int32_t TRelationField::GetValueText(char* buffer, int32_t size) const {
  if (GetTableHandle() <= 0 || !RelationSource) {
    StrLCopy(buffer, FieldName.c_str(), size);
    return 0;
  }
  StrLCopy(buffer, RelationSource->GetRecNo() > 0 ? "RELATION" : "", size);
  return 0;
}

// Callers must check that RelationSource exists. The key field's text is parsed into recordNumber,
// and the link info is then read from the relation table.
int32_t TRelationField::RelatedText(char* buffer, int32_t size, int32_t& recordNumber) {
  char number[kMaxText + 1] = {};
  RelationSource->GetFieldText(RelationKeyField.c_str(), number, kMaxText);
  recordNumber = int32_t(std::strtol(number, nullptr, 10));
  return ZetTableGetLinkInfo(RelationSource->GetTableHandle(), RelationKeyField.c_str(), buffer, size);
}

// recordNumber starts at 0, so it stays 0 when there is no source or the move fails; a negative
// move answer is passed up unchanged.
int32_t TRelationField::GetFirstRelated(char* buffer, int32_t size, int32_t& recordNumber) {
  recordNumber = 0;
  if (!RelationSource) {
    StrLCopy(buffer, FieldName.c_str(), size);
    return 0;
  }
  const int32_t moved = RelationSource->MoveTo(-1);
  return moved < 0 ? moved : RelatedText(buffer, size, recordNumber);
}

int32_t TRelationField::GetNextRelated(char* buffer, int32_t size, int32_t& recordNumber) {
  if (!RelationSource) return -1;
  const int32_t moved = RelationSource->MoveBy(1);
  return moved < 0 ? moved : RelatedText(buffer, size, recordNumber);
}

// Needs both a key field and a relation source; without either it answers -1.
int32_t TRelationField::GetCurrentRelatedText(char* buffer, int32_t size) {
  if (RelationKeyField.empty() || !RelationSource) return -1;
  return ZetTableGetLinkInfo(RelationSource->GetTableHandle(), RelationKeyField.c_str(), buffer, size);
}

void TRelationField::Draw(reports::TSgmlContext& context, int32_t x, int32_t y, TPoint& extent, bool fill,
                          uint8_t style, bool design) {
  TMaskElement::Draw(context, x, y, extent, fill, style, design);
  // Nothing more is drawn when not filling, or for a field without a frame (negative style)
  // outside design.
  if (!fill || (FrameStyle < 0 && !design)) return;
  TRect rect;
  GetInnerBounds(rect);
  rect = Offset(rect, x, y);
  const TMask* mask = GetMask();
  // Without a mask the line height is 0, so every line is drawn at the same spot.
  const int32_t lineHeight = mask ? mask->GetFontHeight(FormatIndex, true) : 0;
  char text[kMaxText + 1] = {};
  int32_t number = 0;
  int32_t drawn = 0;
  // Draws one line, then stops once LineCount lines are drawn; with LineCount 3, the third call
  // returns false, otherwise the rectangle moves down one line.
  const auto take = [&] {
    OutputText(context, text, rect, InputStyle);
    if (++drawn >= LineCount) return false;
    rect = Offset(rect, 0, lineHeight);
    return true;
  };
  // A list cut short by another program's change of the table ends with
  // the engine's error in the next line, so that the lines drawn never
  // pass for all there are.
  if (dataviews::WalkRecords([&] { return GetFirstRelated(text, kMaxText, number); }, take,
                             [&] { return GetNextRelated(text, kMaxText, number); }) == dataviews::TWalkEnd::kCutShort) {
    // The engine's error text overwrites the last related text before it is drawn.
    ZetGetLastError(text, kMaxText);
    OutputText(context, text, rect, InputStyle);
  }
}

}  // namespace forms
