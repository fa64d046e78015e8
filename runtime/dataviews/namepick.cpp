/*
 * A table-name combo box and a field-name list box are offered as transfer-enabled controls for
 * dialogs. The combo fills from a table-name list during setup. When its selection changes, by the
 * user, by a transfer or by SelectName, it opens a data source on the chosen name and refills the
 * linked list box with that table's field names. Both controls read the selected item's text into
 * a zero-terminated buffer of TransferLength bytes. Setting data selects the first item that
 * starts with the given text.
 */
#include "runtime/dataviews/namepick.h"

#include <algorithm>
#include <cstring>

#include "platform/controls/controls.h"
#include "runtime/data/zetdatasrc.h"

namespace dataviews {

namespace {

// Copies the text, at most length - 1 characters and a zero (rule 3).
void CopyOut(const std::string& text, void* data, uint16_t length) {
  // A null buffer or a zero length writes nothing, and a length of 1 writes only the zero.
  // Example: "Customer" with length 5 gives "Cust".
  if (!data || length == 0) return;
  const size_t n = std::min(text.size(), size_t(length - 1));
  std::memcpy(data, text.data(), n);
  static_cast<char*>(data)[n] = 0;
}

std::string Selected(win::HWND control, win::UINT getSel, win::UINT getText, win::UINT getLength) {
  const auto index = win::WPARAM(win::SendMessage(control, getSel));
  // A negative index means there is no selection, which gives an empty text, as does a zero
  // length. The buffer has room for the zero and is then cut at the first zero.
  if (intptr_t(index) < 0) return {};
  const auto length = intptr_t(win::SendMessage(control, getLength, index));
  if (length <= 0) return {};
  std::string text(size_t(length) + 1, '\0');
  win::SendMessage(control, getText, index, reinterpret_cast<win::LPARAM>(text.data()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

}  // namespace

// --- TFieldNameListBox ---

TFieldNameListBox::TFieldNameListBox(fw::TWindow* parent, int id, int x, int y, int w, int h, uint16_t transferLength)
    : fw::TListBox(parent, id, x, y, w, h), TransferLength(transferLength) {
  EnableTransfer();
}

TFieldNameListBox::TFieldNameListBox(fw::TWindow* parent, int resourceId, uint16_t transferLength)
    : fw::TListBox(parent, resourceId), TransferLength(transferLength) {
  EnableTransfer();
}

void TFieldNameListBox::Fill(TDataSource* source) {
  ClearList();
  if (!source || !source->IsOpen()) return;
  // Field numbers start at 1. A field whose spec fails is skipped, and each name is forced to end
  // with a zero inside its array.
  for (int32_t i = 1, n = source->GetNumFields(); i <= n; ++i) {
    ZetFieldSpec desc{};
    if (source->GetFieldSpec(i, &desc) < 0) continue;
    desc.name[sizeof desc.name - 1] = 0;
    AddString(desc.name);
  }
  // Index 0 is selected after filling; with an empty list there is nothing to select.
  SetSelIndex(0);
}

size_t TFieldNameListBox::Transfer(void* data, fw::TTransferDirection direction) {
  if (direction == fw::TTransferDirection::SetData && data) {
    const auto index =
        win::SendMessage(GetHandle(), win::LB_FINDSTRING, win::WPARAM(-1), reinterpret_cast<win::LPARAM>(data));
    if (index != win::LB_ERR) SetSelIndex(int(index));
  } else if (direction == fw::TTransferDirection::GetData)
    CopyOut(Selected(GetHandle(), win::LB_GETCURSEL, win::LB_GETTEXT, win::LB_GETTEXTLEN), data, TransferLength);
  // Both directions report TransferLength, the size of the transfer buffer.
  return TransferLength;
}

// --- TTableNameCombo ---

TTableNameCombo::TTableNameCombo(fw::TWindow* parent, int id, int x, int y, int w, int h, win::DWORD style,
                                 uint16_t transferLength, const TTableNames* names, TFieldNameListBox* fields)
    : fw::TControl(parent, id, nullptr, x, y, w, h, win::kComboBoxClass, style),
      TransferLength(transferLength),
      Names(names),
      Fields(fields) {
  EnableTransfer();
}

TTableNameCombo::TTableNameCombo(fw::TWindow* parent, int resourceId, uint16_t transferLength,
                                 const TTableNames* names, TFieldNameListBox* fields)
    : fw::TControl(parent, resourceId, win::kComboBoxClass), TransferLength(transferLength), Names(names), Fields(fields) {
  EnableTransfer();
}

void TTableNameCombo::SetupWindow() {
  for (int32_t i = 0, n = Names ? Names->GetCount() : 0; i < n; ++i) {
    // Names are cut to kNameChars before they are added, ahead of the base setup.
    const std::string name = Names->GetName(i).substr(0, TTableNames::kNameChars);
    win::SendMessage(GetHandle(), win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(name.c_str()));
  }
  fw::TControl::SetupWindow();
}

bool TTableNameCombo::Find(fw::TEventInfo& e) {
  // Only a selection change sent by this combo (same id, a control handle in lParam) is taken. A
  // probe answers true without refreshing.
  if (e.msg == win::WM_COMMAND && e.code == win::CBN_SELCHANGE && e.id == Attr.Id && e.lParam) {
    if (!e.probe) RefreshFields();
    return true;
  }
  return fw::TControl::Find(e);
}

size_t TTableNameCombo::Transfer(void* data, fw::TTransferDirection direction) {
  if (direction == fw::TTransferDirection::SetData && data) {
    win::SendMessage(GetHandle(), win::CB_SELECTSTRING, win::WPARAM(-1), reinterpret_cast<win::LPARAM>(data));
    // The field list is refilled even when no item starts with the text.
    RefreshFields();
  } else if (direction == fw::TTransferDirection::GetData) {
    CopyOut(Selected(GetHandle(), win::CB_GETCURSEL, win::CB_GETLBTEXT, win::CB_GETLBTEXTLEN), data, TransferLength);
  }
  return TransferLength;
}

void TTableNameCombo::SelectName(const char* name) {
  const std::string wanted = name ? name : "";
  const auto count = intptr_t(win::SendMessage(GetHandle(), win::CB_GETCOUNT));
  for (intptr_t i = 0; i < count; ++i) {
    const auto length = intptr_t(win::SendMessage(GetHandle(), win::CB_GETLBTEXTLEN, win::WPARAM(i)));
    std::string text(size_t(std::max<intptr_t>(length, 0)) + 1, '\0');
    win::SendMessage(GetHandle(), win::CB_GETLBTEXT, win::WPARAM(i), reinterpret_cast<win::LPARAM>(text.data()));
    // Unlike Transfer, the name must equal an item exactly. A null name matches only an empty
    // item. Without a match the selection stays, but the fields are still refreshed.
    if (std::strcmp(text.c_str(), wanted.c_str()) == 0) {
      win::SendMessage(GetHandle(), win::CB_SETCURSEL, win::WPARAM(i));
      break;
    }
  }
  RefreshFields();
}

void TTableNameCombo::RefreshFields() {
  if (!Fields) return;
  const std::string name =
      Selected(GetHandle(), win::CB_GETCURSEL, win::CB_GETLBTEXT, win::CB_GETLBTEXTLEN).substr(0, TTableNames::kNameChars);
  // A data source is opened on the selected name for each refresh and dropped on return. With no
  // selection the name is empty.
  TZetDataSource source(name.c_str(), nullptr, nullptr);
  Fields->Fill(&source);
}

}  // namespace dataviews
