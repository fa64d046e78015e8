// The base window: the client of the main frame that holds the document
// windows and owns what a running application needs: the settings, the
// project controller, the DDE service, the network clock. Its life runs
// SetupWindow (settings, bars, frame placed, engine checked and logged in,
// host commands registered with the automation server,
// clock, DDE service, start logo, stored project), the ticks of timer 1,
// CanClose (children, "OnCloseProject", project, placement, settings) and
// CleanupWindow (timer, DDE service, host commands, logout).
//
// What always holds:
//   1. An engine older than 4002 ends the program with 1 after its box;
//      nothing after the placement of the frame has started then.
//   2. Timer 1 ticks every second while the window lives; every "Takt"
//      ticks (every tick for a "Takt" below 1) the engine looks for the
//      changes of other stations, then the children that can refresh do so
//      in turn until the first one that answers true; the count restarts.
//   3. Closing asks every child first: while a print preview is the active
//      child nothing closes (box 50004); when one child refuses, none
//      closes. The closing flag is set only while all children close.
//   4. The settings are read once, first in SetupWindow, and written once,
//      when the window agrees to close, with the frame's placement of that
//      moment (state 2 when it is maximized).
//   5. CleanupWindow stops timer 1, then deletes the DDE service, then has
//      the engine drop its host commands, then logs out with the frame's
//      handle, in this order.
//   6. The font and tab-width commands change their setting only when the
//      user confirms; a tab width keeps within 0..50, as the settings read
//      it back. Every memo editor, open or opened later, shows the memo
//      font and the tab width of the settings. The job font is kept in
//      tenths of a point and chosen among the fonts of the current printer,
//      in its pixels (the screen's when the printer cannot be reached); the
//      memo font is kept in points and chosen on the screen. F1 in the
//      font dialog asks for the command's topic.
//   7. The project controller and the DDE service come from the shell's
//      parts (SetShellParts); without parts the controller holds no project
//      and there is no DDE service. The base window owns both.
//   8. A document window may always be removed while all windows close;
//      otherwise a data window whose view does not let it close stays. A
//      window of a project element leaves its placement in the element.
//   9. The end of the user's session (WM_ENDSESSION with a true wParam)
//      does what closing and CleanupWindow would, for the process ends
//      without them: the project closes after its "OnCloseProject"
//      procedures, the settings are written with the frame's placement,
//      and the shutdown of rule 5 runs. The shutdown runs once, whichever
//      comes first; a session that goes on changes nothing.
//  10. Every document window, whoever asks for it, is made maximized and
//      its style asks for no system menu (AddChild); the window system
//      gives every document window its system menu all the same, which
//      the data window's greyed Close needs. It fills the client under the
//      frame's bars with its caption outside, the frame's caption names it
//      in brackets, and a placement kept as minimized does not make it an
//      icon.
//  11. The pictures come from the stored project's folder, else from the
//      program: the start logo "LOGO.BMP" shows for 3 s when it loads and
//      nothing shows without it; the about box shows "INFO.BMP", else the
//      program's "INFO". The system information shows for 10 s the bitmap
//      "QMKINFO" of the project's hook library, else the program's own.
//      The hook library is named by the stored project's file name (at most
//      its first seven characters without the extension, "hooks" appended,
//      cut to eight, then ".dll") and counts only while something else has
//      loaded it: the base window never loads it.
//  12. Every link request (2036) goes to the project controller, whatever
//      its wParam; its answer (16 bits) is the request's.
//  13. The table structure (12000, Alt+F7) is the active data window's
//      statistics: path, record and field counts, record length, sizes.
//  14. The dialler dials with the modem port and dialling kind of the
//      settings from the moment they are read or the user changes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "runtime/services/ddeserv.h"
#include "runtime/services/inisettings.h"
#include "runtime/toolkit/kxmdi.h"

namespace kxtexted {
class TKxMdiTextEditor;
}

namespace forms {
class TAdlEntry;
}

namespace dataviews {
class TDataWindowChild;
}  // namespace dataviews

