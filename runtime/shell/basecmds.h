// The base window's commands: what the main frame's menus, the project's
// elements and Lumo programs ask of the running application as a whole.
// Open and reopen the project and its tables (asking for passwords), open a
// project element (a form in a data window, a report or job printed), print
// a report or run a job on a print destination, run a procedure of a program
// module, fire a project event, set the master password, show the wait
// window. TRuntimeController is the project controller the running program
// uses; its spine calls land here. TRuntimeDocuments serves the frame's host
// commands that open the project's documents.
//
// What always holds:
//   1. Every failure ends in a message box; nothing throws out of a command.
//   2. The printer's device mode is saved before a report or job prints and
//      restored after it, whatever the outcome (also after a cancelled
//      destination dialog and a spooler that could not be made), and before
//      any box that follows the print (the web page question, an error): a
//      print that starts while such a box waits (a DDE client's command, a
//      button) saves it afresh.
//   3. A destination given by the caller (1 printer, 2 preview, 3 file) is
//      kept as the last one; 0 asks in the print destination dialog.
//   4. An HTML print-out offers the first page file that the spooler wrote
//      (the same name rule, the whole file name kept) and puts the spacer
//      image beside it under the very name the pages use. A spacer that
//      cannot be written (a read-only file or folder, a full disk) is
//      reported as a print that failed (text 50038), and no page is
//      offered. The viewer it starts is no child of the program, so none is
//      left unreaped.
//   9. A report or job sent to a printer that chose the file itself (the
//      PDF printer's folder) names that file in the status bar afterwards,
//      so the user learns where it went without a box to close.
//   5. A job that the engine does not find under its name (-37) runs once
//      more under the same name with the extension ".DBJ". Its data source
//      is in job state (StartReport) while the job runs, both tries inside
//      one state, and leaves it (EndReport) before the print target goes.
//      A job that failed shows the error it ended with, taken from the
//      engine as it ends, before anything else can ask the engine: its
//      number and text and the line of its statement; where the engine
//      recorded none (a job whose table was closed under its window), the
//      box says that, or names the answer's number, never "Fehler 0".
//   6. One data window per table: its child name is the table's name, its
//      title the form element's display name ("_" shown as blanks). Opening
//      the form that shows activates it; another form of the table closes
//      it first (and nothing opens when it refuses).
//   7. At most one wait window; hiding it enables the frame again, unless
//      the frame was disabled already when it showed (a box held it, and a
//      DDE client's command showed the window meanwhile): that box keeps
//      the frame, as it does after a print's abort dialog.
//   8. A macro run for a data window (a module's procedure, a form's button,
//      a DDE command) starts with the table where the window shows it: the
//      window's cursors are put back on their tables just before the run
//      (TDataFrame::MacroTable). A macro of the form dialog that ExecDialog
//      runs (its buttons, its events) runs over the dialog's own cursor,
//      with the module of the form's table, that cursor put back on its
//      table just before the run in the same way: other cursors of the
//      table (the refresh of a data window that edits a record of it) move
//      the table while the dialog waits for the user. F1 in the form
//      dialog asks for the topic of the modal run (10535).
//   9. A link request runs in a data window of its own over the linked
//      table, made for the request and gone when it answers: the request's
//      data source (the records linked to the asking record), the form the
//      request names or the table's first form meant for linked entry
//      (flag 0x2000), the view it asks for, and at most the edit modes that
//      table and form allow. The window shows the request's strip and runs
//      until OK or Cancel; its answer is the request's.
//  10. A table the engine gives no write right (write-protected, or open for
//      changes in another user's program) opens for reading, its rights
//      cleared, without a word. A table that cannot open is named in a box
//      with the engine's reason; one that opens with records gone (its file
//      cut short) is named with the damage before anyone works on it.
//  11. One print at a time: a report or job asked for while another one
//      prints (its preview is open, or its pages still go out, and a DDE
//      client's command or a macro asks) is refused with the box that a
//      failed print shows (text 50038, caption 50069); the print that runs
//      keeps its device mode, spooler and preview.
//  12. A report or job printed from the data window of its table runs on
//      that window's cursor, after the record being typed there is written
//      (with its checks, as a move writes it) and read again, so the window
//      goes on taking input when it edits; a record that can't be written
//      stays pending and nothing prints.
//  13. A project opens with every module whose text (.MOD) is newer than
//      its program file (.PRG) compiled anew, its table open, before any
//      window or event runs a procedure: the program runs what the module
//      says, and the Module menu offers its procedures as they now are. A
//      module that does not compile keeps its program file, and the
//      compiler's error shows in the expression error dialog. The
//      project's names (a table, its elements: KUNDEN.Kundenliste) are
//      published before that compile, so a module takes them as a job does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/reports/reportrun.h"
#include "runtime/shell/projctl.h"
#include "runtime/shell/userframe.h"
#include "runtime/toolkit/kxdialogs.h"

