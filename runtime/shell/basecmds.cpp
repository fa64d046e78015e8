// The base window's commands (see basecmds.h).
#include "runtime/shell/basecmds.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/base/system.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/win/cursor.h"
#include "platform/win/menu.h"
#include "platform/win/message.h"
#include "runtime/data/reportsrc.h"
#include "runtime/dataviews/datamdi.h"
#include "runtime/dataviews/maskbrow.h"
#include "runtime/dataviews/maskdlg.h"
#include "runtime/forms/maskctllink.h"
#include "runtime/forms/zetmask.h"
#include "runtime/reports/report.h"
#include "runtime/reports/spooler.h"
#include "runtime/reports/spoolwnd.h"
#include "runtime/reports/wui.h"
#include "runtime/services/dialdlg.h"
#include "runtime/services/exprdlg.h"
#include "runtime/services/inputdlg.h"
#include "runtime/services/zetengine.h"
#include "runtime/services/zeterror.h"
#include "runtime/shell/basewnd.h"
#include "runtime/shell/ddewindows.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxdlgs20.h"
#include "runtime/toolkit/kxpicture.h"
#include "runtime/toolkit/kxstring.h"
#include "runtime/toolkit/kxutil.h"

namespace shell {

namespace {

// Texts.
constexpr uint32_t kProtectedProjectText = 50035, kProtectedTableText = 50036, kInsertDiskText = 50049,
                   kOpenTableCaption = 50014, kTableNotOpenText = 50048, kProjectCaption = 53202,
                   kFileErrorCaption = 50031, kNoListsText = 50061, kNoListsCaption = 50062,
                   kNoResourcesText = 50032, kNoMemoryCaption = 50016, kNotEditableText = 50033,
                   kDataWindowCaption = 50034, kOpenCaption = 50072, kPageTooSmallText = 50096,
                   kPrintCaption = 50069, kCannotPrintText = 50038, kRunMacroCaption = 50050,
                   kMasterPrompt = 53204, kRepeatPrompt = 50054, kMismatchText = 50046, kMasterCaption = 50053,
                   kKeyNeedsPasswordText = 50081, kMasterChangedText = 50055, kMasterRemovedText = 50052,
                   kNoBrowserText = 51270, kNoBrowserCaption = 51269;
// The link requests' texts.
constexpr uint32_t kLinkTableMissingText = 50000, kLinkCaption = 50002, kLinkFormMissingText = 50003,
                   kNoModalResourcesText = 50015, kLinkNotStartedText = 50017, kLinkRelationMissingText = 50018,
                   kLinkSystemCaption = 50019, kLinkNoAutoNumberText = 50020;
constexpr uint32_t kFileErrorTexts[] = {50025, 50026, 50027, 50028, 50029};  // codes -1 .. -5
constexpr const char* kModuleKind = "Modul";
constexpr const char* kViewPageQuestion = "Do you want to view the generated web page now?";

// A print that failed or was refused: the failure is noted before its box
// waits, so a command of another program that asked for the print is
// answered by that outcome.
void ShowPrintFailure(win::HWND owner, uint32_t text) {
  win::NoteFailure();
  kxapp::AppMessageBox(owner, text, kPrintCaption, win::MB_ICONEXCLAMATION, 0);
}
constexpr const char* kHtmlCaption = "HTML PrintOut";
constexpr const char* kWrittenFileText = "PDF-Datei gespeichert: ";
constexpr const char* kJobTableGoneText = "Die Tabelle, \xFC" "ber die der Job laufen soll, ist nicht mehr ge\xF6" "ffnet";
constexpr int32_t kJobTableGone = -17, kJobBadCursor = -101;
constexpr int kMaxPassword = 40, kMaxMessage = 255, kMaxWindowName = 80, kMaxTitle = 79, kMaxTableName = 40;
constexpr long kWindowStackReserve = 20000;
constexpr uint16_t kFormEditable = 0x1000, kFormLinkedEntry = 0x2000, kFormMayClose = 0x4000,
                   kFormButtonStrip = 0x8000;
// A request's status: its table unknown to the engine, or without an
// automatic number; below these a request that cannot start at all (a
// lookup without a typed text).
constexpr int16_t kRequestNoRelation = -1, kRequestNoAutoNumber = -2;
constexpr int32_t kJobNotFound = -37, kTableReadOnly = -30, kTableProtected = -12, kOpenFailed = -1;
// The engine's code for a table file it cannot open: missing, or in use by
// another program that changes it.
constexpr int32_t kFileInUseOrMissing = 37;
// The engine's word for a damaged file ("Illegale Dateistruktur").
constexpr int32_t kBadStructure = 117;
constexpr uint16_t kOpenModeShareBits = 0x000F;
constexpr int kWaitText = 200;
constexpr int32_t kTableView = 2;  // the data frame's table view
constexpr win::UINT kRefreshChild = 10501;

// A 1 x 1 transparent GIF: the spacer of the HTML pages when the program's
// folder holds none of its own.
constexpr unsigned char kSpacerGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                        0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04, 0x01, 0x00,
                                        0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                                        0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

// printf of a resource text with text arguments.
std::string Format(uint32_t id, const std::string& a, const std::string& b = {}, const std::string& c = {}) {
  const std::string pattern = kxapp::LoadText(id);
  const int n = std::snprintf(nullptr, 0, pattern.c_str(), a.c_str(), b.c_str(), c.c_str());
  std::string text(size_t(n > 0 ? n : 0) + 1, '\0');
  std::snprintf(text.data(), text.size(), pattern.c_str(), a.c_str(), b.c_str(), c.c_str());
  text.pop_back();
  return text;
}

std::string WindowTitle(const std::string& name) {
  std::string title = name.substr(0, kMaxTitle);
  std::replace(title.begin(), title.end(), '_', ' ');
  return title;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string WithExtension(const std::string& file, const char* extension) {
  const size_t slash = file.find_last_of("/\\"), dot = file.rfind('.');
  const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasDot ? file.substr(0, dot) : file) + extension;
}

// The wait cursor while a command works.
class TWaitCursor {
 public:
  TWaitCursor() : previous_(win::SetCursor(win::LoadCursor(nullptr, win::IDC_WAIT))) {}
  ~TWaitCursor() { win::SetCursor(previous_); }

 private:
  win::HCURSOR previous_;
};

// The printer's device mode saved for the length of a print (rule 2).
class TSavedDevMode {
 public:
  explicit TSavedDevMode(kxobject::TKxPrinter& printer) : printer_(printer) { printer_.SaveDevMode(); }
  ~TSavedDevMode() { printer_.RestoreDevMode(); }

 private:
  kxobject::TKxPrinter& printer_;
};

// Disables the frame while a window of a command shows (the abort dialog,
// the wait window); answers whether it was enabled, which is whether the end
// of that window enables it again. A frame that a box holds already (a DDE
// client's command came while the box waits) stays held for that box.
bool HoldFrame(win::HWND frame) {
  const bool enabled = win::IsWindowEnabled(frame);
  win::EnableWindow(frame, false);
  return enabled;
}

// The frame held with the abort dialog up, unless the preview prints.
class TPrintingFrame {
 public:
  TPrintingFrame(fw::TWindow& frame, int16_t destination, const char* title, kxobject::TKxPrinter& printer)
      : frame_(frame) {
    if (destination == kxprndest::kToPreview) return;
    wasEnabled_ = HoldFrame(frame_.GetHandle());
    abort_ = new kxdlg::TAbortDlg(&frame_, title, "", &printer);
    abort_->Create();
  }
  ~TPrintingFrame() {
    if (!abort_) return;
    if (wasEnabled_) win::EnableWindow(frame_.GetHandle(), true);
    abort_->Destroy(0);
    delete abort_;
  }

