// Document windows and their client driven headless: counted disabling,
// finding children by kind and name, the notices to the client, and the
// print jobs' spoolers made through doubles of the reports subsystem.
#include "runtime/toolkit/kxmdi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/engassert.h"
#include "runtime/toolkit/tests/toolkit_ui.h"

using namespace kxmdi;

namespace {

// The client as the shell's base window meets it: it records the notices
// and answers "may this child close" with veto.
class TestClient : public TKxMdiClient {
 public:
  using TKxMdiClient::TKxMdiClient;
  // Takes the three child notices itself, logging each as message number and wParam and answering
  // veto to the may-close notice and 1 to the others; other messages go to command 4711's handler
  // or to the base client.
  bool Find(fw::TEventInfo& e) override {
    if (e.msg == WM_CHILDACTIVATED || e.msg == WM_CHILDDESTROYED || e.msg == WM_CHILDMAYCLOSE) {
      notices.push_back(std::to_string(e.msg) + " " + std::to_string(intptr_t(e.wParam)));
      e.result = e.msg == WM_CHILDMAYCLOSE ? veto : 1;
      return true;
    }
    // Built on first use and shared by every TestClient.
    static const fw::TResponseTable table{fw::OnCommand<4711, &TestClient::CmOwn>()};
    return table.Search(e) || TKxMdiClient::Find(e);
  }
  void CmOwn() { notices.push_back("own command"); }
  std::vector<std::string> notices;
  // What the may-close notice is answered with; a test sets 1 to keep a child open.
  win::LRESULT veto = 0;
};

struct FakeSpooler : TSpooler {
  // Ready() answers what the maker's ready flag was when the spooler was made.
  explicit FakeSpooler(bool ready) : ready_(ready) {}
  bool Ready() const override { return ready_; }
  bool ready_;
};

// The reports subsystem's spoolers: each records what it was made with.
struct FakeMaker : TSpoolerMaker {
  // Each factory records its arguments as one line of text, so a test can compare the list of
  // calls.
  std::unique_ptr<TSpooler> MakePrinterSpooler(const char* name, const char* file, kxobject::TKxPrinter&) override {
    return Made("printer " + std::string(name) + " '" + file + "'");
  }
  std::unique_ptr<TSpooler> MakeStreamSpooler(const char* name, const char* file, int type,
                                              kxobject::TKxPrinter&) override {
    return Made("stream " + std::string(name) + " " + file + " " + std::to_string(type));
  }
  TKxMdiChild* MakePreviewWindow(TKxMdiClient& client, const char* name) override {
    made.push_back("preview window");
    // The preview window is a real child of kind 101 whose caption and name are the report name.
    return new TKxMdiChild(&client, name, name, 101);
  }
  std::unique_ptr<TSpooler> MakeWindowSpooler(const char* name, TKxMdiChild& preview,
                                              kxobject::TKxPrinter&) override {
    return Made("preview " + std::string(name) + " in " + preview.GetCaption());
  }
  std::unique_ptr<TSpooler> Made(std::string what) {
    made.push_back(std::move(what));
    return std::make_unique<FakeSpooler>(ready);
  }
  std::vector<std::string> made;
  bool ready = true;
};

class kxmdi_test : public toolkittest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    frame_ = new fw::TMDIFrame("Frame");
    frame_->Attr.X = 0, frame_->Attr.Y = 0, frame_->Attr.W = 500, frame_->Attr.H = 400;
    frame_->Attr.Style |= win::WS_VISIBLE;
    // The client is made as the frame's child before the frame's Create, so it comes up with the
    // frame.
    client_ = new TestClient(frame_);
    ASSERT_TRUE(frame_->Create());
    // From here on, the client's CreateSpooler gets its spoolers and preview windows from maker_.
    SetSpoolerMaker(&maker_);
  }
  void TearDown() override {
    // The maker is unregistered before the frame and client go, so no pointer to the fixture's
    // maker outlives the test.
    SetSpoolerMaker(nullptr);
    delete frame_;
    DialogTest::TearDown();
  }
  TKxMdiChild* Child(const char* name, int16_t kind = 5) {
    // A null name gives the caption Ohne while the name stays null; each child is expected to be
    // added to the client.
    auto* child = new TKxMdiChild(client_, name ? name : "Ohne", name, kind);
    EXPECT_TRUE(client_->AddChild(child));
    return child;
  }
  static bool Enabled(TKxMdiChild* c) { return win::IsWindowEnabled(c->GetHandle()); }
  // WS_MAXIMIZE in the child's style shows whether it is zoomed.
  static bool Maximized(TKxMdiChild* c) { return win::GetWindowLongPtr(c->GetHandle(), win::GWL_STYLE) & win::WS_MAXIMIZE; }

  fw::TMDIFrame* frame_ = nullptr;
  TestClient* client_ = nullptr;
  FakeMaker maker_;
};

