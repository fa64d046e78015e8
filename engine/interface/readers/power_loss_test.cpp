// A reader with no rights is the first to open a table after a power loss.
//
// A writer (this process, its file operations journalled from before its
// open to after its close) makes one of the changes below on ARTIKEL (the
// identifier index on CODE, NAMEN on NAME, MENGE descending, memos); the
// disk states a power loss at a random entry of the journal may leave are
// built as the crash tests build them (unsynced writes kept, lost or torn
// page by page). Each state is opened first by a reader with no rights,
// which walks the table by record order and by every index and looks up
// names through NAMEN, and only then with rights, which repairs what the
// loss left: the records it then holds are the truth. What holds:
//   - a walk that ends as whole (-11) gives every record of the truth once
//     and nothing else: never short as if whole;
//   - a walk cut short or refused answers -2 with a text that says why;
//   - every record a reader was given, whole walk or not, is one of the
//     truth: none torn that the run's journal then puts back;
//   - a look-up of a name the truth holds finds it or is refused with a
//     reason, never answers the end.
// The changes: appends, edits of the NAMEN key, single deletes, and a
// replacement of the MENGE key of every record written in place in small
// batches. ZET_CRASH_KILLS sets the number of states per change (kStates).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "engine/interface/readers/tables.h"
#include "engine/interface/tests/interface_test_util.h"
#include "engine/storage/recordguard.h"
#include "engine/storage/tests/editing_test_util.h"
#include "engine/storage/tests/power_loss_util.h"
#include "engine/storage/zet01_readers.h"
#include "engine/testsupport/crash_kills.h"
#include "platform/files.h"

namespace readers_test {
namespace {

namespace fs = std::filesystem;
using interface_test::AddArticle;

constexpr int kStates = 24;

enum class TChangeKind { Appends, KeyEdits, Deletes, Replacement };

// A record as the interface reads it.
using TRecord = std::tuple<int, std::string, int>;

TRecord ReadRecord(int32_t c) {
  return {std::atoi(Text(c, "CODE").c_str()), Text(c, "NAME"), std::atoi(Text(c, "MENGE").c_str())};
}

std::string Show(const TRecord& r) {
  return std::to_string(std::get<0>(r)) + " \"" + std::get<1>(r) + "\" " + std::to_string(std::get<2>(r));
}

class ReadersAfterAPowerLoss : public interface_test::InterfaceTest {
 protected:
  void TearDown() override {
    RecordGuard::SetRunBatchBytes(0);
    InterfaceTest::TearDown();
  }

  // The records before the change: codes 1..n named "Alt<code>".
  void Fill(int n) {
    const int32_t relation = OpenArticles();
    const int32_t c = ZetTableCreate(relation);
    for (int code = 1; code <= n; ++code) ASSERT_EQ(AddArticle(c, code, "Alt" + std::to_string(code), code % 50), 0);
    ASSERT_EQ(ZetRltnClose(relation), 0);
  }

