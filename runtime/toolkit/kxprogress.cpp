// The progress bar and the progress channel (see kxprogress.h).
#include "runtime/toolkit/kxprogress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/win/message.h"

namespace kxprogress {

namespace {

// The one process-wide channel: the Set... functions write it and the call-backs read it, and a
// bar's destructor clears its own entries, so a call-back never reaches a destroyed bar.
struct Channel {
  TProgressBar* primary = nullptr;
  TProgressBar* secondary = nullptr;
  int8_t cancelled = 0;
};
Channel channel;

// Rule 3 for one bar.
int32_t Advance(TProgressBar* bar, int32_t current, int32_t total, bool dropTimers) {
  if (!bar) return -1;
  // The percentage is rounded half up, so 1 of 3 gives floor(33.33 + 0.5) = 33 and 2 of 3 gives
  // 67. A total of 0 is taken as finished (100) rather than dividing by zero.
  const double percent = total == 0 ? 100.0 : std::floor(double(current) * 100.0 / double(total) + 0.5);
  // The clamp keeps a negative or huge result inside the int16 range, so the later narrowing
  // cannot wrap. For example, -40000 becomes -32768, and SetPercent caps the top at 100.
  bar->SetPercent(int(std::clamp(percent, -32768.0, 32767.0)));
  // The operation never waits: the bar is shown, and a key that cancels is
  // taken in, from here.
  win::ShowAndTakeInput();
  fw::TWindow* parent = bar->GetParent();
  win::MSG msg;
  // Each waiting message is removed and handled. A WM_QUIT is posted again so the loops outside
  // still see it, and the pumping stops there.
  while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
    if (msg.message == win::WM_QUIT) {
      win::PostQuitMessage(int(msg.wParam));
      break;
    }
    // Only the primary call-back passes dropTimers; the secondary bar lets timers run.
    if (dropTimers && msg.message == win::WM_TIMER) continue;
    // When the parent's pre-translation reports the message as handled, it is neither translated
    // nor dispatched.
    if (parent && parent->PreProcessMsg(msg)) continue;
    win::TranslateMessage(&msg);
    win::DispatchMessage(&msg);
  }
  // The flag is read after pumping, so a cancel set by a message dispatched in this loop is
  // answered in the same call.
  return channel.cancelled;
}

}  // namespace

TProgressBar::TProgressBar(fw::TWindow* parent, int resourceId, unsigned, win::COLORREF barColor)
    : TWindow(parent, resourceId), barColor_(barColor) {}

TProgressBar::~TProgressBar() {
  if (channel.primary == this) channel.primary = nullptr;
  if (channel.secondary == this) channel.secondary = nullptr;
}

bool TProgressBar::Find(fw::TEventInfo& e) {
  static const fw::TResponseTable table{fw::OnWm<win::WM_PAINT, &TProgressBar::EvPaint>()};
  return table.Search(e) || TWindow::Find(e);
}

void TProgressBar::SetPercent(int percent) {
  // Values above 100 are shown as 100: 150 stores 100. An unchanged value returns before any
  // repaint, and without a window the value is only stored for the first paint.
  const int16_t value = int16_t(std::min(percent, 100));
  if (value == percent_) return;
  percent_ = value;
  if (!GetHandle()) return;
  Invalidate(true);
  UpdateWindow();
}

void TProgressBar::Paint(win::Dc& dc, bool, win::RECT&) {
  win::RECT r;
  win::GetClientRect(GetHandle(), &r);
  // The width is computed in 64 bits before dividing. With a client width of 200 and 50 %, x is
  // 100. The clamp turns a negative percent into an empty filled part.
  const int x = std::clamp(int(int64_t(percent_) * r.right / 100), r.left, r.right);
  dc.FillRect({r.left, r.top, x, r.bottom}, win::CreateSolidBrush(barColor_));
  dc.FillRect({x, r.top, r.right, r.bottom}, win::CreateSolidBrush(win::RGB(255, 255, 255)));
  char text[16];
  std::snprintf(text, sizeof text, "%d %%", int(percent_));
  dc.SetBkMode(win::TRANSPARENT);
  // The text is one line over both parts: in the text colour over the white
  // part, in white over the bar's colour, so it can be read over either.
  const auto drawPart = [&](int left, int right, bool overBar) {
    // An empty part is skipped: at 0 % only the white part draws the text.
    if (left >= right) return;
    // Saving and restoring the DC keeps one part's clip and text colour out of the other part.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(left, r.top, right, r.bottom);
    if (overBar) dc.SetTextColor(win::RGB(255, 255, 255));
    dc.DrawText(text, &r, win::DT_CENTER | win::DT_VCENTER | win::DT_SINGLELINE);
    dc.RestoreDC(saved);
  };
  drawPart(r.left, x, true);
  drawPart(x, r.right, false);
}

void SetActiveProgressDlg(TProgressBar* bar) { channel.primary = bar; }
void SetSecondaryProgressBar(TProgressBar* bar) { channel.secondary = bar; }
void SetProgressCancelled(int8_t flag) { channel.cancelled = flag; }

int32_t ProgressCallback(int32_t current, int32_t total) { return Advance(channel.primary, current, total, true); }

int32_t SecondaryProgressCallback(int32_t current, int32_t total) {
  return Advance(channel.secondary, current, total, false);
}

int32_t NullProgressCallback(int32_t, int32_t) { return 0; }

}  // namespace kxprogress
