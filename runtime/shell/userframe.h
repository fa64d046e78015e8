// The main frame of the runtime: the decorated frame around the base window,
// the commands of the user that belong to no document (settings, printer,
// help, information), the project's element commands, the macro requests of
// forms, and the automated object that the engine's host commands reach.
// Help: 12013 the contents, 12014 the topic of the frame's help context,
// 12010 ("Hilfe benutzen") the help file's topic numbered 12010.
//
// What always holds:
//   1. Commands 50000-54999 name project elements and open or activate
//      them; 55000-59999 name group entries and go to the active child
//      (nowhere without one); the module procedures' run for the active
//      window. Elements are always enabled; group entries and procedures
//      are while the active window is not a data window that holds still
//      for its linked run, which refuses them with its box. Every other
//      command takes the decorated frame's way.
//   2. A hint is the string resource of the id; for an element its title
//      and " ausführen", for a group entry its title, with every "_" shown
//      as a blank. An id of the second range that the active window's form
//      gave one of its own commands (its menu shows then, not the project's)
//      has that command's caption as its hint, never a group entry's title. The project's command ids never take a string resource:
//      the messages 50000-50096 share their numbers with the first elements,
//      and an element's hint is never one of those messages. A tool tip without a text of its own
//      takes the status-line text; the tool bar's buttons show their tool-tip
//      text when the mouse rests on them. While a menu is open, the status bar's
//      message shows the hint of the highlighted command (none for a
//      pop-up) each time the menu loop waits; when the menu closes, the
//      message is again what it was before the menu opened.
//   3. The frame is the first automated object built, so its handle is
//      10000, the handle of calls that name none.
//   4. A macro request runs only with enough stack left (20,000 bytes): with
//      less, box 50095 and the answer 0. A request marked as a heap copy is
//      freed whatever happens. A failed run is shown once: a form's request
//      (message 2044) in the expression-error dialog, with the faulty text
//      and the caret at the fault; a direct call in the engine-error box.
//      Both boxes note the failure before they wait (win::NoteFailure), so
//      a DDE client whose command failed is refused as the box shows.
//   5. Message boxes of host commands know buttons 0-4; any other value
//      shows nothing and answers -1. A box given no caption bears the
//      application's name.
//   6. The user's settings dialog changes nothing unless it ends with OK;
//      then its folders are kept with a final backslash (an empty one stays
//      empty) and the settings are written at once.
//   7. A host command goes to the project controller first; what it leaves
//      (-3), the frame serves when the command is one of its 40 (group
//      230); everything else goes, while a request marked
//      kMacroWindowCommands runs, to that request's data window (-3 once it
//      is gone), else to the running form dialog, else to the active data
//      window, else answers -3. The frame's commands that open
//      the project's documents go to the frame's documents (-3 until the
//      program supplies them); a second form dialog while one runs is
//      refused (-4, result -1).
//   8. A Lumo program's DDE conversations keep their numbers (index + 1):
//      ending one clears its entry, which the next conversation opened
//      takes (the lowest first); a number of no conversation answers -1, an
//      empty text or nothing. A poke answers 1 when the server took the
//      data and 0 when it refused them.
//   9. The input variable "T-Eingabe" takes a chooser's answer as a text
//      literal the engine reads back unchanged, whatever quotes the answer
//      holds: no answer can end the literal or add a statement.
//  10. Hilfe > Info shows the base window's about box; Hilfe > System shows
//      the picture of the system information over the frame for 10 s (the
//      base window's rule 11), and F1 meanwhile asks for the command's
//      topic (12012); the network set-up does nothing, for no menu offers
//      it. The printer set-up and the job font ask F1 in their system
//      dialogs for their command's topic.
//  11. The program ends only from its outermost message loop: asked to end
//      while boxes wait for the user (another program's "EndProg", say),
//      the frame answers every open box with Cancel, as Esc would, and ends
//      once their code has returned, so no window goes while code that
//      waits in it still runs.
//  12. F1 on a menu item the project put in place of a placeholder (a
//      form, a report or job, a module's procedure) asks help for the
//      placeholder's context (10504, 10558, 10505), so that the item's
//      menu tells of it; every other item asks for its own id.
//  13. The program does not end while a data window's run is under way (a
//      modal run, or a linked run in another window: the record typed
//      there would go): the end asked for (Datei > Beenden, the frame's
//      close, another program's "EndProg") is refused with the box that
//      window shows when all windows close, and the run goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/services/automation.h"
#include "runtime/services/exprdlg.h"
#include "runtime/services/hostcmds.h"
#include "runtime/services/macroreq.h"
#include "runtime/shell/basewnd.h"
#include "runtime/toolkit/kxmdiframe.h"
#include "runtime/toolkit/kxsound.h"

