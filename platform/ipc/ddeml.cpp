#include "platform/ipc/ddeml.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipc/atoms.h"
#include "platform/ipc/ddeframe.h"
#include "platform/ipc/ddesocket.h"
#include "platform/win/clock.h"
#include "platform/win/message.h"
#include "platform/win/tellingbox.h"

namespace win {

namespace {

using ipc::DdeFrame;
using ipc::DdeFrameType;

struct Link {
  uint32_t item;
  UINT format;
};

// One side of a conversation. A server side is made when a client connects
// and holds the advise links; a client side is what DdeConnect answers.
// The other side is a socket (fd) or, within the process, the peer's id.
struct Conversation {
  DWORD instance = 0;
  bool server = false;
  bool confirmed = false;
  uint32_t service = 0;
  uint32_t topic = 0;
  int fd = -1;
  int waitToken = 0;
  // A server side's answers and advise data that wait for the socket, and
  // the wait for it to be writable while they do.
  ipc::DdeOutbox outbox;
  int writeToken = 0;
  uint32_t peer = 0;
  std::vector<Link> links;
  uint32_t nextSeq = 1;
  ipc::DdeFrameReader reader;
  // When the peer last had a frame served or was accepted, in the order of
  // such events, and by the clock: of those idle for kDdeIdleGivesWayMs
  // and holding no advise link, the longest idle gives way to a new peer.
  uint64_t lastActive = 0;
  uint64_t lastFrameAt = 0;
};

struct Listener {
  uint32_t service;
  int fd;
  int waitToken;
  std::string path;
};

struct Instance {
  PFNCALLBACK callback = nullptr;
  DWORD flags = 0;
  UINT lastError = DMLERR_NO_ERROR;
  std::vector<Listener> listeners;
};

struct DataBlock {
  DWORD instance;
  std::vector<uint8_t> bytes;
};

// A server side's socket after its conversation ended: what still waits
// for the peer is written (an answer to the transaction that ended it
// among it), then the socket closes.
struct Closing {
  DWORD instance = 0;
  int fd = -1;
  ipc::DdeOutbox outbox;
  int writeToken = 0;
  // When the conversation ended (the clock of the window system).
  uint64_t ended = 0;
};

struct State {
  std::map<DWORD, Instance> instances;
  DWORD nextInstance = 1;
  std::map<uint32_t, Conversation> conversations;
  uint32_t nextConversation = 1;
  std::map<uint32_t, DataBlock> data;
  uint32_t nextData = 1;
  std::map<uint32_t, Closing> closing;
  // The server sides whose frames are being served, with the depth of the
  // serving (a command's wait serves the same conversation again).
  std::map<uint32_t, int> serving;
  // The executes and requests from other processes being served, innermost
  // last (rule 8); while one of them shows a box, or a request runs, every
  // other transaction is busy (rule 10).
  std::vector<class ExecuteWait*> executes;
  // A failure of a finished execute whose box comes after it (a posted
  // notice shows it): every transaction is busy until the loop waits
  // again with no more modal loops open than the execute left (rule 10).
  std::optional<size_t> failureToShow;
  int failureHook = 0;
  // The timer that closes ended conversations whose peers take nothing.
  UINT_PTR closingTimer = 0;
  // The count of frames served and peers accepted (Conversation::lastActive).
  uint64_t activity = 0;
  // The clock at the last look for the user's break, and where the run of
  // looks it belongs to began (a run of the program that is no
  // transaction's: the user's own).
  uint64_t lastLook = 0;
  uint64_t runFrom = 0;
};

State& Dde() {
  static State state;
  return state;
}

template <class Map>
auto* Lookup(Map& map, typename Map::key_type key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

Instance* FindInstance(DWORD inst) { return Lookup(Dde().instances, inst); }
Conversation* FindConversation(uint32_t id) { return Lookup(Dde().conversations, id); }

void Fail(DWORD inst, UINT error) {
  if (Instance* in = FindInstance(inst)) in->lastError = error;
}

HDDEDATA NewData(DWORD inst, std::vector<uint8_t> bytes) {
  auto& s = Dde();
  const uint32_t id = s.nextData++;
  s.data[id] = DataBlock{inst, std::move(bytes)};
  return HDDEDATA(id);
}

// Calls the instance's call-back (null answer when the instance is gone).
HDDEDATA Call(DWORD inst, UINT type, UINT format, uint32_t conv, uint32_t hsz1, uint32_t hsz2, HDDEDATA data = nullptr,
              uintptr_t data1 = 0) {
  const Instance* in = FindInstance(inst);
  if (!in || !in->callback) return nullptr;
  return in->callback(type, format, HCONV(conv), HSZ(hsz1), HSZ(hsz2), data, data1, 0);
}

// The bytes of a handle that a call-back answered, freed; none for a null
// or unknown handle.
std::optional<std::vector<uint8_t>> TakeData(HDDEDATA handle) {
  auto& s = Dde();
  const auto it = s.data.find(handle.id);
  if (it == s.data.end()) return std::nullopt;
  auto bytes = std::move(it->second.bytes);
  s.data.erase(it);
  return bytes;
}

DdeFrame Answer(DdeFrameType type, uint32_t seq, UINT status) {
  DdeFrame f;
  f.type = type;
  f.seq = seq;
  f.format = uint16_t(status);
  return f;
}

void ReleaseConversationAtoms(const Conversation& c) {
  ipc::ReleaseAtom(c.service);
  ipc::ReleaseAtom(c.topic);
  for (const Link& l : c.links) ipc::ReleaseAtom(l.item);
}

void DeliverAdvise(uint32_t clientId, const DdeFrame& frame);

// Waits for the socket to be writable while bytes wait in the outbox, and
// no longer.
void WatchWritable(int& token, int fd, const ipc::DdeOutbox& outbox, std::function<void()> flush) {
  const bool waiting = outbox.state() == ipc::DdeOutbox::State::Waiting;
  if (waiting && !token) token = AddWriteWaitSource(fd, std::move(flush));
  if (!waiting && token) {
    RemoveWaitSource(token);
    token = 0;
  }
}

void FlushPeer(uint32_t id) {
  if (Conversation* c = FindConversation(id)) {
    // A broken outbox has shut its socket down: the reading of the socket
    // then ends the conversation.
    c->outbox.Flush(c->fd);
    WatchWritable(c->writeToken, c->fd, c->outbox, [id] { FlushPeer(id); });
  }
}

// Hands a frame to a server side's peer without waiting for it (rule 9);
// false once the peer was cut off. A peer that has closed its end takes
// nothing (the frame is dropped), but what it sent before is still served.
bool SendToPeer(uint32_t id, const DdeFrame& frame) {
  Conversation* c = FindConversation(id);
  if (!c || c->fd < 0) return false;
  const bool sent = c->outbox.Send(c->fd, frame) != ipc::DdeOutbox::State::Broken;
  WatchWritable(c->writeToken, c->fd, c->outbox, [id] { FlushPeer(id); });
  return sent;
}

void CloseEnded(std::map<uint32_t, Closing>::iterator it) {
  auto& s = Dde();
  if (it->second.writeToken) RemoveWaitSource(it->second.writeToken);
  close(it->second.fd);
  s.closing.erase(it);
  if (s.closing.empty() && s.closingTimer) {
    KillTimer(nullptr, s.closingTimer);
    s.closingTimer = 0;
  }
}

// Closes the ended conversations whose peers took nothing for
// kDdeClosingMs (ddesocket.h, rule 7), but for those whose transaction is
// still being served.
void SweepClosing(HWND, UINT, UINT_PTR, DWORD) {
  auto& s = Dde();
  const uint64_t now = CurrentClock().Now();
  for (auto it = s.closing.begin(); it != s.closing.end();) {
    const auto next = std::next(it);
    if (!s.serving.contains(it->first) && now >= it->second.ended + ipc::kDdeClosingMs) CloseEnded(it);
    it = next;
  }
}

// Writes what waits for an ended conversation's peer; closes its socket
// once nothing waits or the connection broke.
void FinishClosing(uint32_t id) {
  auto& s = Dde();
  const auto it = s.closing.find(id);
  if (it == s.closing.end()) return;
  Closing& closing = it->second;
  closing.outbox.Flush(closing.fd);
  WatchWritable(closing.writeToken, closing.fd, closing.outbox, [id] { FinishClosing(id); });
  if (!closing.writeToken) {
    CloseEnded(it);
    return;
  }
  if (!s.closingTimer) s.closingTimer = SetTimer(nullptr, 0, ipc::kDdeClosingMs / 5, SweepClosing);
}

// Closes the sockets of the instance's ended conversations at once, but for
// those whose transaction is still being served: they close once its
// answer is written.
void DropClosing(DWORD inst) {
  auto& s = Dde();
  for (auto it = s.closing.begin(); it != s.closing.end();) {
    const auto next = std::next(it);
    if (it->second.instance == inst && !s.serving.contains(it->first)) CloseEnded(it);
    it = next;
  }
}

// Ends one side: its socket closes (once what waits for the peer is
// written), its call-back hears of it when told and the conversation
// stood; the peer within the process is ended in turn.
void EndConversation(uint32_t id, bool notify) {
  Conversation* c = FindConversation(id);
  if (!c) return;
  Conversation ended = std::move(*c);
  auto& s = Dde();
  s.conversations.erase(id);
  if (ended.waitToken) RemoveWaitSource(ended.waitToken);
  if (ended.writeToken) RemoveWaitSource(ended.writeToken);
  if (ended.fd >= 0) {
    s.closing[id] = Closing{ended.instance, ended.fd, std::move(ended.outbox), 0, CurrentClock().Now()};
    // While its transaction is served, the answer still comes (rule 7).
    if (!s.serving.contains(id)) FinishClosing(id);
  }
  if (notify && ended.confirmed) Call(ended.instance, XTYP_DISCONNECT, 0, id, 0, 0);
  ReleaseConversationAtoms(ended);
  if (ended.peer) EndConversation(ended.peer, true);
}

// The client side lost its socket: the conversation stays until the user
// disconnects, but every transaction fails.
void LoseServer(uint32_t id) {
  Conversation* c = FindConversation(id);
  if (!c || c->fd < 0) return;
  if (c->waitToken) RemoveWaitSource(c->waitToken);
  close(c->fd);
  c->fd = -1;
  c->waitToken = 0;
  Call(c->instance, XTYP_DISCONNECT, 0, id, 0, 0);
}

// Asks the server's call-back for a connect of the topic; confirms it.
bool OpenServerSide(uint32_t id, const std::string& topicText) {
  Conversation* c = FindConversation(id);
  const uint32_t topic = ipc::AddAtom(topicText);
  if (!c || !topic) {
    ipc::ReleaseAtom(topic);
    return false;
  }
  c->topic = topic;
  if (!Call(c->instance, XTYP_CONNECT, 0, 0, topic, c->service)) return false;
  if (!(c = FindConversation(id))) return false;
  c->confirmed = true;
  Call(c->instance, XTYP_CONNECT_CONFIRM, 0, id, topic, c->service);
  return FindConversation(id) != nullptr;
}

// The outbox of a server side, standing or ended and still writing, with
// its socket; null when there is none.
ipc::DdeOutbox* OutboxOf(uint32_t id, int& fd) {
  if (Conversation* c = FindConversation(id)) return fd = c->fd, &c->outbox;
  if (Closing* closing = Lookup(Dde().closing, id)) return fd = closing->fd, &closing->outbox;
  return nullptr;
}

// Ends the busy time of a failure whose box came after its execute, once
// the loop waits with no more modal loops open than the execute left.
void EndFailureToShow() {
  auto& s = Dde();
  if (s.failureToShow && ModalWindows().size() <= *s.failureToShow) s.failureToShow.reset();
}

// An execute or a request of another process while it runs (rules 8 and
// 10), seen at each wait that it holds (and not at those of a transaction
// served inside it, which has its own). For an execute: a failure of its
// own noted so far refuses it there and then; a box that only tells (a
// count, a notice) holds its answer in its place until the command's
// outcome is known, the user having closed the box; any other wait (a
// question, a dialog, a loop) acknowledges it. While it shows a box that
// tells or a failure's box, every transaction is busy, and no longer. A
// failure noted after its last wait shows later: the busy time goes on until
// the loop waits again at the depth the command left. A request is
// answered by its value alone: every wait in it holds its answer's place,
// and while it runs every other transaction is busy. Whoever holds an
// answer's place tells the client that the answer comes (a PENDING frame),
// so that its wait does not run out meanwhile. Failures that transactions
// served inside it noted are theirs (Discount), never its own.
class ExecuteWait {
 public:
  ExecuteWait(uint32_t id, uint32_t seq, bool request)
      : id_(id), seq_(seq), failures_(FailuresNoted()), shown_(failures_), started_(CurrentClock().Now()),
        telling_(TellingBoxesOpen()), token_(AddBlockingWaitHook([this] { AtWait(); })), request_(request) {
    Dde().executes.push_back(this);
  }
  ~ExecuteWait() {
    auto& s = Dde();
    RemoveBlockingWaitHook(token_);
    std::erase(s.executes, this);
    if (request_ || OwnFailures() == shown_) return;
    s.failureToShow = ModalWindows().size();
    // The hook stays while the service runs; one made before a reset of
    // the window system is gone, and made again.
    RemoveBlockingWaitHook(s.failureHook);
    s.failureHook = AddBlockingWaitHook(EndFailureToShow);
  }
  ExecuteWait(const ExecuteWait&) = delete;
  ExecuteWait& operator=(const ExecuteWait&) = delete;
  // Whether every other transaction is busy for this one: a request while
  // it runs, a command while its box that tells or its failure's box shows.
  bool ShowsBox() const {
    return request_ || tellingNow_ || (failureDepth_ && ModalWindows().size() >= *failureDepth_);
  }
  bool IsRequest() const { return request_; }
  // When it began (the window system's clock).
  uint64_t Started() const { return started_; }
  // Failures that a transaction served inside this one noted.
  void Discount(uint64_t failures) { foreign_ += failures; }
  // The failures this one noted since it began.
  uint64_t OwnFailures() const { return FailuresNoted() - foreign_; }
  bool Failed() const { return OwnFailures() != failures_; }
  // Gives the outcome, once the call-back returned, to the place its answer
  // holds; false when the answer is still to be sent.
  bool GiveOutcome(const DdeFrame& reply) {
    if (answered_) return true;
    if (!held_) return false;
    Send(reply);
    return true;
  }

 private:
  void AtWait() {
    auto& s = Dde();
    if (s.executes.empty() || s.executes.back() != this) return;
    if (request_) {
      Hold();
      return;
    }
    const uint64_t own = OwnFailures();
    // A failure noted since the last wait: its box is the one shown now.
    if (own != shown_) failureDepth_ = ModalWindows().size();
    shown_ = own;
    failed_ = failed_ || shown_ != failures_;
    tellingNow_ = TellingBoxesOpen() > telling_;
    if (answered_) return;
    if (failed_) Send(Answer(DdeFrameType::Nack, seq_, DMLERR_NOTPROCESSED));
    else if (tellingNow_) Hold();
    else Send(Answer(DdeFrameType::Ack, seq_, DDE_FACK));
  }
  // Keeps the answer's place (once), the client told that it comes.
  void Hold() {
    if (held_) return;
    held_ = true;
    SendToPeer(id_, Answer(DdeFrameType::Pending, seq_, 0));
    int fd = -1;
    if (ipc::DdeOutbox* outbox = OutboxOf(id_, fd)) outbox->Hold();
  }
  void Send(const DdeFrame& frame) {
    answered_ = true;
    int fd = -1;
    ipc::DdeOutbox* outbox = OutboxOf(id_, fd);
    if (!held_ || !outbox || !outbox->Held()) {
      // A peer cut off here is ended by the reading of its socket.
      SendToPeer(id_, frame);
      return;
    }
    outbox->Release(fd, frame);
    if (FindConversation(id_)) FlushPeer(id_);
  }

  uint32_t id_, seq_;
  uint64_t failures_, shown_;
  uint64_t started_;
  uint64_t foreign_ = 0;
  // The depth of the modal loops at the wait where its last failure was
  // first seen: that failure's box shows while they are open.
  std::optional<size_t> failureDepth_;
  int telling_;
  int token_;
  bool request_;
  bool answered_ = false, held_ = false, failed_ = false, tellingNow_ = false;
};

bool Busy() {
  const auto& s = Dde();
  return s.failureToShow || std::any_of(s.executes.begin(), s.executes.end(), [](const ExecuteWait* e) { return e->ShowsBox(); });
}

// How many executes are being served, one inside the other.
size_t ExecuteDepth() {
  const auto& s = Dde();
  return size_t(std::count_if(s.executes.begin(), s.executes.end(), [](const ExecuteWait* e) { return !e->IsRequest(); }));
}

// The server's handling of one transaction of a standing conversation;
// wait, when given, is the transaction's own (its failures are those it
// noted itself), and then the caller has checked that it is not busy.
DdeFrame Serve(uint32_t id, const DdeFrame& request, const ExecuteWait* wait = nullptr) {
  Conversation* c = FindConversation(id);
  if (!c) return Answer(DdeFrameType::Nack, request.seq, DMLERR_NO_CONV_ESTABLISHED);
  // Rule 10: no box after box while a command's box shows.
  if (!wait && Busy()) return Answer(DdeFrameType::Nack, request.seq, DMLERR_BUSY);
  const DWORD inst = c->instance;
  const uint32_t topic = c->topic;
  if (request.type == DdeFrameType::Execute) {
    const uint64_t failures = FailuresNoted();
    const HDDEDATA data = NewData(inst, request.data);
    const HDDEDATA answer = Call(inst, XTYP_EXECUTE, 0, id, topic, 0, data);
    TakeData(data);
    // A command whose failure was shown is refused, whatever it answers.
    const bool failed = wait ? wait->Failed() : FailuresNoted() != failures;
    return (answer.id & DDE_FACK) && !failed ? Answer(DdeFrameType::Ack, request.seq, DDE_FACK)
                                             : Answer(DdeFrameType::Nack, request.seq, DMLERR_NOTPROCESSED);
  }
  const bool itemTransaction = request.type == DdeFrameType::Request || request.type == DdeFrameType::Poke ||
                               request.type == DdeFrameType::AdvStart || request.type == DdeFrameType::AdvStop;
  const uint32_t item = itemTransaction ? ipc::AddAtom(request.text) : 0;
  if (!item) return Answer(DdeFrameType::Nack, request.seq, DMLERR_INVALIDPARAMETER);
  DdeFrame reply = Answer(DdeFrameType::Nack, request.seq, DMLERR_NOTPROCESSED);
  switch (request.type) {
    case DdeFrameType::Request:
      if (auto bytes = TakeData(Call(inst, XTYP_REQUEST, request.format, id, topic, item))) {
        reply = Answer(DdeFrameType::Data, request.seq, request.format);
        reply.data = std::move(*bytes);
      }
      break;
    case DdeFrameType::Poke:
      if (!(FindInstance(inst)->flags & CBF_FAIL_POKES)) {
        const HDDEDATA data = NewData(inst, request.data);
        if (Call(inst, XTYP_POKE, request.format, id, topic, item, data).id & DDE_FACK)
          reply = Answer(DdeFrameType::Ack, request.seq, DDE_FACK);
        TakeData(data);
      }
      break;
    case DdeFrameType::AdvStart:
      if (Call(inst, XTYP_ADVSTART, request.format, id, topic, item)) {
        reply = Answer(DdeFrameType::Ack, request.seq, DDE_FACK);
        // A second start of a linked item keeps the one link.
        const auto linked = [&](const Link& l) { return l.item == item && l.format == request.format; };
        if ((c = FindConversation(id)) && std::none_of(c->links.begin(), c->links.end(), linked) &&
            ipc::KeepAtom(item))
          c->links.push_back({item, request.format});
      }
      break;
    default: {  // AdvStop: the link goes whatever the call-back answers
      for (auto it = c->links.begin(); it != c->links.end(); ++it)
        if (it->item == item) {
          ipc::ReleaseAtom(it->item);
          c->links.erase(it);
          break;
        }
      if (Call(inst, XTYP_ADVSTOP, request.format, id, topic, item)) reply = Answer(DdeFrameType::Ack, request.seq, DDE_FACK);
    }
  }
  ipc::ReleaseAtom(item);
  return reply;
}

// The bytes of frames being received from the peers of servers, each
// counted by the size its header announces (ddesocket.h, rule 7).
size_t HeldByPeers() {
  size_t held = 0;
  for (const auto& [id, c] : Dde().conversations)
    if (c.server && c.fd >= 0) held += std::max(c.reader.Held(), c.reader.Announced());
  return held;
}

// The connections the servers hold: standing and ended ones still writing.
size_t PeerCount() {
  size_t count = Dde().closing.size();
  for (const auto& [id, c] : Dde().conversations)
    if (c.server && c.fd >= 0) ++count;
  return count;
}

// Whether the service a connect frame names is the conversation's own.
bool NamesService(const Conversation& c, const std::vector<uint8_t>& name) {
  const std::string* own = ipc::AtomText(c.service);
  return own && ipc::CompareNoCaseCp1252(*own, std::string(name.begin(), name.end())) == 0;
}

// Whether the peer of a socket has gone (closed its connection, not only
// its sending side): what it asks for has no one to go to.
bool PeerGone(int fd) {
  pollfd p{fd, 0, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

// Handles one frame of what a server's socket brought: the connect first,
// then the transactions, each answered through the peer's outbox; false
// when there was none or the conversation ended; ran tells whether it
// served a request. gone is whether the peer has gone, when already known
// (else it is looked at for a request, and kept). It reads no more than
// completes the frame (ddesocket.h, rule 6). A peer that has closed its end
// is served to the end of what it sent, its answers going nowhere, but for
// its requests: once it has gone, they are passed over, not run.
bool ServeFrame(uint32_t id, bool& ran, std::optional<bool>& gone) {
  Conversation* c = FindConversation(id);
  if (!c) return false;
  if (c->outbox.state() == ipc::DdeOutbox::State::Broken) {
    EndConversation(id, true);
    return false;
  }
  const bool open = ipc::ReadDdeFrame(c->fd, c->reader, ipc::kDdeReadPerTurn);
  // A bad frame, or one beyond what the server holds for all its peers,
  // ends the connection.
  if (c->reader.Failed() || HeldByPeers() > ipc::kMaxDdeHeldBytes) {
    EndConversation(id, true);
    return false;
  }
  auto frame = c->reader.Next();
  if (!frame) {
    if (!open) EndConversation(id, true);
    return false;
  }
  if (frame->type == DdeFrameType::Disconnect) {
    EndConversation(id, true);
    return false;
  }
  c->lastActive = ++Dde().activity;
  c->lastFrameAt = CurrentClock().Now();
  if (frame->type == DdeFrameType::Request && (gone ? *gone : *(gone = PeerGone(c->fd)))) return true;
  // The call-back may end the conversation itself (a command that closes
  // its window): its socket then stays open until the answer is written, so
  // the client still has its answer before it learns of the end.
  const struct Serving {
    uint32_t id;
    explicit Serving(uint32_t conv) : id(conv) { ++Dde().serving[id]; }
    ~Serving() {
      auto& s = Dde();
      if (--s.serving[id] > 0) return;
      s.serving.erase(id);
      FinishClosing(id);
    }
  } serving(id);
  DdeFrame reply;
  const bool waits = frame->type == DdeFrameType::Execute || frame->type == DdeFrameType::Request;
  ran = frame->type == DdeFrameType::Request && c->confirmed;
  if (!c->confirmed) {
    const bool accepted =
        frame->type == DdeFrameType::Connect && NamesService(*c, frame->data) && OpenServerSide(id, frame->text);
    reply = Answer(accepted ? DdeFrameType::Ack : DdeFrameType::Nack, frame->seq,
                   accepted ? DDE_FACK : DMLERR_NO_CONV_ESTABLISHED);
  } else if (waits && (Busy() || (frame->type == DdeFrameType::Execute && ExecuteDepth() >= kMaxDdeExecuteDepth))) {
    // Rule 10, and commands nested as deep as the program goes.
    reply = Answer(DdeFrameType::Nack, frame->seq, DMLERR_BUSY);
  } else if (waits) {
    // What the transaction notes in failures is its own, not the one's it
    // is served inside.
    const uint64_t failures = FailuresNoted();
    bool given = false;
    {
      ExecuteWait wait(id, frame->seq, frame->type == DdeFrameType::Request);
      reply = Serve(id, *frame, &wait);
      given = wait.GiveOutcome(reply);
    }
    if (auto& outer = Dde().executes; !outer.empty()) outer.back()->Discount(FailuresNoted() - failures);
    if (given) return true;
  } else {
    reply = Serve(id, *frame);
  }
  if (!(c = FindConversation(id))) {
    if (Closing* closing = Lookup(Dde().closing, id)) closing->outbox.Send(closing->fd, reply);
    return false;
  }
  if (SendToPeer(id, reply) && c->confirmed) return true;
  EndConversation(id, true);
  return false;
}

// What a turn looks at after a request, with one poll: whether the peer
// sent more, whether it has gone (closed its connection), and whether
// anyone else waits for the loop: the queue (the user's input, posted
// messages) or another peer's socket.
struct TurnLook {
  bool more = false, gone = false, othersWait = false;
};

TurnLook LookAround(uint32_t id) {
  TurnLook look;
  const Conversation* own = FindConversation(id);
  if (!own || own->fd < 0) return look;
  if (HasWork()) {
    look.othersWait = true;
    return look;
  }
  std::vector<pollfd> fds{{own->fd, POLLIN, 0}};
  for (const auto& [other, c] : Dde().conversations)
    if (other != id && c.server && c.fd >= 0) fds.push_back({c.fd, POLLIN, 0});
  if (poll(fds.data(), fds.size(), 0) <= 0) return look;
  look.more = fds[0].revents & POLLIN;
  look.gone = fds[0].revents & POLLHUP;
  look.othersWait = std::any_of(fds.begin() + 1, fds.end(), [](const pollfd& p) { return p.revents != 0; });
  return look;
}

// One turn of a server's socket: a bounded number of its frames, for a
// bounded time, and no request more once someone else waits, so every
// peer has its share of the loop (ddesocket.h, rule 6). Whether the peer
// has gone is known without a look of its own: for the turn's first frame
// from what the loop's wait found on the socket (found), right before the
// turn; after a request, one look tells whether the peer sent more (most
// often it waits for its answer, and the turn ends), whether anyone else
// waits, and whether the peer has gone. Nothing runs between either look
// and the next frame.
void ServeSocket(uint32_t id, short found) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ipc::kDdeTurnMs);
  std::optional<bool> gone = (found & POLLHUP) != 0;  // a peer that has gone stays so
  for (size_t n = 1;; ++n) {
    bool ran = false;
    if (!ServeFrame(id, ran, gone) || n >= ipc::kDdeFramesPerTurn || std::chrono::steady_clock::now() >= until)
      return;
    if (gone != true) gone.reset();
    if (!ran) continue;
    const TurnLook look = LookAround(id);
    if (!look.more || look.othersWait) return;
    gone = look.gone;
  }
}

uint32_t NewConversation(DWORD inst, bool server, uint32_t service) {
  auto& s = Dde();
  const uint32_t id = s.nextConversation++;
  Conversation& c = s.conversations[id];
  c.instance = inst;
  c.server = server;
  c.service = service;
  ipc::KeepAtom(service);
  return id;
}

// Makes room for one more peer when the connections are at their limit
// (ddesocket.h, rule 7): an ended one still writing gives way first, else
// the standing one idle the longest (by its last frame) of those idle for
// kDdeIdleGivesWayMs that hold no advise link, never one whose transaction
// is being served; false when there is none.
bool MakeRoom() {
  auto& s = Dde();
  if (PeerCount() < ipc::kMaxDdePeers) return true;
  for (auto it = s.closing.begin(); it != s.closing.end(); ++it)
    if (!s.serving.contains(it->first)) {
      CloseEnded(it);
      return true;
    }
  const Conversation* idlest = nullptr;
  uint32_t idlestId = 0;
  const uint64_t now = CurrentClock().Now();
  for (const auto& [id, c] : s.conversations)
    if (c.server && c.fd >= 0 && !s.serving.contains(id) && c.links.empty() &&
        now - c.lastFrameAt >= uint64_t(ipc::kDdeIdleGivesWayMs) && (!idlest || c.lastActive < idlest->lastActive)) {
      idlest = &c;
      idlestId = id;
    }
  if (!idlest) return false;
  EndConversation(idlestId, true);
  if (const auto it = s.closing.find(idlestId); it != s.closing.end()) CloseEnded(it);
  return true;
}

// Tells a new peer that the service is busy (its connect is answered
// DMLERR_BUSY) and closes its connection; what it sent is read first, so
// the close leaves the answer for it to read.
void RefuseBusy(int fd) {
  DdeFrame busy = Answer(DdeFrameType::Nack, 1, DMLERR_BUSY);
  ipc::DdeFrameReader reader;
  ipc::ReadDdeFrame(fd, reader, ipc::kDdeReadPerTurn);
  if (auto connect = reader.Next()) busy.seq = connect->seq;
  ipc::DdeOutbox outbox;
  outbox.Send(fd, busy);
  close(fd);
}

void AcceptOn(DWORD inst, uint32_t service, int listener) {
  for (int fd; (fd = ipc::AcceptDdePeer(listener)) >= 0;) {
    if (!MakeRoom()) {
      RefuseBusy(fd);
      continue;
    }
    const uint32_t id = NewConversation(inst, true, service);
    Conversation& c = Dde().conversations[id];
    c.fd = fd;
    c.lastActive = ++Dde().activity;
    c.lastFrameAt = CurrentClock().Now();
    c.waitToken = AddWaitSourceTold(fd, [id](short found) { ServeSocket(id, found); });
  }
}

void DeliverAdvise(uint32_t clientId, const DdeFrame& frame) {
  const Conversation* c = FindConversation(clientId);
  const uint32_t item = ipc::AddAtom(frame.text);
  if (c && item) {
    const HDDEDATA data = NewData(c->instance, frame.data);
    Call(c->instance, XTYP_ADVDATA, frame.format, clientId, c->topic, item, data);
    TakeData(data);
  }
  ipc::ReleaseAtom(item);
}

// Takes the frames a client's socket holds: advise data go to the
// call-back; the answer numbered seq (when asked for) is returned.
std::optional<DdeFrame> TakeClientFrames(uint32_t id, uint32_t seq) {
  for (Conversation* c; (c = FindConversation(id));) {
    auto frame = c->reader.Next();
    if (!frame) return std::nullopt;
    if (frame->type == DdeFrameType::AdvData) DeliverAdvise(id, *frame);
    else if (seq && frame->seq == seq) return frame;
  }
  return std::nullopt;
}

void ReadClientSocket(uint32_t id) {
  Conversation* c = FindConversation(id);
  if (!c) return;
  const bool open = ipc::ReadDdeBytes(c->fd, c->reader);
  TakeClientFrames(id, 0);
  if ((c = FindConversation(id)) && (!open || c->reader.Failed())) LoseServer(id);
}

// Waits on the client's own socket for the answer numbered seq, at most the
// time-out, but for as long as the server says that it holds the answer
// (a PENDING frame: a box of the command waits for its user), until the
// answer comes or the server ends.
std::optional<DdeFrame> Await(uint32_t id, uint32_t seq, DWORD timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const auto take = [&] {
    auto answer = TakeClientFrames(id, seq);
    for (; answer && answer->type == DdeFrameType::Pending; answer = TakeClientFrames(id, seq))
      deadline = std::chrono::steady_clock::time_point::max();
    return answer;
  };
  for (;;) {
    if (auto answer = take()) return answer;
    Conversation* c = FindConversation(id);
    if (!c || c->fd < 0) return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    const int64_t left = deadline == std::chrono::steady_clock::time_point::max()
                             ? INT32_MAX
                             : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    if (left <= 0 || !ipc::WaitDdeReadable(c->fd, int(std::min<int64_t>(left, INT32_MAX)))) return std::nullopt;
    const bool open = ipc::ReadDdeBytes(c->fd, c->reader);
    if (auto answer = take()) return answer;
    if ((c = FindConversation(id)) && (!open || c->reader.Failed())) {
      LoseServer(id);
      return std::nullopt;
    }
  }
}

// The instance within the process that registered the service, or 0.
DWORD LocalServer(uint32_t service) {
  for (const auto& [inst, in] : Dde().instances)
    for (const Listener& l : in.listeners)
      if (l.service == service) return inst;
  return 0;
}

UINT TimeoutError(UINT type) {
  switch (type) {
    case XTYP_POKE: return DMLERR_POKEACKTIMEOUT;
    case XTYP_EXECUTE: return DMLERR_EXECACKTIMEOUT;
    case XTYP_ADVSTART: return DMLERR_ADVACKTIMEOUT;
    case XTYP_ADVSTOP: return DMLERR_UNADVACKTIMEOUT;
    default: return DMLERR_DATAACKTIMEOUT;
  }
}

std::optional<DdeFrameType> FrameOf(UINT type) {
  switch (type) {
    case XTYP_EXECUTE: return DdeFrameType::Execute;
    case XTYP_REQUEST: return DdeFrameType::Request;
    case XTYP_POKE: return DdeFrameType::Poke;
    case XTYP_ADVSTART: return DdeFrameType::AdvStart;
    case XTYP_ADVSTOP: return DdeFrameType::AdvStop;
    default: return std::nullopt;
  }
}

void Unregister(Instance& in, uint32_t service) {
  std::erase_if(in.listeners, [&](const Listener& l) {
    if (service && l.service != service) return false;
    RemoveWaitSource(l.waitToken);
    ipc::CloseDdeEndpoint(l.fd, l.path);
    ipc::ReleaseAtom(l.service);
    return true;
  });
}

}  // namespace

void DdeServeAtBreak() {
  auto& s = Dde();
  // The run began with the transaction being served, or, for a run that is
  // no transaction's (the user's own), with the first of its looks.
  const uint64_t now = CurrentClock().Now();
  if (now - s.lastLook > uint64_t(ipc::kDdeRunGapMs)) s.runFrom = now;
  s.lastLook = now;
  // A look a few milliseconds after the last is soon enough.
  static std::chrono::steady_clock::time_point last{};
  const auto at = std::chrono::steady_clock::now();
  if (at - last < std::chrono::milliseconds(5)) return;
  last = at;
  const uint64_t from = s.executes.empty() ? s.runFrom : s.executes.back()->Started();
  // Within the hold, what the others sent waits for its turn after the run.
  if (now - from < uint64_t(ipc::kDdeHoldMs)) return;
  for (const auto& [inst, in] : s.instances)
    for (const Listener& l : in.listeners)
      for (int fd; (fd = ipc::AcceptDdePeer(l.fd)) >= 0;) RefuseBusy(fd);
  std::vector<uint32_t> others;
  for (const auto& [id, c] : s.conversations)
    if (c.server && c.confirmed && c.fd >= 0 && !s.serving.contains(id)) others.push_back(id);
  for (const uint32_t id : others)
    for (size_t n = 0; n < ipc::kDdeFramesPerTurn; ++n) {
      Conversation* c = FindConversation(id);
      if (!c || c->reader.Held() || c->outbox.state() == ipc::DdeOutbox::State::Broken) break;
      const auto type = ipc::PeekDdeFrameType(c->fd);
      if (!type || (*type != DdeFrameType::Execute && *type != DdeFrameType::Request && *type != DdeFrameType::Poke &&
                    *type != DdeFrameType::AdvStart && *type != DdeFrameType::AdvStop))
        break;
      ipc::ReadDdeFrame(c->fd, c->reader, ipc::kDdeReadPerTurn);
      if (c->reader.Failed() || HeldByPeers() > ipc::kMaxDdeHeldBytes) break;
      const auto frame = c->reader.Next();
      if (!frame) break;
      c->lastActive = ++s.activity;
      c->lastFrameAt = CurrentClock().Now();
      if (!SendToPeer(id, Answer(DdeFrameType::Nack, frame->seq, DMLERR_BUSY))) break;
    }
}

UINT DdeInitialize(DWORD* inst, PFNCALLBACK callback, DWORD flags, DWORD) {
  if (!inst || !callback) return DMLERR_INVALIDPARAMETER;
  auto& s = Dde();
  *inst = s.nextInstance++;
  s.instances[*inst] = Instance{callback, flags, DMLERR_NO_ERROR, {}};
  return DMLERR_NO_ERROR;
}

bool DdeUninitialize(DWORD inst) {
  auto& s = Dde();
  Instance* in = FindInstance(inst);
  if (!in) return false;
  // A server that goes ends the busy time of a failure still to show.
  if (!in->listeners.empty()) {
    s.failureToShow.reset();
    RemoveBlockingWaitHook(s.failureHook);
    s.failureHook = 0;
  }
  Unregister(*in, 0);
  std::vector<uint32_t> own;
  for (const auto& [id, c] : s.conversations)
    if (c.instance == inst) own.push_back(id);
  for (uint32_t id : own) DdeDisconnect(HCONV(id));
  DropClosing(inst);
  std::erase_if(s.data, [&](const auto& entry) { return entry.second.instance == inst; });
  s.instances.erase(inst);
  return true;
}

UINT DdeGetLastError(DWORD inst) {
  Instance* in = FindInstance(inst);
  if (!in) return DMLERR_DLL_NOT_INITIALIZED;
  const UINT error = in->lastError;
  in->lastError = DMLERR_NO_ERROR;
  return error;
}

HSZ DdeCreateStringHandle(DWORD inst, const char* text, int) {
  if (!FindInstance(inst)) return nullptr;
  const uint32_t atom = text ? ipc::AddAtom(text) : 0;
  if (!atom) Fail(inst, DMLERR_INVALIDPARAMETER);
  return HSZ(atom);
}

bool DdeFreeStringHandle(DWORD inst, HSZ hsz) { return FindInstance(inst) && ipc::ReleaseAtom(hsz.id); }

bool DdeKeepStringHandle(DWORD inst, HSZ hsz) { return FindInstance(inst) && ipc::KeepAtom(hsz.id); }

DWORD DdeQueryString(DWORD inst, HSZ hsz, char* buffer, DWORD size, int) {
  const std::string* text = FindInstance(inst) ? ipc::AtomText(hsz.id) : nullptr;
  if (!text) {
    if (buffer && size) buffer[0] = 0;
    return 0;
  }
  if (!buffer) return DWORD(text->size());
  if (!size) return 0;
  const size_t n = std::min<size_t>(text->size(), size - 1);
  text->copy(buffer, n);
  buffer[n] = 0;
  return DWORD(n);
}

int DdeCmpStringHandles(HSZ a, HSZ b) {
  const std::string* x = ipc::AtomText(a.id);
  const std::string* y = ipc::AtomText(b.id);
  if (!x || !y) return x ? 1 : y ? -1 : 0;
  return ipc::CompareNoCaseCp1252(*x, *y);
}

HDDEDATA DdeNameService(DWORD inst, HSZ service, HSZ, UINT command) {
  Instance* in = FindInstance(inst);
  if (!in) return nullptr;
  if (command == DNS_UNREGISTER) {
    Unregister(*in, service.id);
    return HDDEDATA(1);
  }
  const std::string* name = ipc::AtomText(service.id);
  if (command != DNS_REGISTER || !name) {
    Fail(inst, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  for (const Listener& l : in->listeners)
    if (l.service == service.id) return HDDEDATA(1);
  std::string path;
  const int fd = ipc::ListenDdeEndpoint(*name, path);
  if (fd < 0) {
    Fail(inst, DMLERR_SYS_ERROR);
    return nullptr;
  }
  ipc::KeepAtom(service.id);
  const int token = AddWaitSource(fd, [inst, atom = service.id, fd] { AcceptOn(inst, atom, fd); });
  in->listeners.push_back({service.id, fd, token, path});
  return HDDEDATA(1);
}

HCONV DdeConnect(DWORD inst, HSZ service, HSZ topic, const void* context) {
  if (!FindInstance(inst)) return nullptr;
  const std::string* serviceName = ipc::AtomText(service.id);
  const std::string* topicName = ipc::AtomText(topic.id);
  if (!serviceName || !topicName || context) {
    Fail(inst, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  const std::string topicText = *topicName;
  if (const DWORD server = LocalServer(service.id)) {
    const uint32_t serverId = NewConversation(server, true, service.id);
    if (!OpenServerSide(serverId, topicText)) {
      EndConversation(serverId, false);
      Fail(inst, DMLERR_NO_CONV_ESTABLISHED);
      return nullptr;
    }
    const uint32_t clientId = NewConversation(inst, false, service.id);
    Conversation& client = Dde().conversations[clientId];
    client.topic = ipc::AddAtom(topicText);
    client.confirmed = true;
    client.peer = serverId;
    FindConversation(serverId)->peer = clientId;
    return HCONV(clientId);
  }
  const int fd = ipc::ConnectDdeEndpoint(*serviceName);
  if (fd < 0) {
    Fail(inst, DMLERR_NO_CONV_ESTABLISHED);
    return nullptr;
  }
  const uint32_t id = NewConversation(inst, false, service.id);
  Conversation& c = Dde().conversations[id];
  c.fd = fd;
  c.topic = ipc::AddAtom(topicText);
  DdeFrame connect;
  connect.type = DdeFrameType::Connect;
  connect.seq = c.nextSeq++;
  connect.text = topicText;
  connect.data.assign(serviceName->begin(), serviceName->end());
  std::optional<DdeFrame> answer;
  if (ipc::SendDdeFrame(fd, connect)) {
    answer = Await(id, connect.seq, 30000);
  } else if (Conversation* refused = FindConversation(id)) {
    // A server that refused the connection at once (it is full) may have
    // said why before it closed.
    ipc::ReadDdeBytes(fd, refused->reader);
    answer = TakeClientFrames(id, connect.seq);
  }
  if (!answer || answer->type != DdeFrameType::Ack) {
    EndConversation(id, false);
    // A server that is full, or cannot serve now, says it is busy.
    const bool busy = answer && answer->type == DdeFrameType::Nack && answer->format == DMLERR_BUSY;
    Fail(inst, busy ? DMLERR_BUSY : DMLERR_NO_CONV_ESTABLISHED);
    return nullptr;
  }
  Conversation* standing = FindConversation(id);
  standing->confirmed = true;
  standing->waitToken = AddWaitSource(fd, [id] { ReadClientSocket(id); });
  return HCONV(id);
}

bool DdeDisconnect(HCONV conv) {
  Conversation* c = FindConversation(conv.id);
  if (!c) return false;
  if (!c->server && c->fd >= 0) ipc::SendDdeFrame(c->fd, Answer(DdeFrameType::Disconnect, 0, 0));
  // The one who disconnects is not told; the other side is.
  c->confirmed = false;
  EndConversation(conv.id, false);
  return true;
}

HDDEDATA DdeClientTransaction(const uint8_t* data, DWORD size, HCONV conv, HSZ item, UINT format, UINT type,
                              DWORD timeoutMs, DWORD* result) {
  if (result) *result = 0;
  Conversation* c = FindConversation(conv.id);
  if (!c || c->server) return nullptr;
  const DWORD inst = c->instance;
  const auto frameType = FrameOf(type);
  const std::string* itemText = ipc::AtomText(item.id);
  if (!frameType || (type != XTYP_EXECUTE && !itemText) || (size && !data) || size > ipc::kMaxDdeFramePayload - 4 - 255) {
    Fail(inst, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  DdeFrame request;
  request.type = *frameType;
  request.seq = c->nextSeq++;
  request.format = uint16_t(format);
  if (type != XTYP_EXECUTE) request.text = *itemText;
  if (type == XTYP_EXECUTE || type == XTYP_POKE) request.data.assign(data, data + size);
  std::optional<DdeFrame> answer;
  if (c->peer) {
    answer = Serve(c->peer, request);
  } else if (c->fd >= 0) {
    if (ipc::SendDdeFrame(c->fd, request)) answer = Await(conv.id, request.seq, timeoutMs);
    else LoseServer(conv.id);
    if (!answer && (c = FindConversation(conv.id)) && c->fd >= 0) {
      Fail(inst, TimeoutError(type));
      return nullptr;
    }
  }
  if (!answer) {
    Fail(inst, DMLERR_SERVER_DIED);
    return nullptr;
  }
  if (answer->type == DdeFrameType::Nack) {
    Fail(inst, answer->format);
    return nullptr;
  }
  if (result) *result = DDE_FACK;
  if (answer->type == DdeFrameType::Data) return NewData(inst, std::move(answer->data));
  return HDDEDATA(1);
}

HDDEDATA DdeCreateDataHandle(DWORD inst, const uint8_t* source, DWORD size, DWORD offset, HSZ, UINT, UINT) {
  if (!FindInstance(inst) || (size && !source)) return nullptr;
  std::vector<uint8_t> bytes(size);
  if (size) std::copy(source + offset, source + offset + size, bytes.begin());
  return NewData(inst, std::move(bytes));
}

DWORD DdeGetData(HDDEDATA data, uint8_t* buffer, DWORD size, DWORD offset) {
  const DataBlock* block = Lookup(Dde().data, data.id);
  if (!block || offset > block->bytes.size()) return 0;
  const DWORD available = DWORD(block->bytes.size() - offset);
  if (!buffer) return available;
  const DWORD n = std::min(available, size);
  std::copy(block->bytes.begin() + offset, block->bytes.begin() + offset + n, buffer);
  return n;
}

uint8_t* DdeAccessData(HDDEDATA data, DWORD* size) {
  DataBlock* block = Lookup(Dde().data, data.id);
  if (size) *size = block ? DWORD(block->bytes.size()) : 0;
  return block ? block->bytes.data() : nullptr;
}

bool DdeUnaccessData(HDDEDATA data) { return Lookup(Dde().data, data.id) != nullptr; }

bool DdeFreeDataHandle(HDDEDATA data) { return Dde().data.erase(data.id) > 0; }

bool DdePostAdvise(DWORD inst, HSZ topic, HSZ item) {
  if (!FindInstance(inst)) return false;
  const std::string* itemText = ipc::AtomText(item.id);
  if (!itemText) return false;
  const std::string itemName = *itemText;
  std::vector<std::pair<uint32_t, UINT>> links;
  for (const auto& [id, c] : Dde().conversations)
    if (c.instance == inst && c.server && c.confirmed && c.topic == topic.id)
      for (const Link& l : c.links)
        if (l.item == item.id) links.push_back({id, l.format});
  for (const auto& [id, format] : links) {
    auto bytes = TakeData(Call(inst, XTYP_ADVREQ, format, id, topic.id, item.id));
    const Conversation* c = FindConversation(id);
    if (!bytes || !c) continue;
    DdeFrame advise;
    advise.type = DdeFrameType::AdvData;
    advise.format = uint16_t(format);
    advise.text = itemName;
    advise.data = std::move(*bytes);
    if (c->peer) DeliverAdvise(c->peer, advise);
    else if (!SendToPeer(id, advise)) EndConversation(id, true);
  }
  return true;
}

}  // namespace win
