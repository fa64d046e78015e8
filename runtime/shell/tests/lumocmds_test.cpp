// The examples of the host commands in the program's help (help/lumoref.h)
// run in the program itself: qmkrun32's application in process on the
// headless screen, opened on a copy of the sample project "Bestellungen"
// (its customers' form shows in a data window at start), each example
// solved as a program of the project calls it, over the table of the active
// data window (a database job runs over it into a text file). What the text
// states is checked: the answer ("liefert nichts" for a command without
// one), and for each command what its topic says it does (the record moved
// to, the view, the window or dialog opened, the file written). The boxes
// and system dialogs a command asks are answered by the harness's scripted
// answers, the program's own dialogs and modal runs by script steps that
// wait for them to show; every box asked is checked against the scene.
// The commands that run a data window modally are ended both ways, with OK
// and with Abbrechen, and answer as their topics say; the full-text
// search's direct condition finds what the topic's list of conditions says.
// The menus the running program builds over the sample give each access
// letter of a pop-up to one item, but where the program's own texts share it.
// A form's condition on the linked customer, checked before an order is
// saved, and a report's pass over the orders read each order's own customer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/interface/include/zetcore.h"
#include "platform/clipboard.h"
#include "platform/codepage.h"
#include "platform/print/printers.h"
#include "platform/testing/ui.h"
#include "runtime/data/reportsrc.h"
#include "runtime/dataviews/datadlg.h"
#include "runtime/dataviews/datafram.h"
#include "runtime/dataviews/datamdi.h"
#include "runtime/forms/mask.h"
#include "runtime/forms/maskelem.h"
#include "runtime/forms/zetmask.h"
#include "runtime/reports/spoolwnd.h"
#include "runtime/services/hostcmds.h"
#include "runtime/services/macroreq.h"
#include "runtime/services/zeterror.h"
#include "runtime/shell/basecmds.h"
#include "runtime/shell/basewnd.h"
#include "runtime/shell/ddewindows.h"
#include "runtime/shell/dispatch.h"
#include "runtime/shell/help/lumoref.h"
#include "runtime/shell/projctl.h"
#include "runtime/shell/project.h"
#include "runtime/shell/tests/program_texts.h"
#include "runtime/shell/userframe.h"
#include "runtime/shell/zetapp.h"
#include "runtime/toolkit/kxprndest.h"
#include "runtime/toolkit/kxstring.h"
#include "runtime/toolkit/kxwizard.h"
#include "samples/sample.h"

using namespace shell;

