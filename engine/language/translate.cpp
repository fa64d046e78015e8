/*
 * Builds and caches node trees for compiled byte code lines. TReader reads the bytes by recursive
 * descent: Sum calls Term, Term calls Operand, and Operand calls Sum again for brackets,
 * subscripts, assignments and arguments. Each node is appended to the TTranslation's node and kid
 * vectors, and hi tracks the furthest byte looked at. CachedTranslation keys a fixed table of
 * slots by code pointer and start. It remembers a line on first sight and translates it on the
 * second, or at once when the line holds the NLoop byte or the mode says so. Replaced translations
 * wait in a retired list until FreeRetiredTranslationsNow.
 */
#include "engine/language/translate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "engine/base/bytes.h"
#include "engine/language/bytecode.h"
#include "engine/language/interp.h"

namespace Zet02 {

using namespace ByteCode;

namespace {

class TReader {
 public:
  TReader(std::string_view code, TTranslation& out) : code_(code), out_(out) {}

  // The sum at pos; -1 when it is not translated. pos moves behind it.
  int64_t Sum(size_t& pos) {
    return Chain(pos, TNodeKind::kSum, [this](size_t& p) { return Term(p); },
                 [](uint8_t b) { return b == tkPlus || b == tkMinus; });
  }
  // One past the highest byte index that Byte or Has has touched. CachedTranslation copies the
  // bytes up to here, so a later change inside that range is noticed as different code.
  size_t hi = 0;

 private:
  template <typename Next, typename IsOp>
  int64_t Chain(size_t& pos, TNodeKind kind, Next next, IsOp isOp) {
    // The chain node's range begins at its first operand or term, not at the first operator.
    const size_t start = pos;
    const int64_t first = next(pos);
    if (first < 0) return -1;
    // parts holds node indices. Each part after the first gets its operator written into its own
    // op field; the first part's op is left as it was.
    std::vector<uint32_t> parts{uint32_t(first)};
    while (pos < code_.size() && isOp(Byte(pos))) {
      const uint8_t op = Byte(pos);
      ++pos;
      const int64_t more = next(pos);
      if (more < 0) return -1;
      // For "a - b" the node of b gets tkMinus, so the operator travels with the operand it
      // precedes rather than with the chain.
      out_.nodes[size_t(more)].op = op;
      parts.push_back(uint32_t(more));
    }
    // A lone operand or term is returned as its own node, so no chain node of one child is ever
    // made.
    if (parts.size() == 1) return first;
    TNode n;
    n.kind = kind;
    n.start = uint32_t(start);
    n.end = uint32_t(pos);
    return Add(n, parts);
  }

  int64_t Term(size_t& pos) {
    return Chain(pos, TNodeKind::kTerm, [this](size_t& p) { return Operand(p); },
                 [](uint8_t b) { return b == tkMul || b == tkSlash || b == tkIntDiv || b == tkMod; });
  }

