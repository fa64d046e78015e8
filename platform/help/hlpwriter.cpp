// The writer of binary help files (see hlpwriter.h).
#include "platform/help/hlpwriter.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "platform/help/hlpfile.h"

namespace help::writer {

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the lowest byte of v; U16 and U32 build on it, so every number goes out little-endian,
// e.g. U16(b, 0x1234) appends 0x34 then 0x12.
void U8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
void U16(Bytes& b, uint32_t v) {
  U8(b, v);
  U8(b, v >> 8);
}
void U32(Bytes& b, uint32_t v) {
  U16(b, v);
  U16(b, v >> 16);
}
// The string's bytes and a NUL after them, so an empty string is a single 0.
void Z(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
// The compressed 16-bit form: a low bit of 0 marks one byte holding v * 2, a low bit of 1 two
// bytes holding v * 2 + 1, e.g. 100 gives the byte 200 and 200 gives 401, written 0x91 0x01.
void CU16(Bytes& b, uint32_t v) {
  if (v < 128) U8(b, v * 2);
  else U16(b, v * 2 + 1);
}
// Like CU16 with two or four bytes, e.g. 40000 gives U32(80001).
void CU32(Bytes& b, uint32_t v) {
  if (v < 32768) U16(b, v * 2);
  else U32(b, v * 2 + 1);
}
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A B+ tree of (key, value) entries in order (rule 2).
Bytes Tree(const std::vector<std::pair<Bytes, Bytes>>& entries, int pageSize, const char* structure, bool directory) {
  // Fills leaf pages in entry order: a page is full when its 8-byte header and entries would pass
  // pageSize, but every page takes at least one entry, so keys keep their order across pages.
  std::vector<std::vector<size_t>> leaves(1);
  size_t used = 8;
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t size = entries[i].first.size() + entries[i].second.size();
    if (used + size > size_t(pageSize) && !leaves.back().empty()) {
      leaves.emplace_back();
      used = 8;
    }
    leaves.back().push_back(i);
    used += size;
  }
  // With more than one leaf, one index page follows them, so it has page number count and is the
  // root, e.g. 3 leaves give root 3, 4 pages and 2 levels; with one leaf, page 0 is the root and
  // the tree has one level.
  const int count = int(leaves.size());
  const bool index = count > 1;
  Bytes out;
  // The 38-byte header: magic, flags, page size, 16-byte structure name, two zero words, root,
  // 0xFFFF, page count, levels, entry count.
  U16(out, 0x293B);
  U16(out, directory ? 0x0402 : 0x0002);
  U16(out, uint32_t(pageSize));
  // At most 15 characters of the name, so a NUL always ends the 16 bytes.
  char name[16] = {};
  std::copy_n(structure, std::min<size_t>(15, std::char_traits<char>::length(structure)), name);
  out.insert(out.end(), name, name + 16);
  U16(out, 0);
  U16(out, 0);
  U16(out, uint32_t(index ? count : 0));  // the root
  U16(out, 0xFFFF);
  U16(out, uint32_t(count + (index ? 1 : 0)));
  U16(out, index ? 2 : 1);
  U32(out, uint32_t(entries.size()));
  // Each leaf holds its entry count and the numbers of the previous and next leaf, 0xFFFF at the
  // ends, so the leaves form one chain in key order.
  for (int p = 0; p < count; ++p) {
    Bytes page;
    U16(page, 0);
    U16(page, uint32_t(leaves[size_t(p)].size()));
    U16(page, uint32_t(p == 0 ? -1 : p - 1));
    U16(page, uint32_t(p + 1 == count ? -1 : p + 1));
    for (size_t i : leaves[size_t(p)]) {
      Append(page, entries[i].first);
      Append(page, entries[i].second);
    }
    // Pads with zeros so every page is exactly pageSize and page n starts at 38 + n * pageSize.
    page.resize(size_t(pageSize));
    Append(out, page);
  }
  // The index page gives leaf 0 as its first child, then each later leaf's first key and number,
  // so leaf p holds the keys from its first key up to the next leaf's.
  if (index) {
    Bytes page;
    U16(page, 0);
    U16(page, uint32_t(count - 1));
    U16(page, 0);
    for (int p = 1; p < count; ++p) {
      Append(page, entries[leaves[size_t(p)][0]].first);
      U16(page, uint32_t(p));
    }
    page.resize(size_t(pageSize));
    Append(out, page);
  }
  return out;
}

// The longest phrase that text has at i; phrases.size() for none.
size_t LongestPhrase(const std::string& text, size_t i, const std::vector<std::string>& phrases) {
  // Tries every phrase at i; only a strictly longer match replaces the best, so among equal
  // lengths the lowest index wins. A phrase running past the text's end compares unequal.
  size_t best = phrases.size();
  for (size_t p = 0; p < phrases.size(); ++p)
    if (text.compare(i, phrases[p].size(), phrases[p]) == 0 &&
        (best == phrases.size() || phrases[p].size() > phrases[best].size()))
      best = p;
  return best;
}

// The text of a record's second part with phrases replaced by their codes.
Bytes PhraseCompress(const std::string& text, const std::vector<std::string>& phrases) {
  // The first byte of a code is code / 256 + 1, so it is never 0.
  Bytes out;
  for (size_t i = 0; i < text.size();) {
    const size_t best = LongestPhrase(text, i, phrases);
    if (best == phrases.size()) {
      out.push_back(uint8_t(text[i++]));
      continue;
    }
    i += phrases[best].size();
    // Even codes are the phrase alone; odd codes also swallow one following space, e.g. phrase 5
    // then a space gives code 11, bytes 1 and 11, and phrase 300 without one gives code 600, bytes
    // 3 and 88.
    size_t code = best * 2;
    if (i < text.size() && text[i] == ' ') {
      ++code;
      ++i;
    }
    out.push_back(uint8_t(code / 256 + 1));
    out.push_back(uint8_t(code % 256));
  }
  return out;
}

// Hall's coding of a text: phrases (codes for 0-127 and from 128 on),
// runs of spaces and NULs, other bytes in runs of at most 32.
Bytes HallCompress(const std::string& text, const std::vector<std::string>& phrases) {
  // The low bits of each first byte tell the codes apart: 0 a phrase below 128 (best * 2), 01 a
  // later phrase with a second byte, 011 a literal run, 0111 a run of spaces, 1111 a run of NULs.
  Bytes out;
  std::string literal;
  // Buffers plain bytes so consecutive ones share headers; a run of n bytes gets (n - 1) << 3 | 3,
  // e.g. 32 bytes give 0xFB.
  const auto flushLiteral = [&]() {
    for (size_t i = 0; i < literal.size(); i += 32) {
      const size_t n = std::min<size_t>(32, literal.size() - i);
      out.push_back(uint8_t((n - 1) << 3 | 3));
      out.insert(out.end(), literal.begin() + long(i), literal.begin() + long(i + n));
    }
    literal.clear();
  };
  // A phrase beats a run; run counts equal bytes up to 16, so (run - 1) << 4 fits the byte.
  for (size_t i = 0; i < text.size();) {
    const size_t best = LongestPhrase(text, i, phrases);
    const char c = text[i];
    size_t run = 0;
    while (i + run < text.size() && text[i + run] == c && run < 16) ++run;
    if (best < phrases.size()) {
      flushLiteral();
      if (best < 128) {
        out.push_back(uint8_t(best * 2));
      } else {
        out.push_back(uint8_t((best - 128) / 256 << 2 | 1));
        out.push_back(uint8_t((best - 128) % 256));
      }
      i += phrases[best].size();
    } else if ((c == ' ' || c == '\0') && run >= 2) {
      // Only runs of at least 2 are coded; four spaces give 0x37, a single space or NUL goes into
      // the literal.
      flushLiteral();
      out.push_back(uint8_t((run - 1) << 4 | (c == ' ' ? 0x07 : 0x0F)));
      i += run;
    } else {
      literal += c;
      ++i;
    }
  }
  flushLiteral();
  return out;
}

// |PhrIndex and |PhrImage of Hall's phrases: the lengths as ones for each
// 16 (bit count 4), a zero and four bits, from the lowest bit up.
std::pair<Bytes, Bytes> HallPhrases(const std::vector<std::string>& phrases) {
  // The concatenated phrases compressed with LZ77 make |PhrImage; |PhrIndex carries their lengths
  // as bits.
  std::string all;
  for (const auto& p : phrases) all += p;
  const Bytes image = CompressLz77(Bytes(all.begin(), all.end()));
  Bytes bits;
  size_t bit = 0;
  const auto put = [&](bool set) {
    if (bit / 8 >= bits.size()) bits.push_back(0);
    if (set) bits[bit / 8] |= uint8_t(1 << (bit % 8));
    ++bit;
  };
  // For phrase length 20, v = 19: one 1 for the 16, a 0, then the low four bits of 3 lowest first
  // (1, 1, 0, 0).
  for (const auto& p : phrases) {
    const size_t v = p.size() - 1;
    for (size_t k = 0; k < v >> 4; ++k) put(true);
    put(false);
    for (int b = 0; b < 4; ++b) put(v >> b & 1);
  }
  // The bit string is padded to whole 4-byte words; the 28-byte header gives index size, count and
  // both phrase sizes.
  bits.resize((bits.size() + 3) / 4 * 4);
  Bytes index;
  U32(index, 1);
  U32(index, uint32_t(phrases.size()));
  U32(index, uint32_t(28 + bits.size()));
  U32(index, uint32_t(all.size()));
  U32(index, uint32_t(image.size()));
  U32(index, 0);
  U16(index, 4);
  U16(index, 0x4A00);
  Append(index, bits);
  return {index, image};
}

// The run-length packing of pictures: runs of a byte, else up to 127 bytes
// as they are.
Bytes RunLength(const Bytes& in) {
  // A run of at least 3 equal bytes (up to 127) becomes its count and the byte; otherwise bytes
  // are copied behind 0x80 | n, stopping before the next such run, e.g. "ABCCC" gives 82 41 42 03
  // 43.
  Bytes out;
  for (size_t i = 0; i < in.size();) {
    size_t run = 1;
    while (i + run < in.size() && in[i + run] == in[i] && run < 127) ++run;
    if (run >= 3) {
      out.push_back(uint8_t(run));
      out.push_back(in[i]);
      i += run;
      continue;
    }
    // n is at least 1 here: a run of 3 at i would have been taken above.
    size_t n = 0;
    while (i + n < in.size() && n < 127 &&
           !(i + n + 2 < in.size() && in[i + n] == in[i + n + 1] && in[i + n] == in[i + n + 2]))
      ++n;
    out.push_back(uint8_t(0x80 | n));
    out.insert(out.end(), in.begin() + long(i), in.begin() + long(i + n));
    i += n;
  }
  return out;
}

// Packing 1 run-length, 2 LZ77, 3 run-length and then LZ77; any other value stores the data as it
// is.
Bytes Pack(const Bytes& data, int packing) {
  if (packing == 1) return RunLength(data);
  if (packing == 2) return CompressLz77(data);
  if (packing == 3) return CompressLz77(RunLength(data));
  return data;
}

// The hotspot data of a picture.
Bytes Hotspots(const std::vector<WriteHotspot>& spots) {
  // Each spot gets a 15-byte head (kind, a flag byte, 0, x, y, width, height, 32-bit hash), macros
  // go to a section of their own, and every spot adds its name "hs<i>" and its reference as
  // written.
  Bytes head, macros, strings;
  for (size_t i = 0; i < spots.size(); ++i) {
    const WriteHotspot& s = spots[i];
    const Reference ref = SplitReference(s.context);
    const bool outside = s.kind != WriteRun::kMacro && (!ref.file.empty() || !ref.window.empty());
    // A jump to another file or window and invisible gives 0xE3 + 8 + 4 = 0xEF; a macro never
    // takes the 8.
    uint8_t kind = s.kind == WriteRun::kMacro ? 0xC8 : s.kind == WriteRun::kJump ? 0xE3 : 0xE2;
    if (outside) kind += 8;
    if (!s.visible) kind += 4;
    U8(head, kind);
    U8(head, s.visible ? 0 : 4);
    U8(head, 0);
    U16(head, uint32_t(s.x));
    U16(head, uint32_t(s.y));
    U16(head, uint32_t(s.width));
    U16(head, uint32_t(s.height));
    // Macros put 1 in place of a hash; for other references only the context part is hashed.
    U32(head, s.kind == WriteRun::kMacro ? 1 : ContextHash(ref.context));
    if (s.kind == WriteRun::kMacro) Z(macros, s.context);
    Z(strings, "hs" + std::to_string(i));
    Z(strings, s.context);
  }
  // The block: 1, the spot count, the macros' size, then the heads, macros and strings.
  Bytes out;
  U8(out, 1);
  U16(out, uint32_t(spots.size()));
  U32(out, uint32_t(macros.size()));
  Append(out, head);
  Append(out, macros);
  Append(out, strings);
  return out;
}

// One picture of a container; offsets count from its type byte.
Bytes OnePicture(const WritePicture& w, uint32_t dpi) {
  // The hotspot block is built first since its presence sets the hotspot offset in the head.
  const Bytes spots = w.hotspots.empty() ? Bytes() : Hotspots(w.hotspots);
  Bytes head, palette, data;
  U8(head, uint32_t(w.type));
  U8(head, uint32_t(w.packing));
  // A metafile type 8 keeps PatternMetafile's records with mapping mode 8 and the 40 x 30 pixel
  // size at 96 dpi in units of 2540 per inch: 1058 and 793.
  if (w.type == 8) {
    const Bytes records = PatternMetafile();
    data = Pack(records, w.packing);
    CU16(head, 8);  // anisotropic
    U16(head, 40 * 2540 / 96);
    U16(head, 30 * 2540 / 96);
    CU32(head, uint32_t(records.size()));
    CU32(head, uint32_t(data.size()));
  } else {
    const std::vector<uint32_t> pixels = PatternPixels();
    const uint32_t colours[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};  // 0x00RRGGBB
    Bytes rows;
    // PatternPixels uses only the four colours below, so each find yields an index 0 to 3; 6 index
    // bytes plus 2 zeros keep each row a multiple of 4.
    if (w.type == 6) {  // bottom-up, 8 bits, 4-byte rows
      for (int y = 4; y >= 0; --y) {
        for (int x = 0; x < 6; ++x)
          U8(rows, uint32_t(std::find(colours, colours + 4, pixels[size_t(y * 6 + x)]) - colours));
        U16(rows, 0);
      }
      // Each 0x00RRGGBB entry written little-endian lands as blue, green, red, 0.
      for (uint32_t c : colours) U32(palette, c);  // blue, green, red, 0
    } else {  // top-down, 1 bit (1 white), 2-byte rows
      // Any non-black pixel sets its bit, highest bit leftmost.
      for (int y = 0; y < 5; ++y) {
        uint8_t byte = 0;
        for (int x = 0; x < 6; ++x)
          if (pixels[size_t(y * 6 + x)] != 0) byte |= uint8_t(0x80 >> x);
        U8(rows, byte);
        U8(rows, 0);
      }
    }
    data = Pack(rows, w.packing);
    // Resolution, planes, bits per pixel, width 6, height 5, palette entries and the transparent
    // flag, then the packed size.
    CU32(head, dpi);
    CU32(head, dpi);
    CU16(head, 1);
    CU16(head, w.type == 6 ? 8 : 1);
    CU32(head, 6);
    CU32(head, 5);
    CU32(head, w.type == 6 ? 4 : 0);
    CU32(head, w.transparent ? 1 : 0);
    CU32(head, uint32_t(data.size()));
  }
  CU32(head, uint32_t(spots.size()));
  // Counts the two offsets and the palette, so data starts right after them; a type-6 plain
  // picture at 96 dpi without hotspots has a 20-byte head, giving 20 + 8 + 16 = 44 and 40 data
  // bytes.
  const uint32_t dataAt = uint32_t(head.size() + 8 + palette.size());
  U32(head, dataAt);
  U32(head, spots.empty() ? 0 : uint32_t(dataAt + data.size()));
  Append(head, palette);
  Append(head, data);
  Append(head, spots);
  return head;
}

// A picture container: lower resolutions first, the one at 96 dpi last.
Bytes PictureContainer(const WritePicture& w) {
  // The extra resolutions carry no hotspots; only the last, at 96 dpi, keeps them.
  std::vector<Bytes> pictures;
  for (int i = 1; i < w.resolutions; ++i) {
    WritePicture other = w;
    other.hotspots.clear();
    pictures.push_back(OnePicture(other, 120));
  }
  pictures.push_back(OnePicture(w, 96));
  Bytes out;
  // Written little-endian these are the bytes "lp" for several pictures and "lP" for one.
  U16(out, pictures.size() > 1 ? 0x706C : 0x506C);
  U16(out, uint32_t(pictures.size()));
  // Offsets count from the container's start: two pictures of 60 and 44 bytes sit at 12 and 72.
  uint32_t at = uint32_t(4 + 4 * pictures.size());
  for (const Bytes& p : pictures) {
    U32(out, at);
    at += uint32_t(p.size());
  }
  for (const Bytes& p : pictures) Append(out, p);
  return out;
}

// The default picture of a type, stored as bm0 (bitmap) and bm1 (metafile) that kPicture and
// kMetafile runs show.
Bytes Picture(bool metafile) {
  WritePicture w;
  w.type = metafile ? 8 : 6;
  return PictureContainer(w);
}

// One link of the topic stream: part1 is stored as it is, text may be phrase-compressed.
struct Link {
  uint8_t type;
  Bytes part1;
  std::string text;  // the second part, expanded
  // What a topic offset counts for this link: one per text byte and one per picture hotspot; zero
  // for topic headers.
  uint32_t characters = 0;  // its text and its pictures' hotspots
};

// The text record of a topic; numbers gives the topics' numbers by their
// contexts (for the oldest format).
Link TextRecord(const WriteTopic& topic, const std::map<std::string, uint32_t>& numbers, const WriteOptions& options) {
  // Text holds NUL-ended strings and commands holds one command per string: emit closes the
  // pending string and appends its command, so string k precedes command k.
  const bool old = options.minor <= 16;
  Bytes commands;
  std::string text, pending;
  uint32_t hotspots = 0;
  const auto emit = [&](std::initializer_list<uint8_t> command) {
    text += pending;
    text += '\0';
    pending.clear();
    commands.insert(commands.end(), command);
  };
  const auto emitBytes = [&](const Bytes& command) {
    text += pending;
    text += '\0';
    pending.clear();
    Append(commands, command);
  };
  for (size_t p = 0; p < topic.paragraphs.size(); ++p) {
    for (const WriteRun& run : topic.paragraphs[p]) {
      switch (run.kind) {
        case WriteRun::kText:
          // A font change with a 16-bit font number; the run's text waits as pending until the
          // next command.
          emit({0x80, uint8_t(run.font), uint8_t(run.font >> 8)});
          pending = run.text;
          break;
        case WriteRun::kJump:
        case WriteRun::kPopup: {
          const Reference ref = SplitReference(run.context);
          const bool jump = run.kind == WriteRun::kJump;
          Bytes command;
          // A target in another file or window takes the long form with its length: 1 a window of
          // this file by its index in options.windows (the order of |SYSTEM's window records), 4
          // another file, 6 another file and window.
          if (!ref.file.empty() || !ref.window.empty()) {
            Bytes link;
            const auto window = std::find_if(options.windows.begin(), options.windows.end(),
                                             [&ref](const WriteWindow& w) { return w.name == ref.window; });
            U8(link, ref.file.empty() ? 1 : ref.window.empty() ? 4 : 6);
            U32(link, ContextHash(ref.context));
            if (ref.file.empty()) {
              U8(link, uint32_t(window - options.windows.begin()));
            } else {
              if (!ref.window.empty()) Z(link, ref.window);
              Z(link, ref.file);
            }
            U8(command, jump ? 0xEB : 0xEA);
            U16(command, uint32_t(link.size()));
            Append(command, link);
          } else if (old) {
            // The oldest format jumps by topic number (16 + t, as in |TOMAP); 0xFFFF where no
            // topic has the context.
            const auto it = numbers.find(ref.context);
            U8(command, jump ? 0xE1 : 0xE0);
            U32(command, it == numbers.end() ? 0xFFFF : it->second);
          } else {
            // Later formats give the context's hash, resolved through |CONTEXT; the hotspot text
            // follows and 0x89 ends it.
            U8(command, jump ? 0xE3 : 0xE2);
            U32(command, ContextHash(ref.context));
          }
          emitBytes(command);
          pending = run.text;
          emit({0x89});
          break;
        }
        case WriteRun::kMacro: {
          Bytes command;
          U8(command, 0xC8);
          U16(command, uint32_t(run.context.size() + 1));
          Z(command, run.context);
          emitBytes(command);
          pending = run.text;
          emit({0x89});
          break;
        }
        case WriteRun::kPicture:
        case WriteRun::kMetafile:
          // Picture 0 is bm0's bitmap, 1 bm1's metafile.
          emit({0x86, 3, 8, 0, 0, 0, uint8_t(run.kind == WriteRun::kPicture ? 0 : 1), 0});
          break;
        case WriteRun::kShg: {
          // Picture i is file bm(2 + i); its hotspots count among the record's characters.
          const size_t count = options.pictures.at(size_t(run.picture)).hotspots.size();
          const uint8_t number = uint8_t(2 + run.picture);
          if (count) emit({0x86, 0x22, 8, 0, uint8_t(count * 2), 0, 0, number, 0});
          else emit({0x86, 3, 8, 0, 0, 0, number, 0});
          hotspots += uint32_t(count);
          break;
        }
        case WriteRun::kTab: emit({0x83}); break;
        case WriteRun::kBreak: emit({0x81}); break;
      }
    }
    // Every paragraph ends with 0x82, the last with 0xFF, which also closes its last run's text.
    emit({uint8_t(p + 1 == topic.paragraphs.size() ? 0xFF : 0x82)});
  }
  // The oldest format uses record type 1 and gives no character count.
  Link link{uint8_t(old ? 1 : 0x20), {}, text, uint32_t(text.size()) + hotspots};
  Bytes& b = link.part1;
  // The two-byte form (low bit clear) of text.size() + 16384.
  U16(b, uint32_t(text.size() + 16384) * 2);  // compressed long TopicSize
  if (!old) CU16(b, link.characters);
  U8(b, 0);
  U8(b, 0x80);
  U16(b, 0);
  U16(b, 0x0002 | 0x0010);  // space above, left indent
  U8(b, (6 + 64) * 2);
  U8(b, (4 + 64) * 2);
  Append(b, commands);
  return link;
}

// A secondary window's definition: the flags say which fields are given.
Bytes WindowRecord(const WriteWindow& w) {
  // Name always given; caption and each of x, y, width, height (0x8 to 0x40) only when set, e.g. x
  // = -1 and y = 100 give 0x12.
  uint32_t flags = 0x0002;  // the name
  if (!w.caption.empty()) flags |= 0x0004;
  const int place[] = {w.x, w.y, w.width, w.height};
  for (int i = 0; i < 4; ++i)
    if (place[i] >= 0) flags |= 0x0008u << i;
  if (w.maximize) flags |= 0x0080;
  if (w.background >= 0) flags |= 0x0100;
  if (w.onTop) flags |= 0x0400;
  Bytes r;
  U16(r, flags);
  // A zero 10-byte type, then name and caption cut to 8 and 50 characters so their 9 and 51 bytes
  // keep a NUL.
  Bytes fields(10 + 9 + 51);
  std::copy_n(w.name.begin(), std::min<size_t>(8, w.name.size()), fields.begin() + 10);
  std::copy_n(w.caption.begin(), std::min<size_t>(50, w.caption.size()), fields.begin() + 19);
  Append(r, fields);
  // Every place field is written; ones not given go out as 0 with their flag clear.
  for (int v : place) U16(r, uint32_t(std::max(v, 0)));
  U16(r, w.maximize ? 1 : 0);
  U32(r, w.background >= 0 ? uint32_t(w.background) : 0);  // red, green, blue, 0
  U32(r, 0);
  return r;
}

}  // namespace

