// The network monitor: how a table is used by several users at once (users,
// waiting users, locks and one line per station), shown for information or
// while a pending change waits for the table to be free.
//
// What always holds:
//   1. The figures and the station list come from one engine call
//      (GetNetMonitorInfo on the data source's cursor) at set-up and at every
//      periodic step that keeps the dialog open. The list is cleared first;
//      only an answer of 0 shows the three figures and fills the list, one
//      entry per line of the station text, each cut to 99 bytes
//      (StationLines). A figure outside -30000..30000 shows an empty field.
//   2. Finish is the periodic step. In information mode it answers -2 (still
//      waiting) at once; in waiting mode the data source confirms the pending
//      change, and its answer (0 done, -2 still locked, -3, -4, -5, -6) is
//      the step's result; an exception of the source counts as -4. A result
//      of -2 refreshes the figures and keeps the dialog open; any other ends
//      the modal run with it. A step while the dialog has no window does
//      nothing.
//   3. The data source is the caller's; the monitor never deletes it.
//
// Its folder, runtime/services, holds the shell's shared dialogs and services,
// below the forms and views that use them; it knows the data layer and the
// output contexts, never forms, reports, views or the shell.
#pragma once

#include <cstdint>

#include "runtime/data/datasrc.h"
#include "runtime/toolkit/kxdialogs.h"
#include "runtime/toolkit/kxnumedit.h"

namespace shell {

class TNetMonitor : public kxdlg::TCenteredDlg {
 public:
  static constexpr int kResource = 11008;
  TNetMonitor(fw::TWindow* parent, dataviews::TDataSource* source, bool waiting);

  void SetupWindow() override;
  // The periodic step (rule 2); answers its result.
  int32_t Finish();
  void Refresh();

  fw::TStatic* Message;
  fw::TStatic* Instructions;
  kxnum::TIntEdit* Users;
  kxnum::TIntEdit* WaitingUsers;
  kxnum::TIntEdit* Locks;
  fw::TListBox* Stations;
  dataviews::TDataSource* DataSource;
  uint8_t Waiting;
};

}  // namespace shell
