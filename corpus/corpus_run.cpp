// The corpus of recorded answers: what the sample project "Bestellungen"
// answers, case by case, through every way a program of it evaluates for a
// record. A change of the engine or the runtime that changes an answer shows
// as a failing case here, and a changed answer is part of the reviewed change.
//
// How it runs
//   corpus_run SAMPLE_FOLDER CASE_FILE...
// runs every case of the files over a fresh copy of the sample (SAMPLE_FOLDER,
// the tests' sample the build writes) and compares its output byte for byte
// with the recorded one; it answers 0 when every case matched. ctest runs
// each file of corpus/cases as the test corpus.<file> under the label
// "corpus", in the sanitizer tree and in the Release tree alike.
//
// Recording
//   ZET_CORPUS_RECORD=1 ctest --test-dir build/rel -L corpus
// rewrites the expectations of every case in place from the build's answers
// (`git diff corpus/` then shows what changed); ZET_CORPUS_RECORD=a,b
// records only the cases named a and b, in every file that has one;
// ZET_CORPUS_RECORD=walks:a (or walks.case:a) only the case a of the file
// walks.case. The commit that changes an expectation says why the new
// answer is right.
//
// Answers written by hand
// A case whose answer is the right one while the build answers wrong (a
// fault not mended yet) is written by hand, and says so by a line
//   # by hand: WHY
// among its source lines (before its "----"). Recording keeps such an
// answer, and the case goes on failing until the build gives it; only a
// recording that names the case (by name, or file and name) writes the
// build's answer over it, and takes the line out with it. A marked case
// whose answer the build gives passes as any other, and its run says that
// the line can go.
//
// A case file (UTF-8; the runner turns sources into Windows-1252, the texts
// the engine keeps, and outputs back into UTF-8)
//   # a comment; blank lines between cases are ignored
//   case NAME: ENTRY [ARGUMENT] on TABLE RECORD primary PRIMARY
//   source lines (none for the help's examples)
//   # by hand: WHY (an answer written by hand, see above; no source line)
//   ----
//   the expected output, one line a line
//   ====
// NAME is unique in the file. TABLE RECORD is the cursor the entry runs on
// (KUNDEN, ARTIKEL, BESTELLUNGEN or WORTE, and a record number; record 0
// leaves the cursor without a record). TABLE "window" is the table of the
// active data window, the primary one: a program of the project runs over
// it; without one, over KUNDEN (the help's examples run on "window 1").
// PRIMARY is "none" (no table made primary), a table, a list "none,KUNDEN",
// or "each": none and every table that has a data window (KUNDEN, ARTIKEL,
// BESTELLUNGEN), as with each data window active. The primary table gets a
// cursor of its own on record 1 and is made primary as a data window does;
// where it is the case's table, the case runs on that very cursor (the
// active window's), on the case's record.
// Where the answers of the primaries differ, each has its own block:
//   ---- none
//   118
//   ---- ARTIKEL
//   118
//   ====
// A line "----" alone holds the answer of every primary the case names.
//
// The entries
//   solve          the source as an expression (ZetSolve): its value
//   execmacro      the source as a macro statement (ZetExecMacro): its value
//   selection      the source as a condition (ZetEvalSelection): "selected",
//                  "not selected" or the error
//   browse         the source as a browse column (the data layer's column
//                  prepared and read for the record): its text
//   report [TABLES] the report pass over the cursor's table with the source
//                  as its selection (the data layer's report source), the
//                  tables it names read with each record, or those TABLES
//                  ("A,B"; "-" none but the cursor's, as a report over its
//                  own table alone): the record numbers it accepts, one a
//                  line
//   dde            the source as the item of a DDE request to a data window
//                  on the cursor (the runtime's DDE conversation): its data,
//                  or "no data"
//   job            the source as a database job run over the cursor's table
//                  into a text file: the file's lines
//   jobfile FILE   the sample's own job file run so
//   procedure NAME a procedure of the sample's module KUNDEN.MOD, as the
//                  program runs it (its compiled program loaded)
//   module NAME    the source as a program module, compiled over the
//                  cursor's table, then its procedure NAME run so
//   help-function NAME, help-command NAME, help-topic CONTEXT
//                  the example of that entry of the program's help
//                  (runtime/shell/help/lumoref.h, the one list the help and
//                  its tests use): one line is solved (with the decimals
//                  of the help's result), several lines are a job; a
//                  topic's module is compiled first as lib/RECHNEN.MOD
//   help-sample NAME  the example of the function NAME the help gives for
//                  the sample project (lumoref::kOnSample), run so
//   replace        the source's first line as a selection, its second as an
//                  assignment list, a replacement over the cursor's table
//                  (ZetTableReplace): the records changed, or the error and
//                  the engine's last error text
//   delete-marked  the source as a condition: the records it meets marked,
//                  then the marked ones deleted (ZetTableMark,
//                  ZetTableDeleteMarkedRecs): "N markiert; gelöscht", or the
//                  error and the engine's last error text
// Source lines that begin with "@" prepare and check a run:
//   @append TABLE Field=Value|Field=Value   a record appended to the table
//                  before anything is made primary (a customer without
//                  orders, an order whose link is 0)
//   @limit BYTES   the entry runs with a file size limit of BYTES (the
//                  process's RLIMIT_FSIZE, SIGXFSZ ignored: a write that
//                  crosses it is cut short, one past it fails), lifted once
//                  the entry ran
//   @kill BYTES    the project is opened and the entry run in a process of
//                  its own with that limit and SIGXFSZ at its default: the
//                  system kills it at its first write that reaches byte
//                  BYTES of a file. Its answer is "(Schreiber abgebrochen
//                  durch Signal 25)" (or "(Schreiber nicht abgebrochen)"
//                  and its answer); its host commands are not listed. The
//                  case's own process opens no table before a "@reopen".
//   @repeat N      the entry runs N times (at most 9), each answer a line
// The lines below check, after the entry, in their order, each printing a
// line (or more):
//   @after EXPRESSION   the cursor's record is read again and the expression
//                  solved for it: "EXPRESSION = value" (what a write stored)
//   @error         "Letzter Fehler N: text", the engine's last error (which
//                  the answer's own text may have taken already)
//   @file NAME     "NAME:" and the lines of the file the run wrote, or
//                  "NAME: keine Datei"
//   @reopen        every table closed, the last opened first (a close that
//                  fails prints "Schließen TABLE: -N text"), and opened again
//                  as the program opens them; "@reopen lesend" opens them
//                  with no rights, as a reader beside a writer. The cursor is
//                  then a new one on the case's record, in record order.
//   @count [CONDITION]  "Datensätze: N" (the table's count), or "Treffer
//                  CONDITION: N", the records that meet it (ZetTableMark
//                  counting only)
//   @walk ORDER KEY     a walk by ORDER (an index, "Nummer") from the first
//                  record: "Gang ORDER: N Datensätze, D doppelt, Ende E",
//                  D the records whose KEY (an expression) a record before
//                  gave, E how it ended (-11 the end; else the error's text
//                  follows)
//   @search ORDER CONDITION  ZetTableSearch in that order: "Suche ORDER
//                  CONDITION: R" (0 none; a refusal's text follows)
//   @find INDEX KEY     ZetTableFindRec: "Finden INDEX KEY: R, genau E", or
//                  the refusal and its text
// A text that names a file in the run's folder shows "<Ordner>" for the
// folder (also for the part of it an engine text kept before it was cut).
// A line "cover help-function" (or help-command, help-topic, help-sample) at the top of
// a file makes the file hold a case of every such entry of the help: one
// missing fails, and recording adds it.
//
// What a case prints: the entry's answer, then what the program asked of
// its host meanwhile, one line "host NAME(arguments)" per host command (the
// runner stands in for the program: it answers 0 or an empty text). An
// error reads "Laufzeitfehler N" (a run error), "Übersetzungsfehler N" (a
// compile error at position N) or "Jobfehler N"; a run cut short reads
// "(CPU-Zeit überschritten)", "(Zeit überschritten)", "(Ausgabe zu groß)" or
// "(Abbruch durch Signal N)". Bytes that are no printable Windows-1252
// character (and the backslash) are written as \xNN (\\), so the comparison
// is one of bytes; an output line that begins with "----" or "====" begins
// with a backslash.
//
// What always holds:
//   1. Each run (a case under one primary) is a child process of its own on
//      a fresh copy of the sample, its files' times kept (a module copied
//      after its program does not look changed), with the copy as current
//      folder (which also holds the help's file ALT.TXT; the sample has
//      the letter BRIEF.TXT of its own): no write of one run reaches
//      another.
//   2. A run is limited in CPU time (ZET_CORPUS_CPU_SECONDS; unless set 1 s,
//      2 s in the sanitizer tree), in wall time (ten times that), in the
//      size of every file it writes (64 MiB, SIGXFSZ ignored, so a write
//      beyond fails) and of its output (1 MiB): an endless walk fails fast
//      and fills no disk. "@limit" and "@kill" lower the file size limit
//      for the entry alone (the hard limit stays, so it is raised again).
//   3. The project opens as the program opens it: its controller reads the
//      project file, its tables open in the project's order with their
//      links bound, and the program's host commands are registered, so the
//      module's compiled code finds the tables and commands it names.
//   4. Record mode writes each case back with the answers of this build and
//      leaves the rest of the file (comments, order) as it was.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "platform/codepage.h"
#include "runtime/data/browfmt.h"
#include "runtime/data/reportsrc.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/services/hostcmds.h"
#include "runtime/services/zetdde.h"
#include "runtime/services/zetengine.h"
#include "runtime/shell/dispatch.h"
#include "runtime/shell/help/lumoref.h"
#include "runtime/shell/projctl.h"
#include "runtime/shell/project.h"

