// The sample project as the runtime meets it: the project opens, every form
// and report reads, the module and the job compile (the job's lines name
// each order's article), the tables hold their
// records, indexes, links and relation entries, the full-text index finds a
// word, a report prints its groups and totals, the module's stored program
// acts on the tables it names and keeps the full-text index (a remark's new
// words found once the customer is added, a rebuild the same every time);
// links show as a user reads them (the ID text of the linked record) in the
// forms' rows, the table view and the reports, every table view's rows are
// one line high,
// the customer form's rows are the orders that link the customer (also
// right after an order moved to another customer) and scroll by keys, wheel
// and page buttons, and the customer form's values show whole (a golden
// picture); in the customer form's edit mode every kind of control (edit,
// memo, check box, choice, picture, order row) edits its field, and outside
// it none does, and Esc asks to take a record back only when it was changed;
// the customers' table view shows a memo's or a picture's control only over
// the current cell, so a memo typed there lands in that row's customer; the
// hidden table view never shows through the customer form while it moves
// along; and the generator writes the same bytes on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "platform/display/headless/headless.h"
#include "platform/framework/application.h"
#include "platform/testing/golden.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/ui.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "runtime/data/browfmt.h"
#include "runtime/data/reportsrc.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/dataviews/browsedl.h"
#include "runtime/dataviews/maskbrow.h"
#include "runtime/dataviews/maskdlg.h"
#include "runtime/forms/maskactors.h"
#include "runtime/forms/maskconn.h"
#include "runtime/forms/maskctlmemo.h"
#include "runtime/forms/maskfield.h"
#include "runtime/forms/masklink.h"
#include "runtime/forms/zetmask.h"
#include "runtime/reports/report.h"
#include "runtime/reports/reportrun.h"
#include "runtime/reports/spooler.h"
#include "runtime/services/zetengine.h"
#include "runtime/shell/dispatch.h"
#include "runtime/shell/projctl.h"
#include "runtime/toolkit/kxprint.h"
#include "runtime/toolkit/kxstream.h"
#include "samples/sample.h"

namespace {

namespace fs = std::filesystem;
using namespace shell;

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = FileBytes(entry.path());
  return files;
}

// A fresh folder of the test's own, removed afterwards.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name)
      : path_(platform::testing::MakeTempFolder("sample-" + std::string(name))) {}
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// A window of the given size: a top-level one ("Kunden") without a parent,
// a plain child with one. Its client area is grey, as the program's is
// around its data windows.
class TWindowOf : public fw::TWindow {
 public:
  TWindowOf(fw::TWindow* parent, int width, int height) : fw::TWindow(parent, "Kunden") {
    Attr.Style = parent ? win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER : win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE;
    Attr.W = width;
    Attr.H = height;
  }
  win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override {
    if (msg != win::WM_ERASEBKGND) return fw::TWindow::WindowProc(msg, wParam, lParam);
    win::RECT client{};
    win::GetClientRect(GetHandle(), &client);
    reinterpret_cast<win::Dc*>(wParam)->FillRect(client, win::CreateSolidBrush(win::RGB(128, 128, 128)));
    return 1;
  }
};

// The sample the build wrote, copied so that a test may change it, and
// opened through the project controller with its tables, the runtime's host
// commands registered as the program registers them.
class SampleProject : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_.Install();
    ZetEngine().RegisterCommands(BuildHostCommandRecords());
    fs::copy(ZET_SAMPLE_DIR, folder_.Path(), fs::copy_options::recursive);
    Open();
  }
  // Opens the copy's project and its tables, as the program does.
  void Open() {
    const std::string path = (folder_.Path() / sample::kProjectFile).string();
    ASSERT_EQ(controller_.OpenProject(path.c_str(), "", 0), kOpenDone) << controller_.GetLastMessage();
    project_ = controller_.Project();
    // The tables open one by one, as the base window opens them; the links
    // between them are bound as they open.
    for (int32_t t = 0; t < project_->Count; ++t)
      ASSERT_EQ(project_->FamilyAt(t)->OpenRelation("", 0), 0) << project_->FamilyAt(t)->GetName();
  }
  void TearDown() override {
    controller_.CloseProject();
    ZetEngine().ExitCommands();
  }

  int32_t Relation(const char* table) const { return project_->FindTable(table)->GetRelation(); }

  // The customers' record form over source, as the program loads it, and
  // its embedded rows of the customer's orders.
  forms::TZetMask* CustomerForm(dataviews::TZetDataSource& source, forms::TConnectionField** orders) {
    TZetFamily* customers = project_->FindTable("KUNDEN");
    forms::TZetMask* form = controller_.LoadForm(customers, customers->FindByKind(kKindForm, nullptr), &source, true);
    if (!form) return nullptr;
    form->ForEachElement(
        [](forms::TMaskElement* element, void* found) {
          if (auto* connection = dynamic_cast<forms::TConnectionField*>(element);
              connection && connection->GetLinkName() && std::string(connection->GetLinkName()) == "BESTELLUNGEN")
            *static_cast<forms::TConnectionField**>(found) = connection;
        },
        orders);
    return form;
  }

  // The form's data window (which owns the form) filling parent's client
  // area, active; null when it cannot be made.
  static dataviews::TMaskDlg* ShowForm(fw::TWindow* parent, forms::TZetMask* form, const char* title = "Kunden") {
    auto* view = new dataviews::TMaskDlg(parent, "MASK_TEMPLATE", title, form, true);
    if (!view->Create()) return nullptr;
    win::RECT client{};
    win::GetClientRect(parent->GetHandle(), &client);
    win::SetWindowPos(view->GetHandle(), win::HWND(), 0, 0, client.right, client.bottom, win::SWP_NOZORDER);
    view->Activate();
    return view;
  }

  // The element of the form that shows the field (the first one: the field
  // itself, not a button that opens it in an editor), or null.
  static forms::TMaskElement* FieldElement(forms::TMask& form, const char* field) {
    struct Search {
      const char* name;
      forms::TMaskElement* found;
    } search{field, nullptr};
    form.ForEachElement(
        [](forms::TMaskElement* e, void* data) {
          auto* s = static_cast<Search*>(data);
          const auto* f = dynamic_cast<const forms::TMaskField*>(e);
          if (f && !s->found && f->FieldNameText() == s->name) s->found = e;
        },
        &search);
    return search.found;
  }

  // The customers' record form in a frame of its own, on customer 1, and its
  // embedded rows of the customer's orders. The source outlives the window
  // that shows it: the frame goes first, with the data window it owns.
  struct ShownCustomerForm {
    explicit ShownCustomerForm(SampleProject& sample) : sample(sample), source(sample.Relation("KUNDEN")) {}
    ~ShownCustomerForm() {
      if (frame.GetHandle()) frame.Destroy();
    }
    ::testing::AssertionResult Open() {
      form = sample.CustomerForm(source, &orders);
      if (!form || !orders) return ::testing::AssertionFailure() << sample.controller_.GetLastMessage();
      if (!frame.Create()) return ::testing::AssertionFailure() << "the frame was not made";
      view = ShowForm(&frame, form);
      if (!view) return ::testing::AssertionFailure() << "the data window was not made";
      if (view->GotoRecord(1) != 1) return ::testing::AssertionFailure() << "customer 1 is not shown";
      grid = dynamic_cast<dataviews::TBrowseDlg*>(view->FindMaskBrowser(orders->GetTableHandle()));
      if (!grid) return ::testing::AssertionFailure() << "the order rows are missing";
      return ::testing::AssertionSuccess();
    }
    SampleProject& sample;
    dataviews::TZetDataSource source;
    forms::TConnectionField* orders = nullptr;
    forms::TZetMask* form = nullptr;
    TWindowOf frame{nullptr, 1000, 800};
    dataviews::TMaskDlg* view = nullptr;
    dataviews::TBrowseDlg* grid = nullptr;
  };

  // The text of a field of the cursor's record.
  static std::string Field(int32_t cursor, const char* field) {
    char text[256] = {};
    EXPECT_EQ(ZetTableGetStr(cursor, field, text, sizeof text - 1), 0) << field;
    return text;
  }
  // The ID text of the record a link field of the cursor's record links.
  static std::string LinkText(int32_t cursor, const char* field) {
    char text[256] = {};
    EXPECT_EQ(ZetTableGetLinkInfo(cursor, field, text, sizeof text - 1), 0) << field;
    return text;
  }
  static std::string Memo(int32_t cursor, const char* field) {
    const int32_t length = ZetTableInitGetMemo(cursor, field);
    std::string text(size_t(std::max(length, 0)), '\0');
    if (length > 0) ZetTableGetMemoBlock(text.data(), length);
    ZetTableDoneGetMemo();
    return text;
  }

  display::HeadlessBackend screen_;
  TempFolder folder_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  TZetProjectController controller_;
  TZetProject* project_ = nullptr;
};

// Every link field of the form and of its lists and table view, as the
// field's name and the form it names for choosing its record.
void CollectLinks(forms::TMask& form, std::vector<std::pair<std::string, std::string>>& links) {
  form.ForEachElement(
      [](forms::TMaskElement* element, void* arg) {
        auto& found = *static_cast<std::vector<std::pair<std::string, std::string>>*>(arg);
        if (auto* list = dynamic_cast<forms::TConnectionField*>(element)) CollectLinks(list->GetSubForm(), found);
        if (const auto* link = dynamic_cast<const forms::TLinkField*>(element)) {
          char name[256] = "";
          link->GetFieldName(name, sizeof name - 1);
          found.emplace_back(name, link->GetAdlText());
        }
      },
      &links);
}

