// The relation edit: the lines of related records, editing them in place,
// resolving new texts through the data frame and writing relation entries.
#include "runtime/forms/maskctlrel.h"

#include <algorithm>

#include "engine/interface/include/zetcore.h"
#include "platform/controls/controls.h"
#include "platform/gdi/dc.h"
#include "platform/win/accel.h"
#include "platform/win/input.h"
#include "platform/win/mdi.h"
#include "platform/win/paint.h"
#include "platform/win/scrollinfo.h"
#include "platform/win/window.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/forms/maskctllink.h"
#include "runtime/forms/masklink.h"

namespace forms {

namespace {

// kLineChars bounds a line's text, both as the inline edit's limit and as the cut made on commit.
// kTextChars is what the relation walk may write into its buffer, which is one larger for the
// terminator.
constexpr int32_t kLineChars = 256, kTextChars = 255;
constexpr win::UINT EM_SETMARGINS = 0xD3;
constexpr win::DWORD kCentred = 5, kRight = 6;
constexpr win::LRESULT kEditorDlgCode = 0x8D;
constexpr win::COLORREF kWhite = win::RGB(255, 255, 255), kBlack = win::RGB(0, 0, 0);

// GetKeyState is negative while the key's high bit is set, meaning the key is down now.
bool KeyDown(win::UINT vk) { return win::GetKeyState(int(vk)) < 0; }

}  // namespace

// --- TBrowserEdit ---

TBrowserEdit::TBrowserEdit(fw::TWindow* parent, int16_t alignment)
    : fw::TEdit(parent, kId, "", 0, 0, 0, 0, kLineChars) {
  // Without a border the edit lies flush over one painted line. Alignment 1 is centred and 2 is
  // right, the same as EvPaint uses.
  Attr.Style &= ~win::WS_BORDER;
  if (alignment == 1) Attr.Style |= kCentred;
  if (alignment == 2) Attr.Style |= kRight;
}

bool TBrowserEdit::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnWm<win::WM_KEYDOWN, &TBrowserEdit::EvKeyDown>(),
      fw::OnWm<win::WM_GETDLGCODE, &TBrowserEdit::EvGetDlgCode>(),
  };
  return table.Search(e) || fw::TEdit::Find(e);
}

void TBrowserEdit::EvKeyDown(win::UINT key, win::UINT repeat, win::UINT) {
  // Tab, Enter, Up, Down and F1 to F9 are posted to the parent relation edit, which handles line
  // movement. The lParam carries only the repeat count. Every other key, or any key without a
  // parent, gets the edit's default handling.
  const bool forwarded = key == win::VK_TAB || key == win::VK_RETURN || key == win::VK_UP || key == win::VK_DOWN ||
                         (key >= win::VK_F1 && key <= win::VK_F1 + 8);
  if (!forwarded || !GetParent()) {
    DefaultProcessing();
    return;
  }
  win::PostMessage(GetParent()->GetHandle(), win::WM_KEYDOWN, key, win::LPARAM(repeat));
}

// The same dialog code is returned for every WM_GETDLGCODE query.
fw::LRESULT TBrowserEdit::EvGetDlgCode(fw::WPARAM, fw::LPARAM) { return kEditorDlgCode; }

// --- TRelationEdit ---

TRelationEdit::TRelationEdit(fw::TWindow* parent, int id, int left, int top, int right, int bottom,
                             TMaskElement* element)
    : TMaskCtl(parent, id, nullptr, left, top, right, bottom, element), Scroller(this, 1, 20, 0, 0) {
  Attr.Style |= win::WS_VSCROLL | 0x80;
  const auto* input = dynamic_cast<const TInputField*>(element);
  // The inline edit takes the element's input alignment; an element that is not an input field
  // gets 0.
  Editor = new TBrowserEdit(this, input ? input->GetInputStyle() : 0);
  // Scroll positions count lines: UpdateFont sets the unit to LineHeight pixels. There is no
  // horizontal bar and no tracking.
  Scroller.AutoOrg = false;
  Scroller.HasHScrollBar = false;
  Scroller.TrackMode = false;
}

TRelationEdit::~TRelationEdit() = default;

