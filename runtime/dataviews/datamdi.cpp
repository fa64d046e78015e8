/*
 * Wraps a data frame as the client window of an MDI child and passes the toolkit's child hooks on
 * to it. Every hook reaches the frame through GetDataFrame; when there is no frame it does nothing
 * or returns an empty string, zero or false. SetupWindow sets the icons and greys the system
 * menu's Close item unless MayClose allows closing. WindowProc refreshes the frame when its window
 * is activated, forwards counted enabling to the MDI client, raises the minimum tracking size and
 * takes status texts.
 */
#include "runtime/dataviews/datamdi.h"

#include <algorithm>

#include "platform/win/icon.h"
#include "runtime/toolkit/kxobject.h"

namespace dataviews {

namespace {

// An order name and its zero.
constexpr int32_t kOrderNameSize = 45;

}  // namespace

TDataMdiFrame::TDataMdiFrame(fw::TMDIClient* parent, const char* title, const char* name, int16_t kind,
                             TDataFrame* frame)
    : kxmdi::TKxMdiChild(parent, title, name, kind) {
  // A closed data window goes with its cursors (the client's rule 10).
  DeleteWhenDestroyed = true;
  // The frame is optional. Without one, ClientWnd stays as the base set it, and GetDataFrame
  // yields a frame only if that client happens to be a TDataFrame.
  if (frame) {
    frame->SetParent(this);
    ClientWnd = frame;
  }
}

// dynamic_cast returns null for any client window that is not a TDataFrame, so every caller has to
// check the result.
TDataFrame* TDataMdiFrame::GetDataFrame() const { return dynamic_cast<TDataFrame*>(ClientWnd); }

void TDataMdiFrame::CustomizeFrame(win::HMENU menu, kxmdi::TAccTable* accelerators, kxmdi::TToolbar* toolbar,
                                   kxmdi::TKxStatusBar*) {
  if (TDataFrame* frame = GetDataFrame()) {
    frame->MergeFormMenus(menu, accelerators, toolbar);
    frame->AddRunKeys(accelerators);
  }
}

void TDataMdiFrame::FormCommand(int32_t id) {
  if (TDataFrame* frame = GetDataFrame()) frame->RunFormCommand(id);
}

std::string TDataMdiFrame::FormCommandCaption(int32_t id) const {
  const TDataFrame* frame = GetDataFrame();
  return frame ? frame->FormCommandCaption(id) : std::string();
}

// The pointer is deleted as a TKxObject, so callers may pass only objects of that type or of a
// type derived from it.
void TDataMdiFrame::DeleteObject(void* object) { delete static_cast<kxobject::TKxObject*>(object); }

uint16_t TDataMdiFrame::GetHelpContext() {
  const TDataFrame* frame = GetDataFrame();
  // A window without a frame reports help context 0.
  return frame ? frame->GetStateWord() : 0;
}

intptr_t TDataMdiFrame::RecordViewRequest(intptr_t a, intptr_t b) {
  TDataFrame* frame = GetDataFrame();
  return frame ? frame->RecordViewRequest(a, b) : 0;
}

void TDataMdiFrame::UpdateStatusText(int parts) {
  if (TDataFrame* frame = GetDataFrame()) frame->UpdateStatus(uint16_t(parts));
}

bool TDataMdiFrame::ResetView() {
  const TDataFrame* frame = GetDataFrame();
  // The && stops at a missing frame, so GetDataDlg is only called on an existing frame.
  return frame && frame->GetDataDlg()->ResetView();
}

void TDataMdiFrame::ShowTableStructure() {
  // The command goes out only once the frame's window exists; the frame's own handler then
  // produces the statistics.
  if (TDataFrame* frame = GetDataFrame(); frame && frame->GetHandle())
    win::SendMessage(frame->GetHandle(), win::WM_COMMAND, kCmStatistics, 0);
}

std::string TDataMdiFrame::OrderName() const {
  const TDataFrame* frame = GetDataFrame();
  if (!frame) return {};
  // The zero start leaves an empty name if GetRecNoCaption writes nothing, and sizeof bounds what
  // it may write.
  char name[kOrderNameSize] = "";
  frame->GetDataDlg()->GetRecNoCaption(name, sizeof name);
  return name;
}

uint16_t TDataMdiFrame::ViewMode() const {
  const TDataFrame* frame = GetDataFrame();
  return frame ? uint16_t(frame->GetView()) : 0;
}

bool TDataMdiFrame::MayClose() const {
  const TDataFrame* frame = GetDataFrame();
  // Without a frame this is false, so the window then counts as not closable.
  return frame && (frame->GetOptions() & kFrameMayClose);
}

void TDataMdiFrame::SetupWindow() {
  win::SetWindowIcons(GetHandle(), "DATA_ICON");
  kxmdi::TKxMdiChild::SetupWindow();
  // This runs after the base setup so that the system menu exists when its Close item is greyed.
  if (!MayClose())
    win::EnableMenuItem(win::GetSystemMenu(GetHandle(), false), win::UINT(win::SC_CLOSE),
                        win::MF_BYCOMMAND | win::MF_GRAYED);
}

win::LRESULT TDataMdiFrame::WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  switch (msg) {
    case win::WM_MDIACTIVATE: {
      // The base handles activation first. The refresh then runs only when lParam names this
      // window as the one being activated, not when it is deactivated.
      const win::LRESULT r = kxmdi::TKxMdiChild::WindowProc(msg, wParam, lParam);
      if (TDataFrame* frame = GetDataFrame(); frame && GetHandle() && win::LPARAM(GetHandle().id) == lParam) {
        frame->Reset(true);
        frame->UpdateStatus(kStatusAll);
      }
      return r;
    }
    case kMsgEnableChild: {
      // A wParam of zero disables the window and any other value enables it.
      EnableWindowCounted(wParam != 0);
      if (const fw::TWindow* client = GetParent())
        win::SendMessage(client->GetHandle(), kMsgChildEnabled, win::WPARAM(uint16_t(Kind)),
                         win::LPARAM(GetHandle().id));
      return 0;
    }
    case win::WM_GETMINMAXINFO: {
      // The base fills MINMAXINFO first, and each minimum is then only raised. For example, a
      // default of 112 by 27 and a least size of 200 by 20 give 200 by 27.
      const win::LRESULT r = kxmdi::TKxMdiChild::WindowProc(msg, wParam, lParam);
      if (const TDataFrame* frame = GetDataFrame()) {
        auto* info = reinterpret_cast<win::MINMAXINFO*>(lParam);
        const win::SIZE least = frame->MinTrackSize();
        info->ptMinTrackSize.x = std::max(info->ptMinTrackSize.x, least.cx);
        info->ptMinTrackSize.y = std::max(info->ptMinTrackSize.y, least.cy);
      }
      return r;
    }
    // The part number comes in wParam and the text pointer in lParam.
    case kMsgStatusText: SetStatusText(int(wParam), reinterpret_cast<const char*>(lParam)); return 0;
  }
  return kxmdi::TKxMdiChild::WindowProc(msg, wParam, lParam);
}

}  // namespace dataviews