TEST_F(SampleProject, EveryElementLoadsAndEveryProgramCompiles) {
  EXPECT_EQ(project_->GetTableNames(), (std::vector<std::string>{"ARTIKEL", "BESTELLUNGEN", "KUNDEN", "WORTE"}));
  std::set<int16_t> kinds;
  size_t linkFields = 0;
  for (int32_t t = 0; t < project_->Count; ++t) {
    TZetFamily* family = project_->FamilyAt(t);
    for (int32_t e = 0; e < family->Count; ++e) {
      TZetObject* element = family->ElementAt(e);
      SCOPED_TRACE(family->GetElementName(element));
      kinds.insert(element->GetKind());
      switch (element->GetKind()) {
        case kKindForm: {
          dataviews::TZetDataSource source(family->GetRelation());
          std::unique_ptr<forms::TZetMask> form(controller_.LoadForm(family, element, &source, true));
          ASSERT_NE(form, nullptr) << controller_.GetLastMessage();
          EXPECT_EQ(element->LoadResult, 0);
          EXPECT_EQ(form->GetGeneration(), 2);
          EXPECT_GT(static_cast<TFormObject*>(element)->GetColumns().Count(), 0) << "a table view";
          // A link field chooses its record in a form of its linked table
          // (the engine names a link field after that table): the form it
          // names must be there, or "..." and F4 find none.
          std::vector<std::pair<std::string, std::string>> links;
          CollectLinks(*form, links);
          linkFields += links.size();
          for (const auto& [field, formName] : links) {
            const size_t open = field.find('('), close = field.find(')');
            ASSERT_LT(open, close) << field;
            TZetFamily* linked = project_->FindTable(field.substr(open + 1, close - open - 1).c_str());
            ASSERT_NE(linked, nullptr) << field;
            const TZetObject* chosen = linked->FindElement(formName.c_str());
            EXPECT_TRUE(chosen && chosen->GetKind() == kKindForm) << field << " names \"" << formName << "\"";
          }
          break;
        }
        case kKindReport: {
          reports::TKxReport report;
          kxobject::TKxFileStream file(element->GetFileName().c_str(), kxobject::kFileRead);
          EXPECT_EQ(report.Read(file), 0);
          char misfit[256] = {};
          EXPECT_TRUE(report.GetModel()->CheckElements(ZetTableCreate(family->GetRelation()), misfit, 256))
              << misfit;
          break;
        }
        case kKindModule:
          EXPECT_EQ(controller_.CompileModule(family, element), 0);
          EXPECT_EQ(static_cast<TModuleObject*>(element)->ProcedureNames(),
                    (std::vector<std::string>{"Bestellsumme", "KundeSuchen", "NaechsterKunde", "VolltextAktualisieren",
                                              "VolltextNeuAufbauen"}));
          break;
        case kKindJob: {
          EXPECT_EQ(ZetRltnCompileProgram(family->GetRelation(), element->GetFileName().c_str()), 0);
          const std::string out = (folder_.Path() / "JOB.TXT").string();
          const int32_t cursor = ZetTableCreate(family->GetRelation());
          ASSERT_EQ(ZetExecuteJob(cursor, element->GetFileName().c_str(), 0, out.c_str(), 0), 0);
          const std::string listed = FileBytes(out);
          EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), sample::kOrders + 1) << listed.substr(0, 300);
          // Each order's line names its article as forms and reports do
          // (its ID text), in the 30 places after number, date and customer.
          std::istringstream lines(listed);
          std::string line;
          std::getline(lines, line);  // the heading
          int32_t named = 0;
          for (int32_t r = ZetTableFirst(cursor); r > 0 && std::getline(lines, line); r = ZetTableMoveBy(cursor, 1)) {
            std::string article = line.substr(std::min<size_t>(25, line.size()), 30);
            article.erase(article.find_last_not_of(' ') + 1);
            if (article != LinkText(cursor, sample::kArticleLink)) {
              ADD_FAILURE() << "order " << Field(cursor, "BestellNr") << ": " << line;
              break;
            }
            ++named;
          }
          EXPECT_EQ(named, sample::kOrders);
          ZetTableDelete(cursor);
          break;
        }
      }
    }
  }
  EXPECT_EQ(kinds, (std::set<int16_t>{kKindForm, kKindReport, kKindJob, kKindModule}));
  // The order form's two and its table view's two, the article of the
  // customer's order rows.
  EXPECT_EQ(linkFields, 5u);
}

// The module's procedures as the menu Module and the form's buttons run
// them: the stored program file loaded into the session the project opens,
// run on a cursor of the customers. The host's "Mitteilung" is caught here.
// "Auffrischen" (command 28) takes the table's record into the form's
// cursor, as the data window does.
std::vector<std::string> g_shown;
int32_t g_formCursor = 0;
int16_t CatchHostCommand(int32_t, uint16_t id, ZetArgDescriptor* args) {
  if (id == 28) ZetTableAttach(g_formCursor);
  else if (args && args[2].type == 'S' && args[2].value)
    g_shown.emplace_back(reinterpret_cast<const char*>(args[2].value));
  return 0;
}

TEST_F(SampleProject, TheModulesProceduresActOnTheTablesTheyName) {
  TZetEngine& engine = ZetEngine();
  THostProcs procs;
  procs.exec = &CatchHostCommand;
  engine.InstallHostProcs(procs);
  g_shown.clear();
  TZetFamily* customers = project_->FindTable("KUNDEN");
  const auto* module = static_cast<const TModuleObject*>(customers->FindByKind(kKindModule, nullptr));
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(engine.LoadProgram(module->GetProgramFile()), 0);
  const int32_t cursor = g_formCursor = ZetTableCreate(customers->GetRelation());
  ASSERT_GT(ZetTableFirst(cursor), 0);
  const std::string first = Field(cursor, "KundenNr");
  // The customer's orders, summed by hand.
  int32_t sum = 0;
  const int32_t o = ZetTableCreate(Relation("BESTELLUNGEN"));
  for (int32_t r = ZetTableFirst(o); r > 0; r = ZetTableMoveBy(o, 1))
    if (Field(o, "Kunde") == first) sum += std::stoi(Field(o, "Menge"));
  ZetTableDelete(o);
  ASSERT_GT(sum, 0);

  EXPECT_EQ(engine.ExecMacro(cursor, "Bestellsumme"), 0);
  EXPECT_EQ(g_shown, (std::vector<std::string>{"Bestellte Menge: " + std::to_string(sum)}));
  EXPECT_EQ(engine.ExecMacro(cursor, "NaechsterKunde"), 0);
  EXPECT_EQ(Field(cursor, "KundenNr"), std::to_string(std::stoi(first) + 1));
  ZetTableDelete(cursor);
  engine.UnloadProgram();
  engine.InstallHostProcs(THostProcs());
}

// The module keeps the remarks' full-text index as the program runs its
// procedures. A rebuild over the index the generator built writes the same
// files again, also when it runs a second time (nothing doubled, nothing
// left of before). A remark changed through the engine is not found by its
// new word until VolltextAktualisieren adds the customer shown; a rebuild
// then finds every word in exactly the remarks that hold it, the new one
// included and the replaced one's words no longer.
TEST_F(SampleProject, TheModuleKeepsTheFullTextIndexOfTheRemarks) {
  TZetEngine& engine = ZetEngine();
  const auto run = [&](int32_t record, const char* procedure) {
    TZetFamily* customers = project_->FindTable("KUNDEN");
    const auto* module = static_cast<const TModuleObject*>(customers->FindByKind(kKindModule, nullptr));
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(engine.LoadProgram(module->GetProgramFile()), 0);
    const int32_t cursor = ZetTableCreate(customers->GetRelation());
    ASSERT_EQ(ZetTableSetRecNo(cursor, record), record);
    EXPECT_EQ(engine.ExecMacro(cursor, procedure), 0) << procedure;
    ZetTableDelete(cursor);
    engine.UnloadProgram();
  };
  const std::vector<std::string> pair{"WORTE.DAT",   "WORTE.ID",    "WORTE.INR",
                                      "VOLLTEXT.REL", "VOLLTEXT.IN1", "VOLLTEXT.IN2"};
  const auto pairFiles = [&](const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : pair) files[name] = FileBytes(folder / name);
    return files;
  };
  const auto built = pairFiles(ZET_SAMPLE_DIR);
  ASSERT_FALSE(built.at("VOLLTEXT.REL").empty());
  for (int pass = 1; pass <= 2; ++pass) {
    run(1, "VolltextNeuAufbauen");
    controller_.CloseProject();
    EXPECT_TRUE(pairFiles(folder_.Path()) == built) << "rebuild " << pass;
    ASSERT_NO_FATAL_FAILURE(Open());
  }

  // The customers a word finds, as "Suchen > Volltext..." asks for them, and
  // the customers whose remark holds it.
  const int32_t c = ZetTableCreate(Relation("KUNDEN"));
  const std::string relations = std::string(sample::kFullTextRelation) + ".REL" + '\0';
  const auto found = [&](const char* word) {
    const ZetFullTextQuery query{"WORTE", relations.c_str(), word, "0123456789", "+,-", 0};
    std::set<int32_t> records;
    if (ZetTableMarkFullText(c, &query) <= 0) return records;
    for (int32_t r = 1; r <= sample::kCustomers; ++r)
      if (ZetTableIsMarked(c, r) > 0) records.insert(r);
    return records;
  };
  const auto holding = [&](const char* word) {
    std::set<int32_t> records;
    for (int32_t r = 1; r <= sample::kCustomers; ++r) {
      EXPECT_EQ(ZetTableSetRecNo(c, r), r);
      if (Memo(c, "Bemerkung").find(word) != std::string::npos) records.insert(r);
    }
    return records;
  };
  ASSERT_EQ(ZetTableSetRecNo(c, 1), 1);
  const std::string former = Memo(c, "Bemerkung");
  const char* const words[] = {"Buchhaltung", "Skonto", "Messe", "Katalog", "Lager", "Lastenrad"};
  const auto formerWord = std::find_if(std::begin(words), std::end(words),
                                       [&](const char* w) { return former.find(w) != std::string::npos; });
  ASSERT_NE(formerWord, std::end(words)) << former;
  ASSERT_EQ(ZetTableEdit(c), 0);
  const std::string remark = "Liefert gern per Lastenrad.";
  ASSERT_EQ(ZetTableInitPutMemo(c, "Bemerkung"), 0);
  ASSERT_EQ(ZetTablePutMemoBlock(remark.data(), int32_t(remark.size())), int32_t(remark.size()));
  ASSERT_EQ(ZetTableDonePutMemo(c, "Bemerkung"), 0);
  ASSERT_EQ(ZetTableEditConfirm(c), 0);
  EXPECT_EQ(found("Lastenrad"), std::set<int32_t>{});
  run(1, "VolltextAktualisieren");
  EXPECT_EQ(found("Lastenrad"), std::set<int32_t>{1});
  EXPECT_TRUE(found(*formerWord).count(1)) << "an add takes no word out";

  run(1, "VolltextNeuAufbauen");
  for (const char* word : words) EXPECT_EQ(found(word), holding(word)) << word;
  EXPECT_FALSE(found(*formerWord).count(1));
  ZetTableDelete(c);
}

