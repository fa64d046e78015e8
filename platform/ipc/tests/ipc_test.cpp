// The DDE layer: frames and their reader, string handles, the queue of what
// waits for a peer, conversations within the process, and conversations with
// qmkdde, qmkdde-peer and a client of raw frames that reads nothing in a
// second process or on a socket of the test's own.
#include <algorithm>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ipc/atoms.h"
#include "platform/ipc/ddeframe.h"
#include "platform/ipc/ddeml.h"
#include "platform/ipc/ddesocket.h"
#include "platform/testing/child.h"
#include "platform/win/clock.h"
#include "platform/win/message.h"
#include "platform/win/tellingbox.h"

namespace {

using ipc::DdeFrame;
using ipc::DdeFrameType;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Writes bytes as a fuzz seed into IPC_WRITE_FUZZ_SEEDS/<name> when that
// variable is set.
void WriteFuzzSeed(const std::string& name, const std::vector<uint8_t>& bytes) {
  const char* folder = std::getenv("IPC_WRITE_FUZZ_SEEDS");
  if (!folder) return;
  std::filesystem::create_directories(folder);
  std::ofstream(std::filesystem::path(folder) / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(dde_frames, EveryKindOfFrameComesBackAsItWasWrittenWholeOrFedByteByByte) {
  const std::vector<DdeFrame> frames = {
      {DdeFrameType::Connect, 1, 0, "Kunden", Bytes("QMKRUN32")},
      {DdeFrameType::Execute, 2, 0, "", Bytes(std::string("[Erster()]\0", 11))},
      {DdeFrameType::Request, 3, 1, "NAME + \"!\"", {}},
      {DdeFrameType::Poke, 4, 1, "Ort", Bytes("M\xfcnchen")},
      {DdeFrameType::AdvStart, 5, 1, std::string(255, 'x'), {}},
      {DdeFrameType::AdvStop, 6, 1, "Ort", {}},
      {DdeFrameType::AdvData, 0, 1, "Ort", Bytes("Bonn")},
      {DdeFrameType::Disconnect, 0, 0, "", {}},
      {DdeFrameType::Ack, 7, 0x8000, "", {}},
      {DdeFrameType::Nack, 8, 0x4009, "", {}},
      {DdeFrameType::Data, 9, 1, "", std::vector<uint8_t>(ipc::kMaxDdeFramePayload - 4, 'a')},
      {DdeFrameType::Pending, 10, 0, "", {}},
  };
  std::vector<uint8_t> stream;
  for (const DdeFrame& f : frames) {
    const auto bytes = ipc::EncodeDdeFrame(f);
    ASSERT_TRUE(bytes) << int(f.type);
    EXPECT_EQ(ipc::DecodeDdeFrame(*bytes), f) << int(f.type);
    if (bytes->size() < 4096) WriteFuzzSeed("frame-" + std::to_string(int(f.type)), *bytes);
    stream.insert(stream.end(), bytes->begin(), bytes->end());
  }
  ipc::DdeFrameReader whole, bytewise;
  whole.Feed(stream);
  for (uint8_t b : stream) bytewise.Feed(std::span(&b, 1));
  for (ipc::DdeFrameReader* reader : {&whole, &bytewise}) {
    std::vector<DdeFrame> read;
    while (auto f = reader->Next()) read.push_back(*f);
    EXPECT_EQ(read, frames);
    EXPECT_FALSE(reader->Failed());
  }
}

TEST(dde_frames, FramesOverTheLimitsAreNeitherWrittenNorRead) {
  EXPECT_FALSE(ipc::EncodeDdeFrame({DdeFrameType::Request, 1, 1, std::string(256, 'x'), {}}));
  EXPECT_FALSE(ipc::EncodeDdeFrame({DdeFrameType::Data, 1, 1, "", std::vector<uint8_t>(ipc::kMaxDdeFramePayload - 3)}));
  EXPECT_FALSE(ipc::EncodeDdeFrame({DdeFrameType(0), 1, 1, "", {}}));
  const auto good = *ipc::EncodeDdeFrame({DdeFrameType::Request, 1, 1, "Ort", {}});
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"header cut", {good.begin(), good.begin() + 9}},
      {"payload over 1 MiB", {0x05, 0x00, 0x10, 0x00, 0x03, 0x00, 1, 0, 0, 0}},
      {"payload without its head", {0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 1, 0, 0, 0, 1, 0, 0}},
      {"unknown type", {0x04, 0x00, 0x00, 0x00, 0x0D, 0x00, 1, 0, 0, 0, 1, 0, 0, 0}},
      {"text beyond the payload", {0x05, 0x00, 0x00, 0x00, 0x03, 0x00, 1, 0, 0, 0, 1, 0, 2, 0, 'x'}},
      {"text over 255", {0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 1, 0, 0, 0, 1, 0, 0, 1}},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(ipc::DecodeDdeFrame(b.bytes)) << b.what;
    ipc::DdeFrameReader reader;
    reader.Feed(b.bytes);
    EXPECT_FALSE(reader.Next()) << b.what;
    // A cut header waits for more; a bad one fails the stream for good.
    EXPECT_EQ(reader.Failed(), b.bytes.size() >= ipc::kDdeFrameHeader) << b.what;
    reader.Feed(good);
    EXPECT_EQ(reader.Next().has_value(), false) << b.what;
  }
}

TEST(dde_atoms, TextsCompareWithoutLetterCaseAndLeaveWithTheirLastReference) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"kunden", "Kunden", true},     {"\xe4rger", "\xc4RGER", true}, {"stra\xdf" "e", "STRASSE", false},
      {"\x9a", "\x8a", true},         {"\xff", "\x9f", true},         {"a\xf7", "A\xd7", false},
      {"Kunde", "Kunden", false},
  };
  for (const auto& c : cases) {
    const uint32_t a = ipc::AddAtom(c.a), b = ipc::AddAtom(c.b);
    EXPECT_EQ(a == b, c.same) << c.a << " / " << c.b;
    EXPECT_EQ(*ipc::AtomText(a), c.a) << "the text stays as first made";
    ipc::ReleaseAtom(a);
    ipc::ReleaseAtom(b);
    EXPECT_EQ(ipc::AtomText(a), nullptr) << c.a;
  }
  for (const std::string& refused : {std::string(), std::string(256, 'x'), std::string("a\0b", 3)})
    EXPECT_EQ(ipc::AddAtom(refused), 0u) << refused.size();
  const uint32_t first = ipc::AddAtom("System");
  EXPECT_TRUE(ipc::KeepAtom(first));
  EXPECT_EQ(ipc::AtomReferences(first), 2u);
  ipc::ReleaseAtom(first);
  ipc::ReleaseAtom(first);
  EXPECT_FALSE(ipc::ReleaseAtom(first));
  EXPECT_NE(ipc::AddAtom("System"), first) << "a number is never given out twice";
  ipc::ReleaseAtom(ipc::FindAtom("System"));
}

// A server and a client instance in the test process, or the server here and
// the client in qmkdde. The server serves the topic "Kunden", executes
// anything but "fail" and "wait" (which waits until waitOver, then fails);
// "box" shows its failure (it notes one, then waits until waitOver) and
// "noted" notes a failure without a wait, both answering success all the
// same; "tell" shows a box that only tells (a count) until waitOver, and
// "tellfail" then notes a failure and shows it until waitOver, both
// answering success. It answers requests of "Ort" with the last value and keeps a log of
// its call-backs.
// A frame of answer data numbered seq, its value of the size given.
DdeFrame AnswerData(uint32_t seq, size_t size) {
  DdeFrame f{DdeFrameType::Data, seq, 1, {}, std::vector<uint8_t>(size, uint8_t('a' + seq % 26))};
  return f;
}

// A pair of connected sockets, the server's end non-blocking.
struct SocketPair {
  int server = -1, peer = -1;
  SocketPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    server = fds[0];
    peer = fds[1];
    fcntl(server, F_SETFL, fcntl(server, F_GETFL) | O_NONBLOCK);
    fcntl(peer, F_SETFL, fcntl(peer, F_GETFL) | O_NONBLOCK);
  }
  ~SocketPair() {
    close(server);
    close(peer);
  }
  // The peer takes what its socket holds; false at the end of the stream.
  bool Take(ipc::DdeFrameReader& reader) const { return ipc::ReadDdeBytes(peer, reader); }
};

// The peer reads slowly: what it does not take waits, every frame arrives
// whole and in order (the largest one among them), and nothing is written
// twice.
TEST(dde_outbox, WhatThePeerDoesNotTakeWaitsAndArrivesWholeAndInOrder) {
  SocketPair pair;
  ASSERT_GE(pair.server, 0);
  ipc::DdeOutbox outbox;
  std::vector<DdeFrame> sent;
  const size_t sizes[] = {0, 100, 2999, 7, 1500};
  for (uint32_t seq = 1; seq <= 600; ++seq) {
    sent.push_back(AnswerData(seq, sizes[seq % 5]));
    EXPECT_NE(outbox.Send(pair.server, sent.back()), ipc::DdeOutbox::State::Broken) << seq;
  }
  sent.push_back(AnswerData(601, ipc::kMaxDdeFramePayload - 4));
  EXPECT_EQ(outbox.Send(pair.server, sent.back()), ipc::DdeOutbox::State::Waiting)
      << "the largest frame fits beside what waits";
  ipc::DdeFrameReader reader;
  std::vector<DdeFrame> received;
  while (received.size() < sent.size()) {
    ASSERT_TRUE(pair.Take(reader));
    for (std::optional<DdeFrame> f; (f = reader.Next());) received.push_back(std::move(*f));
    ASSERT_FALSE(reader.Failed());
    outbox.Flush(pair.server);
  }
  EXPECT_EQ(outbox.state(), ipc::DdeOutbox::State::Sent);
  EXPECT_EQ(outbox.Queued(), 0u);
  EXPECT_TRUE(received == sent);
  int unread = -1;
  ASSERT_EQ(ioctl(pair.peer, FIONREAD, &unread), 0);
  EXPECT_EQ(unread, 0) << "nothing beyond the frames";
}

