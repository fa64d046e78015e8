// The data frame's modal entry runs and its automation members.
//
// What always holds:
//   1. A run positions the record view by its entry before the user sees
//      it: a chooser (kind 1) on the record of the entry's link, a link or
//      relation line (kinds 3 and 4) on the record of its text; an editor
//      (5) with appending and editing off, an append run (6 and 12) in
//      appending, which it leaves again afterwards; a member's run that
//      appends (NeuerDatensatz, NeueDatensätze) on a new record, whether or
//      not an earlier run left the window's append switch on.
//   2. Only a run confirmed with OK hands records back to its entry; a
//      relation run (kind 4) resolves its lines in order and stops at the
//      first cancel. A marking run (kind 2) confirmed with OK leaves the
//      table in number order on its first record; its walk over the marks
//      that another program's change of the table cut short shows the
//      engine's error in a box, once.
//   3. EntryKind stays the entry's kind from the start of ShowEntry to its
//      end, between the passes of a relation run too, so runs never nest: a
//      run asked for meanwhile answers 0 after a box that says why. Every
//      run shows its strip (comment and buttons), a program's own run
//      (ExecModal, kind 11) too, so that the user sees it and how it ends;
//      the strip and the record view's permissions are those of before
//      when ShowEntry returns.
//   4. Members reach the frame only after the record view answered -3 and
//      only with call kind 230; reals are truncated with range checks (a
//      NaN or a value no 32-bit number holds counts as 0).
//   5. While a run lasts, the main window translates the keys it had and
//      those of the run (table kRunAccelerators: Alt+O and Alt+Ü end it with
//      OK, Alt+C with Cancel, Alt+N is the strip's "Neu"); when the run ends
//      it has its own keys back, unless another window's activation gave it
//      new ones meanwhile, which then stay. The run's window made active
//      again during the run (after the user went to another window) adds
//      the run's keys to the ones its activation gives (AddRunKeys), so the
//      run can still be ended by its keys; they stay until the next
//      activation and do nothing once the run is over.
//   6. A linked run (RunLinkedEntry) runs in a window of its own over
//      records linked to this frame's record: while it lasts this frame
//      refuses to close, its commands are off and its data window is
//      disabled (counted, through 0x55B), so nothing
//      moves or removes the record the run's records hang on.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/engassert.h"
#include "platform/dialogs/provider.h"
#include "platform/framework/frame.h"
#include "platform/win/accel.h"
#include "platform/win/backend.h"
#include "platform/win/message.h"
#include "runtime/dataviews/datafram.h"
#include "runtime/dataviews/importwiz.h"
#include "runtime/forms/maskctledit.h"
#include "runtime/forms/maskctllink.h"
#include "runtime/forms/maskctlrel.h"
#include "runtime/services/hostcmds.h"
#include "runtime/services/zeterror.h"
#include "runtime/toolkit/kxapp.h"

