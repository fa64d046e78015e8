// Interaction providers (see provider.h).
#include "platform/dialogs/provider.h"

#include <optional>

#include "platform/print/job.h"
#include "platform/win/menuloop.h"
#include "platform/win/message.h"
#include "platform/win/tellingbox.h"
#include "platform/win/window.h"


namespace dialogs {

namespace {

// The installed provider, or null; every Ask function below checks it first, so without a provider
// each answers false, 0 or null and nothing is asked.
InteractionProvider* current = nullptr;
HelpViewer helpViewer = nullptr;

// Installed as the window layer's pop-up asker only while a provider is set; the answer starts at
// 0, so a provider that leaves it alone answers no command.
win::UINT AskPopupMenu(win::HMENU menu, win::UINT flags, win::POINT screen, win::HWND owner) {
  TrackPopupMenuRequest request{menu, flags, screen, owner, 0};
  if (current) current->TrackPopupMenu(request);
  return request.answer;
}

// The question of the "QMK PDF" printer for the file of a job that names
// none: the save question over PDF files, asking before it replaces one.
bool AskPdfFile(const std::string& folder, const std::string& name, std::string& chosen) {
  // The question goes through AskSaveFile and so to the current provider; on false, chosen is left
  // as it was.
  OpenFileRequest request;
  request.owner = win::GetActiveWindow();
  request.title = "PDF-Datei speichern unter";
  request.filter = "PDF-Dateien (*.pdf)|*.pdf|";
  request.initialDir = folder;
  request.fileName = name;
  request.defaultExt = "pdf";
  request.flags = OFN_OVERWRITEPROMPT;
  if (!AskSaveFile(request)) return false;
  chosen = request.chosen;
  return true;
}

}  // namespace

// The default answer: the user works the menu in the menu loop, whose result becomes the chosen
// command.
void InteractionProvider::TrackPopupMenu(TrackPopupMenuRequest& request) {
  request.answer = win::RunPopupMenuLoop(request.menu, request.flags, request.point, request.owner);
}

InteractionProvider* CurrentProvider() { return current; }

// The two lower-layer askers follow the provider, so installing null also removes them and neither
// question is asked (rule 4).
void SetInteractionProvider(InteractionProvider* provider) {
  current = provider;
  win::SetPopupAsker(provider ? &AskPopupMenu : nullptr);
  platform::print::SetPdfFileAsker(provider ? &AskPdfFile : nullptr);
}

bool AskPrintDialog(PrintDialogRequest& request) {
  // The answer is cleared first because the provider's default PrintDialog does nothing; without
  // that a stale true from an earlier use of the request would read as OK.
  request.answer = false;
  if (current) current->PrintDialog(request);
  return request.answer;
}

bool AskOpenFile(OpenFileRequest& request) {
  request.answer = false;
  if (current) current->OpenFile(request);
  return request.answer;
}

bool AskBrowseFolder(BrowseFolderRequest& request) {
  request.answer = false;
  if (current) current->BrowseFolder(request);
  return request.answer;
}

bool AskChooseColor(ChooseColorRequest& request) {
  request.answer = false;
  if (current) current->ChooseColor(request);
  return request.answer;
}

bool AskHelp(HelpRequest& request) {
  request.answer = false;
  if (current) current->Help(request);
  return request.answer;
}

void SetHelpViewer(HelpViewer viewer) { helpViewer = viewer; }
HelpViewer CurrentHelpViewer() { return helpViewer; }

bool AskSaveFile(OpenFileRequest& request) {
  request.answer = false;
  if (current) current->SaveFile(request);
  return request.answer;
}

bool AskChooseFont(ChooseFontRequest& request) {
  request.answer = false;
  if (current) current->ChooseFont(request);
  return request.answer;
}

std::unique_ptr<FindReplaceSession> AskFindReplace(const FindReplaceRequest& request) {
  return current ? current->FindReplace(request) : nullptr;
}

win::UINT FindReplaceMessage() {
  // Registered once on the first call; every later call returns the same message number.
  static const win::UINT message = win::RegisterWindowMessage("commdlg_FindReplace");
  return message;
}

void FindReplaceSession::Send(win::DWORD action) {
  // Once FR_DIALOGTERM went out, later sends do nothing.
  if (closed_) return;
  closed_ = action == FR_DIALOGTERM;
  // Only the action bits are replaced and the options kept: flags FR_DOWN|FR_FINDNEXT with action
  // FR_REPLACE become FR_DOWN|FR_REPLACE.
  request_.flags = (request_.flags & ~FR_ACTIONS) | action;
  win::SendMessage(request_.owner, FindReplaceMessage(), 0, win::LPARAM(&request_));
}

}  // namespace dialogs

namespace win {

int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type, uint32_t helpId) {
  dialogs::InteractionProvider* provider = dialogs::CurrentProvider();
  // With no provider the box answers 0, no button at all.
  if (!provider) return 0;
  dialogs::MessageBoxRequest request{owner, std::string(text), std::string(caption), type, 0, helpId};
  // A box with the one button OK asks nothing.
  std::optional<TellingBox> telling;
  // The low four bits are the button set; only the plain OK box gets a TellingBox, held until the
  // provider's call has returned.
  if ((type & 0xF) == MB_OK) telling.emplace();
  provider->MessageBox(request);
  return request.answer;
}

}  // namespace win

