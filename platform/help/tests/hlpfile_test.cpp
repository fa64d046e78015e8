// The help file reader against files of our own writer: what it reads back,
// in every kind of storage, and what it makes of damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/help/hlpfile.h"
#include "platform/help/hlpwriter.h"
#include "platform/help/tests/hlpsample.h"

namespace help {
namespace {

using fixture::SampleTopics;
using writer::WriteHelpFile;
using writer::WriteOptions;

// The plain text of a topic, paragraphs one a line, a tab as "\t".
std::string TextOf(const Topic& topic) {
  std::string s;
  for (const auto& p : topic.paragraphs) {
    for (const auto& r : p.runs) s += (r.tab ? "\t" : "") + r.text;
    s += "\n";
  }
  return s;
}

const help::Run* FindRun(const Topic& topic, const std::string& text) {
  for (const auto& p : topic.paragraphs)
    for (const auto& r : p.runs)
      if (r.text == text) return &r;
  return nullptr;
}

struct Storage {
  const char* name;
  WriteOptions options;
};

WriteOptions Options(int minor, bool lz77, bool small, std::vector<std::string> phrases, int page = 2048,
                     bool hall = false) {
  WriteOptions o;
  o.hall = hall;
  o.minor = minor;
  o.lz77 = lz77;
  o.smallBlocks = small;
  o.phrases = std::move(phrases);
  o.treePageSize = page;
  return o;
}

TEST(HelpFileTest, ReadsBackTopicsJumpsKeywordsFontsAndPicturesInEveryStorage) {
  const std::vector<Storage> storages = {
      {"3.1, LZ77 and phrases", Options(21, true, false, {"Datensatz", "der Tabelle", "Fenster"})},
      {"4, stored plain", Options(33, false, false, {})},
      {"4, LZ77 in 2 KB blocks, phrases", Options(33, true, true, {"Suche", "Inhalt"})},
      {"3.1, small tree pages", Options(21, true, false, {}, 64)},
      {"4, Hall phrases", Options(33, true, false, {"Datensatz", "der Tabelle", " Fenster", "Inhalt"}, 2048, true)},
      {"4, Hall phrases stored plain", Options(33, false, false, {"Suche", "zeigt den "}, 2048, true)},
      {"3.0, the oldest compiler, phrases", Options(15, false, false, {"Datensatz", "Fenster"})},
      {"3.0, the oldest compiler", Options(15, false, false, {})},
  };
  for (const auto& s : storages) {
    SCOPED_TRACE(s.name);
    const auto bytes = WriteHelpFile(SampleTopics(), s.options);
    const auto help = HelpFile::Parse(bytes);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->title, "Testhilfe");
    ASSERT_EQ(help->topics.size(), 3u);
    EXPECT_EQ(help->topics[0].title, "Inhalt");
    EXPECT_EQ(help->topics[2].title, "Fenster");
    EXPECT_EQ(help->ContentsTopic(), 0);
    EXPECT_EQ(TextOf(help->topics[1]),
              "Suchen\nMit der Funktion der Suche finden Sie den Datensatz der Tabelle.Zur\xFC""ck zum Inhalt\n");
    EXPECT_EQ(TextOf(help->topics[2]), "Ein Fenster der Tabelle zeigt den Datensatz.\n");
    // Fonts: the heading bold in 14 points, "finden" italic in Times New Roman,
    // and the examples' fixed-width font.
    ASSERT_EQ(help->fonts.size(), 4u);
    EXPECT_EQ(help->fonts[3].face, "Courier New");
    EXPECT_EQ(help->fonts[3].halfPoints, 20);
    const help::Run* heading = FindRun(help->topics[1], "Suchen");
    ASSERT_TRUE(heading);
    EXPECT_TRUE(help->fonts[size_t(heading->font)].bold);
    EXPECT_EQ(help->fonts[size_t(heading->font)].halfPoints, 28);
    const help::Run* italic = FindRun(help->topics[1], "finden");
    ASSERT_TRUE(italic);
    EXPECT_TRUE(help->fonts[size_t(italic->font)].italic);
    EXPECT_EQ(help->fonts[size_t(italic->font)].face, "Times New Roman");
    EXPECT_EQ(help->fonts[1].color, 0x80u);  // dark red, as 0x00BBGGRR
    // Hotspots: a jump to "Suchen", a pop-up of "Fenster", a jump back.
    const help::Run* jump = FindRun(help->topics[0], "Suchen");
    ASSERT_TRUE(jump);
    EXPECT_EQ(jump->link, Link::kJump);
    EXPECT_EQ(help->TopicAt(jump->target), 1);
    const help::Run* popup = FindRun(help->topics[0], "Fenster");
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->link, Link::kPopup);
    EXPECT_EQ(help->TopicAt(popup->target), 2);
    const help::Run* back = FindRun(help->topics[1], "Inhalt");
    ASSERT_TRUE(back);
    EXPECT_EQ(help->TopicAt(back->target), 0);
    EXPECT_EQ(FindRun(help->topics[0], " und ")->link, Link::kNone);
    // Contexts by their hashes (the oldest compiler keeps none), keywords
    // sorted with their topics.
    if (help->minor > 16) {
      EXPECT_EQ(help->TopicOfContext(ContextHash("IDH_10005")), 2);
      EXPECT_EQ(help->TopicOfContext(ContextHash("suchen")), 1);
    }
    EXPECT_EQ(help->TopicOfContext(ContextHash("FEHLT")), -1);
    EXPECT_EQ(help->TopicOfNumber(10005), 2);
    EXPECT_EQ(help->TopicOfNumber(10006), -1);
    std::vector<std::string> words;
    for (const auto& k : help->keywords) words.push_back(k.word);
    EXPECT_EQ(words, (std::vector<std::string>{"Datensatz", "Fenster", "Inhalt", "Suchen", "Suchen nach Index"}));
    ASSERT_EQ(help->keywords[0].offsets.size(), 2u);
    EXPECT_EQ(help->TopicAt(help->keywords[0].offsets[0]), 1);
    EXPECT_EQ(help->TopicAt(help->keywords[0].offsets[1]), 2);
    // The DIB in its colours; the metafile's records at its size.
    ASSERT_EQ(help->pictures.size(), 2u);
    EXPECT_EQ(help->pictures[0].width, 6);
    EXPECT_EQ(help->pictures[0].pixels, writer::PatternPixels());
    EXPECT_EQ(help->pictures[1].metafile, writer::PatternMetafile());
    EXPECT_EQ(help->pictures[1].width, 40);
    EXPECT_EQ(help->pictures[1].height, 30);
    EXPECT_EQ(help->pictures[1].mapMode, 8);
    EXPECT_EQ(help->topics[0].paragraphs[2].runs[0].picture, 0);
  }
}

