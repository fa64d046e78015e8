// What the data views' dialogs share (see dlgparts.h).
#include "runtime/dataviews/dlgparts.h"

#include <algorithm>
#include <cstring>

#include "engine/interface/include/zetcore.h"
#include "platform/controls/controls.h"
#include "platform/dialogs/provider.h"
#include "runtime/services/exprdlg.h"
#include "runtime/toolkit/kxapp.h"

namespace dataviews {

namespace {

// The name is cut to 8 characters before ".DAT" is added; for example "CUSTOMERS1" becomes
// "CUSTOMER.DAT".
constexpr size_t kTableNameLength = 8;

}  // namespace

// A quote character opens a run that only the same character closes, and matches inside that run
// are skipped. For `a="x,y",b` with "," this returns 7, not 4. An unclosed quote or a `from` at or
// past the end gives npos.
size_t FindOutsideQuotes(std::string_view text, std::string_view pattern, size_t from) {
  char quote = 0;
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (text.compare(i, pattern.size(), pattern) == 0) {
      return i;
    } else if (c == '"' || c == '\'') {
      quote = c;
    }
  }
  return std::string_view::npos;
}

// Separators go only between texts, so an empty vector gives "" and a single text comes back
// unchanged.
std::string JoinTexts(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) joined += separator;
    joined += texts[i];
  }
  return joined;
}

// Gives the length JoinTexts would produce. For example, {"ab","c"} with a separator length of 2
// gives 1*2 + 3 = 5.
size_t JoinedLength(const std::vector<std::string>& texts, size_t separatorLength) {
  size_t length = texts.empty() ? 0 : (texts.size() - 1) * separatorLength;
  for (const std::string& t : texts) length += t.size();
  return length;
}

// Field numbers start at 1. A field is skipped if its spec cannot be read or if its type is in
// leftOut. The last byte of the name is forced to zero before it is copied.
std::vector<std::string> CursorColumns(int32_t cursor, const std::vector<uint16_t>& leftOut) {
  std::vector<std::string> names;
  for (int32_t field = 1, n = ZetTableGetNumFields(cursor); field <= n; ++field) {
    ZetFieldSpec desc{};
    if (ZetTableGetFieldSpec(cursor, field, &desc) != 0) continue;
    if (std::find(leftOut.begin(), leftOut.end(), desc.type) != leftOut.end()) continue;
    desc.name[sizeof desc.name - 1] = 0;
    names.push_back(desc.name);
  }
  return names;
}

// nullopt means the cursor could not be created. An empty vector instead means the relation has no
// columns left after leftOut. The temporary cursor is deleted before returning.
std::optional<std::vector<std::string>> RelationColumns(int32_t relation, const std::vector<uint16_t>& leftOut) {
  const int32_t cursor = ZetTableCreate(relation);
  if (cursor <= 0) return std::nullopt;
  std::vector<std::string> names = CursorColumns(cursor, leftOut);
  ZetTableDelete(cursor);
  return names;
}

std::optional<std::vector<std::string>> TableColumns(const std::string& table) {
  const int32_t relation = ZetGetRltnHdl((table.substr(0, kTableNameLength) + ".DAT").c_str());
  if (relation <= 0) return std::nullopt;
  return RelationColumns(relation);
}

// The result is cut to at most `maximum` characters.
std::string ItemText(win::HWND dialog, int id, size_t maximum) {
  return win::GetDlgItemText(dialog, id).substr(0, maximum);
}

namespace {

// The entry at an index of a list or combo box, read with its messages.
std::string BoxEntry(win::HWND box, win::UINT getLength, win::UINT getText, int index) {
  // A negative index or a negative (error) length gives an empty string. The buffer has one extra
  // byte for the terminator that the message writes, and the resize removes it.
  const win::LRESULT length = win::SendMessage(box, getLength, win::WPARAM(index));
  if (index < 0 || length < 0) return {};
  std::string text(size_t(length) + 1, '\0');
  win::SendMessage(box, getText, win::WPARAM(index), reinterpret_cast<win::LPARAM>(text.data()));
  text.resize(size_t(length));
  return text;
}

}  // namespace