bool TRelationEdit::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{
      fw::OnWm<win::WM_KEYDOWN, &TRelationEdit::EvKeyDown>(),
      fw::OnWm<win::WM_LBUTTONDOWN, &TRelationEdit::EvLButtonDown>(),
      fw::OnWm<win::WM_SETFOCUS, &TRelationEdit::EvSetFocus>(),
      fw::OnWm<win::WM_SIZE, &TRelationEdit::EvSize>(),
      fw::OnWm<win::WM_VSCROLL, &TRelationEdit::EvVScroll>(),
      fw::OnWm<win::WM_PAINT, &TRelationEdit::EvPaint>(),
      fw::OnWm<win::WM_CTLCOLOREDIT, &TRelationEdit::EvCtlColor>(),
      fw::OnWm<win::WM_CTLCOLORSTATIC, &TRelationEdit::EvCtlColor>(),
  };
  return table.Search(e) || TMaskCtl::Find(e);
}

TRelationField* TRelationEdit::Field() const { return dynamic_cast<TRelationField*>(Element); }

bool TRelationEdit::Editable() { return CanEdit(HostRecordMode()); }

// Maps a visible index to its position in Lines, skipping lines whose Visible() is false. With
// Lines visible, hidden, visible, index 1 gives node 2. A negative or too large index gives -1.
int32_t TRelationEdit::NodeOf(int32_t index) const {
  if (index < 0) return -1;
  for (size_t i = 0; i < Lines.size(); ++i)
    if (Lines[i].Visible() && index-- == 0) return int32_t(i);
  return -1;
}

// Visible indices run contiguously from 0 to Count - 1, so the next one is simply index + 1 while
// it stays below Count.
int32_t TRelationEdit::NextVisible(int32_t index) const { return index + 1 < Count ? index + 1 : -1; }

// A new line has StoredId -1, meaning it is not yet in the relation. Dirty 2 marks lines changed
// but unresolved; Commit resolves them and sets 1; only 1 lets Transfer(kToField) write; Load and
// Write reset it to 0.
void TRelationEdit::AddLine(int32_t currentId, const char* text) {
  Lines.push_back(TRelation{-1, currentId, text ? text : ""});
  ++Count;
  UpdateRange();
  Dirty = 2;
}

void TRelationEdit::SetLine(int32_t index, int32_t currentId, const char* text) {
  const int32_t node = NodeOf(index);
  if (node < 0) return;
  Lines[size_t(node)].CurrentId = currentId;
  Lines[size_t(node)].Text = text ? text : "";
  if (GetHandle()) Invalidate();
  // The inline edit shows the new text at once when the changed line is the current one.
  if (index == Current) PlaceEditor();
  Dirty = 2;
}

bool TRelationEdit::GetLineText(int32_t index, std::string& text) const {
  const int32_t node = NodeOf(index);
  if (node < 0) return false;
  text = Lines[size_t(node)].Text;
  return true;
}

bool TRelationEdit::IsUnresolved(int32_t index) const {
  const int32_t node = NodeOf(index);
  return node >= 0 && Lines[size_t(node)].CurrentId == -1;
}

void TRelationEdit::DeleteLine(int32_t index) {
  const int32_t node = NodeOf(index);
  if (node < 0) return;
  // A line that was never stored is erased. A stored one stays with CurrentId 0, so Write can
  // remove its relation entry before dropping it. Count falls by one either way.
  if (Lines[size_t(node)].StoredId == -1)
    Lines.erase(Lines.begin() + node);
  else
    Lines[size_t(node)].CurrentId = 0;
  --Count;
  if (Current > index || Current > Count) --Current;
  UpdateRange();
  Dirty = 2;
  if (GetHandle()) Invalidate();
  PlaceEditor();
}

