// The text editor's keyword highlighting against its budgets:
//   1. loading a text of 65,534 characters (the editor's limit) with 200
//      keywords through the stream, which sets every keyword bold: under
//      100 ms (the 0.1 s of an instant response);
//   2. one keystroke in the middle of that text, with the word at the caret
//      highlighted again: a median under 2 ms;
// each printed beside its budget.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/arguments.h"
#include "bench/common/cost.h"
#include "platform/controls/controls.h"
#include "platform/display/headless/headless.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "runtime/toolkit/kxrichedit.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kKeywords = 200;
constexpr size_t kTextLength = 65534;
constexpr int kKeystrokes = 50;
constexpr double kLoadBudgetMs = 100.0;
constexpr double kKeyBudgetMs = 2.0;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string Keyword(int i) { return "wort" + std::to_string(i); }

// Lines of program text in which every third word is a keyword.
std::string ProgramText() {
  std::string text;
  for (int i = 0; text.size() < kTextLength; ++i) {
    text += (i % 3 == 0 ? Keyword(i * 7 % kKeywords) : "name" + std::to_string(i)) + (i % 8 == 7 ? "\r\n" : " ");
  }
  text.resize(kTextLength);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "", {}, {});
  display::HeadlessBackend backend;
  backend.Install();
  win::RegisterControlClasses();
  auto* top = new fw::TWindow(nullptr, "Bench");
  top->Attr.W = 640, top->Attr.H = 480;
  top->Attr.Style = win::WS_POPUP | win::WS_VISIBLE;
  auto* editor = new kxrichedit::TKxRichEdit(top, 201, "", 0, 0, 640, 480);
  editor->Attr.Style |= win::ES_AUTOHSCROLL;  // as the text editor makes it
  editor->TextLimit = int(kTextLength);
  editor->WantTabs = 1;
  if (!top->Create()) return 1;
  for (int i = 0; i < kKeywords; ++i) editor->AddKeyword(Keyword(i).c_str());

  const std::string text = ProgramText();
  kxobject::TMemStream stream(0, 4096);
  stream.WriteHuge(text.data(), uint32_t(text.size()));
  stream.Seek(0);
  const Clock::time_point start = Clock::now();
  {
    const bench::OurSide ours("load and highlight");
    editor->LoadFromStream(stream, false);
  }
  const double loadMs = MsSince(start);
  if (int(editor->SendMessage(win::WM_GETTEXTLENGTH)) != int(kTextLength)) return 1;

  win::SetFocus(editor->GetHandle());
  std::vector<double> ms;
  for (int i = 0; i < kKeystrokes; ++i) {
    editor->SetSelection(int(kTextLength) / 2, int(kTextLength) / 2);
    const Clock::time_point key = Clock::now();
    const bench::OurSide ours(i % 2 ? "keystroke re-highlighted, a letter" : "keystroke re-highlighted, a backspace");
    editor->SendMessage(win::WM_CHAR, i % 2 ? 'x' : '\b');
    ms.push_back(MsSince(key));
  }
  std::sort(ms.begin(), ms.end());
  const double keyMs = ms[ms.size() / 2];
  if (editor->GetText()[kTextLength / 2] != 'x') return 1;  // the keys reached the text
  delete top;
  std::printf("load and highlight %zu characters with %d keywords: %.1f ms (budget %.0f ms) %s\n", kTextLength,
              kKeywords, loadMs, kLoadBudgetMs, loadMs < kLoadBudgetMs ? "ok" : "OVER BUDGET");
  std::printf("one keystroke re-highlighted: median %.3f ms (budget %.0f ms) %s\n", keyMs, kKeyBudgetMs,
              keyMs < kKeyBudgetMs ? "ok" : "OVER BUDGET");
  return 0;
}