  // Every single-byte read goes through here so that hi grows with it; reading at pos 10 makes hi
  // at least 11.
  uint8_t Byte(size_t pos) {
    hi = std::max(hi, pos + 1);
    return uint8_t(code_[pos]);
  }
  // Whether n more bytes are there from pos.
  bool Has(size_t pos, size_t n) {
    // Only checks and extends hi, reading nothing. A request past the end leaves hi unchanged: pos
    // 5 with n 3 in a 7-byte code gives false.
    if (pos + n > code_.size()) return false;
    hi = std::max(hi, pos + n);
    return true;
  }
  int64_t Add(TNode n, const std::vector<uint32_t>& parts) {
    // A rounding suffix needs a semicolon, then the byte-constant token, then its value byte
    // behind end. So with end 10 the code must be at least 13 bytes long. The Byte calls happen
    // only when that length holds.
    n.suffix = n.end + 2 < code_.size() && Byte(n.end) == tkSemicolon && Byte(n.end + 1) == tkByteConst;
    const auto all = [&](auto test) {
      return std::all_of(parts.begin(), parts.end(), [&](uint32_t k) { return test(out_.nodes[k]); });
    };
    // A chain is pure when all its parts are pure. It holds an element when it is pure and at
    // least one part holds an element.
    if (n.kind == TNodeKind::kSum || n.kind == TNodeKind::kTerm) {
      n.pure = all([](const TNode& k) { return k.pure; });
      n.element = n.pure && !all([](const TNode& k) { return !k.element; });
    } else if (n.kind == TNodeKind::kArray) {
      // With an assignment the last part is the assigned sum, so only the parts before it are
      // subscripts.
      const size_t subscripts = parts.size() - (n.assign ? 1 : 0);
      n.plainIndex = std::all_of(parts.begin(), parts.begin() + long(subscripts), [&](uint32_t k) {
        const TNode& s = out_.nodes[k];
        return s.pure && !s.suffix && !s.element;
      });
      // An array read with plain subscripts is both pure and an element; an assignment to an
      // element is neither.
      n.pure = n.element = n.plainIndex && !n.assign;
    } else {
      // Every other kind is pure only when quick. A sign, bracket or call is therefore never pure,
      // even around pure children.
      n.pure = n.quick;
    }
    // Children are always added before their parent, so a parent's node index is higher than each
    // of its children's. Its kid indices form one contiguous block starting at first.
    n.first = uint32_t(out_.kids.size());
    n.count = uint32_t(parts.size());
    out_.kids.insert(out_.kids.end(), parts.begin(), parts.end());
    out_.nodes.push_back(n);
    return int64_t(out_.nodes.size() - 1);
  }
  // Sums separated by ',' from pos; false when one is not translated.
  bool SumList(size_t& pos, std::vector<uint32_t>& parts) {
    for (;;) {
      const int64_t s = Sum(pos);
      if (s < 0) return false;
      parts.push_back(uint32_t(s));
      // The separator byte is tkAnd. The list ends at the first byte that is not tkAnd, and the
      // caller then checks that byte itself, for example a closing bracket.
      if (pos >= code_.size() || Byte(pos) != tkAnd) return true;
      ++pos;
    }
  }

