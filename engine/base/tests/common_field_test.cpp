/*
 * Checks the conversions between doubles and the six-byte reals of version-1 records, and the
 * routines that read and write one field of a raw record. GetFieldValue and PutFieldValue move raw
 * bytes, GetFieldAsNumber and ViewField widen a field to a number, text or block, and
 * PutFieldFromValue narrows such a value back into the field. Each field is described by a
 * FieldPlace holding a type byte, a size code, a stored flag and an offset into the record.
 * GetFieldAsNumber leaves LastFieldNullable and LastValueIsNull in Common, and PutFieldFromValue
 * reads LastValueIsNull, so the tests set that flag before each put.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/base/datum.h"
#include "engine/testsupport/engine_fixture.h"

namespace {

using CommonFieldTest = zettest::EngineTest;
using Real6 = std::array<uint8_t, Common::kReal6Size>;
using Common::FieldPlace;
using Common::FieldValue;

// Wraps DoubleToReal6 so that results compare as whole arrays with EXPECT_EQ.
Real6 ToReal6(double v) {
  Real6 r{};
  Common::DoubleToReal6(v, r.data());
  return r;
}

TEST_F(CommonFieldTest, SixByteRealsConvertExactlyBothWays) {
  // The largest six-byte real has a 39-bit fraction with every bit set, (2 - 2^-39) * 2^126, about
  // 1.7e38; the smallest is 2^-128, stored with exponent byte 0x01.
  const double largest = std::ldexp(2.0 - std::ldexp(1.0, -39), 126);
  const double smallest = std::ldexp(1.0, -128);
  struct Case {
    double value;  // a value a 6-byte real holds exactly
    Real6 bytes;
  };
  // The table fixes the layout: 1.0 and 0.5 differ by one in the first byte, so that byte holds
  // the exponent, and 1.0 and -1.0 differ only in the top bit of the last byte, so that bit holds
  // the sign.
  const Case cases[] = {
      {0.0, {0, 0, 0, 0, 0, 0}},
      {1.0, {0x81, 0, 0, 0, 0, 0}},
      {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
      {0.5, {0x80, 0, 0, 0, 0, 0}},
      {1e10, {0xA2, 0x00, 0x00, 0xF9, 0x02, 0x15}},
      {std::ldexp(0x1.edd2f1a9fcp0, 6), {0x87, 0xFE, 0xD4, 0x78, 0xE9, 0x76}},  // 123.456 rounded
      {smallest, {0x01, 0, 0, 0, 0, 0}},
      {largest, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {-largest, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToReal6(c.value), c.bytes) << c.value;
    // Each value goes both ways, so on these values the two conversions must be exact inverses.
    EXPECT_EQ(Common::Real6ToDouble(c.bytes.data()), c.value) << c.value;
  }
  // 123.456 itself goes to its nearest 6-byte real.
  EXPECT_EQ(ToReal6(123.456), cases[5].bytes);

  // Rounding to 39 bits: ties to even, carries into the exponent.
  EXPECT_EQ(ToReal6(1.0 + std::ldexp(1.0, -40)), ToReal6(1.0));
  // The spacing at 1.0 is 2^-39, so 1 + 2^-40 is a tie that goes down to the even 1.0, and 1 +
  // 3*2^-40 lies halfway between 1 + 2^-39 (odd) and 1 + 2^-38 (even) and goes up to the even one.
  EXPECT_EQ(ToReal6(1.0 + 3 * std::ldexp(1.0, -40)), ToReal6(1.0 + std::ldexp(1.0, -38)));
  // 2 - 2^-41 lies a quarter step below 2 and rounds up; the carry runs out of the fraction and
  // raises the exponent, giving the bytes of 2.0.
  EXPECT_EQ(ToReal6(2.0 - std::ldexp(1.0, -41)), ToReal6(2.0));

  // Outside the range: the largest magnitude, or zero.
  EXPECT_EQ(ToReal6(1e300), cases[7].bytes);
  // Infinity clamps to the largest magnitude like a finite overflow and keeps its sign, while NaN
  // and values below 2^-128 become the all-zero bytes of 0.0.
  EXPECT_EQ(ToReal6(-std::numeric_limits<double>::infinity()), cases[8].bytes);
  EXPECT_EQ(ToReal6(1e-300), cases[0].bytes);
  EXPECT_EQ(ToReal6(std::numeric_limits<double>::quiet_NaN()), cases[0].bytes);

  std::mt19937 rng(6);
  for (int i = 0; i < 10000; ++i) {
    Real6 r;
    for (auto& b : r) b = uint8_t(rng());
    // A first byte of 0 lies below the smallest exponent in the table, where 0.0 sits as all
    // zeros, so such bytes need not come back unchanged; every other pattern must survive the trip
    // through double.
    if (r[0] == 0) r[0] = 1;
    ASSERT_EQ(ToReal6(Common::Real6ToDouble(r.data())), r);
  }
}

// A version-1 record: an S field, a nullable I, a 6-byte F, a nullable
// 6-byte F, an L with bit 7 set (links carry no null flag) and a field that
// takes no record bytes.
const FieldPlace kText{Common::kTypeString, 10, true, 0};
// Size codes are one less than the bytes taken: the string at 0 takes 11 (length byte plus 10),
// this integer takes 3 with its flag at 13, the real at 14 takes 6, the nullable real at 20 takes
// 7 with its flag at 26, and the link at 27 takes 4, chaining the offsets up to 32.
const FieldPlace kNullableInt{Common::kTypeInteger | Common::kNullFlagBit, 2, true, 11};
const FieldPlace kReal{Common::kTypeReal, 5, true, 14};
const FieldPlace kNullableReal{Common::kTypeReal | Common::kNullFlagBit, 6, true, 20};
const FieldPlace kLink{Common::kTypeLink | Common::kNullFlagBit, 3, true, 27};
// False marks a field with no bytes in the record, so offset 31 must never be touched.
const FieldPlace kUnstored{Common::kTypeInteger, 1, false, 31};
constexpr size_t kRecordSize = 32;
constexpr int kVersion1 = 1;
constexpr int kVersion2 = 2;

TEST_F(CommonFieldTest, Version1FieldsConvertTextsAndRealsAndKeepNullFlags) {
  // Filled with 0xEE so that any byte a put writes outside its field shows up.
  std::vector<uint8_t> record(kRecordSize, 0xEE);
  bool isNull = false;

  const uint8_t ansi[11] = {5, 'G', 'r', 0xF6, 0xDF, 'e'};  // "Gr\xF6\xDFe"
  Common::PutFieldValue(record.data(), kText, kVersion1, ansi, false);
  const uint8_t oem[] = {5, 'G', 'r', 0x94, 0xE1, 'e'};
  // Version-1 text is stored in another character set: the two bytes above 127 are rewritten on
  // the way in and restored on the way out, while the length byte and the ASCII letters stay as
  // they are.
  EXPECT_EQ(0, std::memcmp(record.data(), oem, sizeof oem));
  uint8_t text[11] = {};
  Common::GetFieldValue(record.data(), kText, kVersion1, text, isNull);
  EXPECT_EQ(0, std::memcmp(text, ansi, sizeof ansi));
  EXPECT_FALSE(isNull);

  uint8_t real[8];
  // Callers pass reals as eight-byte doubles; the version-1 field keeps six bytes, so -0.5 lands
  // as exponent 0x80 at 14 and the sign bit at 19.
  bytes::PutF64(real, -0.5);
  Common::PutFieldValue(record.data(), kReal, kVersion1, real, false);
  EXPECT_EQ(record[14], 0x80);
  EXPECT_EQ(record[19], 0x80);
  EXPECT_EQ(record[20], 0xEE) << "the next field stays untouched";
  uint8_t back[8] = {};
  Common::GetFieldValue(record.data(), kReal, kVersion1, back, isNull);
  EXPECT_EQ(bytes::GetF64(back), -0.5);

  bytes::PutF64(real, 1e10);
  // A put marked null still stores the number and sets the flag byte at the field's end to 0,
  // which means null.
  Common::PutFieldValue(record.data(), kNullableReal, kVersion1, real, true);
  EXPECT_EQ(record[26], 0);
  Common::GetFieldValue(record.data(), kNullableReal, kVersion1, back, isNull);
  EXPECT_TRUE(isNull);
  EXPECT_EQ(bytes::GetF64(back), 1e10);
  EXPECT_EQ(record[27], 0xEE);

  const uint8_t seven[] = {7, 0};
  Common::PutFieldValue(record.data(), kNullableInt, kVersion1, seven, false);
  // Flag byte 1 means a value is present; the null put right after turns it back to 0.
  EXPECT_EQ(record[13], 1);
  Common::PutFieldValue(record.data(), kNullableInt, kVersion1, seven, true);
  EXPECT_EQ(record[13], 0);

  const uint8_t link[] = {1, 2, 3, 4};
  // Although the put says null, the link fills all four of its bytes and the get reports no null,
  // because links have no flag byte.
  Common::PutFieldValue(record.data(), kLink, kVersion1, link, true);
  EXPECT_EQ(0, std::memcmp(record.data() + 27, link, 4));
  Common::GetFieldValue(record.data(), kLink, kVersion1, back, isNull);
  EXPECT_FALSE(isNull);

  const std::vector<uint8_t> before = record;
  // Neither the put nor the get on the unstored field touches the record or the output buffer.
  Common::PutFieldValue(record.data(), kUnstored, kVersion1, seven, false);
  EXPECT_EQ(record, before);
  uint8_t untouched[2] = {0x11, 0x22};
  Common::GetFieldValue(record.data(), kUnstored, kVersion1, untouched, isNull);
  EXPECT_EQ(untouched[0], 0x11);
}

TEST_F(CommonFieldTest, ADamagedLengthByteStaysInsideItsField) {
  std::vector<uint8_t> record(kRecordSize, 'x');
  // A length byte of 200 in a ten-character field must be clamped to the field's 10 characters, so
  // the read never runs into later fields.
  record[0] = 200;
  FieldValue value;
  EXPECT_EQ(Common::GetFieldAsNumber(record.data(), kText, kVersion1, value), Common::kClassText);
  EXPECT_EQ(value.text.size(), 10u);
}

// One widening case: type byte and size code, the stored bytes, the class GetFieldAsNumber must
// return, and the number, text and block expected back.
struct NumberCase {
  uint8_t typeByte;
  uint8_t sizeCode;
  std::vector<uint8_t> stored;
  int kind;
  double number;
  const char* text;
  uint32_t block;
};

TEST_F(CommonFieldTest, GetFieldAsNumberWidensEveryType) {
  const int32_t jan1st2000 = DATUM::PackDate(2000, 1, 1);
  uint8_t date[4];
  bytes::PutI32(date, jan1st2000);
  uint8_t f25[8];
  bytes::PutF64(f25, 2.5);
  // Integers and links read as signed (0xFFFB gives -5, 0xFFFFFFF9 gives -7), bytes, bools and
  // choices as unsigned, a char of 0 as empty text, and a string by its length byte, ignoring the
  // bytes after it.
  const NumberCase cases[] = {
      {Common::kTypeChar, 0, {'x'}, 1, 0, "x", 0},
      {Common::kTypeChar, 0, {0}, 1, 0, "", 0},
      {Common::kTypeString, 5, {3, 'a', 'b', 'c', 0, 0}, 1, 0, "abc", 0},
      {Common::kTypeInteger, 1, {0xFB, 0xFF}, 3, -5, "", 0},
      {Common::kTypeTime, 1, {0xA0, 0x05}, 3, 1440, "", 0},
      {Common::kTypeByte, 0, {200}, 3, 200, "", 0},
      {Common::kTypeBool, 0, {1}, 3, 1, "", 0},
      {Common::kTypeChoice, 0, {3}, 3, 3, "", 0},
      {Common::kTypeAutoNumber, 3, {0x70, 0x11, 0x01, 0}, 3, 70000, "", 0},
      {Common::kTypeLink, 3, {0xF9, 0xFF, 0xFF, 0xFF}, 3, -7, "", 0},
      {Common::kTypeDate, 3, {date, date + 4}, 3, 730486, "", 0},
      {Common::kTypeDate, 3, {0, 0, 0, 0}, 3, 0, "", 0},
      {Common::kTypeReal, 7, {f25, f25 + 8}, 3, 2.5, "", 0},
      {Common::kTypeMemo, 1, {0x01, 0x02}, 7, 0, "", 0x0201},
      {Common::kTypeMemo, 3, {4, 3, 2, 1}, 7, 0, "", 0x01020304},
      {Common::kTypeBlob, 3, {9, 0, 0, 0}, 11, 0, "", 9},
  };
  for (const NumberCase& c : cases) {
    // The field sits at offset 2 behind two 0xEE bytes, so a read from the wrong offset would pick
    // those up.
    const FieldPlace field{c.typeByte, c.sizeCode, true, 2};
    std::vector<uint8_t> record(2, 0xEE);
    record.insert(record.end(), c.stored.begin(), c.stored.end());
    FieldValue value;
    // Preset to 12345: the cases expecting 0 show that non-block types clear it, and the memo and
    // blob cases show the block read low byte first, two bytes for size code 1 and four for size
    // code 3.
    value.block = 12345;
    EXPECT_EQ(Common::GetFieldAsNumber(record.data(), field, kVersion2, value), c.kind) << int(c.typeByte);
    EXPECT_EQ(value.number, c.number) << int(c.typeByte);
    EXPECT_EQ(value.text.str(), c.text) << int(c.typeByte);
    EXPECT_EQ(value.block, c.block) << int(c.typeByte);
    // The reading without copies gives the same.
    Common::FieldView view;
    // ViewField must agree with GetFieldAsNumber on class, number, text and block in every case.
    EXPECT_EQ(Common::ViewField(record.data(), field, kVersion2, view), c.kind) << int(c.typeByte);
    EXPECT_EQ(view.number, c.number) << int(c.typeByte);
    EXPECT_EQ(std::string(view.text), c.text) << int(c.typeByte);
    EXPECT_EQ(view.scratch.block, c.block) << int(c.typeByte);
  }
  // A field narrower than what its type reads (a damaged or odd
  // descriptor) at the end of its record is read as if zeros followed it:
  // never from the bytes behind it, both ways.
  const NumberCase narrow[] = {
      {Common::kTypeReal, 3, {0, 0, 0, 0}, 3, 0, "", 0},
      {Common::kTypeInteger, 0, {5}, 3, 5, "", 0},
      {Common::kTypeLink, 1, {7, 0}, 3, 7, "", 0},
      {Common::kTypeDate, 1, {0, 0}, 3, 0, "", 0},
  };
  for (const NumberCase& c : narrow) {
    const FieldPlace field{c.typeByte, c.sizeCode, true, 0};
    // The vector holds only the field's bytes, so reading the width the type normally takes would
    // run past its end; the expected numbers are what zero padding gives.
    const std::vector<uint8_t> record = c.stored;  // exactly the field's bytes
    FieldValue value;
    EXPECT_EQ(Common::GetFieldAsNumber(record.data(), field, kVersion2, value), c.kind) << int(c.typeByte);
    EXPECT_EQ(value.number, c.number) << int(c.typeByte);
    Common::FieldView view;
    EXPECT_EQ(Common::ViewField(record.data(), field, kVersion2, view), c.kind) << int(c.typeByte);
    EXPECT_EQ(view.number, c.number) << int(c.typeByte);
  }
  // A relation field has no stored bytes, so it is widened without reading the record and a null
  // pointer is allowed; the preset 9 shows the number is reset to 0.
  const FieldPlace relation{Common::kTypeRelation, 0, false, 0};
  FieldValue value;
  value.number = 9;
  EXPECT_EQ(Common::GetFieldAsNumber(nullptr, relation, kVersion2, value), Common::kClassNumber);
  EXPECT_EQ(value.number, 0);
}

TEST_F(CommonFieldTest, PutFieldFromValueNarrowsToTheFieldWidth) {
  struct Case {
    uint8_t typeByte;
    uint8_t sizeCode;
    FieldValue value;
    std::vector<uint8_t> stored;  // 0xAA: the field kept its bytes
    // The expected return of PutFieldFromValue: false means the value was refused and the field
    // left as it was.
    bool taken = true;
  };
  const int32_t packed = DATUM::PackDate(2000, 1, 1);
  uint8_t date[4];
  bytes::PutI32(date, packed);
  uint8_t f25[8];
  bytes::PutF64(f25, 2.5);
  const std::vector<uint8_t> kept2 = {0xAA, 0xAA}, kept4 = {0xAA, 0xAA, 0xAA, 0xAA};
  // Integers round half away from zero (-3.5 to -4) and are refused rather than wrapped when the
  // result leaves the field's width; a one-byte integer takes 0 to 255. Bools take 0 or 1, choices
  // up to 15, times 0 to 1440, dates only numbers a packed date has (0 included). Strings are cut
  // to their size code, memo and blob keep the block's low bytes whatever the number, and an auto
  // number is accepted but not written.
  const Case cases[] = {
      {Common::kTypeInteger, 1, {-3.5, "", 0}, {0xFC, 0xFF}},
      {Common::kTypeInteger, 1, {32767.4, "", 0}, {0xFF, 0x7F}},
      {Common::kTypeInteger, 1, {-32768, "", 0}, {0x00, 0x80}},
      {Common::kTypeInteger, 1, {70000.4, "", 0}, kept2, false},  // never wrapped
      {Common::kTypeInteger, 1, {32767.5, "", 0}, kept2, false},  // rounds to 32768
      {Common::kTypeInteger, 1, {std::nan(""), "", 0}, kept2, false},
      {Common::kTypeInteger, 0, {255, "", 0}, {0xFF}},           // narrower than its type
      {Common::kTypeInteger, 0, {-1, "", 0}, {0xAA}, false},
      {Common::kTypeByte, 0, {255, "", 0}, {0xFF}},
      {Common::kTypeByte, 0, {300, "", 0}, {0xAA}, false},
      {Common::kTypeByte, 0, {-1, "", 0}, {0xAA}, false},
      {Common::kTypeBool, 0, {1, "", 0}, {1}},
      {Common::kTypeBool, 0, {2, "", 0}, {0xAA}, false},
      {Common::kTypeChoice, 0, {15, "", 0}, {15}},
      {Common::kTypeChoice, 0, {16, "", 0}, {0xAA}, false},
      {Common::kTypeTime, 1, {1440, "", 0}, {0xA0, 0x05}},
      {Common::kTypeTime, 1, {1441, "", 0}, kept2, false},
      {Common::kTypeTime, 1, {-1, "", 0}, kept2, false},
      {Common::kTypeDate, 3, {730486, "", 0}, {date, date + 4}},
      {Common::kTypeDate, 3, {0, "", 0}, {0, 0, 0, 0}},
      {Common::kTypeDate, 3, {-730486, "", 0}, kept4, false},   // no date has it
      {Common::kTypeDate, 3, {2e9, "", 0}, kept4, false},       // beyond the packed years
      {Common::kTypeLink, 3, {-2147483648.0, "", 0}, {0, 0, 0, 0x80}},
      {Common::kTypeLink, 3, {5e9, "", 0}, kept4, false},       // never clamped
      {Common::kTypeString, 5, {0, "abcdefgh", 0}, {5, 'a', 'b', 'c', 'd', 'e'}},
      {Common::kTypeString, 5, {0, "ab", 0}, {2, 'a', 'b', 0, 0, 0}},
      {Common::kTypeChar, 0, {0, "", 0}, {0}},
      {Common::kTypeChar, 0, {0, "xy", 0}, {'x'}},
      {Common::kTypeReal, 7, {2.5, "", 0}, {f25, f25 + 8}},
      {Common::kTypeMemo, 1, {0, "", 0x12345}, {0x45, 0x23}},
      {Common::kTypeBlob, 3, {7, "", 0x12345}, {0x45, 0x23, 0x01, 0}},
      {Common::kTypeAutoNumber, 3, {17, "", 0}, kept4},  // never written
  };
  for (const Case& c : cases) {
    const FieldPlace field{c.typeByte, c.sizeCode, true, 1};
    // The field sits at offset 1 between two 0xAA guard bytes, which must survive every put.
    std::vector<uint8_t> record(c.stored.size() + 2, 0xAA);
    // The put takes its null state from LastValueIsNull, so it is cleared before each case.
    Common::LastValueIsNull = false;
    EXPECT_EQ(Common::PutFieldFromValue(record.data(), field, kVersion2, c.value), c.taken)
        << int(c.typeByte) << " " << c.value.number;
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 1, record.end() - 1), c.stored)
        << int(c.typeByte) << " " << c.value.number;
    EXPECT_EQ(record.front(), 0xAA);
    EXPECT_EQ(record.back(), 0xAA);
  }
  // A null value is stored whatever its number.
  const FieldPlace nullable{Common::kTypeInteger | Common::kNullFlagBit, 2, true, 0};
  std::vector<uint8_t> record(3, 0xAA);
  Common::LastValueIsNull = true;
  FieldValue big;
  big.number = 70000;
  // With LastValueIsNull set the range check is skipped: 70000, too big for two bytes, is
  // accepted, and both number bytes and the flag byte become 0.
  EXPECT_TRUE(Common::PutFieldFromValue(record.data(), nullable, kVersion2, big));
  EXPECT_EQ(record, (std::vector<uint8_t>{0, 0, 0}));
  Common::LastValueIsNull = false;
  // The 6-byte real of a version-1 file ends near 1.7e38.
  const FieldPlace real6{Common::kTypeReal, 5, true, 0};
  std::vector<uint8_t> six(6, 0xAA);
  big.number = 1e39;
  // Unlike DoubleToReal6, which clamps 1e300 to the largest real, the put refuses a value past
  // about 1.7e38 and leaves all six bytes alone.
  EXPECT_FALSE(Common::PutFieldFromValue(six.data(), real6, 1, big));
  EXPECT_EQ(six, std::vector<uint8_t>(6, 0xAA));
  big.number = -1.7e38;
  EXPECT_TRUE(Common::PutFieldFromValue(six.data(), real6, 1, big));
  // Near 1.7e38 the exponent is 2^126 and the spacing 2^87, about 1.5e26, so the nearest six-byte
  // real lies well within 1e27.
  EXPECT_NEAR(Common::Real6ToDouble(six.data()), -1.7e38, 1e27);
}

// GetFieldAsNumber leaves the null state behind and PutFieldFromValue takes
// it over, so a copy through the pair keeps a null value null.
TEST_F(CommonFieldTest, NullStateTravelsFromGetToPut) {
  const FieldPlace nullable{Common::kTypeInteger | Common::kNullFlagBit, 2, true, 0};
  const FieldPlace plain{Common::kTypeInteger, 1, true, 0};
  // Flag byte 0 at index 2 makes the source read as null; the target starts with flag 1 so the put
  // must clear it.
  uint8_t source[3] = {5, 0, 0};
  uint8_t target[3] = {0, 0, 1};
  FieldValue value;
  Common::GetFieldAsNumber(source, nullable, kVersion2, value);
  EXPECT_TRUE(Common::LastFieldNullable);
  EXPECT_TRUE(Common::LastValueIsNull);
  Common::PutFieldFromValue(target, nullable, kVersion2, value);
  EXPECT_EQ(target[0], 5);
  EXPECT_EQ(target[2], 0);

  source[2] = 1;
  Common::GetFieldAsNumber(source, nullable, kVersion2, value);
  EXPECT_FALSE(Common::LastValueIsNull);
  Common::PutFieldFromValue(target, nullable, kVersion2, value);
  EXPECT_EQ(target[2], 1);

  // Reading a field without the flag bit resets both shared flags, so a stale null cannot reach a
  // later put.
  Common::GetFieldAsNumber(source, plain, kVersion2, value);
  EXPECT_FALSE(Common::LastFieldNullable);
  EXPECT_FALSE(Common::LastValueIsNull);

  // Only some types honour kNullFlagBit: time does, while string and link report no flag even with
  // the bit set.
  EXPECT_TRUE(Common::HasNullFlag(Common::kTypeTime | Common::kNullFlagBit));
  EXPECT_FALSE(Common::HasNullFlag(Common::kTypeString | Common::kNullFlagBit));
  EXPECT_FALSE(Common::HasNullFlag(Common::kTypeLink | Common::kNullFlagBit));
  EXPECT_TRUE(Common::IsUserField("R", false, Common::kTypeRelation));
  EXPECT_FALSE(Common::IsUserField("X", false, Common::kTypeInteger));
  EXPECT_FALSE(Common::IsUserField("", true, Common::kTypeInteger));
}

}  // namespace