namespace {

namespace fs = std::filesystem;

// The window below parent (at any depth) whose text is the one given,
// else null.
win::HWND ChildWithText(win::HWND parent, const std::string& text) {
  struct Search {
    std::string text;
    win::HWND found;
  } search{text, win::HWND()};
  win::EnumChildWindows(
      parent,
      [](win::HWND h, win::LPARAM p) {
        auto* s = reinterpret_cast<Search*>(p);
        if (!s->found && win::GetWindowText(h) == s->text) s->found = h;
        return true;
      },
      win::LPARAM(&search));
  return search.found;
}

// The edit of the program's input box.
constexpr int kInputEdit = 201;

std::string Cp(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ProgramOnSample : public zettest::UiTest {
 public:
  using UiTest::Answers;
  using UiTest::ClickItem;
  using UiTest::DialogKey;
  using UiTest::Settle;
  using UiTest::ShownDialog;
  using UiTest::Then;
  using UiTest::TypeInto;
  using UiTest::When;
  void SetUp() override {
    UiTest::SetUp();
    InstallRuntimeParts();
    server_ = std::make_unique<TZetAutomationServer>();
    folder_ = TempDir() + "/Bestellungen";
    fs::copy(ZET_SAMPLE_DIR, folder_, fs::copy_options::recursive);
    app_ = std::make_unique<TQmkRuntimeApp>();
    app_->InitMainWindow();
    frame_ = static_cast<TUserFrame*>(app_->GetMainWindow());
    base_ = frame_->GetBaseWindow();
    ASSERT_NE(base_, nullptr);
    base_->StoredProjectPath = folder_ + "/Bestellungen.QPJ";
    ASSERT_TRUE(frame_->Create());
    frame_->Show(win::SW_SHOWNORMAL);
    Settle();
    // The customers' form opens by itself in the one data window.
    ASSERT_EQ(Windows().size(), 1u);
    customers_ = Windows()[0]->GetDataFrame();
  }
  void TearDown() override {
    dde_.reset();
    app_.reset();
    server_.reset();
    UninstallRuntimeParts();
    platform::print::RemoveTestPrinters();
    ZetRltnCloseAll();
    fs::current_path(fs::temp_directory_path());
    UiTest::TearDown();
  }

  std::vector<dataviews::TDataMdiFrame*> Windows() const {
    std::vector<dataviews::TDataMdiFrame*> windows;
    if (!frame_->GetHandle() || !base_) return windows;
    for (fw::TMDIChild* child : base_->GetMDIChildren())
      if (auto* window = dynamic_cast<dataviews::TDataMdiFrame*>(child)) windows.push_back(window);
    return windows;
  }
  // The table a program of the active data window works on.
  int32_t Cursor() const { return customers_->GetDataSource()->GetTableHandle(); }
  int32_t Record() const { return customers_->GetDataSource()->GetRecNo(); }
  std::string Field(const char* name) const {
    char value[256] = {};
    ZetTableGetStr(Cursor(), name, value, 255);
    return value;
  }

  // The example as a program calls it: one line is an expression solved
  // over the active window's table, whose value is its answer (Windows-1252);
  // several lines are a database job over it, whose text file (lines joined
  // by "\n") is its answer. A run error reads "Laufzeitfehler N".
  std::string Run(const std::string& example, int32_t cursor = 0) {
    if (!cursor) cursor = Cursor();
    if (example.find('\n') == std::string::npos) {
      uint8_t code[512];
      const int32_t compiled = ZetTokenize(cursor, code, Cp(example).c_str());
      if (compiled != 0) return "(compile error " + std::to_string(compiled) + ")";
      char result[256] = {};
      const int32_t e = ZetSolve(cursor, result, code, 255, 0);
      return e == 0 ? std::string(result) : "Laufzeitfehler " + std::to_string(-e);
    }
    std::string job;
    for (char c : Cp(example)) job += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::ofstream(folder_ + "/BEISPIEL.JOB", std::ios::binary) << job << "\r\n";
    const std::string out = folder_ + "/AUSGABE.TXT";
    const int32_t e = ZetExecuteJob(cursor, (folder_ + "/BEISPIEL.JOB").c_str(), 0, out.c_str(), 0);
    if (e != 0) return "Laufzeitfehler " + std::to_string(-e);
    std::string text = Read(out), lines;
    for (size_t i = 0; i < text.size(); ++i)
      if (text.compare(i, 2, "\r\n") == 0) {
        lines += '\n';
        ++i;
      } else {
        lines += text[i];
      }
    while (!lines.empty() && lines.back() == '\n') lines.pop_back();
    return lines;
  }

  // The program's DDE service under the name of the program, QMKRUN32.
  void ServeDde() { dde_ = std::make_unique<TRuntimeDdeService>("QMKRUN32", *base_); }
  // A click on the middle of a window (a button).
  void Press(win::HWND button) {
    ASSERT_NE(button, win::HWND());
    win::RECT r{};
    win::GetClientRect(button, &r);
    Click(button, r.right / 2, r.bottom / 2);
  }
  TBaseCommands& Commands() const { return *static_cast<TRuntimeController&>(base_->Controller()).Commands(); }
  // The records of the customers' table.
  int32_t Count() const {
    ZetRltnInfo info{};
    ZetRltnGetInfo(customers_->GetDataSource()->GetRelationHandle(), &info);
    return int32_t(info.recordCount);
  }
  // The data windows' captions, joined by "|".
  std::string Captions() const {
    std::string captions;
    for (auto* w : Windows()) captions += (captions.empty() ? "" : "|") + win::GetWindowText(w->GetHandle());
    return captions;
  }
  // The data window of another table whose modal run waits for its end.
  dataviews::TDataFrame* LinkedRunning() const {
    for (auto* w : Windows())
      if (dataviews::TDataFrame* f = w->GetDataFrame(); f != customers_ && f->GetEntryKind() != 0) return f;
    return nullptr;
  }
  // When the input dialog of that caption shows: text typed into its edit
  // field, then OK.
  void AnswerInput(const char* caption, const std::string& text, const char* step) {
    When([caption] { return ShownDialog(caption) != win::HWND(); },
         [this, caption, text] {
           const win::HWND d = ShownDialog(caption);
           TypeInto(d, kInputEdit, text);
           ClickItem(d, win::IDOK);
         },
         step);
  }
  // A modal run of the customers' window waits for its end.
  bool Running() const { return customers_->GetEntryKind() != 0; }
  // Ends the run of the window as its button (OK or Cancel) does.
  void EndRun(dataviews::TDataFrame* frame, int button) {
    fw::TWindow* b = frame->StripButton(button);
    ASSERT_NE(b, nullptr) << button;
    ClickItem(frame->GetHandle(), button);
  }

  win::HWND frameHandle_;
  std::unique_ptr<TDdeService> dde_;
  std::unique_ptr<TZetAutomationServer> server_;
  std::unique_ptr<TQmkRuntimeApp> app_;
  TUserFrame* frame_ = nullptr;
  TZetBaseWindow* base_ = nullptr;
  dataviews::TDataFrame* customers_ = nullptr;
  std::string folder_;
};

class CommandExample : public ProgramOnSample, public ::testing::WithParamInterface<lumoref::CommandRef> {};

// What each example's text states besides its answer: what the scene asks
// before the run (answers, steps) and what it checks after it. A command
// not listed states only its answer.
struct Scene {
  std::function<void(ProgramOnSample&)> before;
  std::function<void(ProgramOnSample&)> after;
};

std::map<std::string, Scene> Scenes();

}  // namespace

TEST_P(CommandExample, DoesWhatItsTopicSays) {
  const lumoref::CommandRef& c = GetParam();
  static const std::map<std::string, Scene> scenes = Scenes();
  const auto scene = scenes.find(c.name);
  if (scene != scenes.end() && scene->second.before) scene->second.before(*this);
  const std::string answer = Run(c.example);
  Settle();
  EXPECT_EQ(answer, Cp(c.result)) << c.example;
  if (scene != scenes.end() && scene->second.after) scene->second.after(*this);
}

// Each way the topic says the command stops a program (its section
// "Laufzeitfehler"), tried: without an active data window, with a name the
// project does not know, a command line that cannot start, a condition that
// cannot be translated, a report not loaded. The program stops with the run
// error the text names, and its box says what the text quotes.
TEST_P(CommandExample, StopsAsItsTopicSays) {
  const lumoref::CommandRef& c = GetParam();
  const std::string errors = c.errors, example = c.example;
  struct Way {
    const char* text;  // how the topic says it
    std::function<std::string(ProgramOnSample&)> run;  // the call that stops
  };
  // The example with its first text argument that holds the part replaced.
  const auto replaced = [example](const std::string& part, const std::string& by) {
    for (size_t open = example.find('\''); open != std::string::npos; open = example.find('\'', open + 1)) {
      const size_t close = example.find('\'', open + 1);
      if (close == std::string::npos) break;
      if (example.substr(open, close - open).find(part) != std::string::npos)
        return example.substr(0, open + 1) + by + example.substr(close);
      open = close;
    }
    ADD_FAILURE() << "no text argument with " << part << " in " << example;
    return example;
  };
  const Way ways[] = {
      {"Ein Name, den das Projekt nicht kennt",
       [example, replaced](ProgramOnSample& t) { return t.Run(replaced(".", "KUNDEN.Fehlt")); }},
      {"Eine Kommandozeile, die sich nicht starten",
       [example, replaced](ProgramOnSample& t) { return t.Run(replaced(" ", "kein-solches-programm")); }},
      {"Eine Bedingung, die sich nicht",
       [example, replaced](ProgramOnSample& t) {
         // The dialog of the error shows first; OK closes it.
         t.When([] { return !win::ModalWindows().empty(); },
                [&t] { t.ClickItem(win::ModalWindows().back(), win::IDOK); }, "the condition's error");
         return t.Run(replaced("=", "Ort = = 1"));
       }},
      {"Ohne geladenen Bericht", [](ProgramOnSample& t) { return t.Run("DokumentDrucken(2)"); }},
      // Last: the window closes, and the program runs over a table of its own.
      {"Ohne aktives Datenfenster",
       [example](ProgramOnSample& t) {
         const int32_t cursor = ZetTableCreate(t.customers_->GetDataSource()->GetRelationHandle());
         win::SendMessage(t.Windows()[0]->GetHandle(), win::WM_CLOSE, 0, 0);
         t.Settle();
         EXPECT_TRUE(t.Windows().empty());
         const std::string answer = t.Run(example, cursor);
         ZetTableDelete(cursor);
         return answer;
       }},
  };
  size_t tried = 0;
  for (const Way& way : ways) {
    const size_t at = errors.find(way.text);
    if (at == std::string::npos) continue;
    SCOPED_TRACE(way.text);
    ++tried;
    // "... mit dem Fehler \"Text\" an (Laufzeitfehler N)": the number and
    // the quoted text of the sentence.
    const size_t end = errors.find(')', at), number = errors.rfind("Laufzeitfehler ", end);
    ASSERT_NE(number, std::string::npos);
    ASSERT_GT(number, at);
    const std::string stated = errors.substr(number, end - number);
    const size_t quote = errors.find('"', at);
    const std::string quoted = quote < number ? errors.substr(quote + 1, errors.find('"', quote + 1) - quote - 1) : "";
    EXPECT_EQ(way.run(*this), stated) << example;
    if (!quoted.empty()) {
      EXPECT_EQ(ZetErrorText(ZetEngine()), Cp(quoted));
    }
  }
  size_t stated = 0;
  for (size_t at = errors.find("(Laufzeitfehler "); at != std::string::npos; at = errors.find("(Laufzeitfehler ", at + 1))
    ++stated;
  EXPECT_EQ(tried, stated) << "a way the test does not know: " << errors;
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandExample, ::testing::ValuesIn(lumoref::kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A run of the customers' window ended by its strip's button, once it
// shows with the comment; kind is the run's entry kind it must have.
Scene EndedRun(int button, uint16_t kind, const char* comment, int view = 1) {
  auto seen = std::make_shared<std::string>();
  return {[=](ProgramOnSample& t) {
            t.When([&t] { return t.Running(); },
                   [&t, seen, button, kind, comment, view] {
                     dataviews::TDataFrame& f = *t.customers_;
                     EXPECT_EQ(f.GetEntryKind(), kind);
                     EXPECT_EQ(f.GetView(), view);
                     ASSERT_NE(f.GetComment(), nullptr);
                     EXPECT_EQ(win::GetWindowText(f.GetComment()->GetHandle()), Cp(comment));
                     *seen = "run";
                     t.EndRun(&f, button);
                   },
                   "end the run");
          },
          [=](ProgramOnSample&) { EXPECT_EQ(*seen, "run"); }};
}

// A run in a data window of the linked table, ended by its OK once it shows
// with the comment; kind is the run's entry kind it must have.
Scene LinkedRun(uint16_t kind, const char* comment) {
  auto seen = std::make_shared<std::string>();
  return {[=](ProgramOnSample& t) {
            t.When([&t] { return t.LinkedRunning() != nullptr; },
                   [&t, seen, kind] {
                     dataviews::TDataFrame& f = *t.LinkedRunning();
                     EXPECT_EQ(f.GetEntryKind(), kind);
                     if (f.GetComment()) *seen = win::GetWindowText(f.GetComment()->GetHandle());
                     t.EndRun(&f, dataviews::kFrameOk);
                   },
                   "end the linked run");
          },
          [=](ProgramOnSample&) { EXPECT_EQ(*seen, Cp(comment)); }};
}

// The box the command shows, answered.
Scene Box(int answer, std::string asked, std::function<void(ProgramOnSample&)> after = {}) {
  return {[answer](ProgramOnSample& t) { t.Answers().MessageBox(answer); },
          [asked, after](ProgramOnSample& t) {
            EXPECT_EQ(t.Answers().Log(), std::vector<std::string>{asked});
            if (after) after(t);
          }};
}

// The customers' record shown moves to the number.
Scene MovesTo(int32_t record, std::function<void(ProgramOnSample&)> before = {}) {
  return {std::move(before), [record](ProgramOnSample& t) { EXPECT_EQ(t.Record(), record); }};
}

std::map<std::string, Scene> Scenes() {
  std::map<std::string, Scene> s;
  s["AppendRec"] = EndedRun(dataviews::kFrameOk, 10, "Bitte den neuen Kunden eingeben");
  s["AppendRecs"] = EndedRun(dataviews::kFrameOk, 9, "Bitte die neuen Kunden eingeben");
  s["MarkRecs"] = EndedRun(dataviews::kFrameOk, 10, "Bitte die Kunden markieren", 2);
  s["ChooseRec"] = EndedRun(dataviews::kFrameOk, 10, "Bitte einen Kunden w\xc3\xa4hlen", 2);
  s["EditRec"] = EndedRun(dataviews::kFrameOk, 10, "Bitte den Kunden bearbeiten");
  s["EditRecs"] = EndedRun(dataviews::kFrameOk, 9, "Bitte die Kunden bearbeiten");
  s["ViewRec"] = EndedRun(dataviews::kFrameOk, 9, "Der Kunde");
  s["ViewRecs"] = EndedRun(dataviews::kFrameOk, 9, "Die Kunden");
  // The run shows its strip, the comment with OK and Cancel: Alt+O (the
  // run's OK) ends it.
  s["ExecModal"] = {[](ProgramOnSample& t) {
                      t.When([&t] { return t.Running(); },
                             [&t] {
                               dataviews::TDataFrame& f = *t.customers_;
                               EXPECT_EQ(f.GetEntryKind(), 11);
                               ASSERT_NE(f.GetComment(), nullptr);
                               EXPECT_NE(f.StripButton(dataviews::kFrameOk), nullptr);
                               EXPECT_NE(f.StripButton(dataviews::kFrameCancel), nullptr);
                               win::SendMessage(f.GetHandle(), win::WM_COMMAND, dataviews::kCmRunOk, 0);
                             },
                             "Alt+O ends the run");
                    },
                    [](ProgramOnSample& t) { EXPECT_FALSE(t.Running()); }};
  s["AppendLinkedRecs"] = LinkedRun(6, "Neue Bestellungen des Kunden");
  s["AppendLinkedRec"] = LinkedRun(12, "Eine neue Bestellung");
  s["ViewLinkedRecs"] = LinkedRun(5, "Verkn\xc3\xbcpfte Datens\xc3\xa4tze f\xc3\xbcr KUNDEN.");
  s["ShowRec"] = MovesTo(2);
  // The member moves the record of the data window it names.
  s["FindDataWnd"] = MovesTo(3);
  s["NextRecord"] = MovesTo(2);
  s["TopOfTable"] = MovesTo(1, [](ProgramOnSample& t) { t.Run("DatensatzAnzeigen(3)"); });
  s["PrevRecord"] = MovesTo(2, [](ProgramOnSample& t) { t.Run("DatensatzAnzeigen(3)"); });
  s["BottomOfTable"] = MovesTo(sample::kCustomers);
  s["ViewPage"].after = [](ProgramOnSample& t) { EXPECT_EQ(t.customers_->GetDataDlg()->GetPageIndex(), 0); };
  s["SetView"].after = [](ProgramOnSample& t) { EXPECT_EQ(t.customers_->GetView(), 2); };
  s["GetView"].before = [](ProgramOnSample& t) { EXPECT_EQ(t.customers_->GetView(), 1); };
  s["ModifyRecords"].after = [](ProgramOnSample& t) { EXPECT_TRUE(t.customers_->GetDataDlg()->GetEditMode()); };
  s["AppendNewRecords"].after = [](ProgramOnSample& t) {
    EXPECT_TRUE(t.customers_->GetDataDlg()->GetAppendMode());
  };
  s["SetSortOrder"].after = [](ProgramOnSample& t) { EXPECT_EQ(t.Windows()[0]->OrderName(), "ORTE.IND"); };
  s["PutStar"].after = [](ProgramOnSample& t) { EXPECT_EQ(ZetTableIsMarked(t.Cursor(), 1), 1); };
  const auto marked = [](ProgramOnSample& t) {
    for (const char* step : {"MarkierungSetzen", "DatensatzAnzeigen(3)", "MarkierungSetzen", "DatensatzAnzeigen(2)"}) {
      t.Run(step);
      t.Settle();
    }
  };
  s["RemoveStar"] = {[](ProgramOnSample& t) { t.Run("MarkierungSetzen"); },
                     [](ProgramOnSample& t) { EXPECT_EQ(ZetTableIsMarked(t.Cursor(), 1), 0); }};
  s["RemoveAllStars"] = {marked, [](ProgramOnSample& t) {
                           EXPECT_EQ(ZetTableIsMarked(t.Cursor(), 1), 0);
                           EXPECT_EQ(ZetTableIsMarked(t.Cursor(), 3), 0);
                         }};
  s["NextStar"] = MovesTo(3, marked);
  s["PrevStar"] = MovesTo(1, marked);
  s["DeleteStars"] = {marked, [](ProgramOnSample& t) { EXPECT_EQ(t.Count(), sample::kCustomers - 2); }};
  s["DeleteRecord"].after = [](ProgramOnSample& t) { EXPECT_EQ(t.Count(), sample::kCustomers - 1); };
  s["CloseWnd"].after = [](ProgramOnSample& t) { EXPECT_TRUE(t.Windows().empty()); };
  s["ActivateForm"].after = [](ProgramOnSample& t) { EXPECT_EQ(t.Captions(), "Kunden"); };
  s["OpenForm"].after = [](ProgramOnSample& t) { EXPECT_EQ(t.Captions(), "Kunden|Artikel"); };
  s["Execute"].after = [](ProgramOnSample& t) {
    EXPECT_EQ(Read(t.folder_ + "/BESTLIST.BAK"), Read(t.folder_ + "/BESTLIST.JOB"));
  };
  s["CopyStrToClipboard"].after = [](ProgramOnSample&) {
    std::string text;
    EXPECT_TRUE(platform::ClipboardGetText(text));
    EXPECT_EQ(text, "Meier, Bonn");
  };
  s["AddStrToClipboard"] = {[](ProgramOnSample& t) { t.Run("TextInZwischenablage('Bonn')"); },
                            [](ProgramOnSample&) {
                              std::string text;
                              EXPECT_TRUE(platform::ClipboardGetText(text));
                              EXPECT_EQ(text, "Bonn, K\xf6ln");
                            }};
  s["SetOutputFile"].after = [](ProgramOnSample& t) {
    EXPECT_STREQ(t.base_->PrintDestination.FileName, "LISTE.HTM");
    EXPECT_EQ(t.base_->PrintDestination.Format, 4);
  };
  s["SetPrinter"].after = [](ProgramOnSample& t) { EXPECT_EQ(t.Run("GibAktuellenDrucker"), "QMK PDF"); };
  s["Message"] = Box(win::IDOK, "Hinweis: Daten gespeichert.");
  s["Trace"] = Box(win::IDOK, "Trace: Schritt 1 erreicht");
  s["ReplaceFields"] = Box(win::IDOK, "Suchen und Ersetzen: Ersetzung in 1 Datensatz vorgenommen.",
                           [](ProgramOnSample& t) { EXPECT_EQ(t.Field("Ort"), "Bonn"); });
  s["ShowWait"].after = [](ProgramOnSample& t) {
    TWaitDlg* wait = t.Commands().GetWaitDlg();
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(win::IsWindowVisible(wait->GetHandle()));
  };
  s["HideWait"] = {[](ProgramOnSample& t) { t.Run("WartenStart('Bitte warten ...')"); },
                   [](ProgramOnSample& t) {
                     TWaitDlg* wait = t.Commands().GetWaitDlg();
                     EXPECT_TRUE(!wait || !win::IsWindowVisible(wait->GetHandle()));
                   }};
  s["ChooseFile"] = {[](ProgramOnSample& t) { t.Answers().OpenFile(t.folder_ + "/BESTLIST.JOB"); },
                     [](ProgramOnSample& t) {
                       EXPECT_EQ(t.Answers().Log(), std::vector<std::string>{"open: Datei \xf6" "ffnen"});
                       EXPECT_EQ(t.frame_->GetInputVariable(), t.folder_ + "/BESTLIST.JOB");
                     }};
  s["ChooseFolder"] = {[](ProgramOnSample& t) { t.Answers().BrowseFolder(t.folder_); },
                       [](ProgramOnSample& t) {
                         EXPECT_EQ(t.Answers().Log(), std::vector<std::string>{"folder: Ordner f\xfcr die Ausgabe"});
                         EXPECT_EQ(t.frame_->GetInputVariable(), t.folder_ + "\\");
                       }};
  s["Input"] = {[](ProgramOnSample& t) { t.AnswerInput("Suchen", "Becker", "type into the input box"); },
                [](ProgramOnSample& t) { EXPECT_EQ(t.frame_->GetInputVariable(), "Becker"); }};
  // The dialog form shows the customer of the record number; its OK ends it.
  s["ExecDialog"] = {[](ProgramOnSample& t) {
                       t.When([] { return ProgramOnSample::ShownDialog("Kunde suchen") != win::HWND(); },
                              [&t] {
                                const win::HWND d = ProgramOnSample::ShownDialog("Kunde suchen");
                                EXPECT_NE(ChildWithText(d, t.Field("Name")), win::HWND());
                                t.Press(ChildWithText(d, "OK"));
                              },
                              "OK in the dialog");
                     },
                     [](ProgramOnSample& t) { EXPECT_EQ(t.frame_->GetInputVariable(), "1"); }};
  // The report's preview shows, and is closed.
  const Scene preview = {[](ProgramOnSample& t) {
                           t.When([&t] {
                                    const auto* p = dynamic_cast<reports::TSpoolWnd*>(t.base_->SpoolWnd);
                                    return p && p->Page->WaitState == reports::kWaitShowing;
                                  },
                                  [&t] {
                                    win::SendMessage(t.base_->SpoolWnd->GetHandle(), win::WM_COMMAND,
                                                     reports::kCmClosePreview, 0);
                                  },
                                  "the preview shown");
                         },
                         {}};
  s["Run"] = preview;
  s["PrintDocument"] = preview;
  // The first customer of Hamburg after the one shown, and the next.
  s["BySelection"] = MovesTo(25);
  s["FindNext"] = MovesTo(32, [](ProgramOnSample& t) { ASSERT_EQ(t.Run("MitBedingung('Ort = \"Hamburg\"')"), "1"); });
  s["Cancel"].after = [](ProgramOnSample& t) { EXPECT_TRUE(t.Windows().empty()); };
  s["Find"] = MovesTo(67);
  // The program's own service serves its data windows' topics.
  for (const char* dde : {"DdeInitiate", "DdeExecute", "DdePoke", "DdeTerminate", "DdeRequest"})
    s[dde].before = [](ProgramOnSample& t) { t.ServeDde(); };
  s["DdeExecute"].after = [](ProgramOnSample& t) { EXPECT_EQ(t.Record(), 2); };
  // The program's own service takes no data.
  s["DdePoke"].after = [](ProgramOnSample& t) { EXPECT_EQ(t.Field("Ort"), "Bremen"); };
  s["DdeTerminate"].after = [](ProgramOnSample& t) {
    ASSERT_EQ(t.frame_->Conversations.size(), 1u);
    EXPECT_EQ(t.frame_->Conversations[0], nullptr);
  };
  s["EndProg"] = {[](ProgramOnSample& t) { t.frameHandle_ = t.frame_->GetHandle(); },
                  [](ProgramOnSample& t) {
                    t.Settle();
                    EXPECT_FALSE(win::IsWindow(t.frameHandle_));
                  }};
  s["SetupPrinter"] = {[](ProgramOnSample& t) { t.Answers().PrintDialog([](dialogs::PrintDialogRequest&) {}); },
                       [](ProgramOnSample& t) {
                         EXPECT_EQ(t.Answers().Log(), std::vector<std::string>{"print: setup"});
                       }};
  // The password is typed twice; the project keeps it.
  s["MasterPassword"] = {[](ProgramOnSample& t) {
                           for (int i = 0; i < 2; ++i) t.AnswerInput("Passwort angeben", "GEHEIM", "type the password");
                           t.Answers().MessageBox(win::IDOK);
                         },
                         [](ProgramOnSample& t) {
                           EXPECT_EQ(t.Answers().Log(),
                                     std::vector<std::string>{"Master-Passwort: Das Master-Passwort wurde ge\xe4ndert."});
                           EXPECT_FALSE(static_cast<TZetProjectController&>(t.base_->Controller()).Project()->GetPassword().empty());
                         }};
  // No telephony here: the modem's dialog shows the number, says why the
  // port does not open, and its Cancel ends it.
  s["Dial"] = {[](ProgramOnSample& t) {
                 t.Answers().MessageBox(win::IDOK);
                 t.When([] { return ProgramOnSample::ShownDialog("Nummer w\xc3\xa4hlen") != win::HWND(); },
                        [&t] {
                          const win::HWND d = ProgramOnSample::ShownDialog("Nummer w\xc3\xa4hlen");
                          EXPECT_EQ(win::GetWindowText(win::GetDlgItem(d, 200)), "0228 123456");
                          EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(d, 210)));
                          t.ClickItem(d, win::IDCANCEL);
                        },
                        "cancel the dialling");
               },
               [](ProgramOnSample& t) {
                 ASSERT_EQ(t.Answers().Log().size(), 1u);
                 EXPECT_EQ(t.Answers().Log()[0].rfind("Nummer w\xe4hlen: ", 0), 0u) << t.Answers().Log()[0];
               }};
  // The picture dialog under the program's caption; Cancel.
  s["ChoosePicture"] = {[](ProgramOnSample& t) {
                          t.When([] { return ProgramOnSample::ShownDialog("Bild w\xc3\xa4hlen") != win::HWND(); },
                                 [&t] { t.ClickItem(ProgramOnSample::ShownDialog("Bild w\xc3\xa4hlen"), win::IDCANCEL); },
                                 "cancel the picture");
                        },
                        {}};
  // The import wizard opens on its first page for the customers; Cancel
  // ends it and the program goes on, the table as it was.
  s["ImportRecords"] = {[](ProgramOnSample& t) {
                          t.When([] { return ProgramOnSample::ShownDialog("Import-Pfadfinder: Datenquelle bestimmen") !=
                                             win::HWND(); },
                                 [&t] {
                                   // Its Cancel lies on the page shown inside the wizard; the
                                   // other pages wait hidden, each with a Cancel of its own.
                                   const win::HWND wizard =
                                       ProgramOnSample::ShownDialog("Import-Pfadfinder: Datenquelle bestimmen");
                                   constexpr int kCancel = kxdlg::TAssistentDlg::kCancelId;
                                   for (win::HWND page : win::GetChildren(wizard))
                                     if (win::IsWindowVisible(page) && win::GetDlgItem(page, kCancel)) {
                                       t.ClickItem(page, kCancel);
                                       return;
                                     }
                                   ADD_FAILURE() << "no page shown in the wizard";
                                 },
                                 "cancel the import");
                        },
                        [](ProgramOnSample& t) {
                          EXPECT_EQ(ProgramOnSample::ShownDialog("Import-Pfadfinder: Datenquelle bestimmen"),
                                    win::HWND());
                          EXPECT_EQ(t.Count(), sample::kCustomers);
                        }};
  // The report loaded prints: its preview shows.
  s["OpenReport"] = {{}, [preview](ProgramOnSample& t) {
                       preview.before(t);
                       EXPECT_EQ(t.Run("DokumentDrucken(2)"), "");
                     }};
  return s;
}

}  // namespace

