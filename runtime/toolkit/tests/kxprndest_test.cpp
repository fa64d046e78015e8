// The print destination: the record's rules and the dialog that edits it,
// driven headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "runtime/toolkit/kxprndest.h"
#include "runtime/toolkit/tests/toolkit_ui.h"

using namespace kxprndest;

namespace {

// Run queues the callback with Then; by the time it runs, Modal() yields the dialog's window. The
// key the callback presses ends Execute, and Run returns that result (IDOK or IDCANCEL).
class kxprndest_dlg : public toolkittest::DialogTest {
 protected:
  // Runs the dialog over the record; during answers inside the loop.
  int Run(TPrintDestination& record, const std::function<void(win::HWND)>& during) {
    TPrintPreviewDlg dialog(owner_, &printer_, "Kundenliste", nullptr, &record);
    Then([&] { during(Modal()); });
    return dialog.Execute();
  }
  // The click lands two pixels inside the control's corner.
  void ClickItem(win::HWND d, int id) { Click(win::GetDlgItem(d, id), 2, 2); }
  static bool Checked(win::HWND d, int id) { return win::IsDlgButtonChecked(d, id) == 1; }
  // Control 203 is the file-name edit.
  static bool EditEnabled(win::HWND d) { return win::IsWindowEnabled(win::GetDlgItem(d, 203)); }

