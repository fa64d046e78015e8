// Form pages and group pages (see maskpage.h).
#include "runtime/forms/maskpage.h"

#include <cstdio>
#include <cstring>

#include "engine/interface/include/zetcore.h"
#include "runtime/data/datasrc.h"
#include "runtime/forms/mask.h"
#include "runtime/output/sgmlctx.h"

namespace forms {

using kxstring::StrDup;
using kxstring::StrFree;

namespace {

// The stock pen that Print selects before drawing the grid around a flow page.
constexpr int kBlackPen = 7;

// Width classes of the page kinds: 0 none; A, B, C as 1, 2, 3.
int WidthClass(uint16_t kind) {
  // Kinds 0 to 7 map through this table, and kinds 8 and up have no width class. For example, kind
  // 2 gives class 2 (B) and kind 6 gives 0.
  static const int classes[8] = {3, 3, 2, 2, 1, 1, 0, 0};
  return kind < 8 ? classes[kind] : 0;
}

// Names compare without case on their first 255 characters.
bool SameName(const char* a, const char* b) {
  // At most 255 characters of each name are copied, so two longer names that agree in their first
  // 255 characters count as the same.
  char x[256], y[256];
  kxstring::StrLCopy(x, a, 255);
  kxstring::StrLCopy(y, b, 255);
  return kxstring::StrEqualNoCase(x, y);
}

void Line(reports::TSgmlContext& context, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  context.MoveTo(x1, y1);
  context.LineTo(x2, y2);
}

}  // namespace

TMaskPage::TMaskPage(TMask* owner) : kxobject::TKxCollection(10, 10), Owner(owner) {}

// The reading constructor clears the colour and size, which Read then fills from the record.
TMaskPage::TMaskPage(TMask* owner, bool) : TMaskPage(owner) {
  Color = 0;
  Width = Height = 0;
}

// Selection and Caption belong to the page. FreeAll deletes each element through FreeItem.
TMaskPage::~TMaskPage() {
  StrFree(Selection);
  StrFree(Caption);
  FreeAll();
}

// Always throws and never returns; the message carries the code and the info.
void TMaskPage::Error(int code, int32_t info) {
  char text[80];
  std::snprintf(text, sizeof text, "Mask page error: Code=%d, Info=%d.", code, int(info));
  throw kxobject::xmsg(text);
}

void TMaskPage::FreeItem(void* item) { delete static_cast<TMaskElement*>(item); }

void TMaskPage::ForEachElement(ElementAction action, void* arg) {
  for (int32_t i = 0; i < Count; ++i) action(ElementAt(i), arg);
}

// Only flow pages are laid out. Elements go left to right in collection order, each keeping its
// top, width and bottom. With Margin 4 and widths 50 and 30, the first spans 4 to 54 and the
// second 58 to 88. A page in any other mode reports an empty rectangle.
void TMaskPage::Layout(TRect* out) {
  if (PageMode != kPageFlow) {
    if (out) *out = TRect{};
    return;
  }
  int32_t x = Margin;
  for (int32_t i = 0; i < Count; ++i) {
    TMaskElement* element = ElementAt(i);
    TRect r;
    element->GetBounds(r);
    element->SetBounds(x, r.top, x + r.right - r.left, r.bottom);
    x = Margin + x + r.right - r.left;
  }
  if (out) *out = TRect{0, 0, Width, Height};
}

void TMaskPage::MakeAbsolute(const char* base) {
  for (int32_t i = 0; i < Count; ++i) ElementAt(i)->MakeAbsolute(base);
}

void TMaskPage::MakeRelative(const char* base) {
  for (int32_t i = 0; i < Count; ++i) ElementAt(i)->MakeRelative(base);
}

// The tokens are cleared first, so a page without a selection or without a source evaluates an
// empty token list. This must run before EvalSelection.
void TMaskPage::PrepareSelection(dataviews::TDataSource* source) {
  std::memset(SelectionTokens, 0, sizeof SelectionTokens);
  if (source && Selection) source->Tokenize(SelectionTokens, Selection);
}

// Write puts Kind first; Read starts after it, with the caption. Fields depend on the version: the
// caption from 20, page mode and margin from 21 (older records get free mode and the default
// margin), the selection from 25, and the flag from 35.
int32_t TMaskPage::Read(TKxStream& stream, int16_t version) {
  StrFree(Caption);
  Caption = version >= 20 ? stream.ReadString() : nullptr;
  const kxobject::TSize size = stream.ReadSize();
  Width = size.cx;
  Height = size.cy;
  Color = ReadLong(stream);
  PageMode = kPageFree;
  Margin = GetDefaultMargin();
  if (version >= 21) {
    PageMode = ReadWord(stream);
    Margin = ReadWord(stream);
  }
  StrFree(Selection);
  Selection = version >= 25 ? stream.ReadString() : nullptr;
  Flag = 0;
  if (version > 34) stream.Read(&Flag, 1);
  return stream.Status;
}

// Always writes every field, whatever version the page was read from.
void TMaskPage::Write(TKxStream& stream) const {
  WriteWord(stream, Kind);
  stream.WriteString(Caption);
  stream.WriteSize(kxobject::TSize{Width, Height});
  WriteLong(stream, uint32_t(Color));
  WriteWord(stream, PageMode);
  WriteWord(stream, Margin);
  stream.WriteString(Selection);
  stream.Write(&Flag, 1);
}

void TMaskPage::SetCaption(const char* caption) { kxstring::StrReplaceDup(Caption, caption); }

void TMaskPage::SetSelection(const char* text) { kxstring::StrReplaceDup(Selection, text); }

// Evaluates against table handle 0 when there is no owner or data source. It uses the tokens of
// the last PrepareSelection.
int32_t TMaskPage::EvalSelection() const {
  dataviews::TDataSource* source = Owner ? Owner->GetDataSource() : nullptr;
  return ZetEvalSelection(source ? source->GetTableHandle() : 0, SelectionTokens);
}

// On a switch to flow mode, the first element is moved to its own bounds. MoveElement then sorts,
// aligns and lays out the whole row.
void TMaskPage::SetPageMode(uint16_t mode) {
  if (mode == PageMode) return;
  PageMode = mode;
  if (mode == kPageFlow && Count > 0) {
    TRect r;
    ElementAt(0)->GetBounds(r);
    MoveElement(ElementAt(0), r, nullptr);
  }
}

// On a flow page, the width becomes the last element's right edge plus Margin, or 0 for an empty
// page. Pages in other modes keep their width.
void TMaskPage::FitWidthToElements() {
  if (PageMode != kPageFlow) return;
  if (Count == 0) {
    Width = 0;
    return;
  }
  TRect r;
  ElementAt(Count - 1)->GetBounds(r);
  Width = Margin + r.right;
}

// An index out of range appends the element. The page then owns it and places it through
// MoveElement, so a flow page sorts it by its left edge.
void TMaskPage::InsertElement(int32_t index, TMaskElement* element) {
  if (index >= 0 && index < Count)
    AtInsert(index, element);
  else
    AtInsert(Count, element);
  element->SetOwner(this);
  TRect r;
  element->GetBounds(r);
  MoveElement(element, r, nullptr);
}

// Returns the element to the caller without deleting it, or null for a bad index. On a flow page
// the follower is moved to the removed element's position, closing the gap; with gone.left 58 and
// next.left 92, dx is -34.
TMaskElement* TMaskPage::RemoveElement(int32_t index) {
  if (index < 0 || index >= Count) return nullptr;
  TMaskElement* element = ElementAt(index);
  AtDelete(index);
  if (PageMode == kPageFlow && index < Count) {
    TRect gone, next;
    element->GetBounds(gone);
    TMaskElement* follower = ElementAt(index);
    follower->GetBounds(next);
    const int32_t dx = gone.left - next.left, dy = gone.top - next.top;
    MoveElement(follower, TRect{next.left + dx, next.top + dy, next.right + dx, next.bottom + dy}, nullptr);
  }
  return element;
}

// On a page in any mode but flow, the bounds are simply set. repaint becomes the union of the old
// and the new bounds.
void TMaskPage::MoveElement(TMaskElement* element, const TRect& bounds, TRect* repaint) {
  if (PageMode != kPageFlow) {
    if (repaint) element->GetBounds(*repaint);
    element->SetBounds(bounds.left, bounds.top, bounds.right, bounds.bottom);
    if (repaint)
      *repaint = TRect{std::min(repaint->left, bounds.left), std::min(repaint->top, bounds.top),
                       std::max(repaint->right, bounds.right), std::max(repaint->bottom, bounds.bottom)};
    return;
  }
  // The element is taken out and put back before the first element whose left edge is at or past
  // the new one, so the collection order follows the x positions.
  const int32_t at = IndexOf(element);
  if (at >= 0) AtDelete(at);
  int32_t index = 0;
  for (; index < Count; ++index) {
    TRect r;
    ElementAt(index)->GetBounds(r);
    if (r.left >= bounds.left) break;
  }
  AtInsert(index, element);
  element->SetBounds(bounds.left, bounds.top, bounds.right, bounds.bottom);
  // The element before it is narrowed to end Margin before the new left edge.
  if (index > 0) {
    TMaskElement* before = ElementAt(index - 1);
    TRect r;
    before->GetBounds(r);
    before->SetBounds(r.left, r.top, bounds.left - Margin, r.bottom);
  }
  // Every element takes the moved element's top and keeps its height, so a flow page is a single
  // row.
  for (int32_t i = 0; i < Count; ++i) {
    TRect r;
    ElementAt(i)->GetBounds(r);
    ElementAt(i)->SetBounds(r.left, bounds.top, r.right, bounds.top + r.bottom - r.top);
  }
  // Layout then packs the row again from Margin and reports the whole page as the area to repaint.
  Layout(repaint);
}

TMaskElement* TMaskPage::FindElementByName(const char* name) const {
  for (int32_t i = 0; i < Count; ++i) {
    const char* own = ElementAt(i)->GetName();
    if (own && name && SameName(own, name)) return ElementAt(i);
  }
  return nullptr;
}

// Two kinds share a height when they are the same, when the print mode is 4 or more, or when both
// are border kinds.
bool TMaskPage::SharesHeight(uint16_t kindA, uint16_t kindB, uint16_t printMode) {
  if (kindA == kindB || printMode >= 4) return true;
  const auto border = [](uint16_t k) { return k == kPageLeftBorder || k == kPageRightBorder; };
  return border(kindA) && border(kindB);
}

// Width class 0 shares with no other kind, and equal classes always share. Mixed classes depend on
// the print mode: A with B under 1 or 3, B with C under 2 or 3, and A with C only under 3.
bool TMaskPage::SharesWidth(uint16_t kindA, uint16_t kindB, uint16_t printMode) {
  if (kindA == kindB || printMode >= 4) return true;
  const int a = std::min(WidthClass(kindA), WidthClass(kindB)), b = std::max(WidthClass(kindA), WidthClass(kindB));
  if (a == 0) return false;
  if (a == b) return true;
  if (a == 1 && b == 2) return printMode == 1 || printMode == 3;  // A with B
  if (a == 2 && b == 3) return printMode == 2 || printMode == 3;  // B with C
  return printMode == 3;                                          // A with C
}

// The grid line sits midway between a's right edge and b's left edge: 54 and 58 give 56.
int32_t TMaskPage::GridBetween(const TMaskElement& a, const TMaskElement& b) {
  TRect ra, rb;
  a.GetBounds(ra);
  b.GetBounds(rb);
  return (ra.right + rb.left) / 2;
}

// The grid of a flow page is drawn from 0 to Width and Height, without x or y. Elements are drawn
// only where they overlap the clip rectangle; edges that merely touch do not count.
void TMaskPage::Paint(reports::TSgmlContext& context, int32_t x, int32_t y, TPoint& extent, const TRect& clip,
                      bool drawElements, uint8_t style, bool design) {
  if (PageMode == kPageFlow) {
    Line(context, 0, 0, 0, Height);
    for (int32_t i = 0; i + 1 < Count; ++i) {
      const int32_t gx = GridBetween(*ElementAt(i), *ElementAt(i + 1));
      Line(context, gx, 0, gx, Height);
    }
    Line(context, Width, 0, Width, Height);
    Line(context, 0, 0, Width, 0);
    Line(context, 0, Height, Width, Height);
  }
  if (!drawElements) return;
  for (int32_t i = 0; i < Count; ++i) {
    TRect r;
    ElementAt(i)->GetBounds(r);
    if (r.left < clip.right && clip.left < r.right && r.top < clip.bottom && clip.top < r.bottom) {
      TPoint ignored;
      ElementAt(i)->Draw(context, x, y, ignored, true, style, design);
    }
  }
  extent = TPoint{x + Width, y + Height};
}

// index is where printing resumes. When resuming past the first element, Top is raised by that
// element's top, so it starts at the top of the area.
void TMaskPage::Print(reports::TSgmlContext& context, int32_t& index, TPrintParams& params) {
  if (index > 0 && index < Count) {
    TRect r;
    ElementAt(index)->GetBounds(r);
    params.Top -= r.top;
  }
  const int32_t left = params.Left, top = params.Top, right = params.Right, bottom = params.Bottom;
  const bool flow = PageMode == kPageFlow;
  if (flow) context.BeginRow();
  while (index < Count) {
    TMaskElement* element = ElementAt(index);
    TRect r;
    element->GetBounds(r);
    // Stops before the first element whose bottom would pass the area's bottom; index then points
    // at it for the next page.
    if (params.Top + r.bottom > bottom) break;
    params.Right = right;
    params.Bottom = bottom;
    // A flow cell's width is given as a percentage of the page width: 50 of 200 gives 25. It is 0
    // when the page width is 0.
    if (flow) context.BeginCell(Width > 0 ? (r.right - r.left) * 100 / Width : 0);
    element->Print(context, params);
    if (flow) context.EndCell();
    // An element that reports a Bottom below its own bottom pushes Top down by the difference, so
    // later elements print below it.
    if (params.Bottom > params.Top + r.bottom) params.Top += params.Bottom - (params.Top + r.bottom);
    // An element that left a continuation stops the loop with index still on it, so the next call
    // resumes that element.
    if (params.Continuation) break;
    ++index;
  }
  if (flow) context.EndRow();
  params.Right = params.Left + Width;
  // With a continuation pending, the Bottom the element reported is kept, rather than the page
  // height.
  if (!params.Continuation) params.Bottom = params.Top + Height;
  if (!flow) return;
  // A flow page gets its grid around the printed area, from the starting top down to the reported
  // bottom.
  context.SelectStockObject(kBlackPen);
  Line(context, left, top, left, params.Bottom);
  for (int32_t i = 0; i + 1 < Count; ++i) {
    const int32_t gx = left + GridBetween(*ElementAt(i), *ElementAt(i + 1));
    Line(context, gx, top + 0, gx, params.Bottom);
  }
  Line(context, params.Right, top, params.Right, params.Bottom);
  Line(context, left, top, params.Right, top);
  Line(context, left, params.Bottom, params.Right, params.Bottom);
}

// --- TGroupPage ---

TGroupPage::TGroupPage(TMask* owner) : TMaskPage(owner) { Kind = kPageGroup; }

TGroupPage::TGroupPage(TMask* owner, bool forReading) : TMaskPage(owner, forReading) { Kind = kPageGroup; }

TGroupPage::~TGroupPage() { StrFree(GroupExpression); }

// A group page also turns its group expression into tokens, which SolveExpression uses.
void TGroupPage::PrepareSelection(dataviews::TDataSource* source) {
  TMaskPage::PrepareSelection(source);
  std::memset(GroupTokens, 0, sizeof GroupTokens);
  if (source && GroupExpression) source->Tokenize(GroupTokens, GroupExpression);
}

// The group record adds the expression after the page record. The tokens are cleared, so
// PrepareSelection must run before SolveExpression.
int32_t TGroupPage::Read(TKxStream& stream, int16_t version) {
  TMaskPage::Read(stream, version);
  StrFree(GroupExpression);
  GroupExpression = stream.ReadString();
  std::memset(GroupTokens, 0, sizeof GroupTokens);
  return stream.Status;
}

void TGroupPage::Write(TKxStream& stream) const {
  TMaskPage::Write(stream);
  stream.WriteString(GroupExpression);
}

char* TGroupPage::GetGroupExpression(char* buffer, int32_t size) const {
  return kxstring::StrLCopyOrEmpty(buffer, GroupExpression, size);
}

void TGroupPage::SetGroupExpression(const char* text) { kxstring::StrReplaceDup(GroupExpression, text); }

// Answers -1 without an owner; otherwise the owner solves the group tokens, passing 3.
int32_t TGroupPage::SolveExpression(char* out, int32_t size) {
  if (!Owner) return -1;
  return Owner->Solve(GroupTokens, out, size, 3);
}

}  // namespace forms
