// The picture viewer of picture fields (see picviewer.h).
#include "runtime/forms/picviewer.h"

#include <utility>

#include "platform/dialogs/provider.h"
#include "platform/framework/dialog.h"
#include "platform/framework/frame.h"
#include "platform/gdi/objects.h"
#include "platform/win/cursor.h"
#include "runtime/forms/maskmemo.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxdialogs.h"
#include "runtime/toolkit/kxdibctl.h"
#include "runtime/toolkit/kxfont.h"
#include "runtime/toolkit/kxstring.h"

namespace forms {

namespace {

using dataviews::TBlob;
using kxobject::TKxGraphic;

// Resource string numbers for kxapp::LoadText and the message boxes. Each failure message is shown
// under the caption of its own action: load under the load caption, play under the play caption,
// export under the export caption.
constexpr uint32_t kInfoCaption = 52410, kEmbeddedText = 52411, kExportCaption = 52412, kExportFailed = 52413;
constexpr uint32_t kLoadCaption = 52415, kCannotShow = 52416, kCannotPlay = 52421, kPlayCaption = 52422;
// kInfoDialog is passed twice to TCenteredDlg. kTypeStatic and kSourceControl are the ids of the
// two controls that receive buffer_'s Type and Source strings.
constexpr int kInfoDialog = 11100, kTypeStatic = 200, kSourceControl = 201;
// Character limits of the two transfer strings. Each array and each control gets one more
// character for the terminating zero.
constexpr int kTypeNameLength = 20, kSourceLength = 260;
// Chosen file names are cut to this many characters with substr before they reach the import or
// the export.
constexpr size_t kPathLength = 259;
constexpr int kFilterLength = 511;

// "Information zum Bild/Klang": the type's name and where the data come from.
class TPictureInfoDlg : public kxdlg::TCenteredDlg {
 public:
  // Creates the two controls first, then fills buffer_ from the value, and only then registers it.
  // This order means the dialog has both strings ready to copy into its controls when it runs.
  TPictureInfoDlg(fw::TWindow* parent, const TBlob& value)
      : TCenteredDlg(parent, kInfoDialog, kxapp::LoadText(kInfoCaption).c_str(), kInfoDialog) {
    (new fw::TStatic(this, kTypeStatic, kTypeNameLength + 1))->EnableTransfer();
    new fw::TEdit(this, kSourceControl, kSourceLength + 1);
    // StrLCopy stops at kTypeNameLength, so a long type name is cut and Type still keeps its
    // terminator.
    kxstring::StrLCopy(buffer_.Type, kxobject::GetPictureTypeName(value.Format), kTypeNameLength);
    // An embedded value shows the loaded "embedded" text instead of a file name. A linked value
    // shows the file name it names.
    const std::string source = value.Embedded ? kxapp::LoadText(kEmbeddedText) : value.FileName;
    kxstring::StrLCopy(buffer_.Source, source.c_str(), kSourceLength);
    // buffer_ is packed, so sizeof buffer_ is exactly the two arrays with no padding: 21 + 261 =
    // 282 bytes.
    SetTransferBuffer(&buffer_, sizeof buffer_);
  }

 private:
#pragma pack(push, 1)
  struct {
    char Type[kTypeNameLength + 1] = {};
    char Source[kSourceLength + 1] = {};
  } buffer_;
#pragma pack(pop)
};

// The file question of load and export: owner, caption, filter of the types.
dialogs::OpenFileRequest PictureFileRequest(win::HWND owner, uint32_t caption, uint32_t typeMask) {
  dialogs::OpenFileRequest request;
  request.owner = owner;
  request.title = kxapp::LoadText(caption);
  char filter[kFilterLength + 1];
  // typeMask picks the picture types listed in the filter. Load passes every bit; export passes
  // only the bit of the value's type. BuildPictureFilter is limited to kFilterLength characters,
  // leaving room in the array for the terminator.
  kxobject::BuildPictureFilter(filter, kFilterLength, typeMask);
  request.filter = filter;
  // Load adds OFN_FILEMUSTEXIST on top of these flags; export keeps them as they are.
  request.flags = fw::OFN_HIDEREADONLY;
  return request;
}

// Holds the mouse and shows the wait cursor for its lifetime.
class WaitingCapture {
 public:
  // SetCursor returns the cursor it replaces, so cursor_ holds what the destructor must put back.
  // Capture keeps mouse input on hwnd while the wait lasts.
  explicit WaitingCapture(win::HWND hwnd) : cursor_(win::SetCursor(win::LoadCursor(nullptr, win::IDC_WAIT))) {
    win::SetCapture(hwnd);
  }
  // Restores the earlier cursor and releases the capture when the scope ends, including on an
  // early exit from the guarded block.
  ~WaitingCapture() {
    win::SetCursor(cursor_);
    win::ReleaseCapture();
  }
  // Not copyable: a copy would restore the cursor and release the capture a second time.
  WaitingCapture(const WaitingCapture&) = delete;
  WaitingCapture& operator=(const WaitingCapture&) = delete;

