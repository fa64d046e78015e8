// The find and replace dialogs: modeless, beside their owner, each button a
// message to it (provider.h, the find and replace question).
//
// What always holds:
//   1. The dialog shows the request's texts and options; FR_HIDEUPDOWN (and
//      the replace dialog) show no direction, which then stays as asked.
//   2. "&Weitersuchen", "&Ersetzen" and "&Alle ersetzen" send FR_FINDNEXT,
//      FR_REPLACE and FR_REPLACEALL with the texts and options as they stand;
//      with an empty find text they send nothing.
//   3. "Abbrechen", Esc and the close box destroy the dialog first and then
//      send FR_DIALOGTERM, so an owner may destroy the session while it
//      handles that message. Destroying the session destroys the dialog
//      without a message.
#include "platform/dialogs/dialogkit.h"
#include "platform/dialogs/realprovider.h"
#include "platform/win/window.h"

namespace dialogs {

namespace {

constexpr int kFindId = 1152, kReplaceId = 1153, kWordId = 1040, kCaseId = 1041, kUpId = 1056, kDownId = 1057,
              kReplaceOneId = 1024, kReplaceAllId = 1025;

class RealFindReplace;

class FindDialog final : public kit::Dialog {
 public:
  FindDialog(RealFindReplace& session, const FindReplaceRequest& request) : session_(session), request_(request) {}

  platform::DialogTemplate Make() const {
    const bool replace = request_.replace;
    const bool direction = !replace && !(request_.flags & FR_HIDEUPDOWN);
    platform::DialogTemplate t = kit::Template(replace ? "Ersetzen" : "Suchen", 262, replace ? 80 : 64);
    kit::Label(t, 100, "Suchen &nach:", 6, 8, 60, 9);
    kit::Edit(t, kFindId, 68, 6, 120, 12);
    int16_t y = 24;
    if (replace) {
      kit::Label(t, 101, "Ersetzen &durch:", 6, 24, 60, 9);
      kit::Edit(t, kReplaceId, 68, 22, 120, 12);
      y = 42;
    }
    kit::Check(t, kWordId, "Nur ganzes &Wort suchen", 6, y, 110, 10, win::BS_AUTOCHECKBOX, true);
    kit::Check(t, kCaseId, "&Gro\xDF-/Kleinschreibung beachten", 6, int16_t(y + 14), 120, 10,
               win::BS_AUTOCHECKBOX);
    if (direction) {
      kit::Check(t, 102, "Richtung", 130, int16_t(y - 4), 58, 32, win::BS_GROUPBOX);
      kit::Check(t, kUpId, "&Aufw\xE4rts", 136, int16_t(y + 6), 48, 10, win::BS_AUTORADIOBUTTON, true);
      kit::Check(t, kDownId, "A&bw\xE4rts", 136, int16_t(y + 17), 48, 10, win::BS_AUTORADIOBUTTON);
    }
    kit::Button(t, win::IDOK, "&Weitersuchen", 196, 6, 60, 14, true);
    int16_t by = 24;
    if (replace) {
      kit::Button(t, kReplaceOneId, "&Ersetzen", 196, 24, 60, 14);
      kit::Button(t, kReplaceAllId, "&Alle ersetzen", 196, 42, 60, 14);
      by = 60;
    }
    kit::Button(t, win::IDCANCEL, "Abbrechen", 196, by, 60, 14);
    return t;
  }

 private:
  void Init() override {
    SetText(kFindId, request_.findWhat);
    if (request_.replace) SetText(kReplaceId, request_.replaceWith);
    win::CheckDlgButton(Window(), kWordId, (request_.flags & FR_WHOLEWORD) != 0);
    win::CheckDlgButton(Window(), kCaseId, (request_.flags & FR_MATCHCASE) != 0);
    if (Item(kUpId)) {
      win::CheckDlgButton(Window(), kUpId, !(request_.flags & FR_DOWN));
      win::CheckDlgButton(Window(), kDownId, (request_.flags & FR_DOWN) != 0);
    }
  }

  bool Command(int id, int code) override;

  RealFindReplace& session_;
  const FindReplaceRequest& request_;
};

class RealFindReplace final : public FindReplaceSession {
 public:
  explicit RealFindReplace(const FindReplaceRequest& request) : FindReplaceSession(request), dialog_(*this, request_) {}
  bool Open() { return static_cast<bool>(dialog_.Create(dialog_.Make(), request_.owner)); }
  win::HWND Window() const override { return dialog_.Window(); }
  // One button (rule 2 and 3): the options and texts, then the message.
  void Press(win::DWORD action, win::DWORD options, std::string findWhat, std::string replaceWith) {
    constexpr win::DWORD kOptions = FR_DOWN | FR_WHOLEWORD | FR_MATCHCASE;
    request_.flags = (request_.flags & ~kOptions) | (options & kOptions);
    request_.findWhat = std::move(findWhat);
    request_.replaceWith = std::move(replaceWith);
    Send(action);
  }

 private:
  FindDialog dialog_;
};

bool FindDialog::Command(int id, int code) {
  if (code != win::BN_CLICKED) return false;
  win::DWORD action = 0;
  if (id == win::IDOK) action = FR_FINDNEXT;
  else if (id == kReplaceOneId) action = FR_REPLACE;
  else if (id == kReplaceAllId) action = FR_REPLACEALL;
  else if (id == win::IDCANCEL) action = FR_DIALOGTERM;
  else return false;
  const std::string find = Text(kFindId);
  if (action != FR_DIALOGTERM && find.empty()) return true;
  win::DWORD options = (Checked(kWordId) ? FR_WHOLEWORD : 0) | (Checked(kCaseId) ? FR_MATCHCASE : 0);
  options |= Item(kDownId) ? (Checked(kDownId) ? FR_DOWN : 0) : (request_.flags & FR_DOWN);
  const std::string replace = request_.replace ? Text(kReplaceId) : request_.replaceWith;
  if (action == FR_DIALOGTERM) win::DestroyWindow(Window());
  session_.Press(action, options, find, replace);
  return true;
}

}  // namespace

std::unique_ptr<FindReplaceSession> OpenFindReplace(const FindReplaceRequest& request) {
  auto session = std::make_unique<RealFindReplace>(request);
  if (!session->Open()) return nullptr;
  return session;
}

}  // namespace dialogs
