// The WML deck: cards and paragraphs, line breaks, variables and the accept
// action, style tags between formats, escaping, and well-formed XML.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "markup_support.h"
#include "platform/testing/temp_folder.h"

using namespace reports;
using markuptest::Doc;
using markuptest::MakeFormat;
using markuptest::Text;
using markuptest::WellFormed;

namespace {

// The head every deck begins with, ahead of its cards.
const char* const kDeckHead =
    "<?xml version=\"1.0\"?>\r\n"
    "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" \"http://www.wapforum.org/DTD/wml_1.1.xml\">\r\n"
    "<!-- Quillmark Designer/3.0 [de] (Win32) [Quorvel GmbH] -->\r\n"
    "<wml>\r\n";

// The deck written by the steps between BeginDocument and EndDocument.
std::string Deck(const std::function<void(TWMLContext&)>& steps) {
  // The deck's path lies in a fresh folder, so files one case writes beside its deck never meet
  // another's.
  const platform::testing::TempFolder folder("wmlctx");
  Doc<TWMLContext> doc("Kunden", folder.Path("KUNDEN.WML").c_str(), 1);
  doc.context.AddFormat(MakeFormat(kFormatStandard, "Arial", -57, 700));  // 16 points, bold
  doc.context.AddFormat(MakeFormat(kFormatStandard, "Arial", -36, 700));  // 10 points, bold
  // The steps run between BeginDocument and EndDocument, which bracket them with the deck's head
  // and closing tags.
  doc.context.BeginDocument();
  steps(doc.context);
  doc.context.EndDocument();
  return doc.Text();
}

TEST(WmlContext, WholeDecks) {
  struct Case {
    const char* what;
    std::function<void(TWMLContext&)> steps;
    std::string body;
  } cases[] = {
      {"nothing placed: one empty card", [](TWMLContext&) {},
       "  <card id=\"init\" title=\"\">\r\n    <p>\r\n    </p>\r\n  </card>\r\n"},
      {"the first text opens the card init and a centred paragraph",
       [](TWMLContext& c) { c.DrawFormattedText({0, 100, 500, 200}, 200, -1, kAlignCenter, 0, Text("Hallo"), nullptr); },
       "  <card id=\"init\" title=\"\">\r\n    <p align=\"center\">\r\n      Hallo\r\n    </p>\r\n  </card>\r\n"},
      {"alignments left then right: two paragraphs",
       [](TWMLContext& c) {
         // Left alignment opens a paragraph without an align attribute; the change to right closes
         // it and opens another.
         c.DrawFormattedText({0, 0, 500, 50}, 50, -1, kAlignLeft, 0, Text("links"), nullptr);
         c.DrawFormattedText({0, 50, 500, 100}, 100, -1, kAlignRight, 0, Text("rechts"), nullptr);
       },
       "  <card id=\"init\" title=\"\">\r\n    <p>\r\n      links\r\n    </p>\r\n    <p align=\"right\">\r\n"
       "      rechts\r\n    </p>\r\n  </card>\r\n"},
      {"a lower text breaks the line, one on the same height stands apart by a blank",
       [](TWMLContext& c) {
         c.DrawFormattedText({0, 0, 500, 50}, 50, -1, kAlignCenter, 0, Text("a"), nullptr);
         // b, on the same height as a, joins it after a blank; c, lower down, gets <br/> before
         // it.
         c.DrawFormattedText({100, 0, 500, 50}, 50, -1, kAlignCenter, 0, Text("b"), nullptr);
         c.DrawFormattedText({0, 60, 500, 90}, 90, -1, kAlignCenter, 0, Text("c"), nullptr);
       },
       "  <card id=\"init\" title=\"\">\r\n    <p align=\"center\">\r\n      a b<br/>\r\n      c\r\n    </p>\r\n"
       "  </card>\r\n"},
      {"fields of a row keep apart; a piece that goes on a text does not",
       [](TWMLContext& c) {
         // Rosenweg 87 ends at x 600 where 10115 begins, so a blank parts them; X starts at 680,
         // inside 10115's span of 600 to 800, and is joined without one.
         c.DrawFormattedText({0, 0, 600, 50}, 50, -1, kAlignLeft, 0, Text("Rosenweg 87"), nullptr);
         c.DrawFormattedText({600, 0, 800, 50}, 50, -1, kAlignLeft, 0, Text("10115"), nullptr);
         c.DrawFormattedText({680, 0, 900, 50}, 50, -1, kAlignLeft, 0, Text("X"), nullptr);
         // links is back at x 0 yet on the same height: it follows after a blank, and the edit
         // after it does as well.
         c.DrawFormattedText({0, 0, 100, 50}, 50, -1, kAlignLeft, 0, Text("links"), nullptr);
         c.AddEdit({200, 0, 300, 50}, "E", -1, "", 5, true, false);
       },
       "  <card id=\"init\" title=\"\">\r\n    <p>\r\n      Rosenweg 87 10115X links "
       "<input name=\"E\" type=\"text\" maxlength=\"5\"/>\r\n    </p>\r\n  </card>\r\n"},
      {"controls bind variables that the accept action posts",
       [](TWMLContext& c) {
         // The card's address makes an accept action that posts each control under its own name
         // with the value of its variable, the name with - and : turned into _.
         c.BeginCard("Suche", "s1", 1, "http://srv/post");
         c.AddEdit({0, 0, 100, 40}, "KUNDE-NR:1", -1, "", 10, true, false);
         // The list's items become options numbered from 1; ivalue takes the 2 passed in.
         c.AddListBox({0, 40, 100, 80}, "Ort", -1, "Berlin,Bonn", true, 2, false, true);
         // An unchecked box is a multiple select with one Checked option and an empty ivalue.
         c.AddCheckBox({0, 80, 100, 120}, "OK", -1, "", 0, false);
       },
       "  <card id=\"s1\" title=\"Suche\">\r\n    <p align=\"center\">\r\n"
       "      <input name=\"KUNDE_NR_1\" type=\"text\" maxlength=\"10\"/><br/>\r\n"
       "      <select iname=\"Ort\" ivalue=\"2\">\r\n"
       "        <option value=\"1\">Berlin</option>\r\n        <option value=\"2\">Bonn</option>\r\n"
       "      </select>\r\n      <br/>\r\n"
       "      <select iname=\"OK\" ivalue=\"\" multiple=\"true\">\r\n"
       "        <option value=\"Checked\">OK</option>\r\n      </select>\r\n    </p>\r\n"
       "    <do type=\"accept\" label=\"Submit\">\r\n      <go method=\"post\" href=\"http://srv/post\">\r\n"
       "        <postfield name=\"KUNDE-NR:1\" value=\"$(KUNDE_NR_1)\"/>\r\n"
       "        <postfield name=\"Ort\" value=\"$(Ort)\"/>\r\n"
       "        <postfield name=\"OK\" value=\"$(OK)\"/>\r\n"
       "      </go>\r\n    </do>\r\n  </card>\r\n"},
      {"controls start with the record's values, escaped",
       [](TWMLContext& c) {
         // Values are escaped: &, <, > and the double quote as entities, $ doubled to $$, and a
         // byte above 127 as its decimal reference, 0xFC as &#252;.
         c.AddEdit({0, 0, 100, 40}, "NAME:1", -1, "M\xFCller <&\"$>", 20, true, false);
         // A checked box starts with ivalue 1.
         c.AddCheckBox({0, 40, 100, 80}, "BEZAHLT:1", -1, "bezahlt", 0, true);
       },
       "  <card id=\"init\" title=\"\">\r\n    <p align=\"center\">\r\n"
       "      <input name=\"NAME_1\" type=\"text\" value=\"M&#252;ller &lt;&amp;&quot;$$&gt;\" maxlength=\"20\"/>"
       "<br/>\r\n"
       "      <select iname=\"BEZAHLT_1\" ivalue=\"1\" multiple=\"true\">\r\n"
       "        <option value=\"Checked\">bezahlt</option>\r\n      </select>\r\n    </p>\r\n  </card>\r\n"},
      {"no action address: no accept action",
       [](TWMLContext& c) { c.AddEdit({0, 0, 100, 40}, "A", -1, "", 5, true, true); },
       "  <card id=\"init\" title=\"\">\r\n    <p align=\"center\">\r\n"
       "      <input name=\"A\" type=\"password\" maxlength=\"5\"/>\r\n    </p>\r\n  </card>\r\n"},
      {"bold 16 points then bold 10 points",
       [](TWMLContext& c) {
         // Format 0 (16 points) is wrapped in big and b, format 1 only in b; on the same height
         // the blank between the texts falls inside the closing tags.
         c.DrawFormattedText({0, 0, 500, 50}, 50, 0, kAlignLeft, 0, Text("gross"), nullptr);
         c.DrawFormattedText({0, 0, 500, 50}, 50, 1, kAlignLeft, 0, Text("klein"), nullptr);
       },
       "  <card id=\"init\" title=\"\">\r\n    <p>\r\n      <big><b>gross </b></big><b>klein</b>\r\n    </p>\r\n"
       "  </card>\r\n"},
      {"a format selected between paragraphs opens no style tag there",
       [](TWMLContext& c) {
         // No paragraph is open yet, so no tag is written here; the edit's own format 1 puts b
         // around the input.
         c.SelectFormat(0);
         c.AddEdit({0, 0, 100, 40}, "a", 1, "", 0, true, false);
       },
       "  <card id=\"init\" title=\"\">\r\n    <p align=\"center\">\r\n"
       "      <b><input name=\"a\" type=\"text\" maxlength=\"0\"/></b>\r\n    </p>\r\n  </card>\r\n"},
      {"text is escaped for XML and WML",
       [](TWMLContext& c) { c.DrawFormattedText({0, 0, 500, 50}, 50, -1, kAlignLeft, 0, Text("A&B $x <\xE4>"), nullptr); },
       "  <card id=\"init\" title=\"\">\r\n    <p>\r\n      A&amp;B $$x &lt;&#228;&gt;\r\n    </p>\r\n  </card>\r\n"},
      {"control characters that XML cannot hold become blanks",
       [](TWMLContext& c) {
         // The bytes 0x01, 0x1F and 0x0B each come out as one blank.
         c.DrawFormattedText({0, 0, 500, 50}, 50, -1, kAlignLeft, 0, Text("a\x01" "b\x1F" "c\x0B" "d"), nullptr);
       },
       "  <card id=\"init\" title=\"\">\r\n    <p>\r\n      a b c d\r\n    </p>\r\n  </card>\r\n"},
      {"a link to a name with an umlaut stays within ASCII",
       [](TWMLContext& c) {
         // A byte above 127 in the href is written as a numeric reference, which keeps the deck
         // within ASCII.
         c.SetLink("\xDC" "bersicht.wml", "");
         c.DrawFormattedText({0, 0, 500, 50}, 50, -1, kAlignLeft, 0, Text("x"), nullptr);
         c.EndLink();
       },
       "  <card id=\"init\" title=\"\">\r\n    <p>\r\n      <a href=\"&#220;bersicht.wml\">x</a>\r\n    </p>\r\n"
       "  </card>\r\n"},
      {"cards, options and a linked picture",
       [](TWMLContext& c) {
         c.BeginCard("Eins", "c1", 0, "");
         // The options command comes right after the card opens, before any paragraph, and its
         // href carries the document's name, Kunden, and the command.
         c.AddOptionsCommand("Weiter", 2, "next");
         c.SetLink("#c2", "");
         // The picture inside the link takes its file name as its alt text.
         c.AddImage(0, 0, 10, 10, false, "PICS/LOGO.GIF", nullptr);
         // Opening the next card closes c1's paragraph and card first.
         c.BeginCard("Zwei", "c2", 0, "");
         // An empty text is written as &#160;, and align 7 gives a paragraph without an align
         // attribute.
         c.DrawFormattedText({0, 0, 500, 50}, 50, -1, 7, 0, Text(""), nullptr);
       },
       "  <card id=\"c1\" title=\"Eins\">\r\n    <do type=\"options\" label=\"Weiter\">\r\n"
       "      <go href=\"?obj=Kunden&amp;cmd=next\"/>\r\n    </do>\r\n    <p align=\"center\">\r\n"
       "      <a href=\"#c2\"><img src=\"PICS/LOGO.GIF\" alt=\"LOGO.GIF\"/></a>\r\n    </p>\r\n  </card>\r\n"
       "  <card id=\"c2\" title=\"Zwei\">\r\n    <p>\r\n      &#160;\r\n    </p>\r\n  </card>\r\n"},
  };
  for (const auto& c : cases) {
    const std::string deck = Deck(c.steps);
    // Each deck must equal the head, the case's cards and the closing wml tag, byte for byte.
    EXPECT_EQ(deck, kDeckHead + c.body + "</wml>\r\n") << c.what;
    // WellFormed passes when xmllint is missing, so this check only bites where xmllint is
    // installed.
    EXPECT_TRUE(WellFormed(deck)) << c.what;
  }
}

// Characters such as -, :, a blank or a byte above 127 become _, and names longer than 40
// characters are cut to their first 40.
TEST(WmlContext, VariableNames) {
  struct Case {
    const char* name;
    const char* variable;
  } cases[] = {
      {"KUNDE-NR:1", "KUNDE_NR_1"},
      {"Stra\xDF" "e 2", "Stra_e_2"},
      {"a234567890123456789012345678901234567890XYZ", "a234567890123456789012345678901234567890"},
  };
  for (const auto& c : cases) EXPECT_EQ(TWMLContext::VariableName(c.name), c.variable);
}

}  // namespace
