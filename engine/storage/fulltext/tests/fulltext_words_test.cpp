/*
 * Tests the full-text word extraction, entity decoding, stop words and HTML conversion through
 * their public calls. Most extraction cases run pieces through a TWordExtractor whose callback
 * collects each word it hands on, and compare the words in order. Other tests check the
 * word-character set over all 256 codes, the entity table, stop-word files and their cap, and both
 * HTML conversions. A seeded random test checks that the words_agree helpers give the same words
 * and memo lines by their two ways.
 */
#include "engine/storage/fulltext/fulltext_words.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/fulltext/fulltext.h"
#include "engine/storage/fulltext/fuzz/words_agree.h"
#include "engine/testsupport/engine_fixture.h"

namespace {

using Words = std::vector<std::string>;

// One extraction case. Each piece is passed as the last piece of its field, so no word runs on
// from one piece into the next. Extra names characters that count as word characters besides
// letters.
struct ExtractCase {
  const char* name;
  std::vector<std::string> pieces;  // fields, each one last piece
  bool html;
  std::string extra;
  Words expected;
};

// Feeds the pieces in order and collects every word the callback receives, in the order handed on.
// An empty last means every piece ends its field; otherwise last[i] is read for each piece, so
// last must be at least as long as pieces.
Words Extract(const std::vector<std::string>& pieces, bool html, const std::string& extra,
              const FullText::TStopWords* stop = nullptr, const std::vector<bool>& last = {}) {
  Words out;
  FullText::TWordExtractor x(html, extra, stop, [&out](std::string_view w) { out.emplace_back(w); });
  for (size_t i = 0; i < pieces.size(); ++i) x.Extract(pieces[i], last.empty() || last[i]);
  return out;
}

// The cases pin these rules: a word is cut to 255 characters, and a tag still open at the end of a
// field swallows the start of the next field. A word and an open entity, by contrast, both end
// with their field.
TEST(FullTextWords, ExtractionTable) {
  const std::string longWord(300, 'x');
  const ExtractCase cases[] = {
      {"plain words", {"Haus und Garten, 3 Br\xFC" "cken"}, false, "", {"Haus", "und", "Garten", "Br\xFC" "cken"}},
      {"umlauts and sharp s", {"Gr\xF6\xDF" "e \xDC" "bermut STRA\xDF" "E"}, false, "",
       {"Gr\xF6\xDF" "e", "\xDC" "bermut", "STRA\xDF" "E"}},
      {"entity inside a word, HTML", {"M&uuml;ller"}, true, "", {"M\xFCller"}},
      {"entity inside a word, plain", {"M&uuml;ller"}, false, "", {"M", "uuml", "ller"}},
      {"numeric entity inside a word", {"M&#252;ller"}, true, "", {"M\xFCller"}},
      {"ligature entities", {"&AElig;sop &szlig;"}, true, "", {"\xC6sop", "\xDF"}},
      {"tags are skipped", {"<p class=x>fett</p>normal<br>Ende"}, true, "", {"fett", "normal", "Ende"}},
      {"tags as text without HTML", {"<b>fett</b>"}, false, "", {"b", "fett", "b"}},
      {"entity of no letter ends the word", {"Fisch&amp;Chips ab&foo;cd"}, true, "", {"Fisch", "Chips", "ab", "cd"}},
      {"nbsp separates", {"Haus&nbsp;Boot"}, true, "", {"Haus", "Boot"}},
      {"ampersand before a blank is no entity", {"M\xFCller & S\xF6hne"}, true, "", {"M\xFCller", "S\xF6hne"}},
      {"extra characters in words", {"E-Mail 100Euro"}, false, "-0123456789", {"E-Mail", "100Euro"}},
      {"extra characters not in entity names", {"x&a-uml;y"}, true, "-", {"x\xE4y"}},
      {"word capped at 255", {longWord}, false, "", {std::string(255, 'x')}},
      {"a tag runs on into the next field", {"vor <b", "x> nach"}, true, "", {"vor", "nach"}},
      {"a word ends with its field", {"Donau", "dampf"}, false, "", {"Donau", "dampf"}},
      {"a word before an open entity ends with its field", {"AT&T", "Bahn"}, true, "", {"AT", "Bahn"}},
  };
  for (const ExtractCase& c : cases) EXPECT_EQ(Extract(c.pieces, c.html, c.extra), c.expected) << c.name;
}

// With last false for "Donau", the piece ends inside a line rather than a field, so it joins
// "dampf". Only the second piece, marked last, ends "schiff".
TEST(FullTextWords, CutLineRunsOnIntoTheNextPiece) {
  EXPECT_EQ(Extract({"Donau", "dampf schiff"}, false, "", nullptr, {false, true}), (Words{"Donaudampf", "schiff"}));
  // An entity split by the cut is still decoded.
  EXPECT_EQ(Extract({"M&uu", "ml;ller"}, true, "", nullptr, {false, true}), (Words{"M\xFCller"}));
}

// Checks IsWordChar for every byte value: ASCII letters, six single listed codes, and 192 to 255
// except 215 and 247.
TEST(FullTextWords, WordCharacters) {
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 138 || c == 140 || c == 154 ||
                        c == 156 || c == 159 || c == 181 || (c >= 192 && c <= 255 && c != 215 && c != 247);
    EXPECT_EQ(FullText::IsWordChar(char(c)), letter) << c;
  }
}

