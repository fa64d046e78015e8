// The runtime's DDE service: other programs work with the tables of the open
// data windows. A client connects with a data window's title as topic,
// executes bracketed commands in that window, requests a field or an
// expression of its current record as text, and sets up advise links that
// fire whenever the window's data source reports a change; pokes are
// refused. The module also holds the field-type names and the functions for
// link texts and field descriptions that the tool windows use.
//
// What always holds:
//   1. A connect succeeds only for a topic that names an open data window
//      (letter case ignored), whatever the topic: "System" and "MERIDAN"
//      are listed, but served only when a window bears that title. Each
//      conversation counts once in its window's conversation count, from
//      its connect to its end.
//   2. A request answers text (CF_TEXT) alone: the item is compiled as an
//      expression over the window's table (any field name or expression)
//      and its value for the current record is sent with its NUL, as a
//      table view's column shows it; an item that does not compile, or any
//      other format, gives no data. An expression runs whole for the
//      window's cursor, so table functions (NMarks, IsMark, RecNo) answer
//      what the window shows; one whose run fails gives no data. A memo field is the exception: it
//      answers its whole text (the text the window holds for it while the
//      record is edited), where the column shows only the word "Memo"; a
//      memo the source cannot read gives no data, never the empty text. A
//      picture answers "Bild" when it holds one, and a relation field the
//      empty text: neither has a text of its own.
//   3. A conversation registers one data view with the window's data
//      source exactly while it has at least one advise link: the first link
//      adds it, removing the last removes it. Only a stop that removed a
//      link counts, so a stray advise stop changes nothing.
//   4. The view posts advise for every linked item of the conversation, the
//      same value or not, once per change of the record the window shows:
//      a change of the record set, of marks, a deleted record, a field
//      typed, a cancelled edit that had typed values, and every step to
//      another record. The notifications that change nothing the client
//      can see post nothing: the start of edit mode, the write of values
//      already advised as they were typed, a move that stays on the same
//      record. So one move in edit mode (the record written, the next
//      loaded, edit mode started again) advises each item once.
//   5. An execute text that is no command list is refused before the window
//      sees it: an empty or blank text, a '[' left open or opened inside
//      another, a ']' without its '[', or a pair of brackets with nothing
//      but blanks between them. A text without brackets is one command.
//   6. A request's expression runs to its end, however long it takes (a
//      Pause in it, a loop, a job it prints): nothing the program does cuts
//      it short, so its answer is its whole value, or none when it fails.
//      While it runs, the other clients wait for their turn after it, or
//      are answered busy once it has run long (ddeml.h, rule 11).
//
// Its folder, runtime/services, holds the shell's shared dialogs and services,
// below the forms and views that use them; it knows the data layer and the
// output contexts, never forms, reports, views or the shell.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/interface/include/zetcore.h"
#include "runtime/data/datasrc.h"
#include "runtime/services/ddeserv.h"

namespace shell {

// A data window as the DDE service reaches it.
class TDdeDataWindow {
 public:
  virtual ~TDdeDataWindow() = default;
  // Carries out the commands in square brackets; true when handled.
  virtual bool DdeExecute(const char* command) = 0;
  virtual void ChangeDdeConvCount(bool increment) = 0;
  virtual dataviews::TDataSource* GetDataSource() = 0;
};

// Finds the open data window whose title (its first 80 characters) equals
// the text, letter case ignored; null when none does.
class TDdeWindowFinder {
 public:
  virtual ~TDdeWindowFinder() = default;
  virtual TDdeDataWindow* FindDataWindow(const char* title) = 0;
};

class TZetDdeService : public TDdeService {
 public:
  // The finder outlives the service.
  TZetDdeService(const char* serviceName, TDdeWindowFinder& windows);

  int32_t GetTopicCount() override { return TDdeService::GetTopicCount() + 1; }
  // The base names, then "MERIDAN".
  const char* GetTopicName(int32_t index) override;
  TDdeConversation* CreateConversation(const char* topic) override;

 private:
  TDdeWindowFinder& windows_;
};

class TDdeDataView;

class TZetDdeConversation : public TDdeConversation {
 public:
  explicit TZetDdeConversation(TDdeDataWindow& frame);
  ~TZetDdeConversation() override;

  bool Execute(const char* text) override;
  int32_t Request(const char* item, win::UINT format, char* buffer, int32_t size) override;
  win::UINT StartAdvise(win::HSZ item, win::UINT format) override;
  bool StopAdvise(win::HSZ item) override;

  TDdeDataWindow& Frame;
  std::unique_ptr<TDdeDataView> DataView;
  int32_t AdviseCount = 0;
};

// Posts advise for all items of its conversation once per change of the
// record (rule 4).
class TDdeDataView : public dataviews::TDataView {
 public:
  explicit TDdeDataView(TZetDdeConversation& conversation);
  void DataSetChanged() override { Post(); }
  void MarksChanged(int32_t) override { Post(); }
  void RecordModeEnded(int32_t) override;
  void RecordModeStarted(int32_t) override;
  void RecordPosted(int32_t) override;
  void RecordDeleted(int32_t) override { Post(); }
  void RecordStepped(int32_t) override { PostWhenMoved(); }
  void RecordMoved(int32_t) override { PostWhenMoved(); }
  void FieldChanged(int32_t) override;
  bool IsView(const dataviews::TDataView* other) const override { return other == this; }

  TZetDdeConversation& Conversation;

 private:
  int32_t RecNo() const;
  void Post();
  void PostWhenMoved();

  // The record the client last heard of, and whether values were typed in
  // the edit going on.
  int32_t advisedRecNo_;
  bool typed_ = false;
};

// The name of an engine field type (0-15); "" for other codes.
const char* GetFieldTypeName(int32_t code);

// Splits "<mark>table[field]=<mark>table[field]" at the first '=' into the
// two tables and fields (each copied bounded by its size, with its NUL):
// 0, or -1 when there is no '=' or a side lacks '[' or ']'.
int32_t ParseFieldLink(const char* text, char* table1, char* table2, int32_t tableSize, char* field1, char* field2,
                       int32_t fieldSize);

// 0 when two field descriptions agree, else the first difference: -6 names
// (letter case counts), -2 types (or two reals of which one has no
// decimals), -1 / 1 the first text field is longer / shorter, -4 link
// targets of link fields (case ignored), -3 the may-be-empty flag of
// numbers, dates and times, -5 the choices of choice fields, -7 the
// identifier of automatic numbers.
int32_t CompareFieldSpecs(const ZetFieldSpec& a, const ZetFieldSpec& b);

}  // namespace shell
