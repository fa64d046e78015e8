// The endpoints of DDE services on this machine and the byte transport of
// their conversations: Unix domain stream sockets.
//
// A service listens on <runtime>/qmk-dde/<SERVICE>@<pid>.sock, <runtime>
// being the user's own runtime folder (platform::UserRuntimeDirectory:
// $XDG_RUNTIME_DIR, else qmk-<uid> in the temporary folder). A client finds
// the service's endpoint by the name before the "@", letter case ignored, so
// it finds only services of its own user.
//
// What always holds:
//   1. The folder and the runtime folder above it belong to the user and
//      have mode 0700; a folder of another owner, or a path that is not a
//      folder, is not used (no endpoint can be made or found).
//   2. Only processes of the same user talk: both sides check the peer's uid
//      (SO_PEERCRED) and drop a connection of anyone else.
//   3. Stale endpoints are deleted when met: a file whose process is gone.
//      An endpoint of a live process that refuses the connection is only
//      passed over, never deleted: its server may still be starting or
//      going, and deleting its file would leave a live server that no
//      client can ever reach.
//   4. Sockets are non-blocking. A client writes its frame whole or counts
//      the connection as broken: a server that takes nothing for
//      kDdeSendTimeoutMs breaks it. A server never waits for a peer: its
//      frames go through the peer's DdeOutbox, which writes what the socket
//      takes and keeps the rest, in order, until the socket is writable
//      again. A peer whose queue already holds kMaxDdeQueuedBytes when
//      another frame comes is cut off (its queue is dropped and its socket
//      shut down both ways), so a peer that reads nothing holds at most that
//      much and one frame, and never holds up the others. A peer that has
//      closed its end takes nothing more (what waits is dropped), but its
//      socket is not shut: what it sent before its close can still be read.
//      An answer that is not known yet keeps its place (Hold): what is sent
//      meanwhile waits behind it, counted in the queue, and follows it.
//   5. An endpoint appears whole: its socket is bound and listening under
//      a name that no client looks at ("<SERVICE>@<pid>.sock.new") and only
//      then renamed to its own, so a client never meets it half made.
//   6. A server reads at most kDdeReadPerTurn bytes of one peer per turn of
//      its loop, and never more than completes the frame it is reading
//      (ReadDdeFrame): what a peer sent beyond waits in its socket, which
//      stays readable. So each turn serves at most kDdeFramesPerTurn frames
//      of each peer that has some, and no more once the peer's frames of
//      the turn have taken kDdeTurnMs (one frame at least), nor another
//      request once a request was served while another peer or the loop's
//      queue (the user's keys) waits: a peer that sends without end, or
//      pipelines requests, has no bigger share than the others, whose
//      turns (and the display's) come between two of its requests.
//   7. A server holds at most kMaxDdePeers connections (standing and ended
//      ones still writing) and at most kMaxDdeHeldBytes of frames being
//      received, each counted by the size its header announces. When the
//      connections are all taken, a new peer gets in and another gives
//      way: an ended one still writing, else of the standing ones that hold
//      no advise link and sent no frame for kDdeIdleGivesWayMs the one whose
//      last frame lies furthest back (idle conversations cannot keep others
//      out, and a client that opens connections without end closes none
//      that is in use); without such a one the new peer is refused busy
//      (DMLERR_BUSY on its connect, then its connection closed: the
//      service is full, not missing), and a peer beyond the bytes is cut
//      off. An ended
//      conversation whose peer neither reads nor closes is closed
//      kDdeClosingMs after its end, with what waited for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ipc/ddeframe.h"