namespace {

namespace fs = std::filesystem;

// The tables with a data window of their own in the sample: "each" makes
// every one of them primary in turn.
const char* const kWindowTables[] = {"KUNDEN", "ARTIKEL", "BESTELLUNGEN"};
const char* const kNoPrimary = "none";
constexpr size_t kMaxOutput = 1 << 20;
constexpr rlim_t kMaxFileSize = 64u << 20;

std::string Cp(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines joined by CR LF, ended by one: a job or module file.
std::string CrLf(const std::string& cp) {
  std::string out;
  for (char c : cp) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out + "\r\n";
}

// A text file's lines joined by "\n", the last line ends dropped.
std::string Lines(const std::string& text) {
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0) {
      lines += '\n';
      ++i;
    } else {
      lines += text[i];
    }
  }
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  return lines;
}

// Windows-1252 output as the case files hold it (UTF-8, see the top).
std::string Shown(const std::string& cp) {
  std::string out, run;
  const auto flush = [&] {
    out += platform::Cp1252ToUtf8(run);
    run.clear();
  };
  for (unsigned char c : cp) {
    const bool undefined = c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
    if (c == '\\') {
      flush();
      out += "\\\\";
    } else if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F || undefined) {
      flush();
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      run += char(c);
    }
  }
  flush();
  // Lines that would read as the file's own markers.
  std::string marked;
  std::istringstream lines(out);
  bool first = true;
  for (std::string line; std::getline(lines, line); first = false) {
    if (!first) marked += '\n';
    if (line.rfind("----", 0) == 0 || line.rfind("====", 0) == 0) marked += '\\';
    marked += line;
  }
  if (!out.empty() && out.back() == '\n') marked += '\n';
  return marked;
}

// ---- the case files ----

struct Case {
  std::string name, entry, argument, table;
  int32_t record = 0;
  std::string primaryText;  // as written
  std::vector<std::string> primaries;
  std::string source;                           // UTF-8, "\n" between lines, the "@" lines left out
  std::vector<std::string> appends;             // the "@append" lines' texts
  std::vector<std::string> checks;              // the checks after the entry, in order, "@" dropped
  uint64_t limit = 0, kill = 0;                 // "@limit", "@kill": a file size, 0 none
  int repeat = 1;                               // "@repeat"
  std::vector<std::string> sourceLines;         // as written, "@" lines among them
  bool byHand = false;                          // a "# by hand:" line: its answer was written by hand
  std::map<std::string, std::string> expected;  // primary ("" all of them) -> output
  size_t first = 0, last = 0;                   // the file's lines the case takes, [first, last)
};

struct CaseFile {
  fs::path path;
  std::vector<std::string> lines;
  std::vector<Case> cases;
  std::vector<std::string> covers;
};

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) parts.push_back(part);
  return parts;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

[[noreturn]] void Fail(const CaseFile& f, size_t line, const std::string& what) {
  std::cerr << f.path.string() << ":" << line + 1 << ": " << what << "\n";
  std::exit(2);
}

