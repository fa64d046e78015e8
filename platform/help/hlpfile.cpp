// The reader of binary help files (see hlpfile.h).
#include "platform/help/hlpfile.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>

#include "platform/collate.h"
#include "platform/gdi/dib.h"

namespace help {

namespace {

constexpr uint32_t kFileMagic = 0x00035F3F;
constexpr uint16_t kTreeMagic = 0x293B;
constexpr uint16_t kSystemMagic = 0x036C;
// The size of a B+ tree's header as WalkTree reads it: magic 2, 2 skipped, page size 2, 20
// skipped, first page 2, 2 skipped, page count 2, levels 2, 4 skipped, 38 in all; page p starts 38
// + p x page size bytes into the tree.
constexpr size_t kTreeHeader = 38;
// The header in front of each |TOPIC block; a record position below 12 lies in no block, and
// TopicData keeps only the bytes after it.
constexpr uint32_t kBlockHeader = 12;
// A text record's fixed header: size, expanded size, 4 skipped bytes, next link and first part's
// length (4 bytes each) and the type byte, 21 in all; the first part's length counts it.
constexpr size_t kLinkHeader = 21;
// Bounds that keep a hostile file from making the reader work without end.
constexpr size_t kMostTopicBytes = size_t(64) << 20;
// kMostPixels caps one bitmap's width x height; kMostPixelsInFile is the budget that all of a
// file's pictures share (TopicParser::budget_).
constexpr size_t kMostPixels = size_t(16) << 20;
constexpr size_t kMostPixelsInFile = size_t(32) << 20;

// Thrown by every failed check while reading; HelpFile::Parse turns it into no file, ReadPicture
// into an empty picture.
struct Damaged {};

// A bounded reader: every read past the end throws Damaged.
class Reader {
 public:
  Reader() = default;
  // The span is not owned, so the bytes must outlive the reader.
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Pos() const { return pos_; }
  size_t Left() const { return bytes_.size() - pos_; }
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  // Seeking to the very end is allowed (nothing is then left to read); a position past it throws.
  void Seek(size_t pos) {
    if (pos > bytes_.size()) throw Damaged{};
    pos_ = pos;
  }
  void Skip(size_t n) { Take(n); }
  // Every read goes through Take, so even U8 throws at the end instead of indexing past the span.
  uint8_t U8() { return bytes_[Take(1)]; }
  // Numbers are little-endian: bytes 0x34 0x12 give 0x1234.
  uint16_t U16() {
    const size_t p = Take(2);
    return uint16_t(bytes_[p] | bytes_[p + 1] << 8);
  }
  int16_t I16() { return int16_t(U16()); }
  // The low word comes first, so bytes 01 00 02 00 give 0x00020001.
  uint32_t U32() {
    const uint32_t low = U16();
    return low | uint32_t(U16()) << 16;
  }
  int32_t I32() { return int32_t(U32()); }
  // The span points into the reader's bytes; nothing is copied.
  std::span<const uint8_t> Bytes(size_t n) { return bytes_.subspan(Take(n), n); }
  // A NUL-terminated string: the NUL is consumed but not returned, and a string that runs to the
  // end without one throws.
  std::string Z() {
    const size_t start = pos_;
    while (!AtEnd() && bytes_[pos_]) ++pos_;
    std::string s(reinterpret_cast<const char*>(bytes_.data()) + start, pos_ - start);
    if (AtEnd()) throw Damaged{};
    ++pos_;
    return s;
  }
  // The compressed numbers of the text records: the lowest bit of the first
  // byte (word) tells whether a second one follows.
  uint16_t CU16() {
    // Byte 0x04 alone gives 2; bytes 0x03 0x01 give 0x0103 >> 1 = 129, so one byte holds 0-127 and
    // two hold 0-32767.
    const uint8_t b = U8();
    return b & 1 ? uint16_t((b | U8() << 8) >> 1) : uint16_t(b >> 1);
  }
  int16_t CI16() {
    // The same coding shifted: one byte covers -64..63 (0x80 gives 0), two bytes -16384..16383.
    const uint8_t b = U8();
    return b & 1 ? int16_t(((b | U8() << 8) >> 1) - 16384) : int16_t((b >> 1) - 64);
  }
  uint32_t CU32() {
    // Words instead of bytes: one word holds 0-32767, two words up to 2^31 - 1.
    const uint16_t w = U16();
    return w & 1 ? (w | uint32_t(U16()) << 16) >> 1 : uint32_t(w >> 1);
  }
  int32_t CI32() {
    // One word gives -16384..16383 (0x8000 gives 0); the two-word form subtracts 2^26.
    const uint16_t w = U16();
    return w & 1 ? int32_t(((w | uint32_t(U16()) << 16) >> 1) - 67108864) : int32_t(w >> 1) - 16384;
  }
  std::span<const uint8_t> All() const { return bytes_; }

