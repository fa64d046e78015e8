// Two controls with which a dialog offers the tables of a project and the
// fields of the chosen table: a combo box of table names and a list box of
// the field names of one data source. A combo box given a field list keeps
// the list in step with its selection.
//
// What always holds:
//   1. The field list holds the names of the source's fields 1..n in field
//      order and selects the first; a source that is not open leaves it
//      empty.
//   2. Refreshing the field list opens a data source over the selected
//      relation and deletes it (and its cursor) before it returns; a combo
//      box without a field list never opens one.
//   3. Transfer in (SetData) selects: the list box the first entry that
//      begins with the text, the combo box the entry for the text (and
//      refreshes the list). Transfer out (GetData) copies the selection, at
//      most the transfer length - 1 characters and a zero. Both answer the
//      transfer length.
#pragma once

#include <cstdint>
#include <string>

#include "platform/framework/dialog.h"

namespace dataviews {

class TDataSource;

// Where the combo box takes its table names from.
class TTableNames {
 public:
  static constexpr size_t kNameChars = 40;
  virtual ~TTableNames() = default;
  virtual int32_t GetCount() const = 0;
  // The name at index (at most kNameChars characters).
  virtual std::string GetName(int32_t index) const = 0;
};

class TFieldNameListBox : public fw::TListBox {
 public:
  TFieldNameListBox(fw::TWindow* parent, int id, int x, int y, int w, int h, uint16_t transferLength);
  TFieldNameListBox(fw::TWindow* parent, int resourceId, uint16_t transferLength);

  // Rule 1.
  void Fill(TDataSource* source);
  size_t Transfer(void* data, fw::TTransferDirection direction) override;

 private:
  uint16_t TransferLength;
};

class TTableNameCombo : public fw::TControl {
 public:
  TTableNameCombo(fw::TWindow* parent, int id, int x, int y, int w, int h, win::DWORD style, uint16_t transferLength,
                  const TTableNames* names, TFieldNameListBox* fields);
  TTableNameCombo(fw::TWindow* parent, int resourceId, uint16_t transferLength, const TTableNames* names,
                  TFieldNameListBox* fields);

  void SetupWindow() override;
  bool Find(fw::TEventInfo& e) override;
  size_t Transfer(void* data, fw::TTransferDirection direction) override;
  // Selects the entry equal to the name and refreshes the field list.
  void SelectName(const char* name);
  // Rule 2.
  void RefreshFields();

 private:
  uint16_t TransferLength;
  const TTableNames* Names;
  TFieldNameListBox* Fields;
};

}  // namespace dataviews