namespace ipc {

constexpr int kDdeSendTimeoutMs = 5000;
// What may wait for one peer before the next frame cuts it off: the
// largest frame always fits into a queue below it.
constexpr size_t kMaxDdeQueuedBytes = kDdeFrameHeader + kMaxDdeFramePayload;
// What a server reads of one peer in one turn of its loop.
constexpr size_t kDdeReadPerTurn = 16384;
// What a server serves of one peer in one turn of its loop.
constexpr size_t kDdeFramesPerTurn = 8;
// How long the frames of one peer may take in one turn before the others'
// turns come.
constexpr int kDdeTurnMs = 20;
// Rule 7's limits.
constexpr size_t kMaxDdePeers = 64;
constexpr size_t kMaxDdeHeldBytes = size_t(8) << 20;
constexpr int kDdeClosingMs = 5000;
// How long a run of the program (a client's request or command, the user's
// own) keeps the other clients' transactions waiting for their turn before
// the looks it takes for the user's break answer them busy (ddeml.h, rule
// 11): well within the clients' time-out (30 s), so that no client gives up
// on a transaction that is carried out after all.
constexpr int kDdeHoldMs = 20000;
// Looks for the user's break that come closer than this belong to one run.
constexpr int kDdeRunGapMs = 1000;
constexpr int kDdeIdleGivesWayMs = 5000;

// The endpoint folder, made when missing; empty when it cannot be used.
std::string DdeEndpointFolder();
// A listening socket for the service (its path in path), or -1.
int ListenDdeEndpoint(std::string_view service, std::string& path);
// Removes a listening socket and its file.
void CloseDdeEndpoint(int listener, const std::string& path);
// A connection to a live endpoint of the service, or -1.
int ConnectDdeEndpoint(std::string_view service);
// The next waiting connection of the same user, or -1.
int AcceptDdePeer(int listener);

// A client's frame, written whole (rule 4); false when the connection broke.
bool SendDdeFrame(int fd, const DdeFrame& frame);
// Feeds what the socket holds, at most limit bytes, into the reader; false
// once the peer has closed the connection or it broke (what came before is
// fed all the same).
bool ReadDdeBytes(int fd, DdeFrameReader& reader, size_t limit = SIZE_MAX);
// As ReadDdeBytes, but reads no more than completes the reader's frame
// (rule 6).
bool ReadDdeFrame(int fd, DdeFrameReader& reader, size_t limit);
// The type of the next frame the socket holds, its header read and left
// there; nothing while no whole header waits.
std::optional<DdeFrameType> PeekDdeFrameType(int fd);
// Waits until the socket is readable, at most timeoutMs; false when it ran out.
bool WaitDdeReadable(int fd, int timeoutMs);

// The frames that wait for one peer of a server (rule 4). It never blocks:
// what the socket does not take at once stays queued, in order, and goes
// with the next Flush (when the socket is writable again).
class DdeOutbox {
 public:
  enum class State {
    Sent,     // nothing waits
    Waiting,  // bytes wait for the socket to take them
    Broken,   // the connection broke or the peer was cut off: nothing goes
              // any more, and the socket is shut down both ways
    Closed,   // the peer closed its end: nothing goes any more, what it sent
              // before can still be read
  };
  // Queues the frame behind what waits and writes what the socket takes. A
  // frame that EncodeDdeFrame refuses is not sent (the state stays).
  State Send(int fd, const DdeFrame& frame);
  // Writes what the socket takes of what waits.
  State Flush(int fd);
  // Keeps the place of a frame to come: what is sent until Release waits
  // behind it (rule 4). Holds do not nest.
  void Hold() { held_ = true; }
  bool Held() const { return held_; }
  // Sends the frame in the held place, then what waited behind it.
  State Release(int fd, const DdeFrame& frame);
  State state() const;
  size_t Queued() const { return bytes_.size() - start_; }

 private:
  State Break(int fd);
  State Drop();

  std::vector<uint8_t> bytes_;
  size_t start_ = 0;
  // Frames sent while a place is held, encoded.
  bool held_ = false;
  std::vector<uint8_t> behind_;
  bool broken_ = false;
  bool closed_ = false;
};

}  // namespace ipc
