// The two list boxes that dialogs of the data views lay over list boxes of
// their resources: the sort orders of a table and a list of texts.
//
// What always holds:
//   1. A sort-order entry's key is an index file name, "" (keep the present
//      order), "Markierung" or "Nummer"; its text is built from the key
//      alone (SortOrderEntryText), and SortOrderKey gives the same key back
//      from the text, the pseudo keys' display texts mapped back to their
//      names without regard to case.
//   2. The sort-order transfer record is kSortKeySize bytes: a key of at most
//      44 characters and its zero. Getting always writes a terminated key;
//      setting reads at most 44 characters, terminated or not, and selects
//      the first entry when the key is not offered.
//   3. The string-list transfer text is every entry followed by a carriage
//      return, then a zero, and never more than the maximum length bytes in
//      all: an entry that would not fit, with its separator and the zero,
//      ends the text. Reading never goes past the maximum length either.
//   4. Keys are cut to 44 characters and descriptions to 255 before an
//      entry text is built.
//
// Its folder, runtime/services, holds the shell's shared dialogs and services,
// below the forms and views that use them; it knows the data layer and the
// output contexts, never forms, reports, views or the shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/dialog.h"
#include "runtime/services/zetengine.h"

namespace shell {

// Option bits of a sort-order list box.
constexpr uint16_t kSortKeyFirst = 0x0001, kSortDescription = 0x0002, kSortNumber = 0x0100,
                   kSortMarked = 0x0200, kSortAllIndexes = 0x0400, kSortPresent = 0x0800;
constexpr size_t kSortKeySize = 45;

std::string SortOrderEntryText(TZetEngine& engine, int32_t relation, uint16_t options, const std::string& key);
std::string SortOrderKey(const std::string& entryText, uint16_t options);
// The keys that Fill offers, in their order.
std::vector<std::string> SortOrderKeys(TZetEngine& engine, int32_t relation, uint16_t options);

// The transfer text of a string list (rule 3) and the entries of one.
std::string StrListText(const std::vector<std::string>& entries, size_t maximumLength);
std::vector<std::string> StrListEntries(const char* text, size_t maximumLength);

class TSortOrderListbox : public fw::TListBox {
 public:
  TSortOrderListbox(fw::TWindow* parent, int resourceId, uint16_t options, int32_t relation);

  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;
  size_t Transfer(void* data, fw::TTransferDirection direction) override;

  void Fill();
  // The selected entry's key; false when nothing is selected.
  bool GetSelection(std::string& key) const;
  // Selects the first entry whose text begins with the key's entry text;
  // false when there is none.
  bool SelectKey(const std::string& key);

  int32_t Relation;
  uint16_t Options;
};

class TStrListListbox : public fw::TListBox {
 public:
  TStrListListbox(fw::TWindow* parent, int resourceId, uint16_t maximumLength);
  size_t Transfer(void* data, fw::TTransferDirection direction) override;

  uint16_t MaximumLength;
};

}  // namespace shell
