// The controls of fields with a fixed set of values: the check box of a
// yes/no field, the radio group with one radio button per choice, and the
// combo box.
//
// What always holds:
//   1. A check box shows a value whose text begins with "N" and an empty
//      value unchecked, anything else checked. It writes "Ja" or "Nein", and
//      only after the user changed the check state since it was last loaded:
//      focusing and leaving a box stores nothing.
//   2. A check box or radio button that is not editable (its last
//      UpdateReadOnly answer) beeps at a click or Space and keeps its state.
//   3. The radio group owns its buttons; they are siblings that follow the
//      group in its host and take the control ids after the group's. The
//      stored value is the text of the checked button; a value that equals no
//      choice (ignoring case) checks none.
//   4. A refused store of a check box or radio group keeps the record
//      pending exactly like an edit's: the code is the pending validation
//      result, WM_SHOWFIELDERROR goes to the host, the transfer answers
//      false.
//   5. Radio layout: c columns (0 counts as 1), r = n / c rounded up rows in
//      the group's rectangle inset by the dialog base-unit width at the sides
//      and a quarter of its height at top and bottom; button i in column
//      i mod c and row i / c; a button in the last column, and the last
//      button, reach to the right edge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/forms/maskctl.h"

namespace forms {

class TInputField;
class TMaskRadioGroup;

// What a check box and a radio button share (rule 2): the last editable
// answer, and clicks and Space that only an editable one takes.
class TMaskChoiceButton : public TMaskCtl {
 public:
  using TMaskCtl::TMaskCtl;

  bool Find(fw::TEventInfo& e) override;
  void UpdateReadOnly(int32_t mode) override { Editable = CanEdit(mode); }
  bool IsEditable() const { return Editable; }

 protected:
  const char* GetClassName() override { return "Button"; }
  // Space on a button that may not change: the beep; true when taken.
  bool RefuseSpace(win::UINT key);
  void EvClick(win::UINT modifiers, win::POINT point);

  bool Editable = false;
};

class TMaskCheckBox : public TMaskChoiceButton {
 public:
  TMaskCheckBox(fw::TWindow* parent, int id, const char* title, int left, int top, int right, int bottom,
                TMaskElement* element);

  bool Find(fw::TEventInfo& e) override;
  bool IsModified() override;
  bool Transfer(int direction) override;
  void ShowElementValue() override;
  void UpdateLook() override;

 private:
  // Checks the box for a value text (negative length: unchanged).
  void ShowValue(const char* text, int32_t length);
  void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);

  int Loaded = 0;  // the check state last shown from the field
};

class TMaskRadioButton : public TMaskChoiceButton {
 public:
  // The group is the button's parent object; its window is the host's child.
  TMaskRadioButton(TMaskRadioGroup* group, const char* title, int left, int top, int right, int bottom,
                   TMaskElement* element);

  bool Find(fw::TEventInfo& e) override;
  TMaskRadioGroup* GetGroup() const { return Group; }

 protected:
  // The button's object belongs to its group; its window to the host.
  win::HWND DoCreate(win::HWND parent, bool hidden) override;

 private:
  void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
  fw::LRESULT EvGetDlgCode(fw::WPARAM wParam, fw::LPARAM lParam);

  TMaskRadioGroup* Group;
};

class TMaskRadioGroup : public TMaskCtl {
 public:
  TMaskRadioGroup(fw::TWindow* parent, int id, int left, int top, int right, int bottom, TMaskElement* element);
  ~TMaskRadioGroup() override;

  int32_t GetIdCount() override { return IdCount; }
  bool Create() override;
  void SetFocus() override;
  void Close() override;
  void Destroy() override;
  void Show(bool show, bool redraw) override;
  void SetBounds(const kxobject::TRect& rect) override;
  void UpdateFont() override;
  void UpdateLook() override;
  void ShowElementValue() override { Transfer(kToControl); }
  bool Transfer(int direction) override;
  bool IsModified() override;
  void UpdateReadOnly(int32_t mode) override;
  void SetupWindow() override;

  bool Find(fw::TEventInfo& e) override;
  const std::vector<TMaskRadioButton*>& Buttons() const { return ButtonList; }
  // The index of the checked button, -1 when none is checked.
  int32_t CheckedIndex() const;

 protected:
  const char* GetClassName() override { return "kxMaskRadioGroup"; }

 private:
  void BuildButtons();
  void DeleteButtons();
  void CreateButtons();
  void RaiseButtons();
  // The group draws nothing: its buttons share the host's surface.
  bool EvEraseBkgnd(win::Dc& dc);

  int32_t IdCount = 1;
  int32_t Loaded = -1;  // the button checked when the field was last loaded
  std::vector<TMaskRadioButton*> ButtonList;
};

class TMaskComboBox : public TMaskCtl {
 public:
  TMaskComboBox(fw::TWindow* parent, int id, int left, int top, int right, int bottom, TMaskElement* element);

  bool IsModified() override;
  bool Transfer(int direction) override;
  void SetupWindow() override;

 protected:
  const char* GetClassName() override { return "ComboBox"; }

 private:
  std::string Loaded;  // the text last loaded from the field
};

}  // namespace forms
