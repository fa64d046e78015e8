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
//                     transaction it answers, ADVDATA carries 0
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
//   2. The reader never reads past the bytes it holds and never holds more
//      than one frame's worth beyond a complete frame: a header announcing
//      a payload over the limit, an unknown type or a text that overruns
//      its payload makes it fail for good (the connection is dropped), so a
//      peer cannot make it allocate more than the limit.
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

 private:
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  bool failed_ = false;
};

}  // namespace ipc
