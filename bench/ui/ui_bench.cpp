// SendMessage to a framework window whose response table has 40 entries,
// answered by the last one, beside the same search as a chain of
// std::function handlers tried in order, each the best of five runs taken
// in turns; both answers must be equal. The chain is no peer doing the same
// work (no window is looked up, no message dispatched): a yardstick, so the
// line ends in `budget`, not in a ratio. Budget: 1,000,000 sends in 0.3 s,
// within 3x of the chain.
//
// Usage: ui_bench [calls] (default 1,000,000; the time budget scales with it)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench/common/bench_support.h"
#include "platform/framework/window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCalls = 1000000;
constexpr int kEntries = 40, kRuns = 5;
constexpr double kBudgetSeconds = 0.3;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class Target : public fw::TWindow {
 public:
  Target() : TWindow(nullptr, "bench") {}
  template <int... I>
  static fw::TResponseTable MakeTable(std::integer_sequence<int, I...>) {
    return fw::TResponseTable{fw::OnWm<win::WM_USER + I, &Target::Ev>()...};
  }
  bool Find(fw::TEventInfo& e) override {
    static const fw::TResponseTable table = MakeTable(std::make_integer_sequence<int, kEntries>());
    return table.Search(e) || TWindow::Find(e);
  }
  win::LRESULT Ev(win::WPARAM w, win::LPARAM) { return win::LRESULT(w + 1); }
};

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "[calls]", {}, {"#calls"});
  const int calls = int(std::max(args.Number("calls", kCalls), 1L));
  Target target;
  if (!target.Create()) return 1;
  const win::HWND h = target.GetHandle();
  const win::UINT last = win::WM_USER + kEntries - 1;

  using Handler = std::function<bool(win::UINT, win::WPARAM, win::LPARAM, win::LRESULT&)>;
  std::vector<Handler> chain;
  for (int k = 0; k < kEntries; ++k)
    chain.push_back([k](win::UINT m, win::WPARAM w, win::LPARAM, win::LRESULT& r) {
      if (m != win::WM_USER + win::UINT(k)) return false;
      r = win::LRESULT(w + 1);
      return true;
    });
  long sum = 0, peerSum = 0;
  double send = 1e300, peer = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    sum = 0;
    auto start = Clock::now();
    {
      const bench::OurSide ours("SendMessage through a response table");
      for (int i = 0; i < calls; ++i) sum += win::SendMessage(h, last, win::WPARAM(i & 7), 0);
    }
    send = std::min(send, SecondsSince(start));
    peerSum = 0;
    start = Clock::now();
    for (int i = 0; i < calls; ++i) {
      win::LRESULT r = 0;
      for (const Handler& handler : chain)
        if (handler(last, win::WPARAM(i & 7), 0, r)) break;
      peerSum += r;
    }
    peer = std::min(peer, SecondsSince(start));
  }

  const double budget = kBudgetSeconds * calls / kCalls;
  std::printf("%d SendMessage through a %d-entry response table, best of %d runs: %.3f s (%.0f ns each; budget "
              "%.3f s)\n",
              calls, kEntries, kRuns, send, send * 1e9 / calls, budget);
  std::printf("%d calls of a %d-handler std::function chain, best of %d runs: %.3f s (%.0f ns each)\n", calls,
              kEntries, kRuns, peer, peer * 1e9 / calls);
  bench::Same(sum == peerSum, "the answers of both sides");
  bench::PrintBeside("SendMessage through a response table", send, "std::function chain", peer, bench::Beside::kBudget);
  bench::PrintBudget("SendMessage through a response table", "at most 3.00 x the chain", send <= 3 * peer);
  char seconds[48];
  std::snprintf(seconds, sizeof seconds, "at most %.3f s", budget);
  bench::PrintBudget("SendMessage through a response table", seconds, send <= budget);
  return 0;
}
