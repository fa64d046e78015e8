// Telephone dialling, driven headless: the modem is the far side of a pseudo
// terminal that stands for the COM port, so the test reads every byte the
// dialog sends; the telephony library is a module the test registers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/telephony.h"
#include "runtime/services/dialdlg.h"
#include "runtime/toolkit/tests/toolkit_ui.h"

using namespace dataviews;

namespace {

// Records the four arguments of one make-call request, so the tests can check what the dialog
// passed to the telephony library.
struct Call {
  std::string destination, application, party, comment;
};
std::vector<Call> calls;
// What RequestMakeCall returns: 0 lets telephony take the call, while a negative value makes it
// refuse and the dialog fall back to the modem; a test that changes it sets it back to 0.
int32_t tapiAnswer = 0;

// Registered as the library's make-call entry; it appends its arguments to calls and answers
// tapiAnswer.
int32_t RequestMakeCall(const char* destination, const char* application, const char* party, const char* comment) {
  calls.push_back({destination, application, party, comment});
  return tapiAnswer;
}

// Tone picks DT, pulse picks DP; the number ends at the first ';', CR or LF, so a command typed
// behind it never reaches the modem, and characters other than digits, spaces and dial modifiers
// are dropped. A null number dials the same as an empty one.
TEST(DialCommand, KeepsOnlyTheNumberAndItsLineEnd) {
  struct Case {
    const char* number;
    bool tone;
    std::string line;
  } cases[] = {
      {"0301234567", true, "AT DT,0301234567;\r\n"},
      {"0301234567", false, "AT DP,0301234567;\r\n"},
      {"+49 (30) 123-45", true, "AT DT,+49 (30) 123-45;\r\n"},
      {"0,w123#*p9T", true, "AT DT,0,w123#*p9T;\r\n"},
      {"12;ATH\r", false, "AT DP,12;\r\n"},
      {"12\r\nAT&F", true, "AT DT,12;\r\n"},
      {"Tel.: 030/12 34", true, "AT DT,T 03012 34;\r\n"},
      {"", true, "AT DT,;\r\n"},
      {nullptr, false, "AT DP,;\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(DialCommand(c.number, c.tone), c.line) << (c.number ? c.number : "null");
  // A number too long for the line is cut; the line end stays.
  const std::string line = DialCommand(std::string(120, '5').c_str(), true);
  // 120 fives keep only 90, so "AT DT," (6) plus 90 plus ";\r\n" (3) gives 99, which kDialLineMax
  // must equal.
  EXPECT_EQ(line.size(), kDialLineMax);
  EXPECT_EQ(line, "AT DT," + std::string(90, '5') + ";\r\n");
}

class dialling : public toolkittest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    char name[256] = {};
    // The dialog will open the terminal's slave under the name COM4, while the test reads what
    // arrives on the master.
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    // Non-blocking, so Received stops when nothing is pending instead of waiting for the modem's
    // next byte.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    ASSERT_TRUE(platform::MapSerialDevice("COM4", name));
    SetModemParams("COM4", true);
    calls.clear();
  }
  void TearDown() override {
    platform::MapSerialDevice("COM4", "");
    SetModemParams("COM1", true);
    close(slave_);
    close(master_);
    DialogTest::TearDown();
  }
  // What the modem received since the last look.
  std::string Received() {
    std::string bytes;
    char buffer[256];
    // read answers -1 once the terminal is empty, which ends the loop.
    for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) bytes.append(buffer, size_t(n));
    return bytes;
  }

  int master_ = -1, slave_ = -1;
};

TEST_F(dialling, WithoutTelephonyTheModemDialogDialsAndCancelHangsUp) {
  // With the flag off, the modem dialog opens even though no telephony library is registered.
  SetModemParams("COM4", false);
  Then([&] {
    const win::HWND d = Modal();
    EXPECT_EQ(win::GetWindowText(d), "Nummer w\xe4hlen");
    EXPECT_EQ(win::GetDlgItemText(d, 200), "0301234567");
    // The dialog sends "AT X3" as soon as it opens, before anything is dialled.
    EXPECT_EQ(Received(), "AT X3\r\n");
    EXPECT_TRUE(MatchesWindowGolden(d, ZET_DATAVIEWS_TESTS_DIR, "dial_12400"));
    ClickItem(d, TDialDlg::kDial);
    EXPECT_EQ(Received(), "AT DP,0301234567;\r\n");
    // The number typed again with a command behind it dials only the number.
    TypeInto(d, 200, std::string(45, '7'));
    // The field holds at most 40 characters, so 45 typed sevens keep 40.
    EXPECT_EQ(win::GetDlgItemText(d, 200), std::string(40, '7'));
    TypeInto(d, 200, "12;ATH");
    ClickItem(d, TDialDlg::kDial);
    EXPECT_EQ(Received(), "AT DP,12;\r\n");
    EXPECT_EQ(Modal(), d);
    ClickItem(d, win::IDCANCEL);
  });
  // Blocks in the modal dialog; the Then callback runs while it is open.
  DialPhoneNumber(owner_, "0301234567", "");
  // Cancelling sends ATH and closes the port, and no telephony request was made.
  EXPECT_EQ(Received(), "ATH\r\n");
  EXPECT_FALSE(Modem().IsOpen());
  EXPECT_TRUE(calls.empty());
}

