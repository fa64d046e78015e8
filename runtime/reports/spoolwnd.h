// The print preview: a document window (TSpoolWnd) that shows a print run
// page by page while it runs, through its page window (TSpoolPage). The
// window spooler records each page as a metafile and hands it to the page
// window, which shows it and holds the run, in a nested message loop, until
// the user asks for another page or closes the preview.
//
// What always holds:
//   1. Wait states: 0 idle, 1 a page is shown and waits, 2 the user
//      answered, 3 the preview was closed while a page waited, 4 released
//      after that close. ShowPage shows a page only in state 0 (else it
//      answers 0 at once); it runs the nested loop in state 1 and leaves
//      state 0 after an answer, state 4 after a close. Answer and Close act
//      only in state 1, so nothing ends a loop that is not running.
//   2. ShowPage answers what the user asked (-1 first, -2 previous, -3
//      next, -4 last page, n a page number) or 0 when the preview was
//      closed; the window spooler turns that into its kept page range and
//      restart request. The metafile stays the spooler's: the page window
//      shows it only while ShowPage runs.
//   3. While a page waits the preview refuses to close ("Beenden Sie
//      zuerst die Druckvorschau."); its close command ends the wait with 0
//      instead, and with no page waiting it does nothing: the window that
//      started the print removes the preview after the run.
//   4. First and previous page beep on page 1, next and last page on the
//      last page, instead of answering; an answered page command scrolls
//      back to the top (the horizontal position stays), so the page it
//      brings shows from its top whatever the scroll of the page before. Zoom in and out step through the
//      five zooms (fit height, fit width, 25, 50, 100 %) by the page
//      window's height, and beep when no zoom is larger (smaller).
//   5. Layout: the page window stands one scroll-bar size from the frame's
//      corner, centred in a direction where it is smaller than the client
//      less four scroll-bar sizes; the frame scrolls over the page window
//      plus two scroll-bar sizes, and paints a dark-grey shadow 8 pixels
//      right of and below it.
//   6. The page is the metafile played with its page size mapped onto the
//      page window's client area.
//   7. Scrolling moves the page window, not its pixels. The arrow keys
//      scroll by a line (a tenth of the range plus 1), Page Up and Page Down
//      by the client's height, which each layout takes anew; a wheel notch
//      scrolls by a line, over the page window as over the frame.
//   8. The window's icon (large and small) is "PVW_ICON"; its system menu
//      shows minimize, maximize and restore greyed, as the window takes
//      neither size command (rule 3).
//   9. F1 in the preview, with no menu open, asks for the help of its first
//      command (kCmFirstPage), the topic of the preview's commands: a
//      WM_HELP from the preview without a context takes that one on its
//      way up.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/framework/window.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/wmf/metafile.h"
#include "runtime/reports/spooler.h"
#include "runtime/toolkit/kxmdi.h"
#include "runtime/toolkit/kxscroll.h"

namespace reports {

// The MDI child kind of the preview.
inline constexpr int16_t kPreviewKind = 101;

// Commands of the preview.
inline constexpr int kCmFirstPage = 12100;
inline constexpr int kCmPreviousPage = 12101;
inline constexpr int kCmNextPage = 12102;
inline constexpr int kCmLastPage = 12103;
inline constexpr int kCmClosePreview = 12104;
inline constexpr int kCmFitWidth = 12105;
inline constexpr int kCmFitHeight = 12106;
inline constexpr int kCmZoomOut = 12107;
inline constexpr int kCmZoomIn = 12108;
inline constexpr int kCmZoom100 = 12109;
inline constexpr int kCmZoom50 = 12110;
inline constexpr int kCmZoom25 = 12111;

// Zooms besides the percentages.
inline constexpr int16_t kZoomFitWidth = -1;
inline constexpr int16_t kZoomFitHeight = -2;

// Wait states (rule 1).
enum : int32_t { kWaitIdle = 0, kWaitShowing = 1, kWaitAnswered = 2, kWaitClosed = 3, kWaitReleased = 4 };

// Answers of the page window (rule 2).
inline constexpr int kAnswerClosed = 0;
inline constexpr int kAnswerFirst = -1;
inline constexpr int kAnswerPrevious = -2;
inline constexpr int kAnswerNext = -3;
inline constexpr int kAnswerLast = -4;

class TSpoolWnd;

class TSpoolPage : public fw::TWindow, public TSpoolPageView {
 public:
  explicit TSpoolPage(TSpoolWnd* frame);
  ~TSpoolPage() override;