// Greedy: each flag byte covers the next 8 items, its bit set for a back reference.
std::vector<uint8_t> CompressLz77(std::span<const uint8_t> in) {
  Bytes out;
  size_t i = 0;
  while (i < in.size()) {
    const size_t flagAt = out.size();
    out.push_back(0);
    for (int bit = 0; bit < 8 && i < in.size(); ++bit) {
      size_t bestLength = 0, bestDistance = 0;
      // Tries every distance up to 4096 and lengths up to 18; a match may overlap the bytes it
      // copies, and ties keep the nearest distance.
      for (size_t d = 1; d <= std::min<size_t>(i, 4096); ++d) {
        size_t n = 0;
        while (n < 18 && i + n < in.size() && in[i + n - d] == in[i + n]) ++n;
        if (n > bestLength) {
          bestLength = n;
          bestDistance = d;
        }
      }
      // "abcabcabc" gives three literals and then distance 3, length 6: 0x3002, so 08 61 62 63 02
      // 30.
      if (bestLength >= 3) {
        out[flagAt] |= uint8_t(1 << bit);
        U16(out, uint32_t((bestLength - 3) << 12 | (bestDistance - 1)));
        i += bestLength;
      } else {
        out.push_back(in[i++]);
      }
    }
  }
  return out;
}

