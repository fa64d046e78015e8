// The main frame (see userframe.h).
#include "runtime/shell/userframe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/clipboard.h"
#include "platform/controls/controls.h"
#include "platform/dialogs/provider.h"
#include "platform/framework/dialog.h"
#include "platform/win/backend.h"
#include "platform/win/message.h"
#include "runtime/dataviews/datafram.h"
#include "runtime/dataviews/datamdi.h"
#include "runtime/services/ddeserv.h"
#include "runtime/services/exprdlg.h"
#include "runtime/services/zetengine.h"
#include "runtime/services/zeterror.h"
#include "runtime/shell/basewnd.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxdialogs.h"
#include "runtime/toolkit/kxdibctl.h"
#include "runtime/toolkit/kxpicture.h"
#include "runtime/toolkit/kxutil.h"

namespace shell {

namespace {

// Resource numbers of the box RunMacro shows when too little stack is left for another macro, and
// of its caption, which also heads the engine error box.
constexpr uint32_t kNestedMacroText = 50095, kRunMacroCaption = 50050;
// Indexed by the buttons argument of Message: 0 OK with information icon, 1 OK with exclamation, 2
// OK/Cancel, 3 Yes/No, 4 Yes/No/Cancel; any other index is refused there.
constexpr uint32_t kMessageStyles[] = {win::MB_OK | win::MB_ICONINFORMATION, win::MB_OK | win::MB_ICONEXCLAMATION,
                                       win::MB_OKCANCEL | win::MB_ICONINFORMATION,
                                       win::MB_YESNO | win::MB_ICONQUESTION,
                                       win::MB_YESNOCANCEL | win::MB_ICONQUESTION};
// EvMenuSelect treats a HIWORD of kMenuClosed together with an lParam of 0 as the menu having
// closed.
constexpr win::UINT kHelpContents = 3, kMenuClosed = 0xFFFF;

// Half-open range: kFirstElementCommand belongs to the project, kEndProjectCommands does not.
bool IsProjectCommand(int32_t id) { return id >= kFirstElementCommand && id < kEndProjectCommands; }

// Host commands.
constexpr int16_t kNotInFrameTable = -32768;
// Engine variable through which the file, folder, picture and input dialogs take their start value
// and hand back what was chosen.
constexpr const char* kInputVariable = "T-Eingabe";
constexpr const char* kTraceCaption = "Trace";
// Longest path kept; the buffers for paths hold one more character for the terminating zero.
constexpr int kPathChars = 259;
// The single session number command 73 reports.
constexpr int32_t kSessionId = 1;
// Media mode PlayMedia compares against to resume playback instead of opening a file.
constexpr int kMediaPaused = 5;
// Paper size SetPrinter stores once a custom paper height is given.
constexpr int16_t kUserPaper = 256;
// Picture type mask used when the program passes 0, and the result a cancelled picture dialog
// reports.
constexpr int32_t kGifAndJpeg = 32 | 64, kPictureCancelled = 2;

// Fallback used until SetFrameDocuments installs a set, so Documents() always yields an object;
// the installed pointer is not owned here.
TFrameDocuments noDocuments;
TFrameDocuments* installedDocuments = nullptr;

TFrameDocuments& Documents() { return installedDocuments ? *installedDocuments : noDocuments; }

// A text as a literal of the engine's language: in double quotes, in
// single quotes when it holds a double one, and as quoted pieces joined by
// "+" when it holds both, since a quote inside a literal always ends it.
std::string TextLiteral(const std::string& text) {
  // A text with a double quote but no single quote is wrapped in single quotes as a whole.
  // Otherwise each quote character closes the open piece and starts a new one in the other quote:
  // a'b"c becomes "a'b" + '"c'.
  if (text.find('\'') == std::string::npos && text.find('"') != std::string::npos) return '\'' + text + '\'';
  std::string literal;
  char quote = 0;
  for (char c : text) {
    if (c == quote) {
      literal += quote;
      quote = 0;
    }
    if (!quote) {
      if (!literal.empty()) literal += " + ";
      quote = c == '"' ? '\'' : '"';
      literal += quote;
    }
    literal += c;
  }
  // With an empty text no piece was ever opened, so the literal is an empty pair of double quotes.
  return quote ? literal + quote : "\"\"";
}

// A folder as stored: with a final backslash (an empty one stays empty).
std::string WithBackslash(std::string folder) {
  // "C:\Daten" becomes "C:\Daten\"; a folder already ending in a backslash is left as it is.
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

// Longest modem port and folder texts in the settings dialog; each buffer holds one more character
// for the terminator.
constexpr int kPortLength = 5, kFolderLength = 259;

#pragma pack(push, 1)
// Packed so each field directly follows the one before, in the order CmUserSettings creates the
// check boxes, the port list and the folder edits that fill it; pulseDialling holds the inverse of
// the tone dialling setting.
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
  // Both directions consume kPortLength + 1 bytes of the transfer buffer.
  size_t Transfer(void* data, fw::TTransferDirection direction) override {
    char* port = static_cast<char*>(data);
    if (direction == fw::TTransferDirection::SetData) {
      int selected = 0;
      // Item 0 stays empty, items 1 to 4 are COM1 to COM4; a stored "COM3" selects index 3, and a
      // port matching no item selects the empty entry.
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
      // Without a selection CB_GETCURSEL gives a negative value, item stays empty and the stored
      // port becomes "".
      if (at >= 0) win::SendMessage(GetHandle(), win::CB_GETLBTEXT, win::WPARAM(at), win::LPARAM(item));
      // At most 5 characters are copied back, the room the settings buffer gives the port.
      kxstring::StrLCopy(port, item, kPortLength);
    }
    return kPortLength + 1;
  }
};

// "..." beside a folder edit: the folder browser starting at the edit's text.
class TFolderButton : public fw::TButton {
 public:
  TFolderButton(fw::TWindow* parent, int id, fw::TEdit& edit) : fw::TButton(parent, id), edit_(edit) {}
  // The edit's text, cut to kFolderLength, is the browser's start folder; the edit changes only
  // when a folder is chosen, and the click always counts as handled.
  bool BNClicked() override {
    char folder[kFolderLength + 1];
    kxstring::StrLCopy(folder, edit_.GetText().c_str(), kFolderLength);
    if (kxdlg::BrowseForFolder(GetParent()->GetHandle(), nullptr, folder, kFolderLength)) edit_.SetText(folder);
    return true;
  }

