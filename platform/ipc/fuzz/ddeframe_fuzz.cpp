// Fuzzes the DDE frame reader and decoder: any bytes give frames or a failed
// stream, never a read outside them; a frame read is written again and must
// read back equal, and the reader, fed the same bytes in two parts, or as a
// server feeds it (never more than it wants), must find the same frames. Seeds: frames our encoder wrote (ipc_test.cpp,
// IPC_WRITE_FUZZ_SEEDS=folder).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ipc/ddeframe.h"

namespace {

std::vector<ipc::DdeFrame> ReadAll(std::span<const uint8_t> first, std::span<const uint8_t> second) {
  ipc::DdeFrameReader reader;
  std::vector<ipc::DdeFrame> frames;
  for (auto part : {first, second}) {
    reader.Feed(part);
    while (auto f = reader.Next()) frames.push_back(*f);
  }
  return frames;
}

// As a server reads: never more than completes the frame being read, so
// the reader never holds more than one frame.
std::vector<ipc::DdeFrame> ReadAsWanted(std::span<const uint8_t> bytes) {
  ipc::DdeFrameReader reader;
  std::vector<ipc::DdeFrame> frames;
  for (size_t at = 0;;) {
    while (auto f = reader.Next()) frames.push_back(*f);
    const size_t n = std::min(reader.Wanted(), bytes.size() - at);
    if (!n) return frames;
    reader.Feed(bytes.subspan(at, n));
    at += n;
    if (reader.Held() > ipc::kDdeFrameHeader + ipc::kMaxDdeFramePayload) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 21)) return 0;
  const std::span<const uint8_t> bytes(data, size);
  if (const auto frame = ipc::DecodeDdeFrame(bytes)) {
    const auto again = ipc::EncodeDdeFrame(*frame);
    if (!again || ipc::DecodeDdeFrame(*again) != frame) __builtin_trap();
  }
  const auto whole = ReadAll(bytes, {});
  const auto split = ReadAll(bytes.first(size / 2), bytes.subspan(size / 2));
  if (whole != split || whole != ReadAsWanted(bytes)) __builtin_trap();
  return 0;
}