// A command that names an element the project does not know stops the
// program; the dialog of the error shows the statement with the command as
// the program wrote it (its German name), and the box's text.
TEST_F(ProgramOnSample, TheErrorOfAStoppedCommandNamesItAsTheProgramWroteIt) {
  std::string message, statement;
  When([] { return !win::ModalWindows().empty(); },
       [&] {
         const win::HWND d = win::ModalWindows().back();
         message = win::GetWindowText(win::GetDlgItem(d, 200));
         statement = win::GetWindowText(win::GetDlgItem(d, 202));
         ClickItem(d, win::IDOK);
       },
       "the error's dialog");
  TMacroRequest request{customers_->GetDataDlg()->GetHandle(), "StarteDialog('Formulare\\Kunde_suchen', 1)"};
  EXPECT_NE(win::SendMessage(frame_->GetHandle(), WM_RUNMACRO, 0, win::LPARAM(&request)), 0);
  EXPECT_EQ(message, "Element oder Programm nicht gefunden");
  EXPECT_NE(statement.find("StarteDialog("), std::string::npos) << statement;
  EXPECT_EQ(statement.find("ExecDialog"), std::string::npos) << statement;
}

// What DokumentDrucken's topic says of a job: a job printed from the menu
// "Drucken" is a print-out itself, so the report it loads and prints does
// not print, nor one that Drucken names; the box says so, and the job goes
// on, for the commands answer nothing either way. (Its example runs as a module's line, where the
// preview shows: CommandExample.)
TEST_F(ProgramOnSample, AJobPrintedFromTheMenuPrintsNoDocumentAndGoesOn) {
  TZetProject* project = static_cast<TRuntimeController&>(base_->Controller()).Project();
  ASSERT_NE(project, nullptr);
  int group = -1, element = -1;
  for (int32_t g = 0; g < project->Count && group < 0; ++g)
    for (int32_t e = 0; e < project->FamilyAt(g)->Count; ++e)
      if (project->FamilyAt(g)->ElementAt(e)->GetKind() == kKindJob) {
        group = g;
        element = e;
        break;
      }
  ASSERT_GE(group, 0) << "the sample has a job";
  const std::string job = Cp(
      ".REPORT\r\n.PROLOG\r\n.VARDEF r: OBJECT\r\n.SOLVE r := ReportÖffnen('KUNDEN.Kundenliste')\r\n"
      ".SOLVE DokumentDrucken(2)\r\nGedruckt.\r\n.SOLVE Drucken('KUNDEN.Kundenliste', 2)\r\nAuch gedruckt.\r\n");
  const std::string file = project->FamilyAt(group)->ElementAt(element)->GetFileName();  // the folder, "\\", the name
  std::ofstream(folder_ + "/" + file.substr(file.find_last_of("\\/") + 1), std::ios::binary) << job;
  const std::string out = folder_ + "/JOB.TXT";
  base_->PrintDestination.Destination = kxprndest::kToFile;
  kxstring::StrLCopy(base_->PrintDestination.FileName, out.c_str(), 259);
  base_->PrintDestination.Format = kxprndest::kDosText;
  Answers().MessageBox(win::IDOK);
  Answers().MessageBox(win::IDOK);
  Commands().PrintElement(group, element, kxprndest::kToFile);
  const std::string refused = "Drucken: Drucken nicht m\xF6glich.";
  EXPECT_EQ(Answers().Log(), (std::vector<std::string>{refused, refused}));
  EXPECT_NE(Read(out).find("Gedruckt.\r\nAuch gedruckt."), std::string::npos) << Read(out);
  EXPECT_EQ(base_->SpoolWnd, nullptr) << "no preview";
}