 private:
  fw::TWindow& frame_;
  kxdlg::TAbortDlg* abort_ = nullptr;
  bool wasEnabled_ = false;
};

// The data frame's option word as the form element's flags set it: the
// window may close from its system menu with the element's 0x4000, a modal
// run shows the strip's buttons with its 0x8000.
uint32_t FrameOptionsOf(uint32_t options, uint16_t elementFlags) {
  options &= ~(dataviews::kFrameMayClose | dataviews::kFrameButtonStrip);
  if (elementFlags & kFormMayClose) options |= dataviews::kFrameMayClose;
  if (elementFlags & kFormButtonStrip) options |= dataviews::kFrameButtonStrip;
  return options;
}

// The table handle behind a data window, 0 without one.
int32_t TableOf(const dataviews::TDataMdiFrame* window) {
  const dataviews::TDataFrame* frame = window ? window->GetDataFrame() : nullptr;
  return frame ? frame->GetDataSource()->GetTableHandle() : 0;
}

// The table a macro of a data window runs on, 0 without one.
int32_t MacroTableOf(dataviews::TDataMdiFrame* window) {
  dataviews::TDataFrame* frame = window ? window->GetDataFrame() : nullptr;
  return frame ? frame->MacroTable() : 0;
}

// Menu placeholders and the items the runtime has no use for: cascade, tile
// and arrange icons (every document window stays maximized; close all stays
// and keeps its pop-up the window menu that lists the windows) and the
// network items.
constexpr win::UINT kReportsPlaceholder = 10558, kProceduresPlaceholder = 10505, kFormsPlaceholder = 10504;
constexpr win::UINT kUnusedItems[] = {24361, 24362, 24364, 12009, 10553};
constexpr size_t kMaxMenuText = 40;

struct TMenuEntry {
  win::UINT command;
  std::string text;
};

// Inserts the entries before the placeholder of a popup of the bar and
// deletes the placeholder; a popup left empty is grayed in the bar when
// asked. Nothing without the placeholder.
void ReplacePlaceholder(win::HMENU bar, win::UINT placeholder, const std::vector<TMenuEntry>& entries,
                        bool grayEmpty) {
  for (int p = 0; p < win::GetMenuItemCount(bar); ++p) {
    const win::HMENU popup = win::GetSubMenu(bar, p);
    if (!popup) continue;
    for (int i = 0; i < win::GetMenuItemCount(popup); ++i) {
      if (win::GetMenuItemID(popup, i) != placeholder) continue;
      for (const TMenuEntry& entry : entries)
        win::InsertMenuA(popup, win::UINT(i++), win::MF_BYPOSITION | win::MF_STRING, entry.command,
                         entry.text.c_str());
      win::DeleteMenu(popup, win::UINT(i), win::MF_BYPOSITION);
      if (grayEmpty && win::GetMenuItemCount(popup) == 0)
        win::EnableMenuItem(bar, win::UINT(p), win::MF_BYPOSITION | win::MF_GRAYED);
      return;
    }
  }
}

// The form dialog that ExecDialog runs: an automated object while it lives,
// so that the host commands the frame does not serve reach its record view.
// Its form's macros run over its own cursor with its table's module.
class TModalFormDlg : public dataviews::TMaskDlg, public TAutomatedObject {
 public:
  TModalFormDlg(fw::TWindow* parent, const char* caption, forms::TMask* form, TZetFamily& family)
      : TMaskDlg(parent, "POPUP_TEMPLATE", caption, form, true), Family(family) {}
  int16_t Invoke(uint16_t member, uint16_t second, ZetArgDescriptor* args) override {
    return dataviews::RunRecordViewRequest(*this, member, second, args);
  }
  int32_t GetTableHandle() const override {
    dataviews::TDataSource* source = const_cast<TModalFormDlg*>(this)->GetDataSource();
    return source ? source->GetTableHandle() : 0;
  }
  // The cursor a macro of the dialog runs over, put into its table first: a
  // macro reads the table, which other cursors of it move meanwhile (the
  // data window's refresh of the record it edits among them), as a data
  // window's macro table is.
  int32_t MacroTable() {
    RestoreTables();
    return GetTableHandle();
  }

  TZetFamily& Family;