// "case NAME: ENTRY [ARGUMENT] on TABLE RECORD primary PRIMARY"
Case ParseHeader(const CaseFile& f, size_t at) {
  const std::string& line = f.lines[at];
  const size_t colon = line.find(':');
  if (colon == std::string::npos) Fail(f, at, "a case line reads \"case NAME: ENTRY ... on TABLE RECORD primary P\"");
  Case c;
  c.name = line.substr(5, colon - 5);
  const std::vector<std::string> w = Words(line.substr(colon + 1));
  const auto on = std::find(w.begin(), w.end(), "on");
  if (w.empty() || on == w.end() || w.end() - on != 5 || on[3] != "primary" || on - w.begin() > 2)
    Fail(f, at, "a case line reads \"case NAME: ENTRY [ARGUMENT] on TABLE RECORD primary P\"");
  c.entry = w[0];
  if (on - w.begin() == 2) c.argument = w[1];
  c.table = on[1];
  c.record = std::atoi(on[2].c_str());
  c.primaryText = on[4];
  for (const std::string& p : Split(c.primaryText, ',')) {
    if (p == "each") {
      c.primaries.push_back(kNoPrimary);
      c.primaries.insert(c.primaries.end(), std::begin(kWindowTables), std::end(kWindowTables));
    } else {
      c.primaries.push_back(p);
    }
  }
  static const std::set<std::string> entries = {"solve",         "execmacro",    "selection",  "browse",    "report",
                                                "dde",           "job",          "jobfile",    "procedure", "module",
                                                "help-function", "help-command", "help-topic", "help-sample",
                                                "replace",       "delete-marked"};
  if (!entries.count(c.entry)) Fail(f, at, "no such entry: " + c.entry);
  return c;
}

// The line that marks an answer written by hand (see the top).
constexpr const char* kByHand = "# by hand:";

CaseFile ReadCases(const fs::path& path) {
  CaseFile f;
  f.path = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << path.string() << "\n";
    std::exit(2);
  }
  for (std::string line; std::getline(in, line);) f.lines.push_back(line);
  std::set<std::string> names;
  for (size_t i = 0; i < f.lines.size(); ++i) {
    const std::string& line = f.lines[i];
    if (line.rfind("cover ", 0) == 0) {
      f.covers.push_back(line.substr(6));
      continue;
    }
    if (line.rfind("case ", 0) != 0) {
      if (!line.empty() && line[0] != '#') Fail(f, i, "outside a case: " + line);
      continue;
    }
    Case c = ParseHeader(f, i);
    c.first = i;
    if (!names.insert(c.name).second) Fail(f, i, "a second case " + c.name);
    size_t j = i + 1;
    std::vector<std::string> source;
    for (; j < f.lines.size() && f.lines[j].rfind("----", 0) != 0; ++j) {
      if (f.lines[j] == "====" || f.lines[j].rfind("case ", 0) == 0)
        Fail(f, j, "the case " + c.name + " has no \"----\"");
      source.push_back(f.lines[j]);
    }
    if (j == f.lines.size()) Fail(f, i, "the case " + c.name + " has no \"----\"");
    std::vector<std::string> text;
    static const std::set<std::string> checks = {"after", "error", "file", "reopen",
                                                 "count", "walk",  "search", "find"};
    for (const std::string& l : source) {
      const std::vector<std::string> w = Words(l);
      const std::string directive = l.rfind("@", 0) == 0 && !w.empty() ? w[0].substr(1) : "";
      const auto number = [&] {
        if (w.size() != 2 || w[1].find_first_not_of("0123456789") != std::string::npos)
          Fail(f, i, "\"@" + directive + "\" takes a number: " + l);
        return std::stoull(w[1]);
      };
      if (l.rfind(kByHand, 0) == 0)
        c.byHand = true;
      else if (l.rfind("@append ", 0) == 0)
        c.appends.push_back(l.substr(8));
      else if (directive == "limit")
        c.limit = number();
      else if (directive == "kill")
        c.kill = number();
      else if (directive == "repeat")
        c.repeat = int(std::min<uint64_t>(number(), 9));
      else if (checks.count(directive))
        c.checks.push_back(l.substr(1));
      else if (l.rfind("@", 0) == 0)
        Fail(f, i, "no such line: " + l);
      else
        text.push_back(l);
    }
    if (c.limit && c.kill) Fail(f, i, "a case has \"@limit\" or \"@kill\", not both");
    c.sourceLines = source;
    for (size_t k = 0; k < text.size(); ++k) c.source += (k ? "\n" : "") + text[k];
    std::string primary;
    std::vector<std::string> block;
    bool open = false;
    const auto close = [&] {
      std::string text;
      for (size_t k = 0; k < block.size(); ++k) text += (k ? "\n" : "") + block[k];
      if (open) c.expected[primary] = text;
    };
    for (; j < f.lines.size() && f.lines[j] != "===="; ++j) {
      const std::string& l = f.lines[j];
      if (l.rfind("----", 0) == 0) {
        close();
        primary = l.size() > 5 ? l.substr(5) : "";
        block.clear();
        open = true;
        continue;
      }
      block.push_back(l);
    }
    if (j == f.lines.size()) Fail(f, i, "the case " + c.name + " has no \"====\"");
    close();
    c.last = j + 1;
    f.cases.push_back(std::move(c));
    i = j;
  }
  return f;
}

// ---- one run, in the child ----

// The host commands' names by id and the calls made, as a program's host
// would have carried them out.
std::map<uint16_t, ZetCommandRecord> hostCommands;
std::string hostLog;

// The records as the program registers them, read once by the runner.
std::vector<ZetCommandRecord> hostRecords;

int16_t HostExec(int32_t, uint16_t id, ZetArgDescriptor* args) {
  const auto found = hostCommands.find(id);
  std::string line =
      "host " + (found == hostCommands.end() ? "#" + std::to_string(id) : std::string(found->second.name)) + "(";
  if (found != hostCommands.end()) {
    const shell::THostArgs a(args);
    const ZetCommandRecord& r = found->second;
    // Slot 1 is the object's handle, the arguments follow it.
    for (int i = 1; i <= int(strnlen(r.params, sizeof r.params)); ++i) {
      if (i > 1) line += ", ";
      const ZetArgDescriptor& d = args[1 + i];
      if (!d.value) continue;
      line += d.type == 'S' ? "'" + a.Text(i) + "'" : std::to_string(a.Int(i));
    }
    if (r.result == 'S')
      a.SetResultText("");
    else if (r.result == 'R')
      a.SetResult(0);
  }
  hostLog += line + ")\n";
  return 0;
}

