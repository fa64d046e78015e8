// Finding records through a cursor: by a condition walked record by record
// (search, search continue, mark by condition), by the key of a named index
// (find), and through the full-text index; and the cursor's user marks.
//
// A condition is compiled against the cursor's table; the tables it reads
// become the cursor's search set, and every record visited is read with the
// linked records of that set and tested with each combination of them until
// one matches. A walk follows the cursor's own order (its access marks in
// marked order); marking outside marked order walks record order.
//
// What always holds:
//   1. A search or find that finds nothing, and a walk that the progress
//      procedure stops, leave the cursor on the record it stood on: a
//      stopped walk has found nothing. Marking never moves the cursor.
//   2. A search or mark by condition makes the cursor's table primary
//      (linkfile.h), so that the linked records read with each record are
//      that record's own whichever table the caller had made primary; the
//      current table is the one the caller had when an export returns.
//   3. Search state: 0 none, 1 after a find (the find index kept, also at
//      the end of the index), 2 after a search (its condition kept). A failed
//      search or find resets it to 0; continuing keeps it.
//   4. The user marks change only by the mark exports, a sort of the marks,
//      mark doubles and a full-text query; the access marks are never
//      changed here.
//   5. On a table read beside writers (zet01_readers.h) a walk by condition
//      reads each record as the cursor's own walk reads it, and a record it
//      cannot read (another program's delete cut it away or keeps it from
//      being read) cuts the search or mark short with the reason (-2): it
//      never passes for a record that does not match. The record a search
//      gives is the one its condition judged (kept for the cursor's read as
//      a step keeps its record), never one read again after another
//      program changed it.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/common.h"
#include "engine/base/common_errors.h"
#include "engine/base/shortstr.h"
#include "engine/interface/include/zetcore.h"
#include "engine/interface/zeteng.h"
#include "engine/language/bytecode.h"
#include "engine/language/compiler.h"
#include "engine/language/programerror.h"
#include "engine/language/selection.h"
#include "engine/language/selectwalk.h"
#include "engine/language/variables.h"
#include "engine/storage/fulltext/fulltext.h"
#include "engine/storage/fulltext/fulltext_internal.h"
#include "engine/storage/linkfile.h"
#include "engine/storage/makeiv.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet00_keys.h"
#include "engine/storage/zet00_keytext.h"
#include "engine/storage/zet01_links.h"
#include "engine/storage/zet01_navigation.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zet01_readers.h"

using ZetTable::TZetTable;

