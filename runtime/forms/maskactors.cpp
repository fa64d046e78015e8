// Timer, HTML-command, card, logo and macro-button elements (see
// maskactors.h).
#include "runtime/forms/maskactors.h"

#include <cstdio>
#include <cstring>

#include "runtime/forms/mask.h"
#include "runtime/forms/maskexpr.h"
#include "runtime/forms/maskpage.h"
#include "runtime/forms/maskprop.h"
#include "runtime/output/sgmlctx.h"
#include "runtime/toolkit/kxdib.h"
#include "runtime/toolkit/kxpicture.h"

namespace forms {

using kxstring::StrDup;
using kxstring::StrFree;
using kxstring::StrLCopy;

namespace {

// Smallest stored action: a 4-byte i32 kind followed by the 2-byte length of an empty text string.
constexpr int32_t kMinActionBytes = 6;  // kind, empty text
// Smallest stored card line is an empty label string (2 bytes) plus the smallest action, 2 + 6 = 8
// bytes. The card reader gives it to RecordsFit to bound the line count.
constexpr int32_t kMinLineBytes = 2 + kMinActionBytes;
// Longest title and identifier the card's property editors accept.
constexpr int32_t kMaxCardText = 40;
// Values of a logo record's storage word. Write picks one, and the stream constructor branches on
// it and fails the stream for any value above 2.
constexpr uint16_t kStorageNone = 0, kStorageLinked = 1, kStorageEmbedded = 2;

// Moves a rectangle by (x, y) without resizing it, e.g. {2, 3, 10, 8} moved by (100, 50) gives
// {102, 53, 110, 58}.
TRect Offset(const TRect& r, int32_t x, int32_t y) { return TRect{r.left + x, r.top + y, r.right + x, r.bottom + y}; }

// The element's inner bounds placed at the drawing origin (x, y). The Draw and Print methods below
// hand this rectangle to the context.
TRect InnerAt(const TMaskElement& element, int32_t x, int32_t y) {
  TRect inner;
  element.GetInnerBounds(inner);
  return Offset(inner, x, y);
}

// One line in the element's font (plus 10 with a frame), only on a form.
void FitOneLine(const TMaskElement& element, TRect& bounds) {
  const TMask* mask = element.GetMask();
  // Without a mask there is no font to measure, so the bounds stay as they are.
  if (!mask) return;
  // Only the bottom moves, e.g. top 40 with a 14-pixel font and a frame gives bottom 40 + 14 + 10
  // = 64.
  bounds.bottom =
      bounds.top + mask->GetFontHeight(element.GetFormatIndex(), true) + (element.GetFrameStyle() > 0 ? 10 : 0);
}

// A BMP image from the stream; a bitmap that does not read whole marks the
// stream as failed.
std::unique_ptr<kxobject::TKxDib> ReadBitmap(TKxStream& stream) {
  auto dib = std::make_unique<kxobject::TKxDib>();
  dib->ReadBmp(stream);
  if (dib->IsOK()) return dib;
  // The error is set only when the stream had none yet, so an earlier failure code is kept. The
  // caller gets null in either case.
  if (stream.Status == 0) stream.Error(kxobject::kStreamReadError, 0);
  return nullptr;
}

// The code and text a card hands the context for an action.
int CardActionCode(const TKxAction& action, char (&text)[kMaxExpressionValue + 1]) {
  // Cleared first so that every no-action case hands the context an empty text.
  text[0] = 0;
  // An action without text counts as no action, whatever its kind.
  if (action.Text.Length() == 0) return TCardElement::kNoAction;
  if (action.Kind == TKxAction::kLink) {
    // Link text is an expression; its value goes into text, with "Expression Error" as the message
    // for a failed evaluation.
    EvaluateExpression(0, action.Text.CStr(), 2, text, "Expression Error");
    return TCardElement::kLinkAction;
  }
  // Any kind other than link or macro is reported as no action.
  if (action.Kind != TKxAction::kMacro) return TCardElement::kNoAction;
  // Macro text is passed unevaluated, cut to kMaxExpressionValue characters.
  StrLCopy(text, action.Text.CStr(), kMaxExpressionValue);
  return TCardElement::kMacroAction;
}

}  // namespace

// --- TTimerElement ---

TTimerElement::TTimerElement(TMaskPage* owner, int16_t kind, const TRect& bounds)
    : TMaskElement(owner, kind, bounds), Action(new TKxAction(TKxAction::kMacro, "")) {
  RecordCode = kCodeTimer;
}

// The action is deep-copied so that each element deletes only its own.
TTimerElement::TTimerElement(const TTimerElement& other)
    : TMaskElement(other), Interval(other.Interval), Action(new TKxAction(*other.Action)) {}

// Fields are read in the order Write stores them: base record, interval, action.
TTimerElement::TTimerElement(TKxStream& stream, int16_t version) : TMaskElement(stream, version) {
  RecordCode = kCodeTimer;
  // The stored u32 is taken as signed and kept as read, even outside 0..kMaxInterval; GetPeriod
  // turns values of 0 or below into 0.
  Interval = int32_t(ReadLong(stream));
  Action = new TKxAction(stream, version);
}

// Pairs with the new in each constructor; Action is a raw owning pointer.
TTimerElement::~TTimerElement() { delete Action; }

char* TTimerElement::GetTypeName(char* buffer, int32_t size) const { return StrLCopy(buffer, "Zeitgeber", size); }

TPropertySet* TTimerElement::CreatePropertySet() {
  auto* set = new TPropertySet();
  // The property edits Interval in place through its address, bounded to 0..kMaxInterval.
  set->Add(new TIntProperty(&Interval, 0, kMaxInterval));
  return set;
}

TPropertySet* TTimerElement::CreateEventSet() { return CreateEventPropertySet(*this, &Action, "Timer"); }

// Must stay in step with the stream constructor's read order.
void TTimerElement::Write(TKxStream& stream) const {
  TMaskElement::Write(stream);
  WriteLong(stream, uint32_t(Interval));
  Action->Write(stream);
}

void TTimerElement::AdjustBounds(TRect& bounds) { FitPlaceholder(bounds); }

void TTimerElement::Draw(reports::TSgmlContext& context, int32_t x, int32_t y, TPoint& extent, bool, uint8_t,
                         bool design) {
  // The timer is drawn only in design mode, as a placeholder bitmap; at run time it leaves no
  // mark.
  if (design) DrawPlaceholder(*this, context, x, y, kTimerBitmap);
  // extent.x becomes the element's right edge past x.
  extent.x = x + Bounds.right;
  // extent.y drops by the page space below the element, e.g. page height 500 and Bounds.bottom 120
  // lower it by 380. Without an owner it is left unchanged.
  if (Owner) extent.y -= Owner->GetHeight() - Bounds.bottom;
}

// --- THTMLCommand ---

THTMLCommand::THTMLCommand(TMaskPage* owner, int16_t kind, const TRect& bounds, const char* command)
    : TMaskElement(owner, kind, bounds), Command(StrDup(command)) {
  RecordCode = kCodeHtmlCommand;
}

// The command string is duplicated so that each element frees its own copy.
THTMLCommand::THTMLCommand(const THTMLCommand& other) : TMaskElement(other), Command(StrDup(other.Command)) {}

THTMLCommand::THTMLCommand(TKxStream& stream, int16_t version)
    : TMaskElement(stream, version), Command(stream.ReadString()) {
  RecordCode = kCodeHtmlCommand;
}

THTMLCommand::~THTMLCommand() { StrFree(Command); }

char* THTMLCommand::GetTypeName(char* buffer, int32_t size) const { return StrLCopy(buffer, "HTML-Befehl", size); }

TPropertySet* THTMLCommand::CreatePropertySet() {
  auto* set = new TPropertySet();
  // The command is edited in place, limited to kMaxExpressionValue characters and checked by
  // CheckExpressionText.
  set->Add(new TStringProperty(kMaxExpressionValue, &Command, CheckExpressionText));
  return set;
}

void THTMLCommand::Write(TKxStream& stream) const {
  TMaskElement::Write(stream);
  stream.WriteString(Command);
}

void THTMLCommand::AdjustBounds(TRect& bounds) { FitOneLine(*this, bounds); }

void THTMLCommand::Draw(reports::TSgmlContext& context, int32_t x, int32_t y, TPoint& extent, bool, uint8_t,
                        bool design) {
  const TRect r = InnerAt(*this, x, y);
  if (design) {
    // In design mode the raw command text is shown; a null command shows as empty.
    OutputText(context, Command ? Command : "", r, 0);
  } else {
    char value[kMaxExpressionValue + 1];
    // At run time the command is evaluated as an expression. Its value, at most
    // kMaxExpressionValue characters plus the terminator, becomes the command placed over r.
    EvaluateExpression(0, Command ? Command : "", 2, value, "Error in Expression");
    context.AddCommand(r, value);
  }
  // The extent is the bottom-right corner of the inner rectangle.
  extent = TPoint{r.right, r.bottom};
}

// --- TCardElement ---

TCardElement::TCardElement(TMaskPage* owner, int16_t kind, const TRect& bounds)
    : TMaskElement(owner, kind, bounds), CardAction(new TKxAction(TKxAction::kMacro, "")) {
  RecordCode = kCodeCard;
}

TCardElement::TCardElement(const TCardElement& other)
    : TMaskElement(other),
      Title(StrDup(other.Title)),
      Identifier(StrDup(other.Identifier)),
      CardAction(new TKxAction(*other.CardAction)) {
  // Each line goes through AddLine, which duplicates the label; the action is deep-copied. This
  // keeps both lists equal in count and order.
  for (int32_t i = 0; i < other.Actions.Count(); ++i)
    AddLine(other.Labels.StrAt(i), new TKxAction(*other.Actions.At(i)));
}

TCardElement::TCardElement(TKxStream& stream, int16_t version) : TMaskElement(stream, version) {
  RecordCode = kCodeCard;
  Title = stream.ReadString();
  Identifier = stream.ReadString();
  CardAction = new TKxAction(stream, version);
  // The line count is read as signed before it is checked against the stream.
  const int32_t lines = int32_t(ReadLong(stream));
  // RecordsFit gets 8 bytes per line as a minimum, e.g. 1000 lines need at least 8000 bytes. When
  // it answers false the card keeps no lines.
  if (!RecordsFit(stream, lines, kMinLineBytes)) return;
  // Status is checked before each line, so reading stops after a failure. The line being read when
  // the stream failed is still added.
  for (int32_t i = 0; i < lines && stream.Status == 0; ++i) {
    char* label = stream.ReadString();
    AddLine(label, new TKxAction(stream, version));
    // AddLine stores its own duplicate, so the label read here is freed.
    StrFree(label);
  }
}

TCardElement::~TCardElement() {
  StrFree(Title);
  StrFree(Identifier);
  delete CardAction;
}

char* TCardElement::GetTypeName(char* buffer, int32_t size) const { return StrLCopy(buffer, "Card", size); }

TPropertySet* TCardElement::CreatePropertySet() {
  auto* set = new TPropertySet();
  // Title and identifier are each limited to kMaxCardText characters, with no check function.
  set->Add(new TStringProperty(kMaxCardText, &Title, nullptr));
  set->Add(new TStringProperty(kMaxCardText, &Identifier, nullptr));
  return set;
}

void TCardElement::AddLine(const char* label, TKxAction* action) {
  // Both lists grow together here, so index i of Labels always names the action at index i of
  // Actions.
  Labels.Insert(StrDup(label));
  Actions.Insert(action);
}

void TCardElement::Write(TKxStream& stream) const {
  TMaskElement::Write(stream);
  stream.WriteString(Title);
  stream.WriteString(Identifier);
  CardAction->Write(stream);
  // The count is stored as u32 and read back as i32 by the stream constructor.
  WriteLong(stream, uint32_t(Actions.Count()));
  for (int32_t i = 0; i < Actions.Count(); ++i) {
    // Each label is written just before its action, the pairing the reader relies on.
    stream.WriteString(Labels.StrAt(i));
    Actions.At(i)->Write(stream);
  }
}

void TCardElement::AdjustBounds(TRect& bounds) { FitOneLine(*this, bounds); }

void TCardElement::Draw(reports::TSgmlContext& context, int32_t x, int32_t y, TPoint& extent, bool, uint8_t,
                        bool design) {
  // In design mode only a marker line naming the card is drawn, and nothing reaches the document.
  if (design) {
    const TRect r = InnerAt(*this, x, y);
    // The buffer leaves 32 characters beyond the longest value for the marker text; snprintf cuts
    // a longer identifier.
    char text[kMaxExpressionValue + 32];
    if (Identifier)
      std::snprintf(text, sizeof text, "-----Begin Card \"%s\"-----", Identifier);
    else
      StrLCopy(text, "-----Begin New Card-----", sizeof text - 1);
    OutputText(context, text, r, 1);
    extent = TPoint{r.right, r.bottom};
    return;
  }
  // Title and identifier start empty, so a null field hands BeginCard an empty string.
  // CardActionCode fills command on every call.
  char title[kMaxExpressionValue + 1] = {}, identifier[kMaxExpressionValue + 1] = {},
       command[kMaxExpressionValue + 1];
  if (Title) EvaluateExpression(0, Title, 0, title, "Expression Error");
  if (Identifier) EvaluateExpression(0, Identifier, 0, identifier, "Expression_Error");
  // The card's own action goes with BeginCard, and each line then reuses the same command buffer.
  const int code = CardActionCode(*CardAction, command);
  context.BeginCard(title, identifier, code, command);
  for (int32_t i = 0; i < Actions.Count(); ++i) {
    const int lineCode = CardActionCode(*Actions.At(i), command);
    const char* label = Labels.StrAt(i);
    // A null label is passed as an empty string.
    context.AddOptionsCommand(label ? label : "", lineCode, command);
  }
  // The extent stays at the origin, so the card takes no room.
  extent = TPoint{x, y};
}

// --- TLogoField ---

TLogoField::TLogoField(TMaskPage* owner, int16_t kind, const TRect& bounds, int32_t actionKind)
    : TMaskElement(owner, kind, bounds),
      Action(new TKxAction(actionKind, "")),
      Picture(std::make_unique<kxobject::TKxPicture>()) {
  RecordCode = kCodeLogo;
}

TLogoField::TLogoField(const TLogoField& other)
    : TMaskElement(other),
      Action(new TKxAction(*other.Action)),
      PictureMode(other.PictureMode),
      Picture(std::make_unique<kxobject::TKxPicture>(*other.Picture)) {}

// Action is set only at the end, because whether it comes from the stream depends on the version
// and on how far the read succeeded.
TLogoField::TLogoField(TKxStream& stream, int16_t version)
    : TMaskElement(stream, version), Action(nullptr), Picture(std::make_unique<kxobject::TKxPicture>()) {
  RecordCode = kCodeLogo;
  PictureMode = ReadWord(stream);
  const uint16_t storage = ReadWord(stream);
  // Linked storage: the picture is marked not embedded and takes ownership of the file name read.
  if (stream.Status == 0 && storage == kStorageLinked) {
    Picture->Embedded = 0;
    Picture->FileName.Attach(stream.ReadString());
  } else if (stream.Status == 0 && storage == kStorageEmbedded) {
    // Embedded storage: on a failed BMP read, the picture stays without a graphic and the stream
    // is already marked failed.
    if (auto dib = ReadBitmap(stream))
      Picture->SetGraphic(std::make_unique<kxobject::TKxDibGraphic>(std::move(dib), kxobject::kPictureBmp));
  } else if (storage > kStorageEmbedded) {
    stream.Error(kxobject::kStreamReadError, 0);
  }
  // The action is read only from version 32 on and only while the stream is good. Otherwise it
  // becomes a link with empty text, so Action is never null.
  Action = version >= 32 && stream.Status == 0 ? new TKxAction(stream, version) : new TKxAction(TKxAction::kLink, "");
}

TLogoField::~TLogoField() { delete Action; }

char* TLogoField::GetTypeName(char* buffer, int32_t size) const { return StrLCopy(buffer, "Logo", size); }

TPropertySet* TLogoField::CreateEventSet() {
  // When Flag is set, the logo offers no click event.
  return Flag ? nullptr : CreateEventPropertySet(*this, &Action, "Click");
}

void TLogoField::MakeAbsolute(const char* base) { Picture->MakeAbsolute(base); }

void TLogoField::MakeRelative(const char* base) { Picture->MakeRelative(base); }

void TLogoField::Write(TKxStream& stream) const {
  TMaskElement::Write(stream);
  WriteWord(stream, PictureMode);
  // Only a DIB raster graphic can be stored embedded.
  auto* raster = dynamic_cast<kxobject::TKxDibGraphic*>(Picture->Graphic.get());
  // An embedded picture is written as BMP whatever it was loaded from. Another graphic type, or a
  // DIB that is not OK, falls back to the file name if there is one, else to storage 0.
  if (Picture->Embedded && raster && raster->Dib->IsOK()) {
    WriteWord(stream, kStorageEmbedded);
    raster->Dib->WriteBmp(stream);
  } else if (Picture->FileName.Length() > 0) {
    WriteWord(stream, kStorageLinked);
    stream.WriteString(Picture->FileName.CStr());
  } else {
    WriteWord(stream, kStorageNone);
  }
  Action->Write(stream);
}

void TLogoField::SetPictureFile(const char* fileName) {
  // The old graphic is cleared before the picture switches to the linked file. GetGraphic is then
  // called at once, and its result is not kept here.
  Picture->Clear();
  Picture->FileName.Assign(fileName ? fileName : "", -1);
  Picture->Embedded = 0;
  Picture->GetGraphic();
}

char* TLogoField::GetPictureFile(char* buffer, int32_t size) const {
  return StrLCopy(buffer, Picture->FileName.CStr(), size);
}

void TLogoField::SetPicture(const kxobject::TKxPicture& picture) {
  // The owned picture is replaced by a copy, and the previous one is freed by the unique_ptr.
  Picture = std::make_unique<kxobject::TKxPicture>(picture);
}

bool TLogoField::HasGraphic() const { return Picture->GetGraphic() != nullptr; }

void TLogoField::Draw(reports::TSgmlContext& context, int32_t x, int32_t y, TPoint& extent, bool fill,
                      uint8_t style, bool design) {
  TMaskElement::Draw(context, x, y, extent, fill, style, design);
  // An empty picture adds nothing to the base drawing. A negative frame style hides the picture
  // outside design mode.
  if (Picture->IsEmpty() || (FrameStyle < 0 && !design)) return;
  if (kxobject::TKxGraphic* graphic = Picture->GetGraphic())
    context.DrawGraphic(InnerAt(*this, x, y), PictureMode != 0, graphic, SecondText ? SecondText : "");
}

void TLogoField::Print(reports::TSgmlContext& context, TPrintParams& params) {
  const char* text = Action->Text.CStr();
  // Empty action text means no link wraps the printed output, matching the EndLink check at the
  // end.
  if (*text) {
    if (Action->Kind == TKxAction::kLink) {
      char address[kMaxExpressionValue + 1];
      // A link text is solved on the form into an address bounded by the buffer size.
      SolveOnForm(*this, text, 2, address, sizeof address);
      context.SetLink(address, "");
    } else {
      // Any other kind passes its text verbatim as a command link.
      context.SetCommandLink(text, "");
    }
  }
  // A linked picture with a file name is printed by referring to the file. The base Draw at the
  // print origin supplies the frame and the printed area.
  if (!Picture->Embedded && Picture->FileName.Length() > 0) {
    TPoint extent;
    TMaskElement::Draw(context, params.Left, params.Top, extent, true, params.Background, false);
    params.Right = extent.x;
    params.Bottom = extent.y;
    params.ClearContinuation();
    context.DrawPictureFile(InnerAt(*this, params.Left, params.Top), PictureMode != 0, Picture->FileName.CStr(),
                            SecondText ? SecondText : "");
  } else {
    // Embedded pictures, and pictures without a file name, go through the base Print.
    TMaskElement::Print(context, params);
  }
  if (*text) context.EndLink();
}

// --- TMacroField ---

TMacroField::TMacroField(TMaskPage* owner, int16_t kind, const TRect& bounds, uint16_t buttonType,
                         const char* caption)
    : TMaskElement(owner, kind, bounds),
      Action(new TKxAction(TKxAction::kMacro, "")),
      ButtonType(buttonType),
      Caption(StrDup(caption)) {
  RecordCode = kCodeMacro;
  // Kind 2 takes color index 8, every other kind index -1.
  Color = kxfont::IndexToColor(kind == 2 ? 8 : -1);
}

TMacroField::TMacroField(const TMacroField& other)
    : TMaskElement(other),
      Action(new TKxAction(TKxAction::kMacro, other.Action->Text.CStr())),
      ButtonType(other.ButtonType),
      Caption(StrDup(other.Caption)),
      ThirdText(StrDup(other.ThirdText)) {}

TMacroField::TMacroField(TKxStream& stream, int16_t version) : TMaskElement(stream, version), Action(nullptr) {
  RecordCode = kCodeMacro;
  ButtonType = ReadWord(stream);
  Caption = stream.ReadString();
  // The action is always a macro; only its text is stored in the record.
  Action = new TKxAction(TKxAction::kMacro, "");
  Action->Text.Attach(stream.ReadString());
  if (version >= 20) ThirdText = stream.ReadString();
  // The bitmap flag exists only from version 19 on. A BMP is read only for a nonzero flag on a
  // good stream, and a failed read leaves Bitmap null.
  if (version >= 19 && ReadWord(stream) != 0 && stream.Status == 0) Bitmap = ReadBitmap(stream);
}

TMacroField::~TMacroField() {
  delete Action;
  StrFree(Caption);
  StrFree(ThirdText);
}

char* TMacroField::GetTypeName(char* buffer, int32_t size) const { return StrLCopy(buffer, "Schalter", size); }

TPropertySet* TMacroField::CreateEventSet() {
  return Flag ? nullptr : CreateEventPropertySet(*this, &Action, "Click");
}

int32_t TMacroField::GetText(char* buffer, int32_t size) const {
  // A null caption is copied out as an empty string; the result is always 0.
  kxstring::StrLCopyOrEmpty(buffer, Caption, size);
  return 0;
}

void TMacroField::SetButtonType(uint16_t type, const char* text) {
  ButtonType = type;
  // Only a macro button takes the text as its macro; other types keep the previous action text.
  if (type == kMacroButton && text) Action->Text.Assign(text, -1);
}

void TMacroField::SetBitmap(std::unique_ptr<kxobject::TKxDib> bitmap) { Bitmap = std::move(bitmap); }

void TMacroField::Write(TKxStream& stream) const {
  TMaskElement::Write(stream);
  WriteWord(stream, ButtonType);
  stream.WriteString(Caption);
  stream.WriteString(Action->Text.CStr());
  // The third text and the bitmap flag are always written, whatever version the element was read
  // from.
  stream.WriteString(ThirdText);
  WriteWord(stream, Bitmap ? 1 : 0);
  if (Bitmap) Bitmap->WriteBmp(stream);
}

void TMacroField::Draw(reports::TSgmlContext& context, int32_t x, int32_t y, TPoint& extent, bool fill,
                       uint8_t style, bool design) {
  TMaskElement::Draw(context, x, y, extent, fill, style, design);
  // Outside design mode only the base drawing is done.
  if (!design) return;
  const TRect r = InnerAt(*this, x, y);
  // White top and left lines with gray bottom and right lines draw a raised edge, and each pen is
  // restored after use.
  context.SelectPen(win::CreatePen(win::PS_SOLID, 1, 0xFFFFFF));
  context.MoveTo(r.left, r.bottom);
  context.LineTo(r.left, r.top - 1);
  context.LineTo(r.right + 1, r.top - 1);
  context.RestorePen();
  context.SelectPen(win::CreatePen(win::PS_SOLID, 1, 0x808080));
  context.MoveTo(r.left, r.bottom - 2);
  context.LineTo(r.right - 2, r.bottom - 2);
  context.LineTo(r.right - 2, r.top);
  context.RestorePen();
  // The caption is set 4 pixels inside each edge of the inner rectangle.
  OutputText(context, Caption ? Caption : "", TRect{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4}, 1);
}

void TMacroField::Print(reports::TSgmlContext& context, TPrintParams& params) {
  const TRect r = InnerAt(*this, params.Left, params.Top);
  const char* caption = Caption ? Caption : "";
  if (ButtonType == kSubmit) {
    const char* macro = Action->Text.CStr();
    // A submit button uses its macro text, or "OnSubmitBtnClick" when that text is empty.
    context.AddSubmitButton(r, FormatIndex, caption, false, *macro ? macro : "OnSubmitBtnClick");
  } else if (ButtonType == kReset) {
    context.AddResetButton(r, FormatIndex, caption);
  } else {
    // Every other type, macro buttons included, prints an error text in place of a button.
    OutputText(context, "ERR: Unknown button type", r, 0);
  }
  // The printed area is the inner rectangle.
  params.Right = r.right;
  params.Bottom = r.bottom;
  params.ClearContinuation();
}

}  // namespace forms
