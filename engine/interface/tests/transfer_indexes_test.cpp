// Imports, exports and replaces on a table with indexes, tried as a user
// moving data in and out meets them: after every run, stopped or not, each
// index holds exactly the keys of the table's records, and a bad file never
// leaves a wrong value behind.
//
// ARTIKEL (engine/storage/tests/editing_test_util.h): NR auto number, CODE
// (the unique identifier index), NAME S20 (NAMEN.IND), MENGE I (MENGE.IND,
// descending), NOTIZ memo, BILD blob.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/base/common.h"
#include "engine/interface/include/zetcore.h"
#include "engine/interface/tests/interface_test_util.h"
#include "engine/storage/tests/editing_test_util.h"
#include "engine/storage/zet01_open.h"
#include "platform/files.h"

namespace {

using interface_test::AddArticle;
using interface_test::Field;
using interface_test::InterfaceTest;

// CODE, NAME, MENGE, NOTIZ from columns 1 to 4.
std::vector<int16_t> ArticleMap() {
  std::vector<int16_t> map(1000, 0);
  for (int16_t k = 1; k <= 4; ++k) map[size_t(k)] = k;
  return map;
}

// The last error's number (negative) and text.
std::pair<int32_t, std::string> LastError() {
  char text[256];
  const int32_t e = ZetGetLastError(text, sizeof text - 1);
  return {e, text};
}

// Asks for a break at the given call of the progress procedure (as Ctrl+U
// seen while a run goes on does), and answers "stop" from then on.
int g_calls = 0, g_breakAt = 0;
int32_t BreakAt(int32_t, int32_t) {
  if (++g_calls < g_breakAt || g_breakAt == 0) return 0;
  Common::BreakRequested = true;
  return 1;
}

class TransferIndexes : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    relation_ = OpenArticles();
    cursor_ = ZetTableCreate(relation_);
    for (int k = 1; k <= 5; ++k) ASSERT_EQ(AddArticle(cursor_, k, "Alt" + std::to_string(k), k), 0);
  }
  int32_t Import(const std::string& text, ZetProgressProc progress = nullptr) {
    const std::string file = WriteTemp("in.txt", text);
    const std::vector<int16_t> map = ArticleMap();
    return ZetTableImport(cursor_, "", file.c_str(), "", 0, 0, map.data(), 0, 1, progress, 0);
  }
  // Every record as it was written: code k named "N<k>" with amount k % 50
  // (the five old ones "Alt<k>" with amount k, or as a replace left them).
  void ExpectWholeRecords(int amountAdded) {
    for (const editing_test::Article& a : editing_test::ScanArticles(relation_)) {
      SCOPED_TRACE(a.code);
      if (a.code <= 5) continue;
      EXPECT_EQ(a.name, "N" + std::to_string(a.code));
      EXPECT_EQ(a.menge, a.code % 50 + amountAdded);
      EXPECT_NE(a.notiz, 0u) << "the memo of each imported record";
    }
  }
  int32_t relation_ = 0, cursor_ = 0;
};

// Lines from .. from + count - 1: code k, name "N<k>", amount k % 50, a memo.
std::string Lines(int from, int count) {
  std::string text;
  for (int k = from; k < from + count; ++k)
    text += std::to_string(k) + ";N" + std::to_string(k) + ";" + std::to_string(k % 50) + ";Notiz " +
            std::to_string(k) + "\r\n";
  return text;
}

