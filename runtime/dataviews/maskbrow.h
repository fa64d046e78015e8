// The embedded browser: the form control of a browser element (record code
// -1), a frame around a table browser that shows the records of the
// element's own data source (usually the records linked to the form's
// current record) inside a form.
//
// What always holds:
//   1. The browse dialog is a child window of the control, made with it
//      ("MASK_TEMPLATE", a border) and deleted with it; its form is the
//      element's sub-form (not owned), its source the element's.
//   2. Permissions: style bits 4, 5 and 6 of the element are append, edit
//      and delete; navigating is always allowed. An element whose source
//      name begins with "#", or that has none (a form's table view), shares
//      the form window's source: its bits are
//      masked with the form window's, and it keeps its own edit and append
//      modes whatever the form's record mode does.
//   3. Display flags: style bits 0 to 3 (header, navigation buttons, marker
//      column, column sizing); removing columns by dragging is never on.
//   4. A navigation step that runs out of the grid (WM_MASKNAVIGATE from the
//      browse dialog) goes on unchanged to the form window, so the focus
//      continues in the form.
//   5. The form window knows the browse dialog as one of its embedded views
//      for as long as both exist: it writes (or, when shared, lets the outer
//      write) the browser's record before its own. A shared grid's cells
//      are fields of the form window's record: a cell that refused the text
//      typed into it keeps that text and refuses the control's commit, so
//      the record is neither written without it nor left.
//   6. The element's font is the grid's: when the control takes up its
//      font, the sub-form gets the element's font as its font 0 and the
//      browse dialog takes it up at once (scaled fonts, cell editors, row
//      heights and the painted cells alike).
//   7. The focus given to the control goes into the grid and lands in a
//      cell of its current row (the grid's rule 7); Tab on a grid without
//      rows steps on through the form (the hosted-window rule 5).
#pragma once

#include <cstdint>

#include "runtime/dataviews/browsedl.h"
#include "runtime/forms/maskctlsub.h"
#include "runtime/services/automation.h"

namespace dataviews {

// The permission bits of a browser element's style word; shared: the
// element's source name begins with "#", whose bits the form's mask.
uint16_t BrowserPermissions(uint16_t style, bool shared, uint16_t formPermissions);
// The browse dialog's display flags of a browser element's style word.
uint32_t BrowserDisplayFlags(uint16_t style);

class TMaskBrowser : public forms::TMaskSubWnd, public shell::TAutomatedObject {
 public:
  TMaskBrowser(fw::TWindow* parent, forms::TMaskElement* element);
  ~TMaskBrowser() override;

  bool IsModified() override { return Dialog->IsModified(); }
  bool Commit(bool run) override;
  void UpdateReadOnly(int32_t mode) override;
  bool Transfer(int) override { return true; }
  void UpdateFont() override;
  fw::TWindow* GetChildWindow() override { return Dialog; }
  int16_t Invoke(uint16_t, uint16_t, ZetArgDescriptor*) override { return shell::kDispatchNoObject; }
  // The cursor of the browser's source, the table automation reaches.
  int32_t GetTableHandle() const override { return Source ? Source->GetTableHandle() : 0; }

  TBrowseDlg* GetBrowseDlg() const { return Dialog; }
  bool IsShared() const { return Shared; }

  // Registers the browser's control factory with the form controls' root
  // (once).
  static void RegisterFactory();

 protected:
  const char* GetClassName() override { return "kxMaskBrowser"; }
  win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;

 private:
  TDataDlg* HostView() const;

  TBrowseDlg* Dialog;  // a child of this window object
  TDataSource* Source;
  bool Shared;
};

}  // namespace dataviews
