// Interaction providers: the system's dialogs as one interface that a test
// can script and the real user interface implements.
//
// What always holds:
//   1. Every question goes through the current provider; each function takes
//      a request record and fills in its answer.
//   2. Without a provider a question answers 0 (no answer), so nothing blocks
//      where no one can be asked (batch runs).
//   3. One provider is current at a time; whoever installs one keeps it
//      alive while it is current.
//   4. The questions the layers below ask go to the current provider too:
//      installing one installs the pop-up menu's and the "QMK PDF"
//      printer's file question ("PDF-Datei speichern unter", a save
//      question over "*.pdf" that asks before it replaces a file); without
//      a provider neither is asked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <memory>

#include "platform/controls/richedit.h"
#include "platform/fonts/logfont.h"
#include "platform/print/printers.h"
#include "platform/win/menu.h"
#include "platform/win/winuser.h"

namespace win {

// Message box types and answers.
constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_YESNOCANCEL = 0x03;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

constexpr UINT MB_ABORTRETRYIGNORE = 0x02;
constexpr UINT MB_RETRYCANCEL = 0x05;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_HELP = 0x4000;
constexpr UINT MB_TASKMODAL = 0x2000;

// Asks the current provider; texts are cp1252. A help id other than 0 is
// the box's help context (its Help button asks for it).
int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type, uint32_t helpId = 0);

// Print dialog flags.
constexpr DWORD PD_PAGENUMS = 0x2;
constexpr DWORD PD_PRINTSETUP = 0x40;
constexpr DWORD PD_RETURNDC = 0x100;
constexpr DWORD PD_RETURNDEFAULT = 0x400;

}  // namespace win

namespace dialogs {

struct MessageBoxRequest {
  win::HWND owner;
  std::string text;
  std::string caption;
  win::UINT type = 0;
  int answer = 0;  // filled in by the provider
  uint32_t helpId = 0;
};

// The open-file question: where it starts and what the user chose.
struct OpenFileRequest {
  win::HWND owner;
  std::string title;
  std::string filter;      // pairs "name|pattern|", as the caller gives them
  std::string initialDir;  // "" starts where the provider likes
  std::string fileName;    // the name shown at first
  uint32_t flags = 0;
  bool answer = false;     // true: chosen holds the path
  std::string chosen;
  // The save question: added to a typed name without an extension (".txt"
  // or "txt"; "" adds none).
  std::string defaultExt;
};

// Open and save flags: with OFN_OVERWRITEPROMPT the save question asks before
// it answers a file that exists.
constexpr uint32_t OFN_OVERWRITEPROMPT = 0x2;
// With OFN_FILEMUSTEXIST the open question answers only a file that exists.
constexpr uint32_t OFN_FILEMUSTEXIST = 0x1000;

// The folder question; the browser starts at its root.
struct BrowseFolderRequest {
  win::HWND owner;
  std::string title;
  bool answer = false;  // true: chosen holds the folder
  std::string chosen;
  size_t maxLength = 0;  // chosen holds at most this many bytes; 0: no limit
};

// The print question, or with PD_PRINTSETUP the print set-up question: the
// printer (names and device mode) and, for printing, the pages. On OK the
// provider sets answer and leaves the choice in the fields.
struct PrintDialogRequest {
  win::HWND owner;
  win::DWORD flags = 0;
  int fromPage = 1, toPage = 1, minPage = 1, maxPage = 1;
  std::string driver, device, output;
  win::DevMode devMode;
  bool answer = false;
};

// The pop-up menu question (win::TrackPopupMenu asks it): the menu shown at a
// screen point for its owner; the provider answers the chosen command, 0 for
// none.
struct TrackPopupMenuRequest {
  win::HMENU menu;
  win::UINT flags = 0;
  win::POINT point;  // screen
  win::HWND owner;
  win::UINT answer = 0;
};

// The colour question: the colour shown first (with CC_RGBINIT) and the
// caller's 16 custom colours, which the user may change; on OK the provider
// sets answer and the chosen colour.
constexpr win::DWORD CC_RGBINIT = 0x1;
struct ChooseColorRequest {
  win::HWND owner;
  win::COLORREF color = 0;
  win::DWORD flags = 0;
  win::COLORREF* customColors = nullptr;  // 16 of them
  bool answer = false;
};
// The help question: the help viewer on a help file. Commands: 1 a topic by
// its context number (data), 2 the viewer closes the file (a notice: the
// answer is not looked at), 3 the contents, 0x101 a keyword search (macro
// holds the keyword), 0x102 a help macro (macro).
// answer: the viewer could show the file.
struct HelpRequest {
  win::HWND owner;
  std::string file;
  uint32_t command = 0;
  uintptr_t data = 0;
  std::string macro;
  bool answer = false;
  // The context number of the help on the help in this file: what F1
  // shows in the file's window (0: its contents).
  uint32_t helpOnHelp = 0;
};

// The font question over a device: the faces that device offers, the font
// shown first (with CF_INITTOLOGFONTSTRUCT) and, on OK, the chosen one: face,
// weight (700 for bold), italic, and lfHeight as minus the em in the device's
// pixels (LOGPIXELSY an inch; the screen's 96 when device is null), both ways;
// pointSize is the size in tenths of a point. The sample shows on the screen.
// With CF_EFFECTS the colour, underline and strike-out are asked too.
constexpr win::DWORD CF_SCREENFONTS = 0x1;
constexpr win::DWORD CF_INITTOLOGFONTSTRUCT = 0x40;
constexpr win::DWORD CF_EFFECTS = 0x100;
struct ChooseFontRequest {
  win::HWND owner;
  win::LOGFONT logFont;
  win::DWORD flags = 0;
  win::Dc* device = nullptr;  // whose fonts are offered; null: the screen
  int pointSize = 0;
  win::COLORREF color = 0;
  bool answer = false;
};

// The find and replace question. It is modeless: the dialog stays open beside
// its owner and sends it the registered message "commdlg_FindReplace"
// (FindReplaceMessage()) for every button the user presses, with wParam 0 and
// lParam pointing to the session's record (valid while the message is
// handled). Its flags hold one action (FR_FINDNEXT, FR_REPLACE,
// FR_REPLACEALL, or FR_DIALOGTERM when the user closed the dialog) and the
// options (FR_DOWN, FR_WHOLEWORD, FR_MATCHCASE as the rich edit's search
// takes them); findWhat and replaceWith hold the texts typed (cp1252).
using win::FR_DOWN;
using win::FR_MATCHCASE;
using win::FR_WHOLEWORD;
constexpr win::DWORD FR_FINDNEXT = 0x8;
constexpr win::DWORD FR_REPLACE = 0x10;
constexpr win::DWORD FR_REPLACEALL = 0x20;
constexpr win::DWORD FR_DIALOGTERM = 0x40;
constexpr win::DWORD FR_HIDEUPDOWN = 0x4000;
constexpr win::DWORD FR_ACTIONS = FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL | FR_DIALOGTERM;
struct FindReplaceRequest {
  win::HWND owner;
  win::DWORD flags = FR_DOWN;  // options shown first (and FR_HIDEUPDOWN)
  std::string findWhat;
  std::string replaceWith;
  bool replace = false;  // the replace dialog, else the find dialog
};
win::UINT FindReplaceMessage();

// One open find or replace dialog. Destroying the session closes the dialog
// without a message; after FR_DIALOGTERM the session sends nothing more and
// its owner may destroy it.
class FindReplaceSession {
 public:
  explicit FindReplaceSession(FindReplaceRequest request) : request_(std::move(request)) {}
  virtual ~FindReplaceSession() = default;
  FindReplaceSession(const FindReplaceSession&) = delete;
  FindReplaceSession& operator=(const FindReplaceSession&) = delete;
  // The dialog's window (null when none shows it): a modeless dialog's keys
  // go through IsDialogMessage in its owner's loop.
  virtual win::HWND Window() const { return nullptr; }
  const FindReplaceRequest& Request() const { return request_; }
  bool Closed() const { return closed_; }

