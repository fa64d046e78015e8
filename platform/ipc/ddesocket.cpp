/*
 * Finds, makes and removes the per-user Unix socket endpoints of DDE services and moves frame
 * bytes over them. A server gets its socket from ListenDdeEndpoint and its peers from
 * AcceptDdePeer. A client finds a live endpoint by service name with ConnectDdeEndpoint and writes
 * each frame whole with SendDdeFrame. On the server side, each peer's DdeOutbox queues encoded
 * frames and writes only what the socket takes; while a place is held, later frames wait in
 * behind_ until Release puts the held frame ahead of them. Reads feed a DdeFrameReader, and
 * ReadDdeFrame stops at the end of the current frame so that the rest stays in the socket.
 */
#include "platform/ipc/ddesocket.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

#include "platform/base/system.h"
#include "platform/ipc/atoms.h"

namespace ipc {

namespace {

constexpr std::string_view kSuffix = ".sock";
// Appended to an endpoint's path while it is being made (rule 5).
constexpr const char* kMaking = ".new";

// False also when getsockopt fails, so a peer whose credentials cannot be read is dropped like
// another user's.
bool SameUser(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == getuid();
}

void MakeNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The path and its NUL must fit sun_path; a longer path answers false rather than binding or
// connecting to a cut-off name.
bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A service name that can stand in a file name.
bool UsableName(std::string_view service) {
  // Without "/", "@" or NUL, the part before the last "@" of an endpoint file is the whole service
  // name and stays inside the folder.
  return !service.empty() && service.size() <= 255 && service.find_first_of(std::string_view("/@\0", 3)) == std::string_view::npos;
}

// Writes what the socket takes of the bytes without waiting: how many it
// took, or nothing when the connection broke.
std::optional<size_t> WriteWhatFits(int fd, std::span<const uint8_t> bytes) {
  // Example: 100 bytes where the socket takes 60 and then reports EAGAIN answer 60. A send that
  // answers 0, or any other error, counts as broken.
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return std::nullopt;
  }
  return sent;
}

// Signal 0 only tests whether the process exists; EPERM (alive, another user) counts as alive. A
// pid of 0 or less, as from a name without digits, counts as gone, so its file is deleted.
bool ProcessGone(pid_t pid) { return pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH); }

}  // namespace

std::string DdeEndpointFolder() {
  const std::string runtime = platform::UserRuntimeDirectory();
  const std::string folder = runtime.empty() ? std::string() : runtime + "qmk-dde";
  // A folder that cannot be made private answers empty, and every caller then gives up.
  return platform::MakePrivateFolder(folder) ? folder : std::string();
}

int ListenDdeEndpoint(std::string_view service, std::string& path) {
  const std::string folder = DdeEndpointFolder();
  if (folder.empty() || !UsableName(service)) return -1;
  path = folder + "/" + std::string(service) + "@" + std::to_string(getpid()) + std::string(kSuffix);
  // Rule 5: made under a name no client looks at, listening, then renamed.
  const std::string making = path + kMaking;
  sockaddr_un address;
  if (!FillAddress(making, address)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // Removes a ".new" file left by an earlier process with the same pid; otherwise bind fails with
  // EADDRINUSE.
  unlink(making.c_str());
  // rename replaces the target name at once; on any failure the socket is closed and the half-made
  // file removed.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
      rename(making.c_str(), path.c_str()) != 0) {
    close(fd);
    unlink(making.c_str());
    return -1;
  }
  return fd;
}

void CloseDdeEndpoint(int listener, const std::string& path) {
  close(listener);
  unlink(path.c_str());
}

int ConnectDdeEndpoint(std::string_view service) {
  const std::string folder = DdeEndpointFolder();
  if (folder.empty() || !UsableName(service)) return -1;
  // The first live endpoint of the same user that accepts wins. readdir's order is unspecified, so
  // with several servers of one service any of them may be chosen.
  DIR* dir = opendir(folder.c_str());
  if (!dir) return -1;
  int connected = -1;
  while (connected < 0) {
    const dirent* entry = readdir(dir);
    if (!entry) break;
    const std::string_view name = entry->d_name;
    const size_t at = name.rfind('@');
    if (at == std::string_view::npos || name.size() <= kSuffix.size() || !name.ends_with(kSuffix) ||
        CompareNoCaseCp1252(name.substr(0, at), service) != 0)
      continue;
    const std::string path = folder + "/" + std::string(name);
    const pid_t pid = pid_t(std::atol(std::string(name.substr(at + 1)).c_str()));
    sockaddr_un address;
    if (!FillAddress(path, address)) continue;
    if (ProcessGone(pid)) {
      unlink(path.c_str());
      continue;
    }
    // Made blocking so that connect finishes before the uid check; it is switched to non-blocking
    // only once the connection is kept.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      // Rule 3: a live process's endpoint that refuses is left alone.
      close(fd);
      continue;
    }
    if (!SameUser(fd)) {
      close(fd);
      continue;
    }
    MakeNonBlocking(fd);
    connected = fd;
  }
  closedir(dir);
  return connected;
}

// Drops other users' connections and tries the next one. Answers -1 once none waits (EAGAIN on the
// non-blocking listener) or accept fails.
int AcceptDdePeer(int listener) {
  for (;;) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return -1;
    if (SameUser(fd)) return fd;
    close(fd);
  }
}