std::string ListText(win::HWND list, int index) { return BoxEntry(list, win::LB_GETTEXTLEN, win::LB_GETTEXT, index); }

std::string ComboText(win::HWND combo, int index) {
  return BoxEntry(combo, win::CB_GETLBTEXTLEN, win::CB_GETLBTEXT, index);
}

void SetComboEntries(win::HWND combo, const std::vector<std::string>& texts) {
  win::SendMessage(combo, win::CB_RESETCONTENT);
  for (const std::string& t : texts)
    win::SendMessage(combo, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(t.c_str()));
}

// The explicit text wins, then the message, and otherwise the expression error dialog appears with
// the caption loaded as resource text. The focus item, if it is nonzero, is focused after the
// message.
void ShowRefusal(fw::TWindow& dialog, const TRefusal& refusal) {
  if (!refusal.text.empty()) {
    kxapp::AppMessageBox(dialog.GetHandle(), refusal.text.c_str(), refusal.caption, win::MB_ICONEXCLAMATION, 0);
  } else if (refusal.message) {
    kxapp::AppMessageBox(dialog.GetHandle(), refusal.message, refusal.caption, win::MB_ICONEXCLAMATION, 0);
  } else {
    const std::string caption = kxapp::LoadText(refusal.caption);
    shell::TZetExprErrDlg(&dialog, caption.c_str()).Execute();
  }
  if (refusal.focus) win::SetFocus(win::GetDlgItem(dialog.GetHandle(), refusal.focus));
}

bool RunAssistant(fw::TWindow& dialog, int id, uint32_t caption, const std::string& table, uint16_t mode,
                  size_t maximum) {
  char expression[shell::kExpressionSize] = {};
  // The field text is capped below the buffer size, so the zero-filled buffer keeps its
  // terminator.
  const std::string text = ItemText(dialog.GetHandle(), id, std::min(maximum, shell::kExpressionSize - 1));
  std::memcpy(expression, text.data(), text.size());
  shell::TExpressionDlg assistant(&dialog, kxapp::LoadText(caption).c_str(), table.c_str(), mode);
  assistant.SetTransferBuffer(expression, sizeof expression);
  // When the assistant is cancelled, the field keeps its old text and the result is false. Only OK
  // writes the edited expression back.
  if (assistant.Execute() != win::IDOK) return false;
  win::SetDlgItemText(dialog.GetHandle(), id, expression);
  return true;
}

// The list always ends with a blank entry that serves as an append slot. Count leaves it out, and
// Reset selects it.
void TEntryList::Reset(const std::vector<std::string>& entries) {
  win::SendMessage(list_, win::LB_RESETCONTENT);
  for (const std::string& e : entries)
    win::SendMessage(list_, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(e.c_str()));
  win::SendMessage(list_, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(""));
  Select(Count());
}

std::vector<std::string> TEntryList::Entries() const {
  std::vector<std::string> entries;
  for (int i = 0, n = Count(); i < n; ++i) entries.push_back(ListText(list_, i));
  return entries;
}

// The trailing blank is subtracted. The max with 0 covers an empty box or an error result.
int TEntryList::Count() const { return std::max(0, int(win::SendMessage(list_, win::LB_GETCOUNT)) - 1); }

// No selection, which is a negative result, reads as 0.
int TEntryList::Selected() const { return std::max(0, int(win::SendMessage(list_, win::LB_GETCURSEL))); }

// The clamp lets the blank slot at the end be selected. With 3 entries, Select(9) selects index 3,
// the blank.
void TEntryList::Select(int position) {
  win::SendMessage(list_, win::LB_SETCURSEL, win::WPARAM(std::clamp(position, 0, Count())));
}

// Inserting at Count puts the text just before the blank, which makes it an append.
void TEntryList::Insert(int position, const std::string& text) {
  win::SendMessage(list_, win::LB_INSERTSTRING, win::WPARAM(std::clamp(position, 0, Count())),
                   reinterpret_cast<win::LPARAM>(text.c_str()));
}

