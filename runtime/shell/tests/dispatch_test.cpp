// The command dispatch server: the host-command records it hands the
// engine, the procedures as the engine calls them, member look-ups and
// descriptions from the script context, and the texts of host errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/shell/dispatch.h"
#include "runtime/shell/projctl.h"
#include "runtime/shell/tests/fake_engine.h"

using namespace shell;

namespace {

// An automated object that notes the member calls reaching it.
class Probe : public TAutomatedObject {
 public:
  // Each call is logged as "member/second" before anything else, so a call that then throws still
  // leaves its trace. With throwOther set it throws an int rather than a standard exception, and
  // ErrorTexts expects that to come back as -1001.
  int16_t Invoke(uint16_t member, uint16_t second, ZetArgDescriptor*) override {
    calls.push_back(std::to_string(member) + "/" + std::to_string(second));
    if (throwOther) throw 7;
    return 0;
  }
  // The test for the procedures sets table to 17 so that tableOf can tell this object from one
  // that keeps the default 0.
  int32_t GetTableHandle() const override { return table; }
  std::vector<std::string> calls;
  int32_t table = 0;
  bool throwOther = false;
};

// A record as the engine's wire format lays it out: 67 bytes, packed,
// little-endian (id, name 41, parameter letters 21, count, result).
std::string WireBytes(const ZetCommandRecord& r) {
  // Fields are written in wire order. id and count are split low byte first, so the bytes are
  // little-endian on any host. name and params are copied at their full array size, padding
  // included, which gives 2 + 41 + 21 + 2 + 1 = 67 bytes.
  std::string bytes;
  bytes += char(r.id & 0xFF);
  bytes += char(r.id >> 8);
  bytes.append(r.name, sizeof r.name);
  bytes.append(r.params, sizeof r.params);
  bytes += char(r.count & 0xFF);
  bytes += char(r.count >> 8);
  bytes += r.result;
  return bytes;
}

// One line per record: its 67 bytes in hex.
std::string HexLines(const std::vector<ZetCommandRecord>& records) {
  std::string text;
  for (const ZetCommandRecord& r : records) {
    const std::string bytes = WireBytes(r);
    // This fails for each record if a field's array size ever stops adding up to the packed 67
    // bytes.
    EXPECT_EQ(bytes.size(), 67u);
    for (unsigned char c : bytes) {
      char hex[3];
      // c is unsigned char, so a byte such as 0xd6 prints as "d6" and not as a sign-extended
      // value.
      std::snprintf(hex, sizeof hex, "%02x", c);
      text += hex;
    }
    text += '\n';
  }
  return text;
}

::testing::AssertionResult MatchesGoldenText(const std::string& text, const std::string& name) {
  // Goldens live under ZET_SHELL_TESTS_DIR/goldens. When QMK_UPDATE_GOLDENS is exactly "1", the
  // file is rewritten with the current text and the check passes. Any other value, or none,
  // compares instead.
  const std::string path = std::string(ZET_SHELL_TESTS_DIR) + "/goldens/" + name;
  if (const char* update = std::getenv("QMK_UPDATE_GOLDENS"); update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << text;
    return ::testing::AssertionSuccess();
  }
  // A missing golden yields empty expected text, so the comparison fails instead of passing.
  std::ifstream in(path, std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  if (text == expected.str()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << " differs from the records";
}

TEST(dispatch, TheHostCommandRecords) {
  // Records come in pairs that share an id, the English name first and then the German one
  // (Cancel/Abbruch, Run/Drucken). 182 records make 91 pairs.
  const std::vector<ZetCommandRecord> records = BuildHostCommandRecords();
  ASSERT_EQ(records.size(), 182u);
  std::vector<int> numbers;
  for (size_t i = 0; i < records.size(); i += 2) {
    EXPECT_EQ(records[i].id, records[i + 1].id);
    numbers.push_back(records[i].id);
  }
  std::vector<int> expected;
  // The numbers 0 to 92 without 33 and 78 leave 91 ids, one for each pair, in ascending order.
  for (int n = 0; n <= 92; ++n)
    if (n != 33 && n != 78) expected.push_back(n);
  EXPECT_EQ(numbers, expected);

  struct Case {
    size_t index;
    const char* name;
    const char* params;
    uint16_t count;
    char result;
  } cases[] = {
      {0, "Cancel", "", 0, ' '},          {1, "Abbruch", "", 0, ' '},
      {2, "Run", "SR", 1, ' '},           {3, "Drucken", "SR", 1, ' '},
      {20, "DdeInitiate", "SS", 2, 'R'},  {21, "Dde\xd6" "ffnen", "SS", 2, 'R'},
      {124, "FindDataWnd", "SS", 1, 'O'}, {166, "Beep", "R", 0, 'R'},
      {167, "Piepsen", "R", 0, 'R'},      {181, "GibAktuellenDrucker", "", 0, 'S'},
  };
  // Only these sampled records are checked field by field. Index 181 is the last record.
  for (const Case& c : cases) {
    const ZetCommandRecord& r = records[c.index];
    EXPECT_STREQ(r.name, c.name) << c.index;
    EXPECT_STREQ(r.params, c.params) << c.name;
    EXPECT_EQ(r.count, c.count) << c.name;
    EXPECT_EQ(r.result, c.result) << c.name;
  }
  // Beyond the sampled fields, the whole table is compared byte for byte with the hex golden, one
  // line per record.
  EXPECT_TRUE(MatchesGoldenText(HexLines(records), "hostcommands.hex"));
}

// A context as the project controller makes it: the application class with
// a method and a property, a table class on it, and "Family" with 1000 too.
std::unique_ptr<TScriptContext> ProjectContext() {
  // Members are numbered from 1 in the order they are added: KUNDEN 1, Beep 2, Mitteilung 3 and
  // the long name 4. Kunden (1001) has Application (1000) as its base.
  auto context = std::make_unique<TScriptContext>();
  TScriptClass* application = context->AddClass(std::make_unique<TScriptClass>("Application", 1000, 0));
  application->AddMember(std::make_unique<TScriptClassProperty>("KUNDEN", "Tabelle", 1001));
  application->AddMember(TScriptClassMethod::FromLetters(
      "Beep", "Erzeugt einen Windows-Ton.|Nummer des Tons", "R", 0, kScriptReal));
  application->AddMember(TScriptClassMethod::FromLetters("Mitteilung", "", "SSR", 1, kScriptReal));
  // The 45-letter name comes back from DescribeMember cut to 40 letters.
  application->AddMember(TScriptClassMethod::FromLetters(std::string(45, 'L').c_str(), "", "", 0, 0));
  TScriptClass* table = context->AddClass(std::make_unique<TScriptClass>("Kunden", 1001, 1000));
  table->AddMember(std::make_unique<TScriptClassProperty>("Liste", "Bericht", kScriptReport));
  // This second class has the same id 1000. Look-ups by 1000 or 0 still resolve to Application,
  // which was added first.
  context->AddClass(std::make_unique<TScriptClass>("Family", 1000, 0));
  return context;
}

TEST(dispatch, MembersAreFoundInTheClassAndItsBases) {
  TZetAutomationServer server;
  // -3 is the answer for every miss: no context, an unknown class or an unknown member.
  EXPECT_EQ(server.FindMember(0, "Beep"), -3);  // no context yet
  server.SetScriptContext(ProjectContext());
  struct Case {
    int32_t classId;
    const char* name;
    int16_t answer;
  } cases[] = {
      {0, "beep", 2}, {1000, "BEEP", 2}, {1000, "kunden", 1}, {1001, "Liste", 1},
      {1001, "Beep", 2},  // in the base class, its number there
      {1000, "Liste", -3}, {1001, "Nichts", -3}, {4711, "Beep", -3},
  };
  // Names match regardless of case, and class 0 answers like 1000. A derived class also finds base
  // members under the base's number. A base never sees a derived class's members.
  for (const Case& c : cases) EXPECT_EQ(server.FindMember(c.classId, c.name), c.answer) << c.name;
  // Passing nullptr drops the context, and look-ups fail again.
  server.SetScriptContext(nullptr);
  EXPECT_EQ(server.FindMember(0, "Beep"), -3);
}

TEST(dispatch, DescriptionsOfMembers) {
  TZetAutomationServer server;
  char area[kMemberDescriptionSize];
  // -5 means no context or an unknown class. -3 means a member number outside the class's own
  // members. 1001 has only Liste, so member 2 there fails even though FindMember reaches Beep
  // through the base.
  EXPECT_EQ(server.DescribeMember(0, 1, area), -5);  // no context
  server.SetScriptContext(ProjectContext());
  struct Case {
    int32_t classId, member;
    int16_t answer;
    std::string name;
    uint8_t kind;
    uint32_t type;
    const char* signature;
  } cases[] = {
      {0, 1, 0, "KUNDEN", 1, 1001, "O"},  // class 0 is 1000: "Application", not "Family"
      {1000, 2, 0, "Beep", 0, 1, "R R"},
      {1000, 3, 0, "Mitteilung", 0, 1, "R S S R"},
      {1000, 4, 0, std::string(40, 'L'), 0, 0, "X"},
      {1001, 1, 0, "Liste", 1, 2000, "O"},
      {1000, 0, -3, "", 0, 0, ""}, {1000, 5, -3, "", 0, 0, ""},
      {1001, 2, -3, "", 0, 0, ""}, {4711, 1, -5, "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    // The area is zeroed each round so that the name terminator and bytes 46 and 47 reflect only
    // what DescribeMember wrote.
    std::memset(area, 0, sizeof area);
    ASSERT_EQ(server.DescribeMember(c.classId, c.member, area), c.answer) << c.classId << "/" << c.member;
    // On a nonzero answer the area is not inspected.
    if (c.answer) continue;
    EXPECT_EQ(std::string(area), c.name);
    // Kind is 1 for a property and 0 for a method.
    EXPECT_EQ(uint8_t(area[kMemberKindAt]), c.kind) << c.name;
    // The type is read as four little-endian bytes, independent of host byte order and of
    // alignment. It is the class or report id for a property and the result type for a method.
    const auto* type = reinterpret_cast<const uint8_t*>(area + kMemberTypeAt);
    EXPECT_EQ(uint32_t(type[0] | type[1] << 8 | type[2] << 16 | uint32_t(type[3]) << 24), c.type) << c.name;
    EXPECT_EQ(area[46], 0);
    EXPECT_EQ(area[47], 0);
    // A property's signature is "O". A method's is its result letter followed by each parameter
    // letter, separated by blanks: "SSR" with result R gives "R S S R". No parameters and no
    // result give "X".
    EXPECT_STREQ(area + kMemberSignatureAt, c.signature) << c.name;
  }
}

TEST(dispatch, ErrorTexts) {
  TZetAutomationServer server;
  Probe frame;
  frame.throwOther = true;
  double result = 0, handle = 10000;
  ZetArgDescriptor args[2] = {{' ', 'R', reinterpret_cast<uint8_t*>(&result)},
                              {' ', 'R', reinterpret_cast<uint8_t*>(&handle)}};
  // The Probe throws an int inside the call, and Dispatch turns that into -1001.
  EXPECT_EQ(server.Dispatch(230, 82, args), -1001);
  struct Case {
    int32_t code, size;
    const char* text;
  } cases[] = {
      {-1001, 255, "Unknown exception in QMK service"},
      {-1000, 255, "KeinFehler"},
      {-1002, 255, "Objekt unterst\xfctzt diese Prozedur nicht"},
      {-1003, 255, "Prozedur konnte nicht ausgef\xfchrt werden"},
      {-1004, 255, "Element oder Programm nicht gefunden"},  // a command's -4: no such form
      {-1099, 255, "Allgemeiner Fehler"},  // no string for it
      {-995, 255, "Allgemeiner Fehler"},   // outside the host errors
      {100, 255, "Allgemeiner Fehler"},
      {-1002, 6, "Objekt"},  // cut to the buffer
  };
  for (const Case& c : cases) {
    char buffer[256];
    // The buffer is pre-filled with 'x', so STREQ passes only if GetErrorText writes its own
    // terminator.
    std::memset(buffer, 'x', sizeof buffer);
    // size counts text characters, not the terminator. A size of 6 yields the six letters "Objekt"
    // followed by a zero, so the buffer needs size + 1 bytes.
    server.GetErrorText(c.code, buffer, c.size);
    EXPECT_STREQ(buffer, c.text) << c.code;
  }
}

TEST(dispatch, TheEngineReachesTheServerThroughTheProcedures) {
  shelltest::FakeEngine engine;
  shelltest::FakeEngineScope scope(engine);
  TZetAutomationServer server;
  Probe frame, table;
  table.table = 17;
  server.SetScriptContext(ProjectContext());
  server.RegisterCommands();
  // The engine receives the 182 records before the procedures are installed. The same 230
  // reappears below as exec's first argument and in the frame's call log.
  EXPECT_EQ(engine.log, (std::vector<std::string>{"ZetRegisterCommands 182", "InstallHostProcs"}));
  EXPECT_EQ(server.RegistrationResult(), 230);
  EXPECT_EQ(engine.commands.size(), 182u);
  const THostProcs& p = engine.hostProcs;
  // Every procedure slot must be filled before the engine can call any of them.
  ASSERT_TRUE(p.exec && p.tableOf && p.errorText && p.lookup && p.describe && p.run3 && p.run4 && p.run5);

  double result = 0, handle = 0;
  ZetArgDescriptor args[2] = {{' ', 'R', reinterpret_cast<uint8_t*>(&result)},
                              {' ', 'R', reinterpret_cast<uint8_t*>(&handle)}};
  // exec with handle 0 reaches the frame as "230/85" and writes the frame's handle, 10000, back
  // through the second argument.
  EXPECT_EQ(p.exec(230, 85, args), 0);
  EXPECT_EQ(handle, 10000);  // handle 0 is the frame's
  handle = 10001;
  // run3, run4 and run5 reach the frame as members 233, 234 and 235, keeping their second
  // argument. This happens even though 10001 is the table object's handle, as tableOf shows below.
  EXPECT_EQ(p.run3(10001, 7, args), 0);
  EXPECT_EQ(p.run4(10001, 8, args), 0);
  EXPECT_EQ(p.run5(10001, 9, args), 0);
  EXPECT_EQ(frame.calls, (std::vector<std::string>{"230/85", "233/7", "234/8", "235/9"}));
  EXPECT_TRUE(table.calls.empty());  // members 233-235 go to the frame

  // tableOf gives the object's table handle: 17 for the table, 0 for the frame (which keeps the
  // default) and 0 for a handle no object has.
  EXPECT_EQ(p.tableOf(10001), 17);
  EXPECT_EQ(p.tableOf(10000), 0);
  EXPECT_EQ(p.tableOf(4711), 0);
  // The context knows only "Beep", so the German name is not found. Look-ups through the procedure
  // also ignore case and search base classes.
  EXPECT_EQ(p.lookup(0, "Piepsen"), -3);
  EXPECT_EQ(p.lookup(1001, "beep"), 2);
  char area[kMemberDescriptionSize] = {};
  EXPECT_EQ(p.describe(0, 2, area), 0);
  EXPECT_STREQ(area, "Beep");
  char text[256] = {};
  EXPECT_EQ(p.errorText(-1002, text, 255), 0);
  EXPECT_STREQ(text, "Objekt unterst\xfctzt diese Prozedur nicht");

  // Unregistering ends with ExitCommands on the engine.
  server.UnregisterCommands();
  EXPECT_EQ(engine.log.back(), "ExitCommands");
}

TEST(dispatch, AProjectsDescriptionBecomesTheContext) {
  TZetAutomationServer server;
  auto classes = std::make_unique<TProjectScriptClasses>();
  using Info = TScriptMemberInfo;
  // KUNDEN's second member is an empty entry, and its third is a method whose parameters include
  // X. Both keep their member numbers.
  classes->classes = {
      {"KUNDEN", 1001, 1000,
       {{Info::kProperty, "Liste", "Bericht", 2000, "", 0}, {}, {Info::kMethod, "Kaputt", "", 1, "SX", 1}}},
      {"Application", 1000, 0, {{Info::kProperty, "KUNDEN", "Tabelle", 1001, "", 0}}},
      {"Family", 1000, 0, {}},
  };
  classes->constants = {{"RangeAll", 100}};
  // Publishing installs the context, which the server then returns.
  PublishScriptClasses(std::move(classes));
  const TScriptContext* context = server.GetScriptContext();
  ASSERT_NE(context, nullptr);
  const TScriptClass* table = context->FindClassById(1001);
  // All three members remain, so later numbers do not shift. Entries that cannot be built stay as
  // members with empty names.
  ASSERT_EQ(table->GetMemberCount(), 3);  // the numbers stay
  EXPECT_EQ(table->GetMember(1)->GetName(), "Liste");
  EXPECT_EQ(table->GetMember(2)->GetName(), "");
  EXPECT_EQ(table->GetMember(3)->GetName(), "");  // a letter the model does not know
  const TScriptClass* application = context->FindClassById(1000);
  EXPECT_EQ(application->GetName(), "Application");
  // Application has its one described property plus one method for each of the 182 host records.
  EXPECT_EQ(application->GetMemberCount(), 1 + 182);
  struct Case {
    const char* name;
    int32_t number, valueType, tag;
    std::vector<int32_t> params;
  } cases[] = {
      {"Cancel", 2, 0, 0, {}},          {"Abbruch", 3, 0, 0, {}},       {"Run", 4, 0, 1, {2, 1}},
      {"Beep", 0, 1, 0, {1}},           {"FindDataWnd", 0, 40, 1, {2, 2}},
      {"GibAktuellenDrucker", 183, 2, 0, {}},
  };
  for (const Case& c : cases) {
    const int32_t number = application->FindMember(c.name);
    if (c.number) {
      EXPECT_EQ(number, c.number) << c.name;
    }
    const auto* method = dynamic_cast<const TScriptClassMethod*>(application->GetMember(number));
    ASSERT_NE(method, nullptr) << c.name;
    EXPECT_EQ(method->GetValueType(), c.valueType) << c.name;
    EXPECT_EQ(method->GetTag(), c.tag) << c.name;
    std::vector<int32_t> params;
    for (int32_t i = 0; i < method->GetParamCount(); ++i) params.push_back(method->GetParamType(i));
    EXPECT_EQ(params, c.params) << c.name;
  }
  char help[80];
  // Run's first parameter help comes from the host command data, not from the published
  // description.
  static_cast<const TScriptClassMethod*>(application->GetMember(application->FindMember("Run")))
      ->GetParamHelp(0, help, sizeof help);
  EXPECT_STREQ(help, "Vollst\xe4ndiger Name des Berichts oder Datenbankjobs");
  // Each constant becomes an object found by its name and carrying its value.
  ASSERT_NE(context->FindObject("RangeAll"), nullptr);
  EXPECT_EQ(context->FindObject("RangeAll")->GetValue(), 100);
  // Publishing nullptr clears the server's context.
  PublishScriptClasses(nullptr);
  EXPECT_EQ(server.GetScriptContext(), nullptr);
}

TEST(dispatch, TheControllerPublishesToTheServer) {
  shelltest::FakeEngine engine;
  shelltest::FakeEngineScope scope(engine);
  TZetAutomationServer server;
  server.SetScriptContext(ProjectContext());
  TZetProjectController controller;
  // With no project open, registering publishes no classes, and the context set earlier is
  // dropped.
  controller.RegisterScriptClasses();  // no project open: no context
  EXPECT_EQ(server.GetScriptContext(), nullptr);
}

TEST(dispatch, WithoutAServerTheProceduresFindNothing) {
  shelltest::FakeEngine engine;
  shelltest::FakeEngineScope scope(engine);
  THostProcs p;
  {
    TZetAutomationServer server;
    server.RegisterCommands();
    // The procedures are copied out while the server exists and are called only after it is
    // destroyed.
    p = engine.hostProcs;
  }
  double result = 0, handle = 0;
  ZetArgDescriptor args[2] = {{' ', 'R', reinterpret_cast<uint8_t*>(&result)},
                              {' ', 'R', reinterpret_cast<uint8_t*>(&handle)}};
  // Calls to objects answer -1002, table look-ups 0, member look-ups -3 and descriptions -5.
  EXPECT_EQ(p.exec(230, 85, args), -1002);
  EXPECT_EQ(p.run5(0, 1, args), -1002);
  EXPECT_EQ(p.tableOf(10000), 0);
  EXPECT_EQ(p.lookup(0, "Beep"), -3);
  char area[kMemberDescriptionSize] = {};
  EXPECT_EQ(p.describe(0, 1, area), -5);
  char text[8] = "same";
  // errorText still returns 0 but writes nothing, so the buffer keeps its text.
  EXPECT_EQ(p.errorText(-1002, text, 7), 0);
  EXPECT_STREQ(text, "same");
}

}  // namespace
