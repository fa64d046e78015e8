// The HTML page: head, hidden fields, escaping, controls, formats and the
// grid layout of positioned elements.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "markup_support.h"
#include "platform/testing/temp_folder.h"
#include "runtime/output/sdlayout.h"

using namespace reports;
using markuptest::Doc;
using markuptest::MakeFormat;
using markuptest::Text;

namespace {

// Head that BeginDocument writes for the document titled Kunden in Doc; AWholeSmallPage compares
// the full page against it, so any change to the head's meta lines or title breaks that test.
const char* const kHead =
    "<HTML>\r\n<HEAD>\r\n"
    "  <META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-1\">\r\n"
    "  <META NAME=\"GENERATOR\" CONTENT=\"Quillmark Designer/3.0 [de] (Win32) [Quorvel GmbH]\">\r\n"
    "  <TITLE>Kunden</TITLE>\r\n"
    "  <!--Timestamp: 3/7/2026 9:5-->\r\n"
    "</HEAD>\r\n";

// The page order pinned here: head, then BODY and FORM from BeginDocument, the standard format's
// FONT around both the text and the button, and only at EndDocument the hidden obj and cmd fields
// and the closing tags.
TEST(HtmlContext, AWholeSmallPage) {
  Doc<THTMLContext> doc;
  doc.context.AddFormat(MakeFormat(kFormatStandard, "Arial", -40));
  doc.context.BeginDocument();
  // The CRLF inside the text turns into <BR> plus CRLF, and the markup characters and high bytes
  // turn into entities, the same escaping that TextIsEscaped checks case by case.
  doc.context.DrawFormattedText({0, 0, 800, 100}, 100, 0, kAlignLeft, 0, Text("Gr\xF6\xDF" "e <b>\r\nzwei"), nullptr);
  // The command "save" does not show on the button, which writes only its VALUE; it comes back as
  // the hidden cmd field written by EndDocument.
  doc.context.AddSubmitButton({0, 100, 200, 150}, 0, "OK", false, "save");
  doc.context.EndDocument();
  EXPECT_EQ(doc.Text(), std::string(kHead) +
                            "<BODY BGCOLOR=\"#FFFFFF\"><FORM METHOD=\"POST\">\r\n"
                            "<FONT FACE=\"Arial,Helvetica,Helv\" SIZE=+0 COLOR=\"#000000\">"
                            "Gr&ouml;&szlig;e &lt;b&gt;<BR>\r\n"
                            "zwei<INPUT TYPE=SUBMIT VALUE=\"OK\"></FONT>"
                            "<INPUT TYPE=HIDDEN NAME=\"obj\" VALUE=\"Kunden\">\r\n"
                            "<INPUT TYPE=HIDDEN NAME=\"cmd\" VALUE=\"save\">\r\n"
                            "</FORM></BODY>\r\n</HTML>\r\n");
}

TEST(HtmlContext, FormActionAndHiddenFieldsFollowTheSettings) {
  // In these cases ACTION appears only for a non-empty ScriptAddress, the cmd field only after a
  // submit button was added (even one with an empty command, as in the second case), and the sid
  // field only for the nonzero session 12.
  struct Case {
    const char* script;
    int session;
    bool submit;
    const char* form;
    bool cmd, sid;
  } cases[] = {
      {"", 0, false, "<FORM METHOD=\"POST\">\r\n", false, false},
      {"/cgi/run", 0, true, "<FORM METHOD=\"POST\" ACTION=\"/cgi/run\">\r\n", true, false},
      {"/cgi/run", 12, false, "<FORM METHOD=\"POST\" ACTION=\"/cgi/run\">\r\n", false, true},
  };
  for (const auto& c : cases) {
    Doc<THTMLContext> doc;
    doc.context.ScriptAddress.Assign(c.script, -1);
    doc.context.SessionId = c.session;
    doc.context.BeginDocument();
    if (c.submit) doc.context.AddSubmitButton({}, 0, "Los", false, "");
    doc.context.EndDocument();
    const std::string page = doc.Text();
    EXPECT_NE(page.find(c.form), std::string::npos) << c.script;
    EXPECT_EQ(page.find("NAME=\"cmd\"") != std::string::npos, c.cmd) << c.script;
    EXPECT_EQ(page.find("<INPUT TYPE=HIDDEN NAME=\"sid\" VALUE=\"12\">") != std::string::npos, c.sid) << c.script;
  }
}

TEST(HtmlContext, TextIsEscaped) {
  struct Case {
    const char* text;
    bool textArea;
    const char* written;
  } cases[] = {
      {"<b>", false, "&lt;b&gt;"},
      {"Gr\xF6\xDF" "e", false, "Gr&ouml;&szlig;e"},
      {"\xC4\xD6\xDC\xE4\xFC", false, "&Auml;&Ouml;&Uuml;&auml;&uuml;"},
      {"a&\"b\"", false, "a&amp;&quot;b&quot;"},
      {"eins\r\nzwei", false, "eins<BR>\r\nzwei"},
      {"eins\r\nzwei", true, "eins\r\nzwei"},
  };
  // A null stream is enough here because EscapeText returns the escaped text instead of writing
  // it.
  THTMLContext context("doc", nullptr, "", 0);
  for (const auto& c : cases) {
    // Outside a text area a CRLF becomes <BR> followed by CRLF; inside one it stays as it is, so
    // the last two cases differ only in this flag.
    context.InTextArea = c.textArea;
    EXPECT_EQ(context.EscapeText(c.text, -1), c.written) << c.text;
  }
}

// Edit and text area sizes follow the 18-unit average character width that
// TextMetricsFollowTheTextFormat shows: 360 wide gives SIZE 20 and COLS 20, 180 gives SIZE 10, and
// 84 high over the 42-unit line height gives ROWS 2. List boxes number their options from 1, so
// selection 1 marks the second; SIZE is the item count, or 1 for a drop-down.
TEST(HtmlContext, ControlsInFlowMode) {
  struct Case {
    const char* what;
    std::function<void(THTMLContext&)> add;
    const char* written;
  } cases[] = {
      {"numbered list, selection 1",
       [](THTMLContext& c) { c.AddListBox({}, "L", 0, "a,b,c", true, 1, false, false); },
       "<SELECT NAME=\"L\" SIZE=\"3\">\r\n<OPTION VALUE=\"1\">a\r\n<OPTION VALUE=\"2\" SELECTED>b\r\n"
       "<OPTION VALUE=\"3\">c\r\n</SELECT>\r\n"},
      {"drop-down list with text values",
       [](THTMLContext& c) { c.AddListBox({}, "L", 0, "x\"y,z", false, 0, true, true); },
       "<SELECT NAME=\"L\" SIZE=\"1\">\r\n<OPTION VALUE=\"x&quot;y\" SELECTED>x&quot;y\r\n<OPTION VALUE=\"z\">z\r\n"
       "</SELECT>\r\n"},
      {"multiple selection", [](THTMLContext& c) { c.AddListBox({}, "M", 0, "", false, -1, true, false); },
       "<SELECT NAME=\"M\" SIZE=\"0\" MULTIPLE>\r\n</SELECT>\r\n"},
      {"a field value is escaped",
       [](THTMLContext& c) { c.AddEdit({0, 0, 360, 40}, "F:1", 0, "a\"<b", 20, true, false); },
       "<INPUT TYPE=TEXT NAME=\"F:1\" SIZE=20 MAXLENGTH=20 VALUE=\"a&quot;&lt;b\">"},
      {"password", [](THTMLContext& c) { c.AddEdit({0, 0, 180, 40}, "P", 0, "x", 8, false, true); },
       "<INPUT TYPE=PASSWORD NAME=\"P\" SIZE=10 MAXLENGTH=8 VALUE=\"x\">"},
      {"hidden", [](THTMLContext& c) { c.AddEdit({0, 0, 180, 40}, "H", 0, "x", 8, false, false); },
       "<INPUT TYPE=HIDDEN NAME=\"H\" SIZE=10 MAXLENGTH=8 VALUE=\"x\">"},
      {"check box, label before", [](THTMLContext& c) { c.AddCheckBox({}, "C", 0, "Ja", 0, true); },
       "Ja <INPUT TYPE=CHECKBOX NAME=\"C\" CHECKED>"},
      {"check box, label after", [](THTMLContext& c) { c.AddCheckBox({}, "C", 0, "Ja", 1, false); },
       "<INPUT TYPE=CHECKBOX NAME=\"C\"> Ja"},
      {"radio group", [](THTMLContext& c) { c.AddRadioGroup({}, "R x", 0, "eins,zwei", 1); },
       "<INPUT TYPE=RADIO NAME=\"R x\" VALUE=1>eins\r\n<INPUT TYPE=RADIO NAME=\"R x\" VALUE=2 CHECKED>zwei\r\n"},
      {"text area keeps its line ends",
       [](THTMLContext& c) { c.AddTextArea({0, 0, 360, 84}, "T", 0, Text("a<\r\nb")); },
       "<TEXTAREA NAME=\"T\" COLS=20 ROWS=2>a&lt;\r\nb</TEXTAREA>\r\n"},
      {"image button", [](THTMLContext& c) { c.AddSubmitButton({}, 0, "go.gif", true, "x"); },
       "<INPUT TYPE=IMAGE SRC=\"go.gif\">"},
      {"reset", [](THTMLContext& c) { c.AddResetButton({}, 0, "Neu"); }, "<INPUT TYPE=RESET VALUE=\"Neu\">"},
      {"raw command", [](THTMLContext& c) { c.AddCommand({}, "HR"); }, "<HR>\r\n"},
      {"Windows-1252 characters that ISO 8859-1 lacks go as references",
       [](THTMLContext& c) {
         // Bytes that ISO 8859-1 lacks are written as numeric references, while the last byte,
         // which it has, passes through unchanged.
         c.DrawFormattedText({}, 0, -1, 0, 0, Text("5 \x80 \x84" "a\x93 \x96 \xE9"), nullptr);
         // The same reference form is used inside an attribute value.
         c.AddEdit({0, 0, 180, 40}, "P", 0, "\x80", 8, true, false);
       },
       "5 &#8364; &#8222;a&#8220; &#8211; \xE9<INPUT TYPE=TEXT NAME=\"P\" SIZE=10 MAXLENGTH=8 VALUE=\"&#8364;\">"},
      {"an empty text", [](THTMLContext& c) { c.DrawFormattedText({}, 0, -1, 0, 0, Text(""), nullptr); }, "&nbsp;"},
      {"a linked picture",
       [](THTMLContext& c) {
         // The anchor is joined to the address with '#', giving a.htm#top; EndLink writes the
         // closing </A>.
         c.SetLink("a.htm", "top");
         // ALT gets the file name without its folder, LOGO.GIF here.
         c.AddImage(0, 0, 10, 10, false, "PICS/LOGO.GIF", "");
         c.EndLink();
       },
       "<A HREF=\"a.htm#top\"><IMG ALIGN=TOP SRC=\"PICS/LOGO.GIF\" ALT=\"LOGO.GIF\"></A>"},
  };
  // Every case uses the same document path inside this temporary folder but a fresh stream, so
  // Written sees only that case's output.
  const platform::testing::TempFolder folder("htmlctx");
  for (const auto& c : cases) {
    kxobject::TMemStream stream(0, 256);
    THTMLContext context("doc", &stream, folder.Path("doc.htm").c_str(), 1);
    c.add(context);
    EXPECT_EQ(markuptest::Written(stream), c.written) << c.what;
  }
}

// Heights map to relative sizes: -40 to +0, -64 to +2, -28 to -2 and -254 to +4. Face lists gain
// fallbacks matched regardless of case, so "times new roman" still gets Times, while Symbol gets
// none.
TEST(HtmlContext, FontSizesAndFaces) {
  struct Case {
    const char* face;
    int height;
    const char* font;
  } cases[] = {
      {"Arial", -40, "<FONT FACE=\"Arial,Helvetica,Helv\" SIZE=+0 COLOR=\"#102030\">"},
      {"times new roman", -254, "<FONT FACE=\"times new roman,Times\" SIZE=+4 COLOR=\"#102030\">"},
      {"Courier New", -28, "<FONT FACE=\"Courier New,Courier\" SIZE=-2 COLOR=\"#102030\">"},
      {"Symbol", -64, "<FONT FACE=\"Symbol\" SIZE=+2 COLOR=\"#102030\">"},  // 18 points
  };
  for (const auto& c : cases) {
    kxobject::TMemStream stream(0, 256);
    THTMLContext context("doc", &stream, "", 0);
    // The color's low byte is taken as red, so 0x302010 is written as #102030.
    context.BeginFont(c.face, c.height, 0x302010);
    EXPECT_EQ(markuptest::Written(stream), c.font) << c.height;
  }
}

TEST(HtmlContext, FormatsOpenAndCloseHeadingsListsAndFonts) {
  kxobject::TMemStream stream(0, 256);
  THTMLContext context("doc", &stream, "", 0);
  // Weight 700 wraps the font in <B>; the italic flag on the list format wraps it in <I>.
  context.AddFormat(MakeFormat(kFormatHeading1 + 1, "Arial", -64, 700));
  context.AddFormat(MakeFormat(kFormatList1 + 1, "Arial", -40, 400, true));
  context.AddFormat(MakeFormat(kFormatBodyText, "Arial", -40));
  // The order matters: format 0 opens and closes H2; format 1, the second list level, opens two
  // nested ULs; selecting it again only adds another LI; format 2 closes both lists before its
  // font; the trailing 99 and -1 add nothing beyond closing that font.
  for (int format : {0, 1, 1, 2, 99, -1}) context.SelectFormat(format);
  EXPECT_EQ(markuptest::Written(stream),
            "<H2><FONT FACE=\"Arial,Helvetica,Helv\" SIZE=+2 COLOR=\"#000000\"><B></B></FONT></H2>\r\n"
            "\r\n<UL>\r\n<UL>\r\n<LI><FONT FACE=\"Arial,Helvetica,Helv\" SIZE=+0 COLOR=\"#000000\"><I>"
            "</I></FONT>\r\n<LI><FONT FACE=\"Arial,Helvetica,Helv\" SIZE=+0 COLOR=\"#000000\"><I>"
            "</I></FONT>\r\n</UL>\r\n</UL><FONT FACE=\"Arial,Helvetica,Helv\" SIZE=+0 COLOR=\"#000000\">"
            "</FONT>");
  // Deselecting leaves no list open and no format selected.
  EXPECT_EQ(context.ListDepth, 0);
  EXPECT_EQ(context.SelectedFormat, -1);
}

// The URL is ScriptAddress, then obj and cmd, then the parameters, then sid only for a nonzero
// session. Separators are written as &amp; because the URL goes into an attribute, and name and
// command are percent-encoded, so a space becomes %20, '&' becomes %26 and a high byte becomes
// uppercase hex.
TEST(HtmlContext, CommandLinks) {
  struct Case {
    const char* name;
    int session;
    const char* command;
    const char* parameters;
    const char* url;
  } cases[] = {
      {"Kunden", 0, "show", "", "/s.cgi?obj=Kunden&amp;cmd=show"},
      {"Kunden", 7, "show", "rid=3", "/s.cgi?obj=Kunden&amp;cmd=show&amp;rid=3&amp;sid=7"},
      {"K\xFC nde", 0, "a&b", "", "/s.cgi?obj=K%FC%20nde&amp;cmd=a%26b"},
  };
  for (const auto& c : cases) {
    THTMLContext context(c.name, nullptr, "", 0);
    context.ScriptAddress.Assign("/s.cgi", -1);
    context.SessionId = c.session;
    EXPECT_EQ(context.BuildCommandUrl(c.command, c.parameters), c.url);
  }
}

// Body text and no format (-1) give the same metrics, 42, 28 and 18; the heading format gives 84,
// 56 and 37.
TEST(HtmlContext, TextMetricsFollowTheTextFormat) {
  THTMLContext context("doc", nullptr, "", 0);
  context.AddFormat(MakeFormat(kFormatHeading1, "Arial", -40));
  context.AddFormat(MakeFormat(kFormatBodyText, "Arial", -40));
  struct Case {
    int format;
    int height, max, average;
  } cases[] = {{-1, 42, 28, 18}, {1, 42, 28, 18}, {0, 84, 56, 37}};
  for (const auto& c : cases) {
    context.UseFormat(c.format);
    // Zeroed first so that a field GetTextMetrics leaves unset cannot pass by chance.
    win::TEXTMETRIC tm{};
    ASSERT_TRUE(context.GetTextMetrics(tm));
    EXPECT_EQ(tm.tmHeight, c.height);
    EXPECT_EQ(tm.tmMaxCharWidth, c.max);
    EXPECT_EQ(tm.tmAveCharWidth, c.average);
  }
}

// --- the grid ---

TEST(GridLayout, EdgesSpansAndTheFirstBoxWins) {
  // X and Y hold the sorted distinct edges with the origin included, so one box from 40 to 240
  // gives 0, 40, 240; a box left of the origin adds -10 before it.
  struct Case {
    const char* what;
    std::vector<TRect> boxes;
    TPoint origin;
    std::vector<int> x, y;
    std::vector<std::vector<TGridCell>> rows;
  } cases[] = {
      {"one box", {{40, 40, 240, 140}}, {0, 0}, {0, 40, 240}, {0, 40, 140},
       {{{2, -1, 0, 0, 0}}, {{1, -1, 0, 0, 0}, {0, 0, 1, 1, 1}}}},
      {"a box over two rows of another", {{100, 0, 200, 200}, {0, 0, 100, 100}}, {0, 0}, {0, 100, 200}, {0, 100, 200},
       {{{0, 1, 1, 1, 0}, {0, 0, 1, 2, 1}}, {{1, -1, 0, 0, 0}}}},
      {"overlapping: the later box is never written", {{0, 0, 200, 200}, {100, 100, 300, 300}}, {0, 0},
       {0, 100, 200, 300}, {0, 100, 200, 300},
       {{{0, 0, 2, 2, 0}, {1, -1, 0, 0, 0}}, {}, {{1, -1, 0, 0, 0}}}},
      {"side by side share rows and edges", {{0, 0, 50, 10}, {50, 0, 90, 10}, {0, 10, 90, 20}}, {0, 0}, {0, 50, 90},
       {0, 10, 20}, {{{0, 0, 1, 1, 0}, {0, 1, 1, 1, 1}}, {{0, 2, 2, 1, 0}}}},
      {"a box before the origin", {{-10, -10, 10, 10}}, {0, 0}, {-10, 0, 10}, {-10, 0, 10},
       {{{0, 0, 2, 2, 0}}, {}}},
  };
  for (const auto& c : cases) {
    // The boxes are passed in drawing order; where boxes overlap, the earlier one keeps the cells.
    const TGrid grid = LayoutGrid(c.boxes, c.origin);
    EXPECT_EQ(grid.X, c.x) << c.what;
    EXPECT_EQ(grid.Y, c.y) << c.what;
    EXPECT_EQ(grid.Rows, c.rows) << c.what;
  }
}

// Units map to pixels at 2.5 to 1: the box from 100 to 600 by 100 to 350 gives columns of 40 and
// 200 and a row of 100. A first spacer row and a 2-pixel spacer column fix every width and height
// with SPACER.GIF under ImageBase.
TEST(GridLayout, OneBoxPageIsWrittenAsATable) {
  kxobject::TMemStream stream(0, 1024);
  THTMLContext context("doc", &stream, "", 0);
  context.AddFormat(MakeFormat(kFormatStandard, "Arial", -40));
  context.ImageBase.Assign("/img/", -1);
  context.BeginLayout({0, 0});
  // An empty anchor gives a plain HREF with no '#'.
  context.SetLink("next.htm", "");
  int next = 0;
  context.DrawFormattedText({100, 100, 600, 350}, 350, 0, kAlignCenter, 0x00FF00, Text("Hallo"), &next);
  EXPECT_EQ(next, -1);
  // Elements are only collected while a layout is open; EndLayout writes the whole table at once.
  EXPECT_EQ(markuptest::Written(stream), "");  // nothing before EndLayout
  context.EndLayout();
  EXPECT_EQ(markuptest::Written(stream),
            "<TABLE WIDTH=1 HEIGHT=1 BORDER=0 CELLPADDING=0 CELLSPACING=0>\r\n"
            "  <TR>\r\n"
            "    <TD WIDTH=2 HEIGHT=2><IMG WIDTH=2 HEIGHT=2 BORDER=0 SRC=\"/img/SPACER.GIF\"></TD>\r\n"
            "    <TD WIDTH=40><IMG WIDTH=40 HEIGHT=2 BORDER=0 SRC=\"/img/SPACER.GIF\"></TD>\r\n"
            "    <TD WIDTH=200><IMG WIDTH=200 HEIGHT=2 BORDER=0 SRC=\"/img/SPACER.GIF\"></TD>\r\n"
            "  </TR>\r\n"
            "  <TR>\r\n"
            "    <TD WIDTH=2 HEIGHT=40><IMG WIDTH=2 HEIGHT=40 BORDER=0 SRC=\"/img/SPACER.GIF\"></TD>\r\n"
            "    <TD COLSPAN=2></TD>\r\n"
            "  </TR>\r\n"
            "  <TR>\r\n"
            "    <TD WIDTH=2 HEIGHT=100><IMG WIDTH=2 HEIGHT=100 BORDER=0 SRC=\"/img/SPACER.GIF\"></TD>\r\n"
            "    <TD COLSPAN=1></TD>\r\n"
            "    <TD WIDTH=200 HEIGHT=100 COLSPAN=1 ROWSPAN=1 ALIGN=CENTER VALIGN=TOP BGCOLOR=\"#00FF00\">\r\n"
            "    <A HREF=\"next.htm\"><FONT FACE=\"Arial,Helvetica,Helv\" SIZE=+0 COLOR=\"#000000\">Hallo</FONT>"
            "</A>\r\n"
            "    </TD>\r\n"
            "  </TR>\r\n"
            "</TABLE>\r\n");
  // The pending link went to the next element drawn and is cleared after it.
  EXPECT_FALSE(context.LinkPending);
}

TEST(GridLayout, CellsHoldEveryElementKind) {
  kxobject::TMemStream stream(0, 1024);
  THTMLContext context("doc", &stream, "", 0);
  context.BeginLayout({0, 0});
  // With the flag set, the picture is written with WIDTH, HEIGHT and BORDER instead of ALIGN=TOP;
  // 250 units give 100 pixels.
  context.AddImage(0, 0, 250, 250, true, "A B.GIF", "");
  // 250 units over the 18-unit character width give SIZE 13, the fraction dropped.
  context.AddEdit({250, 0, 500, 250}, "E", 0, "v", 5, false, false);
  context.EndLayout();
  const std::string page = markuptest::Written(stream);
  EXPECT_NE(page.find("<IMG SRC=\"A B.GIF\" WIDTH=100 HEIGHT=100 BORDER=0>\r\n"), std::string::npos) << page;
  EXPECT_NE(page.find("<INPUT TYPE=HIDDEN NAME=\"E\" SIZE=13 MAXLENGTH=5 VALUE=\"v\">"), std::string::npos) << page;
}

TEST(GridLayout, NoElementNoTable) {
  kxobject::TMemStream stream(0, 256);
  THTMLContext context("doc", &stream, "", 0);
  context.BeginLayout({100, 100});
  context.EndLayout();
  // EndLayout sets Layout back to null, so a second call finds no layout and writes nothing.
  context.EndLayout();  // a second end has nothing to write
  EXPECT_EQ(markuptest::Written(stream), "");
  EXPECT_EQ(context.Layout, nullptr);
}

}  // namespace