// A peer that takes nothing: its frames wait up to the limit, the next one
// cuts it off (what waited is dropped, its end learns of it at once), and
// nothing goes any more. To a peer that has gone nothing goes either,
// without a signal, but its socket is not shut: what it sent before its
// close is still there to read.
TEST(dde_outbox, APeerThatTakesNothingIsCutOffOnceItsQueueIsFull) {
  SocketPair pair;
  ASSERT_GE(pair.server, 0);
  ipc::DdeOutbox outbox;
  size_t queuedMost = 0;
  uint32_t seq = 0;
  ipc::DdeOutbox::State state;
  while ((state = outbox.Send(pair.server, AnswerData(++seq, 250))) != ipc::DdeOutbox::State::Broken) {
    queuedMost = std::max(queuedMost, outbox.Queued());
    ASSERT_LT(seq, 1000000u);
  }
  EXPECT_GE(queuedMost, ipc::kMaxDdeQueuedBytes);
  EXPECT_LT(queuedMost, ipc::kMaxDdeQueuedBytes + 264);
  EXPECT_EQ(outbox.Queued(), 0u) << "what waited is dropped";
  EXPECT_EQ(outbox.Send(pair.server, AnswerData(1, 1)), ipc::DdeOutbox::State::Broken);
  EXPECT_EQ(outbox.Flush(pair.server), ipc::DdeOutbox::State::Broken);
  // The peer has what the socket took: whole frames in order, then the end.
  ipc::DdeFrameReader reader;
  EXPECT_FALSE(pair.Take(reader)) << "the peer's end is shut";
  uint32_t next = 1;
  for (std::optional<DdeFrame> f; (f = reader.Next());) EXPECT_EQ(f->seq, next++);
  EXPECT_GT(next, 1u);
  EXPECT_LT(next, seq);

  SocketPair gone;
  const auto sentBefore = *ipc::EncodeDdeFrame(AnswerData(7, 10));
  ASSERT_EQ(write(gone.peer, sentBefore.data(), sentBefore.size()), ssize_t(sentBefore.size()));
  close(gone.peer);
  gone.peer = -1;
  ipc::DdeOutbox toNoOne;
  EXPECT_EQ(toNoOne.Send(gone.server, AnswerData(1, 10)), ipc::DdeOutbox::State::Closed);
  EXPECT_EQ(toNoOne.Send(gone.server, AnswerData(2, 10)), ipc::DdeOutbox::State::Closed);
  EXPECT_EQ(toNoOne.Queued(), 0u);
  ipc::DdeFrameReader before;
  EXPECT_FALSE(ipc::ReadDdeBytes(gone.server, before)) << "then the end";
  EXPECT_EQ(before.Next(), AnswerData(7, 10));
}

class DdeExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qdde.XXXXXX";
    runtime_ = mkdtemp(pattern);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    self = this;
    ASSERT_EQ(win::DdeInitialize(&server_, &DdeExchange::ServerCallback, win::CBF_FAIL_POKES, 0), 0u);
    ASSERT_EQ(win::DdeInitialize(&client_, &DdeExchange::ClientCallback, 0, 0), 0u);
    service_ = win::DdeCreateStringHandle(server_, "TESTDDE", win::CP_WINANSI);
    ASSERT_TRUE(win::DdeNameService(server_, service_, nullptr, win::DNS_REGISTER));
  }
  void TearDown() override {
    for (win::HSZ h : handles_) win::DdeFreeStringHandle(client_, h);
    win::DdeUninitialize(client_);
    win::DdeFreeStringHandle(server_, service_);
    win::DdeUninitialize(server_);
    EXPECT_TRUE(std::filesystem::is_empty(runtime_ + "/qmk-dde")) << "the endpoint goes with its service";
    std::filesystem::remove_all(runtime_);
    self = nullptr;
  }

  static std::string Text(win::DWORD inst, win::HSZ hsz) {
    char text[256];
    win::DdeQueryString(inst, hsz, text, sizeof text, win::CP_WINANSI);
    return text;
  }
  static std::string Data(win::HDDEDATA data) {
    win::DWORD size = 0;
    const uint8_t* bytes = win::DdeAccessData(data, &size);
    return std::string(reinterpret_cast<const char*>(bytes), size);
  }

  static win::HDDEDATA ServerCallback(win::UINT type, win::UINT format, win::HCONV conv, win::HSZ hsz1, win::HSZ hsz2,
                                      win::HDDEDATA data, uintptr_t, uintptr_t) {
    auto& log = self->serverLog;
    const win::HDDEDATA ack(win::DDE_FACK);
    switch (type) {
      case win::XTYP_CONNECT:
        log.push_back("connect " + Text(self->server_, hsz1) + " " + Text(self->server_, hsz2));
        return ipc::CompareNoCaseCp1252(Text(self->server_, hsz1), "Kunden") == 0 ? ack : nullptr;
      case win::XTYP_CONNECT_CONFIRM:
        self->serverConv = conv;
        log.push_back("confirm");
        return nullptr;
      case win::XTYP_DISCONNECT:
        log.push_back("disconnect");
        return nullptr;
      case win::XTYP_EXECUTE:
        log.push_back("execute " + Data(data));
        if (Data(data) == std::string("box", 4) || Data(data) == std::string("noted", 6)) {
          win::NoteFailure();
          while (Data(data) == std::string("box", 4) && !self->waitOver()) Turn();
          return ack;
        }
        if (Data(data) == std::string("tell", 5) || Data(data) == std::string("tellfail", 9)) {
          {
            const win::TellingBox count;
            while (!self->waitOver()) win::WaitForWork();
          }
          if (Data(data) == std::string("tellfail", 9)) {
            win::NoteFailure();
            const win::TellingBox failure;
            while (!self->waitOver()) win::WaitForWork();
          }
          return ack;
        }
        if (Data(data) == std::string("wait", 5)) {
          // As a dialog waits for its user; then the command fails.
          while (!self->waitOver()) Turn();
          log.push_back("waited");
          return nullptr;
        }
        // As a command that closes the window whose conversation it is.
        if (Data(data) == std::string("close", 6)) win::DdeDisconnect(conv);
        return Data(data) == std::string("fail", 5) ? nullptr : ack;
      case win::XTYP_REQUEST:
      case win::XTYP_ADVREQ: {
        const std::string item = Text(self->server_, hsz2);
        log.push_back((type == win::XTYP_REQUEST ? "request " : "advreq ") + item);
        // As the user's key that arrives while a client's turn runs.
        if (std::exchange(self->postAtRequest, false)) win::PostMessage(nullptr, win::WM_USER, 0, 0);
        if (self->atRequest) std::exchange(self->atRequest, nullptr)();
        // As an expression that shows a box, and one that runs long and
        // looks for the user's break as it goes.
        if (item == "box")
          while (!self->waitOver()) Turn();
        if (item == "long")
          for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
               !self->waitOver() && std::chrono::steady_clock::now() < until;)
            win::DdeServeAtBreak();
        if ((item != "Ort" && item != "box" && item != "long") || format != win::CF_TEXT) return nullptr;
        return win::DdeCreateDataHandle(self->server_, reinterpret_cast<const uint8_t*>(self->ort.c_str()),
                                        win::DWORD(self->ort.size() + 1), 0, hsz2, format, 0);
      }
      case win::XTYP_ADVSTART:
        log.push_back("advstart " + Text(self->server_, hsz2));
        return Text(self->server_, hsz2) == "Ort" ? ack : nullptr;
      case win::XTYP_ADVSTOP:
        log.push_back("advstop " + Text(self->server_, hsz2));
        return ack;
      default:
        log.push_back("other " + std::to_string(type));
        return nullptr;
    }
  }
  // One turn of a loop: a message dispatched, else a wait.
  static void Turn() {
    win::MSG msg;
    if (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessage(&msg);
    else win::WaitForWork();
  }
  static win::HDDEDATA ClientCallback(win::UINT type, win::UINT, win::HCONV, win::HSZ, win::HSZ hsz2, win::HDDEDATA data,
                                      uintptr_t, uintptr_t) {
    if (type == win::XTYP_ADVDATA) self->clientLog.push_back(Text(self->client_, hsz2) + "=" + Data(data));
    if (type == win::XTYP_DISCONNECT) self->clientLog.push_back("disconnect");
    return win::HDDEDATA(win::DDE_FACK);
  }

  win::HSZ Handle(const char* text) {
    handles_.push_back(win::DdeCreateStringHandle(client_, text, win::CP_WINANSI));
    return handles_.back();
  }
  win::HCONV Connect(const char* topic) { return win::DdeConnect(client_, Handle("testdde"), Handle(topic), nullptr); }
  // Runs a transaction of the client: its answer (DDE_FACK or 0) and data.
  std::pair<win::DWORD, std::string> Run(win::HCONV conv, win::UINT type, const char* item, const std::string& data = {}) {
    win::DWORD result = 0;
    const win::HDDEDATA answer =
        win::DdeClientTransaction(reinterpret_cast<const uint8_t*>(data.data()), win::DWORD(data.size()), conv,
                                  item ? Handle(item) : win::HSZ(), win::CF_TEXT, type, 1000, &result);
    std::string text = type == win::XTYP_REQUEST && answer ? Data(answer) : std::string();
    if (type == win::XTYP_REQUEST) win::DdeFreeDataHandle(answer);
    return {result, text};
  }
  std::string QmkDde(std::vector<std::string> args) {
    args.insert(args.begin(), {QMKDDE_PATH, "TestDDE"});
    const auto run = zettest::RunChild(args);
    return "exit " + std::to_string(run.exitCode) + "\n" + run.output;
  }

  static DdeExchange* self;
  std::vector<std::string> serverLog, clientLog;
  bool postAtRequest = false;
  std::function<void()> atRequest;  // run at the next request, once
  std::string ort = "Bonn";
  std::function<bool()> waitOver;
  win::HCONV serverConv;
  win::DWORD server_ = 0, client_ = 0;
  win::HSZ service_;
  std::vector<win::HSZ> handles_;
  std::string runtime_;
};
DdeExchange* DdeExchange::self = nullptr;

using Log = std::vector<std::string>;

