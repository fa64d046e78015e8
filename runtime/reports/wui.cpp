/*
 * Implements the engine's print, font, output and dialog call-backs over one program-wide state.
 * WuiAttachPrintTarget stores a spooler and a font request, InstallWuiCallbacks hands the
 * procedures to the engine, and the engine then drives a job through WuiBeginPrinting,
 * WuiBeginPage, the drawing and font calls, WuiEndPage and WuiEndPrinting. Every drawing call goes
 * through Page(), so it reaches the target's page context only while a page is open, and every
 * engine coordinate is shifted by the printable area's corner, which is recorded when printing
 * begins. Picture and sound fields are read by ReadStoredBlob, either from the field's own bytes
 * or from a linked file, and StoredBlobPicture turns them into a graphic.
 */
#include "runtime/reports/wui.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/interface/include/zetcore.h"
#include "platform/dialogs/provider.h"
#include "platform/framework/application.h"
#include "platform/win/backend.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/data/zetstream.h"
#include "runtime/toolkit/kxdialogs.h"
#include "runtime/toolkit/kxpicture.h"
#include "runtime/toolkit/kxsound.h"
#include "runtime/toolkit/kxstream.h"

namespace reports {

namespace {

// The stored face keeps at most 31 characters, so the face plus its NUL fits the 32 bytes of
// lfFaceName that WuiSetFont copies into.
constexpr size_t kMaxFace = 31;
// The most characters of the name a file question starts from.
constexpr size_t kMaxFileName = 259;

// The program's main window (null before there is one) and its handle.
fw::TWindow* MainWindow() {
  const fw::TApplication* app = fw::TApplication::Current();
  return app ? app->GetMainWindow() : nullptr;
}

win::HWND MainHandle() {
  const fw::TWindow* main = MainWindow();
  return main ? main->GetHandle() : win::HWND();
}

// The target's page context, null without a target or an open page.
TSgmlContext* Page() {
  TWuiState& s = WuiState();
  return s.target ? s.target->GetPageContext() : nullptr;
}

// A position the engine gives (from the printable area's corner) on the
// paper, where the page context counts.
int OnPaperX(int16_t x) { return WuiState().originX + x; }
int OnPaperY(int16_t y) { return WuiState().originY + y; }

void ReadMetrics(TSgmlContext& page) {
  win::TEXTMETRIC tm{};
  if (page.GetTextMetrics(tm)) WuiState().metrics = tm;
}

void SelectCurrentFont(TSgmlContext& page) {
  page.SelectFont(WuiState().fontDescription);
  ReadMetrics(page);
}

// A picture or sound field of the table, read from its directory.
TStoredBlob OpenStoredBlob(int8_t table, const char* field) {
  // One byte more than the length handed to ZetRltnGetDir, so the zeroed last byte always
  // terminates the directory.
  char directory[261] = {};
  ZetRltnGetDir(ZetTableGetRltnHdl(table), directory, sizeof directory - 1);
  return ReadStoredBlob(
      std::make_unique<dataviews::TZetBlobStream>(table, field ? field : "", dataviews::kZetRead), directory);
}

}  // namespace

TStoredBlob ReadStoredBlob(std::unique_ptr<kxobject::TKxStream> blob, const std::string& directory) {
  TStoredBlob stored;
  stored.blob = std::move(blob);
  // With no stream, a stream in error or fewer than two bytes, the result keeps kind 0 and a null
  // data pointer, which both StoredBlobPicture and WuiPlaySound refuse.
  if (!stored.blob || stored.blob->Status != kxobject::kStreamOk || stored.blob->GetSize() < 2) return stored;
  uint16_t word = 0;
  stored.blob->ReadHuge(&word, sizeof word);
  stored.kind = dataviews::BlobFormatOfWord(word);
  stored.data = stored.blob.get();
  if (!dataviews::BlobIsEmbedded(word)) {
    // The linked file's name follows the kind word in the blob; the unique_ptr releases the string
    // that ReadString hands over.
    const std::unique_ptr<char[]> name(stored.blob->ReadString());
    const std::string path = dataviews::LinkedFilePath(name ? name.get() : "", directory.c_str());
    // The result owns both streams, so data stays valid for as long as the TStoredBlob lives; a
    // file that cannot be opened shows up as the data stream's status.
    stored.file = std::make_unique<kxobject::TKxFileStream>(path.c_str(), kxobject::kFileRead);
    stored.data = stored.file.get();
  }
  return stored;
}

std::unique_ptr<kxobject::TKxGraphic> StoredBlobPicture(TStoredBlob& stored) {
  if (!stored.data || stored.data->Status != kxobject::kStreamOk) return nullptr;
  // A sound is shown by the microphone picture.
  if (stored.kind == 3) return std::make_unique<kxobject::TKxDibGraphic>(platform::ResId("MIKRO_BMP"));
  // Kind 3 has already been turned into the microphone picture, so only the other kinds from 1 to
  // 6 are decoded from the data.
  if (stored.kind >= 1 && stored.kind <= 6) return kxobject::CreateGraphic(*stored.data, stored.kind);
  return nullptr;
}

TWuiState& WuiState() {
  static TWuiState state;
  return state;
}

void WuiAttachPrintTarget(TSpooler* target, const win::LOGFONT& font) {
  // The font request is stored before the new target is, so its first page gets the font in
  // WuiBeginPage, which the fontMade flag set below makes select it. Example: a lfHeight of 120
  // asks for 12 points.
  WuiSetFont(font.lfFaceName, int16_t(font.lfHeight / 10), 0, 0, 0);
  TWuiState& s = WuiState();
  s.target = target;
  if (target) target->SetUnits(kUnitsTenthMillimetre);
  s.fontMade = true;
}

void WuiDetachPrintTarget() {
  TWuiState& s = WuiState();
  s.target = nullptr;
  // Clearing fontMade means a later target gets no font on its pages until WuiAttachPrintTarget or
  // WuiSetFont sets the flag again.
  s.fontMade = false;
}

void InstallWuiCallbacks() {
  // With no target, every call-back that the engine makes before the first attach answers -1 or
  // does nothing.
  WuiState().target = nullptr;
  ZetSetPrintCtlProcs(WuiBeginPrinting, WuiBeginPage, WuiEndPage, WuiEndPrinting);
  ZetSetPrintProcs(WuiGetPageSize, WuiPrintXY, WuiGetCharCell, WuiGetTextSize, WuiMoveTo, WuiLineTo);
  ZetSetFontProcs(WuiSetBoldFace, WuiSetItalic, WuiSetFont);
  ZetSetOutputProcs(WuiDrawBlobXY, WuiPlaySound);
}

}  // namespace reports

