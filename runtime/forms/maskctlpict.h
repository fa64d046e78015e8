// The picture controls of a form: TMaskPicture shows a picture field in
// place through a hosted picture viewer; TImageButton is a button that opens
// the field's picture in a picture editor window; TKxSmallImageEditor is a
// small top-level picture window of a control.
//
// What always holds:
//   1. A changed picture is never written by the control itself: transfer
//      to the field registers the viewer's value as the field's pending
//      picture (SetBlob) only when the viewer was modified; the data source
//      writes it with the record.
//   2. Transfer to the control never replaces a picture that is registered
//      as the field's pending one, so a refresh before the write keeps the
//      user's change; any other value is reloaded from the field and the
//      viewer is unmodified then. The control holds a change (IsModified)
//      exactly while its viewer is modified.
//   3. A registration never outlives what it points at: the picture control
//      clears it when it dies still registered; an image button keeps the
//      registered picture in its element when its editor closes, and closes
//      its editor before it dies.
//   4. The viewers are read-only exactly when the control may not edit in
//      the host's record mode.
//   5. The placeholder "<field>" shows in the picture control while the
//      viewer shows nothing, when style flag 4 of the element asks for it.
//   6. The picture control shows where the keyboard is: its viewer draws a
//      focus rectangle while it has the focus, and Tab on it steps through
//      the form (the hosted-window rule 5).
#pragma once

#include <cstdint>

#include "platform/framework/frame.h"
#include "runtime/forms/maskctlbtn.h"
#include "runtime/forms/maskctlsub.h"
#include "runtime/forms/picviewer.h"
#include "runtime/toolkit/kxmemoed.h"

namespace forms {

class TMaskPicture : public TMaskSubWnd {
 public:
  static constexpr uint16_t kPlaceholderFlag = 4;
  TMaskPicture(fw::TWindow* parent, int id, int left, int top, int right, int bottom, TMaskElement* element);
  ~TMaskPicture() override;

  bool Find(fw::TEventInfo& e) override;
  void UpdateReadOnly(int32_t mode) override;
  bool Transfer(int direction) override;
  bool IsModified() override { return Viewer->Modified != 0; }
  void UpdateLook() override;
  fw::TWindow* GetChildWindow() override { return Viewer; }

  TZetPictureViewer* Viewer;

 protected:
  const char* GetClassName() override { return "kxMaskPicture"; }
};

class TImageButton : public TWindowButton, public kxmemoed::TKxEditorOwner {
 public:
  static constexpr int16_t kEditorKind = 8;
  TImageButton(fw::TWindow* parent, int id, int x, int y, int w, int h, TMaskElement* element);
  ~TImageButton() override;

  bool Find(fw::TEventInfo& e) override;
  void UpdateReadOnly(int32_t mode) override;
  bool Transfer(int direction) override;
  void WindowClosed() override;
  void ActivateOwner() override { TWindowButton::ActivateOwner(); }
  void CloseOpenedWindow() override;
  // Opens the editor, or brings the open one forward.
  void Clicked();
  // The open editor's viewer, or null.
  TZetPictureViewer* EditorViewer() const;

 private:
  // Registers the open editor's change and, when its picture is the
  // registered one, keeps that picture in the element (rule 3).
  void KeepEditorPicture();
};

// A top-level frame whose client is the picture viewer of an element; tells
// its owner when it is cleaned up.
class TKxSmallImageEditor : public kxmemoed::TKxFilledFrame {
 public:
  TKxSmallImageEditor(fw::TWindow* parent, kxmemoed::TKxEditorOwner* owner, TPictureField* element,
                      const char* title);
  // Destroys the window while the object is whole, so the owner hears of it.
  ~TKxSmallImageEditor() override { Destroy(); }

  TZetPictureViewer* Viewer;
};

}  // namespace forms