  kxobject::TKxPrinter printer_;
};

// Stored values 1 and 3 show as themselves, and 4 shows as destination 2 with format 4. Any other
// value, including 0, -1, 5, 7 and 9, falls back to destination 2 and format 3.
TEST(kxprndest, StoredValuesShownAndNamesCompleted) {
  struct Shown {
    int16_t stored, destination, format;
  };
  for (const Shown& c : {Shown{0, 2, 3}, Shown{7, 2, 3}, Shown{1, 1, 1}, Shown{3, 3, 3}, Shown{-1, 2, 3},
                         Shown{4, 2, 4}, Shown{9, 2, 3}, Shown{5, 2, 3}}) {
    EXPECT_EQ(ShownDestination(c.stored), c.destination) << c.stored;
    EXPECT_EQ(ShownFormat(c.stored), c.format) << c.stored;
  }
  struct Name {
    const char* name;
    int16_t format;
    const char* completed;
  };
  // An extension is added only when the file part has none: 4 gives .HTM, 1 gives .PRD, and 2 or 3
  // give .TXT. A dot in a folder name does not count, and an empty name stays empty.
  for (const Name& c : {Name{"REPORT", 4, "REPORT.HTM"}, Name{"REPORT.LST", 4, "REPORT.LST"},
                        Name{"REPORT", 1, "REPORT.PRD"}, Name{"REPORT", 2, "REPORT.TXT"},
                        Name{"REPORT", 3, "REPORT.TXT"}, Name{"C:\\AUS.GABE\\LISTE", 4, "C:\\AUS.GABE\\LISTE.HTM"},
                        Name{"", 4, ""}})
    EXPECT_EQ(CompleteFileName(c.name, c.format), c.completed) << c.name;
}

// Out-of-range stored values still check buttons 221 and 212 and keep the name edit disabled.
// Escape then leaves the record as it was.
TEST_F(kxprndest_dlg, AStoredOddRecordShowsThePreviewAndTextFormat) {
  TPrintDestination record;
  record.Destination = 7;
  record.Format = 9;
  std::strcpy(record.FileName, "ALT.TXT");
  EXPECT_EQ(Run(record,
                [&](win::HWND d) {
                  EXPECT_TRUE(Checked(d, 221));
                  EXPECT_TRUE(Checked(d, 212));
                  EXPECT_FALSE(EditEnabled(d));
                  // Control 100 shows the title passed to the dialog, and control 201 shows the
                  // printer's device.
                  EXPECT_EQ(win::GetDlgItemText(d, 100), "Kundenliste");
                  EXPECT_EQ(win::GetDlgItemText(d, 201), printer_.Device);
                  EXPECT_EQ(win::GetWindowText(d), "Drucken");
                  Key(win::VK_ESCAPE);
                }),
            win::IDCANCEL);
  EXPECT_EQ(record.Destination, 7);  // only OK changes the record
  EXPECT_EQ(record.Format, 9);
}

TEST_F(kxprndest_dlg, AFormatChoosesTheFileAndOkCompletesTheName) {
  TPrintDestination record;
  record.Destination = kToPrinter;
  std::strcpy(record.FileName, "REPORT");
  EXPECT_EQ(Run(record,
                [&](win::HWND d) {
                  EXPECT_FALSE(EditEnabled(d));
                  // Choosing the format button 213 moves the destination from 220 to 222 and
                  // enables the name edit. OK then stores the file destination and completes
                  // "REPORT" with the web extension.
                  ClickItem(d, 213);
                  EXPECT_TRUE(Checked(d, 222));
                  EXPECT_FALSE(Checked(d, 220));
                  EXPECT_TRUE(EditEnabled(d));
                  Key(win::VK_RETURN);
                }),
            win::IDOK);
  EXPECT_EQ(record.Destination, kToFile);
  EXPECT_EQ(record.Format, kWebFormat);
  EXPECT_STREQ(record.FileName, "REPORT.HTM");
}

// OK on an empty name shows the queued message and keeps the dialog open. After switching to 221,
// the next OK stores the preview destination with an empty name. The log line carries the "Drucken
// in Datei: " prefix.
TEST_F(kxprndest_dlg, AnEmptyNameIsRefusedAndStaysEmpty) {
  TPrintDestination record;
  record.Destination = kToFile;
  Answers().MessageBox(win::IDOK).IfText("Geben Sie einen Dateinamen an.");
  EXPECT_EQ(Run(record,
                [&](win::HWND d) {
                  EXPECT_TRUE(EditEnabled(d));
                  Key(win::VK_RETURN);
                  EXPECT_EQ(Modal(), d);
                  EXPECT_EQ(win::GetDlgItemText(d, 203), "");
                  ClickItem(d, 221);
                  EXPECT_FALSE(EditEnabled(d));
                  Key(win::VK_RETURN);
                }),
            win::IDOK);
  EXPECT_EQ(Answers().Log(), std::vector<std::string>{"Drucken in Datei: Geben Sie einen Dateinamen an."});
  EXPECT_EQ(record.Destination, kToPreview);
  EXPECT_STREQ(record.FileName, "");
}

TEST_F(kxprndest_dlg, ALongPathComesBackWholeAndBrowseChoosesTheFile) {
  TPrintDestination record;
  record.Destination = kToFile;
  const std::string longPath = "C:\\" + std::string(250, 'A') + ".TXT";  // 257 characters
  // A 257-character path plus its terminator must fit FileName, and it comes back unshortened
  // after OK.
  std::strcpy(record.FileName, longPath.c_str());
  EXPECT_EQ(Run(record, [&](win::HWND) { Key(win::VK_RETURN); }), win::IDOK);
  EXPECT_EQ(std::string(record.FileName), longPath);

  std::strcpy(record.FileName, "C:\\DATEN\\ALT.TXT");
  record.Destination = kToPrinter;
  Answers().SaveFile("C:\\DATEN\\NEU.HTM");
  EXPECT_EQ(Run(record,
                [&](win::HWND d) {
                  // The browse button 200 asks for a file starting in the old name's folder (with
                  // a trailing backslash) under the bare old name. Picking selects destination
                  // 222, moves focus to the edit, and OK stores the picked path.
                  ClickItem(d, 200);
                  EXPECT_TRUE(Checked(d, 222));
                  EXPECT_EQ(win::GetFocus(), win::GetDlgItem(d, 203));
                  Key(win::VK_RETURN);
                }),
            win::IDOK);
  EXPECT_EQ(Answers().LastOpenFile().initialDir, "C:\\DATEN\\");
  EXPECT_EQ(Answers().LastOpenFile().fileName, "ALT.TXT");
  EXPECT_EQ(Answers().LastOpenFile().filter, "Alle Dateien (*.*)|*.*");
  EXPECT_STREQ(record.FileName, "C:\\DATEN\\NEU.HTM");
  EXPECT_EQ(record.Destination, kToFile);
}

// The last job's name is only proposed: OK on it asks before its file is
// replaced, and No goes back to the name. A name typed or picked in this
// dialog, or a proposal that names no file yet, goes through unasked.
TEST_F(kxprndest_dlg, ReplacingTheProposedFileAsksFirst) {
  // The files really exist, so the existence check finds them.
  const std::string old = TempDir() + "/kunden.txt", other = TempDir() + "/liste.txt";
  std::ofstream(old) << "x";
  std::ofstream(other) << "x";
  const std::string question = "Drucken in Datei: Die Datei " + old + " existiert bereits. \xDC" "berschreiben?";
  TPrintDestination record;
  record.Destination = kToFile;
  std::strcpy(record.FileName, old.c_str());
  // The queued answers are taken in order: No on the first OK, Yes on the second.
  Answers().MessageBox(win::IDNO).IfText("existiert bereits");
  Answers().MessageBox(win::IDYES).IfText("existiert bereits");
  EXPECT_EQ(Run(record,
                [&](win::HWND d) {
                  Key(win::VK_RETURN);
                  // After No the dialog stays open with focus back in the name edit.
                  EXPECT_EQ(Modal(), d);
                  EXPECT_EQ(win::GetFocus(), win::GetDlgItem(d, 203));
                  Key(win::VK_RETURN);
                }),
            win::IDOK);
  EXPECT_EQ(Answers().Log(), (std::vector<std::string>{question, question}));
  Answers().ExpectAllUsed();

  // A name typed in the dialog, or one picked with browse even when it is the same existing file,
  // is accepted without the question.
  const struct {
    const char* how;
    std::function<void(win::HWND)> choose;
  } unasked[] = {
      {"typed", [&](win::HWND d) { win::SetDlgItemText(d, 203, other); }},
      {"picked", [&](win::HWND d) { Answers().SaveFile(old); ClickItem(d, 200); }},
  };
  for (const auto& c : unasked) {
    // Each pass writes the name back, because the previous Run's OK rewrote the record.
    std::strcpy(record.FileName, old.c_str());
    EXPECT_EQ(Run(record,
                  [&](win::HWND d) {
                    c.choose(d);
                    Key(win::VK_RETURN);
                  }),
              win::IDOK)
        << c.how;
    Answers().ExpectAllUsed();
  }
  // The file neu.txt is never created, so OK on it asks nothing.
  std::strcpy(record.FileName, (TempDir() + "/neu.txt").c_str());
  EXPECT_EQ(Run(record, [&](win::HWND) { Key(win::VK_RETURN); }), win::IDOK);
  const auto& log = Answers().Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), question), 2);  // only the two above
}

TEST_F(kxprndest_dlg, Dialog11300MatchesItsGolden) {
  TPrintDestination record;
  record.Destination = kToFile;
  record.Format = kDosText;
  std::strcpy(record.FileName, "C:\\LISTEN\\KUNDEN.TXT");
  Run(record, [&](win::HWND d) {
    EXPECT_TRUE(MatchesWindowGolden(d, ZET_TOOLKIT_TESTS_DIR, "print_destination_11300"));
    Key(win::VK_ESCAPE);
  });
}

}  // namespace
