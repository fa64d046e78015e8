// F1 walked over the program as a user meets it: every dialog of its
// resources and every kind of window, each shown in the running program on
// the sample project, answers F1 with a topic of the program's help file
// other than its contents. System dialogs are the system's own (the real
// provider's windows); the help viewer is a note of the context asked for.
//
// What the walk holds:
//   1. A dialog of the resources runs over the main frame as the program
//      runs its dialogs (with its resource's id as its help id, or 0 for
//      those the program runs without one); F1 on its focused control asks
//      for a topic that is not "Inhalt".
//   2. The places reached through the program's menus and commands (the
//      system dialogs of "Optionen", "Hilfe > System", a form run as a
//      dialog, the choice of a linked table, the copy of field contents,
//      the memo editors' tab width, the data window) each ask for
//      the topic that describes them, named in the table.
//   3. Templates that are no dialog of their own are left out of rule 1,
//      each with its reason; the window kind that shows them is a case of
//      rule 2. Window kinds walked elsewhere: the memo and picture editors
//      (sample_editors_test). One window kind answers no F1: the full-screen
//      view of a picture (a double-click on it) closes at the first click
//      or key, F1 among them, as the picture viewers are made to, and shows
//      no help.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dialogs/provider.h"
#include "platform/dialogs/realprovider.h"
#include "platform/help/hlpfile.h"
#include "platform/win/message.h"
#include "runtime/shell/tests/program_fixture.h"
#include "runtime/shell/tests/program_texts.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxdialogs.h"
#include "runtime/toolkit/kxmdi.h"

namespace {

// Templates that rule 1 leaves out, and why.
const std::map<std::string, const char*> kNoDialogOfItsOwn = {
    {"MASK_TEMPLATE", "the data window's form view, walked as a window"},
    {"POPUP_TEMPLATE", "a form run as a dialog, walked through the command that runs it"},
    {"12800", "a page of the import wizard, walked in the wizard"},
    {"12801", "a page of the import wizard, walked in the wizard"},
    {"12802", "a page of the import wizard, walked in the wizard"},
    {"12803", "a page of the import wizard, walked in the wizard"},
    {"12804", "a page of the import wizard, walked in the wizard"},
    {"12805", "a page of the import wizard, walked in the wizard"},
};

// The system's own dialogs for every question, but help: each help
// question is noted (the context it jumps to, 0 for the contents alone)
// and answered as shown; a box is noted and answered OK.
class F1Provider final : public dialogs::InteractionProvider {
 public:
  void MessageBox(dialogs::MessageBoxRequest& request) override {
    boxes.push_back(request.text);
    request.answer = win::IDOK;
  }
  void PrintDialog(dialogs::PrintDialogRequest& request) override { real_.PrintDialog(request); }
  void OpenFile(dialogs::OpenFileRequest& request) override { real_.OpenFile(request); }
  void SaveFile(dialogs::OpenFileRequest& request) override { real_.SaveFile(request); }
  void BrowseFolder(dialogs::BrowseFolderRequest& request) override { real_.BrowseFolder(request); }
  void ChooseColor(dialogs::ChooseColorRequest& request) override { real_.ChooseColor(request); }
  void ChooseFont(dialogs::ChooseFontRequest& request) override { real_.ChooseFont(request); }
  void Help(dialogs::HelpRequest& request) override {
    request.answer = true;
    std::smatch m;
    if (request.command == kxmdi::kHelpContents) asked.push_back(0);
    else if (request.command == kxmdi::kHelpCommand &&
             std::regex_search(request.macro, m, std::regex(R"(JC\("", (\d+)\))")))
      asked.back() = std::stoi(m[1]);
  }
  std::vector<int> asked;
  std::vector<std::string> boxes;

 private:
  dialogs::RealProvider real_;
};

class HelpWalk : public shelltest::ProgramOnProject {
 protected:
  void SetUp() override {
    ProgramOnProject::SetUp();
    bytes_ = shelltest::ReadFile(QMKRUN32_HELP_PATH);
    file_ = help::HelpFile::Parse(std::span(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size()));
    ASSERT_TRUE(file_) << QMKRUN32_HELP_PATH;
    dialogs::SetInteractionProvider(&provider_);
  }
  void TearDown() override {
    dialogs::SetInteractionProvider(&Answers());
    ProgramOnProject::TearDown();
  }
  // The title of the topic the last F1 asked for ("" when it asked none).
  std::string Shown() {
    if (provider_.asked.empty()) return "";
    const int context = provider_.asked.back();
    const int topic = context ? file_->TopicOfNumber(context) : file_->ContentsTopic();
    return topic < 0 ? "(no topic " + std::to_string(context) + ")" : file_->topics[size_t(topic)].title;
  }
  // The modal window on top while a loop runs one, else null.
  static win::HWND TopModal() {
    const std::vector<win::HWND> modal = win::ModalWindows();
    return !modal.empty() && win::IsWindowVisible(modal.back()) ? modal.back() : win::HWND();
  }
  // F1 in the modal window that open shows (seen first by look, when
  // given); the window is cancelled then.
  std::string F1InModal(const std::function<void()>& open, const std::string& what,
                        const std::function<void(win::HWND)>& look = {}) {
    provider_.asked.clear();
    When([] { return TopModal() != win::HWND(); },
         [this, look] {
           const win::HWND shown = TopModal();
           if (look) look(shown);
           Key(win::VK_F1);
           win::PostMessage(shown, win::WM_COMMAND, win::IDCANCEL, 0);
         },
         what);
    open();
    Settle();
    return Shown();
  }
  // F1 where the keys are now.
  std::string F1() {
    provider_.asked.clear();
    Key(win::VK_F1);
    Settle();
    return Shown();
  }

