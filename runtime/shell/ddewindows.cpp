// The runtime's DDE service over the data windows (see ddewindows.h).
#include "runtime/shell/ddewindows.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/process.h"
#include "runtime/dataviews/datafram.h"
#include "runtime/dataviews/datamdi.h"
#include "runtime/services/inisettings.h"
#include "runtime/shell/basewnd.h"
#include "runtime/shell/userframe.h"
#include "runtime/toolkit/kxstring.h"

namespace shell {

namespace {

constexpr size_t kTitleLength = 80;

// The topic closer the data frames call: the conversations of the windows
// that went end (rule 3).
void EndClosedWindowConversations(const char*) {
  if (auto* service = dynamic_cast<TRuntimeDdeService*>(CurrentDdeService())) service->EndConversations(nullptr);
}

// The data frame of a data window, or null for any other window.
dataviews::TDataFrame* DataFrameOf(fw::TWindow* child) {
  auto* window = dynamic_cast<dataviews::TDataMdiFrame*>(child);
  if (!window || std::find(std::begin(kDdeTopicKinds), std::end(kDdeTopicKinds), window->Kind) ==
                     std::end(kDdeTopicKinds))
    return nullptr;
  return window->GetDataFrame();
}

}  // namespace

bool TDataFrameDdeWindow::DdeExecute(const char* command) {
  const std::string text = dataviews::DdeCommandList(command);
  // The main window frees the copy whatever happens.
  auto* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  TMacroRequest request{Frame.GetDataDlg()->GetHandle(), copy};
  // The client has its answer as the error dialog shows (it notes the
  // failure before it waits).
  return main_.SendMessage(WM_RUNMACRO, kMacroLoadModule | kMacroFreeText | kMacroWindowCommands,
                           reinterpret_cast<win::LPARAM>(&request)) == 0;
}

void TDataFrameDdeWindow::ChangeDdeConvCount(bool increment) {
  if (!Going) Frame.ChangeDdeConvCount(increment);
}

TDdeDataWindow* TDataWindowFinder::FindDataWindow(const char* title) {
  for (fw::TMDIChild* child : client_.GetMDIChildren()) {
    dataviews::TDataFrame* frame = DataFrameOf(child);
    if (!frame) continue;
    const std::string caption = win::GetWindowText(child->GetHandle()).substr(0, kTitleLength);
    if (!kxstring::StrEqualNoCase(caption.c_str(), title ? title : "")) continue;
    for (const auto& window : windows_)
      if (&window->Frame == frame && !window->Going) return window.get();
    windows_.push_back(std::make_unique<TDataFrameDdeWindow>(*frame, *client_.GetParent()));
    return windows_.back().get();
  }
  return nullptr;
}

bool TDataWindowFinder::IsOpen(const TDdeDataWindow& window) const {
  for (fw::TMDIChild* child : client_.GetMDIChildren())
    if (dataviews::TDataFrame* frame = DataFrameOf(child); frame && frame->GetHandle())
      for (const auto& adapter : windows_)
        if (adapter.get() == &window && &adapter->Frame == frame && !adapter->Going) return true;
  return false;
}

TRuntimeDdeService::TRuntimeDdeService(const char* serviceName, kxmdi::TKxMdiClient& client)
    : TDataWindowFinder(client), TZetDdeService(serviceName, static_cast<TDataWindowFinder&>(*this)) {
  dataviews::SetDdeTopicCloser(&EndClosedWindowConversations);
}

TRuntimeDdeService::~TRuntimeDdeService() {
  if (CurrentDdeService() == this) dataviews::SetDdeTopicCloser(nullptr);
  // The conversations go first: they still reach their frames.
  ending_ = true;
  FreeAll();
}

void TRuntimeDdeService::EndConversations(const dataviews::TDataFrame* frame) {
  // A conversation that ends counts down on its frame, which may call the
  // closer again: that call finds nothing more to do.
  if (ending_) return;
  ending_ = true;
  for (int32_t i = Count - 1; i >= 0; --i) {
    auto* conv = dynamic_cast<TZetDdeConversation*>(static_cast<TDdeConversation*>(At(i)));
    auto* window = conv ? dynamic_cast<TDataFrameDdeWindow*>(&conv->Frame) : nullptr;
    if (!window || (frame ? &window->Frame != frame : IsOpen(*window))) continue;
    if (!frame) window->Going = true;
    AtDelete(i);
    delete conv;
  }
  ending_ = false;
}

void EndDdeConversationsOf(fw::TWindow& window) {
  auto* service = dynamic_cast<TRuntimeDdeService*>(CurrentDdeService());
  if (const dataviews::TDataFrame* frame = service ? DataFrameOf(&window) : nullptr) service->EndConversations(frame);
}

std::unique_ptr<TDdeService> CreateRuntimeDdeService(win::HWND frame) {
  const fw::TWindow* window = fw::TWindow::FromHandle(frame);
  TZetBaseWindow* base = window ? BaseWindowOf(window) : nullptr;
  if (!base) return nullptr;
  return std::make_unique<TRuntimeDdeService>(DdeServiceNameOf(platform::ProgramPath()).c_str(), *base);
}

std::string DdeServiceNameOf(const std::string& programPath) {
  std::string name = ProgramNameOf(programPath);
  kxstring::StrUpperGerman(name.data());
  return name;
}

}  // namespace shell
