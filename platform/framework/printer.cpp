// TPrinter and TPrintout (see printer.h).
#include "platform/framework/printer.h"

#include <cstring>

#include "platform/framework/application.h"
#include "platform/print/job.h"
#include "platform/settings/profile.h"

namespace fw {

namespace {

// The window shown while a job runs: its Cancel, or closing it, asks the
// printer to stop; the printer destroys it when the job ends.
class TPrintAbortWindow : public TWindow {
 public:
  // A 240 x 80 pop-up with a caption, visible as soon as it is created.
  TPrintAbortWindow(TWindow* parent, TPrinter& printer, const std::string& title)
      : TWindow(parent, title.c_str()), printer_(printer) {
    Attr.Style = win::WS_POPUP | win::WS_CAPTION | win::WS_VISIBLE;
    Attr.W = 240;
    Attr.H = 80;
  }
  // Cancel only sets UserAbort; the job's abort procedure reads that flag.
  bool Find(TEventInfo& e) override {
    static const TResponseTable table{OnCommand<win::IDCANCEL, &TPrintAbortWindow::CmCancel>()};
    return table.Search(e) || TWindow::Find(e);
  }
  // Closing asks for a cancel but answers false, so the window stays until Print destroys it after
  // the job.
  bool CanClose() override {
    CmCancel();
    return false;
  }

 private:
  void CmCancel() { printer_.UserAbort = true; }
  TPrinter& printer_;
};

}  // namespace

// Dispatches every waiting message so the abort window keeps answering during a job. A WM_QUIT is
// posted again with its exit code so the main loop still sees it, and false tells the caller the
// program is quitting.
bool PumpWaitingMessages() {
  win::MSG msg;
  while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
    if (msg.message == win::WM_QUIT) {
      win::PostQuitMessage(int(msg.wParam));
      return false;
    }
    win::ProcessMessage(msg);
  }
  return true;
}

