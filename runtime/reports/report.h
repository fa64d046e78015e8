// The report: a page layout laid over a form model. The form model's pages
// are the report's sections (bands of elements); the report adds what a
// printed page needs around them: paper, margins, columns and the order in
// which they fill, a background colour and picture, the access order and
// the record selection of its data, and the user variables it defines in
// the engine. Its file is "WZETRP".
//
// What always holds for a TKxReport:
//   1. The report owns its form model, its background picture (never null),
//      its variable array (null only after the constructor that runs the
//      defaults alone) and its texts. Data source and run listener are
//      borrowed for the length of one run.
//   2. The sections stand in one order (c2, c3, c6, c7 = counts of report
//      footers, report headers, left and right borders; G = group pages / 2):
//        left borders from 0; the page header at c6; the report headers;
//        the G group headers, level 1 first; the standard sections; the G
//        group footers, the innermost level first; the report footers; the
//        page footer at count - c7 - 1; the right borders to the end.
//      The index queries below rely on it. The reader refuses (-2) a file
//      whose sections break it, and a model of fewer than 5 sections, so a
//      report that read successfully can always be printed.
//   3. The form model's print mode follows columns and printing order:
//      3 for one column, else 2 for order 1 (down, then across), else 1.
//   4. Printing order is 1 or 2. The file may carry any word; the reader
//      keeps it for writing back, and the run treats anything but 2 as 1.
//
// The file (little-endian; a string is a u16 length and its bytes):
//
//   field                      present when version     when absent
//   "WZETRP"                   always (else -3)
//   version u16                always, 10 .. 43 (else -4)
//   note text                  > 28                     none
//   paper code u16             >= 21                    9
//   paper width, height        >= 39 i32; >= 21 i16     2100, 2970
//   orientation u16            >= 21                    1 (portrait)
//   margins l, t, r, b         >= 39 i32; else i16
//   columns u16                always
//   column gap, row gap        >= 39 i32; else i16
//   printing order u16         >= 40                    1
//   order text, selection      always
//   background picture         > 29                     empty
//   background colour i32      > 40                     from the sections
//   variable count i16         > 20                     no variables
//   variables: name, type u8   > 20
//   form model body            always (the form file's body)
//
// Files older than 41 are brought to the current model after the body was
// read and its section count checked: below 21 every section turns white;
// below 24 the old section order is rearranged and format 2 becomes format
// 6; below 31 every data field prints its value as static text; below 38 the
// kinds are given by position (the reader refuses a file with a group page
// where a position gives another kind: it would carry its group expression
// into a section whose record has none); below 40 the page header goes first
// and the page footer last; below 41 the background colour is that of the
// first section with a height. The writer always writes version 43, every
// field at its current width, so a written report reads back and writes the
// very same bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/forms/zetmask.h"
#include "runtime/toolkit/kxobject.h"
#include "runtime/toolkit/kxpicture.h"
#include "runtime/toolkit/kxstream.h"
#include "runtime/toolkit/kxstring.h"

namespace dataviews {
class TDataSource;
class TZetReportSource;
}

namespace reports {

class TReportDataPos;
class TReportListener;
class TSgmlContext;
class TSpooler;

constexpr int16_t kReportFileVersion = 43;
constexpr int16_t kReportFileSubVersion = 10;

// A user variable of a report: "R" a number, "S" a text.
class TReportVariable : public kxobject::TKxObject {
 public:
  TReportVariable(const char* name, uint8_t type) : Name(name), Type(type) {}
  // The name string, then the type byte.
  explicit TReportVariable(kxobject::TKxStream& stream);
  void Write(kxobject::TKxStream& stream) const;

  kxstring::TKxString Name;
  uint8_t Type = 'R';
};

using TReportVariables = kxobject::TKxPtrArray<TReportVariable>;

class TKxReport : public kxobject::TKxObject {
 public:
  // The defaults and an empty variable array.
  TKxReport();
  // The same over a form model (ownership passes).
  explicit TKxReport(forms::TZetMask* model);
  // The defaults only; no variable array.
  explicit TKxReport(bool defaultsOnly);
  ~TKxReport() override;
  TKxReport(const TKxReport&) = delete;
  TKxReport& operator=(const TKxReport&) = delete;

