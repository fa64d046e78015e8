// Table links and the link tree.
//
// When several tables are open, the engine arranges them in a tree below
// the current (primary) table: every other table it can reach gets a parent,
// the index of its own that is searched (its link index) and the key
// description that builds the search key from the parent's record (its link
// key description). Linked reads (zet01_links.h) walk this tree. Links come
// from three sources, tried in this order when the tree is worked out:
//   1. link definitions "T1[description]=T2[description]" (or T1.description),
//      given by the host or by a job's table list ("$" items); each side is
//      an index description of its table;
//   2. the R and L fields of the current table and of the tables reached
//      from it, as BuildRelations bound them (zet01_relations.h);
//   3. L fields of other tables that point towards a placed table and have
//      an index of their own keyed by the field.
// A table is placed once and keeps the first parent it gets; tables that no
// link reaches stay without parent and are read as independent tables.
//
// Aliases are second slots on an open table (ALIAS=NAME in a job's table
// list): a copy of the table object that shares the table's file and record
// cache, with a name of its own. Tables opened above the base table count
// (the count when the host bound the relations) are temporary and closed by
// CloseTemporaryTables, from the top, as long as they are aliases.
//
// What holds after ResolveLinkTree:
//   1. The placed set holds the current table and every table with a parent;
//      every parent is placed, and no table is its own ancestor.
//   2. Every placed table other than the current one walks its link index
//      (index order); the placed set is the engine's set of visible tables.
//   3. Every open table that is not placed has no parent.
//
// An expression evaluated for one record reads a linked table's field
// through the tree below that record's table (ReadRecordLinkedToCurrent):
// the tree worked out for the read is put back exactly, so the caller's
// primary table and its tree stand as they were.
//
// A table that a running program moved itself (its moving and record
// functions: FirstRec, NextRec, ReadRec, PutRec, ...) is the run's own: it
// keeps the record the run put it on, and the tables below it on the way
// follow that record's links. The mark lasts while the outermost run goes
// on and the current table stands on the record it stood on when the table
// was moved. It ends for good when the current table leaves that record: a
// move of the current table by the run drops every other table's mark, and
// the run made for one record of a walk (a condition, a job's lines) drops
// the marks it made when it ends. A run evaluated for another record then
// reads each linked table through that record's links again until the run
// moves the table once more; coming back to the first record brings no mark
// back.
//
// What a run moved lives in one stack of position scopes (TPositionScope):
// a run's scope (TRunPositions) holds the marks for the run; a walk's scope
// (TWalkPositions), held through the run a walk makes for one of its
// records, saves a table of its set at the table's first move inside it
// (a moving function of the run, or a linked read made for a field) and its
// mark at the mark's first change, and puts both back at its end. A scope
// costs nothing until something moves.
//
// Errors of parsing and of opening aliases stay in the link error word for
// the caller to report (jobs as compile errors at the position reached,
// SelectPrimaryTable as error 16); resolving the tree only clears it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace LINKFILE {

inline constexpr int kMaxLinkDefinitions = 62;

// Link error numbers.
inline constexpr uint16_t kErrIllegalLink = 16;      // "Illegale Tabellen-Verknüpfung"
inline constexpr uint16_t kErrAlreadyOpen = 17;      // "Tabelle ist schon geöffnet"
inline constexpr uint16_t kErrIncomplete = 41;       // "Ausdruck nicht vollständig"
inline constexpr uint16_t kErrEqualsMissing = 54;    // "'=' fehlt"
inline constexpr uint16_t kErrExpected = 56;         // "%s erwartet"
inline constexpr uint16_t kErrTableExpected = 58;    // "Tabellenname erwartet"
inline constexpr uint16_t kErrTooManyTables = 94;    // "Es können nicht mehr als 62 Tabellen ..."
inline constexpr uint16_t kErrBadDescription = 98;   // "Fehlerhafte Indexdefinition"
inline constexpr uint16_t kErrOutOfMemory = 99;      // "Speicher reicht nicht aus"
// The refusal of a link to no record keeps the number of a value a field
// does not take (callers and the program's boxes act on it) and tells the
// missing record with the text of this message.
inline constexpr uint16_t kErrLinkToNoRecord = 44;   // "Typen stimmen nicht überein: %s"
inline constexpr uint16_t kMsgNoLinkedRecord = 40;   // "Kein angekoppelter Datensatz"

// The link error word: 0 or the error of the last parse or alias opening.
uint16_t LinkError();
void ClearLinkError();

// Parses one definition "side1=side2" and appends it (check only: parses and
// drops it). A side is a table name followed by "[description]" or by "."
// and the description. Answers the link error: 54 without "=", 58 for a
// table that is not open, 98 for a description that does not compile, 99
// when 62 definitions are held. A definition added here survives the end of
// a job.
uint16_t AddLinkDefinition(std::string_view text, bool checkOnly);
// The same for a definition of the running job.
uint16_t AddJobLinkDefinition(std::string_view text);
// The number of definitions held, and of those added by jobs.
int DefinitionCount();
int LinkDefinitionCount();
// Drops job definitions from the last one down until the jobs have added
// count of them.
void DropLinkDefinitionsAbove(int count);
void FreeLinkDefinitions();
// Drops the definitions that name a table no longer open.
void DropDefinitionsOfClosedTables();

