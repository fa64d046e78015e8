// The real interaction provider: the system's questions as German dialogs
// made of the window system's own controls.
//
// What always holds:
//   1. Every question but find/replace runs a modal dialog over the
//      request's owner (a nested message loop, the owner disabled) and
//      answers when the dialog ends; Esc and the close box cancel.
//   2. Find/replace opens a modeless dialog and answers its session at once;
//      the session sends the owner one message per button pressed.
//   3. The dialogs' texts are cp1252; paths are the file system's bytes.
//   4. Pop-up menus keep the provider's default (the menu loop); help goes
//      to the help viewer set (SetHelpViewer), unanswered without one.
#pragma once

#include <memory>

#include "platform/dialogs/provider.h"

namespace dialogs {

class RealProvider final : public InteractionProvider {
 public:
  void MessageBox(MessageBoxRequest& request) override;
  void OpenFile(OpenFileRequest& request) override;
  void SaveFile(OpenFileRequest& request) override;
  void BrowseFolder(BrowseFolderRequest& request) override;
  void ChooseColor(ChooseColorRequest& request) override;
  void ChooseFont(ChooseFontRequest& request) override;
  void PrintDialog(PrintDialogRequest& request) override;
  void Help(HelpRequest& request) override;
  std::unique_ptr<FindReplaceSession> FindReplace(const FindReplaceRequest& request) override;
};

// The dialogs one by one (each file of this folder holds one).
void RunMessageBox(MessageBoxRequest& request);
// A message box of the real provider over owner; answers its answer.
int AskBox(win::HWND owner, std::string text, std::string caption, win::UINT type);
void RunFileDialog(OpenFileRequest& request, bool save);
void RunFolderDialog(BrowseFolderRequest& request);
void RunColorDialog(ChooseColorRequest& request);
void RunFontDialog(ChooseFontRequest& request);
void RunPrintDialog(PrintDialogRequest& request);
std::unique_ptr<FindReplaceSession> OpenFindReplace(const FindReplaceRequest& request);

}  // namespace dialogs
