// Every way a host selects records with a condition selects the same
// records, whichever indexes the table has (fuzz/selection_agree.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "engine/interface/fuzz/selection_agree.h"
#include "engine/testsupport/engine_fixture.h"

namespace {

class SelectionPaths : public zettest::EngineTest {};

// Texts of mixed case, and C values of both cases, under indexes on both:
// a key orders texts case-folded and C values as bytes, while the relations
// compare case first and Like folds case.
TEST_F(SelectionPaths, IndexedRangesKeepEveryRecordTheConditionSelects) {
  const std::vector<selection_agree::TRow> rows = {{"Kiwi", 'A', 1, 0},  {"kiwi", 'a', 2, 0},   {"apfel", 'A', 3, 0},
                                                   {"Apfel", 'a', 4, 0}, {"Melone", 'A', 5, 0}, {"Zitrone", 'a', 6, 0}};
  const int32_t c = selection_agree::MakeTable(TempPath(""), rows, 1u << 0 | 1u << 2);
  ASSERT_GT(c, 0);
  for (const char* condition :
       {"NAME >= 'Me'", "NAME < 'k'", "NAME von 'L' bis 'l'", "K Like 'A'", "K = 'a'", "K < 'B'", "NAME = 'kiwi'",
        "NAME Like 'ki*'", "NAME Like 'AP*' AND N > 2", "NAME \xC4hnlich 'Kiwi'"})
    EXPECT_EQ(selection_agree::Disagreement(c, condition, TempPath("")), "") << condition;
}

// Random tables with and without indexes, random conditions over every
// relation, Like, von .. bis, Has, Similar, AND, OR and NOT.
TEST_F(SelectionPaths, RandomConditionsAgreeOnRandomTables) {
  std::mt19937 engine(61);
  auto pick = [&engine](int n) { return n <= 1 ? 0 : int(engine() % uint32_t(n)); };
  selection_agree::TMaker<decltype(pick)> maker(pick);
  for (int table = 0; table < 12; ++table) {
    const std::string dir = TempPath("t" + std::to_string(table));
    std::filesystem::create_directories(dir);
    const std::vector<selection_agree::TRow> rows = maker.Rows();
    const int32_t c = selection_agree::MakeTable(dir, rows, maker.IndexMask());
    ASSERT_GT(c, 0) << table;
    for (int k = 0; k < 25; ++k) {
      const std::string condition = maker.Condition();
      EXPECT_EQ(selection_agree::Disagreement(c, condition, dir), "") << condition;
    }
    ZetRltnCloseAll();
  }
}

// Writes the seed corpus of the selection paths fuzz target: the choices a
// random run makes, as the bytes the target reads them from. Disabled in
// normal runs; run with
//   ZET_CORPUS_DIR=<engine/interface/fuzz/corpus> interface_tests
//     --gtest_also_run_disabled_tests --gtest_filter='SelectionPaths.DISABLED_WriteSeedCorpus'
TEST_F(SelectionPaths, DISABLED_WriteSeedCorpus) {
  const char* root = std::getenv("ZET_CORPUS_DIR");
  ASSERT_NE(root, nullptr);
  const std::filesystem::path dir = std::filesystem::path(root) / "selection_paths_fuzz";
  std::filesystem::create_directories(dir);
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 engine(seed);
    std::string bytes;
    auto pick = [&](int n) {
      if (n <= 1) return 0;
      const int v = int(engine() % uint32_t(n));
      if (n > 256) bytes += char(uint8_t(v >> 8));
      bytes += char(uint8_t(v));
      return v;
    };
    selection_agree::TMaker<decltype(pick)> maker(pick);
    const std::string tableDir = TempPath("seed" + std::to_string(seed));
    std::filesystem::create_directories(tableDir);
    const int32_t c = selection_agree::MakeTable(tableDir, maker.Rows(), maker.IndexMask());
    ASSERT_GT(c, 0);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(selection_agree::Disagreement(c, maker.Condition(), tableDir), "");
    ZetRltnCloseAll();
    std::ofstream(dir / ("random_" + std::to_string(seed)), std::ios::binary) << bytes;
  }
}

}  // namespace
