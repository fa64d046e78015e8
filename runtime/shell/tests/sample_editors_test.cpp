// The editors as a user of the sample project reaches them: the buttons of
// the customers' form open the remark in the memo editor and the photo in
// the picture editor, each a window of its own in the running program, and
// the editor's "Datensatz" menu moves the form's window through the records
// while the editor follows.
//
// What the test holds:
//   1. A click on the form's button opens its editor (one window, captioned
//      with the field); a second click opens no other.
//   2. "Datensatz > Nächster Datensatz" in the editor moves the data window
//      to the next record; the memo editor then shows that record's remark.
//   3. F1 in an editor asks for the editors' topic.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/win/message.h"
#include "runtime/forms/maskctlmemo.h"
#include "runtime/forms/maskctlpict.h"
#include "runtime/forms/picviewer.h"
#include "runtime/shell/tests/program_fixture.h"
#include "runtime/toolkit/kxmemoed.h"
#include "runtime/toolkit/kxrichedit.h"

namespace {

class SampleEditors : public shelltest::ProgramOnProject {
 protected:
  // The control of type T in the window below parent (at any depth), else null.
  template <typename T>
  static T* Find(win::HWND parent) {
    T* found = nullptr;
    const std::function<void(win::HWND)> walk = [&](win::HWND at) {
      win::EnumChildWindows(
          at,
          [](win::HWND child, win::LPARAM into) {
            auto** f = reinterpret_cast<T**>(into);
            if (!*f) *f = dynamic_cast<T*>(fw::TWindow::FromHandle(child));
            return true;
          },
          win::LPARAM(&found));
    };
    walk(parent);
    return found;
  }
  void Press(win::HWND button) {
    win::RECT r{};
    win::GetClientRect(button, &r);
    Click(button, r.right / 2, r.bottom / 2);
    Settle();
  }
  int32_t Record() const { return DataWindows()[0]->GetDataFrame()->GetDataSource()->GetRecNo(); }
  // F1 where the keys are: the editors' topic (the help viewer is a note).
  void F1AsksForTheEditorsTopic() {
    Answers().Help(true).Help(true);
    Key(win::VK_F1);
    Settle();
    ASSERT_FALSE(Answers().Log().empty());
    EXPECT_NE(Answers().Log().back().find(".HLP macro JC(\"\", 11100)"), std::string::npos) << Answers().Log().back();
  }
  // "Datensatz > Nächster Datensatz" of the active editor's bar.
  void Next() {
    EXPECT_TRUE(Menu(frame_->GetHandle(), {"Daten&satz", "&N\xC3\xA4" "chster Datensatz"}));
    Settle();
  }
};

TEST_F(SampleEditors, TheFormsButtonsOpenTheEditorsWhichMoveThroughTheRecords) {
  ASSERT_NO_FATAL_FAILURE(StartOnSample());
  ASSERT_EQ(DataWindows().size(), 1u);
  const win::HWND form = DataWindows()[0]->GetHandle();
  auto* memoButton = Find<forms::TMemoButton>(form);
  auto* pictureButton = Find<forms::TImageButton>(form);
  ASSERT_TRUE(memoButton) << "the customers' form has a memo button";
  ASSERT_TRUE(pictureButton) << "the customers' form has a picture button";
  EXPECT_EQ(win::GetWindowText(memoButton->GetHandle()), "Bemerkung");
  EXPECT_EQ(win::GetWindowText(pictureButton->GetHandle()), "Foto");

  // The memo editor.
  Press(memoButton->GetHandle());
  kxmemoed::TMemoEditor* memo = memoButton->GetMemoEditor();
  ASSERT_TRUE(memo) << "the memo editor opened";
  EXPECT_EQ(win::GetWindowText(memo->GetHandle()).substr(0, 13), "Memoeditor - ");
  EXPECT_EQ(win::GetActiveWindow(), frame_->GetHandle());
  EXPECT_EQ(base_->GetActiveChild()->GetHandle(), memo->GetHandle());
  const int32_t first = Record();
  const std::string firstRemark = win::GetWindowText(memoButton->GetEditor()->GetHandle());
  EXPECT_FALSE(firstRemark.empty());
  Next();
  EXPECT_EQ(Record(), first + 1);
  EXPECT_EQ(memoButton->GetMemoEditor(), memo) << "the editor stays open";
  const std::string nextRemark = win::GetWindowText(memoButton->GetEditor()->GetHandle());
  EXPECT_FALSE(nextRemark.empty());
  EXPECT_NE(nextRemark, firstRemark) << "the editor shows the next customer's remark";
  F1AsksForTheEditorsTopic();

  // The picture editor, opened from the form again.
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 11107, 0);  // "Zurück ins Datenfenster"
  Settle();
  Press(pictureButton->GetHandle());
  auto* picture = dynamic_cast<kxmemoed::TImageEditor*>(pictureButton->GetWindow());
  ASSERT_TRUE(picture) << "the picture editor opened";
  const std::string caption = win::GetWindowText(picture->GetHandle());
  EXPECT_EQ(caption.substr(0, 14), "Bildfenster - ");
  EXPECT_EQ(caption.substr(caption.size() - 4), "Foto");
  EXPECT_EQ(base_->GetActiveChild()->GetHandle(), picture->GetHandle());
  const int32_t before = Record();
  Next();
  EXPECT_EQ(Record(), before + 1);
  EXPECT_EQ(pictureButton->GetWindow(), picture);
  F1AsksForTheEditorsTopic();
  // A second press opens no other editor.
  win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, 11107, 0);
  Settle();
  const size_t windows = base_->GetMDIChildren().size();
  Press(pictureButton->GetHandle());
  EXPECT_EQ(base_->GetMDIChildren().size(), windows);
  EXPECT_EQ(pictureButton->GetWindow(), picture);
}

}  // namespace
