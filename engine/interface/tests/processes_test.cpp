// Several processes on one table through the interface at the same time.
//
// Writers: the share modes let one writer in at a time; a process whose
// open is refused waits and tries again, so no record is lost and the
// indexes agree with the records afterwards. The refusal is the sharing
// conflict (37, -1) and says that another program changes the table.
//
// Readers beside a writer (what a reader is given: engine/storage/
// zet01_readers.h): a reader opens the table with no rights while a
// writer appends, edits (text and memo) and deletes records, each change
// confirmed. Every record checks itself: its name holds its code, its
// version and a hash of both, its memo names code and version and has a
// length and filler that follow from them. The readers walk the table by
// record order and by the name index and read every memo. What holds:
//   - every open with no rights succeeds and writes nothing;
//   - every record a reader is given is whole, and its memo is its own (or
//     the read is refused with the text that another program changes the
//     table), read through the memo transfer or by the macro language;
//   - every walk ends, and a walk by the index never goes back;
//   - a walk gives every record the writer leaves alone, once, or answers
//     the read error (-2, not the end's -11) that says another program
//     changes the table;
//   - a reader sees a confirmed change when it reads that record again;
//   - after the writer ends, or is killed at any moment, the table holds
//     what the writer confirmed;
//   - a walk of a master's linked records through the link index, made
//     while the writer stands stopped in the middle of a delete, append or
//     move of them, ends and gives each record once, whole, and only the
//     master's own; so does a cursor of the master's records held since
//     before the change;
//   - each part of a reader's judgement of an index holds at the very
//     moment it is there for: a writer process stops itself at moments of
//     its builds of the index, and the reader lets it go on at moments of
//     its careful steps (the engine's test hooks), so that a rebuild's
//     open, a build in place or a change's end falls exactly into a
//     reader's look at the index or into a try of its step.
// The random run also has linked tables: every other change of the writer
// appends an item, moves one to another master, renames it (its key in a
// user index) or deletes it (moving the last item), and now and then the
// writer lets go of all tables for a moment and comes back. Each reader's
// round walks a master's items through a cursor held since the round
// began (twice), by a report pass, and all items by the user index: no
// walk gives another master's item or an item twice, and each one that
// ends normally gives every item nobody touched (of that master); no walk
// ends with the text of a damaged index.
// The run is bounded for CI; ZET_PROCESSES_OPS (writer operations, 300),
// ZET_PROCESSES_SEED (1) and ZET_PROCESSES_READERS (3) make longer or other
// runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/interface/tests/interface_test_util.h"
#include "engine/storage/zet00_index.h"
#include "engine/storage/zet01_edit.h"
#include "engine/storage/zet01_open.h"
#include "engine/storage/zet01_readers.h"
#include "platform/files.h"
#include "platform/testing/patience.h"

namespace {

using interface_test::InterfaceTest;

constexpr int kPerProcess = 25;

// The child's work: each record in a session of its own (open, append,
// close). Answers the exit status.
int AppendInSessions(const std::string& path, int firstCode) {
  for (int i = 0; i < kPerProcess; ++i) {
    int32_t relation = -1;
    const auto deadline = std::chrono::steady_clock::now() + zettest::Patient(std::chrono::seconds(20));
    while ((relation = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights)) < 0) {
      if (std::chrono::steady_clock::now() > deadline) return 2;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int32_t c = ZetTableCreate(relation);
    if (c < 1 || ZetTableAppend(c) != 0) return 3;
    if (ZetTableSetStr(c, "CODE", std::to_string(firstCode + i).c_str()) != 0) return 4;
    if (ZetTableSetStr(c, "NAME", ("P" + std::to_string(firstCode + i)).c_str()) != 0) return 4;
    if (ZetTableAppendConfirm(c) != 0) return 5;
    ZetTableDelete(c);
    if (ZetRltnClose(relation) != 0) return 6;
  }
  return 0;
}

std::string LastErrorText() {
  char text[256] = {};
  ZetGetLastError(text, sizeof text - 1);
  return text;
}

// Part of every text that tells a reader that another program changes the
// table it reads.
constexpr const char* kChangedElsewhere = "anderes Programm";

TEST_F(InterfaceTest, TwoProcessesAppendToOneTableWithoutLosingRecords) {
  // While one process holds the table for writing, another is refused: the
  // sharing conflict, with a text that says so.
  {
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      char go = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, interface_test::kAllRights) > 0 ? 'h' : 'x';
      if (write(held[1], &go, 1) != 1 || read(release[0], &go, 1) != 1) _exit(1);
      _exit(ZetRltnCloseAll() == 0 ? 0 : 2);
    }
    char go = 0;
    ASSERT_EQ(read(held[0], &go, 1), 1);
    ASSERT_EQ(go, 'h');
    EXPECT_EQ(ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, interface_test::kAllRights), -1)
        << "a second writer got in";
    char text[256] = {};
    EXPECT_EQ(ZetGetLastError(text, sizeof text - 1), -37);
    EXPECT_NE(std::strstr(text, kChangedElsewhere), nullptr) << text;
    // Reading beside the writer is allowed.
    const int32_t reader = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
    EXPECT_GT(reader, 0) << LastErrorText();
    if (reader > 0) {
      EXPECT_EQ(ZetRltnClose(reader), 0);
    }
    ASSERT_EQ(write(release[1], &go, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {held[0], held[1], release[0], release[1]}) close(fd);
  }
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) _exit(AppendInSessions(Path(), 1000 * (p + 1)));
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  const int32_t relation = OpenArticles();
  ASSERT_EQ(ZetRltnRecordCount(relation), 2 * kPerProcess);
  const int32_t c = ZetTableCreate(relation);
  std::set<std::string> codes;
  for (int32_t r = ZetTableFirst(c); r >= 0; r = ZetTableMoveBy(c, 1)) codes.insert(interface_test::Field(c, "CODE"));
  EXPECT_EQ(codes.size(), size_t(2 * kPerProcess));
  editing_test::ExpectIndexesAgree(relation);
}

// ---------------------------------------------------------------------------
// Readers beside a writer

int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

uint32_t Hash(int code, int version) {
  uint32_t h = 2166136261u;
  for (int v : {code, version, code * 31 + version}) h = (h ^ uint32_t(v)) * 16777619u;
  return h;
}

// The self-checking name: code (5 digits), version (4 digits), hash (8 hex).
std::string NameOf(int code, int version) {
  char name[32];
  std::snprintf(name, sizeof name, "%05d%04d%08X", code, version, unsigned(Hash(code, version)));
  return name;
}

// The memo: a head naming code and version, then lines of filler whose
// count and letters follow from both (one to about eleven memo blocks).
std::string MemoOf(int code, int version) {
  const uint32_t h = Hash(code, version);
  std::string memo = "K" + std::to_string(code) + " V" + std::to_string(version) + "\r\n";
  const int lines = 1 + int(h % 40);
  for (int i = 0; i < lines; ++i) memo += std::string(60, char('a' + (h >> 8) % 26)) + "\r\n";
  return memo;
}

struct TChecked {
  int code = -1;
  int version = -1;
};

// The code and version a name holds when it checks itself.
std::optional<TChecked> ParseName(const std::string& name) {
  if (name.size() != 17) return std::nullopt;
  TChecked c;
  c.code = std::atoi(name.substr(0, 5).c_str());
  c.version = std::atoi(name.substr(5, 4).c_str());
  if (NameOf(c.code, c.version) != name) return std::nullopt;
  return c;
}

std::string CursorField(int32_t cursor, const char* field) {
  char buffer[256] = {};
  if (ZetTableGetStr(cursor, field, buffer, sizeof buffer - 1) != 0) return "?";
  return buffer;
}

// The memo NOTIZ of the cursor's record; nullopt when the read was refused
// (refusal: the error's text).
std::optional<std::string> ReadMemo(int32_t cursor, std::string* refusal = nullptr) {
  const int32_t length = ZetTableInitGetMemo(cursor, "NOTIZ");
  if (length < 0) {
    if (refusal) *refusal = LastErrorText();
    ZetTableDoneGetMemo();
    return std::nullopt;
  }
  std::string memo(size_t(length), '\0');
  int32_t got = 0;
  while (got < length) {
    const int32_t n = ZetTableGetMemoBlock(memo.data() + got, std::min<int32_t>(length - got, 200));
    if (n <= 0) break;
    got += n;
  }
  ZetTableDoneGetMemo();
  memo.resize(size_t(got));
  return memo;
}

int32_t WriteMemo(int32_t cursor, const std::string& memo) {
  if (ZetTableInitPutMemo(cursor, "NOTIZ") != 0) return -1;
  if (ZetTablePutMemoBlock(memo.c_str(), int32_t(memo.size())) != int32_t(memo.size())) return -1;
  return ZetTableDonePutMemo(cursor, "NOTIZ");
}

int32_t PutRecord(int32_t cursor, int code, int version) {
  if (ZetTableSetStr(cursor, "CODE", std::to_string(code).c_str()) != 0) return -1;
  if (ZetTableSetStr(cursor, "NAME", NameOf(code, version).c_str()) != 0) return -1;
  return WriteMemo(cursor, MemoOf(code, version));
}

// The writer's log: one line before each change ("? A|E|D code version")
// and one after its confirm ("! ..."), so that a kill leaves at most one
// change whose outcome is open.
class TLog {
 public:
  explicit TLog(const std::string& path) : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644)) {}
  ~TLog() { close(fd_); }
  void Line(char mark, char op, int code, int version) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%c %c %d %d\n", mark, op, code, version);
    if (write(fd_, line, size_t(n)) != n) _exit(90);
  }

 private:
  int fd_;
};

// The state a log leaves: code -> version of every record, with the change
// whose outcome is open (when there is one) apart.
struct TLogState {
  std::map<int, int> records;
  std::optional<std::tuple<char, int, int>> open;
  size_t confirmed = 0;
};

void Apply(std::map<int, int>& records, char op, int code, int version) {
  if (op == 'D')
    records.erase(code);
  else
    records[code] = version;
}

TLogState ReadLog(const std::string& path) {
  TLogState s;
  std::ifstream in(path);
  char mark, op;
  int code, version;
  while (in >> mark >> op >> code >> version) {
    if (mark == '?') {
      s.open = std::make_tuple(op, code, version);
    } else {
      Apply(s.records, op, code, version);
      s.open.reset();
      ++s.confirmed;
    }
  }
  return s;
}

// The masters and items opened with rights (both, with the link tree
// built): the items' relation, the masters' in masters.
int32_t OpenMastersAndItems(const std::string& directory, int32_t rights, int32_t* masters = nullptr) {
  const int32_t m = ZetRltnOpen((directory + "/KUNDEN.DAT").c_str(), "", 0, rights);
  const int32_t items = ZetRltnOpen((directory + "/POSTEN.DAT").c_str(), "", 0, rights);
  const uint8_t noDefinitions[] = {0};
  if (m < 1 || items < 1 || ZetBuildRelations(noDefinitions) != 0) return -1;
  if (masters) *masters = m;
  return items;
}

// KUNDEN (NR, the identifier keyed by NAME; NAME) and POSTEN (NR; KUNDE,
// linking KUNDEN through its link index; NAME) in directory, with the
// masters names: master n has NR n. Both stay open with rights (items: the
// items' relation).
void CreateMastersAndItemsTables(const std::string& directory, const std::vector<const char*>& names, int32_t& items) {
  std::filesystem::create_directories(directory);
  using interface_test::CreateTable;
  ASSERT_EQ(CreateTable(directory + "/KUNDEN.DAT", {{"NR", 9, 1, "NAME"}, {"NAME", 1, 20, ""}}), 0);
  ASSERT_EQ(CreateTable(directory + "/POSTEN.DAT",
                        {{"NR", 9, 1, "NR"}, {"KUNDE", 10, 0, "KUNDEN"}, {"NAME", 1, 20, ""}}),
            0);
  int32_t masters = -1;
  items = OpenMastersAndItems(directory, interface_test::kAllRights, &masters);
  ASSERT_GT(items, 0) << LastErrorText();
  const int32_t k = ZetTableCreate(masters);
  for (const char* name : names) {
    ASSERT_EQ(ZetTableAppend(k), 0);
    ASSERT_EQ(ZetTableSetStr(k, "NAME", name), 0);
    ASSERT_EQ(ZetTableAppendConfirm(k), 0);
  }
  ZetTableDelete(k);
}

// The random run's linked tables: kRunMasters masters, kFirstItems items
// of version 0, item code c of master (c - 1) % kRunMasters + 1. Every
// third of them, kFixedItems in all, stays as it is, at its place: the
// writer deletes only while there are more items than at first, so the last
// item, which a delete moves, is never one of them. Every walk of a
// master's items and every walk of the items by the user index NAMEN (on
// NAME) that ends normally gives each of them (of that master) once; their
// keys lie between those that the writer changes. An item's name checks
// itself with code and version * 10 + master: an item read whole names its
// master.
constexpr int kRunMasters = 5;
constexpr int kFirstItems = 60;
constexpr int kFixedItems = 20;

int FixedMasterOf(int code) { return (code - 1) % kRunMasters + 1; }
bool FixedItem(int code) { return code <= kFirstItems && code % 3 == 1; }

int32_t PutRunItem(int32_t cursor, int code, int version, int master) {
  if (ZetTableSetStr(cursor, "KUNDE", std::to_string(master).c_str()) != 0) return -1;
  return ZetTableSetStr(cursor, "NAME", NameOf(code, version * 10 + master).c_str());
}

void FillLinkedTables(const std::string& directory) {
  int32_t items = -1;
  ASSERT_NO_FATAL_FAILURE(CreateMastersAndItemsTables(directory, {"K1", "K2", "K3", "K4", "K5"}, items));
  const int32_t c = ZetTableCreate(items);
  for (int code = 1; code <= kFirstItems; ++code) {
    ASSERT_EQ(ZetTableAppend(c), 0);
    ASSERT_EQ(PutRunItem(c, code, 0, FixedMasterOf(code)), 0);
    ASSERT_EQ(ZetTableAppendConfirm(c), 0);
  }
  ZetTableDelete(c);
  ASSERT_EQ(ZetRltnCreateIndex(items, "NAMEN", "NAME", 0, nullptr), 0) << LastErrorText();
  ASSERT_EQ(ZetRltnCloseAll(), 0);
}

// The writer's change of the items: an append (of any master), a move of an
// item to another master, a change of its name (its key in NAMEN), or a
// delete (which moves the last item into its place); items of the fixed
// ones are left alone. items: code -> (version, master). Answers 0 or the
// exit status.
int ChangeItem(int32_t relation, int32_t c, std::mt19937& random, std::map<int, std::pair<int, int>>& items,
               int& nextCode) {
  const int count = ZetRltnRecordCount(relation);
  const uint32_t pick = random() % 100;
  if (pick < 30 || count < kFixedItems + 10) {
    const int code = nextCode++;
    const int master = 1 + int(random() % kRunMasters);
    if (ZetTableAppend(c) != 0 || PutRunItem(c, code, 0, master) != 0 || ZetTableAppendConfirm(c) != 0) return 31;
    items[code] = {0, master};
    return 0;
  }
  if (ZetTableSetRecNo(c, int32_t(1 + random() % uint32_t(count))) < 0) return 32;
  const std::optional<TChecked> item = ParseName(CursorField(c, "NAME"));
  if (!item || items.count(item->code) == 0 || items[item->code].first * 10 + items[item->code].second != item->version)
    return 33;
  if (FixedItem(item->code)) return 0;
  auto& [version, master] = items[item->code];
  if (pick < 80) {
    // A move to another master (pick < 55) or a new name only.
    const int to = pick < 55 ? 1 + (master + int(random() % (kRunMasters - 1))) % kRunMasters : master;
    if (ZetTableEdit(c) != 0 || PutRunItem(c, item->code, version + 1, to) != 0 || ZetTableEditConfirm(c) != 0)
      return 34;
    version += 1;
    master = to;
    return 0;
  }
  if (count <= kFirstItems) return 0;
  if (ZetTableDeleteRecord(c) < 0) return 35;
  items.erase(item->code);
  return 0;
}

constexpr int kFirstRecords = 120;
// Every fourth of the first records stays as it is, at its place: the
// writer changes and deletes only others, and deletes only while the table
// holds more records than at first (a delete moves the last record, never
// one of these). Every walk that ends normally gives each of them; their
// keys lie between those that the writer changes.
constexpr int kFixedRecords = 30;
bool FixedRecord(int code) { return code <= kFirstRecords && code % 4 == 1; }