// A data window on the cursor, as the DDE service reaches it.
class TCorpusWindow : public shell::TDdeDataWindow {
 public:
  explicit TCorpusWindow(int32_t cursor) : source_(cursor, 1) {}
  bool DdeExecute(const char*) override { return false; }
  void ChangeDdeConvCount(bool) override {}
  dataviews::TDataSource* GetDataSource() override { return &source_; }

 private:
  dataviews::TZetDataSource source_;
};

// The project's tables by name: their relation handles.
std::map<std::string, int32_t> openTables;

// The compiled program of the sample's module.
std::string moduleProgram;

std::string RunError(int32_t e) { return "Laufzeitfehler " + std::to_string(-e); }

// The engine's last error text (which the call clears).
std::string LastError() {
  char text[256] = {};
  ZetGetLastError(text, 255);
  return text;
}

std::string Solve(int32_t cursor, const std::string& text, int32_t decimals, bool macro) {
  uint8_t code[256] = {};
  const int32_t compiled = ZetTokenize(cursor, code, text.c_str());
  if (compiled != 0)
    return "\xDC"
           "bersetzungsfehler " +
           std::to_string(compiled);
  char result[256] = {};
  const int32_t e =
      macro ? ZetExecMacro(cursor, result, code, 255, decimals) : ZetSolve(cursor, result, code, 255, decimals);
  return e == 0 ? std::string(result) : RunError(e);
}

std::string Job(int32_t cursor, const std::string& file) {
  const int32_t e = ZetExecuteJob(cursor, file.c_str(), 0, "AUSGABE.TXT", 0);
  if (e != 0) {
    uint16_t line = 0, column = 0;
    char source[256] = {};
    ZetGetCompilerError(&line, &column, source, 255);
    return "Jobfehler " + std::to_string(-e) + " (Zeile " + std::to_string(line) + ", Spalte " +
           std::to_string(column) + ")";
  }
  return Lines(Read("AUSGABE.TXT"));
}

std::string JobText(int32_t cursor, const std::string& cpText) {
  std::ofstream("BEISPIEL.JOB", std::ios::binary) << CrLf(cpText);
  return Job(cursor, "BEISPIEL.JOB");
}

std::string Procedure(int32_t cursor, const std::string& program, const std::string& name) {
  if (const int32_t loaded = ZetLoadProgram(program.c_str()); loaded != 0)
    return "Programm nicht geladen: " + std::to_string(loaded);
  const std::string answer = Solve(cursor, name, 0, true);
  ZetUnloadProgram();
  return answer;
}

// The decimals the help's result shows (its tests solve so).
int32_t Decimals(const std::string& result) {
  const size_t point = result.find_first_of(".,");
  const bool number = !result.empty() && result.find_first_not_of("-0123456789.,") == std::string::npos;
  return number && point != std::string::npos ? int32_t(result.size() - point - 1) : 0;
}

std::string HelpExample(int32_t cursor, int32_t relation, const Case& c) {
  std::string example, result, module;
  bool found = false;
  if (c.entry == "help-function")
    for (const auto& r : lumoref::kFunctions)
      if (r.name == c.argument) example = r.example, result = r.result, found = true;
  if (c.entry == "help-command")
    for (const auto& r : lumoref::kCommands)
      if (r.name == c.argument) example = r.example, result = r.result, found = true;
  if (c.entry == "help-topic")
    for (const auto& r : lumoref::kLanguage)
      if (r.context == c.argument) example = r.example, result = r.result, module = r.module, found = true;
  if (c.entry == "help-sample")
    for (const auto& r : lumoref::kOnSample)
      if (r.name == c.argument) example = r.example, result = r.result, found = true;
  if (!found) return "(kein solcher Eintrag der Hilfe)";
  if (!module.empty()) {
    fs::create_directory("lib");
    std::ofstream("lib/RECHNEN.MOD", std::ios::binary) << CrLf(Cp(module));
    if (const int32_t e = ZetRltnCompileProgram(relation, "lib/RECHNEN.MOD"); e != 0)
      return "Modulfehler " + std::to_string(-e);
  }
  if (example.find('\n') == std::string::npos) return Solve(cursor, Cp(example), Decimals(result), false);
  return JobText(cursor, Cp(example));
}

// The answer of the case's entry on the cursor, Windows-1252.
std::string RunEntry(const Case& c, int32_t cursor, int32_t relation) {
  const std::string source = Cp(c.source);
  if (c.entry == "solve") return Solve(cursor, source, 0, false);
  if (c.entry == "execmacro") return Solve(cursor, source, 0, true);
  if (c.entry == "selection") {
    uint8_t code[256] = {};
    if (const int32_t e = ZetTokenizeSelection(cursor, code, source.c_str()); e != 0)
      return "\xDC"
             "bersetzungsfehler " +
             std::to_string(e);
    const int32_t e = ZetEvalSelection(cursor, code);
    return e == 0 ? "selected" : e > 0 ? "not selected" : RunError(e);
  }
  if (c.entry == "browse") {
    dataviews::TBrowserColumn column(source.c_str(), 0, -1, nullptr);
    uint64_t tables = 0;
    if (const int32_t e = column.Prepare(cursor, tables); e != 0)
      return "Spalte nicht vorbereitet: " + std::to_string(e);
    char text[256] = {};
    column.GetText(cursor, text, 255);
    return text;
  }
  if (c.entry == "report") {
    const std::unique_ptr<dataviews::TZetReportSource> pass = dataviews::TZetReportSource::OverCopyOf(cursor);
    uint16_t kind = 0;
    uint32_t low = 0, high = 0;
    if (const int32_t e = ZetAnalizeExpression(pass->GetTableHandle(), source.c_str(), &kind, &low, &high); e != 0)
      return "\xDC"
             "bersetzungsfehler " +
             std::to_string(e);
    uint64_t range = uint64_t(high) << 32 | low;
    if (!c.argument.empty()) {
      range = 0;
      for (const std::string& t : Split(c.argument, ','))
        if (t != "-") {
          if (!openTables.count(t)) return "(keine Tabelle " + t + ")";
          range |= uint64_t(1) << (openTables[t] - 1);
        }
    }
    pass->SetReportRange(range);
    pass->SetSelection(source.c_str());
    pass->StartReport();
    std::string records;
    for (int32_t found = pass->MoveTo(-1); found >= 0; found = pass->MoveBy(1))
      records += std::to_string(pass->GetRecNo()) + "\n";
    pass->EndReport();
    return records.empty() ? "(kein Datensatz)" : records.substr(0, records.size() - 1);
  }
  if (c.entry == "dde") {
    TCorpusWindow window(cursor);
    shell::TZetDdeConversation conversation(window);
    char data[shell::kDdeTextSize] = {};
    const int32_t n = conversation.Request(source.c_str(), win::CF_TEXT, data, sizeof data);
    return n < 0 ? "no data" : std::string(data);
  }
  if (c.entry == "replace") {
    const std::vector<std::string> parts = Split(source, '\n');
    if (parts.size() != 2) return "(eine Ersetzung hat zwei Zeilen: Auswahl und Zuweisungen)";
    const int32_t changed = ZetTableReplace(cursor, parts[0].c_str(), parts[1].c_str(), nullptr, 0);
    if (changed >= 0) return std::to_string(changed) + " ge\xE4ndert";
    return "Fehler " + std::to_string(-changed) + ": " + LastError();
  }
  if (c.entry == "delete-marked") {
    const int32_t marked = ZetTableMark(cursor, source.c_str(), 1, nullptr);
    if (marked < 0) return "Fehler " + std::to_string(-marked) + ": " + LastError();
    const int32_t e = ZetTableDeleteMarkedRecs(cursor, nullptr, 0);
    return std::to_string(marked) + " markiert; " +
           (e == 0 ? std::string("gel\xF6scht") : "Fehler " + std::to_string(-e) + ": " + LastError());
  }
  if (c.entry == "job") return JobText(cursor, source);
  if (c.entry == "jobfile") return Job(cursor, c.argument);
  if (c.entry == "procedure") return Procedure(cursor, moduleProgram, c.argument);
  if (c.entry == "module") {
    std::ofstream("EIGEN.MOD", std::ios::binary) << CrLf(source);
    if (const int32_t e = ZetRltnCompileProgram(relation, "EIGEN.MOD"); e != 0) {
      uint16_t line = 0, column = 0;
      char name[256] = {};
      ZetGetCompilerError(&line, &column, name, 255);
      return "Modulfehler " + std::to_string(-e) + " (Zeile " + std::to_string(line) + ")";
    }
    return Procedure(cursor, "EIGEN.PRG", c.argument);
  }
  return HelpExample(cursor, relation, c);
}

