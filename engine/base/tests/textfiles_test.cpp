#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/common.h"
#include "engine/base/ramfiles.h"
#include "engine/base/textfiles.h"
#include "engine/testsupport/engine_fixture.h"
#include "engine/units.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace {

using namespace TextFiles;
using dynstr::LineChain;

struct Line {
  std::string text;
  int continuation;
  bool operator==(const Line&) const = default;
};
void PrintTo(const Line& l, std::ostream* os) {
  *os << "{\"" << l.text << "\" (" << l.text.size() << "), " << l.continuation << "}";
}

std::vector<Line> Lines(const LineChain& head) {
  std::vector<Line> out;
  for (const dynstr::LineNode* n = head.get(); n; n = n->next.get()) out.push_back({std::string(n->text.view()), n->continued});
  return out;
}

LineChain Chain(const std::vector<Line>& lines) {
  LineChain head;
  LineChain* tail = &head;
  for (const Line& l : lines) {
    *tail = std::make_unique<dynstr::LineNode>(dynstr::HeapStr(l.text), uint8_t(l.continuation));
    tail = &(*tail)->next;
  }
  return head;
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TextFilesTest : public zettest::EngineTest {
 protected:
  // Loads path with both loaders; answers the lines of the one asked for.
  std::vector<Line> Load(const std::string& path, size_t maxLength, bool characterwise, int expectedResult = 0) {
    LineChain chain = Chain({{"stale", 0}});
    int rc = characterwise ? ReadTextFileLines(path, chain, maxLength) : LoadTextLines(path, chain, maxLength);
    EXPECT_EQ(rc, expectedResult) << path;
    return Lines(chain);
  }

  int Op(int slot, int operation, std::string_view text = {}, int wanted = 0) {
    return TextSlotOperation(slot, operation, text, wanted, out_);
  }
  ShortStr out_;
};

// ---- Line chains -------------------------------------------------------------

TEST_F(TextFilesTest, LineEndsCrLfCrAndLfGiveTheSameChain) {
  const std::vector<Line> expected = {{"first line", 0}, {"", 0}, {"third", 0}, {"last", 2}};
  const std::vector<Line> expectedLoad = {{"first line", 0}, {"", 0}, {"third", 0}, {"last", 0}};
  for (const char* end : {"\r\n", "\r", "\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    const std::string path = TempPath("lines.txt");
    WriteFile(path, std::string("first line") + end + end + "third" + end + "last");
    EXPECT_EQ(Load(path, 255, true), expected);
    // The RAM-file loader reports a last line without line end as ended.
    EXPECT_EQ(Load(path, 255, false), expectedLoad);
  }
}

TEST_F(TextFilesTest, LongLinesAreCutAtABlankOrInsideAWord) {
  const std::string path = TempPath("long.txt");
  // The last line: four letters, a blank, ten letters, no line end.
  WriteFile(path, "one two three four\r\nabcd efghijklmn");
  EXPECT_EQ(Load(path, 10, true),
            (std::vector<Line>{{"one two", 1}, {"three", 1}, {"four", 0}, {"abcd", 1}, {"efghijklmn", 2}}));
  EXPECT_EQ(Load(path, 10, false),
            (std::vector<Line>{{"one two", 1}, {"three four", 0}, {"abcd", 1}, {"efghijklmn", 0}}));

  // Saving writes the line again, without a line end behind it.
  LineChain chain;
  ASSERT_EQ(ReadTextFileLines(path, chain, 10), 0);
  ASSERT_EQ(SaveTextLines(TempPath("saved.txt"), chain.get()), 0);
  EXPECT_EQ(ReadFile(TempPath("saved.txt")), "one two three four\r\nabcd efghijklmn");

  // Lengths outside 1..255 are brought into it: no line is ever longer than
  // a short text, and a length of 0 cannot stall the reader.
  WriteFile(path, std::string(300, 'x'));
  EXPECT_EQ(Load(path, 1000, true), (std::vector<Line>{{std::string(255, 'x'), 2}, {std::string(45, 'x'), 2}}));
  WriteFile(path, "ab");
  EXPECT_EQ(Load(path, 0, true), (std::vector<Line>{{"a", 2}, {"b", 2}}));
  EXPECT_EQ(Load(path, 0, false), (std::vector<Line>{{"a", 2}, {"b", 0}}));
}

TEST_F(TextFilesTest, TrailingEndOfFileMarksEndTheFileAndKeepTheLines) {
  const std::string path = TempPath("dos.txt");
  const std::vector<Line> lines = {{"alpha", 0}, {"beta", 0}};
  for (const char* tail : {"\x1A", "\x1A\x1A\x1A"}) {
    WriteFile(path, std::string("alpha\r\nbeta\r\n") + tail);
    EXPECT_EQ(Load(path, 255, true), lines);
    EXPECT_EQ(Load(path, 255, false), lines);
  }
  // Inside the text, ^Z or NUL still mark a file that is no text.
  WriteFile(path, "alpha\r\n\x1A\r\nbeta\r\n");
  EXPECT_TRUE(Load(path, 255, true, kTextHasStopChar).empty());
  WriteFile(path, std::string("alpha\r\nbe\0ta\r\n", 14));
  EXPECT_TRUE(Load(path, 255, true, kTextHasStopChar).empty());
}

TEST_F(TextFilesTest, UnreadableFilesGiveAnEmptyChain) {
  EXPECT_TRUE(Load(TempPath("missing.txt"), 255, true, kErrCannotLoad).empty());
  EXPECT_TRUE(Load(TempPath("missing.txt"), 255, false, kErrCannotLoad).empty());
  WriteFile(TempPath("big.txt"), std::string(RamFiles::kLoadLimit, 'b'));
  EXPECT_TRUE(Load(TempPath("big.txt"), 255, false, kErrCannotLoad).empty());
}

TEST_F(TextFilesTest, AUserBreakStopsLoadingInsteadOfHanging) {
  const std::string path = TempPath("job.txt");
  WriteFile(path, "line 1\r\nline 2\r\n");
  Common::BreakRequested = true;
  std::vector<Line> lines = Load(path, 255, false, kErrBreak);
  Common::BreakRequested = false;
  EXPECT_TRUE(lines.empty());
}

TEST_F(TextFilesTest, SaveAndReloadGiveTheSameChain) {
  const std::vector<Line> lines = {{"PROCEDURE Test", 0}, {"  x := 1  ", 0}, {"", 0},
                                   {"a long line cut", 1}, {"at a blank", 0}, {"and insi", 2},
                                   {"de a word", 0}, {"end", 2}};
  LineChain chain = Chain(lines);
  const std::string path = TempPath("prog.txt");
  ASSERT_EQ(SaveTextLines(path, chain.get()), 0);
  EXPECT_EQ(ReadFile(path),
            "PROCEDURE Test\r\n  x := 1  \r\n\r\na long line cut at a blank\r\nand inside a word\r\nend");
  std::vector<Line> back = Load(path, 255, true);
  EXPECT_EQ(back, (std::vector<Line>{{"PROCEDURE Test", 0}, {"  x := 1  ", 0}, {"", 0},
                                     {"a long line cut at a blank", 0}, {"and inside a word", 0}, {"end", 2}}));
  LineChain again = Chain(back);
  ASSERT_EQ(SaveTextLines(TempPath("again.txt"), again.get()), 0);
  EXPECT_EQ(ReadFile(TempPath("again.txt")), ReadFile(path));

  // Into the text buffer: ended lines lose their trailing blanks.
  ASSERT_EQ(SaveTextLines("RAMTEXT", chain.get()), 0);
  EXPECT_EQ(RamFiles::TextBufMode(), RamFiles::kTextBufReadingAfterClose);
  EXPECT_EQ(Load("ramtext", 255, false),
            (std::vector<Line>{{"PROCEDURE Test", 0}, {"  x := 1", 0}, {"", 0}, {"a long line cut at a blank", 0},
                               {"and inside a word", 0}, {"end", 2}}));
  EXPECT_EQ(Load("RamText", 255, true), Load("ramtext", 255, false));

  // A file that cannot be created reports why.
  EXPECT_NE(SaveTextLines(TempPath("no/dir/x.txt"), chain.get()), 0);
  FreeLineChain(chain);
  EXPECT_FALSE(chain);
}

TEST_F(TextFilesTest, SavingIntoAFullTextBufferStopsAtTheOverflow) {
  LineChain chain = Chain({{std::string(255, 'x'), 0}});
  dynstr::LineNode* tail = chain.get();
  for (int i = 0; i < 300; ++i) {
    tail->next = std::make_unique<dynstr::LineNode>(dynstr::HeapStr(std::string(255, 'x')), 0);
    tail = tail->next.get();
  }
  EXPECT_EQ(SaveTextLines("RAMTEXT", chain.get()), RamFiles::kTextBufOverflow);
  EXPECT_EQ(RamFiles::TextBufLength(), RamFiles::kTextBufSize);
}

// ---- Slots -------------------------------------------------------------------

TEST_F(TextFilesTest, SlotsWriteReadAndAppend) {
  const std::string path = TempPath("data.txt");
  int err = 0;
  int slot = OpenTextSlot("  " + path + "  ", kOpRewrite, err);
  ASSERT_EQ(slot, 1);
  EXPECT_EQ(Op(slot, kOpWriteln, "first"), 0);
  EXPECT_EQ(Op(slot, kOpWrite, "second "), 0);
  EXPECT_EQ(Op(slot, kOpWriteln, "part"), 0);
  EXPECT_EQ(Op(slot, kOpRead, {}, 3), kIoNotOpenForInput);
  EXPECT_EQ(Op(slot, kOpClose), 0);
  EXPECT_EQ(ReadFile(path), "first\r\nsecond part\r\n");
  EXPECT_EQ(Op(slot, kOpWrite, "gone"), kErrBadSlot);  // the slot is free again

  // Appending overwrites the old end-of-file mark.
  WriteFile(path, ReadFile(path) + "\x1A");
  slot = OpenTextSlot(path, kOpAppend, err);
  ASSERT_EQ(slot, 1);
  EXPECT_EQ(Op(slot, kOpWriteln, "third\rline"), 0);
  EXPECT_EQ(Op(slot, kOpClose), 0);
  EXPECT_EQ(ReadFile(path), "first\r\nsecond part\r\nthird\rline\r\n");

  slot = OpenTextSlot(path, kOpReset, err);
  ASSERT_EQ(slot, 1);
  EXPECT_EQ(Op(slot, kOpWrite, "x"), kIoNotOpenForOutput);
  EXPECT_EQ(Op(slot, kOpReadLn), 0);
  EXPECT_EQ(out_.str(), "first");
  EXPECT_EQ(Op(slot, kOpRead, {}, 3), 0);
  EXPECT_EQ(out_.str(), "sec");
  EXPECT_EQ(Op(slot, kOpReadLn), 0);
  EXPECT_EQ(out_.str(), "ond part");
  EXPECT_EQ(Op(slot, kOpReadLn), 0);
  EXPECT_EQ(out_.str(), "third");  // a lone CR ends a line
  EXPECT_EQ(Op(slot, kOpEoT), 0);
  EXPECT_EQ(Op(slot, kOpRead, {}, 1000), 0);  // at most 255, line ends included
  EXPECT_EQ(out_.str(), "line\r\n");
  EXPECT_EQ(Op(slot, kOpEoT), 1);
  EXPECT_EQ(Op(slot, kOpReadLn), 0);
  EXPECT_TRUE(out_.empty());
  EXPECT_EQ(Op(slot, 99), 0);  // not an operation: nothing happens
  EXPECT_EQ(Op(slot, kOpClose), 0);
}

TEST_F(TextFilesTest, ReadLnKeeps255CharactersAndSkipsTheRestOfTheLine) {
  const std::string path = TempPath("wide.txt");
  WriteFile(path, std::string(300, 'w') + "\nnext\x1A");
  int err = 0;
  int slot = OpenTextSlot(path, kOpReset, err);
  ASSERT_EQ(slot, 1);
  EXPECT_EQ(Op(slot, kOpReadLn), 0);
  EXPECT_EQ(out_.str(), std::string(255, 'w'));
  EXPECT_EQ(Op(slot, kOpReadLn), 0);
  EXPECT_EQ(out_.str(), "next");
  EXPECT_EQ(Op(slot, kOpEoT), 1);  // the end-of-file mark is no text
}

// A fourth open answers 0 and leaves err as it was: the program is told by
// the 0 and goes on (no file error stops it).
TEST_F(TextFilesTest, AFourthOpenFindsNoSlotAndAnswersZero) {
  int err = 0;
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(OpenTextSlot(TempPath("f" + std::to_string(i)), kOpRewrite, err), i);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(OpenTextSlot(TempPath("f4"), kOpRewrite, err), 0);
  EXPECT_EQ(err, 0);
  EXPECT_FALSE(platform::FileExists(TempPath("f4")));

  EXPECT_EQ(Op(2, kOpClose), 0);
  err = 0;
  EXPECT_EQ(OpenTextSlot(TempPath("f4"), kOpRewrite, err), 2);
  EXPECT_EQ(err, 0);
}

TEST_F(TextFilesTest, AFailedOpenReportsItsErrorAndTakesNoSlot) {
  struct Case {
    const char* name;
    std::string file;
    int mode;
    int err;
  };
  const std::vector<Case> cases = {
      {"missing file", TempPath("missing.txt"), kOpReset, platform::kDosFileNotFound},
      {"append to a missing file", TempPath("missing.txt"), kOpAppend, platform::kDosFileNotFound},
      {"missing directory", TempPath("no/dir/new.txt"), kOpRewrite, platform::kDosPathNotFound},
      {"no file-name part", TempPath("sub") + "\\", kOpRewrite, kErrBadFileName},
      {"blanks only", "   ", kOpReset, kErrBadFileName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int err = 0;
    EXPECT_EQ(OpenTextSlot(c.file, c.mode, err), 0);
    EXPECT_EQ(err, c.err);
  }
  // No slot was taken by the failures.
  int err = 0;
  EXPECT_EQ(OpenTextSlot(TempPath("ok.txt"), kOpRewrite, err), 1);
}

TEST_F(TextFilesTest, BadSlotsAnswer18) {
  for (int slot : {-1, 2, 3, 4, 254, 256}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(Op(slot, kOpWrite, "x"), kErrBadSlot);
    EXPECT_EQ(Op(slot, kOpEoT), kErrBadSlot);
    EXPECT_EQ(Op(slot, kOpClose), kErrBadSlot);
  }
}

TEST_F(TextFilesTest, RamTextSlotUsesTheTextBuffer) {
  int err = 0;
  ASSERT_EQ(OpenTextSlot(" ramtext ", kOpRewrite, err), kRamTextSlot);
  EXPECT_EQ(Op(kRamTextSlot, kOpWriteln, "one"), 0);
  EXPECT_EQ(Op(kRamTextSlot, kOpWrite, "two"), 0);
  EXPECT_EQ(Op(kRamTextSlot, kOpClose), 0);

  // Appending keeps the text.
  ASSERT_EQ(OpenTextSlot("RAMTEXT", kOpAppend, err), kRamTextSlot);
  EXPECT_EQ(Op(kRamTextSlot, kOpWriteln, " more"), 0);

  ASSERT_EQ(OpenTextSlot("RamText", kOpReset, err), kRamTextSlot);
  EXPECT_EQ(Op(kRamTextSlot, kOpReadLn), 0);
  EXPECT_EQ(out_.str(), "one");
  EXPECT_EQ(Op(kRamTextSlot, kOpRead, {}, 3), 0);
  EXPECT_EQ(out_.str(), "two");
  EXPECT_EQ(Op(kRamTextSlot, kOpReadLn), 0);
  EXPECT_EQ(out_.str(), " more");
  EXPECT_EQ(Op(kRamTextSlot, kOpEoT), 1);
  EXPECT_EQ(Op(kRamTextSlot, kOpReadLn), RamFiles::kTextBufEnd);

  ASSERT_EQ(OpenTextSlot("RAMTEXT", kOpRewrite, err), kRamTextSlot);
  EXPECT_EQ(RamFiles::TextBufLength(), 0u);
  RamFiles::TextBufWrite(std::string(65530, 'r'));
  EXPECT_EQ(Op(kRamTextSlot, kOpWrite, "toolong"), RamFiles::kTextBufOverflow);
  EXPECT_EQ(err, 0);
}

TEST_F(TextFilesTest, SlotZeroIsStandardInputAndOutput) {
  // Standard input from a pipe.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string input = "typed line\r\nsecond\nxyz";
  ASSERT_EQ(write(fds[1], input.data(), input.size()), ssize_t(input.size()));
  close(fds[1]);
  int savedIn = dup(STDIN_FILENO);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  std::vector<std::string> read;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Op(kStdSlot, kOpReadLn), 0);
    read.push_back(out_.str());
  }
  EXPECT_EQ(Op(kStdSlot, kOpRead, {}, 2), 0);
  read.push_back(out_.str());
  EXPECT_EQ(Op(kStdSlot, kOpEoT), 0);
  EXPECT_EQ(Op(kStdSlot, kOpRead, {}, 5), 0);
  read.push_back(out_.str());
  EXPECT_EQ(Op(kStdSlot, kOpEoT), 1);
  dup2(savedIn, STDIN_FILENO);
  close(savedIn);
  EXPECT_EQ(read, (std::vector<std::string>{"typed line", "second", "xy", "z"}));

  // Standard output into a file; closing slot 0 does nothing.
  const std::string path = TempPath("stdout.txt");
  std::fflush(stdout);
  int savedOut = dup(STDOUT_FILENO);
  FILE* file = std::fopen(path.c_str(), "wb");
  dup2(fileno(file), STDOUT_FILENO);
  int rc1 = Op(kStdSlot, kOpWrite, "Hallo ");
  int rc2 = Op(kStdSlot, kOpWriteln, "Welt");
  int rc3 = Op(kStdSlot, kOpClose);
  int rc4 = Op(kStdSlot, kOpWrite, "!");
  dup2(savedOut, STDOUT_FILENO);
  close(savedOut);
  std::fclose(file);
  EXPECT_EQ(rc1 | rc2 | rc3 | rc4, 0);
  EXPECT_EQ(ReadFile(path), "Hallo Welt\r\n!");
}

TEST_F(TextFilesTest, CloseTextSlotsFlushesAndFreesEverySlot) {
  int err = 0;
  for (int i = 1; i <= 3; ++i) {
    int slot = OpenTextSlot(TempPath("c" + std::to_string(i)), kOpRewrite, err);
    ASSERT_EQ(slot, i);
    Op(slot, kOpWrite, "content " + std::to_string(i));
  }
  CloseTextSlots();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(ReadFile(TempPath("c" + std::to_string(i))), "content " + std::to_string(i));
    EXPECT_EQ(Op(i, kOpEoT), kErrBadSlot);
  }
  EXPECT_EQ(OpenTextSlot(TempPath("c4"), kOpRewrite, err), 1);

  // Stopping the engine closes what is still open.
  Op(1, kOpWrite, "on stop");
  Units::StopEngine();
  Units::StartEngine();
  EXPECT_EQ(ReadFile(TempPath("c4")), "on stop");
  EXPECT_EQ(Op(1, kOpEoT), kErrBadSlot);
}

