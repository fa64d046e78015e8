// The picture controls of a form over a real table: a picture changed in
// place survives a refresh and is written with the record, an image button's
// closed editor leaves the picture with its element for the write, and no
// registration outlives its control.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/mdi.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/data/zetstream.h"
#include "runtime/forms/maskctlpict.h"
#include "runtime/forms/maskmemo.h"
#include "runtime/forms/tests/forms_table_util.h"
#include "runtime/forms/tests/forms_test_util.h"
#include "runtime/forms/tests/mask_host_util.h"
#include "runtime/forms/tests/picture_test_util.h"
#include "runtime/toolkit/kxmdi.h"
#include "runtime/toolkit/tests/toolkit_ui.h"

using namespace forms;
using formstest::BmpImage;

namespace {

// Control ids: ClickButton sends kButtonId as the WM_COMMAND id, so the host can route the click
// to the button it created with that id.
constexpr int kPictureId = 300, kButtonId = 301;

// The MDI client of the main window: it makes the windows controls hand it.
class Client : public kxmdi::TKxMdiClient {
 public:
  using TKxMdiClient::TKxMdiClient;
  // Only WM_MDICREATECHILD is handled here; every other message goes to the base client. The
  // window to add comes in lParam, and the result is 1 when it was added and 0 otherwise.
  bool Find(fw::TEventInfo& e) override {
    if (e.msg != WM_MDICREATECHILD) return TKxMdiClient::Find(e);
    // The dynamic_cast gives null for a window that is not a TKxMdiChild, so such a request
    // answers 0 instead of adding it.
    auto* child = dynamic_cast<kxmdi::TKxMdiChild*>(reinterpret_cast<fw::TWindow*>(e.lParam));
    e.result = child && AddChild(child) ? 1 : 0;
    return true;
  }
};

class maskctlpict : public toolkittest::DialogTest {
 protected:
  // Both elements are bound to the same field BILD, one with the picture style and one with the
  // button style. Record 1 gets a stored bitmap; record 2 is left without one for the placeholder
  // test.
  void SetUp() override {
    DialogTest::SetUp();
    table_.Open(TempDir());
    source_ = table_.source.get();
    form_ = table_.form.get();
    picture_ = new TPictureField(nullptr, kStylePicture, TRect{0, 0, 400, 400}, "BILD");
    button_ = new TPictureField(nullptr, kStyleButton, TRect{0, 0, 400, 100}, "BILD");
    form_->AddElement(0, -1, picture_);
    form_->AddElement(0, -1, button_);
    Store(1, BmpImage());
    frame_ = new fw::TMDIFrame("Frame");
    frame_->Attr.X = 300, frame_->Attr.Y = 0, frame_->Attr.W = 500, frame_->Attr.H = 400;
    frame_->Attr.Style |= win::WS_VISIBLE;
    client_ = new Client(frame_);
    ASSERT_TRUE(frame_->Create());
    host_ = std::make_unique<formstest::TFormHost>(source_);
    // Windows that the controls hand to the host go to this client, so an image button's editor
    // opens as an MDI child of the frame.
    host_->mdiClient = client_->GetHandle();
  }
  void TearDown() override {
    // The host and its controls go first, then the frame its mdiClient points into, then the
    // table, which owns the source and form borrowed in SetUp.
    host_.reset();
    delete frame_;
    table_.Close();
    DialogTest::TearDown();
  }
  // Stores a bitmap as the embedded picture of a record.
  void Store(int32_t record, const std::string& bmp) { table_.Store(record, 2, bmp); }
  // Whether the current record stores a picture.
  bool Stored() {
    int32_t format = 0;
    // The returned format is not needed. A null stream means BILD holds no picture, and the
    // unique_ptr releases a stream that does exist.
    const std::unique_ptr<kxobject::TKxStream> stream(source_->GetBlobStream("BILD", format));
    return stream != nullptr;
  }
  TMaskPicture* MakePicture() {
    auto* ctl = new TMaskPicture(host_.get(), kPictureId, 10, 10, 210, 160, picture_);
    // The first control is created together with the host, because creating the host creates it;
    // later controls are created on their own.
    EXPECT_TRUE(host_->GetHandle() ? ctl->Create() : host_->Create());
    ctl->UpdateLook();
    return ctl;
  }
  TImageButton* MakeButton() {
    auto* ctl = new TImageButton(host_.get(), kButtonId, 220, 10, 100, 24, button_);
    EXPECT_TRUE(host_->GetHandle() ? ctl->Create() : host_->Create());
    return ctl;
  }
  void ClickButton(TImageButton* ctl) {
    // This is the notification a real click sends: the id in wParam and the control's handle in
    // lParam.
    win::SendMessage(host_->GetHandle(), win::WM_COMMAND, kButtonId, win::LPARAM(ctl->GetHandle().id));
  }