 private:
  win::HCURSOR cursor_;
};

}  // namespace

// Opens the stored data before creating the target. A missing source, or a stream in error,
// returns kExportSourceFailed without touching the chosen path.
int32_t ExportStoredPicture(dataviews::TDataSource* source, const char* field, const char* path) {
  int32_t format = dataviews::kPictNone;
  const std::unique_ptr<kxobject::TKxStream> stored(source ? source->GetBlobStream(field, format) : nullptr);
  if (!stored || stored->Status != 0) return kExportSourceFailed;
  kxobject::TKxFileStream target(path, kxobject::kFileCreate);
  if (target.Status != 0) return kExportTargetFailed;
  // Copies only from the stream's current position to its end. The difference is taken as signed:
  // for a size of 1000 at position 0, 1000 bytes are copied, while a position at or past the end
  // copies nothing.
  const int64_t rest = int64_t(stored->GetSize()) - stored->GetPos();
  if (rest > 0) target.CopyFrom(*stored, uint32_t(rest));
  // A target error wins over a source error. With neither stream in error this returns 0.
  return target.Status != 0 ? target.Status : stored->Status;
}

// ExportAllowed is copied from the element's display flag once, here; a null element gives 0, so
// export stays disabled. A transparent Background makes Paint fill nothing. value_ starts as an
// empty blob, so it is never null.
TZetPictureViewer::TZetPictureViewer(fw::TWindow* parent, TPictureField* element, const char* title)
    : TPictureViewer(parent, title),
      Element(element),
      ExportAllowed(element ? element->GetDisplayFlag() : 0),
      Background(kxfont::kTransparentColor),
      value_(std::make_unique<TBlob>()) {
  if (element) SetDisplayMode(element->GetPictureMode());
}

// One static table serves every viewer. Both focus messages share one handler, and anything this
// table does not match falls through to the base viewer's Find.
bool TZetPictureViewer::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnWm<win::WM_RBUTTONDOWN, &TZetPictureViewer::EvRButtonDown>(),
      fw::OnWm<win::WM_LBUTTONDBLCLK, &TZetPictureViewer::EvLButtonDblClk>(),
      fw::OnWm<win::WM_SETFOCUS, &TZetPictureViewer::EvFocusChanged>(),
      fw::OnWm<win::WM_KILLFOCUS, &TZetPictureViewer::EvFocusChanged>(),
      fw::OnCommand<kCmLoadPicture, &TZetPictureViewer::CmLoad>(),
      fw::OnCommandEnable<kCmLoadPicture, &TZetPictureViewer::CeLoad>(),
      fw::OnCommand<kCmExportPicture, &TZetPictureViewer::CmExport>(),
      fw::OnCommandEnable<kCmExportPicture, &TZetPictureViewer::CeExport>(),
      fw::OnCommand<kCmPictureInfo, &TZetPictureViewer::CmInformation>(),
      fw::OnCommand<kCmShowOrPlay, &TZetPictureViewer::CmShowOrPlay>(),
      fw::OnCommandEnable<kCmShowOrPlay, &TZetPictureViewer::CeShown>()};
  return table.Search(e) || TPictureViewer::Find(e);
}

// Draws in layers: the background fill, then the base viewer's picture, then the placeholder, then
// the focus rectangle, so the focus rectangle lies on top of everything.
void TZetPictureViewer::Paint(win::Dc& dc, bool erase, win::RECT& rect) {
  win::RECT client;
  win::GetClientRect(GetHandle(), &client);
  if (Background != kxfont::kTransparentColor) dc.FillRect(client, win::SolidBrush(Background));
  TPictureViewer::Paint(dc, erase, rect);
  // The placeholder appears only while no picture is shown and its text is not empty.
  if (!Graphic && !placeholder_.empty()) {
    // With no stored font, no font is selected, and the text uses whatever font the dc already
    // has.
    if (placeholderFont_) dc.SelectFont(*placeholderFont_);
    dc.SetTextColor(placeholderColor_);
    dc.SetBkMode(win::TRANSPARENT);
    dc.TextOut(0, 0, placeholder_);
  }
  // Drawn only when focus display is switched on and this window actually holds the keyboard
  // focus.
  if (showsFocus_ && win::GetFocus() == GetHandle()) dc.DrawFocusRect(client);
}

