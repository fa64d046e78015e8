/*
 * Builds the list of printers the runtime sees: the built-in "QMK PDF" printer first, then the
 * CUPS queues that lpstat names, then test printers that callers added. Printers() puts the list
 * together anew on each call from one process-wide registry, in which the CUPS answer is kept
 * until RefreshPrinters. FindPrinter matches a name without regard to case and returns a copy,
 * which every lookup by device name goes through. Paper size and device capabilities come from the
 * printer's paper table, margins and dpi together with a DevMode. InstallWinIniDevices makes
 * WIN.INI's [devices] and [windows] sections answer from this list.
 */
#include "platform/print/printers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/settings/profile.h"

namespace platform::print {

namespace {

// Each byte goes through std::tolower, so printer names and WIN.INI keys are compared without
// regard to case.
std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The border a printer leaves unprinted at each edge of the sheet, in tenths
// of a millimetre: what ordinary paper printers keep free, so that a page
// printed to PDF is laid out as it would be on paper.
constexpr int kSheetBorder = 40;

void SetSheetBorder(Printer& p) { p.marginLeft = p.marginTop = p.marginRight = p.marginBottom = kSheetBorder; }

std::vector<Paper> StandardPapers() {
  // Sizes are width then height in tenths of a millimetre, upright: A4 is 2100 by 2970, that is
  // 210 by 297 mm.
  return {{win::DMPAPER_LETTER, "Letter", 2159, 2794},
          {win::DMPAPER_LEGAL, "Legal", 2159, 3556},
          {win::DMPAPER_A3, "A3", 2970, 4200},
          {win::DMPAPER_A4, "A4", 2100, 2970},
          {win::DMPAPER_A5, "A5", 1480, 2100}};
}

// An empty PATH entry stands for the current directory: with PATH "/bin::/usr/bin" the middle
// entry checks "./lpstat". Only an entry that is executable counts.
bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest(path);
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string dir(rest.substr(0, colon));
    const std::string file = (dir.empty() ? "." : dir) + "/" + program;
    if (access(file.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

// The first word of each line a command writes that starts with one (a
// queue's name; an indented line says more of the queue above), or nothing
// when the command fails.
std::vector<std::string> FirstWords(const char* command) {
  std::vector<std::string> words;
  FILE* pipe = popen(command, "r");
  if (!pipe) return words;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    const std::string_view text(line);
    // A line that starts with a blank or tab (end 0), or an empty line, adds no word; a line
    // without any separator is taken whole.
    const size_t end = text.find_first_of(" \t\r\n");
    if (end != 0) words.emplace_back(text.substr(0, end));
  }
  // A nonzero exit status throws away every name read, so a failing `lpstat -a` lets CupsQueues
  // try `lpstat -e`.
  if (pclose(pipe) != 0) words.clear();
  return words;
}

// `lpstat -a` names every queue, accepting or not, at the start of its
// line; a CUPS that answers only `lpstat -e` (names alone) is asked that.
std::vector<Printer> CupsQueues() {
  std::vector<Printer> queues;
  if (!OnPath("lpstat")) return queues;
  std::vector<std::string> names = FirstWords("lpstat -a 2>/dev/null");
  if (names.empty()) names = FirstWords("lpstat -e 2>/dev/null");
  for (std::string& name : names) {
    // Queues whose names are longer than 31 bytes are left out.
    if (name.size() > 31) continue;
    Printer p;
    p.name = std::move(name);
    p.driver = "cups";
    // The port is the queue's name; a CUPS job hands its PDF to that queue.
    p.port = p.name;
    p.kind = PrinterKind::kCups;
    p.papers = StandardPapers();
    SetSheetBorder(p);
    queues.push_back(std::move(p));
  }
  return queues;
}

struct Registry {
  // cupsAsked keeps lpstat from running on every Printers() call; test printers stay until
  // RemoveTestPrinters.
  bool cupsAsked = false;
  std::vector<Printer> cups, tests;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// WIN.INI fallbacks (invariant 3).
bool DevicesValue(std::string_view, std::string_view key, std::string& value) {
  const auto printer = FindPrinter(key);
  if (!printer) return false;
  // Answers "driver,port", e.g. "cups,Office" for a queue named Office.
  value = printer->driver + "," + printer->port;
  return true;
}
std::vector<std::string> DevicesKeys(std::string_view) {
  std::vector<std::string> names;
  for (const Printer& p : Printers()) names.push_back(p.name);
  return names;
}
bool WindowsValue(std::string_view, std::string_view key, std::string& value) {
  if (Folded(key) != "device") return false;
  // The default device is the first printer, which is always the PDF one: "QMK PDF,qmkpdf,PDF:".
  const Printer pdf = Printers().front();
  value = pdf.name + "," + pdf.driver + "," + pdf.port;
  return true;
}

}  // namespace

void InstallWinIniDevices() {
  // The static's initializer runs once per process, so the fallbacks are set only once however
  // often this is called.
  static const bool installed = [] {
    SetWinIniFallback("devices", DevicesValue);
    SetWinIniKeysFallback("devices", DevicesKeys);
    SetWinIniFallback("windows", WindowsValue);
    return true;
  }();
  (void)installed;
}

std::vector<Printer> Printers() {
  InstallWinIniDevices();
  Registry& r = TheRegistry();
  // CUPS is asked on the first call and on the first call after RefreshPrinters; the PDF printer
  // and the test printers are copied in on every call.
  if (!r.cupsAsked) {
    r.cups = CupsQueues();
    r.cupsAsked = true;
  }
  Printer pdf;
  pdf.name = "QMK PDF";
  pdf.driver = "qmkpdf";
  pdf.port = "PDF:";
  pdf.papers = StandardPapers();
  SetSheetBorder(pdf);
  std::vector<Printer> all{pdf};
  all.insert(all.end(), r.cups.begin(), r.cups.end());
  all.insert(all.end(), r.tests.begin(), r.tests.end());
  return all;
}

void RefreshPrinters() { TheRegistry().cupsAsked = false; }

std::optional<Printer> FindPrinter(std::string_view name) {
  const std::string wanted = Folded(name);
  // Printers() returns a new vector, so its element can be moved out. The first match wins, so a
  // queue or test printer named like "QMK PDF" is never found.
  for (Printer& p : Printers())
    if (Folded(p.name) == wanted) return std::move(p);
  return std::nullopt;
}

void AddTestPrinter(Printer printer) {
  if (printer.papers.empty()) printer.papers = StandardPapers();
  if (printer.driver.empty()) printer.driver = "qmktest";
  if (printer.port.empty()) printer.port = "TEST:";
  TheRegistry().tests.push_back(std::move(printer));
}

void RemoveTestPrinters() { TheRegistry().tests.clear(); }

win::DevMode DefaultDevMode(const Printer& printer) {
  win::DevMode mode;
  std::strncpy(mode.dmDeviceName, printer.name.c_str(), sizeof mode.dmDeviceName - 1);
  return mode;
}

win::SIZE PaperSize(const Printer& printer, const win::DevMode* mode) {
  const win::DevMode m = mode ? *mode : DefaultDevMode(printer);
  win::SIZE size{2100, 2970};
  // A user size counts only when both sides are positive. Otherwise the last paper whose code
  // matches is used, and an unknown code keeps A4. Landscape swaps the sides.
  if (m.dmPaperSize == win::DMPAPER_USER && m.dmPaperWidth > 0 && m.dmPaperLength > 0) {
    size = {m.dmPaperWidth, m.dmPaperLength};
  } else {
    for (const Paper& p : printer.papers)
      if (p.code == m.dmPaperSize) size = {p.width, p.height};
  }
  if (m.dmOrientation == win::DMORIENT_LANDSCAPE) std::swap(size.cx, size.cy);
  return size;
}

win::DeviceCaps PrinterCaps(const Printer& printer, const win::DevMode* mode) {
  const win::SIZE paper = PaperSize(printer, mode);
  // Tenths of a millimetre to pixels, rounded.
  const auto px = [&](int64_t tenths) { return int((tenths * printer.dpi + 127) / 254); };
  win::DeviceCaps caps;
  caps.technology = win::DT_RASPRINTER;
  caps.dpiX = caps.dpiY = printer.dpi;
  caps.physicalWidth = px(paper.cx);
  caps.physicalHeight = px(paper.cy);
  caps.offsetX = px(printer.marginLeft);
  caps.offsetY = px(printer.marginTop);
  // The printable area stays at least one pixel even when the margins take the whole sheet.
  caps.width = std::max(1, caps.physicalWidth - caps.offsetX - px(printer.marginRight));
  caps.height = std::max(1, caps.physicalHeight - caps.offsetY - px(printer.marginBottom));
  return caps;
}

std::vector<int16_t> PaperCodes(std::string_view device) {
  std::vector<int16_t> out;
  if (const auto p = FindPrinter(device))
    for (const Paper& paper : p->papers) out.push_back(paper.code);
  return out;
}

std::vector<std::string> PaperNames(std::string_view device) {
  std::vector<std::string> out;
  if (const auto p = FindPrinter(device))
    for (const Paper& paper : p->papers) out.push_back(paper.name.substr(0, 63));
  return out;
}

std::vector<win::POINT> PaperSizes(std::string_view device) {
  std::vector<win::POINT> out;
  if (const auto p = FindPrinter(device))
    for (const Paper& paper : p->papers) out.push_back({paper.width, paper.height});
  return out;
}

}  // namespace platform::print

namespace win {

// Only the number of entries is answered; an unknown device or capability answers -1.
int DeviceCapabilities(const char* device, const char* /*port*/, int capability, const DevMode* /*mode*/) {
  if (!device || !platform::print::FindPrinter(device)) return -1;
  switch (capability) {
    case DC_PAPERS: return int(platform::print::PaperCodes(device).size());
    case DC_PAPERNAMES: return int(platform::print::PaperNames(device).size());
    case DC_PAPERSIZE: return int(platform::print::PaperSizes(device).size());
    default: return -1;
  }
}

std::unique_ptr<Dc> CreateIC(const char* /*driver*/, const char* device, const char* /*port*/, const DevMode* mode) {
  const auto printer = device ? platform::print::FindPrinter(device) : std::nullopt;
  if (!printer) return nullptr;
  // An information context has the printer's capabilities on a plain 1×1 Dc; since it is no
  // printer DC, the job functions answer SP_ERROR on it.
  return std::make_unique<Dc>(Bitmap::Create(1, 1, 32), platform::print::PrinterCaps(*printer, mode));
}

}  // namespace win
