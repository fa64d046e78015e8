// The spooler: where printed pages go. A report run or an engine print job
// opens a document, then pages; every page is drawn on an output context
// (the page context) that the spooler makes when the page begins and
// deletes when it ends, and the spooler sends the page on: to a printer,
// into the print preview as a metafile, or into a stream as a document.
//
// Every spooler measures on an information DC of its printer, and maps the
// page so that logical (0, 0) is the paper's top-left corner: in device
// pixels (units 1, as constructed) or in 0.1 mm with y growing downwards
// (units 0, what report runs and engine jobs set).
//
// What always holds:
//   1. State is 1 idle, 2 document open, 3 page open; 0 only when the
//      constructor could not make what the spooler needs (its information
//      DC, a printer spooler's printer DC). Ready() is State != 0, and the
//      MDI client deletes a spooler that is not ready.
//   2. The page context exists exactly while the page is open (state 3);
//      GetPageContext answers null otherwise. The spooler owns it.
//   3. BeginPage answers false, and the page stays closed, when the spooler
//      has nothing to draw on (no DC, no stream): the run then stops. It
//      never makes a page context over nothing.
//   4. The page size is the paper's size in the current units; SetUnits
//      redoes the mapping at once, so a size read after it is current.
//   5. PageCount counts the pages begun since BeginDoc; FirstPage and
//      LastPage bound what a preview shows, and RestartRequest is the
//      preview's asking for an earlier page (BeginDoc clears it).
//   6. The printable area is what the printer's device area (HORZRES x
//      VERTRES from its physical offset) covers of the page, in the current
//      units; a printer without an unprintable border, and every stream,
//      prints the whole page.
//   7. GetPrinterBorders are the widths the printer's printable area leaves
//      of the page for every spooler, streams included; none without an
//      information DC.
//
// The spoolers:
//   - TPrtSpooler prints on a printer DC (a job of recorded pages that the
//     printer's sink renders, PDF for "QMK PDF", which asks for its file
//     when the spooler names none: a cancelled question makes BeginDoc
//     answer kDocCancelled and leaves no job); the program-wide UserAbort
//     flag, set by the print abort dialog, is cleared when a document
//     begins; the abort procedure pumps messages before each page; after an
//     abort pages are no longer started and the document is aborted.
//   - TWndSpooler records each page as a metafile on the printer's
//     information DC, in page units (the metafile carries no mapping of
//     its own, so the preview maps the page size onto its window), and
//     hands it to the preview's page view
//     (TSpoolPageView), whose answer decides the pages kept and whether the
//     run goes on.
//   - TStreamSpooler writes the document into a stream: "" is standard
//     output (never closed), "NULL" discards everything, any other name is
//     a file created at BeginDoc; a mark-up document (HTML, format 2, or
//     WML, format 3) that owns its output and names a file writes one file
//     a page, named by PageFileName, so that each file is one whole XML
//     document ("" and "NULL" keep their meaning for every format); at
//     EndDoc the first page is copied under the output name itself, so the
//     file the user named always exists and shows the document's start
//     (EndDoc answers -1 when that copy fails). A file that cannot be
//     created makes BeginDoc answer -1 and BeginPage false. A write that
//     fails (a full disk; also a picture file of a page that cannot be
//     written) makes that page's EndPage and EndDoc answer -1,
//     and EndDoc removes the named file and the page files it wrote, so no
//     cut-off document is left that looks whole; so does a page file that
//     cannot be created after the first; the pictures its pages wrote go
//     with them. Only files the document created are removed: a file it
//     could not write (read-only, say) is kept.
//     Formats 0 and 1 write text (1 in the DOS code page; each page ends
//     its last line, so the next page starts on a line of its own), 2 an HTML page
//     and 3 a WML deck per page; a mark-up page is named after the
//     document, takes the spooler's image base, script address and session,
//     and numbers its picture files by the page. A document written one file
//     a page that ends well leaves nothing of an earlier run of itself: page
//     files after its last page that begin as its pages do (the same head
//     and title; a name such as "report2.htm" may also be another document's
//     own, which stays) and pictures of its own naming that its pages no
//     longer use are removed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/wmf/metafile.h"
#include "runtime/output/sgmlctx.h"
#include "runtime/toolkit/kxmdi.h"
#include "runtime/toolkit/kxprint.h"
#include "runtime/toolkit/kxstream.h"