// The table the readers start from: kFirstRecords records of version 0.
void FillTable(const std::string& path, const std::string& logPath) {
  const int32_t relation = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
  ASSERT_GT(relation, 0);
  const int32_t c = ZetTableCreate(relation);
  TLog log(logPath);
  for (int code = 1; code <= kFirstRecords; ++code) {
    ASSERT_EQ(ZetTableAppend(c), 0);
    ASSERT_EQ(PutRecord(c, code, 0), 0);
    ASSERT_EQ(ZetTableAppendConfirm(c), 0);
    log.Line('!', 'A', code, 0);
  }
  ZetTableDelete(c);
  ASSERT_EQ(ZetRltnClose(relation), 0);
}

// The writer: ops changes, chosen by the seed, each confirmed; those of
// the articles logged. Every other change, on average, is one of the items
// in the linked tables of linked (ChangeItem). Answers the exit status.
int RunWriter(const std::string& path, const std::string& linked, const std::string& logPath, int ops,
              uint32_t seed) {
  int32_t relation = -1, c = -1, itemsRelation = -1, itemsCursor = -1;
  const auto openTables = [&] {
    relation = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
    itemsRelation = OpenMastersAndItems(linked, interface_test::kAllRights);
    if (relation < 1 || itemsRelation < 1) return false;
    c = ZetTableCreate(relation);
    itemsCursor = ZetTableCreate(itemsRelation);
    return true;
  };
  const auto closeTables = [&] {
    ZetTableDelete(c);
    ZetTableDelete(itemsCursor);
    return ZetRltnCloseAll() == 0;
  };
  if (!openTables()) return 20;
  std::mt19937 random(seed);
  std::map<int, int> versions;
  for (int code = 1; code <= kFirstRecords; ++code) versions[code] = 0;
  int nextCode = kFirstRecords + 1;
  std::map<int, std::pair<int, int>> items;
  for (int code = 1; code <= kFirstItems; ++code) items[code] = {0, FixedMasterOf(code)};
  int nextItem = kFirstItems + 1;
  TLog log(logPath);
  for (int op = 0; op < ops; ++op) {
    // Now and then the writer lets go of the tables for up to a few
    // milliseconds, as a user who closes the window and opens it again:
    // readers then find no writer and trust the pages they keep, and the
    // writer comes back while they walk.
    if (random() % 64 == 0) {
      if (!closeTables()) return 26;
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
      if (!openTables()) return 20;
    }
    if (random() % 2 == 0) {
      if (const int failed = ChangeItem(itemsRelation, itemsCursor, random, items, nextItem)) return failed;
      continue;
    }
    const int count = ZetRltnRecordCount(relation);
    const uint32_t pick = random() % 100;
    if (pick < 30 || count < 20) {
      const int code = nextCode++;
      log.Line('?', 'A', code, 0);
      if (ZetTableAppend(c) != 0 || PutRecord(c, code, 0) != 0 || ZetTableAppendConfirm(c) != 0) return 21;
      log.Line('!', 'A', code, 0);
      versions[code] = 0;
      continue;
    }
    if (ZetTableSetRecNo(c, int32_t(1 + random() % uint32_t(count))) < 0) return 22;
    const std::optional<TChecked> record = ParseName(CursorField(c, "NAME"));
    if (!record || versions.count(record->code) == 0 || versions[record->code] != record->version) return 23;
    if (FixedRecord(record->code)) continue;
    if (pick < 80) {
      const int version = record->version + 1;
      log.Line('?', 'E', record->code, version);
      if (ZetTableEdit(c) != 0 || PutRecord(c, record->code, version) != 0 || ZetTableEditConfirm(c) != 0) return 24;
      log.Line('!', 'E', record->code, version);
      versions[record->code] = version;
    } else if (count > kFirstRecords) {
      log.Line('?', 'D', record->code, record->version);
      if (ZetTableDeleteRecord(c) < 0) return 25;
      log.Line('!', 'D', record->code, record->version);
      versions.erase(record->code);
    }
  }
  return closeTables() ? 0 : 26;
}

// What one reader met; a reader writes it to its result file as numbers.
struct TReaderResult {
  int opens = 0;
  int refusedOpens = 0;      // opens with no rights that failed
  int walks = 0;
  int records = 0;
  int tornRecords = 0;       // a name that does not check itself
  int foreignMemos = 0;      // a memo not the record's own
  int refusedMemos = 0;      // memo reads refused as the table changes
  int unexplainedErrors = 0; // a refusal whose text does not say why
  int endlessWalks = 0;      // walks past every bound
  int backwardSteps = 0;     // an index walk that went back
  int incompleteWalks = 0;   // a walk that ended normally without a fixed record
  int cutWalks = 0;          // walks cut short as another program changes the table
  // Walks of the items: of a master's through a held cursor and a report
  // pass, of all by the user index.
  int itemWalks = 0;
  int cutItemWalks = 0;
  int foreignItems = 0;         // an item of another master among a master's
  int repeatedItems = 0;        // an item given twice by one walk
  int incompleteItemWalks = 0;  // a walk that ended normally without a fixed item
  int damageTexts = 0;          // a walk that ended with the text of a damaged index
  std::string firstFault;
};

void Fault(TReaderResult& r, int& counter, const std::string& what) {
  ++counter;
  if (r.firstFault.empty()) r.firstFault = what;
}

// Reads the cursor's record and its memo and checks both.
void CheckRecord(int32_t c, TReaderResult& r, std::string& name) {
  ++r.records;
  name = CursorField(c, "NAME");
  const std::optional<TChecked> record = ParseName(name);
  if (!record || std::to_string(record->code) != CursorField(c, "CODE")) {
    Fault(r, r.tornRecords, "torn record " + name);
    return;
  }
  std::string refusal;
  const std::optional<std::string> memo = ReadMemo(c, &refusal);
  if (!memo) {
    ++r.refusedMemos;
    if (refusal.find(kChangedElsewhere) == std::string::npos) Fault(r, r.unexplainedErrors, "memo refused: " + refusal);
  } else if (*memo != MemoOf(record->code, record->version)) {
    Fault(r, r.foreignMemos, "record " + name + " with memo " + memo->substr(0, 12));
  }
  // The same memo as the macro language reads it: its first 255 characters,
  // or the run ends with the read error (2).
  uint8_t code[256] = {};
  char text[300] = {};
  int32_t solved = 0;
  if (ZetTokenize(c, code, "MemoStr(ARTIKEL.NOTIZ)") != 0) {
    Fault(r, r.unexplainedErrors, "MemoStr not read: " + LastErrorText());
  } else if ((solved = ZetSolve(c, text, code, 256, 0)) != 0) {
    ++r.refusedMemos;
    const std::string why = LastErrorText();
    if (solved != -2 || why.find(kChangedElsewhere) == std::string::npos)
      Fault(r, r.unexplainedErrors, "MemoStr refused: " + std::to_string(solved) + " " + why);
  } else if (std::string_view(text).empty() || MemoOf(record->code, record->version).rfind(text, 0) != 0) {
    Fault(r, r.foreignMemos, "record " + name + " with MemoStr " + std::string(text).substr(0, 12));
  }
}

// A walk's last error that names a damaged index: the tables of the run are
// whole, so the text is false.
void NoteDamageText(TReaderResult& r, const std::string& why) {
  if (why.find("defekt") != std::string::npos) Fault(r, r.damageTexts, "a walk ended with " + why);
}

// One walk of the cursor's order to its end, within a bound of steps. It
// ends normally (-11) with every fixed record, or with the read error (-2)
// that says another program changes the table.
void Walk(int32_t c, bool byIndex, int bound, TReaderResult& r) {
  ++r.walks;
  std::string previous, name;
  std::set<int> fixed;
  // code -> the name given before it and its own, for a fault's text.
  std::map<int, std::pair<std::string, std::string>> given;
  int steps = 0;
  int32_t g = ZetTableFirst(c);
  for (; g >= 0; g = ZetTableMoveBy(c, 1)) {
    if (++steps > bound) {
      Fault(r, r.endlessWalks, "walk past " + std::to_string(bound) + " steps");
      return;
    }
    CheckRecord(c, r, name);
    if (const std::optional<TChecked> record = ParseName(name)) {
      if (FixedRecord(record->code)) fixed.insert(record->code);
      given[record->code] = {previous, name};
    }
    if (byIndex && !previous.empty() && name <= previous) Fault(r, r.backwardSteps, previous + " then " + name);
    previous = name;
  }
  const std::string why = LastErrorText();
  NoteDamageText(r, why);
  if (g == -2 && why.find(kChangedElsewhere) != std::string::npos) {
    ++r.cutWalks;
  } else if (g != -11) {
    Fault(r, r.unexplainedErrors,
          std::string(byIndex ? "index" : "record order") + " walk ended with " + std::to_string(g) + ": " + why);
  } else if (fixed.size() != size_t(kFixedRecords)) {
    // The first fixed record left out, and what the walk gave around it.
    int left = 0;
    for (int code = 1; code <= kFirstRecords && left == 0; ++code)
      if (FixedRecord(code) && !fixed.count(code)) left = code;
    const auto after = given.upper_bound(left);
    Fault(r, r.incompleteWalks,
          std::string(byIndex ? "index" : "record order") + " walk ended without " +
              std::to_string(kFixedRecords - int(fixed.size())) + " fixed records, first " + std::to_string(left) +
              (after == given.end() ? std::string(" at the end")
                                    : ", given " + after->second.first + " then " + after->second.second));
  }
}

// One walk of items to its end (what: which walk, for the faults), within a
// bound of steps: step(first) takes the first step or the next one and
// answers as ZetTableMoveBy does (an item, the end -11, the read error -2);
// field reads a field of the item reached. A walk of a master's items
// (master, else 0 for all) gives only that master's, each item (as one
// version) once; one
// that ends normally gives every fixed item of the master (or all of them),
// and a walk by NAMEN (ascending) gives the names in ascending order.
void WalkRunItems(const std::string& what, int master, bool ascending, int bound, TReaderResult& r,
                  const std::function<int32_t(bool first)>& step,
                  const std::function<std::string(const char*)>& field) {
  ++r.itemWalks;
  std::set<int> codes;
  std::set<std::string> names;
  std::string previous;
  int steps = 0;
  int32_t g = step(true);
  for (; g >= 0; g = step(false)) {
    if (++steps > bound) {
      Fault(r, r.endlessWalks, what + " past " + std::to_string(bound) + " steps");
      return;
    }
    ++r.records;
    const std::string name = field("NAME");
    const std::optional<TChecked> item = ParseName(name);
    const std::string owner = field("KUNDE");
    if (!item || owner != std::to_string(item->version % 10)) {
      Fault(r, r.tornRecords, what + ": torn item " + name + " of master " + owner);
      continue;
    }
    if (master != 0 && item->version % 10 != master)
      Fault(r, r.foreignItems,
            what + ": item " + name + " of master " + owner + " among those of " + std::to_string(master));
    // An item renamed while the walk ran may come again under its new name,
    // as a record whose key moves ahead of a walk by an index does.
    codes.insert(item->code);
    if (!names.insert(name).second) Fault(r, r.repeatedItems, what + ": item " + name + " twice");
    if (ascending && !previous.empty() && name <= previous)
      Fault(r, r.backwardSteps, what + ": " + previous + " then " + name);
    previous = name;
  }
  const std::string why = LastErrorText();
  NoteDamageText(r, why);
  if (g == -2 && why.find(kChangedElsewhere) != std::string::npos) {
    ++r.cutItemWalks;
    return;
  }
  if (g != -11) {
    Fault(r, r.unexplainedErrors, what + " ended with " + std::to_string(g) + ": " + why);
    return;
  }
  int missing = 0;
  for (int code = 1; code <= kFirstItems; ++code)
    if (FixedItem(code) && (master == 0 || FixedMasterOf(code) == master) && !codes.count(code)) ++missing;
  if (missing > 0)
    Fault(r, r.incompleteItemWalks,
          what + " of master " + std::to_string(master) + " ended without " + std::to_string(missing) + " fixed items");
}

// A reader's round on the linked tables of directory, opened with no
// rights: the items of a master chosen at random walked through a cursor
// of them held since the round began (as the embedded rows of a window
// hold it), by a report pass, the held cursor once more after all items
// were walked by the user index NAMEN.
void WalkLinkedTables(const std::string& directory, int bound, std::mt19937& random, TReaderResult& r) {
  int32_t masters = -1;
  const int32_t items = OpenMastersAndItems(directory, 0, &masters);
  if (items < 1) {
    Fault(r, r.refusedOpens, "open of the linked tables with no rights refused: " + LastErrorText());
    ZetRltnCloseAll();
    return;
  }
  const int master = 1 + int(random() % kRunMasters);
  const int32_t holder = ZetTableCreate(masters);
  ZetTableSetRecNo(holder, master);
  const int32_t held = ZetTableCreateLinkedTable(holder, items, nullptr);
  const auto walkHeld = [&] {
    if (held < 1) {
      Fault(r, r.unexplainedErrors, "no held cursor of the items: " + LastErrorText());
      return;
    }
    WalkRunItems(
        "held cursor", master, false, bound, r,
        [&](bool first) { return first ? ZetTableFirst(held) : ZetTableMoveBy(held, 1); },
        [&](const char* field) { return CursorField(held, field); });
  };
  walkHeld();
  const int32_t k = ZetTableCreate(masters);
  ZetTableSetRecNo(k, master);
  WalkRunItems(
      "report pass", master, false, bound, r,
      [&](bool first) -> int32_t {
        const int32_t answer = first ? ZetTableStartReport(k, 1u << (items - 1), 0) : ZetTableReadNextLinked(k, 0);
        if (answer < 0) return answer;
        // The start answers 0 whether or not the master has an item; the
        // next step 1 for an item, 0 at the end.
        return (first ? CursorField(k, "POSTEN.NAME").empty() : answer == 0) ? -11 : 0;
      },
      [&](const char* field) { return CursorField(k, ("POSTEN." + std::string(field)).c_str()); });
  ZetTableEndReport(k);
  const int32_t c = ZetTableCreate(items);
  if (ZetTableSetAccess(c, "NAMEN.IND", 0) == 0)
    WalkRunItems(
        "walk by NAMEN", 0, true, bound, r, [&](bool first) { return first ? ZetTableFirst(c) : ZetTableMoveBy(c, 1); },
        [&](const char* field) { return CursorField(c, field); });
  else
    Fault(r, r.unexplainedErrors, "no user index of the items: " + LastErrorText());
  walkHeld();
  for (const int32_t cursor : {c, k, held, holder}) ZetTableDelete(cursor);
  ZetRltnCloseAll();
}

// A reader: opens the table with no rights, walks it by record order and
// by the name index, closes, then walks the linked tables of linked
// (WalkLinkedTables), again and again until the stop file exists.
TReaderResult RunReader(const std::string& path, const std::string& linked, const std::string& stopPath, int bound) {
  TReaderResult r;
  std::mt19937 random{uint32_t(getpid())};
  for (int round = 0; round < 2 || access(stopPath.c_str(), F_OK) != 0; ++round) {
    ++r.opens;
    const int32_t relation = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, 0);
    if (relation < 1) {
      Fault(r, r.refusedOpens, "open with no rights refused: " + LastErrorText());
      continue;
    }
    const int32_t c = ZetTableCreate(relation);
    Walk(c, false, bound, r);
    if (ZetTableSetAccess(c, "NAMEN.IND", 0) == 0)
      Walk(c, true, bound, r);
    else
      Fault(r, r.unexplainedErrors, "no name index: " + LastErrorText());
    ZetTableDelete(c);
    ZetRltnClose(relation);
    WalkLinkedTables(linked, bound, random, r);
  }
  return r;
}

void WriteResult(const std::string& file, const TReaderResult& r) {
  std::ofstream out(file);
  out << r.opens << ' ' << r.refusedOpens << ' ' << r.walks << ' ' << r.records << ' ' << r.tornRecords << ' '
      << r.foreignMemos << ' ' << r.refusedMemos << ' ' << r.unexplainedErrors << ' ' << r.endlessWalks << ' '
      << r.backwardSteps << ' ' << r.incompleteWalks << ' ' << r.cutWalks << ' ' << r.itemWalks << ' '
      << r.cutItemWalks << ' ' << r.foreignItems << ' ' << r.repeatedItems << ' ' << r.incompleteItemWalks << ' '
      << r.damageTexts << '\n'
      << r.firstFault << '\n';
}

TReaderResult ReadResult(const std::string& file) {
  TReaderResult r;
  std::ifstream in(file);
  in >> r.opens >> r.refusedOpens >> r.walks >> r.records >> r.tornRecords >> r.foreignMemos >> r.refusedMemos >>
      r.unexplainedErrors >> r.endlessWalks >> r.backwardSteps >> r.incompleteWalks >> r.cutWalks >> r.itemWalks >>
      r.cutItemWalks >> r.foreignItems >> r.repeatedItems >> r.incompleteItemWalks >> r.damageTexts;
  in >> std::ws;
  std::getline(in, r.firstFault);
  return r;
}

