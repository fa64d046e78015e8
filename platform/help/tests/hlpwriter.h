// A small writer of binary help files for the help compiler of the build
// (tools/qmkhelpc.cpp), the tests and the fuzz seeds: the
// internal file system with its B+ trees, |SYSTEM, |FONT, |TOPIC (stored
// plain or LZ77-compressed, text records perhaps phrase-compressed),
// |Phrases, |CONTEXT, |KWBTREE/|KWDATA and pictures as |bm files.
//
// What always holds:
//   1. A topic's offset is the one the reader computes: block x 32768 + the
//      characters of the text records before it in its block; jumps,
//      contexts and keywords carry these offsets.
//   2. Every tree page holds as many entries as fit in pageSize; more than
//      one leaf gives an index page above them (two levels).
//   3. The same topics and options give the same bytes.
//   4. |CTXOMAP holds every context number of every topic (number, then
//      numbers), at most 65535 of them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace help::fixture {

struct WriteRun {
  enum Kind { kText, kJump, kPopup, kPicture, kMetafile, kTab, kBreak };
  Kind kind = kText;
  std::string text;
  int font = 0;
  std::string context;  // the target of a jump or a pop-up

  static WriteRun Text(std::string text, int font = 0) { return {kText, std::move(text), font, {}}; }
  static WriteRun Jump(std::string text, std::string context) { return {kJump, std::move(text), 0, std::move(context)}; }
  static WriteRun Popup(std::string text, std::string context) {
    return {kPopup, std::move(text), 0, std::move(context)};
  }
  static WriteRun Mark(Kind kind) { return {kind, {}, 0, {}}; }
};

struct WriteTopic {
  std::string context;
  std::string title;
  std::vector<std::vector<WriteRun>> paragraphs;
  std::vector<std::string> keywords;
  int32_t number = 0;  // its context number in |CTXOMAP, 0 for none
  std::vector<int32_t> numbers = {};  // further context numbers of the topic
};

struct WriteOptions {
  int minor = 21;
  bool lz77 = true;
  bool smallBlocks = false;  // LZ77 blocks of 2 KB (flags 8)
  std::vector<std::string> phrases;  // each at least 3 characters
  int treePageSize = 2048;
  std::string title = "Testhilfe";
};

std::vector<uint8_t> WriteHelpFile(const std::vector<WriteTopic>& topics, const WriteOptions& options);
std::vector<uint8_t> CompressLz77(std::span<const uint8_t> in);

// Three topics with fonts, a jump, a pop-up, a picture, a metafile and
// keywords: "Inhalt" (context "INHALT"), "Suchen" ("SUCHEN", keywords
// "Suchen", "Suchen nach Index", "Datensatz"), "Fenster" ("IDH_10005",
// number 10005, a pop-up target, keywords "Fenster", "Datensatz").
std::vector<WriteTopic> SampleTopics();
// The 8-bit picture of SampleTopics, 6 x 5 pixels, 0x00RRGGBB from the top.
std::vector<uint32_t> SamplePixels();

}  // namespace help::fixture