// What the user wrote into the sample survives the build's run of the
// generator (a relinked make_sample after a pull); only "--new" writes the
// sample anew.
TEST_F(SampleProject, ARebuildKeepsTheUsersRecordsAndOnlyNewRegeneratesThem) {
  const auto remarkOfFirst = [&] {
    const int32_t c = ZetTableCreate(Relation("KUNDEN"));
    EXPECT_EQ(ZetTableSetRecNo(c, 1), 1);
    std::string remark = Memo(c, "Bemerkung");
    ZetTableDelete(c);
    return remark;
  };
  const std::string generated = remarkOfFirst(), typed = "Ruft nur vormittags an.";
  const int32_t c = ZetTableCreate(Relation("KUNDEN"));
  ASSERT_EQ(ZetTableSetRecNo(c, 1), 1);
  ASSERT_EQ(ZetTableEdit(c), 0);
  ASSERT_EQ(ZetTableInitPutMemo(c, "Bemerkung"), 0);
  ASSERT_EQ(ZetTablePutMemoBlock(typed.data(), int32_t(typed.size())), int32_t(typed.size()));
  ASSERT_EQ(ZetTableDonePutMemo(c, "Bemerkung"), 0);
  ASSERT_EQ(ZetTableEditConfirm(c), 0);
  ZetTableDelete(c);

  const std::string folder = " '" + folder_.Path().string() + "'";
  for (const char* options : {"", " --new"}) {
    controller_.CloseProject();
    const std::string command = std::string(MAKE_SAMPLE_PATH) + options + folder;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(remarkOfFirst(), *options ? generated : typed) << command;
  }
  EXPECT_FALSE(fs::exists(folder_.Path().string() + ".new"));
}

TEST_F(SampleProject, TablesHoldTheirRecordsIndexesLinksAndRelations) {
  const int32_t customers = Relation("KUNDEN"), orders = Relation("BESTELLUNGEN");
  EXPECT_EQ(ZetRltnRecordCount(customers), sample::kCustomers);
  EXPECT_EQ(ZetRltnRecordCount(Relation("ARTIKEL")), sample::kArticles);
  EXPECT_EQ(ZetRltnRecordCount(orders), sample::kOrders);

  // The user indexes walk the records in their order.
  const int32_t c = ZetTableCreate(customers);
  for (const char* index : {sample::kNameIndex, sample::kCityIndex}) {
    ASSERT_EQ(ZetTableSetAccess(c, (std::string(index) + ".IND").c_str(), 0), 0) << index;
    std::vector<std::string> keys;
    for (int32_t r = ZetTableFirst(c); r > 0; r = ZetTableMoveBy(c, 1))
      keys.push_back(Field(c, index == sample::kNameIndex ? "Name" : "Ort"));
    EXPECT_EQ(int32_t(keys.size()), sample::kCustomers) << index;
  }
  uint8_t exact = 0;
  const int32_t found = ZetTableFindRec(c, (std::string(sample::kCityIndex) + ".IND").c_str(), "Leipzig", &exact);
  ASSERT_GT(found, 0);
  EXPECT_EQ(exact, 1);
  ASSERT_EQ(ZetTableSetRecNo(c, found), found);
  EXPECT_EQ(Field(c, "Ort"), "Leipzig");
  EXPECT_EQ(Field(c, "Stra\337e").empty(), false) << "a field named with a sharp s";

  // The full-text index finds every customer whose remark holds the word.
  ASSERT_EQ(ZetTableSetAccess(c, "Nummer", 0), 0);
  int32_t withWord = 0;
  for (int32_t r = ZetTableFirst(c); r > 0; r = ZetTableMoveBy(c, 1))
    withWord += Memo(c, "Bemerkung").find("Skonto") != std::string::npos;
  ASSERT_GT(withWord, 0);
  const std::string relations = std::string(sample::kFullTextRelation) + ".REL" + '\0';
  ZetFullTextQuery query{"WORTE", relations.c_str(), "Skonto", "", "", 0};
  EXPECT_EQ(ZetTableMarkFullText(c, &query), withWord);

  // An order's link names its customer, whose linked orders hold it.
  const int32_t o = ZetTableCreate(orders);
  ASSERT_EQ(ZetTableSetRecNo(o, 1), 1);
  const std::string customer = Field(o, "Kunde");
  ASSERT_EQ(ZetTableSetRecNo(c, std::stoi(customer)), std::stoi(customer));
  const int32_t linked = ZetTableCreateLinkedTable(c, orders, nullptr);
  ASSERT_GT(linked, 0);
  int32_t count = 0;
  bool holdsFirst = false;
  for (int32_t r = ZetTableFirst(linked); r > 0; r = ZetTableMoveBy(linked, 1), ++count) {
    EXPECT_EQ(Field(linked, "Kunde"), customer);
    holdsFirst |= Field(linked, "BestellNr") == "1";
  }
  EXPECT_TRUE(holdsFirst);
  EXPECT_EQ(Field(o, "Artikel").empty(), false);
  // Each customer's relation field lists a few articles; together they are
  // every entry of the relation table, and some customers have some.
  const int32_t interests = ZetRltnRecordCount(ZetGetRltnHdl(sample::kInterestsRelation));
  EXPECT_GT(interests, 0);
  int32_t listed = 0;
  for (int32_t r = ZetTableFirst(c); r > 0; r = ZetTableMoveBy(c, 1)) {
    const int32_t entries = ZetTableCreateRelTable(c, "Interessen");
    ASSERT_GT(entries, 0);
    int32_t own = 0;
    for (int32_t e = ZetTableFirst(entries); e > 0; e = ZetTableMoveBy(entries, 1)) ++own;
    EXPECT_LE(own, sample::kMaxInterests) << r;
    listed += own;
    ZetTableDelete(entries);
  }
  EXPECT_EQ(listed, interests);
  ZetTableDelete(linked);
  ZetTableDelete(o);
  ZetTableDelete(c);
}

// The customers' record form in a window over KUNDEN, as the program opens
// it: for each customer shown, the embedded rows are the orders that link
// that customer, as the engine reads them from BESTELLUNGEN (not every
// order, which is what an unbound link shows), each with its number, date,
// the article it links by that article's ID text (its description, not the
// link's number) and its quantity. The first customer's form is drawn as a
// golden picture in the test font: every value shows whole (the postcode,
// the rows' dates and articles).
TEST_F(SampleProject, TheCustomerFormShowsTheOrdersOfTheCustomerShown) {
  TZetFamily* customers = project_->FindTable("KUNDEN");
  // Order 1 moves to another customer through its link, as the order form
  // moves it: the customer forms follow the link at once.
  const int32_t moved = ZetTableCreate(Relation("BESTELLUNGEN"));
  ASSERT_EQ(ZetTableSetRecNo(moved, 1), 1);
  const int32_t formerCustomer = std::stoi(Field(moved, "Kunde"));
  const int32_t newCustomer = formerCustomer == 1 ? 2 : 1;
  ASSERT_EQ(ZetTableEdit(moved), 0);
  ASSERT_EQ(ZetTableSetStr(moved, sample::kCustomerLink, std::to_string(newCustomer).c_str()), 0);
  ASSERT_EQ(ZetTableEditConfirm(moved), 0);
  ZetTableDelete(moved);
  // Every customer's orders by their record numbers, and every order's row.
  std::map<int32_t, std::set<int32_t>> ordersOf;
  std::map<int32_t, std::vector<std::string>> rowOf;
  const int32_t o = ZetTableCreate(Relation("BESTELLUNGEN"));
  for (int32_t r = ZetTableFirst(o); r > 0; r = ZetTableMoveBy(o, 1)) {
    ordersOf[std::stoi(Field(o, "Kunde"))].insert(ZetTableGetRecNo(o));
    rowOf[ZetTableGetRecNo(o)] = {Field(o, "BestellNr"), Field(o, "Datum"), LinkText(o, sample::kArticleLink),
                                  Field(o, "Menge")};
  }
  ZetTableDelete(o);
  ASSERT_EQ(rowOf[1][2], "F\xFCller schwarz");
  ASSERT_TRUE(ordersOf[newCustomer].count(1));
  ASSERT_FALSE(ordersOf[formerCustomer].count(1));

  dataviews::TZetDataSource source(customers->GetRelation());
  forms::TConnectionField* orders = nullptr;
  forms::TZetMask* form = CustomerForm(source, &orders);
  ASSERT_NE(form, nullptr) << controller_.GetLastMessage();
  ASSERT_NE(orders, nullptr);
  // "Stammkunde" is a check box (the yes/no element of the check box kind).
  int32_t checkBoxes = 0;
  form->ForEachElement(
      [](forms::TMaskElement* element, void* count) {
        if (element->GetRecordCode() == forms::kCodeYesNo && element->GetKind() == forms::kCodeYesNo)
          ++*static_cast<int32_t*>(count);
      },
      &checkBoxes);
  EXPECT_EQ(checkBoxes, 1);
  TWindowOf frame(nullptr, 1000, 800);
  ASSERT_TRUE(frame.Create());
  dataviews::TMaskDlg* view = ShowForm(&frame, form);
  ASSERT_NE(view, nullptr);

  for (const int32_t record : {1, 2, formerCustomer, 77, sample::kCustomers}) {
    SCOPED_TRACE(record);
    ASSERT_EQ(view->GotoRecord(record), record);
    win::UpdateWindow(frame.GetHandle());
    const std::set<int32_t>& expected = ordersOf[std::stoi(Field(source.GetTableHandle(), "KundenNr"))];
    ASSERT_FALSE(expected.empty());
    // The rows painted (the visible ones and the one cut by the border) are
    // the first of the customer's orders.
    auto* browser = dynamic_cast<dataviews::TBrowseDlg*>(view->FindMaskBrowser(orders->GetTableHandle()));
    ASSERT_NE(browser, nullptr);
    int32_t shown = 0;
    for (const auto& line : browser->Lines()) {
      if (line->RecNo <= 0) continue;
      EXPECT_TRUE(expected.count(line->RecNo)) << line->RecNo;
      EXPECT_EQ(line->Texts, rowOf[line->RecNo]) << line->RecNo;
      ++shown;
    }
    EXPECT_GE(shown, std::min<int32_t>(int32_t(expected.size()), browser->VisibleRows()));
    EXPECT_LE(shown, int32_t(expected.size()));
    // The embedded source holds exactly the customer's orders.
    const int32_t rows = orders->GetTableHandle();
    EXPECT_EQ(ZetTableRecordCount(rows), int32_t(expected.size()));
    std::set<int32_t> listed;
    for (int32_t r = ZetTableFirst(rows); r > 0; r = ZetTableMoveBy(rows, 1)) listed.insert(ZetTableGetRecNo(rows));
    EXPECT_EQ(listed, expected);
    if (record == 1) {
      const auto shownForm = win::Snapshot(frame.GetHandle());
      ASSERT_TRUE(shownForm);
      EXPECT_TRUE(zettest::MatchesGolden(*shownForm, std::string(ZET_SAMPLE_TESTS_DIR) + "/goldens/customer_form.png"));
    }
  }
  frame.Destroy();
}

