// The main frame (see userframe.h).
#include "runtime/shell/userframe.h"

#include <algorithm>

#include "platform/dialogs/provider.h"
#include "platform/win/backend.h"
#include "runtime/shell/basewnd.h"
#include "runtime/shell/zeterror.h"
#include "runtime/toolkit/kxapp.h"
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

}  // namespace

TUserFrame::TUserFrame(const char* title) : kxmdi::TKxMdiFrame(title, platform::ResId()) {}

TZetBaseWindow* TUserFrame::GetBaseWindow() const { return dynamic_cast<TZetBaseWindow*>(GetClientWindow()); }

bool TUserFrame::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnCommand<12008, &TUserFrame::CmPrinterSetup>(), fw::OnCommand<12009, &TUserFrame::CmNetworkSetup>(),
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
