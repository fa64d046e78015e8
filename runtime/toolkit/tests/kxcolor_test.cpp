// The colour combo box and the colour button driven headless: what each
// entry shows, and the colour question adding entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "runtime/toolkit/kxcolor.h"
#include "runtime/toolkit/kxfont.h"
#include "runtime/toolkit/tests/toolkit_ui.h"

namespace {

using kxctl::TKxColorBtn;
using kxctl::TKxColorComboBox;

// Ids of the combo box and the colour button, used in the commands the owner receives.
constexpr int kComboId = 301, kButtonId = 302;

// Records the texts and outlined boxes an entry draws.
class Recorder : public win::DcOutput {
 public:
  void LineTo(const win::Dc&, win::POINT, win::POINT) override {}
  void Poly(const win::Dc&, bool, std::span<const win::POINT>) override {}
  void Box(const win::Dc&, uint16_t, const win::RECT&, int, int) override { ++boxes; }
  void SetPixel(const win::Dc&, int, int, win::COLORREF) override {}
  void FillRegion(const win::Dc&, uint16_t, const win::Region&, const win::Brush*, int, int) override {}
  void PatBlt(const win::Dc&, int, int, int, int, win::DWORD) override {}
  void Text(const win::Dc&, int, int, win::UINT, const win::RECT*, std::string_view t, const int*) override {
    text += std::string(t);
  }
  void Dib(const win::Dc&, const win::RECT&, const win::RECT&, std::span<const uint8_t>, std::span<const uint8_t>,
           win::UINT, win::DWORD) override {}
  std::string text;
  int boxes = 0;
};

// Every test starts with an owner-drawn drop-down combo box and a colour button tied to that box
// and to the fixture's array of custom colours, the box filled with the five colours below.
class kxcolor : public toolkittest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    combo = new TKxColorComboBox(owner_, kComboId, 10, 10, 180, 160,
                                 win::CBS_DROPDOWNLIST | win::CBS_OWNERDRAWFIXED | win::WS_VSCROLL);
    button = new TKxColorBtn(owner_, kButtonId, "&Farbe...", 200, 10, 80, 24, combo, custom);
    ASSERT_TRUE(combo->Create());
    ASSERT_TRUE(button->Create());
    for (win::COLORREF c : colors) Add(c);
  }
  // The entry text is "x"; EachEntryShowsItsSwatchAndName shows that the name drawn comes from the
  // colour in the item data.
  void Add(win::COLORREF color) {
    const auto i = win::SendMessage(combo->GetHandle(), win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>("x"));
    win::SendMessage(combo->GetHandle(), win::CB_SETITEMDATA, win::WPARAM(i), win::LPARAM(color));
  }
  int Count() { return int(win::SendMessage(combo->GetHandle(), win::CB_GETCOUNT)); }
  int Selection() { return int(win::SendMessage(combo->GetHandle(), win::CB_GETCURSEL)); }
  win::COLORREF Data(int i) {
    return win::COLORREF(win::SendMessage(combo->GetHandle(), win::CB_GETITEMDATA, win::WPARAM(i)));
  }
  // Sends the owner the BN_CLICKED command that a click on the button would produce.
  void Click() { win::SendMessage(owner_->GetHandle(), win::WM_COMMAND, win::MAKEWPARAM(kButtonId, win::BN_CLICKED),
                                  win::LPARAM(button->GetHandle().id)); }

  // Transparent, the different-colour marker, two named colours and one without a name.
  const std::vector<win::COLORREF> colors = {kxfont::kTransparentColor, kxctl::kDifferentColor, win::RGB(255, 0, 0),
                                             win::RGB(255, 255, 255), win::RGB(0x12, 0x34, 0x56)};
  win::COLORREF custom[16] = {};
  TKxColorComboBox* combo = nullptr;
  TKxColorBtn* button = nullptr;
};