std::vector<uint8_t> WriteHelpFile(const std::vector<WriteTopic>& topics, const WriteOptions& options) {
  // LZ77 blocks exist only in later formats; their block size is 2048 with smallBlocks, otherwise
  // 4096, the oldest format 2048.
  const bool old = options.minor <= 16;
  const bool lz77 = options.lz77 && !old;
  const uint32_t blockSize = old || (lz77 && options.smallBlocks) ? 2048 : 4096;
  // Stream bytes per block: 16 KB expanded for LZ77, else the block minus its 12-byte header.
  const uint32_t unit = lz77 ? 0x4000 : blockSize - 12;
  // A position of the stream: the oldest format counts the block headers.
  const auto positionOf = [&](size_t at) {
    // Oldest format with unit 2036: at 2100 lies in block 1, giving 2048 + 12 + 64 = 2124.
    return old ? uint32_t(at / unit * blockSize + 12 + at % unit) : uint32_t(12 + at);
  };
  std::map<std::string, uint32_t> numbers;
  // Topic t has number 16 + t, matching |TOMAP's layout below; a repeated context keeps the last
  // topic.
  for (size_t t = 0; t < topics.size(); ++t) numbers[topics[t].context] = uint32_t(16 + t);
  std::vector<Link> links;
  for (size_t t = 0; t < topics.size(); ++t) {
    // Topic header: title and NUL; later formats give the topic's number in the fourth word.
    Link header{2, {}, topics[t].title + '\0'};
    if (old) {
      for (int i = 0; i < 3; ++i) U32(header.part1, i ? 0xFFFFFFFF : 0);
    } else {
      for (int i = 0; i < 7; ++i) U32(header.part1, i == 4 ? 0xFFFFFFFF : i == 3 ? uint32_t(t) : 0);
    }
    links.push_back(header);
    links.push_back(TextRecord(topics[t], numbers, options));
  }
  // The closing link gets no offset and ends the chain with next = -1.
  links.push_back({2, Bytes(old ? 12 : 28), std::string(1, '\0')});  // the closing link
  Bytes stream;
  std::vector<uint32_t> offsets;
  uint32_t block = 0, characters = 0;
  for (size_t l = 0; l < links.size(); ++l) {
    Bytes stored(links[l].text.begin(), links[l].text.end());
    // Topic headers are never phrase-compressed; text records use Hall's or plain phrases when any
    // are given.
    if (links[l].type != 2 && !options.phrases.empty())
      stored = options.hall ? HallCompress(links[l].text, options.phrases) : PhraseCompress(links[l].text, options.phrases);
    const uint32_t at = uint32_t(stream.size());
    // Characters restart at each block, so a topic offset is block * 32768 plus the characters of
    // text records begun earlier in that block, e.g. block 1 after 300 gives 33068.
    if (at / unit != block) characters = 0;
    block = at / unit;
    if (links[l].type == 2 && l + 1 < links.size()) offsets.push_back(old ? positionOf(at) : block * 0x8000 + characters);
    else characters += links[l].characters;
    // The 21-byte link header: total size, expanded text size, previous (-1 only first), next,
    // part1 end, type.
    const uint32_t size1 = uint32_t(21 + links[l].part1.size());
    Bytes record;
    U32(record, uint32_t(size1 + stored.size()));
    U32(record, uint32_t(links[l].text.size()));
    U32(record, l ? 0 : 0xFFFFFFFF);
    U32(record, 0);  // the next link, below
    U32(record, size1);
    U8(record, links[l].type);
    Append(record, links[l].part1);
    Append(record, stored);
    // Later formats store the next link's position, the oldest its distance from this one; the
    // last stores -1.
    uint32_t next = 0xFFFFFFFF;
    if (l + 1 < links.size()) {
      next = positionOf(stream.size() + record.size());
      if (old) next -= positionOf(stream.size());  // the distance
    }
    for (int k = 0; k < 4; ++k) record[12 + size_t(k)] = uint8_t(next >> (8 * k));
    Append(stream, record);
  }
  Bytes topicFile;
  // Each block is compressed alone, so no back reference crosses blocks.
  for (size_t at = 0, b = 0; at < stream.size(); at += unit, ++b) {
    const std::span<const uint8_t> chunk(stream.data() + at, std::min<size_t>(unit, stream.size() - at));
    U32(topicFile, b ? uint32_t(12 + at - 1) : 0xFFFFFFFF);
    U32(topicFile, uint32_t(12 + at));
    U32(topicFile, 0);
    // A block whose data does not fit is an error rather than a split.
    Bytes data = lz77 ? CompressLz77(chunk) : Bytes(chunk.begin(), chunk.end());
    if (data.size() > blockSize - 12) throw std::runtime_error("topic block too large");
    // All blocks but the last are padded so block b starts at b * blockSize in |TOPIC.
    if (at + unit < stream.size()) data.resize(blockSize - 12);
    Append(topicFile, data);
  }

  std::map<std::string, Bytes> files;
  // Header, then flags 0, 4 or 8 for plain, 4 KB LZ77 or 2 KB LZ77 blocks.
  Bytes& system = files["|SYSTEM"];
  U16(system, 0x036C);
  U16(system, uint32_t(options.minor));
  U16(system, 1);
  U32(system, 0);
  U16(system, lz77 ? (options.smallBlocks ? 8 : 4) : 0);
  // The oldest format has the title alone; later ones records 1 (title), 3 (contents offset, the
  // first topic's) and 6 per window in options order.
  if (old) {
    Z(system, options.title);
  } else {
    Bytes title;
    Z(title, options.title);
    U16(system, 1);
    U16(system, uint32_t(title.size()));
    Append(system, title);
    U16(system, 3);
    U16(system, 4);
    U32(system, offsets.empty() ? 0 : offsets[0]);
    for (const auto& w : options.windows) {
      const Bytes record = WindowRecord(w);
      U16(system, 6);
      U16(system, uint32_t(record.size()));
      Append(system, record);
    }
  }
  files["|TOPIC"] = topicFile;
  if (old) {
    // Entry 0 is the contents (the first topic), 1 to 15 are 0, 16 + t is topic t.
    Bytes& map = files["|TOMAP"];
    for (size_t i = 0; i < 16 + topics.size(); ++i)
      U32(map, i == 0 && !offsets.empty() ? offsets[0] : i >= 16 ? offsets[i - 16] : 0);
  }

  // Counts of faces (3) and descriptors (4), their offsets, 20-byte NUL-padded names, then 11-byte
  // descriptors.
  Bytes& font = files["|FONT"];
  const char* faces[] = {"Arial", "Times New Roman", "Courier New"};
  U16(font, 3);
  U16(font, 4);
  U16(font, 8);
  U16(font, 8 + 3 * 20);
  for (const char* face : faces) {
    Bytes name(20);
    std::copy_n(face, std::char_traits<char>::length(face), name.begin());
    Append(font, name);
  }
  const uint8_t descriptors[4][11] = {{0, 20, 3, 0, 0, 0, 0, 0, 0, 0, 0x00},
                                      {1, 28, 3, 0, 0, 0x80, 0, 0, 0, 0, 0},
                                      {2, 20, 2, 1, 0, 0x80, 0, 0, 0, 0, 0},
                                      {0, 20, 1, 2, 0, 0, 0, 0, 0, 0, 0}};
  for (const auto& d : descriptors) font.insert(font.end(), d, d + 11);

  if (!options.phrases.empty() && options.hall) {
    auto [index, image] = HallPhrases(options.phrases);
    files["|PhrIndex"] = index;
    files["|PhrImage"] = image;
  } else if (!options.phrases.empty()) {
    Bytes& phrases = files["|Phrases"];
    std::string all;
    for (const auto& p : options.phrases) all += p;
    // |Phrases: count, a word, the expanded size (not for the oldest), count + 1 offsets from the
    // table's start, then the text, LZ77 for later formats; "the" and "and " give offsets 6, 9,
    // 13.
    U16(phrases, uint32_t(options.phrases.size()));
    U16(phrases, 0x0100);
    if (!old) U32(phrases, uint32_t(all.size()));
    uint32_t offset = uint32_t(2 * (options.phrases.size() + 1));
    U16(phrases, offset);
    for (const auto& p : options.phrases) U16(phrases, offset += uint32_t(p.size()));
    Append(phrases, old ? Bytes(all.begin(), all.end()) : CompressLz77(Bytes(all.begin(), all.end())));
  }

  if (!old) {
    // Sorted by the hash as signed, the order the tree's keys take; offsets[t] is topic t's
    // offset.
    std::vector<std::pair<int32_t, uint32_t>> contexts;
    for (size_t t = 0; t < topics.size(); ++t)
      contexts.emplace_back(int32_t(ContextHash(topics[t].context)), offsets[t]);
    std::sort(contexts.begin(), contexts.end());
    std::vector<std::pair<Bytes, Bytes>> contextEntries;
    for (const auto& [hash, offset] : contexts) {
      std::pair<Bytes, Bytes> e;
      U32(e.first, uint32_t(hash));
      U32(e.second, offset);
      contextEntries.push_back(e);
    }
    files["|CONTEXT"] = Tree(contextEntries, options.treePageSize, "L4", false);
  }

  // Keywords ordered by their bytes; each entry gives its offset count and where its list starts
  // in |KWDATA.
  std::map<std::string, std::vector<uint32_t>> keywords;
  for (size_t t = 0; t < topics.size(); ++t)
    for (const auto& k : topics[t].keywords) keywords[k].push_back(offsets[t]);
  Bytes keywordData;
  std::vector<std::pair<Bytes, Bytes>> keywordEntries;
  for (const auto& [word, list] : keywords) {
    std::pair<Bytes, Bytes> e;
    Z(e.first, word);
    U16(e.second, uint32_t(list.size()));
    U32(e.second, uint32_t(keywordData.size()));
    for (uint32_t o : list) U32(keywordData, o);
    keywordEntries.push_back(e);
  }
  // The count is patched in afterwards; a topic's number comes first, 0 meaning none.
  Bytes& map = files["|CTXOMAP"];
  uint32_t mapped = 0;
  U16(map, 0);
  for (size_t t = 0; t < topics.size(); ++t) {
    std::vector<int32_t> numbers = topics[t].numbers;
    if (topics[t].number) numbers.insert(numbers.begin(), topics[t].number);
    for (int32_t n : numbers) {
      U32(map, uint32_t(n));
      U32(map, offsets[t]);
      ++mapped;
    }
  }
  if (mapped > 0xFFFF) throw std::runtime_error("too many context numbers");
  map[0] = uint8_t(mapped);
  map[1] = uint8_t(mapped >> 8);
  files["|KWBTREE"] = Tree(keywordEntries, options.treePageSize, "F24", false);
  files["|KWDATA"] = keywordData;
  // The oldest format names picture files without '|'; bm2 and up are options.pictures, as kShg
  // runs expect.
  const std::string pictureName = old ? "bm" : "|bm";
  files[pictureName + "0"] = Picture(false);
  files[pictureName + "1"] = Picture(true);
  for (size_t i = 0; i < options.pictures.size(); ++i)
    files[pictureName + std::to_string(2 + i)] = PictureContainer(options.pictures[i]);

  // Room for the 16-byte header, written last once the directory's offset and file size are known.
  Bytes out(16);
  std::vector<std::pair<Bytes, Bytes>> directory;
  for (const auto& [name, content] : files) {  // std::map: in byte order
    std::pair<Bytes, Bytes> e;
    Z(e.first, name);
    U32(e.second, uint32_t(out.size()));
    directory.push_back(e);
    // Each internal file's 9-byte header: reserved size (including the header), used size, flags.
    U32(out, uint32_t(content.size() + 9));
    U32(out, uint32_t(content.size()));
    U8(out, 4);
    Append(out, content);
  }
  // The directory's own file follows the others; its tree uses 1024-byte pages.
  const uint32_t directoryAt = uint32_t(out.size());
  const Bytes tree = Tree(directory, 1024, "z4", true);
  U32(out, uint32_t(tree.size() + 9));
  U32(out, uint32_t(tree.size()));
  U8(out, 4);
  Append(out, tree);
  // Magic, directory offset, -1 for no free list, the file's size.
  Bytes head;
  U32(head, 0x00035F3F);
  U32(head, directoryAt);
  U32(head, 0xFFFFFFFF);
  U32(head, uint32_t(out.size()));
  std::copy(head.begin(), head.end(), out.begin());
  return out;
}

