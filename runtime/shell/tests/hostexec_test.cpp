// The host commands at the main frame, driven headless on the engine fake:
// who serves each command number, the DDE conversations of programs, the
// form dialog run by a program, the choosers and the input variable, the
// printer, the clipboard, and the registration at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/testing/patience.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/ui.h"
#include "runtime/services/ddeserv.h"
#include "runtime/shell/basewnd.h"
#include "runtime/shell/dispatch.h"
#include "runtime/shell/tests/fake_engine.h"
#include "runtime/shell/userframe.h"
#include "runtime/shell/zetapp.h"

#if SHELL_TESTS_VIDEO
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/gdi/raster.h"
#include "platform/media/mci.h"
#include "platform/media/tests/clip.h"
#include "runtime/toolkit/kxsound.h"
#endif

using namespace shell;

namespace {

std::vector<std::string> served;  // "<who> <member>/<command>" in the order they came

// Serves 80 and 81, as the project controller does.
class Controller : public TProjectController {
 public:
  int16_t Invoke(uint16_t member, uint16_t command, ZetArgDescriptor*) override {
    if (member != kHostCommandGroup || (command != 80 && command != 81)) return kNotServed;
    served.push_back("controller " + std::to_string(member) + "/" + std::to_string(command));
    return 0;
  }
};

class Parts : public TShellParts {
 public:
  std::unique_ptr<TProjectController> CreateProjectController() override { return std::make_unique<Controller>(); }
};

// A window that serves every host command (a data frame or a form dialog).
class Receiver : public fw::TWindow, public TAutomatedObject {
 public:
  Receiver(fw::TWindow* parent, const char* who) : fw::TWindow(parent), who_(who) {}
  int16_t Invoke(uint16_t member, uint16_t command, ZetArgDescriptor*) override {
    served.push_back(who_ + " " + std::to_string(member) + "/" + std::to_string(command));
    return 0;
  }

 private:
  std::string who_;
};

// A DDE conversation that notes what it is asked.
class Conversation : public TDdeClient {
 public:
  Conversation(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  ~Conversation() override { log_.push_back(name_ + " ended"); }
  void ExecuteCommand(const char* command) override { log_.push_back(name_ + " execute " + command); }
  bool PokeData(const char* item, const std::string& data) override {
    log_.push_back(name_ + " poke " + item + "=" + data);
    return true;
  }
  std::string RequestData(const char* item) override { return name_ + ":" + item; }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// The documents: every command noted; the form dialog of ExecDialog runs a
// step of the test while it is "modal".
class Documents : public TFrameDocuments {
 public:
  int16_t RunCommand(TUserFrame& frame, uint16_t command, const THostArgs& args) override {
    served.push_back("documents 230/" + std::to_string(command));
    if (command == 5 && whileModal) {
      Receiver dialog(&frame, "dialog");
      frame.ModalFormDlg = &dialog;
      whileModal();
      frame.ModalFormDlg = nullptr;
      args.SetResult(1);
    }
    return 0;
  }
  std::unique_ptr<TDdeClient> ConnectDde(const char* service, const char* topic) override {
    if (std::string(service) == "NIEMAND") return nullptr;
    return std::make_unique<Conversation>(dde, std::string(topic) + std::to_string(++connections));
  }
  std::function<void()> whileModal;
  std::vector<std::string> dde;
  int connections = 0;
};

// An argument area for a command: the result slot, the handle, then one
// slot per parameter letter, each with room for its value.
struct Call {
  explicit Call(const std::string& letters, char result = 'R') : values(letters.size() + 2) {
    types = std::string(1, result) + "R" + letters;
    for (size_t i = 0; i < types.size(); ++i)
      area.push_back({' ', types[i] == 'O' ? 'R' : types[i], reinterpret_cast<uint8_t*>(values[i].bytes)});
    if (result == ' ') area[0] = {' ', ' ', nullptr};
  }
  Call& Text(int i, const std::string& text) {
    std::strncpy(values[size_t(1 + i)].bytes, text.c_str(), 255);
    return *this;
  }
  Call& Real(int i, double value) {
    std::memcpy(values[size_t(1 + i)].bytes, &value, sizeof value);
    return *this;
  }
  double Result() const {
    double value;
    std::memcpy(&value, values[0].bytes, sizeof value);
    return value;
  }
  std::string ResultText() const { return values[0].bytes; }
  struct Value {
    char bytes[256] = {};
  };
  std::vector<Value> values;
  std::string types;
  std::vector<ZetArgDescriptor> area;
};

class hostexec_test : public zettest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    served.clear();
    SetShellParts(&parts_);
    SetFrameDocuments(&documents_);
    server_ = std::make_unique<TZetAutomationServer>();
    app_ = std::make_unique<TQmkRuntimeApp>();
    app_->InitMainWindow();
    frame_ = static_cast<TUserFrame*>(app_->GetMainWindow());
    ASSERT_TRUE(frame_->Create());
    Settle();
    base_ = frame_->GetBaseWindow();
  }
  void TearDown() override {
    app_.reset();
    server_.reset();
    SetFrameDocuments(nullptr);
    SetShellParts(nullptr);
    UiTest::TearDown();
  }
  // The command as the engine runs it: through the exec procedure.
  int16_t Run(uint16_t command, Call& call) { return engine_.hostProcs.exec(230, command, call.area.data()); }
  // A data window with a receiver as its client becomes the active child.
  void OpenDataWindow() {
    auto* child = new kxmdi::TKxMdiChild(base_, "Kunden", "Kunden", kDataWindowKind);
    child->ClientWnd = new Receiver(child, "data");
    ASSERT_TRUE(base_->AddChild(child));
    Settle();
  }