TEST(HelpFileTest, TopicsAcrossPlainBlocksKeepTheirOffsets) {
  // A topic longer than a 4 KB block: its link runs on into the next block,
  // and the topic after it starts in that block, counted from 0 there.
  auto topics = SampleTopics();
  std::string longText;
  for (int i = 0; i < 300; ++i) longText += "Zeile " + std::to_string(i) + " der langen Hilfe. ";
  topics[1].paragraphs.push_back({writer::WriteRun::Text(longText)});
  const auto help = HelpFile::Parse(WriteHelpFile(topics, Options(33, false, false, {})));
  ASSERT_TRUE(help);
  ASSERT_EQ(help->topics.size(), 3u);
  EXPECT_GE(help->topics[2].offset, 0x8000u);
  EXPECT_EQ(help->TopicOfContext(ContextHash("IDH_10005")), 2);
  EXPECT_NE(TextOf(help->topics[1]).find("Zeile 299 der langen Hilfe."), std::string::npos);
  EXPECT_EQ(help->TopicAt(FindRun(help->topics[0], "Fenster")->target), 2);
}

TEST(HelpFileTest, ContextHashesIgnoreCaseAndMatchTheCompilersValues) {
  EXPECT_EQ(ContextHash(""), 1u);
  EXPECT_EQ(ContextHash("a"), 17u);
  EXPECT_EQ(ContextHash("A"), 17u);
  EXPECT_EQ(ContextHash("ab"), 17u * 43 + 18);
  EXPECT_EQ(ContextHash("1"), 1u);
  EXPECT_EQ(ContextHash("0"), 10u);
  EXPECT_EQ(ContextHash("Idh_10005"), ContextHash("IDH_10005"));
  EXPECT_NE(ContextHash("IDH_10005"), ContextHash("IDH_10006"));
}

