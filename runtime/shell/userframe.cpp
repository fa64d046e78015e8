// The main frame (see userframe.h).
#include "runtime/shell/userframe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dialogs/provider.h"
#include "platform/win/backend.h"
#include "runtime/shell/basewnd.h"
#include "runtime/shell/zeterror.h"
#include "platform/controls/controls.h"
#include "platform/framework/dialog.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxdialogs.h"
#include "runtime/toolkit/kxpicture.h"
#include "runtime/toolkit/kxutil.h"

namespace shell {

namespace {

constexpr uint32_t kNestedMacroText = 50095, kRunMacroCaption = 50050;
constexpr uint32_t kMessageStyles[] = {win::MB_OK | win::MB_ICONINFORMATION, win::MB_OK | win::MB_ICONEXCLAMATION,
                                       win::MB_OKCANCEL | win::MB_ICONINFORMATION,
                                       win::MB_YESNO | win::MB_ICONQUESTION,
                                       win::MB_YESNOCANCEL | win::MB_ICONQUESTION};
constexpr win::UINT kHelpContents = 3, kMenuClosed = 0xFFFF;

bool IsProjectCommand(int32_t id) { return id >= kFirstElementCommand && id < kEndGroupCommands; }

constexpr int kPortLength = 5, kFolderLength = 259;

#pragma pack(push, 1)
struct TUserSettingsData {
  uint16_t showTips, askLinked;
  char port[kPortLength + 1];
  uint16_t pulseDialling;
  char setupFolder[kFolderLength + 1], pictureFolder[kFolderLength + 1];
};
#pragma pack(pop)

// The modem port: an empty entry, then "COM1" to "COM4"; the stored port is
// selected, and the selected text (at most 5 characters) is taken back.
class TPortList : public fw::TControl {
 public:
  TPortList(fw::TWindow* parent, int id) : fw::TControl(parent, id, win::kComboBoxClass) { EnableTransfer(); }
  size_t Transfer(void* data, fw::TTransferDirection direction) override {
    char* port = static_cast<char*>(data);
    if (direction == fw::TTransferDirection::SetData) {
      int selected = 0;
      for (int n = 0; n <= 4; ++n) {
        char item[8] = "";
        if (n) std::snprintf(item, sizeof item, "COM%d", n);
        win::SendMessage(GetHandle(), win::CB_ADDSTRING, 0, win::LPARAM(item));
        if (!std::strcmp(item, port)) selected = n;
      }
      win::SendMessage(GetHandle(), win::CB_SETCURSEL, win::WPARAM(selected));
    } else if (direction == fw::TTransferDirection::GetData) {
      char item[64] = "";
      const win::LRESULT at = win::SendMessage(GetHandle(), win::CB_GETCURSEL);
      if (at >= 0) win::SendMessage(GetHandle(), win::CB_GETLBTEXT, win::WPARAM(at), win::LPARAM(item));
      kxstring::StrLCopy(port, item, kPortLength);
    }
    return kPortLength + 1;
  }
};

// "..." beside a folder edit: the folder browser starting at the edit's text.
class TFolderButton : public fw::TButton {
 public:
  TFolderButton(fw::TWindow* parent, int id, fw::TEdit& edit) : fw::TButton(parent, id), edit_(edit) {}
  void BNClicked() override {
    char folder[kFolderLength + 1];
    kxstring::StrLCopy(folder, edit_.GetText().c_str(), kFolderLength);
    if (kxdlg::BrowseForFolder(GetParent()->GetHandle(), nullptr, folder, kFolderLength)) edit_.SetText(folder);
  }