// Imports and replaces stopped half way (a break, a duplicate code in the
// identifier index, a value that fails) keep whole records only, and every
// index of the table agrees with them.
TEST_F(TransferIndexes, StoppedRunsLeaveWholeRecordsAndAgreeingIndexes) {
  g_calls = 0, g_breakAt = 200;
  EXPECT_EQ(Import(Lines(6, 1000), BreakAt), -203);
  EXPECT_EQ(LastError().first, -114);
  const int32_t afterBreak = ZetRltnRecordCount(relation_);
  EXPECT_GT(afterBreak, 5 + 150);
  EXPECT_LT(afterBreak, 5 + 1000);
  ExpectWholeRecords(0);
  editing_test::ExpectIndexesAgree(relation_);

  // The identifier index refuses code 3 on the third line.
  const int32_t before = ZetRltnRecordCount(relation_);
  EXPECT_EQ(Import(Lines(5000, 2) + "3;N3;3;x\r\n" + Lines(5002, 2)), -203);
  // The stop tells its reason (the index that refused) after the count.
  EXPECT_EQ(LastError(), (std::pair<int32_t, std::string>{-30, "Erfolgreich importiert: 2, Doppelter Eintrag: ARTIKEL.ID"}));
  EXPECT_EQ(ZetRltnRecordCount(relation_), before + 2);
  ExpectWholeRecords(0);
  editing_test::ExpectIndexesAgree(relation_);

  EXPECT_EQ(Import(Lines(6000, 2) + "6002;N6002;viele;x\r\n"), -203);
  EXPECT_EQ(LastError().second, "Erfolgreich importiert: 2, Feld: MENGE, Illegale Zahlenkonstante: viele");
  ExpectWholeRecords(0);
  editing_test::ExpectIndexesAgree(relation_);

  // A replace of an indexed field cancelled from its progress.
  g_calls = 0, g_breakAt = 10;
  const int32_t changed = ZetTableReplace(cursor_, "CODE > 5", "MENGE := MENGE + 100", BreakAt, 0);
  EXPECT_GT(changed, 0);
  EXPECT_LT(changed, ZetRltnRecordCount(relation_) - 5);
  editing_test::ExpectIndexesAgree(relation_);
  // Every record changed whole or not at all; the rest are changed now.
  g_breakAt = 0;
  EXPECT_EQ(ZetTableReplace(cursor_, "CODE > 5 AND MENGE < 100", "MENGE := MENGE + 100", nullptr, 0),
            ZetRltnRecordCount(relation_) - 5 - changed);
  ExpectWholeRecords(100);
  editing_test::ExpectIndexesAgree(relation_);

  // A replace that would give two records one code stops at the second.
  EXPECT_EQ(ZetTableReplace(cursor_, "", "CODE := 7", nullptr, 0), 0);
  EXPECT_EQ(LastError().first, -30) << "Doppelter Eintrag";
  editing_test::ExpectIndexesAgree(relation_);
}

// What a piece of work syncs (by the file's extension) and writes (by the
// file's name).
struct TFileWork {
  std::map<std::string, int> syncs, writes;
  int Syncs(bool withGuard = true) const {
    int n = 0;
    for (const auto& [ext, count] : syncs)
      if (withGuard || ext != ".$$W") n += count;
    return n;
  }
};
template <typename Work>
TFileWork Traced(Work work) {
  platform::StartJournal();
  work();
  TFileWork seen;
  for (const platform::JournalEntry& e : platform::StopJournal()) {
    // A directory's sync counts under "/".
    const std::string ext =
        std::filesystem::is_directory(e.path) ? "/" : std::filesystem::path(e.path).extension().string();
    if (e.kind == platform::JournalEntry::Kind::Sync) ++seen.syncs[ext];
    if (e.kind == platform::JournalEntry::Kind::Write) ++seen.writes[std::filesystem::path(e.path).filename().string()];
  }
  return seen;
}

