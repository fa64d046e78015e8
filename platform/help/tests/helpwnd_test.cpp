// The help window on files of our own writer, worked with clicks and keys on
// the headless screen: the commands, jumps, pop-ups, history, the keyword
// search, printing, one window per file, missing and damaged files.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/help/helpwnd.h"
#include "platform/help/tests/hlpwriter.h"
#include "platform/print/job.h"
#include "platform/testing/ui.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/win/window.h"

namespace {

const std::string kGoldens = ZET_HELP_TESTS_DIR;
constexpr int kView = 110, kBack = 102, kPrint = 103;

class HelpWindowTest : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    file_ = TempDir() + "/TEST.HLP";
    Write(file_, help::fixture::WriteHelpFile(help::fixture::SampleTopics(), {}));
  }
  void TearDown() override {
    help::CloseAll();
    UiTest::TearDown();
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
  std::string file_;
};

TEST_F(HelpWindowTest, CommandsShowTheirTopicsInOneWindowPerFile) {
  struct Case {
    uint32_t command;
    uintptr_t data;
    const char* macro;
    const char* topic;
  };
  const Case cases[] = {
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
  for (const Case& c : cases) {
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

TEST_F(HelpWindowTest, PrintingPrintsTheTopicsText) {
  platform::print::AddTestPrinter({"Hilfedrucker", "", "", platform::print::PrinterKind::kTestMetafiles, 100, {}, 0, 0, 0, 0});
  platform::print::ClearTestJobs();
  Answers().PrintDialog([](dialogs::PrintDialogRequest& r) {
    r.driver = "qmktest";
    r.device = "Hilfedrucker";
    r.output = "TEST:";
  });
  ASSERT_TRUE(Ask(help::kHelpContext, 10005));
  ClickItem(help::WindowOf(file_), kPrint);
  ASSERT_EQ(platform::print::TestJobs().size(), 1u);
  const auto& job = platform::print::TestJobs().back();
  ASSERT_EQ(job.pages.size(), 1u);
  const auto caps = platform::print::PrinterCaps(*platform::print::FindPrinter("Hilfedrucker"), nullptr);
  std::string text;
  for (const auto& t : platform::print::PageTexts(job.pages[0], caps)) text += t.text;
  EXPECT_EQ(text, "Ein Fenster der Tabelle zeigt den Datensatz.");
}

TEST_F(HelpWindowTest, MissingAndDamagedFiles) {
  EXPECT_FALSE(Ask(help::kHelpContents, 0, {}, TempDir() + "/FEHLT.HLP"));
  EXPECT_EQ(help::WindowOf(TempDir() + "/FEHLT.HLP"), win::HWND());
  const std::string damaged = TempDir() + "/KAPUTT.HLP";
  auto bytes = help::fixture::WriteHelpFile(help::fixture::SampleTopics(), {});
  bytes.resize(bytes.size() / 2);
  Write(damaged, bytes);
  Answers().MessageBox(win::IDOK);
  EXPECT_TRUE(Ask(help::kHelpContents, 0, {}, damaged)) << "the user has been told";
  EXPECT_EQ(Answers().LastMessageBox().text, "Hilfedatei " + damaged + " ist besch\xE4""digt.");
  EXPECT_EQ(help::WindowOf(damaged), win::HWND());
}

TEST_F(HelpWindowTest, HotspotsInsidePicturesJumpPopUpAndRunMacros) {
  using help::fixture::WriteRun;
  auto topics = help::fixture::SampleTopics();
  topics[0].paragraphs.insert(topics[0].paragraphs.begin(), {WriteRun::Shg(0)});
  help::fixture::WriteOptions options;
  help::fixture::WritePicture picture{8, 2, {}, 1};  // a metafile of 40 x 30
  picture.hotspots = {{WriteRun::kJump, "SUCHEN", 0, 0, 20, 15},
                      {WriteRun::kPopup, "IDH_10005", 20, 0, 20, 15},
                      {WriteRun::kMacro, "JI(`', `IDH_10005')", 0, 15, 20, 15, false}};
  options.pictures = {picture};
  Write(file_, help::fixture::WriteHelpFile(topics, options));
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
  using help::fixture::WriteRun;
  // The other file is named in capitals and lies in small letters.
  const std::string other = TempDir() + "/andere.hlp";
  help::fixture::WriteTopic back;
  back.context = "IDH_B";
  back.title = "Anderes";
  back.paragraphs = {{WriteRun::Text("Zur Hilfe: "), WriteRun::Jump("Zur\xFC""ck", "INHALT@TEST.HLP")}};
  help::fixture::WriteOptions otherOptions;
  otherOptions.title = "Andere Hilfe";
  Write(other, help::fixture::WriteHelpFile({back}, otherOptions));
  auto topics = help::fixture::SampleTopics();
  topics[0].paragraphs.push_back({WriteRun::Jump("Woanders", "IDH_B@ANDERE.HLP"), WriteRun::Text(" und "),
                                  WriteRun::Popup("Kurz", "IDH_B@ANDERE.HLP"), WriteRun::Text(" oder "),
                                  WriteRun::Jump("Fort", "IDH_B@FEHLT.HLP")});
  Write(file_, help::fixture::WriteHelpFile(topics, {}));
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

TEST_F(HelpWindowTest, PictureOfTheWindow) {
  ASSERT_TRUE(Ask(help::kHelpContents));
  EXPECT_TRUE(MatchesWindowGolden(help::WindowOf(file_), kGoldens, "help_window"));
  ClickText("Fenster");
  EXPECT_TRUE(MatchesWindowGolden(help::PopupOf(file_), kGoldens, "help_popup"));
}

}  // namespace
