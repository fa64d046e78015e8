// Plain assignment lists against the interpreter: the same lists over the
// same random records of two equal tables, one applying each record through
// the plain path, the other through the interpreter alone, must answer the
// same, count the same cut texts, leave the same null state and write the
// same records.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/common.h"
#include "engine/language/compiler.h"
#include "engine/language/formulas.h"
#include "engine/language/interp.h"
#include "engine/language/plainassign.h"
#include "engine/storage/tests/editing_test_util.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zet06_create.h"
#include "engine/testsupport/engine_fixture.h"

namespace {

using ZetTable::TZetTable;
using Def = zettable_test::FieldDef;
constexpr uint8_t kNull = Common::kNullFlagBit;

// Every type a plain list takes, a field with a null flag of most, a
// formula field and a memo-less link field the plain path leaves alone.
std::vector<Def> Fields(uint16_t version) {
  const uint8_t real = version == 1 ? 5 : 7;
  return {{"S", Common::kTypeString, 8, 8},        {"C", Common::kTypeChar, 0, 1},
          {"I", Common::kTypeInteger, 1, 6},       {"IX", Common::kTypeInteger, 2, 6, kNull},
          {"F", Common::kTypeReal, real, 2},       {"FN", Common::kTypeReal, uint8_t(real + 1), 2, kNull},
          {"B", Common::kTypeByte, 0, 3},          {"BN", Common::kTypeByte, 1, 3, kNull},
          {"J", Common::kTypeBool, 0, 1},          {"D", Common::kTypeDate, 3, 10},
          {"DN", Common::kTypeDate, 4, 10, kNull}, {"A", Common::kTypeChoice, 0, 5},
          {"Z", Common::kTypeTime, 1, 5},          {"ZN", Common::kTypeTime, 2, 5, kNull},
          {"N", Common::kTypeAutoNumber, 3, 1},    {"L", Common::kTypeLink, 3, 6},
          {"G", Common::kTypeReal, real, 2, ZetTable::kTypeHasFormula}};
}

int CreateTable(const std::string& path, uint16_t version) {
  auto t = zettable_test::MakeTable(version, Fields(version));
  t->formulas.push_back({17, ShortStr("F * 2"), {}});
  if (Zet06::CreateTable(*t, path, Common::ScrambleString(""), false, 0, 0) != 0) return 0;
  const int slot = ZetTable::OpenCount() + 1;
  return Zet01::OpenTable(slot, ZetTable::kRightsMask, path, 0, 0, "") == 0 ? slot : 0;
}

// A record of random bytes within what the file may hold: texts of mixed
// case with umlauts and "ß" up to their fields' widths (or empty), any
// number bytes (extremes, reals that are no number, dates no calendar
// has), null flags mostly set; the automatic number is number.
std::vector<uint8_t> RandomRecord(const TZetTable& t, uint32_t number, std::mt19937& rng) {
  static const char kLetters[] = "aAzZmM \xE4\xC4\xF6\xD6\xFC\xDC\xDF";
  std::vector<uint8_t> record(t.recordLength);
  for (uint8_t& b : record) b = uint8_t(rng());
  for (uint16_t n = 1; n <= t.fieldCount; ++n) {
    uint8_t* value = record.data() + t.FieldOffset(n);
    const Common::FieldPlace place = t.Place(n);
    switch (place.type()) {
      case Common::kTypeString: {
        const uint8_t length = uint8_t(rng() % (place.sizeCode + 1));
        value[0] = length;
        for (uint8_t i = 1; i <= length; ++i) value[i] = uint8_t(kLetters[rng() % (sizeof kLetters - 1)]);
        break;
      }
      case Common::kTypeChar: value[0] = rng() % 4 == 0 ? 0 : uint8_t(kLetters[rng() % (sizeof kLetters - 1)]); break;
      case Common::kTypeChoice: value[0] = uint8_t(rng() % (Common::kMaxChoiceNumber + 1)); break;
      case Common::kTypeLink: bytes::PutI32(value, int32_t(rng() % 1000)); break;
      case Common::kTypeAutoNumber: bytes::PutI32(value, int32_t(number)); break;
      case Common::kTypeInteger:
        if (rng() % 3 == 0) bytes::PutI16(value, rng() % 2 ? int16_t(32767) : int16_t(-32768));
        break;
      default: break;
    }
    if (Common::HasNullFlag(place.typeByte)) value[place.sizeCode] = rng() % 4 == 0 ? 0 : 1;
  }
  return record;
}

// The lists: each plain form on each type, with constants at the types'
// edges and roundings (ties), texts cut by their fields, lists of several
// items (one of which may have to take the interpreter), the errors of
// wrong types and formula targets, and forms that are not plain.
std::vector<std::pair<std::string, bool>> Lists() {
  std::vector<std::pair<std::string, bool>> lists;
  const char* const numbers[] = {"I", "IX", "F", "FN", "B", "BN", "J", "D", "DN", "A", "Z", "ZN", "N"};
  const char* const constants[] = {"0", "1", "7", "255", "256", "1000", "1440", "32767", "65535", "70000", "0.5",
                                   "2.5", "123.456", "1000000000000000", "999999999999999999999"};
  for (const char* f : numbers) {
    for (const char* c : constants) {
      lists.push_back({std::string(f) + " := " + f + " + " + c, true});
      lists.push_back({std::string(f) + " := " + f + " - " + c, true});
      lists.push_back({std::string(f) + " := " + c, true});
    }
  }
  for (const char* item : {"S := S + 'M\xFC\xDF'", "S := 'Gr\xD6\xDF\x45re Stra\xDF\x65'", "S := ''", "C := 'xy'",
                           "C := C + 'q'", "S := C + '\xE4'", "I := B + 3", "F := IX - 0.25", "Z := J + 1439",
                           "I := I + 1, S := '\xD6l', F := F - 0.25", "S := S + 'abc', I := I + 70000",
                           "S := S + 1", "I := I + 'x'", "G := G + 1", "L := L + 1", "I := S + 1"})
    lists.push_back({item, true});
  for (const char* item : {"I := I * 2", "I := I + 1 + 2", "S := S - 'x'", "F := (F + 1)", "I := -5"})
    lists.push_back({item, false});
  return lists;
}

class PlainAssignments : public zettest::EngineTest {
 protected:
  static std::string Compile(int h, const std::string& text) {
    ZetTable::SetCurrentHandle(h);
    ShortStr code(text);
    uint64_t set = 0;
    EXPECT_EQ(Zet02::CompileExpression(code, set), 0) << text;
    return code.str();
  }

