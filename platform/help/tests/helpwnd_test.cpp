// The help window on files of our own writer, worked with clicks and keys on
// the headless screen: the commands, jumps, pop-ups, history, the keyword
// search, scrolling a long topic, printing every page of it, one window per
// file, secondary windows of a file, missing and damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/help/helpwnd.h"
#include "platform/help/hlpwriter.h"
#include "platform/help/tests/helpprint.h"
#include "platform/help/tests/hlpsample.h"
#include "platform/fonts/font.h"
#include "platform/print/job.h"
#include "platform/win/accel.h"
#include "platform/win/scrollinfo.h"
#include "platform/testing/ui.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/win/window.h"

namespace {

const std::string kGoldens = ZET_HELP_TESTS_DIR;
constexpr int kView = 110, kBack = 102, kPrint = 103;

class HelpWindowTest : public help::fixture::HelpPrintTest {
 protected:
  void SetUp() override {
    HelpPrintTest::SetUp();
    file_ = TempDir() + "/TEST.HLP";
    Write(file_, help::writer::WriteHelpFile(help::fixture::SampleTopics(), {}));
  }
  void TearDown() override {
    help::CloseAll();
    HelpPrintTest::TearDown();
  }
  static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  bool Ask(uint32_t command, uintptr_t data = 0, std::string macro = {}, std::string file = {}) {
    dialogs::HelpRequest request{win::HWND(), file.empty() ? file_ : file, command, data, std::move(macro)};
    help::Answer(request);
    Settle();
    return request.answer;
  }
  // A step: once the dialog with the caption shows, act on it.
  void User(const std::string& caption, std::function<void(win::HWND)> act) {
    When([caption] { return bool(ShownDialog(caption)); }, [caption, act] { act(ShownDialog(caption)); }, caption);
  }
  std::string Shown() const { return help::ShownTopic(file_); }
  win::HWND View() const { return win::GetDlgItem(help::WindowOf(file_), kView); }
  // A click on the middle of a text the topic shows.
  void ClickText(std::string_view text) {
    const win::RECT r = help::TextRect(file_, text);
    ASSERT_LT(r.left, r.right) << text;
    Click(View(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // "Drucken" of a help window to a test printer: the text of its one page
  // ("" and a failure when the job is not one page).
  std::string PrintedText(win::HWND window) {
    std::vector<platform::print::PageText> texts;
    EXPECT_TRUE(PrintOnePage(window, texts));
    std::string text;
    for (const auto& t : texts) text += t.text;
    return text;
  }
  // A click on the close box of a window's caption.
  void ClickCloseBox(win::HWND window) {
    const win::RECT box = win::CloseBoxRect(window);
    win::RECT frame;
    win::GetWindowRect(window, &frame);
    win::POINT origin{0, 0};
    win::ClientToScreen(window, &origin);
    Click(window, frame.left - origin.x + (box.left + box.right) / 2, frame.top - origin.y + (box.top + box.bottom) / 2);
  }
  std::string file_;
};

// A call of the help (a command with its data, a macro for the macro
// command) and the topic it shows.
struct HelpCall {
  uint32_t command;
  uintptr_t data;
  const char* macro;
  const char* topic;
};

TEST_F(HelpWindowTest, CommandsShowTheirTopicsInOneWindowPerFile) {
  const HelpCall cases[] = {
      {help::kHelpContents, 0, "", "Inhalt"},
      {help::kHelpContext, 10005, "", "Fenster"},
      {help::kHelpContext, 4711, "", "Inhalt"},  // an unknown number: the contents
      {help::kHelpCommand, 0, "JC(\"\", 10005)", "Fenster"},
      {help::kHelpCommand, 0, "JI(\"\", \"SUCHEN\")", "Suchen"},
      {help::kHelpCommand, 0, "Contents()", "Inhalt"},
      {help::kHelpKey, 0, "suchen", "Suchen"},
      {help::kHelpCommand, 0, "JumpId(`', `IDH_10005'); Back()", "Suchen"},
  };
  win::HWND first{};
  for (const HelpCall& c : cases) {
    SCOPED_TRACE(c.macro);
    EXPECT_TRUE(Ask(c.command, c.data, c.macro));
    EXPECT_EQ(Shown(), c.topic);
    if (!first) first = help::WindowOf(file_);
    EXPECT_EQ(help::WindowOf(file_), first) << "the window is reused";
  }
  EXPECT_EQ(win::GetWindowText(first), "Testhilfe - Suchen");
  EXPECT_TRUE(Ask(help::kHelpQuit));
  EXPECT_FALSE(win::IsWindow(first));
  EXPECT_EQ(help::WindowOf(file_), win::HWND());
}

TEST_F(HelpWindowTest, JumpPopupAndBackWorkByClicks) {
  ASSERT_TRUE(Ask(help::kHelpContents));
  EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(help::WindowOf(file_), kBack)));
  ClickText("Fenster");  // the pop-up
  const win::HWND popup = help::PopupOf(file_);
  ASSERT_TRUE(popup);
  EXPECT_EQ(Shown(), "Inhalt") << "a pop-up leaves the topic";
  Click(popup, 5, 5);
  EXPECT_FALSE(win::IsWindow(popup));
  ClickText("Suchen");  // the jump
  EXPECT_EQ(Shown(), "Suchen");
  ClickText("Inhalt");
  EXPECT_EQ(Shown(), "Inhalt");
  ClickItem(help::WindowOf(file_), kBack);
  EXPECT_EQ(Shown(), "Suchen");
  Key(win::VK_BACK);  // the topic has the keyboard
  EXPECT_EQ(Shown(), "Inhalt");
  EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(help::WindowOf(file_), kBack)));
}