// A customer with more orders than the embedded rows show: the rows have a
// header, the record markers and the page buttons in the place of a scroll
// bar; a click into the rows and Down walks every order into sight, the
// wheel over them and the page buttons move them as well.
TEST_F(SampleProject, TheOrderRowsScrollByKeysWheelAndPageButtons) {
  fw::TApplication app("QMK");  // the keys' pre-translation, as the program's
  ShownCustomerForm customerForm(*this);
  ASSERT_TRUE(customerForm.Open());
  forms::TConnectionField* orders = customerForm.orders;
  TWindowOf& frame = customerForm.frame;
  dataviews::TBrowseDlg* browser = customerForm.grid;
  EXPECT_EQ(browser->GetDisplayFlags() & (dataviews::kBrowseHeader | dataviews::kBrowseButtons |
                                          dataviews::kBrowseMarkers),
            dataviews::kBrowseHeader | dataviews::kBrowseButtons | dataviews::kBrowseMarkers);
  const int32_t rows = orders->GetTableHandle();
  std::vector<int32_t> all;
  for (int32_t r = ZetTableFirst(rows); r > 0; r = ZetTableMoveBy(rows, 1)) all.push_back(ZetTableGetRecNo(rows));
  ZetTableFirst(rows);
  ASSERT_GT(int32_t(all.size()), browser->VisibleRows()) << "customer 1 has more orders than rows";
  const auto current = [&] { return ZetTableGetRecNo(orders->GetTableHandle()); };
  const auto shown = [&](int32_t recNo) {
    const auto& lines = browser->Lines();
    for (int32_t i = 0; i < std::min<int32_t>(int32_t(lines.size()), browser->VisibleRows()); ++i)
      if (lines[size_t(i)]->RecNo == recNo) return true;
    return false;
  };
  const auto key = [](win::UINT vk) {
    win::InjectKey(vk, true);
    win::InjectKey(vk, false);
    win::PumpWaiting();
  };
  // A click into the rows gives them the focus; Ctrl+Home goes to the first.
  win::RECT box{};
  win::GetClientRect(browser->GetHandle(), &box);
  win::POINT first{box.right / 2, box.bottom / 2};
  win::ClientToScreen(browser->GetHandle(), &first);
  win::InjectMouse(first, win::MouseButton::kNone, false);
  win::InjectMouse(first, win::MouseButton::kLeft, true);
  win::InjectMouse(first, win::MouseButton::kLeft, false);
  win::PumpWaiting();
  ASSERT_TRUE(win::GetFocus() == browser->GetHandle() || win::IsChild(browser->GetHandle(), win::GetFocus()))
      << "the rows (or a cell of them) have the keyboard";
  win::InjectKey(win::VK_CONTROL, true);
  key(win::VK_HOME);
  win::InjectKey(win::VK_CONTROL, false);
  ASSERT_EQ(current(), all.front());
  for (size_t i = 1; i < all.size(); ++i) {
    key(win::VK_DOWN);
    ASSERT_EQ(current(), all[i]) << i;
    EXPECT_TRUE(shown(all[i])) << i;
  }
  EXPECT_FALSE(shown(all.front()));
  // The wheel over the rows steps back, three notches three rows.
  for (int notch = 0; notch < 3; ++notch) win::InjectWheel(first, 120);
  win::PumpWaiting();
  EXPECT_EQ(current(), all[all.size() - 4]);
  // The page buttons: back to the first page.
  browser->SendMessage(win::WM_COMMAND, dataviews::kCmPageUp);
  win::PumpWaiting();
  EXPECT_TRUE(shown(all.front()));
  frame.Destroy();
}

// With the edit switch on, the customer's orders are held for editing with
// the customer. An order added for the customer elsewhere (through the
// orders' window, or "Neue verknüpfte Datensätze eingeben") shows in the rows
// once the customers' window is reset, as its activation and the network
// clock reset it, and the rows stay in editing with their record still
// held. Rows the user has begun to change keep what was typed and are not
// reloaded under the user's hands; once written, the rows catch up.
TEST_F(SampleProject, AnOrderAddedElsewhereShowsInTheRowsWhileTheFormEdits) {
  ShownCustomerForm customerForm(*this);
  ASSERT_TRUE(customerForm.Open());
  dataviews::TMaskDlg& view = *customerForm.view;
  dataviews::TBrowseDlg& grid = *customerForm.grid;
  dataviews::TDataSource& rows = *customerForm.orders->GetBoundSource();
  // A customer whose orders all fit in the rows, with room for two more.
  std::map<std::string, int32_t> ordersOf;
  const int32_t o = ZetTableCreate(Relation("BESTELLUNGEN"));
  for (int32_t r = ZetTableFirst(o); r > 0; r = ZetTableMoveBy(o, 1)) ++ordersOf[Field(o, "Kunde")];
  int32_t record = 0;
  std::string customer;
  const int32_t c = ZetTableCreate(Relation("KUNDEN"));
  for (int32_t r = ZetTableFirst(c); r > 0 && !record; r = ZetTableMoveBy(c, 1)) {
    const int32_t count = ordersOf[Field(c, "KundenNr")];
    if (count > 0 && count <= grid.VisibleRows() - 2) record = ZetTableGetRecNo(c), customer = Field(c, "KundenNr");
  }
  ZetTableDelete(c);
  ASSERT_GT(record, 0);
  ASSERT_EQ(view.GotoRecord(record), record);
  ASSERT_TRUE(view.SetEditMode(true));
  ASSERT_EQ(view.GetRecordMode(), dataviews::kEditing);
  ASSERT_EQ(rows.GetMode(), dataviews::kEditing) << "the rows are edited as the customer is";
  const auto shown = [&] {
    std::set<int32_t> recNos;
    for (const auto& line : grid.Lines())
      if (line->RecNo > 0) recNos.insert(line->RecNo);
    return recNos;
  };
  std::set<int32_t> expected = shown();
  ASSERT_EQ(int32_t(expected.size()), ordersOf[customer]);
  const auto addOrder = [&] {
    EXPECT_EQ(ZetTableAppend(o), 0);
    EXPECT_EQ(ZetTableSetStr(o, sample::kCustomerLink, customer.c_str()), 0);
    EXPECT_EQ(ZetTableSetStr(o, "Menge", "3"), 0);
    EXPECT_EQ(ZetTableAppendConfirm(o), 0);
    return ZetTableGetRecNo(o);
  };
  // The held row's record, which no other cursor may edit.
  const auto held = [&] {
    const int32_t recNo = rows.GetRecNo();
    EXPECT_EQ(ZetTableSetRecNo(o, recNo), recNo);
    const bool refused = ZetTableEdit(o) < 0;
    if (!refused) ZetTableEditCancel(o);
    return refused;
  };

  expected.insert(addOrder());
  view.ResetView();
  EXPECT_EQ(shown(), expected);
  EXPECT_EQ(rows.GetMode(), dataviews::kEditing);
  EXPECT_EQ(view.GetRecordMode(), dataviews::kEditing);
  EXPECT_TRUE(held());
  // Nothing changed since: a reset leaves the rows and their edit alone.
  const int32_t current = rows.GetRecNo();
  EXPECT_FALSE(view.ResetView());
  EXPECT_EQ(rows.GetRecNo(), current);
  EXPECT_EQ(rows.GetMode(), dataviews::kEditing);
  EXPECT_TRUE(held());

  // A quantity typed into the first row, not yet written, stays.
  constexpr int32_t kMengeColumn = 3;
  const auto click = [&](int32_t row) {
    const win::RECT cell = grid.CellRect(kMengeColumn);
    const int32_t y = grid.HeaderHeight() + row * grid.RowHeight() + grid.RowHeight() / 2;
    const win::LPARAM at = win::MAKELPARAM((cell.left + cell.right) / 2, y);
    win::SendMessage(grid.GetHandle(), win::WM_LBUTTONDOWN, win::MK_LBUTTON, at);
    win::SendMessage(grid.GetHandle(), win::WM_LBUTTONUP, 0, at);
  };
  click(0);
  const int32_t typedInto = rows.GetRecNo();
  ASSERT_NE(grid.GetCurrentCtl(), nullptr);
  ASSERT_EQ(win::GetFocus(), grid.GetCurrentCtl()->GetHandle());
  win::SendMessage(win::GetFocus(), win::EM_SETSEL, 0, -1);
  win::SendMessage(win::GetFocus(), win::WM_CHAR, win::WPARAM('7'), 0);
  const int32_t later = addOrder();
  view.ResetView();
  EXPECT_EQ(shown(), expected) << "no reload under the user's hands";
  EXPECT_EQ(rows.GetRecNo(), typedInto);
  ASSERT_NE(grid.GetCurrentCtl(), nullptr);
  EXPECT_EQ(win::GetWindowText(grid.GetCurrentCtl()->GetHandle()), "7");
  // Written by going to the next row, the typed quantity is stored; the
  // next reset shows the order added meanwhile.
  click(1);
  EXPECT_EQ(ZetTableSetRecNo(o, typedInto), typedInto);
  EXPECT_EQ(Field(o, "Menge"), "7");
  expected.insert(later);
  view.ResetView();
  EXPECT_EQ(shown(), expected);
  EXPECT_EQ(rows.GetMode(), dataviews::kEditing);
  EXPECT_TRUE(held());
  ZetTableDelete(o);
  customerForm.frame.Destroy();
}