 private:
  // The position of the next n bytes, which the reader passes.
  size_t Take(size_t n) {
    // Comparing n with Left() rather than adding it to pos_ keeps a huge n from wrapping around.
    if (n > Left()) throw Damaged{};
    pos_ += n;
    return pos_ - n;
  }
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// The internal files by name, each the span of its used bytes.
using Directory = std::map<std::string, std::span<const uint8_t>>;

// Calls entry(reader of a leaf page) for each entry of every leaf of a B+
// tree, in order; the pages are walked at most once each.
void WalkTree(std::span<const uint8_t> file, const std::function<void(Reader&)>& entry) {
  Reader r(file);
  // Only the page size, the first page, the page count and the number of levels are kept; every
  // other header field is skipped by its width.
  if (r.U16() != kTreeMagic) throw Damaged{};
  r.Skip(2);
  const uint16_t pageSize = r.U16();
  r.Skip(16 + 2 + 2);
  int16_t page = r.I16();
  r.Skip(2);
  const int16_t totalPages = r.I16();
  const int16_t levels = r.I16();
  r.Skip(4);
  // A page under 8 bytes could not hold a leaf's 8-byte header, and negative counts mark a damaged
  // header.
  if (pageSize < 8 || totalPages < 0 || levels < 0) throw Damaged{};
  // An empty tree calls entry for nothing.
  if (levels == 0 || totalPages == 0) return;
  // Each page is checked twice: its number against the page count and its bytes against the file,
  // so a page past the data throws.
  const auto pageBytes = [&](int16_t p) {
    if (p < 0 || p >= totalPages) throw Damaged{};
    Reader all(file);
    all.Seek(kTreeHeader + size_t(p) * pageSize);
    return Reader(all.Bytes(pageSize));
  };
  // An index page's first child follows its first 4 bytes; levels - 1 steps down reach the
  // leftmost leaf, and the leaves' next links then give every leaf in order.
  for (int level = 1; level < levels; ++level) {  // down the first children
    Reader index = pageBytes(page);
    index.Skip(4);
    page = index.I16();
  }
  // A leaf chain that loops back to a page already read is damaged.
  std::set<int16_t> seen;
  while (page != -1) {
    if (!seen.insert(page).second) throw Damaged{};
    Reader leaf = pageBytes(page);
    // A leaf's 8-byte header: 2 skipped, the entry count, 2 skipped, then the next leaf (-1 after
    // the last).
    leaf.Skip(2);
    const int16_t count = leaf.I16();
    leaf.Skip(2);
    const int16_t next = leaf.I16();
    // The callback reads one entry through the shared leaf reader and must consume all of it,
    // since the next entry starts where it stops; a negative count reads none.
    for (int i = 0; i < count; ++i) entry(leaf);
    page = next;
  }
}

Directory ReadDirectory(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  // After the magic come the directory's offset, 4 skipped bytes and the file's total size.
  if (r.U32() != kFileMagic) throw Damaged{};
  const uint32_t directory = r.U32();
  r.Skip(4);
  const uint32_t size = r.U32();
  // Internal files are then read only from the first size bytes, so trailing bytes are ignored and
  // an offset past size throws.
  if (size > bytes.size()) throw Damaged{};  // cut off
  // An internal file has a 9-byte header (4 skipped bytes, its used size, 1 more byte); the span
  // covers the used bytes right after it.
  const auto internal = [&](uint32_t offset) {
    Reader f(bytes.first(size));
    f.Seek(offset);
    f.Skip(4);
    const uint32_t used = f.U32();
    f.Skip(1);
    return f.Bytes(used);
  };
  Directory files;
  // The directory is itself an internal file holding a B+ tree of names and offsets; a name met
  // twice keeps its last offset.
  WalkTree(internal(directory), [&](Reader& leaf) {
    std::string name = leaf.Z();
    files[name] = internal(leaf.U32());
  });
  return files;
}

// An absent name gives an empty span, which callers treat as a missing file; a present but empty
// file looks the same.
std::span<const uint8_t> Find(const Directory& files, const std::string& name) {
  const auto it = files.find(name);
  return it == files.end() ? std::span<const uint8_t>() : it->second;
}

}  // namespace

// Each flag byte governs the next eight items, lowest bit first: a clear bit copies one literal
// byte, a set bit reads a 2-byte code. Output stops at limit, even in the middle of a copy, and is
// shorter than limit when the input runs out first.
std::optional<std::vector<uint8_t>> ExpandLz77(std::span<const uint8_t> in, size_t limit) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < in.size() && out.size() < limit) {
    const uint8_t flags = in[i++];
    for (int bit = 0; bit < 8 && i < in.size() && out.size() < limit; ++bit) {
      if (!(flags & 1 << bit)) {
        out.push_back(in[i++]);
        continue;
      }
      // A code cut off by the input's end is damaged, as is a distance reaching before the
      // output's start.
      if (i + 1 >= in.size()) return std::nullopt;
      const uint16_t code = uint16_t(in[i] | in[i + 1] << 8);
      i += 2;
      // The low 12 bits give the distance minus one and the high 4 the length minus three: code
      // 0x2005 copies 5 bytes starting 6 back.
      const size_t distance = size_t(code & 0x0FFF) + 1, length = size_t(code >> 12) + 3;
      if (distance > out.size()) return std::nullopt;
      // Copying byte by byte lets a copy overlap its own output: distance 1 with length 5 repeats
      // the last byte five times.
      for (size_t k = 0; k < length && out.size() < limit; ++k) out.push_back(out[out.size() - distance]);
    }
  }
  return out;
}

uint32_t ContextHash(std::string_view name) {
  // The empty name hashes to 1, not 0.
  if (name.empty()) return 1;
  // The value of each byte (signed): digits 1-9 give 1-9, "0" 10, letters
  // without regard to case 17-42, "." 12, "_" 13; the rest as the
  // compilers give them.
  const auto value = [](uint8_t c) -> int32_t {
    int v;
    if (c == 0) v = 0;
    else if (c < 0x21) v = c + 0xD0;
    else if (c == 0x21) v = 0x0B;
    else if (c < 0x2E) v = c + 0xD0;
    else if (c == 0x2E) v = 0x0C;
    else if (c == 0x2F) v = 0xFF;
    else if (c == 0x30) v = 0x0A;
    else if (c < 0x5B) v = c - 0x30;
    else if (c == 0x5B) v = 0x0B;
    else if (c == 0x5C) v = 0x0C;
    else if (c == 0x5D || c == 0x5F) v = 0x0D;
    else if (c == 0x5E) v = 0x0E;
    else if (c < 0x80) v = c - 0x50;
    else if (c == 0xB4) v = 0x0B;
    else v = c - 0x30;
    // The result is the low byte taken as signed, so values of 0x80 and above count as negative: a
    // space (0x20) gives 0xF0, that is -16.
    return int8_t(uint8_t(v));
  };
  uint32_t hash = 0;
  // Unsigned arithmetic wraps at 2^32; "AB" gives 17 x 43 + 18 = 749, and "ab" the same, since 'a'
  // - 0x50 equals 'A' - 0x30.
  for (const char c : name) hash = hash * 43 + uint32_t(value(uint8_t(c)));
  return hash;
}


Reference SplitReference(std::string_view text) {
  Reference r;
  const size_t at = text.find('@');
  if (at != std::string_view::npos) {
    r.file = std::string(text.substr(at + 1));
    text = text.substr(0, at);
  }
  const size_t window = text.find('>');
  if (window != std::string_view::npos) {
    r.window = std::string(text.substr(window + 1));
    text = text.substr(0, window);
  }
  r.context = std::string(text);
  return r;
}

