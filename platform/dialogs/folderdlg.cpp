// The folder browser: the folder's path over the list of its sub-folders.
//
// What always holds:
//   1. The browser starts in the home folder (the desktop of this system),
//      else at the root; the request's title stands above the path.
//   2. A double click on a sub-folder ("..": the parent) enters it; typing a
//      path and pressing OK enters it when it names a folder. OK answers
//      the folder entered, or the sub-folder selected in the list.
//   3. A path that names no folder says so and keeps the browser open.
//   4. The answer holds at most the request's maximum length of bytes (0: no
//      limit), so a caller's buffer of that size plus its terminator holds it.
#include <cstdlib>
#include <filesystem>

#include "platform/dialogs/dialogkit.h"
#include "platform/dialogs/filelist.h"
#include "platform/dialogs/realprovider.h"

namespace dialogs {

namespace {

constexpr int kPathId = 1152, kFoldersId = 1121;

class FolderDialog final : public kit::Dialog {
 public:
  explicit FolderDialog(BrowseFolderRequest& request) : request_(request) {
    const char* home = std::getenv("HOME");
    std::error_code ignored;
    dir_ = home && std::filesystem::is_directory(home, ignored) ? Resolve("/", home) : "/";
  }

  platform::DialogTemplate Make() const {
    platform::DialogTemplate t = kit::Template("Ordner suchen", 200, 150);
    kit::Label(t, 100, request_.title, 6, 6, 188, 18);
    t.items.back().style |= win::SS_NOPREFIX;
    kit::Label(t, 101, "&Ordner:", 6, 26, 188, 9);
    kit::Edit(t, kPathId, 6, 36, 188, 12);
    kit::List(t, kFoldersId, 6, 52, 188, 74);
    kit::Button(t, win::IDOK, "OK", 88, 130, 50, 14, true);
    kit::Button(t, win::IDCANCEL, "Abbrechen", 144, 130, 50, 14);
    return t;
  }

 private:
  void Init() override { Enter(dir_); }

  void Enter(const std::string& dir) {
    dir_ = dir;
    std::vector<std::string> folders = ListFolder(dir_, {}).folders;
    if (dir_ != "/") folders.insert(folders.begin(), "..");
    Fill(kFoldersId, folders);
    SetText(kPathId, dir_);
  }

  bool Command(int id, int code) override {
    if (id == kFoldersId && code == win::LBN_DBLCLK) {
      Enter(Resolve(dir_, Selected(kFoldersId)));
      return true;
    }
    if (id != win::IDOK) return false;
    const std::string typed = Resolve(dir_, Text(kPathId));
    const std::string selected = Selected(kFoldersId);
    const std::string chosen = typed != dir_ || selected.empty() ? typed : Resolve(dir_, selected);
    std::error_code ignored;
    if (!std::filesystem::is_directory(chosen, ignored)) {
      AskBox(Window(), chosen + "\nDer Ordner ist nicht vorhanden.", "Ordner suchen",
             win::MB_OK | win::MB_ICONEXCLAMATION);
      return true;
    }
    request_.chosen = request_.maxLength ? chosen.substr(0, request_.maxLength) : chosen;
    End(win::IDOK);
    return true;
  }

  BrowseFolderRequest& request_;
  std::string dir_;
};

}  // namespace

void RunFolderDialog(BrowseFolderRequest& request) {
  kit::Ask<FolderDialog>(request);
}

}  // namespace dialogs
