/*
 * Reads delimited text files line by line into vectors of field strings, and writes values back
 * with quoting, using configurable quote and separator characters. TTextFileParser keeps a
 * buffered read position in the file: Open skips a UTF-8 byte order mark and loads the first
 * character, then each ReadLine splits one line through ReadQuoted and ReadUnquoted, with Fill
 * reloading the buffer from filePosition_. Once reading ends or fails, state_ keeps that result
 * and later calls return it. AppendValue quotes a value only when needed, and TTextFileWriter
 * gathers text in a buffer written at position_, keeping the first error until Close.
 */
#include "engine/interface/textparser.h"

#include <algorithm>
#include <cstring>

namespace TextTransfer {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr const char* kCutShortText = "Unexpected end of file.";

TTextFileParser::TTextFileParser(std::string fileName, char quote, char separator)
    : fileName_(std::move(fileName)), quote_(quote), separator_(separator) {}

TTextFileParser::~TTextFileParser() {
  if (open_) platform::CloseFile(file_);
}

int TTextFileParser::Open(platform::TextCharset charset) {
  const int error = platform::OpenFile(fileName_, platform::kAccessRead | platform::kShareDenyNone, file_);
  if (error != 0) return error;
  open_ = true;
  platform::FileSize(file_, fileSize_);
  buffer_ = std::make_unique<char[]>(kBufferSize);
  charset_ = charset;
  if (charset == platform::TextCharset::kUtf8) {
    static constexpr char kMark[] = "\xEF\xBB\xBF";
    char head[sizeof kMark - 1] = {};
    size_t got = 0;
    // The mark is skipped only when all three bytes are read and match; a shorter file or a failed
    // read leaves filePosition_ at 0.
    if (platform::ReadAt(file_, 0, head, sizeof head, got) == 0 && got == sizeof head &&
        std::memcmp(head, kMark, sizeof head) == 0)
      filePosition_ = sizeof head;
  }
  end_ = false;
  // Loads the first character into current_ so ReadLine can test it before reading anything.
  Next();
  return 0;
}

void TTextFileParser::Fill() {
  size_t got = 0;
  // A failed read or zero bytes marks the end with current_ set to 0; end_ then stops any later
  // call from reading again.
  if (end_ || !open_ || platform::ReadAt(file_, filePosition_, buffer_.get(), kBufferSize, got) != 0 || got == 0) {
    current_ = 0;
    end_ = true;
    return;
  }
  filePosition_ += got;
  len_ = got;
  pos_ = 0;
  Next();
}

void TTextFileParser::Expect(char c) {
  // A zero c expects nothing and just steps on; from ReadLine the current character is never the
  // separator here, so a non-zero separator always throws.
  if (c != 0 && (AtEnd() || current_ != c)) throw ETextFileParser(std::string(1, c) + " expected.");
  Next();
}

void TTextFileParser::ReadQuoted(std::string& field) {
  inQuotes_ = true;
  Next();  // the opening quote
  for (;;) {
    if (AtEnd()) {
      inQuotes_ = false;
      throw ETextFileParser(std::string(1, quote_) + " expected.");
    }
    if (current_ == quote_) {
      // The character after a closing quote stands outside the field.
      inQuotes_ = false;
      Next();
      // A doubled quote, as in a""b, stands for one quote: the second quote falls through and is
      // appended.
      if (AtEnd() || current_ != quote_) return;
      inQuotes_ = true;
    }
    field += current_;
    Next();
  }
}

void TTextFileParser::ThrowWhenCutShort() const {
  if (cutShort_) throw ETextFileParser(kCutShortText);
}

void TTextFileParser::ReadUnquoted(std::string& field) {
  while (!AtEnd()) {
    if (current_ == separator_ || current_ == kCR || current_ == kLF) return;
    // The current character is buffer_[pos_ - 1]: take the run of ordinary
    // characters that follows it in the buffer at once.
    size_t p = pos_;
    // Scans ahead without Next, stopping at the separator, a line end, byte 26 or 0. With buffer
    // "ab,c" and pos_ 1 (current 'a'), p stops at 2, "ab" is appended, and Next moves to ','.
    while (p < len_) {
      const char c = buffer_[p];
      if (c == separator_ || c == kCR || c == kLF || c == 26 || c == 0) break;
      ++p;
    }
    field.append(buffer_.get() + pos_ - 1, p - pos_ + 1);
    pos_ = p;
    Next();
  }
}

int TTextFileParser::ReadLine(std::vector<std::string>& fields) {
  // The strings of the fields are reused from line to line.
  size_t count = 0;
  const auto nextField = [&]() -> std::string& {
    if (count == fields.size()) fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();
    return field;
  };
  // State 1 means the end was reached and -1 an error whose text is in errorText_; fields is
  // emptied in both cases.
  if (state_ != 0) {
    fields.clear();
    return state_;
  }
  if (AtEnd()) {
    fields.clear();
    state_ = 1;
    if (cutShort_) {
      errorText_ = kCutShortText;
      state_ = -1;
    }
    return state_;
  }
  // When the separator is CR, line ends also separate fields, so the whole file reads as one line,
  // with CR LF counted once.
  const bool lineEndSeparates = separator_ == kCR;
  try {
    for (;;) {
      std::string& field = nextField();
      if (!AtEnd() && current_ == quote_)
        ReadQuoted(field);
      else
        ReadUnquoted(field);
      if (AtEnd()) {
        // Reaching the end while cutShort_ is set fails the line with the cut-short text.
        ThrowWhenCutShort();
        break;
      }
      if (lineEndSeparates && (current_ == kCR || current_ == kLF)) {
        if (current_ == kCR) Next();
        if (!AtEnd() && current_ == kLF) Next();
        if (AtEnd()) break;
        continue;
      }
      if (current_ == separator_) {
        Next();
        continue;
      }
      if (current_ == kCR) {
        Next();
        if (!AtEnd() && current_ == kLF) Next();
        break;
      }
      if (current_ == kLF) {
        Next();
        break;
      }
      Expect(separator_);  // a stray character after a closing quote
    }
  } catch (const ETextFileParser& e) {
    errorText_ = e.what();
    fields.clear();
    state_ = -1;
    return state_;
  }
  // Drops strings left over from a longer earlier line.
  fields.resize(count);
  return state_;
}

void AppendValue(std::string& line, std::string_view value, char separator, bool quoteAll) {
  const bool quote = quoteAll || std::any_of(value.begin(), value.end(), [separator](char c) {
                       // An empty value stays unquoted unless quoteAll is set.
                       return c == separator || c == kQuote || c == kCR || c == kLF || c == 26 || c == 0;
                     });
  if (!quote) {
    line += value;
    return;
  }
  line += kQuote;
  for (char c : value) {
    if (c == kQuote) line += kQuote;
    line += c;
  }
  line += kQuote;
}

TTextFileWriter::~TTextFileWriter() { Close(); }

int TTextFileWriter::Create(std::string_view name) {
  error_ = platform::CreateFile(name, platform::kAccessReadWrite | platform::kShareDenyWrite, file_);
  open_ = error_ == 0;
  buffer_.reserve(kBufferSize);
  return error_;
}

void TTextFileWriter::Flush() {
  if (!open_ || buffer_.empty()) return;
  // After the first write error, buffered text is dropped and error_ is kept for Close.
  if (error_ == 0) {
    error_ = platform::WriteAt(file_, position_, buffer_.data(), buffer_.size());
    position_ += buffer_.size();
  }
  buffer_.clear();
}

void TTextFileWriter::Write(std::string_view text) {
  // Text of kBufferSize or more is written straight through in its own flush.
  if (buffer_.size() + text.size() > kBufferSize) Flush();
  if (text.size() >= kBufferSize) {
    buffer_ = text;
    Flush();
    return;
  }
  buffer_ += text;
}

int TTextFileWriter::Close() {
  if (!open_) return error_;
  Flush();
  // A failed close sets kDosWriteFault only when no earlier error was recorded.
  if (platform::CloseFile(file_) != 0 && error_ == 0) error_ = platform::kDosWriteFault;
  open_ = false;
  return error_;
}

}  // namespace TextTransfer
