// The questions added for saving, fonts and find/replace, asked through the
// provider: what the owner of a find dialog receives for each button, and how
// save and font answers reach the caller.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/testing/ui.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

namespace {

using namespace win;

// One notification as the owner window saw it. The defaulted == lets a whole vector of them be
// compared with the expected list in one check.
struct Received {
  DWORD flags;
  std::string findWhat, replaceWith;
  bool operator==(const Received&) const = default;
};
// Global because OwnerProc is a plain window procedure. SetUp clears it, so each test sees only
// its own notifications.
std::vector<Received> received;

LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // FindReplaceMessage() is a value known only at run time, so it is compared here rather than
  // used as a case label. The request's fields are copied at once, so each entry keeps the texts
  // and flags of its own button.
  if (m == dialogs::FindReplaceMessage()) {
    const auto* r = reinterpret_cast<const dialogs::FindReplaceRequest*>(l);
    received.push_back({r->flags, r->findWhat, r->replaceWith});
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

class questions : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    received.clear();
    // The class is registered only once per process; later tests find it and reuse it. A failed
    // registration stops SetUp.
    if (!GetClassInfo("QuestionOwner", nullptr)) {
      WNDCLASS wc;
      wc.lpfnWndProc = OwnerProc;
      wc.lpszClassName = "QuestionOwner";
      ASSERT_TRUE(RegisterClass(wc));
    }
    owner = CreateWindowEx(0, "QuestionOwner", "Besitzer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                           nullptr, 0);
  }
  HWND owner;
};

TEST_F(questions, find_replace_session_sends_each_button_with_its_texts_and_options) {
  dialogs::FindReplaceRequest request;
  request.owner = owner;
  // In the expectations FR_HIDEUPDOWN stays in every entry. FR_DOWN appears only when the button
  // passes it or passes no options (ReplaceAll, Close), so Replace with FR_WHOLEWORD alone has no
  // FR_DOWN. Find Next sends an empty replace text, and Close repeats the last texts, x and yy.
  request.flags = dialogs::FR_DOWN | dialogs::FR_HIDEUPDOWN;
  request.findWhat = "alt";
  request.replace = true;
  auto session = dialogs::AskFindReplace(request);
  ASSERT_TRUE(session);
  zettest::ScriptedFindReplace* user = Answers().FindReplaceSession();
  // The scripted user is the same object the caller holds as its session.
  ASSERT_EQ(user, session.get());
  user->FindNext("Müll", dialogs::FR_DOWN | dialogs::FR_MATCHCASE);
  user->Replace("a", "b", dialogs::FR_WHOLEWORD);
  user->ReplaceAll("x", "yy");
  user->Close();
  const DWORD hide = dialogs::FR_HIDEUPDOWN;
  const std::vector<Received> expected = {
      {hide | dialogs::FR_FINDNEXT | dialogs::FR_DOWN | dialogs::FR_MATCHCASE, "Müll", ""},
      {hide | dialogs::FR_REPLACE | dialogs::FR_WHOLEWORD, "a", "b"},
      {hide | dialogs::FR_REPLACEALL | dialogs::FR_DOWN, "x", "yy"},
      {hide | dialogs::FR_DIALOGTERM | dialogs::FR_DOWN, "x", "yy"},
  };
  EXPECT_EQ(received, expected);
  EXPECT_TRUE(session->Closed());
  // After Close, another button press reports a nonfatal failure mentioning "closed" and sends
  // nothing, as the size check below confirms.
  EXPECT_NONFATAL_FAILURE(user->FindNext("z"), "closed");
  EXPECT_EQ(received.size(), expected.size());
  session.reset();
  // Releasing the session clears the provider's pointer to it.
  EXPECT_EQ(Answers().FindReplaceSession(), nullptr);
  EXPECT_EQ(Answers().Log(), (std::vector<std::string>{"replace: alt", "findreplace: next Müll|",
                                                       "findreplace: replace a|b", "findreplace: all x|yy",
                                                       "findreplace: close x|yy"}));
}

TEST_F(questions, save_and_font_answers_reach_the_caller) {
  // The queued answers are used in order. The first chooses the path, and the second makes the
  // next save question answer false.
  Answers().SaveFile("/tmp/neu.txt").SaveFile("", true);
  dialogs::OpenFileRequest save;
  save.owner = owner;
  save.title = "Text speichern unter";
  save.defaultExt = ".txt";
  ASSERT_TRUE(dialogs::AskSaveFile(save));
  EXPECT_EQ(save.chosen, "/tmp/neu.txt");
  EXPECT_FALSE(dialogs::AskSaveFile(save));

  // The lambda edits the request as a user would. The nullptr answer makes the second font
  // question answer false.
  Answers()
      .ChooseFont([](dialogs::ChooseFontRequest& r) {
        r.logFont.lfWeight = 700;
        r.pointSize = 120;
      })
      .ChooseFont(nullptr);
  dialogs::ChooseFontRequest font;
  font.owner = owner;
  std::snprintf(font.logFont.lfFaceName, LF_FACESIZE, "Arial");
  ASSERT_TRUE(dialogs::AskChooseFont(font));
  EXPECT_EQ(font.logFont.lfWeight, 700);
  EXPECT_EQ(font.pointSize, 120);
  EXPECT_FALSE(dialogs::AskChooseFont(font));
  // Every question is logged, the refused ones too.
  EXPECT_EQ(Answers().Log(), (std::vector<std::string>{"save: Text speichern unter", "save: Text speichern unter",
                                                       "font: Arial", "font: Arial"}));
}

TEST_F(questions, without_a_provider_nothing_is_asked) {
  // Without a provider, each Ask answers false or null.
  dialogs::SetInteractionProvider(nullptr);
  dialogs::OpenFileRequest save;
  dialogs::ChooseFontRequest font;
  dialogs::FindReplaceRequest find;
  EXPECT_FALSE(dialogs::AskSaveFile(save));
  EXPECT_FALSE(dialogs::AskChooseFont(font));
  EXPECT_EQ(dialogs::AskFindReplace(find), nullptr);
}

}  // namespace
