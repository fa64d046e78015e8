// Headless user-interface tests: a fixture that gives every test the same
// world, and the tools that drive and watch windows.
//
// What UiTest sets up for each test, and takes down after it:
//   1. The test font (boxes of fixed metrics), the 1024 x 768 headless screen
//      at 96 dpi, fixed system colours.
//   2. A virtual clock starting at 0 that only the test (Advance) or an idle
//      wait for a timer moves.
//   3. Temporary XDG folders (config, data, cache, runtime) and home folder
//      (HOME, with XDG_DOCUMENTS_DIR unset: the home's own folders count),
//      removed after.
//   4. The script: steps the headless display runs when every loop waits,
//      each once, in order, when its condition holds. A later step waits for
//      the one before it. Steps left over fail the test.
//   5. A clean window system before and after (ResetWindowSystem).
//   6. The scripted interaction provider (Answers()): questions are answered
//      from a queue per kind (message box, open file, folder), in order, each
//      answer optionally only for a question whose text holds a given part;
//      every question is logged. A question with no answer of its kind left,
//      or whose text does not match, fails the test (and stays unanswered);
//      so does an answer never used. A pop-up menu without an answer is
//      dismissed (0) and logged, as a user who clicks beside it.
//
// Spy(h) records the messages the procs of h (and with children, of its
// descendants) receive, sent or posted, in order; tests compare the record
// with a table of expected messages.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs/provider.h"
#include "platform/display/headless/headless.h"
#include "platform/win/clock.h"
#include "platform/win/input.h"
#include "platform/win/menubar.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace zettest {

struct SpiedMessage {
  win::HWND hwnd;
  win::UINT message = 0;
  win::WPARAM wParam = 0;
  win::LPARAM lParam = 0;
  bool posted = false;
  bool operator==(const SpiedMessage&) const = default;
};

class MessageSpy {
 public:
  MessageSpy(win::HWND hwnd, bool children) : hwnd_(hwnd), children_(children) {}
  // The message numbers received so far, optionally only those in `only`.
  std::vector<win::UINT> Messages(const std::vector<win::UINT>& only = {}) const;
  const std::vector<SpiedMessage>& Entries() const { return entries_; }
  void Clear() { entries_.clear(); }
  void Record(const SpiedMessage& m);

 private:
  win::HWND hwnd_;
  bool children_;
  std::vector<SpiedMessage> entries_;
};

class ScriptedAnswers;

// A find or replace dialog the test works: each call presses a button with
// the texts and options (FR_DOWN, FR_WHOLEWORD, FR_MATCHCASE) typed, and the
// owner gets the message at once.
class ScriptedFindReplace final : public dialogs::FindReplaceSession {
 public:
  ScriptedFindReplace(const dialogs::FindReplaceRequest& request, ScriptedAnswers* answers);
  ~ScriptedFindReplace() override;
  void FindNext(std::string findWhat, win::DWORD options = dialogs::FR_DOWN);
  void Replace(std::string findWhat, std::string replaceWith, win::DWORD options = dialogs::FR_DOWN);
  void ReplaceAll(std::string findWhat, std::string replaceWith, win::DWORD options = dialogs::FR_DOWN);
  void Close();

 private:
  friend class ScriptedAnswers;
  void Press(win::DWORD action, std::string findWhat, std::string replaceWith, win::DWORD options);
  ScriptedAnswers* answers_;
};

class ScriptedAnswers final : public dialogs::InteractionProvider {
 public:
  ScriptedAnswers() = default;
  ~ScriptedAnswers() override;
  ScriptedAnswers(const ScriptedAnswers&) = delete;
  ScriptedAnswers& operator=(const ScriptedAnswers&) = delete;
  // Queues an answer for the next question of its kind; IfText narrows the
  // answer queued last to a question whose text (a box's text, a file or
  // folder question's title) holds the part.
  ScriptedAnswers& MessageBox(int answer);
  // The user chooses path (OK), or cancels when cancel is set.
  ScriptedAnswers& OpenFile(std::string path, bool cancel = false);
  ScriptedAnswers& BrowseFolder(std::string path, bool cancel = false);
  // The print or print set-up question: choose fills in the request (printer,
  // pages) and the user presses OK, or the user cancels when choose is empty.
  ScriptedAnswers& PrintDialog(std::function<void(dialogs::PrintDialogRequest&)> choose);
  // The next help question (not the closing notice): the viewer shows the
  // file, or finds none when shown is false.
  ScriptedAnswers& Help(bool shown = true);
  ScriptedAnswers& IfText(std::string part);
  // The colour question: the user picks color (OK), or cancels.
  ScriptedAnswers& ChooseColor(win::COLORREF color, bool cancel = false);
  // The next pop-up menu: the user picks the item with this text (UTF-8, as
  // shown with its "&", without the part from a tab on) or this command,
  // wherever it lies in the pop-up's tree. A disabled item cannot be picked:
  // the menu answers 0. Picking an item that is not there fails the test.
  ScriptedAnswers& PopupMenu(std::string item);
  ScriptedAnswers& PopupMenu(win::UINT command);
  // The next pop-up menu is worked by the input the test feeds in (keys,
  // clicks): the menu loop runs as for a real user.
  ScriptedAnswers& PopupMenuByInput();
  // The save question: the user chooses path (OK) as the final name, or
  // cancels.
  ScriptedAnswers& SaveFile(std::string path, bool cancel = false);
  // The font question: choose fills in the request (logFont, pointSize) and
  // the user presses OK, or the user cancels when choose is empty.
  ScriptedAnswers& ChooseFont(std::function<void(dialogs::ChooseFontRequest&)> choose);
  // The find or replace dialog open now (the last one asked for, until its
  // owner destroys it), or null.
  ScriptedFindReplace* FindReplaceSession() const { return session_; }