  int ShowPage(win::wmf::HMETAFILE metafile, int page, bool lastPage) override;
  void SetPaperSize(int width, int height) override;
  void SetPageSize(int width, int height) override;
  // Rule 1: end the wait with an answer / as closed.
  void Answer(int value);
  void Close();
  bool CanClose() override;
  void SetZoom(int16_t zoom);
  // The page window's size in pixels at a zoom.
  win::SIZE SizeForZoom(int16_t zoom) const;
  bool Find(fw::TEventInfo& e) override;
  void Paint(win::Dc& dc, bool erase, win::RECT& rect) override;

  win::wmf::HMETAFILE Metafile = 0;  // not owned
  int32_t PaperWidth = 2100, PaperHeight = 2970;
  int32_t PageWidth = 2100, PageHeight = 2970;
  int16_t Zoom = kZoomFitWidth;
  int32_t WaitState = kWaitIdle;
  int32_t PageNumber = 0;
  bool LastPage = false;
  int32_t AnswerValue = 0;
  // The screen's information context: its pixels per inch.
  std::unique_ptr<win::Dc> ScreenIC;

 protected:
  const char* GetClassName() override { return "kxSpoolPage"; }
  void GetWindowClass(win::WNDCLASS& wc) override;

 private:
  TSpoolWnd* frame_;
  // Cleared when the window object goes, so a ShowPage whose loop outlived
  // it touches nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class TSpoolWnd : public kxmdi::TKxMdiChild, public TSpoolPreview {
 public:
  // The caption is "Vorschau - " and the document name (at most 60
  // characters).
  TSpoolWnd(kxmdi::TKxMdiClient* client, const char* docName);

  TSpoolPageView& GetPageView() override { return *Page; }
  uint16_t GetHelpContext() override { return kCmFirstPage; }  // rule 9
  bool CanClose() override;
  bool Find(fw::TEventInfo& e) override;
  void SetupWindow() override;
  void Paint(win::Dc& dc, bool erase, win::RECT& rect) override;
  // Places the page window and sets the scroll ranges (rule 5).
  void Layout();
  // Resizes the page window for its zoom, scrolls home and lays out.
  void ResizePage();

  TSpoolPage* Page;  // a child object: the window owns it
  kxobject::TKxScroller Scroller;

 protected:
  const char* GetClassName() override { return "kx Spool Window"; }

 private:
  void CmFirstPage() { Step(kAnswerFirst, Page->PageNumber > 1); }
  void CmPreviousPage() { Step(kAnswerPrevious, Page->PageNumber > 1); }
  void CmNextPage() { Step(kAnswerNext, !Page->LastPage); }
  void CmLastPage() { Step(kAnswerLast, !Page->LastPage); }
  void CmClosePreview();
  void CmFitWidth() { Page->SetZoom(kZoomFitWidth); }
  void CmFitHeight() { Page->SetZoom(kZoomFitHeight); }
  void CmZoom100() { Page->SetZoom(100); }
  void CmZoom50() { Page->SetZoom(50); }
  void CmZoom25() { Page->SetZoom(25); }
  void CmZoomIn() { ZoomStep(true); }
  void CmZoomOut() { ZoomStep(false); }
  void CeBackward(fw::TCommandEnabler& ce) { ce.Enable(Page->PageNumber > 1); }
  void CeForward(fw::TCommandEnabler& ce) { ce.Enable(!Page->LastPage); }
  void CeZoom(fw::TCommandEnabler& ce);
  void CeAlways(fw::TCommandEnabler& ce) { ce.Enable(true); }
  // Answers the waiting page when allowed, else beeps (rule 4).
  void Step(int answer, bool allowed);
  void ZoomStep(bool larger);
  win::LRESULT EvSysCommand(win::WPARAM command, win::LPARAM);
  win::LRESULT EvHelp(win::WPARAM, win::LPARAM info);
  // Scrolls the page window by units and lays out (rule 7).
  void ScrollBy(long dx, long dy);
  void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
  win::LRESULT EvMouseWheel(win::WPARAM wParam, win::LPARAM);
  void EvSize(win::UINT kind, win::SIZE size);
  void EvHScroll(win::UINT code, int thumb, win::HWND bar);
  void EvVScroll(win::UINT code, int thumb, win::HWND bar);
};

// The preview window the MDI client's spooler maker makes (a
// TReportSpoolerMaker's preview maker).
kxmdi::TKxMdiChild* MakeSpoolWnd(kxmdi::TKxMdiClient& client, const char* name);

}  // namespace reports
