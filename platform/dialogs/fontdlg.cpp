// The font dialog: face, style and size, a sample, and with CF_EFFECTS the
// strike-out and underline.
//
// What always holds:
//   1. The faces are those the request's device offers (win::FontFaces: the
//      font matcher's mapped faces such as "Arial" among the installed
//      families, for the screen and printers alike). The styles are "Standard",
//      "Kursiv", "Fett" and "Fett Kursiv"; "Fett" is weight 700, the others
//      400. Sizes are whole points typed or picked from the list.
//   2. Heights count in the device's pixels: its LOGPIXELSY an inch, 96 for
//      the screen (no device). The sample is drawn on the screen, at 96.
//   3. With CF_INITTOLOGFONTSTRUCT the dialog starts at the request's font
//      (its pointSize, else its lfHeight in the device's pixels); otherwise
//      at the first face, "Standard", 10 points.
//   4. OK answers the face (cut to 31 bytes), weight, italic and effects in
//      logFont, lfHeight as minus the em in the device's pixels and
//      pointSize in tenths of a point. A size that is not a number from 1 to
//      999 says so and keeps the dialog open.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dialogs/dialogkit.h"
#include "platform/dialogs/realprovider.h"
#include "platform/gdi/dc.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"

namespace dialogs {

namespace {

constexpr int kFacesId = 300, kStylesId = 301, kSizeId = 302, kSizesId = 303, kStrikeId = 304, kUnderlineId = 305,
              kSampleId = 306;
constexpr const char* kSampleClass = "QmkFontSample";
constexpr const char* kSampleProp = "qmk.font";
const std::vector<std::string> kStyles = {"Standard", "Kursiv", "Fett", "Fett Kursiv"};
const std::vector<std::string> kSizes = {"8",  "9",  "10", "11", "12", "14", "16", "18",
                                         "20", "22", "24", "26", "28", "36", "48", "72"};

win::LRESULT SampleProc(win::HWND h, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  if (msg != win::WM_PAINT) return win::DefWindowProc(h, msg, wParam, lParam);
  win::PAINTSTRUCT ps;
  const auto* font = reinterpret_cast<const win::LOGFONT*>(win::GetProp(h, kSampleProp));
  if (win::Dc* dc = win::BeginPaint(h, &ps); dc && font) {
    win::RECT r;
    win::GetClientRect(h, &r);
    dc->FrameRect(r, win::CreateSolidBrush(win::RGB(0x80, 0x80, 0x80)));
    dc->SelectFont(*font);
    dc->SetBkMode(win::TRANSPARENT);
    dc->DrawText("AaBbYyZz", &r, win::DT_CENTER | win::DT_VCENTER | win::DT_SINGLELINE | win::DT_NOPREFIX);
  }
  win::EndPaint(h, &ps);
  return 0;
}

constexpr int kScreenDpi = 96;

// The em of a size in tenths of a point, in pixels at dpi.
int PixelsOfPoints(int tenths, int dpi) { return (tenths * dpi + 360) / 720; }

// The device's pixels an inch of height; the screen's without a device.
int PixelsPerInch(const win::Dc* device) {
  const int dpi = device ? device->GetDeviceCaps(win::LOGPIXELSY) : 0;
  return dpi > 0 ? dpi : kScreenDpi;
}

class FontDialog final : public kit::Dialog {
 public:
  explicit FontDialog(ChooseFontRequest& request)
      : request_(request),
        faces_(win::FontFaces(request.device)),
        dpi_(PixelsPerInch(request.device)) {}

  platform::DialogTemplate Make() const {
    platform::DialogTemplate t = kit::Template("Schriftart", 260, 140);
    kit::Label(t, 100, "&Schriftart:", 6, 6, 90, 9);
    kit::List(t, kFacesId, 6, 16, 90, 76);
    kit::Label(t, 101, "Schrifts&til:", 102, 6, 60, 9);
    kit::List(t, kStylesId, 102, 16, 60, 76);
    kit::Label(t, 102, "&Grad:", 168, 6, 30, 9);
    kit::Edit(t, kSizeId, 168, 16, 30, 12);
    kit::List(t, kSizesId, 168, 30, 30, 62);
    if (request_.flags & CF_EFFECTS) {
      kit::Check(t, kStrikeId, "&Durchgestrichen", 6, 98, 90, 10, win::BS_AUTOCHECKBOX);
      kit::Check(t, kUnderlineId, "&Unterstrichen", 6, 110, 90, 10, win::BS_AUTOCHECKBOX);
    }
    kit::Label(t, 103, "Beispiel", 102, 96, 96, 9);
    kit::Custom(t, kSampleClass, kSampleId, 102, 106, 96, 28);
    kit::Button(t, win::IDOK, "OK", 204, 16, 50, 14, true);
    kit::Button(t, win::IDCANCEL, "Abbrechen", 204, 34, 50, 14);
    return t;
  }

