// The expression editor's lists and checks over the real engine: what the
// facade reads of open tables, function groups and compile errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "platform/testing/temp_folder.h"
#include "runtime/services/exprdlg.h"

using namespace shell;

namespace {

// Field callback for the table the fixture creates: field 1 is named NAME and every other field
// ORT, all of type 1 with parameter 20, so the column test below expects exactly NAME then ORT.
void CustomerFields(int32_t field, ZetFieldDef* def, uint32_t) {
  std::strcpy(def->name, field == 1 ? "NAME" : "ORT");
  def->type = 1;
  def->parameter = 20;
}

class zetengine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::testing::MakeTempFolder("shell-engine");
    const std::string path = (dir_ / "KUNDEN.DAT").string();
    // Create must return 0 and open must return a positive value; a failed ASSERT here ends SetUp,
    // so no test body runs without the table.
    ASSERT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, 2, CustomerFields, 0, 0), 0);
    ASSERT_GT(ZetRltnOpen(path.c_str(), "", 0, 15), 0);
  }
  void TearDown() override {
    // Every table is closed before the folder is removed, so no table is still open on a file that
    // is being deleted.
    ZetRltnCloseAll();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(zetengine, TablesColumnsAndFunctionsOfTheRealEngine) {
  TZetEngine& engine = ZetEngine();
  const std::vector<std::string> tables = ExpressionTables(engine);
  EXPECT_NE(std::find(tables.begin(), tables.end(), "KUNDEN"), tables.end());
  EXPECT_EQ(ExpressionColumns(engine, "KUNDEN"), (std::vector<std::string>{"NAME", "ORT"}));
  // A table that is not open gives no list at all, not an empty one.
  EXPECT_EQ(ExpressionColumns(engine, "FEHLT"), std::nullopt);
  const std::vector<std::string> functions = ExpressionFunctions(engine);
  EXPECT_NE(std::find(functions.begin(), functions.end(), "Day"), functions.end());
  EXPECT_EQ(FunctionDescriptionText(engine, "Day"), "Liefert den Tag des Monats eines Datums.");
  // A name that is not a function comes back as its own description.
  EXPECT_EQ(FunctionDescriptionText(engine, "KeineFunktion"), "KeineFunktion");
}

TEST_F(zetengine, ACompileErrorIsAFailureWithItsTextAndPosition) {
  TZetEngine& engine = ZetEngine();
  // In both check modes the unfinished expression must leave a nonzero code, a text, and a
  // position within the 8 characters of the checked text.
  for (uint16_t mode : {kCheckExpression, kCheckTokens}) {
    EXPECT_EQ(CheckExpressionText(engine, mode, "1 + 2"), 0) << mode;
    EXPECT_NE(CheckExpressionText(engine, mode, "1 + (2 *"), 0) << mode;
    const TEngineError error = engine.GetLastError();
    EXPECT_NE(error.code, 0) << mode;
    EXPECT_FALSE(error.text.empty()) << mode;
    const TErrorPosition where = engine.GetLastErrorPos();
    EXPECT_EQ(where.text, "1 + (2 *") << mode;
    EXPECT_GE(where.position, 0);
    EXPECT_LE(where.position, 8);
  }
}

}  // namespace
