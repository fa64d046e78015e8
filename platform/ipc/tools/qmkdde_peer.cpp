// qmkdde-peer: a small DDE server for tests of DDE clients in a second
// process.
//
//   qmkdde-peer [SERVICE]        (default "QMKPEER")
//
// It serves the topics "System" and "MERIDAN" (letter case ignored) and
// refuses others. An execute is carried out unless its text is "fail"; a
// request of an item answers the value last poked into it, else
// "<topic>:<item>"; a poke stores the value and posts advise for the item;
// advise links are taken for every item. Every transaction prints a line on
// standard output ("connect System", "execute System: [x]",
// "poke MERIDAN Name: Meier", "disconnect"), after "ready SERVICE" once the
// name is registered. The peer ends when its standard input closes.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/ipc/atoms.h"
#include "platform/ipc/ddeml.h"
#include "platform/win/backend.h"
#include "platform/win/message.h"

namespace {

win::DWORD instance = 0;
std::map<std::string, std::string> values;  // "<TOPIC>\t<ITEM>" folded -> value
std::map<uint32_t, std::string> topics;     // conversation -> topic as connected
bool running = true;

std::string Name(win::HSZ hsz) {
  char text[256];
  win::DdeQueryString(instance, hsz, text, sizeof text, win::CP_WINANSI);
  return text;
}

std::string Key(const std::string& topic, const std::string& item) {
  std::string key = topic + "\t" + item;
  for (char& c : key) c = ipc::FoldCp1252(c);
  return key;
}

std::string Data(win::HDDEDATA data) {
  win::DWORD size = 0;
  const uint8_t* bytes = win::DdeAccessData(data, &size);
  std::string text(reinterpret_cast<const char*>(bytes), size);
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

win::HDDEDATA Callback(win::UINT type, win::UINT format, win::HCONV conv, win::HSZ hsz1, win::HSZ hsz2,
                       win::HDDEDATA data, uintptr_t, uintptr_t) {
  const win::HDDEDATA ack(win::DDE_FACK);
  switch (type) {
    case win::XTYP_CONNECT: {
      const std::string topic = Name(hsz1);
      const bool served = ipc::CompareNoCaseCp1252(topic, "System") == 0 || ipc::CompareNoCaseCp1252(topic, "MERIDAN") == 0;
      Say((served ? "connect " : "refuse ") + topic);
      return served ? ack : nullptr;
    }
    case win::XTYP_CONNECT_CONFIRM:
      topics[conv.id] = Name(hsz1);
      return nullptr;
    case win::XTYP_DISCONNECT:
      topics.erase(conv.id);
      Say("disconnect");
      return nullptr;
    case win::XTYP_EXECUTE: {
      const std::string text = Data(data);
      Say("execute " + topics[conv.id] + ": " + text);
      return text == "fail" ? nullptr : ack;
    }
    case win::XTYP_REQUEST:
    case win::XTYP_ADVREQ: {
      if (format != win::CF_TEXT) return nullptr;
      const std::string topic = topics[conv.id], item = Name(hsz2);
      const auto it = values.find(Key(topic, item));
      const std::string value = it != values.end() ? it->second : topic + ":" + item;
      Say((type == win::XTYP_REQUEST ? "request " : "advise data ") + topic + " " + item);
      return win::DdeCreateDataHandle(instance, reinterpret_cast<const uint8_t*>(value.c_str()),
                                      win::DWORD(value.size() + 1), 0, hsz2, format, 0);
    }
    case win::XTYP_POKE: {
      const std::string topic = topics[conv.id], item = Name(hsz2), value = Data(data);
      values[Key(topic, item)] = value;
      Say("poke " + topic + " " + item + ": " + value);
      win::DdePostAdvise(instance, hsz1, hsz2);
      return ack;
    }
    case win::XTYP_ADVSTART:
      Say("advise " + topics[conv.id] + " " + Name(hsz2));
      return ack;
    case win::XTYP_ADVSTOP:
      Say("unadvise " + topics[conv.id] + " " + Name(hsz2));
      return ack;
    default:
      return nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* name = argc > 1 ? argv[1] : "QMKPEER";
  if (win::DdeInitialize(&instance, Callback, win::APPCLASS_STANDARD, 0) != win::DMLERR_NO_ERROR) return 1;
  const win::HSZ service = win::DdeCreateStringHandle(instance, name, win::CP_WINANSI);
  if (!win::DdeNameService(instance, service, nullptr, win::DNS_REGISTER)) {
    std::fprintf(stderr, "qmkdde-peer: cannot register %s\n", name);
    return 1;
  }
  Say(std::string("ready ") + name);
  win::AddWaitSource(STDIN_FILENO, [] {
    char buffer[256];
    if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) running = false;
  });
  while (running) win::WaitDefault(-1);
  // A wait serves one ready source: what the clients sent before the input
  // ended (a disconnect) still has its turn, each source's in turn.
  for (int turn = 0; turn < 16; ++turn) win::WaitDefault(0);
  win::DdeNameService(instance, service, nullptr, win::DNS_UNREGISTER);
  win::DdeFreeStringHandle(instance, service);
  win::DdeUninitialize(instance);
  return 0;
}