 private:
  fw::TEdit& edit_;
};

// A folder as stored: with a final backslash unless it is empty.
std::string FolderText(const char* text) {
  std::string folder = text;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace

TUserFrame::TUserFrame(const char* title) : kxmdi::TKxMdiFrame(title, platform::ResId()) {}

TZetBaseWindow* TUserFrame::GetBaseWindow() const { return dynamic_cast<TZetBaseWindow*>(GetClientWindow()); }

bool TUserFrame::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnCommand<12001, &TUserFrame::CmUserSettings>(), fw::OnCommand<12008, &TUserFrame::CmPrinterSetup>(), fw::OnCommand<12009, &TUserFrame::CmNetworkSetup>(),
      fw::OnCommand<12011, &TUserFrame::CmAbout>(),        fw::OnCommand<12012, &TUserFrame::CmSystemInfo>(),
      fw::OnCommand<12013, &TUserFrame::CmHelpContents>(), fw::OnCommand<12014, &TUserFrame::CmContextHelp>(),
      fw::OnWm<win::WM_ENTERIDLE, &TUserFrame::EvEnterIdle>(),
      fw::OnWm<win::WM_MENUSELECT, &TUserFrame::EvMenuSelect>(),
      fw::OnWm<WM_LINKREQUEST, &TUserFrame::EvLinkNotify>(),
      fw::OnWm<WM_RUNMACRO, &TUserFrame::EvRunMacro>()};
  return RouteProjectCommand(e) || table.Search(e) || kxmdi::TKxMdiFrame::Find(e);
}

bool TUserFrame::RouteProjectCommand(fw::TEventInfo& e) {
  if (!IsProjectCommand(e.id)) return false;
  if (e.msg == fw::kCommandEnableMsg) {
    static_cast<fw::TCommandEnabler*>(e.enabler)->Enable(true);
    return true;
  }
  if (e.msg != win::WM_COMMAND) return false;
  if (e.probe) return true;
  TZetBaseWindow* base = GetBaseWindow();
  if (!base) return true;
  if (e.id < kFirstGroupCommand) {
    int group = 0, element = 0;
    if (base->Controller().ElementOfCommand(e.id, group, element)) base->Controller().ActivateElement(group, element);
  } else if (kxmdi::TKxMdiChild* child = base->GetActiveChild()) {
    child->FormCommand(e.id);
  }
  return true;
}

std::string TUserFrame::GetHintText(int32_t id, int kind) const {
  std::string text = kxapp::LoadText(uint32_t(id));
  if (text.empty() && kind == kHintToolTip) text = GetHintText(id, kHintStatusLine);
  if (!text.empty() || !IsProjectCommand(id)) return text;
  const TZetBaseWindow* base = GetBaseWindow();
  if (!base) return text;
  text = base->Controller().CommandTitle(id);
  if (id < kFirstGroupCommand && !text.empty()) text += " ausf\xfchren";
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

void TUserFrame::ShowHint(int32_t id) {
  if (TZetBaseWindow* base = GetBaseWindow(); base && base->StatusBar)
    base->StatusBar->SetText(0, id ? GetHintText(id, kHintStatusLine).c_str() : "");
  hintShown_ = id;
}

win::LRESULT TUserFrame::EvEnterIdle(win::WPARAM wParam, win::LPARAM) {
  if (TrackMenuSelection && wParam == win::MSGF_MENU && MenuItemId != hintShown_) ShowHint(MenuItemId);
  return DefaultProcessing();
}

win::LRESULT TUserFrame::EvMenuSelect(win::WPARAM wParam, win::LPARAM lParam) {
  const win::LRESULT result = fw::TDecoratedMDIFrame::EvMenuSelect(wParam, lParam);
  if (win::HIWORD(wParam) == kMenuClosed && lParam == 0 && hintShown_) ShowHint(0);
  return result;
}

win::LRESULT TUserFrame::EvLinkNotify(win::WPARAM wParam, win::LPARAM lParam) {
  // The base window's link requests come with the project's elements.
  TZetBaseWindow* base = GetBaseWindow();
  return base ? base->SendMessage(WM_LINKREQUEST, wParam, lParam) : 0;
}

win::LRESULT TUserFrame::EvRunMacro(win::WPARAM wParam, win::LPARAM lParam) {
  return RunMacro(win::UINT(wParam), reinterpret_cast<TMacroRequest*>(lParam));
}

int32_t TUserFrame::RunMacro(win::UINT flags, TMacroRequest* request) {
  int32_t code = 0;
  if (kxutil::StackAvail() < kMacroStackReserve) {
    kxapp::AppMessageBox(GetHandle(), kNestedMacroText, kRunMacroCaption, win::MB_ICONEXCLAMATION, 0);
  } else if (TZetBaseWindow* base = GetBaseWindow(); base && request) {
    code = base->Controller().RunMacro(request->window, request->text, (flags & kMacroLoadModule) != 0);
    if (code) ShowZetError(GetHandle(), kxapp::LoadText(kRunMacroCaption).c_str());
  }
  if (request && (flags & kMacroFreeText)) {
    delete[] request->text;
    request->text = nullptr;
  }
  return code;
}

int16_t TUserFrame::Invoke(uint16_t member, uint16_t second, ZetArgDescriptor* args) {
  TZetBaseWindow* base = GetBaseWindow();
  return base ? base->Controller().Invoke(member, second, args) : kNotServed;
}

int32_t TUserFrame::Message(const char* text, const char* caption, int32_t buttons, int32_t* result) {
  if (buttons < 0 || buttons >= int32_t(std::size(kMessageStyles))) {
    *result = -1;
    return 0;
  }
  *result = kxapp::AppMessageBox(GetHandle(), text, caption, uint16_t(kMessageStyles[buttons]), 0);
  return 0;
}

int32_t TUserFrame::SetKey(const char* keys) {
  for (const char* k = keys; *k; ++k) win::SendMessage(win::GetFocus(), win::WM_CHAR, uint8_t(*k), 1);
  return 0;
}

int32_t TUserFrame::Beep(int32_t sound) {
  win::MessageBeep(win::UINT(sound ? sound : -1));
  return 0;
}

void TUserFrame::CmUserSettings() {
  TZetBaseWindow* base = GetBaseWindow();
  if (!base) return;
  TShellSettings& settings = base->Settings();
  TProjectController& controller = base->Controller();
  TUserSettingsData data{};
  data.showTips = settings.showTips;
  data.askLinked = settings.panelSwitching;
  kxstring::StrLCopy(data.port, settings.modemPort.c_str(), kPortLength);
  data.pulseDialling = !settings.toneDialling;
  kxstring::StrLCopy(data.setupFolder, settings.setupDirectory.c_str(), kFolderLength);
  kxstring::StrLCopy(data.pictureFolder, controller.PictureDirectory.c_str(), kFolderLength);

  kxdlg::TCenteredDlg dialog(this, 12004, nullptr, 0);
  new fw::TCheckBox(&dialog, 200);
  new fw::TCheckBox(&dialog, 201);
  new TPortList(&dialog, 204);
  new fw::TCheckBox(&dialog, 205);
  auto* setupFolder = new fw::TEdit(&dialog, 206, kFolderLength + 1);
  auto* pictureFolder = new fw::TEdit(&dialog, 102, kFolderLength + 1);
  new TFolderButton(&dialog, 207, *setupFolder);
  new TFolderButton(&dialog, 103, *pictureFolder);
  dialog.SetTransferBuffer(&data, sizeof data);
  if (kxapp::ExecuteDialog(&dialog, 0) != win::IDOK) return;

  settings.showTips = data.showTips != 0;
  settings.panelSwitching = data.askLinked != 0;
  settings.modemPort = data.port;
  settings.toneDialling = data.pulseDialling == 0;
  settings.setupDirectory = FolderText(data.setupFolder);
  controller.PictureDirectory = FolderText(data.pictureFolder);
  kxobject::SetPictureBaseDir(controller.PictureDirectory.c_str());
  base->WriteSettings();
}

void TUserFrame::CmPrinterSetup() {
  if (TZetBaseWindow* base = GetBaseWindow()) base->Printer.Setup(this);
}

void TUserFrame::CmAbout() {
  if (TZetBaseWindow* base = GetBaseWindow()) base->ShowAboutBox();
}

void TUserFrame::CmHelpContents() {
  if (TZetBaseWindow* base = GetBaseWindow()) base->ShowHelp(kHelpContents, 0);
}

void TUserFrame::CmContextHelp() {
  if (TZetBaseWindow* base = GetBaseWindow()) base->ShowHelp(kxapp::HELP_CONTEXT, GetHelpContext());
}

}  // namespace shell