TEST_F(DdeExchange, WithinTheProcessTheClientsTransactionsReachTheServersCallback) {
  EXPECT_FALSE(Connect("Lieferanten"));
  EXPECT_EQ(win::DdeGetLastError(client_), win::DMLERR_NO_CONV_ESTABLISHED);
  const win::HCONV conv = Connect("KUNDEN");
  ASSERT_TRUE(conv);
  EXPECT_EQ(Run(conv, win::XTYP_EXECUTE, nullptr, std::string("[Erster()]\0", 11)).first, win::DDE_FACK);
  EXPECT_EQ(Run(conv, win::XTYP_EXECUTE, nullptr, std::string("fail", 5)).first, 0u);
  EXPECT_EQ(win::DdeGetLastError(client_), win::DMLERR_NOTPROCESSED);
  EXPECT_EQ(Run(conv, win::XTYP_REQUEST, "Ort").second, std::string("Bonn", 5));
  EXPECT_EQ(Run(conv, win::XTYP_REQUEST, "Name").first, 0u) << "no data for an unknown item";
  EXPECT_EQ(Run(conv, win::XTYP_POKE, "Ort", "Ulm").first, 0u);
  EXPECT_EQ(win::DdeGetLastError(client_), win::DMLERR_NOTPROCESSED) << "pokes are refused before the call-back";
  EXPECT_EQ(Run(conv, win::XTYP_ADVSTART, "Name").first, 0u);
  EXPECT_EQ(Run(conv, win::XTYP_ADVSTART, "Ort").first, win::DDE_FACK);
  ort = "Ulm";
  EXPECT_TRUE(win::DdePostAdvise(server_, Handle("Kunden"), Handle("ORT")));
  EXPECT_EQ(clientLog, Log({std::string("Ort=Ulm\0", 8)}));
  EXPECT_EQ(Run(conv, win::XTYP_ADVSTOP, "Ort").first, win::DDE_FACK);
  win::DdePostAdvise(server_, Handle("Kunden"), Handle("Ort"));
  EXPECT_EQ(clientLog.size(), 1u) << "no advise after the stop";
  EXPECT_TRUE(win::DdeDisconnect(conv));
  EXPECT_EQ(Run(conv, win::XTYP_REQUEST, "Ort").first, 0u) << "a conversation that ended";
  EXPECT_EQ(serverLog, Log({"connect Lieferanten TESTDDE", "connect KUNDEN TESTDDE", "confirm",
                            std::string("execute [Erster()]\0", 19), std::string("execute fail\0", 13), "request Ort",
                            "request Name", "advstart Name", "advstart Ort", "advreq Ort", "advstop Ort",
                            "disconnect"}));
}

TEST_F(DdeExchange, QmkddeInASecondProcessTalksToTheServerInTheTestsLoop) {
  EXPECT_EQ(QmkDde({"kunden", "execute", "[Erster()]", "execute", "fail", "request", "Ort", "request", "Name", "poke",
                    "Ort", "Ulm", "advise", "Ort", "unadvise", "Ort"}),
            "exit 3\n"
            "execute: ack\n"
            "execute: nack 0x4009\n"
            "request Ort: Bonn\n"
            "request Name: nack 0x4009\n"
            "poke Ort: nack 0x4009\n"
            "advise Ort: ack\n"
            "unadvise Ort: ack\n");
  EXPECT_EQ(serverLog, Log({"connect kunden TESTDDE", "confirm", std::string("execute [Erster()]\0", 19),
                            std::string("execute fail\0", 13), "request Ort", "request Name", "advstart Ort",
                            "advstop Ort", "disconnect"}));
  // Only a run without a refusal ends with 0; names typed in UTF-8 reach
  // the server in Windows-1252 and are shown as typed.
  EXPECT_EQ(QmkDde({"kunden", "execute", "[Erster()]", "request", "Ort"}), "exit 0\nexecute: ack\nrequest Ort: Bonn\n");
  serverLog.clear();
  EXPECT_EQ(QmkDde({"kunden", "request", "Stra\xc3\x9f" "e"}), "exit 3\nrequest Stra\xc3\x9f" "e: nack 0x4009\n");
  EXPECT_NE(std::find(serverLog.begin(), serverLog.end(), "request Stra\xdf" "e"), serverLog.end());
  EXPECT_EQ(QmkDde({"Lieferanten", "execute", "x"}), "exit 2\nconnect: nack 0x400A\n");
  const auto noServer = zettest::RunChild({QMKDDE_PATH, "NIEMAND", "kunden", "request", "Ort"});
  EXPECT_EQ(noServer.output, "connect: nack 0x400A\n") << "no server of that name";
  EXPECT_EQ(noServer.exitCode, 2);
  // A command line that is no run of actions is refused whole before the
  // connect: the actions before the fault are not taken either.
  serverLog.clear();
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"kunden", "frobnicate", "x"},
           std::vector<std::string>{"kunden", "execute", "[Loeschen]", "frobnicate", "x"},
           std::vector<std::string>{"kunden", "execute", "[Loeschen]", "poke", "Ort"},
           std::vector<std::string>{"kunden", "execute", "[Loeschen]", "request"},
           std::vector<std::string>{"kunden", "advise", "Ort", "wait", "zwei"},
           std::vector<std::string>{"kunden", "advise", "Ort", "wait", "-1"},
           std::vector<std::string>{"kunden"}}) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(QmkDde(args), "exit 1\n");
  }
  EXPECT_EQ(serverLog, Log{});
  // The usage is on stdout for the asking, and names every action and exit code.
  const auto help = zettest::RunChild({QMKDDE_PATH, "--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* word : {"usage: qmkdde SERVICE TOPIC ACTION", "execute TEXT", "request ITEM", "poke ITEM VALUE",
                           "advise ITEM", "unadvise ITEM", "wait N", "2 connect refused", "3 a transaction refused",
                           "4 a wait ended with fewer data"})
    EXPECT_NE(help.output.find(word), std::string::npos) << word;
  // An argument holding a character Windows-1252 lacks is refused before
  // anything is sent, wherever it stands: no "?" reaches the server.
  serverLog.clear();
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"kunden", "execute", "[Suchen('ORT', '\xC5\x81\xC3\xB3" "d\xC5\xBA')]"},
           std::vector<std::string>{"kunden", "request", "Ort", "poke", "Ort", "M\xC3\xBCller \xF0\x9F\x98\x80"},
           std::vector<std::string>{"kunden", "request", "\xC2\x81"},      // an undefined code's control
           std::vector<std::string>{"kunden", "request", "M\xFCller"},      // no UTF-8
           std::vector<std::string>{"k\xCE\xA9nden", "request", "Ort"}}) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(QmkDde(args), "exit 1\n");
  }
  EXPECT_EQ(serverLog, Log{});
}

// A command that waits is acknowledged as its wait begins, whatever the
// call-back answers later; the wait serves the client's next transaction and
// a second client.
TEST_F(DdeExchange, AnExecuteThatWaitsIsAcknowledgedAsItsWaitBeginsAndTheWaitServesEveryClient) {
  zettest::Child first({QMKDDE_PATH, "TESTDDE", "Kunden", "execute", "wait", "request", "Ort"});
  std::optional<zettest::ChildRun> second;
  waitOver = [&] {
    if (first.Output().find("request Ort:") == std::string::npos) return false;
    if (!second) second = zettest::RunChild({QMKDDE_PATH, "TESTDDE", "kunden", "request", "Ort", "execute", "[B]"});
    return true;
  };
  EXPECT_EQ(first.Finish(), 0);
  EXPECT_EQ(first.Output(), "execute: ack\nrequest Ort: Bonn\n");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->exitCode, 0);
  EXPECT_EQ(second->output, "request Ort: Bonn\nexecute: ack\n");
  EXPECT_EQ(std::erase(serverLog, "disconnect"), 2u);
  EXPECT_EQ(serverLog, Log({"connect Kunden TESTDDE", "confirm", std::string("execute wait\0", 13), "request Ort",
                            "connect kunden TESTDDE", "confirm", "request Ort", std::string("execute [B]\0", 12),
                            "waited"}));
}

