// The main frame's template switch against its budget: 1,000 activations
// alternating two document windows of different kinds, each a full switch
// of menu bar, accelerators, tool bar and status layout, under 1 s in all
// (one switch under 1 ms); printed with the time per switch.
#include <chrono>
#include <cstdio>

#include "bench/common/arguments.h"
#include "bench/common/cost.h"
#include "platform/display/headless/headless.h"
#include "runtime/toolkit/kxmdiframe.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kActivations = 1000;
constexpr double kBudgetMs = 1000.0;

class Client : public kxmdi::TKxMdiClient {
 public:
  using TKxMdiClient::TKxMdiClient;
  void InitWindowTemplates() override {
    AddTemplate(new kxmdi::TWndTemplate(0, 31000, 1, 31000, 0, ""));
    AddTemplate(new kxmdi::TWndTemplate(5, 31005, 6, 31005, 31005, "99999:999|OVR|"));
    AddTemplate(new kxmdi::TWndTemplate(7, 31007, 4, 31007, 31005, "Zeile|"));
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "", {}, {});
  display::HeadlessBackend backend;
  backend.Install();
  auto* frame = new kxmdi::TKxMdiFrame("Bench", 31000);
  frame->Attr.W = 640, frame->Attr.H = 480;
  frame->Attr.Style |= win::WS_VISIBLE;
  auto* client = new Client(frame);
  if (!frame->Create()) return 1;
  kxmdi::TKxMdiChild* children[2] = {new kxmdi::TKxMdiChild(client, "Kunden", "Kunden", 5),
                                     new kxmdi::TKxMdiChild(client, "Notiz", "Notiz", 7)};
  for (kxmdi::TKxMdiChild* child : children) client->AddChild(child);
  const Clock::time_point start = Clock::now();
  {
    const bench::OurSide ours("MDI activations");
    for (int i = 0; i < kActivations; ++i) {
      win::SendMessage(client->GetHandle(), win::WM_MDIACTIVATE, win::WPARAM(children[i % 2]->GetHandle().id), 0);
      win::UpdateWindow(frame->GetHandle());
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const bool ok = client->ActiveWindow == children[(kActivations - 1) % 2]->GetHandle();
  std::printf("template switch: %d activations in %.1f ms, %.3f ms a switch (budget %.0f ms) %s\n", kActivations, ms,
              ms / kActivations, kBudgetMs, ok && ms < kBudgetMs ? "ok" : "OVER BUDGET");
  delete frame;
  return ok ? 0 : 1;
}