  formstest::TPictureTable table_;
  dataviews::TZetDataSource* source_ = nullptr;
  formstest::TTestMask* form_ = nullptr;
  TPictureField* picture_ = nullptr;
  TPictureField* button_ = nullptr;
  fw::TMDIFrame* frame_ = nullptr;
  Client* client_ = nullptr;
  std::unique_ptr<formstest::TFormHost> host_;
};

TEST_F(maskctlpict, TheFactoryMakesAControlOrAButtonByStyle) {
  ASSERT_TRUE(host_->Create());
  // The factory picks the class by the element's style: kStylePicture gives a TMaskPicture and
  // kStyleButton gives a TImageButton.
  std::unique_ptr<TMaskCtl> control(RootCtlFactory().CreateCtl(host_.get(), picture_));
  std::unique_ptr<TMaskCtl> button(RootCtlFactory().CreateCtl(host_.get(), button_));
  EXPECT_NE(dynamic_cast<TMaskPicture*>(control.get()), nullptr);
  EXPECT_NE(dynamic_cast<TImageButton*>(button.get()), nullptr);
}

TEST_F(maskctlpict, APictureChangedInPlaceSurvivesARefreshAndIsWrittenWithTheRecord) {
  ASSERT_GE(source_->MoveTo(1), 0);
  TMaskPicture* ctl = MakePicture();
  ctl->Transfer(kToControl);
  ASSERT_NE(ctl->Viewer->Graphic, nullptr);
  // In browse mode the viewer is read-only; after Edit, kModeEdit clears it.
  ctl->UpdateReadOnly(kModeBrowse);
  EXPECT_EQ(ctl->Viewer->ReadOnly, 1);
  // Unchanged: nothing is registered.
  ctl->Transfer(kToField);
  EXPECT_FALSE(source_->IsBlob("BILD", ctl->Viewer->GetValue()));
  ASSERT_EQ(0, source_->Edit());
  ctl->UpdateReadOnly(kModeEdit);
  EXPECT_EQ(ctl->Viewer->ReadOnly, 0);
  win::SendMessage(ctl->GetHandle(), win::WM_CLEAR);  // handed to the viewer
  EXPECT_EQ(ctl->Viewer->Graphic, nullptr);
  ctl->Transfer(kToField);
  // Once changed, the viewer's blob is registered with the source as BILD's pending value.
  EXPECT_TRUE(source_->IsBlob("BILD", ctl->Viewer->GetValue()));
  ctl->Transfer(kToControl);  // a refresh before the write
  EXPECT_EQ(ctl->Viewer->Graphic, nullptr) << "the pending picture is not reloaded";
  ASSERT_EQ(0, source_->Post());
  // The cleared picture was written, so the record no longer stores one.
  EXPECT_FALSE(Stored());
  // A control that dies registered takes its registration along.
  Store(1, BmpImage());
  ctl->Transfer(kToControl);
  ASSERT_NE(ctl->Viewer->Graphic, nullptr);
  ASSERT_EQ(0, source_->Edit());
  win::SendMessage(ctl->GetHandle(), win::WM_CLEAR);
  ctl->Transfer(kToField);
  // Only the address is kept, to check afterwards that the source no longer registers it.
  const dataviews::TBlob* registered = ctl->Viewer->GetValue();
  delete ctl;
  EXPECT_FALSE(source_->IsBlob("BILD", registered));
  ASSERT_EQ(0, source_->Post());
  // Nothing is registered, so Post leaves the restored bitmap in place.
  EXPECT_TRUE(Stored());
}

TEST_F(maskctlpict, TheEmptyControlShowsThePlaceholderWhenTheElementAsks) {
  // Record 2 stores no picture, so the control is empty and the flag alone decides what is drawn,
  // which is compared with a golden image.
  picture_->SetStyleFlags(TMaskPicture::kPlaceholderFlag);
  ASSERT_GE(source_->MoveTo(2), 0);
  TMaskPicture* ctl = MakePicture();
  ctl->Transfer(kToControl);
  EXPECT_EQ(ctl->Viewer->Graphic, nullptr);
  EXPECT_TRUE(MatchesWindowGolden(ctl->GetHandle(), ZET_FORMS_TESTS_DIR, "maskctl_picture_placeholder"));
}

TEST_F(maskctlpict, AClosedEditorLeavesTheChangedPictureWithItsElementForTheWrite) {
  ASSERT_GE(source_->MoveTo(1), 0);
  TImageButton* ctl = MakeButton();
  ClickButton(ctl);
  ASSERT_NE(ctl->GetWindow(), nullptr);
  TZetPictureViewer* viewer = ctl->EditorViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->Element, button_);
  EXPECT_NE(viewer->Graphic, nullptr) << "the stored picture";
  // The editor's title ends with the field name.
  EXPECT_TRUE(win::GetWindowText(ctl->GetWindow()->GetHandle()).ends_with(".BILD"));
  EXPECT_EQ(viewer->ReadOnly, 1);
  ASSERT_EQ(0, source_->Edit());
  // UpdateReadOnly on the button reaches the open editor's viewer.
  ctl->UpdateReadOnly(kModeEdit);
  EXPECT_EQ(viewer->ReadOnly, 0);
  win::SendMessage(viewer->GetHandle(), win::WM_CLEAR);
  EXPECT_EQ(viewer->Modified, 1);
  // A second click brings the open editor forward instead of a new one.
  fw::TWindow* editor = ctl->GetWindow();
  ClickButton(ctl);
  EXPECT_EQ(ctl->GetWindow(), editor);
  // Closing hands the changed, now empty picture to the element and registers it with the source
  // as BILD.
  ctl->CloseOpenedWindow();
  EXPECT_EQ(ctl->GetWindow(), nullptr);
  ASSERT_NE(button_->GetPicture(), nullptr);
  EXPECT_TRUE(button_->GetPicture()->IsEmpty());
  EXPECT_TRUE(source_->IsBlob("BILD", button_->GetPicture()));
  // Reopened, the editor shows the kept picture, not the stored one.
  ClickButton(ctl);
  ASSERT_NE(ctl->EditorViewer(), nullptr);
  EXPECT_EQ(ctl->EditorViewer()->Graphic, nullptr);
  ASSERT_EQ(0, source_->Post());
  EXPECT_FALSE(Stored());
  // A button that dies with its editor open keeps the editor's change too.
  Store(1, BmpImage());
  ASSERT_EQ(0, source_->Edit());
  // With the element's kept picture dropped, the transfer loads the stored bitmap into the still
  // open editor.
  button_->SetPicture(nullptr);
  ctl->Transfer(kToControl);
  ASSERT_NE(ctl->EditorViewer()->Graphic, nullptr);
  win::SendMessage(ctl->EditorViewer()->GetHandle(), win::WM_CLEAR);
  // Deleting the button with its editor open still leaves the cleared picture on the element,
  // registered for the write.
  delete ctl;
  ASSERT_NE(button_->GetPicture(), nullptr);
  EXPECT_TRUE(source_->IsBlob("BILD", button_->GetPicture()));
  ASSERT_EQ(0, source_->Post());
  EXPECT_FALSE(Stored());
}