namespace {

// The phrase table for text records; hall picks the byte coding ExpandPhrases applies, and an
// empty list makes TopicParser take the text as stored.
struct Phrases {
  std::vector<std::string> list;
  bool hall = false;
};

Phrases ReadPhrases(std::span<const uint8_t> file, int minor) {
  Phrases p;
  // A file without |Phrases has no phrase table.
  if (file.empty()) return p;
  Reader r(file);
  const uint16_t count = r.U16();
  // After the count comes a word that must be 0x0100; for minor above 16 the expanded size of the
  // LZ77-packed text follows it.
  if (r.U16() != 0x0100) throw Damaged{};
  uint32_t expanded = 0;
  if (minor > 16) expanded = r.U32();
  // count + 1 offsets bound count phrases: phrase i runs from offsets[i] to offsets[i + 1].
  std::vector<uint16_t> offsets(size_t(count) + 1);
  for (auto& o : offsets) o = r.U16();
  std::vector<uint8_t> text;
  const auto rest = r.Bytes(r.Left());
  if (minor > 16) {
    auto out = ExpandLz77(rest, expanded);
    if (!out) throw Damaged{};
    text = std::move(*out);
  } else {
    text.assign(rest.begin(), rest.end());
  }
  // Offsets count from offsets[0], where the text begins: offsets {10, 13, 17} give the phrases
  // text[0..3) and text[3..7).
  const size_t base = offsets[0];
  for (size_t i = 0; i < count; ++i) {
    // Offsets out of order or past the text are damaged.
    if (offsets[i] < base || offsets[i + 1] < offsets[i] || offsets[i + 1] - base > text.size()) throw Damaged{};
    p.list.emplace_back(reinterpret_cast<const char*>(text.data()) + (offsets[i] - base), offsets[i + 1] - offsets[i]);
  }
  return p;
}

// Hall's phrases: |PhrIndex (a 28-byte header, then the phrases' lengths,
// bit-packed from the lowest bit of each 32-bit word: ones adding 2^bits
// each, a zero, then 1 to 5 bits (as bits says) adding 1, 2, 4, ..., to 1) and
// |PhrImage (the phrases one after another, LZ77-compressed when its
// stored size differs from its expanded one).
Phrases ReadHallPhrases(std::span<const uint8_t> index, std::span<const uint8_t> image) {
  Phrases p;
  p.hall = true;
  Reader r(index);
  // The 28-byte header: 4 skipped, the phrase count, 4 skipped, the image's expanded and stored
  // sizes, 4 skipped, bits in the low 4 bits of a word, 2 skipped.
  r.Skip(4);
  const uint32_t count = r.U32();
  r.Skip(4);
  const uint32_t imageSize = r.U32(), imageStored = r.U32();
  r.Skip(4);
  const int bits = r.U16() & 0x0F;
  r.Skip(2);
  // Each phrase takes at least one bit of the index, so a count above its bit count cannot be met;
  // the expanded image is capped like a topic.
  if (count > index.size() * 8 || imageSize > kMostTopicBytes) throw Damaged{};
  std::vector<uint8_t> text;
  // Equal sizes mean the image is stored plain, and it must then hold all imageSize bytes.
  if (imageSize == imageStored) {
    if (image.size() < imageSize) throw Damaged{};
    text.assign(image.begin(), image.begin() + long(imageSize));
  } else {
    auto out = ExpandLz77(image, imageSize);
    if (!out) throw Damaged{};
    text = std::move(*out);
  }
  const auto stream = r.Bytes(r.Left());
  size_t bit = 0;
  // Reads the length stream one bit at a time, lowest bit of each byte first, and throws when it
  // runs out.
  const auto next = [&]() {
    if (bit / 8 >= stream.size()) throw Damaged{};
    const bool set = stream[bit / 8] >> (bit % 8) & 1;
    ++bit;
    return set;
  };
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // With bits 2 the stream 1, 0, 1, 0 gives 1 + 4 (the one) + 1 (the first low bit) = 6; the
    // check inside keeps a long run of ones from growing past the image.
    size_t n = 1;
    while (next()) {
      n += size_t(1) << bits;
      if (n > text.size()) throw Damaged{};
    }
    for (int b = 0; b < std::clamp(bits, 1, 5); ++b)
      if (next()) n += size_t(1) << b;
    // Phrases lie back to back in the image, so each length must fit in what is left of it.
    if (n > text.size() - at) throw Damaged{};
    p.list.emplace_back(reinterpret_cast<const char*>(text.data()) + at, n);
    at += n;
  }
  return p;
}