void TZetPictureViewer::EvFocusChanged(win::HWND) {
  // Lets the default handling finish the focus change before asking for a repaint, so the next
  // Paint sees the new focus owner.
  DefaultProcessing();
  if (showsFocus_) Invalidate();
}

void TZetPictureViewer::SetPlaceholder(std::string text, const win::LOGFONT* font, win::COLORREF color) {
  placeholder_ = std::move(text);
  // Keeps its own copy of the LOGFONT, so the caller's struct need not outlive this call.
  placeholderFont_ = font ? std::optional<win::LOGFONT>(*font) : std::nullopt;
  placeholderColor_ = color;
  // Before the window exists there is no handle to invalidate; the new values then take effect at
  // the first paint.
  if (GetHandle()) Invalidate();
}

void TZetPictureViewer::SetValue(std::unique_ptr<TBlob> value) {
  // A null argument is replaced by an empty blob, so value_ never becomes null.
  value_ = value ? std::move(value) : std::make_unique<TBlob>();
  // Calls the base SetPicture directly. The override would rewrite the value's format, bitmap,
  // embedding and file name, which must instead come from the value itself.
  TPictureViewer::SetPicture(GraphicOfValue());
}

std::unique_ptr<TBlob> TZetPictureViewer::ClearValue() {
  // Stops showing the picture first, then swaps in an empty blob and hands the old one to the
  // caller.
  TPictureViewer::SetPicture(nullptr);
  return std::exchange(value_, std::make_unique<TBlob>());
}

void TZetPictureViewer::SetPicture(std::unique_ptr<TKxGraphic> graphic) {
  // Only a raster graphic leaves a bitmap copy in the value. For a sound or metafile the bitmap is
  // null, and GraphicOfValue rebuilds the picture from the field's stored data.
  const auto* raster = dynamic_cast<const kxobject::TKxDibGraphic*>(graphic.get());
  value_->Format = graphic ? graphic->type : dataviews::kPictNone;
  value_->Picture = raster ? std::make_unique<kxobject::TKxDib>(*raster->Dib) : nullptr;
  value_->Embedded = true;
  value_->FileName.clear();
  TPictureViewer::SetPicture(std::move(graphic));
}

// Tries three sources in order: a copy of the value's bitmap, so the viewer never shares it with
// the value; the file the value names; or the field's stored data. Stored data are used only while
// the value is embedded with a type and the stored format matches the value's.
std::unique_ptr<TKxGraphic> TZetPictureViewer::GraphicOfValue() const {
  std::unique_ptr<TKxGraphic> graphic;
  if (value_->Picture) {
    graphic = std::make_unique<kxobject::TKxDibGraphic>(std::make_unique<kxobject::TKxDib>(*value_->Picture),
                                                        uint16_t(value_->Format));
  } else if (value_->HasFileName()) {
    graphic = kxobject::LoadGraphicFile(value_->FileName.c_str());
  } else if (Element && value_->Embedded && value_->Format != dataviews::kPictNone) {
    int32_t format = dataviews::kPictNone;
    const std::unique_ptr<kxobject::TKxStream> stored(
        Element->GetDataSource() ? Element->GetDataSource()->GetBlobStream(Element->FieldNameText().c_str(), format)
                                 : nullptr);
    if (stored && stored->Status == 0 && format == value_->Format) graphic = kxobject::CreateGraphic(*stored, format);
  }
  // A graphic reporting a negative status is thrown away, so a broken source shows nothing rather
  // than a damaged picture.
  if (graphic && graphic->GetStatus() < 0) graphic.reset();
  return graphic;
}