  F1Provider provider_;
  std::string bytes_;
  std::optional<help::HelpFile> file_;
};

// Rule 2: the places a user reaches, each with the topic that fits it.
TEST_F(HelpWalk, EveryPlaceReachedThroughTheProgramAsksForTheTopicThatDescribesIt) {
  ASSERT_NO_FATAL_FAILURE(StartOnSample());
  const win::HWND frame = frame_->GetHandle();
  ASSERT_FALSE(base_->GetMDIChildren().empty()) << "the customers' form opened";
  EXPECT_EQ(F1(), "Das Datenfenster") << "the data window";
  // The choice offers the kinds of table its topic names, as the sample has them.
  std::vector<std::string> tables;
  EXPECT_EQ(F1InModal([&] { EXPECT_TRUE(Menu(frame, {"&Gehe zu", "&Verkn\xC3\xBCpfte Datens\xC3\xA4tze..."})); },
                      "the choice of a linked table",
                      [&](win::HWND d) {
                        const win::HWND list = win::GetDlgItem(d, 101);
                        for (int i = 0, n = int(win::SendMessage(list, win::LB_GETCOUNT)); i < n; ++i) {
                          char text[64] = "";
                          win::SendMessage(list, win::LB_GETTEXT, win::WPARAM(i), win::LPARAM(text));
                          tables.push_back(text);
                        }
                      }),
            "Verkn\xFCpfte Tabelle ausw\xE4hlen");
  EXPECT_EQ(tables, (std::vector<std::string>{"INTERESSEN.REL", "VOLLTEXT.REL", "ARTIKEL", "BESTELLUNGEN", "WORTE"}));
  EXPECT_EQ(F1InModal([&] { Host(5, {"KUNDEN.Kunde_suchen"}, {1}); }, "the form run as a dialog"), "Modale Eingabe");
  EXPECT_EQ(F1InModal([&] { EXPECT_TRUE(Menu(frame, {"&Datei", "Datens\xC3\xA4tze i&mportieren..."})); },
                      "the import wizard's first page"),
            "Datenquelle bestimmen");
  EXPECT_EQ(F1InModal([&] { EXPECT_TRUE(Menu(frame, {"&Bearbeiten", "&Feldinhalte kopieren..."})); },
                      "the copy of field contents"),
            "Feldinhalte kopieren");
  // The memo editors' tab width, from the memo editor's "Optionen".
  EXPECT_EQ(F1InModal([&] { win::SendMessage(frame, win::WM_COMMAND, 11109, 0); }, "the memo editors' tab width"),
            "Tabulator-Weite");
  // "Optionen" shows while no data window is open.
  EXPECT_TRUE(Menu(frame, {"&Fenster", "&Alle schlie\xC3\x9F" "en"}));
  Settle();
  ASSERT_TRUE(base_->GetMDIChildren().empty());
  EXPECT_EQ(F1InModal([&] { EXPECT_TRUE(Menu(frame, {"&Optionen", "&Drucker einrichten..."})); }, "the printer set-up"),
            "Das Men\xFC Optionen");
  EXPECT_EQ(F1InModal([&] { EXPECT_TRUE(Menu(frame, {"&Optionen", "&Schriftart f\xC3\xBCr Datenbankjobs..."})); },
                      "the job font"),
            "Das Men\xFC Optionen");
  EXPECT_TRUE(Menu(frame, {"&Hilfe", "&System..."}));
  Settle();
  win::SetFocus(frame);
  EXPECT_EQ(F1(), "Das Men\xFC Hilfe") << "the system information";
  EXPECT_EQ(provider_.boxes, std::vector<std::string>());
}

// Rule 1: every dialog of the resources.
TEST_F(HelpWalk, EveryDialogOfTheResourcesAsksForATopicOfItsOwn) {
  ASSERT_NO_FATAL_FAILURE(StartOnSample());
  const std::regex dialog(R"(^dialog (\w+) )");
  int walked = 0;
  for (const char* file : shelltest::kResourceFiles) {
    std::istringstream lines(shelltest::ReadFile(shelltest::kSourceTree + "/" + file));
    std::string line;
    for (std::smatch m; std::getline(lines, line);) {
      if (!std::regex_search(line, m, dialog) || kNoDialogOfItsOwn.count(m[1])) continue;
      const std::string name = m[1];
      const bool numbered = std::isdigit(static_cast<unsigned char>(name[0]));
      const int id = numbered ? std::stoi(name) : 0;
      const uint16_t helpId = numbered && !shelltest::kDialogsWithoutHelpId.count(id) ? uint16_t(id) : 0;
      const std::string shown = F1InModal(
          [&] {
            kxdlg::TCenteredDlg d(frame_, numbered ? platform::ResId(uint32_t(id)) : platform::ResId(name), nullptr, 0);
            kxapp::ExecuteDialog(&d, helpId);
          },
          file + (" dialog " + name));
      EXPECT_NE(shown, "") << name << " asks for no help";
      EXPECT_NE(shown, "Inhalt") << name;
      EXPECT_EQ(shown.find("(no topic"), std::string::npos) << name << ": " << shown;
      ++walked;
    }
  }
  EXPECT_GT(walked, 35);
  EXPECT_EQ(provider_.boxes, std::vector<std::string>());
}

}  // namespace
