/*
 * Implements a DDE server on DDEML plus the client calls of a conversation. TDdeService
 * initialises DDEML, registers its service name and collects one TDdeConversation per accepted
 * connection, and a file-wide pointer makes it the current service that DdeCallbackProc, ForTopic
 * and FindConversation work on. A connect asks CreateConversation for a conversation object, and
 * the later confirm gives it the DDEML conversation handle; request, advise and execute
 * transactions are then routed to the conversation with that handle. Each conversation keeps its
 * advise links as its own collection, and PostAdvise tells clients that linked items have changed.
 */
#include "runtime/services/ddeserv.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "runtime/toolkit/kxstring.h"

namespace shell {

namespace {

// Set only after DdeInitialize has succeeded; while it is null the callback answers every
// transaction with null.
TDdeService* current = nullptr;

struct DdeErrorRecord {
  uint16_t code;
  char text[41];
};

// Searched by code, so the order of the entries does not matter; the entry with code 0 ends the
// search and gives the text for any code not listed.
constexpr DdeErrorRecord kDdeErrors[] = {
    {0x4000, "Advise Acknowledge Timeout"},
    {0x4001, "Busy"},
    {0x4002, "Data Acknowledge Timeout"},
    {0x4003, "DLL not initialized"},
    {0x4004, "DLL Usage"},
    {0x4005, "Execution Timeout"},
    {0x4006, "Invalid Parameter"},
    {0x4007, "Low Memory"},
    {0x4008, "Memory Error"},
    {0x400A, "No Conversation"},
    {0x4009, "Not Processed"},
    {0x400B, "Poke Acknowlegde Timeout"},
    {0x400C, "PostMessage failed"},
    {0x400D, "Reentrancy"},
    {0x400E, "Server Died"},
    {0x400F, "System Error"},
    {0x4010, "Unadvise Acknowlegde Timeout"},
    {0x4011, "Unfound Queue Id"},
    {0, "Unknown Error Code"},
};

// Whether a text the client sent is Windows-1252 through and through: a
// byte of the five codes it leaves undefined is no character a table can
// hold (most often a client's UTF-8), so the transaction is refused rather
// than the byte stored or searched for.
bool IsWindowsText(std::string_view text) { return !platform::FirstUndefinedInCp1252(text); }

// The text of a string handle, always terminated.
void QueryText(win::DWORD instance, win::HSZ hsz, char (&text)[kDdeTextSize]) {
  // Emptied first, so a failing query leaves an empty text rather than leftover bytes.
  text[0] = 0;
  win::DdeQueryString(instance, hsz, text, kDdeTextSize, win::CP_WINANSI);
}

// Every conversation of the current service whose topic is the text; from
// the last to the first, action may delete the one it is given.
template <class Action>
void ForTopic(const char* topic, bool lastFirst, Action action) {
  if (!current || !topic) return;
  auto visit = [&](int32_t i) {
    auto* conv = static_cast<TDdeConversation*>(current->At(i));
    char text[kDdeTextSize];
    QueryText(conv->Instance, conv->Topic, text);
    if (kxstring::StrEqualNoCase(text, topic)) action(i, conv);
  };
  // Walking from the last index down lets the action delete entry i without shifting the entries
  // that are still to be visited.
  if (lastFirst)
    for (int32_t i = current->Count - 1; i >= 0; --i) visit(i);
  else
    for (int32_t i = 0; i < current->Count; ++i) visit(i);
}

// The conversation of the current service with the handle; none once the
// service is gone (rule 4).
TDdeConversation* FindConversation(win::HCONV handle) {
  for (int32_t i = 0; current && i < current->Count; ++i) {
    auto* conv = static_cast<TDdeConversation*>(current->At(i));
    if (conv->Conversation == handle) return conv;
  }
  return nullptr;
}

// The whole data of an item as the conversation gives them; false when it
// cannot give them.
bool ItemData(TDdeConversation* conv, win::HSZ item, win::UINT format, std::vector<char>& buffer) {
  char text[kDdeTextSize];
  QueryText(conv->Instance, item, text);
  // An item name outside Windows-1252 is treated like an unknown item.
  if (!IsWindowsText(text)) return false;
  buffer.assign(kDdeTextSize, 0);
  int32_t length = conv->Request(text, format, buffer.data(), kDdeTextSize);
  // The first request tells the full length. Example: 5000 bytes against the smaller first buffer
  // make the buffer grow to 5000 and the request run again; the second answer is capped at 5000 so
  // that resize never exceeds what was asked.
  if (length > kDdeTextSize) {
    // Longer data (a memo's text) go whole.
    buffer.assign(size_t(length), 0);
    length = std::min(conv->Request(text, format, buffer.data(), length), length);
  }
  // A negative length from either request means the conversation cannot give the item.
  if (length < 0) return false;
  buffer.resize(size_t(length));
  return true;
}

// The data of an item for a request or an advise request: 0 when the
// conversation cannot give it.
win::HDDEDATA SendData(TDdeConversation* conv, win::HSZ item, win::UINT format) {
  std::vector<char> buffer;
  if (!ItemData(conv, item, format, buffer)) {
    conv->Trace("SendData: Kein g\xFCltiger Feldname.");
    return nullptr;
  }
  const win::HDDEDATA data = win::DdeCreateDataHandle(conv->Instance, reinterpret_cast<const uint8_t*>(buffer.data()),
                                                      win::DWORD(buffer.size()), 0, item, format, 0);
  conv->Trace(data ? "SendData: Daten gesendet." : "SendData: Datenhandle nicht angelegt.");
  return data;
}

win::HDDEDATA ExecuteData(TDdeConversation* conv, win::HDDEDATA data) {
  const win::DWORD size = win::DdeGetData(data, nullptr, 0, 0);
  // Data of kDdeTextSize bytes or more are refused, so the NUL written below always fits the
  // buffer.
  if (size >= win::DWORD(kDdeTextSize)) return nullptr;
  char buffer[kDdeTextSize] = {};
  win::DdeGetData(data, reinterpret_cast<uint8_t*>(buffer), size, 0);
  buffer[size] = 0;
  if (!IsWindowsText(std::string_view(buffer, size))) {
    conv->Trace("Execute: Zeichen au\xDF" "erhalb von Windows-1252.");
    return nullptr;
  }
  // The handle is saved because the command may delete the conversation, which is then looked up
  // again rather than used.
  const win::HCONV handle = conv->Conversation;
  if (!conv->Execute(buffer)) return nullptr;
  // The command may have closed the window and so ended the conversation.
  if ((conv = FindConversation(handle))) conv->Trace("Execute: Statement bearbeitet.");
  return win::HDDEDATA(win::DDE_FACK);
}

}  // namespace

TDdeService::TDdeService(const char* serviceName) : TKxCollection(10, 10), Callback(DdeCallbackProc) {
  // Status -2 means that no callback was at hand and -1 that DDEML or the name registration
  // failed; after an early return current is not set, so the callback stays inert.
  if (!Callback) {
    Status = -2;
    return;
  }
  // CBF_FAIL_POKES makes DDEML refuse pokes itself, so the callback never sees a poke transaction.
  if (win::DdeInitialize(&Instance, Callback, win::CBF_FAIL_POKES, 0) != win::DMLERR_NO_ERROR) {
    Status = -1;
    return;
  }
  current = this;
  ServiceName = win::DdeCreateStringHandle(Instance, serviceName, win::CP_WINANSI);
  if (!ServiceName || !win::DdeNameService(Instance, ServiceName, nullptr, win::DNS_REGISTER)) Status = -1;
}

TDdeService::~TDdeService() {
  // The conversations are freed first, while the instance is still initialised, because their
  // destructors disconnect and free string handles on it.
  FreeAll();
  if (Instance) {
    win::DdeNameService(Instance, ServiceName, nullptr, win::DNS_UNREGISTER);
    win::DdeFreeStringHandle(Instance, ServiceName);
    win::DdeUninitialize(Instance);
  }
  if (current == this) current = nullptr;
}

// Only index 0 has a topic, and it is "System".
const char* TDdeService::GetTopicName(int32_t index) { return index == 0 ? "System" : nullptr; }

// The base service makes no conversation, so every connect it is offered is refused.
TDdeConversation* TDdeService::CreateConversation(const char*) { return nullptr; }

void TDdeService::GetErrorText(char* buffer) {
  const win::UINT code = win::DdeGetLastError(Instance);
  const DdeErrorRecord* record = std::begin(kDdeErrors);
  while (record->code && record->code != code) ++record;
  std::strcpy(buffer, record->text);
}

TDdeService* CurrentDdeService() { return current; }

void PostAdvise(const char* topic, const char* item) {
  ForTopic(topic, false, [&](int32_t, TDdeConversation* conv) { conv->PostAdvise(item); });
}

void DdeCloseTopic(const char* topic) {
  ForTopic(topic, true, [](int32_t index, TDdeConversation* conv) {
    // Taken out of the service's collection before it is deleted; its destructor then disconnects
    // it and frees its topic.
    current->AtDelete(index);
    delete conv;
  });
}

// The conversation takes the current service's instance, or 0 when there is no service.
TDdeConversation::TDdeConversation() : TKxCollection(10, 10), Instance(current ? current->Instance : 0) {}

TDdeConversation::~TDdeConversation() {
  if (Conversation) win::DdeDisconnect(Conversation);
  // Balances the DdeKeepStringHandle of a connect and the string created by Connect.
  if (Topic) win::DdeFreeStringHandle(Instance, Topic);
  FreeAll();
}

win::UINT TDdeConversation::StartAdvise(win::HSZ item, win::UINT format) {
  std::vector<char> data;
  // The item's data are fetched once first, so a link starts only for an item and format the
  // conversation can give.
  if (!ItemData(this, item, format, data)) {
    Trace("StartAdvise: Unbekanntes Element oder Format.");
    return 0;
  }
  if (!item) {
    Trace("StartAdvise: Ung\xFCltiger String-Handle");
    return 0;
  }
  // Each item is linked once; a second start for the same item only acknowledges.
  if (!FindAdvise(item)) Insert(new TDdeAdviseItem(item));
  Trace("StartAdvise: Advise eingerichtet.");
  return win::DDE_FACK;
}

TDdeAdviseItem* TDdeConversation::FindAdvise(win::HSZ item) {
  for (int32_t i = 0; i < Count; ++i)
    if (auto* advise = static_cast<TDdeAdviseItem*>(At(i)); advise->Item == item) return advise;
  return nullptr;
}

bool TDdeConversation::StopAdvise(win::HSZ item) {
  TDdeAdviseItem* advise = FindAdvise(item);
  if (!advise) return false;
  AtFree(IndexOf(advise));
  Trace("Advise beendet.");
  return true;
}

bool TDdeConversation::PostedByAnother(win::HSZ item) {
  TDdeService* service = current;
  for (int32_t i = 0; service && i < service->Count; ++i) {
    auto* other = static_cast<TDdeConversation*>(service->At(i));
    if (other == this) return false;
    // Only the conversations before this one are checked: the first conversation on the topic that
    // links the item posts the advise, and the later ones skip it, so the change is posted once
    // for the topic and item.
    if (other->Topic == Topic && other->FindAdvise(item)) return true;
  }
  return false;
}

void TDdeConversation::PostAdvise(const char* item) {
  for (int32_t i = 0; i < Count; ++i) {
    const win::HSZ linked = static_cast<TDdeAdviseItem*>(At(i))->Item;
    char text[kDdeTextSize];
    QueryText(Instance, linked, text);
    // A null item matches every linked item of the conversation.
    if ((!item || kxstring::StrEqualNoCase(text, item)) && !PostedByAnother(linked))
      win::DdePostAdvise(Instance, Topic, linked);
  }
}

bool TDdeConversation::Connect(const char* service, const char* topic) {
  const win::HSZ name = win::DdeCreateStringHandle(Instance, service, win::CP_WINANSI);
  Topic = win::DdeCreateStringHandle(Instance, topic, win::CP_WINANSI);
  Conversation = win::DdeConnect(Instance, name, Topic, nullptr);
  // The service name is needed only for the connect, while Topic is kept until the destructor.
  win::DdeFreeStringHandle(Instance, name);
  return bool(Conversation);
}

bool TDdeConversation::PokeData(const char* item, win::UINT format, const uint8_t* data, int32_t size) {
  const win::HSZ hsz = win::DdeCreateStringHandle(Instance, item, win::CP_WINANSI);
  // A negative size is sent as 0 bytes.
  const bool taken = win::DdeClientTransaction(data, win::DWORD(std::max(size, 0)), Conversation, hsz, format,
                                               win::XTYP_POKE, kDdePokeTimeoutMs, nullptr) != nullptr;
  win::DdeFreeStringHandle(Instance, hsz);
  return taken;
}

int32_t TDdeConversation::RequestData(const char* item, win::UINT format, uint8_t* buffer, int32_t size) {
  const win::HSZ hsz = win::DdeCreateStringHandle(Instance, item, win::CP_WINANSI);
  const win::HDDEDATA data = win::DdeClientTransaction(nullptr, 0, Conversation, hsz, format, win::XTYP_REQUEST,
                                                       kDdeTimeoutMs, nullptr);
  win::DdeFreeStringHandle(Instance, hsz);
  if (!data) return -1;
  win::DWORD length = 0;
  const uint8_t* bytes = win::DdeAccessData(data, &length);
  // At most size - 1 bytes and a NUL are written. Example: 12 bytes of data with a size of 8 copy
  // 7 bytes and answer 7; a size of 0 or less writes nothing and answers 0.
  const int32_t copied = size > 0 ? std::min(int32_t(length), size - 1) : 0;
  std::copy(bytes, bytes + copied, buffer);
  if (size > 0) buffer[copied] = 0;
  win::DdeUnaccessData(data);
  win::DdeFreeDataHandle(data);
  return copied;
}

void TDdeConversation::ExecuteCommand(const char* command) {
  // The command is sent with its terminating NUL.
  win::DdeClientTransaction(reinterpret_cast<const uint8_t*>(command), win::DWORD(std::strlen(command) + 1),
                            Conversation, nullptr, 0, win::XTYP_EXECUTE, kDdeTimeoutMs, nullptr);
}

win::HDDEDATA DdeCallbackProc(win::UINT type, win::UINT format, win::HCONV conv, win::HSZ hsz1, win::HSZ hsz2,
                              win::HDDEDATA data, uintptr_t, uintptr_t) {
  TDdeService* service = current;
  if (!service) return nullptr;
  // Connect, confirm and disconnect are handled by the service alone; every other transaction
  // needs a conversation that is already known.
  switch (type) {
    case win::XTYP_CONNECT: {
      char topic[kDdeTextSize];
      QueryText(service->Instance, hsz1, topic);
      TDdeConversation* created = service->CreateConversation(topic);
      if (!created) {
        service->Trace("Connect: Thema nicht bekannt.");
        return nullptr;
      }
      created->Instance = service->Instance;
      created->Topic = hsz1;
      // DDEML owns hsz1 only for the length of the callback; keeping it lets the conversation hold
      // it as its Topic until its destructor frees it.
      win::DdeKeepStringHandle(service->Instance, hsz1);
      service->Insert(created);
      service->Trace("Connect: Verbindung hergestellt.");
      return win::HDDEDATA(win::DDE_FACK);
    }
    case win::XTYP_CONNECT_CONFIRM:
      // The first conversation on this topic that has no handle yet is the one a connect inserted
      // and still waiting, and it receives the new handle.
      for (int32_t i = 0; i < service->Count; ++i) {
        auto* waiting = static_cast<TDdeConversation*>(service->At(i));
        if (waiting->Topic != hsz1 || waiting->Conversation) continue;
        waiting->Conversation = conv;
        waiting->Trace("Confirm: Konversation best\xE4tigt.");
        break;
      }
      return nullptr;
    case win::XTYP_DISCONNECT:
      if (TDdeConversation* ended = FindConversation(conv)) {
        service->Remove(ended);
        // The handle is cleared before the delete, so the destructor does not disconnect a
        // conversation that has already ended.
        ended->Conversation = nullptr;
        delete ended;
        service->Trace("Disconnect: Konversation beendet.");
      }
      return nullptr;
    default:
      break;
  }
  TDdeConversation* target = FindConversation(conv);
  if (!target || !conv) return nullptr;
  switch (type) {
    case win::XTYP_REQUEST:
      target->Trace("Request:");
      return SendData(target, hsz2, format);
    case win::XTYP_ADVREQ:
      target->Trace("Advise:");
      return SendData(target, hsz2, format);
    case win::XTYP_ADVSTART:
      return win::HDDEDATA(target->StartAdvise(hsz2, format));
    case win::XTYP_ADVSTOP:
      target->StopAdvise(hsz2);
      // A stop is acknowledged even when the item had no link.
      return win::HDDEDATA(win::DDE_FACK);
    case win::XTYP_EXECUTE:
      return ExecuteData(target, data);
    default:
      return win::HDDEDATA(win::DDE_FACK);
  }
}

}  // namespace shell
