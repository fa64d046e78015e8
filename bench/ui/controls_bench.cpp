// The standard controls against their budgets:
//   1. a sorted list box (LBS_SORT) filled with 100,000 cp1252 texts in
//      random order, each by LB_ADDSTRING, then painted once: under 1 s;
//   2. Ctrl+End in a word-wrapped multi-line edit of 2,000 lines (about
//      100,000 characters), from the key to the repainted window: a median
//      under 16 ms (one 60 Hz frame);
// each printed beside its budget.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/common/arguments.h"
#include "bench/common/cost.h"
#include "platform/controls/controls.h"
#include "platform/display/headless/headless.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kListItems = 100000;
constexpr double kListBudgetMs = 1000.0;
constexpr int kEditLines = 2000;
constexpr int kEditRuns = 30;
constexpr double kEditBudgetMs = 16.0;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Names with umlauts, accents and "ß" in random order.
std::vector<std::string> ListTexts() {
  // Each "\xdf" is closed off and "er" or "e" starts a new literal, because e is a hex digit and
  // "\xdfer" would read as one longer hex escape.
  const char* stems[] = {"M\xfcller", "Meier", "\xd6zdemir", "Stra\xdf" "er", "Ren\xe9", "Bauer", "\xc4rzte", "Zander"};
  std::vector<std::string> texts;
  // 7919 shares no factor with 100,000, so i * 7919 % kListItems gives each number 0..99,999
  // exactly once and no two texts repeat. For example, i = 1 yields stems[1] + ", 7919". The
  // largest product, about 7.9e8, still fits in an int.
  for (int i = 0; i < kListItems; ++i) texts.push_back(std::string(stems[i % 8]) + ", " + std::to_string(i * 7919 % kListItems));
  // A fixed seed gives the same insertion order on every run, so the timings can be compared.
  std::shuffle(texts.begin(), texts.end(), std::mt19937(1));
  return texts;
}

bool ListFill(double& ms) {
  const std::vector<std::string> texts = ListTexts();
  const win::HWND top = win::CreateWindowEx(0, win::kButtonClass, "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 300, 400,
                                            nullptr, 0);
  const win::HWND list = win::CreateWindowEx(0, win::kListBoxClass, "", win::WS_CHILD | win::WS_VISIBLE | win::LBS_SORT,
                                             0, 0, 300, 400, top, 1);
  // The clock starts after both windows exist, so it covers only the adds and the one paint.
  const Clock::time_point start = Clock::now();
  {
    const bench::OurSide ours("sorted list box filled");
    for (const std::string& t : texts)
      win::SendMessage(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(t.c_str()));
    // The paint is inside the timed block and counts against the budget.
    win::UpdateWindow(top);
  }
  ms = MsSince(start);
  // The texts are all distinct, so the count equals kListItems only if every LB_ADDSTRING kept its
  // text.
  const bool ok = win::SendMessage(list, win::LB_GETCOUNT) == kListItems;
  win::DestroyWindow(top);
  return ok;
}

// Ctrl goes down before the key and up after it. Pumping the waiting messages makes the edit
// handle the keys before the caller paints.
void Press(win::UINT vk, bool ctrl) {
  if (ctrl) win::InjectKey(win::VK_CONTROL, true);
  win::InjectKey(vk, true);
  win::InjectKey(vk, false);
  if (ctrl) win::InjectKey(win::VK_CONTROL, false);
  win::PumpWaiting();
}

bool CtrlEnd(double& medianMs) {
  std::string text;
  for (int i = 0; i < kEditLines; ++i)
    text += "Zeile " + std::to_string(i) + ": Stra\xdf" "e, M\xfcller und S\xf6hne, Lieferung vom Montag\r\n";
  const win::HWND top = win::CreateWindowEx(0, win::kButtonClass, "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 300, 400,
                                            nullptr, 0);
  const win::HWND edit = win::CreateWindowEx(0, win::kEditClass, "", win::WS_CHILD | win::WS_VISIBLE | win::ES_MULTILINE,
                                             0, 0, 300, 400, top, 1);
  // The limit is raised to the text's length so that SetWindowText keeps the whole text.
  win::SendMessage(edit, win::EM_LIMITTEXT, text.size());
  win::SetWindowText(edit, text);
  win::SetFocus(edit);
  win::UpdateWindow(top);
  std::vector<double> ms;
  for (int i = 0; i < kEditRuns; ++i) {
    // Ctrl+Home and its paint happen before the clock starts, so every timed run scrolls from the
    // first line to the end.
    Press(win::VK_HOME, true);
    win::UpdateWindow(top);
    const Clock::time_point start = Clock::now();
    {
      const bench::OurSide ours("Ctrl+End in a long edit");
      Press(win::VK_END, true);
      win::UpdateWindow(top);
    }
    ms.push_back(MsSince(start));
  }
  // If Ctrl+End reached the end, the first visible line lies past the middle of the text.
  const bool ok = win::SendMessage(edit, win::EM_GETFIRSTVISIBLELINE) > kEditLines / 2;
  win::DestroyWindow(top);
  std::sort(ms.begin(), ms.end());
  // With 30 runs this takes index 15, the upper of the two middle values.
  medianMs = ms[ms.size() / 2];
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "", {}, {});
  display::HeadlessBackend backend;
  backend.Install();
  win::RegisterControlClasses();
  double listMs = 0;
  if (!ListFill(listMs)) return 1;
  std::printf("sorted list box filled with %d cp1252 texts: %.1f ms (budget %.0f ms) %s\n", kListItems, listMs,
              kListBudgetMs, listMs < kListBudgetMs ? "ok" : "OVER BUDGET");
  double editMs = 0;
  if (!CtrlEnd(editMs)) return 1;
  std::printf("Ctrl+End repaint of a wrapped edit of %d lines: median %.2f ms (budget %.0f ms) %s\n", kEditLines,
              editMs, kEditBudgetMs, editMs < kEditBudgetMs ? "ok" : "OVER BUDGET");
  return 0;
}
