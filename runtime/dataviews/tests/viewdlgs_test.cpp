// What the data views' dialogs build, split and refuse, as tables of cases
// over the real engine: sort components and descriptions, search
// conditions, keyword queries and replacement rules, static links, index
// descriptions and the import/export preview.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/dataviews/impexpdlg.h"
#include "runtime/dataviews/indexdlg.h"
#include "runtime/dataviews/linkdlg.h"
#include "runtime/dataviews/searchdlg.h"
#include "runtime/dataviews/sortdlg.h"

using namespace dataviews;

namespace {

using Strings = std::vector<std::string>;

class ViewDialogTexts : public dataviews_test::TableTest {
 protected:
  void TearDown() override {
    ZetGetLastError(nullptr, -1);
    TableTest::TearDown();
  }
};

// The message of a refusal: its string id, 0 for the engine's error, -1 for
// none.
int64_t Message(const TChecked& checked) { return checked.refusal ? int64_t(checked.refusal->message) : -1; }

// Each case gives CheckComponent the list so far (entries, selected position, whether it holds a
// computed component), whether the selection is replaced, and the typed column and length. A taken
// case hands back the component. A refused one hands back the message and the control to focus:
// 207 for the length, 206 for the column.
TEST_F(ViewDialogTexts, SortComponentsAreCheckedBeforeTheyEnterTheList) {
  struct Case {
    Strings entries;
    int selected;
    bool computedInList, replace;
    std::string column, length;
    std::string component;  // when taken
    int64_t message;        // -1 taken, 0 the engine's error, else the string
    int focus;
  };
  // 249 x's, the joining ", " and NAME make 249 + 2 + 4 = 255 characters, the most a description
  // may hold. x250 makes 256.
  const std::string x249(249, 'x'), x250(250, 'x');
  // The cases show the rules. A length must be a number from 1 to 255. An empty column is refused
  // by the dialog, an unknown one by the engine. A parenthesised computed component joins no plain
  // list, and a plain one joins no computed list unless it replaces the computed entry. Replacing
  // one of two plain entries with a computed one is still refused. Without parentheses a computed
  // text is read as a column, and the engine refuses it.
  const Case cases[] = {
      {{}, 0, false, false, "NAME", "", "NAME", -1, 0},
      {{}, 0, false, false, "NAME", "10", "NAME:10", -1, 0},
      {{}, 0, false, false, "NAME", "255", "NAME:255", -1, 0},
      {{}, 0, false, false, "NAME", "0", "", 51006, 207},
      {{}, 0, false, false, "NAME", "256", "", 51006, 207},
      {{}, 0, false, false, "NAME", "zehn", "", 51006, 207},
      {{}, 0, false, false, "", "", "", 51002, 206},
      {{}, 0, false, false, "FEHLT", "", "", 0, 206},
      {{"NAME"}, 1, false, false, "(Upper(NAME))", "", "", 51003, 206},
      {{"(Upper(NAME))"}, 1, true, false, "MENGE", "", "", 51003, 206},
      {{"(Upper(NAME))"}, 0, true, true, "MENGE", "", "MENGE", -1, 0},
      {{}, 0, false, false, "(Upper(NAME))", "", "(Upper(NAME))", -1, 0},
      {{}, 0, false, false, "Upper(NAME)", "", "", 0, 206},
      {{"NAME", "MENGE"}, 0, false, true, "(Upper(NAME))", "", "", 51003, 206},
      // The joined description may not pass 255 characters: "x…x, NAME".
      {{x249}, 1, false, false, "NAME", "", "NAME", -1, 0},
      {{x250}, 1, false, false, "NAME", "", "", 51007, 206},
      {{x249, "MENGE"}, 1, false, true, "NAME", "", "NAME", -1, 0},
  };
  for (const Case& c : cases) {
    bool computed = false;
    const TChecked checked =
        CheckComponent(relation_, {c.entries, c.selected, c.computedInList}, c.replace, c.column, c.length, computed);
    // Called after every case, so that an engine error left by one case is read off before the
    // next case runs.
    ZetGetLastError(nullptr, -1);
    EXPECT_EQ(Message(checked), c.message) << c.column << ":" << c.length;
    EXPECT_EQ(checked.text, c.component) << c.column;
    if (checked.refusal) {
      EXPECT_EQ(checked.refusal->focus, c.focus) << c.column;
    }
  }
}

// SplitComponent cuts at the first colon outside double and single quotes, so the colons in "a:b"
// and 'x:y' stay in the column. BuildSortDescription joins the list with ", " and refuses an empty
// list with 51004. For an unknown column it passes the engine's error on, with the focus on the
// list, 201.
TEST_F(ViewDialogTexts, ComponentsSplitAtTheFirstColonOutsideQuotesAndJoinWithCommaBlank) {
  EXPECT_EQ(SplitComponent("NAME:10"), (TComponentParts{"NAME", "10"}));
  EXPECT_EQ(SplitComponent("NAME"), (TComponentParts{"NAME", ""}));
  EXPECT_EQ(SplitComponent("Left(NAME,\"a:b\"):5"), (TComponentParts{"Left(NAME,\"a:b\")", "5"}));
  EXPECT_EQ(SplitComponent("'x:y'"), (TComponentParts{"'x:y'", ""}));

  EXPECT_EQ(BuildSortDescription(relation_, {"NAME", "MENGE", "PREIS"}).text, "NAME, MENGE, PREIS");
  EXPECT_EQ(Message(BuildSortDescription(relation_, {})), 51004);
  const TChecked refused = BuildSortDescription(relation_, {"NAME", "FEHLT"});
  EXPECT_EQ(Message(refused), 0);
  EXPECT_EQ(refused.refusal->focus, 201);
}

// ComposeCondition writes each row as connector, $field, operator and value, drops the first row's
// connector and cuts the result at 255. Empty parts are not tidied away, so blanks can stand alone
// or double, as in the fifth and sixth cases. A text row's value goes in double quotes, stays as
// it is when already quoted, goes in single quotes when it holds a double quote, and stays empty
// when empty.
TEST_F(ViewDialogTexts, TheRowsComposeTheConditionAndTheKeywordsTheQuery) {
  using Rows = std::array<TConditionRow, 3>;
  const std::string long200(200, 'w');
  const std::pair<Rows, std::string> conditions[] = {
      {Rows{{{"", "Name", "wie", "M*"}, {"und", "Ort", "=", "Berlin"}, {}}}, "$Name wie M* und $Ort = Berlin"},
      // Values of text fields are quoted unless they are already.
      {Rows{{{"", "Name", "wie", "M*", true}, {"und", "Ort", "=", "Berlin", true}, {"und", "Nr", ">", "3"}}},
       "$Name wie \"M*\" und $Ort = \"Berlin\" und $Nr > 3"},
      {Rows{{{"", "Name", "=", "\"A\"", true}, {"oder", "Name", "=", "B\"s", true}, {"oder", "Name", "=", "", true}}},
       "$Name = \"A\" oder $Name = 'B\"s' oder $Name = "},
      {Rows{}, ""},
      {Rows{{{"oder", "", "", ""}, {"und", "", "", ""}, {}}}, " und "},
      {Rows{{{"", "", "", "x"}, {"", "Ort", "", ""}, {"oder", "", "<>", "1"}}}, "x$Ort  oder <> 1"},
      {Rows{{{"", "A", "=", long200}, {"und", "B", "=", long200}, {}}},
       ("$A = " + long200 + " und $B = " + long200).substr(0, 255)},
  };
  for (const auto& [rows, condition] : conditions) EXPECT_EQ(ComposeCondition(rows), condition);

  // JoinKeywords joins the non-empty keywords with '+'; a 41-character keyword comes back as 40.
  const std::pair<Strings, std::string> queries[] = {
      {{"a", "b", "c"}, "a+b+c"}, {{"a", "", "c"}, "a+c"}, {{"", "", ""}, ""},
      {{std::string(41, 'k'), "", ""}, std::string(40, 'k')}};
  for (const auto& [keywords, query] : queries) EXPECT_EQ(JoinKeywords(keywords), query);
}

// SplitRules splits only at commas outside parentheses and quotes. A '(' inside quotes opens
// nothing, so B := 'a(b' ends at the next comma. Joining the pieces with a comma gives each input
// back, the empty one too.
TEST_F(ViewDialogTexts, RuleStringsSplitOnlyAtCommasOutsideCallsAndQuotes) {
  const std::pair<std::string, Strings> cases[] = {
      {"Name := Left(Upper(Name),3),Ort := x", {"Name := Left(Upper(Name),3)", "Ort := x"}},
      {"Name := Left(Name,3),Ort := Upper(Ort)", {"Name := Left(Name,3)", "Ort := Upper(Ort)"}},
      {"A := \"x,y\",B := 'a(b',C := 1", {"A := \"x,y\"", "B := 'a(b'", "C := 1"}},
      {"Preis := Preis * 1.1", {"Preis := Preis * 1.1"}},
      {"", {}},
  };
  for (const auto& [rules, split] : cases) {
    EXPECT_EQ(SplitRules(rules), split) << rules;
    EXPECT_EQ(JoinTexts(split, ","), rules);
  }
  // One text of each kind parsed here (rules, a static link, a sort component) is joined with
  // commas and handed to WriteFuzzSeed as seed0 to seed2 of viewdlgs_texts_fuzz.
  const Strings seeds[] = {{"Name := Left(Upper(Name),3)", "Ort := \"a,b\"", "Preis := Preis * 1.1"},
                           {StaticLinkText({"Kunden", "Nummer", "Rechnung", "Kunde"})},
                           {"Left(NAME,\"a:b\"):5"}};
  for (size_t i = 0; i < std::size(seeds); ++i) {
    const std::string text = JoinTexts(seeds[i], ",");
    dataviews_test::WriteFuzzSeed("viewdlgs_texts_fuzz", ("seed" + std::to_string(i)).c_str(),
                                  std::vector<uint8_t>(text.begin(), text.end()));
  }
  // SplitRule cuts at the first " := " outside quotes into field and formula, and gives nullopt
  // when there is none.
  EXPECT_EQ(SplitRule("Preis := Preis * 1.1"), (TRuleParts{"Preis", "Preis * 1.1"}));
  EXPECT_EQ(SplitRule("A := \" := \""), (TRuleParts{"A", "\" := \""}));
  EXPECT_EQ(SplitRule("kein Gleich"), std::nullopt);
}

// CheckRule refuses an empty field with the focus on 210. It refuses an empty formula, a formula
// the engine rejects and a rule string past 255 with the focus on the formula, 212.
TEST_F(ViewDialogTexts, RulesAreCheckedByTheEngineAndNeverMakeTheRuleStringLongerThan255) {
  const int32_t cursor = ZetTableCreate(relation_);
  struct Case {
    Strings rules;
    int position;
    bool change;
    std::string field, formula;
    std::string rule;
    int64_t message;
    int focus;
  };
  const std::string f230 = "\"" + std::string(228, 'y') + "\"";  // NAME := "y…y" is 238 characters
  // In the fifth case the two rules and the new 238-character one, joined by commas, make 10 + 1 +
  // 10 + 1 + 238 = 260, which is refused. With change set, position 0 is replaced instead: 238 + 1
  // + 10 = 249, which is taken. 250 z's alone make a rule of 258.
  const Case cases[] = {
      {{}, 0, false, "MENGE", "MENGE * 2", "MENGE := MENGE * 2", -1, 0},
      {{}, 0, false, "", "1", "", 53921, 210},
      {{}, 0, false, "MENGE", "", "", 53923, 212},
      {{}, 0, false, "MENGE", "MENGE *", "", 0, 212},
      {{"PREIS := 1", "MENGE := 2"}, 0, false, "NAME", f230, "", 53925, 212},
      {{"PREIS := 1", "MENGE := 2"}, 0, true, "NAME", f230, "NAME := " + f230, -1, 0},
      {{}, 0, false, "NAME", std::string(250, 'z'), "", 53925, 212},
  };
  for (const Case& c : cases) {
    const TChecked checked = CheckRule(cursor, c.rules, c.position, c.change, c.field, c.formula);
    ZetGetLastError(nullptr, -1);
    EXPECT_EQ(Message(checked), c.message) << c.field << " := " << c.formula;
    EXPECT_EQ(checked.text, c.rule);
    if (checked.refusal) {
      EXPECT_EQ(checked.refusal->focus, c.focus) << c.formula;
    }
  }
  // A valid condition brings no refusal. A refused one carries caption 53905 and a text that is
  // not empty.
  EXPECT_FALSE(CheckCondition(cursor, "MENGE > 3").refusal);
  const TChecked refused = CheckCondition(cursor, "MENGE >");
  ASSERT_TRUE(refused.refusal);
  EXPECT_EQ(refused.refusal->caption, 53905u);
  EXPECT_FALSE(refused.refusal->text.empty());
  ZetTableDelete(cursor);
}

// ParseFieldLink reads $table[column] = $table[column]. It skips blanks and tabs before the link,
// inside the brackets and around the '='. A missing '=' or a missing bracket pair gives nullopt,
// and StaticLinkText's form reads back to the same link.
TEST_F(ViewDialogTexts, StaticLinksParseBackAndAreRefusedAbove255Characters) {
  const std::pair<std::string, std::optional<TFieldLink>> parsed[] = {
      {"$Kunden[Nummer] = $Rechnung[Kunde]", TFieldLink{"Kunden", "Nummer", "Rechnung", "Kunde"}},
      {" \t$A[ x]=$B[y]", TFieldLink{"A", "x", "B", "y"}},
      {"$A[x] $B[y]", std::nullopt},
      {"$A[x] = $B", std::nullopt},
      {"$Ax = $B[y]", std::nullopt},
  };
  for (const auto& [text, link] : parsed) EXPECT_EQ(ParseFieldLink(text), link) << text;
  const TFieldLink link{"ARTIKEL", "NAME", "ARTIKEL", "NAME"};
  EXPECT_EQ(ParseFieldLink(StaticLinkText(link)), link);

  EXPECT_EQ(CheckStaticLink(link).text, "$ARTIKEL[NAME] = $ARTIKEL[NAME]");
  EXPECT_EQ(Message(CheckStaticLink({"FEHLT", "NAME", "ARTIKEL", "NAME"})), 0);
  ZetGetLastError(nullptr, -1);
  // "$ARTIKEL[" + column + "] = $ARTIKEL[NAME]" is 27 characters and the
  // column, here blanks before NAME.
  for (const auto& [length, message] : {std::pair<size_t, int64_t>{255, -1}, {256, 53619}}) {
    // length - 31 blanks, NAME and the 27 fixed characters make exactly length; for 255 that is
    // 224 + 4 + 27. The blanks stay in the text, since its size is compared with length.
    const std::string column = std::string(length - 27 - 4, ' ') + "NAME";
    const TChecked checked = CheckStaticLink({"ARTIKEL", column, "ARTIKEL", "NAME"});
    EXPECT_EQ(Message(checked), message) << length;
    if (!checked.refusal) {
      EXPECT_EQ(checked.text.size(), length);
    }
  }
}

// IndexLevelsDescription writes each level as $column, with :length when the length is not 0 and a
// leading '-' when the third member is 1. It joins the levels with commas and cuts at 255.
// LevelEntryText numbers an entry and picks the second word by that member. EngineIndexDescription
// drops the '$' signs unless the text starts with '(', and the engine accepts each plain result.
TEST_F(ViewDialogTexts, IndexLevelsMakeTheColumnFormDescription) {
  const std::vector<TIndexLevel> levels{{"Name", 0, 0}, {"Ort", 10, 1}};
  EXPECT_EQ(IndexLevelsDescription(levels), "$Name,-$Ort:10");
  EXPECT_EQ(IndexLevelsDescription({}), "");
  EXPECT_EQ(IndexLevelsDescription({{std::string(300, 'c'), 0, 0}}).size(), 255u);
  EXPECT_EQ(LevelEntryText(2, levels[1], "aufsteigend", "absteigend"), "2. Ort:10,absteigend");
  EXPECT_EQ(LevelEntryText(1, levels[0], "aufsteigend", "absteigend"), "1. Name,aufsteigend");
  const std::pair<std::string, std::string> engine[] = {
      {"$NAME,-$MENGE:10", "NAME,-MENGE:10"}, {"-$NAME", "-NAME"}, {"($NAME)", "($NAME)"}, {"", ""}};
  for (const auto& [description, read] : engine) {
    EXPECT_EQ(EngineIndexDescription(description), read);
    if (!read.empty() && read[0] != '(') {
      EXPECT_EQ(ZetCheckIndexDescription(relation_, read.c_str()), 0) << read;
    }
  }
}

// The steps run in order on one TIndexLevels, so each starts from what the step before left; only
// the two selections are set anew. A level selection one past the last part is the trailing empty
// entry. A column selection of -1 means none is left to select.
TEST_F(ViewDialogTexts, ColumnsMoveBetweenTheListsInTheirSortedPlaces) {
  struct Step {
    void (TIndexLevels::*op)();
    int column, level;  // the selections before the step
    Strings columns;
    Strings levels;
    int columnAfter, levelAfter;
  };
  const Step steps[] = {
      {&TIndexLevels::Add, 0, 0, {"Name", "Ort"}, {"A"}, 0, 1},        // a one-character column is added
      {&TIndexLevels::Add, 1, 1, {"Name"}, {"A", "Ort"}, 0, 2},        // the last offered column
      {&TIndexLevels::MoveUp, 0, 0, {"Name"}, {"A", "Ort"}, 0, 0},     // the first part stays
      {&TIndexLevels::MoveDown, 0, 1, {"Name"}, {"A", "Ort"}, 0, 1},   // the last real part stays
      {&TIndexLevels::MoveDown, 0, 2, {"Name"}, {"A", "Ort"}, 0, 2},   // the empty entry never moves
      {&TIndexLevels::MoveUp, 0, 1, {"Name"}, {"Ort", "A"}, 0, 0},
      {&TIndexLevels::Add, 0, 0, {}, {"Name", "Ort", "A"}, -1, 1},     // inserted before the selection
      {&TIndexLevels::Remove, -1, 1, {"Ort"}, {"Name", "A"}, 0, 1},     // back in its sorted place
      {&TIndexLevels::Remove, 0, 1, {"A", "Ort"}, {"Name"}, 0, 0},      // the last real part: one up
      {&TIndexLevels::Remove, 0, 1, {"A", "Ort"}, {"Name"}, 0, 1},      // the empty entry stays
      {&TIndexLevels::RemoveAll, 0, 0, {"A", "Name", "Ort"}, {}, 0, 0},
  };
  TIndexLevels levels({"Ort", "Name", "A"});
  EXPECT_EQ(levels.columns, (Strings{"A", "Name", "Ort"}));
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    levels.column = s.column;
    levels.level = s.level;
    (levels.*s.op)();
    Strings names;
    for (const TIndexLevel& l : levels.levels) names.push_back(l.column);
    EXPECT_EQ(levels.columns, s.columns) << i;
    EXPECT_EQ(names, s.levels) << i;
    EXPECT_EQ(levels.column, s.columnAfter) << i;
    EXPECT_EQ(levels.level, s.levelAfter) << i;
  }
}