// The table's files (its own, its memo, blob, guard and index files) and
// their bytes.
std::map<std::string, std::string> TableFiles(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("ARTIKEL", 0) == 0 || name.ends_with(".IND"))
      files[name] = interface_test::ReadFile(entry.path().string());
  }
  return files;
}

class ReadersBesideWriter : public InterfaceTest {
 protected:
  std::string LogPath() const { return TempPath("writer.log"); }
  std::string LinkedDirectory() const { return TempPath("linked-run"); }

  // Runs the writer and readers; with killAfter > 0 the writer is killed
  // once it confirmed that many changes. Answers the readers' results.
  std::vector<TReaderResult> Run(int readers, int ops, uint32_t seed, size_t killAfter) {
    FillTable(Path(), LogPath());
    FillLinkedTables(LinkedDirectory());
    const std::string stop = TempPath("stop");
    const int bound = 3 * (kFirstRecords + ops) + 10;
    std::vector<pid_t> readerPids;
    for (int i = 0; i < readers; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        WriteResult(TempPath("reader" + std::to_string(i)), RunReader(Path(), LinkedDirectory(), stop, bound));
        _exit(0);
      }
      readerPids.push_back(pid);
    }
    const pid_t writer = fork();
    if (writer == 0) _exit(RunWriter(Path(), LinkedDirectory(), LogPath(), ops, seed));
    int status = 0;
    if (killAfter > 0) {
      const size_t before = ReadLog(LogPath()).confirmed;
      zettest::WaitUntil([&] { return ReadLog(LogPath()).confirmed >= before + killAfter || waitpid(writer, &status, WNOHANG) == writer; },
                         std::chrono::seconds(60));
      kill(writer, SIGKILL);
      waitpid(writer, &status, 0);
    } else {
      EXPECT_EQ(waitpid(writer, &status, 0), writer);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }
    std::ofstream(stop) << "stop";
    std::vector<TReaderResult> results;
    for (int i = 0; i < readers; ++i) {
      EXPECT_EQ(waitpid(readerPids[size_t(i)], &status, 0), readerPids[size_t(i)]);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "reader " << i << " status " << status;
      results.push_back(ReadResult(TempPath("reader" + std::to_string(i))));
    }
    return results;
  }

  static void ExpectSound(const std::vector<TReaderResult>& results) {
    for (size_t i = 0; i < results.size(); ++i) {
      const TReaderResult& r = results[i];
      const std::string summary =
          std::to_string(r.opens) + " opens, " + std::to_string(r.walks) + " walks (" + std::to_string(r.cutWalks) +
          " cut short, " + std::to_string(r.incompleteWalks) + " short), " + std::to_string(r.itemWalks) +
          " walks of items (" + std::to_string(r.cutItemWalks) + " cut short, " +
          std::to_string(r.incompleteItemWalks) + " short, " + std::to_string(r.foreignItems) + " foreign items), " +
          std::to_string(r.records) + " records, " + std::to_string(r.refusedMemos) + " memo reads refused, " +
          std::to_string(r.damageTexts) + " damaged-index texts";
      std::printf("reader %zu: %s\n", i, summary.c_str());
      RecordProperty("reader" + std::to_string(i), summary);
      SCOPED_TRACE("reader " + std::to_string(i) + ": " + summary + "; first fault: " + r.firstFault);
      EXPECT_GE(r.walks, 4);
      EXPECT_EQ(r.refusedOpens, 0);
      EXPECT_EQ(r.tornRecords, 0);
      EXPECT_EQ(r.foreignMemos, 0);
      EXPECT_EQ(r.unexplainedErrors, 0);
      EXPECT_EQ(r.endlessWalks, 0);
      EXPECT_EQ(r.backwardSteps, 0);
      EXPECT_EQ(r.incompleteWalks, 0);
      EXPECT_GE(r.itemWalks, 8);
      EXPECT_EQ(r.foreignItems, 0);
      EXPECT_EQ(r.repeatedItems, 0);
      EXPECT_EQ(r.incompleteItemWalks, 0);
      EXPECT_EQ(r.damageTexts, 0);
    }
  }

  // The table holds what the log confirmed (the open change either way):
  // read first with no rights, which leaves every file as it is, then
  // opened to write, whose indexes then agree with the records.
  void ExpectTableMatchesLog() {
    const TLogState log = ReadLog(LogPath());
    const auto files = TableFiles(std::filesystem::path(Path()).parent_path().string());
    std::map<int, int> found;
    {
      const int32_t relation = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
      ASSERT_GT(relation, 0) << LastErrorText();
      const int32_t c = ZetTableCreate(relation);
      for (int32_t g = ZetTableFirst(c); g >= 0; g = ZetTableMoveBy(c, 1)) {
        const std::optional<TChecked> record = ParseName(CursorField(c, "NAME"));
        ASSERT_TRUE(record) << CursorField(c, "NAME");
        EXPECT_EQ(ReadMemo(c), MemoOf(record->code, record->version));
        EXPECT_TRUE(found.emplace(record->code, record->version).second) << "code twice: " << record->code;
      }
      ZetTableDelete(c);
      ASSERT_EQ(ZetRltnClose(relation), 0);
    }
    EXPECT_TRUE(TableFiles(std::filesystem::path(Path()).parent_path().string()) == files)
        << "an open with no rights changed the table's files";
    std::map<int, int> withOpen = log.records;
    if (log.open) Apply(withOpen, std::get<0>(*log.open), std::get<1>(*log.open), std::get<2>(*log.open));
    EXPECT_TRUE(found == log.records || found == withOpen)
        << found.size() << " records, the log confirmed " << log.records.size();
    const int32_t relation = OpenArticles();
    ASSERT_GT(relation, 0);
    EXPECT_EQ(ZetRltnRecordCount(relation), int32_t(found.size()));
    editing_test::ExpectIndexesAgree(relation);
    ASSERT_EQ(ZetRltnClose(relation), 0);
  }
};

TEST_F(ReadersBesideWriter, ReadersGetWholeRecordsWithTheirMemosAndWalksThatEnd) {
  const int ops = EnvNumber("ZET_PROCESSES_OPS", 300);
  const uint32_t seed = uint32_t(EnvNumber("ZET_PROCESSES_SEED", 1));
  ExpectSound(Run(EnvNumber("ZET_PROCESSES_READERS", 3), ops, seed, 0));
  ExpectTableMatchesLog();
}

TEST_F(ReadersBesideWriter, AWriterKilledAtAnyMomentLeavesWhatItConfirmed) {
  const int ops = EnvNumber("ZET_PROCESSES_OPS", 300);
  const uint32_t seed = uint32_t(EnvNumber("ZET_PROCESSES_SEED", 1));
  std::mt19937 random(seed);
  ExpectSound(Run(2, ops, seed + 1, 20 + random() % size_t(ops / 2)));
  ExpectTableMatchesLog();
}

// A reader that read a record sees the change another program confirmed
// when it reads that record again, with the memo that goes with it; two
// records whose memos change in turn never trade memos.
TEST_F(ReadersBesideWriter, AReaderSeesAConfirmedChangeWhenItReadsTheRecordAgain) {
  FillTable(Path(), LogPath());
  int toWriter[2], fromWriter[2];
  ASSERT_EQ(pipe(toWriter), 0);
  ASSERT_EQ(pipe(fromWriter), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    close(toWriter[1]);
    close(fromWriter[0]);
    const int32_t w = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
    const int32_t wc = ZetTableCreate(w);
    char go;
    for (int version = 1; read(toWriter[0], &go, 1) == 1; ++version) {
      for (int recno : {1, 2}) {
        if (ZetTableSetRecNo(wc, recno) < 0 || ZetTableEdit(wc) != 0 || PutRecord(wc, recno, version) != 0 ||
            ZetTableEditConfirm(wc) != 0)
          _exit(1);
      }
      if (write(fromWriter[1], &go, 1) != 1) _exit(2);
    }
    ZetRltnClose(w);
    _exit(0);
  }
  const int32_t relation = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
  ASSERT_GT(relation, 0) << LastErrorText();
  const int32_t c = ZetTableCreate(relation);
  // Each record read once, so that every one of them has been in reach of
  // whatever this process keeps.
  for (int32_t g = ZetTableFirst(c); g >= 0; g = ZetTableMoveBy(c, 1)) ASSERT_TRUE(ReadMemo(c));
  close(toWriter[0]);
  close(fromWriter[1]);
  for (int version = 1; version <= 30; ++version) {
    char go = 'g';
    ASSERT_EQ(write(toWriter[1], &go, 1), 1);
    ASSERT_EQ(read(fromWriter[0], &go, 1), 1);
    for (int recno : {1, 2, 1, 2}) {
      ASSERT_GE(ZetTableSetRecNo(c, recno), 0);
      EXPECT_EQ(CursorField(c, "NAME"), NameOf(recno, version)) << "record " << recno << " read again";
      EXPECT_EQ(ReadMemo(c), MemoOf(recno, version)) << "record " << recno << " read again";
    }
  }
  close(toWriter[1]);
  close(fromWriter[0]);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ZetTableDelete(c);
  ASSERT_EQ(ZetRltnClose(relation), 0);
}

// A writer process that opens the table to write (open answers its
// relation, the article table when given a path) and makes change (which
// answers 0 when it succeeded) on a cursor of it, stopped (SIGSTOP) right
// before the nth write of the change; nth 0 stops nowhere. Once the writer
// holds the table, and before its change begins, opened runs here (where
// the tables this process opens are its own: a child takes over the ones
// open at the fork).
struct TStoppedWriter {
  pid_t pid = -1;
  bool stopped = false;
  int status = 0;
};

TStoppedWriter StartWriterStoppedAt(const std::function<int32_t()>& open, int nth,
                                    const std::function<int(int32_t relation, int32_t c)>& change,
                                    const std::function<void()>& opened = [] {}) {
  TStoppedWriter w;
  int toWriter[2], fromWriter[2];
  if (pipe(toWriter) != 0) return w;
  if (pipe(fromWriter) != 0) {
    for (int fd : toWriter) close(fd);
    return w;
  }
  w.pid = fork();
  if (w.pid == 0) {
    const int32_t relation = open();
    const int32_t c = relation > 0 ? ZetTableCreate(relation) : -1;
    char go = c > 0 ? 'o' : 'x';
    if (write(fromWriter[1], &go, 1) != 1 || c < 1 || read(toWriter[0], &go, 1) != 1) _exit(20);
    platform::PauseAtChange(nth);
    if (const int failed = change(relation, c); failed != 0) _exit(failed);
    platform::PauseAtChange(0);
    ZetTableDelete(c);
    _exit(ZetRltnClose(relation) == 0 ? 0 : 26);
  }
  char go = 0;
  if (w.pid > 0 && read(fromWriter[0], &go, 1) == 1 && go == 'o') {
    opened();
    go = 'g';
    if (write(toWriter[1], &go, 1) != 1) kill(w.pid, SIGKILL);
  }
  for (int fd : {toWriter[0], toWriter[1], fromWriter[0], fromWriter[1]}) close(fd);
  if (w.pid > 0 && waitpid(w.pid, &w.status, WUNTRACED) == w.pid) w.stopped = WIFSTOPPED(w.status);
  return w;
}

TStoppedWriter StartWriterStoppedAt(const std::string& path, int nth,
                                    const std::function<int(int32_t relation, int32_t c)>& change,
                                    const std::function<void()>& opened = [] {}) {
  return StartWriterStoppedAt(
      [&] { return ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights); }, nth, change,
      opened);
}

// Lets a stopped writer go on to its end; the writer's exit status stays in
// w.status.
void ContinueWriter(TStoppedWriter& w) {
  if (!w.stopped) return;
  ASSERT_EQ(kill(w.pid, SIGCONT), 0);
  ASSERT_EQ(waitpid(w.pid, &w.status, 0), w.pid);
  w.stopped = false;
}

// A reader holds two records as it read them: one with a memo, one whose
// memo is empty; then another program changes both. Every way of reading
// the memo (the memo transfer, the macro language through ZetSolve) gives
// for the first no memo but the error that says another program changes
// the table, and for the second the empty memo: it names no memo another
// program could have freed.
TEST_F(ReadersBesideWriter, AMemoReadOfARecordChangedElsewhereSaysWhyAndAnEmptyMemoStaysEmpty) {
  FillTable(Path(), LogPath());
  const int emptyCode = kFirstRecords + 1;
  {
    const int32_t w = OpenArticles();
    ASSERT_GT(w, 0);
    const int32_t wc = ZetTableCreate(w);
    ASSERT_EQ(ZetTableAppend(wc), 0);
    ASSERT_EQ(ZetTableSetStr(wc, "CODE", std::to_string(emptyCode).c_str()), 0);
    ASSERT_EQ(ZetTableSetStr(wc, "NAME", NameOf(emptyCode, 0).c_str()), 0);
    ASSERT_EQ(ZetTableAppendConfirm(wc), 0);
    ZetTableDelete(wc);
    ASSERT_EQ(ZetRltnClose(w), 0);
  }
  int32_t relation = -1, withMemo = -1, empty = -1;
  // The reader reads both records once the writer holds the table, before
  // its change.
  TStoppedWriter writer = StartWriterStoppedAt(
      Path(), 0,
      [&](int32_t, int32_t wc) {
        for (int recno : {1, emptyCode}) {
          if (ZetTableSetRecNo(wc, recno) < 0 || ZetTableEdit(wc) != 0 ||
              ZetTableSetStr(wc, "NAME", NameOf(recno, 1).c_str()) != 0 ||
              (recno == 1 && WriteMemo(wc, MemoOf(1, 1)) != 0) || ZetTableEditConfirm(wc) != 0)
            return 21;
        }
        return 0;
      },
      [&] {
        relation = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
        withMemo = ZetTableCreate(relation);
        empty = ZetTableCreate(relation);
        ZetTableSetRecNo(withMemo, 1);
        ZetTableSetRecNo(empty, emptyCode);
      });
  ASSERT_FALSE(writer.stopped);
  ASSERT_TRUE(WIFEXITED(writer.status) && WEXITSTATUS(writer.status) == 0) << "writer status " << writer.status;
  ASSERT_GT(relation, 0);
  ASSERT_EQ(CursorField(withMemo, "NAME"), NameOf(1, 0));
  ASSERT_EQ(CursorField(empty, "NAME"), NameOf(emptyCode, 0));
  uint8_t code[256] = {};
  ASSERT_EQ(ZetTokenize(withMemo, code, "MemoStr(ARTIKEL.NOTIZ)"), 0) << LastErrorText();
  struct Case {
    const char* what;
    int32_t cursor;
    bool refused;
  };
  for (const Case& k : {Case{"a memo of a record changed elsewhere", withMemo, true},
                        Case{"an empty memo", empty, false}}) {
    SCOPED_TRACE(k.what);
    std::string refusal;
    const std::optional<std::string> memo = ReadMemo(k.cursor, &refusal);
    char text[300] = {};
    const int32_t solved = ZetSolve(k.cursor, text, code, 256, 0);
    const std::string solveText = LastErrorText();
    if (k.refused) {
      EXPECT_FALSE(memo) << *memo;
      EXPECT_NE(refusal.find(kChangedElsewhere), std::string::npos) << refusal;
      EXPECT_EQ(solved, -2) << text;
      EXPECT_NE(solveText.find(kChangedElsewhere), std::string::npos) << "ZetSolve: " << solveText;
    } else {
      EXPECT_EQ(memo, std::optional<std::string>("")) << refusal;
      EXPECT_EQ(solved, 0) << solveText;
      EXPECT_STREQ(text, "");
    }
  }
  ZetTableDelete(withMemo);
  ZetTableDelete(empty);
  ASSERT_EQ(ZetRltnClose(relation), 0);
}