void TRelationEdit::CommitCurrentLine() {
  if (Current < 0 || !Editor->GetHandle()) return;
  if (!Editor->IsModified()) {
    // Current == Count is the empty entry slot after the last line. MoveToLine widened the range
    // for it, so leaving it unchanged narrows the range back.
    if (Current == Count && Scroller.YRange > std::max(0, Count - LinesPerPage())) UpdateRange();
    return;
  }
  // Cutting the text to kLineChars keeps each line within the inline edit's limit.
  const std::string text = Editor->GetText().substr(0, kLineChars);
  Editor->ClearModify();
  // Clearing a line's text deletes the line.
  if (text.empty()) {
    DeleteLine(Current);
    return;
  }
  if (Current == Count) {
    AddLine(-1, text.c_str());
  } else {
    TRelation& line = Lines[size_t(NodeOf(Current))];
    line.Text = text;
    // An edited text no longer names a known record, so the line becomes unresolved and Commit
    // must resolve it.
    line.CurrentId = -1;
  }
  Dirty = 2;
  if (GetHandle()) Invalidate();
}

void TRelationEdit::MoveToLine(int32_t index) {
  CommitCurrentLine();
  // Count itself is allowed as the empty slot for a new entry, and the range is widened by one so
  // that slot can scroll into view. With Count 10 and 4 lines per page the maximum position
  // becomes 7 instead of 6.
  Current = std::clamp(index, 0, Count);
  if (Current == Count) Scroller.SetRange(0, std::max(0, Count + 1 - LinesPerPage()));
  PlaceEditor();
}

int32_t TRelationEdit::LinesPerPage() const {
  win::RECT r{};
  if (GetHandle()) win::GetClientRect(GetHandle(), &r);
  // At least 1, even without a window or with a zero LineHeight: a 100-pixel client with
  // LineHeight 16 gives 6.
  return std::max(1, int32_t(r.bottom) / std::max(1, LineHeight));
}

void TRelationEdit::UpdateRange() { Scroller.SetRange(0, std::max(0, Count - LinesPerPage())); }

