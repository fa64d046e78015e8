// The print dialog and, with PD_PRINTSETUP, the print set-up dialog: the
// printer, and the copies and pages to print or the paper and orientation.
//
// What always holds:
//   1. The printers are the registry's ("QMK PDF", every CUPS queue, test
//      printers), in its order; the dialog starts at the request's device
//      when the registry has it, else at the first printer.
//   2. The device mode starts as the request's when it names the printer
//      shown, else as the printer's default; choosing another printer starts
//      over from that printer's default.
//   3. OK fills in the device, driver, output (the port) and the device mode;
//      printing also the copies (1 to 999) and either all pages (PD_PAGENUMS
//      clear) or the pages from and to, which must lie in the request's
//      minimum and maximum with from <= to; set-up the paper and the
//      orientation. A wrong number says so and keeps the dialog open.
#include <cstdio>
#include <cstring>

#include "platform/dialogs/dialogkit.h"
#include "platform/dialogs/realprovider.h"
#include "platform/print/printers.h"

namespace dialogs {

namespace {

constexpr int kPrinterId = 400, kCopiesId = 401, kAllId = 402, kRangeId = 403, kFromId = 404, kToId = 405,
              kPaperId = 410, kPortraitId = 411, kLandscapeId = 412;

namespace print = platform::print;

// A whole number in [low, high] typed into a field, or -1.
int NumberIn(const std::string& text, int low, int high) {
  int value = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d%c", &value, &tail) != 1 || value < low || value > high) return -1;
  return value;
}

class PrintDialog final : public kit::Dialog {
 public:
  explicit PrintDialog(PrintDialogRequest& request)
      : request_(request), setup_(request.flags & win::PD_PRINTSETUP), printers_(print::Printers()) {}

  platform::DialogTemplate Make() const {
    platform::DialogTemplate t = kit::Template(setup_ ? "Druckereinrichtung" : "Drucken", 230, 112);
    kit::Label(t, 100, "&Drucker:", 6, 8, 40, 9);
    kit::DropList(t, kPrinterId, 48, 6, 120, 80);
    if (setup_) {
      kit::Label(t, 101, "Papier&format:", 6, 28, 60, 9);
      kit::DropList(t, kPaperId, 68, 26, 100, 80);
      kit::Check(t, 102, "Ausrichtung", 6, 46, 162, 40, win::BS_GROUPBOX);
      kit::Check(t, kPortraitId, "&Hochformat", 14, 58, 100, 10, win::BS_AUTORADIOBUTTON, true);
      kit::Check(t, kLandscapeId, "&Querformat", 14, 70, 100, 10, win::BS_AUTORADIOBUTTON);
    } else {
      kit::Label(t, 101, "&Exemplare:", 6, 28, 40, 9);
      kit::Edit(t, kCopiesId, 48, 26, 30, 12);
      kit::Check(t, 102, "Druckbereich", 6, 46, 162, 58, win::BS_GROUPBOX);
      kit::Check(t, kAllId, "&Alles", 14, 58, 100, 10, win::BS_AUTORADIOBUTTON, true);
      kit::Check(t, kRangeId, "&Seiten", 14, 72, 40, 10, win::BS_AUTORADIOBUTTON);
      kit::Label(t, 103, "&von:", 58, 73, 16, 9);
      kit::Edit(t, kFromId, 76, 71, 24, 12);
      t.items.back().style |= win::WS_GROUP;
      kit::Label(t, 104, "&bis:", 106, 73, 16, 9);
      kit::Edit(t, kToId, 124, 71, 24, 12);
    }
    kit::Button(t, win::IDOK, "OK", 174, 6, 50, 14, true);
    kit::Button(t, win::IDCANCEL, "Abbrechen", 174, 24, 50, 14);
    return t;
  }

