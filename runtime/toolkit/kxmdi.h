// Document windows of the runtime and the client that holds them: the
// child's kind, element name and counted disabling, its notices to the
// client, and the client's part in printing: the print destination, the
// dialog that edits it, and the spoolers that take a job's pages.
//
// What always holds:
//   1. A child tells its client, synchronously: 2024 (wParam its kind,
//      lParam its window) when it becomes active, on a click into it and on
//      WM_MDIACTIVATE; 2025 (kind, the child object) when its window is
//      destroyed; 2026 (kind, the child object) when it is asked to close,
//      and a non-zero answer keeps it open.
//   2. Disabling counts (signed): disable disables on 0 -> 1, enable
//      enables on 1 -> 0; an enable at 0 goes to -1 and the next disable
//      returns to 0 without disabling, so nested pairs stay balanced.
//   3. An empty name is kept as no name: GetName answers "", FindChild finds
//      the child only for a null name; names compare without regard to case.
//   4. A print job has at most one spooler. CreateSpooler answers a ready
//      spooler or null; for the preview the preview window is the one
//      enabled child while the job runs, and when the preview spooler cannot
//      start, every child is enabled again, the preview window is gone and
//      a child that the preview maximized is restored before null comes
//      back. DeleteSpooler ends the job the same way and deletes the spooler.
//   5. The spoolers and the preview window belong to the reports subsystem:
//      the client makes them through the TSpoolerMaker registered with
//      SetSpoolerMaker; without one no spooler is made.
//   6. The frame shows the template of the kind of the active child (kind 0
//      when none is): its menu bar, accelerators, tool bar (a ToolbarId of
//      0 keeps the buttons there are) and status-bar layout, switched all
//      at once on 2024. A kind without a template, or the window already
//      shown, changes nothing. Only the active child holds the status bar
//      (StatusBar); the one it replaces lets go of it first. The status
//      fields speak of the child that held them: a switch empties them, even
//      when the layout stays, and the new child writes its own; with no
//      child left they stay empty.
//   7. The client has a tool bar and a status bar exactly when its frame is
//      a decorated frame; the frame owns them as decorations.
//   8. Help: every question goes to the help viewer (the interaction
//      provider) on HelpFile + ".HLP". HelpUsed turns true on the first
//      answer that the file was shown and stays so; while it is false a
//      request ends with "Hilfedatei nicht gefunden.". The file is closed
//      (a quit notice) when the client's window goes, once help was used.
//      Every question names HelpOnHelp, the context of the help on the
//      help that F1 in the help window shows (0: the file's contents).
//   9. A child's commands reach the window that fills it (ClientWnd) even
//      when the focus lies nowhere below the child: they start at the
//      focus when it is below the child, else at ClientWnd's own target.
//  10. A child with DeleteWhenDestroyed is deleted by the client once its
//      window is gone: its destroy posts 2031 to the client, which deletes
//      the object when it is still one of its children without a window,
//      so that what the child holds (a data window's cursors) does not
//      outlive it. A child deleted before the message comes is not touched.
//  11. 0x7F3 (lParam a TKxMdiChild not yet created, from a form's button
//      that opens a memo or picture editor) makes that window a child of
//      the client through AddChild; the answer is non-zero when it was
//      made, and a window that is not a child of the runtime is not made.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/framework/mdi.h"
#include "runtime/toolkit/kxobject.h"
#include "runtime/toolkit/kxprint.h"
#include "runtime/toolkit/kxprndest.h"
#include "runtime/toolkit/kxstream.h"
#include "runtime/toolkit/kxtoolbar.h"

namespace kxmdi {

constexpr win::UINT WM_CHILDACTIVATED = win::WM_USER + 1000;  // 2024
constexpr win::UINT WM_CHILDDESTROYED = win::WM_USER + 1001;  // 2025
constexpr win::UINT WM_CHILDMAYCLOSE = win::WM_USER + 1002;   // 2026
constexpr win::UINT WM_REFRESHMENU = win::WM_USER + 1006;     // 2030
constexpr win::UINT WM_DELETECHILD = win::WM_USER + 1007;     // 2031
constexpr win::UINT WM_CREATEMDICHILD = win::WM_USER + 1011;  // 2035 (0x7F3)
constexpr win::UINT WM_MOUSEHOOK = win::WM_USER + 1004;       // 2028

using win::TAccTable;

// Help viewer commands besides kxapp's context and quit.
constexpr uint32_t kHelpContents = 3;
constexpr uint32_t kHelpCommand = 0x102;
using kxtoolbar::TKxStatusBar;
using kxtoolbar::TToolbar;
using kxobject::TKxStream;

class TKxMdiChild : public kxobject::TKxObject, public fw::TMDIChild {
 public:
  TKxMdiChild(fw::TMDIClient* parent, const char* title, const char* name, int16_t kind);

