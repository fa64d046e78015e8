// The running program over a project of our own writers, headless: the
// fixture of the base window's commands and of the help's quote check.
//
// What always holds:
//   1. WriteProject makes the project KUNDEN.QPJ in a folder: the table
//      KUNDEN (Meier, Schulz), its form "Eingabe", its reports "Liste" and
//      "Falsch" (a field the table lacks) and its job "Export", in that order
//      (kFormElement .. kMisfitElement); with positions also the table
//      POSTEN linked to it.
//   2. A ProgramOnProject starts the program (qmkrun32's application in
//      process) only on Start (or StartOnSample, on a copy of the sample
//      project); its TearDown ends the program before the
//      automation server and the runtime's parts, and closes every table.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/print/printers.h"
#include "platform/testing/ui.h"
#include "platform/win/message.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/dataviews/datafram.h"
#include "runtime/dataviews/datamdi.h"
#include "runtime/forms/maskelems.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/zetmask.h"
#include "runtime/reports/report.h"
#include "runtime/services/automation.h"
#include "runtime/shell/basecmds.h"
#include "runtime/shell/basewnd.h"
#include "runtime/shell/project.h"
#include "runtime/shell/userframe.h"
#include "runtime/shell/zetapp.h"
#include "runtime/toolkit/kxstring.h"

