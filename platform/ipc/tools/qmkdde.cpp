// qmkdde: a DDE client on the command line, for trying a server by hand and
// for tests that talk to a server from a second process.
//
//   qmkdde SERVICE TOPIC ACTION [ACTION ...]
//   qmkdde --help
//
// Actions run in order on one conversation:
//   execute TEXT       execute the command TEXT (sent with its NUL)
//   request ITEM       request ITEM as text
//   poke ITEM VALUE    poke VALUE (with its NUL) as text
//   advise ITEM        start an advise link on ITEM
//   unadvise ITEM      stop it
//   wait N             take advise data until N have come (30 s at most;
//                      the wait ends at once when the server ends the
//                      conversation, closing the window of its topic)
//
// Every action prints one line: "<action> <item>: ack", "... nack 0xNNNN" or,
// for a request, "request ITEM: <text>"; advise data print
// "data ITEM: <text>"; a wait prints "wait: <data taken>". A nack is said in
// words on stderr as well ("qmkdde: execute: busy, try again"). A
// transaction the server answers busy (a box of the program is open) is
// tried again for kBusyRetryMs before its nack is printed. The command line
// and the output are UTF-8; what goes to the server and comes from it is
// Windows-1252. The whole command line is checked before anything is sent:
// an unknown action, an action without its arguments, a wait for no number,
// or an argument holding a character Windows-1252 lacks (or bytes that are
// no UTF-8; a "?" in its place would be stored, or searched for, as if the
// caller had meant it) is refused with a message on stderr (naming the
// argument, and the character and its place) and nothing is sent. Exit code
// 0 when every action was taken, 1 on such a usage error, 2 when the connect
// was refused (no server of that name, or no topic), 3 when the server
// refused a transaction (a nack; the actions after it still ran) or was busy
// at the connect (all its conversations taken, or a long run of the program
// going on; tried again as a busy transaction is), 4 when a
// wait ended with fewer data than it waited for (and nothing was refused).
// "--help" prints the usage on stdout and ends with 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/ipc/ddeml.h"
#include "platform/win/backend.h"

namespace {

constexpr win::DWORD kTimeoutMs = 30000;
// How long a transaction answered busy is tried again, and how often.
constexpr int kBusyRetryMs = 1000, kBusyPauseMs = 50;
int received = 0;
bool ended = false;  // the server ended the conversation
win::DWORD instance = 0;

constexpr int kRefused = 3;
constexpr int kShort = 4;
bool refused = false;

// The text of data from the server, up to its NUL, as UTF-8.
std::string Text(const uint8_t* bytes, win::DWORD size) {
  std::string text(reinterpret_cast<const char*>(bytes), size);
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return platform::Cp1252ToUtf8(text);
}

win::HDDEDATA Callback(win::UINT type, win::UINT, win::HCONV, win::HSZ, win::HSZ item, win::HDDEDATA data, uintptr_t,
                       uintptr_t) {
  if (type == win::XTYP_DISCONNECT) ended = true;
  if (type != win::XTYP_ADVDATA) return nullptr;
  char name[256];
  win::DWORD size = 0;
  const uint8_t* bytes = win::DdeAccessData(data, &size);
  win::DdeQueryString(instance, item, name, sizeof name, win::CP_WINANSI);
  std::printf("data %s: %s\n", platform::Cp1252ToUtf8(name).c_str(), Text(bytes, size).c_str());
  std::fflush(stdout);
  ++received;
  return win::HDDEDATA(win::DDE_FACK);
}

// What a nack's error means, in words.
const char* Meaning(win::UINT error) {
  switch (error) {
    case win::DMLERR_BUSY: return "busy, try again";
    case win::DMLERR_NO_CONV_ESTABLISHED: return "no such service or topic";
    case win::DMLERR_NOTPROCESSED: return "refused by the server";
    case win::DMLERR_SERVER_DIED: return "the server has ended the conversation";
    case win::DMLERR_ADVACKTIMEOUT:
    case win::DMLERR_DATAACKTIMEOUT:
    case win::DMLERR_EXECACKTIMEOUT:
    case win::DMLERR_POKEACKTIMEOUT:
    case win::DMLERR_UNADVACKTIMEOUT: return "no answer in time";
    case win::DMLERR_INVALIDPARAMETER: return "not a valid transaction";
    default: return "failed";
  }
}

void Report(const char* action, const char* item, bool ok, win::UINT error) {
  refused = refused || !ok;
  if (ok) {
    std::printf("%s%s%s: ack\n", action, item ? " " : "", item ? item : "");
    return;
  }
  std::printf("%s%s%s: nack 0x%04X\n", action, item ? " " : "", item ? item : "", error);
  std::fflush(stdout);
  std::fprintf(stderr, "qmkdde: %s%s%s: %s\n", action, item ? " " : "", item ? item : "", Meaning(error));
}

// Runs the transaction, and again while the server answers busy, for
// kBusyRetryMs at most; its answer, and the error in *error.
win::HDDEDATA Transact(const uint8_t* data, win::DWORD size, win::HCONV conv, win::HSZ item, win::UINT format,
                       win::UINT type, win::UINT* error) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyRetryMs);
  for (;;) {
    win::DWORD result = 0;
    const win::HDDEDATA answer = win::DdeClientTransaction(data, size, conv, item, format, type, kTimeoutMs, &result);
    *error = answer ? 0 : win::DdeGetLastError(instance);
    if (*error != win::DMLERR_BUSY || std::chrono::steady_clock::now() >= until) return answer;
    // Advise data that come meanwhile are taken.
    win::WaitDefault(kBusyPauseMs);
  }
}