namespace reports {

// Spooler states.
inline constexpr int32_t kSpoolerBroken = 0;
inline constexpr int32_t kSpoolerIdle = 1;
inline constexpr int32_t kSpoolerDocument = 2;
inline constexpr int32_t kSpoolerPage = 3;

// BeginDoc's answer when the user cancelled the document (the question for
// the file of "QMK PDF"), as the preview's closing ends a page.
inline constexpr int16_t kDocCancelled = -3;

// Units of SetUnits.
inline constexpr int kUnitsTenthMillimetre = 0;
inline constexpr int kUnitsDevice = 1;

class TSpooler : public kxmdi::TSpooler {
 public:
  // printer is not owned and outlives the spooler; the information DC is
  // made from its driver, device, output and device mode.
  explicit TSpooler(kxobject::TKxPrinter* printer);
  ~TSpooler() override;
  TSpooler(const TSpooler&) = delete;
  TSpooler& operator=(const TSpooler&) = delete;

  bool Ready() const override { return State != kSpoolerBroken; }

  // 0 (derived spoolers: -1 when the document cannot be started,
  // kDocCancelled when the user cancelled it: the run stops without an error).
  virtual int16_t BeginDoc();
  // true when the page is open.
  virtual bool BeginPage();
  // code: the last-page flag as the run gives it; answers the device's
  // end-of-page result (0 in the base).
  virtual int16_t EndPage(int16_t code);
  // 1 in the base; derived spoolers answer the device's result.
  virtual int16_t EndDoc();
  virtual void SetUnits(int units);
  virtual void GetPageSize(TSize& size);
  // The part of the page the device prints, in the current units and within
  // the page (rule 6).
  virtual TRect GetPrintableArea();
  // The borders the printer leaves unprinted at the page's left, top, right
  // and bottom edges, whatever the spooler makes of the page: a document
  // written as text or HTML breaks its pages where the printer would
  // (rule 7).
  TRect GetPrinterBorders();
  virtual void SetMapping();
  // Selects PageFont (when set) into the page's output / restores it.
  virtual void SelectPageFont();
  virtual void RestorePageFont();

  TSgmlContext* GetPageContext() const { return PageContext.get(); }
  win::Dc* GetInfoDC() const { return InfoDC.get(); }

  int32_t State = kSpoolerIdle;
  int32_t PageWidth = 0, PageHeight = 0;
  const win::LOGFONT* PageFont = nullptr;  // not owned
  int16_t PageCount = 0;
  int32_t FirstPage = 1, LastPage = 2147483647;
  int32_t RestartRequest = 0;
  std::string DocName, OutputName;
  kxobject::TKxPrinter* Printer;
  int32_t DeviceUnits = kUnitsDevice;

 protected:
  // The context of the page being begun; null when there is nothing to draw
  // on (rule 3).
  virtual std::unique_ptr<TSgmlContext> CreatePageContext() = 0;
  // The DC pages are drawn on (null without one): SetMapping copies the
  // mapping to it.
  virtual win::Dc* OutputDC() { return nullptr; }

  std::unique_ptr<TSgmlContext> PageContext;
  std::unique_ptr<win::Dc> InfoDC;
};

// The page ranges of a preview: everything, or the last page only.
inline constexpr int32_t kAllPages = 2147483647;
inline constexpr int32_t kLastPageOnly = -1;

class TPrtSpooler : public TSpooler {
 public:
  // outputName empty: the printer's own place; else the file the printer
  // output goes to.
  TPrtSpooler(const char* docName, const char* outputName, kxobject::TKxPrinter* printer);
  ~TPrtSpooler() override;

  int16_t BeginDoc() override;
  bool BeginPage() override;
  int16_t EndPage(int16_t code) override;
  int16_t EndDoc() override;

  win::Dc* GetPrinterDC() const { return printerDC_.get(); }
  // The PDF file the finished document went to ("" when it went elsewhere
  // or failed): how the user learns where "QMK PDF" put it.
  std::string WrittenFile() const;

 protected:
  std::unique_ptr<TSgmlContext> CreatePageContext() override;
  win::Dc* OutputDC() override { return printerDC_.get(); }

 private:
  std::unique_ptr<win::Dc> printerDC_;
};

// The page window of a print preview, as the window spooler uses it.
class TSpoolPageView {
 public:
  virtual ~TSpoolPageView() = default;
  // Shows the page (the metafile stays the spooler's) and waits for the
  // user: 0 the preview was closed, -1 first page, -2 previous, -3 next,
  // -4 last, n > 0 go to page n.
  virtual int ShowPage(win::wmf::HMETAFILE metafile, int page, bool lastPage) = 0;
  // The paper (0.1 mm) and the spooler's page size in its units.
  virtual void SetPaperSize(int width, int height) = 0;
  virtual void SetPageSize(int width, int height) = 0;
};

// A preview window: the MDI child that holds the page view.
class TSpoolPreview {
 public:
  virtual ~TSpoolPreview() = default;
  virtual TSpoolPageView& GetPageView() = 0;
};

class TWndSpooler : public TSpooler {
 public:
  TWndSpooler(const char* docName, TSpoolPageView& view, kxobject::TKxPrinter* printer);
  ~TWndSpooler() override;

