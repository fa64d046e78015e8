// The import/export dialog (see impexpdlg.h).
#include "runtime/dataviews/impexpdlg.h"

#include <cstdio>

#include "platform/controls/controls.h"
#include "platform/dialogs/provider.h"
#include "platform/files.h"
#include "runtime/dataviews/dlgparts.h"
#include "runtime/services/exprdlg.h"
#include "runtime/toolkit/kxapp.h"

namespace dataviews {

namespace {

// Control ids of the dialog resource. The four separator buttons are kFirstSeparator to
// kFirstSeparator + 3, and a button's offset from kFirstSeparator is the TSeparator value that
// ShowPreview passes to ExportPreview.
constexpr int kTableFile = 240, kTextFile = 241, kDos = 210, kWindows = 211, kSeparatorLabel = 200,
              kFirstSeparator = 201, kHeader = 250, kFileName = 230, kBrowse = 231, kPreview = 260,
              kCondition = 220, kAssistant = 221, kTransaction = 222;
// Text ids passed to RunAssistant and ShowRefusal: the assistant's caption, and the message and
// caption of each of CanClose's two refusals.
constexpr uint32_t kAssistantCaption = 53904, kNoFileName = 53900, kNoFileNameCaption = 53901,
                   kNoFile = 53902, kNoFileCaption = 53903;
// kPreviewMax bounds both previews. The two edit limits match the fileName[260] and condition[256]
// buffers of TImportExportRecord.
constexpr size_t kPreviewMax = 255, kFileNameSize = 260, kConditionSize = 256;
constexpr const char* kSample[] = {"Tremmler", "Annelis", "23.4.1946", "Wien", "23.78"};
constexpr const char* kLineEnd = "\r\n";

}  // namespace

// Joins the five sample entries with the chosen separator. Line-feed mode puts each entry on its
// own line and adds one more line end, so each record is followed by an empty line. Quote mode
// wraps every entry in double quotes.
std::string ExportPreview(TSeparator separator) {
  std::string record;
  for (size_t i = 0; i < std::size(kSample); ++i) {
    if (i > 0) {
      switch (separator) {
        case TSeparator::kSemicolon: record += ";"; break;
        case TSeparator::kComma: record += ","; break;
        case TSeparator::kLineFeed: record += kLineEnd; break;
        case TSeparator::kQuotes: record += "\",\""; break;
      }
    }
    record += kSample[i];
  }
  if (separator == TSeparator::kLineFeed) record += kLineEnd;
  if (separator == TSeparator::kQuotes) record = "\"" + record + "\"";
  record += kLineEnd;
  // Three copies of the record, cut to 255 characters. With this sample the semicolon record is 33
  // characters of entries, 4 separators and CR LF, 39 in all, so 117 are returned; the quote form
  // is 49 per record, 147 in all. The cut is only a bound.
  return (record + record + record).substr(0, kPreviewMax);
}

// Gives the raw bytes, unconverted. A file that cannot be opened gives an empty string, and a file
// shorter than 255 bytes gives all of its bytes.
std::string ImportPreview(const std::string& path) {
  std::FILE* file = platform::OpenStream(path, "rb");
  if (!file) return {};
  std::string bytes(kPreviewMax, '\0');
  // Shrinks to the count actually read, so a short file leaves no trailing zero bytes in the
  // preview.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  return bytes;
}

// The separator and character-set controls follow the file type alone. The header box needs a text
// file and an export, so an import never enables it.
TImportExportEnables ImportExportEnables(bool textFile, bool exporting) { return {textFile, textFile && exporting}; }

// Creates the transfer controls in the order of TImportExportRecord's fields, with the edit limits
// matching its buffers. The browse and assistant buttons and the preview take no part in the
// transfer.
TImportExportDlg::TImportExportDlg(fw::TWindow* parent, const char* caption, bool exporting)
    : kxdlg::TCenteredDlg(parent, kResource, caption, kResource), Exporting(exporting) {
  for (const int id : {kTableFile, kTextFile, kDos, kWindows, kFirstSeparator, kFirstSeparator + 1,
                       kFirstSeparator + 2, kFirstSeparator + 3})
    (new fw::TRadioButton(this, id))->EnableTransfer();
  (new fw::TCheckBox(this, kHeader))->EnableTransfer();
  (new fw::TEdit(this, kFileName, int(kFileNameSize)))->EnableTransfer();
  (new fw::TEdit(this, kCondition, int(kConditionSize)))->EnableTransfer();
  (new fw::TCheckBox(this, kTransaction))->EnableTransfer();
}

// After the base setup, clears the preview and then sets the enables and preview from the state
// the controls have at that point.
void TImportExportDlg::SetupWindow() {
  kxdlg::TCenteredDlg::SetupWindow();
  win::SetDlgItemText(GetHandle(), kPreview, "");
  ApplyEnables();
  ShowPreview();
}

bool TImportExportDlg::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnNotify<kTableFile, win::BN_CLICKED, &TImportExportDlg::EvFileTypeChanged>(),
      fw::OnNotify<kTextFile, win::BN_CLICKED, &TImportExportDlg::EvFileTypeChanged>(),
      fw::OnNotify<kFirstSeparator, win::BN_CLICKED, &TImportExportDlg::EvSeparatorChanged>(),
      fw::OnNotify<kFirstSeparator + 1, win::BN_CLICKED, &TImportExportDlg::EvSeparatorChanged>(),
      fw::OnNotify<kFirstSeparator + 2, win::BN_CLICKED, &TImportExportDlg::EvSeparatorChanged>(),
      fw::OnNotify<kFirstSeparator + 3, win::BN_CLICKED, &TImportExportDlg::EvSeparatorChanged>(),
      fw::OnCommand<kBrowse, &TImportExportDlg::CmBrowse>(),
      fw::OnCommand<kAssistant, &TImportExportDlg::CmAssistant>()};
  // Anything the table does not handle goes to the base dialog.
  return table.Search(e) || kxdlg::TCenteredDlg::Find(e);
}

