// The runtime's DDE service over a data window of the article table: clients
// in the test process and qmkdde in a second one, first over a stand-in
// window, then as the running program serves it, over the base window's
// real data windows; the field-type names, link texts and field
// descriptions.
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipc/ddesocket.h"
#include "platform/process.h"
#include "platform/testing/child.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/ui.h"
#include "runtime/data/tests/data_test_util.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/dataviews/datamdi.h"
#include "runtime/dataviews/maskdlg.h"
#include "runtime/forms/maskinput.h"
#include "runtime/forms/zetmask.h"
#include "runtime/services/zetdde.h"
#include "runtime/shell/basewnd.h"
#include "runtime/shell/ddewindows.h"
#include "runtime/shell/tests/fake_engine.h"
#include "runtime/shell/userframe.h"
#include "runtime/shell/zetapp.h"
#include "runtime/toolkit/kxapp.h"
#include "runtime/toolkit/kxstring.h"

namespace shell {
namespace {

using Log = std::vector<std::string>;

class CountedSource : public dataviews::TZetDataSource {
 public:
  using TZetDataSource::TZetDataSource;
  int32_t ViewCount() const { return Views.Count(); }
  // While set, a stored memo cannot be read (as one the engine refuses).
  std::unique_ptr<reports::TFormattedText> GetMemoText(const char* name) override {
    return memoUnreadable ? nullptr : TZetDataSource::GetMemoText(name);
  }
  bool memoUnreadable = false;
};

// A data window that notes the commands it carries out; it refuses "[nein]".
class FakeWindow : public TDdeDataWindow {
 public:
  FakeWindow(const char* title, dataviews::TDataSource& source) : Title(title), Source(source) {}
  bool DdeExecute(const char* command) override {
    Executed.push_back(command);
    return std::strcmp(command, "[nein]") != 0;
  }
  void ChangeDdeConvCount(bool increment) override { Conversations += increment ? 1 : -1; }
  dataviews::TDataSource* GetDataSource() override { return &Source; }

  std::string Title;
  dataviews::TDataSource& Source;
  int Conversations = 0;
  Log Executed;
};

class LoggedService : public TZetDdeService {
 public:
  LoggedService(TDdeWindowFinder& windows, Log& log) : TZetDdeService("QMKTEST", windows), log_(log) {}
  void Trace(const char* text) override { log_.push_back(text); }

 private:
  Log& log_;
};

// The article table with "Apfel" (21) and "Birne" (7), a data window
// "Kunden" on it, the service "QMKTEST" and a client instance in the test.
class DdeService : public dataviews_test::TableTest, public TDdeWindowFinder {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    runtime_ = platform::testing::MakeTempFolder("qdde").string();
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    AddArticles({{"Apfel", 21}, {"Birne", 7}});
    source_ = std::make_unique<CountedSource>(relation_);
    windows_.push_back(std::make_unique<FakeWindow>("Kunden", *source_));
    service_ = std::make_unique<LoggedService>(*this, trace_);
    ASSERT_EQ(service_->Status, 0);
    self = this;
    ASSERT_EQ(win::DdeInitialize(&client_, &DdeService::ClientCallback, 0, 0), 0u);
  }
  void TearDown() override {
    for (win::HSZ h : handles_) win::DdeFreeStringHandle(client_, h);
    win::DdeUninitialize(client_);
    service_.reset();
    windows_.clear();
    source_.reset();
    std::filesystem::remove_all(runtime_);
    TableTest::TearDown();
  }
  TDdeDataWindow* FindDataWindow(const char* title) override {
    for (const auto& w : windows_)
      if (kxstring::StrEqualNoCase(w->Title.substr(0, 80).c_str(), title)) return w.get();
    return nullptr;
  }

  static win::HDDEDATA ClientCallback(win::UINT type, win::UINT, win::HCONV, win::HSZ, win::HSZ item,
                                      win::HDDEDATA data, uintptr_t, uintptr_t) {
    char name[256];
    win::DdeQueryString(self->client_, item, name, sizeof name, win::CP_WINANSI);
    if (type == win::XTYP_ADVDATA) self->advised_.push_back(std::string(name) + "=" + Text(data));
    if (type == win::XTYP_DISCONNECT) self->advised_.push_back("disconnect");
    return win::HDDEDATA(win::DDE_FACK);
  }
  static std::string Text(win::HDDEDATA data) {
    win::DWORD size = 0;
    const uint8_t* bytes = win::DdeAccessData(data, &size);
    return std::string(reinterpret_cast<const char*>(bytes), size);
  }
  win::HSZ Handle(const char* text) {
    handles_.push_back(win::DdeCreateStringHandle(client_, text, win::CP_WINANSI));
    return handles_.back();
  }
  win::HCONV Connect(const char* topic) { return win::DdeConnect(client_, Handle("QMKTEST"), Handle(topic), nullptr); }
  // The client's transaction: DDE_FACK or 0, and the data of a request.
  std::pair<win::DWORD, std::string> Run(win::HCONV conv, win::UINT type, const char* item,
                                         win::UINT format = win::CF_TEXT) {
    win::DWORD result = 0;
    const win::HDDEDATA data = win::DdeClientTransaction(nullptr, 0, conv, Handle(item), format, type, 1000, &result);
    std::string text = type == win::XTYP_REQUEST && data ? Text(data) : std::string();
    if (type == win::XTYP_REQUEST) win::DdeFreeDataHandle(data);
    return {result, text};
  }
  FakeWindow& Kunden() { return *windows_[0]; }
  TZetDdeConversation* Conversation(int32_t index) { return static_cast<TZetDdeConversation*>(service_->At(index)); }

