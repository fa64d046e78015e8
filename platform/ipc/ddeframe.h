// The frames DDE conversations exchange over a socket, and the reader that
// cuts a byte stream into them.
//
// Layout (little-endian):
//
//   offset  size      field
//   0       4         len: bytes of the payload
//   4       2         type (DdeFrameType)
//   6       4         seq: the client's number of the transaction; an
//                     answer (ACK, NACK, DATA) carries the number of the
//                     transaction it answers, ADVDATA carries 0; PENDING
//                     carries the number of a transaction whose answer the
//                     server holds (a box of the command waits for its
//                     user): no answer, only word that one comes
//   10      len       payload:
//     0     2           format (clipboard format; for ACK and NACK the
//                       status: DDE_FACK or the error)
//     2     2           n: length of the text
//     4     n           text: CONNECT the topic, the transactions and
//                       ADVDATA the item, otherwise empty
//     4+n   rest        data: CONNECT the service name, EXECUTE the
//                       command, POKE / DATA / ADVDATA the value
//
// What always holds:
//   1. DecodeDdeFrame(EncodeDdeFrame(f)) == f for every frame that
//      EncodeDdeFrame accepts: a known type, a text of at most 255
//      characters and a payload of at most kMaxDdeFramePayload bytes.
//   2. The reader never reads past the bytes it holds, and it holds only
//      the bytes not yet taken as frames. A header announcing a payload over
//      the limit, an unknown type or a text that overruns its payload makes
//      it fail for good (the connection is dropped), so no frame a peer
//      sends can make it wait for more than the limit.
//   3. Feeding the same bytes in any number of parts gives the same frames.
//   4. Wanted() tells how many more bytes complete the frame being read
//      (its header first, then its payload), so a reader fed no more than
//      that holds at most one frame, and Announced() its size once the
//      header is in. A reader that gives out its last frame gives back the
//      memory a large one took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ipc {

enum class DdeFrameType : uint16_t {
  Connect = 1,
  Execute,
  Request,
  Poke,
  AdvStart,
  AdvStop,
  AdvData,
  Disconnect,
  Ack,
  Nack,
  Data,
  Pending,
};

constexpr size_t kDdeFrameHeader = 10;
constexpr size_t kMaxDdeFramePayload = size_t(1) << 20;
constexpr size_t kMaxDdeFrameText = 255;

struct DdeFrame {
  DdeFrameType type = DdeFrameType::Ack;
  uint32_t seq = 0;
  uint16_t format = 0;
  std::string text;
  std::vector<uint8_t> data;
  bool operator==(const DdeFrame&) const = default;
};

// The bytes of the frame, or nothing when it breaks the limits (rule 1).
std::optional<std::vector<uint8_t>> EncodeDdeFrame(const DdeFrame& frame);
// The frame of exactly these bytes, or nothing.
std::optional<DdeFrame> DecodeDdeFrame(std::span<const uint8_t> bytes);

// Cuts a stream into frames (rule 2).
class DdeFrameReader {
 public:
  void Feed(std::span<const uint8_t> bytes);
  // The next complete frame, or nothing (see Failed).
  std::optional<DdeFrame> Next();
  bool Failed() const { return failed_; }
  // The bytes that complete the frame being read: the rest of its header
  // while that is incomplete, else the rest of its payload; 0 once a whole
  // frame waits or the reader failed.
  size_t Wanted() const;
  // The size of the frame being read as its header announces it (header
  // included), 0 before the header is in.
  size_t Announced() const;
  // The bytes held that are not yet taken as frames.
  size_t Held() const { return buffer_.size() - start_; }

 private:
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  bool failed_ = false;
};

}  // namespace ipc