// The first topic a window shows has nothing before it: "Zurück" stays
// off and the Backspace leaves the topic.
TEST_F(HelpWindowTest, BackAtTheFirstTopicShownDoesNothing) {
  const HelpCall cases[] = {
      {help::kHelpContext, 10005, "", "Fenster"},
      {help::kHelpContents, 0, "", "Inhalt"},
  };
  for (const HelpCall& c : cases) {
    SCOPED_TRACE(c.topic);
    ASSERT_TRUE(Ask(c.command, c.data, c.macro));
    EXPECT_EQ(Shown(), c.topic);
    EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(help::WindowOf(file_), kBack)));
    Key(win::VK_BACK);
    EXPECT_EQ(Shown(), c.topic);
    help::CloseAll();
  }
}

TEST_F(HelpWindowTest, KeywordsWithSeveralTopicsOfferThemAndUnknownOnesOpenTheSearch) {
  // "Datensatz" leads to two topics: the user picks the second.
  User("Themen gefunden", [this](win::HWND d) {
    win::SendDlgItemMessage(d, 201, win::LB_SETCURSEL, 1, 0);
    ClickItem(d, win::IDOK);
  });
  EXPECT_TRUE(Ask(help::kHelpKey, 0, "Datensatz"));
  EXPECT_EQ(Shown(), "Fenster");
  // "Such" is no keyword: "Suchen" opens at the nearest word; typing moves on.
  std::string selected;
  User("Suchen", [this, &selected](win::HWND d) {
    selected = win::GetDlgItemText(d, 200);
    TypeInto(d, 200, "Inh");
    ClickItem(d, win::IDOK);
  });
  EXPECT_TRUE(Ask(help::kHelpKey, 0, "Such"));
  EXPECT_EQ(selected, "Such");
  EXPECT_EQ(Shown(), "Inhalt");
}

