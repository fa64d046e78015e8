// The project model and its two files: look-ups, names, command numbers, the
// project file "WZETPJ" (versions, passwords, keys, records of unknown kind)
// and the configuration file "WZETCF", byte for byte against goldens.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/golden.h"
#include "runtime/data/browfmt.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/forms/zetmask.h"
#include "runtime/shell/project.h"
#include "runtime/shell/tests/fake_engine.h"
#include "runtime/shell/tests/project_fixture.h"

namespace {

using namespace shell;
using shelltest::Bytes;
using shelltest::ByteWriter;
using shelltest::FakeEngine;
using shelltest::FakeEngineScope;
using shelltest::ReadProject;

// The cases follow command = base + table * 83 + element. For example, (1, 0) gives 50000 + 83 =
// 50083, and (59, 82) gives 50000 + 4897 + 82 = 54979. kGroupCommandBase gives (2, 5) → 55171.
// Table 60, element 83 and table -1 lie outside the ranges and answer 0.
TEST(ProjectNames, CommandNumbersEncodeAndDecode) {
  struct Case {
    int32_t table, element, base, command;
  } cases[] = {
      {0, 0, kElementCommandBase, 50000},  {1, 0, kElementCommandBase, 50083}, {0, 82, kElementCommandBase, 50082},
      {59, 82, kElementCommandBase, 54979}, {2, 5, kGroupCommandBase, 55171},  {60, 0, kElementCommandBase, 0},
      {0, 83, kElementCommandBase, 0},      {-1, 0, kElementCommandBase, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ElementCommand(c.table, c.element, c.base), c.command) << c.table << "," << c.element;
    // An answer of 0 means no command, so there is nothing to decode.
    if (c.command == 0) continue;
    int32_t table = -1, element = -1;
    ASSERT_TRUE(DecodeElementCommand(c.command, table, element, c.base));
    EXPECT_EQ(table, c.table);
    EXPECT_EQ(element, c.element);
  }
  int32_t t = 0, e = 0;
  // 54980 = 50000 + 60 * 83, the first number past the last table. The decode uses the default
  // base here.
  EXPECT_FALSE(DecodeElementCommand(54980, t, e));  // one past the 60th table: no element aliased
  EXPECT_FALSE(DecodeElementCommand(49999, t, e));
}

// Answer 1 is for the length: empty, null, or 40 characters (39 still passes). Answer 2 is for a
// bad character: a leading digit, a leading underscore or a space. '-' and '_' inside a name pass.
TEST(ProjectNames, CheckNameFollowsTheNameRules) {
  struct Case {
    std::string name;
    int32_t answer;
  } cases[] = {
      {std::string(40, 'a'), 1}, {std::string(39, 'a'), 0}, {"", 1},          {"1Kunde", 2},
      {"Stra\xDF" "e-2_x", 0},    {"\xC4nderung", 0},         {"Kun de", 2},    {"_Kunde", 2},
      {"K\xFC" "nd\xE9", 2},      {"a", 0},
  };
  // The literals with a hex escape are split ("\xDF" "e") so the escape ends after its two digits
  // and the following letter is not read as more hex.
  for (const Case& c : cases) EXPECT_EQ(CheckName(c.name.c_str()), c.answer) << c.name;
  EXPECT_EQ(CheckName(nullptr), 1);
}

// The extension decides the kind without regard to case, and a directory in front is ignored. A
// name with no extension, an unknown extension or a null path gives 0.
TEST(ProjectNames, KindOfFileByExtension) {
  struct Case {
    const char* path;
    int16_t kind;
  } cases[] = {
      {"C:\\APP\\kunden.frm", kKindForm}, {"LISTE.BER", kKindReport}, {"x.Job", kKindJob},   {"a.lst", kKindList},
      {"M.MOD", kKindModule},              {"KUNDEN.DAT", kKindTable}, {"KUNDEN", 0},          {"a.txt", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TZetProject::GetKindOfFile(c.path), c.kind) << (c.path ? c.path : "null");
  // The extension is returned in upper case with its dot.
  EXPECT_STREQ(TZetProject::GetKindExtension(kKindReport), ".BER");
}

// The family already holds Liste, Liste_1 and Ab. A numeric suffix is stripped and the first free
// number is added ("Liste_3" and "Liste" give "Liste_2"). A free base keeps no suffix ("Neu_7"
// gives "Neu"). A suffix that is not a number stays ("Liste_x").
TEST(ProjectNames, UniqueNamesAndDottedNames) {
  FakeEngine engine;
  FakeEngineScope scope(engine);
  TZetFamily family("Kunden", "KUNDEN.DAT");
  family.Insert(new TReportObject("Liste", "LISTE.BER"));
  family.Insert(new TReportObject("Liste_1", "LISTE1.BER"));
  family.Insert(new TReportObject("Ab", "AB.BER"));
  struct Case {
    std::string name;
    int32_t size;
    bool answer;
    std::string result;
  } cases[] = {
      {"Liste_3", 40, true, "Liste_2"}, {"Liste", 40, true, "Liste_2"}, {"Neu_7", 40, true, "Neu"},
      {"Liste_x", 40, true, "Liste_x"}, {"Ab", 40, true, "Ab_1"},       {"Ab", 4, false, ""},
      {"Liste", 8, true, "Liste_2"},    {"Liste", 7, true, "List_1"},
  };
  // With size 8, "Liste_2" (7 characters) fits. With 7 it no longer fits, the base is cut to
  // "List", and "_1" is free there. With 4 no name is found, and the answer is false with an empty
  // name.
  for (const Case& c : cases) {
    std::string name = c.name;
    EXPECT_EQ(family.MakeUniqueName(name, c.size), c.answer) << c.name << " " << c.size;
    EXPECT_EQ(name, c.result) << c.name << " " << c.size;
  }
  const TZetObject* liste = family.ElementAt(0);
  // "Kunden.Liste" has 12 characters and needs a size of 13, one more than its length.
  EXPECT_EQ(family.GetElementName(liste, 13), "Kunden.Liste");
  EXPECT_EQ(family.GetElementName(liste, 12), "");  // one character too short
  // Ab is the third report of the family, so its kind index is 2.
  EXPECT_EQ(family.GetKindIndex(family.ElementAt(2)), 2);
  // The file is matched by its base name without regard to case: "liste1" finds LISTE1.BER.
  EXPECT_EQ(family.FindByKind(kKindReport, "liste1"), family.ElementAt(1));
}

// A project of two tables with an element of every kind.
std::unique_ptr<TZetProject> SmallProject(const char* password, uint32_t projectKey) {
  // Kunden holds one element of each kind. Auftrag's stored path has a folder, but the table lives
  // in the project directory and opens with mode 3. A password is set only when one is given.
  auto project = std::make_unique<TZetProject>();
  project->SetName("Kunden");
  project->SetRelationText("Kunden.Nr -> Auftrag.KdNr\r\nAuftrag.Art -> Artikel.Nr");
  project->About[0] = "Kundenverwaltung";
  project->Note = "Beispiel";
  auto* kunden = new TZetFamily("Kunden", "KUNDEN.DAT");
  auto* form = new TFormObject("Eingabe", "EINGABE.FRM");
  // A value that is not the default, checked after the read.
  form->Permissions = 11;
  kunden->Insert(form);
  kunden->Insert(new TReportObject("Liste", "LISTE.BER"));
  kunden->Insert(new TJobObject("Mahnung", "MAHNUNG.JOB"));
  kunden->Insert(new TListObject("Export", "EXPORT.LST"));
  kunden->Insert(new TModuleObject("Eingabe_", "EINGABE.MOD"));
  // Both keys are set, so the write has a key to mask and the read can be checked against it.
  kunden->StoredKey = kunden->Key = 0x2222;
  auto* auftrag = new TZetFamily("Auftrag", "DATEN\\AUFTRAG.DAT");
  auftrag->SetLocation(kInProjectDir);
  auftrag->SetOpenMode(3);
  project->Insert(kunden);
  project->Insert(auftrag);
  if (password) project->SetPassword(password, projectKey);
  return project;
}

// Each project is written, compared with its golden, read back and written again. The second write
// must equal the first byte for byte.
TEST(ProjectFile, OurFilesMatchTheGoldensAndReadBackToTheSameBytes) {
  FakeEngine engine;
  FakeEngineScope scope(engine);
  struct Case {
    const char* golden;
    const char* password;
    uint32_t key;
  } cases[] = {{"project_plain.QPJ", nullptr, 0}, {"project_keyed.QPJ", "GeheimesPasswort", 0x1111}};
  for (const Case& c : cases) {
    const std::string written = Bytes(*SmallProject(c.password, c.key));
    EXPECT_TRUE(zettest::MatchesBytesGolden(written, std::string(ZET_SHELL_TESTS_DIR) + "/goldens/" + c.golden));
    TZetProject read;
    ASSERT_EQ(ReadProject(read, written, c.password, c.key), 0) << c.golden;
    EXPECT_EQ(Bytes(read), written) << c.golden;
    ASSERT_EQ(read.Count, 2);
    EXPECT_EQ(read.FamilyAt(0)->Count, 5);
    EXPECT_EQ(read.FamilyAt(1)->GetLocation(), kInProjectDir);
    EXPECT_EQ(static_cast<TFormObject*>(read.FamilyAt(0)->ElementAt(0))->Permissions, 11);
    // The table key comes back only from the keyed project; the plain one reads it as 0.
    EXPECT_EQ(read.FamilyAt(0)->StoredKey, c.password ? 0x2222u : 0u);
  }
}

TEST(ProjectFile, KeysAreMaskedWithTheProjectKey) {
  FakeEngine engine;
  FakeEngineScope scope(engine);
  for (uint32_t projectKey : {0x1111u, 0u}) {
    const std::string written = Bytes(*SmallProject("abc", projectKey));
    // The first table's masked key follows its last element and its empty password.
    const std::string tail = std::string("EINGABE.MOD") + std::string(2, '\0');
    const size_t at = written.find(tail);
    ASSERT_NE(at, std::string::npos);
    uint32_t masked = 0;
    std::memcpy(&masked, written.data() + at + tail.size(), 4);
    // With project key 0x1111 the stored value is 0x2222 ^ 0x1111 = 0x3333. With 0 it stays
    // 0x2222, and the read unmasks it to 0x2222 in both cases.
    EXPECT_EQ(masked, 0x2222u ^ projectKey);
    TZetProject read;
    ASSERT_EQ(ReadProject(read, written, "abc", projectKey), 0);
    EXPECT_EQ(read.FamilyAt(0)->Key, 0x2222u);
    // A table key of 0 is stored as 0 and not masked.
    EXPECT_EQ(read.FamilyAt(1)->StoredKey, 0u);  // a key of 0 stays 0
  }
}

// Only the first ten characters count, and case is ignored: "GeheimesPa", "GeheimesPaXYZ" and the
// lower-case password open, while "Geheimes", "" and null answer -6. A file without a password
// opens with anything.
TEST(ProjectFile, PasswordsDecideByTheirFirstTenCharacters) {
  FakeEngine engine;
  FakeEngineScope scope(engine);
  const std::string keyed = Bytes(*SmallProject("GeheimesPasswort", 7));
  const std::string plain = Bytes(*SmallProject(nullptr, 0));
  struct Case {
    const std::string* file;
    const char* password;
    int32_t answer;
  } cases[] = {
      {&keyed, "GeheimesPasswort", 0}, {&keyed, "GeheimesPa", 0},  {&keyed, "GeheimesPaXYZ", 0},
      {&keyed, "geheimespasswort", 0}, {&keyed, "Geheimes", -6},   {&keyed, "", -6},
      {&keyed, nullptr, -6},           {&plain, "irgendwas", 0},   {&plain, "", 0},
      {&plain, nullptr, 0},
  };
  for (const Case& c : cases) {
    TZetProject read;
    EXPECT_EQ(ReadProject(read, *c.file, c.password, 7), c.answer) << (c.password ? c.password : "null");
  }
}

TEST(ProjectFile, AVersion10FileKeepsTheDefaults) {
  FakeEngine engine;
  FakeEngineScope scope(engine);
  ByteWriter file;
  // Signature, version 10, the name "Alt", two empty texts, then one table holding one form
  // element.
  file.Raw("WZETPJ").Word(10).Text("Alt").Text("").Text("").Word(1);
  file.Text("Kunden").Text("KUNDEN.DAT").Word(0xFFFF).Word(1).Word(kKindForm).Text("Eingabe").Text("E.FRM").Word(
      0xFFFF);
  TZetProject read;
  // The file has no password, so any password is accepted.
  ASSERT_EQ(ReadProject(read, file.bytes, "beliebig", 0), 0);
  EXPECT_EQ(read.GetName(), "Alt");
  // Fields a version-10 file does not hold keep their defaults, and the table's location is
  // kAtStoredPath.
  EXPECT_EQ(read.VersionNumber, 100);
  EXPECT_EQ(read.Revision, 1);
  EXPECT_EQ(read.Numbers[0], 5u);
  EXPECT_EQ(read.Numbers[1], 10u);
  EXPECT_EQ(read.Flags[0], 0);
  EXPECT_EQ(read.Flags[1], 1);
  EXPECT_EQ(read.Flags[2], 0);
  EXPECT_EQ(read.Flags[3], 1);
  EXPECT_EQ(read.GetSecondPassword(), "");
  ASSERT_EQ(read.Count, 1);
  EXPECT_EQ(read.FamilyAt(0)->GetLocation(), kAtStoredPath);
  EXPECT_EQ(read.FamilyAt(0)->ElementAt(0)->GetName(), "Eingabe");
}

// An element of a kind no class reads (here 9) in front of a second table.
class UnknownElement : public TZetObject {
 public:
  // Kind 9 has no reading class, so the reader must skip its record.
  UnknownElement() : TZetObject("Fremd", "FREMD.XYZ", 9) {}
};

TEST(ProjectFile, ARecordOfUnknownKindIsSkippedAndTheNextTableReadsCorrectly) {
  FakeEngine engine;
  FakeEngineScope scope(engine);
  auto project = SmallProject(nullptr, 0);
  // Inserted at 1, so the file holds six elements and Liste is written third. After the read Liste
  // is back at 1 with five elements, so the unknown record was skipped.
  project->FamilyAt(0)->AtInsert(1, new UnknownElement());
  // A value of the project itself. It must still be read correctly after the skipped record and
  // the second table.
  project->Numbers[0] = 77;
  TZetProject read;
  ASSERT_EQ(ReadProject(read, Bytes(*project), nullptr, 0), 0);
  ASSERT_EQ(read.Count, 2);
  EXPECT_EQ(read.FamilyAt(0)->Count, 5);
  EXPECT_EQ(read.FamilyAt(0)->ElementAt(1)->GetName(), "Liste");
  EXPECT_EQ(read.FamilyAt(1)->GetName(), "Auftrag");
  EXPECT_EQ(read.FamilyAt(1)->GetOpenMode(), 3);
  EXPECT_EQ(read.Numbers[0], 77u);
}

TEST(ProjectFile, DamagedFilesAnswerTheirCodes) {
  FakeEngine engine;
  FakeEngineScope scope(engine);
  const std::string good = Bytes(*SmallProject("abc", 5));
  std::string newer = good;
  // Byte 6 is the low byte of the version word, which follows the six-letter signature.
  newer[6] = 19;
  std::string foreign = good;
  foreign[0] = 'X';
  TZetProject a, b;
  EXPECT_EQ(ReadProject(a, newer, "abc", 5), kReadVersion);
  EXPECT_EQ(ReadProject(b, foreign, "abc", 5), kReadSignature);
  // Every cut of the file fails cleanly.
  for (size_t length = 0; length < good.size(); ++length) {
    // Every prefix shorter than the file, down to empty, must answer a negative code.
    TZetProject cut;
    EXPECT_LT(ReadProject(cut, good.substr(0, length), "abc", 5), 0) << length;
  }
}

TEST(ConfigFile, OurFileMatchesTheGoldenAndRestoresTheProject) {
  FakeEngine engine;
  FakeEngineScope scope(engine);
  auto project = SmallProject(nullptr, 0);
  TZetObject* form = project->FamilyAt(0)->ElementAt(0);
  // Window geometry, columns, a record number caption and a stored form on table 1 are set. Each
  // goes into the configuration file and is checked after the read.
  form->X = 10;
  form->Y = 20;
  form->Width = 300;
  form->Height = 200;
  form->WindowState = 0x01000000;
  form->WindowFlag = 1;
  auto* columns = new dataviews::TBrowserFormat();
  columns->InsertColumn(0, "Name", 20, -1, "Kunde");
  static_cast<TFormObject*>(form)->SetColumns(columns);
  static_cast<TFormObject*>(form)->WindowValue = 4;
  static_cast<TFormObject*>(form)->SetRecNoCaption("Nummer");
  project->FamilyAt(1)->SetStoredForm(new forms::TMultiMask());
  project->ConfigNumber = 9;
  kxobject::TMemStream stream(4096, 4096);
  project->WriteConfig(stream);
  const std::string written = shelltest::StreamBytes(stream);
  EXPECT_TRUE(zettest::MatchesBytesGolden(written, std::string(ZET_SHELL_TESTS_DIR) + "/goldens/project_plain.CFG"));

  // A fresh project with the same tables, so the configuration can find the element names it
  // stores.
  auto fresh = SmallProject(nullptr, 0);
  kxobject::TMemStream in(4096, 4096);
  in.WriteHuge(written.data(), uint32_t(written.size()));
  in.Seek(0);
  ASSERT_EQ(fresh->ReadConfig(in), 0);
  const TZetObject* read = fresh->FamilyAt(0)->ElementAt(0);
  EXPECT_EQ(read->X, 10);
  EXPECT_EQ(read->Height, 200);
  EXPECT_EQ(read->WindowState, 0x01000000u);
  EXPECT_EQ(static_cast<const TFormObject*>(read)->GetColumns().Count(), 1);
  EXPECT_EQ(static_cast<const TFormObject*>(read)->RecNoCaption, "Nummer");
  ASSERT_NE(fresh->FamilyAt(1)->GetStoredForm(), nullptr);
  EXPECT_EQ(fresh->ConfigNumber, 9u);
  kxobject::TMemStream again(4096, 4096);
  fresh->WriteConfig(again);
  // Writing the restored project again must give the same bytes.
  EXPECT_EQ(shelltest::StreamBytes(again), written);
}

TEST(ConfigFile, VersionsAndUnknownElements) {
  FakeEngine engine;
  FakeEngineScope scope(engine);
  auto config = [](uint16_t version, const char* placementName) {
    ByteWriter file;
    // The signature has a NUL after it, so the seven-byte length is given explicitly.
    file.Raw(std::string("WZETCF\0", 7)).Word(version).Long(0).Word(0).Word(0).Word(0).Word(0);
    // A placement record: the element's name, then its values. The first Word(1) becomes the
    // form's X when the name matches.
    file.Text(placementName).Byte(0).Long(0).Word(1).Word(2).Word(3).Word(4).Text("");
    // Versions after 12 hold one more text in the placement record.
    if (version > 12) file.Text("");
    kxobject::TMemStream columns(256, 256);
    dataviews::TBrowserFormat set;
    set.InsertColumn(0, "Ort", 10, -1, "Ort");
    set.Write(columns);
    // The column set names Kunden.Eingabe on its own, so the columns are applied whenever the file
    // reads, even when the placement names no element.
    file.Text("Kunden.Eingabe").Raw(shelltest::StreamBytes(columns)).Word(2).Text("Nr").Text("");
    return file.bytes;
  };
  struct Case {
    uint16_t version;
    const char* placement;
    int32_t answer;
    int16_t x;  // of the form after reading
  } cases[] = {{12, "Kunden.Eingabe", 0, 1}, {14, "Kunden.Fehlt", 0, 0}, {14, "Kunden", 0, 0},
               {15, "Kunden.Eingabe", kReadVersion, 0},
               {11, "Kunden.Eingabe", kReadVersion, 0}};
  for (const Case& c : cases) {
    auto project = SmallProject(nullptr, 0);
    const std::string bytes = config(c.version, c.placement);
    kxobject::TMemStream in(4096, 4096);
    in.WriteHuge(bytes.data(), uint32_t(bytes.size()));
    in.Seek(0);
    EXPECT_EQ(project->ReadConfig(in), c.answer) << c.version;
    const auto* form = static_cast<const TFormObject*>(project->FamilyAt(0)->ElementAt(0));
    EXPECT_EQ(form->X, c.x) << c.version;
    EXPECT_EQ(form->GetColumns().Count(), c.answer == 0 ? 1 : 0) << c.version;
  }
}

TEST(ProjectModel, LookUpsByNameKindFileAndCommand) {
  FakeEngine engine;
  FakeEngineScope scope(engine);
  auto project = SmallProject(nullptr, 0);
  TZetFamily* family = nullptr;
  TZetObject* element = nullptr;
  // Dotted names are matched without regard to case.
  EXPECT_TRUE(project->FindElement("kunden.LISTE", family, element));
  EXPECT_EQ(element, project->FamilyAt(0)->ElementAt(1));
  // A table name alone finds the family but no element.
  EXPECT_FALSE(project->FindElement("Kunden", family, element) && element);
  EXPECT_EQ(family, project->FamilyAt(0));
  int32_t t = 0, e = 0;
  // The table is found (t = 1) but the element is not (e = -1), and the answer is false.
  EXPECT_TRUE(project->FindIndexes("Auftrag.x", t, e) == false && t == 1 && e == -1);
  EXPECT_TRUE(project->FindIndexes("Kunden.Export", t, e) && t == 0 && e == 3);
  EXPECT_EQ(project->FindTableByFile("auftrag"), project->FamilyAt(1));
  // A file is matched with or without its extension, in any case.
  EXPECT_EQ(project->FindTableByFile("AUFTRAG.DAT"), project->FamilyAt(1));
  EXPECT_EQ(project->FindByKindAndFile(kKindJob, "mahnung"), project->FamilyAt(0)->ElementAt(2));
  // 50004 is table 0, element 4: the module.
  EXPECT_EQ(project->FindByCommand(50004), project->FamilyAt(0)->ElementAt(4));
  // 50083 is table 1, element 0, but Auftrag holds no element.
  EXPECT_EQ(project->FindByCommand(50083), nullptr);  // table 1 has no element
  // The module found for the form Eingabe is Eingabe_, the last element.
  EXPECT_EQ(project->FamilyAt(0)->FindModuleOf(project->FamilyAt(0)->ElementAt(0)),
            project->FamilyAt(0)->ElementAt(4));
  // The names come back sorted, while the project holds Kunden before Auftrag.
  EXPECT_EQ(project->GetTableNames(), (std::vector<std::string>{"Auftrag", "Kunden"}));
}

TEST(ProjectModel, RelationsOpenWithTheStoredPassword) {
  FakeEngine engine;
  FakeEngineScope scope(engine);
  TZetFamily family("Kunden", "C:\\DATEN\\KUNDEN.DAT");
  family.SetOpenMode(3);
  // The fake engine logs each open as path|password|key|mode. An open without a password passes an
  // empty password and key 0.
  EXPECT_EQ(family.OpenRelation(nullptr, 0), 0);
  EXPECT_EQ(family.GetRelation(), 1);
  EXPECT_EQ(family.OpenRelation("Geheim", 42), 0);
  // An empty password reuses the kept one and its key, so this open logs Geheim and 42 again.
  EXPECT_EQ(family.OpenRelation("", 0), 0);  // the kept password and key
  engine.openResults["C:\\DATEN\\KUNDEN.DAT"] = -12;
  // The engine's failure code is passed on, and the relation handle goes back to 0.
  EXPECT_EQ(family.OpenRelation("falsch", 1), -12);
  EXPECT_EQ(family.GetRelation(), 0);
  EXPECT_EQ(engine.opens, (std::vector<std::string>{"C:\\DATEN\\KUNDEN.DAT||0|3", "C:\\DATEN\\KUNDEN.DAT|Geheim|42|3",
                                                    "C:\\DATEN\\KUNDEN.DAT|Geheim|42|3",
                                                    "C:\\DATEN\\KUNDEN.DAT|falsch|1|3"}));
  // A relation table already open answers its handle.
  TZetFamily relation("Verweis", "VERWEIS.REL");
  // The open fails, but the table is already in the engine's list, so OpenRelation answers 0 with
  // that table's handle.
  engine.openResults["VERWEIS.REL"] = -1;
  engine.tables.push_back({"VERWEIS.REL", {}});
  EXPECT_EQ(relation.OpenRelation(nullptr, 0), 0);
  EXPECT_EQ(relation.GetRelation(), engine.GetNumRelations());
  // Tables in the project directory take it in front of their name.
  SetProjectDirectory("/P");
  TZetFamily local("Lokal", "C:\\ALT\\LOKAL.DAT");
  local.SetLocation(kInProjectDir);
  // A table in the project directory keeps only its file name, LOKAL.DAT, joined to the directory
  // with a backslash.
  EXPECT_EQ(local.GetTablePath(), "/P\\LOKAL.DAT");
  SetProjectDirectory("");
  // With no project directory the stored path is used.
  EXPECT_EQ(local.GetTablePath(), "C:\\ALT\\LOKAL.DAT");
}

// The table's fields as the article table has them, each keeping its values.
void KeptArticleFields(int32_t field, ZetFieldDef* def, uint32_t user) {
  dataviews_test::ArticleFields(field, def, user);
  // Each new field names its old field as its source, so the restructure keeps every field's
  // values.
  def->sourceField = int16_t(field);
}

TEST(ProjectModel, ARestructuredTableOpensWithTheNewPasswordOnlyWhenTheEngineTookIt) {
  FakeEngine engine;
  FakeEngineScope scope(engine);
  TZetFamily family("Kunden", "KUNDEN.DAT");
  // The table starts with password "Alt" and key 3.
  family.SetPassword("Alt", 3);
  ASSERT_EQ(family.OpenRelation(nullptr, 0), 0);
  const struct {
    int32_t result;
    const char* password;
    uint32_t key;
    const char* kept;  // the scrambled password afterwards
    uint32_t keptKey;
  } cases[] = {{-21, "Neu", 9, "tlA", 3}, {-17, "Neu", 9, "tlA", 3}, {0, "Neu", 9, "ueN", 9}, {0, "", 0, "", 0}};
  for (const auto& c : cases) {
    engine.restructureResult = c.result;
    EXPECT_EQ(family.Restructure(c.password, c.key, 2, 6, KeptArticleFields, 0, nullptr), c.result) << c.result;
    EXPECT_EQ(family.GetPassword(), c.kept) << c.result << " " << c.password;
    EXPECT_EQ(family.Key, c.keptKey) << c.result;
    EXPECT_EQ(family.StoredKey, c.keptKey) << c.result;
  }
  // The first restructure is logged with relation handle 1, the password, the key and the
  // arguments 2 and 6.
  EXPECT_EQ(engine.restructures.front(), "1|Neu|9|2|6");
}

TEST(ProjectModel, ARestructuredTableOfTheEngineOpensAgainWithItsNewPassword) {
  // The process id in the folder name keeps concurrent runs apart.
  const std::string dir = ::testing::TempDir() + "/restructure_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/ARTIKEL.DAT";
  ASSERT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, 6, dataviews_test::ArticleFields, 0, 0), 0);
  TZetFamily family("Artikel", path.c_str());
  ASSERT_EQ(family.OpenRelation(nullptr, 0), 0);
  dataviews_test::AppendArticles(family.GetRelation(), {{"Apfel", 21}});
  // The restructure gives the table a password.
  EXPECT_EQ(family.Restructure("Geheim", 0, 2, 6, KeptArticleFields, 0, nullptr), 0);
  ZetRltnCloseAll();
  TZetFamily stale("Artikel", path.c_str());
  // A fresh family that knows no password can no longer open the table.
  EXPECT_NE(stale.OpenRelation(nullptr, 0), 0) << "the table asks for its new password";
  ASSERT_EQ(family.OpenRelation(nullptr, 0), 0) << "the family keeps it";
  const int32_t cursor = ZetTableCreate(family.GetRelation());
  char name[64] = {};
  EXPECT_GE(ZetTableFirst(cursor), 0);
  ZetTableGetStr(cursor, "NAME", name, sizeof name - 1);
  EXPECT_STREQ(name, "Apfel") << "the records are kept";
  ZetTableDelete(cursor);
  ZetRltnCloseAll();
  std::filesystem::remove_all(dir);
}