namespace {

// Every picture a page shows lies beside it under the name its IMG tag
// gives, as a browser on a file system that tells cases apart looks for
// it: pictures the page writes (from data or a graphic), a picture file
// beside the document and one in a folder below it, in lower case.
TEST(HtmlPictures, EveryPictureLiesWhereItsTagPoints) {
  const platform::testing::TempFolder folder("htmlpics");
  const std::filesystem::path& dir = folder.path();
  std::filesystem::create_directories(dir / "bilder");
  for (const char* name : {"foto.jpg", "bilder/logo.gif"}) std::ofstream(dir / name) << "picture";
  kxobject::TMemStream page(0, 1024);
  {
    // The braces end the context's life before the page is read and checked.
    THTMLContext context("Liste", &page, (dir / "liste1.htm").c_str(), 1);
    context.BeginDocument();
    kxobject::TMemStream data(0, 64);
    data.WriteHuge("jpeg", 4);
    data.Seek(0);
    // A picture handed over as stream bytes must still lie beside the page under the name its tag
    // gives.
    context.DrawPictureData({0, 0, 100, 100}, false, 6, data, "");
    context.DrawPictureFile({0, 100, 100, 200}, false, (dir / "foto.jpg").c_str(), "");
    context.DrawPictureFile({0, 200, 100, 300}, false, (dir / "bilder/logo.gif").c_str(), "");
    context.EndDocument();
  }
  const std::string written = markuptest::Written(page);
  std::vector<std::string> sources;
  // Collects each SRC value; 20 is the length of the searched prefix, so at lands on the value's
  // first character.
  for (size_t at = 0; (at = written.find("<IMG ALIGN=TOP SRC=\"", at)) != std::string::npos;) {
    at += 20;
    sources.push_back(written.substr(at, written.find('"', at) - at));
  }
  EXPECT_EQ(sources.size(), 3u) << written;
  for (const std::string& source : sources) EXPECT_TRUE(std::filesystem::exists(dir / source)) << source;
  // Picture files keep their path relative to the document, subfolder included, in the lower case
  // they were given.
  EXPECT_EQ(std::vector<std::string>(sources.begin() + 1, sources.end()),
            (std::vector<std::string>{"foto.jpg", "bilder/logo.gif"}));
  std::filesystem::remove_all(dir);
}

}  // namespace