namespace shell {

// Another part asks for a document window (lParam the fw::TWindow* of a
// kxmdi::TKxMdiChild not yet created).
constexpr win::UINT WM_CHILDCREATED = win::WM_USER + 1011;  // 2035
// A form control or a data window asks for records of a linked table to be
// chosen or entered (lParam the link entry).
constexpr win::UINT WM_LINKREQUEST = win::WM_USER + 1012;  // 2036
// The user's session ends (wParam true) or goes on (false).
constexpr win::UINT WM_ENDSESSION = 0x0016;
// The command the active editor child serves with its own name.
constexpr int kCmChildCommand = 10416;
constexpr int32_t kMinimumEngineVersion = 4002;
constexpr win::UINT_PTR kNetworkTimer = 1;
constexpr unsigned kNetworkTimerMs = 1000, kStartLogoMs = 3000, kSystemInfoMs = 10000;
constexpr int16_t kNoChildKind = 0, kDataWindowKind = 2, kMemoEditorKind = 9, kPreviewKind = 101;
constexpr int kCmJobFont = 12015, kCmMemoFont = 11108, kCmMemoTabWidth = 11109, kCmTableStructure = 12000;
// The data window's tool-bar buttons: its table's first report printed
// (destination asked) and shown in the print preview.
constexpr int kCmPrintTable = 10590, kCmPreviewTable = 10591;
// "Hilfe benutzen": the help file's topic of this number, which F1 in the
// help window shows too.
constexpr int kCmHelpOnHelp = 12010;
// The tab-width dialog and its number.
constexpr int kTabWidthDialog = 12532, kTabWidthEdit = 201;
// A host command that no object of the chain serves.
constexpr int16_t kNotServed = -3;

// A document window's placement as a project element keeps it.
struct TChildPlacement {
  int16_t x = 0, y = 0, width = 0, height = 0;
  uint32_t state = 0;  // WS_MINIMIZE, WS_MAXIMIZE or 0
  // A data window's index order and view mode.
  bool dataWindow = false;
  std::string orderName;
  uint16_t viewMode = 0;
};

class TZetBaseWindow;

// The project controller as the shell's spine calls it. This base holds no
// project: it opens none, maps no command and serves no host command; the
// project controller proper derives from it.
class TProjectController {
 public:
  virtual ~TProjectController() = default;
  // The base window that holds the controller, told once when it is set up.
  virtual void AttachBaseWindow(TZetBaseWindow&) {}
  virtual bool OpenProject(const std::string& path);
  virtual bool IsOpen() const { return false; }
  // Every group of the open project opened.
  virtual bool AllGroupsOpen() const { return true; }
  virtual std::string Title() const { return {}; }
  virtual void CloseProject() {}
  // Runs the procedures of that name of every module of the project.
  virtual void FireProjectEvent(const char*) {}
  virtual void OpenAutoStartElements() {}
  // The element (50000-54999) or group entry (55000-59999) of a command
  // id; false when the project has none.
  virtual bool ElementOfCommand(int32_t, int& group, int& element) const;
  // Opens or activates the element.
  virtual void ActivateElement(int, int) {}
  // Runs the module procedure of a menu command (kFirstProcedureCommand
  // and on); nothing when the project has none.
  virtual void RunProcedureCommand(int32_t) {}
  // The title of an element or group entry, the name of a module
  // procedure (kFirstProcedureCommand and on), "" for none.
  virtual std::string CommandTitle(int32_t) const { return {}; }
  // The help context of a menu item the project put into a menu: the
  // context of the placeholder the item stands in for; any other command
  // keeps its own.
  virtual int32_t CommandHelpContext(int32_t command) const { return command; }
  // The placement of a child of an element, kept in the element.
  virtual void KeepChildPlacement(const std::string&, const TChildPlacement&) {}
  // Prints the first report of the active data window's table to the
  // destination (0: asked); nothing without one.
  virtual void PrintActiveTable(int16_t) {}
  // Whether the active data window's table has a report to print.
  virtual bool ActiveTableHasReport() const { return false; }
  virtual void GetAboutInfo(kxmdi::TAboutInfo&) {}
  // Runs a macro request of a form (or of the active data window when the
  // window is none), its program module loaded first when asked: 0 or the
  // engine's code. Without a data window nothing runs.
  virtual int32_t RunMacro(fw::TWindow*, const char*, bool) { return 0; }
  // The project's entries of a child's menu (of the main frame's when the
  // child is null), as the child becomes active.
  virtual void UpdateMenus(kxmdi::TKxMdiChild*, win::HMENU) {}
  // A host command of the project; kNotServed when it is none.
  virtual int16_t Invoke(uint16_t, uint16_t, ZetArgDescriptor*) { return kNotServed; }
  // Shows a window of the linked table for the entry, the records chosen
  // or entered there handed back through it: above 0 when a record was
  // chosen or entered. Without a project nobody answers (0).
  virtual int32_t RunLinkedEntry(forms::TAdlEntry*) { return 0; }