 protected:
  // The form is the view of its cursor for the whole run: every move and
  // record change of the cursor redraws it (a form window's view is active
  // while its window is). It shows its status and is ready for editing.
  void SetupWindow() override {
    TMaskDlg::SetupWindow();
    // It reads on a cursor of its own: the record a data window edits shows
    // here unedited, and the dialog edits the others it comes to.
    SetReadsHeldRecords(true);
    SetActive(true);
    UpdateStatus(dataviews::kStatusAll);
    SetEditMode(true);
  }
};

}  // namespace

std::string FirstHtmlPage(const std::string& outputFile) { return reports::PageFileName(outputFile, 1); }

TBaseCommands::TBaseCommands(TZetBaseWindow& base, TZetProjectController& controller)
    : base_(base), controller_(controller) {}

TBaseCommands::~TBaseCommands() {
  if (wait_) HideWait();
}

fw::TWindow& TBaseCommands::Frame() const { return *base_.GetParent(); }
win::HWND TBaseCommands::FrameHandle() const { return Frame().GetHandle(); }

// ---- the project ----

bool TBaseCommands::OpenProject(const std::string& path) {
  char password[kMaxPassword + 1] = {};
  int32_t key = 0, answer = 0;
  for (;;) {
    {
      TWaitCursor wait;
      answer = controller_.OpenProject(path.c_str(), password, uint32_t(key));
    }
    if (answer != kReadPassword) break;
    const std::string prompt = Format(kProtectedProjectText, path);
    if (!RunInputDialog(&Frame(), prompt.c_str(), password, sizeof password, &key, 0)) break;
  }
  if (answer < 0) {
    kxapp::AppMessageBox(FrameHandle(), ProjectFileErrorText(answer, path).c_str(), kFileErrorCaption,
                         win::MB_ICONEXCLAMATION, 0);
    return false;
  }
  if (answer > 0)
    kxapp::AppMessageBox(FrameHandle(), controller_.GetLastMessage().substr(0, kMaxMessage).c_str(), kProjectCaption,
                         win::MB_ICONINFORMATION, 0);
  TZetProject* project = Project();
  for (int32_t t = 0; t < project->Count; ++t) OpenFamily(*project->FamilyAt(t));
  // The project's element names (KUNDEN.Kundenliste) are known before a
  // module is compiled, so they mean in a module what they mean in a job.
  controller_.RegisterScriptClasses();
  CompileChangedModules();
  // The project's folder becomes the current one; the tables carry their own
  // folders, so a folder that cannot become current changes nothing else.
  if (const std::string directory = DirectoryOf(controller_.ProjectPath()); !directory.empty()) {
    [[maybe_unused]] const int changed = ::chdir(directory.c_str());
  }
  kxobject::SetPictureBaseDir(controller_.PictureDirectory.c_str());
  return true;
}

// Compiled code names the tables by their numbers in this session, so a
// module is compiled here, with the tables open as the program opens them.
void TBaseCommands::CompileChangedModules() {
  const auto newer = [](const std::string& text, const std::string& program) {
    std::error_code textMissing, programMissing;
    const auto written = std::filesystem::last_write_time(platform::ResolvePath(text), textMissing);
    const auto compiled = std::filesystem::last_write_time(platform::ResolvePath(program), programMissing);
    return !textMissing && !programMissing && written > compiled;
  };
  TZetProject* project = Project();
  for (int32_t t = 0; project && t < project->Count; ++t) {
    TZetFamily& family = *project->FamilyAt(t);
    for (int32_t e = 0; e < family.Count && family.GetRelation() != 0; ++e) {
      if (family.ElementAt(e)->GetKind() != kKindModule) continue;
      auto& module = static_cast<TModuleObject&>(*family.ElementAt(e));
      if (!newer(module.GetFileName(), module.GetProgramFile())) continue;
      int32_t answer = 0;
      {
        TWaitCursor wait;
        answer = controller_.CompileModule(&family, &module);
      }
      if (answer != 0) {
        TZetExprErrDlg dialog(&Frame(), nullptr);
        kxapp::ExecuteDialog(&dialog, 0);
      }
    }
  }
}

void TBaseCommands::ReopenProject() {
  const std::string path = controller_.ProjectPath();
  controller_.CloseProject();
  OpenProject(path);
}

int32_t TBaseCommands::OpenFamily(TZetFamily& family) {
  char password[kMaxPassword + 1] = {};
  int32_t key = 0;
  bool shareCleared = false;
  TZetEngine& engine = ZetEngine();
  for (;;) {
    // What the engine says after this open concerns this open only.
    engine.GetLastError();
    const int32_t answer = family.OpenRelation(password, uint32_t(key));
    const TEngineError reason = engine.GetLastError();
    if (answer >= 0) {
      // Open, but cut short: the records the header counted beyond the
      // file's end are gone, and the user hears of it before working on.
      if (reason.code == -kBadStructure && !reason.text.empty())
        kxapp::AppMessageBox(FrameHandle(), reason.text.c_str(), kOpenTableCaption, win::MB_ICONEXCLAMATION, 0);
      return 0;
    }
    if (answer == kReadCannotOpen && family.GetLocation() == kInSetupDir) {
      const std::string text = Format(kInsertDiskText, win::GetWindowText(FrameHandle()));
      if (kxapp::AppMessageBox(FrameHandle(), text.c_str(), kOpenTableCaption,
                               win::MB_OKCANCEL | win::MB_ICONEXCLAMATION, 0) == win::IDOK)
        continue;
      return answer;
    }
    // No write right (the file is write-protected), or another program has
    // the table open for changes (the engine's sharing conflict, code 37 with
    // its own text): it opens for reading, without the rights. A file that is
    // not there fails the same way again and the box below says so.
    const bool inUseElsewhere = answer == kOpenFailed && reason.code == -kFileInUseOrMissing;
    if ((answer == kTableReadOnly || inUseElsewhere) && !shareCleared &&
        (family.GetOpenMode() & kOpenModeShareBits) != 0) {
      family.SetOpenMode(uint16_t(family.GetOpenMode() & ~kOpenModeShareBits));
      shareCleared = true;
      continue;
    }
    if (answer == kTableProtected) {
      const std::string prompt = Format(kProtectedTableText, family.GetName());
      if (RunInputDialog(&Frame(), prompt.c_str(), password, sizeof password, &key, 0)) continue;
      return answer;
    }
    // The engine's reason follows on a line of its own.
    std::string text = Format(kTableNotOpenText, family.GetName()).substr(0, kMaxMessage);
    if (!reason.text.empty()) text += "\r\n" + reason.text;
    kxapp::AppMessageBox(FrameHandle(), text.c_str(), kOpenTableCaption, win::MB_ICONEXCLAMATION, 0);
    return answer;
  }
}

void TBaseCommands::OpenAutoStartElements() {
  TZetProject* project = Project();
  for (int32_t t = 0; project && t < project->Count; ++t) {
    const TZetFamily* family = project->FamilyAt(t);
    for (int32_t e = 0; e < family->Count; ++e) {
      const TZetObject* element = family->ElementAt(e);
      if (element->GetKind() != kKindForm) continue;
      if (!element->WindowFlag && (static_cast<const TFormObject*>(element)->Permissions & kFormMayClose)) continue;
      OpenElement(t, e);
    }
  }
}

void TBaseCommands::FireProjectEvent(const char* name) {
  TZetProject* project = Project();
  for (int32_t t = 0; project && t < project->Count; ++t) {
    TZetFamily* family = project->FamilyAt(t);
    for (int32_t e = 0; e < family->Count; ++e) {
      if (family->ElementAt(e)->GetKind() != kKindModule) continue;
      auto* module = static_cast<TModuleObject*>(family->ElementAt(e));
      const std::vector<std::string>& names = module->ProcedureNames();
      for (size_t p = 0; p < names.size(); ++p)
        if (kxstring::StrEqualNoCase(names[p].c_str(), name)) RunModuleProcedure(*family, *module, int32_t(p));
    }
  }
}

std::string FileErrorText(int32_t code, const char* kindText, const std::string& path) {
  const std::string shown = kxstring::ShownPath(path);
  const size_t slash = shown.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : shown.substr(0, slash ? slash : 1);
  const std::string file = slash == std::string::npos ? shown : shown.substr(slash + 1);
  const uint32_t id = code <= -1 && code >= -5 ? kFileErrorTexts[-code - 1] : kFileErrorTexts[1];
  return Format(id, file, directory, kindText ? kindText : "");
}

std::string ProjectFileErrorText(int32_t code, const std::string& path) {
  return FileErrorText(code, kxapp::LoadText(kProjectCaption).c_str(), path);
}

void TBaseCommands::ShowFileError(int32_t code, const char* kindText, const std::string& path) {
  if (code == 0) return;
  kxapp::AppMessageBox(FrameHandle(), FileErrorText(code, kindText, path).c_str(), kFileErrorCaption,
                       win::MB_ICONEXCLAMATION, 0);
}

bool TBaseCommands::AskPasswordTwice(const char* prompt, std::string& password, int32_t& key) {
  for (;;) {
    char first[kMaxPassword + 1] = {};
    int32_t firstKey = 0;
    if (!RunInputDialog(&Frame(), prompt, first, sizeof first, &firstKey, 0)) return false;
    if (*first) {
      char second[kMaxPassword + 1] = {};
      int32_t secondKey = 0;
      const std::string repeat = kxapp::LoadText(kRepeatPrompt);
      if (!RunInputDialog(&Frame(), repeat.c_str(), second, sizeof second, &secondKey, 0)) return false;
      if (kxstring::StrEqualNoCase(first, second) && firstKey == secondKey) {
        password = first;
        key = firstKey;
        return true;
      }
      kxapp::AppMessageBox(FrameHandle(), kMismatchText, kMasterCaption, win::MB_ICONEXCLAMATION, 0);
    } else if (firstKey == 0) {
      password.clear();
      key = 0;
      return true;
    } else {
      kxapp::AppMessageBox(FrameHandle(), kKeyNeedsPasswordText, kMasterCaption, win::MB_ICONEXCLAMATION, 0);
    }
  }
}

void TBaseCommands::CmMasterPassword() {
  TZetProject* project = Project();
  if (!project) return;
  std::string password;
  int32_t key = 0;
  const std::string prompt = kxapp::LoadText(kMasterPrompt);
  if (!AskPasswordTwice(prompt.c_str(), password, key)) return;
  project->SetPassword(password.c_str(), uint32_t(key));
  if (controller_.SaveProject() != kSaveDone) {
    kxapp::AppMessageBox(FrameHandle(), controller_.GetLastMessage().c_str(), kMasterCaption,
                         win::MB_ICONEXCLAMATION, 0);
    return;
  }
  kxapp::AppMessageBox(FrameHandle(), password.empty() ? kMasterRemovedText : kMasterChangedText, kMasterCaption,
                       win::MB_ICONINFORMATION, 0);
}

// ---- elements ----

dataviews::TDataMdiFrame* TBaseCommands::FindDataWindow(const std::string& table) const {
  for (fw::TMDIChild* child : base_.GetMDIChildren()) {
    auto* window = dynamic_cast<dataviews::TDataMdiFrame*>(child);
    if (window && window->Kind == kDataWindowKind && window->Name() &&
        kxstring::StrEqualNoCase(window->Name()->substr(0, kMaxWindowName).c_str(), table.c_str()))
      return window;
  }
  return nullptr;
}

bool TBaseCommands::OpenElement(int group, int element) {
  TZetProject* project = Project();
  if (group < 0 || !project || group >= project->Count) return false;
  TZetFamily& family = *project->FamilyAt(group);
  TZetObject* object = element >= 0 && element < family.Count ? family.ElementAt(element) : nullptr;
  if (object && object->GetKind() == kKindList) {
    kxapp::AppMessageBox(FrameHandle(), kNoListsText, kNoListsCaption, win::MB_ICONEXCLAMATION, 0);
    return false;
  }
  if (object && (object->GetKind() == kKindReport || object->GetKind() == kKindJob)) {
    PrintElement(group, element, kAskDestination);
    return false;
  }
  if (object && object->GetKind() != kKindForm) return false;
  auto* form = static_cast<TFormObject*>(object);
  if (dataviews::TDataMdiFrame* shown = FindDataWindow(family.GetName())) {
    const std::string title = form ? WindowTitle(form->GetName()) : std::string();
    if (!form || win::GetWindowText(shown->GetHandle()) == title) {
      win::SendMessage(base_.GetHandle(), win::WM_MDIACTIVATE, win::WPARAM(shown->GetHandle().id), 0);
      return true;
    }
    dataviews::TDataFrame* frame = shown->GetDataFrame();
    if (frame && !frame->CloseFrame(true)) return false;
    if (FindDataWindow(family.GetName()) == shown) {
      if (!shown->CanClose()) return false;
      shown->Destroy(0);
      if (FindDataWindow(family.GetName()) == shown) return false;
    }
  }
  if (!form) return false;
  dataviews::TDataMdiFrame* window = OpenTableElement(family, form, false);
  if (!window) return false;
  if (dataviews::TDataFrame* frame = window->GetDataFrame()) frame->UpdateStatus(dataviews::kStatusAll);
  return true;
}

dataviews::TDataMdiFrame* TBaseCommands::OpenTableElement(TZetFamily& family, TFormObject* element, bool force) {
  if (kxutil::StackAvail() < kWindowStackReserve) {
    kxapp::AppMessageBox(FrameHandle(), kNoResourcesText, kNoMemoryCaption, win::MB_ICONEXCLAMATION, 0);
    return nullptr;
  }
  if (family.GetRelation() == 0 && OpenFamily(family) != 0) return nullptr;
  if (!element) element = static_cast<TFormObject*>(family.FindByKind(kKindForm, nullptr));
  if (!element) return nullptr;
  if (!(uint16_t(element->Permissions) & kFormEditable) && !force) {
    kxapp::AppMessageBox(FrameHandle(), kNotEditableText, kDataWindowCaption, win::MB_ICONEXCLAMATION, 0);
    return nullptr;
  }
  TWaitCursor wait;
  auto* source = new dataviews::TZetDataSource(int32_t(family.GetRelation()));
  // Opened with no rights (another program changes the table): the window's
  // refresh reads the record it shows again.
  source->SetReadsBesideWriters((family.GetOpenMode() & kOpenModeShareBits) == 0);
  dataviews::TDataMdiFrame* window = OpenFormWindow(family, *element, source);
  // The window comes back in the order and view it was left in.
  if (dataviews::TDataFrame* frame = window ? window->GetDataFrame() : nullptr) {
    frame->SelectIndex(element->RecNoCaption.c_str());
    if (element->WindowValue == kTableView) frame->SetView(kTableView);
  }
  return window;
}

dataviews::TDataMdiFrame* TBaseCommands::OpenFormWindow(TZetFamily& family, TFormObject& element,
                                                        dataviews::TDataSource* source) {
  forms::TZetMask* form = controller_.LoadForm(&family, &element, source, true);
  if (!form) {
    delete source;
    kxapp::AppMessageBox(FrameHandle(), controller_.GetLastMessage().c_str(), kOpenCaption, win::MB_ICONEXCLAMATION,
                         0);
    return nullptr;
  }
  const std::string title = WindowTitle(element.GetName());
  auto* view = new dataviews::TMaskDlg(nullptr, "MASK_TEMPLATE", title.c_str(), form, true);
  view->SetName(family.GetName().c_str());
  view->SetPermissions(element.WindowPermissions(family.GetOpenMode()));
  auto* frame = new dataviews::TDataFrame(nullptr, view);
  frame->SetOptions(FrameOptionsOf(frame->GetOptions(), uint16_t(element.Permissions)));
  frame->SetStateWord(uint16_t(ElementCommand(Project()->FindTableIndex(&family), family.IndexOf(&element))));
  auto* window = new dataviews::TDataMdiFrame(&base_, title.c_str(), family.GetName().c_str(), kDataWindowKind, frame);
  if (element.Width > 0 && element.Height > 0) {
    window->Attr.X = element.X, window->Attr.Y = element.Y;
    window->Attr.W = element.Width, window->Attr.H = element.Height;
  }
  window->Attr.Style |= element.WindowState;
  if (!base_.AddChild(window)) {
    delete window;
    return nullptr;
  }
  // A form the window could not be set up with goes again with a box that
  // names it; the program goes on.
  if (!view->GetSetupError().empty()) {
    window->Destroy(0);
    kxapp::AppMessageBox(FrameHandle(), controller_.UnreadableMessage(&family, &element).c_str(), kOpenCaption,
                         win::MB_ICONEXCLAMATION, 0);
    return nullptr;
  }
  frame->Activate();
  return window;
}

// ---- link requests ----

int32_t TBaseCommands::RunLinkedEntry(forms::TAdlEntry* request) {
  const win::HWND owner = FrameHandle();
  const auto refuse = [owner](uint32_t text, uint32_t caption) {
    kxapp::AppMessageBox(owner, kxapp::LoadText(text).c_str(), kxapp::LoadText(caption).c_str(),
                         win::MB_ICONEXCLAMATION, 0);
    return -1;
  };
  if (kxutil::StackAvail() < kWindowStackReserve) {
    refuse(kNoModalResourcesText, kNoMemoryCaption);
    return 0;
  }
  const int16_t status = request ? request->GetStatus() : int16_t(kRequestNoAutoNumber - 1);
  if (status < kRequestNoAutoNumber) return refuse(kLinkNotStartedText, kNoMemoryCaption);
  if (status == kRequestNoRelation) return refuse(kLinkRelationMissingText, kLinkSystemCaption);
  if (status == kRequestNoAutoNumber) return refuse(kLinkNoAutoNumberText, kLinkSystemCaption);
  // The group by its name, else by its table's file.
  const std::string& table = request->GetRelationName();
  TZetFamily* family = Project() ? Project()->FindTable(table.c_str()) : nullptr;
  if (!family && Project()) family = Project()->FindTableByFile(table.c_str());
  if (!family) return refuse(kLinkTableMissingText, kLinkCaption);
  const uint16_t kind = request->GetKind();
  const bool ownChoice = kind == dataviews::kEntryEdit || kind == dataviews::kEntryAppendRecords ||
                         kind == dataviews::kEntryAppendRecord;
  TFormObject* form = nullptr;
  const std::string& formName = request->GetFormName();
  for (int32_t e = 0; e < family->Count && !form; ++e) {
    auto* element = dynamic_cast<TFormObject*>(family->ElementAt(e));
    if (!element || element->GetKind() != kKindForm) continue;
    const bool named = kxstring::StrEqualNoCase(element->GetName().c_str(), formName.c_str());
    const bool meant = ownChoice && formName.empty() && (uint16_t(element->Permissions) & kFormLinkedEntry);
    if (named || meant) form = element;
  }
  if (!form) return refuse(kLinkFormMissingText, kLinkCaption);
  std::unique_ptr<dataviews::TZetDataSource> source = request->CreateDataSource();
  if (!source) return -1;
  dataviews::TDataMdiFrame* window = OpenFormWindow(*family, *form, source.release());
  dataviews::TDataFrame* frame = window ? window->GetDataFrame() : nullptr;
  if (!frame) return -1;
  if (const auto* linked = dynamic_cast<const forms::TAdlLinkedView*>(request); linked && linked->GetView() > 0)
    frame->SetView(linked->GetView());
  uint32_t options = frame->GetOptions() & ~dataviews::kFrameButtonStrip;
  if (form->Permissions < 0) options |= dataviews::kFrameButtonStrip;
  frame->SetOptions(options);
  request->SetFlags(request->GetFlags() & form->WindowPermissions(family->GetOpenMode()));
  const int32_t answer = frame->ShowEntry(request);
  window->Destroy(0);
  return answer;
}

// ---- menus ----

void TBaseCommands::UpdateMenus(kxmdi::TKxMdiChild* child, win::HMENU menu) {
  // With or without a project, no menu offers what the runtime does not do.
  for (win::UINT item : kUnusedItems) win::DeleteMenu(menu, item, win::MF_BYCOMMAND);
  TZetProject* project = Project();
  if (!project) return;
  auto display = [](const TZetObject& element) { return WindowTitle(element.GetName()).substr(0, kMaxMenuText); };
  if (child && child->Kind == kDataWindowKind && child->Name()) {
    TZetFamily* family = project->FindTable(child->Name()->c_str());
    const int32_t table = family ? project->FindTableIndex(family) : 0;
    std::vector<TMenuEntry> prints;
    for (int32_t e = 0; family && e < family->Count; ++e) {
      const TZetObject& element = *family->ElementAt(e);
      const int32_t command = ElementCommand(table, e);
      if ((element.GetKind() == kKindReport || element.GetKind() == kKindJob) && command != 0)
        prints.push_back({win::UINT(command), display(element)});
    }
    ReplacePlaceholder(menu, kReportsPlaceholder, prints, false);
    std::vector<TMenuEntry> procedures;
    const auto* module =
        static_cast<const TModuleObject*>(family ? family->FindByKind(kKindModule, nullptr) : nullptr);
    for (size_t p = 0; module && p < module->ProcedureNames().size(); ++p) {
      const int32_t command = ElementCommand(table, int32_t(p), kFirstProcedureCommand);
      if (command != 0) procedures.push_back({win::UINT(command), module->ProcedureNames()[p]});
    }
    ReplacePlaceholder(menu, kProceduresPlaceholder, procedures, true);
  }
  if (!child || child->Kind == kNoChildKind || child->Kind == kDataWindowKind) {
    std::vector<TMenuEntry> forms;
    for (int32_t t = 0; t < project->Count; ++t) {
      const TZetFamily& family = *project->FamilyAt(t);
      for (int32_t e = 0; e < family.Count; ++e) {
        const TZetObject& element = *family.ElementAt(e);
        if (element.GetKind() != kKindForm) continue;
        const uint16_t flags = static_cast<const TFormObject&>(element).WindowPermissions(family.GetOpenMode());
        if (!(flags & kFormEditable) || ElementCommand(t, e) == 0) continue;
        forms.push_back({win::UINT(ElementCommand(t, e)), "&" + display(element)});
        break;
      }
    }
    ReplacePlaceholder(menu, kFormsPlaceholder, forms, false);
  }
}

// ---- printing ----

bool TBaseCommands::MayStartPrint() {
  if (!base_.Printer.SavedDevMode) return true;
  ShowPrintFailure(FrameHandle(), kCannotPrintText);
  return false;
}

bool TBaseCommands::ChooseDestination(int16_t& destination, const char* title) {
  if (destination != kAskDestination) {
    LastDestination = destination;
    return true;
  }
  if (!base_.RunPrintDestinationDlg(title, nullptr)) return false;
  destination = base_.PrintDestination.Destination;
  return true;
}

void TBaseCommands::PrintElement(int group, int element, int16_t destination) {
  TZetProject* project = Project();
  if (!project || group < 0 || group >= project->Count) return;
  TZetFamily& family = *project->FamilyAt(group);
  if (element < 0 || element >= family.Count) return;
  TZetObject* object = family.ElementAt(element);
  if (object->GetKind() != kKindReport && object->GetKind() != kKindJob) return;
  if (family.GetRelation() == 0 && OpenFamily(family) != 0) return;
  // The active data window of the table lends a copy of its cursor: the
  // run goes through the records the window shows, in its order, and the
  // window keeps its record while the run moves the copy.
  const auto* active = dynamic_cast<const dataviews::TDataMdiFrame*>(base_.GetActiveChild());
  const bool ownTable = active && active->Kind == kDataWindowKind && active->Name() &&
                        kxstring::StrEqualNoCase(active->Name()->substr(0, kMaxTableName).c_str(),
                                                 family.GetName().substr(0, kMaxTableName).c_str());
  // The record being typed is written first, as a move writes it, so that
  // the run prints it, and the window reads it again (taking input again
  // when it edits); one that can't be written stays pending and nothing
  // prints.
  dataviews::TDataFrame* frame = ownTable ? active->GetDataFrame() : nullptr;
  if (frame) {
    if (!frame->GetDataDlg()->WriteRecord(true)) return;
    frame->GetDataDlg()->MoveBy(0);
  }
  std::unique_ptr<dataviews::TZetReportSource> source =
      ownTable ? dataviews::TZetReportSource::OverCopyOf(TableOf(active))
               : std::make_unique<dataviews::TZetReportSource>(int32_t(family.GetRelation()));
  const std::string title = object->GetName();
  if (object->GetKind() == kKindJob) {
    RunJob(object->GetFileName(), 0, *source, destination, title.c_str());
    return;
  }
  reports::TKxReport report;
  int32_t read = 0;
  {
    kxobject::TKxFileStream stream(object->GetFileName().c_str(), kxobject::kFileRead);
    read = stream.Status != 0 ? kReadCannotOpen : report.Read(stream);
  }
  if (read != 0) {
    ShowFileError(read, object->GetKindName(), object->GetFileName());
    return;
  }
  char failed[kMaxMessage + 1] = {};
  if (!report.GetModel()->CheckElements(source->GetTableHandle(), failed, sizeof failed)) {
    const std::string caption = title + " drucken";
    const std::string text = std::string("Report pa\xdft nicht zur Tabelle:\r") + failed;
    kxapp::AppMessageBox(FrameHandle(), text.c_str(), caption.c_str(), win::MB_ICONEXCLAMATION, 0);
    return;
  }
  TZetCompiler compiler;
  PrintReport(report, *source, &compiler, destination, title.c_str());
}

void TBaseCommands::PrintReport(reports::TKxReport& report, dataviews::TZetReportSource& source,
                                reports::TReportListener* compiler, int16_t destination, const char* title) {
  if (!MayStartPrint()) return;
  kxobject::TKxPrinter& printer = base_.Printer;
  kxprndest::TPrintDestination settings;
  int32_t answer = 0;
  {
    // The device mode is the print's alone: the boxes after it run loops
    // in which another print may start (rule 2).
    TSavedDevMode saved(printer);
    if (report.PaperWidth > 0 && report.PaperHeight > 0) {
      printer.SetOrientation(report.Orientation);
      printer.SetPaperSize(report.PaperWidth, report.PaperHeight);
    }
    if (!ChooseDestination(destination, title)) return;
    settings = base_.PrintDestination;
    auto* spooler = static_cast<reports::TSpooler*>(
        base_.CreateSpooler(destination, title, settings.FileName, settings.Format));
    if (!spooler) return;
    {
      TPrintingFrame printing(Frame(), destination, title, printer);
      do answer = report.Print(&source, compiler, *spooler);
      while (answer == 0 && spooler->RestartRequest != 0);
    }
    ShowWrittenFile(*spooler, destination);
    base_.DeleteSpooler();
  }
  switch (answer) {
    case 0:
      if (destination == kxprndest::kToFile && settings.Format == kxprndest::kWebFormat)
        FinishHtmlPrintOut(settings.FileName);
      break;
    case -2: {
      TZetExprErrDlg dialog(&Frame(), nullptr);
      kxapp::ExecuteDialog(&dialog, 0);
      break;
    }
    case -3:
      ShowPrintFailure(FrameHandle(), kPageTooSmallText);
      break;
    case -4: break;
    case -5: ShowZetError(FrameHandle(), kxapp::LoadText(kPrintCaption).c_str()); break;
    default: ShowPrintFailure(FrameHandle(), kCannotPrintText);
  }
}

namespace {

// The bytes of a file; false when it cannot be read whole.
bool ReadWhole(const std::string& name, std::string& bytes) {
  platform::FileHandle file = platform::kNoFile;
  if (platform::OpenFile(name, platform::kAccessRead | platform::kShareDenyNone, file) != platform::kDosOk) return false;
  uint64_t size = 0;
  size_t got = 0;
  bool whole = platform::FileSize(file, size) == platform::kDosOk && size <= (1u << 20);
  if (whole) {
    bytes.assign(size_t(size), '\0');
    whole = platform::ReadAt(file, 0, bytes.data(), bytes.size(), got) == platform::kDosOk && got == bytes.size();
  }
  platform::CloseFile(file);
  return whole;
}

// Puts the spacer image beside the pages: the program's own, else the
// built-in one. A spacer there that holds those bytes already stays as it
// is (a copy of a read-only program file is read-only too and must not fail
// the next print-out into the folder); a new one gets the folder's usual
// permissions. False when it cannot be written whole; a part written goes.
bool PutSpacer(const std::string& outputFile) {
  const std::string target = DirectoryOf(outputFile) + kSpacerImage;
  std::string image, present;
  if (!ReadWhole(DirectoryOf(platform::ProgramPath()) + kSpacerImage, image) || image.empty())
    image.assign(reinterpret_cast<const char*>(kSpacerGif), sizeof kSpacerGif);
  if (ReadWhole(target, present) && present == image) return true;
  platform::FileHandle file = platform::kNoFile;
  if (platform::CreateFile(target, platform::kAccessWrite | platform::kShareDenyNone, file) != platform::kDosOk)
    return false;
  const bool written = platform::WriteAt(file, 0, image.data(), image.size()) == platform::kDosOk &&
                       platform::FlushFile(file) == platform::kDosOk;
  const bool closed = platform::CloseFile(file) == platform::kDosOk;
  if (written && closed) return true;
  platform::DeleteFile(target);
  return false;
}

}  // namespace

// A spacer that cannot be written fails the print-out as any document
// write does: the pages would show without their grid.
void TBaseCommands::FinishHtmlPrintOut(const std::string& outputFile) {
  if (!PutSpacer(outputFile)) {
    ShowPrintFailure(FrameHandle(), kCannotPrintText);
    return;
  }
  if (kxapp::AppMessageBox(FrameHandle(), kViewPageQuestion, kHtmlCaption, win::MB_YESNO, 0) != win::IDYES) return;
  if (platform::OpenDocument(FirstHtmlPage(outputFile)) < 0)
    kxapp::AppMessageBox(FrameHandle(), kNoBrowserText, kNoBrowserCaption, win::MB_ICONINFORMATION, 0);
}

void TBaseCommands::ShowWrittenFile(const reports::TSpooler& spooler, int16_t destination) {
  const auto* printer = dynamic_cast<const reports::TPrtSpooler*>(&spooler);
  if (destination != kxprndest::kToPrinter || !printer) return;
  const std::string file = printer->WrittenFile();
  if (!file.empty()) base_.SetStatusText(0, (kWrittenFileText + file).c_str());
}

namespace {

// The error a job ended with (rule 5), taken as soon as the engine answered.
TExprError JobError(TZetEngine& engine, int32_t answer) {
  TEngineError last = engine.GetLastError();
  TExprError error{EngineErrorText(last), engine.GetLastErrorPos()};
  if (last.code == 0)
    error.message = answer == kJobTableGone || answer == kJobBadCursor ? std::string(kJobTableGoneText)
                                                                      : EngineErrorText(TEngineError{answer, {}});
  error.line = engine.JobErrorLine();
  return error;
}

}  // namespace

void TBaseCommands::RunJob(const std::string& jobFile, int32_t flag, dataviews::TDataSource& source,
                           int16_t destination, const char* title) {
  if (!MayStartPrint() || !ChooseDestination(destination, title)) return;
  kxobject::TKxPrinter& printer = base_.Printer;
  int32_t answer = 0;
  TExprError failure;
  {
    // The device mode is the job's alone, as for a report (rule 2).
    TSavedDevMode saved(printer);
    const kxprndest::TPrintDestination settings = base_.PrintDestination;
    const bool ownOutput = destination == kxprndest::kToFile &&
                           (settings.Format == kxprndest::kDosText || settings.Format == kxprndest::kWindowsText);
    auto* spooler = static_cast<reports::TSpooler*>(
        base_.CreateSpooler(destination, title, ownOutput ? "NULL" : settings.FileName, settings.Format));
    if (!spooler) return;
    do {
      const std::string output = ownOutput ? settings.FileName : "";
      const bool text = ownOutput && settings.Format == kxprndest::kDosText;
      TPrintingFrame printing(Frame(), destination, title, printer);
      reports::WuiAttachPrintTarget(spooler, base_.Settings().jobFont);
      {
        // The job runs with the source in job state: the engine keeps every
        // table's position until the state ends.
        source.StartReport();
        TWaitCursor wait;
        const int32_t table = source.GetTableHandle();
        answer = ZetEngine().ExecuteJob(table, jobFile, flag, output, text);
        // A job text that is not there may be compiled under ".DBJ"; a job
        // that is there and stopped with the same number (a file its run
        // did not find) is not run again, and its own error is shown.
        std::error_code missing;
        if (answer == kJobNotFound && !std::filesystem::exists(platform::ResolvePath(jobFile), missing))
          answer = ZetEngine().ExecuteJob(table, WithExtension(jobFile, ".DBJ").substr(0, 259), flag, output, text);
        if (answer != 0) failure = JobError(ZetEngine(), answer);
        source.EndReport();
      }
      reports::WuiDetachPrintTarget();
    } while (answer >= 0 && spooler->RestartRequest != 0);
    ShowWrittenFile(*spooler, destination);
    base_.DeleteSpooler();
  }
  if (answer != 0) {
    TZetExprErrDlg dialog(&Frame(), nullptr, failure);
    kxapp::ExecuteDialog(&dialog, 0);
  }
}

// ---- modules ----

void TBaseCommands::RunModuleProcedure(TZetFamily& family, TModuleObject& module, int32_t procedure) {
  const std::vector<std::string>& names = module.ProcedureNames();
  if (procedure < 0 || procedure >= int32_t(names.size())) return;
  TZetEngine& engine = ZetEngine();
  const std::string program = module.GetProgramFile();
  int32_t loaded = 0;
  {
    TWaitCursor wait;
    loaded = engine.LoadProgram(program);
  }
  if (loaded != 0) {
    ShowFileError(loaded, kModuleKind, program);
    return;
  }
  auto* window = dynamic_cast<dataviews::TDataMdiFrame*>(base_.GetActiveChild());
  const int32_t active = MacroTableOf(window);
  const int32_t cursor = active ? active : engine.TableCreate(family.GetRelation());
  // The procedure reads what the window shows, the text just typed too.
  if (dataviews::TDataFrame* frame = window ? window->GetDataFrame() : nullptr) frame->GetDataDlg()->RefreshElements();
  const int32_t answer = engine.ExecMacro(cursor, names[size_t(procedure)]);
  HideWait();
  if (!active) engine.TableDelete(cursor);
  if (answer != 0) {
    const std::string caption = kxapp::LoadText(kRunMacroCaption);
    TZetExprErrDlg dialog(&Frame(), caption.c_str());
    kxapp::ExecuteDialog(&dialog, 0);
  }
  engine.UnloadProgram();
}

// ---- the wait window ----

void TBaseCommands::ShowWait(const char* text) {
  if (!wait_) {
    wait_ = new TWaitDlg(&Frame());
    waitHeldFrame_ = HoldFrame(FrameHandle());
    wait_->Create();
    win::ShowWindow(wait_->GetHandle(), win::SW_SHOW);
    win::UpdateWindow(wait_->GetHandle());
  }
  win::SetDlgItemText(wait_->GetHandle(), kWaitText, text ? text : "");
}

void TBaseCommands::HideWait() {
  if (!wait_) return;
  if (waitHeldFrame_) win::EnableWindow(FrameHandle(), true);
  wait_->Destroy(0);
  delete wait_;
  wait_ = nullptr;
}

// ---- the runtime's controller ----

void TRuntimeController::AttachBaseWindow(TZetBaseWindow& base) {
  commands_ = std::make_unique<TBaseCommands>(base, *this);
}

bool TRuntimeController::OpenProject(const std::string& path) {
  return commands_ ? commands_->OpenProject(path) : TZetProjectController::OpenProject(path);
}

bool TRuntimeController::AllGroupsOpen() const {
  const TZetProject* project = Project();
  for (int32_t t = 0; project && t < project->Count; ++t)
    if (project->FamilyAt(t)->GetRelation() == 0) return false;
  return true;
}

int32_t TRuntimeController::RunLinkedEntry(forms::TAdlEntry* request) {
  return commands_ ? commands_->RunLinkedEntry(request) : 0;
}

void TRuntimeController::FireProjectEvent(const char* name) {
  if (commands_) commands_->FireProjectEvent(name);
}

void TRuntimeController::OpenAutoStartElements() {
  if (commands_) commands_->OpenAutoStartElements();
}

void TRuntimeController::ActivateElement(int group, int element) {
  if (commands_) commands_->OpenElement(group, element);
}

void TRuntimeController::RunProcedureCommand(int32_t command) {
  int32_t table = 0, procedure = 0;
  TZetProject* project = Project();
  if (!commands_ || !project || !DecodeElementCommand(command, table, procedure, kFirstProcedureCommand) ||
      table >= project->Count)
    return;
  TZetFamily& family = *project->FamilyAt(table);
  if (auto* module = static_cast<TModuleObject*>(family.FindByKind(kKindModule, nullptr)))
    commands_->RunModuleProcedure(family, *module, procedure);
}

std::string TRuntimeController::CommandTitle(int32_t command) const {
  TZetProject* project = Project();
  if (!project) return {};
  if (command >= kFirstProcedureCommand) {
    int32_t table = 0, procedure = 0;
    if (!DecodeElementCommand(command, table, procedure, kFirstProcedureCommand) || table >= project->Count) return {};
    const auto* module = static_cast<const TModuleObject*>(project->FamilyAt(table)->FindByKind(kKindModule, nullptr));
    return module && size_t(procedure) < module->ProcedureNames().size() ? module->ProcedureNames()[size_t(procedure)]
                                                                        : std::string();
  }
  TZetFamily* family = nullptr;
  const TZetObject* element = project->FindByCommand(command, &family);
  return element ? element->GetName() : std::string();
}

// F1 on an item the project put into a menu tells of what the placeholder
// it replaced stood for: a form of the Datei menu, a report or job of the
// Drucken menu, a procedure of the Module menu. A form's own commands
// (group entries) keep their ids.
int32_t TRuntimeController::CommandHelpContext(int32_t command) const {
  if (command >= kFirstProcedureCommand && command < kEndProjectCommands) return int32_t(kProceduresPlaceholder);
  TZetFamily* family = nullptr;
  const TZetObject* element = command >= kFirstElementCommand && command < kFirstGroupCommand && Project()
                                  ? Project()->FindByCommand(command, &family)
                                  : nullptr;
  if (!element) return command;
  switch (element->GetKind()) {
    case kKindForm: return int32_t(kFormsPlaceholder);
    case kKindReport:
    case kKindJob: return int32_t(kReportsPlaceholder);
    default: return command;
  }
}

void TRuntimeController::KeepChildPlacement(const std::string& name, const TChildPlacement& placement) {
  TZetFamily* family = Project() ? Project()->FindTable(name.c_str()) : nullptr;
  TBaseCommands* commands = Commands();
  dataviews::TDataMdiFrame* window = family && commands ? commands->FindDataWindow(family->GetName()) : nullptr;
  if (!window) return;
  const std::string title = win::GetWindowText(window->GetHandle());
  for (int32_t e = 0; e < family->Count; ++e) {
    TZetObject* element = family->ElementAt(e);
    if (element->GetKind() != kKindForm || WindowTitle(element->GetName()) != title) continue;
    element->X = placement.x, element->Y = placement.y;
    element->Width = placement.width, element->Height = placement.height;
    element->WindowState = placement.state;
    if (placement.dataWindow) {
      auto* form = static_cast<TFormObject*>(element);
      form->SetRecNoCaption(placement.orderName.c_str());
      form->WindowValue = placement.viewMode;
    }
    return;
  }
}

int32_t TRuntimeController::ActiveTableReport(TZetFamily*& family) const {
  TBaseCommands* commands = Commands();
  const auto* window = commands ? dynamic_cast<const dataviews::TDataMdiFrame*>(commands->Base().GetActiveChild())
                                : nullptr;
  family = window && window->Name() && Project() ? Project()->FindTable(window->Name()->c_str()) : nullptr;
  if (!family) return -1;
  for (int32_t e = 0; e < family->Count; ++e)
    if (family->ElementAt(e)->GetKind() == kKindReport) return e;
  return -1;
}

bool TRuntimeController::ActiveTableHasReport() const {
  TZetFamily* family = nullptr;
  return ActiveTableReport(family) >= 0;
}

void TRuntimeController::PrintActiveTable(int16_t destination) {
  TZetFamily* family = nullptr;
  if (const int32_t report = ActiveTableReport(family); report >= 0)
    Commands()->PrintElement(Project()->FindTableIndex(family), int(report), destination);
}

void TRuntimeController::UpdateMenus(kxmdi::TKxMdiChild* child, win::HMENU menu) {
  if (commands_) commands_->UpdateMenus(child, menu);
}

int32_t TRuntimeController::RunMacro(fw::TWindow* window, const char* text, bool loadModule) {
  // The form's data window or the modal form dialog, or the active data
  // window when the request names none.
  dataviews::TDataMdiFrame* data = nullptr;
  TModalFormDlg* modal = nullptr;
  for (fw::TWindow* w = window; w && !data && !modal; w = w->GetParent()) {
    data = dynamic_cast<dataviews::TDataMdiFrame*>(w);
    modal = dynamic_cast<TModalFormDlg*>(w);
  }
  if (!window && commands_) data = dynamic_cast<dataviews::TDataMdiFrame*>(commands_->Base().GetActiveChild());
  if ((!data && !modal) || !text) return 0;
  TZetEngine& engine = ZetEngine();
  TZetFamily* family = modal ? &modal->Family : nullptr;
  if (data && data->Name() && Project()) family = Project()->FindTable(data->Name()->c_str());
  const auto* module = static_cast<const TModuleObject*>(family ? family->FindByKind(kKindModule, nullptr) : nullptr);
  // A command list ends with ";" after its last command (a DDE command
  // string "[A][B]" arrives as "A;B;"): that ";" closes the list, it does
  // not open an empty command, which the engine would refuse as incomplete.
  std::string commands = text;
  while (!commands.empty() && (commands.back() == ';' || commands.back() == ' ')) commands.pop_back();
  if (commands.empty()) return 0;
  const bool loaded = loadModule && module && engine.LoadProgram(module->GetProgramFile()) == 0;
  const int32_t answer = engine.ExecMacro(modal ? modal->MacroTable() : MacroTableOf(data), commands);
  if (loaded) engine.UnloadProgram();
  return answer;
}

// ---- the frame's document commands ----

namespace {

TBaseCommands* CommandsOf(TUserFrame& frame) {
  TZetBaseWindow* base = frame.GetBaseWindow();
  auto* controller = base ? dynamic_cast<TRuntimeController*>(&base->Controller()) : nullptr;
  return controller && controller->IsOpen() ? controller->Commands() : nullptr;
}

TZetProject* ProjectOf(TUserFrame& frame) {
  TZetBaseWindow* base = frame.GetBaseWindow();
  auto* controller = base ? dynamic_cast<TZetProjectController*>(&base->Controller()) : nullptr;
  return controller ? controller->Project() : nullptr;
}

// The element of a complete name ("<table>.<element>"), with its indexes.
TZetObject* FindElement(TUserFrame& frame, const std::string& name, int& group, int& element) {
  TZetProject* project = ProjectOf(frame);
  TZetFamily* family = nullptr;
  TZetObject* found = nullptr;
  if (!project || !project->FindElement(name.c_str(), family, found) || !found) return nullptr;
  group = project->FindTableIndex(family);
  element = family->IndexOf(found);
  return found;
}

}  // namespace

TRuntimeDocuments::~TRuntimeDocuments() { ReleaseReport(); }

void TRuntimeDocuments::ReleaseReport() {
  if (openedReport_) openedReport_->SetDataSource(nullptr);
  reportSource_.reset();
  openedReport_.reset();
}

int16_t TRuntimeDocuments::RunCommand(TUserFrame& frame, uint16_t command, const THostArgs& a) {
  TBaseCommands* commands = CommandsOf(frame);
  int32_t result = 0;
  switch (command) {
    case 1: {
      int group = 0, element = 0;
      const TZetObject* found = FindElement(frame, a.Text(1), group, element);
      if (!found || !commands) return kElementNotFound;
      commands->PrintElement(group, element, int16_t(a.Int(2)));
      return 0;
    }
    case 5: {
      const int16_t answer = ExecDialog(frame, a.Text(1), a.Int(2), result);
      a.SetResult(result);
      return answer;
    }
    case 15: case 27: {
      result = 0;
      const int16_t answer = OpenForm(frame, a.Text(1), command == 15, result);
      if (answer == 0) a.SetResult(result);
      return answer;
    }
    case 25:
      if (commands) commands->HideWait();
      return 0;
    case 32:
      if (commands) commands->ShowWait(a.Text(1).c_str());
      return 0;
    case 51:
      if (commands) commands->CmMasterPassword();
      return 0;
    case 63: {
      dataviews::TDataMdiFrame* window = commands ? commands->FindDataWindow(a.Text(1)) : nullptr;
      const dataviews::TDataFrame* data = window ? window->GetDataFrame() : nullptr;
      if (!data) a.SetResult(0);
      else if (a.Text(2).empty()) a.SetResult(data->GetObjectHandle());
      else if (const dataviews::TMaskBrowser* browser = data->GetDataDlg()->FindMaskBrowser(a.Text(2).c_str()))
        a.SetResult(browser->shell::TAutomatedObject::GetHandle());
      else a.SetResult(0);
      return 0;
    }
    case 65: return OpenReport(frame, a.Text(1));
    case 66: return dataviews::DialPhoneNumber(&frame, a.Text(1).c_str(), a.Text(2).c_str()), 0;
    case 70: return PrintDocument(frame, int16_t(a.Int(1)));
    default: return kNotServed;
  }
}

int16_t TRuntimeDocuments::OpenForm(TUserFrame& frame, const std::string& name, bool activate, int32_t& result) {
  int group = 0, element = 0;
  const TZetObject* found = FindElement(frame, name, group, element);
  TBaseCommands* commands = CommandsOf(frame);
  if (!found || found->GetKind() != kKindForm || !commands) return kElementNotFound;
  result = -1;
  if (activate) {
    if (commands->OpenElement(group, element)) result = 0;
    return 0;
  }
  TZetFamily& family = *ProjectOf(frame)->FamilyAt(group);
  if (commands->OpenTableElement(family, static_cast<TFormObject*>(family.ElementAt(element)), true)) result = 0;
  return 0;
}

namespace {

// The frame's modal form for the length of a run.
class TModalFormRun {
 public:
  TModalFormRun(TUserFrame& frame, TAutomatedObject& form) : frame_(frame) { frame_.ModalFormDlg = &form; }
  ~TModalFormRun() { frame_.ModalFormDlg = nullptr; }

