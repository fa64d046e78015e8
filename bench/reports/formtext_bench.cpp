// Lays out a memo of about N bytes (default 1 MB; paragraphs of words ending
// in an empty line) as formatted text at 80 columns of the textual context,
// beside the greedy wrapping of fmt -w 80 done in this process on the same
// text (the reference: no library wraps text); both line counts must agree.
// Prints the best of several runs each, on a line ending in the ratio.
//
// Usage: formtext_bench [bytes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/output/formtext.h"
#include "runtime/output/textctx.h"
#include "bench/common/bench_support.h"
#include "runtime/output/formtext.h"
#include "runtime/output/textctx.h"

namespace {

constexpr int kRuns = 5;

std::string MakeMemo(size_t bytes) {
  static const char* const words[] = {"Kunde", "Rechnung", "am", "Lieferung", "bitte", "des", "Auftrags", "zu",
                                      "und", "Betrag", "mit", "Zahlung"};
  std::string text;
  unsigned seed = 1;
  while (text.size() < bytes) {
    seed = seed * 1103515245 + 12345;
    text += words[(seed >> 16) % 12];
    text += (seed >> 8) % 40 == 0 ? "\r\n\r\n" : " ";  // fmt keeps paragraphs apart at empty lines
  }
  return text;
}

// The peer: the greedy wrapping that fmt -w 80 and every simple formatter
// do, in this process: each paragraph's words (a paragraph ends at an empty
// line) placed on a line while they fit in the width, one blank apart.
// Answers the line count, empty lines between paragraphs included.
long GreedyLines(const std::string& text, size_t width) {
  long lines = 0;
  size_t line = 0;  // characters on the current line, 0: none yet
  size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, 4, "\r\n\r\n") == 0) {
      lines += (line > 0) + 1;
      line = 0;
      at += 4;
      continue;
    }
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\r') ++end;
    const size_t word = end - at;
    if (line > 0 && line + 1 + word <= width) {
      line += 1 + word;
    } else {
      lines += line > 0;
      line = word;
    }
    at = end;
  }
  return lines + (line > 0);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t bytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const std::string memo = MakeMemo(bytes);
  int lines = 0;
  const double ours = bench::BestOf(kRuns, [&] {
    kxobject::TMemStream sink(0, 4096);
    reports::TTextualContext context("bench", &sink, false);
    reports::TFormattedText text(memo.c_str(), 80);
    text.WordWrap = 1;
    text.Format(context, 80 * 16, -1, true);
    lines = text.GetLineCount();
  });
  long greedyLines = 0;
  const double theirs = bench::BestOf(kRuns, [&] { greedyLines = GreedyLines(memo, 80); });
  std::printf("a memo of %zu bytes wrapped at 80 columns: formatted text %d lines, greedy wrapping %ld lines; best "
              "of %d runs each\n",
              memo.size(), lines, greedyLines, kRuns);
  bench::Same(lines == greedyLines, "the line counts");
  bench::PrintRatio("formatted text at 80 columns", ours, "greedy wrap", theirs);
  return 0;
}
