// The rich-edit window, the text editor window with its print-out and the
// memo and picture editors, driven headless in a frame with its client:
// loading and saving through streams, keywords bold as typed, search and
// replace, the status "line:column", commands, the owner's notices and the
// navigation messages, and how the windows look.
#include "runtime/toolkit/kxmemoed.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/controls/controls.h"
#include "platform/print/job.h"
#include "platform/win/icon.h"
#include "runtime/toolkit/kxdib.h"
#include "runtime/toolkit/kxmdiframe.h"
#include "runtime/toolkit/kxpicture.h"
#include "runtime/toolkit/tests/toolkit_ui.h"

using namespace kxmemoed;
using kxrichedit::TKxRichEdit;
using kxtexted::TKxMdiTextEditor;

namespace {

// The window kind of the text editor: the client registers a template for it, each text editor is
// built with it, and the focus test expects it as the wParam of WM_CHILDACTIVATED.
constexpr int16_t kTextKind = 7;

// An MDI client that registers two window templates, one for kind 0 and one for kTextKind, so that
// editors of the text kind can be added to it.
class Client : public kxmdi::TKxMdiClient {
 public:
  using TKxMdiClient::TKxMdiClient;
  void InitWindowTemplates() override {
    AddTemplate(new kxmdi::TWndTemplate(0, 31000, 1, 31000, 0, ""));
    AddTemplate(new kxmdi::TWndTemplate(kTextKind, 31007, 4, 31007, 0, "99999:999|"));
  }
};

// The data window of a form with the control that opened an editor: it
// records the navigation messages and the owner's notices.
class DataWindow : public fw::TWindow {
 public:
  // A popup style makes this a top-level window, so it needs no parent and stands for a form's
  // data window on its own.
  DataWindow() : fw::TWindow(nullptr, "Daten") { Attr.Style = win::WS_POPUP; }
  // Only the two navigation messages are taken here. Each is logged as "message wParam lParam" and
  // counts as handled; every other message goes to the base class.
  bool Find(fw::TEventInfo& e) override {
    if (e.msg == WM_NAVIGATERECORD || e.msg == WM_BACKTODATA) {
      // For example, the next-record command shows up in the tests as "2042 0 -3".
      seen.push_back(std::to_string(e.msg) + " " + std::to_string(e.wParam) + " " + std::to_string(e.lParam));
      return true;
    }
    return fw::TWindow::Find(e);
  }
  // One log in arrival order for the messages and also for the owner's notices, because
  // OwnerControl writes into it too. Tests clear it before the step they check.
  std::vector<std::string> seen;
};

// The editors' owner. It is a child of the data window, and each notice it gets is written into
// that window's log, so one vector shows the notices and the messages in the order they came.
class OwnerControl : public fw::TWindow, public TKxEditorOwner {
 public:
  explicit OwnerControl(DataWindow* data) : fw::TWindow(data, "Feld"), data_(data) {}
  void ActivateOwner() override { data_->seen.push_back("activated"); }
  void WindowClosed() override { data_->seen.push_back("closed"); }

