// The network monitor, driven headless: its texts and figures from the
// scripted engine, and its periodic step on the virtual clock in both modes.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/data/zetdatasrc.h"
#include "runtime/services/netmon.h"
#include "runtime/shell/tests/fake_engine.h"
#include "runtime/toolkit/tests/toolkit_ui.h"

using namespace shell;
using Strings = std::vector<std::string>;

namespace {

// ConfirmRecord throws XDataSource instead of returning when it pops this value; the last test
// expects the monitor to turn that into kConfirmFailed.
constexpr int32_t kThrow = 1;  // a scripted confirmation that raises

// A source that adopts no cursor and answers its confirmations from a script.
class ScriptedSource : public dataviews::TZetDataSource {
 public:
  ScriptedSource() : dataviews::TZetDataSource(0, 1) {}
  // Records each flag it is asked with, so a test can check whether and how often the monitor
  // fetched the name. snprintf gets length + 1 as its size, so the caller's buffer must hold
  // length characters plus the terminator.
  int32_t GetRelationName(char* buffer, int32_t length, int32_t flag) override {
    names.push_back(flag);
    std::snprintf(buffer, size_t(length) + 1, "%s", "KUNDEN.DAT");
    return 0;
  }
  // Each call uses up the front scripted answer, so a test must queue one answer per expected
  // confirmation; front() on an empty deque is undefined. confirmed counts the calls, including
  // those that throw.
  int32_t ConfirmRecord() override {
    const int32_t answer = confirms.front();
    confirms.pop_front();
    ++confirmed;
    if (answer == kThrow) throw dataviews::XDataSource("EditConfirm", -99, 7);
    return answer;
  }

  std::deque<int32_t> confirms;
  int confirmed = 0;
  std::vector<int32_t> names;
};

// The plain timer callback cannot carry the monitor, so it reaches it through this global. Reset
// it to null before the monitor dies so that a late tick does nothing.
TNetMonitor* ticking = nullptr;
void Tick(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
  if (ticking) ticking->Finish();
}

class netmon : public toolkittest::DialogTest {
 protected:
  // Reads listbox 204 row by row into a 300-byte buffer per row.
  static Strings Stations(win::HWND d) {
    Strings items;
    const win::HWND list = win::GetDlgItem(d, 204);
    for (int i = 0, n = int(win::SendMessage(list, win::LB_GETCOUNT)); i < n; ++i) {
      char text[300] = {};
      win::SendMessage(list, win::LB_GETTEXT, i, win::LPARAM(text));
      items.push_back(text);
    }
    return items;
  }
  static Strings Figures(win::HWND d) {
    return {win::GetDlgItemText(d, 201), win::GetDlgItemText(d, 202), win::GetDlgItemText(d, 203)};
  }