  bool BeginPage() override;
  // code: 0 more pages follow, > 0 the last page, < 0 the page was abandoned.
  // Answers 0 (go on), -3 (stop; a restart request may be set) or -5 (the
  // page could not be recorded).
  int16_t EndPage(int16_t code) override;
  void SetUnits(int units) override;

 protected:
  std::unique_ptr<TSgmlContext> CreatePageContext() override;

 private:
  // Whether page (the last when lastPage) lies in the kept range.
  bool Shown(int page, bool lastPage) const;
  TSpoolPageView& view_;
  kxobject::TMetaDC* meta_ = nullptr;  // the page context's pair
};

// A stream that accepts everything and keeps nothing.
class TNullStream : public kxobject::TKxStream {
 public:
  int32_t GetPos() override { return 0; }
  int32_t GetSize() override { return 0; }
  void Seek(int32_t) override {}
  void Truncate() override {}
  uint32_t ReadHuge(void*, uint32_t) override { return 0; }
  uint32_t WriteHuge(const void*, uint32_t count) override { return count; }
};

// Stream formats.
inline constexpr int kStreamWindowsText = 0;
inline constexpr int kStreamDosText = 1;
inline constexpr int kStreamHtml = 2;
inline constexpr int kStreamWml = 3;

// The file of page `page` of a document written one file a page: the number
// goes between name and extension ("report.htm", 2 -> "report2.htm"); the
// name is cut so that all of it fits in 255 characters.
std::string PageFileName(const std::string& outputName, int page);

class TStreamSpooler : public TSpooler {
 public:
  TStreamSpooler(const char* docName, const char* outputName, int format, kxobject::TKxPrinter* printer);
  // Into stream (not owned); the output name is "unknown".
  TStreamSpooler(const char* docName, kxobject::TKxStream* stream, int format, kxobject::TKxPrinter* printer);
  ~TStreamSpooler() override;

  int16_t BeginDoc() override;
  bool BeginPage() override;
  int16_t EndPage(int16_t code) override;
  // 1; -1 when a write into the document failed (a full disk), a page
  // file could not be created, or a document written one file a page could
  // not also be put under the output name: its files are then removed.
  int16_t EndDoc() override;
  // A stream has no unprintable border: the whole page.
  TRect GetPrintableArea() override;

  int Format;
  bool OneFilePerPage;
  bool OwnsStream;
  // Copied into each HTML or WML page context; nothing in the desktop
  // runtime sets them.
  std::string ImageBase, ScriptAddress;
  int32_t SessionId = 0;

 protected:
  std::unique_ptr<TSgmlContext> CreatePageContext() override;

 private:
  void RemoveWrittenFiles();
  void RemoveEarlierRun();

  kxobject::TKxStream* stream_ = nullptr;
  std::unique_ptr<kxobject::TKxStream> owned_;
  bool writeFailed_ = false;  // a write into the document failed since BeginDoc
  // The files this document has created since BeginDoc: the only ones a
  // failed document removes (a file of the same name that was there before
  // and never written, such as a read-only one, stays as it was).
  std::vector<std::string> created_;
  std::vector<int> pictures_;  // pictures of each page written since BeginDoc
};

// The spoolers the MDI client makes for its print destinations. The preview
// window comes from the preview maker (the preview unit installs it); its
// window must be a TSpoolPreview.
class TReportSpoolerMaker : public kxmdi::TSpoolerMaker {
 public:
  using TPreviewMaker = kxmdi::TKxMdiChild* (*)(kxmdi::TKxMdiClient& client, const char* name);
  explicit TReportSpoolerMaker(TPreviewMaker previewMaker) : previewMaker_(previewMaker) {}
  std::unique_ptr<kxmdi::TSpooler> MakePrinterSpooler(const char* name, const char* outputFile,
                                                      kxobject::TKxPrinter& printer) override;
  std::unique_ptr<kxmdi::TSpooler> MakeStreamSpooler(const char* name, const char* file, int type,
                                                     kxobject::TKxPrinter& printer) override;
  kxmdi::TKxMdiChild* MakePreviewWindow(kxmdi::TKxMdiClient& client, const char* name) override;
  std::unique_ptr<kxmdi::TSpooler> MakeWindowSpooler(const char* name, kxmdi::TKxMdiChild& preview,
                                                     kxobject::TKxPrinter& printer) override;

 private:
  TPreviewMaker previewMaker_;
};

}  // namespace reports