// Every form that is not decoded answers '?': an unknown name, an empty name, a bare '#', a hex
// form and a number above 255.
TEST(FullTextWords, EntityTable) {
  const std::pair<const char*, char> cases[] = {
      {"auml", '\xE4'},   {"Auml", '\xC4'},  {"OUML", '\xD6'},   {"uuml", '\xFC'},   {"euml", 'e'},
      {"eacute", '\xE9'}, {"Uacute", '\xDA'}, {"agrave", '\xE0'}, {"Icirc", '\xCE'},  {"yacute", 'y'},
      {"aring", '\xE5'},  {"Oslash", '\xD8'}, {"cslash", '\xA2'}, {"ntilde", '\xF1'}, {"AElig", '\xC6'},
      {"aelig", '\xE6'},  {"szlig", '\xDF'},  {"copy", '\xA9'},   {"AMP", '&'},       {"quot", '"'},
      {"lt", '<'},        {"gt", '>'},        {"reg", '\xAE'},    {"trade", '\x99'},  {"nbsp", ' '},
      {"#65", 'A'},       {"#252", '\xFC'},   {"#256", '?'},      {"#", '?'},         {"#x41", '?'},
      {"bogus", '?'},     {"", '?'},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(FullText::DecodeEntity(name), code) << name;
}

// Writes a stop-word file into the test's temporary folder and loads it. The inner scope closes
// the stream, so the bytes are on disk before Load reads the file.
class FullTextStopWords : public zettest::EngineTest {
 protected:
  // The stop words of a file of the given text.
  FullText::TStopWords Loaded(const char* name, const std::string& text) {
    const std::string path = TempPath(name);
    {
      std::ofstream f(path, std::ios::binary);
      f << text;
    }
    FullText::TStopWords stop;
    stop.Load(path);
    return stop;
  }
};

TEST_F(FullTextStopWords, ListedWordsAreNeverHandedOn) {
  // Five lines give four words: blanks around a word are trimmed and the empty line is skipped. In
  // the extraction check, "Der" is dropped through the listed "DER". "STRASSE" is kept because it
  // is a different string from the listed spelling.
  FullText::TStopWords stop = Loaded("STOP.TXT", "und\r\nDER\r\n  oder  \r\n\r\nStra\xDF" "e\r\n");
  EXPECT_EQ(stop.Size(), 4u);
  EXPECT_EQ(Extract({"Der Hund und die Katze oder STRASSE Stra\xDF" "e"}, false, "", &stop),
            (Words{"Hund", "die", "Katze", "STRASSE"}));

  // A file that cannot be read leaves the list empty.
  stop.Load(TempPath("FEHLT.TXT"));
  // The failed Load leaves the earlier list empty rather than keeping it.
  EXPECT_EQ(stop.Size(), 0u);
}

// The fast ways against the plain ways over random pieces: words of mixed
// case with umlauts and sharp s, entities (many names, short and long),
// tags, blanks and breaks, empty pieces, words running on over a cut and
// words longer than the buffer; with and without HTML, extra word
// characters and stop words.
TEST_F(FullTextStopWords, FastWaysAgreeWithPlainWays) {
  const FullText::TStopWords stop = Loaded("STOP.TXT", "und\r\nDER\r\nstra\xDF" "e\r\n");
  const std::vector<std::string> bits = {
      "Haus", "und", "UND", "der", "Stra\xDF" "e", "STRASSE", "\xFC" "ber", "\xC4rger", "M&uuml;ller", "&amp;",
      "&nbsp;", "&#252;", "&szlig;", "&", "&foo", ";", "<b>", "</p>", "<", ">", " ", ", ", "-", "\r\n", "\r",
      "\n", "100", "E-Mail", "\x8A", "\xB5", std::string(300, 'x'), std::string(255, 'y'), "",
      // Entity names that the table of names decoded lately keeps apart.
      "&Auml;", "&ouml;", "&OUML;", "&eacute;", "&AElig;", "&#65;", "&#065;", "&lt;", "&copy;", "&xuml;",
      "&ntilde;", "&Oslash;", "&Uuml", "&unbekannt;", "&verylongname;", "&\xFCuml;"};
  // The fixed seed replays the same 3000 rounds on every run, so the round number in a failure
  // message can be reproduced.
  std::mt19937 rng(88);
  int compared = 0, words = 0;
  for (int round = 0; round < 3000; ++round) {
    // Each round has 0 to 4 pieces of 0 to 11 bits each, and about three in four pieces end their
    // field.
    fulltextagree::TTexts pieces(rng() % 5);
    std::vector<bool> last;
    for (std::string& piece : pieces) {
      for (unsigned n = rng() % 12; n-- > 0;) piece += bits[rng() % bits.size()];
      last.push_back(rng() % 4 != 0);
    }
    const bool html = rng() % 2 != 0;
    const std::string extra = rng() % 3 == 0 ? "-0123456789" : "";
    const FullText::TStopWords* stops = rng() % 2 != 0 ? &stop : nullptr;
    // The result with false, named fast, must equal the result with true for the same pieces,
    // flags and stop words.
    const fulltextagree::TTexts fast = fulltextagree::ExtractedWords(pieces, last, html, extra, stops, false);
    ASSERT_EQ(fast, fulltextagree::ExtractedWords(pieces, last, html, extra, stops, true)) << "round " << round;
    std::string memo;
    for (const std::string& piece : pieces) memo += piece;
    // The pieces joined into one memo must also split into the same lines by both line splitters.
    ASSERT_EQ(fulltextagree::MemoLines(memo), fulltextagree::PlainMemoLines(memo)) << "round " << round;
    ++compared, words += int(fast.size());
  }
  // The rounds met words enough for the comparison to mean something.
  EXPECT_GT(words, compared);
}

TEST_F(FullTextStopWords, AtMost1001WordsAreKept) {
  std::vector<std::string> words;
  std::string text;
  for (int i = 0; i < 1002; ++i) {
    // Each name is "w" plus i written as three base-26 letters, so all 1002 names differ. For
    // example, i = 1001 gives 1001/676 = 1, 38 % 26 = 12 and 1001 % 26 = 13, so the name is
    // "wbmn".
    words.push_back(std::string("w") + char('a' + i / 26 / 26 % 26) + char('a' + i / 26 % 26) + char('a' + i % 26));
    text += words.back() + "\r\n";
  }
  const FullText::TStopWords stop = Loaded("VIELE.TXT", text);
  // The file has 1002 lines, but only the first kMaxStopWords words are kept. Word 1000 is in and
  // word 1001 is out, so the earliest lines win.
  EXPECT_EQ(stop.Size(), FullText::kMaxStopWords);
  EXPECT_TRUE(stop.Contains(words[1000]));
  EXPECT_FALSE(stop.Contains(words[1001]));
}

// HtmlToText changes the ShortStr in place. Tags vanish and known entities decode. A lone
// ampersand, an unknown name or a number out of range stays exactly as written.
TEST(FullTextHtml, HtmlToText) {
  const std::pair<const char*, const char*> cases[] = {
      {"<p>Gr&ouml;&szlig;e</p>", "Gr\xF6\xDF" "e"},
      {"x&amp;y &lt;b&gt;", "x&y <b>"},
      {"&#65;BC&nbsp;D", "ABC D"},
      {"Fish & Chips", "Fish & Chips"},
      {"&unbekannt; &#999;", "&unbekannt; &#999;"},
      {"a < b", "a < b"},
      {"AT&T", "AT&T"},
      {"<a href=\"x\">Link</a><br>", "Link"},
  };
  for (const auto& [html, text] : cases) {
    ShortStr s(html);
    FullText::HtmlToText(s);
    EXPECT_EQ(s.str(), text) << html;
  }
}

// The second argument lists characters left as they are, so the tag survives while the letter
// inside it is still encoded. The result is capped as a short text: 100 '<' would grow to 400
// characters, but only 255 are kept.
TEST(FullTextHtml, TextToHtml) {
  EXPECT_EQ(FullText::TextToHtml("Gr\xF6\xDF" "e <b>\"&\"", "").str(),
            "Gr&ouml;&szlig;e &lt;b&gt;&quot;&amp;&quot;");
  EXPECT_EQ(FullText::TextToHtml("<b>\xE4</b>", "<>/").str(), "<b>&auml;</b>");
  // Codes above 127 without a name get their number; others stay.
  EXPECT_EQ(FullText::TextToHtml("\xEB\x80\xFF" "a1", "").str(), "&#235;&#128;&#255;a1");
  // The result is a short text.
  EXPECT_EQ(FullText::TextToHtml(std::string(100, '<'), "").size(), 255u);
}

}  // namespace
