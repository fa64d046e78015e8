// Telephone dialling: DialPhoneNumber hands a number to the assisted
// telephony library when one is there, and otherwise opens the modem dialog
// TDialDlg, in which the user corrects the number, dials it through the
// Hayes modem on a serial port and hangs up.
//
// What always holds:
//   1. There is one modem (Modem()): its port ("COM1" until SetModemParams
//      names another; the user settings' empty port, their default, is no
//      port) and its dialling kind (tone until set otherwise). A
//      port is open only while a dial dialog exists; the dialog opens it when
//      it is made and closes it when it dies.
//   2. Opening the port sends "AT X3\r\n"; each dial sends one line "AT DT,"
//      (tone) or "AT DP," (pulse), the number and ";\r\n"; Cancel sends
//      "ATH\r\n" whether anything was dialled or not.
//   3. A number never carries a modem command of its own: it ends before the
//      first ";", CR or LF, and of what comes before only the dial
//      characters stay (digits, blank, + * # , - ( ) and W P T in either
//      case). It is cut so that the whole line keeps its ";\r\n" within 99
//      characters; the line end is never the part that is lost.
//   4. A port that cannot be opened, or a write that the port refuses, is
//      said in a message box ("Fehler beim Lesen/Schreiben der Datei (n)",
//      then ": " and the port's name); without a port the box says that
//      none is set and where it is chosen;
//      after a failed open the dialog stays with "&Wählen" disabled and
//      Cancel closes it without writing.
//   5. The telephony library is asked first: only its answer 0 ends the
//      request there. A missing library, a missing request procedure or any
//      other answer opens the modem dialog.
//
// Its folder, runtime/services, holds the shell's shared dialogs and services,
// below the forms and views that use them; it knows the data layer and the
// output contexts, never forms, reports, views or the shell.
#pragma once

#include <cstdint>
#include <string>

#include "platform/framework/dialog.h"
#include "platform/serial.h"
#include "runtime/toolkit/kxdialogs.h"
#include "runtime/toolkit/kxobject.h"

namespace dataviews {

constexpr const char* kModemInit = "AT X3\r\n";
constexpr const char* kModemHangUp = "ATH\r\n";
constexpr size_t kDialLineMax = 99;

// The dial line for a number (rule 3).
std::string DialCommand(const char* number, bool tone);

class TModem : public kxobject::TKxObject {
 public:
  TModem() = default;
  ~TModem() override;

  // Opens the port and sends the initialisation; false when the port does
  // not open or refuses the line.
  bool Open();
  bool Dial(const char* number) { return Write(DialCommand(number, ToneDialling != 0)); }
  bool HangUp() { return Write(kModemHangUp); }
  void Close();
  bool IsOpen() const { return Port != platform::kNoSerial; }
  // The whole text to the port; false when it is not open or refuses.
  bool Write(const std::string& text);

  std::string PortName = "COM1";
  uint8_t ToneDialling = 1;
  platform::SerialHandle Port = platform::kNoSerial;
};

// The one modem (rule 1).
TModem& Modem();
void SetModemParams(const char* portName, bool tone);

// "Nummer wählen": the number (edit 200, at most 40 characters), "&Wählen"
// (210), "&Abbrechen" (2), "&Hilfe" (9).
class TDialDlg : public kxdlg::TCenteredDlg {
 public:
  static constexpr int kResource = 12400;
  static constexpr int kDial = 210;
  TDialDlg(fw::TWindow* parent, const char* number);
  ~TDialDlg() override;

  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;
  // The close box hangs up as Cancel does.
  fw::LRESULT WindowProc(fw::UINT msg, fw::WPARAM wParam, fw::LPARAM lParam) override;

  fw::TEdit* NumberEdit;
  std::string Number;

 private:
  void CmDial();
  void CmCancel();
  // Rule 4's message for a stream error code.
  void ShowPortFailure(int32_t code);

  bool opened_;
};

// The entry point: telephony first, the modem dialog over parent otherwise
// (rule 5). name is the called party; null or empty gives "QMK Dial".
void DialPhoneNumber(fw::TWindow* parent, const char* number, const char* name);

}  // namespace dataviews
