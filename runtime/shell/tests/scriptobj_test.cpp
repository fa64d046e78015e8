// The script object model and the host-command lines: classes and their
// bases, members by name, parameter types from letters and type names, and
// the fields of a line of the string table.
#include <gtest/gtest.h>

#include <string>

#include "runtime/services/hostcmds.h"
#include "runtime/services/scriptobj.h"

using namespace shell;

namespace {

// Builds a property with an empty description. The type defaults to kScriptReal, but a class id
// can serve as the type, as "Kunden" gets 1001 below.
std::unique_ptr<TScriptClassProperty> Property(const char* name, int32_t type = kScriptReal) {
  return std::make_unique<TScriptClassProperty>(name, "", type);
}

// Application (1000) with the member "ShowRec"; a table class (1001) on it;
// "Family" with 1000 again; two classes (5, 6) whose bases loop.
TScriptContext Hierarchy() {
  // The context holds every class. AddClass returns a pointer to the class just added, so members
  // can be attached to it at once.
  TScriptContext context;
  TScriptClass* application = context.AddClass(std::make_unique<TScriptClass>("Application", 1000, 0));
  // Members are numbered from 1 in the order they are added: "Kunden" is 1, the DDE method 2 and
  // "ShowRec" 3, which are the numbers the member lookups below expect.
  application->AddMember(Property("Kunden", 1001));
  // Each letter is one parameter, so "SS" gives two string parameters, as the letter test below
  // traces for S and R.
  application->AddMember(TScriptClassMethod::FromLetters("Dde\xd6" "ffnen", "", "SS", 2, kScriptReal));
  application->AddMember(TScriptClassMethod::FromLetters("ShowRec", "", "R", 1, kScriptReal));
  // The third argument is the base class id: 1001 derives from 1000, and 0 marks a class with no
  // base.
  TScriptClass* table = context.AddClass(std::make_unique<TScriptClass>("Kunden", 1001, 1000));
  table->AddMember(Property("Name", kScriptString));
  // A second class with id 1000. Lookups by id reach "Application", the first one added, so a
  // search through base id 1000 never finds the member of "Family".
  context.AddClass(std::make_unique<TScriptClass>("Family", 1000, 0))->AddMember(Property("Familie"));
  // Class 5 has base 6 and class 6 has base 5, so every walk up the bases must end by itself
  // instead of following the loop.
  context.AddClass(std::make_unique<TScriptClass>("A", 5, 6))->AddMember(Property("InA"));
  context.AddClass(std::make_unique<TScriptClass>("B", 6, 5));
  return context;
}

TEST(scriptobj, ClassesAndTheirBases) {
  const TScriptContext context = Hierarchy();
  EXPECT_EQ(context.FindClassById(1000)->GetName(), "Application");  // the first with the id
  EXPECT_EQ(context.FindClassByName("Family")->GetId(), 1000);
  EXPECT_EQ(context.FindClassByName("family"), nullptr);  // class names match exactly
  EXPECT_EQ(context.FindClassById(7), nullptr);
  // IsDerivedFrom(base, derived) is true when derived equals base or base lies on derived's chain
  // of bases. Traced: (1000, 1001) finds 1000 as the base of 1001; (1001, 1000) stops at base 0;
  // (6, 5) finds 6 at once; (7, 5) visits 6 and then 5 again without meeting 7, and answers false.
  struct Case {
    int32_t base, derived;
    bool answer;
  } cases[] = {
      {1000, 1000, true}, {1000, 1001, true}, {1001, 1001, true}, {1001, 1000, false},
      {1000, 7, false},   {6, 5, true},       {7, 5, false},  // 5 and 6 loop: the walk ends
  };
  for (const Case& c : cases)
    EXPECT_EQ(context.IsDerivedFrom(c.base, c.derived), c.answer) << c.base << " " << c.derived;
}

// Lookups ignore case, search the class first and then its bases, and report the class that owns
// the member together with the member's number there.
TEST(scriptobj, MembersByNameInTheClassAndItsBases) {
  const TScriptContext context = Hierarchy();
  struct Case {
    int32_t classId;
    const char* name;
    const char* owner;  // null: not found
    // The member's number within its owner, 0 when nothing is found.
    int32_t number;
  } cases[] = {
      {1000, "showrec", "Application", 3},   {1000, "SHOWREC", "Application", 3},
      {1000, "dde\xf6" "ffnen", "Application", 2},  // umlauts fold
      {1001, "Name", "Kunden", 1},           {1001, "ShowRec", "Application", 3},  // in the base
      {1001, "Familie", nullptr, 0},         {5, "InA", "A", 1},
      {5, "Missing", nullptr, 0},            {6, "Missing", nullptr, 0},  // loops end
      {9, "ShowRec", nullptr, 0},
  };
  // {1001, "Familie"} misses because base 1000 resolves to "Application", not "Family". Class 9
  // does not exist, so that search has nowhere to start and yields no owner and number 0.
  for (const Case& c : cases) {
    const TScriptMemberRef found = context.FindMemberInHierarchy(c.classId, c.name);
    // An empty name on both sides stands for no owner, so "not found" compares equal to "not
    // found".
    EXPECT_EQ(found.owner ? found.owner->GetName() : std::string(), c.owner ? c.owner : "") << c.name;
    EXPECT_EQ(found.number, c.number) << c.name;
  }
}

// The second argument splits at '|' into the description and the help of each parameter. The
// letters give the parameter types, S a string and R a real. Asking past the last parameter yields
// type 0, and the fourth argument comes back as the tag.
TEST(scriptobj, MethodParametersFromLettersAndTypeNames) {
  auto run = TScriptClassMethod::FromLetters("Run", "Druckt|Name|Ziel", "SR", 1, 0);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->GetKind(), kScriptMethodKind);
  EXPECT_EQ(run->GetParamCount(), 2);
  EXPECT_EQ(run->GetParamType(0), kScriptString);
  EXPECT_EQ(run->GetParamType(1), kScriptReal);
  EXPECT_EQ(run->GetParamType(2), 0);
  EXPECT_TRUE(run->IsTextParam(0));
  EXPECT_FALSE(run->IsTextParam(1));
  EXPECT_EQ(run->GetTag(), 1);

