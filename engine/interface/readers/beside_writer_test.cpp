// Readers with no rights beside a writer, judged against the writer's
// ledger (ledger.h).
//
// One writer process runs a fixed sequence (its seed) of changes to the
// items: appends, edits (each an edit of both user index keys), moves to
// another master, single deletes (the last item moves into the deleted
// one's place) and now and then a delete of the marked items (those of one
// MENGE); now and then it lets go of the tables and opens them again.
// Reader processes, each with its own handles as another program has them,
// open the tables with no rights round after round and ask: a walk by
// record order, one by the user index NAMEN, a master's items through a
// linked cursor held through the round (walked at its start and its end),
// a search and its continuations to the end, a mark, a count of doubles in
// the order of MENGEN, look-ups by NAMEN and an export of every item.
// Searches and marks ask for an amount (MENGE, the item's own field) or for
// a master (KUNDEN.NAME, read through the link), judged apart.
//
// Each answer goes with its window in the ledger, which starts when the
// round opened the tables (a table opened with no rights may pass over
// items appended since it counted them). Once all processes have ended the
// test judges every answer (ledger.h): no item twice as it stood once (in
// record order no item twice at all; an edit may move an item's key ahead
// of a walk by an index, where it comes again as it stands then), no item
// that did not stand as given, no found item that does not match, no
// untouched item left out of an answer that ends as whole, no count beyond
// the items there were, every refusal with a reason. The load runs once per
// process; each test judges the answers of one kind.
//
// Beside the same writer at a user's pace, programs that want to write
// (ReadersBesideWouldBeWriters) must not make a reader's walks refused more
// often than the writer alone does.
//
// ZET_READERS_OPS (writer changes, 2000), ZET_READERS_SEED (1),
// ZET_READERS_PROCESSES (3 readers) and ZET_READERS_WALKS (300 walks of
// each order beside would-be writers) make longer or other runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "engine/interface/readers/ledger.h"
#include "engine/interface/readers/tables.h"
#include "engine/testsupport/engine_fixture.h"
#include "platform/testing/patience.h"

namespace readers_test {
namespace {

int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

constexpr int kFirstItems = 150;
// The writer deletes only while more items than this are there.
constexpr int kFewestItems = 110;

// The ledger as the writer writes it: each line with one write().
class TLedgerWriter {
 public:
  explicit TLedgerWriter(const std::string& path) : fd_(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644)) {}
  ~TLedgerWriter() {
    if (fd_ >= 0) close(fd_);
  }
  bool Begin(size_t seq) { return Line("? " + std::to_string(seq)); }
  bool Confirm(size_t seq, const std::vector<std::pair<int, TState>>& touched) {
    std::string line = "! " + std::to_string(seq);
    for (const auto& [code, s] : touched)
      line += " " + std::to_string(code) + ":" + std::to_string(s.version) + ":" + std::to_string(s.master);
    return Line(line);
  }