// A run (an import, a replacement that changes an indexed field, one that
// changes no key, an export into a table) syncs about as often for 400
// records as for 100, a few times: its syncs do not grow with its records.
// The records of a replacement that cross a page of the file are named in
// the run's journal (the guard file), synced once for the run. A delete of
// marked records (half of the records the run's import appended, each
// moving a later one into its place) goes out as one batch of deletes,
// named in the journal and synced once.
TEST_F(TransferIndexes, BulkRunsSyncPerRunNotPerRecord) {
  std::vector<TFileWork> runs[2];
  for (int size : {100, 400}) {
    // Each size's runs begin with the indexes settled (the confirmed
    // appends of the set-up and the runs before leave them unsettled).
    ASSERT_EQ(Zet01::FlushTable(relation_, true), 0);
    std::vector<TFileWork>& work = runs[size == 400];
    work.push_back(Traced([&] { EXPECT_EQ(Import(Lines(10 * size, size)), 0); }));
    work.push_back(Traced([&] { EXPECT_EQ(ZetTableReplace(cursor_, "CODE > 5", "MENGE := MENGE + 1", nullptr, 0), 
                                          ZetRltnRecordCount(relation_) - 5); }));
    work.push_back(Traced([&] { EXPECT_GT(ZetTableReplace(cursor_, "", "NOTIZ := NOTIZ", nullptr, 0), -1); }));
    const std::string copy = TempPath("KOPIE" + std::to_string(size) + ".DAT");
    work.push_back(Traced([&] { EXPECT_EQ(ZetTableExport(cursor_, "", copy.c_str(), 4, 0, 0, nullptr), 0); }));
    const std::string marked = "CODE >= " + std::to_string(10 * size) + " AND CODE < " + std::to_string(10 * size + size / 2);
    ASSERT_EQ(ZetTableMark(cursor_, marked.c_str(), 1, nullptr), size / 2);
    const int32_t before = ZetRltnRecordCount(relation_);
    work.push_back(Traced([&] { EXPECT_EQ(ZetTableDeleteMarkedRecs(cursor_, nullptr, 0), 0); }));
    EXPECT_EQ(ZetRltnRecordCount(relation_), before - size / 2);
    editing_test::ExpectIndexesAgree(relation_);
    SCOPED_TRACE(size);
    for (const TFileWork& w : work) {
      EXPECT_LE(w.Syncs(false), 20) << [&] { std::string t; for (const auto& [e, c] : w.syncs) t += e + "=" + std::to_string(c) + " "; return t; }();
      EXPECT_LE(w.syncs.count(".$$W") ? w.syncs.at(".$$W") : 0, 1);
    }
    // The replacement's records cross pages: the journal took them.
    EXPECT_GT(work[1].writes.count("ARTIKEL.$$W") ? work[1].writes.at("ARTIKEL.$$W") : 0, 0);
    EXPECT_EQ(work[1].syncs.count(".$$W") ? work[1].syncs.at(".$$W") : 0, 1);
    // So did the deletes.
    EXPECT_GT(work[4].writes.count("ARTIKEL.$$W") ? work[4].writes.at("ARTIKEL.$$W") : 0, 0);
  }
  for (size_t k = 0; k < runs[0].size(); ++k) EXPECT_LE(std::abs(runs[0][k].Syncs(false) - runs[1][k].Syncs(false)), 2) << k;
}

// A run leaves the indexes it changed unsettled, as a confirmed change
// does: the first run after they were settled marks the one whose keys it
// changes (MENGE.IND, a sync of its file before its pages change), a second
// run syncs no index file at all, and the flush that settles (at close,
// here asked for) syncs it once. Every index agrees with the records
// throughout.
TEST_F(TransferIndexes, RunsLeaveTheirIndexesUnsettledUntilAFlushSettlesThem) {
  ASSERT_EQ(Zet01::FlushTable(relation_, true), 0);
  ASSERT_EQ(Import(Lines(6, 300)), 0);
  ASSERT_EQ(Zet01::FlushTable(relation_, true), 0);
  const auto replace = [&] {
    EXPECT_EQ(ZetTableReplace(cursor_, "CODE > 5", "MENGE := MENGE + 1", nullptr, 0), 300);
  };
  const auto indexSyncs = [](const TFileWork& w) {
    int n = 0;
    for (const char* ext : {".IND", ".ID", ".INR"}) n += w.syncs.count(ext) ? w.syncs.at(ext) : 0;
    return n;
  };
  const TFileWork first = Traced(replace);
  editing_test::ExpectIndexesAgree(relation_);
  const TFileWork second = Traced(replace);
  editing_test::ExpectIndexesAgree(relation_);
  const TFileWork settle = Traced([&] { ASSERT_EQ(Zet01::FlushTable(relation_, true), 0); });
  EXPECT_EQ(indexSyncs(first), 1);
  EXPECT_EQ(indexSyncs(second), 0);
  EXPECT_EQ(indexSyncs(settle), 1);
  ExpectWholeRecords(2);
  editing_test::ExpectIndexesAgree(relation_);
}