// Parses a job's table list: comma-separated items "$definition" (up to the
// next "," outside brackets), "ALIAS=NAME" (opens ALIAS on the open table
// NAME) and "NAME" (an open table that joins the selected set). The
// temporary tables of the previous list are closed first. Without error the
// tree is resolved and the selected set widened by the parents of its
// tables. An error (41 empty or unfinished item, 56 unmatched bracket, 58 no
// such table, and those of definitions and aliases) is left in the link
// error word and recorded through CompileErrorHook at the position reached.
// Answers the link error.
uint16_t ParseTableList(std::string_view text, bool checkOnly);
// The tables the last table list named (with their parents).
uint64_t SelectedTableSet();
void ClearSelectedTableSet();

// Works out the link tree below the current table (rules 1-3 above). Without
// a current table or without open tables only the visible set is emptied.
void ResolveLinkTree();
// Makes slot the current table (0 keeps it) and resolves the tree; answers
// 16 (reported) when the link error word is not 0 afterwards, else 0.
int SelectPrimaryTable(int slot);

// Makes a table primary (SelectPrimaryTable) for the life of the object and
// afterwards the table that was current before primary again, its tree
// resolved anew: the same table (not whatever table its slot holds by then)
// when it is still open, else, as when no table was current before, no
// table. A run over a table's records (a job, a mark, search, replace or
// export through a cursor) holds one, so that a condition on a linked table
// reads each record's own linked records whichever table the caller had made
// primary; leaving the scope by an exception restores the caller's table
// too. Slot 0 leaves the current table and its tree as they are on entry.
class TPrimaryTableScope {
 public:
  explicit TPrimaryTableScope(int slot);
  ~TPrimaryTableScope();
  TPrimaryTableScope(const TPrimaryTableScope&) = delete;
  TPrimaryTableScope& operator=(const TPrimaryTableScope&) = delete;

 private:
  int former_;
  // The former table's serial (ZetTable::TZetTable::serial), 0 for none.
  uint64_t formerSerial_;
};

// The link tree below table `slot`, with `slot` current, for the life of
// the object; afterwards the current table and the tree stand exactly as
// before (the tree is worked out only when it does not stand below `slot`
// already: when a table's parents lead to another table, or `slot` has a
// parent). A linked walk's steps (its first combination and each next one)
// hold one for the walk's primary table, so that each step follows the
// links of that table's records whichever table the host made primary
// meanwhile.
struct TTreeState;
class TTreeBelow {
 public:
  explicit TTreeBelow(int slot);
  ~TTreeBelow();
  TTreeBelow(const TTreeBelow&) = delete;
  TTreeBelow& operator=(const TTreeBelow&) = delete;

 private:
  int formerCurrent_;
  std::unique_ptr<TTreeState> former_;
};

// Makes the current record of table `slot` one that the current table's
// record links, before a field of `slot` is read for that record (an
// expression or condition evaluated for it). The tables on the way from the
// current table down the link tree to `slot` are looked at from the top: each
// keeps its record while the record belongs to the record above it (so a
// linked walk's combination stands, upwards the one parent, downwards the
// child the walk is on), and from the first that does not on each reads the
// first record that the record above it links (none: it is left without a
// record). A table the run moved (MovedByRun) keeps its record, and the
// tables below it are looked at against that record. Each table read anew
// is noted first (NoteMoveBelow), so a walk scope keeping it can put it
// back. When the tree stands below another table, the tree below the
// current table is worked out for the read and the former tree is put back
// as it was afterwards. A table that no link reaches from the current one,
// and the current table itself, keep their records.
void ReadRecordLinkedToCurrent(int slot);

// One scope of the stack. Scopes nest strictly (they live on the C++
// stack); the innermost is the top.
//   - A run's scope (an expression list, a program, a job, a condition's
//     sides) lets the run mark the tables it moves (NoteMovedByRun); a run
//     nested in another marks for the outer one, and the marks go when the
//     outermost run's scope ends.
//   - A walk's scope, for the run a walk makes for one record (the
//     condition that decides it, the lines run for it), keeps the positions
//     of a set of tables: a table of the set is saved by the innermost walk
//     scope that keeps it, before its first move inside that scope, and put
//     back (record, buffer, order, key and parent: Zet00::TTablePosition)
//     at the scope's end when its slot still holds the same table, so the
//     walk's next step goes on from its own record and combination whatever
//     the run did. The marks the run set or dropped inside the scope are
//     put back as they were at its start. A table outside the set is left
//     as the run left it.
class TPositionScope {
 public:
  TPositionScope(const TPositionScope&) = delete;
  TPositionScope& operator=(const TPositionScope&) = delete;

 protected:
  // walk: a walk's scope keeping `tables`; else a run's scope. A scope that
  // saved nothing costs a link on the stack and nothing more: walks make
  // one per record.
  TPositionScope(bool walk, uint64_t tables) : outer_(innermost_), walk_(walk), tables_(tables) {
    innermost_ = this;
    if (!walk_) ++runDepth_;
  }
  ~TPositionScope() {
    innermost_ = outer_;
    if (walk_ ? saved_ != nullptr : --runDepth_ == 0 && anyMark_) End();
  }