using reports::MainHandle;
using reports::MainWindow;
using reports::Page;
using reports::WuiState;

int16_t WuiBeginPrinting(void) {
  reports::TWuiState& s = WuiState();
  if (!s.target) return -1;
  // A document the user cancelled (the PDF printer's file question) runs
  // no job.
  if (s.target->BeginDoc() == reports::kDocCancelled) return -1;
  // Example: an area of (50, 60)-(2050, 2900) gives the origin (50, 60) and a page of 2000 x 2840,
  // so the engine's (0, 0) is drawn at (50, 60) on the paper.
  const reports::TRect area = s.target->GetPrintableArea();
  s.originX = area.left;
  s.originY = area.top;
  s.pageWidth = area.right - area.left;
  s.pageHeight = area.bottom - area.top;
  return 0;
}

int16_t WuiBeginPage(void) {
  reports::TWuiState& s = WuiState();
  if (!s.target || !s.target->BeginPage()) return -1;
  // The page context exists only once BeginPage has opened the page; the font is selected inside
  // the preformatted block, and its metrics are read again there.
  if (reports::TSgmlContext* page = Page()) {
    page->BeginDocument();
    page->BeginPreformatted();
    if (s.fontMade) reports::SelectCurrentFont(*page);
  }
  return 0;
}

int16_t WuiEndPage(int16_t code) {
  reports::TSgmlContext* page = Page();
  if (!page) return -1;
  // The font is restored first, then the block and the document are closed in the reverse order of
  // WuiBeginPage. Page() is null without a target, so the target used below exists.
  page->RestoreFont();
  page->EndPreformatted();
  page->EndDocument();
  return WuiState().target->EndPage(code);
}

void WuiEndPrinting(void) {
  if (WuiState().target) WuiState().target->EndDoc();
}

void WuiGetPageSize(uint16_t* width, uint16_t* height) {
  if (width) *width = uint16_t(WuiState().pageWidth);
  if (height) *height = uint16_t(WuiState().pageHeight);
}

void WuiPrintXY(int16_t x, int16_t y, const char* text) {
  if (reports::TSgmlContext* page = Page()) {
    page->MoveTo(reports::OnPaperX(x), reports::OnPaperY(y));
    page->TextOut(text, -1);
  }
}

void WuiGetCharCell(uint16_t* width, uint16_t* height) {
  const win::TEXTMETRIC& tm = WuiState().metrics;
  if (width) *width = uint16_t(tm.tmAveCharWidth);
  // The cell height is the line pitch: with a tmHeight of 42 and an external leading of 4 it
  // answers 46.
  if (height) *height = uint16_t(tm.tmHeight + tm.tmExternalLeading);
}

void WuiGetTextSize(const char* text, uint16_t* width, uint16_t* height) {
  reports::TSgmlContext* page = Page();
  if (width) *width = page && text ? uint16_t(page->GetTextExtent(text, -1).cx) : 0;
  // The height is the character cell's whatever the text, and the width is 0 when there is no page
  // or no text.
  WuiGetCharCell(nullptr, height);
}

void WuiMoveTo(int16_t x, int16_t y) {
  if (reports::TSgmlContext* page = Page()) page->MoveTo(reports::OnPaperX(x), reports::OnPaperY(y));
}

void WuiLineTo(int16_t x, int16_t y) {
  if (reports::TSgmlContext* page = Page()) page->LineTo(reports::OnPaperX(x), reports::OnPaperY(y));
}