// Scrolls the current line into view and puts the inline edit over it. It reloads the edit's text
// from Lines and clears its modify flag, so any uncommitted typing is dropped; MoveToLine commits
// first. With Current -1 the edit shrinks to nothing.
void TRelationEdit::PlaceEditor() {
  if (!GetHandle() || !Editor->GetHandle()) return;
  if (Current < 0) {
    win::SetWindowPos(Editor->GetHandle(), win::HWND(), 0, 0, 0, 0, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    return;
  }
  const int32_t page = LinesPerPage();
  if (Current < Scroller.YPos) Scroller.ScrollTo(0, Current);
  if (Current >= Scroller.YPos + page) Scroller.ScrollTo(0, Current - page + 1);
  win::RECT client{};
  win::GetClientRect(GetHandle(), &client);
  win::SetWindowPos(Editor->GetHandle(), win::HWND(), 0, int((Current - Scroller.YPos) * LineHeight), client.right,
                    LineHeight, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  std::string text;
  GetLineText(Current, text);
  Editor->SetText(text.c_str());
  Editor->ClearModify();
  Editor->SendMessage(win::EM_SETSEL, 0, -1);
  Invalidate();
}

void TRelationEdit::Load() {
  Lines.clear();
  Count = 0;
  Current = -1;
  TRelationField* field = Field();
  dataviews::TZetDataSource* related = field ? field->GetRelationSource() : nullptr;
  if (related) {
    char text[kTextChars + 1] = {};
    int32_t id = 0;
    const int32_t cursor = related->GetTableHandle();
    const auto take = [&] {
      // The continuous read starts only when a first related record arrives, and it is ended only
      // if one did.
      if (Lines.empty()) ZetTableStartContinousRead(cursor);
      // A line read from the relation has the same stored and current id, so Write leaves it
      // alone.
      Lines.push_back(TRelation{id, id, text});
      return true;
    };
    const dataviews::TWalkEnd end = dataviews::WalkRecords([&] { return field->GetFirstRelated(text, kTextChars, id); },
                                                           take, [&] { return field->GetNextRelated(text, kTextChars, id); });
    if (!Lines.empty()) ZetTableEndContinousRead(cursor);
    Count = int32_t(Lines.size());
    // A walk that another program's change cut short keeps the lines it
    // read and says why the list may miss some, once.
    if (end == dataviews::TWalkEnd::kCutShort)
      if (TMaskCtlHost* host = GetHost()) host->ShowEngineError(dataviews::kCaptionSourceFailure);
  }
  UpdateRange();
  Scroller.ScrollTo(0, 0);
  Current = 0;
  PlaceEditor();
  Dirty = 0;
}

bool TRelationEdit::Transfer(int direction) {
  TMaskCtl::Transfer(direction);
  TRelationField* field = Field();
  if (!field || !field->GetRelationSource()) return true;
  // Every transfer to the control reloads the lines. A transfer to the field writes only at Dirty
  // 1, that is, after Commit has resolved every line.
  if (direction == kToControl)
    Load();
  else if (direction == kToField && Dirty == 1)
    Write();
  return true;
}

void TRelationEdit::Write() {
  TMaskCtlHost* host = GetHost();
  dataviews::TDataSource* source = host ? host->GetDataSource() : nullptr;
  if (!source) return;
  // The relation entries belong to the host record's auto number.
  const int32_t owner = ZetTableGetAutoNo(source->GetTableHandle());
  const int32_t cursor = Field()->GetRelationSource()->GetTableHandle();
  for (TRelation& line : Lines) {
    // Unresolved lines and unchanged ones are skipped. A new line (StoredId -1, CurrentId 12)
    // changes -1 to 12; a deleted one (StoredId 7, CurrentId 0) changes 7 to 0.
    if (line.CurrentId == -1 || line.CurrentId == line.StoredId) continue;
    ZetTableChangeRelEntry(cursor, uint32_t(owner), line.StoredId, line.CurrentId);
    line.StoredId = line.CurrentId;
  }
  // Deleted lines are dropped only once their entries are changed.
  std::erase_if(Lines, [](const TRelation& line) { return line.CurrentId == 0; });
  Dirty = 0;
}

bool TRelationEdit::ResolveLines() {
  auto unresolved = [this] {
    for (int32_t i = 0; i < Count; ++i)
      if (IsUnresolved(i)) return i;
    return -1;
  };
  const int32_t first = unresolved();
  // With nothing unresolved there is nothing to ask.
  if (first < 0) return true;
  TMaskCtlHost* host = GetHost();
  if (!HasDataFrame(host)) {
    ShowLinkedTableMissing(GetHandle());
    return false;
  }
  TRelationField* field = Field();
  TRelationEntry entry(kEntryRelation, LinkTarget(*field).c_str(), field->GetAdlText().c_str(),
                       host->GetDataSource(), field->FieldNameText().c_str(), this, first);
  // The request starts at the first unresolved line. It counts as resolved only if it returned at
  // least 1 and no unresolved line remains afterwards.
  return SendLinkRequest(host, entry) >= 1 && unresolved() < 0;
}

bool TRelationEdit::Commit(bool run) {
  if (!Field()) return TMaskCtl::Commit(run);
  CommitCurrentLine();
  if (Dirty == 2) {
    // A failed resolution leaves Dirty at 2 and fails the commit, so unresolved texts never reach
    // Write.
    if (!ResolveLines()) return false;
    Dirty = 1;
  }
  return TMaskCtl::Commit(run);
}

void TRelationEdit::OpenRelation() {
  TMaskCtlHost* host = GetHost();
  TRelationField* field = Field();
  if (!field || !HasDataFrame(host)) return;
  // Committing first puts the current line's typing into Lines before the request reads it.
  // PlaceEditor afterwards shows whatever the request set.
  CommitCurrentLine();
  TRelationEntry entry(kEntryMark, LinkTarget(*field).c_str(), field->GetAdlText().c_str(),
                       host->GetDataSource(), field->FieldNameText().c_str(), this, Current);
  if (SendLinkRequest(host, entry) >= 1) Invalidate();
  PlaceEditor();
}

void TRelationEdit::UpdateReadOnly(int32_t mode) {
  const bool editable = CanEdit(mode);
  // A read-only control shows black on white, an editable one the element's colours. A transparent
  // colour becomes white, since the control fills its own background. BackBrush is rebuilt for
  // EvCtlColor.
  BackColor = editable && Element ? Element->GetColor() : kWhite;
  if (BackColor == kxfont::kTransparentColor) BackColor = kWhite;
  TextColor = editable && Element ? Element->GetFontColor() : kBlack;
  BackBrush = win::SolidBrush(BackColor);
  if (Editor->GetHandle()) Editor->SendMessage(win::EM_SETREADONLY, !editable);
  if (GetHandle()) Invalidate();
}

void TRelationEdit::UpdateFont() {
  const win::LOGFONT* font = ElementFont();
  Font = font ? std::make_unique<win::LOGFONT>(*font) : nullptr;
  if (GetHandle()) {
    win::Dc* dc = win::GetDC(GetHandle());
    if (Font) dc->SelectFont(*Font);
    win::TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    win::ReleaseDC(GetHandle(), dc);
    // The line height is the font's height plus its external leading, at least 1. Without a window
    // the old LineHeight stays.
    LineHeight = std::max(1, int32_t(tm.tmHeight + tm.tmExternalLeading));
  }
  Scroller.SetUnits(1, LineHeight);
  if (Editor->GetHandle()) Editor->SendMessage(win::WM_SETFONT, win::WPARAM(Font.get()), 1);
  UpdateRange();
  PlaceEditor();
}

void TRelationEdit::SetupWindow() {
  TMaskCtl::SetupWindow();
  // wParam 3 selects both the left and the right margin, and lParam 0 sets them to zero. The first
  // load follows once the window exists, so PlaceEditor can position the edit.
  Editor->SendMessage(EM_SETMARGINS, 3, 0);
  Transfer(kToControl);
}

void TRelationEdit::EvKeyDown(win::UINT key, win::UINT, win::UINT) {
  const bool ctrl = KeyDown(win::VK_CONTROL);
  const int32_t last = Count - 1;
  switch (key) {
    case win::VK_F4:
      if (Editable()) OpenRelation();
      return;
    case win::VK_UP:
      // Ctrl+Up and Ctrl+Down, and likewise a plain Enter, Home or End, fall through to
      // NavigateByKey.
      if (ctrl) break;
      if (Current > 0) MoveToLine(Current - 1);
      return;
    case win::VK_DOWN:
      if (ctrl) break;
      // Down stops at the last line; only Ctrl+Enter or a click reaches the empty slot.
      if (Current < last) MoveToLine(Current + 1);
      return;
    case win::VK_RETURN:
      if (!ctrl) break;
      if (Current < Count) {
        MoveToLine(Current + 1);
      } else if (Editable()) {
        CommitCurrentLine();
        // The commit may have appended a line, so Count is read again to place the edit on the new
        // empty slot.
        Current = Count;
        PlaceEditor();
      }
      return;
    case win::VK_HOME:
      if (!ctrl) break;
      if (Current > 0) MoveToLine(0);
      return;
    case win::VK_END:
      if (!ctrl) break;
      if (Current >= 0 && Current < last) MoveToLine(last);
      return;
    case win::VK_PRIOR:
      MoveToLine(std::max(0, Current - LinesPerPage()));
      return;
    case win::VK_NEXT:
      if (Count > 0) MoveToLine(std::min(last, Current + LinesPerPage()));
      return;
    default:
      break;
  }
  // Keys that are not handled go to the form's navigation, and to the default handling when that
  // declines them.
  if (!NavigateByKey(key)) DefaultProcessing();
}

void TRelationEdit::EvLButtonDown(win::UINT modifiers, win::POINT point) {
  TMaskCtl::EvLButtonDown(modifiers, point);
  // With YPos 2, a click at y 40 and LineHeight 16, the line is 2 + 2 = 4. A click below Count is
  // ignored, and one at Count picks the empty slot.
  const int32_t line = int32_t(Scroller.YPos) + point.y / std::max(1, LineHeight);
  if (line <= Count) MoveToLine(line);
  if (Editor->GetHandle()) win::SetFocus(Editor->GetHandle());
}

// Focus always passes on to the inline edit.
void TRelationEdit::EvSetFocus(win::HWND) {
  if (Editor->GetHandle()) win::SetFocus(Editor->GetHandle());
}

void TRelationEdit::EvSize(win::UINT, win::SIZE) {
  DefaultProcessing();
  // A resize changes how many lines fit, so the page size, range and edit position are all
  // updated.
  Scroller.SetPageSize();
  UpdateRange();
  PlaceEditor();
}

void TRelationEdit::EvVScroll(win::UINT code, int thumb, win::HWND) {
  Scroller.VScroll(code, thumb);
  Invalidate();
  PlaceEditor();
}

void TRelationEdit::EvPaint() {
  win::PAINTSTRUCT ps;
  if (win::Dc* dc = win::BeginPaint(GetHandle(), &ps)) {
    win::RECT client{};
    win::GetClientRect(GetHandle(), &client);
    dc->FillRect(client, win::SolidBrush(BackColor));
    if (Font) dc->SelectFont(*Font);
    dc->SetBkMode(win::TRANSPARENT);
    dc->SetTextColor(TextColor);
    const auto* input = dynamic_cast<const TInputField*>(Element);
    const int alignment = input ? input->GetInputStyle() : 0;
    // The x anchor fits the text alignment: the middle for centred, the right edge for
    // right-aligned.
    dc->SetTextAlign(alignment == 1 ? win::TA_CENTER : alignment == 2 ? win::TA_RIGHT : 0);
    const int x = alignment == 1 ? client.right / 2 : alignment == 2 ? client.right : 0;
    int32_t index = 0;
    for (const TRelation& line : Lines) {
      if (!line.Visible()) continue;
      // Lines scrolled above the view get a negative y and are not drawn, nor are those past the
      // bottom.
      const int y = int((index++ - Scroller.YPos) * LineHeight);
      if (y >= 0 && y < client.bottom) dc->TextOut(x, y, line.Text);
    }
  }
  win::EndPaint(GetHandle(), &ps);
}

fw::LRESULT TRelationEdit::EvCtlColor(fw::WPARAM dc, fw::LPARAM) {
  // The inline edit asks for colours with either message, since a read-only edit sends
  // WM_CTLCOLORSTATIC.
  auto* context = reinterpret_cast<win::Dc*>(dc);
  context->SetTextColor(TextColor);
  context->SetBkColor(BackColor);
  return reinterpret_cast<fw::LRESULT>(&BackBrush);
}

// --- TRelationEntry ---

TRelationEntry::TRelationEntry(uint16_t kind, const char* relationName, const char* formName,
                               dataviews::TDataSource* source, const char* fieldName, TRelationEdit* edit, int32_t line)
    : TAdlEntry(kind, relationName, formName, source),
      FieldName(fieldName ? fieldName : ""),
      Edit(edit),
      Line(std::max(0, line)) {
  ClassCode = kClassSTable;
}

std::string TRelationEntry::GetPrompt() const {
  // Extra text, when set, replaces the prompt. Otherwise the prompt names the current line's text
  // for a relation entry, or the source table and field for a mark entry, and is empty for any
  // other kind.
  if (HasExtra) return ExtraText;
  if (Kind == kEntryRelation)
    return "Eintrag f\xFCr '" + GetEntryText() +
           "' selektieren oder neu eingeben und \xFC"
           "bernehmen.";
  if (Kind == kEntryMark)
    return "Datens\xE4tze f\xFCr '" + SourceTableName() + "." + FieldName +
           "' markieren oder neu eingeben und \xFC"
           "bernehmen.";
  return "";
}

void TRelationEntry::SetEntryText(int32_t currentId, const char* text) {
  // Appends a new line with the given id, while SetLine below replaces the line at Line.
  if (Edit) Edit->AddLine(currentId, text);
}

void TRelationEntry::SetLine(int32_t currentId, const char* text) {
  if (Edit) Edit->SetLine(Line, currentId, text);
}

std::string TRelationEntry::GetEntryText() const {
  std::string text;
  if (Edit) Edit->GetLineText(Line, text);
  return text;
}

// True while the line at Line still has CurrentId -1.
bool TRelationEntry::GetEntryId() const { return Edit && Edit->IsUnresolved(Line); }

// Advances to the next visible line. At the last one it returns false and leaves Line unchanged.
bool TRelationEntry::Next() {
  const int32_t next = Edit ? Edit->NextVisible(Line) : -1;
  if (next < 0) return false;
  Line = next;
  return true;
}

}  // namespace forms