namespace dataviews {

namespace {

constexpr int kTextLength = 255;
constexpr uint32_t kMemberStrings = 52201;
constexpr const char* kRunUnderWayText =
    "In diesem Datenfenster l\xE4uft schon eine modale Eingabe. Beenden Sie sie zuerst mit \"Ok\" oder \"Abbrechen\".";
constexpr int16_t kNotHandled = -3, kSearchFailed = -4, kViewRunsModally = -2;
constexpr uint16_t kMemberKind = 230;
constexpr uint16_t kAllPermissions = 0xFFFF;

// The automation members of the frame.
enum Member : uint16_t {
  kBySelection = 9, kAppendLinkedRecs = 16, kAppendRec = 17, kAppendRecs = 18, kMarkRecs = 19, kChooseRec = 20,
  kEditRec = 21, kEditRecs = 22, kGetMode = 23, kGetView = 24, kSetView = 30, kViewLinkedRecs = 34,
  kViewPage = 35, kViewRec = 36, kViewRecs = 37, kViewFirstPage = 39, kViewLastPage = 40, kModifyRecords = 42,
  kDeleteRecord = 43, kReplaceFields = 46, kDeleteStars = 48, kAppendNewRecords = 54, kFind = 55,
  kViewNextPage = 58, kFindNext = 59, kViewPrevPage = 60, kExecModal = 68, kActivate = 71, kImportRecords = 76,
  kGetCompleteName = 79, kAppendLinkedRec = 88
};

// The run mode a member starts.
int32_t RunModeOf(uint16_t member) {
  switch (member) {
    case kAppendRec: return 3;
    case kAppendRecs: return 4;
    case kMarkRecs: return 2;
    case kChooseRec: return 1;
    case kEditRec: return 5;
    case kEditRecs: return 6;
    case kViewRec: return 7;
    case kViewRecs: return 8;
    default: return -1;
  }
}

// How a run mode shows the view: 0 unchanged, 1 form view, 2 table view;
// what it starts; its permissions and entry kind.
struct TRunMode {
  int32_t view;
  bool append, edit;
  uint16_t permissions, kind;
};
constexpr TRunMode kRunModes[] = {
    {0, false, false, kAllPermissions, kEntryConfirm}, {2, false, false, 8, kEntryConfirmCancel},
    {2, false, false, 8, kEntryConfirmCancel},         {1, true, false, 1, kEntryConfirmCancel},
    {1, true, false, 9, kEntryConfirm},                {1, false, true, 2, kEntryConfirmCancel},
    {1, false, true, 10, kEntryConfirm},               {1, false, false, 0, kEntryConfirm},
    {1, false, false, 8, kEntryConfirm},               {0, false, false, kAllPermissions, kEntryRun}};

// The member's parameter letters, from its command string ("name;German
// name;O;letters;...").
std::string Signature(uint16_t member) {
  const std::string text = kxapp::LoadText(kMemberStrings + member);
  size_t from = 0;
  for (int field = 0; field < 3; ++field) {
    from = text.find(';', from);
    if (from == std::string::npos) return {};
    ++from;
  }
  return text.substr(from, text.find(';', from) - from);
}

// Whether argument i (from 1) was given.
bool Given(ZetArgDescriptor* args, int i) { return args[1 + i].type != ' ' && args[1 + i].value; }

// The record view's part of the arguments: numbers and texts, each in order.
TRequestArgs RequestArgs(uint16_t member, ZetArgDescriptor* args) {
  TRequestArgs request;
  const shell::THostArgs host(args);
  const std::string letters = Signature(member);
  for (size_t i = 0; i < letters.size(); ++i) {
    const int n = int(i) + 1;
    if (!Given(args, n)) continue;
    if (letters[i] == 'S') request.Texts.push_back(host.Text(n));
    else if (letters[i] == 'R') request.Numbers.push_back(host.Int(n));
  }
  return request;
}

// The records of an accelerator table (none for the null handle).
std::vector<win::ACCEL> AccelRecords(win::HACCEL table) {
  std::vector<win::ACCEL> records(size_t(std::max(0, win::CopyAcceleratorTableA(table, nullptr, 0))));
  if (!records.empty()) records.resize(size_t(win::CopyAcceleratorTableA(table, records.data(), int(records.size()))));
  for (win::ACCEL& record : records) record.fVirt &= uint16_t(~win::FACCEL_END);
  return records;
}

// The main window's keys for the length of a run (rule 5).
class TRunKeys {
 public:
  explicit TRunKeys(win::HWND main)
      : Main(main), Frame(dynamic_cast<fw::TFrameWindow*>(fw::TWindow::FromHandle(main))) {
    if (!Frame) return;
    std::vector<win::ACCEL> records = AccelRecords(Frame->HAccel);
    win::TAccTable run(win::LoadAcceleratorsA(kRunAccelerators), true);
    const std::vector<win::ACCEL> runRecords = AccelRecords(run.GetHandle());
    // The run's keys come first: they win over the window's.
    records.insert(records.begin(), runRecords.begin(), runRecords.end());
    if (records.empty()) return;
    Keys.SetHandle(win::CreateAcceleratorTableA(records.data(), int(records.size())), true);
    Kept = Frame->HAccel;
    Frame->HAccel = Keys.GetHandle();
  }
  ~TRunKeys() {
    // The main window may have gone meanwhile: its handle tells.
    if (Frame && Keys.GetHandle() && fw::TWindow::FromHandle(Main) == Frame && Frame->HAccel == Keys.GetHandle())
      Frame->HAccel = Kept;
  }
  TRunKeys(const TRunKeys&) = delete;
  TRunKeys& operator=(const TRunKeys&) = delete;

