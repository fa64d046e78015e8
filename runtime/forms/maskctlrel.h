// TRelationEdit: the form control of a relation field. It lists one line per
// related record (the record's key text), lets the user change, add and
// delete lines in place, has new texts resolved into records by the data
// frame, and writes the changed set back as relation entries.
//
// What always holds:
//   1. A line (TRelation) keeps the id it was loaded with (StoredId; -1 for a
//      line added here) and the id it stands for now (CurrentId; -1 while its
//      text is new and unresolved, 0 once deleted). A line is visible, and
//      counts in Count and in every line index, while CurrentId is not 0 or
//      StoredId is 0: a deleted stored line stays in the list, unseen, until
//      it is written; a deleted line that was never stored leaves at once.
//   2. Dirty is 0 when the lines equal what the engine holds, 1 when they
//      changed and every line is resolved, 2 when some line may be
//      unresolved. Only Commit turns 2 into 1, and only when no visible line
//      is left with CurrentId -1.
//   3. No line with CurrentId -1 ever reaches the engine. Without a data
//      frame to resolve new lines Commit fails with the message "Angekoppelte
//      Tabelle nicht gefunden", and the record is not written.
//   4. After a write each line's StoredId is its CurrentId and deleted lines
//      are gone, so a second write of the same set changes nothing.
//   5. Current is -1 (none), a visible line, or Count (the empty line after
//      the last, where typing adds a line). Moving to another line always
//      commits the line editor's text to the current line first.
//   6. The vertical scroll range is Count minus the whole lines the client
//      shows (never below 0), in lines; the line editor always covers the
//      current line's band.
//   7. A load whose walk over the related records another program's change
//      of the table cut short keeps the lines it read and shows the engine's
//      error in a box once: the list is not taken as all there is silently.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/scroller.h"
#include "runtime/forms/maskctledit.h"

namespace forms {

class TRelationField;

struct TRelation {
  int32_t StoredId = -1;
  int32_t CurrentId = -1;
  std::string Text;
  bool Visible() const { return CurrentId != 0 || StoredId == 0; }
};

// The in-place editor of one line: keys that move between lines or leave
// the control go to the relation edit.
class TBrowserEdit : public fw::TEdit {
 public:
  static constexpr int kId = 100;
  TBrowserEdit(fw::TWindow* parent, int16_t alignment);
  bool Find(fw::TEventInfo& e) override;

 private:
  void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
  fw::LRESULT EvGetDlgCode(fw::WPARAM wParam, fw::LPARAM lParam);
};

class TRelationEdit : public TMaskCtl {
 public:
  TRelationEdit(fw::TWindow* parent, int id, int left, int top, int right, int bottom, TMaskElement* element);
  ~TRelationEdit() override;

  bool Find(fw::TEventInfo& e) override;
  bool IsModified() override { return Dirty != 0; }
  bool Commit(bool run) override;
  bool Transfer(int direction) override;
  void UpdateReadOnly(int32_t mode) override;
  void UpdateFont() override;
  void SetupWindow() override;

  // --- the lines (rule 1: indexes count visible lines) ---
  void AddLine(int32_t currentId, const char* text);
  void SetLine(int32_t index, int32_t currentId, const char* text);
  bool GetLineText(int32_t index, std::string& text) const;
  bool IsUnresolved(int32_t index) const;
  int32_t CountResolvable() const { return Count; }
  void DeleteLine(int32_t index);
  // Makes line index current (at most Count), committing the current one.
  void MoveToLine(int32_t index);
  // The line under resolution's next visible line after index, or -1.
  int32_t NextVisible(int32_t index) const;

  int32_t GetCount() const { return Count; }
  int32_t GetCurrent() const { return Current; }
  uint16_t GetDirty() const { return Dirty; }
  int32_t GetLineHeight() const { return LineHeight; }
  const std::vector<TRelation>& GetLines() const { return Lines; }
  TBrowserEdit* GetEditor() const { return Editor; }

 protected:
  const char* GetClassName() override { return "kxRelationEdit"; }

 private:
  TRelationField* Field() const;
  // The list position of visible line index, or -1.
  int32_t NodeOf(int32_t index) const;
  void CommitCurrentLine();
  // Rule 3: resolves the first unresolved line through the data frame.
  bool ResolveLines();
  void Load();
  void Write();
  void PlaceEditor();
  void UpdateRange();
  int32_t LinesPerPage() const;
  bool Editable();
  // The relation choice (F4): a kind-2 entry to the main window.
  void OpenRelation();

  void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
  void EvLButtonDown(win::UINT modifiers, win::POINT point);
  void EvSetFocus(win::HWND other);
  void EvSize(win::UINT kind, win::SIZE size);
  void EvVScroll(win::UINT code, int thumb, win::HWND bar);
  void EvPaint();
  fw::LRESULT EvCtlColor(fw::WPARAM dc, fw::LPARAM from);

  std::vector<TRelation> Lines;
  TBrowserEdit* Editor;
  int32_t LineHeight = 20;
  uint16_t Dirty = 0;
  int32_t Current = -1;
  int32_t Count = 0;
  std::unique_ptr<win::LOGFONT> Font;
  fw::TScroller Scroller;
  win::COLORREF BackColor = win::RGB(255, 255, 255), TextColor = win::RGB(0, 0, 0);
  win::Brush BackBrush;
};

class TRelationEntry : public TAdlEntry {
 public:
  TRelationEntry(uint16_t kind, const char* relationName, const char* formName, dataviews::TDataSource* source,
                 const char* fieldName, TRelationEdit* edit, int32_t line);

  std::string GetPrompt() const override;
  // Adds a line (the frame's records marked for a kind-2 entry).
  void SetEntryText(int32_t currentId, const char* text);
  // Resolves the line under resolution.
  void SetLine(int32_t currentId, const char* text);
  std::string GetEntryText() const;
  // Whether the line under resolution is still unresolved.
  bool GetEntryId() const;
  // Steps to the next visible line; false at the last.
  bool Next();
  int32_t GetLineIndex() const { return Line; }

 private:
  std::string FieldName;
  TRelationEdit* Edit;
  int32_t Line;
};

}  // namespace forms