namespace ZETEng {

namespace {

constexpr int32_t kConditionUnusable = -7;
constexpr int32_t kNoSearchToContinue = -19;
constexpr int32_t kUnknownIndex = -16;
constexpr int32_t kBadDescription = 98;
constexpr int32_t kOutOfMemory = 99;
constexpr uint16_t kErrFullTextQuery = 128;
constexpr size_t kMaxFullTextRelations = 9;

// The position a cursor goes back to when a walk found nothing.
struct TPosition {
  uint32_t recno;
  std::array<uint8_t, ZetTable::kMaxKeySize> key;
  std::vector<uint8_t> record;
};
TPosition PositionOf(const TCursor& c) { return {c.recno, c.key, c.record}; }
void Restore(TCursor& c, TZetTable& t, TPosition p) {
  c.recno = p.recno;
  c.key = p.key;
  c.record = std::move(p.record);
  DiscardTablePosition(c, t);
}

bool OemKeys(const TZetTable& t) { return t.version < Common::kFirstVersionWithDoubles; }
const uint8_t* KeyDescription(const TZetTable& t, int slot) { return t.indexes[size_t(slot)]->header.data(); }

// Compiles a condition against the current table and prepares it: 0 with
// its code and the tables it reads, or not 0 (the error recorded).
int32_t CompileCondition(std::string_view text, ShortStr& code, uint64_t& tables) {
  ClearCompileErrors();
  if (const int32_t position = CompileText(text, code, tables); position != 0) return position;
  return CheckSelectionOfText(text, code, 0);
}

// What a visit of one record decided.
enum class TVisit { kMatch, kNoMatch, kUnread };

// Reads record recno of the cursor's order with the search set and tests the
// condition with every combination of linked records until one matches;
// failed receives the condition's run error (0 for none). kUnread: the
// record or a linked one could not be read, and nothing was decided. The
// record is read into the table's buffer (with the linked records afresh),
// so the cursor's record is not copied there first; a walk that finds
// nothing puts it back (Restore). A key orders an index alone: in record
// or mark order without a range the table takes the record number and
// order, as a read of the record alone does (zeteng.h).
TVisit RecordMatches(TCursor& c, TZetTable& t, int& failed) {
  const int slot = c.relation;
  failed = 0;
  if (c.accessMode == kAccessIndex || !c.lowKey.empty() || !c.highKey.empty()) {
    LoadPositionIntoTable(c, t);
  } else {
    t.currentRecord = c.recno;
    t.orderMode = c.accessMode;
  }
  if ((c.searchSet & ~SetOf(slot)) == 0 && Zet01::ReadRecord(slot, c.recno) != 0) return TVisit::kUnread;
  bool unread = false;
  if (SelectedWithLinked(slot, c.searchCode, c.searchSet, &failed, &unread)) return TVisit::kMatch;
  return unread ? TVisit::kUnread : TVisit::kNoMatch;
}

}  // namespace

bool SelectedWithLinked(int slot, ShortStr& code, uint64_t tables, int* failed, bool* unread) {
  int error = 0;
  int dependency = 0;
  // The walk's record and combination stay its own through each decision.
  auto selected = [&] {
    const LINKFILE::TWalkPositions walk(tables | SetOf(slot));
    return Zet02::EvalSelection(code, 3, error, dependency) && error == 0;
  };
  bool hit = false;
  bool read = true;
  if ((tables & ~SetOf(slot)) == 0) {
    hit = selected();
  } else if (Zet01::ReadFirstLinked(slot, true, tables) == 0) {
    do {
      if ((Zet01::NotFoundSet() & tables) != 0) continue;
      hit = selected();
    } while (!hit && error == 0 && Zet01::ReadNextLinked(Zet01::LinkLevelOfTable(0)));
    read = hit || !Zet01::WalkCutShort();
  } else {
    read = false;
  }
  if (failed) *failed = std::max(error, 0);
  if (unread) *unread = !read;
  return hit;
}

namespace {

uint32_t WalkTotal(const TCursor& c, const TZetTable& t) {
  if (c.accessMode == kAccessMarks) return c.accessMarks.Count();
  return uint32_t(std::max(t.recordCount, 0));
}

// How a walk of the cursor's order ended.
enum class TWalkEnd { kMatch, kEnd, kCutShort, kFailed };

// Whether a step by index that found nothing was refused or cut short
// (Zet01::WalkCutShort, the error reported), not the order's end.
bool StepCutShort(const TCursor& c, bool end) {
  return end && c.accessMode == kAccessIndex && Zet01::WalkCutShort();
}

// Walks the cursor's order from its current record on. Every match is handed
// to onMatch, which answers whether the walk ends there. Answers kMatch when
// onMatch ended it (the cursor then stands on that record, the table's
// buffer on the record as judged); kEnd at the end of the order and when
// the progress procedure stopped the walk; kCutShort when a step by index
// was refused, or a table read beside writers could not read a record
// (another program's delete cut it away or keeps it from being read; the
// error reported, as the cursor's own walk reports it): the records not
// walked were not looked at; kFailed when the condition met a run error on
// the record the cursor stands on (the error reported, its answer in
// failed): a condition that cannot be decided decides no further record.
TWalkEnd Walk(TCursor& c, TZetTable& t, TProgress& progress, const std::function<bool()>& onMatch,
              int32_t& failed) {
  const bool reader = Zet01::ReadsBesideWriters(c.relation);
  for (;;) {
    if (!progress.Count()) return TWalkEnd::kEnd;
    int error = 0;
    const TVisit visit = RecordMatches(c, t, error);
    if (visit == TVisit::kMatch && onMatch()) return TWalkEnd::kMatch;
    if (visit == TVisit::kUnread && reader) {
      if (!Zet01::DeletesLeft(c.relation)) Zet01::ReportChangedElsewhere(c.relation);
      return TWalkEnd::kCutShort;
    }
    if (error != 0) {
      failed = -error;
      return TWalkEnd::kFailed;
    }
    bool end = false;
    const uint32_t next = NextOrPriorRecordNo(c, t, true, end);
    if (StepCutShort(c, end)) return TWalkEnd::kCutShort;
    if (end) return TWalkEnd::kEnd;
    c.recno = next;
    if (c.accessMode == kAccessIndex) Zet00::SetKeyRecordNumber(c.key.data(), next);
  }
}

// The cursor stands on the record a walk found: read it with its own sets.
// The record read is the one the condition judged (the table's buffer),
// kept for that read as a step keeps the record it judged: read again from
// the file it may be one another program changed since.
// A table read beside writers that refuses the read (deletes another
// program left unfinished) answers kWalkCutShort (the error reported), not
// the end.
int32_t TakeFound(TCursor& c, TZetTable& t) {
  Zet01::KeepSteppedRecord(c.relation, c.recno, t.recordBuffer.data());
  if (RereadCursorRecord(c, t) >= 0) return int32_t(c.recno);
  if (!Zet01::ReadsBesideWriters(c.relation)) return kNoRecord;
  if (!Zet01::DeletesLeft(c.relation)) Zet01::ReportChangedElsewhere(c.relation);
  return kWalkCutShort;
}

// Compiles a condition for a cursor into its search code and set: 0 or -7.
int32_t PrepareSearch(TCursor& c, const char* condition) {
  ShortStr code;
  uint64_t tables = 0;
  if (CompileCondition(TextIn(condition, ShortStr::kMax + 1), code, tables) != 0) return kConditionUnusable;
  c.searchCode = code;
  c.searchSet = tables | (uint64_t(1) << (c.relation - 1));
  return 0;
}

// The key of index slot from the table's current key (with seek the first
// not below it, else the next) whose record the cursor may visit (in
// marked order, only access marks): kStatusFound, kStatusNone, or
// kStatusFailed when a table read beside writers refused the look-up or
// cut it short (the error reported; Zet01::StepInIndex).
uint8_t VisibleKey(TCursor& c, int slot, bool seek) {
  TZetTable& t = *ZetTable::Table(c.relation);
  uint16_t end = 0;
  for (bool first = true;; first = false) {
    Zet01::StepInIndex(c.relation, slot, seek && first, end);
    if (end != 0) return Zet01::WalkCutShort() ? Zet00::kStatusFailed : Zet00::kStatusNone;
    if (c.accessMode != kAccessMarks ||
        MarkLists::MarkListContains(c.accessMarks, Zet00::KeyRecordNumber(t.currentKey.data())))
      return Zet00::kStatusFound;
  }
}

// The search continued after a find: the next key of the find index.
int32_t ContinueFind(TCursor& c, TZetTable& t) {
  const int slot = c.findIndex;
  if (c.recno == 0 || !t.indexes[size_t(slot)]) return kNoRecord;
  LoadCursorIntoTable(c, t);
  if (Zet01::RecordKeyInIndex(c.relation, slot, c.record.data(), c.recno, t.currentKey.data()) != 0) {
    DiscardTablePosition(c, t);
    return kNoRecord;
  }
  const uint8_t status = VisibleKey(c, slot, false);
  if (status != Zet00::kStatusFound) {
    DiscardTablePosition(c, t);
    return status == Zet00::kStatusFailed ? kWalkCutShort : kNoRecord;
  }
  const auto key = t.currentKey;
  const TPosition before = PositionOf(c);
  c.recno = Zet00::KeyRecordNumber(key.data());
  if (c.accessMode == kAccessIndex && c.indexSlot == slot) c.key = key;
  if (RereadCursorRecord(c, t) < 0) {
    Restore(c, t, before);
    return kNoRecord;
  }
  RebuildCursorKey(c, t);
  return int32_t(c.recno);
}

// The search continued after a search: walk on from the next record.
int32_t ContinueSearch(TCursor& c, TZetTable& t, ZetProgressProc progress) {
  const TPosition before = PositionOf(c);
  bool end = false;
  const uint32_t next = NextOrPriorRecordNo(c, t, true, end);
  if (StepCutShort(c, end)) return kWalkCutShort;
  if (end || next == 0) return kNoRecord;
  c.recno = next;
  if (c.accessMode == kAccessIndex) Zet00::SetKeyRecordNumber(c.key.data(), next);
  const LINKFILE::TPrimaryTableScope primary(c.relation);
  TProgress counter(progress, WalkTotal(c, t));
  int32_t failed = 0;
  TWalkEnd walked = Walk(c, t, counter, [] { return true; }, failed);
  if (walked == TWalkEnd::kMatch) {
    const int32_t found = TakeFound(c, t);
    if (found > 0) return found;
    if (found == kWalkCutShort) walked = TWalkEnd::kCutShort;
  }
  Restore(c, t, before);
  if (walked == TWalkEnd::kFailed) {
    c.searchState = 0;
    return failed;
  }
  return walked == TWalkEnd::kCutShort ? kWalkCutShort : kNoRecord;
}

// The records of the whole table that a condition on the table alone
// selects, in record order, as the selection walk finds them: through an
// index the condition can use, deciding each record on its key where the
// key holds the fields. False when the walk met an evaluation error or a
// failed read, which a visit of every record only passes over. The table's
// position, order and range come back as they were.
bool SelectedRecords(TCursor& c, TZetTable& t, std::vector<uint32_t>& selected) {
  const int slot = c.relation;
  Zet00::PushTablePosition(slot);
  auto low = std::move(t.lowLimit), high = std::move(t.highLimit);
  t.lowLimit.clear();
  t.highLimit.clear();
  t.orderMode = ZetTable::kOrderRecords;
  uint8_t oldIndex = 0;
  uint8_t oldOrder = 0;
  const bool chosen = Zet02::ChooseSearchIndex(c.searchCode, oldIndex, oldOrder);
  bool ended = false;
  {
    Zet02::TSelectionWalk walk(slot, c.searchCode);
    int status = 0;
    if (walk.Next(status)) {
      selected.push_back(t.currentRecord);
      walk.CountRest(status, &selected);
    }
    ended = walk.Ended();
  }
  if (chosen) Zet02::RestoreSearchIndex(oldIndex, oldOrder);
  t.lowLimit = std::move(low);
  t.highLimit = std::move(high);
  Zet00::PopTablePosition(slot);
  if (!ended) selected.clear();
  std::sort(selected.begin(), selected.end());
  return ended;
}

// The mark operation of ZetTableMark on the record the cursor stands on.
void TreatMatch(TCursor& c, int32_t mode, bool startedEmpty) {
  switch (mode) {
    case 1:
      if (startedEmpty)
        MarkLists::MarkListAdd(c.userMarks, c.recno);
      else
        MarkLists::MarkListAddNew(c.userMarks, c.recno);
      break;
    case 2: MarkLists::MarkListToggle(c.userMarks, c.recno); break;
    case 3: MarkLists::MarkListRemove(c.userMarks, c.recno); break;
    default: break;
  }
}

// Reads the names of a list of zero-terminated names ended by an empty one.
std::vector<std::string_view> NameList(const char* list, size_t max) {
  std::vector<std::string_view> names;
  for (const char* p = list; p && *p != 0 && names.size() <= max; p += std::strlen(p) + 1)
    names.push_back(TextIn(p));
  return names;
}

// The relation table of an R field when it holds full-text keys, else 0.
int FullTextRelationOf(const TZetTable& t, uint16_t field) {
  const int h = RelationTableOfField(t, field);
  const TZetTable* rel = h != 0 ? ZetTable::Table(h) : nullptr;
  return rel && rel->isRelationTable && FullText::HasFullTextKeys(*rel) ? h : 0;
}

// Writes names in the list form of zetcore.h: each followed by a zero, an
// empty name at the end. Only whole names that fit the capacity are written.
void NamesOut(char* buffer, int32_t capacity, const std::vector<std::string>& names) {
  if (!buffer || capacity < 0) return;
  size_t used = 0;
  for (const std::string& name : names) {
    if (used + name.size() + 1 > size_t(capacity)) break;
    std::memcpy(buffer + used, name.c_str(), name.size() + 1);
    used += name.size() + 1;
  }
  buffer[used] = 0;
}

// The compiled field list of the full-text builder for names of the current
// table: the code of Fields(name,name,...); false when it does not compile.
bool CompileFieldList(const std::vector<std::string_view>& names, ShortStr& list) {
  std::string text = "Fields(";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i != 0) text += ',';
    text += names[i];
  }
  text += ')';
  ShortStr code;
  uint64_t tables = 0;
  if (names.empty() || CompileText(text, code, tables) != 0) return false;
  const std::string_view c = code.view();
  if (c.size() < 2 || uint8_t(c[0]) != ByteCode::tkFields || size_t(uint8_t(c[1])) + 2 > c.size()) return false;
  list = ShortStr(c.substr(2, uint8_t(c[1])));
  return true;
}

}  // namespace