  shelltest::FakeEngine engine_;
  shelltest::FakeEngineScope scope_{engine_};
  Parts parts_;
  Documents documents_;
  std::unique_ptr<TZetAutomationServer> server_;
  std::unique_ptr<TQmkRuntimeApp> app_;
  TUserFrame* frame_ = nullptr;
  TZetBaseWindow* base_ = nullptr;
};

TEST_F(hostexec_test, TheStartRegistersTheCommandsAndTheEndDropsThem) {
  EXPECT_EQ(frame_->GetObjectHandle(), 10000);
  const std::string frame = std::to_string(frame_->GetHandle().id);
  const auto login = std::find(engine_.log.begin(), engine_.log.end(), "ZetLogin " + frame);
  ASSERT_LE(login + 3, engine_.log.end());
  EXPECT_EQ(std::vector<std::string>(login + 1, login + 3),
            (std::vector<std::string>{"ZetRegisterCommands 182", "InstallHostProcs"}));
  win::SendMessage(frame_->GetHandle(), win::WM_CLOSE, 0, 0);
  Settle();
  ASSERT_GE(engine_.log.size(), 2u);
  EXPECT_EQ(engine_.log[engine_.log.size() - 2], "ExitCommands");
  EXPECT_EQ(engine_.log.back(), "ZetLogout " + frame);
}

// Every command number: served by the controller, by the frame (itself or
// through its documents) or handed on to the active data window; with no
// data window a command handed on answers -3.
TEST_F(hostexec_test, WhoServesEachCommand) {
  std::map<int, std::string> letters;
  for (const ZetCommandRecord& r : BuildHostCommandRecords()) letters[r.id] = r.params;
  const std::vector<int> controller{80, 81};
  const std::vector<int> documents{1, 5, 15, 25, 27, 32, 51, 63, 65, 66, 70};
  const std::vector<int> frame{2, 4, 6, 7, 8, 10, 11, 12, 13, 14, 44, 61, 62, 64,
                               67, 73, 74, 75, 77, 82, 83, 84, 85, 86, 87, 89, 90, 91, 92};  // 67 below
  auto in = [](const std::vector<int>& list, int n) { return std::find(list.begin(), list.end(), n) != list.end(); };
  EXPECT_EQ(documents.size() + frame.size(), 40u);
  OpenDataWindow();
  for (bool withDataWindow : {true, false}) {
    if (!withDataWindow) base_->GetActiveChild()->Destroy(0), Settle();
    for (const auto& [n, params] : letters) {
      if (n == 67) continue;  // ends the program: below
      served.clear();
      Call call(params, n == 92 || n == 14 || n == 79 || n == 80 || n == 81 ? 'S' : 'R');
      if (n == 82) call.Real(3, 5);  // a message without a box
      if (n == 83) Answers().OpenFile("", true);
      if (n == 87) Answers().BrowseFolder("", true);
      if (n == 89) Answers().MessageBox(win::IDOK);
      if (n == 44) Answers().PrintDialog({});
      if (n == 84 || n == 75) Then([this] { Key(win::VK_ESCAPE); });
      const int16_t answer = Run(uint16_t(n), call);
      const std::string number = "230/" + std::to_string(n);
      if (in(controller, n)) {
        EXPECT_EQ(served, (std::vector<std::string>{"controller " + number})) << n;
      } else if (in(documents, n)) {
        EXPECT_EQ(served, (std::vector<std::string>{"documents " + number})) << n;
      } else if (in(frame, n)) {
        EXPECT_TRUE(served.empty()) << n;
        EXPECT_EQ(answer, n == 64 ? -1004 : 0) << n;  // no program to start
      } else if (withDataWindow) {
        EXPECT_EQ(served, (std::vector<std::string>{"data " + number})) << n;
      } else {
        EXPECT_TRUE(served.empty()) << n;
        EXPECT_EQ(answer, -1003) << n;  // -3 as the engine sees it
      }
    }
  }
  Answers().ExpectAllUsed();
  // Another group that the controller leaves is handed on as well.
  Call other("");
  EXPECT_EQ(frame_->Invoke(233, 7, other.area.data()), kNotServed);
  // EndProg closes the frame.
  const win::HWND window = frame_->GetHandle();
  Call end("");
  EXPECT_EQ(Run(67, end), 0);
  EXPECT_TRUE(win::IsWindow(window));  // posted, not sent
  Settle();
  EXPECT_FALSE(win::IsWindow(window));
}

TEST_F(hostexec_test, DdeConversationsKeepTheirNumbers) {
  auto initiate = [&](const char* service, const char* topic) {
    Call call("SS");
    call.Text(1, service).Text(2, topic);
    const int16_t answer = Run(10, call);
    return std::make_pair(answer, call.Result());
  };
  auto execute = [&](double number, const char* command) {
    Call call("RS");
    call.Real(1, number).Text(2, command);
    EXPECT_EQ(Run(11, call), 0);
    return call.Result();
  };
  auto request = [&](double number) {
    Call call("RS", 'S');
    call.Real(1, number).Text(2, "Name");
    EXPECT_EQ(Run(14, call), 0);
    return call.ResultText();
  };
  auto terminate = [&](double number) {
    Call call("R", ' ');
    call.Real(1, number);
    return Run(13, call);
  };
  EXPECT_EQ(initiate("QMKRUN32", "Kunden"), std::make_pair(int16_t(0), 1.0));
  EXPECT_EQ(initiate("QMKRUN32", "Artikel"), std::make_pair(int16_t(0), 2.0));
  EXPECT_EQ(initiate("NIEMAND", "System"), std::make_pair(int16_t(-1001), -1.0));
  EXPECT_EQ(terminate(1), 0);
  EXPECT_EQ(execute(1, "[Suchen]"), -1);  // a cleared number
  EXPECT_EQ(request(1), "");
  EXPECT_EQ(initiate("QMKRUN32", "Lager"), std::make_pair(int16_t(0), 1.0));  // takes the cleared entry
  EXPECT_EQ(execute(2, "[Suchen]"), 1);
  EXPECT_EQ(execute(1.9, "[Neu]"), 1);  // truncated toward zero
  EXPECT_EQ(request(2), "Artikel2:Name");
  Call poke("RSS");
  poke.Real(1, 2).Text(2, "Name").Text(3, "M\xfcller");
  EXPECT_EQ(Run(12, poke), 0);
  EXPECT_EQ(poke.Result(), 1);
  for (double bad : {0.0, -1.0, 3.0, 1e300}) {
    EXPECT_EQ(execute(bad, "[X]"), -1) << bad;
    EXPECT_EQ(request(bad), "") << bad;
    EXPECT_EQ(terminate(bad), 0) << bad;
  }
  EXPECT_EQ(documents_.dde, (std::vector<std::string>{"Kunden1 ended", "Artikel2 execute [Suchen]",
                                                       "Lager3 execute [Neu]", "Artikel2 poke Name=M\xfcller"}));
  app_.reset();  // the conversations end with the frame
  EXPECT_EQ(documents_.dde.size(), 6u);
}

// A service of this process that serves the topic "Kunden".
class CustomerTopic : public TDdeConversation {
 public:
  explicit CustomerTopic(std::vector<std::string>& log) : log_(log) {}
  bool Execute(const char* command) override {
    log_.push_back(command);
    return true;
  }
  int32_t Request(const char* item, win::UINT, char* buffer, int32_t size) override {
    if (std::string(item) != "Name") return -1;
    std::strncpy(buffer, "Meier", size_t(size));
    return 6;
  }