TEST_F(kxcolor, EachEntryShowsItsSwatchAndName) {
  struct Case {
    win::COLORREF color;
    const char* text;
    int boxes;  // outlined swatches: the hatch of transparent, white's frame
  };
  // Each name starts with a space; transparent and white each draw one outlined box, the other
  // colours none.
  const Case cases[] = {
      {kxfont::kTransparentColor, " Durchsichtig", 1}, {kxctl::kDifferentColor, " unterschiedlich", 0},
      {win::RGB(255, 0, 0), " Rot", 0},               {win::RGB(255, 255, 255), " Wei\xDF", 1},
      {win::RGB(0x12, 0x34, 0x56), " benutzerdefiniert", 0},
  };
  for (const Case& c : cases) {
    // Selected and unselected rows must draw the same text and boxes.
    for (const win::UINT state : {win::UINT(0), win::ODS_SELECTED}) {
      win::Dc dc(win::CreateBitmap(200, 20, 32));
      auto recorder = std::make_unique<Recorder>();
      Recorder* seen = recorder.get();
      dc.SetOutput(std::move(recorder));
      // An odd text colour, so the test can see that DrawItem puts it back.
      dc.SetTextColor(win::RGB(1, 2, 3));
      win::DRAWITEMSTRUCT item;
      item.itemAction = win::ODA_DRAWENTIRE;
      item.itemState = state;
      item.hDC = &dc;
      item.rcItem = {0, 0, 200, 20};
      item.itemData = intptr_t(c.color);
      combo->DrawItem(item);
      EXPECT_EQ(seen->text, c.text) << c.text;
      EXPECT_EQ(seen->boxes, c.boxes) << c.text;
      EXPECT_EQ(dc.Current().textColor, win::RGB(1, 2, 3)) << c.text;  // put back
      EXPECT_EQ(dc.Current().bkMode, win::OPAQUE) << c.text;
    }
  }
}

TEST_F(kxcolor, TheButtonAddsEachChosenColourAndACancelChangesNothing) {
  // The first answer cancels the question, and the count stays at five.
  Answers().ChooseColor(0, true);
  Click();
  EXPECT_EQ(Count(), 5);
  EXPECT_EQ(Answers().LastChooseColor().flags, 0u);  // nothing selected: no colour to start with
  EXPECT_EQ(Answers().LastChooseColor().customColors, custom);

  // Selecting red makes the next question start from red, with CC_RGBINIT set.
  win::SendMessage(combo->GetHandle(), win::CB_SETCURSEL, 2);
  // One green answer for each of the next two clicks.
  Answers().ChooseColor(win::RGB(0, 128, 0));
  Answers().ChooseColor(win::RGB(0, 128, 0));
  Click();
  EXPECT_EQ(Answers().LastChooseColor().flags, dialogs::CC_RGBINIT);
  EXPECT_EQ(Answers().LastChooseColor().color, win::RGB(255, 0, 0));
  Click();
  // The second question starts from green, so the entry added by the first answer was selected.
  EXPECT_EQ(Answers().LastChooseColor().color, win::RGB(0, 128, 0));  // the new entry is selected
  ASSERT_EQ(Count(), 7);
  // A repeated colour still adds an entry: 5 and 6 are both green, and the newer one is selected.
  for (int i : {5, 6}) EXPECT_EQ(Data(i), win::RGB(0, 128, 0));
  EXPECT_EQ(Selection(), 6);
  // The log holds each question's starting colour in hex: black when nothing was selected, then
  // red, then green.
  EXPECT_EQ(Answers().Log(), (std::vector<std::string>{"color: 000000", "color: FF0000", "color: 008000"}));

  // Without custom colours of its own the button lends each question fresh black ones.
  auto* plain = new TKxColorBtn(owner_, kButtonId + 1, "x", 300, 10, 40, 24, nullptr, nullptr);
  ASSERT_TRUE(plain->Create());
  Answers().ChooseColor(0, true);
  plain->BNClicked();
  // Even with no array of its own, the button passes the question one.
  EXPECT_NE(Answers().LastChooseColor().customColors, nullptr);
}

TEST_F(kxcolor, TheFieldAndTheListDrawTheEntries) {
  win::SendMessage(combo->GetHandle(), win::CB_SETCURSEL, 3);
  Settle();
  EXPECT_TRUE(MatchesWindowGolden(combo->GetHandle(), ZET_TOOLKIT_TESTS_DIR, "color_combo_field"));
  win::SendMessage(combo->GetHandle(), win::CB_SHOWDROPDOWN, 1);
  Settle();
  win::HWND list;
  // The open drop-down list is the visible list box among the top-level windows.
  for (win::HWND h : win::GetChildren(nullptr))
    if (win::GetClassName(h) == win::kListBoxClass && win::IsWindowVisible(h)) list = h;
  ASSERT_TRUE(list);
  EXPECT_TRUE(MatchesWindowGolden(list, ZET_TOOLKIT_TESTS_DIR, "color_combo_list"));
  win::SendMessage(combo->GetHandle(), win::CB_SHOWDROPDOWN, 0);
}

}  // namespace
