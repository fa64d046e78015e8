/*
 * Exercises the shared helpers in Common: real and integer formatting, short-text and name
 * parsing, bracket matching, file-name splitting, small file operations, 64-bit sets and value
 * lists, the per-run engine state, and the break test and waiting that go through the platform's
 * hooks. Texts come back as ShortStr, capped at 255 characters, and text positions are 1-based
 * with 0 for not found. The hook tests replace the platform's key, pump and tick sources with
 * functions here that share a global queue and counters, and put the defaults back in TearDown.
 */
#include "engine/base/common.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <deque>
#include <fstream>
#include <limits>
#include <random>
#include <string>

#include "engine/testsupport/engine_fixture.h"
#include "engine/units.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/process.h"

namespace {

using CommonTest = zettest::EngineTest;

TEST_F(CommonTest, FormatRealFollowsDecimalsGroupingAndWidth) {
  struct Case {
    // A group character of 0 turns grouping off; group, decimal and fill are passed separately so
    // both conventions can be checked.
    int width, decimals;
    char group, decimal, fill;
    double value;
    const char* expected;
  };
  // Decimals above the limit act as 11 and negative ones as 0; 2.675 and 0.35 are stored slightly
  // below their decimal halves and round down, while 1.125, 0.25 and 0.000244140625 are exact
  // binary ties that go away from zero.
  const Case cases[] = {
      {1, 2, '.', ',', ' ', 1234567.5, "1.234.567,50"},
      {1, 2, '.', ',', ' ', -123.5, "-123,50"},
      {1, 2, '.', ',', ' ', -1234.5, "-1.234,50"},
      {1, 0, '.', ',', ' ', 1234567.6, "1.234.568"},
      {1, 0, '.', ',', ' ', 1234, "1.234"},
      {1, 0, '.', ',', ' ', 123, "123"},
      {1, 2, 0, '.', ' ', 1234567.5, "1234567.50"},
      {1, 15, 0, ',', ' ', 0.123456789012345, "0,12345678901"},
      // Exact halves go away from zero; 2.675 lies below its half.
      {1, -3, 0, ',', ' ', 2.5, "3"},
      {1, 0, 0, ',', ' ', -2.5, "-3"},
      {1, 0, 0, ',', ' ', 0.5, "1"},
      {1, 2, 0, ',', ' ', 1.125, "1,13"},
      {1, 2, 0, ',', ' ', -1.125, "-1,13"},
      {1, 2, 0, ',', ' ', 2.675, "2,67"},
      {1, 1, 0, ',', ' ', 0.25, "0,3"},
      {1, 11, 0, ',', ' ', 0.000244140625, "0,00024414063"},
      {1, 10, 0, ',', ' ', 0.00048828125, "0,0004882813"},
      {1, 0, 0, ',', ' ', 2500000000000000.5, "2500000000000001"},
      {1, 0, 0, ',', ' ', 4503599627370495.5, "4503599627370496"},
      {1, 1, 0, ',', ' ', 0.35, "0,3"},
      // A text of zeros has no sign.
      {1, 0, 0, ',', ' ', -0.4, "0"},
      {1, 2, 0, ',', ' ', -0.004, "0,00"},
      {1, 2, 0, ',', ' ', -0.0, "0,00"},
      {1, 2, 0, ',', ' ', -0.005, "-0,01"},
      {10, 2, 0, ',', '*', 123.456, "****123,46"},
      {3, 2, 0, ',', '*', 123.456, "123,46"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Common::FormatReal(c.width, c.decimals, c.group, c.decimal, c.fill, c.value).str(),
              c.expected)
        << c.value << " " << c.decimals;
  }
  // Width is capped at 80: a width of 100 gives 79 fill characters and the digit.
  EXPECT_EQ(Common::FormatReal(100, 0, 0, ',', ' ', 7).str(), std::string(79, ' ') + "7");
  // Huge values stop at the short text's 255 characters.
  ShortStr huge = Common::FormatReal(1, 11, '.', ',', ' ', 1e300);
  EXPECT_EQ(huge.size(), ShortStr::kMax);
  EXPECT_EQ(huge.view().substr(0, 9), "1.000.000");
}

// The digits of value rounded to that many decimals from its exact
// expansion, by hand: half or more of the last place goes away from zero,
// and a text of zeros has no sign.
std::string RoundedByHand(double value, int decimals) {
  // to_chars writes the correctly rounded fixed digits to decimals + 40 places, and only the first
  // digit past the wanted ones decides whether to round up.
  char exact[512];
  const auto w = std::to_chars(exact, exact + sizeof exact, std::fabs(value), std::chars_format::fixed, decimals + 40);
  std::string digits(exact, w.ptr);
  const size_t point = digits.find('.');
  bool up = digits[point + 1 + size_t(decimals)] >= '5';
  // With no decimals the point is dropped too, so the text never ends in a point.
  digits.erase(decimals > 0 ? point + 1 + size_t(decimals) : point);
  // Carries leftwards past the point: for 9.96 at one decimal, 9.9 turns into 0.0 with the carry
  // still pending, and the leading 1 inserted below makes 10.0.
  for (size_t i = digits.size(); up && i-- > 0;) {
    if (digits[i] == '.') continue;
    if (digits[i] != '9') {
      ++digits[i];
      up = false;
    } else {
      digits[i] = '0';
    }
  }
  if (up) digits.insert(0, 1, '1');
  // A minus is added only when a nonzero digit survived, so -0.004 at two decimals gives 0.00.
  if (value < 0 && digits.find_first_of("123456789") != std::string::npos) digits.insert(0, 1, '-');
  return digits;
}

// Over random values, exact halves (odd multiples of 2^-(decimals + 1)), the
// doubles beside them, decimal halves that are no binary ones, and values
// near zero of both signs, the text is the value rounded by hand.
TEST_F(CommonTest, FormatRealRoundsAsTheExactDigitsSay) {
  std::mt19937_64 rng(20261213);
  for (int i = 0; i < 20000; ++i) {
    const int decimals = int(rng() % (Common::kMaxRealDecimals + 1));
    const double sign = rng() % 2 ? -1.0 : 1.0;
    double value = 0;
    switch (i % 5) {
      // An odd multiple of 2^-(decimals+1) has exactly decimals+1 decimal places ending in 5, so
      // it is a true tie at the last kept place.
      case 0: value = std::ldexp(double(rng() % 2000000 * 2 + 1), -(decimals + 1)); break;
      case 1: {
        const double half = std::ldexp(double(rng() % 2000000 * 2 + 1), -(decimals + 1));
        // One double toward zero or away from it, so the answer depends on which side of the tie
        // the value lies.
        value = std::nextafter(half, rng() % 2 ? 0.0 : HUGE_VAL);
        break;
      }
      // Decimal halves written as k*10+5 over 10^(decimals+1); most are not exact in binary and
      // lie a little to one side of the tie.
      case 2: value = (double(rng() % 1000000) * 10 + 5) / std::pow(10.0, decimals + 1); break;
      // Integers scaled down by up to 2^-59 often fall below the last kept place, which with the
      // random sign tests the no-sign-on-zero rule.
      case 3: value = std::ldexp(double(rng() % 1000000), -int(rng() % 60)); break;
      default: value = double(rng() % 1000) * std::pow(10.0, -int(rng() % 16)); break;
    }
    value *= sign;
    // Width 0 and no grouping leave only the rounded digits, in the form RoundedByHand builds.
    ASSERT_EQ(Common::FormatReal(0, decimals, 0, '.', ' ', value).str(), RoundedByHand(value, decimals))
        << std::hexfloat << value << " " << decimals;
  }
}

TEST_F(CommonTest, RealToLongIntRoundsToEvenAndClamps) {
  // Unlike FormatReal, RealToLongInt rounds ties to even and clamps to plus or minus 2147483647,
  // so -2147483648 also becomes -2147483647; infinity clamps and NaN gives 0.
  const std::pair<double, int32_t> cases[] = {
      {3e9, 2147483647},    {-3e9, -2147483647}, {2147483647.4, 2147483647},
      {-2147483648.0, -2147483647}, {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-0.6, -1},
      {std::numeric_limits<double>::infinity(), 2147483647},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (auto [value, expected] : cases) EXPECT_EQ(Common::RealToLongInt(value), expected) << value;
}

// Integer texts hold all eleven characters of the widest 32-bit number.
TEST_F(CommonTest, IntegerTextsNeverLoseDigits) {
  // Widths above eleven, the length of -2147483648, act as eleven, so 40 gives ten blanks and the
  // digit.
  EXPECT_EQ(Common::IntToStrLeft(-2147483647 - 1, 0).str(), "-2147483648");
  EXPECT_EQ(Common::IntToStrWidth(-2147483647, 4).str(), "-2147483647");
  EXPECT_EQ(Common::IntToStrLeft(5, 3).str(), "5  ");
  EXPECT_EQ(Common::IntToStrWidth(5, 3).str(), "  5");
  EXPECT_EQ(Common::IntToStrWidth(5, 40).str(), std::string(10, ' ') + "5");
  EXPECT_EQ(Common::IntToStrLeft(5, 40).str(), "5" + std::string(10, ' '));

  struct Case {
    const char* text;
    size_t start;
    uint16_t value;
    size_t end;
  };
  // ReadNumber leaves the position at the first non-digit; digits that would carry the value too
  // far are consumed but not added, so 99999 gives 9999 and 650012 gives 6500 while 64999 stays
  // whole, and no digit at all sets 0.
  const Case numbers[] = {{"ab123x", 3, 123, 6}, {"99999", 1, 9999, 6}, {"650012", 1, 6500, 7},
                          {"64999", 1, 64999, 6}, {"x", 1, 0, 1}};
  for (const Case& c : numbers) {
    size_t position = c.start;
    uint16_t value = 77;
    Common::ReadNumber(c.text, position, value);
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(position, c.end) << c.text;
  }
  // DigitWords spells each digit as a German word joined by '*', dropping the sign.
  EXPECT_EQ(Common::DigitWords(-120).str(), "eins*zwei*null");
  EXPECT_EQ(Common::DigitWords(5).str(), "f\xFCnf");
}

TEST_F(CommonTest, NameRules) {
  // Valid names are 1 to 40 characters, begin with a letter, and hold letters, digits, '-' and
  // '_'; \xC4, \xE4 and \xDF count as letters, \xE9 does not.
  const std::pair<std::string, bool> names[] = {
      {"", false},          {"A", true},           {std::string(40, 'a'), true},
      {std::string(41, 'a'), false}, {"1abc", false}, {"_abc", false},
      {"\xC4rger", true},   {"\xE4rger-1_x", true}, {"\xDF", true},
      {"a b", false},       {"a.b", false},        {"\xE9t\xE9", false},
  };
  for (const auto& [name, valid] : names) EXPECT_EQ(Common::IsValidName(name), valid) << name;

  EXPECT_TRUE(Common::IsFieldNameChar('@'));
  EXPECT_TRUE(Common::IsFieldNameChar('\xFC'));
  EXPECT_FALSE(Common::IsFieldNameChar('.'));
  EXPECT_FALSE(Common::IsFieldNameChar('\xE9'));
  EXPECT_EQ(Common::NameOf("Kunden.Nr__ rest").str(), "Kunden.Nr");
  // NameOf cuts a long name to kMaxNameLength.
  EXPECT_EQ(Common::NameOf(std::string(45, 'x')).size(), Common::kMaxNameLength);
}

TEST_F(CommonTest, ReadIdentifierAndReadWord) {
  size_t position = 1;
  ShortStr word;
  // The two leading blanks are skipped and reading stops on the '.' at position 8.
  Common::ReadIdentifier("  Kunde.Name rest", position, word);
  EXPECT_EQ(word.str(), "Kunde");
  EXPECT_EQ(position, 8u);
  position = 1;
  // A dot inside a word is kept but not a last one; the tab counts as a blank, and the position
  // ends at 13, past that dot.
  Common::ReadWord("\tKunde.Name. rest", position, word);
  EXPECT_EQ(word.str(), "Kunde.Name");  // a trailing "." is no part of the word
  EXPECT_EQ(position, 13u);
  position = 1;
  // Quotes are dropped and blanks inside them kept; an unclosed quote reads to the end, leaving
  // the position one past the text.
  Common::ReadWord(" 'a b'x", position, word);
  EXPECT_EQ(word.str(), "a b");
  EXPECT_EQ(position, 7u);  // behind the closing quote
  position = 1;
  Common::ReadWord("\"open", position, word);
  EXPECT_EQ(word.str(), "open");
  EXPECT_EQ(position, 6u);

  // '^' becomes an identifier character, but as with a word's last dot, a trailing '^' is left
  // out.
  Common::ExtraNameChar = '^';
  position = 1;
  Common::ReadIdentifier("Meier^Hans^ x", position, word);
  EXPECT_EQ(word.str(), "Meier^Hans");
  // A start past the end gives an empty identifier.
  position = 20;
  Common::ReadIdentifier("short", position, word);
  EXPECT_TRUE(word.empty());

  // The text between the parentheses comes back trimmed and unquoted, and empty when there are no
  // parentheses.
  EXPECT_EQ(Common::ParenArgument("Func( 'x y' )").str(), "x y");
  EXPECT_EQ(Common::ParenArgument("Func(Name.Ext)").str(), "Name.Ext");
  EXPECT_EQ(Common::ParenArgument("Func").str(), "");
}

TEST_F(CommonTest, MatchBracketsFindsTheCloserOrNamesTheExpectedOne) {
  struct Case {
    const char* text;
    size_t start;
    uint16_t result;
    size_t end;            // position afterwards, when matched
    const char* expected;  // error argument, when not
  };
  // Nesting is respected, brackets inside single or double quotes are skipped, and '^' takes the
  // next character literally. A wrong closer, a missing one or an unclosed quote gives a nonzero
  // result naming the awaited character, and a stray closer names a blank.
  const Case cases[] = {
      {"([)]", 1, 56, 0, "]"},         {"(')')x", 1, 0, 6, ""},  {"(abc", 1, 56, 0, ")"},
      {"x[a(b)c]y", 2, 0, 9, ""},      {"('abc", 1, 56, 0, "'"}, {"(a^)b)", 1, 0, 7, ""},
      {"{\"}\"}", 1, 0, 6, ""},        {")", 1, 56, 0, " "},
  };
  for (const Case& c : cases) {
    size_t position = c.start;
    // Set to '-' first, so a failing case proves MatchBrackets wrote the argument.
    Common::SetErrorArgument("-");
    EXPECT_EQ(Common::MatchBrackets(c.text, position), c.result) << c.text;
    if (c.result == 0) {
      // On a match the position ends just past the closer.
      EXPECT_EQ(position, c.end) << c.text;
    } else {
      EXPECT_EQ(Common::ErrorArgument().str(), c.expected) << c.text;
    }
  }
}

TEST_F(CommonTest, ShortTextRoutines) {
  EXPECT_EQ(Common::CharPos('b', "abcb"), 2u);
  EXPECT_EQ(Common::CharPos('z', "abc"), 0u);
  // CharPosOrEnd gives length + 1 instead of 0, ready to use as an end position.
  EXPECT_EQ(Common::CharPosOrEnd('z', "abc"), 4u);
  EXPECT_EQ(Common::DotPos("a.b.c"), 2u);
  EXPECT_EQ(Common::PosFrom("ab", "abxab", 2), 4u);
  // A start past the text gives 0.
  EXPECT_EQ(Common::PosFrom("ab", "abxab", 9), 0u);
  EXPECT_EQ(Common::CopyStr("abcdef", 3, 2).str(), "cd");
  // The count is clamped to the text, and a start past the end gives empty text.
  EXPECT_EQ(Common::CopyStr("abcdef", 5, 10).str(), "ef");
  EXPECT_EQ(Common::CopyStr("abcdef", 7, 1).str(), "");
  EXPECT_EQ(Common::LeftStr("abcdef", 2).str(), "ab");

  ShortStr full(std::string(255, 'x'));
  // A full text stays at 255: the character pushed past the end is dropped.
  Common::PrependChar(full, 'a');
  EXPECT_EQ(full.size(), 255u);
  EXPECT_EQ(full[0], 'a');
  EXPECT_EQ(full[254], 'x');
  // An append past 255 characters is cut, not refused.
  EXPECT_EQ(Common::AppendStrCopy(std::string(250, 'y'), "0123456789").size(), 255u);

  ShortStr text("  ab  ");
  Common::TrimRight(text);
  EXPECT_EQ(text.str(), "  ab");
  text = "  ab  ";
  Common::TrimBlanks(text);
  EXPECT_EQ(text.str(), "ab");
  text = "000120";
  Common::DeleteLeading(text, '0');
  EXPECT_EQ(text.str(), "120");

  // Characters below 32 take no width.
  EXPECT_EQ(Common::VisibleLength("a\x01" "b"), 2u);
  // Cutting to three visible characters keeps the control character right after them.
  EXPECT_EQ(Common::CutToVisibleWidth("abc\x01" "de", 3).str(), "abc\x01");
  // Width counts visible characters, so a text of visible length 2 gets two fill characters to
  // reach 4.
  EXPECT_EQ(Common::PadRight("a\x01" "b", 4, '.').str(), "a\x01" "b..");
  // A longer text keeps its left end; a shorter one gets fill characters on the left, even a fill
  // below 32.
  EXPECT_EQ(Common::PadLeft("abcdef", 3, '.').str(), "abc");
  EXPECT_EQ(Common::PadLeft("ab", 4, '\x01').str(), "\x01\x01" "ab");

  text = "aaa";
  // Inserted text is not searched again, so replacing a with aa ends; an empty pattern changes
  // nothing, and growth stops at 255 characters.
  Common::ReplaceAll(text, "a", "aa");
  EXPECT_EQ(text.str(), "aaaaaa");
  Common::ReplaceAll(text, "", "x");
  EXPECT_EQ(text.str(), "aaaaaa");
  text = std::string(200, 'a');
  Common::ReplaceAll(text, "a", "bb");
  EXPECT_EQ(text.str(), std::string(255, 'b'));
  text = "a.b.c";
  Common::ReplaceChar(text, '.', '/');
  EXPECT_EQ(text.str(), "a/b/c");
}

TEST_F(CommonTest, ScrambleStringIsItsOwnInverseOnTenCharacters) {
  // Only the first ten characters are used; byte 0 is the tenth one inverted and byte 9 the first,
  // and a second pass restores the ten.
  ShortStr once = Common::ScrambleString("ABCDEFGHIJKL");
  ASSERT_EQ(once.size(), 10u);
  EXPECT_EQ(once.byte(0), uint8_t('J' ^ 0xFF));
  EXPECT_EQ(once.byte(9), uint8_t('A' ^ 0xFF));
  EXPECT_EQ(Common::ScrambleString(once).str(), "ABCDEFGHIJ");
}

TEST_F(CommonTest, FileNamesSplitOnBothSeparators) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
    const char* extension;
  };
  // The directory keeps its final '\\', '/' or a drive's ':'; the extension starts at the name's
  // first dot and is cut to ten characters with the dot; a path ending in a separator has no name.
  const Case cases[] = {
      {"C:\\DATEN\\KUNDEN.DAT", "C:\\DATEN\\", "KUNDEN", ".DAT"},
      {"/tmp/x/kunden.dat", "/tmp/x/", "kunden", ".dat"},
      {"a\\b/c.tar.gz", "a\\b/", "c", ".tar.gz"},
      {"C:NAME", "C:", "NAME", ""},
      {"x.abcdefghijklmn", "", "x", ".abcdefghi"},
      {"dir/", "dir/", "", ""},
  };
  for (const Case& c : cases) {
    Common::FileNameParts parts = Common::SplitFileName(c.path);
    EXPECT_EQ(parts.directory.str(), c.directory) << c.path;
    EXPECT_EQ(parts.name.str(), c.name) << c.path;
    EXPECT_EQ(parts.extension.str(), c.extension) << c.path;
  }
  // Name and extension are upper-cased while the directory keeps its case; MakeFileName8 also cuts
  // the name to eight characters.
  EXPECT_EQ(Common::MakeFileName("/tmp/Dir/", "kunden", ".dat").str(), "/tmp/Dir/KUNDEN.DAT");
  EXPECT_EQ(Common::MakeFileName8("", "langername", ".dat").str(), "LANGERNA.DAT");
  // BaseName stops at the first blank and upper-cases, high characters too.
  EXPECT_EQ(Common::BaseName("c:\\daten\\kunden.dat rest").str(), "KUNDEN");
  EXPECT_EQ(Common::BaseName("/x/y/m\xFCller.dat").str(), "M\xDCLLER");
  EXPECT_EQ(Common::FileNamePrefix("dir/a~1.txt,rest").str(), "dir/a~1.txt");
  // The extension compares without case but must match whole.
  EXPECT_TRUE(Common::HasExtension("a/b.Dat", ".DAT"));
  EXPECT_FALSE(Common::HasExtension("a/b.DATX", ".DAT"));
}