// Copies the folder with its files' times.
void CopySample(const fs::path& from, const fs::path& to) {
  fs::copy(from, to, fs::copy_options::recursive);
  for (const auto& e : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / fs::relative(e.path(), from);
    fs::last_write_time(target, fs::last_write_time(e.path()));
  }
}

// The project's tables by name, opened in the project's order: as the
// program opens them (its rights), or with no rights at all, as a reader
// beside a writer holds them. "" or why not.
std::string OpenTables(shell::TZetProject& project, bool rights) {
  openTables.clear();
  for (int32_t t = 0; t < project.Count; ++t) {
    shell::TZetFamily& family = *project.FamilyAt(t);
    int32_t relation = rights ? family.OpenRelation("", 0) : ZetRltnOpen(family.GetTablePath().c_str(), "", 0, 0);
    if (rights && relation == 0) relation = family.GetRelation();
    if (relation <= 0)
      return "(Tabelle nicht ge\xF6"
             "ffnet: " +
             family.GetName() + ", " + std::to_string(relation) + " " + LastError() + ")";
    openTables[family.GetName()] = relation;
  }
  return "";
}

// Closes the tables, the last opened first: a close that fails says so
// ("Schließen TABLE: -N text"), one line each.
std::string CloseTables(shell::TZetProject& project) {
  std::string said;
  for (int32_t t = project.Count - 1; t >= 0; --t) {
    const std::string name = project.FamilyAt(t)->GetName();
    if (!openTables.count(name)) continue;
    if (const int32_t e = ZetRltnClose(openTables[name]); e != 0)
      said += "\nSchlie\xDF"
              "en " +
              name + ": " + std::to_string(e) + " " + LastError();
  }
  openTables.clear();
  return said;
}

// Opens the project as the program does and sets up the case's cursor
// (rule 3): "" or why not.
std::string OpenProject(const Case& c, const std::string& primary, const fs::path& folder,
                        shell::TZetProjectController& controller, int32_t& cursor) {
  if (const int32_t opened = controller.OpenProject((folder / "Bestellungen.QPJ").c_str(), "", 0); opened < 0)
    return "(Projekt nicht ge\xF6"
           "ffnet: " +
           controller.GetLastMessage() + ")";
  shell::TZetProject& project = *controller.Project();
  if (std::string why = OpenTables(project, true); !why.empty()) return why;
  shell::TZetFamily* family = nullptr;
  shell::TZetObject* element = nullptr;
  if (project.FindElement("KUNDEN.Kunden_", family, element))
    if (auto* module = dynamic_cast<shell::TModuleObject*>(element)) moduleProgram = module->GetProgramFile();
  const std::string table = c.table != "window" ? c.table : primary != kNoPrimary ? primary : "KUNDEN";
  if (!openTables.count(table)) return "(keine Tabelle " + table + ")";
  for (const std::string& line : c.appends) {
    const size_t blank = line.find(' ');
    const std::string appended = line.substr(0, blank);
    if (!openTables.count(appended) || blank == std::string::npos)
      return "(@append TABLE Feld=Wert|...: " + line + ")";
    const int32_t added = ZetTableCreate(openTables[appended]);
    ZetTableAppend(added);
    for (const std::string& pair : Split(Cp(line.substr(blank + 1)), '|')) {
      const size_t is = pair.find('=');
      if (is == std::string::npos ||
          ZetTableSetStr(added, pair.substr(0, is).c_str(), pair.substr(is + 1).c_str()) != 0)
        return "(Wert nicht gesetzt: " + pair + ")";
    }
    if (const int32_t e = ZetTableAppendConfirm(added); e != 0) return "(nicht angef\xFCgt: " + std::to_string(e) + ")";
    ZetTableDelete(added);
  }
  if (primary != kNoPrimary) {
    if (!openTables.count(primary)) return "(keine Tabelle " + primary + ")";
    const int32_t window = ZetTableCreate(openTables[primary]);
    ZetTableSetRecNo(window, 1);
    ZetSetPrimaryTable(window);
    if (primary == table) cursor = window;
  }
  if (!cursor) cursor = ZetTableCreate(openTables[table]);
  if (c.record > 0 && ZetTableSetRecNo(cursor, c.record) != c.record)
    return "(kein Datensatz " + std::to_string(c.record) + ")";
  return "";
}

