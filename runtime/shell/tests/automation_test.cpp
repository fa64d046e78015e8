// The automation registry: handles, their reuse, and what a member call by
// handle answers the engine.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "runtime/services/automation.h"

using namespace shell;

namespace {

// Answers a scripted result and records which member calls reached it.
class Probe : public TAutomatedObject {
 public:
  // Records the member before throwing, so a call that ends in an exception still counts as having
  // reached this probe; the thrown text is what GetLastErrorText later returns.
  int16_t Invoke(uint16_t member, uint16_t, ZetArgDescriptor*) override {
    calls.push_back(member);
    if (throwStd) throw std::runtime_error("Tabelle fehlt");
    if (throwOther) throw 7;
    return answer;
  }
  int16_t answer = 0;
  bool throwStd = false, throwOther = false;
  std::vector<uint16_t> calls;
};

// Answers slot 10000 as the default object, so a handle argument of zero, or one that does not fit
// 32 bits, lands on whichever object was registered first.
class FrameServer : public TAutomationServer {
 public:
  int32_t DefaultObjectHandle(uint16_t, uint16_t) override { return kFirstObjectHandle; }
};

// One call through Dispatch with a real result slot and a handle argument.
struct Call {
  // The result starts at 99 so that the later check for 0 proves Dispatch cleared it; both slots
  // are doubles because each descriptor points at one.
  double result = 99, handle;
  ZetArgDescriptor args[2];
  explicit Call(double h) : handle(h) {
    args[0] = {' ', 'R', reinterpret_cast<uint8_t*>(&result)};
    args[1] = {' ', 'R', reinterpret_cast<uint8_t*>(&handle)};
  }
};

TEST(automation, HandlesAreSlotsAndTheLowestFreeIsReused) {
  Probe before;
  EXPECT_EQ(before.GetHandle(), 0);  // no registry yet
  FrameServer server;
  Probe first;
  auto* second = new Probe;
  Probe third;
  EXPECT_EQ(first.GetHandle(), 10000);
  EXPECT_EQ(second->GetHandle(), 10001);
  EXPECT_EQ(third.GetHandle(), 10002);
  // Deleting an object frees its slot at once: lookup finds nothing there, and the next object
  // created takes 10001, not 10003.
  delete second;
  EXPECT_EQ(server.FindObject(10001), nullptr);
  auto* next = new Probe;  // deleted by the server
  EXPECT_EQ(next->GetHandle(), 10001);
  Probe last;
  EXPECT_EQ(last.GetHandle(), 10003);
  // Lookups below the first handle or past the highest slot in use answer null.
  EXPECT_EQ(server.FindObject(9999), nullptr);
  EXPECT_EQ(server.FindObject(10004), nullptr);
  EXPECT_EQ(server.FindObject(10000), &first);
}

TEST(automation, DispatchAnswersAndMapsEveryCase) {
  FrameServer server;
  Probe frame, form;
  auto* gone = new Probe;
  const int32_t goneHandle = gone->GetHandle();
  delete gone;
  struct Case {
    double handle;
    uint16_t member;
    int16_t answer;
    bool throwStd, throwOther;
    int16_t expected;
    Probe* reached;
  };
  // By these expectations, a nonzero answer comes back 1000 lower and clamped to int16 (5 gives
  // -995, -2 gives -1002, -32000 would be -33000 and gives -32768); an unknown or freed handle
  // gives -1002 with no call, and any exception gives -1001.
  const Case cases[] = {
      {10001, 12, 0, false, false, 0, &form},
      {10001, 12, 5, false, false, -995, &form},
      {10001, 12, -2, false, false, -1002, &form},
      {10001, 12, -32000, false, false, -32768, &form},  // clamped, never wrapped
      {9999, 12, 0, false, false, -1002, nullptr},
      {double(goneHandle), 12, 0, false, false, -1002, nullptr},
      {12345, 12, 0, false, false, -1002, nullptr},
      {1e300, 12, 0, false, false, 0, &frame},  // no 32-bit handle: the default one
      {0, 12, 0, false, false, 0, &frame},
      {10001, 233, 0, false, false, 0, &frame},
      {10001, 234, 0, false, false, 0, &frame},
      {9999, 235, 3, false, false, -997, &frame},
      {10001, 236, 0, false, false, 0, &form},
      {10001, 12, 0, true, false, -1001, &form},
      {10001, 12, 0, false, true, -1001, &form},
  };
  for (const Case& c : cases) {
    // Both probes are reset each round, so call counts, the scripted answer and the throw flags
    // belong to this case alone.
    for (Probe* p : {&frame, &form}) p->calls.clear(), p->answer = c.answer, p->throwStd = c.throwStd,
                                     p->throwOther = c.throwOther;
    Call call(c.handle);
    EXPECT_EQ(server.Dispatch(c.member, 0, call.args), c.expected) << c.handle << " " << c.member;
    EXPECT_EQ(call.result, 0.0);
    // Exactly the expected probe sees one call; a null reached means the call must reach neither
    // probe.
    for (Probe* p : {&frame, &form})
      EXPECT_EQ(p->calls.size(), p == c.reached ? 1u : 0u) << c.handle << " " << c.member;
  }
  Call byDefault(0);
  server.Dispatch(12, 0, byDefault.args);
  EXPECT_EQ(byDefault.handle, 10000.0);  // the default handle is written back
}

TEST(automation, ExceptionTextsAreKeptForTheErrorText) {
  FrameServer server;
  Probe frame;
  Call call(10000);
  frame.throwStd = true;
  // Each failing dispatch replaces the stored error text; the second uses the fixed text for an
  // exception that is not a std::exception.
  server.Dispatch(1, 0, call.args);
  EXPECT_EQ(server.GetLastErrorText(), "Tabelle fehlt");
  frame.throwStd = false, frame.throwOther = true;
  server.Dispatch(1, 0, call.args);
  EXPECT_EQ(server.GetLastErrorText(), "Unknown exception in QMK service");
}

TEST(automation, GroupMembersWithAnEmptySlotZeroFindNoObject) {
  FrameServer server;
  auto* frame = new Probe;
  Probe other;
  // Deleting the first-registered probe empties slot 10000, the default slot, so a member such as
  // 233, which goes to the default object whatever the handle, now finds nothing.
  delete frame;
  Call call(other.GetHandle());
  EXPECT_EQ(server.Dispatch(233, 0, call.args), -1002);
  EXPECT_TRUE(other.calls.empty());
}

TEST(automation, TheServerDeletesWhatIsLeftAndObjectsOutliveItUnregistered) {
  auto* server = new FrameServer;
  // Two probes stay registered and undeleted; the server's destructor must free them.
  new Probe;
  new Probe;
  EXPECT_EQ(AutomationServer(), server);
  delete server;  // ASan reports the two probes if they leak
  EXPECT_EQ(AutomationServer(), nullptr);
  // With no server left, a new object gets handle 0, as before any server existed.
  Probe after;
  EXPECT_EQ(after.GetHandle(), 0);
}

}  // namespace