// Between partial writes each poll waits at most kDdeSendTimeoutMs for room. A time-out or error
// fails the frame even when part of it is already written.
bool SendDdeFrame(int fd, const DdeFrame& frame) {
  const auto bytes = EncodeDdeFrame(frame);
  if (!bytes || fd < 0) return false;
  size_t sent = 0;
  for (;;) {
    const auto n = WriteWhatFits(fd, std::span(*bytes).subspan(sent));
    if (!n) return false;
    sent += *n;
    if (sent == bytes->size()) return true;
    pollfd p{fd, POLLOUT, 0};
    int ready;
    while ((ready = poll(&p, 1, kDdeSendTimeoutMs)) < 0 && errno == EINTR) {
    }
    if (ready <= 0) return false;
  }
}

namespace {

// Feeds what the socket holds into the reader, each read at most what want
// answers (nothing more once it answers 0) and all of them at most limit.
template <class Want>
bool ReadInto(int fd, DdeFrameReader& reader, size_t limit, Want want) {
  // 64 KiB on the stack caps a single read; the limit and want() cap the total.
  uint8_t buffer[65536];
  for (size_t got = 0; got < limit;) {
    // Example: limit 16384, nothing read yet, the reader wants 10 → reads 10 bytes.
    const size_t wanted = std::min({sizeof buffer, limit - got, want()});
    if (!wanted) return true;
    const ssize_t n = read(fd, buffer, wanted);
    if (n > 0) {
      reader.Feed(std::span(buffer, size_t(n)));
      got += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A zero read (peer closed) or a hard error answers false; EAGAIN means drained and answers
    // true.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

}  // namespace

bool ReadDdeBytes(int fd, DdeFrameReader& reader, size_t limit) {
  return ReadInto(fd, reader, limit, [] { return SIZE_MAX; });
}

bool ReadDdeFrame(int fd, DdeFrameReader& reader, size_t limit) {
  return ReadInto(fd, reader, limit, [&] { return reader.Wanted(); });
}

DdeOutbox::State DdeOutbox::Send(int fd, const DdeFrame& frame) {
  if (broken_ || closed_) return state();
  const auto bytes = EncodeDdeFrame(frame);
  if (!bytes) return state();
  // A peer that leaves this much unread is cut off.
  if (Queued() + behind_.size() >= kMaxDdeQueuedBytes) return Break(fd);
  auto& into = held_ ? behind_ : bytes_;
  into.insert(into.end(), bytes->begin(), bytes->end());
  return Flush(fd);
}

DdeOutbox::State DdeOutbox::Release(int fd, const DdeFrame& frame) {
  held_ = false;
  // behind_ is moved out first, so the released frame goes to bytes_ (held_ is already false)
  // ahead of what waited.
  auto behind = std::move(behind_);
  // A moved-from vector is unspecified; clear makes it surely empty for later holds.
  behind_.clear();
  const State sent = Send(fd, frame);
  if (sent == State::Broken || sent == State::Closed || behind.empty()) return sent;
  bytes_.insert(bytes_.end(), behind.begin(), behind.end());
  return Flush(fd);
}

DdeOutbox::State DdeOutbox::Flush(int fd) {
  if (broken_ || closed_ || !Queued()) return state();
  // Bytes that wait with no socket to take them cut the peer off.
  if (fd < 0) return Break(fd);
  const auto n = WriteWhatFits(fd, std::span(bytes_).subspan(start_));
  if (!n) return Drop();
  start_ += *n;
  if (start_ == bytes_.size()) {
    bytes_.clear();
    start_ = 0;
  } else if (start_ >= bytes_.size() / 2) {
    // What was written leaves the front once it is the larger part, so the
    // queue's memory follows what waits.
    bytes_.erase(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(start_));
    start_ = 0;
  }
  return state();
}

DdeOutbox::State DdeOutbox::Break(int fd) {
  broken_ = true;
  // Swapping with an empty vector frees the memory, where clear would keep the capacity.
  std::vector<uint8_t>().swap(bytes_);
  std::vector<uint8_t>().swap(behind_);
  start_ = 0;
  // The shutdown wakes both the peer's end and the server's reading of it.
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
  return State::Broken;
}

DdeOutbox::State DdeOutbox::Drop() {
  // The peer has gone (rule 4): its socket stays readable to the end.
  closed_ = true;
  std::vector<uint8_t>().swap(bytes_);
  std::vector<uint8_t>().swap(behind_);
  start_ = 0;
  return State::Closed;
}

DdeOutbox::State DdeOutbox::state() const {
  return broken_ ? State::Broken : closed_ ? State::Closed : Queued() ? State::Waiting : State::Sent;
}

std::optional<DdeFrameType> PeekDdeFrameType(int fd) {
  uint8_t head[kDdeFrameHeader];
  ssize_t n;
  while ((n = recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT)) < 0 && errno == EINTR) {
  }
  // Only a whole header answers; MSG_PEEK leaves the bytes for the reader.
  if (n != ssize_t(sizeof head)) return std::nullopt;
  // Bytes 4 and 5 of the header hold the type, low byte first.
  return DdeFrameType(uint16_t(head[4] | head[5] << 8));
}

bool WaitDdeReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int n = poll(&p, 1, timeoutMs);
    // On EINTR the poll is repeated with the full time-out again.
    if (n >= 0 || errno != EINTR) return n > 0;
  }
}

}  // namespace ipc
