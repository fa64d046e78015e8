// Every way a host selects records with a condition must select the same
// records: the condition decided record by record, marking with and without
// a progress procedure (which visits every record, or lets the selection walk
// go through an index's key range), searching on and on, exporting with and
// without progress, and a job's data lines. What the differential test and
// its fuzz target share: the table they fill and the comparison.
//
// The table FRUCHT: NAME S12, K C, N I, F F (2 decimals). Indexes (bits of a
// mask): 0 NAME, 1 -NAME (descending), 2 K, 3 N, 4 F, 5 K, N (compound),
// 6 NAME:5 (a key that cuts the texts).
//
// What holds:
//   1. Disagreement answers the empty text when every way selects exactly
//      the records the condition selects decided one by one, and otherwise
//      says which way selected what; a condition that does not compile, or
//      that stops on an evaluation error, is passed over.
//   2. The table's position and marks are left as they were before the
//      comparison (marks cleared).
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"

namespace selection_agree {

struct TRow {
  std::string name;  // Windows-1252
  char k = 0;
  int n = 0;
  double f = 0;
};

inline constexpr const char* kIndexDescriptions[] = {"NAME", "-NAME", "K", "N", "F", "K, N", "NAME:5"};
inline constexpr int kIndexCount = 7;

inline void FruitField(int32_t field, ZetFieldDef* def, uint32_t) {
  struct {
    const char* name;
    uint16_t type, parameter;
  } const defs[] = {{"NAME", 1, 12}, {"K", 0, 0}, {"N", 2, 0}, {"F", 3, 2}};
  std::strcpy(def->name, defs[field - 1].name);
  def->type = defs[field - 1].type;
  def->parameter = defs[field - 1].parameter;
  def->second[0] = 0;
}

// Creates FRUCHT.DAT in dir with the indexes of the mask and the rows (a row
// whose fields are all empty is left out, as the engine refuses to append an
// empty record), and opens it: a cursor on it, or 0 when something failed.
inline int32_t MakeTable(const std::filesystem::path& dir, const std::vector<TRow>& rows, unsigned indexMask) {
  const std::string path = (dir / "FRUCHT.DAT").string();
  if (ZetRltnCreate(path.c_str(), "", 0, 2, 4, FruitField, 0, 0) != 0) return 0;
  const int32_t relation = ZetRltnOpen(path.c_str(), "", 0, 15);
  if (relation <= 0) return 0;
  for (int i = 0; i < kIndexCount; ++i)
    if (indexMask & (1u << i))
      if (ZetRltnCreateIndex(relation, ("IX" + std::to_string(i)).c_str(), kIndexDescriptions[i], 0, nullptr) < 0)
        return 0;
  const int32_t c = ZetTableCreate(relation);
  if (c <= 0) return 0;
  for (const TRow& r : rows) {
    if (ZetTableAppend(c) != 0) return 0;
    const std::string k = r.k == 0 ? std::string() : std::string(1, r.k);
    std::ostringstream f;
    f.precision(2);
    f << std::fixed << r.f;
    std::string fText = f.str();
    for (char& ch : fText)
      if (ch == '.') ch = ',';
    if (ZetTableSetStr(c, "NAME", r.name.c_str()) != 0 || ZetTableSetStr(c, "K", k.c_str()) != 0 ||
        ZetTableSetStr(c, "N", std::to_string(r.n).c_str()) != 0 || ZetTableSetStr(c, "F", fText.c_str()) != 0)
      return 0;
    // A row with every field empty is not appended (-33, the append is
    // cancelled): the table simply holds one record fewer.
    const int32_t confirmed = ZetTableAppendConfirm(c);
    if (confirmed != 0 && confirmed != -33) return 0;
  }
  return c;
}

inline int32_t CountingProgress(int32_t, int32_t) { return 0; }

inline std::string Describe(const std::set<int32_t>& s) {
  std::string out = "{";
  for (int32_t r : s) out += std::to_string(r) + " ";
  return out + "}";
}

inline std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The records of the table as a text export writes them, one line each.
inline std::vector<std::string> ExportLines(int32_t c, const std::string& condition, const std::filesystem::path& dir,
                                            ZetProgressProc progress, int32_t& answer) {
  const std::string out = (dir / "EXPORT.TXT").string();
  std::filesystem::remove(out);
  answer = ZetTableExport(c, condition.c_str(), out.c_str(), 0, 1, 0, progress);
  return Lines(out);
}

inline std::string Disagreement(int32_t c, const std::string& condition, const std::filesystem::path& dir) {
  uint8_t code[256] = {};
  if (ZetTokenizeSelection(c, code, condition.c_str()) != 0) return "";
  const int32_t count = ZetTableRecordCount(c);
  std::set<int32_t> truth;
  for (int32_t r = 1; r <= count; ++r) {
    if (ZetTableSetRecNo(c, r) != r) return "record " + std::to_string(r) + " not reached";
    const int32_t e = ZetEvalSelection(c, code);
    if (e < 0) return "";  // an evaluation error: each way stops somewhere else
    if (e == 0) truth.insert(r);
  }
  std::string report;
  auto expect = [&](const char* way, const std::set<int32_t>& got) {
    if (got != truth) report += std::string(way) + " " + Describe(got) + " ";
  };
  for (const bool withProgress : {true, false}) {
    ZetTableUnmark(c);
    const int32_t marked = ZetTableMark(c, condition.c_str(), 1, withProgress ? CountingProgress : nullptr);
    std::set<int32_t> got;
    for (int32_t r = 1; r <= count; ++r)
      if (ZetTableIsMarked(c, r)) got.insert(r);
    if (marked != int32_t(got.size())) report += "mark count " + std::to_string(marked) + " ";
    expect(withProgress ? "mark with progress" : "mark", got);
  }
  ZetTableUnmark(c);
  std::set<int32_t> found;
  ZetTableFirst(c);
  for (int32_t r = ZetTableSearch(c, condition.c_str(), nullptr); r > 0 && found.insert(r).second;
       r = ZetTableSearchContinue(c, nullptr)) {
  }
  expect("search", found);
  int32_t answer = 0;
  const std::vector<std::string> all = ExportLines(c, "", dir, nullptr, answer);
  if (answer != 0 || all.size() != size_t(count)) return "export of all records failed";
  std::multiset<std::string> wanted;
  for (int32_t r : truth) wanted.insert(all[size_t(r - 1)]);
  for (const bool withProgress : {true, false}) {
    const std::vector<std::string> lines = ExportLines(c, condition, dir, withProgress ? CountingProgress : nullptr, answer);
    if (std::multiset<std::string>(lines.begin(), lines.end()) != wanted)
      report += std::string(withProgress ? "export with progress " : "export ") + std::to_string(lines.size()) +
                " lines ";
  }
  const std::string job = (dir / "ZAEHLEN.JOB").string();
  const std::string jobOut = (dir / "ZAEHLEN.TXT").string();
  std::ofstream(job, std::ios::binary) << ".REPORT\r\n.PROLOG\r\n.SELECTION " << condition << "\r\n.DATA\r\n$(N)\r\n";
  std::filesystem::remove(jobOut);
  if (ZetExecuteJob(c, job.c_str(), 0, jobOut.c_str(), 0) == 0 && Lines(jobOut).size() != truth.size())
    report += "job " + std::to_string(Lines(jobOut).size()) + " lines ";
  if (!report.empty()) report = condition + ": truth " + Describe(truth) + " " + report;
  return report;
}

// Makes tables and conditions from choices: pick(n) answers a number below
// n (from a random engine, or from a fuzzer's bytes).
template <typename Pick>
class TMaker {
 public:
  explicit TMaker(Pick& pick) : pick_(pick) {}