// The orders' table view, as its data window shows it: the links by the ID
// texts of the records they link (the customer's number, the article's
// description), never the links' bare numbers.
TEST_F(SampleProject, TheOrdersTableViewShowsLinkedRecordsByTheirIdText) {
  TZetFamily* orders = project_->FindTable("BESTELLUNGEN");
  const auto* form = static_cast<const TFormObject*>(orders->FindByKind(kKindForm, nullptr));
  ASSERT_NE(form, nullptr);
  dataviews::TBrowserFormat columns(form->GetColumns());
  const int32_t o = ZetTableCreate(orders->GetRelation());
  ASSERT_EQ(columns.Prepare(o), 0);
  for (const int32_t record : {1, 2, sample::kOrders}) {
    ASSERT_EQ(ZetTableSetRecNo(o, record), record);
    const std::vector<std::string> expected{Field(o, "BestellNr"), LinkText(o, sample::kCustomerLink),
                                            LinkText(o, sample::kArticleLink), Field(o, "Menge"), Field(o, "Datum")};
    std::vector<std::string> shown;
    for (int32_t i = 0; i < columns.Count(); ++i) {
      char text[301] = {};
      columns.GetColumnText(o, i, text, 300);
      std::string cell(text);
      cell.erase(0, cell.find_first_not_of(' '));
      shown.push_back(cell);
    }
    EXPECT_EQ(shown, expected) << record;
  }
  ZetTableDelete(o);
}

// The orders' table view in a record view that edits: a number typed into a
// cell is written to the record when another row is clicked, as the form's
// field would write it. While the view only browses, a typed key beeps and
// changes nothing.
TEST_F(SampleProject, TheTableViewEditsItsCellsWhileItsViewEdits) {
  TZetFamily* orders = project_->FindTable("BESTELLUNGEN");
  dataviews::TZetDataSource source(orders->GetRelation());
  forms::TZetMask* form = controller_.LoadForm(orders, orders->FindByKind(kKindForm, nullptr), &source, true);
  ASSERT_NE(form, nullptr) << controller_.GetLastMessage();
  // The page the conversion added, which the form names as its table view
  // (F11) in the file the generator wrote.
  const int32_t tablePage = form->GetPageIndex();
  ASSERT_EQ(tablePage, form->Count - 1);
  TWindowOf frame(nullptr, 1000, 600);
  ASSERT_TRUE(frame.Create());
  dataviews::TMaskDlg* view = ShowForm(&frame, form, "Bestellungen");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->SelectPage(tablePage));
  ASSERT_EQ(view->GotoRecord(1), 1);
  auto* ctl = dynamic_cast<dataviews::TMaskBrowser*>(view->CtlOfElement(form->PageAt(tablePage)->ElementAt(0)));
  ASSERT_NE(ctl, nullptr);
  dataviews::TBrowseDlg& grid = *ctl->GetBrowseDlg();
  constexpr int32_t kMengeColumn = 3;
  auto click = [&](int32_t row) {
    const win::RECT cell = grid.CellRect(kMengeColumn);
    const int32_t y = grid.HeaderHeight() + row * grid.RowHeight() + grid.RowHeight() / 2;
    const win::LPARAM at = win::MAKELPARAM((cell.left + cell.right) / 2, y);
    win::SendMessage(grid.GetHandle(), win::WM_LBUTTONDOWN, win::MK_LBUTTON, at);
    win::SendMessage(grid.GetHandle(), win::WM_LBUTTONUP, 0, at);
  };
  auto typeInto = [&](int32_t row, const char* text) {
    click(row);
    EXPECT_EQ(source.GetRecNo(), row + 1);
    ASSERT_NE(grid.GetCurrentCtl(), nullptr);
    ASSERT_EQ(win::GetFocus(), grid.GetCurrentCtl()->GetHandle());
    win::SendMessage(win::GetFocus(), win::EM_SETSEL, 0, -1);
    for (const char* c = text; *c; ++c) win::SendMessage(win::GetFocus(), win::WM_CHAR, win::WPARAM(uint8_t(*c)), 0);
  };
  const int32_t o = ZetTableCreate(orders->GetRelation());
  auto mengeOf = [&](int32_t record) {
    EXPECT_EQ(ZetTableSetRecNo(o, record), record);
    return Field(o, "Menge");
  };
  const std::string before = mengeOf(2);
  ASSERT_NE(before, "8");

  const int beeps = screen_.Beeps();
  typeInto(1, "8");
  EXPECT_GT(screen_.Beeps(), beeps) << "a refused key says so";
  click(2);
  EXPECT_EQ(mengeOf(2), before);

  ASSERT_TRUE(view->SetEditMode(true));
  ASSERT_TRUE(grid.GetEditMode());
  typeInto(1, "8");
  EXPECT_EQ(win::GetWindowText(grid.GetCurrentCtl()->GetHandle()), "8");
  click(2);
  EXPECT_EQ(source.GetRecNo(), 3);
  EXPECT_EQ(mengeOf(2), "8");
  ZetTableDelete(o);
  frame.Destroy();
}

// Every table view of the sample has rows one line of its font high (a
// memo or picture column keeps the height it was made with, which may be a
// little more in a small font, never a second line): the customers' as
// well, whose columns include the customer's relation fields (a relation
// field shows a list of several lines on a form, one line in a cell).
TEST_F(SampleProject, TableViewRowsAreOneLineHigh) {
  for (const char* table : {"KUNDEN", "BESTELLUNGEN", "ARTIKEL"}) {
    SCOPED_TRACE(table);
    TZetFamily* family = project_->FindTable(table);
    ASSERT_NE(family, nullptr);
    dataviews::TZetDataSource source(family->GetRelation());
    forms::TZetMask* form = controller_.LoadForm(family, family->FindByKind(kKindForm, nullptr), &source, true);
    ASSERT_NE(form, nullptr) << controller_.GetLastMessage();
    const int32_t tablePage = form->GetPageIndex();
    TWindowOf frame(nullptr, 1000, 600);
    ASSERT_TRUE(frame.Create());
    dataviews::TMaskDlg* view = ShowForm(&frame, form, table);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->SelectPage(tablePage));
    auto* ctl = dynamic_cast<dataviews::TMaskBrowser*>(view->CtlOfElement(form->PageAt(tablePage)->ElementAt(0)));
    ASSERT_NE(ctl, nullptr);
    const dataviews::TBrowseDlg& grid = *ctl->GetBrowseDlg();
    ASSERT_GT(grid.ColumnCount(), 0);
    const forms::TMaskElement* first = grid.DataElement(0);
    EXPECT_GE(grid.RowHeight() - 3, grid.DeviceWidth(first->LinesHeight(1)) - 1);
    EXPECT_LT(grid.RowHeight() - 3, grid.DeviceWidth(first->LinesHeight(2)));
    if (std::string(table) == "KUNDEN") {
      int relations = 0;
      for (int32_t c = 0; c < grid.ColumnCount(); ++c)
        relations += grid.DataElement(c)->GetRecordCode() == forms::kCodeRelation;
      EXPECT_EQ(relations, 2) << "the customer's relation fields are columns of its table view";
    }
    frame.Destroy();
  }
}