 protected:
  // Sends the owner the message for one action with the options and texts
  // now in the record; FR_DIALOGTERM closes the session.
  void Send(win::DWORD action);
  FindReplaceRequest request_;

 private:
  bool closed_ = false;
};

class InteractionProvider {
 public:
  virtual ~InteractionProvider() = default;
  virtual void MessageBox(MessageBoxRequest& request) = 0;
  // Questions a provider does not answer stay unanswered (rule 2).
  virtual void PrintDialog(PrintDialogRequest&) {}
  virtual void OpenFile(OpenFileRequest&) {}
  virtual void BrowseFolder(BrowseFolderRequest&) {}
  virtual void ChooseColor(ChooseColorRequest&) {}
  // The user works the pop-up in the menu loop (win/menuloop.h).
  virtual void TrackPopupMenu(TrackPopupMenuRequest& request);
  virtual void Help(HelpRequest&) {}
  virtual void SaveFile(OpenFileRequest&) {}
  virtual void ChooseFont(ChooseFontRequest&) {}
  // Opens the dialog and answers at once; null when no dialog can be shown.
  virtual std::unique_ptr<FindReplaceSession> FindReplace(const FindReplaceRequest&) { return nullptr; }
};

InteractionProvider* CurrentProvider();
void SetInteractionProvider(InteractionProvider* provider);
// Asks the current provider the print question; true on OK.
bool AskPrintDialog(PrintDialogRequest& request);

// Ask the current provider; false without one or when the user cancelled.
bool AskOpenFile(OpenFileRequest& request);
bool AskBrowseFolder(BrowseFolderRequest& request);
bool AskChooseColor(ChooseColorRequest& request);
bool AskHelp(HelpRequest& request);
// The help viewer that the real provider hands help questions to; without
// one they stay unanswered (rule 2).
using HelpViewer = void (*)(HelpRequest& request);
void SetHelpViewer(HelpViewer viewer);
HelpViewer CurrentHelpViewer();
bool AskSaveFile(OpenFileRequest& request);
bool AskChooseFont(ChooseFontRequest& request);
std::unique_ptr<FindReplaceSession> AskFindReplace(const FindReplaceRequest& request);

}  // namespace dialogs