// Sorts a list of marks of the table in slot by a key description: each
// marked record is read and its key built; marks whose records cannot be
// read stay marked, after the others. The table's position and record
// buffer are as they were afterwards. 0, or 98 (bad description) or 99 (too
// many marks for memory), recorded.
int SortMarksByKey(int slot, std::string_view keyText, MarkLists::TMarkList& marks) {
  TZetTable& t = *ZetTable::Table(slot);
  TCurrentTable current(slot);
  std::array<uint8_t, ZetTable::kKeyDescriptionSize> description{};
  if (keyText.size() > ShortStr::kMax ||
      MakeIV::CompileIndexDescription(slot, keyText, description.data(), false) != 0) {
    Common::SetError(uint16_t(kBadDescription), "");
    return kBadDescription;
  }
  const uint64_t keyLength = Zet00::KeyLength(description.data());
  if (uint64_t(marks.Count()) * (keyLength + 8) > uint64_t(2147483647 - 20000)) {
    Common::SetError(uint16_t(kOutOfMemory), "");
    return kOutOfMemory;
  }
  struct TEntry {
    std::array<uint8_t, ZetTable::kMaxKeySize> key;
    uint32_t recno;
  };
  std::vector<TEntry> sorted;
  std::vector<uint32_t> unread;
  Zet00::PushTablePosition(slot);
  for (const uint32_t recno : marks.Items()) {
    TEntry e{{}, recno};
    if (Zet01::ReadRecord(slot, recno) != 0 ||
        Zet00::MakeKey(slot, -1, t.recordBuffer.data(), e.key.data(), recno, description.data()) != 0) {
      unread.push_back(recno);
      continue;
    }
    sorted.push_back(e);
  }
  Zet00::PopTablePosition(slot);
  Common::ResetLastError();
  const bool oem = OemKeys(t);
  std::stable_sort(sorted.begin(), sorted.end(), [&](const TEntry& a, const TEntry& b) {
    return Zet00::CompareKeys(a.key.data(), b.key.data(), description.data(), oem, false) < 0;
  });
  MarkLists::MarkListClear(marks);
  for (const TEntry& e : sorted) MarkLists::MarkListAdd(marks, e.recno);
  for (const uint32_t recno : unread) MarkLists::MarkListAdd(marks, recno);
  return 0;
}

}  // namespace ZETEng