 private:
  void Init() override {
    std::vector<std::string> names;
    size_t start = 0;
    const std::string wanted = !request_.device.empty() ? request_.device : request_.devMode.dmDeviceName;
    for (size_t i = 0; i < printers_.size(); ++i) {
      names.push_back(printers_[i].name);
      if (strcasecmp(printers_[i].name.c_str(), wanted.c_str()) == 0) start = i;
    }
    Fill(kPrinterId, names, true);
    Send(kPrinterId, win::CB_SETCURSEL, start);
    const bool same = !printers_.empty() && strcasecmp(request_.devMode.dmDeviceName, names[start].c_str()) == 0;
    Choose(start, same ? &request_.devMode : nullptr);
    if (!setup_) {
      SetText(kCopiesId, std::to_string(std::max<int>(1, mode_.dmCopies)));
      win::CheckDlgButton(Window(), (request_.flags & win::PD_PAGENUMS) ? kRangeId : kAllId, win::BST_CHECKED);
      SetText(kFromId, std::to_string(request_.fromPage));
      SetText(kToId, std::to_string(request_.toPage));
    }
  }

  // Shows printer i with a device mode (rule 2).
  void Choose(size_t i, const win::DevMode* mode) {
    if (i >= printers_.size()) return;
    mode_ = mode ? *mode : print::DefaultDevMode(printers_[i]);
    if (!setup_) return;
    const std::vector<std::string> papers = print::PaperNames(printers_[i].name);
    codes_ = print::PaperCodes(printers_[i].name);
    Fill(kPaperId, papers, true);
    size_t at = 0;
    for (size_t k = 0; k < codes_.size(); ++k)
      if (codes_[k] == mode_.dmPaperSize) at = k;
    Send(kPaperId, win::CB_SETCURSEL, at);
    win::CheckDlgButton(Window(), kPortraitId, mode_.dmOrientation != win::DMORIENT_LANDSCAPE);
    win::CheckDlgButton(Window(), kLandscapeId, mode_.dmOrientation == win::DMORIENT_LANDSCAPE);
  }

  bool Command(int id, int code) override {
    const win::LRESULT at = Send(kPrinterId, win::CB_GETCURSEL);
    if (id == kPrinterId && code == win::CBN_SELCHANGE && at >= 0) Choose(size_t(at), nullptr);
    if ((id == kFromId || id == kToId) && code == win::EN_SETFOCUS) {
      win::CheckDlgButton(Window(), kAllId, win::BST_UNCHECKED);
      win::CheckDlgButton(Window(), kRangeId, win::BST_CHECKED);
    }
    if (id != win::IDOK) return false;
    if (at < 0 || size_t(at) >= printers_.size()) return true;
    if (setup_) {
      const win::LRESULT paper = Send(kPaperId, win::CB_GETCURSEL);
      if (paper >= 0 && size_t(paper) < codes_.size()) mode_.dmPaperSize = codes_[size_t(paper)];
      mode_.dmOrientation = Checked(kLandscapeId) ? win::DMORIENT_LANDSCAPE : win::DMORIENT_PORTRAIT;
    } else {
      const int copies = NumberIn(Text(kCopiesId), 1, 999);
      const bool range = Checked(kRangeId);
      const int from = range ? NumberIn(Text(kFromId), request_.minPage, request_.maxPage) : 0;
      const int to = range ? NumberIn(Text(kToId), request_.minPage, request_.maxPage) : 0;
      if (copies < 0 || from < 0 || to < from) {
        AskBox(Window(),
               copies < 0 ? std::string("Die Anzahl der Exemplare mu\xDF zwischen 1 und 999 liegen.")
                          : "Die Seitenzahl mu\xDF zwischen " + std::to_string(request_.minPage) + " und " +
                                std::to_string(request_.maxPage) + " liegen.",
               "Drucken", win::MB_OK | win::MB_ICONEXCLAMATION);
        return true;
      }
      mode_.dmCopies = int16_t(copies);
      request_.flags = range ? request_.flags | win::PD_PAGENUMS : request_.flags & ~win::PD_PAGENUMS;
      if (range) {
        request_.fromPage = from;
        request_.toPage = to;
      }
    }
    const print::Printer& p = printers_[size_t(at)];
    std::snprintf(mode_.dmDeviceName, sizeof mode_.dmDeviceName, "%s", p.name.c_str());
    request_.device = p.name;
    request_.driver = p.driver;
    request_.output = p.port;
    request_.devMode = mode_;
    End(win::IDOK);
    return true;
  }

  PrintDialogRequest& request_;
  bool setup_;
  std::vector<print::Printer> printers_;
  std::vector<int16_t> codes_;
  win::DevMode mode_;
};

}  // namespace

void RunPrintDialog(PrintDialogRequest& request) {
  kit::Ask<PrintDialog>(request);
}

}  // namespace dialogs