// ---- Source texts --------------------------------------------------------------

constexpr std::string_view kMark = "\xEF\xBB\xBF";

std::string Cp(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

// A marked text is UTF-8 and becomes Windows-1252; a character Windows-1252
// lacks refuses it and is found by line and place, as an editor counts them.
TEST(SourceTexts, AMarkedTextBecomesWindows1252AndACharacterItLacksIsFoundByLine) {
  struct Case {
    const char* name;
    std::string bytes;  // after the mark
    int result;
    std::string text;  // the text after (unchanged when refused)
    size_t line = 0, column = 0, offset = 0;
    char32_t code = 0;
    std::string lineText = {};
  } const cases[] = {
      {"UTF-8", "Gr\u00FC\u00DFe", 0, Cp("Gr\u00FC\u00DFe")},
      {"ASCII", "A\n", 0, "A\n"},
      {"an arrow on line 3", "a\r\nb\r\nx \u2192 y", 45, "", 3, 3, 8, 0x2192, "x ? y"},
      {"LF line ends, umlauts before", "\u00E4\n\u00E4\u00E4\u00E4\u0142", 45, "", 2, 4, 6, 0x142,
       Cp("\u00E4\u00E4\u00E4?")},
      {"CR line ends", "a\rb\r\u65E5", 45, "", 3, 1, 6, 0x65E5, "?"},
      {"a four-byte character", "\U0001F600", 45, "", 1, 1, 0, 0x1F600, "?"},
      {"a C1 control 1252 leaves undefined", "\u00E4\u0081", 45, "", 1, 2, 1, 0x81, Cp("\u00E4?")},
      {"bytes that are no UTF-8", "ok\r\nA\xFF", 45, "", 2, 2, 5, 0, "A?"},
      {"Windows-1252 that is valid UTF-8 by chance", "Gru\xDF\x85", 45, "", 1, 4, 3, 0x7C5, "Gru?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = std::string(kMark) + c.bytes;
    std::string text = bytes;
    TSourceFault fault;
    EXPECT_EQ(SourceTextToAnsi(text, fault), c.result);
    EXPECT_EQ(text, c.result == 0 ? c.text : bytes);
    EXPECT_EQ(fault.line, c.line);
    EXPECT_EQ(fault.column, c.column);
    EXPECT_EQ(fault.offset, c.offset);
    EXPECT_EQ(fault.code, c.code);
    EXPECT_EQ(fault.lineText, c.lineText);
  }
  TSourceFault arrow{3, 7, 0, 0x2192, ""};
  EXPECT_EQ(SourceFaultText(arrow), "Illegales Zeichen in Zeile 3, Zeichen 7 (U+2192)");
  TSourceFault broken{12, 1, 0, 0, ""};
  EXPECT_EQ(SourceFaultText(broken), "Illegales Zeichen in Zeile 12, Zeichen 1 (kein UTF-8)");
}

// Without the mark a text is UTF-8 only where that reading is sure: valid
// UTF-8 beyond ASCII whose characters Windows-1252 all has. Windows-1252
// whose bytes happen to be valid UTF-8 of characters it lacks stays byte for
// byte and is never refused.
TEST(SourceTexts, UnmarkedTextsAreUtf8OnlyWhereThatReadingIsSure) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;  // the text after
  } const cases[] = {
      // Windows-1252 that ran before, valid UTF-8 by chance.
      {"\xDF before an ellipsis", "'Gru\xDF\x85'", "'Gru\xDF\x85'"},
      {"\xDF before \xB2", "'Ma\xDF\xB2'", "'Ma\xDF\xB2'"},
      {"\xDF before a no-break space", "A\r\nStra\xDF\xA0" "1", "A\r\nStra\xDF\xA0" "1"},
      {"\xE4 before two symbols", "\xE4\xA7\xA9", "\xE4\xA7\xA9"},
      {"one character it lacks among ones it has", "\xC3\xB6 \xDF\x85", "\xC3\xB6 \xDF\x85"},
      // Windows-1252 that is no UTF-8.
      {"Windows-1252", "Gr\xFC\xDF" "e\r\n\xC4", "Gr\xFC\xDF" "e\r\n\xC4"},
      {"UTF-8 cut off at the end", "Gr\xC3\xBC" "e\xC3", "Gr\xC3\xBC" "e\xC3"},
      {"an overlong sequence", "\xC3\xBC\xC0\xAF", "\xC3\xBC\xC0\xAF"},
      {"ASCII", "A = 1\r\n", "A = 1\r\n"},
      // UTF-8 of characters Windows-1252 has, and a character Windows-1252
      // lacks, which is no sure reading.
      {"UTF-8 umlauts", "A\r\nGr\u00FC\u00DFe\r\n\u00C4pfel", Cp("A\r\nGr\u00FC\u00DFe\r\n\u00C4pfel")},
      {"UTF-8 beyond Latin-1", "\n\r\n\u20AC \u201Ex\u201C \u0160", Cp("\n\r\n\u20AC \u201Ex\u201C \u0160")},
      {"Windows-1252 mojibake", "Gr\xC3\xB6\xC3\x9F" "e", "Gr\xF6\xDF" "e"},
      {"UTF-8 whose Windows-1252 reading holds an undefined code", "\u00C1\u00DF", Cp("\u00C1\u00DF")},
      {"UTF-8 with an arrow", "x\r\n\u00E4 \u2192 y", "x\r\n\u00E4 \u2192 y"},
      {"UTF-8 with a C1 control 1252 leaves undefined", "\u00E4\u0081", "\u00E4\u0081"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.bytes;
    TSourceFault fault;
    EXPECT_EQ(SourceTextToAnsi(text, fault), 0);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(fault.line, 0u);
  }
}

// Both loaders of source texts cut their lines in Windows-1252 characters
// (the RAM-file loader reports a last line without line end as ended), and a
// refused file gives no line; without a fault to fill they read bytes.
TEST_F(TextFilesTest, SourceLoadersCutConvertedLinesAndRefuseWholeFiles) {
  const std::string umlauts = TempPath("umlaut.mod");
  WriteFile(umlauts, "\u00E4\u00F6\u00FC\u00E4\u00F6 \u00FC\u00E4\u00F6\u00FC\u00E4\r\nende");
  const std::string refused = TempPath("pfeil.mod");
  WriteFile(refused, std::string(kMark) + "gut\r\n\u2192\r\n");
  for (const bool characterwise : {false, true}) {
    SCOPED_TRACE(characterwise);
    auto load = [&](const std::string& path, TSourceFault* fault, int expected) {
      LineChain chain = Chain({{"stale", 0}});
      const int rc = characterwise ? ReadTextFileLines(path, chain, 8, fault) : LoadTextLines(path, chain, 8, fault);
      EXPECT_EQ(rc, expected);
      return Lines(chain);
    };
    TSourceFault fault;
    EXPECT_EQ(load(umlauts, &fault, 0), (std::vector<Line>{{Cp("\u00E4\u00F6\u00FC\u00E4\u00F6"), 1},
                                                            {Cp("\u00FC\u00E4\u00F6\u00FC\u00E4"), 0},
                                                            {"ende", characterwise ? 2 : 0}}));
    EXPECT_EQ(load(refused, &fault, kErrIllegalChar), std::vector<Line>());
    EXPECT_EQ(fault.line, 2u);
    EXPECT_EQ(load(refused, nullptr, 0), (std::vector<Line>{{std::string(kMark) + "gut", 0}, {"\u2192", 0}}));
  }
}

// The plain reference: iconv's UTF-8 and WINDOWS-1252.
std::optional<std::string> Iconv(std::string_view in, const char* to, const char* from, size_t& stoppedAt) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, iconv_t(-1));
  std::string out(in.size() * 4 + 4, '\0');
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  stoppedAt = size_t(inPtr - in.data());
  if (r == size_t(-1)) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// Random texts of ASCII, line ends, characters Windows-1252 has and lacks,