TEST(HelpFileTest, Lz77RoundTripsAndRefusesReferencesBeforeTheStart) {
  std::vector<uint8_t> text;
  for (int i = 0; i < 5000; ++i) text.push_back(uint8_t("abcabcabd"[i % 9] + i / 1000));
  const auto packed = writer::CompressLz77(text);
  EXPECT_LT(packed.size(), text.size());
  EXPECT_EQ(ExpandLz77(packed, 1 << 20), text);
  EXPECT_EQ(ExpandLz77(packed, 100)->size(), 100u);
  const uint8_t bad[] = {0x01, 0x05, 0x00};  // a reference with nothing before it
  EXPECT_FALSE(ExpandLz77(bad, 100));
}

// The sample's pixels as a monochrome bitmap shows them: black stays
// black, every colour white.
std::vector<uint32_t> MonochromePixels() {
  std::vector<uint32_t> p = writer::PatternPixels();
  for (auto& c : p) c = c ? 0xFFFFFF : 0;
  return p;
}

using writer::WriteHotspot;
using writer::WritePicture;
using writer::WriteRun;

// A file whose first topic shows pictures of every kind, packing and
// number of resolutions, the first two with hotspots, and whose text
// jumps into a secondary window, into another file and runs a macro.
WriteOptions PictureOptions(int minor) {
  WriteOptions o = Options(minor, true, false, {});
  o.windows = {"notiz", "fenster"};
  WritePicture hotspots{8, 2, {}, 1};
  hotspots.hotspots = {{WriteRun::kJump, "SUCHEN", 0, 0, 20, 15},
                       {WriteRun::kPopup, "IDH_10005", 20, 0, 20, 15, false},
                       {WriteRun::kMacro, "JI(`', `IDH_10005')", 0, 15, 20, 15},
                       {WriteRun::kJump, "IDH_1>fenster@ANDERE.HLP", 20, 15, 20, 15},
                       {WriteRun::kJump, "FEHLT", 30, 25, 5, 5}};
  WritePicture dib{6, 0, {{WriteRun::kPopup, "INHALT>notiz", 1, 1, 4, 3}}, 1};
  o.pictures = {hotspots, dib, {6, 1, {}, 1}, {6, 3, {}, 1}, {5, 0, {}, 1}, {5, 1, {}, 1}, {8, 3, {}, 1},
                {6, 2, {}, 3}, {5, 0, {}, 1, true}};
  return o;
}

std::vector<writer::WriteTopic> PictureTopics() {
  auto topics = SampleTopics();
  std::vector<WriteRun> pictures;
  for (int i = 0; i < 9; ++i) pictures.push_back(WriteRun::Shg(i));
  topics[0].paragraphs.push_back(pictures);
  topics[0].paragraphs.push_back({WriteRun::Jump("Notiz", "IDH_10005>notiz"), WriteRun::Popup("Anderswo", "IDH_2@andere.hlp"),
                                  WriteRun::Jump("Dort", "IDH_3>fenster@ANDERE.HLP"),
                                  WriteRun::Macro("Suchen!", "Search()"), WriteRun::Jump("Nirgends", "FEHLT")});
  return topics;
}