void WuiSetBoldFace(uint8_t on) {
  const reports::TWuiState& s = WuiState();
  // The face is copied because WuiSetFont overwrites s.face, and the pointer handed to it must not
  // depend on that string.
  const std::string face = s.face;
  WuiSetFont(face.c_str(), int16_t(s.size), s.italic, on, s.underline);
}

void WuiSetItalic(uint8_t on) {
  const reports::TWuiState& s = WuiState();
  const std::string face = s.face;
  WuiSetFont(face.c_str(), int16_t(s.size), on, s.bold, s.underline);
}

int16_t WuiSetFont(const char* face, int16_t size, uint8_t italic, uint8_t bold, uint8_t underline) {
  reports::TWuiState& s = WuiState();
  s.face = std::string(face ? face : "").substr(0, reports::kMaxFace);
  s.size = size;
  s.italic = italic != 0;
  s.bold = bold != 0;
  s.underline = underline != 0;
  win::LOGFONT& lf = s.fontDescription;
  lf = win::LOGFONT{};
  // The copy takes the NUL too, and the zeroed description leaves every field that is not set here
  // at 0.
  std::memcpy(lf.lfFaceName, s.face.c_str(), s.face.size() + 1);
  // Example: 12 points gives MulDiv(12, 254, 72) = 42, a height of -42 tenths of a millimetre.
  lf.lfHeight = -win::MulDiv(size, 254, 72);
  lf.lfItalic = s.italic;
  lf.lfWeight = s.bold ? 700 : 400;
  lf.lfUnderline = s.underline;
  // Without an open page the request is only stored; the next page selects it only if fontMade is
  // already set.
  if (reports::TSgmlContext* page = Page()) {
    page->RestoreFont();
    s.fontMade = true;
    reports::SelectCurrentFont(*page);
  }
  return 0;
}

int16_t WuiDrawBlobXY(int8_t table, const char* field, int16_t x, int16_t y, int16_t width, int16_t height) {
  reports::TSgmlContext* page = Page();
  if (!page) return -1;
  reports::TStoredBlob stored = reports::OpenStoredBlob(table, field);
  const std::unique_ptr<kxobject::TKxGraphic> graphic = reports::StoredBlobPicture(stored);
  if (!graphic) return -1;
  // Example: with the origin (50, 60), x = 100, y = 200, width 300 and height 150 draw into (150,
  // 260)-(450, 410).
  const int left = reports::OnPaperX(x), top = reports::OnPaperY(y);
  page->DrawGraphic({left, top, left + width, top + height}, true, graphic.get(), "");
  return 0;
}

int16_t WuiPlaySound(int8_t table, const char* field) {
  reports::TStoredBlob stored = reports::OpenStoredBlob(table, field);
  // Only kind 3 plays, and no page or print target is needed for it.
  if (stored.kind != 3 || !stored.data || stored.data->Status != kxobject::kStreamOk) return -1;
  return kxobject::TSound(*stored.data).Play() ? 0 : -1;
}

int16_t WuiMessage(const char* caption, const char* text, int16_t kind) {
  static constexpr win::UINT kStyles[] = {64, 48, 65, 36, 35};
  // The kind is checked before it indexes the five styles.
  if (kind < 0 || kind > 4) return -1;
  return int16_t(win::MessageBox(MainHandle(), text ? text : "", caption ? caption : "", kStyles[kind]));
}

int16_t WuiInput(const char* caption, const char* prompt, char* buffer, int16_t length, int16_t flag) {
  if (!buffer || length < 1) return win::IDCANCEL;
  // The dialog gets length - 1 as its limit, which leaves room for the NUL in the caller's buffer.
  kxdlg::TInputStringDlg dialog(MainWindow(), caption, prompt, buffer, int16_t(length - 1), flag);
  return int16_t(dialog.Execute());
}

int16_t WuiChooseFile(const char* title, char* fileName, int16_t length) {
  constexpr int16_t kChosen = 1, kCancelled = 2;
  if (!fileName || length < 1) return kCancelled;
  dialogs::OpenFileRequest request;
  request.owner = MainHandle();
  request.title = title ? title : "";
  // The starting name is read up to a NUL, but never past length characters or 259 characters,
  // even when the buffer holds no NUL.
  request.fileName.assign(fileName, strnlen(fileName, std::min(size_t(length), reports::kMaxFileName)));
  if (!dialogs::AskOpenFile(request)) return kCancelled;
  // Example: with a length of 10 and a chosen name of 15 characters, 9 characters and a NUL are
  // written back.
  const size_t n = std::min(request.chosen.size(), size_t(length - 1));
  std::memcpy(fileName, request.chosen.data(), n);
  fileName[n] = 0;
  return kChosen;
}

int32_t WuiMenuCommand(uint16_t command) {
  const win::HWND main = MainHandle();
  // The command is posted, not sent: the answer 1 says only that the message was queued.
  return main && win::PostMessage(main, win::WM_COMMAND, command, 0) ? 1 : 0;
}

void WuiSendKey(uint16_t, uint16_t) {}

void ZetBeep(void) { win::MessageBeep(0); }
