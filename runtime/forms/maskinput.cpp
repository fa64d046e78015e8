// Input and choice fields (see maskinput.h).
#include "runtime/forms/maskinput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/framework/pxvalidator.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/forms/mask.h"
#include "runtime/forms/maskelems.h"
#include "runtime/output/sgmlctx.h"
#include "runtime/toolkit/kxstring.h"

namespace forms {

using kxstring::StrLCopy;

namespace {

// From this version a condition validation carries a message; a picture validation always carries
// one.
constexpr int16_t kConditionMessageVersion = 16;
// The password byte ends the input record from this version on; older records leave it at 0.
constexpr int16_t kPasswordVersion = 37;
// From this version a selection record ends with its stored selection list.
constexpr int16_t kSelectionsVersion = 33;
// The text buffers and cuts in this file hold at most 255 characters plus a terminator.
constexpr int32_t kMaxText = 255;
// Longest comma-joined item text handed to a printed list box or radio group; longer lists are
// cut, possibly inside an entry.
constexpr int32_t kMaxListItems = 2047;
// GetSelectionIndex reads at most 40 characters of the stored value, so only a value that fits can
// match a selection.
constexpr int32_t kMaxSelectionValue = 40;
// A float field whose LineCount equals this value is read as plain text by GetValueText instead of
// through the mask's number formatting.
constexpr uint8_t kEngineDecimals = 255;
// The selection-field kind that draws and prints as a radio group; SetKind resets every other kind
// to a single line.
constexpr int16_t kRadioStyle = 4;
// Separates the entries of a list text and the low and high halves of a range text.
const char* const kCrLf = "\r\n";

// Every engine type not listed, such as yes/no, memo or choice, maps to text.
uint16_t DataTypeOfEngine(uint16_t type) {
  switch (type) {
    case kEngineInteger: return dtInteger;
    case kEngineReal: return dtFloat;
    case kEngineByte: return dtByte;
    case kEngineDate: return dtDate;
    case kEngineTime: return dtTime;
    default: return dtText;
  }
}

// The data types whose values and bounds are int32; dates and times count among them.
bool IsLongType(uint16_t type) { return type == dtByte || type == dtInteger || type == dtDate || type == dtTime; }

// A null text gives ""; for example, Cut("abcdef", 3) gives "abc".
std::string Cut(const char* text, size_t length) { return std::string(text ? text : "").substr(0, length); }

TRect Offset(const TRect& r, int32_t x, int32_t y) { return TRect{r.left + x, r.top + y, r.right + x, r.bottom + y}; }

// Example: {"a","b","c"} joined with "," and a limit of 3 gives "a,b"; the limit applies to the
// joined text, not to the number of entries.
std::string Join(const std::vector<std::string>& items, const char* separator, size_t limit) {
  std::string joined;
  for (size_t i = 0; i < items.size(); ++i) joined += (i ? separator : "") + items[i];
  return joined.substr(0, limit);
}

}  // namespace

// An empty text gives no parts, not one empty part; otherwise n separators give n+1 parts with
// empty ones kept, so "a\r\n\r\nb" gives "a", "", "b".
std::vector<std::string> SplitText(const std::string& text, const char* separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  const size_t step = std::strlen(separator);
  for (size_t from = 0;;) {
    const size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + step;
  }
}

// --- TFieldValidation ---

TFieldValidation TFieldValidation::FromTexts(uint16_t dataType, uint16_t kind, const char* text1, const char* text2) {
  // Any kind above kValidPicture yields the default-constructed validation.
  TFieldValidation v;
  // A range kind is coerced to the one that fits the data type: a float field always gets a real
  // range and an int32 type a long range, while a text field keeps the kind it was given.
  if (kind == kValidLongRange || kind == kValidRealRange) {
    if (dataType == dtFloat) kind = kValidRealRange;
    if (IsLongType(dataType)) kind = kValidLongRange;
  }
  if (kind > kValidPicture) return v;
  v.Kind = kind;
  // Range and rule texts are cut to 255 characters; the message is taken whole.
  std::string copy = Cut(text1, kMaxText);
  if (kind == kValidCondition || kind == kValidPicture) {
    v.Rule = copy;
    v.Message = text2 ? text2 : "";
    return v;
  }
  if (kind == kValidNone) return v;
  // Real ranges accept typed commas, so "0,5\r\n9,75" gives 0.5 and 9.75.
  if (kind == kValidRealRange) ReplaceDecimalComma(copy);
  // The text is "low\r\nhigh"; without the separator only the low bound is parsed and the high one
  // keeps the type's limit, so "10" for a byte field gives 10..255.
  const size_t split = copy.find(kCrLf);
  const std::string low = copy.substr(0, split);
  const std::string high = split == std::string::npos ? std::string() : copy.substr(split + 2);
  const bool hasHigh = split != std::string::npos;
  if (kind == kValidLongRange) {
    // The type's bounds are the defaults that any bound left unparsed keeps.
    const TLongBounds b = GetLongBounds(dataType);
    v.LongLowest = b.lowest;
    v.LongHighest = b.highest;
    ParseLongValue(dataType, low.c_str(), b.lowest, b.highest, v.LongLowest);
    if (hasHigh) ParseLongValue(dataType, high.c_str(), b.lowest, b.highest, v.LongHighest);
  } else {
    v.RealLowest = kRealLowest;
    v.RealHighest = kRealHighest;
    ParseRealValue(low.c_str(), kRealLowest, kRealHighest, v.RealLowest);
    if (hasHigh) ParseRealValue(high.c_str(), kRealLowest, kRealHighest, v.RealHighest);
  }
  return v;
}

// Reverses FromTexts: a byte range 10..200 gives "10\r\n200" with an empty text2, a rule kind
// gives its rule and message, and any other kind gives two empty texts.
void TFieldValidation::GetTexts(uint16_t dataType, int32_t decimals, std::string& text1, std::string& text2) const {
  char low[kMaxText + 1] = {}, high[kMaxText + 1] = {};
  text2.clear();
  switch (Kind) {
    case kValidLongRange:
      FormatLongValue(dataType, LongLowest, low, kMaxText);
      FormatLongValue(dataType, LongHighest, high, kMaxText);
      text1 = std::string(low) + kCrLf + high;
      break;
    case kValidRealRange:
      FormatRealValue(RealLowest, decimals, low, kMaxText);
      FormatRealValue(RealHighest, decimals, high, kMaxText);
      text1 = std::string(low) + kCrLf + high;
      break;
    case kValidCondition:
    case kValidPicture:
      text1 = Rule;
      text2 = Message;
      break;
    default: text1.clear();
  }
}

// --- TInputField ---

TInputField::TInputField(TMaskPage* owner, int16_t kind, uint16_t dataType, const TRect& bounds,
                         const char* fieldName)
    : TMaskField(owner, kind, bounds, fieldName), DataType(dataType), LineCount(dataType == dtFloat ? 2 : 1) {
  // For a float field LineCount also serves as the decimal count (GetRangeTexts and GetValueText
  // pass it), so a new float field starts with 2.
  RecordCode = kCodeInput;
}

TInputField::TInputField(TMaskPage* owner, int16_t kind, const TRect& bounds, const ZetFieldSpec& field)
    : TMaskField(owner, kind, bounds, field), DataType(DataTypeOfEngine(field.type)) {
  RecordCode = kCodeInput;
  // A float field takes its decimal count from the spec's size; every other type shows one line.
  LineCount = DataType == dtFloat ? uint8_t(field.size) : 1;
  // Flag value 1 makes the spec's formula the field's formula; flag value 2 parses the same text
  // as a "low\r\nhigh" range.
  if (field.flags & 1) {
    FormulaMode = 1;
    Formula = field.formula;
  }
  if (field.flags & 2) Validation = TFieldValidation::FromTexts(DataType, kValidLongRange, field.formula, "");
}

// Formula and validation are copied through CurrentFormula and CurrentValidation, so when the
// source knows the field, the copy takes the engine's settings instead of the stored ones.
TInputField::TInputField(const TInputField& other)
    : TMaskField(other),
      DataType(other.DataType),
      ListKind(other.ListKind),
      ListText(other.ListText),
      ListField(Cut(other.ListField.c_str(), kMaxText)),
      ListExpression(Cut(other.ListExpression.c_str(), kMaxText)),
      FormulaMode(other.FormulaMode),
      Formula(other.CurrentFormula()),
      PresetExpression(other.PresetExpression),
      Validation(other.CurrentValidation()),
      InputStyle(other.InputStyle),
      LineCount(other.LineCount),
      Password(other.Password) {
  // For lookup lists (kinds 3 and 4) ListText is a table name, cut to 255 like the field and
  // expression; fixed lists keep their whole text.
  if (ListKind == 3 || ListKind == 4) ListText = Cut(other.ListText.c_str(), kMaxText);
}

// Every refusal below returns at once, leaving the remaining members at their defaults and the
// stream failed, so the factory's caller discards the element.
TInputField::TInputField(TKxStream& stream, int16_t version) : TMaskField(stream, version) {
  RecordCode = kCodeInput;
  DataType = ReadWord(stream);
  // One word carries two bytes, with the style in the low byte and the line count in the high
  // byte; for example, 0x0203 gives style 3 and 2 lines.
  const uint16_t styleLines = ReadWord(stream);
  InputStyle = uint8_t(styleLines);
  LineCount = uint8_t(styleLines >> 8);
  FormulaMode = ReadWord(stream);
  if (FormulaMode > 1) {
    RefuseRecord(stream);
    return;
  }
  // A formula text is present only in mode 1; mode 0 records go straight on to the preset.
  if (FormulaMode == 1) Formula = ReadText(stream);
  PresetExpression = ReadText(stream);
  Validation.Kind = ReadWord(stream);
  switch (Validation.Kind) {
    case kValidNone: break;
    case kValidLongRange:
      Validation.LongLowest = int32_t(ReadLong(stream));
      Validation.LongHighest = int32_t(ReadLong(stream));
      break;
    case kValidRealRange:
      stream.Read(&Validation.RealLowest, 8);
      stream.Read(&Validation.RealHighest, 8);
      break;
    case kValidCondition:
    case kValidPicture:
      Validation.Rule = ReadText(stream);
      // Condition records older than version 16 have no message.
      if (Validation.Kind == kValidPicture || version >= kConditionMessageVersion) Validation.Message = ReadText(stream);
      break;
    default: RefuseRecord(stream); return;
  }
  ListKind = ReadWord(stream);
  if (ListKind > 4) {
    RefuseRecord(stream);
    return;
  }
  // Kinds 1 and 2 store the entries in ListText; kinds 3 and 4 store a table name there, followed
  // by field and expression.
  if (ListKind != 0) ListText = ReadText(stream);
  if (ListKind >= 3) {
    ListField = ReadText(stream);
    ListExpression = ReadText(stream);
  }
  if (version >= kPasswordVersion) stream.Read(&Password, 1);
}

char* TInputField::GetTypeName(char* buffer, int32_t size) const {
  return StrLCopy(buffer, GetFieldKindName(kCodeInput), size);
}

void TInputField::Write(TKxStream& stream) const { WriteInputRecord(stream); }

void TInputField::WriteInputRecord(TKxStream& stream) const {
  TMaskField::Write(stream);
  WriteWord(stream, DataType);
  // Packs the style and line count the same way the stream constructor unpacks them.
  WriteWord(stream, uint16_t(InputStyle | LineCount << 8));
  WriteWord(stream, FormulaMode);
  // The formula, preset and validation written are the source's current ones when it knows the
  // field, so settings changed in the engine are saved.
  if (FormulaMode == 1) WriteText(stream, CurrentFormula());
  WriteText(stream, CurrentPreset());
  const TFieldValidation v = CurrentValidation();
  WriteWord(stream, v.Kind);
  switch (v.Kind) {
    case kValidLongRange:
      WriteLong(stream, uint32_t(v.LongLowest));
      WriteLong(stream, uint32_t(v.LongHighest));
      break;
    case kValidRealRange:
      stream.Write(&v.RealLowest, 8);
      stream.Write(&v.RealHighest, 8);
      break;
    case kValidCondition:
    case kValidPicture:
      WriteText(stream, v.Rule);
      WriteText(stream, v.Message);
      break;
    default: break;
  }
  WriteWord(stream, ListKind);
  if (ListKind != 0) WriteText(stream, ListText);
  if (ListKind >= 3) {
    WriteText(stream, ListField);
    WriteText(stream, ListExpression);
  }
  stream.Write(&Password, 1);
}

void TInputField::AdjustBounds(TRect& bounds) {
  // The height follows the line count only while the element belongs to a mask; the width is left
  // as given.
  if (GetMask()) bounds.bottom = bounds.top + LinesHeight(GetLineCount());
}

void TInputField::Draw(reports::TSgmlContext& context, int32_t x, int32_t y, TPoint& extent, bool fill,
                       uint8_t style, bool design) {
  TMaskElement::Draw(context, x, y, extent, fill, style, design);
  // Only the base element is drawn when not filling, or when the frame style is negative outside
  // design.
  if (!fill || (FrameStyle < 0 && !design)) return;
  TRect rect;
  GetInnerBounds(rect);
  char text[kMaxText + 1];
  GetValueText(text, kMaxText);
  // In design an empty value shows the field name in angle brackets, for example "<Price>".
  if (!*text && design) std::snprintf(text, sizeof text, "<%s>", FieldName.c_str());
  for (char* p = text; *p; ++p) {
    // With a style, '^' becomes a space; a password field shows one '*' per character, whatever
    // the text.
    if (style && *p == '^') *p = ' ';
    if (Password) *p = '*';
  }
  DrawValue(context, Offset(rect, x, y), text);
}

void TInputField::DrawValue(reports::TSgmlContext& context, const TRect& rect, const char* text) const {
  DrawTextLines(context, text, rect, GetLineCount(), InputStyle);
}

void TInputField::Print(reports::TSgmlContext& context, TPrintParams& params) {
  // With static output the field prints as a plain element instead of an input control.
  if (StaticOutput) return TMaskElement::Print(context, params);
  const TRect rect = Offset(Bounds, params.Left, params.Top);
  const std::string name = ControlName(FieldName, RecordPosition(), false);
  // A kind-2 list with entries prints as a list box of its comma-joined entries; every other field
  // prints as an edit control holding the current value.
  if (ListKind == 2 && CountListEntries() > 0) {
    const std::string items = Join(SplitText(ListText, kCrLf), ",", kMaxListItems);
    context.AddListBox(rect, name.c_str(), FormatIndex, items.c_str(), false, -1, false, true);
  } else {
    char value[kMaxText + 1];
    GetValueText(value, kMaxText);
    context.AddEdit(rect, name.c_str(), FormatIndex, value, GetMaxInputLength(), FrameStyle >= 0, Password != 0);
  }
  EndControl(params, rect);
}

bool TInputField::IsEditable(int32_t recordMode) const {
  // A field with a formula is never editable, whatever its edit mode or condition.
  return FormulaMode == 0 && TMaskField::IsEditable(recordMode);
}

// Pushes the stored formula, preset and validation to the source; range texts go with "." decimals
// because GetTexts formats them for display.
void TInputField::AttachDataSource() {
  dataviews::TDataSource* source = Source();
  if (!source) return;
  const char* name = FieldName.c_str();
  if (!Formula.empty()) source->SetFieldFormula(name, Formula.c_str(), EditMode == 1);
  if (!PresetExpression.empty()) source->SetFieldDefault(name, PresetExpression.c_str());
  if (Validation.Kind == kValidNone) return;
  std::string text1, text2;
  Validation.GetTexts(DataType, GetDecimals(), text1, text2);
  if (Validation.Kind == kValidLongRange || Validation.Kind == kValidRealRange) ReplaceDecimalComma(text1);
  source->SetFieldValidation(name, Validation.Kind, text1.c_str(), text2.c_str());
}

int32_t TInputField::GetValueText(char* buffer, int32_t size) const {
  const TMask* mask = GetMask();
  // Only a float field with a decimal count, a mask and a source is formatted by the mask with
  // LineCount decimals; everything else reads the plain field text.
  if (DataType != dtFloat || LineCount == kEngineDecimals || !mask || !Source())
    return TMaskField::GetValueText(buffer, size);
  mask->GetFieldNumberText(FieldName.c_str(), buffer, size, LineCount);
  return 0;
}

int32_t TInputField::PlainFieldNo() const {
  // The same test as GetValueText's.
  if (DataType == dtFloat && LineCount != kEngineDecimals && GetMask() && Source()) return 0;
  return TMaskField::PlainFieldNo();
}

int32_t TInputField::CheckFieldSpec(const ZetFieldSpec& field) const {
  // The two old real types never bind; they always answer -2.
  if (DataType == dtOldReal1 || DataType == dtOldReal2) return kFieldWrongType;
  return field.type == GetFieldType() ? 0 : kFieldWrongType;
}

int32_t TInputField::CheckFormula(uint16_t mode, const char* text) const {
  // Only mode-1 formulas are checked by the engine; mode 0 always passes.
  return mode == 1 ? ZetCheckExpression(GetTableHandle(), text) : 0;
}

int32_t TInputField::SetFormula(uint16_t mode, const char* text) {
  // A mode above 1 answers -1 and changes nothing; otherwise the source is updated first, then the
  // stored copy.
  if (mode > 1) return -1;
  if (dataviews::TDataSource* source = Source()) source->SetFieldFormula(FieldName.c_str(), text, EditMode == 1);
  FormulaMode = mode;
  Formula = text ? text : "";
  return 0;
}

void TInputField::SetList(const char* text, char separator, bool flag) {
  // The flag picks kind 1 or 2; the separator character 'A' turns splitting off, so the text is
  // copied as is, while "a;b" with ';' becomes "a\r\nb".
  ListKind = flag ? 1 : 2;
  ListText.clear();
  for (const char* p = text; p && *p; ++p) {
    if (separator != 'A' && *p == separator)
      ListText += kCrLf;
    else
      ListText += *p;
  }
}

bool TInputField::GetList(char* buffer, char separator, int32_t size, bool& flag) const {
  if (size > 0) buffer[0] = 0;
  // Answers false with an empty buffer when IsFixedList fails, leaving flag untouched.
  if (!IsFixedList()) return false;
  flag = ListKind == 1;
  // With 'A' the raw CRLF text comes back; otherwise the entries are rejoined, so "a\r\nb" with
  // ',' gives "a,b".
  const std::string text = separator == 'A' ? ListText : Join(SplitText(ListText, kCrLf), std::string(1, separator).c_str(), std::string::npos);
  StrLCopy(buffer, text.c_str(), size);
  return true;
}

bool TInputField::GetListEntry(int32_t index, char* buffer, int32_t size) const {
  if (size > 0) buffer[0] = 0;
  if (!IsFixedList()) return false;
  const std::vector<std::string> lines = SplitText(ListText, kCrLf);
  // An index outside the entries answers false with an empty buffer.
  if (index < 0 || size_t(index) >= lines.size()) return false;
  StrLCopy(buffer, lines[size_t(index)].c_str(), size);
  return true;
}

int32_t TInputField::CountListEntries() const { return IsFixedList() ? int32_t(SplitText(ListText, kCrLf).size()) : 0; }

// The match is exact and the first equal entry wins; a null text matches an empty entry.
int32_t TInputField::FindListEntry(const char* text) const {
  if (!IsFixedList()) return -1;
  const std::vector<std::string> lines = SplitText(ListText, kCrLf);
  const auto it = std::find(lines.begin(), lines.end(), std::string(text ? text : ""));
  return it == lines.end() ? -1 : int32_t(it - lines.begin());
}

bool TInputField::GetLookupList(std::string& table, std::string& field, std::string& expression, bool& flag) const {
  // Only kinds 3 and 4 are lookups; any other field answers three empty texts and false.
  const bool lookup = ListKind == 3 || ListKind == 4;
  table = lookup ? ListText : "";
  field = lookup ? ListField : "";
  expression = lookup ? ListExpression : "";
  flag = ListKind == 3;
  return lookup;
}

void TInputField::SetLookupList(const char* table, const char* field, const char* expression, bool flag) {
  ListKind = flag ? 3 : 4;
  ListText = table ? table : "";
  ListField = field ? field : "";
  ListExpression = expression ? expression : "";
}

int32_t TInputField::CheckInput(const char* text) const {
  // An empty or null input always passes, so clearing a field is never refused here.
  if (!text || !*text) return 0;
  std::string copy = text;
  if (DataType == dtText) {
    // A text field is checked only against a picture validation, using the engine's character
    // rule.
    if (Validation.Kind != kValidPicture) return 0;
    return framework::TPXPictureValidator(Validation.Rule.c_str(), dataviews::kEngineCharRule).IsValid(text)
               ? 0
               : kInputNoFit;
  }
  // Float input may use a comma; it is checked against the real range, a long range's bounds as
  // doubles, or ±1.7e38, so "3,5" against 0..3 answers -2.
  if (DataType == dtFloat) {
    ReplaceDecimalComma(copy);
    double low = kRealLowest, high = kRealHighest, value = 0;
    if (Validation.Kind == kValidRealRange) {
      low = Validation.RealLowest;
      high = Validation.RealHighest;
    } else if (Validation.Kind == kValidLongRange) {
      low = Validation.LongLowest;
      high = Validation.LongHighest;
    }
    return ParseRealValue(copy.c_str(), low, high, value);
  }
  if (!IsLongType(DataType)) return 0;
  // Dates accept a comma as reals do; integers, bytes and times are parsed as typed.
  if (DataType == dtDate) ReplaceDecimalComma(copy);
  TLongBounds b = GetLongBounds(DataType);
  if (Validation.Kind == kValidLongRange) b = {Validation.LongLowest, Validation.LongHighest};
  int32_t value = 0;
  return ParseLongValue(DataType, copy.c_str(), b.lowest, b.highest, value);
}

int32_t TInputField::SetValueText(const char* text) {
  // Cleared on every call so it only ever holds the reason for the latest refusal.
  StoreRefusal.clear();
  const int32_t checked = CheckInput(text);
  if (checked != 0) return checked;
  dataviews::TDataSource* source = Source();
  if (!source) return -1;
  std::string copy = text ? text : "";
  // The comma is replaced again because CheckInput worked on its own copy.
  if (DataType == dtFloat || DataType == dtDate) ReplaceDecimalComma(copy);
  char message[kMaxText + 1];
  // Returns the source's answer, not CheckInput's.
  const int32_t stored = source->SetFieldText(FieldName.c_str(), copy.c_str(), message, kMaxText);
  // The engine says why it refused the value (a link to no record names the
  // record); the box shows it.
  if (stored == dataviews::kEngineRefusedValue) {
    char reason[kMaxText + 1] = {};
    ZetGetLastError(reason, kMaxText);
    StoreRefusal = reason;
  }
  return stored;
}

void TInputField::GetButtonRect(TRect& rect) const {
  // A field without a list has an empty button rectangle.
  if (ListKind == 0) {
    rect = TRect{};
    return;
  }
  DropButtonRect(rect);
}

void TInputField::DropButtonRect(TRect& rect) const {
  GetInnerBounds(rect);
  // The button sits at the right edge, three quarters as wide as the inner height; an inner height
  // of 20 gives a width of 15.
  rect.left = rect.right - (rect.bottom - rect.top) * 3 / 4;
}

void TInputField::GetFormula(char* buffer, int32_t size) const { StrLCopy(buffer, CurrentFormula().c_str(), size); }

void TInputField::GetPresetExpression(char* buffer, int32_t size) const {
  StrLCopy(buffer, CurrentPreset().c_str(), size);
}

void TInputField::SetPresetExpression(const char* text) {
  PresetExpression = text ? text : "";
  if (dataviews::TDataSource* source = Source()) source->SetFieldDefault(FieldName.c_str(), PresetExpression.c_str());
}

// Yields the source only when it knows the field by name; otherwise the Current* getters fall back
// to the stored settings.
dataviews::TDataSource* TInputField::SettingsSource() const {
  dataviews::TDataSource* source = Source();
  return source && source->GetFieldNo(FieldName.c_str()) > 0 ? source : nullptr;
}

std::string TInputField::CurrentFormula() const {
  dataviews::TDataSource* source = SettingsSource();
  if (!source) return Formula;
  char text[kMaxText + 1] = {};
  source->GetFieldFormula(FieldName.c_str(), text, kMaxText);
  return text;
}

std::string TInputField::CurrentPreset() const {
  dataviews::TDataSource* source = SettingsSource();
  if (!source) return PresetExpression;
  char text[kMaxText + 1] = {};
  source->GetFieldDefault(FieldName.c_str(), text, kMaxText);
  return text;
}

TFieldValidation TInputField::CurrentValidation() const {
  dataviews::TDataSource* source = SettingsSource();
  if (!source) return Validation;
  char text1[kMaxText + 1] = {}, text2[kMaxText + 1] = {};
  const int32_t kind = source->GetFieldValidation(FieldName.c_str(), text1, kMaxText, text2, kMaxText);
  // The engine's kind and texts are turned back into a validation by the same parser that handles
  // typed texts.
  return TFieldValidation::FromTexts(DataType, uint16_t(kind), text1, text2);
}

uint16_t TInputField::GetValidation(std::string& text1, std::string& text2) const {
  dataviews::TDataSource* source = SettingsSource();
  uint16_t kind = Validation.Kind;
  if (source) {
    char t1[kMaxText + 1] = {}, t2[kMaxText + 1] = {};
    kind = uint16_t(source->GetFieldValidation(FieldName.c_str(), t1, kMaxText, t2, kMaxText));
    text1 = t1;
    text2 = t2;
  } else {
    Validation.GetTexts(DataType, GetDecimals(), text1, text2);
  }
  // Float range texts are shown with comma decimals, so "0.5\r\n9.75" becomes "0,5\r\n9,75".
  if (DataType == dtFloat && (kind == kValidLongRange || kind == kValidRealRange))
    std::replace(text1.begin(), text1.end(), '.', ',');
  return kind;
}

int32_t TInputField::SetValidation(uint16_t kind, const char* text1, const char* text2) {
  // The stored copy is parsed from the texts, while the source receives the raw texts, cut to 255
  // characters and with commas replaced for a real range.
  Validation = TFieldValidation::FromTexts(DataType, kind, text1, text2);
  if (dataviews::TDataSource* source = Source()) {
    std::string copy = Cut(text1, kMaxText);
    if (Validation.Kind == kValidRealRange) ReplaceDecimalComma(copy);
    source->SetFieldValidation(FieldName.c_str(), Validation.Kind, copy.c_str(), text2 ? text2 : "");
  }
  return 0;
}

void TInputField::GetRangeTexts(char* lowest, char* highest, int32_t size) const {
  if (Validation.Kind == kValidLongRange) {
    FormatLongValue(DataType, Validation.LongLowest, lowest, size);
    FormatLongValue(DataType, Validation.LongHighest, highest, size);
  } else if (Validation.Kind == kValidRealRange) {
    // For float fields LineCount gives the number of decimals shown.
    FormatRealValue(Validation.RealLowest, LineCount, lowest, size);
    FormatRealValue(Validation.RealHighest, LineCount, highest, size);
  } else if (DataType == dtFloat) {
    FormatRealValue(kRealLowest, LineCount, lowest, size);
    FormatRealValue(kRealHighest, LineCount, highest, size);
  } else {
    const TLongBounds b = GetLongBounds(DataType);
    FormatLongValue(DataType, b.lowest, lowest, size);
    FormatLongValue(DataType, b.highest, highest, size);
  }
}

int32_t TInputField::GetMaxInputLength() const {
  const TMask* mask = GetMask();
  // A field outside a mask reports a maximum length of 0.
  return mask ? mask->GetFieldDisplayLength(FieldName.c_str()) : 0;
}

// --- TSelectionField ---

TSelectionField::TSelectionField(TMaskPage* owner, int16_t kind, const TRect& bounds, const ZetFieldSpec& field)
    : TInputField(owner, kind, bounds, field), Selections(SplitText(field.extra, ",")) {
  RecordCode = kCodeSelection;
  SetList(field.extra, ',', false);
  LineCount = 1;
}

TSelectionField::TSelectionField(const TSelectionField& other) = default;

TSelectionField::TSelectionField(TKxStream& stream, int16_t version) : TInputField(stream, version) {
  RecordCode = kCodeSelection;
  // Older records, or a stream that has already failed, carry no selection list.
  if (version < kSelectionsVersion || stream.Status != 0) return;
  const uint32_t count = ReadLong(stream);
  // The test allows at most one entry for every two bytes left, so with 10 bytes left a count of 6
  // is refused before any string is read.
  if (stream.Status != 0 || int64_t(count) * 2 > int64_t(stream.GetSize()) - stream.GetPos()) {
    RefuseRecord(stream);
    return;
  }
  // Reading stops at the first stream failure.
  for (uint32_t i = 0; i < count && stream.Status == 0; ++i) Selections.push_back(ReadText(stream));
}

char* TSelectionField::GetTypeName(char* buffer, int32_t size) const {
  return StrLCopy(buffer, GetFieldKindName(kCodeSelection), size);
}

void TSelectionField::SetKind(int16_t kind) {
  Kind = kind;
  // Every kind but the radio style resets LineCount to 1; a radio group keeps it as its column
  // count.
  if (kind != kRadioStyle) LineCount = 1;
}

void TSelectionField::Write(TKxStream& stream) const {
  // Calls WriteInputRecord rather than Write, then appends the selection list the stream
  // constructor reads back.
  WriteInputRecord(stream);
  WriteLong(stream, uint32_t(Selections.size()));
  for (const std::string& s : Selections) WriteText(stream, s);
}

void TSelectionField::AdjustBounds(TRect& bounds) {
  if (Kind != kRadioStyle) return TInputField::AdjustBounds(bounds);
  if (!GetMask()) return;
  // A radio group lays its selections out in LineCount columns (at least 1), rounding rows up, so
  // 7 choices in 3 columns give 3 rows; the bounds only ever grow.
  const int32_t columns = std::max<int32_t>(LineCount, 1);
  const int32_t count = GetSelectionCount();
  const int32_t rows = count / columns + (count % columns ? 1 : 0);
  bounds.bottom = std::max(bounds.bottom, bounds.top + LinesHeight(rows));
}

void TSelectionField::Draw(reports::TSgmlContext& context, int32_t x, int32_t y, TPoint& extent, bool fill,
                           uint8_t style, bool design) {
  // A radio group draws only the base element, without the input field's value text.
  if (Kind == kRadioStyle) return TMaskElement::Draw(context, x, y, extent, fill, style, design);
  TInputField::Draw(context, x, y, extent, fill, style, design);
}

void TSelectionField::Print(reports::TSgmlContext& context, TPrintParams& params) {
  if (StaticOutput) return TInputField::Print(context, params);
  const TRect rect = Offset(Bounds, params.Left, params.Top);
  // Selection controls pass noPosition, so without a record position the control is named by the
  // field name alone.
  const std::string name = ControlName(FieldName, RecordPosition(), true);
  const std::string items = Join(SplitText(ListText, kCrLf), ",", kMaxListItems);
  if (Kind == kRadioStyle)
    context.AddRadioGroup(rect, name.c_str(), FormatIndex, items.c_str(), GetSelectionIndex());
  else
    context.AddListBox(rect, name.c_str(), FormatIndex, items.c_str(), false, GetSelectionIndex(), false, true);
  EndControl(params, rect);
}

// Brings the displayed list and the stored selections into line with the engine's current choices,
// keeping each display entry paired with its selection by index.
void TSelectionField::AttachDataSource() {
  TInputField::AttachDataSource();
  dataviews::TDataSource* source = Source();
  if (!source) return;
  const int32_t number = source->GetFieldNo(FieldName.c_str());
  ZetFieldSpec field{};
  if (number < 1 || source->GetFieldSpec(number, &field) != 0) return;
  const std::vector<std::string> choices = SplitText(field.extra, ",");
  std::vector<std::string> lines = SplitText(ListText, kCrLf);
  // First the longer of the two lists loses entries from its front until both are equally long;
  // for example, 3 lines and 2 selections lose the first line.
  while (lines.size() != Selections.size()) {
    std::vector<std::string>& longer = lines.size() > Selections.size() ? lines : Selections;
    longer.erase(longer.begin());
  }
  // Walking backward keeps earlier indexes valid while pairs whose selection the engine no longer
  // offers are removed from both lists.
  for (size_t i = Selections.size(); i-- > 0;) {
    if (std::find(choices.begin(), choices.end(), Selections[i]) != choices.end()) continue;
    Selections.erase(Selections.begin() + std::ptrdiff_t(i));
    lines.erase(lines.begin() + std::ptrdiff_t(i));
  }
  // Choices new to the engine are appended and displayed under their own text.
  for (const std::string& choice : choices) {
    if (std::find(Selections.begin(), Selections.end(), choice) != Selections.end()) continue;
    Selections.push_back(choice);
    lines.push_back(choice);
  }
  // The rebuilt list is stored as a kind-2 list; SetList with ',' turns the joined text back into
  // CRLF entries.
  SetList(Join(lines, ",", std::string::npos).c_str(), ',', false);
}

int32_t TSelectionField::GetValueText(char* buffer, int32_t size) const {
  if (size > 0) buffer[0] = 0;
  const int32_t index = GetSelectionIndex();
  // Without a matching selection the text is empty, with 0 when there is a source and -1 without
  // one.
  if (index < 0) return Source() ? 0 : -1;
  // Shows the display entry at the index of the stored selection, so the text shown can differ
  // from the value stored.
  GetListEntry(index, buffer, size);
  return 0;
}

int32_t TSelectionField::SetValueText(const char* text) {
  const int32_t index = FindListEntry(text);
  // A display text maps back to the stored selection at the same index; text that matches no entry
  // is stored as typed.
  if (index >= 0 && index < GetSelectionCount()) return TInputField::SetValueText(Selections[size_t(index)].c_str());
  return TInputField::SetValueText(text);
}

const std::string& TSelectionField::GetSelection(int32_t index) const {
  // An index out of range yields a static empty string, so the reference stays valid.
  static const std::string none;
  return index >= 0 && index < GetSelectionCount() ? Selections[size_t(index)] : none;
}

int32_t TSelectionField::GetSelectionIndex() const {
  char value[kMaxSelectionValue + 1];
  // Reads the stored value through TMaskField, bypassing the display mapping and the float
  // formatting of the overrides.
  if (TMaskField::GetValueText(value, kMaxSelectionValue) < 0) return -1;
  const auto it = std::find(Selections.begin(), Selections.end(), std::string(value));
  return it == Selections.end() ? -1 : int32_t(it - Selections.begin());
}

}  // namespace forms
