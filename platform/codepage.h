// Code pages: the engine keeps Windows-1252; old table files hold code page
// 850 (OEM); dBase files of other programs may hold code page 437 or 850.
// UTF-8 only where a person or the system reads the text.
//
// Text files that a person brings and sees (read into a memo, previewed and
// imported by the import wizard) are judged once, whole, before a byte of
// them is used (the engine's own import reads what its caller names and
// guesses nothing, so what an export wrote reads back unchanged):
//   1. A file that begins with the UTF-8 byte order mark, or whose bytes are
//      valid UTF-8 holding at least one multi-byte sequence, is UTF-8,
//      whatever the person said about it; its mark is no character of the
//      text. A sequence cut off by the end of the bytes judged does not
//      count against UTF-8, so the first bytes of a file judge as the whole.
//   2. Any other file is Windows-1252 or code page 850, as the person said.
//   3. Whatever the file's character set, the text becomes Windows-1252;
//      characters it lacks become "?". The judging and the conversion split
//      nowhere but between bytes below 0x80, so a text cut at an ASCII
//      character (a separator, a line end) converts piece by piece alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// One character between code page 850 and Windows-1252. Characters that have
// no counterpart map to a best-fit character; the pairs that exist in both
// code pages round-trip exactly.
uint8_t OemToAnsiChar(uint8_t c);
uint8_t AnsiToOemChar(uint8_t c);
// True when c (code page 850) has an exact Windows-1252 counterpart.
bool OemCharRoundTrips(uint8_t c);
void OemToAnsiBuffer(char* buffer, size_t count);
void AnsiToOemBuffer(char* buffer, size_t count);

// Code page 437 to Windows-1252, the same way (best fits for what 1252
// lacks). Only files of other programs hold it; nothing is written in it.
uint8_t Oem437ToAnsiChar(uint8_t c);
void Oem437ToAnsiBuffer(char* buffer, size_t count);

std::string Cp1252ToUtf8(std::string_view text);
// Characters that Windows-1252 cannot hold become "?".
std::string Utf8ToCp1252(std::string_view text);
// The first character of a UTF-8 text that Windows-1252 cannot hold (also
// the C1 controls of its five undefined codes): its place (1 for the first
// character), its code (0 for bytes that are no UTF-8) and its UTF-8 bytes. Where a "?" would hide a character, a caller
// that must not change the text refuses it instead.
struct TLackingChar {
  size_t place = 0;
  char32_t code = 0;
  std::string bytes;
};
std::optional<TLackingChar> FirstLackingInCp1252(std::string_view utf8);
// The first byte of a Windows-1252 text that stands for no character (the
// five codes Windows-1252 leaves undefined): its 0-based offset.
std::optional<size_t> FirstUndefinedInCp1252(std::string_view cp1252);

enum class TextCharset : uint8_t { kAnsi, kOem, kUtf8 };

// Judges a text file's bytes fed in pieces of any size (rule 1).
class TextCharsetJudge {
 public:
  void Feed(std::string_view bytes);
  // The file's character set; oem is what the person said (rule 2).
  TextCharset Charset(bool oem) const;
  // The bytes of the byte order mark at the file's start (0 or 3).
  size_t MarkSize() const { return markMatched_ == kMarkSize ? kMarkSize : 0; }
  // True when no further bytes can change the verdict (a mark was seen, or
  // a byte that UTF-8 cannot hold after the place of a mark): the rest of a
  // file need not be read.
  bool Settled() const { return MarkSize() > 0 || (invalid_ && fed_ >= kMarkSize); }
  // True when the bytes fed so far end inside a sequence that was valid up
  // to there: a whole text ending so is no UTF-8, though its first bytes
  // judge as UTF-8.
  bool EndsInsideSequence() const { return need_ > 0 && !invalid_; }

  static constexpr size_t kMarkSize = 3;

 private:
  size_t fed_ = 0;
  size_t markMatched_ = 0;  // the leading bytes that agree with the mark
  bool invalid_ = false;
  bool multiByte_ = false;
  // The sequence under way (perhaps begun in an earlier piece): the
  // continuation bytes it still needs, its value so far, the least value
  // its length may carry.
  int need_ = 0;
  char32_t value_ = 0;
  char32_t least_ = 0;
};

// A piece of a text in charset as Windows-1252 (rule 3).
std::string TextToAnsi(std::string_view text, TextCharset charset);
// A whole text file's bytes as Windows-1252 text: judged, its mark dropped,
// converted.
std::string TextFileToAnsi(std::string_view bytes, bool oem);
// Every line end (CR LF, a lone LF, a lone CR) as newline.
std::string WithLineEnds(std::string_view text, std::string_view newline);
// Every line end as CR LF: how an edit shows a text line by line.
std::string LineEndsToCrLf(std::string_view text);

}  // namespace platform