namespace dataviews {
class TDataMdiFrame;
class TDataSource;
class TZetReportSource;
}  // namespace dataviews
namespace reports {
class TKxReport;
class TSpooler;
}

namespace shell {

class TZetBaseWindow;

// The text of a failed read or write of a file of the kind named (codes -1
// to -5; any other reads as -2): the file and its folder named apart, with
// this system's separators.
std::string FileErrorText(int32_t code, const char* kindText, const std::string& path);
// The same for the project file.
std::string ProjectFileErrorText(int32_t code, const std::string& path);

constexpr int16_t kAskDestination = 0;
constexpr const char* kSpacerImage = "SPACER.GIF";
// The title of a report printed from a Lumo program.
constexpr const char* kProgramReportTitle = "QMK-Report";

// The engine's report variables as a report run maintains them.
class TZetCompiler : public reports::TReportListener {
 public:
  void VarsSetPageNo(int16_t page) { Start(page); }
  void VarsIncPageNo() { PageDone(); }
  void VarsResetStatFuncs(int16_t level) { GroupHeader(level); }
  void VarsUpdateStatFuncs() { Record(); }
};

// The wait window: dialog 12002 with its one static text 200.
class TWaitDlg : public kxdlg::TCenteredDlg {
 public:
  explicit TWaitDlg(fw::TWindow* parent) : TCenteredDlg(parent, platform::ResId(12002), nullptr, 0) {}
};

// The first page file an HTML print-out to outputFile writes (rule 4).
std::string FirstHtmlPage(const std::string& outputFile);

class TBaseCommands {
 public:
  TBaseCommands(TZetBaseWindow& base, TZetProjectController& controller);
  ~TBaseCommands();

  // --- the project ---
  // Opens the project (asking for password and key while it is protected)
  // and its tables; false with its box shown when it does not open.
  bool OpenProject(const std::string& path);
  void ReopenProject();
  // 0 opened, or the engine's negative answer after its box.
  int32_t OpenFamily(TZetFamily& family);
  void OpenAutoStartElements();
  void FireProjectEvent(const char* name);
  void ShowFileError(int32_t code, const char* kindText, const std::string& path);
  void CmMasterPassword();
  // False when the user cancels; password holds at most 40 characters.
  bool AskPasswordTwice(const char* prompt, std::string& password, int32_t& key);

  // --- elements ---
  // What double-clicking an element does (an element index out of range
  // means the group itself); true when a window shows.
  bool OpenElement(int group, int element);
  dataviews::TDataMdiFrame* OpenTableElement(TZetFamily& family, TFormObject* element, bool force);
  // A new data window over the source (taken; deleted on failure), or null.
  dataviews::TDataMdiFrame* OpenFormWindow(TZetFamily& family, TFormObject& element, dataviews::TDataSource* source);
  // The data window of a table, null when none shows.
  dataviews::TDataMdiFrame* FindDataWindow(const std::string& table) const;
  // A link request (rule 9): the answer of the run, -1 (after its box)
  // when there is nothing to run it in, 0 when there is no stack left.
  int32_t RunLinkedEntry(forms::TAdlEntry* request);

  // --- menus ---
  // The project's entries of the menu as the child becomes active (null:
  // no child): the reports and jobs of a data window's table before the
  // placeholder 10558, the procedures of the table's module before 10505
  // (their popup grayed when left empty), the group forms before 10504;
  // the placeholders go. The network items and the window arrangements
  // go from every menu, with or without a project.
  void UpdateMenus(kxmdi::TKxMdiChild* child, win::HMENU menu);

