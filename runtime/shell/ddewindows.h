// The runtime's DDE service as the running program holds it: the topics are
// the titles of the base window's data windows, and a conversation works on
// the data frame of the window it named.
//
// What always holds:
//   1. A topic names the first data window (an MDI child of kind 2 or 10
//      that holds a data frame) whose caption, cut to 80 characters, equals
//      it with letter case ignored. Each frame has one adapter for the
//      service's whole life, whatever number of conversations reach it.
//   2. A command string runs as one macro request to the main window for
//      the frame's record view: every "[" dropped, every "]" turned into
//      ";", sent as a heap copy that the main window frees. It counts as
//      carried out when the main window answers 0 (the macro ran). The
//      error dialog of a macro that fails notes the failure before it
//      waits: the client hears of it as the dialog shows, and is never held
//      until the user answers it.
//   3. A data window that closes ends its conversations as the base window
//      lets it go (EndDdeConversationsOf). Besides, while the service lives
//      it is the data frames' topic closer: when a frame calls it (its
//      conversation count fell to 0, or it goes), the conversations whose
//      data window is no longer open end, and only those: a window with the
//      same title that stays open keeps its conversations. A conversation
//      that ends with a frame that is going no longer counts down on it.
//   4. The base window outlives the service (it deletes the service in
//      CleanupWindow); the adapters go with the service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/dataviews/datafram.h"
#include "runtime/services/zetdde.h"
#include "runtime/toolkit/kxmdi.h"

namespace shell {

// The data window kinds whose captions are DDE topics.
constexpr int16_t kDdeTopicKinds[] = {2, 10};

// A data frame as the DDE service reaches it.
class TDataFrameDdeWindow final : public TDdeDataWindow {
 public:
  // main: the window that runs macro requests.
  TDataFrameDdeWindow(dataviews::TDataFrame& frame, fw::TWindow& main) : Frame(frame), main_(main) {}

  bool DdeExecute(const char* command) override;
  // Nothing once the frame is going (rule 3).
  void ChangeDdeConvCount(bool increment) override;
  dataviews::TDataSource* GetDataSource() override { return Frame.GetDataSource(); }

  dataviews::TDataFrame& Frame;
  bool Going = false;

 private:
  fw::TWindow& main_;
};

// The base window's data windows by their captions.
class TDataWindowFinder : public TDdeWindowFinder {
 public:
  // client: the MDI client whose children are the data windows; its parent
  // runs the macro requests.
  explicit TDataWindowFinder(kxmdi::TKxMdiClient& client) : client_(client) {}

  TDdeDataWindow* FindDataWindow(const char* title) override;
  // Whether the adapter's frame is still shown in one of the data windows.
  bool IsOpen(const TDdeDataWindow& window) const;

 private:
  kxmdi::TKxMdiClient& client_;
  std::vector<std::unique_ptr<TDataFrameDdeWindow>> windows_;
};

// The service of the running program. The finder is its first base, so it
// is made before the service registers its name and goes after it.
class TRuntimeDdeService final : private TDataWindowFinder, public TZetDdeService {
 public:
  TRuntimeDdeService(const char* serviceName, kxmdi::TKxMdiClient& client);
  ~TRuntimeDdeService() override;

  // Ends the conversations on the frame, or (null) every conversation
  // whose data window is no longer open (rule 3).
  void EndConversations(const dataviews::TDataFrame* frame);

 private:
  bool ending_ = false;
};

// Ends the conversations on a data window that closes (any other window has
// none); nothing without the runtime's service.
void EndDdeConversationsOf(fw::TWindow& window);

// The runtime's DDE service on the data windows of the frame's base window,
// under the program's name; null when the frame has no base window.
std::unique_ptr<TDdeService> CreateRuntimeDdeService(win::HWND frame);

// The program's DDE service name: its file name without directory and
// extension, upper-cased ("QMKRUN32").
std::string DdeServiceNameOf(const std::string& programPath);

}  // namespace shell
