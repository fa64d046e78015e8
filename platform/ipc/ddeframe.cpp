/*
 * Turns frames into header-and-payload bytes and back, and cuts a stream into frames. The reader
 * keeps one buffer whose bytes before start_ are already taken. Feed drops those and appends. Next
 * checks the header with PayloadLength, waits for the whole frame, decodes it with DecodeDdeFrame
 * and moves start_ past it. A bad header or frame sets failed_, after which Feed, Next, Wanted and
 * Announced do nothing or answer 0.
 */
#include "platform/ipc/ddeframe.h"


namespace ipc {

namespace {

// The format and text-length fields, 2 bytes each, that open every payload; a shorter payload is
// refused.
constexpr size_t kPayloadHead = 4;
// What a reader keeps of its buffer once it holds nothing.
constexpr size_t kKeptCapacity = 65536;

uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

bool KnownType(uint16_t type) {
  return type >= uint16_t(DdeFrameType::Connect) && type <= uint16_t(DdeFrameType::Pending);
}

// The payload length a header announces, or nothing when the header is bad.
std::optional<size_t> PayloadLength(const uint8_t* head) {
  const uint32_t len = Read32(head);
  // The type sits at offset 4; a length under kPayloadHead would leave the format and text length
  // unreadable.
  if (len > kMaxDdeFramePayload || len < kPayloadHead || !KnownType(Read16(head + 4))) return std::nullopt;
  return len;
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodeDdeFrame(const DdeFrame& frame) {
  // Example: text "abc" and 10 data bytes give a payload of 4 + 3 + 10 = 17, so a frame of 27
  // bytes.
  const size_t payload = kPayloadHead + frame.text.size() + frame.data.size();
  if (!KnownType(uint16_t(frame.type)) || frame.text.size() > kMaxDdeFrameText || payload > kMaxDdeFramePayload)
    return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(kDdeFrameHeader + payload);
  Put32(out, uint32_t(payload));
  Put16(out, uint16_t(frame.type));
  Put32(out, frame.seq);
  Put16(out, frame.format);
  Put16(out, uint16_t(frame.text.size()));
  out.insert(out.end(), frame.text.begin(), frame.text.end());
  out.insert(out.end(), frame.data.begin(), frame.data.end());
  return out;
}

std::optional<DdeFrame> DecodeDdeFrame(std::span<const uint8_t> bytes) {
  if (bytes.size() < kDdeFrameHeader) return std::nullopt;
  const auto len = PayloadLength(bytes.data());
  // The bytes must hold exactly one frame: a byte more or less refuses it.
  if (!len || bytes.size() != kDdeFrameHeader + *len) return std::nullopt;
  const uint8_t* p = bytes.data() + kDdeFrameHeader;
  const size_t textLength = Read16(p + 2);
  // The text must fit in the payload: len 10 with n 7 asks for 11 bytes and is refused.
  if (textLength > kMaxDdeFrameText || kPayloadHead + textLength > *len) return std::nullopt;
  DdeFrame frame;
  frame.type = DdeFrameType(Read16(bytes.data() + 4));
  frame.seq = Read32(bytes.data() + 6);
  frame.format = Read16(p);
  frame.text.assign(reinterpret_cast<const char*>(p + kPayloadHead), textLength);
  frame.data.assign(p + kPayloadHead + textLength, p + *len);
  return frame;
}

void DdeFrameReader::Feed(std::span<const uint8_t> bytes) {
  if (failed_) return;
  buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(start_));
  start_ = 0;
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<DdeFrame> DdeFrameReader::Next() {
  if (failed_) return std::nullopt;
  const size_t held = buffer_.size() - start_;
  if (held < kDdeFrameHeader) return std::nullopt;
  const auto len = PayloadLength(buffer_.data() + start_);
  // Without a sound header the next frame boundary cannot be found, so the reader stops for good.
  if (!len) {
    failed_ = true;
    return std::nullopt;
  }
  // Nothing is taken until the whole frame is held, so a call after more Feed finds the same
  // header again.
  if (held < kDdeFrameHeader + *len) return std::nullopt;
  auto frame = DecodeDdeFrame(std::span(buffer_.data() + start_, kDdeFrameHeader + *len));
  if (!frame) {
    failed_ = true;
    return std::nullopt;
  }
  start_ += kDdeFrameHeader + *len;
  if (start_ == buffer_.size()) {
    // A large frame's memory goes with it (rule 4).
    if (buffer_.capacity() > kKeptCapacity) std::vector<uint8_t>().swap(buffer_);
    buffer_.clear();
    start_ = 0;
  }
  return frame;
}

size_t DdeFrameReader::Announced() const {
  if (failed_ || Held() < kDdeFrameHeader) return 0;
  const auto len = PayloadLength(buffer_.data() + start_);
  return len ? kDdeFrameHeader + *len : 0;
}

// Example: 4 bytes held gives 6 for the header; a header announcing 20 with 15 held gives 30 - 15
// = 15.
size_t DdeFrameReader::Wanted() const {
  if (failed_) return 0;
  if (Held() < kDdeFrameHeader) return kDdeFrameHeader - Held();
  const size_t whole = Announced();
  return whole > Held() ? whole - Held() : 0;
}

}  // namespace ipc
