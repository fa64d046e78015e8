// The sort-order and string-list list boxes (see listboxes.h).
#include "runtime/services/listboxes.h"

#include <algorithm>
#include <cstring>

#include "runtime/data/datasrc.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxstring.h"

namespace shell {

namespace {

// kKeyLength leaves room for the zero within kSortKeySize.
constexpr size_t kKeyLength = kSortKeySize - 1, kDescriptionLength = 255;
constexpr uint32_t kPresentText = 53609, kMarkedText = 53610, kNumberText = 53611, kMarkedKey = 53612,
                   kNumberKey = 53613;
using dataviews::kMarkedAccess;
using dataviews::kNumberAccess;
// Tab stops are in dialog template units: a short one after the key when the key comes first, a
// wide one after the description otherwise.
constexpr int kKeyFirstTabStop = 100, kDescriptionTabStop = 500;

bool SameNoCase(const std::string& a, const std::string& b) { return kxstring::StrEqualNoCase(a.c_str(), b.c_str()); }

}  // namespace

std::string SortOrderEntryText(TZetEngine& engine, int32_t relation, uint16_t options, const std::string& name) {
  std::string key = name.substr(0, kKeyLength), description;
  bool marked = false;
  // An empty key stands for the present order: its description comes from the text table and its
  // key text stays empty.
  if (key.empty()) {
    description = kxapp::LoadText(kPresentText);
  } else if (SameNoCase(key, kMarkedAccess)) {
    key = kxapp::LoadText(kMarkedKey), description = kxapp::LoadText(kMarkedText);
  } else if (SameNoCase(key, kNumberAccess)) {
    key = kxapp::LoadText(kNumberKey), description = kxapp::LoadText(kNumberText);
  } else {
    const TIndexDescription index = engine.RltnGetIndexDesc(relation, key);
    description = index.description.substr(0, kDescriptionLength);
    marked = index.flag == 1;
  }
  std::string text;
  // With kSortKeyFirst and kSortDescription, key KUNDE.IND with description Kunden gives
  // "KUNDE.IND\tKunden\t"; with only kSortDescription it gives "Kunden\tKUNDE.IND"; with neither
  // bit it gives just the key.
  if (options & kSortKeyFirst) text = key + '\t';
  if (options & kSortDescription) text += description + (marked ? dataviews::kUniqueIndexMark : "") + '\t';
  if (!(options & kSortKeyFirst)) text += key;
  return text;
}

std::string SortOrderKey(const std::string& entryText, uint16_t options) {
  const std::string text = entryText.substr(0, 256);
  const size_t tab = text.find('\t');
  // Without a tab the whole text is the key; key-first texts hold the key before the first tab,
  // the others after it.
  std::string key = tab == std::string::npos ? text
                    : (options & kSortKeyFirst) ? text.substr(0, tab)
                                                : text.substr(tab + 1);
  if (SameNoCase(key, kxapp::LoadText(kMarkedKey))) return kMarkedAccess;
  if (SameNoCase(key, kxapp::LoadText(kNumberKey))) return kNumberAccess;
  return key;
}

// Pseudo keys come first, in the order present, marked, number, then the engine's comma-separated
// index names.
std::vector<std::string> SortOrderKeys(TZetEngine& engine, int32_t relation, uint16_t options) {
  std::vector<std::string> keys;
  if (options & kSortPresent) keys.emplace_back();
  if (options & kSortMarked) keys.emplace_back(kMarkedAccess);
  if (options & kSortNumber) keys.emplace_back(kNumberAccess);
  const std::string names = engine.RltnGetIndexNames(relation);
  for (size_t start = 0; start < names.size();) {
    const size_t end = std::min(names.find(',', start), names.size());
    const std::string name = names.substr(start, end - start);
    const size_t dot = name.find('.');
    // Empty names are skipped; without kSortAllIndexes a name is kept only when its text from the
    // first dot is exactly ".IND": of "A.IND,,B.NDX,C.X.IND" only A.IND survives.
    if (!name.empty() && ((options & kSortAllIndexes) || (dot != std::string::npos && name.substr(dot) == ".IND")))
      keys.push_back(name);
    start = end + 1;
  }
  return keys;
}

std::string StrListText(const std::vector<std::string>& entries, size_t maximumLength) {
  std::string text;
  for (const std::string& entry : entries) {
    // The 2 counts the carriage return and the closing zero: with maximum 10, "ABC" needs 5 and
    // "DEFG" needs 10, giving 9 bytes plus the zero, and the next entry needs at least 12, so it
    // ends the text.
    if (text.size() + entry.size() + 2 > maximumLength) break;
    text += entry + '\r';
  }
  return text;
}

std::vector<std::string> StrListEntries(const char* text, size_t maximumLength) {
  const size_t length = strnlen(text, maximumLength);
  std::vector<std::string> entries;
  // A final carriage return yields no empty entry, but two in a row give one: "A\r\rB" becomes A,
  // an empty entry, B.
  for (size_t start = 0; start < length;) {
    const char* end = static_cast<const char*>(std::memchr(text + start, '\r', length - start));
    const size_t stop = end ? size_t(end - text) : length;
    entries.emplace_back(text + start, stop - start);
    start = stop + 1;
  }
  return entries;
}

TSortOrderListbox::TSortOrderListbox(fw::TWindow* parent, int resourceId, uint16_t options, int32_t relation)
    : fw::TListBox(parent, resourceId), Relation(relation), Options(options) {
  EnableTransfer();
}

void TSortOrderListbox::SetupWindow() {
  const int tabStop = (Options & kSortKeyFirst) ? kKeyFirstTabStop : kDescriptionTabStop;
  SendMessage(win::LB_SETTABSTOPS, 1, win::LPARAM(&tabStop));
  // A transfer that ran before the set-up has filled the list already.
  if (GetCount() == 0) {
    Fill();
    SetSelIndex(0);
  }
  fw::TListBox::SetupWindow();
}

void TSortOrderListbox::Fill() {
  for (const std::string& key : SortOrderKeys(ZetEngine(), Relation, Options))
    AddString(SortOrderEntryText(ZetEngine(), Relation, Options, key).c_str());
}

bool TSortOrderListbox::GetSelection(std::string& key) const {
  const int index = GetSelIndex();
  if (index < 0) return false;
  key = SortOrderKey(GetString(index), Options);
  return true;
}

bool TSortOrderListbox::SelectKey(const std::string& key) {
  const std::string wanted = SortOrderEntryText(ZetEngine(), Relation, Options, key);
  for (int i = 0, n = GetCount(); i < n; ++i) {
    const std::string text = GetString(i);
    // Matching is by prefix and without case, against the text the key itself would be shown as.
    if (text.size() >= wanted.size() && SameNoCase(text.substr(0, wanted.size()), wanted)) {
      SetSelIndex(i);
      return true;
    }
  }
  return false;
}

bool TSortOrderListbox::Find(fw::TEventInfo& e) {
  // A double click on this box acts as the dialog's OK; the command is posted, so it runs after
  // this notification, and a probe only reports the event as handled.
  if (e.msg == win::WM_COMMAND && e.code == win::LBN_DBLCLK && e.id == Attr.Id && e.lParam) {
    if (!e.probe && GetParent())
      win::PostMessage(GetParent()->GetHandle(), win::WM_COMMAND, win::IDOK, win::LPARAM(GetHandle().id));
    return true;
  }
  return fw::TListBox::Find(e);
}

size_t TSortOrderListbox::Transfer(void* data, fw::TTransferDirection direction) {
  char* record = static_cast<char*>(data);
  if (direction == fw::TTransferDirection::SetData) {
    // A transfer can come before SetupWindow, so the list is filled here first; SetupWindow then
    // skips its own fill.
    if (GetCount() == 0) Fill();
    if (!SelectKey(std::string(record, strnlen(record, kKeyLength)))) SetSelIndex(0);
  } else if (direction == fw::TTransferDirection::GetData) {
    std::string key;
    // No selection writes an empty key; the cut to 44 keeps the key plus its zero within the
    // record's 45 bytes.
    if (!GetSelection(key)) key.clear();
    key = key.substr(0, kKeyLength);
    std::memcpy(record, key.c_str(), key.size() + 1);
  }
  return kSortKeySize;
}

TStrListListbox::TStrListListbox(fw::TWindow* parent, int resourceId, uint16_t maximumLength)
    : fw::TListBox(parent, resourceId), MaximumLength(maximumLength) {
  EnableTransfer();
}

size_t TStrListListbox::Transfer(void* data, fw::TTransferDirection direction) {
  char* text = static_cast<char*>(data);
  if (direction == fw::TTransferDirection::SetData) {
    // Entries are added to whatever the list already holds; the list is not cleared first.
    for (const std::string& entry : StrListEntries(text, MaximumLength)) AddString(entry.c_str());
  } else if (direction == fw::TTransferDirection::GetData && MaximumLength > 0) {
    std::vector<std::string> entries;
    for (int i = 0, n = GetCount(); i < n; ++i) entries.push_back(GetString(i));
    const std::string out = StrListText(entries, MaximumLength);
    // StrListText keeps the text plus its zero within MaximumLength bytes.
    std::memcpy(text, out.c_str(), out.size() + 1);
  }
  return MaximumLength;
}

}  // namespace shell
