// A small writer of binary help files (see hlpwriter.h).
#include "platform/help/tests/hlpwriter.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "platform/help/hlpfile.h"

namespace help::fixture {

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian writers built on one another: U32(b, 0x12345678) appends 78 56 34 12, and U8 keeps
// only the low byte of v.
void U8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
void U16(Bytes& b, uint32_t v) {
  U8(b, v);
  U8(b, v >> 8);
}
void U32(Bytes& b, uint32_t v) {
  U16(b, v);
  U16(b, v >> 16);
}
// Appends s and a terminating zero; an empty s gives the single byte 0.
void Z(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
// The low bit of the stored value tells the width: 5 is written as the byte 10, and 200 as 401 =
// 0x0191 in two bytes; v must stay below 32768 to fit.
void CU16(Bytes& b, uint32_t v) {
  if (v < 128) U8(b, v * 2);
  else U16(b, v * 2 + 1);
}
// The same scheme at 16 and 32 bits: 40000 is written as 80001 in four bytes.
void CU32(Bytes& b, uint32_t v) {
  if (v < 32768) U16(b, v * 2);
  else U32(b, v * 2 + 1);
}
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A B+ tree of (key, value) entries in order (rule 2).
Bytes Tree(const std::vector<std::pair<Bytes, Bytes>>& entries, int pageSize, const char* structure, bool directory) {
  // Fills leaves greedily, counting 8 header bytes per page; with pageSize 32 and 10-byte entries
  // a leaf takes two (8 + 10 + 10 = 28, a third would make 38). The non-empty check puts an
  // oversize entry on a page of its own instead of leaving an empty page.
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
  const int count = int(leaves.size());
  // A single leaf is the root; with more leaves one index page follows them, so its page number,
  // and the root, equals count.
  const bool index = count > 1;
  Bytes out;
  U16(out, 0x293B);
  U16(out, directory ? 0x0402 : 0x0002);
  U16(out, uint32_t(pageSize));
  char name[16] = {};
  std::copy_n(structure, std::min<size_t>(15, std::char_traits<char>::length(structure)), name);
  out.insert(out.end(), name, name + 16);
  U16(out, 0);
  U16(out, 0);
  U16(out, uint32_t(index ? count : 0));  // the root
  U16(out, 0xFFFF);
  // The page count includes the index page, and the next field gives the number of levels.
  U16(out, uint32_t(count + (index ? 1 : 0)));
  U16(out, index ? 2 : 1);
  U32(out, uint32_t(entries.size()));
  for (int p = 0; p < count; ++p) {
    Bytes page;
    U16(page, 0);
    U16(page, uint32_t(leaves[size_t(p)].size()));
    // Leaves form a doubly linked list; at either end -1 lands in the 16-bit field as 0xFFFF.
    U16(page, uint32_t(p == 0 ? -1 : p - 1));
    U16(page, uint32_t(p + 1 == count ? -1 : p + 1));
    for (size_t i : leaves[size_t(p)]) {
      Append(page, entries[i].first);
      Append(page, entries[i].second);
    }
    // Every page is exactly pageSize bytes, so page p sits at a fixed multiple of pageSize after
    // the header.
    page.resize(size_t(pageSize));
    Append(out, page);
  }
  // The index page keeps leaf 0 in its header and then lists each further leaf's first key and
  // page number; three leaves give two pairs, for leaves 1 and 2.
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

// The text of a record's second part with phrases replaced by their codes.
Bytes PhraseCompress(const std::string& text, const std::vector<std::string>& phrases) {
  // At each position it takes the longest phrase that matches (the first one on equal length); a
  // character that starts no phrase is copied as one byte.
  Bytes out;
  for (size_t i = 0; i < text.size();) {
    size_t best = phrases.size();
    for (size_t p = 0; p < phrases.size(); ++p)
      if (text.compare(i, phrases[p].size(), phrases[p]) == 0 &&
          (best == phrases.size() || phrases[p].size() > phrases[best].size()))
        best = p;
    if (best == phrases.size()) {
      out.push_back(uint8_t(text[i++]));
      continue;
    }
    i += phrases[best].size();
    // The code is twice the phrase index, plus one when a space follows, and that space is
    // consumed; phrase 3 before a space gives code 7, written as the bytes 1 and 7.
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

// Builds a file holding one picture: a header giving one picture at byte 8, then either a metafile
// description with zero sizes or a 6 x 5 8-bit bitmap with a four-colour palette and LZ77-packed
// rows.
Bytes Picture(bool metafile) {
  Bytes pic;
  U16(pic, 0x506C);
  U16(pic, 1);
  U32(pic, 8);
  if (metafile) {
    U8(pic, 8);
    U8(pic, 0);
    CU16(pic, 8);
    U16(pic, 40);
    U16(pic, 30);
    CU32(pic, 0);
    CU32(pic, 0);
    CU32(pic, 0);
    U32(pic, 0);
    U32(pic, 0);
    return pic;
  }
  const std::vector<uint32_t> pixels = SamplePixels();
  const uint32_t palette[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};  // 0x00RRGGBB
  Bytes rows;  // bottom-up, 8 bits, 4-byte rows
  // Rows run from the bottom (y = 4) to the top, and each row's 6 index bytes get 2 zero bytes, so
  // every row is 8 bytes. SamplePixels uses only palette colours, so find always yields an index
  // from 0 to 3.
  for (int y = 4; y >= 0; --y) {
    for (int x = 0; x < 6; ++x)
      U8(rows, uint32_t(std::find(palette, palette + 4, pixels[size_t(y * 6 + x)]) - palette));
    U16(rows, 0);
  }
  const Bytes packed = CompressLz77(rows);
  Bytes head;
  U8(head, 6);
  U8(head, 2);
  CU32(head, 96);
  CU32(head, 96);
  CU16(head, 1);
  CU16(head, 8);
  CU32(head, 6);
  CU32(head, 5);
  CU32(head, 4);
  CU32(head, 0);
  CU32(head, uint32_t(packed.size()));
  CU32(head, 0);
  // Pixel data follows the palette: it starts after the header so far, the two 32-bit fields
  // written next and the 16-byte palette.
  const uint32_t dataAt = uint32_t(head.size() + 8 + 16);
  U32(head, dataAt);
  U32(head, 0);
  // Red 0xFF0000 is written as 0x000000FF, that is as the bytes FF 00 00 00.
  for (uint32_t c : palette) U32(head, (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16));  // stored as blue, green, red
  Append(pic, head);
  Append(pic, packed);
  return pic;
}

// A |TOPIC record: its type, a first part copied as it is, and the text of its second part before
// any phrase compression.
struct Link {
  uint8_t type;
  Bytes part1;
  std::string text;  // the second part, expanded
};

// The text record of a topic; targets maps contexts to topic offsets.
Link TextRecord(const WriteTopic& topic, const std::map<std::string, uint32_t>& targets) {
  // emit ends the pending text with a zero and then adds a command, so strings and commands pair
  // up in order. A text run flushes the previous text with its font command and leaves its own
  // text pending.
  Bytes commands;
  std::string text, pending;
  const auto emit = [&](std::initializer_list<uint8_t> command) {
    text += pending;
    text += '\0';
    pending.clear();
    commands.insert(commands.end(), command);
  };
  const auto target = [&](const std::string& context) {
    const auto it = targets.find(context);
    // An unknown context gives 0. In the first pass of WriteHelpFile every target is 0, but each
    // one takes a fixed 4 bytes, so record sizes and offsets do not change in the second pass.
    return it == targets.end() ? 0u : it->second;
  };
  for (size_t p = 0; p < topic.paragraphs.size(); ++p) {
    for (const WriteRun& run : topic.paragraphs[p]) {
      switch (run.kind) {
        case WriteRun::kText:
          emit({0x80, uint8_t(run.font), uint8_t(run.font >> 8)});
          pending = run.text;
          break;
        case WriteRun::kJump:
        case WriteRun::kPopup: {
          const uint32_t t = target(run.context);
          emit({uint8_t(run.kind == WriteRun::kJump ? 0xE3 : 0xE2), uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16),
                uint8_t(t >> 24)});
          pending = run.text;
          emit({0x89});
          break;
        }
        case WriteRun::kPicture:
        case WriteRun::kMetafile:
          emit({0x86, 3, 8, 0, 0, 0, uint8_t(run.kind == WriteRun::kPicture ? 0 : 1), 0});
          break;
        case WriteRun::kTab: emit({0x83}); break;
        case WriteRun::kBreak: emit({0x81}); break;
      }
    }
    // Each paragraph ends with 0x82, and the topic's last one with 0xFF.
    emit({uint8_t(p + 1 == topic.paragraphs.size() ? 0xFF : 0x82)});
  }
  Link link{0x20, {}, text};
  Bytes& b = link.part1;
  U16(b, uint32_t(text.size() + 16384) * 2);  // compressed long TopicSize
  CU16(b, uint32_t(text.size()));
  U8(b, 0);
  U8(b, 0x80);
  U16(b, 0);
  U16(b, 0x0002 | 0x0010);  // space above, left indent
  U8(b, (6 + 64) * 2);
  U8(b, (4 + 64) * 2);
  Append(b, commands);
  return link;
}

}  // namespace

// Each flag byte covers up to eight items: a set bit marks a 2-byte back reference, a clear bit a
// literal. The search tries every distance up to 4096, keeps the longest match up to 18 bytes (the
// smallest distance on ties) and stores matches shorter than 3 as literals. Length 5 at distance
// 10 becomes (5 - 3) << 12 | 9 = 0x2009. A match may overlap what it copies, and empty input gives
// empty output.
std::vector<uint8_t> CompressLz77(std::span<const uint8_t> in) {
  Bytes out;
  size_t i = 0;
  while (i < in.size()) {
    const size_t flagAt = out.size();
    out.push_back(0);
    for (int bit = 0; bit < 8 && i < in.size(); ++bit) {
      size_t bestLength = 0, bestDistance = 0;
      for (size_t d = 1; d <= std::min<size_t>(i, 4096); ++d) {
        size_t n = 0;
        while (n < 18 && i + n < in.size() && in[i + n - d] == in[i + n]) ++n;
        if (n > bestLength) {
          bestLength = n;
          bestDistance = d;
        }
      }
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
  // With LZ77 each block covers 0x4000 bytes of the stream before compression; without it, the
  // block size less its 12-byte header.
  const uint32_t blockSize = options.lz77 && options.smallBlocks ? 2048 : 4096;
  const uint32_t unit = options.lz77 ? 0x4000 : blockSize - 12;
  std::map<std::string, uint32_t> targets;
  Bytes stream;
  std::vector<uint32_t> offsets;
  for (int pass = 0; pass < 2; ++pass) {  // the first finds the offsets (rule 1)
    std::vector<Link> links;
    for (size_t t = 0; t < topics.size(); ++t) {
      // Each topic makes two links: a header of type 2 with the title and seven 32-bit fields
      // (field 3 the topic index, field 4 all ones), then the text record. So odd l are text
      // records, the only ones phrase-compressed.
      Link header{2, {}, topics[t].title + '\0'};
      for (int i = 0; i < 7; ++i) U32(header.part1, i == 4 ? 0xFFFFFFFF : i == 3 ? uint32_t(t) : 0);
      links.push_back(header);
      links.push_back(TextRecord(topics[t], targets));
    }
    stream.clear();
    offsets.clear();
    uint32_t block = 0, characters = 0;
    for (size_t l = 0; l < links.size(); ++l) {
      const Bytes stored = l % 2 && !options.phrases.empty()
                               ? PhraseCompress(links[l].text, options.phrases)
                               : Bytes(links[l].text.begin(), links[l].text.end());
      const uint32_t at = uint32_t(stream.size());
      // An offset is block × 0x8000 plus the text characters before it in that block; a header at
      // stream byte 0x4100 with LZ77, after 50 such characters, gets 0x8000 + 50 = 32818. Only
      // text records add characters.
      if (at / unit != block) characters = 0;
      block = at / unit;
      if (links[l].type == 2) offsets.push_back(block * 0x8000 + characters);
      else characters += uint32_t(links[l].text.size());
      // 21 bytes of fixed record fields (five 32-bit values and the type) come before the first
      // part.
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
      // The next-link field depends on this record's size, so it is patched in afterwards: the
      // stream position after the record plus 12, or all ones for the last record.
      const uint32_t next = l + 1 < links.size() ? uint32_t(12 + stream.size() + record.size()) : 0xFFFFFFFF;
      for (int k = 0; k < 4; ++k) record[12 + size_t(k)] = uint8_t(next >> (8 * k));
      Append(stream, record);
    }
    for (size_t t = 0; t < topics.size(); ++t) targets[topics[t].context] = offsets[t];
  }
  Bytes topicFile;
  // Each block gets a 12-byte header and is compressed on its own. Every block but the last is
  // padded to blockSize - 12, so blocks sit at multiples of blockSize. Data that does not fit
  // after compression throws.
  for (size_t at = 0, block = 0; at < stream.size(); at += unit, ++block) {
    const std::span<const uint8_t> chunk(stream.data() + at, std::min<size_t>(unit, stream.size() - at));
    U32(topicFile, block ? uint32_t(12 + at - 1) : 0xFFFFFFFF);
    U32(topicFile, uint32_t(12 + at));
    U32(topicFile, 0);
    Bytes data = options.lz77 ? CompressLz77(chunk) : Bytes(chunk.begin(), chunk.end());
    if (data.size() > blockSize - 12) throw std::runtime_error("topic block too large");
    if (at + unit < stream.size()) data.resize(blockSize - 12);
    Append(topicFile, data);
  }

  std::map<std::string, Bytes> files;
  // After the fixed header come typed records of (type, size, data): type 1 is the title with its
  // zero, and type 3 is the offset of the first topic, or 0 with no topics.
  Bytes& system = files["|SYSTEM"];
  U16(system, 0x036C);
  U16(system, uint32_t(options.minor));
  U16(system, 1);
  U32(system, 0);
  U16(system, options.lz77 ? (options.smallBlocks ? 8 : 4) : 0);
  Bytes title;
  Z(title, options.title);
  U16(system, 1);
  U16(system, uint32_t(title.size()));
  Append(system, title);
  U16(system, 3);
  U16(system, 4);
  U32(system, offsets.empty() ? 0 : offsets[0]);
  files["|TOPIC"] = topicFile;

  // The face table starts right after the 8-byte header, and the three descriptors start after the
  // two 20-byte zero-padded names, at 8 + 2 × 20 = 48.
  Bytes& font = files["|FONT"];
  const char* faces[] = {"Arial", "Times New Roman"};
  U16(font, 2);
  U16(font, 3);
  U16(font, 8);
  U16(font, 8 + 2 * 20);
  for (const char* face : faces) {
    Bytes name(20);
    std::copy_n(face, std::char_traits<char>::length(face), name.begin());
    Append(font, name);
  }
  const uint8_t descriptors[3][11] = {{0, 20, 3, 0, 0, 0, 0, 0, 0, 0, 0x00},
                                      {1, 28, 3, 0, 0, 0x80, 0, 0, 0, 0, 0},
                                      {2, 20, 2, 1, 0, 0x80, 0, 0, 0, 0, 0}};
  for (const auto& d : descriptors) font.insert(font.end(), d, d + 11);

  if (!options.phrases.empty()) {
    Bytes& phrases = files["|Phrases"];
    std::string all;
    for (const auto& p : options.phrases) all += p;
    U16(phrases, uint32_t(options.phrases.size()));
    U16(phrases, 0x0100);
    U32(phrases, uint32_t(all.size()));
    // After the header come count + 1 offsets, the first being 2 × (count + 1), each next one
    // adding a phrase length; "abc" and "defg" give 6, 9 and 13. The joined phrases follow,
    // LZ77-compressed.
    uint32_t offset = uint32_t(2 * (options.phrases.size() + 1));
    U16(phrases, offset);
    for (const auto& p : options.phrases) U16(phrases, offset += uint32_t(p.size()));
    Append(phrases, CompressLz77(Bytes(all.begin(), all.end())));
  }

  std::vector<std::pair<int32_t, uint32_t>> contexts;
  for (size_t t = 0; t < topics.size(); ++t)
    contexts.emplace_back(int32_t(ContextHash(topics[t].context)), offsets[t]);
  // Sorting by signed hash puts the tree keys in ascending order; equal hashes are ordered by
  // offset.
  std::sort(contexts.begin(), contexts.end());
  std::vector<std::pair<Bytes, Bytes>> contextEntries;
  for (const auto& [hash, offset] : contexts) {
    std::pair<Bytes, Bytes> e;
    U32(e.first, uint32_t(hash));
    U32(e.second, offset);
    contextEntries.push_back(e);
  }
  files["|CONTEXT"] = Tree(contextEntries, options.treePageSize, "L4", false);

  std::map<std::string, std::vector<uint32_t>> keywords;
  for (size_t t = 0; t < topics.size(); ++t)
    for (const auto& k : topics[t].keywords) keywords[k].push_back(offsets[t]);
  Bytes keywordData;
  std::vector<std::pair<Bytes, Bytes>> keywordEntries;
  // std::map orders words bytewise and gathers their topics; each tree entry holds a count and the
  // byte offset of that word's topic offsets in |KWDATA. In the sample, "Datensatz" sorts first,
  // so it gets count 2 at offset 0.
  for (const auto& [word, list] : keywords) {
    std::pair<Bytes, Bytes> e;
    Z(e.first, word);
    U16(e.second, uint32_t(list.size()));
    U32(e.second, uint32_t(keywordData.size()));
    for (uint32_t o : list) U32(keywordData, o);
    keywordEntries.push_back(e);
  }
  Bytes& map = files["|CTXOMAP"];
  uint32_t mapped = 0;
  // The count is a placeholder, filled in once all numbers are written.
  U16(map, 0);
  for (size_t t = 0; t < topics.size(); ++t) {
    std::vector<int32_t> numbers = topics[t].numbers;
    // A nonzero number comes first, then the numbers list, where a 0 is still written.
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
  files["|bm0"] = Picture(false);
  files["|bm1"] = Picture(true);

  // The first 16 bytes are left for the file header, which needs the directory position and the
  // total size. Each internal file gets a 9-byte header, and its directory value is where that
  // header starts.
  Bytes out(16);
  std::vector<std::pair<Bytes, Bytes>> directory;
  for (const auto& [name, content] : files) {  // std::map: in byte order
    std::pair<Bytes, Bytes> e;
    Z(e.first, name);
    U32(e.second, uint32_t(out.size()));
    directory.push_back(e);
    U32(out, uint32_t(content.size() + 9));
    U32(out, uint32_t(content.size()));
    U8(out, 4);
    Append(out, content);
  }
  const uint32_t directoryAt = uint32_t(out.size());
  // The directory is itself a tree of 1024-byte pages, its keys in the byte order of the map.
  const Bytes tree = Tree(directory, 1024, "z4", true);
  U32(out, uint32_t(tree.size() + 9));
  U32(out, uint32_t(tree.size()));
  U8(out, 4);
  Append(out, tree);
  Bytes head;
  U32(head, 0x00035F3F);
  U32(head, directoryAt);
  U32(head, 0xFFFFFFFF);
  U32(head, uint32_t(out.size()));
  std::copy(head.begin(), head.end(), out.begin());
  return out;
}

// Row-major from the top: red where x equals y, the last column blue, the bottom row green except
// at (4,4) and (5,4), and black elsewhere; p[0] is red and p[5] blue.
std::vector<uint32_t> SamplePixels() {
  std::vector<uint32_t> p(30);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) p[size_t(y * 6 + x)] = x == y ? 0xFF0000 : x == 5 ? 0x0000FF : y == 4 ? 0x00FF00 : 0;
  return p;
}

std::vector<WriteTopic> SampleTopics() {
  using R = WriteRun;
  std::vector<WriteTopic> t(3);
  t[0].context = "INHALT";
  t[0].title = "Inhalt";
  t[0].paragraphs = {{R::Text("Inhalt der Hilfe", 1)},
                     {R::Text("Siehe auch: ", 0), R::Jump("Suchen", "SUCHEN"), R::Text(" und ", 0),
                      R::Popup("Fenster", "IDH_10005")},
                     {R::Mark(R::kPicture), R::Mark(R::kTab), R::Mark(R::kMetafile)}};
  t[0].keywords = {"Inhalt"};
  t[1].context = "SUCHEN";
  t[1].title = "Suchen";
  t[1].paragraphs = {{R::Text("Suchen", 1)},
                     {R::Text("Mit der Funktion der Suche ", 0), R::Text("finden", 2),
                      R::Text(" Sie den Datensatz der Tabelle.", 0), R::Mark(R::kBreak),
                      R::Text("Zur\xFC""ck zum "), R::Jump("Inhalt", "INHALT")}};
  t[1].keywords = {"Suchen", "Suchen nach Index", "Datensatz"};
  t[2].context = "IDH_10005";
  t[2].title = "Fenster";
  t[2].paragraphs = {{R::Text("Ein Fenster der Tabelle zeigt den Datensatz.", 0)}};
  t[2].keywords = {"Fenster", "Datensatz"};
  // As in the fixture file, only this topic has a context number.
  t[2].number = 10005;
  return t;
}

}  // namespace help::fixture