TEST(HelpFileTest, PicturesOfEveryKindAreDecodedWithTheirHotspots) {
  const auto help = HelpFile::Parse(WriteHelpFile(PictureTopics(), PictureOptions(33)));
  ASSERT_TRUE(help);
  ASSERT_EQ(help->pictures.size(), 11u);  // |bm0, |bm1 of the sample, then the nine
  const auto& pics = help->pictures;
  // Bitmaps: plain, run-length, LZ77 with run-length; device dependent ones
  // plain and run-length; the 96 dpi one of three resolutions.
  for (size_t i : {3, 4, 5, 9}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pics[i].width, 6);
    EXPECT_EQ(pics[i].pixels, writer::PatternPixels());
  }
  EXPECT_EQ(pics[9].dpiX, 96);
  // Device dependent ones, the last transparent (its white shows the
  // background).
  for (size_t i : {6, 7, 10}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pics[i].pixels, MonochromePixels());
    EXPECT_EQ(pics[i].transparent, i == 10);
  }
  for (size_t i : {2, 8}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pics[i].metafile, writer::PatternMetafile());
    EXPECT_EQ(pics[i].width, 40);
  }
  // The hotspots: a jump, an invisible pop-up and a macro in this file, a
  // jump into a window of another file; the one whose context the file
  // lacks is none.
  const auto& spots = pics[2].hotspots;
  ASSERT_EQ(spots.size(), 4u);
  EXPECT_EQ(spots[0].link, Link::kJump);
  EXPECT_EQ(help->TopicAt(spots[0].target), 1);
  EXPECT_EQ((std::vector<int>{spots[0].x, spots[0].y, spots[0].width, spots[0].height}), (std::vector<int>{0, 0, 20, 15}));
  EXPECT_TRUE(spots[0].visible);
  EXPECT_EQ(spots[1].link, Link::kPopup);
  EXPECT_EQ(help->TopicAt(spots[1].target), 2);
  EXPECT_FALSE(spots[1].visible);
  EXPECT_EQ(spots[2].link, Link::kMacro);
  EXPECT_EQ(spots[2].macro, "JI(`', `IDH_10005')");
  EXPECT_EQ(spots[3].link, Link::kJump);
  EXPECT_EQ(spots[3].file, "ANDERE.HLP");
  EXPECT_EQ(spots[3].window, "fenster");
  EXPECT_EQ(spots[3].target, ContextHash("IDH_1"));
  ASSERT_EQ(pics[3].hotspots.size(), 1u);
  EXPECT_EQ(pics[3].hotspots[0].window, "notiz");
  EXPECT_EQ(help->TopicAt(pics[3].hotspots[0].target), 0);
  // The text's hotspots after the pictures: into a secondary window, into
  // other files, a macro; a jump to a context the file lacks is text.
  const Topic& first = help->topics[0];
  const help::Run* notiz = FindRun(first, "Notiz");
  ASSERT_TRUE(notiz);
  EXPECT_EQ(notiz->link, Link::kJump);
  EXPECT_EQ(notiz->window, "notiz");
  EXPECT_EQ(help->TopicAt(notiz->target), 2);
  const help::Run* elsewhere = FindRun(first, "Anderswo");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->link, Link::kPopup);
  EXPECT_EQ(elsewhere->file, "andere.hlp");
  EXPECT_EQ(elsewhere->target, ContextHash("IDH_2"));
  const help::Run* there = FindRun(first, "Dort");
  ASSERT_TRUE(there);
  EXPECT_EQ(there->link, Link::kJump);
  EXPECT_EQ(there->file, "ANDERE.HLP");
  EXPECT_EQ(there->window, "fenster");
  const help::Run* macro = FindRun(first, "Suchen!");
  ASSERT_TRUE(macro);
  EXPECT_EQ(macro->link, Link::kMacro);
  EXPECT_EQ(macro->macro, "Search()");
  EXPECT_EQ(FindRun(first, "Nirgends")->link, Link::kNone);
  // The hotspots count as characters: the topics behind keep their offsets.
  EXPECT_EQ(help->TopicOfContext(ContextHash("IDH_10005")), 2);
  EXPECT_EQ(help->TopicAt(FindRun(help->topics[1], "Inhalt")->target), 0);
}