TEST_F(kxmdi_test, DisablingCountsWithASignedCount) {
  struct Case {
    std::string steps;  // d: disable, e: enable
    bool enabled;
  };
  // The cases fit a signed count: d adds one, e takes one off, and the window is enabled while the
  // count is at most zero, so "ed" goes -1, 0 and ends enabled, and "edd" ends at 1, disabled.
  for (const Case& c : {Case{"dde", false}, Case{"ddee", true}, Case{"ed", true}, Case{"edd", false},
                        Case{"e", true}, Case{"d", false}}) {
    TKxMdiChild* child = Child("Kunden");
    for (char s : c.steps) child->EnableWindowCounted(s == 'e');
    EXPECT_EQ(Enabled(child), c.enabled) << c.steps;
    // Each case deletes its child, so the next case starts from a fresh count.
    delete child;
  }
}

TEST_F(kxmdi_test, ChildrenAreFoundByKindAndNameIgnoringCase) {
  TKxMdiChild* unnamed = Child("");
  TKxMdiChild* customers = Child("Kunden");
  TKxMdiChild* other = Child("Kunden", 6);
  struct Case {
    int16_t kind;
    const char* name;
    TKxMdiChild* found;
  };
  // The kind must match; a null name takes the first child of that kind, an empty name matches no
  // child, and names compare without regard to case.
  for (const Case& c : {Case{5, "", nullptr}, Case{5, nullptr, unnamed}, Case{5, "KUNDEN", customers},
                        Case{6, "kunden", other}, Case{7, nullptr, nullptr}, Case{5, "Artikel", nullptr}})
    EXPECT_EQ(client_->FindChild(c.kind, c.name), c.found) << c.kind << " " << (c.name ? c.name : "null");
  char buffer[4];
  // GetName cuts to its limit: 3 gives "Kun", and the unnamed child gives an empty string.
  unnamed->GetName(buffer, 3);
  EXPECT_STREQ(buffer, "");
  customers->GetName(buffer, 3);
  EXPECT_STREQ(buffer, "Kun");
  customers->SetName("");
  EXPECT_EQ(client_->FindChild(5, nullptr), unnamed);  // still the first in order
}

TEST_F(kxmdi_test, TheClientHearsActivationClosingAndDestruction) {
  TKxMdiChild* a = Child("A", 5);
  TKxMdiChild* b = Child("B", 7);
  client_->notices.clear();
  Click(a->GetHandle(), 5, 5);  // told on the click and again on the activation
  EXPECT_EQ(client_->GetActiveMDIChild(), a);
  client_->veto = 1;
  win::SendMessage(a->GetHandle(), win::WM_CLOSE, 0, 0);
  EXPECT_TRUE(win::IsWindow(a->GetHandle()));  // 2026 answered 1 keeps it open
  client_->veto = 0;
  win::SendMessage(a->GetHandle(), win::WM_CLOSE, 0, 0);
  // The destroyed child's handle reads as null.
  EXPECT_FALSE(a->GetHandle());
  // In order: A's two activation notices (2024), one may-close notice (2026) for each WM_CLOSE,
  // A's destruction notice (2025), then B's activation; the second number is the child's kind.
  const std::vector<std::string> expected = {"2024 5", "2024 5", "2026 5", "2026 5", "2025 5", "2024 7"};
  EXPECT_EQ(client_->notices, expected);
  EXPECT_EQ(client_->GetActiveMDIChild(), b);
}

// The client's own commands (the shell's "Beenden" among them) stay enabled
// and reachable after the last child has gone and took the focus with it,
// and while the frame itself has the focus.
TEST_F(kxmdi_test, TheClientsCommandsOutliveTheLastChild) {
  TKxMdiChild* only = Child("A", 5);
  win::SetFocus(only->GetHandle());
  // The only child had the focus, so once it is closed no child holds the focus.
  win::SendMessage(only->GetHandle(), win::WM_CLOSE, 0, 0);
  ASSERT_FALSE(only->GetHandle());
  for (const bool frameFocused : {false, true}) {
    if (frameFocused) win::SetFocus(frame_->GetHandle());
    // Command 4711 is handled only by TestClient's table, so enabling and running it through the
    // frame shows that the frame still routes to the client.
    fw::TCommandEnabler ce(4711);
    frame_->RouteCommandEnable(ce);
    EXPECT_TRUE(ce.Enabled()) << frameFocused;
    client_->notices.clear();
    EXPECT_TRUE(frame_->RouteCommand(4711)) << frameFocused;
    EXPECT_EQ(client_->notices, std::vector<std::string>{"own command"}) << frameFocused;
  }
}

