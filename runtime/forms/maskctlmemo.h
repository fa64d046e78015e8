// The memo controls of a form: TMemoEdit shows the memo in place in a rich
// edit; TMemoButton opens it in a memo editor window. Neither copies the
// text into the field while the user types: each registers itself with the
// data source as the field's memo view, and the data source pulls the text
// when the record is written.
//
// What always holds:
//   1. A control loads the field's text only while it is not the field's
//      registered view: a text changed here and not yet written survives
//      every refresh of the form.
//   2. Transfer(kToField) registers the control only when its text was
//      changed; it writes nothing itself.
//   3. A closed memo editor leaves nothing behind that refers to it: a
//      changed text (or one registered) becomes the element's kept text, and
//      the element is registered in its place.
//   4. A control never leaves the data source pointing at it or at its
//      element once it goes (its window is cleaned up): a text still pending
//      then is written into the pending record first, through the memo
//      stream, exactly as the record's write would, so a change of form
//      neither loses it nor leaves a dangling view.
//   5. The memo edit's look follows its state alone: black on white while
//      its rich edit has the focus and takes input, whatever was committed
//      before (a record move, a new record), the element's colours in every
//      other state. Whatever changes the focus, the read-only state, the
//      record mode or the element's colours shows that look at once, so no
//      path (an edit undone, a mode left while the focus is elsewhere)
//      leaves a white box on a form that only shows the memo, nor the
//      element's colours on a memo that takes the keys.
//   6. Both rich edits (in place and in the memo editor) offer "save as"
//      exactly when the memo element's display flag allows it: the flag is
//      their CanSaveText.
//   7. A memo holds a text of any length, and neither rich edit cuts it:
//      both take kMemoTextLimit characters, far more than a memo is ever
//      given, so a long memo loads whole and a long paste goes in whole (a
//      rich edit's own limit would drop the rest unseen, and the next
//      write would lose it from the record).
#pragma once

#include <string>

#include "runtime/data/datasrc.h"
#include "runtime/forms/maskctlbtn.h"
#include "runtime/forms/maskctlsub.h"
#include "runtime/toolkit/kxmemoed.h"
#include "runtime/toolkit/kxrichedit.h"

namespace forms {

// The text limit of both memo rich edits (rule 7).
constexpr int kMemoTextLimit = 0x7FFFFFFE;

class TMemoEdit : public TMaskSubWnd, public dataviews::TDataSource::IMemoView {
 public:
  static constexpr int kRichEditId = 17;
  TMemoEdit(fw::TWindow* parent, int id, int left, int top, int right, int bottom, TMaskElement* element);
  ~TMemoEdit() override;

  bool IsModified() override;
  // Rule 5 after each of them.
  bool Commit(bool run) override;
  void UpdateReadOnly(int32_t mode) override;
  void UpdateLook() override;
  void UpdateFont() override;
  bool Transfer(int direction) override;
  fw::TWindow* GetChildWindow() override { return RichEdit; }
  void SetupWindow() override;
  void CleanupWindow() override;
  void WriteText(kxobject::TKxStream& stream) override;
  kxrichedit::TKxRichEdit* GetRichEdit() const { return RichEdit; }

 protected:
  const char* GetClassName() override { return "kxMemoEdit"; }
  bool Find(fw::TEventInfo& e) override;

 private:
  void SetReadOnly(bool readOnly);
  // Rule 5: black on white, or the element's colours.
  void ShowLook();
  // The rich edit took or lost the focus: rule 5.
  void EnFocusChanged();

  kxrichedit::TKxRichEdit* RichEdit;
};

class TMemoButton : public TWindowButton,
                    public dataviews::TDataSource::IMemoView,
                    public kxmemoed::TKxEditorOwner {
 public:
  TMemoButton(fw::TWindow* parent, int id, int left, int top, int right, int bottom, TMaskElement* element);
  ~TMemoButton() override;

  void UpdateReadOnly(int32_t mode) override;
  bool Transfer(int direction) override;
  void WindowClosed() override;
  void ActivateOwner() override { TWindowButton::ActivateOwner(); }
  void CleanupWindow() override;
  void WriteText(kxobject::TKxStream& stream) override;
  // The open editor's rich edit, or null.
  kxrichedit::TKxRichEdit* GetEditor() const;
  kxmemoed::TMemoEditor* GetMemoEditor() const;

 protected:
  // Opens the editor, or brings the open one forward.
  void Click() override;

 private:
  // Rule 4: the editor closed, the pending text written.
  void LetGo();
};

}  // namespace forms
