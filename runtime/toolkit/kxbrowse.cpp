// The browse buttons and the question-mark button (see kxbrowse.h).
#include "runtime/toolkit/kxbrowse.h"

#include <cstring>

#include "platform/resources/resources.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxdialogs.h"

namespace kxbrowse {

namespace {

// The folder buffer holds 255 characters plus the terminator.
constexpr int kPathBuffer = 260;
constexpr int kFolderBuffer = 256;

}  // namespace

// Either slash kind counts. Without one, only a drive such as "C:" from "C:KUNDEN.DAT" is kept,
// and "KUNDEN.DAT" gives "".
std::string DriveAndDirectory(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos) return path.substr(0, slash + 1);
  return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
}

TBrowseButton::TBrowseButton(fw::TWindow* parent, int resourceId, fw::TOpenSaveData* fileData, fw::TEdit* edit,
                             bool dirOnly)
    : fw::TButton(parent, resourceId), Edit(edit), FileData(fileData), DirOnly(dirOnly) {}

// Cutting the text to 259 characters keeps the start prefix plus its terminator within the
// 260-byte buffer. InitialDir points into the same buffer that the dialog fills with the chosen
// name. Both stay valid until the next click replaces the buffer.
bool TBrowseButton::BNClicked() {
  if (!FileData || !Edit) return true;
  FileData->FileName = std::make_unique<char[]>(kPathBuffer);
  FileData->MaxPath = kPathBuffer;
  std::string text = Edit->GetText();
  if (text.size() > size_t(kPathBuffer - 1)) text.resize(kPathBuffer - 1);
  const std::string start = DriveAndDirectory(text);
  std::memcpy(FileData->FileName.get(), start.c_str(), start.size() + 1);
  FileData->Flags |= fw::OFN_HIDEREADONLY;
  FileData->InitialDir = FileData->FileName.get();
  if (fw::ExecuteFileOpen(GetParent(), *FileData, kxapp::LoadText(53806).c_str()) != win::IDOK) return true;
  const std::string chosen = FileData->FileName.get();
  Edit->SetText((DirOnly ? DriveAndDirectory(chosen) : chosen).c_str());
  return true;
}

TFolderBtn::TFolderBtn(fw::TWindow* parent, int id, const char* text, int x, int y, int w, int h, bool isDefault,
                       fw::TEdit* edit)
    : fw::TButton(parent, id, text, x, y, w, h, isDefault), Edit(edit) {}

TFolderBtn::TFolderBtn(fw::TWindow* parent, int resourceId, fw::TEdit* edit)
    : fw::TButton(parent, resourceId), Edit(edit) {}

// The question is asked even when there is no edit; only the result is dropped.
bool TFolderBtn::BNClicked() {
  char folder[kFolderBuffer];
  const win::HWND owner = GetParent() ? GetParent()->GetHandle() : win::HWND();
  if (kxdlg::BrowseForFolder(owner, kxapp::LoadText(53807).c_str(), folder, kFolderBuffer - 1) && Edit)
    Edit->SetText(folder);
  return true;
}

TListBtn::TListBtn(fw::TWindow* parent, int id, int x, int y, int w, int h) : fw::TWindow(parent) {
  Attr.Style = win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER;
  Attr.X = x, Attr.Y = y, Attr.W = w, Attr.H = h;
  Attr.Id = id;
}

void TListBtn::GetWindowClass(win::WNDCLASS& wc) {
  fw::TWindow::GetWindowClass(wc);
  wc.background = win::GetSysColor(win::COLOR_BTNFACE);
}

// The table is built once and shared by every instance. Messages it does not handle go to the base
// window's lookup.
bool TListBtn::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnWm<win::WM_LBUTTONDOWN, &TListBtn::EvLButtonDown>()};
  return table.Search(e) || fw::TWindow::Find(e);
}

// The high word of WPARAM stays 0, as in a plain command from a control, and LPARAM carries this
// window's handle.
void TListBtn::EvLButtonDown(win::UINT, win::POINT) {
  const win::HWND parent = GetParent() ? GetParent()->GetHandle() : win::GetParent(GetHandle());
  win::PostMessage(parent, win::WM_COMMAND, win::WPARAM(uint16_t(Attr.Id)), win::LPARAM(GetHandle().id));
}

// Repaints happen only on a change, and at once through UpdateWindow rather than on the next paint
// cycle.
void TListBtn::SetPressed(bool pressed) {
  if (Pressed == pressed) return;
  Pressed = pressed;
  Invalidate(true);
  UpdateWindow();
}

// Raised, the edge is white on the top and left and gray on the bottom and right. The last line
// ends one pixel left of the corner so that the corner pixel itself is drawn. Pressed, there is
// only a gray top-left edge and the text moves one pixel right and down. The first pen is put back
// at the end.
void TListBtn::Paint(win::Dc& dc, bool, win::RECT&) {
  win::RECT r;
  win::GetClientRect(GetHandle(), &r);
  const win::Pen gray = win::CreatePen(win::PS_SOLID, 1, win::RGB(128, 128, 128));
  const win::Pen old = dc.SelectPen(gray);
  win::RECT text = r;
  if (!Pressed) {
    dc.SelectPen(win::CreatePen(win::PS_SOLID, 1, win::RGB(255, 255, 255)));
    dc.MoveToEx(r.left, r.bottom - 1);
    dc.LineTo(r.left, r.top);
    dc.LineTo(r.right - 1, r.top);
    dc.SelectPen(gray);
    dc.LineTo(r.right - 1, r.bottom - 1);
    dc.LineTo(r.left - 1, r.bottom - 1);
  } else {
    dc.MoveToEx(r.left, r.bottom);
    dc.LineTo(r.left, r.top);
    dc.LineTo(r.right, r.top);
    text = {r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
  }
  dc.SelectPen(win::CreatePen(win::PS_SOLID, 1, win::RGB(0, 0, 0)));
  dc.SetBkMode(win::TRANSPARENT);
  dc.DrawText("&?", &text, win::DT_CENTER | win::DT_VCENTER | win::DT_SINGLELINE);
  dc.SelectPen(old);
}

}  // namespace kxbrowse