 private:
  win::HWND Main;
  fw::TFrameWindow* Frame;
  win::TAccTable Keys;
  win::HACCEL Kept;
};

}  // namespace

// --- modal runs ---

void TDataFrame::AddRunKeys(win::TAccTable* accelerators) const {
  if (EntryKind == kEntryNone || !accelerators) return;
  std::vector<win::ACCEL> records = AccelRecords(accelerators->GetHandle());
  win::TAccTable run(win::LoadAcceleratorsA(kRunAccelerators), true);
  const std::vector<win::ACCEL> runRecords = AccelRecords(run.GetHandle());
  records.insert(records.begin(), runRecords.begin(), runRecords.end());
  if (!records.empty()) accelerators->SetHandle(win::CreateAcceleratorTableA(records.data(), int(records.size())), true);
}

int32_t TDataFrame::RunModalLoop() {
  const uint16_t kind = EntryKind;
  EntryResult = 0;
  if (GetHandle()) win::RunModal(GetHandle());
  // A run that ended otherwise than by CloseFrame counts as cancelled.
  if (EntryKind != kEntryNone) EntryResult = 0;
  EntryKind = kind;
  return EntryResult;
}

void TDataFrame::GotoKey(const char* extension, const std::string& key) {
  char table[kTextLength + 1] = "";
  DataSource->GetRelationName(table, kTextLength, 0);
  bool exact = true;
  const int32_t record = DataSource->FindRec((std::string(table) + extension).c_str(), key.c_str(), exact);
  if (record >= 1 && exact) DataDlg->GotoRecord(record);
}

void TDataFrame::RunEntrySteps(forms::TAdlEntry* entry) {
  auto idText = [this] {
    char text[kTextLength + 1] = "";
    DataSource->GetIdInfo(text, kTextLength);
    return std::string(text);
  };
  auto* link = dynamic_cast<forms::TLinkEntry*>(entry);
  auto* relation = dynamic_cast<forms::TRelationEntry*>(entry);
  auto* lookup = dynamic_cast<forms::TSTableEntry*>(entry);
  switch (EntryKind) {
    case kEntryChoose: {
      std::string text;
      if (const int32_t id = link ? link->GetLink(text) : 0; id >= 1) GotoKey(".INR", std::to_string(id));
      if (RunModalLoop() && link) link->SetLinkText(EntryResult, idText().c_str());
      return;
    }
    case kEntryMark: {
      if (RunModalLoop() <= 0) return;
      const int32_t cursor = DataSource->GetTableHandle();
      // The marks become the order (the engine takes the marked order only
      // with its marks moved) and go back to the user's with "Nummer".
      // A walk that another program's change of the table cut short has
      // not reached every mark: the engine's error says so.
      if (ZetTableSetAccess(cursor, kMarkedAccess, 1) == 0 && ZetTableFirst(cursor) >= 0) {
        DataSource->BeginContinuousRead();
        DataSource->ReadRecords(INT32_MAX, nullptr, 0, [&](int32_t, bool, const std::string*) {
          if (relation) relation->SetEntryText(ZetTableGetAutoNo(cursor), idText().c_str());
        });
        const bool cutShort = DataSource->ReadCutShort();
        DataSource->EndContinuousRead();
        if (cutShort) shell::ShowZetError(GetHandle(), kCaptionSourceFailure);
      }
      DataDlg->SelectAccess(kNumberAccess, 0);
      DataDlg->GotoRecord(kGotoFirst);
      return;
    }
    case kEntryLink: {
      const std::string text = link ? link->GetWindowText() : lookup ? lookup->GetText() : std::string();
      if (!text.empty()) GotoKey(".ID", text.substr(0, kTextLength));
      if (RunModalLoop() && link) link->SetLinkText(EntryResult, idText().c_str());
      return;
    }
    case kEntryRelation:
      if (!relation) {
        RunModalLoop();
        return;
      }
      do {
        if (Comment) static_cast<fw::TStatic*>(Comment)->SetText(relation->GetPrompt().substr(0, kTextLength).c_str());
        if (const std::string text = relation->GetEntryText(); !text.empty()) GotoKey(".ID", text.substr(0, kTextLength));
        if (!RunModalLoop()) return;
        relation->SetLine(EntryResult, idText().c_str());
      } while (relation->Next());
      return;
    case kEntryEdit:
      DataDlg->SetAppendMode(false);
      DataDlg->SetEditMode(false);
      RunModalLoop();
      DataDlg->SetAppendMode(false);
      DataDlg->SetEditMode(false);
      return;
    case kEntryAppendRecords:
    case kEntryAppendRecord:
      if (!DataDlg->GetAppendMode()) ToggleAppending();
      RunModalLoop();
      DataDlg->SetAppendMode(false);
      DataDlg->SetEditMode(false);
      return;
    case kEntryValue:
    case kEntryValues: {
      if (!RunModalLoop() || !lookup) return;
      // The entry's field text is an expression over the chosen record.
      uint8_t code[256] = {};
      char value[kTextLength + 1] = "";
      if (DataSource->Tokenize(code, entry->GetFormName().c_str()) == 0 &&
          DataSource->Solve(value, code, kTextLength, 0) >= 0)
        lookup->SetText(value);
      return;
    }
    default: RunModalLoop();
  }
}

int32_t TDataFrame::ShowEntry(forms::TAdlEntry* entry) {
  if (!entry) return 0;
  if (EntryKind != kEntryNone) {
    win::NoteFailure();
    kxapp::AppMessageBox(GetHandle(), kRunUnderWayText, AppName(), win::MB_OK | win::MB_ICONEXCLAMATION, 0);
    return 0;
  }
  if (!DataDlg->IsActive()) Activate();
  Entry = entry;
  const TRunKeys keys(DataDlg->GetMainWindow());
  const uint16_t permissions = DataDlg->GetPermissions();
  EntryKind = entry->GetKind();
  DataDlg->SetPermissions(entry->GetFlags() & 0xFF);
  if (Options & kFrameButtonStrip) CreateStrip(EntryKind);
  if (Comment) static_cast<fw::TStatic*>(Comment)->SetText(entry->GetPrompt().substr(0, kTextLength).c_str());
  EntryResult = 0;
  RunEntrySteps(entry);
  EntryKind = kEntryNone;
  DestroyStrip();
  DataDlg->SetPermissions(permissions);
  Entry = nullptr;
  return EntryResult;
}

int32_t TDataFrame::RunModalMode(int32_t mode, const std::string& comment) {
  if (DataDlg->GetFlags() & kViewModalRun) return kViewRunsModally;
  ZET_ASSERT(mode >= 0 && mode < int32_t(std::size(kRunModes)), "false");
  const TRunMode& run = kRunModes[mode];
  char name[kTextLength + 1] = "";
  DataDlg->GetName(name, sizeof name);
  const std::string complete = name;
  const size_t dot = complete.find('.');
  const std::string form = complete.substr(0, dot), table = dot == std::string::npos ? "" : complete.substr(dot + 1);
  if (run.view) SetView(run.view);
  // Appending starts as the new-records command starts it: a new record
  // waits for the input, not merely the switch to append past the end. A
  // window whose switch an earlier run left on begins another one.
  if (run.append && DataSource->GetMode() != kAppending) {
    if (!DataDlg->GetAppendMode()) ToggleAppending();
    else if (DataDlg->WriteRecord(true)) DataDlg->NewRecord(nullptr);
  }
  if (run.edit && !DataDlg->GetEditMode()) DataDlg->SetEditMode(true);
  forms::TModalExecution entry(run.kind, table.c_str(), form.c_str(), comment.c_str());
  entry.SetFlags(run.permissions);
  const int32_t result = RunEntry(&entry);
  ZetTableRestore(DataSource->GetTableHandle());
  return result;
}

int32_t TDataFrame::RunLinkedEntry(uint16_t kind, const std::string& table, const std::string& form,
                                   const std::string& comment, int32_t view) {
  forms::TAdlLinkedView entry(kind, DataSource, table.c_str(), form.c_str());
  if (!comment.empty()) entry.SetExtraText(comment.c_str());
  entry.SetView(view);
  const win::HWND main = DataDlg->GetMainWindow();
  if (!main) return 0;
  // The run's records hang on this frame's record: the frame holds still
  // until the run ends (rule 6), its data window taking no input.
  fw::TWindow* child = GetParent();
  ++LinkedRuns;
  if (child) child->SendMessage(kMsgEnableChild, 0);
  const auto answer = int32_t(win::SendMessage(main, kMsgLinkRequest, kLinkRequestEntry, win::LPARAM(&entry)));
  if (child) child->SendMessage(kMsgEnableChild, 1);
  --LinkedRuns;
  DataDlg->RestoreTables();
  return answer;
}

// --- automation ---

int16_t RunRecordViewRequest(TDataDlg& view, uint16_t kind, uint16_t member, ZetArgDescriptor* args) {
  if (!args) return kNotHandled;
  TRequestArgs request = RequestArgs(member, args);
  const int32_t answer = view.ExecRequest(kind, member, request);
  // The record view hands a value back as its first number.
  if (answer != kNotHandled && !request.Numbers.empty()) shell::THostArgs(args).SetResult(request.Numbers[0]);
  return int16_t(answer);
}

int16_t TDataFrame::Invoke(uint16_t kind, uint16_t member, ZetArgDescriptor* args) {
  if (!args) return kNotHandled;
  // Rule 16 of the frame: while its linked run lasts, a program may ask but
  // not command, as the user cannot.
  if (LinkedRuns > 0 && kind == kMemberKind && member != kGetMode && member != kGetView && member != kGetCompleteName)
    return RefuseForLinkedRun();
  const int16_t answer = RunRecordViewRequest(*DataDlg, kind, member, args);
  if (answer != kNotHandled || kind != kMemberKind) return answer;
  return RunMember(member, args);
}

int16_t TDataFrame::RunMember(uint16_t member, ZetArgDescriptor* args) {
  const shell::THostArgs host(args);
  const int32_t cursor = DataSource->GetTableHandle();
  if (const int32_t mode = RunModeOf(member); mode >= 0) {
    host.SetResult(RunModalMode(mode, host.Text(1)));
    return 0;
  }
  switch (member) {
    case kBySelection: {
      const int32_t found = SearchByCondition(host.Text(1).c_str(), host.Int(2), host.Int(3));
      if (found < 0) return kSearchFailed;
      ZetTableRestore(cursor);
      host.SetResult(found);
      return 0;
    }
    // (table, comment, form) and (table, view, coupling, form).
    case kAppendLinkedRecs: RunLinkedEntry(kEntryAppendRecords, host.Text(1), host.Text(3), host.Text(2)); return 0;
    case kAppendLinkedRec:
      host.SetResult(RunLinkedEntry(kEntryAppendRecord, host.Text(1), host.Text(3), host.Text(2)));
      return 0;
    case kViewLinkedRecs: RunLinkedEntry(kEntryEdit, host.Text(1), host.Text(4), "", host.Int(2)); return 0;
    case kGetMode: {
      const int32_t mode = DataSource->GetMode();
      host.SetResult(mode == 0 && DataDlg->GetEditMode() ? 1 : mode);
      return 0;
    }
    case kGetView: host.SetResult(GetView()); return 0;
    case kSetView: SetView(host.Int(1)); return 0;
    case kViewPage: {
      const int32_t page = host.Int(1);
      if (page >= 1) ShowPage(page - 1);
      else if (page >= -4 && page <= -1) ShowPage(page);
      host.SetResult(DataDlg->GetPageIndex() + 1);
      return 0;
    }
    case kViewFirstPage: ShowPage(-4); return 0;
    case kViewLastPage: ShowPage(-1); return 0;
    case kViewNextPage: ShowPage(-2); return 0;
    case kViewPrevPage: ShowPage(-3); return 0;
    case kModifyRecords: Command(kCmModify); return 0;
    case kAppendNewRecords: Command(kCmNewRecords); return 0;
    case kDeleteRecord: DataDlg->DeleteRecord(host.Int(1) == 0); break;
    case kReplaceFields: ReplaceFields(host.Text(1).c_str(), host.Text(2).c_str()); break;
    case kDeleteStars: DeleteMarked(host.Int(1) == 0, Given(args, 2)); break;
    case kFind: FindByIndex(host.Text(1).c_str(), host.Text(2).c_str()); break;
    case kFindNext: Command(kCmFindNext); break;
    case kActivate: Activate(); break;
    case kExecModal: host.SetResult(host.Int(2) < 0 ? RunModalMode(9, host.Text(1)) : 0); return 0;
    case kImportRecords:
      RunImportWizard(*this);
      host.SetResult(0);
      return 0;
    case kGetCompleteName: {
      char name[kTextLength + 1] = "";
      DataDlg->GetName(name, sizeof name);
      host.SetResultText(name);
      return 0;
    }
    default: return kNotHandled;
  }
  // Members 43, 46, 48, 55, 59 and 71 leave the table cursor where the view
  // stands.
  ZetTableRestore(cursor);
  return 0;
}

// --- the import command ---

bool RunImportWizard(TDataFrame& frame) {
  TImportBrownie wizard(kxapp::GetTopMostParent(&frame));
  wizard.SetTargetRelation(frame.GetDataSource()->GetRelationHandle());
  const bool imported = wizard.Execute() == win::IDOK;
  if (imported) frame.GetDataDlg()->GotoRecord(kGotoLast);
  return imported;
}

}  // namespace dataviews