// A reader that opens while the writer stands in the middle of a change
// of a record, its memo and its keys (an append, an edit of the indexed
// name, a delete that moves the last record), stopped right before each
// fourth write of the change in turn: the open succeeds and writes nothing, and
// its walks end with whole records and their own memos.
TEST_F(ReadersBesideWriter, AReaderOpensWhileTheWriterIsInTheMiddleOfAnIndexChange) {
  FillTable(Path(), LogPath());
  const std::string directory = std::filesystem::path(Path()).parent_path().string();
  int nextCode = kFirstRecords + 1;
  for (const char op : {'A', 'E', 'D'}) {
    bool stopped = true;
    for (int nth = 1; stopped; nth += 4) {
      SCOPED_TRACE(std::string("change ") + op + ", stopped before its write " + std::to_string(nth));
      const int code = nextCode++;
      TStoppedWriter writer = StartWriterStoppedAt(Path(), nth, [&](int32_t relation, int32_t c) {
        const int32_t count = ZetRltnRecordCount(relation);
        if (op != 'A' && ZetTableSetRecNo(c, 1 + (nth * 7) % count) < 0) return 21;
        const std::optional<TChecked> record = ParseName(CursorField(c, "NAME"));
        if (op != 'A' && !record) return 22;
        if (op == 'A' && (ZetTableAppend(c) != 0 || PutRecord(c, code, 0) != 0 || ZetTableAppendConfirm(c) != 0))
          return 23;
        if (op == 'E' && (ZetTableEdit(c) != 0 || PutRecord(c, record->code, record->version + 1) != 0 ||
                          ZetTableEditConfirm(c) != 0))
          return 24;
        if (op == 'D' && ZetTableDeleteRecord(c) < 0) return 25;
        return 0;
      });
      ASSERT_GT(writer.pid, 0);
      stopped = writer.stopped;
      if (stopped) {
        const auto before = TableFiles(directory);
        TReaderResult r;
        const int32_t relation = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
        ASSERT_GT(relation, 0) << "open with no rights: " << LastErrorText();
        const int32_t c = ZetTableCreate(relation);
        Walk(c, false, 3 * (kFirstRecords + 100), r);
        ASSERT_EQ(ZetTableSetAccess(c, "NAMEN.IND", 0), 0) << LastErrorText();
        Walk(c, true, 3 * (kFirstRecords + 100), r);
        ZetTableDelete(c);
        ZetRltnClose(relation);
        EXPECT_EQ(r.tornRecords + r.foreignMemos + r.unexplainedErrors + r.endlessWalks + r.backwardSteps, 0)
            << r.firstFault;
        EXPECT_TRUE(TableFiles(directory) == before) << "the reader changed the table's files";
        ContinueWriter(writer);
      }
      ASSERT_TRUE(WIFEXITED(writer.status) && WEXITSTATUS(writer.status) == 0) << "writer status " << writer.status;
    }
  }
  const int32_t relation = OpenArticles();
  ASSERT_GT(relation, 0);
  editing_test::ExpectIndexesAgree(relation);
  ASSERT_EQ(ZetRltnClose(relation), 0);
}

// A delete of a record in the middle moves the last record into its place:
// for a while the file holds the moved record at both places, and the index
// may hold its key with either number. A reader that opened before the
// delete (its count still takes in the old last place) walks by the index
// in every state the delete passes through, stopped before each of its
// writes in turn: from the first key, and on from the key right before the
// moved record's, where a reader stood when the delete began, and
// backwards from the last key. No walk gives a name twice or goes back.
TEST_F(ReadersBesideWriter, AnIndexWalkGivesARecordOnceWhileADeleteMovesIt) {
  FillTable(Path(), LogPath());
  bool stopped = true;
  for (int nth = 1; stopped; ++nth) {
    SCOPED_TRACE("delete stopped before its write " + std::to_string(nth));
    int32_t relation = -1, count = 0, whole = -1, placed = -1;
    std::string previous;
    // The reader opens once the writer holds the table, and one cursor of
    // it stands on the key before the moved record's.
    const auto openReader = [&] {
      relation = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
      ASSERT_GT(relation, 0) << LastErrorText();
      count = ZetRltnRecordCount(relation);
      whole = ZetTableCreate(relation);
      placed = ZetTableCreate(relation);
      ASSERT_GE(ZetTableSetRecNo(placed, count), 0);
      const std::string moved = CursorField(placed, "NAME");
      ASSERT_EQ(ZetTableSetAccess(placed, "NAMEN.IND", 0), 0) << LastErrorText();
      for (int32_t g = ZetTableFirst(placed); g >= 0 && CursorField(placed, "NAME") < moved;
           g = ZetTableMoveBy(placed, 1))
        previous = CursorField(placed, "NAME");
      ASSERT_FALSE(previous.empty()) << "the moved record's key comes first";
      ASSERT_GE(ZetTableMoveBy(placed, -1), 0);
      ASSERT_EQ(CursorField(placed, "NAME"), previous);
    };
    TStoppedWriter writer = StartWriterStoppedAt(
        Path(), nth,
        [&](int32_t relation, int32_t c) {
          const int32_t middle = ZetRltnRecordCount(relation) / 2;
          return ZetTableSetRecNo(c, middle) < 0 || ZetTableDeleteRecord(c) < 0 ? 25 : 0;
        },
        openReader);
    ASSERT_GT(writer.pid, 0);
    stopped = writer.stopped;
    ASSERT_GT(relation, 0);
    if (stopped) {
      TReaderResult r;
      ASSERT_EQ(ZetTableSetAccess(whole, "NAMEN.IND", 0), 0) << LastErrorText();
      Walk(whole, true, 3 * kFirstRecords, r);
      std::string name;
      for (int32_t g = ZetTableMoveBy(placed, 1); g >= 0; g = ZetTableMoveBy(placed, 1)) {
        CheckRecord(placed, r, name);
        if (name <= previous) Fault(r, r.backwardSteps, previous + " then " + name);
        previous = name;
      }
      // Backwards from the last key: every name once, in falling order, to
      // an end.
      std::string later;
      int steps = 0;
      for (int32_t g = ZetTableLast(whole); g >= 0 && ++steps <= 3 * kFirstRecords; g = ZetTableMoveBy(whole, -1)) {
        CheckRecord(whole, r, name);
        if (!later.empty() && name >= later) Fault(r, r.backwardSteps, "backwards " + later + " then " + name);
        later = name;
      }
      if (steps > 3 * kFirstRecords) Fault(r, r.endlessWalks, "a walk backwards past its bound");
      EXPECT_EQ(r.tornRecords + r.foreignMemos + r.unexplainedErrors + r.endlessWalks + r.backwardSteps, 0)
          << r.firstFault;
      ContinueWriter(writer);
    }
    ZetTableDelete(whole);
    ZetTableDelete(placed);
    ASSERT_EQ(ZetRltnClose(relation), 0);
    ASSERT_TRUE(WIFEXITED(writer.status) && WEXITSTATUS(writer.status) == 0) << "writer status " << writer.status;
  }
  const int32_t relation = OpenArticles();
  ASSERT_GT(relation, 0);
  editing_test::ExpectIndexesAgree(relation);
  ASSERT_EQ(ZetRltnClose(relation), 0);
}

// What one walk of a cursor's order to its end gave: the codes of the
// records in order, the names that do not check themselves, the answer it
// ended with and that answer's text.
struct TCodeWalk {
  std::vector<int> codes;
  std::vector<std::string> names;
  int torn = 0;
  int32_t ended = 0;
  std::string why;
  bool endless = false;
};

TCodeWalk WalkCodes(int32_t c, int bound, size_t midwayAt = 0, const std::function<void()>& midway = {}) {
  TCodeWalk w;
  LastErrorText();
  int32_t g = ZetTableFirst(c);
  for (; g >= 0; g = ZetTableMoveBy(c, 1)) {
    if (int(w.codes.size()) > bound) {
      w.endless = true;
      break;
    }
    if (midway && w.codes.size() == midwayAt) midway();
    const std::string name = CursorField(c, "NAME");
    const std::optional<TChecked> record = ParseName(name);
    if (!record) {
      ++w.torn;
      continue;
    }
    w.codes.push_back(record->code);
    w.names.push_back(name);
  }
  w.ended = g;
  w.why = LastErrorText();
  return w;
}

// A table of articles in a directory of its own under the test's folder,
// its name index of the smallest pages (so that the tree has levels and a
// change reaches several pages), holding records of the even codes
// 2 .. 2 * records (version 0): the odd codes fall between them.
void MakeEvenCodedArticles(const std::string& path, int records) {
  const int32_t pageSize = Zet00::IndexPageSize();
  ASSERT_TRUE(Zet00::SetIndexPageSize(Zet00::kMinIndexPageSize));
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  editing_test::CreateArticles(path);
  ASSERT_TRUE(Zet00::SetIndexPageSize(pageSize));
  const int32_t relation = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
  ASSERT_GT(relation, 0) << LastErrorText();
  const int32_t c = ZetTableCreate(relation);
  for (int i = 1; i <= records; ++i) {
    ASSERT_EQ(ZetTableAppend(c), 0);
    ASSERT_EQ(ZetTableSetStr(c, "CODE", std::to_string(2 * i).c_str()), 0);
    ASSERT_EQ(ZetTableSetStr(c, "NAME", NameOf(2 * i, 0).c_str()), 0);
    ASSERT_EQ(ZetTableAppendConfirm(c), 0);
  }
  ZetTableDelete(c);
  ASSERT_EQ(ZetRltnClose(relation), 0);
}

// A walk by index order (by record order too, when midway is given): after
// midwayAt records, midway runs (another program changes the table).
// A walk made while the table changed gives every record the change leaves
// alone (untouched: code -> true), each once and nothing torn, when it ends
// at the end (-11); a walk that cannot go on answers the read error (-2)
// with the text that another program changes the table instead. A walk by
// an index gives its names in ascending order.
void ExpectCompleteWalk(const TCodeWalk& w, const std::set<int>& untouched, bool byIndex, int& interrupted) {
  EXPECT_FALSE(w.endless) << "a walk past its bound";
  EXPECT_EQ(w.torn, 0);
  for (size_t i = 1; byIndex && i < w.names.size(); ++i)
    EXPECT_LT(w.names[i - 1], w.names[i]) << "the walk went back";
  std::map<int, int> given;
  for (int code : w.codes) ++given[code];
  for (const auto& [code, times] : given) EXPECT_EQ(times, 1) << "record " << code << " given " << times << " times";
  if (w.ended == -2) {
    EXPECT_NE(w.why.find(kChangedElsewhere), std::string::npos) << w.why;
    ++interrupted;
    return;
  }
  EXPECT_EQ(w.ended, -11) << w.why;
  int missing = 0;
  std::string first;
  for (int code : untouched)
    if (!given.count(code) && missing++ == 0) first = std::to_string(code);
  EXPECT_EQ(missing, 0) << missing << " untouched records left out by a walk that ended normally, first " << first;
}

// A reader walks a table of records by the name index and by record order
// while a writer, stopped before each of its writes in turn, appends
// records whose keys fall between the others (splitting pages of the
// index), changes keys, or deletes records (each moving the last one into
// its place). The index has small pages, so that the tree has levels and
// its changes reach several pages. Every walk gives every record that the
// change leaves alone, once, or says that another program changes the
// table; never fewer records with the normal end.
TEST_F(ReadersBesideWriter, AWalkGivesEveryUntouchedRecordOrSaysThatTheTableChanges) {
  const std::string path = TempPath("small/ARTIKEL.DAT");
  // Records of even codes; the appends take odd codes between them.
  constexpr int kRecords = 160;
  ASSERT_NO_FATAL_FAILURE(MakeEvenCodedArticles(path, kRecords));
  struct Case {
    char op;     // A: append between, E: change keys, D: delete
    int first;   // the first record (number) or code the change takes
    int count;   // records changed
  };
  int interrupted = 0, walks = 0;
  for (const Case k : {Case{'A', 41, 5}, Case{'E', 30, 4}, Case{'D', 50, 3}}) {
    // The codes the change takes, for the cases that change records.
    std::set<int> untouched;
    bool stopped = true;
    for (int nth = 1; stopped; nth += 3) {
      SCOPED_TRACE(std::string("change ") + k.op + ", stopped before its write " + std::to_string(nth));
      const std::string copy = TempPath(std::string("copy") + k.op);
      std::filesystem::remove_all(copy);
      std::filesystem::copy(std::filesystem::path(path).parent_path(), copy);
      const std::string table = copy + "/ARTIKEL.DAT";
      untouched.clear();
      for (int i = 1; i <= kRecords; ++i) untouched.insert(2 * i);
      if (k.op == 'E')
        for (int i = 0; i < k.count; ++i) untouched.erase(2 * (k.first + i));
      if (k.op == 'D')
        for (int i = 0; i < k.count; ++i) {
          untouched.erase(2 * (k.first + i));    // deleted
          untouched.erase(2 * (kRecords - i));   // moved into its place
        }
      TStoppedWriter writer = StartWriterStoppedAt(table, nth, [&](int32_t, int32_t c) {
        for (int i = 0; i < k.count; ++i) {
          if (k.op == 'A') {
            const int code = 2 * (k.first + 3 * i) + 1;
            if (ZetTableAppend(c) != 0 || ZetTableSetStr(c, "CODE", std::to_string(code).c_str()) != 0 ||
                ZetTableSetStr(c, "NAME", NameOf(code, 0).c_str()) != 0 || ZetTableAppendConfirm(c) != 0)
              return 23;
          } else if (k.op == 'E') {
            const int code = 2 * (k.first + i);
            if (ZetTableSetRecNo(c, k.first + i) != k.first + i || ZetTableEdit(c) != 0 ||
                ZetTableSetStr(c, "NAME", NameOf(code, 1).c_str()) != 0 || ZetTableEditConfirm(c) != 0)
              return 24;
          } else if (ZetTableSetRecNo(c, k.first + i) != k.first + i || ZetTableDeleteRecord(c) < 0) {
            return 25;
          }
        }
        return 0;
      });
      ASSERT_GT(writer.pid, 0);
      stopped = writer.stopped;
      if (stopped) {
        const int32_t relation = ZetRltnOpen(table.c_str(), "", editing_test::kTableKey, 0);
        ASSERT_GT(relation, 0) << "open with no rights: " << LastErrorText();
        const int32_t c = ZetTableCreate(relation);
        ExpectCompleteWalk(WalkCodes(c, 4 * kRecords), untouched, false, interrupted);
        ASSERT_EQ(ZetTableSetAccess(c, "NAMEN.IND", 0), 0) << LastErrorText();
        ExpectCompleteWalk(WalkCodes(c, 4 * kRecords), untouched, true, interrupted);
        walks += 2;
        ZetTableDelete(c);
        ASSERT_EQ(ZetRltnClose(relation), 0);
        ContinueWriter(writer);
      }
      ASSERT_TRUE(WIFEXITED(writer.status) && WEXITSTATUS(writer.status) == 0) << "writer status " << writer.status;
    }
  }
  RecordProperty("walks", walks);
  RecordProperty("interrupted", interrupted);
  std::printf("%d walks, %d cut short\n", walks, interrupted);
}