using namespace ZETEng;

extern "C" {

// ---- Search by condition -------------------------------------------------

int32_t ZetTableSearch(int32_t cursor, const char* condition, ZetProgressProc progress) try {
  TResolved r = Resolve(cursor);
  if (r.error) return r.error;
  TCursor& c = *r.cursor;
  TZetTable& t = *r.table;
  const LINKFILE::TPrimaryTableScope primary(c.relation);
  if (PrepareSearch(c, condition) != 0) {
    c.searchState = 0;
    return kConditionUnusable;
  }
  const TPosition before = PositionOf(c);
  c.searchState = 2;
  bool end = false;
  const uint32_t first = FirstOrLastRecordNo(c, t, true, end);
  TWalkEnd walked = StepCutShort(c, end) ? TWalkEnd::kCutShort : TWalkEnd::kEnd;
  int32_t failed = 0;
  if (!end && first != 0) {
    c.recno = first;
    TProgress counter(progress, WalkTotal(c, t));
    walked = Walk(c, t, counter, [] { return true; }, failed);
    if (walked == TWalkEnd::kMatch) {
      const int32_t found = TakeFound(c, t);
      if (found > 0) return found;
      if (found == kWalkCutShort) walked = TWalkEnd::kCutShort;
    }
  }
  Restore(c, t, before);
  // A walk refused by its index found nothing, and says why; so does a
  // condition that failed as it ran.
  if (walked == TWalkEnd::kCutShort || walked == TWalkEnd::kFailed) {
    c.searchState = 0;
    return walked == TWalkEnd::kFailed ? failed : kWalkCutShort;
  }
  return 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetTableSearchContinue(int32_t cursor, ZetProgressProc progress) try {
  TResolved r = Resolve(cursor);
  if (r.error) return r.error;
  TCursor& c = *r.cursor;
  switch (c.searchState) {
    case 1: return ContinueFind(c, *r.table);
    case 2: return ContinueSearch(c, *r.table, progress);
    default: return kNoSearchToContinue;
  }
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetTableFindRec(int32_t cursor, const char* indexName, const char* keyText, uint8_t* exact) try {
  TResolved r = Resolve(cursor);
  if (r.error) return r.error;
  TCursor& c = *r.cursor;
  TZetTable& t = *r.table;
  if (exact) *exact = 0;
  const int slot = FindIndexSlot(t, TextIn(indexName));
  if (slot < 0 || !t.indexes[size_t(slot)]) {
    c.searchState = 0;
    return kUnknownIndex;
  }
  if (Common::ResetLastError(); !Zet00::IndexAvailable(c.relation, slot, false)) {
    // An index that is there but cannot be read (damaged, in doubt for a
    // reader) is refused as its walks are, with the reason it gave.
    c.searchState = 0;
    return Common::LastError() != 0 ? kWalkCutShort : kUnknownIndex;
  }
  LoadCursorIntoTable(c, t);
  std::array<uint8_t, ZetTable::kMaxKeySize> searchKey{};
  if (Zet00::KeyFromText(c.relation, slot, TextIn(keyText), searchKey.data(), 0) != 0) {
    DiscardTablePosition(c, t);
    c.searchState = 0;
    return kUnknownIndex;
  }
  t.currentKey = searchKey;
  const uint8_t status = VisibleKey(c, slot, true);
  c.searchState = status == Zet00::kStatusFailed ? 0 : 1;
  c.findIndex = uint8_t(slot);
  if (status != Zet00::kStatusFound) {
    DiscardTablePosition(c, t);
    return status == Zet00::kStatusFailed ? kWalkCutShort : kNoRecord;
  }
  const auto foundKey = t.currentKey;
  const uint32_t recno = Zet00::KeyRecordNumber(foundKey.data());
  if (exact) *exact = Zet00::SameKey(foundKey.data(), searchKey.data(), KeyDescription(t, slot), t.version) ? 1 : 0;
  DiscardTablePosition(c, t);
  if (t.countUnknown) {
    // Such a table is walked by its identifier index only: the cursor
    // takes the record found.
    const TPosition before = PositionOf(c);
    c.recno = recno;
    if (c.accessMode == kAccessIndex && c.indexSlot == slot) c.key = foundKey;
    if (RereadCursorRecord(c, t) < 0) Restore(c, t, before);
  }
  return int32_t(recno);
} catch (...) {
  return ZETEng::RaisedNow();
}

// ---- Marks -----------------------------------------------------------------

int32_t ZetTableMark(int32_t cursor, const char* condition, int32_t mode, ZetProgressProc progress) try {
  TResolved r = Resolve(cursor);
  if (r.error) return r.error;
  TCursor& c = *r.cursor;
  TZetTable& t = *r.table;
  const LINKFILE::TPrimaryTableScope primary(c.relation);
  if (PrepareSearch(c, condition) != 0) return kConditionUnusable;
  const TPosition before = PositionOf(c);
  // Outside marked order every record is visited, whatever the order and
  // range of the cursor.
  const uint8_t accessMode = c.accessMode;
  auto lowKey = std::move(c.lowKey), highKey = std::move(c.highKey);
  c.lowKey.clear();
  c.highKey.clear();
  if (c.accessMode != kAccessMarks) c.accessMode = kAccessRecords;

  const uint32_t total = WalkTotal(c, t);
  TProgress counter(progress, total);
  const bool startedEmpty = c.userMarks.Empty();
  int32_t matches = 0;
  bool end = false;
  // Without a progress procedure, which sees every record go by, a
  // condition on this table alone is decided by the selection walk; the
  // records it selects are treated in record order as a visit treats them.
  std::vector<uint32_t> selected;
  const bool walked = !progress && c.accessMode == kAccessRecords &&
                      (c.searchSet & ~(uint64_t(1) << (c.relation - 1))) == 0 && SelectedRecords(c, t, selected);
  const uint32_t first = walked ? 0 : FirstOrLastRecordNo(c, t, true, end);
  if (mode == 1 && !selected.empty())
    MarkLists::MarkListReserve(c.userMarks, selected.size(), *std::max_element(selected.begin(), selected.end()));
  for (const uint32_t recno : selected) {
    c.recno = recno;
    ++matches;
    TreatMatch(c, mode, startedEmpty);
  }
  // A condition that fails as it runs ends the marking with its error; the
  // records treated before the one it failed on keep their marks.
  int32_t failed = 0;
  TWalkEnd visited = TWalkEnd::kEnd;
  if (!end && first != 0) {
    c.recno = first;
    visited = Walk(
        c, t, counter,
        [&] {
          ++matches;
          TreatMatch(c, mode, startedEmpty);
          return false;
        },
        failed);
  }
  counter.Finish();
  c.accessMode = accessMode;
  c.lowKey = std::move(lowKey);
  c.highKey = std::move(highKey);
  Restore(c, t, before);
  // A walk cut short, and records another program's unfinished deletes
  // keep from being read, leave no count to give (the error is reported).
  if (visited == TWalkEnd::kCutShort) return kWalkCutShort;
  if (Zet01::DeletesLeft(c.relation)) {
    Zet01::ReportDeletesLeft(c.relation);
    return kWalkCutShort;
  }
  return failed != 0 ? failed : matches;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetTableGetNumMarks(int32_t cursor) try {
  TResolved r = Resolve(cursor);
  return r.error ? r.error : int32_t(r.cursor->userMarks.Count());
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetTableToggleMark(int32_t cursor) try {
  TResolved r = Resolve(cursor);
  if (r.error) return r.error;
  if (r.cursor->recno != 0) MarkLists::MarkListToggle(r.cursor->userMarks, r.cursor->recno);
  return 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetTableUnmark(int32_t cursor) try {
  TResolved r = Resolve(cursor);
  if (r.error) return r.error;
  MarkLists::MarkListClear(r.cursor->userMarks);
  return 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetTableIsMarked(int32_t cursor, int32_t recno) try {
  TResolved r = Resolve(cursor);
  if (r.error) return 0;
  const uint32_t n = recno == -1 ? r.cursor->recno : recno > 0 ? uint32_t(recno) : 0;
  return n != 0 && MarkLists::MarkListContains(r.cursor->userMarks, n) ? 1 : 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

static int32_t TableSortMarkedRecsWork(int32_t cursor, const char* keyDescription) {
  TResolved r = Resolve(cursor);
  if (r.error) return r.error;
  return SortMarksByKey(r.cursor->relation, TextIn(keyDescription, ShortStr::kMax + 1), r.cursor->userMarks);
}

int32_t ZetTableSortMarkedRecs(int32_t cursor, const char* keyDescription) {
  return ZETEng::Guarded([&] { return TableSortMarkedRecsWork(cursor, keyDescription); });
}

int32_t ZetTableMarkDoubles(int32_t cursor, ZetProgressProc progress) try {
  TResolved r = Resolve(cursor);
  if (r.error) return r.error;
  TCursor& c = *r.cursor;
  TZetTable& t = *r.table;
  const int slot = c.indexSlot;
  if (c.accessMode != kAccessIndex || slot <= 0 || !t.indexes[size_t(slot)] ||
      !Zet00::IndexAvailable(c.relation, slot, false) || Zet00::IsUniqueIndex(t, slot))
    return 0;
  MarkLists::MarkListClear(c.userMarks);
  LoadCursorIntoTable(c, t);
  // A table read beside writers walks the index as every reader's walk
  // does (Zet01::FirstOrLastRecNo: each key judged against its record,
  // each step confirmed or cut short), after the look at deletes another
  // program left unfinished that every read of a record takes first.
  const bool reader = Zet01::ReadsBesideWriters(c.relation);
  if (reader) {
    if (Zet01::RefuseReadOfDeletesLeft(c.relation, t, 0, false) != 0) {
      DiscardTablePosition(c, t);
      return kWalkCutShort;
    }
    t.lowLimit.clear();
    t.highLimit.clear();
    t.orderMode = ZetTable::kOrderIndex;
    t.currentIndex = uint8_t(slot);
  }
  const auto step = [&](bool first) {
    if (!reader) return first ? Zet00::IndexFirst(c.relation, slot) : Zet00::IndexNext(c.relation, slot);
    uint16_t end = 0;
    t.currentRecord = first ? Zet01::FirstOrLastRecNo(c.relation, true, end)
                            : Zet01::NextOrPriorRecNo(c.relation, true, end);
    return end == 0 ? Zet00::kStatusFound : Zet01::WalkCutShort() ? Zet00::kStatusFailed : Zet00::kStatusNone;
  };
  const uint32_t total = uint32_t(std::max(t.recordCount, 0));
  TProgress counter(progress, total);
  const uint8_t* description = KeyDescription(t, slot);
  std::array<uint8_t, ZetTable::kMaxKeySize> previous{};
  bool havePrevious = false;
  uint8_t status = step(true);
  while (status == Zet00::kStatusFound) {
    if (!counter.Count()) {
      DiscardTablePosition(c, t);
      return int32_t(c.userMarks.Count());
    }
    if (havePrevious && Zet00::SameKey(t.currentKey.data(), previous.data(), description, t.version))
      MarkLists::MarkListAdd(c.userMarks, Zet00::KeyRecordNumber(t.currentKey.data()));
    previous = t.currentKey;
    havePrevious = true;
    status = step(false);
  }
  counter.Finish();
  DiscardTablePosition(c, t);
  if (status == Zet00::kStatusFailed && reader) return kWalkCutShort;
  if (status == Zet00::kStatusFailed) return Common::LastError() < 0 ? Common::LastError() : -3;
  return int32_t(c.userMarks.Count());
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnCreateFullTextIndex(int32_t relation, ZetFullTextIndexRequest* request, ZetProgressProc progress) try {
  if (!ValidRelation(relation)) return kBadRelation;
  if (!request) return kConditionUnusable;
  TZetTable& t = *ZetTable::Table(relation);
  const uint16_t n = ZetTable::FieldNoFromText(relation, TextIn(request->relationField, ZetTable::kMaxFieldName));
  // The field's relation table takes the entries; the index relation is the
  // word table, as a query names it.
  const int rel = RelationTableOfField(t, n);
  if (rel == 0) return -10;
  const int words = ZetTable::FindOpenTable(TextIn(request->indexRelation));
  if (words <= 0 || words == rel || words == relation) return kBadRelation;
  ClearCompileErrors();
  TCurrentTable current(relation);
  FullText::TIndexRequest r;
  r.source = relation;
  r.relationTable = rel;
  r.wordTable = words;
  const auto fields = NameList(request->fieldNames, ZetTable::kMaxFieldCount);
  const auto exclusions = NameList(request->exclusionFields, ZetTable::kMaxFieldCount);
  if (!CompileFieldList(fields, r.fieldList)) return kConditionUnusable;
  if (!exclusions.empty() && !CompileFieldList(exclusions, r.exclusionList)) return kConditionUnusable;
  r.extraChars = ShortStr(TextIn(request->extraChars));
  r.stopWordFile = ShortStr(TextIn(request->stopWordFile));
  r.weightField = uint16_t(std::clamp<int32_t>(request->weightField, 0, 65535));
  r.maxHits = request->maxHits <= 0 ? FullText::kNoHitLimit : request->maxHits;
  r.memoryLimit = request->memoryLimit;
  r.options = uint16_t(request->options & 31);
  const int32_t built = FullText::BuildIndex(r, progress);
  request->sourceRecords = std::max(t.recordCount, 0);
  request->indexRecords = std::max(built, 0);
  return built < 0 ? built : 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnFullTextIndexGetIndexNames(int32_t relation, char* buffer, int32_t capacity) try {
  NamesOut(buffer, capacity, {});
  if (!ValidRelation(relation)) return kBadRelation;
  const TZetTable& t = *ZetTable::Table(relation);
  std::vector<std::string> names;
  for (uint16_t n = 1; n <= t.fieldCount; ++n) {
    const int rel = FullTextRelationOf(t, n);
    if (rel == 0) continue;
    // The relation table's name without its extension.
    const Common::FileNameParts parts = Common::SplitFileName(ZetTable::Table(rel)->fileName.view());
    names.emplace_back(parts.name.view());
  }
  NamesOut(buffer, capacity, names);
  return 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetRltnFullTextIndexGetRelationNames(int32_t relation, int32_t indexRelation, char* buffer,
                                             int32_t capacity) try {
  NamesOut(buffer, capacity, {});
  if (!ValidRelation(relation)) return kBadRelation;
  const TZetTable& t = *ZetTable::Table(relation);
  std::vector<std::string> names;
  for (uint16_t n = 1; n <= t.fieldCount; ++n)
    if (indexRelation > 0 && FullTextRelationOf(t, n) == indexRelation)
      names.emplace_back(Common::NameOf(t.StoredName(n)).view());
  NamesOut(buffer, capacity, names);
  return 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetTableMarkFullText(int32_t cursor, const ZetFullTextQuery* query) try {
  TResolved r = Resolve(cursor);
  if (r.error) return r.error;
  TCursor& c = *r.cursor;
  TZetTable& t = *r.table;
  if (!query) return kConditionUnusable;
  const int wordTable = ZetTable::FindOpenTable(TextIn(query->indexRelation));
  if (wordTable <= 0) return kBadRelation;
  FullText::TRelationSlots relations{};
  const auto names = NameList(query->relationNames, kMaxFullTextRelations);
  if (names.size() > kMaxFullTextRelations) return kConditionUnusable;
  for (size_t i = 0; i < names.size(); ++i) {
    const int h = ZetTable::FindOpenTable(names[i]);
    if (h <= 0) return kBadRelation;
    relations[i] = uint16_t(h);
  }
  const std::string_view text = TextIn(query->query);
  TCurrentTable current(c.relation);
  const int16_t e = FullText::MarkRecords(c.relation, wordTable, text, TextIn(query->extraChars),
                                          TextIn(query->operatorChars), relations, int32_t(query->options));
  if (e != 0) {
    // A relation index to build again stays reported as such, with its name.
    if (e != FullText::kErrRelationKeysLost) ZetVars::RecordCompileError(kErrFullTextQuery, text, 0);
    MarkLists::MarkListClear(t.marks);
    return kConditionUnusable;
  }
  MarkLists::MarkListCopy(t.marks, c.userMarks);
  MarkLists::MarkListClear(t.marks);
  return int32_t(c.userMarks.Count());
} catch (...) {
  return ZETEng::RaisedNow();
}

}  // extern "C"