// The process's file size limit (rule 2; "@limit", "@kill").
// The hard limit stays rule 2's, so that the soft one can be raised again.
void LimitFileSize(rlim_t bytes) {
  const rlimit limit{std::min(bytes, kMaxFileSize), kMaxFileSize};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// The entry's answers ("@repeat": each run's on a line of its own), within
// the case's file size limit while it runs.
std::string RunEntries(const Case& c, int32_t cursor, int32_t relation, rlim_t limit) {
  LimitFileSize(limit);
  std::string answer;
  for (int run = 0; run < c.repeat; ++run) {
    if (run) answer += '\n';
    answer += RunEntry(c, cursor, relation);
  }
  LimitFileSize(kMaxFileSize);
  return answer;
}

// "@kill BYTES": the project opened and the entry run in a process of its
// own whose limit is BYTES and which the system kills (SIGXFSZ, no core) at
// its first write that reaches that byte of a file: a writer killed in the
// midst of its writes. What it left is then read by the case's checks.
std::string RunKilled(const Case& c, const std::string& primary, const fs::path& folder) {
  int out[2];
  if (pipe(out) != 0) return "(pipe)";
  const pid_t writer = fork();
  if (writer == 0) {
    close(out[0]);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    signal(SIGXFSZ, SIG_DFL);
    shell::TZetProjectController controller;
    int32_t cursor = 0;
    std::string answer = OpenProject(c, primary, folder, controller, cursor);
    if (answer.empty()) {
      const std::string table = c.table != "window" ? c.table : primary != kNoPrimary ? primary : "KUNDEN";
      answer = RunEntries(c, cursor, openTables[table], rlim_t(c.kill));
    }
    // Not killed: its answer says so.
    answer = "(Schreiber nicht abgebrochen) " + answer;
    if (write(out[1], answer.data(), answer.size()) < 0) _exit(3);
    _exit(0);
  }
  close(out[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(writer, &status, 0);
  if (WIFSIGNALED(status))
    return "(Schreiber abgebrochen durch Signal " + std::to_string(WTERMSIG(status)) + ")";
  return answer;
}

// One walk of the cursor's table by order (an index, "Nummer"): the records
// given, those whose KEY another record gave before, and how it ended (-11
// the end; else its error and text).
std::string Walk(int32_t cursor, const std::string& order, const std::string& key) {
  if (const int32_t e = ZetTableSetAccess(cursor, order.c_str(), 0); e != 0)
    return "Gang " + order + ": Fehler " + std::to_string(e) + " " + LastError();
  const int32_t bound = 4 * std::max(ZetRltnRecordCount(ZetTableGetRltnHdl(cursor)), 0) + 16;
  std::map<std::string, int> given;
  int records = 0, twice = 0;
  int32_t step = ZetTableFirst(cursor);
  for (; step >= 0 && records < bound; step = ZetTableMoveBy(cursor, 1)) {
    ++records;
    if (++given[Solve(cursor, key, 0, false)] == 2) ++twice;
  }
  std::string walk = "Gang " + order + ": " + std::to_string(records) + " Datens\xE4tze, " + std::to_string(twice) +
                     " doppelt, " + (step >= 0 ? std::string("endlos") : "Ende " + std::to_string(step));
  return step < 0 && step != -11 ? walk + " " + LastError() : walk;
}

// The checks after the entry, in the case's order (see the top).
std::string Checks(const Case& c, const std::string& table, shell::TZetProjectController& controller,
                   int32_t& cursor) {
  std::string said;
  const auto at = [&](const std::string& line, size_t n) {
    size_t from = 0;
    for (size_t k = 0; k < n && from != std::string::npos; ++k) {
      from = line.find_first_not_of(' ', line.find(' ', from));
    }
    return from == std::string::npos ? std::string() : line.substr(from);
  };
  for (const std::string& line : c.checks) {
    const std::vector<std::string> w = Words(line);
    const std::string what = w[0];
    said += "\n";
    if (what == "error") {
      char text[256] = {};
      const int32_t e = ZetGetLastError(text, 255);
      said += "Letzter Fehler " + std::to_string(-e) + ": " + text;
      continue;
    }
    if (what == "file") {
      const std::string name = at(line, 1);
      said += fs::exists(name) ? name + ":\n" + Lines(Read(name)) : name + ": keine Datei";
      continue;
    }
    if (what == "reopen") {
      if (!controller.Project() &&
          controller.OpenProject((fs::current_path() / "Bestellungen.QPJ").c_str(), "", 0) < 0) {
        said += "(Projekt nicht ge\xF6"
                "ffnet)";
        break;
      }
      if (cursor) ZetTableDelete(cursor);
      cursor = 0;
      ZetSetPrimaryTable(0);
      said += line + CloseTables(*controller.Project());
      if (std::string why = OpenTables(*controller.Project(), w.size() < 2 || w[1] != "lesend"); !why.empty()) {
        said += "\n" + why;
        break;
      }
      cursor = ZetTableCreate(openTables[table]);
      if (c.record > 0) ZetTableSetRecNo(cursor, c.record);
      continue;
    }
    if (!cursor) {
      said += "(keine Tabelle offen)";
      break;
    }
    if (what == "after") {
      const std::string expression = Cp(at(line, 1));
      ZetTableSetRecNo(cursor, c.record);
      said += expression + " = " + Solve(cursor, expression, 0, false);
    } else if (what == "count" && w.size() == 1) {
      said += "Datens\xE4tze: " + std::to_string(ZetRltnRecordCount(ZetTableGetRltnHdl(cursor)));
    } else if (what == "count") {
      const std::string condition = Cp(at(line, 1));
      const int32_t n = ZetTableMark(cursor, condition.c_str(), 0, nullptr);
      said += "Treffer " + condition + ": " + std::to_string(n) + (n < 0 ? " " + LastError() : "");
    } else if (what == "walk" && w.size() >= 3) {
      said += Walk(cursor, w[1], Cp(at(line, 2)));
    } else if (what == "search" && w.size() >= 3) {
      const std::string condition = Cp(at(line, 2));
      ZetTableSetAccess(cursor, w[1].c_str(), 0);
      const int32_t found = ZetTableSearch(cursor, condition.c_str(), nullptr);
      said += "Suche " + w[1] + " " + condition + ": " + std::to_string(found) + (found < 0 ? " " + LastError() : "");
    } else if (what == "find" && w.size() >= 3) {
      const std::string key = Cp(at(line, 2));
      uint8_t exact = 0;
      const int32_t found = ZetTableFindRec(cursor, w[1].c_str(), key.c_str(), &exact);
      said += "Finden " + w[1] + " " + key + ": " + std::to_string(found) +
              (found < 0 ? " " + LastError() : ", genau " + std::to_string(exact));
    } else {
      said += "(@" + line + ": unvollst\xE4ndig)";
    }
  }
  return said;
}

std::string Placeless(const std::string& answer, const std::string& place);

// The run of the case under the primary in this (child) process: its
// output, Windows-1252.
std::string RunCase(const Case& c, const std::string& primary, const fs::path& sample, const fs::path& folder) {
  CopySample(sample, folder);
  fs::current_path(folder);
  std::ofstream("ALT.TXT", std::ios::binary) << "alt";
  shell::ZetEngine().RegisterCommands(hostRecords);
  ZetSetExecProc(&HostExec);
  const std::string table = c.table != "window" ? c.table : primary != kNoPrimary ? primary : "KUNDEN";
  shell::TZetProjectController controller;
  int32_t cursor = 0;
  std::string answer;
  if (c.kill) {
    answer = RunKilled(c, primary, folder);
  } else {
    if (std::string why = OpenProject(c, primary, folder, controller, cursor); !why.empty()) return why;
    answer = RunEntries(c, cursor, openTables[table], c.limit ? rlim_t(c.limit) : kMaxFileSize);
  }
  answer += Checks(c, table, controller, cursor);
  if (!hostLog.empty()) answer += "\n" + hostLog.substr(0, hostLog.size() - 1);
  return Placeless(answer, folder.string());
}

// An error text that names a file names it in the run's folder, which
// differs from run to run: "<Ordner>" stands for it, also for the start of
// it that ends a line (the engine keeps its texts short and cuts the rest).
std::string Placeless(const std::string& answer, const std::string& place) {
  std::string out;
  for (std::string line : Split(answer, '\n')) {
    for (size_t at = line.find(place); at != std::string::npos; at = line.find(place, at))
      line.replace(at, place.size(), "<Ordner>");
    if (const size_t at = line.rfind(' '); at != std::string::npos && at + 1 < line.size() &&
                                            place.compare(0, line.size() - at - 1, line, at + 1) == 0)
      line.replace(at + 1, std::string::npos, "<Ordner>");
    out += line + '\n';
  }
  // Split gives no line for an empty answer: nothing to take back then.
  if (!out.empty() && answer.back() != '\n') out.pop_back();
  return out;
}

// The sanitizer tree runs the heaviest case (the full-text index built
// anew) in two thirds of a second, the Release tree in a tenth.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kCpuSeconds = 2;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double kCpuSeconds = 2;
#else
constexpr double kCpuSeconds = 1;
#endif
#else
constexpr double kCpuSeconds = 1;
#endif

double CpuSeconds() {
  const char* set = std::getenv("ZET_CORPUS_CPU_SECONDS");
  const double seconds = set ? std::atof(set) : kCpuSeconds;
  return seconds > 0 ? seconds : kCpuSeconds;
}

// The case under the primary in a child process within the limits (rule
// 2): its output as the case file shows it.
std::string RunLimited(const Case& c, const std::string& primary, const fs::path& sample) {
  const fs::path folder = fs::temp_directory_path() / ("zetcorpus-" + std::to_string(getpid()) + "-" + c.name);
  fs::remove_all(folder);
  int out[2];
  if (pipe(out) != 0) return "(pipe)";
  std::cout.flush();
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    const rlim_t cpu = rlim_t(CpuSeconds() + 0.999);
    const rlimit cpuLimit{cpu, cpu + 1}, sizeLimit{kMaxFileSize, kMaxFileSize};
    setrlimit(RLIMIT_CPU, &cpuLimit);
    setrlimit(RLIMIT_FSIZE, &sizeLimit);
    signal(SIGXFSZ, SIG_IGN);
    const std::string answer = RunCase(c, primary, sample, folder);
    for (size_t done = 0; done < answer.size();) {
      const ssize_t n = write(out[1], answer.data() + done, answer.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(out[1]);
    _exit(0);
  }
  close(out[1]);
  std::string answer, cut;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(CpuSeconds() * 10000));
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      cut =
          "(Zeit \xFC"
          "berschritten)";
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, int(left.count())) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, size_t(n));
    if (answer.size() > kMaxOutput) {
      cut = "(Ausgabe zu gro\xDF)";
      break;
    }
  }
  close(out[0]);
  if (!cut.empty()) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  fs::remove_all(folder);
  if (cut.empty() && WIFSIGNALED(status))
    cut = WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL
              ? "(CPU-Zeit \xFC"
                "berschritten)"
              : "(Abbruch durch Signal " + std::to_string(WTERMSIG(status)) + ")";
  if (cut.empty() && WIFEXITED(status) && WEXITSTATUS(status) != 0)
    cut = "(Ende mit " + std::to_string(WEXITSTATUS(status)) + ")";
  if (!cut.empty()) answer = cut;  // what a cut run printed is no answer
  return Shown(answer);
}

