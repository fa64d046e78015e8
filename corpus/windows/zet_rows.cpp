// Prints the records of a table file through the engine's exported
// interface, one line each: "row: " and the named fields' texts joined by
// "|". The window corpus reads what the program stored with it, once the
// program has ended, in a process of its own (so that a build with
// sanitizers reads through an engine built alike).
//
//   zet_rows TABLE COUNT FIELD...
//
// COUNT > 0 prints the last COUNT records, COUNT < 0 the first -COUNT, 0
// all. Texts are printed as the engine gives them (code page 1252). A table that does not open prints
// "row: no table (ANSWER)". The table is opened with no rights: nothing is
// written.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zetcore.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zet_rows TABLE COUNT FIELD...\n");
    return 2;
  }
  const long count = std::strtol(argv[2], nullptr, 10);
  const int32_t relation = ZetRltnOpen(argv[1], "", 0, 0);
  if (relation <= 0) {
    std::printf("row: no table (%d)\n", relation);
    return 0;
  }
  const int32_t cursor = ZetTableCreate(relation);
  std::vector<std::string> lines;
  for (int32_t r = ZetTableFirst(cursor); r > 0; r = ZetTableMoveBy(cursor, 1)) {
    std::string line = "row: ";
    for (int f = 3; f < argc; ++f) {
      char text[256] = {};
      ZetTableGetStr(cursor, argv[f], text, sizeof text - 1);
      if (f > 3) line += '|';
      line += text;
    }
    lines.push_back(line);
  }
  ZetTableDelete(cursor);
  ZetRltnClose(relation);
  const size_t n = lines.size();
  size_t from = 0, to = n;
  if (count > 0) from = size_t(count) >= n ? 0 : n - size_t(count);
  if (count < 0) to = size_t(-count) >= n ? n : size_t(-count);
  for (size_t i = from; i < to; ++i) std::printf("%s\n", lines[i].c_str());
  return 0;
}