 private:
  fw::TEdit& edit_;
};


// A conversation of a program over the program's DDE service; texts go as
// CF_TEXT with their terminating zero.
class TDdeClientConversation final : public TDdeClient {
 public:
  bool Connect(const char* service, const char* topic) { return conversation_.Connect(service, topic); }
  void ExecuteCommand(const char* command) override { conversation_.ExecuteCommand(command); }
  bool PokeData(const char* item, const std::string& data) override {
    // The length counts the terminating zero, so the server receives a complete C string.
    return conversation_.PokeData(item, win::CF_TEXT, reinterpret_cast<const uint8_t*>(data.c_str()),
                                  int32_t(data.size() + 1));
  }
  // The buffer is zeroed first; a negative answer from the request gives an empty string,
  // otherwise the text up to its first zero.
  std::string RequestData(const char* item) override {
    uint8_t text[kDdeTextSize] = {};
    return conversation_.RequestData(item, win::CF_TEXT, text, kDdeTextSize) < 0 ? std::string()
                                                                                 : reinterpret_cast<char*>(text);
  }

 private:
  TDdeConversation conversation_;
};

// The picture dialog under the caption a program gives.
class TPictureChooser : public kxobject::TOpenPictureDlg {
 public:
  TPictureChooser(fw::TWindow* parent, const char* caption) : TOpenPictureDlg(parent), caption_(caption) {}
  // The program's caption is set after the base class's own setup, once the dialog window exists.
  void SetupWindow() override {
    TOpenPictureDlg::SetupWindow();
    SetCaption(caption_.c_str());
  }

 private:
  std::string caption_;
};

}  // namespace

TUserFrame::TUserFrame(const char* title) : kxmdi::TKxMdiFrame(title, platform::ResId()) {}

// Null when the client window is not a TZetBaseWindow; every caller below checks for that.
TZetBaseWindow* TUserFrame::GetBaseWindow() const { return dynamic_cast<TZetBaseWindow*>(GetClientWindow()); }

bool TUserFrame::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnCommand<12001, &TUserFrame::CmUserSettings>(), fw::OnCommand<12008, &TUserFrame::CmPrinterSetup>(), fw::OnCommand<12009, &TUserFrame::CmNetworkSetup>(),
      fw::OnCommand<12011, &TUserFrame::CmAbout>(),        fw::OnCommand<12012, &TUserFrame::CmSystemInfo>(),
      fw::OnCommand<12013, &TUserFrame::CmHelpContents>(), fw::OnCommand<12014, &TUserFrame::CmContextHelp>(),
      fw::OnCommand<kCmHelpOnHelp, &TUserFrame::CmHelpOnHelp>(),
      fw::OnWm<win::WM_ENTERIDLE, &TUserFrame::EvEnterIdle>(),
      fw::OnWm<win::WM_MENUSELECT, &TUserFrame::EvMenuSelect>(),
      fw::OnWm<WM_LINKREQUEST, &TUserFrame::EvLinkNotify>(),
      fw::OnWm<WM_RUNMACRO, &TUserFrame::EvRunMacro>(),
      fw::OnWm<WM_ENDSESSION, &TUserFrame::EvEndSession>()};
  // Project command ids are tried first, so ids in that range never reach the table or the base
  // frame's handlers.
  return RouteProjectCommand(e) || table.Search(e) || kxmdi::TKxMdiFrame::Find(e);
}

