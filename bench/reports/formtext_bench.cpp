// Lays out a memo of about N bytes (default 1 MB; paragraphs of words ending
// in an empty line) as formatted text at 80 columns of the textual context,
// best of several runs, and prints the time a megabyte and a line. No ratio:
// no library does this layout (its breaks, its widths and the context's
// columns), and a greedy wrap of the words is less work, so a division by
// it says nothing. The line count is checked against the greedy wrap at the
// same width (untimed): the memo's words all fit, so both break alike.
//
// Usage: formtext_bench [bytes]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// The check: greedy wrapping, each paragraph's words (a paragraph ends at
// an empty line) placed on a line while they fit in the width, one blank
// apart. Answers the line count, empty lines between paragraphs included.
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
  const bench::Arguments args(argc, argv, "[bytes]", {}, {"#bytes"});
  const size_t bytes = size_t(args.Number("bytes", 1000000));
  const std::string memo = MakeMemo(bytes);
  int lines = 0;
  const double ours = bench::BestOf(kRuns, [&] {
    const bench::OurSide side("word wrap");
    kxobject::TMemStream sink(0, 4096);
    reports::TTextualContext context("bench", &sink, false);
    reports::TFormattedText text(memo.c_str(), 80);
    text.WordWrap = 1;
    text.Format(context, 80 * 16, -1, true);
    lines = text.GetLineCount();
  });
  const long greedyLines = GreedyLines(memo, 80);
  std::printf("a memo of %zu bytes wrapped at 80 columns: formatted text %d lines (a greedy wrap: %ld lines); best "
              "of %d runs; no peer does this layout: no ratio\n",
              memo.size(), lines, greedyLines, kRuns);
  bench::Same(lines == greedyLines, "the line counts");
  std::printf("%-40s ours %12.6f s  %.3f s a MB, %.3f us a line\n", "formatted text at 80 columns", ours,
              ours * 1e6 / double(memo.size()), ours * 1e6 / std::max(lines, 1));
  return 0;
}
