// The label and the edit of a form, the edit's pop-up choice list, and the
// link entries that a control hands to the main window when the user must
// pick a record of a linked table.
//
// What always holds for a TMaskLabel:
//   1. It has no window: Create answers true and makes none; the host draws
//      the text. Refresh invalidates the element's rectangle only when the
//      shown text changed.
//
// What always holds for a TMaskEdit:
//   1. The drop list belongs to the edit; at most one is open, and it is
//      closed whenever the edit loses the focus or moves, and by Esc. The drop button is
//      a child of the host like the edit (the host deletes both); closing or
//      destroying the edit closes its button too.
//   2. Choices never change the field directly: SelectChoice puts the text
//      into the edit and marks it modified, so the next Transfer(kToField)
//      stores it through the element's validation like typed text.
//   3. A typed key that goes into a lookup condition is a quoted engine
//      string when the key field is textual; a string constant knows no
//      escapes, so each typed '"' stands as a constant '"' of its own and the
//      pieces are joined: no typed text can end the string or add terms.
//   4. The drop list is a child of the desktop at most 8 dialog base-unit
//      lines high; when it would leave the screen at the bottom it opens
//      above the element. It opens with the entry that begins with the
//      edit's text selected (none when no entry does), so Up and Down step
//      from the value shown.
//   5. On a form the edit lies on its element's whole rectangle, frame
//      included, so it draws the element's frame itself after its own
//      painting: a field looks framed alike whether the form draws it or an
//      edit shows it, focused or not, editable or read-only. In a grid's
//      cell (the host's ControlsInCells) the cell's lines are its frame and
//      the edit draws none: no frame stands inside the cell's.
//
// What always holds for the link entries:
//   1. Texts are owned copies; the data source of the asking form is not
//      owned. Status is 0 when the engine knows the relation, else -1; a
//      TSTableEntry without a typed text has status -99.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/forms/maskctl.h"

namespace dataviews {
class TZetDataSource;
}

namespace forms {

class TComboButton;
class TInputField;
class TMaskEdit;

class TMaskLabel : public TMaskCtl {
 public:
  TMaskLabel(fw::TWindow* parent, int id, const char* title, int left, int top, int right, int bottom,
             TMaskElement* element);

  void Refresh() override;
  bool Create() override { return true; }
  // The text the host draws.
  const std::string& GetText() const { return Text; }

 protected:
  // No window, also when the host creates its children.
  win::HWND DoCreate(win::HWND, bool) override { return win::HWND(); }

 private:
  std::string Text;
  bool HasText = false;
};

// The pop-up list of an edit's choices.
class TComboListbox : public fw::TListBox {
 public:
  static constexpr int kId = 109;
  explicit TComboListbox(TMaskEdit* edit);

  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;
  int32_t ItemCount();

 protected:
  // A pop-up of the desktop, not a child of the edit's window.
  win::HWND DoCreate(win::HWND parent, bool hidden) override;

 private:
  void EvLButtonDown(win::UINT modifiers, win::POINT point);
  void EvMouseMove(win::UINT modifiers, win::POINT point);
  void EvLButtonUp(win::UINT modifiers, win::POINT point);
  fw::LRESULT EvTrack(fw::WPARAM wParam, fw::LPARAM lParam);
  // The item under a client point, -1 outside the client area.
  int32_t ItemAt(win::POINT point);
  // Captures the mouse and follows it until the button is released.
  void TrackLoop();

  TMaskEdit* Edit;
  bool Tracking = false;
};

class TMaskEdit : public TMaskCtl {
 public:
  TMaskEdit(fw::TWindow* parent, int id, const char* title, int left, int top, int right, int bottom,
            TMaskElement* element);
  ~TMaskEdit() override;

  bool Find(fw::TEventInfo& e) override;
  bool IsModified() override;
  void UpdateReadOnly(int32_t mode) override;
  void UpdateCaption() override;
  bool Create() override;
  void Close() override;
  void Destroy() override;
  void Show(bool show, bool redraw) override;
  void SetBounds(const kxobject::TRect& rect) override;
  bool Transfer(int direction) override;
  void ShowElementValue() override;
  void UpdateLook() override;
  void SetupWindow() override;
  // Opens the linked table to pick a record (kind 7 entry); beeps without
  // lookup data.
  virtual void OpenLookup();

