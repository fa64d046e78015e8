// The answers of a run without a screen: boxes take their first button and
// are written out, a print to the PDF printer that names no file goes to the
// file the save question proposes (the documents folder, the document's
// name), and a save question without a proposal stays unanswered.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs/consoleprovider.h"
#include "platform/print/job.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class ConsoleAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_CONFIG_HOME", "HOME", "XDG_DOCUMENTS_DIR"}) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    fs::create_directories(folder_.path() / "qmkrun32");
    fs::create_directories(folder_.path() / "HOME" / "Dokumente");
    setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
    setenv("HOME", (folder_.path() / "HOME").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    dialogs::SetInteractionProvider(&console_);
  }
  void TearDown() override {
    dialogs::SetInteractionProvider(nullptr);
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  platform::testing::TempFolder folder_{"qmk_console"};
  dialogs::ConsoleProvider console_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ConsoleAnswers, BoxesTakeTheirFirstButtonAndAPdfPrintLeavesItsProposedFile) {
  const std::pair<win::UINT, int> boxes[] = {
      {win::MB_OK, win::IDOK}, {win::MB_OKCANCEL, win::IDOK}, {win::MB_YESNO, win::IDYES},
      {win::MB_YESNOCANCEL | win::MB_ICONQUESTION, win::IDYES}};
  for (const auto& [type, answer] : boxes) {
    dialogs::MessageBoxRequest box;
    box.caption = "Frage";
    box.text = "\xC4nderungen speichern?";
    box.type = type;
    ::testing::internal::CaptureStderr();
    console_.MessageBox(box);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Frage: \xC3\x84nderungen speichern?\n");
    EXPECT_EQ(box.answer, answer) << type;
  }

  auto dc = win::CreateDC(nullptr, "QMK PDF", nullptr, nullptr);
  ASSERT_TRUE(dc);
  ::testing::internal::CaptureStderr();
  ASSERT_GT(win::StartDoc(*dc, {"M\xE4rz", ""}), 0);
  ASSERT_GT(win::StartPage(*dc), 0);
  dc->TextOut(300, 300, "Umsatz");
  ASSERT_GT(win::EndPage(*dc), 0);
  ASSERT_GT(win::EndDoc(*dc), 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  const fs::path written = folder_.path() / "HOME" / "Dokumente" / "M\xC3\xA4rz.pdf";
  EXPECT_TRUE(fs::exists(written)) << said;
  EXPECT_EQ(said, "PDF-Datei speichern unter: " + written.string() + "\n");

  // Nothing proposed: nothing chosen.
  dialogs::OpenFileRequest bare;
  bare.title = "Speichern unter";
  console_.SaveFile(bare);
  EXPECT_FALSE(bare.answer);
  EXPECT_TRUE(bare.chosen.empty());
}

}  // namespace