  // Mixed-case texts of few letters, with umlauts, "ß" and "^" among them,
  // so that many texts compare equal case-folded or share starts.
  std::string Text(size_t most) {
    static const char* const kPieces[] = {"a", "A", "k", "K", "m", "M", "z", "Z", "\xE4", "\xC4", "\xF6", "\xDC",
                                          "\xDF", "s", "S", "ss", "e", "\xE9", " ", "1"};
    std::string text;
    for (int n = pick_(int(most) + 1); n > 0; --n) text += kPieces[pick_(20)];
    return text;
  }
  std::vector<TRow> Rows() {
    std::vector<TRow> rows(size_t(pick_(40)));
    static const char kChars[] = {0, 'a', 'A', 'b', 'B', 'z', 'Z', '\xE4', '\xC4', '\xDF', '1', ' ', '^'};
    for (TRow& r : rows) {
      r.name = Text(5);
      if (pick_(8) == 0) r.name += "^" + Text(2);
      r.k = kChars[pick_(sizeof kChars)];
      r.n = pick_(11) - 5;
      r.f = (pick_(21) - 10) * 0.25;
    }
    return rows;
  }
  unsigned IndexMask() { return unsigned(pick_(1 << kIndexCount)); }

  std::string Condition(int depth = 0) {
    switch (depth < 2 ? pick_(6) : 0) {
      case 1: return Condition(depth + 1) + " AND " + Condition(depth + 1);
      case 2: return Condition(depth + 1) + " OR " + Condition(depth + 1);
      case 3: return "NOT (" + Condition(depth + 1) + ")";
      default: return Comparison();
    }
  }

 private:
  std::string Quoted(const std::string& text) { return "'" + text + "'"; }
  std::string Number(bool whole) {
    const int n = pick_(25) - 12;
    return whole && pick_(2) ? std::to_string(n / 2) : std::to_string(n / 4) + "." + std::to_string(pick_(4) * 25);
  }
  std::string Comparison() {
    static const char* const kRelations[] = {" < ", " <= ", " = ", " <> ", " >= ", " > "};
    const int field = pick_(4);
    const char* const names[] = {"NAME", "K", "N", "F"};
    const std::string f = names[field];
    if (field >= 2) {
      const std::string n = Number(field == 2);
      if (pick_(4) == 0) return f + " von " + n + " bis " + Number(field == 2);
      return f + kRelations[pick_(6)] + (pick_(2) ? n : "-" + n);
    }
    const std::string value = field == 0 ? Text(3) : Text(1).substr(0, 1);
    switch (pick_(10)) {
      case 0: return f + " von " + Quoted(value) + " bis " + Quoted(Text(3));
      case 1: return f + " Like " + Quoted(value + (pick_(2) ? "*" : "?*"));
      case 2: return f + " Like " + Quoted(value);
      case 3: return f + " Hat " + Quoted(value);
      case 4: return f + " \xC4hnlich " + Quoted(value);
      default: return f + kRelations[pick_(6)] + Quoted(value);
    }
  }

  Pick& pick_;
};

}  // namespace selection_agree
