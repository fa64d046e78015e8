// The data-field base and the value routines (see maskfield.h).
#include "runtime/forms/maskfield.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/data/datasrc.h"
#include "runtime/forms/mask.h"
#include "runtime/forms/maskprop.h"
#include "runtime/toolkit/kxstring.h"
#include "runtime/toolkit/kxutil.h"

namespace forms {

using kxstring::StrLCopy;

namespace {

// Size of the token buffer that ZetTokenizeSelection compiles a condition into; IsEditable and
// SetCondition each compile into a fresh zeroed buffer of this size.
constexpr int32_t kTokenBytes = 256;
// From this form-file version on, the static-output byte follows the field name; older records
// leave it at 0.
constexpr int16_t kStaticOutputVersion = 31;
// From this version each action is a full (kind, text) record read by TKxAction itself.
constexpr int16_t kActionRecordVersion = 42;
// Records from this version up to the one before kActionRecordVersion carry four bare action
// texts; older ones carry only the leave text.
constexpr int16_t kFourActionsVersion = 19;
// Longest name ControlName returns when it uses the field name alone; for example, a 60-character
// name is cut to its first 51 characters.
constexpr int32_t kMaxControlName = 51;

}  // namespace

// --- value routines ---

TLongBounds GetLongBounds(uint16_t dataType) {
  // Only four types get narrower bounds; text and real types get the whole int32 range, so
  // ParseLongValue's bound test can never fail for them.
  switch (dataType) {
    case dtByte: return {0, 255};
    case dtInteger: return {-32767, 32767};
    case dtDate: return {1, 2147483647};
    case dtTime: return {0, 86400};
    default: return {INT32_MIN, INT32_MAX};
  }
}

// The reverse mapping, DataTypeOfEngine in maskinput.cpp, turns kEngineReal back into dtFloat
// only, so the two old real codes do not survive a round trip.
uint16_t GetEngineType(uint16_t dataType) {
  switch (dataType) {
    case dtText: return kEngineString;
    case dtByte: return kEngineByte;
    case dtInteger: return kEngineInteger;
    case dtOldReal1:
    case dtOldReal2:
    case dtFloat: return kEngineReal;
    case dtDate: return kEngineDate;
    case dtTime: return kEngineTime;
    default: return 0;
  }
}

// The null test in the loop condition makes a null text a no-op; for example, "3,5" becomes "3.5"
// in place.
void ReplaceDecimalComma(char* text) {
  for (char* p = text; p && *p; ++p)
    if (*p == ',') *p = '.';
}

void ReplaceDecimalComma(std::string& text) { std::replace(text.begin(), text.end(), ',', '.'); }

// Dates and times go through the engine converters, which report failure in error; every other
// type parses as a plain integer, where a nonzero position counts as failure. result is set before
// the bound test, so a byte text "300" leaves 300 in result and answers -2.
int32_t ParseLongValue(uint16_t dataType, const char* text, int32_t lowest, int32_t highest, int32_t& result) {
  bool bad;
  if (dataType == dtDate || dataType == dtTime) {
    uint16_t error = 0;
    result = dataType == dtDate ? DateStrToLongInt(text, &error) : TimeStrToLongInt(text, &error);
    bad = error != 0;
  } else {
    int position = 0;
    kxutil::StrToLong(text, &result, &position);
    bad = position != 0;
  }
  // A parse failure wins over the range: text that does not parse is never bound-checked.
  if (bad) return -1;
  return result < lowest || result > highest ? -2 : 0;
}

// Uses the same answers as ParseLongValue; for example, "2e39" against ±1.7e38 leaves 2e39 in
// result and answers -2.
int32_t ParseRealValue(const char* text, double lowest, double highest, double& result) {
  int position = 0;
  kxutil::StrToDouble(text, &result, &position);
  if (position != 0) return -1;
  return result < lowest || result > highest ? -2 : 0;
}

void FormatLongValue(uint16_t dataType, int32_t value, char* buffer, int32_t length) {
  if (dataType == dtDate) {
    LongIntToDateStr(value, buffer, length);
  } else if (dataType == dtTime) {
    LongIntToTimeStr(value, buffer, length);
  } else {
    // 16 bytes hold any int32 in decimal, since "-2147483648" is 11 characters plus the
    // terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%ld", long(value));
    StrLCopy(buffer, text, length);
  }
}

void FormatRealValue(double value, int32_t decimals, char* buffer, int32_t length) {
  RealToStr(value, decimals, buffer, length);
}

// ReadString hands back a buffer this function frees with delete[], or null, which becomes the
// empty text.
std::string ReadText(TKxStream& stream) {
  char* text = stream.ReadString();
  std::string result = text ? text : "";
  delete[] text;
  return result;
}

// An empty text is written as null, the counterpart of ReadText's null-to-empty mapping, so an
// empty name round-trips.
void WriteText(TKxStream& stream, const std::string& text) { stream.WriteString(text.empty() ? nullptr : text.c_str()); }

// Only the first error is recorded; a stream that has already failed keeps its status.
void RefuseRecord(TKxStream& stream) {
  if (stream.Status == 0) stream.Error(kxobject::kStreamReadError, 0);
}

// Examples: ("Price", 3, false) gives "Price:3"; ("Price", 0, true) gives "Price"; ("Price", -1,
// false) gives "Price:0", because a negative position is clamped to 0.
std::string ControlName(const std::string& fieldName, int32_t position, bool noPosition) {
  if (noPosition && position < 1) return fieldName.substr(0, kMaxControlName);
  return fieldName + ":" + std::to_string(std::max(position, 0));
}

// --- TMaskField ---

TMaskField::TMaskField(TMaskPage* owner, int16_t kind, const TRect& bounds, const char* fieldName)
    : TMaskElement(owner, kind, bounds), FieldName(fieldName ? fieldName : "") {
  FrameStyle = 1;
  // Every field owns four actions from construction on; the copy and stream constructors create
  // theirs separately.
  MakeEmptyActions();
}

TMaskField::TMaskField(TMaskPage* owner, int16_t kind, const TRect& bounds, const ZetFieldSpec& field)
    : TMaskField(owner, kind, bounds, field.name) {
  // Flag value 4 in the spec starts the field in edit mode 1, which IsEditable accepts only while
  // appending.
  if (field.flags & 4) EditMode = 1;
}

TMaskField::TMaskField(const TMaskField& other)
    : TMaskElement(other),
      FieldName(other.FieldName),
      StaticOutput(other.StaticOutput),
      EditMode(other.EditMode),
      Condition(other.Condition) {
  // Each action is rebuilt from its kind and text, so the copy owns its own four actions and
  // neither destructor frees the other's.
  for (int32_t i = 0; i < kActions; ++i) Actions[i] = new TKxAction(other.Actions[i]->Kind, other.Actions[i]->Text.CStr());
}

// The reads must follow Write's order exactly; each field class then reads its own record after
// this one.
TMaskField::TMaskField(TKxStream& stream, int16_t version) : TMaskElement(stream, version) {
  FieldName = ReadText(stream);
  if (version >= kStaticOutputVersion) stream.Read(&StaticOutput, 1);
  EditMode = ReadWord(stream);
  Condition = ReadText(stream);
  if (version >= kActionRecordVersion) {
    // Records from version 42 on carry complete actions, and the early return keeps
    // MakeEmptyActions from replacing them.
    for (TKxAction*& action : Actions) action = new TKxAction(stream, version);
    return;
  }
  MakeEmptyActions();
  if (version >= kFourActionsVersion) {
    // Attach takes over the buffer from ReadString; the kinds stay macro, as MakeEmptyActions set
    // them.
    for (TKxAction* action : Actions) action->Text.Attach(stream.ReadString());
  } else {
    // Records before version 19 hold one action text, which goes to the leave slot.
    Actions[kLeave]->Text.Attach(stream.ReadString());
  }
}

TMaskField::~TMaskField() {
  for (TKxAction* action : Actions) delete action;
}

void TMaskField::MakeEmptyActions() {
  for (TKxAction*& action : Actions) action = new TKxAction(TKxAction::kMacro, "");
}

// Always writes the newest layout, whatever version was read, so saving an old form upgrades its
// records.
void TMaskField::Write(TKxStream& stream) const {
  TMaskElement::Write(stream);
  WriteText(stream, FieldName);
  stream.Write(&StaticOutput, 1);
  WriteWord(stream, EditMode);
  WriteText(stream, Condition);
  for (const TKxAction* action : Actions) action->Write(stream);
}

// Publishes three of the four action slots as event properties; each property receives the address
// of its slot, not the action itself.
TPropertySet* TMaskField::CreateEventSet() {
  auto* set = new TPropertySet();
  const TMask* mask = GetMask();
  const struct {
    const char* event;
    int32_t slot;
  } events[] = {{"DblClick", kDblClick}, {"Enter", kEnter}, {"Leave", kLeave}};
  for (const auto& e : events) {
    char name[kMaxProcedureName + 1];
    MakeProcedureName(*this, e.event, name);
    // Without a mask the property gets a null module.
    set->Add(new TActionProperty(&Actions[e.slot], mask ? mask->GetModule() : nullptr, name, this));
  }
  return set;
}

void TMaskField::AnalyzeExpression(int32_t info[2]) const {
  uint16_t kind = 0;
  uint32_t low = 0, high = 0;
  // Any nonzero engine answer resets both values to 0.
  if (ZetAnalizeExpression(0, FieldName.c_str(), &kind, &low, &high) != 0) low = high = 0;
  info[0] = int32_t(low);
  info[1] = int32_t(high);
}

bool TMaskField::IsEditable(int32_t recordMode) const {
  // Nothing is editable while browsing, and edit mode 2 or above locks the field in every record
  // mode.
  if (recordMode == dataviews::kBrowsing || EditMode >= 2) return false;
  // Outside appending only edit mode 0 passes, so a mode-1 field can be edited only while
  // appending.
  if (recordMode != dataviews::kAppending && EditMode != 0) return false;
  if (Condition.empty()) return true;
  const int32_t table = GetTableHandle();
  uint8_t tokens[kTokenBytes] = {};
  // A condition the engine cannot compile does not lock the field; it stays editable.
  if (ZetTokenizeSelection(table, tokens, Condition.c_str()) != 0) return true;
  // The field is editable only when ZetEvalSelection answers 0 for the current record.
  return ZetEvalSelection(table, tokens) == 0;
}

// Shared by GetValueText and GetPreviousValueText, which pass the TDataSource getter to use as a
// member pointer.
int32_t TMaskField::ReadValue(void (dataviews::TDataSource::*read)(const char*, char*, int32_t), char* buffer,
                              int32_t size) const {
  // The buffer is emptied first so the caller sees an empty text when there is no source.
  if (size > 0) buffer[0] = 0;
  dataviews::TDataSource* source = Source();
  if (!source) return -1;
  (source->*read)(FieldName.c_str(), buffer, size);
  return 0;
}

int32_t TMaskField::GetValueText(char* buffer, int32_t size) const {
  return ReadValue(&dataviews::TDataSource::GetFieldText, buffer, size);
}

int32_t TMaskField::PlainFieldNo() const {
  dataviews::TDataSource* source = Source();
  // A negative field number from the source is clamped to 0, the same answer as an empty name or a
  // missing source.
  return source && !FieldName.empty() ? std::max<int32_t>(source->GetFieldNo(FieldName.c_str()), 0) : 0;
}

int32_t TMaskField::GetPreviousValueText(char* buffer, int32_t size) const {
  return ReadValue(&dataviews::TDataSource::GetPrevFieldText, buffer, size);
}

int32_t TMaskField::Bind(dataviews::TDataSource* source) {
  if (FieldName.empty() || !source) return kFieldMissing;
  const int32_t table = source->GetTableHandle();
  // The field is looked up in the engine table by its handle, not through the data source.
  const int32_t number = ZetTableGetFieldNo(table, FieldName.c_str());
  ZetFieldSpec field{};
  // Engine field numbers start at 1, so a number below 1 means no such field.
  if (number < 1 || ZetTableGetFieldSpec(table, number, &field) != 0) return kFieldMissing;
  return CheckFieldSpec(field);
}

int32_t TMaskField::CheckFieldSpec(const ZetFieldSpec& field) const {
  const uint16_t type = GetFieldType();
  // A class whose GetFieldType answers 0 accepts every field type.
  return type == 0 || field.type == type ? 0 : kFieldWrongType;
}

void TMaskField::GetFieldName(char* buffer, int32_t size) const { StrLCopy(buffer, FieldName.c_str(), size); }

uint16_t TMaskField::GetCondition(char* buffer, int32_t size) const {
  if (buffer) StrLCopy(buffer, Condition.c_str(), size);
  return EditMode;
}

int32_t TMaskField::SetCondition(uint16_t mode, const char* text) {
  EditMode = mode;
  Condition = text ? text : "";
  uint8_t tokens[kTokenBytes] = {};
  // The tokens are thrown away; compiling here serves only to report whether the engine accepts
  // the condition.
  return ZetTokenizeSelection(GetTableHandle(), tokens, Condition.c_str());
}

TKxAction* TMaskField::ActionAt(int32_t index) const {
  static constexpr int32_t slots[] = {kDblClick, kEnter, kLeave};
  // Index 2 maps to the leave slot, so the kThird action is reachable only through GetAction or
  // the form file.
  return index < 0 || index > 2 ? nullptr : Actions[slots[index]];
}

const char* TMaskField::GetActionText(int32_t index) const {
  const TKxAction* action = ActionAt(index);
  return action ? action->Text.CStr() : nullptr;
}

int32_t TMaskField::SetActionText(int32_t index, const char* text) {
  if (TKxAction* action = ActionAt(index)) {
    action->Kind = TKxAction::kMacro;
    action->Text.Assign(text ? text : "", -1);
  }
  return 0;
}

void TMaskField::EndControl(TPrintParams& params, const TRect& rect) {
  params.Right = rect.right;
  params.Bottom = rect.bottom;
  params.ClearContinuation();
}

int32_t TMaskField::RecordPosition() const {
  dataviews::TDataSource* source = Source();
  return source ? source->GetRecNo() : 0;
}

}  // namespace forms