 private:
  DataWindow* data_;
};

// The settings of a picture field: the viewer it makes shows to the mode.
struct ViewerSettings : TKxViewerSettings {
  // Display mode 1 is a mark: the picture test checks for it to see that the editor built its
  // viewer through these settings.
  kxobject::TPictureViewer* MakeViewer(fw::TWindow* parent, const char* title) override {
    auto* viewer = new kxobject::TPictureViewer(parent, title);
    viewer->SetDisplayMode(1);
    return viewer;
  }
};

class kxtexted_test : public toolkittest::DialogTest {
 protected:
  // The frame is visible at a fixed 420x300, so the golden images always have the same size. The
  // client is made as the frame's child before the frame's Create. The data window and the owner
  // control are separate windows outside the frame.
  void SetUp() override {
    DialogTest::SetUp();
    frame_ = new kxmdi::TKxMdiFrame("Frame", 31000);
    frame_->Attr.X = 0, frame_->Attr.Y = 0, frame_->Attr.W = 420, frame_->Attr.H = 300;
    frame_->Attr.Style |= win::WS_VISIBLE;
    client_ = new Client(frame_);
    ASSERT_TRUE(frame_->Create());
    data_ = new DataWindow;
    ASSERT_TRUE(data_->Create());
    owner_ = new OwnerControl(data_);
    ASSERT_TRUE(owner_->Create());
  }
  // Deleting the frame also takes the editors added to its client. The data window is deleted on
  // its own.
  void TearDown() override {
    delete frame_;
    delete data_;
    DialogTest::TearDown();
  }
  // Adds the child to the client, maximizes it through WM_MDIMAXIMIZE and gives it the focus, so
  // the input that follows goes to it. It returns the child, so a construction can be wrapped in
  // the call.
  template <class T>
  T* Add(T* child) {
    EXPECT_TRUE(client_->AddChild(child));
    win::SendMessage(client_->GetHandle(), win::WM_MDIMAXIMIZE, win::WPARAM(child->GetHandle().id), 0);
    win::SetFocus(child->GetHandle());
    return child;
  }
  TKxMdiTextEditor* TextEditor(const char* name = "Notiz") {
    return Add(new TKxMdiTextEditor(client_, name, kTextKind));
  }
  // The value -2 means "no end given" and makes an empty selection at from. For example, Caret(e,
  // 4) selects 4..4.
  static void Caret(TKxRichEdit* e, int from, int to = -2) { e->SetSelection(from, to == -2 ? from : to); }
  // This moves the selection as a side effect. A rich-edit control sets CFM_BOLD in the mask only
  // when the whole selection agrees on bold. So a range that is only partly bold answers false,
  // just like a range that is not bold at all.
  static bool BoldAt(TKxRichEdit* e, int from, int to) {
    e->SetSelection(from, to);
    win::CHARFORMAT cf;
    e->SendMessage(win::EM_GETCHARFORMAT, win::SCF_SELECTION, reinterpret_cast<win::LPARAM>(&cf));
    return (cf.dwMask & win::CFM_BOLD) && (cf.dwEffects & win::CFE_BOLD);
  }
  // The text of the status bar's field 1, where the tests expect the caret's "line:column".
  std::string Status() { return client_->StatusBar->Field(1)->GetText(); }
  // The stream is a temporary, so it is closed and flushed at the end of the statement, before the
  // path is returned. The binary mode writes the bytes unchanged, with no line-end translation.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  kxmdi::TKxMdiFrame* frame_ = nullptr;
  Client* client_ = nullptr;
  DataWindow* data_ = nullptr;
  OwnerControl* owner_ = nullptr;
};

// --- the rich-edit window ---

TEST_F(kxtexted_test, StreamsRoundTripAndOemTextIsConvertedOnLoad) {
  // Every test starts from a text editor that is maximized in the client and has the keyboard
  // focus, so the typed keys and the sent commands reach its rich-edit control.
  TKxMdiTextEditor* editor = TextEditor();
  struct Case {
    std::string bytes;
    bool oem;
    std::string text;
  };
  // The cases are: CR LF text kept as it is; OEM bytes converted on load; NUL and high bytes
  // round-tripped when the load is not OEM; and text made of would-be keywords, which must save
  // without any formatting bytes.
  const Case cases[] = {Case{"abc\r\ndef", false, "abc\r\ndef"}, Case{"M\x84nner\r\n\xe1", true, "M\xe4nner\r\n\xdf"},
                       Case{std::string("a\0\xff\x84", 4), false, std::string("a\0\xff\x84", 4)},
                       Case{"WENN a > 1 DANN\r\n\tb = 2\r\nENDE wenn\r\n", false, "WENN a > 1 DANN\r\n\tb = 2\r\nENDE wenn\r\n"}};
  for (const Case& c : cases) {
    kxobject::TMemStream in(0, 64);
    in.WriteHuge(c.bytes.data(), uint32_t(c.bytes.size()));
    // Writing left the stream's position at its end, so it is moved back to the start before
    // loading.
    in.Seek(0);
    editor->Editor->LoadFromStream(in, c.oem);
    kxobject::TMemStream out(0, 64);
    // WriteToStream answers 0 on success.
    EXPECT_EQ(editor->Editor->WriteToStream(out), 0);
    // The saved text is built from the block's data and size, not read as a C string, so a NUL
    // inside the text survives the comparison.
    const std::string saved(reinterpret_cast<const char*>(out.Block->Data), size_t(out.Size));
    EXPECT_EQ(saved, c.text);
    // The fuzz target's seeds: a flag byte (OEM load) and the bytes saved.
    if (const char* folder = std::getenv("KXRICHEDIT_WRITE_FUZZ_SEEDS"))
      std::ofstream(std::string(folder) + "/seed" + std::to_string(&c - &cases[0]), std::ios::binary)
          << char(c.oem) << saved;
  }
  editor->Editor->SetText("abc\r\ndef");
  EXPECT_EQ(editor->Editor->SendMessage(win::EM_LINEINDEX, 1), 5);
}

TEST_F(kxtexted_test, TypingAKeywordMakesItBoldAndOneMoreLetterTakesBoldAway) {
  TKxMdiTextEditor* editor = TextEditor();
  // The keyword is given in lower case, yet "Wenn" is made bold, so the match ignores case.
  editor->Editor->AddKeyword("wenn");
  // The trailing space ends the word, and the bold check that follows runs only after it.
  Type("Wenn ");
  EXPECT_TRUE(BoldAt(editor->Editor, 0, 4));
  Caret(editor->Editor, 4);
  // Inserting "s" at index 4 turns the word into "Wenns", which is no keyword, so none of 0..5 may
  // stay bold.
  Type("s");
  EXPECT_FALSE(BoldAt(editor->Editor, 0, 5));
  EXPECT_EQ(editor->Editor->GetText(), "Wenns ");
  // Pasted text is formatted as it comes in.
  Caret(editor->Editor, 6);
  ASSERT_TRUE(platform::ClipboardSetText("wenn x WENN"));
  editor->Editor->SendMessage(win::WM_COMMAND, kxrichedit::kCmEditPaste);
  // After the paste the text is "Wenns wenn x WENN": 6..10 is "wenn" and bold, 10..12 is " x" and
  // plain, and 13..17 is "WENN" and bold.
  EXPECT_TRUE(BoldAt(editor->Editor, 6, 10));
  EXPECT_FALSE(BoldAt(editor->Editor, 10, 12));
  EXPECT_TRUE(BoldAt(editor->Editor, 13, 17));
}

TEST_F(kxtexted_test, TabTypesATabOnlyWhereTabsAreWanted) {
  // The text editor wants tabs.
  TKxMdiTextEditor* editor = TextEditor();
  // The text editor turns a plain Tab into a tab character.
  Key(win::VK_TAB, '\t');
  EXPECT_EQ(editor->Editor->GetText(), "\t");
  // On a dialog the Tab key moves on; Ctrl+Tab types a tab.
  auto dialog = std::make_unique<fw::TWindow>(nullptr, "Dialog");
  dialog->Attr.Style = win::WS_POPUP | win::WS_VISIBLE;
  dialog->Attr.W = 200, dialog->Attr.H = 100;
  auto* edit = new TKxRichEdit(dialog.get(), 300, "", 0, 0, 100, 60);
  ASSERT_TRUE(dialog->Create());
  // The spy watches the dialog, the rich edit's parent, to see where a plain Tab goes.
  zettest::MessageSpy& spy = Spy(dialog->GetHandle());
  win::SetFocus(edit->GetHandle());
  Key(win::VK_TAB, '\t');
  EXPECT_EQ(edit->GetText(), "");
  // The key is passed up: the dialog gets exactly one WM_KEYDOWN, and the edit stays empty.
  EXPECT_EQ(spy.Messages({win::WM_KEYDOWN}), (std::vector<win::UINT>{win::WM_KEYDOWN}));
  // Ctrl is held down only for the second Tab. Settle lets the queued input run before the text is
  // checked.
  win::InjectKey(win::VK_CONTROL, true);
  Key(win::VK_TAB, '\t');
  win::InjectKey(win::VK_CONTROL, false);
  Settle();
  EXPECT_EQ(edit->GetText(), "\t");
}

TEST_F(kxtexted_test, ReadingAFileAsksForTheCharacterSetAndKeepsTheTextWhenItCannot) {
  TKxMdiTextEditor* editor = TextEditor();
  // Each case starts from "<>" with the caret between the brackets, so the result shows the file
  // text put in at the caret and everything around it unchanged.
  editor->SetText("<>");
  const std::string path = WriteFile("oem.txt", "Gr\x81\xe1" "e");
  // Line ends of every kind become CR LF, also a CR LF split where the file
  // is read in pieces; a CR before a CR LF is a line end of its own.
  const std::string split(2047, 'x');
  const std::string lf = WriteFile("lf.txt", "Zeile eins\nZeile zwei\n");
  // These bytes hold a lone CR, CR LF, a lone LF, CR CR LF (two line ends), LF LF, and a high byte
  // at the end that the answer No converts.
  const std::string mixed = WriteFile("mixed.txt", "a\rb\r\nc\nd\r\r\ne\n\n\x84");
  const std::string pieces = WriteFile("pieces.txt", split + "\r\ny");
  // A UTF-8 file is read as UTF-8 whatever the answer; so is a marked one.
  const std::string utf8 = WriteFile("utf8.txt", split + "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\n");
  const std::string marked = WriteFile("marked.txt", "\xEF\xBB\xBF" "Zeile\n");
  // LF becomes CR LF here as well, and the multi-byte sequences arrive as single characters.
  const std::string kUtf8Text = "<" + split + "Gr\xFC\xDF" "e aus K\xF6ln\r\n>";
  const std::string kAsked = "Datei \xf6" "ffnen: Ist die Datei im Windows-Zeichensatz angelegt worden?";
  struct Case {
    std::string path;
    int answer;  // the character-set question; 0: not asked
    std::string text;
    std::string last;
  };
  // In these cases the answer No converts the bytes from OEM and Yes keeps them as they are, as
  // the first two cases show for the same file.
  for (const Case& c : {Case{path, win::IDNO, "<Gr\xfc\xdf" "e>", kAsked}, Case{path, win::IDYES, "<Gr\x81\xe1" "e>", kAsked},
                        Case{lf, win::IDYES, "<Zeile eins\r\nZeile zwei\r\n>", kAsked},
                        Case{mixed, win::IDNO, "<a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\n\xe4>", kAsked},
                        Case{pieces, win::IDYES, "<" + split + "\r\ny>", kAsked},
                        Case{utf8, win::IDYES, kUtf8Text, kAsked}, Case{utf8, win::IDNO, kUtf8Text, kAsked},
                        Case{marked, win::IDNO, "<Zeile\r\n>", kAsked},
                        Case{TempDir() + "/fehlt.txt", win::IDYES, "<>", "Datei \xf6" "ffnen: Lesen aus Datei nicht m\xf6glich."}}) {
    editor->SetText("<>");
    editor->SetModified(false);
    Caret(editor->Editor, 1);
    // The scripted file dialog answers with the case's path, and the first message box gets the
    // case's answer.
    Answers().OpenFile(c.path).MessageBox(c.answer);
    // When nothing is read, one more OK is queued for the error box that follows the question.
    if (c.text == "<>") Answers().MessageBox(win::IDOK);
    editor->Editor->SendMessage(win::WM_COMMAND, kxrichedit::kCmReadText);
    EXPECT_EQ(editor->Editor->GetText(), c.text) << c.path;
    // The modified flag is cleared before each case and must be set exactly when text came in.
    EXPECT_EQ(editor->IsModified(), c.text != "<>");
    EXPECT_EQ(Answers().LastOpenFile().title, "Datei \xf6" "ffnen");
    // The last box is compared as "caption: text". For every file that could be read, that is the
    // character-set question, so the question is asked even for the UTF-8 and marked files.
    EXPECT_EQ(Answers().LastMessageBox().caption + ": " + Answers().LastMessageBox().text, c.last);
  }
}

TEST_F(kxtexted_test, TheContextMenuOffersSavingOnlyForAText) {
  TKxMdiTextEditor* editor = TextEditor();
  struct Case {
    const char* text;
    uint8_t canSave;
    bool enabled;
  };
  // Saving is offered only when there is text and CanSaveText is set: an empty text or a
  // CanSaveText of 0 disables the item.
  for (const Case& c : {Case{"", 1, false}, Case{"abc", 1, true}, Case{"abc", 0, false}}) {
    editor->SetText(c.text);
    editor->Editor->CanSaveText = c.canSave;
    // The scripted popup menu picks the item by its label. Only an enabled item opens the save
    // dialog, so only then is a save answer queued.
    Answers().PopupMenu("Text &speichern unter");
    if (c.enabled) Answers().SaveFile("", true);
    Clock().Advance(1000);  // no double click
    Click(editor->Editor->GetHandle(), 20, 20, win::MouseButton::kRight);
    // The menu's log line marks a disabled item with "(disabled)".
    EXPECT_EQ(Answers().Log().back().find("(disabled)") == std::string::npos, c.enabled) << c.text;
  }
}

TEST_F(kxtexted_test, SavingWritesTheTextOrSaysWhyItCouldNot) {
  TKxMdiTextEditor* editor = TextEditor();
  // A high byte is in the text, and the file must hold the same bytes, so saving converts nothing.
  editor->SetText("eins\r\nzwei\xe4");
  const std::string path = TempDir() + "/text.txt";
  Answers().SaveFile(path);
  editor->Editor->SendMessage(win::WM_COMMAND, kxrichedit::kCmSaveText);
  std::ifstream file(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "eins\r\nzwei\xe4");
  EXPECT_EQ(Answers().Log().back(), "save: Text speichern unter");
  // The target folder does not exist, so the write fails, and the box reports the failure under
  // the save dialog's title.
  Answers().SaveFile(TempDir() + "/fehlt/text.txt").MessageBox(win::IDOK);
  editor->Editor->SendMessage(win::WM_COMMAND, kxrichedit::kCmSaveText);
  EXPECT_EQ(Answers().LastMessageBox().caption, "Text speichern unter");
  EXPECT_EQ(Answers().LastMessageBox().text, "Fehler beim Lesen/Schreiben der Datei (-2)");
}

TEST_F(kxtexted_test, FindAndReplaceRunThroughTheOpenQuestionAndAlwaysEnd) {
  TKxMdiTextEditor* editor = TextEditor();
  // The replace command opens the scripted find-and-replace session. Its request asks for
  // replacing and hides the up/down choice.
  win::SendMessage(editor->GetHandle(), win::WM_COMMAND, kxtexted::kCmReplace);
  zettest::ScriptedFindReplace* dialog = Answers().FindReplaceSession();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->Request().replace);
  EXPECT_TRUE(dialog->Request().flags & dialogs::FR_HIDEUPDOWN);
  constexpr win::DWORD kDown = dialogs::FR_DOWN, kCase = dialogs::FR_MATCHCASE;
  enum Action { kNext, kReplace, kAll };
  struct Case {
    const char* text;
    int from, to;  // the selection before
    Action action;
    const char* find;
    const char* with;
    win::DWORD options;
    const char* result;
    int selFrom, selTo;  // the selection after (-1: not looked at)
    bool box;            // "Das Durchsuchen des Dokuments ist beendet."
  };
  // Replace-all does not scan the text it has just put in ("aaa" becomes "aaaaaa") and works on
  // the whole text whether FR_DOWN is set or not. Find-next searches backwards without FR_DOWN and
  // reports the end at the last match. Replace changes the selection only when it matches under
  // the options, and then moves on to the next match.
  for (const Case& c : {
           Case{"abc", 0, 0, kAll, "x", "y", kDown, "abc", -1, -1, false},
           Case{"aaa", 0, 0, kAll, "a", "aa", kDown, "aaaaaa", -1, -1, false},
           Case{"aaa", 0, 0, kAll, "a", "aa", 0, "aaaaaa", -1, -1, false},
           Case{"Aa aA", 0, 0, kAll, "a", "b", kDown | kCase, "Ab bA", -1, -1, false},
           Case{"Aa aA", 1, 1, kNext, "A", "", kDown | kCase, "Aa aA", 4, 5, false},
           Case{"Aa aA", 5, 5, kNext, "A", "", kDown | kCase, "Aa aA", 5, 5, true},
           Case{"ab ab", 5, 5, kNext, "ab", "", 0, "ab ab", 3, 5, false},
           Case{"Aa aA", 0, 1, kReplace, "a", "b", kDown | kCase, "Aa aA", 1, 2, false},
           Case{"Aa aA", 1, 2, kReplace, "a", "b", kDown | kCase, "Ab aA", 3, 4, false},
           Case{"Aa aA", 0, 1, kReplace, "a", "b", kDown, "ba aA", 1, 2, false}}) {
    editor->SetText(c.text);
    Caret(editor->Editor, c.from, c.to);
    // An OK answer is queued only for the case that ends with the end-of-search box.
    if (c.box) Answers().MessageBox(win::IDOK);
    if (c.action == kNext) dialog->FindNext(c.find, c.options);
    if (c.action == kReplace) dialog->Replace(c.find, c.with, c.options);
    if (c.action == kAll) dialog->ReplaceAll(c.find, c.with, c.options);
    EXPECT_EQ(editor->Editor->GetText(), c.result) << c.text << " " << c.find;
    win::CHARRANGE sel;
    editor->Editor->SendMessage(win::EM_EXGETSEL, 0, reinterpret_cast<win::LPARAM>(&sel));
    // The selection is checked only where the case gives one.
    if (c.selFrom >= 0) { EXPECT_EQ(std::pair(sel.cpMin, sel.cpMax), std::pair(c.selFrom, c.selTo)) << c.text << " " << c.find; }
    if (c.box) { EXPECT_EQ(Answers().Log().back(), "Suchen: Das Durchsuchen des Dokuments ist beendet."); }
  }
  // Find next repeats the last search; once the question closed it asks again.
  editor->SetText("x ab ab");
  Caret(editor->Editor, 0);
  dialog->FindNext("ab");
  win::SendMessage(editor->GetHandle(), win::WM_COMMAND, kxtexted::kCmFindNext);
  win::CHARRANGE sel;
  editor->Editor->SendMessage(win::EM_EXGETSEL, 0, reinterpret_cast<win::LPARAM>(&sel));
  EXPECT_EQ(sel.cpMin, 5);
  // Once the dialog is closed, find-next has no open question, so it opens the find dialog again
  // with the last text, as the log line "find: ab" shows.
  dialog->Close();
  win::SendMessage(editor->GetHandle(), win::WM_COMMAND, kxtexted::kCmFindNext);
  EXPECT_EQ(Answers().Log().back(), "find: ab");
}

