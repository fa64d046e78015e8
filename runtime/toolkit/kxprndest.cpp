// The print destination record's rules and its dialog (see kxprndest.h).
#include "runtime/toolkit/kxprndest.h"

#include <algorithm>
#include <cstring>

#include "platform/dialogs/provider.h"
#include "platform/files.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxbrowse.h"
#include "runtime/toolkit/kxstring.h"

namespace kxprndest {

namespace {

// Control ids in the dialog resource; the three destination radios count up from kFirstDestination
// and the format radios from kFirstFormat.
constexpr int kDocName = 100, kDevice = 201, kPort = 202, kFileName = 203;
constexpr int kFirstDestination = 220, kFirstFormat = 210;
constexpr int kSetup = 230, kBrowse = 200;
constexpr int kFormatRadios = 4;
constexpr uint32_t kNoFileText = 51303, kFileCaption = 51304;  // "Drucken in Datei"

using kxstring::CopyToField;

}  // namespace

int16_t ShownDestination(int16_t destination) {
  // Values outside kToPrinter..kToFile are shown as preview, so one destination radio is always
  // checked.
  return destination >= kToPrinter && destination <= kToFile ? destination : int16_t(kToPreview);
}

int16_t ShownFormat(int16_t format) {
  // Unknown formats are shown as kWindowsText.
  return format >= kPrinterData && format <= kWebFormat ? format : int16_t(kWindowsText);
}

std::string CompleteFileName(const std::string& name, int16_t format) {
  if (name.empty()) return name;
  // The dot is looked for only after the last separator, so a dot in a folder does not count:
  // "C:\a.b\list" with kWebFormat becomes "C:\a.b\list.HTM", while "list.txt" and an empty name
  // stay as they are.
  const size_t start = name.find_last_of("\\/:");
  if (name.find('.', start == std::string::npos ? 0 : start + 1) != std::string::npos) return name;
  return name + (format == kPrinterData ? ".PRD" : format == kWebFormat ? ".HTM" : ".TXT");
}

TPrintPreviewDlg::TPrintPreviewDlg(fw::TWindow* parent, kxobject::TKxPrinter* printer, const char* docName,
                                   const char* caption, TPrintDestination* destination)
    : TCenteredDlg(parent, kResource, caption, kResource),
      Printer(printer),
      DocName(docName ? docName : ""),
      Destination(destination) {
  // These statics take part in the transfer, so the document name, device and port in buffer_
  // reach them.
  for (auto [id, width] : {std::pair{kDocName, sizeof buffer_.docName}, std::pair{kDevice, sizeof buffer_.device},
                           std::pair{kPort, sizeof buffer_.port}})
    (new fw::TStatic(this, id, int(width)))->EnableTransfer();
  new fw::TEdit(this, kFileName, int(sizeof buffer_.fileName));
  for (int i = 0; i < 3; ++i) new fw::TRadioButton(this, kFirstDestination + i);
  for (int i = 0; i < kFormatRadios; ++i) new fw::TRadioButton(this, kFirstFormat + i);
  SetTransferBuffer(&buffer_, sizeof buffer_);
}

bool TPrintPreviewDlg::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnCommand<kFirstDestination, &TPrintPreviewDlg::CmDestination>(),
      fw::OnCommand<kFirstDestination + 1, &TPrintPreviewDlg::CmDestination>(),
      fw::OnCommand<kFirstDestination + 2, &TPrintPreviewDlg::CmDestination>(),
      fw::OnCommand<kFirstFormat, &TPrintPreviewDlg::CmFormat>(),
      fw::OnCommand<kFirstFormat + 1, &TPrintPreviewDlg::CmFormat>(),
      fw::OnCommand<kFirstFormat + 2, &TPrintPreviewDlg::CmFormat>(),
      fw::OnCommand<kFirstFormat + 3, &TPrintPreviewDlg::CmFormat>(),
      fw::OnCommand<kSetup, &TPrintPreviewDlg::CmSetup>(),
      fw::OnCommand<kBrowse, &TPrintPreviewDlg::CmBrowse>()};
  return table.Search(e) || TCenteredDlg::Find(e);
}

bool TPrintPreviewDlg::TransferData(fw::TTransferDirection direction) {
  // Before the controls are set, buffer_ is refilled from Destination and Printer, so each
  // transfer shows the record's current values.
  if (direction == fw::TTransferDirection::SetData && Destination) {
    buffer_ = Buffer{};
    CopyToField(buffer_.docName, DocName);
    if (Printer) CopyToField(buffer_.device, Printer->Device), CopyToField(buffer_.port, Printer->Output);
    // FileName is read up to 259 bytes even when it has no terminator.
    CopyToField(buffer_.fileName, std::string(Destination->FileName, strnlen(Destination->FileName, 259)));
    // proposed_ keeps the offered name for CanClose, and picked_ starts false on each showing.
    proposed_ = buffer_.fileName;
    picked_ = false;
    buffer_.destinations[ShownDestination(Destination->Destination) - 1] = 1;
    buffer_.formats[ShownFormat(Destination->Format) - 1] = 1;
  }
  if (!TCenteredDlg::TransferData(direction)) return false;
  // The buffer is read back only after the base transfer has succeeded; a radio group with none
  // checked leaves its field in the record as it was.
  if (direction == fw::TTransferDirection::GetData && Destination) {
    const auto chosen = [](const uint16_t* radios, int count) {
      // The index of the first checked radio, or count when none is checked.
      return int(std::find(radios, radios + count, 1) - radios);
    };
    if (const int d = chosen(buffer_.destinations, 3); d < 3) Destination->Destination = int16_t(d + 1);
    CopyToField(Destination->FileName, buffer_.fileName);
    if (const int f = chosen(buffer_.formats, kFormatRadios); f < kFormatRadios) Destination->Format = int16_t(f + 1);
  }
  return true;
}

