// The system's questions: what the scripted provider hands a test (the find
// dialog's session, save and font answers); the same questions answered once
// by the scripted provider and once by the real dialogs driven with clicks
// and keys; and what only the real dialogs show (buttons, lists, the
// overwrite question), with a picture of each kind of dialog.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/codepage.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/dialogs/realprovider.h"
#include "platform/print/printers.h"
#include "platform/testing/ui.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

namespace {

using namespace win;
namespace fs = std::filesystem;

// The folder of golden pictures, taken from a build-time macro.
const std::string kGoldens = ZET_DIALOGS_TESTS_DIR;

struct Received {
  DWORD flags;
  std::string findWhat, replaceWith;
  bool operator==(const Received&) const = default;
};
std::vector<Received> received;
// The context ids the owner received with WM_HELP; the message box test expects exactly one, 77.
std::vector<uintptr_t> helped;

LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == dialogs::FindReplaceMessage()) {
    const auto* r = reinterpret_cast<const dialogs::FindReplaceRequest*>(l);
    received.push_back({r->flags, r->findWhat, r->replaceWith});
    return 0;
  }
  // A message box's Help button reaches the owner as WM_HELP; only the context id is kept.
  if (m == WM_HELP) {
    helped.push_back(reinterpret_cast<const HELPINFO*>(l)->dwContextId);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

// Fixture: an owner window and a folder with a.txt, B.TXT, c.doc and the
// sub-folder "unter"; Real() tells which provider answers.
class dialog_base : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    received.clear();
    helped.clear();
    // The class is registered only once per process; later fixtures reuse it.
    if (!GetClassInfo("DialogOwner", nullptr)) {
      WNDCLASS wc;
      wc.lpfnWndProc = OwnerProc;
      wc.lpszClassName = "DialogOwner";
      ASSERT_TRUE(RegisterClass(wc));
    }
    owner = CreateWindowEx(0, "DialogOwner", "Besitzer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                           nullptr, 0);
    // Each test gets its own copy of the folder under TempDir, so the listings below never see
    // another test's files.
    folder = TempDir() + "/ordner";
    MakeFolder(folder);
  }

  static void MakeFolder(const std::string& dir) {
    fs::create_directories(dir + "/unter");
    // Each file holds its own name as content.
    for (const char* name : {"a.txt", "B.TXT", "c.doc"}) std::ofstream(dir + "/" + name) << name;
  }

  // A step: once the dialog with the caption shows, act on it.
  void User(const std::string& caption, std::function<void(HWND)> act) {
    // The step is registered before the blocking question is asked. Steps with the same caption
    // are given in the order their windows appear: the overwrite and error boxes below carry their
    // dialog's caption.
    When([caption] { return bool(ShownDialog(caption)); }, [caption, act] { act(ShownDialog(caption)); },
         caption);
  }

  std::vector<std::string> Items(HWND dialog, int id, bool combo = false) {
    const HWND list = GetDlgItem(dialog, id);
    std::vector<std::string> texts;
    // combo picks the CB_ messages instead of the LB_ ones; the loop reads the items in list
    // order.
    const int n = int(SendMessage(list, combo ? CB_GETCOUNT : LB_GETCOUNT));
    for (int i = 0; i < n; ++i) {
      char text[256] = {};
      SendMessage(list, combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(i), LPARAM(text));
      texts.push_back(text);
    }
    return texts;
  }

  // Scrolls a list to the item showing text and clicks it (twice: a double
  // click).
  void ClickListItem(HWND dialog, int id, const std::string& text, bool twice = false) {
    const HWND list = GetDlgItem(dialog, id);
    // Searching from -1 starts at the first item; LB_FINDSTRING matches the text as a prefix,
    // ignoring case. The ASSERT leaves only this helper, not the test.
    const LRESULT at = SendMessage(list, LB_FINDSTRING, WPARAM(-1), LPARAM(text.c_str()));
    ASSERT_GE(at, 0) << text;
    // Scrolling the item to the top makes it row 0, so clicking half a row down hits it: with rows
    // 16 pixels high the click lands at y 8.
    SendMessage(list, LB_SETTOPINDEX, WPARAM(at));
    const int row = int(SendMessage(list, LB_GETITEMHEIGHT, WPARAM(at)));
    Click(list, 4, row / 2);
    // The second press is injected at the same point, so the list sees a double click. Settle lets
    // it be handled before the step goes on.
    if (twice) {
      POINT p{4, row / 2};
      ClientToScreen(list, &p);
      InjectMouse(p, MouseButton::kLeft, true);
      InjectMouse(p, MouseButton::kLeft, false);
      Settle();
    }
  }

  HWND owner;
  std::string folder;
};