// The commands that run the active data window modally answer as their
// topics say, ended either way: after OK the number of the record the
// window then stands on (the one chosen or moved to, the new one typed), after
// Abbrechen (the strip's button, else Alt+C) 0, the typing dropped. Each
// run starts on record 3, so that an answer of 1 stands for nothing.
TEST_F(ProgramOnSample, AModalRunAnswersItsRecordAfterOkAndZeroAfterCancel) {
  constexpr int32_t kNew = -1;  // the record typed in: the table's last
  const struct {
    const char* name;
    bool ok;
    int32_t moveTo;     // the user moves there during the run (0: stays)
    const char* typed;  // the user types into the field with the focus
    int32_t answer;     // kNew: the new record's number
  } cases[] = {
      {"AppendRec", true, 0, "Neumann", kNew},   {"AppendRec", false, 0, "Neumann", 0},
      {"AppendRecs", true, 0, "Neumann", kNew},  {"AppendRecs", false, 0, nullptr, 0},
      {"MarkRecs", true, 5, nullptr, 5},         {"MarkRecs", false, 5, nullptr, 0},
      {"ChooseRec", true, 7, nullptr, 7},        {"ChooseRec", false, 7, nullptr, 0},
      {"EditRec", true, 0, "Neumann", 3},        {"EditRec", false, 0, "Neumann", 0},
      {"EditRecs", true, 4, nullptr, 4},         {"EditRecs", false, 0, nullptr, 0},
      {"ViewRec", true, 0, nullptr, 3},          {"ViewRec", false, 0, nullptr, 0},
      {"ViewRecs", true, 6, nullptr, 6},         {"ViewRecs", false, 6, nullptr, 0},
  };
  const auto command = [](const std::string& name) {
    const auto c = std::find_if(std::begin(lumoref::kCommands), std::end(lumoref::kCommands),
                                [&](const lumoref::CommandRef& r) { return name == r.name; });
    EXPECT_NE(c, std::end(lumoref::kCommands)) << name;
    return *c;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.ok ? " OK" : " Abbrechen"));
    const lumoref::CommandRef ref = command(c.name);
    // What the topic states for either end.
    const std::string text = ref.answer;
    const bool cancelButton = text.find("Schaltfl\xc3\xa4" "chen OK und Abbrechen") != std::string::npos;
    EXPECT_NE(text.find("Liefert nach OK die Satznummer des"), std::string::npos) << text;
    EXPECT_NE(text.find(cancelButton ? "nach Abbrechen 0" : "nach Abbrechen mit Alt+C 0"), std::string::npos) << text;
    ASSERT_EQ(Run("DatensatzAnzeigen(3)"), "3");
    Settle();
    const int32_t records = Count();
    const std::string name = Field("Name");
    // The form's element of the name.
    struct {
      int32_t field;
      forms::TMaskElement* found;
    } search{customers_->GetDataSource()->GetFieldNo("Name"), nullptr};
    customers_->GetDataDlg()->GetMask()->ForEachElement(
        [](forms::TMaskElement* e, void* arg) {
          auto* s = static_cast<decltype(search)*>(arg);
          if (!s->found && e->PlainFieldNo() == s->field) s->found = e;
        },
        &search);
    ASSERT_NE(search.found, nullptr);
    When([this] { return Running(); },
         [&] {
           dataviews::TDataFrame& f = *customers_;
           EXPECT_EQ(f.StripButton(dataviews::kFrameCancel) != nullptr, cancelButton);
           if (c.moveTo) {
             EXPECT_EQ(f.GetDataDlg()->GotoRecord(c.moveTo), c.moveTo);
           }
           if (c.typed) {
             EXPECT_TRUE(f.GetDataDlg()->SetCurrentCtl(0, search.found));
             win::SendMessage(win::GetFocus(), win::EM_SETSEL, 0, -1);
             Type(c.typed);
           }
           if (!c.ok && !f.StripButton(dataviews::kFrameCancel))
             win::SendMessage(f.GetHandle(), win::WM_COMMAND, dataviews::kCmRunCancel, 0);  // Alt+C
           else
             EndRun(&f, c.ok ? dataviews::kFrameOk : dataviews::kFrameCancel);
         },
         "end the run");
    const std::string answer = Run(ref.example);
    Settle();
    EXPECT_FALSE(Running());
    const bool appended = c.answer == kNew;
    EXPECT_EQ(Count(), records + (appended ? 1 : 0));
    EXPECT_EQ(answer, std::to_string(appended ? Count() : c.answer));
    if (c.ok && c.typed) {
      EXPECT_EQ(Field("Name"), c.typed);
    }
    if (!c.ok) {
      ASSERT_EQ(Run("DatensatzAnzeigen(3)"), "3");
      EXPECT_EQ(Field("Name"), name) << "the typing is dropped";
    }
  }
}