// A reader whose walk began with no writer trusts the index pages it keeps
// from step to step; a writer that opens the table in the middle of the
// walk and splits those pages (appends between the records ahead), held
// stopped before each of its writes in turn or gone again once done, leaves
// the walk complete (every record the writer left alone, once) or cut
// short with the read error (-2) that says another program changes the
// table, never short with the normal end.
TEST_F(ReadersBesideWriter, AWalkBegunWithNoWriterStaysCompleteWhenOneComesMeanwhile) {
  const std::string path = TempPath("trusted/ARTIKEL.DAT");
  constexpr int kRecords = 160;
  ASSERT_NO_FATAL_FAILURE(MakeEvenCodedArticles(path, kRecords));
  std::set<int> untouched;
  for (int i = 1; i <= kRecords; ++i) untouched.insert(2 * i);
  // Odd codes between the records ahead of the reader, many to a page.
  const auto appendAhead = [](int32_t, int32_t c) {
    for (int i = 0; i < 40; ++i) {
      const int code = 2 * (60 + i) + 1;
      if (ZetTableAppend(c) != 0 || ZetTableSetStr(c, "CODE", std::to_string(code).c_str()) != 0 ||
          ZetTableSetStr(c, "NAME", NameOf(code, 0).c_str()) != 0 || ZetTableAppendConfirm(c) != 0)
        return 23;
    }
    return 0;
  };
  int interrupted = 0, walks = 0;
  for (const bool writerStays : {true, false}) {
    bool stopped = true;
    for (int nth = writerStays ? 1 : 0; stopped; nth += 11) {
      SCOPED_TRACE(std::string(writerStays ? "writer stopped before its write " : "writer done, ") +
                   std::to_string(nth));
      const std::string copy = TempPath("trustedcopy");
      std::filesystem::remove_all(copy);
      std::filesystem::copy(std::filesystem::path(path).parent_path(), copy);
      const std::string table = copy + "/ARTIKEL.DAT";
      const int32_t relation = ZetRltnOpen(table.c_str(), "", editing_test::kTableKey, 0);
      ASSERT_GT(relation, 0) << "open with no rights: " << LastErrorText();
      const int32_t c = ZetTableCreate(relation);
      ASSERT_EQ(ZetTableSetAccess(c, "NAMEN.IND", 0), 0) << LastErrorText();
      TStoppedWriter writer;
      // The writer, a child of this process, lets go of the reader's table
      // it takes over at the fork first.
      const auto openToWrite = [&] {
        ZetRltnClose(relation);
        return ZetRltnOpen(table.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
      };
      const TCodeWalk w = WalkCodes(c, 4 * kRecords, 40, [&] {
        writer = StartWriterStoppedAt(openToWrite, nth, appendAhead);
      });
      ASSERT_GT(writer.pid, 0);
      stopped = writer.stopped;
      ExpectCompleteWalk(w, untouched, true, interrupted);
      ++walks;
      ContinueWriter(writer);
      ASSERT_TRUE(WIFEXITED(writer.status) && WEXITSTATUS(writer.status) == 0) << "writer status " << writer.status;
      ZetTableDelete(c);
      ASSERT_EQ(ZetRltnClose(relation), 0);
      if (!writerStays) break;
    }
  }
  std::printf("%d walks, %d cut short\n", walks, interrupted);
}

// A reader counted the table's records when it opened it; another program
// then deletes the last one, which cuts it from the file. The reader's walk
// by record order that reaches it cannot read it: it answers the read
// error (-2) that says another program changes the table, not that the
// order holds no record (-201), and gives every record before it.
TEST_F(ReadersBesideWriter, AReaderWhoseLastRecordWasCutAwaySaysSo) {
  FillTable(Path(), LogPath());
  const int32_t relation = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
  ASSERT_GT(relation, 0) << LastErrorText();
  const int32_t c = ZetTableCreate(relation);
  ASSERT_EQ(ZetTableRecordCount(c), kFirstRecords);
  const auto openToWrite = [&] {
    ZetRltnClose(relation);
    return ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
  };
  TStoppedWriter writer = StartWriterStoppedAt(openToWrite, 0, [](int32_t, int32_t wc) {
    return ZetTableSetRecNo(wc, kFirstRecords) == kFirstRecords && ZetTableDeleteRecord(wc) >= 0 ? 0 : 25;
  });
  ASSERT_GT(writer.pid, 0);
  ASSERT_TRUE(WIFEXITED(writer.status) && WEXITSTATUS(writer.status) == 0) << "writer status " << writer.status;
  const TCodeWalk w = WalkCodes(c, 4 * kFirstRecords);
  EXPECT_EQ(w.ended, -2) << w.why;
  EXPECT_NE(w.why.find(kChangedElsewhere), std::string::npos) << w.why;
  EXPECT_EQ(w.codes.size(), size_t(kFirstRecords - 1));
  ZetTableDelete(c);
  ASSERT_EQ(ZetRltnClose(relation), 0);
}

// A reader's step by the index that fails on the pages it reads (here: the
// file's reads fail, as pages a writer changes while they are read do not
// agree) while a writer holds the table is taken again a few times; when
// every try fails the walk is cut short: ZetTableMoveBy answers the read
// error (-2, not the end's -11) with the text that another program changes
// the table, and the cursor stays where it stood; the walk then goes on
// from there. A step whose first read fails and that went on when taken
// again leaves no error behind (no "Index defekt" for a table that is whole).
TEST_F(ReadersBesideWriter, AWalkThatCannotGoOnSaysSoAndIsNotItsEnd) {
  FillTable(Path(), LogPath());
  int32_t relation = -1, c = -1;
  TStoppedWriter writer = StartWriterStoppedAt(
      Path(), 1,
      [&](int32_t, int32_t wc) {
        return ZetTableSetRecNo(wc, 1) < 0 || ZetTableEdit(wc) != 0 || PutRecord(wc, 1, 1) != 0 ||
                       ZetTableEditConfirm(wc) != 0
                   ? 24
                   : 0;
      },
      [&] {
        relation = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, 0);
        c = ZetTableCreate(relation);
      });
  ASSERT_TRUE(writer.stopped);
  ASSERT_GT(relation, 0);
  ASSERT_EQ(ZetTableSetAccess(c, "NAMEN.IND", 0), 0) << LastErrorText();
  ASSERT_GE(ZetTableFirst(c), 0);
  ASSERT_GE(ZetTableMoveBy(c, 1), 0);
  const std::string standing = CursorField(c, "NAME");
  const int32_t recno = ZetTableGetRecNo(c);
  LastErrorText();
  for (int nth = 1; nth <= 200; ++nth) platform::InjectFileFault(platform::FileOp::Read, nth, 5);
  EXPECT_EQ(ZetTableMoveBy(c, 1), -2);
  platform::ResetFileFaults();
  EXPECT_NE(LastErrorText().find(kChangedElsewhere), std::string::npos);
  EXPECT_EQ(ZetTableGetRecNo(c), recno);
  EXPECT_EQ(CursorField(c, "NAME"), standing);
  ASSERT_GE(ZetTableMoveBy(c, 1), 0) << LastErrorText();
  std::string previous = CursorField(c, "NAME");
  EXPECT_GT(previous, standing);
  for (int nth = 1; nth <= 3; ++nth) {
    SCOPED_TRACE("read " + std::to_string(nth) + " of the step fails");
    LastErrorText();
    platform::InjectFileFault(platform::FileOp::Read, nth, 5);
    EXPECT_GE(ZetTableMoveBy(c, 1), 0);
    platform::ResetFileFaults();
    EXPECT_EQ(LastErrorText(), "");
    const std::string name = CursorField(c, "NAME");
    EXPECT_GT(name, previous);
    previous = name;
  }
  ZetTableDelete(c);
  ASSERT_EQ(ZetRltnClose(relation), 0);
  ContinueWriter(writer);
  EXPECT_TRUE(WIFEXITED(writer.status) && WEXITSTATUS(writer.status) == 0) << "writer status " << writer.status;
}

// ---------------------------------------------------------------------------
// A linked table read beside a writer
//
// KUNDEN: NR (identifier keyed by NAME), NAME S20: Anna (1), Bert (2), Carl
// (3). POSTEN: NR, KUNDE linking KUNDEN (its link index), NAME S20 that
// checks itself (code and version). Item r of the first eleven has code r
// and the master (r - 1) % 3 + 1; the twelfth, the last, a master of the
// case's choosing.

constexpr int kAnna = 1, kBert = 2, kCarl = 3;
constexpr int kItems = 12;

// code -> master and version of every item.
using TItems = std::map<int, std::pair<int, int>>;

int32_t PutItem(int32_t cursor, int code, int master, int version) {
  if (ZetTableSetStr(cursor, "KUNDE", std::to_string(master).c_str()) != 0) return -1;
  return ZetTableSetStr(cursor, "NAME", NameOf(code, version).c_str());
}

// Creates both tables in directory with the items of the plan; answers the
// plan.
TItems CreateMastersAndItems(const std::string& directory, int lastMaster) {
  int32_t items = -1;
  TItems plan;
  CreateMastersAndItemsTables(directory, {"Anna", "Bert", "Carl"}, items);
  if (items < 1) return plan;
  const int32_t c = ZetTableCreate(items);
  for (int code = 1; code <= kItems; ++code) {
    const int master = code == kItems ? lastMaster : (code - 1) % 3 + 1;
    EXPECT_EQ(ZetTableAppend(c), 0);
    EXPECT_EQ(PutItem(c, code, master, 0), 0);
    EXPECT_EQ(ZetTableAppendConfirm(c), 0);
    plan[code] = {master, 0};
  }
  ZetTableDelete(c);
  EXPECT_EQ(ZetRltnCloseAll(), 0);
  return plan;
}

// What one walk of a master's items gave: (code, version) in order, the
// names that do not check themselves, and how it ended.
struct TItemWalk {
  std::vector<std::pair<int, int>> items;
  std::vector<std::string> torn;
  bool endless = false;
  bool changedElsewhere = false;  // ended with the text that says so
};

// Walks master's items through the link index, as a report pass does (the
// first linked record, then each next one), within a bound of steps.
TItemWalk WalkItemsOf(int32_t masters, int32_t items, int master) {
  TItemWalk w;
  LastErrorText();
  const int32_t k = ZetTableCreate(masters);
  EXPECT_EQ(ZetTableSetRecNo(k, master), master);
  EXPECT_EQ(ZetTableStartReport(k, 1u << (items - 1), 0), 0);
  for (int steps = 0;; ++steps) {
    if (steps > 3 * kItems) {
      w.endless = true;
      break;
    }
    const std::string name = CursorField(k, "POSTEN.NAME");
    if (name.empty()) break;  // the master has no item
    if (const std::optional<TChecked> item = ParseName(name))
      w.items.emplace_back(item->code, item->version);
    else
      w.torn.push_back(name);
    if (ZetTableReadNextLinked(k, 0) < 1) break;
  }
  w.changedElsewhere = LastErrorText().find(kChangedElsewhere) != std::string::npos;
  EXPECT_EQ(ZetTableEndReport(k), 0);
  ZetTableDelete(k);
  return w;
}

// A cursor of master's items made as the program's embedded rows make it
// (ZetTableCreateLinkedTable: the items the master held when it was made)
// from a cursor of the master (masterCursor); answers the cursor.
int32_t HoldItemsOf(int32_t masters, int32_t items, int master, int32_t& masterCursor) {
  masterCursor = ZetTableCreate(masters);
  EXPECT_EQ(ZetTableSetRecNo(masterCursor, master), master);
  const int32_t held = ZetTableCreateLinkedTable(masterCursor, items, nullptr);
  EXPECT_GT(held, 0) << LastErrorText();
  return held;
}

// Walks a held cursor of items from its first record to its end.
TItemWalk WalkHeldItems(int32_t held) {
  TItemWalk w;
  LastErrorText();
  int steps = 0;
  for (int32_t g = ZetTableFirst(held); g >= 0; g = ZetTableMoveBy(held, 1)) {
    if (++steps > 3 * kItems) {
      w.endless = true;
      break;
    }
    const std::string name = CursorField(held, "NAME");
    if (const std::optional<TChecked> item = ParseName(name))
      w.items.emplace_back(item->code, item->version);
    else
      w.torn.push_back(name);
  }
  w.changedElsewhere = LastErrorText().find(kChangedElsewhere) != std::string::npos;
  return w;
}

// Every file of the directory: its bytes and its time of last change.
std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> FilesOf(const std::string& directory) {
  std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    files[entry.path().filename().string()] = {interface_test::ReadFile(entry.path().string()),
                                               std::filesystem::last_write_time(entry.path())};
  return files;
}

// A walk of Anna's items, made while the plan changes from before to after:
// it ends, gives each item once, whole and Anna's (as before or after the
// change), and every item of Anna's the change leaves alone at its place,
// unless it ended with the text that another program changes the table.
// The item a delete moves (moved, 0 for none) may be left out by a walk in
// the middle of the delete, as by a walk of an order: met at its old place
// before its key at the new one is written, it is none of the table's.
void ExpectAnnasItems(const TItemWalk& w, const TItems& before, const TItems& after, int moved = 0) {
  EXPECT_FALSE(w.endless) << "a walk past its bound";
  EXPECT_TRUE(w.torn.empty()) << "torn item " << w.torn.front();
  std::set<int> given;
  for (const auto& [code, version] : w.items) {
    EXPECT_TRUE(given.insert(code).second) << "item " << code << " twice";
    const auto is = [&, code = code, version = version](const TItems& plan) {
      const auto at = plan.find(code);
      return at != plan.end() && at->second == std::pair{kAnna, version};
    };
    EXPECT_TRUE(is(before) || is(after)) << "item " << code << " version " << version << " is not Anna's";
  }
  if (w.changedElsewhere) return;
  for (const auto& [code, item] : before) {
    const auto at = after.find(code);
    if (item.first == kAnna && at != after.end() && at->second == item && code != moved) {
      EXPECT_TRUE(given.count(code)) << "Anna's item " << code << " left out";
    }
  }
}

// A reader with no rights walks Anna's items while a writer, stopped before
// each write of its change in turn, deletes an item (the last one moving
// into its place), appends one, or moves one to another master. The reader
// opened before the change (its count still takes in the old last place)
// and walked once then, and made a cursor of Anna's items as the embedded
// rows of a window do; its walk in the middle of the change, and a walk of
// that held cursor then and after the change, give Anna's items once and
// whole, every one the change leaves at its place, and no item of another
// master (a held cursor passes over an item given to another master, or
// another master's item moved into its place), and neither its open nor
// its walks change a byte or a time of the files.
TEST_F(ReadersBesideWriter, ALinkedWalkGivesAMastersItemsOnceWhileTheirIndexChanges) {
  struct Case {
    const char* what;
    int lastMaster;
    char op;  // D: delete item, A: append an item of master, M: move item to master
    int item;
    int master;
  };
  const Case cases[] = {
      {"a delete of Anna's item moves Carl's last item into its place", kCarl, 'D', 4, 0},
      {"a delete of Bert's item moves Anna's last item into its place", kAnna, 'D', 5, 0},
      {"a delete of Anna's item moves Anna's last item into its place", kAnna, 'D', 4, 0},
      {"an append of an item of Anna's", kBert, 'A', 0, kAnna},
      {"an edit moves Anna's item to Bert", kCarl, 'M', 7, kBert},
      {"an edit moves Bert's item to Anna", kCarl, 'M', 8, kAnna},
  };
  int round = 0;
  for (const Case& k : cases) {
    bool stopped = true;
    for (int nth = 1; stopped; ++nth) {
      SCOPED_TRACE(std::string(k.what) + ", stopped before its write " + std::to_string(nth));
      const std::string directory = TempPath("linked" + std::to_string(++round));
      const TItems before = CreateMastersAndItems(directory, k.lastMaster);
      ASSERT_EQ(before.size(), size_t(kItems));
      TItems after = before;
      if (k.op == 'D') {
        after.erase(k.item);
      } else if (k.op == 'A') {
        after[kItems + 1] = {k.master, 0};
      } else {
        after[k.item] = {k.master, 1};
      }
      int32_t masters = -1, items = -1, held = -1, holder = -1;
      TStoppedWriter writer = StartWriterStoppedAt(
          [&] { return OpenMastersAndItems(directory, interface_test::kAllRights); }, nth,
          [&](int32_t, int32_t c) {
            if (k.op == 'A')
              return ZetTableAppend(c) != 0 || PutItem(c, kItems + 1, k.master, 0) != 0 ||
                             ZetTableAppendConfirm(c) != 0
                         ? 23
                         : 0;
            if (ZetTableSetRecNo(c, k.item) != k.item) return 21;
            if (k.op == 'D') return ZetTableDeleteRecord(c) < 0 ? 25 : 0;
            return ZetTableEdit(c) != 0 || PutItem(c, k.item, k.master, 1) != 0 || ZetTableEditConfirm(c) != 0 ? 24
                                                                                                             : 0;
          },
          [&] {
            const auto files = FilesOf(directory);
            items = OpenMastersAndItems(directory, 0, &masters);
            ASSERT_GT(items, 0) << "open with no rights: " << LastErrorText();
            const TItemWalk w = WalkItemsOf(masters, items, kAnna);
            ExpectAnnasItems(w, before, before);
            EXPECT_FALSE(w.changedElsewhere);
            held = HoldItemsOf(masters, items, kAnna, holder);
            ExpectAnnasItems(WalkHeldItems(held), before, before);
            EXPECT_TRUE(FilesOf(directory) == files) << "the reader's open or walk changed the files";
          });
      ASSERT_GT(writer.pid, 0);
      ASSERT_GT(items, 0);
      stopped = writer.stopped;
      if (stopped) {
        const auto files = FilesOf(directory);
        ExpectAnnasItems(WalkItemsOf(masters, items, kAnna), before, after, k.op == 'D' ? kItems : 0);
        {
          SCOPED_TRACE("the cursor held since before the change");
          ExpectAnnasItems(WalkHeldItems(held), before, after, k.op == 'D' ? kItems : 0);
        }
        EXPECT_TRUE(FilesOf(directory) == files) << "the reader's walk changed the files";
        ContinueWriter(writer);
      }
      if (held > 0) {
        // The change made, the cursor held since before it gives Anna's
        // items still at their place and no other master's.
        SCOPED_TRACE("the cursor held since before the change, after it");
        ExpectAnnasItems(WalkHeldItems(held), before, after, k.op == 'D' ? kItems : 0);
        ZetTableDelete(held);
        ZetTableDelete(holder);
      }
      ASSERT_EQ(ZetRltnCloseAll(), 0);
      ASSERT_TRUE(WIFEXITED(writer.status) && WEXITSTATUS(writer.status) == 0) << "writer status " << writer.status;
      // The change made, a walk with rights gives Anna's items as after it.
      items = OpenMastersAndItems(directory, interface_test::kAllRights, &masters);
      ASSERT_GT(items, 0) << LastErrorText();
      const TItemWalk w = WalkItemsOf(masters, items, kAnna);
      TItems annas;
      for (const auto& [code, item] : after)
        if (item.first == kAnna) annas[code] = item;
      TItems given;
      for (const auto& [code, version] : w.items) given[code] = {kAnna, version};
      EXPECT_TRUE(given == annas && w.items.size() == annas.size() && w.torn.empty() && !w.endless)
          << w.items.size() << " items given, Anna has " << annas.size();
      ASSERT_EQ(ZetRltnCloseAll(), 0);
    }
  }
}

