// What the dialogs of the data views share: the refusal a check answers, the
// search outside quotes, the column names of a table, and the list editor
// that keeps one empty entry at its end.
//
// What always holds:
//   1. A check answers either the text it built or a refusal, never both. A
//      refusal with a message names a string of the program; one without a
//      message stands for the engine's last error, which the expression
//      error dialog shows at once (the engine hands it out only once).
//      Either way the refusal names the control that takes the focus.
//   2. Quotes are '"' and '\''; a quote opened by one kind ends only at the
//      same kind. A pattern is found only where it starts outside them.
//   3. A list editor's list box holds its real entries in order and after
//      them exactly one empty entry, the position after the last one; no
//      operation removes or moves that entry. The selection is a position
//      0..count, count standing for the empty entry.
//   4. Every cursor opened to read column names is deleted again before the
//      function returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/dialog.h"
#include "runtime/toolkit/kxbtns.h"

namespace dataviews {

// The bitmaps of the list editors' buttons.
constexpr int kInsertBitmap = 8000, kDeleteBitmap = 8001, kUpBitmap = 8002, kDownBitmap = 8003,
              kDeleteAllBitmap = 8005, kReplaceBitmap = 8010;

struct TRefusal {
  uint32_t message = 0;  // a string id; 0: the engine's last error
  uint32_t caption = 0;  // a string id
  int focus = 0;         // the control to correct
  std::string text = {};  // when not empty, shown in place of the message
};

// What a check built: the text, or why it was refused (rule 1).
struct TChecked {
  std::string text;
  std::optional<TRefusal> refusal;
  static TChecked Refused(uint32_t message, uint32_t caption, int focus) {
    return {{}, TRefusal{message, caption, focus}};
  }
  static TChecked EngineRefused(uint32_t caption, int focus) { return {{}, TRefusal{0, caption, focus}}; }
};

// The position of the first pattern that starts outside quotes (rule 2).
size_t FindOutsideQuotes(std::string_view text, std::string_view pattern, size_t from = 0);
std::string JoinTexts(const std::vector<std::string>& texts, std::string_view separator);
// The length of the texts joined with a separator of separatorLength.
size_t JoinedLength(const std::vector<std::string>& texts, size_t separatorLength);

// The names of a cursor's columns 1..n in column order, leaving out the
// field types listed.
std::vector<std::string> CursorColumns(int32_t cursor, const std::vector<uint16_t>& leftOut = {});
// The columns of a relation read through a cursor of its own; nothing when
// no cursor can be made (rule 4).
std::optional<std::vector<std::string>> RelationColumns(int32_t relation, const std::vector<uint16_t>& leftOut = {});
// The columns of the open table of that name (cut to 8 characters, ".DAT"
// appended); nothing when it is not open or no cursor can be made.
std::optional<std::vector<std::string>> TableColumns(const std::string& table);

// --- windows ---

// A control's text cut to maximum characters.
std::string ItemText(win::HWND dialog, int id, size_t maximum);
// The entry of a list box at an index ("" outside it).
std::string ListText(win::HWND list, int index);
// The entry of a combo box's list at an index ("" outside it).
std::string ComboText(win::HWND combo, int index);
// The entries of a combo box's list replaced by texts.
void SetComboEntries(win::HWND combo, const std::vector<std::string>& texts);
// Shows a refusal (rule 1) over the dialog and focuses its control.
void ShowRefusal(fw::TWindow& dialog, const TRefusal& refusal);
// Runs the expression assistant over the text of a dialog's control (at
// most maximum characters) with the caption string, the table (may be
// empty) and the check mode; after OK the control takes the new text.
// Answers whether it ended with OK.
bool RunAssistant(fw::TWindow& dialog, int id, uint32_t caption, const std::string& table, uint16_t mode,
                  size_t maximum = 255);

// The list editor over a list box (rule 3).
class TEntryList {
 public:
  explicit TEntryList(win::HWND list) : list_(list) {}
  // Replaces the entries and selects the empty one.
  void Reset(const std::vector<std::string>& entries);
  std::vector<std::string> Entries() const;
  int Count() const;
  // The selected position, 0 when nothing is selected.
  int Selected() const;
  bool RealSelected() const { return Selected() < Count(); }
  void Select(int position);
  void Insert(int position, const std::string& text);
  void Replace(int position, const std::string& text);
  // Replaces the real entry at the position, or inserts before it, and
  // selects the position.
  void Put(int position, bool replace, const std::string& text);
  void Delete(int position);
  // Deletes the selected real entry and selects the same position; its
  // position, or -1 when the empty entry was selected (nothing changes).
  int DeleteSelected();

 private:
  win::HWND list_;
};

// A list box whose part of the transfer buffer is a text of size bytes
// (its zero included) that the dialog makes and takes: get makes the text
// written out (cut to size - 1), set takes the text read in.
class TTextListBox : public fw::TListBox {
 public:
  TTextListBox(fw::TWindow* parent, int resourceId, size_t size, std::function<std::string()> get,
               std::function<void(const std::string&)> set = {});
  size_t Transfer(void* data, fw::TTransferDirection direction) override;

 private:
  size_t size_;
  std::function<std::string()> get_;
  std::function<void(const std::string&)> set_;
};

// A combo box's transfer record: the entries of its list and the text of
// its selection. The record stands in the transfer buffer as an object,
// aligned as the buffer's structure places it.
struct TComboData {
  std::vector<std::string> items;
  std::string selection;
};

// A combo box that transfers a TComboData: setting fills the list and
// selects the entry equal to the selection (or shows its text); getting
// reads the list and the box's text.
class TComboBox : public fw::TControl {
 public:
  TComboBox(fw::TWindow* parent, int resourceId, int textLimit);
  void SetupWindow() override;
  size_t Transfer(void* data, fw::TTransferDirection direction) override;

 private:
  int textLimit_;
};

// The entries as they would stand after putting text at the position:
// replacing the entry there, or inserting before it.
std::vector<std::string> EntriesWith(std::vector<std::string> entries, int position, bool replace,
                                     const std::string& text);

}  // namespace dataviews