constexpr const char* kUsage =
    "usage: qmkdde SERVICE TOPIC ACTION [ACTION ...]\n"
    "actions, run in order on one conversation:\n"
    "  execute TEXT      execute the command TEXT\n"
    "  request ITEM      request ITEM as text\n"
    "  poke ITEM VALUE   poke VALUE as text\n"
    "  advise ITEM       start an advise link on ITEM\n"
    "  unadvise ITEM     stop it\n"
    "  wait N            take advise data until N have come (30 s at most)\n"
    "exit code: 0 all taken, 1 usage error, 2 connect refused, 3 a transaction refused or busy,\n"
    "           4 a wait ended with fewer data\n";

// The number of arguments an action takes; -1 for no action.
int ArgumentsOf(const std::string& action) {
  if (action == "poke") return 2;
  for (const char* one : {"execute", "request", "advise", "unadvise", "wait"})
    if (action == one) return 1;
  return -1;
}

// Whether the text is a count of advise data: digits only, at most 9.
bool IsCount(const char* text) {
  const size_t n = std::strlen(text);
  return n > 0 && n <= 9 && std::strspn(text, "0123456789") == n;
}

// The first fault of the command line, on stderr: false when there is one.
bool CheckArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (const auto lacking = platform::FirstLackingInCp1252(argv[i])) {
      char code[16] = "no UTF-8";
      if (lacking->code != 0) std::snprintf(code, sizeof code, "U+%04X", unsigned(lacking->code));
      std::fprintf(stderr, "qmkdde: argument %d \"%s\": character %zu (%s%s%s%s) has no Windows-1252 form\n", i,
                   argv[i], lacking->place, code, lacking->code != 0 ? " \"" : "",
                   lacking->code != 0 ? lacking->bytes.c_str() : "", lacking->code != 0 ? "\"" : "");
      return false;
    }
  }
  for (int i = 3; i < argc; ++i) {
    const int wanted = ArgumentsOf(argv[i]);
    if (wanted < 0) {
      std::fprintf(stderr, "qmkdde: argument %d \"%s\": no action\n%s", i, argv[i], kUsage);
      return false;
    }
    if (i + wanted >= argc) {
      std::fprintf(stderr, "qmkdde: argument %d \"%s\": takes %s\n%s", i, argv[i],
                   wanted == 2 ? "two arguments" : "an argument", kUsage);
      return false;
    }
    if (std::strcmp(argv[i], "wait") == 0 && !IsCount(argv[i + 1])) {
      std::fprintf(stderr, "qmkdde: argument %d \"%s\": wait takes a number of data\n", i + 1, argv[i + 1]);
      return false;
    }
    i += wanted;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 4) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  if (!CheckArguments(argc, argv)) return 1;
  if (win::DdeInitialize(&instance, Callback, win::APPCLASS_STANDARD, 0) != win::DMLERR_NO_ERROR) return 1;
  const win::HSZ service = win::DdeCreateStringHandle(instance, platform::Utf8ToCp1252(argv[1]).c_str(), win::CP_WINANSI);
  const win::HSZ topic = win::DdeCreateStringHandle(instance, platform::Utf8ToCp1252(argv[2]).c_str(), win::CP_WINANSI);
  // A service that is full, or cannot serve now, is asked again as a busy
  // transaction is.
  win::HCONV conv = nullptr;
  win::UINT connectError = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyRetryMs);
  while (!(conv = win::DdeConnect(instance, service, topic, nullptr)) &&
         (connectError = win::DdeGetLastError(instance)) == win::DMLERR_BUSY && std::chrono::steady_clock::now() < until)
    win::WaitDefault(kBusyPauseMs);
  if (!conv) {
    Report("connect", nullptr, false, connectError);
    return connectError == win::DMLERR_BUSY ? kRefused : 2;
  }
  bool short_ = false;  // a wait ended with fewer data than it waited for
  for (int i = 3; i < argc; ++i) {
    const std::string action = argv[i];
    const bool two = action == "poke";
    const char* shown = argv[++i];
    // The server reads Windows-1252.
    const std::string argText = platform::Utf8ToCp1252(shown);
    const std::string valueText = two ? platform::Utf8ToCp1252(argv[++i]) : std::string();
    const char* arg = argText.c_str();
    const char* value = two ? valueText.c_str() : nullptr;
    if (action == "wait") {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
      const int want = std::atoi(arg);
      while (received < want && !ended && std::chrono::steady_clock::now() < deadline) win::WaitDefault(100);
      std::printf("wait: %d\n", received);
      std::fflush(stdout);
      short_ = short_ || received < want;
      continue;
    }
    const win::HSZ item = action == "execute" ? win::HSZ() : win::DdeCreateStringHandle(instance, arg, win::CP_WINANSI);
    win::UINT error = 0;
    if (action == "execute") {
      const bool ok = Transact(reinterpret_cast<const uint8_t*>(arg), win::DWORD(std::strlen(arg) + 1), conv, nullptr, 0,
                               win::XTYP_EXECUTE, &error) != nullptr;
      Report("execute", nullptr, ok, error);
    } else if (action == "request") {
      const win::HDDEDATA data = Transact(nullptr, 0, conv, item, win::CF_TEXT, win::XTYP_REQUEST, &error);
      win::DWORD size = 0;
      const uint8_t* bytes = win::DdeAccessData(data, &size);
      if (data) std::printf("request %s: %s\n", shown, Text(bytes, size).c_str());
      else Report("request", shown, false, error);
      win::DdeFreeDataHandle(data);
    } else {
      const win::UINT type = action == "poke" ? win::XTYP_POKE : action == "advise" ? win::XTYP_ADVSTART : win::XTYP_ADVSTOP;
      const bool ok = Transact(reinterpret_cast<const uint8_t*>(value), value ? win::DWORD(std::strlen(value) + 1) : 0,
                               conv, item, win::CF_TEXT, type, &error) != nullptr;
      Report(action.c_str(), shown, ok, error);
    }
    if (item) win::DdeFreeStringHandle(instance, item);
    std::fflush(stdout);
  }
  win::DdeDisconnect(conv);
  win::DdeUninitialize(instance);
  return refused ? kRefused : short_ ? kShort : 0;
}
