// The open and save dialogs: a name field over the matching files, the
// folder with its sub-folders, and the file types of the caller's filter.
//
// What always holds:
//   1. The dialog starts in the request's folder (else the working folder),
//      with the request's name typed and the filter's first type.
//   2. OK with a typed name: a pattern ("*" or "?") becomes the listing's
//      pattern; a folder is entered; otherwise the name, made absolute
//      against the folder shown, is the answer: the stored entry it stands
//      for when there is one (filelist.h rule 1), else (saving, or opening
//      without OFN_FILEMUSTEXIST) the name itself. The default extension
//      is added to a name that has none: when saving always, when opening
//      only where the name alone finds nothing.
//   3. Saving over an existing file with OFN_OVERWRITEPROMPT asks first;
//      "&Nein" keeps the dialog open. Opening a missing file with
//      OFN_FILEMUSTEXIST says so and keeps the dialog open.
//   4. A click on a file types its name; a double click answers it. A double
//      click on a folder ("..": the parent) enters it.
#include <filesystem>

#include "platform/dialogs/dialogkit.h"
#include "platform/dialogs/filelist.h"
#include "platform/dialogs/realprovider.h"
#include "platform/win/window.h"

namespace dialogs {

namespace {

constexpr int kNameId = 1152, kFilesId = 1120, kFolderId = 1088, kFoldersId = 1121, kTypesId = 1136;

class FileDialog final : public kit::Dialog {
 public:
  FileDialog(OpenFileRequest& request, bool save)
      : request_(request), save_(save), filters_(ParseFilter(request.filter)) {
    std::error_code ignored;
    dir_ = request.initialDir.empty() ? std::filesystem::current_path(ignored).string()
                                      : Resolve("/", request.initialDir);
    if (filters_.empty()) filters_.push_back({"Alle Dateien (*.*)", {"*"}});
    patterns_ = filters_.front().patterns;
  }

  platform::DialogTemplate Make() const {
    const std::string caption = !request_.title.empty() ? request_.title
                                : save_                 ? "Speichern unter"
                                                        : "\xD6""ffnen";
    platform::DialogTemplate t = kit::Template(caption, 318, 146);
    kit::Label(t, 100, "Datei&name:", 6, 6, 120, 9);
    kit::Edit(t, kNameId, 6, 16, 120, 12);
    kit::List(t, kFilesId, 6, 32, 120, 80);
    kit::Label(t, 101, "&Ordner:", 134, 6, 120, 9);
    kit::Label(t, kFolderId, "", 134, 16, 120, 12);
    t.items.back().style |= win::SS_NOPREFIX;
    kit::List(t, kFoldersId, 134, 32, 120, 80);
    kit::Label(t, 102, "Datei&typ:", 6, 116, 120, 9);
    kit::DropList(t, kTypesId, 6, 126, 120, 60);
    kit::Button(t, win::IDOK, "OK", 262, 16, 50, 14, true);
    kit::Button(t, win::IDCANCEL, "Abbrechen", 262, 34, 50, 14);
    return t;
  }

 private:
  void Init() override {
    std::vector<std::string> names;
    for (const FileFilter& f : filters_) names.push_back(f.name);
    Fill(kTypesId, names, true);
    Send(kTypesId, win::CB_SETCURSEL, 0);
    SetText(kNameId, request_.fileName);
    Refresh();
  }

  void Refresh() {
    const FolderListing listing = ListFolder(dir_, patterns_);
    Fill(kFilesId, listing.files);
    std::vector<std::string> folders;
    if (dir_ != "/") folders.push_back("..");
    folders.insert(folders.end(), listing.folders.begin(), listing.folders.end());
    Fill(kFoldersId, folders);
    SetText(kFolderId, dir_);
  }

  bool Command(int id, int code) override {
    if (id == kFilesId && code == win::LBN_SELCHANGE) SetText(kNameId, Selected(kFilesId));
    else if (id == kFilesId && code == win::LBN_DBLCLK) Accept(Selected(kFilesId));
    else if (id == kFoldersId && code == win::LBN_DBLCLK) Enter(Resolve(dir_, Selected(kFoldersId)));
    else if (id == kTypesId && code == win::CBN_SELCHANGE) Retype();
    else if (id == win::IDOK) Accept(Text(kNameId));
    else return false;
    return true;
  }

  void Retype() {
    const win::LRESULT at = Send(kTypesId, win::CB_GETCURSEL);
    if (at >= 0 && size_t(at) < filters_.size()) patterns_ = filters_[size_t(at)].patterns;
    Refresh();
  }

  void Enter(const std::string& dir) {
    dir_ = dir;
    Refresh();
  }

  void Accept(const std::string& typed) {
    if (typed.empty()) return;
    if (typed.find_first_of("*?") != std::string::npos) {
      patterns_ = {typed};
      Refresh();
      return;
    }
    const std::string path = Resolve(dir_, typed);
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
      SetText(kNameId, "");
      Enter(path);
      return;
    }
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const std::string leaf = std::filesystem::path(path).filename().string();
    const std::string extended = WithDefaultExt(leaf, request_.defaultExt);
    std::string stored = FindStored(folder, save_ ? extended : leaf);
    if (stored.empty() && !save_) stored = FindStored(folder, extended);
    const std::string chosen = (folder == "/" ? "" : folder) + "/" + (stored.empty() ? extended : stored);
    if (save_ && !stored.empty() && (request_.flags & OFN_OVERWRITEPROMPT) &&
        !Confirm(chosen + " existiert bereits.\nWollen Sie sie ersetzen?", win::MB_YESNO))
      return;
    if (!save_ && stored.empty() && (request_.flags & OFN_FILEMUSTEXIST)) {
      Confirm(chosen + "\nDatei nicht gefunden.\n\xDC""berpr\xFC""fen Sie den Dateinamen.", win::MB_OK);
      return;
    }
    request_.chosen = chosen;
    End(win::IDOK);
  }

  // A message box over the dialog; true for "&Ja" (or OK).
  bool Confirm(const std::string& text, win::UINT type) const {
    const int answer = AskBox(Window(), text, win::GetWindowText(Window()), type | win::MB_ICONEXCLAMATION);
    return answer == win::IDYES || answer == win::IDOK;
  }

  OpenFileRequest& request_;
  bool save_;
  std::vector<FileFilter> filters_;
  std::vector<std::string> patterns_;
  std::string dir_;
};

}  // namespace

void RunFileDialog(OpenFileRequest& request, bool save) {
  kit::Ask<FileDialog>(request, save);
}

}  // namespace dialogs