// A text record's second part with its phrases put back. |Phrases: a byte
// 1-15 and the next give phrase ((b - 1) x 256 + next) / 2, and a space
// after it when that number is odd. Hall: an even byte is phrase b / 2;
// ...01 with the next byte phrase 128 + (b / 4) x 256 + next; ...011 the
// next b / 8 + 1 bytes as they are; ...0111 b / 16 + 1 spaces; ...1111
// b / 16 + 1 NULs.
std::string ExpandPhrases(std::span<const uint8_t> in, const Phrases& phrases, size_t limit) {
  std::string out;
  const auto phrase = [&](size_t n) {
    if (n >= phrases.list.size()) throw Damaged{};
    out += phrases.list[n];
  };
  // limit is the record's expanded size: decoding stops once the output reaches it, and a last
  // phrase that overshoots is cut after the loop.
  for (size_t i = 0; i < in.size() && out.size() < limit; ++i) {
    const uint8_t b = in[i];
    if (phrases.hall) {
      if ((b & 1) == 0) {
        // An even byte such as 0x0A is phrase 5, so a single byte reaches phrases 0-127.
        phrase(b / 2);
      } else if ((b & 3) == 1) {
        if (++i >= in.size()) throw Damaged{};
        // 0x05 then 0x10 give 128 + 1 x 256 + 16, phrase 400.
        phrase(128 + size_t(b / 4) * 256 + in[i]);
      } else if ((b & 7) == 3) {
        // 0x0B copies the next 2 bytes unchanged; a count past the input's end is damaged.
        const size_t n = b / 8 + 1;
        if (n > in.size() - i - 1) throw Damaged{};
        out.append(reinterpret_cast<const char*>(in.data()) + i + 1, n);
        i += n;
      } else {
        // 0x17 gives 2 spaces and 0x0F one NUL; NULs are what Text later splits the record's
        // strings on.
        out.append(size_t(b / 16 + 1), (b & 0x0F) == 0x07 ? ' ' : '\0');
      }
      continue;
    }
    // Bytes 0 and 16-255 stand for themselves; 1-15 start a two-byte phrase code.
    if (b == 0 || b > 15) {
      out += char(b);
      continue;
    }
    if (++i >= in.size()) throw Damaged{};
    // 0x01 0x05 give code 5, phrase 2 followed by a space; 0x02 0x00 give code 256, phrase 128
    // with no space.
    const size_t code = (size_t(b) - 1) * 256 + in[i];
    phrase(code / 2);
    if (code & 1) out += ' ';
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

std::vector<Font> ReadFonts(std::span<const uint8_t> file) {
  std::vector<Font> fonts;
  if (file.empty()) return fonts;
  Reader r(file);
  // Four words: the number of face names, the number of descriptors, and where each of the two
  // tables starts.
  const uint16_t faces = r.U16(), count = r.U16(), faceAt = r.U16(), descAt = r.U16();
  if (faceAt >= 12) return fonts;  // the media viewers' kinds: the default font
  // The face entries share their table's length evenly: 3 faces between 8 and 104 get 32 bytes
  // each; an entry that would be under one byte is damaged.
  if (descAt < faceAt || (faces && (descAt - faceAt) / faces == 0)) throw Damaged{};
  const size_t faceLength = faces ? size_t(descAt - faceAt) / faces : 0;
  std::vector<std::string> names;
  for (size_t i = 0; i < faces; ++i) {
    r.Seek(faceAt + i * faceLength);
    const auto raw = r.Bytes(faceLength);
    const auto* chars = reinterpret_cast<const char*>(raw.data());
    // A name ends at its first NUL or at the end of its entry.
    names.emplace_back(chars, std::find(chars, chars + raw.size(), '\0') - chars);
  }
  r.Seek(descAt);
  // Each descriptor takes 11 bytes: attributes, size in half points, 1 skipped, the face index (a
  // word), red, green, blue, 3 skipped.
  for (size_t i = 0; i < count; ++i) {
    Font f;
    const uint8_t attributes = r.U8();
    f.bold = attributes & 1;
    f.italic = attributes & 2;
    // Attribute bits 4 and 16 both give an underline.
    f.underline = attributes & (4 | 16);
    f.strikeOut = attributes & 8;
    // A size under 2 half points is raised to 2.
    f.halfPoints = std::max<int>(2, r.U8());
    r.Skip(1);
    const uint16_t face = r.U16();
    // An unknown face index or an empty name keeps Font's default face.
    if (face < names.size() && !names[face].empty()) f.face = names[face];
    const uint8_t red = r.U8(), green = r.U8(), blue = r.U8();
    // Packed as 0x00BBGGRR, red in the low byte.
    f.color = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
    r.Skip(3);
    fonts.push_back(f);
  }
  return fonts;
}

// Pictures: the data of one picture with its packing undone (0 plain, 1
// run-length: a byte n with bit 7 set is followed by n & 0x7F bytes to copy,
// else by one byte to repeat n times; 2 LZ77; 3 LZ77, then run-length).
std::vector<uint8_t> Unpack(std::span<const uint8_t> data, int packing, size_t limit) {
  // Plain data is copied up to limit; the other packings start from all of the data.
  std::vector<uint8_t> bytes(data.begin(), data.begin() + long(packing == 0 ? std::min(data.size(), limit) : data.size()));
  if (packing == 2 || packing == 3) {
    // For packing 3 the LZ77 stage is capped by kMostTopicBytes, not limit, since the run-length
    // stage after it expands the bytes further.
    auto out = ExpandLz77(data, packing == 3 ? kMostTopicBytes : limit);
    if (!out) throw Damaged{};
    bytes = std::move(*out);
  }
  if (packing == 1 || packing == 3) {
    std::vector<uint8_t> out;
    // 0x83 a b c gives "abc" and 0x04 x gives "xxxx"; output stops at limit, and a run cut off by
    // the end of the data stops short.
    for (size_t i = 0; i < bytes.size() && out.size() < limit;) {
      const uint8_t n = bytes[i++];
      if (n & 0x80) {
        for (int k = 0; k < (n & 0x7F) && i < bytes.size() && out.size() < limit; ++k) out.push_back(bytes[i++]);
      } else {
        if (i >= bytes.size()) break;
        out.insert(out.end(), std::min<size_t>(n, limit - out.size()), bytes[i++]);
      }
    }
    bytes = std::move(out);
  }
  return bytes;
}

// The colours of a device dependent bitmap, which has none of its own:
// black and white, the 16 standard colours, or a 3-3-2 colour cube.
std::vector<uint32_t> DeviceColours(int bits) {
  static constexpr uint32_t kStandard[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                             0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                             0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};  // 0x00RRGGBB
  // Only 1, 4 and 8 bits reach here, 8 bits getting the cube.
  if (bits == 1) return {0x000000, 0xFFFFFF};
  if (bits == 4) return {kStandard, kStandard + 16};
  std::vector<uint32_t> cube;
  for (uint32_t i = 0; i < 256; ++i)
    cube.push_back((i >> 5) * 255 / 7 << 16 | (i >> 2 & 7) * 255 / 7 << 8 | (i & 3) * 255 / 3);
  return cube;
}

// Decodes the bitmap whose header r stands behind (its type and packing
// read) through the toolkit's DIB reader.
void ReadBitmap(Reader& r, size_t at, uint8_t type, uint8_t packing, int minor, Picture& pic,
                uint32_t& hotspotSize, uint32_t& hotspotAt, size_t& budget) {
  // The header fields are compressed numbers; only the two offsets are plain 32-bit words, counted
  // from the picture's start at.
  const uint32_t dpiX = r.CU32(), dpiY = r.CU32();
  const uint16_t planes = r.CU16(), bits = r.CU16();
  const uint32_t width = r.CU32(), height = r.CU32(), used = r.CU32(), important = r.CU32();
  const uint32_t size = r.CU32();
  hotspotSize = r.CU32();
  const uint32_t dataAt = r.U32();
  hotspotAt = r.U32();
  // The size is recorded, capped at 4096 each way, even when the bitmap is refused below.
  pic.width = int(std::min<uint32_t>(width, 4096));
  pic.height = int(std::min<uint32_t>(height, 4096));
  // A resolution outside 24-1200 dpi keeps Picture's default.
  if (dpiX >= 24 && dpiX <= 1200) pic.dpiX = int(dpiX);
  if (dpiY >= 24 && dpiY <= 1200) pic.dpiY = int(dpiY);
  pic.transparent = minor > 21 && important == 1;
  // A refused bitmap returns with its pixels empty; the pixel bound also draws on budget, what the
  // file's earlier pictures left.
  if (width == 0 || height == 0 || width > 4096 || height > 4096 ||
      size_t(width) * height > std::min(kMostPixels, budget) || planes != 1 || packing > 3 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return;
  // The DIB's header and colour table (blue, green, red, 0 as the file
  // stores them; made for a device dependent one).
  std::vector<uint8_t> info(40);
  const auto put = [&](size_t where, uint32_t v) {
    for (int k = 0; k < 4; ++k) info[where + size_t(k)] = uint8_t(v >> (8 * k));
  };
  // The 40-byte header: its own size, the width, the height, one plane with the bit count in the
  // high word, and at 32 the number of colours.
  put(0, 40);
  put(4, width);
  put(8, type == 6 ? height : uint32_t(-int32_t(height)));  // a DDB's rows run from the top
  put(12, 1 | uint32_t(bits) << 16);
  if (bits <= 8) {
    if (type == 6) {
      // A stored table holds used colours, at most 2^bits, or all 2^bits when used is 0: 4 bits
      // with used 0 read 64 bytes.
      const size_t colours = used ? std::min<uint32_t>(used, 1u << bits) : size_t(1) << bits;
      const auto table = r.Bytes(colours * 4);
      info.insert(info.end(), table.begin(), table.end());
      put(32, uint32_t(colours));
    } else {
      // DeviceColours gives 0x00RRGGBB; pushing the low byte first yields blue, green, red, 0 as
      // the DIB's table wants.
      for (uint32_t c : DeviceColours(bits)) {
        info.push_back(uint8_t(c));
        info.push_back(uint8_t(c >> 8));
        info.push_back(uint8_t(c >> 16));
        info.push_back(0);
      }
      put(32, uint32_t(info.size() - 40) / 4);
    }
  }
  // Width 10 at 4 bits is 40 bits: a DIB row of (40 + 31) / 32 x 4 = 8 bytes, a DDB row of (40 +
  // 15) / 16 x 2 = 6.
  const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
  const size_t stored = type == 6 ? stride : (size_t(width) * bits + 15) / 16 * 2;  // a DDB's rows: words
  r.Seek(at + dataAt);
  // Unpacking stops at the bytes the rows need; fewer than that refuse the bitmap.
  std::vector<uint8_t> data = Unpack(r.Bytes(size), packing, stored * height);
  if (data.size() < stored * height) return;
  // Word-padded DDB rows are spread to the DIB stride, the padding left zero.
  if (stored != stride) {
    std::vector<uint8_t> rows(stride * height);
    for (size_t y = 0; y < height; ++y) std::copy_n(data.begin() + long(y * stored), stored, rows.begin() + long(y * stride));
    data = std::move(rows);
  }
  const auto format = win::ParseDibInfo(info, win::DIB_RGB_COLORS, nullptr);
  if (!format) return;
  const auto bitmap = win::DecodeDibRows(*format, data, int32_t(height));
  if (!bitmap) return;
  // The budget is charged only for a bitmap that decoded.
  budget -= size_t(width) * height;
  pic.pixels.resize(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) pic.pixels[size_t(y) * width + x] = bitmap->Get(int32_t(x), int32_t(y)) & 0xFFFFFF;
}

// The hotspots of a picture: a byte 1, a count, the size of the macro
// data, the count x 15 bytes of kind (3 bytes), left, top, width, height
// and hash, the macro data, then for each its name and its context name,
// macro or "context>window@file".
std::vector<Hotspot> ReadHotspots(std::span<const uint8_t> bytes) {
  std::vector<Hotspot> spots;
  Reader r(bytes);
  // A first byte other than 1 gives no hotspots.
  if (r.U8() != 1) return spots;
  const uint16_t count = r.U16();
  const uint32_t macroSize = r.U32();
  // Each raw entry takes 15 bytes: kind, flags, 1 skipped, then x, y, width, height (words) and a
  // hash.
  struct Raw {
    uint8_t kind, flags;
    uint16_t x, y, w, h;
    uint32_t hash;
  };
  std::vector<Raw> raw;
  for (int i = 0; i < count; ++i) {
    Raw h{};
    h.kind = r.U8();
    h.flags = r.U8();
    r.Skip(1);
    h.x = r.U16();
    h.y = r.U16();
    h.w = r.U16();
    h.h = r.U16();
    h.hash = r.U32();
    raw.push_back(h);
  }
  // The macro data is skipped; a macro hotspot takes its macro from its string below.
  r.Skip(macroSize);
  for (const Raw& h : raw) {
    // Each hotspot has two NUL-terminated strings: the first is passed over, the second holds the
    // macro or the reference.
    r.Z();
    const std::string text = r.Z();
    Hotspot s;
    s.x = h.x;
    s.y = h.y;
    s.width = h.w;
    s.height = h.h;
    // Flag bit 4 marks a hotspot as not visible.
    s.visible = !(h.flags & 4);
    switch (h.kind) {
      case 0xC8: case 0xCC: s.link = Link::kMacro; s.macro = text; break;
      // Odd kinds jump, even ones pop up; these keep the raw hash, which AddPicture resolves
      // against the file's contexts.
      case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE6: case 0xE7:
        s.link = h.kind & 1 ? Link::kJump : Link::kPopup;
        s.target = h.hash;
        break;
      case 0xEA: case 0xEB: case 0xEE: case 0xEF: {
        Reference ref = SplitReference(text);
        s.link = h.kind & 1 ? Link::kJump : Link::kPopup;
        s.target = ContextHash(ref.context);
        s.file = std::move(ref.file);
        s.window = std::move(ref.window);
        break;
      }
      // Unknown kinds are dropped, their strings already read so the next hotspot's line up.
      default: continue;
    }
    spots.push_back(std::move(s));
  }
  return spots;
}

// A picture container's picture for the screen: of several resolutions the
// one nearest 96 dpi (a metafile fits any).
Picture ReadPicture(std::span<const uint8_t> container, int minor, size_t& budget) {
  Picture pic;
  // A Damaged inside leaves whatever was filled so far, so the caller always gets a Picture, empty
  // at worst.
  try {
    Reader r(container);
    const uint16_t magic = r.U16();
    // Any container signature other than these two gives an empty picture.
    if (magic != 0x506C && magic != 0x706C) return pic;
    const uint16_t count = r.U16();
    if (count == 0) return pic;
    uint32_t best = 0;
    long bestScore = -1;
    // The container lists count offsets from byte 4; each candidate's type and, for bitmaps, its
    // two resolutions are read to score it.
    for (int i = 0; i < count; ++i) {
      r.Seek(4 + size_t(i) * 4);
      const uint32_t at = r.U32();
      r.Seek(at);
      const uint8_t type = r.U8();
      r.U8();
      // A metafile scores 0, a bitmap the sum of its distances from 96 dpi (120 x 120 scores 48),
      // any other type 1 << 20; the strict comparison keeps the first of equal scores, so a 96 dpi
      // bitmap listed before a metafile wins.
      long score = 1 << 20;
      if (type == 8) score = 0;
      else if (type == 5 || type == 6) score = std::labs(long(r.CU32()) - 96) + std::labs(long(r.CU32()) - 96);
      if (bestScore < 0 || score < bestScore) {
        best = at;
        bestScore = score;
      }
    }
    r.Seek(best);
    // Read again from the chosen picture's start, this time with its packing.
    const uint8_t type = r.U8(), packing = r.U8();
    uint32_t hotspotSize = 0, hotspotAt = 0;
    if (type == 8) {
      pic.mapMode = r.CU16();
      // The size in hundredths of a millimetre, here in pixels at 96 dpi.
      pic.width = int((r.U16() * 96 + 1270) / 2540);
      pic.height = int((r.U16() * 96 + 1270) / 2540);
      const uint32_t expanded = r.CU32(), size = r.CU32();
      hotspotSize = r.CU32();
      const uint32_t dataAt = r.U32();
      hotspotAt = r.U32();
      r.Seek(best + dataAt);
      // A metafile counts a quarter of its expanded size against the budget; packing above 3 or
      // too little budget leaves the data out.
      if (packing <= 3 && expanded / 4 <= budget) {
        std::vector<uint8_t> bytes = Unpack(r.Bytes(size), packing, std::min<size_t>(expanded, kMostTopicBytes));
        budget -= bytes.size() / 4;
        // Data under 18 bytes, the size of a metafile header, is dropped.
        if (bytes.size() >= 18) pic.metafile = std::move(bytes);
      }
    } else if (type == 5 || type == 6) {
      ReadBitmap(r, best, type, packing, minor, pic, hotspotSize, hotspotAt, budget);
    } else {
      return pic;
    }
    // Hotspots are read only when both size and offset are non-zero, the size cut to what is left
    // of the container.
    if (hotspotSize && hotspotAt) {
      r.Seek(best + hotspotAt);
      pic.hotspots = ReadHotspots(r.Bytes(std::min<size_t>(hotspotSize, r.Left())));
    }
  } catch (const Damaged&) {
  }
  return pic;
}

// The |TOPIC file as the concatenated data of its blocks; a position maps to
// the data through the block's start. In files of the oldest compiler a
// position counts the block headers too: blocks of 2 KB.
class TopicData {
 public:
  TopicData(std::span<const uint8_t> file, bool compressed, uint32_t blockSize, bool old)
      : unit_(compressed ? 0x4000 : old ? blockSize : blockSize - kBlockHeader) {
    for (size_t at = 0; at < file.size(); at += blockSize) {
      const auto block = file.subspan(at, std::min<size_t>(blockSize, file.size() - at));
      // A trailing piece shorter than a header ends the data.
      if (block.size() < kBlockHeader) break;
      const auto data = block.subspan(kBlockHeader);
      starts_.push_back(bytes_.size());
      if (compressed) {
        // Each compressed block expands to at most unit_, 16 KB.
        auto out = ExpandLz77(data, unit_);
        if (!out) throw Damaged{};
        bytes_.insert(bytes_.end(), out->begin(), out->end());
      } else {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
      }
      if (bytes_.size() > kMostTopicBytes) throw Damaged{};
      // Newer files keep the first record's position in bytes 4-7 of the first block's header; old
      // ones start right after that header, at 12.
      if (at == 0 && !old) first_ = uint32_t(block[4] | block[5] << 8 | block[6] << 16 | uint32_t(block[7]) << 24);
    }
    // The closing entry gives the last block's end, so block b's data always lies between
    // starts_[b] and starts_[b + 1].
    starts_.push_back(bytes_.size());
  }
  uint32_t First() const { return first_; }
  // The data index of a position and its block; nothing outside the data.
  std::optional<std::pair<size_t, uint32_t>> Locate(uint32_t pos) const {
    if (pos < kBlockHeader) return std::nullopt;
    // With uncompressed 4096-byte blocks (unit 4084) position 5000 is block 1, offset 904; in old
    // files (unit 2048) position 2060 is block 1's first byte, just after its header at 2048.
    const uint32_t block = (pos - kBlockHeader) / unit_, offset = (pos - kBlockHeader) % unit_;
    // A block past the last or an offset beyond its data gives nothing, which ends the record
    // walk.
    if (block + 1 >= starts_.size() || starts_[block] + offset >= starts_[block + 1]) return std::nullopt;
    return std::pair{starts_[block] + offset, block};
  }
  std::span<const uint8_t> Bytes() const { return bytes_; }

 private:
  uint32_t unit_;
  uint32_t first_ = kBlockHeader;
  std::vector<uint8_t> bytes_;
  std::vector<size_t> starts_;
};

class TopicParser {
 public:
  // Holds references to help, phrases, files and the map, which must all outlive it; old_ selects
  // the oldest compiler's rules, minor 16 or less.
  TopicParser(HelpFile& help, const Phrases& phrases, const Directory& files, const std::vector<uint32_t>& topicMap)
      : help_(help), phrases_(phrases), files_(files), map_(topicMap), old_(help.minor <= 16) {}

  void Read(const TopicData& data, size_t fileSize) {
    std::optional<uint32_t> block;
    // Text characters counted since the current block began: a newer file's topic offset is block
    // x 0x8000 plus this count, so block 1 after 300 characters gives 0x8000 + 300.
    uint32_t characters = 0;
    uint32_t pos = data.First();
    std::set<uint32_t> seen;
    while (true) {
      const auto at = data.Locate(pos);
      if (!at) break;
      // A position met twice means the chain loops.
      if (!seen.insert(pos).second) throw Damaged{};
      if (at->second != block) characters = 0;
      block = at->second;
      Reader r(data.Bytes());
      r.Seek(at->first);
      const uint32_t size = r.U32(), expanded = r.U32();
      r.Skip(4);
      const int32_t next = r.I32();
      const uint32_t length1 = r.U32();
      const uint8_t type = r.U8();
      // The first part must at least hold the header and fit inside the record.
      if (length1 < kLinkHeader || size < length1) throw Damaged{};
      const auto part1 = r.Bytes(length1 - kLinkHeader);
      const auto part2 = r.Bytes(size - length1);
      std::string text;
      // Phrases are expanded only when the record grows and the file has phrases; otherwise the
      // stored bytes are taken, cut at the expanded size.
      if (expanded > part2.size() && !phrases_.list.empty())
        text = ExpandPhrases(part2, phrases_, expanded);
      else
        text.assign(reinterpret_cast<const char*>(part2.data()), std::min<size_t>(part2.size(), expanded));
      // Old files key a topic by its record position instead.
      const uint32_t offset = old_ ? pos : block.value() * 0x8000 + characters;
      if (type == 2) {
        Header(text, offset);
      } else if (type == 0x20 || type == 0x23 || (old_ && type == 1)) {
        // Text before the first topic header is dropped; Text's count advances characters, with 0
        // for old type 1 records.
        if (!help_.topics.empty()) characters += Text(part1, text, type, help_.topics.back());
      }
      if (next <= 0) break;  // the last link
      if (old_) {  // the distance to the next link
        // Old links are distances; a step that reaches the file's size ends the walk instead of
        // throwing.
        if (uint64_t(pos) + uint32_t(next) >= fileSize) break;
        pos += uint32_t(next);
      } else {
        // Newer links are positions and must move forward.
        if (uint32_t(next) <= pos) throw Damaged{};
        pos = uint32_t(next);
      }
    }
    if (!help_.topics.empty() && help_.topics.back().title.empty() && help_.topics.back().paragraphs.empty())
      help_.topics.pop_back();  // the compilers' closing link
  }

 private:
  // The header text's NUL-separated pieces: the first is the title, each later non-empty one a
  // macro, so "Intro\0JC(a, 1)\0" gives title "Intro" and one macro; offset is what TopicAt later
  // searches by.
  void Header(const std::string& text, uint32_t offset) {
    Topic topic;
    topic.offset = offset;
    size_t start = 0;
    // i == size closes the last piece even without a trailing NUL.
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i]) continue;
      std::string piece = text.substr(start, i - start);
      if (start == 0) topic.title = std::move(piece);
      else if (!piece.empty()) topic.macros.push_back(std::move(piece));
      start = i + 1;
    }
    help_.topics.push_back(std::move(topic));
  }

  // After 4 skipped bytes a flags word says which fields follow; each is read even when dropped so
  // the reader lands on the next. Only space above (0x0002), left indent (0x0010) and alignment
  // are kept.
  Paragraph Format(Reader& r) {
    Paragraph p;
    r.Skip(4);
    const uint16_t bits = r.U16();
    if (bits & 0x0001) r.CU32();
    if (bits & 0x0002) p.spaceAbove = r.CI16();
    if (bits & 0x0004) r.CI16();
    if (bits & 0x0008) r.CI16();
    if (bits & 0x0010) p.leftIndent = r.CI16();
    if (bits & 0x0020) r.CI16();
    if (bits & 0x0040) r.CI16();
    if (bits & 0x0100) r.Skip(3);
    if (bits & 0x0200) {
      // Tab stops: a count, then each stop a compressed word followed by a second one when its bit
      // 0x4000 is set.
      const int16_t stops = r.CI16();
      for (int i = 0; i < stops; ++i)
        if (r.CU16() & 0x4000) r.CU16();
    }
    // 0x0400 gives 1 and 0x0800 gives 2, 0x0400 winning when both are set; neither gives 0.
    p.align = bits & 0x0400 ? 1 : bits & 0x0800 ? 2 : 0;
    return p;
  }

  // A jump or pop-up into this file by its context's hash (or, in files of
  // the oldest compiler, by its topic number); no hotspot when the file
  // has no such context (rule 4).
  void Resolve(Hotlink& link, uint32_t value, bool number) {
    // A link into another file keeps the raw value for that file to resolve.
    if (!link.file.empty()) {
      link.target = value;
      return;
    }
    // Old topic numbers index the |TOMAP positions; a number past them fails.
    if (number) {
      if (value < map_.size()) {
        link.target = map_[value];
        return;
      }
    } else if (const auto it = help_.contexts.find(value); it != help_.contexts.end()) {
      link.target = it->second;
      return;
    }
    // An unresolved link is reset to a default Hotlink, so the run or hotspot loses its target.
    link = Hotlink{};
  }

  // Returns the picture's index in help_.pictures, which runs keep; its hotspot jumps and pop-ups
  // are resolved as context hashes of this file.
  int AddPicture(std::span<const uint8_t> container) {
    Picture pic = ReadPicture(container, help_.minor, budget_);
    for (Hotspot& s : pic.hotspots)
      if (s.link == Link::kJump || s.link == Link::kPopup) Resolve(s, s.target, false);
    // Hotspots that Resolve reset, and so carry kNone, are removed.
    std::erase_if(pic.hotspots, [](const Hotspot& s) { return s.link == Link::kNone; });
    help_.pictures.push_back(std::move(pic));
    return int(help_.pictures.size()) - 1;
  }

  // A picture by its number, read once however often the text shows it:
  // "|bm" files, "bm" files in the oldest format.
  int NumberedPicture(uint16_t number) {
    // A picture shown again reuses the index of its first reading.
    if (const auto it = numbered_.find(number); it != numbered_.end()) return it->second;
    const auto file = Find(files_, "|bm" + std::to_string(number));
    // A number with neither file adds an empty picture, also remembered.
    return numbered_[number] = AddPicture(file.empty() ? Find(files_, "bm" + std::to_string(number)) : file);
  }

  // Reads a text record into topic; answers its character count.
  uint32_t Text(std::span<const uint8_t> part1, const std::string& text, uint8_t type, Topic& topic) {
    // Table records (0x23) lead with column data, then hold one paragraph set per cell until a
    // column of -1.
    const bool table = type == 0x23;
    Reader r(part1);
    // The first compressed number is skipped; the second, absent in old type 1 records, is the
    // character count returned.
    r.CI32();
    const uint32_t length = type == 1 ? 0 : r.CU16();
    if (table) {
      const uint8_t columns = r.U8(), kind = r.U8();
      // Table header: columns, kind, 2 more bytes for kinds 0 and 2, then 4 bytes per column.
      if (kind == 0 || kind == 2) r.Skip(2);
      r.Skip(size_t(columns) * 4);
    }
    size_t t = 0;  // into text
    // The text is consumed as NUL-separated strings, one before each command byte; past its end
    // each call gives "".
    const auto nextString = [&]() {
      const size_t end = std::min(text.find('\0', t), text.size());
      std::string s = text.substr(t, end - t);
      t = std::min(end + 1, text.size());
      return s;
    };
    while (!r.AtEnd()) {
      if (table && r.I16() == -1) break;
      // Each cell gives a column number (-1 ends the table) and 3 skipped bytes before its format.
      if (table) r.Skip(3);
      Paragraph p = Format(r);
      Run run;
      bool ended = false;
      // A run is kept only when it has text, a picture, a tab or a line break; the given run
      // becomes current either way.
      const auto flush = [&](Run&& next) {
        if (!run.text.empty() || run.picture >= 0 || run.tab || run.lineBreak) p.runs.push_back(run);
        run = std::move(next);
      };
      while (!ended) {
        run.text += nextString();
        const uint8_t command = r.U8();
        // The following run inherits the current font and hotlink, with no text, picture, tab or
        // break of its own.
        Run next = run;
        next.text.clear();
        next.picture = -1;
        next.tab = next.lineBreak = false;
        switch (command) {
          // 0xFF ends the paragraph set, keeping the last run.
          case 0xFF: ended = true; flush({}); break;
          case 0x20: r.Skip(4); break;
          case 0x21: r.Skip(2); break;
          // A font change starts a new run with that number, clamped to the font table by Parse.
          case 0x80: next.font = r.U16(); flush(std::move(next)); break;
          // A line break starts a new run flagged lineBreak, which takes the text after the break.
          case 0x81: next.lineBreak = true; flush(std::move(next)); break;
          // A paragraph end pushes the paragraph and starts a new one with the same format.
          case 0x82:
            flush(std::move(next));
            topic.paragraphs.push_back(p);
            p.runs.clear();
            break;
          // A tab becomes a run of its own: the tab run is made current and flushed at once, and a
          // plain run with the same font and link follows.
          case 0x83: next.tab = true; flush(std::move(next)); next = run; next.tab = false; flush(std::move(next)); break;
          case 0x86: case 0x87: case 0x88: {
            const uint8_t kind = r.U8();
            const uint32_t size = r.CU32();
            if (kind == 0x22) r.CU16();
            // The picture's bytes go through a sub-reader, so the main reader moves past all size
            // bytes however many are used.
            Reader pic(r.Bytes(size));
            next.picture = -1;
            Run picture = next;
            if (kind == 3 || kind == 0x22) {
              const int16_t embedded = pic.I16();
              // Embedded 0 names a numbered picture by the next word; otherwise the rest of the
              // bytes are the container.
              picture.picture = embedded == 0 ? NumberedPicture(pic.U16()) : AddPicture(pic.Bytes(pic.Left()));
            } else {
              picture.picture = AddPicture({});  // a window of an extension: a frame
            }
            flush(std::move(picture));
            break;
          }
          // 0x89 ends a hotlink: the text after it carries none.
          case 0x89: static_cast<Hotlink&>(next) = Hotlink{}; flush(std::move(next)); break;
          // Adds a space to the current run.
          case 0x8B: run.text += ' '; break;
          // Adds nothing.
          case 0x8C: break;
          case 0xC8: case 0xCC: {  // the macro's length counts the bytes after it
            const auto macro = r.Bytes(r.U16());
            static_cast<Hotlink&>(next) = Hotlink{};
            next.link = Link::kMacro;
            next.visible = command == 0xC8;
            next.macro.assign(reinterpret_cast<const char*>(macro.data()), macro.size());
            // The macro is cut at its first NUL; 0xCC makes a hotspot that is not visible.
            next.macro = next.macro.substr(0, next.macro.find('\0'));
            flush(std::move(next));
            break;
          }
          case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE6: case 0xE7: {
            static_cast<Hotlink&>(next) = Hotlink{};
            next.link = command & 1 ? Link::kJump : Link::kPopup;
            next.visible = command < 0xE6;
            // Visible for 0xE0-0xE3; only 0xE0 and 0xE1 in a file with a |TOMAP use topic numbers,
            // the rest context hashes.
            Resolve(next, r.U32(), command < 0xE2 && !map_.empty());
            flush(std::move(next));
            break;
          }
          case 0xEA: case 0xEB: case 0xEE: case 0xEF: {  // into another file or window
            // The link bytes: kind and hash, then for kind 1 a window index into the file's
            // definitions, kind 4 a file name, kind 6 a window then a file; other kinds add
            // neither, and an index past the definitions leaves the window empty.
            Reader link(r.Bytes(r.U16()));
            const uint8_t kind = link.U8();
            const uint32_t hash = link.U32();
            static_cast<Hotlink&>(next) = Hotlink{};
            next.link = command & 1 ? Link::kJump : Link::kPopup;
            next.visible = command < 0xEE;
            if (kind == 1) {
              const uint8_t window = link.U8();
              if (window < help_.windows.size()) next.window = help_.windows[window].name;
            } else if (kind == 4) {
              next.file = link.Z();
            } else if (kind == 6) {
              next.window = link.Z();
              next.file = link.Z();
            }
            Resolve(next, hash, false);
            flush(std::move(next));
            break;
          }
          // Any other command byte makes the whole file damaged.
          default: throw Damaged{};
        }
      }
      // The last paragraph is pushed only when it has runs.
      if (!p.runs.empty()) topic.paragraphs.push_back(p);
      if (!table) break;
    }
    return length;
  }

  // The file being filled: topics are appended in record order, pictures as the text meets them.
  HelpFile& help_;
  const Phrases& phrases_;
  const Directory& files_;
  // The |TOMAP positions, empty in newer files.
  const std::vector<uint32_t>& map_;
  const bool old_;
  // Picture number to index in help_.pictures, so a picture is decoded once.
  std::map<uint16_t, int> numbered_;
  size_t budget_ = kMostPixelsInFile;  // pixels left to decode (a metafile's 4 bytes count one)
};

