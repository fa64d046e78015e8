// The message box: an icon, the text and a row of buttons.
//
// What always holds:
//   1. The buttons follow the type's low four bits, left to right: OK;
//      OK, "Abbrechen"; "&Abbrechen", "&Wiederholen", "&Ignorieren"; "&Ja",
//      "&Nein", "Abbrechen"; "&Ja", "&Nein"; "&Wiederholen", "Abbrechen";
//      MB_HELP adds "Hilfe". MB_DEFBUTTON2/3 make the second or third the
//      default, else the first.
//   2. Esc and the close box answer IDCANCEL when the box has a Cancel
//      button, IDOK for a lone OK, and nothing otherwise (the box stays).
//   3. "Hilfe" does not end the box: it sends the owner WM_HELP with the
//      request's help id as the context.
//   4. The text wraps at 3/5 of the screen's width; the box grows to hold it
//      and the buttons, and is centred on the screen.
//   5. A task-modal box (MB_TASKMODAL) without an owner holds the whole
//      program: every top-level window enabled when it opens is disabled
//      while it is up, so no click or key reaches them, and is enabled again
//      after it, the window active before being active again.
#include <algorithm>
#include <vector>

#include "platform/dialogs/dialogkit.h"
#include "platform/dialogs/realprovider.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace dialogs {

namespace {

constexpr int kTextId = 100, kIconId = 101;
constexpr const char* kIconClass = "QmkBoxIcon";
constexpr const char* kIconProp = "qmk.icon";

struct BoxButton {
  int id;
  const char* text;
};

std::vector<BoxButton> ButtonsOf(win::UINT type) {
  std::vector<BoxButton> buttons;
  switch (type & 0xF) {
    case win::MB_OKCANCEL: buttons = {{win::IDOK, "OK"}, {win::IDCANCEL, "Abbrechen"}}; break;
    case win::MB_ABORTRETRYIGNORE:
      buttons = {{win::IDABORT, "&Abbrechen"}, {win::IDRETRY, "&Wiederholen"}, {win::IDIGNORE, "&Ignorieren"}};
      break;
    case win::MB_YESNOCANCEL:
      buttons = {{win::IDYES, "&Ja"}, {win::IDNO, "&Nein"}, {win::IDCANCEL, "Abbrechen"}};
      break;
    case win::MB_YESNO: buttons = {{win::IDYES, "&Ja"}, {win::IDNO, "&Nein"}}; break;
    case win::MB_RETRYCANCEL: buttons = {{win::IDRETRY, "&Wiederholen"}, {win::IDCANCEL, "Abbrechen"}}; break;
    default: buttons = {{win::IDOK, "OK"}};
  }
  if (type & win::MB_HELP) buttons.push_back({win::IDHELP, "Hilfe"});
  return buttons;
}

// The icon: a red disc with a cross (stop), a blue disc with "?" or "i", a
// yellow triangle with "!".
win::LRESULT IconProc(win::HWND h, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  if (msg != win::WM_PAINT) return win::DefWindowProc(h, msg, wParam, lParam);
  win::PAINTSTRUCT ps;
  if (win::Dc* dc = win::BeginPaint(h, &ps)) {
    const win::UINT kind = win::UINT(win::GetProp(h, kIconProp));
    const bool warn = kind == win::MB_ICONEXCLAMATION, stop = kind == win::MB_ICONSTOP;
    const win::COLORREF fill = stop ? win::RGB(0xC0, 0, 0) : warn ? win::RGB(0xFF, 0xD8, 0) : win::RGB(0, 0x40, 0xC0);
    dc->SelectBrush(win::CreateSolidBrush(fill));
    if (warn) {
      const win::POINT triangle[] = {{16, 1}, {31, 30}, {1, 30}};
      dc->Polygon(triangle);
    } else {
      dc->Ellipse(1, 1, 31, 31);
    }
    dc->SetBkMode(win::TRANSPARENT);
    dc->SetTextColor(warn ? win::RGB(0, 0, 0) : win::RGB(0xFF, 0xFF, 0xFF));
    win::RECT r{0, 6, 32, 30};
    dc->DrawText(stop ? "X" : warn ? "!" : kind == win::MB_ICONQUESTION ? "?" : "i", &r,
                 win::DT_CENTER | win::DT_VCENTER | win::DT_SINGLELINE | win::DT_NOPREFIX);
  }
  win::EndPaint(h, &ps);
  return 0;
}

class MessageBoxDialog final : public kit::Dialog {
 public:
  explicit MessageBoxDialog(MessageBoxRequest& request) : request_(request), buttons_(ButtonsOf(request.type)) {}

  platform::DialogTemplate Make() const {
    // Sizes are set in Init, once the text is measured.
    platform::DialogTemplate t = kit::Template(request_.caption, 100, 40);
    if (request_.type & 0xF0) kit::Custom(t, kIconClass, kIconId, 0, 0, 1, 1);
    kit::Label(t, kTextId, request_.text, 0, 0, 1, 1);
    t.items.back().style |= win::SS_NOPREFIX;
    const size_t fallback = (request_.type >> 8) & 3;
    const size_t chosen = fallback < buttons_.size() ? fallback : 0;
    for (size_t i = 0; i < buttons_.size(); ++i)
      kit::Button(t, buttons_[i].id, buttons_[i].text, 0, 0, 1, 1, i == chosen);
    return t;
  }

