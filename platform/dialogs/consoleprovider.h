// The interaction provider of a run where nobody can answer: the program
// started without a screen to ask on.
//
// What always holds:
//   1. A message box is written to standard error as "caption: text" (UTF-8)
//      and takes its first button: Yes of the yes/no boxes, else OK.
//   2. A save question that proposes both a folder and a name takes that
//      file, as Enter in the save dialog would, and names it on standard
//      error as "title: path"; so a print to the PDF printer still leaves
//      its file where the user finds it. A save question without such a
//      proposal, and every other question, is cancelled.
//   3. Texts and paths are cp1252, as every request carries them.
#pragma once

#include "platform/dialogs/provider.h"

namespace dialogs {

class ConsoleProvider final : public InteractionProvider {
 public:
  void MessageBox(MessageBoxRequest& request) override;
  void SaveFile(OpenFileRequest& request) override;
};

}  // namespace dialogs