// ---- the file's cases, compared or recorded ----

// Where the output departs from the expectation: both whole when they are
// short, else the first line that differs with the lines around it.
std::string Difference(const std::string& want, const std::string& got) {
  const std::vector<std::string> a = Split(want, '\n'), b = Split(got, '\n');
  std::ostringstream out;
  if (a.size() <= 12 && b.size() <= 12) {
    out << "\n    expected:\n" << want << "\n    got:\n" << got << "\n";
    return out.str();
  }
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  out << "expected " << a.size() << " lines, got " << b.size() << "; line " << at + 1 << " differs\n";
  const auto show = [&](const char* what, const std::vector<std::string>& lines) {
    out << "    " << what << ":\n";
    for (size_t i = at > 2 ? at - 2 : 0; i < lines.size() && i < at + 3; ++i)
      out << "    " << i + 1 << ": " << lines[i] << "\n";
  };
  show("expected", a);
  show("got", b);
  return out.str();
}

// The help's entries of a kind that a "cover" line names.
std::vector<std::string> HelpEntries(const std::string& kind) {
  std::vector<std::string> names;
  if (kind == "help-function")
    for (const auto& r : lumoref::kFunctions) names.push_back(r.name);
  if (kind == "help-command")
    for (const auto& r : lumoref::kCommands) names.push_back(r.name);
  if (kind == "help-topic")
    for (const auto& r : lumoref::kLanguage) names.push_back(r.context);
  if (kind == "help-sample")
    for (const auto& r : lumoref::kOnSample) names.push_back(r.name);
  return names;
}

