// Memo, picture, yes/no and auto-number fields (see maskmemo.h).
#include "runtime/forms/maskmemo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/data/zetdatasrc.h"
#include "runtime/data/zetstream.h"
#include "runtime/forms/mask.h"
#include "runtime/forms/maskelems.h"
#include "runtime/forms/picviewer.h"
#include "runtime/output/formtext.h"
#include "runtime/output/sgmlctx.h"
#include "runtime/toolkit/kxfont.h"
#include "runtime/toolkit/kxstring.h"

namespace forms {

using kxstring::StrLCopy;

namespace {

// Records from this version on carry a display flag byte after the field's own data; older records
// have none, and ReadDisplayFlag leaves the flag at 1 for them.
constexpr int16_t kDisplayFlagVersion = 27;
constexpr int32_t kButtonColorIndex = 8;
constexpr int32_t kPathMax = 259;
constexpr int32_t kMaxText = 255;
constexpr int32_t kPlaceholderInset = 10;
constexpr const char* kYesNoList = "Nein|Ja";

// Moves a rectangle by (x, y) without changing its size: {10, 20, 50, 40} moved by (5, 5) gives
// {15, 25, 55, 45}. Draw and Print use it to turn element bounds into positions on the page or in
// the drawing.
TRect Offset(const TRect& r, int32_t x, int32_t y) { return TRect{r.left + x, r.top + y, r.right + x, r.bottom + y}; }

// Always answers 0; StrLCopy limits the copy to size, so a long caption is cut short.
int32_t CopyText(const std::string& text, char* buffer, int32_t size) {
  StrLCopy(buffer, text.c_str(), size);
  return 0;
}

// "<name>": what a field without content shows in the design.
std::string Placeholder(const std::string& fieldName) { return "<" + fieldName + ">"; }

}  // namespace

// --- TCaptionedField ---

TCaptionedField::TCaptionedField(TMaskPage* owner, int16_t kind, const TRect& bounds, const char* fieldName,
                                 int16_t code)
    : TMaskField(owner, kind, bounds, fieldName) {
  TakeStyle(code);
}

TCaptionedField::TCaptionedField(TMaskPage* owner, int16_t kind, const TRect& bounds, const ZetFieldSpec& field,
                                 int16_t code)
    : TMaskField(owner, kind, bounds, field) {
  TakeStyle(code);
}

// The caption is read straight after the data-field record, in the order Write puts it out. Each
// subclass then reads its own fields and the display flag.
TCaptionedField::TCaptionedField(TKxStream& stream, int16_t version, int16_t code)
    : TMaskField(stream, version), Caption(ReadText(stream)) {
  RecordCode = code;
}

// A new field shows its field name as its caption. Style 2 (button) takes colour index 8; any
// other style is transparent.
void TCaptionedField::TakeStyle(int16_t code) {
  RecordCode = code;
  Caption = FieldName;
  Color = Kind == kStyleButton ? kxfont::IndexToColor(kButtonColorIndex) : kxfont::kTransparentColor;
}

// The flag is set to 1 first, so a record older than version 27, which has no flag byte, reads as
// 1.
void TCaptionedField::ReadDisplayFlag(TKxStream& stream, int16_t version) {
  DisplayFlag = 1;
  if (version >= kDisplayFlagVersion) stream.Read(&DisplayFlag, 1);
}

char* TCaptionedField::GetTypeName(char* buffer, int32_t size) const {
  return StrLCopy(buffer, GetFieldKindName(RecordCode), size);
}

int32_t TCaptionedField::GetText(char* buffer, int32_t size) const { return CopyText(Caption, buffer, size); }

// The order here must match the stream constructor: the data-field record first, then the caption.
void TCaptionedField::Write(TKxStream& stream) const {
  TMaskField::Write(stream);
  forms::WriteText(stream, Caption);
}

// --- TMemoField ---

TMemoField::TMemoField(TMaskPage* owner, const TRect& bounds, const char* fieldName)
    : TCaptionedField(owner, kStyleButton, bounds, fieldName, kCodeMemo) {}

TMemoField::TMemoField(TMaskPage* owner, int16_t kind, const TRect& bounds, const ZetFieldSpec& field)
    : TCaptionedField(owner, kind, bounds, field, kCodeMemo) {}

// The memo-view base is built anew and FormattedMemo is not copied, so a copy starts without
// formatted text.
TMemoField::TMemoField(const TMemoField& other) : TCaptionedField(other), dataviews::TDataSource::IMemoView() {}

TMemoField::TMemoField(TKxStream& stream, int16_t version) : TCaptionedField(stream, version, kCodeMemo) {
  ReadDisplayFlag(stream, version);
}

void TMemoField::Write(TKxStream& stream) const {
  TCaptionedField::Write(stream);
  WriteDisplayFlag(stream);
}

// Writes nothing while no formatted memo is set, for example after DataSourceChanged has dropped
// it.
void TMemoField::WriteText(TKxStream& stream) {
  if (FormattedMemo) FormattedMemo->SaveToStream(stream, false);
}

// Reads the memo of the field's name from the form's data source, then lays it out for the width
// in the element's format index.
std::unique_ptr<reports::TFormattedText> TMemoField::MemoText(reports::TSgmlContext& context, int32_t width) const {
  dataviews::TDataSource* source = Source();
  // A memo that cannot be read lays out as none here; the source notes it, so
  // that the report run that prints it ends with the engine's error instead
  // of a print-out that shows the memo empty.
  std::unique_ptr<reports::TFormattedText> text = source ? source->GetMemoText(FieldName.c_str()) : nullptr;
  if (!text) {
    if (source) source->NoteUnreadable();
    text = std::make_unique<reports::TFormattedText>();
  }
  // The text is laid out in every case, whether it was read or is the empty text made just above.
  context.FormatText(*text, width, FormatIndex);
  return text;
}

void TMemoField::Draw(reports::TSgmlContext& context, int32_t x, int32_t y, TPoint& extent, bool fill,
                      uint8_t style, bool design) {
  TMaskElement::Draw(context, x, y, extent, fill, style, design);
  // Outside design view, or without fill, only the element frame drawn by TMaskElement::Draw
  // appears.
  if (!design || !fill) return;
  TRect rect;
  GetInnerBounds(rect);
  rect = Offset(rect, x, y);
  auto text = MemoText(context, rect.right - rect.left);
  // An empty memo shows "<name>" instead, so the field stays visible in the design.
  if (text->GetLength() > 0)
    DrawFormatted(context, rect, std::move(text), reports::kAlignLeft, nullptr);
  else
    OutputText(context, Placeholder(FieldName).c_str(), rect, reports::kAlignLeft);
}

// With static output the memo is printed as running text. Otherwise it becomes one text-area
// control over the full bounds, named from the field name and the record position.
void TMemoField::Print(reports::TSgmlContext& context, TPrintParams& params) {
  if (StaticOutput) return PrintRunning(context, params);
  const TRect rect = Offset(Bounds, params.Left, params.Top);
  const std::string name = ControlName(FieldName, RecordPosition(), true);
  context.AddTextArea(rect, name.c_str(), FormatIndex, MemoText(context, rect.right - rect.left));
  EndControl(params, rect);
}

void TMemoField::PrintRunning(reports::TSgmlContext& context, TPrintParams& params) {
  TRect inner;
  GetInnerBounds(inner);
  // This is the gap between the inner area and the bounds at the bottom. It is added again below
  // the text, so the frame keeps its spacing when the text runs past the rectangle.
  const int32_t bottomInset = Bounds.bottom - inner.bottom;
  const TRect rect = Offset(inner, params.Left, params.Top);
  // The right edge reported to the page includes the element's right inset.
  params.Right = rect.right + (Bounds.right - inner.right);
  auto text = MemoText(context, rect.right - rect.left);
  // This is the line to resume from: 0 on the first page, or the line the continuation carries
  // from the last one.
  const int32_t first = params.Continuation ? params.Continuation->Position : 0;
  // next stays -1 when there is nothing to draw, which ends the memo on this page.
  int32_t next = -1;
  int32_t textBottom = rect.bottom;
  if (text->GetLength() > 0 && first < text->GetLineCount()) {
    // A page always takes at least the first line, clipped if need be, so a
    // line taller than the area cannot hold the memo on one line for ever.
    const int32_t limit = std::max(params.Bottom - bottomInset, rect.top + text->GetLineHeight(first));
    // textBottom is where the remaining lines end, measured from the first line's top and capped
    // at limit. For example, with rect.top 100, first line top 40 and last line bottom 340, the
    // text needs 300 and ends at 400, unless limit is lower.
    const int32_t last = text->GetLineCount() - 1;
    textBottom = std::min(limit, rect.top + text->GetLine(last).Bottom - text->GetLineTop(first));
    // DrawFormattedText updates next. A negative value afterwards means every line fitted;
    // otherwise it is the first line that did not.
    next = first;
    context.DrawFormattedText(rect, limit, FormatIndex, reports::kAlignLeft, GetColor(), std::move(text), &next);
  }
  // The memo has ended. The continuation is cleared, and the bottom reported is the lower of the
  // rectangle and the text plus the inset, so the elements that follow are placed below the text.
  if (next < 0) {
    params.ClearContinuation();
    params.Bottom = std::max(rect.bottom, textBottom) + bottomInset;
    return;
  }
  // The continuation is made only once and then reused. TMaskPage::Print stops at an element that
  // leaves one, so the next page resumes with this line.
  if (!params.Continuation) params.SetContinuation(new TDataPos());
  params.Continuation->Position = next;
}

// --- TPictureField ---

TPictureField::TPictureField(TMaskPage* owner, int16_t kind, const TRect& bounds, const char* fieldName)
    : TCaptionedField(owner, kind, bounds, fieldName, kCodePicture) {}

TPictureField::TPictureField(TMaskPage* owner, int16_t kind, const TRect& bounds, const ZetFieldSpec& field)
    : TCaptionedField(owner, kind, bounds, field, kCodePicture) {}

// The loaded picture is not copied, so a copy starts without it.
TPictureField::TPictureField(const TPictureField& other) : TCaptionedField(other), PictureMode(other.PictureMode) {}

// The picture mode follows the caption and comes before the display flag, the same order Write
// uses.
TPictureField::TPictureField(TKxStream& stream, int16_t version)
    : TCaptionedField(stream, version, kCodePicture), PictureMode(ReadWord(stream)) {
  ReadDisplayFlag(stream, version);
}

void TPictureField::Write(TKxStream& stream) const {
  TCaptionedField::Write(stream);
  WriteWord(stream, PictureMode);
  WriteDisplayFlag(stream);
}

kxobject::TPictureViewer* TPictureField::MakeViewer(fw::TWindow* parent, const char* title) {
  return new TZetPictureViewer(parent, this, title);
}

void TPictureField::Draw(reports::TSgmlContext& context, int32_t x, int32_t y, TPoint& extent, bool fill,
                         uint8_t style, bool design) {
  TMaskElement::Draw(context, x, y, extent, fill, style, design);
  // Nothing is drawn without fill, for any style other than 6, or outside design view when
  // FrameStyle is negative.
  if (!fill || Kind != kStylePicture || (FrameStyle < 0 && !design)) return;
  TRect rect;
  GetInnerBounds(rect);
  rect = Offset(rect, x, y);
  // Outside design view, a field without a picture stays blank. In design view it shows "<name>",
  // set 10 units in from each side.
  if (DrawStoredPicture(context, rect) || !design) return;
  const TRect shrunk{rect.left + kPlaceholderInset, rect.top + kPlaceholderInset, rect.right - kPlaceholderInset,
                     rect.bottom - kPlaceholderInset};
  OutputText(context, Placeholder(FieldName).c_str(), shrunk, reports::kAlignLeft);
}

// Reads the current record's blob from the form's table. It answers false when there is no table
// (handle 0 or less), when the blob fails to open or is empty, or when the kind word or file name
// cannot be read.
bool TPictureField::DrawStoredPicture(reports::TSgmlContext& context, const TRect& rect) {
  const int32_t table = GetTableHandle();
  if (table <= 0) return false;
  dataviews::TZetBlobStream blob(table, FieldName.c_str(), dataviews::kZetRead);
  if (blob.Status != 0 || blob.GetSize() <= 0) return false;
  const uint16_t word = uint16_t(blob.ReadInt());
  if (blob.Status != 0) return false;
  // Any non-zero picture mode stretches the picture to the rectangle.
  const bool stretch = PictureMode != 0;
  // An embedded picture is drawn straight from the rest of the blob stream. Otherwise the blob
  // holds a file name, which is resolved against the directory of the table's relation.
  if (dataviews::BlobIsEmbedded(word)) {
    context.DrawPictureData(rect, stretch, dataviews::BlobFormatOfWord(word), blob, Caption.c_str());
    return true;
  }
  std::unique_ptr<char[]> name(blob.ReadString());
  if (!name) return false;
  char directory[kPathMax + 1] = {};
  ZetRltnGetDir(ZetTableGetRltnHdl(table), directory, kPathMax);
  context.DrawPictureFile(rect, stretch, dataviews::LinkedFilePath(name.get(), directory).c_str(), Caption.c_str());
  return true;
}

// --- TYesNoField ---

TYesNoField::TYesNoField(TMaskPage* owner, int16_t kind, const TRect& bounds, const char* fieldName)
    : TInputField(owner, kind, dtText, bounds, fieldName) {
  SetUpStyle();
}

TYesNoField::TYesNoField(TMaskPage* owner, int16_t kind, const TRect& bounds, const ZetFieldSpec& field)
    : TInputField(owner, kind, bounds, field) {
  // A field built from the engine's description is still handled as text.
  DataType = dtText;
  SetUpStyle();
}

// The yes/no record adds only the caption; any choice list comes from the input-field record read
// before it.
TYesNoField::TYesNoField(TKxStream& stream, int16_t version) : TInputField(stream, version) {
  Caption = ReadText(stream);
  RecordCode = kCodeYesNo;
}

// Style 5 clears the caption and sets the fixed list "Nein|Ja" (entry 0 Nein, entry 1 Ja). Any
// other style drops the list and shows the field name as its caption.
void TYesNoField::SetUpStyle() {
  RecordCode = kCodeYesNo;
  if (Kind == kStyleChoice) {
    Caption.clear();
    SetList(kYesNoList, '|', false);
  } else {
    Caption = FieldName;
    ListKind = 0;
    ListText.clear();
  }
}

char* TYesNoField::GetTypeName(char* buffer, int32_t size) const {
  return StrLCopy(buffer, GetFieldKindName(kCodeYesNo), size);
}

int32_t TYesNoField::GetText(char* buffer, int32_t size) const { return CopyText(Caption, buffer, size); }

void TYesNoField::Write(TKxStream& stream) const {
  WriteInputRecord(stream);
  forms::WriteText(stream, Caption);
}

// With the fixed list, the stored text is mapped to a list entry. A first character 'N' gives
// entry 0, and any other non-empty text gives entry 1, so "No" shows "Nein" and "Yes" shows "Ja".
// Empty text stays empty. The input field's answer is passed on unchanged.
int32_t TYesNoField::GetValueText(char* buffer, int32_t size) const {
  const int32_t answer = TInputField::GetValueText(buffer, size);
  if (!IsFixedList() || size <= 0 || !buffer[0]) return answer;
  GetListEntry(buffer[0] == 'N' ? 0 : 1, buffer, size);
  return answer;
}

// Only list entry 1 stores "Ja". Any other result of FindListEntry, including no match, stores
// "Nein".
int32_t TYesNoField::SetValueText(const char* text) {
  if (!IsFixedList()) return TInputField::SetValueText(text);
  return TInputField::SetValueText(FindListEntry(text) == 1 ? "Ja" : "Nein");
}

// A field with its own fixed list answers from it. Otherwise the pair "Nein" and "Ja" is copied,
// '|' is swapped for the separator, and flag is set to false.
bool TYesNoField::GetList(char* buffer, char separator, int32_t size, bool& flag) const {
  if (IsFixedList()) return TInputField::GetList(buffer, separator, size, flag);
  StrLCopy(buffer, kYesNoList, size);
  if (size > 5) std::replace(buffer, buffer + std::strlen(buffer), '|', separator);
  flag = false;
  return true;
}

// Without static output the field prints as a check box, named from the field name and the record
// position.
void TYesNoField::Print(reports::TSgmlContext& context, TPrintParams& params) {
  if (StaticOutput) return TInputField::Print(context, params);
  const TRect rect = Offset(Bounds, params.Left, params.Top);
  const std::string name = ControlName(FieldName, RecordPosition(), true);
  char value[kMaxText + 1];
  // This reads through TMaskField, past this class's own mapping, so the raw stored text is
  // tested. It is checked by the same rule GetValueText uses: non-empty and not starting with 'N'.
  TMaskField::GetValueText(value, kMaxText);
  const bool checked = value[0] != 0 && value[0] != 'N';
  context.AddCheckBox(rect, name.c_str(), FormatIndex, Caption.c_str(), InputStyle, checked);
  EndControl(params, rect);
}

// --- TAutoNoField ---

TAutoNoField::TAutoNoField(TMaskPage* owner, const TRect& bounds, const char* fieldName)
    : TInputField(owner, 1, dtText, bounds, fieldName) {
  // A new auto-number field has style 1 and edit mode 3; IsEditable answers false whatever the
  // mode.
  RecordCode = kCodeAutoNo;
  EditMode = 3;
}

TAutoNoField::TAutoNoField(TMaskPage* owner, int16_t kind, const TRect& bounds, const ZetFieldSpec& field)
    : TInputField(owner, kind, bounds, field) {
  RecordCode = kCodeAutoNo;
  DataType = dtText;
  EditMode = 3;
}

// An auto-number record holds nothing beyond the input-field record; its edit mode stays as
// stored.
TAutoNoField::TAutoNoField(TKxStream& stream, int16_t version) : TInputField(stream, version) {
  RecordCode = kCodeAutoNo;
}

char* TAutoNoField::GetTypeName(char* buffer, int32_t size) const {
  return StrLCopy(buffer, GetFieldKindName(kCodeAutoNo), size);
}

}  // namespace forms
