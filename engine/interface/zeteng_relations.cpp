// Relations: opening and closing tables by handle, what a relation is, and
// the user indexes of a relation.
//
// Open relations always form the range 1..count: a table opens into slot
// count + 1, and closing a relation closes every relation opened after it.
// At most 62 tables are open; an open that would make 63 is refused before
// any file is touched. While the open-relation-tables switch is on (it
// starts on), opening a relation also opens the relation tables (".REL") of
// its hidden relation fields; when that fails, the call closes what it
// opened.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/base/common.h"
#include "engine/base/common_errors.h"
#include "engine/base/uppercas.h"
#include "engine/interface/include/zetcore.h"
#include "engine/interface/zeteng.h"
#include "engine/storage/btrees.h"
#include "engine/storage/makeiv.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet00_keytext.h"
#include "engine/storage/zet01_links.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zet06_create.h"
#include "engine/storage/zettable.h"
#include "platform/files.h"

using namespace ZETEng;
using ZetTable::TZetTable;

namespace {

constexpr uint16_t kErrTooManyTables = 94;
constexpr uint16_t kErrIndexInUse = 116;
constexpr uint16_t kErrDuplicate = 30;

// Maps an error from Zet01::OpenTable to this interface's negative result: no write right gives
// -30, a wrong access code gives -12, and any other error gives -1.
int OpenError(int error) {
  switch (error) {
    case Zet01::kErrNoWriteRight: return -30;
    case Zet01::kErrWrongCode: return -12;
    default: return -1;
  }
}

// Opens the relation tables of the hidden relation fields of the tables
// open at the start of the call, each into the next slot with its parent's
// open mode; answers 0, -2 (62 tables), -30 (no write right) or -1 (also
// when another program has one open for changes: last error -37).
int OpenRelationTables(int from) {
  // The upper bound is read once, so relation tables opened by this loop get slots above it and
  // are not scanned for hidden relation fields of their own.
  const int last = ZetTable::OpenCount();
  for (int r = from; r <= last; ++r) {
    TZetTable* t = ZetTable::Table(r);
    if (!t) continue;
    for (uint16_t n = 1; n <= t->fieldCount; ++n) {
      // Only relation-typed fields that are not shown (Shown == 0) have their table opened here.
      if (t->FieldType(n) != Common::kTypeRelation || t->Shown(n) != 0) continue;
      // The relation table is looked for in the parent's directory, under the file name derived
      // from the field's stored name.
      ShortStr name = Common::AppendStrCopy(
          t->directory, ZetTable::RelationFileName(*t, Common::NameOf(t->StoredName(n)).view()).view());
      // A table that is already open is skipped, so a relation table named by two fields, or
      // opened earlier, is opened only once.
      if (ZetTable::FindOpenTable(name) != 0) continue;
      const int slot = ZetTable::OpenCount() + 1;
      // The limit is checked before each open. Relation tables opened earlier in the same call
      // stay open when -2 is returned.
      if (slot > ZetTable::kMaxOpenTables) {
        Common::SetError(kErrTooManyTables, "");
        return -2;
      }
      // The table gets its parent's open mode, a zero table key and an empty access code. Any
      // failure other than a missing write right is reported as -1.
      if (const int e = Zet01::OpenTable(slot, t->openModeWord, name, 0, 0, ""))
        return e == Zet01::kErrNoWriteRight ? OpenError(e) : -1;
    }
  }
  return 0;
}

// Read by OpenMissingRelationTables and ZetRltnOpen; nothing in this file changes it.
bool g_openRelationTables = true;

}  // namespace

// When the switch is off, this answers 0 and opens nothing. Otherwise the scan starts at relation
// 1, so hidden relation fields of every open table are covered.
int ZETEng::OpenMissingRelationTables() { return g_openRelationTables ? OpenRelationTables(1) : 0; }

int ZETEng::RelationTableOfField(const TZetTable& t, uint16_t field) {
  return ZetTable::OpenRelationTable(t, field);
}

