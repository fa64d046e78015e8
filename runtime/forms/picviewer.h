// The picture viewer of picture fields: TZetPictureViewer shows the picture
// or sound of one picture field of a form and lets the user load a new one
// from a file (embedded, linked, or copied into the picture folder and
// linked), export the stored one to a file, see its type and source, and
// show it on the whole screen or play the sound.
//
// What always holds:
//   1. The viewer owns its value (a TBlob, never null: an empty embedded
//      value at first and after ClearValue). What it shows is made from the
//      value: the value's bitmap, else the file the value names, else the
//      field's stored sound or metafile; the viewer owns what it shows, so a
//      value handed away with ClearValue never shares an object with it.
//   2. Every change of the shown picture by the user (load, cut, paste,
//      delete) goes into the value as well: the value then holds the new
//      picture's type (0 for none) and bitmap, embedded and without a file
//      name; loading then names the chosen file and embeds only for the
//      embedding choice. Each such change marks the viewer modified; only
//      its owner clears the mark.
//   3. A read-only viewer loads nothing; export is offered only while a
//      picture is shown and the element's display flag allows it; show or
//      play only while a picture is shown.
//   4. Export copies the field's stored data (the embedded data, or the
//      linked file) into the chosen file. The stored data are opened first:
//      when they cannot be, the chosen file is not touched (-2); only then is
//      the file created (-1 when it cannot be). A failure is said with its
//      number.
//   5. Copying into the picture folder never copies a file already there
//      onto itself.
//   6. The client is filled with the background colour (none while it is
//      transparent) before the picture; while no picture is shown, a
//      placeholder text, when set, stands at the top left in its font and
//      colour on a transparent background.
//   7. A viewer told to show its focus (the form's picture control) draws a
//      dotted focus rectangle along its client's edge while it holds the
//      keyboard, and repaints when it gains or loses it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/fonts/logfont.h"
#include "runtime/data/datasrc.h"
#include "runtime/toolkit/kxviewer.h"

namespace forms {

class TPictureField;

constexpr int kCmShowOrPlay = 10801;
constexpr int kCmPictureInfo = 10802;
constexpr int kCmLoadPicture = 24332;
constexpr int kCmExportPicture = 24334;
constexpr int kPictureObjectMenu = 11101;

// Export results (rule 4).
constexpr int32_t kExportTargetFailed = -1;
constexpr int32_t kExportSourceFailed = -2;

// Copies the stored picture of a field into a new file: 0, or rule 4's
// codes; a copy that fails half-way answers the stream's error.
int32_t ExportStoredPicture(dataviews::TDataSource* source, const char* field, const char* path);

class TZetPictureViewer : public kxobject::TPictureViewer {
 public:
  // element may be null: then nothing is exported.
  TZetPictureViewer(fw::TWindow* parent, TPictureField* element, const char* title);

  // Takes the value (null: an empty one) and shows it.
  void SetValue(std::unique_ptr<dataviews::TBlob> value);
  // Hands the value to the caller; the viewer shows nothing and holds an
  // empty value then.
  std::unique_ptr<dataviews::TBlob> ClearValue();
  dataviews::TBlob* GetValue() const { return value_.get(); }
  // The user's change of the picture (rule 2).
  void SetPicture(std::unique_ptr<kxobject::TKxGraphic> graphic) override;

  bool Find(fw::TEventInfo& e) override;
  void Paint(win::Dc& dc, bool erase, win::RECT& rect) override;
  // Rule 6; an empty text shows none, a null font is the system's.
  void SetPlaceholder(std::string text, const win::LOGFONT* font, win::COLORREF color);
  // Rule 7.
  void SetShowsFocus(bool shows) { showsFocus_ = shows; }

  void CmLoad();
  void CmExport();
  void CmInformation();
  void CmShowOrPlay();

  TPictureField* Element;
  uint8_t ExportAllowed;
  win::COLORREF Background;

 private:
  // What the value shows (rule 1).
  std::unique_ptr<kxobject::TKxGraphic> GraphicOfValue() const;
  // Plays the value's sound; false when there is none to play.
  bool PlaySound() const;
  void EvRButtonDown(win::UINT keys, win::POINT point);
  void EvLButtonDblClk(win::UINT keys, win::POINT point);
  void EvFocusChanged(win::HWND other);
  void CeLoad(fw::TCommandEnabler& ce);
  void CeExport(fw::TCommandEnabler& ce);
  void CeShown(fw::TCommandEnabler& ce);

  std::unique_ptr<dataviews::TBlob> value_;
  std::string placeholder_;
  std::optional<win::LOGFONT> placeholderFont_;
  win::COLORREF placeholderColor_ = 0;
  bool showsFocus_ = false;
};

}  // namespace forms