  int64_t Operand(size_t& pos) {
    // At least the token byte must exist, or the operand counts as cut off.
    if (!Has(pos, 1)) return -1;
    TNode n;
    n.start = uint32_t(pos);
    n.token = Byte(pos);
    // Raw pointer for the multi-byte fields; each use of it comes after a Has check that covers
    // those bytes.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(code_.data()) + pos;
    std::vector<uint32_t> parts;
    switch (n.token) {
      case tkByteConst:
      case tkWordConst:
      case tkRealConst: {
        // The constant's width behind the token: byte 1, word 2, real 8. A word constant therefore
        // takes 3 bytes in all.
        const size_t width = n.token == tkByteConst ? 1 : n.token == tkWordConst ? 2 : 8;
        if (!Has(pos, 1 + width)) return -1;
        n.kind = TNodeKind::kNumber;
        n.number = n.token == tkByteConst ? p[1] : n.token == tkWordConst ? bytes::GetU16(p + 1) : bytes::GetF64(p + 1);
        // Only byte and word constants can be quick, and only when the code reaches beyond pos +
        // 3. A byte constant at pos 0 of a 3-byte code is not quick.
        n.quick = n.token != tkRealConst && pos + 3 < code_.size();
        pos += 1 + width;
        break;
      }
      case tkStringConst:
      case tkFields:
        // A length byte follows the token, then that many bytes; a length of 5 makes the operand 7
        // bytes long.
        if (!Has(pos, 2) || !Has(pos + 2, p[1])) return -1;
        n.kind = TNodeKind::kText;
        pos += 2 + p[1];
        break;
      case tkVar:
        if (!Has(pos, 3)) return -1;
        // A two-byte variable number follows the token.
        n.index = bytes::GetU16(p + 1);
        pos += 3;
        if (!Assignment(pos, n, parts)) return -1;
        n.kind = n.assign ? TNodeKind::kAssignVar : TNodeKind::kVar;
        // A plain read is quick only when the code reaches beyond the operand's first three bytes.
        n.quick = !n.assign && n.start + 3 < code_.size();
        break;
      case tkArrayVar: {
        if (!Has(pos, 4)) return -1;
        n.kind = TNodeKind::kArray;
        n.index = bytes::GetU16(p + 1);
        // The dimension byte must lie from 1 to 10, and exactly that many subscript sums must
        // stand inside the brackets.
        const uint8_t dims = p[3];
        pos += 4;
        if (dims == 0 || dims > 10 || pos >= code_.size() || Byte(pos) != tkBracket) return -1;
        ++pos;
        if (!SumList(pos, parts) || parts.size() != dims) return -1;
        if (pos >= code_.size() || Byte(pos) != tkBracketClose) return -1;
        ++pos;
        // The assigned sum is appended after the subscripts, which is the order Add relies on when
        // it counts subscripts.
        if (!Assignment(pos, n, parts)) return -1;
        break;
      }
      case tkField:
        // A field operand is four bytes, token included, optionally followed by an assignment.
        if (!Has(pos, 4)) return -1;
        pos += 4;
        if (!Assignment(pos, n, parts)) return -1;
        n.kind = n.assign ? TNodeKind::kFieldSet : TNodeKind::kFixed;
        break;
      case tkTable:
      case tkFontRef:
      case tkAlles:
        n.kind = TNodeKind::kFixed;
        {
          // Widths include the token byte: table 2, font reference 3, and 1 for tkAlles.
          const size_t width = n.token == tkTable ? 2 : n.token == tkFontRef ? 3 : 1;
          if (!Has(pos, width)) return -1;
          pos += width;
        }
        break;
      case tkOpen: {
        n.kind = TNodeKind::kParen;
        ++pos;
        const int64_t s = Sum(pos);
        if (s < 0 || pos >= code_.size() || Byte(pos) != tkClose) return -1;
        ++pos;
        parts.push_back(uint32_t(s));
        break;
      }
      case tkPlus:
      case tkMinus: {
        n.kind = TNodeKind::kSign;
        ++pos;
        // A sign takes a single operand, not a sum. In "-a*b" the sign node covers "-a", and the
        // term then multiplies it by b.
        const int64_t o = Operand(pos);
        if (o < 0) return -1;
        parts.push_back(uint32_t(o));
        break;
      }
      case tkChoice:
        if (!ChoiceForm(pos, n, parts)) return -1;
        break;
      case tkNLoop:
        if (!NLoopForm(pos, n, parts)) return -1;
        break;
      case tkProcCall:
        if (!Has(pos, 3)) return -1;
        n.kind = TNodeKind::kProcCall;
        n.index = bytes::GetU16(p + 1);
        pos += 3;
        if (!Bracketed(pos, parts)) return -1;
        break;
      default:
        // Any token that is neither a system function group nor the star function ends the
        // translation. For these the one byte after the token is the function code.
        if (!IsSysFuncGroup(n.token) && n.token != tkStarFunc) return -1;
        if (!Has(pos, 2)) return -1;
        n.kind = TNodeKind::kSysCall;
        n.index = p[1];
        pos += 2;
        // The direct-form check needs the argument count, so it can only run after the brackets
        // are read.
        if (!Bracketed(pos, parts) || !HasDirectCall(n.token, p[1], parts.size())) return -1;
        break;
    }
    // A member chain or an index suffix behind the operand is left to the
    // interpreter's own descent.
    if (pos < code_.size() && (Byte(pos) == tkDot || Byte(pos) == tkBracket)) return -1;
    n.end = uint32_t(pos);
    return Add(n, parts);
  }

  // An assignment ":=" sum that may follow at pos: n.assign tells whether
  // there is one, its sum goes to parts. False when its sum is not
  // translated.
  bool Assignment(size_t& pos, TNode& n, std::vector<uint32_t>& parts) {
    // parts receives the assigned sum after anything the caller put there before.
    n.assign = pos < code_.size() && Byte(pos) == tkAssign;
    if (!n.assign) return true;
    ++pos;
    const int64_t s = Sum(pos);
    parts.push_back(uint32_t(s));
    return s >= 0;
  }

  // A call's arguments in brackets, empty brackets, or none at all; false
  // when an argument is not translated or the brackets do not close.
  bool Bracketed(size_t& pos, std::vector<uint32_t>& parts) {
    // Empty brackets are consumed with no arguments. No bracket at all leaves pos where it is,
    // which also means no arguments.
    if (pos + 1 < code_.size() && Byte(pos) == tkOpen && Byte(pos + 1) == tkClose) {
      pos += 2;
    } else if (pos < code_.size() && Byte(pos) == tkOpen) {
      ++pos;
      if (!Arguments(pos, parts) || pos >= code_.size() || Byte(pos) != tkClose) return false;
      ++pos;
    }
    return true;
  }

