// The menu filter and the menu path functions (see menufilt.h).
#include "runtime/forms/menufilt.h"

#include <cstring>

#include "platform/resources/resources.h"
#include "runtime/forms/maskelem.h"
#include "runtime/toolkit/kxstring.h"

namespace forms {

using kxstring::StrDup;
using kxstring::StrLCopy;
using win::HMENU;

namespace {

// Builds, stores and applies a form's menu filter, and names items of a window-system menu by
// "/"-joined caption paths. A TMenuFilter is a tree of items, read and written through the shared
// count record of TFilterCollection, built from a live menu, or edited by position. RebuildMenu
// keeps a copy of the standard menu before AppendTo refills the live one, since captionless items
// take their text from that copy. The anonymous helpers walk menu handles depth-first and re-read
// the item count on each pass, because some of them delete items while they walk.
constexpr int32_t kMinItemBytes = 4;  // id and an empty caption

struct IdChange {
  uint16_t from, to;
};
constexpr IdChange kOldIds[] = {
    {24320, 24322}, {24321, 24323}, {24322, 24324}, {24323, 24325}, {24324, 24326}, {24325, 24321},
    {24326, 24331}, {24327, 24332}, {24328, 24331}, {24329, 24332}, {24330, 24333}, {24331, 24334},
    {24332, 24364}, {24333, 24362}, {24334, 24361}, {24335, 24365}, {1006, 12008},  {1009, 12009},
    {1084, 12000},  {1091, 12013},  {1092, 12010},  {1099, 12011},  {24340, 12002}};

// A separator here is any item with id 0 that opens no sub-menu.
bool IsSeparator(HMENU menu, int32_t position) {
  return win::GetMenuItemID(menu, position) == 0 && !win::GetSubMenu(menu, position);
}

bool IsCommand(HMENU menu, int32_t position) {
  return !win::GetSubMenu(menu, position) && win::GetMenuItemID(menu, position) != 0;
}

// Captions longer than 255 characters come back cut to fit the buffer.
std::string MenuText(HMENU menu, int32_t position) {
  char text[256];
  win::GetMenuStringA(menu, win::UINT(position), text, sizeof text, win::MF_BYPOSITION);
  return text;
}

// An empty prefix gives the name alone: "" and "A" give "A", while "A" and "B" give "A/B".
std::string Join(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + "/" + name;
}

// Does nothing for a null buffer or a size of 0 or less; passes size - 1 as the limit so the
// terminator still fits.
void CopyOut(const std::string& text, char* buffer, int32_t size) {
  if (buffer && size > 0) StrLCopy(buffer, text.c_str(), size - 1);
}

// Deletes separators that stand last or before another separator, and
// with leading also those that stand first.
void DropSeparators(HMENU menu, bool leading) {
  // Runs backwards and re-reads the count on each pass, because a deletion shifts the later items
  // and shortens the menu. Example [cmd, sep, sep]: at 2 the last one goes, then at 1 it is last
  // and goes too.
  for (int32_t i = win::GetMenuItemCount(menu) - 1; i >= 0; --i) {
    const int32_t count = win::GetMenuItemCount(menu);
    if (i >= count || !IsSeparator(menu, i)) continue;
    if (i == count - 1 || IsSeparator(menu, i + 1) || (leading && i == 0))
      win::DeleteMenu(menu, win::UINT(i), win::MF_BYPOSITION);
  }
  // The backward loop can leave a separator first: for [sep, sep, cmd] it keeps the one at 1 (a
  // command follows), then deletes the one at 0, so [sep, cmd] remains for this loop.
  if (leading)
    while (win::GetMenuItemCount(menu) > 0 && IsSeparator(menu, 0)) win::DeleteMenu(menu, 0, win::MF_BYPOSITION);
}

// Depth-first search for a command by id; the path of texts as held.
bool FindCommand(HMENU menu, uint16_t id, const std::string& prefix, bool withSubMenus, std::string& path) {
  for (int32_t i = 0; i < win::GetMenuItemCount(menu); ++i) {
    if (HMENU sub = win::GetSubMenu(menu, i)) {
      // Without withSubMenus the prefix stays as it is, so the path is just the command's own
      // text; the first match found depth-first wins.
      if (FindCommand(sub, id, withSubMenus ? Join(prefix, MenuText(menu, i)) : prefix, withSubMenus, path))
        return true;
    } else if (IsCommand(menu, i) && uint16_t(win::GetMenuItemID(menu, i)) == id) {
      path = Join(prefix, MenuText(menu, i));
      return true;
    }
  }
  return false;
}

// n is shared through the recursion by reference, so counting goes on inside sub-menus. For [A,
// Sub[B, C]] and n = 3, A leaves 2, B leaves 1, and C gives id and "Sub/C".
bool FindNth(HMENU menu, int32_t& n, const std::string& prefix, uint16_t& id, std::string& path) {
  for (int32_t i = 0; i < win::GetMenuItemCount(menu); ++i) {
    if (HMENU sub = win::GetSubMenu(menu, i)) {
      if (FindNth(sub, n, Join(prefix, MenuText(menu, i)), id, path)) return true;
    } else if (IsCommand(menu, i) && --n == 0) {
      id = uint16_t(win::GetMenuItemID(menu, i));
      path = Join(prefix, MenuText(menu, i));
      return true;
    }
  }
  return false;
}

// Compares only the first caption.size() characters of path with the cleaned caption. A command
// answers its 16-bit id widened, so it is never negative; -1 and -2 stay free as signals.
int32_t FindPath(HMENU menu, const char* path) {
  for (int32_t i = 0; i < win::GetMenuItemCount(menu); ++i) {
    const std::string caption = CleanMenuCaption(MenuText(menu, i).c_str());
    if (caption.empty() || IsSeparator(menu, i) || std::strncmp(path, caption.c_str(), caption.size()) != 0)
      continue;
    HMENU sub = win::GetSubMenu(menu, i);
    if (!sub) return int32_t(uint16_t(win::GetMenuItemID(menu, i)));
    const char* rest = path + caption.size();
    // The path ends on this sub-menu's caption.
    if (*rest == 0) return -1;
    // Skips the one character after the caption, the path's "/". A -2 from below lets later
    // siblings with the same caption still be tried.
    const int32_t found = FindPath(sub, rest + 1);
    if (found != -2) return found;
  }
  return -2;
}

int32_t Walk(HMENU menu, const std::string& prefix, TMenuIterator::Callback callback, void* arg, bool recursive) {
  for (int32_t i = 0; i < win::GetMenuItemCount(menu);) {
    const std::string path = Join(prefix, CleanMenuCaption(MenuText(menu, i).c_str()));
    // A sub-menu's contents are handed to the callback before the sub-menu item itself.
    if (HMENU sub = win::GetSubMenu(menu, i); sub && recursive)
      if (Walk(sub, path, callback, arg, true) == -2) return -2;
    const int32_t next = callback(menu, i, path.c_str(), arg);
    if (next == -2) return -2;
    // The count is re-read on each pass, so a callback may delete the item and answer its own
    // position to go on from the item that moved into it.
    i = next >= 0 ? next : i + 1;
  }
  return 0;
}

void CleanEmpty(HMENU menu) {
  for (int32_t i = win::GetMenuItemCount(menu) - 1; i >= 0; --i)
    if (HMENU sub = win::GetSubMenu(menu, i)) {
      // Nested menus are cleaned first, so a sub-menu whose only content was an empty sub-menu, or
      // a lone separator, is empty when tested and is deleted.
      CleanEmpty(sub);
      if (win::GetMenuItemCount(sub) == 0) win::DeleteMenu(menu, win::UINT(i), win::MF_BYPOSITION);
    }
  DropSeparators(menu, false);
}

}  // namespace

uint16_t TranslateOldCommandId(uint16_t id, int16_t version) {
  // Files of version 19 or later store current ids. For older ones the first table entry whose
  // from matches is used once, without chaining: 24320 gives 24322, not 24324. Ids absent from the
  // table stay as they are.
  if (version >= kFilterIdVersion) return id;
  for (const IdChange& change : kOldIds)
    if (change.from == id) return change.to;
  return id;
}

const char* GetFilterText(int32_t which) {
  // Built once, on the first call. Each text holds 30 characters and a terminator, and a resource
  // that loads nothing falls back to the built-in default.
  static const struct Texts {
    char text[3][31];
    Texts() {
      static const char* const defaults[3] = {"(No Command)", "(Submenu)", "(Separator)"};
      for (int i = 0; i < 3; ++i)
        if (platform::LoadStringResource(uint32_t(52500 + i), text[i], sizeof text[i]) == 0)
          StrLCopy(text[i], defaults[i], 30);
    }
  } texts;
  // Any other index answers an empty text rather than failing.
  return which >= 0 && which < 3 ? texts.text[which] : "";
}

void TFilterCollection::Write(TKxStream& stream) const {
  // An unfiltered filter writes -1 and no items, whatever it may hold.
  stream.WriteInt(Unfiltered ? -1 : Count);
  if (!Unfiltered)
    for (int32_t i = 0; i < Count; ++i) WriteItem(stream, i);
}

int16_t TFilterCollection::ReadCount(TKxStream& stream, int32_t minBytes) {
  // Emptied and marked unfiltered first, so a failed read leaves an empty, unfiltered collection.
  FreeAll();
  Unfiltered = true;
  const int16_t count = int16_t(stream.ReadInt());
  if (stream.Status != 0) return -1;
  // Uses 64 bits so a large count times minBytes cannot overflow. Example: 100 items of at least 4
  // bytes need 400 bytes left, and with 300 left the stream is failed. A count of -1 passes, since
  // its product is negative.
  if (count < -1 || int64_t(count) * minBytes > int64_t(stream.GetSize()) - stream.GetPos()) {
    stream.Error(kxobject::kStreamReadError, 0);
    return -1;
  }
  Unfiltered = count < 0;
  // Failure answers -1 as well; callers tell it apart by stream.Status.
  return count;
}

std::string CleanMenuCaption(const char* text) {
  std::string clean;
  // A null text gives an empty string. Every "&" is dropped and the text stops at a tab:
  // "&Open\tCtrl+O" gives "Open".
  for (const char* p = text; p && *p && *p != '\t'; ++p)
    if (*p != '&') clean += *p;
  return clean;
}

// ---- items ----

TFilterItem::TFilterItem(int16_t id, const char* caption) : Id(id), Caption(StrDup(caption)) {}
// Copies own separate new[] texts, which the destructors free with delete[].
TFilterItem::TFilterItem(const TFilterItem& other) : Id(other.Id), Caption(StrDup(other.Caption)) {}
TFilterItem::~TFilterItem() { delete[] Caption; }

void TFilterItem::Write(TKxStream& stream) const {
  // The id is written as an unsigned word, so -1 and -2 read back as the same 16 bits.
  WriteWord(stream, uint16_t(Id));
  stream.WriteString(Caption);
}

TAdditionalFilterItem::TAdditionalFilterItem(const char* caption, const char* commandName)
    : TFilterItem(kFilterAdditional, caption), CommandName(StrDup(commandName)) {}
// The copy keeps the assigned id too.
TAdditionalFilterItem::TAdditionalFilterItem(const TAdditionalFilterItem& other)
    : TFilterItem(other), CommandName(StrDup(other.CommandName)), AssignedId(other.AssignedId) {}
TAdditionalFilterItem::~TAdditionalFilterItem() { delete[] CommandName; }

void TAdditionalFilterItem::Write(TKxStream& stream) const {
  // Writes the stored Id, always -2, not AssignedId.
  TFilterItem::Write(stream);
  stream.WriteString(CommandName);
}

TSubFilterItem::TSubFilterItem(const char* caption) : TFilterItem(kFilterSubMenu, caption), Filter(new TMenuFilter) {
  // A new nested filter starts unfiltered; this makes it filtered, so it is written and applied as
  // a list of items.
  Filter->SetUnfiltered(false);
}
TSubFilterItem::TSubFilterItem(const TSubFilterItem& other) : TFilterItem(other), Filter(new TMenuFilter(*other.Filter)) {}
TSubFilterItem::~TSubFilterItem() { delete Filter; }

void TSubFilterItem::Write(TKxStream& stream) const {
  TFilterItem::Write(stream);
  Filter->Write(stream);
}

// ---- the filter ----

TMenuFilter::TMenuFilter(int32_t limit, int32_t delta) : TFilterCollection(limit, delta) {}

TMenuFilter::TMenuFilter(const TMenuFilter& other) : TFilterCollection(10, 10) {
  Unfiltered = other.Unfiltered;
  // Clone keeps each item's own kind, and a sub-menu's copy deep-copies its nested filter.
  for (int32_t i = 0; i < other.Count; ++i) AtInsert(Count, other.ItemAt(i)->Clone());
}

TMenuFilter::TMenuFilter(HMENU menu) : TMenuFilter() {
  Unfiltered = false;
  for (int32_t i = 0; i < win::GetMenuItemCount(menu); ++i) {
    if (HMENU sub = win::GetSubMenu(menu, i)) {
      // The nested filter from the constructor is replaced by one built from the sub-menu itself.
      auto* item = new TSubFilterItem(MenuText(menu, i).c_str());
      delete item->Filter;
      item->Filter = new TMenuFilter(sub);
      AtInsert(Count, item);
    } else if (IsCommand(menu, i)) {
      // Commands get a null caption, so their text later comes from the standard menu; items with
      // id 0, such as separators, get no filter item.
      AtInsert(Count, new TFilterItem(int16_t(win::GetMenuItemID(menu, i)), nullptr));
    }
  }
}

TMenuFilter::~TMenuFilter() {
  FreeAll();
  // Destroys the standard-menu copy that RebuildMenu made.
  if (StandardMenu) win::DestroyMenu(StandardMenu);
}

// The collection frees items through an untyped pointer; this restores the type so the right
// destructor runs.
void TMenuFilter::FreeItem(void* item) { delete static_cast<TFilterItem*>(item); }

void TMenuFilter::ReadNested(TKxStream& stream, int16_t version, int32_t depth) {
  // The depth check stops a file from nesting sub-menus without bound.
  if (depth > kMaxFilterDepth) {
    FreeAll();
    stream.Error(kxobject::kStreamReadError, 0);
    return;
  }
  const int16_t count = ReadCount(stream, kMinItemBytes);
  // Stops as soon as the stream fails; items read before that stay in the filter.
  for (int32_t i = 0; i < count && stream.Status == 0; ++i) {
    // The word is translated before the cast, so 0xFFFF becomes -1 (sub-menu) and 0xFFFE becomes
    // -2 (additional).
    const auto id = int16_t(TranslateOldCommandId(ReadWord(stream), version));
    // Items take their own copy of the caption, so the text read here is freed at the end of the
    // pass.
    std::unique_ptr<char[]> caption(stream.ReadString());
    TFilterItem* item;
    if (id == kFilterAdditional) {
      std::unique_ptr<char[]> name(stream.ReadString());
      item = new TAdditionalFilterItem(caption.get(), name.get());
    } else if (id == kFilterSubMenu) {
      auto* sub = new TSubFilterItem(caption.get());
      // The sub-menu item is inserted even if its nested read failed, so the partial tree stays
      // owned by this filter.
      sub->Filter->ReadNested(stream, version, depth + 1);
      item = sub;
    } else {
      item = new TFilterItem(id, caption.get());
    }
    AtInsert(Count, item);
  }
}

bool TMenuFilter::ContainsId(int16_t id) const {
  for (int32_t i = 0; i < Count; ++i) {
    const TFilterItem* item = ItemAt(i);
    if (item->Id == id) return true;
    // Searches nested filters too, so one match anywhere in the tree answers true.
    if (item->Id == kFilterSubMenu && static_cast<const TSubFilterItem*>(item)->Filter->ContainsId(id)) return true;
  }
  return false;
}

void TMenuFilter::RebuildMenu(HMENU menu) {
  if (Unfiltered) return;
  if (StandardMenu) win::DestroyMenu(StandardMenu);
  // The copy must be taken before the menu is emptied, because AppendTo looks up the captions of
  // captionless items in it.
  StandardMenu = win::CopyMenuTree(menu);
  while (win::GetMenuItemCount(menu) > 0) win::DeleteMenu(menu, 0, win::MF_BYPOSITION);
  AppendTo(menu);
}

void TMenuFilter::AppendTo(HMENU menu) const {
  // Nested filters take their missing captions from the top filter's copy.
  const HMENU standard = StandardMenu;
  struct Appender {
    HMENU standard;
    void Fill(const TMenuFilter& filter, HMENU target) const {
      for (int32_t i = 0; i < filter.Count; ++i) {
        const TFilterItem* item = filter.ItemAt(i);
        if (item->Id == kFilterSubMenu) {
          const HMENU popup = win::CreatePopupMenu();
          Fill(*static_cast<const TSubFilterItem*>(item)->Filter, popup);
          // The popup is filled before it is appended, so its items are in place when it becomes
          // part of target.
          win::AppendMenuA(target, win::MF_POPUP, popup.id, item->Caption ? item->Caption : "");
        } else if (item->Id == kFilterSeparator) {
          win::AppendMenuA(target, win::MF_BYPOSITION, 0, nullptr);
        } else {
          std::string caption;
          if (item->Caption) {
            caption = item->Caption;
            // Stored captions show underscores as spaces.
            for (char& c : caption)
              if (c == '_') c = ' ';
          } else {
            char text[256] = "";
            // Without sub-menu names, the text is the command's own caption as the standard menu
            // holds it, with "&" marks and any tab text.
            TMenuIterator(standard).FindById(uint16_t(item->Id), text, sizeof text, false);
            caption = text;
          }
          // Additional items use their assigned id; one still unassigned appends with
          // uint16_t(-2), which is 65534.
          win::AppendMenuA(target, win::MF_BYPOSITION, uint16_t(item->GetCommandId()), caption.c_str());
        }
      }
    }
  };
  Appender{standard}.Fill(*this, menu);
}

void TMenuFilter::ApplyByDeletion(HMENU menu) const {
  // Runs backwards so deletions never shift items still to be visited. A separator (id 0) stays
  // only when the filter holds an item with id 0.
  for (int32_t i = win::GetMenuItemCount(menu) - 1; i >= 0; --i)
    if (!ContainsId(int16_t(win::GetMenuItemID(menu, i)))) win::DeleteMenu(menu, win::UINT(i), win::MF_BYPOSITION);
  DropSeparators(menu, true);
}

int16_t AdditionalCommandId(const kxobject::TKxStringList& names, const char* name, uint16_t base) {
  const int32_t index = name ? names.IndexOfStr(name) : -1;
  // A null name counts as absent. The sum is checked in 32 bits: base 65530 with index 10 gives
  // 65540 and answers -2, while base 60000 with index 5 gives 60005.
  if (index < 0 || int32_t(base) + index > 0xFFFF) return kFilterAdditional;
  // Ids above 32767 are stored as negative int16 values.
  return int16_t(uint16_t(base + index));
}

void TMenuFilter::AssignCommandIds(const kxobject::TKxStringList& names, uint16_t base) {
  for (int32_t i = 0; i < Count; ++i) {
    TFilterItem* item = ItemAt(i);
    if (item->Id == kFilterSubMenu) {
      // The same names and base apply at every depth, so a command name used twice gets one id.
      static_cast<TSubFilterItem*>(item)->Filter->AssignCommandIds(names, base);
    } else if (item->Id == kFilterAdditional) {
      auto* additional = static_cast<TAdditionalFilterItem*>(item);
      additional->AssignedId = AdditionalCommandId(names, additional->CommandName, base);
    }
  }
}

TFilterItem* TMenuFilter::InsertAt(int32_t position, TFilterItem* item) {
  // A negative or too-large position appends: with 3 items, position 7 inserts at 3.
  AtInsert(position < 0 || position > Count ? Count : position, item);
  return item;
}

TFilterItem* TMenuFilter::InsertCommand(int32_t position, int16_t id, const char* caption) {
  return InsertAt(position, new TFilterItem(id, caption));
}

TAdditionalFilterItem* TMenuFilter::InsertAdditional(int32_t position, const char* caption, const char* name) {
  return static_cast<TAdditionalFilterItem*>(InsertAt(position, new TAdditionalFilterItem(caption, name)));
}

TSubFilterItem* TMenuFilter::InsertSubMenu(int32_t position, const char* caption) {
  return static_cast<TSubFilterItem*>(InsertAt(position, new TSubFilterItem(caption)));
}

TSubFilterItem* TMenuFilter::FindSubMenu(int32_t n) const {
  struct Finder {
    int32_t left;
    TSubFilterItem* Find(const TMenuFilter& filter) {
      for (int32_t i = 0; i < filter.Count; ++i)
        if (filter.ItemAt(i)->Id == kFilterSubMenu) {
          auto* sub = static_cast<TSubFilterItem*>(filter.ItemAt(i));
          // left counts down in pre-order across the recursion. For [S1[S2], S3] and n = 2, S1
          // leaves 1 and S2 is answered before S3 is reached.
          if (--left == 0) return sub;
          if (TSubFilterItem* found = Find(*sub->Filter)) return found;
        }
      return nullptr;
    }
  };
  // Anything below 1 finds nothing without walking.
  return n < 1 ? nullptr : Finder{n}.Find(*this);
}

kxobject::TKxStringList* TMenuFilter::MissingCommands(HMENU menu) const {
  struct Context {
    const TMenuFilter* filter;
    kxobject::TKxStringList* list;
  } context{this, new kxobject::TKxStringList(10, 10)};
  TMenuIterator(menu).ForEach(
      [](HMENU m, int32_t position, const char* path, void* arg) -> int32_t {
        auto* c = static_cast<Context*>(arg);
        if (IsCommand(m, position) && !c->filter->ContainsId(int16_t(win::GetMenuItemID(m, position))))
          c->list->Insert(StrDup(path));
        // -1 moves on to the next item; the walk is recursive, so the whole menu tree is checked
        // by cleaned path.
        return -1;
      },
      &context, true);
  return context.list;
}

// ---- paths ----

bool TMenuIterator::FindById(uint16_t id, char* path, int32_t size, bool withSubMenus) const {
  std::string found;
  if (!FindCommand(Menu, id, "", withSubMenus, found)) return false;
  CopyOut(found, path, size);
  return true;
}

bool TMenuIterator::FindByIndex(int32_t n, uint16_t& id, char* path, int32_t size) const {
  std::string found;
  // Set before the search, so a failure answers id 0.
  id = 0;
  if (n < 1 || !FindNth(Menu, n, "", id, found)) return false;
  CopyOut(found, path, size);
  return true;
}

// A null path answers -2, as if nothing matched.
int32_t TMenuIterator::FindByPath(const char* path) const { return path ? FindPath(Menu, path) : -2; }

int32_t TMenuIterator::ForEach(Callback callback, void* arg, bool recursive) const {
  return Walk(Menu, "", callback, arg, recursive);
}

void TMenuIterator::RemoveEmpty() const { CleanEmpty(Menu); }

// ---- a filter's items by path ----

std::string TMenuFilterIterator::CaptionOf(const TFilterItem& item) const {
  // A stored caption is answered as it stands, underscores included.
  if (item.Caption) return item.Caption;
  char text[256] = "";
  // Ids -1 and -2 (0xFFFF and 0xFFFE as 16 bits) are not looked up, so captionless sub-menu and
  // additional items get an empty text.
  if (uint16_t(item.Id) < 0xFFFE) TMenuIterator(Menu).FindById(uint16_t(item.Id), text, sizeof text, false);
  return text;
}

void TMenuFilterIterator::Walk(const TMenuFilter& filter, const std::string& prefix, Callback callback,
                               void* arg) const {
  // Sub-menu items add their caption to the prefix and are not handed to the callback; separators
  // are skipped, and all other items, additional ones included, are passed on.
  for (int32_t i = 0; i < filter.Count; ++i) {
    const TFilterItem* item = filter.ItemAt(i);
    if (item->Id == kFilterSubMenu)
      Walk(*static_cast<const TSubFilterItem*>(item)->Filter, Join(prefix, CaptionOf(*item)), callback, arg);
    else if (item->Id != kFilterSeparator)
      callback(*item, Join(prefix, CaptionOf(*item)).c_str(), arg);
  }
}

void TMenuFilterIterator::ForEach(Callback callback, void* arg) const { Walk(Filter, "", callback, arg); }

bool TMenuFilterIterator::FindId(int16_t id, char* caption, int32_t size) const {
  struct Search {
    int16_t id;
    std::string caption;
    bool found = false;
  } search{id, ""};
  const auto* self = this;
  struct Context {
    Search* search;
    const TMenuFilterIterator* iterator;
  } context{&search, self};
  ForEach(
      [](const TFilterItem& item, const char*, void* arg) {
        auto* c = static_cast<Context*>(arg);
        // Compares the menu id, so an additional item matches its assigned id. The walk cannot
        // stop early, so found keeps the first match.
        if (!c->search->found && item.GetCommandId() == c->search->id) {
          c->search->found = true;
          c->search->caption = c->iterator->CaptionOf(item);
        }
      },
      &context);
  // On failure caption is left untouched.
  if (search.found) CopyOut(search.caption, caption, size);
  return search.found;
}

}  // namespace forms