 private:
  bool Line(std::string line) {
    line += '\n';
    return fd_ >= 0 && write(fd_, line.data(), line.size()) == ssize_t(line.size());
  }
  int fd_;
};

// The writer: ops changes by the seed, each confirmed and in the ledger
// (with a stop file: changes until it is there). Answers its exit status
// (0, or the number of what failed).
int RunWriter(const std::string& dir, const std::string& ledgerPath, int ops, uint32_t seed,
              const std::string& stopPath = "") {
  TLedgerWriter ledger(ledgerPath);
  std::map<int, TState> items;
  std::vector<int> order;  // record number - 1 -> code
  for (int code = 1; code <= kFirstItems; ++code) {
    items[code] = {0, FirstMasterOf(code)};
    order.push_back(code);
  }
  int32_t relation = -1, c = -1;
  // Another program that wants to write may hold the tables for a moment
  // after the writer let go of them: the writer tries again, as a program
  // would, for a while.
  const auto openTables = [&] {
    if (!zettest::WaitUntil([&] {
          if ((relation = OpenTables(dir, 15)) > 0) return true;
          ZetRltnCloseAll();
          return false;
        }, std::chrono::seconds(20), std::chrono::milliseconds(1)))
      return false;
    c = relation > 0 ? ZetTableCreate(relation) : -1;
    return c > 0;
  };
  if (!openTables()) return 20;
  std::mt19937 random(seed);
  int nextCode = kFirstItems + 1;
  for (int op = 1; stopPath.empty() ? op <= ops : access(stopPath.c_str(), F_OK) != 0; ++op) {
    const size_t seq = size_t(op);
    if (random() % 64 == 0) {
      ZetTableDelete(c);
      if (ZetRltnCloseAll() != 0) return 21;
      if (!openTables()) return 20;
    }
    const int count = int(order.size());
    std::vector<std::pair<int, TState>> touched;
    if (op % 150 == 75) {
      // A delete of the items of one MENGE, marked first.
      const std::string condition = "MENGE = " + std::to_string(random() % kMengen);
      const int32_t matches = ZetTableMark(c, condition.c_str(), 0, nullptr);
      if (matches < 0) return 30;
      if (count - matches < kFewestItems || matches == 0) continue;
      if (!ledger.Begin(seq)) return 39;
      if (ZetTableMark(c, condition.c_str(), 1, nullptr) != matches) return 31;
      if (ZetTableDeleteMarkedRecs(c, nullptr, 0) != 0) return 32;
      std::vector<int> now;
      for (int32_t g = ZetTableFirst(c); g >= 0; g = ZetTableMoveBy(c, 1)) now.push_back(std::atoi(Text(c, "CODE").c_str()));
      if (int(now.size()) != count - matches) return 33;
      const std::set<int> kept(now.begin(), now.end());
      for (size_t n = 0; n < order.size(); ++n) {
        const int code = order[n];
        if (!kept.count(code)) {
          touched.push_back({code, TState{-1, 0}});
          items.erase(code);
        } else if (n >= now.size() || now[n] != code) {
          touched.push_back({code, items[code]});
        }
      }
      order = now;
    } else {
      const uint32_t pick = random() % 100;
      if (pick < 25 || count < kFewestItems) {
        const int code = nextCode++;
        const TState s{0, 1 + int(random() % kMasters)};
        if (!ledger.Begin(seq)) return 39;
        if (ZetTableAppend(c) != 0 || !PutItem(c, code, s.version, s.master) || ZetTableAppendConfirm(c) != 0)
          return 22;
        items[code] = s;
        order.push_back(code);
        touched.push_back({code, s});
      } else {
        const int recno = 1 + int(random() % uint32_t(count));
        if (ZetTableSetRecNo(c, recno) < 0) return 23;
        const int code = order[size_t(recno - 1)];
        if (std::atoi(Text(c, "CODE").c_str()) != code) return 24;
        TState& s = items[code];
        if (pick < 80) {
          // An edit (pick < 55) or a move to another master.
          const TState next{s.version + 1, pick < 55 ? s.master : 1 + (s.master + int(random() % (kMasters - 1))) % kMasters};
          if (!ledger.Begin(seq)) return 39;
          if (ZetTableEdit(c) != 0 || !PutItem(c, code, next.version, next.master) || ZetTableEditConfirm(c) != 0)
            return 25;
          s = next;
          touched.push_back({code, s});
        } else {
          if (count <= kFewestItems) continue;
          if (!ledger.Begin(seq)) return 39;
          if (ZetTableDeleteRecord(c) < 0) return 26;
          touched.push_back({code, TState{-1, 0}});
          items.erase(code);
          if (recno != count) {
            const int moved = order.back();
            order[size_t(recno - 1)] = moved;
            touched.push_back({moved, items[moved]});
          }
          order.pop_back();
        }
      }
    }
    if (!ledger.Confirm(seq, touched)) return 39;
    // Without a ledger to keep to, the writer is a user's pace of changes
    // (one every 20 milliseconds), not a run.
    if (!stopPath.empty()) usleep(20000);
  }
  ZetTableDelete(c);
  return ZetRltnCloseAll() == 0 ? 0 : 21;
}

// What a reader asked: the kinds of its answers.
enum TKind : char {
  kRecordOrder = 'R',
  kByNamen = 'N',
  kLinked = 'L',    // arg: the master
  kSearch = 'S',    // arg: the condition (ConditionText)
  kMark = 'M',      // arg: the condition; answer: the count
  kDoubles = 'D',   // answer: the count
  kLookUp = 'F',    // the item looked up as the one given; answer: its record number
  kExport = 'E',
};

// Conditions: arg / 100 the form, arg % 100 its value.
std::string ConditionText(int arg) {
  const int value = arg % 100;
  switch (arg / 100) {
    case 0: return "MENGE = " + std::to_string(value);
    case 1: return "MENGE < " + std::to_string(value);
    default: return "KUNDEN.NAME = 'K" + std::to_string(value) + "'";
  }
}

bool Matches(int arg, int code, const TState& s) {
  const int value = arg % 100;
  switch (arg / 100) {
    case 0: return MengeOf(code, s.version) == value;
    case 1: return MengeOf(code, s.version) < value;
    default: return s.master == value;
  }
}

int RandomCondition(std::mt19937& random) {
  switch (random() % 3) {
    case 0: return int(random() % kMengen);
    case 1: return 100 + 1 + int(random() % 12);
    default: return 200 + 1 + int(random() % kMasters);
  }
}

// One answer: its window in the ledger, the answer (-11 for an answer that
// ends as whole) and what it gave.
struct TAnswer {
  char kind = 0;
  int arg = 0;
  size_t start = 0, end = 0;
  int32_t answer = 0;
  int32_t exact = 0;
  std::vector<TSeen> given;
  std::string why;
};

class TReader {
 public:
  TReader(const std::string& ledgerPath, const std::string& outPath)
      : ledger_(open(ledgerPath.c_str(), O_RDONLY)), out_(outPath) {}
  ~TReader() {
    if (ledger_ >= 0) close(ledger_);
  }
  size_t Now() const {
    struct stat st {};
    return fstat(ledger_, &st) == 0 ? size_t(st.st_size) : 0;
  }
  void Put(const TAnswer& a) {
    out_ << a.kind << ' ' << a.arg << ' ' << a.start << ' ' << a.end << ' ' << a.answer << ' ' << a.exact << ' '
         << a.given.size();
    for (const TSeen& s : a.given) out_ << ' ' << s.code << ':' << s.version << ':' << s.master;
    out_ << " #" << a.why << '\n';
  }

