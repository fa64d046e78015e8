// The writer of binary help files, the reader's (hlpfile.h) counterpart:
// the help compiler of the build (tools/qmkhelpc.cpp) makes the program's
// own help with it, and the tests and fuzz seeds write their files with it.
// It writes the internal file system with its B+ trees, |SYSTEM (with
// secondary windows), |FONT, |TOPIC (stored plain or LZ77-compressed, text
// records perhaps phrase-compressed: |Phrases or Hall's |PhrIndex and
// |PhrImage), |CONTEXT, |CTXOMAP, |KWBTREE/|KWDATA and pictures as |bm
// files. Jumps name contexts as "context>window@file"; the oldest
// compiler's format (minor 16 and below) is written with |TOMAP and topic
// numbers. Its pictures are one pattern (PatternPixels, PatternMetafile) in
// every type, packing and resolution, with hotspots: they carry the
// picture paths of the reader and the window, the help texts have none.
//
// What always holds:
//   1. A topic's offset is the one the reader computes: block x 32768 + the
//      characters of the text records before it in its block (in the oldest
//      format the position of its header); contexts, the map and keywords
//      carry these offsets, jumps the contexts' hashes (topic numbers in the
//      oldest format).
//   2. Every tree page holds as many entries as fit in pageSize; more than
//      one leaf gives an index page above them (two levels).
//   3. The same topics and options give the same bytes.
//   4. |CTXOMAP holds every context number of every topic (number, then
//      numbers), at most 65535 of them.
//   5. Each paragraph of a topic is a paragraph of its own in the file: the
//      reader gives back as many paragraphs, in the same order, as the topic
//      was written with.
//   6. |FONT holds four fonts, a run's font is its number: 0 the text (Arial,
//      10 points), 1 headings (Arial, 14 points, bold, dark red), 2 italic
//      (Times New Roman, dark red) and 3 examples (Courier New, 10 points,
//      a fixed width).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace help::writer {

struct WriteRun {
  enum Kind { kText, kJump, kPopup, kPicture, kMetafile, kTab, kBreak, kMacro, kShg };
  Kind kind = kText;
  std::string text;
  int font = 0;
  std::string context;  // the target of a jump or a pop-up, a macro
  int picture = -1;     // kShg: an index into WriteOptions::pictures

  static WriteRun Text(std::string text, int font = 0) { return {kText, std::move(text), font, {}}; }
  static WriteRun Jump(std::string text, std::string context) { return {kJump, std::move(text), 0, std::move(context)}; }
  static WriteRun Popup(std::string text, std::string context) {
    return {kPopup, std::move(text), 0, std::move(context)};
  }
  static WriteRun Mark(Kind kind) { return {kind, {}, 0, {}}; }
  static WriteRun Macro(std::string text, std::string macro) {
    return {kMacro, std::move(text), 0, std::move(macro)};
  }
  static WriteRun Shg(int picture) { return {kShg, {}, 0, {}, picture}; }
};

struct WriteTopic {
  std::string context;
  std::string title;
  std::vector<std::vector<WriteRun>> paragraphs;
  std::vector<std::string> keywords;
  int32_t number = 0;  // its context number in |CTXOMAP, 0 for none
  std::vector<int32_t> numbers = {};  // further context numbers of the topic
};

// A rectangle of a picture that jumps (kJump), pops up (kPopup) or runs a
// macro (kMacro: context is the macro).
struct WriteHotspot {
  WriteRun::Kind kind = WriteRun::kJump;
  std::string context;
  int x = 0, y = 0, width = 0, height = 0;
  bool visible = true;
};

// A picture of the pattern (PatternPixels, 6 x 5) as a DIB (6, 8 bits), a
// DDB (5, 1 bit: black where the pattern is not) or a metafile (8, 40 x 30 pixels:
// blue with a red bar); packing 0-3; further resolutions (120 dpi copies)
// before it when resolutions > 1.
struct WritePicture {
  int type = 6;
  int packing = 2;
  std::vector<WriteHotspot> hotspots;
  int resolutions = 1;
  bool transparent = false;  // a bitmap's white shows the background (from minor 22 on)
};

// A secondary window's definition; what is left at its default is written
// as not given. Positions and sizes in 1024ths of the screen.
struct WriteWindow {
  WriteWindow(const char* name) : name(name) {}  // NOLINT: a name alone is a definition
  WriteWindow(std::string name, std::string caption, int x = -1, int y = -1, int width = -1, int height = -1)
      : name(std::move(name)), caption(std::move(caption)), x(x), y(y), width(width), height(height) {}
  std::string name, caption;
  int x = -1, y = -1, width = -1, height = -1;
  bool maximize = false, onTop = false;
  int32_t background = -1;  // 0x00BBGGRR of the topic's area, -1 not given
};

struct WriteOptions {
  int minor = 21;
  bool lz77 = true;
  bool smallBlocks = false;  // LZ77 blocks of 2 KB (flags 8)
  std::vector<std::string> phrases;  // each at least 3 characters
  int treePageSize = 2048;
  std::string title = "Testhilfe";
  bool hall = false;                 // phrases as Hall's (minor 33)
  std::vector<WriteWindow> windows;  // secondary windows, by number
  std::vector<WritePicture> pictures;  // as |bm2, |bm3, ...
};

std::vector<uint8_t> WriteHelpFile(const std::vector<WriteTopic>& topics, const WriteOptions& options);
std::vector<uint8_t> CompressLz77(std::span<const uint8_t> in);

// The pattern of the bitmaps, 6 x 5 pixels, 0x00RRGGBB from the top.
std::vector<uint32_t> PatternPixels();
// The pattern of the metafiles: 40 x 30 of blue with a red bar across its
// middle (rows 10-19, columns 10-29).
std::vector<uint8_t> PatternMetafile();

}  // namespace help::writer