  // The change, journalled from before the open to after the close.
  std::vector<platform::JournalEntry> Change(TChangeKind kind) {
    std::mt19937 random(uint32_t(kind) + 17);
    platform::StartJournal();
    const int32_t relation = ZetRltnOpen(Path().c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
    EXPECT_GT(relation, 0);
    const int32_t c = ZetTableCreate(relation);
    switch (kind) {
      case TChangeKind::Appends:
        for (int code = 101; code <= 200; ++code) EXPECT_EQ(AddArticle(c, code, "Neu" + std::to_string(code), code % 50), 0);
        break;
      case TChangeKind::KeyEdits:
        for (int recno = 1; recno <= 100; ++recno) {
          EXPECT_GE(ZetTableSetRecNo(c, recno), 0);
          EXPECT_EQ(ZetTableEdit(c), 0);
          EXPECT_EQ(ZetTableSetStr(c, "NAME", ("Neu" + std::to_string(200 - recno)).c_str()), 0);
          EXPECT_EQ(ZetTableEditConfirm(c), 0);
        }
        break;
      case TChangeKind::Deletes:
        for (int k = 0; k < 100; ++k) {
          EXPECT_GE(ZetTableSetRecNo(c, 1 + int32_t(random() % uint32_t(ZetRltnRecordCount(relation)))), 0);
          EXPECT_GE(ZetTableDeleteRecord(c), 0);
        }
        break;
      case TChangeKind::Replacement:
        RecordGuard::SetRunBatchBytes(1500);
        EXPECT_EQ(ZetTableReplace(c, "", "MENGE := MENGE + 1000", nullptr, 0), ZetRltnRecordCount(relation));
        RecordGuard::SetRunBatchBytes(0);
        break;
    }
    ZetTableDelete(c);
    EXPECT_EQ(ZetRltnClose(relation), 0);
    return platform::StopJournal();
  }

  // Every state of a power loss during the change, read first with no
  // rights and judged against what the open with rights then holds.
  void ExpectReadersWholeOrRefused(TChangeKind kind, int records) {
    ASSERT_NO_FATAL_FAILURE(Fill(records));
    const fs::path pristine = TempDir() / "pristine";
    fs::create_directories(pristine);
    for (const auto& e : fs::directory_iterator(TempDir()))
      if (e.is_regular_file()) fs::copy_file(e.path(), pristine / e.path().filename());
    const std::vector<platform::JournalEntry> journal = Change(kind);
    ASSERT_FALSE(HasFailure());
    std::mt19937 rng(uint32_t(kind) * 104729u + 5u);
    const int states = zettest::CrashKillCount(kStates);
    int walks = 0, whole = 0, refused = 0, lookUps = 0;
    for (int trial = 0; trial < states && !HasFailure(); ++trial) {
      const size_t cut = trial == 0 ? journal.size() : rng() % (journal.size() + 1);
      SCOPED_TRACE("power lost after journal entry " + std::to_string(cut) + " of " + std::to_string(journal.size()));
      const fs::path state = TempDir() / ("state" + std::to_string(trial));
      power_loss_test::BuildLossState(journal, cut, TempDir(), pristine, state, rng, trial % 2 == 0);
      const std::string path = (state / fs::path(Path()).filename()).string();

      // The reader, first, on the machine started again after the loss:
      // every file of the image was written before that start.
      struct TRestarted {
        TRestarted() { Zet01::ChangedBeforeBoot = [](std::string_view) { return true; }; }
        ~TRestarted() { Zet01::ChangedBeforeBoot = nullptr; }
      } restarted;
      struct TWalk {
        std::string order;
        int32_t answer = 0;
        std::string why;
        std::vector<TRecord> given;
      };
      std::vector<TWalk> read;
      std::vector<std::tuple<std::string, int32_t, int, std::string>> looked;  // name, answer, exact, why
      const int32_t reader = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, 0);
      if (reader < 1) {
        const std::string why = LastErrorText();
        EXPECT_TRUE(NamesAReason(why) || !why.empty()) << "open with no rights refused without a reason";
      } else {
        char names[512] = {};
        ZetRltnGetIndexNames(reader, names, sizeof names - 1);
        std::vector<std::string> orders{"Nummer"};
        for (std::string rest = names; !rest.empty();) {
          const size_t comma = rest.find(',');
          orders.push_back(rest.substr(0, comma));
          rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        }
        for (const std::string& order : orders) {
          TWalk& w = read.emplace_back();
          w.order = order;
          const int32_t c = ZetTableCreate(reader);
          EXPECT_EQ(ZetTableSetAccess(c, order.c_str(), 0), 0) << order;
          int32_t g = ZetTableFirst(c);
          for (; g >= 0 && w.given.size() <= 1000; g = ZetTableMoveBy(c, 1)) w.given.push_back(ReadRecord(c));
          w.answer = g == -201 ? -11 : g;
          if (w.answer != -11) w.why = LastErrorText();
          ZetTableDelete(c);
        }
        const int32_t c = ZetTableCreate(reader);
        for (int k = 0; k < 4; ++k) {
          const int code = 1 + int(rng() % 200);
          const std::string name = (rng() % 2 ? "Alt" : "Neu") + std::to_string(code);
          uint8_t exact = 0;
          const int32_t answer = ZetTableFindRec(c, "NAMEN.IND", name.c_str(), &exact);
          looked.emplace_back(name, answer, exact, answer < 0 ? LastErrorText() : "");
        }
        ZetTableDelete(c);
        EXPECT_EQ(ZetRltnClose(reader), 0);
      }

      // The truth: what the table holds once an open with rights repaired it.
      std::multiset<TRecord> truth;
      std::set<std::string> truthNames;
      {
        const int32_t relation = ZetRltnOpen(path.c_str(), "", editing_test::kTableKey, interface_test::kAllRights);
        ASSERT_GT(relation, 0) << LastErrorText();
        const int32_t c = ZetTableCreate(relation);
        for (int32_t g = ZetTableFirst(c); g >= 0; g = ZetTableMoveBy(c, 1)) truth.insert(ReadRecord(c));
        for (const TRecord& r : truth) truthNames.insert(std::get<1>(r));
        ZetTableDelete(c);
        ASSERT_EQ(ZetRltnClose(relation), 0);
      }

      for (const TWalk& w : read) {
        SCOPED_TRACE("walk by " + w.order + " answered " + std::to_string(w.answer) + " (" + w.why + ") after " +
                     std::to_string(w.given.size()) + " records, the table holds " + std::to_string(truth.size()));
        ++walks;
        for (const TRecord& r : w.given) EXPECT_TRUE(truth.count(r)) << "record read that the table does not hold: " << Show(r);
        if (w.answer == -11) {
          ++whole;
          EXPECT_EQ(std::multiset<TRecord>(w.given.begin(), w.given.end()), truth) << "a walk that ends as whole";
        } else {
          ++refused;
          EXPECT_EQ(w.answer, -2);
          EXPECT_TRUE(NamesAReason(w.why)) << "refused without a reason";
        }
      }
      for (const auto& [name, answer, exact, why] : looked) {
        ++lookUps;
        if (!truthNames.count(name)) continue;
        SCOPED_TRACE("look-up of " + name + " answered " + std::to_string(answer) + " (" + why + ")");
        if (answer > 0) {
          EXPECT_EQ(exact, 1);
          EXPECT_LE(size_t(answer), truth.size());
        } else {
          EXPECT_EQ(answer, -2);
          EXPECT_TRUE(NamesAReason(why)) << "refused without a reason";
        }
      }
      fs::remove_all(state);
    }
    std::printf("%d states: %d walks (%d whole, %d refused), %d look-ups\n", states, walks, whole, refused, lookUps);
    RecordProperty("walks", std::to_string(walks) + " (" + std::to_string(whole) + " whole)");
  }
};

// A reader after the loss trusts an index marked settled only when the mark
// was written since the machine started, and refuses records while a run's
// journal stands: no walk by an index ends as whole short of records the
// table holds (appends, key edits, deletes), and no walk by record order
// gives a record torn by the loss that the open with rights then puts back
// (key edits, the replacement).
TEST_F(ReadersAfterAPowerLoss, DuringAppends) { ExpectReadersWholeOrRefused(TChangeKind::Appends, 100); }
TEST_F(ReadersAfterAPowerLoss, DuringKeyEdits) { ExpectReadersWholeOrRefused(TChangeKind::KeyEdits, 100); }
TEST_F(ReadersAfterAPowerLoss, DuringDeletes) { ExpectReadersWholeOrRefused(TChangeKind::Deletes, 200); }
TEST_F(ReadersAfterAPowerLoss, DuringAReplacementOfEveryKey) {
  ExpectReadersWholeOrRefused(TChangeKind::Replacement, 160);
}

}  // namespace
}  // namespace readers_test