 private:
  void Init() override {
    const win::HWND h = Window();
    win::RECT unit{0, 0, 50, 14};  // a button, in dialog units
    win::MapDialogRect(h, &unit);
    const int margin = unit.bottom / 2, gap = unit.bottom / 3;
    const win::HWND icon = Item(kIconId);
    if (icon) win::SetProp(icon, kIconProp, intptr_t(request_.type & 0xF0));
    const int textLeft = margin + (icon ? 32 + margin : 0);

    win::RECT text{0, 0, win::GetSystemMetrics(win::SM_CXSCREEN) * 3 / 5, 0};
    win::HDC dc = win::GetDC(h);
    dc->SelectFont(*reinterpret_cast<const win::LOGFONT*>(win::SendMessage(h, win::WM_GETFONT)));
    dc->DrawText(request_.text, &text, win::DT_CALCRECT | win::DT_WORDBREAK | win::DT_NOPREFIX);
    win::ReleaseDC(h, dc);

    const int count = int(buttons_.size());
    const int row = count * unit.right + (count - 1) * gap;
    const int bodyHeight = std::max(int(text.bottom), icon ? 32 : 0);
    const int width = std::max(textLeft + int(text.right), row) + 2 * margin;
    const int height = margin + bodyHeight + margin + unit.bottom + margin;
    if (icon) win::MoveWindow(icon, margin, margin, 32, 32);
    win::MoveWindow(Item(kTextId), textLeft, margin + std::max(0, (bodyHeight - int(text.bottom)) / 2), text.right,
                    text.bottom);
    int x = (width - row) / 2;
    for (const BoxButton& b : buttons_) {
      win::MoveWindow(Item(b.id), x, height - margin - unit.bottom, unit.right, unit.bottom);
      x += unit.right + gap;
    }
    win::RECT frame, client;
    win::GetWindowRect(h, &frame);
    win::GetClientRect(h, &client);
    const int outerW = width + (frame.right - frame.left) - client.right;
    const int outerH = height + (frame.bottom - frame.top) - client.bottom;
    win::MoveWindow(h, std::max(0, (win::GetSystemMetrics(win::SM_CXSCREEN) - outerW) / 2),
                    std::max(0, (win::GetSystemMetrics(win::SM_CYSCREEN) - outerH) / 2), outerW, outerH);
  }

  bool Command(int id, int code) override {
    if (code != win::BN_CLICKED) return false;
    if (id == win::IDHELP) {
      win::HELPINFO info;
      info.iCtrlId = id;
      info.hItemHandle = Item(id);
      info.dwContextId = request_.helpId;
      if (request_.owner) win::SendMessage(request_.owner, win::WM_HELP, 0, win::LPARAM(&info));
      return true;
    }
    if (id == win::IDCANCEL) {
      // Esc, the close box or a Cancel button (rule 2).
      const bool hasCancel = Has(win::IDCANCEL);
      if (hasCancel || (buttons_.size() - Has(win::IDHELP) == 1 && Has(win::IDOK))) End(hasCancel ? id : win::IDOK);
      return true;
    }
    if (Has(id)) End(id);
    return true;
  }

  bool Has(int id) const {
    return std::any_of(buttons_.begin(), buttons_.end(), [id](const BoxButton& b) { return b.id == id; });
  }

  MessageBoxRequest& request_;
  std::vector<BoxButton> buttons_;
};

}  // namespace

void RunMessageBox(MessageBoxRequest& request) {
  kit::RegisterItemClass(kIconClass, IconProc, win::GetSysColor(win::COLOR_BTNFACE));
  // Rule 5: the windows a task-modal box holds.
  std::vector<win::HWND> held;
  const win::HWND active = win::GetActiveWindow();
  if (!request.owner && (request.type & win::MB_TASKMODAL))
    for (const win::HWND top : win::GetChildren(nullptr))
      if (win::IsWindowEnabled(top)) {
        win::EnableWindow(top, false);
        held.push_back(top);
      }
  MessageBoxDialog dialog(request);
  const int result = dialog.Run(dialog.Make(), request.owner);
  for (const win::HWND top : held)
    if (win::IsWindow(top)) win::EnableWindow(top, true);
  if (!held.empty() && win::IsWindow(active)) win::SetActiveWindow(active);
  request.answer = result < 0 ? 0 : result;
}

int AskBox(win::HWND owner, std::string text, std::string caption, win::UINT type) {
  MessageBoxRequest request;
  request.owner = owner;
  request.text = std::move(text);
  request.caption = std::move(caption);
  request.type = type;
  RunMessageBox(request);
  return request.answer;
}

}  // namespace dialogs