// The full-text search's direct condition, as its topic (Volltextsuche)
// lists it: each condition of the list is typed into the dialog "Suchen mit
// Suchbedingung" and marks exactly the customers whose remark the list's
// words describe; the list and the table below are the same conditions.
TEST_F(ProgramOnSample, TheFullTextConditionFindsWhatItsTopicSays) {
  // The words of the remarks, upper-cased, of each customer.
  std::map<int32_t, std::set<std::string>> words;
  {
    const int32_t c = ZetTableCreate(customers_->GetDataSource()->GetRelationHandle());
    for (int32_t r = 1; r <= sample::kCustomers; ++r) {
      ASSERT_EQ(ZetTableSetRecNo(c, r), r);
      const int32_t length = ZetTableInitGetMemo(c, "Bemerkung");
      std::string text(size_t(std::max(length, 0)), '\0');
      if (length > 0) ZetTableGetMemoBlock(text.data(), length);
      ZetTableDoneGetMemo();
      std::string word;
      for (char ch : text + ' ')
        if (std::isalnum(static_cast<unsigned char>(ch)) || (ch & 0x80)) {
          word += char(std::toupper(static_cast<unsigned char>(ch)));
        } else if (!word.empty()) {
          words[r].insert(word);
          word.clear();
        }
    }
    ZetTableDelete(c);
  }
  using Words = const std::set<std::string>&;
  const auto has = [](Words w, const char* word) { return w.count(word) > 0; };
  const std::map<std::string, std::function<bool(Words)>> conditions = {
      {"Katalog+Skonto", [&](Words w) { return has(w, "KATALOG") && has(w, "SKONTO"); }},
      {"Katalog,Skonto", [&](Words w) { return has(w, "KATALOG") || has(w, "SKONTO"); }},
      {"Katalog-Skonto", [&](Words w) { return has(w, "KATALOG") && !has(w, "SKONTO"); }},
      {"Katalog+Skonto,Messe", [&](Words w) { return (has(w, "KATALOG") && has(w, "SKONTO")) || has(w, "MESSE"); }},
      {"Katalog+(Skonto,Messe)", [&](Words w) { return has(w, "KATALOG") && (has(w, "SKONTO") || has(w, "MESSE")); }},
      {"Kat*", [&](Words w) { return std::any_of(w.begin(), w.end(), [](const auto& x) { return x.rfind("KAT", 0) == 0; }); }},
      {"Sk?nto", [&](Words w) { return has(w, "SKONTO"); }},
      {"katalog", [&](Words w) { return has(w, "KATALOG"); }},
  };
  // The topic's list: "- condition: ..." after its heading.
  const std::string source = shelltest::ReadFile(shelltest::kSourceTree + "/runtime/shell/help/30-daten.txt");
  const size_t topic = source.find("\n= VOLLTEXT "), end = source.find("\n= ", topic + 1);
  ASSERT_NE(topic, std::string::npos);
  std::istringstream lines(source.substr(topic, end - topic));
  std::set<std::string> listed;
  bool inList = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "! Die Suchbedingung direkt eingeben") inList = true;
    else if (inList && line.rfind("- ", 0) == 0) listed.insert(line.substr(2, line.find(": ") - 2));
  }
  std::set<std::string> tested;
  for (const auto& [condition, found] : conditions) tested.insert(condition);
  EXPECT_EQ(listed, tested);

  for (const auto& condition_and_found : conditions) {
    const std::string& condition = condition_and_found.first;
    const auto& found = condition_and_found.second;
    SCOPED_TRACE(condition);
    std::set<int32_t> expected, marked;
    for (const auto& [record, w] : words)
      if (found(w)) expected.insert(record);
    ASSERT_FALSE(expected.empty()) << "a condition the sample answers";
    When([] { return ProgramOnSample::ShownDialog("Suchen mit Suchbedingung") != win::HWND(); },
         [&] {
           const win::HWND d = ProgramOnSample::ShownDialog("Suchen mit Suchbedingung");
           ClickItem(d, 106);  // "Suchbedingung direkt eingeben"
           TypeInto(d, 107, condition);
           ClickItem(d, win::IDOK);
         },
         "the condition typed");
    const size_t asked = Answers().Log().size();
    Answers().MessageBox(win::IDNO);  // all records shown, the found ones marked
    win::SendMessage(customers_->GetHandle(), win::WM_COMMAND, dataviews::kCmFullText, 0);
    Settle();
    ASSERT_EQ(Answers().Log().size(), asked + 1);
    EXPECT_NE(Answers().Log().back().find(std::to_string(expected.size())), std::string::npos) << Answers().Log().back();
    for (int32_t r = 1; r <= sample::kCustomers; ++r)
      if (ZetTableIsMarked(Cursor(), r) > 0) marked.insert(r);
    EXPECT_EQ(marked, expected);
  }
}