  static DdeService* self;
  std::unique_ptr<CountedSource> source_;
  std::vector<std::unique_ptr<FakeWindow>> windows_;
  std::unique_ptr<LoggedService> service_;
  Log trace_, advised_;
  win::DWORD client_ = 0;
  std::vector<win::HSZ> handles_;
  std::string runtime_;
};
DdeService* DdeService::self = nullptr;

// What a client meets on a window of the article table, as qmkdde's actions
// and the line each prints: the execute limit, texts that are no command
// list (refused before the window sees them), requests of a field, an
// expression and an unknown item, a poke, a stray advise stop, and two
// advise links (the data of an advise come later).
const std::string kRuns(254, 'x'), kRefused(255, 'y');
const std::vector<std::pair<std::vector<std::string>, std::string>> kQmkddeSteps = {
    {{"execute", kRuns}, "execute: ack"},
    {{"execute", kRefused}, "execute: nack 0x4009"},
    {{"execute", "["}, "execute: nack 0x4009"},
    {{"execute", "]]]"}, "execute: nack 0x4009"},
    {{"execute", ""}, "execute: nack 0x4009"},
    {{"execute", "[A][ ]"}, "execute: nack 0x4009"},
    {{"execute", "[A[B]]"}, "execute: nack 0x4009"},
    {{"request", "NAME"}, "request NAME: Apfel"},
    {{"request", "MENGE * 2"}, "request MENGE * 2: 42"},
    {{"request", "GIBTESNICHT"}, "request GIBTESNICHT: nack 0x4009"},
    {{"poke", "NAME", "Otto"}, "poke NAME: nack 0x4009"},
    {{"unadvise", "NAME"}, "unadvise NAME: ack"},
    {{"advise", "NAME"}, "advise NAME: ack"},
    {{"advise", "MENGE"}, "advise MENGE: ack"},
};
const std::vector<std::pair<std::vector<std::string>, std::string>> kQmkddeStops = {
    {{"unadvise", "NAME"}, "unadvise NAME: ack"},
    {{"unadvise", "MENGE"}, "unadvise MENGE: ack"},
};

// qmkdde's command line for the service and topic, then the steps' actions
// with those between; expected gets the lines the steps print.
std::vector<std::string> QmkddeScript(const std::string& service, const char* topic,
                                      const std::vector<std::vector<std::pair<std::vector<std::string>, std::string>>>& parts,
                                      std::string& expected) {
  std::vector<std::string> args{QMKDDE_PATH, service, topic};
  for (const auto& part : parts)
    for (const auto& [actions, line] : part) {
      args.insert(args.end(), actions.begin(), actions.end());
      if (!line.empty()) expected += line + "\n";
    }
  return args;
}

TEST_F(DdeService, QmkddeInASecondProcessExecutesRequestsAndAdvisesOnTheWindowItsTopicNames) {
  std::string expected;
  const auto run = zettest::RunChild(QmkddeScript("qmktest", "kunden", {kQmkddeSteps, kQmkddeStops}, expected));
  EXPECT_EQ(run.exitCode, 3) << "some transactions were refused";
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(Kunden().Executed, Log{kRuns}) << "255 bytes and the NUL, and no command lists, are refused before the window";
  EXPECT_EQ(Kunden().Conversations, 0) << "the conversation ended with qmkdde";
  EXPECT_EQ(service_->Count, 0);
  EXPECT_EQ(source_->ViewCount(), 0);
  EXPECT_EQ(trace_, Log({"Connect: Verbindung hergestellt.", "Disconnect: Konversation beendet."}));
}

TEST_F(DdeService, TwoAdviseLinksShareOneViewThatPostsBothItemsOnEveryMove) {
  const win::HCONV conv = Connect("KUNDEN");
  ASSERT_TRUE(conv);
  ASSERT_EQ(service_->Count, 1);
  TZetDdeConversation* server = Conversation(0);
  EXPECT_EQ(Run(conv, win::XTYP_ADVSTART, "GIBTESNICHT").first, 0u);
  EXPECT_EQ(Run(conv, win::XTYP_ADVSTART, "NAME").first, win::DDE_FACK);
  EXPECT_EQ(Run(conv, win::XTYP_ADVSTART, "MENGE").first, win::DDE_FACK);
  EXPECT_EQ(source_->ViewCount(), 1);
  EXPECT_EQ(server->AdviseCount, 2);
  source_->MoveTo(-3);
  EXPECT_EQ(advised_, Log({std::string("NAME=Birne\0", 11), std::string("MENGE=7\0", 8)}));
  const struct {
    const char* item;
    int32_t views, count;
  } stops[] = {{"NAME", 1, 1}, {"PREIS", 1, 1}, {"NAME", 1, 1}, {"MENGE", 0, 0}, {"MENGE", 0, 0}};
  for (const auto& stop : stops) {
    EXPECT_EQ(Run(conv, win::XTYP_ADVSTOP, stop.item).first, win::DDE_FACK) << stop.item;
    EXPECT_EQ(source_->ViewCount(), stop.views) << stop.item << ": a stray stop keeps the link's view";
    EXPECT_EQ(server->AdviseCount, stop.count) << stop.item;
  }
  advised_.clear();
  source_->MoveTo(-1);
  EXPECT_EQ(advised_, Log{});
}

// A client that asks twice for the same item (in any letter case) has one
// link: each change sends it once, and one stop ends it with its view.
TEST_F(DdeService, ASecondAdviseOfAnItemKeepsOneLinkThatOneStopEnds) {
  const win::HCONV conv = Connect("KUNDEN");
  ASSERT_TRUE(conv);
  TZetDdeConversation* server = Conversation(0);
  for (const char* item : {"NAME", "name", "Name"}) EXPECT_EQ(Run(conv, win::XTYP_ADVSTART, item).first, win::DDE_FACK);
  EXPECT_EQ(server->AdviseCount, 1);
  EXPECT_EQ(server->Count, 1);
  source_->MoveTo(-3);
  EXPECT_EQ(advised_, Log({std::string("NAME=Birne\0", 11)}));
  EXPECT_EQ(Run(conv, win::XTYP_ADVSTOP, "name").first, win::DDE_FACK);
  EXPECT_EQ(source_->ViewCount(), 0);
  EXPECT_EQ(server->AdviseCount, 0);
  advised_.clear();
  source_->MoveTo(-1);
  EXPECT_EQ(advised_, Log{}) << "no link is left";
}

// The steps of a data window in edit mode notify the views several times for
// one change (a move posts the record, then loads the next one), and
// switching to edit mode notifies with nothing changed: each client hears of
// every advised item once per change of the record, its value changed or
// not (an unchanged MENGE too), over two conversations on the same window
// alike; a post asked for by name sends that item.
TEST_F(DdeService, AdviseSendsEveryItemOncePerChangeOfTheRecord) {
  const win::HCONV first = Connect("Kunden"), second = Connect("kunden");
  ASSERT_TRUE(first && second);
  for (win::HCONV conv : {first, second}) ASSERT_EQ(Run(conv, win::XTYP_ADVSTART, "NAME").first, win::DDE_FACK);
  ASSERT_EQ(Run(first, win::XTYP_ADVSTART, "MENGE").first, win::DDE_FACK);
  const auto item = [](const char* text, size_t size) { return std::string(text, size); };
  const std::string apfelmus = item("NAME=Apfelmus\0", 14), birne = item("NAME=Birne\0", 11),
                    birnen = item("NAME=Birnen\0", 12), menge21 = item("MENGE=21\0", 9), menge7 = item("MENGE=7\0", 8);
  char message[256];
  const struct {
    const char* step;
    std::function<void()> run;
    Log advised;
  } steps[] = {
      {"edit mode on", [&] { source_->Edit(); }, {}},
      {"typed", [&] { source_->SetFieldText("NAME", "Apfelmus", message, sizeof message - 1); },
       {menge21, apfelmus, apfelmus}},
      {"move in edit mode",
       [&] {
         source_->Post();
         source_->MoveBy(1);
         source_->Edit();
       },
       {menge7, birne, birne}},
      {"move past the last",
       [&] {
         source_->Post();
         source_->MoveBy(1);
         source_->Edit();
       },
       {}},
      {"edit mode off", [&] { source_->Post(); }, {}},
      {"typed and cancelled",
       [&] {
         source_->Edit();
         source_->SetFieldText("NAME", "Birnen", message, sizeof message - 1);
         source_->Cancel();
       },
       {menge7, menge7, birne, birne, birnen, birnen}},
      {"asked for by name", [&] { PostAdvise("KUNDEN", "NAME"); }, {birne, birne}},
  };
  for (const auto& step : steps) {
    advised_.clear();
    step.run();
    std::sort(advised_.begin(), advised_.end());
    EXPECT_EQ(advised_, step.advised) << step.step;
  }
}

// A memo's text as the record view holds it while the record is edited.
class MemoText : public dataviews::TDataSource::IMemoView {
 public:
  explicit MemoText(std::string text) : text_(std::move(text)) {}
  void WriteText(kxobject::TKxStream& stream) override { stream.WriteHuge(text_.data(), uint32_t(text_.size())); }