  void MessageBox(dialogs::MessageBoxRequest& request) override;
  void OpenFile(dialogs::OpenFileRequest& request) override;
  void BrowseFolder(dialogs::BrowseFolderRequest& request) override;
  void PrintDialog(dialogs::PrintDialogRequest& request) override;
  void ChooseColor(dialogs::ChooseColorRequest& request) override;
  void TrackPopupMenu(dialogs::TrackPopupMenuRequest& request) override;
  void Help(dialogs::HelpRequest& request) override;
  void SaveFile(dialogs::OpenFileRequest& request) override;
  void ChooseFont(dialogs::ChooseFontRequest& request) override;
  // Needs no queued answer: the test drives the session.
  std::unique_ptr<dialogs::FindReplaceSession> FindReplace(const dialogs::FindReplaceRequest& request) override;
  // Every question asked, as "caption: text" (boxes), "open: title",
  // "folder: title", "print: print", "print: setup" and "popup: item" (the
  // item picked; "-" when dismissed, " (disabled)" after one not pickable;
  // "input: command" for a pop-up worked by input), "color: RRGGBB" (the
  // colour shown first) and "help: FILE contents", "help: FILE context N",
  // "help: FILE macro TEXT", "help: FILE key WORD", "help: FILE quit"; "save: title", "font: FACE"
  // (the face shown first), "find: TEXT" and "replace: TEXT" (the text shown
  // first); "findreplace: ACTION FIND|REPLACE" for every button pressed
  // (ACTION next, replace, all or close).
  const std::vector<std::string>& Log() const { return log_; }
  // The requests as they were asked, the last of each kind.
  const dialogs::MessageBoxRequest& LastMessageBox() const { return lastBox_; }
  const dialogs::OpenFileRequest& LastOpenFile() const { return lastOpen_; }
  const dialogs::TrackPopupMenuRequest& LastPopupMenu() const { return lastPopup_; }
  const dialogs::ChooseColorRequest& LastChooseColor() const { return lastColor_; }
  // Fails the test for every answer left over.
  void ExpectAllUsed();

 private:
  friend class ScriptedFindReplace;
  enum Kind { kBox, kOpen, kFolder, kPrint, kPopup, kColor, kHelp, kSave, kFont, kKinds };
  struct Answer {
    int value = 0;
    std::string path;
    bool cancel = false;
    std::string part;
    std::function<void(dialogs::PrintDialogRequest&)> choose;
    std::string item;  // a pop-up menu's item by text, else by value
    bool byInput = false;  // a pop-up menu worked in the menu loop
    std::function<void(dialogs::ChooseFontRequest&)> font;
    Answer&& Value(int v) && { value = v; return std::move(*this); }
    Answer&& Path(std::string p, bool c) && { path = std::move(p); cancel = c; return std::move(*this); }
    Answer&& Item(std::string i) && { item = std::move(i); return std::move(*this); }
  };
  // The next answer of a kind for a question, or null (the test failed).
  const Answer* Take(Kind kind, const std::string& text);
  // A question answered by a path (open, save, folder): logged as
  // "<label>: <title>", answered by the next path of its kind.
  template <class Request>
  void AnswerPath(Kind kind, const char* label, Request& request);
  ScriptedAnswers& Queue(Kind kind, Answer answer);

  std::vector<Answer> answers_[kKinds];
  Answer taken_;
  Kind lastQueued_ = kBox;
  std::vector<std::string> log_;
  dialogs::MessageBoxRequest lastBox_;
  dialogs::OpenFileRequest lastOpen_;
  dialogs::TrackPopupMenuRequest lastPopup_;
  dialogs::ChooseColorRequest lastColor_;
  ScriptedFindReplace* session_ = nullptr;
};