// A client of raw frames on a socket of the test's own that sends and never
// reads an answer (a program that asks much to read later, or one that
// hangs). Its sends run the test's loop, and so the server, while the
// socket takes no more.
class UnreadingClient {
 public:
  explicit UnreadingClient(const char* service) : fd_(ipc::ConnectDdeEndpoint(service)) {}
  ~UnreadingClient() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }
  void Add(const DdeFrame& frame) {
    const auto bytes = ipc::EncodeDdeFrame(frame);
    pending_.insert(pending_.end(), bytes->begin(), bytes->end());
  }
  void AddRequests(uint32_t& seq, int count, const char* item) {
    for (int i = 0; i < count; ++i) Add(DdeFrame{DdeFrameType::Request, seq++, win::CF_TEXT, item, {}});
  }
  // Sends what was added; false once the server has cut the connection.
  bool Push() {
    size_t sent = 0;
    while (sent < pending_.size()) {
      const ssize_t n = send(fd_, pending_.data() + sent, pending_.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += size_t(n);
      else if (n < 0 && (errno == EAGAIN || errno == EINTR)) win::WaitForWork();
      else return false;
    }
    pending_.clear();
    return true;
  }
  // The server has ended the connection.
  bool Cut() const {
    pollfd p{fd_, POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
  }
  // Everything that came, once the server has ended the connection.
  std::vector<DdeFrame> Received() const {
    ipc::DdeFrameReader reader;
    while (ipc::ReadDdeBytes(fd_, reader)) ipc::WaitDdeReadable(fd_, -1);
    std::vector<DdeFrame> frames;
    for (std::optional<DdeFrame> f; (f = reader.Next());) frames.push_back(std::move(*f));
    return frames;
  }

 private:
  int fd_;
  std::vector<uint8_t> pending_;
};

// A client that sends 20,000 requests and reads no answer holds up no one:
// its answers wait while a second client is served, and once more waits
// for it than the limit, it is cut off and its conversation ends. What it
// had are its answers in order, each whole; then the server serves on.
TEST_F(DdeExchange, AClientThatReadsNoAnswerHoldsUpNoOneAndIsCutOffOnceTooMuchWaits) {
  UnreadingClient stuck("TESTDDE");
  ASSERT_GE(stuck.fd(), 0);
  const int small = 1024;
  setsockopt(stuck.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  stuck.Add(DdeFrame{DdeFrameType::Connect, 1, 0, "Kunden", Bytes("TESTDDE")});
  uint32_t seq = 2;
  stuck.AddRequests(seq, 20000, "Ort");
  ASSERT_TRUE(stuck.Push()) << "every request is taken";
  EXPECT_EQ(QmkDde({"kunden", "request", "Ort"}), "exit 0\nrequest Ort: Bonn\n");
  EXPECT_FALSE(stuck.Cut());
  EXPECT_EQ(std::count(serverLog.begin(), serverLog.end(), "disconnect"), 1) << "only the second client's";
  while (stuck.Push()) {
    ASSERT_LT(seq, 1000000u) << "never cut off";
    stuck.AddRequests(seq, 1000, "Ort");
  }
  while (serverLog.back() != "disconnect") win::WaitForWork();
  EXPECT_EQ(std::count(serverLog.begin(), serverLog.end(), "disconnect"), 2);
  const std::vector<DdeFrame> answers = stuck.Received();
  ASSERT_GT(answers.size(), 1u);
  EXPECT_EQ(answers[0], (DdeFrame{DdeFrameType::Ack, 1, win::DDE_FACK, {}, {}}));
  for (uint32_t i = 1; i < answers.size(); ++i)
    ASSERT_EQ(answers[i], (DdeFrame{DdeFrameType::Data, i + 1, win::CF_TEXT, {}, Bytes(std::string("Bonn", 5))})) << i;
  EXPECT_LT(answers.size(), seq - 1) << "the answers that waited went with the cut";
  EXPECT_EQ(QmkDde({"kunden", "request", "Ort"}), "exit 0\nrequest Ort: Bonn\n");
}

// A raw client on a socket of the test's own: it sends what was added and
// takes the answers that came.
class RawClient : public UnreadingClient {
 public:
  using UnreadingClient::UnreadingClient;
  // The frames that have come so far, running the test's loop until at
  // least count have.
  std::vector<DdeFrame> Answers(size_t count) {
    while (answers_.size() < count) {
      pollfd p{fd(), POLLIN, 0};
      if (poll(&p, 1, 0) != 1) {
        win::WaitForWork();
        continue;
      }
      if (!Take()) break;
    }
    return answers_;
  }
  // The frames that have come so far, without waiting.
  std::vector<DdeFrame> Arrived() {
    if (pollfd p{fd(), POLLIN, 0}; poll(&p, 1, 0) == 1) Take();
    return answers_;
  }

 private:
  // Takes what the socket holds; false at its end.
  bool Take() {
    const bool open = ipc::ReadDdeBytes(fd(), reader_);
    for (std::optional<DdeFrame> f; (f = reader_.Next());) answers_.push_back(std::move(*f));
    return open;
  }

  ipc::DdeFrameReader reader_;
  std::vector<DdeFrame> answers_;
};

DdeFrame ConnectFrame(const std::string& service, const char* topic = "Kunden") {
  return DdeFrame{DdeFrameType::Connect, 1, 0, topic, Bytes(service)};
}

// Connects the client on the test's service and waits for the answer to
// its connect: whether one came.
bool Connected(RawClient& c) {
  if (c.fd() < 0) return false;
  c.Add(ConnectFrame("TESTDDE"));
  return c.Push() && c.Answers(1).size() == 1u;
}

DdeFrame ExecuteFrame(uint32_t seq, const std::string& command) {
  return DdeFrame{DdeFrameType::Execute, seq, 0, "", Bytes(command)};
}

// A command that ends its own conversation (it closes the window the
// conversation belongs to) is acknowledged: the client hears of the end only
// after its answer, and the next transaction finds the server gone.
TEST_F(DdeExchange, ACommandThatEndsItsConversationIsStillAcknowledged) {
  EXPECT_EQ(QmkDde({"kunden", "execute", "close", "request", "Ort"}),
            "exit 3\nexecute: ack\nrequest Ort: nack 0x400E\n");
  EXPECT_EQ(serverLog, Log({"connect kunden TESTDDE", "confirm", std::string("execute close\0", 14)}));
  // A wait the end cuts short is no success: it ends at once with what
  // came, and the exit code says so.
  EXPECT_EQ(QmkDde({"kunden", "advise", "Ort", "execute", "close", "wait", "1"}),
            "exit 4\nadvise Ort: ack\nexecute: ack\nwait: 0\n");
}

TEST_F(DdeExchange, AdviseDataReachQmkddeWhenTheServerPostsThem) {
  zettest::Child client({QMKDDE_PATH, "TESTDDE", "Kunden", "advise", "Ort", "wait", "1"});
  ASSERT_TRUE(client.WaitForLine("advise Ort: ack"));
  ort = "K\xf6ln";
  win::DdePostAdvise(server_, Handle("Kunden"), Handle("Ort"));
  EXPECT_EQ(client.Finish(), 0);
  EXPECT_EQ(client.Output(), "advise Ort: ack\ndata Ort: K\xc3\xb6ln\nwait: 1\n") << "shown in UTF-8";
}

TEST_F(DdeExchange, TheClientReachesQmkddePeerInASecondProcess) {
  zettest::Child peer({QMKDDE_PEER_PATH, "PEER"});
  ASSERT_TRUE(peer.WaitForLine("ready PEER"));
  EXPECT_FALSE(win::DdeConnect(client_, Handle("peer"), Handle("Kunden"), nullptr));
  const win::HCONV conv = win::DdeConnect(client_, Handle("peer"), Handle("meridan"), nullptr);
  ASSERT_TRUE(conv);
  EXPECT_EQ(Run(conv, win::XTYP_EXECUTE, nullptr, std::string("[A]\0", 4)).first, win::DDE_FACK);
  EXPECT_EQ(Run(conv, win::XTYP_REQUEST, "Name").second, std::string("meridan:Name\0", 13));
  EXPECT_EQ(Run(conv, win::XTYP_POKE, "Name", std::string("Meier\0", 6)).first, win::DDE_FACK);
  EXPECT_EQ(Run(conv, win::XTYP_REQUEST, "NAME").second, std::string("Meier\0", 6)) << "the item as first made";
  EXPECT_TRUE(win::DdeDisconnect(conv));
  EXPECT_EQ(peer.Finish(), 0);
  EXPECT_EQ(peer.Output(),
            "ready PEER\nrefuse Kunden\nconnect meridan\nexecute meridan: [A]\nrequest meridan Name\n"
            "poke meridan Name: Meier\nrequest meridan Name\ndisconnect\n");
}

TEST_F(DdeExchange, AServerThatIsGoneEndsTheTransactionAndItsEndpointIsDeletedWhenMet) {
  zettest::Child peer({QMKDDE_PEER_PATH, "PEER"});
  ASSERT_TRUE(peer.WaitForLine("ready PEER"));
  const win::HCONV conv = win::DdeConnect(client_, Handle("PEER"), Handle("System"), nullptr);
  ASSERT_TRUE(conv);
  EXPECT_EQ(peer.Finish(), 0);
  EXPECT_EQ(Run(conv, win::XTYP_REQUEST, "Topics").first, 0u);
  EXPECT_EQ(win::DdeGetLastError(client_), win::DMLERR_SERVER_DIED);
  // A stale endpoint: a file of a process that is gone.
  const std::string stale = runtime_ + "/qmk-dde/PEER@999999999.sock";
  std::ofstream(stale).put('x');
  EXPECT_FALSE(win::DdeConnect(client_, Handle("PEER"), Handle("System"), nullptr));
  EXPECT_FALSE(std::filesystem::exists(stale));
  win::DdeDisconnect(conv);
}

// A server starting beside a client that looks for it: its socket, bound
// but not yet listening under its own name, refuses the client, and stays
// (the server lives); once listening it is reached. An endpoint being made
// under its passing name is never met.
TEST_F(DdeExchange, AStartingServersEndpointThatRefusesIsPassedOverNeverDeleted) {
  const std::string path = runtime_ + "/qmk-dde/LATE@" + std::to_string(getpid()) + ".sock";
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_FALSE(win::DdeConnect(client_, Handle("LATE"), Handle("Kunden"), nullptr));
  EXPECT_TRUE(std::filesystem::exists(path));
  ASSERT_EQ(listen(fd, 1), 0);
  const int connected = ipc::ConnectDdeEndpoint("LATE");
  EXPECT_GE(connected, 0);
  close(connected);
  close(fd);
  std::filesystem::remove(path);

  std::string made;
  const int listener = ipc::ListenDdeEndpoint("FRESH", made);
  ASSERT_GE(listener, 0);
  EXPECT_EQ(made, runtime_ + "/qmk-dde/FRESH@" + std::to_string(getpid()) + ".sock");
  EXPECT_TRUE(std::filesystem::exists(made));
  EXPECT_FALSE(std::filesystem::exists(made + ".new"));
  ipc::CloseDdeEndpoint(listener, made);
}

// Two users on one machine (two runtime folders) each run a service of the
// same name, and qmkdde reaches the service of its own user only. Without
// XDG_RUNTIME_DIR the endpoints lie in a private folder of the user's own in
// the temporary folder, never in one that every user shares.
TEST(dde_endpoints, EachUsersQmkddeFindsThatUsersOwnService) {
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"})
    saved.emplace_back(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
  char first[] = "/tmp/qdde1.XXXXXX", second[] = "/tmp/qdde2.XXXXXX", temp[] = "/tmp/qddet.XXXXXX";
  ASSERT_TRUE(mkdtemp(first) && mkdtemp(second) && mkdtemp(temp));
  {
    setenv("XDG_RUNTIME_DIR", first, 1);
    zettest::Child mine({QMKDDE_PEER_PATH, "PEER"});
    ASSERT_TRUE(mine.WaitForLine("ready PEER"));
    setenv("XDG_RUNTIME_DIR", second, 1);
    zettest::Child theirs({QMKDDE_PEER_PATH, "PEER"});
    ASSERT_TRUE(theirs.WaitForLine("ready PEER"));
    const auto run = [](const char* runtime, std::vector<std::string> actions) {
      setenv("XDG_RUNTIME_DIR", runtime, 1);
      actions.insert(actions.begin(), {QMKDDE_PATH, "peer", "System"});
      return zettest::RunChild(actions).output;
    };
    EXPECT_EQ(run(first, {"poke", "Name", "Meier", "request", "Name"}), "poke Name: ack\nrequest Name: Meier\n");
    EXPECT_EQ(run(second, {"request", "Name"}), "request Name: System:Name\n");
    EXPECT_EQ(mine.Finish(), 0);
    EXPECT_EQ(theirs.Finish(), 0);
    EXPECT_EQ(mine.Output(), "ready PEER\nconnect System\npoke System Name: Meier\nrequest System Name\ndisconnect\n");
    EXPECT_EQ(theirs.Output(), "ready PEER\nconnect System\nrequest System Name\ndisconnect\n");
  }
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", temp, 1);
  const std::filesystem::path own = std::filesystem::path(temp) / ("qmk-" + std::to_string(geteuid()));
  EXPECT_EQ(ipc::DdeEndpointFolder(), (own / "qmk-dde").string());
  EXPECT_EQ(std::filesystem::status(own).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  for (const auto& [name, value] : saved)
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  for (const char* folder : {first, second, temp}) std::filesystem::remove_all(folder);
}

}  // namespace

// A command whose failure shows in a box is refused as the box shows, and
// while it is open every transaction of every client is answered busy,
// whatever it is; once it is closed the server serves again. A command
// that noted a failure without a wait is refused as well, within the
// process too.
TEST_F(DdeExchange, ACommandWhoseFailureShowsIsRefusedAndWhileItsBoxIsOpenEveryoneIsAnsweredBusy) {
  zettest::Child first({QMKDDE_PATH, "TESTDDE", "Kunden", "execute", "box", "request", "Ort"});
  std::optional<zettest::ChildRun> second;
  waitOver = [&] {
    if (first.Output().find("request Ort:") == std::string::npos) return false;
    if (!second) second = zettest::RunChild({QMKDDE_PATH, "TESTDDE", "kunden", "request", "Ort", "execute", "[B]"});
    return true;
  };
  EXPECT_EQ(first.Finish(), 3);
  EXPECT_EQ(first.Output(), "execute: nack 0x4009\nrequest Ort: nack 0x4001\n");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->exitCode, 3);
  EXPECT_EQ(second->output, "request Ort: nack 0x4001\nexecute: nack 0x4001\n");
  EXPECT_EQ(QmkDde({"kunden", "execute", "noted", "request", "Ort"}), "exit 3\nexecute: nack 0x4009\nrequest Ort: Bonn\n");
  const win::HCONV conv = Connect("Kunden");
  ASSERT_TRUE(conv);
  EXPECT_EQ(Run(conv, win::XTYP_EXECUTE, nullptr, std::string("noted", 6)).first, 0u);
  EXPECT_EQ(win::DdeGetLastError(client_), win::DMLERR_NOTPROCESSED);
  EXPECT_EQ(Run(conv, win::XTYP_EXECUTE, nullptr, std::string("[B]", 4)).first, win::DDE_FACK);
  win::DdeDisconnect(conv);
  std::erase(serverLog, "disconnect");
  EXPECT_EQ(serverLog, Log({"connect Kunden TESTDDE", "confirm", std::string("execute box\0", 12),
                            "connect kunden TESTDDE", "confirm", "connect kunden TESTDDE", "confirm",
                            std::string("execute noted\0", 14), "request Ort", "connect Kunden TESTDDE", "confirm",
                            std::string("execute noted\0", 14), std::string("execute [B]\0", 12)}))
      << "nothing is served while the box is open";
}

// A command that shows a box that only tells (a count) is answered by its
// outcome: its answer keeps its place until the command returns
// (acknowledged), or until a failure it notes after the box shows
// (refused, while that failure's box is still open). While either box is
// open every transaction of every client is busy and runs nothing, so
// pipelined commands that would each show a box meet one; the client has
// its answers in the order it asked, and afterwards the server serves again.
TEST_F(DdeExchange, ACommandWhoseBoxTellsIsAnsweredByItsOutcomeAndEveryoneIsBusyWhileTheBoxShows) {
  const struct {
    const char* command;
    DdeFrame first;
  } cases[] = {{"tell", {DdeFrameType::Ack, 2, win::DDE_FACK, {}, {}}},
               {"tellfail", {DdeFrameType::Nack, 2, win::DMLERR_NOTPROCESSED, {}, {}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    serverLog.clear();
    RawClient raw("TESTDDE");
    ASSERT_GE(raw.fd(), 0);
    raw.Add(ConnectFrame("TESTDDE"));
    for (uint32_t seq = 2; seq <= 4; ++seq) raw.Add(ExecuteFrame(seq, std::string(c.command) + '\0'));
    raw.Add(DdeFrame{DdeFrameType::Request, 5, win::CF_TEXT, "Ort", {}});
    ASSERT_TRUE(raw.Push());
    std::optional<zettest::ChildRun> other;
    size_t answeredInFailureBox = 0;
    waitOver = [&] {
      // The first box waits until the server has read every frame the
      // client sent; the failure's box until the refusal has come.
      int unread = 0;
      if (ioctl(raw.fd(), SIOCOUTQ, &unread) != 0 || unread > 0) return false;
      const auto run = zettest::RunChild({QMKDDE_PATH, "TESTDDE", "kunden", "request", "Ort"});
      if (!other) {
        other = run;
        return true;
      }
      EXPECT_EQ(run.output, other->output) << "busy while the failure shows";
      answeredInFailureBox = raw.Arrived().size();
      return true;
    };
    // The client hears at once that its answer comes (so its wait does not
    // run out while the box shows), then the answer in its place.
    const std::vector<DdeFrame> answers = raw.Answers(6);
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_EQ(answers[0], (DdeFrame{DdeFrameType::Ack, 1, win::DDE_FACK, {}, {}}));
    EXPECT_EQ(answers[1], (DdeFrame{DdeFrameType::Pending, 2, 0, {}, {}}));
    EXPECT_EQ(answers[2], c.first);
    for (uint32_t seq = 3; seq <= 5; ++seq)
      EXPECT_EQ(answers[seq], (DdeFrame{DdeFrameType::Nack, seq, win::DMLERR_BUSY, {}, {}})) << seq;
    EXPECT_EQ(answeredInFailureBox, c.first.type == DdeFrameType::Nack ? 6u : 0u) << "refused as its failure shows";
    ASSERT_TRUE(other);
    EXPECT_EQ(other->output, "request Ort: nack 0x4001\n");
    EXPECT_EQ(std::count(serverLog.begin(), serverLog.end(), "execute " + std::string(c.command) + '\0'), 1);
    EXPECT_EQ(QmkDde({"kunden", "request", "Ort"}), "exit 0\nrequest Ort: Bonn\n");
  }
}

// A command that notes a failure and returns without a wait (its box comes
// later, from a posted notice) is refused, and the transactions the server
// serves until its loop waits again are busy: they show no second box
// before the first. Then the server serves again.
TEST_F(DdeExchange, AFailureWhoseBoxComesAfterItsCommandKeepsEveryoneBusyUntilTheLoopWaits) {
  RawClient raw("TESTDDE");
  ASSERT_GE(raw.fd(), 0);
  raw.Add(ConnectFrame("TESTDDE"));
  raw.Add(ExecuteFrame(2, std::string("noted", 6)));
  raw.Add(ExecuteFrame(3, std::string("[B]", 4)));
  raw.Add(DdeFrame{DdeFrameType::Request, 4, win::CF_TEXT, "Ort", {}});
  ASSERT_TRUE(raw.Push());
  const std::vector<DdeFrame> answers = raw.Answers(4);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[1], (DdeFrame{DdeFrameType::Nack, 2, win::DMLERR_NOTPROCESSED, {}, {}}));
  EXPECT_EQ(answers[2], (DdeFrame{DdeFrameType::Nack, 3, win::DMLERR_BUSY, {}, {}}));
  EXPECT_EQ(answers[3], (DdeFrame{DdeFrameType::Nack, 4, win::DMLERR_BUSY, {}, {}}));
  EXPECT_EQ(QmkDde({"kunden", "execute", "[B]", "request", "Ort"}), "exit 0\nexecute: ack\nrequest Ort: Bonn\n");
}

// qmkdde says on stderr in words what a nack means, and a transaction that
// meets a busy server is tried again for a while: a request sent while a
// box shows is answered once the box has closed.
TEST_F(DdeExchange, QmkddeSaysWhatANackMeansAndTriesABusyTransactionAgain) {
  const struct {
    std::string command;
    const char* said;
  } nacks[] = {{"Lieferanten request Ort", "connect: nack 0x400A\nqmkdde: connect: no such service or topic\n"},
               {"Kunden request Plz", "request Plz: nack 0x4009\nqmkdde: request Plz: refused by the server\n"}};
  for (const auto& n : nacks) {
    const auto run = zettest::RunChild({"/bin/sh", "-c", std::string(QMKDDE_PATH) + " TestDDE " + n.command + " 2>&1"});
    EXPECT_EQ(run.output, n.said) << n.command;
  }
  zettest::Child box({QMKDDE_PATH, "TESTDDE", "Kunden", "execute", "box"});
  std::optional<zettest::Child> waiting;
  waitOver = [&] {
    if (box.Output().empty()) return false;
    // The second client connects, and its request meets the box.
    const auto confirms = std::count(serverLog.begin(), serverLog.end(), "confirm");
    waiting.emplace(std::vector<std::string>{QMKDDE_PATH, "TESTDDE", "Kunden", "request", "Ort"});
    while (std::count(serverLog.begin(), serverLog.end(), "confirm") == confirms) win::WaitForWork();
    win::WaitForWork();
    return true;
  };
  EXPECT_EQ(box.Finish(), 3);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->Finish(), 0);
  EXPECT_EQ(waiting->Output(), "request Ort: Bonn\n");
}

// What a client sent before it closed its end is carried out, in order:
// one command, or three sent at once; only the answers go nowhere. Its
// requests are not run (their answers are all they are for): a client that
// pipelined 200 of them and went holds no one up for their sum.
TEST_F(DdeExchange, WhatAClientSentBeforeItClosedIsCarriedOutInOrder) {
  const std::vector<std::vector<std::string>> cases = {
      {"[NextRecord]"}, {"[A]", "[B]", "[C]"}, {"[A]", "Ort", "Ort", "[C]"}, std::vector<std::string>(200, "Ort")};
  for (const auto& commands : cases) {
    SCOPED_TRACE(commands.front() + " and " + std::to_string(commands.size() - 1) + " more");
    serverLog.clear();
    Log expected = {"connect Kunden TESTDDE", "confirm"};
    {
      UnreadingClient client("TESTDDE");
      ASSERT_GE(client.fd(), 0);
      client.Add(ConnectFrame("TESTDDE"));
      uint32_t seq = 2;
      for (const std::string& command : commands) {
        if (command.front() != '[') {
          client.AddRequests(seq, 1, command.c_str());
          continue;
        }
        client.Add(ExecuteFrame(seq++, command + std::string(1, '\0')));
        expected.push_back("execute " + command + std::string(1, '\0'));
      }
      ASSERT_TRUE(client.Push());
    }
    expected.push_back("disconnect");
    while (serverLog.empty() || serverLog.back() != "disconnect") win::WaitForWork();
    EXPECT_EQ(serverLog, expected);
  }
}

// A client that goes while one of its requests runs has the others it
// pipelined passed over in the same turn, and what else it sent carried
// out: the look after the request sees its end.
TEST_F(DdeExchange, AClientThatGoesWhileItsRequestRunsHasItsOtherRequestsPassedOver) {
  serverLog.clear();
  UnreadingClient client("TESTDDE");
  ASSERT_GE(client.fd(), 0);
  client.Add(ConnectFrame("TESTDDE"));
  uint32_t seq = 2;
  client.AddRequests(seq, 4, "Ort");
  client.Add(ExecuteFrame(seq, std::string("[A]", 4)));
  atRequest = [&] { shutdown(client.fd(), SHUT_RDWR); };
  ASSERT_TRUE(client.Push());
  while (serverLog.empty() || serverLog.back() != "disconnect") win::WaitForWork();
  EXPECT_EQ(serverLog, (Log{"connect Kunden TESTDDE", "confirm", "request Ort", "execute " + std::string("[A]", 4),
                            "disconnect"}));
}

// A connect names the service it is for: one that names another service
// (or none, or this one with a byte more) is refused and its connection
// closed; the name in any letter case is taken.
TEST_F(DdeExchange, AConnectThatNamesAnotherServiceIsRefused) {
  const struct {
    std::string name;
    bool taken;
  } cases[] = {{"Foo", false}, {"", false}, {"TESTDDE\x90", false}, {"TESTDD", false}, {"testdde", true},
               {"TESTDDE", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client("TESTDDE");
    ASSERT_GE(client.fd(), 0);
    client.Add(ConnectFrame(c.name));
    ASSERT_TRUE(client.Push());
    const std::vector<DdeFrame> answers = client.Answers(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].type, c.taken ? DdeFrameType::Ack : DdeFrameType::Nack);
    EXPECT_EQ(answers[0].format, c.taken ? win::DDE_FACK : win::DMLERR_NO_CONV_ESTABLISHED);
  }
  EXPECT_EQ(std::count(serverLog.begin(), serverLog.end(), "confirm"), 2);
}

// A client that floods the server with requests has a few served a turn
// like every other client: a second client's request, sent after 2,000 of
// the first one's, is served after no more than two turns' worth of them.
TEST_F(DdeExchange, AClientThatFloodsHasNoBiggerShareOfTheTurnsThanAnother) {
  UnreadingClient flood("TESTDDE");
  RawClient other("TESTDDE");
  ASSERT_GE(flood.fd(), 0);
  ASSERT_GE(other.fd(), 0);
  flood.Add(ConnectFrame("TESTDDE"));
  uint32_t seq = 2;
  flood.AddRequests(seq, 2000, "Ort");
  ASSERT_TRUE(flood.Push());
  other.Add(ConnectFrame("TESTDDE"));
  other.Add(DdeFrame{DdeFrameType::Request, 2, win::CF_TEXT, "Plz", {}});
  ASSERT_TRUE(other.Push());
  ASSERT_EQ(other.Answers(2).size(), 2u);
  const auto plz = std::find(serverLog.begin(), serverLog.end(), "request Plz");
  ASSERT_NE(plz, serverLog.end());
  EXPECT_LE(std::count(serverLog.begin(), plz, "request Ort"), std::ptrdiff_t(2 * ipc::kDdeFramesPerTurn));
}

// Requests pipelined by one client are served one a turn: between two of
// them every other client that is ready has its turn, so no one waits
// longer than one request.
TEST_F(DdeExchange, PipelinedRequestsOfOneClientLetEveryOtherClientInBetween) {
  RawClient first("TESTDDE"), second("TESTDDE");
  for (RawClient* c : {&first, &second}) ASSERT_TRUE(Connected(*c));
  uint32_t seq = 2;
  first.AddRequests(seq, 3, "A");
  second.Add(DdeFrame{DdeFrameType::Request, 2, win::CF_TEXT, "B", {}});
  ASSERT_TRUE(first.Push());
  ASSERT_TRUE(second.Push());
  ASSERT_EQ(first.Answers(4).size(), 4u);
  ASSERT_EQ(second.Answers(2).size(), 2u);
  const auto b = std::find(serverLog.begin(), serverLog.end(), "request B");
  ASSERT_NE(b, serverLog.end());
  EXPECT_LE(std::count(serverLog.begin(), b, "request A"), 2) << "the other came after one request, or two";
}

// The server keeps nothing per request it served: over 2,000 requests
// pipelined (and their answers read as they come) the heap the process
// uses stays where it was after the first 200.
TEST_F(DdeExchange, MemoryStaysFlatOverTwoThousandPipelinedRequests) {
  UnreadingClient client("TESTDDE");
  ASSERT_GE(client.fd(), 0);
  client.Add(ConnectFrame("TESTDDE"));
  ASSERT_TRUE(client.Push());
  ipc::DdeFrameReader reader;
  size_t answers = 0;
  const auto take = [&](size_t count) {
    while (answers < count) {
      if (!ipc::ReadDdeBytes(client.fd(), reader)) return false;
      for (std::optional<DdeFrame> f; (f = reader.Next());) ++answers;
      if (answers < count) win::WaitForWork();
    }
    return true;
  };
  ASSERT_TRUE(take(1));
  uint32_t seq = 2;
  size_t after200 = 0;
  for (int batch = 1; batch <= 10; ++batch) {
    client.AddRequests(seq, 200, batch % 2 ? "Ort" : "Plz");
    ASSERT_TRUE(client.Push());
    ASSERT_TRUE(take(1 + 200 * size_t(batch))) << batch;
    serverLog.clear();
    serverLog.shrink_to_fit();
    if (batch == 1) after200 = mallinfo2().uordblks;
  }
  EXPECT_LT(mallinfo2().uordblks, after200 + 16384) << "bytes in use after 2,000 requests, against after 200";
}

// Two clients that send without end and read nothing: the loop's queue
// (the user's key, a paint) comes after one client's turn, not after both.
// A message posted by the first request served stands for a key that
// arrives while the turns run.
TEST_F(DdeExchange, TheQueueIsServedAfterEachClientsTurnNotAfterAllOfThem) {
  UnreadingClient first("TESTDDE"), second("TESTDDE");
  ASSERT_GE(first.fd(), 0);
  ASSERT_GE(second.fd(), 0);
  uint32_t seq = 2;
  for (UnreadingClient* c : {&first, &second}) {
    c->Add(ConnectFrame("TESTDDE"));
    ASSERT_TRUE(c->Push());
  }
  while (std::count(serverLog.begin(), serverLog.end(), "confirm") < 2) win::WaitForWork();
  for (UnreadingClient* c : {&first, &second}) {
    c->AddRequests(seq, 200, "Ort");
    ASSERT_TRUE(c->Push());
  }
  const size_t before = serverLog.size();
  postAtRequest = true;
  win::MSG msg;
  while (!win::PeekMessage(&msg, nullptr, win::WM_USER, win::WM_USER, win::PM_REMOVE)) win::WaitForWork();
  const auto served = std::count(serverLog.begin() + std::ptrdiff_t(before), serverLog.end(), "request Ort");
  EXPECT_GE(served, 1);
  EXPECT_LE(served, std::ptrdiff_t(ipc::kDdeFramesPerTurn));
}

// The server holds a bounded number of connections and of bytes of frames
// being received: a client beyond the bytes is refused (its connection
// closed), while the others are served on; a client beyond the
// connections gets in, and the connection idle the longest gives way.
TEST_F(DdeExchange, ConnectionsAndHalfSentFramesBeyondTheLimitsAreRefused) {
  // Clients that each announce a frame of the largest size and send a part.
  const size_t fitting = ipc::kMaxDdeHeldBytes / (ipc::kDdeFrameHeader + ipc::kMaxDdeFramePayload);
  std::vector<std::unique_ptr<UnreadingClient>> halves;
  for (size_t i = 0; i < fitting + 3; ++i) {
    halves.push_back(std::make_unique<UnreadingClient>("TESTDDE"));
    ASSERT_GE(halves.back()->fd(), 0);
    halves.back()->Add(ConnectFrame("TESTDDE"));
    auto big = *ipc::EncodeDdeFrame(
        DdeFrame{DdeFrameType::Execute, 2, 0, "", std::vector<uint8_t>(ipc::kMaxDdeFramePayload - 4, 'x')});
    big.resize(1000);
    ASSERT_TRUE(halves.back()->Push());
    ASSERT_EQ(write(halves.back()->fd(), big.data(), big.size()), ssize_t(big.size()));
  }
  win::VirtualClock clock(1000);
  win::SetClock(&clock);
  RawClient probe("TESTDDE");
  ASSERT_GE(probe.fd(), 0);
  probe.Add(ConnectFrame("TESTDDE"));
  probe.Add(DdeFrame{DdeFrameType::Request, 2, win::CF_TEXT, "Ort", {}});
  ASSERT_TRUE(probe.Push());
  EXPECT_EQ(probe.Answers(2).size(), 2u) << "a small request is served";
  RawClient holder("TESTDDE");
  ASSERT_GE(holder.fd(), 0);
  holder.Add(ConnectFrame("TESTDDE"));
  holder.Add(DdeFrame{DdeFrameType::AdvStart, 2, win::CF_TEXT, "Ort", {}});
  ASSERT_TRUE(holder.Push());
  EXPECT_EQ(holder.Answers(2).size(), 2u) << "an advise link stands";
  size_t cut = 0;
  for (const auto& h : halves) cut += h->Cut();
  EXPECT_EQ(cut, 3u) << "those beyond the bytes' limit";

  // Connections: the server holds kMaxDdePeers at once; a new client is
  // refused while none has been idle for the bound. Then it gets in, and
  // of those idle that hold no advise link the one idle the longest (the
  // probe) gives way; the advise holder, idle longer, stays.
  halves.clear();
  while (std::count(serverLog.begin(), serverLog.end(), "disconnect") < std::ptrdiff_t(fitting + 3)) win::WaitForWork();
  std::vector<std::unique_ptr<RawClient>> peers;
  peers.push_back(nullptr);  // the advise holder holds one
  peers.push_back(nullptr);  // the probe holds one
  while (peers.size() < ipc::kMaxDdePeers) {
    auto peer = std::make_unique<RawClient>("TESTDDE");
    ASSERT_TRUE(Connected(*peer)) << peers.size();
    peers.push_back(std::move(peer));
  }
  const auto ends = std::count(serverLog.begin(), serverLog.end(), "disconnect");
  {
    RawClient early("TESTDDE");
    ASSERT_GE(early.fd(), 0);
    early.Add(ConnectFrame("TESTDDE"));
    ASSERT_TRUE(early.Push());
    while (!early.Cut()) win::WaitForWork();
    EXPECT_EQ(early.Received(), (std::vector<DdeFrame>{{DdeFrameType::Nack, 1, win::DMLERR_BUSY, {}, {}}}))
        << "refused busy: every conversation was in use";
  }
  EXPECT_EQ(QmkDde({"kunden", "request", "Ort"}), "exit 3\nconnect: nack 0x4001\n") << "qmkdde's busy code";
  clock.AdvanceTo(clock.Now() + ipc::kDdeIdleGivesWayMs);
  // Two new clients: the probe gives way to the first, the first of the
  // other peers (idle since its connect) to the second.
  std::vector<std::unique_ptr<RawClient>> newcomers;
  for (int i = 0; i < 2; ++i) {
    newcomers.push_back(std::make_unique<RawClient>("TESTDDE"));
    RawClient& beyond = *newcomers.back();
    ASSERT_GE(beyond.fd(), 0);
    beyond.Add(ConnectFrame("TESTDDE"));
    beyond.Add(DdeFrame{DdeFrameType::Request, 2, win::CF_TEXT, "Ort", {}});
    ASSERT_TRUE(beyond.Push());
    const auto answers = beyond.Answers(2);
    ASSERT_EQ(answers.size(), 2u) << i;
    EXPECT_EQ(answers[0].type, DdeFrameType::Ack);
    EXPECT_EQ(answers[1].type, DdeFrameType::Data);
  }
  EXPECT_TRUE(probe.Cut()) << "the probe was idle the longest";
  EXPECT_FALSE(holder.Cut()) << "an advise link keeps its conversation";
  EXPECT_TRUE(peers[2]->Cut()) << "then the first peer";
  for (size_t i = 3; i < peers.size(); ++i) EXPECT_FALSE(peers[i]->Cut()) << i;
  EXPECT_EQ(std::count(serverLog.begin(), serverLog.end(), "disconnect"), ends + 2);
  win::SetClock(nullptr);
}

// A request runs to its end and is answered by its whole value. While it
// runs, no other transaction is served. Those of other clients that come
// while it looks for the user's break wait for their turn after it, and
// are served then, until it has run for the hold: from then on they are
// answered busy at those looks, and a new client's connect is told busy
// (none gives up on a transaction that is carried out later). At a wait in
// it (a box of its expression) every transaction is busy, its own client's
// included, which are answered after its value, in order. Its own client's
// next requests are served once it is done.
TEST_F(DdeExchange, ARequestRunsWholeAndTheOthersWaitTheirTurnUntilItHasRunTheHold) {
  enum class Run { kShort, kBeyondTheHold, kBox };
  const struct {
    const char* name;
    Run run;
  } cases[] = {{"a request that runs 50 ms", Run::kShort},
               {"a request that runs beyond the hold", Run::kBeyondTheHold},
               {"a request that shows a box", Run::kBox}};
  win::VirtualClock clock(1000);
  win::SetClock(&clock);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool box = c.run == Run::kBox, held = c.run == Run::kShort;
    serverLog.clear();
    RawClient other("TESTDDE");
    ASSERT_TRUE(Connected(other));
    RawClient raw("TESTDDE");
    ASSERT_GE(raw.fd(), 0);
    raw.Add(ConnectFrame("TESTDDE"));
    raw.Add(DdeFrame{DdeFrameType::Request, 2, win::CF_TEXT, box ? "box" : "long", {}});
    raw.Add(DdeFrame{DdeFrameType::Request, 3, win::CF_TEXT, "Ort", {}});
    ASSERT_TRUE(raw.Push());
    std::optional<RawClient> newcomer;
    bool sent = false;
    std::chrono::steady_clock::time_point sentAt;
    waitOver = [&] {
      if (!sent) {
        other.Add(DdeFrame{DdeFrameType::Request, 2, win::CF_TEXT, "Ort", {}});
        other.Add(ExecuteFrame(3, std::string("[B]", 4)));
        sent = other.Push();
        sentAt = std::chrono::steady_clock::now();
        if (c.run == Run::kBeyondTheHold) {
          newcomer.emplace("TESTDDE");
          newcomer->Add(ConnectFrame("TESTDDE"));
          sent = sent && newcomer->Push();
          clock.AdvanceTo(clock.Now() + ipc::kDdeHoldMs);
        }
      }
      // The short request's own length: its looks meanwhile leave the
      // others waiting.
      if (held) return std::chrono::steady_clock::now() - sentAt >= std::chrono::milliseconds(50);
      int unread = 0;
      return other.Arrived().size() == 3 && (!newcomer || !newcomer->Arrived().empty()) &&
             (!box || (ioctl(raw.fd(), SIOCOUTQ, &unread) == 0 && unread == 0));
    };
    const std::vector<DdeFrame> answers = raw.Answers(box ? 4 : 3);
    ASSERT_EQ(answers.size(), box ? 4u : 3u);
    size_t at = 1;
    if (box) {
      EXPECT_EQ(answers[at++], (DdeFrame{DdeFrameType::Pending, 2, 0, {}, {}}));
    }
    EXPECT_EQ(answers[at++], (DdeFrame{DdeFrameType::Data, 2, win::CF_TEXT, {}, Bytes(std::string("Bonn", 5))}));
    EXPECT_EQ(answers[at++], box ? (DdeFrame{DdeFrameType::Nack, 3, win::DMLERR_BUSY, {}, {}})
                                 : (DdeFrame{DdeFrameType::Data, 3, win::CF_TEXT, {}, Bytes(std::string("Bonn", 5))}));
    const auto others = other.Answers(3);
    ASSERT_EQ(others.size(), 3u);
    if (held) {
      EXPECT_EQ(others[1], (DdeFrame{DdeFrameType::Data, 2, win::CF_TEXT, {}, Bytes(std::string("Bonn", 5))}));
      EXPECT_EQ(others[2], (DdeFrame{DdeFrameType::Ack, 3, win::DDE_FACK, {}, {}}));
    } else {
      EXPECT_EQ(others[1], (DdeFrame{DdeFrameType::Nack, 2, win::DMLERR_BUSY, {}, {}}));
      EXPECT_EQ(others[2], (DdeFrame{DdeFrameType::Nack, 3, win::DMLERR_BUSY, {}, {}}));
    }
    if (newcomer) {
      EXPECT_EQ(newcomer->Answers(1), (std::vector<DdeFrame>{{DdeFrameType::Nack, 1, win::DMLERR_BUSY, {}, {}}}))
          << "a connect beyond the hold is told busy";
    }
    EXPECT_EQ(std::count(serverLog.begin(), serverLog.end(), "request Ort"), box ? 0 : held ? 2 : 1);
    EXPECT_EQ(std::count(serverLog.begin(), serverLog.end(), std::string("execute [B]\0", 12)), held ? 1 : 0);
    EXPECT_EQ(QmkDde({"kunden", "request", "Ort"}), "exit 0\nrequest Ort: Bonn\n");
  }
  win::SetClock(nullptr);
}

// The user's own long run (a procedure from the menu) looks for the break
// as it goes: the clients' transactions wait for their turn after it until
// it has run the hold; from then on they are answered busy at its looks,
// and a new client's connect is told busy. Once the loop serves again,
// they are served.
TEST_F(DdeExchange, TheUsersOwnLongRunAnswersTheClientsBusyOnceItHasRunTheHold) {
  win::VirtualClock clock(1000);
  win::SetClock(&clock);
  RawClient other("TESTDDE");
  ASSERT_TRUE(Connected(other));
  other.Add(DdeFrame{DdeFrameType::Request, 2, win::CF_TEXT, "Ort", {}});
  ASSERT_TRUE(other.Push());
  // The run's looks, every 100 ms of its clock, for its first second.
  for (int look = 0; look < 10; ++look) {
    clock.AdvanceTo(clock.Now() + 100);
    win::DdeServeAtBreak();
  }
  EXPECT_EQ(other.Arrived().size(), 1u) << "within the hold the request waits for its turn";
  RawClient newcomer("TESTDDE");
  ASSERT_GE(newcomer.fd(), 0);
  newcomer.Add(ConnectFrame("TESTDDE"));
  ASSERT_TRUE(newcomer.Push());
  // The run goes on beyond the hold (looks of a real run come every few
  // milliseconds); a run that answers no one fails here, not hangs.
  const uint64_t beyond = clock.Now() + ipc::kDdeHoldMs;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((other.Arrived().size() < 2 || newcomer.Arrived().empty()) && std::chrono::steady_clock::now() < giveUp) {
    if (clock.Now() < beyond) clock.AdvanceTo(clock.Now() + 100);
    win::DdeServeAtBreak();
  }
  ASSERT_EQ(other.Arrived().size(), 2u) << "answered at the run's looks";
  ASSERT_EQ(newcomer.Arrived().size(), 1u) << "the connect answered at the run's looks";
  EXPECT_EQ(other.Arrived()[1], (DdeFrame{DdeFrameType::Nack, 2, win::DMLERR_BUSY, {}, {}}));
  EXPECT_EQ(newcomer.Arrived()[0], (DdeFrame{DdeFrameType::Nack, 1, win::DMLERR_BUSY, {}, {}}));
  EXPECT_EQ(std::count(serverLog.begin(), serverLog.end(), "request Ort"), 0);
  // The run is over: the loop serves again.
  other.Add(DdeFrame{DdeFrameType::Request, 3, win::CF_TEXT, "Ort", {}});
  ASSERT_TRUE(other.Push());
  ASSERT_EQ(other.Answers(3).size(), 3u);
  EXPECT_EQ(other.Answers(3)[2], (DdeFrame{DdeFrameType::Data, 3, win::CF_TEXT, {}, Bytes(std::string("Bonn", 5))}));
  win::SetClock(nullptr);
}

// A command that shows a question keeps serving the others; a command of
// another client that fails inside it (its box shown and closed) is that
// command's failure only: once its box has gone, the others are served
// again while the question still waits, and the first command is not
// refused for it.
TEST_F(DdeExchange, AnotherClientsFailureInsideAQuestionIsBusyOnlyWhileItsBoxShows) {
  RawClient first("TESTDDE"), second("TESTDDE"), third("TESTDDE");
  for (RawClient* c : {&first, &second, &third}) ASSERT_TRUE(Connected(*c));
  first.Add(ExecuteFrame(2, std::string("wait", 5)));
  ASSERT_TRUE(first.Push());
  // The loops look at the clients' sockets at each tick.
  const win::UINT_PTR ticks = win::SetTimer(nullptr, 0, 5, [](win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {});
  int step = 0;
  std::vector<DdeFrame> inBox, afterBox;
  waitOver = [&] {
    switch (step) {
      case 0:  // in the question: the second client's command fails
        second.Add(ExecuteFrame(2, std::string("box", 4)));
        step = second.Push() ? 1 : 9;
        return false;
      case 1:  // in the failure's box: the third is busy
        if (second.Arrived().size() < 2) return false;
        third.Add(DdeFrame{DdeFrameType::Request, 2, win::CF_TEXT, "Ort", {}});
        step = third.Push() ? 2 : 9;
        return false;
      case 2:
        if (third.Arrived().size() < 2) return false;
        inBox = third.Arrived();
        step = 3;
        return true;  // the failure's box closes
      case 3:  // in the question again: the third is served
        third.Add(DdeFrame{DdeFrameType::Request, 3, win::CF_TEXT, "Ort", {}});
        step = third.Push() ? 4 : 9;
        return false;
      case 4:
        if (third.Arrived().size() < 3) return false;
        afterBox = third.Arrived();
        step = 5;
        return true;  // the question is answered
      default:
        return true;
    }
  };
  const auto answers = first.Answers(2);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], (DdeFrame{DdeFrameType::Ack, 2, win::DDE_FACK, {}, {}}));
  EXPECT_EQ(step, 5);
  ASSERT_EQ(second.Arrived().size(), 2u);
  EXPECT_EQ(second.Arrived()[1], (DdeFrame{DdeFrameType::Nack, 2, win::DMLERR_NOTPROCESSED, {}, {}}));
  ASSERT_EQ(inBox.size(), 2u);
  EXPECT_EQ(inBox[1], (DdeFrame{DdeFrameType::Nack, 2, win::DMLERR_BUSY, {}, {}})) << "busy while the box shows";
  ASSERT_EQ(afterBox.size(), 3u);
  EXPECT_EQ(afterBox[2], (DdeFrame{DdeFrameType::Data, 3, win::CF_TEXT, {}, Bytes(std::string("Bonn", 5))}))
      << "and no longer";
  win::KillTimer(nullptr, ticks);
}

