/*
 * Implements the picture control, its three buttons, the two dialogs and the file import that the
 * open button runs. OfferImport decides which ways of joining the document are open and which is
 * preset. PrepareImport asks through the ask callback when needed and, for copy and link, copies
 * the file into the picture folder, yielding the path to load. ImportPictureFile then loads that
 * path and builds the TKxPicture. Open and clear hand the control a picture through SetPicture and
 * paste a DIB through SetDib; both end in Changed, which repaints and refreshes the label.
 * Transfer exchanges a heap TKxDib pointer with the dialog's buffer.
 */
#include "runtime/toolkit/kxdibctl.h"

#include <cstring>

#include "platform/dialogs/provider.h"
#include "platform/win/backend.h"
#include "platform/win/winuser.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxstring.h"
#include "runtime/toolkit/kxutil.h"

namespace kxobject {

namespace {

constexpr int kMaxPath = 259;
constexpr int kMaxFilter = 255;
constexpr uint32_t kNoClipboardPicture = 52900, kPastePictureCaption = 52901, kEmbeddedLabel = 52902;
constexpr int kEmbedButton = 101;

// Rule 4: the same file whatever the case and the separators.
bool SamePath(const char* a, const char* b) {
  // Stops at the end of the shorter string; backslashes count as slashes and other characters are
  // compared after kxstring::CharUpperGerman, so "C:\Bilder\a.bmp" and "c:/bilder/A.BMP" match.
  for (; *a && *b; ++a, ++b) {
    const char x = *a == '\\' ? '/' : kxstring::CharUpperGerman(*a);
    const char y = *b == '\\' ? '/' : kxstring::CharUpperGerman(*b);
    if (x != y) return false;
  }
  // Equal only when both strings ended together, so a path that is a prefix of the other does not
  // match.
  return *a == *b;
}

}  // namespace

TImportOffer OfferImport(const TImportOptions& options) {
  TImportOffer offer;
  offer.Available[int(TImportChoice::Embed)] = options.AllowEmbed;
  offer.Available[int(TImportChoice::Link)] = options.AllowLink;
  // Copy and link is open exactly when a picture folder is set, whatever AllowLink and AllowEmbed
  // say.
  offer.Available[int(TImportChoice::CopyAndLink)] = !options.PictureDir.empty();
  // Preset by precedence: with AllowLink false and a picture folder set, copy and link is preset
  // even when embedding is allowed too.
  offer.Preset = options.AllowLink              ? TImportChoice::Link
                 : !options.PictureDir.empty() ? TImportChoice::CopyAndLink
                                               : TImportChoice::Embed;
  // With fewer than two open ways no question is asked and the preset is used as it stands.
  offer.Ask = int(offer.Available[0]) + int(offer.Available[1]) + int(offer.Available[2]) >= 2;
  return offer;
}

std::optional<TImportTarget> PrepareImport(const char* path, const TImportOptions& options,
                                           const TAskImportChoice& ask, const TShowImportFailure& fail) {
  char chosen[kMaxPath + 1];
  // The path is cut to kMaxPath characters; for copy and link it is later replaced by the target
  // in the picture folder.
  kxstring::StrLCopy(chosen, path, kMaxPath);
  const TImportOffer offer = OfferImport(options);
  TImportChoice choice = offer.Preset;
  if (offer.Ask) {
    const std::optional<TImportChoice> answer = ask(offer);
    // A cancelled question ends the import before anything is copied.
    if (!answer) return std::nullopt;
    choice = *answer;
  }
  if (choice == TImportChoice::CopyAndLink) {
    char target[kMaxPath + 1], name[kMaxPath + 1];
    kxstring::StrLCopy(target, options.PictureDir.c_str(), kMaxPath);
    kxstring::AddBackslash(target, kMaxPath);
    // The target is the picture folder, a backslash from AddBackslash, then the chosen file's name
    // and extension.
    kxstring::StrLCat(target, kxstring::GetNameExt(name, chosen, kMaxPath), kMaxPath);
    // The copy is skipped when the target already names the chosen file; a negative result from
    // CopyFiles is shown once through fail and ends the import.
    if (!SamePath(target, chosen) && kxutil::CopyFiles(options.PictureDir.c_str(), chosen, nullptr, 0) < 0) {
      fail("Could not copy file.", "Copy");
      return std::nullopt;
    }
    // From here on the picture is linked at the copy in the folder, whether the copy was made now
    // or was already there.
    kxstring::StrLCopy(chosen, target, kMaxPath);
  }
  return TImportTarget{choice, chosen};
}

std::unique_ptr<TKxPicture> ImportPictureFile(const char* path, const TImportOptions& options,
                                              const TAskImportChoice& ask, const TShowImportFailure& fail) {
  const std::optional<TImportTarget> target = PrepareImport(path, options, ask, fail);
  if (!target) return nullptr;
  // Loads from the final path, so copy and link reads the file in the picture folder.
  std::unique_ptr<TKxGraphic> graphic = LoadGraphicFile(target->Path.c_str());
  // A null graphic and a negative status are both reported as an unreadable image.
  if (!graphic || graphic->GetStatus() < 0) {
    fail("Could not read the image.", "Reading Image");
    return nullptr;
  }
  auto picture = std::make_unique<TKxPicture>();
  picture->Graphic = std::move(graphic);
  picture->FileName.Assign(target->Path.c_str(), -1);
  // Only the embed choice marks the picture embedded; link and copy and link keep it as a link to
  // FileName.
  picture->Embedded = target->Choice == TImportChoice::Embed ? 1 : 0;
  return picture;
}

TDibControl::TDibControl(fw::TWindow* parent, int id, const char* title, int x, int y, int w, int h)
    : TWindow(parent, title) {
  Attr.Id = id;
  Attr.X = x, Attr.Y = y, Attr.W = w, Attr.H = h;
  EnableTransfer();
}

TDibControl::TDibControl(fw::TWindow* parent, int resourceId) : TWindow(parent, resourceId) {
  RegisterWindowClass();  // the dialog template makes the window by this class
  EnableTransfer();
}

// Repaints only once the window exists, but the label is refreshed in either case so it always
// shows LabelText.
void TDibControl::Changed() {
  if (GetHandle()) Invalidate(true);
  if (NameLabel) NameLabel->SetCaption(LabelText().c_str());
}

void TDibControl::SetPicture(std::unique_ptr<TKxPicture> picture) {
  Picture = std::move(picture);
  Changed();
}

void TDibControl::SetDib(std::unique_ptr<TKxDib> dib) {
  if (!Picture) Picture = std::make_unique<TKxPicture>();
  // The DIB is wrapped as a graphic of type kPictureBmp whatever format it was first read from.
  Picture->SetGraphic(std::make_unique<TKxDibGraphic>(std::move(dib), kPictureBmp));
  Changed();
}

TKxDib* TDibControl::GetDib() {
  // Only a TKxDibGraphic yields a DIB; any other graphic, or no picture, gives null, which
  // Transfer turns into "Wrong Type".
  auto* graphic = Picture ? dynamic_cast<TKxDibGraphic*>(Picture->GetGraphic()) : nullptr;
  return graphic ? graphic->Dib.get() : nullptr;
}

std::string TDibControl::LabelText() const {
  if (!Picture) return "";
  // Embedded takes precedence, so the file name is shown only for linked pictures.
  if (Picture->Embedded) return kxstring::TKxString(kEmbeddedLabel).CStr();
  return Picture->FileName.CStr();
}

bool TDibControl::Find(fw::TEventInfo& e) {
  // The table is built once; WM_PAINT goes to EvPaint and everything else to the base window.
  static const fw::TResponseTable table{fw::OnWm<win::WM_PAINT, &TDibControl::EvPaint>()};
  return table.Search(e) || TWindow::Find(e);
}

void TDibControl::Paint(win::Dc& dc, bool, win::RECT&) {
  win::RECT r;
  win::GetClientRect(GetHandle(), &r);
  // The whole client area is filled with the button face colour first, so what the picture does
  // not cover shows that colour.
  dc.FillRect(r, win::CreateSolidBrush(win::GetSysColor(win::COLOR_BTNFACE)));
  if (Picture) Picture->Print(dc, dc, TRect{r.left, r.top, r.right, r.bottom}, DisplayMode);
}

// The slot owns the DIB it points to: GetData deletes the old one and writes back a fresh copy,
// SetData copies the slot's DIB and leaves the slot as it was.
size_t TDibControl::Transfer(void* data, fw::TTransferDirection direction) {
  TKxDib* held = nullptr;  // the buffer's pointer, which may lie unaligned
  if (direction == fw::TTransferDirection::GetData) {
    TKxDib* dib = GetDib();
    if (!dib) throw xmsg("Wrong Type");
    std::memcpy(&held, data, sizeof held);
    // Deleting a null slot does nothing, so a zero-filled buffer works on the first transfer.
    delete held;
    held = new TKxDib(*dib);
    std::memcpy(data, &held, sizeof held);
  } else if (direction == fw::TTransferDirection::SetData) {
    std::memcpy(&held, data, sizeof held);
    // A null slot leaves the current picture unchanged.
    if (held) SetDib(std::make_unique<TKxDib>(*held));
  }
  // The slot is one pointer wide whatever the direction.
  return sizeof held;
}

// --- the buttons ---

TDibControlButton::TDibControlButton(fw::TWindow* parent, int resourceId, TDibControl* control)
    : TButton(parent, resourceId), Control(control) {}

void TDibControlButton::Clicked() { win::MessageBeep(0); }

void TDibFromFileBtn::Clicked() {
  char filter[kMaxFilter + 1];
  // Only picture types whose bit is set in TypeMask go into the filter.
  BuildPictureFilter(filter, kMaxFilter, TypeMask);
  fw::TOpenSaveData data;
  data.Flags = fw::OFN_FILEMUSTEXIST | fw::OFN_HIDEREADONLY;
  // MaxPath counts the terminator, so the buffer takes a path of kMaxPath characters.
  data.MaxPath = kMaxPath + 1;
  data.FileName = std::make_unique<char[]>(size_t(data.MaxPath));
  data.Filter = filter;
  fw::TWindow* owner = GetParent();
  // Anything but OK, cancel included, leaves the control as it was.
  if (fw::ExecuteFileOpen(owner, data, nullptr) != win::IDOK) return;
  auto picture = ImportPictureFile(
      data.FileName.get(), Options,
      [owner](const TImportOffer& offer) { return TDibImportOptionsDlg(owner, offer).Ask(); },
      [owner](const char* text, const char* caption) {
        // The failure box goes to the owner's window, or to no window when the button has no
        // parent.
        win::MessageBox(owner ? owner->GetHandle() : win::HWND(), text, caption, win::MB_OK | win::MB_ICONEXCLAMATION);
      });
  if (picture) Control->SetPicture(std::move(picture));
}

void TDibFromClipboardBtn::Clicked() {
  // The button's own window id is given as the clipboard owner.
  auto dib = std::make_unique<TKxDib>(TKxDib::FromClipboard{}, GetHandle().id);
  // A DIB whose read failed is dropped here, so the control keeps its picture.
  if (!dib->IsOK()) {
    kxapp::AppMessageBox(GetHandle(), kNoClipboardPicture, kPastePictureCaption, win::MB_ICONEXCLAMATION, 0);
    return;
  }
  Control->SetDib(std::move(dib));
}

// Clear installs a new empty picture rather than removing it, so the control still holds a picture
// afterwards.
void TDibClearBtn::Clicked() { Control->SetPicture(std::make_unique<TKxPicture>()); }

// --- the dialogs ---

TDibImportOptionsDlg::TDibImportOptionsDlg(fw::TWindow* parent, const TImportOffer& offer)
    : TCenteredDlg(parent, kResource, nullptr, kResource), offer_(offer) {
  // Ids 101 to 103 follow TImportChoice, so id minus kEmbedButton indexes both Available and the
  // buffer words.
  for (int id = kEmbedButton; id < kEmbedButton + 3; ++id) new fw::TRadioButton(this, id);
  // Only the preset's word is 1; the others stay 0 from the buffer's value initialisation.
  buffer_.Choice[int(offer.Preset)] = 1;
  SetTransferBuffer(&buffer_, sizeof buffer_);
}

void TDibImportOptionsDlg::SetupWindow() {
  TCenteredDlg::SetupWindow();
  // Runs after the base setup has made the controls; the buttons of ways not offered are disabled.
  for (int choice = 0; choice < 3; ++choice)
    win::EnableWindow(win::GetDlgItem(GetHandle(), kEmbedButton + choice), offer_.Available[choice]);
}

std::optional<TImportChoice> TDibImportOptionsDlg::Ask() {
  if (Execute() != win::IDOK) return std::nullopt;
  // The first checked word whose way is offered wins; a checked but unavailable way is passed
  // over.
  for (int choice = 0; choice < 3; ++choice)
    if (buffer_.Choice[choice] == 1 && offer_.Available[choice]) return TImportChoice(choice);
  // OK with no offered way checked is answered like Cancel.
  return std::nullopt;
}

TOpenPictureDlg::TOpenPictureDlg(fw::TWindow* parent, const platform::ResId& resource)
    : TCenteredDlg(parent, resource, nullptr, kResource),
      DibControl(new TDibControl(this, 1000)),
      FromFileBtn(new TDibFromFileBtn(this, 1001, DibControl)),
      FromClipboardBtn(new TDibFromClipboardBtn(this, 1002, DibControl)),
      ClearBtn(new TDibClearBtn(this, 1003, DibControl)),
      NameEdit(new fw::TEdit(this, 1004)),
      LinkCheckBox(new fw::TCheckBox(this, 1005)) {
  // The edit 1004 becomes the label that Changed writes the picture's source into; the check box
  // is only handed over.
  DibControl->NameLabel = NameEdit;
  DibControl->LinkCheckBox = LinkCheckBox;
}

}  // namespace kxobject