TEST_F(maskctlpict, TheSmallEditorFillsItselfWithTheViewerAndTellsItsOwner) {
  // This owner only counts WindowClosed calls, so the test can see that each editor reports its
  // close exactly once.
  struct Owner : kxmemoed::TKxEditorOwner {
    void ActivateOwner() override {}
    void WindowClosed() override { ++closed; }
    int closed = 0;
  } owner;
  auto* editor = new TKxSmallImageEditor(nullptr, &owner, picture_, "Bild");
  editor->Attr.X = 0, editor->Attr.Y = 0, editor->Attr.W = 300, editor->Attr.H = 200;
  ASSERT_TRUE(editor->Create());
  win::RECT client, viewer;
  win::GetClientRect(editor->GetHandle(), &client);
  win::GetClientRect(editor->Viewer->GetHandle(), &viewer);
  // The viewer fills the editor's client area: its right and bottom match the editor's.
  EXPECT_EQ(viewer.right, client.right);
  EXPECT_EQ(viewer.bottom, client.bottom);
  EXPECT_EQ(editor->Viewer->Element, picture_);
  win::SendMessage(editor->GetHandle(), win::WM_CLOSE);
  EXPECT_EQ(owner.closed, 1);
  delete editor;
  // A delete after WM_CLOSE does not report a second close.
  EXPECT_EQ(owner.closed, 1);
  // Deleted while open, it tells its owner too.
  editor = new TKxSmallImageEditor(nullptr, &owner, picture_, "Bild");
  ASSERT_TRUE(editor->Create());
  delete editor;
  EXPECT_EQ(owner.closed, 2);
}

}  // namespace
