// Program text files and the text-file slots of running programs.
//
// Line chains. A text file (a module, a program, a memo text) is loaded into
// a chain of line nodes (dynstr::LineNode) and written back from one. A node's
// continuation code tells what followed its text in the file:
//   RamFiles::kLineEnded       a line end;
//   RamFiles::kLineCutAtBlank  a blank at which the line was cut (kept in
//                              neither piece);
//   RamFiles::kLineCut         nothing: the line was cut inside a word, or it
//                              is the last line and no line end follows it.
// A line end in a file is CR LF, CR or LF; written files get CR LF. A run of
// ^Z characters at the very end of a file is the old end-of-file mark and
// ends the file.
//
// Slots. Running programs keep up to three text files open at a time (slots
// 1 to 3); slot 0 is the standard input and output, slot 255 the engine's
// text buffer. Wherever a file name is taken, "RAMTEXT" (in any case) names
// that text buffer instead of a disk file.
//
// Source texts. Jobs, modules, programs run from a file and the files they
// include are written by people, in an editor of any system, so the readers
// of such texts (asked with a TSourceFault) take their bytes through
// SourceTextToAnsi before the lines are split. A text is taken as UTF-8 only
// where that reading is sure; a text that ran as Windows-1252 runs as it
// did, byte for byte:
//   1. Bytes that begin with the UTF-8 byte-order mark are UTF-8; the mark
//      is no character of the text.
//   2. Bytes without the mark are UTF-8 when the whole of them is valid
//      UTF-8 with at least one character beyond ASCII and Windows-1252 has
//      every character they hold. Valid UTF-8 that holds a character
//      Windows-1252 lacks ("Gru\xDF\x85" is U+07C5 as UTF-8) is Windows-1252
//      that happens to be valid UTF-8.
//   3. Any other bytes are Windows-1252 and stay as they are: what was
//      written for the engine reads as it always did.
//   4. A marked text becomes Windows-1252 whole, or not at all: a character
//      Windows-1252 lacks, or bytes that are no UTF-8, refuse the text with
//      kErrIllegalChar, and the fault names its line and its place in the
//      line, as the person's editor counts them.
//   5. What an unmarked text holds is taken by these rules alone, never
//      guessed further: Windows-1252 that reads as UTF-8 of characters it
//      has ("Gr\xC3\xB6\xC3\x9F") is read as UTF-8, and UTF-8 that holds a
//      character Windows-1252 lacks runs as Windows-1252. The byte-order mark
//      settles either: a marked text is UTF-8 and refused where rule 4 says.
// Line ends are ASCII, so the judging and the conversion never move one.
//
// Results are codes, never engine errors: 0, the run-time I/O result of the
// file system (DOS codes, and kIoNotOpenForInput/Output), the text buffer's
// state flag for slot 255, or one of the codes below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/dynstr.h"
#include "engine/base/shortstr.h"