  // Links the drop button (rule 1).
  void SetComboButton(TComboButton* button);
  TComboButton* GetComboButton() const { return Button; }
  void ToggleDropList();
  bool IsDropListOpen() const { return List != nullptr; }
  TComboListbox* GetDropList() const { return List.get(); }
  void SelectChoice(int32_t index);
  int32_t GetTextLimit() const { return TextLimit; }

 protected:
  const char* GetClassName() override { return "Edit"; }

 private:
  TInputField* Field() const;
  int32_t ChoiceCount() const;
  std::string Choice(int32_t index) const;
  int32_t FindChoice(const std::string& text) const;
  uint16_t InputHelp() const;
  // Shows a value text the element answered (negative length: unchanged).
  void ShowText(const char* text, int32_t length);
  // The style bits the element asks for.
  win::DWORD ElementStyle() const;
  void CloseDropList();
  // The open list's entry that begins with the edit's text, -1 when none.
  int32_t ListIndexOfText();
  void StopTracking();
  // Kind 4: checks the typed key against the linked table; false when the
  // user refused to pick or enter a record.
  bool CheckLookup();
  void SelectByLetter(uint8_t letter);

  fw::LRESULT EvGetDlgCode(fw::WPARAM wParam, fw::LPARAM lParam);
  void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
  fw::LRESULT EvSysKeyDown(fw::WPARAM wParam, fw::LPARAM lParam);
  void EvChar(win::UINT key, win::UINT repeat, win::UINT flags);
  void EvKillFocus(win::HWND other);
  void EvMove(win::POINT origin);
  void EvPaint();
  void EvLButtonUp(win::UINT modifiers, win::POINT point);
  void EvMouseMove(win::UINT modifiers, win::POINT point);
  fw::LRESULT EvDropButton(fw::WPARAM wParam, fw::LPARAM lParam);
  fw::LRESULT EvDropListSelect(fw::WPARAM wParam, fw::LPARAM lParam);

  int16_t TextLimit = 0;
  std::unique_ptr<TComboListbox> List;
  TComboButton* Button = nullptr;  // a child of the host (rule 1)
  bool MouseTracking = false;
};

// The request to pick or enter records of a linked table (WM_LINKREQUEST).
class TAdlEntry {
 public:
  static constexpr uint16_t kClassAdl = 1, kClassSTable = 2;

  TAdlEntry(uint16_t kind, const char* relationName, const char* formName, dataviews::TDataSource* source);
  virtual ~TAdlEntry() = default;
  TAdlEntry(const TAdlEntry&) = delete;
  TAdlEntry& operator=(const TAdlEntry&) = delete;

  virtual std::string GetPrompt() const;
  // A new data source over the entry's relation on its ".ID" index, before
  // the first record; null when the engine does not know the relation.
  virtual std::unique_ptr<dataviews::TZetDataSource> CreateDataSource() const;

  uint16_t GetKind() const { return Kind; }
  int16_t GetStatus() const { return Status; }
  uint16_t GetFlags() const { return Flags; }
  void SetFlags(uint16_t flags) { Flags = flags; }
  uint16_t GetClassCode() const { return ClassCode; }
  const std::string& GetRelationName() const { return RelationName; }
  const std::string& GetFormName() const { return FormName; }
  void SetExtraText(const char* text) { ExtraText = text ? text : "", HasExtra = text != nullptr; }

 protected:
  // The table name of the asking form's data source ("" without one).
  std::string SourceTableName() const;

  uint16_t Kind;
  int16_t Status;
  uint16_t Flags = 0xFFFF;
  uint16_t ClassCode = kClassAdl;
  std::string RelationName, FormName, ExtraText;
  bool HasExtra = false;
  dataviews::TDataSource* Source;
};

class TSTableEntry : public TAdlEntry {
 public:
  TSTableEntry(uint16_t kind, const char* relationName, const char* formName, dataviews::TDataSource* source,
               const char* fieldName, const char* typed, TMaskEdit* edit);

  std::string GetPrompt() const override;
  const std::string& GetText() const { return Typed; }
  // Puts text into the asking edit, marked modified, so that its next
  // transfer stores it.
  void SetText(const char* text);
  TMaskEdit* GetEdit() const { return Edit; }

 private:
  std::string FieldName, Typed;
  TMaskEdit* Edit;
};

// The condition "$key = value" of a lookup check; a textual key's value is
// a string constant, rule 3.
std::string LookupCondition(const std::string& keyField, const std::string& text, bool quoted);

}  // namespace forms