// A confirmed edit writes and syncs the indexes whose keys it changes, and
// leaves every other index file alone.
TEST_F(TransferIndexes, ConfirmedEditWritesOnlyTheIndexesItsKeysChange) {
  ASSERT_GE(ZetTableFirst(cursor_), 0);
  const TFileWork edit = Traced([&] {
    ASSERT_EQ(ZetTableEdit(cursor_), 0);
    ASSERT_EQ(ZetTableSetStr(cursor_, "NAME", "Neu"), 0);
    ASSERT_EQ(ZetTableEditConfirm(cursor_), 0);
  });
  for (const auto& [name, count] : edit.writes)
    EXPECT_TRUE(name == "ARTIKEL.DAT" || name == "NAMEN.IND" || name == "ARTIKEL.$$W") << name << " written " << count;
  EXPECT_LE(edit.Syncs(), 6);
  EXPECT_EQ(Field(cursor_, "NAME"), "Neu");
  editing_test::ExpectIndexesAgree(relation_);
}

// One confirmed change syncs what its promise needs and no more. The first
// change after the indexes were settled marks each index whose keys it
// changes unsettled (a sync of that index file before its pages change);
// later changes leave the index files unsynced, their pages written. An
// append syncs its record before the count that takes it in, an edit in
// place of a key syncs nothing, a delete syncs the record it moves before
// the smaller count and that count before it cuts the file (the record
// guard's own syncs are bounded apart). A
// file nothing was written to is not synced. The flush that settles (at
// close, at the end of a run, here asked for) syncs the records where they
// were written since and each unsettled index once.
TEST_F(TransferIndexes, ConfirmedChangesSyncOnlyWhatTheirPromiseNeeds) {
  const auto settle = [&] { ASSERT_EQ(Zet01::FlushTable(relation_, true), 0); };
  const auto append = [&](int code) { return [this, code] { ASSERT_EQ(AddArticle(cursor_, code, "Neu", 7), 0); }; };
  const auto rename = [&](const char* name) {
    return [this, name] {
      ASSERT_EQ(ZetTableEdit(cursor_), 0);
      ASSERT_EQ(ZetTableSetStr(cursor_, "NAME", name), 0);
      ASSERT_EQ(ZetTableEditConfirm(cursor_), 0);
    };
  };
  // The first record goes; the last one moves into its place.
  const auto remove = [&] {
    ASSERT_GE(ZetTableFirst(cursor_), 0);
    ASSERT_GE(ZetTableDeleteRecord(cursor_), 0);
  };
  using Syncs = std::map<std::string, int>;
  const Syncs indexes = {{".ID", 1}, {".INR", 1}, {".IND", 2}};
  Syncs everyIndex = indexes;
  everyIndex[".DAT"] = 1;
  struct Case {
    const char* what;
    std::function<void()> change;
    Syncs syncs;  // by extension; the guard file's and the directory's apart
  };
  const Case cases[] = {
      {"settling after the set-up's appends", settle, everyIndex},
      {"first append", append(100), everyIndex},
      {"next append", append(101), {{".DAT", 1}}},
      {"edit of a key", rename("Anders"), {}},
      {"delete", remove, {{".DAT", 3}}},
      {"settling after the delete, which synced its records", settle, indexes},
      {"first edit of a key", rename("Berta"), {{".IND", 1}}},
      {"next edit of a key", rename("Carla"), {}},
      {"settling after the edits", settle, {{".DAT", 1}, {".IND", 1}}},
      {"settling once more", settle, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TFileWork work = Traced(c.change);
    Syncs seen, guard;
    for (const auto& [ext, count] : work.syncs) (ext == ".$$W" || ext == "/" ? guard : seen)[ext] = count;
    EXPECT_EQ(seen, c.syncs);
    for (const auto& [ext, count] : guard) EXPECT_LE(count, 1) << ext;
    EXPECT_EQ(work.writes.count("ARTIKEL.MMO") + work.writes.count("ARTIKEL.BLB"), 0u);
  }
  editing_test::ExpectIndexesAgree(relation_);
}

// A delete of marked records ends with its journal removed and no sync of
// the directory for that: the run syncs what its batch of deletes needs and
// no more. The first append after it, which takes the count up again,
// syncs the directory once (the removal durable before the count could
// reach the journal's count before, which would have an open after a power
// loss finish the deletes again over the records appended); the appends
// after it sync no directory.
TEST_F(TransferIndexes, ADeleteRunSyncsTheRemovalOfItsJournalOnlyBeforeTheCountRises) {
  ASSERT_EQ(Zet01::FlushTable(relation_, true), 0);
  ASSERT_EQ(Import(Lines(1000, 200)), 0);
  ASSERT_EQ(Zet01::FlushTable(relation_, true), 0);
  ASSERT_EQ(ZetTableMark(cursor_, "CODE >= 1000 AND CODE < 1100", 1, nullptr), 100);
  const TFileWork deletes = Traced([&] { EXPECT_EQ(ZetTableDeleteMarkedRecs(cursor_, nullptr, 0), 0); });
  const TFileWork first = Traced([&] { ASSERT_EQ(AddArticle(cursor_, 5000, "Neu", 7), 0); });
  const TFileWork next = Traced([&] { ASSERT_EQ(AddArticle(cursor_, 5001, "Neu", 7), 0); });
  const auto syncsOf = [](const TFileWork& w, const char* ext) { return w.syncs.count(ext) ? w.syncs.at(ext) : 0; };
  // The journal's creation, its sync and the table's twice (the places,
  // then the count): no more than before its removal was looked after, and
  // none for the cut behind the count at the run's end.
  EXPECT_EQ(syncsOf(deletes, "/"), 1);
  EXPECT_EQ(syncsOf(deletes, ".$$W"), 1);
  EXPECT_EQ(syncsOf(deletes, ".DAT"), 2);
  // A replacement over the records after it: its journal made again (and
  // its directory entry), the table synced once; the next one writes over
  // the journal kept.
  for (const int made : {1, 0}) {
    const TFileWork replaced =
        Traced([&] { EXPECT_EQ(ZetTableReplace(cursor_, "CODE > 5", "MENGE := MENGE + 1", nullptr, 0), 102); });
    SCOPED_TRACE(made);
    EXPECT_EQ(syncsOf(replaced, "/"), made);
    EXPECT_EQ(syncsOf(replaced, ".$$W"), 1);
    EXPECT_EQ(syncsOf(replaced, ".DAT"), 1);
  }
  EXPECT_EQ(syncsOf(first, "/"), 1);
  EXPECT_EQ(syncsOf(next, "/"), 0);
  editing_test::ExpectIndexesAgree(relation_);
}

// A table closed while the removal of a delete run's journal waits for the
// sync of its directory (no count rose since): when that sync fails, a
// power loss may bring the journal back, and an open after it would finish
// the deletes over the records another program appended meanwhile. The
// close says so, a write error naming the table, whichever way it closes:
// both answer the error and leave its text.
TEST_F(TransferIndexes, AFailedSyncOfTheRemovedJournalsDirectoryFailsTheClose) {
  const struct {
    const char* name;
    std::function<int32_t(int32_t relation)> close;
    int32_t answer;
  } closes[] = {
      {"ZetRltnClose", [](int32_t relation) { return ZetRltnClose(relation); }, -3},
      {"ZetRltnCloseAll", [](int32_t) { return ZetRltnCloseAll(); }, -3},
  };
  int from = 1000;
  for (const auto& c : closes) {
    SCOPED_TRACE(c.name);
    if (ZetTable::OpenCount() == 0) {
      relation_ = OpenArticles();
      cursor_ = ZetTableCreate(relation_);
    }
    ASSERT_EQ(Import(Lines(from, 100)), 0);
    ASSERT_EQ(Zet01::FlushTable(relation_, true), 0);
    const std::string selection = "CODE >= " + std::to_string(from) + " AND CODE < " + std::to_string(from + 50);
    from += 1000;
    ASSERT_EQ(ZetTableMark(cursor_, selection.c_str(), 1, nullptr), 50);
    ASSERT_EQ(ZetTableDeleteMarkedRecs(cursor_, nullptr, 0), 0);
    // All written and synced: the directory's is the close's one sync.
    ASSERT_EQ(Zet01::FlushTable(relation_, true), 0);
    Common::ResetLastError();
    platform::InjectFileFault(platform::FileOp::Sync, 1, platform::kDosWriteFault);
    EXPECT_EQ(c.close(relation_), c.answer);
    platform::ResetFileFaults();
    const auto [error, text] = LastError();
    EXPECT_EQ(error, -3);
    EXPECT_NE(text.find("ARTIKEL.DAT"), std::string::npos) << text;
    EXPECT_EQ(ZetTable::OpenCount(), 0);
  }
}

}  // namespace