TEST_F(CommonTest, FileHelpers) {
  std::string name = TempPath("DATA.BIN");
  char out[5] = {'a', 'b', 'c', 'd', 'e'};
  // true writes and false reads, returning 0 or a DOS error code; reading a five-byte file into a
  // larger buffer still succeeds.
  ASSERT_EQ(Common::FileBlockIO(name, true, out, sizeof out), 0);
  char in[8] = {};
  ASSERT_EQ(Common::FileBlockIO(name, false, in, sizeof in), 0);
  EXPECT_EQ(std::string(in, 5), "abcde");
  EXPECT_EQ(Common::FileBlockIO(TempPath("NONE.BIN"), false, in, sizeof in), platform::kDosFileNotFound);

  EXPECT_TRUE(Common::FileExists(name));
  // FileExists matches wildcards.
  EXPECT_TRUE(Common::FileExists(TempPath("*.BIN")));
  EXPECT_FALSE(Common::FileExists(TempPath("*.DAT")));
  EXPECT_EQ(Common::ExpandName("sub/../x.dat"), platform::CurrentDirectory() + "x.dat");

  // The file is made read-only, and EraseFile must remove it all the same.
  ASSERT_EQ(platform::SetAttributes(name, platform::kAttrReadOnly), 0);
  Common::EraseFile(name);
  EXPECT_FALSE(Common::FileExists(name));
  Common::EraseFile(name);  // a missing file is no failure
}

