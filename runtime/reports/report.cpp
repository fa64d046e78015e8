/*
 * Reads and writes the "WZETRP" report file, converts files older than version 41 to the current
 * section layout, and answers where each kind of section stands in the form model. Read fills the
 * header fields and variables, builds an empty model, lets the model read its body, then runs
 * ConvertOldFile and checks the order with SectionsInOrder; only a report that passes both is
 * given print mode and success. Write mirrors Read's field order at the newest version. The index
 * queries count section kinds on every call and assume the order SectionsInOrder checks.
 */
#include "runtime/reports/report.h"

#include <cstring>

#include "engine/interface/include/zetcore.h"
#include "runtime/data/datasrc.h"
#include "runtime/forms/maskfield.h"

namespace reports {

using forms::ReadLong;
using forms::ReadWord;
using forms::TMaskPage;
using forms::WriteLong;
using forms::WriteWord;
using kxobject::TKxStream;

namespace {

// Six bytes with no terminator; Read compares exactly these with memcmp and Write writes them
// first.
constexpr char kSignature[6] = {'W', 'Z', 'E', 'T', 'R', 'P'};
constexpr kxfont::COLORREF kWhite = 0xFFFFFF;
constexpr int32_t kMinSections = 5;
constexpr int32_t kDefaultWidth = 1700;
constexpr int32_t kMinVariableBytes = 3;  // empty name and the type byte

// A size of the file: i32 from version 39, else a sign-extended i16.
int32_t ReadSize(TKxStream& stream, int16_t version) {
  // The same bytes mean different values by version: 0xFFFF is -1 in version 38, while version 39
  // reads four bytes instead of two.
  return version >= 39 ? int32_t(ReadLong(stream)) : int32_t(int16_t(ReadWord(stream)));
}

void CopyText(const kxstring::TKxString& text, char* buffer, int32_t size) {
  if (size <= 0) return;
  // At most size - 1 characters are copied, and the last slot is always set to 0: size 4 with text
  // "ABCDE" gives "ABC".
  std::strncpy(buffer, text.CStr(), size_t(size - 1));
  buffer[size - 1] = 0;
}

// Moves the page at from to the index to (both inside the model).
void MovePage(forms::TZetMask& model, int32_t from, int32_t to) {
  // The pointer is taken before AtDelete, so the page is moved rather than lost; to counts
  // positions after the removal.
  void* page = model.At(from);
  model.AtDelete(from);
  model.AtInsert(to, page);
}

}  // namespace

// --- TReportVariable ---

TReportVariable::TReportVariable(TKxStream& stream) {
  // Name then type byte, the order Write uses.
  Name.Attach(stream.ReadString());
  stream.Read(&Type, 1);
}

void TReportVariable::Write(TKxStream& stream) const {
  stream.WriteString(Name.CStr());
  stream.Write(&Type, 1);
}

// --- TKxReport ---

TKxReport::TKxReport() : TKxReport(true) { Variables = std::make_unique<TReportVariables>(10, 10); }

// The delegated constructor already set the defaults and the variable array; the print mode is set
// only when a model was given.
TKxReport::TKxReport(forms::TZetMask* model) : TKxReport() {
  Model.reset(model);
  if (Model) UpdatePrintMode();
}

// Variables stays null here.
TKxReport::TKxReport(bool) { SetDefaults(); }

TKxReport::~TKxReport() = default;

void TKxReport::SetDefaults() {
  PaperCode = 9;
  PaperWidth = 2100;
  PaperHeight = 2970;
  Orientation = 1;
  MarginLeft = MarginTop = MarginRight = MarginBottom = 0;
  ColumnGap = RowGap = 0;
  Columns = 1;
  PrintingOrder = 1;
  BackgroundColor = kWhite;
  TableSet = 0;
  PrintArea = kxobject::TRect{};
  // Defaults leave the report without a model until CreateModel or Read makes one.
  Model.reset();
  // A fresh picture keeps Background non-null.
  Background = std::make_unique<kxobject::TKxPicture>();
}

void TKxReport::CreateModel(bool empty) {
  Model.reset();
  if (empty) {
    Model = std::make_unique<forms::TZetMask>(nullptr);
  } else {
    static constexpr struct {
      uint16_t kind;
      int32_t height;
    } kDefault[kMinSections] = {{forms::kPagePageHeader, 0},
                                {forms::kPageReportHeader, 200},
                                {forms::kPageStandard, 400},
                                {forms::kPageReportFooter, 200},
                                {forms::kPagePageFooter, 0}};
    // The five pages below pass SectionsInOrder: no borders or groups, so the standard run is 5 -
    // 2 = 3 pages less the two headers and footers, i.e. one.
    Model = std::make_unique<forms::TZetMask>(0, nullptr);
    for (const auto& section : kDefault) {
      TMaskPage* page = Model->CreatePage(section.kind, false);
      page->SetKind(section.kind);
      page->SetSize(kDefaultWidth, section.height);
      Model->Insert(page);
    }
  }
  UpdatePrintMode();
}

void TKxReport::UpdatePrintMode() {
  if (!Model) return;
  // Only Columns == 1 gives 3; Columns 0 or 2 with order 1 gives 2, with order 2 gives 1.
  Model->SetPrintMode(Columns == 1 ? 3 : PrintingOrder == 1 ? 2 : 1);
}

void TKxReport::SetColumns(uint16_t columns) {
  Columns = columns;
  UpdatePrintMode();
}

void TKxReport::SetPrintingOrder(uint16_t order) {
  // On the throw the stored order is unchanged.
  if (order < 1 || order > 2) throw kxobject::xmsg("printingOrder >= 1 && printingOrder <= 2");
  PrintingOrder = order;
  UpdatePrintMode();
}

void TKxReport::GetNote(char* buffer, int32_t size) const { CopyText(Note, buffer, size); }
void TKxReport::GetOrder(char* buffer, int32_t size) const { CopyText(Order, buffer, size); }
void TKxReport::GetSelection(char* buffer, int32_t size) const { CopyText(Selection, buffer, size); }

dataviews::TDataSource* TKxReport::SetDataSource(dataviews::TDataSource* source) {
  // Without a model the source is not stored anywhere.
  if (!Model) return nullptr;
  dataviews::TDataSource* old = Model->GetDataSource();
  Model->SetDataSource(source);
  return old;
}

void TKxReport::DefineVariables() const {
  // The section is opened even without variables, so the engine sees an empty one.
  ZetStartVarSection();
  if (!Variables) return;
  for (int32_t i = 0; i < Variables->Count(); ++i) ZetDefineNewVar(Variables->At(i)->Name.CStr(), Variables->At(i)->Type);
}

void TKxReport::MakeAbsolute(const char* base) {
  Background->MakeAbsolute(base);
  if (Model) Model->MakeAbsolute(base);
}

void TKxReport::MakeRelative(const char* base) {
  Background->MakeRelative(base);
  if (Model) Model->MakeRelative(base);
}

// --- section queries ---

int32_t TKxReport::CountSections(uint16_t kind) const {
  int32_t n = 0;
  // SectionCount is 0 without a model, so Model is never dereferenced then.
  for (int32_t i = 0; i < SectionCount(); ++i) n += Model->PageAt(i)->GetKind() == kind;
  return n;
}

int32_t TKxReport::StandardIndex(int32_t i) const {
  // With one left border, one report header and two group levels, StandardIndex(0) = 1 + 1 + 2 + 0
  // + 1 = 5.
  return PageHeaderIndex() + CountSections(forms::kPageReportHeader) + GroupLevels() + i + 1;
}

int32_t TKxReport::GroupHeaderIndex(int32_t i) const {
  return PageHeaderIndex() + CountSections(forms::kPageReportHeader) + i + 1;
}

int32_t TKxReport::GroupFooterIndex(int32_t i) const {
  // Levels count from 1: with 13 sections, one right border and one report footer, level 1's
  // footer is at 9 and level 2's at 8, the innermost first.
  return SectionCount() - CountSections(forms::kPageRightBorder) - CountSections(forms::kPageReportFooter) - 2 -
         (i - 1);
}

int32_t TKxReport::ReportHeaderIndex(int32_t i) const { return PageHeaderIndex() + i + 1; }

int32_t TKxReport::ReportFooterIndex(int32_t i) const {
  return SectionCount() - CountSections(forms::kPageRightBorder) - CountSections(forms::kPageReportFooter) - 1 + i;
}

bool TKxReport::SectionsInOrder() const {
  const int32_t count = SectionCount();
  const int32_t groups = GroupLevels();
  const int32_t c2 = CountSections(forms::kPageReportFooter), c3 = CountSections(forms::kPageReportHeader);
  const int32_t c6 = CountSections(forms::kPageLeftBorder), c7 = CountSections(forms::kPageRightBorder);
  // Cheap checks first: a model too short, an odd number of group pages, or not exactly one page
  // header and footer.
  if (count < kMinSections || CountSections(forms::kPageGroup) % 2 != 0 ||
      CountSections(forms::kPagePageHeader) != 1 || CountSections(forms::kPagePageFooter) != 1)
    return false;
  // The standard run is whatever the other counts leave; pages of any other kind fall into it and
  // fail the kind check.
  const struct {
    uint16_t kind;
    int32_t times;
  } runs[] = {{forms::kPageLeftBorder, c6},
              {forms::kPagePageHeader, 1},
              {forms::kPageReportHeader, c3},
              {forms::kPageGroup, groups},
              {forms::kPageStandard, count - 2 * groups - c3 - c2 - c6 - c7 - 2},
              {forms::kPageGroup, groups},
              {forms::kPageReportFooter, c2},
              {forms::kPagePageFooter, 1},
              {forms::kPageRightBorder, c7}};
  int32_t index = 0;
  for (const auto& run : runs)
    for (int32_t n = 0; n < run.times; ++n, ++index)
      if (Model->PageAt(index)->GetKind() != run.kind) return false;
  // Every page must have been matched by one run.
  return index == count;
}

// --- the file ---

int32_t TKxReport::Read(TKxStream& stream) {
  // Zeroed so a short read never leaves stale bytes, though the status check rejects it first.
  char signature[6] = {};
  stream.Read(signature, 6);
  if (stream.Status != 0) return -2;
  if (std::memcmp(signature, kSignature, 6) != 0) return -3;
  const int16_t version = int16_t(ReadWord(stream));
  if (stream.Status != 0) return -2;
  // Version 9 or 44 answers -4 before anything else is read.
  if (version < kReportFileSubVersion || version > kReportFileVersion) return -4;

  if (version > 28) Note.Attach(stream.ReadString());
  PaperCode = version >= 21 ? ReadWord(stream) : 9;
  if (version >= 21) {
    PaperWidth = ReadSize(stream, version);
    PaperHeight = ReadSize(stream, version);
  } else {
    PaperWidth = 2100;
    PaperHeight = 2970;
  }
  Orientation = version >= 21 ? ReadWord(stream) : 1;
  MarginLeft = ReadSize(stream, version);
  MarginTop = ReadSize(stream, version);
  MarginRight = ReadSize(stream, version);
  MarginBottom = ReadSize(stream, version);
  Columns = ReadWord(stream);
  ColumnGap = ReadSize(stream, version);
  RowGap = ReadSize(stream, version);
  // Kept as read, without SetPrintingOrder's check, so any word is written back.
  PrintingOrder = version >= 40 ? ReadWord(stream) : 1;
  Order.Attach(stream.ReadString());
  Selection.Attach(stream.ReadString());
  if (version > 29) Background->Read(stream, version);
  if (version > 40) BackgroundColor = ReadLong(stream);
  // Earlier variables are dropped before reading.
  Variables = std::make_unique<TReportVariables>(10, 10);
  if (version > 20) {
    // A negative or impossible count reads no variable.
    const int16_t count = int16_t(ReadWord(stream));
    // A count of 0xFFFF is -1 and reads none; RecordsFit refuses counts the remaining bytes cannot
    // hold at three bytes each.
    if (count > 0 && forms::RecordsFit(stream, count, kMinVariableBytes))
      for (int16_t i = 0; i < count && stream.Status == 0; ++i) Variables->Insert(new TReportVariable(stream));
  }
  // Header read errors are noticed here, after all fields.
  if (stream.Status != 0) return -2;

  // Empty, so the pages come only from the body.
  CreateModel(true);
  const int32_t result = Model->ReadBody(stream, version);
  if (result != 0) return result;
  if (stream.Status != 0 || SectionCount() < kMinSections) return -2;
  // Conversion comes before the order check, since an old file's sections stand in order only
  // after it.
  if (!ConvertOldFile(version) || !SectionsInOrder()) return -2;
  UpdatePrintMode();
  return 0;
}

bool TKxReport::ConvertOldFile(int16_t version) {
  forms::TZetMask& model = *Model;
  // MovePage keeps the count, so it stays valid for every step.
  const int32_t count = model.Count;
  if (version < 21)
    for (int32_t i = 0; i < count; ++i) model.PageAt(i)->SetColor(kWhite);
  if (version < 24) {
    // With 7 sections, page 5 goes to 2 and page 6 to 3; then page 4 goes to index 3.
    for (int32_t i = 5; i < count; ++i) MovePage(model, i, i - 3);
    MovePage(model, count - 3, count / 2);
    // Format 2 of the old files is format 6 now (when the file has it).
    const int16_t converted = model.GetFormatCount() > 6 ? 6 : 0;
    model.ForEachElement(
        [](forms::TMaskElement* element, void* arg) {
          if (element->GetFormatIndex() == 2) element->SetFormatIndex(*static_cast<const int16_t*>(arg));
        },
        const_cast<int16_t*>(&converted));
  }
  if (version < 31)
    model.ForEachElement(
        [](forms::TMaskElement* element, void*) {
          // Elements that are not data fields are left alone.
          if (auto* field = dynamic_cast<forms::TMaskField*>(element)) field->SetStaticOutput(1);
        },
        nullptr);
  if (version < 38) {
    // Report header, page header, group headers, standard sections, group
    // footers, page footer, report footer.
    const int32_t levels = GroupLevels();
    // The four sections whose kind the position gives are plain sections: a
    // group page there would keep its expression under a kind whose file
    // record has none, and the file written from it would not read back.
    for (int32_t i : {0, 1, count - 2, count - 1})
      if (model.PageAt(i)->GetKind() == forms::kPageGroup) return false;
    // With 9 sections and 2 levels, positions 2 and 3 are group headers, 4 standard, 5 and 6 group
    // footers.
    for (int32_t i = 2; i < count - 2; ++i) {
      const bool group = i < 2 + levels || i >= count - 2 - levels;
      if (model.PageAt(i)->GetKind() != (group ? forms::kPageGroup : forms::kPageStandard)) return false;
    }
    model.PageAt(0)->SetKind(forms::kPageReportHeader);
    model.PageAt(1)->SetKind(forms::kPagePageHeader);
    model.PageAt(count - 2)->SetKind(forms::kPagePageFooter);
    model.PageAt(count - 1)->SetKind(forms::kPageReportFooter);
  }
  if (version < 40) {
    int32_t first = 0;
    while (first < count && model.PageAt(first)->GetKind() != forms::kPagePageHeader) ++first;
    if (first < count) MovePage(model, first, 0);
    int32_t last = count - 1;
    while (last >= 0 && model.PageAt(last)->GetKind() != forms::kPagePageFooter) --last;
    // With no page footer found, nothing moves.
    if (last >= 0) MovePage(model, last, count - 1);
  }
  if (version < 41)
    for (int32_t i = 0; i < count; ++i)
      if (model.PageAt(i)->GetHeight() > 0) {
        BackgroundColor = model.PageAt(i)->GetColor();
        break;
      }
  return true;
}

int32_t TKxReport::Write(TKxStream& stream) const {
  stream.Write(kSignature, 6);
  // Always version 43, with every size as i32, so Read takes its newest path.
  WriteWord(stream, uint16_t(kReportFileVersion));
  if (stream.Status != 0) return -2;
  stream.WriteString(Note.CStr());
  WriteWord(stream, PaperCode);
  for (int32_t v : {PaperWidth, PaperHeight}) WriteLong(stream, uint32_t(v));
  WriteWord(stream, Orientation);
  for (int32_t v : {MarginLeft, MarginTop, MarginRight, MarginBottom}) WriteLong(stream, uint32_t(v));
  WriteWord(stream, Columns);
  for (int32_t v : {ColumnGap, RowGap}) WriteLong(stream, uint32_t(v));
  WriteWord(stream, PrintingOrder);
  stream.WriteString(Order.CStr());
  stream.WriteString(Selection.CStr());
  Background->Write(stream);
  WriteLong(stream, BackgroundColor);
  const int32_t count = Variables ? Variables->Count() : 0;
  // The count is written as u16 and read back as signed i16.
  WriteWord(stream, uint16_t(count));
  for (int32_t i = 0; i < count; ++i) Variables->At(i)->Write(stream);
  if (Model) {
    Model->WriteBody(stream);
  } else {
    // Without a model an empty body is still written, though Read refuses it for having fewer than
    // five sections.
    forms::TZetMask(nullptr).WriteBody(stream);
  }
  // Only failures after the header land here as -3.
  return stream.Status != 0 ? -3 : 0;
}

}  // namespace reports