// The scripted side alone: what a test sees of the questions.
using scripted_questions = dialog_base;

// The same checks as in the scripted-only questions: FR_HIDEUPDOWN is kept, and FR_DOWN appears
// only where the button passes it or passes no options.
TEST_F(scripted_questions, find_replace_session_sends_each_button_with_its_texts_and_options) {
  dialogs::FindReplaceRequest request;
  request.owner = owner;
  request.flags = dialogs::FR_DOWN | dialogs::FR_HIDEUPDOWN;
  request.findWhat = "alt";
  request.replace = true;
  auto session = dialogs::AskFindReplace(request);
  ASSERT_TRUE(session);
  zettest::ScriptedFindReplace* user = Answers().FindReplaceSession();
  ASSERT_EQ(user, session.get());
  user->FindNext("Müll", dialogs::FR_DOWN | dialogs::FR_MATCHCASE);
  user->Replace("a", "b", dialogs::FR_WHOLEWORD);
  user->ReplaceAll("x", "yy");
  user->Close();
  const DWORD hide = dialogs::FR_HIDEUPDOWN;
  const std::vector<Received> expected = {
      {hide | dialogs::FR_FINDNEXT | dialogs::FR_DOWN | dialogs::FR_MATCHCASE, "Müll", ""},
      {hide | dialogs::FR_REPLACE | dialogs::FR_WHOLEWORD, "a", "b"},
      {hide | dialogs::FR_REPLACEALL | dialogs::FR_DOWN, "x", "yy"},
      {hide | dialogs::FR_DIALOGTERM | dialogs::FR_DOWN, "x", "yy"},
  };
  EXPECT_EQ(received, expected);
  EXPECT_TRUE(session->Closed());
  // A press after Close fails without a fatal stop and adds no entry.
  EXPECT_NONFATAL_FAILURE(user->FindNext("z"), "closed");
  EXPECT_EQ(received.size(), expected.size());
  session.reset();
  EXPECT_EQ(Answers().FindReplaceSession(), nullptr);
  EXPECT_EQ(Answers().Log(), (std::vector<std::string>{"replace: alt", "findreplace: next Müll|",
                                                       "findreplace: replace a|b", "findreplace: all x|yy",
                                                       "findreplace: close x|yy"}));
}

TEST_F(scripted_questions, save_and_font_answers_reach_the_caller) {
  // The second queued answer refuses, so the second save question answers false.
  Answers().SaveFile("/tmp/neu.txt").SaveFile("", true);
  dialogs::OpenFileRequest save;
  save.owner = owner;
  save.title = "Text speichern unter";
  save.defaultExt = ".txt";
  ASSERT_TRUE(dialogs::AskSaveFile(save));
  EXPECT_EQ(save.chosen, "/tmp/neu.txt");
  EXPECT_FALSE(dialogs::AskSaveFile(save));

  Answers()
      .ChooseFont([](dialogs::ChooseFontRequest& r) {
        r.logFont.lfWeight = 700;
        r.pointSize = 120;
      })
      .ChooseFont(nullptr);
  dialogs::ChooseFontRequest font;
  font.owner = owner;
  std::snprintf(font.logFont.lfFaceName, LF_FACESIZE, "Arial");
  ASSERT_TRUE(dialogs::AskChooseFont(font));
  EXPECT_EQ(font.logFont.lfWeight, 700);
  EXPECT_EQ(font.pointSize, 120);
  EXPECT_FALSE(dialogs::AskChooseFont(font));
  EXPECT_EQ(Answers().Log(), (std::vector<std::string>{"save: Text speichern unter", "save: Text speichern unter",
                                                       "font: Arial", "font: Arial"}));
}

TEST_F(scripted_questions, without_a_provider_nothing_is_asked) {
  // With no provider, each kind of question answers false or null.
  dialogs::SetInteractionProvider(nullptr);
  dialogs::OpenFileRequest save;
  dialogs::ChooseFontRequest font;
  dialogs::FindReplaceRequest find;
  EXPECT_FALSE(dialogs::AskSaveFile(save));
  EXPECT_FALSE(dialogs::AskChooseFont(font));
  EXPECT_EQ(dialogs::AskFindReplace(find), nullptr);
}