// The fixture's relation allows index file names of 40 characters; the one created and opened
// below allows 8.
TEST_F(ViewDialogTexts, IndexFileNamesAreShortForOldRelations) {
  EXPECT_EQ(IndexFileNameLimit(relation_), 40u);
  const std::string old = TempPath("ALT.DAT");
  ASSERT_EQ(ZetRltnCreate(old.c_str(), "", 0, 1, 6, dataviews_test::ArticleFields, 0, 0), 0);
  const int32_t relation = ZetRltnOpen(old.c_str(), "", 0, 15);
  ASSERT_GT(relation, 0);
  EXPECT_EQ(IndexFileNameLimit(relation), 8u);
}

// ExportPreview repeats one sample record three times. Its fields are separated by ';' or ',', or
// put one per line with an empty line closing the record, or put in double quotes with commas
// between. Every line ends in CR LF.
TEST(ImportExportTexts, ThePreviewShowsThreeSampleLinesOrTheFilesFirstBytes) {
  const std::string line = "Tremmler;Annelis;23.4.1946;Wien;23.78\r\n";
  const std::string lines = "Tremmler\r\nAnnelis\r\n23.4.1946\r\nWien\r\n23.78\r\n\r\n";
  const std::string quoted = "\"Tremmler\",\"Annelis\",\"23.4.1946\",\"Wien\",\"23.78\"\r\n";
  const std::pair<TSeparator, std::string> previews[] = {
      {TSeparator::kSemicolon, line + line + line},
      {TSeparator::kComma, "Tremmler,Annelis,23.4.1946,Wien,23.78\r\nTremmler,Annelis,23.4.1946,Wien,23.78\r\n"
                           "Tremmler,Annelis,23.4.1946,Wien,23.78\r\n"},
      {TSeparator::kLineFeed, lines + lines + lines},
      {TSeparator::kQuotes, quoted + quoted + quoted},
  };
  for (const auto& [separator, preview] : previews) EXPECT_EQ(ExportPreview(separator), preview);

  const std::string dir = ::testing::TempDir();
  // ImportPreview shows a file's first bytes up to 255. An empty file shows nothing, a 10- or
  // 255-byte file shows all, and a 300-byte file shows 255; a missing file gives an empty text.
  const std::pair<size_t, size_t> files[] = {{0, 0}, {10, 10}, {255, 255}, {300, 255}};
  for (const auto& [size, shown] : files) {
    const std::string path = dir + "/preview.txt";
    std::ofstream(path, std::ios::binary) << std::string(size, 'p');
    EXPECT_EQ(ImportPreview(path), std::string(shown, 'p')) << size;
    std::remove(path.c_str());
  }
  EXPECT_EQ(ImportPreview(dir + "/fehlt.txt"), "");
  // The program's names are Windows-1252; the file system's are UTF-8.
  const std::string utf8 = dir + "/Vorschau Gr\xC3\xBC\xC3\x9F" "e.txt";
  std::ofstream(utf8, std::ios::binary) << "Name;Ort";
  // The name passed in cp1252 bytes still finds the file written under its UTF-8 name.
  EXPECT_EQ(ImportPreview(dir + "/Vorschau Gr\xFC\xDF" "e.txt"), "Name;Ort");
  std::remove(utf8.c_str());

  // Both flags are true only for a text file while exporting. A text file while importing enables
  // only the first, and no text file enables neither.
  const std::tuple<bool, bool, TImportExportEnables> enables[] = {
      {true, true, {true, true}}, {true, false, {true, false}}, {false, true, {false, false}},
      {false, false, {false, false}}};
  for (const auto& [text, exporting, expected] : enables) EXPECT_EQ(ImportExportEnables(text, exporting), expected);
}

}  // namespace
