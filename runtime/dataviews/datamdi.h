// The data MDI child: the document window in which a data frame is shown
// inside the main window. It is a thin shell around its client window, the
// data frame: the toolkit's child hooks are passed on to the frame, and the
// frame's requests to disable the window around a modal run and its status
// texts are answered here.
//
// What always holds:
//   1. GetDataFrame is the client window when that is a data frame, else
//      null; every hook passes through it and does nothing without one.
//   2. Disabling counts: 0x55B with wParam 0 disables, any other wParam
//      enables, through the child's signed count, so two disables and one
//      enable leave the window disabled, and a window disabled before a
//      modal run's enable/disable pair is usable during the run and disabled
//      again after it. Each 0x55B ends with 0x7EE (kind, window) to the MDI
//      client.
//   3. Unless the frame's option word has kFrameMayClose, the Close item of
//      the window's system menu is greyed once the window is set up.
//   4. The help context of the window is the frame's state word (a form
//      window opened from a project element carries 50000 + the element).
//   5. The window's big and small icon are "DATA_ICON" once it is set up.
//   6. The sizing loop never makes the window smaller than the frame's
//      least size (MinTrackSize: 30 by 8 dialog base units while a modal run
//      shows its strip), nor smaller than the default least size.
//   7. The network clock of the main window resets the frame's record view
//      (its running network monitor first); the view's answer is the
//      window's. The window lets the main window remove it outside of the
//      closing of all windows only with kFrameMayClose, as in rule 3.
//   8. Once its window is gone the client deletes the child, and with it
//      the frame, its form and their cursors: a form opened and closed again
//      and again never runs out of cursors.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/dataviews/datafram.h"
#include "runtime/toolkit/kxmdi.h"

namespace dataviews {

// A data window as the base window sees it: its view refreshes on the
// network clock (true ends the round of refreshes), and it may let the
// window close outside of the closing of all windows. It shows its table's
// structure, and names the index order (at most 44 characters) and the view
// (1 form, 2 table) it shows, which its element keeps.
class TDataWindowChild {
 public:
  virtual ~TDataWindowChild() = default;
  virtual bool ResetView() = 0;
  virtual bool MayClose() const { return true; }
  virtual void ShowTableStructure() {}
  virtual std::string OrderName() const { return {}; }
  virtual uint16_t ViewMode() const { return 0; }
};

class TDataMdiFrame : public kxmdi::TKxMdiChild, public TDataWindowChild {
 public:
  // The child over the frame (its client window, a child object of this
  // one), with the icon "DATA_ICON" (rule 5).
  TDataMdiFrame(fw::TMDIClient* parent, const char* title, const char* name, int16_t kind, TDataFrame* frame);

  TDataFrame* GetDataFrame() const;

  void CustomizeFrame(win::HMENU menu, kxmdi::TAccTable* accelerators, kxmdi::TToolbar* toolbar,
                      kxmdi::TKxStatusBar* statusBar) override;
  void FormCommand(int32_t id) override;
  std::string FormCommandCaption(int32_t id) const override;
  void DeleteObject(void* object) override;
  uint16_t GetHelpContext() override;
  intptr_t RecordViewRequest(intptr_t a, intptr_t b) override;
  void UpdateStatusText(int parts) override;
  bool ResetView() override;
  // The frame's option word has kFrameMayClose.
  bool MayClose() const override;
  // The frame's statistics of the view's table.
  void ShowTableStructure() override;
  // The view's access order, and the frame's view (1 form, 2 table).
  std::string OrderName() const override;
  uint16_t ViewMode() const override;

 protected:
  void SetupWindow() override;
  win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;
};

}  // namespace dataviews