// F1 anywhere in the window, in its keyword search too, shows the help on
// the help that the question named (here "Fenster"); a file asked without
// one shows its contents.
TEST_F(HelpWindowTest, F1InTheWindowAndItsSearchShowsTheHelpOnTheHelp) {
  const auto ask = [this](uint32_t helpOnHelp) {
    dialogs::HelpRequest request{win::HWND(), file_, help::kHelpCommand, 0, "JI(\"\", \"SUCHEN\")"};
    request.helpOnHelp = helpOnHelp;
    help::Answer(request);
    Settle();
    ASSERT_EQ(Shown(), "Suchen");
  };
  struct Case {
    const char* where;
    uint32_t helpOnHelp;
    std::function<void()> press;
    const char* topic;
  };
  const Case cases[] = {
      {"the topic", 10005, [this] { Key(win::VK_F1); }, "Fenster"},
      {"a button", 10005,
       [this] {
         win::SetFocus(win::GetDlgItem(help::WindowOf(file_), kPrint));
         Key(win::VK_F1);
       },
       "Fenster"},
      {"the keyword search", 10005,
       [this] {
         bool shown = false;
         User("Suchen", [&](win::HWND d) {
           DialogKey(d, win::VK_F1);
           EXPECT_EQ(Shown(), "Fenster") << "behind the open search";
           shown = true;
           DialogKey(d, win::VK_ESCAPE);
         });
         win::SendMessage(help::WindowOf(file_), win::WM_COMMAND, 101, 0);
         EXPECT_TRUE(shown);
       },
       "Fenster"},
      {"a file asked without it", 0, [this] { Key(win::VK_F1); }, "Inhalt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    ASSERT_NO_FATAL_FAILURE(ask(c.helpOnHelp));
    c.press();
    EXPECT_EQ(Shown(), c.topic);
    help::CloseAll();
  }
}

// An example (a paragraph led by a tab) longer than the window wraps to
// the place its tab reaches, not to the margin: every line of it starts
// there.
TEST_F(HelpWindowTest, AWrappedExampleKeepsItsIndentOnEveryLine) {
  using R = help::writer::WriteRun;
  auto topics = help::fixture::SampleTopics();
  std::string words;
  for (int i = 10; i < 90; ++i) words += "w" + std::to_string(i) + " ";
  topics[2].paragraphs.push_back({R::Mark(R::kTab), R::Text(words, 3)});
  Write(file_, help::writer::WriteHelpFile(topics, {}));
  ASSERT_TRUE(Ask(help::kHelpContext, 10005));
  std::map<int, int> lineLeft;  // top: the leftmost word's left
  for (int i = 10; i < 90; ++i) {
    const win::RECT r = help::TextRect(file_, "w" + std::to_string(i));
    ASSERT_LT(r.left, r.right) << i;
    auto [at, fresh] = lineLeft.emplace(r.top, r.left);
    if (!fresh) at->second = std::min(at->second, int(r.left));
  }
  ASSERT_GE(lineLeft.size(), 3u) << "the example wraps";
  const int first = lineLeft.begin()->second;
  EXPECT_GT(first, 20) << "behind the tab";
  for (const auto& [top, left] : lineLeft) EXPECT_EQ(left, first) << "the line at " << top;
}

// A line of an example that goes on in the next ends in the wrap mark at
// the right margin, whose room no word of the example takes; a plain
// paragraph that wraps (before it here) has no mark.
TEST_F(HelpWindowTest, AWrappedExampleMarksTheLinesThatGoOn) {
  using R = help::writer::WriteRun;
  auto topics = help::fixture::SampleTopics();
  std::string plain, words;
  for (int i = 10; i < 90; ++i) plain += "p" + std::to_string(i) + " ", words += "w" + std::to_string(i) + " ";
  topics[2].paragraphs.push_back({R::Text(plain, 3)});
  topics[2].paragraphs.push_back({R::Mark(R::kTab), R::Text(words, 3)});
  Write(file_, help::writer::WriteHelpFile(topics, {}));
  ASSERT_TRUE(Ask(help::kHelpContext, 10005));
  ASSERT_GT(help::TextRect(file_, "p89").top, help::TextRect(file_, "p10").top) << "the plain paragraph wraps";
  const win::RECT mark = help::TextRect(file_, "\xBB");
  ASSERT_LT(mark.left, mark.right) << "no wrap mark";
  const win::RECT first = help::TextRect(file_, "w10"), last = help::TextRect(file_, "w89");
  ASSERT_GT(last.top, first.top) << "the example wraps";
  EXPECT_EQ(mark.top, first.top) << "the first mark ends the example's first line";
  for (int i = 10; i < 90; ++i) EXPECT_LE(help::TextRect(file_, "w" + std::to_string(i)).right, mark.left) << i;
  win::RECT view{};
  win::GetClientRect(View(), &view);
  EXPECT_LE(mark.right, view.right);
}

// "Suchen" shows the keyword reached at the top of its list, not at its
// bottom edge.
TEST_F(HelpWindowTest, TheSearchShowsTheKeywordReachedAtTheTopOfItsList) {
  auto topics = help::fixture::SampleTopics();
  for (int i = 10; i < 70; ++i) topics[2].keywords.push_back("K" + std::to_string(i));
  Write(file_, help::writer::WriteHelpFile(topics, {}));
  win::LRESULT top = -1, selected = -2;
  std::string word;
  User("Suchen", [&](win::HWND d) {
    selected = win::SendDlgItemMessage(d, 201, win::LB_GETCURSEL);
    top = win::SendDlgItemMessage(d, 201, win::LB_GETTOPINDEX);
    word = win::GetDlgItemText(d, 200);
    DialogKey(d, win::VK_ESCAPE);
  });
  EXPECT_TRUE(Ask(help::kHelpKey, 0, "K3"));
  EXPECT_EQ(word, "K3");
  EXPECT_GT(selected, 10);
  EXPECT_EQ(top, selected);
}

TEST_F(HelpWindowTest, PrintingPrintsTheTopicsText) {
  ASSERT_TRUE(Ask(help::kHelpContext, 10005));
  EXPECT_EQ(PrintedText(help::WindowOf(file_)), "Ein Fenster der Tabelle zeigt den Datensatz.");
}

// A topic of many numbered paragraphs, each longer than a line.
std::vector<help::writer::WriteTopic> LongTopic(int paragraphs) {
  help::writer::WriteTopic t;
  t.context = "LANG";
  t.title = "Lang";
  for (int i = 1; i <= paragraphs; ++i) {
    char head[32];
    std::snprintf(head, sizeof head, "Absatz%03d ", i);
    std::string text = head;
    for (int w = 1; w <= 24; ++w) text += "Wort" + std::to_string(w) + (w < 24 ? " " : "");
    t.paragraphs.push_back({help::writer::WriteRun::Text(text, 0)});
  }
  return {t};
}

// A topic far longer than the window: the scroll bar's range is the
// topic's height, the keys move the text a line, a page, to the start and
// to the end, and no key scrolls past the end: the last paragraph then
// stands inside the view. A click on the bar's lower arrow scrolls a line.
TEST_F(HelpWindowTest, ALongTopicIsReadWholeByTheScrollBarAndTheKeys) {
  file_ = TempDir() + "/LANG.HLP";
  Write(file_, help::writer::WriteHelpFile(LongTopic(60), {}));
  ASSERT_TRUE(Ask(help::kHelpContents));
  const win::HWND view = View();
  win::RECT client;
  win::GetClientRect(view, &client);
  win::SCROLLINFO si;
  si.fMask = win::SIF_ALL;
  ASSERT_TRUE(win::GetScrollInfo(view, win::SB_VERT, &si));
  ASSERT_GT(si.nMax + 1, int(si.nPage)) << "something to scroll";
  EXPECT_EQ(int(si.nPage), client.bottom);
  const auto top = [this] { return help::TextRect(file_, "Absatz001").top; };
  const int start = top();
  const auto position = [view] { return win::GetScrollPos(view, win::SB_VERT); };

  struct Case {
    win::UINT key;
    bool control;
    std::function<int(int before)> expected;  // the position after the key
  };
  const int most = si.nMax + 1 - int(si.nPage), page = client.bottom - 16;
  const Case cases[] = {
      {win::VK_DOWN, false, [](int p) { return p + 16; }},
      {win::VK_DOWN, false, [](int p) { return p + 16; }},
      {win::VK_UP, false, [](int p) { return p - 16; }},
      {win::VK_NEXT, false, [page](int p) { return p + page; }},
      {win::VK_PRIOR, false, [page](int p) { return std::max(0, p - page); }},
      {win::VK_END, true, [most](int) { return most; }},
      {win::VK_DOWN, false, [most](int) { return most; }},  // bounded at the end
      {win::VK_NEXT, false, [most](int) { return most; }},
      {win::VK_HOME, true, [](int) { return 0; }},
      {win::VK_UP, false, [](int) { return 0; }},  // and at the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "key " << c.key << (c.control ? " with Strg" : ""));
    const int before = position();
    if (c.control) win::InjectKey(win::VK_CONTROL, true);
    Key(c.key);
    if (c.control) {
      win::InjectKey(win::VK_CONTROL, false);
      Settle();
    }
    EXPECT_EQ(position(), c.expected(before));
    EXPECT_EQ(top(), start - position()) << "the text moves with the bar";
  }
  Key(win::VK_END);
  const win::RECT last = help::TextRect(file_, "Absatz060");
  EXPECT_GT(last.top, 0);
  EXPECT_LE(last.bottom, client.bottom) << "the end is in view";

  Key(win::VK_HOME);
  win::RECT frame;
  win::GetWindowRect(view, &frame);
  win::POINT corner{0, 0};
  win::ClientToScreen(view, &corner);
  // The lower arrow: right of the client area, at its bottom.
  Click(view, client.right + (frame.right - corner.x - client.right) / 2, client.bottom - 4);
  EXPECT_EQ(position(), 16);
  EXPECT_EQ(top(), start - 16);
  // The track below the thumb: a page, the view's height less a line.
  ClickScrollBar(view, win::SB_VERT, BarPart::kLowerTrack);
  EXPECT_EQ(position(), 16 + page);

  // A new topic starts at its top; one that fits shows no bar.
  ASSERT_TRUE(Ask(help::kHelpContents));
  EXPECT_EQ(position(), 0);
}

// "Drucken" prints every page of a long topic to the PDF printer: the
// pages hold every paragraph once, in order, and the lines break at the
// page's width, so every word of a paragraph is on the page.
TEST_F(HelpWindowTest, PrintingALongTopicPrintsEveryPageBrokenAtThePagesWidth) {
  if (std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null") != 0)
    GTEST_SKIP() << "poppler-utils are not installed";
  file_ = TempDir() + "/LANG.HLP";
  Write(file_, help::writer::WriteHelpFile(LongTopic(90), {}));
  const std::string pdf = TempDir() + "/lang.pdf";
  Answers().PrintDialog([pdf](dialogs::PrintDialogRequest& r) {
    r.driver = "qmkpdf";
    r.device = "QMK PDF";
    r.output = pdf;
  });
  ASSERT_TRUE(Ask(help::kHelpContents));
  const bool testFont = platform::fonts::TestFontOn();
  platform::fonts::SetTestFont(false);  // real glyphs, which pdftotext reads
  ClickItem(help::WindowOf(file_), kPrint);
  platform::fonts::SetTestFont(testFont);
  const std::string info = zettest::CommandOutput("pdfinfo '" + pdf + "'");
  const size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  EXPECT_GE(std::atoi(info.c_str() + pages + 6), 2) << info;
  const std::string text = zettest::CommandOutput("pdftotext '" + pdf + "' -");
  size_t at = 0;
  for (int i = 1; i <= 90; ++i) {
    char head[32];
    std::snprintf(head, sizeof head, "Absatz%03d", i);
    const size_t found = text.find(head);
    ASSERT_NE(found, std::string::npos) << head << " missing in:\n" << text;
    EXPECT_GT(found + 1, at) << head << " out of order";
    EXPECT_EQ(text.find(head, found + 1), std::string::npos) << head << " twice";
    at = found;
  }
  // Every word of a paragraph, the last ones too, lies on the page.
  size_t words = 0;
  for (size_t p = text.find("Wort24"); p != std::string::npos; p = text.find("Wort24", p + 1)) ++words;
  EXPECT_EQ(words, 90u);
}

// "Drucken" on "QMK PDF", its port answered as the print question's output,
// asks for the PDF file; a cancel there ends the print without a message.
TEST_F(HelpWindowTest, APdfPrintAsksForItsFileAndACancelSaysNothing) {
  ASSERT_TRUE(Ask(help::kHelpContext, 10005));
  Answers().PrintDialog([](dialogs::PrintDialogRequest& r) {
    r.driver = "qmkpdf";
    r.device = "QMK PDF";
    r.output = "PDF:";
  });
  Answers().SaveFile("", true);
  ClickItem(help::WindowOf(file_), kPrint);
  ASSERT_FALSE(Answers().Log().empty());
  EXPECT_EQ(Answers().Log().back(), "save: PDF-Datei speichern unter");
  EXPECT_TRUE(Answers().LastOpenFile().fileName.ends_with(".pdf")) << Answers().LastOpenFile().fileName;
  EXPECT_FALSE(std::filesystem::exists("PDF:"));
  Answers().ExpectAllUsed();
}

// A print that cannot be made says so, as every print of the program does:
// a printer that is not there, a file that cannot be written.
TEST_F(HelpWindowTest, AFailedPrintIsReported) {
  struct Case {
    const char* what;
    const char* driver;
    const char* device;
    std::string output;
  };
  const Case cases[] = {
      {"no such printer", "qmktest", "Niemand", "TEST:"},
      {"a file in no folder", "qmkpdf", "QMK PDF", TempDir() + "/fehlt/ordner/hilfe.pdf"},
  };
  ASSERT_TRUE(Ask(help::kHelpContext, 10005));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answers().PrintDialog([c](dialogs::PrintDialogRequest& r) {
      r.driver = c.driver;
      r.device = c.device;
      r.output = c.output;
    });
    Answers().MessageBox(win::IDOK);
    ClickItem(help::WindowOf(file_), kPrint);
    EXPECT_EQ(Answers().LastMessageBox().text, "Drucken nicht m\xF6glich.");
    EXPECT_EQ(Answers().LastMessageBox().caption, "Drucken");
  }
}

TEST_F(HelpWindowTest, MissingAndDamagedFiles) {
  EXPECT_FALSE(Ask(help::kHelpContents, 0, {}, TempDir() + "/FEHLT.HLP"));
  EXPECT_EQ(help::WindowOf(TempDir() + "/FEHLT.HLP"), win::HWND());
  const std::string damaged = TempDir() + "/KAPUTT.HLP";
  auto bytes = help::writer::WriteHelpFile(help::fixture::SampleTopics(), {});
  bytes.resize(bytes.size() / 2);
  Write(damaged, bytes);
  Answers().MessageBox(win::IDOK);
  EXPECT_TRUE(Ask(help::kHelpContents, 0, {}, damaged)) << "the user has been told";
  EXPECT_EQ(Answers().LastMessageBox().text, "Hilfedatei " + damaged + " ist besch\xE4""digt.");
  EXPECT_EQ(help::WindowOf(damaged), win::HWND());
}

TEST_F(HelpWindowTest, HotspotsInsidePicturesJumpPopUpAndRunMacros) {
  using help::writer::WriteRun;
  auto topics = help::fixture::SampleTopics();
  topics[0].paragraphs.insert(topics[0].paragraphs.begin(), {WriteRun::Shg(0)});
  help::writer::WriteOptions options;
  help::writer::WritePicture picture{8, 2, {}, 1};  // a metafile of 40 x 30
  picture.hotspots = {{WriteRun::kJump, "SUCHEN", 0, 0, 20, 15},
                      {WriteRun::kPopup, "IDH_10005", 20, 0, 20, 15},
                      {WriteRun::kMacro, "JI(`', `IDH_10005')", 0, 15, 20, 15, false}};
  options.pictures = {picture};
  Write(file_, help::writer::WriteHelpFile(topics, options));
  ASSERT_TRUE(Ask(help::kHelpContents));
  const win::RECT box = help::TextRect(file_, "");  // the first piece: the picture
  ASSERT_EQ(box.right - box.left, 40);
  Click(View(), box.left + 30, box.top + 5);  // the pop-up's region
  const win::HWND popup = help::PopupOf(file_);
  ASSERT_TRUE(popup);
  EXPECT_EQ(Shown(), "Inhalt");
  Click(popup, 5, 5);
  Click(View(), box.left + 35, box.top + 25);  // no region: nothing
  EXPECT_EQ(Shown(), "Inhalt");
  EXPECT_FALSE(help::PopupOf(file_));
  Click(View(), box.left + 5, box.top + 5);  // the jump's
  EXPECT_EQ(Shown(), "Suchen");
  Key(win::VK_BACK);
  Click(View(), box.left + 5, box.top + 25);  // the macro's
  EXPECT_EQ(Shown(), "Fenster");
}

TEST_F(HelpWindowTest, JumpsAndPopUpsIntoAnotherFileShowItsTopics) {
  using help::writer::WriteRun;
  // The other file is named in capitals and lies in small letters.
  const std::string other = TempDir() + "/andere.hlp";
  help::writer::WriteTopic back;
  back.context = "IDH_B";
  back.title = "Anderes";
  back.paragraphs = {{WriteRun::Text("Zur Hilfe: "), WriteRun::Jump("Zur\xFC""ck", "INHALT@TEST.HLP")}};
  help::writer::WriteOptions otherOptions;
  otherOptions.title = "Andere Hilfe";
  Write(other, help::writer::WriteHelpFile({back}, otherOptions));
  auto topics = help::fixture::SampleTopics();
  topics[0].paragraphs.push_back({WriteRun::Jump("Woanders", "IDH_B@ANDERE.HLP"), WriteRun::Text(" und "),
                                  WriteRun::Popup("Kurz", "IDH_B@ANDERE.HLP"), WriteRun::Text(" oder "),
                                  WriteRun::Jump("Fort", "IDH_B@FEHLT.HLP")});
  Write(file_, help::writer::WriteHelpFile(topics, {}));
  ASSERT_TRUE(Ask(help::kHelpContents));
  ClickText("Kurz");  // the other file's topic as a pop-up
  const win::HWND popup = help::PopupOf(file_);
  ASSERT_TRUE(popup);
  Click(popup, 5, 5);
  ClickText("Woanders");  // in the other file's own window
  EXPECT_EQ(help::ShownTopic(other), "Anderes");
  EXPECT_EQ(win::GetWindowText(help::WindowOf(other)), "Andere Hilfe - Anderes");
  EXPECT_EQ(Shown(), "Inhalt");
  ASSERT_TRUE(Ask(help::kHelpContext, 10005));
  EXPECT_EQ(Shown(), "Fenster");
  win::SetActiveWindow(help::WindowOf(other));  // the user turns to it
  Settle();
  const win::RECT r = help::TextRect(other, "Zur\xFC");  // and back into this one
  ASSERT_LT(r.left, r.right);
  Click(win::GetDlgItem(help::WindowOf(other), kView), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  EXPECT_EQ(Shown(), "Inhalt");
  Answers().MessageBox(win::IDOK);
  ClickText("Fort");  // a file that is not there
  EXPECT_EQ(Answers().LastMessageBox().text, "Hilfedatei nicht gefunden.");
  EXPECT_EQ(Shown(), "Inhalt");
}

// A file whose contents jump into the secondary window "zweites" (its
// caption, place and size given, its topic area light yellow), once by a
// name the file does not define; it defines "main", the main window's
// name, too; "Suchen" begins with a transparent
// picture (white where the sample is not black).
std::vector<uint8_t> WithSecondaryWindow() {
  using help::writer::WriteRun;
  auto topics = help::fixture::SampleTopics();
  topics[0].paragraphs.push_back({WriteRun::Jump("Nebenan", "SUCHEN>zweites"), WriteRun::Text(" "),
                                  WriteRun::Jump("Dorthin", "IDH_10005>zweites"), WriteRun::Text(" "),
                                  WriteRun::Jump("Unbekannt", "SUCHEN>keines")});
  topics[1].paragraphs.insert(topics[1].paragraphs.begin(), {WriteRun::Shg(0)});
  help::writer::WriteOptions options;
  options.minor = 33;
  options.windows = {{"zweites", "Zweites Fenster", 512, 256, 256, 512}, {"main", "Haupt", 0, 0, 512, 512}};
  options.windows[0].background = 0xCCFFFF;  // 0x00BBGGRR
  options.pictures = {{5, 0, {}, 1, true}};
  return help::writer::WriteHelpFile(topics, options);
}

// A jump into a secondary window opens it with its definition's caption,
// place and size (scaled to the screen) and only "Drucken"; the main window
// keeps its topic. A second jump reuses it; a jump from it to a plain topic
// shows in the main window; a name the file does not define shows in the
// main window; a context call names the window after the file; closing the
// main window, or the program, closes the secondary one.
TEST_F(HelpWindowTest, JumpsIntoASecondaryWindowShowTheirTopicsInAWindowOfItsOwn) {
  Write(file_, WithSecondaryWindow());
  ASSERT_TRUE(Ask(help::kHelpContents));
  const win::HWND main = help::WindowOf(file_);
  ClickText("Nebenan");
  const win::HWND second = help::WindowOf(file_, "zweites");
  ASSERT_TRUE(second);
  EXPECT_NE(second, main);
  EXPECT_EQ(win::GetWindowText(second), "Zweites Fenster");
  EXPECT_EQ(help::ShownTopic(file_, "zweites"), "Suchen");
  EXPECT_EQ(Shown(), "Inhalt") << "the main window keeps its topic";
  const int screenW = win::GetSystemMetrics(win::SM_CXSCREEN), screenH = win::GetSystemMetrics(win::SM_CYSCREEN);
  win::RECT r;
  win::GetWindowRect(second, &r);
  EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}),
            (std::vector<long>{screenW / 2, screenH / 4, screenW / 2 + screenW / 4, screenH / 4 + screenH / 2}));
  EXPECT_FALSE(win::GetDlgItem(second, 100)) << "no \"Inhalt\"";
  EXPECT_TRUE(win::GetDlgItem(second, kPrint));
  const win::HWND secondView = win::GetDlgItem(second, kView);
  win::RECT view, client;
  win::GetWindowRect(secondView, &view);
  win::GetClientRect(second, &client);
  EXPECT_GT(view.right - view.left, client.right / 2) << "the view fills the window";

  ClickText("Dorthin");  // the same window, the new topic
  EXPECT_EQ(help::WindowOf(file_, "zweites"), second);
  EXPECT_EQ(help::ShownTopic(file_, "zweites"), "Fenster");
  EXPECT_EQ(win::GetActiveWindow(), second) << "brought to the front";
  Key(win::VK_BACK);  // it has the keyboard and its own history
  EXPECT_EQ(help::ShownTopic(file_, "zweites"), "Suchen");

  ClickText("Suchen");  // the main window moves on
  EXPECT_EQ(Shown(), "Suchen");
  const win::RECT back = help::TextRect(file_, "Inhalt", "zweites");
  ASSERT_LT(back.left, back.right);
  Click(secondView, (back.left + back.right) / 2, (back.top + back.bottom) / 2);  // a plain jump from it
  EXPECT_EQ(Shown(), "Inhalt");
  EXPECT_EQ(help::ShownTopic(file_, "zweites"), "Suchen");

  ClickText("Unbekannt");  // no such window: the main one
  EXPECT_EQ(Shown(), "Suchen");
  EXPECT_EQ(help::WindowOf(file_, "keines"), win::HWND());
  EXPECT_EQ(help::WindowOf(file_, "main"), win::HWND());

  struct Case {
    uint32_t command;
    uintptr_t data;
    const char* macro;
    std::string file;
    const char* window;
    const char* topic;
  };
  const Case cases[] = {
      {help::kHelpContext, 10005, "", file_ + ">zweites", "zweites", "Fenster"},
      {help::kHelpContents, 0, "", file_ + ">ZWEITES", "zweites", "Inhalt"},
      {help::kHelpCommand, 0, "JI(`>zweites', `SUCHEN')", file_, "zweites", "Suchen"},
      {help::kHelpContext, 10005, "", file_ + ">keines", "", "Fenster"},
      {help::kHelpContents, 0, "", file_ + ">main", "", "Inhalt"},  // the main window's definition
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.macro);
    EXPECT_TRUE(Ask(c.command, c.data, c.macro, c.file));
    EXPECT_EQ(help::ShownTopic(file_, c.window), c.topic);
    EXPECT_EQ(help::WindowOf(file_, "zweites"), second) << "one window of the name";
  }

  // "Drucken" prints its topic as the main window's does.
  ASSERT_TRUE(Ask(help::kHelpContext, 10005, {}, file_ + ">zweites"));
  EXPECT_EQ(PrintedText(second), "Ein Fenster der Tabelle zeigt den Datensatz.");

  win::SendMessage(main, win::WM_CLOSE, 0, 0);  // the user closes the main window
  Settle();
  EXPECT_FALSE(win::IsWindow(main));
  EXPECT_FALSE(win::IsWindow(second));
  ASSERT_TRUE(Ask(help::kHelpContext, 10005, {}, file_ + ">zweites"));  // the program ends with both open
  const win::HWND again = help::WindowOf(file_, "zweites");
  ASSERT_TRUE(again);
  help::CloseAll();
  EXPECT_FALSE(win::IsWindow(again));
}