  // scope_ is declared after engine_, so it is built after the engine and torn down before it.
  shelltest::FakeEngine engine_;
  shelltest::FakeEngineScope scope_{engine_};
  ScriptedSource source_;
};

TEST_F(netmon, InformationModeShowsTheTableAndKeepsWaitingUntilCancelled) {
  // Fields in order: the engine call's result, the three figures shown in 201 to 203, then the
  // station rows separated by CRLF.
  engine_.monitor = {0, 3, 1, 2, "1\tKASSE\taktiv\r\n2\tLAGER\twartet\r\n3\t" + std::string(120, 'B')};
  // false selects information mode, which shows the table and never confirms.
  TNetMonitor monitor(owner_, &source_, false);
  Then([&] {
    const win::HWND d = Modal();
    EXPECT_EQ(win::GetWindowText(d), "Netz Monitor");
    EXPECT_EQ(win::GetDlgItemText(d, 200), "Informationen \xfc" "ber die Verwendung der Tabelle im Netzwerk");
    EXPECT_EQ(win::GetDlgItemText(d, 210), "KUNDEN.DAT");
    EXPECT_EQ(source_.names, std::vector<int32_t>{1});
    EXPECT_EQ(Figures(d), (Strings{"3", "1", "2"}));
    EXPECT_EQ(Stations(d), (Strings{"1\tKASSE\taktiv", "2\tLAGER\twartet", "3\t" + std::string(97, 'B')}));
    // A failed engine call clears the list and keeps the figures; zeros and an empty text show so.
    engine_.monitor = {-1, 9, 9, 9, "9\tX\ty"};
    // A kConfirmLocked result keeps the dialog open.
    EXPECT_EQ(monitor.Finish(), dataviews::kConfirmLocked);
    EXPECT_EQ(Figures(d), (Strings{"3", "1", "2"}));
    EXPECT_EQ(Stations(d), Strings{});
    engine_.monitor = {0, 0, 0, 0, ""};
    EXPECT_EQ(monitor.Finish(), dataviews::kConfirmLocked);
    EXPECT_EQ(Figures(d), (Strings{"0", "0", "0"}));
    EXPECT_EQ(Modal(), d);
    win::SendDlgItemMessage(d, win::IDCANCEL, win::BM_CLICK);
  });
  EXPECT_EQ(monitor.Execute(), win::IDCANCEL);
  EXPECT_EQ(source_.confirmed, 0);
}

TEST_F(netmon, WaitingModeClosesWithZeroOnTheTickThatConfirmsTheChange) {
  engine_.monitor = {0, 2, 1, 1, "1\tKASSE\taktiv\r\n2\tLAGER\twartet"};
  // Two locked answers and then 0 mean the third tick ends the run.
  source_.confirms = {dataviews::kConfirmLocked, dataviews::kConfirmLocked, 0};
  TNetMonitor monitor(owner_, &source_, true);
  ticking = &monitor;
  // Tick fires every 1000 ms on the virtual clock.
  win::SetTimer(owner_->GetHandle(), 1, 1000, &Tick);
  Then([&] {
    const win::HWND d = Modal();
    EXPECT_EQ(win::GetDlgItemText(d, 200).rfind("Die gew\xfcnschten \xc4nderungen", 0), 0u);
    EXPECT_EQ(Stations(d).size(), 2u);
    EXPECT_TRUE(MatchesWindowGolden(d, ZET_SHELL_TESTS_DIR, "netmonitor_11008"));
  });
  const uint64_t start = Clock().Now();
  EXPECT_EQ(monitor.Execute(), 0);
  // Three ticks of 1000 ms each give 3000.
  EXPECT_EQ(Clock().Now() - start, 3000u);
  EXPECT_EQ(source_.confirmed, 3);
  EXPECT_TRUE(source_.names.empty());
  EXPECT_EQ(monitor.Finish(), dataviews::kConfirmLocked);  // after the run: nothing happens
  EXPECT_EQ(source_.confirmed, 3);
  ticking = nullptr;
  win::KillTimer(owner_->GetHandle(), 1);
}

TEST_F(netmon, AFailedConfirmationEndsTheWaitWithItsCode) {
  // Each pair is a scripted answer and the code that both Finish and Execute must report for it.
  for (const auto& answer_and_result : {std::pair{dataviews::kConfirmDiscarded, dataviews::kConfirmDiscarded},
                                       std::pair{dataviews::kConfirmFailed, dataviews::kConfirmFailed},
                                       std::pair{dataviews::kConfirmDuplicate, dataviews::kConfirmDuplicate},
                                       std::pair{dataviews::kConfirmUnchanged, dataviews::kConfirmUnchanged},
                                       std::pair{kThrow, dataviews::kConfirmFailed}}) {
    const auto answer = answer_and_result.first;
    const auto result = answer_and_result.second;
    source_.confirms = {answer};
    TNetMonitor monitor(owner_, &source_, true);
    // Finish is called directly inside the modal loop with no timer; its result also becomes the
    // value Execute returns.
    Then([&] { EXPECT_EQ(monitor.Finish(), result) << answer; });
    EXPECT_EQ(monitor.Execute(), result) << answer;
  }
}

}  // namespace
