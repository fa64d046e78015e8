// The DDE service's latency over the socket against its budget. A second
// process serves the runtime's DDE service over a table of 1,000 articles
// (a data window stand-in whose command steps to the next record); this
// process is the client. Measured per change: a request of a field's value
// (round trip), and the advise that a change of the record sends (from the
// command that changes it to the new value's arrival). The peer is
// qmkdde-peer, the smallest server over the same transport: its request
// round trip is printed beside ours. An advise must arrive within one
// 60 Hz frame (16.7 ms), so a client can show every change as it happens;
// the median and the worst of the runs are printed, and every value is
// checked. The request round trip is measured again beside a client of raw
// frames that has sent 20,000 requests and reads none of the answers (a
// client that hangs). The measuring starts once the server has taken every
// one of those requests (none waits in that client's socket any more), so
// it measures the server's loop with a peer beside it whose answers pile up
// unread, not how far the server still is from the end of that client's
// backlog (which made the median depend on when the measuring began): the
// server must not wait for it, so the ratio of the two medians stays near
// 1. That client is then driven on until the server cuts it off, and the
// requests it took are printed. The servers'
// start is waited for as long as they live (the server of the service says
// when it is registered), so a loaded machine slows the start but never
// fails the run.
//
//   dde_bench [changes [directory]]
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <linux/sockios.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_support.h"
#include "engine/interface/include/zetcore.h"
#include "platform/ipc/ddeframe.h"
#include "platform/ipc/ddeml.h"
#include "platform/ipc/ddesocket.h"
#include "platform/win/backend.h"
#include "platform/win/message.h"
#include "runtime/data/zetdatasrc.h"
#include "runtime/services/zetdde.h"

extern char** environ;

namespace {

constexpr int kRecords = 1000;
constexpr double kBudgetMs = 1000.0 / 60.0;
constexpr win::DWORD kTimeoutMs = 5000;
// How long a server may take to start on a loaded machine.
constexpr int kStartMs = 120000;

void ArticleFields(int32_t field, ZetFieldDef* def, uint32_t) {
  static const struct {
    const char* name;
    uint16_t type, parameter;
  } defs[] = {{"NAME", 1, 40}, {"MENGE", 2, 0}};
  std::strcpy(def->name, defs[field - 1].name);
  def->type = defs[field - 1].type;
  def->parameter = defs[field - 1].parameter;
}

std::string ArticleName(int i) { return "Artikel " + std::to_string(i); }

void MakeTable(const std::string& path) {
  if (const int32_t made = ZetRltnCreate(path.c_str(), "", 0, 2, 2, ArticleFields, 0, 0); made != 0)
    bench::Fail("ZetRltnCreate", made);
  const int32_t relation = ZetRltnOpen(path.c_str(), "", 0, 15);
  if (relation <= 0) bench::Fail("ZetRltnOpen", relation);
  const int32_t cursor = ZetTableCreate(relation);
  for (int i = 0; i < kRecords; ++i) {
    ZetTableAppend(cursor);
    ZetTableSetStr(cursor, "NAME", ArticleName(i).c_str());
    ZetTableSetStr(cursor, "MENGE", std::to_string(i).c_str());
    if (const int32_t r = ZetTableAppendConfirm(cursor); r != 0) bench::Fail("ZetTableAppendConfirm", r);
  }
  ZetTableDelete(cursor);
  ZetRltnCloseAll();
}

// The server side: a data window whose every command steps to the next
// record (from the last back to the first).
class SteppingWindow : public shell::TDdeDataWindow, public shell::TDdeWindowFinder {
 public:
  explicit SteppingWindow(int32_t relation) : source_(relation) {}
  bool DdeExecute(const char*) override {
    if (source_.MoveTo(-3) < 0) source_.MoveTo(-1);
    return true;
  }
  void ChangeDdeConvCount(bool) override {}
  dataviews::TDataSource* GetDataSource() override { return &source_; }
  TDdeDataWindow* FindDataWindow(const char*) override { return this; }