// Only the active child counts, and only when its data frame holds a linked run;
// DataFrameHoldingARun instead searches every child for any run.
dataviews::TDataFrame* TUserFrame::HeldActiveDataFrame() const {
  const TZetBaseWindow* base = GetBaseWindow();
  auto* window = base ? dynamic_cast<dataviews::TDataMdiFrame*>(base->GetActiveChild()) : nullptr;
  dataviews::TDataFrame* frame = window ? window->GetDataFrame() : nullptr;
  return frame && frame->HoldsALinkedRun() ? frame : nullptr;
}

dataviews::TDataFrame* TUserFrame::DataFrameHoldingARun() const {
  const TZetBaseWindow* base = GetBaseWindow();
  if (!base) return nullptr;
  // The first data frame found holding a run is returned; children of other kinds are skipped.
  for (fw::TMDIChild* child : base->GetMDIChildren())
    if (auto* window = dynamic_cast<dataviews::TDataMdiFrame*>(child))
      if (dataviews::TDataFrame* frame = window->GetDataFrame(); frame && frame->HoldsARun()) return frame;
  return nullptr;
}

bool TUserFrame::RouteProjectCommand(fw::TEventInfo& e) {
  if (!IsProjectCommand(e.id)) return false;
  // Procedures and group entries run for the active window: not while it
  // holds still for its linked run (rule 1).
  const bool forActiveWindow = e.id >= kFirstGroupCommand;
  // Enable queries: element commands stay enabled, procedure and group commands are disabled while
  // the active window is held.
  if (e.msg == fw::kCommandEnableMsg) {
    static_cast<fw::TCommandEnabler*>(e.enabler)->Enable(!forActiveWindow || !HeldActiveDataFrame());
    return true;
  }
  if (e.msg != win::WM_COMMAND) return false;
  // A probe only learns that the command is handled here; nothing runs.
  if (e.probe) return true;
  TZetBaseWindow* base = GetBaseWindow();
  // Without a base window the command is swallowed rather than passed to the other handlers.
  if (!base) return true;
  if (dataviews::TDataFrame* held = forActiveWindow ? HeldActiveDataFrame() : nullptr) {
    held->RefuseWhileLinkedRun();
    return true;
  }
  // Ids from kFirstProcedureCommand on run module procedures, ids below kFirstGroupCommand
  // activate project elements, and the ids between go to the active child's form.
  if (e.id >= kFirstProcedureCommand) {
    base->Controller().RunProcedureCommand(e.id);
  } else if (e.id < kFirstGroupCommand) {
    int group = 0, element = 0;
    // An id the controller cannot map to a group and element does nothing but still counts as
    // handled.
    if (base->Controller().ElementOfCommand(e.id, group, element)) base->Controller().ActivateElement(group, element);
  } else if (kxmdi::TKxMdiChild* child = base->GetActiveChild()) {
    child->FormCommand(e.id);
  }
  return true;
}