 private:
  TUserFrame& frame_;
};

}  // namespace

int16_t TRuntimeDocuments::ExecDialog(TUserFrame& frame, const std::string& name, int32_t record, int32_t& result) {
  if (frame.ModalFormDlg) {
    result = -1;
    return kElementNotFound;
  }
  int group = 0, element = 0;
  TZetObject* found = FindElement(frame, name, group, element);
  TZetBaseWindow* base = frame.GetBaseWindow();
  auto* controller = base ? dynamic_cast<TZetProjectController*>(&base->Controller()) : nullptr;
  if (!found || found->GetKind() != kKindForm || !controller) return kElementNotFound;
  TZetFamily& family = *controller->Project()->FamilyAt(group);
  if (family.GetRelation() == 0) return kElementNotFound;
  // The source outlives the dialog, whose form reads it to the end.
  auto source = std::make_unique<dataviews::TZetDataSource>(int32_t(family.GetRelation()));
  if (record > 0) source->MoveTo(record);
  forms::TZetMask* form = controller->LoadForm(&family, found, source.get(), true);
  if (!form) return kElementNotFound;
  const std::string caption = WindowTitle(found->GetName().substr(0, kMaxMessage));
  TModalFormDlg dialog(&frame, caption.c_str(), form, family);
  dialog.SetPermissions(dataviews::kPermitEdit);
  dialog.SetFlags(dialog.GetFlags() | dataviews::kViewModalRun);
  if (const TZetObject* module = family.FindModuleOf(found))
    dialog.SetName(module->GetName().substr(0, kMaxMessage).c_str());
  {
    // While it runs the frame refuses a second one and hands it the
    // commands it does not serve.
    TModalFormRun running(frame, dialog);
    kxapp::HelpContextScope help(dataviews::kCmRunOk);  // F1: the modal run's topic
    result = dialog.Execute();
  }
  if (kxmdi::TKxMdiChild* active = base->GetActiveChild()) active->SendMessage(kRefreshChild, 0, 0);
  return 0;
}

int16_t TRuntimeDocuments::OpenReport(TUserFrame& frame, const std::string& name) {
  int group = 0, element = 0;
  TZetObject* found = FindElement(frame, name, group, element);
  TBaseCommands* commands = CommandsOf(frame);
  if (!found || !commands) return kElementNotFound;
  TZetFamily& family = *ProjectOf(frame)->FamilyAt(group);
  if (found->GetKind() == kKindForm) {
    commands->OpenTableElement(family, static_cast<TFormObject*>(found), true);
    return 0;
  }
  if (found->GetKind() != kKindReport) return kElementNotFound;
  ReleaseReport();
  if (family.GetRelation() == 0 && commands->OpenFamily(family) != 0) return kElementNotFound;
  auto report = std::make_unique<reports::TKxReport>();
  kxobject::TKxFileStream stream(found->GetFileName().substr(0, 259).c_str(), kxobject::kFileRead);
  if (stream.Status != 0 || report->Read(stream) != 0) return kElementNotFound;
  reportSource_ = std::make_unique<dataviews::TZetReportSource>(int32_t(family.GetRelation()));
  report->SetDataSource(reportSource_.get());
  openedReport_ = std::move(report);
  return 0;
}

int16_t TRuntimeDocuments::PrintDocument(TUserFrame& frame, int16_t destination) {
  if (!openedReport_) return kNoOpenedReport;
  TBaseCommands* commands = CommandsOf(frame);
  if (commands) {
    ZetTableAttach(reportSource_->GetTableHandle());
    TZetCompiler compiler;
    commands->PrintReport(*openedReport_, *reportSource_, &compiler, destination, kProgramReportTitle);
  }
  ReleaseReport();
  return 0;
}

// ---- installing ----

namespace {

class TRuntimeParts : public TShellParts {
 public:
  std::unique_ptr<TProjectController> CreateProjectController() override {
    return std::make_unique<TRuntimeController>();
  }
  std::unique_ptr<TDdeService> CreateDdeService(win::HWND frame) override { return CreateRuntimeDdeService(frame); }
  void ChildClosing(fw::TWindow& child) override { EndDdeConversationsOf(child); }
};

TRuntimeParts runtimeParts;
TRuntimeDocuments runtimeDocuments;
reports::TReportSpoolerMaker spoolerMaker(reports::MakeSpoolWnd);

}  // namespace

void InstallRuntimeParts() {
  SetShellParts(&runtimeParts);
  SetFrameDocuments(&runtimeDocuments);
  kxmdi::SetSpoolerMaker(&spoolerMaker);
}

void UninstallRuntimeParts() {
  SetShellParts(nullptr);
  SetFrameDocuments(nullptr);
  kxmdi::SetSpoolerMaker(nullptr);
}

}  // namespace shell