TEST_F(dialling, EveryWayOutOfTheDialogHangsUpEvenWithoutADial) {
  // Both the close box and Escape must hang up, even when no number was dialled.
  for (const bool closeBox : {false, true}) {
    Then([&] {
      const win::HWND d = Modal();
      EXPECT_EQ(Received(), "AT X3\r\n");
      if (closeBox) win::SendMessage(d, win::WM_CLOSE);
      else DialogKey(d, win::VK_ESCAPE);
    });
    DialPhoneNumber(owner_, "110", nullptr);
    EXPECT_EQ(Received(), "ATH\r\n") << closeBox;
  }
}

TEST_F(dialling, TelephonyTakesTheCallUnlessItRefuses) {
  const platform::ModuleRegistration tapi(
      "TAPI32.DLL", {{platform::kRequestMakeCall, reinterpret_cast<void*>(&RequestMakeCall)}});
  DialPhoneNumber(owner_, "0301234567", "Meier");
  DialPhoneNumber(owner_, "0401234567", "");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].destination, "0301234567");
  EXPECT_EQ(calls[0].application, "Quillmark Designer");
  EXPECT_EQ(calls[0].party, "Meier");
  EXPECT_EQ(calls[0].comment, "");
  // With an empty party the dialog passes "QMK Dial" instead.
  EXPECT_EQ(calls[1].party, "QMK Dial");
  // Nothing reaches the modem while telephony takes the call.
  EXPECT_EQ(Received(), "");
  // A refusal falls back to the modem.
  tapiAnswer = -2;
  Then([&] {
    EXPECT_EQ(win::GetDlgItemText(Modal(), 200), "0501234567");
    ClickItem(Modal(), win::IDCANCEL);
  });
  DialPhoneNumber(owner_, "0501234567", "Meier");
  tapiAnswer = 0;
  // The refused request is still recorded, making three.
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_EQ(Received(), "AT X3\r\nATH\r\n");
}

TEST_F(dialling, ALibraryWithoutTheRequestFallsBackToTheModem) {
  // A library registered without the make-call entry counts as none, whatever the case of its
  // name.
  const platform::ModuleRegistration tapi("tapi32.dll", {});
  Then([&] { ClickItem(Modal(), win::IDCANCEL); });
  DialPhoneNumber(owner_, "112", "");
  EXPECT_EQ(Received(), "AT X3\r\nATH\r\n");
}

// A port that does not open is named in the box; without a port (the user
// settings' default) the box says that none is set.
TEST_F(dialling, APortThatDoesNotOpenIsSaidAndLeavesOnlyCancel) {
  // COM9 maps to a missing file, so opening it fails with -2.
  platform::MapSerialDevice("COM9", TempDir() + "/no-such-port");
  const struct {
    const char* port;
    std::string box;
  } cases[] = {
      {"COM9", "Fehler beim Lesen/Schreiben der Datei (-2): COM9"},
      {"", "F\xfcr das Modem ist kein Anschluss eingestellt. W\xe4hlen Sie ihn unter \"Optionen, Anwender...\" im "
           "Hauptfenster, wenn kein Datenfenster offen ist."},
  };
  size_t boxes = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    SetModemParams(c.port, true);
    // The message box is confirmed with OK only when its text matches this case's.
    Answers().MessageBox(win::IDOK).IfText(c.box);
    Then([&] {
      const win::HWND d = Modal();
      EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(d, TDialDlg::kDial)));
      // Sent straight to the disabled button, the command must still send nothing to the modem.
      win::SendMessage(d, win::WM_COMMAND, TDialDlg::kDial);
      ClickItem(d, win::IDCANCEL);
    });
    DialPhoneNumber(owner_, "112", "");
    // Each case adds exactly one message box to the log.
    ASSERT_EQ(Answers().Log().size(), ++boxes);
    EXPECT_EQ(Answers().Log().back(), "Nummer w\xe4hlen: " + c.box);
    EXPECT_EQ(Received(), "");
  }
  platform::MapSerialDevice("COM9", "");
}

}  // namespace
