// The edit model (see models.h).
#include "platform/controls/models.h"

#include <algorithm>

#include "platform/win/window.h"

namespace win {

namespace {

// Copies the text without any CR or LF, so a single-line model never holds a line break. For
// example, "ab\r\ncd" becomes "abcd".
std::string SingleLine(std::string_view text) {
  std::string line(text);
  std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
  return line;
}

// Upper case of a cp1252 letter: the inverse of FoldChar.
uint8_t UpperChar(uint8_t c) {
  // Moves the ASCII small letters and the cp1252 range 0xE0..0xFE, except 0xF7, down by 32. For
  // example, 'a' (0x61) becomes 'A' (0x41). Any other byte is returned unchanged.
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return uint8_t(c - 32);
  return c;
}

}  // namespace

void EditModel::SetText(std::string_view text) {
  text_ = multiLine_ ? std::string(text) : SingleLine(text);
  canUndo_ = false;
  // The cut to the limit happens after line breaks are stripped, so the length the limit counts is
  // the stored length.
  if (int(text_.size()) > limit_) text_.resize(size_t(limit_));
  anchor_ = caret_ = 0;
  modified_ = false;
  // A rich model restarts with one auto-colour format per character, so formats_ matches text_
  // again.
  if (rich_) formats_.assign(text_.size(), kFormatAutoColor);
}

void EditModel::SetLimit(int limit) { limit_ = limit > 0 ? limit : kDefaultLimit; }

void EditModel::SetSel(int start, int end) {
  const int length = int(text_.size());
  if (start < 0) {
    anchor_ = caret_;
    return;
  }
  // The anchor is clamped to the length, but end is only replaced when it is negative or past the
  // end.
  if (end < 0 || end > length) end = length;
  anchor_ = std::min(start, length);
  caret_ = end;
}

bool EditModel::ReplaceSel(std::string_view text, bool typed, bool canUndo) {
  std::string insert = multiLine_ ? std::string(text) : SingleLine(text);
  if (typed && upper_)
    for (char& c : insert) c = char(UpperChar(uint8_t(c)));
  const int start = SelStart(), end = SelEnd();
  // The room is the limit minus what stays after the selection is removed. For example, with limit
  // 10, 8 characters and 2 of them selected, room is 4, so "abcdef" is cut to "abcd" and the call
  // returns false.
  const int room = limit_ - (int(text_.size()) - (end - start));
  const bool whole = int(insert.size()) <= room;
  if (!whole) insert.resize(size_t(std::max(0, room)));
  // Never cut a line break in two.
  if (!whole && !insert.empty() && insert.back() == '\r') insert.pop_back();
  if (!canUndo) {
    canUndo_ = false;
  } else if (typed && typing_ && canUndo_ && end == start && start == undoStart_ + int(inserted_.size())) {
    inserted_ += insert;
  } else if (!insert.empty() || end > start) {
    canUndo_ = true;
    typing_ = typed;
    undoStart_ = start;
    removed_ = text_.substr(size_t(start), size_t(end - start));
    inserted_ = insert;
  }
  // This must run before the text is replaced, because Reformat reads the formats of the old text
  // around the change.
  Reformat(start, end - start, int(insert.size()));
  text_.replace(size_t(start), size_t(end - start), insert);
  anchor_ = caret_ = start + int(insert.size());
  if (!insert.empty() || end > start) modified_ = true;
  return whole;
}

bool EditModel::Backspace() {
  if (SelEnd() == SelStart()) {
    if (caret_ == 0) return false;
    // The anchor moves one step back, so a CR LF before the caret is removed whole.
    anchor_ = Step(caret_, -1);
  }
  return ReplaceSel({}, false);
}

bool EditModel::DeleteForward() {
  if (SelEnd() == SelStart()) {
    if (caret_ >= int(text_.size())) return false;
    anchor_ = Step(caret_, 1);
  }
  return ReplaceSel({}, false);
}

int EditModel::Step(int pos, int direction) const {
  const int length = int(text_.size());
  const auto crlfAt = [&](int at) { return at >= 0 && at + 1 < length && text_[size_t(at)] == '\r' && text_[size_t(at) + 1] == '\n'; };
  // Going back, crlfAt(pos - 2) checks whether pos sits just after a CR LF. For example, in
  // "a\r\nb", stepping back from 3 gives 1.
  if (direction < 0) return pos <= 0 ? 0 : pos - (crlfAt(pos - 2) ? 2 : 1);
  return pos >= length ? length : pos + (crlfAt(pos) ? 2 : 1);
}

bool EditModel::Undo() {
  if (!canUndo_) return false;
  Reformat(undoStart_, int(inserted_.size()), int(removed_.size()));
  // Puts removed_ back in place of inserted_. The swap below turns the record around, so a second
  // Undo redoes the change.
  text_.replace(size_t(undoStart_), inserted_.size(), removed_);
  std::swap(removed_, inserted_);
  typing_ = false;
  anchor_ = undoStart_;
  // After the swap, inserted_ holds what was just put back, and that text becomes the selection.
  caret_ = undoStart_ + int(inserted_.size());
  modified_ = true;
  return true;
}

void EditModel::MoveTo(int position, bool extend) {
  // The caret is clamped into 0..length. Without extend, the anchor follows the caret and the
  // selection collapses.
  caret_ = std::clamp(position, 0, int(text_.size()));
  if (!extend) anchor_ = caret_;
}

std::string EditModel::Shown() const {
  // The password mask keeps the text's length: one mask byte for each character.
  return password_ ? std::string(text_.size(), char(password_)) : text_;
}

void EditModel::SetRich(bool on) {
  rich_ = on;
  formats_.assign(on ? text_.size() : 0, kFormatAutoColor);
}

uint32_t EditModel::FormatAt(int pos) const {
  if (formats_.empty()) return kFormatAutoColor;
  // Positions past the end clamp to the last character, so the end of the text reports the format
  // of the character before it.
  return formats_[size_t(std::clamp(pos, 0, int(formats_.size()) - 1))];
}

void EditModel::SetFormat(int start, int end, uint32_t mask, uint32_t value) {
  const int length = int(formats_.size());
  start = std::clamp(start, 0, length);
  // A negative end means the end of the formats. In a plain model formats_ is empty, so the loop
  // sets nothing.
  end = end < 0 ? length : std::clamp(end, start, length);
  for (int i = start; i < end; ++i) formats_[size_t(i)] = (formats_[size_t(i)] & ~mask) | (value & mask);
}

void EditModel::Reformat(int start, int removed, int inserted) {
  if (!rich_) return;
  // Inserted characters copy the format of the character before start. At position 0 they copy the
  // first character after the removed range, and an empty model gives auto colour.
  const uint32_t format = start > 0 ? FormatAt(start - 1) : FormatAt(start + removed);
  formats_.erase(formats_.begin() + start, formats_.begin() + start + removed);
  formats_.insert(formats_.begin() + start, size_t(inserted), format);
}

std::vector<EditLine> BreakLines(std::string_view text, int width, bool wrap,
                                 const std::function<int(uint8_t)>& charWidth) {
  // Adapts a width that depends only on the character to the form that also takes the x position,
  // which is ignored here.
  return BreakLines(text, width, wrap, [&](uint8_t c, int) { return charWidth(c); });
}

std::vector<EditLine> BreakLines(std::string_view text, int width, bool wrap,
                                 const std::function<int(uint8_t, int)>& charWidth) {
  std::vector<EditLine> lines;
  const int length = int(text.size());
  int start = 0;
  while (true) {
    // Each pass handles one hard line, from start up to the next CR LF or the end of the text.
    const size_t found = text.find("\r\n", size_t(start));
    const int hardEnd = found == std::string_view::npos ? length : int(found);
    // Soft breaks within the hard line [start, hardEnd).
    while (wrap && start < hardEnd) {
      int used = 0, fit = start;
      // Characters are added while the running width stays within the width. The x passed to
      // charWidth is the width used so far on this line.
      while (fit < hardEnd && used + charWidth(uint8_t(text[size_t(fit)]), used) <= width)
        used += charWidth(uint8_t(text[size_t(fit)]), used), ++fit;
      // The rest of the hard line fits, so it becomes the last line below.
      if (fit >= hardEnd) break;
      // Spaces that do not fit still end the line.
      int spaces = fit;
      while (spaces < hardEnd && text[size_t(spaces)] == ' ') ++spaces;
      int end = spaces > fit ? spaces : fit;
      if (spaces == fit) {
        const size_t space = text.substr(size_t(start), size_t(fit - start)).rfind(' ');
        // Breaks after the last space that fits. If there is none, it breaks at fit, taking at
        // least one character so that a character wider than the box still moves on. For example,
        // with width 5 and 1 per character, "ab cdefg" gives lines {0,3} and {3,5}.
        end = space != std::string_view::npos ? start + int(space) + 1 : std::max(fit, start + 1);
      }
      // If the break reaches the hard end, the remainder is emitted as the final line of this hard
      // line.
      if (end >= hardEnd) break;
      lines.push_back({start, end - start});
      start = end;
    }
    lines.push_back({start, hardEnd - start});
    if (found == std::string_view::npos) return lines;
    // The next hard line starts past the two-byte CR LF.
    start = hardEnd + 2;
  }
}

int LineOf(const std::vector<EditLine>& lines, int pos) {
  const auto after = std::upper_bound(lines.begin(), lines.end(), pos,
                                      [](int p, const EditLine& line) { return p < line.start; });
  return std::max(0, int(after - lines.begin()) - 1);
}

}  // namespace win
