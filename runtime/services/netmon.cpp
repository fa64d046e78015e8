// The network monitor (see netmon.h).
#include "runtime/services/netmon.h"

#include <exception>

#include "runtime/data/zetdatasrc.h"
#include "runtime/services/zeterror.h"
#include "runtime/toolkit/kxapp.h"

namespace shell {

namespace {

constexpr int kMessage = 200, kInstructions = 210, kUsers = 201, kWaitingUsers = 202, kLocks = 203, kStations = 204;
constexpr int kStaticLength = 256, kRelationNameSize = 44;
constexpr int16_t kFigureMin = -30000, kFigureMax = 30000;
constexpr uint32_t kInformationText = 53628;

}  // namespace

TNetMonitor::TNetMonitor(fw::TWindow* parent, dataviews::TDataSource* source, bool waiting)
    : kxdlg::TCenteredDlg(parent, kResource, nullptr, 0), DataSource(source), Waiting(waiting ? 1 : 0) {
  Message = new fw::TStatic(this, kMessage, kStaticLength);
  Instructions = new fw::TStatic(this, kInstructions, kStaticLength);
  Users = new kxnum::TIntEdit(this, kUsers, kFigureMin, kFigureMax, false);
  WaitingUsers = new kxnum::TIntEdit(this, kWaitingUsers, kFigureMin, kFigureMax, false);
  Locks = new kxnum::TIntEdit(this, kLocks, kFigureMin, kFigureMax, false);
  Stations = new fw::TListBox(this, kStations);
}

void TNetMonitor::SetupWindow() {
  kxdlg::TCenteredDlg::SetupWindow();
  if (!Waiting) {
    Message->SetText(kxapp::LoadText(kInformationText).c_str());
    char name[kRelationNameSize] = {};
    // Asks for at most 43 characters and sets the last byte itself, so the name is terminated
    // whatever the source writes.
    DataSource->GetRelationName(name, kRelationNameSize - 1, 1);
    name[kRelationNameSize - 1] = 0;
    Instructions->SetText(name);
  }
  // Two tab stops, in dialog template units, align the tab-separated parts of the station lines.
  const int tabStops[] = {80, 160};
  win::SendMessage(Stations->GetHandle(), win::LB_SETTABSTOPS, 2, reinterpret_cast<win::LPARAM>(tabStops));
  Refresh();
}

void TNetMonitor::Refresh() {
  const TNetMonitorInfo info = ZetEngine().GetNetMonitorInfo(DataSource->GetTableHandle());
  // Clearing comes before the result check, so a failed call leaves an empty list while the three
  // figures keep their last values.
  Stations->ClearList();
  if (info.result != 0) return;
  Users->SetValue(int16_t(info.users));
  WaitingUsers->SetValue(int16_t(info.waitingUsers));
  Locks->SetValue(int16_t(info.locks));
  for (const std::string& line : StationLines(info.stations)) Stations->AddString(line.c_str());
}

int32_t TNetMonitor::Finish() {
  // Without a window there is nothing to refresh or end, so the step only answers -2.
  if (!GetHandle()) return dataviews::kConfirmLocked;
  int32_t result = dataviews::kConfirmLocked;
  // In information mode the result stays -2, so the step just refreshes and the dialog stays open.
  if (Waiting) {
    try {
      result = DataSource->ConfirmRecord();
    } catch (const std::exception&) {
      // Any std::exception from the source counts as a failure and ends the dialog with -4.
      result = dataviews::kConfirmFailed;
    }
  }
  // Destroy with the result ends the modal run with that value.
  if (result == dataviews::kConfirmLocked) Refresh();
  else Destroy(result);
  return result;
}

}  // namespace shell