TEST_F(HelpWindowTest, PictureOfTheWindow) {
  ASSERT_TRUE(Ask(help::kHelpContents));
  EXPECT_TRUE(MatchesWindowGolden(help::WindowOf(file_), kGoldens, "help_window"));
  ClickText("Fenster");
  EXPECT_TRUE(MatchesWindowGolden(help::PopupOf(file_), kGoldens, "help_popup"));
}

// Where secondary windows open: the definition's place and size in 1024ths
// of the screen, the whole screen for one to be maximized, inside the
// screen when the definition reaches past it, as made where it gives
// nothing.
TEST_F(HelpWindowTest, SecondaryWindowsOpenWhereTheirDefinitionsSayInsideTheScreen) {
  help::writer::WriteOptions options;
  options.windows = {{"halb", "Halb", 0, 512, 512, 512}, {"gross", "Gross", 100, 100, 100, 100},
                     {"rand", "Rand", 1000, 900, 512, 256}, {"frei", ""}};
  options.windows[1].maximize = true;
  Write(file_, help::writer::WriteHelpFile(help::fixture::SampleTopics(), options));
  const int w = win::GetSystemMetrics(win::SM_CXSCREEN), h = win::GetSystemMetrics(win::SM_CYSCREEN);
  struct Case {
    const char* window;
    std::vector<long> rect;  // left, top, right, bottom; empty: inside the screen
    const char* caption;
  };
  const Case cases[] = {
      {"halb", {0, h / 2, w / 2, h}, "Halb"},
      {"gross", {0, 0, w, h}, "Gross"},
      {"rand", {w - w / 2, h - h / 4, w, h}, "Rand"},
      {"frei", {}, "Testhilfe"},  // the file's title
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    ASSERT_TRUE(Ask(help::kHelpCommand, 0, std::string("JI(`>") + c.window + "', `SUCHEN')"));
    const win::HWND second = help::WindowOf(file_, c.window);
    ASSERT_TRUE(second);
    EXPECT_EQ(win::GetWindowText(second), c.caption);
    win::RECT r;
    win::GetWindowRect(second, &r);
    if (!c.rect.empty()) {
      EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}), c.rect);
    }
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right && r.top < r.bottom);
    EXPECT_EQ(help::ShownTopic(file_, c.window), "Suchen");
  }
  EXPECT_EQ(Shown(), "Inhalt") << "the main window keeps its contents";
}