 private:
  friend bool SaveBeforeMove(int slot);
  friend void TakeTreeOfSaved(int slot);
  friend void NoteMovedByRun(int slot);
  friend bool MovedByRun(int slot);
  friend void ReadRecordLinkedToCurrent(int slot);
  friend void ResetRunMarks();
  struct TSaved;
  // A walk's scope puts back what it saved; the outermost run's scope
  // clears the marks.
  void End();
  TSaved& Saved();

  static TPositionScope* innermost_;
  static int runDepth_;
  // Whether any table may hold a run's mark (g_runMarks).
  static bool anyMark_;
  TPositionScope* outer_;
  const bool walk_;
  const uint64_t tables_;
  // What a walk's scope saved (null until the first save).
  TSaved* saved_ = nullptr;
};

class TRunPositions : public TPositionScope {
 public:
  TRunPositions() : TPositionScope(false, 0) {}
};

class TWalkPositions : public TPositionScope {
 public:
  explicit TWalkPositions(uint64_t tables) : TPositionScope(true, tables) {}
};

// The running program is about to move table `slot` (or set its record
// buffer), or a linked read made for it is about to read another record
// into it: the innermost walk scope that keeps the table saves its position
// if it has not yet. Nothing to do outside walk scopes.
void NoteMoveBelow(int slot);
// The same; whether the position was saved now.
bool SaveBeforeMove(int slot);
// A table saved (SaveBeforeMove) while a tree was worked out for one read
// takes the parent, order and index the table has once that tree is put
// back: the walk scope puts those back, not the passing tree's.
void TakeTreeOfSaved(int slot);
// The running program moved table `slot` (or set its record buffer): until
// the current table leaves the record it stands on now, or the outermost
// run ends, ReadRecordLinkedToCurrent leaves `slot` on its record. A move of
// the current table drops the marks of the other tables. Outside a run
// nothing is noted.
void NoteMovedByRun(int slot);
// Whether such a mark of `slot` holds now.
bool MovedByRun(int slot);

// Whether `number` stored into link field `field` of table `slot` would name
// no record of its linked table. 0 (no link) names none and is welcome; so
// is any number when the linked table is not open or its identifier index
// is not at hand (nothing can be asked then). The paths that store one
// value into a field refuse such a link with 44 naming the field.
bool LinksToNoRecord(int slot, uint16_t field, double number);
// The same for the value that link field `field` holds in `record` (a
// record buffer of the table); false for a field of another type.
bool RecordLinksToNoRecord(int slot, uint16_t field, const uint8_t* record);
// The paths that store a whole record (its bytes) at once: the first link
// field of table `slot` whose value in `record` differs from its value in
// `former` (the record as it stands before the store) and names no record
// (LinksToNoRecord); 0 when none. A link the record keeps is not asked: a
// record that already named no record (older data) may still have its other
// fields written.
uint16_t ChangedLinkToNoRecord(int slot, const uint8_t* record, const uint8_t* former);
// The one refusal of every path that would store such a link: error 44 is
// recorded with a text that names the missing record, "Kein angekoppelter
// Datensatz: KUNDE 99999" (the field's name and the number it would hold);
// the error argument is the field's name, as for a store's other refusals.
// Answers 44.
int RefuseLinkToNoRecord(int slot, uint16_t field, double number);
// The same for the value link field `field` holds in `record`.
int RefuseRecordLinkToNoRecord(int slot, uint16_t field, const uint8_t* record);
// The number a link field's refusal names: "99999", "1.5".
std::string LinkNumberText(double number);

// Opens aliasName as a second slot on the open table `slot`, in the slot
// after the highest in use: a copy of the table's object named
// "<alias>.DAT" (".REL" for a relation table) that reads and writes the
// table's file through the table's record cache, its memo and blob files
// (ZetTable::FileOwner) and its indexes (zet00_index.h, rule 4), and shares
// its record count (edits through either change both, zet01_edit.h), in
// record order instead of mark order, without limits, marks, current record
// or parent. Temporary indexes of the table stay with the table. Answers 0, or the link error it sets: 17 when a table of that
// name is open, 94 with 62 tables open, 58 when slot holds no open table.
int OpenAlias(std::string_view aliasName, int slot);
// Closes the aliases above the base table count from the top down (a table
// that is no alias stops it), with their temporary indexes; then drops the
// job definitions, validates the linked-read chain, limits the current
// table to the open tables and, with resolve, resolves the tree again.
void CloseTemporaryTables(bool resolve);
void RememberBaseTableCount();
void ForgetBaseTableCount();
int BaseTableCount();

// Records a compile error of a table list (error, 1-based position) in the
// language's compile-error record; the language installs it (nothing until
// then).
using TCompileErrorProc = void (*)(uint16_t error, size_t position);
extern TCompileErrorProc CompileErrorHook;

void UnitInit();
void UnitDone();

}  // namespace LINKFILE