// --- the text editor window ---

TEST_F(kxtexted_test, TheStatusShowsLineAndColumnOfTheCaret) {
  TKxMdiTextEditor* editor = TextEditor();
  editor->SetText("eins\r\nzwei\r\ndrei");
  struct Case {
    int at;
    const char* status;
  };
  for (const Case& c : {Case{12, "3:1"}, Case{0, "1:1"}, Case{8, "2:3"}, Case{16, "3:5"}}) {
    Caret(editor->Editor, c.at);
    EXPECT_EQ(Status(), c.status) << c.at;
  }
}

TEST_F(kxtexted_test, CommandsSelectAllAndDeleteTheCaretsLine) {
  TKxMdiTextEditor* editor = TextEditor();
  editor->SetText("eins\r\nzwei\r\ndrei");
  Caret(editor->Editor, 7);
  // The caret at 7 is inside "zwei". The line goes together with its CR LF, leaving "eins", CR LF,
  // "drei".
  win::SendMessage(editor->GetHandle(), win::WM_COMMAND, kxtexted::kCmDeleteLine);
  EXPECT_EQ(editor->Editor->GetText(), "eins\r\ndrei");
  win::SendMessage(editor->GetHandle(), win::WM_COMMAND, kxtexted::kCmSelectAll);
  win::CHARRANGE sel;
  editor->Editor->SendMessage(win::EM_EXGETSEL, 0, reinterpret_cast<win::LPARAM>(&sel));
  EXPECT_EQ(sel.cpMin, 0);
  // Select-all spans the remaining 10 characters.
  EXPECT_EQ(sel.cpMax, 10);
  char word[41];
  Caret(editor->Editor, 8);
  // The buffer holds 40 characters plus the NUL. Index 8 lies in "drei", at 6..10.
  EXPECT_TRUE(editor->GetWordAtCaret(word, 40));
  EXPECT_STREQ(word, "drei");
}