 private:
  std::vector<std::string>& log_;
};

class CustomerService : public TDdeService {
 public:
  CustomerService() : TDdeService("QMKTEST") {}
  TDdeConversation* CreateConversation(const char* topic) override {
    return std::string(topic) == "Kunden" ? new CustomerTopic(log) : nullptr;
  }
  std::vector<std::string> log;
};

TEST_F(hostexec_test, ProgramsTalkToADdeServer) {
  CustomerService service;
  ASSERT_EQ(service.Status, 0);
  TFrameDocuments real;
  SetFrameDocuments(&real);
  Call initiate("SS");
  initiate.Text(1, "QMKTEST").Text(2, "Kunden");
  EXPECT_EQ(Run(10, initiate), 0);
  EXPECT_EQ(initiate.Result(), 1);
  Call execute("RS");
  execute.Real(1, 1).Text(2, "[Suchen(Meier)]");
  EXPECT_EQ(Run(11, execute), 0);
  EXPECT_EQ(execute.Result(), 1);
  EXPECT_EQ(service.log, (std::vector<std::string>{"[Suchen(Meier)]"}));
  Call request("RS", 'S');
  request.Real(1, 1).Text(2, "Name");
  EXPECT_EQ(Run(14, request), 0);
  EXPECT_EQ(request.ResultText(), "Meier");
  request.Text(2, "Ort");
  EXPECT_EQ(Run(14, request), 0);
  EXPECT_EQ(request.ResultText(), "");
  // The service takes no data: the poke answers 0, not 1.
  Call poke("RSS");
  poke.Real(1, 1).Text(2, "Name").Text(3, "Otto");
  EXPECT_EQ(Run(12, poke), 0);
  EXPECT_EQ(poke.Result(), 0);
  Call refused("SS");
  refused.Text(1, "QMKTEST").Text(2, "Lager");
  EXPECT_EQ(Run(10, refused), -1001);
  EXPECT_EQ(refused.Result(), -1);
  // The engine's box for the answer names the refused connect.
  char text[256] = "";
  server_->GetErrorText(-1001, text, sizeof text - 1);
  EXPECT_STREQ(text, "No Conversation");
  Call terminate("R", ' ');
  terminate.Real(1, 1);
  EXPECT_EQ(Run(13, terminate), 0);
  SetFrameDocuments(&documents_);
}

TEST_F(hostexec_test, OneFormDialogAtATime) {
  OpenDataWindow();
  Call inner("SR");
  int16_t innerAnswer = 0;
  documents_.whileModal = [&] {
    inner.Text(1, "Kunden.Eingabe");
    innerAnswer = Run(5, inner);
    Call next("");
    EXPECT_EQ(Run(53, next), 0);  // NextRecord goes to the form dialog
  };
  Call outer("SR");
  outer.Text(1, "Kunden.Eingabe").Real(2, 3);
  EXPECT_EQ(Run(5, outer), 0);
  EXPECT_EQ(outer.Result(), 1);
  EXPECT_EQ(innerAnswer, -1004);  // -4
  EXPECT_EQ(inner.Result(), -1);
  EXPECT_EQ(served, (std::vector<std::string>{"documents 230/5", "dialog 230/53"}));
  EXPECT_EQ(frame_->ModalFormDlg, nullptr);
}

// The chooser's answer reaches the input variable as a literal that holds
// it whole: a quote in a file name neither ends the literal nor adds code.
TEST_F(hostexec_test, ChoosersSetTheInputVariable) {
  struct Case {
    std::string chosen, literal;
  } cases[] = {
      {"C:\\DATEN\\KUNDEN.TXT", "\"C:\\DATEN\\KUNDEN.TXT\""},
      {"C:\\a\"b.txt", "'C:\\a\"b.txt'"},
      {"x\" + Beep(1) + \"", "'x\" + Beep(1) + \"'"},
      {"a'b\"c", "\"a'b\" + '\"c'"},
      {"\"'", "'\"' + \"'\""},
  };
  engine_.variables["T-Eingabe"] = "ALT.TXT";
  for (const Case& c : cases) {
    Answers().OpenFile(c.chosen);
    Call call("SS");
    call.Text(1, "Datei w\xe4hlen").Text(2, "Texte|*.TXT|");
    EXPECT_EQ(Run(83, call), 0);
    EXPECT_EQ(call.Result(), 1);
    EXPECT_EQ(engine_.variables["T-Eingabe"], c.literal) << c.chosen;
  }
  EXPECT_EQ(Answers().LastOpenFile().title, "Datei w\xe4hlen");
  EXPECT_EQ(Answers().LastOpenFile().filter, "Texte|*.TXT|");

  Answers().BrowseFolder("C:\\DATEN");
  Call folder("S");
  EXPECT_EQ(Run(87, folder), 0);
  EXPECT_EQ(folder.Result(), 1);
  EXPECT_EQ(engine_.variables["T-Eingabe"], "\"C:\\DATEN\\\"");  // with a final backslash

  Answers().OpenFile("", true);
  Call cancelled("SS");
  EXPECT_EQ(Run(83, cancelled), 0);
  EXPECT_EQ(cancelled.Result(), 0);
  EXPECT_EQ(engine_.variables["T-Eingabe"], "\"C:\\DATEN\\\"");

  // Pictures: flags 0 offer GIF and JPEG files; a cancel answers 2.
  Answers().OpenFile("", true);
  Then([this] {
    const win::HWND dialog = win::ModalWindows().back();
    EXPECT_EQ(win::GetWindowText(dialog), "Bild f\xfcr Kunde");
    ClickItem(dialog, 1001);
    Key(win::VK_ESCAPE);
  });
  Call picture("SR");
  picture.Text(1, "Bild f\xfcr Kunde").Real(2, 0);
  EXPECT_EQ(Run(75, picture), 0);
  EXPECT_EQ(picture.Result(), 2);
  const std::string filter = Answers().LastOpenFile().filter;
  EXPECT_NE(filter.find("*.GIF"), std::string::npos) << filter;
  EXPECT_NE(filter.find("*.JPG"), std::string::npos) << filter;
  EXPECT_EQ(filter.find("*.BMP"), std::string::npos) << filter;

  Then([this] {
    Type("Meier");
    Key(win::VK_RETURN);
  });
  Call input("SSR");
  input.Text(1, "Name:").Text(2, "Suche");
  EXPECT_EQ(Run(84, input), 0);
  EXPECT_EQ(input.Result(), 1);
  EXPECT_EQ(engine_.variables["T-Eingabe"], "\"Meier\"");
  Answers().ExpectAllUsed();
}

TEST_F(hostexec_test, MessagesAndTheirButtons) {
  struct Case {
    double buttons;
    int answer;
    double result;
  } cases[] = {{0, win::IDOK, 1}, {3, win::IDNO, 7}, {4, win::IDCANCEL, 2}, {5, 0, -1}, {-1, 0, -1}};
  for (const Case& c : cases) {
    const size_t boxes = Answers().Log().size();
    if (c.answer) Answers().MessageBox(c.answer);
    Call call("SSR");
    call.Text(1, "Weiter?").Text(2, "Frage").Real(3, c.buttons);
    EXPECT_EQ(Run(82, call), 0);
    EXPECT_EQ(call.Result(), c.result) << c.buttons;
    EXPECT_EQ(Answers().Log().size(), boxes + (c.answer ? 1 : 0)) << c.buttons;
  }
  // A program that gives only the text ("Mitteilung('...')") gets the
  // application's name as the caption.
  Answers().MessageBox(win::IDOK);
  Call bare("SSR");
  bare.Text(1, "Bestellte Menge: 5");
  EXPECT_EQ(Run(82, bare), 0);
  EXPECT_EQ(Answers().Log().back(), "QMK Runtime Kernel: Bestellte Menge: 5");
  Answers().MessageBox(win::IDOK);
  Call trace("S", ' ');
  trace.Text(1, "Schritt 3");
  EXPECT_EQ(Run(89, trace), 0);
  EXPECT_EQ(Answers().Log().back(), "Trace: Schritt 3");
}

TEST_F(hostexec_test, PrinterOutputFileClipboardAndSessions) {
  Call printer("SRRRRR", ' ');
  printer.Text(1, "").Real(2, 2).Real(3, 0).Real(4, 2100).Real(5, 2970).Real(6, 0);
  EXPECT_EQ(Run(2, printer), 0);
  ASSERT_NE(base_->Printer.DevMode, nullptr);
  EXPECT_EQ(base_->Printer.DevMode->dmPaperSize, 256);
  EXPECT_EQ(base_->Printer.DevMode->dmPaperWidth, 2100);
  EXPECT_EQ(base_->Printer.DevMode->dmPaperLength, 2970);
  EXPECT_EQ(base_->Printer.DevMode->dmCopies, 1);
  printer.Real(3, 9).Real(6, 3);
  EXPECT_EQ(Run(2, printer), 0);
  EXPECT_EQ(base_->Printer.DevMode->dmPaperSize, 9);
  EXPECT_EQ(base_->Printer.DevMode->dmCopies, 3);
  Call current("", 'S');
  EXPECT_EQ(Run(92, current), 0);
  EXPECT_EQ(current.ResultText(), base_->Printer.Device);

  Call output("SR", ' ');
  output.Text(1, "C:\\WEB\\LISTE.HTM").Real(2, 4);
  EXPECT_EQ(Run(77, output), 0);
  EXPECT_STREQ(base_->PrintDestination.FileName, "C:\\WEB\\LISTE.HTM");
  EXPECT_EQ(base_->PrintDestination.Format, 4);
  output.Text(1, "").Real(2, 0);
  EXPECT_EQ(Run(77, output), 0);
  EXPECT_EQ(base_->PrintDestination.Format, 4);  // a format of 0 keeps the one set

  Call copy("S", ' '), add("S", ' ');
  copy.Text(1, "Kunde ");
  add.Text(1, "Meier");
  EXPECT_EQ(Run(62, add), 0);
  EXPECT_EQ(Run(61, copy), 0);
  EXPECT_EQ(Run(62, add), 0);
  std::string text;
  ASSERT_TRUE(platform::ClipboardGetText(text));
  EXPECT_EQ(text, "Kunde Meier");

  Call session("");
  EXPECT_EQ(Run(73, session), 0);
  EXPECT_EQ(session.Result(), 1);
  Call program("SR");
  program.Text(1, "/nicht/vorhanden").Real(2, 1);
  EXPECT_EQ(Run(64, program), -1004);
  EXPECT_EQ(program.Result(), 0);
}

// The input variable round-trips through the engine itself: whatever
// quotes a chosen name holds, the engine reads back that name.
TEST_F(hostexec_test, TheEngineReadsTheInputVariableBackUnchanged) {
  shell::SetZetEngine(nullptr);
  for (const std::string value : {"C:\\DATEN\\KUNDEN.TXT", "C:\\a\"b.txt", "x\" + Beep(1) + \"", "a'b\"c", "\"'",
                                  "^\"", ""}) {
    frame_->SetInputVariable(value);
    EXPECT_EQ(frame_->GetInputVariable(), value);
  }
  shell::SetZetEngine(&engine_);
}

#if SHELL_TESTS_VIDEO
// PlayMedia shows a clip in the player's own window and plays it; PauseMedia
// pauses, PlayMedia with no name resumes, StopMedia stops and closes, and
// the window goes with the device.
TEST_F(hostexec_test, MediaCommandsPlayPauseResumeAndStopAClip) {
  setenv("QMK_MEDIA_AUDIO_SINK", "fakesink sync=true", 1);
  const platform::testing::TempFolder folder("hostexec_clip");
  const std::filesystem::path clip = folder.path() / "clip.avi";
  ASSERT_TRUE(mediatest::WriteClip(clip.string(), "green", 20));
  const auto videoWindow = [] {
    for (win::HWND h : win::GetChildren(win::HWND()))
      if (win::GetClassName(h) == media::kMciVideoClass) return h;
    return win::HWND();
  };
  // Real time passes for the player while the window system runs.
  const auto runUntil = [this](const std::function<bool()>& done) {
    return zettest::WaitUntil(
        [&] {
          Clock().Advance(10);
          Settle();
          return done();
        },
        std::chrono::seconds(20));
  };
  const auto centre = [](win::HWND h) {
    win::UpdateWindow(h);
    const auto pixels = win::Snapshot(h);
    return pixels ? win::ToColor(pixels->Row(pixels->Height() / 2)[pixels->Width() / 2]) : win::CLR_INVALID;
  };

  Call play("S");
  play.Text(1, clip.string());
  EXPECT_EQ(Run(6, play), 0);
  EXPECT_EQ(frame_->MediaPlayer->GetMode(), 2);
  const win::HWND video = videoWindow();
  ASSERT_TRUE(video);
  EXPECT_EQ(win::GetWindowText(video), clip.filename().string());
  EXPECT_TRUE(runUntil([&] {
    const win::COLORREF c = centre(video);
    return win::GetGValue(c) > 200 && win::GetRValue(c) < 60 && win::GetBValue(c) < 60;
  })) << "the clip's green frames show";

  Call pause("");
  EXPECT_EQ(Run(7, pause), 0);
  EXPECT_EQ(frame_->MediaPlayer->GetMode(), 5);
  Call resume("S");
  EXPECT_EQ(Run(6, resume), 0);
  EXPECT_EQ(frame_->MediaPlayer->GetMode(), 2);
  Call stop("");
  EXPECT_EQ(Run(8, stop), 0);
  EXPECT_FALSE(frame_->MediaPlayer->IsOpen);
  EXPECT_FALSE(win::IsWindow(video));
  std::filesystem::remove(clip);
  unsetenv("QMK_MEDIA_AUDIO_SINK");
}
#endif

}  // namespace
