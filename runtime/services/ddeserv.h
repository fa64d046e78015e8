// The program's DDE layer: its one service (name registered, conversations
// held), the conversations on both sides, their advise links, the call-back
// that decides every transaction, and the texts of the DDE errors.
//
// What a topic, a command or an item means is for derived classes
// (zetdde.h); this layer decides the transactions, their answers and the
// order of the steps:
//
//   transaction          handling                                 answer
//   XTYP_CONNECT         CreateConversation(topic); kept          DDE_FACK / 0
//   XTYP_CONNECT_CONFIRM first unconfirmed conversation of the    -
//                        topic takes the conversation handle
//   XTYP_DISCONNECT      the conversation is removed and deleted  -
//   unknown conversation                                          0
//   XTYP_REQUEST/ADVREQ  Request(item, format, 256 bytes), asked   data / 0
//                        again with room for longer data
//   XTYP_ADVSTART        StartAdvise(item, format)                its answer
//   XTYP_ADVSTOP         StopAdvise(item)                         DDE_FACK
//   XTYP_EXECUTE         data below 256 bytes: Execute(text)      DDE_FACK / 0
//   any other            nothing                                  DDE_FACK
//
// What always holds:
//   1. At most one service is current: the newest one that initialised.
//      The call-back serves only the current service, which is set before
//      its name is registered and cleared (by its destructor) after the
//      name is unregistered. The service's owner deletes it (the base
//      window at shutdown).
//   2. Texts from string handles are read into 256-byte buffers and are
//      always terminated; execute data are terminated inside the buffer
//      whether or not the client sent a NUL; data of 256 bytes or more are
//      refused, and so are an execute text and a requested or advised item
//      holding a byte of the five codes Windows-1252 leaves undefined (no
//      character a table holds; most often a client's UTF-8).
//   3. A conversation's advise items are its links: StartAdvise adds one
//      only when the item can be requested in the format and the
//      conversation does not link the item yet (a second start of a linked
//      item is acknowledged and changes nothing); StopAdvise removes the
//      item's link and answers whether it did.
//      Every advise request sends the item's data as they are now, changed
//      or not: which notifications make one change is for the caller of
//      PostAdvise to decide (zetdde.h, rule 4). One post of an item reaches
//      every conversation on the topic that links it, so of the
//      conversations on one topic only the first that links an item posts
//      it: each client hears once per post, however many conversations it
//      or others hold on the topic.
//   4. A server conversation lives from its connect until its disconnect,
//      the close of its topic (DdeCloseTopic) or the service's end; a
//      client conversation is made and deleted by its user, and it
//      disconnects when deleted. An execute may end its own conversation
//      (the command closed the window), or the whole service (the command,
//      or another client's while it waits, ended the program): nothing
//      touches either afterwards.
//   5. An execute is answered DDE_FACK only when Execute took the text and
//      the command showed no failure. A client in another process whose
//      command waits for the user (its macro shows a box or a form's
//      dialog) has its answer from the DDE layer as soon as the wait
//      begins: a refusal when the box shows the command's failure, else
//      the acknowledgement; the answer given here when the command ends
//      goes nowhere. The wait serves every conversation meanwhile, this one
//      included, but while a failure's box is open every transaction is
//      answered busy (ddeml.h, rules 8 and 10).
//
// Its folder, runtime/services, holds the shell's shared dialogs and services,
// below the forms and views that use them; it knows the data layer and the
// output contexts, never forms, reports, views or the shell.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ipc/ddeml.h"
#include "runtime/toolkit/kxobject.h"

namespace shell {

class TDdeConversation;

// One advise link: the item's string handle.
class TDdeAdviseItem : public kxobject::TKxObject {
 public:
  explicit TDdeAdviseItem(win::HSZ item) : Item(item) {}
  win::HSZ Item;
};

// The size of the buffers texts are read into, and the limit of data.
constexpr int32_t kDdeTextSize = 256;
// Client time-outs.
constexpr win::DWORD kDdePokeTimeoutMs = 5000;
constexpr win::DWORD kDdeTimeoutMs = 30000;

class TDdeService : public kxobject::TKxCollection {
 public:
  // Initialises DDE with pokes refused, becomes the current service and
  // registers the name. Status tells how it went.
  explicit TDdeService(const char* serviceName);
  ~TDdeService() override;
  TDdeService(const TDdeService&) = delete;
  TDdeService& operator=(const TDdeService&) = delete;

  virtual int32_t GetTopicCount() { return 1; }
  // "System" for 0, null otherwise.
  virtual const char* GetTopicName(int32_t index);
  // The conversation for a topic, null when the topic is not served.
  virtual TDdeConversation* CreateConversation(const char* topic);
  virtual void Trace(const char*) {}

  // The text of the instance's last error (buffer of at least 41 bytes).
  void GetErrorText(char* buffer);

  win::PFNCALLBACK Callback = nullptr;
  // 0 ready, -1 DDE refused the initialisation, -2 no call-back.
  int16_t Status = 0;
  win::HSZ ServiceName;
  win::DWORD Instance = 0;
};

// The current service, or null.
TDdeService* CurrentDdeService();
// Advise for the item (null: every item) of every conversation on the topic.
void PostAdvise(const char* topic, const char* item);
// Deletes every conversation on the topic (its window closes).
void DdeCloseTopic(const char* topic);

class TDdeConversation : public kxobject::TKxCollection {
 public:
  // Takes the current service's instance (0 without one).
  TDdeConversation();
  ~TDdeConversation() override;
  TDdeConversation(const TDdeConversation&) = delete;
  TDdeConversation& operator=(const TDdeConversation&) = delete;

  // Server side.
  virtual bool Execute(const char*) { return false; }
  // The length of the item's whole data, or negative: no such item or
  // format. Data longer than size are cut to size bytes (a text to size - 1
  // characters and its NUL); the caller that wants them whole asks again
  // with room for that length.
  virtual int32_t Request(const char*, win::UINT, char*, int32_t) { return 0; }
  virtual void Trace(const char*) {}
  // DDE_FACK when the link was made, else 0.
  virtual win::UINT StartAdvise(win::HSZ item, win::UINT format);
  // True when a link of the item was removed.
  virtual bool StopAdvise(win::HSZ item);
  // The first link of the item, or null.
  TDdeAdviseItem* FindAdvise(win::HSZ item);
  // Whether a conversation before this one on the same topic links the
  // item, so that its post reaches this one's client as well (rule 3).
  bool PostedByAnother(win::HSZ item);
  // Advise for the item (null: every linked item).
  void PostAdvise(const char* item);

  // Client side.
  bool Connect(const char* service, const char* topic);
  // True when the server took the data (acknowledged the poke).
  bool PokeData(const char* item, win::UINT format, const uint8_t* data, int32_t size);
  // The bytes copied into buffer (at most size), or -1 when the request failed.
  int32_t RequestData(const char* item, win::UINT format, uint8_t* buffer, int32_t size);
  void ExecuteCommand(const char* command);

  win::DWORD Instance = 0;
  win::HSZ Topic;
  win::HCONV Conversation;
};

// The call-back the service gives the DDE layer.
win::HDDEDATA DdeCallbackProc(win::UINT type, win::UINT format, win::HCONV conv, win::HSZ hsz1, win::HSZ hsz2,
                              win::HDDEDATA data, uintptr_t data1, uintptr_t data2);

}  // namespace shell
