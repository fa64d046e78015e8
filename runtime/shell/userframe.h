// The main frame of the runtime: the decorated frame around the base window,
// the commands of the user that belong to no document (settings, printer,
// help, information), the project's element commands, the macro requests of
// forms, and the automated object that the engine's host commands reach.
//
// What always holds:
//   1. Commands 50000-54999 name project elements and open or activate
//      them; 55000-59999 name group entries and go to the active child
//      (nowhere without one). Both ranges are always enabled. Every other
//      command takes the decorated frame's way.
//   2. A hint is the string resource of the id; for an element without
//      one, its title and " ausführen", for a group entry its title, with
//      every "_" shown as a blank. A tool tip without a text of its own
//      takes the status-line text.
//   3. The frame is the first automated object built, so its handle is
//      10000, the handle of calls that name none.
//   4. A macro request runs only with enough stack left (20,000 bytes): with
//      less, box 50095 and the answer 0. A request marked as a heap copy is
//      freed whatever happens.
//   5. Message boxes of host commands know buttons 0-4; any other value
//      shows nothing and answers -1.
//   6. The user's settings dialog changes nothing unless it ends with OK;
//      then its folders are kept with a final backslash (an empty one stays
//      empty) and the settings are written at once.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/shell/automation.h"
#include "runtime/toolkit/kxmdiframe.h"

namespace shell {

class TZetBaseWindow;

constexpr win::UINT WM_LINKREQUEST = win::WM_USER + 1012;  // 2036
constexpr win::UINT WM_RUNMACRO = win::WM_USER + 1020;     // 2044
constexpr win::UINT kMacroLoadModule = 1, kMacroFreeText = 2;
constexpr long kMacroStackReserve = 20000;
constexpr int32_t kFirstElementCommand = 50000, kFirstGroupCommand = 55000, kEndGroupCommands = 60000;
constexpr int kHintStatusLine = 1, kHintToolTip = 2;

// lParam of WM_RUNMACRO: the requesting form's window and the macro text
// (a new[] copy when kMacroFreeText is set).
struct TMacroRequest {
  fw::TWindow* window = nullptr;
  char* text = nullptr;
};

class TUserFrame : public kxmdi::TKxMdiFrame, public TAutomatedObject {
 public:
  explicit TUserFrame(const char* title);

  using kxmdi::TKxMdiFrame::GetHandle;
  int32_t GetObjectHandle() const { return TAutomatedObject::GetHandle(); }
  const char* GetClassName() override { return "QMKFrameWindow"; }
  bool Find(fw::TEventInfo& e) override;
  int16_t Invoke(uint16_t member, uint16_t second, ZetArgDescriptor* args) override;

  TZetBaseWindow* GetBaseWindow() const;
  std::string GetHintText(int32_t id, int kind) const;

  int32_t RunMacro(win::UINT flags, TMacroRequest* request);
  // Host-command operations; each answers 0.
  int32_t Message(const char* text, const char* caption, int32_t buttons, int32_t* result);
  int32_t SetKey(const char* keys);
  int32_t Beep(int32_t sound);

 protected:
  win::LRESULT EvEnterIdle(win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT EvMenuSelect(win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT EvLinkNotify(win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT EvRunMacro(win::WPARAM wParam, win::LPARAM lParam);
  void CmUserSettings();
  void CmPrinterSetup();
  void CmNetworkSetup() {}
  void CmAbout();
  void CmSystemInfo() {}
  void CmHelpContents();
  void CmContextHelp();

 private:
  // Commands of the project's elements and group entries (rule 1).
  bool RouteProjectCommand(fw::TEventInfo& e);
  void ShowHint(int32_t id);
  int32_t hintShown_ = 0;
};

}  // namespace shell
