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
//   4. Sockets are non-blocking. A frame is written whole or the connection
//      counts as broken: a peer that takes nothing for kDdeSendTimeoutMs
//      breaks it, so a stuck client cannot hang a server's loop for long.
//   5. An endpoint appears whole: its socket is bound and listening under
//      a name that no client looks at ("<SERVICE>@<pid>.sock.new") and only
//      then renamed to its own, so a client never meets it half made.
#pragma once

#include <string>
#include <string_view>

#include "platform/ipc/ddeframe.h"

namespace ipc {

constexpr int kDdeSendTimeoutMs = 5000;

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

bool SendDdeFrame(int fd, const DdeFrame& frame);
// Feeds what the socket holds into the reader; false once the peer has
// closed the connection or it broke (what came before is fed all the same).
bool ReadDdeBytes(int fd, DdeFrameReader& reader);
// Waits until the socket is readable, at most timeoutMs; false when it ran out.
bool WaitDdeReadable(int fd, int timeoutMs);

}  // namespace ipc
