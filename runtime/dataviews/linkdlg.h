// The static link dialog: a list of links stating that a column (or
// expression) of one table matches a column of another, each written
// "$" table "[" column "] = $" table "[" column "]".
//
// What always holds:
//   1. A link text is at most 255 characters: a longer one is refused, never
//      cut. Every link taken into the list passed the engine's check; the
//      engine reads a link without the "$" marks before the table names, so
//      the check gets the text without them. A refused link leaves the list
//      as it was.
//   2. The link list ends with one empty entry while the dialog is open; the
//      transfer out leaves it off, so the caller gets only real links.
//   3. ParseFieldLink splits at the first "=": on each side white space is
//      skipped, then the one mark character, the table runs to "[" and the
//      column, after white space, to "]". A side without "[" or "]", or a
//      text without "=", is no link. Tables are cut to 40 characters and
//      columns to 255.
//   4. A column list is filled only from a table that is open (its name cut
//      to 8 characters, ".DAT" appended) and whose cursor can be made;
//      otherwise it stays as it was.
//   5. Enter moves from the first table to its column, to the second table,
//      to its column, and there inserts the link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/dataviews/dlgparts.h"
#include "runtime/toolkit/kxdialogs.h"

namespace dataviews {

constexpr size_t kLinkMax = 255, kLinkListSize = 4096;

struct TFieldLink {
  std::string table1, column1, table2, column2;
  bool operator==(const TFieldLink&) const = default;
};
std::optional<TFieldLink> ParseFieldLink(const std::string& text);
std::string StaticLinkText(const TFieldLink& link);
// Checks a link for an insert at the position or a replace there.
TChecked CheckStaticLink(const TFieldLink& link);

// The transfer record: the links (each ended by CR, then a zero), and the
// table names offered by the two table boxes.
struct TStaticLinkRecord {
  char links[kLinkListSize] = {};
  TComboData table1, table2;
};
// The controls' parts follow each other without gaps.
static_assert(offsetof(TStaticLinkRecord, table2) == kLinkListSize + sizeof(TComboData));

class TStaticLinkDlg : public kxdlg::TCenteredDlg {
 public:
  static constexpr int kResource = 11003;
  explicit TStaticLinkDlg(fw::TWindow* parent);

  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;

  void CmAssistant1();
  void CmAssistant2();
  void CmInsert();
  void CmReplace();
  void CmDelete();
  void CmOk();
  void EvLinkChanged();
  void EvTable1Changed();
  void EvTable2Changed();

 private:
  TEntryList Links() const;
  void Put(bool replace);
  // Fills the column box from the table box (rule 4).
  void FillColumns(int tableBox, int columnBox, bool keepText);
};

}  // namespace dataviews
