// Field values as text: the text form of each field type and the parser
// that turns a text back into record bytes.
//
//   | type | text form                        | parsing                     |
//   |------|----------------------------------|-----------------------------|
//   | C    | the one character                | the first character; "" 0   |
//   | S    | the text                         | cut to the size code        |
//   | I B  | decimal                          | number, rounded             |
//   | N L  | decimal                          | number, rounded             |
//   | F    | fixed point with the decimals    | number                      |
//   | J    | "Ja" / "Nein"                    | "N..." 0, else 1; "" refused|
//   | D    | the date in the date format      | date text; bad: kTextBadDate|
//   | M P  | "Memo" / "Bild" when not 0       | refused, record kept        |
//   | A    | the choice in name form          | choice number or name; a    |
//   |      |                                  | name of no choice refused   |
//   | R    | empty                            | refused, record kept        |
//   | Z    | hh:mm; empty when null           | hh:mm up to 24:00 from the  |
//   |      |                                  | first 5 characters, unless  |
//   |      |                                  | a digit follows; bad:       |
//   |      |                                  | refused                     |
//
// A number that does not parse, an empty one included, answers the position
// (1-based, in the given text) of the first character that does not fit. A
// number the field cannot hold (above 32767 for I, beyond the 32-bit range
// for N and L, negative or above 255 for B; the ranges of
// Common::NumberToField) is never wrapped or clamped: it answers
// kTextOutOfRange. A nullable field given an empty or blank text is stored
// as null and answers 0, whatever its type.
//
// Every answer other than 0 is a refusal, and a refusal changes nothing: the
// record keeps the field's earlier value byte for byte (a date or a time
// that is none, an empty yes/no, a name of no choice, a number out of range
// or no number at all), so that a caller that goes on and writes the record
// writes what the field held, never an emptied field.
//
// The answers that are no position (refused, bad date, out of range) are
// negative, so that no caller mistakes one for a bad character at a place
// of the text, nor one for another: the position 44 of a long text, a date
// that is none and a number too large each have their own answer. An empty
// text is no choice (0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/shortstr.h"
#include "engine/storage/zettable.h"

namespace ZetTable {

// Result codes of SetFieldText besides 0 and positions (all below 0): a text
// the field's type takes not (an empty yes/no, a time that is none, a name
// of no choice, any text for M, P and R fields, an unknown field), a date
// that is none, and a number outside what the field holds.
inline constexpr int kTextRefused = -1;
inline constexpr int kTextBadDate = -2;
inline constexpr int kTextOutOfRange = -3;
// The engine error for a SetFieldText answer other than 0: 44 ("Typen stimmen
// nicht überein: %s") for a text the type takes not and a bad date, 81
// ("Bereichsüberlauf") for a number out of range, badNumber (the caller's
// error for a text that is no number) for a position.
uint16_t FieldTextError(int answer, uint16_t badNumber);
// Decimals written for F fields whose decimals nibble is 1 (trailing zeros
// are then removed).
inline constexpr int kFloatingDecimals = 9;
// Characters of a number text that are converted.
inline constexpr size_t kMaxNumberText = 15;
// Most blanks that stand for a null value.
inline constexpr size_t kMaxNullText = 15;

// Modes of GetRecordField and what out points to.
inline constexpr int kFieldAsInteger = 1;  // int32_t
inline constexpr int kFieldAsReal = 2;     // double
inline constexpr int kFieldAsCText = 3;    // char[outSize], zero-terminated
inline constexpr int kFieldAsShortStr = 4; // ShortStr

// The text form of field n of record (a buffer of the table's record
// length). A null value gives blanks (at most 15) for the text's characters.
// With wholeYear a date keeps its four-digit year in the two-digit formats
// (texts that are read back, such as exports).
ShortStr FieldText(const TZetTable& table, uint16_t n, const uint8_t* record, bool wholeYear = false);
// The same text written into text (the readers of many fields keep one).
void FieldTextInto(const TZetTable& table, uint16_t n, const uint8_t* record, ShortStr& text, bool wholeYear = false);
// The same text always through the field's value as Common::GetFieldValue
// gives it, without FieldText's shortcut for the text fields of current
// files; for checking that the two agree.
ShortStr DecodedFieldText(const TZetTable& table, uint16_t n, const uint8_t* record, bool wholeYear = false);
void GetFieldText(int handle, uint16_t n, const uint8_t* record, ShortStr& text);
// Parses text into field n of record. Answers 0 when accepted, else the
// position (from 1) of a bad character in a number, or one of the negative
// codes above.
int SetFieldText(int handle, uint16_t n, uint8_t* record, std::string_view text);
int SetFieldText(const TZetTable& table, uint16_t n, uint8_t* record, std::string_view text);
// Whether SetFieldText would store the whole of a text in field n: kTooLong
// for a text (trailing blanks aside) longer than a C or S field holds;
// kOutOfRange for a number that the field's type cannot hold (the ranges of
// Common::NumberToField) or whose digits beyond the 15 converted characters
// count (in the whole number, or in the decimals an F
// field shows). Empty texts and texts that are no number fit: SetFieldText
// answers for them. Readers of outside files refuse a text that does not
// fit rather than store another value than the one given.
enum class TextFit { kFits, kTooLong, kOutOfRange };
// The types whose text form is a number (I F B N L): SetFieldText parses
// their texts, and answers kTextOutOfRange for them only for a number the
// field cannot hold.
inline bool IsNumberType(uint8_t type) {
  return type == Common::kTypeInteger || type == Common::kTypeReal || type == Common::kTypeByte ||
         type == Common::kTypeAutoNumber || type == Common::kTypeLink;
}
TextFit FieldTextFits(const TZetTable& table, uint16_t n, std::string_view text);
// Field n of record (nullptr: the table's record buffer) in one of the four
// modes; modes 1 and 2 answer false for S and R fields.
bool GetRecordField(const TZetTable& table, const uint8_t* record, uint16_t n, int mode, void* out,
                    size_t outSize = 0);

}  // namespace ZetTable