// What a shell command writes to its standard output ("" when it cannot
// be started).
std::string CommandOutput(const std::string& command);

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  win::VirtualClock& Clock() { return clock_; }
  display::HeadlessBackend& Display() { return backend_; }
  const std::string& TempDir() const { return temp_; }

  MessageSpy& Spy(win::HWND hwnd, bool children = false);
  ScriptedAnswers& Answers() { return answers_; }
  // Installs the real provider for this test instead of the scripted one:
  // questions show the system's own dialogs, which the test works with
  // script steps (When), ClickItem and TypeInto.
  void UseRealDialogs();
  // The active window (or the focus's top-level window) when it is visible,
  // enabled and has this caption (UTF-8): the innermost of nested dialogs.
  // Null otherwise.
  static win::HWND ShownDialog(std::string_view captionUtf8);
  // A click on the middle of a dialog's item.
  void ClickItem(win::HWND dialog, int id);
  // A key pressed in a dialog, its messages handled through the dialog's
  // keyboard interface (Enter, Esc, Tab, mnemonics) as its own loop would.
  void DialogKey(win::HWND dialog, win::UINT vk, uint8_t character = 0);
  // Focuses a dialog's item, selects its text and types over it.
  void TypeInto(win::HWND dialog, int id, std::string_view utf8);

  // Script steps (rule 4).
  void When(std::function<bool()> condition, std::function<void()> action, std::string name = "step");
  void Then(std::function<void()> action, std::string name = "step") {
    When([] { return true; }, std::move(action), std::move(name));
  }

  // Input at a client position of hwnd, then every message it causes is handled.
  void Click(win::HWND hwnd, int x, int y, win::MouseButton button = win::MouseButton::kLeft);
  // A click on a window's own scroll bar (SB_HORZ, SB_VERT) shown beside its
  // client area: on its lower (right) arrow, or on its track just before
  // that arrow (past a thumb that stands at the start).
  enum class BarPart { kLowerArrow, kLowerTrack };
  void ClickScrollBar(win::HWND hwnd, int bar, BarPart part);
  // Types UTF-8 text into the focus window: per character its key (with
  // Shift for capitals) and its cp1252 character.
  void Type(std::string_view utf8);
  void Key(win::UINT vk, uint8_t character = 0);
  // Chooses from hwnd's menu bar by item texts (UTF-8, as shown with their
  // "&", without the part from a tab on), e.g. Menu(h, {"&Datei",
  // "&Öffnen..."}): each pop-up opened on the way runs its enablers; an
  // enabled command is sent. False when an item on the way is disabled; a
  // missing item fails the test.
  bool Menu(win::HWND hwnd, std::initializer_list<std::string_view> items);
  // Handles every message waiting now (no blocking).
  void Settle() { win::PumpWaiting(); }

  // The window's pixels compared with goldens/<name>.png under goldenDir.
  ::testing::AssertionResult MatchesWindowGolden(win::HWND hwnd, const std::string& goldenDir,
                                                 const std::string& name);

 private:
  struct Step {
    std::function<bool()> condition;
    std::function<void()> action;
    std::string name;
  };
  static void Observe(win::HWND, win::UINT, win::WPARAM, win::LPARAM, bool posted, void* self);
  bool RunStep();

  win::VirtualClock clock_;
  display::HeadlessBackend backend_;
  std::string temp_;
  std::vector<std::pair<std::string, std::string>> savedEnv_;
  std::vector<std::unique_ptr<MessageSpy>> spies_;
  std::vector<Step> steps_;
  ScriptedAnswers answers_;
  std::unique_ptr<dialogs::InteractionProvider> realDialogs_;
};

// The virtual key and cp1252 character of one typed character (German layout):
// letters and digits by their capital, ä 0xDE, ö 0xC0, ü 0xBA, ß 0xDB.
struct TypedKey {
  win::UINT vk = 0;
  bool shift = false;
  uint8_t character = 0;
};
TypedKey KeyForCharacter(uint8_t cp1252);

// Picks an item of menu for owner as a user would: the item with the text
// (UTF-8, before a tab) or, for an empty text, the command, searched through
// the sub-menus; each sub-menu opened on the way sends owner WM_INITMENUPOPUP
// first. Answers the command, 0 when the item is disabled; fails the test and
// answers 0 when there is no such item.
win::UINT PickMenuItem(win::HMENU menu, win::HWND owner, const std::string& text, win::UINT command);

}  // namespace zettest