  // The arguments of a call: sums, or an array named whole for a
  // VAR array parameter (the call reads it; as a value it is the array
  // operand without its subscripts).
  bool Arguments(size_t& pos, std::vector<uint32_t>& parts) {
    for (;;) {
      // A whole array is its token, a two-byte number and a dimension byte, followed directly by
      // tkAnd or tkClose. It becomes a childless kFixed node over those four bytes, which is not
      // pure.
      if (Has(pos, 5) && Byte(pos) == tkArrayVar && (Byte(pos + 4) == tkAnd || Byte(pos + 4) == tkClose)) {
        TNode n;
        n.kind = TNodeKind::kFixed;
        n.token = tkArrayVar;
        n.start = uint32_t(pos);
        pos += 4;
        n.end = uint32_t(pos);
        parts.push_back(uint32_t(Add(n, {})));
      } else {
        const int64_t s = Sum(pos);
        if (s < 0) return false;
        parts.push_back(uint32_t(s));
      }
      if (pos >= code_.size() || Byte(pos) != tkAnd) return true;
      ++pos;
    }
  }

  // 213 n, n offset bytes, the selector, the alternatives; the offsets
  // count from the selector's first byte.
  bool ChoiceForm(size_t& pos, TNode& n, std::vector<uint32_t>& parts) {
    // count must be at least 2. offsets[0..count-2] give the alternatives and offsets[count-1]
    // gives the end. With count 3 and offsets o0, o1, o2, the alternatives start at start+o0-1 and
    // start+o1-1, and reading resumes at start+o2.
    n.kind = TNodeKind::kChoice;
    if (!Has(pos, 2)) return false;
    const uint8_t count = Byte(pos + 1);
    if (count < 2 || !Has(pos + 2, count)) return false;
    const size_t offsets = pos + 2;
    const size_t start = offsets + count;
    size_t p = start;
    const int64_t selector = Sum(p);
    if (selector < 0) return false;
    parts.push_back(uint32_t(selector));
    for (size_t k = 1; k < count; ++k) {
      size_t at = start + Byte(offsets + k - 1);
      if (at == 0) return false;
      --at;
      if (at > code_.size()) return false;
      const int64_t alternative = Sum(at);
      if (alternative < 0) return false;
      parts.push_back(uint32_t(alternative));
    }
    pos = start + Byte(offsets + count - 1);
    return pos <= code_.size();
  }

  // 215 [250 length] 255 variable ',' count {',' item}.
  bool NLoopForm(size_t& pos, TNode& n, std::vector<uint32_t>& parts) {
    // An optional prefix of tkNLoopBody and a length byte bounds the loop. The length byte is
    // followed by the variable token, its two-byte number and tkAnd.
    n.kind = TNodeKind::kNLoop;
    ++pos;
    size_t end = code_.size();
    if (pos < code_.size() && Byte(pos) == tkNLoopBody) {
      if (!Has(pos, 2)) return false;
      // With length 10 at pos 5, end is 5+2+10+1 = 18, capped at the code's size.
      end = std::min(code_.size(), pos + 2 + Byte(pos + 1) + 1);
      pos += 2;
    }
    if (!Has(pos, 4) || Byte(pos) != tkVar || Byte(pos + 3) != tkAnd) return false;
    n.index = bytes::GetU16(reinterpret_cast<const uint8_t*>(code_.data()) + pos + 1);
    pos += 4;
    if (!SumList(pos, parts)) return false;
    // pos jumps at least to end. Without a prefix end is the code's size, so the loop takes the
    // rest of the line.
    pos = std::max(pos, end);
    return true;
  }

  std::string_view code_;
  // Both refer to storage the reader does not own; code and output must outlive the reader.
  TTranslation& out_;
};

// One cache slot. data, size and start say where the code was seen, and bytes says what it held.
struct TCacheEntry {
  const char* data = nullptr;
  size_t size = 0;
  size_t start = 0;
  bool translated = false;  // else seen once (or not translatable)
  // True only when a translation was made and succeeded; a slot marked translated but not usable
  // answers nullptr without trying again.
  bool usable = false;
  std::string bytes;        // the bytes read, from start
  // Owned here until retired; the pointer CachedTranslation hands out points into it.
  std::unique_ptr<TTranslation> translation;
};

constexpr size_t kCacheSlots = 512;
// A fixed number of slots: a code that hashes to a taken slot evicts its occupant.
std::array<TCacheEntry, kCacheSlots> g_cache;
// Translations put out of the cache while runs may still be inside them.
std::vector<std::unique_ptr<TTranslation>> g_retired;

// Moves the slot's translation to g_retired instead of freeing it, so a run still inside it keeps
// valid nodes. The flag makes FreeRetiredTranslations do the work. A slot without a translation
// changes nothing.
void Retire(TCacheEntry& e) {
  if (!e.translation) return;
  g_retired.push_back(std::move(e.translation));
  g_translationsRetired = true;
}
TTranslationMode g_mode = TTranslationMode::kNormal;

// Mixes the code pointer with a multiple of start, folds the high bits down and takes the result
// modulo the slot count. Different codes may share a slot.
size_t SlotOf(const char* data, size_t start) {
  const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(data)) + start * 0x9E3779B97F4A7C15ull;
  return size_t((key ^ (key >> 17) ^ (key >> 31)) % kCacheSlots);
}

}  // namespace