// Secondary windows' definitions: each field the flags give, the others at
// their defaults; the positions at most 1023.
TEST(HelpFileTest, SecondaryWindowsKeepTheirDefinitions) {
  WriteOptions o = Options(33, true, false, {});
  o.windows = {"notiz", {"gross", "Ein gro\xDF""es Fenster", 0, 10, 2000, 512}, {"bunt", "", 100}};
  o.windows[1].maximize = true;
  o.windows[1].onTop = true;
  o.windows[2].background = 0x00C0FF;  // 0x00BBGGRR
  const auto bytes = WriteHelpFile(SampleTopics(), o);
  const auto help = HelpFile::Parse(bytes);
  ASSERT_TRUE(help);
  ASSERT_EQ(help->windows.size(), 3u);
  const WindowDef& notiz = help->windows[0];
  EXPECT_EQ(notiz.name, "notiz");
  EXPECT_EQ(notiz.caption, "");
  EXPECT_EQ((std::vector<int>{notiz.x, notiz.y, notiz.width, notiz.height}), (std::vector<int>{-1, -1, -1, -1}));
  EXPECT_FALSE(notiz.maximize || notiz.onTop || notiz.background);
  const WindowDef* gross = help->Window("GROSS");
  ASSERT_EQ(gross, &help->windows[1]) << "found without regard to case";
  EXPECT_EQ(gross->caption, "Ein gro\xDF""es Fenster");
  EXPECT_EQ((std::vector<int>{gross->x, gross->y, gross->width, gross->height}), (std::vector<int>{0, 10, 1023, 512}));
  EXPECT_TRUE(gross->maximize && gross->onTop);
  const WindowDef& bunt = help->windows[2];
  EXPECT_EQ(bunt.x, 100);
  EXPECT_EQ(bunt.y, -1);
  EXPECT_EQ(bunt.background, 0x00C0FFu);
  EXPECT_EQ(help->Window("keines"), nullptr);

}

// Patches a 32-bit value into a copy of the file.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes.at(at + size_t(k)) = uint8_t(value >> (8 * k));
  return bytes;
}

size_t FindBytes(const std::vector<uint8_t>& bytes, std::string_view what, size_t from = 0) {
  const auto it = std::search(bytes.begin() + long(from), bytes.end(), what.begin(), what.end());
  return it == bytes.end() ? std::string::npos : size_t(it - bytes.begin());
}

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 | uint32_t(bytes.at(at + 3)) << 24);
}

// Where an internal file's content starts, found through the directory.
size_t ContentOf(const std::vector<uint8_t>& bytes, const std::string& name) {
  const size_t entry = FindBytes(bytes, name + '\0', U32At(bytes, 4));
  return U32At(bytes, entry + name.size() + 1) + 9;
}

TEST(HelpFileTest, DamagedFilesAreRefusedWithoutReadingPastTheirEnd) {
  const auto good = WriteHelpFile(SampleTopics(), Options(21, true, false, {"Datensatz", "Fenster"}));
  ASSERT_TRUE(HelpFile::Parse(good));
  const uint32_t directory = U32At(good, 4);
  const size_t tree = directory + 9;
  const size_t system = ContentOf(good, "|SYSTEM");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"not a help file", std::vector<uint8_t>(good.begin() + 1, good.end())},
      {"directory beyond the end", Patched(good, 4, uint32_t(good.size() + 100))},
      {"file longer than it is", Patched(good, 12, uint32_t(good.size() + 1))},
      {"directory's used size too large", Patched(good, directory + 4, 0x7FFFFFFF)},
      {"tree's page count too small", Patched(good, tree + 30, 0)},
      {"a leaf that is its own successor", Patched(good, tree + 38 + 6, 0)},
      {"an entry pointing outside", Patched(good, FindBytes(good, "|TOPIC", tree) + 7, 0x00FFFFFF)},
      {"topic blocks that do not expand", Patched(good, ContentOf(good, "|TOPIC") + 12, 0x00000FFF)},
      {"a wrong system magic", Patched(good, system, 0x0015036D)},
  };
  // Every cut of the file.
  for (size_t n = 16; n < good.size(); n += 97)
    cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + long(n))});
  // Random bytes written over the topic data, the tree pages and the header.
  uint32_t seed = 7;
  for (int i = 0; i < 200; ++i) {
    auto bytes = good;
    for (int k = 0; k < 4; ++k) {
      seed = seed * 1103515245 + 12345;
      bytes[(seed >> 8) % bytes.size()] = uint8_t(seed >> 24);
    }
    cases.push_back({"scribbled", bytes});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy of exactly its size, so that the sanitizer sees any read past it.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size() + 1]);
    std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
    const auto help = HelpFile::Parse(std::span<const uint8_t>(exact.get(), c.bytes.size()));
    if (std::string_view(c.name) != "scribbled") {
      EXPECT_FALSE(help);
    } else if (help) {
      EXPECT_FALSE(help->topics.empty());
    }
  }
}