TEST_F(CommonTest, TableSetsAndValueLists) {
  uint64_t set = 0;
  // Include64 ignores bits outside 0..63, so 64 and -1 leave the set alone and only bits 0 and 63
  // end up set.
  Common::Include64(set, 0);
  Common::Include64(set, 63);
  Common::Include64(set, 64);
  Common::Include64(set, -1);
  EXPECT_EQ(set, 0x8000000000000001ull);
  EXPECT_TRUE(Common::BitIn64(set, 63));
  EXPECT_FALSE(Common::BitIn64(set, 64));
  Common::Exclude64(set, 0);
  EXPECT_FALSE(Common::BitIn64(set, 0));

  Common::ValueNode* head = nullptr;
  // Values are appended at the end; a value already present gives false and leaves the list
  // unchanged.
  EXPECT_TRUE(Common::AddToValueList(head, 5));
  EXPECT_TRUE(Common::AddToValueList(head, -2));
  EXPECT_FALSE(Common::AddToValueList(head, 5));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->value, 5);
  EXPECT_EQ(head->next->value, -2);
  EXPECT_EQ(head->next->next, nullptr);
  // FreeValueList frees the nodes and nulls the head.
  Common::FreeValueList(head);
  EXPECT_EQ(head, nullptr);
}

TEST_F(CommonTest, UnitStateStartsFresh) {
  // Three settings are changed before the restart, so StartEngine must bring back ',' as decimal
  // character, 'A' as extra name character and no pending break.
  Common::SetDecimalChar('.');
  Common::ExtraNameChar = '^';
  Common::BreakRequested = true;
  Units::StopEngine();
  Units::StartEngine();
  EXPECT_EQ(Common::GetDecimalChar(), ',');
  EXPECT_EQ(Common::ExtraNameChar, 'A');
  EXPECT_FALSE(Common::BreakRequested);
  // ProgramName is the test binary's name, and both directories start out equal and end in '/'.
  EXPECT_EQ(Common::ProgramName.str(), "base_tests");
  EXPECT_EQ(Common::ProgramDirectory.view().back(), '/');
  EXPECT_EQ(Common::WorkingDirectory, Common::ProgramDirectory);
}