TEST_F(kxtexted_test, TheEditorsFocusActivatesTheWindowsKindAndItsFontIsPlain) {
  TKxMdiTextEditor* first = TextEditor("Eins");
  TKxMdiTextEditor* second = TextEditor("Zwei");
  zettest::MessageSpy& spy = Spy(client_->GetHandle());
  // Focusing the inner rich-edit control is enough: the client is told the kind, with the MDI
  // child's handle, not the rich edit's.
  win::SetFocus(first->Editor->GetHandle());
  bool told = false;
  // Any of the spied messages may be the notice, so the loop ORs over all of them.
  for (const zettest::SpiedMessage& m : spy.Entries())
    told = told || (m.message == kxmdi::WM_CHILDACTIVATED && m.wParam == win::WPARAM(kTextKind) &&
                    m.lParam == win::LPARAM(first->GetHandle().id));
  EXPECT_TRUE(told);
  EXPECT_EQ(first->Editor->SendMessage(win::WM_GETDLGCODE), 4);  // every key
  win::LOGFONT font;
  // Bold, italic and underline are asked for on purpose, to see that the editor drops them.
  font.lfHeight = 20, font.lfWeight = win::FW_BOLD, font.lfItalic = 1, font.lfUnderline = 1;
  second->SetFont(font);
  const auto* set = reinterpret_cast<const win::LOGFONT*>(second->Editor->SendMessage(win::WM_GETFONT));
  ASSERT_TRUE(set);
  // The font keeps the size but with the sign flipped to -20, and its weight and effects are reset
  // to plain.
  EXPECT_EQ(set->lfHeight, -20);
  EXPECT_EQ(set->lfWeight, win::FW_NORMAL);
  EXPECT_EQ(set->lfItalic + set->lfUnderline + set->lfStrikeOut, 0);
}