// A linked append runs in a window of the orders; ended with OK it answers
// the new order's running number, the value the table gives it in its
// automatic-number field BestellNr (the order form's field of that name, the
// customers' form's column Nr.), with Abbrechen 0 and no order more. The
// number is the counter's, not the record's: with the last order deleted
// between the two runs, the new order is record 810 and answers 811, as the
// topic says.
TEST_F(ProgramOnSample, ALinkedAppendAnswersTheNewRunningNumberAfterOkAndZeroAfterCancel) {
  const auto ref = std::find_if(std::begin(lumoref::kCommands), std::end(lumoref::kCommands),
                                [](const lumoref::CommandRef& r) { return std::string(r.name) == "AppendLinkedRec"; });
  ASSERT_NE(ref, std::end(lumoref::kCommands));
  const std::string text = ref->answer;
  for (const char* stated : {"Liefert nach OK die laufende Nummer des neuen Datensatzes", "nach Abbrechen 0",
                             "Feld mit automatischer Nummer", "nicht seine Satznummer", "Feld BestellNr",
                             "Spalte Nr.", "auch wenn Datens\xc3\xa4tze gel\xc3\xb6scht wurden",
                             "die neue bekommt 811"})
    EXPECT_NE(text.find(stated), std::string::npos) << stated;
  EXPECT_EQ(std::string(ref->result), std::to_string(sample::kOrders + 1));
  const auto orderCount = [](dataviews::TDataFrame& f) {
    ZetRltnInfo info{};
    ZetRltnGetInfo(f.GetDataSource()->GetRelationHandle(), &info);
    return int32_t(info.recordCount);
  };
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Abbrechen");
    int32_t orders = 0, relation = 0;
    When([this] { return LinkedRunning() != nullptr; },
         [&] {
           dataviews::TDataFrame& f = *LinkedRunning();
           orders = orderCount(f);
           relation = f.GetDataSource()->GetRelationHandle();
           EXPECT_NE(f.StripButton(dataviews::kFrameCancel), nullptr);
           EndRun(&f, ok ? dataviews::kFrameOk : dataviews::kFrameCancel);
         },
         "end the linked run");
    const std::string answer = Run(ref->example);
    Settle();
    ZetRltnInfo info{};
    ASSERT_EQ(ZetRltnGetInfo(relation, &info), 0);
    if (!ok) {
      EXPECT_EQ(answer, "0");
      EXPECT_EQ(orders, sample::kOrders);
      EXPECT_EQ(int32_t(info.recordCount), sample::kOrders);
      // The last order goes: the next one is the 810th record.
      const int32_t c = ZetTableCreate(relation);
      ASSERT_EQ(ZetTableSetRecNo(c, sample::kOrders), sample::kOrders);
      EXPECT_GE(ZetTableDeleteRecord(c), 0);
      ZetTableDelete(c);
    } else {
      EXPECT_EQ(orders, sample::kOrders - 1);
      EXPECT_EQ(int32_t(info.recordCount), sample::kOrders);
      // The new order is the last record, record 810: its number is the answer.
      const int32_t c = ZetTableCreate(relation);
      ASSERT_EQ(ZetTableSetRecNo(c, sample::kOrders), sample::kOrders);
      char number[32] = {};
      ZetTableGetStr(c, "BestellNr", number, 31);
      ZetTableDelete(c);
      EXPECT_EQ(answer, number);
      EXPECT_EQ(answer, ref->result);
    }
    // The run's window of the orders has closed; the customers' is the one left.
    ASSERT_EQ(Windows().size(), 1u);
  }
}