bool TImportExportDlg::TextFile() const {
  return win::IsDlgButtonChecked(GetHandle(), kTextFile) == win::BST_CHECKED;
}

void TImportExportDlg::ApplyEnables() {
  const win::HWND dialog = GetHandle();
  const TImportExportEnables enables = ImportExportEnables(TextFile(), Exporting);
  for (const int id : {kDos, kWindows, kSeparatorLabel, kFirstSeparator, kFirstSeparator + 1, kFirstSeparator + 2,
                       kFirstSeparator + 3})
    win::EnableWindow(win::GetDlgItem(dialog, id), enables.textFormat);
  win::EnableWindow(win::GetDlgItem(dialog, kHeader), enables.header);
}

// Importing a text file, reads the file named in the edit. Exporting one, formats the first
// checked separator, and gives nothing if no separator is checked. A table file leaves the preview
// empty.
void TImportExportDlg::ShowPreview() {
  const win::HWND dialog = GetHandle();
  std::string preview;
  if (TextFile() && !Exporting) {
    preview = ImportPreview(ItemText(dialog, kFileName, kFileNameSize - 1));
  } else if (TextFile()) {
    for (int i = 0; i < 4; ++i)
      if (win::IsDlgButtonChecked(dialog, kFirstSeparator + i) == win::BST_CHECKED) {
        preview = ExportPreview(TSeparator(i));
        break;
      }
  }
  win::SetDlgItemText(dialog, kPreview, preview);
}

// An import's preview is reread only after Browse picks a file, so here only an export's preview
// is refreshed.
void TImportExportDlg::EvFileTypeChanged() {
  ApplyEnables();
  if (Exporting) ShowPreview();
}

// An import's preview shows the file's raw bytes, so the separator cannot change it.
void TImportExportDlg::EvSeparatorChanged() {
  if (Exporting) ShowPreview();
}

// The filter and default extension follow the file type. The chosen name is cut to 259 characters.
// Focus returns to the name edit whether or not a file was chosen.
void TImportExportDlg::CmBrowse() {
  const win::HWND dialog = GetHandle();
  const bool text = TextFile();
  dialogs::OpenFileRequest request;
  request.owner = dialog;
  request.filter = text ? "Text-Datei (*.TXT)|*.TXT|Alle Dateien (*.*)|*.*|"
                        : "Tabellendatei (*.DAT)|*.DAT|Alle Dateien (*.*)|*.*|";
  request.defaultExt = text ? "TXT" : "DAT";
  request.fileName = ItemText(dialog, kFileName, kFileNameSize - 1);
  // Only an import requires an existing file in the open dialog.
  request.flags = fw::OFN_HIDEREADONLY | (Exporting ? 0 : fw::OFN_FILEMUSTEXIST);
  // An export writes the file (it asks itself before it replaces one).
  if (Exporting ? dialogs::AskSaveFile(request) : dialogs::AskOpenFile(request)) {
    win::SetDlgItemText(dialog, kFileName, request.chosen.substr(0, kFileNameSize - 1));
    if (!Exporting) ShowPreview();
  }
  win::SetFocus(win::GetDlgItem(dialog, kFileName));
}

void TImportExportDlg::CmAssistant() {
  RunAssistant(*this, kCondition, kAssistantCaption, "", shell::kCheckSelection);
}

// Runs the base check first. Each refusal points at the name edit. The existence check applies to
// imports only, since an export creates the file.
bool TImportExportDlg::CanClose() {
  if (!kxdlg::TCenteredDlg::CanClose()) return false;
  const std::string name = ItemText(GetHandle(), kFileName, kFileNameSize);
  if (name.empty()) {
    ShowRefusal(*this, TRefusal{kNoFileName, kNoFileNameCaption, kFileName});
    return false;
  }
  if (!Exporting && !platform::FileExists(name)) {
    ShowRefusal(*this, TRefusal{kNoFile, kNoFileCaption, kFileName});
    return false;
  }
  return true;
}

}  // namespace dataviews
