#include "runtime/reports/spooler.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

#include "engine/base/engassert.h"
#include "platform/files.h"
#include "platform/gdi/wingdi.h"
#include "platform/print/job.h"
#include "platform/print/printers.h"
#include "runtime/output/grafctx.h"
#include "runtime/output/htmlctx.h"
#include "runtime/output/textctx.h"
#include "runtime/output/wmlctx.h"
#include "runtime/toolkit/kxpicture.h"
#include "runtime/toolkit/kxdc.h"

namespace reports {

namespace {

// A DC of the printer made by create (CreateIC or CreateDC); null without a
// printer or for an unknown device.
template <typename Create>
std::unique_ptr<win::Dc> PrinterDC(const kxobject::TKxPrinter* printer, Create create) {
  if (!printer) return nullptr;
  return create(printer->Driver.c_str(), printer->Device.c_str(), printer->Output.c_str(), printer->DevMode.get());
}

}  // namespace

TSpooler::TSpooler(kxobject::TKxPrinter* printer) : Printer(printer) {
  InfoDC = PrinterDC(printer, win::CreateIC);
  if (!InfoDC) {
    State = kSpoolerBroken;
    return;
  }
  SetMapping();
}

TSpooler::~TSpooler() = default;

int16_t TSpooler::BeginDoc() {
  State = kSpoolerDocument;
  RestartRequest = 0;
  PageCount = 0;
  return 0;
}

bool TSpooler::BeginPage() {
  PageContext = CreatePageContext();
  if (!PageContext) return false;
  State = kSpoolerPage;
  SetMapping();
  ++PageCount;
  return true;
}

int16_t TSpooler::EndPage(int16_t) {
  PageContext.reset();
  State = kSpoolerDocument;
  return 0;
}

int16_t TSpooler::EndDoc() {
  State = kSpoolerIdle;
  return 1;
}

void TSpooler::SetUnits(int units) {
  DeviceUnits = units;
  SetMapping();
}

void TSpooler::GetPageSize(TSize& size) {
  size.cx = PageWidth;
  size.cy = PageHeight;
}

TRect TSpooler::GetPrintableArea() {
  const TRect page{0, 0, PageWidth, PageHeight};
  if (!InfoDC) return page;
  win::POINT corners[2] = {{0, 0}, {InfoDC->GetDeviceCaps(win::HORZRES), InfoDC->GetDeviceCaps(win::VERTRES)}};
  InfoDC->DPtoLP(std::span<win::POINT>(corners));
  return {std::max(page.left, corners[0].x), std::max(page.top, corners[0].y), std::min(page.right, corners[1].x),
          std::min(page.bottom, corners[1].y)};
}

TRect TSpooler::GetPrinterBorders() {
  const TRect area = TSpooler::GetPrintableArea();
  if (area.right <= area.left || area.bottom <= area.top) return {};
  return {area.left, area.top, PageWidth - area.right, PageHeight - area.bottom};
}

void TSpooler::SetMapping() {
  if (!InfoDC) return;
  win::Dc& ic = *InfoDC;
  const int resX = ic.GetDeviceCaps(win::HORZRES), resY = ic.GetDeviceCaps(win::VERTRES);
  const int sizeX = ic.GetDeviceCaps(win::HORZSIZE) * 10, sizeY = ic.GetDeviceCaps(win::VERTSIZE) * 10;
  // The unprintable margins, from device pixels into 0.1 mm.
  const int marginX = sizeX ? win::MulDiv(ic.GetDeviceCaps(win::PHYSICALOFFSETX), sizeX, resX) : 0;
  const int marginY = sizeY ? win::MulDiv(ic.GetDeviceCaps(win::PHYSICALOFFSETY), sizeY, resY) : 0;
  ic.SetMapMode(win::MM_ANISOTROPIC);
  ic.SetViewportOrgEx(0, 0);
  ic.SetViewportExtEx(resX, resY);
  ic.SetWindowOrgEx(marginX, marginY);
  ic.SetWindowExtEx(sizeX ? sizeX : 1, sizeY ? sizeY : 1);

  int code = 0, paperWidth = 0, paperHeight = 0;
  if (Printer) Printer->GetPaperSize(code, paperWidth, paperHeight);
  win::POINT corners[2] = {{0, 0}, {paperWidth, paperHeight}};
  ic.LPtoDP(std::span<win::POINT>(corners));
  const int extentX = corners[1].x - corners[0].x, extentY = corners[1].y - corners[0].y;

  if (DeviceUnits == kUnitsDevice) {
    PageWidth = extentX;
    PageHeight = extentY;
    ic.SetMapMode(win::MM_TEXT);
    ic.SetViewportOrgEx(corners[0].x, corners[0].y);
    ic.SetWindowOrgEx(0, 0);
  } else {
    PageWidth = paperWidth;
    PageHeight = paperHeight;
    ic.SetMapMode(win::MM_ANISOTROPIC);
    ic.SetViewportOrgEx(corners[0].x, corners[0].y);
    ic.SetViewportExtEx(extentX ? extentX : 1, extentY ? extentY : 1);
    ic.SetWindowOrgEx(0, 0);
    ic.SetWindowExtEx(paperWidth ? paperWidth : 1, paperHeight ? paperHeight : 1);
  }

  if (win::Dc* out = OutputDC()) {
    out->SetMapMode(ic.GetMapMode());
    out->SetViewportOrgEx(ic.GetViewportOrg().x, ic.GetViewportOrg().y);
    out->SetViewportExtEx(ic.GetViewportExt().cx, ic.GetViewportExt().cy);
    out->SetWindowOrgEx(ic.GetWindowOrg().x, ic.GetWindowOrg().y);
    out->SetWindowExtEx(ic.GetWindowExt().cx, ic.GetWindowExt().cy);
  }
}

void TSpooler::SelectPageFont() {
  if (PageFont && PageContext) PageContext->SelectFont(*PageFont);
}

void TSpooler::RestorePageFont() {
  if (PageFont && PageContext) PageContext->RestoreFont();
}

// --- printer ---

TPrtSpooler::TPrtSpooler(const char* docName, const char* outputName, kxobject::TKxPrinter* printer)
    : TSpooler(printer) {
  DocName = docName ? docName : "";
  OutputName = outputName ? outputName : "";
  printerDC_ = PrinterDC(printer, win::CreateDC);
  if (!printerDC_) {
    State = kSpoolerBroken;
    return;
  }
  SetMapping();
}

TPrtSpooler::~TPrtSpooler() {
  PageContext.reset();  // its pair points at the printer DC
}

int16_t TPrtSpooler::BeginDoc() {
  if (!printerDC_) return -1;
  kxobject::UserAbort = false;
  win::SetAbortProc(*printerDC_, kxobject::PrintAbortProc);
  SetMapping();
  const int started = win::StartDoc(*printerDC_, {DocName, OutputName});
  if (started == win::SP_USERABORT) return kDocCancelled;
  if (started <= 0) return -1;
  return TSpooler::BeginDoc();
}

bool TPrtSpooler::BeginPage() {
  if (!printerDC_) return false;
  kxobject::PrintAbortProc(*printerDC_, 0);
  if (!kxobject::UserAbort && win::StartPage(*printerDC_) <= 0) return false;
  return TSpooler::BeginPage();
}

int16_t TPrtSpooler::EndPage(int16_t code) {
  RestorePageFont();
  TSpooler::EndPage(code);
  if (!printerDC_) return -1;
  return int16_t(win::EndPage(*printerDC_));
}

std::string TPrtSpooler::WrittenFile() const {
  return printerDC_ ? platform::print::WrittenFile(*printerDC_) : std::string();
}

int16_t TPrtSpooler::EndDoc() {
  TSpooler::EndDoc();
  if (!printerDC_) return -1;
  return int16_t(kxobject::UserAbort ? win::AbortDoc(*printerDC_) : win::EndDoc(*printerDC_));
}

std::unique_ptr<TSgmlContext> TPrtSpooler::CreatePageContext() {
  if (!printerDC_ || !InfoDC) return nullptr;
  return std::make_unique<TGraphicalContext>("Internal",
                                             std::make_unique<kxobject::TKxDC>(printerDC_.get(), InfoDC.get()));
}

// --- preview ---

TWndSpooler::TWndSpooler(const char*, TSpoolPageView& view, kxobject::TKxPrinter* printer)
    : TSpooler(printer), view_(view) {
  if (!Ready()) return;
  int code = 0, width = 0, height = 0;
  printer->GetPaperSize(code, width, height);
  view_.SetPaperSize(width, height);
  view_.SetPageSize(PageWidth, PageHeight);
}

TWndSpooler::~TWndSpooler() = default;

std::unique_ptr<TSgmlContext> TWndSpooler::CreatePageContext() {
  if (!InfoDC) return nullptr;
  auto meta = std::make_unique<kxobject::TMetaDC>(nullptr, InfoDC.get());
  meta_ = meta.get();
  return std::make_unique<TGraphicalContext>("Internal", std::move(meta));
}

bool TWndSpooler::BeginPage() {
  meta_ = nullptr;
  return TSpooler::BeginPage();
}

bool TWndSpooler::Shown(int page, bool lastPage) const {
  if (FirstPage == kLastPageOnly) return lastPage;
  return page >= FirstPage && page <= LastPage;
}

int16_t TWndSpooler::EndPage(int16_t code) {
  const win::wmf::HMETAFILE metafile = meta_ ? meta_->Close() : 0;
  meta_ = nullptr;
  TSpooler::EndPage(code);
  if (code < 0) {
    win::wmf::DeleteMetaFile(metafile);
    return -3;
  }
  if (!metafile) return -5;
  const int page = PageCount;
  const bool last = code > 0;
  int16_t result = 0;
  if (Shown(page, last)) {
    const int answer = view_.ShowPage(metafile, page, last);
    if (answer == 0) {
      result = -3;
    } else if (answer == -4) {
      FirstPage = LastPage = kLastPageOnly;
    } else if (answer == -1 || answer == -2) {
      FirstPage = answer == -1 ? 1 : std::max(1, page - 1);
      LastPage = kAllPages;
      RestartRequest = 1;
      result = -3;
    } else if (answer > page) {
      FirstPage = answer;
      LastPage = kAllPages;
    }
  }
  win::wmf::DeleteMetaFile(metafile);
  return result;
}

void TWndSpooler::SetUnits(int units) {
  TSpooler::SetUnits(units);
  view_.SetPageSize(PageWidth, PageHeight);
}

// --- streams ---

std::string PageFileName(const std::string& outputName, int page) {
  const size_t slash = outputName.find_last_of("/\\");
  size_t dot = outputName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = outputName.size();
  const std::string number = std::to_string(page);
  std::string stem = outputName.substr(0, dot);
  const std::string extension = outputName.substr(dot);
  constexpr size_t kMaxPath = 255;
  const size_t room = kMaxPath > number.size() + extension.size() ? kMaxPath - number.size() - extension.size() : 0;
  if (stem.size() > room) stem.resize(room);
  return stem + number + extension;
}

TStreamSpooler::TStreamSpooler(const char* docName, const char* outputName, int format,
                               kxobject::TKxPrinter* printer)
    : TSpooler(printer), Format(format), OneFilePerPage(false), OwnsStream(true) {
  DocName = docName ? docName : "";
  OutputName = outputName ? outputName : "";
}

TStreamSpooler::TStreamSpooler(const char* docName, kxobject::TKxStream* stream, int format,
                               kxobject::TKxPrinter* printer)
    : TSpooler(printer), Format(format), OneFilePerPage(false), OwnsStream(false), stream_(stream) {
  DocName = docName ? docName : "";
  OutputName = "unknown";
}

TStreamSpooler::~TStreamSpooler() {
  PageContext.reset();  // it writes into the stream
}

int16_t TStreamSpooler::BeginDoc() {
  writeFailed_ = false;
  created_.clear();
  pictures_.clear();
  // A mark-up document (an HTML page, a WML deck) is one page a file, so
  // that every file is one whole document; standard output and "NULL" take
  // every page.
  if (OwnsStream)
    OneFilePerPage = (Format == kStreamHtml || Format == kStreamWml) && !OutputName.empty() && OutputName != "NULL";
  if (OwnsStream && !OneFilePerPage) {
    if (OutputName.empty()) owned_ = std::make_unique<kxobject::TStreamStream>(stdout);
    else if (OutputName == "NULL") owned_ = std::make_unique<TNullStream>();
    else owned_ = std::make_unique<kxobject::TKxFileStream>(OutputName.c_str(), kxobject::kFileCreate);
    stream_ = owned_.get();
    if (stream_->Status != kxobject::kStreamOk) {
      owned_.reset();
      stream_ = nullptr;
    } else if (OutputName != "NULL" && !OutputName.empty()) {
      created_.push_back(OutputName);
    }
  }
  if (!OneFilePerPage && !stream_) return -1;
  return TSpooler::BeginDoc();
}

bool TStreamSpooler::BeginPage() {
  if (OneFilePerPage) {
    const std::string name = PageFileName(OutputName, PageCount + 1);
    owned_ = std::make_unique<kxobject::TKxFileStream>(name.c_str(), kxobject::kFileCreate);
    stream_ = owned_.get();
    if (stream_->Status != kxobject::kStreamOk) {
      owned_.reset();
      stream_ = nullptr;
      writeFailed_ = true;  // the pages before it are no whole document
      return false;
    }
    created_.push_back(name);
  }
  return TSpooler::BeginPage();
}

int16_t TStreamSpooler::EndPage(int16_t code) {
  if (Format != kStreamHtml && Format != kStreamWml)
    if (auto* text = dynamic_cast<TTextualContext*>(PageContext.get())) text->FinishLine();
  if (auto* markup = dynamic_cast<TXMLContext*>(PageContext.get())) {
    pictures_.push_back(markup->PictureCounter);
    // A page without its pictures is no whole document.
    if (markup->PictureFailed) writeFailed_ = true;
  }
  int16_t result = TSpooler::EndPage(code);
  if (stream_) {
    stream_->Flush();
    if (stream_->Status != kxobject::kStreamOk) writeFailed_ = true;
  }
  if (OneFilePerPage) {
    owned_.reset();
    stream_ = nullptr;
  }
  // A page that did not reach its file (a full disk) ends the run.
  return writeFailed_ ? int16_t(-1) : result;
}

TRect TStreamSpooler::GetPrintableArea() { return {0, 0, PageWidth, PageHeight}; }

int16_t TStreamSpooler::EndDoc() {
  int16_t result = TSpooler::EndDoc();
  if (OwnsStream) {
    if (stream_) {
      stream_->Flush();
      if (stream_->Status != kxobject::kStreamOk) writeFailed_ = true;
    }
    owned_.reset();
    stream_ = nullptr;
  }
  // The name the user chose holds the first page, as the page files do.
  if (OwnsStream && OneFilePerPage && PageCount >= 1 && !writeFailed_ &&
      platform::CopyFile(PageFileName(OutputName, 1), OutputName, false) != platform::kDosOk)
    writeFailed_ = true;
  if (writeFailed_) {
    RemoveWrittenFiles();
    result = -1;
  } else if (OwnsStream && OneFilePerPage) {
    RemoveEarlierRun();
  }
  return result;
}

namespace {

// The head every page of a document shares, read from its first page: an
// HTML page's up to its title line (which names the document), a WML deck's
// up to "<wml>". Empty when the page holds neither.
std::string PageHead(const std::string& firstPage) {
  kxobject::TKxFileStream stream(firstPage.c_str(), kxobject::kFileRead);
  if (stream.Status != kxobject::kStreamOk) return {};
  std::string head(4096, '\0');
  head.resize(stream.ReadHuge(head.data(), uint32_t(head.size())));
  for (const char* end : {"</TITLE>\r\n", "<wml>\r\n"})
    if (const size_t at = head.find(end); at != std::string::npos) return head.substr(0, at + std::strlen(end));
  return {};
}

bool BeginsWith(const std::string& file, const std::string& head) {
  kxobject::TKxFileStream stream(file.c_str(), kxobject::kFileRead);
  if (stream.Status != kxobject::kStreamOk) return false;
  std::string start(head.size(), '\0');
  return stream.ReadHuge(start.data(), uint32_t(start.size())) == head.size() && start == head;
}

// Whether two files hold the same bytes (both readable).
bool SameBytes(const std::string& a, const std::string& b) {
  kxobject::TKxFileStream first(a.c_str(), kxobject::kFileRead), second(b.c_str(), kxobject::kFileRead);
  if (first.Status != kxobject::kStreamOk || second.Status != kxobject::kStreamOk ||
      first.GetSize() != second.GetSize())
    return false;
  std::string x(4096, '\0'), y(4096, '\0');
  for (;;) {
    const uint32_t got = first.ReadHuge(x.data(), uint32_t(x.size()));
    if (second.ReadHuge(y.data(), uint32_t(y.size())) != got || x.compare(0, got, y, 0, got) != 0) return false;
    if (got < x.size()) return true;
  }
}

bool IsPlainFile(const std::string& name) {
  std::error_code error;
  return std::filesystem::is_regular_file(platform::ResolvePath(name), error);
}

// Removes the pictures of a page from counter `from` on, up to `to` or, as
// long as a picture of the next counter is there.
void RemovePictures(const std::string& page, int number, int from, int to = INT_MAX) {
  const std::string stem = PictureFileStem(page);
  for (int counter = from; counter <= to; ++counter) {
    bool found = false;
    for (int type = 1; type < kxobject::kPictureTypeCount; ++type) {
      const std::string picture = stem + PictureNumber(number, counter) + kxobject::GetPictureTypeExtension(type);
      if (IsPlainFile(picture)) {
        found = true;
        platform::DeleteFile(picture);
      }
    }
    if (!found && to == INT_MAX) return;
  }
}

}  // namespace

// A document written again with fewer pages or pictures leaves none of the
// earlier run's behind: the page files after its last page (as long as each
// is a page of this document: same head, same title) and the pictures its
// pages no longer name. The Pictures' names are the document's own (no other
// document's name can equal them); a page name can be another document's
// (report.htm's page 2 and a document report2.htm), hence the head, and a
// file that equals its own first page (report21.htm) is that other
// document's own and stays.
void TStreamSpooler::RemoveEarlierRun() {
  if (PageCount < 1) return;
  for (int page = 1; page <= PageCount && page <= int(pictures_.size()); ++page)
    RemovePictures(PageFileName(OutputName, page), page, pictures_[size_t(page - 1)] + 1);
  const std::string head = PageHead(PageFileName(OutputName, 1));
  if (head.empty()) return;
  for (int page = PageCount + 1;; ++page) {
    const std::string stale = PageFileName(OutputName, page);
    if (!IsPlainFile(stale) || !BeginsWith(stale, head) || SameBytes(stale, PageFileName(stale, 1)) ||
        platform::DeleteFile(stale) != platform::kDosOk)
      return;
    RemovePictures(stale, page, 1);
  }
}

// A document that could not be written whole leaves no file behind that
// looks like it: the files it created go (a copy under the output name that
// failed has removed itself). A file it never wrote stays, whatever its
// name. Only plain files are removed (an output name may be a device such
// as /dev/null).
void TStreamSpooler::RemoveWrittenFiles() {
  for (const std::string& name : created_)
    if (IsPlainFile(name)) platform::DeleteFile(name);
  created_.clear();
  // The pictures its pages wrote beside them (one it could not write, being
  // read-only, is not removed either).
  if (Format == kStreamHtml || Format == kStreamWml)
    for (size_t page = 0; page < pictures_.size(); ++page) {
      const int number = int(page) + 1;
      RemovePictures(OneFilePerPage ? PageFileName(OutputName, number) : OutputName, number, 1, pictures_[page]);
    }
}

std::unique_ptr<TSgmlContext> TStreamSpooler::CreatePageContext() {
  if (!stream_) return nullptr;
  if (Format != kStreamHtml && Format != kStreamWml)
    return std::make_unique<TTextualContext>("Internal", stream_, Format == kStreamDosText);
  // A mark-up page: its pictures go beside the file it is written to and
  // are numbered by the page.
  const int page = PageCount + 1;
  const std::string path = OneFilePerPage ? PageFileName(OutputName, page) : OutputName;
  std::unique_ptr<TXMLContext> context;
  if (Format == kStreamHtml) context = std::make_unique<THTMLContext>(DocName.c_str(), stream_, path.c_str(), page);
  else context = std::make_unique<TWMLContext>(DocName.c_str(), stream_, path.c_str(), page);
  context->ImageBase.Assign(ImageBase.c_str(), -1);
  context->ScriptAddress.Assign(ScriptAddress.c_str(), -1);
  context->SessionId = SessionId;
  return context;
}

// --- the MDI client's spoolers ---

std::unique_ptr<kxmdi::TSpooler> TReportSpoolerMaker::MakePrinterSpooler(const char* name, const char* outputFile,
                                                                         kxobject::TKxPrinter& printer) {
  return std::make_unique<TPrtSpooler>(name, outputFile, &printer);
}

std::unique_ptr<kxmdi::TSpooler> TReportSpoolerMaker::MakeStreamSpooler(const char* name, const char* file, int type,
                                                                        kxobject::TKxPrinter& printer) {
  return std::make_unique<TStreamSpooler>(name, file, type, &printer);
}

kxmdi::TKxMdiChild* TReportSpoolerMaker::MakePreviewWindow(kxmdi::TKxMdiClient& client, const char* name) {
  ZET_ASSERT(previewMaker_, "previewMaker != NULL");
  return previewMaker_(client, name);
}

std::unique_ptr<kxmdi::TSpooler> TReportSpoolerMaker::MakeWindowSpooler(const char* name, kxmdi::TKxMdiChild& preview,
                                                                        kxobject::TKxPrinter& printer) {
  auto* window = dynamic_cast<TSpoolPreview*>(&preview);
  if (!window) return nullptr;
  return std::make_unique<TWndSpooler>(name, window->GetPageView(), &printer);
}

}  // namespace reports