TEST_F(kxtexted_test, LoadingWithClearModifiedLeavesTheTextUnmodifiedUntilTyping) {
  TKxMdiTextEditor* editor = TextEditor("Modul");
  // The caption is "Texteditor - " followed by the name.
  EXPECT_EQ(editor->GetCaption(), "Texteditor - Modul");
  kxobject::TMemStream in(0, 64);
  in.WriteHuge("PROCEDURE x", 11);
  in.Seek(0);
  // With true, loading leaves the modified flag clear. Only the typing that follows sets it.
  editor->LoadText(in, true);
  EXPECT_FALSE(editor->IsModified());
  Type("a");
  EXPECT_TRUE(editor->IsModified());
  kxobject::TMemStream out(0, 64);
  // SaveText answers 0 on success and, with true, clears the modified flag.
  EXPECT_EQ(editor->SaveText(out, true), 0);
  EXPECT_FALSE(editor->IsModified());
}

TEST_F(kxtexted_test, PaginationGivesNoPageForNoTextAndAlwaysMovesOn) {
  // The "Streifen" printer is set up so narrow that the cases below expect one page for each line.
  // On "Seite" two lines fit on one page.
  platform::print::AddTestPrinter({"Streifen", "", "", platform::print::PrinterKind::kTestMetafiles, 100, {}, 0, 1480, 0, 1485});
  platform::print::AddTestPrinter({"Seite", "", "", platform::print::PrinterKind::kTestMetafiles, 100, {}, 0, 0, 0, 0});
  TKxMdiTextEditor* editor = TextEditor();
  struct Case {
    const char* printer;
    const char* text;
    int pages;
  };
  // Empty text gives no page at all. The three-line case must still reach 3 pages, one for each
  // line.
  for (const Case& c : {Case{"Seite", "", 0}, Case{"Seite", "eins\r\nzwei", 1}, Case{"Streifen", "eins\r\nzwei\r\ndrei", 3}}) {
    editor->SetText(c.text);
    auto dc = win::CreateDC("qmktest", c.printer, "TEST:", nullptr);
    ASSERT_TRUE(dc);
    kxtexted::TKxRichEditPrintout printout(*editor->Editor, "Notiz");
    // The page count is computed when the print parameters are set, from the device's full
    // printable size.
    printout.SetPrintParams(dc.get(), {dc->GetDeviceCaps(win::HORZRES), dc->GetDeviceCaps(win::VERTRES)});
    EXPECT_EQ(printout.PageCount, c.pages) << c.printer << " " << c.text;
  }
  // A whole job: the question, then one page a line on the narrow strip.
  platform::print::ClearTestJobs();
  editor->SetText("eins\r\nzwei");
  // The scripted print dialog chooses the "Streifen" device, so the job gets one page for each
  // line.
  Answers().PrintDialog([](dialogs::PrintDialogRequest& r) { r.device = "Streifen", r.driver = "qmktest", r.output = "TEST:"; });
  editor->Print(0, "Notiz");
  ASSERT_EQ(platform::print::TestJobs().size(), 1u);
  const auto& job = platform::print::TestJobs().back();
  ASSERT_EQ(job.pages.size(), 2u);
  const auto caps = platform::print::PrinterCaps(*platform::print::FindPrinter("Streifen"), nullptr);
  // Page 2 carries only the second line.
  const auto texts = platform::print::PageTexts(job.pages[1], caps);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "zwei");
  // The test printers are removed, so no later test sees them.
  platform::print::RemoveTestPrinters();
}