void TZetPictureViewer::CmLoad() {
  // The handler checks ReadOnly itself, not only through CeLoad's menu state.
  if (ReadOnly) return;
  dialogs::OpenFileRequest request = PictureFileRequest(GetHandle(), kLoadCaption, 0xFFFFFFFF);
  request.flags |= dialogs::OFN_FILEMUSTEXIST;
  request.defaultExt = "BMP";
  if (!dialogs::AskOpenFile(request)) return;
  kxobject::TImportOptions options;
  // A null picture base directory is passed as an empty string.
  options.PictureDir = kxobject::GetPictureBaseDir() ? kxobject::GetPictureBaseDir() : "";
  // PrepareImport asks, through the first callback, how to import the offered file and reports
  // problems through the second. A null result means nothing is loaded and the value stays
  // unchanged.
  const auto target = kxobject::PrepareImport(
      request.chosen.substr(0, kPathLength).c_str(), options,
      [this](const kxobject::TImportOffer& offer) { return kxobject::TDibImportOptionsDlg(this, offer).Ask(); },
      [this](const char* text, const char* caption) {
        kxapp::AppMessageBox(GetHandle(), text, caption, win::MB_ICONEXCLAMATION, 0);
      });
  if (!target) return;
  std::unique_ptr<TKxGraphic> graphic = kxobject::LoadGraphicFile(target->Path.c_str());
  if (graphic && graphic->GetStatus() < 0) graphic.reset();
  // A file that cannot be shown still goes through: the viewer shows nothing, but the value keeps
  // the chosen file's name.
  if (!graphic) kxapp::AppMessageBox(GetHandle(), kCannotShow, kLoadCaption, win::MB_ICONEXCLAMATION, 0);
  SetPicture(std::move(graphic));
  // Must come after SetPicture, because SetPicture empties FileName and sets Embedded to true.
  value_->FileName = target->Path;
  value_->Embedded = target->Choice == kxobject::TImportChoice::Embed;
  // Marks the viewer modified; only the owner clears the mark.
  Modified = 1;
}

void TZetPictureViewer::CmExport() {
  // The same three conditions that CeExport uses to enable the command.
  if (!Graphic || !ExportAllowed || !Element) return;
  const int type = value_->Format;
  dialogs::OpenFileRequest request =
      PictureFileRequest(GetHandle(), kExportCaption, type > 0 && type < 32 ? 1u << type : 0);
  // Skips the first character of the type's extension string.
  request.defaultExt = kxobject::GetPictureTypeExtension(type) + 1;
  if (!dialogs::AskSaveFile(request)) return;
  int32_t error;
  {
    // The inner block ends the wait cursor and the capture before any error message box appears.
    const WaitingCapture waiting(GetHandle());
    error = ExportStoredPicture(Element->GetDataSource(), Element->FieldNameText().c_str(),
                                request.chosen.substr(0, kPathLength).c_str());
  }
  if (error != 0)
    kxapp::AppMessageBoxFmt(GetHandle(), kExportFailed, kExportCaption, error, win::MB_ICONEXCLAMATION, 0);
}

void TZetPictureViewer::CmInformation() {
  // The dialog copies its strings from the value when it is constructed and runs modally on the
  // stack.
  TPictureInfoDlg dialog(this, *value_);
  kxapp::ExecuteDialog(&dialog, 0);
}

bool TZetPictureViewer::PlaySound() const {
  // A sound that is already shown plays itself. Otherwise the sound is read again from the value's
  // file, and false is returned when there is no file name or the file cannot be opened.
  if (const auto* sound = dynamic_cast<const kxobject::TKxSoundGraphic*>(Graphic.get())) return sound->Play();
  if (!value_->HasFileName()) return false;
  kxobject::TKxFileStream file(value_->FileName.c_str(), kxobject::kFileRead);
  return file.Status == 0 && kxobject::TSound(file).Play();
}

void TZetPictureViewer::CmShowOrPlay() {
  if (!Graphic) return;
  // Every format except sound is shown on the whole screen.
  if (value_->Format != dataviews::kPictSound) {
    ShowFullScreen();
    return;
  }
  if (!PlaySound()) kxapp::AppMessageBox(GetHandle(), kCannotPlay, kPlayCaption, win::MB_ICONEXCLAMATION, 0);
}

void TZetPictureViewer::EvRButtonDown(win::UINT, win::POINT point) {
  fw::TObjectMenu menu(this, kPictureObjectMenu);
  // The click point is passed to Track cut to 16-bit coordinates.
  menu.Track(int16_t(point.x), int16_t(point.y));
}

void TZetPictureViewer::EvLButtonDblClk(win::UINT, win::POINT) { CmShowOrPlay(); }

// These enablers mirror the guards in CmLoad, CmExport and CmShowOrPlay. CeShown also governs
// double-click, which calls CmShowOrPlay.
void TZetPictureViewer::CeLoad(fw::TCommandEnabler& ce) { ce.Enable(!ReadOnly); }
void TZetPictureViewer::CeExport(fw::TCommandEnabler& ce) { ce.Enable(Graphic && ExportAllowed && Element); }
void TZetPictureViewer::CeShown(fw::TCommandEnabler& ce) { ce.Enable(Graphic != nullptr); }

}  // namespace forms