// Commands that each wait as a question does nest inside one another only
// as deep as the program goes; those beyond are answered busy, not run.
TEST_F(DdeExchange, CommandsNestInsideQuestionsOnlyToTheDepthTheProgramGoes) {
  RawClient raw("TESTDDE");
  ASSERT_GE(raw.fd(), 0);
  raw.Add(ConnectFrame("TESTDDE"));
  const uint32_t beyond = 6, count = uint32_t(win::kMaxDdeExecuteDepth) + beyond;
  for (uint32_t seq = 2; seq < count + 2; ++seq) raw.Add(ExecuteFrame(seq, std::string("wait", 5)));
  ASSERT_TRUE(raw.Push());
  const win::UINT_PTR ticks = win::SetTimer(nullptr, 0, 5, [](win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {});
  waitOver = [&] { return raw.Arrived().size() > count; };
  const auto answers = raw.Answers(count + 1);
  ASSERT_EQ(answers.size(), count + 1);
  EXPECT_EQ(std::count_if(answers.begin(), answers.end(), [](const DdeFrame& f) { return f.type == DdeFrameType::Ack; }),
            std::ptrdiff_t(win::kMaxDdeExecuteDepth) + 1);
  EXPECT_EQ(std::count_if(answers.begin(), answers.end(),
                          [](const DdeFrame& f) { return f.type == DdeFrameType::Nack && f.format == win::DMLERR_BUSY; }),
            std::ptrdiff_t(beyond));
  EXPECT_EQ(std::count(serverLog.begin(), serverLog.end(), "waited"), std::ptrdiff_t(win::kMaxDdeExecuteDepth));
  win::KillTimer(nullptr, ticks);
}

// A client whose answer the server holds (a box of its command waits for
// the user) waits for it beyond its time-out.
TEST(dde_client, AClientWaitsBeyondItsTimeOutWhileTheServerHoldsItsAnswer) {
  char pattern[] = "/tmp/qdde.XXXXXX";
  const std::string runtime = mkdtemp(pattern);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  std::string path;
  const int listener = ipc::ListenDdeEndpoint("HOLDER", path);
  ASSERT_GE(listener, 0);
  constexpr win::DWORD kTimeoutMs = 50;
  std::thread server([&] {
    pollfd p{listener, POLLIN, 0};
    poll(&p, 1, 10000);
    const int fd = ipc::AcceptDdePeer(listener);
    if (fd < 0) return;
    ipc::DdeFrameReader reader;
    const auto next = [&] {
      for (;;) {
        if (auto f = reader.Next()) return *f;
        ipc::WaitDdeReadable(fd, 10000);
        if (!ipc::ReadDdeBytes(fd, reader)) return DdeFrame{DdeFrameType::Disconnect, 0, 0, {}, {}};
      }
    };
    const DdeFrame connect = next();
    ipc::SendDdeFrame(fd, {DdeFrameType::Ack, connect.seq, win::DDE_FACK, {}, {}});
    const DdeFrame execute = next();
    ipc::SendDdeFrame(fd, {DdeFrameType::Pending, execute.seq, 0, {}, {}});
    // The user closes the box long after the client's time-out.
    std::this_thread::sleep_for(std::chrono::milliseconds(8 * kTimeoutMs));
    ipc::SendDdeFrame(fd, {DdeFrameType::Ack, execute.seq, win::DDE_FACK, {}, {}});
    next();
    close(fd);
  });
  win::DWORD client = 0;
  ASSERT_EQ(win::DdeInitialize(&client, [](win::UINT, win::UINT, win::HCONV, win::HSZ, win::HSZ, win::HDDEDATA, uintptr_t,
                                           uintptr_t) { return win::HDDEDATA(); }, 0, 0), 0u);
  const win::HSZ service = win::DdeCreateStringHandle(client, "HOLDER", win::CP_WINANSI);
  const win::HSZ topic = win::DdeCreateStringHandle(client, "Kunden", win::CP_WINANSI);
  const win::HCONV conv = win::DdeConnect(client, service, topic, nullptr);
  EXPECT_TRUE(conv);
  win::DWORD result = 0;
  const uint8_t command[] = "[B]";
  EXPECT_TRUE(win::DdeClientTransaction(command, sizeof command, conv, win::HSZ(), 0, win::XTYP_EXECUTE, kTimeoutMs, &result));
  EXPECT_EQ(result, win::DDE_FACK);
  win::DdeDisconnect(conv);
  server.join();
  win::DdeFreeStringHandle(client, service);
  win::DdeFreeStringHandle(client, topic);
  win::DdeUninitialize(client);
  ipc::CloseDdeEndpoint(listener, path);
  std::filesystem::remove_all(runtime);
}

// A thread timer that only keeps a virtual clock moving.
void Tick(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {}

// A conversation the server ends while its client takes none of what waits
// for it (and never closes) keeps its socket no longer than the bound.
TEST_F(DdeExchange, AnEndedConversationWhoseClientTakesNothingIsClosedAfterTheBound) {
  win::VirtualClock clock(1000);
  win::SetClock(&clock);
  const win::UINT_PTR ticks = win::SetTimer(nullptr, 0, 500, Tick);
  ort = std::string(60000, 'o');
  UnreadingClient stuck("TESTDDE");
  ASSERT_GE(stuck.fd(), 0);
  const int small = 1024;
  setsockopt(stuck.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  stuck.Add(ConnectFrame("TESTDDE"));
  uint32_t seq = 2;
  stuck.AddRequests(seq, 20, "Ort");
  ASSERT_TRUE(stuck.Push());
  while (std::count(serverLog.begin(), serverLog.end(), "request Ort") < 20) win::WaitForWork();
  ASSERT_TRUE(win::DdeDisconnect(serverConv));
  const uint64_t ended = clock.Now();
  EXPECT_FALSE(stuck.Cut()) << "what waits for the client may still go";
  while (!stuck.Cut()) {
    ASSERT_LT(clock.Now(), ended + 10 * ipc::kDdeClosingMs) << "never closed";
    win::MSG msg;
    if (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessage(&msg);
    else win::WaitForWork();
  }
  EXPECT_GE(clock.Now(), ended + ipc::kDdeClosingMs);
  win::KillTimer(nullptr, ticks);
  win::SetClock(nullptr);
}