// Splits value at commas, one field per width: leading blanks dropped, each field cut to its
// width, missing fields empty, extra ones ignored. "Office,drv, LPT1:" with widths {31, 39, 19}
// gives "Office", "drv", "LPT1:"; null counts as an empty value.
std::vector<std::string> DeviceFields(const char* value, std::initializer_list<size_t> widths) {
  std::vector<std::string> out;
  std::string_view rest(value ? value : "");
  for (const size_t width : widths) {
    const size_t comma = rest.find(',');
    std::string field(rest.substr(0, comma));
    while (!field.empty() && field.front() == ' ') field.erase(field.begin());
    out.push_back(field.substr(0, width));
    // After the last comma rest is empty, so every later field comes out "".
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return out;
}

// --- TPrintout ---

TPrintout::TPrintout(const char* title) : title_(title ? title : "") {}

// dc is not owned: Print hands in its own device context and clears it again after the job.
void TPrintout::SetPrintParams(win::Dc* dc, win::SIZE pageSize) {
  dc_ = dc;
  pageSize_ = pageSize;
}

// The default: a single page, 1 to 1.
void TPrintout::GetDialogInfo(int& minPage, int& maxPage, int& fromPage, int& toPage) {
  minPage = maxPage = fromPage = toPage = 1;
}

// --- TPrinter ---

TPrinter::TPrinter() { GetDefaultPrinter(); }

TPrinter::~TPrinter() = default;

// Clearing first keeps an old DevMode from surviving a change of printer.
void TPrinter::ClearDevice() {
  Driver.clear();
  Device.clear();
  Output.clear();
  DevMode.reset();
}

// The value's first field is passed as the device and the second as the driver; an empty first
// field means there is no default printer.
void TPrinter::GetDefaultPrinter() {
  platform::print::InstallWinIniDevices();
  char value[256] = {};
  win::GetProfileStringA("windows", "device", "", value, sizeof value);
  const auto f = DeviceFields(value, {31, 39, 19});
  if (f[0].empty()) {
    ClearDevice();
    return;
  }
  SetPrinter(f[1].c_str(), f[0].c_str(), f[2].c_str());
}

// DevMode gets the printer's defaults only when FindPrinter knows the device; otherwise it stays
// null.
void TPrinter::SetPrinter(const char* driver, const char* device, const char* output) {
  ClearDevice();
  Driver = driver ? driver : "";
  Device = device ? device : "";
  Output = output ? output : "";
  if (const auto printer = platform::print::FindPrinter(Device))
    DevMode = std::make_unique<win::DevMode>(platform::print::DefaultDevMode(*printer));
}

// Settings go into the request and come back only on OK; a cancel changes nothing and answers
// false. A changed device, driver or port reloads DevMode's defaults through SetPrinter, which the
// dialog's DevMode then overwrites.
bool TPrinter::ExecPrintDialog(TWindow* parent) {
  dialogs::PrintDialogRequest request;
  request.owner = parent ? parent->GetHandle() : HWND();
  request.flags = Flags;
  request.fromPage = FromPage, request.toPage = ToPage, request.minPage = MinPage, request.maxPage = MaxPage;
  request.driver = Driver, request.device = Device, request.output = Output;
  if (DevMode) request.devMode = *DevMode;
  if (!dialogs::AskPrintDialog(request)) return false;
  Flags = request.flags;
  FromPage = request.fromPage, ToPage = request.toPage;
  if (request.device != Device || request.driver != Driver || request.output != Output)
    SetPrinter(request.driver.c_str(), request.device.c_str(), request.output.c_str());
  if (DevMode) *DevMode = request.devMode;
  return true;
}

bool TPrinter::Setup(TWindow* parent) {
  // PD_PRINTSETUP stays set afterwards; Print clears it before its own dialog.
  Flags |= win::PD_PRINTSETUP;
  return ExecPrintDialog(parent);
}

// A null answer is allowed: Print then runs the job without an abort window.
std::unique_ptr<TWindow> TPrinter::CreateAbortWindow(TWindow* parent, TPrintout& printout) {
  return std::make_unique<TPrintAbortWindow>(parent, *this, printout.GetTitle());
}

void TPrinter::ReportError(TWindow* parent, TPrintout& printout) {
  const std::string text = "Das Dokument \"" + printout.GetTitle() + "\" konnte nicht gedruckt werden.";
  win::MessageBox(parent ? parent->GetHandle() : HWND(), text, "Drucken", win::MB_OK | win::MB_ICONSTOP);
}

bool TPrinter::Print(TWindow* parent, TPrintout& printout, bool prompt) {
  Error = 0;
  // The page limits come from the printout before the dialog so the dialog shows them.
  printout.GetDialogInfo(MinPage, MaxPage, FromPage, ToPage);
  if (prompt) {
    Flags &= ~win::PD_PRINTSETUP;
    if (!ExecPrintDialog(parent)) return false;
  }
  const std::unique_ptr<win::Dc> dc = win::CreateDC(Driver.c_str(), Device.c_str(), Output.c_str(), DevMode.get());
  // A device context that cannot be made is reported as SP_ERROR without starting a job.
  if (!dc) {
    Error = win::SP_ERROR;
    ReportError(parent, printout);
    return false;
  }
  printout.SetPrintParams(dc.get(), win::SIZE{dc->GetDeviceCaps(win::HORZRES), dc->GetDeviceCaps(win::VERTRES)});

  const HWND owner = parent ? parent->GetHandle() : HWND();
  // The owner is enabled again afterwards only if this call disabled it.
  const bool wasEnabled = owner && win::IsWindowEnabled(owner);
  if (wasEnabled) win::EnableWindow(owner, false);
  std::unique_ptr<TWindow> abortWindow = CreateAbortWindow(parent, printout);
  if (abortWindow) abortWindow->Create();
  UserAbort = false;
  // Called by the device during the job: it pumps messages and answers false, aborting, once the
  // user cancelled, the program is quitting, or the code is nonzero.
  win::SetAbortProc(*dc, [this](win::Dc&, int code) {
    if (!PumpWaitingMessages()) UserAbort = true;  // the program is quitting
    return !UserAbort && code == 0;
  });

  Error = RunJob(*dc, printout);
  // The device context dies when Print returns, so the printout must not keep pointing at it.
  printout.SetPrintParams(nullptr, printout.GetPageSize());

  abortWindow.reset();
  if (wasEnabled) win::EnableWindow(owner, true);
  // A cancel by the user, through the abort window (SP_APPABORT) or as SP_USERABORT, shows no
  // error box; any other negative result does.
  const bool cancelled = (UserAbort && Error == win::SP_APPABORT) || Error == win::SP_USERABORT;
  UserAbort = false;
  if (Error < 0 && !cancelled) ReportError(parent, printout);
  return Error == 0;
}

// With PD_PAGENUMS pages run FromPage to ToPage, else from MinPage; both stop once HasPage answers
// false. For range 2..4 and a three-page printout, pages 2 and 3 print and HasPage(4) ends it. The
// Begin and End calls bracket the job even when StartDoc fails.
int TPrinter::RunJob(win::Dc& dc, TPrintout& printout) {
  printout.BeginPrinting();
  const bool range = (Flags & win::PD_PAGENUMS) != 0;
  const int first = range ? FromPage : MinPage;
  printout.BeginDocument(first, range ? ToPage : MaxPage, 0);
  const int started = win::StartDoc(dc, win::DOCINFO{printout.GetTitle(), {}});
  // A positive StartDoc result is a job id; a user abort keeps its own code, and any other failure
  // becomes SP_ERROR.
  int result = started > 0 ? 0 : started == win::SP_USERABORT ? started : win::SP_ERROR;
  for (int page = first; result == 0 && (!range || page <= ToPage) && printout.HasPage(page); ++page) {
    if (win::StartPage(dc) < 0) {
      result = win::SP_ERROR;
      break;
    }
    const win::SIZE size = printout.GetPageSize();
    win::RECT rect{0, 0, size.cx, size.cy};
    printout.PrintPage(page, rect, 0);
    // A negative EndPage result, an abort from the abort procedure among them, ends the loop with
    // that code.
    if (const int ended = win::EndPage(dc); ended < 0) result = ended;
  }
  if (result == 0 && win::EndDoc(dc) < 0) result = win::SP_ERROR;
  // After any failure AbortDoc ends the partly printed document.
  if (result < 0) win::AbortDoc(dc);
  printout.EndDocument();
  printout.EndPrinting();
  return result;
}

}  // namespace fw
