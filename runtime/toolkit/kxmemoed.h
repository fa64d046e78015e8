// The memo editor and the picture editor: document windows that a form
// control (their owner) opens for one memo or picture field, and that move
// the owner's data window through the records.
//
// What always holds:
//   1. An editor never owns its owner: it tells the owner when it gets the
//      focus (ActivateOwner, before the focus moves on into its client) and
//      once when it ends (WindowClosed: the memo editor when its window is
//      cleaned up, the picture editor when the object is deleted); the owner
//      then forgets the editor.
//   2. Closing an editor asks nothing: CanClose answers true even when the
//      text or picture was changed; saving is the owner's business.
//   3. The navigation commands 11100-11106 send 2042 (wParam 0, lParam -1
//      first, -2 previous, -3 next, -4 last, -5 previous mark, -6 next mark)
//      to the owner's parent window, the data window. "Zurück ins
//      Datenfenster" (11107) closes the memo editor; the picture editor only
//      sends 2043 (0, 0) there.
//   4. The memo editor wraps its text at the window's width; reading a text
//      file into it marks it modified.
//   5. The picture editor's client is the viewer its settings make (the
//      application shell's picture viewer), or a plain picture viewer
//      without settings.
//   6. Both memo editors carry the icon "MMD_ICON" (big and small) once
//      their window is set up, the picture editor "PED_ICON".
//   7. The small memo editor is a top-level frame whose client, a rich edit
//      (id 100) without border, always fills it; its text is in "Arial" at
//      10 points, kept by the editor while its window lives. It tells its
//      owner once, when its window is cleaned up (also when the object is
//      deleted while the window is open).
//   8. F1 in either editor asks for the help of its first navigation
//      command (11100), the topic of the editors.
#pragma once

#include <cstdint>

#include "platform/framework/frame.h"
#include "platform/framework/window.h"
#include "runtime/toolkit/kxrichedit.h"
#include "runtime/toolkit/kxmdi.h"
#include "runtime/toolkit/kxtexted.h"
#include "runtime/toolkit/kxviewer.h"

namespace kxmemoed {

constexpr win::UINT WM_NAVIGATERECORD = win::WM_USER + 1018;  // 2042
constexpr win::UINT WM_BACKTODATA = win::WM_USER + 1019;      // 2043
constexpr int kCmFirstRecord = 11100;
constexpr int kCmPreviousRecord = 11101;
constexpr int kCmNextRecord = 11102;
constexpr int kCmLastRecord = 11103;
constexpr int kCmPreviousMark = 11105;
constexpr int kCmNextMark = 11106;
constexpr int kCmBackToData = 11107;

// The form control that opened an editor (rule 1). It is a window; its
// parent is the data window the editor navigates.
class TKxEditorOwner {
 public:
  virtual ~TKxEditorOwner() = default;
  virtual void ActivateOwner() = 0;
  virtual void WindowClosed() = 0;
};

// What a picture editor's viewer is made from (rule 5).
class TKxViewerSettings {
 public:
  virtual ~TKxViewerSettings() = default;
  virtual kxobject::TPictureViewer* MakeViewer(fw::TWindow* parent, const char* title) = 0;
};

// What both editors do for their owner (rules 1-3), over their window base.
template <class Base>
class TOwnedEditor : public Base {
 public:
  template <class... Args>
  explicit TOwnedEditor(TKxEditorOwner* owner, Args&&... args) : Base(args...), Owner(owner) {}

  bool CanClose() override { return true; }
  // Rule 8.
  uint16_t GetHelpContext() override { return kCmFirstRecord; }
  bool Find(fw::TEventInfo& e) override {
    static const fw::TResponseTable table{
        fw::OnCommand<kCmFirstRecord, &TOwnedEditor::CmFirst>(),
        fw::OnCommand<kCmPreviousRecord, &TOwnedEditor::CmPrevious>(),
        fw::OnCommand<kCmNextRecord, &TOwnedEditor::CmNext>(),
        fw::OnCommand<kCmLastRecord, &TOwnedEditor::CmLast>(),
        fw::OnCommand<kCmPreviousMark, &TOwnedEditor::CmPreviousMark>(),
        fw::OnCommand<kCmNextMark, &TOwnedEditor::CmNextMark>(),
        fw::OnCommand<kCmBackToData, &TOwnedEditor::CmBackToData>(),
        fw::OnWm<win::WM_SETFOCUS, &TOwnedEditor::EvSetFocus>()};
    return table.Search(e) || Base::Find(e);
  }