// The orders' form opened beside the customers' (by the form's command as
// a program calls it): its data window, null when none opened.
dataviews::TDataFrame* OpenOrders(ProgramOnSample& t) {
  if (t.Run("Formular\xc3\x96" "ffnen('BESTELLUNGEN.Bestellungen')") != "0") return nullptr;
  t.Settle();
  for (auto* w : t.Windows())
    if (w->GetDataFrame() != t.customers_) return w->GetDataFrame();
  return nullptr;
}

// The orders' form's condition on the linked customer, checked before order
// 53 is saved, reads the customer that order links, whatever customer the
// customers' window shows: order 53 is customer 32's, who lives in Hamburg;
// the customers' window stays on the first customer, who does not.
TEST_F(ProgramOnSample, AConditionOnTheLinkedCustomerReadsTheOrdersOwnCustomer) {
  ASSERT_EQ(Record(), 1);
  ASSERT_NE(Field("Ort"), "Hamburg");
  dataviews::TDataFrame* const orders = OpenOrders(*this);
  ASSERT_NE(orders, nullptr);
  dataviews::TDataDlg& dialog = *orders->GetDataDlg();
  ASSERT_EQ(dialog.GotoRecord(53), 53);
  dataviews::TDataSource& source = *orders->GetDataSource();
  ASSERT_EQ(source.GetRecNo(), 53);
  auto* form = dynamic_cast<forms::TZetMask*>(dialog.GetMask());
  ASSERT_NE(form, nullptr);
  form->SetConditionTexts("KUNDEN.Ort = 'Hamburg'", "Nicht aus Hamburg");
  ASSERT_EQ(source.Edit(), 0);
  EXPECT_TRUE(dialog.EvalSelection()) << "the form's condition before a save";
  source.Cancel();
  EXPECT_EQ(Record(), 1) << "the customers' window moved";
}

// A report's pass over the orders, as the program's report source makes it
// (the report started with the tables its selection reads, the selection
// evaluated for each order), selects the orders of the customers in Hamburg
// through each order's own customer, whichever table is made primary while
// it goes on: 45 in the sample, counted here from its tables.
TEST_F(ProgramOnSample, AReportPassOverTheOrdersSelectsTheOrdersOfHamburg) {
  dataviews::TDataFrame* const orders = OpenOrders(*this);
  ASSERT_NE(orders, nullptr);
  const int32_t ordersCursor = orders->GetDataSource()->GetTableHandle();
  // The towns by customer number, then the orders that name a customer of
  // Hamburg.
  std::map<std::string, std::string> towns;
  const int32_t walk = ZetTableCreate(ZetTableGetRltnHdl(Cursor()));
  for (int32_t r = ZetTableFirst(walk); r >= 0; r = ZetTableMoveBy(walk, 1)) {
    char number[32] = {}, town[64] = {};
    ZetTableGetStr(walk, "KundenNr", number, 31);
    ZetTableGetStr(walk, "Ort", town, 63);
    towns[number] = town;
  }
  ZetTableDelete(walk);
  int hamburg = 0;
  const int32_t ordersWalk = ZetTableCreate(ZetTableGetRltnHdl(ordersCursor));
  for (int32_t r = ZetTableFirst(ordersWalk); r >= 0; r = ZetTableMoveBy(ordersWalk, 1)) {
    char customer[32] = {};
    ZetTableGetStr(ordersWalk, "Kunde: (KUNDEN)", customer, 31);
    hamburg += towns[customer] == "Hamburg";
  }
  ZetTableDelete(ordersWalk);
  ASSERT_EQ(hamburg, 45);

  // meanwhile: the customers' window is activated before every step, as
  // while a report's preview shows its pages.
  for (const bool meanwhile : {false, true}) {
    SCOPED_TRACE(meanwhile ? "the customers' table made primary before every step" : "the customers primary");
    ASSERT_EQ(ZetSetPrimaryTable(Cursor()), 0);
    const std::unique_ptr<dataviews::TZetReportSource> source = dataviews::TZetReportSource::OverCopyOf(ordersCursor);
    const char* selection = "KUNDEN.Ort = 'Hamburg'";
    uint16_t kind = 0;
    uint32_t low = 0, high = 0;
    ASSERT_EQ(ZetAnalizeExpression(source->GetTableHandle(), selection, &kind, &low, &high), 0);
    source->SetReportRange(uint64_t(high) << 32 | low);
    source->SetSelection(selection);
    source->StartReport();
    int selected = 0;
    for (int32_t found = source->MoveTo(-1); found >= 0 && selected <= 100; found = source->MoveBy(1)) {
      ++selected;
      if (meanwhile) {
        ASSERT_EQ(ZetSetPrimaryTable(Cursor()), 0);
      }
    }
    source->EndReport();
    EXPECT_EQ(selected, hamburg);
  }
}

