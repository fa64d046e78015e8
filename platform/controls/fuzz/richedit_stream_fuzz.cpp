// Streams arbitrary bytes into a rich edit, whole and into a selection, in
// pieces of any size the input asks for, then reads them back, formats the
// text into pages and paints it: the control must keep exactly the bytes it
// was given (cut to its limit) and never read outside them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/controls/controls.h"
#include "platform/controls/richedit.h"
#include "platform/fonts/font.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

// Read position over the fuzz input; piece caps how many bytes one read callback may hand over.
struct Source {
  const uint8_t* data;
  size_t size, at = 0;
  int32_t piece;
};

// Stream-in callback: copies the smallest of the requested count, the piece size and the bytes
// left. With piece 3, two bytes left and count 4096, it copies 2; once nothing is left it reports
// 0 bytes, which ends the stream.
win::DWORD Read(uintptr_t cookie, uint8_t* buffer, int32_t count, int32_t* done) {
  auto* s = reinterpret_cast<Source*>(cookie);
  const size_t n = std::min({size_t(count), size_t(s->piece), s->size - s->at});
  std::memcpy(buffer, s->data + s->at, n);
  s->at += n;
  *done = int32_t(n);
  return 0;
}

// Stream-out callback: appends every chunk the control hands out to the string behind the cookie.
win::DWORD Write(uintptr_t cookie, uint8_t* buffer, int32_t count, int32_t* done) {
  reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<const char*>(buffer), size_t(count));
  *done = count;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initializer sets the test font and registers the control classes once per process.
  static const bool once = (platform::fonts::SetTestFont(true), win::RegisterControlClasses(), true);
  (void)once;
  // The first two bytes are parameters, so the streamed text starts at data + 2.
  if (size < 2) return 0;
  const win::HWND re = win::CreateWindowEx(0, win::kRichEditClass, "", win::WS_POPUP | win::WS_VISIBLE | win::ES_MULTILINE,
                                           0, 0, 200, 100, nullptr, 0);
  // Piece size is data[0] + 1, from 1 to 256, so every read moves at least one byte while input
  // remains.
  Source source{data + 2, size - 2, 0, int32_t(data[0]) + 1};
  win::EDITSTREAM es;
  es.dwCookie = reinterpret_cast<uintptr_t>(&source);
  es.pfnCallback = Read;
  win::SendMessage(re, win::EM_STREAMIN, win::SF_TEXT, reinterpret_cast<win::LPARAM>(&es));
  std::string out;
  es.dwCookie = reinterpret_cast<uintptr_t>(&out);
  es.pfnCallback = Write;
  win::SendMessage(re, win::EM_STREAMOUT, win::SF_TEXT, reinterpret_cast<win::LPARAM>(&es));
  // Traps if the text streamed out differs from the bytes streamed in.
  if (out != std::string(reinterpret_cast<const char*>(data + 2), size - 2)) __builtin_trap();
  // A selection from data[1] to twice it: 5 gives 5..10.
  win::CHARRANGE sel{data[1], data[1] * 2};
  win::SendMessage(re, win::EM_EXSETSEL, 0, reinterpret_cast<win::LPARAM>(&sel));
  // Rewinding replays the same bytes, now into the selection.
  source.at = 0;
  es.dwCookie = reinterpret_cast<uintptr_t>(&source);
  es.pfnCallback = Read;
  win::SendMessage(re, win::EM_STREAMIN, win::SF_TEXT | win::SFF_SELECTION, reinterpret_cast<win::LPARAM>(&es));
  auto dc = win::Dc::CreateCompatible(nullptr);
  win::FORMATRANGE fr;
  fr.hdc = fr.hdcTarget = dc.get();
  fr.rc = fr.rcPage = {0, 0, 1440, 1440};
  fr.chrg = {0, -1};
  const int length = int(win::SendMessage(re, win::WM_GETTEXTLENGTH));
  for (int pages = 0; fr.chrg.cpMin < length; ++pages) {
    const int next = int(win::SendMessage(re, win::EM_FORMATRANGE, 1, reinterpret_cast<win::LPARAM>(&fr)));
    // Each call must return a position past cpMin, or the page loop could never finish.
    if (next <= fr.chrg.cpMin) __builtin_trap();
    fr.chrg.cpMin = next;
  }
  win::UpdateWindow(re);
  win::ResetWindowSystem();
  return 0;
}