  // 0, -2 read error or too few (or misplaced) sections, -3 signature, -4
  // version, or the form body's own negative answer.
  virtual int32_t Read(kxobject::TKxStream& stream);
  // 0, -2 the header could not be written, -3 a later write failed.
  virtual int32_t Write(kxobject::TKxStream& stream) const;
  // A whole run over source into spooler (reportrun.h): 0 printed (or the
  // preview ended it), -1 the spooler refused or failed, -3 a page on which
  // nothing could be printed, -5 a step over the data that another
  // program's change of the table cut short, or a stored memo of the record
  // that could not be read (the engine's last error says why; the page that
  // would show it empty is not given out). The listener may be null.
  virtual int32_t Print(dataviews::TZetReportSource* source, TReportListener* listener, TSpooler& spooler);
  // One page of the run; true when any section printed on it.
  virtual bool PrintPage(TSgmlContext& context, TReportDataPos& pos);
  virtual void MakeAbsolute(const char* base);
  virtual void MakeRelative(const char* base);
  // empty: a model without sections; else the five default sections.
  virtual void CreateModel(bool empty);

  void SetDefaults();

  forms::TZetMask* GetModel() const { return Model.get(); }
  const char* GetNote() const { return Note.CStr(); }
  void SetNote(const char* text) { Note.Assign(text ? text : "", -1); }
  const char* GetOrder() const { return Order.CStr(); }
  void SetOrder(const char* text) { Order.Assign(text ? text : "", -1); }
  const char* GetSelection() const { return Selection.CStr(); }
  void SetSelection(const char* text) { Selection.Assign(text ? text : "", -1); }
  // Copy at most size - 1 characters of the text into buffer.
  void GetNote(char* buffer, int32_t size) const;
  void GetOrder(char* buffer, int32_t size) const;
  void GetSelection(char* buffer, int32_t size) const;
  uint16_t GetColumns() const { return Columns; }
  void SetColumns(uint16_t columns);
  uint16_t GetPrintingOrder() const { return PrintingOrder; }
  // 1 or 2 only.
  void SetPrintingOrder(uint16_t order);
  TReportVariables* GetVariables() const { return Variables.get(); }
  void SetVariables(std::unique_ptr<TReportVariables> variables) { Variables = std::move(variables); }
  kxobject::TKxPicture& GetBackgroundPicture() const { return *Background; }

  // Gives the form model the source; answers the one it had (null without
  // a model).
  dataviews::TDataSource* SetDataSource(dataviews::TDataSource* source);
  // Opens the engine's variable section and defines every variable.
  void DefineVariables() const;

  // Section queries (rule 2 of the essay).
  int32_t CountSections(uint16_t kind) const;
  int32_t GroupLevels() const { return CountSections(forms::kPageGroup) / 2; }
  int32_t SectionCount() const { return Model ? Model->Count : 0; }
  int32_t StandardIndex(int32_t i) const;
  int32_t GroupHeaderIndex(int32_t i) const;
  int32_t GroupFooterIndex(int32_t i) const;
  int32_t ReportHeaderIndex(int32_t i) const;
  int32_t ReportFooterIndex(int32_t i) const;
  int32_t PageHeaderIndex() const { return CountSections(forms::kPageLeftBorder); }
  int32_t LeftBorderIndex() const { return 0; }
  int32_t PageFooterIndex() const { return SectionCount() - CountSections(forms::kPageRightBorder) - 1; }
  int32_t RightBorderIndex() const { return SectionCount() - CountSections(forms::kPageRightBorder); }
  // True when the sections stand in the order of rule 2.
  bool SectionsInOrder() const;

  uint16_t PaperCode = 9;
  int32_t PaperWidth = 2100, PaperHeight = 2970;
  uint16_t Orientation = 1;
  int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  int32_t ColumnGap = 0, RowGap = 0;
  kxfont::COLORREF BackgroundColor = 0xFFFFFF;
  uint64_t TableSet = 0;
  kxobject::TRect PrintArea;

 protected:
  void UpdatePrintMode();

  std::unique_ptr<forms::TZetMask> Model;
  kxstring::TKxString Note, Order, Selection;
  uint16_t Columns = 1;
  uint16_t PrintingOrder = 1;
  std::unique_ptr<kxobject::TKxPicture> Background;
  std::unique_ptr<TReportVariables> Variables;

 private:
  // The layout of one page (reportrun.cpp).
  class TPageRun;

  // Set for the length of a run.
  dataviews::TZetReportSource* RunSource = nullptr;
  TReportListener* RunListener = nullptr;
  // The paper the run lays its pages out on, in 0.1 mm: the spooler's page
  // (see reportrun.h, rule 8).
  kxobject::TSize RunPaper;
  // The distances from the paper's edges the run keeps (left, top, right,
  // bottom, 0.1 mm): the report's margins, widened where the printer leaves
  // a border unprinted (see reportrun.h, rule 9).
  kxobject::TRect RunMargins;

  // The conversions of files older than 41 (see the essay); false when the
  // sections of an old file do not fit its layout.
  bool ConvertOldFile(int16_t version);
};

}  // namespace reports
