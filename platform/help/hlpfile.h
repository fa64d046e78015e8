// The reader of binary help files (".HLP", the formats of the help
// compilers 3.0, 3.1 and 4): it takes the whole file's bytes and makes of
// them the topics, the contexts, the keywords, the fonts and the pictures
// that the help window shows.
//
// The file, as it is read here (all numbers little-endian):
//   - a 16-byte header (magic 0x00035F3F, the offset of the internal
//     directory, the free list, the file's size), then internal files, each
//     behind a 9-byte header (reserved size, used size, flags). The
//     directory is a B+ tree (magic 0x293B, 38-byte header, pages of the
//     size it gives) of names and offsets; |CONTEXT (hash -> topic offset)
//     and |KWBTREE (keyword, count, offset into |KWDATA) are B+ trees too.
//   - |SYSTEM: the format's minor version, flags (0 plain topic blocks of
//     4 KB, 4 LZ77-compressed blocks of 4 KB, 8 of 2 KB), then from minor
//     17 on records (1 the title, 3 the contents topic, 6 a secondary
//     window's definition: flags saying which fields are given, a type of
//     10 bytes, the name (9), the caption (51), x, y, width, height and
//     the maximize flag (16 bits each, the positions in 1024ths of the
//     screen), the colours of the scrolling and the non-scrolling region
//     (RGB and a byte); flag 0x400 keeps the window on top), up to 16 the
//     title alone.
//   - |CTXOMAP: the context numbers of the project's map (a 16-bit count,
//     then pairs of number and topic offset).
//   - |TOPIC: blocks, each a 12-byte header and data that decompress to at
//     most 16 KB (or the block's size when they are stored plain); a
//     position (TOPICPOS) is 12 + block x that size + the offset in the
//     block's data. The blocks' data hold the topic links: topic headers
//     (type 2: title and macros) and text records (0x20, tables 0x23:
//     paragraph formats, then formatting commands between the NUL-ended
//     strings of the second part, which phrases may compress: |Phrases, or
//     Hall's |PhrIndex and |PhrImage).
//   - A topic offset (TOPICOFFSET, the target of contexts, keywords and the
//     map) is the block number x 32768 + the characters of the text records
//     before the place in that block. Jumps and pop-ups name their target
//     by its context's hash, resolved through |CONTEXT; a jump into another
//     file or a secondary window (0xEA-0xEF) adds the file and the window.
//   - Pictures ("lP"/"lp", in |bm files or in the text) hold one or more
//     resolutions of a device dependent (5) or independent (6) bitmap or a
//     metafile (8), stored plain, run-length packed, LZ77 or both, each
//     perhaps with hotspots: rectangles that jump, pop up or run a macro.
//   - Files of the oldest compiler (minor 16 and below): 2 KB plain blocks
//     whose positions count the block headers, links that give the next
//     one's distance, text records of type 1 without a character count,
//     jumps by topic number through |TOMAP (topic positions, [0] the
//     contents); |CTXOMAP and |KWDATA hold topic positions, pictures are
//     "bm" files. A topic's offset there is the position of its header.
//
// What always holds:
//   1. Parse never reads outside the bytes it is given, whatever they hold:
//      every length and offset is checked before use, every chain of pages
//      or links is walked at most once per element, and every decompression
//      stops at its output's bound; a picture is read once however often
//      the text shows it, and a file's pictures decode to at most 32 M
//      pixels in all. A file it cannot follow answers nothing
//      (the caller says "ist beschädigt"); a picture it cannot decode, or of
//      a kind it does not draw, becomes a placeholder of its size.
//   2. Topics are in file order, each with the offset where it starts;
//      TopicAt finds the topic holding any offset (the last that starts at
//      or before it). Keywords are sorted without regard to case.
//   3. Texts are the file's own bytes (cp1252).
//   4. A jump or pop-up into this file holds the topic offset of its target;
//      one whose context the file does not have is no hotspot. One into
//      another file holds the context's hash there and the file's name as
//      written.
//   5. A secondary window's definition keeps what its flags give and the
//      record holds, its place and size at most 1023 (-1 where not given).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace help {

struct Font {
  std::string face = "Arial";
  int halfPoints = 20;  // the size in half points
  bool bold = false, italic = false, underline = false, strikeOut = false;
  uint32_t color = 0;  // 0x00BBGGRR
};

