// The real interaction provider (see realprovider.h).
#include "platform/dialogs/realprovider.h"

namespace dialogs {

// Each question is handed to its dialog's Run function, which leaves the answer in the request.
void RealProvider::MessageBox(MessageBoxRequest& request) { RunMessageBox(request); }
void RealProvider::OpenFile(OpenFileRequest& request) { RunFileDialog(request, false); }
void RealProvider::SaveFile(OpenFileRequest& request) { RunFileDialog(request, true); }
void RealProvider::BrowseFolder(BrowseFolderRequest& request) { RunFolderDialog(request); }
void RealProvider::ChooseColor(ChooseColorRequest& request) { RunColorDialog(request); }
void RealProvider::ChooseFont(ChooseFontRequest& request) { RunFontDialog(request); }
void RealProvider::PrintDialog(PrintDialogRequest& request) { RunPrintDialog(request); }
void RealProvider::Help(HelpRequest& request) {
  // Without a help viewer the request stays unanswered; AskHelp has already cleared its answer to
  // false.
  if (HelpViewer viewer = CurrentHelpViewer()) viewer(request);
}
std::unique_ptr<FindReplaceSession> RealProvider::FindReplace(const FindReplaceRequest& request) {
  return OpenFindReplace(request);
}

}  // namespace dialogs