// When collation calls two words equal, byte order decides, so the order is total and stable_sort
// keeps identical words in tree order.
bool KeywordLess(const Keyword& a, const Keyword& b) {
  const int order = platform::Collate(a.word, b.word, true);
  return order != 0 ? order < 0 : a.word < b.word;
}

// A NUL-padded text of a fixed field.
std::string Field(Reader& r, size_t size) {
  const auto bytes = r.Bytes(size);
  const auto* chars = reinterpret_cast<const char*>(bytes.data());
  return std::string(chars, size_t(std::find(chars, chars + size, '\0') - chars));
}

// A secondary window's definition (|SYSTEM record 6, at least its name);
// the fields its flags give, as far as the record holds them.
WindowDef ReadWindow(Reader& r) {
  WindowDef w;
  // The flags decide which of the fields after the name count.
  const uint16_t flags = r.U16();
  // 10 skipped bytes, then the 9-byte name; Parse calls this only with at least 21 bytes, so the
  // name is always there.
  r.Skip(10);
  w.name = Field(r, 9);
  // A shorter record keeps the defaults from here on.
  if (r.Left() < 51) return w;
  std::string caption = Field(r, 51);
  if (flags & 0x0004) w.caption = std::move(caption);
  if (r.Left() < 10) return w;
  int* const place[] = {&w.x, &w.y, &w.width, &w.height};
  for (int i = 0; i < 4; ++i) {
    // Coordinates are capped at 1023; flags 0x0008, 0x0010, 0x0020 and 0x0040 select x, y, width
    // and height, but all four are read so later fields line up.
    const int value = std::min<int>(r.U16(), 1023);
    if (flags & (0x0008 << i)) *place[i] = value;
  }
  const uint16_t maximize = r.U16();
  // Maximizing needs both flag 0x0080 and a non-zero word.
  w.maximize = (flags & 0x0080) && maximize != 0;
  if ((flags & 0x0100) && r.Left() >= 3) {
    const uint32_t red = r.U8(), green = r.U8(), blue = r.U8();
    // Packed as 0x00BBGGRR, as the fonts' colours are.
    w.background = blue << 16 | green << 8 | red;
  }
  w.onTop = flags & 0x0400;
  return w;
}

}  // namespace