enum class Link { kNone, kJump, kPopup, kMacro };

// Where a hotspot leads (rule 4).
struct Hotlink {
  Link link = Link::kNone;
  uint32_t target = 0;  // a topic offset here, a context's hash in file
  std::string macro;    // a macro hotspot's macro
  std::string file;     // another help file, "" for this one
  std::string window;   // a secondary window's name, "" for the main one
  bool visible = true;  // drawn as a hotspot (green, underlined)
};

// A rectangle of a picture, in the picture's pixels.
struct Hotspot : Hotlink {
  int x = 0, y = 0, width = 0, height = 0;
};

// A picture: a bitmap decoded to pixels (0x00RRGGBB, rows from the top) or
// a metafile's records; a placeholder keeps its size and neither. Bitmaps
// are drawn at their resolution (dpi) scaled to the screen's, metafiles at
// their size in pixels of 96 dpi.
struct Picture {
  int width = 0, height = 0;
  int dpiX = 96, dpiY = 96;
  std::vector<uint32_t> pixels;
  bool transparent = false;      // white pixels show the background
  std::vector<uint8_t> metafile;  // the records, mapped by mapMode
  int mapMode = 0;
  std::vector<Hotspot> hotspots;
  bool Placeholder() const { return pixels.empty() && metafile.empty(); }
};

// A piece of a paragraph in one font: text, a tab or a picture (index into
// HelpFile::pictures), perhaps a hotspot.
struct Run : Hotlink {
  std::string text;
  int font = 0;
  int picture = -1;
  bool tab = false;
  bool lineBreak = false;  // a break before this run's text
};

struct Paragraph {
  std::vector<Run> runs;
  int align = 0;  // 0 left, 1 right, 2 centred
  int leftIndent = 0, spaceAbove = 0;  // in the file's units (half points)
};

struct Topic {
  uint32_t offset = 0;
  std::string title;
  std::vector<std::string> macros;
  std::vector<Paragraph> paragraphs;
};

struct Keyword {
  std::string word;
  std::vector<uint32_t> offsets;
};

// A secondary window as the file defines it (fields it does not give keep
// their defaults).
struct WindowDef {
  std::string name, caption;
  int x = -1, y = -1, width = -1, height = -1;  // in 1024ths of the screen, -1 not given
  bool maximize = false, onTop = false;
  std::optional<uint32_t> background;  // of the topic's area, 0x00BBGGRR
};

struct HelpFile {
  // The file read from its bytes; nothing when they are not a help file
  // that can be read (rule 1).
  static std::optional<HelpFile> Parse(std::span<const uint8_t> bytes);

  // The topic holding offset (rule 2), -1 without topics.
  int TopicAt(uint32_t offset) const;
  // The topic of a context name or number's hash, -1 when none has it.
  int TopicOfContext(uint32_t hash) const;
  // The topic of a context number of the map, -1 when none has it.
  int TopicOfNumber(int32_t number) const;
  int ContentsTopic() const { return topics.empty() ? -1 : TopicAt(contents); }

  int minor = 0;
  std::string title;
  std::vector<WindowDef> windows;  // the secondary windows, by number
  // The definition of a window by its name (without regard to case), null
  // when the file defines none of that name.
  const WindowDef* Window(std::string_view name) const;
  uint32_t contents = 0;
  std::vector<Font> fonts;
  std::vector<Topic> topics;
  std::vector<Keyword> keywords;
  std::vector<Picture> pictures;
  std::map<uint32_t, uint32_t> contexts;  // hash -> topic offset
  std::map<int32_t, uint32_t> numbers;    // context number -> topic offset
};

// The hash by which |CONTEXT finds a context name (1 for "").
uint32_t ContextHash(std::string_view name);

// A reference "context>window@file" split into its parts (the window and the
// file perhaps empty).
struct Reference {
  std::string context, window, file;
};
Reference SplitReference(std::string_view text);

// The help files' LZ77: a flag byte, its bits from the lowest, a set bit a
// 16-bit back reference (12 bits distance - 1, 4 bits length - 3), a clear
// bit a literal. Stops at the input's end or after limit bytes; nothing
// when a reference points before the output's start.
std::optional<std::vector<uint8_t>> ExpandLz77(std::span<const uint8_t> in, size_t limit);

}  // namespace help