// The case's lines as record mode writes them.
std::vector<std::string> Written(const Case& c, const std::string& header,
                                 const std::map<std::string, std::string>& got) {
  std::vector<std::string> lines{header};
  // The build's answer is no longer one written by hand.
  for (const std::string& l : c.sourceLines)
    if (l.rfind(kByHand, 0) != 0) lines.push_back(l);
  bool same = true;
  for (const auto& [p, text] : got) same = same && text == got.begin()->second;
  for (const auto& [primary, text] : got) {
    lines.push_back(same ? "----" : "---- " + primary);
    for (const std::string& l : Split(text, '\n')) lines.push_back(l);
    if (text.empty() || text.back() == '\n') lines.push_back("");
    if (same) break;
  }
  lines.push_back("====");
  return lines;
}

// Whether recording names the case: by its name, or by its file (with or
// without ".case") and its name.
bool Named(const fs::path& file, const std::string& name) {
  const char* set = std::getenv("ZET_CORPUS_RECORD");
  if (!set) return false;
  const std::string stem = file.stem().string(), whole = file.filename().string();
  for (const std::string& n : Split(set, ','))
    if (n == name || n == stem + ":" + name || n == whole + ":" + name) return true;
  return false;
}

// Whether this run records the case: every case but one written by hand
// with ZET_CORPUS_RECORD=1, else the cases it names.
bool Recording(const fs::path& file, const Case& c) {
  const char* set = std::getenv("ZET_CORPUS_RECORD");
  if (!set || !*set || std::string(set) == "0") return false;
  if (std::string(set) == "1" && !c.byHand) return true;
  return Named(file, c.name);
}

// Runs the file's cases: the failures' count.
int RunFile(const fs::path& path, const fs::path& sample) {
  CaseFile f = ReadCases(path);
  // A help entry without a case gets one (it fails until recorded).
  for (const std::string& kind : f.covers)
    for (const std::string& name : HelpEntries(kind)) {
      if (std::any_of(f.cases.begin(), f.cases.end(),
                      [&](const Case& c) { return c.entry == kind && c.argument == name; }))
        continue;
      Case c = ParseHeader(f, [&] {
        f.lines.push_back("case " + name + ": " + kind + " " + name + " on window 1 primary each");
        return f.lines.size() - 1;
      }());
      c.first = c.last = f.lines.size();
      f.lines.pop_back();
      f.cases.push_back(c);
    }
  int failures = 0;
  bool rewrite = false;
  std::vector<std::vector<std::string>> replaced(f.cases.size());
  for (size_t i = 0; i < f.cases.size(); ++i) {
    const Case& c = f.cases[i];
    std::map<std::string, std::string> got;
    const auto started = std::chrono::steady_clock::now();
    for (const std::string& primary : c.primaries) got[primary] = RunLimited(c, primary, sample);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    bool failed = false;
    std::ostringstream report;
    for (const std::string& primary : c.primaries) {
      const auto own = c.expected.find(primary);
      const auto all = c.expected.find("");
      const bool recorded = own != c.expected.end() || all != c.expected.end();
      const std::string& want = own != c.expected.end() ? own->second : all != c.expected.end() ? all->second : "";
      if (recorded && want == got[primary]) continue;
      failed = true;
      report << "  primary " << primary << ": "
             << (recorded ? Difference(want, got[primary]) : "no answer recorded, got:\n" + got[primary] + "\n");
    }
    if (Recording(path, c)) {
      const std::string header =
          c.first < f.lines.size() && c.last > c.first
              ? f.lines[c.first]
              : "case " + c.name + ": " + c.entry + " " + c.argument + " on window 1 primary each";
      replaced[i] = Written(c, header, got);
      rewrite = rewrite || failed || c.byHand;
      if (failed || c.byHand) std::cout << "recorded " << c.name << (c.byHand ? " (over its answer by hand)" : "") << "\n";
      continue;
    }
    if (failed) {
      ++failures;
      std::cout << "FAIL " << path.filename().string() << ": " << c.name << " (" << seconds << " s)\n" << report.str();
    } else {
      std::cout << "ok   " << c.name << " (" << seconds << " s)"
                << (c.byHand ? ": the build gives the answer written by hand, its \"# by hand\" line can go" : "")
                << "\n";
    }
  }
  if (rewrite) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t i = 0; i < f.cases.size(); ++i) {
      const Case& c = f.cases[i];
      if (replaced[i].empty()) continue;
      if (c.first >= f.lines.size()) continue;  // added below
      while (at < c.first) lines.push_back(f.lines[at++]);
      lines.insert(lines.end(), replaced[i].begin(), replaced[i].end());
      at = c.last;
    }
    while (at < f.lines.size()) lines.push_back(f.lines[at++]);
    for (size_t i = 0; i < f.cases.size(); ++i)
      if (!replaced[i].empty() && f.cases[i].first >= f.lines.size()) {
        if (!lines.empty() && !lines.back().empty()) lines.push_back("");
        lines.insert(lines.end(), replaced[i].begin(), replaced[i].end());
      }
    std::ofstream out(path, std::ios::binary);
    for (const std::string& l : lines) out << l << "\n";
  }
  return failures;
}

}  // namespace

// In the sanitizer tree: each of the corpus's runs is a child of its own,
// and AddressSanitizer records the stack of every allocation in a depot
// that every child writes into anew (and that a fork locks whole), which
// is a third of a run's time there. A run's report of a bad access still
// names where it happened; the allocation's stack is left out unless the
// environment asks for it (ASAN_OPTIONS comes after these defaults).
extern "C" const char* __asan_default_options() { return "malloc_context_size=0"; }

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: corpus_run SAMPLE_FOLDER CASE_FILE...\n"
                 "       ZET_CORPUS_RECORD=1 (or =name,file:name,...) rewrites the expectations in place;\n"
                 "       =1 keeps the answers marked \"# by hand:\", a name records over them\n";
    return 2;
  }
  const fs::path sample = fs::absolute(argv[1]);
  hostRecords = shell::BuildHostCommandRecords();
  // A command has its English and its German name under one id; the log
  // names it in German, as the sample's module and the help call it.
  for (const ZetCommandRecord& r : hostRecords) hostCommands[r.id] = r;
  int failures = 0;
  for (int i = 2; i < argc; ++i) failures += RunFile(fs::absolute(argv[i]), sample);
  if (failures) std::cout << failures << " case(s) failed\n";
  return failures ? 1 : 0;
}