// The secondary window in its topic area's colour, which the transparent
// picture's white takes; its black stays.
TEST_F(HelpWindowTest, PictureOfASecondaryWindowWithATransparentPicture) {
  Write(file_, WithSecondaryWindow());
  ASSERT_TRUE(Ask(help::kHelpCommand, 0, "JI(`>zweites', `SUCHEN')"));
  const win::HWND second = help::WindowOf(file_, "zweites");
  ASSERT_TRUE(second);
  const win::RECT box = help::TextRect(file_, "", "zweites");  // the picture
  ASSERT_EQ(box.right - box.left, 6);
  const auto sample = help::writer::PatternPixels();
  const win::HWND view = win::GetDlgItem(second, kView);
  win::Dc* dc = win::GetDC(view);
  for (size_t i : {0, 1, 29}) {  // white, black, white
    SCOPED_TRACE(i);
    const win::COLORREF expected = sample[i] != 0 ? win::RGB(255, 255, 204) : win::RGB(0, 0, 0);
    EXPECT_EQ(dc->GetPixel(box.left + int(i % 6), box.top + int(i / 6)), expected);
  }
  EXPECT_EQ(dc->GetPixel(box.right + 40, box.top), win::RGB(255, 255, 204)) << "the topic's area";
  win::ReleaseDC(view, dc);
  EXPECT_TRUE(MatchesWindowGolden(second, kGoldens, "help_secondary"));
}

}  // namespace

