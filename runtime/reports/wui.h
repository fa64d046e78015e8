// The engine's print call-backs: the procedures through which the engine
// prints on the current print target (a spooler), chooses fonts and talks
// to the user. They are installed into the engine once, before the program
// runs, and stay installed; the host makes a spooler the print target
// around each engine print job (WuiAttachPrintTarget ... WuiDetachPrintTarget).
//
// What always holds:
//   1. At most one print target; the call-backs never own it. Without a
//      target the print-control calls answer -1 (WuiEndPrinting does
//      nothing), drawing does nothing and WuiGetTextSize measures width 0.
//      WuiBeginPrinting answers -1 too when the user cancelled the
//      target's document (kDocCancelled): the job runs no further.
//   2. Everything drawn goes to the target's page context, which exists
//      only while a page is open; without it drawing does nothing. Each
//      page is a whole document of its context, as a report's page is:
//      WuiBeginPage begins the document and then a preformatted block,
//      WuiEndPage ends both before the target ends the page. So a page
//      written as HTML has its page head, form and end, and the job's lines
//      keep their columns and line breaks inside the block.
//   3. The font request (face of at most 31 characters, size in points,
//      italic, bold, underline) and the font description made from it are
//      kept across targets; the height is -(points x 254 / 72) rounded as
//      MulDiv rounds, in tenths of a millimetre (the target's units after
//      attaching). WuiSetBoldFace and WuiSetItalic change one flag of the
//      stored request and keep the others.
//   4. The text metrics are those of the current font on the last page
//      begun (zero before the first), so a character cell asked between
//      pages answers the last page's.
//   5. WuiMessage shows a box only for the kinds 0 to 4; any other kind
//      answers -1 and shows nothing.
//   6. The dialog call-backs ask over the program's main window: the box
//      and the input dialog are modal to it, the file question goes to the
//      interaction provider, a menu command is posted to it. A buffer length
//      counts the terminating NUL: WuiInput and WuiChooseFile write at most
//      length - 1 characters and a NUL, and a buffer of no length is never
//      written (the input answers IDCANCEL, the file question 2, unasked).
//      Without a main window WuiMenuCommand posts nothing and answers 0.
//   7. A picture or sound field is read one way (ReadStoredBlob): the data
//      follow an even kind word, a file named relative to the table's
//      folder an odd one; only the kinds 1 to 6 draw, and a field that is
//      empty or unreadable draws nothing and answers -1.
//   8. A job's page is the printable area of its target: WuiGetPageSize
//      answers the area's size, and every position the engine draws at
//      counts from the area's top-left corner, so that a job without
//      margins of its own starts where the printer prints, not in the
//      border the printer leaves unprinted, and ends inside the area.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fonts/logfont.h"
#include "platform/gdi/wingdi.h"
#include "runtime/reports/spooler.h"
#include "runtime/toolkit/kxpicture.h"
#include "runtime/toolkit/kxstream.h"

namespace reports {

// What the call-backs hold; one set for the program.
struct TWuiState {
  TSpooler* target = nullptr;
  win::LOGFONT fontDescription{};
  std::string face = "Courier New";
  int size = 12;
  bool italic = false, bold = false, underline = false;
  bool fontMade = false;  // the current font exists (made from the description)
  int pageWidth = 0, pageHeight = 0;
  int originX = 0, originY = 0;  // the printable area's corner on the paper
  win::TEXTMETRIC metrics{};
};
TWuiState& WuiState();

// The font's height (tenths of a point) divided by 10 is the size asked.
void WuiAttachPrintTarget(TSpooler* target, const win::LOGFONT& font);
void WuiDetachPrintTarget();
// The bytes of a picture or sound field as the call-backs read them: a kind
// word w (the kind is (w + 1) / 2), then for an even w the data, for an odd
// w the name of the file that holds them, relative to the table's
// directory. Fewer than two bytes are no value (kind 0, no data); a file
// that cannot be opened leaves data in error.
struct TStoredBlob {
  int kind = 0;
  std::unique_ptr<kxobject::TKxStream> blob;
  std::unique_ptr<kxobject::TKxFileStream> file;
  kxobject::TKxStream* data = nullptr;  // the blob after its word, or the file
};
TStoredBlob ReadStoredBlob(std::unique_ptr<kxobject::TKxStream> blob, const std::string& directory);
// The picture a print draws for the value: the microphone picture for a
// sound, the data read as their kind for 1 to 6, else (or without readable
// data) none.
std::unique_ptr<kxobject::TKxGraphic> StoredBlobPicture(TStoredBlob& stored);

// Installs the call-backs into the engine (print control, print, font,
// output, in this order); run once at start.
void InstallWuiCallbacks();

}  // namespace reports

extern "C" {
int16_t WuiBeginPrinting(void);
int16_t WuiBeginPage(void);
int16_t WuiEndPage(int16_t code);
void WuiEndPrinting(void);
void WuiGetPageSize(uint16_t* width, uint16_t* height);
void WuiPrintXY(int16_t x, int16_t y, const char* text);
void WuiGetCharCell(uint16_t* width, uint16_t* height);
void WuiGetTextSize(const char* text, uint16_t* width, uint16_t* height);
void WuiMoveTo(int16_t x, int16_t y);
void WuiLineTo(int16_t x, int16_t y);
void WuiSetBoldFace(uint8_t on);
void WuiSetItalic(uint8_t on);
int16_t WuiSetFont(const char* face, int16_t size, uint8_t italic, uint8_t bold, uint8_t underline);
int16_t WuiDrawBlobXY(int8_t table, const char* field, int16_t x, int16_t y, int16_t width, int16_t height);
int16_t WuiPlaySound(int8_t table, const char* field);
int16_t WuiMessage(const char* caption, const char* text, int16_t kind);
int16_t WuiInput(const char* caption, const char* prompt, char* buffer, int16_t length, int16_t flag);
// 1 chosen (the name copied back), 2 cancelled.
int16_t WuiChooseFile(const char* title, char* fileName, int16_t length);
int32_t WuiMenuCommand(uint16_t command);
void WuiSendKey(uint16_t, uint16_t);
void ZetBeep(void);
}
