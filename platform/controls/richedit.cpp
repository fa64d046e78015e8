// The rich edit control (see richedit.h): the messages it adds to the edit.
#include "platform/controls/richedit.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/controls/control_base.h"
#include "platform/controls/controls.h"
#include "platform/gdi/wingdi.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

namespace win {

namespace {

// One inch is 1440 twips. Page sizes arrive in twips and are converted with the device's pixels
// per inch.
constexpr int kTwipsPerInch = 1440;
constexpr int kScreenDpi = 96;
// Streams pass through the callback in pieces of at most this many bytes.
constexpr int32_t kStreamPiece = 4096;

// What a rich edit keeps beside its edit record.
struct Rich {
  // ENM_CHANGE and ENM_SELCHANGE in this mask turn on change and selection notifications.
  DWORD eventMask = 0;
  // The range EM_FORMATRANGE measured last, for EM_DISPLAYBAND.
  int bandFrom = 0, bandTo = 0;
  RECT bandRect;  // twips
  // This is the printing dc of the last EM_FORMATRANGE; a null FORMATRANGE clears it.
  // EM_DISPLAYBAND does nothing while it is null.
  Dc* bandDc = nullptr;
};

PerWindow<Rich>& Riches() {
  // One record per window: WM_NCCREATE makes it and WM_NCDESTROY erases it.
  static PerWindow<Rich> table;
  return table;
}

uint8_t Fold(uint8_t c) { return FoldChar(c); }

// The caller must make sure at + what.size() fits within the text, as FindText does. A whole-word
// match also needs no letter or digit directly before or after it.
bool MatchesAt(std::string_view text, int at, std::string_view what, DWORD flags) {
  for (size_t i = 0; i < what.size(); ++i) {
    const uint8_t a = uint8_t(text[size_t(at) + i]), b = uint8_t(what[i]);
    if (flags & FR_MATCHCASE ? a != b : Fold(a) != Fold(b)) return false;
  }
  if (!(flags & FR_WHOLEWORD)) return true;
  const int end = at + int(what.size());
  return (at == 0 || !IsCharAlphaNumeric(uint8_t(text[size_t(at) - 1]))) &&
         (end >= int(text.size()) || !IsCharAlphaNumeric(uint8_t(text[size_t(end)])));
}

// The control's font as the device dc draws it: its height taken from the
// screen to the device's resolution.
LOGFONT FontFor(HWND hwnd, const Dc& dc) {
  const auto* set = reinterpret_cast<const LOGFONT*>(SendMessage(hwnd, WM_GETFONT));
  LOGFONT font = set ? *set : SystemFont();
  // The height is scaled from 96 dpi to the device. For example, lfHeight 16 on a 600 dpi device
  // becomes 16 * 600 / 96 = 100.
  font.lfHeight = font.lfHeight * dc.GetDeviceCaps(LOGPIXELSY) / kScreenDpi;
  return font;
}

// The device's line height and character widths in twips, with the font.
struct TwipsMetrics {
  int lineHeight = 1;
  int widths[256];
};

TwipsMetrics MeasureOn(Dc& dc, const LOGFONT& font) {
  TwipsMetrics m;
  const LOGFONT old = dc.SelectFont(font);
  TEXTMETRIC tm;
  dc.GetTextMetrics(&tm);
  // Both resolutions are kept at least 1, so the twips conversions never divide by zero.
  const int dpiX = std::max(1, dc.GetDeviceCaps(LOGPIXELSX)), dpiY = std::max(1, dc.GetDeviceCaps(LOGPIXELSY));
  m.lineHeight = std::max(1, tm.tmHeight * kTwipsPerInch / dpiY);
  for (int c = 0; c < 256; ++c) {
    const char ch = char(c);
    SIZE size;
    dc.GetTextExtentPoint32(std::string_view(&ch, 1), &size);
    // Pixel widths become twips. For example, 10 px at 96 dpi is 10 * 1440 / 96 = 150 twips.
    m.widths[c] = size.cx * kTwipsPerInch / dpiX;
  }
  // Restores the dc's previous font, so measuring leaves the dc as it was found.
  dc.SelectFont(old);
  return m;
}

std::vector<EditLine> LinesOfPage(HWND hwnd, const EditModel& model, Dc& target, int from, int to, const RECT& rc) {
  // Lines are measured on the target dc, in twips, and broken to the page rectangle, which is also
  // in twips.
  const TwipsMetrics m = MeasureOn(target, FontFor(hwnd, target));
  return PageLines(model.Text(), from, to, rc.right - rc.left, rc.bottom - rc.top, m.lineHeight,
                   [&](uint8_t c) { return m.widths[c]; });
}

// Draws lines on dc from the twips point (left, top).
void DrawLines(HWND hwnd, const EditModel& model, Dc& dc, const std::vector<EditLine>& lines, int left, int top) {
  const LOGFONT old = dc.SelectFont(FontFor(hwnd, dc));
  TEXTMETRIC tm;
  dc.GetTextMetrics(&tm);
  const int x = left * dc.GetDeviceCaps(LOGPIXELSX) / kTwipsPerInch;
  // The twips origin becomes device pixels. For example, left 1440 on a 300 dpi dc gives x = 300.
  // Each line then moves down by the font's pixel height.
  int y = top * dc.GetDeviceCaps(LOGPIXELSY) / kTwipsPerInch;
  for (const EditLine& line : lines) {
    dc.TextOut(x, y, std::string_view(model.Text()).substr(size_t(line.start), size_t(line.length)));
    y += tm.tmHeight;
  }
  dc.SelectFont(old);
}

// A negative cp means the end of the text; otherwise cp is cut to the length.
int End(const EditModel& m, int32_t cp) { return cp < 0 ? int(m.Text().size()) : std::min(int(cp), int(m.Text().size())); }

LRESULT FormatRange(HWND hwnd, Rich& r, const EditModel& m, bool render, const FORMATRANGE* fr) {
  if (!fr) {
    // A null FORMATRANGE drops the saved band dc, so a later EM_DISPLAYBAND draws nothing.
    r.bandDc = nullptr;
    return 0;
  }
  Dc* target = fr->hdcTarget ? fr->hdcTarget : fr->hdc;
  if (!target) return 0;
  const int from = std::clamp(int(fr->chrg.cpMin), 0, int(m.Text().size())), to = End(m, fr->chrg.cpMax);
  const std::vector<EditLine> lines = LinesOfPage(hwnd, m, *target, from, to, fr->rc);
  // The page ends where its last fitted line ends, never past to. With no lines, it ends at from.
  const int next = lines.empty() ? from : std::min(to, lines.back().start + lines.back().length);
  // A page that ends at a line end starts the next one past its CR LF.
  const int after = next + 1 < to && m.Text().compare(size_t(next), 2, "\r\n") == 0 ? next + 2 : next;
  // The range, rectangle and dc are saved so that EM_DISPLAYBAND can redraw this band later.
  r.bandFrom = from, r.bandTo = after, r.bandRect = fr->rc, r.bandDc = fr->hdc;
  if (render && fr->hdc) DrawLines(hwnd, m, *fr->hdc, lines, fr->rc.left, fr->rc.top);
  return after;
}

LRESULT StreamIn(HWND hwnd, EditModel& m, WPARAM format, EDITSTREAM* es) {
  if (!es || !es->pfnCallback) return 0;
  std::string bytes;
  uint8_t buffer[kStreamPiece];
  while (true) {
    int32_t got = 0;
    es->dwError = es->pfnCallback(es->dwCookie, buffer, kStreamPiece, &got);
    // The reported count is clamped into 0..kStreamPiece, so a callback cannot make append read
    // past the buffer.
    got = std::clamp(got, int32_t(0), kStreamPiece);
    // Reading stops at the first error or at a read of zero bytes.
    if (es->dwError || got == 0) break;
    bytes.append(reinterpret_cast<const char*>(buffer), size_t(got));
  }
  if (format & SFF_SELECTION) {
    // Streaming into the selection goes through ReplaceSel with undo. A whole-text stream goes
    // through SetText, which empties undo and clears the modified flag.
    m.ReplaceSel(bytes, false, true);
  } else {
    m.SetText(bytes);
  }
  EditChanged(hwnd, true);
  // The result is the bytes read, capped at the limit.
  return LRESULT(std::min(bytes.size(), size_t(m.Limit())));
}

LRESULT StreamOut(const EditModel& m, WPARAM format, EDITSTREAM* es) {
  if (!es || !es->pfnCallback) return 0;
  const bool selection = (format & SFF_SELECTION) != 0;
  const std::string text = selection ? m.Selected() : m.Text();
  size_t done = 0;
  while (done < text.size()) {
    // Each piece is a writable copy of up to 4096 bytes, because the callback takes a non-const
    // buffer.
    std::string piece = text.substr(done, size_t(kStreamPiece));
    int32_t written = 0;
    es->dwError = es->pfnCallback(es->dwCookie, reinterpret_cast<uint8_t*>(piece.data()), int32_t(piece.size()), &written);
    // An error or no progress ends the stream. A short write moves done only by the bytes written,
    // so the next piece starts with the rest.
    if (es->dwError || written <= 0) break;
    done += std::min(size_t(written), piece.size());
  }
  return LRESULT(done);
}

void GetFormat(const EditModel& m, WPARAM target, CHARFORMAT* cf) {
  const bool selection = target & SCF_SELECTION;
  const int start = selection ? m.SelStart() : 0, end = selection ? m.SelEnd() : int(m.Text().size());
  // The first character sets the reported format. An empty range reports the format at its start,
  // or of the character before it at the end.
  const uint32_t first = m.FormatAt(start);
  DWORD mask = CFM_BOLD | CFM_COLOR;
  for (int i = start + 1; i < end; ++i) {
    const uint32_t f = m.FormatAt(i);
    // Each property that varies within the range has its bit cleared from dwMask, so the caller
    // learns it is mixed.
    if ((f ^ first) & kFormatBold) mask &= ~CFM_BOLD;
    if ((f ^ first) & (kFormatColorMask | kFormatAutoColor)) mask &= ~CFM_COLOR;
  }
  cf->dwMask = mask;
  cf->dwEffects = (first & kFormatBold ? CFE_BOLD : 0) | (first & kFormatAutoColor ? CFE_AUTOCOLOR : 0);
  cf->crTextColor = first & kFormatColorMask;
}

void SetFormat(EditModel& m, WPARAM target, const CHARFORMAT& cf) {
  uint32_t mask = 0, value = 0;
  if (cf.dwMask & CFM_BOLD) mask |= kFormatBold, value |= cf.dwEffects & CFE_BOLD ? kFormatBold : 0;
  if (cf.dwMask & CFM_COLOR) {
    // The colour and the auto-colour flag are set together, so setting an explicit colour also
    // turns auto colour off.
    mask |= kFormatColorMask | kFormatAutoColor;
    value |= cf.dwEffects & CFE_AUTOCOLOR ? kFormatAutoColor : (cf.crTextColor & kFormatColorMask);
  }
  if (target & SCF_SELECTION) {
    m.SetFormat(m.SelStart(), m.SelEnd(), mask, value);
  } else {
    // Whole-text formatting uses end -1, which SetFormat reads as the end of the formats.
    m.SetFormat(0, -1, mask, value);
  }
}

void NotifySelChange(HWND hwnd, const EditModel& m) {
  SELCHANGE sc;
  sc.nmhdr.hwndFrom = hwnd;
  sc.nmhdr.idFrom = UINT_PTR(GetDlgCtrlID(hwnd));
  sc.nmhdr.code = EN_SELCHANGE;
  sc.chrg = {m.SelStart(), m.SelEnd()};
  // seltyp is 1 for a non-empty selection and 0 for an empty one.
  sc.seltyp = m.SelEnd() > m.SelStart() ? 1 : 0;
  SendMessage(GetParent(hwnd), WM_NOTIFY, sc.nmhdr.idFrom, reinterpret_cast<LPARAM>(&sc));
}

// Returns nullopt for messages not handled here, so the caller passes them on to the edit.
std::optional<LRESULT> RichMessage(HWND hwnd, Rich& r, EditModel& m, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case EM_EXGETSEL:
      if (auto* cr = reinterpret_cast<CHARRANGE*>(lParam)) *cr = {m.SelStart(), m.SelEnd()};
      return 0;
    case EM_EXSETSEL:
      if (const auto* cr = reinterpret_cast<const CHARRANGE*>(lParam)) m.SetSel(cr->cpMin, cr->cpMax);
      EditChanged(hwnd, false);
      return m.SelEnd();
    case EM_EXLIMITTEXT: m.SetLimit(int(lParam)); return 0;
    case EM_GETEVENTMASK: return r.eventMask;
    case EM_SETEVENTMASK: {
      const DWORD old = r.eventMask;
      r.eventMask = DWORD(lParam);
      // Change notifications follow the ENM_CHANGE bit. The old mask is returned.
      SetEditNotifyChange(hwnd, (r.eventMask & ENM_CHANGE) != 0);
      return old;
    }
    case EM_GETCHARFORMAT:
      if (lParam) GetFormat(m, wParam, reinterpret_cast<CHARFORMAT*>(lParam));
      return 0;
    case EM_SETCHARFORMAT:
      if (!lParam) return 0;
      SetFormat(m, wParam, *reinterpret_cast<const CHARFORMAT*>(lParam));
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    case EM_SETPARAFORMAT: {
      const auto* pf = reinterpret_cast<const PARAFORMAT*>(lParam);
      if (!pf) return 0;
      if (pf->dwMask & PFM_TABSTOPS) {
        std::vector<int> stops;
        for (int i = 0; i < std::clamp(int(pf->cTabCount), 0, kMaxTabStops); ++i)
          stops.push_back(pf->rgxTabs[i] * kScreenDpi / kTwipsPerInch);
        SetEditTabStops(hwnd, std::move(stops));
      }
      return 1;
    }
    case EM_STREAMIN: return StreamIn(hwnd, m, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_STREAMOUT: return StreamOut(m, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_FINDTEXT: {
      const auto* ft = reinterpret_cast<const FINDTEXT*>(lParam);
      if (!ft || !ft->lpstrText) return -1;
      return FindText(m.Text(), ft->chrg.cpMin, ft->chrg.cpMax, ft->lpstrText, DWORD(wParam));
    }
    case EM_GETTEXTRANGE: {
      auto* tr = reinterpret_cast<TEXTRANGE*>(lParam);
      if (!tr || !tr->lpstrText) return 0;
      const int from = std::clamp(int(tr->chrg.cpMin), 0, int(m.Text().size()));
      // to is never below from. The caller's buffer must hold to - from bytes plus the terminating
      // zero.
      const int to = std::max(from, End(m, tr->chrg.cpMax));
      std::memcpy(tr->lpstrText, m.Text().data() + from, size_t(to - from));
      tr->lpstrText[to - from] = 0;
      return to - from;
    }
    case EM_FINDWORDBREAK: return FindWordBreak(m.Text(), int(lParam), wParam);
    case EM_FORMATRANGE: return FormatRange(hwnd, r, m, wParam != 0, reinterpret_cast<const FORMATRANGE*>(lParam));
    case EM_DISPLAYBAND: {
      const auto* rect = reinterpret_cast<const RECT*>(lParam);
      if (!r.bandDc || !rect) return 0;
      // The saved band is measured again on its dc. The rectangle's pixels are turned into twips,
      // which DrawLines turns back into pixels.
      const std::vector<EditLine> lines = LinesOfPage(hwnd, m, *r.bandDc, r.bandFrom, r.bandTo, r.bandRect);
      const int left = rect->left * kTwipsPerInch / std::max(1, r.bandDc->GetDeviceCaps(LOGPIXELSX));
      const int top = rect->top * kTwipsPerInch / std::max(1, r.bandDc->GetDeviceCaps(LOGPIXELSY));
      DrawLines(hwnd, m, *r.bandDc, lines, left, top);
      return 1;
    }
  }
  return std::nullopt;
}

}  // namespace

bool IsCharAlphaNumeric(uint8_t c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  switch (c) {
    case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
    case 0xAA: case 0xB5: case 0xBA: return true;
  }
  // Bytes from 0xC0 up, except 0xD7 and 0xF7, count as letters, alongside ASCII letters, digits
  // and the bytes listed above.
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

int FindText(std::string_view text, int from, int to, std::string_view what, DWORD flags) {
  const int length = int(text.size()), n = int(what.size());
  // An empty search string never matches.
  if (n == 0) return -1;
  from = std::clamp(from, 0, length);
  if (flags & FR_DOWN) {
    const int end = to < 0 ? length : std::min(to, length);
    // A forward match must end by end. A negative to means the end of the text.
    for (int at = from; at + n <= end; ++at)
      if (MatchesAt(text, at, what, flags)) return at;
    return -1;
  }
  const int stop = std::clamp(to, 0, length);
  // Searching backward starts no later than length - n, so the whole string fits. For example,
  // with length 10, n 3 and from 10, it starts at 7. If n exceeds the length, nothing is tried.
  for (int at = std::min(from, length - n); at >= stop; --at)
    if (MatchesAt(text, at, what, flags)) return at;
  return -1;
}

int FindWordBreak(std::string_view text, int pos, WPARAM code) {
  const int length = int(text.size());
  pos = std::clamp(pos, 0, length);
  const auto word = [&](int at) { return at >= 0 && at < length && IsCharAlphaNumeric(uint8_t(text[size_t(at)])); };
  switch (code) {
    case WB_ISDELIMITER: return !word(pos);
    case WB_LEFT: {
      // At the end of the text, the kind of the last character decides. The run of that kind is
      // walked back. For example, in "ab cd" from 4 it returns 3.
      const bool kind = word(pos == length ? pos - 1 : pos);
      while (pos > 0 && word(pos - 1) == kind) --pos;
      return pos;
    }
    case WB_RIGHT: {
      const bool kind = word(pos);
      while (pos < length && word(pos) == kind) ++pos;
      return pos;
    }
    case WB_MOVEWORDLEFT:
      while (pos > 0 && !word(pos - 1)) --pos;
      while (pos > 0 && word(pos - 1)) --pos;
      return pos;
    case WB_MOVEWORDRIGHT:
      while (pos < length && word(pos)) ++pos;
      while (pos < length && !word(pos)) ++pos;
      return pos;
  }
  return pos;
}

std::vector<EditLine> PageLines(std::string_view text, int from, int to, int width, int height, int lineHeight,
                                const std::function<int(uint8_t)>& charWidth) {
  from = std::clamp(from, 0, int(text.size()));
  to = to < 0 ? int(text.size()) : std::clamp(to, from, int(text.size()));
  // An empty or reversed range gives no lines.
  if (from >= to) return {};
  std::vector<EditLine> lines = BreakLines(text.substr(size_t(from), size_t(to - from)), std::max(1, width), true, charWidth);
  // The page holds height / lineHeight lines, and at least one even if a line is taller than the
  // page. For example, 14400 twips at 240 per line gives 60 lines.
  const size_t fit = size_t(std::max(1, height / std::max(1, lineHeight)));
  if (lines.size() > fit) lines.resize(fit);
  // Lines were broken on the slice, so their starts are shifted back into text positions.
  for (EditLine& line : lines) line.start += from;
  return lines;
}

LRESULT RichEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    // The edit handles creation first so its model exists. Then the model turns rich, change
    // notifications stay off until EM_SETEVENTMASK asks for ENM_CHANGE, and the rich record is
    // made.
    const LRESULT made = EditProc(hwnd, msg, wParam, lParam);
    if (EditModel* m = EditModelOf(hwnd)) m->SetRich(true);
    SetEditNotifyChange(hwnd, false);
    Riches().Make(hwnd);
    return made;
  }
  EditModel* m = EditModelOf(hwnd);
  Rich* r = Riches().Of(hwnd);
  // The rich record is erased before the edit sees WM_NCDESTROY, and r is not used after that.
  if (msg == WM_NCDESTROY) Riches().Erase(hwnd);
  if (!m || !r || msg == WM_NCDESTROY) return EditProc(hwnd, msg, wParam, lParam);
  // The selection is recorded before the message, so a change can be detected afterwards.
  const int start = m->SelStart(), end = m->SelEnd();
  const bool wantsSel = (r->eventMask & ENM_SELCHANGE) != 0;
  const std::optional<LRESULT> answer = RichMessage(hwnd, *r, *m, msg, wParam, lParam);
  const LRESULT result = answer ? *answer : EditProc(hwnd, msg, wParam, lParam);
  // The edit's handling may have destroyed the window and its records.
  if (wantsSel && EditModelOf(hwnd) == m && (m->SelStart() != start || m->SelEnd() != end)) NotifySelChange(hwnd, *m);
  return result;
}

void RegisterRichEditClass() {
  WNDCLASS wc;
  // CS_DBLCLKS lets the window receive double-click messages.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = RichEditProc;
  wc.lpszClassName = kRichEditClass;
  RegisterClass(wc);
}

}  // namespace win