namespace shelltest {

inline constexpr int kFormElement = 0, kReportElement = 1, kJobElement = 2, kMisfitElement = 3;

// A report over KUNDEN whose detail section shows the field; a landscape
// one on A4 turned; with a footer text, a page footer 100 high shows it.
inline void WriteReport(const std::string& path, const char* field, uint16_t orientation, const char* footer = nullptr) {
  reports::TKxReport report;
  report.CreateModel(false);
  report.Orientation = orientation;
  if (orientation == 2) std::swap(report.PaperWidth, report.PaperHeight);
  auto* name = new forms::TInputField(nullptr, 0, forms::dtText, kxobject::TRect{0, 0, 600, 40}, field);
  name->SetStaticOutput(1);
  report.GetModel()->PageAt(report.StandardIndex(0))->InsertElement(-1, name);
  if (footer) {
    forms::TMaskPage& page = *report.GetModel()->PageAt(report.PageFooterIndex());
    page.SetSize(page.GetWidth(), 100);
    page.InsertElement(-1, new forms::TLabelElement(nullptr, 0, kxobject::TRect{0, 0, 600, 40}, footer));
  }
  kxobject::TKxFileStream file(path.c_str(), kxobject::kFileCreate);
  ASSERT_EQ(report.Write(file), 0);
}

// POSTEN.DAT (TEXT and the link KUNDE to KUNDEN, ordered by the link),
// its records linked to the customers given, and its group "Positionen"
// with the forms "Liste" (not for linked entry) and "Erfassung".
inline void AddPositions(const std::string& folder, shell::TZetProject& project, std::initializer_list<int> customers) {
  const std::string table = folder + "/POSTEN.DAT";
  ASSERT_EQ(ZetRltnCreate(table.c_str(), "", 0, 2, 2,
                          [](int32_t field, ZetFieldDef* def, uint32_t) {
                            std::strcpy(def->name, field == 1 ? "TEXT" : "KUNDE");
                            std::strcpy(def->second, field == 1 ? "" : "KUNDEN");
                            def->type = field == 1 ? 1 : 10;
                            def->parameter = field == 1 ? 20 : 0;
                          },
                          0, 0),
            0);
  const int32_t relation = ZetRltnOpen(table.c_str(), "", 0, 15);
  ASSERT_GT(relation, 0);
  const int32_t c = ZetTableCreate(relation);
  int n = 0;
  for (const int customer : customers) {
    ASSERT_EQ(ZetTableAppend(c), 0);
    ASSERT_EQ(ZetTableSetStr(c, "TEXT", ("Posten " + std::to_string(++n)).c_str()), 0);
    ASSERT_EQ(ZetTableSetStr(c, "KUNDE: (KUNDEN)", std::to_string(customer).c_str()), 0);
    ASSERT_EQ(ZetTableAppendConfirm(c), 0);
  }
  ZetTableDelete(c);
  ASSERT_EQ(ZetRltnCreateIndex(relation, "KUNDE", "$2", 0, nullptr), 0);
  ZetRltnCloseAll();
  // A record page and a table-view page.
  forms::TZetMask form(2, nullptr);
  for (int page = 0; page < 2; ++page)
    form.PageAt(page)->InsertElement(
        -1, new forms::TInputField(nullptr, 0, forms::dtText, kxobject::TRect{40, 40, 600, 100}, "TEXT"));
  form.SetPageIndex(1);
  ASSERT_EQ(form.WriteToFile((folder + "/POSTEN.FRM").c_str()), 0);
  auto* positions = new shell::TZetFamily("Positionen", "POSTEN.DAT");
  auto* list = new shell::TFormObject("Liste", "POSTEN.FRM");
  list->Permissions = int16_t(0xDFFF);
  positions->Insert(list);
  positions->Insert(new shell::TFormObject("Erfassung", "POSTEN.FRM"));
  project.Insert(positions);
}

// Writes the project (with the password, when given) and its files; dress
// may change the form element before the project is written; with
// positions the project has the table POSTEN linked to KUNDEN (Meier has
// two positions, Schulz one).
inline void WriteProject(const std::string& folder, const char* password = nullptr,
                  const std::function<void(shell::TFormObject&)>& dress = {}, bool positions = false) {
  const std::string table = folder + "/KUNDEN.DAT";
  ASSERT_EQ(ZetRltnCreate(table.c_str(), "", 0, 2, 6, dataviews_test::ArticleFields, 0, 0), 0);
  const int32_t relation = ZetRltnOpen(table.c_str(), "", 0, 15);
  ASSERT_GT(relation, 0);
  dataviews_test::AppendArticles(relation, {{"Meier", 3}, {"Schulz", 5}});
  ZetRltnCloseAll();

  forms::TZetMask form(1, nullptr);
  form.PageAt(0)->InsertElement(-1, new forms::TInputField(nullptr, 0, forms::dtText, kxobject::TRect{40, 40, 600, 100},
                                                          "NAME"));
  ASSERT_EQ(form.WriteToFile((folder + "/EINGABE.FRM").c_str()), 0);
  WriteReport(folder + "/LISTE.REP", "NAME", 2);
  WriteReport(folder + "/FALSCH.REP", "FEHLT", 1);

  shell::TZetProject project;
  project.SetName("Kunden_Verwaltung");
  project.About[0] = "(c) Handelshaus Kr\xFCger, Rosenweg 12, Musterstadt";  // cut to 40 in the about box
  project.About[1] = "Vollversion";
  project.About[2] = "E. Kr\xFCger";
  project.VersionNumber = 213;
  project.Revision = 4;
  project.Note = "Kunden, Auftr\xE4ge und Rechnungen.";
  auto* kunden = new shell::TZetFamily("Kunden", "KUNDEN.DAT");
  auto* input = new shell::TFormObject("Eingabe", "EINGABE.FRM");
  if (dress) dress(*input);
  kunden->Insert(input);
  kunden->Insert(new shell::TReportObject("Liste", "LISTE.REP"));
  kunden->Insert(new shell::TJobObject("Export", "EXPORT.JOB"));
  kunden->Insert(new shell::TReportObject("Falsch", "FALSCH.REP"));
  project.Insert(kunden);
  if (positions) { ASSERT_NO_FATAL_FAILURE(AddPositions(folder, project, {1, 2, 1})); }
  if (password) project.SetPassword(password, 0);
  {
    kxobject::TKxFileStream file((folder + "/KUNDEN.QPJ").c_str(), kxobject::kFileCreate);
    project.Write(file);
  }
  ASSERT_EQ(project.WriteConfig((folder + "/KUNDEN.CFG").c_str()), 0);
}

class ProgramOnProject : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    shell::InstallRuntimeParts();
    server_ = std::make_unique<shell::TAutomationServer>();
    folder_ = TempDir() + "/PROJEKT";
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    app_.reset();
    server_.reset();
    shell::UninstallRuntimeParts();
    platform::print::RemoveTestPrinters();
    ZetRltnCloseAll();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    UiTest::TearDown();
  }
  // The program's start with the project, up to its loop.
  void Start(const char* password = nullptr, const std::function<void(shell::TFormObject&)>& dress = {},
             bool positions = false) {
    ASSERT_NO_FATAL_FAILURE(WriteProject(folder_, password, dress, positions));
    if (beforeStart_) beforeStart_();
    ASSERT_NO_FATAL_FAILURE(Launch(Path()));
  }
  // The program's start on a copy of the sample project in the folder (its
  // customers' form opens by itself). The copies keep their files' times:
  // a module copied after its program would look changed and be compiled
  // again at the start.
  void StartOnSample() {
    namespace fs = std::filesystem;
    fs::copy(ZET_SAMPLE_DIR, folder_, fs::copy_options::recursive);
    for (const fs::directory_entry& file : fs::recursive_directory_iterator(ZET_SAMPLE_DIR))
      if (file.is_regular_file())
        fs::last_write_time(fs::path(folder_) / fs::relative(file.path(), ZET_SAMPLE_DIR), file.last_write_time());
    ASSERT_NO_FATAL_FAILURE(Launch(folder_ + "/Bestellungen.QPJ"));
  }
  // The program's start on the project file, up to its loop.
  void Launch(const std::string& project) {
    app_ = std::make_unique<shell::TQmkRuntimeApp>();
    app_->InitMainWindow();
    frame_ = static_cast<shell::TUserFrame*>(app_->GetMainWindow());
    base_ = frame_->GetBaseWindow();
    ASSERT_NE(base_, nullptr);
    base_->StoredProjectPath = project;
    ASSERT_TRUE(frame_->Create());
    frame_->Show(win::SW_SHOWNORMAL);
    Settle();
  }
  // The program's start with the project, and its form opened in a data
  // window: the one data window.
  void StartWithFormWindow(bool positions = false) {
    ASSERT_NO_FATAL_FAILURE(Start(nullptr, {}, positions));
    win::SendMessage(frame_->GetHandle(), win::WM_COMMAND, shell::kFirstElementCommand + kFormElement, 0);
    Settle();
    ASSERT_EQ(DataWindows().size(), 1u);
  }
  // The window is maximized: its client area is the base window's, and
  // the frame's caption names it in brackets after the project's title.
  void ExpectFillsTheBase(const fw::TWindow& window, const std::string& title) const {
    EXPECT_TRUE(win::GetWindowLongPtr(window.GetHandle(), win::GWL_STYLE) & win::WS_MAXIMIZE) << title;
    win::RECT inner, base;
    win::GetClientRect(window.GetHandle(), &inner);
    win::GetClientRect(base_->GetHandle(), &base);
    win::POINT innerAt{0, 0}, baseAt{0, 0};
    win::ClientToScreen(window.GetHandle(), &innerAt);
    win::ClientToScreen(base_->GetHandle(), &baseAt);
    EXPECT_EQ(innerAt.x, baseAt.x) << title;
    EXPECT_EQ(innerAt.y, baseAt.y) << title;
    EXPECT_EQ(inner.right, base.right) << title;
    EXPECT_EQ(inner.bottom, base.bottom) << title;
    EXPECT_EQ(win::GetWindowText(frame_->GetHandle()), "Kunden_Verwaltung - [" + title + "]");
  }
  // Alt alone, then F: the frame's "Fenster" pop-up opens in the menu loop.
  static void OpenWindowMenuByKeys() {
    for (const win::UINT vk : {win::VK_MENU, win::UINT('F')}) {
      win::InjectKey(vk, true, vk == 'F' ? 'f' : 0);
      win::InjectKey(vk, false);
    }
  }
  std::string Path() const { return folder_ + "/KUNDEN.QPJ"; }
  shell::TRuntimeController& Controller() const { return static_cast<shell::TRuntimeController&>(base_->Controller()); }
  shell::TBaseCommands& Commands() const { return *Controller().Commands(); }
  std::vector<dataviews::TDataMdiFrame*> DataWindows() const {
    std::vector<dataviews::TDataMdiFrame*> windows;
    for (fw::TMDIChild* child : base_->GetMDIChildren())
      if (auto* window = dynamic_cast<dataviews::TDataMdiFrame*>(child)) windows.push_back(window);
    return windows;
  }
  // The password prompt while its modal loop runs, else none.
  static win::HWND Prompt() {
    const std::vector<win::HWND> modal = win::ModalWindows();
    return !modal.empty() && win::GetWindowText(modal.back()) == "Passwort angeben" ? modal.back() : win::HWND();
  }
  // Answers the password prompt with the text (Cancel when null).
  void AnswerPassword(const char* password) {
    When([] { return Prompt() != win::HWND(); },
         [this, password] {
           const win::HWND d = Prompt();
           if (!password) return ClickItem(d, win::IDCANCEL);
           TypeInto(d, 201, password);
           ClickItem(d, win::IDOK);
         },
         std::string("password ") + (password ? password : "cancel"));
  }
  // Closes the first error box that shows (the dialog with the error's
  // text in item 200) with OK, keeping its text in shown; `what` names it
  // in the failure when none shows.
  void CloseErrorBox(std::string& shown, const std::string& what) {
    When([] { return !win::ModalWindows().empty() && win::GetDlgItem(win::ModalWindows().back(), 202) != win::HWND(); },
         [this, &shown] {
           const win::HWND d = win::ModalWindows().back();
           shown = win::GetDlgItemText(d, 200);
           ClickItem(d, win::IDOK);
         },
         what);
  }
  int16_t Host(uint16_t command, const std::vector<std::string>& texts, std::vector<double> numbers,
               double* result = nullptr) {
    // Arguments: the texts first, then the numbers, as the commands used here take them.
    std::vector<ZetArgDescriptor> args(2 + texts.size() + numbers.size());
    double out = 0, object = shell::kFirstObjectHandle;
    args[0] = {0, 'R', reinterpret_cast<uint8_t*>(&out)};
    args[1] = {0, 'R', reinterpret_cast<uint8_t*>(&object)};
    size_t slot = 2;
    for (const std::string& text : texts)
      args[slot++] = {0, 'S', reinterpret_cast<uint8_t*>(const_cast<char*>(text.c_str()))};
    for (double& number : numbers) args[slot++] = {0, 'R', reinterpret_cast<uint8_t*>(&number)};
    const int16_t answer = frame_->Invoke(shell::kHostCommandGroup, command, args.data());
    if (result) *result = out;
    return answer;
  }
  void SetDestination(int16_t destination, const std::string& file, int16_t format) {
    base_->PrintDestination.Destination = destination;
    kxstring::StrLCopy(base_->PrintDestination.FileName, file.c_str(), 259);
    base_->PrintDestination.Format = format;
  }

  // What happens to the project's files between writing them and the start.
  std::function<void()> beforeStart_;
  std::unique_ptr<shell::TAutomationServer> server_;
  std::unique_ptr<shell::TQmkRuntimeApp> app_;
  shell::TUserFrame* frame_ = nullptr;
  shell::TZetBaseWindow* base_ = nullptr;
  std::string folder_;
};

}  // namespace shelltest