 private:
  int ledger_;
  std::ofstream out_;
};

std::vector<TAnswer> ReadAnswers(const std::string& path) {
  std::vector<TAnswer> all;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t hash = line.find(" #");
    if (hash == std::string::npos) continue;
    std::istringstream s(line.substr(0, hash));
    TAnswer a;
    size_t n = 0;
    s >> a.kind >> a.arg >> a.start >> a.end >> a.answer >> a.exact >> n;
    for (size_t i = 0; i < n; ++i) {
      std::string item;
      s >> item;
      TSeen seen;
      std::sscanf(item.c_str(), "%d:%d:%d", &seen.code, &seen.version, &seen.master);
      a.given.push_back(seen);
    }
    a.why = line.substr(hash + 2);
    all.push_back(std::move(a));
  }
  return all;
}

// A walk from the cursor's first record to its end, within bound steps:
// -11 at the end, else the answer that stopped it.
void Walk(int32_t c, TAnswer& a, size_t bound, const std::function<int32_t()>& first = {}) {
  int32_t g = first ? first() : ZetTableFirst(c);
  for (; g >= 0; g = ZetTableMoveBy(c, 1)) {
    if (a.given.size() > bound) {
      a.answer = -1000;
      a.why = "endless";
      return;
    }
    a.given.push_back(ReadItem(c));
  }
  a.answer = g == -201 ? -11 : g;
  if (g != -11 && g != -201) a.why = LastErrorText();
}

// A search and its continuations to the end: -11 at the end (none found
// counts as the end).
void SearchChain(int32_t c, TAnswer& a, size_t bound) {
  const std::string condition = ConditionText(a.arg);
  int32_t g = ZetTableSearch(c, condition.c_str(), nullptr);
  if (g == 0) g = -11;
  for (; g > 0; g = ZetTableSearchContinue(c, nullptr)) {
    if (a.given.size() > bound) {
      a.answer = -1000;
      a.why = "endless";
      return;
    }
    a.given.push_back(ReadItem(c));
  }
  a.answer = g;
  if (g != -11) a.why = LastErrorText();
}

std::vector<std::string> SplitLine(const std::string& line) {
  std::vector<std::string> parts;
  std::string part;
  bool quoted = false;
  for (const char ch : line) {
    if (ch == '"') quoted = !quoted;
    else if (ch == ';' && !quoted) parts.push_back(std::exchange(part, ""));
    else if (ch != '\r') part += ch;
  }
  parts.push_back(part);
  return parts;
}

