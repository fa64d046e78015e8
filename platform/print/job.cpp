#include "platform/print/job.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/gdi/wmf/metafile.h"
#include "platform/settings/profile.h"

namespace platform::print {

namespace {

std::vector<TestJob>& Jobs() {
  static std::vector<TestJob> jobs;
  return jobs;
}

// Keeps the metafiles of a test printer's job.
class TestSink final : public PageSink {
 public:
  explicit TestSink(TestJob job) : index_(Jobs().size()) { Jobs().push_back(std::move(job)); }
  bool Page(const std::vector<uint8_t>& metafile, const win::DeviceCaps&) override {
    Jobs()[index_].pages.push_back(metafile);
    return true;
  }
  bool Finish() override { return Jobs()[index_].finished = true; }
  void Abort() override {
    Jobs()[index_].aborted = true;
    Jobs()[index_].pages.clear();
  }

 private:
  size_t index_;
};

PdfFileAsker pdfAsker = nullptr;

// A folder and a file name in it, as one name.
std::string InFolder(const std::string& folder, const std::string& name) {
  return (folder.empty() || folder.back() == '/' ? folder : folder + "/") + name;
}

// The XDG_DOCUMENTS_DIR line of user-dirs.dirs (in $XDG_CONFIG_HOME, else
// ~/.config), its quotes taken off and "$HOME" at its start replaced; "" when
// the file has none.
std::string UserDirsDocuments(const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::ifstream in((config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs");
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, kKey.size(), kKey) != 0) continue;
    std::string value = line.substr(at + kKey.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    return value;
  }
  return {};
}

// The user's documents folder (a system path, UTF-8).
std::string DocumentsFolder() {
  const char* h = std::getenv("HOME");
  const std::string home = h && *h ? h : "/";
  const char* env = std::getenv("XDG_DOCUMENTS_DIR");
  const std::string candidates[] = {env ? env : "", UserDirsDocuments(home), home + "/Dokumente", home + "/Documents"};
  for (std::string dir : candidates) {
    std::error_code ignored;
    if (!dir.empty() && dir.front() == '/' && std::filesystem::is_directory(dir, ignored)) {
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      return dir;
    }
  }
  return home;
}

// The file a "QMK PDF" job that names none goes to (rule 7): true with its
// name in file, false when the user cancelled the question.
bool ChoosePdfFile(const std::string& docName, std::string& file) {
  const std::string folder = PdfFolder(), name = PdfFileName(docName) + ".pdf";
  if (!pdfAsker) {
    file = InFolder(folder, name);
    return true;
  }
  std::string chosen;
  if (!pdfAsker(folder, name, chosen) || chosen.empty()) return false;
  file = chosen;
  const std::string full = FullPath(chosen);
  const size_t slash = full.find_last_of('/');
  const std::string dir = slash == std::string::npos || slash == 0 ? "/" : full.substr(0, slash);
  char kept[260] = {};
  win::GetProfileStringA("QMK PDF", "Folder", "", kept, sizeof kept);
  if (dir != kept) win::WriteProfileStringA("QMK PDF", "Folder", dir.c_str());
  return true;
}

// The system's path of a file the caller named (Windows-1252, as every name
// of the runtime): blanks and umlauts reach the file system as written.
// A file written through a symbolic link is written to its target: the PDF
// takes the target's place, and the link stays.
std::string OutputPath(const std::string& output) { return ResolvePath(LinkTarget(output)); }

const char* MediaName(const Printer& printer, const win::DevMode& mode) {
  for (const Paper& p : printer.papers)
    if (p.code == mode.dmPaperSize) return p.name.c_str();
  return "A4";
}

class PrinterDc final : public win::Dc {
 public:
  PrinterDc(Printer printer, const win::DevMode& mode)
      : win::Dc(win::Bitmap::Create(1, 1, 32), PrinterCaps(printer, &mode)), printer_(std::move(printer)),
        mode_(mode) {
    SetOutput(win::wmf::CreateRecorder());
  }

