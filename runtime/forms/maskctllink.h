// TLinkEdit: the form control of a link field (one record of a linked table
// by its automatic number), the link entry it hands to the main window, and
// the two entries of the same family that data frames make (the records
// linked to the current one; a modal run of a form).
//
// What always holds for a TLinkEdit:
//   1. LinkState is 1 exactly while the field must be written from LinkId at
//      the next Transfer(kToField); loading the field (kToControl) clears
//      both, and a write that succeeded clears the state.
//   2. Transfer(kToField) writes nothing while the text is unchanged. A
//      cleared text (or a form window without a data frame to ask) stores
//      link id 0 without asking the engine; a typed key becomes the linked
//      record's automatic number (ZetRltnGetAutoNo); a key that names no
//      record asks the main window with a kind-3 entry, and an answer below 1
//      (nobody chose or entered a record) fails the transfer and writes
//      nothing.
//   3. The engine's answer to the store is taken like every control's: a
//      negative code is the pending validation result (TMaskCtl rule 3).
//   4. A read-only link edit (ES_READONLY) or one without an element ignores
//      SetLink.
//   5. Entries live on the stack of the call that sends them; the receiver of
//      WM_LINKREQUEST keeps nothing of them after it answered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/forms/maskctledit.h"

namespace forms {

class TAdlField;

// The entry kinds the controls send and the wParam of WM_LINKREQUEST are
// the host interface's (maskctlhost.h); the data frame answers them.

// The form menus' command "Ko&pplung\tF4": open the link.
constexpr int kCmOpenLink = 10555;

// Sends entry to the host's main window (rule 5); the answer, or 0 when there
// is no main window to ask.
win::LRESULT SendLinkRequest(TMaskCtlHost* host, TAdlEntry& entry);
// Whether the host's main window can answer link requests (a data frame).
bool HasDataFrame(TMaskCtlHost* host);
// The table a link or relation field points to: the target the engine
// describes, else the one its stored field name carries in parentheses
// ("ORT: (ORTE)"; a relation table's second field "R-ORTE(ORTE): ").
std::string LinkTarget(const TAdlField& field);
// The missing linked table's message box.
void ShowLinkedTableMissing(win::HWND owner);

class TLinkEdit : public TMaskEdit {
 public:
  TLinkEdit(fw::TWindow* parent, int id, int left, int top, int right, int bottom, TMaskElement* element);

  bool Find(fw::TEventInfo& e) override;
  bool Transfer(int direction) override;
  // The drop button and F4 open the link, not a lookup.
  void OpenLookup() override { OpenLink(); }
  // Asks the main window to choose the linked record (kind 1 entry).
  virtual void OpenLink();
  // The data frame's choice: id and the text to show (rule 4).
  void SetLink(int32_t id, const char* text);
  // The id chosen or typed when the edit is modified, else the stored one.
  int32_t GetLinkId();
  uint16_t GetLinkState() const { return LinkState; }

 private:
  // Field name, linked table and form name of the element.
  std::string FieldName() const;
  std::string LinkedTable() const;
  std::string FormName() const;
  // Step 2 and 3 of the write: the typed key as an automatic number; false
  // when it names no record and nobody chose one.
  bool ResolveTyped();

  int32_t LinkId = 0;
  uint16_t LinkState = 0;
};

class TLinkEntry : public TAdlEntry {
 public:
  TLinkEntry(uint16_t kind, const char* relationName, const char* formName, dataviews::TDataSource* source,
             const char* fieldName, TLinkEdit* edit);

  std::string GetPrompt() const override;
  void SetLinkText(int32_t id, const char* text);
  std::string GetWindowText() const;
  // The link id, and with one the edit's text.
  int32_t GetLink(std::string& text) const;
  TLinkEdit* GetEdit() const { return Edit; }

 private:
  std::string FieldName;
  TLinkEdit* Edit;
};

// The records linked to the asking form's current record (made by the data
// frame).
class TAdlLinkedView : public TAdlEntry {
 public:
  TAdlLinkedView(uint16_t kind, dataviews::TDataSource* source, const char* relationName, const char* formName);

  std::string GetPrompt() const override;
  // A detail source over the relation's ".ID" order, linked to the asking
  // source's current record; null when the engine refuses.
  std::unique_ptr<dataviews::TZetDataSource> CreateDataSource() const override;
  // The view a linked view opens in (1 form view, 2 table view, 0 the
  // form's own choice).
  int32_t GetView() const { return View; }
  void SetView(int32_t view) { View = view; }

 private:
  int32_t View = 0;
};

// A modal run of a form, without an asking source.
class TModalExecution : public TAdlEntry {
 public:
  TModalExecution(uint16_t kind, const char* relationName, const char* formName, const char* extraText);
  std::string GetPrompt() const override { return HasExtra ? ExtraText : std::string(); }
};

}  // namespace forms