namespace TextFiles {

// Result codes.
inline constexpr int kTextHasStopChar = 1;  // ReadTextFileLines: a NUL or ^Z inside the text
inline constexpr int kErrBadSlot = 18;      // "Keine Datei im aktuellen Verzeichnis"
inline constexpr int kErrBadFileName = 26;  // "Illegaler Dateiname"
inline constexpr int kErrIllegalChar = 45;  // "Illegales Zeichen": a source text refused
inline constexpr int kErrCannotLoad = 37;   // "Datei nicht gefunden oder Zugriff verweigert"
inline constexpr int kErrBreak = 114;       // "Operation abgebrochen"

// Run-time I/O results of text files besides the DOS codes of the file layer.
inline constexpr int kIoNotOpenForInput = 104;
inline constexpr int kIoNotOpenForOutput = 105;

// Slot operations: the numbers of the text-file functions of the language.
inline constexpr int kOpReset = 1;
inline constexpr int kOpRewrite = 2;
inline constexpr int kOpWrite = 3;
inline constexpr int kOpWriteln = 4;
inline constexpr int kOpRead = 5;
inline constexpr int kOpReadLn = 6;
inline constexpr int kOpEoT = 7;
inline constexpr int kOpClose = 8;
inline constexpr int kOpAppend = 9;

// Slot numbers.
inline constexpr int kStdSlot = 0;
inline constexpr int kFirstFileSlot = 1;
inline constexpr int kLastFileSlot = 3;
inline constexpr int kRamTextSlot = 255;

// Where a source text was refused (rule 4).
struct TSourceFault {
  size_t line = 0;      // 1-based; CR LF, CR and LF each end a line
  size_t column = 0;    // 1-based, in characters of the line
  size_t offset = 0;    // characters before it, each earlier line end counted as two
  char32_t code = 0;    // the character; 0 for bytes that are no UTF-8
  std::string lineText; // the line in Windows-1252, "?" for what it lacks
};
// A source text's bytes as Windows-1252 (rules 1 to 5): 0, or
// kErrIllegalChar with fault filled and text unchanged.
int SourceTextToAnsi(std::string& text, TSourceFault& fault);
// The engine's message of a refused source text:
// "Illegales Zeichen in Zeile 3, Zeichen 7 (U+2192)", "(kein UTF-8)" for
// bytes that are none.
std::string SourceFaultText(const TSourceFault& fault);

// Loads a text file through a RAM file: lines of at most maxLength (1..255)
// characters, wrapped at a blank or cut as RamFiles::RamReadLn does. Answers
// 0; kErrCannotLoad with an empty chain when the file cannot be loaded;
// kErrBreak with an empty chain when a user break stopped the load. "RAMTEXT"
// splits the text buffer (RamFiles::TextBufToLines). With a fault to fill
// the file is a source text (rules 1 to 5), and a refused one answers
// kErrIllegalChar with an empty chain.
int LoadTextLines(std::string_view name, dynstr::LineChain& chain, size_t maxLength, TSourceFault* source = nullptr);
// Reads a text file character by character into lines of at most maxLength
// (1..255) characters; a line that reaches it is cut at its last blank, else
// after all its characters. Answers 0; kErrCannotLoad when the file cannot be
// opened; kTextHasStopChar with an empty chain for a NUL or ^Z inside the
// text; or the I/O result of a failed read (empty chain). "RAMTEXT" and a
// source text as above.
int ReadTextFileLines(std::string_view name, dynstr::LineChain& chain, size_t maxLength,
                      TSourceFault* source = nullptr);
// Writes the chain to a new file: each text, then CR LF, a blank or nothing by
// its continuation. Answers the I/O result. To "RAMTEXT" the buffer is emptied
// first, lines that ended drop their trailing blanks, and the buffer's state
// flag is answered.
int SaveTextLines(std::string_view name, const dynstr::LineNode* chain);
// Frees every node; the chain becomes empty.
void FreeLineChain(dynstr::LineChain& chain);

// Opens name (trimmed of blanks) in mode kOpReset, kOpRewrite or kOpAppend in
// the first free slot and answers its number. "RAMTEXT" answers
// kRamTextSlot: reset rewinds the text buffer for reading, rewrite empties it,
// append keeps its text. On failure the answer is 0 and err holds the reason:
// kErrBadFileName for a name without a file-name part, the I/O result when the
// file cannot be opened; callers must not take that 0 for the standard input
// and output. With all three slots busy the answer is 0 and err is left as it
// was: the program is told by the 0 and goes on.
int OpenTextSlot(std::string_view name, int mode, int& err);
// Operation kOpWrite ... kOpClose on a slot. Write and Writeln take text;
// Read (at most min(wanted, 255) characters) and ReadLn deliver into out.
// EoT answers 1 at the end of the file or buffer, else 0. Other operations do
// nothing. Answers the I/O result (the text buffer's state flag for slot
// 255), or kErrBadSlot for a slot that is not open.
int TextSlotOperation(int slot, int operation, std::string_view text, int wanted, ShortStr& out);
// Closes and frees slots 1 to 3, their buffered writes written first; their
// I/O results are not reported. The runs of programs call it when they end
// (JobRun::TRun).
void CloseTextSlots();
// Erases the file; answers the I/O result.
int DeleteNamedFile(std::string_view name);

void UnitInit();
void UnitDone();

}  // namespace TextFiles