std::string TUserFrame::GetHintText(int32_t id, int kind) const {
  if (!IsProjectCommand(id)) {
    const std::string text = kxapp::LoadText(uint32_t(id));
    // A tooltip with no text of its own falls back to the status-line hint of the same id.
    return text.empty() && kind == kHintToolTip ? GetHintText(id, kHintStatusLine) : text;
  }
  const TZetBaseWindow* base = GetBaseWindow();
  if (!base) return {};
  // Ids from kFirstGroupCommand on that the active window's form gave out
  // are its own commands, not the project menu's group entries.
  std::string text;
  if (id >= kFirstGroupCommand && id < kFirstProcedureCommand)
    if (const kxmdi::TKxMdiChild* child = base->GetActiveChild()) text = child->FormCommandCaption(id);
  if (text.empty()) text = base->Controller().CommandTitle(id);
  // An element or a module procedure is run; a group entry's title says
  // what it does.
  if ((id < kFirstGroupCommand || id >= kFirstProcedureCommand) && !text.empty()) text += " ausf\xfchren";
  // Underscores in titles read as spaces: an element titled Kunden_suchen is hinted as "Kunden
  // suchen ausführen".
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

uint32_t TUserFrame::MenuHelpContext(uint32_t id) const {
  const TZetBaseWindow* base = GetBaseWindow();
  // Project command ids map to the controller's help context for them; other ids, and every id
  // while there is no base window, are used unchanged.
  return IsProjectCommand(int32_t(id)) && base ? uint32_t(base->Controller().CommandHelpContext(int32_t(id))) : id;
}

void TUserFrame::ShowHint(int32_t id) {
  if (TZetBaseWindow* base = GetBaseWindow(); base && base->StatusBar) {
    // The status text is saved only at the first hint of a series, so EndHints restores the text
    // shown before the menu opened and not an earlier hint.
    if (!hinting_) statusBeforeHints_ = base->StatusBar->MessageGadget()->GetText();
    hinting_ = true;
    base->StatusBar->SetText(0, id ? GetHintText(id, kHintStatusLine).c_str() : "");
  }
  // Recorded even without a status bar, so EvEnterIdle does not ask for the same hint again.
  hintShown_ = id;
}

void TUserFrame::EndHints() {
  if (TZetBaseWindow* base = GetBaseWindow(); hinting_ && base && base->StatusBar)
    base->StatusBar->SetText(0, statusBeforeHints_.c_str());
  hinting_ = false;
  hintShown_ = 0;
}

win::LRESULT TUserFrame::EvEnterIdle(win::WPARAM wParam, win::LPARAM) {
  // A hint is shown only while a menu is tracked and its item differs from the one last shown, so
  // idle messages do not rewrite the status bar each time.
  if (TrackMenuSelection && wParam == win::MSGF_MENU && MenuItemId != hintShown_) ShowHint(MenuItemId);
  return DefaultProcessing();
}

win::LRESULT TUserFrame::EvMenuSelect(win::WPARAM wParam, win::LPARAM lParam) {
  const win::LRESULT result = fw::TDecoratedMDIFrame::EvMenuSelect(wParam, lParam);
  if (win::HIWORD(wParam) == kMenuClosed && lParam == 0) EndHints();
  return result;
}

win::LRESULT TUserFrame::EvLinkNotify(win::WPARAM wParam, win::LPARAM lParam) {
  // The base window's link requests come with the project's elements.
  TZetBaseWindow* base = GetBaseWindow();
  return base ? base->SendMessage(WM_LINKREQUEST, wParam, lParam) : 0;
}

win::LRESULT TUserFrame::EvRunMacro(win::WPARAM wParam, win::LPARAM lParam) {
  // lParam carries the TMacroRequest; no error box from RunMacro itself, since the expression
  // error dialog below shows a failure instead, and the code becomes the message's result.
  const int32_t code = RunMacro(win::UINT(wParam), reinterpret_cast<TMacroRequest*>(lParam), false);
  if (code) TZetExprErrDlg(this, nullptr).Execute();
  return code;
}

void TUserFrame::CloseWindow(int retVal) {
  // Rule 13: a run under way keeps the program, as it keeps its window when
  // all windows close; the window says so in its box.
  if (dataviews::TDataFrame* held = DataFrameHoldingARun()) {
    // CanClose lets the held frame show its box; the close is then dropped.
    held->CanClose();
    return;
  }
  // The list is outermost box first, as the loop below runs it backwards to reach the innermost
  // box first.
  const std::vector<win::HWND> boxes = win::ModalWindows();
  if (boxes.empty()) {
    kxmdi::TKxMdiFrame::CloseWindow(retVal);
    return;
  }
  // Innermost first; the loops return in that order, and the close comes
  // back to the loop outside them.
  for (auto box = boxes.rbegin(); box != boxes.rend(); ++box) win::EndModal(win::IDCANCEL, *box);
  // Posted rather than sent, so the close arrives only after the modal loops ended above have
  // returned.
  win::PostMessage(GetHandle(), win::WM_CLOSE, 0, 0);
}

win::LRESULT TUserFrame::EvEndSession(win::WPARAM wParam, win::LPARAM lParam) {
  // The base window learns of the session's end before default processing.
  if (TZetBaseWindow* base = GetBaseWindow()) base->SendMessage(WM_ENDSESSION, wParam, lParam);
  return DefaultProcessing();
}

int32_t TUserFrame::RunMacro(win::UINT flags, TMacroRequest* request, bool showError) {
  int32_t code = 0;
  // With too little stack for another nested macro a box is shown and nothing runs; code stays 0,
  // so no error dialog follows.
  if (kxutil::StackAvail() < kMacroStackReserve) {
    kxapp::AppMessageBox(GetHandle(), kNestedMacroText, kRunMacroCaption, win::MB_ICONEXCLAMATION, 0);
  } else if (TZetBaseWindow* base = GetBaseWindow(); base && request) {
    fw::TWindow* view = fw::TWindow::FromHandle(request->Window);
    // Rule 7: nested requests without the mark go their usual way again.
    const win::HWND outer = std::exchange(commandWindow_, win::HWND());
    if ((flags & kMacroWindowCommands) && view && view->GetParent()) commandWindow_ = view->GetParent()->GetHandle();
    code = base->Controller().RunMacro(view, request->Text, (flags & kMacroLoadModule) != 0);
    commandWindow_ = outer;
    if (code && showError) ShowZetError(GetHandle(), kxapp::LoadText(kRunMacroCaption).c_str());
  }
  // The request's text is freed whenever the flag is set, even when the macro did not run, and
  // nulled so it cannot be freed twice.
  if (request && (flags & kMacroFreeText)) {
    delete[] request->Text;
    request->Text = nullptr;
  }
  return code;
}

// The pointer is not owned; passing nullptr returns to the empty fallback set.
void SetFrameDocuments(TFrameDocuments* documents) { installedDocuments = documents; }

std::unique_ptr<TDdeClient> TFrameDocuments::ConnectDde(const char* service, const char* topic) {
  auto conversation = std::make_unique<TDdeClientConversation>();
  // A refused connect gives no conversation, which RunDdeCommand reports as kDdeNotConnected.
  if (!conversation->Connect(service, topic)) return nullptr;
  return conversation;
}

// Order of answer: the project controller, then host commands, then the window a running macro
// marked, then the modal form dialog, then the active data frame; each stage passes on only with
// kNotServed or kNotInFrameTable.
int16_t TUserFrame::Invoke(uint16_t member, uint16_t second, ZetArgDescriptor* args) {
  if (TZetBaseWindow* base = GetBaseWindow()) {
    const int16_t answer = base->Controller().Invoke(member, second, args);
    if (answer != kNotServed) return answer;
  }
  if (member == kHostCommandGroup) {
    const int16_t answer = RunHostCommand(second, THostArgs(args));
    if (answer != kNotInFrameTable) return answer;
  }
  if (commandWindow_) {
    auto* dataFrame = dynamic_cast<TAutomatedObject*>(fw::TWindow::FromHandle(commandWindow_));
    // Once a command window is set, the call ends there, with kNotServed when that window is not
    // an automated object.
    return dataFrame ? dataFrame->Invoke(member, second, args) : kNotServed;
  }
  if (ModalFormDlg) return ModalFormDlg->Invoke(member, second, args);
  if (TAutomatedObject* dataFrame = GetActiveDataFrame()) return dataFrame->Invoke(member, second, args);
  return kNotServed;
}

int16_t TUserFrame::RunHostCommand(uint16_t command, const THostArgs& a) {
  int32_t result = 0;
  switch (command) {
    // A second form dialog is refused with result -1 while one is modal; otherwise it goes to the
    // document set like the commands below.
    case 5:  // ExecDialog: one form dialog at a time
      if (ModalFormDlg) {
        a.SetResult(-1);
        return kElementNotFound;
      }
      [[fallthrough]];
    case 1: case 15: case 25: case 27: case 32: case 51: case 63: case 65: case 66: case 70:
      return Documents().RunCommand(*this, command, a);
    case 2:
      return int16_t(SetPrinter(a.Text(1).c_str(), int16_t(a.Int(2)), int16_t(a.Int(3)), int16_t(a.Int(4)),
                                int16_t(a.Int(5)), int16_t(a.Int(6))));
    case 4: return int16_t(SetKey(a.Text(1).c_str()));
    case 6: return int16_t(PlayMedia(a.Text(1).c_str()));
    case 7: return int16_t(PauseMedia());
    case 8: return int16_t(StopMedia());
    case 10: case 11: case 12: case 13: case 14: return RunDdeCommand(command, a);
    case 44: return CmPrinterSetup(), 0;
    case 61: case 62: return int16_t(PutTextToClipboard(a.Text(1).c_str(), command == 62));
    case 64:
      a.SetResult(0);
      // The result is 0 before launching; a program that fails to start is answered with
      // kElementNotFound.
      return int16_t(Execute(a.Text(1).c_str(), a.Int(2) != 0));
    case 67: return win::PostMessage(GetHandle(), win::WM_CLOSE, 0, 0), 0;
    case 73: return a.SetResult(kSessionId), 0;
    case 74: case 86: case 90: case 91: return 0;  // the desktop runtime keeps no sessions
    case 77: return int16_t(SetOutputFile(a.Text(1).c_str(), a.Int(2)));
    // Commands that end with break pass the dialog's answer in result back as the command's result
    // below.
    case 82: Message(a.Text(1).c_str(), a.Text(2).c_str(), a.Int(3), &result); break;
    case 83: ChooseFile(a.Text(1).c_str(), a.Text(2).c_str(), &result); break;
    case 84: Input(a.Text(1).c_str(), a.Text(2).c_str(), a.Int(3), &result); break;
    case 85: return int16_t(Beep(a.Int(1)));
    case 75: ChoosePicture(a.Text(1).c_str(), a.Int(2), &result); break;
    case 87: ChooseFolder(a.Text(1).c_str(), &result); break;
    // The text is shown in an OK box captioned Trace.
    case 89: return int16_t(Message(a.Text(1).c_str(), kTraceCaption, 0, &result));
    case 92: {
      // Zeroed, so the result text is empty when no printer name is copied.
      char printer[kHostTextArea + 1] = {};
      GetCurrentPrinter(printer, kHostTextArea);
      a.SetResultText(printer);
      return 0;
    }
    // Commands not listed here go back to Invoke, which then tries the command windows.
    default: return kNotInFrameTable;
  }
  a.SetResult(result);
  return 0;
}

int16_t TUserFrame::RunDdeCommand(uint16_t command, const THostArgs& a) {
  if (command == 10) {
    std::unique_ptr<TDdeClient> conversation = Documents().ConnectDde(a.Text(1).c_str(), a.Text(2).c_str());
    if (!conversation) {
      // The engine shows this answer (-1001) with the registry's last error
      // text: the DDE layer's word for the refused connect, never a text an
      // earlier call left there.
      if (TAutomationServer* server = AutomationServer()) {
        char text[kDdeTextSize] = "No Conversation";
        if (TDdeService* service = CurrentDdeService()) service->GetErrorText(text);
        server->SetLastErrorText(text);
      }
      a.SetResult(-1);
      return kDdeNotConnected;
    }
    // The first closed slot is reused, otherwise a slot is appended; the handle is the 1-based
    // slot number, so with slots {A, empty, C} the new conversation gets handle 2.
    auto free = std::find(Conversations.begin(), Conversations.end(), nullptr);
    if (free == Conversations.end()) free = Conversations.insert(free, nullptr);
    *free = std::move(conversation);
    a.SetResult(double(free - Conversations.begin() + 1));
    return 0;
  }
  // Handles are 1-based; 0, negative, too large or closed handles find no conversation.
  const int64_t n = int64_t(a.Int(1)) - 1;
  TDdeClient* conversation = n >= 0 && n < int64_t(Conversations.size()) ? Conversations[size_t(n)].get() : nullptr;
  switch (command) {
    case 11:
      if (conversation) conversation->ExecuteCommand(a.Text(2).c_str());
      a.SetResult(conversation ? 1 : -1);
      break;
    case 12:  // 1 when the server took the data, 0 when it refused them
      a.SetResult(conversation ? (conversation->PokeData(a.Text(2).c_str(), a.Text(3)) ? 1 : 0) : -1);
      break;
    case 13:
      // Closing empties the slot without shrinking the list, so the next connect can reuse the
      // number; command 13 sets no result.
      if (conversation) Conversations[size_t(n)].reset();
      break;
    default:
      // Command 14 and any other: the requested text, empty without a conversation or when the
      // request fails.
      a.SetResultText(conversation ? conversation->RequestData(a.Text(2).c_str()) : std::string());
      break;
  }
  return 0;
}

TAutomatedObject* TUserFrame::GetActiveDataFrame() const {
  const TZetBaseWindow* base = GetBaseWindow();
  const kxmdi::TKxMdiChild* child = base ? base->GetActiveChild() : nullptr;
  // Only an active child of kind kDataWindowKind counts, and only when its client window is an
  // automated object.
  return child && child->Kind == kDataWindowKind ? dynamic_cast<TAutomatedObject*>(child->ClientWnd)
                                                 : nullptr;
}

win::HWND TUserFrame::DialogOwner() const {
  // Dialogs belong to the modal form dialog, else to the active data frame, else to this frame; an
  // owner that is no window falls back to the frame too.
  TAutomatedObject* dialog = ModalFormDlg ? ModalFormDlg : GetActiveDataFrame();
  if (auto* window = dynamic_cast<fw::TWindow*>(dialog)) return window->GetHandle();
  return GetHandle();
}

int32_t TUserFrame::Message(const char* text, const char* caption, int32_t buttons, int32_t* result) {
  // Buttons outside 0 to 4 give result -1 and no box.
  if (buttons < 0 || buttons >= int32_t(std::size(kMessageStyles))) {
    *result = -1;
    return 0;
  }
  // Like every box of the application object, one without a caption of its
  // own bears the application's name.
  const fw::TApplication* app = fw::TApplication::Current();
  const std::string title = caption && *caption ? std::string(caption) : app ? app->GetName() : std::string();
  *result = kxapp::AppMessageBox(DialogOwner(), text, title.c_str(), uint16_t(kMessageStyles[buttons]), 0);
  return 0;
}

// Solving the variable's name as an expression reads its value.
std::string TUserFrame::GetInputVariable() const { return ZetEngine().Solve(kInputVariable).value; }

void TUserFrame::SetInputVariable(const std::string& value) {
  // The value goes in as a quoted literal, so quotes inside it cannot end it early: a"b is
  // assigned as T-Eingabe := 'a"b'.
  ZetEngine().Solve(std::string(kInputVariable) + " := " + TextLiteral(value));
}

int32_t TUserFrame::ChooseFile(const char* title, const char* filter, int32_t* result) {
  dialogs::OpenFileRequest request;
  request.owner = DialogOwner();
  request.title = title;
  request.filter = filter;
  // The start file name is the input variable, cut to kPathChars characters.
  request.fileName = GetInputVariable().substr(0, kPathChars);
  request.flags = fw::OFN_HIDEREADONLY;
  *result = dialogs::AskOpenFile(request) ? 1 : 0;
  // The variable changes only when a file was chosen; result is 1 then, 0 on cancel.
  if (*result == 1) SetInputVariable(request.chosen);
  return 0;
}

int32_t TUserFrame::ChooseFolder(const char* title, int32_t* result) {
  char folder[kPathChars + 1];
  kxstring::StrLCopy(folder, GetInputVariable().c_str(), kPathChars);
  *result = kxdlg::BrowseForFolder(DialogOwner(), title, folder, kPathChars) ? 1 : 0;
  // A chosen folder is stored with a final backslash.
  if (*result == 1) SetInputVariable(WithBackslash(folder));
  return 0;
}

int32_t TUserFrame::ChoosePicture(const char* title, int32_t types, int32_t* result) {
  fw::TWindow* owner = fw::TWindow::FromHandle(DialogOwner());
  TPictureChooser dialog(owner ? owner : this, title);
  // A mask of 0 means GIF and JPEG files.
  dialog.FromFileBtn->TypeMask = uint32_t(types ? types : kGifAndJpeg);
  dialog.FromFileBtn->SetImportOptions(true, false);
  if (kxapp::ExecuteDialog(&dialog, 0) != win::IDOK) {
    *result = kPictureCancelled;
    return 0;
  }
  const kxobject::TKxPicture* picture = dialog.DibControl->GetPicture();
  // On OK the variable takes the picture's file name, or an empty text when no picture was taken;
  // cancel leaves it unchanged.
  SetInputVariable(picture ? picture->FileName.CStr() : "");
  *result = 1;
  return 0;
}

int32_t TUserFrame::Input(const char* prompt, const char* caption, int32_t options, int32_t* result) {
  char text[kHostTextArea + 1];
  kxstring::StrLCopy(text, GetInputVariable().c_str(), kHostTextArea);
  fw::TWindow* owner = fw::TWindow::FromHandle(DialogOwner());
  // Bit 0 of options goes to the dialog; the start text is the input variable cut to kHostTextArea
  // characters.
  kxdlg::TInputStringDlg dialog(owner ? owner : this, caption, prompt, text, kHostTextArea, int16_t(options & 1));
  *result = kxapp::ExecuteDialog(&dialog, 0);
  // OK gives result IDOK and stores the edited text; any other close gives 0 and leaves the
  // variable unchanged.
  if (*result == win::IDOK) SetInputVariable(text);
  else *result = 0;
  return 0;
}

int32_t TUserFrame::PutTextToClipboard(const char* text, bool append) {
  std::string contents;
  // Appending keeps the clipboard's text only when it can be read; otherwise the new text replaces
  // it.
  if (!append || !platform::ClipboardGetText(contents)) contents.clear();
  platform::ClipboardSetText(contents + text);
  return 0;
}

int32_t TUserFrame::Execute(const char* program, bool wait) {
  return kxutil::ExecProgram(program, wait, win::SW_SHOWNORMAL) < 0 ? kElementNotFound : 0;
}

int32_t TUserFrame::GetCurrentPrinter(char* buffer, int32_t size) {
  const TZetBaseWindow* base = GetBaseWindow();
  // Without a base window the buffer receives an empty text.
  kxstring::StrLCopy(buffer, base ? base->Printer.Device.c_str() : "", size);
  return 0;
}

int32_t TUserFrame::SetPrinter(const char* name, int16_t orientation, int16_t paper, int16_t width, int16_t height,
                               int16_t copies) {
  TZetBaseWindow* base = GetBaseWindow();
  if (!base) return 0;
  kxobject::TKxPrinter& printer = base->Printer;
  // Printer and orientation are set first; the paper and copy fields are changed only when a
  // device mode exists.
  printer.SelectPrinter(name);
  printer.SetOrientation(orientation);
  if (win::DevMode* mode = printer.DevMode.get()) {
    // A paper number of 1 or more picks a standard size; otherwise a positive width sets size 0
    // and a positive height sets kUserPaper, so with both given the height's kUserPaper wins.
    if (paper >= 1) {
      mode->dmPaperSize = paper;
    } else {
      if (width > 0) {
        mode->dmPaperWidth = width;
        mode->dmPaperSize = 0;
        mode->dmFields |= win::DM_PAPERWIDTH;
      }
      if (height > 0) {
        mode->dmPaperLength = height;
        mode->dmPaperSize = kUserPaper;
        mode->dmFields |= win::DM_PAPERLENGTH;
      }
    }
    // Copies below 1, including 0, become 1.
    mode->dmCopies = std::max<int16_t>(copies, 1);
  }
  return 0;
}

int32_t TUserFrame::SetOutputFile(const char* name, int32_t format) {
  if (TZetBaseWindow* base = GetBaseWindow()) {
    kxstring::StrLCopy(base->PrintDestination.FileName, name, kPathChars);
    // A format of 0 or less keeps the previous format.
    if (format > 0) base->PrintDestination.Format = int16_t(format);
  }
  return 0;
}

int32_t TUserFrame::PlayMedia(const char* path) {
  // While paused, playing resumes the current file and ignores path; with an empty path and no
  // pause nothing happens.
  if (MediaPlayer->GetMode() == kMediaPaused) {
    MediaPlayer->Resume();
  } else if (*path) {
    MediaPlayer->SetFileName(path);
    MediaPlayer->Open();
    MediaPlayer->SetWindow(0);
    // Playback runs without waiting, so the command returns at once.
    MediaPlayer->SetWait(false);
    MediaPlayer->Play();
  }
  return 0;
}

int32_t TUserFrame::PauseMedia() {
  MediaPlayer->TogglePause();
  return 0;
}

int32_t TUserFrame::StopMedia() {
  MediaPlayer->Stop();
  MediaPlayer->Close();
  return 0;
}

int32_t TUserFrame::SetKey(const char* keys) {
  // Each character goes as WM_CHAR with repeat count 1 to whichever window has the focus at that
  // moment; the byte cast keeps characters above 127 from turning negative.
  for (const char* k = keys; *k; ++k) win::SendMessage(win::GetFocus(), win::WM_CHAR, uint8_t(*k), 1);
  return 0;
}

int32_t TUserFrame::Beep(int32_t sound) {
  // A sound of 0 is passed as -1, all bits set.
  win::MessageBeep(win::UINT(sound ? sound : -1));
  return 0;
}

void TUserFrame::CmUserSettings() {
  TZetBaseWindow* base = GetBaseWindow();
  if (!base) return;
  TShellSettings& settings = base->Settings();
  TProjectController& controller = base->Controller();
  // The settings are copied into the transfer buffer; cancelling the dialog leaves every setting
  // untouched.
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
  // The dialler dials the next number through the port chosen now.
  base->ApplyModemSettings();
  // Both folders are stored with a final backslash; an empty entry stays empty.
  settings.setupDirectory = WithBackslash(data.setupFolder);
  controller.PictureDirectory = WithBackslash(data.pictureFolder);
  // The picture base folder follows the new picture directory before the settings are written.
  kxobject::SetPictureBaseDir(controller.PictureDirectory.c_str());
  base->WriteSettings();
}

void TUserFrame::CmPrinterSetup() {
  // The printer setup runs under help context 12008, held for the scope of this call.
  kxapp::HelpContextScope help(12008);
  if (TZetBaseWindow* base = GetBaseWindow()) base->Printer.Setup(this);
}

void TUserFrame::CmAbout() {
  if (TZetBaseWindow* base = GetBaseWindow()) base->ShowAboutBox();
}

void TUserFrame::CmSystemInfo() {
  // The window's handle is kept so GetHelpContext can tell that it is still open.
  if (TZetBaseWindow* base = GetBaseWindow()) systemInfo_ = base->ShowLogo(base->LoadSystemInfoDib(), kSystemInfoMs);
}

uint16_t TUserFrame::GetHelpContext() {
  const kxapp::TKxApplication* app = kxapp::CurrentKxApplication();
  // While the application has no help context of its own and the system info window still exists,
  // help goes to 12012, the system info command.
  if ((!app || !app->HelpContext) && systemInfo_ && win::IsWindow(systemInfo_)) return 12012;
  return kxmdi::TKxMdiFrame::GetHelpContext();
}

void TUserFrame::CmHelpContents() {
  if (TZetBaseWindow* base = GetBaseWindow()) base->ShowHelp(kHelpContents, 0);
}

// The topic of the help file that tells how to use help: the help file
// maps the command's own number to it.
void TUserFrame::CmHelpOnHelp() {
  if (TZetBaseWindow* base = GetBaseWindow()) base->ShowHelp(kxapp::HELP_CONTEXT, kCmHelpOnHelp);
}

void TUserFrame::CmContextHelp() {
  // Context help asks for the topic GetHelpContext chooses, including the system info case above.
  if (TZetBaseWindow* base = GetBaseWindow()) base->ShowHelp(kxapp::HELP_CONTEXT, GetHelpContext());
}

}  // namespace shell