// Every TEST_P runs twice: once with the scripted answers and once with the real dialogs. The
// choice is made in SetUp, before any question is asked.
class both_providers : public dialog_base, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    dialog_base::SetUp();
    if (Real()) UseRealDialogs();
  }
  bool Real() const { return GetParam(); }
};

// The name generator adds "scripted" or "real" to each test's name.
INSTANTIATE_TEST_SUITE_P(dialogs, both_providers, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "real" : "scripted"; });

TEST_P(both_providers, message_box_answers_the_button_pressed) {
  if (Real()) User("Frage", [this](HWND d) { ClickItem(d, IDNO); });
  else Answers().MessageBox(IDNO);
  // Both ways, the answer must be the No button.
  EXPECT_EQ(MessageBox(owner, "Speichern?", "Frage", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
}

TEST_P(both_providers, open_dialog_answers_the_stored_name_of_a_typed_one) {
  // The real run types the name in lower case, yet both runs expect the stored B.TXT: the real
  // dialog answers the name the file actually has.
  const std::string stored = folder + "/B.TXT";
  if (Real())
    User("Datei öffnen", [this](HWND d) {
      TypeInto(d, 1152, "b.txt");
      ClickItem(d, IDOK);
    });
  else Answers().OpenFile(stored);
  dialogs::OpenFileRequest request;
  request.owner = owner;
  // The request takes its title in code page 1252, while User matches the caption in UTF-8 as
  // written in this source.
  request.title = platform::Utf8ToCp1252("Datei öffnen");
  request.filter = "Text-Dateien (*.TXT)";
  request.initialDir = folder;
  request.flags = dialogs::OFN_FILEMUSTEXIST;
  ASSERT_TRUE(dialogs::AskOpenFile(request));
  EXPECT_EQ(request.chosen, stored);
}

TEST_P(both_providers, save_dialog_adds_the_default_extension) {
  if (Real())
    User("Text speichern unter", [this](HWND d) {
      // Only "neu" is typed; the real dialog adds defaultExt to give neu.txt.
      TypeInto(d, 1152, "neu");
      ClickItem(d, IDOK);
    });
  else Answers().SaveFile(folder + "/neu.txt");
  dialogs::OpenFileRequest request;
  request.owner = owner;
  request.title = "Text speichern unter";
  request.filter = "Text-Dateien (*.TXT)";
  request.initialDir = folder;
  request.defaultExt = ".txt";
  ASSERT_TRUE(dialogs::AskSaveFile(request));
  EXPECT_EQ(request.chosen, folder + "/neu.txt");
}

TEST_P(both_providers, colour_dialog_answers_the_swatch_clicked) {
  if (Real())
    User("Farbe", [this](HWND d) {
      const HWND grid = GetDlgItem(d, 200);
      RECT r;
      GetClientRect(grid, &r);
      // With a grid 160 by 120, the click lands at x 10, y 10 + 20 = 30. If the grid has eight
      // columns and six rows, that is the middle of the first cell in the second row.
      Click(grid, r.right / 16, r.bottom / 12 + r.bottom / 6);  // second row, first column: red
      ClickItem(d, IDOK);
    });
  else Answers().ChooseColor(RGB(0xFF, 0, 0));
  // Sixteen custom-colour slots for the dialog, all starting black.
  COLORREF custom[16] = {};
  dialogs::ChooseColorRequest request;
  request.owner = owner;
  request.color = RGB(0, 0, 0x80);
  request.flags = dialogs::CC_RGBINIT;
  request.customColors = custom;
  ASSERT_TRUE(dialogs::AskChooseColor(request));
  EXPECT_EQ(request.color, RGB(0xFF, 0, 0));
}

TEST_P(both_providers, font_dialog_answers_bold_arial) {
  if (Real())
    User("Schriftart", [this](HWND d) {
      ClickListItem(d, 300, "Arial");
      ClickListItem(d, 301, "Fett");
      // 12 points at the screen's 96 dpi are 16 pixels (12 × 96 / 72), which is why lfHeight is
      // -16 and pointSize, in tenths of a point, is 120.
      TypeInto(d, 302, "12");
      ClickItem(d, IDOK);
    });
  else
    Answers().ChooseFont([](dialogs::ChooseFontRequest& r) {
      std::snprintf(r.logFont.lfFaceName, LF_FACESIZE, "Arial");
      r.logFont.lfWeight = 700;
      r.logFont.lfHeight = -16;
      r.pointSize = 120;
    });
  dialogs::ChooseFontRequest request;
  request.owner = owner;
  ASSERT_TRUE(dialogs::AskChooseFont(request));
  EXPECT_EQ(FaceNameOf(request.logFont), "Arial");
  EXPECT_EQ(request.logFont.lfWeight, 700);
  EXPECT_EQ(request.logFont.lfHeight, -16);
  EXPECT_EQ(request.pointSize, 120);
}

TEST_P(both_providers, folder_browser_answers_the_folder_typed) {
  const std::string chosen = folder + "/unter";
  if (Real())
    User("Ordner suchen", [this, chosen](HWND d) {
      TypeInto(d, 1152, chosen);
      ClickItem(d, IDOK);
    });
  else Answers().BrowseFolder(chosen);
  dialogs::BrowseFolderRequest request;
  request.owner = owner;
  request.title = "Ordner w\xE4hlen";
  ASSERT_TRUE(dialogs::AskBrowseFolder(request));
  EXPECT_EQ(request.chosen, chosen);
}

TEST_P(both_providers, print_dialog_hands_the_copies_to_the_device_mode) {
  if (Real())
    User("Drucken", [this](HWND d) {
      // Only the copies field is typed. The device stays the default, the same QMK PDF the
      // scripted answer sets.
      TypeInto(d, 401, "2");
      ClickItem(d, IDOK);
    });
  else
    Answers().PrintDialog([](dialogs::PrintDialogRequest& r) {
      r.device = "QMK PDF";
      r.devMode.dmCopies = 2;
    });
  dialogs::PrintDialogRequest request;
  request.owner = owner;
  ASSERT_TRUE(dialogs::AskPrintDialog(request));
  EXPECT_EQ(request.device, "QMK PDF");
  EXPECT_EQ(request.devMode.dmCopies, 2);
}

TEST_P(both_providers, find_dialog_sends_each_button_with_the_texts_typed) {
  dialogs::FindReplaceRequest request;
  request.owner = owner;
  request.replace = true;
  auto session = dialogs::AskFindReplace(request);
  ASSERT_TRUE(session);
  if (Real()) {
    // The find dialog does not block, so the test drives its window directly instead of through a
    // User step.
    const HWND d = session->Window();
    ASSERT_TRUE(d);
    TypeInto(d, 1152, "alt");
    TypeInto(d, 1153, "neu");
    ClickItem(d, 1041);  // match case
    // IDOK is Find Next here; the click order gives the three expected notifications.
    ClickItem(d, IDOK);
    ClickItem(d, 1025);  // replace all
    ClickItem(d, IDCANCEL);
    // Cancel ends the session and destroys the window.
    EXPECT_FALSE(IsWindow(d));
  } else {
    auto* user = Answers().FindReplaceSession();
    user->FindNext("alt", dialogs::FR_DOWN | dialogs::FR_MATCHCASE);
    user->ReplaceAll("alt", "neu", dialogs::FR_DOWN | dialogs::FR_MATCHCASE);
    user->Close();
  }
  const DWORD options = dialogs::FR_DOWN | dialogs::FR_MATCHCASE;
  // Only the first entry differs between providers: the real dialog sends the typed replace text
  // even with Find Next, while the scripted FindNext sends an empty one. FR_DOWN comes from the
  // dialog's default direction.
  const std::vector<Received> expected = {{options | dialogs::FR_FINDNEXT, "alt", Real() ? "neu" : ""},
                                          {options | dialogs::FR_REPLACEALL, "alt", "neu"},
                                          {options | dialogs::FR_DIALOGTERM, "alt", "neu"}};
  EXPECT_EQ(received, expected);
  EXPECT_TRUE(session->Closed());
}

// What only the real dialogs show.
class real_dialogs : public dialog_base {
 protected:
  void SetUp() override {
    dialog_base::SetUp();
    UseRealDialogs();
  }
  // A folder whose path shows in pictures: the same on every run. Two runs
  // on one machine take turns with it (a lock beside it held up to the
  // test's end), so neither removes the other's files.
  std::string PictureFolder() {
    const std::string dir = "/tmp/qmkdialogs.picture";
    // The lock file sits beside the folder. flock blocks until another run closes its descriptor
    // in TearDown. If open fails, the test goes on unlocked and the EXPECT records it.
    lock_ = open((dir + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    EXPECT_GE(lock_, 0) << "the picture folder's lock";
    if (lock_ >= 0) { EXPECT_EQ(flock(lock_, LOCK_EX), 0); }
    std::error_code ignored;
    // Files left by an earlier run are removed before the folder is made again.
    fs::remove_all(dir, ignored);
    MakeFolder(dir);
    pictureFolder_ = dir;
    return dir;
  }
  void TearDown() override {
    std::error_code ignored;
    // The folder is removed before the lock is released, so a waiting run never finds this run's
    // files. Test printers added by a test are removed here too.
    if (!pictureFolder_.empty()) fs::remove_all(pictureFolder_, ignored);
    if (lock_ >= 0) close(lock_);
    platform::print::RemoveTestPrinters();
    dialog_base::TearDown();
  }
  std::string pictureFolder_;
  int lock_ = -1;
};

TEST_F(real_dialogs, message_box_buttons_escape_and_help) {
  struct Case {
    UINT type;
    std::vector<std::string> buttons;  // by id: IDOK, IDCANCEL, IDYES, IDNO, IDHELP
    // MB_YESNO has no Cancel, so Esc leaves the box open and the step then clicks Yes.
    int escape;                        // what Esc answers; 0: the box stays
  };
  const Case cases[] = {
      {MB_OK, {"OK", "", "", "", ""}, IDOK},
      {MB_OKCANCEL, {"OK", "Abbrechen", "", "", ""}, IDCANCEL},
      {MB_YESNOCANCEL, {"", "Abbrechen", "&Ja", "&Nein", ""}, IDCANCEL},
      {MB_YESNOCANCEL | MB_HELP, {"", "Abbrechen", "&Ja", "&Nein", "Hilfe"}, IDCANCEL},
      {MB_YESNO, {"", "", "&Ja", "&Nein", ""}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    User("Frage", [this, &c](HWND d) {
      const int ids[] = {IDOK, IDCANCEL, IDYES, IDNO, IDHELP};
      for (int i = 0; i < 5; ++i) {
        const HWND item = GetDlgItem(d, ids[i]);
        // A button that is missing reads as an empty text.
        EXPECT_EQ(item ? GetWindowText(item) : "", c.buttons[size_t(i)]) << ids[i];
      }
      // Help comes before Esc, so the box is still open. Only one case sets MB_HELP, so helped
      // ends as exactly {77}, the context id passed as MessageBox's last argument.
      if (c.type & MB_HELP) ClickItem(d, IDHELP);
      DialogKey(d, VK_ESCAPE, 0x1B);
      if (!c.escape) ClickItem(d, IDYES);
    });
    // The answer is the button Esc chose, or Yes where Esc did nothing.
    EXPECT_EQ(MessageBox(owner, "Soll die Datei gespeichert werden?", "Frage", c.type | MB_ICONQUESTION, 77),
              c.escape ? c.escape : IDYES);
  }
  EXPECT_EQ(helped, std::vector<uintptr_t>{77});
}

TEST_F(real_dialogs, a_task_modal_box_without_owner_holds_every_window_until_answered) {
  SetActiveWindow(owner);
  auto& spy = Spy(owner);
  // While the box is up, the owner is disabled, and a click on it delivers no WM_LBUTTONDOWN.
  // Enter answers OK.
  User("Hilfe", [this, &spy](HWND d) {
    EXPECT_FALSE(IsWindowEnabled(owner));
    Click(owner, 20, 20);
    EXPECT_TRUE(spy.Messages({WM_LBUTTONDOWN}).empty());
    DialogKey(d, VK_RETURN, 0x0D);
  });
  EXPECT_EQ(MessageBox(nullptr, "Hilfedatei nicht gefunden.", "Hilfe", MB_OK | MB_TASKMODAL, 0), IDOK);
  // After the answer, the owner is enabled again and active once more.
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(real_dialogs, open_dialog_lists_the_filter_case_blind_and_the_folders) {
  User("\xC3\x96" "ffnen", [this](HWND d) {
    // The *.TXT pattern matches a.txt and B.TXT whatever their case and leaves out c.doc. The
    // folder list starts with "..", and the filter combo shows both names from the request's
    // filter.
    EXPECT_EQ(Items(d, 1120), (std::vector<std::string>{"a.txt", "B.TXT"}));
    EXPECT_EQ(Items(d, 1121), (std::vector<std::string>{"..", "unter"}));
    EXPECT_EQ(Items(d, 1136, true), (std::vector<std::string>{"Text-Dateien (*.TXT)", "Alle Dateien (*.*)"}));
    // Inside "unter" the file list is empty; ".." then returns to the folder so a.txt can be
    // double-clicked.
    ClickListItem(d, 1121, "unter", true);  // into the sub-folder: nothing there
    EXPECT_EQ(Items(d, 1120), std::vector<std::string>{});
    ClickListItem(d, 1121, "..", true);
    ClickListItem(d, 1120, "a.txt", true);  // a double click answers the file
  });
  dialogs::OpenFileRequest request;
  request.owner = owner;
  // The filter is written as name|pattern pairs, each ending with a bar.
  request.filter = "Text-Dateien (*.TXT)|*.TXT|Alle Dateien (*.*)|*.*|";
  request.initialDir = folder;
  ASSERT_TRUE(dialogs::AskOpenFile(request));
  EXPECT_EQ(request.chosen, folder + "/a.txt");
}

TEST_F(real_dialogs, save_dialog_asks_before_it_replaces_and_open_refuses_a_missing_file) {
  // "a" becomes the existing a.txt: the question, "&Nein" keeps the dialog.
  User("Speichern unter", [this](HWND d) {
    // With defaultExt "txt" (no dot here), "a" becomes a.txt, which exists. OFN_OVERWRITEPROMPT
    // then asks, and No returns to the dialog.
    TypeInto(d, 1152, "a");
    ClickItem(d, IDOK);
  });
  User("Speichern unter", [this](HWND box) { ClickItem(box, IDNO); });
  User("Speichern unter", [this](HWND d) {
    TypeInto(d, 1152, "A.txt");
    ClickItem(d, IDOK);
  });
  User("Speichern unter", [this](HWND box) { ClickItem(box, IDYES); });
  dialogs::OpenFileRequest save;
  save.owner = owner;
  save.initialDir = folder;
  save.defaultExt = "txt";
  save.flags = dialogs::OFN_OVERWRITEPROMPT;
  ASSERT_TRUE(dialogs::AskSaveFile(save));
  // The name was typed as A.txt, but the answer is the stored a.txt.
  EXPECT_EQ(save.chosen, folder + "/a.txt");

  User("\xC3\x96" "ffnen", [this](HWND d) {
    // With OFN_FILEMUSTEXIST, a missing name brings up a box. Enter dismisses it, the dialog
    // stays, and Cancel makes the question answer false.
    TypeInto(d, 1152, "fehlt");
    ClickItem(d, IDOK);
  });
  User("\xC3\x96" "ffnen", [this](HWND box) { DialogKey(box, VK_RETURN, '\r'); });
  User("\xC3\x96" "ffnen", [this](HWND d) { ClickItem(d, IDCANCEL); });
  dialogs::OpenFileRequest open;
  open.owner = owner;
  open.initialDir = folder;
  open.flags = dialogs::OFN_FILEMUSTEXIST;
  EXPECT_FALSE(dialogs::AskOpenFile(open));
}

TEST_F(real_dialogs, folder_browser_cuts_the_answer_to_the_maximum_length) {
  User("Ordner suchen", [this](HWND d) {
    TypeInto(d, 1152, folder);
    ClickItem(d, IDOK);
  });
  dialogs::BrowseFolderRequest request;
  request.owner = owner;
  // The answer is cut to maxLength characters: the first 10 of the folder path.
  request.maxLength = 10;
  ASSERT_TRUE(dialogs::AskBrowseFolder(request));
  EXPECT_EQ(request.chosen, folder.substr(0, 10));
}

TEST_F(real_dialogs, font_dialog_offers_the_mapped_faces) {
  User("Schriftart", [this](HWND d) {
    const std::vector<std::string> faces = Items(d, 300);
    for (const char* face : {"Arial", "Courier New", "Times New Roman"})
      EXPECT_NE(std::find(faces.begin(), faces.end(), face), faces.end()) << face;
    // The styles are listed with the dialog's German names in this order.
    EXPECT_EQ(Items(d, 301), (std::vector<std::string>{"Standard", "Kursiv", "Fett", "Fett Kursiv"}));
    // "x" in the size field is not a number; the dialog refuses it with a box.
    TypeInto(d, 302, "x");
    ClickItem(d, IDOK);
  });
  User("Schriftart", [this](HWND box) { DialogKey(box, VK_RETURN, '\r'); });  // "not a number"
  User("Schriftart", [this](HWND d) { ClickItem(d, IDCANCEL); });
  dialogs::ChooseFontRequest request;
  request.owner = owner;
  std::snprintf(request.logFont.lfFaceName, LF_FACESIZE, "Courier New");
  request.logFont.lfItalic = 1;
  // The dialog is started from the request's logFont, which is Courier New in italics.
  request.flags = dialogs::CF_INITTOLOGFONTSTRUCT;
  EXPECT_FALSE(dialogs::AskChooseFont(request));
}

// Over a device the dialog offers that device's faces and counts heights in
// its pixels both ways: a 300 dpi printer's -50 shows as 12 points, and 14
// points come back as -58; the screen (no device) counts at 96 dpi.
TEST_F(real_dialogs, font_dialog_counts_heights_in_the_pixels_of_its_device) {
  // A test printer at 300 dpi, so its pixel heights differ from the screen's.
  platform::print::AddTestPrinter({"Typenrad", "", "", platform::print::PrinterKind::kTestMetafiles, 300, {}, 0, 0,
                                   0, 0});
  const std::unique_ptr<Dc> printer = CreateIC("qmktest", "Typenrad", "TEST:", nullptr);
  ASSERT_TRUE(printer);
  const struct {
    Dc* device;
    int32_t shown, answered;
  } cases[] = {{nullptr, -16, -19}, {printer.get(), -50, -58}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    User("Schriftart", [this, &c](HWND d) {
      EXPECT_EQ(GetDlgItemText(d, 302), "12");
      // The face list must match FontFaces for the same device; nullptr stands for the screen.
      EXPECT_EQ(Items(d, 300), FontFaces(c.device));
      TypeInto(d, 302, "14");
      ClickItem(d, IDOK);
    });
    dialogs::ChooseFontRequest request;
    request.owner = owner;
    request.device = c.device;
    std::snprintf(request.logFont.lfFaceName, LF_FACESIZE, "Courier New");
    request.logFont.lfHeight = c.shown;
    request.flags = dialogs::CF_INITTOLOGFONTSTRUCT;
    ASSERT_TRUE(dialogs::AskChooseFont(request));
    EXPECT_EQ(request.logFont.lfHeight, c.answered);
    // pointSize counts tenths of a point, so 14 points are 140.
    EXPECT_EQ(request.pointSize, 140);
    EXPECT_EQ(FaceNameOf(request.logFont), "Courier New");
  }
}

TEST_F(real_dialogs, print_dialogs_list_every_queue_and_set_up_the_paper) {
  // A stand-in lpstat with two queues.
  const std::string bin = TempDir() + "/bin";
  fs::create_directories(bin);
  // The script prints two queue names. Putting its folder first on PATH and calling
  // RefreshPrinters makes them appear.
  std::ofstream(bin + "/lpstat") << "#!/bin/sh\necho Buero\necho Labor\n";
  fs::permissions(bin + "/lpstat", fs::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  platform::print::RefreshPrinters();

  User("Druckereinrichtung", [this](HWND d) {
    const std::vector<std::string> printers = Items(d, 400, true);
    // The ASSERT ends only this step. The list must start with QMK PDF, followed by the two queues
    // in the order lpstat printed them.
    ASSERT_GE(printers.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(printers.begin(), printers.begin() + 3),
              (std::vector<std::string>{"QMK PDF", "Buero", "Labor"}));
    ClickItem(d, 412);  // landscape
    ClickItem(d, IDOK);
  });
  dialogs::PrintDialogRequest setup;
  setup.owner = owner;
  setup.flags = PD_PRINTSETUP;
  setup.device = "Labor";
  const bool answered = dialogs::AskPrintDialog(setup);
  // PATH is restored before the checks, so a failing ASSERT cannot leave the fake lpstat in place
  // for later tests.
  setenv("PATH", path.c_str(), 1);
  platform::print::RefreshPrinters();
  ASSERT_TRUE(answered);
  EXPECT_EQ(setup.device, "Labor");
  // The answered output is the queue's own name.
  EXPECT_EQ(setup.output, "Labor");
  EXPECT_EQ(setup.devMode.dmOrientation, DMORIENT_LANDSCAPE);

  // Pages out of range are refused; 2 to 3 of 1 to 5 are taken.
  User("Drucken", [this](HWND d) {
    // "0" is outside pages 1 to maxPage, so the dialog shows a box. Enter closes it, and then 2 to
    // 3 is typed.
    TypeInto(d, 404, "0");
    ClickItem(d, IDOK);
  });
  User("Drucken", [this](HWND box) { DialogKey(box, VK_RETURN, '\r'); });
  User("Drucken", [this](HWND d) {
    TypeInto(d, 404, "2");
    TypeInto(d, 405, "3");
    ClickItem(d, IDOK);
  });
  dialogs::PrintDialogRequest print;
  print.owner = owner;
  print.maxPage = 5;
  ASSERT_TRUE(dialogs::AskPrintDialog(print));
  // A page range answer sets PD_PAGENUMS in the request's flags.
  EXPECT_TRUE(print.flags & PD_PAGENUMS);
  EXPECT_EQ(print.fromPage, 2);
  EXPECT_EQ(print.toPage, 3);

  // Without CUPS the PDF printer stands alone.
  setenv("PATH", "/nonexistent", 1);
  platform::print::RefreshPrinters();
  User("Druckereinrichtung", [this](HWND d) {
    EXPECT_EQ(Items(d, 400, true), (std::vector<std::string>{"QMK PDF"}));
    DialogKey(d, VK_ESCAPE, 0x1B);
  });
  dialogs::PrintDialogRequest alone;
  alone.owner = owner;
  alone.flags = PD_PRINTSETUP;
  EXPECT_FALSE(dialogs::AskPrintDialog(alone));
  // PATH and the printer list are restored for the tests that follow.
  setenv("PATH", path.c_str(), 1);
  platform::print::RefreshPrinters();
}

TEST_F(real_dialogs, pictures_of_each_kind) {
  // The fixed folder keeps the path shown in the open dialog's picture the same on every run.
  const std::string dir = PictureFolder();
  User("Frage", [this](HWND d) {
    EXPECT_TRUE(MatchesWindowGolden(d, kGoldens, "messagebox"));
    ClickItem(d, IDYES);
  });
  MessageBox(owner, "Soll die Datei gespeichert werden?", "Frage", MB_YESNOCANCEL | MB_ICONQUESTION | MB_HELP);

  User("\xC3\x96" "ffnen", [this](HWND d) {
    EXPECT_TRUE(MatchesWindowGolden(d, kGoldens, "opendialog"));
    ClickItem(d, IDCANCEL);
  });
  dialogs::OpenFileRequest open;
  open.owner = owner;
  open.filter = "Text-Dateien (*.TXT)";
  open.initialDir = dir;
  // Only the picture matters here; the answer is ignored.
  dialogs::AskOpenFile(open);

  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // HOME is restored right after the question, so later code sees the old value.
  setenv("HOME", dir.c_str(), 1);  // the browser starts there
  User("Ordner suchen", [this](HWND d) {
    EXPECT_TRUE(MatchesWindowGolden(d, kGoldens, "folderdialog"));
    ClickItem(d, IDCANCEL);
  });
  dialogs::BrowseFolderRequest folderRequest;
  folderRequest.owner = owner;
  folderRequest.title = "Ordner w\xE4hlen";
  dialogs::AskBrowseFolder(folderRequest);
  setenv("HOME", home.c_str(), 1);

  User("Farbe", [this](HWND d) {
    EXPECT_TRUE(MatchesWindowGolden(d, kGoldens, "colordialog"));
    ClickItem(d, IDCANCEL);
  });
  dialogs::ChooseColorRequest color;
  color.owner = owner;
  dialogs::AskChooseColor(color);

  // Started at Arial: the faces about it are the mapped ones and the
  // installed families.
  User("Schriftart", [this](HWND d) {
    EXPECT_TRUE(MatchesWindowGolden(d, kGoldens, "fontdialog"));
    ClickItem(d, IDCANCEL);
  });
  dialogs::ChooseFontRequest font;
  font.owner = owner;
  std::snprintf(font.logFont.lfFaceName, LF_FACESIZE, "Arial");
  font.logFont.lfWeight = 700;
  font.pointSize = 120;
  font.flags = dialogs::CF_INITTOLOGFONTSTRUCT | dialogs::CF_EFFECTS;
  dialogs::AskChooseFont(font);

  User("Drucken", [this](HWND d) {
    EXPECT_TRUE(MatchesWindowGolden(d, kGoldens, "printdialog"));
    ClickItem(d, IDCANCEL);
  });
  dialogs::PrintDialogRequest print;
  print.owner = owner;
  dialogs::AskPrintDialog(print);

  dialogs::FindReplaceRequest find;
  find.owner = owner;
  find.findWhat = "Suchtext";
  // The find dialog does not block: its picture is taken straight from the session's window, and
  // the session closes when the test ends.
  auto session = dialogs::AskFindReplace(find);
  ASSERT_TRUE(session);
  EXPECT_TRUE(MatchesWindowGolden(session->Window(), kGoldens, "finddialog"));
}

}  // namespace
