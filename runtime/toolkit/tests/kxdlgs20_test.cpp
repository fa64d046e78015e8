// The progress, tip and abort dialogs and the tool-tip hook, driven headless
// with real messages.
#include "runtime/toolkit/kxdlgs20.h"

#include <gtest/gtest.h>

#include "engine/base/engassert.h"
#include "platform/controls/tooltip.h"
#include "platform/print/job.h"
#include "platform/print/printers.h"
#include "platform/settings/profile.h"
#include "platform/testing/ui.h"
#include "runtime/toolkit/tests/toolkit_ui.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxprint.h"

namespace {

using namespace kxdlg;

class kxdlgs20 : public toolkittest::DialogTest {
 protected:
  // Clears the global kxobject::UserAbort that the abort-dialog tests leave set, so the next test
  // starts with the flag clear.
  void TearDown() override {
    kxobject::UserAbort = false;
    DialogTest::TearDown();
  }
  // Clicks 3,3 pixels inside the item's client area, so the press lands on the control rather than
  // on its edge.
  void ClickItem(win::HWND dialog, int id) { Click(win::GetDlgItem(dialog, id), 3, 3); }
};

// --- the progress dialog ---

TEST_F(kxdlgs20, OnlyACancellableProgressDialogTakesCancelAndNoneClosesByTheUser) {
  // The same steps run without and with cancelling; only the Cancel button's state and the
  // callback's answer after Escape and WM_CLOSE differ.
  for (const bool mayCancel : {false, true}) {
    auto* dialog = new TProgressDlg(owner_, "Sortieren", mayCancel, false);
    ASSERT_TRUE(dialog->Create());
    const win::HWND h = dialog->GetHandle();
    EXPECT_EQ(win::IsWindowEnabled(win::GetDlgItem(h, win::IDCANCEL)), mayCancel);
    // The free callback reaches the open dialog without being handed it: 1 of 4 sets the main bar
    // to 25 percent and answers 0 while nobody has cancelled.
    EXPECT_EQ(kxprogress::ProgressCallback(1, 4), 0);
    EXPECT_EQ(dialog->MainBar->GetPercent(), 25);
    win::SetFocus(h);
    Key(win::VK_ESCAPE);
    win::PostMessage(h, win::WM_CLOSE);
    Settle();
    // Neither Escape nor WM_CLOSE destroys the dialog, whether or not it may be cancelled.
    ASSERT_TRUE(win::IsWindow(h)) << mayCancel;
    // With cancelling allowed, the Escape or close request is kept as a cancel and the next report
    // answers 1; otherwise the report still answers 0.
    EXPECT_EQ(kxprogress::ProgressCallback(2, 4), mayCancel ? 1 : 0) << mayCancel;
    delete dialog;
    // Once the dialog is deleted, the callback has no dialog to feed and answers -1.
    EXPECT_EQ(kxprogress::ProgressCallback(3, 4), -1);
  }
}

TEST_F(kxdlgs20, TheTwoBarDialogFeedsBothCallBacks) {
  // A null title and true for the last argument give the two-bar dialog, captioned Fortschritt2.
  auto* dialog = new TProgressDlg(owner_, nullptr, true, true);
  ASSERT_TRUE(dialog->Create());
  EXPECT_EQ(win::GetWindowText(dialog->GetHandle()), "Fortschritt2");
  EXPECT_EQ(kxprogress::ProgressCallback(1, 2), 0);
  // The secondary callback feeds SecondBar: 1 of 4 is 25 percent.
  EXPECT_EQ(kxprogress::SecondaryProgressCallback(1, 4), 0);
  ASSERT_NE(dialog->SecondBar, nullptr);
  EXPECT_EQ(dialog->SecondBar->GetPercent(), 25);
  // A click on Cancel makes the next secondary report answer 1.
  ClickItem(dialog->GetHandle(), win::IDCANCEL);
  EXPECT_EQ(kxprogress::SecondaryProgressCallback(2, 4), 1);
  EXPECT_TRUE(MatchesWindowGolden(dialog->GetHandle(), ZET_TOOLKIT_TESTS_DIR, "progress_11704"));
  delete dialog;
  // After deletion the secondary callback, like the main one, answers -1.
  EXPECT_EQ(kxprogress::SecondaryProgressCallback(3, 4), -1);
}

// --- the tip of the day ---

TEST_F(kxdlgs20, TipsWrapToTheFirstAndOkWritesTheNextTip) {
  const std::string ini = TempDir() + "/tips.ini";
  // AktTip 7 lies past the five tips written below, so the first case opens on Tipp 1.
  win::WritePrivateProfileStringA("Tips", "AktTip", "7", ini.c_str());
  for (int i = 1; i <= 5; ++i)
    win::WritePrivateProfileStringA("Tips", ("Tip" + std::to_string(i)).c_str(), ("Tipp " + std::to_string(i)).c_str(),
                                    ini.c_str());
  // aktTip and beimStart are the values the file must hold after the dialog ends.
  struct Case {
    std::vector<int> presses;  // buttons pressed before the dialog ends
    int end;
    std::vector<const char*> shown;  // the tip after the set-up and after each press
    int aktTip;
    int beimStart;
  } cases[] = {
      {{}, win::IDOK, {"Tipp 1"}, 2, 1},
      // Back from tip 1 asks for tip 0, which wraps to tip 1 again.
      {{201, 201, 200, 110}, win::IDOK, {"Tipp 2", "Tipp 1", "Tipp 1", "Tipp 2", "Tipp 2"}, 3, 0},
      // Cancel writes nothing.
      {{200}, win::IDCANCEL, {"Tipp 3", "Tipp 4"}, 3, 0},
  };
  // The cases share the ini file and run in order: case one shows Tipp 1, and OK writes AktTip 2
  // and BeimStart 1; case two opens on Tipp 2, goes back twice (the second time wrapping), forward
  // once to Tipp 2, presses 110, and OK then writes AktTip 3 and BeimStart 0; case three opens on
  // Tipp 3, moves to Tipp 4 and cancels, leaving 3 and 0.
  for (const Case& c : cases) {
    TTipDlg dialog(owner_, ini.c_str());
    Then([&] {
      // Modal() gives the dialog that Execute shows; item 100 holds the tip text.
      const win::HWND d = Modal();
      std::vector<std::string> shown{win::GetDlgItemText(d, 100)};
      // Only the first case is matched against the golden image, before any press changes the
      // text.
      if (c.presses.empty()) { EXPECT_TRUE(MatchesWindowGolden(d, ZET_TOOLKIT_TESTS_DIR, "tip_11700")); }
      for (int id : c.presses) {
        ClickItem(d, id);
        shown.push_back(win::GetDlgItemText(d, 100));
      }
      EXPECT_EQ(shown, std::vector<std::string>(c.shown.begin(), c.shown.end()));
      if (c.end == win::IDOK) ClickItem(d, win::IDOK);
      else Key(win::VK_ESCAPE);  // the dialog has no Cancel button
    });
    // Execute returns the id that ended the dialog, which the case names.
    EXPECT_EQ(dialog.Execute(), c.end);
    // The profile is read back directly to see what the dialog wrote.
    EXPECT_EQ(win::GetPrivateProfileIntA("Tips", "AktTip", 0, ini.c_str()), c.aktTip);
    EXPECT_EQ(win::GetPrivateProfileIntA("Tips", "BeimStart", -1, ini.c_str()), c.beimStart);
  }
}

TEST_F(kxdlgs20, BelowTipZeroTheDialogOnlyBeeps) {
  const std::string ini = TempDir() + "/leer.ini";
  // A negative AktTip and no tips in the file: the dialog opens with an empty text.
  win::WritePrivateProfileStringA("Tips", "AktTip", "-3", ini.c_str());
  TTipDlg dialog(owner_, ini.c_str());
  Then([&] {
    const win::HWND d = Modal();
    EXPECT_EQ(win::GetDlgItemText(d, 100), "");
    // The display counts beeps, and each of the two presses of 201 must add one.
    const int beeps = Display().Beeps();
    ClickItem(d, 201);
    ClickItem(d, 201);
    EXPECT_EQ(Display().Beeps(), beeps + 2);
    Key(win::VK_ESCAPE);
  });
  // Escape ends the dialog as a cancel.
  EXPECT_EQ(dialog.Execute(), win::IDCANCEL);
}

// --- the abort dialog ---

TEST(AbortLines, LongNamesAreCutWithDotsToTheLine) {
  // 300 characters are past the cut and 103 are not: a formatted line is kept whole up to 103
  // characters and otherwise cut to its first 100, followed by three dots.
  const std::string long300(300, 'x');
  struct Case {
    std::string format, value, line;
  } cases[] = {
      {"%s", "Rechnung", "Rechnung"},
      {"in Datei %s", "C:\\AUS\\LISTE.TXT", "in Datei C:\\AUS\\LISTE.TXT"},
      {"%s", long300, std::string(100, 'x') + "..."},
      {"in Datei %s", long300, "in Datei " + std::string(91, 'x') + "..."},
      {"%s", std::string(103, 'y'), std::string(103, 'y')},
      {"100%% %s", "z", "100% z"},
      {"ohne", "z", "ohne"},
  };
  // The format's own text counts toward the 100 ("in Datei " is 9, leaving 91), %% in it becomes
  // one percent sign, and a format without %s ignores the value.
  for (const Case& c : cases) EXPECT_EQ(FormatAbortLine(c.format, c.value), c.line) << c.format;
}

TEST_F(kxdlgs20, TheAbortDialogNamesTheDocumentAndTheTarget) {
  fw::TPrinter printer;
  printer.Device = "Laser";
  printer.Output = "LPT1:";
  struct Case {
    const char* file;
    std::string doc;
    std::string line1, line3;
  } cases[] = {
      {"", "Rechnung", "Rechnung", "LPT1:"},
      {"C:\\AUS\\LISTE.TXT", "Liste", "Liste", "in Datei C:\\AUS\\LISTE.TXT"},
      {"", std::string(300, 'D'), std::string(100, 'D') + "...", "LPT1:"},
  };
  for (const Case& c : cases) {
    // With an empty file the target line is the printer's Output; with a file it is "in Datei" and
    // the file; a 300-character document name is cut to 100 plus dots like any abort line.
    TAbortDlg dialog(owner_, c.doc.c_str(), c.file, &printer);
    ASSERT_TRUE(dialog.Create());
    const win::HWND d = dialog.GetHandle();
    EXPECT_EQ(win::GetDlgItemText(d, 101), c.line1);
    EXPECT_EQ(win::GetDlgItemText(d, 102), "Laser");
    EXPECT_EQ(win::GetDlgItemText(d, 103), c.line3);
    // Only the plain Rechnung case is compared with the golden image.
    if (c.doc == "Rechnung") { EXPECT_TRUE(MatchesWindowGolden(d, ZET_TOOLKIT_TESTS_DIR, "abort_dlg")); }
  }
}

// The printing spooler as the abort dialog meets it: it clears UserAbort and
// installs the abort procedure when the document starts, starts a page only
// while UserAbort is clear, and aborts the document when it is set.
struct SpoolerDouble {
  // Pages for which StartPage succeeded, in order.
  std::vector<int> pagesStarted;
  void Print(win::Dc& dc, int pages, const std::function<void(int)>& duringPage) {
    kxobject::UserAbort = false;
    // The abort procedure is set before StartDoc, so it is in place for every page of the
    // document.
    win::SetAbortProc(dc, kxobject::PrintAbortProc);
    win::StartDoc(dc, {"Liste", ""});
    // UserAbort is tested before each page, so a cancel during page n stops the loop before page n
    // + 1 starts.
    for (int page = 1; page <= pages && !kxobject::UserAbort; ++page) {
      // A failing StartPage or EndPage ends the run without setting UserAbort, so the document is
      // then ended rather than aborted.
      if (win::StartPage(dc) <= 0) break;
      pagesStarted.push_back(page);
      duringPage(page);
      if (win::EndPage(dc) < 0) break;
    }
    if (kxobject::UserAbort) win::AbortDoc(dc);
    else win::EndDoc(dc);
  }
};

TEST_F(kxdlgs20, CancelInTheAbortDialogAbortsTheRunningJob) {
  // Registers a test printer named Ablage whose jobs are recorded in TestJobs; earlier jobs are
  // cleared so the count below sees only this one.
  platform::print::AddTestPrinter({"Ablage", "", "", platform::print::PrinterKind::kTestMetafiles, 100, {}, 0, 0, 0, 0});
  platform::print::ClearTestJobs();
  fw::TPrinter printer;
  printer.Device = "Ablage";
  printer.Output = "TEST:";
  TAbortDlg dialog(owner_, "Liste", "", &printer);
  ASSERT_TRUE(dialog.Create());
  const win::HWND cancel = win::GetDlgItem(dialog.GetHandle(), win::IDCANCEL);
  // The DC is made on the same device and output that the dialog names.
  auto dc = win::CreateDC("qmktest", "Ablage", "TEST:", nullptr);
  ASSERT_TRUE(dc);
  SpoolerDouble spooler;
  // Four pages are asked for; only the second page's callback acts.
  spooler.Print(*dc, 4, [&](int page) {
    if (page != 2) return;
    // The user clicks Cancel while page 2 prints; the abort procedure sees it.
    win::POINT p{3, 3};
    // The point 3,3 in Cancel's client coordinates is turned into screen coordinates, because the
    // injected press is placed on the screen and goes through the input queue like a real click.
    win::ClientToScreen(cancel, &p);
    win::InjectMouse(p, win::MouseButton::kLeft, true);
    win::InjectMouse(p, win::MouseButton::kLeft, false);
  });
  // The press has been seen by the end of page 2: UserAbort is set, so page 3 never starts.
  EXPECT_TRUE(kxobject::UserAbort);
  EXPECT_EQ(spooler.pagesStarted, (std::vector<int>{1, 2}));
  // On cancel the dialog clears the device line and shows ABGEBROCHEN as the target.
  EXPECT_EQ(win::GetDlgItemText(dialog.GetHandle(), 102), "");
  EXPECT_EQ(win::GetDlgItemText(dialog.GetHandle(), 103), "ABGEBROCHEN");
  // The spooler aborted its single job rather than ending it.
  ASSERT_EQ(platform::print::TestJobs().size(), 1u);
  EXPECT_TRUE(platform::print::TestJobs()[0].aborted);
  platform::print::RemoveTestPrinters();
}

// --- the tool-tip hook ---

std::vector<win::MSG> relayed;
// Window procedure of the probe: records a copy of each MSG relayed to it by TTM_RELAYEVENT, whose
// lParam points at the message, and leaves everything to DefWindowProc.
win::LRESULT RecordRelays(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  if (msg == win::TTM_RELAYEVENT) relayed.push_back(*reinterpret_cast<const win::MSG*>(lParam));
  return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(kxdlgs20, TheHookRelaysOnlyTheMouseMessagesOfTheDialogsChildren) {
  // The static registers the class once per process, so a repeated run of the test does not
  // register it again.
  static const bool registered = [] {
    win::WNDCLASS wc;
    wc.lpfnWndProc = RecordRelays;
    wc.lpszClassName = "QmkRelayProbe";
    return win::RegisterClass(wc);
  }();
  ASSERT_TRUE(registered);
  relayed.clear();
  TAbortDlg dialog(owner_, "Liste", "", nullptr);
  ASSERT_TRUE(dialog.Create());
  const win::HWND d = dialog.GetHandle();
  // A popup of the probe class, owned by the dialog, receives the hook's relays.
  const win::HWND tip = win::CreateWindowEx(0, "QmkRelayProbe", "", win::WS_POPUP, 0, 0, 10, 10, d, 0);
  ASSERT_TRUE(InstallDlgToolTipHook(d, tip));
  // A dialog takes one hook at a time: a second install asserts.
  EXPECT_THROW(InstallDlgToolTipHook(d, tip), EAssertion);
  const win::HWND child = win::GetDlgItem(d, win::IDCANCEL);
  // Only plain moves, and left or right presses and releases, over a child are relayed; a
  // double-click, a key, and messages to the dialog itself or to the owner are not.
  const struct {
    win::HWND hwnd;
    win::UINT msg;
    bool relayed;
  } cases[] = {
      {child, win::WM_MOUSEMOVE, true},     {child, win::WM_LBUTTONDOWN, true}, {child, win::WM_LBUTTONUP, true},
      {child, win::WM_RBUTTONDOWN, true},   {child, win::WM_RBUTTONUP, true},   {child, win::WM_LBUTTONDBLCLK, false},
      {child, win::WM_KEYDOWN, false},      {d, win::WM_MOUSEMOVE, false},      {owner_->GetHandle(), win::WM_MOUSEMOVE, false},
  };
  for (const auto& c : cases) {
    relayed.clear();
    // Coordinates 4,5 in lParam let the checks see that the relayed MSG is a copy of the posted
    // one.
    win::PostMessage(c.hwnd, c.msg, 0, win::MAKELPARAM(4, 5));
    Settle();
    ASSERT_EQ(relayed.size(), c.relayed ? 1u : 0u) << std::hex << c.msg;
    if (c.relayed) {
      EXPECT_EQ(relayed[0].hwnd, c.hwnd);
      EXPECT_EQ(relayed[0].message, c.msg);
      EXPECT_EQ(relayed[0].lParam, win::MAKELPARAM(4, 5));
    }
  }
  // Removing from a window that has no hook asserts.
  EXPECT_THROW(RemoveDlgToolTipHook(owner_->GetHandle()), EAssertion);
  RemoveDlgToolTipHook(d);
  relayed.clear();
  win::PostMessage(child, win::WM_MOUSEMOVE);
  Settle();
  // After removal the child's mouse moves reach no tool tip.
  EXPECT_TRUE(relayed.empty());
  // With the hook gone a new one may be installed: the real tool-tip window shows after its delay.
  win::RegisterControlClasses();
  // This time the window is a real tool-tip control of the registered common-control class.
  const win::HWND tt = win::CreateWindowEx(0, win::kToolTipClass, "", win::WS_POPUP, 0, 0, 0, 0, d, 0);
  ASSERT_TRUE(InstallDlgToolTipHook(d, tt));
  RemoveDlgToolTipHook(d);
}

}  // namespace
