// Test support of the form controls that host windows or ask the main
// window for records: a form window stand-in that answers what controls
// ask and records what they tell it (navigation steps, macro texts, link
// requests), and whose answer to a link request a test chooses.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/framework/window.h"
#include "runtime/data/datasrc.h"
#include "runtime/forms/maskctl.h"
#include "runtime/forms/maskctledit.h"

namespace formstest {

class TFormHost : public fw::TWindow, public forms::TMaskCtlHost {
 public:
  explicit TFormHost(dataviews::TDataSource* source) : fw::TWindow(nullptr, "Maske"), source_(source) {
    Attr.Style = win::WS_POPUP | win::WS_VISIBLE;
    Attr.X = 0, Attr.Y = 0, Attr.W = 400, Attr.H = 300;
  }

  uint16_t GetPermissions() const override { return permissions; }
  int32_t GetRecordMode() override { return source_ ? source_->GetMode() : forms::kModeBrowse; }
  dataviews::TDataSource* GetDataSource() override { return source_; }
  forms::TMaskCtl* GetCurrentCtl() override { return current; }
  bool SetCurrentCtl(forms::TMaskCtl* ctl) override {
    current = ctl;
    ctl->SetFocus();
    return true;
  }
  void FormToWindow(kxobject::TRect&) override {}
  const win::LOGFONT* GetScaledFont(int16_t index) override {
    fontsAsked.push_back(index);
    return &font;
  }
  // Without a data frame nobody answers link requests: no main window.
  win::HWND GetMainWindow() override { return noFrame ? win::HWND() : GetHandle(); }
  win::HWND GetMdiClient() override { return mdiClient; }
  void ShowEngineError(const char* caption) override { engineErrors.push_back(caption); }

  fw::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override {
    switch (msg) {
      case forms::WM_MASKNAVIGATE: steps.push_back(int(intptr_t(wParam))); return 0;
      case forms::WM_EXECMACROTEXT: {
        const auto* request = reinterpret_cast<forms::TMacroTextRequest*>(lParam);
        macros.push_back(wParam == 1 ? request->text : reinterpret_cast<const char*>(lParam));
        return 1;
      }
      case forms::WM_LINKREQUEST: {
        auto* entry = reinterpret_cast<forms::TAdlEntry*>(lParam);
        links.push_back(entry->GetKind());
        prompts.push_back(entry->GetPrompt());
        return onLink ? onLink(*entry) : 0;
      }
      case win::WM_COMMAND:
        if (lParam) commands.push_back(int(win::LOWORD(wParam)));
        return fw::TWindow::WindowProc(msg, wParam, lParam);
      default: return fw::TWindow::WindowProc(msg, wParam, lParam);
    }
  }

  // The record mode changed: every control hears it, as the form window
  // tells its controls.
  void ModeChanged() {
    for (fw::TWindow* child : Children())
      if (auto* ctl = dynamic_cast<forms::TMaskCtl*>(child)) ctl->RecordModeChanged();
  }

  uint16_t permissions = 0xFFFF;
  bool noFrame = false;
  forms::TMaskCtl* current = nullptr;
  win::HWND mdiClient;
  win::LOGFONT font{};
  // The frame's answer to a link request (0 when unset: refused).
  std::function<win::LRESULT(forms::TAdlEntry&)> onLink;
  std::vector<int> steps;
  std::vector<int16_t> fontsAsked;
  std::vector<uint16_t> links;
  std::vector<std::string> macros, prompts;
  // The captions of the engine's errors shown.
  std::vector<std::string> engineErrors;
  std::vector<int> commands;

 private:
  dataviews::TDataSource* source_;
};

}  // namespace formstest