 private:
  std::string text_;
};

TEST_F(DdeService, RequestsAnswerTextOfTheCurrentRecordOnly) {
  // A memo longer than a field's text: it goes whole, not cut and not as
  // the word its column shows.
  const std::string memo = std::string(300, 'x') + "\r\nEnde", pending = "Neu";
  MemoText stored(memo), typed(pending);
  ASSERT_EQ(source_->Edit(), 0);
  source_->SetMemoView("NOTIZ", &stored);
  ASSERT_EQ(source_->Post(), 0);
  const win::HCONV conv = Connect("Kunden");
  ASSERT_TRUE(conv);
  const struct {
    const char* item;
    win::UINT format;
    std::string data;
  } cases[] = {
      {"NAME", win::CF_TEXT, std::string("Apfel\0", 6)},
      {"name + \"!\"", win::CF_TEXT, std::string("Apfel!\0", 7)},
      {"NOTIZ", win::CF_TEXT, memo + '\0'},
      {"BILD", win::CF_TEXT, std::string(1, '\0')},
      {"MENGE", 2, ""},
      {"NOTIZ", 2, ""},
      {"((", win::CF_TEXT, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(conv, win::XTYP_REQUEST, c.item, c.format).second, c.data) << c.item;
  ASSERT_EQ(source_->Edit(), 0);
  source_->SetMemoView("NOTIZ", &typed);
  EXPECT_EQ(Run(conv, win::XTYP_REQUEST, "notiz").second, pending + '\0') << "the text the window holds";
  source_->Cancel();
  EXPECT_EQ(Run(conv, win::XTYP_REQUEST, "NOTIZ").second, memo + '\0');
}

// A memo the source cannot read (the engine refused it: another program
// wrote its record meanwhile) gives no data, never an empty text with
// success; once it reads again, the request answers it.
TEST_F(DdeService, AMemoTheSourceCannotReadGivesNoDataNeverAnEmptyText) {
  MemoText stored("Bemerkung");
  ASSERT_EQ(source_->Edit(), 0);
  source_->SetMemoView("NOTIZ", &stored);
  ASSERT_EQ(source_->Post(), 0);
  const win::HCONV conv = Connect("Kunden");
  ASSERT_TRUE(conv);
  source_->memoUnreadable = true;
  const auto refused = Run(conv, win::XTYP_REQUEST, "NOTIZ");
  EXPECT_EQ(refused.second, "");
  source_->memoUnreadable = false;
  EXPECT_EQ(Run(conv, win::XTYP_REQUEST, "NOTIZ").second, std::string("Bemerkung\0", 10));
}

TEST_F(DdeService, OnlyTheTitlesOfDataWindowsAreTopics) {
  EXPECT_EQ(service_->GetTopicCount(), 2);
  EXPECT_STREQ(service_->GetTopicName(0), "System");
  EXPECT_STREQ(service_->GetTopicName(1), "MERIDAN");
  EXPECT_EQ(service_->GetTopicName(2), nullptr);
  EXPECT_FALSE(Connect("System"));
  EXPECT_FALSE(Connect("MERIDAN"));
  windows_.push_back(std::make_unique<FakeWindow>("Meridan", *source_));
  EXPECT_TRUE(Connect("MERIDAN"));
  EXPECT_EQ(windows_[1]->Conversations, 1);
  EXPECT_EQ(trace_, Log({"Connect: Thema nicht bekannt.", "Connect: Thema nicht bekannt.",
                         "Connect: Verbindung hergestellt."}));
}

TEST_F(DdeService, ClosingAWindowsTopicEndsItsConversationsAndTheirViews) {
  const win::HCONV first = Connect("Kunden"), second = Connect("kunden");
  ASSERT_TRUE(first && second);
  Run(first, win::XTYP_ADVSTART, "NAME");
  EXPECT_EQ(Kunden().Conversations, 2);
  source_->MoveTo(-3);
  PostAdvise("KUNDEN", "name");  // the move, then the post asked for
  const Log twice(2, std::string("NAME=Birne\0", 11));
  EXPECT_EQ(advised_, twice);
  DdeCloseTopic("KUNDEN");
  EXPECT_EQ(service_->Count, 0);
  EXPECT_EQ(Kunden().Conversations, 0);
  EXPECT_EQ(source_->ViewCount(), 0);
  EXPECT_EQ(advised_, Log({twice[0], twice[1], "disconnect", "disconnect"}));
  EXPECT_EQ(Run(first, win::XTYP_REQUEST, "NAME").first, 0u);
}

TEST_F(DdeService, TheProgramsOwnClientConversationUsesTheServiceAndReportsItsErrors) {
  TDdeConversation client;
  EXPECT_FALSE(TDdeConversation().Connect("QMKTEST", "Lieferanten"));
  ASSERT_TRUE(client.Connect("QMKTEST", "Kunden"));
  client.ExecuteCommand("[nein]");
  char text[41];
  service_->GetErrorText(text);
  EXPECT_STREQ(text, "Not Processed");
  service_->GetErrorText(text);
  EXPECT_STREQ(text, "Unknown Error Code") << "the error is handed out once";
  client.ExecuteCommand("[ja]");
  EXPECT_EQ(Kunden().Executed, Log({"[nein]", "[ja]"}));
  uint8_t four[4];
  EXPECT_EQ(client.RequestData("NAME", win::CF_TEXT, four, 4), 3) << "the text is cut to stay terminated";
  EXPECT_STREQ(reinterpret_cast<char*>(four), "Apf");
  EXPECT_EQ(client.RequestData("GIBTESNICHT", win::CF_TEXT, four, 4), -1);
  client.PokeData("NAME", win::CF_TEXT, reinterpret_cast<const uint8_t*>("Otto"), 5);
  service_->GetErrorText(text);
  EXPECT_STREQ(text, "Not Processed") << "pokes are refused";
}

// The running program's service: the runtime started headless on the engine
// fake (the shell's parts give the project controller; the DDE service is
// the program's own), and data windows over the real article table with
// "Apfel" (21) and "Birne" (7). The controller notes the macros it runs;
// the macro "Schliessen;" closes the window it was asked for, "Fragen;"
// asks the user in a box "Frage" (yes or no), "Melden;" tells the user
// something in a box "Hinweis" (OK), and one that calls "Unsinn" or
// "Quatsch" fails as the engine fails an unknown name.
class RuntimeDde : public zettest::UiTest, public TShellParts {
 protected:
  class Controller : public TProjectController {
   public:
    explicit Controller(RuntimeDde& test) : test_(test) {}
    int32_t RunMacro(fw::TWindow* window, const char* text, bool load) override {
      test_.macros_.push_back(std::string(text) + (load ? " (module)" : ""));
      test_.macroWindows_.push_back(window);
      if (std::strcmp(text, "Schliessen;") == 0)
        win::SendMessage(window->GetParent()->GetParent()->GetHandle(), win::WM_CLOSE, 0, 0);
      if (std::strcmp(text, "Fragen;") == 0)
        kxapp::ShowMessageBox(test_.frame_->GetHandle(), "Weiter?", "Frage", win::MB_YESNO | win::MB_ICONQUESTION, 0);
      if (std::strcmp(text, "Melden;") == 0)
        kxapp::ShowMessageBox(test_.frame_->GetHandle(), "Erledigt.", "Hinweis", win::MB_OK | win::MB_ICONINFORMATION,
                              0);
      for (const char* unknown : {"Unsinn", "Quatsch"})
        if (std::strncmp(text, unknown, std::strlen(unknown)) == 0) {
          test_.engine_.lastError = {-50, std::string("Unbekannter Bezeichner: ") + unknown};
          test_.engine_.errorPosition = {0, unknown};
          return 50;
        }
      return 0;
    }

   private:
    RuntimeDde& test_;
  };

  void SetUp() override {
    UiTest::SetUp();
    setenv("XDG_RUNTIME_DIR", TempDir().c_str(), 1);
    const std::string path = TempDir() + "/ARTIKEL.DAT";
    ASSERT_EQ(ZetRltnCreate(path.c_str(), "", 0, 2, 6, dataviews_test::ArticleFields, 0, 0), 0);
    relation_ = ZetRltnOpen(path.c_str(), "", 0, 15);
    ASSERT_GT(relation_, 0);
    dataviews_test::AppendArticles(relation_, {{"Apfel", 21}, {"Birne", 7}});
    SetShellParts(this);
    app_ = std::make_unique<TQmkRuntimeApp>();
    app_->InitMainWindow();
    frame_ = static_cast<TUserFrame*>(app_->GetMainWindow());
    base_ = frame_->GetBaseWindow();
    ASSERT_TRUE(frame_->Create());
    frame_->Show(win::SW_SHOWNORMAL);
    Settle();
  }
  void TearDown() override {
    app_.reset();
    SetShellParts(nullptr);
    ZetRltnCloseAll();
    UiTest::TearDown();
  }
  std::unique_ptr<TProjectController> CreateProjectController() override {
    return std::make_unique<Controller>(*this);
  }
  std::unique_ptr<TDdeService> CreateDdeService(win::HWND frame) override { return CreateRuntimeDdeService(frame); }
  void ChildClosing(fw::TWindow& child) override { EndDdeConversationsOf(child); }

  // A data window of the kind over a form with NAME and MENGE; the view
  // takes the name.
  dataviews::TDataFrame& Open(const char* title, const char* name, int16_t kind = 2) {
    source_ = new CountedSource(relation_);
    auto* form = new forms::TZetMask(1, source_);
    form->PageAt(0)->InsertElement(-1, new forms::TInputField(nullptr, 0, forms::dtText, kxobject::TRect{40, 40, 600, 100}, "NAME"));
    auto* view = new dataviews::TMaskDlg(nullptr, "MASK_TEMPLATE", title, form, true);
    view->SetName(name);
    auto* frame = new dataviews::TDataFrame(nullptr, view);
    EXPECT_TRUE(base_->AddChild(new dataviews::TDataMdiFrame(base_, title, name, kind, frame)));
    frame->Activate();
    Settle();
    return *frame;
  }
  TDdeService& Service() { return *CurrentDdeService(); }
  std::vector<std::string> Qmkdde(std::vector<std::string> args) {
    args.insert(args.begin(), {QMKDDE_PATH, service_});
    return args;
  }

  const std::string service_ = DdeServiceNameOf(platform::ProgramPath());
  int32_t relation_ = 0;
  std::unique_ptr<TQmkRuntimeApp> app_;
  TUserFrame* frame_ = nullptr;
  TZetBaseWindow* base_ = nullptr;
  CountedSource* source_ = nullptr;
  Log macros_;
  std::vector<fw::TWindow*> macroWindows_;
  shelltest::FakeEngine engine_;
  shelltest::FakeEngineScope scope_{engine_};
};

TEST_F(RuntimeDde, QmkddeWorksWithTheDataWindowItsTopicNamesUntilTheWindowCloses) {
  dataviews::TDataFrame& kunden = Open("Kunden", "KUNDEN");
  const int32_t formViews = source_->ViewCount();
  ASSERT_NE(CurrentDdeService(), nullptr);
  EXPECT_EQ(Service().Status, 0);
  EXPECT_EQ(service_, "SHELL_TESTS");
  {
    std::string expected;
    zettest::Child client(QmkddeScript(
        service_, "kunden",
        {{{{"execute", "[Rechnen(1)][Zeigen]"}, "execute: ack"}},
         kQmkddeSteps,
         {{{"wait", "2"}, "data NAME: Birne\ndata MENGE: 7\nwait: 2"}},
         kQmkddeStops},
        expected));
    ASSERT_TRUE(client.WaitForLine("advise MENGE: ack"));
    EXPECT_EQ(kunden.GetDdeConvCount(), 1);
    EXPECT_EQ(source_->ViewCount(), formViews + 1) << "two advise links, one view";
    ASSERT_GE(source_->MoveTo(-3), 0);
    ASSERT_TRUE(client.WaitForLine("wait: 2"));
    EXPECT_EQ(client.Finish(), 3);
    EXPECT_EQ(client.Output(), expected);
  }
  EXPECT_EQ(macros_, Log({"Rechnen(1);Zeigen; (module)", kRuns + " (module)"})) << "255 bytes are refused before";
  EXPECT_EQ(macroWindows_, std::vector<fw::TWindow*>(2, kunden.GetDataDlg())) << "the macros run for the record view";
  EXPECT_EQ(kunden.GetDdeConvCount(), 0);
  EXPECT_EQ(source_->ViewCount(), formViews);
  EXPECT_EQ(Service().Count, 0);

  // A macro that closes the window ends the conversation with it: the
  // command is answered first, the next transaction finds the server gone.
  {
    zettest::Child client(Qmkdde({"KUNDEN", "advise", "MENGE", "execute", "[Schliessen]", "request", "NAME"}));
    EXPECT_EQ(client.Finish(), 3);
    EXPECT_EQ(client.Output(), "advise MENGE: ack\nexecute: ack\nrequest NAME: nack 0x400E\n");
  }
  EXPECT_EQ(macros_.back(), "Schliessen; (module)");
  Settle();
  EXPECT_TRUE(base_->GetMDIChildren().empty());
  EXPECT_EQ(Service().Count, 0);
  const auto gone = zettest::RunChild(Qmkdde({"Kunden", "request", "NAME"}));
  EXPECT_EQ(gone.exitCode, 2) << "the closed window is no topic";
}

// A client that waits for advise data when another one closes the window
// of its topic stops waiting at once: the end of the conversation ends the
// wait, long before its 30 s run out, and what follows finds the server
// gone.
TEST_F(RuntimeDde, QmkddesWaitEndsWhenTheWindowOfItsTopicCloses) {
  Open("Kunden", "KUNDEN");
  zettest::Child waiting(Qmkdde({"Kunden", "advise", "NAME", "wait", "5", "request", "NAME"}));
  ASSERT_TRUE(waiting.WaitForLine("advise NAME: ack"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(zettest::RunChild(Qmkdde({"KUNDEN", "execute", "[Schliessen]"})).output, "execute: ack\n");
  EXPECT_EQ(waiting.Finish(), 3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(waiting.Output(), "advise NAME: ack\nwait: 0\nrequest NAME: nack 0x400E\n");
}

// A requested expression is evaluated whole against the window's table and
// its current record: table functions answer what the window shows.
TEST_F(RuntimeDde, ARequestEvaluatesTableFunctionsOverTheWindowsTable) {
  Open("Kunden", "KUNDEN");
  source_->MoveTo(-1);
  source_->MarkCurrent();
  source_->MoveTo(-3);
  source_->MarkCurrent();
  ASSERT_EQ(source_->GetNumMarks(), 2);
  source_->MoveTo(-1);
  const auto run = zettest::RunChild(Qmkdde({"Kunden", "request", "NMarks(ARTIKEL)", "request", "IsMark(ARTIKEL, 2)",
                                             "request", "IsMark(ARTIKEL, 77)", "request", "RecNo(ARTIKEL)"}));
  EXPECT_EQ(run.output,
            "request NMarks(ARTIKEL): 2\nrequest IsMark(ARTIKEL, 2): 1\nrequest IsMark(ARTIKEL, 77): 0\n"
            "request RecNo(ARTIKEL): 1\n");
  EXPECT_EQ(run.exitCode, 0);
}

// A client never waits for the user: a command that fails is refused as its
// error dialog shows, and while the dialog is open every further
// transaction is answered busy and runs nothing, so the dialog shows once.
// Once it is closed the program serves again.
TEST_F(RuntimeDde, AFailedExecuteIsRefusedAsItsErrorShowsAndAllElseIsBusyUntilItCloses) {
  Open("Kunden", "KUNDEN");
  zettest::Child client(
      Qmkdde({"Kunden", "execute", "[Unsinn()]", "execute", "[Quatsch(1)]", "request", "NAME"}));
  std::vector<std::string> shown;
  const auto errorDialogs = [] {
    std::vector<win::HWND> dialogs;
    for (win::HWND modal : win::ModalWindows())
      if (win::GetWindowText(modal) == "Fehler im Ausdruck") dialogs.push_back(modal);
    return dialogs;
  };
  When([&] { return !errorDialogs().empty(); },
       [&] {
         EXPECT_TRUE(client.WaitForLine("request NAME:")) << "all answered while the dialog shows";
         const auto other = zettest::RunChild(Qmkdde({"kunden", "request", "MENGE"}));
         EXPECT_EQ(other.output, "request MENGE: nack 0x4001\n");
         EXPECT_EQ(other.exitCode, 3);
         // Every error dialog open now, innermost last.
         for (win::HWND dialog : errorDialogs()) {
           shown.push_back(win::GetDlgItemText(dialog, 200) + " | " + win::GetDlgItemText(dialog, 202));
           ClickItem(dialog, win::IDOK);
         }
       },
       "error");
  EXPECT_EQ(client.Finish(), 3);
  EXPECT_EQ(client.Output(), "execute: nack 0x4009\nexecute: nack 0x4001\nrequest NAME: nack 0x4001\n");
  Settle();
  EXPECT_EQ(shown, Log({"Unbekannter Bezeichner: Unsinn | Unsinn"}));
  EXPECT_EQ(macros_, Log({"Unsinn(); (module)"}));
  EXPECT_TRUE(win::ModalWindows().empty());
  const auto after = zettest::RunChild(Qmkdde({"kunden", "request", "NAME"}));
  EXPECT_EQ(after.output, "request NAME: Apfel\n");
}

// A client that sends its commands and closes its end without reading an
// answer has them carried out, in order: one command, or three at once.
TEST_F(RuntimeDde, CommandsAClientSentBeforeItClosedAreCarriedOut) {
  Open("Kunden", "KUNDEN");
  const std::vector<std::vector<std::string>> cases = {{"[NextRecord]"}, {"[A]", "[B]", "[C]"}};
  for (const auto& commands : cases) {
    SCOPED_TRACE(commands.front());
    macros_.clear();
    const int fd = ipc::ConnectDdeEndpoint(service_);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(ipc::SendDdeFrame(fd, {ipc::DdeFrameType::Connect, 1, 0, "Kunden", {service_.begin(), service_.end()}}));
    Log expected;
    uint32_t seq = 2;
    for (const std::string& command : commands) {
      const std::string text = command + std::string(1, '\0');
      ASSERT_TRUE(ipc::SendDdeFrame(fd, {ipc::DdeFrameType::Execute, seq++, 0, "", {text.begin(), text.end()}}));
      expected.push_back(dataviews::DdeCommandList(command.c_str()) + " (module)");
    }
    close(fd);
    // A second client's request comes after them: each turn serves every
    // client, so once it is answered the first one's frames were all served.
    EXPECT_EQ(zettest::RunChild(Qmkdde({"Kunden", "request", "NAME"})).output, "request NAME: Apfel\n");
    Settle();
    EXPECT_EQ(macros_, expected);
  }
}

// A text the tables cannot hold is refused, not stored or searched for: an
// execute or a requested item holding a byte that Windows-1252 leaves
// undefined (here the second byte of a client's UTF-8 "\xC5\x81") is
// answered with a refusal and runs nothing; the same command in
// Windows-1252 runs.
TEST_F(RuntimeDde, TextsThatAreNoWindows1252AreRefused) {
  Open("Kunden", "KUNDEN");
  win::DWORD client = 0;
  ASSERT_EQ(win::DdeInitialize(&client, [](win::UINT, win::UINT, win::HCONV, win::HSZ, win::HSZ, win::HDDEDATA,
                                           uintptr_t, uintptr_t) { return win::HDDEDATA(); }, 0, 0),
            0u);
  const win::HSZ service = win::DdeCreateStringHandle(client, service_.c_str(), win::CP_WINANSI);
  const win::HSZ topic = win::DdeCreateStringHandle(client, "Kunden", win::CP_WINANSI);
  const win::HCONV conv = win::DdeConnect(client, service, topic, nullptr);
  ASSERT_TRUE(conv);
  const auto execute = [&](const std::string& command) {
    return win::DdeClientTransaction(reinterpret_cast<const uint8_t*>(command.c_str()),
                                     win::DWORD(command.size() + 1), conv, nullptr, 0, win::XTYP_EXECUTE, 30000,
                                     nullptr) != nullptr;
  };
  const auto request = [&](const char* item) {
    const win::HSZ name = win::DdeCreateStringHandle(client, item, win::CP_WINANSI);
    const win::HDDEDATA data =
        win::DdeClientTransaction(nullptr, 0, conv, name, win::CF_TEXT, win::XTYP_REQUEST, 30000, nullptr);
    win::DdeFreeStringHandle(client, name);
    win::DdeFreeDataHandle(data);
    return data != nullptr;
  };
  EXPECT_FALSE(execute("[Suchen('NAME', 'M\xC5\x81ller')]"));
  EXPECT_FALSE(request("NAME + '\x9D'"));
  EXPECT_TRUE(macros_.empty());
  EXPECT_TRUE(execute("[Suchen('NAME', 'M\xFCller \x80')]"));
  EXPECT_TRUE(request("NAME + '\x80'"));
  EXPECT_EQ(macros_, Log({"Suchen('NAME', 'M\xFCller \x80'); (module)"}));
  win::DdeDisconnect(conv);
  win::DdeFreeStringHandle(client, service);
  win::DdeFreeStringHandle(client, topic);
  win::DdeUninitialize(client);
}

// A command that asks the user (its macro shows a question) is acknowledged
// as the question shows: its client goes on, and so does a second client,
// while the question waits for its user.
TEST_F(RuntimeDde, AnExecuteWhoseMacroShowsABoxIsAnsweredWhileTheBoxStays) {
  UseRealDialogs();
  Open("Kunden", "KUNDEN");
  zettest::Child first(Qmkdde({"Kunden", "execute", "[Fragen]", "request", "NAME"}));
  When([] { return ShownDialog("Frage") != win::HWND(); },
       [&] {
         EXPECT_TRUE(first.WaitForLine("request NAME:"));
         EXPECT_EQ(first.Output(), "execute: ack\nrequest NAME: Apfel\n") << "answered while the box shows";
         const auto second = zettest::RunChild(Qmkdde({"kunden", "request", "MENGE", "execute", "[Rechnen]"}));
         EXPECT_EQ(second.output, "request MENGE: 21\nexecute: ack\n");
         EXPECT_EQ(second.exitCode, 0);
         ASSERT_NE(ShownDialog("Frage"), win::HWND()) << "the box waits for its user";
         ClickItem(ShownDialog("Frage"), win::IDYES);
       },
       "box");
  EXPECT_EQ(first.Finish(), 0);
  EXPECT_EQ(macros_, Log({"Fragen; (module)", "Rechnen; (module)"}));
  EXPECT_TRUE(win::ModalWindows().empty());
  EXPECT_EQ(Service().Count, 0);
}

// Commands that each show a box that only tells, sent at once by one
// client: the first one's box shows, and while it is open every further
// transaction, of this client and of another, is answered busy and runs
// nothing, so the box shows once. The first command is answered once the
// box is closed (by its outcome), the busy answers after it, in the order
// they were asked; a command sent afterwards runs.
TEST_F(RuntimeDde, CommandsSentAtOnceThatEachShowABoxGiveOneBoxAndBusyForTheRest) {
  UseRealDialogs();
  Open("Kunden", "KUNDEN");
  constexpr uint32_t kCommands = 30;
  const int fd = ipc::ConnectDdeEndpoint(service_);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(ipc::SendDdeFrame(fd, {ipc::DdeFrameType::Connect, 1, 0, "Kunden", {service_.begin(), service_.end()}}));
  const std::string melden("[Melden]", sizeof "[Melden]");
  for (uint32_t seq = 2; seq < 2 + kCommands; ++seq)
    ASSERT_TRUE(ipc::SendDdeFrame(fd, {ipc::DdeFrameType::Execute, seq, 0, "", {melden.begin(), melden.end()}}));
  const auto boxes = [] {
    const std::vector<win::HWND> modals = win::ModalWindows();
    return std::count_if(modals.begin(), modals.end(),
                         [](win::HWND modal) { return win::GetWindowText(modal) == "Hinweis"; });
  };
  // The box stays until the program has read every frame the client sent.
  const auto allRead = [fd] {
    int unread = 0;
    return ioctl(fd, SIOCOUTQ, &unread) == 0 && unread == 0;
  };
  ipc::DdeFrameReader reader;
  std::vector<ipc::DdeFrame> answers;
  std::ptrdiff_t shown = 0;
  When([&] { return boxes() > 0 && allRead(); },
       [&] {
         const auto other = zettest::RunChild(Qmkdde({"kunden", "request", "MENGE"}));
         EXPECT_EQ(other.output, "request MENGE: nack 0x4001\n");
         ipc::ReadDdeBytes(fd, reader);
         for (std::optional<ipc::DdeFrame> f; (f = reader.Next());) answers.push_back(*f);
         EXPECT_EQ(answers.size(), 2u) << "only the connect is answered while the box shows, and the command told "
                                          "that its answer comes";
         shown = boxes();
         ClickItem(ShownDialog("Hinweis"), win::IDOK);
       },
       "box");
  while (answers.size() < 2 + kCommands) {
    if (!ipc::WaitDdeReadable(fd, 0)) {
      win::WaitForWork();
      continue;
    }
    ASSERT_TRUE(ipc::ReadDdeBytes(fd, reader));
    for (std::optional<ipc::DdeFrame> f; (f = reader.Next());) answers.push_back(*f);
  }
  close(fd);
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(answers.size(), 2 + kCommands);
  EXPECT_EQ(answers[1], (ipc::DdeFrame{ipc::DdeFrameType::Pending, 2, 0, {}, {}}));
  EXPECT_EQ(answers[2], (ipc::DdeFrame{ipc::DdeFrameType::Ack, 2, win::DDE_FACK, {}, {}}));
  for (uint32_t seq = 3; seq < 2 + kCommands; ++seq)
    EXPECT_EQ(answers[seq], (ipc::DdeFrame{ipc::DdeFrameType::Nack, seq, win::DMLERR_BUSY, {}, {}})) << seq;
  EXPECT_EQ(zettest::RunChild(Qmkdde({"Kunden", "execute", "[Rechnen]"})).output, "execute: ack\n");
  Settle();
  EXPECT_EQ(macros_, Log({"Melden; (module)", "Rechnen; (module)"}));
  EXPECT_TRUE(win::ModalWindows().empty());
}

TEST_F(RuntimeDde, OnlyDataWindowsAreTopicsAndEachKeepsItsOwnConversations) {
  // The view of "Lager" bears the name "KUNDEN" as well.
  dataviews::TDataFrame& kunden = Open("Kunden", "KUNDEN");
  dataviews::TDataFrame& lager = Open("Lager", "KUNDEN", 10);
  EXPECT_TRUE(base_->AddChild(new kxmdi::TKxMdiChild(base_, "Notizen", "NOTIZEN", 9)));
  Settle();
  const struct {
    const char* topic;
    bool served;
  } topics[] = {{"KUNDEN", true}, {"lager", true}, {"Notizen", false}, {"System", false}, {"Kunden ", false}};
  TDdeConversation* kept = nullptr;
  for (const auto& t : topics) {
    auto client = std::make_unique<TDdeConversation>();
    EXPECT_EQ(client->Connect(service_.c_str(), t.topic), t.served) << t.topic;
    if (t.served && !kept) kept = client.release();
  }
  Settle();
  EXPECT_EQ(kunden.GetDdeConvCount(), 1) << "the first client is still connected";
  EXPECT_EQ(lager.GetDdeConvCount(), 0) << "its client has gone";
  EXPECT_EQ(Service().Count, 1) << "the end on the other window with the view's name keeps this one";
  uint8_t name[16] = {};
  EXPECT_EQ(kept->RequestData("NAME", win::CF_TEXT, name, sizeof name), 6);
  EXPECT_STREQ(reinterpret_cast<char*>(name), "Apfel");
  delete kept;
  Settle();
  EXPECT_EQ(Service().Count, 0);
  EXPECT_EQ(kunden.GetDdeConvCount(), 0);
}

TEST(dde_names, FieldTypesLinkTextsAndFieldDescriptions) {
  const char* names[] = {"Zeichen", "Alphanumerisch", "Integer", "Zahl",     "Byte", "Ja/Nein", "Datum",  "Memo",
                         "Auswahl", "Auto-Nummer",    "Kopplung", "Bild/Klang", "Relation", "Zeit", "Direkt", "Ganzzahl"};
  for (int32_t code = 0; code < 16; ++code) EXPECT_STREQ(GetFieldTypeName(code), names[code]);
  EXPECT_STREQ(GetFieldTypeName(16), "");
  EXPECT_STREQ(GetFieldTypeName(-1), "");

  const struct {
    const char* text;
    int32_t result;
    const char *table1, *field1, *table2, *field2;
  } links[] = {
      {" #A[x]=#B[y]", 0, "A", "x", "B", "y"},
      {"\r\n\t@KUNDEN[ NR]= @RECHNUNG[\tKUNDE]", 0, "KUNDEN", "NR", "RECHNUNG", "KUNDE"},
      {"#A[x]", -1, "", "", "", ""},
      {"#A[x=#B[y]", -1, "", "", "", ""},
      {"#Ax]=#B[y]", -1, "", "", "", ""},
      {"#A[x]=#By]", -1, "", "", "", ""},
      {"#LANGERNAME[FELDNAME12]=#B[y]", 0, "LANGERNA", "FELDNAME", "B", "y"},
  };
  for (const auto& l : links) {
    char t1[9] = "", t2[9] = "", f1[9] = "", f2[9] = "";
    EXPECT_EQ(ParseFieldLink(l.text, t1, t2, 9, f1, f2, 9), l.result) << l.text;
    if (l.result != 0) continue;
    EXPECT_STREQ(t1, l.table1) << l.text;
    EXPECT_STREQ(f1, l.field1) << l.text;
    EXPECT_STREQ(t2, l.table2) << l.text;
    EXPECT_STREQ(f2, l.field2) << l.text;
  }

  auto field = [](const char* name, uint16_t type, uint16_t size, uint8_t flags, const char* extra) {
    ZetFieldSpec d{};
    std::strcpy(d.name, name);
    d.type = type;
    d.size = size;
    d.flags = flags;
    std::strcpy(d.extra, extra);
    return d;
  };
  const struct {
    ZetFieldSpec a, b;
    int32_t result;
  } pairs[] = {
      {field("NAME", 1, 40, 0, ""), field("NAME", 1, 40, 8, "x"), 0},
      {field("NAME", 1, 40, 0, ""), field("name", 1, 40, 0, ""), -6},
      {field("NAME", 1, 40, 0, ""), field("NAME", 2, 40, 0, ""), -2},
      {field("PREIS", 3, 0, 0, ""), field("PREIS", 3, 2, 0, ""), -2},
      {field("PREIS", 3, 1, 0, ""), field("PREIS", 3, 2, 0, ""), 0},
      {field("NAME", 1, 41, 0, ""), field("NAME", 1, 40, 0, ""), -1},
      {field("NAME", 1, 39, 0, ""), field("NAME", 1, 40, 0, ""), 1},
      {field("KD", 10, 1, 0, "kunden"), field("KD", 10, 1, 0, "KUNDEN"), 0},
      {field("KD", 10, 1, 0, "kunden"), field("KD", 10, 1, 0, "LIEFER"), -4},
      {field("DATUM", 6, 1, 8, ""), field("DATUM", 6, 1, 0, ""), -3},
      {field("DATUM", 6, 1, 9, ""), field("DATUM", 6, 1, 8, ""), 0},
      {field("MEMO", 7, 1, 8, ""), field("MEMO", 7, 1, 0, ""), 0},
      {field("WAHL", 8, 1, 0, "a,b"), field("WAHL", 8, 1, 0, "a,B"), -5},
      {field("NR", 9, 1, 0, "NAME"), field("NR", 9, 1, 0, "name"), -7},
  };
  for (const auto& p : pairs) EXPECT_EQ(CompareFieldSpecs(p.a, p.b), p.result) << p.a.name << " " << p.a.type;
}

}  // namespace
}  // namespace shell