 private:
  dataviews::TZetDataSource source_;
};

// Serves until the client closes the pipe quit; a byte on ready tells the
// client that the service is registered.
[[noreturn]] void Serve(const std::string& table, int quit, int ready) {
  const int32_t relation = ZetRltnOpen(table.c_str(), "", 0, 15);
  if (relation <= 0) bench::Fail("ZetRltnOpen", relation);
  {
    SteppingWindow window(relation);
    shell::TZetDdeService service("QMKBENCH", window);
    if (service.Status != 0) bench::Fail("TZetDdeService", service.Status);
    if (write(ready, "r", 1) != 1) bench::Fail("ready", errno);
    close(ready);
    bool running = true;
    win::AddWaitSource(quit, [&] {
      char byte;
      if (read(quit, &byte, 1) <= 0) running = false;
    });
    while (running) win::WaitDefault(-1);
  }
  ZetRltnCloseAll();
  std::_Exit(0);
}

// The client side.
win::DWORD instance = 0;
int advised = 0;
std::string lastAdvise;
bench::Clock::time_point advisedAt;

win::HDDEDATA Callback(win::UINT type, win::UINT, win::HCONV, win::HSZ, win::HSZ, win::HDDEDATA data, uintptr_t,
                       uintptr_t) {
  if (type != win::XTYP_ADVDATA) return nullptr;
  advisedAt = bench::Clock::now();
  win::DWORD size = 0;
  const uint8_t* bytes = win::DdeAccessData(data, &size);
  lastAdvise.assign(reinterpret_cast<const char*>(bytes), size);
  lastAdvise.resize(std::strlen(lastAdvise.c_str()));
  ++advised;
  return win::HDDEDATA(win::DDE_FACK);
}

// Fails when the process has ended (it is then reaped).
void FailIfEnded(pid_t pid, const char* what) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid)
    bench::Fail((std::string(what) + " ended before it served").c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

// Waits for the server's byte on ready: it has registered its service. The
// server failing on the way is told as such, not as a connect that failed.
void AwaitReady(int ready, pid_t server) {
  pollfd p{ready, POLLIN, 0};
  char byte;
  if (poll(&p, 1, kStartMs) != 1 || read(ready, &byte, 1) != 1) {
    FailIfEnded(server, "the server");
    bench::Fail("the server did not register its service in time", kStartMs);
  }
  close(ready);
}

// Connects to a service of a process that may still be starting: tried
// again until the process has registered it, as long as the process lives.
win::HCONV Connect(const char* service, const char* topic, pid_t owner) {
  const win::HSZ s = win::DdeCreateStringHandle(instance, service, win::CP_WINANSI);
  const win::HSZ t = win::DdeCreateStringHandle(instance, topic, win::CP_WINANSI);
  win::HCONV conv;
  const bench::Clock::time_point start = bench::Clock::now();
  while (!(conv = win::DdeConnect(instance, s, t, nullptr)) && bench::SecondsSince(start) * 1000 < kStartMs) {
    FailIfEnded(owner, service);
    usleep(10000);
  }
  win::DdeFreeStringHandle(instance, s);
  win::DdeFreeStringHandle(instance, t);
  if (!conv) bench::Fail((std::string("DdeConnect ") + service).c_str(), long(win::DdeGetLastError(instance)));
  return conv;
}

std::string Request(win::HCONV conv, win::HSZ item) {
  const win::HDDEDATA data =
      win::DdeClientTransaction(nullptr, 0, conv, item, win::CF_TEXT, win::XTYP_REQUEST, kTimeoutMs, nullptr);
  if (!data) bench::Fail("request", long(win::DdeGetLastError(instance)));
  win::DWORD size = 0;
  const uint8_t* bytes = win::DdeAccessData(data, &size);
  std::string text(reinterpret_cast<const char*>(bytes), size);
  text.resize(std::strlen(text.c_str()));
  win::DdeFreeDataHandle(data);
  return text;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Request round trips of an item: their times in ms; every answer is checked.
std::vector<double> TimeRequests(win::HCONV conv, const char* itemName, int count, const std::string& expected) {
  const win::HSZ item = win::DdeCreateStringHandle(instance, itemName, win::CP_WINANSI);
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    const bench::Clock::time_point start = bench::Clock::now();
    const std::string text = Request(conv, item);
    ms.push_back(bench::SecondsSince(start) * 1000.0);
    if (text != expected) bench::Fail(("request answered \"" + text + "\"").c_str(), i);
  }
  win::DdeFreeStringHandle(instance, item);
  return ms;
}

// A client of raw frames that reads none of its answers: it connects on
// the topic and sends 20,000 requests, and once the server has taken them
// all (the bytes its socket holds unread by the server, SIOCOUTQ, are none)
// sets sent; it then waits for go and sends on until the server cuts it off
// (then cut is set); requests counts what it sent.
struct UnreadingClient {
  std::atomic<bool> sent{false}, go{false}, cut{false};
  uint32_t requests = 0;
  std::thread thread;

  bool Send(int fd, int count, bool connect) {
    std::vector<uint8_t> bytes;
    const auto add = [&](const ipc::DdeFrame& frame) {
      const auto encoded = ipc::EncodeDdeFrame(frame);
      bytes.insert(bytes.end(), encoded->begin(), encoded->end());
    };
    if (connect) add({ipc::DdeFrameType::Connect, 1, 0, "Artikel", {'Q', 'M', 'K', 'B', 'E', 'N', 'C', 'H'}});
    for (int i = 0; i < count; ++i) add({ipc::DdeFrameType::Request, 2 + requests++, win::CF_TEXT, "NAME", {}});
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }
  void Start() {
    thread = std::thread([this] {
      const int fd = ipc::ConnectDdeEndpoint("QMKBENCH");
      if (fd < 0) bench::Fail("connect of the client that reads nothing", errno);
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      const int small = 1024;
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      bool open = Send(fd, 20000, true);
      // The socket tells no moment when the server has read it empty: its
      // count is looked at until it is.
      for (int unread = 1; open && unread > 0;) {
        if (ioctl(fd, SIOCOUTQ, &unread) != 0) bench::Fail("SIOCOUTQ", errno);
        if (unread > 0) usleep(100);
      }
      sent = true;
      sent.notify_one();
      go.wait(false);
      while (open && requests < 50000000) open = Send(fd, 1000, false);
      cut = !open;
      close(fd);
    });
  }
};

// The peer runs until its standard input, the pipe written to input, closes.
pid_t SpawnPeer(int& input) {
  int fds[2];
  if (pipe(fds) != 0) bench::Fail("pipe", errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  // Its line per transaction is not wanted here.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char program[] = QMKDDE_PEER_PATH, name[] = "QMKPEER";
  char* argv[] = {program, name, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) bench::Fail("posix_spawn qmkdde-peer", errno);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  input = fds[1];
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, "[changes [directory]]", {}, {"#changes", "directory"});
  const int changes = int(args.Number("changes", 500));
  bench::WorkDirectory work(args.Text("directory"), "dde_bench");
  setenv("XDG_RUNTIME_DIR", work.path().c_str(), 1);
  const std::string table = work.path() + "/ARTIKEL.DAT";
  MakeTable(table);
  int pipeFds[2], readyFds[2];
  if (pipe(pipeFds) != 0 || pipe(readyFds) != 0) bench::Fail("pipe", errno);
  const pid_t server = fork();
  if (server < 0) bench::Fail("fork", errno);
  if (server == 0) {
    close(pipeFds[1]);
    close(readyFds[0]);
    Serve(table, pipeFds[0], readyFds[1]);
  }
  close(pipeFds[0]);
  close(readyFds[1]);
  int peerInput = -1;
  const pid_t peer = SpawnPeer(peerInput);

  if (win::DdeInitialize(&instance, Callback, win::APPCLASS_STANDARD, 0) != win::DMLERR_NO_ERROR)
    bench::Fail("DdeInitialize", -1);
  AwaitReady(readyFds[0], server);
  const win::HCONV ours = Connect("QMKBENCH", "Artikel", server), theirs = Connect("QMKPEER", "System", peer);
  const std::vector<double> ourRequests = TimeRequests(ours, "NAME", changes, ArticleName(0));
  const std::vector<double> peerRequests = TimeRequests(theirs, "Name", changes, "System:Name");

  UnreadingClient stuck;
  stuck.Start();
  stuck.sent.wait(false);
  const std::vector<double> besideStuck = TimeRequests(ours, "NAME", changes, ArticleName(0));
  stuck.go = true;
  stuck.go.notify_one();
  stuck.thread.join();
  if (!stuck.cut) bench::Fail("the client that reads nothing was never cut off", long(stuck.requests));

  const win::HSZ name = win::DdeCreateStringHandle(instance, "NAME", win::CP_WINANSI);
  if (!win::DdeClientTransaction(nullptr, 0, ours, name, win::CF_TEXT, win::XTYP_ADVSTART, kTimeoutMs, nullptr))
    bench::Fail("advise start", long(win::DdeGetLastError(instance)));
  std::vector<double> advises;
  const char command[] = "[weiter]";
  for (int i = 1; i <= changes; ++i) {
    const int before = advised;
    const bench::Clock::time_point start = bench::Clock::now();
    if (!win::DdeClientTransaction(reinterpret_cast<const uint8_t*>(command), sizeof command, ours, nullptr, 0,
                                   win::XTYP_EXECUTE, kTimeoutMs, nullptr))
      bench::Fail("execute", long(win::DdeGetLastError(instance)));
    while (advised == before && bench::SecondsSince(start) < 5) win::WaitDefault(1);
    if (advised != before + 1) bench::Fail("advise count", advised - before);
    advises.push_back(std::chrono::duration<double, std::milli>(advisedAt - start).count());
    if (lastAdvise != ArticleName(i % kRecords)) bench::Fail(("advise brought \"" + lastAdvise + "\"").c_str(), i);
  }
  win::DdeClientTransaction(nullptr, 0, ours, name, win::CF_TEXT, win::XTYP_ADVSTOP, kTimeoutMs, nullptr);
  win::DdeFreeStringHandle(instance, name);
  win::DdeDisconnect(ours);
  win::DdeDisconnect(theirs);
  win::DdeUninitialize(instance);
  close(pipeFds[1]);
  close(peerInput);
  int status = 0;
  waitpid(peer, &status, 0);
  waitpid(server, &status, 0);

  const double worst = *std::max_element(advises.begin(), advises.end());
  std::printf("request round trip: %.3f ms median, %.3f ms worst (qmkdde-peer %.3f ms median), %d requests\n",
              Median(ourRequests), *std::max_element(ourRequests.begin(), ourRequests.end()), Median(peerRequests),
              changes);
  std::printf("request beside a client that reads nothing: %.3f ms median, %.3f ms worst (it was cut off after "
              "%u requests), ratio %.2f\n",
              Median(besideStuck), *std::max_element(besideStuck.begin(), besideStuck.end()), stuck.requests,
              Median(besideStuck) / Median(ourRequests));
  std::printf("advise per change: %.3f ms median, %.3f ms worst (budget %.1f ms) %s\n", Median(advises), worst,
              kBudgetMs, worst < kBudgetMs ? "ok" : "OVER BUDGET");
  return 0;
}