 private:
  void Init() override {
    Fill(kFacesId, faces_);
    Fill(kStylesId, kStyles);
    Fill(kSizesId, kSizes);
    const win::LOGFONT& lf = request_.logFont;
    const bool given = request_.flags & CF_INITTOLOGFONTSTRUCT;
    const std::string face = given ? win::FaceNameOf(lf) : "";
    Pick(kFacesId, face.empty() ? (faces_.empty() ? "" : faces_.front()) : face);
    const int style = given ? (lf.lfWeight >= 600 ? 2 : 0) + (lf.lfItalic ? 1 : 0) : 0;
    Send(kStylesId, win::LB_SETCURSEL, win::WPARAM(style));
    const int points = !given ? 10 : request_.pointSize > 0 ? request_.pointSize / 10
                                                            : (std::abs(lf.lfHeight) * 72 + dpi_ / 2) / dpi_;
    SetText(kSizeId, std::to_string(points > 0 ? points : 10));
    if (request_.flags & CF_EFFECTS) {
      win::CheckDlgButton(Window(), kStrikeId, given && lf.lfStrikeOut);
      win::CheckDlgButton(Window(), kUnderlineId, given && lf.lfUnderline);
    }
    win::SetProp(Item(kSampleId), kSampleProp, intptr_t(&sample_));
    Update();
  }

  // Selects the item showing text, as far as the list has it.
  void Pick(int id, const std::string& text) const {
    const win::LRESULT at = Send(id, win::LB_FINDSTRING, win::WPARAM(-1), win::LPARAM(text.c_str()));
    Send(id, win::LB_SETCURSEL, win::WPARAM(at < 0 ? 0 : at));
  }

  // The font the fields describe, into sample_; false when the size is not
  // a number from 1 to 999.
  bool Update() {
    const std::string size = Text(kSizeId);
    int points = 0;
    char tail = 0;
    const bool valid = std::sscanf(size.c_str(), "%d%c", &points, &tail) == 1 && points >= 1 && points <= 999;
    const std::string style = Selected(kStylesId);
    win::LOGFONT lf;
    std::strncpy(lf.lfFaceName, Selected(kFacesId).c_str(), win::LF_FACESIZE - 1);
    lf.lfWeight = style.starts_with("Fett") ? 700 : 400;
    lf.lfItalic = style.ends_with("Kursiv");
    lf.lfHeight = -PixelsOfPoints((valid ? points : 10) * 10, kScreenDpi);
    if (request_.flags & CF_EFFECTS) {
      lf.lfStrikeOut = Checked(kStrikeId);
      lf.lfUnderline = Checked(kUnderlineId);
    }
    sample_ = lf;
    points_ = valid ? points : 0;
    win::InvalidateRect(Item(kSampleId), nullptr, true);
    return valid;
  }

  bool Command(int id, int code) override {
    if (id == kSizesId && code == win::LBN_SELCHANGE) SetText(kSizeId, Selected(kSizesId));
    if (id == win::IDOK) {
      if (!Update()) {
        AskBox(Window(), "Der Schriftgrad mu\xDF eine Zahl zwischen 1 und 999 sein.", "Schriftart",
               win::MB_OK | win::MB_ICONEXCLAMATION);
        return true;
      }
      request_.logFont = sample_;
      request_.logFont.lfHeight = -PixelsOfPoints(points_ * 10, dpi_);
      request_.pointSize = points_ * 10;
      End(win::IDOK);
      return true;
    }
    if (id != win::IDCANCEL) Update();
    return id != win::IDCANCEL;
  }

  ChooseFontRequest& request_;
  std::vector<std::string> faces_;
  int dpi_;  // of the device, for the heights asked and answered
  win::LOGFONT sample_;
  int points_ = 0;
};

}  // namespace

void RunFontDialog(ChooseFontRequest& request) {
  kit::RegisterItemClass(kSampleClass, SampleProc, win::RGB(0xFF, 0xFF, 0xFF));
  kit::Ask<FontDialog>(request);
}

}  // namespace dialogs