// Only page 1 has properties; pages 0 and 2 give null.
TEST(ProjectModel, PropertyPageOneShowsTheFlagsAndNumbers) {
  TZetProject project;
  EXPECT_EQ(project.GetProperties(0), nullptr);
  EXPECT_EQ(project.GetProperties(2), nullptr);
  const std::unique_ptr<forms::TPropertySet> set = project.GetProperties(1);
  ASSERT_NE(set, nullptr);
  const struct {
    int32_t type;
    const char *shown, *typed, *after;
  } rows[] = {{forms::kPropBool, "true", "FALSE", "false"}, {forms::kPropBool, "true", "ja", "false"},
              {forms::kPropBool, "false", "True", "true"},  {forms::kPropInt, "5", "250", "250"},
              {forms::kPropInt, "10", "1440", "1440"},      {forms::kPropBool, "false", "true", "true"}};
  ASSERT_EQ(set->GetCount(), int32_t(std::size(rows)));
  for (int32_t i = 0; i < set->GetCount(); ++i) {
    char text[16];
    EXPECT_EQ(set->GetType(i), rows[i].type) << i;
    set->GetText(i, text, sizeof text - 1);
    EXPECT_STREQ(text, rows[i].shown) << i;
    set->SetText(i, rows[i].typed);
    set->GetText(i, text, sizeof text - 1);
    EXPECT_STREQ(text, rows[i].after) << i;
  }
  // Flags 2, 4, 3, the numbers, then flag 1.
  EXPECT_EQ(std::vector<int>(project.Flags, project.Flags + 4), (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(project.Numbers[0], 250u);
  EXPECT_EQ(project.Numbers[1], 1440u);
  auto* first = dynamic_cast<forms::TIntProperty*>(set->At(3));
  auto* second = dynamic_cast<forms::TIntProperty*>(set->At(4));
  ASSERT_TRUE(first && second);
  // The bounds of the two numbers: 250 and 1440 above lie inside them.
  EXPECT_EQ(std::make_pair(first->GetMinimum(), first->GetMaximum()), std::make_pair(1, 1000));
  EXPECT_EQ(std::make_pair(second->GetMinimum(), second->GetMaximum()), std::make_pair(1, 10080));
}

TEST(ProjectModel, ProcedureNamesListOnlyProceduresWithoutParameters) {
  FakeEngine engine;
  FakeEngineScope scope(engine);
  // "Rechnen" takes a parameter and the last entry has no name, so both are left out. The other
  // two come back sorted.
  engine.programs["KUNDEN.PRG"] = {{"Zeigen", ""}, {"Rechnen", "R"}, {"Anfang", ""}, {"", ""}};
  TModuleObject module("Kunden_", "C:\\APP\\KUNDEN.MOD");
  // The program file is the module's path with .PRG in place of .MOD.
  EXPECT_EQ(module.GetProgramFile(), "C:\\APP\\KUNDEN.PRG");
  ASSERT_EQ(module.LoadProcedureNames(), 0);
  EXPECT_EQ(module.ProcedureNames(), (std::vector<std::string>{"Anfang", "Zeigen"}));
  // The names are read without loading the program into the engine.
  EXPECT_TRUE(engine.loaded.empty());
  TModuleObject missing("Fehlt_", "FEHLT.MOD");
  // A module with no program answers -1.
  EXPECT_EQ(missing.LoadProcedureNames(), -1);
}

TEST(ProjectModel, TextElementsAppendAndFilesGo) {
  FakeEngine engine;
  FakeEngineScope scope(engine);
  shelltest::ProjectFolder folder;
  const std::string path = folder.File("NOTIZ.TXT");
  { kxobject::TKxFileStream create(path.c_str(), kxobject::kFileCreate); }
  TJobObject job("Notiz", path.c_str());
  // A job whose file ends in .TXT counts as text. MAHNUNG.JOB does not.
  EXPECT_TRUE(job.IsText());
  EXPECT_EQ(job.AppendText("eins "), 0);
  EXPECT_EQ(job.AppendText("zwei"), 0);
  kxobject::TMemStream listing(256, 256);
  job.WriteText(listing);
  // A listing line for the job: its kind and name, then its path, each ending in CR LF.
  EXPECT_EQ(shelltest::StreamBytes(listing), "Job: Notiz\r\n" + path + "\r\n");
  {
    kxobject::TKxFileStream file(path.c_str(), kxobject::kFileRead);
    std::string text(size_t(file.GetSize()), '\0');
    file.ReadHuge(text.data(), uint32_t(text.size()));
    EXPECT_EQ(text, "eins zwei");
  }
  EXPECT_TRUE(job.DeleteFile());
  EXPECT_EQ(job.AppendText("drei"), -1);  // the file is gone
  EXPECT_FALSE(TJobObject("Job", "MAHNUNG.JOB").IsText());
  // A report with no file name answers true when asked to delete its file.
  EXPECT_TRUE(TReportObject("Ohne", nullptr).DeleteFile());
}

}  // namespace