void TEntryList::Replace(int position, const std::string& text) {
  // At or past the last real entry, replacing becomes an insert before the blank.
  if (position >= Count()) return Insert(position, text);
  Delete(position);
  Insert(position, text);
}

void TEntryList::Put(int position, bool replace, const std::string& text) {
  if (replace)
    Replace(position, text);
  else
    Insert(position, text);
  Select(position);
}

int TEntryList::DeleteSelected() {
  // Returns -1 when RealSelected is false. Otherwise the same index is selected again, which lands
  // on the following entry or on the blank.
  if (!RealSelected()) return -1;
  const int at = Selected();
  Delete(at);
  Select(at);
  return at;
}

void TEntryList::Delete(int position) {
  // Out-of-range positions, including the blank slot, are ignored.
  if (position >= 0 && position < Count()) win::SendMessage(list_, win::LB_DELETESTRING, win::WPARAM(position));
}

TTextListBox::TTextListBox(fw::TWindow* parent, int resourceId, size_t size, std::function<std::string()> get,
                           std::function<void(const std::string&)> set)
    : fw::TListBox(parent, resourceId), size_(size), get_(std::move(get)), set_(std::move(set)) {
  EnableTransfer();
}

// GetData writes get_'s text cut to size_ - 1 characters into a zero-filled buffer. SetData hands
// set_ at most size_ characters when set_ is present. Both directions report size_ bytes.
size_t TTextListBox::Transfer(void* data, fw::TTransferDirection direction) {
  char* text = static_cast<char*>(data);
  if (direction == fw::TTransferDirection::GetData) {
    const std::string made = get_().substr(0, size_ - 1);
    std::memset(text, 0, size_);
    std::memcpy(text, made.data(), made.size());
  } else if (direction == fw::TTransferDirection::SetData && set_) {
    set_(std::string(text, strnlen(text, size_)));
  }
  return size_;
}

TComboBox::TComboBox(fw::TWindow* parent, int resourceId, int textLimit)
    : fw::TControl(parent, resourceId, "ComboBox"), textLimit_(textLimit) {
  EnableTransfer();
}

void TComboBox::SetupWindow() {
  fw::TControl::SetupWindow();
  // The limit leaves room for a terminator; for example, 32 allows 31 characters. A limit of zero
  // or less sets nothing here.
  if (textLimit_ > 0) SendMessage(win::CB_LIMITTEXT, win::WPARAM(textLimit_ - 1));
}

size_t TComboBox::Transfer(void* data, fw::TTransferDirection direction) {
  auto* record = static_cast<TComboData*>(data);
  // A selection found among the items is selected by its index; otherwise it is written as the
  // edit text.
  if (direction == fw::TTransferDirection::SetData) {
    SetComboEntries(GetHandle(), record->items);
    const auto found = std::find(record->items.begin(), record->items.end(), record->selection);
    if (found != record->items.end())
      SendMessage(win::CB_SETCURSEL, win::WPARAM(found - record->items.begin()));
    else
      SetText(record->selection.c_str());
  } else if (direction == fw::TTransferDirection::GetData) {
    record->items.clear();
    for (int i = 0, n = int(SendMessage(win::CB_GETCOUNT)); i < n; ++i) record->items.push_back(ComboText(GetHandle(), i));
    record->selection = GetText();
  }
  return sizeof(TComboData);
}

// Works on a copy, with the position clamped to 0 through size. For {"a","b"}, position 5 with
// replace gives at = 2, so "text" is appended.
std::vector<std::string> EntriesWith(std::vector<std::string> entries, int position, bool replace,
                                     const std::string& text) {
  const size_t at = size_t(std::clamp(position, 0, int(entries.size())));
  if (replace && at < entries.size())
    entries[at] = text;
  else
    entries.insert(entries.begin() + std::ptrdiff_t(at), text);
  return entries;
}

}  // namespace dataviews