// and stray bytes, with and without the mark: the converter agrees with
// iconv on which texts are UTF-8 (marked ones, and unmarked valid ones
// beyond ASCII that iconv turns into WINDOWS-1252 whole), on what they
// become, and on where the first character that cannot be converted stands.
TEST(SourceTexts, TheConverterAgreesWithIconvOverRandomTexts) {
  std::mt19937 random(0x5EED106);
  const std::vector<std::string> pieces = {
      "a", "Z", " ", "\r\n", "\n", "\r", "\u00E4", "\u00DF", "\u20AC", "\u0178", "\u2192", "\u0142", "\u65E5",
      "\U0001F600", "\u0081", "\u0080", "\xFF", "\x80", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"};
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  size_t utf8 = 0, refused = 0, kept = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string bytes = random() % 4 == 0 ? std::string(kMark) : std::string();
    const size_t count = random() % 12;
    // Mostly texts of few kinds, so that whole valid ones come often.
    const size_t kinds = 1 + random() % 3;
    std::vector<size_t> chosen;
    for (size_t k = 0; k < kinds; ++k) chosen.push_back(pick(random));
    for (size_t i = 0; i < count; ++i) bytes += pieces[chosen[random() % kinds]];
    SCOPED_TRACE(testing::PrintToString(bytes));

    const bool marked = bytes.starts_with(kMark);
    const std::string_view body = std::string_view(bytes).substr(marked ? kMark.size() : 0);
    size_t at = 0;
    const bool valid = Iconv(body, "UTF-32LE", "UTF-8", at).has_value();
    const bool beyondAscii = std::any_of(body.begin(), body.end(), [](char c) { return uint8_t(c) >= 0x80; });
    std::string text = bytes;
    TSourceFault fault;
    const int result = SourceTextToAnsi(text, fault);
    const std::optional<std::string> converted = Iconv(body, "WINDOWS-1252", "UTF-8", at);
    if (!marked && !(valid && beyondAscii && converted)) {
      ++kept;
      EXPECT_EQ(result, 0);
      EXPECT_EQ(text, bytes);
      continue;
    }
    if (converted) {
      ++utf8;
      EXPECT_EQ(result, 0);
      EXPECT_EQ(text, *converted);
      continue;
    }
    ++refused;
    ASSERT_EQ(result, kErrIllegalChar);
    EXPECT_EQ(text, bytes);
    // Where iconv stopped: the line and the characters before it in its line.
    const std::string_view before = body.substr(0, at);
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < before.size(); ++i) {
      if (before[i] != '\r' && before[i] != '\n') continue;
      if (before[i] == '\r' && i + 1 < before.size() && before[i + 1] == '\n') ++i;
      ++line;
      lineStart = i + 1;
    }
    const std::string_view inLine = before.substr(lineStart);
    const size_t characters =
        size_t(std::count_if(inLine.begin(), inLine.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
    EXPECT_EQ(fault.line, line);
    EXPECT_EQ(fault.column, characters + 1);
  }
  // Each kind of text came often.
  EXPECT_GT(utf8, 1000u);
  EXPECT_GT(refused, 1000u);
  EXPECT_GT(kept, 1000u);
}

TEST_F(TextFilesTest, DeleteNamedFileAnswersTheIoResult) {
  const std::string path = TempPath("del.txt");
  WriteFile(path, "x");
  EXPECT_EQ(DeleteNamedFile(path), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(DeleteNamedFile(path), platform::kDosFileNotFound);
}

}  // namespace
