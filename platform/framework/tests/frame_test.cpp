// Frame windows over the headless window system: their menu bar asks the
// command route before a command is chosen, and so do the buttons of their
// tool bars when the application idles; their accelerators go through the
// application's loop, and context menus come from "OBJECTMENU" resources
// and open at client points.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/frame.h"
#include "platform/framework/gadgets.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/testing/ui.h"

namespace {

using namespace win;

// An object menu whose last item is cut off before the end mark: not valid.
const uint8_t kCutOff[] = {'C', 'u', 't', 0, 0x01, 0x5F, 'x', 0};
const platform::ResourceEntry kRaw[] = {{0, platform::kObjectMenuType, 3, nullptr, kCutOff, sizeof kCutOff}};
const platform::ResourceTableRegistration kRawRegistration(kRaw, 1);

constexpr UINT kOpen = 24001, kQuit = 24002, kBold = 24005, kSave = 24334, kFormCommand = 55000;

std::vector<UINT> handled;
bool boldAllowed = true;

// Handles "Öffnen" and the object menu's "speichern unter"; ticks "Fett".
// "Beenden" has no handler anywhere.
class Frame : public fw::TFrameWindow {
 public:
  Frame() : TFrameWindow(nullptr, "Rahmen") { Attr.W = 300, Attr.H = 200, Attr.Style |= WS_VISIBLE; }
  bool Find(fw::TEventInfo& e) override {
    static const fw::TResponseTable table{fw::OnCommand<kOpen, &Frame::CmOpen>(),
                                          fw::OnCommand<kSave, &Frame::CmSave>(),
                                          fw::OnCommand<kBold, &Frame::CmBold>(),
                                          fw::OnCommand<kFormCommand, &Frame::CmFormCommand>(),
                                          fw::OnCommandEnable<kBold, &Frame::CeBold>()};
    return table.Search(e) || TFrameWindow::Find(e);
  }
  void CmOpen() { handled.push_back(kOpen); }
  void CmSave() { handled.push_back(kSave); }
  void CmBold() { handled.push_back(kBold); }
  void CmFormCommand() { handled.push_back(kFormCommand); }
  void CeBold(fw::TCommandEnabler& e) {
    e.Enable(boldAllowed);
    e.SetCheck(1);
  }
};

class frame_window : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    handled.clear();
    boldAllowed = true;
    app = std::make_unique<fw::TApplication>("Test");
    app->SetMainWindow(std::make_unique<Frame>());
    frame = static_cast<Frame*>(app->GetMainWindow());
    ASSERT_TRUE(frame->Create());
    ASSERT_TRUE(frame->AssignMenu(100));
    SetFocus(frame->GetHandle());
    Settle();
  }
  void TearDown() override {
    app.reset();
    UiTest::TearDown();
  }
  void CtrlKey(UINT vk) {
    InjectKey(VK_CONTROL, true);
    InjectKey(vk, true);
    InjectKey(vk, false);
    InjectKey(VK_CONTROL, false);
    Settle();
  }
  std::unique_ptr<fw::TApplication> app;
  Frame* frame = nullptr;
};