  // Copies the name ("" without one), at most maxLength characters and a NUL.
  void GetName(char* buffer, int maxLength) const;
  void SetName(const char* name);
  const std::optional<std::string>& Name() const { return name_; }
  void EnableWindowCounted(bool enable);
  bool CanClose() override;

  // The status bar's gadget index gets the text while this child is the
  // active one; otherwise nothing happens.
  void SetStatusText(int index, const char* text);

  // After the template of this child's kind was loaded, the child may change
  // what the frame shows; base: nothing.
  virtual void CustomizeFrame(win::HMENU, TAccTable*, TToolbar*, TKxStatusBar*) {}
  // The shell opens an element into this child (a form's command id).
  virtual void FormCommand(int32_t) {}
  // The hint of a command the child's form gave the frame's menu or tool
  // bar; empty when the id is none of its own (base: never).
  virtual std::string FormCommandCaption(int32_t) const { return {}; }
  virtual void DeleteObject(void*) {}
  virtual uint16_t GetHelpContext() { return 0; }
  virtual intptr_t RecordViewRequest(intptr_t, intptr_t) { return 0; }
  virtual bool IsModified() { return true; }
  virtual void SetModified(bool) {}
  // Base: "Inhalt dieses Fensters kann nicht gedruckt werden."
  virtual void Print(int32_t how, const char* caption);
  // Writes the child's texts into the status bar (-1: all of them).
  virtual void UpdateStatusText(int) {}
  // Text editors save their text to the stream (answering its status) and
  // load one, clearing the modified flag when asked; base: nothing.
  virtual int32_t SaveText(TKxStream&, bool) { return 0; }
  virtual void LoadText(TKxStream&, bool) {}

  // The window that fills the client area and takes the focus (null: none);
  // a child object of this one.
  fw::TWindow* ClientWnd = nullptr;
  // Commands start at the focus below this child, else at ClientWnd's
  // target (rule 9).
  fw::TEventHandler* GetCommandTarget() override;

  int16_t Kind;
  int32_t DisableCount = 0;
  // The client deletes this child once its window is gone (rule 10).
  bool DeleteWhenDestroyed = false;
  // The client's status bar while this child is the active one (rule 6).
  TKxStatusBar* StatusBar = nullptr;

 protected:
  win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;
  // 2024 to the client with the kind and this child's window.
  void NotifyActivated();

 private:
  std::optional<std::string> name_;
};

// A spooler of the reports subsystem as the client sees it: ready or not
// after it was made, and deleted through its destructor.
class TSpooler {
 public:
  virtual ~TSpooler() = default;
  virtual bool Ready() const = 0;
};

// What the frame shows while a child of one kind is active.
class TWndTemplate : public kxobject::TKxObject {
 public:
  TWndTemplate(uint16_t kind, uint16_t menuId, uint16_t reserved, uint16_t accelId, uint16_t toolbarId,
               const char* statusLayout)
      : Kind(kind), MenuId(menuId), Reserved(reserved), AccelId(accelId), ToolbarId(toolbarId),
        StatusLayout(statusLayout && *statusLayout ? std::optional<std::string>(statusLayout) : std::nullopt) {}