// An export of the items in record order, read back: -11 when it answered
// success.
void Export(int32_t c, TAnswer& a, const std::string& file) {
  std::filesystem::remove(file);
  const int32_t answer = ZetTableExport(c, "", file.c_str(), 0, 1, 1, nullptr);
  a.answer = answer == 0 ? -11 : answer;
  // An export that a read beside the writer stopped answers -203 with the
  // read error's text (the file named): a refusal, as -2 is for a walk.
  const std::string why = answer == 0 ? "" : LastErrorText();
  if (answer == -203 && why.rfind("Lesefehler", 0) == 0) a.answer = -2;
  if (answer != 0) {
    a.why = why;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = SplitLine(line);
  const auto column = [&](const char* name) {
    return size_t(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const size_t code = column("CODE"), name = column("NAME"), menge = column("MENGE"), kunde = column("KUNDE");
  while (std::getline(in, line)) {
    const std::vector<std::string> v = SplitLine(line);
    const auto at = [&](size_t i) { return i < v.size() ? v[i] : std::string("?"); };
    a.given.push_back(Seen(std::atoi(at(code).c_str()), at(name), std::atoi(at(menge).c_str()),
                           kunde < header.size() ? std::atoi(at(kunde).c_str()) : -1));
  }
}

// A reader's rounds until the stop file is there (two at least).
int RunReader(const std::string& dir, const std::string& ledgerPath, const std::string& outPath,
              const std::string& stopPath, uint32_t seed) {
  TReader reader(ledgerPath, outPath);
  std::mt19937 random(seed);
  const std::string exportFile = outPath + ".txt";
  std::vector<TSeen> lastWalk;
  for (int round = 0; round < 2 || access(stopPath.c_str(), F_OK) != 0; ++round) {
    int32_t masters = -1;
    const size_t opened = reader.Now();
    const int32_t items = OpenTables(dir, 0, &masters);
    if (items < 1) {
      TAnswer a{kRecordOrder, -1, opened, reader.Now(), -1000, 0, {}, "open with no rights: " + LastErrorText()};
      reader.Put(a);
      ZetRltnCloseAll();
      continue;
    }
    const size_t bound = 4 * size_t(kFirstItems) + 1000;
    // Every window starts at the open: a table opened with no rights may
    // pass over items appended since it counted them.
    const auto ask = [&](char kind, int arg, const std::function<void(TAnswer&)>& work) {
      TAnswer a;
      a.kind = kind;
      a.arg = arg;
      a.start = opened;
      work(a);
      a.end = reader.Now();
      reader.Put(a);
      return a;
    };
    const auto fresh = [&](const char* order) {
      const int32_t c = ZetTableCreate(items);
      if (order && ZetTableSetAccess(c, order, 0) != 0) {
        reader.Put(TAnswer{kRecordOrder, -1, opened, reader.Now(), -1000, 0, {}, std::string("no order ") + order});
        ZetTableSetAccess(c, "Nummer", 0);
      }
      return c;
    };
    {
      const int32_t c = fresh(nullptr);
      lastWalk = ask(kRecordOrder, 0, [&](TAnswer& a) { Walk(c, a, bound); }).given;
      ZetTableDelete(c);
    }
    {
      const int32_t c = fresh("NAMEN.IND");
      ask(kByNamen, 0, [&](TAnswer& a) { Walk(c, a, bound); });
      ZetTableDelete(c);
    }
    // A cursor of a master's items, held through the round as a window's
    // embedded rows hold it, walked now and once more at the round's end.
    const int master = 1 + int(random() % kMasters);
    const int32_t holder = ZetTableCreate(masters);
    const int32_t onMaster = ZetTableSetRecNo(holder, master);
    const std::string notOnMaster = onMaster < 0 ? LastErrorText() : "";
    const int32_t held = onMaster < 0 ? -1 : ZetTableCreateLinkedTable(holder, items, nullptr);
    const std::string notHeld = held < 1 ? LastErrorText() : "";
    const auto walkHeld = [&] {
      ask(kLinked, master, [&](TAnswer& a) {
        if (held < 1) {
          a.answer = onMaster < 0 ? onMaster : held;
          a.why = onMaster < 0 ? "master not read: " + notOnMaster : "no linked cursor: " + notHeld;
          return;
        }
        Walk(held, a, bound);
      });
    };
    walkHeld();
    {
      const int32_t c = fresh(nullptr);
      ask(kSearch, RandomCondition(random), [&](TAnswer& a) { SearchChain(c, a, bound); });
      ZetTableDelete(c);
    }
    {
      const int32_t c = fresh(nullptr);
      const int arg = RandomCondition(random);
      ask(kMark, arg, [&](TAnswer& a) {
        a.answer = ZetTableMark(c, ConditionText(arg).c_str(), 1, nullptr);
        if (a.answer < 0) a.why = LastErrorText();
      });
      ZetTableDelete(c);
    }
    {
      const int32_t c = fresh("MENGEN.IND");
      ask(kDoubles, 0, [&](TAnswer& a) {
        a.answer = ZetTableMarkDoubles(c, nullptr);
        if (a.answer < 0) a.why = LastErrorText();
      });
      ZetTableDelete(c);
    }
    for (int k = 0; k < 3 && !lastWalk.empty(); ++k) {
      const TSeen item = lastWalk[random() % lastWalk.size()];
      if (item.version < 0) continue;
      const int32_t c = fresh(nullptr);
      ask(kLookUp, 0, [&](TAnswer& a) {
        uint8_t exact = 0;
        a.given.push_back(item);
        a.answer = ZetTableFindRec(c, "NAMEN.IND", NameOf(item.code, item.version).c_str(), &exact);
        a.exact = exact;
        if (a.answer < 0) a.why = LastErrorText();
      });
      ZetTableDelete(c);
    }
    {
      const int32_t c = fresh(nullptr);
      ask(kExport, 0, [&](TAnswer& a) { Export(c, a, exportFile); });
      ZetTableDelete(c);
    }
    walkHeld();
    if (held > 0) ZetTableDelete(held);
    ZetTableDelete(holder);
    ZetRltnCloseAll();
  }
  return 0;
}

// The faults the judgement found in the answers of one kind.
struct TFaults {
  int answers = 0, whole = 0, refused = 0;
  std::map<std::string, int> counts;
  std::map<std::string, std::string> first;
  void Add(const std::string& what, const std::string& detail) {
    if (counts[what]++ == 0) first[what] = detail;
  }
  std::string Summary() const {
    std::string text = std::to_string(answers) + " answers (" + std::to_string(whole) + " whole, " +
                       std::to_string(refused) + " refused)";
    for (const auto& [what, n] : counts) text += "\n  " + std::to_string(n) + " x " + what + ", first: " + first.at(what);
    return text;
  }
};

std::string Describe(const TAnswer& a) {
  return std::string(1, a.kind) + " arg " + std::to_string(a.arg) + " window " + std::to_string(a.start) + ".." +
         std::to_string(a.end) + " answer " + std::to_string(a.answer) + " (" + a.why + ")";
}

void Judge(const TLedger& ledger, const TAnswer& a, TFaults& f) {
  ++f.answers;
  const TWindow w = ledger.Window(a.start, a.end);
  const std::string what = Describe(a);
  if (a.answer == -1000) {
    f.Add("unexplained end", what);
    return;
  }
  if (a.answer == -2) {
    ++f.refused;
    if (!NamesAReason(a.why) && !(a.kind == kExport && a.why.rfind("Lesefehler", 0) == 0))
      f.Add("refusal without a reason", what);
  }
  // Every item given: whole, as it stood, once, matching what was asked.
  std::set<int> given;
  std::set<std::pair<int, int>> givenAs;
  std::string previous;
  for (const TSeen& s : a.given) {
    const std::string item = std::to_string(s.code) + ":" + std::to_string(s.version) + ":" + std::to_string(s.master);
    // A look-up names the item as the reader last saw it.
    if (a.kind != kLookUp && (s.version < 0 || !w.Stood(s.code, s.version, s.master))) {
      f.Add("item given that did not stand so", item + " in " + what);
      continue;
    }
    if (a.kind == kLookUp) continue;
    // An item whose key an edit moved ahead of a walk by an index may come
    // again under its new key; in record order an item comes once.
    const bool recordOrder = a.kind == kRecordOrder || a.kind == kExport || a.kind == kSearch;
    if (!givenAs.insert({s.code, s.version}).second || (!given.insert(s.code).second && recordOrder))
      f.Add("item given twice", item + " in " + what);
    given.insert(s.code);
    if (a.kind == kSearch && !Matches(a.arg, s.code, TState{s.version, s.master}))
      f.Add("found item that does not match", item + " for " + ConditionText(a.arg) + " in " + what);
    if (a.kind == kLinked && s.master != a.arg) f.Add("item of another master", item + " in " + what);
    const std::string name = NameOf(s.code, s.version);
    if (a.kind == kByNamen && !previous.empty() && name < previous)
      f.Add("index walk went back", previous + " then " + name + " in " + what);
    previous = name;
  }
  if (given.size() > w.most)
    f.Add("more items than there were", std::to_string(given.size()) + " of at most " + std::to_string(w.most) + " in " + what);
  // What an answer that ends as whole must hold.
  const auto asked = [&](int code) {
    const TState& s = w.before.at(code);
    switch (a.kind) {
      case kLinked: return s.master == a.arg;
      case kSearch:
      case kMark: return Matches(a.arg, code, s);
      default: return true;
    }
  };
  int untouchedAsked = 0;
  for (const auto& [code, s] : w.before)
    if (w.Untouched(code) && asked(code)) ++untouchedAsked;
  // A count (a mark's, a mark of doubles') is whole or refused, nothing else.
  const auto counted = [&] {
    if (a.answer >= 0) {
      ++f.whole;
      return true;
    }
    if (a.answer != -2) f.Add("answer neither a count nor refused", what);
    return false;
  };
  switch (a.kind) {
    case kRecordOrder:
    case kByNamen:
    case kLinked:
    case kSearch:
    case kExport:
      if (a.answer == -11) {
        ++f.whole;
        std::string left;
        int want = 0;
        for (const auto& [code, s] : w.before)
          if (w.Untouched(code) && asked(code)) {
            ++want;
            if (!given.count(code)) left += " " + std::to_string(code);
          }
        if (!left.empty())
          f.Add("untouched item left out of a whole answer", "left out" + left + " of " + std::to_string(want) +
                                                                 " untouched asked, " + std::to_string(a.given.size()) +
                                                                 " given, in " + what);
      } else if (a.answer != -2) {
        f.Add("answer neither whole nor refused", what);
      }
      break;
    case kMark: {
      if (!counted()) break;
      std::set<int> ever;
      for (const auto& [code, s] : w.stood)
        if (Matches(a.arg, code, s)) ever.insert(code);
      if (a.answer < untouchedAsked)
        f.Add("count below the untouched matches", std::to_string(untouchedAsked) + " untouched match, " + what);
      if (size_t(a.answer) > ever.size())
        f.Add("count beyond the items that matched", std::to_string(ever.size()) + " ever matched, " + what);
      break;
    }
    case kDoubles: {
      if (!counted()) break;
      std::map<int, int> perKey;
      for (const auto& [code, s] : w.before)
        if (w.Untouched(code)) ++perKey[MengeOf(code, s.version)];
      int least = 0;
      for (const auto& [key, n] : perKey) least += n - 1;
      if (a.answer < least) f.Add("count below the untouched doubles", std::to_string(least) + " at least, " + what);
      if (size_t(a.answer) >= std::max<size_t>(w.most, 1))
        f.Add("count beyond the items there were", std::to_string(w.most) + " items at most, " + what);
      break;
    }
    case kLookUp: {
      const TSeen& s = a.given.front();
      const bool stands = w.Untouched(s.code) && w.before.at(s.code).version == s.version;
      if (a.answer > 0) {
        ++f.whole;
        if (size_t(a.answer) > w.most) f.Add("record number beyond the items there were", what);
        if (stands && a.exact != 1) f.Add("untouched key not found exactly", std::to_string(s.code) + " in " + what);
      } else if (a.answer != -2) {
        if (stands) f.Add("untouched key not found", std::to_string(s.code) + " in " + what);
        else if (a.answer != -11) f.Add("answer neither a record nor refused", what);
      }
      break;
    }
    default: f.Add("unknown answer", what);
  }
}

// The load, run once per process, and every answer judged by its kind.
struct TRun {
  std::string failed;  // what went wrong outside the judgement
  // By kind, and for searches and marks by whether the condition reads the
  // master (a linked field: the kind followed by "+").
  std::map<std::string, TFaults> faults;
  size_t changes = 0;
};

const TRun& TheLoad() {
  static const std::unique_ptr<TRun> run = [] {
    auto r = std::make_unique<TRun>();
    zettest::ScopedTempDir temp;
    const std::string dir = (temp.path() / "tables").string();
    const std::string ledgerPath = (temp.path() / "ledger").string();
    const std::string stop = (temp.path() / "stop").string();
    r->failed = MakeTables(dir, kFirstItems);
    if (!r->failed.empty()) return r;
    {
      TLedgerWriter ledger(ledgerPath);
      std::vector<std::pair<int, TState>> first;
      for (int code = 1; code <= kFirstItems; ++code) first.push_back({code, TState{0, FirstMasterOf(code)}});
      ledger.Confirm(0, first);
    }
    const int ops = EnvNumber("ZET_READERS_OPS", 2000);
    const uint32_t seed = uint32_t(EnvNumber("ZET_READERS_SEED", 1));
    const int readers = EnvNumber("ZET_READERS_PROCESSES", 3);
    std::vector<pid_t> pids;
    for (int i = 0; i < readers; ++i) {
      const pid_t pid = fork();
      if (pid == 0)
        _exit(RunReader(dir, ledgerPath, (temp.path() / ("reader" + std::to_string(i))).string(), stop,
                        seed * 7919u + uint32_t(i)));
      pids.push_back(pid);
    }
    const pid_t writer = fork();
    if (writer == 0) _exit(RunWriter(dir, ledgerPath, ops, seed));
    int status = 0;
    waitpid(writer, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) r->failed = "writer status " + std::to_string(status);
    std::ofstream(stop) << "stop";
    for (size_t i = 0; i < pids.size(); ++i) {
      waitpid(pids[i], &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) r->failed += " reader " + std::to_string(i) + " status " + std::to_string(status);
    }
    std::ifstream in(ledgerPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const TLedger ledger(text.str());
    if (const char* keep = std::getenv("ZET_READERS_KEEP"))
      std::filesystem::copy(temp.path(), keep, std::filesystem::copy_options::recursive);
    r->changes = ledger.Changes();
    for (int i = 0; i < readers; ++i)
      for (const TAnswer& a : ReadAnswers((temp.path() / ("reader" + std::to_string(i))).string()))
        Judge(ledger, a, r->faults[std::string(1, a.kind) + ((a.kind == kSearch || a.kind == kMark) && a.arg >= 200 ? "+" : "")]);
    return r;
  }();
  return *run;
}

class ReadersBesideALoggedWriter : public zettest::EngineTest {
 protected:
  // Judges the answers of one kind: at least `least` of them, none faulty.
  void ExpectSound(char kind, int least, bool linkedCondition = false) {
    const TRun& run = TheLoad();
    ASSERT_EQ(run.failed, "");
    const auto at = run.faults.find(std::string(1, kind) + (linkedCondition ? "+" : ""));
    ASSERT_NE(at, run.faults.end()) << "no answer of the kind";
    const TFaults& f = at->second;
    std::printf("%c%s: %s\n", kind, linkedCondition ? "+" : "", f.Summary().c_str());
    RecordProperty("answers", f.Summary());
    EXPECT_GE(f.answers, least);
    EXPECT_TRUE(f.counts.empty()) << f.Summary();
  }
};

// A walk by record order meets no item twice: a delete of marked items
// moves many of them from behind the count it leaves before it lowers the
// count, and a read beside the writer asks the deletes under way before
// the count (one in three runs under load met a moved item twice when
// only the count was asked, or the move of a single delete).
TEST_F(ReadersBesideALoggedWriter, WalksByRecordOrder) { ExpectSound(kRecordOrder, 6); }
TEST_F(ReadersBesideALoggedWriter, WalksByTheUserIndex) { ExpectSound(kByNamen, 6); }
// A linked cursor made beside the writer holds all its master's items or
// is not made (refused with the reason): its gathering, a linked walk, may
// be cut short, and a cursor made of what it had gathered (under load now
// and then none) walked them as all.
TEST_F(ReadersBesideALoggedWriter, WalksOfALinkedCursor) { ExpectSound(kLinked, 6); }
// A search stops at a record it cannot read (deletes under way keep it
// from being read, or it lies past the count a delete lowered), as the walk
// by record order does, and gives the record its condition judged: when it
// passed such records over as not matching it ended as whole short of
// untouched matches (under load one run in two), and when it read the
// found record again it gave one an edit had changed since, which did not
// match.
TEST_F(ReadersBesideALoggedWriter, SearchesToTheirEnd) { ExpectSound(kSearch, 4); }
// The same for a condition on the master (KUNDEN.NAME), read through the
// link of the item as judged.
TEST_F(ReadersBesideALoggedWriter, SearchesByTheMaster) { ExpectSound(kSearch, 2, true); }
TEST_F(ReadersBesideALoggedWriter, Marks) { ExpectSound(kMark, 4); }
// A mark by the master stops as the search does: none of its count is
// below the untouched items that match or beyond those that ever matched.
TEST_F(ReadersBesideALoggedWriter, MarksByTheMaster) { ExpectSound(kMark, 2, true); }
TEST_F(ReadersBesideALoggedWriter, MarksOfDoubles) { ExpectSound(kDoubles, 6); }
TEST_F(ReadersBesideALoggedWriter, LookUpsByTheUserIndex) { ExpectSound(kLookUp, 6); }
// An export in record order writes no moved item twice, as the walk.
TEST_F(ReadersBesideALoggedWriter, Exports) { ExpectSound(kExport, 6); }

// Several programs that want to write the table beside the one that does:
// each tries to open it with rights again and again and is refused while
// the writer holds it (it closes at once what it got). A reader's walks by
// the user index and by record order beside them are refused no more often
// than beside the writer alone: the refusals of a fixed number of walks
// each way, against twice the count beside the writer alone and a twentieth
// of the walks (beside one writer a few in a thousand are refused).
class ReadersBesideWouldBeWriters : public zettest::EngineTest {
 protected:
  // The walks refused among `walks` of each order (by NAMEN, by record
  // order), beside a writer and wouldBe programs that want to write.
  std::map<std::string, int> Refusals(int wouldBe, int walks, std::string& fault) {
    const std::string dir = TempPath("tables" + std::to_string(wouldBe));
    const std::string ledgerPath = TempPath("ledger" + std::to_string(wouldBe));
    const std::string stop = TempPath("stop" + std::to_string(wouldBe));
    std::map<std::string, int> refusedBy;
    fault = MakeTables(dir, kFirstItems);
    if (!fault.empty()) return refusedBy;
    std::vector<pid_t> pids;
    const pid_t writer = fork();
    if (writer == 0) _exit(RunWriter(dir, ledgerPath, 0, 5, stop));
    for (int i = 0; i < wouldBe; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        while (access(stop.c_str(), F_OK) != 0) {
          if (ZetRltnOpen((dir + "/POSTEN.DAT").c_str(), "", 0, 15) > 0) ZetRltnCloseAll();
          usleep(500);
        }
        _exit(0);
      }
      pids.push_back(pid);
    }
    // The walks begin once the writer changes the table.
    if (!zettest::WaitUntil([&] { return std::filesystem::exists(ledgerPath) && std::filesystem::file_size(ledgerPath) > 0; },
                            std::chrono::seconds(30), std::chrono::milliseconds(1)))
      fault = "the writer did not begin";
    int32_t masters = -1;
    const int32_t items = fault.empty() ? OpenTables(dir, 0, &masters) : -1;
    if (items < 1 && fault.empty()) fault = "open with no rights: " + LastErrorText();
    for (int k = 0; k < walks && fault.empty(); ++k) {
      for (const char* order : {"NAMEN.IND", "Nummer"}) {
        const int32_t c = ZetTableCreate(items);
        ZetTableSetAccess(c, order, 0);
        TAnswer a;
        Walk(c, a, 4 * size_t(kFirstItems) + 1000);
        ZetTableDelete(c);
        if (a.answer == -2 && NamesAReason(a.why)) ++refusedBy[order];
        else if (a.answer != -11) fault = "walk by " + std::string(order) + " ended " + Describe(a);
      }
    }
    ZetRltnCloseAll();
    std::printf("beside %d that want to write: %d walks by NAMEN refused, %d by record order\n", wouldBe,
                refusedBy["NAMEN.IND"], refusedBy["Nummer"]);
    std::ofstream(stop) << "stop";
    int status = 0;
    waitpid(writer, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fault += " writer status " + std::to_string(status);
    for (const pid_t pid : pids) waitpid(pid, &status, 0);
    return refusedBy;
  }
};

// An open with rights that is refused leaves the table's files as they
// were: a try does not look to readers like a writer's change (when it
// did, a quarter to a third of the walks by NAMEN were refused, against a
// few in a hundred beside the writer alone). The three that want to write
// share the processors with the writer and the reader, which alone moves
// the refusals by a few in a hundred on a loaded machine: the bound leaves
// an eighth of the walks for that, well below the fault.
TEST_F(ReadersBesideWouldBeWriters, WalksAreRefusedNoMoreOftenThanBesideOneWriter) {
  const int walks = EnvNumber("ZET_READERS_WALKS", 300);
  std::string fault;
  std::map<std::string, int> alone = Refusals(0, walks, fault);
  ASSERT_EQ(fault, "");
  std::map<std::string, int> beside = Refusals(3, walks, fault);
  ASSERT_EQ(fault, "");
  for (const char* order : {"NAMEN.IND", "Nummer"}) {
    std::printf("%d walks by %s: %d refused beside one writer, %d beside three more that want to write\n", walks,
                order, alone[order], beside[order]);
    EXPECT_LE(beside[order], 2 * alone[order] + walks / 8)
        << "walks by " << order << " refused beside the writer alone: " << alone[order];
  }
}

}  // namespace
}  // namespace readers_test