  // Type names separated by '|' map one by one: Selection 101, Real 1, Table 1000, Range 100,
  // Report 2000, Index 3000, String 2. A selection counts as a text parameter, just as a string
  // does.
  auto named = TScriptClassMethod::FromTypeNames("Find", "", "Selection|Real|Table|Range|Report|Index|String", 9);
  ASSERT_NE(named, nullptr);
  const int32_t types[] = {101, 1, 1000, 100, 2000, 3000, 2};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(named->GetParamType(i), types[i]) << i;
  EXPECT_TRUE(named->IsTextParam(0));
  EXPECT_EQ(named->GetValueType(), 0);
  // An empty list of type names gives a method with no parameters, not a refusal.
  EXPECT_EQ(TScriptClassMethod::FromTypeNames("None", "", "", 0)->GetParamCount(), 0);

  // Refused before anything is built.
  EXPECT_EQ(TScriptClassMethod::FromLetters("Bad", "", "SX", 0, 0), nullptr);
  // One entry that is not accepted, here "real" after "Real", makes the whole call return null
  // instead of a shorter method.
  EXPECT_EQ(TScriptClassMethod::FromTypeNames("Bad", "", "Real|real", 0), nullptr);
  // Thirty letters is the most a method takes: 30 give a method, 31 give null.
  EXPECT_NE(TScriptClassMethod::FromLetters("Thirty", "", std::string(30, 'R').c_str(), 0, 0), nullptr);
  EXPECT_EQ(TScriptClassMethod::FromLetters("ThirtyOne", "", std::string(31, 'R').c_str(), 0, 0), nullptr);
}

// The description is the text before the first '|', and the help of parameter i is piece i + 1; a
// missing piece reads as empty. The text is cut to fit the buffer with its terminating null, so
// six bytes keep the five letters "Zeigt".
TEST(scriptobj, DescriptionAndParameterHelp) {
  auto show = TScriptClassMethod::FromLetters("ShowRec", "Zeigt einen Datensatz an|Satznummer", "R", 1, 1);
  char text[64];
  show->GetDescription(text, sizeof text);
  EXPECT_STREQ(text, "Zeigt einen Datensatz an");
  show->GetParamHelp(0, text, sizeof text);
  EXPECT_STREQ(text, "Satznummer");
  show->GetParamHelp(1, text, sizeof text);
  EXPECT_STREQ(text, "");
  char small[6];
  show->GetDescription(small, sizeof small);
  EXPECT_STREQ(small, "Zeigt");  // cut to the buffer
}

// Objects are found only by their exact name, and the value given when adding comes back
// unchanged.
TEST(scriptobj, NamedObjects) {
  TScriptContext context;
  context.AddObject(std::make_unique<TScriptObject>("RangeAll", kScriptRange));
  ASSERT_NE(context.FindObject("RangeAll"), nullptr);
  EXPECT_EQ(context.FindObject("RangeAll")->GetValue(), kScriptRange);
  EXPECT_EQ(context.FindObject("rangeall"), nullptr);
}

// Split at ';', a line holds the English name, the German name, a kind, the parameter letters, a
// count, a result letter and, as the rest, the description with its bars. Kinds "O" and "Object"
// make a command, "M" does not, and an empty line is no command. Names are cut to 40 characters
// and parameters to 20. A count that is not a number reads as 0, and the number passed in, 7, is
// stored as given.
TEST(hostcmds, FieldsOfALine) {
  const std::string longName(45, 'N'), longParams(25, 'R');
  struct Case {
    std::string line;
    bool command;
    std::string english, german, params;
    uint16_t count;
    char result;
    std::string description;
  } cases[] = {
      {"Run;Drucken;O;SR;1;X;Druckt|Name|Ziel", true, "Run", "Drucken", "SR", 1, 'X', "Druckt|Name|Ziel"},
      {"Beep;Piepsen;Object;R;0;R", true, "Beep", "Piepsen", "R", 0, 'R', ""},
      {"Only;Nur;O", true, "Only", "Nur", "", 0, 0, ""},  // missing fields are empty
      {longName + ";G;O;" + longParams + ";x;S;", true, std::string(40, 'N'), "G", std::string(20, 'R'), 0, 'S', ""},
      {"Menu;Men\xfc;M;S;1;X;kein Kommando", false, "", "", "", 0, 0, ""},
      {"", false, "", "", "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    THostCommandLine command;
    // The run stops at the first line whose acceptance differs, because the fields of a wrongly
    // judged line would mean nothing.
    ASSERT_EQ(ParseHostCommandLine(c.line.c_str(), 7, command), c.command) << c.line;
    if (!c.command) continue;
    EXPECT_EQ(command.number, 7);
    EXPECT_EQ(command.english, c.english);
    EXPECT_EQ(command.german, c.german);
    EXPECT_EQ(command.params, c.params);
    EXPECT_EQ(command.count, c.count);
    EXPECT_EQ(command.result, c.result);
    EXPECT_EQ(command.description, c.description);
  }
}

}  // namespace