  TKxEditorOwner* Owner;

 protected:
  // The owner's parent window, the data window.
  win::HWND DataWindow() const {
    const auto* control = dynamic_cast<const fw::TWindow*>(Owner);
    return control && control->GetParent() ? control->GetParent()->GetHandle() : win::HWND();
  }
  void Navigate(win::LPARAM how) { win::SendMessage(DataWindow(), WM_NAVIGATERECORD, 0, how); }
  virtual void CmBackToData() = 0;

 private:
  void CmFirst() { Navigate(-1); }
  void CmPrevious() { Navigate(-2); }
  void CmNext() { Navigate(-3); }
  void CmLast() { Navigate(-4); }
  void CmPreviousMark() { Navigate(-5); }
  void CmNextMark() { Navigate(-6); }
  void EvSetFocus(win::HWND) {
    if (Owner) Owner->ActivateOwner();
  }
};

class TMemoEditor : public TOwnedEditor<kxtexted::TKxMdiTextEditor> {
 public:
  TMemoEditor(fw::TMDIClient* parent, TKxEditorOwner* owner, const char* name, int16_t kind);

  void SetupWindow() override;
  void CleanupWindow() override;
  bool Find(fw::TEventInfo& e) override;

 protected:
  const char* GetClassName() override { return "kxMemoEditor"; }
  uint32_t CaptionString() const override { return 52400; }  // "Memoeditor - "
  void CmBackToData() override { CloseWindow(); }
  void CmReadText();
};

class TImageEditor : public TOwnedEditor<kxmdi::TKxMdiChild> {
 public:
  // settings may be null (rule 5).
  TImageEditor(fw::TMDIClient* parent, TKxEditorOwner* owner, const char* name, int16_t kind,
               TKxViewerSettings* settings);
  ~TImageEditor() override;

  void SetupWindow() override;

  // The viewer's picture under the title, with the client's printer (a
  // printer of its own outside a runtime client), after the print question.
  void Print(int32_t how, const char* title) override;

  kxobject::TPictureViewer* Viewer;

 protected:
  const char* GetClassName() override { return "WZETPictureEditor"; }
  void CmBackToData() override { win::SendMessage(DataWindow(), WM_BACKTODATA, 0, 0); }
};

// A small editor's frame: a top-level frame that one child window (the
// filler, set by the derived class) covers whole, and that tells its owner
// when it is cleaned up.
class TKxFilledFrame : public fw::TFrameWindow {
 public:
  TKxFilledFrame(fw::TWindow* parent, TKxEditorOwner* owner, const char* title)
      : fw::TFrameWindow(parent, title), Owner(owner) {}

  bool Find(fw::TEventInfo& e) override;
  // The frame's own clean-up, then the owner hears of it.
  void CleanupWindow() override;

  TKxEditorOwner* Owner;

 protected:
  // The filler over the whole client area of that size (nothing before the
  // filler has its window).
  void Fill(win::SIZE size);

  fw::TWindow* Filler = nullptr;

 private:
  void EvSize(win::UINT kind, win::SIZE size);
};

// A top-level window that edits one memo text for its owner (rules 6, 7).
class TKxSmallMemoEditor : public TKxFilledFrame {
 public:
  static constexpr int kEditorId = 100;

  TKxSmallMemoEditor(fw::TWindow* parent, TKxEditorOwner* owner, const char* title);
  // Destroys the window while the object is whole, so the owner hears of it.
  ~TKxSmallMemoEditor() override { Destroy(); }

  void SetupWindow() override;
  void CleanupWindow() override;

  const win::LOGFONT& GetFont() const { return Font; }

  kxrichedit::TKxRichEdit* Editor;

 private:
  win::LOGFONT Font{};  // the editor's font while the window lives
};

}  // namespace kxmemoed