bool Translate(std::string_view code, size_t start, TTranslation& out, size_t& hi) {
  // out is reset first because a failed reader leaves partial nodes behind. hi is set even on
  // failure, so the caller knows which bytes were looked at.
  out = TTranslation();
  TReader reader(code, out);
  size_t pos = start;
  const int64_t root = reader.Sum(pos);
  hi = reader.hi;
  if (root < 0) return false;
  out.root = uint32_t(root);
  return true;
}

const TTranslation* CachedTranslation(std::string_view code, size_t start) {
  // Off mode, and a start at or past the end, never touch the cache.
  if (g_mode == TTranslationMode::kOff || start >= code.size()) return nullptr;
  TCacheEntry& e = g_cache[SlotOf(code.data(), start)];
  // Same place, same length and the same bytes as stored. Only the bytes kept in e.bytes are
  // compared, so changes beyond them do not count as a different code.
  const bool same = e.data == code.data() && e.size == code.size() && e.start == start &&
                    code.size() - start >= e.bytes.size() &&
                    std::memcmp(code.data() + start, e.bytes.data(), e.bytes.size()) == 0;
  // A known line is answered without reading it again. A failed translation stays failed until the
  // code's place, length or kept bytes change.
  if (same && e.translated) return e.usable ? e.translation.get() : nullptr;
  // A line that loops is worth its translation on the first run.
  const bool loops = std::memchr(code.data() + start, tkNLoop, code.size() - start) != nullptr;
  // Translation is skipped only on a first sight in normal mode without a loop byte. Otherwise
  // control falls through to translate, and a second sight of the same unchanged code lands there
  // too.
  if (!same && g_mode == TTranslationMode::kNormal && !loops) {
    // First sight: remember the place and bytes; translate when it comes
    // again unchanged.
    e.data = code.data();
    e.size = code.size();
    e.start = start;
    e.translated = false;
    e.usable = false;
    // Up to 256 bytes are kept, enough to recognise the code when it comes back.
    e.bytes.assign(code.substr(start, std::min<size_t>(code.size() - start, 256)));
    // Drops whatever translation the slot's previous code left.
    Retire(e);
    return nullptr;
  }
  Retire(e);
  e.translation = std::make_unique<TTranslation>();
  // hi starts at start, so an empty read copies no bytes.
  size_t hi = start;
  e.data = code.data();
  e.size = code.size();
  e.start = start;
  e.translated = true;
  e.usable = Translate(code, start, *e.translation, hi);
  // Exactly the bytes the reader looked at are kept. max keeps the length from going negative
  // should hi be below start.
  e.bytes.assign(code.substr(start, std::max(hi, start) - start));
  // On failure the slot still counts as translated, so later runs get nullptr at once. The
  // translation is retired, and the kept bytes revert to the 256-byte prefix.
  if (!e.usable) {
    // Keep only the first bytes, enough to know the code again.
    e.bytes.assign(code.substr(start, std::min<size_t>(code.size() - start, 256)));
    Retire(e);
  }
  return e.usable ? e.translation.get() : nullptr;
}

void SetTranslationMode(TTranslationMode mode) {
  // Clearing drops entries made under the previous mode, so the new mode governs every code from
  // now on.
  g_mode = mode;
  ClearTranslations();
}

void ClearTranslations() {
  // Each slot's translation is retired rather than freed, because a run may still hold its
  // pointer, and the slot is reset.
  for (TCacheEntry& e : g_cache) {
    Retire(e);
    e = TCacheEntry();
  }
}

// Set by Retire and cleared by FreeRetiredTranslationsNow, so the usual call of
// FreeRetiredTranslations costs one test.
bool g_translationsRetired = false;

void FreeRetiredTranslationsNow() {
  // Frees all retired translations at once; pointers into them must no longer be in use.
  g_retired.clear();
  g_translationsRetired = false;
}

}  // namespace Zet02