  std::string PrivateDirectory;
  // The project's folder of linked pictures.
  std::string PictureDirectory;
};

// The parts of the shell that later work supplies.
class TShellParts {
 public:
  virtual ~TShellParts() = default;
  virtual std::unique_ptr<TProjectController> CreateProjectController();
  // The program's DDE service over the data windows of the frame's base
  // window (null without one).
  virtual std::unique_ptr<TDdeService> CreateDdeService(win::HWND) { return nullptr; }
  // A document window of the base window is about to close: the DDE
  // conversations on it end here.
  virtual void ChildClosing(fw::TWindow&) {}
};
void SetShellParts(TShellParts* parts);  // null: the base parts

class TZetBaseWindow : public kxmdi::TKxMdiClient {
 public:
  explicit TZetBaseWindow(fw::TWindow* frame);
  ~TZetBaseWindow() override;

  void SetupWindow() override;
  void CleanupWindow() override;
  bool CanClose() override;
  bool Find(fw::TEventInfo& e) override;
  void InitWindowTemplates() override;
  void ChildActivated(kxmdi::TKxMdiChild* child, win::HMENU menu, kxmdi::TAccTable*, kxmdi::TToolbar*) override;
  void GetAboutInfo(kxmdi::TAboutInfo& info) override;
  std::unique_ptr<kxobject::TKxDib> LoadInfoDib() override;
  // The hook library's module name (rule 11), by which it is found.
  std::string GetHookModule() const;
  // Rule 11.
  std::unique_ptr<kxobject::TKxDib> LoadSystemInfoDib() const;
  // The picture over the frame for ms, when it loaded (its window); nothing
  // otherwise (null).
  win::HWND ShowLogo(std::unique_ptr<kxobject::TKxDib> picture, unsigned ms);
  // Rule 10.
  win::HWND AddChild(kxmdi::TKxMdiChild* child) override;

  bool CloseAllWindows();
  bool MayRemoveChild(kxmdi::TKxMdiChild& child);
  void SaveChildPlacement(kxmdi::TKxMdiChild& child);
  void ReadSettings();
  void WriteSettings();
  // Hands the modem port and dialling kind of the settings to the dialler.
  void ApplyModemSettings();
  // The session ends: rule 8.
  void EndSessionCheck();
  void FireProjectEvent(const char* name) { controller_->FireProjectEvent(name); }

  TProjectController& Controller() const { return *controller_; }
  TShellSettings& Settings() { return settings_; }
  const std::string& IniFile() const { return iniFile_; }
  bool Closing() const { return closing_; }

  // The project the program opens by itself ("" none); its folder holds
  // "LOGO.BMP" and "INFO.BMP" (the current folder when empty).
  std::string StoredProjectPath;

 protected:
  void EvTimer(win::UINT id);
  win::LRESULT EvChildClosing(win::WPARAM kind, win::LPARAM child);
  win::LRESULT EvChildCreated(win::WPARAM, win::LPARAM child);
  // 2036: the controller runs the link entry (rule 12).
  win::LRESULT EvLinkRequest(win::WPARAM, win::LPARAM entry);
  void CmExit();
  void CmChildCommand();
  win::LRESULT EvEndSession(win::WPARAM ending, win::LPARAM);
  // The font of job output (12015), the font (11108) and the tab width
  // (11109) of the memo editors: the settings take the choice; the open
  // memo editors take the memo font.
  void CmJobFont();
  void CmMemoFont();
  void CmMemoTabWidth();
  // Alt+F7 (12000): the structure of the active data window's table, shown
  // in its statistics (rule 13); offered only while a data window is active.
  void CmTableStructure();
  void CeTableStructure(fw::TCommandEnabler& ce);
  // Print and preview of the table's report: only when it has one.
  void CePrintTable(fw::TCommandEnabler& ce);
  void CmPrintTable();
  void CmPreviewTable();

 private:
  // The active document window when that is a data window, else null.
  dataviews::TDataWindowChild* ActiveDataWindow() const;
  // The open memo editors.
  std::vector<kxtexted::TKxMdiTextEditor*> MemoEditors() const;
  // The open project closed after its "OnCloseProject" procedures, then
  // the settings written with the frame's placement of this moment.
  void CloseProjectAndWriteSettings();
  // Rule 5, once.
  void Shutdown();
  bool PlaceFrame();
  void ShowStartLogo();
  void OpenStoredProject();
  std::string ProjectFolderFile(const char* name) const;
  fw::TWindow& Frame() const { return *GetParent(); }

  std::string programPath_, iniFile_;
  TShellSettings settings_;
  std::unique_ptr<TProjectController> controller_;
  std::unique_ptr<TDdeService> dde_;
  bool closing_ = false, shutDown_ = false;
  int32_t ticks_ = 0;
};

// The frame's base window, or null when its client is of another class.
TZetBaseWindow* BaseWindowOf(const fw::TWindow* frame);

}  // namespace shell