// The customers' table view: the memo and the picture column each keep a
// control of their own, which shows only over the current row's cell while
// its column is current. A change of column hides it, a change of row moves
// it along; it never stays over another row showing the current customer's
// memo. A click on the memo cell of another row goes to that row's customer,
// and the text typed there is written to that customer, no other.
TEST_F(SampleProject, TheTableViewShowsAColumnsOwnControlOnlyOverTheCurrentCell) {
  fw::TApplication app("test");  // the keys' pre-translation
  TZetFamily* customers = project_->FindTable("KUNDEN");
  dataviews::TZetDataSource source(customers->GetRelation());
  forms::TConnectionField* orders = nullptr;
  forms::TZetMask* form = CustomerForm(source, &orders);
  ASSERT_NE(form, nullptr) << controller_.GetLastMessage();
  const int32_t tablePage = form->GetPageIndex();
  ASSERT_GE(tablePage, 0);
  TWindowOf frame(nullptr, 1000, 600);
  ASSERT_TRUE(frame.Create());
  dataviews::TMaskDlg* view = ShowForm(&frame, form);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->SelectPage(tablePage));
  ASSERT_EQ(view->GotoRecord(1), 1);
  auto* browser = dynamic_cast<dataviews::TMaskBrowser*>(view->CtlOfElement(form->PageAt(tablePage)->ElementAt(0)));
  ASSERT_NE(browser, nullptr);
  dataviews::TBrowseDlg& grid = *browser->GetBrowseDlg();
  const auto column = [&](const char* field) {
    for (int32_t c = 0; c < grid.ColumnCount(); ++c)
      if (const auto* f = dynamic_cast<const forms::TMaskField*>(grid.DataElement(c)); f && f->FieldNameText() == field)
        return c;
    return -1;
  };
  const int32_t memo = column("Bemerkung"), picture = column("Foto");
  ASSERT_GE(memo, 1);
  ASSERT_EQ(picture, memo + 1);
  ASSERT_TRUE(grid.SetCurrentCtl(0, grid.DataElement(memo)));
  win::PumpWaiting();
  // Where a column's control shows: "row N" when its window lies exactly
  // over the cell of row N in its own column, else what it covers.
  const auto shown = [&](int32_t c) -> std::string {
    forms::TMaskCtl* ctl = grid.CtlOfElement(grid.DataElement(c));
    if (!ctl || !ctl->GetHandle()) return "no window";
    if (!win::IsWindowVisible(ctl->GetHandle())) return "hidden";
    win::RECT r{};
    win::GetWindowRect(ctl->GetHandle(), &r);
    win::POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    win::MapWindowPoints(win::HWND(), grid.GetHandle(), corners, 2);
    const int32_t row = (corners[0].y - grid.HeaderHeight()) / grid.RowHeight();
    const int32_t top = grid.HeaderHeight() + row * grid.RowHeight() + 1;
    if (corners[0].y != top || corners[1].y != top + grid.RowHeight() - 3 ||
        grid.ColumnAt((corners[0].x + corners[1].x) / 2) != c)
      return "off its cell at y " + std::to_string(corners[0].y);
    return "row " + std::to_string(row);
  };
  const auto key = [](win::UINT vk, bool shift = false, uint8_t character = 0) {
    if (shift) win::InjectKey(win::VK_SHIFT, true);
    win::InjectKey(vk, true, character);
    win::InjectKey(vk, false);
    if (shift) win::InjectKey(win::VK_SHIFT, false);
    win::PumpWaiting();
  };
  const auto memoText = [&](int32_t record) {
    const int32_t cursor = ZetTableCreate(customers->GetRelation());
    EXPECT_EQ(ZetTableSetRecNo(cursor, record), record);
    const std::string text = Memo(cursor, "Bemerkung");
    ZetTableDelete(cursor);
    return text;
  };
  const auto editText = [&] {
    auto* edit = dynamic_cast<forms::TMemoEdit*>(grid.CtlOfElement(grid.DataElement(memo)));
    return edit ? win::GetWindowText(edit->GetRichEdit()->GetHandle()) : std::string("no memo edit");
  };
  // The steps of the user, and after each the memo's and the picture's
  // place and the record shown.
  struct Step {
    const char* what;
    std::function<void()> keys;
    std::string memo, picture;
    int32_t record;
  };
  const std::vector<Step> steps{
      {"memo column", [] {}, "row 0", "hidden", 1},
      {"Shift+Tab", [&] { key(win::VK_TAB, true); }, "hidden", "hidden", 1},
      {"Down, Down", [&] { key(win::VK_DOWN), key(win::VK_DOWN); }, "hidden", "hidden", 3},
      {"Tab", [&] { key(win::VK_TAB); }, "row 2", "hidden", 3},
      {"Tab", [&] { key(win::VK_TAB); }, "hidden", "row 2", 3},
      {"Up, Up", [&] { key(win::VK_UP), key(win::VK_UP); }, "hidden", "row 0", 1},
      {"Shift+Tab", [&] { key(win::VK_TAB, true); }, "row 0", "hidden", 1},
  };
  for (const Step& step : steps) {
    step.keys();
    EXPECT_EQ(shown(memo), step.memo) << step.what;
    EXPECT_EQ(shown(picture), step.picture) << step.what;
    EXPECT_EQ(source.GetRecNo(), step.record) << step.what;
  }
  ASSERT_EQ(grid.GetCurrentElement(), grid.DataElement(memo));
  EXPECT_NE(editText().find(memoText(1).substr(0, 10)), std::string::npos) << "the memo shown is customer 1's";

  // In edit mode: away from the memo in row 0, two rows down, then a click
  // where the memo of row 0 showed and text typed there.
  const std::string first = memoText(1), third = memoText(3);
  ASSERT_NE(first, third);
  ASSERT_TRUE(view->SetEditMode(true));
  key(win::VK_TAB, true);
  key(win::VK_DOWN), key(win::VK_DOWN);
  ASSERT_EQ(source.GetRecNo(), 3);
  const win::RECT cell = grid.CellRect(memo);
  win::POINT at{(cell.left + cell.right) / 2, grid.HeaderHeight() + grid.RowHeight() / 2};
  win::ClientToScreen(grid.GetHandle(), &at);
  win::InjectMouse(at, win::MouseButton::kLeft, true);
  win::InjectMouse(at, win::MouseButton::kLeft, false);
  win::PumpWaiting();
  EXPECT_EQ(source.GetRecNo(), 1) << "the click goes to the row's customer";
  EXPECT_EQ(shown(memo), "row 0");
  win::InjectKey(win::VK_CONTROL, true);
  key(win::VK_HOME);
  win::InjectKey(win::VK_CONTROL, false);
  for (const char c : std::string("ZZ ")) key(win::UINT(c == ' ' ? win::VK_SPACE : c), false, uint8_t(c));
  EXPECT_EQ(editText().substr(0, 3), "ZZ ");
  ASSERT_GE(grid.GotoRecord(dataviews::kGotoNext), 0);
  EXPECT_EQ(memoText(1).substr(0, 3), "ZZ ") << "the text went to the customer of the row it was typed in";
  EXPECT_EQ(memoText(3), third) << "no other customer's memo changed";
  frame.Destroy();
}

// The customers' form in edit mode, worked as a user works it: each kind of
// control takes its input -- a typed letter in an edit and in the memo, Space
// on the check box, F4 and a step in the choice list, "Löschen" from the
// picture's menu, a number typed into a cell of the embedded orders -- and
// going to the next customer writes every change to the tables. Before the
// view edits, after its edit mode ends and after a new record was taken back
// by Esc, the same input changes nothing.
TEST_F(SampleProject, EveryKindOfControlOfTheCustomerFormEditsItsFieldInEditMode) {
  fw::TApplication app("QMK");  // the keys' pre-translation, as the program's
  zettest::ScriptedAnswers answers;
  dialogs::SetInteractionProvider(&answers);
  TZetFamily* customers = project_->FindTable("KUNDEN");
  ShownCustomerForm customerForm(*this);
  ASSERT_TRUE(customerForm.Open());
  dataviews::TZetDataSource& source = customerForm.source;
  forms::TConnectionField* orders = customerForm.orders;
  TWindowOf& frame = customerForm.frame;
  forms::TZetMask* form = customerForm.form;
  dataviews::TMaskDlg* view = customerForm.view;
  dataviews::TBrowseDlg* grid = customerForm.grid;

  const auto key = [](win::UINT vk, uint8_t character = 0) {
    win::InjectKey(vk, true, character);
    win::InjectKey(vk, false);
    win::PumpWaiting();
  };
  const auto focus = [&](const char* field) {
    forms::TMaskElement* e = FieldElement(*form, field);
    ASSERT_NE(e, nullptr) << field;
    ASSERT_TRUE(view->SetCurrentCtl(0, e)) << field;
    win::PumpWaiting();
  };
  // The customer's first order shown, and its quantity in the table.
  const int32_t order = grid->Lines().front()->RecNo;
  const int32_t orderCursor = ZetTableCreate(Relation("BESTELLUNGEN"));
  const int32_t customerCursor = ZetTableCreate(customers->GetRelation());
  const auto stored = [&](const char* field) {
    if (std::string(field) == "Menge") {
      EXPECT_EQ(ZetTableSetRecNo(orderCursor, order), order);
      return Field(orderCursor, "Menge");
    }
    EXPECT_EQ(ZetTableSetRecNo(customerCursor, 1), 1);
    if (std::string(field) == "Bemerkung") return Memo(customerCursor, field);
    if (std::string(field) == "Foto") {
      const int32_t length = ZetTableInitGetBlob(customerCursor, field);
      ZetTableDoneGetBlob();
      return std::to_string(std::max(length, 0));
    }
    return Field(customerCursor, field);
  };
  const std::string menge = stored("Menge") == "5" ? "6" : "5";
  struct Case {
    const char* field;
    std::function<void()> input;
    std::string expected;  // after the input, the record written
  };
  const std::string choice = stored("Kundenart");
  const std::vector<std::string> choices{"Privat", "Firma", "Verein", "Beh\xF6rde"};
  const auto next = std::find(choices.begin(), choices.end(), choice);
  ASSERT_NE(next, choices.end());
  const bool last = next + 1 == choices.end();  // the list steps up from the last choice
  const std::string nextChoice = last ? *(next - 1) : *(next + 1);
  ASSERT_NE(stored("Foto"), "0") << "the customer has a picture";
  const std::vector<Case> cases{
      {"Name", [&] { key(win::VK_END), key('Q', 'Q'); }, stored("Name") + "Q"},
      {"Bemerkung",
       [&] {
         win::InjectKey(win::VK_CONTROL, true);
         key(win::VK_END);
         win::InjectKey(win::VK_CONTROL, false);
         key('X', 'X');
       },
       stored("Bemerkung") + "X"},
      {"Stammkunde", [&] { key(win::VK_SPACE, ' '); }, stored("Stammkunde") == "Ja" ? "Nein" : "Ja"},
      {"Kundenart", [&] { key(win::VK_F4), key(last ? win::VK_UP : win::VK_DOWN), key(win::VK_RETURN); }, nextChoice},
      {"Foto",
       [&] {
         answers.PopupMenu(win::UINT(24326));  // "Löschen"
         win::SendMessage(win::GetFocus(), win::WM_RBUTTONDOWN, 0, (5 << 16) | 5);
         win::PumpWaiting();
       },
       "0"},
      {"Menge",
       [&] {
         const win::RECT cell = grid->CellRect(3);
         const win::LPARAM at =
             win::MAKELPARAM((cell.left + cell.right) / 2, grid->HeaderHeight() + grid->RowHeight() / 2);
         win::SendMessage(grid->GetHandle(), win::WM_LBUTTONDOWN, win::MK_LBUTTON, at);
         win::SendMessage(grid->GetHandle(), win::WM_LBUTTONUP, 0, at);
         win::PumpWaiting();
         ASSERT_EQ(ZetTableGetRecNo(orders->GetTableHandle()), order);
         win::SendMessage(win::GetFocus(), win::EM_SETSEL, 0, -1);
         key(win::UINT(menge[0]), uint8_t(menge[0]));
       },
       menge},
  };
  const auto work = [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.field);
      if (std::string(c.field) != "Menge") focus(c.field);
      c.input();
    }
  };
  // Each stored value, once the view went to the next customer and back.
  const auto expectStored = [&](const std::vector<std::string>& values, const char* phase) {
    ASSERT_EQ(view->GotoRecord(2), 2);
    ASSERT_EQ(view->GotoRecord(1), 1);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(stored(cases[i].field), values[i]) << phase << cases[i].field;
  };
  std::vector<std::string> before, after;
  for (const Case& c : cases) before.push_back(stored(c.field)), after.push_back(c.expected);

  work();  // browsing: every input is refused
  expectStored(before, "browsing ");
  // The edit mode goes on one customer and stays on across moves: the
  // rows of the customer the view comes to are edited too.
  ASSERT_TRUE(view->SetEditMode(true));
  ASSERT_EQ(view->GotoRecord(2), 2);
  ASSERT_EQ(view->GotoRecord(1), 1);
  work();
  expectStored(after, "editing ");
  ASSERT_TRUE(view->SetEditMode(false));
  work();
  expectStored(after, "editing ended ");
  // A new record taken back by Esc: the view browses customer 1 again, and
  // its controls know it.
  ASSERT_TRUE(view->SetAppendMode(true));
  view->GotoRecord(dataviews::kGotoNew);
  ASSERT_EQ(view->GetRecordMode(), dataviews::kAppending);
  focus("Name");
  answers.MessageBox(win::IDOK);
  key(win::VK_ESCAPE);
  ASSERT_EQ(view->GetRecordMode(), dataviews::kBrowsing);
  ASSERT_EQ(source.GetRecNo(), 1);
  EXPECT_NE(win::GetWindowLongPtr(win::GetFocus(), win::GWL_STYLE) & win::ES_READONLY, 0)
      << "the focused edit shows that it takes no input";
  work();
  expectStored(after, "new record taken back ");
  ZetTableDelete(orderCursor);
  ZetTableDelete(customerCursor);
  frame.Destroy();
  dialogs::SetInteractionProvider(nullptr);
}

