// The sort order dialog: an editor of the components of an index
// description (columns or one computed expression, each with an optional
// length), and the dialog on resource 11006 that hands the finished
// description to its caller.
//
// What always holds:
//   1. The component list ends with one empty entry (the list editor of
//      dlgparts.h); a component is a column name or an expression,
//      optionally ":" and a length of 1 to 255, never ending in ":".
//   2. A computed component (an expression the engine does not analyse as a
//      single column) stands alone: while one is in the list nothing else
//      is added beside it, and it is never added beside other components.
//      The computed flag is set exactly while the list holds one.
//   3. The description is the components joined by ", " in list order. No
//      component is taken whose addition would make the description longer
//      than 255 characters, so the description is never cut; a refused
//      insert or replace leaves the list as it was.
//   4. The transfer out writes the description when it passes the engine's
//      check, else the empty text; the text is at most 255 characters.
//   5. Enter while the column field or the length field has the focus
//      inserts the component and keeps the dialog open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/dataviews/dlgparts.h"
#include "runtime/toolkit/kxdialogs.h"

namespace dataviews {

constexpr size_t kDescriptionMax = 255;

// A component split at its first ":" outside quotes: the column or
// expression, and the length text (empty without ":").
struct TComponentParts {
  std::string column, length;
  bool operator==(const TComponentParts&) const = default;
};
TComponentParts SplitComponent(const std::string& component);

// The component list as the editor holds it: the real entries, the
// selected position (entries.size() for the empty entry) and the flag.
struct TComponentList {
  std::vector<std::string> entries;
  int selected = 0;
  bool computed = false;
};

// Checks the entered column and length for an insert at the selected
// position or a replace of the selected entry; the text is the component.
// computed tells whether it is a computed one.
TChecked CheckComponent(int32_t relation, const TComponentList& list, bool replace, const std::string& column,
                        const std::string& length, bool& computed);
// The description of the components, checked by the engine (rule 4).
TChecked BuildSortDescription(int32_t relation, const std::vector<std::string>& components);

class TIndexDescriptionDlg : public kxdlg::TCenteredDlg {
 public:
  TIndexDescriptionDlg(fw::TWindow* parent, const char* caption, int resource, int32_t relation);

  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;

  void CmAssistant();
  void CmInsert();
  void CmReplace();
  void CmDelete();
  void CmOk();
  void EvComponentChanged();

  int32_t Relation;
  bool Computed = false;

 protected:
  TEntryList Components() const;
  // Insert, or replace the selected real entry (rule 3).
  void Put(bool replace);
  // Shows the selected component in the input fields.
  void ShowComponent();
};

class TSortOrderDlg : public TIndexDescriptionDlg {
 public:
  static constexpr int kResource = 11006;
  // The transfer buffer holds at least 256 bytes: the description.
  TSortOrderDlg(fw::TWindow* parent, const char* caption, int32_t relation);
  bool CanClose() override;
};

}  // namespace dataviews