// A report pass of a reader whose step through the link index cannot go
// on while a writer holds the tables (every read of it fails, as pages a
// writer changes while they are read do not agree) answers the read error (-2) from ZetTableReadNextLinked,
// distinct from the end (0), with the reason in the last error; and so
// does its start when its first step through the link index cannot go on,
// and a step after the writer changed the tables and left.
TEST_F(ReadersBesideWriter, ALinkedPassThatCannotGoOnSaysSoAndIsNotItsEnd) {
  const std::string directory = TempPath("cut");
  CreateMastersAndItems(directory, kAnna);
  int32_t masters = -1, items = -1;
  // A writer holds the tables, stopped before the first write of its change.
  TStoppedWriter writer = StartWriterStoppedAt(
      [&] { return OpenMastersAndItems(directory, interface_test::kAllRights); }, 1,
      [&](int32_t, int32_t c) {
        return ZetTableSetRecNo(c, 1) != 1 || ZetTableEdit(c) != 0 || PutItem(c, 1, kAnna, 1) != 0 ||
                       ZetTableEditConfirm(c) != 0
                   ? 24
                   : 0;
      },
      [&] { items = OpenMastersAndItems(directory, 0, &masters); });
  ASSERT_TRUE(writer.stopped);
  ASSERT_GT(items, 0) << LastErrorText();
  const int32_t k = ZetTableCreate(masters);
  // The pass's next step with every read of it failing; the last error is
  // cleared before.
  const auto stepWithEveryReadFailing = [&] {
    LastErrorText();
    for (int nth = 1; nth <= 200; ++nth) platform::InjectFileFault(platform::FileOp::Read, nth, 5);
    const int32_t answer = ZetTableReadNextLinked(k, 0);
    platform::ResetFileFaults();
    return answer;
  };
  ASSERT_EQ(ZetTableSetRecNo(k, kAnna), kAnna);
  ASSERT_EQ(ZetTableStartReport(k, 1u << (items - 1), 0), 0);
  ASSERT_EQ(ZetTableReadNextLinked(k, 0), 1);
  EXPECT_EQ(stepWithEveryReadFailing(), -2);
  EXPECT_NE(LastErrorText().find(kChangedElsewhere), std::string::npos);
  EXPECT_EQ(ZetTableEndReport(k), 0);
  // The master's record is read first, then the link index.
  for (int nth = 2; nth <= 200; ++nth) platform::InjectFileFault(platform::FileOp::Read, nth, 5);
  EXPECT_EQ(ZetTableStartReport(k, 1u << (items - 1), 0), -2);
  platform::ResetFileFaults();
  EXPECT_EQ(ZetTableEndReport(k), 0);
  // A pass begun while the writer held the tables, whose writer made its
  // change and left before the step that cannot go on: the same read error,
  // not the end, though nobody holds the tables by then.
  ASSERT_EQ(ZetTableStartReport(k, 1u << (items - 1), 0), 0);
  ASSERT_EQ(ZetTableReadNextLinked(k, 0), 1);
  ContinueWriter(writer);
  EXPECT_TRUE(WIFEXITED(writer.status) && WEXITSTATUS(writer.status) == 0) << "writer status " << writer.status;
  EXPECT_EQ(stepWithEveryReadFailing(), -2);
  EXPECT_NE(LastErrorText().find(kChangedElsewhere), std::string::npos);
  EXPECT_EQ(ZetTableEndReport(k), 0);
  // With nobody writing since the pass began, a step that cannot go on is
  // the file's fault, not another program's: a read error all the same,
  // never the pass's end.
  ASSERT_EQ(ZetTableStartReport(k, 1u << (items - 1), 0), 0);
  ASSERT_EQ(ZetTableReadNextLinked(k, 0), 1);
  EXPECT_EQ(stepWithEveryReadFailing(), -2);
  EXPECT_EQ(LastErrorText().find(kChangedElsewhere), std::string::npos);
  EXPECT_EQ(ZetTableEndReport(k), 0);
  ZetTableDelete(k);
  ASSERT_EQ(ZetRltnCloseAll(), 0);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Readers beside a delete of the marked records
//
// The table: kMarkedRecords articles of the even codes (record i code 2i),
// every third with a short memo, each with a MENGE of its own (MENGE.IND, descending) beside
// the name index, every fourth marked by the writer and deleted in one run
// of ZetTableDeleteMarkedRecs. The run moves records from behind the count
// it leaves into the places of those deleted and builds both indexes anew
// in their own files. The records before that count that it does not
// delete stay as they are, at their places: every walk that ends normally
// gives each of them.
constexpr int kMarkedRecords = 240;
constexpr int kMarkedKept = kMarkedRecords - kMarkedRecords / 4;

void MakeMarkedArticles(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  editing_test::CreateArticles(path);
  const int32_t relation = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
  ASSERT_GT(relation, 0) << LastErrorText();
  const int32_t c = ZetTableCreate(relation);
  for (int i = 1; i <= kMarkedRecords; ++i) {
    ASSERT_EQ(ZetTableAppend(c), 0);
    ASSERT_EQ(ZetTableSetStr(c, "CODE", std::to_string(2 * i).c_str()), 0);
    ASSERT_EQ(ZetTableSetStr(c, "NAME", NameOf(2 * i, 0).c_str()), 0);
    if (i % 3 == 0) {
      ASSERT_EQ(WriteMemo(c, "K" + std::to_string(2 * i) + "\r\n"), 0) << LastErrorText();
    }
    ASSERT_EQ(ZetTableSetStr(c, "MENGE", std::to_string(i).c_str()), 0);
    ASSERT_EQ(ZetTableAppendConfirm(c), 0) << LastErrorText();
  }
  ZetTableDelete(c);
  ASSERT_EQ(ZetRltnClose(relation), 0);
}

// The writer's change: every fourth record marked, then all marked deleted.
int DeleteEveryFourth(int32_t c) {
  for (int i = 4; i <= kMarkedRecords; i += 4)
    if (ZetTableSetRecNo(c, i) != i || ZetTableToggleMark(c) < 0) return 27;
  return ZetTableDeleteMarkedRecs(c, nullptr, 0) == 0 ? 0 : 28;
}

// The codes no run of DeleteEveryFourth moves or deletes.
std::set<int> StayingCodes() {
  std::set<int> codes;
  for (int i = 1; i <= kMarkedKept; ++i)
    if (i % 4 != 0) codes.insert(2 * i);
  return codes;
}

// Part of the text of a walk refused by an index that waits for its
// rebuild.
constexpr const char* kIndexToRebuild = "Schreibrecht neu aufgebaut";
// Part of the text of a read refused by deletes a killed writer left
// unfinished.
constexpr const char* kDeletesToFinish = "Schreibrecht beendet";

// A walk with no rights of the cursor's order beside (or after) a delete
// of the marked records: each record once and whole; ended normally, every
// record that stays; else refused with the read error (-2) that says
// another program changes the table or that the index waits for its
// rebuild. Answers whether it was refused.
bool ExpectWalkCompleteOrRefused(int32_t c, const char* order) {
  SCOPED_TRACE(std::string("walk by ") + order);
  EXPECT_EQ(ZetTableSetAccess(c, order, 0), 0) << LastErrorText();
  const TCodeWalk w = WalkCodes(c, 4 * kMarkedRecords);
  EXPECT_FALSE(w.endless);
  EXPECT_EQ(w.torn, 0);
  std::map<int, int> given;
  for (int code : w.codes) ++given[code];
  for (const auto& [code, times] : given) EXPECT_EQ(times, 1) << "record " << code << " given " << times << " times";
  if (w.ended == -2) {
    EXPECT_TRUE(w.why.find(kChangedElsewhere) != std::string::npos || w.why.find(kIndexToRebuild) != std::string::npos ||
                w.why.find(kDeletesToFinish) != std::string::npos)
        << w.why;
    return true;
  }
  EXPECT_EQ(w.ended, -11) << w.why;
  int missing = 0;
  for (int code : StayingCodes()) missing += given.count(code) ? 0 : 1;
  EXPECT_EQ(missing, 0) << "a walk that ended normally left out " << missing << " records that stay (gave "
                        << w.codes.size() << ")";
  return false;
}

// Walks the table of path with no rights by record order and by each
// index; answers how many of the walks by an index were refused.
int WalkWithNoRights(const std::string& path) {
  const int32_t relation = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, 0);
  EXPECT_GT(relation, 0) << "open with no rights: " << LastErrorText();
  if (relation <= 0) return 0;
  const int32_t c = ZetTableCreate(relation);
  int refused = 0;
  ExpectWalkCompleteOrRefused(c, "Nummer");
  for (const char* index : {"NAMEN.IND", "MENGE.IND"}) refused += ExpectWalkCompleteOrRefused(c, index) ? 1 : 0;
  ZetTableDelete(c);
  EXPECT_EQ(ZetRltnClose(relation), 0);
  return refused;
}

int32_t OpenArticlesAt(const std::string& path) {
  return ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
}

// The folder of the committed state a killed delete of the marked records
// left (KilledDeleteLeavesAStateReadersRefuseOrReadWhole).
std::string KilledDeleteFixture() { return std::string(ZET_TEST_FIXTURES) + "/killed-delete"; }

// A reader walks by each index, and by record order, while the writer of a
// delete of the marked records stands stopped before each of its writes in
// turn, and again once the writer was killed there (with the reader's open
// from before and a fresh one). Every walk is complete or refused with the
// read error, never short with the normal end. With
// ZET_WRITE_KILLED_DELETE_FIXTURE set, the first killed state whose count
// is the run's and whose indexes wait for their rebuild goes to the
// fixture's folder in the source tree.
TEST_F(ReadersBesideWriter, AWalkByEachIndexBesideADeleteOfTheMarkedRecordsIsCompleteOrRefused) {
  const std::string path = TempPath("marked/ARTIKEL.DAT");
  ASSERT_NO_FATAL_FAILURE(MakeMarkedArticles(path));
  const char* writeFixture = std::getenv("ZET_WRITE_KILLED_DELETE_FIXTURE");
  bool fixtureWritten = false;
  int stops = 0, refused = 0, killedRefused = 0;
  bool stopped = true;
  for (int nth = 1; stopped; ++nth) {
    SCOPED_TRACE("stopped before write " + std::to_string(nth));
    const std::string copy = TempPath("marked-copy");
    std::filesystem::remove_all(copy);
    std::filesystem::copy(std::filesystem::path(path).parent_path(), copy);
    const std::string table = copy + "/ARTIKEL.DAT";
    TStoppedWriter writer = StartWriterStoppedAt(table, nth, [](int32_t, int32_t c) { return DeleteEveryFourth(c); });
    ASSERT_GT(writer.pid, 0);
    stopped = writer.stopped;
    if (!stopped) {
      ASSERT_TRUE(WIFEXITED(writer.status) && WEXITSTATUS(writer.status) == 0) << "writer status " << writer.status;
      break;
    }
    ++stops;
    // Beside the stopped writer; a reader that opened then reads on after
    // the kill.
    refused += WalkWithNoRights(table);
    const int32_t before = ZetRltnOpen(table.c_str(), "", editing_test::kTableKey, 0);
    ASSERT_GT(before, 0) << LastErrorText();
    ASSERT_EQ(kill(writer.pid, SIGKILL), 0);
    ASSERT_EQ(waitpid(writer.pid, &writer.status, 0), writer.pid);
    const int32_t c = ZetTableCreate(before);
    for (const char* index : {"NAMEN.IND", "MENGE.IND"}) killedRefused += ExpectWalkCompleteOrRefused(c, index);
    ZetTableDelete(c);
    ASSERT_EQ(ZetRltnClose(before), 0);
    const int32_t counted = [&] {
      const int32_t r = ZetRltnOpen(table.c_str(), "", editing_test::kTableKey, 0);
      const int32_t n = r > 0 ? ZetRltnRecordCount(r) : -1;
      if (r > 0) ZetRltnClose(r);
      return n;
    }();
    const int killed = WalkWithNoRights(table);
    killedRefused += killed;
    if (writeFixture && !fixtureWritten && counted == kMarkedKept && killed == 2) {
      const std::string target = std::string(writeFixture) + "/engine/interface/tests/fixtures/killed-delete";
      std::filesystem::remove_all(target);
      std::filesystem::create_directories(target);
      for (const auto& entry : std::filesystem::directory_iterator(copy))
        std::filesystem::copy_file(entry.path(), target + "/" + entry.path().filename().string());
      fixtureWritten = true;
    }
    // The next open with rights rebuilds what the kill left: then every
    // walk is whole.
    const int32_t relation = OpenArticlesAt(table);
    ASSERT_GT(relation, 0) << LastErrorText();
    editing_test::ExpectIndexesAgree(relation);
    ASSERT_EQ(ZetRltnClose(relation), 0);
    EXPECT_EQ(WalkWithNoRights(table), 0);
  }
  EXPECT_GT(stops, 10);
  EXPECT_TRUE(!writeFixture || fixtureWritten);
  std::printf("%d stops: %d walks by an index refused beside the writer, %d after its kill\n", stops, refused,
              killedRefused);
}

// ---------------------------------------------------------------------------
// A run of deletes of the marked records, killed again and again, beside
// three readers with no rights
//
// The table holds kStayingRecords records (codes 2 .. 2 * kStayingRecords)
// that no run touches, and a tail behind them. Each writer session opens
// the table with rights (rebuilding what the session before left when it
// was killed), and in each of its rounds marks every other record of the
// tail, deletes the marked records in one run (which moves records of the
// tail only and builds both indexes anew in their own files) and appends as
// many again, with memos. The session kills itself before a change to a
// file chosen at random (platform::InjectCrashAtChange). Three readers walk
// by each index all the while, each walk complete (every staying record),
// or refused with the read error; never short with the normal end.
// ZET_DELETE_READERS_SESSIONS (4) and ZET_DELETE_READERS_SEED (1) make
// longer or other runs.
constexpr int kStayingRecords = 300;
constexpr int kTailRecords = 300;

// A writer session: rounds rounds, killed before its change nth (0: none).
[[noreturn]] void MarkedDeleteWriter(const std::string& table, int nth, int rounds, int session) {
  platform::InjectCrashAtChange(nth);
  const int32_t relation = OpenArticlesAt(table);
  const int32_t c = relation > 0 ? ZetTableCreate(relation) : -1;
  if (c <= 0) _exit(30);
  // The codes taken (CODE is unique and below 32768): new ones go round the
  // free codes from a place of the session's own.
  std::set<int> taken;
  for (int32_t g = ZetTableFirst(c); g >= 0; g = ZetTableMoveBy(c, 1))
    taken.insert(std::atoi(CursorField(c, "CODE").c_str()));
  int next = 1001 + (session * 997) % 30000;
  for (int round = 0; round < rounds; ++round) {
    const int32_t count = ZetRltnRecordCount(relation);
    for (int32_t i = kStayingRecords + 2; i <= count; i += 2)
      if (ZetTableSetRecNo(c, i) != i || ZetTableToggleMark(c) < 0) _exit(31);
    if (ZetTableDeleteMarkedRecs(c, nullptr, 0) != 0) _exit(32);
    const int32_t left = ZetRltnRecordCount(relation);
    for (int32_t i = left; i < kStayingRecords + kTailRecords; ++i) {
      while (taken.count(next) || next % 2 == 0) next = next >= 32000 ? 1001 : next + 1;
      const int code = next;
      taken.insert(code);
      if (ZetTableAppend(c) != 0 || PutRecord(c, code, 1) != 0 ||
          ZetTableSetStr(c, "MENGE", std::to_string(i).c_str()) != 0 || ZetTableAppendConfirm(c) != 0) {
        std::fprintf(stderr, "writer session %d: append of code %d: %s\n", session, code, LastErrorText().c_str());
        _exit(33);
      }
    }
  }
  ZetTableDelete(c);
  _exit(ZetRltnClose(relation) == 0 ? 0 : 34);
}

// What the readers met, summed.
struct TMarkedWalks {
  int walks = 0;
  int shortAsWhole = 0;
  int refused = 0;
  std::string firstShort;
};