namespace {

// Random articles: names in mixed case, with umlauts, empty; amounts with
// repeats (codes 6.. on, after the five of the fixture).
std::string RandomLines(std::mt19937& rng, int from, int count) {
  const std::vector<std::string> names = {"M\xFCller", "m\xFCller", "MUELLER", "\xC4rger", "\xE4rger",
                                          "", "Zoe", "zoe", "Stra\xDF" "e"};
  std::string text;
  for (int k = from; k < from + count; ++k)
    text += std::to_string(k) + ";" + names[rng() % names.size()] + ";" + std::to_string(rng() % 7) + ";N" +
            std::to_string(k) + "\r\n";
  return text;
}

}  // namespace

// Replacements and confirmed edits over random records, changing key
// fields (the identifier, a text, a descending number), other fields only,
// or nothing, each over a random selection: after each, every index holds
// exactly the keys of the records as stored.
TEST_F(TransferIndexes, RandomReplacementsAndEditsKeepEveryIndexInStep) {
  std::mt19937 rng(23);
  ASSERT_EQ(Import(RandomLines(rng, 6, 150)), 0) << LastError().second;
  ASSERT_EQ(ZetRltnRecordCount(relation_), 155);
  editing_test::ExpectIndexesAgree(relation_);
  const std::vector<std::string> assignments = {
      "MENGE := MENGE + 1",         "MENGE := MENGE",          "NAME := \"\xDC" "ber\"",
      "NAME := \"\"",               "NAME := \"m\xFCller\"",   "CODE := CODE + 10000",
      "CODE := CODE - 10000",       "NAME := NAME",              "MENGE := 3",
      "NAME := \"Zoe\", MENGE := MENGE - 1",
  };
  const std::vector<std::string> selections = {"", "MENGE < 3", "MENGE > 4", "CODE > 100"};
  for (int round = 0; round < 40; ++round) {
    const std::string& assignment = assignments[rng() % assignments.size()];
    const std::string& selection = selections[rng() % selections.size()];
    SCOPED_TRACE(selection + " / " + assignment);
    // A code pushed up and back may meet one still up: that stops at it.
    const int32_t changed = ZetTableReplace(cursor_, selection.c_str(), assignment.c_str(), nullptr, 0);
    EXPECT_TRUE(changed >= 0 || LastError().first == -30) << changed;
    editing_test::ExpectIndexesAgree(relation_);
    // A few confirmed edits of random records, one field each.
    for (int e = 0; e < 3; ++e) {
      ASSERT_GE(ZetTableFirst(cursor_), 0);
      ASSERT_GE(ZetTableMoveBy(cursor_, int32_t(rng() % 100)), -11);
      ASSERT_EQ(ZetTableEdit(cursor_), 0);
      const int which = int(rng() % 3);
      const std::string value = which == 0   ? std::to_string(rng() % 7)
                                : which == 1 ? (rng() % 2 ? "\xF6l" : "\xD6L")
                                             : std::to_string(30000 + round * 3 + e);
      ASSERT_EQ(ZetTableSetStr(cursor_, which == 0 ? "MENGE" : which == 1 ? "NAME" : "CODE", value.c_str()), 0);
      // An edit that leaves the record as it was writes nothing (-38).
      const int32_t confirmed = ZetTableEditConfirm(cursor_);
      ASSERT_TRUE(confirmed == 0 || confirmed == -38) << confirmed;
      editing_test::ExpectIndexesAgree(relation_);
    }
  }
}