extern "C" {

// Because open relations always form 1..count, the count is also the highest valid handle.
int32_t ZetGetNumRelations(void) { return ZetTable::OpenCount(); }

int32_t ZetRltnOpen(const char* fileName, const char* accessCode, uint32_t tableKey, int32_t openMode) try {
  // The slot limit is checked before the access code is read or any file is opened.
  const int slot = ZetTable::OpenCount() + 1;
  if (slot > ZetTable::kMaxOpenTables) {
    Common::SetError(kErrTooManyTables, "");
    return -2;
  }
  // The access code is cut to kMaxCodeLength characters and upper-cased before it reaches
  // OpenTable.
  ShortStr code(TextIn(accessCode, Common::kMaxCodeLength));
  UPPERCAS::UpperStr(code);
  const int error =
      Zet01::OpenTable(slot, uint16_t(openMode & 0xFFFF), TextIn(fileName), 0, tableKey, code);
  if (error != 0) return OpenError(error);
  // The new handle joins the open-table set only after the open has succeeded.
  uint64_t open = ZetTable::OpenTableSet();
  ZetTable::IncludeHandle(open, slot);
  ZetTable::SetOpenTableSet(open);
  if (g_openRelationTables) {
    const int result = OpenRelationTables(1);
    if (result != 0) {
      // On failure the new slot and every slot after it are closed, which includes any relation
      // tables this call opened. The scan's error code is returned.
      Zet06::CloseTablesFrom(slot);
      return result;
    }
  }
  return slot;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnClose(int32_t relation) try {
  if (!ValidRelation(relation)) return kBadRelation;
  int firstError = 0;
  uint64_t open = ZetTable::OpenTableSet();
  // Handles close from the highest down to the requested one, so the count drops by one at each
  // step and 1..count stays unbroken. For example, closing 2 with four open closes 4, 3 and 2,
  // leaving the count at 1.
  for (int h = ZetTable::OpenCount(); h >= relation; --h) {
    if (ZetTable::Table(h)) {
      const int e = Zet01::CloseTable(h);
      // Only the first close error is kept. Later handles are still closed after a failure.
      if (e != 0 && firstError == 0) firstError = e;
    }
    // The handle leaves the set and the count drops even for an empty slot or a failed close.
    ZetTable::ExcludeHandle(open, h);
    ZetTable::SetOpenCount(h - 1);
  }
  ZetTable::SetOpenTableSet(open);
  // The links follow the closed tables.
  Zet06::CloseTablesFrom(relation);
  Zet01::ValidateLinkChain();
  // Returns 0, or the first close error negated.
  return firstError == 0 ? 0 : -firstError;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnCloseAll(void) try {
  // With nothing open, close is never called and 0 is returned; the link chain is reset in either
  // case.
  const int32_t closed = ZetTable::OpenCount() > 0 ? ZetRltnClose(1) : 0;
  Zet01::ResetLinkChain();
  return closed;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnGetName(int32_t relation, char* buffer, int32_t capacity, int32_t withExtension) try {
  if (!ValidRelation(relation)) return kBadRelation;
  std::string_view name = ZetTable::Table(relation)->fileName.view();
  // With withExtension 0 the name is cut at its first '.'. When there is no dot, find gives npos
  // and min keeps the whole name.
  if (withExtension == 0) name = name.substr(0, std::min(name.find('.'), name.size()));
  TextOut(buffer, capacity, name);
  return 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnGetDir(int32_t relation, char* buffer, int32_t capacity) try {
  if (!ValidRelation(relation)) return kBadRelation;
  TextOut(buffer, capacity, ZetTable::Table(relation)->directory.view());
  return 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnGetParentRltn(int32_t relation, char* buffer, int32_t capacity) try {
  if (!ValidRelation(relation)) return kBadRelation;
  const TZetTable& t = *ZetTable::Table(relation);
  // The buffer is always cleared. The result is 0 for the current handle or when there is no
  // master table, and the master's handle otherwise.
  TextOut(buffer, capacity, "");
  if (relation == ZetTable::CurrentHandle() || t.masterTable == 0) return 0;
  return t.masterTable;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnGetLinkIndex(int32_t relation) try {
  if (!ValidRelation(relation)) return kBadRelation;
  return ZetTable::Table(relation)->linkIndex;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnGetRelationTableName(int32_t relation, const char* fieldName, char* buffer, int32_t capacity) try {
  if (!ValidRelation(relation)) return kBadRelation;
  const TZetTable& t = *ZetTable::Table(relation);
  const uint16_t n = ZetTable::FieldNoFromText(relation, TextIn(fieldName, ZetTable::kMaxFieldName));
  // Returns -10 when the field name is unknown (n is 0) or the field is not a relation field.
  // Shown relation fields are answered as well as hidden ones.
  if (n == 0 || t.FieldType(n) != Common::kTypeRelation) return -10;
  TextOut(buffer, capacity, ZetTable::RelationFileName(t, Common::NameOf(t.StoredName(n)).view()).view());
  return 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnIsAdlRltn(int32_t relation) try {
  // An invalid handle gives 0 instead of kBadRelation, so the result is a plain yes or no.
  if (!ValidRelation(relation)) return 0;
  return ZetTable::Table(relation)->hasAutoNumber ? 1 : 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnGetIndexNames(int32_t relation, char* buffer, int32_t capacity) try {
  if (!ValidRelation(relation)) return kBadRelation;
  const TZetTable& t = *ZetTable::Table(relation);
  std::string list;
  // A negative capacity counts as no room at all, which yields an empty list.
  const size_t room = capacity < 0 ? 0 : size_t(capacity);
  for (int s = Zet00::FirstIndexSlot(t); s <= t.highestIndexSlot && s < ZetTable::kIndexSlots; ++s) {
    const auto& d = t.indexes[size_t(s)];
    if (!d) continue;
    // Only whole names go into the comma-separated list. With a room of 10 and names of 4
    // characters each, the second name needs 4+1+4=9 and fits; the third needs 14 and ends the
    // list.
    const size_t needed = list.size() + (list.empty() ? 0 : 1) + d->fileName.size();
    if (needed > room) break;  // whole names only
    if (!list.empty()) list += ',';
    list += d->fileName.view();
  }
  TextOut(buffer, capacity, list);
  return 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnGetIndexDesc(int32_t relation, const char* indexName, char* buffer, int32_t capacity,
                            int32_t detail) try {
  // The buffer is cleared first, so every error return leaves it empty. Returns -16 for an unknown
  // name, -32 for an unavailable index, and otherwise 1 for a unique index or 0.
  TextOut(buffer, capacity, "");
  if (!ValidRelation(relation)) return kBadRelation;
  TZetTable& t = *ZetTable::Table(relation);
  const int slot = FindIndexSlot(t, TextIn(indexName));
  if (slot < 0) return -16;
  if (!Zet00::IndexAvailable(relation, slot, false)) return -32;
  TextOut(buffer, capacity, Zet00::GetIndexDesc(relation, slot, detail != 0, false).view());
  return Zet00::IsUniqueIndex(t, slot) ? 1 : 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnCreateIndex(int32_t relation, const char* indexName, const char* keyDescription, int32_t unique,
                           ZetProgressProc progress) try {
  if (!ValidRelation(relation)) return kBadRelation;
  const std::string_view description = TextIn(keyDescription, 256);
  // TextIn reads at most 256 characters, so a size above 255 shows the description was too long.
  if (description.size() > 255) {
    Common::SetError(60, "");
    return -16;
  }
  // A unique index is built as one, so that appends and edits refuse a
  // second record with its key; it stays non-unique when the records hold a
  // key twice, as the index's key compare sees keys (letter case aside).
  const int slot = MakeIV::CreateUserIndex(true, relation, description, TextIn(indexName, ZetTable::kMaxFieldName),
                                           unique != 0, progress);
  // A slot below 1 means the index was not created.
  if (slot < 1) return -16;
  if (!Zet00::IndexAvailable(relation, slot, false)) return -32;
  if (unique != 0) {
    TZetTable& t = *ZetTable::Table(relation);
    ZetTable::TIndexDescriptor& d = *t.indexes[size_t(slot)];
    std::array<uint8_t, ZetTable::kMaxKeySize> previous{};
    bool first = true, duplicate = false;
    // The key scan overwrites currentKey, so the table's key is saved here and put back after the
    // scan.
    const auto savedKey = t.currentKey;
    for (uint8_t st = Zet00::IndexFirst(relation, slot); st == Zet00::kStatusFound;
         st = Zet00::IndexNext(relation, slot)) {
      // Each key is compared only with the one before it, which relies on equal keys lying next to
      // each other in index order.
      if (!first && Zet00::SameKey(previous.data(), t.currentKey.data(), d.header.data(), t.version)) {
        duplicate = true;
        break;
      }
      // The whole key buffer of kMaxKeySize bytes is copied as the next key to compare against.
      std::memcpy(previous.data(), t.currentKey.data(), previous.size());
      first = false;
    }
    t.currentKey = savedKey;
    // The index is kept but marked non-unique and its header is rewritten. Error 30 is set with
    // the index file name, and the call returns 1.
    if (duplicate) {
      Zet00::SetUniqueIndex(d, false);
      Zet00::WriteIndexHeaderRestructure(relation, slot);
      Common::SetError(kErrDuplicate, d.fileName.view());
      return 1;
    }
  }
  return 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnDeleteIndex(int32_t relation, const char* indexName) try {
  if (!ValidRelation(relation)) return kBadRelation;
  TZetTable& t = *ZetTable::Table(relation);
  const int slot = FindIndexSlot(t, TextIn(indexName));
  // Only user indexes can be deleted. An unknown name or any other kind of index gives -16.
  if (slot < 0 || !Zet00::IsUserIndex(t, slot)) return -16;
  // Deletion is refused with -27 while any cursor on this table reads through this index.
  for (int h = 1; h <= kMaxCursors; ++h) {
    const TCursor* c = CursorInSlot(h);
    if (c && TableOf(*c) == &t && c->accessMode == kAccessIndex && c->indexSlot == slot) {
      Common::SetError(kErrIndexInUse, t.indexes[size_t(slot)]->fileName.view());
      return -27;
    }
  }
  if (Zet00::DeleteIndex(relation, slot) != 0) return -16;
  // Cursors on this table that point at higher slots are decremented by one, so they stay on the
  // same index after the deletion.
  for (int h = 1; h <= kMaxCursors; ++h) {
    TCursor* c = CursorInSlot(h);
    if (c && TableOf(*c) == &t && c->indexSlot > slot) --c->indexSlot;
  }
  return 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnRefreshIndex(int32_t relation, const char* indexName, ZetProgressProc progress) try {
  if (!ValidRelation(relation)) return kBadRelation;
  TZetTable& t = *ZetTable::Table(relation);
  int error = 0;
  // A named index is rebuilt alone; an unknown name sets and returns the file-not-found error.
  if (indexName) {
    const int slot = FindIndexSlot(t, TextIn(indexName));
    if (slot < 0) {
      Common::SetError(Zet01::kErrFileNotFound, TextIn(indexName));
      return -int32_t(Zet01::kErrFileNotFound);
    }
    error = Zet00::RebuildIndex(relation, slot, progress);
  } else {
    // With no name, this relation's indexes are refreshed first. Then the indexes of every open
    // relation table named by its relation fields, shown or hidden, are refreshed, stopping at the
    // first error. The error is returned negated.
    error = Zet00::RefreshIndexes(relation, progress);
    for (uint16_t n = 1; n <= t.fieldCount && error == 0; ++n) {
      if (t.FieldType(n) != Common::kTypeRelation) continue;
      const int r = ZetTable::FindOpenTable(ZetTable::RelationFileName(t, Common::NameOf(t.StoredName(n)).view()));
      if (r != 0 && r != relation) error = Zet00::RefreshIndexes(r, progress);
    }
  }
  return -error;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnGetInfo(int32_t relation, ZetRltnInfo* info) try {
  if (!ValidRelation(relation)) return kBadRelation;
  // A null info gives 0 and writes nothing.
  if (!info) return 0;
  const TZetTable& t = *ZetTable::Table(relation);
  std::memset(info, 0, sizeof *info);
  // Each text field gets one byte less than its size, so the zero left by memset still ends the
  // text.
  TextOut(info->name, sizeof info->name - 1, t.fileName.view());
  TextOut(info->directory, sizeof info->directory - 1, t.directory.view());
  // A negative record count is reported as 0.
  info->recordCount = uint32_t(std::max(t.recordCount, 0));
  info->userFields = t.userFieldCount;
  info->recordLength = t.recordLength;
  const std::string path = Common::ExpandName(Common::AppendStrCopy(t.directory, t.fileName.view()).view());
  auto sizeOf = [](const std::string& p) -> uint64_t {
    std::error_code ec;
    const auto n = std::filesystem::file_size(platform::ResolvePath(p), ec);
    // A file that cannot be measured, missing ones included, counts as 0 bytes.
    return ec ? 0 : n;
  };
  // The data are the header and the counted records: bytes behind them
  // (zeros written ahead of confirmed appends, a delete's tail not yet cut)
  // are no part of the table and go at its close.
  uint64_t data = sizeOf(path);
  // The file size is cut to the counted records only when the count is known.
  if (!t.countUnknown && t.recordCount >= 0)
    data = std::min<uint64_t>(data, t.CountedRecordsEnd());
  uint64_t total = data;
  const std::string stem = path.substr(0, path.rfind('.'));
  // Side files share the table's stem, and only user index files are added to the total.
  for (const char* ext : {".MMO", ".BLB", ".INR", ".ID"}) total += sizeOf(stem + ext);
  for (int s = 0; s < ZetTable::kIndexSlots; ++s)
    if (t.indexes[size_t(s)] && Zet00::IsUserIndex(t, s))
      total += sizeOf(Common::ExpandName(Zet00::IndexPath(t, s).view()));
  // Sizes are truncated to whole kilobytes: 1500 bytes gives 1.
  info->dataKB = uint32_t(data / 1024);
  info->totalKB = uint32_t(total / 1024);
  info->flags[0] = uint8_t(~t.openFlag);
  info->flags[1] = uint8_t(t.idIndexFlag ? 0 : 1);
  return 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetIndexGetInfo(int32_t relation, const char* indexName, ZetIndexInfo* info) try {
  if (!ValidRelation(relation)) return kBadRelation;
  if (!info) return 0;
  std::memset(info, 0, sizeof *info);
  TZetTable& t = *ZetTable::Table(relation);
  const int slot = FindIndexSlot(t, TextIn(indexName));
  // An unknown or unavailable index still returns 0, with info left all zero.
  if (slot < 0 || !Zet00::IndexAvailable(relation, slot, false)) return 0;
  const BTREES::PTree tree = Zet00::IndexTree(relation, slot);
  if (!tree) return 0;
  const BTREES::TTreeHeader& h = tree->header;
  TextOut(info->name, sizeof info->name - 1, t.indexes[size_t(slot)]->fileName.view());
  // The key length leaves out the record-number part and is floored at 0.
  info->keyLength = uint16_t(h.keyLength >= ZetTable::kKeyRecordNumber ? h.keyLength - ZetTable::kKeyRecordNumber : 0);
  info->order = h.order;
  info->height = h.height;
  // order times 65534 is split into low and high 16-bit halves. Order 4 gives 262136 (0x3FFF8), so
  // capacity[0] is 0xFFF8 and capacity[1] is 3.
  const uint32_t capacity = uint32_t(h.order) * 65534u;
  info->capacity[0] = uint16_t(capacity & 0xFFFF);
  info->capacity[1] = uint16_t(capacity >> 16);
  info->pageSize = h.pageSize;
  return 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

}  // extern "C"