  int StartDoc(const win::DOCINFO& info) {
    if (sink_) return win::SP_ERROR;
    std::string output = info.output;
    if (output.empty() && printer_.kind == PrinterKind::kPdf && !ChoosePdfFile(info.docName, output))
      return win::SP_USERABORT;
    // A read-only file named for the output is refused, as every other
    // document refuses it: the new file would take its place unasked.
    std::string place;
    if (!output.empty() && PlaceOfFile(output, place) != kDosOk) return win::SP_ERROR;
    file_.clear();
    written_.clear();
    switch (printer_.kind) {
      case PrinterKind::kPdf:
        file_ = output;
        sink_ = CreatePdfSink(OutputPath(output));
        break;
      case PrinterKind::kCups:
        if (!output.empty()) file_ = output;
        sink_ = CreatePdfSink(output.empty() ? TempPdf() : OutputPath(output), output.empty() ? printer_.port : "",
                              mode_.dmCopies, MediaName(printer_, mode_));
        break;
      case PrinterKind::kTestMetafiles: sink_ = std::make_unique<TestSink>(TestJob{printer_.name, info.docName, output, {}, false, false}); break;
      case PrinterKind::kTestPng:
        if (output.empty()) output = InFolder(PdfFolder(), PdfFileName(info.docName) + ".pdf");
        sink_ = CreatePngSink(OutputPath(output));
        break;
    }
    pageOpen_ = false;
    return ++jobs_;
  }
  int StartPage() {
    if (!sink_ || pageOpen_) return win::SP_ERROR;
    win::wmf::TakeRecording(*this);  // what was drawn between pages is dropped
    pageOpen_ = true;
    return 1;
  }
  int EndPage() {
    if (!sink_ || !pageOpen_) return win::SP_ERROR;
    if (abort_ && !abort_(*this, 0)) {
      AbortDoc();
      return win::SP_APPABORT;
    }
    pageOpen_ = false;
    if (!sink_->Page(win::wmf::TakeRecording(*this), Caps())) {
      AbortDoc();
      return win::SP_OUTOFDISK;
    }
    return 1;
  }
  int EndDoc() {
    if (!sink_) return win::SP_ERROR;
    if (pageOpen_) {
      const int ended = EndPage();
      if (ended < 0) return ended;
    }
    const bool made = sink_->Finish();
    sink_.reset();
    if (made) written_ = file_;
    return made ? 1 : win::SP_ERROR;
  }
  int AbortDoc() {
    if (!sink_) return win::SP_ERROR;
    sink_->Abort();
    sink_.reset();
    pageOpen_ = false;
    return 1;
  }
  void SetAbortProc(win::AbortProc proc) { abort_ = std::move(proc); }
  const std::string& Written() const { return written_; }
  ~PrinterDc() override {
    if (sink_) sink_->Abort();
  }

 private:
  static std::string TempPdf() {
    return std::filesystem::temp_directory_path().string() + "/qmk-print-" + std::to_string(getpid()) + ".pdf";
  }

  Printer printer_;
  win::DevMode mode_;
  std::unique_ptr<PageSink> sink_;
  win::AbortProc abort_;
  bool pageOpen_ = false;
  int jobs_ = 0;
  std::string file_;     // the PDF file of the job running, "" when none
  std::string written_;  // the PDF file of the last job that ended well
};

PrinterDc* AsPrinter(win::Dc& dc) { return dynamic_cast<PrinterDc*>(&dc); }

}  // namespace

std::string WrittenFile(win::Dc& dc) {
  const PrinterDc* printer = AsPrinter(dc);
  return printer ? printer->Written() : std::string();
}

void SetPdfFileAsker(PdfFileAsker asker) { pdfAsker = asker; }

std::string PdfFolder() {
  char folder[260] = {};
  win::GetProfileStringA("QMK PDF", "Folder", "", folder, sizeof folder);
  if (folder[0] && DirectoryExists(folder)) return folder;
  return Utf8ToCp1252(DocumentsFolder());
}

std::string PdfFileName(const std::string& docName) {
  constexpr size_t kLongest = 120;  // room for the folder and ".pdf" in every file system's limit
  std::string name;
  for (const char c : docName.substr(0, kLongest))
    name += uint8_t(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos ? '_' : c;
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  return name.empty() ? "Dokument" : name;
}

const std::vector<TestJob>& TestJobs() { return Jobs(); }
void ClearTestJobs() { Jobs().clear(); }

}  // namespace platform::print

namespace win {

using platform::print::AsPrinter;

std::unique_ptr<Dc> CreateDC(const char* /*driver*/, const char* device, const char* /*port*/, const DevMode* mode) {
  const auto printer = device ? platform::print::FindPrinter(device) : std::nullopt;
  if (!printer) return nullptr;
  const DevMode m = mode ? *mode : platform::print::DefaultDevMode(*printer);
  return std::make_unique<platform::print::PrinterDc>(*printer, m);
}

int SetAbortProc(Dc& dc, AbortProc proc) {
  auto* p = AsPrinter(dc);
  if (!p) return SP_ERROR;
  p->SetAbortProc(std::move(proc));
  return 1;
}
int StartDoc(Dc& dc, const DOCINFO& info) { auto* p = AsPrinter(dc); return p ? p->StartDoc(info) : SP_ERROR; }
int StartPage(Dc& dc) { auto* p = AsPrinter(dc); return p ? p->StartPage() : SP_ERROR; }
int EndPage(Dc& dc) { auto* p = AsPrinter(dc); return p ? p->EndPage() : SP_ERROR; }
int EndDoc(Dc& dc) { auto* p = AsPrinter(dc); return p ? p->EndDoc() : SP_ERROR; }
int AbortDoc(Dc& dc) { auto* p = AsPrinter(dc); return p ? p->AbortDoc() : SP_ERROR; }

}  // namespace win