TEST_F(kxmdi_test, SpoolersFollowTheDestinationAndFormat) {
  struct Case {
    int16_t destination, format;
    const char* file;
    std::vector<std::string> made;
  };
  // Destination 3 with a file makes a stream spooler whose type follows the format (5 gives 3, 2
  // gives 1, 4 gives 2, 3 and 9 give 0), except format 1, which gives a printer spooler for the
  // file; destination 1 gives a printer spooler with an empty file; destination 3 without a file
  // gives a preview window and a spooler on it; destination 4 gives nothing.
  const std::vector<Case> cases = {
      {3, 5, "X.DAT", {"stream Liste X.DAT 3"}},
      {3, 2, "X.TXT", {"stream Liste X.TXT 1"}},
      {3, 3, "X.TXT", {"stream Liste X.TXT 0"}},
      {3, 4, "X.HTM", {"stream Liste X.HTM 2"}},
      {3, 9, "X.TXT", {"stream Liste X.TXT 0"}},
      {3, 1, "X.PRD", {"printer Liste 'X.PRD'"}},
      {1, 4, "X.PRD", {"printer Liste ''"}},
      {3, 4, "", {"preview window", "preview Liste in Liste"}},
      {3, 4, nullptr, {"preview window", "preview Liste in Liste"}},
      {4, 4, "X.TXT", {}},
  };
  for (const Case& c : cases) {
    maker_.made.clear();
    TSpooler* s = client_->CreateSpooler(c.destination, "Liste", c.file, c.format);
    EXPECT_EQ(maker_.made, c.made) << c.destination << " " << c.format;
    EXPECT_EQ(s != nullptr, !c.made.empty());
    // The client keeps the spooler it made, and DeleteSpooler clears both it and any preview
    // window.
    EXPECT_EQ(client_->Spooler.get(), s);
    if (s) client_->DeleteSpooler();
    EXPECT_FALSE(client_->Spooler);
    EXPECT_FALSE(client_->SpoolWnd);
  }
  // Deleting with no spooler asserts.
  EXPECT_THROW(client_->DeleteSpooler(), EAssertion);
}

TEST_F(kxmdi_test, APreviewDisablesTheOtherChildrenAndKeepsTheirZoom) {
  TKxMdiChild* a = Child("A");
  TKxMdiChild* b = Child("B");
  // Both passes run with B active: first maximized, then restored.
  for (bool zoomed : {true, false}) {
    if (zoomed) win::SendMessage(client_->GetHandle(), win::WM_MDIMAXIMIZE, win::WPARAM(b->GetHandle().id), 0);
    else win::SendMessage(client_->GetHandle(), win::WM_MDIRESTORE, win::WPARAM(b->GetHandle().id), 0);
    a->EnableWindowCounted(false);  // someone else's disable stays
    // Destination 2 without a file makes a preview spooler.
    ASSERT_TRUE(client_->CreateSpooler(2, "Vorschau", "", 3));
    TKxMdiChild* preview = client_->SpoolWnd;
    // The preview becomes the active, maximized and only enabled child, and the client records
    // whether B was zoomed.
    EXPECT_EQ(client_->GetActiveMDIChild(), preview);
    EXPECT_TRUE(Maximized(preview));
    EXPECT_TRUE(Enabled(preview));
    EXPECT_FALSE(Enabled(a));
    EXPECT_FALSE(Enabled(b));
    EXPECT_EQ(client_->ActiveWasZoomed, zoomed);
    // Deleting the preview reactivates B with its zoom and undoes only the client's own disabling,
    // so A stays off until its own enable.
    client_->DeleteSpooler();
    EXPECT_EQ(client_->GetActiveMDIChild(), b);
    EXPECT_EQ(Maximized(b), zoomed);
    EXPECT_TRUE(Enabled(b));
    EXPECT_FALSE(Enabled(a));
    a->EnableWindowCounted(true);
    EXPECT_TRUE(Enabled(a));
  }
}

TEST_F(kxmdi_test, AFailingSpoolerLeavesNothingBehind) {
  TKxMdiChild* a = Child("A");
  // The maker's spoolers now report not ready, so CreateSpooler fails and must undo the preview
  // window and the disabling.
  maker_.ready = false;
  EXPECT_FALSE(client_->CreateSpooler(2, "Vorschau", "", 3));
  EXPECT_FALSE(client_->SpoolWnd);
  EXPECT_FALSE(client_->Spooler);
  EXPECT_TRUE(Enabled(a));
  EXPECT_FALSE(Maximized(a));
  EXPECT_EQ(client_->GetActiveMDIChild(), a);
  // A file spooler that is not ready fails the same way.
  EXPECT_FALSE(client_->CreateSpooler(3, "Datei", "X.TXT", 3));
  EXPECT_FALSE(client_->Spooler);
}

TEST_F(kxmdi_test, TheBasePrintSaysTheWindowCannotBePrinted) {
  TKxMdiChild* a = Child("A");
  // The next message box is answered with OK; the logged line begins with the caption given to
  // Print.
  Answers().MessageBox(win::IDOK);
  a->Print(0, "Drucken");
  EXPECT_EQ(Answers().Log(),
            std::vector<std::string>{"Drucken: Inhalt dieses Fensters kann nicht gedruckt werden."});
}

}  // namespace