// A dialog over the help window gives the keyboard back to the topic,
// whichever way it ends: the mnemonics, Bild ab and Esc work again.
TEST_F(HelpWindowTest, TheKeyboardComesBackToTheTopicAfterADialogEndsEveryWay) {
  ASSERT_TRUE(Ask(help::kHelpContents));
  const win::HWND window = help::WindowOf(file_);
  const auto altS = [this] {
    win::InjectKey(win::VK_MENU, true);
    win::InjectKey('S', true, 's');
    win::InjectKey('S', false);
    win::InjectKey(win::VK_MENU, false);
    Settle();
  };
  struct Case {
    const char* way;
    std::function<void(win::HWND)> end;
  };
  const Case cases[] = {
      {"Esc", [this](win::HWND d) { DialogKey(d, win::VK_ESCAPE); }},
      {"Abbrechen", [this](win::HWND d) { ClickItem(d, win::IDCANCEL); }},
      {"OK", [this](win::HWND d) {
         TypeInto(d, 200, "Inh");
         ClickItem(d, win::IDOK);
       }},
      {"the close box", [this](win::HWND d) { ClickCloseBox(d); }},
      {"the program", [](win::HWND d) { win::EndDialog(d, win::IDCANCEL); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    bool shown = false;
    User("Suchen", [&](win::HWND d) {
      shown = true;
      c.end(d);
    });
    altS();
    EXPECT_TRUE(shown) << "Alt+S opens the search";
    EXPECT_FALSE(ShownDialog("Suchen"));
    EXPECT_EQ(win::GetActiveWindow(), window);
    EXPECT_EQ(win::GetFocus(), View());
  }
  Key(win::VK_ESCAPE);
  EXPECT_FALSE(win::IsWindow(window)) << "Esc closes the window";
}
