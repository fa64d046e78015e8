// The provider of runs without a screen (see consoleprovider.h).
#include "platform/dialogs/consoleprovider.h"

#include <cstdio>

#include "platform/codepage.h"

namespace dialogs {

void ConsoleProvider::MessageBox(MessageBoxRequest& request) {
  std::fprintf(stderr, "%s: %s\n", platform::Cp1252ToUtf8(request.caption).c_str(),
               platform::Cp1252ToUtf8(request.text).c_str());
  // The low four bits hold the button set. For example, MB_YESNO and MB_YESNOCANCEL answer IDYES,
  // and any other set answers IDOK.
  const win::UINT buttons = request.type & 0x0F;
  request.answer = buttons == win::MB_YESNO || buttons == win::MB_YESNOCANCEL ? win::IDYES : win::IDOK;
}

void ConsoleProvider::SaveFile(OpenFileRequest& request) {
  // Without both a folder and a name, the request is returned with its answer untouched.
  if (request.initialDir.empty() || request.fileName.empty()) return;
  const std::string& dir = request.initialDir;
  // Exactly one slash joins the parts: "/tmp/" or "/tmp" with "a.pdf" both give "/tmp/a.pdf".
  request.chosen = dir + (dir.back() == '/' ? "" : "/") + request.fileName;
  request.answer = true;
  std::fprintf(stderr, "%s: %s\n", platform::Cp1252ToUtf8(request.title).c_str(),
               platform::Cp1252ToUtf8(request.chosen).c_str());
}

}  // namespace dialogs