namespace dataviews {
class TDataFrame;
}

namespace shell {

class TZetBaseWindow;

constexpr long kMacroStackReserve = 20000;
// The project's menu commands: its elements, its group entries, the
// procedures of its modules (procedure p of table t's module is
// kFirstProcedureCommand + 83 t + p).
constexpr int32_t kFirstElementCommand = 50000, kFirstGroupCommand = 55000, kFirstProcedureCommand = 60000,
                  kEndProjectCommands = 65000;
using fw::kHintStatusLine;
using fw::kHintToolTip;


constexpr uint16_t kHostCommandGroup = 230;
// Answers of host commands besides 0 and kNotServed.
constexpr int16_t kElementNotFound = -4, kNoOpenedReport = -2, kDdeNotConnected = -1;


// A DDE conversation of a Lumo program, as the client side serves it.
class TDdeClient {
 public:
  virtual ~TDdeClient() = default;
  virtual void ExecuteCommand(const char* command) = 0;
  // True when the server took the data.
  virtual bool PokeData(const char* item, const std::string& data) = 0;
  // The item's text (at most 255 bytes), "" when the server gives none.
  virtual std::string RequestData(const char* item) = 0;
};

class TUserFrame;

// What the frame reaches above the shell: the project's documents and
// dialogs (forms, reports, jobs, the wait window, the master password,
// the dialler), served only once the program supplies them, and the
// client side of DDE, through the program's DDE service by default.
class TFrameDocuments {
 public:
  virtual ~TFrameDocuments() = default;
  // Host command 1, 5, 15, 25, 27, 32, 51, 63, 65, 66 or 70. ExecDialog
  // (5) reaches it only while no form dialog runs; its runner sets the
  // frame's ModalFormDlg while the dialog runs and clears it after.
  virtual int16_t RunCommand(TUserFrame&, uint16_t, const THostArgs&) { return kNotServed; }
  // A conversation with the service on the topic, null when none answers.
  virtual std::unique_ptr<TDdeClient> ConnectDde(const char* service, const char* topic);
};
void SetFrameDocuments(TFrameDocuments* documents);  // null: none

class TUserFrame : public kxmdi::TKxMdiFrame, public TAutomatedObject {
 public:
  explicit TUserFrame(const char* title);

  using kxmdi::TKxMdiFrame::GetHandle;
  int32_t GetObjectHandle() const { return TAutomatedObject::GetHandle(); }
  const char* GetClassName() override { return "QMKFrameWindow"; }
  bool Find(fw::TEventInfo& e) override;
  int16_t Invoke(uint16_t member, uint16_t second, ZetArgDescriptor* args) override;
  // The program's end; refused while a run is under way (rule 13), under
  // open boxes first their end (rule 11).
  void CloseWindow(int retVal = 0) override;

  TZetBaseWindow* GetBaseWindow() const;
  std::string GetHintText(int32_t id, int kind) const override;
  uint32_t MenuHelpContext(uint32_t id) const override;