// Esc in edit mode asks to take the record's changes back only when there
// are some. On a customer, and on an order row, that the edit switch only
// opened it beeps and asks nothing -- also on a row reached by Down after
// the row above was changed and written. After a letter typed, a picture
// deleted (a change handed to the record at once) or a number typed into a
// cell it asks, and OK takes the change back.
TEST_F(SampleProject, EscAsksToTakeBackOnlyARecordThatWasChanged) {
  fw::TApplication app("QMK");  // the keys' pre-translation, as the program's
  zettest::ScriptedAnswers answers;
  dialogs::SetInteractionProvider(&answers);
  ShownCustomerForm customerForm(*this);
  ASSERT_TRUE(customerForm.Open());
  forms::TZetMask* form = customerForm.form;
  TWindowOf& frame = customerForm.frame;
  dataviews::TMaskDlg* view = customerForm.view;
  dataviews::TBrowseDlg* grid = customerForm.grid;
  ASSERT_TRUE(view->SetEditMode(true));
  ASSERT_GE(grid->Lines().size(), 2u) << "the customer has two orders";
  const auto key = [](win::UINT vk, uint8_t character = 0) {
    win::InjectKey(vk, true, character);
    win::InjectKey(vk, false);
    win::PumpWaiting();
  };
  const auto focus = [&](const char* field) {
    ASSERT_TRUE(view->SetCurrentCtl(0, FieldElement(*form, field))) << field;
    win::PumpWaiting();
  };
  const auto clickMenge = [&] {
    const win::RECT cell = grid->CellRect(3);
    const win::LPARAM at = win::MAKELPARAM((cell.left + cell.right) / 2, grid->HeaderHeight() + grid->RowHeight() / 2);
    win::SendMessage(grid->GetHandle(), win::WM_LBUTTONDOWN, win::MK_LBUTTON, at);
    win::SendMessage(grid->GetHandle(), win::WM_LBUTTONUP, 0, at);
    win::PumpWaiting();
  };
  const auto typeMenge = [&] {
    win::SendMessage(win::GetFocus(), win::EM_SETSEL, 0, -1);
    key('7', '7');
  };
  const std::string question =
      "R\xfc" "ckg\xe4ngig: Datensatz: Wollen Sie alle \xc4nderungen am aktuellen Datensatz zur\xfc" "cknehmen?";
  struct Case {
    const char* where;
    std::function<void()> enter, change;
  };
  const std::vector<Case> cases{
      {"Name", [&] { focus("Name"); }, [&] { key(win::VK_END), key('Q', 'Q'); }},
      {"Foto", [&] { focus("Foto"); },
       [&] {
         answers.PopupMenu(win::UINT(24326));  // "Löschen"
         win::SendMessage(win::GetFocus(), win::WM_RBUTTONDOWN, 0, (5 << 16) | 5);
         win::PumpWaiting();
       }},
      {"order row", clickMenge, typeMenge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    c.enter();
    const int beeps = screen_.Beeps();
    const size_t asked = answers.Log().size();
    key(win::VK_ESCAPE);
    EXPECT_EQ(screen_.Beeps(), beeps + 1) << "nothing to take back";
    EXPECT_EQ(answers.Log().size(), asked);
    c.change();
    const auto questions = [&] { return std::count(answers.Log().begin(), answers.Log().end(), question); };
    const auto before = questions();
    answers.MessageBox(win::IDOK);
    key(win::VK_ESCAPE);
    EXPECT_EQ(questions(), before + 1);
    // Taken back: a second Esc finds nothing.
    c.enter();
    key(win::VK_ESCAPE);
    EXPECT_EQ(questions(), before + 1);
  }
  // An order changed and written by Down: the next row has nothing pending.
  clickMenge();
  typeMenge();
  key(win::VK_DOWN);
  ASSERT_EQ(grid->GetCurrentRow(), 1);
  const size_t asked = answers.Log().size();
  const int beeps = screen_.Beeps();
  key(win::VK_ESCAPE);
  EXPECT_EQ(screen_.Beeps(), beeps + 1);
  EXPECT_EQ(answers.Log().size(), asked);
  answers.ExpectAllUsed();
  frame.Destroy();
  dialogs::SetInteractionProvider(nullptr);
}

// The customers' form worked by keyboard alone: Tab from the name walks
// every element that takes the focus -- the fields, the picture, the memo,
// the cells of the embedded orders, the three buttons -- each showing that it has
// the keyboard, and comes round to the first field; Shift+Tab walks back.
TEST_F(SampleProject, TabWalksTheWholeCustomerFormAndEveryStopShowsTheFocus) {
  fw::TApplication app("test");  // the keys' pre-translation
  ShownCustomerForm customerForm(*this);
  ASSERT_TRUE(customerForm.Open());
  forms::TConnectionField* orders = customerForm.orders;
  TWindowOf& frame = customerForm.frame;
  dataviews::TMaskDlg* view = customerForm.view;
  ASSERT_TRUE(view->SetEditMode(true));
  forms::TMaskElement* first = view->FindNextElement(nullptr, true, false, false);
  ASSERT_TRUE(view->SetCurrentCtl(0, first));
  auto* grid = dynamic_cast<dataviews::TBrowseDlg*>(view->FindMaskBrowser(orders->GetTableHandle()));
  ASSERT_NE(grid, nullptr);
  ASSERT_GE(grid->GetCurrentRow(), 0);
  // Every stop: the element the view holds current, and the keyboard in its
  // control (for the orders, in the control over a cell of the grid).
  auto stop = [&]() -> forms::TMaskElement* {
    forms::TMaskElement* e = view->GetCurrentElement();
    const win::HWND focus = win::GetFocus();
    forms::TMaskCtl* ctl = e == orders ? grid->GetCurrentCtl() : view->GetCurrentCtl();
    EXPECT_TRUE(ctl && ctl->GetHandle() && (focus == ctl->GetHandle() || win::IsChild(ctl->GetHandle(), focus)))
        << "no visible focus at element of kind " << (e ? e->GetRecordCode() : 0);
    return e;
  };
  auto tab = [](bool back) {
    if (back) win::InjectKey(win::VK_SHIFT, true);
    win::InjectKey(win::VK_TAB, true);
    win::InjectKey(win::VK_TAB, false);
    if (back) win::InjectKey(win::VK_SHIFT, false);
    win::PumpWaiting();
  };
  // The picture's look while it has the keyboard, and once it lost it.
  std::vector<forms::TMaskElement*> forward{stop()};
  std::vector<uint32_t> pictureFocused, pictureLeft;
  auto pictureShot = [&] {
    std::vector<uint32_t> pixels;
    for (forms::TMaskElement* e : forward)
      if (e->GetRecordCode() == forms::kCodePicture)
        if (const auto shot = win::Snapshot(view->CtlOfElement(e)->GetHandle()))
          for (int y = 0; y < shot->Height(); ++y)
            for (int x = 0; x < shot->Width(); ++x) pixels.push_back(uint32_t(shot->Get(x, y)));
    return pixels;
  };
  for (int i = 0; i < 40 && (forward.size() == 1 || forward.back() != first); ++i) {
    tab(false);
    if (stop() == forward.back()) continue;
    if (forward.back()->GetRecordCode() == forms::kCodePicture) pictureLeft = pictureShot();
    forward.push_back(view->GetCurrentElement());
    if (forward.back()->GetRecordCode() == forms::kCodePicture) pictureFocused = pictureShot();
  }
  ASSERT_FALSE(pictureFocused.empty());
  ASSERT_EQ(pictureFocused.size(), pictureLeft.size());
  EXPECT_NE(pictureFocused, pictureLeft) << "the picture shows that it has the keyboard";
  ASSERT_EQ(forward.back(), first) << "Tab comes round";
  std::vector<int16_t> kinds;
  for (forms::TMaskElement* e : forward) kinds.push_back(e->GetRecordCode());
  const std::vector<int16_t> expected{forms::kCodeAutoNo, forms::kCodeInput, forms::kCodeInput, forms::kCodeInput,
                                      forms::kCodeInput,  forms::kCodeInput, forms::kCodeInput, forms::kCodeSelection,
                                      forms::kCodeYesNo,  forms::kCodePicture, forms::kCodeMemo,
                                      forms::kCodePicture, forms::kCodeMemo,  // the buttons that open the editors
                                      forms::kCodeConnection, forms::kCodeMacro, forms::kCodeMacro, forms::kCodeMacro,
                                      forms::kCodeAutoNo};
  EXPECT_EQ(kinds, expected);
  // Shift+Tab walks the same way back (through the grid's cells, too).
  std::vector<forms::TMaskElement*> backward{stop()};
  for (int i = 0; i < 40 && (backward.size() == 1 || backward.back() != first); ++i) {
    tab(true);
    if (stop() != backward.back()) backward.push_back(view->GetCurrentElement());
  }
  EXPECT_EQ(std::vector<forms::TMaskElement*>(backward.rbegin(), backward.rend()), forward);
  frame.Destroy();
}

// The customers' form in a window smaller than the form, inside the
// program's window, as a data window shows it: the order rows, which reach
// below the window's bottom, and everything else the form draws stay inside
// the window; no pixel of the program's window around it changes.
TEST_F(SampleProject, TheOrderRowsStayInsideTheWindowThatShowsTheForm) {
  dataviews::TZetDataSource source(project_->FindTable("KUNDEN")->GetRelation());
  forms::TConnectionField* orders = nullptr;
  forms::TZetMask* form = CustomerForm(source, &orders);
  ASSERT_NE(form, nullptr) << controller_.GetLastMessage();
  ASSERT_NE(orders, nullptr);
  TWindowOf frame(nullptr, 1000, 800);
  ASSERT_TRUE(frame.Create());
  const auto before = win::Snapshot(frame.GetHandle());
  auto* document = new TWindowOf(&frame, 640, 330);
  ASSERT_TRUE(document->Create());
  dataviews::TMaskDlg* view = ShowForm(document, form);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->GotoRecord(1), 1);
  auto* browser = dynamic_cast<dataviews::TBrowseDlg*>(view->FindMaskBrowser(orders->GetTableHandle()));
  ASSERT_NE(browser, nullptr);
  win::RECT rows{};
  win::GetWindowRect(browser->GetHandle(), &rows);
  win::RECT shown{};
  win::GetWindowRect(document->GetHandle(), &shown);
  ASSERT_LT(rows.top, shown.bottom);
  ASSERT_GT(rows.bottom, shown.bottom) << "the rows reach below the window";
  win::InvalidateRect(view->GetHandle(), nullptr, true);
  win::UpdateWindow(frame.GetHandle());
  const auto after = win::Snapshot(frame.GetHandle());
  ASSERT_TRUE(before && after);
  win::RECT frameBox{};
  win::GetWindowRect(frame.GetHandle(), &frameBox);
  const win::RECT inFrame{shown.left - frameBox.left, shown.top - frameBox.top, shown.right - frameBox.left,
                          shown.bottom - frameBox.top};
  int changedOutside = 0;
  for (int y = 0; y < after->Height(); ++y)
    for (int x = 0; x < after->Width(); ++x)
      if (!(x >= inFrame.left && x < inFrame.right && y >= inFrame.top && y < inFrame.bottom))
        changedOutside += after->Get(x, y) != before->Get(x, y);
  EXPECT_EQ(changedOutside, 0) << "the form drew outside its window";
  frame.Destroy();
}