// Written record by record, as drawing programs write them: the window's
// origin and extent, then two brushes' pattern fills.
std::vector<uint8_t> PatternMetafile() {
  // Each record gives its size in 16-bit words (3 + parameters), its function and the parameters;
  // largest tracks the biggest for the header.
  Bytes records;
  uint32_t largest = 0;
  // PatBlt's 9 words are the largest here.
  const auto record = [&](uint16_t function, std::initializer_list<uint16_t> words) {
    U32(records, uint32_t(3 + words.size()));
    U16(records, function);
    for (uint16_t w : words) U16(records, w);
    largest = std::max<uint32_t>(largest, uint32_t(3 + words.size()));
  };
  // The extent gives y then x: 40 wide, 30 high.
  record(0x020B, {0, 0});    // SetWindowOrg
  record(0x020C, {30, 40});  // SetWindowExt
  // Each fill makes a solid brush, selects object 0, paints with the raster operation written low
  // word first, then frees object 0 so the next brush reuses it.
  const auto fill = [&](uint32_t colour, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    record(0x02FC, {0, uint16_t(colour), uint16_t(colour >> 16), 0});  // CreateBrushIndirect
    record(0x012D, {0});                                                 // SelectObject
    record(0x061D, {0x0021, 0x00F0, h, w, y, x});                         // PatBlt, PATCOPY
    record(0x01F0, {0});                                                 // DeleteObject
  };
  fill(0xFF0000, 0, 0, 40, 30);   // blue (0x00BBGGRR)
  fill(0x0000FF, 10, 10, 20, 10);  // red
  // The end record, 3 words.
  record(0x0000, {});
  // A memory metafile header of 9 words: version, total size in words (9 + 61 = 70 here), one
  // object, the largest record, no parameters.
  Bytes out;
  U16(out, 1);
  U16(out, 9);
  U16(out, 0x0300);
  U32(out, uint32_t(9 + records.size() / 2));
  U16(out, 1);
  U32(out, largest);
  U16(out, 0);
  Append(out, records);
  return out;
}

// A 6 x 5 test grid in 0x00RRGGBB: red on the diagonal, else blue in the last column, else green
// in the bottom row, else black.
std::vector<uint32_t> PatternPixels() {
  std::vector<uint32_t> p(30);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) p[size_t(y * 6 + x)] = x == y ? 0xFF0000 : x == 5 ? 0x0000FF : y == 4 ? 0x00FF00 : 0;
  return p;
}

}  // namespace help::writer
