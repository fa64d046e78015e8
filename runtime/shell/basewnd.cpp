// The base window (see basewnd.h).
#include "runtime/shell/basewnd.h"

#include <algorithm>

#include "platform/dialogs/provider.h"
#include "platform/print/job.h"
#include "platform/process.h"
#include "runtime/dataviews/datamdi.h"
#include "runtime/services/automation.h"
#include "runtime/services/dialdlg.h"
#include "runtime/services/zetengine.h"
#include "runtime/shell/zetapp.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxdialogs.h"
#include "runtime/toolkit/kxdib.h"
#include "runtime/toolkit/kxmdiframe.h"
#include "runtime/toolkit/kxnumedit.h"
#include "runtime/toolkit/kxtexted.h"

namespace shell {

namespace {

// Text ids for the box CloseAllWindows shows when it refuses to close because a preview window is
// the active child.
constexpr uint32_t kPreviewActiveText = 50004, kCloseAppCaption = 50005;
// Shown by SetupWindow when the engine reports a version below kMinimumEngineVersion; the program
// then exits with kOldEngineExitCode before logging in to the engine.
constexpr const char* kOldEngineText =
    "Zetra Database Engine is not a current version. Application will shut down.";
constexpr int kOldEngineExitCode = 1;
// ApplyModemSettings hands on at most this many characters of the port setting, so "COM12" goes
// out as "COM1".
constexpr size_t kModemPortLength = 4;
// SaveChildPlacement cuts a data window's order name to this length before the controller keeps
// it.
constexpr size_t kMaxOrderName = 44;
// CmChildCommand's name buffer holds this many characters plus the terminator.
constexpr int kMaxChildName = 80;
// The hook library's name: a stem of the project's file name, "hooks",
// cut to eight characters; its picture of the system information.
constexpr size_t kHookNameStem = 7, kHookNameLength = 8;
constexpr const char* kSystemInfoBitmap = "QMKINFO";
// The child kind of the template InitWindowTemplates adds with kind 8; CmChildCommand forwards
// only to this kind and to memo editors.
constexpr int16_t kEditorKind = 8;
// Show commands besides win's: maximized, and the program's default.
constexpr int kShowMaximizedCommand = 3, kShowDefault = 10;

TShellParts baseParts;
TShellParts* installedParts = nullptr;

// The parts SetShellParts installed, or the built-in base parts while none are installed or after
// they were set back to null.
TShellParts& Parts() { return installedParts ? *installedParts : baseParts; }

// Reads the maximize bit from the window's style; CloseProjectAndWriteSettings uses it to store
// the frame's show state.
bool IsMaximized(win::HWND window) { return win::GetWindowLongPtr(window, win::GWL_STYLE) & win::WS_MAXIMIZE; }

// The font dialog measures the screen's fonts at 96 pixels an inch.
constexpr int kDialogDpi = 96, kPointsPerInch = 72, kTenthsPerInch = 720;
constexpr win::DWORD kNoVerticalFonts = 0x01000000;
// Upper bound of the tab width edit; the edit takes 0 to 50.
constexpr int kMaxTabWidth = 50;

// Asks for one of the device's fonts (the screen's when device is null), the
// one shown first of the height in units (perInch an inch) handed over in the
// device's pixels; on OK the font comes back in the same units.
bool AskFont(win::HWND owner, win::LOGFONT& font, int perInch, win::Dc* device = nullptr) {
  // The request starts from the given font, so the dialog opens on it.
  dialogs::ChooseFontRequest request{owner, font, dialogs::CF_INITTOLOGFONTSTRUCT | kNoVerticalFonts, device};
  const int dpi = device ? device->GetDeviceCaps(win::LOGPIXELSY) : kDialogDpi;
  // The dialog wants a negative character height in the device's pixels: a 10-point memo font
  // (perInch 72) on a 96-dpi screen becomes -MulDiv(10, 96, 72) = -13.
  request.logFont.lfHeight = -win::MulDiv(font.lfHeight, dpi, perInch);
  // On cancel, or when the dialog gives no answer, the caller's font is left as it was.
  if (!dialogs::AskChooseFont(request) || !request.answer) return false;
  font = request.logFont;
  // The dialog's size comes back in tenths of a point; 100 tenths becomes 10 for perInch 72 and
  // stays 100 for a job font kept in tenths (perInch 720).
  font.lfHeight = win::MulDiv(request.pointSize, perInch, kTenthsPerInch);
  return true;
}

// The dialog of the memo editors' tab width.
class TTabWidthDlg : public kxdlg::TCenteredDlg {
 public:
  // The edit takes 0 to kMaxTabWidth and has transfer on, so the int16_t buffer CmMemoTabWidth
  // sets fills it before Execute and receives it on OK.
  explicit TTabWidthDlg(fw::TWindow* owner) : kxdlg::TCenteredDlg(owner, kTabWidthDialog, nullptr, kTabWidthDialog) {
    (new kxnum::TIntEdit(this, kTabWidthEdit, 0, kMaxTabWidth, false))->EnableTransfer();
  }
};

}  // namespace

// The bare controller opens no project, so OpenStoredProject with these parts always ends the
// program.
bool TProjectController::OpenProject(const std::string&) { return false; }

// The bare controller maps no command to a project element.
bool TProjectController::ElementOfCommand(int32_t, int&, int&) const { return false; }

// SetupWindow builds its controller through Parts(), so installed parts decide which controller
// the base window gets.
std::unique_ptr<TProjectController> TShellParts::CreateProjectController() {
  return std::make_unique<TProjectController>();
}


// Passing null brings the base parts back into use.
void SetShellParts(TShellParts* parts) { installedParts = parts; }

// Returns the frame's first child that is a base window, or null when none is.
TZetBaseWindow* BaseWindowOf(const fw::TWindow* frame) {
  for (fw::TWindow* child : frame->Children())
    if (auto* base = dynamic_cast<TZetBaseWindow*>(child)) return base;
  return nullptr;
}

TZetBaseWindow::TZetBaseWindow(fw::TWindow* frame)
    : TKxMdiClient(frame), programPath_(platform::ProgramPath()), iniFile_(IniFileNameOf(programPath_)) {
  // Help is looked for beside the program, under its name.
  const size_t dot = programPath_.rfind('.'), slash = programPath_.rfind('/');
  // The extension is cut only when the last dot follows the last slash: "/opt/app/zet.exe" gives
  // "/opt/app/zet", while "/opt/app.d/zet" stays whole.
  HelpFile = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? programPath_.substr(0, dot)
                                                                                       : programPath_;
  HelpOnHelp = kCmHelpOnHelp;
}

// A project still open when the window goes is closed here, without firing its close event.
TZetBaseWindow::~TZetBaseWindow() {
  if (controller_ && controller_->IsOpen()) controller_->CloseProject();
}

bool TZetBaseWindow::Find(fw::TEventInfo& e) {
  // Built once and shared by all instances; events it does not handle fall through to the MDI
  // client's table.
  static const fw::TResponseTable table{fw::OnWm<win::WM_TIMER, &TZetBaseWindow::EvTimer>(),
                                        fw::OnWm<kxmdi::WM_CHILDMAYCLOSE, &TZetBaseWindow::EvChildClosing>(),
                                        fw::OnWm<WM_CHILDCREATED, &TZetBaseWindow::EvChildCreated>(),
                                        fw::OnWm<WM_LINKREQUEST, &TZetBaseWindow::EvLinkRequest>(),
                                        fw::OnWm<WM_ENDSESSION, &TZetBaseWindow::EvEndSession>(),
                                        fw::OnCommand<12002, &TZetBaseWindow::CmExit>(),
                                        fw::OnCommand<kCmChildCommand, &TZetBaseWindow::CmChildCommand>(),
                                        fw::OnCommand<kCmJobFont, &TZetBaseWindow::CmJobFont>(),
                                        fw::OnCommand<kCmMemoFont, &TZetBaseWindow::CmMemoFont>(),
                                        fw::OnCommand<kCmMemoTabWidth, &TZetBaseWindow::CmMemoTabWidth>(),
                                        fw::OnCommand<kCmTableStructure, &TZetBaseWindow::CmTableStructure>(),
                                        fw::OnCommandEnable<kCmTableStructure, &TZetBaseWindow::CeTableStructure>(),
                                        fw::OnCommand<kCmPrintTable, &TZetBaseWindow::CmPrintTable>(),
                                        fw::OnCommandEnable<kCmPrintTable, &TZetBaseWindow::CePrintTable>(),
                                        fw::OnCommand<kCmPreviewTable, &TZetBaseWindow::CmPreviewTable>(),
                                        fw::OnCommandEnable<kCmPreviewTable, &TZetBaseWindow::CePrintTable>()};
  return table.Search(e) || TKxMdiClient::Find(e);
}

void TZetBaseWindow::InitWindowTemplates() {
  const std::string layoutA = kxapp::LoadText(50066), layoutD = kxapp::LoadText(50068);
  // One template per child kind; data windows and the no-child state share the layout text 50066,
  // previews use 50068.
  AddTemplate(new kxmdi::TWndTemplate(kNoChildKind, 21016, 1, 25009, 22014, layoutA.c_str()));
  AddTemplate(new kxmdi::TWndTemplate(kDataWindowKind, 21018, 6, 25009, 24016, layoutA.c_str()));
  AddTemplate(new kxmdi::TWndTemplate(8, 21010, 4, 25005, 24014, "|"));
  AddTemplate(new kxmdi::TWndTemplate(kMemoEditorKind, 21015, 4, 25004, 24009, "99999:999|OVR|"));
  AddTemplate(new kxmdi::TWndTemplate(kPreviewKind, 21006, 0, 25008, 22006, layoutD.c_str()));
}

void TZetBaseWindow::ChildActivated(kxmdi::TKxMdiChild* child, win::HMENU menu, kxmdi::TAccTable*,
                                    kxmdi::TToolbar*) {
  // Called with a null child when none is active; nothing happens before the controller exists or
  // without a menu.
  if (controller_ && menu) controller_->UpdateMenus(child, menu);
}

void TZetBaseWindow::SetupWindow() {
  // The controller exists and is attached before anything else, since ReadSettings' later writers
  // and OpenStoredProject go through it.
  controller_ = Parts().CreateProjectController();
  controller_->AttachBaseWindow(*this);
  // Settings are read before PlaceFrame, which places the frame from settings_.frame.
  ReadSettings();
  TKxMdiClient::SetupWindow();
  // When the frame cannot be placed, the engine login, the timer, the DDE service and the project
  // are all skipped.
  if (!PlaceFrame()) return;
  TZetEngine& engine = ZetEngine();
  if (engine.GetVersion() < kMinimumEngineVersion) {
    kxapp::AppMessageBox(Frame().GetHandle(), kOldEngineText, kApplicationName, win::MB_ICONEXCLAMATION, 0);
    return ExitProgram(kOldEngineExitCode);
  }
  // Login and Logout (in Shutdown) both use the frame's handle id.
  engine.Login(Frame().GetHandle().id);
  if (TAutomationServer* server = AutomationServer()) server->RegisterCommands();
  win::SetTimer(GetHandle(), kNetworkTimer, kNetworkTimerMs);
  dde_ = Parts().CreateDdeService(Frame().GetHandle());
  MapPortsOfSettings(iniFile_.c_str());
  ApplyModemSettings();
  ShowStartLogo();
  // The project opens last, once the engine login, the DDE service and the modem settings are in
  // place.
  OpenStoredProject();
}

void TZetBaseWindow::ApplyModemSettings() {
  dataviews::SetModemParams(settings_.modemPort.substr(0, kModemPortLength).c_str(), settings_.toneDialling);
}

bool TZetBaseWindow::PlaceFrame() {
  const int screenWidth = win::GetSystemMetrics(win::SM_CXSCREEN);
  const int screenHeight = win::GetSystemMetrics(win::SM_CYSCREEN);
  TFramePlacement place = FramePlacementOn(settings_.frame, screenWidth, screenHeight);
  TZetApp* app = CurrentZetApp();
  const int show = app ? app->CmdShow : win::SW_SHOWNORMAL;
  // The stored maximized state only wins when the program was started to show normally or by
  // default; a start minimized keeps its own show command.
  const bool maximize = (show == win::SW_SHOWNORMAL || show == kShowDefault) && settings_.frame.showState == kShowMaximized;
  if (maximize) {
    // A maximized frame covers the screen and says so in its style.
    place = {0, 0, screenWidth, screenHeight, kShowMaximized};
    // The application's show command becomes maximized as well, so its later showing of the frame
    // agrees with the style set below.
    if (app) app->CmdShow = kShowMaximizedCommand;
    const win::HWND frame = Frame().GetHandle();
    win::SetWindowLongPtr(frame, win::GWL_STYLE, win::GetWindowLongPtr(frame, win::GWL_STYLE) | win::WS_MAXIMIZE);
  }
  // Returns whether SetWindowPos succeeded; SetupWindow stops on false.
  return win::SetWindowPos(Frame().GetHandle(), win::HWND(), place.x, place.y, place.width, place.height,
                           win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

std::string TZetBaseWindow::ProjectFolderFile(const char* name) const {
  // Either separator counts; the folder keeps its trailing separator, so "C:\P\shop.prj" gives
  // "C:\P\LOGO.BMP", and a bare file name gives just the name.
  const size_t slash = StoredProjectPath.find_last_of("/\\");
  return (slash == std::string::npos ? std::string() : StoredProjectPath.substr(0, slash + 1)) + name;
}

void TZetBaseWindow::ShowStartLogo() {
  // A missing or unreadable LOGO.BMP shows nothing: ShowLogo refuses a picture that is not OK.
  auto logo = std::make_unique<kxobject::TKxDib>();
  logo->ReadFile(ProjectFolderFile("LOGO.BMP").c_str());
  ShowLogo(std::move(logo), kStartLogoMs);
}

win::HWND TZetBaseWindow::ShowLogo(std::unique_ptr<kxobject::TKxDib> picture, unsigned ms) {
  // An empty handle comes back for a missing or bad picture or a window that could not be created.
  if (!picture || !picture->IsOK()) return win::HWND();
  auto* window = new kxmdi::TStartLogo(&Frame(), std::move(picture), ms);
  if (!window->Create()) return win::HWND();
  win::UpdateWindow(window->GetHandle());
  return window->GetHandle();
}

std::string TZetBaseWindow::GetHookModule() const {
  // With no separator find_last_of gives npos, and npos + 1 is 0, so the whole path is the name.
  std::string name = StoredProjectPath.substr(StoredProjectPath.find_last_of("/\\") + 1);
  // The stem stops at the dot or after seven characters, whichever is first: "Warehouse.prj" gives
  // "Warehou", and the next line makes "Warehouh.dll"; "ab.prj" gives "abhooks.dll".
  name = name.substr(0, std::min(name.rfind('.'), kHookNameStem));
  return (name + "hooks").substr(0, kHookNameLength) + ".dll";
}

std::unique_ptr<kxobject::TKxDib> TZetBaseWindow::LoadSystemInfoDib() const {
  const std::string module = GetHookModule();
  auto picture = std::make_unique<kxobject::TKxDib>(kxobject::TKxDib::FromResource{}, kSystemInfoBitmap, module.c_str());
  // Without the picture in the hook library, the one in the program's own resources is used.
  if (!picture->IsOK()) picture = std::make_unique<kxobject::TKxDib>(kxobject::TKxDib::FromResource{}, kSystemInfoBitmap);
  return picture;
}

void TZetBaseWindow::OpenStoredProject() {
  // With no stored project the program runs empty.
  if (StoredProjectPath.empty()) return;
  controller_->OpenProject(StoredProjectPath);
  if (!controller_->IsOpen() || !controller_->AllGroupsOpen()) {
    // Without its project the program has nothing to show: it ends, and
    // says it failed.
    if (TZetApp* app = CurrentZetApp()) app->FailedRunCode = kProjectNotOpened;
    // The close is posted, not sent, so it runs after SetupWindow has returned.
    win::PostMessage(Frame().GetHandle(), win::WM_CLOSE, 0, 0);
    return;
  }
  controller_->OpenAutoStartElements();
  // The frame's title is cut to 255 characters.
  win::SetWindowText(Frame().GetHandle(), controller_->Title().substr(0, 255));
  // With no active child the activation message is sent with the frame's handle, so the activation
  // handling (the menus) still runs once the project is open.
  if (!GetActiveChild()) SendMessage(kxmdi::WM_CHILDACTIVATED, 0, win::LPARAM(Frame().GetHandle().id));
  // The open event fires only after the auto-start elements opened.
  FireProjectEvent("OnOpenProject");
}

void TZetBaseWindow::EvTimer(win::UINT id) {
  DefaultProcessing();
  // Every timer tick is counted, but the work runs only on each clockInterval-th network tick:
  // with an interval of 5, on the fifth, tenth, and so on.
  if (id != kNetworkTimer || ++ticks_ < settings_.clockInterval) return;
  ticks_ = 0;
  ZetEngine().RegisterModifications();
  // Data windows are asked to reset their view in order; the first one that reports it did ends
  // the round.
  for (fw::TMDIChild* child : GetMDIChildren())
    if (auto* refreshing = dynamic_cast<dataviews::TDataWindowChild*>(child); refreshing && refreshing->ResetView()) break;
}

bool TZetBaseWindow::CloseAllWindows() {
  // Closing is refused while a preview window is the active child.
  if (const kxmdi::TKxMdiChild* active = GetActiveChild(); active && active->Kind == kPreviewKind) {
    kxapp::AppMessageBox(GetHandle(), kPreviewActiveText, kCloseAppCaption, win::MB_ICONSTOP, 0);
    return false;
  }
  // closing_ keeps MayRemoveChild from asking data windows a second time while they are destroyed
  // below.
  closing_ = true;
  const std::vector<fw::TMDIChild*> children = GetMDIChildren();
  bool all = true;
  // No window is destroyed unless every one agrees; after the first refusal the rest are not
  // asked.
  for (fw::TMDIChild* child : children) all = all && child->CanClose();
  if (all)
    for (fw::TMDIChild* child : children) {
      // A window of a project element leaves its placement, order and
      // view in the element before it goes.
      if (auto* window = dynamic_cast<kxmdi::TKxMdiChild*>(child); window && window->Name())
        SaveChildPlacement(*window);
      child->Destroy(0);
    }
  // closing_ is cleared whether the windows went or not.
  closing_ = false;
  return all;
}

bool TZetBaseWindow::CanClose() {
  if (!CloseAllWindows()) return false;
  // Reached only after every window closed; a refusal leaves the project and settings untouched.
  CloseProjectAndWriteSettings();
  return true;
}

void TZetBaseWindow::CloseProjectAndWriteSettings() {
  if (controller_->IsOpen()) {
    // The close event fires while the project is still open.
    FireProjectEvent("OnCloseProject");
    controller_->CloseProject();
  }
  win::RECT r;
  win::GetWindowRect(Frame().GetHandle(), &r);
  // The frame's screen rectangle and its maximized state are what PlaceFrame reads on the next
  // start.
  settings_.frame = {r.left, r.top, r.right - r.left, r.bottom - r.top,
                     IsMaximized(Frame().GetHandle()) ? kShowMaximized : 0};
  WriteSettings();
}

void TZetBaseWindow::CleanupWindow() {
  Shutdown();
  TKxMdiClient::CleanupWindow();
}

void TZetBaseWindow::Shutdown() {
  // shutDown_ makes a second call (cleanup after an ended session) do nothing.
  if (shutDown_) return;
  shutDown_ = true;
  win::KillTimer(GetHandle(), kNetworkTimer);
  dde_.reset();
  TZetEngine& engine = ZetEngine();
  // With an automation server its commands are unregistered; without one the engine's commands are
  // ended instead.
  if (TAutomationServer* server = AutomationServer()) server->UnregisterCommands();
  else engine.ExitCommands();
  engine.Logout(Frame().GetHandle().id);
}

win::LRESULT TZetBaseWindow::EvEndSession(win::WPARAM ending, win::LPARAM) {
  // Only a session that really ends (a nonzero wParam) closes the project and shuts down here.
  if (ending) EndSessionCheck();
  return DefaultProcessing();
}

void TZetBaseWindow::EndSessionCheck() {
  if (shutDown_) return;
  // The project is closed and the settings written now, as the normal close path may not run when
  // the session ends.
  CloseProjectAndWriteSettings();
  Shutdown();
}

dataviews::TDataWindowChild* TZetBaseWindow::ActiveDataWindow() const {
  // Null when no child is active or the active child is not a data window.
  return dynamic_cast<dataviews::TDataWindowChild*>(GetActiveChild());
}

void TZetBaseWindow::CmTableStructure() {
  if (dataviews::TDataWindowChild* window = ActiveDataWindow()) window->ShowTableStructure();
}

void TZetBaseWindow::CeTableStructure(fw::TCommandEnabler& ce) { ce.Enable(ActiveDataWindow() != nullptr); }

void TZetBaseWindow::CePrintTable(fw::TCommandEnabler& ce) {
  // Print and preview are enabled only for a data window whose table the controller says has a
  // report.
  ce.Enable(ActiveDataWindow() != nullptr && controller_->ActiveTableHasReport());
}

void TZetBaseWindow::CmPrintTable() {
  // 0 is kAskDestination: the destination dialog decides.
  if (ActiveDataWindow()) controller_->PrintActiveTable(0);  // the destination asked
}

void TZetBaseWindow::CmPreviewTable() {
  if (ActiveDataWindow()) controller_->PrintActiveTable(kxprndest::kToPreview);
}

void TZetBaseWindow::CmChildCommand() {
  kxmdi::TKxMdiChild* child = GetActiveChild();
  // Only editor windows and memo editors receive the forwarded command.
  if (!child || (child->Kind != kEditorKind && child->Kind != kMemoEditorKind)) return;
  char name[kMaxChildName + 1];
  child->GetName(name, kMaxChildName);
  // The name travels as a pointer in lParam; the buffer lives only as long as this synchronous
  // send.
  child->SendMessage(win::WM_COMMAND, kCmChildCommand, reinterpret_cast<win::LPARAM>(name));
}

win::LRESULT TZetBaseWindow::EvChildClosing(win::WPARAM, win::LPARAM child) {
  auto* closing = reinterpret_cast<kxmdi::TKxMdiChild*>(child);
  // Returning 1 keeps the child open; only a child allowed to go is reported to the parts.
  if (closing && !MayRemoveChild(*closing)) return 1;
  if (closing) Parts().ChildClosing(*closing);
  return 0;
}

win::LRESULT TZetBaseWindow::EvChildCreated(win::WPARAM, win::LPARAM child) {
  // The sender hands the window as the framework's window (a form's memo
  // or picture button does): only a document window of ours is taken.
  auto* created = dynamic_cast<kxmdi::TKxMdiChild*>(reinterpret_cast<fw::TWindow*>(child));
  if (!created) return 0;
  // A child that could not be added is answered with 0.
  if (!AddChild(created)) return 0;
  // A memo editor writes in the memo font of the settings (none when they
  // name none).
  auto* memo = dynamic_cast<kxtexted::TKxMdiTextEditor*>(created);
  if (memo && created->Kind == kMemoEditorKind) {
    // A memo font height of 0 or less means the settings name none, and the editor keeps its own;
    // the tab width is set either way.
    if (settings_.memoFont.font.lfHeight > 0) memo->SetFont(settings_.memoFont.font);
    memo->SetTabStops(settings_.memoFont.tabWidth);
  }
  return 1;
}

win::LRESULT TZetBaseWindow::EvLinkRequest(win::WPARAM, win::LPARAM entry) {
  if (!controller_) return 0;
  // The answer is narrowed to int16_t before widening, so -1 comes back as -1 in the result.
  return win::LRESULT(int16_t(controller_->RunLinkedEntry(reinterpret_cast<forms::TAdlEntry*>(entry))));
}

win::HWND TZetBaseWindow::AddChild(kxmdi::TKxMdiChild* child) {
  // Every child is added maximized, without a system menu and never minimized.
  child->Attr.Style = (child->Attr.Style | win::WS_MAXIMIZE) & ~(win::WS_SYSMENU | win::WS_MINIMIZE);
  return TKxMdiClient::AddChild(child);
}

bool TZetBaseWindow::MayRemoveChild(kxmdi::TKxMdiChild& child) {
  // A data window may refuse to close, except while CloseAllWindows, which already asked it,
  // destroys it.
  if (auto* data = dynamic_cast<const dataviews::TDataWindowChild*>(&child);
      data && !closing_ && child.Kind == kDataWindowKind && !data->MayClose())
    return false;
  // Only named children (project elements) leave their placement.
  if (child.Name()) SaveChildPlacement(child);
  return true;
}

void TZetBaseWindow::SaveChildPlacement(kxmdi::TKxMdiChild& child) {
  const win::HWND window = child.GetHandle();
  win::RECT r;
  win::GetWindowRect(window, &r);
  const intptr_t style = win::GetWindowLongPtr(window, win::GWL_STYLE);
  // The state keeps minimized over maximized; position and size are narrowed to 16 bits.
  TChildPlacement placement{int16_t(r.left), int16_t(r.top), int16_t(r.right - r.left), int16_t(r.bottom - r.top),
                            uint32_t(style & win::WS_MINIMIZE ? win::WS_MINIMIZE
                                     : style & win::WS_MAXIMIZE ? win::WS_MAXIMIZE
                                                                : 0),
                            false, {}, 0};
  if (const auto* data = dynamic_cast<const dataviews::TDataWindowChild*>(&child); data && child.Kind == kDataWindowKind) {
    placement.dataWindow = true;
    // A data window also leaves its order name (at most 44 characters) and its view mode.
    placement.orderName = data->OrderName().substr(0, kMaxOrderName);
    placement.viewMode = data->ViewMode();
  }
  controller_->KeepChildPlacement(*child.Name(), placement);
}

void TZetBaseWindow::ReadSettings() {
  // The screen size is passed so the reader can judge the stored frame against it.
  settings_ = ReadShellSettings(iniFile_.c_str(), win::GetSystemMetrics(win::SM_CXSCREEN),
                                win::GetSystemMetrics(win::SM_CYSCREEN));
}

void TZetBaseWindow::WriteSettings() {
  // The controller's private directory is written with the other settings.
  settings_.privateDirectory = controller_->PrivateDirectory;
  WriteShellSettings(settings_, iniFile_.c_str(), ProgramNameOf(programPath_));
}

void TZetBaseWindow::CmExit() { win::PostMessage(Frame().GetHandle(), win::WM_CLOSE, 0, 0); }

void TZetBaseWindow::CmJobFont() {
  // Jobs print: the current printer's fonts, its pixels. A printer that
  // cannot be reached leaves the question on the screen.
  const std::unique_ptr<win::Dc> printer =
      win::CreateDC(Printer.Driver.c_str(), Printer.Device.c_str(), Printer.Output.c_str(), nullptr);
  kxapp::HelpContextScope help(kCmJobFont);
  // The job font is kept in tenths of a point (720 an inch).
  AskFont(Frame().GetHandle(), settings_.jobFont, kTenthsPerInch, printer.get());
}

void TZetBaseWindow::CmMemoFont() {
  kxapp::HelpContextScope help(kCmMemoFont);
  // On cancel the memo font and the open editors stay as they are.
  if (!AskFont(Frame().GetHandle(), settings_.memoFont.font, kPointsPerInch)) return;
  // Without a device context the screen is taken to be 96 dpi.
  int dpi = kDialogDpi;
  if (win::HDC dc = win::GetDC(GetHandle())) {
    dpi = dc->GetDeviceCaps(win::LOGPIXELSY);
    win::ReleaseDC(GetHandle(), dc);
  }
  win::LOGFONT shown = settings_.memoFont.font;
  // The kept font stays in points; editors get pixels: 10 points at 96 dpi is MulDiv(10, 96, 72) =
  // 13.
  shown.lfHeight = win::MulDiv(shown.lfHeight, dpi, kPointsPerInch);
  for (kxtexted::TKxMdiTextEditor* editor : MemoEditors()) editor->SetFont(shown);
}

void TZetBaseWindow::CmMemoTabWidth() {
  int16_t width = settings_.memoFont.tabWidth;
  TTabWidthDlg dialog(&Frame());
  dialog.SetTransferBuffer(&width, sizeof width);
  // The width changes only on OK; every open memo editor then takes it.
  if (dialog.Execute() != win::IDOK) return;
  settings_.memoFont.tabWidth = width;
  for (kxtexted::TKxMdiTextEditor* editor : MemoEditors()) editor->SetTabStops(width);
}

std::vector<kxtexted::TKxMdiTextEditor*> TZetBaseWindow::MemoEditors() const {
  // Only text editors of the memo kind; other text editor windows are left out.
  std::vector<kxtexted::TKxMdiTextEditor*> editors;
  for (fw::TMDIChild* child : GetMDIChildren())
    if (auto* editor = dynamic_cast<kxtexted::TKxMdiTextEditor*>(child); editor && editor->Kind == kMemoEditorKind)
      editors.push_back(editor);
  return editors;
}

void TZetBaseWindow::GetAboutInfo(kxmdi::TAboutInfo& info) {
  // The open project's information is shown, otherwise the client's own.
  if (controller_ && controller_->IsOpen()) controller_->GetAboutInfo(info);
  else TKxMdiClient::GetAboutInfo(info);
}

std::unique_ptr<kxobject::TKxDib> TZetBaseWindow::LoadInfoDib() {
  auto info = std::make_unique<kxobject::TKxDib>();
  info->ReadFile(ProjectFolderFile("INFO.BMP").c_str());
  // INFO.BMP in the project's folder wins; without a readable one the client's default picture is
  // used.
  return info->IsOK() ? std::move(info) : TKxMdiClient::LoadInfoDib();
}

}  // namespace shell