void TPrintPreviewDlg::SetupWindow() {
  TCenteredDlg::SetupWindow();
  // Enables the file name field to match the destination the transfer has checked.
  CmDestination();
}

int TPrintPreviewDlg::Chosen(int firstId, int count) const {
  for (int i = 0; i < count; ++i)
    if (win::IsDlgButtonChecked(GetHandle(), firstId + i) == 1) return i;
  return -1;
}

void TPrintPreviewDlg::Choose(int firstId, int count, int index) {
  for (int i = 0; i < count; ++i) win::CheckDlgButton(GetHandle(), firstId + i, i == index ? 1 : 0);
}

int16_t TPrintPreviewDlg::ChosenFormat() const { return int16_t(Chosen(kFirstFormat, kFormatRadios) + 1); }

void TPrintPreviewDlg::CmDestination() {
  // The file name can be typed only while the file destination, radio kToFile - 1, is checked.
  win::EnableWindow(win::GetDlgItem(GetHandle(), kFileName), Chosen(kFirstDestination, 3) == kToFile - 1);
}

void TPrintPreviewDlg::CmFormat() {
  // Picking a format means printing to a file, so the file destination is checked along with it.
  Choose(kFirstDestination, 3, kToFile - 1);
  CmDestination();
}

void TPrintPreviewDlg::CmSetup() {
  if (!Printer) return;
  Printer->Setup(this);
  win::SetDlgItemText(GetHandle(), kDevice, Printer->Device.substr(0, sizeof buffer_.device - 1));
  win::SetDlgItemText(GetHandle(), kPort, Printer->Output.substr(0, sizeof buffer_.port - 1));
  // After a printer setup the first format radio is checked, while the destination stays as it
  // was.
  Choose(kFirstFormat, kFormatRadios, 0);
}

void TPrintPreviewDlg::CmBrowse() {
  fw::TOpenSaveData data;
  data.MaxPath = int(sizeof buffer_.fileName);
  data.FileName = std::make_unique<char[]>(size_t(data.MaxPath));
  // The chooser opens in the current name's folder with only the name typed.
  const std::string current = win::GetDlgItemText(GetHandle(), kFileName);
  const std::string folder = kxbrowse::DriveAndDirectory(current);
  const std::string name = current.substr(folder.size());
  // The name is copied with its terminator and cut to MaxPath bytes; the last byte is set to 0 for
  // a name that fills the buffer.
  std::memcpy(data.FileName.get(), name.c_str(), std::min(name.size() + 1, size_t(data.MaxPath)));
  data.FileName[data.MaxPath - 1] = 0;
  // InitialDir points into folder, which lives until ExecuteFileSave returns.
  data.InitialDir = folder.c_str();
  data.Filter = "Alle Dateien (*.*)|*.*";
  // The file is written: the chooser is the save question.
  if (fw::ExecuteFileSave(this, data, nullptr) == win::IDOK) {
    win::SetDlgItemText(GetHandle(), kFileName, data.FileName.get());
    // A name picked here has already passed the save chooser, so CanClose asks nothing more about
    // it.
    picked_ = true;
  }
  // Whether the chooser ended with OK or not, the file destination is checked and the field gets
  // the focus.
  Choose(kFirstDestination, 3, kToFile - 1);
  CmDestination();
  win::SetFocus(win::GetDlgItem(GetHandle(), kFileName));
}

bool TPrintPreviewDlg::CanClose() {
  if (!TCenteredDlg::CanClose()) return false;
  // Other destinations need no file name.
  if (Chosen(kFirstDestination, 3) != kToFile - 1) return true;
  const std::string name = win::GetDlgItemText(GetHandle(), kFileName);
  if (name.empty()) {
    kxapp::AppMessageBox(GetHandle(), kNoFileText, kFileCaption, win::MB_ICONEXCLAMATION, 0);
    return false;
  }
  const std::string completed = CompleteFileName(name, ChosenFormat());
  // The completed name goes back into the field: "list" in the text format becomes "list.TXT".
  win::SetDlgItemText(GetHandle(), kFileName, completed);
  // The overwrite question comes only when the typed name is the one offered at transfer and the
  // chooser did not pick it; any other name closes at once.
  return picked_ || name != proposed_ || MayReplace(completed);
}

bool TPrintPreviewDlg::MayReplace(const std::string& name) {
  // A file that does not exist yet needs no question.
  if (!platform::FileExists(name)) return true;
  const std::string question = "Die Datei " + name + " existiert bereits. \xDC" "berschreiben?";
  if (kxapp::AppMessageBox(GetHandle(), question.c_str(), kFileCaption, win::MB_YESNO | win::MB_ICONQUESTION, 0) ==
      win::IDYES)
    return true;
  // On No the focus goes back to the name so that it can be changed.
  win::SetFocus(win::GetDlgItem(GetHandle(), kFileName));
  return false;
}

}  // namespace kxprndest