TEST(HelpFileTest, DamagedTopicLinksAreRefused) {
  const auto plain = WriteHelpFile(SampleTopics(), Options(33, false, false, {}));
  ASSERT_TRUE(HelpFile::Parse(plain));
  const size_t topic = ContentOf(plain, "|TOPIC") + 12;  // the first link
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
  };
  const Case cases[] = {
      {"link larger than the data", topic, 0x00100000},
      {"first part longer than the link", topic + 16, 0x1000},
      {"first part shorter than its header", topic + 16, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(HelpFile::Parse(Patched(plain, c.at, c.value)));
  }
  // A next link pointing back to the first: walked once, then refused.
  const size_t second = topic + 21 + 28 + 7;  // behind the first topic's header
  EXPECT_FALSE(HelpFile::Parse(Patched(plain, second + 12, 12)));
  // A phrase number beyond the table.
  const auto phrased = WriteHelpFile(SampleTopics(), Options(33, false, false, {"Datensatz"}));
  auto bad = phrased;
  const size_t code = FindBytes(bad, std::string_view("\x01\x00", 2), FindBytes(bad, "Tabelle zeigt den "));
  ASSERT_NE(code, std::string::npos);
  bad[code + 1] = 0x40;
  EXPECT_FALSE(HelpFile::Parse(bad));
}

// Writes the fuzz target's seeds when QMK_HELP_SEEDS names a folder.
TEST(HelpFileTest, WritesFuzzSeeds) {
  const char* folder = std::getenv("QMK_HELP_SEEDS");
  if (!folder) GTEST_SKIP() << "QMK_HELP_SEEDS not set";
  const std::vector<std::pair<const char*, WriteOptions>> seeds = {
      {"lz77_phrases.hlp", Options(21, true, false, {"Datensatz", "der Tabelle"})},
      {"plain4.hlp", Options(33, false, false, {})},
      {"small_blocks.hlp", Options(33, true, true, {"Suche"})},
      {"small_pages.hlp", Options(21, false, false, {}, 64)}};
  const auto write = [folder](const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(std::filesystem::path(folder) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  for (const auto& [name, options] : seeds) write(name, WriteHelpFile(SampleTopics(), options));
  write("hall.hlp", WriteHelpFile(SampleTopics(), Options(33, true, false, {"Datensatz", "der Tabelle"}, 2048, true)));
  write("oldest.hlp", WriteHelpFile(SampleTopics(), Options(15, false, false, {"Datensatz"})));
  write("pictures.hlp", WriteHelpFile(PictureTopics(), PictureOptions(33)));
  WriteOptions plain = PictureOptions(21);
  plain.lz77 = false;
  write("pictures_plain.hlp", WriteHelpFile(PictureTopics(), plain));
  WriteOptions windows = PictureOptions(33);
  windows.windows = {{"notiz", "Notiz", 512, 0, 512, 1023}, {"fenster", "Fenster", 0, 0, 2000, 100}};
  windows.windows[0].background = 0xCCFFFF;
  windows.windows[1].maximize = windows.windows[1].onTop = true;
  write("windows.hlp", WriteHelpFile(PictureTopics(), windows));
}

}  // namespace
}  // namespace help