TEST_F(frame_window, TheMenuRunsTheEnablersAndSendsOnlyHandledCommands) {
  const HMENU file = GetSubMenu(GetMenu(frame->GetHandle()), 0);
  EXPECT_TRUE(Menu(frame->GetHandle(), {"&Datei", "&Öffnen..."}));
  // No handler on the route: the enablers gray it, nothing is sent.
  EXPECT_FALSE(Menu(frame->GetHandle(), {"&Datei", "&Beenden"}));
  EXPECT_EQ(GetMenuState(file, kQuit, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(GetMenuState(file, kBold, MF_BYCOMMAND), MF_CHECKED);
  EXPECT_TRUE(Menu(frame->GetHandle(), {"&Datei", "&Fett"}));
  EXPECT_EQ(handled, (std::vector<UINT>{kOpen, kBold}));
  // An unknown menu changes nothing; a second one replaces the first.
  EXPECT_FALSE(frame->AssignMenu(999));
  EXPECT_TRUE(IsMenu(file));
  EXPECT_TRUE(frame->AssignMenu(100));
  EXPECT_FALSE(IsMenu(file));
}

TEST_F(frame_window, AMenuAssignedBeforeTheWindowIsShownWhenItIsMade) {
  Frame early;
  ASSERT_TRUE(early.AssignMenu(100));
  ASSERT_TRUE(early.AssignMenu(100));  // the first one is not leaked
  EXPECT_FALSE(GetMenu(early.GetHandle()));
  ASSERT_TRUE(early.Create());
  EXPECT_TRUE(GetMenu(early.GetHandle()));
  EXPECT_EQ(SendMessage(early.GetHandle(), WM_NCHITTEST, 0,
                        MAKELPARAM(uint16_t(ClientOrigin(early.GetHandle()).x + 5),
                                   uint16_t(ClientOrigin(early.GetHandle()).y - 5))),
            HTMENU);
}

TEST_F(frame_window, AcceleratorsAreTranslatedBeforeTheKeysReachTheWindow) {
  fw::TAccTable table(LoadAcceleratorsA(100), true);
  frame->HAccel = table.GetHandle();
  auto& spy = Spy(frame->GetHandle());
  CtrlKey('O');
  // Ctrl+B names "Beenden", which no one handles: the key is swallowed.
  CtrlKey('B');
  EXPECT_EQ(handled, std::vector<UINT>{kOpen});
  // Only Ctrl itself reached the window; then, without the table, O does.
  const auto keysDown = [&] {
    std::vector<WPARAM> keys;
    for (const auto& e : spy.Entries())
      if (e.message == WM_KEYDOWN) keys.push_back(e.wParam);
    return keys;
  };
  EXPECT_EQ(keysDown(), (std::vector<WPARAM>{VK_CONTROL, VK_CONTROL}));
  frame->HAccel = HACCEL();
  CtrlKey('O');
  EXPECT_EQ(handled, std::vector<UINT>{kOpen});
  EXPECT_EQ(keysDown().back(), WPARAM('O'));
}

TEST_F(frame_window, ObjectMenusComeFromTheirResource) {
  struct Case {
    platform::ResId id;
    std::vector<std::pair<UINT, std::string>> items;  // (command or 0 for a separator, text)
  };
  const Case cases[] = {
      {1, {}},                                      // only the end mark
      {2, {{0, ""}, {0, ""}}},                      // two separators in a row
      {11000, {{11000, "Auffrischen"}}},
      {999, {}},                                    // no such resource
      {3, {}},                                      // no end mark: none of it
      {11900,
       {{24322, "&Ausschneiden"}, {24323, "&Kopieren"}, {24324, "&Einf\xFCgen"}, {24325, "&L\xF6schen"}, {0, ""},
        {24332, "Text ein&lesen"}, {kSave, "Text &speichern unter"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.number);
    fw::TObjectMenu menu(frame, c.id);
    std::vector<std::pair<UINT, std::string>> items;
    for (int i = 0; i < GetMenuItemCount(menu.GetHandle()); ++i) {
      char text[64];
      GetMenuStringA(menu.GetHandle(), UINT(i), text, sizeof text, MF_BYPOSITION);
      items.emplace_back(GetMenuItemID(menu.GetHandle(), i), text);
    }
    EXPECT_EQ(items, c.items);
  }
}

TEST_F(frame_window, AnObjectMenuOpensAtTheOwnersClientPoint) {
  struct Case {
    int16_t x, y;
  };
  HMENU shown;
  {
    fw::TObjectMenu menu(frame, 11900);
    shown = menu.GetHandle();
    const POINT origin = ClientOrigin(frame->GetHandle());
    for (const Case c : {Case{0, 0}, Case{25, -4}}) {
      Answers().PopupMenu("Text &speichern unter");
      EXPECT_TRUE(menu.Track(c.x, c.y));
      EXPECT_EQ(Answers().LastPopupMenu().point.x, origin.x + c.x);
      EXPECT_EQ(Answers().LastPopupMenu().point.y, origin.y + c.y);
      EXPECT_EQ(Answers().LastPopupMenu().owner, frame->GetHandle());
      EXPECT_EQ(Answers().LastPopupMenu().flags, TPM_RIGHTBUTTON);
    }
    EXPECT_EQ(handled, (std::vector<UINT>(2, kSave)));
    // Commands no one handles are grayed before the user sees them.
    Answers().PopupMenu("&Kopieren");
    EXPECT_TRUE(menu.Track(0, 0));
    EXPECT_EQ(Answers().Log().back(), "popup: &Kopieren (disabled)");
    // An empty menu shows nothing useful but does not fail.
    fw::TObjectMenu empty(frame, 999);
    EXPECT_TRUE(empty.Track(0, 0));
  }
  EXPECT_FALSE(IsMenu(shown));  // the menu goes with its object
}

// An 8 x 8 glyph of 4 bits a pixel: a black frame (table entry 0) round a
// white square (entry 15) on the button face (entry 7).
std::unique_ptr<fw::TDib> Glyph() {
  std::vector<uint8_t> info(40 + 16 * 4, 0), bits(8 * 4, 0x77);
  const auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) info[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put(0, 40), put(4, 8), put(8, 8);
  info[12] = 1, info[14] = 4;
  put(40 + 7 * 4, 0xC0C0C0);
  put(40 + 8 * 4, 0x808080);
  put(40 + 15 * 4, 0xFFFFFF);
  for (int y = 1; y < 7; ++y)
    for (int x = 1; x < 7; ++x) {
      const uint8_t index = (y == 1 || y == 6 || x == 1 || x == 6) ? 0x0 : 0xF;
      uint8_t& byte = bits[size_t(y * 4 + x / 2)];
      byte = x % 2 ? uint8_t((byte & 0xF0) | index) : uint8_t((byte & 0x0F) | index << 4);
    }
  return std::make_unique<fw::TDib>(info, bits);
}

// The colours drawn inside the gadget's bounds.
std::vector<uint32_t> Colours(fw::TGadget& gadget) {
  const auto shot = Snapshot(gadget.GetWindow()->GetHandle());
  std::vector<uint32_t> colours;
  for (int y = gadget.Bounds.top; y < gadget.Bounds.bottom; ++y)
    for (int x = gadget.Bounds.left; x < gadget.Bounds.right; ++x)
      if (const uint32_t c = shot->Get(x, y) & 0xFFFFFF; std::find(colours.begin(), colours.end(), c) == colours.end())
        colours.push_back(c);
  std::sort(colours.begin(), colours.end());
  return colours;
}

// A tool bar's buttons ask the route of the bar's parent, where their
// commands go, as the menu does: at the first idle after a message and
// whenever a modal loop runs empty. A command no one handles, or one its
// enabler refuses, greys its button (no black, no white left in the glyph)
// and a click on it sends nothing; a checked command shows its button down.
// A button whose id is kept as a negative 16-bit number (a form's own
// command) asks about the command it sends.
TEST_F(frame_window, ToolBarButtonsFollowTheirCommandsAtIdle) {
  auto* bar = new fw::TControlBar(frame);
  for (const int id : {int(kOpen), int(kQuit), int(kBold), int(int16_t(kFormCommand))})
    bar->Insert(std::make_unique<fw::TButtonGadget>(Glyph(), id));
  ASSERT_TRUE(bar->Create());
  MoveWindow(bar->GetHandle(), 0, 0, 250, 30);
  bar->LayoutSession();
  fw::TGadget& open = *bar->GadgetAt(0);
  fw::TGadget& quit = *bar->GadgetAt(1);
  auto& bold = static_cast<fw::TButtonGadget&>(*bar->GadgetAt(2));
  fw::TGadget& formCommand = *bar->GadgetAt(3);
  const std::vector<uint32_t> drawn{0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF};
  const std::vector<uint32_t> grey{0x808080, 0xC0C0C0, 0xFFFFFF};  // the glyph in shadow, the frame's light
  EXPECT_TRUE(quit.IsEnabled());
  app->IdleAction(0);
  Settle();
  EXPECT_TRUE(open.IsEnabled());
  EXPECT_FALSE(quit.IsEnabled());
  EXPECT_TRUE(bold.IsEnabled());
  EXPECT_EQ(bold.GetButtonState(), fw::TButtonGadget::kDown);
  EXPECT_TRUE(formCommand.IsEnabled());
  EXPECT_EQ(Colours(open), drawn);
  EXPECT_EQ(Colours(quit), grey);
  for (fw::TGadget* gadget : {&quit, &open, &formCommand}) {
    const POINT centre{(gadget->Bounds.left + gadget->Bounds.right) / 2, (gadget->Bounds.top + gadget->Bounds.bottom) / 2};
    Click(bar->GetHandle(), int(centre.x), int(centre.y));
  }
  EXPECT_EQ(handled, (std::vector<UINT>{kOpen, kFormCommand}));

  // Inside a modal loop: the enabler refuses from now on.
  Then([] { boldAllowed = false; }, "Fett refused");
  Then([&] { EndModal(bold.IsEnabled() ? 1 : 2, frame->GetHandle()); }, "the button looked at");
  EXPECT_EQ(RunModal(frame->GetHandle()), 2) << "the button did not follow inside the modal loop";
  EXPECT_EQ(Colours(bold), grey);
}

}  // namespace