// In each pop-up of the menus a user meets over the sample (the customers'
// and the orders' data window's bars as the program builds them, with the
// project's forms, reports, job and procedures, and the main window's bar
// once every data window is closed), an access letter belongs to one item
// only, so that the letter chooses it. Four pop-ups keep two items on one
// letter, because both texts are the program's own: the data window's
// command texts (Gehe zu: V, Markierung: M, Ansicht: S) and a form's item,
// "&" and the form's name, beside "&Beenden" (Datei: B for Bestellungen).
TEST_F(ProgramOnSample, EveryPopupGivesEachAccessLetterToOneItem) {
  // pop-up, letter -> the items that have it
  using Letters = std::map<std::pair<std::string, char>, std::vector<std::string>>;
  const std::function<void(win::HMENU, const std::string&, Letters&)> walk = [&](win::HMENU popup,
                                                                                  const std::string& path,
                                                                                  Letters& out) {
    for (int i = 0; i < win::GetMenuItemCount(popup); ++i) {
      char text[128] = "";
      win::GetMenuStringA(popup, win::UINT(i), text, sizeof text, win::MF_BYPOSITION);
      const std::string item = text;
      for (size_t at = item.find('&'); at != std::string::npos && at + 1 < item.size(); at = item.find('&', at + 2))
        if (item[at + 1] != '&') {
          // Upper and lower case are one letter (Windows-1252: \xc0..\xde are \xe0..\xfe).
          const auto c = static_cast<unsigned char>(item[at + 1]);
          out[{path, char(c < 0x80 ? std::tolower(c) : c >= 0xC0 && c <= 0xDE && c != 0xD7 ? c + 0x20 : c)}]
              .push_back(item);
          break;
        }
      if (const win::HMENU sub = win::GetSubMenu(popup, i)) walk(sub, path + (path.empty() ? "" : ", ") + item, out);
    }
  };
  Letters customers, orders, alone;
  walk(win::GetMenu(frame_->GetHandle()), "", customers);
  ASSERT_EQ(Run("Formular\xc3\x96" "ffnen('BESTELLUNGEN.Bestellungen')"), "0");
  Settle();
  ASSERT_EQ(Windows().size(), 2u);
  walk(win::GetMenu(frame_->GetHandle()), "", orders);
  for (auto* w : Windows()) win::SendMessage(w->GetHandle(), win::WM_CLOSE, 0, 0);
  Settle();
  ASSERT_TRUE(Windows().empty());
  walk(win::GetMenu(frame_->GetHandle()), "", alone);
  const std::set<std::pair<std::string, char>> kept = {
      {"&Gehe zu", 'v'}, {"Mar&kierung", 'm'}, {"&Ansicht", 's'}, {"&Datei", 'b'}};
  for (const auto& [bar, letters] : {std::pair{"customers", &customers}, {"orders", &orders}, {"none", &alone}}) {
    SCOPED_TRACE(std::string("data window: ") + bar);
    std::set<std::pair<std::string, char>> shared;
    for (const auto& [key, items] : *letters) {
      if (items.size() < 2) continue;
      std::string all;
      for (const std::string& i : items) all += " | " + i;
      EXPECT_TRUE(kept.count(key)) << key.first << ": '" << key.second << "' for" << all;
      shared.insert(key);
    }
    EXPECT_GT(letters->size(), 10u);
    EXPECT_EQ(letters->count({"&Hilfe", 'n'}), 1u);
    const std::set<std::pair<std::string, char>> expected =
        letters == &alone ? std::set<std::pair<std::string, char>>{{"&Datei", 'b'}} : kept;
    EXPECT_EQ(shared, expected);
  }
  // Datei, B: the form's item and Beenden.
  const std::vector<std::string> datei = {"&Bestellungen", "&Beenden"};
  EXPECT_EQ((customers[{"&Datei", 'b'}]), datei);
}

// The functions' examples as a user of the sample tries them: in a program
// of the sample over its customers. An example the help gives for the
// sample (lumoref::kOnSample) answers there what its topic says and changes
// the sample's tables only where its topic says so. The others change no
// table of the sample, never stop on a name the sample lacks, and answer
// there what they answer over the example table, unless their topic says
// that they need the example table (lumoref::OverExampleTable). An example
// for the sample answers the same when it is tried a second time in the
// session, unless it changes the sample's records by design. A function
// that the program has as a command of its own is that command there, as
// its topic says.
namespace {

class FunctionOnSample : public ProgramOnSample, public ::testing::WithParamInterface<lumoref::FunctionRef> {
 public:
  // The bytes of the sample's table files (records, memos, blobs and
  // relation tables), by name.
  std::map<std::string, std::string> Tables() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder_)) {
      std::string extension = e.path().extension().string();
      for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (extension == ".DAT" || extension == ".MMO" || extension == ".BLB" || extension == ".REL")
        files[e.path().filename().string()] = Read(e.path());
    }
    return files;
  }
};

const lumoref::SampleRef* OnSample(const std::string& name) {
  for (const auto& s : lumoref::kOnSample)
    if (name == s.name) return &s;
  return nullptr;
}

}  // namespace

TEST(FunctionOnSampleEntries, NameFunctionsOfTheReference) {
  for (const auto& s : lumoref::kOnSample)
    EXPECT_TRUE(std::any_of(std::begin(lumoref::kFunctions), std::end(lumoref::kFunctions),
                            [&](const auto& r) { return std::string(r.name) == s.name; }))
        << s.name;
}

TEST_P(FunctionOnSample, RunsWhereItsTopicSays) {
  const lumoref::FunctionRef& r = GetParam();
  const std::vector<THostCommandLine> commands = LoadHostCommandLines();
  if (std::any_of(commands.begin(), commands.end(),
                  [&](const auto& l) { return l.english == Cp(r.name) || l.german == Cp(r.name); })) {
    EXPECT_NE(std::string(r.answer).find("LUMO_BEFEHLE"), std::string::npos) << "the topic names the command";
    return;
  }
  const lumoref::SampleRef* sample = OnSample(r.name);
  const auto before = Tables();
  const std::string answer = Run(sample ? sample->example : r.example);
  Settle();
  std::string changed;
  const auto after = Tables();
  for (const auto& [name, bytes] : after)
    if (!before.count(name) || before.at(name) != bytes) changed += " " + name;
  for (const auto& [name, bytes] : before)
    if (!after.count(name)) changed += " -" + name;
  if (sample) {
    EXPECT_EQ(answer, Cp(sample->result)) << sample->example;
    EXPECT_EQ(changed.empty(), !*sample->writes) << "changed:" << changed;
    // It leaves the program as it found it: tried again, it answers the
    // same (one that changes the sample's data by design aside).
    if (!*sample->writes || std::string(sample->example).find("KOPIE.DAT") != std::string::npos) {
      EXPECT_EQ(Run(sample->example), answer) << "a second run of " << sample->example;
    }
    return;
  }
  EXPECT_EQ(changed, "") << "the example changes the sample's tables: " << r.example;
  EXPECT_EQ(answer.find("(compile error"), std::string::npos) << "stops on a name the sample lacks: " << r.example;
  if (!lumoref::OverExampleTable(r.example)) {
    const std::string shown = lumoref::DecimalsFormat(r.result).empty() ? r.result : lumoref::WholeShown(r.result);
    EXPECT_EQ(answer, Cp(shown)) << r.example << " answers otherwise on the sample";
  }
}

INSTANTIATE_TEST_SUITE_P(Functions, FunctionOnSample, ::testing::ValuesIn(lumoref::kFunctions),
                         [](const auto& info) { return std::string(info.param.name); });

// MarkTable finds records only through the relation table of the index it
// is given: without it, the query over the sample's remarks answers 0 and
// marks nothing (the marks before are gone), as its topic says.
TEST_F(ProgramOnSample, MarkTableFindsRecordsOnlyThroughTheRelationTable) {
  EXPECT_EQ(Run("SetMark(KUNDEN, 5); Str(MarkTable(KUNDEN, WORTE, 'Skonto')) + ' ' + Str(NMarks(KUNDEN))"), "0 0");
  EXPECT_EQ(Run("Str(MarkTable(KUNDEN, WORTE, 'Skonto', '', '', 0, VOLLTEXT.REL)) + ' ' + Str(NMarks(KUNDEN))"),
            "0 31");
}