  struct TOutcome {
    int error = 0;
    uint32_t cut = 0;
    bool nullable = false, null = false;
    std::vector<uint8_t> record;
    bool operator==(const TOutcome&) const = default;
  };

  // Applies a list to record r of the table in slot h, the plain way when
  // plain is given.
  static TOutcome Apply(int h, uint32_t r, const std::string& code, const Formeln::TPlainAssignment* plain) {
    TZetTable& t = *ZetTable::Table(h);
    t.currentRecord = r;
    EXPECT_EQ(Zet01::ReadRecord(h, r), 0);
    uint64_t allowed = 0;
    Common::Include64(allowed, h - 1);
    TOutcome o;
    o.error = Formeln::ApplyAssignments(code, false, allowed, &o.cut, plain);
    o.nullable = Common::LastFieldNullable;
    o.null = Common::LastValueIsNull;
    o.record = t.recordBuffer;
    return o;
  }

  void RunBothWays(uint16_t version) {
    const int plainTable = CreateTable(TempPath("PLAIN" + std::to_string(version) + ".DAT"), version);
    const int interpreted = CreateTable(TempPath("INTERP" + std::to_string(version) + ".DAT"), version);
    ASSERT_GT(plainTable, 0);
    ASSERT_GT(interpreted, 0);
    std::mt19937 rng(4711 + version);
    constexpr uint32_t kRecords = 24;
    for (uint32_t r = 0; r < kRecords; ++r) {
      const std::vector<uint8_t> record = RandomRecord(*ZetTable::Table(plainTable), r + 1, rng);
      for (int h : {plainTable, interpreted}) {
        ZetTable::Table(h)->recordBuffer = record;
        ASSERT_EQ(Zet01::AppendRecord(h, false, 0), 0);
      }
    }
    Zet02::SetWriteEnable(true);
    size_t plainRecords = 0;
    for (const auto& [text, usable] : Lists()) {
      SCOPED_TRACE(text);
      const std::string plainCode = Compile(plainTable, text), code = Compile(interpreted, text);
      const Formeln::TPlainAssignment plain(plainCode);
      EXPECT_EQ(plain.usable(), usable);
      for (uint32_t r = 1; r <= kRecords; ++r) {
        SCOPED_TRACE(r);
        // Whether this record goes the plain way (on a copy of the buffer).
        TZetTable& t = *ZetTable::Table(plainTable);
        ASSERT_EQ(Zet01::ReadRecord(plainTable, r), 0);
        const std::vector<uint8_t> read = t.recordBuffer;
        if (plain.Apply(nullptr)) ++plainRecords;
        t.recordBuffer = read;
        const TOutcome a = Apply(plainTable, r, plainCode, plain.usable() ? &plain : nullptr);
        const TOutcome b = Apply(interpreted, r, code, nullptr);
        ASSERT_EQ(a.error, b.error);
        ASSERT_EQ(a.cut, b.cut);
        ASSERT_EQ(a.nullable, b.nullable);
        ASSERT_EQ(a.null, b.null);
        ASSERT_TRUE(a.record == b.record);
      }
    }
    Zet02::SetWriteEnable(false);
    // Most records of the plain lists took the plain path.
    EXPECT_GT(plainRecords, Lists().size() * kRecords / 3);
    for (uint32_t r = 1; r <= kRecords; ++r) {
      std::vector<uint8_t> a(ZetTable::Table(plainTable)->recordLength), b(a.size());
      ASSERT_EQ(Zet01::ReadRecordInto(plainTable, r, a.data(), nullptr, 0, ZetTable::kOrderRecords), 0);
      ASSERT_EQ(Zet01::ReadRecordInto(interpreted, r, b.data(), nullptr, 0, ZetTable::kOrderRecords), 0);
      EXPECT_TRUE(a == b) << r;
    }
    editing_test::CloseArticles(plainTable);
    editing_test::CloseArticles(interpreted);
  }
};

TEST_F(PlainAssignments, AgreeWithTheInterpreterOverRandomRecords) {
  RunBothWays(2);
  if (HasFatalFailure()) return;
  // The first file version: 6-byte reals, texts in the OEM code page.
  RunBothWays(1);
}

}  // namespace
