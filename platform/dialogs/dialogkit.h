// The building blocks of the system's own dialogs: templates made in code and
// a dialog object whose member functions see the dialog's messages.
//
// What always holds:
//   1. Every system dialog speaks German, uses "MS Sans Serif" 8 and is laid
//      out in dialog units; ids below 100 are the usual answers (IDOK,
//      IDCANCEL, IDHELP), the controls' own ids are 100 and up.
//   2. A Dialog object outlives its window: Run (modal, a nested loop over
//      the owner, which is disabled meanwhile) and Create (modeless) bind the
//      object to the window at WM_INITDIALOG; from then on Init, Command and
//      Message see the window's messages, and nothing after WM_NCDESTROY.
//   3. IDOK and IDCANCEL that Command leaves unhandled end a modal dialog
//      with that answer; Esc and WM_CLOSE reach Command as IDCANCEL.
#pragma once

#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/resources/resources.h"
#include "platform/win/window.h"

namespace dialogs::kit {

// A template with the system dialogs' font; cx and cy in dialog units.
platform::DialogTemplate Template(std::string caption, int16_t cx, int16_t cy);

// Items, appended in tab order.
void Label(platform::DialogTemplate& t, int id, std::string text, int16_t x, int16_t y, int16_t cx, int16_t cy);
void Edit(platform::DialogTemplate& t, int id, int16_t x, int16_t y, int16_t cx, int16_t cy);
void Button(platform::DialogTemplate& t, int id, std::string text, int16_t x, int16_t y, int16_t cx, int16_t cy,
            bool isDefault = false);
// kind: BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON (group starts a WS_GROUP run) or BS_GROUPBOX.
void Check(platform::DialogTemplate& t, int id, std::string text, int16_t x, int16_t y, int16_t cx, int16_t cy,
           win::DWORD kind, bool group = false);
void List(platform::DialogTemplate& t, int id, int16_t x, int16_t y, int16_t cx, int16_t cy,
          win::DWORD style = 0);
void DropList(platform::DialogTemplate& t, int id, int16_t x, int16_t y, int16_t cx, int16_t cy,
              bool editable = false);
// An item of a class of its own (no tab stop).
void Custom(platform::DialogTemplate& t, const char* className, int id, int16_t x, int16_t y, int16_t cx,
            int16_t cy);

// Registers the class of a custom item the first time it is asked for.
void RegisterItemClass(const char* className, win::WNDPROC proc, win::COLORREF background);

class Dialog {
 public:
  Dialog() = default;
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog modally over owner; answers what ended it (-1: it could
  // not be made).
  int Run(const platform::DialogTemplate& t, win::HWND owner);
  // Makes the dialog modeless and shows it; null when it could not be made.
  win::HWND Create(const platform::DialogTemplate& t, win::HWND owner);
  win::HWND Window() const { return hwnd_; }

 protected:
  virtual void Init() {}
  // A WM_COMMAND from a control or a key; true when handled.
  virtual bool Command(int /*id*/, int /*code*/) { return false; }
  // Any other message; true when handled (the answer in *result).
  virtual bool Message(win::UINT /*msg*/, win::WPARAM /*wParam*/, win::LPARAM /*lParam*/, win::LRESULT* /*result*/) {
    return false;
  }

  win::HWND Item(int id) const { return win::GetDlgItem(hwnd_, id); }
  std::string Text(int id) const { return win::GetDlgItemText(hwnd_, id); }
  void SetText(int id, std::string_view text) const { win::SetDlgItemText(hwnd_, id, text); }
  bool Checked(int id) const { return win::IsDlgButtonChecked(hwnd_, id) == win::BST_CHECKED; }
  win::LRESULT Send(int id, win::UINT msg, win::WPARAM wParam = 0, win::LPARAM lParam = 0) const {
    return win::SendDlgItemMessage(hwnd_, id, msg, wParam, lParam);
  }
  // Fills a list box (or a combo box) with the texts, in the order given.
  void Fill(int id, const std::vector<std::string>& texts, bool combo = false) const;
  // The text of a list's (combo's) current item, "" without one.
  std::string Selected(int id, bool combo = false) const;
  void End(int result) const { win::EndDialog(hwnd_, result); }

 private:
  static win::LRESULT Proc(win::HWND h, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
  win::HWND hwnd_ = nullptr;
};

// Runs dialog D made for a request (and further arguments) modally over the
// request's owner; the request's answer tells whether it ended with OK.
template <class D, class Request, class... Args>
void Ask(Request& request, Args... args) {
  D dialog(request, args...);
  request.answer = dialog.Run(dialog.Make(), request.owner) == win::IDOK;
}

}  // namespace dialogs::kit
