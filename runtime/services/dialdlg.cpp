// Telephone dialling (see dialdlg.h).
#include "runtime/services/dialdlg.h"

#include <cstring>

#include "platform/dialogs/provider.h"
#include "platform/telephony.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxstream.h"

namespace dataviews {

namespace {

// The modem dialog's number edit, whose limit of 41 leaves room for 40 characters and the NUL.
constexpr int kNumberEdit = 200;
constexpr int kNumberLimit = 41;  // 40 characters and the NUL
// What CmDial reads back from the edit: 99 characters and the NUL, more than the edit can hold, so
// reading never cuts the number.
constexpr size_t kNumberRead = 99;
constexpr uint32_t kNoPort = 12401;
constexpr const char* kDialApplication = "Quillmark Designer";
constexpr const char* kDefaultParty = "QMK Dial";
constexpr const char* kDialTone = "AT DT,";
constexpr const char* kDialPulse = "AT DP,";
constexpr const char* kDialEnd = ";\r\n";

// The c != 0 test is needed because std::strchr also finds the NUL that ends its set, which would
// otherwise count as a dial character.
bool IsDialCharacter(char c) {
  return (c >= '0' && c <= '9') || (c != 0 && std::strchr(" +*#,-()WwPpTt", c) != nullptr);
}

}  // namespace

std::string DialCommand(const char* number, bool tone) {
  std::string line = tone ? kDialTone : kDialPulse;
  // Room left for the number: 99 - 6 - 3 = 90 characters with either prefix, so the ";\r\n" always
  // fits.
  const size_t room = kDialLineMax - line.size() - std::strlen(kDialEnd);
  std::string digits;
  // Scanning stops at the first ';', CR or LF, or when room is full; other characters outside the
  // dial set are dropped, so tone dialling "0711/123;ATH" gives "AT DT,0711123;\r\n".
  for (const char* p = number ? number : ""; *p && !std::strchr(";\r\n", *p) && digits.size() < room; ++p)
    if (IsDialCharacter(*p)) digits += *p;
  return line + digits + kDialEnd;
}

// As a function-local static the modem is destroyed at program end, and any port still open is
// closed then.
TModem::~TModem() { Close(); }

bool TModem::Open() {
  // Closing first means a second Open never leaves an earlier handle open.
  Close();
  Port = platform::SerialOpen(PortName);
  // A port that opens but refuses the initialisation line counts as a failure, yet it stays open
  // until Close.
  return IsOpen() && Write(kModemInit);
}

void TModem::Close() {
  if (IsOpen()) platform::SerialClose(Port);
  Port = platform::kNoSerial;
}

bool TModem::Write(const std::string& text) {
  size_t written = 0;
  // Succeeds only when the port is open and the write reports the whole text's length.
  return IsOpen() && platform::SerialWrite(Port, text.data(), text.size(), written) == int32_t(text.size());
}

TModem& Modem() {
  static TModem modem;
  return modem;
}

void SetModemParams(const char* portName, bool tone) {
  Modem().PortName = portName ? portName : "";
  Modem().ToneDialling = tone ? 1 : 0;
}

TDialDlg::TDialDlg(fw::TWindow* parent, const char* number)
    : kxdlg::TCenteredDlg(parent, kResource, nullptr, kResource), Number(number ? number : "") {
  NumberEdit = new fw::TEdit(this, kNumberEdit, kNumberLimit);
  // The port is opened while the dialog object is made; SetupWindow reports a failure once the
  // window exists.
  opened_ = Modem().Open();
}

TDialDlg::~TDialDlg() { Modem().Close(); }

bool TDialDlg::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnCommand<kDial, &TDialDlg::CmDial>(),
                                        fw::OnCommand<win::IDCANCEL, &TDialDlg::CmCancel>()};
  return table.Search(e) || kxdlg::TCenteredDlg::Find(e);
}

fw::LRESULT TDialDlg::WindowProc(fw::UINT msg, fw::WPARAM wParam, fw::LPARAM lParam) {
  if (msg != win::WM_CLOSE) return kxdlg::TCenteredDlg::WindowProc(msg, wParam, lParam);
  CmCancel();
  return 0;
}

void TDialDlg::SetupWindow() {
  kxdlg::TCenteredDlg::SetupWindow();
  win::SetWindowText(NumberEdit->GetHandle(), Number);
  // Without an open port, Dial is disabled, so only Cancel remains, and it writes nothing.
  if (opened_) return;
  win::EnableWindow(win::GetDlgItem(GetHandle(), kDial), false);
  ShowPortFailure(kxobject::kStreamOpenError);
}

void TDialDlg::CmDial() {
  if (!Modem().IsOpen()) return;
  char number[kNumberRead + 1] = {};
  win::GetWindowText(NumberEdit->GetHandle(), number, int(sizeof number));
  // A refused write is reported, but the dialog and the port stay open for another try.
  if (!Modem().Dial(number)) ShowPortFailure(kxobject::kStreamWriteError);
}

void TDialDlg::CmCancel() {
  // The hang-up goes out whether or not anything was dialled; a refused one is reported, and the
  // dialog closes all the same.
  if (Modem().IsOpen() && !Modem().HangUp()) ShowPortFailure(kxobject::kStreamWriteError);
  Destroy(win::IDCANCEL);
}

void TDialDlg::ShowPortFailure(int32_t code) {
  char text[256];
  kxobject::StreamErrorText(code, text, sizeof text - 1);
  // The port is named: the user's remedy is its setting or its device.
  const std::string said =
      Modem().PortName.empty() ? kxapp::LoadText(kNoPort) : std::string(text) + ": " + Modem().PortName;
  kxapp::AppMessageBox(GetHandle(), said.c_str(), win::GetWindowText(GetHandle()).c_str(), win::MB_ICONEXCLAMATION,
                       0);
}

void DialPhoneNumber(fw::TWindow* parent, const char* number, const char* name) {
  if (const platform::HMODULE tapi = platform::LoadLibrary(platform::kTelephonyLibrary)) {
    const auto request =
        reinterpret_cast<platform::TapiRequestMakeCallProc>(platform::GetProcAddress(tapi, platform::kRequestMakeCall));
    const char* party = name && *name ? name : kDefaultParty;
    // -1 stands for a missing request procedure; like any answer but 0 it falls through to the
    // modem dialog.
    const int32_t result = request ? request(number ? number : "", kDialApplication, party, "") : -1;
    // The library is released before the dialog opens, whatever it answered.
    platform::FreeLibrary(tapi);
    if (result == 0) return;
  }
  TDialDlg dialog(parent, number);
  // Modal; when it returns, the dialog's destructor closes the port.
  dialog.Execute();
}

}  // namespace dataviews