// ---------------------------------------------------------------------------
// Break test and waiting through the platform's hooks

std::deque<platform::KeyMessage> keyQueue;
// Shared with the hook functions below, which take no context; SetUp clears the queue and the pump
// count.
int pumps = 0;
uint64_t fakeNow = 0;

// Gives the front message and removes it only when asked, as the platform's peek does.
bool TestPeekKey(bool remove, platform::KeyMessage& message) {
  if (keyQueue.empty()) return false;
  message = keyQueue.front();
  if (remove) keyQueue.pop_front();
  return true;
}
void TestPump() { ++pumps; }
// Each read of the clock advances 7 ticks, so a wait ends after a known number of reads.
uint64_t FakeTicks() { return fakeNow += 7; }

class CommonHookTest : public zettest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    keyQueue.clear();
    pumps = 0;
    platform::SetPeekKeyHook(TestPeekKey);
    platform::SetPumpHook(TestPump);
  }
  // Hooks go back to null so later tests see the platform's own sources; the tick source is set
  // only by the wait test.
  void TearDown() override {
    platform::SetPeekKeyHook(nullptr);
    platform::SetPumpHook(nullptr);
    platform::SetTickSource(nullptr);
    EngineTest::TearDown();
  }
};

// The break look costs the user no key: a key typed while a long run goes
// stays queued for its window, in its place; only a Ctrl+U press is taken.
TEST_F(CommonHookTest, OnlyCtrlUBreaksAndEveryOtherKeyStaysQueued) {
  // Neither an unmodified U, a key-up, nor another letter breaks, and no look removes any of them.
  keyQueue = {{platform::kMsgKeyDown, 'U', false},
              {platform::kMsgKeyUp, 'U', true},
              {platform::kMsgKeyDown, 'A', true}};
  for (int look = 0; look < 3; ++look) EXPECT_FALSE(Common::UserBreakRequested());
  EXPECT_EQ(keyQueue.size(), 3u) << "a key that does not break is left to its window";

  // A Ctrl+U key-down at the front breaks and is the only message removed.
  keyQueue = {{platform::kMsgKeyDown, 'U', true}, {platform::kMsgKeyDown, 'X', false}};
  EXPECT_TRUE(Common::UserBreakRequested());
  ASSERT_EQ(keyQueue.size(), 1u) << "the break alone is taken";
  EXPECT_EQ(keyQueue.front().key, uint32_t('X'));

  // A host that looks through its whole queue stands behind the look: it
  // finds a Ctrl+U behind keys typed before it.
  static int hostLooks = 0;
  hostLooks = 0;
  platform::SetBreakKeyHook([] { return ++hostLooks == 2; });
  // With a host hook set, the answer comes from it and the queue is left as it was.
  EXPECT_FALSE(Common::UserBreakRequested());
  EXPECT_TRUE(Common::UserBreakRequested());
  EXPECT_EQ(keyQueue.size(), 1u) << "the host's look, not the first key, answers";
  platform::SetBreakKeyHook(nullptr);

  keyQueue = {{platform::kMsgKeyDown, 'U', true}};
  // With BreakRequested already set the queue is not consulted.
  Common::BreakRequested = true;
  EXPECT_TRUE(Common::UserBreakRequested());
  EXPECT_EQ(keyQueue.size(), 1u);  // the flag answers without asking the queue
}

TEST_F(CommonHookTest, WaitMillisecondsEndsOnAFakeClockAcross32Bits) {
  platform::SetTickSource(FakeTicks);
  // The three starts put the wait at zero, across the 32-bit boundary and across the 64-bit wrap;
  // each must still end after at least 50 ticks.
  for (uint64_t start : {uint64_t(0), (uint64_t(1) << 32) - 20, ~uint64_t(0) - 1000}) {
    fakeNow = start;
    pumps = 0;
    Common::WaitMilliseconds(50);
    EXPECT_GE(fakeNow - start, 50u);
    // The wait pumps messages at least once and takes no keys from the queue.
    EXPECT_GE(pumps, 1);
  }
  EXPECT_TRUE(keyQueue.empty());
  fakeNow = 5;
  // A zero wait reads the clock at most twice, each read adding 7.
  Common::WaitMilliseconds(0);
  EXPECT_LE(fakeNow, 5u + 2 * 7);
}

}  // namespace