  // --- printing ---
  void PrintElement(int group, int element, int16_t destination);
  void PrintReport(reports::TKxReport& report, dataviews::TZetReportSource& source,
                   reports::TReportListener* compiler, int16_t destination, const char* title);
  void RunJob(const std::string& jobFile, int32_t flag, dataviews::TDataSource& source, int16_t destination,
              const char* title);
  int16_t LastDestination = kAskDestination;

  // --- modules ---
  // Runs procedure index of the module over the active data window's table
  // (a cursor of its own on the table without one), that window's elements
  // refreshed first, so the procedure reads what was just typed; a failure
  // shows in the expression error dialog (caption 50050) with the
  // caret at the error.
  void RunModuleProcedure(TZetFamily& family, TModuleObject& module, int32_t procedure);

  // --- the wait window (rule 7) ---
  void ShowWait(const char* text);
  void HideWait();
  TWaitDlg* GetWaitDlg() const { return wait_; }
  TZetBaseWindow& Base() const { return base_; }

 private:
  fw::TWindow& Frame() const;
  win::HWND FrameHandle() const;
  TZetProject* Project() const { return controller_.Project(); }
  // The HTML print-out's spacer image and the offer to view the page.
  void FinishHtmlPrintOut(const std::string& outputFile);
  // Rule 9, with the spooler of the job that just ended.
  void ShowWrittenFile(const reports::TSpooler& spooler, int16_t destination);
  // Rule 11: false, after the box, while another print runs.
  bool MayStartPrint();
  // Destination 0 asks; false when the user cancels.
  bool ChooseDestination(int16_t& destination, const char* title);
  // Rule 13, after the tables opened.
  void CompileChangedModules();

  TZetBaseWindow& base_;
  TZetProjectController& controller_;
  TWaitDlg* wait_ = nullptr;
  bool waitHeldFrame_ = false;  // the wait window disabled the frame (rule 7)
};

// The project controller of the running program: the spine's calls go to
// the base window's commands.
class TRuntimeController : public TZetProjectController {
 public:
  using TZetProjectController::OpenProject;
  void AttachBaseWindow(TZetBaseWindow& base) override;
  bool OpenProject(const std::string& path) override;
  bool AllGroupsOpen() const override;
  void FireProjectEvent(const char* name) override;
  void OpenAutoStartElements() override;
  void ActivateElement(int group, int element) override;
  void RunProcedureCommand(int32_t command) override;
  std::string CommandTitle(int32_t command) const override;
  int32_t CommandHelpContext(int32_t command) const override;
  void KeepChildPlacement(const std::string& name, const TChildPlacement& placement) override;
  void PrintActiveTable(int16_t destination) override;
  bool ActiveTableHasReport() const override;
  int32_t RunMacro(fw::TWindow* window, const char* text, bool loadModule) override;
  void UpdateMenus(kxmdi::TKxMdiChild* child, win::HMENU menu) override;
  int32_t RunLinkedEntry(forms::TAdlEntry* request) override;

  // Null until the base window is attached.
  TBaseCommands* Commands() const { return commands_.get(); }

 private:
  // The active data window's table and the index of its first report in it
  // (-1: none, or no table).
  int32_t ActiveTableReport(TZetFamily*& family) const;

  std::unique_ptr<TBaseCommands> commands_;
};

// The frame's document commands (1, 5, 15, 25, 27, 32, 51, 63, 65, 66, 70).
class TRuntimeDocuments : public TFrameDocuments {
 public:
  ~TRuntimeDocuments() override;
  int16_t RunCommand(TUserFrame& frame, uint16_t command, const THostArgs& args) override;

  // The operations of the frame (answers as the host commands give them).
  int16_t OpenForm(TUserFrame& frame, const std::string& name, bool activate, int32_t& result);
  int16_t ExecDialog(TUserFrame& frame, const std::string& name, int32_t record, int32_t& result);
  int16_t OpenReport(TUserFrame& frame, const std::string& name);
  int16_t PrintDocument(TUserFrame& frame, int16_t destination);

 private:
  void ReleaseReport();
  std::unique_ptr<reports::TKxReport> openedReport_;
  std::unique_ptr<dataviews::TZetReportSource> reportSource_;
};

// Installs the runtime's controller, the frame's documents and the report
// spoolers for the run; Uninstall puts the bare parts back.
void InstallRuntimeParts();
void UninstallRuntimeParts();

}  // namespace shell
