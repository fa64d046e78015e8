// The index definition dialogs and the index manager of one table: an index
// made of columns (each with a length and a direction), an index on one
// computed expression, and the window that creates, deletes and rebuilds
// the table's index files through the engine.
//
// What always holds:
//   1. Every column of the table except those of types 7, 11 and 12 is in
//      exactly one of the two lists: offered (sorted without regard to
//      case) or a key part. Adding takes the column out of the offered
//      list, removing puts it back in its sorted place. A column name of one
//      character is added like any other.
//   2. The structure list shows the key parts in order and ends with one
//      empty entry that is never moved or removed; the selection is a key
//      part or that entry. Moving the first part up or the last real part
//      down does nothing.
//   3. A key part's length is 0 (the whole column) or 1 to 99; 0 writes no
//      ":" part. The column-form description is the key parts joined by ","
//      without blanks: "-" for descending, "$", the column, ":" and the
//      length; it is cut at 255 characters and the engine judges it. The
//      engine is handed the description without those "$" marks.
//   4. The computed form is "(" expression ")"; the dialog closes only when
//      the engine accepts it as an index description.
//   5. An index file name has at most 40 characters, at most 8 for a table
//      whose relation version is below 2. The index list is refilled only
//      after the engine reported success.
//   6. Creating and rebuilding show their progress with a Cancel button; a
//      build the user cancels leaves the table as it was: a new index is not
//      there, a rebuilt one stays in use with its old file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/dataviews/dlgparts.h"
#include "runtime/services/listboxes.h"
#include "runtime/toolkit/kxdialogs.h"
#include "runtime/toolkit/kxnumedit.h"

namespace dataviews {

struct TIndexLevel {
  std::string column;
  int16_t length = 0;
  uint8_t descending = 0;
  bool operator==(const TIndexLevel&) const = default;
};

// The column-form description (rule 3) and a structure entry ("2. Ort:10,
// absteigend" with the direction texts given).
std::string IndexLevelsDescription(const std::vector<TIndexLevel>& levels);
std::string LevelEntryText(int position, const TIndexLevel& level, const std::string& ascending,
                           const std::string& descending);
// The description as the engine reads it: the column form without the "$"
// before each column name ("$" there names a column by its number).
std::string EngineIndexDescription(const std::string& description);
// The longest index file name for the relation (rule 5).
size_t IndexFileNameLimit(int32_t relation);

// The two lists of the column index dialog (rules 1 and 2).
class TIndexLevels {
 public:
  explicit TIndexLevels(std::vector<std::string> columns);
  void Add();
  void Remove();
  void RemoveAll();
  void MoveUp();
  void MoveDown();

  std::vector<std::string> columns;  // offered, sorted
  std::vector<TIndexLevel> levels;
  int column = 0;  // the selected offered column, -1 for none
  int level = 0;   // the selected key part; levels.size() for the empty entry

 private:
  void Offer(const std::string& name);
  std::vector<std::string> all_;
};

// The transfer record of both index dialogs: the description (out only in
// the column dialog) or the expression, and the unique-entries box.
struct TIndexRecord {
  char text[256] = {};
  uint16_t unique = 0;
};
static_assert(offsetof(TIndexRecord, unique) == sizeof TIndexRecord::text);

class TIndexDlg : public kxdlg::TCenteredDlg {
 public:
  static constexpr int kResource = 11009;
  TIndexDlg(fw::TWindow* parent, const char* caption, int32_t relation);

  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;

  void CmAdd();
  void CmRemove();
  void CmRemoveAll();
  void CmUp();
  void CmDown();
  void EvLevelChanged();
  void EvLengthChanged();
  void EvDirectionChanged();

  int32_t Relation;
  TIndexLevels Levels;

 private:
  // Reads the list selections into Levels, or shows Levels in the lists.
  void ReadSelections();
  // Runs a step of the lists on the selections the user made.
  void Apply(void (TIndexLevels::*step)());
  void ShowLevels();
  void ShowSelectedLevel();
  kxnum::TIntEdit* length_;
  bool showing_ = false;
};

class TCalculatedIndexDlg : public kxdlg::TCenteredDlg {
 public:
  static constexpr int kResource = 11010;
  TCalculatedIndexDlg(fw::TWindow* parent, const char* caption, int32_t relation);

  bool Find(fw::TEventInfo& e) override;
  bool CanClose() override;
  void CmAssistant();

  int32_t Relation;
};

// What the index manager reads of the project's table.
struct TIndexedTable {
  std::string name;
  int32_t relation = 0;
  uint16_t openMode = 0;  // bit 8 allows creating and deleting indexes
};

class TZetIndexWindow : public kxdlg::TCenteredDlg {
 public:
  static constexpr int kResource = 10513;
  TZetIndexWindow(fw::TWindow* parent, int resource, const TIndexedTable& table);

  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;

  void CmNew();
  void CmNewComputed();
  void CmDelete();
  void CmRebuild();
  void CmRebuildAll();

  TIndexedTable Table;

 private:
  // Creates an index of the description after asking for its file name.
  void CreateIndex(const std::string& description, bool unique);
  void Rebuild(const char* index, uint32_t caption);
  std::string SelectedIndex() const;
  void Refill();
  shell::TSortOrderListbox* list_;
};

}  // namespace dataviews