// The table view is a page of the customer form, hidden while the record
// page shows: a jump to the first or the last customer (Strg+Pos1,
// Strg+Ende) or a step moves its rows too, and none of them shows through
// the record page. What the window shows after each is what it paints when
// it is drawn anew.
TEST_F(SampleProject, TheHiddenTableViewDoesNotShowThroughTheRecordPage) {
  ShownCustomerForm shown(*this);
  ASSERT_TRUE(shown.Open());
  const win::HWND frame = shown.frame.GetHandle();
  for (const int32_t step : {dataviews::kGotoLast, dataviews::kGotoFirst, dataviews::kGotoNext,
                             dataviews::kGotoLast, dataviews::kGotoPrevious}) {
    SCOPED_TRACE(step);
    ASSERT_GT(shown.view->GotoRecord(step), 0);
    const auto moved = win::Snapshot(frame);
    win::InvalidateRect(frame, nullptr, true);
    const auto drawn = win::Snapshot(frame);
    ASSERT_TRUE(moved && drawn);
    int differing = 0;
    for (int y = 0; y < drawn->Height(); ++y)
      for (int x = 0; x < drawn->Width(); ++x) differing += moved->Get(x, y) != drawn->Get(x, y);
    EXPECT_EQ(differing, 0);
  }
}

// Both reports into a text document: one heading per group, the group's
// total in its footer, the grand total at the end, each record's line; no
// data field of theirs has a frame.
// Each group's key and total are read off the text and compared with the
// tables' own, as a user reads them: a link prints the ID text of the
// record it links (the customer's number, each order's article by its
// description), a count or sum of whole numbers prints without decimals.
TEST_F(SampleProject, ReportsPrintTheirGroupsAndTotals) {
  struct Case {
    const char* table;
    const char* file;
    const char* heading;  // before the group's key
    const char* footer;   // before the group's total
    const char* end;      // before the grand total
    const char* key;      // the field grouped by
    bool keyIsLink;       // the key prints as the linked record's ID text
    const char* counted;  // the field summed; null: records counted
    const char* listed;   // a link printed on every record's line, or null
  } const cases[] = {
      {"KUNDEN", sample::kCustomerReport, "Ort:", "Kunden im Ort:", "Kunden insgesamt:", "Ort", false, nullptr,
       nullptr},
      {"BESTELLUNGEN", sample::kOrderReport, "Kunde:", "Menge des Kunden:", "Menge insgesamt:",
       sample::kCustomerLink, true, "Menge", sample::kArticleLink},
  };
  const auto trimmed = [](std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const int32_t relation = Relation(c.table);
    std::map<std::string, int32_t> sums, listedCounts;
    int32_t all = 0;
    const int32_t cursor = ZetTableCreate(relation);
    for (int32_t r = ZetTableFirst(cursor); r > 0; r = ZetTableMoveBy(cursor, 1)) {
      const int32_t value = c.counted ? std::stoi(Field(cursor, c.counted)) : 1;
      sums[c.keyIsLink ? LinkText(cursor, c.key) : Field(cursor, c.key)] += value;
      all += value;
      if (c.listed) ++listedCounts[LinkText(cursor, c.listed)];
    }
    ZetTableDelete(cursor);
    std::map<std::string, std::string> totals;
    for (const auto& [key, sum] : sums) totals[key] = std::to_string(sum);

    reports::TKxReport report;
    kxobject::TKxFileStream file((folder_.Path() / c.file).string().c_str(), kxobject::kFileRead);
    ASSERT_EQ(report.Read(file), 0);
    // A list prints its values bare: no data field of a section has a frame.
    for (int32_t p = 0; p < report.GetModel()->Count; ++p)
      for (int32_t e = 0; e < report.GetModel()->PageAt(p)->Count; ++e)
        if (const auto* field = dynamic_cast<const forms::TMaskField*>(report.GetModel()->PageAt(p)->ElementAt(e))) {
          EXPECT_EQ(field->GetFrameStyle(), 0) << field->FieldNameText();
        }
    kxobject::TKxPrinter printer;
    kxobject::TMemStream document(0, 4096);
    reports::TStreamSpooler spooler(c.file, &document, reports::kStreamWindowsText, &printer);
    dataviews::TZetReportSource source(relation);
    reports::TReportListener listener;  // keeps the engine's group totals
    ASSERT_EQ(report.Print(&source, &listener, spooler), 0);
    const std::string text(reinterpret_cast<const char*>(document.Block->Data), size_t(document.Size));

    // The text after a label up to the end of its line, from the position
    // on, without the blanks around it.
    const auto after = [&](const std::string& label, size_t& at) {
      at = text.find(label, at);
      if (at == std::string::npos) return std::string();
      at += label.size();
      return trimmed(text.substr(at, text.find("\r\n", at) - at));
    };
    std::map<std::string, std::string> printed;
    for (size_t at = 0;;) {
      const std::string key = after(c.heading, at);
      if (at == std::string::npos) break;
      printed[key] = after(c.footer, at);
      ASSERT_NE(at, std::string::npos) << key;
    }
    EXPECT_EQ(printed, totals) << text.substr(0, 2000);
    size_t end = 0;
    EXPECT_EQ(after(c.end, end), std::to_string(all));
    // Every record's line names its linked record.
    for (const auto& [name, count] : listedCounts) {
      int32_t found = 0;
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) ++found;
      EXPECT_EQ(found, count) << name;
    }
  }
}

// The orders report printed over the marked orders of a window that shows
// only them (a copy of the window's cursor): its order, the index over the
// customer link, sorts the marks, so each customer's group comes once, in
// the index's order, and the total is that of the marked orders; the
// window's cursor keeps its record and its marks.
TEST_F(SampleProject, TheOrdersReportOverMarkedOrdersGroupsThemByTheCustomerIndex) {
  const int32_t window = ZetTableCreate(Relation("BESTELLUNGEN"));
  ASSERT_GT(ZetTableMark(window, "$Menge = 20", 1, nullptr), 1);
  ASSERT_EQ(ZetTableSetAccess(window, "Markierung", 1), 0);
  const int32_t marked = ZetTableRecordCount(window);
  const int32_t standing = ZetTableGetRecNo(window);
  std::vector<int32_t> customers;
  {
    const int32_t all = ZetTableCreate(Relation("BESTELLUNGEN"));
    for (int32_t r = ZetTableFirst(all); r > 0; r = ZetTableMoveBy(all, 1))
      if (Field(all, "Menge") == "20") customers.push_back(std::stoi(LinkText(all, sample::kCustomerLink)));
    ZetTableDelete(all);
  }
  std::sort(customers.begin(), customers.end());
  customers.erase(std::unique(customers.begin(), customers.end()), customers.end());

  reports::TKxReport report;
  kxobject::TKxFileStream file((folder_.Path() / sample::kOrderReport).string().c_str(), kxobject::kFileRead);
  ASSERT_EQ(report.Read(file), 0);
  kxobject::TKxPrinter printer;
  kxobject::TMemStream document(0, 4096);
  reports::TStreamSpooler spooler(sample::kOrderReport, &document, reports::kStreamWindowsText, &printer);
  reports::TReportListener listener;
  ASSERT_EQ(report.Print(dataviews::TZetReportSource::OverCopyOf(window).get(), &listener, spooler), 0);
  const std::string text(reinterpret_cast<const char*>(document.Block->Data), size_t(document.Size));
  std::vector<int32_t> groups;
  for (size_t at = text.find("Kunde:"); at != std::string::npos; at = text.find("Kunde:", at + 1))
    groups.push_back(std::atoi(text.c_str() + at + 6));
  EXPECT_EQ(groups, customers) << text.substr(0, 2000);
  const size_t total = text.find("Menge insgesamt:");
  ASSERT_NE(total, std::string::npos);
  EXPECT_EQ(std::atoi(text.c_str() + total + 16), 20 * marked);
  EXPECT_EQ(ZetTableGetRecNo(window), standing);
  EXPECT_EQ(ZetTableRecordCount(window), marked);
  ZetTableDelete(window);
}

// Two runs of the generator give the same bytes in every file.
TEST(SampleGenerator, WritesTheSameBytesOnEveryRun) {
  TempFolder again("again");
  const std::string command = std::string(MAKE_SAMPLE_PATH) + " '" + (again.Path() / "Bestellungen").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto built = Files(ZET_SAMPLE_DIR), made = Files(again.Path() / "Bestellungen");
  ASSERT_GT(built.size(), 10u);
  std::vector<std::string> names, differing;
  for (const auto& [name, bytes] : built) {
    names.push_back(name);
    const auto other = made.find(name);
    if (other == made.end() || other->second != bytes) differing.push_back(name);
  }
  EXPECT_EQ(made.size(), built.size());
  EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
  for (const char* file : {sample::kProjectFile, sample::kConfigFile, sample::kCustomerForm, sample::kCustomerReport,
                           sample::kModuleFile, "KUNDEN.PRG", sample::kJobFile, sample::kLetterFile})
    EXPECT_NE(std::find(names.begin(), names.end(), file), names.end()) << file;
}

}  // namespace
