// The link edit: typed keys become linked records' automatic numbers, and
// the entries that ask the main window to choose or enter records.
#include "runtime/forms/maskctllink.h"

#include <cstdio>

#include "engine/interface/include/zetcore.h"
#include "platform/controls/controls.h"
#include "platform/dialogs/provider.h"
#include "platform/win/input.h"
#include "platform/win/mdi.h"
#include "platform/win/window.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/forms/masklink.h"
#include "runtime/toolkit/kxapp.h"

namespace forms {

namespace {

// Character limits. Each buffer sized from them holds one extra byte, so a full-length text stays
// zero-terminated.
constexpr int32_t kTextChars = 255, kTableChars = 40, kRelationChars = 44, kIndexDescChars = 255;

}  // namespace

// SendMessage returns only after the main window has answered, which is why an entry on the
// caller's stack stays valid for the whole request.
win::LRESULT SendLinkRequest(TMaskCtlHost* host, TAdlEntry& entry) {
  const win::HWND main = host ? host->GetMainWindow() : win::HWND();
  return main ? win::SendMessage(main, WM_LINKREQUEST, kLinkRequestEntry, win::LPARAM(&entry)) : 0;
}

namespace {

// The text within the last parentheses of a stored name ("" without).
std::string Parenthesised(const std::string& name) {
  // With "R-ORTE(ORTE): " open is 6 and close is 11, giving substr(7, 4) = "ORTE". A ')' before
  // the last '(' gives "".
  const size_t open = name.rfind('('), close = name.rfind(')');
  return open != std::string::npos && close != std::string::npos && close > open
             ? name.substr(open + 1, close - open - 1)
             : std::string();
}

}  // namespace

// Order of sources: the engine's display text, then the parenthesised part of the field's own name
// for non-relation fields. For relation fields it is the name of field 2 of the relation source.
// Every result is cut to 40 characters.
std::string LinkTarget(const TAdlField& field) {
  char target[kTableChars + 1] = {};
  field.GetLinkDisplayText(target, kTableChars);
  if (*target) return target;
  const auto* relation = dynamic_cast<const TRelationField*>(&field);
  if (!relation) return Parenthesised(field.FieldNameText()).substr(0, kTableChars);
  ZetFieldSpec second{};
  dataviews::TZetDataSource* entries = relation->GetRelationSource();
  // No relation source, or a nonzero answer from GetFieldSpec, gives "".
  if (!entries || entries->GetFieldSpec(2, &second) != 0) return "";
  return Parenthesised(second.name).substr(0, kTableChars);
}

bool HasDataFrame(TMaskCtlHost* host) { return host && host->GetMainWindow(); }

void ShowLinkedTableMissing(win::HWND owner) {
  kxapp::AppMessageBox(owner, "Angekoppelte Tabelle nicht gefunden", "Kopplung", win::MB_ICONEXCLAMATION, 0);
}

// --- TLinkEdit ---

TLinkEdit::TLinkEdit(fw::TWindow* parent, int id, int left, int top, int right, int bottom, TMaskElement* element)
    : TMaskEdit(parent, id, nullptr, left, top, right, bottom, element) {}

// F4 counts only when the host's current record mode allows editing. A probe learns that the event
// is handled without the link being opened.
bool TLinkEdit::Find(fw::TEventInfo& e) {
  const bool f4 = e.msg == win::WM_KEYDOWN && e.wParam == win::VK_F4 && CanEdit(HostRecordMode());
  const bool command = e.msg == win::WM_COMMAND && e.id == kCmOpenLink;
  const bool button = e.msg == WM_DROPBUTTON;
  if (!f4 && !command && !button) return TMaskEdit::Find(e);
  e.result = 0;
  if (e.probe) return true;
  OpenLink();
  if (button) {
    // The drop button "..." comes up again, and the focus back to the edit.
    if (const win::HWND pressed = win::HWND(uint32_t(e.lParam))) win::SendMessage(pressed, win::BM_SETSTATE, 0, 0);
    if (GetHandle()) win::SetFocus(GetHandle());
  }
  return true;
}

std::string TLinkEdit::FieldName() const {
  const auto* field = dynamic_cast<const TMaskField*>(Element);
  return field ? field->FieldNameText() : std::string();
}

std::string TLinkEdit::LinkedTable() const {
  const auto* field = dynamic_cast<const TAdlField*>(Element);
  return field ? LinkTarget(*field) : std::string();
}

std::string TLinkEdit::FormName() const {
  const auto* field = dynamic_cast<const TAdlField*>(Element);
  return field ? field->GetAdlText() : std::string();
}

void TLinkEdit::OpenLink() {
  TMaskCtlHost* host = GetHost();
  if (!HasDataFrame(host)) return;
  // After typing, neither an earlier choice nor a stale id may survive. During the request the
  // frame may set both again through SetLink.
  if (IsModified()) LinkState = 0, LinkId = 0;
  TLinkEntry entry(kEntryChoose, LinkedTable().c_str(), FormName().c_str(), host->GetDataSource(),
                   FieldName().c_str(), this);
  SendLinkRequest(host, entry);
}

void TLinkEdit::SetLink(int32_t id, const char* text) {
  // The edit keeps its state when it has no element, no window, or is read-only.
  if (!Element || !GetHandle() || (win::GetWindowLongPtr(GetHandle(), win::GWL_STYLE) & win::ES_READONLY)) return;
  LinkId = id;
  LinkState = 1;
  SetText(text ? text : "");
  // Marking the edit modified makes GetLinkId return LinkId and lets the next Transfer(kToField)
  // write it.
  SendMessage(win::EM_SETMODIFY, 1);
}

int32_t TLinkEdit::GetLinkId() {
  if (IsModified()) return LinkId;
  const auto* field = dynamic_cast<const TLinkField*>(Element);
  return field ? field->GetLinkedRecordNumber() : 0;
}

// host is not null-checked here. Transfer calls this only after HasDataFrame(GetHost()) has held.
bool TLinkEdit::ResolveTyped() {
  TMaskCtlHost* host = GetHost();
  TLinkEntry entry(kEntryLink, LinkedTable().c_str(), FormName().c_str(), host->GetDataSource(),
                   FieldName().c_str(), this);
  std::unique_ptr<dataviews::TZetDataSource> linked = entry.CreateDataSource();
  if (!linked) {
    ShowLinkedTableMissing(GetHandle());
    return false;
  }
  // Only the first 255 characters of the typed key are looked up.
  LinkId = ZetRltnGetAutoNo(linked->GetRelationHandle(), GetText().substr(0, kTextChars).c_str());
  // The linked source is destroyed before the main window is asked.
  linked.reset();
  if (LinkId >= 1) {
    LinkState = 1;
    return true;
  }
  // Asks with the kind-3 entry. An answer of 1 or more counts as success; a choice arrives through
  // SetLink.
  LinkId = 0;
  // The frame calls SetLink through the entry when a record was chosen.
  return SendLinkRequest(host, entry) >= 1;
}

// kToControl reloads the field and resets modify state and link state. kToField writes only a
// modified text. LinkState 0 means typed text still to be resolved; LinkState 1 means LinkId is
// ready to be stored.
bool TLinkEdit::Transfer(int direction) {
  TMaskCtl::Transfer(direction);
  if (!Element) return true;
  char buffer[kTextChars + 1] = {};
  if (direction == kToControl) {
    const bool read = Element->GetValueText(buffer, kTextChars) >= 0;
    // A failed read shows an empty text but still reports failure.
    if (!read) buffer[0] = 0;
    SetText(buffer);
    SendMessage(win::EM_SETSEL, 0, -1);
    SendMessage(win::EM_SETMODIFY, 0);
    LinkState = 0, LinkId = 0;
    return read;
  }
  if (!IsModified()) return true;
  if (LinkState == 0) {
    if (GetText().empty() || !HasDataFrame(GetHost())) {
      LinkState = 1, LinkId = 0;
    } else if (!ResolveTyped()) {
      return false;
    }
  }
  // A frame answer that set no link leaves the state at 0, so nothing is written.
  if (LinkState != 1) return true;
  auto* field = dynamic_cast<TInputField*>(Element);
  if (!field) return true;
  // The id is stored as decimal text, e.g. 17 becomes "17".
  std::snprintf(buffer, sizeof buffer, "%ld", long(LinkId));
  // On failure LinkState stays 1, so the next kToField write retries the same id.
  if (!TakeStoreResult(field->SetValueText(buffer))) return false;
  LinkState = 0;
  // The buffer still holds the id's digits; clearing it keeps them from mixing with the field's
  // reread text.
  std::fill(std::begin(buffer), std::end(buffer), 0);
  Element->GetValueText(buffer, kTextChars);
  SetText(buffer);
  SendMessage(win::EM_SETSEL, 0, -1);
  SendMessage(win::EM_SETMODIFY, 0);
  return true;
}

// --- TLinkEntry ---

TLinkEntry::TLinkEntry(uint16_t kind, const char* relationName, const char* formName, dataviews::TDataSource* source,
                       const char* fieldName, TLinkEdit* edit)
    : TAdlEntry(kind, relationName, formName, source), FieldName(fieldName ? fieldName : ""), Edit(edit) {
  ClassCode = kClassSTable;
  // Status is touched only when the base left it at 0 and the relation name is not an ADL
  // relation.
  if (Status == 0 && !ZetRltnIsAdlRltn(ZetGetRltnHdl(RelationName.c_str()))) Status = -2;
}

// Extra text always wins. Kind 3 quotes the edit's current text, kind 1 names the source table and
// field, and other kinds get "".
std::string TLinkEntry::GetPrompt() const {
  if (HasExtra) return ExtraText;
  const std::string tail =
      "' selektieren oder neu eingeben und \xFC"
      "bernehmen.";
  if (Kind == kEntryLink) return "Eintrag f\xFCr '" + GetWindowText() + tail;
  if (Kind == kEntryChoose) return "Datensatz f\xFCr '" + SourceTableName() + "." + FieldName + tail;
  return "";
}

void TLinkEntry::SetLinkText(int32_t id, const char* text) {
  if (Edit) Edit->SetLink(id, text);
}

std::string TLinkEntry::GetWindowText() const { return Edit ? Edit->GetText() : std::string(); }

int32_t TLinkEntry::GetLink(std::string& text) const {
  const int32_t id = Edit ? Edit->GetLinkId() : 0;
  // text is filled only for a nonzero id, so the caller's string is left alone otherwise.
  if (id != 0) text = GetWindowText();
  return id;
}

// --- TAdlLinkedView ---

TAdlLinkedView::TAdlLinkedView(uint16_t kind, dataviews::TDataSource* source, const char* relationName,
                               const char* formName)
    : TAdlEntry(kind, relationName, formName, source) {
  // Kinds 12 and 6 take the ADL class with flags 1 and 9; all other kinds take the STable class.
  if (kind == 12 || kind == 6) {
    ClassCode = kClassAdl;
    Flags = kind == 12 ? 1 : 9;
  } else {
    ClassCode = kClassSTable;
  }
}

std::string TAdlLinkedView::GetPrompt() const {
  if (HasExtra) return ExtraText;
  // A source without a name of its own goes by its table's.
  const std::string name = Source && *Source->GetName() ? Source->GetName() : SourceTableName();
  return "Verkn\xFCpfte Datens\xE4tze f\xFCr " + name + ".";
}

std::unique_ptr<dataviews::TZetDataSource> TAdlLinkedView::CreateDataSource() const {
  // The relation name is cut at its first '.' and to 44 characters, e.g. "ORTE.X" becomes "ORTE".
  // Its "ORTE.ID" index description orders the new source.
  std::string relation = RelationName.substr(0, RelationName.find('.')).substr(0, kRelationChars);
  char description[kIndexDescChars + 1] = {};
  if (ZetRltnGetIndexDesc(ZetGetRltnHdl(relation.c_str()), (relation + ".ID").c_str(), description, kIndexDescChars,
                          0) < 0)
    description[0] = 0;
  auto source = std::make_unique<dataviews::TZetDataSource>(relation.c_str(), Source, description);
  // A source the engine did not open is dropped, and the caller gets null.
  if (!source->IsOpen()) return nullptr;
  return source;
}

// --- TModalExecution ---

TModalExecution::TModalExecution(uint16_t kind, const char* relationName, const char* formName, const char* extraText)
    : TAdlEntry(kind, relationName, formName, nullptr) {
  // GetPrompt of a modal run returns this text whenever the entry has it.
  SetExtraText(extraText);
}

}  // namespace forms
