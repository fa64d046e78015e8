/*
 * Splits text into words and hands each to a sink: it decides which bytes are word characters,
 * decodes HTML entities, keeps a sorted stop-word list and runs a state machine over the text.
 * Extract takes a field in pieces; the state, the unfinished word and the unfinished entity name
 * carry from one call to the next, and only a call with lastPiece set hands on what is left. In
 * HTML mode, tags are skipped and an entity that decodes to a word character becomes part of the
 * word. Stop words are dropped before the sink sees them.
 */
#include "engine/storage/fulltext/fulltext_words.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "engine/base/common.h"
#include "engine/base/dynstr.h"
#include "engine/base/textfiles.h"
#include "engine/base/uppercas.h"

namespace FullText {
namespace {

// The letters of Windows-1252 above 127 that count as word characters.
constexpr uint8_t kScaron = 138, kOE = 140, kSmallScaron = 154, kSmallOE = 156, kYDiaeresis = 159;
constexpr uint8_t kMicro = 181;
constexpr uint8_t kFirstUpperLetter = 192, kLastUpperLetter = 214;  // without 215 (x)
constexpr uint8_t kFirstMixedLetter = 216, kLastMixedLetter = 246;  // without 247 (/)
// Every code from here up to 255 counts as a letter, so there is no last small letter.
constexpr uint8_t kFirstSmallLetter = 248;

// Named entities of the form <letter><suffix>: the suffix picks the accent,
// the letter (capital or small) the character. A letter without an entry
// stands for itself.
struct TAccentEntity {
  std::string_view suffix;
  std::string_view letters;
  std::string_view codes;
};
// Codes runs parallel to letters: the k-th letter gives the k-th byte of codes, so codes must hold
// at least as many bytes as letters.
const std::array<TAccentEntity, 6> kAccentEntities = {{
    {"uml", "AOUaou", "\xC4\xD6\xDC\xE4\xF6\xFC"},
    {"acute", "AEIOUaeiou", "\xC1\xC9\xCD\xD3\xDA\xE1\xE9\xED\xF3\xFA"},
    {"grave", "AEIOUaeiou", "\xC0\xC8\xCC\xD2\xD9\xE0\xE8\xEC\xF2\xF9"},
    {"circ", "AEIOUaeiou", "\xC2\xCA\xCE\xD4\xDB\xE2\xEA\xEE\xF4\xFB"},
    {"ring", "Aa", "\xC5\xE5"},
    {"slash", "Ooc", "\xD8\xF8\xA2"},
}};
// Tried after the six array entries, by the same rule.
constexpr TAccentEntity kTildeEntity = {"tilde", "Nn", "\xD1\xF1"};
// Ligatures: "AElig", "aelig", "szlig"; only the first letter is looked at.
constexpr TAccentEntity kLigatureEntity = {"lig", "Aas", "\xC6\xE6\xDF"};
// The length of the whole name. For "szlig", the length is 5, it ends in "lig" and 's' is the
// third letter, so the third byte of codes is the answer.
constexpr size_t kLigatureNameLength = 5;

struct TNamedEntity {
  std::string_view name;
  char code;
};
const std::array<TNamedEntity, 8> kNamedEntities = {{
    {"copy", '\xA9'},
    {"amp", '&'},
    {"quot", '"'},
    {"lt", '<'},
    {"gt", '>'},
    {"reg", '\xAE'},
    {"trade", '\x99'},
    {"nbsp", ' '},
}};
constexpr char kNumericEntityMark = '#';
constexpr int kLastCharCode = 255;

// Compares the upper-cased bytes; strings of different lengths never match.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UPPERCAS::UpCaseChar(a[i]) != UPPERCAS::UpCaseChar(b[i])) return false;
  return true;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

// The character of an accent entity whose name is letter + suffix (or, for
// the ligatures, two letters + "lig").
bool DecodeAccent(std::string_view name, const TAccentEntity& entity, size_t nameLength, char& out) {
  // The suffix is matched ignoring case, but the letter is looked up case-sensitively. A letter
  // not in the list stands for itself: "Yuml" has the right length and suffix, so it gives 'Y'.
  if (name.size() != nameLength || !EndsWithIgnoringCase(name, entity.suffix)) return false;
  const size_t k = entity.letters.find(name[0]);
  out = k == std::string_view::npos ? name[0] : entity.codes[k];
  return true;
}

// Decimal only. "65" gives 65. An empty string, any non-digit (as in "x41"), a code of 0 or a code
// above 255 gives kUnknownEntity. The check inside the loop stops before the code can overflow.
char DecodeNumber(std::string_view digits) {
  if (digits.empty()) return kUnknownEntity;
  int code = 0;
  for (char c : digits) {
    if (!Common::IsDigit(c)) return kUnknownEntity;
    code = code * 10 + (c - '0');
    if (code > kLastCharCode) return kUnknownEntity;
  }
  return code == 0 ? kUnknownEntity : char(code);
}

}  // namespace

bool IsEntityNameChar(char c) { return IsWordChar(c) || Common::IsDigit(c) || c == kNumericEntityMark; }

bool IsWordChar(char ch) {
  const uint8_t c = uint8_t(ch);
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  switch (c) {
    case kScaron:
    case kOE:
    case kSmallScaron:
    case kSmallOE:
    case kYDiaeresis:
    case kMicro: return true;
    default: break;
  }
  return (c >= kFirstUpperLetter && c <= kLastUpperLetter) || (c >= kFirstMixedLetter && c <= kLastMixedLetter) ||
         c >= kFirstSmallLetter;
}

// Checked in this order: numeric, the plain named entities (ignoring case, so "AMP" works), the
// accents, the tilde and the ligatures.
char DecodeEntity(std::string_view name) {
  if (!name.empty() && name[0] == kNumericEntityMark) return DecodeNumber(name.substr(1));
  for (const TNamedEntity& e : kNamedEntities)
    if (EqualIgnoringCase(name, e.name)) return e.code;
  char out = kUnknownEntity;
  for (const TAccentEntity& e : kAccentEntities)
    if (DecodeAccent(name, e, 1 + e.suffix.size(), out)) return out;
  if (DecodeAccent(name, kTildeEntity, 1 + kTildeEntity.suffix.size(), out)) return out;
  if (DecodeAccent(name, kLigatureEntity, kLigatureNameLength, out)) return out;
  return kUnknownEntity;
}

// ---------------------------------------------------------------------------
// Stop words

void TStopWords::Load(std::string_view fileName) {
  // Cleared first, so an empty file name or a file that fails to load leaves no stop words.
  words_.clear();
  if (fileName.empty()) return;
  dynstr::LineChain chain;
  if (TextFiles::LoadTextLines(fileName, chain, ShortStr::kMax) != 0) return;
  // Lines past kMaxStopWords are dropped, and blank lines are skipped. Duplicates are kept.
  for (const dynstr::LineNode* node = chain.get(); node && words_.size() < kMaxStopWords; node = node->next.get()) {
    ShortStr word = node->text.str();
    Common::TrimBlanks(word);
    if (!word.empty()) words_.push_back(word);
  }
  TextFiles::FreeLineChain(chain);
  // Sorted with the same collation that Contains uses for its binary search. The two must agree.
  std::sort(words_.begin(), words_.end(), [](const ShortStr& a, const ShortStr& b) {
    return UPPERCAS::CollateCompare(a, b) < 0;
  });
}

bool TStopWords::Contains(std::string_view word) const {
  auto it = std::lower_bound(words_.begin(), words_.end(), word, [](const ShortStr& a, std::string_view b) {
    return UPPERCAS::CollateCompare(a, b) < 0;
  });
  // lower_bound finds the first word that is not less than the given word. It is a hit only if the
  // collation calls the two equal.
  return it != words_.end() && UPPERCAS::CollateCompare(*it, word) == 0;
}

// ---------------------------------------------------------------------------
// Extraction

TWordExtractor::TWordExtractor(bool html, std::string_view extraChars, const TStopWords* stopWords, TSink sink)
    : html_(html), stopWords_(stopWords), sink_(std::move(sink)) {
  // Extra characters are added to wordSet_ only after entitySet_ is filled, so they never become
  // entity name characters.
  for (int c = 0; c < int(wordSet_.size()); ++c) {
    wordSet_[size_t(c)] = IsWordChar(char(c));
    entitySet_[size_t(c)] = IsEntityNameChar(char(c));
  }
  const ShortStr extras(extraChars);  // as many as a short text holds
  for (char c : extras.view()) wordSet_[uint8_t(c)] = true;
  // stopSet_ holds the bytes at which skipping in Between stops: word characters, plus '<' and '&'
  // in HTML mode.
  for (int c = 0; c < int(stopSet_.size()); ++c)
    stopSet_[size_t(c)] = wordSet_[size_t(c)] || (html_ && (c == '<' || c == '&'));
}

bool TWordExtractor::InWordSet(char c) const { return wordSet_[uint8_t(c)]; }

// Names of 1 to 8 bytes are packed into a uint64 and hashed, and the top 4 bits pick one of 16
// cached slots. The size is stored too, because a shorter name leaves zero bytes that would
// otherwise match. A name that collides overwrites the slot.
char TWordExtractor::Decode(std::string_view name) {
  constexpr size_t kMostBytes = sizeof(uint64_t);
  if (plain_ || name.empty() || name.size() > kMostBytes) return DecodeEntity(name);
  uint64_t bytes = 0;
  std::memcpy(&bytes, name.data(), name.size());
  constexpr uint64_t kMul = 0x9e3779b97f4a7c15ULL;
  constexpr unsigned kIndexShift = 60;  // 16 entries
  static_assert(kDecodedEntries == size_t(1) << (64 - kIndexShift));
  TDecoded& entry = decoded_[size_t(((bytes ^ name.size()) * kMul) >> kIndexShift)];
  if (entry.size != name.size() || entry.name != bytes) entry = {bytes, uint8_t(name.size()), DecodeEntity(name)};
  return entry.code;
}

void TWordExtractor::HandOnWord(std::string_view word) {
  // Empty words are dropped. The stop list is consulted only when it holds any words.
  if (!word.empty() && !(stopWords_ && stopWords_->Size() != 0 && stopWords_->Contains(word))) sink_(word);
}

void TWordExtractor::HandOn() {
  HandOnWord(word_.view());
  word_.clear();
}

// Hands on even an empty word, which HandOnWord then drops.
void TWordExtractor::EndWord(TState next) {
  HandOn();
  state_ = next;
}

void TWordExtractor::Extract(std::string_view text, bool lastPiece) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (state_) {
      case TState::InWord:
        if (InWordSet(c)) {
          // The run of word characters at once.
          size_t end = i + 1;
          while (end < text.size() && InWordSet(text[end])) ++end;
          word_.append(text.substr(i, end - i));
          // Set to end - 1 because the loop increments i.
          i = end - 1;
        } else if (html_ && c == '&') {
          entity_.clear();
          state_ = TState::InEntity;
        } else {
          // In HTML mode, '<' ends the word and opens a tag.
          EndWord(html_ && c == '<' ? TState::InTag : TState::Between);
        }
        break;
      case TState::Between:
        if (!stopSet_[uint8_t(c)]) {
          // Skipped up to the next character that matters.
          while (i + 1 < text.size() && !stopSet_[uint8_t(text[i + 1])]) ++i;
        } else if (html_ && c == '<') {
          state_ = TState::InTag;
        } else if (InWordSet(c)) {
          // A word that ends inside the piece, before anything but an
          // entity, or with the last piece of its field, and fits the word
          // buffer is handed on from the piece itself: what the buffer
          // would have made of it.
          size_t end = i + 1;
          while (end < text.size() && InWordSet(text[end])) ++end;
          // The word counts as ended if it reaches a character that is neither a word character
          // nor, in HTML mode, '&'. At the end of the piece it counts as ended only if this is the
          // last piece. In "ab&uuml;x", "ab" does not end, because the entity may carry the word
          // on.
          const bool ends = end < text.size() ? !(html_ && text[end] == '&') : lastPiece;
          // plain_ forces the buffered path, as does any word longer than a short text.
          if (!plain_ && ends && end - i <= ShortStr::kMax) {
            HandOnWord(text.substr(i, end - i));
            i = end - 1;
          } else {
            // The buffer starts with this character. The InWord state then collects the rest of
            // the run on the next pass.
            word_.assign(std::string_view(&c, 1));
            state_ = TState::InWord;
          }
        } else if (html_ && c == '&') {
          entity_.clear();
          state_ = TState::InEntity;
        }
        break;
      case TState::InTag: {
        // Jumps to '>' or to the end of the piece. The tag stays open into the next piece.
        const size_t close = text.find('>', i);
        if (close == std::string_view::npos) {
          i = text.size();
        } else {
          i = close;
          state_ = TState::Between;
        }
        break;
      }
      case TState::InEntity:
        if (c == ';') {
          const char decoded = Decode(entity_);
          // A decoded word character joins the word, even when the entity came after Between, so
          // an entity can start a word.
          if (InWordSet(decoded)) {
            word_.append(decoded);
            state_ = TState::InWord;
          } else {
            EndWord(TState::Between);
          }
        } else if (entitySet_[uint8_t(c)]) {
          // The run of name characters at once.
          size_t end = i + 1;
          while (end < text.size() && entitySet_[uint8_t(text[end])]) ++end;
          entity_.append(text.substr(i, end - i));
          i = end - 1;
        } else if (c == ' ' && entity_.empty()) {
          EndWord(TState::Between);
        }
        break;
    }
  }
  // A piece that is not the last keeps its unfinished word for the next call.
  if (!lastPiece) return;
  // A word before an entity that never ended is a word all the same.
  if (state_ == TState::InWord || state_ == TState::InEntity) HandOn();
  word_.clear();
  // An unclosed tag is still open at the next call.
  if (state_ != TState::InTag) state_ = TState::Between;
}

}  // namespace FullText
