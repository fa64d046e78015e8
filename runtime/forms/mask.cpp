// The form document and its file (see mask.h).
#include "runtime/forms/mask.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clipboard.h"
#include "platform/gdi/dc.h"
#include "runtime/data/datasrc.h"

namespace forms {

using kxfont::TKxFont;
using kxfont::TKxFormat;
using kxstring::StrLCat;
using kxstring::StrLCopy;

namespace {

constexpr char kSignature[6] = {'W', 'Z', 'E', 'T', 'M', 'S'};
constexpr COLORREF kWhite = 0xFFFFFF;
// The fewest bytes a record can take: a bound on how many can follow.
constexpr int32_t kMinPageBytes = 10;     // size, colour, element count
constexpr int32_t kMinElementBytes = 20;  // record code, kind, bounds, frame, colour, format
constexpr int32_t kFontRecordBytes = 54;
constexpr int32_t kFormatRecordBytes = 97;

// Registered once, when the program starts; GetMaskElementClipboardFormat returns this id.
const uint32_t g_clipboardFormat = win::RegisterClipboardFormatA("kxMaskElement");

// Reads a count and checks that count records of at least minBytes each fit
// in what is left; an impossible count marks the stream as failed.
int32_t ReadCount(TKxStream& stream, int32_t minBytes) {
  // A count is stored as 16 bits, so it is never negative here; a count that cannot fit reads as 0
  // after the stream is marked failed.
  const uint16_t count = ReadWord(stream);
  return RecordsFit(stream, count, minBytes) ? count : 0;
}

// The display's information context with the form's mapping: 10 logical
// units are one millimetre.
std::unique_ptr<win::Dc> DisplayContext() {
  auto dc = win::Dc::CreateCompatible(nullptr);
  dc->SetMapMode(win::MM_ANISOTROPIC);
  dc->SetWindowExtEx(10, 10);
  // Pixels per millimetre, rounded: at 96 pixels per inch, 96 / 25.4 + 0.5 = 4.28, so 10 logical
  // units map to 4 pixels.
  dc->SetViewportExtEx(int(dc->GetDeviceCaps(win::LOGPIXELSX) / 25.4 + 0.5),
                       int(dc->GetDeviceCaps(win::LOGPIXELSY) / 25.4 + 0.5));
  return dc;
}

}  // namespace

int16_t GetMaskFileVersion() { return kMaskFileVersion; }
int16_t GetMaskFileSubVersion() { return kMaskFileSubVersion; }
uint32_t GetMaskElementClipboardFormat() { return g_clipboardFormat; }

TMask::TMask(dataviews::TDataSource* source) : kxobject::TKxCollection(10, 10), DataSource(source) {
  // Every custom colour starts as white; ReadBody resets them to white again before reading.
  for (COLORREF& c : CustomColors) c = kWhite;
}

TMask::TMask(int32_t pageCount, dataviews::TDataSource* source) : TMask(source) {
  for (int32_t i = 0; i < pageCount; ++i) AtInsert(Count, new TMaskPage(this));
  // A new form gets one default format, so the format index 0 that elements fall back to exists.
  Formats.Insert(new TKxFormat());
}

TMask::~TMask() { FreeAll(); }

void TMask::Error(int code, int32_t info) {
  char text[80];
  std::snprintf(text, sizeof text, "CollectionError TMask, Code=%d, Info=%d.", code, int(info));
  // Every collection error becomes an exception carrying the code and info.
  throw kxobject::xmsg(text);
}

void TMask::FreeItem(void* item) { delete static_cast<TMaskPage*>(item); }

void TMask::AddPage() {
  auto* page = new TMaskPage(this);
  // A new page takes the size of the first page, so the pages start out the same size.
  if (Count > 0) page->SetSize(PageAt(0)->GetWidth(), PageAt(0)->GetHeight());
  AtInsert(Count, page);
}

TMaskPage* TMask::CreatePage(uint16_t kind, bool forReading) {
  // Kinds above kPageRightBorder are unknown, and the null result makes ReadBody stop with -5.
  if (kind > kPageRightBorder) return nullptr;
  TMaskPage* page = kind == kPageGroup ? new TGroupPage(this, forReading) : new TMaskPage(this, forReading);
  // A page made for reading takes its size from the stream; a new page gets 1000 by 700.
  if (!forReading) page->SetSize(1000, 700);
  page->SetKind(kind);
  return page;
}

void TMask::GetPageSize(int32_t index, kxobject::TSize& size) const {
  size = kxobject::TSize{PageAt(index)->GetWidth(), PageAt(index)->GetHeight()};
}

void TMask::SetPageSizeLinked(int32_t index, const kxobject::TSize& size) {
  const uint16_t kind = PageAt(index)->GetKind();
  for (int32_t i = 0; i < Count; ++i) {
    TMaskPage* page = PageAt(i);
    // The page at index always takes both dimensions; any other page takes only the dimensions
    // that SharesWidth and SharesHeight say its kind shares with this kind in the current
    // PrintMode.
    const bool width = i == index || TMaskPage::SharesWidth(kind, page->GetKind(), PrintMode);
    const bool height = i == index || TMaskPage::SharesHeight(kind, page->GetKind(), PrintMode);
    page->SetSize(width ? size.cx : page->GetWidth(), height ? size.cy : page->GetHeight());
  }
}

void TMask::SetPageSize(int32_t width, int32_t height, int32_t index) { PageAt(index)->SetSize(width, height); }

void TMask::MakeAbsolute(const char* base) {
  for (int32_t i = 0; i < Count; ++i) PageAt(i)->MakeAbsolute(base);
}

void TMask::MakeRelative(const char* base) {
  for (int32_t i = 0; i < Count; ++i) PageAt(i)->MakeRelative(base);
}

void TMask::Layout() {
  for (int32_t i = 0; i < Count; ++i) PageAt(i)->Layout(nullptr);
}

int32_t TMask::Read(const char* fileName) {
  kxobject::TKxFileStream stream(fileName, kxobject::kFileRead);
  // -1 means the file could not be opened; other codes come from Read(stream).
  if (stream.Status != 0) return -1;
  return Read(stream);
}

// The results are 0 for success, -2 for a failed read, -3 for a wrong signature, -4 for a file
// newer than this reader, and ReadBody's own codes.
int32_t TMask::Read(TKxStream& stream) {
  char signature[6] = {};
  stream.Read(signature, 6);
  if (stream.Status != 0) return -2;
  if (std::memcmp(signature, kSignature, 6) != 0) return -3;
  const uint16_t version = ReadWord(stream);
  if (stream.Status != 0) return -2;
  if (version > uint16_t(kMaskFileVersion)) return -4;
  const int32_t result = ReadBody(stream, int16_t(version));
  if (result != 0) return result;
  return stream.Status != 0 ? -2 : 0;
}

int32_t TMask::ReadBody(TKxStream& stream, int16_t version) {
  // Pages and formats are freed first, so a failed read leaves only what was read before the
  // failure.
  FreeAll();
  Formats.FreeAll();
  Generation = version < 19 ? 1 : 2;
  // Files before version 18 hold bare fonts, each given the style of its position; newer files
  // hold full format records.
  const int32_t formats = ReadCount(stream, version < 18 ? kFontRecordBytes : kFormatRecordBytes);
  for (int32_t i = 0; i < formats; ++i) {
    auto* format = new TKxFormat();
    if (version < 18) {
      format->Font.Read(stream);
      format->Kind = int16_t(i);
      char name[kxfont::kMaxFormatName + 1];
      format->SetName(kxfont::GetTextStyleName(i, name, kxfont::kMaxFormatName));
    } else {
      format->Read(stream);
    }
    Formats.Insert(format);
  }
  for (COLORREF& c : CustomColors) c = kWhite;
  // Custom colours exist only in files after version 35; older files keep the white defaults set
  // just above.
  if (version > 35)
    for (COLORREF& c : CustomColors) c = ReadLong(stream);
  if (version > 21)
    for (uint16_t& w : LayoutWords) w = ReadWord(stream);
  int32_t error = 0;
  const int32_t pages = ReadCount(stream, kMinPageBytes);
  for (int32_t p = 0; p < pages && error == 0; ++p) {
    // Files before version 10 store no page kind, and their pages get kind 0.
    const uint16_t kind = version >= 10 ? ReadWord(stream) : 0;
    TMaskPage* page = CreatePage(kind, true);
    if (!page) {
      error = -5;
      break;
    }
    page->Read(stream, version);
    const int32_t elements = ReadCount(stream, kMinElementBytes);
    for (int32_t e = 0; e < elements && stream.Status == 0 && error == 0; ++e) {
      TMaskElement* element = MaskElementFactory().CreateElementFromStream(stream, version);
      if (!element) {
        error = -2;
        break;
      }
      // An index past the formats read is reset to 0, so elements never refer to a missing format.
      if (element->GetFormatIndex() >= Formats.Count()) element->SetFormatIndex(0);
      element->SetOwner(page);
      page->AtInsert(page->Count, element);
    }
    // A stream failure inside the element loop fails the page, which is then deleted and not added
    // to the form.
    if (error == 0 && stream.Status != 0) error = -2;
    if (error == 0) {
      page->SetOwner(this);
      AtInsert(Count, page);
    } else {
      delete page;
    }
  }
  return error;
}

// Returns -2 when the header could not be written and -3 when the body could not; 0 on success.
int32_t TMask::Write(TKxStream& stream) const {
  stream.Write(kSignature, 6);
  const uint16_t version = kMaskFileVersion;
  WriteWord(stream, version);
  if (stream.Status != 0) return -2;
  WriteBody(stream);
  return stream.Status != 0 ? -3 : 0;
}

void TMask::WriteBody(TKxStream& stream) const {
  const uint16_t formats = uint16_t(Formats.Count());
  WriteWord(stream, formats);
  for (int32_t i = 0; i < formats; ++i) Formats.At(i)->Write(stream);
  // Colours and layout words are always written here, while ReadBody reads them only for file
  // versions that have them.
  for (const COLORREF c : CustomColors) WriteLong(stream, c);
  for (const uint16_t w : LayoutWords) WriteWord(stream, w);
  const uint16_t pages = uint16_t(Count);
  WriteWord(stream, pages);
  for (int32_t p = 0; p < pages; ++p) {
    const TMaskPage* page = PageAt(p);
    page->Write(stream);
    const uint16_t elements = uint16_t(page->Count);
    WriteWord(stream, elements);
    // Each page's element count is written just before its elements, which is the order ReadBody
    // reads them in.
    for (int32_t e = 0; e < elements; ++e) PutMaskElement(*page->ElementAt(e), stream);
  }
}

int32_t TMask::WriteToFile(const char* fileName) const {
  kxobject::TKxFileStream stream(fileName, kxobject::kFileCreate);
  if (stream.Status != 0) return -1;
  return Write(stream);
}

int32_t TMask::Solve(const uint8_t* tokens, char* out, int32_t size, int32_t mode) {
  if (!DataSource) return -1;
  // Passing size - 1 leaves room for the terminator; without a data source the result is -1 and
  // out is untouched.
  const int32_t result = ZetSolve(DataSource->GetTableHandle(), out, tokens, size - 1, mode);
  if (result != 0) {
    char error[256] = {};
    ZetGetLastError(error, sizeof error - 1);
    // On failure, out holds "ERR: " followed by the engine's error text instead of a result.
    StrLCopy(out, "ERR: ", size - 1);
    StrLCat(out, error, size - 1);
  }
  return result;
}

void TMask::NotifyElements() {
  ForEachElement([](TMaskElement* element, void*) { element->DataSourceChanged(); }, nullptr);
}

dataviews::TDataSource* TMask::PrepareSelections() {
  for (int32_t i = 0; i < Count; ++i) PageAt(i)->PrepareSelection(DataSource);
  return DataSource;
}

void TMask::SetDataSource(dataviews::TDataSource* source) {
  // A null source is stored, but nothing is prepared or notified.
  DataSource = source;
  if (!source) return;
  // Selections are prepared before the elements are told of the new source.
  PrepareSelections();
  NotifyElements();
}

int32_t TMask::GetAutoNo() const { return DataSource->GetAutoNo(); }

void TMask::ForEachPage(PageAction action, void* arg) {
  for (int32_t i = 0; i < Count; ++i) action(PageAt(i), arg);
}

void TMask::ForEachElement(TMaskPage::ElementAction action, void* arg) {
  for (int32_t i = 0; i < Count; ++i) PageAt(i)->ForEachElement(action, arg);
}

void TMask::AddElement(int32_t pageIndex, int32_t elementIndex, TMaskElement* element) {
  // A page index out of range adds the element to the last page.
  if (pageIndex < 0 || pageIndex >= Count) pageIndex = Count - 1;
  char name[256];
  StrLCopy(name, element->GetName() ? element->GetName() : "", 255);
  // The element's name is made unique before it is inserted into the page.
  MakeUniqueElementName(*element, name, 255);
  element->SetName(name);
  PageAt(pageIndex)->InsertElement(elementIndex, element);
  // Any format index past the last format falls back to format 0.
  if (element->GetFormatIndex() >= Formats.Count()) element->SetFormatIndex(0);
  if (DataSource) {
    element->AttachDataSource();
    element->DataSourceChanged();
  }
}

TMaskElement* TMask::RemoveElement(int32_t pageIndex, int32_t elementIndex) {
  if (pageIndex < 0 || pageIndex >= Count) return nullptr;
  return PageAt(pageIndex)->RemoveElement(elementIndex);
}

TMaskElement* TMask::FindElementByName(const char* name) const {
  for (int32_t i = 0; i < Count; ++i)
    if (TMaskElement* found = PageAt(i)->FindElementByName(name)) return found;
  return nullptr;
}

void TMask::MakeUniqueElementName(const TMaskElement& element, char* buffer, int32_t size) const {
  // A name that is not empty and not yet used is kept as it is.
  if (*buffer && !FindElementByName(buffer)) return;
  char type[256];
  element.GetTypeName(type, 255);
  std::string candidate;
  // Tries the type name followed by 1, 2, ... and takes the first free one: if "Edit1" is taken,
  // "Edit2" is used.
  for (int32_t n = 1;; ++n) {
    candidate = std::string(type) + std::to_string(n);
    if (!FindElementByName(candidate.c_str())) break;
  }
  StrLCopy(buffer, candidate.c_str(), size);
}

void TMask::ShiftFormatIndexes(int32_t from, int32_t delta) {
  for (int32_t p = 0; p < Count; ++p)
    for (int32_t e = 0; e < PageAt(p)->Count; ++e) {
      TMaskElement* element = PageAt(p)->ElementAt(e);
      const int16_t index = element->GetFormatIndex();
      // Elements on format index 0 are never moved; all other indexes at from or beyond shift by
      // delta.
      if (index >= from && index > 0) element->SetFormatIndex(int16_t(index + delta));
    }
}

int32_t TMask::InsertFont(TKxFormat* format) {
  int32_t position = 0;
  while (position < Formats.Count() && Formats.At(position)->Kind <= format->Kind) ++position;
  Formats.AtInsert(position, format);
  ShiftFormatIndexes(position, 1);
  return position;
}

void TMask::RemoveFont(int32_t index) {
  if (index < 0 || index >= Formats.Count()) return;
  // AtFree frees the format; elements after it then move down by one index.
  Formats.AtFree(index);
  ShiftFormatIndexes(index, -1);
  Layout();
}

void TMask::RemoveAllFonts() {
  // Removing from the end keeps the remaining indexes valid while the loop runs.
  for (int32_t i = Formats.Count() - 1; i >= 0; --i) RemoveFont(i);
}

void TMask::ReplaceFont(int32_t index, TKxFormat* format) {
  // The form takes ownership of format, so a format with an invalid index is deleted here.
  if (index < 0 || index >= Formats.Count()) {
    delete format;
    return;
  }
  Formats.AtFree(index);
  Formats.AtInsert(index, format);
  Layout();
}

void TMask::SetDefaultFonts() {
  static const struct {
    int32_t height, weight;
  } defaults[8] = {{-35, 400}, {-84, 700}, {-63, 700}, {-49, 700}, {-42, 700}, {-35, 700}, {-28, 700}, {-28, 400}};
  // One default format is made for each of the 8 text styles; the negative heights are passed to
  // TKxFont as they are.
  for (int16_t kind = 0; kind < 8; ++kind) {
    TKxFont font("Arial", defaults[kind].height, 0);
    font.LogFont.lfWeight = defaults[kind].weight;
    char name[kxfont::kMaxFormatName + 1];
    InsertFont(new TKxFormat(kind, kxfont::GetTextStyleName(kind, name, kxfont::kMaxFormatName), font));
  }
}

// The caller owns the returned list and its strings; each entry is the style name followed by the
// font description in parentheses.
kxobject::TKxStringList* TMask::GetFormatNames() const {
  auto* list = new kxobject::TKxStringList(10, 10);
  for (int32_t i = 0; i < Formats.Count(); ++i) {
    char text[81], part[81];
    kxfont::GetTextStyleName(Formats.At(i)->Kind, text, 80);
    StrLCat(text, "(", 80);
    StrLCat(text, Formats.At(i)->Font.GetDescription(part, 80), 80);
    StrLCat(text, ")", 80);
    list->Insert(kxstring::StrDup(text));
  }
  return list;
}

void TMask::RebuildFontVector(win::Dc& target, int32_t numerator, int32_t denominator) {
  FontVector.clear();
  for (int32_t i = 0; i < Formats.Count(); ++i) {
    TKxFont font = Formats.At(i)->Font;
    // Each copy is made for target, scaled by numerator/denominator; GetRealFont indexes these
    // copies, not Formats.
    font.CreateFont(target, numerator, denominator);
    FontVector.push_back(font);
  }
}

const TKxFont* TMask::GetRealFont(int32_t index) const {
  return index >= 0 && index < int32_t(FontVector.size()) ? &FontVector[size_t(index)] : nullptr;
}

int32_t TMask::GetFontHeight(int32_t index, bool withLeading) const {
  if (index < 0 || index >= Formats.Count()) return 0;
  TKxFont font = Formats.At(index)->Font;
  // Measures a copy made at scale 1:1 on the display context, so the stored format stays as it is.
  font.CreateFont(*DisplayContext(), 1, 1);
  return font.Height + (withLeading ? font.ExternalLeading : 0);
}

int32_t TMask::GetFontAverageWidth(int32_t index) const {
  if (index < 0 || index >= Formats.Count()) return 0;
  auto dc = DisplayContext();
  const win::LOGFONT previous = dc->SelectFont(Formats.At(index)->Font.LogFont);
  win::TEXTMETRIC tm{};
  dc->GetTextMetrics(&tm);
  // The previously selected font is put back before the context is destroyed.
  dc->SelectFont(previous);
  return tm.tmAveCharWidth;
}

int32_t TMask::FieldText(void (dataviews::TDataSource::*read)(const char*, char*, int32_t), const char* field,
                         char* out, int32_t size) const {
  // Without a data source, out gets the field name itself and the result is -1.
  if (!DataSource) {
    StrLCopy(out, field, size - 1);
    return -1;
  }
  (DataSource->*read)(field, out, size);
  return 0;
}

int32_t TMask::GetFieldText(const char* field, char* out, int32_t size) const {
  return FieldText(&dataviews::TDataSource::GetFieldText, field, out, size);
}

int32_t TMask::GetPrevFieldText(const char* field, char* out, int32_t size) const {
  return FieldText(&dataviews::TDataSource::GetPrevFieldText, field, out, size);
}

int32_t TMask::GetFieldNumberText(const char* field, char* out, int32_t size, int32_t precision) const {
  const int32_t table = DataSource ? DataSource->GetTableHandle() : 0;
  // A table handle of 0 or less, or no data source, works like a missing data source: the field
  // name and -1.
  if (table <= 0) {
    StrLCopy(out, field, size - 1);
    return -1;
  }
  // Without a record (an empty table) there is no number to show, as no
  // field of the form shows a text then.
  if (!DataSource->HasRecord()) {
    if (size > 0) out[0] = 0;
    return 1;
  }
  double value = 0;
  const int32_t result = ZetTableGetReal(table, field, &value);
  // A result of 1 from the engine gives empty text; any other result has the value formatted with
  // precision.
  if (result == 1) {
    if (size > 0) out[0] = 0;
  } else {
    RealToStr(value, precision, out, size);
  }
  return result;
}

int32_t TMask::GetFieldDisplayLength(const char* field) const {
  const int32_t table = DataSource ? DataSource->GetTableHandle() : 0;
  const int32_t no = ZetTableGetFieldNo(table, field);
  ZetFieldSpec desc{};
  // A field number of 0 or less, or a failed spec lookup, gives -1.
  if (no <= 0 || ZetTableGetFieldSpec(table, no, &desc) < 0) return -1;
  switch (desc.type) {
    // Type 1 uses the field's own size; the other listed types have fixed display lengths, and any
    // other type gives -1.
    case 1: return desc.size;
    case 2: return 6;
    case 3: return 40;
    case 4: return 4;
    case 6: return 10;
    case 10:
    case 12: return 255;
    case 13: return 8;
    default: return -1;
  }
}

int32_t TMask::ValidateFieldValue(const char* field, const char* value) const {
  if (!DataSource) return -1;
  char message[256];
  return DataSource->SetFieldText(field, value, message, sizeof message - 1);
}

int32_t TMask::ColorFromName(const char* name) {
  for (int i = 0; i < kxfont::kColorCount; ++i)
    if (kxstring::StrEqualNoCase(kxfont::GetColorName(i), name)) return int32_t(kxfont::IndexToColor(i));
  return -1;
}

}  // namespace forms