// A reader: walks by each index, opening the table anew each time, until
// the stop file exists; writes walks, short ones and refused ones to
// result.
[[noreturn]] void MarkedDeleteReader(const std::string& table, const std::string& stop, const std::string& result) {
  TMarkedWalks m;
  while (!std::filesystem::exists(stop)) {
    const int32_t relation = ZetRltnOpen(table.c_str(), "", editing_test::kTableKey, 0);
    if (relation <= 0) continue;
    const int32_t c = ZetTableCreate(relation);
    for (const char* index : {"NAMEN.IND", "MENGE.IND"}) {
      if (ZetTableSetAccess(c, index, 0) != 0) continue;
      const TCodeWalk w = WalkCodes(c, 4 * (kStayingRecords + kTailRecords));
      ++m.walks;
      if (w.ended == -2) {
        ++m.refused;
        continue;
      }
      const std::set<int> given(w.codes.begin(), w.codes.end());
      int missing = 0;
      for (int i = 1; i <= kStayingRecords; ++i) missing += given.count(2 * i) ? 0 : 1;
      if (missing > 0 || w.ended != -11 || w.endless) {
        ++m.shortAsWhole;
        if (m.firstShort.empty())
          m.firstShort = std::string(index) + " ended " + std::to_string(w.ended) + " without " +
                         std::to_string(missing) + " of the staying records, gave " + std::to_string(w.codes.size());
      }
    }
    ZetTableDelete(c);
    ZetRltnClose(relation);
  }
  std::ofstream(result) << m.walks << ' ' << m.shortAsWhole << ' ' << m.refused << '\n' << m.firstShort << '\n';
  _exit(0);
}

TEST_F(ReadersBesideWriter, KilledDeletesOfTheMarkedRecordsLeaveNoWalkShortAsWhole) {
  const std::string table = TempPath("killed-runs/ARTIKEL.DAT");
  std::filesystem::create_directories(std::filesystem::path(table).parent_path());
  editing_test::CreateArticles(table);
  {
    const int32_t relation = OpenArticlesAt(table);
    ASSERT_GT(relation, 0) << LastErrorText();
    const int32_t c = ZetTableCreate(relation);
    for (int i = 1; i <= kStayingRecords + kTailRecords; ++i) {
      ASSERT_EQ(ZetTableAppend(c), 0);
      ASSERT_EQ(PutRecord(c, i <= kStayingRecords ? 2 * i : 1001 + i, 0), 0);
      ASSERT_EQ(ZetTableSetStr(c, "MENGE", std::to_string(i).c_str()), 0);
      ASSERT_EQ(ZetTableAppendConfirm(c), 0) << LastErrorText();
    }
    ZetTableDelete(c);
    ASSERT_EQ(ZetRltnClose(relation), 0);
  }
  const std::string stop = TempPath("killed-runs-stop");
  std::vector<pid_t> readers;
  // However the test ends, the readers stop and are waited for.
  struct TStopReaders {
    const std::string& stop;
    std::vector<pid_t>& readers;
    ~TStopReaders() {
      std::ofstream(stop) << "stop\n";
      for (const pid_t pid : readers) waitpid(pid, nullptr, 0);
    }
  } stopReaders{stop, readers};
  for (int r = 0; r < 3; ++r) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) MarkedDeleteReader(table, stop, TempPath("reader" + std::to_string(r)));
    readers.push_back(pid);
  }
  std::mt19937 random(uint32_t(EnvNumber("ZET_DELETE_READERS_SEED", 1)));
  const int sessions = EnvNumber("ZET_DELETE_READERS_SESSIONS", 4);
  int kills = 0;
  for (int session = 0; session < sessions; ++session) {
    const int nth = 1 + int(random() % 6000);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) MarkedDeleteWriter(table, nth, 3, session);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    if (WIFSIGNALED(status))
      ++kills;
    else
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }
  std::ofstream(stop) << "stop\n";
  TMarkedWalks sum;
  const std::vector<pid_t> started = readers;
  readers.clear();
  for (size_t r = 0; r < started.size(); ++r) {
    int status = 0;
    ASSERT_EQ(waitpid(started[r], &status, 0), started[r]);
    std::ifstream in(TempPath("reader" + std::to_string(r)));
    TMarkedWalks m;
    in >> m.walks >> m.shortAsWhole >> m.refused;
    in.ignore();
    std::getline(in, m.firstShort);
    sum.walks += m.walks;
    sum.shortAsWhole += m.shortAsWhole;
    sum.refused += m.refused;
    if (sum.firstShort.empty()) sum.firstShort = m.firstShort;
  }
  std::printf("%d writer sessions, %d killed: %d walks by an index, %d refused, %d short as whole\n", sessions, kills,
              sum.walks, sum.refused, sum.shortAsWhole);
  EXPECT_GT(sum.walks, 0);
  EXPECT_EQ(sum.shortAsWhole, 0) << sum.firstShort;
  // What the last session left is whole for a writer's open.
  const int32_t relation = OpenArticlesAt(table);
  ASSERT_GT(relation, 0) << LastErrorText();
  editing_test::ExpectIndexesAgree(relation);
  ASSERT_EQ(ZetRltnClose(relation), 0);
}

// The state a delete of the marked records killed in its run left (made by
// the test above: every fourth of 240 records marked, the count already
// the run's, the records moved, both user indexes still marked unsettled
// with the old numbers of the moved records). A reader with no rights
// walks by record order through every record counted, and is refused by
// each index with the text that names the fix; after an open with rights
// (which rebuilds the indexes) every walk is whole.
TEST_F(ReadersBesideWriter, KilledDeleteLeavesAStateReadersRefuseOrReadWhole) {
  const std::string dir = TempPath("killed-delete");
  std::filesystem::remove_all(dir);
  std::filesystem::copy(KilledDeleteFixture(), dir);
  const std::string table = dir + "/ARTIKEL.DAT";
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  {
    const int32_t relation = ZetRltnOpen(table.c_str(), "", editing_test::kTableKey, 0);
    ASSERT_GT(relation, 0) << LastErrorText();
    EXPECT_EQ(ZetRltnRecordCount(relation), kMarkedKept);
    const int32_t c = ZetTableCreate(relation);
    EXPECT_FALSE(ExpectWalkCompleteOrRefused(c, "Nummer"));
    for (const char* index : {"NAMEN.IND", "MENGE.IND"}) {
      EXPECT_TRUE(ExpectWalkCompleteOrRefused(c, index));
      // Refused at its first step either way, with the text that names the
      // fix.
      for (const auto step : {ZetTableFirst, ZetTableLast}) {
        EXPECT_EQ(step(c), -2);
        EXPECT_NE(LastErrorText().find(kIndexToRebuild), std::string::npos) << LastErrorText();
      }
    }
    ZetTableDelete(c);
    ASSERT_EQ(ZetRltnClose(relation), 0);
  }
  const int32_t relation = OpenArticlesAt(table);
  ASSERT_GT(relation, 0) << LastErrorText();
  EXPECT_EQ(ZetRltnRecordCount(relation), kMarkedKept);
  editing_test::ExpectIndexesAgree(relation);
  ASSERT_EQ(ZetRltnClose(relation), 0);
  EXPECT_EQ(WalkWithNoRights(table), 0);
}

// ---------------------------------------------------------------------------
// What a killed writer leaves in an index's header, and what a reader with
// no rights makes of it (every index, every look-up: walks, searches,
// finds)

// A copy of the killed delete's state in a folder of the test's own,
// writable.
std::string KilledDeleteCopy(const std::string& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::copy(KilledDeleteFixture(), dir);
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  return dir + "/ARTIKEL.DAT";
}

// Writes count over the record count in the header of an index file, as a
// writer killed at that moment leaves it.
void PutIndexFileCount(const std::string& path, int32_t count) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  uint8_t raw[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(uint32_t(count) >> 24)};
  EXPECT_EQ(pwrite(fd, raw, sizeof raw, off_t(BTREES::kUserHeaderOffset + ZetTable::kIdxRecordCount)), 4);
  close(fd);
}

// Every look-up by index of a table with no rights: refused with -2 and
// text, or (text empty) whole.
void ExpectEveryLookUpRefusedOrWhole(const std::string& table, const char* index, const std::string& text) {
  SCOPED_TRACE(std::string(index) + (text.empty() ? " whole" : " refused"));
  const int32_t relation = ZetRltnOpen(table.c_str(), "", editing_test::kTableKey, 0);
  ASSERT_GT(relation, 0) << LastErrorText();
  const int32_t c = ZetTableCreate(relation);
  ASSERT_EQ(ZetTableSetAccess(c, index, 0), 0) << LastErrorText();
  const auto refused = [&](int32_t answer, const char* call) {
    const std::string why = LastErrorText();
    EXPECT_EQ(answer, -2) << call;
    EXPECT_NE(why.find(text), std::string::npos) << call << ": " << why;
  };
  const std::string name = NameOf(2, 0);
  uint8_t exact = 0;
  const int32_t found = ZetTableFindRec(c, index, name.c_str(), &exact);
  if (!text.empty()) refused(found, "ZetTableFindRec");
  const int32_t searched = ZetTableSearch(c, ("NAME = \"" + NameOf(2 * kMarkedKept - 2, 0) + "\"").c_str(), nullptr);
  if (!text.empty()) refused(searched, "ZetTableSearch");
  if (text.empty()) {
    EXPECT_FALSE(ExpectWalkCompleteOrRefused(c, index));
    EXPECT_GT(found, 0);
    EXPECT_LE(found, ZetRltnRecordCount(relation));
    EXPECT_EQ(exact, 1);
    EXPECT_GT(searched, 0);
  } else {
    EXPECT_TRUE(ExpectWalkCompleteOrRefused(c, index));
    refused(ZetTableFirst(c), "ZetTableFirst");
    EXPECT_EQ(ZetTableSetAccess(c, index, 0), 0);
    refused(ZetTableSearch(c, "CODE > 0", nullptr), "ZetTableSearch");
  }
  ZetTableDelete(c);
  EXPECT_EQ(ZetRltnClose(relation), 0);
}

// The killed delete's state: every look-up by its indexes, which wait for
// their rebuild, is refused with the text that names the fix (a search
// answered "nothing found" and a find answered a record past the count
// before); so is one by an index a killed build left saying that it is
// built (no program holds the table: "another program" would never go).
// One whose header says that its pages hold every confirmed change reads
// whole.
TEST_F(ReadersBesideWriter, EveryLookUpByAnIndexAKilledWriterLeftInDoubtIsRefusedWithTheFix) {
  const std::string table = KilledDeleteCopy(TempPath("doubt"));
  const std::string folder = std::filesystem::path(table).parent_path().string();
  for (const char* index : {"NAMEN.IND", "MENGE.IND"})
    ExpectEveryLookUpRefusedOrWhole(table, index, kIndexToRebuild);
  PutIndexFileCount(folder + "/NAMEN.IND", Zet00::kBuildingCount);
  ExpectEveryLookUpRefusedOrWhole(table, "NAMEN.IND", kIndexToRebuild);
  // Rebuilt by an open with rights, then left by a writer killed after its
  // confirmed changes (written here as such a writer writes it).
  const int32_t relation = OpenArticlesAt(table);
  ASSERT_GT(relation, 0) << LastErrorText();
  ASSERT_EQ(ZetRltnClose(relation), 0);
  PutIndexFileCount(folder + "/NAMEN.IND", Zet00::kConfirmedCount - 3);
  ExpectEveryLookUpRefusedOrWhole(table, "NAMEN.IND", "");
  PutIndexFileCount(folder + "/NAMEN.IND", Zet00::kUnsettledCount - 3);
  ExpectEveryLookUpRefusedOrWhole(table, "NAMEN.IND", kIndexToRebuild);
}

// A writer killed between confirmed changes (appends, edits, deletes, each
// confirmed) leaves indexes that a reader with no rights walks whole: their
// files hold every confirmed change. One killed inside a change leaves
// walks whole or refused, never short.
TEST_F(ReadersBesideWriter, AWriterKilledBetweenConfirmedChangesLeavesIndexesReadersWalkWhole) {
  const std::string path = TempPath("confirmed/ARTIKEL.DAT");
  ASSERT_NO_FATAL_FAILURE(MakeMarkedArticles(path));
  const auto changes = [](int32_t, int32_t c) {
    for (int i = 1; i <= 3; ++i) {
      if (ZetTableAppend(c) != 0 || PutRecord(c, 1001 + 2 * i, 0) != 0 ||
          ZetTableSetStr(c, "MENGE", std::to_string(500 + i).c_str()) != 0 || ZetTableAppendConfirm(c) != 0)
        return 40;
    }
    if (ZetTableSetRecNo(c, kMarkedRecords + 1) < 0 || ZetTableEdit(c) != 0 ||
        ZetTableSetStr(c, "MENGE", "777") != 0 || ZetTableEditConfirm(c) != 0)
      return 41;
    if (ZetTableSetRecNo(c, kMarkedRecords + 2) < 0 || ZetTableDeleteRecord(c) < 0) return 42;
    kill(getpid(), SIGSTOP);
    return 0;
  };
  // nth 0: stopped after the changes; else before the change's nth write
  // (or after the changes, when they make fewer).
  int refused = 0;
  for (int nth = 0; nth <= 60; ++nth) {
    SCOPED_TRACE("stopped before change " + std::to_string(nth));
    const std::string copy = TempPath("confirmed-copy");
    std::filesystem::remove_all(copy);
    std::filesystem::copy(std::filesystem::path(path).parent_path(), copy);
    const std::string table = copy + "/ARTIKEL.DAT";
    TStoppedWriter writer = StartWriterStoppedAt(table, nth, changes);
    ASSERT_GT(writer.pid, 0);
    ASSERT_TRUE(writer.stopped) << "writer status " << writer.status;
    ASSERT_EQ(kill(writer.pid, SIGKILL), 0);
    ASSERT_EQ(waitpid(writer.pid, &writer.status, 0), writer.pid);
    const int32_t relation = ZetRltnOpen(table.c_str(), "", editing_test::kTableKey, 0);
    ASSERT_GT(relation, 0) << LastErrorText();
    const int32_t c = ZetTableCreate(relation);
    for (const char* index : {"NAMEN.IND", "MENGE.IND"}) {
      const bool wasRefused = ExpectWalkCompleteOrRefused(c, index);
      if (nth == 0) {
        EXPECT_FALSE(wasRefused) << "killed after its confirmed changes";
      }
      refused += wasRefused ? 1 : 0;
    }
    ZetTableDelete(c);
    ASSERT_EQ(ZetRltnClose(relation), 0);
  }
  std::printf("%d walks by an index refused after kills within the changes\n", refused);
}

// A rebuild in a file of its own (an open with rights of an index that
// waits for it, and whose keys are stale: one still names a record by the
// name it had before an edit the index never took): the reader that holds
// the old file open, whose header the rebuild marked as being built, lets
// it go and reads the new one whole from its next walk on. While the
// writer stands stopped anywhere in that open (also after it took the
// table and before it marked the old file), and while it holds the table
// after its open, every walk of the reader is whole or refused, never
// short.
// The marked articles at path with a stale name index: it holds the first
// record's name as it was before an edit the index never took.
void MakeArticlesWithAStaleNameIndex(const std::string& path) {
  ASSERT_NO_FATAL_FAILURE(MakeMarkedArticles(path));
  const std::string folder = std::filesystem::path(path).parent_path().string();
  std::filesystem::copy_file(folder + "/NAMEN.IND", folder + "/NAMEN.OLD");
  const int32_t relation = OpenArticlesAt(path);
  ASSERT_GT(relation, 0) << LastErrorText();
  const int32_t c = ZetTableCreate(relation);
  ASSERT_EQ(ZetTableSetRecNo(c, 1), 1);
  ASSERT_EQ(ZetTableEdit(c), 0);
  ASSERT_EQ(ZetTableSetStr(c, "NAME", NameOf(2, 1).c_str()), 0);
  ASSERT_EQ(ZetTableEditConfirm(c), 0) << LastErrorText();
  ZetTableDelete(c);
  ASSERT_EQ(ZetRltnClose(relation), 0);
  std::filesystem::rename(folder + "/NAMEN.OLD", folder + "/NAMEN.IND");
}

// A copy of the table of path (its folder) as ARTIKEL.DAT in folder;
// answers the copy's path.
std::string CopyOfTable(const std::string& path, const std::string& folder) {
  std::filesystem::remove_all(folder);
  std::filesystem::copy(std::filesystem::path(path).parent_path(), folder);
  return folder + "/ARTIKEL.DAT";
}

// A copy of the table of path (its folder) as ARTIKEL.DAT in folder whose
// name index waits for its rebuild, as a killed change leaves it; answers
// the copy's path.
std::string CopyWaitingForItsRebuild(const std::string& path, const std::string& folder) {
  const std::string copy = CopyOfTable(path, folder);
  PutIndexFileCount(folder + "/NAMEN.IND", Zet00::kUnsettledCount);
  return copy;
}