  uint16_t Kind;
  uint16_t MenuId;
  uint16_t Reserved;  // kept, never read
  uint16_t AccelId;
  uint16_t ToolbarId;  // 0: the tool bar keeps its buttons
  std::optional<std::string> StatusLayout;
};

// What the about box shows; the toolkit adds no text of its own.
struct TAboutInfo {
  std::string Name, Legal, Authors, Edition, Description;
  int Version = 100;
  int Revision = 1;
};

// "Version %d.%02d   Revision %d" of a version number (hundredths).
std::string VersionLine(int version, int revision);

class TKxMdiClient;

class TSpoolerMaker {
 public:
  virtual ~TSpoolerMaker() = default;
  // Pages to the printer; a non-empty output file takes the printer's output.
  virtual std::unique_ptr<TSpooler> MakePrinterSpooler(const char* name, const char* outputFile,
                                                       kxobject::TKxPrinter& printer) = 0;
  // A text document of stream type 0-3 in the file.
  virtual std::unique_ptr<TSpooler> MakeStreamSpooler(const char* name, const char* file, int type,
                                                      kxobject::TKxPrinter& printer) = 0;
  // The preview window (a child object of client, number 101, not yet
  // created) and the spooler that fills it.
  virtual TKxMdiChild* MakePreviewWindow(TKxMdiClient& client, const char* name) = 0;
  virtual std::unique_ptr<TSpooler> MakeWindowSpooler(const char* name, TKxMdiChild& preview,
                                                      kxobject::TKxPrinter& printer) = 0;
};
void SetSpoolerMaker(TSpoolerMaker* maker);

class TKxMdiClient : public kxobject::TKxObject, public fw::TMDIClient {
 public:
  explicit TKxMdiClient(fw::TWindow* frame, win::HMENU windowMenu = win::HMENU());
  ~TKxMdiClient() override;

  // Takes the template (the owner adds them in InitWindowTemplates).
  void AddTemplate(TWndTemplate* entry) { Templates.Insert(entry); }
  TWndTemplate* FindTemplate(int kind) const;
  TKxMdiChild* GetActiveChild() const { return dynamic_cast<TKxMdiChild*>(GetActiveMDIChild()); }
  void SetStatusText(int index, const char* text);

  // Help on HelpFile + ".HLP" (rule 8): HELP_CONTEXT with 0 opens the
  // contents; with a number the contents and then the jump to it. Answers
  // HelpUsed.
  bool ShowHelp(uint32_t command, uintptr_t data);
  void ShowAboutBox();
  virtual void GetAboutInfo(TAboutInfo& info);
  // The about box's picture; base: the bitmap resource "INFO" (null when
  // there is none).
  virtual std::unique_ptr<kxobject::TKxDib> LoadInfoDib();
  virtual void InitWindowTemplates() {}
  // After each template switch; base: nothing.
  virtual void ChildActivated(TKxMdiChild*, win::HMENU, TAccTable*, TToolbar*) {}

  void SetupWindow() override;
  void CleanupWindow() override;
  bool Find(fw::TEventInfo& e) override;

  // The first child of the kind whose name equals name (rule 3).
  TKxMdiChild* FindChild(int16_t kind, const char* name) const;
  // Creates the child, maximized when the active child is. Every child the
  // client makes (the preview too) comes through here, so an owner that
  // dresses its children overrides it.
  virtual win::HWND AddChild(TKxMdiChild* child);
  void EnableChildren(bool enable);

  bool RunPrintDestinationDlg(const char* docName, const char* caption);
  virtual TSpooler* CreateSpooler(int16_t destination, const char* name, const char* fileName, int16_t format);
  virtual void DeleteSpooler();

  kxobject::TKxPrinter Printer;
  kxprndest::TPrintDestination PrintDestination;
  std::unique_ptr<TSpooler> Spooler;
  TKxMdiChild* SpoolWnd = nullptr;
  bool ActiveWasZoomed = false;
  kxobject::TKxCollection Templates{10, 5};
  std::optional<std::string> HelpFile;
  uint32_t HelpOnHelp = 0;  // rule 8
  TToolbar* Toolbar = nullptr;
  TKxStatusBar* StatusBar = nullptr;
  bool HelpUsed = false;
  win::HWND ActiveWindow;  // the window whose template is shown (the client's own for none)

 protected:
  win::LRESULT EvChildActivated(win::WPARAM kind, win::LPARAM window);
  win::LRESULT EvChildDestroyed(win::WPARAM kind, win::LPARAM child);
  win::LRESULT EvRefreshMenu(win::WPARAM, win::LPARAM);
  win::LRESULT EvDeleteChild(win::WPARAM, win::LPARAM child);
  win::LRESULT EvCreateChild(win::WPARAM, win::LPARAM window);

 private:
  // Template switch (rule 6).
  void SwitchTemplate(const TWndTemplate& entry, win::HWND window);
  // Ends a preview: children enabled, the window gone, the zoom undone.
  void EndPreview();
};

}  // namespace kxmdi