// A preview draws a page on its own DC: the printer's page scaled into the
// rectangle it gives, broken into lines as the printer breaks them; the
// window carries the text editor's icons.
TEST_F(kxtexted_test, APreviewDrawsThePrintersPageScaledIntoItsRectangle) {
  platform::print::AddTestPrinter({"Seite", "", "", platform::print::PrinterKind::kTestMetafiles, 100, {}, 0, 0, 0, 0});
  TKxMdiTextEditor* editor = TextEditor();
  EXPECT_EQ(win::HICON(uint32_t(win::SendMessage(editor->GetHandle(), win::WM_GETICON, win::ICON_BIG))),
            win::LoadIcon("TED_ICON"));
  EXPECT_EQ(win::HICON(uint32_t(win::SendMessage(editor->GetHandle(), win::WM_GETICON, win::ICON_SMALL))),
            win::LoadIcon("ZET_ICON"));
  // The icon lookups must not fail, or the comparisons above could pass with two empty handles.
  EXPECT_TRUE(win::LoadIcon("TED_ICON") && win::LoadIcon("ZET_ICON"));
  editor->SetText("eins\r\nzwei");
  auto printer = win::CreateDC("qmktest", "Seite", "TEST:", nullptr);
  ASSERT_TRUE(printer);
  kxtexted::TKxRichEditPrintout printout(*editor->Editor, "Notiz");
  printout.SetPrintParams(printer.get(), {printer->GetDeviceCaps(win::HORZRES), printer->GetDeviceCaps(win::VERTRES)});
  ASSERT_EQ(printout.PageCount, 1);
  // The preview is a memory DC with a white 200x280 bitmap. SetDC sends the drawing there instead
  // of to the printer, while the pagination stays the printer's.
  const std::unique_ptr<win::Dc> preview = win::Dc::CreateCompatible(nullptr);
  auto page = win::Bitmap::Create(200, 280, 32);
  page->Fill(win::RGB(255, 255, 255) | 0xFF000000u);
  preview->SelectBitmap(page);
  printout.SetDC(preview.get());
  win::RECT rect{0, 0, 200, 280};
  // Page 1 is drawn scaled into the given rectangle.
  printout.PrintPage(1, rect, 0);
  EXPECT_TRUE(printout.Formatted);
  // Ink in the page's top left corner only: the lines of a whole page,
  // scaled down.
  int inked = 0, low = 0;
  // Alpha is masked off, so any pixel that is not white counts as ink.
  for (int y = 0; y < 280; ++y)
    for (int x = 0; x < 200; ++x)
      if ((page->Get(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        ++inked;
        low = std::max(low, y);
      }
  EXPECT_GT(inked, 0);
  // The two lines take only the top of a full page, so after scaling all ink lies above row 40 of
  // 280.
  EXPECT_LT(low, 40);
  platform::print::RemoveTestPrinters();
}

TEST_F(kxtexted_test, TheTextEditorWithKeywordsLooksRight) {
  TKxMdiTextEditor* editor = TextEditor("Modul");
  // The last line of the text holds a word that only starts with a keyword.
  for (const char* k : {"wenn", "dann", "ende"}) editor->Editor->AddKeyword(k);
  kxobject::TMemStream in(0, 64);
  const std::string text = "WENN a > 1 DANN\r\n\tb = 2\r\nENDE wenn\r\nWennig";
  in.WriteHuge(text.data(), uint32_t(text.size()));
  in.Seek(0);
  // The caret is put at 0 before the snapshot, so the selection in the image is always the same.
  editor->LoadText(in, true);
  Caret(editor->Editor, 0);
  // The whole frame is compared, status bar included.
  EXPECT_TRUE(MatchesWindowGolden(frame_->GetHandle(), ZET_TOOLKIT_TESTS_DIR, "text_editor_keywords"));
}

// --- the memo and picture editors ---

TEST_F(kxtexted_test, EditorsCloseWithoutAskingAndTellTheirOwner) {
  auto* memo = Add(new TMemoEditor(client_, owner_, "Bemerkung", 9));
  EXPECT_EQ(memo->GetCaption(), "Memoeditor - Bemerkung");
  // The text is changed and marked modified, yet CanClose still answers true: the memo editor does
  // not ask to save.
  memo->SetText("geändert");
  memo->SetModified(true);
  EXPECT_TRUE(memo->CanClose());
  // Going back to the data closes the memo window, and its owner hears "closed".
  win::SendMessage(memo->GetHandle(), win::WM_COMMAND, kCmBackToData);
  EXPECT_FALSE(win::IsWindow(memo->GetHandle()));
  EXPECT_EQ(data_->seen.back(), "closed");

  auto* image = Add(new TImageEditor(client_, owner_, "Foto", 8, nullptr));
  EXPECT_EQ(image->GetCaption(), "Bildfenster - Foto");
  // Adding the picture editor has already told the owner "activated".
  EXPECT_EQ(data_->seen.back(), "activated");
  data_->seen.clear();
  win::SendMessage(image->GetHandle(), win::WM_COMMAND, kCmBackToData);
  EXPECT_TRUE(win::IsWindow(image->GetHandle()));
  // On the picture editor the same command leaves the window open. It sends one message to the
  // data window and tells the owner nothing.
  EXPECT_EQ(data_->seen, (std::vector<std::string>{"2043 0 0"}));
  EXPECT_TRUE(image->CanClose());
  // Deleting the window is what tells the owner "closed" here.
  delete image;
  EXPECT_EQ(data_->seen.back(), "closed");
}

TEST_F(kxtexted_test, NavigationCommandsReachTheOwnersParent) {
  auto* memo = Add(new TMemoEditor(client_, owner_, "Bemerkung", 9));
  auto* image = Add(new TImageEditor(client_, owner_, "Foto", 8, nullptr));
  struct Case {
    int command;
    const char* message;
  };
  // Both kinds of editor must send the same message for each command: 2042 to the data window with
  // wParam 0 and lParam -1 to -6.
  for (fw::TWindow* editor : {static_cast<fw::TWindow*>(memo), static_cast<fw::TWindow*>(image)}) {
    for (const Case& c : {Case{kCmFirstRecord, "2042 0 -1"}, Case{kCmPreviousRecord, "2042 0 -2"},
                          Case{kCmNextRecord, "2042 0 -3"}, Case{kCmLastRecord, "2042 0 -4"},
                          Case{kCmPreviousMark, "2042 0 -5"}, Case{kCmNextMark, "2042 0 -6"}}) {
      data_->seen.clear();
      win::SendMessage(editor->GetHandle(), win::WM_COMMAND, win::WPARAM(c.command));
      EXPECT_EQ(data_->seen, (std::vector<std::string>{c.message})) << editor->GetCaption();
    }
  }
}

TEST_F(kxtexted_test, TheMemoEditorWrapsItsText) {
  auto* memo = Add(new TMemoEditor(client_, owner_, "Bemerkung", 9));
  memo->SetText("Ein langer Text, der am Rand des Fensters umbricht und weiter unten fortgesetzt wird.");
  // More than one line for a single-line text means the memo editor wraps it.
  EXPECT_GT(memo->Editor->SendMessage(win::EM_GETLINECOUNT), 1);
  EXPECT_TRUE(MatchesWindowGolden(frame_->GetHandle(), ZET_TOOLKIT_TESTS_DIR, "memo_editor"));
}

TEST_F(kxtexted_test, TheMemoEditorReadsAFileWithUnixLineEndsIntoTheSelectionLineByLine) {
  auto* memo = Add(new TMemoEditor(client_, owner_, "Bemerkung", 9));
  memo->SetText("Kontakt auf der Messe.\r\n");
  memo->SetModified(false);
  // Index 24 is the end of the existing text: 22 characters plus CR LF.
  Caret(memo->Editor, 24);
  // Yes keeps the file's bytes as they are. The LF line ends still become CR LF, and the lines go
  // in at the caret.
  Answers().OpenFile(WriteFile("memo.txt", "Zeile eins\nZeile zwei\n")).MessageBox(win::IDYES);
  win::SendMessage(memo->GetHandle(), win::WM_COMMAND, kxrichedit::kCmReadText);
  EXPECT_EQ(memo->Editor->GetText(), "Kontakt auf der Messe.\r\nZeile eins\r\nZeile zwei\r\n");
  EXPECT_TRUE(memo->IsModified());
}

TEST_F(kxtexted_test, ThePictureEditorPrintsTheTitleAloneWithoutAPicture) {
  platform::print::AddTestPrinter({"Bilder", "", "", platform::print::PrinterKind::kTestMetafiles, 100, {}, 0, 0, 0, 0});
  platform::print::ClearTestJobs();
  // No viewer settings are given, so there is no picture. The printed page must then hold the
  // title and nothing more.
  auto* image = Add(new TImageEditor(client_, owner_, "Foto", 8, nullptr));
  Answers().PrintDialog([](dialogs::PrintDialogRequest& r) { r.device = "Bilder", r.driver = "qmktest", r.output = "TEST:"; });
  image->Print(0, "Foto");
  ASSERT_EQ(platform::print::TestJobs().size(), 1u);
  const auto& job = platform::print::TestJobs().back();
  ASSERT_EQ(job.pages.size(), 1u);
  const auto texts = platform::print::PageTexts(job.pages[0], platform::print::PrinterCaps(*platform::print::FindPrinter("Bilder"), nullptr));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Foto");
  platform::print::RemoveTestPrinters();
}

TEST_F(kxtexted_test, ThePictureEditorShowsItsViewersPicture) {
  ViewerSettings settings;
  auto* image = Add(new TImageEditor(client_, owner_, "Foto", 8, &settings));
  kxobject::DibBuilder b;
  // A 40x20 DIB at 24 bits. Start answers 1 when the buffer is ready.
  ASSERT_EQ(b.Start(40, 20, 24, 0), 1);
  for (int32_t row = 0; row < 20; ++row)
    for (int32_t x = 0; x < 40; ++x) b.Row(row)[3 * x + (x < 20 ? 2 : 0)] = 0xFF;
  image->Viewer->SetPicture(std::make_unique<kxobject::TKxDibGraphic>(
      std::make_unique<kxobject::TKxDib>(b.Finish(), true), kxobject::kPictureBmp));
  // The settings' mark, display mode 1, shows that the editor's viewer came from MakeViewer.
  EXPECT_EQ(image->Viewer->DisplayMode, 1);
  EXPECT_TRUE(MatchesWindowGolden(frame_->GetHandle(), ZET_TOOLKIT_TESTS_DIR, "picture_editor"));
}

TEST_F(kxtexted_test, TheSmallMemoEditorIsFilledByItsTextAndTellsItsOwnerOnce) {
  // The small memo editor has no parent and stands as its own window, but it has an owner.
  auto* editor = new TKxSmallMemoEditor(nullptr, owner_, "Bemerkung");
  editor->Attr.X = 30, editor->Attr.Y = 40, editor->Attr.W = 300, editor->Attr.H = 160;
  editor->Attr.Style |= win::WS_VISIBLE;
  ASSERT_TRUE(editor->Create());
  EXPECT_EQ(win::GetDlgCtrlID(editor->Editor->GetHandle()), TKxSmallMemoEditor::kEditorId);
  // The editor has no border, so it can fill the client area edge to edge.
  EXPECT_FALSE(win::GetWindowLongPtr(editor->Editor->GetHandle(), win::GWL_STYLE) & win::WS_BORDER);
  const win::HICON icon = win::LoadIcon("MMD_ICON");
  ASSERT_TRUE(icon);
  for (const win::WPARAM which : {win::ICON_BIG, win::ICON_SMALL})
    EXPECT_EQ(win::SendMessage(editor->GetHandle(), win::WM_GETICON, which, 0), win::LRESULT(icon.id));
  // The face, size and weight are checked, not merely that some font is set.
  EXPECT_EQ(editor->GetFont().lfHeight, -13);  // 10 points at 96 dpi
  EXPECT_EQ(editor->GetFont().lfWeight, 400);
  EXPECT_STREQ(editor->GetFont().lfFaceName, "Arial");
  // The text fills the client area, also after sizing.
  for (const win::SIZE size : {win::SIZE{300, 160}, win::SIZE{220, 120}}) {
    // After each resize the editor's client rectangle must end where the window's client area
    // ends.
    win::MoveWindow(editor->GetHandle(), 30, 40, size.cx, size.cy);
    win::RECT client, text;
    win::GetClientRect(editor->GetHandle(), &client);
    win::GetClientRect(editor->Editor->GetHandle(), &text);
    EXPECT_EQ(text.right, client.right);
    EXPECT_EQ(text.bottom, client.bottom);
  }
  // The first size is restored before the snapshot, so the golden image keeps its size.
  win::MoveWindow(editor->GetHandle(), 30, 40, 300, 160);
  win::SetWindowText(editor->Editor->GetHandle(), "Liefern Sie bitte nur vormittags; der Hof ist ab 12 Uhr gesperrt.");
  EXPECT_TRUE(MatchesWindowGolden(editor->GetHandle(), ZET_TOOLKIT_TESTS_DIR, "small_memo_editor"));
  data_->seen.clear();
  // Closing tells the owner once, and the delete that follows must not tell it again.
  win::SendMessage(editor->GetHandle(), win::WM_CLOSE);
  EXPECT_EQ(data_->seen, (std::vector<std::string>{"closed"}));
  delete editor;
  EXPECT_EQ(data_->seen, (std::vector<std::string>{"closed"}));
  // Deleted while open, it tells its owner too.
  editor = new TKxSmallMemoEditor(nullptr, owner_, "Bemerkung");
  ASSERT_TRUE(editor->Create());
  delete editor;
  EXPECT_EQ(data_->seen, (std::vector<std::string>{"closed", "closed"}));
}

}  // namespace