  // showError false leaves a failure to the caller (rule 4).
  int32_t RunMacro(win::UINT flags, TMacroRequest* request, bool showError = true);
  // Host-command operations; each answers 0.
  int32_t Message(const char* text, const char* caption, int32_t buttons, int32_t* result);
  int32_t SetKey(const char* keys);
  int32_t Beep(int32_t sound);
  int32_t ChooseFile(const char* title, const char* filter, int32_t* result);
  int32_t ChooseFolder(const char* title, int32_t* result);
  // Picture types as bits (2 BMP ... 64 JPEG; 0 GIF and JPEG).
  int32_t ChoosePicture(const char* title, int32_t types, int32_t* result);
  int32_t Input(const char* prompt, const char* caption, int32_t options, int32_t* result);
  int32_t PutTextToClipboard(const char* text, bool append);
  // 0, or kElementNotFound when the program cannot be started.
  int32_t Execute(const char* program, bool wait);
  int32_t GetCurrentPrinter(char* buffer, int32_t size);
  int32_t SetPrinter(const char* name, int16_t orientation, int16_t paper, int16_t width, int16_t height,
                     int16_t copies);
  int32_t SetOutputFile(const char* name, int32_t format);
  int32_t PlayMedia(const char* path);
  int32_t PauseMedia();
  int32_t StopMedia();
  // The input variable (rule 9).
  std::string GetInputVariable() const;
  void SetInputVariable(const std::string& value);
  // The automated data frame of the active data window, null when none.
  TAutomatedObject* GetActiveDataFrame() const;

  // The form dialog a program runs modally (rule 7), null otherwise.
  TAutomatedObject* ModalFormDlg = nullptr;
  std::unique_ptr<kxobject::TMediaPlayer> MediaPlayer = std::make_unique<kxobject::TMediaPlayer>();
  // Rule 8; a cleared entry is null.
  std::vector<std::unique_ptr<TDdeClient>> Conversations;

 protected:
  win::LRESULT EvEnterIdle(win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT EvMenuSelect(win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT EvLinkNotify(win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT EvRunMacro(win::WPARAM wParam, win::LPARAM lParam);
  // The end of the session reaches the base window.
  win::LRESULT EvEndSession(win::WPARAM wParam, win::LPARAM lParam);
  void CmUserSettings();
  void CmPrinterSetup();
  // Empty: the item stays enabled, and the base window takes it out of
  // every menu it sets up (rule 10).
  void CmNetworkSetup() {}
  void CmAbout();
  void CmSystemInfo();
  void CmHelpContents();
  void CmContextHelp();
  void CmHelpOnHelp();
  // The command's context while the system information shows (rule 10).
  uint16_t GetHelpContext() override;

 private:
  // Commands of the project's elements and group entries (rule 1).
  bool RouteProjectCommand(fw::TEventInfo& e);
  // The active window's data frame while it holds still for its linked run
  // (rule 1), else null.
  dataviews::TDataFrame* HeldActiveDataFrame() const;
  // A data frame whose modal run, or linked run, is under way (rule 13),
  // else null.
  dataviews::TDataFrame* DataFrameHoldingARun() const;
  // One of the frame's 40 host commands; kNotInFrameTable for any other.
  int16_t RunHostCommand(uint16_t command, const THostArgs& args);
  int16_t RunDdeCommand(uint16_t command, const THostArgs& args);
  // The owner of the frame's dialogs: the form dialog's or the frame.
  win::HWND DialogOwner() const;
  // The hint of id (0: none) in the status bar's message while a menu is
  // open; EndHints gives the message back the text it had before the first.
  void ShowHint(int32_t id);
  void EndHints();
  int32_t hintShown_ = 0;
  bool hinting_ = false;
  std::string statusBeforeHints_;
  // The data window whose request marked kMacroWindowCommands runs (rule
  // 7), by its handle so that a window closed meanwhile is never reached;
  // null while none runs.
  win::HWND commandWindow_ = win::HWND();
  // The picture of Hilfe > System while it shows (rule 10).
  win::HWND systemInfo_ = win::HWND();
};

}  // namespace shell
