// The CGI exports: the hooks of the request and the output, reading the
// request, and the parameters by name and by index (cgi.h).
//
// What always holds:
//   1. Texts come out by the capacity rule of zetcore.h; a parameter whose
//      whole value is kept (a long or "TEXT*" one) comes out whole, not cut
//      at 255 characters nor at the text buffer's 65,534. A value cut to the
//      capacity answers its full length, so the caller can ask again.
//   2. A request refused (too long, no form data, a byte
//      Windows-1252 lacks: cgi.h rules 4 and 6) answers minus its error,
//      recorded as the last error, and leaves no parameter.
//   3. A null hook restores that hook's default.
#include <algorithm>
#include <string>

#include "engine/base/ramfiles.h"
#include "engine/interface/cgi.h"
#include "engine/interface/include/zetcore.h"
#include "engine/interface/zeteng.h"

int32_t ZetSetCGIProcs(ZetCgiEnvProc env, ZetCgiOutputProc output, ZetCgiInputProc input) try {
  CGI::SetProcs(env, output, input);
  return 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetCgiInitParameters(void) try {
  if (const int e = CGI::ReadRequest(); e != 0) return -int32_t(e);
  return 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetCgiFindParameter(const char* name, char* value, int32_t capacity) try {
  const std::string_view key = ZETEng::TextIn(name);
  const ShortStr found = CGI::FindParamValue(key);
  if (found.empty()) {
    ZETEng::TextOut(value, capacity, "");
    return -1;
  }
  // The named text buffer, as the program may have left it; the whole value
  // where the buffer could hold only its first 65,534 characters.
  std::string buffered;
  std::string_view text = found.view();
  if (CGI::LoadWholeValue(key)) {
    buffered.resize(size_t(RamFiles::TextBufLength()) + 1);  // and the zero the read writes
    buffered.resize(RamFiles::TextBufReadPChar(buffered.data(), buffered.size() - 1));
    text = buffered;
  }
  if (const std::string* whole = CGI::WholeValue(key); whole && whole->size() > text.size()) text = *whole;
  ZETEng::TextOut(value, capacity, text);
  return value && capacity >= 0 && text.size() > size_t(capacity) ? int32_t(std::min<size_t>(text.size(), INT32_MAX)) : 0;
} catch (...) {
  return ZETEng::RaisedNow();
}

int32_t ZetCgiGetParamName(int32_t index, char* name, int32_t capacity) try {
  const ShortStr found = CGI::GetParamName(index);
  if (found.empty()) return 0;
  ZETEng::TextOut(name, capacity, found.view());
  return 1;
} catch (...) {
  return ZETEng::RaisedNow();
}