// The first definition whose name collates equal, with the option keywords use; null when none
// does.
const WindowDef* HelpFile::Window(std::string_view name) const {
  for (const WindowDef& w : windows)
    if (platform::Collate(w.name, name, true) == 0) return &w;
  return nullptr;
}

std::optional<HelpFile> HelpFile::Parse(std::span<const uint8_t> bytes) {
  try {
    HelpFile help;
    // The directory comes first; everything else is found by name.
    const Directory files = ReadDirectory(bytes);
    Reader system(Find(files, "|SYSTEM"));
    // The |SYSTEM header: magic, minor version, 6 skipped bytes and a flags word that later picks
    // compression and block size.
    if (system.U16() != kSystemMagic) throw Damaged{};
    help.minor = system.U16();
    system.Skip(2 + 4);
    const uint16_t flags = system.U16();
    const bool old = help.minor <= 16;
    if (old) {
      // The oldest files keep the title straight after the header.
      help.title = system.Z();
    } else {
      // Newer files hold records of kind and length: kind 1 the title, 3 the contents position, 6
      // a window; others are skipped, fewer than 4 bytes left end the list, and a length past the
      // end throws.
      while (system.Left() >= 4) {
        const uint16_t kind = system.U16();
        Reader record(system.Bytes(system.U16()));
        if (kind == 1) help.title = Reader(record).Z();
        if (kind == 3) help.contents = record.U32();
        // A window record needs at least 21 bytes, its flags, 10 skipped bytes and the 9-byte
        // name.
        if (kind == 6 && record.Left() >= 21) help.windows.push_back(ReadWindow(record));
      }
    }
    // The oldest compiler's topic positions by number, [0] the contents.
    std::vector<uint32_t> topicMap;
    if (old) {
      // A list of 32-bit positions; a leftover under 4 bytes is ignored.
      Reader map(Find(files, "|TOMAP"));
      while (map.Left() >= 4) topicMap.push_back(map.U32());
      if (!topicMap.empty()) help.contents = topicMap[0];
    }
    const auto context = Find(files, "|CONTEXT");
    // Context hash to topic position; a hash met twice keeps the last.
    if (!context.empty()) WalkTree(context, [&](Reader& leaf) {
        const uint32_t hash = leaf.U32();
        help.contexts[hash] = leaf.U32();
      });
    help.fonts = ReadFonts(Find(files, "|FONT"));
    // So fonts[0] always exists, and run fonts can fall back to it below.
    if (help.fonts.empty()) help.fonts.push_back(Font{});
    const auto hallIndex = Find(files, "|PhrIndex");
    // The presence of |PhrIndex selects Hall phrases over |Phrases.
    const Phrases phrases = !hallIndex.empty() ? ReadHallPhrases(hallIndex, Find(files, "|PhrImage"))
                                               : ReadPhrases(Find(files, "|Phrases"), help.minor);
    // Newer files with flags 4 or 8 LZ77-pack their |TOPIC blocks; old files and flags 8 use 2 KB
    // blocks, the rest 4 KB.
    const bool compressed = !old && (flags == 4 || flags == 8);
    const auto topicFile = Find(files, "|TOPIC");
    const TopicData data(topicFile, compressed, old || flags == 8 ? 2048 : 4096, old);
    TopicParser(help, phrases, files, topicMap).Read(data, topicFile.size());
    // A file with no topic is damaged.
    if (help.topics.empty()) throw Damaged{};
    // Font numbers outside the table fall back to font 0.
    for (auto& para : help.topics)
      for (auto& p : para.paragraphs)
        for (auto& run : p.runs)
          if (run.font < 0 || size_t(run.font) >= help.fonts.size()) run.font = 0;
    // A count, then pairs of context number and topic position; without the file no numbers are
    // known.
    Reader map(Find(files, "|CTXOMAP"));
    if (map.Left() >= 2)
      for (int i = 0, n = map.U16(); i < n; ++i) {
        const int32_t number = map.I32();
        help.numbers[number] = map.U32();
      }
    const auto keywordData = Find(files, "|KWDATA");
    const auto keywordTree = Find(files, "|KWBTREE");
    // Each leaf entry holds the word, its topic count and where its positions start in |KWDATA.
    if (!keywordTree.empty()) WalkTree(keywordTree, [&](Reader& leaf) {
        Keyword k;
        k.word = leaf.Z();
        const uint16_t count = leaf.U16();
        Reader d(keywordData);
        d.Seek(leaf.U32());
        for (int i = 0; i < count; ++i) k.offsets.push_back(d.U32());
        help.keywords.push_back(std::move(k));
      });
    std::stable_sort(help.keywords.begin(), help.keywords.end(), KeywordLess);
    return help;
  } catch (const Damaged&) {
    return std::nullopt;
  }
}

// The last topic in the list whose offset is at most the given one; an offset before every topic
// gives 0, an empty file -1. With offsets {12, 500, 900}, 600 gives 1 and 5 gives 0.
int HelpFile::TopicAt(uint32_t offset) const {
  int found = topics.empty() ? -1 : 0;
  for (size_t i = 0; i < topics.size(); ++i)
    if (topics[i].offset <= offset) found = int(i);
  return found;
}

int HelpFile::TopicOfNumber(int32_t number) const {
  // -1 when no topic has the number.
  const auto it = numbers.find(number);
  return it == numbers.end() ? -1 : TopicAt(it->second);
}

int HelpFile::TopicOfContext(uint32_t hash) const {
  // -1 for an unknown hash.
  const auto it = contexts.find(hash);
  return it == contexts.end() ? -1 : TopicAt(it->second);
}

}  // namespace help
