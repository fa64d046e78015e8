// The record view (see datadlg.h).
#include "runtime/dataviews/datadlg.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/base/system.h"
#include "platform/controls/controls.h"
#include "platform/controls/tooltip.h"
#include "platform/dialogs/provider.h"
#include "platform/framework/application.h"
#include "platform/framework/frame.h"
#include "platform/framework/mdi.h"
#include "platform/win/backend.h"
#include "platform/win/input.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/dataviews/maskbrow.h"
#include "runtime/forms/maskactors.h"
#include "runtime/forms/maskctlbtn.h"
#include "runtime/forms/maskctledit.h"
#include "runtime/forms/maskexpr.h"
#include "runtime/forms/maskfield.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/zetmask.h"
#include "runtime/services/netmon.h"
#include "runtime/services/zeterror.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxstring.h"

namespace dataviews {

namespace {

constexpr const char* kCaptionSaveFailed = "Speichern nicht m\xf6glich";
constexpr const char* kCaptionEditFailed = "Editieren nicht m\xf6glich";
// The engine's error word for a record that another cursor holds for
// editing ("Datensatz wird bereits editiert").
constexpr int32_t kHeldElsewhere = -105;
constexpr const char* kCaptionBadCondition = "Fehlerhafte G\xfcltigkeitsbedingung";
// Order names are cut to this many characters; their buffers hold one more for the terminator.
constexpr int32_t kOrderNameLength = 44;
// Engine text buffers here are kTextLength + 1 characters, and every read into them is limited to
// kTextLength.
constexpr int32_t kTextLength = 255;
// Hints show at most this many characters (HintOf).
constexpr size_t kHintLength = 79;
constexpr size_t kElementNameLength = 39;

void Beep() { win::MessageBeep(0xFFFFFFFF); }

// Returns the button pressed; callers go on only on IDOK.
int16_t Ask(win::HWND owner, const char* text, const char* caption) {
  return kxapp::AppMessageBox(owner, text, caption, win::MB_OKCANCEL | win::MB_ICONQUESTION, 0);
}

bool SameText(const char* a, const char* b) { return kxstring::StrEqualNoCase(a, b); }

// The record code of an element (piece of the factory's choice of class).
int16_t CodeOf(const forms::TMaskElement& e) { return e.GetRecordCode(); }

// A link of the cursor's pending record that names no record of its linked
// table (rule 22).
struct TGoneLink {
  // field is the link's name without its table part, table is the linked table's name as the
  // lookup cursor reports it, and number is the record number the link holds.
  std::string field, table;
  int32_t number = 0;
};

// The user field type of a link.
constexpr uint16_t kLinkFieldType = 10;
// ZetTableFindRec's answer for a key beyond the index's last.
constexpr int32_t kBeyondLastKey = -11;

// Walks the cursor's fields from 1 to the field count and returns the first link field whose
// record number finds no exact entry in its table's record-number index, or nothing. While
// editing, only links whose text differs from the stored value are checked; while appending, every
// link is.
std::optional<TGoneLink> FindGoneLink(int32_t cursor, bool appending) {
  for (int32_t field = 1, fields = ZetTableGetNumFields(cursor); field <= fields; ++field) {
    ZetFieldSpec def{};
    // A field whose spec cannot be read, or that is no link, is skipped.
    if (ZetTableGetFieldSpec(cursor, field, &def) != 0 || def.type != kLinkFieldType) continue;
    // The last byte of each buffer is forced to 0, so name and extra are terminated even when the
    // engine filled them to the end.
    def.name[sizeof def.name - 1] = def.extra[sizeof def.extra - 1] = 0;
    const std::string number = std::to_string(field);
    char now[kTextLength + 1] = "", before[kTextLength + 1] = "";
    ZetTableGetStr(cursor, number.c_str(), now, kTextLength);
    // Editing: a link whose previous text cannot be read, or whose text is unchanged, passes
    // unchecked.
    if (!appending && (ZetTableGetPrevStr(cursor, number.c_str(), before, kTextLength) < 0 || !std::strcmp(now, before)))
      continue;
    double value = 0;
    // Only a whole number from 1 to INT32_MAX is a record number; 0, 2.5 and NaN (which fails
    // value >= 1) pass unchecked.
    if (ZetTableGetRecordField(cursor, nullptr, field, 2, nullptr, &value, nullptr, 0) < 0 || !(value >= 1) ||
        value > INT32_MAX || value != double(int32_t(value)))
      continue;
    const int32_t target = int32_t(value);
    const std::string key = std::to_string(target);
    // extra names the relation of the link; without a handle the link passes.
    const int32_t relation = ZetGetRltnHdl(def.extra);
    if (relation <= 0) continue;
    // A cursor of its own asks the index; the engine's current table and
    // link chain stay as they were.
    ZetPushState();
    const int32_t lookup = ZetTableCreate(relation);
    int32_t found = 0;
    uint8_t exact = 1;
    char table[kTextLength + 1] = "";
    if (lookup > 0) {
      ZetTableGetRltnName(lookup, table, kTextLength, 0);
      // The index is named after the table: for a table KUNDEN the key is sought in KUNDEN.INR.
      found = ZetTableFindRec(lookup, (std::string(table) + ".INR").c_str(), key.c_str(), &exact);
      ZetTableDelete(lookup);
    }
    ZetPopState();
    // The link is gone when the index answers 0, kBeyondLastKey, or a record that is no exact
    // match. An exact hit passes, and so does any other negative answer or a lookup cursor that
    // could not be made.
    if (lookup <= 0 || (found >= 1 && exact) || (found < 1 && found != kBeyondLastKey && found != 0)) continue;
    // A link's name carries its table: "Kunde: (KUNDEN)" is the field Kunde.
    std::string name = def.name;
    // Everything from the first ": (" on is cut; a name without it stays whole.
    if (const size_t mark = name.find(": ("); mark != std::string::npos) name.resize(mark);
    return TGoneLink{name, table, target};
  }
  return std::nullopt;
}

}  // namespace

// --- rules of the elements ---

bool HasPermanentCtl(const forms::TMaskElement& element, bool alternativeRule) {
  // The alternative rule gives permanent controls only to yes/no and selection elements with flag
  // 0. The default rule gives them to yes/no of kind 3, selection of kind 4, macro buttons, memos,
  // pictures, browsers and expressions. Every other element gets a control only on demand, when it
  // is focused (FocusElement).
  const int16_t code = CodeOf(element), kind = element.GetKind();
  if (alternativeRule) return (code == forms::kCodeYesNo || code == forms::kCodeSelection) && element.GetFlag() == 0;
  return (code == forms::kCodeYesNo && kind == 3) || (code == forms::kCodeSelection && kind == 4) ||
         code == kCodeMacroButton || code == forms::kCodeMemo || code == forms::kCodePicture ||
         code == kCodeBrowser || code == kCodeExpression;
}

bool WantsComboButton(const forms::TMaskElement& element, bool deviceRectEmpty) {
  const int16_t code = CodeOf(element), kind = element.GetKind();
  // Text-entry elements are inputs, links, and the yes/no and selection kinds that HasPermanentCtl
  // leaves without a permanent control.
  const bool textEntry = code == forms::kCodeInput || code == forms::kCodeLink ||
                         (code == forms::kCodeSelection && kind != 4) || (code == forms::kCodeYesNo && kind != 3);
  // An element with no area on the device, or with a negative frame style, gets no button; nor
  // does one that is no TInputField or whose button rectangle is empty.
  if (!textEntry || deviceRectEmpty || element.GetFrameStyle() < 0) return false;
  const auto* input = dynamic_cast<const forms::TInputField*>(&element);
  if (!input) return false;
  kxobject::TRect button;
  input->GetButtonRect(button);
  return button.right > button.left && button.bottom > button.top;
}

bool IsFocusable(const forms::TMaskElement& element) {
  const int16_t code = CodeOf(element);
  // Codes -2 and below take no focus unless they are macro buttons; a negative frame style always
  // keeps an element out of the focus order.
  return (code > -2 || code == kCodeMacroButton) && element.GetFrameStyle() >= 0;
}

// The first class that matches supplies the action; any other element has none, and its timer then
// runs nothing.
forms::TKxAction* ElementAction(const forms::TMaskElement& element) {
  if (auto* t = dynamic_cast<const forms::TTimerElement*>(&element)) return &t->GetAction();
  if (auto* l = dynamic_cast<const forms::TLogoField*>(&element)) return &l->GetAction();
  if (auto* r = dynamic_cast<const forms::TReferenceElement*>(&element)) return &r->GetAction();
  if (auto* m = dynamic_cast<const forms::TMacroField*>(&element)) return &m->GetAction();
  return nullptr;
}

uint32_t TimerPeriod(const forms::TMaskElement& element) {
  const auto* timer = dynamic_cast<const forms::TTimerElement*>(&element);
  // 0 means no timer: StartTimers sets none for the element.
  return timer ? timer->GetPeriod() : 0;
}

// "record:count", each at least 0 (it is written on every move).
std::string PositionText(int32_t recNo, int32_t count) {
  char text[32];
  // The first number is written into the first 12 characters, room for any non-negative int32,
  // leaving the rest for ':' and the count; PositionText(-1, 57) gives "0:57".
  char* end = std::to_chars(text, text + 12, std::max(recNo, 0)).ptr;
  *end++ = ':';
  end = std::to_chars(end, text + sizeof text, std::max(count, 0)).ptr;
  return std::string(text, end);
}

std::string HintOf(const forms::TMaskElement& element) {
  const char* text = element.GetHintText();
  // A null hint gives an empty text; a longer one is cut at kHintLength without reading past it.
  return text ? std::string(text, strnlen(text, kHintLength)) : std::string();
}

// --- the observer ---

void TDlgDataView::DataSetChanged() { Dlg->DataSetChanged(); }
void TDlgDataView::MarksChanged(int32_t recNo) { Dlg->MarksChanged(recNo); }
// The record number these notifications carry is dropped; the dialog reads the source's state
// itself.
void TDlgDataView::RecordModeEnded(int32_t) { Dlg->RecordModeEnded(); }
void TDlgDataView::RecordModeStarted(int32_t) { Dlg->RecordModeStarted(); }
void TDlgDataView::RecordPosted(int32_t) { Dlg->RecordPosted(); }
void TDlgDataView::RecordDeleted(int32_t) { Dlg->RecordDeleted(); }
void TDlgDataView::RecordStepped(int32_t count) { Dlg->RecordSteppedBy(count); }
void TDlgDataView::RecordMoved(int32_t recNo) { Dlg->RecordMoved(recNo); }
bool TDlgDataView::BeforePost(int32_t) { return Dlg->BeforePost(); }
void TDlgDataView::FieldChanged(int32_t fieldNo) { Dlg->FieldChanged(fieldNo); }

// --- construction ---

TDataDlg::TDataDlg(fw::TWindow* parent, const platform::ResId& resource, const char* caption, forms::TMask* mask,
                   bool ownsMask)
    : fw::TDialog(parent, resource), Caption(caption ? caption : ""), Mask(mask), OwnsMask(ownsMask) {
  // The form DC carries the mapping from form units to pixels that placements and fonts here go
  // through.
  FormDC = win::Dc::CreateCompatible(nullptr);
  // Pixels per millimetre, rounded, over a window extent of 10: one form unit is a tenth of a
  // millimetre. At 96 dpi, 96 / 25.4 = 3.78 rounds to 4, so 10 units become 4 pixels.
  SetScale(int(FormDC->GetDeviceCaps(win::LOGPIXELSX) / 25.4 + 0.5),
           int(FormDC->GetDeviceCaps(win::LOGPIXELSY) / 25.4 + 0.5), 10, 10);
  // The order name is read from the source before any window exists.
  AccessChanged();
  // Fonts are rebuilt after SetScale, so they are realised through the new mapping.
  if (Mask) Mask->RebuildFontVector(*FormDC);
}

TDataDlg::~TDataDlg() {
  // The controls go before the form whose elements they show.
  DestroyCtls();
  if (TDataSource* source = GetDataSource()) {
    // A pending record is cancelled, not written, when the view goes.
    if (source->GetMode() != kBrowsing) source->Cancel();
    // The view is removed only when it was registered with the source.
    if (ViewAdded) source->RemoveView(&View);
  }
  // The form is deleted only when this view owns it.
  if (OwnsMask) delete Mask;
}

// Views with their own source reset themselves; shared ones follow this one's source.
bool TDataDlg::ResetView(bool changedHere) {
  // A net monitor still open on this view is finished first.
  if (NetMonitor) NetMonitor->Finish();
  for (Embedded& e : EmbeddedViews)
    if (!e.Shared()) e.view->ResetView();
  TDataSource* source = GetDataSource();
  if (!source) return false;
  if (source->GetMode() != kEditing) {
    // Not changed here: the source refreshes and its answer is returned. Changed here: the source
    // reloads and the answer is true.
    if (!changedHere) return source->Refresh();
    source->Reload();
    return true;
  }
  // A record held for editing (the edit switch holds every record it comes
  // to, and the rows with it) is reloaded only while the user has changed
  // nothing of it nor of its rows, and only when other cursors changed what
  // it shows (or this view's command did); then it is held again, as after a
  // move.
  if (!Untouched() || (!changedHere && !source->IsDirtyBehindEdit())) return false;
  // Cancelling first drops the held record and the rows' pending records, so the reload meets
  // nothing pending; EndMove then holds the record again through the edit switch.
  WriteRecord(false);
  source->Reload();
  // Without a record there is nothing to hold, so only the mode is told.
  if (source->GetRecNo() > 0) EndMove(0);
  else TellRecordMode();
  return true;
}

bool TDataDlg::Untouched() {
  // Touched means any of these: typing in this view's controls, fields changed since editing
  // began, a touched embedded view, or an embedded view with its own source that is appending a
  // row.
  if (IsModified() || FieldsChanged) return false;
  for (Embedded& e : EmbeddedViews) {
    const TDataSource* rows = e.view->GetDataSource();
    if (!e.view->Untouched() || (!e.Shared() && rows && rows->GetMode() == kAppending)) return false;
  }
  return true;
}

// A pending record is written first; if it cannot be, nothing changes and false is returned. The
// controls go before the old form, whose elements they point at, and the view moves from the old
// form's source to the new one's.
bool TDataDlg::SetMask(forms::TMask* mask, bool ownsMask) {
  if (!WriteRecord(true)) return false;
  DestroyCtls();
  if (Scroller) Scroller->ScrollTo(0, 0);
  TDataSource* before = GetDataSource();
  if (ViewAdded && before) before->RemoveView(&View);
  // Passing in the form already held keeps it alive, even when it is owned.
  if (OwnsMask && Mask != mask) delete Mask;
  Mask = mask;
  OwnsMask = ownsMask;
  if (TDataSource* source = GetDataSource(); ViewAdded && source) source->AddView(&View);
  // ViewAdded stays set only when the new form has a source to be registered with.
  ViewAdded = ViewAdded && GetDataSource();
  if (Mask) Mask->RebuildFontVector(*FormDC);
  // Without a window, no controls are made here.
  if (GetHandle()) {
    CreateCtls();
    ReloadPage();
  }
  return true;
}

// At most size - 1 characters are copied, so size must be at least 1.
void TDataDlg::GetName(char* buffer, int32_t size) const { kxstring::StrLCopy(buffer, Name.c_str(), size - 1); }

// --- the record ---

int32_t TDataDlg::GetRecordMode() {
  const TDataSource* source = GetDataSource();
  return source ? source->GetMode() : kBrowsing;
}

void TDataDlg::SetPermissions(uint16_t bits) {
  Permissions = bits;
  // Views that share the source take only the bits their style allows.
  for (Embedded& e : EmbeddedViews)
    if (e.Shared()) e.view->SetPermissions(bits & e.style);
}

bool TDataDlg::SetAppendMode(bool on) {
  // Switching on needs kPermitAppend; switching off is always allowed.
  if (on && !(Permissions & kPermitAppend)) return false;
  AppendMode = on;
  for (Embedded& e : EmbeddedViews)
    if (e.Shared()) e.view->SetAppendMode(on);
  return true;
}

bool TDataDlg::SetEditMode(bool on) {
  if (on && !(Permissions & kPermitEdit)) return false;
  // Off, this view's record is written first, as a move writes it (its
  // control's typing, its condition): a view that shares the source takes
  // the switch next and would store the record without them, and the
  // controls would then show the stored record, the typing gone unasked.
  if (TDataSource* editing = GetDataSource();
      !on && EditMode && editing && editing->GetMode() == kEditing && !WriteRecord(true))
    return false;
  // The old switch is kept so that a failed move can put it back on this view and on the shared
  // ones.
  const bool old = EditMode;
  auto pass = [this](bool value) {
    EditMode = value;
    for (Embedded& e : EmbeddedViews)
      if (e.Shared()) e.view->SetEditMode(value);
  };
  pass(on);
  TDataSource* source = GetDataSource();
  int32_t result = 0;
  // Off while editing: MoveBy(0) writes the record and stays on it; EditMode is already false, so
  // EndMove does not hold it again. On while browsing a record: the same move, and EndMove now
  // holds it.
  if (source && !on && source->GetMode() == kEditing) result = MoveBy(0);
  else if (source && on && source->GetMode() == kBrowsing && source->GetRecNo() > 0) result = MoveBy(0);
  // A view that shares the source may have made the move above: the
  // controls here learn the mode all the same.
  TellRecordMode();
  // A negative move, such as -2 for a record that could not be written, restores the old switch
  // everywhere and reports false.
  if (result < 0) {
    pass(old);
    return false;
  }
  return true;
}

void TDataDlg::ShowSourceFailure(const std::exception& e) {
  win::NoteFailure();
  kxapp::AppMessageBox(GetHandle(), e.what(), kCaptionSourceFailure, win::MB_OK | win::MB_ICONSTOP, 0);
}

bool TDataDlg::ShowStepCutShort(int32_t answer) {
  // Only kStepCutShort is reported here. The answer tells callers whether a message was shown, so
  // GotoRecord beeps only when none was.
  if (answer != kStepCutShort) return false;
  shell::ShowZetError(GetHandle(), kCaptionSourceFailure);
  return true;
}

void TDataDlg::ReenterEditing() {
  TDataSource* source = GetDataSource();
  // Only a view with the edit switch on, a source and no pending record tries to hold the record.
  if (!EditMode || !source || source->GetMode() != kBrowsing) return;
  if (source->Edit() >= 0) return;
  const shell::TEngineError refusal = shell::ZetEngine().GetLastError();
  // A record held by another cursor is read silently when the view reads held records; any other
  // refusal is shown.
  if (refusal.code == kHeldElsewhere && ReadsHeldRecords) return;
  shell::ShowEngineError(GetHandle(), refusal, kCaptionEditFailed);
}

// Every move ends here. The record, and the rows of views with their own source, are held again;
// exceptions are shown rather than passed on; and the controls learn the mode. A negative result
// passes through; otherwise the current record number is returned in its place.
int32_t TDataDlg::EndMove(int32_t result) {
  try {
    ReenterEditing();
    // The rows of the record come to are edited as the record is; rows
    // without a record stay as they are.
    for (Embedded& e : EmbeddedViews)
      if (TDataSource* rows = e.view->GetDataSource(); !e.Shared() && rows && rows->GetRecNo() > 0)
        e.view->ReenterEditing();
  } catch (const std::exception& e) {
    ShowSourceFailure(e);
  }
  TellRecordMode();
  return result < 0 ? result : GetDataSource()->GetRecNo();
}

int32_t TDataDlg::GotoRecord(int32_t code) {
  TDataSource* source = GetDataSource();
  struct Running {
    int32_t& slot;
    int32_t outer;
    ~Running() { slot = outer; }
  } running{RunningGoto, std::exchange(RunningGoto, code)};
  // Returns -1 without navigation permission or a source, -2 when the pending record cannot be
  // written, -3 when the step fails, and the record number otherwise.
  if (!(Permissions & kPermitNavigate) || !source) return -1;
  // On an untouched new record, Previous writes it and returns 0 or -2 without moving, while Next
  // and New return 0 and stay on it; none of them goes through EndMove.
  if (source->GetMode() == kAppending && !IsModified()) {
    if (code == kGotoPrevious) return WriteRecord(true) ? 0 : -2;
    if (code == kGotoNext || code == kGotoNew) return 0;
  }
  if (!WriteRecord(true)) return -2;
  int32_t result = 0;
  try {
    switch (code) {
      case kGotoPrevious: {
        const int32_t moved = source->MoveBy(-1);
        if (moved < 0) {
          // ShowStepCutShort returns true when it showed its message; a beep is given only when it
          // showed nothing.
          if (!ShowStepCutShort(moved)) Beep();
          result = -3;
        }
        break;
      }
      case kGotoNext: {
        // If the write left an untouched new record pending, Next stays on it.
        if (source->GetMode() == kAppending && !IsModified()) break;
        const int32_t moved = source->MoveBy(1);
        if (ShowStepCutShort(moved)) {
          result = -3;
        } else if (moved == -11) {
          if (!AppendMode) {
            Beep();
            result = -3;
          } else {
            NewRecord(nullptr);
          }
        }
        break;
      }
      case kGotoNew: NewRecord(nullptr); break;
      default:
        // A record number beyond the table is no record (the engine would
        // take the last one). The table's count decides, not the view's: the
        // marked records' view counts its marks, and its records keep their
        // numbers.
        if (code > 0 && code > ZetRltnRecordCount(source->GetRelationHandle())) {
          result = -3;
        } else if (const int32_t moved = source->MoveTo(StepOf(code)); moved < 0) {
          ShowStepCutShort(moved);
          result = -3;
        }
    }
  } catch (const std::exception& e) {
    ShowSourceFailure(e);
  }
  // Even after a caught exception the move ends through EndMove; result is then still 0, so the
  // record number comes back.
  return EndMove(result);
}

int32_t TDataDlg::StepOf(int32_t code) const {
  // In the marked records' view every record shown is marked: the next and
  // the previous mark are the next and the previous record shown, and past
  // the ends there is none, as past the last mark.
  if (!MarkedOnly) return code;
  if (code == kGotoNextMarked) return kGotoNext;
  return code == kGotoPreviousMarked ? kGotoPrevious : code;
}

// A pending record is written first; if it is refused, nothing is appended.
void TDataDlg::NewRecord(const char* linkInfo) {
  TDataSource* source = GetDataSource();
  if (!source || !WriteRecord(true)) return;
  // The engine's tables are set back to this view's cursors before appending.
  RestoreTables();
  try {
    // Non-empty link information appends through AppendWidhLinkInfo; a null or empty one appends a
    // plain record.
    if (linkInfo && *linkInfo) source->AppendWidhLinkInfo(linkInfo);
    else source->Append();
  } catch (const std::exception& e) {
    ShowSourceFailure(e);
  }
  // Every field element is redrawn, memos and pictures included, before the controls learn the
  // mode.
  RedrawAllElements(true);
  TellRecordMode();
}

int32_t TDataDlg::MoveBy(int32_t count) {
  TDataSource* source = GetDataSource();
  // A step of 0 needs no navigation permission; any other count does.
  if ((count != 0 && !(Permissions & kPermitNavigate)) || !source) return -1;
  // Returns -2 when the pending record cannot be written; otherwise the result is EndMove's record
  // number.
  if (!WriteRecord(true)) return -2;
  try {
    ShowStepCutShort(source->MoveBy(count));
  } catch (const std::exception& e) {
    ShowSourceFailure(e);
  }
  return EndMove(0);
}

// With check false, the pending record of this view and of every embedded view with its own source
// is dropped without asking. With check true, the current control and the condition are validated,
// those embedded views are written first (a refusal from any of them stops here), a record with a
// gone link is refused, and then the record is posted. Browsing always gives true.
bool TDataDlg::WriteRecord(bool check) {
  TDataSource* source = GetDataSource();
  if (!source || source->GetMode() == kBrowsing) return true;
  if (!check) {
    for (Embedded& e : EmbeddedViews)
      if (!e.Shared()) e.view->WriteRecord(false);
    source->Cancel();
    Refreshed = Modified = false;
    return true;
  }
  if (!EvalSelection()) return false;
  for (Embedded& e : EmbeddedViews)
    if (!e.Shared() && !e.view->WriteRecord(true)) return false;
  // The record stays pending, and a box names the field, the record number and the table.
  if (const std::optional<TGoneLink> gone = FindGoneLink(source->GetTableHandle(), source->GetMode() == kAppending)) {
    win::NoteFailure();
    const std::string text = "Das Feld " + gone->field + " verweist auf den Datensatz Nummer " +
                             std::to_string(gone->number) + " der Tabelle " + gone->table +
                             ", den es nicht mehr gibt. Der Datensatz wird so nicht gespeichert.";
    kxapp::AppMessageBox(GetHandle(), text.c_str(), kCaptionSaveFailed, win::MB_OK | win::MB_ICONEXCLAMATION, 0);
    return false;
  }
  int32_t result;
  // A table that other users hold makes the write wait in the monitor.
  source->LockWait = [this] { return ShowNetMonitor(true); };
  try {
    result = source->Post();
  } catch (const std::exception&) {
    source->LockWait = nullptr;
    shell::ShowZetError(GetHandle(), kCaptionSaveFailed);
    return false;
  }
  source->LockWait = nullptr;
  // 0 is a successful write; the typing flags are cleared with it.
  if (result == 0) {
    Refreshed = Modified = false;
    return true;
  }
  // The user gave up waiting: the record stays pending, without a box.
  if (result == win::IDCANCEL) return false;
  const uint16_t style = win::MB_OK | win::MB_ICONEXCLAMATION;
  win::NoteFailure();
  if (result == kPostNotWritten)
    kxapp::AppMessageBox(GetHandle(), "Der Schreibvorgang wurde abgebrochen.", kCaptionSaveFailed, style, 0);
  else if (result == kConfirmDuplicate)
    kxapp::AppMessageBox(GetHandle(), "Dieser Datensatz ist schon in der Tabelle vorhanden.", kCaptionSaveFailed,
                         style, 0);
  else
    shell::ShowZetError(GetHandle(), kCaptionSaveFailed);
  return false;
}

// Browsing passes. Otherwise the current control must commit, and then the form's condition, if
// any, is compiled and evaluated for the record. An answer above 0 rejects the record, showing the
// form's message when there is one; an answer below 0 shows an engine error but lets the record
// pass.
bool TDataDlg::EvalSelection() {
  TDataSource* source = GetDataSource();
  if (!source || source->GetMode() == kBrowsing) return true;
  if (CurrentCtl && !ValidateCurrentCtl(true)) return false;
  auto* form = dynamic_cast<forms::TZetMask*>(Mask);
  char condition[kTextLength + 1] = "", message[kTextLength + 1] = "";
  if (form) form->GetConditionTexts(condition, sizeof condition, message, sizeof message);
  if (!condition[0]) return true;
  const int32_t table = source->GetTableHandle();
  uint8_t tokens[forms::kTokenBufferSize] = {};
  // Any answer but 0 is a failure of the compiler, whatever its sign.
  const int32_t compiled = ZetTokenizeSelection(table, tokens, condition);
  // A compiler failure counts as an evaluation answer of -1.
  const int32_t result = compiled == 0 ? ZetEvalSelection(table, tokens) : -1;
  if (result > 0) {
    if (message[0])
      kxapp::AppMessageBox(GetHandle(), message, "Ung\xfcltiger Feldinhalt", win::MB_OKCANCEL | win::MB_ICONINFORMATION,
                           0);
    return false;
  }
  if (result < 0) ShowEngineError(kCaptionBadCondition);
  // Once the condition passes, relation controls commit their content.
  for (forms::TMaskCtl* ctl : Ctls)
    if (ctl->GetElementKind() == forms::kCodeRelation) ctl->Commit(true);
  return true;
}

// Returns -1 without a source, without records, or without the delete and navigation permissions;
// -4 when the user declines; -3 when the condition rejects the record; -2 when the delete fails;
// and 0 when done. An exception counts as a failed delete.
int32_t TDataDlg::DeleteRecord(bool confirm) {
  TDataSource* source = GetDataSource();
  if (!source || source->GetRecordCount() <= 0 || !(Permissions & kPermitDelete) ||
      !(Permissions & kPermitNavigate))
    return -1;
  if (confirm && Ask(GetHandle(), "Wollen Sie den selektierten Datensatz l\xf6schen?", "Datensatz l\xf6schen") != win::IDOK)
    return -4;
  if (!EvalSelection()) return -3;
  int32_t result;
  try {
    result = source->Delete();
  } catch (const std::exception&) {
    result = -1;
  }
  if (result < 0) {
    // Without confirmation, the caller learns of the failure only from -2.
    if (confirm) shell::ShowZetError(GetHandle(), "Satz kann nicht gel\xf6scht werden.");
    return -2;
  }
  // The view now stands on another record, as after a move: the edit switch
  // puts it into editing and the controls learn the record mode.
  if (source->GetRecordCount() > 0) EndMove(0);
  else TellRecordMode();
  if (GetHandle()) win::SetFocus(GetHandle());
  return 0;
}

bool TDataDlg::CanUndoRecord() {
  const int32_t mode = GetRecordMode();
  // Undo needs a switch on and something to drop: a new record, fields changed while editing, or
  // typing in a control.
  return (AppendMode || EditMode) && (mode == kAppending || (mode == kEditing && FieldsChanged) || IsModified());
}

void TDataDlg::UndoRecord() {
  // The question names the record the undo drops: a new one only while one
  // is being appended, else the stored record being changed.
  if (!CanUndoRecord()) return;
  const char* question = GetRecordMode() == kAppending
                             ? "Wollen Sie den neuen Datensatz zur\xfc" "cknehmen?"
                             : "Wollen Sie alle \xc4nderungen am aktuellen Datensatz zur\xfc" "cknehmen?";
  if (Ask(GetHandle(), question, "R\xfc" "ckg\xe4ngig: Datensatz") != win::IDOK) return;
  // The pending record is dropped without asking again, and MoveBy(0) shows the stored record,
  // holding it again when the edit switch is on.
  WriteRecord(false);
  MoveBy(0);
}

// --- marks, orders, status, requests ---

namespace {

// The marked order's list as the user's marks while the step runs (the
// engine moves the list each way), then the order over what it left.
template <class Step>
int32_t OnMarkedOrderList(TDataSource& source, Step step) {
  ZetTableSetAccess(source.GetTableHandle(), kNumberAccess, 1);
  const int32_t result = step();
  // Whatever step returns, the marked order is set again afterwards.
  source.SetAccess(kMarkedAccess);
  return result;
}

}  // namespace

void EmptyMarkedOrder(TDataSource& source) {
  OnMarkedOrderList(source, [&source] {
    source.UnmarkAll();
    return 0;
  });
}

int32_t SortMarkedOrder(TDataSource& source, const char* keyDescription) {
  return OnMarkedOrderList(source, [&] { return source.SortMarked(keyDescription); });
}

void TDataDlg::ToggleMark() {
  TDataSource* source = GetDataSource();
  if (!source) return;
  if (source->IsMarked(-1)) source->UnmarkCurrent();
  else source->MarkCurrent();
}

int32_t TDataDlg::MarkCount() {
  TDataSource* source = GetDataSource();
  if (!source) return 0;
  // In the marked records' view every record shown is a mark, so the count of records is the count
  // of marks.
  return MarkedOnly ? source->GetRecordCount() : ZetTableGetNumMarks(source->GetTableHandle());
}

void TDataDlg::UnmarkAll(bool confirm) {
  TDataSource* source = GetDataSource();
  // Nothing happens without a source or without marks; the question is asked only when confirm is
  // set.
  if (!source || MarkCount() <= 0) return;
  if (confirm && Ask(GetHandle(), "Alle Markierungen werden entfernt.", "Alle Markierungen entfernen") != win::IDOK)
    return;
  // In the marked records' view, the marks are emptied through the number order, and the marked
  // order is set again afterwards.
  if (MarkedOnly) EmptyMarkedOrder(*source);
  else source->UnmarkAll();
  UpdateStatus(kStatusMark | kStatusPosition);
}

// Mode 0 sets the order. Mode 1 sets it too, but in the marked records' view it sorts the marks by
// that order instead. Mode 2 shows the marked records in that order. An empty name means the
// current order. The pending record is written first, and a refusal changes nothing.
bool TDataDlg::SelectAccess(const char* name, int32_t mode) {
  TDataSource* source = GetDataSource();
  if (!source || !WriteRecord(true)) return false;
  char order[kOrderNameLength + 1];
  kxstring::StrLCopy(order, name && *name ? name : AccessName, kOrderNameLength);
  const bool keepMarked = mode == 1 && MarkedOnly;
  bool result;
  if (mode == 0 || (mode == 1 && !MarkedOnly)) {
    result = source->SetAccess(order);
  } else {
    // "Nummer" keeps the marks in the order they were set; an index sorts
    // them by its key. While only the marked records show, the records
    // shown are sorted, and a sort that fails leaves them shown as they
    // were.
    const bool byIndex = !SameText(order, kNumberAccess);
    char description[kTextLength + 1] = "";
    if (byIndex) source->GetIndexDesc(order, description, kTextLength, 1);
    if (keepMarked && byIndex) {
      result = SortMarkedOrder(*source, description) == 0;
    } else {
      // Example, mode 2 with the number order: byIndex is false, so result is true without a sort,
      // and the marked order is set.
      if (keepMarked) source->SetAccess(kNumberAccess);
      result = !byIndex || source->SortMarked(description) == 0;
      if (result) source->SetAccess(kMarkedAccess);
    }
  }
  // Only success stores the name and the mode and forgets the marks' sort text; a failure leaves
  // them as they were.
  if (result) {
    kxstring::StrLCopy(AccessName, order, sizeof AccessName - 1);
    MarkedOnly = mode == 2 || keepMarked;
    MarksOrder.clear();
  }
  // The record was written and the view may stand on another record: the
  // order's change ends as a move does (rule 17).
  EndMove(0);
  if (result) UpdateStatus(kStatusAll);
  return result;
}

void TDataDlg::MarksSortedBy(const char* description) {
  // Outside the marked records' view the text is ignored.
  if (!MarkedOnly) return;
  MarksOrder = description ? description : "";
  UpdateStatus(kStatusOrder);
}

void TDataDlg::AccessChanged() {
  // Starts from the number order. A source that reports the marked order leaves the name empty and
  // turns on the marked records' view.
  MarksOrder.clear();
  kxstring::StrLCopy(AccessName, kNumberAccess, sizeof AccessName - 1);
  TDataSource* source = GetDataSource();
  if (!source) return;
  source->GetAccess(AccessName, sizeof AccessName - 1);
  if (SameText(AccessName, kMarkedAccess)) {
    AccessName[0] = 0;
    MarkedOnly = true;
  }
}

void TDataDlg::GetRecNoCaption(char* buffer, int32_t size) const {
  // An empty order name is shown as the number order's name.
  kxstring::StrLCopy(buffer, AccessName[0] ? AccessName : kNumberAccess, size - 1);
}

// Sends up to four status parts to the parent: 1 is the current record's mark; 2 is
// "record:count"; 3 is whether all records or only marked ones show (sent with either of the first
// two); 4 is the order's description. Each text lives only until its send returns.
void TDataDlg::UpdateStatus(uint16_t parts) {
  TDataSource* source = GetDataSource();
  fw::TWindow* parent = GetParent();
  if (!source || !parent || !parent->GetHandle()) return;
  auto send = [parent](win::WPARAM part, const std::string& text) {
    parent->SendMessage(kMsgStatusText, part, reinterpret_cast<win::LPARAM>(text.c_str()));
  };
  if (parts & kStatusMark) send(1, source->IsMarked(-1) ? "*" : " ");
  if (parts & kStatusPosition) send(2, PositionText(source->GetRecNo(), source->GetRecordCount()));
  if (parts & (kStatusMark | kStatusPosition)) send(3, MarkedOnly ? "Auswahl" : "Alle");
  if (parts & kStatusOrder) {
    char description[kTextLength + 1] = "";
    // While marked records show, the sort text they were given wins over the order's description.
    if (MarkedOnly && !MarksOrder.empty()) {
      kxstring::StrLCopy(description, MarksOrder.c_str(), kTextLength);
    } else if (AccessName[0]) {
      source->GetIndexDesc(AccessName, description, kTextLength, 0);
      if (SameText(description, kNumberAccess)) kxstring::StrLCopy(description, "Datensatz-Nummer", kTextLength);
    }
    send(4, description);
  }
}

// The goto's own result is dropped: the request always answers 0, after the engine's tables are
// set back.
int32_t TDataDlg::RequestGoto(int32_t code) {
  GotoRecord(code);
  RestoreTables();
  return 0;
}

int32_t TDataDlg::ExecRequest(int32_t group, int32_t request, TRequestArgs& args) {
  // Only requests of kRequestGroup are handled; other groups, a missing source and unknown
  // requests answer -3.
  if (group != kRequestGroup) return -3;
  TDataSource* source = GetDataSource();
  if (!source) return -3;
  const int32_t table = source->GetTableHandle();
  // A missing argument is 0, and a value is truncated toward zero: -1.7 gives -1, and 3e9, beyond
  // int32, gives 0.
  auto number = [&args](size_t i) {
    const double v = i < args.Numbers.size() ? args.Numbers[i] : 0;
    // A value no 32-bit number holds counts as 0.
    return v >= -2147483648.0 && v <= 2147483647.0 ? int32_t(v) : 0;
  };
  switch (request) {
    case 0:
    case 26:
      // Request 0 closes as Cancel, and request 26 as OK.
      Command(request == 0 ? win::IDCANCEL : win::IDOK);
      // The window that is active now takes its tables back.
      if (fw::TMDIClient* client = MainClient())
        if (fw::TMDIChild* active = client->GetActiveMDIChild(); active && active->GetHandle())
          win::SendMessage(active->GetHandle(), win::WM_COMMAND, kCmSortOrder, 0);
      return 0;
    case 3: SetTabOverride(number(0), number(1), number(2), number(3)); return 0;
    case 28: TakeUpTableRecord(); return 0;
    case 29: {
      std::string name = args.Texts.empty() ? "" : args.Texts[0];
      // Order names as the user sees them map to the engine's names; any other name is cut to
      // kOrderNameLength.
      const std::string numberOrder = kxapp::LoadText(12201), markedOrder = kxapp::LoadText(12200);
      if (SameText(name.c_str(), numberOrder.c_str())) name = kNumberAccess;
      else if (SameText(name.c_str(), markedOrder.c_str())) name = kMarkedAccess;
      else name = name.substr(0, kOrderNameLength);
      // A refused order answers -4, and the table is not restored.
      if (!SelectAccess(name.c_str(), number(0))) return -4;
      ZetTableRestore(table);
      return 0;
    }
    case 31: {
      const int32_t result = GotoRecord(number(0));
      // The goto's result goes back in the first number, which is added when the caller passed
      // none.
      if (args.Numbers.empty()) args.Numbers.push_back(0);
      args.Numbers[0] = result;
      RestoreTables();
      return 0;
    }
    case 38: UnmarkAll(number(0) == 0); return 0;
    case 41: return RequestGoto(kGotoFirst);
    case 45: return RequestGoto(kGotoLast);
    case 52: return RequestGoto(kGotoNextMarked);
    case 53: return RequestGoto(kGotoNext);
    case 56: return RequestGoto(kGotoPreviousMarked);
    case 57: return RequestGoto(kGotoPrevious);
    case 47: {
      if (!CurrentCtl || !CurrentCtl->GetHandle()) return -3;
      win::SendMessage(CurrentCtl->GetHandle(), win::WM_COMMAND, kCmControlCommand, 0);
      RestoreTables();
      return 0;
    }
    case 49:
    case 50:
      // Request 49 unmarks and request 50 marks: the mark flips only when its state matches the
      // request, so 49 on a marked record unmarks it and on an unmarked one does nothing.
      if (source->IsMarked(-1) == (request == 49)) ToggleMark();
      ZetTableRestore(table);
      return 0;
    case 69:
      // The view's table is attached and its order and data read again, and the same is then done
      // for every view that shares the source.
      ZetTableAttach(table);
      AccessChanged();
      DataSetChanged();
      for (Embedded& e : EmbeddedViews)
        if (e.Shared()) {
          ZetTableAttach(e.view->GetDataSource()->GetTableHandle());
          e.view->AccessChanged();
          e.view->DataSetChanged();
        }
      return 0;
    case 72: ZetTableRestore(table); return 0;
  }
  return -3;
}

void TDataDlg::TakeUpTableRecord() {
  TDataSource* source = GetDataSource();
  // ExecRequest checked the source before calling this.
  const int32_t table = source->GetTableHandle();
  if (source->GetMode() != kBrowsing) {
    // The write loads the view's cursor into the table: the state the macro
    // left waits in a cursor of its own meanwhile. A record that cannot be
    // written keeps the view where it was, and the table with it.
    const int32_t kept = ZetTableClone(table);
    if (kept > 0) ZetTableAttach(kept);
    const bool written = WriteRecord(true);
    if (kept > 0) {
      // The cursor kept aside is restored only when the write succeeded; it is deleted either way.
      if (written) ZetTableRestore(kept);
      ZetTableDelete(kept);
    }
    if (!written) {
      ZetTableRestore(table);
      return;
    }
  }
  // The step of 0 runs on the view's attached table; EndMove then ends it as it ends any move.
  ZetTableAttach(table);
  try {
    source->MoveBy(0);
  } catch (const std::exception& e) {
    ShowSourceFailure(e);
  }
  EndMove(0);
}

void TDataDlg::RestoreTables() {
  // Embedded views with their own source are restored first, and this view's table last.
  for (Embedded& e : EmbeddedViews)
    if (!e.Shared() && e.view->GetDataSource()) ZetTableRestore(e.view->GetDataSource()->GetTableHandle());
  if (TDataSource* source = GetDataSource()) ZetTableRestore(source->GetTableHandle());
}

// --- embedded views ---

void TDataDlg::AddEmbeddedView(TDataDlg* view, const char* sourceName, uint16_t style) {
  EmbeddedViews.push_back({view, sourceName ? sourceName : "", style});
  // Shared views follow this view's choice on held records.
  if (EmbeddedViews.back().Shared()) view->SetReadsHeldRecords(ReadsHeldRecords);
}

void TDataDlg::SetReadsHeldRecords(bool on) {
  ReadsHeldRecords = on;
  for (Embedded& e : EmbeddedViews)
    if (e.Shared()) e.view->SetReadsHeldRecords(on);
}

void TDataDlg::RemoveEmbeddedView(TDataDlg* view) {
  // Every entry for the view goes; the view itself is not deleted.
  std::erase_if(EmbeddedViews, [view](const Embedded& e) { return e.view == view; });
}

TDataDlg* TDataDlg::FindMaskBrowser(int32_t table) {
  // Searched depth first: this view, then each embedded view together with its own embedded views,
  // in turn.
  if (GetDataSource() && GetDataSource()->GetTableHandle() == table) return this;
  for (Embedded& e : EmbeddedViews)
    if (TDataDlg* found = e.view->FindMaskBrowser(table)) return found;
  return nullptr;
}

TMaskBrowser* TDataDlg::FindMaskBrowser(const char* name) const {
  // Element names count to their first 39 characters.
  const std::string wanted = std::string(name ? name : "").substr(0, kElementNameLength);
  if (wanted.empty()) return nullptr;
  // Only browser controls are compared, case-insensitively, and the first match wins.
  for (forms::TMaskCtl* ctl : Ctls)
    if (auto* browser = dynamic_cast<TMaskBrowser*>(ctl))
      if (const char* own = browser->GetElement() ? browser->GetElement()->GetName() : nullptr;
          own && SameText(std::string(own).substr(0, kElementNameLength).c_str(), wanted.c_str()))
        return browser;
  return nullptr;
}

// --- activity and the source's notifications ---

void TDataDlg::SetActive(bool on) {
  // Setting the state already held does nothing. Otherwise every embedded view follows, and
  // activation reads the data anew.
  if (on == Active) return;
  Active = on;
  for (Embedded& e : EmbeddedViews) e.view->SetActive(on);
  if (on) DataSetChanged();
}

void TDataDlg::Activate() {
  SetActive(true);
  if (GetHandle()) Show(win::SW_SHOW);
  if (!(Flags & kViewEventsOff)) RunFormEvent(kEventOpen);
}

void TDataDlg::RefreshRecord() {
  if (Mask) Mask->NotifyElements();
  Refreshed = true;
  RedrawAllElements(true);
}

void TDataDlg::RecordModeEnded() {
  // An inactive view skips the refresh and the status.
  if (!Active) return;
  RefreshRecord();
  UpdateStatus(kStatusMark | kStatusPosition);
}

void TDataDlg::RecordModeStarted() {
  // Cleared on each mode start, so FieldsChanged covers only changes made during this edit.
  FieldsChanged = false;
  if (GetRecordMode() != kBrowsing) RunFormEvent(kEventBeginEdit);
}

void TDataDlg::RecordPosted() {
  if (!Active) return;
  RefreshRecord();
  UpdateStatus(kStatusMark | kStatusPosition);
  RunFormEvent(kEventAfterWrite);
}

bool TDataDlg::BeforePost() {
  // The before-write event runs only while the view is active; the post is never refused from
  // here.
  if (Active) RunFormEvent(kEventBeforeWrite);
  return true;
}

void TDataDlg::RecordDeleted() {
  if (!Active) return;
  RefreshRecord();
  UpdateStatus(kStatusMark | kStatusPosition);
}

void TDataDlg::RecordModeChanged(int32_t mode) {
  // ToldMode is what the controls were last told; TellRecordMode compares against it.
  ToldMode = mode;
  for (forms::TMaskCtl* ctl : Ctls) ctl->RecordModeChanged();
}

void TDataDlg::TellRecordMode() {
  const int32_t now = GetRecordMode();
  // Only a change across browsing and not browsing is told, so going from editing to appending
  // tells the controls nothing. Embedded views are asked each time.
  if ((ToldMode != kBrowsing) != (now != kBrowsing)) RecordModeChanged(now);
  for (Embedded& e : EmbeddedViews) e.view->TellRecordMode();
}

bool TDataDlg::IsModified() {
  // The view's own flag, once set, wins; otherwise any control with typing counts.
  if (Modified) return true;
  for (forms::TMaskCtl* ctl : Ctls)
    if (ctl->IsModified()) return true;
  return false;
}

// --- controls ---

void TDataDlg::FormToWindow(kxobject::TRect& rect) {
  win::POINT points[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  // LogicalToDevice applies the form mapping and then the scroll offset, so the rectangle ends up
  // in window pixels as scrolled.
  LogicalToDevice(points, 2);
  rect = {points[0].x, points[0].y, points[1].x, points[1].y};
}

// Returns nullptr without a form, for an index outside the form's formats, or without a font. The
// result points into DeviceFonts, which holds one slot per format.
const win::LOGFONT* TDataDlg::GetScaledFont(int16_t index) {
  if (!Mask || index < 0 || index >= Mask->GetFormatCount()) return nullptr;
  const kxfont::TKxFont* font = Mask->GetRealFont(index);
  if (!font) return nullptr;
  // Realised through the form's mapping, as the form's own text is.
  const win::LOGFONT formFont = FormDC->SelectFont(font->LogFont);
  DeviceFonts.resize(size_t(Mask->GetFormatCount()));
  DeviceFonts[size_t(index)] = FormDC->DeviceFont()->LogFont();
  FormDC->SelectFont(formFont);
  return &DeviceFonts[size_t(index)];
}

void TDataDlg::CreateScaledFonts() {
  // Without a window only the form's fonts are rebuilt. With one, the controls also take the new
  // fonts, the page reloads and everything repaints.
  if (Mask) Mask->RebuildFontVector(*FormDC);
  if (!GetHandle()) return;
  for (forms::TMaskCtl* ctl : Ctls) ctl->UpdateFont();
  ReloadPage();
  Invalidate();
}

int32_t TDataDlg::ShowNetMonitor(bool waiting) {
  TDataSource* source = GetDataSource();
  // Only one monitor runs at a time: without a source, or with one already open, the answer is
  // IDCANCEL.
  if (!source || NetMonitor) return win::IDCANCEL;
  fw::TApplication* app = fw::TApplication::Current();
  shell::TNetMonitor monitor(app ? app->GetMainWindow() : nullptr, source, waiting);
  // NetMonitor points at this stack object only while it runs; ResetView finishes the monitor
  // through this pointer.
  NetMonitor = &monitor;
  const int32_t result = monitor.Execute();
  NetMonitor = nullptr;
  return result;
}

fw::TMDIClient* TDataDlg::MainClient() {
  fw::TApplication* app = fw::TApplication::Current();
  auto* main = app ? dynamic_cast<fw::TMDIFrame*>(app->GetMainWindow()) : nullptr;
  return main ? main->GetClientWindow() : nullptr;
}

void TDataDlg::ActivateMdiChild() {
  fw::TMDIClient* client = MainClient();
  if (!client || !client->GetHandle()) return;
  // Walks up from the view's parent to the first MDI child and activates it; if there is none,
  // nothing happens.
  for (win::HWND h = GetHandle() ? win::GetParent(GetHandle()) : win::HWND(); h; h = win::GetParent(h))
    if (dynamic_cast<fw::TMDIChild*>(fw::TWindow::FromHandle(h))) {
      win::SendMessage(client->GetHandle(), win::WM_MDIACTIVATE, win::WPARAM(h.id), 0);
      return;
    }
}

win::HWND TDataDlg::GetMainWindow() {
  fw::TApplication* app = fw::TApplication::Current();
  fw::TWindow* main = app ? app->GetMainWindow() : nullptr;
  return main ? main->GetHandle() : win::HWND();
}

win::HWND TDataDlg::GetMdiClient() {
  const fw::TMDIClient* client = MainClient();
  return client ? client->GetHandle() : win::HWND();
}

void TDataDlg::ShowEngineError(const char* caption) { shell::ShowZetError(GetHandle(), caption); }

forms::TMaskCtl* TDataDlg::CreateCtlFor(forms::TMaskElement* element, bool onDemand) {
  // Unless the control is asked for on demand, only elements with a permanent control get one now.
  if (!onDemand && !HasPermanentCtl(*element, (Flags & kViewAltCtlRule) != 0)) return nullptr;
  forms::TMaskCtl* ctl = forms::RootCtlFactory().CreateCtl(this, element);
  if (!ctl) return nullptr;
  // Each control starts a group and stays hidden until its page is shown.
  ctl->Attr.Style = (ctl->Attr.Style | win::WS_GROUP) & ~win::WS_VISIBLE;
  // The control takes the next id and reserves as many ids as it uses: with NextCtlId 10 and an id
  // count of 3 it gets 11, NextCtlId becomes 13, and a combo button would get 14.
  ctl->Attr.Id = NextCtlId + 1;
  NextCtlId += ctl->GetIdCount();
  Ctls.push_back(ctl);
  kxobject::TRect r;
  ElementRect(*element, r);
  auto* edit = dynamic_cast<forms::TMaskEdit*>(ctl);
  if (edit && WantsComboButton(*element, r.right <= r.left || r.bottom <= r.top)) {
    const char* caption = CodeOf(*element) == forms::kCodeLink ? "..." : "?";
    auto* button = new forms::TComboButton(this, ++NextCtlId, element, caption);
    button->Attr.Style &= ~win::WS_VISIBLE;
    edit->SetComboButton(button);
    Ctls.push_back(button);
  }
  // The control is placed last, once any combo button is attached.
  ctl->UpdatePosition();
  return ctl;
}

// Returns the first control showing the element, or nullptr when it has none.
forms::TMaskCtl* TDataDlg::CtlOfElement(const forms::TMaskElement* element) const {
  for (forms::TMaskCtl* ctl : Ctls)
    if (ctl->GetElement() == element) return ctl;
  return nullptr;
}

void TDataDlg::CreateCtls() {
  if (!Mask) return;
  // The tooltip window is made once, with the first controls that have a window.
  if (GetHandle() && !ToolTip) {
    win::RegisterControlClasses();
    ToolTip = win::CreateWindowEx(0, win::kToolTipClass, "", win::WS_POPUP, 0, 0, 0, 0, GetHandle(), 0);
  }
  // The controls take the record mode as they are made (rule 18).
  ToldMode = GetRecordMode();
  // The callback gets the view through the void pointer passed last.
  Mask->ForEachElement([](forms::TMaskElement* e, void* self) { static_cast<TDataDlg*>(self)->CreateCtlFor(e, false); },
                       this);
  if (GetHandle()) {
    for (forms::TMaskCtl* ctl : Ctls)
      if (!ctl->GetHandle() && !ctl->Create()) {
        DestroyCtls();
        return;
      }
    // The page's own tools come when a page is shown.
    for (forms::TMaskCtl* ctl : Ctls) AddCtlTool(*ctl);
  }
  // StartTimers does nothing without a window.
  StartTimers();
}

void TDataDlg::DestroyCtls() {
  // Timers stop first, since their ids are element addresses; each control's tool goes before the
  // control itself.
  StopTimers();
  // Ctls is emptied before any control is deleted.
  for (forms::TMaskCtl* ctl : std::exchange(Ctls, {})) {
    RemoveCtlTool(*ctl);
    delete ctl;
  }
  // The current control and the on-demand control were among those deleted.
  CurrentCtl = EditCtl = nullptr;
  if (ToolTip) win::DestroyWindow(std::exchange(ToolTip, win::HWND()));
  PageTools = 0;
}

void TDataDlg::DeleteCtl(forms::TMaskCtl* ctl) {
  // The edit's combo button goes with it: both leave Ctls and the tooltip, their areas are
  // repainted, and both are deleted.
  auto* edit = dynamic_cast<forms::TMaskEdit*>(ctl);
  forms::TMaskCtl* button = edit ? edit->GetComboButton() : nullptr;
  for (forms::TMaskCtl* gone : {ctl, button}) {
    if (!gone) continue;
    std::erase(Ctls, gone);
    RemoveCtlTool(*gone);
    if (gone->GetHandle() && GetHandle()) {
      kxobject::TRect r;
      gone->GetBounds(r);
      win::RECT rect{r.left, r.top, r.right, r.bottom};
      win::InvalidateRect(GetHandle(), &rect, true);
    }
  }
  delete ctl;
  delete button;
}

void TDataDlg::RemoveEditCtl() {
  if (!EditCtl) return;
  // EditCtl is cleared before the delete, and CurrentCtl too when it is the same control.
  forms::TMaskCtl* ctl = std::exchange(EditCtl, nullptr);
  if (CurrentCtl == ctl) CurrentCtl = nullptr;
  DeleteCtl(ctl);
}

void TDataDlg::ShowPageCtls() {
  // Only controls of the current page are shown; controls without an element are hidden.
  for (forms::TMaskCtl* ctl : Ctls) ctl->Show(ctl->GetElement() && ctl->GetElement()->GetOwner() == CurrentPage, true);
  AddPageTools();
}

// Control tools are added only when the tooltip and the control's window exist; the text is asked
// for later through TTN_GETDISPINFO.
void TDataDlg::AddCtlTool(forms::TMaskCtl& ctl) {
  if (!ToolTip || !ctl.GetHandle()) return;
  win::TOOLINFO tool;
  tool.uFlags = win::TTF_IDISHWND;
  tool.hwnd = GetHandle();
  tool.uId = ctl.GetHandle().id;
  tool.lpszText = win::LPSTR_TEXTCALLBACK;
  win::SendMessage(ToolTip, win::TTM_ADDTOOL, 0, reinterpret_cast<win::LPARAM>(&tool));
}

void TDataDlg::RemoveCtlTool(forms::TMaskCtl& ctl) {
  if (!ToolTip || !ctl.GetHandle()) return;
  win::TOOLINFO tool;
  tool.uFlags = win::TTF_IDISHWND;
  tool.hwnd = GetHandle();
  tool.uId = ctl.GetHandle().id;
  win::SendMessage(ToolTip, win::TTM_DELTOOL, 0, reinterpret_cast<win::LPARAM>(&tool));
}

// Page tools are identified by index and carry a rectangle; control tools are identified by window
// handle (TTF_IDISHWND). The old page's tools, ids 0 to PageTools - 1, are deleted before the new
// page's are added.
void TDataDlg::AddPageTools() {
  if (!ToolTip) return;
  win::TOOLINFO tool;
  tool.hwnd = GetHandle();
  for (int32_t i = 0; i < PageTools; ++i) {
    tool.uId = win::UINT_PTR(i);
    win::SendMessage(ToolTip, win::TTM_DELTOOL, 0, reinterpret_cast<win::LPARAM>(&tool));
  }
  PageTools = CurrentPage ? CurrentPage->Count : 0;
  tool.lpszText = win::LPSTR_TEXTCALLBACK;
  for (int32_t i = 0; i < PageTools; ++i) {
    kxobject::TRect r;
    ElementRect(*CurrentPage->ElementAt(i), r);
    tool.uId = win::UINT_PTR(i);
    tool.rect = {r.left, r.top, r.right, r.bottom};
    win::SendMessage(ToolTip, win::TTM_ADDTOOL, 0, reinterpret_cast<win::LPARAM>(&tool));
  }
}

// After the controls move, the page tools are rebuilt so their rectangles follow.
void TDataDlg::PlaceCtls() {
  for (forms::TMaskCtl* ctl : Ctls) ctl->UpdatePosition();
  AddPageTools();
}

void TDataDlg::HandleToolTipNotify(win::NMHDR& header) {
  if (header.code != win::TTN_GETDISPINFO) return;
  auto& info = reinterpret_cast<win::NMTTDISPINFO&>(header);
  const forms::TMaskElement* element = nullptr;
  // A window tool names the control through its handle. A page tool names the element through its
  // index on the current page, and an index past the page finds nothing.
  if (info.uFlags & win::TTF_IDISHWND) {
    // The view's own window, and any window that is no control, has no hint.
    const win::HWND window(uint32_t(header.idFrom));
    if (auto* ctl = dynamic_cast<forms::TMaskCtl*>(fw::TWindow::FromHandle(window)); ctl && window != GetHandle())
      element = ctl->GetElement();
  } else if (CurrentPage && header.idFrom < win::UINT_PTR(CurrentPage->Count)) {
    element = CurrentPage->ElementAt(int32_t(header.idFrom));
  }
  const std::string hint = element ? HintOf(*element) : std::string();
  // The hint, at most kHintLength characters, is copied with its terminator into the
  // notification's own buffer.
  std::memcpy(info.szText, hint.c_str(), hint.size() + 1);
  info.lpszText = info.szText;
}

kxfont::COLORREF TDataDlg::PageColor() const {
  // A transparent page, or no page, shows the button face colour.
  const kxfont::COLORREF page = CurrentPage ? CurrentPage->GetColor() : kxfont::kTransparentColor;
  return page == kxfont::kTransparentColor ? win::GetSysColor(win::COLOR_BTNFACE) : page;
}

win::LRESULT TDataDlg::CtlColor(win::UINT msg, win::Dc& dc, win::HWND window) {
  auto* ctl = dynamic_cast<forms::TMaskCtl*>(fw::TWindow::FromHandle(window));
  const forms::TMaskElement* element = ctl ? ctl->GetElement() : nullptr;
  // A transparent element shows the page behind it.
  const auto elementColor = [&] {
    const kxfont::COLORREF c = element->GetColor();
    return c == kxfont::kTransparentColor ? PageColor() : c;
  };
  kxfont::COLORREF back = win::GetSysColor(win::COLOR_WINDOW);
  // A writable edit keeps the window colour; a read-only one shows its element's colours.
  if (dynamic_cast<forms::TMaskEdit*>(ctl)) {
    if (element && (win::GetWindowLongPtr(window, win::GWL_STYLE) & win::ES_READONLY)) {
      dc.SetTextColor(element->GetFontColor());
      back = elementColor();
    }
  } else if (msg == win::WM_CTLCOLORSTATIC || msg == win::WM_CTLCOLORBTN) {
    dc.SetTextColor(element ? element->GetFontColor() : win::RGB(0, 0, 0));
    back = element ? elementColor() : PageColor();
  } else if (msg == win::WM_CTLCOLORDLG || msg == win::WM_CTLCOLORSCROLLBAR) {
    back = PageColor();
  }
  dc.SetBkColor(back);
  // A new brush is made for each message and held in CtlBrush; its address is the answer.
  CtlBrush = win::CreateSolidBrush(back);
  return reinterpret_cast<win::LRESULT>(&CtlBrush);
}

void TDataDlg::RefreshElements() {
  // Typing in the current control is moved into its field first; a refused transfer leaves the
  // elements as they are.
  if (CurrentCtl && CurrentCtl->IsModified()) {
    Modified = true;
    if (!CurrentCtl->Transfer(forms::kToField)) return;
  }
  RefreshRecord();
}

bool TDataDlg::ValidateCurrentCtl(bool commit) {
  if (!CurrentCtl) return true;
  // Modified latches: once set, it stays until a write or a cancel clears it.
  if (!Modified) Modified = CurrentCtl->IsModified();
  return CurrentCtl->Commit(commit);
}

void TDataDlg::RedrawElement(forms::TMaskElement& element) {
  // An element with a control refreshes that control. One without is repainted only when it stands
  // on the current page of an open window.
  if (forms::TMaskCtl* ctl = CtlOfElement(&element)) {
    ctl->Refresh();
    return;
  }
  if (!GetHandle() || element.GetOwner() != CurrentPage) return;
  kxobject::TRect r;
  ElementRect(element, r);
  win::RECT rect{r.left, r.top, r.right, r.bottom};
  win::InvalidateRect(GetHandle(), &rect, true);
}

void TDataDlg::FieldChanged(int32_t fieldNo) {
  TDataSource* source = GetDataSource();
  // FieldsChanged is set only while editing; CanUndoRecord and Untouched read it.
  if (source && source->GetMode() == kEditing) FieldsChanged = true;
  if (!CurrentPage || !source) return;
  for (int32_t i = 0; i < CurrentPage->Count; ++i) {
    forms::TMaskElement* e = CurrentPage->ElementAt(i);
    if (e == CurrentElement) continue;
    const auto* field = dynamic_cast<const forms::TMaskField*>(e);
    // Computed elements redraw on any change; field elements redraw when their field name resolves
    // to the changed field number.
    if (e->IsComputed() ||
        (field && CodeOf(*e) > 0 && source->GetFieldNo(field->FieldNameText().c_str()) == fieldNo))
      RedrawElement(*e);
  }
}

void TDataDlg::RedrawAllElements(bool force) {
  if (!Mask) return;
  for (int32_t p = 0; p < Mask->Count; ++p) {
    forms::TMaskPage* page = Mask->PageAt(p);
    for (int32_t i = 0; i < page->Count; ++i) {
      forms::TMaskElement* e = page->ElementAt(i);
      const int16_t code = CodeOf(*e);
      // Elements with codes below 1 redraw only when computed; memos and pictures redraw only when
      // forced.
      if (code < 1 ? e->IsComputed() : force || (code != forms::kCodeMemo && code != forms::kCodePicture))
        RedrawElement(*e);
    }
  }
}

// --- focus and actions ---

void TDataDlg::SetTabOverride(int32_t fwdElement, int32_t backElement, int32_t fwdPage, int32_t backPage) {
  // Element and page numbers count from 1, and 0 means no override; FocusElement clears all four.
  TabFwdElement = fwdElement;
  TabBackElement = backElement;
  TabFwdPage = fwdPage;
  TabBackPage = backPage;
}

forms::TMaskElement* TDataDlg::FindNextElement(const forms::TMaskElement* from, bool forward, bool wrap,
                                               bool onlyEnterable) {
  forms::TMaskPage* page = CurrentPage;
  const int32_t pageOverride = forward ? TabFwdPage : TabBackPage;
  // A page override counts from 1; one outside the form keeps the current page.
  if (Mask && pageOverride >= 1 && pageOverride <= Mask->Count) page = Mask->PageAt(pageOverride - 1);
  if (!page || page->Count == 0) return nullptr;
  const int32_t count = page->Count;
  int32_t start;
  // Element overrides count from 1. Forward, start is set one before the element's index, so the
  // first step lands on it: TabFwdElement 3 gives start 1 and a first candidate at index 2.
  // Backward, start is one after it, with the same effect.
  if (forward && TabFwdElement >= 1) start = TabFwdElement - 2;
  else if (!forward && TabBackElement >= 1) start = TabBackElement;
  else start = from ? page->IndexOf(const_cast<forms::TMaskElement*>(from)) : -1;
  // Without a start the search begins at the first (or last) element: the
  // start stands just before it. Every start is clamped into the page.
  if (start < 0 || start >= count) start = forward ? (start >= count ? count - 1 : -1) : (start < 0 ? 0 : count);
  const int32_t mode = GetRecordMode();
  int32_t i = start;
  for (int32_t steps = 0; steps < count; ++steps) {
    i += forward ? 1 : -1;
    if (i < 0 || i >= count) {
      if (!wrap) return nullptr;
      i = forward ? 0 : count - 1;
    }
    // Coming back to the start means every other element was tried.
    if (i == start) return nullptr;
    forms::TMaskElement* e = page->ElementAt(i);
    // onlyEnterable also asks the element whether it can be edited in the current record mode.
    if (IsFocusable(*e) && (!onlyEnterable || e->IsEditable(mode))) return e;
  }
  return nullptr;
}

bool TDataDlg::FocusElement(forms::TMaskElement* element) {
  // A non-focusable element is refused; a null element clears the focus.
  if (element && !IsFocusable(*element)) return false;
  // The on-demand control goes when the focus leaves it.
  if (!element || CtlOfElement(element) != CurrentCtl || !CurrentCtl) RemoveEditCtl();
  CurrentElement = element;
  if (element && CurrentPage) ElementSelected(CurrentPage->IndexOf(element));
  if (element) {
    CurrentCtl = CtlOfElement(element);
    kxobject::TRect r;
    ElementRect(*element, r);
    // An element without a permanent control, but with an area, gets a control on demand; if its
    // window cannot be made, that control goes again.
    if (!CurrentCtl && r.right > r.left && r.bottom > r.top && (EditCtl = CreateCtlFor(element, true))) {
      CurrentCtl = EditCtl;
      if (GetHandle() && !EditCtl->Create()) {
        RemoveEditCtl();
      } else if (GetHandle()) {
        AddCtlTool(*EditCtl);
        if (auto* edit = dynamic_cast<forms::TMaskEdit*>(EditCtl); edit && edit->GetComboButton())
          AddCtlTool(*edit->GetComboButton());
      }
    }
  }
  if (CurrentCtl && GetHandle()) {
    // A disabled view keeps the control hidden but still gives it the focus.
    if (win::IsWindowEnabled(GetHandle())) CurrentCtl->Show(true, true);
    CurrentCtl->SetFocus();
  }
  if (element && !(Flags & kViewSettingUp) && GetHandle()) {
    kxobject::TRect r;
    ElementRect(*element, r);
    const win::POINT offset = ScrollOffset();
    // ElementRect gives scrolled window coordinates; adding the offset undoes the scroll.
    ScrollIntoView({r.left + offset.x, r.top + offset.y, r.right + offset.x, r.bottom + offset.y});
  }
  if (!element && GetHandle()) win::SetFocus(GetHandle());
  // Tab overrides serve one focus change only.
  SetTabOverride(0, 0, 0, 0);
  return true;
}

// Direction 0 focuses the given element. Direction 2 is Enter: the next enterable element ahead,
// then the next page, then the next record. Any other direction steps like Tab, asking the parent
// at the page's end before wrapping. Returns false when validation or the search fails.
bool TDataDlg::SetCurrentCtl(int32_t direction, forms::TMaskElement* element) {
  // Choosing the element already current only gives its control the focus again.
  if (direction == 0 && element && element == CurrentElement) {
    if (CurrentCtl) CurrentCtl->SetFocus();
    return true;
  }
  const bool pending = GetRecordMode() != kBrowsing;
  // The current control must validate; its content is committed only while a record is pending.
  if (!ValidateCurrentCtl(pending)) return false;
  forms::TMaskElement* target = nullptr;
  if (direction == 0) {
    target = element;
  } else if (direction == 2) {
    target = FindNextElement(CurrentElement, true, false, pending);
  } else {
    target = FindNextElement(CurrentElement, direction > 0, false, false);
    if (!target) {
      fw::TWindow* parent = GetParent();
      if (parent && parent->GetHandle() &&
          parent->SendMessage(kMsgMaskNavigate, win::WPARAM(direction), win::LPARAM(0)) != 0)
        return true;
      target = FindNextElement(CurrentElement, direction > 0, true, false);
    }
  }
  if (!target && direction == 2) {
    // With no element left ahead, the next page is tried. Failing that, the record moves on (or a
    // new one is appended) and a page is selected again, and the first element takes the focus, an
    // enterable one only while editing.
    if (!SelectPage(-2)) {
      GotoRecord(GetRecordMode() == kAppending ? kGotoNew : kGotoNext);
      SelectPage(-4);
    }
    return FocusElement(FindNextElement(nullptr, true, false, GetRecordMode() == kEditing));
  }
  if (!target || !IsFocusable(*target)) return false;
  // Both are cleared before the page switch; FocusElement sets them again.
  CurrentElement = nullptr;
  CurrentCtl = nullptr;
  if (Mask) {
    for (int32_t p = 0; p < Mask->Count; ++p)
      if (Mask->PageAt(p) == target->GetOwner()) {
        SelectPage(p);
        break;
      }
  }
  return FocusElement(target);
}

// Empty text does nothing. A macro action sends its text as a macro. Any other action is an
// expression, solved against the view's table into an address that is then opened. Returns the
// opener's process id, -1 with a message when opening fails, or 0 otherwise.
int32_t TDataDlg::RunElementAction(const forms::TKxAction& action) {
  const char* text = action.Text.CStr();
  if (!text || !*text) return 0;
  if (action.Kind == forms::TKxAction::kMacro) {
    RunEventText(kMacroLoadModule, text);
    return 0;
  }
  TDataSource* source = GetDataSource();
  uint8_t tokens[forms::kTokenBufferSize] = {};
  char address[kTextLength + 1] = "";
  const int32_t table = source ? source->GetTableHandle() : 0;
  // Without a source, the expression is solved against table 0.
  if (ZetTokenize(table, tokens, text) != 0 || ZetSolve(table, address, tokens, kTextLength, 2) != 0) {
    kxapp::AppMessageBox(GetHandle(), "The expression cannot not be evaluated.", "Cannot show URL",
                         win::MB_OK | win::MB_ICONINFORMATION, 0);
    return 0;
  }
  // An address that would read as an option of the opener is not opened.
  const int pid = address[0] && address[0] != '-' ? platform::OpenDocument(address) : -1;
  if (pid < 0)
    kxapp::AppMessageBox(GetHandle(), "The URL could not be opened. There is no web browser available.",
                         "Cannot Show URL", win::MB_OK | win::MB_ICONINFORMATION, 0);
  return pid;
}

void TDataDlg::RunEventText(win::WPARAM code, const char* text) {
  if (!text || !*text) return;
  fw::TApplication* app = fw::TApplication::Current();
  fw::TWindow* main = app ? app->GetMainWindow() : nullptr;
  if (!main || !main->GetHandle()) return;
  // The copy is the receiver's to free when the code says so, else ours.
  std::unique_ptr<char[]> copy(new char[kTextLength + 1]);
  // At most kTextLength characters are sent.
  kxstring::StrLCopy(copy.get(), text, kTextLength);
  TMacroRequest request{GetHandle(), copy.get()};
  // With kMacroFreeText the receiver frees the copy; otherwise it is freed here after the send
  // returns.
  if (code & kMacroFreeText) copy.release();
  main->SendMessage(kMsgExecMacroText, code, reinterpret_cast<win::LPARAM>(&request));
}

void TDataDlg::RunFormEvent(int32_t number) {
  if (Flags & kViewEventsOff) return;
  // Before-write and after-write events are sent without kMacroFreeText, so their copy is freed
  // here; every other event hands the copy to the receiver.
  if (auto* form = dynamic_cast<forms::TZetMask*>(Mask))
    RunEventText(number == kEventBeforeWrite || number == kEventAfterWrite ? kMacroLoadModule
                                                                             : kMacroLoadModule | kMacroFreeText,
                 form->GetFormText(number));
}

void TDataDlg::StartTimers() {
  if ((Flags & kViewEventsOff) || !Mask || !GetHandle()) return;
  Mask->ForEachElement(
      [](forms::TMaskElement* e, void* self) {
        auto* dlg = static_cast<TDataDlg*>(self);
        // The element's address is its timer id; WM_TIMER tells such ids from small ones by size
        // and checks them against Timers.
        if (const uint32_t period = TimerPeriod(*e)) {
          win::SetTimer(dlg->GetHandle(), reinterpret_cast<win::UINT_PTR>(e), period);
          dlg->Timers.push_back(e);
        }
      },
      this);
}

void TDataDlg::StopTimers() {
  // Each timer set by StartTimers is killed by its element's address.
  for (forms::TMaskElement* e : Timers) win::KillTimer(GetHandle(), reinterpret_cast<win::UINT_PTR>(e));
  Timers.clear();
}

// --- geometry ---

void TDataDlg::SetScale(int vx, int vy, int wx, int wy) {
  // Anisotropic mapping scales x by vx / wx and y by vy / wy; with vx 4 and wx 10, 100 form units
  // become 40 pixels.
  FormDC->SetMapMode(win::MM_ANISOTROPIC);
  FormDC->SetWindowOrgEx(0, 0);
  FormDC->SetViewportOrgEx(0, 0);
  FormDC->SetWindowExtEx(wx, wy);
  FormDC->SetViewportExtEx(vx, vy);
  ++ScaleCount;
  if (GetHandle()) Invalidate();
}

win::POINT TDataDlg::ScrollOffset() const {
  if (!Scroller) return {0, 0};
  // Scroll positions times their units give the offset in pixels.
  return {int(Scroller->XPos * Scroller->XUnit), int(Scroller->YPos * Scroller->YUnit)};
}

void TDataDlg::LogicalToDevice(win::POINT* points, int count) const {
  // DeviceToLogical undoes exactly this, in reverse order.
  FormDC->LPtoDP(std::span<win::POINT>(points, size_t(count)));
  const win::POINT offset = ScrollOffset();
  for (int i = 0; i < count; ++i) {
    points[i].x -= offset.x;
    points[i].y -= offset.y;
  }
}

void TDataDlg::DeviceToLogical(win::POINT* points, int count) const {
  const win::POINT offset = ScrollOffset();
  for (int i = 0; i < count; ++i) {
    points[i].x += offset.x;
    points[i].y += offset.y;
  }
  FormDC->DPtoLP(std::span<win::POINT>(points, size_t(count)));
}

// --- the window ---

void TDataDlg::SetupWindow() {
  fw::TDialog::SetupWindow();
  const auto style = win::GetWindowLongPtr(GetHandle(), win::GWL_STYLE);
  if (Scroller) {
    Scroller->HasVScrollBar = (style & win::WS_VSCROLL) != 0;
    Scroller->HasHScrollBar = (style & win::WS_HSCROLL) != 0;
  }
  // Child windows are clipped out of the view's painting.
  win::SetWindowLongPtr(GetHandle(), win::GWL_STYLE, style | win::WS_CLIPCHILDREN);
  SetCaption(Caption.c_str());
  // The view registers with the source once, when its window is set up.
  if (TDataSource* source = GetDataSource(); source && !ViewAdded) {
    source->AddView(&View);
    ViewAdded = true;
  }
  try {
    Rebuild();
  } catch (const std::exception& error) {
    // A failed build keeps its message, leaves no controls, and skips notifying the elements.
    SetupError = error.what();
    DestroyCtls();
  }
  // From here on, FocusElement scrolls elements into view.
  Flags &= ~kViewSettingUp;
  if (Mask && SetupError.empty()) Mask->NotifyElements();
  Refreshed = true;
}

void TDataDlg::CleanupWindow() {
  // The close event runs while the controls still exist; the view then leaves the source.
  RunFormEvent(kEventClose);
  DestroyCtls();
  if (TDataSource* source = GetDataSource(); source && ViewAdded) {
    source->RemoveView(&View);
    ViewAdded = false;
  }
  fw::TDialog::CleanupWindow();
}

void TDataDlg::Command(int id) {
  switch (id) {
    // In a modal run, OK ends the run only when Save succeeds (code 1), while Cancel always ends
    // it (code 2). Otherwise a modal dialog closes itself, and a modeless view tells its parent, 1
    // for OK and 0 for Cancel.
    case win::IDOK:
      if (!(Flags & kViewModalRun)) {
        if (IsModal()) CmOk();
        else if (GetParent()) GetParent()->SendMessage(kMsgViewClosed, 1);
      } else if (Save()) {
        Flags &= ~kViewModalRun;
        win::EndModal(1);
      }
      return;
    case win::IDCANCEL:
      if (!(Flags & kViewModalRun)) {
        if (IsModal()) CmCancel();
        else if (GetParent()) GetParent()->SendMessage(kMsgViewClosed, 0);
      } else {
        Flags &= ~kViewModalRun;
        win::EndModal(2);
      }
      return;
    case kCmUndoRecord: UndoRecord(); return;
    case kCmDeleteRecord: DeleteRecord(true); return;
    case kCmFirstRecord: GotoRecord(kGotoFirst); return;
    case kCmPreviousRecord: GotoRecord(kGotoPrevious); return;
    case kCmNextRecord: GotoRecord(kGotoNext); return;
    case kCmLastRecord: GotoRecord(kGotoLast); return;
    case kCmPreviousMarked: GotoRecord(kGotoPreviousMarked); return;
    case kCmNextMarked: GotoRecord(kGotoNextMarked); return;
    case kCmToggleMark: ToggleMark(); return;
    case kCmUnmarkAll: UnmarkAll(true); return;
    case kCmNetMonitor: ShowNetMonitor(false); return;
    case kCmKeyCommand:
      // The current control's key command is its F4: the choice list, the
      // lookup, the link or the relation it opens.
      if (CurrentCtl && CurrentCtl->GetHandle())
        win::SendMessage(CurrentCtl->GetHandle(), win::WM_KEYDOWN, win::VK_F4, 0);
      return;
  }
}

void TDataDlg::CommandEnable(fw::TCommandEnabler& ce) {
  TDataSource* source = GetDataSource();
  const bool records = source && source->GetRecordCount() > 0;
  // Steps to records need records and navigation permission; steps to marks need marks and the
  // permission. Commands not listed here are always enabled.
  const bool marks = MarkCount() > 0;
  const bool navigate = (Permissions & kPermitNavigate) != 0;
  switch (ce.GetId()) {
    case kCmUndoRecord: ce.Enable(CanUndoRecord()); return;
    case kCmDeleteRecord: ce.Enable(records && (Permissions & kPermitDelete)); return;
    case kCmFirstRecord:
    case kCmPreviousRecord:
    case kCmNextRecord:
    case kCmLastRecord: ce.Enable(records && navigate); return;
    case kCmPreviousMarked:
    case kCmNextMarked: ce.Enable(navigate && marks); return;
    case kCmToggleMark:
      ce.Enable(records);
      ce.SetCheck(records && source->IsMarked(-1) ? 1 : 0);
      return;
    case kCmUnmarkAll: ce.Enable(MarkCount() > 0); return;
    default: ce.Enable(true);
  }
}

bool TDataDlg::Find(fw::TEventInfo& e) {
  static constexpr int kCommands[] = {win::IDOK,         win::IDCANCEL,      kCmUndoRecord,     kCmDeleteRecord,
                                      kCmFirstRecord,    kCmPreviousRecord,  kCmNextRecord,     kCmLastRecord,
                                      kCmPreviousMarked, kCmNextMarked,      kCmToggleMark,     kCmUnmarkAll,
                                      kCmNetMonitor,     kCmKeyCommand};
  // A listed command is handled only as a WM_COMMAND with notification code 0 or as an enable
  // query; a probe only learns that it would be handled.
  const bool ours = std::find(std::begin(kCommands), std::end(kCommands), e.id) != std::end(kCommands);
  if (ours && e.msg == win::WM_COMMAND && e.code == 0) {
    if (!e.probe) static_cast<TDataDlg*>(e.object)->Command(e.id);
    return true;
  }
  if (ours && e.msg == fw::kCommandEnableMsg) {
    if (!e.probe) static_cast<TDataDlg*>(e.object)->CommandEnable(*static_cast<fw::TCommandEnabler*>(e.enabler));
    return true;
  }
  return fw::TDialog::Find(e);
}

bool TDataDlg::PreProcessMsg(win::MSG& msg) {
  if (ToolTip) {
    // The tooltip gets a copy of each message passing through here.
    win::MSG relayed = msg;
    win::SendMessage(ToolTip, win::TTM_RELAYEVENT, 0, reinterpret_cast<win::LPARAM>(&relayed));
  }
  // A press on a focusable control first makes it current; a refused switch swallows the press.
  if ((msg.message == win::WM_LBUTTONDOWN || msg.message == win::WM_RBUTTONDOWN ||
       msg.message == win::WM_NCLBUTTONDOWN) &&
      !PressInCtl(msg.hwnd))
    return true;
  // In a modal run, Return without Ctrl means OK and Esc means Cancel.
  if ((Flags & kViewModalRun) && msg.message == win::WM_KEYDOWN) {
    if (msg.wParam == win::VK_RETURN && !(win::GetKeyState(win::VK_CONTROL) & 0x8000)) {
      Command(win::IDOK);
      return true;
    }
    if (msg.wParam == win::VK_ESCAPE) {
      Command(win::IDCANCEL);
      return true;
    }
  }
  // Outside a modal run, a Return that nothing else wants moves on as Enter does.
  if (!(Flags & kViewModalRun) && ReturnWouldClose(msg)) {
    Navigate(win::WPARAM(forms::kStepEnter), 0);
    return true;
  }
  // Esc outside a modal run is the menu's "Undo record", unless an open
  // drop-down list takes it to close itself.
  if (msg.message == win::WM_KEYDOWN && msg.wParam == win::VK_ESCAPE && (AppendMode || EditMode) &&
      !DropListOpen(msg.hwnd)) {
    if (CanUndoRecord()) UndoRecord();
    else Beep();
    return true;
  }
  return fw::TDialog::PreProcessMsg(msg);
}

bool TDataDlg::ReturnWouldClose(const win::MSG& msg) {
  // Only Return without Ctrl, with the focus in this view, counts.
  if (msg.message != win::WM_KEYDOWN || msg.wParam != win::VK_RETURN || (win::GetKeyState(win::VK_CONTROL) & 0x8000))
    return false;
  const win::HWND focus = win::GetFocus();
  if (!GetHandle() || !focus || (focus != GetHandle() && !win::IsChild(GetHandle(), focus))) return false;
  win::MSG copy = msg;
  const win::LRESULT code =
      win::SendMessage(focus, win::WM_GETDLGCODE, msg.wParam, reinterpret_cast<win::LPARAM>(&copy));
  // A control that wants every key, or a push button, takes Return itself.
  if (code & (win::DLGC_WANTALLKEYS | win::DLGC_DEFPUSHBUTTON | win::DLGC_UNDEFPUSHBUTTON)) return false;
  // A form that names a default button keeps Return for it.
  return win::HIWORD(uintptr_t(win::SendMessage(GetHandle(), win::DM_GETDEFID, 0, 0))) != win::DC_HASDEFID;
}

bool TDataDlg::DropListOpen(win::HWND window) {
  if (const auto* edit = dynamic_cast<const forms::TMaskEdit*>(fw::TWindow::FromHandle(window)))
    return edit->IsDropListOpen();
  return window && win::SendMessage(window, win::CB_GETDROPPEDSTATE, 0, 0) != 0;
}

bool TDataDlg::PressInCtl(win::HWND window) {
  // A press on the view itself, or on anything that is no focusable control, passes on; otherwise
  // it passes only if the control becomes current.
  if (!GetHandle() || window == GetHandle()) return true;
  // The child of the view that holds the window pressed.
  win::HWND child = window;
  while (child && win::GetParent(child) != GetHandle()) child = win::GetParent(child);
  auto* ctl = child ? dynamic_cast<forms::TMaskCtl*>(fw::TWindow::FromHandle(child)) : nullptr;
  forms::TMaskElement* element = ctl ? ctl->GetElement() : nullptr;
  if (!element || !IsFocusable(*element)) return true;
  return SetCurrentCtl(0, element);
}

win::LRESULT TDataDlg::Navigate(win::WPARAM direction, win::LPARAM) {
  int32_t d = int32_t(direction);
  // Directions 3 and -3 step as 1 and -1.
  if (d == 3) d = 1;
  if (d == -3) d = -1;
  return SetCurrentCtl(d, nullptr) ? 1 : 0;
}

win::LRESULT TDataDlg::WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  switch (msg) {
    case win::WM_SETFOCUS:
      // Rule 20: the keyboard goes on to the current control, the one that
      // shows as edited, rather than to the first that takes Tab.
      if (CurrentCtl && CurrentCtl->GetHandle() && win::IsWindowVisible(CurrentCtl->GetHandle()) &&
          win::IsWindowEnabled(CurrentCtl->GetHandle())) {
        CurrentCtl->SetFocus();
        return 0;
      }
      break;
    case kMsgGotoRecord: GotoRecord(int32_t(lParam)); return 1;
    case kMsgActivateMdiChild: ActivateMdiChild(); return 1;
    case kMsgRedrawAll: RedrawAllElements(true); return 0;
    case kMsgMaskNavigate: return Navigate(wParam, lParam);
    case forms::WM_SHOWFIELDERROR:
      // A control refused its content: the control shows its own message,
      // when it still lives.
      if (fw::TWindow::FromHandle(win::HWND(uint32_t(wParam))))
        win::SendMessage(win::HWND(uint32_t(wParam)), forms::WM_SHOWFIELDERROR, wParam, lParam);
      return 0;
    case kMsgTakeClick: {
      auto* ctl = dynamic_cast<forms::TMaskCtl*>(fw::TWindow::FromHandle(win::HWND(uint32_t(lParam))));
      // A click on a control is taken only while a record is pending and the control can be edited
      // in that mode; otherwise it beeps.
      if (GetRecordMode() == kBrowsing || !ctl || !ctl->CanEdit(GetRecordMode())) {
        Beep();
        return 0;
      }
      // A click on another control first makes that control current; a refusal drops the click.
      if (ctl != CurrentCtl && !SetCurrentCtl(0, ctl->GetElement())) return 0;
      win::SendMessage(ctl->GetHandle(), win::BM_SETSTATE, 1);
      if (CurrentCtl) win::SendMessage(CurrentCtl->GetHandle(), kMsgTakeClick, wParam, lParam);
      return 0;
    }
    case win::WM_TIMER:
      // Ids above 0xFFFF are element addresses from StartTimers. One that is no longer in Timers
      // runs nothing, and smaller ids go to the default handling.
      if (wParam > 0xFFFF) {
        const auto* element = reinterpret_cast<forms::TMaskElement*>(wParam);
        if (std::find(Timers.begin(), Timers.end(), element) != Timers.end())
          if (forms::TKxAction* action = ElementAction(*element)) RunElementAction(*action);
        return 0;
      }
      break;
    case win::WM_ERASEBKGND:
      // The page's colour is the window's; a transparent page erases nothing.
      if (CurrentPage) {
        if (CurrentPage->GetColor() != kxfont::kTransparentColor) {
          win::RECT client{};
          win::GetClientRect(GetHandle(), &client);
          reinterpret_cast<win::Dc*>(wParam)->FillRect(client, win::CreateSolidBrush(CurrentPage->GetColor()));
        }
        // With a page, the erase is always reported as done, so a transparent page leaves the
        // background as it was.
        return 1;
      }
      break;
    case win::WM_CLOSE:
      // Closing the window during a modal run cancels it.
      if (Flags & kViewModalRun) {
        Command(win::IDCANCEL);
        return 0;
      }
      break;
    case win::WM_CTLCOLOREDIT:
    case win::WM_CTLCOLORLISTBOX:
    case win::WM_CTLCOLORBTN:
    case win::WM_CTLCOLORDLG:
    case win::WM_CTLCOLORSCROLLBAR:
    case win::WM_CTLCOLORSTATIC:
      return CtlColor(msg, *reinterpret_cast<win::Dc*>(wParam), win::HWND(uint32_t(lParam)));
    case win::WM_NOTIFY:
      if (ToolTip && reinterpret_cast<win::NMHDR*>(lParam)->hwndFrom == ToolTip)
        HandleToolTipNotify(*reinterpret_cast<win::NMHDR*>(lParam));
      break;
    case win::WM_RBUTTONDOWN: {
      // The default handling runs first; the record object menu then opens at the click point.
      const win::LRESULT result = fw::TDialog::WindowProc(msg, wParam, lParam);
      fw::TObjectMenu menu(this, kRecordObjectMenu);
      menu.Track(int16_t(win::GET_X_LPARAM(lParam)), int16_t(win::GET_Y_LPARAM(lParam)));
      return result;
    }
    case win::WM_HSCROLL:
      if (Scroller) Scroller->HScroll(win::LOWORD(wParam), int16_t(win::HIWORD(wParam)));
      return 0;
    case win::WM_VSCROLL:
      if (Scroller) Scroller->VScroll(win::LOWORD(wParam), int16_t(win::HIWORD(wParam)));
      return 0;
  }
  return fw::TDialog::WindowProc(msg, wParam, lParam);
}

}  // namespace dataviews