TEST_F(ReadersBesideWriter, AReaderBesideARebuildInAFileOfItsOwnIsRefusedUntilItReadsTheNewFile) {
  const std::string path = TempPath("rebuilt/ARTIKEL.DAT");
  ASSERT_NO_FATAL_FAILURE(MakeArticlesWithAStaleNameIndex(path));
  bool stopped = true;
  int stops = 0;
  for (int nth = 1; stopped; ++nth) {
    SCOPED_TRACE("writer's open stopped before change " + std::to_string(nth));
    const std::string table = CopyWaitingForItsRebuild(path, TempPath("rebuild"));
    // The writer forks before the reader opens (a child takes over the
    // tables open at the fork) and opens once the reader walked; opened,
    // it says so and stops itself, holding the table.
    int go[2], opened[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(opened), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      char byte = 0;
      close(go[1]);
      close(opened[0]);
      if (read(go[0], &byte, 1) != 1) _exit(2);
      platform::PauseAtChange(nth);
      const int32_t w = OpenArticlesAt(table);
      platform::PauseAtChange(0);
      if (w <= 0) std::fprintf(stderr, "writer's open: %s\n", LastErrorText().c_str());
      if (w > 0 && (write(opened[1], "o", 1) != 1 || kill(getpid(), SIGSTOP) != 0)) _exit(3);
      _exit(w > 0 && ZetRltnClose(w) == 0 ? 0 : 1);
    }
    close(go[0]);
    close(opened[1]);
    const int32_t relation = ZetRltnOpen(table.c_str(), "", editing_test::kTableKey, 0);
    ASSERT_GT(relation, 0) << LastErrorText();
    const int32_t c = ZetTableCreate(relation);
    EXPECT_TRUE(ExpectWalkCompleteOrRefused(c, "NAMEN.IND"));
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, WUNTRACED), writer);
    ASSERT_TRUE(WIFSTOPPED(status)) << "writer status " << status;
    // The writer wrote its byte before it stopped itself.
    const int flags = fcntl(opened[0], F_GETFL);
    ASSERT_EQ(fcntl(opened[0], F_SETFL, flags | O_NONBLOCK), 0);
    char byte = 0;
    stopped = read(opened[0], &byte, 1) != 1;
    close(opened[0]);
    ExpectWalkCompleteOrRefused(c, "NAMEN.IND");
    if (stopped) {
      ++stops;
      ASSERT_EQ(kill(writer, SIGKILL), 0);
      ASSERT_EQ(waitpid(writer, &status, 0), writer);
    } else {
      // The rebuilt files took the old ones' places: the reader's walk
      // beside the writer may be cut short, the one after reads the new
      // file whole, while the writer holds the table and once it let go.
      EXPECT_FALSE(ExpectWalkCompleteOrRefused(c, "NAMEN.IND"));
      ASSERT_EQ(kill(writer, SIGCONT), 0);
      ASSERT_EQ(waitpid(writer, &status, 0), writer);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
      EXPECT_FALSE(ExpectWalkCompleteOrRefused(c, "NAMEN.IND"));
    }
    ZetTableDelete(c);
    ASSERT_EQ(ZetRltnClose(relation), 0);
  }
  EXPECT_GT(stops, 2);
}

// ---------------------------------------------------------------------------
// Each part of a reader's judgement of an index, met at the very moment it
// is there for
//
// A writer process stops itself (SIGSTOP) at moments of the builds of the
// name index (Zet00::BuildMomentHook), and the reader lets it go on to its
// next stop at moments of its careful steps (Zet01::StepMomentHook): so a
// writer's build falls exactly into a reader's look at the index or into
// a try of its step.

// The build moments (a bit per Zet00::TBuildMoment) at which the writer
// process stops itself, for the name index.
uint32_t g_heldBuildMoments = 0;

void StopAtHeldBuildMoment(Zet00::TBuildMoment moment, std::string_view path) {
  if ((g_heldBuildMoments >> unsigned(moment) & 1u) != 0 && path.ends_with("NAMEN.IND")) raise(SIGSTOP);
}

// A writer process that stops itself at moments of its own.
struct THeldWriter {
  pid_t pid = -1;
  int status = 0;
  bool stopped = false;
  THeldWriter() = default;
  THeldWriter(const THeldWriter&) = delete;
  THeldWriter& operator=(const THeldWriter&) = delete;
  ~THeldWriter() {
    if (pid <= 0 || (!stopped && (WIFEXITED(status) || WIFSIGNALED(status)))) return;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  // Lets the writer go on to its next stop or its end; answers whether it
  // stopped again.
  bool GoOn() {
    if (!stopped) return false;
    stopped = false;
    if (kill(pid, SIGCONT) == 0 && waitpid(pid, &status, WUNTRACED) == pid) stopped = WIFSTOPPED(status);
    return stopped;
  }
  bool Ended() const { return !stopped && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// Forks a writer that stops itself at the build moments held (a bit per
// moment) and runs work, which answers its exit status; answers once it
// stopped the first time or ended.
void StartHeldWriter(THeldWriter& w, uint32_t heldMoments, const std::function<int()>& work) {
  w.pid = fork();
  if (w.pid == 0) {
    Zet01::StepMomentHook = nullptr;
    g_heldBuildMoments = heldMoments;
    Zet00::BuildMomentHook = StopAtHeldBuildMoment;
    _exit(work());
  }
  if (w.pid > 0 && waitpid(w.pid, &w.status, WUNTRACED) == w.pid) w.stopped = WIFSTOPPED(w.status);
}

uint32_t Held(Zet00::TBuildMoment moment) { return 1u << unsigned(moment); }

// What the reader does at the moments of its careful steps: each entry
// runs once, at the first moment of its kind after the entry before it ran.
std::vector<std::pair<Zet01::TStepMoment, std::function<void()>>> g_stepScript;
size_t g_stepScriptAt = 0;

void RunStepScript(Zet01::TStepMoment moment) {
  if (g_stepScriptAt >= g_stepScript.size() || g_stepScript[g_stepScriptAt].first != moment) return;
  g_stepScript[g_stepScriptAt++].second();
}

// While it lives, the reader follows the script it was given (from its
// next careful step on); the hooks go with it.
struct TStepScript {
  explicit TStepScript(std::vector<std::pair<Zet01::TStepMoment, std::function<void()>>> script = {}) {
    Follow(std::move(script));
    Zet01::StepMomentHook = RunStepScript;
  }
  ~TStepScript() {
    Zet01::StepMomentHook = nullptr;
    Zet00::BuildMomentHook = nullptr;
    g_stepScript.clear();
    g_stepScriptAt = 0;
  }
  TStepScript(const TStepScript&) = delete;
  TStepScript& operator=(const TStepScript&) = delete;
  static void Follow(std::vector<std::pair<Zet01::TStepMoment, std::function<void()>>> script) {
    g_stepScript = std::move(script);
    g_stepScriptAt = 0;
  }
  static bool Done() { return g_stepScriptAt == g_stepScript.size(); }
};

// The count the header of an index file says now.
int32_t IndexFileCount(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  uint8_t raw[4] = {};
  const off_t at = off_t(BTREES::kUserHeaderOffset + ZetTable::kIdxRecordCount);
  const bool read = fd >= 0 && pread(fd, raw, sizeof raw, at) == 4;
  if (fd >= 0) close(fd);
  return read ? int32_t(uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24)
              : 0;
}

// A writer's open rebuilds the stale name index that waits for it in a
// file of its own. A reader whose first look at the index falls in that
// open is refused: nothing in the index file tells its stale keys from a
// change under way but the mark the rebuild puts there, and before it only
// the table's opening byte the writer holds tells that it still opens the
// table. Cases, the writer's open stopped:
//   - right after it took the table, before its first write (its opening
//     byte held);
//   - right before the new file takes the old one's place (the old file
//     says that it is being built, and the opening byte is held);
//   - there, by a writer that takes no opening byte (as a program that
//     knows nothing of it): only the old file's mark tells.
// Once the writer's open ended, the reader's next walk but one reads the
// new file whole.
TEST_F(ReadersBesideWriter, AReaderFirstLookingWhileAWritersOpenRebuildsTheIndexIsRefused) {
  const std::string path = TempPath("stale/ARTIKEL.DAT");
  ASSERT_NO_FATAL_FAILURE(MakeArticlesWithAStaleNameIndex(path));
  struct Case {
    const char* what;
    int pauseAtChange;
    uint32_t heldMoments;
    bool openingByte;
  };
  const uint32_t beforeRename = Held(Zet00::TBuildMoment::kBeforeRename);
  for (const Case& k : {Case{"right after it took the table", 1, 0, true},
                        Case{"right before the new file takes the old one's place", 0, beforeRename, true},
                        Case{"there, with no opening byte", 0, beforeRename, false}}) {
    SCOPED_TRACE(std::string("writer's open stopped ") + k.what);
    const std::string table = CopyWaitingForItsRebuild(path, TempPath("stale-rebuilt"));
    TStepScript hooksOff;
    THeldWriter writer;
    StartHeldWriter(writer, k.heldMoments, [&] {
      Zet01::SetOpeningByte(k.openingByte);
      platform::PauseAtChange(k.pauseAtChange);
      const int32_t w = OpenArticlesAt(table);
      platform::PauseAtChange(0);
      return w > 0 && ZetRltnClose(w) == 0 ? 0 : 1;
    });
    ASSERT_TRUE(writer.stopped) << "writer status " << writer.status;
    const int32_t relation = ZetRltnOpen(table.c_str(), "", editing_test::kTableKey, 0);
    ASSERT_GT(relation, 0) << LastErrorText();
    const int32_t c = ZetTableCreate(relation);
    EXPECT_TRUE(ExpectWalkCompleteOrRefused(c, "NAMEN.IND"));
    EXPECT_FALSE(writer.GoOn());
    EXPECT_TRUE(writer.Ended()) << "writer status " << writer.status;
    ExpectWalkCompleteOrRefused(c, "NAMEN.IND");
    EXPECT_FALSE(ExpectWalkCompleteOrRefused(c, "NAMEN.IND"));
    ZetTableDelete(c);
    ASSERT_EQ(ZetRltnClose(relation), 0);
  }
}

// A try of a reader's step stands only over a tree no build in place
// touched while it was read: the index file's mark read before and after
// it is of one build. The writer deletes the last record three times, each
// delete building the indexes anew in place. Cases:
//   - the first try of a step reads the name index's tree cleared by the
//     first build, which ends before the mark after the try is read; the
//     second try, the same way, the tree of the second build. Both find
//     no key (the end) and agree: only the marks, each build's count a
//     generation on from the one before, tell that neither stands;
//   - a walk begins while the third build stands with the tree cleared
//     (the mark says so before and after every try, and each finds no
//     key).
// Every walk is whole or cut short, never short of a record nobody
// touched with the normal end.
TEST_F(ReadersBesideWriter, AStepOverATreeABuildInPlaceClearedDoesNotStand) {
  const std::string table = TempPath("in-place/ARTIKEL.DAT");
  ASSERT_NO_FATAL_FAILURE(MakeMarkedArticles(table));
  TStepScript hooks;
  THeldWriter writer;
  StartHeldWriter(writer, Held(Zet00::TBuildMoment::kCleared) | Held(Zet00::TBuildMoment::kBuilt), [&] {
    Zet01::SetPlannedKeyFollow(Zet01::TKeyFollow::ByBuild);
    const int32_t w = OpenArticlesAt(table);
    const int32_t c = w > 0 ? ZetTableCreate(w) : -1;
    if (c <= 0) return 30;
    // Held until the reader opened.
    raise(SIGSTOP);
    for (int round = 0; round < 3; ++round) {
      const int32_t last = ZetRltnRecordCount(w);
      if (ZetTableSetRecNo(c, last) != last || ZetTableToggleMark(c) < 0) return 31;
      if (ZetTableDeleteMarkedRecs(c, nullptr, 0) != 0 || ZetRltnRecordCount(w) != last - 1) return 32;
    }
    ZetTableDelete(c);
    return ZetRltnClose(w) == 0 ? 0 : 33;
  });
  ASSERT_TRUE(writer.stopped) << "writer status " << writer.status;
  const int32_t relation = ZetRltnOpen(table.c_str(), "", editing_test::kTableKey, 0);
  ASSERT_GT(relation, 0) << LastErrorText();
  const int32_t c = ZetTableCreate(relation);
  ASSERT_EQ(ZetTableSetAccess(c, "NAMEN.IND", 0), 0) << LastErrorText();
  {
    SCOPED_TRACE("a build in place within each of two tries");
    const auto goOn = [&] { EXPECT_TRUE(writer.GoOn()) << "writer status " << writer.status; };
    const TCodeWalk w = WalkCodes(c, 4 * kMarkedRecords, 20, [&] {
      TStepScript::Follow({{Zet01::TStepMoment::kBeforeTry, goOn},
                           {Zet01::TStepMoment::kAfterTry, goOn},
                           {Zet01::TStepMoment::kBeforeTry, goOn},
                           {Zet01::TStepMoment::kAfterTry, goOn}});
    });
    EXPECT_TRUE(TStepScript::Done());
    int interrupted = 0;
    ExpectCompleteWalk(w, StayingCodes(), true, interrupted);
  }
  {
    SCOPED_TRACE("a walk while a build in place stands with the tree cleared");
    ASSERT_TRUE(writer.GoOn()) << "writer status " << writer.status;
    EXPECT_EQ(IndexFileCount(std::filesystem::path(table).parent_path().string() + "/NAMEN.IND"),
              Zet00::kBuildingCount);
    EXPECT_TRUE(ExpectWalkCompleteOrRefused(c, "NAMEN.IND"));
  }
  while (writer.GoOn()) {
  }
  EXPECT_TRUE(writer.Ended()) << "writer status " << writer.status;
  EXPECT_FALSE(ExpectWalkCompleteOrRefused(c, "NAMEN.IND"));
  ZetTableDelete(c);
  ASSERT_EQ(ZetRltnClose(relation), 0);
}

// A reader finds the name index in doubt while a writer holds the table in
// the middle of a change of a record's name; right after that look at the
// mark the writer ends the change, settles the index and lets the table
// go, before the reader asks whether a writer holds it. What stands once
// none does is a settled index: the walk reads it whole, never refused as
// an index left for a rebuild.
TEST_F(ReadersBesideWriter, AnIndexSettledBetweenTheReadersLookAndItsAskingForAWriterIsWalkedWhole) {
  const std::string path = TempPath("settled/ARTIKEL.DAT");
  ASSERT_NO_FATAL_FAILURE(MakeMarkedArticles(path));
  const auto renameFirst = [](int32_t, int32_t c) {
    const bool renamed = ZetTableSetRecNo(c, 1) == 1 && ZetTableEdit(c) == 0 &&
                         ZetTableSetStr(c, "NAME", NameOf(2, 1).c_str()) == 0 && ZetTableEditConfirm(c) == 0;
    return renamed ? 0 : 21;
  };
  // The first write of the change before which the name index says that a
  // change is under way.
  bool found = false;
  for (int nth = 1; !found; ++nth) {
    SCOPED_TRACE("writer stopped before change " + std::to_string(nth));
    const std::string table = CopyOfTable(path, TempPath("settled-copy"));
    TStoppedWriter writer = StartWriterStoppedAt(table, nth, renameFirst);
    ASSERT_TRUE(writer.stopped) << "the change never left the index in doubt; writer status " << writer.status;
    const int32_t count = IndexFileCount(TempPath("settled-copy") + "/NAMEN.IND");
    found = Zet00::IsUnsettledCount(count) && !Zet00::IsConfirmedCount(count) && count != Zet00::kBuildingCount;
    if (!found) {
      ASSERT_EQ(kill(writer.pid, SIGKILL), 0);
      ASSERT_EQ(waitpid(writer.pid, &writer.status, 0), writer.pid);
      continue;
    }
    const int32_t relation = ZetRltnOpen(table.c_str(), "", editing_test::kTableKey, 0);
    ASSERT_GT(relation, 0) << LastErrorText();
    const int32_t c = ZetTableCreate(relation);
    ASSERT_EQ(ZetTableSetAccess(c, "NAMEN.IND", 0), 0) << LastErrorText();
    TStepScript script({{Zet01::TStepMoment::kMarkRead, [&] { ContinueWriter(writer); }}});
    const TCodeWalk w = WalkCodes(c, 4 * kMarkedRecords);
    EXPECT_TRUE(TStepScript::Done());
    int interrupted = 0;
    ExpectCompleteWalk(w, StayingCodes(), true, interrupted);
    EXPECT_EQ(interrupted, 0);
    EXPECT_TRUE(WIFEXITED(writer.status) && WEXITSTATUS(writer.status) == 0) << "writer status " << writer.status;
    ZetTableDelete(c);
    ASSERT_EQ(ZetRltnClose(relation), 0);
  }
}

}  // namespace
